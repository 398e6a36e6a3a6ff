#pragma once
// The window manager: the arrangement of the program's top-level windows
// (the forms of GlobalFormList) kept in layout files, the standard
// arrangement, and the one way of bringing a window forward or toggling it
// (Activate_AForm).
//
// Layout numbers: -1 automatic, -2 automatic while the visual output is
// enabled and in full screen (a call for -1 in that state uses -2), 1..5 the
// user layouts. Layout Nr lives in Path_Configuration +
// "WindowConfiguration<Nr>.ini", section "WindowSettingsNr<Nr>", one group of
// keys per form with the form's object name as prefix; positions are
// fractions of the work area of the form's monitor.
//
// A layout file is replaced as a whole: a save that fails leaves the previous
// file and the user layout's name and stored mark as they were.
//
// Pending work is steered by WindowLayoutState (0 idle, 1 save the automatic
// layout, 2 restore it, 3 arranged, 4 busy or out of service); the main pass
// runs it. Main thread only.

#include "foundation/ZEL_Services.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// Number of the user layouts.
constexpr int cWindowManagerUserLayouts = 5;

class TWindowManager : public QObject {
public:
    // MainWindow: the window that owns the actions and counts as the main
    // window of a layout.
    explicit TWindowManager(QWidget* MainWindow);

    // The layout file of layout Nr.
    static QString LayoutFileName(int Nr);
    // -1 becomes -2 while the output is in full screen.
    static int EffectiveLayoutNr(int Nr);

    // Saves / restores layout Nr; false when nothing was done or it failed.
    bool WindowManager_SaveWindowSettings(int Nr);
    // The layout file of Nr holds the main and (not in full screen) the output
    // window's entries.
    bool LayoutUsable(int Nr, bool FullScreen) const;
    bool WindowManager_RestoreWindowSettings(int Nr);
    // The standard arrangement.
    void WindowManager_ArrangeWindows_Zuzezuvo();
    // Places AForm into the fractions (LF, TF, RF, BF) of BaseRect.
    void ArrangeFormRelative(QWidget* AForm, const QRect& BaseRect, Qt::WindowState State, bool StayOnTop, double LF,
                             double TF, double RF, double BF);
    // Tag 1..5 of the sender (an action): save / restore that user layout.
    void WindowManager_SaveUserWindows(QObject* Sender);
    void WindowManager_Activate_User(QObject* Sender);
    void UpdateUserWindowLayoutCaptions();

    // Brings AForm forward (true) or, as a toggle, minimises it.
    bool Activate_AForm(QWidget* AForm, bool AllowHide, bool Force);
    void Activate_MainForm();
    void Activate_MirevoOutputwindow();
    void Activate_ToolsWindow();
    void Activate_Explorer();
    void Activate_ControlCenter();
    void Windows_Stayontop();

    // Command-line switches of the first restore (before the main window is
    // in service): ".SCREEN_MAXIMIZE", ".SCREEN_ONLY[=1]", ".SCREEN_HIDE[=1]".
    void SetCommandLineSwitches(const QStringList& Arguments);

    bool Busy() const { return FBusy; }

    // The Windows menu of the main window.
    QMenu* CreateWindowsMenu(QWidget* Parent);

    QAction* Action_WindowManagerZuzezuvo = nullptr;
    std::array<QAction*, cWindowManagerUserLayouts> Action_WindowManager_Activate_User{};
    std::array<QAction*, cWindowManagerUserLayouts> Action_WindowManager_Save_User{};
    QAction* Action_Windows_Stayontop = nullptr;
    QAction* Action_ShortCut_ActivateMirevoOutputwindow = nullptr;
    QAction* Action_ShortCut_ActivateMultitrackEditor = nullptr;
    QAction* Action_ShortCut_ActivateExplorer = nullptr;
    QAction* Action_ShortCut_ActivateControlCenter = nullptr;
    QAction* Action_ShortCut_ActivateCurveEditor = nullptr;
    QAction* Action_ShortCut_ActivateToolsWindow = nullptr;
    // Shows the wave editor; off while nobody shows it.
    QAction* Action_Windows_WaveEditor = nullptr;

    // Asks for a user layout's name (Current offered); false when the user
    // cancelled. Default: an input box "Saving window-arrangement".
    std::function<bool(QString& Name)> OnAskLayoutName;

private:
    QWidget* FormByName(const QString& Name) const;
    QWidget* OutputWindow() const { return FormByName(QStringLiteral("FormMirevoOutput")); }
    bool AskLayoutName(QString& Name);
    void CreateActions();

    QWidget* FMainWindow;
    bool FBusy = false;
    bool FSwitchMaximize = false;
    bool FSwitchScreenOnly = false;
    bool FSwitchHide = false;
};
