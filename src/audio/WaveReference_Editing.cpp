// Mouse editing of a wave reference on the wave track, and the automatic
// selection ("ASC") of the commands that move with it while it is dragged.
//
// The handles of a selected wave reference slide the audio inside the
// command (play-from position), change the fades, or move its start or end;
// the top rows of its subtrack change its master volume; its body moves it.
// While a start, end or move drag runs, the commands-in-progress set of the
// command-list manager holds the dragged reference, the selected wave
// references that follow it and the volume points under each of them.
//
// Main thread only. The ASC state is one per program and not locked: the
// busy guard keeps UpdateCommandsInProgressList from re-entering and the
// pass number keeps a command from being examined twice in one chain.

#include "audio/WaveReference_Command.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace {

// The program's cursors of the wave-reference edits.
constexpr int WaveRefCursorMoveY = 122;
constexpr int WaveRefCursorMoveSample = 130;
constexpr int WaveRefCursorMovePlayFrom = 134;
constexpr int WaveRefCursorMoveFadeIn = 135;
constexpr int WaveRefCursorMoveFadeOut = 136;

// Mouse key flags of the track controls.
constexpr int WaveRefKeyLeft = 1;
// The key values are single bits tested with &, so they can be combined: MausKeys of 5 means the
// left button together with Shift. A new key needs its own unused bit.
constexpr int WaveRefKeyRight = 2;
constexpr int WaveRefKeyShift = 4;

// Handles show on commands wider than this (pixels).
constexpr int WaveRefHandlesMinWidth = 15;
// The volume edge: the top rows of the command's subtrack.
constexpr int WaveRefVolumeEdgeRows = 5;
// Pixels of vertical mouse travel per volume step of 0.01.
constexpr int WaveRefVolumePixelsPerStep = 10;
// Commands this close to a wave reference count as under it (0.5 ms).
constexpr int64_t WaveRefASCTolerance = 5000;

const QString WaveRefLogSource = QStringLiteral("Global");

void LogWaveRefEdit(const QString& Text) { GlobalApplicationHintText(Text, true, WaveRefLogSource); }

// The three selection flags of the main window as a pass reads them.
struct TWaveRefASCFlags {
    // The defaults are what WaveRefReadFlags returns for ASC mode 0, so a state that has not been
    // filled yet reads as switched off.
    bool Off = true;
    bool On = false;
    bool Single = false;
    // UpdateCommandsInProgressList uses this comparison to notice that the selection flags changed
    // during a drag. A field added to the struct takes part in it automatically.
    bool operator==(const TWaveRefASCFlags&) const = default;
};

// BuildCommandsInProgressList fills the master, mode and deadline fields before it examines
// commands, and ExamineCommand and ExamineTrackFor read them from here instead of taking them as
// parameters. The values stay after the pass: EffectiveMode is compared again when the next edit
// starts. Master is just compared with this, not dereferenced.
struct TWaveRefASCState {
    TWaveReferenceCommand* Master = nullptr;
    int64_t MasterStart = 0;
    int64_t MasterEnd = 0;
    TMehrSpurmodus RequestedMode = msmIdle;
    TMehrSpurmodus EffectiveMode = msmIdle;
    int64_t StartTick = 0;
    int64_t Deadline = 0;
    bool TimedOut = false;
    bool Running = false;
    bool Canceled = false;
    // Raised by ExamineCommand and stored in the command as its calculation tag. A tag equal to
    // the number means that the command was already handled in the current chain.
    int PassNumber = 0;
    TWaveRefASCFlags Flags;
    // The allowed tracks: the master's, and while the pointer is over a
    // wave track every track of the same selection state.
    bool AllowedActive = false;
    int MasterAddress = -1;
    bool MouseOverWaveTrack = false;
    bool MouseTrackSelected = false;
    // What the last update saw.
    bool HasLast = false;
    TMehrSpurmodus LastMode = msmIdle;
    TWaveRefASCFlags LastFlags;
    bool LastBuilt = false;
    // Asks the next update to rebuild the set even if mode and flags are the same as last time.
    // UpdateCommandsInProgressList drops the request once it has been served.
    bool Forced = false;
    bool Busy = false;
    // Shift was held at the last mouse event that reached a wave reference.
    bool ShiftHeld = false;
};

TWaveRefASCState& WaveRefASC() {
    static TWaveRefASCState State;
    return State;
}

// The result is null when the command has no manager or one of another class, so callers have to
// test it before use.
TCommandListmanager* WaveRefManagerOf(const TCustomCommand* Command) {
    return dynamic_cast<TCommandListmanager*>(Command->ParentCommandListManager());
}

TMehrSpurControlInProgress* WaveRefInProgressControl(TCommandListmanager* Manager) {
    TBaseCustomMehrSpurControl* Control = Manager ? Manager->MehrSpurControl() : nullptr;
    return Control ? Control->InProgressControl() : nullptr;
}

// Classes derived from the wave track count here too, unlike in WaveRefTrackAllowed, which
// compares the class reference itself for the master's track.
bool WaveRefIsWaveTrack(TBaseCustomSpurControl* SpurControl) {
    return SpurControl && SpurControl->SpurClass().InheritsFrom(TWaveSpurControl_ClassRef);
}

bool WaveRefXFine() { return CallOr(EditModeServices().XFineModeActive, false); }
bool WaveRefSingleMode() { return CallOr(EditModeServices().SingleModeActive, false); }

// Shift as it was when the edit started (the last mouse event on a wave
// reference while no edit ran): letting it go during the drag changes nothing.
bool WaveRefShiftHeld(TCommandListmanager* /*Manager*/) { return WaveRefASC().ShiftHeld; }

// Single mode sets Off whatever the ASC mode is. With ASC mode 1 and Shift held, Off, On and
// Single are all false: a set is still built, but the walk in BuildCommandsInProgressList ends
// after the master, so just the dragged reference and its volume points move.
TWaveRefASCFlags WaveRefReadFlags(bool ShiftHeld) {
    const int Mode = CallOr(MainWindowServices().ASCMode, 0);
    TWaveRefASCFlags F;
    F.Off = Mode == 0 || WaveRefSingleMode();
    F.On = Mode == 1 && !ShiftHeld;
    F.Single = Mode == 2;
    return F;
}

// cipaNull doubles as "not in progress": a null command and a command without an in-progress
// object both give it. ExamineTrackFor relies on this to tell a command that was newly added from
// one that was already there.
TCommandsInProgressAction WaveRefActionOf(const TCustomCommand* Command) {
    return Command && Command->CommandInProgressObject() ? Command->CommandInProgressObject()->Action : cipaNull;
}

// Not an exact inverse of WaveRefActionOfMode: cipaNull ends up as msmMoveCommand here, so callers
// first check that the command is in progress.
TMehrSpurmodus WaveRefModeOfAction(TCommandsInProgressAction Action) {
    switch (Action) {
        case cipaMoveStartZeit:
            return msmMoveStartZeit;
        case cipaMoveDauer:
            return msmMoveDauer;
        default:
            return msmMoveCommand;
    }
}

// msmScaleCommand would give cipaNull, which is why BuildCommandsInProgressList turns a scale into
// msmMoveCommand for EffectiveMode before this is called.
TCommandsInProgressAction WaveRefActionOfMode(TMehrSpurmodus Mode) {
    switch (Mode) {
        case msmMoveStartZeit:
            return cipaMoveStartZeit;
        case msmMoveDauer:
            return cipaMoveDauer;
        case msmMoveCommand:
            return cipaMoveCommand;
        default:
            return cipaNull;
    }
}

// Whether the commands of a track class at an address may join the pass.
bool WaveRefTrackAllowed(TCommandListmanager* Manager, const TCustomCommand* Command) {
    // The answer is false outside a pass, because AllowedActive is set just while
    // BuildCommandsInProgressList walks the commands. ExamineCommand called at another time
    // therefore adds nothing.
    const TWaveRefASCState& S = WaveRefASC();
    if (!S.AllowedActive || !Command) return false;
    const TClassRef& SpurClass = Command->ClassType().SpurControlClass();
    if (&SpurClass == &TWaveSpurControl_ClassRef && Command->Address() == S.MasterAddress) return true;
    if (!S.MouseOverWaveTrack) return false;
    TBaseCustomMehrSpurControl* Tracks = Manager ? Manager->MehrSpurControl() : nullptr;
    if (!Tracks || !Tracks->ExistsTrackOfClassAndAddress(SpurClass, Command->Address())) return false;
    // The track under the pointer sets the rule: if it is selected, the command's track must be
    // selected too; if it is not, the command's track must be unselected. The master's own wave
    // track was let through above and is not subject to this.
    return Tracks->ExistsSelectedTrackOfClassAndAddress(SpurClass, Command->Address()) == S.MouseTrackSelected;
}

bool WaveRefEscapePressed() { return CallOr(WindowLayerServices().EscapePressed, false); }

}  // namespace

// ---------------------------------------------------------------------------
// Snapping and handles
// ---------------------------------------------------------------------------

int64_t TWaveReferenceCommand::FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                                int64_t& BestDistance, TCustomCommand* SourceCommand) {
    // BestDistance is passed by reference through the base class and both fade checks, so all
    // candidates compete for the same nearest position. With a start of 1000 and a fade-in of 200,
    // the extra candidate is 1200. A fade of 0 is left out because its point would coincide with
    // the command's edge.
    int64_t Result =
        TWaveFadeValuesCustomCommand::FindSnapPosition(Source, Current, MinPos, MaxPos, BestDistance, SourceCommand);
    if (FFadeIn > 0)
        Result = CheckSnapPosition(Source, PossibleStartZeit() + FFadeIn, Result, MinPos, MaxPos, BestDistance);
    if (FFadeOut > 0) Result = CheckSnapPosition(Source, EndZeit() - FFadeOut, Result, MinPos, MaxPos, BestDistance);
    return Result;
}

TWaveReferenceHandleRects TWaveReferenceCommand::HandleRects(TBaseCustomSubTracksSpurControl* Track) {
    TWaveReferenceHandleRects R;
    if (!Track) return R;
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const int Nr = SubTrackClass().SubTrackNr();
    const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(Nr, -1);
    const int Top = Row.Top + 1;
    const int Bottom = Row.Bottom - 1;
    const int Start = T->PositionToPixel(PossibleStartZeit(), false);
    const int End = T->PositionToPixel(EndZeit(), false);
    const QSize Size = Track->AnfasserSize();
    const int W = Size.width();
    const int H = Size.height();
    // The bottom row holds start, play-from and end, the top row the two fades. Start and
    // play-from lie side by side from the left edge, and the end handle finishes at the right
    // edge. On a narrow command the rectangles overlap, and the order of the tests in
    // CalcCommandMehrSpurModus decides which one is hit.
    R[wrhStart] = QRect(Start, Bottom - H, W, H);
    R[wrhEnd] = QRect(End - W, Bottom - H, W, H);
    R[wrhPlayFrom] = QRect(Start + W, Bottom - H, W, H);
    int In = T->PositionToPixel(PossibleStartZeit() + FFadeIn, false);
    // Keeps the fade-in handle within the command. With Start 100, End 200 and W 10, a fade of 0
    // gives In 110 and a handle from 100; a fade point at pixel 198 gives In 190 and a handle from
    // 180. Nested min and max are used because the limits cross when the command is narrower than
    // two handles, which std::clamp does not permit.
    In = std::min(std::max(In, Start + W), End - W);
    R[wrhFadeIn] = QRect(In - W, Top, W, H);
    int Out = T->PositionToPixel(EndZeit() - FFadeOut, false);
    Out = std::max(std::min(Out, End - W), Start + W);
    R[wrhFadeOut] = QRect(Out, Top, W, H);
    return R;
}

// ---------------------------------------------------------------------------
// Choosing and carrying out an edit
// ---------------------------------------------------------------------------

TMehrSpurmodus TWaveReferenceCommand::CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                               TScanCommandMode Mode) {
    // Finds the edit under the pointer and returns its mode; msmIdle means that nothing was hit.
    // Without a button this just sets the cursor and the actual command. With the left button it
    // also starts the edit on the track, and the steps of the drag then go through
    // CommandMehrSpurModusVerarbeitung.
    TMehrSpurmodus R = msmIdle;
    if (!WaveRefIsWaveTrack(SpurControl) || CommandDeleted()) return R;
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    TCommandListmanager* Manager = WaveRefManagerOf(this);
    if (!Track || !T || !Manager) return R;
    TWaveRefASCState& S = WaveRefASC();
    try {
        // An edit already running on the track is left alone. This also keeps the lines below, and
        // with them S.ShiftHeld, from changing in the middle of a drag.
        if (T->GetMehrSpurModus() != msmIdle) return R;
        QRect Extends;
        if (!IsPosInCommand(SpurControl, T->MausPos, &Extends, true)) return R;
        const QPoint P = T->MausPos;
        const bool Left = (T->MausKeys & WaveRefKeyLeft) != 0;
        const bool Right = (T->MausKeys & WaveRefKeyRight) != 0;
        const bool Shift = (T->MausKeys & WaveRefKeyShift) != 0;
        S.ShiftHeld = Shift;
        const bool Fine = WaveRefXFine();
        // Measured in pixels, so whether the handles can be grabbed depends on the zoom: at 16
        // pixels they can, at 15 Shift has to be held.
        const int Width = T->PositionToPixel(EndZeit(), false) - T->PositionToPixel(PossibleStartZeit(), false);

        if (Selected() && (Mode == ScanAllModi || Mode == ScanExtendedmodi) &&
            (Width > WaveRefHandlesMinWidth || Shift)) {
            const TWaveReferenceHandleRects Rects = HandleRects(Track);
            // Called for a mere hover as well, so it must not start the edit on the track. The
            // branches do that themselves after testing the button.
            auto StartEdit = [&](TMehrSpurmodus Edit, int Cursor) {
                T->SetDefaultCursor(Cursor);
                Manager->SetActualCommand(this);
                R = Edit;
            };
            if (Rects[wrhPlayFrom].contains(P)) {
                StartEdit(msmWRMovePlayFromPosition, WaveRefCursorMovePlayFrom);
                if (Left) T->SetMehrSpurModus(R);
            } else if (Rects[wrhFadeIn].contains(P)) {
                StartEdit(msmWRMoveFadeIn, WaveRefCursorMoveFadeIn);
                if (Left) {
                    T->SetMehrSpurModus(R);
                    // Puts the pointer on the exact fade point. The drag steps measure their delta
                    // from this same position, so grabbing the handle away from that point does
                    // not make the fade jump on the first step.
                    T->SetMausPosXToBasePos(PossibleStartZeit() + FFadeIn, Fine);
                }
            } else if (Rects[wrhFadeOut].contains(P)) {
                StartEdit(msmWRMoveFadeOut, WaveRefCursorMoveFadeOut);
                if (Left) {
                    T->SetMehrSpurModus(R);
                    T->SetMausPosXToBasePos(EndZeit() - FFadeOut, Fine);
                }
            } else if (Rects[wrhEnd].contains(P) || Rects[wrhStart].contains(P)) {
                // Where both rectangles contain the pointer, the end handle wins.
                const bool End = Rects[wrhEnd].contains(P);
                StartEdit(End ? msmMoveDauer : msmMoveStartZeit, End ? CursorMoveDauer : CursorMoveStartZeit);
                const int64_t Edge = End ? EndZeit() : PossibleStartZeit();
                if (Left) {
                    T->SetMehrSpurModus(R);
                    T->SetMausPosXToBasePos(Edge, Fine);
                } else if (Right) {
                    // The right button scales the selection from the other edge.
                    T->SetMehrSpurModus(msmScaleCommand);
                    // R replaces the start or end mode chosen by StartEdit, so that the returned
                    // mode, the mode of the track and the one given to
                    // UpdateCommandsInProgressList agree.
                    R = msmScaleCommand;
                    T->SetMausPosXToBasePos(Edge, Fine);
                    Manager->Scaler_Init(smMoveOutside, false, true);
                    // The scaled range runs from the grabbed edge to the far side of the whole
                    // selection. If the selection spans 0 to 900 and the end of a command from 500
                    // to 800 is grabbed, the range is 0 to 800; if its start is grabbed, it is 500
                    // to 900. The min and max with the command's own edge keep the range from
                    // excluding the command itself.
                    if (End)
                        Manager->Scaler_SetData(
                            std::min(Manager->SelectedCommands_MinStartZeit(PossibleStartZeit()), PossibleStartZeit()),
                            EndZeit(), false, -1, -1);
                    else
                        Manager->Scaler_SetData(PossibleStartZeit(),
                                                std::max(Manager->SelectedCommands_MaxPosition(EndZeit()), EndZeit()),
                                                true, -1, -1);
                }
            } else {
                // Extends reaches over the command's subtrack.
                if (P.y() >= Extends.top() && P.y() < Extends.top() + WaveRefVolumeEdgeRows) {
                    // Reached when no handle was hit, so handles take precedence over the volume
                    // edge. With a top of 40 the edge covers the rows 40 to 44.
                    StartEdit(msmMirevoObjectLoadObject_Move_StreamingMedia_Volume, WaveRefCursorMoveY);
                    if (Left) T->SetMehrSpurModus(R);
                }
            }
        }
        if (R == msmIdle && (Mode == ScanAllModi || Mode == ScanBaseModi) &&
            IsPosInCommand(SpurControl, P, nullptr, false)) {
            T->SetDefaultCursor(WaveRefCursorMoveSample);
            Manager->SetActualCommand(this);
            R = msmMoveCommand;
            if (Left) {
                // Must come before the update below: BuildCommandsInProgressList leaves
                // EffectiveMode idle for an unselected master, and the set would then stay empty.
                SetSelected(true);
                T->SetMehrSpurModus(msmMoveCommand);
            }
        }
        // The command grabbed is the one the automatic selection follows.
        if (R != msmIdle && Left && Selected()) Manager->SetSelectedCommand(this);
        // The edit that just started differs from the mode of the last pass, so the set from that
        // pass cannot be reused. Without the request, UpdateCommandsInProgressList could take
        // equal mode and flags for "nothing changed".
        if (R != msmIdle && !S.Forced && T->GetMehrSpurModus() != msmIdle && T->GetMehrSpurModus() != S.EffectiveMode)
            S.Forced = true;
        // The state before an edit that starts now is kept by the track,
        // which starts every command edit on its current command.
        if (S.Forced || T->GetMehrSpurModus() != msmIdle) {
            UpdateCommandsInProgressList(this, R, true, false);
            if (TMehrSpurControlInProgress* Control = WaveRefInProgressControl(Manager))
                Control->SetMerkeUndoVersion(false, false);
        }
    } catch (...) {
        LogWaveRefEdit(
            QStringLiteral("TWaveReferenceCommand(Address[%1]).CalcCommandMehrSpurModus exception: ").arg(Address()) +
            ExceptionText(std::current_exception()));
    }
    return R;
}

// Carries out one step of a running drag. False means that the step was not handled here, for
// instance because the mouse has not moved. An exception is logged and the step still counts as
// handled.
bool TWaveReferenceCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    if (!WaveRefIsWaveTrack(SpurControl)) return false;
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    TCommandListmanager* Manager = WaveRefManagerOf(this);
    if (!Track || !T || !Manager || !T->MausMoved) return false;
    if (T->GetMehrSpurModusOnHold()) return true;
    TWaveRefASCState& S = WaveRefASC();
    const TMehrSpurmodus Mode = T->GetMehrSpurModus();
    try {
        // A rebuild request that is still open is served before values change, so that the set
        // matches the positions before this step.
        if (Manager->UpdateCommands_Mode() && S.Forced) UpdateCommandsInProgressList(this, Mode, true, false);
        T->oldStartZeit = PossibleStartZeit();
        T->oldDauer = PossibleDauer();
        // The old values are kept because the setters may accept less than was asked for. Whether
        // something changed is decided by comparing the fields afterwards, not by Delta.
        const int64_t OldFadeIn = FFadeIn;
        const int64_t OldFadeOut = FFadeOut;
        const int64_t OldStart = PossibleStartZeit();
        const int64_t OldEnd = EndZeit();
        const bool Fine = WaveRefXFine();
        TMehrSpurControlInProgress* Control = WaveRefInProgressControl(Manager);
        // These edits move no command, so the track is told that values
        // changed: the end of the drag keeps one state after it.
        auto NoteEdited = [Control, T] {
            if (Control) Control->SetMerkeUndoVersion(true, true);
            T->EditChangedCommandValues = true;
        };
        int64_t Delta = 0;
        switch (Mode) {
            case msmWRMovePlayFromPosition: {
                // The audio slides inside the command; the pointer stays put.
                const int64_t Anchor = T->PixelToPosition(Track->MausDownPos().x(), Fine);
                // The delta counts from where the button went down. Since the pointer is put back
                // there after the step, each step sees just the travel since the previous one and
                // adds it to the current play-from position.
                T->CalcDeltaX(this, Anchor, Delta, -1, true, true, true);
                if (Delta != 0) {
                    // The position is read again after setting it, so a step that leaves it where
                    // it was, such as at a limit, does not mark the drag as an edit.
                    const int64_t Old = PlayFromPosition();
                    SetPlayFromPosition(Old + Delta);
                    if (PlayFromPosition() != Old) NoteEdited();
                }
                Track->SetMausToDownPos();
                Refresh();
                break;
            }
            case msmWRMoveFadeIn:
                T->CalcDeltaX(this, OldStart + OldFadeIn, Delta, -1, false, true, true);
                if (Delta != 0) SetFadeIn(OldFadeIn + Delta);
                if (FFadeIn != OldFadeIn) {
                    NoteEdited();
                    // The pointer follows the fade that was actually set, not the one requested.
                    // The next delta is measured from the same point, so travel beyond a limit
                    // does not add up.
                    T->SetMausPosXToBasePos(PossibleStartZeit() + FFadeIn, Fine);
                    // The area covers the longer of the old and the new fade. When a fade shrinks
                    // from 300 to 100, the whole 300 is repainted, otherwise the old curve would
                    // remain visible between 100 and 300.
                    Manager->RePaintAreaInTracks(OldStart, OldStart + std::max(OldFadeIn, FFadeIn),
                                                 &TWaveSpurControl_ClassRef, Address(), nullptr);
                }
                break;
            case msmWRMoveFadeOut:
                T->CalcDeltaX(this, OldEnd - OldFadeOut, Delta, -1, false, true, true);
                // The sign is reversed because the fade-out is counted back from the end. With an
                // end of 1000 and a fade of 200 the point is at 800; dragging it to 850 gives a
                // delta of 50 and a fade of 150.
                if (Delta != 0) SetFadeOut(OldFadeOut - Delta);
                if (FFadeOut != OldFadeOut) {
                    NoteEdited();
                    T->SetMausPosXToBasePos(EndZeit() - FFadeOut, Fine);
                    Manager->RePaintAreaInTracks(OldEnd - std::max(OldFadeOut, FFadeOut), OldEnd,
                                                 &TWaveSpurControl_ClassRef, Address(), nullptr);
                }
                break;
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Volume: {
                // Moving up raises the volume.
                const int Steps = (Track->MausDownPos().y() - T->MausPos.y()) / WaveRefVolumePixelsPerStep;
                // Integer division rounds toward zero: 25 pixels up make 2 steps, or +0.02, and 9
                // pixels in either direction make none. Leaving here without moving the pointer
                // back lets slow travel add up until a full step is reached.
                if (Steps == 0) break;
                // The references are collected first and changed afterwards, so the search through
                // the selection is finished before any command is touched.
                std::vector<TWaveReferenceCommand*> Changed;
                if (WaveRefSingleMode()) {
                    Changed.push_back(this);
                } else {
                    TSelCommandSearchStruct Search;
                    for (TCustomCommand* C = Manager->FindFirstSelectedCommand(&TWaveReferenceCommand::Class(), Search);
                         C; C = Manager->FindNextSelectedCommand(Search))
                        if (auto* W = dynamic_cast<TWaveReferenceCommand*>(C)) Changed.push_back(W);
                }
                for (TWaveReferenceCommand* W : Changed) {
                    TQMX_StreamingMediaDataObject& D = *W->StreamingMediaDataObject();
                    // The step is added to each reference's own factor, so differences in level
                    // within the selection are kept: 3 steps ask for 0.83 from 0.80 and for 1.03
                    // from 1.00.
                    D.SetAudioMasterVolumeFactor(D.AudioMasterVolumeFactor() + Steps * 0.01);
                    W->Refresh();
                }
                NoteEdited();
                Track->SetMausToDownPos();
                break;
            }
            // Modes without a case above, among them moving the command and dragging its start or
            // end, are carried out by the base class, whose result is passed on.
            default:
                return TWaveFadeValuesCustomCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
        }
    } catch (...) {
        LogWaveRefEdit(QStringLiteral("TWaveReferenceCommand(Address[%1]).CommandMehrSpurModusVerarbeitung exception: ")
                           .arg(Address()) +
                       ExceptionText(std::current_exception()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Commands in progress
// ---------------------------------------------------------------------------

void TWaveReferenceCommand::IdleAction(int64_t IdleTime) {
    TWaveFadeValuesCustomCommand::IdleAction(IdleTime);
    try {
        TCommandListmanager* Manager = WaveRefManagerOf(this);
        // msmIdle makes the update ask the in-progress control for the running mode. A change of
        // the ASC mode during a drag is thus picked up even while the mouse rests.
        if (!CommandDeleted() && Manager && Manager->AllowCommandsAccess_Mode())
            UpdateCommandsInProgressList(this, msmIdle, true, false);
    } catch (...) {
        LogWaveRefEdit(QStringLiteral("TWaveReferenceCommand.IdleAction exception: ") +
                       ExceptionText(std::current_exception()));
    }
}

TCommandsInProgressAction TWaveReferenceCommand::Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                                          TMehrSpurmodus CheckEditMode) {
    return CiP_Calc_cipActionForCommand(CheckCommand, CheckEditMode, -1, -1, -1, -1);
}

// The result is true even if ExamineCommand left early, for instance because the track is not
// allowed in this pass. It does not say that something was added.
bool TWaveReferenceCommand::AddSlavesToCommandsInProgress(TMehrSpurmodus Mode) {
    ExamineCommand(Mode);
    return true;
}

// Decides whether the set has to be emptied, rebuilt or left alone. True means that
// BuildCommandsInProgressList was called. The last two parameters have no effect; a rebuild is
// forced through S.Forced.
bool TWaveReferenceCommand::UpdateCommandsInProgressList(TCustomCommand* aBaseCommand, TMehrSpurmodus aMehrSpurModus,
                                                         bool /*UndoMerken*/, bool /*Forced*/) {
    TWaveRefASCState& S = WaveRefASC();
    TCommandListmanager* Manager = WaveRefManagerOf(this);
    if (S.Busy || !Manager) return false;
    S.Busy = true;
    // Created after the test of Busy, so a nested call that is turned away does not clear the flag
    // of the outer one. Being declared before Access, it is also destroyed after it: the command
    // access is given back first.
    const auto Release = qScopeGuard([&S] { S.Busy = false; });
    TCommandAccess Access(Manager, false);
    // The Last fields and S.Forced are untouched on this path, so a refused access just postpones
    // the update to the next call.
    if (!Access.Granted()) return false;
    bool Result = false;
    try {
        // A set belongs to one dragged reference. A base command that is neither its owner nor the
        // selected command ends it. CalcCommandMehrSpurModus therefore makes the grabbed command
        // the selected one before it calls the update.
        if (aBaseCommand != Manager->CommandsInProgressOwner() && aBaseCommand != Manager->SelectedCommand()) {
            Manager->ClearCommandsInProgress(nullptr, false);
            S.Forced = false;
            return false;
        }
        const TWaveRefASCFlags Flags = WaveRefReadFlags(WaveRefShiftHeld(Manager));
        TMehrSpurmodus Mode = aMehrSpurModus;
        if (Mode == msmIdle)
            if (TMehrSpurControlInProgress* Control = WaveRefInProgressControl(Manager))
                Mode = Control->MehrSpurModus();
        // Nothing changed: the same mode and flags, and a set built then
        // still stands (the track clears it when an edit ends).
        if (!S.Forced && S.HasLast && Mode == S.LastMode && Flags == S.LastFlags &&
            (!S.LastBuilt || Manager->CommandsInProgressOwner() == this))
            return false;
        // No undo step here: this also runs in idle passes while a drag goes
        // on, and a step taken then would replace the state before the drag.
        // The edit's own steps are taken where it starts and ends.
        const bool MacroLoading = GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load();
        // Result stays false here, which is stored in LastBuilt. While mode and flags remain the
        // same, later idle calls then return early instead of emptying the set again.
        if (Flags.Off || MacroLoading) {
            Manager->ClearCommandsInProgress(nullptr, true);
        } else if (S.Forced || Mode != msmIdle) {
            BuildCommandsInProgressList(this, Mode, false);
            Result = true;
        }
        // Reached after a completed decision. An exception above skips these lines, so an open
        // request stays in place for the next call.
        S.Forced = false;
        S.HasLast = true;
        S.LastMode = Mode;
        S.LastFlags = Flags;
        S.LastBuilt = Result;
    } catch (...) {
        LogWaveRefEdit(QStringLiteral("TWaveReferenceCommand(Address[%1]).UpdateCommandsInProgressList/ASC exception: ")
                           .arg(Address()) +
                       ExceptionText(std::current_exception()));
    }
    return Result;
}

// Fills the manager's set for one drag: it records the master and the limits of the pass, examines
// the master and then the selected commands, and finally sets the position data of the members.
// TCommandAccess is taken here and in ExamineCommand while UpdateCommandsInProgressList already
// holds it, so it has to allow nested use.
void TWaveReferenceCommand::BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand,
                                                        TMehrSpurmodus aMehrSpurModus, bool UpdateModeState) {
    auto* Master = dynamic_cast<TWaveReferenceCommand*>(SuperMasterCommand);
    TCommandListmanager* Manager = Master ? WaveRefManagerOf(Master) : nullptr;
    if (!Manager) return;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    TWaveRefASCState& S = WaveRefASC();
    LogWaveRefEdit(QStringLiteral("Auto selecting commands (ESC to cancel)..."));
    // The previous mode is saved before the guard is created, and the guard restores it on every
    // way out from here, including after an exception. It also closes the pass, after which
    // WaveRefTrackAllowed refuses all commands.
    const TMehrSpurmodus OldCiPMode = CiP_MehrSpurModus();
    const auto Finish = qScopeGuard([&S, OldCiPMode] {
        S.AllowedActive = false;
        S.Running = false;
        SetCiP_MehrSpurModus(OldCiPMode);
    });
    try {
        // With UpdateModeState set, Off keeps the value from the previous pass and just On and
        // Single are refreshed.
        if (UpdateModeState) {
            const TWaveRefASCFlags Flags = WaveRefReadFlags(WaveRefShiftHeld(Manager));
            S.Flags.On = Flags.On;
            S.Flags.Single = Flags.Single;
        } else {
            S.Flags = WaveRefReadFlags(WaveRefShiftHeld(Manager));
        }
        Manager->UpdateLists(false, false);
        S.Master = Master;
        // The edges are frozen for the whole pass. ExamineTrackFor compares the other references
        // with them to see which lie beyond the dragged edge.
        S.MasterStart = Master->PossibleStartZeit();
        S.MasterEnd = Master->EndZeit();
        S.RequestedMode = aMehrSpurModus;
        S.StartTick = GlobalGetTickCount();
        S.Deadline = S.StartTick + WaveReferenceASCTimeoutMS;
        S.TimedOut = false;
        S.Canceled = false;
        // The old set has to go before commands are examined: ExamineTrackFor treats a command
        // whose action does not change as already done and would leave out its volume points.
        Manager->ClearCommandsInProgress(Master, true);
        S.Running = true;

        S.AllowedActive = true;
        S.MasterAddress = Master->Address();
        S.MouseOverWaveTrack = false;
        if (TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl()) {
            const int MouseAddress = Tracks->AddressOfTrackAtMausPos(TWaveSpurControl_ClassRef, -1);
            S.MouseOverWaveTrack = MouseAddress >= 0;
            S.MouseTrackSelected = S.MouseOverWaveTrack && Tracks->ExistsSelectedTrackOfClassAndAddress(
                                                               TWaveSpurControl_ClassRef, MouseAddress);
        }

        // A move or scale drags the selection whole; a start or end drag
        // takes along what lies beyond the dragged edge.
        S.EffectiveMode = msmIdle;
        // For an unselected master, and for edits that move nothing such as fades, play-from and
        // volume, EffectiveMode stays idle. The walk is then skipped and the set remains empty.
        if (Master->Selected()) {
            if (aMehrSpurModus == msmMoveCommand || aMehrSpurModus == msmScaleCommand)
                S.EffectiveMode = msmMoveCommand;
            else if (aMehrSpurModus == msmMoveStartZeit || aMehrSpurModus == msmMoveDauer)
                S.EffectiveMode = aMehrSpurModus;
        }
        if (S.EffectiveMode != msmIdle) {
            SetCiP_MehrSpurModus(aMehrSpurModus);
            CiP_PrepareRegisteredCommandClasses(Manager);
            // The master stands first, so it is examined even when On is false and the loop ends
            // at the second entry. Copying the selection also keeps the search apart from the
            // changes made while commands are added.
            std::vector<TCustomCommand*> Walk{Master};
            TSelCommandSearchStruct Search;
            for (TCustomCommand* C = Manager->FindFirstSelectedCommand(&TCustomCommand::Class(), Search); C;
                 C = Manager->FindNextSelectedCommand(Search))
                if (C != Master) Walk.push_back(C);
            for (TCustomCommand* C : Walk) {
                if (!S.Running || (C != Master && !S.Flags.On)) break;
                if (C->CommandDeleted() || !WaveRefTrackAllowed(Manager, C) || !C->CommandInProgressContinue())
                    continue;
                if (auto* W = dynamic_cast<TWaveReferenceCommand*>(C)) {
                    // ExamineCommand just checks that the mode is one of its three; the action
                    // itself comes from EffectiveMode for the master and is a plain move for the
                    // others.
                    W->ExamineCommand(W == Master ? S.EffectiveMode : msmMoveCommand);
                } else if (C->Selected() && !Manager->IsCommandInProgress(C)) {
                    // A command under a selected reference comes with that one.
                    if (TCustomCommand* Reference = C->ReferenceLoadObjectCommand(); Reference && Reference->Selected())
                        continue;
                    // Selected commands that are not wave references get their action from the
                    // master, as there is no selected reference that would bring them along.
                    const TCommandsInProgressAction A = Master->Calc_cipActionForCommand(C, S.EffectiveMode);
                    if (A != cipaNull) Manager->AddCommandInProgress(C, A, false);
                }
            }
        }
        S.AllowedActive = false;
        // After Escape this last step is skipped, so the members get neither the track permission
        // nor the position data.
        if (S.Running) {
            for (int I = 0, Count = Manager->CommandsInProgressCount(); I < Count; ++I) {
                TCustomCommand* C = Manager->CommandInProgress(I);
                if (!C) continue;
                bool MayChangeAddress = false;
                if (auto* V = dynamic_cast<TWaveFadeValuesCustomCommand*>(C)) {
                    TWaveReferenceCommand* Reference = nullptr;
                    // Changing tracks is allowed if no reference is found, if the one found is not
                    // in the set, or if it is being moved itself. While the start or end of that
                    // reference is dragged, it stays on its track and so must the command.
                    // Commands of other classes keep false.
                    MayChangeAddress = !V->FindWaveReference(Reference, -1, false, false, 0, 0, nullptr) ||
                                       !Manager->IsCommandInProgress(Reference) ||
                                       WaveRefActionOf(Reference) == cipaMoveCommand;
                }
                Manager->SetCommandsInProgressMoveAddressAllowed(I, MayChangeAddress);
                C->CalcCheckPositionData(C->CommandInProgressObject()->CheckPositionData);
            }
        }
    } catch (...) {
        LogWaveRefEdit(QStringLiteral("TWaveReferenceCommand(Address[%1]).BuildCommandsInProgressList/ASC exception: ")
                           .arg(Master->Address()) +
                       ExceptionText(std::current_exception()));
    }
    const int64_t Elapsed = GlobalGetTickCount() - S.StartTick;
    LogWaveRefEdit((S.Canceled ? QStringLiteral("ASC canceled...") : QStringLiteral("ASC finished OK...")) +
                   QStringLiteral("  (") + QString::number(Elapsed) + QStringLiteral("ms)"));
}

// Entry for one reference. It checks track, deadline and access, and then opens a new pass number,
// so tags left by earlier calls no longer match.
void TWaveReferenceCommand::ExamineCommand(TMehrSpurmodus Mode) {
    TWaveRefASCState& S = WaveRefASC();
    TCommandListmanager* Manager = WaveRefManagerOf(this);
    if (Mode != msmMoveStartZeit && Mode != msmMoveDauer && Mode != msmMoveCommand) return;
    if (!Manager || !WaveRefTrackAllowed(Manager, this) || S.TimedOut) return;
    if (GlobalGetTickCount() >= S.Deadline) {
        // Later calls in the same pass return at the test above, so the message is logged once.
        // BuildCommandsInProgressList resets the flag for the next pass.
        S.TimedOut = true;
        LogWaveRefEdit(QStringLiteral(
            "TWaveReferenceCommand.BuildCommandsInProgress failed: Timeout! (Endless recursive call?!)"));
        return;
    }
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    ++S.PassNumber;
    ExamineTrackFor(this);
}

// Adds this reference to the set if it is the master or follows it, and then the volume points
// beneath it. ModeCommand just supplies a starting mode, which is replaced by this command's own
// once it is in the set.
void TWaveReferenceCommand::ExamineTrackFor(TWaveReferenceCommand* ModeCommand) {
    TWaveRefASCState& S = WaveRefASC();
    TCommandListmanager* Manager = WaveRefManagerOf(this);
    try {
        if (!Manager || !CommandInProgressContinue() || FCommandInProgress_CalculationTag == S.PassNumber ||
            !WaveRefTrackAllowed(Manager, this))
            return;
        if (WaveRefEscapePressed()) {
            S.Running = false;
            S.Canceled = true;
            return;
        }
        // The tag is set before any command is added, so a call that leads back to this reference
        // within the same chain ends at the first test.
        FCommandInProgress_CalculationTag = S.PassNumber;
        FCommandInProgress_CalculationProcessingsCounter = 0;
        // Has to be read before AddCommandInProgress, since the comparison further down uses it to
        // see whether the action is new.
        const TCommandsInProgressAction OldAction = WaveRefActionOf(this);
        TMehrSpurmodus Mode = S.EffectiveMode;
        if (ModeCommand && Manager->IsCommandInProgress(ModeCommand))
            Mode = WaveRefModeOfAction(WaveRefActionOf(ModeCommand));
        if (this == S.Master) {
            Manager->AddCommandInProgress(this, WaveRefActionOfMode(S.EffectiveMode), false);
        } else {
            if (!Selected()) return;
            const TMehrSpurmodus R = S.RequestedMode;
            // Followers move whole. With a master from 1000 to 2000, a start drag takes along a
            // selected reference that ends at 1000 or earlier, and an end drag one that starts at
            // 2000 or later. One starting at 1500 follows in neither case, but does when the
            // master is moved or scaled.
            const bool Follows = R == msmMoveCommand || R == msmScaleCommand ||
                                 (R == msmMoveStartZeit && EndZeit() <= S.MasterStart) ||
                                 (R == msmMoveDauer && PossibleStartZeit() >= S.MasterEnd);
            if (!Follows) return;
            Manager->AddCommandInProgress(this, cipaMoveCommand, false);
        }
        if (Manager->IsCommandInProgress(this)) Mode = WaveRefModeOfAction(WaveRefActionOf(this));
        // The same action as before means that the volume points were already handled with it.
        if (WaveRefActionOf(this) == OldAction) return;
        // The range is widened by the tolerance on both sides, so points that sit slightly outside
        // an edge are still taken along. A reference from 1000000 to 2000000 covers 995000 to
        // 2005000.
        const int64_t RangeStart = GetMinPosition() - WaveRefASCTolerance;
        const int64_t RangeEnd = GetMaxPosition() + WaveRefASCTolerance;
        if (WaveRefEscapePressed()) {
            S.Running = false;
            S.Canceled = true;
            return;
        }
        // The commands under this reference on its track: its volume points.
        TCommandList* List = Manager->GetCommandList(TWaveVolumeCommand::Class(), Address(), false);
        if (!List) return;
        for (int I = 0, Count = List->CommandCount(); I < Count; ++I) {
            TCustomCommand* C = List->GetCommand(I);
            if (!C) continue;
            // Ending the loop here relies on the list being ordered by its smallest position. A
            // command that lies before the range is just skipped below, since later ones may still
            // reach into it.
            if (C->GetMinPosition() > RangeEnd) break;
            if (C->CommandDeleted()) continue;
            if (C->GetMaxPosition() < RangeStart || !C->CommandInProgressContinue()) continue;
            // Uses the mode of this reference, not that of the master: the points of a follower
            // are moved even while the master has its start or end dragged.
            const TCommandsInProgressAction A = Calc_cipActionForCommand(C, Mode);
            if (A != cipaNull) Manager->AddCommandInProgress(C, A, false);
        }
    } catch (...) {
        LogWaveRefEdit(QStringLiteral("TWaveReferenceCommand(Address[%1]).BuildCommandsInProgressList_Executer."
                                      "ExamineTrackFor exception: ")
                           .arg(Address()) +
                       ExceptionText(std::current_exception()));
    }
}
