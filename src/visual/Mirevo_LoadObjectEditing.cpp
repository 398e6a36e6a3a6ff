// Mouse edits of a load-object command on its object track: when a move or
// a start or end drag begins, the value commands of the command's address
// that belong to it join the edit as commands in progress, each with the
// action its place asks for (move along, move its start, move its end).

#include "visual/Mirevo_LoadObjectCommand.h"

#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "timeline/CustomSubTrack_Command.h"

#include <algorithm>
#include <exception>

namespace {

// The basic edit a mouse-edit mode stands for: the fade-in area's edits
// move the start side, the fade-out area's edits the end side.
TMehrSpurmodus mirevoBasicModeOf(TMehrSpurmodus Mode) {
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
    return Mode >= msmMirevoObjectLoadObject_Scale_FadeInArea_Start &&
           Mode <= msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}

// Mouse keys as the tracks report them.
constexpr int cMirevoKeyLeft = 1;
constexpr int cMirevoKeyRight = 2;
// The handles need a command this wide (pixels).
constexpr int cMirevoHandlesMinWidth = 39;
// The preload handle reaches this far below the subtrack's top.
constexpr int cMirevoPreloadHandleRows = 10;
// Cursors of the handles.
constexpr int cMirevoCursorPreload = 164;
constexpr int cMirevoCursorFadeIn = 165;
constexpr int cMirevoCursorFadeOut = 166;

QString mirevoEditExceptionText(std::exception_ptr E) {
    try {
        if (E) std::rethrow_exception(E);
    } catch (const std::exception& Ex) {
        return QString::fromUtf8(Ex.what());
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}

}  // namespace

TMehrSpurmodus TMirevoObjectLoadObjectCommand::CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                                        TScanCommandMode Mode) {
    TMehrSpurmodus R = msmIdle;
    try {
        R = CalcHandleMehrSpurModus(SpurControl, Mode);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CalcCommandMehrSpurModus exception: ") +
                      mirevoEditExceptionText(std::current_exception()));
    }
    if (R != msmIdle) return R;
    R = TMirevoCustomLoadObjectCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
    try {
        TMouseEditSpurControl* T = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
        // An edit that starts now (the button is down) takes its commands.
        if (T && R != msmIdle && T->GetMehrSpurModus() == R && mirevoActionOfMode(R) != cipaNull &&
            !CallOr(CommandListmanagerServices().SingleModeActive, false))
            BuildCommandsInProgressList(this, R, false);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CalcCommandMehrSpurModus exception: ") +
                      mirevoEditExceptionText(std::current_exception()));
    }
    return R;
}

TMehrSpurmodus TMirevoObjectLoadObjectCommand::CalcHandleMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                                       TScanCommandMode Mode) {
    if (!SpurControl || CommandDeleted() || !Selected() ||
        !SpurControl->SpurClass().InheritsFrom(TMirevoObjectSpurControl_ClassRef))
        return msmIdle;
    if (Mode != ScanAllModi && Mode != ScanExtendedmodi) return msmIdle;
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    if (!T || !Manager || T->GetMehrSpurModus() != msmIdle) return msmIdle;
    QRect Extends;
    if (!IsPosInCommand(SpurControl, T->MausPos, &Extends, true)) return msmIdle;
    const int xS = T->PositionToPixel(PossibleStartZeit(), false);
    const int xE = T->PositionToPixel(EndZeit(), false);
    if (xE - xS <= cMirevoHandlesMinWidth) return msmIdle;
    const QPoint P = T->MausPos;
    const bool Left = (T->MausKeys & cMirevoKeyLeft) != 0;
    const bool Right = (T->MausKeys & cMirevoKeyRight) != 0;
    const bool Fine = CallOr(CommandListmanagerServices().XFineModeActive, false);
    TMehrSpurmodus R = msmIdle;
    auto Offer = [&](TMehrSpurmodus Edit, int Cursor) {
        T->SetDefaultCursor(Cursor);
        Manager->SetActualCommand(this);
        R = Edit;
    };
    // A drag of a handle starts: the commands that follow the area join it.
    auto Start = [&](TMehrSpurmodus Edit, int64_t MouseTo) {
        T->SetMehrSpurModus(Edit);
        R = Edit;
        T->SetMausPosXToBasePos(MouseTo, Fine);
        if (!CallOr(CommandListmanagerServices().SingleModeActive, false))
            BuildCommandsInProgressList(this, Edit, false);
    };
    // The fade area's commands are stretched over [From, To].
    auto StartScaler = [&](TScalerMode ScalerMode, int64_t From, int64_t To, bool MoveAreaStart) {
        Manager->Scaler_Init(ScalerMode, false, false);
        Manager->Scaler_SetData(From, To, MoveAreaStart, -1, -1);
    };
    const int64_t S = PossibleStartZeit();
    const int64_t E = EndZeit();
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
            if (FPossibleASCTime_MoveStartZeit < 1) Setze_ASCTime_MoveStartZeit(1);
            Start(R, S);
            StartScaler(smMoveOutside, S, ASC_Position_MoveStartZeit(), true);
        } else if (Right) {
            Start(msmMirevoObjectLoadObject_Move_FadeInArea, S);
        }
    } else if (HandleRects[1].contains(P)) {
        Offer(msmMirevoObjectLoadObject_Scale_FadeInArea_End, cMirevoCursorFadeIn);
        if (Left) {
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
    }
    return R;
}

bool TMirevoObjectLoadObjectCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    if (!SpurControl || !SpurControl->SpurClass().InheritsFrom(TMirevoObjectSpurControl_ClassRef)) return false;
    TMouseEditSpurControl* T = SpurControl->MouseEditTrack();
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    if (!T || !Manager || !T->MausMoved) return false;
    if (T->GetMehrSpurModusOnHold()) return true;
    const TMehrSpurmodus Mode = T->GetMehrSpurModus();
    const bool Own =
        Mode == msmMirevoObjectLoadObjectMovePreloadTime || Mode == msmMirevoObjectLoadObject_Adjust_FadeInArea ||
        Mode == msmMirevoObjectLoadObject_Adjust_FadeOutArea || mirevoIsFadeAreaScaleMode(Mode) ||
        Mode == msmMirevoObjectLoadObject_Move_FadeInArea || Mode == msmMirevoObjectLoadObject_Move_FadeOutArea;
    if (!Own) return TMirevoCustomLoadObjectCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    try {
        T->oldStartZeit = PossibleStartZeit();
        T->oldDauer = PossibleDauer();
        const bool Single = CallOr(CommandListmanagerServices().SingleModeActive, false);
        const bool Fine = CallOr(CommandListmanagerServices().XFineModeActive, false);
        TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl();
        TMehrSpurControlInProgress* Control = Tracks ? Tracks->InProgressControl() : nullptr;
        auto NoteEdited = [&] {
            if (Control) Control->SetMerkeUndoVersion(true, true);
            T->EditChangedCommandValues = true;
            Refresh();
        };
        // In single mode this command, otherwise every selected load-object command.
        auto Affected = [&] {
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
                for (TMirevoObjectLoadObjectCommand* L : Affected())
                    L->Setze_ASCTime_MoveStartZeit(L->FPossibleASCTime_MoveStartZeit + Delta);
                NoteEdited();
                T->SetMausPosXToBasePos(ASC_Position_MoveStartZeit(), Fine);
                break;
            case msmMirevoObjectLoadObject_Adjust_FadeOutArea:
                T->CalcDeltaX(this, ASC_Position_MoveDauer(), Delta, -1, false, false, false);
                if (Delta == 0) break;
                for (TMirevoObjectLoadObjectCommand* L : Affected())
                    L->Setze_ASCTime_MoveDauer(L->FPossibleASCTime_MoveDauer - Delta);
                NoteEdited();
                T->SetMausPosXToBasePos(ASC_Position_MoveDauer(), Fine);
                break;
            case msmMirevoObjectLoadObject_Scale_FadeInArea_Start:
            case msmMirevoObjectLoadObject_Scale_FadeInArea_End:
            case msmMirevoObjectLoadObject_Scale_FadeoutArea_Start:
            case msmMirevoObjectLoadObject_Scale_FadeoutArea_End: {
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
                if (Delta == 0) break;
                Manager->Scaler_SetDeltaX(Delta);
                int DeltaY = 0;
                int64_t Total = 0;
                if (!Manager->ProcessCommandsInProgress(this, Mode, Delta, DeltaY, Total)) {
                    // Nothing else in progress (single mode): this command alone.
                    Manager->SetScaler_Action(saScale);
                    CommandScaler_Scale(false);
                }
                NoteEdited();
                const int64_t MouseTo =
                    Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start    ? PossibleStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End    ? ASC_Position_MoveStartZeit()
                    : Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ? ASC_Position_MoveDauer()
                                                                                : EndZeit();
                T->SetMausPosXToBasePos(MouseTo, Fine);
                break;
            }
            default:
                // Moving a whole fade area is offered but changes nothing.
                break;
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CommandMehrSpurModusVerarbeitung exception: ") +
                      mirevoEditExceptionText(std::current_exception()));
    }
    return true;
}

void TMirevoObjectLoadObjectCommand::Setze_ASCTime_MoveStartZeit(int64_t Value) {
    Value = Value < 0 ? 0 : std::min(Value, std::max<int64_t>(0, PossibleDauer() - FPossibleASCTime_MoveDauer));
    SetASCTime_MoveStartZeit(Value);
}

void TMirevoObjectLoadObjectCommand::Setze_ASCTime_MoveDauer(int64_t Value) {
    Value = Value < 0 ? 0 : std::min(Value, std::max<int64_t>(0, PossibleDauer() - FPossibleASCTime_MoveStartZeit));
    SetASCTime_MoveDauer(Value);
}

TCommandsInProgressAction TMirevoObjectLoadObjectCommand::Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                                                   TMehrSpurmodus CheckEditMode) {
    return CiP_Calc_cipActionForCommand(CheckCommand, CheckEditMode, PossibleStartZeit() + ASCTime_MoveStartZeit(),
                                        EndZeit() - ASCTime_MoveDauer(), StartZeitMinusPreload(), EndZeitPlusPreload());
}

void TMirevoObjectLoadObjectCommand::BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand,
                                                                 TMehrSpurmodus EditMode, bool /*UpdateModeState*/) {
    auto* Master = dynamic_cast<TMirevoObjectLoadObjectCommand*>(SuperMasterCommand);
    auto* Manager = Master ? dynamic_cast<TCommandListmanager*>(Master->ParentCommandListManager()) : nullptr;
    if (!Manager) return;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    const TMehrSpurmodus OldMode = CiP_MehrSpurModus();
    try {
        Manager->ClearCommandsInProgress(Master, true);
        const TCommandsInProgressAction MasterAction = mirevoActionOfMode(EditMode);
        if (MasterAction == cipaNull || !Master->Selected()) return;
        SetCiP_MehrSpurModus(EditMode);
        Manager->AddCommandInProgress(Master, MasterAction, false);
        const TMehrSpurmodus Mode = mirevoBasicModeOf(EditMode);
        const int64_t From = Master->StartZeitMinusPreload();
        const int64_t To = Master->EndZeitPlusPreload();
        for (const TCustomCommandClass* Class : MirevoObjectTrackCommandClasses()) {
            if (Class == &TMirevoObjectLoadObjectCommand::Class()) continue;
            TCommandList* List = Manager->GetCommandList(*Class, Master->Address(), false);
            for (int i = 0; List && i < List->CommandCount(); ++i) {
                TCustomCommand* C = List->GetCommand(i);
                if (!C || C->CommandDeleted() || Manager->IsCommandInProgress(C)) continue;
                if (C->GetMinPosition() > To) break;
                if (C->GetMaxPosition() < From || !C->CommandInProgressContinue()) continue;
                const TCommandsInProgressAction A = Master->Calc_cipActionForCommand(C, Mode);
                if (A != cipaNull) Manager->AddCommandInProgress(C, A, false);
            }
        }
        // A whole move takes the value commands to the new address too.
        for (int i = 0, Count = Manager->CommandsInProgressCount(); i < Count; ++i) {
            TCustomCommand* C = Manager->CommandInProgress(i);
            if (!C) continue;
            Manager->SetCommandsInProgressMoveAddressAllowed(i, C == Master || MasterAction == cipaMoveCommand);
            C->CalcCheckPositionData(C->CommandInProgressObject()->CheckPositionData);
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Master->Address()) +
                      QStringLiteral("]).BuildCommandsInProgressList/ASC exception: ") +
                      mirevoEditExceptionText(std::current_exception()));
    }
    SetCiP_MehrSpurModus(OldMode);
}

// ---------------------------------------------------------------------------
// Snapping and scaling
// ---------------------------------------------------------------------------

TCommandScalerDataClass TMirevoCustomLoadObjectCommandClass::CommandScalerDataClass() const {
    return &TMirevoObjectLoadObjectCommandScalerData::Create;
}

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
    if (ASC_Position_MoveStartZeit() != S) Offer(ASC_Position_MoveStartZeit());
    if (ASC_Position_MoveDauer() != GetMaxPosition()) Offer(ASC_Position_MoveDauer());
    if (FAudio_FadeInTime > 0) Offer(S + FAudio_FadeInTime);
    if (FAudio_FadeOutTime > 0) Offer(E - FAudio_FadeOutTime);
    TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
    if (M && (StreamAudio() || StreamVideo()) && M->SourceType() == smstFileNameURL && !M->FUseLiveClock &&
        !M->SourceName().isEmpty()) {
        const TQMX_MediaStreamInfos* Info = StreamVideo() ? M->VideoSourceStreamInfos() : M->AudioSourceStreamInfos();
        const int64_t L = Info ? Info->FDuration : 0;
        if (L > 0) {
            const int64_t Offset = M->StartOffsetTime();
            const int64_t From = M->PlayFromPos();
            const int64_t To = M->PlayToPos();
            if (From < To && To < L) Offer(Offset + S + To - From);
            Offer(Offset + S + L - From);
            if (Offset > 0) Offer(S + Offset);
        }
    }
    return R;
}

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
                      mirevoEditExceptionText(std::current_exception()));
    }
}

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
            const int64_t MinPos = Map(D->Init_MinPos, &Moved);
            if (Check) Scaler->Scaler_CheckPositionForCommand(this, MinPos, D->Init_MinPos, Moved, 0, -1, -1);
            Moved = false;
            const int64_t NewStart = Map(D->Init_StartPos, &Moved);
            if (Check) {
                Scaler->Scaler_CheckPositionForCommand(this, NewStart, D->Init_StartPos, Moved, 0, -1, -1);
            } else if (Apply) {
                Setze_StartZeit(NewStart);
            }
        }
        if (Scaler->Scaler_ScaleStartZeitOnly()) return;
        if (ScaleEnd && !ClassType().Dauer_IsFixed()) {
            bool Moved = false;
            const int64_t NewEnd = Map(D->Init_EndPos, &Moved);
            if (Check)
                Scaler->Scaler_CheckPositionForCommand(this, NewEnd, D->Init_EndPos, Moved, 0, -1, -1);
            else if (Apply)
                Setze_Dauer(NewEnd - PossibleStartZeit());
        } else if (!ScaleEnd && Apply) {
            Setze_Dauer(D->Init_EndPos - PossibleStartZeit());
        }
        if (ScaleStart) {
            bool Moved = false;
            const int64_t Pos = Map(D->Init_ASC_Position_MoveStartZeit, &Moved);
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
                      mirevoEditExceptionText(std::current_exception()));
    }
}
