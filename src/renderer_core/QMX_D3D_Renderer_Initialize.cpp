// The guarded initialisation sequence of the renderer.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_DLSS.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>

namespace {

void initializeLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

// The last gate of a run: it returns at once when the result is a success and the device is ready
// for frames. Otherwise it resets everything including the DXGI side, asks for another
// initialisation and puts that off by two seconds.
void TQMX_D3D_Renderer::InitializeFailureCheck(HRESULT LastResult) {
    // Read before the reset below.
    const bool hasDevice = DeviceReadyForFrames();
    if (!Failed(LastResult) && hasDevice) return;
    // A run can end with S_OK and still have no usable device. The log line then shows E_FAIL
    // instead of a success code.
    if (LastResult == S_OK) LastResult = E_FAIL;
    initializeLog(QStringLiteral("Renderer_Initialize: FAILED[") + DXResultToString(LastResult) +
                  QStringLiteral("] -> Reset with unloading D3D-library..."));
    Renderer_Reset(true, true);
    ForceReInitialize(QStringLiteral("Renderer_Initialize: FAILED -> Retry"), false, false, false, 0);
    const int64_t later = FEnvironment.Clock.NowMS() + 2000;
    int64_t current = NextTimeAllowedToInitialize.load();
    // Moves the allowed time forward but never back. With the clock at 10000, later is 12000: a
    // stored 11000 becomes 12000, a stored 15000 stays. The loop body is empty because a failed
    // exchange loads the newest value into current.
    while (current < later && !NextTimeAllowedToInitialize.compare_exchange_weak(current, later)) {
    }
}

// Runs the whole sequence under the complete lock with playback paused: decide whether to run at
// all, reset, then either enumerate adapters or create the device and start the timer and the
// loader. Each way out after the counters are raised goes through endSteps, the one place that
// gives back what was taken.
bool TQMX_D3D_Renderer::Renderer_Initialize() {
    // Reports the renderer's state at the moment of the call, not this run's result, and says
    // nothing in enumeration mode.
    const auto closingLine = [this] {
        if (EnumerationMode.load()) return;
        initializeLog(RendererInitialized() ? QStringLiteral("Renderer_Initialize done: OK")
                                            : QStringLiteral("Renderer_Initialize done: FAILED"));
    };
    // A call made while a run is active leaves before any counter is touched, so the running
    // call's endSteps still balances exactly what that call raised.
    if (RendererInitializeActive.load()) {
        closingLine();
        return false;
    }
    bool result = false;
    bool closing = true;
    // Tells the exception handler whether the run got as far as creating the device; a failure
    // before that needs no failure check there.
    bool deviceSection = false;
    HRESULT lastResult = S_OK;
    QString runText;
    // These three steps are undone in reverse order at the end of endSteps, so a step added here
    // needs its counterpart there.
    FRenderer_Initializing.fetch_add(1);
    RendererInitializeActive.store(true);
    ExclusiveCommandAccessCounter_Change(true);
    const TTransportServices& transport = TransportServices();
    // Remembered before anything is paused, so that endSteps can put it back.
    const TMediaStatus status = CallOr(transport.TransportStatus, msStopped);
    // Declared outside the try block, so the lock is still held when the exception handler starts
    // and is released there by endSteps.
    TQMX_CompleteLock complete;
    bool endStepsDone = false;
    // Step 29: whatever the run took is given back on every way out.
    const auto endSteps = [&] {
        // The exception handler calls this too, possibly after the normal path has already done
        // so. The flag keeps the counters from being lowered twice.
        if (endStepsDone) return;
        endStepsDone = true;
        // The text is still empty when the run was left before its mode was known, and then no
        // result line is written.
        if (!runText.isEmpty()) initializeLog(runText + DXResultToString(lastResult));
        complete.Unlock();
        // Set only when it differs: a show that was playing and got paused is set to playing
        // again, while one that was paused or stopped all along is not touched. The lock is
        // released first, so playback does not resume under it.
        if (CallOr(transport.TransportStatus, msStopped) != status) {
            CallIfSet(transport.SetTransportStatus, status);
            initializeLog(QStringLiteral("Renderer_Initialize: GlobalMediaManager.Status:=mGlobalMediaManagerStatus;"));
        }
        ExclusiveCommandAccessCounter_Change(false);
        RendererInitializeActive.store(false);
        FRenderer_Initializing.fetch_sub(1);
    };
    try {
        if (status == msPlaying) CallIfSet(transport.SetTransportStatus, msPaused);
        complete.Lock(this);
        // Shutdown counts here only once the program has finished starting. The device is released
        // and no new run is asked for.
        if (GlobalFinishedInitialization.load() && (ApplicationIsShuttingDown.load() || ApplicationFormClosed.load())) {
            Renderer_Reset(true, false);
            initializeLog(QStringLiteral("Renderer_Initialize: Ignored[application shutdown]..."));
            endSteps();
            return false;
        }
        // A run that comes at the wrong moment is asked for again rather than dropped. Enumeration
        // is let through, since it makes no device.
        if (!EnumerationMode.load() && (RendererResetActive.load() || ApplicationFormClosed.load())) {
            ForceReInitialize(
                QStringLiteral("Renderer_Initialize: Initialization left, caused by wrong software-condition..."),
                false, false, false, 0);
            endSteps();
            return false;
        }
        FGlobal_InitializationsCount.fetch_add(1);
        // The flags decide how deep the reset goes. They are cleared after it, so a reset that
        // throws leaves the requests standing.
        Renderer_Reset(FNeedsTo_ReleaseDevice.load(), FNeedsTo_ReInitDXGI.load());
        FNeedsTo_ReleaseDevice.store(false);
        FNeedsTo_ReInitDXGI.store(false);
        // Escape held during a fullscreen start: the window instead.
        if (FFullscreen && CallOr(WindowLayerServices().EscapeHeld, false)) {
            initializeLog(
                QStringLiteral("Renderer_Initialize: ESC pressed -> Fallback from fullscreen to windowed mode..."));
            FFullscreen = false;
        }
        // Kept until the end, because endSteps writes it once more with the result appended.
        runText = QStringLiteral("Renderer_Initialize:");
        if (EnumerationMode.load()) runText += QStringLiteral(" Enumeration-mode ");
        if (FFullscreen && FUseMultiheadMode.load())
            runText += QStringLiteral(" Fullscreen-multihead... ");
        else
            runText += FFullscreen ? QStringLiteral(" Fullscreen... ") : QStringLiteral(" Windowed... ");
        initializeLog(runText);
        FAllowedTo_Initialize.store(false);
        lastResult = S_OK;
        // The NVIDIA API does not exist on this platform: no stereo driver
        // mode is set.
        if (EnumerationMode.load()) {
            // Enumeration ends the run here, without a device and without the closing line. It
            // calls endSteps itself, as the return skips the call at the end of the try block.
            FEnumeration->FEnumerationMode = true;
            FEnumeration->DXGI_Enumerate();
            FEnumeration->FEnumerationMode = false;
            result = true;
            closing = false;
            endSteps();
            return result;
        }
        // Steps 17 to 24: the DXGI enumeration and the adapter check, then
        // device, swap chain, heaps and base shaders. Until the device
        // creation exists the step is not ready and the run retries after
        // its hold-off; the enumeration waits for it too, so a retry does not
        // look at the machine's adapters each time for nothing.
        if (!FEnvironment.Frame.CreateDevice) {
            initializeLog(QStringLiteral("Renderer_Initialize: device creation not ready"));
            lastResult = E_FAIL;
        } else if (FRenderAPI_IsD3D12 && !ApplicationIsShuttingDown.load()) {
            FEnumeration->DXGI_Enumerate();
            if (FEnumeration->DXGI_Check_UsedAdapterIndexes(false, false)) {
                // Set before the creation call, so an exception thrown inside it also counts as a
                // failed device section.
                deviceSection = true;
                lastResult = FEnvironment.Frame.CreateDevice();
            } else {
                lastResult = E_FAIL;
            }
        } else {
            lastResult = E_FAIL;
        }
        // Step 23's base shader techniques, once the device section made a device.
        if (deviceSection && !Failed(lastResult) && FD3D12_Device)
            DXCheckResult(D3D12_BaseShaderTechniques_Init(), false, true,
                          QStringLiteral("Renderer_Initialize: GlobalShaderTechniques_Init()"));
        if (deviceSection && !Failed(lastResult)) {
            // Helper surfaces, DLSS and the anti-aliasing modes the device
            // offers.
            Check_and_Initialize_Helper_Surfaces();
            if (FDLSS_Manager && FD3D12_Device) FDLSS_Manager->DLSS_Init(FD3D12_Device.get(), ExePath);
            CheckAvailableAntialiasingModes();
            // Steps 25 to 27.
            FUsed_SwapChains.store(1);
            // Read and written straight back, so the entry stands in the ini file with its default
            // of 0.007 even if it was missing.
            FAlphaOffset = GlobalIni_ReadFloat(QStringLiteral("Mirevo_Manager"), QStringLiteral("Alpha_Offset"), 0.007);
            GlobalIni_WriteFloat(QStringLiteral("Mirevo_Manager"), QStringLiteral("Alpha_Offset"), FAlphaOffset);
            Renderer_ProbeDisplayMode();
            // --- ray tracing: the information line says whether ray-traced
            // passes run on this device (they are skipped where it has none).
            initializeLog(QStringLiteral("Renderer_Initialize: ") + RendererBaseInformationsString() +
                          (DXR_Supported() ? QStringLiteral(" Raytracing: supported")
                                           : QStringLiteral(" Raytracing: not supported")));
            // OpenVR: the manager's state; VR may be tried again now.
            if (FZEL_OpenVR_Manager) {
                FZEL_OpenVR_Manager->SetOpenVRQuited(false);
                initializeLog(QStringLiteral("Renderer_Initialize: ") + FZEL_OpenVR_Manager->StateText());
            }
            // Has to come before the loader is woken below: its Load refuses each object as long
            // as the renderer is not initialised.
            SetRendererInitialized(true);
            FNeedsTo_ReleaseDevice.store(false);
            SetNeedsToInitialize(false);
            // The back buffer's outline shows for 3 s after each start.
            if (FDoDrawBackBufferRect_UntilTime.load())
                FDrawBackBufferRect_UntilTime = std::max<int64_t>(1, FEnvironment.Clock.NowMS() + 3000);
            // Holds the object loader off for half a second. The loader clears the value itself
            // once the time has come: set at 10000, it stays 10500 until a pass finds the clock at
            // 10500 or later.
            FDontLoadObjectsTime.store(FEnvironment.Clock.NowMS() + 500);
            initializeLog(QStringLiteral("Renderer_Initialize: Enable Renderer_Timer;"));
            SetRenderer_TimerEnabled(true);
            initializeLog(QStringLiteral("Renderer_Initialize: Renderer_TimerEnabled:=true;"));
            if (FObjectLoaderThread) FObjectLoaderThread->FEnabled_Event.Set();
            initializeLog(QStringLiteral("Renderer_Initialize: SetEvent(FObjectLoaderThread.FEnabled_Event);"));
            // The exchange reads and clears the request in one step, so one request leads to one
            // reload.
            if (FNeedsTo_ReloadObjects.exchange(false) && !ApplicationIsShuttingDown.load()) {
                initializeLog(QStringLiteral("Renderer_Initialize: Force Reloading all objects"));
                ReloadObjects();
            }
            result = true;
        }
        // Also called on the good path, where it returns at once. It stands before endSteps so
        // that a reset happens while the complete lock is still held and playback is still paused.
        InitializeFailureCheck(lastResult);
        endSteps();
    } catch (...) {
        const QString message = ExceptionText(std::current_exception());
        try {
            // A second exception from the clean-up is swallowed, as the steps below must run in
            // any case. The message of the first one was taken before.
            if (deviceSection) InitializeFailureCheck(lastResult);
        } catch (...) {
        }
        endSteps();
        result = false;
        initializeLog(QStringLiteral("Renderer_Initialize: FAILED with Exception: ") + message);
        Renderer_Reset(true, true);
        // The next start comes up in a window and begins by releasing the device.
        FFullscreen = false;
        SetRendererInitialized(false);
        FNeedsTo_ReleaseDevice.store(true);
        SetNeedsToInitialize(false);
    }
    if (closing) closingLine();
    return result;
}
