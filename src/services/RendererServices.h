#pragma once
// What the renderer core answers to the layers that show, steer or log its
// output. Filled by the renderer core; every entry names its answer while
// unset.

#include "foundation/ZEL_Services.h"

#include <QString>
#include <QStringList>

#include <functional>

class QImage;

// How the renderer freezes the output: hold until the scene has loaded, hold
// only briefly, or hold until a freeze end in another mode.
enum TQMX_RendererFreezeScreenMode : int { rfmWaitUntilLoaded = 0, rfmImmediate = 1, frmFreezeUntilManualOFF = 2 };

// How the renderer's freeze screen runs now.
enum class TFreezeScreenState { None, UntilManualOff, Automatic };

// Provider: 7 renderer core
struct TRendererServices {
    // The device is ready (unset: false: the output window paints its own
    // background), the renderer is initialised (unset: false), and the
    // picture it presented last (unset or null: nothing is painted over the
    // black background).
    std::function<bool()> DeviceReady;
    std::function<bool()> RendererInitialized;
    std::function<QImage()> PresentedPicture;
    // Initialise again, with the reason for the log (unset: nothing).
    std::function<void(const QString& Reason)> ForceReInitialize;
    // The description of the current full-screen mode (unset: empty), its
    // index in the renderer's list (unset: -1), the number of modes (unset:
    // 0) and its refresh rate in Hz (unset: 0).
    std::function<QString()> FullscreenModeDescription;
    std::function<int()> FullscreenModeIndex;
    std::function<int()> FullscreenModesCount;
    std::function<float()> FullscreenRefreshRateHz;
    // The borderless full-desktop setting: sizing and moving the output
    // window use the whole desktop (unset: false).
    std::function<bool()> AllowFullDesktop;
    // The freeze screen's state (unset: None).
    std::function<TFreezeScreenState()> FreezeScreenState;
    // Begins a freeze screen with its time-out, fade and mode (unset:
    // nothing); ends a running one with a fade in a mode (unset: nothing; the
    // renderer refuses while a project loads).
    std::function<void(int TimeOutMS, int FadeDurationMS, TQMX_RendererFreezeScreenMode Mode)> BeginFreezeScreen;
    std::function<void(int FadeDurationMS, TQMX_RendererFreezeScreenMode Mode)> EndFreezeScreen;
    // The black screen's fade in ms, and its setter (unset: 0, nothing).
    std::function<int()> BlackScreenDurationMS;
    std::function<void(int MS)> SetBlackScreenDurationMS;
    // The anti-aliasing mode wanted (unset: 0, none), and a mode's name and
    // description (unset: empty).
    std::function<int()> AntialiasingModeWanted;
    std::function<QString(int Mode)> AntialiasingModeName;
    std::function<QString(int Mode)> AntialiasingModeDescription;
    // A camera input controller (TOutputInputController) gets a new target
    // speed with its maximum and its acceleration, deceleration and
    // deactivation times in ms; the target alone; every controller back to
    // rest (unset: nothing).
    std::function<void(int Controller, double Target, double Maximum, int AccelerationMS, int DecelerationMS,
                       int DeactivationMS)>
        InitInputController;
    std::function<void(int Controller, double Target)> SetInputControllerTarget;
    std::function<void()> ResetAllInputControllers;
    // The picked address (-1: none) (unset: nothing).
    std::function<void(int Address)> SetPickActualAddress;
    // The renderer exists, is initialised and its headset bridge is active
    // (unset: false), and the bridge's reset of the eye view matrices (unset:
    // nothing).
    std::function<bool()> VRBridgeActive;
    std::function<void()> VRResetEyes;
    // The information overlay, and its switch (unset: off, nothing).
    std::function<bool()> InfoMode;
    std::function<void(bool Value)> SetInfoMode;
    // The renderer presents onto the screen of that index in the
    // application's screen list (unset: false).
    std::function<bool(int ScreenIndex)> MonitorIsRendered;
    // The renderer's log entry (unset: each consumer logs the line itself).
    std::function<void(const QString& Text)> RendererHintText;
    // The renderer exists (unset: false).
    std::function<bool()> RendererExists;
    // The descriptions of every full-screen mode (unset: none) and the
    // display's refresh rate in Hz (unset: 0).
    std::function<QStringList()> FullscreenModeDescriptions;
    std::function<int()> DisplayRefreshRate;
    // Switches multi-head mode (unset: nothing).
    std::function<void(bool On)> SetMultiheadMode;
    // Applies the full-screen mode of that index, as the instance-link
    // client asks it (unset: false).
    std::function<bool(int Index)> SetFullscreenModeFromIndex;
    // Takes the colour-management status in its text form; false when
    // unreadable (unset: false).
    std::function<bool(const QString& StatusText)> SetColormanagementStatusString;
    // Stretches the output to the screen (unset: nothing).
    std::function<void(bool On)> SetStretchOutputToScreen;
    // Any object loading or busy, the cached state (unset: true, so a client
    // without an output never reports its screen as ready).
    std::function<bool()> RendererBusy;
};
inline void SetRendererServices(const TRendererServices& Services) { TServiceSlot<TRendererServices>::Set(Services); }
inline const TRendererServices& RendererServices() { return TServiceSlot<TRendererServices>::Get(); }
