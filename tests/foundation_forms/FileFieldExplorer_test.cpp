#include "foundation/forms/FileFieldExplorer.h"

#include "services/ExplorerServices.h"
#include "services/MainWindowServices.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Edit fields and combo boxes name their file as stored (with "\" too); a
// folder, a missing file or another kind of control names none. A double
// click shows the file through the main window, and nothing without one.
TEST(FileFieldExplorer, FieldsNameExistingFilesAndADoubleClickShowsThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.wav"));
    QFile(file).open(QIODevice::WriteOnly);
    QLineEdit edit;
    QComboBox combo;
    combo.setEditable(true);
    QLabel label(file);
    edit.setText(QStringLiteral("  ") + file + QStringLiteral(" "));
    EXPECT_EQ(ExistingFileOfField(&edit), file);
    combo.setEditText(QString(file).replace(QLatin1Char('/'), QLatin1Char('\\')));
    EXPECT_EQ(ExistingFileOfField(&combo), file);
    EXPECT_EQ(ExistingFileOfField(&label), QString());
    edit.setText(dir.path());
    EXPECT_EQ(ExistingFileOfField(&edit), QString());

    const TExplorerServices previous = ExplorerServices();
    SetExplorerServices({});
    edit.setText(file);
    EXPECT_FALSE(ShowFieldFileInExplorer(&edit)) << "no main window";
    QStringList shown;
    TExplorerServices services;
    services.ShowFileInExplorer = [&shown](const QString& FileName) { shown << FileName; };
    SetExplorerServices(services);
    ShowFileInExplorerOnDoubleClick(&edit);
    QTest::mouseDClick(&edit, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{file});
    SetExplorerServices(previous);
}

}  // namespace
