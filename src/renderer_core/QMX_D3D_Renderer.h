#pragma once
// The one real-time renderer of the program (GlobalRenderer): its events and
// locks, the complete lock that parks the render and loader threads, the
// re-initialisation request and the guarded initialisation run from the idle
// pass, the reference list of scene objects, the waits and controls other
// threads use, and the ordered teardown through the deferred releaser.

#include "foundation/ZEL_TimedMutex.h"
#include "renderer_core/QMX_D3D12_DXRState.h"
#include "renderer_core/QMX_D3D_Renderer_BackBufferTargets.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_core/QMX_D3D_Renderer_Display.h"
#include "renderer_core/QMX_D3D_Renderer_HeadViewports.h"
#include "renderer_core/QMX_D3D_Renderer_Locks.h"
#include "renderer_core/QMX_D3D_Renderer_ObjectLoader.h"
#include "renderer_core/QMX_D3D_Renderer_ObjectMatrixes.h"
#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_core/QMX_D3D_Renderer_PassTiming.h"
#include "renderer_core/QMX_D3D_Renderer_RenderThread.h"
#include "renderer_core/QMX_D3D_Renderer_SettingsRecord.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "services/RendererServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Types.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QScreen;
class TQMX_MultiAdapterPresentationConfiguration_Preset;
class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMX_D3D12_Shader_Manager;
class TQMX_D3D_Renderer_Enumeration;
class TQMX_WarpConfiguration_Manager;
class TQMX_SoftedgeMaskConfiguration_Manager;
class TZEL_Renderer_DLSS_Manager;
class TZEL_OpenVR_Manager;
struct TQMX_ComposeObjects;
struct TQMX_SoftedgeWarpPass;
class TQMX_TransferBitmap;
class TQMX_Renderer_3DModel;

// The clocks the renderer's threads pace by: the master clock in ms, the
// high-performance timer in µs, a sleep and a yield. Tests drive their own.
struct TQMX_RendererClock {
    std::function<int64_t()> NowMS;
    std::function<int64_t()> NowMicros;
    std::function<void(uint32_t MS)> SleepMS;
    std::function<void()> YieldThread;
    // Unset: SleepMS in whole milliseconds.
    std::function<void(int64_t Micros)> SleepMicros;
    static TQMX_RendererClock System();
    // Until NowMicros reaches Target (or Stop is set): one sleep to shortly
    // before it, then yields for a precise end; a sleep wakes the thread
    // once, the yields keep it running. Not Precise: one sleep to Target,
    // ending as late as the scheduler wakes the thread.
    void WaitUntilMicros(int64_t Target, const std::atomic<bool>& Stop, bool Precise = true) const;
};

// The GPU side of a frame. Device, command managers and swap chain come
// with the device creation; until then the defaults answer that there is no
// device, so no frame is drawn. Tests put in their own.
struct TQMX_RenderFrameBackend {
    std::function<bool()> DeviceReady;
    std::function<HRESULT()> FrameBegin;
    std::function<void()> FrameEnd;
    // The scene pass; false asks for a re-initialisation.
    std::function<bool()> RenderScene;
    std::function<HRESULT()> Present;
    // The device section of the initialisation (enumeration, adapter
    // check, device, swap chain, heaps, base shaders); unset: not ready.
    std::function<HRESULT()> CreateDevice;
};

struct TQMX_RendererEnvironment {
    TQMX_RendererClock Clock = TQMX_RendererClock::System();
    TQMX_RenderFrameBackend Frame;
    // The renderer makes its warp and multi-head preset managers (the
    // preset files are read then); tests may do without.
    bool CreatePresetManagers = true;
};

class TQMX_D3D_Renderer;
// The one renderer; set by its constructor, cleared by its destructor.
extern std::atomic<TQMX_D3D_Renderer*> GlobalRenderer;
// Set while a Renderer_Initialize runs; a nested call does nothing.
extern std::atomic<bool> RendererInitializeActive;
// Set while a Renderer_Reset runs.
extern std::atomic<bool> RendererResetActive;
// Set while the renderer's IdleAction runs.
extern std::atomic<bool> RendererIdleActionActive;

class TQMX_D3D_Renderer : public TQMX_D3D_Renderer_Foundation, public IMirevoRenderer {
public:
    explicit TQMX_D3D_Renderer(TMirevo_CompleteGlobalDeviceStatus* aGlobal_Status,
                               TQMX_RendererEnvironment Environment = {});
    ~TQMX_D3D_Renderer() override;

    // --- re-initialisation
    // True when no re-initialisation was pending before.
    bool ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice, bool DoReInitDXGI,
                           bool DoReReloadObjects, uint32_t TimeToWaitUntilReInit);
    void RequestInitialize(bool Request);
    // The guarded initialisation sequence (main thread only).
    bool Renderer_Initialize();
    void Finished_Initialization() {}

    // --- reset, idle action and adapter enumeration; display probing and
    // the information line; multi-head viewport scaling and view matrices
    // Releases what a re-initialisation needs to redo under the complete
    // lock: the render timer is off and no object loads until the next
    // initialisation. S_FALSE when a reset was already running, E_UNEXPECTED
    // when releasing the resources failed.
    HRESULT Renderer_Reset(bool Release3DDevice, bool ReInitDXGI);
    // The main thread's idle pass; IdleTime is the master clock in ms, or
    // cRendererIdleTime_Now for the current time.
    void IdleAction(int64_t IdleTime);
    // Refreshes the adapter, output and mode lists without a device; an
    // initialised renderer is re-initialised afterwards.
    void Renderer_EnumerateD3DAdapter(bool ForFullscreenMode);
    // Leaves exclusive fullscreen; S_FALSE without a swap chain.
    HRESULT CheckDisableFullscreenState();
    // Releases the swap chain and its render targets; S_FALSE without one.
    HRESULT ReleaseSwapChain();
    // What the device section creates, released by the reset: the heads'
    // back-buffer render targets and the layer-2 surface;
    void ReleaseBackbufferRenderTargets();
    // the frame's resources (its target and read-back) under the rendering
    // lock;
    void ReleaseFrameResources() { D3D12_ReleaseDeviceObjects(false); }
    // the command managers, the swap chain, the descriptor heaps, the base
    // quads and the device.
    void ReleaseDeviceObjects() { D3D12_ReleaseDeviceObjects(true); }
    // Records the render window's display mode and builds the information
    // line (near the end of a device run).
    void Renderer_ProbeDisplayMode();
    TQMX_RendererDisplayMode CurrentDisplayMode();
    QString RendererBaseInformationsString();
    // The zoom of a preset's picture into its heads.
    float CalcViewportScalingFactorForMultiheadPreset(
        const TQMX_MultiAdapterPresentationConfiguration_Preset* MultiheadPreset) const;
    // The fullscreen renderer presents onto Monitor.
    bool MonitorIsRendered(const QScreen* Monitor);
    // Multi-head is on, and fullscreen or windowed multi-head.
    bool ActuallyUsingMultiheadMode() const;
    void SetNeedsCameraAndViewUpdate(bool Value) { FNeedsCameraAndViewUpdate.store(Value); }
    // The adapter enumeration (its fullscreen mode list) of this renderer.
    TQMX_D3D_Renderer_Enumeration* Enumeration() const { return FEnumeration.get(); }
    QScreen* RenderWindowScreen() const;

private:
    std::atomic<int64_t> RendererTime_LastPass_IdleAction{0};
    int64_t TimeNextCheckFor_MainthreadThings = 0;

private:
    std::atomic<int32_t> FFullscreen_FallbackToWindowedMode{0};

public:
private:
    int32_t FScreenFormClientWidth = 0;

    int32_t FScreenFormClientHeight = 0;

    std::atomic<bool> FNeedsMultihead_ForceCheckForRenderSettingsAdjustments{false};

    std::atomic<bool> FStereo3D_ForceUpdate_ActiveValues{false};
    HRESULT FPresentResult_Last = 0;

    bool FRenderer_Initializing_UnloadALL = false;

    bool FShadersNeedsReInit = false;

    std::atomic<bool> FUseMultiheadMode{false};
    std::atomic<bool> FWindowedMultihead{false};

public:
private:
    std::atomic<bool> FNeedsCameraAndViewUpdate{false};

    std::atomic<float> FAspectRatio_World{16.0f / 9.0f};
    std::atomic<float> FAspectRatio_Screen{16.0f / 9.0f};

public:
private:
    // Set by the device creation and the settings; read by the information line.
    DXGI_FORMAT FD3D12_TextureFormat_BackbufferTexture = 0;

    DXGI_FORMAT FD3D12_TextureFormat_DepthBuffer = 0;

public:
private:
    // The formats the device offers for the back-buffer textures and the
    // depth buffers, in the renderer's order: the candidates the GPU layer
    // draws with until a device was probed, then those the device can use.
    std::vector<DXGI_FORMAT> FD3D12_DXGI_Formats_Supported_RenderTargets = OfferedTargetFormats(nullptr, false);
    std::vector<DXGI_FORMAT> FD3D12_DXGI_Formats_Supported_DepthBuffers = OfferedTargetFormats(nullptr, true);

public:
    // Renderer's offered depth-buffer (Depth) or back-buffer texture formats;
    // without a renderer the candidates the GPU layer draws with.
    static std::vector<DXGI_FORMAT> OfferedTargetFormats(const TQMX_D3D_Renderer* Renderer, bool Depth);
    // The depth format of the heads' and the objects' depth buffers.
    DXGI_FORMAT DepthBufferFormatInUse() const {
        return FD3D12_TextureFormat_DepthBuffer != 0 ? FD3D12_TextureFormat_DepthBuffer : DXGI_FORMAT(40);
    }

private:
    int32_t FAntialiasingMode_Wanted = 0;

public:
private:
    // The heads' anti-aliasing of this frame as the visual output manager
    // chose it (TQMX_RenderingBackbufferAATecToUse; -1 while no manager
    // chooses: a head draws multisampled whenever its target has samples).
    std::atomic<int32_t> FBackbufferAATechniqueToUse{-1};

    // Set by the settings on the main thread, read by the render thread at
    // every present.
    std::atomic<bool> FVSync{false};
    int32_t FCurrent_DisplayModeBPC = 0;

    QString FScreenDisplay_Name;

public:
    // --- the complete lock (main thread only, re-entrant)
    void EnterCriticalSection_Complete();
    void LeaveCriticalSection_Complete();
    bool CompleteLockHeld() { return !FCriticalSectionCompleteAvailable_Event.IsSet(); }

    // --- stopped mode and loader
    bool SlowSpeedRendering_WaitForBREAK(uint32_t WaitingTimeMS);
    void SlowSpeedRendering_Break() override;
    bool WaitForObjectLoader_Idle(bool ResetAndStartLoader, uint32_t Time);

    // --- deferred release
    template <class T>
    void ReleaseAndNil_Interface(std::shared_ptr<T>& aInterface) {
        if (!aInterface) return;
        std::shared_ptr<T> held = std::move(aInterface);
        aInterface.reset();
        FInterfacesToReleaseList->AddInterfaceToRelease(held);
    }

    // --- reference list
    void Reference_Add(TQMX_D3D_BaseObject* Obj);
    void Reference_Remove(TQMX_D3D_BaseObject* Obj);
    int Reference_Count();
    TQMX_D3D_BaseObject* Reference_Get(int Index);

    // --- locks
    bool EnterCriticalSection_Rendering(uint32_t TimeOut);
    void LeaveCriticalSection_Rendering() override;
    bool EnterCriticalSection_IsFrameProcessing(uint32_t TimeOut);
    void LeaveCriticalSection_IsFrameProcessing();
    void EnterCriticalSection_DXResourceAccessSerialization(bool KeepCS, bool DoWaits);
    void LeaveCriticalSection_DXResourceAccessSerialization(bool KeepCS, bool DoWaits);

    // --- loading state
    bool IsActuallyObjectLoading();
    bool AnyObjectLoadingOrBusy(uint32_t WaitForLoaderTime, bool TrueAnyFalseOnlyIfFrameIsIncomplete, int32_t* pNumBusy,
                                int32_t* pNumUnreadyOrAsyncForActualFrame);
    void IncObjectsToDrawWhichAreNotLoadedYet() { FObjectsToDrawWhichAreNotLoadedYet.fetch_add(1); }
    void CollectorMaxNumObjectsReset();
    bool WaitForNextFrameEvent(uint32_t TimeOut);
    void PulseRenderedNextFrameEvent() { RendererRenderedNextFrame_Event.Pulse(); }
    void VideoPlayerAdd(void* aVideoPlayer);
    void VideoPlayerRemove(void* aVideoPlayer);
    int GetVideoPlaybackActive();

    // --- info texts
    void AddTextToInfoString(QString& aInfoString, const QString& TextToAdd);
    void AddTextToFreeCameraInfos(const QString& TextToAdd);
    QString InfoStr_FreeCameras();
    QString GetLoadingTextureInfoStr();
    void SetLoadingTextureInfoStr(const QString& Value);
    // The visual output manager's timing text of the frame's preparation
    // (the information block's statistics line).
    QString PrepareFrameTimeStr();
    void SetPrepareFrameTimeStr(const QString& Value);
    QString GetCommandParameterString();
    void SetCommandParameterString(const QString& Value);

    // --- render timer, waits, controls
    void SetRenderer_TimerEnabled(bool Value);
    bool GetRenderer_TimerEnabled();
    bool GetRenderer_Initializing() const override { return FRenderer_Initializing.load() > 0; }
    bool WaitForRendererUpdated(uint32_t TimeOut, bool DisableRenderTimerWhenReady);
    void WaitForRendererUpdated_Reset() { RendererUpdated_Event.Reset(); }
    void RendererUpdated() { RendererUpdatedAndWaiting_Event.Set(); }
    bool WaitForIdleEvent() { return WaitForIdleEvent(100, false); }
    bool WaitForIdleEvent(uint32_t TimeOut, bool WaitForPresentDone);
    bool WaitForAdapterIdleEvent(uint32_t TimeOut) { return FAdapterReadyEvent.WaitFor(TimeOut); }
    // Waits until the frame in flight has ended; false when it did not
    // within TimeOut.
    bool WaitForBlockedEvent(uint32_t TimeOut, bool ResetBefore);
    void UnloadObjects();
    void ReloadObjects();
    void CallEvent_SyncronizedToRenderer(const std::function<void(void*)>& aEvent, void* aSender) {
        if (aEvent) aEvent(aSender);
    }
    void SetRenderPriority(TThreadPriority Value);
    TThreadPriority GetRenderPriority() const { return FRendererPriority.load(); }
    std::thread::id GetRenderThreadID() const;
    void SetObjectLoaderPriority(TThreadPriority Value);
    TThreadPriority GetObjectLoaderPriority() const { return FObjectLoaderPriority.load(); }
    std::thread::id GetObjectLoaderThreadID() const;
    void SetRenderSleepTime_MaxWFG(int32_t Value);
    int32_t RenderSleepTime_MaxWFG() const { return FRenderSleepTime_MaxWFG; }
    void SetPickActualAddress(int32_t Value) { FPickActualAddress.store(Value); }
    int32_t PickActualAddress() const { return FPickActualAddress.load(); }
    void SetRenderAPI();

    // --- settings the threads use
    // Blocks rendering; true waits until the frame in flight has ended and
    // reports success only then (false: it did not end within 60 s).
    bool SetRenderingBlocked(bool Value);
    bool RenderingBlocked() const { return FRenderingBlocked.load(); }
    void SetUnloadAll(bool Value);
    bool UnloadAll() const { return FObjectLoaderUnloadObjects.load() != 0; }
    void SetRenderFPS_Limit(int32_t Value);
    int32_t RenderFPS_Limit() const { return FRenderFPS_Limit.load(); }
    int32_t RenderFPS_LimitIntervall() const { return FRenderFPS_LimitIntervall.load(); }
    void SetRenderFPS_LimitEnabled(bool Value) { FRenderFPS_LimitEnabled.store(Value); }
    void SetStoppedModeFPS(int32_t Value) { FStoppedModeFPS.store(Value <= 0 ? 1 : Value); }
    int32_t StoppedModeFPS() const { return FStoppedModeFPS.load(); }
    void SetWFG_WaitForGPU(bool Value);
    void SetPresentRenderedFrames(bool Value) { FPresentRenderedFrames.store(Value); }
    // Updated-and-waiting mode (counted).
    void SetWaitFor_UpdatedAndWaiting_Event(bool Value);
    bool WaitFor_UpdatedAndWaiting_Event() const override { return FWaitFor_UpdatedAndWaiting_Event.load() > 0; }

    // --- IMirevoRenderer
    bool AnyObjectLoadingOrBusy() override { return AnyObjectLoadingOrBusy(0, true, nullptr, nullptr); }
    void EnterCriticalSection_Rendering() override { EnterCriticalSection_Rendering(0xFFFFFFFFu); }
    void UpdateCurrentMultiheadPreset() override;
    IVideoObjectsManager* VideoObjectsManager() override { return FVideoObjectsManager.load(); }

    // --- video engine: the video objects manager (made and freed by
    // src/app around the renderer's life; the render thread has it draw the
    // due video frames once per frame)
    void SetVideoObjectsManager(IVideoObjectsManager* Manager) { FVideoObjectsManager.store(Manager); }

private:
    std::atomic<IVideoObjectsManager*> FVideoObjectsManager{nullptr};

public:
    // --- the global colour management
    // Takes the text form a peer sends: read into a record of its own and
    // taken over only when every field was read and is valid; a text that
    // is not is logged and changes nothing (false).
    bool SetColormanagementStatusString(const QString& StatusText);
    TQMX_ColormanagementShaderStatus ColormanagementShaderStatus();

    // --- state read by other layers
    // The foundation's flags, read and written atomically here: every
    // thread of the renderer reads them.
    bool RendererInitialized() { return std::atomic_ref<bool>(FRenderer_Initialized).load(); }
    void SetRendererInitialized(bool V) { std::atomic_ref<bool>(FRenderer_Initialized).store(V); }
    bool NeedsToInitialize() { return std::atomic_ref<bool>(FNeedsTo_Initialize).load(); }
    void SetNeedsToInitialize(bool V) { std::atomic_ref<bool>(FNeedsTo_Initialize).store(V); }
    uint64_t FrameNr() { return std::atomic_ref<uint64_t>(RenderFrameNr).load(); }
    int32_t GlobalInitializationsCount() const { return FGlobal_InitializationsCount.load(); }
    float RenderAverageFPS() const { return FRenderAverageFPS.load(); }
    float RenderMinFPS() const { return FRenderMinFPS.load(); }
    float RenderMaxFPS() const { return FRenderMaxFPS.load(); }
    bool AnyObjectLoadingOrBusy_Cached() const { return FAnyObjectLoadingOrBusy_Cached.load(); }
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* AdapterConfigurator() const {
        return FAdapterConfigurator.get();
    }
    TQMX_WarpConfiguration_Manager* WarpManager() const { return FWarpManager.get(); }
    const TQMX_RendererEnvironment& Environment() const { return FEnvironment; }
    // A device the threads may use.
    bool DeviceReadyForFrames() const {
        return FEnvironment.Frame.DeviceReady ? FEnvironment.Frame.DeviceReady() : D3D12_DeviceIfReady();
    }

private:
    // --- fields (the threads read and write them)
    TMirevo_CompleteGlobalDeviceStatus* FGlobal_Status;

    TQMX_RendererEnvironment FEnvironment;

    std::atomic<bool> FNeedsTo_ReleaseDevice{false};

public:
private:
    std::atomic<bool> FNeedsTo_ReInitDXGI{false};
    std::atomic<bool> FNeedsTo_ReloadObjects{false};

    std::atomic<bool> FAllowedTo_Initialize{false};
    std::atomic<int32_t> FRenderer_Initializing{0};
    std::atomic<int32_t> FGlobal_InitializationsCount{0};

    // What the main thread knows feeds the picture (the project's command
    // lists and edits, its play position, the user's input), folded into one
    // key by the main pass: a standing picture is drawn again when it
    // changes.
    std::atomic<uint64_t> FMainThreadPictureTag{0};

public:
private:
    std::atomic<bool> FRenderingBlocked{false};

    std::atomic<bool> EnumerationMode{false};

private:
    // Set on the main thread (the output's settings), read on the render
    // thread.
    std::atomic<bool> FFullscreen{false};

public:
private:
    double FAlphaOffset = 0.007;

    std::atomic<int64_t> NextTimeAllowedToInitialize{0};
    std::atomic<int32_t> Complete_CS_Counter{0};
    std::atomic<int64_t> TimeForSlowSpeedRendering{0};

private:
    std::atomic<int32_t> FStoppedModeFPS{1};
    std::atomic<TThreadPriority> FRendererPriority{tpHighest};
    std::atomic<TThreadPriority> FObjectLoaderPriority{tpHigher};
    std::atomic<TThreadPriority> FActualPriority{tpNormal};

    std::thread::id MainThreadHandle;

private:
    std::atomic<int32_t> FWaitFor_UpdatedAndWaiting_Event{0};
    std::atomic<bool> FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame{false};
    std::atomic<bool> FPresentRenderedFrames{true};
    std::atomic<bool> FRenderApplicationIsVisible{true};
    std::atomic<bool> FRenderWindowIsVisible{true};
    std::atomic<bool> FRenderFPS_LimitEnabled{false};
    // The visual output manager's sleep until the next refresh with v-sync
    // (on, and the microseconds added to the display's refresh interval).
    std::atomic<bool> FRenderSleepTime_Always_ON{true};
    std::atomic<int32_t> FRenderSleepTime_Always{-1};
    std::atomic<int32_t> FRenderFPS_Limit{30};
    std::atomic<int32_t> FRenderFPS_LimitIntervall{33};
    std::atomic<bool> FWFG_WaitForGPU{false};
    int32_t FRenderSleepTime_MaxWFG = -1;
    std::atomic<int32_t> FPickActualAddress{-1};

    // The object status display (the selection highlight) is shown: set
    // by the track edit mode while editing is unlocked.
    std::atomic<bool> ShowObjectStatusInformations{false};
    // How the object device of an address is selected (render thread): 0 not,
    // 1 its track is selected, 2 it is the visual output manager's selected
    // object device (unset: 0).
    std::function<int32_t(int32_t Address)> EvObjectSelection;

private:
    bool FRenderAPI_IsD3D9 = false;
    bool FRenderAPI_IsD3D12 = true;
    std::atomic<int32_t> FUsed_SwapChains{0};

    // The loader's requests and statistics.
    std::atomic<int32_t> FObjectLoaderUnloadObjects{0};

    std::atomic<int64_t> FDontLoadObjectsTime{0};

public:
private:
    std::atomic<int32_t> FUnloadAllCount{0};

    std::atomic<uint32_t> TransferedBytes{0};
    std::atomic<uint32_t> LoadingObjects_NumTexturesUpdated{0};
    std::atomic<uint32_t> LoadingObjects_BytesTransferred{0};

private:
    std::atomic<int32_t> FObjectsToDrawWhichAreNotLoadedYet{0};

    std::atomic<int32_t> FCollectorMaxNumObjectsBusy{0};
    std::atomic<int32_t> FCollectorMaxNumObjectsOutOfSync{0};

public:
private:
    std::atomic<bool> FAnyObjectLoadingOrBusy_Cached{true};

    std::atomic<bool> QuerysAvailable{false};

private:
    // What the scene objects draw in the current frame (the information
    // block's statistics).
    TQMX_Overlay_FrameCounters FFrameCounts;

    // Frame state and statistics (written by the render thread).
    TQMX_RenderFrameStatistics FStatistics;

public:
private:
    std::atomic<float> FRenderAverageFPS{0};
    std::atomic<float> FRenderMinFPS{0};
    std::atomic<float> FRenderMaxFPS{0};

    int64_t TimeToWaitForNextFrame = -1;

private:
    int64_t FOldPlayPosition = 0;

    // The frame's play position: set by the render thread at each frame's
    // start, read by the loader's log lines and the export as well.
    std::atomic<int64_t> FActualPlayPosition{0};

public:
private:
    // Live clock stream 0 at this frame's begin, in seconds, with its
    // fraction and sine and cosine of seconds x pi (animated models and
    // shaders follow it).
    double FLiveClockPositionS_ForCurrentFrame = 0;
    float FLiveClockPositionS_ForCurrentFrame_ZeroToOne = 0;
    float FLiveClockPositionS_ForCurrentFrame_Sin = 0;
    float FLiveClockPositionS_ForCurrentFrame_Cos = 1;

public:
    // Sets the four live-clock values from a position in 100-ns units.
    void SetLiveClockPositionForCurrentFrame(int64_t Position);

private:
    HRESULT FPresentResult = 0;

    std::atomic<bool> FrameWillBeComplete{false};

private:
    // Events of Part "renderer object".
    TQMX_ManualResetEvent FCriticalSectionCompleteAvailable_Event{true};

    TQMX_ManualResetEvent RendererIsIdle_Event{true};
    TQMX_ManualResetEvent RendererRenderedNextFrame_Event{false};
    TQMX_ManualResetEvent RendereringBlocked_Event{false};
    TQMX_ManualResetEvent RendererUpdated_Event{false, true};
    TQMX_ManualResetEvent RendererUpdatedAndWaiting_Event{false};

private:
    TQMX_ManualResetEvent FAdapterReadyEvent{true};
    TQMX_ManualResetEvent FSlowSpeedRendering_BreakEvent{false, true};
    TQMX_ManualResetEvent FFreezeScreenInitiatedEvent{false, true};

    // The visual output manager's handlers (thread as sender).
    std::function<void(void* Sender)> EvPrepareScene;
    std::function<void(void* Sender)> EvRenderShadowMaps;
    std::function<void(void* Sender)> EvRenderScene;
    // What EvRenderScene would read for the current head, mixed into Key,
    // with the number of objects it would draw (Objects): false when the
    // head's picture may come out otherwise by itself (then it is drawn).
    std::function<bool(void* Sender, uint64_t& Key, int32_t& Objects)> EvSceneStillKey;
    std::function<bool(void* Sender)> EvSceneMayTestDepth;
    // How long (ms of play) the prepared frame's scene stays as it is.
    std::function<int64_t(void* Sender)> EvSceneHoldsMS;
    std::function<bool(void* Sender)> EvSceneHoldStands;
    std::function<void(void* Sender)> EvFinishedRendering;

private:
    std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList> FInterfacesToReleaseList;

    std::unique_ptr<TQMX_D3D_ObjectLoaderThread> FObjectLoaderThread;
    std::unique_ptr<TQMX_D3D_RenderTimerThread> FRenderThread;

public:
    // --- device creation, capability probing and the device's own frame
    // backend (offscreen picture, or the swap chain on the render window)
    // Fills the environment's frame entries that are unset with the
    // renderer's own device (src/app; tests that want the real device).
    void UseOwnDeviceBackend();
    // Steps 19 to 24 of the initialisation: device, probes, command managers,
    // render target, swap chain; raises EDirectX where a step must end the run.
    HRESULT D3D12_DeviceSection();
    // Part of the reset: the frame's objects, and the device with
    // ReleaseDevice (main thread, complete lock held).
    void D3D12_ReleaseDeviceObjects(bool ReleaseDevice);
    // The last picture the frame backend finished (null before the first).
    QImage PresentedPicture();
    int32_t MaxTextureSize() const { return FMaxTextureSize; }

private:
    // Receives the validation layer's messages besides the log (tests).
    zelgpu::TGpuDebugMessageCallback FD3D12_DebugMessageHook;
    bool FD3D12_EnableValidation = false;
    // Ray tracing where the device offers it; false opens the device without.
    bool FD3D12_AllowRaytracing = true;

public:
private:
    bool FIsMatrox = false;

    bool FIsNVidia = false;

    bool FIsATI = false;

    bool FTriplebuffering = false;
    TQMX_D3D12_FeatureDataSet FD3D12_FeatureDataSet;

    uint32_t FD3D12_UnboundDescriptorsNumber = 4294967295u;

    uint32_t FD3D12_MaxUAVs = 36;

    uint32_t FD3D12_DescriptorRangeFlagsFullVolatile = 3;

    int32_t FD3D12_MSAA_SampleCount_Wanted = 1;
    int32_t FD3D12_MSAA_SampleCount_Used = 1;

public:
private:
    zelgpu::TGpuSampleDesc FDXGI_SampleDesc_NoMSAA;

    zelgpu::TGpuSampleDesc FDXGI_SampleDesc_MSAA;
    std::vector<zelgpu::TGpuSampleDesc> FDXGI_SampleDescS_MSAA_Supported;
    bool FBackbuffer_RenderTargetTexture_Enabled = false;

public:
private:
    DXGI_FORMAT FTextureFormat_RGB = 88;
    DXGI_FORMAT FTextureFormat_ARGB = 87;
    DXGI_FORMAT FTextureFormat_RGB_Compressed = 71;

    DXGI_FORMAT FTextureFormat_ARGB_Compressed = 77;

    QString FFormat_VideoConverter = QStringLiteral("YUY2");

    int32_t FMaxTextureSize = 16384;
    int32_t FRenderWindowClientWidth = 0;
    int32_t FRenderWindowClientHeight = 0;

public:
private:
    // The eight command managers (the foundation's pointers name four of them).
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_Graphics_Owned;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_Copy_Owned;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_Video_Owned;

    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_VideoGraphicsDataEngine;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_LoaderThread_Compute;

    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_LoaderThread_Copy_Owned;

    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_ShaderManager_Copy;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FD3D12_CommandManager_Readback;

public:
    // Descriptor heaps: the four CPU masters and the two shader-visible ones
    // with their ranges, and the null descriptors for empty slots.
    HRESULT D3D12_DescriptorHeaps_Create();
    void D3D12_DescriptorHeaps_Release();

private:
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_CPU_RTV_Master;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_CPU_DSV_Master;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_CPU_SAMPLER_Master;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster> FD3D12_DescriptorHeap_GPU_SAMPLER_Master;
    // Every range of those masters, in creation order (the foundation's
    // pointers and the fields below name them).
    std::vector<std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave>> FD3D12_DescriptorHeapRanges;

    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_RTV_VideoGraphicsDataEngine = nullptr;

    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV = nullptr;

    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_RTV_NullDescriptors = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_NullDescriptors = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_VideoGraphicsDataEngine = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_VideoGraphicsDataEngine = nullptr;

    // The sampler ranges (16 each) every scene object shares: objects draw
    // with static samplers and write no sampler views of their own, and the
    // 2,048 shader-visible samplers would hold only 128 objects' own ranges.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_SAMPLER_Objects = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_SAMPLER_Objects = nullptr;

    zelgpu::TGpuCpuDescriptorHandle FD3D12_NULL_RTVDescriptorHandle12_Tex2D;

    zelgpu::TGpuCpuDescriptorHandle FD3D12_NULL_SRVDescriptorHandle12_Tex2D;

    zelgpu::TGpuCpuDescriptorHandle FD3D12_NULL_SRVDescriptorHandle12_TLAS;

public:
private:
    zelgpu::TGpuCpuDescriptorHandle FD3D12_NULL_SRVDescriptorHandle12_Buffer;

public:
    // The two full-screen quads (52- and 76-byte vertices; the first is the
    // foundation's FD3D12_VertexData_Quad).
    HRESULT D3D12_BaseQuads_Create();

private:
    TQMX_Renderer_VertexBuffer FD3D12_VertexData_Quad_Object;

public:
    // The swap chain on the render window's X window (step 21): made when
    // the window offers one, kept while its size stays; frames then go to
    // its back buffers instead of the offscreen target.
    HRESULT D3D12_SwapChain_Create();
    bool PresentsIntoWindow() const { return FDXGI_SwapChain != nullptr; }
    // The render window's client size differs from the frames' size: asks
    // for a re-initialisation (main thread); true when it did. Either way
    // the heads' layout held back for the window's size goes ahead (with
    // the re-initialisation's new frames when it asked for one).
    bool CheckRenderWindowSize();

private:
    // A ratio change while the render window sizes itself to the screen's
    // ratio (TMainWindowServices::OutputWindowKeepsAspectRatio) waits for
    // the window's size check: the heads are laid out anew only once the
    // main thread has seen the window's new size.
    std::atomic<bool> FRenderWindowSizeCheckPending{false};

    zelgpu::TGpuXcbWindow FDXGI_SwapChainWindow;
    // The client size the swap chain was made for (the window system may
    // give its buffers another one, e.g. scaled).
    QSize FDXGI_SwapChainClientSize;
    // The v-sync setting the swap chain was made with (its present mode).
    bool FDXGI_SwapChainVSync = true;
    uint32_t FFrameBackBufferIndex = 0;
    // The target of the frame being recorded (a back buffer or FFrameTarget).
    zelgpu::TGpuResourcePtr FFrameCurrent;

public:
    // The device section's own steps and the frame's render target, its view
    // and read-back.
    HRESULT D3D12_CreateDeviceAndProbe();

private:
    // The content, screen and depth formats and the sample count the base
    // techniques were last described for.
    std::array<uint32_t, 4> FBaseShaderTechniques_Formats{};
    // The last swap-chain format the render window refused (logged once).
    zelgpu::TGpuFormat FSwapChainFormatRefused = zelgpu::GPU_FORMAT_UNKNOWN;
    // The format the swap chain was asked for.
    zelgpu::TGpuFormat FDXGI_SwapChainFormatAsked = zelgpu::GPU_FORMAT_UNKNOWN;

public:
    // The formats the device offers for the back-buffer textures and the
    // depth buffers, and of them the ones used (the wanted ones where
    // offered).
    void ChooseTargetFormats();
    HRESULT D3D12_CommandManagers_Init();
    HRESULT D3D12_FrameTargets_Create();
    HRESULT DeviceFrameBegin();
    // Opens the frame's recording on the graphics list (once a frame): the
    // target to the render-target state, the pending clear, the pass timer.
    HRESULT DeviceFrameRecord();
    void DeviceFrameEnd();
    HRESULT DeviceFramePresent();
    // Without a swap chain nothing waits for the display: the frame loop is
    // paced as vertical sync paces it, at the display's refresh rate. The
    // present sets when the next frame is due; the render thread waits for
    // it once the frame has let go of the rendering lock, so a thread taking
    // the lock meanwhile (a tab switch, a freeze) does not wait for the pace.
    void PaceOffscreenFrame();
    void WaitForOffscreenPace();
    // Records the copy of the back buffer into its read-back (false: none
    // made) and takes the finished copy as the presented picture.
    bool SwapChainReadback_Record(zelgpu::TGpuGraphicsCommandList* List);
    void SwapChainReadback_Take(DXGI_FORMAT Format);

private:
    int64_t FOffscreenNextPresentMicros = 0;
    // When the frame after the last present is due (0: nothing to wait for).
    int64_t FOffscreenPaceUntilMicros = 0;
    // Set by a freeze's request: the capture is drawn at once, not after the
    // pace (cleared as a frame begins, which draws it).
    TQMX_ManualResetEvent FOffscreenPaceBreakEvent{false, true};
    zelgpu::TGpuDescriptorHeapPtr FFrameRTVHeap;
    zelgpu::TGpuResourcePtr FFrameTarget;
    zelgpu::TGpuResourcePtr FFrameReadback;
    uint32_t FFrameReadbackPitch = 0;
    // While the renderer runs in lock-step (an export reads every frame) the
    // swap chain's back buffer is read back too and becomes the presented
    // picture; the buffer follows the back buffer's size.
    zelgpu::TGpuResourcePtr FSwapChainReadback;
    uint32_t FSwapChainReadbackPitch = 0;
    uint64_t FSwapChainReadbackWidth = 0;
    uint32_t FSwapChainReadbackHeight = 0;
    zelgpu::TGpuResourceStates FFrameTargetState = zelgpu::GPU_RESOURCE_STATE_COMMON;
    bool FFrameRecording = false;
    // The frame opened its recording (it has something to present).
    bool FFrameRecorded = false;
    // The frame's clear to the background colour is recorded where the
    // first picture goes into the frame's target (a head drawn straight
    // into it, a head composed by a draw, the frame's end), and left out
    // when a head's copy covers the whole target. State: the target's
    // tracked state there, moved to the render-target state for the clear.
    // Heads copied into parts of the target before it are left out of it
    // (FFrameCopiedRects): heads side by side that fill the target leave
    // nothing to clear.
    bool FFrameClearPending = false;
    std::vector<zelgpu::TGpuRect> FFrameCopiedRects;
    zelgpu::TGpuCpuDescriptorHandle FFrameClearView{};

    float FFrameClearColor[4] = {0, 0, 0, 1};

public:
    void FrameTargetClearIfPending(zelgpu::TGpuGraphicsCommandList* List, zelgpu::TGpuResource* Target,
                                   zelgpu::TGpuResourceStates& State);

private:
    // The GPU time of the objects' technique passes (read at each frame's
    // begin, released with the device's objects).
    TQMX_PassTimer FPassTimer;

    // Guards FPresentedPicture.
    std::mutex FPresentedPicture_CS;
    QImage FPresentedPicture;

public:
    // --- multi-head soft-edge masks: the mask manager, made with the warp
    // manager and freed after it; resets release every mask mesh and texture
    TQMX_SoftedgeMaskConfiguration_Manager* SoftedgeMaskManager() const { return FSoftedgeMaskManager.get(); }

private:
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> FSoftedgeMaskManager;

public:
    // --- Settings, anti-aliasing, freeze screen, black screen, overlay,
    // device loss and DLSS (QMX_D3D_Renderer_Settings, _Antialiasing,
    // _Freeze, _Overlay, _DeviceLoss, _DLSS). The frame path calls
    // FreezeScreen_FrameBegin, Compose_FreezeAndOverlay and
    // FreezeScreen_FrameEnd; the scene pass and the composition take them
    // over from there. The composition confirms a capture as soon as it has
    // recorded its copy; the frame's end confirms a request no composition
    // took.
    // Settings: each setter keeps the value within its range and asks for
    // what the change costs (nothing, a viewport adjustment, a size check or
    // a re-initialisation).
    void SetVSync(bool Value);
    void SetTriplebuffering(bool Value);
    void SetVideo_FPSLimiter_FPS(int32_t Value);
    int32_t Video_FPSLimiter_FPS() const { return FVideo_FPSLimiter_FPS.load(); }
    int32_t Video_FPSLimiter_RenderIntervallMS() const { return FVideo_FPSLimiter_RenderIntervallMS.load(); }
    void SetVideo_FPSLimiter_Enabled(bool Value) { FVideo_FPSLimiter_Enabled.store(Value); }
    void SetVideo_AutoSyncToVideo_RenderTime(int32_t Value);
    void SetVideo_AutoSyncToVideo_CPUUsagePercent(int32_t Value);
    void SetVideo_AutoSyncToVideo_NumVideos(int32_t Value);
    void SetBrightness_FullScreen(int32_t Value);
    int32_t Brightness_FullScreen() const { return FBrightness_FullScreen.load(); }
    void SetNeedsUpdate_Brightness_FullScreen(bool Value);
    bool NeedsUpdate_Brightness_FullScreen() const { return FNeedsUpdate_Brightness_FullScreen.load(); }
    void Brightness_FullScreen_Updated() { FNeedsUpdate_Brightness_FullScreen.store(false); }
    void SetBlendOutScreen(bool Value);
    bool BlendOutScreen() const { return FBlendOutScreen.load(); }
    void Toggle_BlendOutScreen() { SetBlendOutScreen(!BlendOutScreen()); }
    void SetBlendOutDurationDefault(int32_t Value);
    void SetBlendOutDurationActual(int32_t Value);
    void SetAspectRatio_Screen(float Value);
    void SetAspectRatio_World(float Value);
    void SetAutoCalcAspectRatio(bool Value);
    void SetStretchOutput(bool Value);
    bool StretchOutput() const { return FStretchOutput.load(); }
    void SetExpandView(bool Value);
    void SetSyncToRasterStatus(bool Value) { FSyncToRasterStatus.store(Value); }
    void SetUseIndependantBackbufferSize(bool Value);
    bool GetUseIndependantBackbufferSize() const { return FUseIndependantBackbufferSize.load(); }
    void SetIndependantBackbufferWidth(int32_t Value);
    void SetIndependantBackbufferHeight(int32_t Value);
    void SetUseMultiheadMode(bool Value);
    void SetWindowedMultihead(bool Value);
    void SetD3D12_EnableDebugLayer(bool Value);
    void SetD3D12_MSAA_SampleCount_Wanted(int32_t Value);
    void SetTransferTexture_BlockSize(int32_t Value);
    void SetAntialiasingProjectControlled(bool Value);
    void SetFullScreen(bool Value);
    void SetDXGI_AdapterIndex_Device(int32_t Value);
    void SetDXGI_SwapchainFormatUsed_Index(int32_t Value);
    void SetD3D12_TextureFormat_BackbufferTexture(DXGI_FORMAT Value);
    void SetD3D12_TextureFormat_DepthBuffer(DXGI_FORMAT Value);
    void SetTextureFormat_Wanted_RenderTargets(DXGI_FORMAT Value);
    void SetTextureFormat_Wanted_ARGB(DXGI_FORMAT Value);
    void SetTextureFormat_Wanted_ARGB_Compressed(DXGI_FORMAT Value);
    void SetTextureFormat_Wanted_RGB(DXGI_FORMAT Value);
    void SetTextureFormat_Wanted_RGB_Compressed(DXGI_FORMAT Value);
    void SetZBufferFormat_Wanted(DXGI_FORMAT Value);
    void SetBackbuffer_PostProcessing_Enabled(bool Value);

private:
    DXGI_FORMAT FD3D12_TextureFormat_BackbufferTexture_Wanted = 0;
    DXGI_FORMAT FD3D12_TextureFormat_DepthBuffer_Wanted = 0;

    DXGI_FORMAT FTextureFormat_Wanted_RenderTargets = 0;

    DXGI_FORMAT FTextureFormat_Wanted_ARGB = 0;

    DXGI_FORMAT FTextureFormat_Wanted_ARGB_Compressed = 0;

    DXGI_FORMAT FTextureFormat_Wanted_RGB = 0;

    DXGI_FORMAT FTextureFormat_Wanted_RGB_Compressed = 0;

    DXGI_FORMAT FZBufferFormat_Wanted = 0;

    bool FBackbuffer_PostProcessing_Enabled = false;

public:
    // Always raises the flag, whatever value is given.
    void SetNeedsAdjustGlobalViewPort(bool Value);
    bool NeedsAdjustGlobalViewPort() const { return FNeedsAdjustGlobalViewPort.load(); }

private:
    std::atomic<int32_t> FVideo_FPSLimiter_FPS{30};

public:
private:
    std::atomic<int32_t> FVideo_FPSLimiter_RenderIntervallMS{33};

    std::atomic<bool> FVideo_FPSLimiter_Enabled{false};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_RenderTime{10};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_CPUUsagePercent{0};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_NumVideos{1};

public:
private:
    std::atomic<int32_t> FBrightness_FullScreen{0};
    std::atomic<bool> FNeedsUpdate_Brightness_FullScreen{false};

    std::atomic<bool> FAutoCalcAspectRatio{false};

public:
private:
    std::atomic<bool> FStretchOutput{false};

    std::atomic<bool> FExpandView{false};

public:
private:
    std::atomic<bool> FSyncToRasterStatus{false};

    // Written by the visual output manager: the raster wait's shift in scan
    // lines, and the texture loaders' pauses around an upload (ms; below 0:
    // none) and whether they wait for a gap between two frames.
    std::atomic<int32_t> FSyncToRasterStatusOffset{0};
    std::atomic<int32_t> FTransferTexture_WaitForIdleTime{2};
    std::atomic<int32_t> FTransferTexture_SleepAfterTransferTime{1};
    std::atomic<bool> FTransferTexture_EnterCriticalSection_Rendering{true};

    std::atomic<bool> FUseIndependantBackbufferSize{false};
    // The back buffer of its own size is larger than the window: frames are
    // drawn offscreen at that size (set by the device section).
    bool FIndependantBackbufferOffscreen = false;

    std::atomic<int32_t> FIndependantBackbufferWidth{0};
    std::atomic<int32_t> FIndependantBackbufferHeight{0};

    // The first frame sets up its viewports.
    std::atomic<bool> FNeedsAdjustGlobalViewPort{true};
    std::atomic<int32_t> FTransferTexture_BlockSize{1024};

public:
private:
    std::atomic<bool> FAntialiasingProjectControlled{true};

    // Written by the visual output manager, read by the video engine.
    TQMX_RendererVideoSettings FVideoSettings;
    mutable std::mutex FVideoSettings_CS;
    bool ShowMultiheadBordersInWindowedMode = true;
    bool NoMultiheadBordersIfMaximized = true;

public:
    // Anti-aliasing: the program's mode table as this device offers it.
    // Marks every mode available (and visible) that the device's sample
    // counts and DLSS allow, then applies the wanted mode.
    HRESULT CheckAvailableAntialiasingModes();
    int32_t GetAntialiasingModes_Count() const { return int32_t(FAntialiasingModes.size()); }
    // Entry Index; the program's first default entry for an index out of
    // range (null when the program has no table).
    const TQMX_Renderer_AntialiasingMode* GetAntialiasingModePtr(int32_t Index) const;
    void SetAntialiasingMode_Wanted(int32_t Value);
    int32_t AntialiasingMode_Wanted() const { return FAntialiasingMode_Wanted; }
    // True when they asked for a re-initialisation.
    bool AntialiasingModeSettings_Wanted_Activate();
    bool AntialiasingModeSettings_Wanted_ToDefault();

private:
    std::vector<TQMX_Renderer_AntialiasingMode> FAntialiasingModes;

    TQMX_Renderer_AntialiasingMode FAntialiasingModeSettings_Wanted;

    TQMX_Renderer_AntialiasingMode FAntialiasingModeSettings_Used;

public:
    // Freeze screen: the last frame held over the live picture, then faded
    // back to live. Begin blocks until the capture is confirmed (10 s at
    // most); End is false while a project loads or nothing is frozen.
    void BeginFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS, TQMX_RendererFreezeScreenMode Mode);
    // Begin in two steps, for a caller with work to do meanwhile that does
    // not change the picture: the request (true when a capture was asked
    // for), then the wait for its confirmation, which logs the freeze as
    // Begin does. The wait is made by the requesting thread only and once;
    // without a request of that thread it returns at once. Unloading the
    // scene's objects waits for it first.
    bool RequestFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS, TQMX_RendererFreezeScreenMode Mode);
    void WaitForFreezeScreenCapture();
    bool EndFreezeScreen(int32_t FadeDurationMS, TQMX_RendererFreezeScreenMode Mode);
    bool FreezeScreenActuallyIsON() const {
        return FFreezeScreenInProgress.load() && !FEndedFreezeScreenByEndFreezeCommand.load();
    }
    QString BlackFreezeScreenToStr() const;
    // The render thread's steps: the request taken at the frame's begin
    // (factor advanced, a held freeze ended when it may), the capture
    // confirmed at its end.
    void FreezeScreen_FrameBegin(int64_t FrameBeginMS);
    void FreezeScreen_FrameEnd(int64_t FrameBeginMS);
    // The black screen's alpha for the frame beginning at FrameBeginMS.
    void BlendOut_Advance(int64_t FrameBeginMS);
    // The idle action's end of a freeze that is ready for it.
    void FreezeScreen_IdleCheck();

private:
    // A capture asked for whose confirmation its thread has still to wait for.
    struct TFreezeCaptureAwaited {
        bool Awaited = false;
        std::thread::id Thread;
        TQMX_RendererFreezeScreenMode Mode = rfmWaitUntilLoaded;
        int32_t HoldMS = 0;
        int32_t FadeDurationMS = 0;
    };
    std::mutex FFreezeCaptureAwaitedLock;
    TFreezeCaptureAwaited FFreezeCaptureAwaited;
    std::atomic<bool> FFreezeScreenRequested{false};
    std::atomic<bool> FFreezeScreenInProgress{false};

    std::atomic<int32_t> FFreezeScreenTimeOutMS{0};
    std::atomic<int32_t> FFreezeScreenFadeDurationMS{0};
    std::atomic<TQMX_RendererFreezeScreenMode> FFreezeScreenMode{rfmWaitUntilLoaded};

public:
private:
    std::atomic<float> FFreezeScreenFactor{0};

    // Ms of the render clock: 64 bits, so a long-running clock never wraps.
    std::atomic<int64_t> FFreezeScreenTimeOut_Internal{0};
    std::atomic<int32_t> FFreezeScreenHoldMS{0};

    std::atomic<bool> FEndedFreezeScreenByEndFreezeCommand{true};

public:
private:
    std::atomic<bool> FReadyForEndFreezeScreenCommand{false};

    // An end that found the render thread inside a long frame: the idle
    // action ends the freeze as soon as it can (its fade time and mode).
    std::atomic<bool> FEndFreezeScreenPending{false};
    std::atomic<int32_t> FEndFreezeScreenPendingFadeMS{0};
    std::atomic<TQMX_RendererFreezeScreenMode> FEndFreezeScreenPendingMode{rfmImmediate};
    // The black screen.
    std::atomic<bool> FBlendOutScreen{false};
    std::atomic<bool> FBlendOutScreenToggled{false};

    std::atomic<int64_t> FBlendStartTime{0};
    std::atomic<int32_t> FBlendOutDurationDefault{1000};
    std::atomic<int32_t> FBlendOutDurationActual{0};
    std::atomic<float> FBlendOutAlpha{0};

    // The link server's local-screen preview mode: this output shows neither
    // the black screen nor the freeze screen; both still run (the clients
    // show them, and they are back here once the mode is off).
    std::atomic<bool> FLocalScreen_PreviewMode{false};

public:
    float BlendOutAlpha_Shown() const { return FLocalScreen_PreviewMode.load() ? 0.0f : FBlendOutAlpha.load(); }
    float FreezeScreenFactor_Shown() const {
        return FLocalScreen_PreviewMode.load() ? 0.0f : FFreezeScreenFactor.load();
    }

    // Overlay: information mode, texts and the viewport outline drawn over
    // the frame.
    void SetInfoMode(bool Value) { FInfoMode.store(Value); }
    bool InfoMode() const { return FInfoMode.load(); }
    // Writes AText at the text position (X, Y: -1 keeps the coordinate);
    // E_NOINTERFACE without a usable font, E_FAIL without a viewport when
    // the position is relative. The position moves one line down.
    HRESULT ASCII_TextOut(const QString& AText, bool AbsolutePositions, int32_t X, int32_t Y, uint32_t Color,
                          uint32_t dwFlags);
    // Prepares the coordinate cross, the logo and the font after a device
    // initialisation.
    void Check_and_Initialize_Helper_Surfaces();
    // The overlay's texts of the current frame, line by line (tests and the
    // log read them here).
    QStringList OverlayTexts();
    // The 2D font of the on-screen texts, handed in by src/app (the scene
    // objects' surface font); its device objects are built by
    // Check_and_Initialize_Helper_Surfaces and deleted with the device
    // objects. Main thread, before the device is initialised.
    void SetInfoFont(std::unique_ptr<TQMX_Renderer_InfoFont> Font);

private:
    std::unique_ptr<TQMX_Renderer_InfoFont> InfoStr_QMXFont;

private:
    // Render thread: where the overlay's texts go in this frame.
    TQMX_Renderer_TextTarget FOverlayTextTarget;
    bool FOverlayTextTargetSet = false;

public:
    // The outline of the viewport drawn in this frame (empty: none).
    QRect OverlayOutline();

private:
    std::atomic<bool> FInfoMode{false};

    // The play status and busy texts on the output; set from the transport
    // and the frame's preparation through the setters (any thread).
    QString BusyLoadingStr, StatusStr;

public:
    void SetStatusStr(const QString& Value);
    QString GetStatusStr();
    void SetBusyLoadingStr(const QString& Value);
    QString GetBusyLoadingStr();

private:
    // Guards BusyLoadingStr and StatusStr.
    std::mutex FStatusStr_CS;

    QPoint InfoStr_TextOutPos;
    uint32_t ClearSurfaceTransferQuaderSize = 1024;
    std::vector<float> CoordCrossVertexes;  // 3 axes x 501 vertices x 13 floats
    int64_t TimeForInfosToFadeIn = -1;
    int64_t TimeForInfosToFadeOut = 0;
    // The logo's quad per head (render thread; its colour carries the fade)
    // and the fade factor of the last frame (-1: no fade running).
    std::vector<std::array<TQMX_Renderer_Vertex2D, 4>> Logo_Vertexes;

private:
    std::atomic<float> FLogoFadeFactor{-1.0f};

public:
    // Draws nothing: the logo quad is prepared but not drawn.
    void DrawLogoInfos() {}
    // The logo bitmap, handed in by src/app (main thread, before the device
    // is initialised), and its 256 x 256 texture "Logo", made and filled by
    // Check_and_Initialize_Helper_Surfaces and released with the device.
    void SetLogoBitmap(std::unique_ptr<TQMX_Renderer_LogoBitmap> Bitmap);

private:
    std::unique_ptr<TQMX_Renderer_LogoBitmap> LogoBitmap;
    TQMX_Renderer_Texture Logo_Texture;
    QRect Logo_SourceRect;

public:
    // Makes the logo texture when missing and fills it from the bitmap;
    // failures are logged ("BuildLogo() Exception: ...").
    void BuildLogo();
    // The memory figures of information mode; the device reports none, so
    // the memory text stays empty (false).
    bool UpdateTexMemInfos();

private:
    uint32_t AvailableTextureMemory = 0;
    QString TexMemInfoDescr;
    // The stereo driver's state text (empty: no stereo driver).
    QString NvAPI_InfoString;

public:
    // Device loss: a device-removed, hung or reset result asks for a
    // re-initialisation that releases the device; true when it was (or had
    // been) such a result.
    bool CheckForSet_DXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(HRESULT Error, const QString& Infos);
    bool DeviceRemovedError() { return std::atomic_ref<bool>(FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR).load(); }
    // Keeps a fullscreen output window visible and in front (main thread);
    // true when it maximised the window.
    bool CheckForRenderWindowOrApplicationAdjustments(const QString& Source);
    // After a change of the independent back-buffer size: a smaller back
    // buffer in a window only adjusts the viewports, anything else
    // re-initialises; true when something was triggered.
    bool CheckForReInitOrAdjust();

private:
    bool FFullscreen_PresentationWatchdogActive = false;
    bool FRenderWindow_ForceToForeground = false;

    // DLSS: the manager of NGX and its instances (none offered where NGX
    // is not available).
    std::unique_ptr<TZEL_Renderer_DLSS_Manager> FDLSS_Manager;

    // OpenVR: the manager of the bridge library (VR output off while no
    // headset is present).
    std::unique_ptr<TZEL_OpenVR_Manager> FZEL_OpenVR_Manager;

public:
    // Starts OpenVR when the rendered preset wants VR output and it is
    // neither running nor has quit; logs the outcome.
    void OpenVR_StartForPreset(bool PresetWantsVR);
    // OpenVR that quit (its headset gone, or a start that failed) is tried
    // again at the next viewport adjustment when the initialised renderer's
    // rendered multi-head preset asks for it; the transport calls this when
    // it leaves the stopped state.
    void VR_CheckForReInit();
    // The idle action's event pump: takes the waiting OpenVR events and
    // releases VR when OpenVR asked to quit.
    void ProcessOpenVREvents();
    // The composition's last step while OpenVR runs: the head's picture
    // (with the head's black factor) into the head's eye image, which then
    // becomes the head's used target; nothing while VR is off.
    void OpenVR_DrawEyeImage(TBackbuffer_RenderTargetData& Entry, float BlackFactor, TQMX_Renderer_Texture* Picture);
    // The present step's eye submission: the eye images of heads 0 and 1
    // (head 0's for both with one head) to OpenVR on the graphics queue.
    // Gives the present's result, S_OK on a submission that OpenVR took,
    // S_FALSE on one it refused; unchanged while VR is not in use.
    HRESULT OpenVR_SubmitEyes(HRESULT PresentResult);

    // The frame path's composition step (device backend): freeze capture
    // and blend, black screen and overlay on the frame's target.
    void Compose_FreezeAndOverlay(zelgpu::TGpuGraphicsCommandList* List, zelgpu::TGpuResource* Target,
                                  zelgpu::TGpuResourceStates& TargetState, zelgpu::TGpuCpuDescriptorHandle TargetView);
    void ReleaseComposeObjects();

private:
    std::unique_ptr<TQMX_ComposeObjects> FComposeObjects;

    // Guards FOverlayTexts and FOverlayOutline (the render thread builds
    // into FOverlayTextsBuilding without it).
    std::mutex FOverlay_CS;
    QStringList FOverlayTexts;
    QStringList FOverlayTextsBuilding;  // render thread: the frame's texts so far
    QRect FOverlayOutline;

public:
    // --- render-target binding, block-wise region upload and the base
    // shader techniques
    // One target (nil unbinds) with an optional depth buffer; nil manager:
    // the graphics manager. 0 also when nothing had to be recorded;
    // E_NOINTERFACE without a list, for a depth buffer that does not fit or
    // after an exception. The list's bookkeeping changes only with a binding
    // recorded.
    HRESULT SetRendertargetAndDepthStencilBuffer(TQMX_Renderer_Surface* NewRendertarget,
                                                 TQMX_Renderer_DepthStencilSurface* NewDepthStencilBuffer,
                                                 const QString& InfoString,
                                                 TQMX_D3D12_Renderer_CommandManager* UsedD3D12GraphicsCommandManager,
                                                 bool Forced = false) override;
    // Up to eight targets (ArrayLength entries of NewRendertargets) plus
    // depth: E_UNEXPECTED for a count outside 0..8, E_INVALIDARG for targets
    // or a depth buffer that do not fit, E_NOINTERFACE without a list.
    HRESULT SetRendertargetAndDepthStencilBuffer(int32_t NumRendertargets,
                                                 TQMX_Renderer_Surface* const* NewRendertargets, size_t ArrayLength,
                                                 TQMX_Renderer_DepthStencilSurface* NewDepthStencilBuffer,
                                                 const QString& InfoString,
                                                 TQMX_D3D12_Renderer_CommandManager* UsedD3D12GraphicsCommandManager,
                                                 bool Forced = false, int32_t ShaderPassIndex = 0);
    bool TargetView_Check(TQMX_Renderer_Surface* Target);
    void TargetInfo_Add(const QString& InfoString);

private:
    // The render thread's lists of this frame's bindings (for the overlay).
    QString STR_Rendertargets_Set;
    QString STR_DrawOrderList;

public:
    // Copies one level (-1: the image) of the bitmap into Dest in blocks of
    // FTransferTexture_BlockSize on the loader's copy list (recording);
    // true when every block was recorded.
    bool TransferSurfaceRegion(TQMX_Renderer_Surface* Dest, TQMX_TransferBitmap* SourceBM, int32_t XPosSource,
                               int32_t YPosSource, int32_t MipLevel, int32_t XPosDest, int32_t YPosDest,
                               bool AllowClearing);
    // Binds the base techniques' user objects to the base effect files
    // (those already bound are left alone) and queues their compilation.
    HRESULT Init_BaseShaderTechniques();
    bool IsDefaultShaderRendering_Graphics(const QString& ShaderFile, const QString& ShaderTechniqueToUse);
    // The stand-ins, the root signatures and the base techniques of the
    // fixed passes (device section), and their release with the device.
    HRESULT D3D12_BaseShaderTechniques_Init();
    void D3D12_BaseShaderTechniques_Release();
    TQMX_D3D12_Shader_Manager* ShaderManager() const { return FShaderManager.get(); }

private:
    QString FD3D12_BaseShaderTechniques_FileName_Graphics_Internal;
    QString FD3D12_BaseShaderTechniques_FileName_Compute;
    QString FD3D12_BaseShaderTechniques_FileName_Graphics;

    QString FD3D12_BaseShaderTechniques_TecName_Graphics;

public:
    using TBaseShaderUser = std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl>;

private:
    TBaseShaderUser FD3D12_ShaderTechnique_Quad_UnTextured_Effect;
    TBaseShaderUser FD3D12_ShaderTechnique_Quad_Blur_Effect;
    TBaseShaderUser FD3D12_ShaderTechnique_Object_Quad_Blur;
    TBaseShaderUser FD3D12_ShaderTechnique_Compute_MSAAResolve_Effect;
    TBaseShaderUser FD3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect;
    TBaseShaderUser FD3D12_ShaderTechnique_Compute_MipmapGenerator_Effect;
    TBaseShaderUser FD3D12_ShaderTechnique_2D;
    TBaseShaderUser FD3D12_ShaderTechnique_SoftedgeWarp_WarpVertex;
    TBaseShaderUser FD3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex;

public:
    // One pass of an editor preview with the soft-edge/warp techniques on the
    // command manager's bound target (QMX_D3D_Renderer_SoftedgeWarpPasses.cpp):
    // a TQMX_SoftedgeWarpPassBegun value; End follows a begun pass only.
    int SoftedgeWarpPass_Begin(TQMX_D3D12_Renderer_CommandManager* CmdManager, const TQMX_SoftedgeWarpPass& Pass);
    void SoftedgeWarpPass_End(const TQMX_SoftedgeWarpPass& Pass);

private:
    TBaseShaderUser FD3D12_ShaderTechnique_BTColorManagement;
    TBaseShaderUser FD3D12_ShaderTechnique_VideoSourceRenderer;
    TBaseShaderUser FD3D12_ShaderTechnique_ObjectDraw_Default;
    TBaseShaderUser FD3D12_ShaderTechnique_ObjectDraw_MotionVectors;
    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_Quad_UnTextured;
    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_Quad_Blur;

    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_Compute_MSAAResolve;
    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_Compute_RGB_to_YUV;

    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_Compute_MipmapGenerator;
    // The composition's technique (picture, text layer and freeze frame in
    // one draw) and the outline's: the effect file's once usable, without
    // stand-in (their passes fall back to the quad techniques until then).
    TBaseShaderUser FD3D12_ShaderTechnique_BackbufferRendertarget_Effect;
    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_BackbufferRendertarget;
    std::unique_ptr<TQMX_Renderer_BaseTechnique> FBaseTechnique_2D;

    std::unique_ptr<TQMX_Renderer_BuiltinPasses> FBaseShaderStandIns;

    std::unique_ptr<TQMX_BaseRootSignatures> FBaseRootSignatures;

public:
    // --- per-head viewports, back-buffer render-target textures, scene pass
    // and composition (QMX_D3D_Renderer_HeadViewports, _BackBufferTargets,
    // _Scene, _Compose)
    // The viewport set from the back buffer, the aspect settings and the
    // rendered preset; the heads' textures are made again. Render thread
    // (or a thread that may block on the rendering lock).
    HRESULT AdjustGlobalViewPort();
    QSize Current_BackbufferSize() const {
        return QSize(FBackBufferViewportRect.Right, FBackBufferViewportRect.Bottom);
    }
    // The used size of the first head, and the size of its back-buffer
    // texture viewport; any thread (0 x 0 before the first viewports).
    QSize Current_ViewportSize() const { return unpackViewportSize(FUsedViewPortSizePacked.load()); }
    QSize BackBufferTextureViewportSize() const {
        return unpackViewportSize(FBackBufferTextureViewportSizePacked.load());
    }
    bool Init_BackbufferTexture_Data(HRESULT& Result);
    void Release_BackbufferTexture_Data(int32_t Index);
    // Makes the head's motion-blur history (cleared, inside the frame's
    // recording) unless it exists; false without it.
    bool MakeBackbufferMotionBlurTarget(TBackbuffer_RenderTargetData& Entry);
    // Makes layer 2, the text layer of the heads' textures (cleared, inside
    // the frame's recording), for a drawing that goes into it, unless it
    // exists; false without it. Nothing else makes it: a frame that draws
    // no text into it holds no screen's worth of memory for it.
    bool MakeBackbufferTextLayer();
    // Makes Texture and Surface (a render target of Format, Width x Height,
    // cleared inside the frame's recording) unless Surface exists; a failure
    // is logged and sets Failed_, which stops further tries.
    bool MakeClearedTargetOnce(const QString& Name, TQMX_Renderer_Texture& Texture, TQMX_Renderer_Surface& Surface,
                               zelgpu::TGpuFormat Format, uint64_t Width, uint32_t Height, bool& Failed_);
    // The frame backend's scene pass: the viewports are adjusted when asked
    // for, then every head is drawn and composed. False asks for a
    // re-initialisation.
    bool RenderScene_AllHeads();
    // One head (FCurrentViewportNr); always true.
    bool RenderScene();
    HRESULT D3D12_RenderScene_Begin(bool Reset);
    HRESULT D3D12_RenderScene_End(bool Final);
    void GetActualBackbuffer(QString& Label);
    // The depth buffer of the head whose target Target is (its
    // multisampled one for the multisampled target); none for another target.
    TQMX_Renderer_DepthStencilSurface* DepthbufferOfHeadTarget(const TQMX_Renderer_Surface* Target);
    // Within the scene handler of a pass whose objects were said not to test
    // the head's depth (SceneMayTestDepth): clears it before a draw that
    // tests it after all. Does nothing when the pass cleared it.
    void ClearHeadDepthIfPending();
    // Whether an object of this pass may test the head's depth (the scene
    // handler's answer; none draws without a handler).
    bool SceneMayTestHeadDepth();
    // The plain head's depth buffer, written by passes that tested it and
    // not tested for a while since, is made anew (the same size and format):
    // the new one's memory is untouched while no pass tests it.
    void RenewUntestedHeadDepth(bool Tested);
    void MakeDepthBuffer(const QString& Name, TQMX_Renderer_DepthStencilSurface& D, uint32_t W, uint32_t H,
                         const zelgpu::TGpuSampleDesc& Samples);
    HRESULT DrawBackbuffer_RenderTargetTexture();
    HRESULT UpdateRenderTargetVertexBuffer();
    // The composition of this head may copy its picture into its rectangle
    // of the frame's target: a copy shows what the draw would. WholeTarget:
    // the rectangle is the whole target.
    bool ComposeByCopyGivesTheSamePicture(const TBackbuffer_RenderTargetData& Entry,
                                          const TQMX_Renderer_Texture& Picture, float FreezeFactor, float BlackFactor,
                                          bool Layer2, bool* WholeTarget = nullptr) const;
    HRESULT DrawTextureBlended(TQMX_Renderer_Surface* Dest, float Factor, TQMX_Renderer_Texture* Source, bool Clear,
                               const QString& InfoString);
    void DrawViewPortRect(float WhiteFactor, float AlphaFactor);
    // A white one-pixel outline around the whole frame's target (bound by
    // the composition), drawn over the last head.
    void DrawBackBufferRect();
    // Four one-pixel edges of the rectangle (pixels of the bound target) in
    // Color, with the untextured quad.
    void drawOutlineEdges(float Left, float Top, float Right, float Bottom, const float (&Color)[4]);
    // Where the overlay, the freeze screen and the blend-out join the scene
    // pass and the composition; empty until they are connected.
    void SceneHook_AdvanceFreezeScreen();
    void SceneHook_AdvanceBlendOut();
    void SceneHook_DrawOverlay();
    void SceneHook_CaptureFreezeFrame(TBackbuffer_RenderTargetData& Entry, float& FreezeFactor);
    void SceneHook_DrawFreezeFrame(TBackbuffer_RenderTargetData& Entry, float FreezeFactor);

private:
    // The output window is maximised (windowed head grid).
    std::atomic<bool> FRenderWindowMaximized{false};

    int32_t FUsed_Viewports = 0;
    int32_t FUsed_HeadsX = 1;
    int32_t FUsed_HeadsY = 1;

    std::vector<TQMX_Renderer_Viewport> FViewPortDev;

    std::vector<TQMX_Renderer_Viewport> FViewPort;

public:
private:
    std::vector<TQMX_Renderer_Viewport> FViewPortHeadToBackbuffer;

    std::vector<TQMX_Renderer_Viewport> FViewPortBackBufferTexture;
    std::vector<TQMX_Renderer_Viewport> FViewPortBackBufferTextureDLSS;
    std::vector<std::array<TQMX_Renderer_Vertex2D, 5>> FViewPortRectVertexes;
    std::array<TQMX_Renderer_Vertex2D, 5> FBackbufferRectVertexes{};
    std::vector<float> FViewPortAspectRatio;
    std::vector<QString> FViewPortAspectInfoStr;
    TQMX_ViewportRect FBackBufferViewportRect;
    TQMX_ViewportRect FBackBufferTextureTargetRect;
    QSize FUsedViewPortSize;

public:
    // Width in the low, height in the high 32 bits, for other threads.
    static uint64_t packViewportSize(int32_t Width, int32_t Height) {
        return uint64_t(uint32_t(std::max(Width, 0))) | (uint64_t(uint32_t(std::max(Height, 0))) << 32);
    }
    static QSize unpackViewportSize(uint64_t Packed) {
        return QSize(int(uint32_t(Packed & 0xFFFFFFFFu)), int(uint32_t(Packed >> 32)));
    }

private:
    std::atomic<uint64_t> FUsedViewPortSizePacked{0};
    std::atomic<uint64_t> FBackBufferTextureViewportSizePacked{0};

    float FViewPortScalingFactor = 1.0f;

public:
private:
    bool FRenderBorders = false;

    float FAspectRatio_BackBuffer = 16.0f / 9.0f;

    float FAspectRatio_Screen_Corrected = 16.0f / 9.0f;

public:
private:
    float FAspectRatio_RenderWindow = 16.0f / 9.0f;
    QString FAspectRatio_InfoStr;

public:
    // Set by the render thread's viewport adjustment, read by the loader's
    // level targets that follow the screen's size: both halves in one word.
    class TSharedSize {
    public:
        TSharedSize& operator=(const QSize& Size) {
            FValue.store(pack(Size));
            return *this;
        }
        QSize load() const { return unpack(FValue.load()); }
        operator QSize() const { return load(); }

    private:
        static uint64_t pack(const QSize& Size) {
            return uint64_t(uint32_t(Size.width())) | uint64_t(uint32_t(Size.height())) << 32;
        }
        static QSize unpack(uint64_t Value) { return QSize(int(uint32_t(Value)), int(uint32_t(Value >> 32))); }
        std::atomic<uint64_t> FValue{pack(QSize())};
    };

private:
    TSharedSize FResultingScreen_Size;

public:
private:
    TQMX_Renderer_VertexBuffer FD3D12_VertexData_ViewPortRectVertexes;

    // The heads' textures (one entry per head) and the text layer.
    std::vector<std::unique_ptr<TBackbuffer_RenderTargetData>> FBackbuffer_RenderTargetData;

    TQMX_ViewportRect FBackbuffer_RenderTargetTexture_Rect;
    TQMX_Renderer_SurfaceDesc FBackbuffer_RenderTargetTexture_Desc;
    // Its width (high half) and height (low half) as the object loader reads
    // them while the render thread makes the heads' textures anew.
    std::atomic<uint64_t> FBackbuffer_RenderTargetTexture_Size{0};
    TQMX_Renderer_Texture FBackbuffer_RenderTargetTextureLayer2;
    TQMX_Renderer_Surface FBackbuffer_RenderTargetSurfaceLayer2;
    TQMX_Renderer_Viewport FBackbuffer_RenderTargetViewport_Layer2;
    bool FBackbuffer_TextLayerFailed = false;
    int32_t FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption = 2;

    int32_t ViewportOffsetPixels = 0;

private:
    // The composition technique and its root signature come with the base
    // effect files; until the technique draws the textured quad composes.
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_BackbufferRendertarget = nullptr;
    TQMX_Renderer_D3D12_RootSignature* FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering = nullptr;
    // The built-in passes made for this device when nothing else supplied
    // the quad techniques.
    std::unique_ptr<TQMX_Renderer_BuiltinPasses> FScene_BuiltinPasses;
    // The record of the frame's target (a swap-chain buffer or the
    // offscreen target) the composition draws into.
    TQMX_Renderer_Surface FScene_FrameSurface;
    // The head of this pass.
    int32_t FCurrentViewportNr = 0;

    int32_t FCurrentHead_Index = 0;

    int32_t FCurrentHead_ID = 0;
    int32_t FCurrentViewport_Index = 0;

    bool FStereo3D_EyeBoolIndex = false;

    TQMX_Renderer_DepthStencilSurface* Actual_Depthbuffer = nullptr;
    // The head's depth clear this pass left out: no object was to test it,
    // so its memory is not written (on a device in system memory its pages
    // are then never made resident).
    bool FHeadDepthClearPending = false;
    TQMX_Renderer_Surface* Actual_MVBuffer = nullptr;

private:
    bool FDraw_RenderTargetTextureLayer2 = false;

public:
private:
    // Something was drawn into layer 2 since it was last cleared.
    bool FScene_Layer2Drawn = true;
    // The video players' count of frames written into scene textures, as
    // the render thread read it after this frame's video step.
    uint64_t FScene_VideoWrites = 0;
    // Per head: the inputs of the picture its texture holds, when they
    // were all known (TQMX_HeadStillPicture, QMX_D3D_Renderer_Scene.cpp).
    std::vector<TQMX_HeadStillPicture> FScene_HeadStill;

public:
    uint64_t SceneHeadInputsKey(uint64_t SceneKey) const;

private:
    // Per head: this frame's inputs, taken before the first head is drawn.
    std::vector<TQMX_HeadFrameInputs> FScene_HeadInputs;
    // The frame's target as last presented, and whether this frame left it
    // so (nothing composed, no present). The picture on the screen may be
    // gone (an exposed window, a failed present): the next frame presents.
    TQMX_FramePresentedPicture FScene_FramePresented;
    bool FScene_FrameUnchanged = false;
    std::atomic<bool> FScene_PresentedPictureLost{true};
    // Frames that were neither composed nor presented.
    std::atomic<uint64_t> FScene_FramesUnchanged{0};
    // Frames that opened a recording on the graphics list.
    std::atomic<uint64_t> FFramesRecorded{0};
    // What the list of such a frame holds when it may be dropped unrun: the
    // target's barrier to drawing and the one back.
    static constexpr uint32_t cUnchangedFrameBarriers = 2;

public:
    // The head of pass FCurrentViewportNr; with Multihead its preset.
    void SelectSceneHead(TQMX_MultiAdapterPresentationConfiguration_Preset*& Preset, bool& Multihead);
    TQMX_HeadFrameInputs SceneHeadFrameInputs(bool HeadTexture);
    // What the composition lays over the heads, mixed into Key: false while
    // it may come out otherwise by itself (information, fades, freeze,
    // texts, blur, VR, frames handed to a waiting caller).
    bool SceneCompositionStillKey(uint64_t& Key);

private:
    bool DrawnSoftedgeMasksThisFrame = false;

private:
    std::atomic<int32_t> FCollectedCommandListsCount{0};
    uint64_t FObjectsRenderingFinished_FenceValue = 0;
    TQMX_D3D12_Renderer_CommandAllocator* FObjectsRenderingFinished_FenceAllocatorPTR = nullptr;
    uint64_t FMainThreadRenderingFinished_FenceValue = 0;
    TQMX_D3D12_Renderer_CommandAllocator* FMainThreadRenderingFinished_FenceAllocatorPTR = nullptr;

    QString STR_Rendertargets_Blurred, STR_Rendertargets_UnCleared, STR_Rendertargets_Unfilled;

private:
    // The back-buffer outline's until-time and the frame time the scene pass
    // compares it with (master clock ms, 64-bit).
    int64_t FDrawBackBufferRect_UntilTime = 0;
    // The visual output manager's setting: the outline shows after each
    // start of the renderer.
    std::atomic<bool> FDoDrawBackBufferRect_UntilTime{false};

public:
private:
    int64_t FCompose_LastTimeMS = 0;

public:
    // --- root signatures, sample counts and the fullscreen mode choice
    // (device section)
    // The root signatures of the device (made once per device after the
    // descriptor heaps; the ray-tracing ones only on a device with ray
    // tracing) and the offsets of the objects' ranges; released with it.
    HRESULT D3D12_RootSignatures_Create();
    void D3D12_RootSignatures_Release();

private:
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_SoftedgeWarp;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_2D;
    // The foundation's FD3D12_RootSignature_Compute_* point at these three.
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Compute_MSAADepthResolve_Own;
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Compute_RGB_to_YUV_Own;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Compute_MipmapGenerator_Own;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Quad;
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_Quad;
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_VideoSourceRenderer;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_Graphics;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_DXR_Local_FullAccess;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_Compute_ModelAnimation;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_DXR_Dummy_Global;
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_DXR_Dummy_Local;

    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_DXR_Global_Base;

public:
private:
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_DXR_Local_Miss;
    TQMX_Renderer_D3D12_RootSignature FD3D12_RootSignature_Objects_DXR_Local_Hit;
    std::vector<zelgpu::TGpuDescriptorRange> FD3D12_RootSignature_Objects_DescriptorRanges;

    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_SRV_DXR_VertexIndexBuffers = 0;
    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Materials = 0;
    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_SRV_PerGeometryData = 0;
    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets = 0;
    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures = 0;
    int32_t FD3D12_RootSignature_Objects_Graphics_Offset_SAMPLERS = 0;
    int32_t FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs = 0;
    int32_t FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs = 0;

public:
    // Every root-signature record of the device, in creation order.
    std::vector<TQMX_Renderer_D3D12_RootSignature*> D3D12_RootSignatureRecords();
    // The sample counts the device renders Format with, ascending (quality 0
    // each), each logged; their number (0 without a device).
    int32_t GetSupportedMultisamplingSampleDescs(DXGI_FORMAT Format, std::vector<zelgpu::TGpuSampleDesc>& SampleDescs);

    // --- object matrices, free-camera input controllers and ray tracing
    // (QMX_D3D_Renderer_ObjectMatrixes): the per-object matrix constant
    // buffer from a world, a view and a projection matrix (nothing without a
    // status); the six speed controllers of the free camera, under their own
    // lock (the output window sets targets, the scene device advances them),
    // numbered 0 to 5 in field order; other numbers are ignored (0 moved).
    void UpdateConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cbMatrixes,
                                       const TD3DXMATRIX& WorldMatrix, const TD3DXMATRIX& ViewMatrix,
                                       const TD3DXMATRIX& ProjMatrix);
    void UpdateConstantBuffer_Matrixes(TQMX_Renderer_ConstantBuffer_Object_Matrixes& cbMatrixes,
                                       const TMirevo_CompleteObjectDeviceStatus* Used_Status);
    void Init_InputController(int32_t Controller, float aVDestination, float aVMax,
                              int32_t aAnpassungsDauerBeschleunigung, int32_t aAnpassungsDauerVerzoegerung,
                              int32_t aZeitBisZurDeAktivierung);
    void Init_InputController(int32_t Controller, float aVDestination);
    void Reset_AllInputControllers();
    float Update_InputController(int32_t Controller, int32_t TimeStep);
    TQMXInputController InputController(int32_t Controller);
    TQMXInputController* InputControllerPtr(int32_t Controller);

private:
    TQMXInputController PositionX_Input, PositionY_Input, PositionZ_Input, RotationX_Input, RotationY_Input,
        RotationZ_Input;

private:
    // Guards the six input controllers above.
    std::mutex FInputControllers_CS;
    // A singular matrix met by UpdateConstantBuffer_Matrixes is logged once.
    std::atomic<bool> FSingularMatrixLogged{false};

public:
    // Whether the device runs ray-traced passes (a raytracing tier above 0).
    bool DXR_Supported() const { return FD3D12_FeatureDataSet.Options5.RaytracingTier != 0; }

private:
    friend class TQMX_D3D_RenderTimerThread;
    // The tests' access to the data they set up and inspect.
    friend struct TQMX_D3D_RendererTestPeer;
    // The renderer's own parts: the object loader, the ray-tracing state and
    // the overlay composition.
    friend class TQMX_D3D_ObjectLoaderThread;
    friend class TQMX_D3D12_DXRState;
    friend HRESULT QMX_DXR_MakeTechniqueState(const TQMX_DXR_StateRequest& Request,
                                              zelgpu::TGpuStateObjectPtr& StateObject,
                                              zelgpu::TGpuStateObjectPropertiesPtr& Properties,
                                              const TQMX_DXR_StateObjectFactory& Factory);
    friend void Overlay_Compose(TQMX_D3D_Renderer& R, zelgpu::TGpuGraphicsCommandList* List,
                                zelgpu::TGpuCpuDescriptorHandle TargetView, uint32_t Width, uint32_t Height,
                                zelgpu::TGpuFormat Format);
    friend QString Overlay_FreezeText(const TQMX_D3D_Renderer& R);
    friend bool Overlay_IsStill(TQMX_D3D_Renderer& R, uint64_t& Key);
    void Teardown();
    // Stops (true) or allows again (false) the model checks of the renderer-tools
    // library.
    static void CancelModelChecks(bool Cancel);
    void InitializeFailureCheck(HRESULT LastResult);

    // The locks (taken through TQMX_RenderingLock / TQMX_CompleteLock or the
    // Enter/Leave entries; the complete lock is FCriticalSectionComplete-
    // Available_Event with its counter, re-entrant by counting). Lock order:
    // complete lock, rendering lock, then one of the small locks below, whose
    // holders take no other lock.
    //
    // Guards a frame from its begin to its end against changes of the device,
    // the heads and the settings a frame reads. Recursive: the render thread's
    // frame holds it and its scene pass enters it again in
    // AdjustGlobalViewPort; a holder (the extra swap chain's preview, a reset)
    // calls setters that take it too.
    TZELRecursiveTimedMutex Renderer_Rendering_Mutex;
    // The frame-processing section of EnterCriticalSection_IsFrameProcessing
    // (no caller in the program); not recursive: leave it before entering again.
    TZELTimedMutex Renderer_IsFrameProcessing_Mutex;
    // Serialises texture transfers of threads other than the render thread
    // (EnterCriticalSection_DXResourceAccessSerialization); its holder only
    // sleeps, waits for idle and tries the rendering lock.
    std::mutex CreateTexture_CS;
    // Guards References.
    std::mutex References_CS;
    std::vector<std::pair<QString, TQMX_D3D_BaseObject*>> References;
    // Guards FLoadingTextureInfoStr.
    std::mutex FLoadingTextureInfoStr_CS;
    // Guards FPrepareFrameTimeStr.
    std::mutex FPrepareFrameTimeStr_CS;
    QString FPrepareFrameTimeStr;
    QString FLoadingTextureInfoStr;
    // Guards FInfoStr_FreeCameras and the info strings AddTextToInfoString
    // appends to.
    std::mutex FAddTextToInfoString_CS;
    QString FInfoStr_FreeCameras;
    // Guards FCommandParameterString.
    std::mutex FCommandParameterString_CS;
    QString FCommandParameterString;
    // Guards VideoPlaybackList.
    std::mutex VideoPlaybackList_CS;
    std::vector<void*> VideoPlaybackList;
    // Guards FGlobal_ColormanagementShaderStatus.
    std::mutex FColormanagement_CS;
    TQMX_ColormanagementShaderStatus FGlobal_ColormanagementShaderStatus;
    std::unique_ptr<TQMX_WarpConfiguration_Manager> FWarpManager;
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager> FAdapterConfigurator;
    // The adapters, outputs, display modes and fullscreen modes (steps 13
    // and 17 of the initialisation), and the shader manager of the effect
    // files (bound to the device once one exists).
    std::unique_ptr<TQMX_D3D_Renderer_Enumeration> FEnumeration;
    std::unique_ptr<TQMX_D3D12_Shader_Manager> FShaderManager;
    // Display probing (main thread writes, any thread reads).
    void UnloadAndReleaseAllResources(HRESULT& Result);
    void DoReleaseDevice(bool Release3DDevice, HRESULT& Result);
    // Guards FCurrent_DisplayMode and FRendererBaseInformationsString.
    std::mutex FDisplayInformation_CS;
    TQMX_RendererDisplayMode FCurrent_DisplayMode;
    QString FRendererBaseInformationsString;

public:
    // --- what the other layers read and set: the settings as one value,
    // the output's state, the frame's head and eye, the freeze and blend-out
    // state, and the resources the scene objects bind
    TQMX_RendererSettings Settings() const;
    // The video engine's defaults, set by the visual output manager.
    TQMX_RendererVideoSettings VideoSettings() const;
    void SetVideoSettings(const TQMX_RendererVideoSettings& Value);
    // The visual output manager's handlers of each frame (render thread).
    void SetSceneHandlers(TQMX_RendererSceneHandlers Handlers);
    // How the object device of Address is selected (0 without a handler).
    int32_t ObjectSelection(int32_t Address) const { return EvObjectSelection ? EvObjectSelection(Address) : 0; }
    bool ObjectStatusShown() const { return ShowObjectStatusInformations.load(); }
    void SetObjectStatusShown(bool Value) { ShowObjectStatusInformations.store(Value); }
    bool MultiheadBordersInWindowedMode() const { return ShowMultiheadBordersInWindowedMode; }
    void SetMultiheadBordersInWindowedMode(bool Value) { ShowMultiheadBordersInWindowedMode = Value; }
    int32_t ViewportOffset() const { return ViewportOffsetPixels; }
    // Adds Text to this frame's list of the blurred targets (overlay).
    void AddBlurredTargetInfo(const QString& Text) { AddTextToInfoString(STR_Rendertargets_Blurred, Text); }
    // The motion-vector target of this pass (null: none).
    TQMX_Renderer_Surface* MotionVectorBuffer() const { return Actual_MVBuffer; }
    // The frame just rendered carries every object (the export waits for it).
    bool FrameComplete() const { return FrameWillBeComplete.load(); }
    // The next frame presents even when its picture is unchanged.
    void MarkPresentedPictureLost() { FScene_PresentedPictureLost.store(true); }
    // No re-initialisation starts before NotBeforeMS (master clock); a later
    // time already set stays.
    void PostponeInitialization(int64_t NotBeforeMS) {
        int64_t current = NextTimeAllowedToInitialize.load();
        while (current < NotBeforeMS && !NextTimeAllowedToInitialize.compare_exchange_weak(current, NotBeforeMS)) {
        }
    }
    void AdjustSyncToRasterStatusOffset(int32_t Delta) { FSyncToRasterStatusOffset.fetch_add(Delta); }
    void SetGlobalStatus(TMirevo_CompleteGlobalDeviceStatus* Status) { FGlobal_Status = Status; }
    QSize RenderWindowClientSize() const { return QSize(FRenderWindowClientWidth, FRenderWindowClientHeight); }
    TQMX_Renderer_AntialiasingMode& AntialiasingModeSettings_Used() { return FAntialiasingModeSettings_Used; }
    const TQMX_Renderer_AntialiasingMode& AntialiasingModeSettings_Used() const {
        return FAntialiasingModeSettings_Used;
    }
    std::vector<TQMX_Renderer_AntialiasingMode>& AntialiasingModes() { return FAntialiasingModes; }
    const std::vector<TQMX_Renderer_AntialiasingMode>& AntialiasingModes() const { return FAntialiasingModes; }
    TQMX_Renderer_BaseTechnique* BaseTechnique_2D() const { return FBaseTechnique_2D.get(); }
    TQMX_Renderer_BaseTechnique* BaseTechnique_Compute_MipmapGenerator() const {
        return FBaseTechnique_Compute_MipmapGenerator.get();
    }
    TQMX_Renderer_BaseTechnique* BaseTechnique_Quad_UnTextured() const { return FBaseTechnique_Quad_UnTextured.get(); }
    int64_t BlendStartTime() const { return FBlendStartTime.load(); }
    TQMX_ComposeObjects* ComposeObjects() const { return FComposeObjects.get(); }
    TQMX_ManualResetEvent& CriticalSectionCompleteAvailable_Event() { return FCriticalSectionCompleteAvailable_Event; }
    const TQMX_ManualResetEvent& CriticalSectionCompleteAvailable_Event() const {
        return FCriticalSectionCompleteAvailable_Event;
    }
    int32_t Current_DisplayModeBPC() const { return FCurrent_DisplayModeBPC; }
    QString& D3D12_BaseShaderTechniques_FileName_Graphics_Internal() {
        return FD3D12_BaseShaderTechniques_FileName_Graphics_Internal;
    }
    const QString& D3D12_BaseShaderTechniques_FileName_Graphics_Internal() const {
        return FD3D12_BaseShaderTechniques_FileName_Graphics_Internal;
    }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_Readback() const {
        return FD3D12_CommandManager_Readback.get();
    }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_ShaderManager_Copy() const {
        return FD3D12_CommandManager_ShaderManager_Copy.get();
    }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_VideoGraphicsDataEngine() const {
        return FD3D12_CommandManager_VideoGraphicsDataEngine.get();
    }
    std::vector<DXGI_FORMAT>& D3D12_DXGI_Formats_Supported_DepthBuffers() {
        return FD3D12_DXGI_Formats_Supported_DepthBuffers;
    }
    const std::vector<DXGI_FORMAT>& D3D12_DXGI_Formats_Supported_DepthBuffers() const {
        return FD3D12_DXGI_Formats_Supported_DepthBuffers;
    }
    std::vector<DXGI_FORMAT>& D3D12_DXGI_Formats_Supported_RenderTargets() {
        return FD3D12_DXGI_Formats_Supported_RenderTargets;
    }
    const std::vector<DXGI_FORMAT>& D3D12_DXGI_Formats_Supported_RenderTargets() const {
        return FD3D12_DXGI_Formats_Supported_RenderTargets;
    }
    std::vector<std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave>>& D3D12_DescriptorHeapRanges() {
        return FD3D12_DescriptorHeapRanges;
    }
    const std::vector<std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave>>& D3D12_DescriptorHeapRanges() const {
        return FD3D12_DescriptorHeapRanges;
    }
    TQMX_D3D12_FeatureDataSet& D3D12_FeatureDataSet() { return FD3D12_FeatureDataSet; }
    const TQMX_D3D12_FeatureDataSet& D3D12_FeatureDataSet() const { return FD3D12_FeatureDataSet; }
    TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Compute_MipmapGenerator_Own() {
        return FD3D12_RootSignature_Compute_MipmapGenerator_Own;
    }
    const TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Compute_MipmapGenerator_Own() const {
        return FD3D12_RootSignature_Compute_MipmapGenerator_Own;
    }
    TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Objects_Graphics() {
        return FD3D12_RootSignature_Objects_Graphics;
    }
    const TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Objects_Graphics() const {
        return FD3D12_RootSignature_Objects_Graphics;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_SAMPLERS() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_SAMPLERS;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_SRV_DXR_VertexIndexBuffers() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_SRV_DXR_VertexIndexBuffers;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_SRV_Materials() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Materials;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_SRV_PerGeometryData() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_SRV_PerGeometryData;
    }
    TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_SoftedgeWarp() { return FD3D12_RootSignature_SoftedgeWarp; }
    const TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_SoftedgeWarp() const {
        return FD3D12_RootSignature_SoftedgeWarp;
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_2D() const {
        return FD3D12_ShaderTechnique_2D.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_BTColorManagement() const {
        return FD3D12_ShaderTechnique_BTColorManagement.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_BackbufferRendertarget_Effect() const {
        return FD3D12_ShaderTechnique_BackbufferRendertarget_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Compute_MSAAResolve_Effect() const {
        return FD3D12_ShaderTechnique_Compute_MSAAResolve_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Compute_MipmapGenerator_Effect() const {
        return FD3D12_ShaderTechnique_Compute_MipmapGenerator_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect() const {
        return FD3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_ObjectDraw_Default() const {
        return FD3D12_ShaderTechnique_ObjectDraw_Default.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_ObjectDraw_MotionVectors() const {
        return FD3D12_ShaderTechnique_ObjectDraw_MotionVectors.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Object_Quad_Blur() const {
        return FD3D12_ShaderTechnique_Object_Quad_Blur.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Quad_Blur_Effect() const {
        return FD3D12_ShaderTechnique_Quad_Blur_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_Quad_UnTextured_Effect() const {
        return FD3D12_ShaderTechnique_Quad_UnTextured_Effect.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex() const {
        return FD3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_SoftedgeWarp_WarpVertex() const {
        return FD3D12_ShaderTechnique_SoftedgeWarp_WarpVertex.get();
    }
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* D3D12_ShaderTechnique_VideoSourceRenderer() const {
        return FD3D12_ShaderTechnique_VideoSourceRenderer.get();
    }
    DXGI_FORMAT D3D12_TextureFormat_BackbufferTexture() const { return FD3D12_TextureFormat_BackbufferTexture; }
    TZEL_Renderer_DLSS_Manager* DLSS_Manager() const { return FDLSS_Manager.get(); }
    bool FreezeScreenRequested() const { return FFreezeScreenRequested.load(); }
    int32_t IndependantBackbufferHeight() const { return FIndependantBackbufferHeight.load(); }
    int32_t IndependantBackbufferWidth() const { return FIndependantBackbufferWidth.load(); }
    bool IsNVidia() const { return FIsNVidia; }
    float LiveClockPositionS_ForCurrentFrame_Cos() const { return FLiveClockPositionS_ForCurrentFrame_Cos; }
    float LiveClockPositionS_ForCurrentFrame_Sin() const { return FLiveClockPositionS_ForCurrentFrame_Sin; }
    float LiveClockPositionS_ForCurrentFrame_ZeroToOne() const { return FLiveClockPositionS_ForCurrentFrame_ZeroToOne; }
    float LogoFadeFactor() const { return FLogoFadeFactor.load(); }
    bool NeedsMultihead_ForceCheckForRenderSettingsAdjustments() const {
        return FNeedsMultihead_ForceCheckForRenderSettingsAdjustments.load();
    }
    bool NeedsTo_ReInitDXGI() const { return FNeedsTo_ReInitDXGI.load(); }
    bool NeedsTo_ReloadObjects() const { return FNeedsTo_ReloadObjects.load(); }
    HRESULT PresentResult() const { return FPresentResult; }
    bool ReadyForEndFreezeScreenCommand() const { return FReadyForEndFreezeScreenCommand.load(); }
    bool RenderBorders() const { return FRenderBorders; }
    TQMX_D3D_RenderTimerThread* RenderThread() const { return FRenderThread.get(); }
    bool Renderer_Initializing_UnloadALL() const { return FRenderer_Initializing_UnloadALL; }
    int32_t ScreenFormClientWidth() const { return FScreenFormClientWidth; }
    DXGI_FORMAT TextureFormat_ARGB_Compressed() const { return FTextureFormat_ARGB_Compressed; }
    int32_t Used_HeadsX() const { return FUsed_HeadsX; }
    int32_t Used_HeadsY() const { return FUsed_HeadsY; }
    std::vector<TQMX_Renderer_Viewport>& ViewPortHeadToBackbuffer() { return FViewPortHeadToBackbuffer; }
    const std::vector<TQMX_Renderer_Viewport>& ViewPortHeadToBackbuffer() const { return FViewPortHeadToBackbuffer; }
    const zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_SRVDescriptorHandle12_TLAS() const {
        return FD3D12_NULL_SRVDescriptorHandle12_TLAS;
    }
    const TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Objects_DXR_Global_Base() const {
        return FD3D12_RootSignature_Objects_DXR_Global_Base;
    }
    // Frames wait for incomplete objects too while the returned guard lives
    // (the previous choice comes back with its end).
    [[nodiscard]] auto AllowIncompleteFramesWhileAlive() {
        const bool before = FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame.exchange(true);
        return qScopeGuard([this, before] { FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame.store(before); });
    }
    int64_t ActualPlayPosition() const { return FActualPlayPosition.load(); }
    double AlphaOffset() const { return FAlphaOffset; }
    bool AntialiasingProjectControlled() const { return FAntialiasingProjectControlled.load(); }
    float AspectRatio_Screen() const { return FAspectRatio_Screen.load(); }
    float AspectRatio_Screen_Corrected() const { return FAspectRatio_Screen_Corrected; }
    float AspectRatio_World() const { return FAspectRatio_World.load(); }
    bool AutoCalcAspectRatio() const { return FAutoCalcAspectRatio.load(); }
    int32_t BackbufferAATechniqueToUse() const { return FBackbufferAATechniqueToUse.load(); }
    void SetBackbufferAATechniqueToUse(int32_t Value) { FBackbufferAATechniqueToUse.store(Value); }
    std::vector<std::unique_ptr<TBackbuffer_RenderTargetData>>& Backbuffer_RenderTargetData() {
        return FBackbuffer_RenderTargetData;
    }
    const std::vector<std::unique_ptr<TBackbuffer_RenderTargetData>>& Backbuffer_RenderTargetData() const {
        return FBackbuffer_RenderTargetData;
    }
    TQMX_Renderer_Texture& Backbuffer_RenderTargetTextureLayer2() { return FBackbuffer_RenderTargetTextureLayer2; }
    const TQMX_Renderer_Texture& Backbuffer_RenderTargetTextureLayer2() const {
        return FBackbuffer_RenderTargetTextureLayer2;
    }
    TQMX_Renderer_SurfaceDesc& Backbuffer_RenderTargetTexture_Desc() { return FBackbuffer_RenderTargetTexture_Desc; }
    const TQMX_Renderer_SurfaceDesc& Backbuffer_RenderTargetTexture_Desc() const {
        return FBackbuffer_RenderTargetTexture_Desc;
    }
    uint64_t Backbuffer_RenderTargetTexture_Size() const { return FBackbuffer_RenderTargetTexture_Size.load(); }
    TQMX_Renderer_BaseTechnique* BaseTechnique_BackbufferRendertarget() const {
        return FBaseTechnique_BackbufferRendertarget.get();
    }
    TQMX_Renderer_BaseTechnique* BaseTechnique_Quad_Blur() const { return FBaseTechnique_Quad_Blur.get(); }
    float BlendOutAlpha() const { return FBlendOutAlpha.load(); }
    int32_t BlendOutDurationActual() const { return FBlendOutDurationActual.load(); }
    int32_t BlendOutDurationDefault() const { return FBlendOutDurationDefault.load(); }
    int32_t CollectorMaxNumObjectsBusy() const { return FCollectorMaxNumObjectsBusy.load(); }
    int32_t CollectorMaxNumObjectsOutOfSync() const { return FCollectorMaxNumObjectsOutOfSync.load(); }
    int32_t CurrentHead_ID() const { return FCurrentHead_ID; }
    int32_t CurrentHead_Index() const { return FCurrentHead_Index; }
    int32_t CurrentViewportNr() const { return FCurrentViewportNr; }
    QString& D3D12_BaseShaderTechniques_FileName_Compute() { return FD3D12_BaseShaderTechniques_FileName_Compute; }
    const QString& D3D12_BaseShaderTechniques_FileName_Compute() const {
        return FD3D12_BaseShaderTechniques_FileName_Compute;
    }
    QString& D3D12_BaseShaderTechniques_FileName_Graphics() { return FD3D12_BaseShaderTechniques_FileName_Graphics; }
    const QString& D3D12_BaseShaderTechniques_FileName_Graphics() const {
        return FD3D12_BaseShaderTechniques_FileName_Graphics;
    }
    QString& D3D12_BaseShaderTechniques_TecName_Graphics() { return FD3D12_BaseShaderTechniques_TecName_Graphics; }
    const QString& D3D12_BaseShaderTechniques_TecName_Graphics() const {
        return FD3D12_BaseShaderTechniques_TecName_Graphics;
    }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_LoaderThread_Compute() const {
        return FD3D12_CommandManager_LoaderThread_Compute.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_CPU_CBV_SRV_UAV() const {
        return FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV;
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master() const {
        return FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_CPU_DSV_Master() const {
        return FD3D12_DescriptorHeap_CPU_DSV_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_CPU_RTV_Master() const {
        return FD3D12_DescriptorHeap_CPU_RTV_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_CPU_SAMPLER_Master() const {
        return FD3D12_DescriptorHeap_CPU_SAMPLER_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_CPU_SAMPLER_Objects() const {
        return FD3D12_DescriptorHeap_CPU_SAMPLER_Objects;
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master() const {
        return FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapMaster* D3D12_DescriptorHeap_GPU_SAMPLER_Master() const {
        return FD3D12_DescriptorHeap_GPU_SAMPLER_Master.get();
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_GPU_SAMPLER_Objects() const {
        return FD3D12_DescriptorHeap_GPU_SAMPLER_Objects;
    }
    bool D3D12_EnableValidation() const { return FD3D12_EnableValidation; }
    int32_t D3D12_MSAA_SampleCount_Used() const { return FD3D12_MSAA_SampleCount_Used; }
    uint32_t D3D12_MaxUAVs() const { return FD3D12_MaxUAVs; }
    zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_SRVDescriptorHandle12_Buffer() {
        return FD3D12_NULL_SRVDescriptorHandle12_Buffer;
    }
    const zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_SRVDescriptorHandle12_Buffer() const {
        return FD3D12_NULL_SRVDescriptorHandle12_Buffer;
    }
    zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_SRVDescriptorHandle12_Tex2D() {
        return FD3D12_NULL_SRVDescriptorHandle12_Tex2D;
    }
    const zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_SRVDescriptorHandle12_Tex2D() const {
        return FD3D12_NULL_SRVDescriptorHandle12_Tex2D;
    }
    TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Objects_Compute_ModelAnimation() {
        return FD3D12_RootSignature_Objects_Compute_ModelAnimation;
    }
    const TQMX_Renderer_D3D12_RootSignature& D3D12_RootSignature_Objects_Compute_ModelAnimation() const {
        return FD3D12_RootSignature_Objects_Compute_ModelAnimation;
    }
    int32_t D3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs() const {
        return FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs;
    }
    int32_t D3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs() const {
        return FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures;
    }
    int32_t D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets() const {
        return FD3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets;
    }
    DXGI_FORMAT D3D12_TextureFormat_BackbufferTexture_Wanted() const {
        return FD3D12_TextureFormat_BackbufferTexture_Wanted;
    }
    DXGI_FORMAT D3D12_TextureFormat_DepthBuffer_Wanted() const { return FD3D12_TextureFormat_DepthBuffer_Wanted; }
    TQMX_Renderer_VertexBuffer& D3D12_VertexData_Quad_Object() { return FD3D12_VertexData_Quad_Object; }
    const TQMX_Renderer_VertexBuffer& D3D12_VertexData_Quad_Object() const { return FD3D12_VertexData_Quad_Object; }
    zelgpu::TGpuSampleDesc& DXGI_SampleDesc_MSAA() { return FDXGI_SampleDesc_MSAA; }
    const zelgpu::TGpuSampleDesc& DXGI_SampleDesc_MSAA() const { return FDXGI_SampleDesc_MSAA; }
    zelgpu::TGpuSampleDesc& DXGI_SampleDesc_NoMSAA() { return FDXGI_SampleDesc_NoMSAA; }
    const zelgpu::TGpuSampleDesc& DXGI_SampleDesc_NoMSAA() const { return FDXGI_SampleDesc_NoMSAA; }
    bool DoDrawBackBufferRect_UntilTime() const { return FDoDrawBackBufferRect_UntilTime.load(); }
    void SetDoDrawBackBufferRect_UntilTime(bool Value) { FDoDrawBackBufferRect_UntilTime.store(Value); }
    bool Draw_RenderTargetTextureLayer2() const { return FDraw_RenderTargetTextureLayer2; }
    TQMX_Overlay_FrameCounters& FrameCounts() { return FFrameCounts; }
    const TQMX_Overlay_FrameCounters& FrameCounts() const { return FFrameCounts; }
    zelgpu::TGpuResourcePtr& FrameCurrent() { return FFrameCurrent; }
    const zelgpu::TGpuResourcePtr& FrameCurrent() const { return FFrameCurrent; }
    zelgpu::TGpuResourcePtr& FrameTarget() { return FFrameTarget; }
    const zelgpu::TGpuResourcePtr& FrameTarget() const { return FFrameTarget; }
    float FreezeScreenFactor() const { return FFreezeScreenFactor.load(); }
    int32_t FreezeScreenFadeDurationMS() const { return FFreezeScreenFadeDurationMS.load(); }
    bool FreezeScreenInProgress() const { return FFreezeScreenInProgress.load(); }
    TQMX_RendererFreezeScreenMode FreezeScreenMode() const { return FFreezeScreenMode.load(); }
    bool Fullscreen() const { return FFullscreen; }
    double LiveClockPositionS_ForCurrentFrame() const { return FLiveClockPositionS_ForCurrentFrame; }
    bool LocalScreen_PreviewMode() const { return FLocalScreen_PreviewMode.load(); }
    void SetLocalScreen_PreviewMode(bool Value) { FLocalScreen_PreviewMode.store(Value); }
    uint64_t MainThreadPictureTag() const { return FMainThreadPictureTag.load(); }
    void SetMainThreadPictureTag(uint64_t Value) { FMainThreadPictureTag.store(Value); }
    TQMX_D3D_ObjectLoaderThread* ObjectLoaderThread() const { return FObjectLoaderThread.get(); }
    TQMX_PassTimer& PassTimer() { return FPassTimer; }
    const TQMX_PassTimer& PassTimer() const { return FPassTimer; }
    bool RenderFPS_LimitEnabled() const { return FRenderFPS_LimitEnabled.load(); }
    int32_t RenderSleepTime_Always() const { return FRenderSleepTime_Always.load(); }
    void SetRenderSleepTime_Always(int32_t Value) { FRenderSleepTime_Always.store(Value); }
    bool RenderSleepTime_Always_ON() const { return FRenderSleepTime_Always_ON.load(); }
    void SetRenderSleepTime_Always_ON(bool Value) { FRenderSleepTime_Always_ON.store(Value); }
    bool RenderWindowSizeCheckPending() const { return FRenderWindowSizeCheckPending.load(); }
    TSharedSize& ResultingScreen_Size() { return FResultingScreen_Size; }
    const TSharedSize& ResultingScreen_Size() const { return FResultingScreen_Size; }
    TQMX_RenderFrameStatistics& Statistics() { return FStatistics; }
    const TQMX_RenderFrameStatistics& Statistics() const { return FStatistics; }
    bool Stereo3D_EyeBoolIndex() const { return FStereo3D_EyeBoolIndex; }
    int32_t SyncToRasterStatusOffset() const { return FSyncToRasterStatusOffset.load(); }
    void SetSyncToRasterStatusOffset(int32_t Value) { FSyncToRasterStatusOffset.store(Value); }
    DXGI_FORMAT TextureFormat_Wanted_ARGB() const { return FTextureFormat_Wanted_ARGB; }
    DXGI_FORMAT TextureFormat_Wanted_ARGB_Compressed() const { return FTextureFormat_Wanted_ARGB_Compressed; }
    DXGI_FORMAT TextureFormat_Wanted_RGB() const { return FTextureFormat_Wanted_RGB; }
    DXGI_FORMAT TextureFormat_Wanted_RGB_Compressed() const { return FTextureFormat_Wanted_RGB_Compressed; }
    DXGI_FORMAT TextureFormat_Wanted_RenderTargets() const { return FTextureFormat_Wanted_RenderTargets; }
    bool TransferTexture_EnterCriticalSection_Rendering() const {
        return FTransferTexture_EnterCriticalSection_Rendering.load();
    }
    void SetTransferTexture_EnterCriticalSection_Rendering(bool Value) {
        FTransferTexture_EnterCriticalSection_Rendering.store(Value);
    }
    int32_t TransferTexture_SleepAfterTransferTime() const { return FTransferTexture_SleepAfterTransferTime.load(); }
    void SetTransferTexture_SleepAfterTransferTime(int32_t Value) {
        FTransferTexture_SleepAfterTransferTime.store(Value);
    }
    int32_t TransferTexture_WaitForIdleTime() const { return FTransferTexture_WaitForIdleTime.load(); }
    void SetTransferTexture_WaitForIdleTime(int32_t Value) { FTransferTexture_WaitForIdleTime.store(Value); }
    bool Triplebuffering() const { return FTriplebuffering; }
    bool UseMultiheadMode() const { return FUseMultiheadMode.load(); }
    int32_t Used_Viewports() const { return FUsed_Viewports; }
    bool VSync() const { return FVSync; }
    float ViewPortScalingFactor() const { return FViewPortScalingFactor; }
    bool WindowedMultihead() const { return FWindowedMultihead.load(); }
    DXGI_FORMAT ZBufferFormat_Wanted() const { return FZBufferFormat_Wanted; }
    TZEL_OpenVR_Manager* ZEL_OpenVR_Manager() const { return FZEL_OpenVR_Manager.get(); }

public:
    // --- 3D models (TQMX_Renderer_3DModel)
    // A model bound to this renderer's buffers, textures and CPU view heap,
    // with its file name and flags stored; nothing is loaded yet. The scene's
    // image object that shows the file owns it.
    std::unique_ptr<TQMX_Renderer_3DModel> Create3DModel(const QString& DebugName, const QString& FileName,
                                                         uint32_t Flags);
};
