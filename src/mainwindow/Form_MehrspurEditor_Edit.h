#pragma once
// The edit commands of the main window (clipboard, delete, grouping, the
// paste and auto-volume-reduction modes, the editor of the current command,
// saving the selection as a macro, reloading objects, the waveform and
// thumbnail caches, the channel cleanup and the track configuration), files
// dropped onto the window and the two locks, as actions that work on the
// multitrack control of the active project tab. Every command returns
// silently while an exclusive command-list edit runs, without a control, or
// (where it edits) while the project is locked for playback.
//
// Main thread only.

#include "mainwindow/Form_MehrspurEditor_Locks.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;
class TCustomCommand;
class TMehrSpurControl;

// The editor dialog for a command: the first row of the editor table whose
// command class is the command's class or one of its ancestors;
// "CustomCommandEditor" for any other command, empty without one.
QString CommandEditorName(const TCustomCommand* Command);

namespace MainWindowEdit {
void Edit_Copy(TMehrSpurControl* Control);
void Edit_Cut(TMehrSpurControl* Control);
void Edit_Paste(TMehrSpurControl* Control);
void Edit_Delete(TMehrSpurControl* Control);
void Edit_Clearclipboard();
void Edit_GroupUnGroup(TMehrSpurControl* Control);
void Edit_TotalUngroup(TMehrSpurControl* Control);
void Edit_AutoFadeDown(TMehrSpurControl* Control);
// Opens the editor dialog of the actual command (nothing while locked).
void EditActualCommand(TMehrSpurControl* Control);
// Saves the selected commands as a macro under the name AskFileName answers
// (empty: cancelled). True when the file was written.
bool SaveSelectedAsMacro(TMehrSpurControl* Control, const std::function<QString()>& AskFileName);
// Reloads every selected load-object command (Rebuild: rebuilding its cached
// images first).
void Reload_SelectedCommands(TMehrSpurControl* Control, bool Rebuild);
// The waveform / thumbnail cache of the actual command is rebuilt.
bool Refresh_GraphicData(TMehrSpurControl* Control, bool Video);
// Every subtrack whose commands use channels keeps only the channels up to
// and including the highest one that holds commands (none without
// commands). Answers the number of subtracks changed.
int Tracks_Channels_Cleanup(TMehrSpurControl* Control);
// Files dropped onto the main window (DropPoint in global coordinates): only
// project and curve files are opened as project tabs and curves; else the
// whole list goes to the track under the drop point. OpenProject opens a
// project file as a tab (true when opened).
void ProcessDroppedFiles(QWidget* Window, TMehrSpurControl* Control, const QStringList& FileNames,
                         const QPoint& DropPoint, const std::function<bool(const QString&)>& OpenProject);
// Drags over the window outside the tracks: accepted when a project file is
// among them; the drop opens every project file of the list (answers how
// many opened).
bool PageControl_DateienDragOver(const QStringList& FileNames);
int PageControl_DateienDragDrop(const QStringList& FileNames, const std::function<bool(const QString&)>& OpenProject);
}  // namespace MainWindowEdit

class TMainWindowEditActions : public QObject {
    Q_OBJECT

public:
    // ActiveControl answers the active tab's multitrack control (or null).
    TMainWindowEditActions(QWidget* Window, std::function<TMehrSpurControl*()> ActiveControl);

    QAction* Action_Edit_Cut = nullptr;
    QAction* Action_Edit_Copy = nullptr;
    QAction* Action_Edit_Copy_Alt = nullptr;
    QAction* Action_Edit_Copy_AltCtrl = nullptr;
    QAction* Action_Edit_Paste = nullptr;
    QAction* Action_Edit_Delete = nullptr;
    QAction* Action_Project_Clearclipboard = nullptr;
    QAction* Action_Edit_Group = nullptr;
    QAction* Action_Edit_TotalUngroup = nullptr;
    QAction* Action_Edit_SaveAsMacro = nullptr;
    QAction* Action_Edit_Refresh_Grphicdata_Audio = nullptr;
    QAction* Action_Edit_Refresh_Grphicdata_Video = nullptr;
    QAction* Action_Tracks_Channels_Cleanup = nullptr;
    QAction* Action_Tracks_Configure = nullptr;
    QAction* Action_DragDrop_WM_DropFiles_Enabled = nullptr;
    // The items of the command and track context menus.
    QAction* Action_Edit_EditActualCommand = nullptr;      // "Edit..."
    QAction* Action_WRCommand_Splitatlocator = nullptr;    // "Split at locator"
    QAction* Action_WRCommand_AutoFadeDown = nullptr;      // "Auto volume reduction"
    QAction* Action_LoadObject_Reload = nullptr;           // "Reload object"
    QAction* Action_LoadObject_RebuildImages = nullptr;    // "Rebuild image(s)"
    QAction* Action_Tracks_ConfigureFromHeader = nullptr;  // "Add / Remove tracks..."

    // The macro file name for "Save selected commands as macro..." (empty:
    // cancelled). Unset: the save dialog.
    std::function<QString()> AskMacroFileName;

    // The services' actions are off while their entry is unset.
    void UpdateServiceActions();

    // The context menu of a time or value field ("Copy", "Paste", "Copy
    // locatorposition"); LocatorField is the locator's own field, whose
    // text "Copy locatorposition" writes into the field as if typed.
    QMenu* CreateCopyAndPasteMenu(QLineEdit* Field, QLineEdit* LocatorField);

    QAction* Action_EditMode_Lock = nullptr;
    QAction* Action_EditMode_LockChangingPassword = nullptr;
    QAction* Action_EditMode_UnLock = nullptr;
    QAction* Action_Global_Tools_Lock = nullptr;
    QAction* Action_Global_Tools_UnLock = nullptr;

    // The questions of the tools lock (the window fills them with its boxes).
    TToolsLockPrompts ToolsPrompts;

    // Check marks of the tools lock actions (the window's idle pass).
    void UpdateToolsLockActions();

private:
    std::function<TMehrSpurControl*()> FActiveControl;
};
