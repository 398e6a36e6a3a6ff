// The Quick-Edit hold of a multitrack control.
#include "timeline/forms/QuickEdit_Hold.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace {
// These modes go through the command scaler in ApplyDelta; the fade modes that move or adjust an
// area do not belong here.
bool IsHoldScaleMode(TMehrSpurmodus Mode) {
    return Mode == msmScaleCommand || Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}
QString HoldModeName(TMehrSpurmodus Mode) {
    // The range check comes before the array access, so a mode outside the table gives an empty
    // name.
    return Mode >= 0 && Mode < MehrSpurModusCount ? QString::fromLatin1(MehrSpurModusNames[Mode]) : QString();
}
}  // namespace

// Keeps one hold per control, created at the first request. The reference stays valid while other
// holds come and go, because each hold has its own allocation, but it ends with the control.
TQuickEditHold& QuickEditHold(TMehrSpurControl* Control) {
    static std::map<TMehrSpurControl*, std::unique_ptr<TQuickEditHold>> Holds;
    auto It = Holds.find(Control);
    if (It == Holds.end()) {
        It = Holds.emplace(Control, std::make_unique<TQuickEditHold>(Control)).first;
        // Removing the entry with the control keeps a later control at the same address from
        // inheriting an old hold. A null control has no such signal, so its entry stays.
        if (Control) QObject::connect(Control, &QObject::destroyed, [Control] { Holds.erase(Control); });
    }
    return *It->second;
}

TCommandListmanager* TQuickEditHold::Manager() const {
    return FControl && FControl->MehrSpurProjektPtr() ? FControl->MehrSpurProjektPtr()->CommandListManager() : nullptr;
}

// Prefers the manager's actual command, but only while it is selected; otherwise the first
// selected command stands in. Null means there is nothing to edit.
TCustomCommand* TQuickEditHold::Command() const {
    TCommandListmanager* M = Manager();
    if (!M) return nullptr;
    TCustomCommand* C = M->ActualCommand();
    if (C && C->Selected()) return C;
    return M->SelectedCommandsCount() > 0 ? M->GetSelectedCommands(0) : nullptr;
}

// Tells which edge of the command a typed time refers to in the given mode: its start, its end or
// an inner fade edge. QuickEditUnset marks a mode without such an edge, and SetActive then refuses
// the hold.
int64_t TQuickEditHold::EditedPosition(TCustomCommand* C, TMehrSpurmodus Mode) const {
    if (!C) return QuickEditUnset;
    switch (Mode) {
        case msmMoveStartZeit:
        case msmMoveCommand:
        case msmMirevoObjectLoadObject_Scale_FadeInArea_Start:
        case msmMirevoObjectLoadObject_Move_FadeInArea:
            return C->PossibleStartZeit();
        case msmMoveDauer:
        case msmMirevoObjectLoadObject_Scale_FadeoutArea_End:
        case msmMirevoObjectLoadObject_Move_FadeOutArea:
            return C->EndZeit();
        case msmScaleCommand: {
            TCommandListmanager* M = Manager();
            // When scaling, the edge depends on which side the scaler is moving.
            return M && M->Scaler_MoveAreaStart() ? C->PossibleStartZeit() : C->EndZeit();
        }
        case msmMirevoObjectLoadObject_Adjust_FadeInArea:
        case msmMirevoObjectLoadObject_Scale_FadeInArea_End:
        case msmMirevoObjectLoadObject_Adjust_FadeOutArea:
        case msmMirevoObjectLoadObject_Scale_FadeoutArea_Start: {
            // The inner fade edges are the load-object command's own.
            int64_t fadeInEnd = 0;
            int64_t fadeOutStart = 0;
            // If the service gives no edges, the position is reported as unset, so the zeros above
            // are never taken for real times.
            if (!CallOr(VisualTrackServices().LoadObjectFadeEdges, false, C, fadeInEnd, fadeOutStart))
                return QuickEditUnset;
            return Mode == msmMirevoObjectLoadObject_Adjust_FadeInArea ||
                           Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End
                       ? fadeInEnd
                       : fadeOutStart;
        }
        default:
            return QuickEditUnset;
    }
}

QString TQuickEditHold::AbsoluteText() const {
    return FBasePosition == QuickEditUnset ? QString() : Services_PositionToTimeStr(FBasePosition, false);
}

QString TQuickEditHold::RelativeText() const {
    // The difference counts from the start of the hold, not from the last entry: begun at 5 s,
    // moved to 7 s and then to 8 s, it shows 3 s.
    return FBasePosition == QuickEditUnset ? QString()
                                           : Services_PositionToTimeStr(FBasePosition - FInitialPosition, false);
}

void TQuickEditHold::ShowPanel() {
    if (FActive)
        CallIfSet(EditModeServices().ShowQuickEditPanel, true, FCaption, FDescription, AbsoluteText(), RelativeText());
    else
        CallIfSet(EditModeServices().ShowQuickEditPanel, false, QStringLiteral("Quick-Edit"), QString(), QString(),
                  QString());
}

// Switching on succeeds only if PrepareOrUpdateEditing finds a position to edit. FActive is set
// after that call, so the panel is shown once, at the end, and not from within the preparation.
void TQuickEditHold::SetActive(bool Value) {
    if (Value == FActive) return;
    // Clearing both positions first matters: a base left from an earlier hold would make the check
    // below succeed without a command.
    FBasePosition = QuickEditUnset;
    FInitialPosition = QuickEditUnset;
    if (Value) {
        FWasEdited = false;
        PrepareOrUpdateEditing(true);
    }
    FActive = Value && FBasePosition != QuickEditUnset;
    // The control's flag takes the result and not the request, so a refused hold leaves the
    // control's mode running.
    if (FControl) FControl->FMehrSpurModusOnHold = FActive;
    ShowPanel();
}

void TQuickEditHold::PrepareOrUpdateEditing(bool Initial) {
    TCustomCommand* C = Command();
    if (!C || !FControl) return;
    const TMehrSpurmodus Mode = FControl->FMehrSpurModus;
    FDescription = HoldModeName(Mode);
    const int64_t P = EditedPosition(C, Mode);
    // An unset position keeps the previous base, so the panel goes on showing the last known time.
    if (P != QuickEditUnset) FBasePosition = P;
    if (Mode == msmScaleCommand && Manager())
        FDescription += Manager()->Scaler_MoveAreaStart() ? QStringLiteral(" (Start)") : QStringLiteral(" (End)");
    // Fixed once per hold; later calls move only the base, and RelativeText depends on that.
    if (Initial) FInitialPosition = FBasePosition;
    FCaption = C->CommandDescription(true);
    if (FActive) ShowPanel();
}

// Applies the distance to the command or the selection and tells whether the edit counts as done.
// ProcessCommandsInProgress is asked first in both branches; only if it returns false are the
// commands changed here. The caller must have checked that there is a manager.
bool TQuickEditHold::ApplyDelta(TCustomCommand* C, TMehrSpurmodus Mode, int64_t Delta) {
    TCommandListmanager* M = Manager();
    int64_t DeltaTotal = Delta;
    int DeltaY = 0;
    if (IsHoldScaleMode(Mode)) {
        // The scaler needs its distance before any command is scaled.
        M->Scaler_SetDeltaX(Delta);
        if (!M->ProcessCommandsInProgress(C, Mode, Delta, DeltaY, DeltaTotal)) {
            if (M->Scaler_SingleMode()) {
                M->SetScaler_Action(saScale);
                C->CommandScaler_Scale(false);
            } else {
                TCommandAccess Access(M, true);
                // The selection is copied first, so the loops below don't depend on the manager's
                // list while commands change.
                std::vector<TCustomCommand*> Selected;
                for (int I = 0, N = M->SelectedCommandsCount(); I < N; ++I)
                    Selected.push_back(M->GetSelectedCommands(I));
                TSuspendCommandUpdates Suspension(*M, int(Selected.size()) > UpdateCommandsSuspendLimit);
                // Two passes: scaler data is checked for the whole selection before the first
                // command is scaled.
                for (TCustomCommand* S : Selected) S->CommandScalerData_CheckInit(false);
                M->SetScaler_Action(saScale);
                for (TCustomCommand* S : Selected) S->CommandScaler_Scale(false);
            }
        }
        if (TBaseCustomMehrSpurControl* Tracks = M->MehrSpurControl()) Tracks->UpdateTracks();
        return true;
    }
    if (M->ProcessCommandsInProgress(C, Mode, Delta, DeltaY, DeltaTotal)) return true;
    auto Apply = [Mode](TCustomCommand* S, int64_t D) {
        if (Mode == msmMoveStartZeit)
            S->MoveStartZeitAndFitDauer(D);
        else if (Mode == msmMoveDauer)
            S->MoveDauer(D);
        else if (Mode == msmMoveCommand)
            S->MoveStartZeit(D, false);
    };
    if (CallOr(EditModeServices().SingleModeActive, false)) {
        TCommandAccess Access(M, true);
        Apply(C, Delta);
        return true;
    }
    // Only selected commands of the same class family as C take part, so a mixed selection is
    // edited just in the part that matches the command shown in the panel.
    const TCustomCommandClass& Family = C->ClassType().MoveDauerAndStartZeitCommandClass();
    std::vector<TCustomCommand*> Members;
    for (int I = 0, N = M->SelectedCommandsCount(); I < N; ++I) {
        TCustomCommand* S = M->GetSelectedCommands(I);
        if (S && &S->ClassType().MoveDauerAndStartZeitCommandClass() == &Family) Members.push_back(S);
    }
    // All members are checked against the one Delta before any is changed, and what is left of it
    // is applied to all alike. If it is 0, nothing moves and ProcessEditing does not count an
    // edit.
    for (TCustomCommand* S : Members) S->CheckDeltaX(Mode, Delta);
    if (Delta == 0) return false;
    TCommandAccess Access(M, true);
    for (TCustomCommand* S : Members) Apply(S, Delta);
    return true;
}

bool TQuickEditHold::ProcessEditing(const QString& AbsoluteText) {
    // FProcessing turns away a second call that arrives while the first is still changing
    // commands.
    if (FProcessing || !FActive || !Manager() || !FControl) return false;
    FProcessing = true;
    bool Moved = false;
    try {
        TCustomCommand* C = Command();
        int64_t Typed = 0;
        if (!C) {
        } else if (!GlobalTimeStrToPosition(Typed, PositionUnitsPerSecond, AbsoluteText.trimmed())) {
            GlobalApplicationHintText(
                QStringLiteral("Quick-Edit: \"") + AbsoluteText + QStringLiteral("\" is no time; nothing was changed."),
                false, MehrSpurLogSource);
        } else {
            const TMehrSpurmodus Mode = FControl->FMehrSpurModus;
            const int64_t Edited = EditedPosition(C, Mode);
            // The typed time is absolute, the edit is relative: 12 s typed for an edge at 10 s
            // moves it by 2 s. An unset edge gives 0 and changes nothing.
            const int64_t Delta = Edited == QuickEditUnset ? 0 : Typed - Edited;
            if (Delta != 0) {
                Moved = ApplyDelta(C, Mode, Delta);
                if (Moved) {
                    FWasEdited = true;
                    if (auto* P = FControl->MehrSpurProjektPtr()) P->CheckProjectLength(false);
                }
                // Reads the position back from the command instead of trusting the typed one, so
                // the panel shows where the edge really ended up, even if the move was refused.
                PrepareOrUpdateEditing(false);
            }
        }
    } catch (const std::exception& E) {
        GlobalApplicationHintText(QStringLiteral("Quick-Edit exception: ") + QString::fromUtf8(E.what()), true,
                                  MehrSpurLogSource);
    }
    // Also reached after a caught exception; otherwise later entries would be turned away.
    FProcessing = false;
    return Moved;
}

void TQuickEditHold::ExitOK() {
    if (!FActive) return;
    // SetActive(false) comes before the track finishes the edit, so the control is no longer on
    // hold by then. The project length is checked only if a typed time changed something. Without
    // an active track there is no drag to store, and the mode simply returns to idle.
    const bool Edited = FWasEdited;
    SetActive(false);
    FWasEdited = false;
    if (!FControl) return;
    if (Edited && FControl->MehrSpurProjektPtr()) FControl->MehrSpurProjektPtr()->CheckProjectLength(false);
    // The track that holds the drag stores it as one undo step.
    if (TCustomSpurControl* Track = FControl->ActualSpurControl)
        Track->FinishCommandEdit(false);
    else
        FControl->FMehrSpurModus = msmIdle;
}
