#pragma once
// The two locks of a running show: the project edit lock (the playback-only
// edit mode of a project's multitrack control, optionally with the project
// password) and the program-wide tools lock (optionally with the tools
// password). Both passwords are kept only as the program's salted password
// hash (HashPassword / VerifyPassword), compared case-sensitively, never shown
// in a prompt and never logged.
//
// Main thread only.

#include "timeline/EditModes.h"

#include <QString>

#include <functional>
#include <optional>

class TMehrSpurControl;

// The questions of the tools lock. Every entry names its answer while unset.
struct TToolsLockPrompts {
    // A masked password box: Caption, Prompt, the field's first text;
    // nullopt when cancelled (unset: cancelled).
    std::function<std::optional<QString>(const QString& Caption, const QString& Prompt, const QString& Initial)>
        AskPassword;
    // A message box that closes itself after 20000 ms. Retry: buttons Retry
    // and Cancel, else OK and Cancel (Cancel the default); true for Retry or
    // OK (unset: false).
    std::function<bool(const QString& Text, const QString& Caption, bool Retry)> Confirm;
};

namespace ToolsLockTexts {
extern const QString LockCaption;
extern const QString LockPrompt;
extern const QString UnlockCaption;
extern const QString UnlockPrompt;
extern const QString WrongCaption;
extern const QString WrongText;
extern const QString NoPasswordCaption;
}  // namespace ToolsLockTexts

// Lock all tools windows: asks for a password (empty: none). Cancel changes
// nothing. True when the tools are locked afterwards by this call.
bool ToolsWindows_Lock(const TToolsLockPrompts& Prompts);
// Unlock: nothing when not locked. True when the tools are unlocked by this
// call.
bool ToolsWindows_UnLock(const TToolsLockPrompts& Prompts);

// The project edit lock, driven through the control's edit-mode setter.
// "Lock: Playback only": locks without asking and keeps a stored password.
void EditMode_Lock(TMehrSpurControl* Control);
// "Lock and change project password...": asks for the new password.
void EditMode_LockChangingPassword(TMehrSpurControl* Control);
// "Unlock: Editing and playback": back to normal editing (asks the stored
// password when leaving the lock).
void EditMode_UnLock(TMehrSpurControl* Control);
