// The render thread's pacing rules on a test clock: the stopped-mode
// throttle and its standing picture, the playing still picture's wait, the frame statistics and the
// frame-rate limit.

#include "platform/PlatformThreads.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_RenderThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TQMX_StoppedModeInput stoppedLongAgo(int64_t Now) {
    TQMX_StoppedModeInput in;
    in.NowMS = Now;
    in.TransportStopped = true;
    in.LoaderIdle = true;
    in.NoObjectToLoad = true;
    in.LastStatusChangedMS = Now - 6000;
    in.PictureStandsStill = true;
    return in;
}

TEST(RenderPacing, StoppedModeThrottleWaitsOneFrameOfTheStoppedRateUnlessBroken) {
    struct Case {
        const char* Name;
        int32_t FPS;
        uint32_t ExpectedWait;
    };
    for (const Case& c : {Case{"one frame a second", 1, 1000}, Case{"four", 4, 250}, Case{"none is one", 0, 1000}}) {
        TQMX_StoppedModeInput in = stoppedLongAgo(100000);
        in.StoppedModeFPS = c.FPS;
        int64_t slow = 0;
        std::vector<uint32_t> waits;
        const bool idle = QMX_StoppedModeThrottle(in, slow, [&](uint32_t MS) {
            waits.push_back(MS);
            return false;
        });
        EXPECT_TRUE(idle) << c.Name;
        EXPECT_EQ(slow, 102000) << c.Name;
        EXPECT_EQ(waits, std::vector<uint32_t>{c.ExpectedWait}) << c.Name;
    }

    // A break (a position set, a status change) ends the throttle at once.
    TQMX_StoppedModeInput in = stoppedLongAgo(100000);
    int64_t slow = 0;
    EXPECT_FALSE(QMX_StoppedModeThrottle(in, slow, [](uint32_t) { return true; }));
    EXPECT_EQ(slow, 0);
}

TEST(RenderPacing, StoppedModeThrottleNeedsAStillTransportAndAnIdleLoader) {
    struct Case {
        const char* Name;
        void (*Change)(TQMX_StoppedModeInput&);
    };
    const Case cases[] = {
        {"playing", [](TQMX_StoppedModeInput& In) { In.TransportStopped = false; }},
        {"loading a project", [](TQMX_StoppedModeInput& In) { In.TransportLoading = true; }},
        {"unload-all", [](TQMX_StoppedModeInput& In) { In.UnloadAll = true; }},
        {"loader busy", [](TQMX_StoppedModeInput& In) { In.LoaderIdle = false; }},
        {"objects to load", [](TQMX_StoppedModeInput& In) { In.NoObjectToLoad = false; }},
        {"stopped for only 5 s", [](TQMX_StoppedModeInput& In) { In.LastStatusChangedMS = In.NowMS - 5000; }},
    };
    for (const Case& c : cases) {
        TQMX_StoppedModeInput in = stoppedLongAgo(100000);
        c.Change(in);
        int64_t slow = 99999;
        bool waited = false;
        EXPECT_FALSE(QMX_StoppedModeThrottle(in, slow, [&](uint32_t) { return waited = true; })) << c.Name;
        EXPECT_EQ(slow, 0) << c.Name;
        EXPECT_FALSE(waited) << c.Name;
    }
}

TEST(RenderPacing, APausedTransportStandsForTheThrottleOnlyWhileItsSceneIsQuiet) {
    struct Case {
        TMediaStatus Status;
        bool SceneBusy;
        bool Stands;
    };
    const Case cases[] = {
        {msStopped, false, true},  {msStopped, true, true},     {msPaused, false, true},  {msPaused, true, false},
        {msPlaying, false, false}, {msRecording, false, false}, {msClosed, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QMX_TransportStandsForThrottle(c.Status, c.SceneBusy), c.Stands)
            << int(c.Status) << " busy=" << c.SceneBusy;
}

TEST(RenderPacing, AMovingPictureEndsTheThrottleTwoSecondsAfterItLastStoodStill) {
    int64_t slow = 0;
    TQMX_StoppedModeInput in = stoppedLongAgo(100000);
    ASSERT_TRUE(QMX_StoppedModeThrottle(in, slow, [](uint32_t) { return false; }));
    ASSERT_EQ(slow, 102000);
    // The picture moves: still throttled until the two seconds have passed.
    in.PictureStandsStill = false;
    in.NowMS = 101000;
    EXPECT_TRUE(QMX_StoppedModeThrottle(in, slow, [](uint32_t) { return false; }));
    EXPECT_EQ(slow, 102000);
    in.NowMS = 102001;
    bool waited = false;
    EXPECT_FALSE(QMX_StoppedModeThrottle(in, slow, [&](uint32_t) { return waited = true; }));
    EXPECT_EQ(slow, 0);
    EXPECT_FALSE(waited);
}

TEST(RenderPacing, AThrottledPassDrawsOnlyWhenTheStandingPictureMayHaveChanged) {
    // A picture drawn at 100 s with key 7, settled three frames ago.
    const auto settled = [] {
        TQMX_StoppedFrameInput in;
        in.Throttled = true;
        in.InputsKey = 7;
        in.FrameDrawn = true;
        in.DrawnInputsKey = 7;
        in.FramesSinceChange = cStoppedPictureSettleFrames;
        in.LastDrawnMS = 100000;
        in.NowMS = 101000;
        return in;
    };
    struct Case {
        const char* Name;
        void (*Change)(TQMX_StoppedFrameInput&);
        bool Due;
    };
    const Case cases[] = {
        {"nothing changed", [](TQMX_StoppedFrameInput&) {}, false},
        {"nine seconds later", [](TQMX_StoppedFrameInput& In) { In.NowMS = 109999; }, false},
        {"not throttled (broken, playing, grace)", [](TQMX_StoppedFrameInput& In) { In.Throttled = false; }, true},
        {"an input changed", [](TQMX_StoppedFrameInput& In) { In.InputsKey = 8; }, true},
        {"the picture moves on its own", [](TQMX_StoppedFrameInput& In) { In.PictureMovesOnItsOwn = true; }, true},
        {"nothing drawn since shown again", [](TQMX_StoppedFrameInput& In) { In.FrameDrawn = false; }, true},
        {"still settling after a change",
         [](TQMX_StoppedFrameInput& In) { In.FramesSinceChange = cStoppedPictureSettleFrames - 1; }, true},
        {"refresh after ten seconds",
         [](TQMX_StoppedFrameInput& In) { In.NowMS = In.LastDrawnMS + cStoppedPictureRefreshMS; }, true},
        {"clock went back", [](TQMX_StoppedFrameInput& In) { In.NowMS = In.LastDrawnMS - 1; }, true},
    };
    for (const Case& c : cases) {
        TQMX_StoppedFrameInput in = settled();
        c.Change(in);
        EXPECT_EQ(QMX_StoppedFrameIsDue(in), c.Due) << c.Name;
    }
}

TEST(RenderPacing, APlayingStillPictureWaitsUntilARefreshBeforeItsSceneChanges) {
    TQMX_PlayingStillInput settled;
    settled.Playing = true;
    settled.FrameUnchanged = true;
    settled.UnchangedFrames = cStoppedPictureSettleFrames;
    settled.SceneHoldsMS = 60000;
    settled.RefreshIntervalMS = 17;
    EXPECT_EQ(QMX_PlayingStillWaitMS(settled), cPlayingStillWaitMS);
    struct Case {
        const char* Name;
        void (*Change)(TQMX_PlayingStillInput&);
        int64_t WaitMS;
    };
    const Case cases[] = {
        {"standing", [](TQMX_PlayingStillInput& In) { In.Playing = false; }, 0},
        {"the last frame was presented", [](TQMX_PlayingStillInput& In) { In.FrameUnchanged = false; }, 0},
        {"still settling", [](TQMX_PlayingStillInput& In) { In.UnchangedFrames = cStoppedPictureSettleFrames - 1; }, 0},
        {"the picture moves on its own", [](TQMX_PlayingStillInput& In) { In.PictureMovesOnItsOwn = true; }, 0},
        {"the scene evaluates every frame", [](TQMX_PlayingStillInput& In) { In.SceneHoldsMS = 0; }, 0},
        {"a change two refreshes ahead", [](TQMX_PlayingStillInput& In) { In.SceneHoldsMS = 34; }, 0},
        {"a change 60 ms ahead: woken a refresh before", [](TQMX_PlayingStillInput& In) { In.SceneHoldsMS = 60; }, 43},
    };
    for (const Case& c : cases) {
        TQMX_PlayingStillInput in = settled;
        c.Change(in);
        EXPECT_EQ(QMX_PlayingStillWaitMS(in), c.WaitMS) << c.Name;
    }
}

TEST(RenderPacing, OverASecondOfPlayAStillPictureDrawsFewFramesAndTheChangeOnItsRefresh) {
    // 60 Hz; the picture stands until a command begins at 500 ms of play,
    // whose picture then stands until 1000 ms. A frame drawn at a refresh
    // shows the position of its moment; a wait ends a frame early at the
    // next refresh's moment or later.
    const double interval = 1000.0 / 60.0;
    const auto holdsFor = [](int64_t T) { return T < 500 ? 500 - T : 1000 - T; };
    int frames = 0, unchanged = 0;
    int64_t firstAfterChange = -1, lastBeforeChange = -1;
    double t = 0;
    while (t < 1000) {
        const int64_t at = int64_t(t);
        ++frames;
        // The first frames of each stand present, the rest leave the screen.
        const bool changed = at < 3 * interval || (at >= 500 && lastBeforeChange >= 0 && firstAfterChange < 0);
        if (at >= 500 && firstAfterChange < 0) firstAfterChange = at;
        if (at < 500) lastBeforeChange = at;
        unchanged = changed ? 0 : std::min(unchanged + 1, cStoppedPictureSettleFrames);
        TQMX_PlayingStillInput in;
        in.Playing = true;
        in.FrameUnchanged = !changed;
        in.UnchangedFrames = unchanged;
        in.SceneHoldsMS = holdsFor(at);
        in.RefreshIntervalMS = 17;
        const int64_t wait = QMX_PlayingStillWaitMS(in);
        // After a wait the next frame comes at once; else on the next refresh.
        t = wait > 0 ? t + double(wait) : (std::floor(t / interval) + 1) * interval;
    }
    // 60 frames a second before: now a tenth of a second apart, a few more
    // around each change.
    EXPECT_LE(frames, 24);
    EXPECT_GE(frames, 10);
    EXPECT_GE(firstAfterChange, 500);
    EXPECT_LT(firstAfterChange, 500 + int64_t(interval) + 1);
}

TEST(RenderPacing, AHeadIsShownAsItsTextureHoldsItOnlyAfterACompleteDrawOfTheSameKnownInputs) {
    struct Case {
        const char* Name;
        bool KnownBefore;  // the key of the draw was known
        int32_t Expected, Drawn;
        bool KnownNow;
        uint64_t KeyNow;
        bool Still;
    } cases[] = {
        {"same inputs after a complete draw", true, 2, 2, true, 7, true},
        {"other inputs", true, 2, 2, true, 8, false},
        {"inputs not known now", true, 2, 2, false, 7, false},
        {"inputs not known at the draw", false, 2, 2, true, 7, false},
        {"one object not drawn (busy)", true, 2, 1, true, 7, false},
        {"nothing expected, nothing drawn", true, 0, 0, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_HeadStillPicture head;
        EXPECT_FALSE(QMX_HeadPictureStill(head, true, 7)) << "never drawn";
        QMX_HeadPictureDrawn(head, c.KnownBefore, 7, c.Expected, c.Drawn, 10 * c.Drawn, c.Drawn);
        EXPECT_EQ(QMX_HeadPictureStill(head, c.KnownNow, c.KeyNow), c.Still);
        // The counts the draw added, for the frames that show it again.
        EXPECT_EQ(head.Objects, c.Drawn);
        EXPECT_EQ(head.Triangles, 10 * c.Drawn);
    }
    // Keys mix every byte, in order.
    const uint8_t a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    EXPECT_NE(QMX_MixPictureKeyBytes(0, a, 9), QMX_MixPictureKeyBytes(0, b, 9));
    EXPECT_NE(QMX_MixPictureKeyBytes(0, a, 8), QMX_MixPictureKeyBytes(0, a, 9));
    EXPECT_EQ(QMX_MixPictureKeyBytes(5, a, 9), QMX_MixPictureKeyBytes(5, a, 9));
}

TEST(RenderPacing, FrameStatisticsKeepTheirFloorsAveragesAndTwoSecondExtremes) {
    TQMX_RenderFrameStatistics s;
    // Two frames that began in the same microsecond.
    s.RenderTime_FrameBeginOld = 5000;
    s.RenderTime_FrameBegin = 5000;
    s.RenderTime_FrameBeginRendering = 5000;
    s.RenderTime_FrameEnd = 5000;
    s.RenderTime_FrameEndBehindPresent = 5000;
    QMX_UpdateFrameStatistics(s);
    EXPECT_EQ(s.RenderTime_Intervall, 1.0);
    EXPECT_EQ(s.RenderTime_Intervall_MS, 1.0);
    EXPECT_EQ(s.RenderTime_Intervall_MS_Int, 1);
    EXPECT_EQ(s.RenderTime_DrawingScene, 1);
    EXPECT_EQ(s.RenderTime_DrawingSceneTotal, 1);

    // Frames 40 ms apart: 25 frames a second, the average on its way there.
    TQMX_RenderFrameStatistics t;
    int64_t begin = 1000000;
    for (int i = 0; i < 200; ++i) {
        t.RenderTime_FrameBeginOld = t.RenderTime_FrameBegin != 0 ? t.RenderTime_FrameBegin.load() : begin - 40000;
        t.RenderTime_FrameBegin = begin;
        t.RenderTime_FrameBeginRendering = begin + 1000;
        t.RenderTime_FrameEnd = begin + 6000;
        t.RenderTime_FrameEndBehindPresent = begin + 7000;
        QMX_UpdateFrameStatistics(t);
        begin += 40000;
    }
    EXPECT_EQ(t.RenderTime_Intervall, 40000.0);
    EXPECT_EQ(t.RenderTime_Intervall_MS_Int, 40);
    EXPECT_FLOAT_EQ(t.RenderTime_LastFPS, 25.0f);
    EXPECT_NEAR(t.RenderAverageFPS, 25.0f, 0.01f);
    EXPECT_NEAR(t.RenderTimeAverage_DrawingScene, 5000.0, 1.0);

    // One slow frame lowers the minimum at once; the minimum comes back up
    // only when its two seconds have passed.
    t.RenderTime_FrameBeginOld = t.RenderTime_FrameBegin;
    t.RenderTime_FrameBegin += 100000;
    t.RenderTime_FrameEnd = t.RenderTime_FrameBegin + 1000;
    QMX_UpdateFrameStatistics(t);
    EXPECT_FLOAT_EQ(t.RenderMinFPS, 10.0f);
    const int64_t minReset = t.MinFPSResetTime;
    EXPECT_EQ(minReset, t.RenderTime_FrameEnd + 2000000);
    t.RenderTime_FrameBeginOld = t.RenderTime_FrameBegin;
    t.RenderTime_FrameBegin += 40000;
    t.RenderTime_FrameEnd = t.RenderTime_FrameBegin + 1000;
    QMX_UpdateFrameStatistics(t);
    EXPECT_FLOAT_EQ(t.RenderMinFPS, 10.0f);
    t.RenderTime_FrameBeginOld = t.RenderTime_FrameBegin;
    t.RenderTime_FrameBegin = minReset + 40000;
    t.RenderTime_FrameBeginOld = t.RenderTime_FrameBegin - 40000;
    t.RenderTime_FrameEnd = minReset + 1;
    QMX_UpdateFrameStatistics(t);
    EXPECT_FLOAT_EQ(t.RenderMinFPS, 25.0f);
}

TEST(RenderPacing, FrameRateLimitWaitsUntilOneIntervalAfterTheFrameBegan) {
    EXPECT_EQ(QMX_FrameRateLimitTarget(1000000, true, 33, false), 1032999);
    EXPECT_EQ(QMX_FrameRateLimitTarget(1000000, false, 33, false), -1);
    // A frame handed to an updated-and-waiting caller is not limited.
    EXPECT_EQ(QMX_FrameRateLimitTarget(1000000, true, 33, true), -1);
}

// The waits for the next refresh, the raster and the frame-rate limit: one
// sleep wakes the thread once, shortly before the target, and yields end
// it exactly; no sleep is left when little time is (a thread waking every
// millisecond until then woke some sixty times more a second).
TEST(RenderPacing, AWaitForAMicrosecondSleepsOnceAndYieldsOnlyItsLastMoment) {
    struct Case {
        const char* Text;
        int64_t Wait;  // µs from now
        bool Micros;   // the clock sleeps in microseconds
        bool Stop;
        int Sleeps;
        bool Precise = true;
    };
    const Case cases[] = {
        {"one refresh interval", 16667, true, false, 1},
        {"a long frame-rate limit", 100000, true, false, 1},
        {"less than the yielded moment", 200, true, false, 0},
        {"whole milliseconds only", 16667, false, false, 1},
        {"stopped", 16667, true, true, 0},
        {"not precise: one sleep to the target, no yield", 16667, true, false, 1, false},
    };
    for (const Case& c : cases) {
        int64_t now = 5000000;
        int sleeps = 0, yields = 0;
        TQMX_RendererClock clock;
        clock.NowMicros = [&] { return now; };
        // A sleeper wakes 40 µs late.
        if (c.Micros)
            clock.SleepMicros = [&](int64_t Micros) {
                ++sleeps;
                now += Micros + 40;
            };
        clock.SleepMS = [&](uint32_t MS) {
            ++sleeps;
            now += int64_t(MS) * 1000 + 40;
        };
        clock.YieldThread = [&] {
            ++yields;
            now += 10;
        };
        const std::atomic<bool> stop{c.Stop};
        const int64_t target = now + c.Wait;
        clock.WaitUntilMicros(target, stop, c.Precise);
        EXPECT_EQ(sleeps, c.Sleeps) << c.Text;
        if (c.Stop || !c.Precise) {
            EXPECT_EQ(yields, 0) << c.Text;
            continue;
        }
        EXPECT_GE(now, target) << c.Text;
        EXPECT_LT(now, target + 50) << c.Text;
        // Only the last moment is yielded (whole milliseconds leave up to
        // one more).
        EXPECT_LE(yields, c.Micros ? 26 : 126) << c.Text;
    }
}

// The raster wait without a scan line from the display: the next blank of
// the refresh clock counted from the anchor, shifted by the line offset as
// a share of the display's lines, never more than one interval.
TEST(RenderPacing, TheRasterWaitWaitsForTheNextBlankOfTheRefreshClockShiftedByItsLines) {
    struct Case {
        int64_t Now, Anchor, Interval;
        int32_t Offset, Lines;
        int64_t Expected;
    };
    for (const Case& c : {
             Case{1000, 1000, 16000, 0, 1080, 17000},     // on a blank: the next one
             Case{5000, 1000, 16000, 0, 1080, 17000},     // within the first interval
             Case{40000, 1000, 16000, 0, 1080, 49000},    // two intervals on
             Case{5000, 1000, 16000, 540, 1080, 9000},    // half a frame later
             Case{5000, 1000, 16000, -540, 1080, 9000},   // half a frame earlier
             Case{5000, 1000, 16000, 5000, 1080, 17000},  // more than a frame: one interval
             Case{500, 1000, 16000, 0, 1080, 1000},       // before the anchor
             Case{5000, 1000, 16000, 100, 0, 18481},      // no lines: 1080 assumed
             Case{5000, 1000, 0, 0, 1080, 5000},          // no interval: no wait
         }) {
        EXPECT_EQ(QMX_NextRasterTime(c.Now, c.Anchor, c.Interval, c.Offset, c.Lines), c.Expected)
            << c.Now << " " << c.Anchor << " " << c.Offset << "/" << c.Lines;
    }
}

// A thread takes the priorities above normal it is given as nice values,
// comes back to its start for "Normal", keeps its start for the priorities
// below (the picture never waits for other programs), and changes nothing
// for a priority it already has.
TEST(RenderPacing, AThreadTakesItsWantedPriorityAsANiceValueAndComesBack) {
    std::thread worker([] {
        const int start = PlatformCurrentThreadNice();
        TQMX_ThreadPriorityKeeper keeper(QStringLiteral("TestThread"));
        EXPECT_FALSE(keeper.Apply(tpNormal));
        EXPECT_TRUE(keeper.Apply(tpIdle));
        EXPECT_EQ(PlatformCurrentThreadNice(), start);
        EXPECT_EQ(keeper.Applied(), tpIdle);
        EXPECT_TRUE(keeper.Apply(tpNormal));
        EXPECT_EQ(PlatformCurrentThreadNice(), start);
        const bool mayRaise = PlatformCurrentThreadMayTakeNice(-10);
        EXPECT_TRUE(keeper.Apply(tpHighest));
        // Without the right the thread keeps its start (and the log says why).
        EXPECT_EQ(PlatformCurrentThreadNice(), mayRaise ? -10 : start);
        EXPECT_EQ(keeper.Applied(), tpHighest);
        EXPECT_TRUE(keeper.Apply(tpNormal));
        EXPECT_EQ(PlatformCurrentThreadNice(), start);
    });
    worker.join();
}

}  // namespace
