/*
 * Runs the renderer's frame loop on a thread of its own. Each OnePass goes through the gates in
 * turn (complete lock, visibility, blocking, the stopped-mode throttle, the wait while a played
 * scene holds still) and calls DrawFrame only if a new picture is due. DrawFrame takes the frame
 * lock, begins the frame, lets the scene draw, ends it and presents it, then updates the
 * statistics and the pace. Other threads steer and follow the loop through the renderer's events
 * and atomics, so paths that skip or fail a frame also have to release the lock and set the
 * events. The pacing rules at the top are plain functions of their inputs.
 */
#include "renderer_core/QMX_D3D_Renderer_RenderThread.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include "services/MainWindowServices.h"
#include "services/TransportServices.h"

#include <QHash>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Pacing rules

bool QMX_StoppedModeThrottle(const TQMX_StoppedModeInput& In, int64_t& TimeForSlowSpeedRendering,
                             const std::function<bool(uint32_t WaitingTimeMS)>& WaitForBreak) {
    // The throttle needs every condition at once, and the last status change must be more than 5 s
    // old. If one fails, the deadline is cleared and frames run at full rate.
    if (!(In.TransportStopped && !In.TransportLoading && !In.UnloadAll && In.LoaderIdle && In.NoObjectToLoad &&
          In.NowMS > In.LastStatusChangedMS + 5000)) {
        TimeForSlowSpeedRendering = 0;
        return false;
    }
    // Pushed 2 s ahead on every pass while the play position stands, so the throttle does not run
    // out by itself; once the position moves, the deadline stays put and is passed within 2 s.
    if (In.PictureStandsStill) TimeForSlowSpeedRendering = In.NowMS + 2000;
    bool broken = false;
    if (TimeForSlowSpeedRendering != 0)
        broken = In.NowMS > TimeForSlowSpeedRendering ||
                 (WaitForBreak && WaitForBreak(uint32_t(1000 / std::max(In.StoppedModeFPS, 1))));
    // Broken means the deadline has passed or the wait was interrupted. The deadline is tested
    // first, so no wait follows it. At 10 frames per second the wait is 100 ms; a rate of 0 or
    // less counts as 1 and gives 1000 ms.
    if (broken) {
        TimeForSlowSpeedRendering = 0;
        return false;
    }
    return true;
}

// One reason is enough to draw. After a change cStoppedPictureSettleFrames further frames are
// drawn, and later one each cStoppedPictureRefreshMS. The last test catches a clock that went
// back: the elapsed time would be negative and hold the refresh up.
bool QMX_StoppedFrameIsDue(const TQMX_StoppedFrameInput& In) {
    return !In.Throttled || In.PictureMovesOnItsOwn || !In.FrameDrawn || In.InputsKey != In.DrawnInputsKey ||
           In.FramesSinceChange < cStoppedPictureSettleFrames ||
           In.NowMS - In.LastDrawnMS >= cStoppedPictureRefreshMS || In.NowMS < In.LastDrawnMS;
}

// Answers how long the render thread may sleep, or 0 to draw at once. With a refresh of 17 ms, a
// scene that holds for 30 ms leaves 13 ms, which is not more than one refresh, so it gives 0; a
// hold of 500 ms leaves 483 ms, limited by cPlayingStillWaitMS.
int64_t QMX_PlayingStillWaitMS(const TQMX_PlayingStillInput& In) {
    if (!In.Playing || !In.FrameUnchanged || In.PictureMovesOnItsOwn ||
        In.UnchangedFrames < cStoppedPictureSettleFrames)
        return 0;
    const int64_t interval = std::max<int64_t>(In.RefreshIntervalMS, 1);
    // Woken a refresh before the stretch ends, the frame that shows what
    // comes after it is drawn on its refresh as before.
    const int64_t wait = std::min(In.SceneHoldsMS - interval, cPlayingStillWaitMS);
    return wait > interval ? wait : 0;
}

// A stopped transport counts even while something loads, because the throttle asks the loader
// thread separately.
bool QMX_TransportStandsForThrottle(TMediaStatus Status, bool SceneLoadingOrBusy) {
    // A paused transport whose scene has nothing loading or busy stands as
    // still as a stopped one: an opened show waits paused, often for hours,
    // and redrawing its unchanged picture at the display's rate kept the
    // render thread and the rasteriser's workers awake.
    return Status == msStopped || (Status == msPaused && !SceneLoadingOrBusy);
}

// Works in microseconds on the marks set during the frame, so it must run after the present has
// set its own mark. The averages weigh the past ten to one: an average interval of 16667 followed
// by one of 33333 becomes 18182, about 55 frames per second. The lower limits of 1 keep the
// divisions defined when two marks are equal.
void QMX_UpdateFrameStatistics(TQMX_RenderFrameStatistics& S) {
    S.RenderTime_DrawingScene = std::max<int64_t>(1, S.RenderTime_FrameEnd - S.RenderTime_FrameBeginRendering);
    S.RenderTimeAverage_DrawingScene = (S.RenderTimeAverage_DrawingScene * 10 + double(S.RenderTime_DrawingScene)) / 11;
    S.RenderTime_DrawingSceneTotal = std::max<int64_t>(1, S.RenderTime_FrameEndBehindPresent - S.RenderTime_FrameBegin);
    S.RenderTimeAverage_DrawingSceneAfterPresent =
        (S.RenderTimeAverage_DrawingSceneAfterPresent * 10 + double(S.RenderTime_DrawingSceneTotal)) / 11;
    S.RenderTime_IntervallOld = S.RenderTime_Intervall;
    S.RenderTime_Intervall = std::max(1.0, double(S.RenderTime_FrameBegin - S.RenderTime_FrameBeginOld));
    S.RenderTime_Intervall_MS = std::max(1.0, S.RenderTime_Intervall / 1000.0);
    S.RenderTime_Intervall_MS_Int = int32_t(std::trunc(S.RenderTime_Intervall_MS));
    S.RenderAverageIntervall = (S.RenderAverageIntervall * 10 + S.RenderTime_Intervall) / 11;
    S.RenderTime_LastFPS = float(1000000.0 / S.RenderTime_Intervall);
    S.RenderAverageFPS = S.RenderAverageIntervall > 0 ? float(1000000.0 / S.RenderAverageIntervall) : 0.0f;
    // A new extreme is taken at once; otherwise the value is replaced by the current rate when 2 s
    // have passed since it was last set. One slow frame therefore stays readable for a while but
    // not for good.
    if (S.RenderTime_LastFPS < S.RenderMinFPS || S.RenderTime_FrameEnd > S.MinFPSResetTime) {
        S.RenderMinFPS = S.RenderTime_LastFPS;
        S.MinFPSResetTime = S.RenderTime_FrameEnd + 2000000;
    }
    if (S.RenderTime_LastFPS > S.RenderMaxFPS || S.RenderTime_FrameEnd > S.MaxFPSResetTime) {
        S.RenderMaxFPS = S.RenderTime_LastFPS;
        S.MaxFPSResetTime = S.RenderTime_FrameEnd + 2000000;
    }
}

// The time the next frame may start, or -1 for no limit. A frame begun at 5000000 with an interval
// of 20 ms gives 5019999. After a frame handed to a waiting caller there is no limit, so that the
// next one is not held back.
int64_t QMX_FrameRateLimitTarget(int64_t FrameBeginMicros, bool LimitEnabled, int32_t LimitIntervallMS,
                                 bool WaitedForUpdate) {
    if (WaitedForUpdate || !LimitEnabled) return -1;
    return FrameBeginMicros + int64_t(LimitIntervallMS) * 1000 - 1;
}

// Finds the next tick of a grid of Interval steps through the shifted anchor. With anchor 0, no
// offset, an interval of 16667 and Now at 40000, two whole steps have passed and the result is
// 50001. Before the base it counts backwards, so an anchor or shift ahead of Now does not cause a
// wait of several intervals.
int64_t QMX_NextRasterTime(int64_t Now, int64_t Anchor, int64_t Interval, int32_t OffsetLines, int32_t Lines) {
    if (Interval <= 0) return Now;
    const int64_t lines = Lines > 0 ? Lines : 1080;
    // Turns scan lines into time: 108 of 1080 lines at 16667 are 1666 microseconds. The shift is
    // limited to one interval either way, and an unknown height counts as 1080.
    const int64_t shift = std::clamp(int64_t(OffsetLines) * Interval / lines, -Interval, Interval);
    const int64_t base = Anchor + shift;
    if (Now < base) return base - ((base - Now) / Interval) * Interval;
    return base + ((Now - base) / Interval + 1) * Interval;
}

// ---------------------------------------------------------------------------

namespace {

void renderThreadLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

// The thread is started in the body, after the members are initialised and the priority is stored,
// since Execute uses them from its first line.
TQMX_D3D_RenderTimerThread::TQMX_D3D_RenderTimerThread(TQMX_D3D_Renderer* AAssigned_Renderer)
    : FAssigned_Renderer(AAssigned_Renderer) {
    FAssigned_Renderer->FActualPriority.store(tpNormal);
    FThread = std::thread([this] { Execute(); });
}

// The flag is set before the event, so a thread woken by it already sees the end. The event also
// cuts short the wait for the timer and the still wait; the join then lets a running pass finish
// before the members go.
TQMX_D3D_RenderTimerThread::~TQMX_D3D_RenderTimerThread() {
    Terminate_Signal.store(true);
    FRenderTimerForceARun_Event.Set();
    if (FThread.joinable()) FThread.join();
}

void TQMX_D3D_RenderTimerThread::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL Renderer: Renderer"));
    FThreadID.store(std::this_thread::get_id());
    MaskFPUExceptions();
    Execute_Finished.store(false);
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    while (!Terminate_Signal.load()) {
        try {
            // Caught per pass: one failing frame does not end the thread.
            OnePass();
        } catch (...) {
            renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.Execute exception: ") +
                            ExceptionText(std::current_exception()));
            // The failure may have come anywhere in the pass, so the lock is given back and the
            // events others wait for are set. The cached busy state is set to true because the
            // real one is unknown, which also keeps a paused transport from being throttled.
            FinishRenderFrame();
            R->RendererIsIdle_Event.Set();
            FRenderTimerIsInactive_Event.Set();
            R->RendererRenderedNextFrame_Event.Set();
            R->QuerysAvailable.store(false);
            R->FAnyObjectLoadingOrBusy_Cached.store(true);
            // A failure that repeats would otherwise fill the log at full speed; skipped at the
            // end so the destructor's join is not delayed.
            if (!Terminate_Signal.load()) R->FEnvironment.Clock.SleepMS(1000);
        }
    }
    renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.Execute: Finished"));
    // After the last pass nobody would set these events again, so threads waiting for the loop are
    // let go here. Execute_Finished comes last, when the loop no longer touches them.
    FFrameLock.Unlock();
    InActive_Because_CriticalSection_Complete_Event.Set();
    FRenderTimerIsInactive_Event.Set();
    R->RendererRenderedNextFrame_Event.Set();
    Execute_Finished.store(true);
}

void TQMX_D3D_RenderTimerThread::OnePass() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // A pass starts without the frame lock, whatever way the one before ended.
    FFrameLock.Unlock();
    if (!FRenderTimerEnabled_Event.IsSet()) R->RendererIsIdle_Event.Set();
    // Parked while the main thread holds the complete lock.
    while (R->CompleteLockHeld() && !Terminate_Signal.load()) {
        // Tells the holder of the complete lock that this thread is outside any frame. It is
        // repeated each round, and the wait is limited to 100 ms so that termination is noticed
        // too.
        InActive_Because_CriticalSection_Complete_Event.Set();
        R->RendererIsIdle_Event.Set();
        FRenderTimerIsInactive_Event.Set();
        R->FCriticalSectionCompleteAvailable_Event.WaitFor(100);
    }
    InActive_Because_CriticalSection_Complete_Event.Reset();
    R->FAdapterReadyEvent.Set();
    CheckPriority();

    // Either event lets the pass go on. A negative answer means neither came within the second,
    // and the pass then ends as idle.
    const int woken =
        TQMX_ManualResetEvent::WaitForEither(FRenderTimerEnabled_Event, FRenderTimerForceARun_Event, 1000);
    const bool updatedAndWaiting = R->WaitFor_UpdatedAndWaiting_Event();
    // A hidden application still draws if a caller waits for an updated frame; a hidden render
    // window does not draw in either case.
    if (woken < 0 || R->CompleteLockHeld() || Terminate_Signal.load() ||
        (!updatedAndWaiting && !R->FRenderApplicationIsVisible.load()) || !R->FRenderWindowIsVisible.load()) {
        IdleOrBlocked(false);
        return;
    }
    const TTransportServices& transport = TransportServices();
    if (ApplicationFormClosed.load() || R->FRenderingBlocked.load() || !CallOr(transport.TransportExists, false)) {
        IdleOrBlocked(true);
        return;
    }
    // From here on the timer counts as active, so each way out of the pass has to set this event
    // again.
    FRenderTimerIsInactive_Event.Reset();

    // Stopped-mode throttle.
    TQMX_StoppedModeInput in;
    in.NowMS = R->FEnvironment.Clock.NowMS();
    in.TransportStopped = QMX_TransportStandsForThrottle(CallOr(transport.TransportStatus, msStopped),
                                                         R->FAnyObjectLoadingOrBusy_Cached.load());
    in.TransportLoading = CallOr(transport.ProjectIsLoading, false);
    in.UnloadAll = R->UnloadAll();
    in.LoaderIdle = R->FObjectLoaderThread && R->FObjectLoaderThread->ObjectLoaderIsIdle_Event.IsSet();
    in.NoObjectToLoad = R->FObjectLoaderThread && R->FObjectLoaderThread->NoObjectToLoad_Event.IsSet();
    in.LastStatusChangedMS = CallOr(transport.LastStatusChangedMS, int64_t{0});
    // Both positions are written by DrawFrame, so this compares the last two frames begun, not the
    // transport's position now.
    in.PictureStandsStill = R->FOldPlayPosition == R->FActualPlayPosition;
    in.StoppedModeFPS = R->StoppedModeFPS();
    int64_t slow = R->TimeForSlowSpeedRendering.load();
    // The waiting itself happens inside this call, up to one stopped-mode frame time. True means
    // the throttle is still on, not that there is nothing to draw; StoppedFrameIsDue decides that.
    const bool idle = QMX_StoppedModeThrottle(
        in, slow, [R](uint32_t WaitingTimeMS) { return R->SlowSpeedRendering_WaitForBREAK(WaitingTimeMS); });
    R->TimeForSlowSpeedRendering.store(slow);
    if (idle) R->RendererIsIdle_Event.Set();

    if (!idle && PlayingStillWait(updatedAndWaiting)) {
        // The picture on the screen stays; the next pass draws a frame.
        R->FAdapterReadyEvent.Set();
        R->RendereringBlocked_Event.Set();
        return;
    }

    bool changed = true;
    if (!StoppedFrameIsDue(idle, updatedAndWaiting, changed)) {
        // The standing picture stays as it was drawn.
        FRenderTimerIsInactive_Event.Set();
        R->FAdapterReadyEvent.Set();
        R->RendereringBlocked_Event.Set();
        return;
    }
    // Taken before drawing: an input that changes during the frame then differs from the stored
    // key, and the next pass draws again.
    const uint64_t key = PictureInputsKey();
    const uint64_t frameBefore = R->FrameNr();
    DrawFrame();
    // A frame counts as drawn only if the frame number moved on and no new initialisation is
    // wanted; otherwise the next throttled pass tries again.
    FStoppedFrameDrawn = R->FrameNr() != frameBefore && !R->NeedsToInitialize();
    if (FStoppedFrameDrawn) FLastFrameDrewObjects = R->FFrameCounts.Objects.load() > 0;
    FDrawnInputsKey = key;
    FLastDrawnMS = in.NowMS;
    // A change starts the settling anew. The count stops at the limit, where the rule needs
    // nothing more from it.
    FFramesSinceChange = changed ? 0 : std::min(FFramesSinceChange + 1, cStoppedPictureSettleFrames);
    FPlayingUnchangedFrames = FStoppedFrameDrawn && FLastFrameUnchanged
                                  ? std::min(FPlayingUnchangedFrames + 1, cStoppedPictureSettleFrames)
                                  : 0;
}

// Shared by the stopped and the playing rule. It looks at what can alter the picture without a new
// input, such as video, loading, a freeze, fades or on-screen texts. A new effect that runs by
// itself has to be added here, or its frames are skipped while the picture stands.
bool TQMX_D3D_RenderTimerThread::PictureMovesByItself(bool UpdatedAndWaiting) const {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const int64_t nowMS = R->FEnvironment.Clock.NowMS();
    const TMainWindowServices& mainWindow = MainWindowServices();
    // Or wait for a video frame still on its way.
    return UpdatedAndWaiting || R->InfoMode() || R->GetVideoPlaybackActive() > 0 || FLastFrameTookVideo ||
           R->FAnyObjectLoadingOrBusy_Cached.load() || R->FFreezeScreenInProgress.load() ||
           R->FFreezeScreenRequested.load() || R->FBlendOutScreenToggled.load() || R->FBlendStartTime.load() != 0 ||
           R->FLogoFadeFactor.load() >= 0 || (mainWindow.OnScreenSpeedShown && mainWindow.OnScreenSpeedShown(nowMS)) ||
           (mainWindow.OnScreenVolumeText && !mainWindow.OnScreenVolumeText(nowMS).isEmpty());
}

// True means the pass has waited instead of drawing. It needs a last frame that was drawn and left
// the picture unchanged, and a hold time reported by the scene.
bool TQMX_D3D_RenderTimerThread::PlayingStillWait(bool UpdatedAndWaiting) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_PlayingStillInput in;
    in.Playing = CallOr(TransportServices().TransportStatus, msStopped) == msPlaying;
    in.FrameUnchanged = FStoppedFrameDrawn && FLastFrameUnchanged;
    in.UnchangedFrames = FPlayingUnchangedFrames;
    in.SceneHoldsMS = FSceneHoldsMS;
    // Leaves early so that frames which cannot wait do not pay for the queries below.
    if (!in.Playing || !in.FrameUnchanged || in.SceneHoldsMS <= 0) return false;
    // The scene stands; so must what the renderer lays over it. Drawn
    // objects that move by themselves (the live clock) leave no frame
    // unchanged.
    in.PictureMovesOnItsOwn = PictureMovesByItself(UpdatedAndWaiting);
    const int32_t rate = R->CurrentDisplayMode().RefreshRate;
    // An unknown rate or one above 1000 counts as 60. The interval is rounded up: 60 Hz gives 17
    // ms, 50 Hz gives 20 ms.
    const int64_t hz = rate > 0 && rate <= 1000 ? rate : 60;
    in.RefreshIntervalMS = (1000 + hz - 1) / hz;
    const int64_t wait = QMX_PlayingStillWaitMS(in);
    if (wait <= 0) return false;
    // Used up: the next pass cannot wait on the same answer and has to draw, and DrawFrame then
    // asks the scene again.
    FSceneHoldsMS = 0;
    PlayingStillWaits.fetch_add(1, std::memory_order_relaxed);
    // Nothing is drawn meanwhile: the timer may be switched off at once.
    FRenderTimerIsInactive_Event.Set();
    // A break (status, jump, exposure, freeze, a request to evaluate again)
    // or the complete lock ends it, and so does an edit, an update asked for
    // or live input, looked for once a refresh: it is drawn on the refresh
    // it came in, as without the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    // Sleeps in slices of at most one refresh against a fixed end, so late wake-ups do not add up.
    // A wait of 100 ms at 17 ms takes about five full slices and a shorter last one.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        const auto slice = uint32_t(std::min<int64_t>(left, in.RefreshIntervalMS));
        if (TQMX_ManualResetEvent::WaitForEither(R->FSlowSpeedRendering_BreakEvent, FRenderTimerForceARun_Event,
                                                 slice) >= 0)
            break;
        // Asked after each slice that ran out; when the scene no longer stands, the wait ends and
        // the next pass draws the change.
        if (R->EvSceneHoldStands && !R->EvSceneHoldStands(this)) break;
    }
    // Also true after a break: the caller then returns, and the next pass begins with fresh checks
    // of locks and visibility.
    return true;
}

// Condenses the inputs that change the picture without moving it by themselves. An input missing
// here would show on a stopped picture only with the next periodic refresh. The volume text goes
// in by its hash, so a changed text gives another key as long as the hashes differ.
uint64_t TQMX_D3D_RenderTimerThread::PictureInputsKey() const {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    uint64_t key = QMX_MixPictureKey(0, uint64_t(R->GlobalInitializationsCount()));
    key = QMX_MixPictureKey(key, uint64_t(R->FUsed_SwapChains.load()));
    key = QMX_MixPictureKey(key, R->FMainThreadPictureTag.load());
    key = QMX_MixPictureKey(key, uint64_t(R->FBlendOutScreen.load()));
    const int64_t nowMS = R->FEnvironment.Clock.NowMS();
    const TMainWindowServices& mainWindow = MainWindowServices();
    const QString volume = mainWindow.OnScreenVolumeText ? mainWindow.OnScreenVolumeText(nowMS) : QString();
    key = QMX_MixPictureKey(key, qHash(volume));
    key = QMX_MixPictureKey(key, uint64_t(mainWindow.OnScreenSpeedShown && mainWindow.OnScreenSpeedShown(nowMS)));
    return key;
}

// Changed reports a real change apart from a frame that is due only for settling or refresh, so
// the caller restarts the settling count just for the former. Unthrottled frames count as changed,
// and a throttle that begins therefore still draws its settling frames.
bool TQMX_D3D_RenderTimerThread::StoppedFrameIsDue(bool Throttled, bool UpdatedAndWaiting, bool& Changed) {
    Changed = true;
    if (!Throttled) return true;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_StoppedFrameInput in;
    in.Throttled = true;
    const int64_t nowMS = R->FEnvironment.Clock.NowMS();
    // Drawn objects may follow the live clock (shaders, model animations).
    in.PictureMovesOnItsOwn = FLastFrameDrewObjects || PictureMovesByItself(UpdatedAndWaiting);
    in.InputsKey = PictureInputsKey();
    in.FrameDrawn = FStoppedFrameDrawn;
    in.DrawnInputsKey = FDrawnInputsKey;
    in.NowMS = nowMS;
    in.LastDrawnMS = FLastDrawnMS;
    in.FramesSinceChange = FFramesSinceChange;
    Changed = in.PictureMovesOnItsOwn || !in.FrameDrawn || in.InputsKey != in.DrawnInputsKey;
    return QMX_StoppedFrameIsDue(in);
}

void TQMX_D3D_RenderTimerThread::IdleOrBlocked(bool Blocked) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // Shown again or unblocked, the picture is drawn afresh.
    FStoppedFrameDrawn = false;
    R->FScene_PresentedPictureLost.store(true);
    // Gives the lock back before the events are set, so that a thread woken by them can take it.
    FinishRenderFrame();
    R->RendererIsIdle_Event.Set();
    FRenderTimerIsInactive_Event.Set();
    R->RendererRenderedNextFrame_Event.Set();
    if (Blocked) R->RendereringBlocked_Event.Set();
    R->QuerysAvailable.store(false);
    R->FAnyObjectLoadingOrBusy_Cached.store(true);
    // The enabling event may stay set while the window is hidden or rendering is blocked; without
    // this pause the loop would spin on a processor.
    R->FEnvironment.Clock.SleepMS(1);
}

// If the frame cannot begin, it skips to the events at the end. Inside, failures are caught step
// by step, so that a frame whose preparation or drawing failed is still ended.
void TQMX_D3D_RenderTimerThread::DrawFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TQMX_RendererClock& clock = R->FEnvironment.Clock;
    TQMX_RenderFrameStatistics& S = R->FStatistics;
    // A frame that fails before the scene has answered must not leave an older hold time for
    // PlayingStillWait.
    FSceneHoldsMS = 0;
    if (BeginRenderFrame()) {
        try {
            // Arms FinishRenderFrame: its first call after this counts the frame, the later ones
            // only release the lock.
            FrameFinishedSignalled = false;
            R->FrameWillBeComplete.store(false);
            R->RendereringBlocked_Event.Reset();
            R->FAdapterReadyEvent.Reset();
            R->QuerysAvailable.store(true);
            // The back-buffer and viewport check joins here with the
            // viewports.
            const TQMX_RenderFrameBackend& frame = R->FEnvironment.Frame;
            // Without a FrameBegin function the frame counts as failed: the scene part is left
            // out, while the end of the frame still runs.
            const HRESULT begun = frame.FrameBegin ? frame.FrameBegin() : E_FAIL;
            FrameBegun = !Failed(begun);
            if (FrameBegun) {
                // The wait below still measures from the start of the frame before, so
                // RenderTime_FrameBegin may be overwritten only after it.
                S.RenderTime_FrameBeginOld = S.RenderTime_FrameBegin;
                SleepUntilNextRefresh();
                R->RendererIsIdle_Event.Reset();
                S.RenderTime_FrameBegin = clock.NowMicros();
                // Freeze and black screen: the factors of this frame.
                R->FreezeScreen_FrameBegin(S.RenderTime_FrameBegin / 1000);
                R->FObjectsToDrawWhichAreNotLoadedYet.store(0);
                R->FFrameCounts.Reset();
                // OpenVR: a new frame fetches the head's view once (both
                // calls do nothing while VR is not active).
                if (R->FZEL_OpenVR_Manager) {
                    R->FZEL_OpenVR_Manager->UpdateEyeViewMatrixes(true, nullptr);
                    R->FZEL_OpenVR_Manager->UpdateEyeViewMatrixes(false, nullptr);
                }
                WaitedForUpdate = false;
                R->FOldPlayPosition = R->FActualPlayPosition;
                const TTransportServices& transport = TransportServices();
                // Without a transport function the position stays as it was, which reads as a
                // standing picture.
                R->FActualPlayPosition = CallOr(transport.UpdatePlayPosition, R->FActualPlayPosition.load());
                R->SetLiveClockPositionForCurrentFrame(CallOr(transport.LiveClockPosition, int64_t{0}));
                try {
                    // The scene is prepared first, because its hold time is asked for the state it
                    // has then. A failure is logged and the frame goes on with what is there.
                    if (R->EvPrepareScene) R->EvPrepareScene(this);
                    if (R->EvSceneHoldsMS) FSceneHoldsMS = R->EvSceneHoldsMS(this);
                } catch (...) {
                    renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.EvPrepareScene exception: ") +
                                    ExceptionText(std::current_exception()));
                }
                int32_t busy = 0, unready = 0;
                const bool anyBusy = R->AnyObjectLoadingOrBusy(0, true, &busy, &unready);
                R->FAnyObjectLoadingOrBusy_Cached.store(anyBusy);
                R->FCollectorMaxNumObjectsBusy.store(std::max(R->FCollectorMaxNumObjectsBusy.load(), busy));
                R->FCollectorMaxNumObjectsOutOfSync.store(
                    std::max(R->FCollectorMaxNumObjectsOutOfSync.load(), unready));
                // Set only when a caller waits and nothing is loading or busy; the handover at the
                // end of the frame reads it to decide whether this picture may be given out.
                if (R->WaitFor_UpdatedAndWaiting_Event() && !anyBusy) R->FrameWillBeComplete.store(true);
                // The due video frames reach their textures before the scene
                // draws them (never waiting).
                if (IVideoObjectsManager* videos = R->VideoObjectsManager()) {
                    try {
                        uint32_t videoWait = 0;
                        FLastFrameTookVideo = videos->RenderNewVideoFrames(videoWait, false);
                        R->FScene_VideoWrites = videos->DestinationWrites();
                        // The scene reads the frames once they are written
                        // (a head shown as its texture holds it keeps what
                        // it read).
                        if (TQMX_D3D12_Renderer_CommandManager* graphics = R->FD3D12_CommandManager_Graphics)
                            videos->OrderDestinationWritesBefore(graphics->CommandQueue());
                    } catch (...) {
                        renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.RenderNewVideoFrames exception: ") +
                                        ExceptionText(std::current_exception()));
                    }
                }
                S.RenderTime_FrameBeginRendering = clock.NowMicros();
                Presented = false;
                if (R->FUsed_SwapChains.load() > 0 && R->RendererInitialized() && !R->NeedsToInitialize()) {
                    try {
                        // A missing RenderScene function and one that answers false lead to the
                        // same request for a new initialisation.
                        if (!(frame.RenderScene && frame.RenderScene()))
                            R->ForceReInitialize(QStringLiteral("Renderthread: RenderScene failed"), false, false,
                                                 false, 0);
                    } catch (...) {
                        renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.RenderScene exception: ") +
                                        ExceptionText(std::current_exception()));
                    }
                } else if (!R->NeedsToInitialize()) {
                    R->ForceReInitialize(QStringLiteral("Renderthread: Renderer not initialized or error"), false,
                                         false, false, 0);
                }
            }
        } catch (...) {
            renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.Execute exception: ") +
                            ExceptionText(std::current_exception()));
        }
        // Frame end, also after a failure above.
        EndRenderFrame();
        S.RenderTime_FrameEnd = clock.NowMicros();
        if (R->WaitFor_UpdatedAndWaiting_Event()) {
            WaitedForUpdate = true;
            // An incomplete frame is not announced unless that is allowed; the caller keeps
            // waiting, and a later frame tries again.
            if (R->FrameWillBeComplete.load() || R->FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame.load()) {
                // The lock is released before the caller is told, since it may need it. The event
                // is then set again every 100 ms until the caller confirms, stops waiting, takes
                // the complete lock, or the thread is to end.
                FinishRenderFrame();
                R->RendererUpdated_Event.Set();
                while (!R->RendererUpdatedAndWaiting_Event.WaitFor(100) && R->WaitFor_UpdatedAndWaiting_Event() &&
                       !R->CompleteLockHeld() && !Terminate_Signal.load())
                    R->RendererUpdated_Event.Set();
                R->RendererUpdatedAndWaiting_Event.Reset();
            }
            R->RendererUpdated_Event.Reset();
        }
        FLastFrameUnchanged = R->FScene_FrameUnchanged;
        if (R->FPresentRenderedFrames.load()) PresentAndStatistics();
    }
    // Needed for the ways that have not finished the frame yet; after the handover above it
    // changes nothing more.
    FinishRenderFrame();
    R->FAdapterReadyEvent.Set();
    R->RendereringBlocked_Event.Set();
    R->RendererIsIdle_Event.Set();
    // The offscreen target's pace, outside the rendering lock.
    R->WaitForOffscreenPace();
}

// Spaces frame starts by the display's refresh. It must be called while RenderTime_FrameBegin
// still holds the start of the previous frame.
void TQMX_D3D_RenderTimerThread::SleepUntilNextRefresh() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TQMX_RendererClock& clock = R->FEnvironment.Clock;
    TQMX_RenderFrameStatistics& S = R->FStatistics;
    // With v-sync a frame starts one refresh interval (plus the setting's
    // offset) after the last one began, whatever the swap chain's present
    // waits for (a virtual server's does not wait). The offscreen target
    // paces its presents itself.
    if (!R->FVSync || !R->PresentsIntoWindow() || R->WaitFor_UpdatedAndWaiting_Event() ||
        (R->FZEL_OpenVR_Manager && R->FZEL_OpenVR_Manager->Active()) || !R->FRenderWindowIsVisible.load() ||
        !R->FRenderApplicationIsVisible.load() || !R->FRenderSleepTime_Always_ON.load())
        return;
    const int32_t rate = R->CurrentDisplayMode().RefreshRate;
    const int64_t interval = 1000000 / int64_t(rate > 0 && rate <= 1000 ? rate : 60);
    const int64_t offset = R->FRenderSleepTime_Always.load();
    // Such an offset would put the target at or before the last start, and the first frame has no
    // start to count from.
    if (offset <= -interval || S.RenderTime_FrameBegin <= 0) return;
    const int64_t start = clock.NowMicros();
    // With a last start at 1000000, 60 Hz (16666) and an offset of -2000, the target is 1014666.
    const int64_t target = S.RenderTime_FrameBegin + interval + offset;
    // A frame that came late starts at once. After a frame that left the
    // picture as it was the start need not be exact: the wait sleeps only,
    // rather than yielding its last moment away on a processor.
    if (target <= start || target > start + interval) return;
    clock.WaitUntilMicros(target, Terminate_Signal, !FLastFrameUnchanged);
}

void TQMX_D3D_RenderTimerThread::WaitForVerticalBlank() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!R->FSyncToRasterStatus.load() || !R->FVSync || R->WaitFor_UpdatedAndWaiting_Event() ||
        (R->FZEL_OpenVR_Manager && R->FZEL_OpenVR_Manager->Active()) || !R->PresentsIntoWindow()) {
        // Forgets the anchor, so the next stretch with raster sync counts from its own first
        // present and not from an old one.
        FRasterAnchor = 0;
        return;
    }
    const TQMX_RendererClock& clock = R->FEnvironment.Clock;
    const TQMX_RendererDisplayMode mode = R->CurrentDisplayMode();
    const int64_t interval =
        1000000 / int64_t(mode.RefreshRate > 0 && mode.RefreshRate <= 1000 ? mode.RefreshRate : 60);
    const int64_t now = clock.NowMicros();
    // The window system tells no scan line: the blanks are counted from the
    // first present of this stretch at the display's rate.
    if (!FRasterClockLogged) {
        FRasterClockLogged = true;
        renderThreadLog(
            QStringLiteral("Renderer: the display reports no raster position; the vertical retrace is "
                           "taken from its refresh rate"));
    }
    // The first call of a stretch sets the anchor to now and, without an offset, waits one whole
    // interval.
    if (FRasterAnchor <= 0) FRasterAnchor = now;
    const int64_t target =
        QMX_NextRasterTime(now, FRasterAnchor, interval, R->FSyncToRasterStatusOffset.load(), mode.Height);
    clock.WaitUntilMicros(target, Terminate_Signal);
}

void TQMX_D3D_RenderTimerThread::PresentAndStatistics() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TQMX_RendererClock& clock = R->FEnvironment.Clock;
    TQMX_RenderFrameStatistics& S = R->FStatistics;
    // With v-sync the frame is handed over before the raster wait.
    if (R->FVSync) Internal_Present();
    WaitForVerticalBlank();
    // Does nothing if the v-sync branch has already presented, because Internal_Present works once
    // per frame; without v-sync this is the present.
    Internal_Present();
    R->RendererIsIdle_Event.Set();
    R->FAdapterReadyEvent.Set();
    QMX_UpdateFrameStatistics(S);
    // The statistics belong to this thread; other threads get the rates from these atomics.
    R->FRenderAverageFPS.store(S.RenderAverageFPS);
    R->FRenderMinFPS.store(S.RenderMinFPS);
    R->FRenderMaxFPS.store(S.RenderMaxFPS);
    // A target of -1 means no limit. It is stored either way, and only a target from 0 up is
    // waited for.
    const int64_t target = QMX_FrameRateLimitTarget(S.RenderTime_FrameBegin, R->FRenderFPS_LimitEnabled.load(),
                                                    R->RenderFPS_LimitIntervall(), WaitedForUpdate);
    R->TimeToWaitForNextFrame = target;
    if (target >= 0) clock.WaitUntilMicros(target, Terminate_Signal);
}

// The first matching case wins: a closed form or a caller waiting for an update gives tpLower even
// when the transport is stopped. A throttled or stopped renderer gets tpIdle, and otherwise the
// set priority holds. It is applied only if it differs from what this thread or the renderer has
// noted.
void TQMX_D3D_RenderTimerThread::CheckPriority() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TThreadPriority wanted;
    if (ApplicationFormClosed.load() || R->WaitFor_UpdatedAndWaiting_Event())
        wanted = tpLower;
    else if (R->TimeForSlowSpeedRendering.load() != 0 ||
             CallOr(TransportServices().TransportStatus, msStopped) == msStopped)
        wanted = tpIdle;
    else
        wanted = R->FRendererPriority.load();
    if (FPriority.Applied() != wanted || R->FActualPriority.load() != wanted) {
        FPriority.Apply(wanted);
        R->FActualPriority.store(wanted);
    }
}

// False means no frame in this pass. The lock may still be held then, for instance when the device
// is not ready; DrawFrame's closing FinishRenderFrame releases it.
bool TQMX_D3D_RenderTimerThread::BeginRenderFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    FrameBegun = false;
    // Waits at most 100 ms, so a thread that holds the lock for long delays the loop but does not
    // stop it.
    if (!FFrameLock.OwnsLock() && !FFrameLock.TryLock(R, 100)) return false;
    // A block set while this pass was on its way: no frame (the blocking
    // setter waits for this lock).
    if (R->FRenderingBlocked.load()) return false;
    // A freeze asked for before this frame is captured by it.
    R->FOffscreenPaceBreakEvent.Reset();
    const bool ready = R->DeviceReadyForFrames();
    R->RendererRenderedNextFrame_Event.Reset();
    return ready;
}

// May be called repeatedly and from every way out. The release list is worked off for the current
// frame number before that number moves on; the other order would release against the next frame.
void TQMX_D3D_RenderTimerThread::FinishRenderFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    FFrameLock.Unlock();
    if (!FrameFinishedSignalled) {
        FrameFinishedSignalled = true;
        if (R->FInterfacesToReleaseList) R->FInterfacesToReleaseList->ForceReleaseToCurrentFrameNr();
        std::atomic_ref<uint64_t>(R->RenderFrameNr).fetch_add(1);
    }
}

void TQMX_D3D_RenderTimerThread::EndRenderFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (FrameBegun) {
        // Cleared before the calls, so a FrameEnd that throws is not run a second time for the
        // same frame.
        FrameBegun = false;
        if (R->FEnvironment.Frame.FrameEnd) R->FEnvironment.Frame.FrameEnd();
        // Freeze screen: the capture of this frame is confirmed.
        R->FreezeScreen_FrameEnd(R->FStatistics.RenderTime_FrameBegin / 1000);
    }
    try {
        // Runs even if the frame did not begin; its exceptions stay here so that the handover and
        // the closing events still follow.
        if (R->EvFinishedRendering) R->EvFinishedRendering(this);
    } catch (...) {
        renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.EvFinishedRendering exception: ") +
                        ExceptionText(std::current_exception()));
    }
}

void TQMX_D3D_RenderTimerThread::Internal_Present() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // Set before the present is tried, so a failed one is not repeated within the same frame.
    if (Presented) return;
    Presented = true;
    const TQMX_RendererClock& clock = R->FEnvironment.Clock;
    const int64_t before = clock.NowMicros();
    HRESULT result = 1;
    try {
        if (R->FEnvironment.Frame.Present) {
            result = R->FEnvironment.Frame.Present();
            // A window resized or minimised under its swap chain: the
            // present's own step already asked for a new one; neither an
            // error nor a reason to pause the frames.
            if (Failed(result) && result != GPU_ERROR_SWAPCHAIN_OUT_OF_DATE) {
                DXCheckResult(result, false, false, QStringLiteral("Internal_Present: DXGI_SwapChain.Present()"));
                if (result == DXGI_ERROR_DEVICE_RESET) {
                    // The mark for a lost device is set before the new initialisation is asked
                    // for. The field is a plain bool, so it is written through an atomic
                    // reference.
                    std::atomic_ref<bool>(R->FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR).store(true);
                    R->ForceReInitialize(QStringLiteral("Internal_Present: Error: Device reset"), true, false, false,
                                         0);
                } else if (result == DXGI_ERROR_DEVICE_HUNG) {
                    std::atomic_ref<bool>(R->FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR).store(true);
                    R->ForceReInitialize(QStringLiteral("Internal_Present: Error: Device hung"), true, true, false, 0);
                } else if (result == DXGI_ERROR_DEVICE_REMOVED) {
                    std::atomic_ref<bool>(R->FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR).store(true);
                    R->ForceReInitialize(QStringLiteral("Internal_Present: Error: Device removed"), true, true, false,
                                         0);
                } else {
                    // Other errors ask for no new device; the pause keeps a present that goes on
                    // failing from running at full speed.
                    clock.SleepMS(1000);
                }
            }
        }
        // OpenVR: the frame's eye images go to the compositor.
        result = R->OpenVR_SubmitEyes(result);
    } catch (...) {
        renderThreadLog(QStringLiteral("TQMX_D3D_RenderTimerThread.Internal_Present exception: ") +
                        ExceptionText(std::current_exception()));
        clock.SleepMS(1000);
    }
    // Reached after success and failure alike, so threads waiting for the next frame are woken and
    // the statistics get an end mark for this frame.
    R->FPresentResult = result;
    R->PulseRenderedNextFrameEvent();
    R->FStatistics.RenderTime_FrameEndBehindPresent = clock.NowMicros();
    Q_UNUSED(before);
}
