#pragma once
// The main window's screen actions: output on and off, fullscreen,
// re-initialisation, screenshots, object reload, the freeze and black screen
// with their fade times, and the cameras of the project. Each forwards to the
// visual output manager or its renderer; an action whose counterpart is not
// there is disabled.
//
// Main thread only.

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// How the renderer's freeze screen runs now.
enum class TFreezeScreenState { None, UntilManualOff, Automatic };

// What the screen actions ask of the visual output manager and its renderer.
// Filled by src/app; every entry names its answer while unset (an action
// whose entries are unset is disabled).
struct TMainWindowScreenServices {
    // Output manager: fullscreen on or off (unset: nothing), and whether it
    // is on (unset: the output manager's own flag, false without one).
    std::function<void(bool FullScreen)> SetFullScreen;
    std::function<bool()> FullScreen;
    // Output manager: re-initialise the output, take a screenshot with a
    // name it chooses, reload every object (unset: nothing).
    std::function<void()> ReInitialize;
    std::function<void()> TakeScreenshot;
    std::function<void()> ReloadObjects;
    // Renderer: the freeze screen's state (unset: None), begin one until it
    // is switched off, end it at once (unset: nothing).
    std::function<TFreezeScreenState()> FreezeScreenState;
    std::function<void(int TimeOutMS, int FadeDurationMS)> BeginFreezeScreen;
    std::function<void(int FadeDurationMS)> EndFreezeScreen;
    // Output manager: the freeze screen's time-out and fade (unset: 0).
    std::function<int()> FreezeScreenTimeOutMS;
    std::function<int()> FreezeScreenFadeDurationMS;
    std::function<void(int MS)> SetFreezeScreenFadeDurationMS;
    // Renderer: the black screen's fade (unset: nothing).
    std::function<void(int MS)> SetBlackScreenDurationMS;
    // Output manager: user control of the active camera (unset: false;
    // setting it does nothing) and all cameras back in sync with the
    // project (unset: nothing).
    std::function<bool()> UserCameraControlActive;
    std::function<void(bool Active)> SetUserCameraControlActive;
    std::function<void()> AllCamerasSynchronized;
    // Track windows: repaint after a camera change (unset: nothing).
    std::function<void()> RedrawTracks;
    // Output manager: makes scene device Nr (0..299) the active one (unset:
    // nothing).
    std::function<void(int Nr)> SetActiveSceneDevice;
    // Output window: toggle the black screen, maximise or restore it (unset:
    // nothing), the window itself (unset: none).
    std::function<void()> ToggleBlackScreen;
    std::function<void()> ToggleOutputMaximized;
    std::function<QWidget*()> OutputWindow;
    // Window manager: store the window layout (unset: nothing).
    std::function<void()> SaveWindowLayout;
};
void SetMainWindowScreenServices(const TMainWindowScreenServices& Services);
const TMainWindowScreenServices& MainWindowScreenServices();

class TMainWindowScreen : public QObject {
    Q_OBJECT

public:
    explicit TMainWindowScreen(QObject* Parent);
    ~TMainWindowScreen() override;

    // The output switched on or off, fullscreen toggled: only while enabled,
    // or always (the hidden toggle).
    void EnableDisable();
    void ToggleFullscreen(bool OnlyWhileEnabled);
    // Ends a freeze screen begun by hand, begins one when none runs; an
    // automatic freeze screen is left alone.
    void FreezeScreenBegin();
    void ToggleUserCamera();
    void AllCamerasDefault();
    // Screen only: minimises every other top-level program window, or, when
    // all of them are minimised already, gives each back the state it had
    // before; the output window keeps the focus. ScreenOnlyUpdate checks the
    // action when no other program window is showing.
    void ScreenOnly();
    void ScreenOnlyUpdate();
    // The preset fade times in milliseconds.
    static const int PresetTimesMS[10];

    // Enabled exactly when the action's counterpart is there.
    void UpdateEnabled();
    void FillMenu(QMenu* Menu);

    QAction* Action_mirevo_EnableDisable = nullptr;
    QAction* Action_mirevo_Fullscreen = nullptr;
    QAction* Action_ToggleFullscreen = nullptr;
    QAction* Action_mirevo_ReInitialize = nullptr;
    QAction* Action_mirevo_Screenshot = nullptr;
    QAction* Action_mirevo_Reload = nullptr;
    QAction* Action_Screen_FreezeScreenBegin = nullptr;
    QAction* Action_mirevo_FreeCameraMode_Toggle = nullptr;
    QAction* Action_mirevo_AllCamerasDefault = nullptr;
    QAction* Action_mirevo_Toggle_BlackScreen = nullptr;
    QAction* Action_Screen_Maximized = nullptr;
    QAction* Action_ScreenOnly = nullptr;
    QMenu* PopupMenu_mirevo_Presets_BlackScreen = nullptr;
    QMenu* PopupMenu_mirevo_Presets_FreezeScreen = nullptr;

private:
    bool OutputEnabled() const;
    bool FullScreen() const;
    // Top-level program windows other than the output window.
    QList<QWidget*> OtherProgramWindows() const;
};
