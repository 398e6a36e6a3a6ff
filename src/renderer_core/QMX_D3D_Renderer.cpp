/*
 * Builds and tears down the one global renderer and gives other threads the means to steer it:
 * settings, locks, events and lists. Its two worker threads, render and object loader, are driven
 * by setting and resetting their events, and callers then wait on an event the thread sets in
 * return. Counters make the complete lock, the unload request and the updated-and-waiting request
 * nestable, so only the outermost call acts. A changed setting does not rebuild anything itself
 * but marks the renderer for initialisation and moves the earliest time for it. Teardown unloads
 * the objects first, then ends the threads, and only then frees what they use.
 */
#include "renderer_core/QMX_D3D_Renderer.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_core/QMX_D3D12_DXRState.h"
#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"
#include "renderer_core/QMX_D3D_Renderer_DLSS.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Freeze.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "services/TransportServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

// Non-owning pointer to the live renderer. The constructor sets it, and Teardown or a failed
// construction puts it back to null, so readers load it once and test the result.
std::atomic<TQMX_D3D_Renderer*> GlobalRenderer{nullptr};
std::atomic<bool> RendererInitializeActive{false};
std::atomic<bool> RendererResetActive{false};

namespace {

void rendererLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

// WaitUntilMicros calls NowMicros and YieldThread without testing them, so a clock built elsewhere
// must fill both. It does test the two sleep functions, which may stay empty there.
TQMX_RendererClock TQMX_RendererClock::System() {
    TQMX_RendererClock clock;
    clock.NowMS = [] { return GlobalGetTickCount(); };
    clock.NowMicros = [] { return GlobalGetMikroseconds(); };
    clock.SleepMS = [](uint32_t MS) { std::this_thread::sleep_for(std::chrono::milliseconds(MS)); };
    clock.YieldThread = [] { std::this_thread::yield(); };
    clock.SleepMicros = [](int64_t Micros) { std::this_thread::sleep_for(std::chrono::microseconds(Micros)); };
    return clock;
}

// Sleeps through the larger part of the wait and, when Precise, yields through the rest. With a
// target 1000 microseconds ahead, a precise wait sleeps 750 and yields for about 250, while an
// imprecise one sleeps the full 1000 and returns.
void TQMX_RendererClock::WaitUntilMicros(int64_t Target, const std::atomic<bool>& Stop, bool Precise) const {
    // The scheduler wakes a sleeper within a few tens of microseconds; the
    // rest of the wait is yielded away so that the end is exact.
    const int64_t yielded = Precise ? 250 : 0;
    // Zero or negative when the target has passed or lies within the yielded part; the sleep is
    // then skipped.
    const int64_t sleep = Target - NowMicros() - yielded;
    if (sleep > 0 && !Stop.load()) {
        // Stop is read before the sleep and between yields, so a sleep that has begun runs to its
        // end. Without SleepMicros the wait falls back to whole milliseconds, rounded down: 2600
        // microseconds become a sleep of 2 ms, and less than 1000 is not slept at all.
        if (SleepMicros)
            SleepMicros(sleep);
        else if (sleep >= 1000 && SleepMS)
            SleepMS(uint32_t(sleep / 1000));
    }
    while (Precise && NowMicros() < Target && !Stop.load()) YieldThread();
}

// Derives every clock value of a frame from the same rounded time. Position 12345678 gives 1234
// ms, so 1.234 seconds and a fraction of 0.234.
void TQMX_D3D_Renderer::SetLiveClockPositionForCurrentFrame(int64_t Position) {
    // 100-ns units to whole milliseconds, then seconds.
    const double seconds = double(Position / 10000) / 1000.0;
    FLiveClockPositionS_ForCurrentFrame = seconds;
    FLiveClockPositionS_ForCurrentFrame_ZeroToOne = float(seconds - std::trunc(seconds));
    // Multiplying by pi gives sine and cosine a period of two seconds: at 0.5 s the sine is 1, at
    // 1.5 s it is -1.
    FLiveClockPositionS_ForCurrentFrame_Sin = float(std::sin(seconds * M_PI));
    FLiveClockPositionS_ForCurrentFrame_Cos = float(std::cos(seconds * M_PI));
}

// ---------------------------------------------------------------------------
// Construction and teardown

TQMX_D3D_Renderer::TQMX_D3D_Renderer(TMirevo_CompleteGlobalDeviceStatus* aGlobal_Status,
                                     TQMX_RendererEnvironment Environment)
    : FGlobal_Status(aGlobal_Status),
      FEnvironment(std::move(Environment)),
      FGlobal_ColormanagementShaderStatus(DefaultColormanagementShaderStatus) {
    // Published before the members below are built, so the catch block has to withdraw it again if
    // one of them raises.
    GlobalRenderer.store(this);
    TQMX_ReleaserRenderer releaser;
    // These callbacks capture this, which is why Teardown frees the release list as its last
    // object, while the renderer they read still exists.
    releaser.RenderFrameNr = [this] { return FrameNr(); };
    // The count is a plain integer read through an atomic reference. Writers that run at the same
    // time must use an atomic reference too, or the read is a data race.
    releaser.BackbufferCount = [this] { return std::atomic_ref<uint32_t>(FDXGI_BackbufferCount).load(); };
    FInterfacesToReleaseList = std::make_unique<TQMX_D3D_Renderer_InterfacesToReleaseList>(std::move(releaser));
    MainThreadHandle = std::this_thread::get_id();
    FRenderAPI = rAPI_Direct3D12;
    // Technique user objects reach their ray-tracing part through the shader layer.
    QMX_DXR_RegisterUserObjectParts();
    QMX_DXR_RegisterStateMaker();
    // The base technique user objects, the command managers and the
    // descriptor heaps come with the device creation.
    try {
        FEnumeration = std::make_unique<TQMX_D3D_Renderer_Enumeration>();
        FDLSS_Manager = std::make_unique<TZEL_Renderer_DLSS_Manager>();  // DLSS
        FZEL_OpenVR_Manager = std::make_unique<TZEL_OpenVR_Manager>();   // OpenVR
        // The enumeration reads the renderer's state through callbacks instead of holding a copy,
        // so it sees the value at the time of each call.
        FEnumeration->FullScreen = [this] { return FFullscreen.load(); };
        FEnumeration->Initialized = [this] { return RendererInitialized(); };
        FEnumeration->ForceReInitialize = [this](const QString& Reason) {
            ForceReInitialize(Reason, false, false, false, 0);
        };
        FShaderManager = std::make_unique<TQMX_D3D12_Shader_Manager>();
        // Render states and shader user objects: a begin-usage call that
        // timed out and a pass that could not be bound count as objects not
        // drawn yet.
        TQMX_D3D12_ShaderTechnique_UserObject_Impl::OnObjectNotDrawnYet() = [] {
            // The hook is static and can outlive this object. It therefore captures nothing, looks
            // the renderer up on each call and does nothing when there is none.
            if (TQMX_D3D_Renderer* renderer = GlobalRenderer.load()) renderer->IncObjectsToDrawWhichAreNotLoadedYet();
        };
        // Environments without preset managers leave these three pointers null, so code using them
        // has to test for that.
        if (FEnvironment.CreatePresetManagers) {
            FWarpManager = std::make_unique<TQMX_WarpConfiguration_Manager>(this);
            FSoftedgeMaskManager = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(this);
            FAdapterConfigurator =
                std::make_unique<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager>(this, true, QString());
        }
        // The two threads are built last, when the managers created above are already in place.
        FObjectLoaderThread = std::make_unique<TQMX_D3D_ObjectLoaderThread>(this);
        FRenderThread = std::make_unique<TQMX_D3D_RenderTimerThread>(this);
    } catch (...) {
        // The destructor does not run when a constructor raises, so the parts are released here by
        // hand. The threads go first because they were given this renderer, and the global pointer
        // is cleared before the exception travels on.
        FRenderThread.reset();
        FObjectLoaderThread.reset();
        FAdapterConfigurator.reset();
        FSoftedgeMaskManager.reset();
        FWarpManager.reset();
        FShaderManager.reset();
        FEnumeration.reset();
        FInterfacesToReleaseList.reset();
        GlobalRenderer.store(nullptr);
        throw;
    }
    // Settings through their setters: the wait for the GPU asks for the
    // first initialisation.
    SetWFG_WaitForGPU(true);
    // Written directly; the value lies within the -500000 to 500000 that SetRenderSleepTime_MaxWFG
    // allows.
    FRenderSleepTime_MaxWFG = -1;
    SetRenderFPS_Limit(30);
    SetRenderFPS_LimitEnabled(false);
    TimeForSlowSpeedRendering.store(0);
}

TQMX_D3D_Renderer::~TQMX_D3D_Renderer() { Teardown(); }

// The tool is reached through a binding that may be unset; the request is then dropped. Teardown
// sets the cancel state before unloading and withdraws it once the loader thread is gone.
void TQMX_D3D_Renderer::CancelModelChecks(bool Cancel) {
    if (ZEL_Renderer_Tools_3DModel_CancelChecks) ZEL_Renderer_Tools_3DModel_CancelChecks(Cancel ? 1 : 0);
}

// The order of the steps matters: objects are unloaded while the loader thread still runs, then
// both threads end, then shaders, device, swap chain and managers go. The reference and video
// lists are emptied under their locks near the end.
void TQMX_D3D_Renderer::Teardown() {
    const auto step = [](const QString& What) {
        rendererLog(QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer") + What + QStringLiteral(")..."));
    };
    // Each step runs to its end: a destructor that raises is logged.
    const auto freeAndNil = [](auto& Object, const QString& Name) {
        try {
            Object.reset();
        } catch (...) {
            rendererLog(QStringLiteral("FreeAndNil(") + Name + QStringLiteral(") exception: ") +
                        ExceptionText(std::current_exception()));
        }
    };
    step(QString());
    // Raised before the unload, which waits for the loader thread and would otherwise have to sit
    // out a running model check.
    CancelModelChecks(true);
    step(QStringLiteral(": unloading objects"));
    // Returns once the loader has reported that no object is loaded or its thread has finished, so
    // the reset that follows does not run against a loader still unloading.
    SetUnloadAll(true);
    Renderer_Reset(true, true);
    // The render and object-loader threads draw with and upload to the
    // device, its swap chain and the shaders: they end before any of those
    // goes. The render thread also submits the eyes' images, so it ends
    // before the VR manager too.
    step(QStringLiteral(": releasing render-thread"));
    freeAndNil(FRenderThread, QStringLiteral("FRenderThread"));
    step(QStringLiteral(": releasing objectloader"));
    freeAndNil(FObjectLoaderThread, QStringLiteral("FObjectLoaderThread"));
    CancelModelChecks(false);
    step(QStringLiteral(": releasing D3D12_Shader_Techniques"));
    D3D12_BaseShaderTechniques_Release();
    step(QStringLiteral(": releasing Global_VideoGraphicDataStreamReaderManager"));
    step(QStringLiteral(": releasing video-engine"));
    step(QStringLiteral(": releasing D3D12_Shader_Manager"));
    if (FShaderManager) {
        FShaderManager->Shaders_Clear();
        FShaderManager.reset();
    }
    step(QStringLiteral(": releasing D3D12 resources"));
    // The callback is registered with the device's message queue, so it is removed while the
    // device still exists.
    D3D12_InfoQueue_UnregisterMessageCallback();
    FD3D12_Device.reset();
    step(QStringLiteral(": releasing DXGI"));
    FDXGI_SwapChain.reset();
    FEnumeration.reset();
    step(QStringLiteral(": releasing DLSS-manager"));
    freeAndNil(FDLSS_Manager, QStringLiteral("FDLSS_Manager"));
    step(QStringLiteral(": releasing OpenVR-manager"));
    if (FZEL_OpenVR_Manager) FZEL_OpenVR_Manager->Release_VR(false);
    freeAndNil(FZEL_OpenVR_Manager, QStringLiteral("FZEL_OpenVR_Manager"));
    step(QStringLiteral(": releasing depth-texture"));
    step(QStringLiteral(": releasing warp-manager"));
    freeAndNil(FWarpManager, QStringLiteral("FWarpManager"));
    step(QStringLiteral(": releasing softedge-manager"));
    freeAndNil(FSoftedgeMaskManager, QStringLiteral("FSoftedgeMaskManager"));
    step(QStringLiteral(": releasing adapterConfigurator"));
    freeAndNil(FAdapterConfigurator, QStringLiteral("FAdapterConfigurator"));
    step(QStringLiteral(": releasing referenced objects"));
    LoadingObjects_NumTexturesUpdated.store(0);
    LoadingObjects_BytesTransferred.store(0);
    {
        std::lock_guard<std::mutex> guard(References_CS);
        References.clear();
    }
    step(QStringLiteral(": releasing rest"));
    // From here on, global lookups such as the not-drawn-yet hook find no renderer, although the
    // members below are still being freed.
    GlobalRenderer.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(VideoPlaybackList_CS);
        VideoPlaybackList.clear();
    }
    freeAndNil(FInterfacesToReleaseList, QStringLiteral("FInterfacesToReleaseList"));
    rendererLog(QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)...OK"));
}

// ---------------------------------------------------------------------------
// Re-initialisation

bool TQMX_D3D_Renderer::ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice,
                                          bool DoReInitDXGI, bool DoReReloadObjects, uint32_t TimeToWaitUntilReInit) {
    // Combines the reasons for a re-initialisation: each flag is only ever switched on here, so a
    // later call without a flag does not cancel an earlier one that had it.
    rendererLog(QStringLiteral("Force Re-Init (") + ReasonDescriptionString + u')');
    // Read before the request below sets the same state. The answer is true when this call is the
    // first to ask and false when an initialisation was already pending.
    const bool result = !NeedsToInitialize();
    if (DoReleaseDevice) FNeedsTo_ReleaseDevice.store(true);
    if (DoReInitDXGI) FNeedsTo_ReInitDXGI.store(true);
    if (DoReReloadObjects) FNeedsTo_ReloadObjects.store(true);
    RequestInitialize(true);
    if (TimeToWaitUntilReInit > 0) {
        // The request above already allows nothing before 500 ms from now, so a smaller value has
        // no effect: 200 leaves 500, while 2000 moves the time to 2000 ms.
        const int64_t later = FEnvironment.Clock.NowMS() + int64_t(TimeToWaitUntilReInit);
        int64_t current = NextTimeAllowedToInitialize.load();
        // Moves the time forwards only. A failed exchange reloads current, so the loop ends as
        // soon as another thread has stored a time that is at least as late.
        while (current < later && !NextTimeAllowedToInitialize.compare_exchange_weak(current, later)) {
        }
    }
    return result;
}

void TQMX_D3D_Renderer::RequestInitialize(bool Request) {
    if (!Request) return;
    // The half second gathers requests that follow each other closely, since each one pushes the
    // earliest time further out. The time is stored before the flag, so whoever sees the flag also
    // finds the delay.
    const int64_t later = FEnvironment.Clock.NowMS() + 500;
    int64_t current = NextTimeAllowedToInitialize.load();
    while (current < later && !NextTimeAllowedToInitialize.compare_exchange_weak(current, later)) {
    }
    SetNeedsToInitialize(true);
}

// ---------------------------------------------------------------------------
// The complete lock

void TQMX_D3D_Renderer::EnterCriticalSection_Complete() {
    // Brings both worker threads to a halt for the main thread. Calls may nest, and each needs its
    // own LeaveCriticalSection_Complete.
    if (!IsMainThread()) {
        rendererLog(
            QStringLiteral("TQMX_D3D_Renderer.EnterCriticalSection_Complete error: Called from foreign thread"));
        // Nothing is counted here, and the leave call on a foreign thread counts nothing either,
        // so a refused pair leaves the counter unchanged.
        return;
    }
    const int32_t n = Complete_CS_Counter.fetch_add(1) + 1;
    const QString text = QStringLiteral("Renderer.Lock.Complete.Enter[") + QString::number(n) + QStringLiteral("]...");
    rendererLog(text);
    // Only the outermost call stops the threads; at a count of 2 or more they are already
    // inactive.
    if (n != 1) return;
    // Closed before the threads are woken, so a thread that runs because of the forced wake-up
    // already finds the lock unavailable.
    FCriticalSectionCompleteAvailable_Event.Reset();
    if (FObjectLoaderThread) {
        // A sleeping thread could not report itself inactive, so it is made to run once. The wait
        // after it has no time limit.
        FObjectLoaderThread->FObjectLoaderForceARun_Event.Set();
        FObjectLoaderThread->InActive_Because_CriticalSection_Complete_Event.WaitFor(0xFFFFFFFFu);
    }
    if (FRenderThread) {
        FRenderThread->FRenderTimerForceARun_Event.Set();
        FRenderThread->InActive_Because_CriticalSection_Complete_Event.WaitFor(0xFFFFFFFFu);
    }
    rendererLog(text + QStringLiteral("OK"));
}

void TQMX_D3D_Renderer::LeaveCriticalSection_Complete() {
    if (!IsMainThread()) {
        rendererLog(
            QStringLiteral("TQMX_D3D_Renderer.LeaveCriticalSection_Complete error: Called from foreign thread"));
        return;
    }
    const int32_t n = Complete_CS_Counter.fetch_sub(1) - 1;
    rendererLog(QStringLiteral("Renderer.Lock.Complete.Leave[") + QString::number(n) + u']');
    // Opened by the outermost leave alone: after two enters, the first leave gives 1 and the
    // threads stay halted.
    if (n == 0) FCriticalSectionCompleteAvailable_Event.Set();
}

// ---------------------------------------------------------------------------
// Stopped mode, loader wait, references

bool TQMX_D3D_Renderer::SlowSpeedRendering_WaitForBREAK(uint32_t WaitingTimeMS) {
    // True when the break event or a busy loader ended the wait, false when the time ran out.
    // Without a loader thread only the break event can end it.
    if (!FObjectLoaderThread) return FSlowSpeedRendering_BreakEvent.WaitFor(WaitingTimeMS);
    return TQMX_ManualResetEvent::WaitForEither(FSlowSpeedRendering_BreakEvent,
                                                FObjectLoaderThread->ObjectLoaderIsBusy_Event, WaitingTimeMS) >= 0;
}

void TQMX_D3D_Renderer::SlowSpeedRendering_Break() { FSlowSpeedRendering_BreakEvent.Set(); }

bool TQMX_D3D_Renderer::WaitForObjectLoader_Idle(bool, uint32_t) {
    // The wait applies to a Direct3D 9 device only, which this renderer
    // never creates.
    return false;
}

// Keeps the list sorted by ID so that lookups can use a binary search. Different objects may share
// an ID, hence the walk through the run of equal IDs. Removal searches by the ID the object has
// then, so the ID must not change while the object is listed.
void TQMX_D3D_Renderer::Reference_Add(TQMX_D3D_BaseObject* Obj) {
    if (!Obj) return;
    // Taken before the lock, so the object's own code does not run while the list is held.
    const QString id = Obj->GetReferenceIDString();
    std::lock_guard<std::mutex> guard(References_CS);
    const auto at = std::lower_bound(References.begin(), References.end(), id,
                                     [](const auto& Entry, const QString& Key) { return Entry.first < Key; });
    // An object is listed once: a second entry would outlive its removal.
    for (auto it = at; it != References.end() && it->first == id; ++it)
        if (it->second == Obj) return;
    References.insert(at, {id, Obj});
}

void TQMX_D3D_Renderer::Reference_Remove(TQMX_D3D_BaseObject* Obj) {
    if (!Obj) return;
    const QString id = Obj->GetReferenceIDString();
    std::lock_guard<std::mutex> guard(References_CS);
    const auto at = std::lower_bound(References.begin(), References.end(), id,
                                     [](const auto& Entry, const QString& Key) { return Entry.first < Key; });
    // The sorted list finds the first entry of that ID.
    if (at != References.end() && at->first == id) References.erase(at);
}

int TQMX_D3D_Renderer::Reference_Count() {
    std::lock_guard<std::mutex> guard(References_CS);
    return int(References.size());
}

// The list can change between Reference_Count and this call, so an index that was valid may give
// null or another object. The lock covers the lookup, not the later use of the pointer.
TQMX_D3D_BaseObject* TQMX_D3D_Renderer::Reference_Get(int Index) {
    std::lock_guard<std::mutex> guard(References_CS);
    if (Index < 0 || Index >= int(References.size())) return nullptr;
    return References[size_t(Index)].second;
}

// ---------------------------------------------------------------------------
// Locks

bool TQMX_D3D_Renderer::EnterCriticalSection_Rendering(uint32_t TimeOut) {
    // The largest value means no time limit and has its own branch; as a duration it would be a
    // wait of about 49.7 days that can fail.
    if (TimeOut == 0xFFFFFFFFu) {
        Renderer_Rendering_Mutex.lock();
        return true;
    }
    return Renderer_Rendering_Mutex.try_lock_for(std::chrono::milliseconds(TimeOut));
}

void TQMX_D3D_Renderer::LeaveCriticalSection_Rendering() { Renderer_Rendering_Mutex.unlock(); }

bool TQMX_D3D_Renderer::EnterCriticalSection_IsFrameProcessing(uint32_t TimeOut) {
    if (TimeOut == 0xFFFFFFFFu) {
        Renderer_IsFrameProcessing_Mutex.lock();
        return true;
    }
    return Renderer_IsFrameProcessing_Mutex.try_lock_for(std::chrono::milliseconds(TimeOut));
}

void TQMX_D3D_Renderer::LeaveCriticalSection_IsFrameProcessing() { Renderer_IsFrameProcessing_Mutex.unlock(); }

// Serialises resource access of all threads but the render thread, which passes straight through.
// The leave call makes the same thread test, so both must come from the same thread.
void TQMX_D3D_Renderer::EnterCriticalSection_DXResourceAccessSerialization(bool, bool DoWaits) {
    if (std::this_thread::get_id() == GetRenderThreadID()) return;
    CreateTexture_CS.lock();
    // The waits run with the lock already held, so other threads creating resources queue up
    // behind them. They are dropped during shutdown, so that they do not delay it.
    if (DoWaits && !ApplicationIsShuttingDown.load() && QuerysAvailable.load()) {
        // A negative setting switches the step off; zero still calls the sleep function.
        if (const int32_t sleep = FTransferTexture_SleepAfterTransferTime.load(); sleep >= 0)
            FEnvironment.Clock.SleepMS(uint32_t(sleep));
        if (const int32_t wait = FTransferTexture_WaitForIdleTime.load(); wait >= 0)
            WaitForIdleEvent(uint32_t(wait), false);
        // Between two frames: the lock is taken and given back at once.
        if (FTransferTexture_EnterCriticalSection_Rendering.load()) {
            // Waits at most 100 ms for the frame in flight and goes on either way, since the
            // result is not needed.
            const TQMX_RenderingLock betweenFrames(this, 100);
        }
    }
}

void TQMX_D3D_Renderer::LeaveCriticalSection_DXResourceAccessSerialization(bool, bool) {
    if (std::this_thread::get_id() == GetRenderThreadID()) return;
    CreateTexture_CS.unlock();
}

bool TQMX_RenderingLock::TryLock(TQMX_D3D_Renderer* Renderer, uint32_t TimeOutMS) {
    // Gives back a lock this object already holds, so one guard never owns two. After a timeout it
    // owns nothing, even if it did before.
    Unlock();
    if (Renderer && Renderer->EnterCriticalSection_Rendering(TimeOutMS)) FRenderer = Renderer;
    return OwnsLock();
}

void TQMX_RenderingLock::Unlock() {
    // The pointer is cleared before the leave call, so a second Unlock does nothing.
    if (TQMX_D3D_Renderer* held = std::exchange(FRenderer, nullptr)) held->LeaveCriticalSection_Rendering();
}

bool TQMX_CompleteLock::Lock(TQMX_D3D_Renderer* Renderer) {
    Unlock();
    if (!Renderer) return false;
    Renderer->EnterCriticalSection_Complete();
    // EnterCriticalSection_Complete refuses foreign threads without an answer. The same test here
    // keeps the guard from claiming a lock that was not taken.
    if (IsMainThread()) FRenderer = Renderer;
    return OwnsLock();
}

void TQMX_CompleteLock::Unlock() {
    if (TQMX_D3D_Renderer* held = std::exchange(FRenderer, nullptr)) held->LeaveCriticalSection_Complete();
}

// ---------------------------------------------------------------------------
// Loading state

bool TQMX_D3D_Renderer::IsActuallyObjectLoading() {
    return RendererInitialized() && FObjectLoaderThread && !FObjectLoaderThread->ObjectLoaderIsIdle_Event.IsSet();
}

// The flag selects which state decides the result: the loader's whole queue when true, or the
// objects missing from the current frame when false. Asking for the other count fills it in
// without changing the answer. A set no-load time or a loading project gives true in either case.
bool TQMX_D3D_Renderer::AnyObjectLoadingOrBusy(uint32_t WaitForLoaderTime, bool TrueAnyFalseOnlyIfFrameIsIncomplete,
                                               int32_t* pNumBusy, int32_t* pNumUnreadyOrAsyncForActualFrame) {
    // The video engine's players join these counts once it exists.
    bool busy = false;
    if (TrueAnyFalseOnlyIfFrameIsIncomplete || pNumBusy) {
        // May block for up to WaitForLoaderTime, also when only the count was asked for. It is
        // skipped when neither the flag nor pNumBusy calls for it.
        busy = FObjectLoaderThread && !FObjectLoaderThread->NoObjectToLoad_Event.WaitFor(WaitForLoaderTime);
        if (pNumBusy) {
            *pNumBusy = FObjectLoaderThread ? FObjectLoaderThread->FNumObjectsToLoad.load() : 0;
            // Event and counter are read at different moments, so the counter can already be 0
            // while the wait reported work. The count is raised to 1 to agree with busy.
            if (busy && *pNumBusy == 0) *pNumBusy = 1;
        }
    }
    bool incomplete = false;
    if (!TrueAnyFalseOnlyIfFrameIsIncomplete || pNumUnreadyOrAsyncForActualFrame) {
        const int32_t notLoaded = FObjectsToDrawWhichAreNotLoadedYet.load();
        incomplete = notLoaded > 0;
        if (pNumUnreadyOrAsyncForActualFrame) {
            *pNumUnreadyOrAsyncForActualFrame = notLoaded;
            if (incomplete && *pNumUnreadyOrAsyncForActualFrame == 0) *pNumUnreadyOrAsyncForActualFrame = 1;
        }
    }
    return FDontLoadObjectsTime.load() != 0 || CallOr(TransportServices().ProjectIsLoading, false) ||
           (TrueAnyFalseOnlyIfFrameIsIncomplete ? busy : incomplete);
}

void TQMX_D3D_Renderer::CollectorMaxNumObjectsReset() {
    FCollectorMaxNumObjectsBusy.store(0);
    FCollectorMaxNumObjectsOutOfSync.store(0);
}

bool TQMX_D3D_Renderer::WaitForNextFrameEvent(uint32_t TimeOut) {
    // Gives false at once when the device is not ready, without using up the timeout.
    return DeviceReadyForFrames() && RendererRenderedNextFrame_Event.WaitFor(TimeOut);
}

// Players are told apart by address alone; adding one twice keeps a single entry, so one removal
// is enough.
void TQMX_D3D_Renderer::VideoPlayerAdd(void* aVideoPlayer) {
    std::lock_guard<std::mutex> guard(VideoPlaybackList_CS);
    if (std::find(VideoPlaybackList.begin(), VideoPlaybackList.end(), aVideoPlayer) == VideoPlaybackList.end())
        VideoPlaybackList.push_back(aVideoPlayer);
}

void TQMX_D3D_Renderer::VideoPlayerRemove(void* aVideoPlayer) {
    std::lock_guard<std::mutex> guard(VideoPlaybackList_CS);
    std::erase(VideoPlaybackList, aVideoPlayer);
}

int TQMX_D3D_Renderer::GetVideoPlaybackActive() {
    std::lock_guard<std::mutex> guard(VideoPlaybackList_CS);
    return int(VideoPlaybackList.size());
}

// ---------------------------------------------------------------------------
// Info texts

void TQMX_D3D_Renderer::AddTextToInfoString(QString& aInfoString, const QString& TextToAdd) {
    if (TextToAdd.isEmpty()) return;
    std::lock_guard<std::mutex> guard(FAddTextToInfoString_CS);
    // Adding "a" and then "b" to an empty text gives "a, b".
    aInfoString = aInfoString.isEmpty() ? TextToAdd : aInfoString + QStringLiteral(", ") + TextToAdd;
}

void TQMX_D3D_Renderer::AddTextToFreeCameraInfos(const QString& TextToAdd) {
    std::lock_guard<std::mutex> guard(FAddTextToInfoString_CS);
    // New text goes to the front, followed by a space: "A" and then "B" give "B A ".
    FInfoStr_FreeCameras = TextToAdd + u' ' + FInfoStr_FreeCameras;
}

QString TQMX_D3D_Renderer::InfoStr_FreeCameras() {
    std::lock_guard<std::mutex> guard(FAddTextToInfoString_CS);
    return FInfoStr_FreeCameras;
}

QString TQMX_D3D_Renderer::GetLoadingTextureInfoStr() {
    std::lock_guard<std::mutex> guard(FLoadingTextureInfoStr_CS);
    return FLoadingTextureInfoStr;
}

void TQMX_D3D_Renderer::SetLoadingTextureInfoStr(const QString& Value) {
    std::lock_guard<std::mutex> guard(FLoadingTextureInfoStr_CS);
    FLoadingTextureInfoStr = Value;
}

QString TQMX_D3D_Renderer::GetCommandParameterString() {
    std::lock_guard<std::mutex> guard(FCommandParameterString_CS);
    return FCommandParameterString;
}

void TQMX_D3D_Renderer::SetCommandParameterString(const QString& Value) {
    std::lock_guard<std::mutex> guard(FCommandParameterString_CS);
    FCommandParameterString = Value;
}

// ---------------------------------------------------------------------------
// Render timer, waits, controls

void TQMX_D3D_Renderer::SetRenderer_TimerEnabled(bool Value) {
    // Once the program is ending, a request to switch on is turned into a request to switch off.
    if (ApplicationIsShuttingDown.load()) Value = false;
    if (!FRenderThread || GetRenderer_TimerEnabled() == Value) return;
    rendererLog(QStringLiteral("RenderTimer[Reset Inactivity]"));
    // Reset before the enabled event changes, so the wait below cannot be satisfied by an
    // inactivity report from an earlier stop.
    FRenderThread->FRenderTimerIsInactive_Event.Reset();
    if (Value) {
        rendererLog(QStringLiteral("RenderTimer[->ON]"));
        FRenderThread->FRenderTimerEnabled_Event.Set();
        rendererLog(QStringLiteral("RenderTimer[ON]"));
        return;
    }
    rendererLog(QStringLiteral("RenderTimer[OFF]..."));
    FRenderThread->FRenderTimerEnabled_Event.Reset();
    // Waits up to ten seconds for the thread to come to rest; a thread already told to terminate
    // is not waited for.
    if (!FRenderThread->Terminate_Signal.load()) FRenderThread->FRenderTimerIsInactive_Event.WaitFor(10000);
    rendererLog(QStringLiteral("RenderTimer[OFF]...DONE"));
}

bool TQMX_D3D_Renderer::GetRenderer_TimerEnabled() {
    return FRenderThread && FRenderThread->FRenderTimerEnabled_Event.IsSet();
}

// Waits in slices of 500 ms so that the main thread can initialise and redraw in between. The time
// limit is tested after each slice: 0 still waits one slice, and 1200 ends after about 1500 ms.
bool TQMX_D3D_Renderer::WaitForRendererUpdated(uint32_t TimeOut, bool DisableRenderTimerWhenReady) {
    const int64_t start = FEnvironment.Clock.NowMS();
    for (;;) {
        if (NeedsToInitialize() && IsMainThread()) Renderer_Initialize();
        if (RendererUpdated_Event.WaitFor(500)) {
            // The waiter resets the event itself, so the next call waits for a new update.
            RendererUpdated_Event.Reset();
            if (DisableRenderTimerWhenReady) SetRenderer_TimerEnabled(false);
            return true;
        }
        if (IsMainThread()) GlobalRedrawWindowsIfDue();
        // The ESC key of the window layer ends the wait too once the
        // renderer's window services exist.
        if (FEnvironment.Clock.NowMS() > start + int64_t(TimeOut)) return false;
    }
}

bool TQMX_D3D_Renderer::WaitForIdleEvent(uint32_t TimeOut, bool) {
    // These cases count as idle without a wait. The render thread would be waiting for itself, and
    // the main thread is not held up here. False therefore means that the time ran out.
    if (ApplicationIsShuttingDown.load() || !QuerysAvailable.load() || WaitFor_UpdatedAndWaiting_Event() ||
        std::this_thread::get_id() == GetRenderThreadID() || IsMainThread())
        return true;
    if (!DeviceReadyForFrames()) return true;
    return RendererIsIdle_Event.WaitFor(TimeOut);
}

bool TQMX_D3D_Renderer::WaitForBlockedEvent(uint32_t TimeOut, bool) {
    // "Blocked" holds once the frame in flight has ended: a frame holds the
    // rendering lock from its begin to its end, and a frame that takes the
    // lock after the block was set sees it and is not drawn. The render
    // thread itself has no frame in flight to wait for.
    if (std::this_thread::get_id() == GetRenderThreadID()) return true;
    // The temporary guard releases the lock at the end of the statement; having obtained it once
    // proves that the earlier frame has ended.
    return TQMX_RenderingLock(this, TimeOut).OwnsLock();
}

void TQMX_D3D_Renderer::UnloadObjects() {
    if (EnumerationMode.load()) return;
    ExclusiveCommandAccessCounter_Change(true);
    // Lowers the counter on every way out, including an exception, to balance the increment above.
    const auto done = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    TQMX_D3D_ObjectLoaderThread* loader = FObjectLoaderThread.get();
    // With no running loader thread to answer the events, the objects are unloaded on the calling
    // thread instead of waiting for a report that would not come.
    if (!loader || loader->Terminate_Signal.load() || loader->Execute_Finished.load()) {
        if (loader) loader->UnloadAllObjects();
    } else {
        FDontLoadObjectsTime.store(0);
        const auto redraw = [] {
            if (IsMainThread()) GlobalRedrawWindowsIfDue();
        };
        // SetUnloadAll stores 2 for a lasting unload. That state is kept here, and only a lower
        // one is replaced by the single request 1.
        if (FObjectLoaderUnloadObjects.load() > 1) {
            loader->NoObjectsLoaded_Event.Reset();
            do {
                loader->FEnabled_Event.Set();
                redraw();
            } while (!loader->NoObjectsLoaded_Event.WaitFor(100));
        } else {
            FObjectLoaderUnloadObjects.store(1);
            // All three reports are reset before the loader is woken, so the loop cannot end on
            // one left over from before the request.
            loader->NoObjectToLoad_Event.Reset();
            loader->ObjectLoaderIsIdle_Event.Reset();
            loader->NoObjectsLoaded_Event.Reset();
            loader->FEnabled_Event.Set();
            do {
                loader->ObjectLoaderIsIdle_Event.Reset();
                // The wake-up is repeated every 100 ms until the loader reports that nothing is
                // loaded, while the main thread keeps its windows drawn.
                loader->FEnabled_Event.Set();
                redraw();
            } while (!loader->NoObjectsLoaded_Event.WaitFor(100));
        }
    }
    LoadingObjects_NumTexturesUpdated.store(0);
    LoadingObjects_BytesTransferred.store(0);
}

void TQMX_D3D_Renderer::ReloadObjects() {
    // The list stays locked during the updates, and the mutex is not recursive. Force_UpdateObject
    // must therefore not add or remove references on this thread.
    std::lock_guard<std::mutex> guard(References_CS);
    for (const auto& entry : References)
        if (entry.second && entry.second->IsImage() && entry.second->FHas_AssignedData.load())
            entry.second->Force_UpdateObject(0, true, false);
}

void TQMX_D3D_Renderer::SetRenderPriority(TThreadPriority Value) {
    // Priorities below normal are raised to normal, so the render thread is not set lower than
    // that.
    FRendererPriority.store(std::clamp(Value, tpNormal, tpTimeCritical));
}

std::thread::id TQMX_D3D_Renderer::GetRenderThreadID() const {
    // Without a thread this is the ID of no thread, so comparisons with the caller's ID are false
    // and the caller is treated as a foreign thread.
    return FRenderThread ? FRenderThread->ThreadID() : std::thread::id();
}

void TQMX_D3D_Renderer::SetObjectLoaderPriority(TThreadPriority Value) {
    // Idle is raised to the lowest ordinary priority, so loading still gets time on a busy
    // machine.
    FObjectLoaderPriority.store(Value == tpIdle ? tpLowest : std::min(Value, tpTimeCritical));
}

std::thread::id TQMX_D3D_Renderer::GetObjectLoaderThreadID() const {
    return FObjectLoaderThread ? FObjectLoaderThread->ThreadID() : std::thread::id();
}

void TQMX_D3D_Renderer::SetRenderSleepTime_MaxWFG(int32_t Value) {
    FRenderSleepTime_MaxWFG = std::clamp(Value, -500000, 500000);
}

// A change of API needs a full reset, which is done on the main thread only; any other thread just
// logs a warning. Both then request an initialisation that releases the device. The two flags are
// refreshed on every call.
void TQMX_D3D_Renderer::SetRenderAPI() {
    if (FRenderAPI != rAPI_Direct3D12) {
        if (IsMainThread())
            Renderer_Reset(true, true);
        else
            rendererLog(QStringLiteral("WARNING: RenderAPI changed from NON-mainthread!!"));
        FRenderAPI = rAPI_Direct3D12;
        ForceReInitialize(QStringLiteral("Render API changed"), true, false, false, 0);
    }
    FRenderAPI_IsD3D9 = FRenderAPI == rAPI_Direct3D9_Ex || FRenderAPI == rAPI_Direct3D9_Legacy;
    FRenderAPI_IsD3D12 = FRenderAPI == rAPI_Direct3D12;
}

// ---------------------------------------------------------------------------
// Settings the threads use

bool TQMX_D3D_Renderer::SetRenderingBlocked(bool Value) {
    // Stored before the wait: a frame that takes the rendering lock afterwards sees the block, and
    // the wait only has to outlast the frame already running. After a timeout the block stays set
    // although the answer is false.
    FRenderingBlocked.store(Value);
    if (!Value) return true;
    constexpr uint32_t kBlockedTimeOutMS = 60000;
    if (WaitForBlockedEvent(kBlockedTimeOutMS, false)) return true;
    rendererLog(QStringLiteral("RenderingBlocked: the frame in flight did not end within ") +
                QString::number(kBlockedTimeOutMS) + QStringLiteral(" ms"));
    return false;
}

void TQMX_D3D_Renderer::SetUnloadAll(bool Value) {
    // A freeze this thread asked for captures the picture with its objects.
    if (Value) WaitForFreezeScreenCapture();
    // Requests are counted: after two calls with true, the first false leaves the objects unloaded
    // and the second lets them load again. During shutdown a false is counted as a further unload
    // request, so loading does not resume.
    if (Value || ApplicationIsShuttingDown.load()) {
        if (FUnloadAllCount.fetch_add(1) != 0) return;
        // At the program's end a model check on the object-loader thread
        // stops now rather than at its own end (up to a minute on a damaged
        // file); the wait below would hold the end that long.
        if (ApplicationIsShuttingDown.load()) CancelModelChecks(true);
        FObjectLoaderUnloadObjects.store(2);
        TQMX_D3D_ObjectLoaderThread* loader = FObjectLoaderThread.get();
        if (!loader) return;
        loader->NoObjectToLoad_Event.Reset();
        // The busy event and the break below both end the wait in SlowSpeedRendering_WaitForBREAK,
        // so slow rendering does not delay the unload.
        loader->ObjectLoaderIsBusy_Event.Set();
        SlowSpeedRendering_Break();
        // The loader thread cannot wait for its own report; it carries the request out after
        // returning.
        if (std::this_thread::get_id() == loader->ThreadID()) return;
        // Checked every 10 ms because a loader that has finished may no longer set the event.
        while (!loader->Execute_Finished.load() && !loader->NoObjectsLoaded_Event.WaitFor(10)) {
            loader->FEnabled_Event.Set();
            SlowSpeedRendering_Break();
        }
        return;
    }
    // A false without a matching true is ignored, which keeps the count from going negative.
    if (FUnloadAllCount.load() <= 0) return;
    if (FUnloadAllCount.fetch_sub(1) != 1) return;
    FObjectLoaderUnloadObjects.store(0);
    if (TQMX_D3D_ObjectLoaderThread* loader = FObjectLoaderThread.get()) {
        loader->NoObjectToLoad_Event.Reset();
        loader->FEnabled_Event.Set();
    }
}

void TQMX_D3D_Renderer::SetRenderFPS_Limit(int32_t Value) {
    Value = std::clamp(Value, 10, 200);
    FRenderFPS_Limit.store(Value);
    // Whole milliseconds, rounded down: 30 gives 33 ms and 200 gives 5 ms. A request of 5 is
    // raised to 10 and gives 100 ms; the lower bound also rules out a division by zero.
    FRenderFPS_LimitIntervall.store(1000 / Value);
}

// Requests an initialisation even when the value is unchanged, which the constructor relies on for
// the first one.
void TQMX_D3D_Renderer::SetWFG_WaitForGPU(bool Value) {
    FWFG_WaitForGPU.store(Value);
    ForceReInitialize(QStringLiteral("Changed WFG mode"), false, false, false, 0);
}

void TQMX_D3D_Renderer::SetWaitFor_UpdatedAndWaiting_Event(bool Value) {
    if (Value) {
        FWaitFor_UpdatedAndWaiting_Event.fetch_add(1);
        return;
    }
    // fetch_sub answers the count before the decrement, so 1 or less means the last request is
    // gone. Surplus calls are set back to 0, and the event frees whoever still waits.
    if (FWaitFor_UpdatedAndWaiting_Event.fetch_sub(1) <= 1) {
        FWaitFor_UpdatedAndWaiting_Event.store(0);
        RendererUpdatedAndWaiting_Event.Set();
    }
}

// ---------------------------------------------------------------------------
// The global colour management

bool TQMX_D3D_Renderer::SetColormanagementStatusString(const QString& StatusText) {
    // Starts from the current status, so whatever the parser leaves untouched keeps its value.
    // Parsing and checks work on this copy, and the shared status is replaced only once everything
    // has passed.
    TQMX_ColormanagementShaderStatus received = ColormanagementShaderStatus();
    QString failure;
    try {
        StringToColormanagementShaderStatus(StatusText, received);
    } catch (...) {
        failure = ExceptionText(std::current_exception());
    }
    if (failure.isEmpty() && (received.CalculationMode < cmssOFF || received.CalculationMode > cmssMixed))
        failure = QStringLiteral("unknown calculation mode ") + QString::number(int(received.CalculationMode));
    if (failure.isEmpty()) {
        // Treats the structure from Brightness_Master to its end as an array of floats: 40 bytes
        // there would be 10 values. A member of another type must therefore stand before
        // Brightness_Master, or this check would misread it.
        const float* values = &received.Brightness_Master;
        const auto count =
            (sizeof(TQMX_ColormanagementShaderStatus) - offsetof(TQMX_ColormanagementShaderStatus, Brightness_Master)) /
            sizeof(float);
        for (size_t i = 0; i < count; ++i)
            if (!std::isfinite(values[i])) failure = QStringLiteral("a value is not a finite number");
    }
    if (!failure.isEmpty()) {
        rendererLog(QStringLiteral("Colour management from a peer ignored (") + failure + QStringLiteral("): ") +
                    StatusText.left(200));
        return false;
    }
    // Taken only here because ColormanagementShaderStatus above locks the same non-recursive
    // mutex.
    std::lock_guard<std::mutex> guard(FColormanagement_CS);
    FGlobal_ColormanagementShaderStatus = received;
    return true;
}

TQMX_ColormanagementShaderStatus TQMX_D3D_Renderer::ColormanagementShaderStatus() {
    std::lock_guard<std::mutex> guard(FColormanagement_CS);
    return FGlobal_ColormanagementShaderStatus;
}
