#pragma once
// What the renderer core answers to the layers below it: its own foundation,
// the windows, the project model, the media sources, the multi-head presets
// and the layers that show, steer or log its output. Filled by the renderer
// core; every entry names its answer while unset.

#include "foundation/ZEL_Services.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QImage;
class TFormZELBaseClass;
class TQMX_VideoOnTexture_Player;
struct TRendererLogState;
namespace zelgpu {
struct TGpuCpuDescriptorHandle;
class TGpuDevice;
}  // namespace zelgpu

// How the renderer freezes the output: hold until the scene has loaded, hold
// only briefly, or hold until a freeze end in another mode.
enum TQMX_RendererFreezeScreenMode : int { rfmWaitUntilLoaded = 0, rfmImmediate = 1, frmFreezeUntilManualOFF = 2 };

// How the renderer's freeze screen runs now.
enum class TFreezeScreenState { None, UntilManualOff, Automatic };

// Provider: 7 renderer core
// Filled by: renderer
struct TRendererServices {
    // The device is ready (unset: false: the output window paints its own
    // background), the renderer is initialised (unset: false), and the
    // picture it presented last (unset or null: nothing is painted over the
    // black background).
    std::function<bool()> DeviceReady;
    std::function<bool()> RendererInitialized;
    std::function<QImage()> PresentedPicture;
    // The renderer presents into the output window's own X window through
    // its swap chain; the window then paints nothing itself (unset: false).
    std::function<bool()> PresentsIntoOutputWindow;
    // The output window was exposed: a standing picture is drawn again
    // (unset: nothing).
    std::function<void()> RedrawStandingPicture;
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
    // The raster-status offset in lines (unset: 0), and a step of it,
    // without bounds (unset: nothing).
    std::function<int()> SyncToRasterStatusOffset;
    std::function<void(int Delta)> AddSyncToRasterStatusOffset;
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
    // The colour-management status in its text form (unset or no renderer:
    // empty).
    std::function<QString()> ColormanagementStatusString;
    // Stretches the output to the screen (unset: nothing).
    std::function<void(bool On)> SetStretchOutputToScreen;
    // Any object loading or busy, the cached state (unset: true, so a client
    // without an output never reports its screen as ready; the snapping
    // passes answer false).
    std::function<bool()> RendererBusy;

    // --- the renderer's device and its objects ---
    // Its state for log sources (unset: no renderer, so the source is the
    // bare "ZEL-Renderer").
    std::function<TRendererLogState()> RendererState;
    // ReleaseAndNil_Interface: hands an object to the deferred releaser
    // (unset: there is no renderer, nothing renders, and the object is
    // released at once).
    std::function<void(std::shared_ptr<void>)> ReleaseInterface;
    // Classifies a device-removed, hung or reset result with its infos and
    // keeps the flag; true when it was one (unset: false, nothing
    // classified). Result is a GPU result code.
    std::function<bool(int32_t Result, const QString& Infos)> CheckForSetDeviceRemoved;
    // The device was removed, hung or reset (unset: false).
    std::function<bool()> DeviceRemoved;
    // The CPU handle of the null 2D-texture shader-resource view (unset:
    // none, 0).
    std::function<zelgpu::TGpuCpuDescriptorHandle()> NullSRVDescriptorTex2D;
    // Waits (bounded) until the device is ready (unset: nothing).
    std::function<void()> WaitForRendererDevice;
    // The renderer's initialisations so far; the submenus that depend on it
    // are rebuilt after each (unset: they are never rebuilt).
    std::function<int()> GlobalInitializationsCount;

    // --- the renderer-tools library ---
    // Loads it, with the reason in Text when it fails. Unset: there is no
    // renderer-tools library in this build and the check is skipped.
    std::function<bool(QString& Text)> RendererToolsLoad;
    // It is loaded (unset: false).
    std::function<bool()> RendererToolsIsLoaded;
    // Unloads it (unset: nothing).
    std::function<void()> RendererToolsUnload;
    // Its file name (unset: "ZEL_Renderer_Tools").
    std::function<QString()> RendererToolsFileName;

    // --- the rendering lock ---
    // The lock of the render thread with a time-out; true when had (unset:
    // true, there is no render thread that could use the adapter indexes),
    // and its release (unset: nothing).
    std::function<bool(uint32_t TimeOutMS)> EnterRendering;
    std::function<void()> LeaveRendering;
    // The same lock of the renderer a multi-head preset manager is assigned
    // to (unset: true), and its release (unset: nothing).
    std::function<bool(void* Renderer, uint32_t TimeOutMS)> EnterRenderingLock;
    std::function<void(void* Renderer)> LeaveRenderingLock;

    // --- multi-head ---
    // That renderer draws several heads (unset: false).
    std::function<bool(void* Renderer)> ActuallyUsingMultiheadMode;
    // Asks that renderer to update its cameras and views (unset: nothing).
    std::function<void(void* Renderer)> SetNeedsCameraAndViewUpdate;

    // --- windows around the output (Form: a window of the window layer) ---
    // The global media manager and the renderer exist and the renderer
    // neither needs nor does its initialisation. Unset: false (no bounds
    // checks; the usable area is the whole desktop).
    std::function<bool()> RendererReady;
    // Form is the renderer's render window while the output is enabled and
    // full-screen. Unset: false.
    std::function<bool(const TFormZELBaseClass* Form)> IsFullscreenRenderWindow;
    // The renderer is full-screen and Form is the output window or of the
    // render window's class: the renderer places it. Unset: false.
    std::function<bool(const TFormZELBaseClass* Form)> PlacedByFullscreenRenderer;
    // Form is the output window and the renderer is full-screen in a mode
    // other than the borderless work-area mode. Unset: false.
    std::function<bool(const TFormZELBaseClass* Form)> UsesFullMonitor;
    // Moves Rect off the monitors that the full-screen renderer occupies.
    // Unset: Rect stays.
    std::function<void(QRect& Rect)> MoveRectOffRenderedMonitor;
    // The renderer runs in exclusive full-screen mode and Form is the output
    // window or of the render window's class. Unset: false.
    std::function<bool(const TFormZELBaseClass* Form)> HiddenByExclusiveFullscreen;
    // The renderer is initialising and Form is the output window or of the
    // render window's class. Unset: false.
    std::function<bool(const TFormZELBaseClass* Form)> RendererInitializingFor;

    // --- the picture ---
    // The black screen's alpha and the freeze screen's factor, 0..1 (unset:
    // 0).
    std::function<float()> BlendOutAlpha;
    std::function<float()> FreezeScreenFactor;
    // The link server's local-screen preview mode: while On this output
    // shows neither the black screen nor the freeze screen, which still run
    // (unset: nothing, both are shown).
    std::function<void(bool On)> SetLocalScreenPreviewMode;
    // The black screen: its fade time for the next change (ms, kept within
    // -1 and 60000), on or off, toggled (unset: nothing; a remote command
    // reports the renderer missing).
    std::function<void(int64_t DurationMS)> SetBlendOutDurationActual;
    std::function<void(bool On)> SetBlendOutScreen;
    std::function<void()> Toggle_BlendOutScreen;
    // A freeze is in progress; it is on; its mode (unset: a remote command
    // reports the renderer missing).
    std::function<bool()> FreezeScreenInProgress;
    std::function<bool()> FreezeScreenIsOn;
    std::function<TQMX_RendererFreezeScreenMode()> FreezeScreenMode;
    // Applies the full-screen mode with that description (unset: a remote
    // command reports the renderer missing).
    std::function<void(const QString& Description)> SetFullscreenModeFromDescription;
    // It waits for its frame event (unset: false).
    std::function<bool()> RendererWaitingForFrame;
    // Editing is unlocked (unset: nothing).
    std::function<void(bool Value)> SetEditingUnlocked;
    // The average frame rate (unset: 0).
    std::function<float()> RenderAverageFPS;
    // Milliseconds of the steady clock the frames are timed on: the visual
    // output manager measures the interval between the frames it prepares
    // with it (unset: the system's steady clock).
    std::function<int64_t()> FrameClockMS;

    // --- view and aspect ratio (the project settings' screen page acts at
    // once while it runs) ---
    // The expanded view, the automatically calculated aspect ratio and the
    // screen's and world's ratios (unset: nothing).
    std::function<void(bool Value)> SetExpandView;
    std::function<void(bool Value)> SetAutoCalcAspectRatio;
    std::function<void(float Value)> SetAspectRatio_Screen;
    std::function<void(float Value)> SetAspectRatio_World;
    // The ratios in force (unset: none, so a text that is no number
    // previews nothing).
    std::function<float()> AspectRatio_Screen;
    std::function<float()> AspectRatio_World;
    // Width and height of the current view port (unset: 0 x 0).
    std::function<QSize()> GetCurrent_ViewportSize;
    // The pixels the output warps widen their grid by (unset: 0, no
    // widening).
    std::function<int()> ViewportOffsetPixels;
    // Width and height of the renderer's first back-buffer viewport (unset:
    // 0 x 0).
    std::function<QSize()> BackBufferViewportSize;
    // The largest texture edge of the device (unset: 0, no preset offered).
    std::function<int()> MaxTextureSize;

    // --- video multibuffers ---
    // The presets' texts (unset: none).
    std::function<QStringList()> Multibuffer_PresetList;
    // Total length and position offset (ms) of a preset (unset: false).
    std::function<bool(int Index, int64_t& TotalLengthMS, int64_t& PositionOffsetMS)> Multibuffer_PresetIndexToValues;
    // The multibuffer defaults of a new data object, total length and
    // position offset (100-ns units) and the frame-blending technique
    // (unset: 0, 0, linear blend).
    std::function<void(int64_t& TotalLength, int64_t& PositionOffset, int& BlendingTechnique)> VideoMultibufferDefaults;

    // --- the video players ---
    // The renderer's device (unset or none: a player opens nothing).
    std::function<std::shared_ptr<zelgpu::TGpuDevice>()> RendererGpuDevice;
    // Adds a playing video player to the renderer's list, and takes it off
    // (unset: nothing).
    std::function<void(TQMX_VideoOnTexture_Player* Player)> VideoPlayerAdd;
    std::function<void(TQMX_VideoOnTexture_Player* Player)> VideoPlayerRemove;
    // The project's default for the multibuffer engine, for data objects
    // that follow the project settings (unset: the video objects manager's
    // own default).
    std::function<bool()> VideoUseMultibufferEngineByDefault;

    // --- the transport and the audio engine ---
    // The text of an engine result code, from the renderer's result texts
    // (unset: the code in hexadecimal).
    std::function<QString(int32_t Result)> ResultToString;
};
inline void SetRendererServices(const TRendererServices& Services) { TServiceSlot<TRendererServices>::Set(Services); }
inline const TRendererServices& RendererServices() { return TServiceSlot<TRendererServices>::Get(); }
