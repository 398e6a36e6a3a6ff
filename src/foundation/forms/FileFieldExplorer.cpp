/*
 * Turns the text of a line edit or combo box into the path of an existing file and hands it to the
 * explorer callback, with an event filter starting this on a double click.
 */
#include "foundation/forms/FileFieldExplorer.h"

#include "foundation/Global_Helpers.h"
#include "platform/ZELPath.h"
#include "services/ExplorerServices.h"
#include "services/MainWindowServices.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Watches the double clicks of the file fields it was given.
class TFileFieldDoubleClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick) ShowFieldFileInExplorer(Watched);
        // The event goes on to the field, which still handles its own double click.
        return QObject::eventFilter(Watched, Event);
    }
};

}  // namespace

QString ExistingFileOfField(const QObject* Field) {
    QString text;
    if (const auto* edit = qobject_cast<const QLineEdit*>(Field))
        text = edit->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(Field))
        text = combo->currentText();
    else
        return {};
    text = text.trimmed();
    if (text.isEmpty() || !GlobalFileExists(text)) return {};
    return QFileInfo(ZELPath::OnDiskSpelling(text)).absoluteFilePath();
}

bool ShowFieldFileInExplorer(const QObject* Field) {
    const QString file = ExistingFileOfField(Field);
    const auto& show = ExplorerServices().ShowFileInExplorer;
    if (file.isEmpty() || !show) return false;
    show(file);
    return true;
}

void ShowFileInExplorerOnDoubleClick(QLineEdit* Edit) {
    if (!Edit) return;
    // The field becomes the filter's parent, so both are deleted together; a second call for the
    // same field would add a second filter.
    Edit->installEventFilter(new TFileFieldDoubleClick(Edit));
}
