/*
 * Locks and unlocks two independent things: the tools windows, through program-wide globals, and
 * one project's editing, through its control's edit mode. The tools functions ask their questions
 * through the supplied prompts and change the globals only after an answer that permits it. The
 * project functions ask nothing themselves; they prepare the project's password field and then
 * call the control's setter, so the field must be set first.
 */
#include "mainwindow/Form_MehrspurEditor_Locks.h"

#include "foundation/Global_IniFile.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/forms/MehrSpur_Component.h"

namespace ToolsLockTexts {
const QString LockCaption = QStringLiteral("Enter a password");
const QString LockPrompt = QStringLiteral("Lock Tools windows protected with a password?");
const QString UnlockCaption = QStringLiteral("Enter the password");
const QString UnlockPrompt =
    QStringLiteral("Do you really want to unlock tools windows?\r\nThis allows editing/changing all those settings...");
const QString WrongCaption = QStringLiteral("Unlocking tools windows failed");
const QString WrongText = QStringLiteral("Password was not correct, retry?");
const QString NoPasswordCaption = QStringLiteral("Unlock tools windows");
}  // namespace ToolsLockTexts

bool ToolsWindows_Lock(const TToolsLockPrompts& Prompts) {
    using namespace ToolsLockTexts;
    const std::optional<QString> Entry =
        CallOr(Prompts.AskPassword, std::optional<QString>{}, LockCaption, LockPrompt, QString());
    if (!Entry) return false;
    // An empty entry is stored as an empty string instead of a hash, because unlocking tests for
    // emptiness to choose between a plain confirmation and the password question.
    Lock_ToolsWindows_Password = Entry->isEmpty() ? QString() : HashPassword(*Entry);
    Lock_ToolsWindows = true;
    return true;
}

bool ToolsWindows_UnLock(const TToolsLockPrompts& Prompts) {
    using namespace ToolsLockTexts;
    if (!Lock_ToolsWindows) return false;
    // Unlocking clears only the flag; the stored hash stays until the next lock overwrites it.
    if (Lock_ToolsWindows_Password.isEmpty()) {
        if (!CallOr(Prompts.Confirm, false, UnlockPrompt, NoPasswordCaption, false)) return false;
        Lock_ToolsWindows = false;
        return true;
    }
    QString Previous;
    // Ends only on a match, a cancelled password box or a declined retry; both refusals leave the
    // tools locked.
    for (;;) {
        const std::optional<QString> Entry =
            CallOr(Prompts.AskPassword, std::optional<QString>{}, UnlockCaption, UnlockPrompt, Previous);
        if (!Entry) return false;
        // Exact comparison through the stored hash; the entry is not kept
        // beyond the retry prompt and never logged.
        if (VerifyPassword(Lock_ToolsWindows_Password, *Entry)) {
            Lock_ToolsWindows = false;
            return true;
        }
        // The retry box opens with the rejected entry, so a typing slip can be corrected.
        Previous = *Entry;
        if (!CallOr(Prompts.Confirm, false, WrongText, WrongCaption, true)) return false;
    }
}

void EditMode_Lock(TMehrSpurControl* Control) {
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    if (!P) {
        Control->SetSpurBearbeitungsModus(SBM_Locked);
        return;
    }
    // The locked-without-password marker makes the setter lock without a
    // question; a stored password survives the lock, so the project still
    // asks for it when it is unlocked.
    const QString Kept = P->EnableEditPassword == EditPasswordLockedWithoutPassword ? QString() : P->EnableEditPassword;
    P->EnableEditPassword = EditPasswordLockedWithoutPassword;
    Control->SetSpurBearbeitungsModus(SBM_Locked);
    // Restores the old value only if the setter left the marker or an empty field; any other value
    // it stored is kept.
    if (P->EnableEditPassword == EditPasswordLockedWithoutPassword || P->EnableEditPassword.isEmpty())
        P->EnableEditPassword = Kept;
}

void EditMode_LockChangingPassword(TMehrSpurControl* Control) {
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    // A leftover marker would make the setter lock without asking for the new password.
    if (P && P->EnableEditPassword == EditPasswordLockedWithoutPassword) P->EnableEditPassword.clear();
    Control->SetSpurBearbeitungsModus(SBM_Locked);
}

void EditMode_UnLock(TMehrSpurControl* Control) {
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Normal) return;
    Control->SetSpurBearbeitungsModus(SBM_Normal);
}
