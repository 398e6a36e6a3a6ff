// Mouse edits of a load-object command on its object track: when a move or
// a start or end drag begins, the value commands of the command's address
// that belong to it join the edit as commands in progress, each with the
// action its place asks for (move along, move its start, move its end).

#include "visual/Mirevo_LoadObjectCommand.h"

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"

#include <exception>

namespace {

TCommandsInProgressAction mirevoActionOfMode(TMehrSpurmodus Mode) {
    switch (Mode) {
        case msmMoveStartZeit:
            return cipaMoveStartZeit;
        case msmMoveDauer:
            return cipaMoveDauer;
        case msmMoveCommand:
        case msmScaleCommand:
            return cipaMoveCommand;
        default:
            return cipaNull;
    }
}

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
    const TMehrSpurmodus R = TMirevoCustomLoadObjectCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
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
        const TMehrSpurmodus Mode = EditMode == msmScaleCommand ? msmMoveCommand : EditMode;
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
