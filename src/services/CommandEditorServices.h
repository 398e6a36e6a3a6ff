#pragma once
// What the command editor dialogs answer to the layers below them.

#include "foundation/ZEL_Services.h"

#include <QString>

#include <functional>

class TCommandParameterTree;
class TCustomCommand;
class TQMXCommand_InTreeEditorLink;
class TQMX_InTreeEditorLink_TColorDialog;
class TQMX_InTreeEditorLink_TMouseUpDownEdit;
struct TVirtualNode;

// A colour being edited in a parameter tree: red, green, blue and alpha,
// each 0..1.
struct TInTreeEditorColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// The cell of a parameter tree that an in-cell editor edits.
struct TInTreeEditorCell {
    TCommandParameterTree* Tree = nullptr;
    TVirtualNode* Node = nullptr;
    // -1: no column.
    int Column = -1;
};

// Provider: 18 command editor dialogs
// Filled by: command editors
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

    // --- the editors' parameter trees, for commands that edit their values in place --------
    // The tree, node and column of an in-cell editor's link (unset: no cell).
    std::function<TInTreeEditorCell(TQMXCommand_InTreeEditorLink* Link)> InTreeEditor_LinkCell;
    // Makes the link's hidden numeric in-cell editor showing Text; true when
    // it was made (unset: false, the cell is not edited).
    std::function<bool(TQMXCommand_InTreeEditorLink* Link, const QString& Text)> InTreeEditor_NewNumberEdit;
    // The link of a numeric in-cell editor (unset: null).
    std::function<TQMXCommand_InTreeEditorLink*(TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit)>
        InTreeEditor_NumberEditLink;
    // The text of a numeric in-cell editor (unset: empty).
    std::function<QString(TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit)> InTreeEditor_NumberEditText;
    // Shows Text in a numeric in-cell editor (unset: nothing).
    std::function<void(TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit, const QString& Text)>
        InTreeEditor_SetNumberEditText;
    // Runs the program's colour dialog for the link's cell, starting at
    // Color: every colour it shows reaches the cell's command through its
    // colour change operation, and a cancel brings Color back the same way.
    // True on OK (unset: false, no dialog).
    std::function<bool(TQMXCommand_InTreeEditorLink* Link, const TInTreeEditorColorValue& Color)>
        InTreeEditor_ExecColorDialog;
    // The link of a colour in-cell editor (unset: null).
    std::function<TQMXCommand_InTreeEditorLink*(TQMX_InTreeEditorLink_TColorDialog* Dialog)>
        InTreeEditor_ColorDialogLink;
    // The colour a colour in-cell editor shows (unset: all 0).
    std::function<TInTreeEditorColorValue(TQMX_InTreeEditorLink_TColorDialog* Dialog)> InTreeEditor_ColorDialogValue;
};

inline void SetCommandEditorServices(const TCommandEditorServices& Services) {
    TServiceSlot<TCommandEditorServices>::Set(Services);
}
inline const TCommandEditorServices& CommandEditorServices() { return TServiceSlot<TCommandEditorServices>::Get(); }
