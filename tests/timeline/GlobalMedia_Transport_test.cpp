// The transport's state machine, clock, rates and jumps, driven by a manual clock.

#include "TransportTestDoubles.h"
#include "services/MainWindowServices.h"
#include "support/TestEvents.h"
#include "timeline/GlobalMedia_Clock.h"
#include "timeline/GlobalMedia_PlayArea.h"

#include <QCoreApplication>

#include <algorithm>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using namespace transporttest;

namespace {

constexpr int64_t cSecond = 10000000;
constexpr int64_t cMS = 10000;

class Transport : public TransportFixture {
protected:
    // The marked area's rule applied as the main pass applies it while the
    // transport plays forward. Returns true when it jumped.
    bool MainPassAreaRule(TPlayMode Mode, int64_t AreaStart, int64_t AreaStop) {
        const int64_t actual = Manager->PlayPosition();
        const bool playing = Manager->Status() == msPlaying && Manager->NextStartPlaybackTime() == 0;
        const auto to = playing ? PlayAreaJump(Mode, true, FOld, actual, AreaStart, AreaStop) : std::nullopt;
        if (to) Manager->SetPlayPosition(*to);
        FOld = Manager->PlayPosition();
        return to.has_value();
    }

    // The plan the main pass hands over at the end of a pass while the
    // position moves on the screen's refreshes: the pass's refresh shown.
    TGlobalMediaManager::TMovingPassPlan RefreshPlan(double Hz, int Stride = 1) const {
        TGlobalMediaManager::TMovingPassPlan plan;
        plan.EveryTick = false;
        plan.RefreshHz = Hz;
        plan.RefreshStride = Stride;
        plan.ShownRefresh = ScreenRefreshAt(Clock->TickCountMS(), Hz);
        return plan;
    }

    // Plays MS milliseconds of the test clock a tick at a time, with the
    // events each tick posts.
    void Play(int MS) {
        for (int i = 0; i < MS; ++i) {
            Clock->Advance(1);
            QCoreApplication::processEvents();
        }
    }

    // Stands in for the main pass on a Hz screen: each pass is noted in
    // Passes (time, position) and plans refreshes Stride apart, naming
    // Command ahead until it is reached.
    void PlanRefreshesApart(double Hz, const int& Stride, int64_t Command,
                            std::vector<std::pair<int64_t, int64_t>>& Passes) {
        TMainWindowServices services = MainWindowServices();
        services.DoIdleActionSynchronized = [this, Hz, &Stride, Command, &Passes](bool) {
            const int64_t position = Manager->PlayPosition();
            Passes.emplace_back(Clock->TickCountMS(), position);
            TGlobalMediaManager::TMovingPassPlan plan = RefreshPlan(Hz, Stride);
            if (position < Command) plan.DueForward = Command;
            Manager->SetMovingPassPlan(plan, position);
        };
        SetMainWindowServices(services);
        Clock->HonourNudges = true;
    }

    // Plays from rest into the plan's passes, the first 105 ms left out.
    void StartPlaying(std::vector<std::pair<int64_t, int64_t>>& Passes) {
        Manager->SetStatus(msPlaying);
        Play(105);
        Passes.clear();
    }

    // The pass at the command's point came within 2 ms of it.
    static void ExpectThePassAtItsPoint(const std::vector<std::pair<int64_t, int64_t>>& Passes, int64_t Command) {
        const auto at = std::find_if(Passes.begin(), Passes.end(), [&](const auto& P) { return P.second >= Command; });
        ASSERT_NE(at, Passes.end());
        EXPECT_LT(at->second - Command, 2 * cMS);
    }

    int64_t FOld = 0;
};

class TransportWithoutWaveMixer : public TransportFixture {
protected:
    void BeforeCreate() override { WithWaveMixer = false; }
};

}  // namespace

TEST_F(Transport, StatusRequestsReachTheEnginesInOrder) {
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msPlaying);
    // From stopped the engines pass through pause; a start reaches the picture first.
    EXPECT_EQ(Journal.Entries, QStringList({"audio Paused", "picture Paused", "picture Playing", "audio Playing"}));

    Journal.Entries.clear();
    Manager->SetStatus(msStopped);
    // Stopping reaches the audio first.
    EXPECT_EQ(Journal.Entries, QStringList({"audio Stopped", "picture Stopped"}));
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_TRUE(Logged("Set playback status[Stopped]...done"));
}

// The wave mixer's thread reads the project's command lists and the other
// managers through the transport until the mixer is freed: the transport lets
// go of none of them before.
TEST_F(Transport, TheWaveMixerGoesBeforeTheProjectAndTheOtherManagers) {
    ASSERT_NE(Manager->CommandListManager(), nullptr);
    TCommandListmanager* lists = nullptr;
    IMehrSpurControl* control = nullptr;
    IMirevoManager* picture = nullptr;
    Mixer->OnDestroy = [&] {
        lists = Manager->CommandListManager();
        control = Manager->MehrSpurControl();
        picture = Manager->MirevoManager();
    };
    Owned.reset();
    Manager = nullptr;
    EXPECT_EQ(lists, Tab.Project->CommandListManager());
    EXPECT_EQ(control, &Tab);
    EXPECT_NE(picture, nullptr);
    EXPECT_EQ(GlobalMediaManager, nullptr);
}

TEST_F(Transport, TransitionsWithRefusingAudio) {
    struct TCase {
        const char* Name;
        TMediaStatus From;
        TMediaStatus Request;
        bool RefusePause;
        bool RefusePlay;
        TSyncMode Sync;
        TMediaStatus Expected;
    };
    const TCase cases[] = {
        {"stopped to paused", msStopped, msPaused, false, false, SyncTo_SoundCard, msPaused},
        {"stopped to playing", msStopped, msPlaying, false, false, SyncTo_SoundCard, msPlaying},
        {"paused to playing", msPaused, msPlaying, false, false, SyncTo_SoundCard, msPlaying},
        {"playing to paused", msPlaying, msPaused, false, false, SyncTo_SoundCard, msPaused},
        {"playing to stopped", msPlaying, msStopped, false, false, SyncTo_SoundCard, msStopped},
        {"pause refused", msStopped, msPaused, true, false, SyncTo_SoundCard, msStopped},
        {"start, pause refused", msStopped, msPlaying, true, false, SyncTo_SoundCard, msStopped},
        {"start, play refused", msStopped, msPlaying, false, true, SyncTo_SoundCard, msStopped},
        {"resume refused", msPaused, msPlaying, false, true, SyncTo_SoundCard, msStopped},
        {"pause refused while playing", msPlaying, msPaused, true, false, SyncTo_SoundCard, msStopped},
        {"play refused on the PC clock", msStopped, msPlaying, false, true, SyncTo_PCClock, msPlaying},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Mixer->RefusePause = Mixer->RefusePlay = false;
        Manager->SetSyncMode(c.Sync);
        Manager->SetStatus(msStopped);
        Manager->SetStatus(c.From);
        ASSERT_EQ(Manager->Status(), c.From);
        Mixer->RefusePause = c.RefusePause;
        Mixer->RefusePlay = c.RefusePlay;
        Manager->SetStatus(c.Request);
        EXPECT_EQ(Manager->Status(), c.Expected);
    }
}

TEST_F(Transport, RequestsThatChangeNothing) {
    // Without a project tab nothing is requested.
    Manager->AssignMehrSpurControl(nullptr);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msStopped);
    Manager->AssignMehrSpurControl(&Tab);

    // While the program shuts down every request is a stop.
    Manager->SetStatus(msPlaying);
    ApplicationIsShuttingDown.store(true);
    Manager->SetStatus(msPaused);
    EXPECT_EQ(Manager->Status(), msStopped);
    ApplicationIsShuttingDown.store(false);
}

TEST_F(TransportWithoutWaveMixer, IsClosedAndStaysClosed) {
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msClosed);
    Manager->SetStatus(msPaused);
    EXPECT_EQ(Manager->Status(), msClosed);
}

TEST_F(Transport, ClockThreadMovesThePositionOnThePCClock) {
    // A long stop before the start does not count as played time.
    Clock->Advance(3050);
    Manager->SetStatus(msPlaying);
    Clock->Advance(1000);
    EXPECT_NEAR(double(Manager->PlayPosition()), double(cSecond), double(5 * cMS));

    Manager->SetPlaybackRate(2.0);
    Clock->Advance(1000);
    EXPECT_NEAR(double(Manager->PlayPosition()), double(3 * cSecond), double(10 * cMS));

    Manager->SetPlaybackRate(-1.0);
    Clock->Advance(500);
    EXPECT_NEAR(double(Manager->PlayPosition()), double(25 * cSecond / 10), double(10 * cMS));
    // The render thread's read gives the exact position of this moment.
    EXPECT_EQ(Manager->UpdatePlayPosition(false), 25 * cSecond / 10);
}

TEST_F(Transport, ClockThreadSleepsLongWhileStopped) {
    const uint64_t stoppedBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_LE(Clock->Sleeps() - stoppedBefore, 11u);

    Manager->SetStatus(msPlaying);
    const uint64_t playingBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_GE(Clock->Sleeps() - playingBefore, 100u);
}

// A moving position ticks with its updates (every 5 ms); the millisecond
// ticks come back while a thread waits for a system time or a play position,
// and the position is updated as often as before.
TEST_F(Transport, ClockThreadTicksWithThePositionUpdatesWhileNothingIsDue) {
    Manager->SetStatus(msPlaying);
    Clock->Advance(105);  // the stopped loop's last long sleep ends
    const uint64_t playingBefore = Clock->Sleeps();
    const size_t deadlinesBefore = Clock->Deadlines().size();
    Clock->Advance(1000);
    EXPECT_NEAR(double(Clock->Sleeps() - playingBefore), 200.0, 5.0);
    const std::vector<int64_t> deadlines = Clock->Deadlines();
    for (size_t i = deadlinesBefore + 1; i < deadlines.size(); ++i)
        EXPECT_EQ(deadlines[i] - deadlines[i - 1], 5 * cMS) << i;
    EXPECT_NEAR(double(Manager->PlayPosition()), double(1105 * cMS), double(6 * cMS));

    const auto waiting = [this] { return Manager->SystemTimeSheduleEventWaiting(); };
    auto systemTime = std::make_shared<TSheduleWaitEvent>();
    EXPECT_FALSE(Manager->WaitFor_SystemTimeForSheduleEvent(Clock->TickCountMS() + 60000, 0, systemTime));
    ASSERT_TRUE(waiting());
    Clock->Advance(5);
    const uint64_t dueBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_GE(Clock->Sleeps() - dueBefore, 900u);

    MediaClockTimeMS.store(Clock->TickCountMS() + 60000);
    Manager->CheckSystemTimeForSheduleEvents();
    ASSERT_FALSE(waiting());
    auto position = std::make_shared<TSheduleWaitEvent>();
    TTimeSheduleEvent* given = nullptr;
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(3600 * cSecond, 0, -1, position, {}, given, true));
    Clock->Advance(5);
    const uint64_t positionBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_GE(Clock->Sleeps() - positionBefore, 900u);
    Manager->RemoveAndFreePlayPositionSheduleEvent(given);
}

TEST_F(Transport, ClockThreadSleepsLongWhilePausedWithNothingDue) {
    // A pause stands as still as a stop: ten ticks a second.
    Manager->SetStatus(msPaused);
    ASSERT_EQ(Manager->Status(), msPaused);
    Clock->Advance(105);  // the long sleep begun while stopped ends
    const uint64_t pausedBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_LE(Clock->Sleeps() - pausedBefore, 11u);

    // A pause that ends at the next loop end keeps the millisecond ticks.
    Manager->SetStatus(msStopped);
    Mirevo->Render.Videos.LoopEndTimeMS = Clock->TickCountMS() + 2000;
    Manager->OnContinue_SyncToVideoEnd = true;
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Manager->Status(), msPaused);
    Clock->Advance(105);
    const uint64_t dueBefore = Clock->Sleeps();
    Clock->Advance(1000);
    EXPECT_GE(Clock->Sleeps() - dueBefore, 900u);
}

TEST(MasterMediaClock, NudgeEndsOneSleepEarly) {
    TMasterMediaClock clock;
    // A nudge given before the sleep ends the next one; the one after it
    // runs to its deadline (here: already past).
    clock.Nudge();
    clock.SleepUntil(clock.RefTime() + 36000LL * 10000000);
    auto sleeper = std::async(std::launch::async, [&clock] { clock.SleepUntil(clock.RefTime() + 36000LL * 10000000); });
    // The nudge may come before the sleep begins: it then ends that sleep.
    clock.Nudge();
    EXPECT_TRUE(
        zeltest::WaitUntil([&] { return sleeper.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    clock.WakeUp();  // a sleeper the nudge missed must not hold the test
}

TEST_F(Transport, ClockThreadKeepsItsPeriodWhenItWakesLate) {
    // The thread sleeps to deadlines on a fixed grid: a late wake-up (here
    // 1.5 ms at once) is made up, it does not shift the later ticks (5 ms
    // apart while the position moves).
    Manager->SetStatus(msPlaying);
    Clock->Advance(105);  // the stopped loop's last long sleep ends
    Clock->AdvanceRef(15000, 15000);
    Clock->Advance(60);
    const std::vector<int64_t> deadlines = Clock->Deadlines();
    ASSERT_GT(deadlines.size(), 10u);
    for (size_t i = 1; i < deadlines.size(); ++i) {
        EXPECT_EQ((deadlines[i] - deadlines[0]) % (5 * cMS), 0) << i;
        EXPECT_GT(deadlines[i], deadlines[i - 1]) << i;
    }
}

TEST_F(Transport, PositionUpdatePeriod) {
    Manager->SetUpdatePlayback_FreqeqncyMS(600);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 500);
    Manager->SetQueueIdleAction_FreqeqncyMS(5000);
    EXPECT_EQ(Manager->QueueIdleAction_FreqeqncyMS(), 1000);

    // 0 stops the clock thread's updates; the render thread still reads on.
    Manager->SetUpdatePlayback_FreqeqncyMS(0);
    Manager->SetStatus(msPlaying);
    Clock->Advance(200);
    EXPECT_EQ(Manager->PlayPosition(), 0);
    EXPECT_NEAR(double(Manager->UpdatePlayPosition(false)), double(200 * cMS), double(cMS));
}

TEST_F(Transport, OneQueuedMainPassAtATime) {
    Manager->SetStatus(msPlaying);
    Clock->Advance(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(MainPasses, 1);
    Clock->Advance(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(MainPasses, 2);
}

// While the position moves, the clock thread queues a main pass on the first
// tick in each refresh of the screen, and on the tick the position reaches a
// point the playback rules act on; a plan that asks for every tick (the one
// before any pass made one) gets a pass on every tick.
TEST_F(Transport, MovingPassesFollowTheScreenRefreshAndTheDuePoints) {
    std::vector<std::pair<int64_t, int64_t>> passes;  // time, position
    TMainWindowServices services = MainWindowServices();
    services.DoIdleActionSynchronized = [this, &passes](bool) {
        passes.emplace_back(Clock->TickCountMS(), Manager->PlayPosition());
    };
    SetMainWindowServices(services);
    const auto play = [&](int MS) {
        passes.clear();
        Play(MS);
        return int(passes.size());
    };
    Manager->SetStatus(msPlaying);
    play(105);  // the stopped loop's last long sleep ends
    EXPECT_NEAR(play(1000), 200, 2) << "every tick";

    TGlobalMediaManager::TMovingPassPlan plan;
    plan.EveryTick = false;
    plan.RefreshHz = 60;
    Manager->SetMovingPassPlan(plan, Manager->PlayPosition());
    EXPECT_NEAR(play(1000), 60, 1) << "once a refresh";
    for (size_t i = 1; i < passes.size(); ++i)
        EXPECT_EQ(ScreenRefreshAt(passes[i].first, 60), ScreenRefreshAt(passes[i - 1].first, 60) + 1) << i;

    // Points ahead and behind, within refreshes the passes have shown
    // already: nothing before the point, then a pass on the first tick there.
    for (const double rate : {1.0, -1.0}) {
        Manager->SetPlaybackRate(rate);
        const int64_t due = Manager->PlayPosition() + int64_t(rate * 50 * cMS);
        plan.ShownRefresh = ScreenRefreshAt(Clock->TickCountMS() + 100, 60);
        plan.DueForward = rate > 0 ? due : std::numeric_limits<int64_t>::max();
        plan.DueBackward = rate < 0 ? due : std::numeric_limits<int64_t>::min();
        Manager->SetMovingPassPlan(plan, Manager->PlayPosition());
        play(80);
        ASSERT_FALSE(passes.empty()) << rate;
        for (const auto& [time, position] : passes) EXPECT_GE(rate * double(position - due), 0.0) << rate;
        EXPECT_LT(rate * double(passes.front().second - due), 5.0 * cMS) << rate;
    }
}

// Between the refreshes and the points the rules act on, the clock thread
// rests instead of ticking every 5 ms: a pass still comes on the first tick
// in each refresh, one on the millisecond the position reaches a command,
// and a reader elsewhere sees the position run on meanwhile.
TEST_F(Transport, TheMovingClockRestsUntilTheNextRefreshOrCommand) {
    constexpr double cHz = 60;
    // Positions, ascending: between refreshes, two close together, off the
    // millisecond grid; the first after the loop's start below.
    std::vector<int64_t> commands;
    for (const double ms : {130.3, 160.05, 161.0, 217.6, 623.2, 897.7}) commands.push_back(int64_t(ms * cMS));
    std::vector<std::pair<int64_t, int64_t>> passes;  // time, position
    TMainWindowServices services = MainWindowServices();
    // As the main pass: it names the next command ahead for the next pass.
    services.DoIdleActionSynchronized = [&](bool) {
        const int64_t position = Manager->PlayPosition();
        passes.emplace_back(Clock->TickCountMS(), position);
        TGlobalMediaManager::TMovingPassPlan plan = RefreshPlan(cHz);
        const auto next = std::upper_bound(commands.begin(), commands.end(), position);
        if (next != commands.end()) plan.DueForward = *next;
        Manager->SetMovingPassPlan(plan, position);
    };
    SetMainWindowServices(services);
    // A new plan ends a rest planned on the old one.
    Clock->HonourNudges = true;
    ASSERT_EQ(Manager->PlayPosition(), 0);
    const int64_t start = Clock->RefTime();
    Manager->SetStatus(msPlaying);
    const auto play = [this](int MS) { Play(MS); };
    play(105);  // the stopped loop's last long sleep ends; the passes plan
    passes.clear();
    const uint64_t sleeps = Clock->Sleeps();
    bool sawRunOn = false;
    for (int i = 0; i < 1000; ++i) {
        play(1);
        // Between the passes the stored position stands, a reader's runs on.
        if (Manager->ClockResting() && Manager->PlayPosition() != Manager->PlayPositionNow()) {
            sawRunOn = true;
            EXPECT_EQ(Manager->PlayPositionNow(), Clock->RefTime() - start);
        }
    }
    EXPECT_TRUE(sawRunOn);
    // A refresh's pass and a command's: far fewer wake-ups than the 200 of
    // the 5 ms ticks.
    EXPECT_LT(Clock->Sleeps() - sleeps, 100u);
    EXPECT_NEAR(double(passes.size()), cHz + double(commands.size()), 4);
    for (const int64_t command : commands) {
        const auto at = std::find_if(passes.begin(), passes.end(), [&](const auto& P) { return P.second >= command; });
        ASSERT_NE(at, passes.end()) << command;
        // Within the millisecond, or the passes' minimum gap after a
        // refresh's pass (the 5 ms ticks: up to a tick).
        EXPECT_LT(at->second - command, 2 * cMS) << "command at " << double(command) / cMS << " ms";
    }
    for (size_t i = 1; i < passes.size(); ++i)
        EXPECT_LE(ScreenRefreshAt(passes[i].first, cHz), ScreenRefreshAt(passes[i - 1].first, cHz) + 1) << i;
    // A pause during a rest stands where the position is, not where it was
    // stored last.
    while (!Manager->ClockResting() || Manager->PlayPosition() == Clock->RefTime() - start) play(1);
    Manager->SetStatus(msPaused);
    EXPECT_EQ(Manager->PlayPosition(), Clock->RefTime() - start);
}

// A plan whose refreshes come a stride apart (nothing the passes show is
// seen) has a pass once in that many refreshes, the clock resting between
// them, while a point the rules act on still gets its pass on its
// millisecond; something from outside brings a pass at once.
TEST_F(Transport, MovingPassesWaitAStrideOfRefreshesButNotForTheirPoints) {
    constexpr double cHz = 60;
    const int64_t command = 505 * cMS;
    int stride = 6;
    std::vector<std::pair<int64_t, int64_t>> passes;  // time, position
    PlanRefreshesApart(cHz, stride, command, passes);
    StartPlaying(passes);
    const uint64_t sleeps = Clock->Sleeps();
    Play(1000);
    // Ten a second and the command's; the clock wakes little more often.
    EXPECT_NEAR(double(passes.size()), cHz / stride + 1, 2);
    EXPECT_LT(Clock->Sleeps() - sleeps, 30u);
    ExpectThePassAtItsPoint(passes, command);

    // From outside: the next pass at once, whatever the plan.
    Play(3);
    passes.clear();
    Manager->StandingActivity();
    Play(2);
    EXPECT_EQ(passes.size(), 1u) << "a pass at once";
    // Back at the full rate: once a refresh.
    stride = 1;
    Play(150);
    passes.clear();
    Play(500);
    EXPECT_NEAR(double(passes.size()), cHz / 2, 2);
}

// A dozing plan (a second's stride of refreshes) has a pass a second, the
// clock thread waking little more often, while the rules' point still gets
// its pass on its millisecond.
TEST_F(Transport, DozingMovingPassesComeOnceASecondButNotForTheirPoints) {
    constexpr double cHz = 60;
    const int64_t command = 1505 * cMS;
    std::vector<std::pair<int64_t, int64_t>> passes;  // time, position
    const int stride = 60;
    PlanRefreshesApart(cHz, stride, command, passes);
    StartPlaying(passes);
    const uint64_t sleeps = Clock->Sleeps();
    Play(3000);
    EXPECT_NEAR(double(passes.size()), 3 + 1, 1);
    EXPECT_LT(Clock->Sleeps() - sleeps, 12u);
    ExpectThePassAtItsPoint(passes, command);
}

// On the master clock a standing transport's passes are timed by the main
// thread, which runs each at once; playing, the clock thread queues them.
TEST_F(Transport, StandingPassesRunOnTheMainThreadAndPlayingOnesAreQueued) {
    Owned.reset();
    GlobalFinishedInitialization.store(false);
    std::vector<std::thread::id> threads;
    TMainWindowServices services = MainWindowServices();
    services.DoIdleActionSynchronized = [&threads](bool) { threads.push_back(std::this_thread::get_id()); };
    SetMainWindowServices(services);
    Owned = std::make_unique<TGlobalMediaManager>(false, std::make_shared<TMasterMediaClock>());
    Manager = Owned.get();
    GlobalMediaManager = Manager;
    ASSERT_TRUE(zeltest::WaitUntil([] { return MediaClockThreadRunning.load(); }));
    Manager->AssignMehrSpurControl(&Tab);
    Manager->SetSyncMode(SyncTo_PCClock);
    Idle();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return threads.size() >= 3; }));
    Manager->SetStatus(msPlaying);
    const size_t standing = threads.size();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return threads.size() >= standing + 3; }));
    // While the clock thread queues them, the main thread times none.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingPeriodMS() == 0; }));
    const size_t playing = threads.size();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return threads.size() >= playing + 3; }));
    // Standing again, the main thread times them again.
    Manager->SetStatus(msStopped);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingPeriodMS() == 100; }));
    const size_t stopped = threads.size();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return threads.size() >= stopped + 2; }));
    for (const std::thread::id& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    // Paused, the transport stands as well.
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingPeriodMS() == 0; }));
    Manager->SetStatus(msPaused);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingPeriodMS() == 100; }));
    Manager->SetStatus(msStopped);
}

// A standing transport that hears nothing from outside dozes: its passes
// come once a second instead of ten times. Something from outside, on any
// thread, brings the next pass at once and the full rate back.
TEST_F(Transport, AStandingTransportDozesUntilSomethingReachesItFromOutside) {
    Owned.reset();
    GlobalFinishedInitialization.store(false);
    int passes = 0;
    TMainWindowServices services = MainWindowServices();
    services.DoIdleActionSynchronized = [&passes](bool) { ++passes; };
    SetMainWindowServices(services);
    Owned = std::make_unique<TGlobalMediaManager>(false, std::make_shared<TMasterMediaClock>());
    Manager = Owned.get();
    GlobalMediaManager = Manager;
    Manager->SetStandingDozeAfterMS(300);
    ASSERT_TRUE(zeltest::WaitUntil([] { return MediaClockThreadRunning.load(); }));
    Manager->AssignMehrSpurControl(&Tab);
    Manager->SetSyncMode(SyncTo_PCClock);
    Idle();
    EXPECT_EQ(Manager->StandingPeriodMS(), 100);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingDozes(); }));
    EXPECT_EQ(Manager->StandingPeriodMS(), 1000);

    // On the main thread (input, the network): the next pass is due at once.
    Manager->StandingActivity();
    EXPECT_FALSE(Manager->StandingDozes());
    EXPECT_EQ(Manager->StandingPeriodMS(), 0);
    int before = passes;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return passes > before; }));
    EXPECT_EQ(Manager->StandingPeriodMS(), 100);

    // From another thread (a queued remote command) the same, through the
    // main thread's queue.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingDozes(); }));
    std::thread([this] { Manager->StandingActivity(); }).join();
    EXPECT_FALSE(Manager->StandingDozes());
    before = passes;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return passes > before; }));
    EXPECT_EQ(Manager->StandingPeriodMS(), 100);

    // Playing counts as activity: stopped again, the passes keep the full
    // rate for the quiet time first.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingDozes(); }));
    Manager->SetStatus(msPlaying);
    before = passes;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return passes > before + 2; }));
    Manager->SetStatus(msStopped);
    EXPECT_FALSE(Manager->StandingDozes());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->StandingDozes(); }));
}

TEST_F(Transport, JumpsStoreAndResume) {
    Manager->SetPlayPosition(-5 * cSecond);
    EXPECT_EQ(Manager->PlayPosition(), 0);

    // Same position while stopped: the engines are positioned again.
    const int positioned = Mixer->PositionsSet;
    Manager->SetPlayPosition(0);
    EXPECT_EQ(Mixer->PositionsSet, positioned + 1);

    // A jump while playing stops and resumes 500 ms later.
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(10 * cSecond);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Mixer->Position, 10 * cSecond);
    EXPECT_EQ(Mirevo->LastPosition.load(), 10 * cSecond);
    Run(300);
    // A second jump within the 500 ms re-arms the resume and keeps the status.
    Manager->SetPlayPosition(20 * cSecond);
    Run(499);
    EXPECT_EQ(Manager->Status(), msStopped);
    Run(2);
    EXPECT_EQ(Manager->Status(), msPlaying);

    // Same position while playing: nothing happens.
    const int before = Mixer->PositionsSet;
    Manager->SetPlayPosition(Manager->PlayPosition());
    EXPECT_EQ(Mixer->PositionsSet, before);
    EXPECT_EQ(Manager->Status(), msPlaying);

    // A jump while paused resumes the pause.
    Manager->SetStatus(msPaused);
    Manager->SetPlayPosition(5 * cSecond);
    Run(501);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), 5 * cSecond);
}

TEST_F(Transport, StartCancelsPendingDelayedStart) {
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(3 * cSecond);
    ASSERT_GT(Manager->NextStartPlaybackTime(), 0);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
}

TEST_F(Transport, LoopedAreaPlaysAgainFromItsStart) {
    const int64_t areaStart = 2 * cSecond, areaStop = 3 * cSecond;
    Manager->SetPlayPosition(15 * cSecond / 10);
    Manager->SetStatus(msPlaying);
    FOld = Manager->PlayPosition();
    int loops = 0;
    int64_t highest = 0;
    for (int ms = 0; ms < 4200; ++ms) {
        Run(1);
        highest = std::max(highest, Manager->PlayPosition());
        if (MainPassAreaRule(pmLoopBereich, areaStart, areaStop)) ++loops;
    }
    EXPECT_GE(loops, 2);
    EXPECT_LE(highest, areaStop + 5 * cMS);
    EXPECT_EQ(Manager->Status(), msPlaying);
}

TEST_F(Transport, ExcludedAreaIsSkipped) {
    const int64_t areaStart = 2 * cSecond, areaStop = 3 * cSecond;
    Manager->SetPlayPosition(15 * cSecond / 10);
    Manager->SetStatus(msPlaying);
    FOld = Manager->PlayPosition();
    bool playedInside = false;
    for (int ms = 0; ms < 2000; ++ms) {
        Run(1);
        const int64_t p = Manager->PlayPosition();
        if (p > areaStart + 5 * cMS && p < areaStop) playedInside = true;
        MainPassAreaRule(pmExcludeBereich, areaStart, areaStop);
    }
    EXPECT_FALSE(playedInside);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_GT(Manager->PlayPosition(), areaStop + cSecond / 2);
}

// The marked area's rule: which moves of the play position jump, and where to.
TEST(PlayAreaJump, LoopAndExcludeJumpOnlyWhenTheMoveCrossesTheirEnd) {
    constexpr int64_t start = 20, stop = 30;
    struct TCase {
        TPlayMode Mode;
        bool Forward;
        int64_t Old, Actual;
        std::optional<int64_t> To;
    };
    const TCase cases[] = {
        {pmLoopBereich, true, 25, 31, start},    // past the end: back to the start
        {pmLoopBereich, true, 25, 30, start},    // onto the end
        {pmLoopBereich, true, 30, 32, start},    // from the end on
        {pmLoopBereich, true, 21, 29, {}},       // inside
        {pmLoopBereich, true, 31, 40, {}},       // behind the area
        {pmLoopBereich, true, 10, 35, start},    // over the whole area in one pass
        {pmLoopBereich, false, 25, 19, stop},    // backward past the start: to the end
        {pmLoopBereich, false, 35, 29, {}},      // backward over the end only
        {pmExcludeBereich, true, 15, 21, stop},  // into the area: over it
        {pmExcludeBereich, true, 21, 29, {}},    // already inside
        {pmExcludeBereich, false, 35, 29, start}, {pmExcludeBereich, false, 25, 19, {}}, {pmNormal, true, 15, 35, {}},
        {pmLoopBereich, true, 31, 25, {}},  // a forward rule does not take a move back
        {pmLoopBereich, false, 25, 31, {}},       {pmLoopBereich, true, 25, 25, {}},  // no move
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlayAreaJump(c.Mode, c.Forward, c.Old, c.Actual, start, stop), c.To)
            << "mode " << c.Mode << (c.Forward ? " forward " : " backward ") << c.Old << " -> " << c.Actual;
    // An empty area sends nowhere.
    EXPECT_EQ(PlayAreaJump(pmLoopBereich, true, 25, 35, 30, 30), std::nullopt);
    EXPECT_EQ(PlayAreaJump(pmExcludeBereich, true, 25, 35, 30, 20), std::nullopt);
}

TEST_F(Transport, RateLimits) {
    Manager->SetPlaybackRate(3.0);
    EXPECT_EQ(Manager->PlaybackRate(), 2.0);
    Manager->SetPlaybackRate(-5.0);
    EXPECT_EQ(Manager->PlaybackRate(), -1.0);
    Manager->SetPlaybackRate(1.0);
    Manager->SetPlaybackRate(1.0 + 1e-8);
    EXPECT_EQ(Manager->PlaybackRate(), 1.0);
    EXPECT_EQ(Mixer->Rate, 1.0);

    Manager->SetPlaybackrate_Max(0.5);
    EXPECT_EQ(Manager->Playbackrate_Max(), 1.0);
    Manager->SetPlaybackrate_Min(0.5);
    EXPECT_EQ(Manager->Playbackrate_Min(), 0.0);
}

TEST_F(Transport, RateFadeEndsExactlyAtItsDestination) {
    Manager->SetStatus(msPlaying);
    Run(100);
    const int64_t before = Manager->PlayPosition();
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(0.0, 1000, 0));
    Run(500);
    EXPECT_NEAR(Manager->PlaybackRate(), 0.5, 0.002);
    Run(501);
    EXPECT_EQ(Manager->PlaybackRate(), 0.0);
    EXPECT_FALSE(Manager->PlaybackRate_FadeRESET());
    // The fade covered half the distance of a second at full speed: no time
    // is lost when the rate changes.
    EXPECT_NEAR(double(Manager->PlayPosition() - before), double(cSecond / 2), double(6 * cMS));
}

TEST_F(Transport, StartWaitsUntilTheSceneIsReady) {
    Mirevo->Render.Busy = true;
    Manager->OnContinue_WaitForReady = true;
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msStopped);
    Idle();
    EXPECT_EQ(Manager->Status(), msStopped);
    Mirevo->Render.Busy = false;
    Idle();
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Manager->OnContinue_WaitForReady);
}

TEST_F(Transport, StartAtTheNextLoopEndPlays) {
    Mirevo->Render.Videos.LoopEndTimeMS = Clock->TickCountMS() + 2000;
    Manager->OnContinue_SyncToVideoEnd = true;
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), Mirevo->Render.Videos.LoopEndTimeMS);
    Run(1999);
    EXPECT_EQ(Manager->Status(), msPaused);
    Run(2);
    EXPECT_EQ(Manager->Status(), msPlaying);
}

TEST_F(Transport, JumpAtTheLoopEndPlaysOnFromTheDestination) {
    Manager->SetStatus(msPlaying);
    Mirevo->Render.Videos.LoopEndTimeMS = Clock->TickCountMS() + 1000;
    Mirevo->Render.Videos.LoopEndPositionValue = cSecond;
    Manager->OnGotoFrom_SyncToVideoEnd = true;
    ASSERT_TRUE(Manager->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(50 * cSecond));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Manager->OnGotoFrom_SyncToVideoEnd);

    int64_t old = Manager->PlayPosition();
    bool jumped = false;
    for (int ms = 0; ms < 1100 && !jumped; ++ms) {
        Run(1);
        jumped = Manager->CheckExec_OnGotoFrom_SyncToVideoEnd(old, Manager->PlayPosition());
        old = Manager->PlayPosition();
    }
    ASSERT_TRUE(jumped);
    EXPECT_EQ(Manager->PlayPosition(), 50 * cSecond);
    Run(501);
    EXPECT_EQ(Manager->Status(), msPlaying);
    Run(100);
    EXPECT_GT(Manager->PlayPosition(), 50 * cSecond);
}

TEST_F(Transport, PlayingWithoutAudioKeepsPositionAndStatus) {
    Manager->SetSyncMode(SyncTo_SoundCard);
    Manager->SetStatus(msPlaying);
    Mixer->Position = 4 * cSecond;
    Clock->Advance(200);
    EXPECT_EQ(Manager->PlayPosition(), 4 * cSecond);

    Manager->SetSyncToPCClockNoAudio_SELF(true);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Mixer->Wanted, msStopped);
    EXPECT_GT(Mixer->DeInitCount, 0);
    Clock->Advance(1000);
    EXPECT_NEAR(double(Manager->PlayPosition()), double(5 * cSecond), double(6 * cMS));
}

namespace {

const QString cWithoutSound =
    QStringLiteral("Sound could not be started: the play position runs on the PC clock, without sound");

int WithoutSoundLines() { return int(LogLines().count(cWithoutSound)); }

}  // namespace

TEST_F(Transport, SoundCardClockFollowsTheMixerWhileItIsMeantToPlay) {
    struct TCase {
        const char* Name;
        TMediaStatus Wanted;
        TMediaStatus Reached;
        bool FollowsMixer;
    };
    const TCase cases[] = {
        {"playing", msPlaying, msPlaying, true},
        // The picture starts before the sound: the clock waits for the mixer.
        {"start on its way", msPaused, msPaused, true},
        {"players could not start", msStopped, msStopped, false},
    };
    Manager->SetSyncMode(SyncTo_SoundCard);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Manager->SetStatus(msStopped);
        Manager->SetStatus(msPlaying);
        Mixer->Position = 4 * cSecond;
        Clock->Advance(200);
        ASSERT_EQ(Manager->PlayPosition(), 4 * cSecond);
        Mixer->Wanted = c.Wanted;
        Mixer->Reached = c.Reached;
        Clock->Advance(1000);
        EXPECT_NEAR(double(Manager->PlayPosition()), double(c.FollowsMixer ? 4 * cSecond : 5 * cSecond),
                    double(6 * cMS));
    }
}

TEST_F(Transport, ShowWithoutSoundKeepsItsClockAndSaysSoOncePerFailedStart) {
    Manager->SetSyncMode(SyncTo_SoundCard);
    Manager->SetStatus(msPlaying);
    Mixer->Position = 2 * cSecond;
    Clock->Advance(200);
    Mixer->Wanted = Mixer->Reached = msStopped;  // the players gave up
    Clock->Advance(1000);
    EXPECT_NEAR(double(Manager->PlayPosition()), double(3 * cSecond), double(6 * cMS));
    Clock->Advance(500);
    EXPECT_EQ(WithoutSoundLines(), 1);

    // On the stop the mixer takes up the position, so the next start goes on
    // from there; a mixer that plays drives the clock again.
    Manager->SetStatus(msStopped);
    const int64_t stood = Manager->PlayPosition();
    EXPECT_NEAR(double(stood), double(35 * cSecond / 10), double(6 * cMS));
    EXPECT_EQ(Mixer->Position, stood);
    Manager->SetStatus(msPlaying);
    Mixer->Position = stood + cSecond;
    Clock->Advance(200);
    EXPECT_EQ(Manager->PlayPosition(), stood + cSecond);

    Mixer->Wanted = Mixer->Reached = msStopped;
    Clock->Advance(100);
    EXPECT_EQ(WithoutSoundLines(), 2);
}

TEST_F(Transport, SoundBackAfterReInitialisationStartsWhereTheClockStands) {
    Manager->SetSyncMode(SyncTo_SoundCard);
    Manager->SetStatus(msPlaying);
    Mixer->Position = 2 * cSecond;
    Clock->Advance(200);
    Manager->ForceStopAndReInitializeAudioEngine("device lost", 0);
    Mixer->Wanted = Mixer->Reached = msStopped;
    Clock->Advance(1000);

    Idle();  // the device is back
    EXPECT_EQ(Mixer->Wanted, msPlaying);
    EXPECT_NEAR(double(Mixer->Position), double(3 * cSecond), double(6 * cMS));
    Mixer->Position += cSecond;
    Clock->Advance(200);
    EXPECT_EQ(Manager->PlayPosition(), Mixer->Position);
}

TEST(TransportTexts, SyncModeOfTheInstanceLink) {
    const std::pair<int, const char*> cases[] = {
        {0, "FullSync(def)"},
        {1, "No Sync"},
        {2, "State only"},
        {3, "State changes only"},
        {7, "Error: SyncMode_NETClient value out of bounds(7)!!!"},
    };
    for (const auto& [mode, text] : cases) EXPECT_EQ(SyncMode_NETClientToStr(mode), QString::fromUtf8(text));
    EXPECT_EQ(MediaStatusName(msRecording), "Recording");
}
