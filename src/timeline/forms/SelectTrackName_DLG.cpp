/*
 * Runs a modal one-line editor over the caption of a track's name button: Execute fills a fresh
 * form from the button and writes the text back only when the form was accepted.
 */
#include "timeline/forms/SelectTrackName_DLG.h"

#include "foundation/forms/Global_MenuHelpers.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TForm_SelectTrackNameDLG::TForm_SelectTrackNameDLG(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Change name"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Edit_TrackName = new QLineEdit(this);
    Layout->addWidget(Edit_TrackName);
    Edit_TrackName->installEventFilter(this);
    // Without a media manager the form stays opaque, since 255 skips the blend call.
    const int Transparency = GlobalMediaManager ? GlobalMediaManager->GlobalSettings.Transparency_Dialogs : 255;
    if (Transparency < 255) SetFormAlphaBlendValue(this, Transparency, nullptr);
}

bool TForm_SelectTrackNameDLG::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit_TrackName) {
        // The filter gets these events before the line edit does; returning true ends their
        // handling, so Return is not processed a second time.
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(Event)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                accept();
                return true;
            }
            if (Key == Qt::Key_Escape) {
                reject();
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TSelectTrackNameDLG::Execute(TCustomSpurControl* ASpur) {
    // Checked before a form is built, because both later uses of the name field rely on it.
    if (!ASpur || !ASpur->GetTrackNameField()) return false;
    TForm_SelectTrackNameDLG Form;
    Form.Edit_TrackName->setText(ASpur->GetTrackNameField()->text());
    FitFormIntoMonitorWorkArea(&Form, true);
    if (OnShowForm) OnShowForm(&Form);
    if (Form.exec() != QDialog::Accepted) return false;
    ASpur->GetTrackNameField()->setText(Form.Edit_TrackName->text());
    return true;
}

TSelectTrackNameDLG& SelectTrackNameDLG() {
    static TSelectTrackNameDLG Instance;
    return Instance;
}
