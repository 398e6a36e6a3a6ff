// Mouse edits of a load-object command on its object track: when a move or
// a start or end drag begins, the value commands of the command's address
// that belong to it join the edit as commands in progress, each with the
// action its place asks for (move along, move its start, move its end).

#include "services/WindowLayerServices.h"
#include "visual/Mirevo_LoadObjectASC.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include "audio/WaveReference_Command.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/EditModeServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace {

// The basic edit a mouse-edit mode stands for: the fade-in area's edits
// move the start side, the fade-out area's edits the end side.
TMehrSpurmodus mirevoBasicModeOf(TMehrSpurmodus Mode) {
    // Modes outside these cases, such as the preload, media and Move_FadeInArea/Move_FadeOutArea
    // modes, fall to msmIdle. mirevoActionOfMode turns that into cipaNull, and
    // BuildCommandsInProgressList then leaves the set empty, so a new mode that should take other
    // commands along has to be entered here.
    switch (Mode) {
        case msmMoveStartZeit:
        case msmMirevoObjectLoadObject_Adjust_FadeInArea:
        case msmMirevoObjectLoadObject_Scale_FadeInArea_Start:
        case msmMirevoObjectLoadObject_Scale_FadeInArea_End:
            return msmMoveStartZeit;
        case msmMoveDauer:
        case msmMirevoObjectLoadObject_Adjust_FadeOutArea:
        case msmMirevoObjectLoadObject_Scale_FadeoutArea_Start:
        case msmMirevoObjectLoadObject_Scale_FadeoutArea_End:
            return msmMoveDauer;
        case msmMoveCommand:
        case msmScaleCommand:
            return msmMoveCommand;
        default:
            return msmIdle;
    }
}

// cipaNull doubles as the answer "this mode takes no other commands along":
// CalcCommandMehrSpurModus skips the build on it and BuildCommandsInProgressList stops before
// adding the master. Example: msmMirevoObjectLoadObject_Scale_FadeInArea_End becomes
// msmMoveStartZeit and so cipaMoveStartZeit.
TCommandsInProgressAction mirevoActionOfMode(TMehrSpurmodus Mode) {
    switch (mirevoBasicModeOf(Mode)) {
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

bool mirevoIsFadeAreaScaleMode(TMehrSpurmodus Mode) {
    // The range test rests on the order of the enumerators: the four scale modes of the fade areas
    // must stay next to each other, with FadeInArea_Start first and FadeoutArea_End last. A mode
    // inserted between them would count as a scale mode too.
    return Mode >= msmMirevoObjectLoadObject_Scale_FadeInArea_Start &&
           Mode <= msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}

bool mirevoIsScaleMode(TMehrSpurmodus Mode) { return Mode == msmScaleCommand || mirevoIsFadeAreaScaleMode(Mode); }

// The scaler's area as it stands becomes its initial area: commands that
// take their scale data anew (from their present places) scale on from
// there instead of jumping back to the mapping of the first area.
void mirevoRestartScalerHere(TCommandListmanager& Manager) {
    // The present data is copied before Scaler_SetData is called, so the area handed back in
    // consists of the values read here, whatever the call does to the scaler's own data.
    const TScalerData Data = Manager.Scaler_Data();
    Manager.Scaler_SetData(Data.Scaler_AreaStart, Data.Scaler_AreaEnd, Data.Scaler_MoveAreaStart, -1, -1);
}

// Mouse keys as the tracks report them.
constexpr int cMirevoKeyLeft = 1;
// The key values are bits, tested with & against MausKeys, so several can be set at once: left
// button with Shift is 1 + 4 = 5.
constexpr int cMirevoKeyRight = 2;
constexpr int cMirevoKeyShift = 4;
// The handles need a command this wide (pixels).
constexpr int cMirevoHandlesMinWidth = 39;
// The preload handle reaches this far below the subtrack's top.
constexpr int cMirevoPreloadHandleRows = 10;
// Cursors of the handles.
constexpr int cMirevoCursorPreload = 164;
constexpr int cMirevoCursorFadeIn = 165;
constexpr int cMirevoCursorFadeOut = 166;
constexpr int cMirevoCursorAudioFadeIn = 135;
constexpr int cMirevoCursorAudioFadeOut = 136;
constexpr int cMirevoCursorPlayFrom = 134;
constexpr int cMirevoCursorVertical = 122;

bool mirevoIsStreamingMediaMode(TMehrSpurmodus Mode) {
    // As with the fade-area modes, this relies on the enumerators' order: every media mode has to
    // lie between Audio_FadeIn and Volume.
    return Mode >= msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeIn &&
           Mode <= msmMirevoObjectLoadObject_Move_StreamingMedia_Volume;
}

// Shift was held at the mouse event that hit the command last (the edit
// that starts there reads it).
bool g_mirevoShiftHeldAtEditStart = false;

void mirevoNoteKeys(TBaseCustomSpurControl* SpurControl) {
    // Without a control or a mouse track the flag is cleared, so a Shift held at an earlier event
    // does not leak into the next edit.
    TMouseEditSpurControl* T = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
    g_mirevoShiftHeldAtEditStart = T && (T->MausKeys & cMirevoKeyShift) != 0;
}

// What the last rebuild of the set saw (one edit at a time).
struct TMirevoASCRebuildState {
    // Set while UpdateCommandsInProgressList runs; a nested call then returns false at once
    // instead of clearing and building the set in the middle of the outer build.
    bool Busy = false;
    // The edit's set is built again at the next chance (a fade-area bound
    // moved).
    bool NeedsRebuild = false;
    // False means there is nothing to compare with: the next update counts as different and as
    // changed, whatever LastMode and LastState hold.
    bool HasLast = false;
    TMehrSpurmodus LastMode = msmIdle;
    TMirevoASCState LastState;
    // The manager's change tags at the last rebuild.
    int LastChangedTag = -1;
    // Both tags are compared in UpdateCommandsInProgressList to see whether anything changed since
    // the last rebuild, which decides whether a new undo step is stored before the edit goes on.
    int LastInProgressChangedTag = -1;
};
// One state shared by all load-object commands, not one for each. Writers are the fade-area drags,
// the build, the update and the two free functions MirevoSetCommandsInProgressListNeedsUpdate and
// MirevoResetCommandsInProgressState.
TMirevoASCRebuildState g_mirevoASCRebuild;

bool mirevoSameASCState(const TMirevoASCState& A, const TMirevoASCState& B) {
    return A.Off == B.Off && A.On == B.On && A.Single == B.Single;
}

}  // namespace

// Asks the command's own handles first and the base class only if none of them answers. A handle
// that starts a drag has already built its set in CalcHandleMehrSpurModus, so that result is
// returned directly; the modes of the base class get their set built here. An exception is logged,
// and the mode found so far is still returned.
TMehrSpurmodus TMirevoObjectLoadObjectCommand::CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                                        TScanCommandMode Mode) {
    TMehrSpurmodus R = msmIdle;
    // The Shift state has to be noted before either path can build the set, because
    // BuildCommandsInProgressList reads it through MirevoReadASCState to decide whether
    // overlapping commands follow.
    mirevoNoteKeys(SpurControl);
    try {
        R = CalcHandleMehrSpurModus(SpurControl, Mode);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CalcCommandMehrSpurModus exception: ") +
                      ExceptionText(std::current_exception()));
    }
    if (R != msmIdle) return R;
    R = TMirevoCustomLoadObjectCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
    try {
        // The track's mode equals R only when the base class really entered the edit. While the
        // mouse merely hovers, R is an offer, the track's mode differs from it and no set is
        // built.
        TMouseEditSpurControl* T = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
        // An edit that starts now (the button is down) takes its commands.
        if (T && R != msmIdle && T->GetMehrSpurModus() == R && mirevoActionOfMode(R) != cipaNull &&
            !CallOr(EditModeServices().SingleModeActive, false))
            BuildCommandsInProgressList(this, R, false);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CalcCommandMehrSpurModus exception: ") +
                      ExceptionText(std::current_exception()));
    }
    return R;
}

// Tests the handles under the mouse and does two things: on hovering it offers a mode by cursor
// and result, and with a button down it starts the drag by setting the track's mode. The branches
// form one chain, so where handles overlap the earlier one wins: preload, the four fade-area
// handles, then the media handles.
TMehrSpurmodus TMirevoObjectLoadObjectCommand::CalcHandleMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                                       TScanCommandMode Mode) {
    if (!SpurControl || CommandDeleted() || !Selected() ||
        !SpurControl->SpurClass().InheritsFrom(TMirevoObjectSpurControl_ClassRef))
        return msmIdle;
    if (Mode != ScanAllModi && Mode != ScanExtendedmodi) return msmIdle;
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    // Handles are looked for only while the track is idle. During a running drag the pointer may
    // cross other handles, and they must not take the edit over.
    if (!T || !Manager || T->GetMehrSpurModus() != msmIdle) return msmIdle;
    QRect Extends;
    if (!IsPosInCommand(SpurControl, T->MausPos, &Extends, true)) return msmIdle;
    // The width is measured in pixels, so it depends on the zoom: a bar from x = 100 to x = 139 is
    // 39 wide and offers no handles, one ending at x = 140 does. On narrower bars the base class
    // alone decides the mode.
    const int xS = T->PositionToPixel(PossibleStartZeit(), false);
    const int xE = T->PositionToPixel(EndZeit(), false);
    if (xE - xS <= cMirevoHandlesMinWidth) return msmIdle;
    const QPoint P = T->MausPos;
    const bool Left = (T->MausKeys & cMirevoKeyLeft) != 0;
    const bool Right = (T->MausKeys & cMirevoKeyRight) != 0;
    const bool Fine = CallOr(EditModeServices().XFineModeActive, false);
    TMehrSpurmodus R = msmIdle;
    // An offer leaves the track's mode alone; it sets the cursor, makes this the manager's actual
    // command and notes the mode as the result. The branches below turn it into a drag when a
    // button is down.
    auto Offer = [&](TMehrSpurmodus Edit, int Cursor) {
        T->SetDefaultCursor(Cursor);
        Manager->SetActualCommand(this);
        R = Edit;
    };
    // A drag of a handle starts: the commands that follow the area join it.
    auto Start = [&](TMehrSpurmodus Edit, int64_t MouseTo) {
        // MouseTo is the position of the grabbed edge, and it has to be the same position that
        // CommandMehrSpurModusVerarbeitung later passes to CalcDeltaX as the base of this mode.
        // With a different one the first mouse move would be measured from the wrong place.
        T->SetMehrSpurModus(Edit);
        R = Edit;
        T->SetMausPosXToBasePos(MouseTo, Fine);
        if (!CallOr(EditModeServices().SingleModeActive, false)) BuildCommandsInProgressList(this, Edit, false);
    };
    // The fade area's commands are stretched over [From, To].
    auto StartScaler = [&](TScalerMode ScalerMode, int64_t From, int64_t To, bool MoveAreaStart) {
        // The outer handles (0 and 3) use smMoveOutside, the inner ones (1 and 2) smIgnoreOutside.
        // MoveAreaStart tells which end of [From, To] is dragged: true for the handles at an
        // area's start (0 and 2), false for those at its end (1 and 3).
        Manager->Scaler_Init(ScalerMode, false, false);
        Manager->Scaler_SetData(From, To, MoveAreaStart, -1, -1);
    };
    const int64_t S = PossibleStartZeit();
    const int64_t E = EndZeit();
    // The handle spans the preload up to just behind the start, in the top 10 rows. With a preload
    // the hit test has room: if the preload begins at x = 100 and the bar at x = 120, it reacts up
    // to x = 106. Without preload both lie at 120 and the second test ends it at x = 121.
    if (T->PositionToPixel(StartZeitMinusPreload(), false) + 6 >= P.x() && P.x() < xS + 2 &&
        P.y() < Extends.top() + cMirevoPreloadHandleRows) {
        Offer(msmMirevoObjectLoadObjectMovePreloadTime, cMirevoCursorPreload);
        if (Left) {
            T->SetMehrSpurModus(R);
            T->SetMausPosXToBasePos(StartZeitMinusPreload(), Fine);
        }
    } else if (HandleRects[0].contains(P)) {
        Offer(msmMirevoObjectLoadObject_Scale_FadeInArea_Start, cMirevoCursorFadeIn);
        if (Left) {
            // An empty fade-in area gets a length of 1 first, so that the scaler has an area to
            // stretch, unless the fade-out area already fills the command and the clamp keeps it
            // at 0. This comes before Start because the build takes its boundaries from the area's
            // end.
            if (FPossibleASCTime_MoveStartZeit < 1) Setze_ASCTime_MoveStartZeit(1);
            Start(R, S);
            StartScaler(smMoveOutside, S, ASC_Position_MoveStartZeit(), true);
        } else if (Right) {
            // The right button replaces the offered scale mode by moving the whole area.
            // mirevoBasicModeOf maps that mode to msmIdle, so the build clears the set and adds
            // nothing.
            Start(msmMirevoObjectLoadObject_Move_FadeInArea, S);
        }
    } else if (HandleRects[1].contains(P)) {
        Offer(msmMirevoObjectLoadObject_Scale_FadeInArea_End, cMirevoCursorFadeIn);
        if (Left) {
            // With an empty fade-in area the handle is offered but the left button starts no drag,
            // since there is no area to stretch; the right button can still pull the bound out
            // through Adjust_FadeInArea.
            if (FPossibleASCTime_MoveStartZeit > 0) {
                Start(R, ASC_Position_MoveStartZeit());
                StartScaler(smIgnoreOutside, S, ASC_Position_MoveStartZeit(), false);
            }
        } else if (Right) {
            Start(msmMirevoObjectLoadObject_Adjust_FadeInArea, ASC_Position_MoveStartZeit());
        }
    } else if (HandleRects[2].contains(P)) {
        Offer(msmMirevoObjectLoadObject_Scale_FadeoutArea_Start, cMirevoCursorFadeOut);
        if (Left) {
            // Same order as on the fade-in side: the area gets its minimum length before Start
            // reads its bound, both for the mouse position and for the boundaries of the set.
            if (FPossibleASCTime_MoveDauer < 1) Setze_ASCTime_MoveDauer(1);
            Start(R, ASC_Position_MoveDauer());
            StartScaler(smIgnoreOutside, ASC_Position_MoveDauer(), E, true);
        } else if (Right) {
            Start(msmMirevoObjectLoadObject_Adjust_FadeOutArea, ASC_Position_MoveDauer());
        }
    } else if (HandleRects[3].contains(P)) {
        Offer(msmMirevoObjectLoadObject_Scale_FadeoutArea_End, cMirevoCursorFadeOut);
        if (Left) {
            if (FPossibleASCTime_MoveDauer < 1) Setze_ASCTime_MoveDauer(1);
            Start(R, E);
            StartScaler(smMoveOutside, ASC_Position_MoveDauer(), E, false);
        } else if (Right) {
            Start(msmMirevoObjectLoadObject_Move_FadeOutArea, E);
        }
    } else if (TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
               M && (StreamAudio() || StreamVideo()) && !M->SourceName().isEmpty()) {
        // The media's handles: audio fades, play-from, playback rate, and the
        // volume strip along the bar's top.
        const struct {
            size_t Handle;
            TMehrSpurmodus Edit;
            int Cursor;
        } MediaHandles[] = {
            {7, msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeIn, cMirevoCursorAudioFadeIn},
            {8, msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeOut, cMirevoCursorAudioFadeOut},
            {4, msmMirevoObjectLoadObject_Move_StreamingMedia_PlayfromPosition, cMirevoCursorPlayFrom},
            {6, msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate, cMirevoCursorVertical},
        };
        // The first media handle containing the mouse wins, so the order of the table settles
        // overlaps. The loop ends there, as a second Offer would replace the cursor and the mode
        // of the first.
        for (const auto& H : MediaHandles) {
            if (!HandleRects[H.Handle].contains(P)) continue;
            Offer(H.Edit, H.Cursor);
            break;
        }
        // The volume strip is what remains when no media handle was hit: the five pixel rows from
        // Extends.top() to Extends.top() + 4.
        if (R == msmIdle && P.y() >= Extends.top() && P.y() <= Extends.top() + 4)
            Offer(msmMirevoObjectLoadObject_Move_StreamingMedia_Volume, cMirevoCursorVertical);
        // Media drags enter their mode without Start: no set of commands is built and the pointer
        // is not moved to an edge. They are measured from the point where the button went down,
        // and the other selected commands are reached through Affected instead.
        if (R != msmIdle && Left) T->SetMehrSpurModus(R);
    }
    return R;
}

// Carries out one mouse move of a running drag. The command handles its own modes here and leaves
// the rest to the base class. For its own modes the pattern is the same: get Delta from the mouse,
// change the values, mark the edit, put the pointer back to the reference point. True means the
// event was dealt with, also when Delta was 0 or an exception was logged.
bool TMirevoObjectLoadObjectCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    if (!SpurControl || !SpurControl->SpurClass().InheritsFrom(TMirevoObjectSpurControl_ClassRef)) return false;
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    if (!T || !Manager || !T->MausMoved) return false;
    // While the mode is on hold the event counts as handled but changes nothing, and the base
    // class does not see it either.
    if (T->GetMehrSpurModusOnHold()) return true;
    const TMehrSpurmodus Mode = T->GetMehrSpurModus();
    const bool Own = Mode == msmMirevoObjectLoadObjectMovePreloadTime ||
                     Mode == msmMirevoObjectLoadObject_Adjust_FadeInArea ||
                     Mode == msmMirevoObjectLoadObject_Adjust_FadeOutArea || mirevoIsFadeAreaScaleMode(Mode) ||
                     Mode == msmMirevoObjectLoadObject_Move_FadeInArea ||
                     Mode == msmMirevoObjectLoadObject_Move_FadeOutArea || mirevoIsStreamingMediaMode(Mode);
    if (!Own) return TMirevoCustomLoadObjectCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    try {
        T->oldStartZeit = PossibleStartZeit();
        T->oldDauer = PossibleDauer();
        // A fade-area bound moved at an earlier mouse event, so which commands follow may have
        // changed. The set is brought up to date before this event's Delta is applied, which keeps
        // the new Delta from reaching commands that no longer belong to it.
        if (g_mirevoASCRebuild.NeedsRebuild && Manager->UpdateCommands_Mode())
            UpdateCommandsInProgressList(this, Mode, true, false);
        const bool Single = CallOr(EditModeServices().SingleModeActive, false);
        const bool Fine = CallOr(EditModeServices().XFineModeActive, false);
        TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl();
        TMehrSpurControlInProgress* Control = Tracks ? Tracks->InProgressControl() : nullptr;
        // Called after the values were set and skipped for a Delta of 0, so a mouse move without
        // effect neither marks the edit for undo nor redraws the command.
        auto NoteEdited = [&] {
            if (Control) Control->SetMerkeUndoVersion(true, true);
            T->EditChangedCommandValues = true;
            Refresh();
        };
        // In single mode this command, otherwise every selected load-object command.
        auto Affected = [&] {
            // The list is never empty and holds this command once: the search may miss it, for
            // instance when it is not selected, and then it is appended at the end.
            std::vector<TMirevoObjectLoadObjectCommand*> List;
            if (Single) {
                List.push_back(this);
                return List;
            }
            TSelCommandSearchStruct Search;
            for (TCustomCommand* C = Manager->FindFirstSelectedCommand(&ClassType(), Search); C;
                 C = Manager->FindNextSelectedCommand(Search))
                if (auto* L = dynamic_cast<TMirevoObjectLoadObjectCommand*>(C); L && !L->CommandDeleted())
                    List.push_back(L);
            if (std::find(List.begin(), List.end(), this) == List.end()) List.push_back(this);
            return List;
        };
        int64_t Delta = 0;
        switch (Mode) {
            case msmMirevoObjectLoadObjectMovePreloadTime:
                // The preload grows to the left, so Delta is subtracted: with a preload of 500,
                // dragging 200 to the left gives Delta = -200 and a preload of 700.
                T->CalcDeltaX(this, StartZeitMinusPreload(), Delta, -1, false, true, true);
                if (Delta == 0) break;
                for (TMirevoObjectLoadObjectCommand* L : Affected())
                    L->SetPreloadTime((L == this || Single ? L->FPossiblePreloadTime : L->FPreloadTime) - Delta);
                NoteEdited();
                T->SetMausPosXToBasePos(StartZeitMinusPreload(), Fine);
                break;
            case msmMirevoObjectLoadObject_Adjust_FadeInArea:
                T->CalcDeltaX(this, ASC_Position_MoveStartZeit(), Delta, -1, false, false, false);
                if (Delta == 0) break;
                // Each command's own area changes by the same Delta and is clamped for itself, so
                // commands with little room stop earlier than the others. An area of 300 with
                // Delta 50 becomes 350 if the fade-out area leaves that much.
                for (TMirevoObjectLoadObjectCommand* L : Affected())
                    L->Setze_ASCTime_MoveStartZeit(L->FPossibleASCTime_MoveStartZeit + Delta);
                g_mirevoASCRebuild.NeedsRebuild = true;
                NoteEdited();
                // The bound is read again rather than computed from Delta, because
                // Setze_ASCTime_MoveStartZeit may have clamped it. The pointer then sits on the
                // real edge, and the next move is measured from there.
                T->SetMausPosXToBasePos(ASC_Position_MoveStartZeit(), Fine);
                break;
            case msmMirevoObjectLoadObject_Adjust_FadeOutArea:
                T->CalcDeltaX(this, ASC_Position_MoveDauer(), Delta, -1, false, false, false);
                if (Delta == 0) break;
                // The fade-out length is counted back from the command's end, so moving its bound
                // to the right shortens it: a length of 400 with Delta 100 becomes 300.
                for (TMirevoObjectLoadObjectCommand* L : Affected())
                    L->Setze_ASCTime_MoveDauer(L->FPossibleASCTime_MoveDauer - Delta);
                g_mirevoASCRebuild.NeedsRebuild = true;
                NoteEdited();
                T->SetMausPosXToBasePos(ASC_Position_MoveDauer(), Fine);
                break;
            case msmMirevoObjectLoadObject_Scale_FadeInArea_Start:
            case msmMirevoObjectLoadObject_Scale_FadeInArea_End:
            case msmMirevoObjectLoadObject_Scale_FadeoutArea_Start:
            case msmMirevoObjectLoadObject_Scale_FadeoutArea_End: {
                // Base is the edge being dragged, in the same assignment of edges to modes that
                // CalcHandleMehrSpurModus used when it placed the pointer.
                const int64_t Base =
                    Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start    ? PossibleStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End    ? ASC_Position_MoveStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ? ASC_Position_MoveDauer()
                                                                                : EndZeit();
                T->CalcDeltaX(this, Base, Delta, -1, false, true, true);
                // The inner bounds never pass each other.
                if (Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End)
                    Delta = std::min(Delta, ASC_Position_MoveDauer() - 1 - ASC_Position_MoveStartZeit());
                else if (Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start)
                    Delta = std::max(Delta, ASC_Position_MoveStartZeit() + 1 - ASC_Position_MoveDauer());
                // The clamp above can use up the whole move. With the fade-in end at 300 and the
                // fade-out start at 500, a Delta of 250 is cut to 199 and the bound stops at 499;
                // the next move to the right is cut to 0 and ends here.
                if (Delta == 0) break;
                // The scaler must know the new Delta before the commands in progress are
                // processed, because they compute their places from the scaler's mapping.
                Manager->Scaler_SetDeltaX(Delta);
                int DeltaY = 0;
                int64_t Total = 0;
                if (!Manager->ProcessCommandsInProgress(this, Mode, Delta, DeltaY, Total)) {
                    // Nothing else in progress (single mode): this command alone.
                    Manager->SetScaler_Action(saScale);
                    // CommandScaler_ScaleExecute changes values only while the action is saScale,
                    // which is why the action is set just before this call.
                    CommandScaler_Scale(false);
                }
                NoteEdited();
                // The edge is looked up anew, since it moved and may have moved by less than
                // Delta; using Base here would pull the pointer back to the old place.
                const int64_t MouseTo =
                    Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start    ? PossibleStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End    ? ASC_Position_MoveStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ? ASC_Position_MoveDauer()
                                                                                : EndZeit();
                T->SetMausPosXToBasePos(MouseTo, Fine);
                break;
            }
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeIn:
                T->CalcDeltaX(this, PossibleStartZeit() + FAudio_FadeInTime, Delta, -1, false, true, true);
                if (Delta == 0) break;
                // The audio fades are changed on this command alone, even with several commands
                // selected; Affected is not used here. The fade-in time is counted from the start,
                // so Delta is added.
                SetAudio_FadeInTime(FAudio_FadeInTime + Delta);
                NoteEdited();
                T->SetMausPosXToBasePos(PossibleStartZeit() + FAudio_FadeInTime, Fine);
                break;
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeOut:
                T->CalcDeltaX(this, EndZeit() - FAudio_FadeOutTime, Delta, -1, false, true, true);
                if (Delta == 0) break;
                // The fade-out time is counted back from the end, so a drag to the right (positive
                // Delta) shortens it.
                SetAudio_FadeOutTime(FAudio_FadeOutTime - Delta);
                NoteEdited();
                T->SetMausPosXToBasePos(EndZeit() - FAudio_FadeOutTime, Fine);
                break;
            case msmMirevoObjectLoadObject_Move_StreamingMedia_PlayfromPosition:
            case msmMirevoObjectLoadObject_Move_StreamingMedia_PlaytoPosition:
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate:
            case msmMirevoObjectLoadObject_Move_StreamingMedia_Volume: {
                // Media drags go from the point where the button went down,
                // without snapping; the pointer returns there each time.
                TBaseCustomSubTracksSpurControl* Sub = SubTracksTrackOf(SpurControl);
                const QPoint Down = Sub ? Sub->MausDownPos() : T->MausPosOld;
                const bool Vertical = Mode == msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate ||
                                      Mode == msmMirevoObjectLoadObject_Move_StreamingMedia_Volume;
                // Vertical drags count one step for each full 10 pixels, upwards positive: 25
                // pixels up give (25) / 10 = 2 steps, which is 0.02 on the playback rate or the
                // volume factor. Horizontal drags take the difference of the two timeline
                // positions.
                Delta = Vertical ? int64_t((Down.y() - T->MausPos.y()) / 10)
                                 : T->PixelToPosition(T->MausPos.x(), false) - T->PixelToPosition(Down.x(), false);
                // Below one step the pointer is left where it is, so small vertical moves add up
                // until 10 pixels are reached. Returning it to the button-down point here would
                // make slow drags have no effect.
                if (Delta == 0) break;
                for (TMirevoObjectLoadObjectCommand* L : Affected()) {
                    TQMX_StreamingMediaDataObject* M = L->FStreamingMediaDataObject.get();
                    const bool Audio = L->StreamAudio();
                    // Selected commands without a media object, or with both streams switched off,
                    // are passed over; they do not stop the others from being changed.
                    if (!M || !(Audio || L->StreamVideo())) continue;
                    if (Mode == msmMirevoObjectLoadObject_Move_StreamingMedia_PlayfromPosition)
                        M->SetPlayFromPos(M->PlayFromPos() + Delta);
                    else if (Mode == msmMirevoObjectLoadObject_Move_StreamingMedia_PlaytoPosition)
                        M->SetPlayToPos(M->PlayToPos() + Delta);
                    else if (Mode == msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate)
                        M->SetPlaybackRate(M->PlaybackRate() + double(Delta) * 0.01);
                    else if (Audio)
                        M->SetAudioMasterVolumeFactor(M->AudioMasterVolumeFactor() + double(Delta) * 0.01);
                    // Besides the edited command, which NoteEdited refreshes, the others need a
                    // refresh of their own when they play a file without the live clock.
                    if (M->SourceType() == smstFileNameURL && !M->FUseLiveClock) L->Refresh();
                }
                NoteEdited();
                if (Sub) Sub->SetMausToDownPos();
                break;
            }
            default:
                // Moving a whole fade area is offered but changes nothing.
                break;
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CommandMehrSpurModusVerarbeitung exception: ") +
                      ExceptionText(std::current_exception()));
    }
    return true;
}

// Keeps the fade-in area between 0 and what the fade-out area leaves of the duration. With a
// duration of 1000 and a fade-out of 400, a value of 700 becomes 600. If the duration has shrunk
// below the fade-out length, the inner max makes the upper limit 0 instead of a negative number.
void TMirevoObjectLoadObjectCommand::Setze_ASCTime_MoveStartZeit(int64_t Value) {
    Value = Value < 0 ? 0 : std::min(Value, std::max<int64_t>(0, PossibleDauer() - FPossibleASCTime_MoveDauer));
    SetASCTime_MoveStartZeit(Value);
}

// Mirror of Setze_ASCTime_MoveStartZeit, with the fade-in length as the reserved part. Both look
// at the other area's present value, so when both are to change the order matters: the area that
// shrinks has to go first to make room for the other.
void TMirevoObjectLoadObjectCommand::Setze_ASCTime_MoveDauer(int64_t Value) {
    Value = Value < 0 ? 0 : std::min(Value, std::max<int64_t>(0, PossibleDauer() - FPossibleASCTime_MoveStartZeit));
    SetASCTime_MoveDauer(Value);
}

// This only leaves a request. The set is rebuilt at the next mouse move of one of the command's
// own modes, or at the next UpdateCommandsInProgressList that gets as far as comparing the state.
void MirevoSetCommandsInProgressListNeedsUpdate() { g_mirevoASCRebuild.NeedsRebuild = true; }

// Goes further than the request above: with HasLast cleared, the next update also forgets the last
// mode and ASC state, and it does not close the edit so far as an undo step of its own, since that
// needs a known last state.
void MirevoResetCommandsInProgressState() {
    g_mirevoASCRebuild.HasLast = false;
    g_mirevoASCRebuild.NeedsRebuild = true;
}

// The single shared set of boundaries of the running edit. BuildCommandsInProgressList overwrites
// it for its master; MirevoASCBoundariesOf and MirevoSelectedLoadObjectAction read it, so they
// give meaningful answers only after that assignment.
TMirevoASCBoundaries& MirevoASCBoundaries() {
    static TMirevoASCBoundaries B;
    return B;
}

// Starts from C's own fade-area ends and replaces each by the edit's boundary if that lies
// strictly inside C. Example: C from 100 to 900 with own ends 200 and 800, edit boundaries 500 and
// 800: the result is 500 and 800. A command from 1000 to 2000 keeps its own ends. With MarkerOnly
// the replacement happens only when a marker set the boundary and lies inside C.
std::pair<int64_t, int64_t> MirevoASCBoundariesOf(const TMirevoObjectLoadObjectCommand& C, bool MarkerOnly) {
    const TMirevoASCBoundaries& B = MirevoASCBoundaries();
    const auto Inside = [&C](int64_t P) { return C.PossibleStartZeit() < P && P < C.EndZeit(); };
    std::pair<int64_t, int64_t> R{C.ASC_Position_MoveStartZeit(), C.ASC_Position_MoveDauer()};
    if (MarkerOnly && !(B.MarkerPosition >= 0 && Inside(B.MarkerPosition))) return R;
    if (Inside(B.MoveStartZeit)) R.first = B.MoveStartZeit;
    if (Inside(B.MoveDauer)) R.second = B.MoveDauer;
    return R;
}

TCommandsInProgressAction TMirevoObjectLoadObjectCommand::Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                                                   TMehrSpurmodus CheckEditMode) {
    // The boundaries are the edit's where they fall inside this command, so a user marker inside
    // the master also decides for the value commands. The range passed on includes the preload on
    // both sides.
    const auto [MoveStart, MoveEnd] = MirevoASCBoundariesOf(*this, false);
    return CiP_Calc_cipActionForCommand(CheckCommand, CheckEditMode, MoveStart, MoveEnd, StartZeitMinusPreload(),
                                        EndZeitPlusPreload());
}

// Without the main window service the mode counts as 0 and the state is Off. Off and On can both
// be true, in single mode with mode 1, so Off has to be tested first. With mode 1 and Shift held
// neither is set: selected commands still follow, while the search for overlapping unselected ones
// is left out.
TMirevoASCState MirevoReadASCState(bool ShiftHeld) {
    const int Mode = CallOr(MainWindowServices().ASCMode, 0);
    TMirevoASCState S;
    S.Off = Mode == 0 || CallOr(EditModeServices().SingleModeActive, false);
    S.On = Mode == 1 && !ShiftHeld;
    S.Single = Mode == 2;
    return S;
}

// Decides what an unselected C does when P is edited, in one of the three basic modes. The tests
// go from special to general and the first one that returns wins, so their order is part of the
// result. The examples below use a P from 100 to 500 with its fade-in area ending at 200 and its
// fade-out area starting at 400.
TCommandsInProgressAction MirevoConnectedLoadObjectAction(TMehrSpurmodus Mode, const TMirevoObjectLoadObjectCommand& C,
                                                          const TMirevoObjectLoadObjectCommand& P) {
    const int64_t CS = C.PossibleStartZeit(), CE = C.EndZeit();
    const int64_t CAS = C.ASC_Position_MoveStartZeit(), CAD = C.ASC_Position_MoveDauer();
    const int64_t PS = P.PossibleStartZeit(), PE = P.EndZeit();
    const int64_t PAS = P.ASC_Position_MoveStartZeit(), PAD = P.ASC_Position_MoveDauer();
    // C spans P with both its fade areas outside: it stays.
    if (CAS < PS && CAD > PE) return cipaNull;
    // On a start edit it is enough that C's fade-in ends before P starts and C runs past P's end;
    // the next line is the mirror case for an end edit.
    if (Mode == msmMoveStartZeit && CAS < PS && CE > PE) return cipaNull;
    if (Mode == msmMoveDauer && CS < PS && CAD > PE) return cipaNull;
    // C lies in P's fade-in area.
    if (CS <= PAS && CAS >= PS) {
        // C from 150 to 300 with its fade-in ending at 170 starts inside P's fade-in area, so its
        // start follows P's start. An end edit returns nothing in this block and goes on to the
        // tests below.
        if (Mode == msmMoveStartZeit) return cipaMoveStartZeit;
        // If C's fade-out begins behind P's end, as with C from 150 to 700 and a fade-out from
        // 650, only C's start goes along and its end stays where it is.
        if (Mode == msmMoveCommand) return CAD > PE ? cipaMoveStartZeit : cipaMoveCommand;
    }
    // C lies in P's fade-out area.
    if (CAD <= PE && CE >= PAD) {
        if (Mode == msmMoveDauer) return cipaMoveDauer;
        if (Mode == msmMoveCommand) return CAS < PS ? cipaMoveStartZeit : cipaMoveCommand;
    }
    // C reaches over P's start.
    if (CS < PS && CE >= PS) {
        // C from 0 to 150 with its fade-out from 130 fades out within P's fade-in area (130 <=
        // 200), so its end follows P's start and the overlap of the two fades is kept.
        if (Mode == msmMoveStartZeit) return CAD <= PAS ? cipaMoveDauer : cipaNull;
        if (Mode == msmMoveDauer) return CE >= PAD ? cipaMoveDauer : cipaNull;
        if (Mode == msmMoveCommand) return cipaMoveDauer;
        return cipaNull;
    }
    // C reaches over P's end.
    if (CE > PE && CS <= PE) {
        // The mirror case: on an end edit, C from 450 to 900 with its fade-in ending at 480 has
        // that end behind 400, where P's fade-out begins, so C's start follows P's end.
        if (Mode == msmMoveStartZeit) return CS <= PAS ? cipaMoveStartZeit : cipaNull;
        if (Mode == msmMoveDauer) return CAS >= PAD ? cipaMoveStartZeit : cipaNull;
        if (Mode == msmMoveCommand) return cipaMoveStartZeit;
        return cipaNull;
    }
    // What is left lies in P's middle part, such as C from 250 to 350, or has no touching edge: it
    // goes along with a whole move and stays on start and end edits.
    return Mode == msmMoveCommand ? cipaMoveCommand : cipaNull;
}

namespace {

// What another selected load-object command C does when the master is
// edited in Mode, by its place to the edit's boundaries.
TCommandsInProgressAction MirevoSelectedLoadObjectAction(TMehrSpurmodus Mode, const TMirevoObjectLoadObjectCommand& C,
                                                         const TMirevoObjectLoadObjectCommand& Master) {
    // Places are compared with the shared boundaries, not with the master's own fade areas, so a
    // user marker counts here as well. BuildCommandsInProgressList has to set them before it calls
    // this.
    const TMirevoASCBoundaries& B = MirevoASCBoundaries();
    const int64_t PS = B.MoveStartZeit, PD = B.MoveDauer;
    const int64_t CS = C.PossibleStartZeit(), CE = C.EndZeit();
    const int64_t CAS = C.ASC_Position_MoveStartZeit(), CAD = C.ASC_Position_MoveDauer();
    const bool StartSide = Mode == msmMoveStartZeit || Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start ||
                           Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End;
    const bool EndSide = Mode == msmMoveDauer || Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ||
                         Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
    // A whole move or scale takes every selected command along entirely. The mode here is the
    // unreduced edit mode: the fade-area scale modes match neither msmMoveStartZeit nor
    // msmMoveDauer and can therefore reach only the two tests for fully outside commands further
    // down.
    if (Mode == msmMoveCommand || Mode == msmScaleCommand) return cipaMoveCommand;
    if (Mode == msmMoveDauer && CAS >= PD) return cipaMoveCommand;
    // C begins at or before the start boundary and reaches into the edited side, so its start
    // moves. With the boundary at 200 and a master starting at 100, C from 120 to 600 with a
    // fade-in end at 150 qualifies, since 150 >= 100.
    if (Mode == msmMoveStartZeit && CS <= PS && (CAS >= Master.PossibleStartZeit() || CE > PS))
        return cipaMoveStartZeit;
    if (Mode == msmMoveStartZeit && CAD <= PS) return cipaMoveCommand;
    if (Mode == msmMoveDauer && ((CAD <= Master.EndZeit() && CE >= PD) || (CS < PD && CE >= PD))) return cipaMoveDauer;
    // Commands entirely behind the end boundary, or entirely before the start boundary, shift as a
    // whole and keep their length. This also applies to the fade-area scale modes.
    if (EndSide && CS >= PD) return cipaMoveCommand;
    if (StartSide && CE <= PS) return cipaMoveCommand;
    return cipaNull;
}

}  // namespace

// The value commands of Owner's address that belong to it join the set with
// the action Owner gives them for Mode.
void TMirevoObjectLoadObjectCommand::AddOwnCommandsInProgress(TMirevoObjectLoadObjectCommand* Owner,
                                                              TMehrSpurmodus Mode) {
    // Goes through the lists of all object track classes at Owner's address except the load-object
    // class itself, whose commands are placed by BuildCommandsInProgressList. Commands already in
    // progress are skipped, so calling this for several owners adds nothing twice and the first
    // action given stays.
    auto* Manager = dynamic_cast<TCommandListmanager*>(Owner->ParentCommandListManager());
    if (!Manager) return;
    const int64_t From = Owner->StartZeitMinusPreload();
    const int64_t To = Owner->EndZeitPlusPreload();
    for (const TCustomCommandClass* Class : MirevoObjectTrackCommandClasses()) {
        if (Class == &TMirevoObjectLoadObjectCommand::Class()) continue;
        TCommandList* List = Manager->GetCommandList(*Class, Owner->Address(), false);
        for (int i = 0; List && i < List->CommandCount(); ++i) {
            TCustomCommand* C = List->GetCommand(i);
            if (!C || C->CommandDeleted() || Manager->IsCommandInProgress(C)) continue;
            // Ending the loop at the first command behind the range relies on the list being
            // ordered by position; commands before the range are only skipped, as later ones can
            // still reach into it.
            if (C->GetMinPosition() > To) break;
            if (C->GetMaxPosition() < From || !C->CommandInProgressContinue()) continue;
            // The action comes from Owner's view of the command, which includes the edit's
            // boundaries. cipaNull means it stays where it is and is left out of the set.
            const TCommandsInProgressAction A = Owner->Calc_cipActionForCommand(C, Mode);
            if (A != cipaNull) Manager->AddCommandInProgress(C, A, false);
        }
    }
}

namespace {

// One search for the commands that follow an edit: Escape cancels it, and
// it gives up after 10 s (a search that long is caught in a loop).
struct TMirevoASCSearch {
    static constexpr int64_t cTimeoutMS = 10000;
    int64_t StartTick = GlobalGetTickCount();
    bool Canceled = false;
    bool TimedOut = false;
    // Once it has returned false it keeps doing so, so every nested loop can ask again and leave
    // in turn, and the timeout is logged a single time.
    bool Continue() {
        if (Canceled || TimedOut) return false;
        if (CallOr(WindowLayerServices().EscapePressed, false)) {
            Canceled = true;
            return false;
        }
        if (GlobalGetTickCount() - StartTick >= cTimeoutMS) {
            TimedOut = true;
            TrackHintText(QStringLiteral(
                "TMirevoObjectLoadObjectCommand.BuildCommandsInProgress failed: Timeout! (Endless recursive call?!)"));
            return false;
        }
        return true;
    }
};

}  // namespace

// Builds the set anew in a fixed order: clear, read the ASC state, set the boundaries, add the
// master and its value commands, then the other selected load-object commands with theirs, then
// other selected commands, and finally, with ASC on, the overlapping unselected ones. Earlier
// steps win, since a command already in progress is not added again.
void TMirevoObjectLoadObjectCommand::BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand,
                                                                 TMehrSpurmodus EditMode, bool /*UpdateModeState*/) {
    auto* Master = dynamic_cast<TMirevoObjectLoadObjectCommand*>(SuperMasterCommand);
    auto* Manager = Master ? dynamic_cast<TCommandListmanager*>(Master->ParentCommandListManager()) : nullptr;
    if (!Manager) return;
    // If the access is not granted the method leaves before clearing, so the present set stays as
    // it is.
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    // The mode is replaced further down while the set is built and put back at the end.
    const TMehrSpurmodus OldMode = CiP_MehrSpurModus();
    TrackHintText(QStringLiteral("Auto selecting commands (ESC to cancel)..."));
    TMirevoASCSearch Asc;
    const auto Finished = qScopeGuard([&Asc] {
        TrackHintText((Asc.Canceled ? QStringLiteral("ASC canceled...") : QStringLiteral("ASC finished OK...")) +
                      QStringLiteral("  (") + QString::number(GlobalGetTickCount() - Asc.StartTick) +
                      QStringLiteral("ms)"));
    });
    try {
        // Clearing comes before all decisions, so with ASC off, or in a mode that takes nothing
        // along, no commands of an earlier edit stay in the set.
        Manager->ClearCommandsInProgress(Master, true);
        // "ASC: Off" (or the single mode): the command is edited alone.
        TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl();
        const TMirevoASCState ASC = MirevoReadASCState(g_mirevoShiftHeldAtEditStart);
        // The state is stored before the return for ASC off. IdleAction compares with it, and
        // without this it would find a difference again on every idle call.
        FLastASCState = ASC;
        FASCStateRead = true;
        g_mirevoASCRebuild.HasLast = true;
        g_mirevoASCRebuild.LastMode = EditMode;
        g_mirevoASCRebuild.LastState = ASC;
        if (ASC.Off) return;
        // The boundaries start as the master's fade-area ends; moving its
        // start or end with the user marker shown inside it, the marker is
        // the boundary of that side.
        TMirevoASCBoundaries& Bounds = MirevoASCBoundaries();
        // The assignment also resets MarkerPosition to -1, so a marker used by an earlier edit no
        // longer counts for MirevoASCBoundariesOf.
        Bounds = {Master->ASC_Position_MoveStartZeit(), Master->ASC_Position_MoveDauer(), -1};
        if (Master->Selected() && (EditMode == msmMoveStartZeit || EditMode == msmMoveDauer)) {
            TMehrSpurControlSnapping* Marker = Tracks ? Tracks->SnappingControl() : nullptr;
            // A hidden or absent marker gives -1, which then fails the test for lying inside the
            // master.
            const int64_t P = Marker && Marker->UserMarkerVisible() ? Marker->UserMarkerPosition() : -1;
            if (P > Master->PossibleStartZeit() && P < Master->EndZeit()) {
                Bounds.MarkerPosition = P;
                // The other boundary is pushed along where needed, so that MoveStartZeit stays at
                // or before MoveDauer. With boundaries 200 and 800, a marker at 500 gives 500 and
                // 800 on a start edit; a marker at 850 gives 850 and 850.
                if (EditMode == msmMoveStartZeit) {
                    Bounds.MoveStartZeit = P;
                    Bounds.MoveDauer = std::max(Bounds.MoveDauer, P);
                } else {
                    Bounds.MoveDauer = P;
                    Bounds.MoveStartZeit = std::min(Bounds.MoveStartZeit, P);
                }
            }
        }
        const TCommandsInProgressAction MasterAction = mirevoActionOfMode(EditMode);
        // Both conditions are tested before the mode is set below, so leaving here needs no
        // restoring. The set stays empty.
        if (MasterAction == cipaNull || !Master->Selected()) return;
        SetCiP_MehrSpurModus(EditMode);
        // The master goes in first, so that the checks for commands already in progress pass over
        // it in all later steps.
        Manager->AddCommandInProgress(Master, MasterAction, false);
        // The master's value commands are placed by the basic mode, while the other selected
        // load-object commands get the full EditMode, because for them scaling a fade area and
        // moving an edge have different results.
        const TMehrSpurmodus Mode = mirevoBasicModeOf(EditMode);
        AddOwnCommandsInProgress(Master, Mode);
        // Only commands of the master's track and of the tracks selected
        // like it join.
        const bool MasterTrackSelected = Tracks && Tracks->ExistsSelectedTrackOfClassAndAddress(
                                                       TMirevoObjectSpurControl_ClassRef, Master->Address());
        // A command on the master's own object track may join in any case. Elsewhere the track
        // must exist and be selected exactly when the master's track is: with the master's track
        // selected, commands on unselected tracks stay out, and the other way round.
        const auto Allowed = [&](TCustomCommand* C) {
            const TClassRef& TrackClass = C->ClassType().SpurControlClass();
            if (&TrackClass == &TMirevoObjectSpurControl_ClassRef && C->Address() == Master->Address()) return true;
            return Tracks && Tracks->ExistsTrackOfClassAndAddress(TrackClass, C->Address()) &&
                   Tracks->ExistsSelectedTrackOfClassAndAddress(TrackClass, C->Address()) == MasterTrackSelected;
        };
        // The other selected commands: a load-object command follows as its
        // place to the edit's boundaries asks, with its own commands; any
        // other command as the master places it, unless its own selected
        // load-object command brings it.
        TSelCommandSearchStruct Search;
        // The selection is gathered once, before any command is added, and both passes below work
        // on this list: load-object commands first, then the rest.
        std::vector<TCustomCommand*> Selection;
        for (TCustomCommand* C = Manager->FindFirstSelectedCommand(nullptr, Search); C;
             C = Manager->FindNextSelectedCommand(Search))
            if (C != Master && !C->CommandDeleted()) Selection.push_back(C);
        std::vector<TMirevoObjectLoadObjectCommand*> Others;
        for (TCustomCommand* C : Selection) {
            auto* L = dynamic_cast<TMirevoObjectLoadObjectCommand*>(C);
            if (!L || Manager->IsCommandInProgress(L) || !Allowed(L) || !L->CommandInProgressContinue()) continue;
            const TCommandsInProgressAction A = MirevoSelectedLoadObjectAction(EditMode, *L, *Master);
            if (A == cipaNull) continue;
            Manager->AddCommandInProgress(L, A, false);
            // The value commands of L follow the action L itself got, not the master's mode. If
            // the master's start moves and L shifts as a whole, L's value commands are placed for
            // a whole move.
            AddOwnCommandsInProgress(L, A == cipaMoveStartZeit ? msmMoveStartZeit
                                        : A == cipaMoveDauer   ? msmMoveDauer
                                                               : msmMoveCommand);
            Others.push_back(L);
        }
        for (TCustomCommand* C : Selection) {
            if (dynamic_cast<TMirevoObjectLoadObjectCommand*>(C) || Manager->IsCommandInProgress(C) || !Allowed(C) ||
                !C->CommandInProgressContinue())
                continue;
            TCustomCommand* Reference = nullptr;
            int AddressDiff = 0, ConnectionDiff = 0;
            bool Direct = false;
            // If the load-object command that C refers to is selected, that command has already
            // decided about C in the first pass, even if the decision was to leave C alone; the
            // master must not overrule it.
            if (C->FindReferenceLoadObjectCommand(Reference, -1, false, false, AddressDiff, ConnectionDiff, Direct) &&
                Reference && Reference->Selected())
                continue;
            const TCommandsInProgressAction A = Master->Calc_cipActionForCommand(C, Mode);
            if (A == cipaNull) continue;
            // A wave command may bring itself in through its slaves; when
            // AddSlavesToCommandsInProgress returns true, C is not added here.
            if (auto* Wave = dynamic_cast<TWaveReferenceCommand*>(C); Wave && Wave->AddSlavesToCommandsInProgress(Mode))
                continue;
            Manager->AddCommandInProgress(C, A, false);
        }
        // "ASC: On" without Shift: unselected load-object commands of other
        // addresses that overlap an edited one in time follow it as their
        // place asks, with their own commands; only on tracks selected like
        // the master's. Each edited command (the master, then the other
        // selected ones) brings its own; a command is examined once. Escape
        // cancels the search, and it gives up after 10 s.
        std::unordered_set<TCustomCommand*> Before;
        for (int i = 0, Count = Manager->CommandsInProgressCount(); i < Count; ++i)
            Before.insert(Manager->CommandInProgress(i));
        if (ASC.On) {
            // Pairs each edited command with the basic mode it really undergoes, so a command that
            // follows only with its end brings just the neighbours of its end. A missing progress
            // object counts as a whole move.
            std::vector<std::pair<TMirevoObjectLoadObjectCommand*, TMehrSpurmodus>> Edited{{Master, Mode}};
            for (TMirevoObjectLoadObjectCommand* L : Others) {
                const int Action = L->CommandInProgressObject() ? L->CommandInProgressObject()->Action : cipaNull;
                Edited.push_back({L, Action == cipaMoveStartZeit ? msmMoveStartZeit
                                     : Action == cipaMoveDauer   ? msmMoveDauer
                                                                 : msmMoveCommand});
            }
            std::unordered_set<TCustomCommand*> Examined(Before.begin(), Before.end());
            for (const auto& [P, PMode] : Edited) {
                if (!Asc.Continue()) break;
                // Tries the object track addresses 0 to 299 without the master's own. The two
                // flags are enough as loop condition; Escape and the clock are asked through
                // Continue inside.
                for (int Address = 0; Address < 300 && !Asc.Canceled && !Asc.TimedOut; ++Address) {
                    if (Address == Master->Address() || !Tracks ||
                        !Tracks->ExistsTrackOfClassAndAddress(TMirevoObjectSpurControl_ClassRef, Address) ||
                        Tracks->ExistsSelectedTrackOfClassAndAddress(TMirevoObjectSpurControl_ClassRef, Address) !=
                            MasterTrackSelected)
                        continue;
                    TCommandList* List =
                        Manager->GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Address, false);
                    for (int i = 0; List && i < List->CommandCount(); ++i) {
                        auto* X = dynamic_cast<TMirevoObjectLoadObjectCommand*>(List->GetCommand(i));
                        if (!X || X->CommandDeleted() || X->Selected() || Examined.count(X) ||
                            !X->CommandInProgressContinue())
                            continue;
                        // Again an early end that needs a list ordered by position. Commands that
                        // merely touch count as overlapping: with P from 100 to 500, an X from 500
                        // to 800 passes both this and the next test.
                        if (X->PossibleStartZeit() > P->EndZeit()) break;
                        if (X->EndZeit() < P->PossibleStartZeit()) continue;
                        if (!Asc.Continue()) break;
                        // Noted before the action is known, so the first edited command that
                        // overlaps X decides for good. If it answers cipaNull, a later edited
                        // command does not get X either.
                        Examined.insert(X);
                        const TCommandsInProgressAction A = MirevoConnectedLoadObjectAction(PMode, *X, *P);
                        if (A == cipaNull) continue;
                        Manager->AddCommandInProgress(X, A, false);
                        AddOwnCommandsInProgress(X, mirevoBasicModeOf(A == cipaMoveStartZeit ? msmMoveStartZeit
                                                                      : A == cipaMoveDauer   ? msmMoveDauer
                                                                                             : msmMoveCommand));
                    }
                }
            }
        }
        // A whole move takes the value commands to the new address too; what
        // follows from other object tracks keeps its address.
        for (int i = 0, Count = Manager->CommandsInProgressCount(); i < Count; ++i) {
            TCustomCommand* C = Manager->CommandInProgress(i);
            if (!C) continue;
            // Changing the address is allowed to the master in every mode, and on a whole move to
            // the commands that were in the set before the overlap search.
            Manager->SetCommandsInProgressMoveAddressAllowed(
                i, C == Master || (MasterAction == cipaMoveCommand && Before.count(C) > 0));
            // The position data are computed last, when the set is complete and every command has
            // its action.
            C->CalcCheckPositionData(C->CommandInProgressObject()->CheckPositionData);
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Master->Address()) +
                      QStringLiteral("]).BuildCommandsInProgressList/ASC exception: ") +
                      ExceptionText(std::current_exception()));
    }
    // Also reached after an exception, since the catch above only logs. There is no return between
    // setting the mode and this line, and it must stay that way or the mode of this edit would
    // remain set.
    SetCiP_MehrSpurModus(OldMode);
}

// Rebuilds the set when the mode, the ASC state or a request calls for it, and cuts the edit into
// undo steps at that point. Returns true only if BuildCommandsInProgressList was called; clearing
// the set, or finding nothing to do, gives false.
bool TMirevoObjectLoadObjectCommand::UpdateCommandsInProgressList(TCustomCommand* BaseCommand, TMehrSpurmodus Mode,
                                                                  bool UndoMerken, bool Forced) {
    TMirevoASCRebuildState& R = g_mirevoASCRebuild;
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    if (R.Busy || !Manager) return false;
    R.Busy = true;
    bool Built = false;
    try {
        TCommandAccess Access(Manager, false);
        if (Access.Granted()) {
            // A base command that neither owns the set nor is the manager's selected command has
            // no claim to it: the set is cleared and not built again.
            if (BaseCommand != Manager->CommandsInProgressOwner() && BaseCommand != Manager->SelectedCommand()) {
                Manager->ClearCommandsInProgress(nullptr, false);
            } else {
                const TMirevoASCState State = MirevoReadASCState(g_mirevoShiftHeldAtEditStart);
                TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl();
                TMehrSpurControlInProgress* Control = Tracks ? Tracks->InProgressControl() : nullptr;
                // msmIdle from the caller stands for "the mode of the edit in progress";
                // IdleAction uses this, as it does not know the mode.
                if (Mode == msmIdle && Control) Mode = Control->MehrSpurModus();
                // Has to be computed before the build, because BuildCommandsInProgressList itself
                // overwrites LastMode and LastState.
                const bool Differs = !R.HasLast || Mode != R.LastMode || !mirevoSameASCState(State, R.LastState);
                if (Forced || Differs || R.NeedsRebuild) {
                    // Runs when this block is left, by an exception too. The old values are thus
                    // available for the comparisons below, and the tags are read after the build,
                    // so changes made by the build itself do not count as changes next time.
                    const auto Remember = qScopeGuard([&] {
                        R.HasLast = true;
                        R.LastMode = Mode;
                        R.LastState = State;
                        R.NeedsRebuild = false;
                        R.LastChangedTag = Manager->LastChangedTag();
                        R.LastInProgressChangedTag = Manager->CommandInProgressLastChangedTag();
                        FLastASCState = State;
                        FASCStateRead = true;
                    });
                    // The mode is used as an index into the name table and is therefore limited to
                    // its range; a value past the end gets the last name.
                    const QString UndoText =
                        QString::fromUtf8(MehrSpurModusNames[std::clamp(int(Mode), 0, MehrSpurModusCount - 1)]);
                    const auto UndoStep = [&](bool IsBeforeAction) {
                        if (Manager->OnUndoMerken) Manager->OnUndoMerken(UndoText, IsBeforeAction, true, false);
                    };
                    bool Changed = !R.HasLast || Manager->LastChangedTag() != R.LastChangedTag ||
                                   Manager->CommandInProgressLastChangedTag() != R.LastInProgressChangedTag ||
                                   State.Single != R.LastState.Single || State.On != R.LastState.On;
                    // The edit changed the command and its mode or the ASC
                    // state changes now: what it did so far becomes an undo
                    // step of its own (the state after it) ...
                    if (UndoMerken && Control && Control->SelectedCommandWasEdited() && Differs && R.HasLast) {
                        Changed = true;
                        UndoStep(false);
                        Control->ResetSelectedCommandWasEdited();
                    }
                    // ... and the rest of it starts the next one. Changes not
                    // stored yet keep the step before them as it is (a second
                    // step before would take its place).
                    const bool StepBefore = Changed && !(Control && Control->SelectedCommandWasEdited());
                    const bool MacroLoading = GlobalMediaManager && GlobalMediaManager->IsMacroLoading.load();
                    // Determined before the set is cleared or rebuilt, as it asks who owns the set
                    // now.
                    const bool Scaling = Manager->Scaler_Active() && mirevoIsScaleMode(Mode) &&
                                         Manager->CommandsInProgressOwner() == this;
                    // While a macro is loading the set is handled as with ASC off, so no other
                    // commands are collected.
                    if (State.Off || MacroLoading) {
                        // A scaling edit goes on with this command alone (its
                        // scaler stays).
                        Manager->ClearCommandsInProgress(Scaling ? this : nullptr, true);
                        if (Scaling) mirevoRestartScalerHere(*Manager);
                        if (StepBefore) UndoStep(true);
                    } else if (Mode != msmIdle) {
                        BuildCommandsInProgressList(this, Mode, false);
                        // A scaling edit goes on from where its area stands:
                        // the commands it now takes start from their places.
                        if (Scaling) mirevoRestartScalerHere(*Manager);
                        Built = true;
                        if (StepBefore) UndoStep(true);
                    }
                }
            }
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).UpdateCommandsInProgressList/ASC exception: ") +
                      ExceptionText(std::current_exception()));
    }
    // Reached after an exception as well; if the flag stayed set, every later update would return
    // at once and the set would no longer follow the edit.
    R.Busy = false;
    return Built;
}

// Notices a change of the ASC mode or of the single mode while the mouse rests during an edit,
// when no mouse event would bring the set up to date. Shift is taken as noted at the last mouse
// event, so pressing it in between changes nothing here.
void TMirevoObjectLoadObjectCommand::IdleAction(int64_t IdleTime) {
    TMirevoCustomLoadObjectCommand::IdleAction(IdleTime);
    try {
        auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
        if (CommandDeleted() || !Manager || !Manager->AllowCommandsAccess_Mode()) return;
        // Only an edit of this command in progress whose ASC state changed.
        if (Manager->CommandsInProgressOwner() != this || !FASCStateRead) return;
        if (mirevoSameASCState(MirevoReadASCState(g_mirevoShiftHeldAtEditStart), FLastASCState)) return;
        UpdateCommandsInProgressList(this, msmIdle, true, false);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand.IdleAction exception: ") +
                      ExceptionText(std::current_exception()));
    }
}

// ---------------------------------------------------------------------------
// Snapping and scaling
// ---------------------------------------------------------------------------

TCommandScalerDataClass TMirevoCustomLoadObjectCommandClass::CommandScalerDataClass() const {
    // The scaling methods below cast CommandScalerData() to this type and do nothing if the cast
    // fails, so the class returned here has to match them.
    return &TMirevoObjectLoadObjectCommandScalerData::Create;
}

// Offers the command's places as snap targets for another command's edge. R and BestDistance run
// through all the candidates, starting with those of the base class, so each new one competes with
// the best so far. The command offers nothing to itself, or a dragged edge could stick to its own
// old place.
int64_t TMirevoObjectLoadObjectCommand::FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos,
                                                         int64_t MaxPos, int64_t& BestDistance,
                                                         TCustomCommand* SourceCommand) {
    if (SourceCommand == this) return Current;
    int64_t R =
        TMirevoCustomLoadObjectCommand::FindSnapPosition(Source, Current, MinPos, MaxPos, BestDistance, SourceCommand);
    const auto Offer = [&](int64_t Candidate) {
        R = CheckSnapPosition(Source, Candidate, R, MinPos, MaxPos, BestDistance);
    };
    const int64_t S = PossibleStartZeit();
    const int64_t E = EndZeit();
    if (FPossiblePreloadTime >= MinPreloadTime) Offer(S - MinPreloadTime);
    // The bounds of the fade areas are offered only where they differ from the command's ends; for
    // empty areas they would repeat a place.
    if (ASC_Position_MoveStartZeit() != S) Offer(ASC_Position_MoveStartZeit());
    if (ASC_Position_MoveDauer() != GetMaxPosition()) Offer(ASC_Position_MoveDauer());
    if (FAudio_FadeInTime > 0) Offer(S + FAudio_FadeInTime);
    if (FAudio_FadeOutTime > 0) Offer(E - FAudio_FadeOutTime);
    TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
    if (M && (StreamAudio() || StreamVideo()) && M->SourceType() == smstFileNameURL && !M->FUseLiveClock &&
        !M->SourceName().isEmpty()) {
        const TQMX_MediaStreamInfos* Info = StreamVideo() ? M->VideoSourceStreamInfos() : M->AudioSourceStreamInfos();
        // Without stream information the length counts as 0 and no media positions are offered.
        const int64_t L = Info ? Info->FDuration : 0;
        if (L > 0) {
            const int64_t Offset = M->StartOffsetTime();
            const int64_t From = M->PlayFromPos();
            const int64_t To = M->PlayToPos();
            // Positions in the media become timeline positions by adding the start and the offset
            // and subtracting the play-from position. With start 1000, offset 0, play from 200 to
            // 700 and a length of 2000, the play-to point lies at 1500 and the media's end at
            // 2800.
            if (From < To && To < L) Offer(Offset + S + To - From);
            Offer(Offset + S + L - From);
            if (Offset > 0) Offer(S + Offset);
        }
    }
    return R;
}

// Records the places from which a scaling starts. CommandScaler_ScaleExecute maps these initial
// values at each step, not the current ones, so repeated steps of one drag do not build on each
// other's rounding or clamping.
void TMirevoObjectLoadObjectCommand::CommandScalerData_Update() {
    TMirevoCustomLoadObjectCommand::CommandScalerData_Update();
    try {
        auto* D = dynamic_cast<TMirevoObjectLoadObjectCommandScalerData*>(CommandScalerData());
        if (!D) return;
        // An empty fade area still scales as a small one.
        const int64_t m = std::min<int64_t>(PossibleDauer() / 4, 100 * cMS);
        const int64_t S = PossibleStartZeit();
        const int64_t E = S + PossibleDauer();
        D->Init_FadeIn = S + FAudio_FadeInTime;
        D->Init_FadeOut = E - FAudio_FadeOutTime;
        D->Init_MinPos = GetMinPosition();
        D->Init_ASC_Position_MoveStartZeit = S + std::max(FPossibleASCTime_MoveStartZeit, m);
        D->Init_ASC_Position_MoveDauer = E - std::max(FPossibleASCTime_MoveDauer, m);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CommandScalerData_Update exception: ") +
                      ExceptionText(std::current_exception()));
    }
}

// Serves two passes with the same mapping: in the check actions it reports the wanted positions to
// the scaler and changes nothing, under saScale it sets them. The order of setting is start,
// duration, then fade times, because each later value is computed from the start or end set before
// it.
void TMirevoObjectLoadObjectCommand::CommandScaler_ScaleExecute() {
    TCommandScaler* Scaler = CommandScaler();
    auto* D = dynamic_cast<TMirevoObjectLoadObjectCommandScalerData*>(CommandScalerData());
    if (!Scaler || !D || !Scaler->Scaler_Data().Scaler_FactorOK) return;
    try {
        const TScalerAction Action = Scaler->Scaler_Action();
        const bool Check = Action == saCheckSelected || Action == saCheckCommandsInProgress;
        const bool Apply = Action == saScale;
        bool ScaleStart = false;
        bool ScaleEnd = false;
        GetScaleStartAndEnd(ScaleStart, ScaleEnd);
        const auto Map = [Scaler](int64_t Pos, bool* Moved) { return Scaler->Scaler_Scale(Pos, true, Moved); };
        if (ScaleStart) {
            bool Moved = false;
            // The check covers the command's lowest position as well as its start, so what lies
            // before the start takes part in the limits.
            const int64_t MinPos = Map(D->Init_MinPos, &Moved);
            if (Check) Scaler->Scaler_CheckPositionForCommand(this, MinPos, D->Init_MinPos, Moved, 0, -1, -1);
            Moved = false;
            const int64_t NewStart = Map(D->Init_StartPos, &Moved);
            if (Check) {
                Scaler->Scaler_CheckPositionForCommand(this, NewStart, D->Init_StartPos, Moved, 0, -1, -1);
            } else if (Apply) {
                // The adjustment gets the distance the start really moved, which can differ from
                // the wanted one if Setze_StartZeit limited it.
                const int64_t StartBefore = PossibleStartZeit();
                Setze_StartZeit(NewStart);
                CheckForAdjustments_After_StartZeitAndFitDauer(PossibleStartZeit() - StartBefore);
            }
        }
        if (Scaler->Scaler_ScaleStartZeitOnly()) return;
        if (ScaleEnd && !ClassType().Dauer_IsFixed()) {
            bool Moved = false;
            // The duration is the mapped end minus the start as it is now, so the end lands on its
            // mapped place even if the start was limited.
            const int64_t NewEnd = Map(D->Init_EndPos, &Moved);
            if (Check)
                Scaler->Scaler_CheckPositionForCommand(this, NewEnd, D->Init_EndPos, Moved, 0, -1, -1);
            else if (Apply)
                Setze_Dauer(NewEnd - PossibleStartZeit());
        } else if (!ScaleEnd && Apply) {
            // Only the start is scaled here, so the duration is recomputed to hold the end still:
            // with the initial end at 5000 and the start moved from 1000 to 1200, it becomes 3800.
            Setze_Dauer(D->Init_EndPos - PossibleStartZeit());
        }
        if (ScaleStart) {
            bool Moved = false;
            const int64_t Pos = Map(D->Init_ASC_Position_MoveStartZeit, &Moved);
            // The bound is checked only when one side alone is scaled. Its allowed range then runs
            // from the mapped start to just before the fade-out area, so the two bounds cannot
            // meet.
            if (Check && !ScaleEnd)
                Scaler->Scaler_CheckPositionForCommand(this, Pos, D->Init_ASC_Position_MoveStartZeit, Moved, 0,
                                                       Map(D->Init_StartPos, nullptr), ASC_Position_MoveDauer() - 1);
            else if (Apply)
                SetASCTime_MoveStartZeit(Pos - PossibleStartZeit());
            const int64_t FadeIn = Map(D->Init_FadeIn, nullptr);
            if (Apply) SetAudio_FadeInTime(FadeIn - PossibleStartZeit());
        }
        if (ScaleEnd) {
            bool Moved = false;
            // Mirrors the start side: the fade-out bound may lie between just behind the fade-in
            // bound and the mapped end, and both lengths are counted back from the end set above.
            const int64_t Pos = Map(D->Init_ASC_Position_MoveDauer, &Moved);
            if (Check && !ScaleStart)
                Scaler->Scaler_CheckPositionForCommand(this, Pos, D->Init_ASC_Position_MoveDauer, Moved, 0,
                                                       ASC_Position_MoveStartZeit() + 1, Map(D->Init_EndPos, nullptr));
            else if (Apply)
                SetASCTime_MoveDauer(EndZeit() - Pos);
            const int64_t FadeOut = Map(D->Init_FadeOut, nullptr);
            if (Apply) SetAudio_FadeOutTime(EndZeit() - FadeOut);
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CommandScaler_ScaleExecute exception: ") +
                      ExceptionText(std::current_exception()));
    }
}

// The media object is told its owner together with the owner's GUID, so it has to be told again
// whenever the GUID changes.
void TMirevoObjectLoadObjectCommand::CommandGUIDChanged() {
    TMirevoCustomLoadObjectCommand::CommandGUIDChanged();
    if (FStreamingMediaDataObject)
        FStreamingMediaDataObject->SetOwningCommand(static_cast<TCustomCommand*>(this), CommandGUID());
}

// Answers true whenever it cannot tell: without device settings, with the option off, with no head
// list or without a preset manager. Only with all of these present can the answer be false, so
// files are left out only when none of the command's heads is visible here.
bool TMirevoObjectLoadObjectCommand::DownloadableFilesUsedInLocalMultiheadPreset() const {
    TMirevoManager* Manager = GlobalMirevoManager.load();
    const TMirevo_GlobalDeviceSettings* Settings = Manager ? Manager->GlobalDeviceSettings() : nullptr;
    // No head list: the command shows on every head.
    if (!Settings || !Settings->FDownloadOnlyFilesUsedInLocalHeads || FLoadOnHeadsList.empty()) return true;
    TQMX_D3D_Renderer* Renderer = Manager->D3DRenderer();
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Presets =
        Renderer ? Renderer->AdapterConfigurator() : nullptr;
    if (!Presets) return true;
    // Copied because the preset manager takes a list of intptr_t, while the command keeps its
    // heads in a container of its own.
    const std::vector<intptr_t> Heads(FLoadOnHeadsList.begin(), FLoadOnHeadsList.end());
    return Presets->IsAVisibleHeadInList(&Heads);
}

// Replaces the file names by what the search path manager finds on this machine, and does so only
// on an identified client. Media, images, alpha images and the Z image depend on the heads shown
// here; the 3D model and the text source file are looked up in any case.
void TMirevoObjectLoadObjectCommand::ResolveFileNamesOnLinkedClient() {
    if (!GlobalSearchPathManager || !CallOr(InstanceLinkServices().NETClientIsIdentified, false)) return;
    const auto Found = [](const QString& Name) {
        return GlobalSearchPathManager->SearchFile2(Name, true, true, false, true);
    };
    if (DownloadableFilesUsedInLocalMultiheadPreset()) {
        TQMX_StreamingMediaDataObject* Media = FStreamingMediaDataObject.get();
        if (Media && Media->SourceType() == smstFileNameURL && (StreamAudio() || StreamVideo()) &&
            !Media->SourceName().isEmpty())
            Media->SetSourceName(Found(Media->SourceName()));
        for (int Level = 0; Level < 3; ++Level) {
            if (const QString F = GetImageFile(Level); !F.isEmpty()) SetImageFile(Level, Found(F));
            if (const QString F = GetImageAlphaFile(Level); !F.isEmpty()) SetImageAlphaFile(Level, Found(F));
        }
        if (!FZImageFile.isEmpty()) SetZImageFile(Found(FZImageFile));
    }
    if (!FThreeDeeModelFile.isEmpty()) SetThreeDeeModelFile(Found(FThreeDeeModelFile));
    if (!FSurfaceFont_TextSourceFileNameURL.isEmpty())
        FSurfaceFont_TextSourceFileNameURL = Found(FSurfaceFont_TextSourceFileNameURL);
}

// ---------------------------------------------------------------------------
// The drop mark
// ---------------------------------------------------------------------------

namespace {
constexpr int cMirevoDropMarkSize = 12;
}  // namespace

// Gives the square at the right end of the bar where a file can be dropped; other tracks get the
// base class's answer. Both corners belong to a QRect built from two points, so the mark covers 13
// by 13 pixels.
QRect TMirevoObjectLoadObjectCommand::Rect_DropTarget(TBaseCustomSpurControl* aSpurControl) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(aSpurControl);
    if (!Track || !aSpurControl->SpurClass().InheritsFrom(TMirevoObjectSpurControl_ClassRef))
        return TMirevoCustomLoadObjectCommand::Rect_DropTarget(aSpurControl);
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const int Right = T->PositionToPixel(GetMaxPosition(), false);
    // The bar must be at least twice as wide as the mark: from x = 100 it has to reach x = 124,
    // otherwise the rectangle is empty and there is no target.
    if (Right < T->PositionToPixel(GetMinPosition(), false) + 2 * cMirevoDropMarkSize) return {};
    const int Top = Track->SubTrackY(SubTrackClass().SubTrackNr());
    return QRect(QPoint(Right - cMirevoDropMarkSize, Top), QPoint(Right, Top + cMirevoDropMarkSize));
}

// The numbers are the tags that ApplyFileDropping decodes, so both must change together. For a
// video, 1 to 3 name the level. For an image, odd tags are the levels' images, even tags their
// alpha images, and 7 is the Z image. Any other file gives an empty list.
std::vector<std::pair<int, QString>> TMirevoObjectLoadObjectCommand::FileDroppingItems(
    const TMirevoObjectLoadObjectCommand& C, const QString& File) {
    if (IsVideoFile(File))
        return {{1, QStringLiteral("Play video on image")},
                {2, QStringLiteral("Play video on mask1")},
                {3, QStringLiteral("Play video on mask2")}};
    if (!IsImageFile(File)) return {};
    const QString Levels[] = {QStringLiteral("image"), QStringLiteral("mask1"), QStringLiteral("mask2")};
    std::vector<std::pair<int, QString>> Items;
    for (int L = 0; L < 3; ++L) {
        Items.push_back({2 * L + 1, QStringLiteral("Replace ") + Levels[L] + QLatin1Char(' ') +
                                        GetFileNameOnly(C.GetImageFile(L))});
        Items.push_back({2 * L + 2, QStringLiteral(" -   ...") + Levels[L] + QStringLiteral(" alpha-image ") +
                                        GetFileNameOnly(C.GetImageAlphaFile(L))});
    }
    Items.push_back({7, QStringLiteral("Replace Z-image ") + GetFileNameOnly(C.ZImageFile())});
    return Items;
}

void TMirevoObjectLoadObjectCommand::ApplyFileDropping(int Tag, const QString& File) {
    try {
        if (Tag <= 0) return;
        if (IsVideoFile(File)) {
            if (Tag > 3) return;
            const int Level = Tag - 1;
            // The vertex count is taken before anything is changed, since
            // CheckAndUpdateCommandParameters gets it at the end as the state before the drop.
            const int64_t Vertexes = CalcNumVertexes();
            if (TQMX_StreamingMediaDataObject* D = StreamingMediaDataObject()) {
                D->SetSourceType(smstFileNameURL);
                D->SetSourceName(File);
            }
            // The level's image file is emptied, as the video now takes its place; both streams
            // are switched on along with it.
            SetImageFile(Level, QString());
            SetVideoPlayback(Level, true);
            SetStreamVideo(true);
            SetStreamAudio(true);
            CheckAndUpdateCommandParameters(true, Vertexes);
        } else if (IsImageFile(File)) {
            if (Tag > 7) return;
            if (Tag == 7) {
                SetZImageFile(File);
            } else if (Tag % 2 == 0) {
                // Decodes the even tags: 4 gives 4 / 2 - 1 = 1, the alpha image of mask1. The odd
                // ones below use integer division: 5 / 2 = 2, the image of mask2.
                SetImageAlphaFile(Tag / 2 - 1, File);
            } else {
                const int Level = Tag / 2;
                // Only level 0 needs the count, because only for the main image are the command's
                // parameters adjusted after the change.
                const int64_t Vertexes = Level == 0 ? CalcNumVertexes() : 0;
                SetImageFile(Level, File);
                if (GetVideoPlayback(Level)) {
                    SetVideoPlayback(Level, false);
                    SetStreamAudio(false);
                }
                if (Level == 0) CheckAndUpdateCommandParameters(true, Vertexes);
            }
            // The video stream stays on as long as one of the three levels still plays it, so
            // replacing the video on one level does not stop it on the others.
            if (StreamVideo()) SetStreamVideo(GetVideoPlayback(0) || GetVideoPlayback(1) || GetVideoPlayback(2));
        } else {
            return;
        }
        // Reached only after a change: tags out of range and files of other kinds have returned
        // before, so they cause neither a reload nor an update to the device.
        Reload(false, true, false);
        ForceUpdateToDevice(false, -1);
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).PopupMenu_FileDropping_Execute exception: ") + QString::fromUtf8(E.what()));
    }
}
