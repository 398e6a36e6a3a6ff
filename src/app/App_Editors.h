#pragma once
// The command editor dialogs in the program: one editor singleton per
// editor name, and what they answer to the layers below them (opening an
// editor for a command, whether a dialog is open, closing it, and the
// bracket around the main window's undo and redo). The registration of each
// subsystem whose commands have editors of their own adds them
// (AddCommandEditor) and hands them to the main window under its extension
// (RegisterCommandEditorExtension); the editors themselves are made when the
// services are installed, the base editor first.

#include <QString>

#include <functional>
#include <memory>
#include <utility>

class TCustomCommandEditor;

// Adds the editor of Name, made by Make, to those that are made when the
// editor services are installed; Extension is the main-window extension
// that hands it. Made is told the editor once it is made, and null when it
// is freed (a subsystem that keeps a pointer of its own). A name added
// before keeps its first editor.
void AddCommandEditor(const QString& Extension, const QString& Name,
                      std::function<std::unique_ptr<TCustomCommandEditor>()> Make,
                      std::function<void(TCustomCommandEditor* Editor)> Made = {});
// AddCommandEditor for an editor class made by its default constructor.
template <class TEditor>
void AddCommandEditorOf(const QString& Extension, const char* Name,
                        std::function<void(TCustomCommandEditor* Editor)> Made = {}) {
    AddCommandEditor(
        Extension, QString::fromLatin1(Name), [] { return std::make_unique<TEditor>(); }, std::move(Made));
}
// Hands the editors added under Extension to the main window: it asks them
// first for their names.
void RegisterCommandEditorExtension(const QString& Extension);
// A subsystem's registration of its editors: Add adds them under
// Extension, which is then handed to the main window.
void RegisterCommandEditorExtension(const QString& Extension, void (*Add)());
// Makes the editor singletons not made yet (the base and sub-track editors
// first, then every added one in order) and fills TCommandEditorServices;
// the entries look the singletons up when they are called.
void InstallCommandEditorServices();
// Closes an open dialog and frees the singletons with their forms (those
// added stay added and are made again by the next install).
void FreeCommandEditors();
// The singleton that edits commands of the editor name (see
// CommandEditorName): value commands get the fade-values editor,
// control-track commands their own, any other name the base editor.
// Null before InstallCommandEditorServices and after FreeCommandEditors.
TCustomCommandEditor* CommandEditorForName(const QString& EditorName);

// The command editor dialogs: the base and sub-track editors under
// "Timeline command editors", the editor services, and every editor the
// registrations before added (the last registration of main's list).
void RegisterCommandEditors();
