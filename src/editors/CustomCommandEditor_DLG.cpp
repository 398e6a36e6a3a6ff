/*
 * Runs the dialog that edits one command of a project and can pass a changed value on to other
 * selected commands. The editor object owns the form: UpdateFormFromCommand copies a command's
 * values into the form's fields, and DoUpdateToCommands compares those fields with the commands
 * and writes the differences. The form's idle pass drives the display, the periodic writes and
 * dropped file names. File-level state tells which form is current, how many dialogs are open and
 * whether a display or write pass is running, so that one pass does not set off another. Execute
 * marks a base step in the undo manager; OK runs a last write pass, Cancel undoes back to that
 * step.
 */
#include "editors/CustomCommandEditor_DLG.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/FileFieldExplorer.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <optional>

// ---------------------------------------------------------------------------
// Unit-level state
// ---------------------------------------------------------------------------

bool CommandEditor_AutoUpdateDefault = true;

namespace {

// Execute raises this count and refuses to start while it is above zero. The places that lower it
// clamp at zero, so a second close cannot make it negative.
int OpenCommandEditorCount = 0;
// A guarded pointer: it becomes null by itself when the form is destroyed, for example together
// with its owner window.
QPointer<TForm_CustomCommandEditor> ActualCommandEditorFormPtr;
// The number of nested passes that fill the form. While it is above zero the edit handlers return
// at once, so a text set by the program is not taken for typing.
std::atomic<int> EditorFormUpdateNesting{0};
// Set for the length of one DoUpdateToCommands. A write can lead back into the editor, and this
// flag turns such a nested pass away.
bool CommandEditor_UpdateActive = false;

const QString cCommandEditorSelectedHint = QStringLiteral("Change this parameter for all selected commands");

void commandEditorLog(const QString& Text, const QString& Source = QStringLiteral("Global")) {
    GlobalApplicationHintText(Text, true, Source);
}

// One step of the base nesting count for a scope.
class TEditorFormUpdating {
public:
    TEditorFormUpdating() { EditorFormUpdating_Change(true); }
    ~TEditorFormUpdating() { EditorFormUpdating_Change(false); }
    // A copy would lower the count a second time without having raised it.
    TEditorFormUpdating(const TEditorFormUpdating&) = delete;
    TEditorFormUpdating& operator=(const TEditorFormUpdating&) = delete;
};

// The cast is unchecked: it relies on the parent being a TCommandListmanager. A null command gives
// null, and callers test for that.
TCommandListmanager* managerOfEditedCommand(TCustomCommand* Command) {
    return Command ? static_cast<TCommandListmanager*>(Command->ParentCommandListManager()) : nullptr;
}

// Null while there is no media manager or no project; callers have to test the result.
TUndo_Manager* activeProjectUndoManager() {
    TMehrSpurProjekt* project = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
    return project ? project->UndoManager() : nullptr;
}

// The flag can come from the base command or from the sub-track command, so both are asked. Either
// one makes UpdateCommandFromForm leave the duration alone.
bool commandUsesStretchToNext(const TCustomCommand* Command) {
    if (Command->StretchToNext()) return true;
    const auto* subtrack = dynamic_cast<const TCustomSubTrackCommand*>(Command);
    return subtrack && subtrack->StretchToNext();
}

}  // namespace

bool IsCommandEditorOpen() { return OpenCommandEditorCount > 0; }

// The answer tells whether an editor was open when the call came, not whether it closed. Off the
// main thread the method just reports, because widgets may be touched by the GUI thread alone.
bool CloseOpenCommandEditor() {
    const bool wasOpen = IsCommandEditorOpen();
    if (!IsMainThread()) return wasOpen;
    if (TForm_CustomCommandEditor* form = ActualCommandEditorFormPtr.data(); form && form->Editor())
        form->Editor()->CloseEditor();
    return wasOpen;
}

TForm_CustomCommandEditor* ActualCommandEditorForm() { return ActualCommandEditorFormPtr.data(); }

bool IsEditorFormUpdating() { return EditorFormUpdateNesting.load() > 0; }

// Returns the count from before the step: the outermost enter gives 0 and its matching leave gives
// 1.
int EditorFormUpdating_Change(bool aEnter) {
    return aEnter ? EditorFormUpdateNesting.fetch_add(1) : EditorFormUpdateNesting.fetch_sub(1);
}

// Positions count 10,000,000 units to the second, which matches the division by 10000 in
// EditorPositionToText. When the text cannot be read the default comes back, whatever the parser
// left in value.
int64_t EditorTextToPosition(const QString& aText, int64_t aDefault) {
    int64_t value = aDefault;
    if (!GlobalTimeStrToPosition(value, 10000000, aText.trimmed())) return aDefault;
    return value;
}

// The same parsing with 1000 units to the second, so the result is in milliseconds.
int64_t EditorTextToMS(const QString& aText, int64_t aDefault) {
    int64_t value = aDefault;
    if (!GlobalTimeStrToPosition(value, 1000, aText.trimmed())) return aDefault;
    return value;
}

// Hours are neither padded nor wrapped at 24. For example 3723004 gives "1:02:03.004" and -1500
// gives "-0:00:01.500".
QString EditorMSToTimeText(int64_t aMS) {
    // The sign is split off first, because the remainder of a negative number is negative and
    // would put a minus into the single fields.
    const bool negative = aMS < 0;
    const int64_t ms = negative ? -aMS : aMS;
    const int64_t h = ms / 3600000;
    const int64_t m = (ms / 60000) % 60;
    const int64_t s = (ms / 1000) % 60;
    return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2:%3.%4")
                                                              .arg(h)
                                                              .arg(m, 2, 10, QLatin1Char('0'))
                                                              .arg(s, 2, 10, QLatin1Char('0'))
                                                              .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The integer division drops parts of a millisecond: 15000 units show as "0:00:00.001", and -5000
// units show as zero without a sign.
QString EditorPositionToText(int64_t aPosition) { return EditorMSToTimeText(aPosition / 10000); }

// Has to be followed by CommandEditor_AfterUndoRedo, which lifts the flag set here. The flag comes
// before clearFocus, so that an exit handler started by the lost focus cannot write the form's old
// values into the project just before it is restored.
void CommandEditor_BeforeUndoRedo() {
    TForm_CustomCommandEditor* form = ActualCommandEditorFormPtr.data();
    if (!form) return;
    form->FDisableUpdateToProject = true;
    form->SavePages();
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
}

// The display is renewed while writing is still blocked; lifting the flag earlier would let a pass
// write fields that belong to the state before the undo. The last call makes the next edit start a
// new undo step.
void CommandEditor_AfterUndoRedo() {
    TForm_CustomCommandEditor* form = ActualCommandEditorFormPtr.data();
    if (!form) return;
    form->RestorePages();
    form->Alles_Anzeigen(form);
    form->FDisableUpdateToProject = false;
    form->UndoRedo_DoneAction();
}

// ---------------------------------------------------------------------------
// The editor object
// ---------------------------------------------------------------------------

TCustomCommandEditor::TCustomCommandEditor() = default;

// The form dies with its editor. If it is the current form, the open count and the undo
// restriction are released here, since CloseEditor is not called on this path.
TCustomCommandEditor::~TCustomCommandEditor() {
    if (TForm_CustomCommandEditor* form = FEditorForm.data()) {
        if (ActualCommandEditorFormPtr == form) {
            // A dialog still open when its editor goes: nothing stays
            // counted or restricted.
            OpenCommandEditorCount = std::max(0, OpenCommandEditorCount - 1);
            ActualCommandEditorFormPtr = nullptr;
            if (FRestrictedUndoManager) FRestrictedUndoManager->PopupMenus_BaseStepRestrictor_Reset();
        }
        // Cut before the delete, so that neither the form's destructor nor an event during it
        // reaches back into an editor that is half destroyed.
        form->FEditor = nullptr;
        delete form;
    }
}

// Gives the plain base form; TCommandEditorOf has its own version that creates its TForm.
TForm_CustomCommandEditor* TCustomCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_CustomCommandEditor(Owner);
}

// The project that holds the command comes first, so a command is recorded where it lives. The
// active project is the fallback when the command has no manager or the manager's parent is not a
// project. The result can be null.
TUndo_Manager* TCustomCommandEditor::UndoManagerOfCommand(TCustomCommand* ACommand) const {
    TCommandListmanager* manager = managerOfEditedCommand(ACommand);
    auto* project = manager ? dynamic_cast<TMehrSpurProjekt*>(manager->ParentMehrSpurProjekt()) : nullptr;
    if (project) return project->UndoManager();
    return activeProjectUndoManager();
}

// Opens the dialog and returns while it is still showing; the editing itself goes on in the form's
// idle passes and ends in Execute_Finished. The form is created at the first call and reused
// afterwards, so state left by the previous command has to be reset here. A null command, or a
// call while an editor is open, does nothing.
void TCustomCommandEditor::Execute(TCustomCommand* ACommand) {
    if (IsCommandEditorOpen() || !ACommand) return;
    // Raised before the form is built, so a call that arrives during the opening already finds an
    // editor open. Each way out that leaves no dialog has to lower it again.
    ++OpenCommandEditorCount;
    if (!FEditorForm) {
        FEditorForm = CreateEditorForm(GlobalMainEditorForm.data());
        FEditorForm->FEditor = this;
    }
    TForm_CustomCommandEditor* form = FEditorForm.data();
    form->FEditor = this;
    form->FDisableUpdateToProject = false;
    // Alles_Anzeigen skips a focused edit to protect typing; with the focus left in place, the
    // reused form could go on showing the previous command's text.
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
    FirstUpdate = true;
    form->FCommand = ACommand;
    // The address of the class object is kept, not a name. RestoreItEnd_ForEditDialog compares it
    // to tell whether the form still fits the command that an undo brings back.
    form->Command_Class = &ACommand->ClassType().CommandClass();
    UpdateEditorFromCommand();
    if (ActualCommandEditorFormPtr == form && form->isVisible()) return;
    ActualCommandEditorFormPtr = form;
    form->RestorePages();

    // Undo in the dialog goes back no further than this moment, and Cancel
    // goes back exactly to it.
    TUndo_Manager* undo = UndoManagerOfCommand(ACommand);
    FRestrictedUndoManager = undo;
    if (undo) {
        // The undo manager keeps this callback, and the form may be destroyed in the meantime; the
        // guarded pointer turns the call into nothing then.
        QPointer<TForm_CustomCommandEditor> guarded(form);
        undo->PopupMenus_BaseStepRestrictor_Restrict([guarded](TUndo_Manager*) {
            if (guarded) guarded->RestoreItEnd_ForEditDialog();
        });
    }

    // As large as its controls ask, centred on the mouse cursor, inside the
    // work area of its monitor.
    GrowToShowContents(form);
    const QPoint cursor = QCursor::pos();
    if (QScreen* screen = QGuiApplication::screenAt(cursor)) {
        QRect bounds = form->frameGeometry();
        bounds.moveCenter(cursor);
        form->move(MoveRectIntoArea(bounds, screen->availableGeometry()).topLeft());
        KeepFrameInWorkAreaAtFirstShow(form);
    }

    // The index has to match the list that SelectCommandToEdit counts in: the whole list for a
    // command without channels, the channel's own list otherwise. The command is looked up afresh
    // there, which is how a deleted one is noticed.
    SelectCommandToEdit(
        form->Command_Channel < 0 ? ACommand->CommandList_Index() : ACommand->ChannelbasedCommandList_Index(), -1);
    if (!form->FCommand) {
        // The command went while the dialog was being opened: nothing stays
        // open, counted or restricted.
        OpenCommandEditorCount = std::max(0, OpenCommandEditorCount - 1);
        if (ActualCommandEditorFormPtr == form) ActualCommandEditorFormPtr = nullptr;
        if (undo) undo->PopupMenus_BaseStepRestrictor_Reset();
        FRestrictedUndoManager = nullptr;
        return;
    }
    form->FDisableUpdateToProject = false;
    // Until OK is clicked, an end of the dialog counts as Cancel. The second flag arms
    // Execute_Finished again, which runs once for each opening.
    EditorForm_ExitOK = false;
    FExecute_Finished = false;
    form->Alles_Anzeigen(form);
    form->show();
    form->raise();
    // This box decides whether the idle pass writes changes by itself. Without the tick, values
    // still go out through the edit handlers and the final pass of OK.
    form->CheckBox_AutoUpdate->setChecked(CommandEditor_AutoUpdateDefault);
}

// Notes where the command stands, so that it can be found again by class, address, channel and
// index. FirstUpdate makes the next change save a fresh undo snapshot.
void TCustomCommandEditor::UpdateEditorFromCommand() {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (!form || !form->FCommand) return;
    TCustomCommand* command = form->FCommand;
    FirstUpdate = true;
    form->Command_GUID = command->CommandGUID();
    form->Command_Address = command->Address();
    form->Command_Number = command->CommandList_Index();
    // The value -1 marks a command without channels. The lookups, the window title and Prev/Next
    // test for a negative channel to choose the kind of index.
    form->Command_Channel = command->ClassType().UsesChannels() ? command->ChannelNr() : -1;
    form->Command_ChannelbasedNumber = command->ChannelbasedCommandList_Index();
}

// Switches the dialog to another command. A negative GUID searches by index among commands of the
// same class, address and channel; any other GUID is looked up in the global manager and the index
// is ignored. The result is also true when no command was found and the dialog was closed; false
// means there is no form or command, or the playback section was not entered.
bool TCustomCommandEditor::SelectCommandToEdit(int aCommandlistIndex, int aCommand_GUID) {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (!form || !form->FCommand) return false;
    form->FDisableUpdateToProject = true;
    // Blocks writes while the fields still hold the old command's values. On leaving, the flag
    // becomes false whatever it was before, so a caller that needs it set has to set it again.
    const auto enable = qScopeGuard([form] { form->FDisableUpdateToProject = false; });
    if (!TGlobalMediaManager::EnterCriticalSection_Playback(false, 10000)) return false;
    const auto leave = qScopeGuard([] { TGlobalMediaManager::LeaveCriticalSection_Playback(false); });

    TCustomCommand* found = nullptr;
    TCommandListmanager* manager = nullptr;
    if (aCommand_GUID < 0) {
        manager = managerOfEditedCommand(form->FCommand);
        TCommandList* list = manager && form->Command_Class
                                 ? manager->GetCommandList(*form->Command_Class, form->Command_Address, false)
                                 : nullptr;
        if (list) {
            const int count = form->Command_Channel < 0
                                  ? list->CommandCount()
                                  : list->GetCommandsByChannelCountForChannel(form->Command_Channel);
            // Keeps Prev and Next inside the list: with 5 commands, index -1 becomes 0 and index 5
            // becomes 4. The inner max keeps the upper bound from falling below the lower one when
            // the list is empty.
            const int index = std::clamp(aCommandlistIndex, 0, std::max(0, count - 1));
            found = form->Command_Channel < 0 ? list->GetCommand(index)
                                              : list->GetCommandsByChannel(form->Command_Channel, index);
        }
    } else {
        manager = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
        if (manager) found = manager->CommandByGUID(aCommand_GUID);
    }
    if (!found || found->CommandDeleted()) {
        commandEditorLog(QStringLiteral("Edited command was deleted -> closing dialog[") + form->windowTitle() +
                         QLatin1Char(']'));
        CloseEditor();
        // CloseEditor returns early for a form that is not visible yet. Clearing the command here
        // as well lets Execute see that the opening failed.
        form->FCommand = nullptr;
        return true;
    }
    form->FCommand = found;
    if (manager) {
        // The shown command joins the selection; the others stay selected.
        const bool multi = manager->MultiSelect;
        manager->MultiSelect = true;
        manager->Select(found);
        manager->MultiSelect = multi;
        manager->SetActualCommand(found);
    }
    // Has to come before the title, which is built from the address and channel noted here.
    UpdateEditorFromCommand();
    if (form->Command_Channel < 0)
        form->setWindowTitle(QStringLiteral("Edit [") + found->ClassType().CommandName() + QStringLiteral(" #") +
                             QString::number(found->CommandList_Index()) + QStringLiteral(" at address ") +
                             QString::number(form->Command_Address) + QLatin1Char(']'));
    else
        form->setWindowTitle(QStringLiteral("Edit [") + found->ClassType().CommandName() + QStringLiteral(" #") +
                             QString::number(found->ChannelbasedCommandList_Index()) + QStringLiteral(" at address ") +
                             QString::number(form->Command_Address) + QStringLiteral(", Channel ") +
                             QString::number(form->Command_Channel) + QLatin1Char(']'));
    form->SavePages();
    // The ticks were meant for the previous command. Left on, they would spread the next change to
    // the whole selection without the user having asked for it again.
    form->UncheckSelectedCheckBoxes();
    UpdateFormFromCommand();
    form->Force_Alles_Anzeigen();
    return true;
}

// Loads the fields that UpdateCommandFromForm later compares with the commands. Each field has to
// be loaded here, or a value from the previous command would look like an edit.
void TCustomCommandEditor::UpdateFormFromCommand() {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (ApplicationFormClosed.load() || !form || !form->FCommand) return;
    // While this object lives, Alles_Anzeigen and the edit handlers return at once.
    TEditorFormUpdating updating;
    TCustomCommand* command = form->FCommand;
    MerkeUndo = false;
    form->StartZeit = command->PossibleStartZeit();
    form->Dauer = command->PossibleDauer();
    form->Comment = command->GetComment();
    QString infos = QStringLiteral("GUID=") + QString::number(command->CommandGUID());
    if (command->GroupIDCount() > 0) {
        QStringList ids;
        for (int i = 0; i < command->GroupIDCount(); ++i) ids << QString::number(command->GetGroupID(i));
        infos += QStringLiteral(", GroupIDs[") + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    form->CommandInfos = infos;
    form->Force_Alles_Anzeigen();
}

// Called for the edited command first and then for the other selected ones. Each value follows the
// same order: may this command change, does it differ, SomeParameterChanged_Check, then the write.
// The check has to precede the write, because it saves the undo snapshot and takes the exclusive
// access.
void TCustomCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (!form || !form->isVisible() || !ACommand) return;
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_StartZeit->isChecked(), TCustomCommand::Class()) &&
        ACommand->PossibleStartZeit() != form->StartZeit) {
        SomeParameterChanged_Check(
            ACommand,
            QStringLiteral("Position[") + Services_PositionToTimeStr(form->StartZeit, true) + QLatin1Char(']'), false,
            true);
        // The grouped commands follow the distance the command really moved, read before and after
        // the call, and not the difference to the typed value.
        const int64_t before = ACommand->PossibleStartZeit();
        ACommand->Setze_StartZeit(form->StartZeit);
        // A typed move of the edited command moves what a mouse move of it
        // moves: the commands grouped with it go along by the same step.
        if (ACommand == form->FCommand && !form->CheckBox_Selected_StartZeit->isChecked())
            MoveGroupedCommands(ACommand, ACommand->PossibleStartZeit() - before);
    }
    // A fixed duration, or one that stretches to the next command, is not the user's to set, so
    // the field is ignored for such commands even when it differs.
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_Duration->isChecked(), TCustomCommand::Class()) &&
        !ACommand->ClassType().Dauer_IsFixed() && !commandUsesStretchToNext(ACommand) &&
        ACommand->PossibleDauer() != form->Dauer) {
        SomeParameterChanged_Check(
            ACommand, QStringLiteral("Duration[") + Services_PositionToTimeStr(form->Dauer, true) + QLatin1Char(']'),
            false, true);
        ACommand->Setze_Dauer(form->Dauer);
    }
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_Comment->isChecked(), TCustomCommand::Class()) &&
        ACommand->GetComment() != form->Comment) {
        // Keeps the undo text short: up to 10 characters are shown whole, and "Intro lights" with
        // its 12 becomes "Intro l...".
        const QString shown = form->Comment.size() <= 10 ? form->Comment + QLatin1Char(']')
                                                         : form->Comment.left(7) + QStringLiteral("...]");
        SomeParameterChanged_Check(ACommand, QStringLiteral("Comment[") + shown, false, true);
        ACommand->SetComment(form->Comment);
    }
}

// Does nothing for a zero step, for a command outside any group (TopGroupID is -1) or in single
// mode, where a command moves alone.
void TCustomCommandEditor::MoveGroupedCommands(TCustomCommand* ACommand, int64_t Step) {
    TCommandListmanager* manager = managerOfEditedCommand(ACommand);
    if (!manager || Step == 0 || ACommand->TopGroupID() == -1 || CallOr(EditModeServices().SingleModeActive, false))
        return;
    // The members are gathered first and moved afterwards, so the search does not run over a list
    // whose start times are changing.
    std::vector<TCustomCommand*> members;
    TSortedCommandListSearchStruct search;
    for (TCustomCommand* member = manager->FindFirstGroupedCommand(ACommand, search, false); member;
         member = manager->FindNextGroupedCommand(search))
        if (member != ACommand && !member->CommandDeleted()) members.push_back(member);
    if (members.empty()) return;
    // As the mouse does: no member is moved before the project's start.
    for (const TCustomCommand* member : members) Step = std::max(Step, -member->PossibleStartZeit());
    // One step serves all members, which keeps their distances. With a step of -500 and a member
    // at 200, the step becomes -200 for the whole group; a member already at 0 stops a move to the
    // left.
    if (Step == 0) return;
    TCommandAccess exclusive(manager, true);
    // Without the exclusive access no member is moved, so the group is not torn apart halfway.
    if (!exclusive.Granted()) return;
    for (TCustomCommand* member : members) {
        member->SetStartZeit(member->StartZeit() + Step);
        member->Refresh();
    }
}

// The way in for the edit handlers; a call that comes while the form is being switched, restored
// or closed is dropped.
void TCustomCommandEditor::UpdateToCommands() {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (form && !form->FDisableUpdateToProject) DoUpdateToCommands();
}

// The edited command may take a value whether or not the box is ticked. Another command needs the
// tick and a class that inherits from aCommandClass, so a parameter does not reach a command that
// lacks it. The call also stores the tick for the undo text, so it has to come right before
// SomeParameterChanged_Check.
bool TCustomCommandEditor::IsCommandToUpdate(TCustomCommand* ACommand, bool aSelectedChecked,
                                             const TCustomCommandClass& aCommandClass) {
    ActualUndo_UpdateSelected = aSelectedChecked;
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (!ACommand) return false;
    if (form && ACommand == form->FCommand) return true;
    return aSelectedChecked && ACommand->ClassType().InheritsFrom(aCommandClass);
}

// To be called before each write. It names the undo step, counts the commands involved, saves the
// project's old state at the first change and makes sure the write happens under exclusive access.
// Changes from outside are not recorded.
void TCustomCommandEditor::SomeParameterChanged_Check(TCustomCommand* ACommand, const QString& aEditDescription,
                                                      bool IsFromOutside, bool /*IsBeforeAction*/) {
    if (IsFromOutside) return;
    TForm_CustomCommandEditor* form = FEditorForm.data();
    // An empty text means that this is the first change of the pass; it gives the step its name.
    // After that a change of command raises the count: the edited command and two selected ones
    // give 2, and a second parameter of the same command adds nothing.
    if (ActualUndo_InfoString.isEmpty()) {
        ActualUndo_nCommandsEdited = 0;
        ActualUndo_InfoString = (form ? form->windowTitle() : QString()) + QStringLiteral(": ") + aEditDescription;
    } else if (ACommand != ActualUndo_Command) {
        ++ActualUndo_nCommandsEdited;
    }
    // Runs at the end of the method, also when the snapshot throws. Up to then ActualUndo_Command
    // still names the previously changed command, which the comparison above needs.
    const auto mark = qScopeGuard([this, ACommand] {
        FSomeParameterChanged = true;
        MerkeUndo = true;
        ActualUndo_Command = ACommand;
    });
    // Saved before the write, so the snapshot holds the old values. Later changes belong to the
    // same step until a focus change, an undo or another command sets FirstUpdate again.
    if (form && FirstUpdate) {
        FirstUpdate = false;
        if (TUndo_Manager* undo = UndoManagerOfCommand(ACommand)) {
            // The snapshot saves the whole project: no frame waits for it.
            const TSharedAccessOnly snapshot(*this);
            undo->Merken(
                ActualUndo_InfoString + (ActualUndo_UpdateSelected ? QStringLiteral(" [+selected]") : QString()), true,
                true, false);
        }
    }
    // The write that follows this check is the first of the pass: from here
    // the pass writes under the exclusive access.
    if (FWriteManager && !FWriteAccess) TakeWriteAccess();
}

void TCustomCommandEditor::TakeWriteAccess() {
    // Bounded: the pass may hold a lock of the command's own here (its media
    // batch) that a thread inside the shared access waits for. The rest of
    // the pass then writes under the shared access, as it did before.
    constexpr uint32_t cWriteAccessWaitMS = 1000;
    // A refused access stays in FWriteAccess as well. SomeParameterChanged_Check then finds the
    // member filled and does not wait again for each further change of the pass.
    FWriteAccess.emplace(FWriteManager, true, cWriteAccessWaitMS);
    if (!FWriteAccess->Granted())
        commandEditorLog(QStringLiteral("Command editor: exclusive command access not had within ") +
                         QString::number(cWriteAccessWaitMS) +
                         QStringLiteral(" ms, the edit goes on under shared access"));
}

// Gives up the exclusive access for a scope, if the pass holds it; the shared access taken in
// DoUpdateToCommands remains. In a pass that is not bulk nothing is held yet at the first change,
// so there is nothing to give up.
TCustomCommandEditor::TSharedAccessOnly::TSharedAccessOnly(TCustomCommandEditor& Editor) : FEditor(Editor) {
    if (!FEditor.FWriteAccess) return;
    FRetake = true;
    FEditor.FWriteAccess.reset();
}

// Takes the access back if it was given up here and the pass is still running, which a set
// FWriteManager shows.
TCustomCommandEditor::TSharedAccessOnly::~TSharedAccessOnly() {
    if (FRetake && FEditor.FWriteManager) FEditor.TakeWriteAccess();
}

// Reads and clears in one go, so a change is reported to one caller and its pending undo step is
// dropped.
bool TCustomCommandEditor::ResetParameterChangedAndUndo() {
    const bool changed = FSomeParameterChanged;
    FSomeParameterChanged = false;
    MerkeUndo = false;
    return changed;
}

// One write pass: the edited command, then the rest of the selection, then the undo entry. Returns
// true when at least one command changed. It does nothing while another pass runs, while writing
// is blocked, or without a visible form and a command.
bool TCustomCommandEditor::DoUpdateToCommands() {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (CommandEditor_UpdateActive || !form || !form->isVisible() || form->FDisableUpdateToProject || !form->FCommand)
        return false;
    CommandEditor_UpdateActive = true;
    MerkeUndo = false;
    TCustomCommand* edited = form->FCommand;
    TCommandListmanager* manager = managerOfEditedCommand(edited);
    bool anyChanged = false;
    if (manager) {
        try {
            // Comparing needs shared access alone, and most idle passes find nothing to write. If
            // the access is refused, this pass is left out and the next one tries again.
            TCommandAccess shared(manager, false);
            if (shared.Granted()) {
                const bool bulk = !CallOr(EditModeServices().SingleModeActive, false) &&
                                  manager->SelectedCommandsCount() > UpdateCommandsSuspendLimit;
                // The exclusive access is taken at the pass's first change
                // (SomeParameterChanged_Check); an idle pass holds no frame up.
                // A bulk pass takes it at once, for its suspended updates.
                FWriteManager = manager;
                if (bulk) FWriteAccess.emplace(manager, true);
                std::optional<TSuspendCommandUpdates> suspended;
                // The order matters: the suspended updates are released while the exclusive access
                // is still held, then the access goes. Clearing the manager last tells later
                // checks that no pass is running, so they take no access.
                const auto leave = qScopeGuard([this, &suspended] {
                    suspended.reset();
                    FWriteAccess.reset();
                    FWriteManager = nullptr;
                });
                if (bulk) suspended.emplace(*manager);
                // Cleared before each command, because the flag decides whether that one command
                // is refreshed; anyChanged collects the result over all of them.
                FSomeParameterChanged = false;
                UpdateCommandFromForm(edited);
                if (FSomeParameterChanged) {
                    anyChanged = true;
                    edited->Refresh();
                }
                // The count is taken once before the loop. An empty entry is skipped, and so is
                // the edited command, which has already been written.
                const int count = manager->SelectedCommandsCount();
                for (int i = 0; i < count; ++i) {
                    TCustomCommand* command = manager->GetSelectedCommands(i);
                    if (!command || command == edited) continue;
                    FSomeParameterChanged = false;
                    UpdateCommandFromForm(command);
                    if (!FSomeParameterChanged) continue;
                    anyChanged = true;
                    GlobalApplicationHintText(QStringLiteral("Edited [") + QString::number(i) + QStringLiteral(" / ") +
                                                  QString::number(count) + QStringLiteral("]: ") +
                                                  command->CommandDescription(false),
                                              true, form->windowTitle());
                    command->Refresh();
                }
                // Comes after the whole selection: a form that keeps edit flags still needs them
                // for the last command compared.
                form->ResetEditFlags();
            }
        } catch (const std::exception& E) {
            commandEditorLog(form->windowTitle() + QStringLiteral(".DoUpdateToCommands() exception: ") +
                             QString::fromUtf8(E.what()));
        }
    }
    FSomeParameterChanged = anyChanged;
    // Records the state after the change, and this needs both a change in this pass and a snapshot
    // from before it. With two further commands the text ends in " [+2 selected]".
    if (MerkeUndo && !FirstUpdate && form->isVisible()) {
        if (TUndo_Manager* undo = UndoManagerOfCommand(edited))
            undo->Merken(ActualUndo_nCommandsEdited <= 0
                             ? ActualUndo_InfoString
                             : ActualUndo_InfoString + QStringLiteral(" [+") +
                                   QString::number(ActualUndo_nCommandsEdited) + QStringLiteral(" selected]"),
                         false, true, false);
    }
    // The empty text is how the next pass recognises its first change.
    ActualUndo_InfoString.clear();
    // Also reached after a caught exception; otherwise the flag would stay set and block the
    // passes that follow.
    CommandEditor_UpdateActive = false;
    return anyChanged;
}

// The common end for OK, Cancel and the close box; EditorForm_ExitOK has to be set beforehand. A
// second call for the same opening returns at once, so closing the window does not repeat the
// commit or the undo.
void TCustomCommandEditor::Execute_Finished() {
    if (FExecute_Finished) return;
    FExecute_Finished = true;
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (form && form->isVisible() && ActualCommandEditorFormPtr == form && form->FCommand) {
        form->FDisableUpdateToProject = true;
        try {
            if (!ApplicationIsShuttingDown.load()) {
                if (EditorForm_ExitOK) {
                    // A value typed and not yet confirmed commits first.
                    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
                    // DoUpdateToCommands refuses to work while the flag is set, so it is lifted
                    // for this one pass and set again before the form closes.
                    form->FDisableUpdateToProject = false;
                    DoUpdateToCommands();
                    form->FDisableUpdateToProject = true;
                } else if (TUndo_Manager* undo = UndoManagerOfCommand(form->FCommand)) {
                    // Goes back to the base step that Execute set, which takes away the changes
                    // made since the dialog opened.
                    undo->Undo_ToBaseStepRestrictor();
                }
            }
        } catch (const std::exception& E) {
            commandEditorLog(form->windowTitle() + QStringLiteral(".Execute_Finished() exception: ") +
                             QString::fromUtf8(E.what()));
        }
    }
    // Stands outside the try block, so the dialog also closes when the commit or the undo has
    // failed.
    CloseEditor();
}

// Hides the form and releases what Execute took: the open count, the current-form pointer and the
// undo restriction. It neither commits nor undoes; that is done by Execute_Finished. Nothing
// happens when the form is not visible.
void TCustomCommandEditor::CloseEditor() {
    TForm_CustomCommandEditor* form = FEditorForm.data();
    if (!form || !form->isVisible()) return;
    form->SavePages();
    OpenCommandEditorCount = std::max(0, OpenCommandEditorCount - 1);
    ActualCommandEditorFormPtr = nullptr;
    // Cleared before the focus goes, so that an exit handler started by clearFocus finds no
    // command to write to.
    form->FCommand = nullptr;
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
    // Tells FormClose that the program is closing the window; without it the close would be taken
    // for a click on the close box and treated as Cancel.
    form->FFormClose_Rekursion = true;
    form->close();
    form->FFormClose_Rekursion = false;
    ActualCommandEditorFormPtr = nullptr;
    // The manager remembered by Execute is used, because the command that could lead to it has
    // been cleared by now. It is left alone once the media manager is gone.
    if (GlobalMediaManager && FRestrictedUndoManager) FRestrictedUndoManager->PopupMenus_BaseStepRestrictor_Reset();
    FRestrictedUndoManager = nullptr;
}

// Called with Dropping false during a drag, to ask whether the field takes files, and with true
// for the drop. A drop just notes the field and the name; TakeDroppedFileName puts the text in on
// the next idle pass.
bool TCustomCommandEditor::FileDragDropHandler(bool Dropping, QObject* Sender, const QStringList& Source) {
    try {
        auto* edit = qobject_cast<QLineEdit*>(Sender);
        TForm_CustomCommandEditor* dropForm = FEditorForm.data();
        // Only the edit fields the form registered for file names take them.
        if (Source.isEmpty() || !edit || !dropForm || !dropForm->FFileDropEdits.contains(edit)) return false;
        if (Dropping) {
            // Of several dropped files the first one counts. A name that is no existing file, such
            // as a folder, is not noted, yet the drop is still answered with true.
            FDroppedFileName = Source.first();
            const auto clear = qScopeGuard([this] { FDroppedFileName.clear(); });
            TForm_CustomCommandEditor* form = FEditorForm.data();
            if (form && (FDroppedFileName.isEmpty() || QFileInfo(FDroppedFileName).isFile())) {
                form->FDragDrop_TEdit = edit;
                form->FDragDrop_TEdit_FileName = FDroppedFileName;
            }
        }
        return true;
    } catch (const std::exception& E) {
        commandEditorLog(QStringLiteral("TCustomCommandEditor.FileDragDropHandler() exception: ") +
                         QString::fromUtf8(E.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------
// The base form
// ---------------------------------------------------------------------------

namespace {

QGroupBox* commandEditorGroupBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

TMouseUpDownEdit* commandEditorPositionEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new TMouseUpDownEdit(Parent);
    edit->setObjectName(Name);
    edit->SetStepsPixel(10);
    return edit;
}

}  // namespace

// Builds the bars and the "Comment" page and connects the handlers last, so that most of the setup
// runs without them. The object names matter: the tick boxes are found by the start of their
// names.
TForm_CustomCommandEditor::TForm_CustomCommandEditor(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_CustomCommandEditor"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Edit command"));
    setMinimumSize(360, 200);
    resize(420, 330);

    auto* master = new QVBoxLayout(this);
    master->setContentsMargins(2, 2, 2, 2);
    master->setSpacing(2);

    // Top bar: position and duration -> end position.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel_StartZeitDauerZeitFormat"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox_StartZeit = commandEditorGroupBox(QStringLiteral("GroupBox_StartZeit"), QStringLiteral("Position"), top);
    GroupBox_StartZeit->setToolTip(QStringLiteral("Edit the position (start-time) of the command"));
    auto* startLayout = new QHBoxLayout(GroupBox_StartZeit);
    Edit_StartZeit = commandEditorPositionEdit(QStringLiteral("Edit_StartZeit"), GroupBox_StartZeit);
    startLayout->addWidget(Edit_StartZeit);
    CheckBox_Selected_StartZeit =
        AddSelectedCheckBox(GroupBox_StartZeit, QStringLiteral("CheckBox_Selected_StartZeit"));
    scGroupBox_Duration =
        commandEditorGroupBox(QStringLiteral("scGroupBox_Duration"), QStringLiteral("Duration -> Endpos"), top);
    auto* durationLayout = new QHBoxLayout(scGroupBox_Duration);
    Edit_Dauer = commandEditorPositionEdit(QStringLiteral("Edit_Dauer"), scGroupBox_Duration);
    auto* arrow = new QLabel(QStringLiteral("->"), scGroupBox_Duration);
    arrow->setObjectName(QStringLiteral("Label111"));
    MouseUpDownEdit_Endposition =
        commandEditorPositionEdit(QStringLiteral("MouseUpDownEdit_Endposition"), scGroupBox_Duration);
    durationLayout->addWidget(Edit_Dauer);
    durationLayout->addWidget(arrow);
    durationLayout->addWidget(MouseUpDownEdit_Endposition);
    CheckBox_Selected_Duration = AddSelectedCheckBox(scGroupBox_Duration, QStringLiteral("CheckBox_Selected_Duration"));
    topLayout->addWidget(GroupBox_StartZeit, 1);
    topLayout->addWidget(scGroupBox_Duration, 2);
    master->addWidget(top);

    // The scrolled content with the page control.
    ScrollBox_Content = new QScrollArea(this);
    ScrollBox_Content->setObjectName(QStringLiteral("ScrollBox_Content"));
    ScrollBox_Content->setWidgetResizable(true);
    ScrollBox_Content->setFrameShape(QFrame::NoFrame);
    Panel_Content = new QWidget;
    Panel_Content->setObjectName(QStringLiteral("Panel_Content"));
    auto* contentLayout = new QVBoxLayout(Panel_Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    PageControl_Editor = new QTabWidget(Panel_Content);
    PageControl_Editor->setObjectName(QStringLiteral("PageControl_Editor"));
    // No fixed minimum heights here: the pages' layouts ask for what their
    // rows need in the desktop's font, and the scroll box scrolls below that.
    TabSheet_Basics = new QWidget;
    TabSheet_Basics->setObjectName(QStringLiteral("TabSheet_Basics"));
    auto* basics = new QVBoxLayout(TabSheet_Basics);
    basics->setContentsMargins(2, 2, 2, 2);
    GroupBox_Comment = commandEditorGroupBox(QStringLiteral("GroupBox_Comment"), QString(), TabSheet_Basics);
    GroupBox_Comment->setToolTip(
        QStringLiteral("Enter a comment for the command in order to remember important things for your programming"));
    auto* commentLayout = new QVBoxLayout(GroupBox_Comment);
    Edit_Comment = new QPlainTextEdit(GroupBox_Comment);
    Edit_Comment->setObjectName(QStringLiteral("Edit_Comment"));
    commentLayout->addWidget(Edit_Comment);
    CheckBox_Selected_Comment = AddSelectedCheckBox(GroupBox_Comment, QStringLiteral("CheckBox_Selected_Comment"));
    GroupBox_Infos =
        commandEditorGroupBox(QStringLiteral("GroupBox_Infos"), QStringLiteral("Internals"), TabSheet_Basics);
    auto* infosLayout = new QHBoxLayout(GroupBox_Infos);
    Edit_CommandInfos = new QLineEdit(GroupBox_Infos);
    Edit_CommandInfos->setObjectName(QStringLiteral("Edit_CommandInfos"));
    Edit_CommandInfos->setReadOnly(true);
    infosLayout->addWidget(Edit_CommandInfos);
    auto* selectedObject = AddSelectedCheckBox(GroupBox_Infos, QStringLiteral("CheckBox_Selected_Object"));
    selectedObject->hide();
    basics->addWidget(GroupBox_Comment, 1);
    basics->addWidget(GroupBox_Infos);
    PageControl_Editor->addTab(TabSheet_Basics, QStringLiteral("Comment"));
    contentLayout->addWidget(PageControl_Editor);
    ScrollBox_Content->setWidget(Panel_Content);
    ScrollBox_Content->viewport()->installEventFilter(this);
    master->addWidget(ScrollBox_Content, 1);

    // Bottom bar: transparency, Prev/Next, Undo/Redo, OK/Cancel.
    Panel_BottomButtons = new QWidget(this);
    Panel_BottomButtons->setObjectName(QStringLiteral("Panel_BottomButtons"));
    Panel_BottomButtons->setFixedHeight(30);
    auto* bottom = new QHBoxLayout(Panel_BottomButtons);
    bottom->setContentsMargins(0, 0, 0, 0);
    TrackBar_Transparency = new QSlider(Qt::Horizontal, Panel_BottomButtons);
    TrackBar_Transparency->setObjectName(QStringLiteral("TrackBar_Transparency"));
    TrackBar_Transparency->setToolTip(QStringLiteral("Adjust transparency of dialog"));
    TrackBar_Transparency->setRange(32, 255);
    // Set before the slider is connected; otherwise building the form would overwrite the stored
    // transparency.
    TrackBar_Transparency->setValue(255);
    TrackBar_Transparency->setSingleStep(16);
    TrackBar_Transparency->setPageStep(32);
    TrackBar_Transparency->setTickInterval(128);
    TrackBar_Transparency->setTickPosition(QSlider::TicksBothSides);
    CheckBox_AutoUpdate = new QCheckBox(Panel_BottomButtons);
    CheckBox_AutoUpdate->setObjectName(QStringLiteral("CheckBox_AutoUpdate"));
    CheckBox_AutoUpdate->setToolTip(QStringLiteral("Permanently transfer all changes to the edited command(s)"));
    CheckBox_AutoUpdate->setChecked(true);
    CheckBox_AutoUpdate->hide();
    const auto button = [this](const QString& Name, const QString& Caption, QStyle::StandardPixmap Icon) {
        auto* b = new QPushButton(Caption, Panel_BottomButtons);
        b->setObjectName(Name);
        if (Caption.isEmpty()) b->setIcon(style()->standardIcon(Icon));
        return b;
    };
    scButton_Goto_Prev = button(QStringLiteral("scButton_Goto_Prev"), QString(), QStyle::SP_ArrowLeft);
    scButton_Goto_Prev->setToolTip(QStringLiteral("Select and edit previous command"));
    scButton_Goto_Next = button(QStringLiteral("scButton_Goto_Next"), QString(), QStyle::SP_ArrowRight);
    // The button itself does one step and its arrow opens the list. It starts disabled; the idle
    // pass enables it when the undo manager reports something to undo or redo.
    const auto splitButton = [this](const QString& Name, QStyle::StandardPixmap Icon) {
        auto* b = new QToolButton(Panel_BottomButtons);
        b->setObjectName(Name);
        b->setIcon(style()->standardIcon(Icon));
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(new QMenu(b));
        b->setEnabled(false);
        return b;
    };
    scButton_Edit_Undo = splitButton(QStringLiteral("scButton_Edit_Undo"), QStyle::SP_ArrowBack);
    scButton_Edit_Redo = splitButton(QStringLiteral("scButton_Edit_Redo"), QStyle::SP_ArrowForward);
    scButton_OK = button(QStringLiteral("scButton_OK"), QStringLiteral("OK"), QStyle::SP_DialogOkButton);
    scButton_Cancel =
        button(QStringLiteral("scButton_Cancel"), QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton);
    bottom->addWidget(TrackBar_Transparency, 1);
    bottom->addWidget(CheckBox_AutoUpdate);
    for (QWidget* w : std::initializer_list<QWidget*>{scButton_Goto_Prev, scButton_Goto_Next, scButton_Edit_Undo,
                                                      scButton_Edit_Redo, scButton_OK, scButton_Cancel})
        bottom->addWidget(w);
    master->addWidget(Panel_BottomButtons);

    // Handlers.
    Edit_StartZeit->OnChange = [this](QObject*) { Edit_StartZeitExit(); };
    Edit_StartZeit->OnExit = [this](QObject*) { Edit_StartZeitExit(); };
    Edit_Dauer->OnChange = [this](QObject*) { Edit_DauerExit(); };
    Edit_Dauer->OnExit = [this](QObject*) { Edit_DauerExit(); };
    MouseUpDownEdit_Endposition->OnChange = [this](QObject*) { MouseUpDownEdit_EndpositionExit(); };
    MouseUpDownEdit_Endposition->OnExit = [this](QObject*) { MouseUpDownEdit_EndpositionExit(); };
    Edit_Comment->installEventFilter(this);
    connect(Edit_Comment, &QPlainTextEdit::textChanged, this, [this] { Edit_CommentChange(); });
    connect(scButton_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(scButton_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
    connect(scButton_Goto_Prev, &QPushButton::clicked, this, [this] { Button_Select_PrevClick(); });
    connect(scButton_Goto_Next, &QPushButton::clicked, this, [this] { Button_Select_NextClick(); });
    // Triggers the main window's own action, so the button behaves as the action does there.
    // Without a main window or an action of that name the click does nothing.
    connect(scButton_Edit_Undo, &QToolButton::clicked, this, [] {
        if (QAction* undo = GlobalMainEditorForm
                                ? GlobalMainEditorForm->findChild<QAction*>(QStringLiteral("Action_Edit_Undo"))
                                : nullptr)
            undo->trigger();
    });
    connect(scButton_Edit_Redo, &QToolButton::clicked, this, [] {
        if (QAction* redo = GlobalMainEditorForm
                                ? GlobalMainEditorForm->findChild<QAction*>(QStringLiteral("Action_Edit_Redo"))
                                : nullptr)
            redo->trigger();
    });
    // The lists are filled when they open, so they show the steps that exist at that moment.
    connect(scButton_Edit_Undo->menu(), &QMenu::aboutToShow, this, [this] { FillUndoMenu(false); });
    connect(scButton_Edit_Redo->menu(), &QMenu::aboutToShow, this, [this] { FillUndoMenu(true); });
    connect(TrackBar_Transparency, &QSlider::valueChanged, this, [this] { TrackBar_TransparencyChange(); });
    connect(PageControl_Editor, &QTabWidget::currentChanged, this, [this] { Check_ContentSize(); });

    // Files dragged onto a registered edit field: the name goes into it on
    // the next idle pass.
    OnDragOver = [this](QWidget* Sender, const QStringList& Source, int, int, TDragState, bool& Accept) {
        Accept = FEditor && FEditor->FileDragDropHandler(false, Sender, Source);
    };
    OnDragDrop = [this](QWidget* Sender, const QStringList& Source, int, int) {
        if (FEditor) FEditor->FileDragDropHandler(true, Sender, Source);
    };

    // Both due times start at the present tick, so the first display and the first write do not
    // wait for a full interval.
    const int64_t now = GlobalGetTickCount();
    NextTime_UpdateValues = now;
    NextTime_AllesAnzeigen = now;
}

// Each pointer is cleared only if it still points to this form, so a newer form is not forgotten
// by mistake.
TForm_CustomCommandEditor::~TForm_CustomCommandEditor() {
    if (FEditor && FEditor->FEditorForm == this) FEditor->FEditorForm = nullptr;
    if (ActualCommandEditorFormPtr == this) ActualCommandEditorFormPtr = nullptr;
}

// The box lies outside the group's layout, so nothing moves it by itself; the event filter puts it
// back into the corner when the group is resized. Its name has to begin with "CheckBox_Selected_",
// or the filter and UncheckSelectedCheckBoxes pass over it.
QCheckBox* TForm_CustomCommandEditor::AddSelectedCheckBox(QGroupBox* Box, const QString& Name) {
    auto* box = new QCheckBox(QStringLiteral(" "), Box);
    box->setObjectName(Name);
    box->setToolTip(cCommandEditorSelectedHint);
    // Top right corner of its group box, kept there by the layout's margin.
    box->adjustSize();
    // In a group 200 wide, a box 20 wide lands at 177, which leaves 3 pixels on the right.
    box->move(Box->width() - box->width() - 3, 0);
    Box->installEventFilter(this);
    return box;
}

// The base form keeps no edit flags. DoUpdateToCommands calls this once the commands have been
// compared.
void TForm_CustomCommandEditor::ResetEditFlags() {}

// Brings the controls up to date with the command. Position and duration are read from the command
// and not from the form's fields, so the user sees what the command has taken. An edit with the
// focus is left alone so that typing is not overwritten, and a nested call returns at once.
void TForm_CustomCommandEditor::Alles_Anzeigen(QObject* /*Sender*/) {
    if (IsEditorFormUpdating()) return;
    TEditorFormUpdating updating;
    TCustomCommand* command = FCommand;
    scButton_Goto_Prev->setEnabled(command && !command->IsFirstCommandOfAddressAndChannel());
    scButton_Goto_Next->setEnabled(command && !command->IsLastCommandOfAddressAndChannel());
    // Setting the text fires textChanged; Edit_CommentChange ignores it because the updating count
    // is raised here.
    if (!Edit_Comment->hasFocus() && Edit_Comment->toPlainText() != Comment) Edit_Comment->setPlainText(Comment);
    TabSheet_Basics->setToolTip(QStringLiteral("Comment: \n") + Comment);
    if (Edit_CommandInfos->text() != CommandInfos) Edit_CommandInfos->setText(CommandInfos);
    if (command) {
        if (!Edit_StartZeit->hasFocus()) Edit_StartZeit->SetText(PositionToText(command->PossibleStartZeit()));
        if (!Edit_Dauer->hasFocus()) Edit_Dauer->SetText(PositionToText(command->PossibleDauer()));
        if (!MouseUpDownEdit_Endposition->hasFocus())
            MouseUpDownEdit_Endposition->SetText(
                PositionToText(command->PossibleStartZeit() + command->PossibleDauer()));
    }
}

void TForm_CustomCommandEditor::UndoRedo_DoneAction() {
    if (FEditor) FEditor->FirstUpdate = true;
}

// Searches all descendants and ignores case in the names, so boxes on added pages are cleared too.
void TForm_CustomCommandEditor::UncheckSelectedCheckBoxes() {
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (box->objectName().toLower().startsWith(QLatin1String("checkbox_selected_"))) box->setChecked(false);
}

// Without a stored setting the dialog is opaque. The lower limit of 32 keeps it visible: 32 gives
// an opacity of about 0.13, and 128 gives about 0.5.
void TForm_CustomCommandEditor::ApplyTransparency() {
    int value = 255;
    if (!DialogTransparencySetting(value)) value = 255;
    value = std::clamp(value, 32, 255);
    setWindowOpacity(value < 255 ? value / 255.0 : 1.0);
    if (TrackBar_Transparency->value() != value) {
        // Showing the stored value must not run the slider's handler, which would store it again.
        const QSignalBlocker block(TrackBar_Transparency);
        TrackBar_Transparency->setValue(value);
    }
}

void TForm_CustomCommandEditor::TrackBar_TransparencyChange() {
    const int value = std::max(32, TrackBar_Transparency->value());
    StoreDialogTransparencySetting(value);
    setWindowOpacity(value < 255 ? value / 255.0 : 1.0);
}

// Makes the edit take dropped files and open its file on a double-click. A repeated call changes
// nothing.
void TForm_CustomCommandEditor::RegisterFileDropEdit(QLineEdit* Edit) {
    if (!Edit || FFileDropEdits.contains(Edit)) return;
    FFileDropEdits.append(Edit);
    Edit->installEventFilter(this);
}

// The guard empties the note on each way out, so a drop is used once. The pointer is null if the
// edit was destroyed between the drop and this pass.
void TForm_CustomCommandEditor::TakeDroppedFileName() {
    const auto clear = qScopeGuard([this] {
        FDragDrop_TEdit = nullptr;
        FDragDrop_TEdit_FileName.clear();
    });
    QLineEdit* edit = FDragDrop_TEdit.data();
    if (!edit || FDragDrop_TEdit_FileName.isEmpty()) return;
    edit->setText(FDragDrop_TEdit_FileName);
    // setText does not emit this signal; sending it by hand lets the field's handlers treat the
    // dropped name like a typed one.
    emit edit->editingFinished();
}

// The dialog's engine: it fits the window, updates the undo buttons, takes a dropped name, renews
// the display and then writes to the commands. A hidden form goes no further than the size check.
void TForm_CustomCommandEditor::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELDialog::IdleAction(Sender, IdleTime);
    if (FNeedsCheck_ContentSize) {
        FNeedsCheck_ContentSize = false;
        // The scroll box fits the content to its width by itself; rows
        // shown since may ask for a larger window.
        if (isVisible()) FitWindowToContent();
    }
    if (!isVisible()) return;
    // The tag changes with the undo list, so the two questions to the manager are asked just when
    // the answer may differ.
    if (TUndo_Manager* undo = activeProjectUndoManager(); undo && undo->ChangedTag() != FMerkerUndoManagerChangedTag) {
        FMerkerUndoManagerChangedTag = undo->ChangedTag();
        scButton_Edit_Undo->setEnabled(undo->CanUndo(true));
        scButton_Edit_Redo->setEnabled(undo->CanRedo(true));
    }
    if (FDragDrop_TEdit) TakeDroppedFileName();
    const int64_t now = GlobalGetTickCount();
    if (FNeeds_Alles_Anzeigen && now >= NextTime_AllesAnzeigen) {
        // The time is stamped even when the display throws, so a failing display is tried again on
        // request after 500 ticks and not on each idle pass.
        const auto stamp = qScopeGuard([this] {
            FNeeds_Alles_Anzeigen = false;
            NextTime_AllesAnzeigen = GlobalGetTickCount() + 500;
        });
        try {
            Alles_Anzeigen(this);
        } catch (const std::exception& E) {
            commandEditorLog(windowTitle() + QStringLiteral(".Alles_Anzeigen() exception: ") +
                             QString::fromUtf8(E.what()));
        }
    }
    // Moving to another control ends the current undo step: the next change saves its own
    // snapshot, so edits in two fields can be undone separately.
    if (QWidget* active = QApplication::focusWidget(); active != mScreenActiveControl.data()) {
        mScreenActiveControl = active;
        if (FEditor) FEditor->FirstUpdate = true;
    }
    if (now - NextTime_UpdateValues >= 1) {
        // Counted from the end of the pass, so a slow pass is still followed by a pause of 200
        // ticks.
        const auto stamp = qScopeGuard([this] { NextTime_UpdateValues = GlobalGetTickCount() + 200; });
        try {
            Timer_UpdateValuesTimer();
        } catch (const std::exception& E) {
            commandEditorLog(windowTitle() + QStringLiteral(".Timer_UpdateValuesTimer() exception: ") +
                             QString::fromUtf8(E.what()));
        }
    }
}

// The periodic write. It holds still while the form is being switched or closed, while a pass is
// running and when automatic updating is off.
void TForm_CustomCommandEditor::Timer_UpdateValuesTimer() {
    if (ApplicationFormClosed.load() || FDisableUpdateToProject) return;
    if (CheckBox_AutoUpdate->isChecked() && !CommandEditor_UpdateActive && isVisible() &&
        ActualCommandEditorFormPtr == this)
        UpdateToProject();
}

void TForm_CustomCommandEditor::UpdateToProject() {
    if (!FDisableUpdateToProject && isVisible() && FEditor && ActualCommandEditorFormPtr == this)
        FEditor->DoUpdateToCommands();
}

// Called by the undo manager after a restore. The restored project may hold other command objects,
// so the dialog follows the manager's actual command and not its old pointer. The class has to be
// exactly the same, since the form is built for it; otherwise the dialog closes.
void TForm_CustomCommandEditor::RestoreItEnd_ForEditDialog() {
    if (!FEditor) return;
    TCommandListmanager* manager = GlobalMediaManager ? GlobalMediaManager->CommandListManager() : nullptr;
    TCustomCommand* actual = manager ? manager->ActualCommand() : nullptr;
    if (actual && !actual->CommandDeleted() && Command_Class && &actual->ClassType().CommandClass() == Command_Class) {
        // Set before the call, because SelectCommandToEdit gives up at once when the form has no
        // command. The GUID decides there, so the index passed along has no effect.
        FCommand = actual;
        FEditor->SelectCommandToEdit(
            actual->ClassType().UsesChannels() ? actual->ChannelbasedCommandList_Index() : actual->CommandList_Index(),
            actual->CommandGUID());
        return;
    }
    if (!actual || actual->CommandDeleted())
        commandEditorLog(QStringLiteral("Edited command was deleted -> closing dialog[") + windowTitle() +
                         QLatin1Char(']'));
    else
        commandEditorLog(QStringLiteral("Edited command changed to incompatible class [") +
                         actual->CommandDescription(false) + QStringLiteral("] -> closing dialog[") + windowTitle() +
                         QLatin1Char(']'));
    FEditor->CloseEditor();
}

void TForm_CustomCommandEditor::FillUndoMenu(bool Redo) {
    QMenu* menu = (Redo ? scButton_Edit_Redo : scButton_Edit_Undo)->menu();
    menu->clear();
    TUndo_Manager* undo = activeProjectUndoManager();
    if (!undo) return;
    for (const TUndoMenuItem& item : Redo ? undo->PopupMenu_Redo_Items() : undo->PopupMenu_Undo_Items()) {
        // Copied by value, because the menu entry is chosen long after the loop's item has gone.
        const int steps = item.Tag;
        menu->addAction(item.Caption, this, [this, Redo, steps] { UndoRedoSteps(Redo, steps); });
    }
}

// The guard makes sure that the closing half of the pair runs even if the undo throws; otherwise
// writing would stay blocked.
void TForm_CustomCommandEditor::UndoRedoSteps(bool Redo, int Steps) {
    TUndo_Manager* undo = activeProjectUndoManager();
    if (!undo) return;
    CommandEditor_BeforeUndoRedo();
    const auto after = qScopeGuard([] { CommandEditor_AfterUndoRedo(); });
    if (Redo)
        undo->Redo(Steps);
    else
        undo->Undo(Steps);
}

// ---- handlers ---------------------------------------------------------------

void TForm_CustomCommandEditor::Edit_StartZeitExit() {
    // A change without the focus comes from the program and is ignored.
    if (IsEditorFormUpdating() || !Edit_StartZeit->hasFocus()) return;
    // Text that cannot be read as a time leaves the position as it was, and the display then shows
    // the old value again.
    StartZeit = TextToPosition(Edit_StartZeit->text(), StartZeit);
    if (FEditor) FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

// Works like the position handler: unreadable text keeps the old duration.
void TForm_CustomCommandEditor::Edit_DauerExit() {
    if (IsEditorFormUpdating() || !Edit_Dauer->hasFocus()) return;
    Dauer = TextToPosition(Edit_Dauer->text(), Dauer);
    if (FEditor) FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::MouseUpDownEdit_EndpositionExit() {
    if (IsEditorFormUpdating() || !MouseUpDownEdit_Endposition->hasFocus() || !FCommand) return;
    const int64_t start = FCommand->PossibleStartZeit();
    const int64_t end = TextToPosition(MouseUpDownEdit_Endposition->text(), start + FCommand->PossibleDauer());
    // The end position is not stored; it is turned into a duration. With a start at 10 s, an end
    // of 15 s gives 5 s, and an end of 8 s gives 0 because a duration cannot be negative.
    Dauer = std::max<int64_t>(0, end - start);
    if (FEditor) FEditor->UpdateToCommands();
    Force_Alles_Anzeigen();
}

// setPlainText clears the document's modified mark, so a set mark means that the user has typed.
// The handler just fills the field; the next write pass carries it to the command.
void TForm_CustomCommandEditor::Edit_CommentChange() {
    if (IsEditorFormUpdating() || FFormClose_Rekursion || !Edit_Comment->document()->isModified()) return;
    Comment = Edit_Comment->toPlainText();
    Force_Alles_Anzeigen();
}

void TForm_CustomCommandEditor::Button_OKClick() {
    if (!FEditor) return;
    FEditor->EditorForm_ExitOK = true;
    FEditor->Execute_Finished();
    // Writing stays blocked while the form is hidden; Execute lifts the flag at the next opening.
    FDisableUpdateToProject = true;
}

void TForm_CustomCommandEditor::Button_CancelClick() {
    // Set first, so that nothing on the way to the undo can write a half-typed value.
    FDisableUpdateToProject = true;
    if (!FEditor) return;
    FEditor->EditorForm_ExitOK = false;
    FEditor->Execute_Finished();
}

void TForm_CustomCommandEditor::Button_Select_PrevClick() {
    if (!FEditor) return;
    // The index has to be of the kind that SelectCommandToEdit expects for this channel. Going
    // past either end is caught by its clamping.
    const int index = Command_Channel < 0 ? Command_Number : Command_ChannelbasedNumber;
    FEditor->SelectCommandToEdit(index - 1, -1);
}

void TForm_CustomCommandEditor::Button_Select_NextClick() {
    if (!FEditor) return;
    const int index = Command_Channel < 0 ? Command_Number : Command_ChannelbasedNumber;
    FEditor->SelectCommandToEdit(index + 1, -1);
}

// ---- window events ------------------------------------------------------------

void TForm_CustomCommandEditor::FitWindowToContent() {
    QLayout* master = layout();
    if (!master || !Panel_Content || !ScrollBox_Content) return;
    // What the content's rows need in the desktop's font, and the bars
    // around the scroll box.
    const QSize content = Panel_Content->minimumSizeHint();
    const int frame = 2 * ScrollBox_Content->frameWidth();
    const QMargins margins = master->contentsMargins();
    // Swaps the scroll box's own wish for the full height of its content: a layout hint of 330
    // with 200 for the scroll box and content of 260 gives 390, plus the frame.
    const int height = master->sizeHint().height() - ScrollBox_Content->sizeHint().height() + content.height() + frame;
    const int width = std::max(master->sizeHint().width(), content.width() + frame + margins.left() + margins.right());
    // The window grows and does not shrink, so a size chosen by the user is kept.
    QSize wanted = size().expandedTo(QSize(width, height));
    if (const QScreen* onScreen = screen()) {
        // The work area less the window's title bar and borders. The limit is then raised to the
        // present size if that is larger, so it cannot make the window smaller.
        const QSize free = onScreen->availableGeometry().size() - (frameGeometry().size() - geometry().size());
        wanted = wanted.boundedTo(free.expandedTo(size()));
    }
    if (wanted != size()) resize(wanted);
}

void TForm_CustomCommandEditor::FormShow(QObject* Sender) {
    TFormZELDialog::FormShow(Sender);
    FitWindowToContent();
    ApplyTransparency();
    UncheckSelectedCheckBoxes();
    Check_ContentSize();
}

void TForm_CustomCommandEditor::hideEvent(QHideEvent* Event) {
    TFormZELDialog::hideEvent(Event);
    if (ActualCommandEditorFormPtr == this && !FCommand) ActualCommandEditorFormPtr = nullptr;
}

void TForm_CustomCommandEditor::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELDialog::FormClose(Sender, Action);
    // The form is hidden and not destroyed, because the editor reuses it for the next command.
    Action = caHide;
    // Leaves here when the end has already been handled: by OK or Cancel, by CloseEditor, or
    // because the application is closing.
    if (!FEditor || FEditor->FExecute_Finished || FFormClose_Rekursion || !isVisible() || ApplicationFormClosed.load())
        return;
    // The close box is Cancel: every edit since the dialog opened goes.
    FFormClose_Rekursion = true;
    const auto release = qScopeGuard([this] { FFormClose_Rekursion = false; });
    SetModalResult(mrCancel);
    FEditor->EditorForm_ExitOK = false;
    FEditor->Execute_Finished();
}

void TForm_CustomCommandEditor::ShowFileNameInExplorer(QObject* Sender) { ShowFieldFileInExplorer(Sender); }

bool TForm_CustomCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ScrollBox_Content->viewport() && Event->type() == QEvent::Wheel) {
        // The wheel scrolls by a sixth of its delta.
        auto* wheel = static_cast<QWheelEvent*>(Event);
        QScrollBar* bar = ScrollBox_Content->verticalScrollBar();
        // One notch of a usual wheel has a delta of 120 and scrolls by 20. The event is consumed
        // so that the scroll area does not scroll a second time.
        bar->setValue(bar->value() - wheel->angleDelta().y() / 6);
        return true;
    }
    // Keeps the tick boxes in the top right corner. The event goes on to the group box, which
    // needs it for its layout.
    if (Event->type() == QEvent::Resize)
        if (auto* box = qobject_cast<QGroupBox*>(Watched))
            for (QCheckBox* selected : box->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
                if (selected->objectName().startsWith(QLatin1String("CheckBox_Selected_")))
                    selected->move(box->width() - selected->width() - 3, 0);
    if (Watched == Edit_Comment && Event->type() == QEvent::FocusOut) Edit_CommentChange();
    // The inner edit of a combo box hands over the combo box itself, any other edit hands over
    // itself.
    if (Event->type() == QEvent::MouseButtonDblClick)
        if (auto* edit = qobject_cast<QLineEdit*>(Watched); edit && FFileDropEdits.contains(edit))
            ShowFileNameInExplorer(edit->parentWidget() && qobject_cast<QComboBox*>(edit->parentWidget())
                                       ? static_cast<QObject*>(edit->parentWidget())
                                       : edit);
    // Files that reach the edit as an event of their own take the same path as a drop on the form,
    // and the event ends here.
    if (Event->type() == TFilesDroppedEvent::EventType)
        if (auto* edit = qobject_cast<QLineEdit*>(Watched); edit && FFileDropEdits.contains(edit) && FEditor) {
            FEditor->FileDragDropHandler(true, edit, static_cast<TFilesDroppedEvent*>(Event)->FileNames());
            Event->accept();
            return true;
        }
    return TFormZELDialog::eventFilter(Watched, Event);
}

#include "moc_CustomCommandEditor_DLG.cpp"
