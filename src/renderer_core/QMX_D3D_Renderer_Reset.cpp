// The renderer's reset, its share of the main thread's idle pass and the
// adapter enumeration without a device. Main thread only.

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>
#include <QWindow>

std::atomic<bool> RendererIdleActionActive{false};

namespace {

void resetLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

// ---------------------------------------------------------------------------
// Reset

HRESULT TQMX_D3D_Renderer::Renderer_Reset(bool Release3DDevice, bool ReInitDXGI) {
    // The complete lock parks the render and loader threads; it is the main
    // thread's alone (a reset from elsewhere runs without it).
    TQMX_CompleteLock complete;
    if (IsMainThread()) complete.Lock(this);
    if (RendererResetActive.exchange(true)) return S_FALSE;
    // Before the complete lock is given back.
    const auto unlock = qScopeGuard([] { RendererResetActive.store(false); });

    const bool deviceError = FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR;
    const bool shuttingDown = ApplicationIsShuttingDown.load();
    Release3DDevice = Release3DDevice || FNeedsTo_ReleaseDevice.load() || deviceError || shuttingDown;
    ReInitDXGI = ReInitDXGI || FNeedsTo_ReInitDXGI.load() || deviceError || shuttingDown;
    QString text = QStringLiteral("Renderer_Reset(");
    if (RendererInitialized()) text += QStringLiteral(" [IsInitialized] ");
    if (EnumerationMode.load()) text += QStringLiteral(" EnumerationMode ");
    if (Release3DDevice) text += QStringLiteral(" Release3DDevice ");
    if (ReInitDXGI) text += QStringLiteral(" DXGI-ReInit ");
    text += QStringLiteral(")... ");
    resetLog(text);

    HRESULT result = S_OK;
    bool wasInitialized = false;
    bool exclusiveRaised = false;
    try {
        FDontLoadObjectsTime.store(-1);
        SetRenderer_TimerEnabled(false);
        if (!deviceError) D3D12_CommandManagers_FlushAll(true, true);
        ExclusiveCommandAccessCounter_Change(true);
        exclusiveRaised = true;
        // The output window hides no cursor of its own on this platform, so
        // there is no display count to restore.

        FPresentResult = 0;
        FPresentResult_Last = 0;
        QuerysAvailable.store(false);
        wasInitialized = RendererInitialized();
        SetRendererInitialized(false);

        // The shader manager's thread makes pipeline states with the device
        // and the root signatures that go with it: its item in progress ends
        // and no other starts until the shaders are cleared.
        const bool holdShaders = FShaderManager && (Release3DDevice || shuttingDown);
        if (holdShaders) FShaderManager->ItemsProcessing_Block();
        const auto releaseShaders = qScopeGuard([this, holdShaders] {
            if (holdShaders) FShaderManager->ItemsProcessing_Unblock();
        });
        DoReleaseDevice(Release3DDevice, result);

        if (!FD3D12_Device) FShadersNeedsReInit = true;
        if (FShadersNeedsReInit || deviceError) {
            FShadersNeedsReInit = false;
            if (FShaderManager) FShaderManager->Shaders_Clear();
        }
        // OpenVR may start again at the next viewport adjustment.
        if (FZEL_OpenVR_Manager && FZEL_OpenVR_Manager->Active()) {
            resetLog(QStringLiteral("Renderer_Reset: Unloading ZEL_OpenVR..."));
            FZEL_OpenVR_Manager->Release_VR(false);
        }

        // The adapter tree stands for the factory: it is dropped when asked
        // to or when the machine's adapters or screens changed.
        if (FEnumeration && FEnumeration->FDXGI_FactoryReady) {
            const bool current =
                FEnumeration->DXGI_FactoryIsCurrent(TQMX_D3D_Renderer_Enumeration::DXGI_SystemOfThisMachine());
            if (!current)
                resetLog(QStringLiteral("Renderer_Reset: DXGI_Factory reports adapter changes -> Re-Init DXGI..."));
            if (ReInitDXGI || !current) {
                resetLog(QStringLiteral("Renderer_Reset: Releasing DXGIFactory..."));
                const auto dropFactory = qScopeGuard([this] { FEnumeration->FDXGI_FactoryReady = false; });
                ReleaseSwapChain();
                FEnumeration->FDXGI_AdapterInfos.clear();
                FEnumeration->FDXGI_AdapterOutputFullscreenRefreshRateList.Items.clear();
                FEnumeration->FDXGI_AdapterOutputFullscreenScalingModeList.Items.clear();
                FEnumeration->FDXGI_AdapterOutputFullscreenScanlineOrderingModeList.Items.clear();
                FEnumeration->FFullscreenModeList.clear();
            }
        }
        // There is no NVIDIA API library on this platform to unload.
    } catch (...) {
        resetLog(QStringLiteral("Renderer_Reset exception: ") + ExceptionText(std::current_exception()));
    }

    // The final step runs in every case.
    FNeedsTo_ReleaseDevice.store(false);
    FNeedsTo_ReInitDXGI.store(false);
    SetRendererInitialized(false);
    LoadingObjects_NumTexturesUpdated.store(0);
    LoadingObjects_BytesTransferred.store(0);
    if (FInterfacesToReleaseList) FInterfacesToReleaseList->ReleaseAllAndClear();
    if (exclusiveRaised) ExclusiveCommandAccessCounter_Change(false);
    if (wasInitialized) {
        const int64_t later = FEnvironment.Clock.NowMS() + 1000;
        int64_t current = NextTimeAllowedToInitialize.load();
        while (current < later && !NextTimeAllowedToInitialize.compare_exchange_weak(current, later)) {
        }
    }
    if (FRenderer_Initializing_UnloadALL) {
        FRenderer_Initializing_UnloadALL = false;
        if (!ApplicationIsShuttingDown.load()) SetUnloadAll(false);
    }
    FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR = false;
    resetLog(text + QStringLiteral("DONE"));
    return result;
}

void TQMX_D3D_Renderer::DoReleaseDevice(bool Release3DDevice, HRESULT& Result) {
    if (!Release3DDevice && !ApplicationIsShuttingDown.load()) return;
    try {
        resetLog(QStringLiteral("Renderer_Reset.DoReleaseDevice..."));
        // The heads' textures go only when no frame on the GPU still uses
        // them.
        if (FD3D12_Device) FD3D12_Device->WaitIdle();
        ReleaseBackbufferRenderTargets();
        SetRenderer_TimerEnabled(false);
        FShadersNeedsReInit = true;
        SetRendererInitialized(false);
        UnloadAndReleaseAllResources(Result);
        CheckDisableFullscreenState();
        ReleaseDeviceObjects();
        FDXGI_BackbufferCount = 0;
        FDXGI_BackbufferIndex = 0;
        D3D12_InfoQueue_UnregisterMessageCallback();
        FD3D12_Device.reset();
        resetLog(QStringLiteral("Renderer_Reset.DoReleaseDevice: Done"));
    } catch (...) {
        resetLog(QStringLiteral("Renderer_Reset.DoReleaseDevice Exception: ") +
                 ExceptionText(std::current_exception()));
    }
}

void TQMX_D3D_Renderer::UnloadAndReleaseAllResources(HRESULT& Result) {
    try {
        resetLog(QStringLiteral("Renderer_Reset: UnloadAndReleaseAllResources..."));
        if (!FRenderer_Initializing_UnloadALL || ApplicationIsShuttingDown.load()) {
            FRenderer_Initializing_UnloadALL = true;
            // The loader unloads every object although the complete lock is
            // held.
            SetUnloadAll(true);
        }
        const TQMX_RenderingLock rendering(this);
        SetRendererInitialized(false);
        FUsed_SwapChains.store(0);
        // Warp and mask meshes and mask textures come back at their next use.
        if (FWarpManager) FWarpManager->ResetWarps();
        if (FSoftedgeMaskManager) FSoftedgeMaskManager->ResetSoftedgeMasks();
        ReleaseFrameResources();
        resetLog(QStringLiteral("Renderer_Reset: UnloadAndReleaseAllResources...OK"));
    } catch (...) {
        if (!Failed(Result)) Result = E_UNEXPECTED;
        resetLog(QStringLiteral("Renderer_Reset.UnloadAndReleaseAllResources() Exception: ") +
                 ExceptionText(std::current_exception()));
    }
}

HRESULT TQMX_D3D_Renderer::CheckDisableFullscreenState() {
    if (!FDXGI_SwapChain) return S_FALSE;
    // Exclusive modes are borderless windows on their output here: the swap
    // chain never holds a fullscreen state of its own to leave.
    return S_OK;
}

HRESULT TQMX_D3D_Renderer::ReleaseSwapChain() {
    CheckDisableFullscreenState();
    D3D12_SwapChainRenderTargets_Release();
    if (!FDXGI_SwapChain) return S_FALSE;
    FDXGI_SwapChain.reset();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Idle action

void TQMX_D3D_Renderer::IdleAction(int64_t IdleTime) {
    if (RendererIdleActionActive.load() || RendererResetActive.load() || RendererInitializeActive.load()) return;
    if (ApplicationFormClosed.load() || EnumerationMode.load() || GetRenderer_Initializing()) return;
    RendererIdleActionActive.store(true);
    const auto done = qScopeGuard([] { RendererIdleActionActive.store(false); });
    try {
        // Every time here is a 64-bit master-clock time in ms.
        const int64_t passTime = FEnvironment.Clock.NowMS();
        RendererTime_LastPass_IdleAction.store(passTime);
        if (IdleTime == cRendererIdleTime_Now) IdleTime = passTime;

        // Freeze screen: a held freeze whose hold is over ends here.
        FreezeScreen_IdleCheck();
        // The preset's settings check and the stereo values join here with
        // their Parts; their requests are one-shot.
        FNeedsMultihead_ForceCheckForRenderSettingsAdjustments.store(false);
        FStereo3D_ForceUpdate_ActiveValues.store(false);
        if (FAdapterConfigurator && FAdapterConfigurator->CurrentPreset_Rendered())
            FAdapterConfigurator->CurrentPreset_Rendered()->CheckFor_RendererReInit_BecauseMultiheadSettingsChanged();

        QWindow* window = CallOr(OutputWindowServices().OutputWindowHandle, nullptr);
        const bool windowMinimized = window && (window->windowStates() & Qt::WindowMinimized);
        if (IdleTime > TimeNextCheckFor_MainthreadThings) {
            TimeNextCheckFor_MainthreadThings = IdleTime + 50;
            if (window && window->isVisible() && !windowMinimized) {
                FScreenFormClientWidth = window->width();
                FScreenFormClientHeight = window->height();
            }
            // OpenVR events (a quit releases VR).
            ProcessOpenVREvents();
            // Presentation watchdog (device loss and watchdog).
            CheckForRenderWindowOrApplicationAdjustments(QStringLiteral("IdleAction: "));
        }

        if (DeviceReadyForFrames()) {
            if (FFullscreen_FallbackToWindowedMode.load() == 2) {
                resetLog(
                    QStringLiteral("Exclusive fullscreen state loss [1/2]: Switching temporary to windowed mode..."));
                FFullscreen = false;
                ForceReInitialize(QStringLiteral("Exclusive fullscreen state loss [1/2]"), false, false, false, 0);
                FFullscreen_FallbackToWindowedMode.exchange(1);
            } else if (FFullscreen_FallbackToWindowedMode.load() == 1) {
                resetLog(QStringLiteral("Exclusive fullscreen state loss [2/2]: Switching back to fullscreen mode..."));
                FFullscreen = true;
                ForceReInitialize(QStringLiteral("Exclusive fullscreen state loss [2/2]"), false, false, false, 0);
                FFullscreen_FallbackToWindowedMode.exchange(0);
            }
        }

        const TMainWindowServices& mainWindow = MainWindowServices();
        const bool exclusive = FFullscreen && FEnumeration && FEnumeration->GetFullScreen_Exclusive();
        bool allowed = passTime >= NextTimeAllowedToInitialize.load() &&
                       CallOr(VisualOutputServices().RendererOutputEnabled, true) &&
                       !CallOr(TransportServices().AudioEngineReInitializing, false) && !FRenderingBlocked.load() &&
                       NeedsToInitialize();
        if (allowed && exclusive) allowed = CallOr(mainWindow.ApplicationIsActive, true);
        // A window-layout restore holds it back unless a project loads.
        if (allowed && !exclusive)
            allowed =
                CallOr(mainWindow.WindowManagerState, 0) != 2 || CallOr(TransportServices().ProjectIsLoading, false);
        // The mouse button counts only while the application is active.
        if (allowed && CallOr(mainWindow.ApplicationIsActive, true))
            allowed = !CallOr(WindowLayerServices().PrimaryMouseButtonDown, false);
        if (allowed && window) allowed = window->isVisible() && !windowMinimized;
        if (allowed) allowed = !CallOr(mainWindow.ApplicationIsMinimized, false);
        if (allowed) {
            const auto holdOff = qScopeGuard([this, passTime] {
                // Attempts at least 250 ms apart, unless the run set a later
                // time itself.
                int64_t current = NextTimeAllowedToInitialize.load();
                while (passTime >= current &&
                       !NextTimeAllowedToInitialize.compare_exchange_weak(current, passTime + 250)) {
                }
            });
            resetLog(QStringLiteral("IdleAction: Renderer initialize..."));
            Renderer_Initialize();
        }
    } catch (...) {
        resetLog(QStringLiteral("TQMX_D3D_Renderer.IdleAction exception: ") + ExceptionText(std::current_exception()));
    }
}

// ---------------------------------------------------------------------------
// Adapter enumeration

void TQMX_D3D_Renderer::Renderer_EnumerateD3DAdapter(bool ForFullscreenMode) {
    if (!CallOr(OutputWindowServices().OutputWindowHandle, nullptr)) return;
    ExclusiveCommandAccessCounter_Change(true);
    const auto done = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    resetLog(QStringLiteral("Enumerating D3D-device properties..."));
    const bool wasInitialized = RendererInitialized();
    const bool wasFullscreen = FFullscreen;
    EnumerationMode.store(true);
    FFullscreen = ForFullscreenMode;
    try {
        Renderer_Initialize();
    } catch (...) {
        resetLog(QStringLiteral("Enumerating D3D-device properties: ") + ExceptionText(std::current_exception()));
    }
    EnumerationMode.store(false);
    FFullscreen = wasFullscreen;
    if (wasInitialized) ForceReInitialize(QStringLiteral("Forced by adapter enumeration"), false, false, false, 0);
    resetLog(QStringLiteral("Enumerating D3D-device properties OK"));
}
