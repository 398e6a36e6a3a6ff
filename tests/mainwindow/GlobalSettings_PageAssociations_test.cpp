// The "Associations" page with the real registry manager and xdg-mime, in
// temporary XDG data and configuration folders: checking the project type
// makes the program's entry its default application, unchecking removes it,
// a partly linked group shows mixed, and nothing is linked while the page is
// not showing.

#include "mainwindow/GlobalSettings_PageAssociations.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/GlobalSettings_Pages.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Each test runs with both XDG folders and the ProgID prefix replaced, a newly built file type
// table and its own registry manager. Results are checked from three sides that have to agree: the
// items of the page's tree, the flags in the global FileTypeTable, and what xdg-mime and the files
// on disk say.
class AssociationPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before any global is touched. GoogleTest still calls TearDown
        // after a skip, so FSetUp stays false there and keeps it from writing the empty saved
        // values over the real environment.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            GTEST_SKIP() << "xdg-mime is not installed";
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Both variables are set before the manager is created, so it never exists while the
        // user's own folders are in force.
        qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", FConfigHome.path().toUtf8());
        FOldPrefix = ProgIDPrefix;
        // ProgIDOf reads this global at each call, so the tests must run between this line and the
        // restore in TearDown.
        ProgIDPrefix = QStringLiteral("ZEL.mirevo standard");
        // The table is global and the tests change its LinkedToApplication flags, so it is built
        // anew here and once more in TearDown.
        BuildFileTypeTables();
        CreateGlobalRegistryManager();
        FSetUp = true;
    }
    void TearDown() override {
        if (!FSetUp) return;
        FreeGlobalRegistryManager();
        BuildFileTypeTables();
        ProgIDPrefix = FOldPrefix;
        // A variable that was not set before comes back as an empty one; the XDG base directory
        // rules treat empty and unset alike.
        qputenv("XDG_DATA_HOME", FOldDataHome);
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    }

    // Asks xdg-mime itself, so the answer does not rest on the registry manager's own bookkeeping.
    // The output is trimmed because it ends in a line break, which would make the comparison with
    // a desktop file ID fail. With no default set the result is empty and so differs from every
    // real entry ID.
    static QString QueryDefault(const QString& MimeType) {
        zeltest::SpawnedProcess process;
        process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), MimeType});
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Column 1 holds the file ending. The iterator walks groups and their members alike, so a
    // nested type is found without knowing its group; the first match wins and a missing ending
    // gives null.
    static QTreeWidgetItem* NodeOf(QTreeWidget* Tree, const QString& Ending) {
        for (QTreeWidgetItemIterator it(Tree); *it; ++it)
            if ((*it)->text(1) == Ending) return *it;
        return nullptr;
    }
    // Puts a backslash between prefix and ending: ".avi" becomes "ZEL.mirevo standard\.avi" under
    // the prefix set in SetUp.
    static QString ProgIDOf(const TFileTypeDescr& Type) { return ProgIDPrefix + QLatin1Char('\\') + Type.Ending; }
    // Returns a pointer into the global table, not a copy, so a test sees the flag the page
    // changes. The pointer holds only until the table is built again.
    static TFileTypeDescr* TableEntry(const QString& Ending) {
        for (TFileTypeDescr& entry : FileTypeTable)
            if (entry.Ending == Ending) return &entry;
        return nullptr;
    }

    QTemporaryDir FDataHome;
    QTemporaryDir FConfigHome;
    QByteArray FOldDataHome;
    QByteArray FOldConfigHome;
    QString FOldPrefix;
    bool FSetUp = false;
};

TEST_F(AssociationPageTest, CheckingTheProjectTypeMakesItTheDefaultAndUncheckingRemovesIt) {
    QTabWidget tabs;
    auto* sheet = new QWidget;
    tabs.addTab(sheet, "Associations");
    const TGlobalSettingsPages pages = AddGlobalSettingsPages(sheet, nullptr, nullptr);
    ASSERT_NE(pages.Associations, nullptr);
    TGlobalSettingsPage_Associations& page = *pages.Associations;
    page.BuildTree();
    tabs.resize(760, 520);
    tabs.show();
    // The wait is needed because a check mark set on a page that is not visible links nothing; the
    // second test relies on that same rule.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));

    QTreeWidget* tree = page.VirtualStringTree_LinkedFileTypes;
    QTreeWidgetItem* project = NodeOf(tree, ProjectFileType.Ending);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->checkState(0), Qt::Unchecked);
    const QString progID = ProgIDOf(ProjectFileType);
    const QString mime = AssociationMimeType(progID);
    const QString entryID = AssociationDesktopFileID(progID);
    // Asked before the box is checked, so that the match further down can only come from the
    // check.
    EXPECT_NE(QueryDefault(mime), entryID);

    // Changing the check state makes the tree report the change during this call, so the flag, the
    // default and the text columns can be tested right after it without waiting.
    project->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(page.FNeeds_Update_Associations);
    EXPECT_TRUE(TableEntry(ProjectFileType.Ending)->LinkedToApplication);
    EXPECT_EQ(QueryDefault(mime), entryID);
    EXPECT_EQ(project->text(2), entryID);
    EXPECT_EQ(project->text(3), AssociationOpenCommand(QCoreApplication::applicationFilePath()));
    // Everything written lies below the two XDG folders.
    EXPECT_TRUE(AssociationProgIDFile(progID).startsWith(FDataHome.path() + '/'));
    EXPECT_TRUE(QFile::exists(AssociationExtensionFile(ProjectFileType.Ending)));
    // xdg-mime records default applications in mimeapps.list in the configuration folder, so this
    // file shows that XDG_CONFIG_HOME was respected too.
    EXPECT_TRUE(QFile::exists(FConfigHome.filePath("mimeapps.list")));

    const QImage picture = tabs.grab().toImage();
    EXPECT_TRUE(picture.save(zeltest::screenshotPath("GlobalSettings_PageAssociations")));
    // Every third pixel in both directions is compared with the top left one. One difference is
    // enough to show that something was painted, and it ends both loops.
    bool varied = false;
    for (int y = 0; y < picture.height() && !varied; y += 3)
        for (int x = 0; x < picture.width() && !varied; x += 3) varied = picture.pixel(x, y) != picture.pixel(0, 0);
    EXPECT_TRUE(varied);

    // Unchecking has to take back all that the check did: the table flag, the default, both
    // written files and the two text columns.
    project->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(TableEntry(ProjectFileType.Ending)->LinkedToApplication);
    EXPECT_NE(QueryDefault(mime), entryID);
    EXPECT_FALSE(QFile::exists(AssociationProgIDFile(progID)));
    EXPECT_FALSE(QFile::exists(AssociationExtensionFile(ProjectFileType.Ending)));
    EXPECT_TRUE(project->text(2).isEmpty());
    EXPECT_TRUE(project->text(3).isEmpty());
}

TEST_F(AssociationPageTest, APartlyLinkedGroupShowsMixed) {
    // One backup type of the project linked before the page opens.
    const QString backupEnding = ProjectFileType.Ending + QStringLiteral("_Backup_3");
    TFileTypeDescr* backup = TableEntry(backupEnding);
    ASSERT_NE(backup, nullptr);
    // The flag and the link are made by hand, without a page, so that table and system already
    // agree when BuildTree reads the state.
    backup->LinkedToApplication = true;
    ASSERT_TRUE(GlobalRegistryManager->LinkToApplication(*backup));

    // The page has no parent and stays hidden until show() below; the step with ".avi" depends on
    // it being hidden.
    TGlobalSettingsPage_Associations page;
    page.BuildTree();
    QTreeWidget* tree = page.VirtualStringTree_LinkedFileTypes;
    QTreeWidgetItem* member = NodeOf(tree, backupEnding);
    ASSERT_NE(member, nullptr);
    // Going through parent() also proves that the backup type is nested below the group, which a
    // search for the group's ending would not.
    QTreeWidgetItem* group = member->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(1), ProjectFileType.Ending + QStringLiteral("_Backup_Actual"));
    EXPECT_EQ(member->checkState(0), Qt::Checked);
    // One linked member among unlinked ones gives the mixed state, neither checked nor unchecked.
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    // Groups that are not linkable have no check box; nor have their members
    // a parent of the wrong level.
    QTreeWidgetItem* avi = NodeOf(tree, QStringLiteral(".avi"));
    ASSERT_NE(avi, nullptr);
    ASSERT_NE(avi->parent(), nullptr);
    EXPECT_EQ(avi->parent()->text(0), "Video-files");
    // The role is read directly because checkState() returns Unchecked for an item without a check
    // box as well. Only an invalid value tells the two apart.
    EXPECT_FALSE(avi->parent()->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(avi->checkState(0), Qt::Unchecked);

    // Checked while the page is not showing: nothing is linked.
    avi->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(page.FNeeds_Update_Associations);
    EXPECT_FALSE(TableEntry(QStringLiteral(".avi"))->LinkedToApplication);
    EXPECT_FALSE(QFile::exists(AssociationExtensionFile(QStringLiteral(".avi"))));

    // Unchecking the linked member on the showing page leaves the group unchecked.
    page.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return page.isVisible(); }));
    member->setCheckState(0, Qt::Unchecked);
    // backup points into FileTypeTable, so it shows the flag as the page has just left it.
    EXPECT_FALSE(backup->LinkedToApplication);
    EXPECT_FALSE(QFile::exists(AssociationExtensionFile(backupEnding)));
    EXPECT_EQ(group->checkState(0), Qt::Unchecked);
}

}  // namespace
