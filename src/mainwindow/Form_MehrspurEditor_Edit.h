#pragma once
// The edit commands of the main window (clipboard, delete, grouping, the
// paste and auto-volume-reduction modes) and the two locks, as actions that
// work on the multitrack control of the active project tab. Every command
// returns silently while an exclusive command-list edit runs, without a
// control, or (where it edits) while the project is locked for playback.
//
// Main thread only.

#include "mainwindow/Form_MehrspurEditor_Locks.h"

#include <QObject>

#include <functional>

class QAction;
class QWidget;
class TMehrSpurControl;

namespace MainWindowEdit {
void Edit_Copy(TMehrSpurControl* Control);
void Edit_Cut(TMehrSpurControl* Control);
void Edit_Paste(TMehrSpurControl* Control);
void Edit_Delete(TMehrSpurControl* Control);
void Edit_Clearclipboard();
void Edit_GroupUnGroup(TMehrSpurControl* Control);
void Edit_TotalUngroup(TMehrSpurControl* Control);
void Edit_AutoFadeDown(TMehrSpurControl* Control);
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
