/*
 * Decides whether a requested edit mode takes effect and carries out what the change involves. A
 * request first passes the owner's hold and the instance-link lock, then the rules for leaving the
 * old mode, then those for entering the new one. Either stage can refuse, which leaves the mode
 * field as it was. The project's password string is shared by both stages: it is empty, a marker
 * for locked without a password, or a hash.
 */
#include "timeline/EditModes.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "project/MehrSpurProjekt.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

namespace {

// Indexed directly by TSBMModus, so the rows must stay in enum order: SBM_PasteClipboard is 4 and
// finds cursor 105 with the clear flag set. A new mode needs its row at the same place and a
// higher SBMModusCount.
const TSBMDescription SBMTable[SBMModusCount] = {
    {" Mode: Playback only (Locked) ", 107, 0, false},
    {" Mode: Editing (Unlocked) ", 0, 0, false},
    {" Mode: Mark area ", 111, 0, false},
    {" Commands: Select commands within rectangle ", 110, 0, false},
    {" Edit: Paste clipboard data ", 105, 0, true},
    {" Commands: Scale / stretch selected commands ", 0, 0, false},
    {" Wave: Insert sample ", 125, 1, true},
    {" Wave: Insert volume-points ", 131, 1, true},
    {" Wave: Automatic volume reduction ", 133, 1, false},
    {" D-LOK: Insert fade commands ", 144, 2, false},
    {" D-LOK: Insert fades with slide-transport ", 143, 2, false},
    {" D-LOK: Insert flash commands ", 149, 2, false},
    {" D-LOK: Insert transport commands ", 142, 2, false},
    {" D-LOK: Insert shutter commands ", 147, 2, false},
    {" D-LOK: Insert standby commands ", 155, 2, false},
    {" D-LOK: Insert relay commands ", 153, 2, false},
    {" D-LOK: Insert RS232 commands ", 157, 2, false},
    {" D-LOK: Insert IR commands ", 158, 2, false},
    {" mirevo: Insert command ", 167, 4, true},
    {" DMX512: Insert fade commands ", 156, 5, true},
};

}  // namespace

const TSBMDescription& SBMDescription(int Modus) {
    // The table has rows 0 to 19, so -1 and 20 both give row 1.
    if (Modus < 0 || Modus >= SBMModusCount) return SBMTable[SBM_Normal];
    return SBMTable[Modus];
}

const QString TEditModeState::PasswordCheckTitle = QStringLiteral("Password check");
const QString TEditModeState::PasswordCheckPrompt = QStringLiteral("Enter the password to disable locked-mode");
const QString TEditModeState::LockQueryTitle = QStringLiteral("Lock editing with a password?");
const QString TEditModeState::LockQueryPrompt = QStringLiteral("Enter a password");

// The owner is held as a plain pointer and is not freed here, so it has to outlive this object.
TEditModeState::TEditModeState(IEditModeOwner* Owner) : FOwner(Owner) {}

// Returns a reference so that callers can change the project's string in place. Without a project,
// writes land in the caller's Dummy and are lost when it goes out of scope.
QString& TEditModeState::PasswordField(QString& Dummy) const {
    TMehrSpurProjekt* P = FOwner ? FOwner->EditModeProjekt() : nullptr;
    return P ? P->EnableEditPassword : Dummy;
}

bool TEditModeState::MayLeaveLocked() {
    QString Dummy;
    QString& Stored = PasswordField(Dummy);
    // The marker counts as no password and is used up here, so this unlock succeeds without a
    // question.
    if (Stored == EditPasswordLockedWithoutPassword) Stored.clear();
    if (Stored.isEmpty()) return true;
    // A cancelled question, or no AskPassword service, gives no answer and the mode stays locked.
    const std::optional<QString> Answer =
        CallOr(WindowLayerServices().AskPassword, std::optional<QString>{}, PasswordCheckTitle, PasswordCheckPrompt);
    // Compared by hash only; the answer is neither kept nor logged.
    return Answer && EditPasswordMatches(Stored, *Answer);
}

void TEditModeState::SetSpurBearbeitungsModus(TSBMModus Value) {
    if (FOwner && FOwner->EditModeQuickEditHoldActive()) return;
    const TMainWindowServices& S = MainWindowServices();
    const TEditModeServices& SEditMode = EditModeServices();
    QString Dummy;
    QString& Stored = PasswordField(Dummy);

    // An instance-link client stays locked. A stored password hash is kept
    // (it is the lock that holds once the client is switched off); only an
    // unprotected project gets the locked-without-password marker.
    bool ForcedByClient = false;
    // Runs before the comparison below: if the mode is already locked, the replaced Value equals
    // it, and no password is asked.
    if (CallOr(InstanceLinkServices().NETClientIsEnabled, false) && Value != SBM_Locked) {
        Value = SBM_Locked;
        ForcedByClient = true;
        if (Stored.isEmpty()) Stored = EditPasswordLockedWithoutPassword;
    }

    // Asking for the current mode skips the switch, the time stamp and the owner's notice, but
    // still reaches the two service calls at the end.
    if (Value != FSpurBearbeitungsModus) {
        bool Allowed = true;
        if (FSpurBearbeitungsModus == SBM_Locked) {
            Allowed = MayLeaveLocked();
            if (Allowed)
                if (FOwner) FOwner->EditModeInvalidateTrackBar();
        } else if (FSpurBearbeitungsModus == SBM_StretchSelectedCommands) {
            CallIfSet(SEditMode.StretcherFinished);
        }

        if (Allowed) {
            switch (Value) {
                case SBM_Locked: {
                    if (FOwner) FOwner->EditModeUnSelectAll();
                    // The client lock comes first: it has just written the
                    // marker, which must stay for as long as the client runs.
                    if (ForcedByClient) {
                        FSpurBearbeitungsModus = SBM_Locked;
                    } else if (Stored == EditPasswordLockedWithoutPassword) {
                        // The marker is good for one locking without a question; the next one asks
                        // again.
                        Stored.clear();
                        FSpurBearbeitungsModus = SBM_Locked;
                    } else {
                        const std::optional<QString> Answer =
                            CallOr(WindowLayerServices().AskPassword, std::optional<QString>{}, LockQueryTitle,
                                   LockQueryPrompt);
                        // Cancelling keeps the previous mode and the stored string. An empty
                        // answer locks without a password, and any other replaces the stored hash.
                        if (Answer) {
                            Stored = Answer->isEmpty() ? QString() : HashPassword(*Answer);
                            FSpurBearbeitungsModus = SBM_Locked;
                        }
                    }
                    if (FOwner) FOwner->EditModeInvalidateTrackBar();
                    break;
                }
                case SBM_PasteClipboard: {
                    TMehrSpurProjekt* P = FOwner ? FOwner->EditModeProjekt() : nullptr;
                    // Without the service the paste mode is refused. The current command is
                    // cleared either way.
                    if (CallOr(S.CanPaste, false, P)) FSpurBearbeitungsModus = Value;
                    if (FOwner) FOwner->EditModeClearActualCommand();
                    break;
                }
                case SBM_StretchSelectedCommands:
                    if (CallOr(SEditMode.StretcherInitialize, false)) FSpurBearbeitungsModus = Value;
                    break;
                case SBM_AutoFadeDown:
                    if (FOwner && FOwner->EditModeTakeSelectedWaveReferenceAsActual()) FSpurBearbeitungsModus = Value;
                    break;
                default:
                    FSpurBearbeitungsModus = Value;
                    // Entering SBM_InsertWaveSample (6) clears the current command, while
                    // SBM_InsertDLOKFadeCommands (9) keeps it.
                    if (SBMDescription(Value).ClearActualCommandOnActivate && FOwner)
                        FOwner->EditModeClearActualCommand();
                    break;
            }
            if (FOwner) FOwner->EditModeTellTracks();
        }
        // Stamped for refused requests too, so it does not prove that the mode changed.
        FSpurBearbeitungsModus_LastChangedTime = GlobalGetTickCount();
        if (FOwner) FOwner->EditModeChanged();
    }

    // Both calls read the field, not Value, so a refused request reports the mode that is still in
    // force.
    CallIfSet(TransportServices().SetPresentationMode, FSpurBearbeitungsModus == SBM_Locked);
    CallIfSet(RendererServices().SetEditingUnlocked, FSpurBearbeitungsModus != SBM_Locked);
}
