#pragma once
// What a subsystem adds to the main window: actions in its main menu, buttons
// in its tool panels, windows it shows, track kinds the user can add and
// editors for command classes.
//
// A subsystem registers an extension (a name and an install function) before
// the main window is created. The main window, when created, runs every
// install function once (InstallMainWindowExtensions), in the order of
// registration, and builds what the extensions describe: an action per
// TMainWindowExtensionAction in its menu, the tool-panel buttons, an item in
// the Windows menu per window. The track kinds and the command editors are
// kept here for the track configuration and the command editing to read.
//
// Main thread only.

#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QObject;
class QWidget;
class TCustomCommand;

// The main-menu menu an action goes in.
enum class TMainWindowMenu {
    None,  // in no menu (shortcut or tool panel only)
    Project,
    Playback,
    Edit,
    Tracks,
    Modes,
    Screen,
    Windows,
    Help,
};

// The tool panel a button goes in.
enum class TMainWindowToolPanel {
    Edit,
    Modes,
    Playback,
    Project,
    Screen,
    SysInfos,
    View,
};

struct TMainWindowExtensionAction {
    // The action's object name. A name the main window's action-state table
    // lists follows that rule as well.
    QString ObjectName;
    QString Caption;
    QString Hint;
    QKeySequence Shortcut;
    TMainWindowMenu Menu = TMainWindowMenu::None;
    bool Checkable = false;
    std::function<void()> Triggered;
    // Polled by the main window's status pass (unset: the state is left to
    // the action-state table, or alone).
    std::function<bool()> Enabled;
    std::function<bool()> Checked;
};

struct TMainWindowExtensionToolPanelEntry {
    TMainWindowToolPanel Panel = TMainWindowToolPanel::Edit;
    // The object name of the action the button triggers: an extension's or
    // one of the main window's own.
    QString ActionName;
    // The button's short caption (empty: the action's text).
    QString Caption;
};

struct TMainWindowExtensionWindow {
    // The window's name (its key here and its object name).
    QString Name;
    // The caption of its item in the Windows menu and the item's object name
    // (empty caption: no item).
    QString Caption;
    QString ActionName;
    // Makes the window, hidden and without parent, the first time it is
    // shown; this registry owns it from then on. A null answer shows nothing.
    std::function<QWidget*()> Create;
};

struct TMainWindowExtensionTrackClass {
    // The caption of the track kind ("Control track").
    QString Caption;
    // The name of the track class the timeline creates the track from; the
    // subsystem registers that class with the timeline itself.
    QString ClassName;
    // The kind's image, asked when "Configure tracks" is made (unset or
    // null: none).
    std::function<QIcon()> Icon;
    // The stem of the object names of the kind's controls in "Configure
    // tracks" ("Control": "CheckBox_Tracktype_Control" and
    // "GroupBox_ControlTrack"; empty: the class name for both).
    QString ObjectName;
};

struct TMainWindowExtensionCommandEditor {
    // The editor's name, as the main window names the editor of a command
    // class ("ControlCommandEditor").
    QString EditorName;
    // Shows the editor for Command.
    std::function<void(TCustomCommand* Command)> Execute;
};

// One extension as its install function describes it.
struct TMainWindowExtension {
    QString Name;
    std::vector<TMainWindowExtensionAction> Actions;
    std::vector<TMainWindowExtensionToolPanelEntry> ToolPanelEntries;
    std::vector<TMainWindowExtensionWindow> Windows;
    std::vector<TMainWindowExtensionTrackClass> TrackClasses;
    std::vector<TMainWindowExtensionCommandEditor> CommandEditors;
};

using TMainWindowExtensionInstall = std::function<void(TMainWindowExtension& Extension)>;

// Registers an extension; a second registration under the same name replaces
// the first. Takes effect for a main window created afterwards.
void RegisterMainWindowExtension(const QString& Name, TMainWindowExtensionInstall Install);
// Forgets an extension (and frees its windows).
void UnregisterMainWindowExtension(const QString& Name);

// Runs every install function (the main window's creation) and keeps the
// descriptions; a description that names no action, window or editor
// twice is taken whole, a doubled name is logged and left out.
const std::vector<TMainWindowExtension>& InstallMainWindowExtensions();
// The descriptions of the last InstallMainWindowExtensions.
const std::vector<TMainWindowExtension>& InstalledMainWindowExtensions();

// Makes the actions of the installed extensions, parented to Owner; answers
// them in the order of the descriptions.
std::vector<QAction*> CreateMainWindowExtensionActions(QObject* Owner);
// Applies the Enabled and Checked rules of the installed extensions' actions
// found below Root (the status pass).
void PollMainWindowExtensionActions(QObject* Root);
// The same for actions already looked up by object name.
void PollMainWindowExtensionActions(const QHash<QString, QAction*>& Actions);

// The installed track kinds, in the order of installation.
std::vector<TMainWindowExtensionTrackClass> MainWindowExtensionTrackClasses();
// Shows the installed editor named EditorName for Command; false when no
// installed extension has one of that name.
bool ExecuteMainWindowExtensionCommandEditor(const QString& EditorName, TCustomCommand* Command);

// The window of an installed extension once it was made; null before and for
// an unknown name.
QWidget* MainWindowExtensionWindow(const QString& Name);
// Moves whenever an extension window is made or freed.
uint64_t MainWindowExtensionWindowsGeneration();
// Makes the window when it does not exist yet, then shows, raises and
// activates it; answers it (null: unknown name or no window made).
QWidget* ShowMainWindowExtensionWindow(const QString& Name);
// Frees one window (its subsystem's shutdown) or all of them (the main
// window's end), the last made first.
void FreeMainWindowExtensionWindow(const QString& Name);
void FreeMainWindowExtensionWindows();
