#pragma once
// The render thread: waits until rendering is enabled, parks while the main
// thread holds the complete lock, throttles while the transport stands
// still, draws a frame under the rendering lock, presents it and keeps the
// frame statistics and the frame-rate limit. Its pacing rules are the free
// functions below, so they run on any clock.

#include "renderer/core/QMX_D3D_Renderer_ObjectLoader.h"
#include "renderer/foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class TQMX_D3D_Renderer;

// ---------------------------------------------------------------------------
// Pacing rules

// What the stopped-mode throttle looks at in one pass.
struct TQMX_StoppedModeInput {
    int64_t NowMS = 0;
    bool TransportStopped = false;
    bool TransportLoading = false;
    bool UnloadAll = false;
    bool LoaderIdle = false;
    bool NoObjectToLoad = false;
    int64_t LastStatusChangedMS = 0;
    bool PictureStandsStill = false;
    int32_t StoppedModeFPS = 1;
};

// Whether the transport stands still enough for the throttle: stopped, or
// paused with nothing in the scene loading or busy.
bool QMX_TransportStandsForThrottle(TMediaStatus Status, bool SceneLoadingOrBusy);

// One pass of the throttle: updates TimeForSlowSpeedRendering (0 = off) and
// answers true when the pass waited without being broken (the renderer is
// idle meanwhile). WaitForBreak waits the given ms for a break (true when
// broken).
bool QMX_StoppedModeThrottle(const TQMX_StoppedModeInput& In, int64_t& TimeForSlowSpeedRendering,
                             const std::function<bool(uint32_t WaitingTimeMS)>& WaitForBreak);

// The frame statistics of the renderer, in microseconds of the
// high-performance timer.
struct TQMX_RenderFrameStatistics {
    // Also read by the main thread (a freeze's time-out starts from it).
    std::atomic<int64_t> RenderTime_FrameBegin{0};
    int64_t RenderTime_FrameBeginOld = 0;
    int64_t RenderTime_FrameBeginRendering = 0;
    int64_t RenderTime_FrameEnd = 0;
    int64_t RenderTime_FrameEndBehindPresent = 0;
    int64_t RenderTime_DrawingScene = 0;
    int64_t RenderTime_DrawingSceneTotal = 0;
    double RenderTimeAverage_DrawingScene = 10.0;
    double RenderTimeAverage_DrawingSceneAfterPresent = 0;
    double RenderTime_Intervall = 100000.0;
    double RenderTime_IntervallOld = 0;
    double RenderTime_Intervall_MS = 100.0;
    int32_t RenderTime_Intervall_MS_Int = 100;
    double RenderAverageIntervall = 100.0;
    float RenderTime_LastFPS = 0;
    float RenderAverageFPS = 0;
    float RenderMinFPS = 0;
    float RenderMaxFPS = 0;
    int64_t MinFPSResetTime = 0;
    int64_t MaxFPSResetTime = 0;
};

// Steps 7 and 9 to 10 of the present: averages, intervals, frame rates.
void QMX_UpdateFrameStatistics(TQMX_RenderFrameStatistics& S);

// The microsecond the frame-rate limit waits for: frame begin + interval - 1,
// or -1 without a limit or for a frame handed to an updated-and-waiting
// caller.
int64_t QMX_FrameRateLimitTarget(int64_t FrameBeginMicros, bool LimitEnabled, int32_t LimitIntervallMS,
                                 bool WaitedForUpdate);

// ---------------------------------------------------------------------------

class TQMX_D3D_RenderTimerThread {
public:
    explicit TQMX_D3D_RenderTimerThread(TQMX_D3D_Renderer* AAssigned_Renderer);
    ~TQMX_D3D_RenderTimerThread();
    TQMX_D3D_RenderTimerThread(const TQMX_D3D_RenderTimerThread&) = delete;
    TQMX_D3D_RenderTimerThread& operator=(const TQMX_D3D_RenderTimerThread&) = delete;

    std::thread::id ThreadID() const { return FThreadID.load(); }

    TQMX_ManualResetEvent InActive_Because_CriticalSection_Complete_Event{true};
    TQMX_ManualResetEvent FRenderTimerForceARun_Event{false, true};
    TQMX_ManualResetEvent FRenderTimerEnabled_Event{false};
    TQMX_ManualResetEvent FRenderTimerIsInactive_Event{false};
    std::atomic<bool> Terminate_Signal{false};
    std::atomic<bool> Execute_Finished{true};

private:
    void Execute();
    void OnePass();
    void IdleOrBlocked(bool Blocked);
    void DrawFrame();
    void PresentAndStatistics();
    void CheckPriority();
    bool BeginRenderFrame();
    void FinishRenderFrame();
    void EndRenderFrame();
    void Internal_Present();

    TQMX_D3D_Renderer* FAssigned_Renderer;
    bool RenderingLockHeld = false;
    bool FrameBegun = false;
    bool FrameFinishedSignalled = true;
    bool Presented = false;
    bool WaitedForUpdate = false;
    std::atomic<std::thread::id> FThreadID{};
    std::thread FThread;
};
