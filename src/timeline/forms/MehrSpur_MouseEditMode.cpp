// The mouse-edit mode of a multitrack control and the undo steps taken
// around an edit of the selected command.

#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QScopeGuard>

namespace {

// Moving the locator, the area borders or a select rectangle takes no step.
bool IsViewMode(TMehrSpurmodus M) {
    return M == msmMoveLocator || M == msmMoveAreaStart || M == msmMoveAreaStop || M == msmRectangleSelect;
}

// SetMehrSpurModus resets the command list manager's scaler when it leaves one of these modes, so
// a new scaling mode has to be listed here too.
bool IsScaleMode(TMehrSpurmodus M) {
    return M == msmScaleCommand || M == msmMirevoObjectLoadObject_Scale_FadeInArea_Start ||
           M == msmMirevoObjectLoadObject_Scale_FadeInArea_End ||
           M == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ||
           M == msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}

// The clamp keeps the index inside the name table: a mode value of -1 reads entry 0, and
// MehrSpurModusCount reads the last entry.
QString ModeText(TMehrSpurmodus M) {
    return QString::fromUtf8(MehrSpurModusNames[std::clamp(int(M), 0, MehrSpurModusCount - 1)]);
}

}  // namespace

// Entering an edit mode from msmIdle arms the undo memo for the selected command; leaving it
// records a step if the command was edited, then disarms the memo. A call while on hold, or with
// the mode already set, changes nothing, not even the time stamp.
void TMehrSpurControl::SetMehrSpurModus(TMehrSpurmodus Value) {
    if (FMehrSpurModusOnHold || Value == FMehrSpurModus) return;
    FLastTimeChangedMehrSpurModus = GlobalGetTickCount();
    FLastMehrSpurModus = FMehrSpurModus;
    if (FMehrSpurModus != msmIdle) FLastNonIdleMehrSpurModus = FMehrSpurModus;

    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (M && IsScaleMode(FMehrSpurModus)) M->Scaler_Reset();
    FUndoMerkenAtCalcActualCommandMehrSpurModus = false;

    if (FMehrSpurModus != msmIdle) {
        if (FMerkeUndoVersion && M && M->SelectedCommand() && FUndoMerkerSelectedCommand &&
            !IsViewMode(FMehrSpurModus) && !IsViewMode(Value)) {
            // The memo may be cleared only when this block ends, since the conditions below still
            // read it. The guard sits outside the try, so it also runs after a caught exception.
            const auto ResetMemo = qScopeGuard([this] {
                FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = true;
                FUndoMerkerSelectedCommand_WasEdited = false;
                FUndoMerkerSelectedCommand = nullptr;
                UndoMerkerNextIdleMerkenIn = 0;
                SetMerkeUndoVersion(false, false);
            });
            try {
                FMehrSpurProjekt->CheckProjectLength(false);
                if (FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore && FUndoMerkerSelectedCommand_WasEdited)
                    FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = false;
                // From msmScaleCommand back to msmIdle, an edited command is recorded with the
                // before flag false and an unedited one not at all. An unedited command left for
                // another edit mode is recorded with the flag true. FMehrSpurModus is assigned
                // further down, so the step carries the name of the mode being left.
                if (FUndoMerkerSelectedCommand_WasEdited ||
                    (FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore && Value != msmIdle))
                    if (TUndo_Manager* U = FMehrSpurProjekt->UndoManager())
                        U->Merken(ModeText(FMehrSpurModus), FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore, true,
                                  false);
            } catch (const std::exception& E) {
                Log(QStringLiteral("TMehrSpurControl.SetMehrSpurModus() exception: ") + QString::fromUtf8(E.what()),
                    true);
            }
        }
        if (Value == msmIdle && GlobalMediaManager) GlobalMediaManager->IsMacroLoading.store(false);
    } else if (M && M->SelectedCommand()) {
        M->UpdateLists(false, false);
        FMehrSpurModus = Value;
        // Read after UpdateLists, and remembered for view modes too; only the other modes go on to
        // arm FMerkeUndoVersion.
        FUndoMerkerSelectedCommand = M->SelectedCommand();
        if (!IsViewMode(Value)) {
            SetMerkeUndoVersion(true, false);
            FUndoMerkerSelectedCommand_WasEdited = false;
            FUndoMerkenAtCalcActualCommandMehrSpurModus = true;
            FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = true;
        }
    }
    FMehrSpurModus = Value;
    if (Value == msmMoveLocator) MoveLocatorCheckForFreezeScreen = true;
}

// The edited flag stays set after a step recorded here, so leaving the mode can record one more.
void TMehrSpurControl::SetUndoMerkerSelectedCommand_WasEdited(bool DoUndoMerken) {
    FUndoMerkerSelectedCommand_WasEdited = true;
    FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = false;
    if (DoUndoMerken && FMehrSpurProjekt) {
        FMehrSpurProjekt->CheckProjectLength(false);
        if (TUndo_Manager* U = FMehrSpurProjekt->UndoManager())
            U->Merken(ModeText(FMehrSpurModus), FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore, true, false);
    }
}

// With the second argument false only the switch changes. With it true, switching on also marks
// the command as edited without recording a step, and switching off puts the flags back to those
// of an edit just begun.
void TMehrSpurControl::SetMerkeUndoVersion(bool Value, bool IfMerkeThenSetSelectedCommandWasEdited) {
    FMerkeUndoVersion = Value;
    if (!IfMerkeThenSetSelectedCommandWasEdited) return;
    if (FMerkeUndoVersion) {
        SetUndoMerkerSelectedCommand_WasEdited(false);
    } else {
        FUndoMerkerSelectedCommand_WasEdited = false;
        FUndoMerkenAtCalcActualCommandMehrSpurModus = true;
        FUndoMerkenAtCalcActualCommandMehrSpurModus_IsBefore = true;
    }
}

void TMehrSpurControl::ResetUndoMerkerSelectedCommand(bool SetUndMerkerSelectedCommandToNil) {
    if (SetUndMerkerSelectedCommandToNil) FUndoMerkerSelectedCommand = nullptr;
    FUndoMerkerSelectedCommand_WasEdited = false;
}
