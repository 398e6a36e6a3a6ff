#pragma once
// What the command editor dialogs answer to the layers below them.

#include "foundation/ZEL_Services.h"

#include <QString>

#include <functional>

class TCustomCommand;

// Provider: 18 command editor dialogs
struct TCommandEditorServices {
    // Shows the editor named EditorName (see CommandEditorName) for Command
    // (unset: no editor opens).
    std::function<void(const QString& EditorName, TCustomCommand* Command)> ExecuteCommandEditor;
    // An editor dialog is open, so a press on a track neither pastes, nor
    // starts a rectangle, nor edits a command, and drops are refused (unset:
    // none open).
    std::function<bool()> IsCommandEditorOpen;
    // Closes the open editor dialog; answers whether one was open (unset:
    // false).
    std::function<bool()> CloseOpenCommandEditor;
    // Main window: an undo or redo step of the active project is about to be
    // restored; the open editor dialog stops transferring and keeps its
    // pages (unset: nothing).
    std::function<void()> BeforeUndoRedo;
    // Main window: the undo or redo step was restored; the open editor
    // dialog shows its command again and starts a new undo step with the
    // next change (unset: nothing).
    std::function<void()> AfterUndoRedo;
};

inline void SetCommandEditorServices(const TCommandEditorServices& Services) {
    TServiceSlot<TCommandEditorServices>::Set(Services);
}
inline const TCommandEditorServices& CommandEditorServices() { return TServiceSlot<TCommandEditorServices>::Get(); }
