#pragma once
// The menu of the program's tray icon (PopupMenu_TaskbarIcon): start, pause
// and stop, "Screen only", show, hide, restore and minimise the main window
// or the program, exit. A click on the icon brings the program back
// (ActivateMainFormIfAllWindowsHidden). The tray icon itself is made by the
// status pass once the desktop offers a tray; without one the program runs
// on without it.
//
// Main thread only. Log lines go through the main window's log routine.

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TFormMehrspurEditor;

class TMainWindowTrayMenu : public QObject {
public:
    explicit TMainWindowTrayMenu(TFormMehrspurEditor* Window);

    // Brings the program back: a minimised program is restored; the active
    // window (the main window, or the output window while hidden or
    // minimised; else the main window) is shown and activated; without an
    // active window the one floating tool window, or the main window when
    // none floats. Not re-entrant, nothing while the main window is out of
    // service.
    void ActivateMainFormIfAllWindowsHidden();
    // The menu's items.
    void ShowMainWindow();
    void HideMainWindow();
    void MinimizeOrHide();
    // The check marks and "Screen only", as the menu opens.
    void UpdateChecks();

    // The program counts as minimised when every shown window of it but the
    // main window is (with no other window: when the main window is), so
    // the main window may be restored on its own.
    bool ApplicationMinimized() const;

    QMenu* PopupMenu_TaskbarIcon = nullptr;
    QAction* MI_TaskbarIcon_Showmainwindow = nullptr;
    QAction* MI_TaskbarIcon_Hidemainwindow = nullptr;
    QAction* MI_TaskbarIcon_Application_Restore = nullptr;
    QAction* MI_TaskbarIcon_Application_Minimize = nullptr;
    QAction* MI_TaskbarIcon_CloseMenu = nullptr;

private:
    // The program's shown top-level windows (its forms and their shadows
    // left out).
    QList<QWidget*> ShownWindows() const;
    void Log(const QString& Text) const;

    TFormMehrspurEditor* FWindow;
    bool FActivateRekursion = false;
};
