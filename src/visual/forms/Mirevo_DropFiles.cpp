// Media files dragged onto an object track: a load-object command follows
// the pointer while the drag is over free space (the multitrack control's
// insert command) and keeps the first file on the drop; several files are
// laid out one after the other, each next command cross-fading on the next
// selected object track or starting one preload time after the previous one
// on the same track. The whole drop is one pair of undo steps.

#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Progress_Dlg.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace {

// Positions and durations in this code run at 10000 units per millisecond. Settings given in
// milliseconds are multiplied by this before they meet StartZeit or Dauer, so 500 ms becomes
// 5000000.
constexpr int64_t cMirevoDropMS = 10000;

QString MirevoDropLogSource(const TCustomSpurControl* Track) {
    return QStringLiteral("TMirevoObjectSpurControl(Address[%1])").arg(Track->Address());
}

// Image, streaming-media, 3D-model and text files: what a load-object
// command of this track shows.
bool IsMirevoDropFile(const QString& File) {
    return IsImageFile(File) || IsStreamingMediaFile(File) || Is3DModelFile(File) || IsTextFile(File);
}

// Plain copy of the user's image and video timing settings, with the times in milliseconds as the
// MS suffix says.
struct TMirevoDropTimes {
    int FadeMS = 0;
    int ShowMS = 0;
    bool FitToVideo = false;
    int64_t FitMaxMS = 0;
};

// Read afresh on each call, so a changed setting takes effect with the next command. Without a
// GlobalMediaManager the times stay zero and fitting stays off.
TMirevoDropTimes MirevoDropTimes() {
    TMirevoDropTimes T;
    if (GlobalMediaManager) {
        T.FadeMS = GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime;
        T.ShowMS = GlobalMediaManager->GlobalSettings.ACC_ImageShowTime;
        T.FitToVideo = GlobalMediaManager->GlobalSettings.ACC_FitCommandLengthToVideo;
        T.FitMaxMS = GlobalMediaManager->GlobalSettings.ACC_FitCommandLengthToVideo_MaxLength;
    }
    return T;
}

void MirevoDropDeselectTracks(TMehrSpurControl* Control) {
    for (int i = 0; i < Control->TrackCount(); ++i)
        if (TCustomSpurControl* Track = Control->GetTrackCtrl(i); Track && Track->TrackSelected())
            Track->SetTrackSelected(false);
}

}  // namespace

// Working state of a single DragDropHandler call, built on its stack. Nothing in it survives from
// one drag move to the next; what does survive is the insert command held by FMSControl.
struct TMirevoObjectSpurControl::TDropState {
    bool Dropping = false;
    QPoint Pos;
    // Where the next command starts. The first file takes it from the pointer, and DropOneFile
    // advances it after each file it places on free space.
    int64_t Position = 0;
    // Length for a command of a multi-file drop. ApplyDroppedFile sets it back to the default for
    // each file and may then raise it for a long video; zero means no file has been applied yet.
    int64_t PlannedDuration = 0;
    int FileIndex = 0;
    int FileCount = 0;
    TMirevoObjectSpurControl* CurrentTrack = nullptr;
    // The track search: this track first, then the selected object tracks
    // in track order (wrapping round); the next file goes to the next one.
    std::vector<TMirevoObjectSpurControl*> Tracks;
    // Index into Tracks, not the track's number in the project.
    size_t TrackIndex = 0;
    // Decides whether ApplyDroppedFile may set the command's length. It is cleared when the file
    // goes onto an existing command, which therefore keeps the length it has.
    bool SeveralFiles = true;
    // Set when a drop onto an existing command has already recorded the first undo step, so that
    // DragDropHandler adds just the second one.
    bool UndoBeforeRecorded = false;
    bool ProgressShown = false;
    // The track selection was replaced for this drop and has to be cleared again at the end.
    bool TracksReselected = false;
    bool Cancelled = false;
    bool Accept = false;
    // A command was made the drop target of the drag (in progress).
    bool DropTargetMarked = false;
    QString FirstFileName;
};

// Shows the choices the command offers for this file at the mouse pointer and waits for the user.
// Returns the tag of the chosen entry, or 0 when nothing is offered or the menu is closed without
// a choice.
int TMirevoObjectSpurControl::FileDroppingChoice(TMirevoObjectLoadObjectCommand* Command, const QString& File) {
    const std::vector<std::pair<int, QString>> Items =
        TMirevoObjectLoadObjectCommand::FileDroppingItems(*Command, File);
    if (Items.empty()) return 0;
    QMenu Menu(window());
    for (const auto& [Tag, Caption] : Items) {
        QAction* Item = Menu.addAction(Caption);
        Item->setObjectName(QStringLiteral("PopupMenu_FileDropping_MenuItem%1").arg(Tag));
        Item->setData(Tag);
    }
    const QAction* Chosen = Menu.exec(QCursor::pos());
    return Chosen ? Chosen->data().toInt() : 0;
}

// A command lasts for a fade in, the show time and a fade out. With a fade of 500 ms and a show
// time of 4000 ms that is 5000 ms, or 50000000 units.
int64_t TMirevoObjectSpurControl::DroppedCommandLength() {
    const TMirevoDropTimes T = MirevoDropTimes();
    return (2 * int64_t(T.FadeMS) + T.ShowMS) * cMirevoDropMS;
}

// Counts the tracks a slide show needs before the first one can be used again. Cross-fading
// commands start one fade plus one show time apart, so n tracks give n such steps, which must
// cover a whole command plus 3000 ms. With a fade of 1000 and a show time of 2000, Needed is 7000:
// two tracks give 6000, three give 9000, so the result is 3.
int TMirevoObjectSpurControl::SlideShowTrackCount(int FileCount, int FadeTimeMS, int ShowTimeMS) {
    const int64_t Needed = 2 * int64_t(FadeTimeMS) + ShowTimeMS + 3000;
    int n = 2;
    while (n < FileCount && (int64_t(FadeTimeMS) + ShowTimeMS) * n < Needed) ++n;
    // There are never more tracks than files. This also ends the case where both times are zero
    // and the loop runs up to FileCount, and it turns a negative count into 0.
    return std::min(n, std::max(FileCount, 0));
}

// The base class gets the first chance; files are handled here when it declines and the tracks are
// not locked. An exception is logged and does not leave the handler.
bool TMirevoObjectSpurControl::DragOverEvent(const QPoint& Pos, TTrackDragState State) {
    bool Accept = false;
    try {
        Accept = TMirevoCustomSpurControl::DragOverEvent(Pos, State);
        if (Accept || !FMSControl || FMSControl->SpurBearbeitungsModus() == SBM_Locked) return Accept;
        // The command shown during the drag is provisional, so it has to go when the pointer
        // leaves the track without a drop. The flags and the commands in progress are cleared
        // before the command is deleted, and all of it needs granted command access.
        if (State == tdsDragLeave) {
            if (FMSControl->DragDrop_Insert_Command()) {
                TCommandListmanager* M = CommandListManager();
                TCommandAccess Access(M, true);
                if (Access.Granted()) {
                    M->SetDragDropDropping(false);
                    M->SetDragDropProcessing(false);
                    M->ClearCommandsInProgress(nullptr, true);
                    DeleteInsertCommand();
                }
            }
            return false;
        }
        Accept = DragDropHandler(false, Pos);
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TMirevoObjectSpurControl(Address[%1]).DragOverEvent exception: ").arg(Address()) +
                QString::fromUtf8(E.what()),
            true, MirevoDropLogSource(this));
    }
    return Accept;
}

void TMirevoObjectSpurControl::DragDropEvent(const QPoint& Pos) {
    try {
        // The order is the reverse of DragOverEvent: the file drop is tried first, and the base
        // class gets what DragDropHandler does not accept.
        if (!DragDropHandler(true, Pos)) TMirevoCustomSpurControl::DragDropEvent(Pos);
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TMirevoObjectSpurControl(Address[%1]).DragDropEvent exception: ").arg(Address()) +
                QString::fromUtf8(E.what()),
            true, MirevoDropLogSource(this));
    }
}

void TMirevoObjectSpurControl::DeleteInsertCommand() {
    TCustomCommand* Insert = FMSControl ? FMSControl->DragDrop_Insert_Command() : nullptr;
    if (!Insert) return;
    // The shared pointer is cleared before the delete, so code that runs during the destructor
    // cannot reach the dying command through FMSControl. Callers hold command access.
    FMSControl->SetDragDrop_Insert_Command(nullptr);
    delete Insert;
}

// Finds the load-object command under pixel X, or null. The search runs from the end of the list,
// so where commands overlap the later entry wins. The provisional insert command is passed over,
// as it would otherwise be found under the pointer during the drag.
TMirevoObjectLoadObjectCommand* TMirevoObjectSpurControl::FindDropTargetCommand(TMirevoObjectSpurControl* Track,
                                                                                int X) {
    TCommandList* List = Track ? Track->UsedCommandList(0, Track->Address()) : nullptr;
    if (!List) return nullptr;
    TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command();
    for (int i = List->CommandCount() - 1; i >= 0; --i) {
        auto* C = dynamic_cast<TMirevoObjectLoadObjectCommand*>(List->GetCommand(i));
        if (!C || C == Insert || C->CommandDeleted()) continue;
        // One pixel of tolerance on each side: a command drawn from pixel 100 to 180 is hit from
        // 99 to 181.
        if (PositionToPixel(C->StartZeit(), false) - 1 <= X && X <= PositionToPixel(C->EndZeit(), false) + 1) return C;
    }
    return nullptr;
}

// Selects the tracks a multi-file drop is spread over; DragDropHandler then collects its ring from
// that selection. The caller must have cleared the old selection first, or those tracks would join
// the ring too.
void TMirevoObjectSpurControl::SpreadOverTracks(TDropState& S, int FileCount) {
    const TMirevoDropTimes T = MirevoDropTimes();
    const int n = SlideShowTrackCount(FileCount, T.FadeMS, T.ShowMS);
    // This track first, then the object tracks below it in track order;
    // where they run out new object tracks are appended.
    int Selected = 0;
    for (int i = TrackIndex(); i < FMSControl->TrackCount() && Selected < n; ++i) {
        TCustomSpurControl* Track = FMSControl->GetTrackCtrl(i);
        // Tracks of other classes are stepped over and do not count towards n.
        if (!Track || !Track->SpurControlClass().InheritsFrom(MirevoObjectSpurControlClass())) continue;
        Track->SetTrackSelected(true);
        Track->Enable_Track(true);
        ++Selected;
    }
    while (Selected < n) {
        TCustomSpurControl* Track =
            FMSControl->AddTrack(FMSControl->TrackCount(), &MirevoObjectSpurControlClass(), false, true);
        // If no track can be added, the drop goes on with the tracks selected so far, and the
        // files return to each of them sooner.
        if (!Track) break;
        Track->SetTrackSelected(true);
        ++Selected;
    }
    FMSControl->UpdateTracks();
    (void)S;
}

// Common path of drag moves and drops. It filters the files, takes command access, builds the ring
// of tracks, hands the files to DropOneFile one by one, then records undo and clears the drag
// state. The result tells whether the files were taken.
bool TMirevoObjectSpurControl::DragDropHandler(bool Dropping, const QPoint& Pos) {
    if (!FMSControl || FMSControl->SpurBearbeitungsModus() == SBM_Locked) return false;
    TCommandListmanager* M = CommandListManager();
    TMehrSpurProjekt* Project = FMSControl->MehrSpurProjektPtr();
    if (!M || !Project) return false;

    // Dropped names are used as file paths only; on the drop a name that is
    // no existing regular file is skipped (said once in the log).
    QStringList Files;
    for (const QString& Name : FDropFiles) {
        if (!IsMirevoDropFile(Name)) continue;
        const QFileInfo Info(Name);
        if (!Info.exists() || !Info.isFile()) {
            if (Dropping)
                GlobalApplicationHintText(QStringLiteral("Dropped file skipped (no regular file): ") + Name, true,
                                          MirevoDropLogSource(this));
            continue;
        }
        Files.append(Name);
        // A drag move needs just one usable file for its preview, so FileCount is 1 there however
        // many files are dragged.
        if (!Dropping) break;
    }
    if (Files.isEmpty()) {
        // Nothing usable: what the drag inserted goes again.
        if (Dropping && FMSControl->DragDrop_Insert_Command()) {
            TCommandAccess Access(M, true);
            if (Access.Granted()) DeleteInsertCommand();
        }
        return false;
    }

    // Raised after the early returns and lowered at the end of the method. A return added in
    // between must lower it as well.
    ExclusiveCommandAccessCounter_Change(true);
    // An Escape pressed before this call does not count.
    CallOr(WindowLayerServices().EscapePressed, false);

    TDropState S;
    S.Dropping = Dropping;
    S.Pos = Pos;
    S.FileCount = int(Files.size());
    S.CurrentTrack = this;
    {
        // Without access no file is placed and Accept stays false, but the clean-up after this
        // block still runs.
        TCommandAccess Access(M, true);
        if (Access.Granted()) {
            TSuspendCommandUpdates Suspend(*M, Dropping);
            if (Dropping) M->SetDragDropDropping(true);
            try {
                TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command();
                // A drop on an unselected track replaces the selection, so that unrelated selected
                // tracks receive no files. When this track is selected, the user's own selection
                // decides where the files go.
                if (Dropping && !GetTrackSelected() && Insert && !Insert->CommandDeleted()) {
                    S.TracksReselected = true;
                    MirevoDropDeselectTracks(FMSControl);
                    if (S.FileCount >= 2) SpreadOverTracks(S, S.FileCount);
                }
                S.Tracks.push_back(this);
                const int Count = FMSControl->TrackCount();
                // Visits the other tracks once, starting below this one. With five tracks and this
                // one at index 2 the order is 3, 4, 0, 1. This track is in the ring whether it is
                // selected or not.
                for (int k = 1; k < Count; ++k) {
                    auto* Track =
                        dynamic_cast<TMirevoObjectSpurControl*>(FMSControl->GetTrackCtrl((TrackIndex() + k) % Count));
                    if (Track && Track->TrackSelected()) S.Tracks.push_back(Track);
                }
                {
                    S.Position = DropPosition(Pos.x(), true);
                    for (S.FileIndex = 0; S.FileIndex < S.FileCount && !S.Cancelled; ++S.FileIndex) {
                        const QString& File = Files[S.FileIndex];
                        if (S.FileIndex == 0) S.FirstFileName = QFileInfo(File).fileName();
                        // DropOneFile returns true when no further file should follow. A drag move
                        // stops after one file in any case.
                        if (DropOneFile(S, File) || !Dropping) break;
                    }
                }
            } catch (const std::exception& E) {
                GlobalApplicationHintText(
                    QStringLiteral("TMirevoObjectSpurControl(Address[%1]).DragDropHandler exception: ").arg(Address()) +
                        QString::fromUtf8(E.what()),
                    true, MirevoDropLogSource(this));
            }
        }
    }
    // Both steps carry the same text, and the second argument tells them apart: true for the first
    // of the pair, false for the second. A drop onto an existing command has recorded its first
    // step before changing it.
    if (Dropping && S.Accept) {
        if (TUndo_Manager* U = Project->UndoManager()) {
            const QString Text =
                QStringLiteral("mirevo-track: Dropping %1 file(s): ").arg(S.FileCount) + S.FirstFileName;
            if (!S.UndoBeforeRecorded) {
                M->ClearCommandsInProgress(nullptr, true);
                U->Merken(Text, true, true, true);
            }
            U->Merken(Text, false, true, false);
        }
    }
    if (Dropping) {
        if (S.DropTargetMarked) M->ClearCommandsInProgress(nullptr, true);
        M->SetDragDropProcessing(false);
        M->SetDragDropDropping(false);
        // The pointer is given up without deleting the command: after the drop it belongs to the
        // project. If the pointer stayed, a later drag leaving the track would delete the dropped
        // command.
        FMSControl->SetDragDrop_Insert_Command(nullptr);
    }
    if (S.ProgressShown && GlobalProgressDialog) GlobalProgressDialog->Hide(false);
    // Leaves no track selected, as the selection made for this drop was just a means to build the
    // ring.
    if (S.TracksReselected) MirevoDropDeselectTracks(FMSControl);
    ExclusiveCommandAccessCounter_Change(false);
    return S.Accept;
}

// The command a drag over this track inserts: the one under way when it is
// of that class on this track, else a new one at Position (Made set).
template <class TCommand>
TCommand* TMirevoObjectSpurControl::InsertCommandOfDrop(int64_t Position, bool& Made) {
    // The cast yields null for a command of the other class, and the address check rejects one on
    // another track. In both cases the old command is deleted before a new one is made, so moving
    // between tracks, or between the modifier band and the free space, leaves a single provisional
    // command.
    auto* Insert = dynamic_cast<TCommand*>(FMSControl->DragDrop_Insert_Command());
    Made = false;
    if (Insert && Insert->Address() == Address()) return Insert;
    DeleteInsertCommand();
    if (TCommandListmanager* M = CommandListManager()) M->UnSelectAll(nullptr);
    Insert = dynamic_cast<TCommand*>(CreateSubtrackCommand(
        &TCommand::Class(), Address(), Position, DroppedCommandLength(), false, false, false, ivDefault, true));
    // The result may be null when creation fails; callers test it before use.
    FMSControl->SetDragDrop_Insert_Command(Insert);
    Made = true;
    return Insert;
}

// Turns a pixel into a start position. An active grid takes precedence over snapping to other
// commands. The insert command is named to SnapPos as the one to leave out, since it lies under
// the pointer and would otherwise attract itself.
int64_t TMirevoObjectSpurControl::DropPosition(int X, bool ExcludeInsertCommand) {
    const int64_t P = PixelToPosition(X, false);
    if (CallOr(EditModeServices().GridActive, false))
        return GlobalMediaManager ? GlobalMediaManager->GridPosition(P) : P;
    TCommandListmanager* M = CommandListManager();
    return M ? M->SnapPos(ExcludeInsertCommand ? FMSControl->DragDrop_Insert_Command() : nullptr, P, P,
                          SamplesPerPixel(), false, false, 20)
             : P;
}

// Both limits are exclusive: a band from 40 to 60 takes 41 to 59. A hidden subtrack is never hit.
bool TMirevoObjectSpurControl::InModifierBand(int Y) {
    const int Nr = TMirevoModifierLoadObjectCommand::Class().SubTrackNr();
    return Nr >= 0 && SubTrackVisible(Nr) && SubTrackY(Nr) < Y && Y < SubTrackBottom(Nr);
}

// Same search as FindDropTargetCommand, but in the list of modifier commands. Without a list the
// loop starts at -1 and the result is null.
TMirevoModifierLoadObjectCommand* TMirevoObjectSpurControl::FindDropTargetModifier(int X) {
    TCommandListmanager* M = CommandListManager();
    TCommandList* List = M ? M->GetCommandList(TMirevoModifierLoadObjectCommand::Class(), Address(), false) : nullptr;
    TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command();
    for (int i = List ? List->CommandCount() - 1 : -1; i >= 0; --i) {
        auto* C = dynamic_cast<TMirevoModifierLoadObjectCommand*>(List->GetCommand(i));
        if (!C || C == Insert || C->CommandDeleted()) continue;
        if (PositionToPixel(C->StartZeit(), false) - 1 <= X && X <= PositionToPixel(C->EndZeit(), false) + 1) return C;
    }
    return nullptr;
}

// An image over the modifier band: it becomes the image of the modifier
// command under the pointer, or of a new one the drag creates there.
bool TMirevoObjectSpurControl::DropOntoModifierBand(TDropState& S, const QString& File) {
    // When a modifier command lies under the pointer, it gets the image and the provisional
    // command is deleted. Otherwise a drag move creates or shifts the provisional command, and the
    // drop fills that one.
    TCommandListmanager* M = CommandListManager();
    TMirevoModifierLoadObjectCommand* Target = FindDropTargetModifier(S.Pos.x());
    if (Target) {
        if (!M->IsCommandInProgress(Target)) {
            M->SetActualCommand(nullptr);
            M->ClearCommandsInProgress(nullptr, true);
            M->UnSelectAll(nullptr);
            Target->SetSelected(true);
            Target->Refresh();
        }
        int Index = -1;
        if (TCommandList* L = Target->GetParentCommandList()) L->Find(Target, Index);
        if (S.Dropping) {
            // The undo step has to come before SetModifierImageFile, or it would hold the new
            // image already.
            S.UndoBeforeRecorded = true;
            if (TUndo_Manager* U = FMSControl->MehrSpurProjektPtr()->UndoManager())
                U->Merken(QStringLiteral("mirevo-track: Dropping(over) %1 file(s): ").arg(S.FileCount) +
                              QFileInfo(File).fileName(),
                          true, true, false);
            Target->SetModifierImageFile(File);
            Target->Reload(false);
        } else {
            SetTrackHint(QStringLiteral("Change image of ") + Target->ClassType().CommandName() +
                         QStringLiteral("[%1]").arg(Index));
        }
        if (TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command(); Insert && Insert != Target) {
            DeleteInsertCommand();
            S.SeveralFiles = false;
        }
    }
    if (S.Dropping) {
        if (auto* Insert = dynamic_cast<TMirevoModifierLoadObjectCommand*>(FMSControl->DragDrop_Insert_Command())) {
            M->SetActualCommand(Insert);
            Insert->SetSelected(true);
            Insert->SetModifierImageFile(File);
            Insert->Reload(false);
        }
        // The filled command stays in the project; clearing the pointer keeps it from being
        // treated as provisional again.
        FMSControl->SetDragDrop_Insert_Command(nullptr);
    } else if (!Target) {
        bool made = false;
        auto* Insert = InsertCommandOfDrop<TMirevoModifierLoadObjectCommand>(S.Position, made);
        if (Insert && made) Insert->SetDauer(DroppedCommandLength());
        if (Insert) {
            MoveInsertCommandToDropPosition(S);
            SetTrackHint(QStringLiteral("Create ") + Insert->ClassType().CommandName() + QStringLiteral(" at ") +
                         Services_PositionToTimeStr(Insert->StartZeit(), false));
        }
        M->UpdateLists(true, false);
    }
    S.Accept = true;
    // Ends the file loop, so a drop on the band uses one image even when several were dropped.
    return true;
}

// Takes one file down one of three ways: onto the modifier band, onto an existing command, or to
// free space. The return value tells the caller to stop: after the last file, or after the single
// step of a drag move.
bool TMirevoObjectSpurControl::DropOneFile(TDropState& S, const QString& File) {
    TCommandListmanager* M = CommandListManager();
    const QString FileName = QFileInfo(File).fileName();
    const bool Last = S.FileIndex == S.FileCount - 1;
    // InModifierBand measures this track, so the test is limited to files meant for this track.
    // Files other than images fall through to the normal handling even over the band.
    if (S.CurrentTrack == this && InModifierBand(S.Pos.y()) && IsImageFile(File)) return DropOntoModifierBand(S, File);
    // With several files no target is looked up: each file gets its own command, and the one under
    // the pointer keeps its content.
    const bool SeveralDropped = S.Dropping && S.FileCount > 1;
    TMirevoObjectLoadObjectCommand* Target =
        SeveralDropped ? nullptr : FindDropTargetCommand(S.CurrentTrack, S.Pos.x());

    if (Target) {
        // Onto an existing command: it shows the file from now on; over its
        // drop mark the user chooses the level the file goes to.
        if (Target != FMSControl->DragDrop_Insert_Command() && !M->IsCommandInProgress(Target)) {
            // AddCommandInProgress marks the target, so while the mark lasts further drag moves
            // over the same command skip this block and do not select and refresh it again.
            M->SetActualCommand(nullptr);
            M->UnSelectAll(nullptr);
            Target->SetSelected(true);
            M->ClearCommandsInProgress(Target, true);
            M->AddCommandInProgress(Target, cipaIsDropTarget, false);
            S.SeveralFiles = false;
            S.DropTargetMarked = true;
            Target->Refresh();
        }
        const bool OverMark = Target->Rect_DropTarget(S.CurrentTrack).contains(S.Pos);
        int Index = -1;
        if (TCommandList* L = Target->GetParentCommandList()) L->Find(Target, Index);
        if (S.Dropping) {
            // Recorded before the command is touched, so that undo returns to its former content.
            S.UndoBeforeRecorded = true;
            if (TUndo_Manager* U = FMSControl->MehrSpurProjektPtr()->UndoManager())
                U->Merken(QStringLiteral("mirevo-track: Dropping(over) %1 file(s): ").arg(S.FileCount) + FileName, true,
                          true, false);
            S.SeveralFiles = false;
            if (OverMark)
                Target->ApplyFileDropping(FileDroppingChoice(Target, File), File);
            else
                ApplyDroppedFile(S, Target, File);
        } else if (OverMark) {
            SetTrackHint(QStringLiteral("Change mask of ") + Target->ClassType().CommandName() +
                         QStringLiteral(" %1").arg(Index));
        } else {
            SetTrackHint(QStringLiteral("Change image of ") + Target->ClassType().CommandName() +
                         QStringLiteral("[%1]").arg(Index));
        }
        // The file goes to the existing command, so a provisional one left from dragging over free
        // space is no longer needed.
        if (TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command(); Insert && Insert != Target) {
            DeleteInsertCommand();
            S.SeveralFiles = false;
        }
        S.Accept = true;
        return Last || !S.Dropping;
    }

    if (S.Dropping) {
        // The busy cursor while the file is applied.
        PushScreenCursor(QCursor(Qt::WaitCursor));
        // The guard restores the cursor on every way out of this block, exceptions included.
        const auto PopCursor = qScopeGuard([] { PopScreenCursor(); });
        if (S.FileIndex == 0) M->MultiSelect = true;
        if (S.FileCount > 1 && GlobalProgressDialog) {
            // Set up once per drop. ProgressShown tells DragDropHandler to hide the dialog at the
            // end.
            if (!S.ProgressShown) {
                S.ProgressShown = true;
                GlobalProgressDialog->SetTitel(QStringLiteral("Inserting dropped images..."));
                GlobalProgressDialog->SetText1(QString());
                GlobalProgressDialog->SetText2(QStringLiteral("Press ESC to stop"));
                GlobalProgressDialog->SetMaxProgress(S.FileCount);
                GlobalProgressDialog->Show();
            }
            GlobalProgressDialog->SetText1(
                QStringLiteral("Processing image %1 of %2: ").arg(S.FileIndex + 1).arg(S.FileCount) + FileName);
            GlobalProgressDialog->SetProgress(S.FileIndex);
        }
        S.SeveralFiles = S.FileCount > 1;
        // The first file takes over the command created during the drag. The pointer is cleared
        // after each file, so the following files find none and get a new command on their own
        // track.
        auto* Insert = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FMSControl->DragDrop_Insert_Command());
        if (Insert && Insert->Address() != S.CurrentTrack->Address()) Insert->SetAddress(S.CurrentTrack->Address());
        if (!Insert) {
            const int64_t Duration = S.PlannedDuration > 0 ? S.PlannedDuration : DroppedCommandLength();
            Insert = dynamic_cast<TMirevoObjectLoadObjectCommand*>(S.CurrentTrack->CreateSubtrackCommand(
                &TMirevoObjectLoadObjectCommand::Class(), S.CurrentTrack->Address(), S.Position, Duration, false, true,
                false, ivDefault, true));
            FMSControl->SetDragDrop_Insert_Command(Insert);
        }
        if (Insert) {
            // Just the first file is fitted between the neighbouring commands. Later files start
            // at the position worked out from the file before them.
            if (S.FileIndex == 0) MoveInsertCommandToDropPosition(S);
            Insert->SetSelected(true);
            M->SetActualCommand(Insert);
            ApplyDroppedFile(S, Insert, File);
            Insert->CheckRecalcCalulatedPositions(true, false);
            // The next file: on the next selected object track it cross-fades
            // with this one, on the same track it starts one preload time
            // after this one ends.
            const bool AnotherTrack = S.Tracks.size() > 1;
            // The ring wraps round: with two tracks the files alternate between them. If this
            // command ends at 50000000 and the fade is 500 ms, the next one on another track
            // starts at 45000000.
            S.TrackIndex = (S.TrackIndex + 1) % S.Tracks.size();
            S.CurrentTrack = S.Tracks[S.TrackIndex];
            S.Position = AnotherTrack ? Insert->GetMaxPosition() - int64_t(MirevoDropTimes().FadeMS) * cMirevoDropMS
                                      : Insert->GetMaxPosition() + TMirevoObjectLoadObjectCommand::MinPreloadTime;
            // A long slide show keeps its next command in view.
            if (!Last && S.FileCount > 1 && S.Position > FMSControl->Position() + FMSControl->Bereich()) {
                FMSControl->MehrSpurProjektPtr()->CheckProjectLength(true);
                // Puts the next start in the middle of the view. With a visible range of 60 s and
                // the next start at 70 s the view begins at 40 s; it never begins before 0.
                FMSControl->SetPositionBereich(std::max<int64_t>(0, S.Position - FMSControl->Bereich() / 2),
                                               FMSControl->Bereich());
            }
            M->UpdateLists(true, false);
        }
        FMSControl->SetDragDrop_Insert_Command(nullptr);
        // Escape is polled between files and not after the last one. Any answer but mrYes lets the
        // drop continue, and files already inserted stay in the project when it is stopped.
        if (!Last && CallOr(WindowLayerServices().EscapePressed, false)) {
            const int Answer = CallOr(WindowLayerServices().MessageBox, 0, QStringLiteral("Abort insertion of images?"),
                                      QStringLiteral("You pressed ESC..."), MB_YESNO | MB_ICONQUESTION, 20000);
            if (Answer == mrYes) S.Cancelled = true;
        }
        if (S.FileIndex == 0 || Last) FMSControl->MehrSpurProjektPtr()->CheckProjectLength(true);
        S.Accept = true;
        return Last;
    }

    // Dragging over free space: the insert command follows the pointer.
    bool made = false;
    // Drag moves reuse the same command and merely shift it. The file itself is not loaded here;
    // its name appears in the hint, and ApplyDroppedFile runs on the drop.
    auto* Insert = InsertCommandOfDrop<TMirevoObjectLoadObjectCommand>(S.Position, made);
    if (Insert) {
        MoveInsertCommandToDropPosition(S);
        SetTrackHint(QStringLiteral("Create ") + Insert->ClassType().CommandName() + QStringLiteral(" with image: ") +
                     FileName + QStringLiteral("\r\n") + QStringLiteral(" at ") +
                     Services_PositionToTimeStr(Insert->StartZeit(), false));
        M->UpdateLists(true, false);
    }
    S.Accept = true;
    return true;
}

// Moves the provisional command to the drop position and out of the way of its neighbours.
// S.Position keeps the wanted place; just the command's start is corrected.
void TMirevoObjectSpurControl::MoveInsertCommandToDropPosition(TDropState& S) {
    TCustomCommand* Insert = FMSControl->DragDrop_Insert_Command();
    if (!Insert || Insert->CommandDeleted()) return;
    TCommandList* List = Insert->GetParentCommandList();
    if (S.FileIndex == 0) S.Position = DropPosition(S.Pos.x(), true);
    int64_t Start = S.Position;
    // Load-object commands need preload time after the one before them; modifier commands may
    // follow directly.
    const int64_t Gap =
        dynamic_cast<TMirevoObjectLoadObjectCommand*>(Insert) ? TMirevoObjectLoadObjectCommand::MinPreloadTime : 0;
    if (List) {
        TCustomCommand* Previous = nullptr;
        TCustomCommand* Next = nullptr;
        for (int i = 0; i < List->CommandCount(); ++i) {
            TCustomCommand* C = List->GetCommand(i);
            if (!C || C == Insert || C->CommandDeleted()) continue;
            // Relies on the list being in order of start time: the last command starting earlier
            // becomes Previous, the first of the others Next. One that starts exactly at the
            // position counts as Next, so the new command goes in front of it.
            if (C->StartZeit() < S.Position)
                Previous = C;
            else if (!Next)
                Next = C;
        }
        // The previous command takes precedence over the next. For example, with a length of
        // 50000000, a position of 40000000 and a next command at 80000000, the new one would end
        // at 90000000, so it starts at 30000000 instead.
        if (Previous && S.Position < Previous->GetMaxPosition() + Gap)
            Start = Previous->GetMaxPosition() + Gap;
        else if (Next && Next->StartZeit() <= S.Position + Insert->Dauer())
            Start = Next->StartZeit() - Insert->Dauer();
    }
    // Shifting in front of an early command can give a negative start, which is raised to 0.
    Insert->SetStartZeit(std::max<int64_t>(0, Start));
}

// Gives the command its new content by file type and brings its length and display up to date. The
// types are tested in a fixed order; since DragDropHandler lets just the four known kinds through,
// the last branch is the image.
void TMirevoObjectSpurControl::ApplyDroppedFile(TDropState& S, TMirevoObjectLoadObjectCommand* C, const QString& File) {
    if (!C) return;
    const bool Fit = S.SeveralFiles;
    // Reset for each file, so a long video does not lengthen the image that follows it.
    if (Fit) S.PlannedDuration = DroppedCommandLength();
    // Read before the layout or media changes, because CheckAndUpdateCommandParameters is handed
    // the count from before.
    const int64_t Vertexes = C->CalcNumVertexes();
    try {
        if (Is3DModelFile(File)) {
            C->FLayoutType = mrvlt3DModel;
            C->SetThreeDeeModelFile(File);
        } else if (IsTextFile(File)) {
            C->FLayoutType = mrvltText;
            C->FSurfaceFont_TextSourceFileNameURL = File;
        } else if (IsStreamingMediaFile(File)) {
            if (TQMX_StreamingMediaDataObject* D = C->StreamingMediaDataObject()) {
                // A command that already played a file keeps the user's
                // choice of its audio and video where the new file has them.
                const bool HadMedia = D->SourceType() == smstFileNameURL && !D->SourceName().isEmpty() &&
                                      (C->StreamAudio() || C->StreamVideo());
                // Must be read before the data object is reset and the streams are set anew.
                const bool HadAudio = C->StreamAudio(), HadVideo = C->StreamVideo();
                D->ResetData(true);
                D->SetSourceType(smstFileNameURL);
                D->SetSourceName(File);
                D->CheckForUpdate();
                TQMX_MediaInformator* Info = D->MediaInformator();
                const int Audio = Info ? Info->AudioStreamCount() : 0;
                const int Video = Info ? Info->VideoStreamCount() : 0;
                // A command whose sound was switched off stays silent when the new file has audio
                // too. One that played no file before gets each stream the new file has, and a
                // stream the file lacks is switched off.
                C->SetStreamAudio(HadMedia && Audio > 0 ? HadAudio : Audio > 0);
                C->SetStreamVideo(HadMedia && Video > 0 ? HadVideo : Video > 0);
                if (!C->GetVideoPlayback(0) && !C->GetVideoPlayback(1) && !C->GetVideoPlayback(2))
                    C->SetVideoPlayback(0, C->StreamVideo());
                const TMirevoDropTimes T = MirevoDropTimes();
                if (Fit && T.FitToVideo && Info) {
                    TQMX_MediaStreamInfos* Stream =
                        Video > 0 ? Info->GetVideoStreamInfos(0) : (Audio > 0 ? Info->GetAudioStreamInfos(0) : nullptr);
                    if (Stream) {
                        // The setting's limit caps the stream, and the default length is the lower
                        // bound. With a default of 5 s and a limit of 10 s, a 12 s video gives 10
                        // s and a 3 s video gives 5 s.
                        const int64_t MS = std::min<int64_t>(Stream->FDuration / cMirevoDropMS, T.FitMaxMS);
                        S.PlannedDuration = std::max(S.PlannedDuration, MS * cMirevoDropMS);
                    }
                }
            }
        } else {
            C->SetVideoPlayback(0, false);
            C->SetImageFile(0, File);
            // The media data is shared by the three video slots and the sound. It is reset when no
            // slot shows video any longer and the audio is off too.
            if (!C->GetVideoPlayback(1) && !C->GetVideoPlayback(2)) {
                C->SetStreamVideo(false);
                if (!C->StreamAudio())
                    if (TQMX_StreamingMediaDataObject* D = C->StreamingMediaDataObject()) D->ResetData(true);
            }
        }
        // Applies to multi-file drops; a single file leaves the length of its command as it is.
        if (Fit) C->SetDauer(S.PlannedDuration);
        C->CheckAndUpdateCommandParameters(C->StreamVideo(), Vertexes);
        C->CheckRecalcCalulatedPositions(true, false);
        // A new command fades in and out with the colour fade pair.
        if (S.Dropping && C == FMSControl->DragDrop_Insert_Command())
            S.CurrentTrack->AutoCreateAdditionalCommands(C, false, false, nullptr, -1);
    } catch (const std::exception& E) {
        // The error is caught per file, so one that fails does not stop the files after it. Its
        // command stays in place.
        GlobalApplicationHintText(
            QStringLiteral("Dropped file not applied: ") + File + QStringLiteral(": ") + QString::fromUtf8(E.what()),
            true, MirevoDropLogSource(this));
    }
    // Outside the try block, so the command is also reloaded after a failure and shows what it
    // then holds.
    C->Reload(false, true, false, false);
    C->ForceUpdateToDevice(true);
}
