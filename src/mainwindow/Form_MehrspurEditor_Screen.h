#pragma once
// The main window's screen actions: output on and off, fullscreen,
// settings, re-initialisation, screenshots, brightness, object reload, the
// freeze and black screen with their fade times, the cameras of the project,
// the multi-head options with the screen warp and soft-edge brightness, the
// borders of the output window, screen only, the load-on-heads list of
// load-object commands and the scan of the codecs the project uses. Each
// forwards to the visual output manager, its renderer, the multi-head
// managers or the output window; an action whose counterpart is not there is
// disabled.
//
// Main thread only.

#include "services/MainWindowServices.h"
#include "services/MediaSourcesServices.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;
class TCustomCommand;
class TMehrSpurControl;

class TMainWindowScreen : public QObject {
    Q_OBJECT

public:
    // Parent: the main window; the actions with keys are added to it.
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
    // Screen only set from outside (remote command): every other top-level
    // program window is shown when Number is below 1 and hidden otherwise;
    // exactly 1 gives a visible output window the focus. The action's check
    // mark follows.
    void SetScreenOnly(double Number);
    // Fills the fullscreen-resolution menu and pops it up at the mouse.
    void FullscreenResolutionPopup();
    void NoBordersWindowedToggle();
    void NoBordersMaximizedToggle();
    // Global warp: the submenu of available warps under the preset
    // manager's lock (the current one checked), a click on one of its items,
    // and the editor of the current global warp.
    void AddWarpPresetSubMenuItems(QMenu* Base);
    void WarpPresetSubMenuClick(QAction* Item);
    void GlobalWarpEdit();
    // Rebuilds the cameras menu (done each time it opens).
    void UpdateCamerasPopup();
    // The actual-camera edit after the user changed its text.
    void ActualCameraEdited(const QString& Text);
    // A fade-time edit after the user changed its text.
    void FadeTimeEdited(QLineEdit* Edit, const QString& Text);
    // Rewrites the edits the user is not typing into (the idle pass).
    void UpdateEdits();
    // Adds (or removes, when the focused selected load-object command holds
    // it) head N on every selected load-object command of the control's
    // project (the actions: the active tab's), as one undo step.
    void ToggleLoadOnHead(int Head, TMehrSpurControl* Control);
    // Probes the media of the selected (or all) load-object commands of the
    // control's project again.
    void CheckFiltergraphs(TMehrSpurControl* Control);
    // The preset fade times in milliseconds.
    static const int PresetTimesMS[10];

    // The camera items of a visual track's header menu act on the scene
    // device of that track's address; set it before the menu opens.
    // Returns the header item's text.
    QString PrepareHeaderPanelCameraItems(int TrackAddress);
    int HeaderPanelTrackAddress() const { return FHeaderPanelAddress; }

    // Enabled exactly when the action's counterpart is there; the edits
    // show the values in force (the window's idle pass).
    void UpdateEnabled();
    void FillMenu(QMenu* Menu);

    // Message box with time-out (Text, Caption, flags, time-out): the
    // program's box unless a test sets another.
    std::function<int(const QString& Text, const QString& Caption, int Flags, int TimeOutMS)> MessageBox;

    QAction* Action_mirevo_EnableDisable = nullptr;
    QAction* Action_mirevo_Fullscreen = nullptr;
    QAction* Action_ToggleFullscreen = nullptr;
    QAction* Action_mirevo_Settings = nullptr;
    QAction* Action_mirevo_ReInitialize = nullptr;
    QAction* Action_mirevo_Screenshot = nullptr;
    QAction* Action_mirevo_BrightnessFullscreen_Increase = nullptr;
    QAction* Action_mirevo_BrightnessFullscreen_Decrease = nullptr;
    QAction* Action_mirevo_BrightnessFullscreen_Default = nullptr;
    QAction* Action_mirevo_Reload = nullptr;
    QAction* Action_mirevo_FullscreenResolution = nullptr;
    QAction* Action_mirevo_Multihead = nullptr;
    QAction* Action_mirevo_WindowedMultihead = nullptr;
    QAction* Action_Multihead_HeadsToShow = nullptr;
    QAction* Action_mirevo_Managepresets = nullptr;
    QAction* Action_Screen_GlobalWarp_Enabled = nullptr;
    QAction* Action_Screen_GlobalWarp_Edit = nullptr;
    QAction* Action_Screen_Colormanagement_Global = nullptr;
    QAction* Action_Screen_FreezeScreenBegin = nullptr;
    QAction* Action_mirevo_Toggle_FreezeScreen = nullptr;
    QAction* Action_Screen_NoBorders_Windowed = nullptr;
    QAction* Action_Screen_NoBorders_Maximized = nullptr;
    QAction* Action_mirevo_FreeCameraMode_Toggle = nullptr;
    QAction* Action_mirevo_ActualCamera_EnabledSyncronizedToProject = nullptr;
    QAction* Action_mirevo_ActualCamera_FreeCameraMode = nullptr;
    QAction* Action_mirevo_ActualCamera_ToInitialPosition = nullptr;
    QAction* Action_mirevo_AllCamerasDefault = nullptr;
    QAction* Action_mirevo_Toggle_BlackScreen = nullptr;
    QAction* Action_Screen_Maximized = nullptr;
    QAction* Action_ScreenOnly = nullptr;
    QAction* Action_Edit_LoadObject_Toggle_LoadOnHead[10] = {};
    QAction* Action_EditMode_Function_CheckFiltergraphs = nullptr;
    // The six soft-edge items, in TSoftedgeAdjustment order.
    QAction* MI_Softedge[6] = {};
    QMenu* PopupMenu_mirevo_Presets_BlackScreen = nullptr;
    QMenu* PopupMenu_mirevo_Presets_FreezeScreen = nullptr;
    QMenu* PopupMenu_mirevo_FullscreenResolutions = nullptr;
    QMenu* PopupMenu_Screen_Cameras = nullptr;
    // The warp preset submenu of the Screen menu, filled when it opens.
    QMenu* MI_Screen_GlobalWarp_Presets = nullptr;
    // Header menu items of a visual track (see PrepareHeaderPanelCameraItems).
    QAction* MI_HeaderPanel_Camera_ControlledByUser = nullptr;
    QAction* MI_HeaderPanel_Camera_SynchronizedToProject = nullptr;
    QAction* MI_HeaderPanel_Camera_Free = nullptr;
    QAction* MI_HeaderPanel_Camera_InitialPosition = nullptr;
    QAction* MI_HeaderPanel_Camera_Actual = nullptr;
    // Controls of the screen panel; whoever places them takes them over.
    QLineEdit* MouseUpDownEdit_BlackScreen_FadeTime = nullptr;
    QLineEdit* MouseUpDownEdit_FreezeScreen_FadeTime = nullptr;
    QLineEdit* MouseUpDownEdit_Screen_ActualCamera = nullptr;
    QToolButton* scButton_Screen_UserControlledCamera = nullptr;

private:
    // The actions' availability as UpdateEnabled last applied it.
    std::vector<std::pair<QAction*, bool>> FAvailability;
    bool OutputEnabled() const;
    bool FullScreen() const;
    // Top-level program windows other than the output window.
    QList<QWidget*> OtherProgramWindows() const;
    TMehrSpurControl* ActiveControl() const;
    int ActiveAddress() const;
    void FitActualCameraWidth();
    // Header menu camera steps on the track's scene device.
    void HeaderCameraWith(const std::function<void()>& Step, bool UserControlOn);
    void HeaderCameraControlledByUser();
    void HeaderCameraActual();

    int FHeaderPanelAddress = -1;
    bool ScanFiltergraphsRekursion = false;
    // The panel controls, deleted here while no panel took them over.
    QList<QPointer<QWidget>> FControls;
};
