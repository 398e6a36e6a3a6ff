// Drag and drop onto the tracks: dragged project files are opened on the
// drop, dragged macro files are inserted as commands that follow the
// pointer and are kept by the drop.

#include "timeline/forms/MehrSpur_Component.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// Takes file drags from Qt and turns them into project opens or macro insertions on a track. The
// Qt handlers at the end keep the file names of the drag in FDropFiles and pass each event to a
// guarded method, which refuses it while the form is closed or a command editor is open, keeps the
// manager's drag flags, and then calls DragOverEvent or DragDropEvent. What must outlive a change
// of track, above all the name of the macro being dragged, is kept in FMSControl, so one track can
// continue a drag that another began. Drops, and the start and end of a drag, also need playback
// access, waited for up to this many milliseconds.
std::atomic<int> TCustomSpurControl::DropPlaybackSectionTimeOutMS{10000};

namespace {

const QString cMacroFileExtension = QStringLiteral(".ZEL_Macro");

bool IsMacroFileName(const QString& FileName) { return FileName.endsWith(cMacroFileExtension, Qt::CaseInsensitive); }

// While a command editor is open the tracks take no drag at all.
bool DropRefusedByCommandEditor() { return CallOr(CommandEditorServices().IsCommandEditorOpen, false); }

// The track a widget belongs to (the widget itself, or a parent of it).
TCustomSpurControl* DropTrackOfWidget(QWidget* Widget) {
    // The walk starts at the widget itself, so a null widget or one outside every track ends in
    // nullptr.
    for (QWidget* w = Widget; w; w = w->parentWidget())
        if (auto* track = dynamic_cast<TCustomSpurControl*>(w)) return track;
    return nullptr;
}

// Removes the selected commands (those a dragged macro inserted).
void DeleteDroppedSelection(TCommandListmanager& Manager) {
    // Without the exclusive access nothing is deleted and the selection stays as it is.
    TCommandAccess access(&Manager, true);
    if (!access.Granted()) return;
    Manager.ClearCommandsInProgress(nullptr, true);
    // The pointers are collected first because UnSelectAll empties the very selection this loop
    // reads.
    std::vector<TCustomCommand*> doomed;
    for (int i = 0; i < Manager.SelectedCommandsCount(); ++i)
        if (TCustomCommand* c = Manager.GetSelectedCommands(i)) doomed.push_back(c);
    Manager.UnSelectAll(nullptr);
    for (TCustomCommand* c : doomed) c->DeleteCommand();
    Manager.UpdateLists(true, false);
}

}  // namespace

// Stores the pointer without taking over or freeing the old command. Only the change from a
// command to null refreshes the lists; setting the same value or another command does not.
void TMehrSpurControl::SetDragDrop_Insert_Command(TCustomCommand* Value) {
    if (Value == FDragDrop_Insert_Command) return;
    const bool cleared = FDragDrop_Insert_Command && !Value;
    FDragDrop_Insert_Command = Value;
    if (cleared)
        if (TCommandListmanager* manager = MehrSpurProjektPtr() ? MehrSpurProjektPtr()->CommandListManager() : nullptr)
            manager->UpdateLists(true, false);
}

// URLs take precedence: once the data has any, the text is not looked at, even if no URL is a
// local file and the result stays empty. Plain text counts as one name per line, and trimming also
// removes the carriage return, so "a.ZEL_Macro\r\n\r\n" yields the single name "a.ZEL_Macro".
QStringList TCustomSpurControl::DropFileNames(const QMimeData* Data) {
    QStringList names;
    if (!Data) return names;
    if (Data->hasUrls()) {
        for (const QUrl& url : Data->urls()) {
            if (!url.isLocalFile()) continue;
            const QFileInfo info(url.toLocalFile());
            // A link stands for the file it points to.
            names.append(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
        }
        return names;
    }
    if (Data->hasText())
        for (const QString& line : Data->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty()) names.append(line.trimmed());
    return names;
}

// Runs one step of a drag and returns whether the track accepts it; a leave always returns false.
// The manager's processing flag separates the first step of a drag from later ones, also across
// tracks, so the preparation below happens once per drag.
bool TCustomSpurControl::GuardedDragOver(const QPoint& Pos, TTrackDragState State, const QPoint& GlobalPos) {
    if (!FMSControl || ApplicationFormClosed.load() || DropRefusedByCommandEditor()) return false;
    TCommandListmanager* manager = CommandListManager();
    if (!manager) return false;
    const bool processing = manager->DragDropProcessing();
    if (State != tdsDragLeave) {
        if (!processing) {
            const TSBMModus mode = FMSControl->SpurBearbeitungsModus();
            // A locked project keeps its mode, because DragOverEvent still accepts project files
            // there and refuses the rest.
            if (mode != SBM_Locked && mode != SBM_Normal) FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
            manager->ClearCommandsInProgress(nullptr, true);
        }
        const bool accepted = DragOverEvent(Pos, State);
        // Set only after DragOverEvent, which reads the flag on entering to decide whether the old
        // selection must go.
        if (!processing) manager->SetDragDropProcessing(true);
        return accepted;
    }
    if (!processing) return false;
    // Over another track of a fitting kind the drag goes on there.
    QWidget* under = GlobalPos.x() < 0 ? nullptr : QApplication::widgetAt(GlobalPos);
    TCustomSpurControl* track = DropTrackOfWidget(under);
    TCustomCommand* insert = FMSControl->DragDrop_Insert_Command();
    // Track classes are compared by the identity of their class objects. A track of another kind
    // counts as having left the tracks, but only when there is a single insert command; a dragged
    // macro may go on over any track.
    if (track && insert && &track->SpurClass() != &insert->ClassType().SpurControlClass()) track = nullptr;
    if (track) return false;
    // The drag left the tracks: what it inserted goes again. The command is
    // freed inside the exclusive access: the list update that leaving an
    // access runs must not meet it half destroyed.
    if (insert) {
        TCommandAccess access(manager, true);
        FMSControl->SetDragDrop_Insert_Command(nullptr);
        if (access.Granted()) delete insert;
    }
    // A set file name means a macro was being dragged, and its commands are the selected ones. The
    // name therefore has to be tested before the next line clears it.
    if (!FMSControl->FActual_DragDropFileName.isEmpty()) DeleteDroppedSelection(*manager);
    FMSControl->FActual_DragDropFileName.clear();
    manager->ClearCommandsInProgress(nullptr, true);
    manager->SetDragDropDropping(false);
    manager->SetDragDropProcessing(false);
    return false;
}

void TCustomSpurControl::GuardedDragDrop(const QPoint& Pos) {
    if (!FMSControl || ApplicationFormClosed.load() || DropRefusedByCommandEditor()) return;
    TCommandListmanager* manager = CommandListManager();
    if (!manager) return;
    // The access lasts until the method returns, so the drop itself and the flag resets after it
    // both run under it.
    TPlaybackAccess access(true, DropPlaybackSectionTimeOutMS.load());
    if (!access) {
        // What the drag inserted stays where it is now; the drag ends here.
        const QString name = QFileInfo(FMSControl->FActual_DragDropFileName).fileName();
        GlobalApplicationHintText(
            QStringLiteral("Drop skipped: playback busy") +
                (name.isEmpty() ? QString()
                                : QStringLiteral(" (inserted commands of ") + name + QStringLiteral(" kept)")),
            true, MehrSpurLogSource, false);
        // The command lists wait behind the busy section as well: only the
        // drag's own state is reset here. The manager's flags go first, while
        // the file name is still set, so the manager does not clear its
        // commands in progress (which would wait for the lists).
        manager->SetDragDropDropping(false);
        manager->SetDragDropProcessing(false);
        FMSControl->FActual_DragDropFileName.clear();
        // The field is written directly because SetDragDrop_Insert_Command would call UpdateLists
        // on this change, and that would wait for the lists.
        FMSControl->FDragDrop_Insert_Command = nullptr;
        return;
    }
    DragDropEvent(Pos);
    manager->SetDragDropProcessing(false);
    manager->SetDragDropDropping(false);
}

// True means StartDragEvent has run; false means it was refused or playback stayed busy for the
// whole timeout.
bool TCustomSpurControl::GuardedStartDrag() {
    if (!FMSControl || ApplicationFormClosed.load() || DropRefusedByCommandEditor()) return false;
    TPlaybackAccess access(true, DropPlaybackSectionTimeOutMS.load());
    if (!access) return false;
    StartDragEvent();
    return true;
}

// A missing manager does not stop the end of the drag, unlike in GuardedDragDrop: EndDragEvent
// still runs and only the flag resets are left out.
bool TCustomSpurControl::GuardedEndDrag() {
    if (!FMSControl || ApplicationFormClosed.load() || DropRefusedByCommandEditor()) return false;
    TCommandListmanager* manager = CommandListManager();
    TPlaybackAccess access(true, DropPlaybackSectionTimeOutMS.load());
    if (!access) return false;
    EndDragEvent();
    if (manager) {
        manager->SetDragDropProcessing(false);
        manager->SetDragDropDropping(false);
    }
    return true;
}

// Goes through the dropped names until one decides the answer. A macro is loaded on the first
// step, with its name noted in FActual_DragDropFileName, and later steps move the commands already
// inserted instead of loading again.
bool TCustomSpurControl::DragOverEvent(const QPoint& Pos, TTrackDragState State) {
    TCommandListmanager* manager = CommandListManager();
    TMehrSpurProjekt* project = FMSControl->MehrSpurProjektPtr();
    if (!manager || !project) return false;
    const bool locked = FMSControl->SpurBearbeitungsModus() == SBM_Locked;
    bool accept = false;

    if (State == tdsDragLeave) {
        if (FMSControl->Actual_DragDropSpur == this) FMSControl->Actual_DragDropSpur = nullptr;
        return false;
    }
    if (State == tdsDragEnter) {
        FMSControl->Actual_DragDropSpur = this;
        // Only the first track of a drag clears the selection. On later tracks the selected
        // commands are those of the dragged macro, which must stay selected so that leaving the
        // tracks can delete them.
        if (!manager->DragDropProcessing()) {
            manager->UnSelectAll(nullptr);
            manager->UpdateLists(true, false);
        }
    }
    bool ended = false;
    for (const QString& name : FDropFiles) {
        // Tested before the lock, so a project file can be dropped on a locked project. Nothing is
        // opened yet; DragDropEvent does that.
        if (IsProjectFile(name, true)) {
            accept = true;
            return accept;
        }
        // The first name that is not a project file ends the search in a locked project, so a
        // macro listed ahead of a project file gets the drag refused.
        if (locked) {
            ended = true;
            break;
        }
        if (!IsMacroFileName(name)) continue;
        const QString dragged = FMSControl->FActual_DragDropFileName;
        // With several macros in one drag only the first is used: once A is loaded from the list
        // A, B, every later step matches A and passes over B.
        if (!dragged.isEmpty() && dragged != name) continue;
        // A noted name without a current command also leads here, so the load is tried again on
        // the next step.
        if (dragged.isEmpty() || !manager->ActualCommand()) {
            FMSControl->FActual_DragDropFileName = name;
            project->LoadMacro(name, PixelToPosition(Pos.x(), false), Address(), this, true, true);
            if (GlobalMediaManager) GlobalMediaManager->IsMacroLoading.store(false);
            manager->UpdateLists(true, false);
            TCustomCommand* current = manager->ActualCommand();
            accept = current != nullptr;
            if (current) {
                manager->ClearCommandsInProgress(current, true);
                // Every selected command is registered for the move, so the macro travels as a
                // whole and not just its current command.
                for (int i = 0; i < manager->SelectedCommandsCount(); ++i)
                    if (TCustomCommand* c = manager->GetSelectedCommands(i))
                        manager->AddCommandInProgress(c, cipaMoveCommand, false);
                for (int i = 0; manager->GetCommandsInProgressAction(i) != cipaNull; ++i)
                    manager->SetCommandsInProgressMoveAddressAllowed(i, true);
                // Both points start at the insertion position, so the next step measures its
                // distance from here and the total begins at zero.
                MausPos = Pos;
                MausPosOld = Pos;
                DeltaX_Total = 0;
            }
        } else {
            TCustomCommand* current = manager->ActualCommand();
            // The previous point has to be saved before the new one is stored. After an insertion
            // at x = 100 and a move to 130, the old point is 100 and the new one 130; in the other
            // order both would be 130.
            MausPosOld = MausPos;
            MausPos = Pos;
            int64_t deltaX = 0;
            CalcDeltaX(current, current->StartZeit(), deltaX, -1, false, true, true);
            DeltaX = deltaX;
            // The track offset applies only over a track of the command's own kind: from address 3
            // to a track at address 5 it is 2. Over another kind it is 0, and the commands move in
            // time only.
            DeltaY = &current->ClassType().SpurControlClass() == &SpurClass() ? Address() - current->Address() : 0;
            manager->ProcessCommandsInProgress(current, msmMoveCommand, DeltaX, DeltaY, DeltaX_Total);
            accept = true;
        }
        break;
    }
    if (!accept && locked) {
        TheHint = QStringLiteral("Project locked!");
        // Said once as the drag enters the track, not on every move.
        if (ended && State == tdsDragEnter) ShowEditingLockedHint();
    }

    // Auto-scroll is armed once the pointer is inside the margins.
    if (!FMSControl->FDragOverMouseAutoScrollActivated) {
        // Waiting for the inner area keeps a drag that enters across the edge from scrolling at
        // once. With a scroll factor of 0.25 and a width of 800 the margin is 200, so x must lie
        // between 201 and 599.
        const int64_t margin = int64_t(FMSControl->ScrollFaktor() * double(width()));
        if (Pos.x() > margin && Pos.x() < width() - margin) FMSControl->FDragOverMouseAutoScrollActivated = true;
    } else {
        project->CheckProjectLength(false);
        FMSControl->BehalteMausImFenster(false, this);
    }
    return accept;
}

// The position is not needed, since the last drag step has already put the commands in place.
// Dropping a macro only records it for undo and releases its commands from the move and the
// selection.
void TCustomSpurControl::DragDropEvent(const QPoint& Pos) {
    Q_UNUSED(Pos);
    TCommandListmanager* manager = CommandListManager();
    TMehrSpurProjekt* project = FMSControl->MehrSpurProjektPtr();
    bool macros = true;
    for (const QString& name : FDropFiles) {
        if (IsProjectFile(name, true)) {
            if (GlobalMehrspurProjektDateiManager)
                GlobalMehrspurProjektDateiManager->Get_MehrSpurProjektDatei(name, true, true, false);
            macros = false;
            break;
        }
        // Only the macro that the drag really inserted counts; other names in the list are passed
        // over.
        if (macros && name == FMSControl->FActual_DragDropFileName && manager && project) {
            if (TUndo_Manager* undo = project->UndoManager()) {
                const QString text = QStringLiteral("Dropped macro: ") + QFileInfo(name).fileName();
                undo->Merken(text, true, true, true);
                undo->Merken(text, false, true, false);
            }
            manager->ClearCommandsInProgress(nullptr, true);
            manager->Scaler_Reset();
            manager->UnSelectAll(nullptr);
            break;
        }
    }
    // If the name stayed set, the next drag would take this macro as still being dragged, and
    // leaving the tracks would delete whatever is selected then.
    FMSControl->FActual_DragDropFileName.clear();
}

// ---------------------------------------------------------------------------
// Qt drag and drop
// ---------------------------------------------------------------------------

void TCustomSpurControl::dragEnterEvent(QDragEnterEvent* Event) {
    FDropFiles = DropFileNames(Event->mimeData());
    // No point inside the widget has negative coordinates, so this marks the remembered answer as
    // invalid.
    DragOverMerker_Pos = QPoint(-1, -1);
    if (FDropFiles.isEmpty()) {
        Event->ignore();
        return;
    }
    // An empty name means a new drag. A macro arriving from another track keeps auto-scroll armed.
    if (FMSControl && FMSControl->FActual_DragDropFileName.isEmpty())
        FMSControl->FDragOverMouseAutoScrollActivated = false;
    const QPoint pos = Event->position().toPoint();
    DragOverMerker_Result = GuardedDragOver(pos, tdsDragEnter);
    DragOverMerker_Pos = pos;
    DragOverMerker_grfKeyState = Event->modifiers();
    if (DragOverMerker_Result) {
        // The link action tells the drag source that its files are not being moved, so it has no
        // reason to remove them.
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TCustomSpurControl::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    // The same point and keys give the same answer without asking again.
    if (pos != DragOverMerker_Pos || Event->modifiers() != DragOverMerker_grfKeyState) {
        DragOverMerker_Pos = pos;
        DragOverMerker_grfKeyState = Event->modifiers();
        DragOverMerker_Result = !FDropFiles.isEmpty() && GuardedDragOver(pos, tdsDragMove);
    }
    if (DragOverMerker_Result) {
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TCustomSpurControl::dragLeaveEvent(QDragLeaveEvent* Event) {
    // A leave event carries no position, so the cursor is asked where the pointer went; the point
    // (0, 0) is not used for a leave. FDropFiles stays filled until the next enter replaces it.
    if (!FDropFiles.isEmpty()) GuardedDragOver(QPoint(0, 0), tdsDragLeave, QCursor::pos());
    DragOverMerker_Pos = QPoint(-1, -1);
    Event->accept();
}

void TCustomSpurControl::dropEvent(QDropEvent* Event) {
    if (!FDropFiles.isEmpty()) {
        GuardedDragDrop(Event->position().toPoint());
        // Disarmed after the drop so that the next drag has to reach the inner area again before
        // it scrolls.
        if (FMSControl) FMSControl->FDragOverMouseAutoScrollActivated = false;
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    }
    FDropFiles.clear();
    DragOverMerker_Pos = QPoint(-1, -1);
}
