// The renderer object and its threads on a test clock: re-initialisation
// requests, the initialisation run and its retry, the complete lock, the
// rendering block, the frame-rate limit on the render thread, the reference
// list, the controls and the teardown.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_D3D_Renderer_Unit.h"

#include <QThread>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;
using rendertest::TestObject;

// The hold-offs run on the test clock, so the test steps to each boundary instead of sleeping.
// With T as the time of construction, the first attempt is due at T + 500; its failure at that
// moment makes the next one due at T + 2500.
TEST_F(RendererTest, ANewRendererAsksForItsFirstInitialisationAndRetriesAFailedOneAfterItsHoldOff) {
    zeltest::LogCapture log;
    MakeRenderer(false);
    EXPECT_EQ(GlobalRenderer.load(), Renderer.get());
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Force Re-Init (Changed WFG mode)")));

    const int64_t now = FClock.Clock().NowMS();
    // Not before its 500 ms.
    Renderer->IdleAction(now);
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 0);
    FClock.AdvanceMS(500);
    // The time passed in is exactly T + 500: a hold-off counts as over when its end is reached,
    // not one millisecond later.
    Renderer->IdleAction(FClock.Clock().NowMS());
    // The counter goes up with a failed run too; it tells attempts, not successes.
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 1);
    EXPECT_FALSE(Renderer->RendererInitialized());
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    // A failed run has to undo what it set on the way in: the two "initializing" states and the
    // complete lock. Otherwise the retry would start with the renderer still marked busy or
    // locked.
    EXPECT_FALSE(Renderer->GetRenderer_Initializing());
    EXPECT_FALSE(RendererInitializeActive.load());
    EXPECT_FALSE(Renderer->CompleteLockHeld());
    // The list's contains() compares whole entries, so each text below must match a complete log
    // line, including the blank at the end of "Windowed... ".
    const QStringList lines = zeltest::LogCapture::Texts();
    for (const char* line :
         {"IdleAction: Renderer initialize...", "Renderer_Initialize: Windowed... ",
          "Renderer_Initialize: device creation not ready", "Force Re-Init (Renderer_Initialize: FAILED -> Retry)",
          "Renderer_Initialize done: FAILED"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    // Matched only up to the error code (E_FAIL), so the rest of the message may change. The count
    // of 1 means that a single attempt logs its failure once.
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Renderer_Initialize: FAILED[ERROR [0x80004005")), 1);

    // The next attempt waits for the hold-off of 2 s.
    FClock.AdvanceMS(1999);
    // One millisecond short of the hold-off: the count staying at 1 here and reaching 2 after the
    // next step pins the boundary from both sides.
    Renderer->IdleAction(FClock.Clock().NowMS());
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 1);
    FClock.AdvanceMS(1);
    Renderer->IdleAction(FClock.Clock().NowMS());
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 2);
}

TEST_F(RendererTest, ASuccessfulInitialisationEnablesTheRenderTimerAndTheLoader) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    EXPECT_TRUE(Renderer->RendererInitialized());
    EXPECT_FALSE(Renderer->NeedsToInitialize());
    EXPECT_TRUE(Renderer->GetRenderer_TimerEnabled());
    EXPECT_TRUE(Renderer->ObjectLoaderThread()->FEnabled_Event.IsSet());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Initialize done: OK")));
    // Several scenes, not just one, show that the render thread goes on drawing by itself after
    // the initialisation.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() >= 3; }));
    // A device section that fails resets and retries.
    CreateDeviceResult.store(HRESULT(0x887A0005u));
    // The result stored above is DXGI_ERROR_DEVICE_REMOVED. The renderer is running with nothing
    // pending, so a new request is made before the run is called directly.
    Renderer->ForceReInitialize(QStringLiteral("test"), true, false, false, 0);
    const int64_t before = FClock.Clock().NowMS();
    EXPECT_FALSE(Renderer->Renderer_Initialize());
    EXPECT_FALSE(Renderer->RendererInitialized());
    EXPECT_FALSE(Renderer->GetRenderer_TimerEnabled());
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    // Only a lower bound: the clock may move on between reading "before" and the failure, and the
    // hold-off of 2000 ms counts from the failure.
    EXPECT_GE(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), before + 2000);
}

TEST_F(RendererTest, EachFrameTakesTheLiveClockOfStreamZeroInSeconds) {
    // The values from a position (100-ns units): seconds (whole
    // milliseconds), their fraction, sine and cosine of seconds x pi.
    MakeRenderer(false);
    // Positions are first cut to whole milliseconds. 10'019'999 units are 1001.9999 ms, so 1001 ms
    // remain: 1.001 s, fraction 0.001, and sin(1.001 pi) is about -0.0031416. 25'000'000 units
    // give 2.5 s, where sin(2.5 pi) is 1 and the cosine 0.
    const struct {
        int64_t Position;
        double Seconds;
        float Fraction, Sin, Cos;
    } rows[] = {{0, 0, 0, 0, 1},
                {25'000'000, 2.5, 0.5f, 1, 0},
                {10'019'999, 1.001, 0.001f, -0.0031416f, -0.999995f},
                {-5'000'000, -0.5, -0.5f, -1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Position);
        Renderer->SetLiveClockPositionForCurrentFrame(r.Position);
        EXPECT_DOUBLE_EQ(Renderer->LiveClockPositionS_ForCurrentFrame(), r.Seconds);
        // The fraction keeps the sign of the position: -0.5 s gives -0.5, not 0.5.
        EXPECT_NEAR(Renderer->LiveClockPositionS_ForCurrentFrame_ZeroToOne(), r.Fraction, 1e-5);
        EXPECT_NEAR(Renderer->LiveClockPositionS_ForCurrentFrame_Sin(), r.Sin, 1e-5);
        EXPECT_NEAR(Renderer->LiveClockPositionS_ForCurrentFrame_Cos(), r.Cos, 1e-5);
    }
    // A running renderer takes the stream's position at each frame's begin,
    // before the scene is drawn.
    Renderer.reset();
    // Atomic because the render thread reads it through the transport service while this thread
    // changes it.
    std::atomic<int64_t> live{30'000'000};
    TQMX_RendererEnvironment env = Environment(true);
    // Takes the current set of services and replaces just the live clock, so the others stay as
    // they were. It is in place before the renderer is built and draws its first frame.
    TTransportServices transport = TransportServices();
    transport.LiveClockPosition = [&live] { return live.load(); };
    SetTransportServices(transport);
    Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
    std::atomic<double> seen{-1};
    // The hook runs on the render thread and holds a plain pointer: the unique_ptr itself is
    // changed by this thread, and its reset() clears it before the renderer is destroyed. It is
    // set after the construction, which supplies the pointer, and before the initialisation, which
    // starts the frames.
    SceneHook = [&seen, r = Renderer.get()] { seen.store(r->LiveClockPositionS_ForCurrentFrame()); };
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    // 30'000'000 units are 3000 ms. This value and 4.75 below are exact in a double, so comparing
    // with == is sound.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return seen.load() == 3.0; }));
    live.store(47'500'000);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return seen.load() == 4.75; }));
    // The hook reads this body's variables: the render thread ends first.
    Renderer.reset();
}

TEST_F(RendererTest, ForceReInitializeAddsFlagsAndMovesTheEarliestTimeOnlyLater) {
    MakeRenderer(false);
    const int64_t now = FClock.Clock().NowMS();
    // Already pending from the constructor: false, the flags are added.
    EXPECT_FALSE(Renderer->ForceReInitialize(QStringLiteral("a"), true, false, false, 0));
    // Requests add up: this one passes false for the flag that "a" set, and both flags are still
    // set afterwards.
    EXPECT_FALSE(Renderer->ForceReInitialize(QStringLiteral("b"), false, true, false, 0));
    EXPECT_TRUE(RendererPeer::FNeedsTo_ReleaseDevice(*Renderer).load());
    EXPECT_TRUE(Renderer->NeedsTo_ReInitDXGI());
    EXPECT_FALSE(Renderer->NeedsTo_ReloadObjects());
    // The constructor's 500 ms stand, since now + 0 from "a" and "b" would be earlier. By the same
    // rule "c" moves the time to now + 3000 and "d" can't pull it back.
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), now + 500);
    Renderer->ForceReInitialize(QStringLiteral("c"), false, false, true, 3000);
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), now + 3000);
    Renderer->ForceReInitialize(QStringLiteral("d"), false, false, false, 0);
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), now + 3000);
    Renderer->SetNeedsToInitialize(false);
    // The result tells whether this call made the request pending. With the flag cleared just
    // before, it is true here, whereas "a" and "b" found one waiting.
    EXPECT_TRUE(Renderer->ForceReInitialize(QStringLiteral("e"), false, false, false, 0));
}

TEST_F(RendererTest, TheCompleteLockParksBothThreadsAndStopsFramesAndLoads) {
    MakeRunningRenderer();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Scenes() >= 2; }));
    std::vector<QString> loaded;
    std::mutex lock;
    TestObject object(QStringLiteral("obj"), 1, 0, &loaded, &lock);

    // Entering twice shows that the lock counts its entries, so it takes as many leaves to free
    // it.
    Renderer->EnterCriticalSection_Complete();
    Renderer->EnterCriticalSection_Complete();
    EXPECT_EQ(RendererPeer::Complete_CS_Counter(*Renderer).load(), 2);
    // Read without waiting: by the time Enter returns, both threads must already be parked, since
    // callers rely on that from the next line on.
    EXPECT_TRUE(Renderer->RenderThread()->InActive_Because_CriticalSection_Complete_Event.IsSet());
    EXPECT_TRUE(Renderer->ObjectLoaderThread()->InActive_Because_CriticalSection_Complete_Event.IsSet());
    // Gives the loader an object to load and sets its enabled event while the lock is held.
    // Without work waiting, an object that stays unloaded would prove nothing about the lock.
    Renderer->Reference_Add(&object);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    const size_t frames = Scenes();
    // Leaves a thread that isn't really parked enough time to draw or load, which the two checks
    // below would then notice.
    zeltest::RunEventsFor(300);
    EXPECT_EQ(Scenes(), frames);
    EXPECT_FALSE(object.FObjectLoaded.load());
    // The first leave keeps it held; the second frees both threads.
    Renderer->LeaveCriticalSection_Complete();
    EXPECT_TRUE(Renderer->CompleteLockHeld());
    zeltest::RunEventsFor(50);
    EXPECT_EQ(Scenes(), frames);
    Renderer->LeaveCriticalSection_Complete();
    EXPECT_FALSE(Renderer->CompleteLockHeld());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return object.FObjectLoaded.load(); }));
    // The list keeps the address of an object on this stack, so it has to be taken out before the
    // body ends.
    Renderer->Reference_Remove(&object);
}

TEST_F(RendererTest, TheCompleteLockIsRefusedOffTheMainThread) {
    zeltest::LogCapture log;
    MakeRenderer(false);
    // Both calls come from the foreign thread. The refused Enter must not count, and the Leave
    // after it must not take the counter to -1, which would upset the next entry from the main
    // thread.
    std::thread other([this] {
        Renderer->EnterCriticalSection_Complete();
        Renderer->LeaveCriticalSection_Complete();
    });
    other.join();
    EXPECT_EQ(RendererPeer::Complete_CS_Counter(*Renderer).load(), 0);
    EXPECT_FALSE(Renderer->CompleteLockHeld());
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("TQMX_D3D_Renderer.EnterCriticalSection_Complete error: Called from foreign thread")));
}

TEST_F(RendererTest, TheFrameRateLimitSpacesFrameBeginsByItsIntervalOnTheClock) {
    MakeRunningRenderer();
    // Eight scenes leave at least five gaps to check below, from the one between the third and
    // fourth scene onwards.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Scenes() >= 8; }));
    // The times are in microseconds: 1000 ms / 25 frames = 40 ms = 40000. This is a copy, so
    // frames drawn meanwhile don't disturb the loop.
    const std::vector<int64_t> times = SceneTimes();
    // The first frames may straddle the timer's start; the rest are 40 ms
    // of the clock apart (25 frames a second).
    for (size_t i = 3; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 40000) << i;
    // The statistics are the render thread's: read once it is inactive.
    Renderer->SetRenderer_TimerEnabled(false);
    EXPECT_FLOAT_EQ(RendererPeer::FStatistics(*Renderer).RenderTime_LastFPS, 25.0f);
    EXPECT_EQ(RendererPeer::FStatistics(*Renderer).RenderTime_Intervall_MS_Int, 40);
    // A lower bound, because the render thread may have drawn more frames between the copy of the
    // times and the switch-off.
    EXPECT_GE(Renderer->FrameNr(), times.size() - 1);
}

TEST_F(RendererTest, AStoppedTransportThrottlesTheRenderThreadAndABreakReleasesIt) {
    MakeRunningRenderer();
    FTransport.Moving.store(false);
    FTransport.Status.store(msStopped);
    // Dates the stop 10 s back on the test clock, so that it doesn't look like a change that has
    // just happened.
    FTransport.LastStatusChangedMS.store(FClock.Clock().NowMS() - 10000);
    // Stopped mode: one frame each second of the break wait.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return RendererPeer::TimeForSlowSpeedRendering(*Renderer).load() != 0; }));
    // A value other than 0 in the time awaited above marks the throttled state; at 0 the thread
    // runs at its normal rate again. Counting starts only once the throttle is on.
    const size_t frames = Scenes();
    Renderer->SlowSpeedRendering_Break();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
    // Playing again ends the throttle.
    FTransport.Status.store(msPlaying);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return RendererPeer::TimeForSlowSpeedRendering(*Renderer).load() == 0; }));
}

TEST_F(RendererTest, AStandingPictureIsDrawnAgainOnlyWhenItsInputsChange) {
    // Switches the same scene between a picture without objects and one with them while the
    // renderer runs. The hook reaches the renderer through the global pointer, since it is set
    // before the renderer exists.
    std::atomic<bool> drawsObjects{false};
    SceneHook = [&drawsObjects] {
        if (drawsObjects.load()) GlobalRenderer.load()->FrameCounts().Objects.fetch_add(1);
    };
    MakeRunningRenderer();
    Renderer->SetStoppedModeFPS(20);
    FTransport.Moving.store(false);
    FTransport.Status.store(msStopped);
    FTransport.LastStatusChangedMS.store(FClock.Clock().NowMS() - 10000);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return RendererPeer::TimeForSlowSpeedRendering(*Renderer).load() != 0; }));
    // The frames after the change settle, then the picture stands.
    size_t frames = Scenes();
    // Waits until one whole span passes without a new frame. The number of rounds is limited, so a
    // picture that keeps being drawn ends in the failed check below instead of a hang.
    for (int settling = 0; settling < 100; ++settling) {
        zeltest::RunEventsFor(200);
        if (Scenes() == frames) break;
        frames = Scenes();
    }
    zeltest::RunEventsFor(300);
    EXPECT_EQ(Scenes(), frames) << "an unchanged picture was drawn again";

    // What feeds the picture changed (an edit, the play position): drawn.
    RendererPeer::FMainThreadPictureTag(*Renderer).fetch_add(1);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
    // A break draws at once, as before.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        // The condition itself lets time pass and holds once a span brings no frame. The picture
        // must stand again first, or a late frame from the step before could be taken for the
        // effect of the break.
        const size_t before = Scenes();
        zeltest::RunEventsFor(300);
        return Scenes() == before;
    }));
    frames = Scenes();
    Renderer->SlowSpeedRendering_Break();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
    // An unchanged picture is drawn again after ten seconds.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        const size_t before = Scenes();
        zeltest::RunEventsFor(300);
        return Scenes() == before;
    }));
    frames = Scenes();
    FClock.AdvanceMS(cStoppedPictureRefreshMS);
    // The advance also aged the stop. Setting it back to 10 s ago leaves the age of the last drawn
    // picture as the thing that changed.
    FTransport.LastStatusChangedMS.store(FClock.Clock().NowMS() - 10000);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
    // The information texts change with every frame: drawn at the stopped
    // rate.
    Renderer->SetInfoMode(true);
    frames = Scenes();
    // More than five frames are asked for, because one or two could come from the switch itself;
    // only drawing that continues gets past that.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames + 5; }));
    // Off again before the objects are switched on, so that the frames counted next are due to the
    // objects alone.
    Renderer->SetInfoMode(false);
    // So does a picture with objects: they may follow the live clock or
    // wait for a video frame on its way.
    drawsObjects.store(true);
    frames = Scenes();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames + 5; }));
    // The hook reads a variable of this body, so the render thread has to end before that goes out
    // of scope.
    Renderer.reset();
}

TEST_F(RendererTest, BlockingRenderingReportsBlockedOnlyOnceTheFrameInFlightHasEnded) {
    std::atomic<bool> holdFrame{true}, inFrame{false};
    // Keeps the render thread inside a frame until the test lets it go, which makes "a frame in
    // flight" a state that can be held.
    SceneHook = [&] {
        inFrame.store(true);
        while (holdFrame.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inFrame.store(false);
    };
    MakeRunningRenderer();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return inFrame.load(); }));
    std::atomic<bool> blocked{false};
    // The call waits for the frame to end, and only this thread ends it through holdFrame. Made
    // from here, it would wait for something that could no longer happen.
    std::thread blocker([&] {
        Renderer->SetRenderingBlocked(true);
        blocked.store(true);
    });
    zeltest::RunEventsFor(100);
    EXPECT_FALSE(blocked.load());
    holdFrame.store(false);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return blocked.load(); }));
    blocker.join();
    // The order is what counts: once the blocking call has returned, the held frame must already
    // be over.
    EXPECT_FALSE(inFrame.load());
    const size_t frames = Scenes();
    zeltest::RunEventsFor(100);
    EXPECT_EQ(Scenes(), frames);
    EXPECT_TRUE(RendererPeer::RendereringBlocked_Event(*Renderer).IsSet());
    Renderer->SetRenderingBlocked(false);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Scenes() > frames; }));
}

TEST_F(RendererTest, LocksWaitsAndTextsBehaveAsOtherThreadsExpect) {
    MakeRenderer(false);
    // The rendering lock held by another thread: a try with 0 ms fails.
    std::atomic<bool> held{false}, release{false};
    // The lock is recursive, so a second entry from this thread would succeed; only a different
    // holder can make the try fail.
    std::thread holder([&] {
        Renderer->EnterCriticalSection_Rendering(0xFFFFFFFFu);
        held.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Renderer->LeaveCriticalSection_Rendering();
    });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(Renderer->EnterCriticalSection_Rendering(0));
    release.store(true);
    // Joined before the next try, so the holder has certainly left the lock by then.
    holder.join();
    EXPECT_TRUE(Renderer->EnterCriticalSection_Rendering(0));
    Renderer->LeaveCriticalSection_Rendering();

    EXPECT_FALSE(Renderer->WaitForObjectLoader_Idle(true, 1000));
    EXPECT_TRUE(Renderer->WaitForBlockedEvent(60000, true));
    // Without a device there is no next frame to wait for.
    EXPECT_FALSE(Renderer->WaitForNextFrameEvent(0));

    QString info;
    // An empty text adds neither itself nor a separator; the ", " appears only between two texts.
    Renderer->AddTextToInfoString(info, QString());
    EXPECT_EQ(info, QString());
    Renderer->AddTextToInfoString(info, QStringLiteral("a"));
    Renderer->AddTextToInfoString(info, QStringLiteral("b"));
    EXPECT_EQ(info, QStringLiteral("a, b"));
    Renderer->AddTextToFreeCameraInfos(QStringLiteral("old"));
    Renderer->AddTextToFreeCameraInfos(QStringLiteral("new"));
    // Camera texts go in at the front, each followed by a blank, so the newest comes first.
    EXPECT_EQ(Renderer->InfoStr_FreeCameras(), QStringLiteral("new old "));

    Renderer->SetRenderPriority(tpIdle);
    // Priorities have a floor: idle is raised to normal for the render thread, but only to lowest
    // for the object loader.
    EXPECT_EQ(Renderer->GetRenderPriority(), tpNormal);
    Renderer->SetObjectLoaderPriority(tpIdle);
    EXPECT_EQ(Renderer->GetObjectLoaderPriority(), tpLowest);
    Renderer->SetRenderSleepTime_MaxWFG(600000);
    EXPECT_EQ(Renderer->RenderSleepTime_MaxWFG(), 500000);
    for (auto [in, limit, interval] : {std::tuple{5, 10, 100}, {250, 200, 5}, {30, 30, 33}}) {
        // Limits are held between 10 and 200, and the interval is 1000 / limit in whole
        // milliseconds: 5 becomes 10 and gives 100, 250 becomes 200 and gives 5, and 30 gives
        // 33.3, cut to 33.
        Renderer->SetRenderFPS_Limit(in);
        EXPECT_EQ(Renderer->RenderFPS_Limit(), limit) << in;
        EXPECT_EQ(Renderer->RenderFPS_LimitIntervall(), interval) << in;
    }
    Renderer->SetStoppedModeFPS(0);
    EXPECT_EQ(Renderer->StoppedModeFPS(), 1);
}

TEST_F(RendererTest, TheReferenceListIsSortedByIDAndAnswersNoneOutsideIt) {
    MakeRenderer(false);
    std::vector<QString> loaded;
    std::mutex lock;
    TestObject b(QStringLiteral("b"), 0, 0, &loaded, &lock), a(QStringLiteral("a"), 0, 0, &loaded, &lock);
    // Added in the wrong order on purpose: "a" comes second and must still be found at index 0.
    // The null entry after it is ignored and leaves the count at 2.
    Renderer->Reference_Add(&b);
    Renderer->Reference_Add(&a);
    Renderer->Reference_Add(nullptr);
    ASSERT_EQ(Renderer->Reference_Count(), 2);
    EXPECT_EQ(Renderer->Reference_Get(0), &a);
    EXPECT_EQ(Renderer->Reference_Get(1), &b);
    EXPECT_EQ(Renderer->Reference_Get(-1), nullptr);
    EXPECT_EQ(Renderer->Reference_Get(2), nullptr);
    Renderer->Reference_Remove(&a);
    EXPECT_EQ(Renderer->Reference_Count(), 1);
    EXPECT_EQ(Renderer->Reference_Get(0), &b);
    // The renderer belongs to the fixture and outlives both local objects, so neither may stay in
    // its list.
    Renderer->Reference_Remove(&b);
}

TEST_F(RendererTest, TeardownRunsItsStepsInOrderAndClearsTheGlobalRenderer) {
    MakeRunningRenderer();
    // Created only after the renderer is running, as the teardown is what matters here.
    zeltest::LogCapture log;
    Renderer.reset();
    EXPECT_EQ(GlobalRenderer.load(), nullptr);
    const QStringList lines = zeltest::LogCapture::Texts();
    const QStringList steps = {
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: unloading objects)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing render-thread)..."),
        QStringLiteral("TQMX_D3D_RenderTimerThread.Execute: Finished"),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing objectloader)..."),
        // Both threads use the device and its swap chain: they end first.
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing D3D12 resources)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing DXGI)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing referenced objects)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing rest)..."),
        QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)...OK"),
    };
    qsizetype at = -1;
    for (const QString& step : steps) {
        // Searches after the previous hit, so a step logged too early isn't found. Other lines may
        // lie between the steps, but each step must match a whole line.
        const qsizetype next = lines.indexOf(step, at + 1);
        EXPECT_GT(next, at) << step.toStdString();
        // A missing step gives -1; keeping the larger index lets the search for the remaining
        // steps go on from the last hit rather than from the start.
        at = std::max(at, next);
    }
}

}  // namespace

namespace {

TEST_F(RendererTest, ColourManagementFromAPeerIsTakenOverOnlyWhenCompleteAndValid) {
    zeltest::LogCapture log;
    MakeRenderer(false);
    // Changes one field of each kind, a mode, a number and an array element, away from the
    // defaults. 0.25 and 0.75 are exact in binary, so they can be compared for equality after the
    // trip through text.
    TQMX_ColormanagementShaderStatus sent = DefaultColormanagementShaderStatus;
    sent.CalculationMode = cmssMixed;
    sent.Brightness_G = 0.25f;
    sent.SoftEdgeColorCorrection_EffectFactor[2] = 0.75f;
    const QString good = ColormanagementShaderStatusToString(sent);
    ASSERT_TRUE(Renderer->SetColormanagementStatusString(good));
    EXPECT_EQ(Renderer->ColormanagementShaderStatus().CalculationMode, cmssMixed);
    EXPECT_EQ(Renderer->ColormanagementShaderStatus().Brightness_G, 0.25f);
    EXPECT_EQ(Renderer->ColormanagementShaderStatus().SoftEdgeColorCorrection_EffectFactor[2], 0.75f);

    // The first field is the mode and ';' ends it, so the texts are cut and joined at the
    // semicolons. The second case puts a word where a number belongs, the fourth an infinite value
    // in the second field.
    const QString cases[] = {
        good.left(good.size() / 2),  // cut off: fields missing
        QStringLiteral("3;") + good.mid(good.indexOf(u';') + 1).replace(QStringLiteral("0.25"), QStringLiteral("x")),
        QStringLiteral("7;") + good.mid(good.indexOf(u';') + 1),  // no such mode
        QStringLiteral("3;inf;") + good.mid(good.indexOf(u';', good.indexOf(u';') + 1) + 1),
        QString(),
    };
    for (const QString& text : cases) {
        EXPECT_FALSE(Renderer->SetColormanagementStatusString(text)) << text.toStdString();
        // A text must be taken over as a whole or not at all. In "3;inf;..." the mode comes before
        // the bad value, so storing fields while reading would leave a mixture behind.
        const TQMX_ColormanagementShaderStatus kept = Renderer->ColormanagementShaderStatus();
        EXPECT_EQ(kept.CalculationMode, cmssMixed) << text.toStdString();
        EXPECT_EQ(kept.Brightness_G, 0.25f) << text.toStdString();
        EXPECT_EQ(kept.SoftEdgeColorCorrection_EffectFactor[2], 0.75f) << text.toStdString();
    }
    // One line for each of the five refused texts; the good one adds none.
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Colour management from a peer ignored")), 5);
}

}  // namespace

TEST_F(RendererTest, TheLockGuardsGiveTheirLockBackOnEveryWayOutAndOnlyWhatTheyTook) {
    MakeRenderer(false);
    // Another thread's try answers whether the rendering lock is free (the
    // lock is recursive, so this thread would always enter it again).
    const auto renderingFree = [this] {
        bool free = false;
        // The thread leaves the lock only if its try got in, and it is joined before the result is
        // read, so the plain bool needs no further protection.
        std::thread([&] {
            free = Renderer->EnterCriticalSection_Rendering(0);
            if (free) Renderer->LeaveCriticalSection_Rendering();
        }).join();
        return free;
    };
    // An exception leaves the scope: the rendering lock is free again.
    try {
        // The guard lives inside the try block: unwinding destroys it before the handler runs, so
        // the check after the handler sees the lock already given back.
        const TQMX_RenderingLock rendering(Renderer.get());
        ASSERT_TRUE(rendering.OwnsLock());
        EXPECT_FALSE(renderingFree());
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(renderingFree());
    // A moved guard gives the lock back once, from where it ended up.
    {
        TQMX_RenderingLock outer;
        {
            TQMX_RenderingLock inner(Renderer.get());
            // After the move the inner guard must own nothing. If it still left the lock at its
            // closing brace, the entry would be gone while the outer guard counts on it, and the
            // next check would find the lock free.
            outer = std::move(inner);
            EXPECT_FALSE(inner.OwnsLock());
        }
        EXPECT_FALSE(renderingFree());
    }
    EXPECT_TRUE(renderingFree());
    // A guard that timed out gives back nothing of the holder's entry.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        const TQMX_RenderingLock rendering(Renderer.get());
        held.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return held.load(); }));
    {
        // Waits 0 ms while the other thread holds the lock, so it is refused. Its destructor runs
        // at the closing brace, and the try after that shows that the holder's entry is still
        // there.
        const TQMX_RenderingLock refused(Renderer.get(), 0);
        EXPECT_FALSE(refused.OwnsLock());
        // A guard without a renderer is allowed and owns nothing.
        EXPECT_FALSE(TQMX_RenderingLock(nullptr).OwnsLock());
    }
    EXPECT_FALSE(Renderer->EnterCriticalSection_Rendering(0));
    release.store(true);
    holder.join();
    EXPECT_TRUE(renderingFree());

    // The complete lock: nested guards, then an exception out of the inner.
    try {
        // Two guards make two entries. The exception destroys the inner one first and then the
        // outer, taking the counter from 2 over 1 to 0.
        const TQMX_CompleteLock outer(Renderer.get());
        const TQMX_CompleteLock inner(Renderer.get());
        EXPECT_EQ(RendererPeer::Complete_CS_Counter(*Renderer).load(), 2);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(RendererPeer::Complete_CS_Counter(*Renderer).load(), 0);
    EXPECT_FALSE(Renderer->CompleteLockHeld());
    // Off the main thread it owns nothing and gives nothing back.
    {
        const TQMX_CompleteLock held(Renderer.get());
        // The temporary guard is created and destroyed on the foreign thread while the main thread
        // holds one entry. If its destructor left the lock regardless, the counter would drop to 0
        // instead of staying at 1.
        std::thread([this] { EXPECT_FALSE(TQMX_CompleteLock(Renderer.get()).OwnsLock()); }).join();
        EXPECT_EQ(RendererPeer::Complete_CS_Counter(*Renderer).load(), 1);
    }
    EXPECT_FALSE(Renderer->CompleteLockHeld());
}
