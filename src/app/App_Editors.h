#pragma once
// The command editor dialogs in the program: one editor singleton per
// editor name, made at start-up, and what they answer to the layers below
// them (opening an editor for a command, whether a dialog is open, closing
// it, and the bracket around the main window's undo and redo).

#include <QString>

class TCustomCommandEditor;

// Makes the editor singletons and fills TCommandEditorServices; the
// entries look the singletons up when they are called.
void InstallCommandEditorServices();
// Closes an open dialog and frees the singletons with their forms.
void FreeCommandEditors();
// The singleton that edits commands of the editor name (see
// CommandEditorName): value commands get the fade-values editor,
// control-track commands their own, any other name the base editor.
// Null before InstallCommandEditorServices and after FreeCommandEditors.
TCustomCommandEditor* CommandEditorForName(const QString& EditorName);

// The command editor dialogs.
void RegisterCommandEditors();
