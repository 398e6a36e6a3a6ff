#pragma once
// What the visual output manager answers: the output on and off, full
// screen, the output window's borders, aspect ratio and stay-on-top, the
// freeze screen's settings, the cameras, the anti-aliasing and resolution
// menus, the scene objects' loading and the commands its object devices
// show. Filled by the visual output manager; every entry names its answer
// while unset.

#include "foundation/ZEL_Services.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class TCustomCommand;
class TFormZELBaseClass;
class TMirevo_GlobalDeviceSettings;
class TQMX_Bitmap;
class TWavePeakDataSet;

// How the renderer freezes the output (RendererServices.h) and how a control
// command enables the global freeze (control/Control_Command.h).
enum TQMX_RendererFreezeScreenMode : int;
enum TQMX_FreezeScreenEnableMode : int32_t;

// The renderer's frame statistics for the frame-rate gauge.
struct TRendererFrameStats {
    double DisplayRefresh = 0;  // refresh rate of the display (Hz)
    double MinFPS = 0;
    double AverageFPS = 0;
    double MaxFPS = 0;
    int MaxNumObjectsBusy = 0;
    int MaxNumObjectsOutOfSync = 0;
};

// The web data of one used object device.
struct TZELWebObjectData {
    bool InList = false;
    QString ID;
    QString MediaType;
    QString Commands;
    QString Comment;
};

// One used object device as the cameras menu lists it.
struct TUsedObjectDevice {
    int Address = -1;
    bool Drawn = false;
};

// Provider: 10 visual output manager
// Filled by: visual output
struct TVisualOutputServices {
    // The visual output is enabled, and its switch (unset: false, nothing).
    std::function<bool()> VisualOutputEnabled;
    std::function<void(bool Value)> SetVisualOutputEnabled;
    // Full screen, and its switch (unset: false, nothing). The manager
    // places the output window (EnterFullscreen).
    std::function<bool()> FullScreen;
    std::function<void(bool Value)> SetFullScreen;
    // The output window stays on top (unset: false), and its switch (unset:
    // nothing).
    std::function<bool()> StayOnTop;
    std::function<void(bool Value)> SetStayOnTop;
    // Keep the aspect ratio in window mode (unset: false; the output window
    // keeps it only while the renderer uses no back-buffer size of its own,
    // no multi-head mode and no automatically calculated ratio), and its
    // switch (unset: nothing).
    std::function<bool()> KeepAspectRatio;
    std::function<void(bool Value)> SetKeepAspectRatio;
    // The picture's aspect ratio (width / height) the output window keeps in
    // window mode: the multi-head preset's resulting ratio in multi-head
    // mode, else the renderer's screen ratio (unset or not above 0: none).
    std::function<double()> AspectRatio;
    // Toggles the blend-out screen (unset: nothing).
    std::function<void()> ToggleBlendOutScreen;
    // Milliseconds of stillness before the cursor is hidden over the picture
    // (unset: 3000).
    std::function<int()> MouseHidingDelay;
    // The soft-edge corrections of the edges and of the centre brightness,
    // and their setters (unset: 0, nothing).
    std::function<double()> SoftedgeCorrectionOffsetEdges;
    std::function<void(double Value)> SetSoftedgeCorrectionOffsetEdges;
    std::function<double()> SoftedgeCorrectionOffsetCenterBrightness;
    std::function<void(double Value)> SetSoftedgeCorrectionOffsetCenterBrightness;
    // No borders on the output window when windowed, when maximised (unset:
    // false), and their setters (unset: nothing).
    std::function<bool()> NoBordersIfWindowed;
    std::function<void(bool Value)> SetNoBordersIfWindowed;
    std::function<bool()> NoBordersIfMaximized;
    std::function<void(bool Value)> SetNoBordersIfMaximized;
    // The output initialised again, a screenshot under a name the manager
    // chooses, every object reloaded (unset: nothing).
    std::function<void()> ReInitialize;
    std::function<void()> TakeScreenshot;
    std::function<void()> ReloadObjects;
    // The freeze screen's time-out and fade in ms (unset: 0), and the fade's
    // setter (unset: nothing).
    std::function<int()> FreezeScreenTimeOutMS;
    std::function<int()> FreezeScreenFadeDurationMS;
    std::function<void(int MS)> SetFreezeScreenFadeDurationMS;
    // The full-screen brightness one step up (+1) or down (-1), back to 255
    // (unset: nothing).
    std::function<void(int Step)> ChangeFullscreenBrightness;
    std::function<void()> DefaultFullscreenBrightness;
    // Fills Menu with the full-screen resolutions (unset: nothing; the action
    // is disabled).
    std::function<void(QMenu* Menu)> BuildFullscreenResolutionMenu;
    // Multi-head simulated in a window, on or off (unset: nothing).
    std::function<void()> ToggleWindowedMultihead;
    // Multi-head output (the heads of the rendered preset), on or off
    // (unset: nothing), and the two switches as they are (unset: false).
    std::function<void()> ToggleMultihead;
    std::function<bool()> MultiheadMode;
    std::function<bool()> WindowedMultiheadMode;
    // Freezes the output before a project change or a jump when the global
    // freeze screen is enabled (unset: nothing, there is no output to
    // freeze).
    std::function<void()> BeginGlobalFreezeScreenIfEnabled;
    // The same in two steps, for an open with work to do before it changes
    // what the output shows: the freeze asked for, then the wait for its
    // capture (by the asking thread; at once without a request; unloading
    // the scene objects waits for it as well). Unset: nothing.
    std::function<void()> RequestGlobalFreezeScreenIfEnabled;
    std::function<void()> WaitForGlobalFreezeScreen;
    // The same when the editor's locator is moved by the mouse, when the
    // freeze is enabled for that (unset: nothing).
    std::function<void()> BeginGlobalFreezeScreenForMouseMoveIfEnabled;
    // The user steers the active camera (unset: false; setting it does
    // nothing); all cameras back in sync with the project (unset: nothing).
    std::function<bool()> UserCameraControlActive;
    std::function<void(bool Active)> SetUserCameraControlActive;
    // A click at ClientPos of the output window picks the object there (the
    // next one around it on a repeated click); answers its address, -1 for
    // none (unset: nothing is picked).
    std::function<int(QPoint ClientPos)> PickObjectAt;
    // The live-stream base time of a used object that plays the live
    // stream starting at StartZeit and covers Position (unset: false, none:
    // the loop player then starts on the live clock's own position); the
    // object at Address forgets the base time it keeps (unset: nothing).
    std::function<bool(int64_t StartZeit, int64_t Position, int64_t& BaseTime)> FindLiveStreamBaseTime;
    std::function<void(int Address)> ResetLiveStreamBaseTime;
    std::function<void()> AllCamerasSynchronized;
    // The active camera synchronised to the project, free (user steered) or
    // at its initial position (unset: nothing).
    std::function<void()> ActiveCameraToShowPosition;
    std::function<void()> ActiveCameraToFreeCameraMode;
    std::function<void()> ActiveCameraToInitialPosition;
    // The active scene device's address (unset: -1, none), and making the
    // scene device of an address 0..299 the active one, -1 none (unset:
    // nothing).
    std::function<int()> ActiveSceneDevice;
    std::function<void(int Address)> SetActiveSceneDevice;
    // The camera of the scene device of an address is free (user steered),
    // is at its initial state (unset: false).
    std::function<bool(int Address)> SceneDeviceFreeCameraMode;
    std::function<bool(int Address)> SceneDeviceCameraHasInitialStatus;
    // The used object devices, read under their lock (unset: none).
    std::function<std::vector<TUsedObjectDevice>()> UsedObjectDevices;
    // The active scene device's camera is in free-camera mode (unset:
    // false).
    std::function<bool()> FreeCameraMode;
    // Fills Menu with the anti-aliasing modes (unset: nothing; the
    // anti-aliasing buttons are disabled).
    std::function<void(QMenu* Menu)> Build_AntiAliasingModesSubMenu;
    // The global device's settings while the media manager updates devices
    // (unset or null: the output window's bounds are not recorded).
    std::function<TMirevo_GlobalDeviceSettings*()> GlobalDeviceSettings;
    // The black screen with its blend-out duration first (unset: nothing).
    std::function<void(int FadeMS, bool On)> SetBlackScreen;
    // Object device 0..299 takes the text as its surface-font text data
    // (unset: nothing).
    std::function<void(int Address, const QString& Text)> SetSurfaceFontTextData;
    // The surface-font text data of object device Address (unset or no such
    // device: empty).
    std::function<QString(int Address)> SurfaceFontTextData;
    // The global device and the object devices 0..299 are enabled (unset:
    // false), and their switches (unset: nothing).
    std::function<bool()> GlobalDeviceEnabled;
    std::function<void(bool On)> SetGlobalDeviceEnabled;
    std::function<bool(int Address)> ObjectDeviceEnabled;
    std::function<void(int Address, bool On)> SetObjectDeviceEnabled;
    // The renderer runs in exclusive full screen (unset: false).
    std::function<bool()> RendererExclusiveFullScreen;
    // The output is on, or there is no visual output manager: the renderer's
    // idle pass may initialise it (unset: true).
    std::function<bool()> RendererOutputEnabled;
    // The global device projects curvilinearly (unset: false).
    std::function<bool()> GlobalDeviceCurvilinearProjection;
    // The output's start has finished (unset: true: there is none to wait
    // for).
    std::function<bool()> VisualOutputInitialized;
    // Keeps the renderer from re-initialising before the time in ms (unset:
    // nothing).
    std::function<void(int64_t NotBeforeMS)> DelayRendererReinitialization;
    // Reloads one queued image (unset: nothing; the image leaves the queue).
    std::function<void(TQMX_Bitmap* Image)> ReloadImage;
    // The renderer's statistics while the output is enabled and the device
    // is ready (unset or empty: the frame-rate gauge rests), and their reset
    // after each reading (unset: nothing).
    std::function<std::optional<TRendererFrameStats>()> RendererFrameStats;
    std::function<void()> ResetRendererCollectorCounts;
    // The output window takes the no-borders-when-maximised option over
    // (unset: nothing).
    std::function<void(bool Value)> SetOutputNoBordersIfMaximized;
    // The black screen's default fade duration in ms (unset: the status
    // pass leaves the screen group's displays alone).
    std::function<int()> BlendOutDurationDefault;
    // The black screen's fade in force in ms: the current one when 1 ms or
    // more, else the default (unset: 1000).
    std::function<int()> BlendOutDurationActual;
    // The output's black screen is on (its fade may still run; unset:
    // false).
    std::function<bool()> BlackScreenIsOn;
    // The cameras in free mode (unset: 0), the change tag of the cameras'
    // modes (unset: 0) and the full-screen brightness as text (unset: the
    // caption is left alone).
    std::function<int()> CamerasInFreeMode;
    std::function<int()> CameraModeChangedTag;
    std::function<QString()> BrightnessFullscreen;
    // Rebuilds the full-screen resolutions submenu Menu and the hint of its
    // Action after a renderer initialisation (unset: nothing).
    std::function<void(QMenu* Menu, QAction* Action)> Build_FullscreenResolutionSubMenu;
    // Freezes the screen when freezing is enabled and unloads every scene
    // object; lets scene objects load again; frees images no longer used
    // (unset: nothing).
    std::function<void()> UnloadSceneObjects;
    std::function<void()> AllowSceneObjectLoading;
    std::function<void()> FreeUnusedImages;
    // The output window shows the play status texts (unset: false).
    std::function<bool()> DisplayPlayStatus;
    // The active scene device is in free-camera mode and the left mouse
    // button is down, so keys steer the camera (unset: false).
    std::function<bool()> FreeCameraDragging;
    // Writes a screenshot into FileName (unset: nothing).
    std::function<void(const QString& FileName)> MakeAScreenShot;
    // The texture field size index for new images (unset: the project's own
    // value).
    std::function<int()> DEF_ImageTextureSize_Index;
    // The typed ID string drawn on the output screen; empty hides it (unset:
    // nothing is drawn).
    std::function<void(const QString& Text)> SetCommandParameterString;
    // Moves a window rectangle off the monitors that the full-screen output
    // uses (unset: the rectangle stays as it is).
    std::function<QRect(const QRect& Rect)> WindowRect;
    // Web data of every used object device (unset: none).
    std::function<std::vector<TZELWebObjectData>()> ObjectDevicesWebData;
    // The peak set of an object device's address for a waveplayer (unset:
    // none, no peaks).
    std::function<TWavePeakDataSet*(int Address, int WavePlayerNr)> ObjectPeakDataSet;
    // The load command the object device Index shows and the modifier-image
    // command the modifier device Index uses, Index 0..299 (unset: none).
    std::function<TCustomCommand*(int Index)> ActualLoadObjectCommandOfDevice;
    std::function<TCustomCommand*(int Index)> ActualModifierLoadImageCommandOfDevice;
    // Raises the draw order of the selected commands (unset: nothing).
    std::function<void()> AutoAdjustDrawOrderOfSelectedCommands;
    // The global freeze screen is enabled (unset: false), and the global
    // freeze begun, -1 times meaning the global values (unset: nothing).
    std::function<bool()> GlobalFreezeScreenEnabled;
    std::function<void(TQMX_RendererFreezeScreenMode Mode, int TimeOutMS, int FadeDurationMS,
                       TQMX_FreezeScreenEnableMode EnabledMode)>
        BeginGlobalFreezeScreen;
    // The media manager and this manager exist and the renderer is ready or
    // disabled, and Form is not the render window in full-screen mode: a
    // move of Form may mark the window layout changed (unset: false).
    std::function<bool(const TFormZELBaseClass* Form)> LayoutChangeMayBeRecorded;
    // A scene object asks the object device of its address (0..299) to
    // re-evaluate its complete status, the device and the object in its next
    // update (unset: nothing).
    std::function<void(int Address, bool CompleteStatus, bool Device, bool Object)> SetObjectDeviceNeedsUpdate;

    // --- what the main window's toggles and output window ask ---
    // Output window: stretched to the screen (unset: off; setting it does
    // nothing).
    std::function<bool()> StretchToScreen;
    std::function<void(bool Value)> SetStretchToScreen;
    // Fills Menu with the full-screen resolutions (unset: nothing).
    std::function<void(QMenu* Menu)> FillFullscreenResolutionsMenu;
};
inline void SetVisualOutputServices(const TVisualOutputServices& Services) {
    TServiceSlot<TVisualOutputServices>::Set(Services);
}
inline const TVisualOutputServices& VisualOutputServices() { return TServiceSlot<TVisualOutputServices>::Get(); }

// The visual output is enabled and in full screen (false while either entry
// is unset).
inline bool VisualOutputInFullScreen() {
    return CallOr(VisualOutputServices().VisualOutputEnabled, false) &&
           CallOr(VisualOutputServices().FullScreen, false);
}
