/*
 * Carries the stretch flag between a subtrack command and its form, on top of what the base editor
 * does. Alles_Anzeigen takes the flag from the command into the check box and enables the fields
 * that depend on it; UpdateCommandFromForm takes it back into the command. Both let the base class
 * work first. One nesting count shared by all subtrack forms keeps the display routine from
 * running inside itself.
 */
#include "editors/CustomSubtrackCommandEditor_DLG.h"

#include "project/CustomCommand.h"
#include "timeline/CustomSubTrack_Command.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>

#include <atomic>

namespace {

std::atomic<int> SubtrackEditorFormUpdateNesting{0};

// One step of the subtrack nesting count for a scope.
class TSubtrackEditorFormUpdating {
public:
    TSubtrackEditorFormUpdating() { SubtrackEditorFormUpdating_Change(true); }
    ~TSubtrackEditorFormUpdating() { SubtrackEditorFormUpdating_Change(false); }
    TSubtrackEditorFormUpdating(const TSubtrackEditorFormUpdating&) = delete;
    TSubtrackEditorFormUpdating& operator=(const TSubtrackEditorFormUpdating&) = delete;
};

}  // namespace

bool IsSubtrackEditorFormUpdating() { return SubtrackEditorFormUpdateNesting.load() > 0; }

// Returns the count from before the step: the outermost enter gives 0, its leave gives 1. Every
// enter needs its leave, or Alles_Anzeigen stays shut off for all subtrack forms.
int SubtrackEditorFormUpdating_Change(bool aEnter) {
    return aEnter ? SubtrackEditorFormUpdateNesting.fetch_add(1) : SubtrackEditorFormUpdateNesting.fetch_sub(1);
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TForm_CustomCommandEditor* TCustomSubTrackCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomSubTrackCommandEditor(Owner);
}

void TCustomSubTrackCommandEditor::UpdateFormFromCommand() {
    TCustomCommandEditor::UpdateFormFromCommand();
    { TSubtrackEditorFormUpdating updating; }
    // The count must be released by now, because Alles_Anzeigen returns at once while it is above
    // 0.
    if (TForm_CustomCommandEditor* form = EditorForm()) form->Force_Alles_Anzeigen();
}

void TCustomSubTrackCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    // The cast is unchecked, so CreateEditorForm of a derived editor has to return a form derived
    // from the subtrack form.
    auto* form = static_cast<TForm_CustomSubTrackCommandEditor*>(EditorForm());
    if (!form || !form->isVisible() || !ACommand) return;
    // The flag shares the duration's box.
    if (!IsCommandToUpdate(ACommand, form->CheckBox_Selected_Duration->isChecked(), TCustomSubTrackCommand::Class()))
        return;
    auto* command = dynamic_cast<TCustomSubTrackCommand*>(ACommand);
    const bool stretch = form->CheckBox_StretchToNext->isChecked();
    // A command of fixed duration can't stretch, and an equal flag is no change, so neither gets
    // as far as reporting one.
    if (!command || command->ClassType().Dauer_IsFixed() || command->StretchToNext() == stretch) return;
    // Reported while the command still holds the old flag; the new one is set afterwards.
    SomeParameterChanged_Check(
        ACommand, stretch ? QStringLiteral("StretchToNext[ON]") : QStringLiteral("StretchToNext[OFF]"), false, true);
    command->SetStretchToNext(stretch);
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_CustomSubTrackCommandEditor::TForm_CustomSubTrackCommandEditor(QWidget* AOwner)
    : TForm_CustomCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_CustomSubTrackCommandEditor"));
    setWindowTitle(QStringLiteral("Edit subtrack command"));
    CheckBox_StretchToNext = new QCheckBox(QStringLiteral("Stretch"), scGroupBox_Duration);
    CheckBox_StretchToNext->setObjectName(QStringLiteral("CheckBox_StretchToNext"));
    CheckBox_StretchToNext->setToolTip(QStringLiteral("Stretch to next command\u00b4s startposition"));
    if (auto* row = qobject_cast<QHBoxLayout*>(scGroupBox_Duration->layout())) row->addWidget(CheckBox_StretchToNext);
}

void TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsSubtrackEditorFormUpdating()) return;
    TSubtrackEditorFormUpdating updating;
    TForm_CustomCommandEditor::Alles_Anzeigen(Sender);
    auto* command = dynamic_cast<TCustomSubTrackCommand*>(Command());
    const bool fixed = !command || command->ClassType().Dauer_IsFixed();
    const bool stretch = command && command->StretchToNext();
    // A box that has the focus is left to the user. The blocker keeps setting it from looking like
    // a click.
    if (!CheckBox_StretchToNext->hasFocus() && CheckBox_StretchToNext->isChecked() != stretch) {
        const QSignalBlocker block(CheckBox_StretchToNext);
        CheckBox_StretchToNext->setChecked(stretch);
    }
    // Done after the base class, so these states win. Without a subtrack command everything here
    // is disabled; with stretch on, only the check box stays usable, since the end then follows
    // from the next command.
    CheckBox_StretchToNext->setEnabled(!fixed);
    Edit_Dauer->setEnabled(!fixed && !stretch);
    MouseUpDownEdit_Endposition->setEnabled(!fixed && !stretch);
}

#include "moc_CustomSubtrackCommandEditor_DLG.cpp"
