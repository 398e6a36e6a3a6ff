// The main processing pass, driven by a clock the test moves: the guard, the
// playback rules at the area and project ends, the groups and the commands
// queued by a second instance.

#include "timeline/TransportTestDoubles.h"

#include "app/App_MainPassRows.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Global_Styles.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "platform/PlatformIpc.h"
#include "platform/PlatformRegistry.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace transporttest;

namespace {

constexpr int64_t cSecond = 10000000;
constexpr int64_t cMS = 10000;

constexpr TMainPassRow cNetworkRow{"network test step", TMainPassGroup::Every5ms, TMainPassWhen::NoEdit, 1450};
// A step that says nothing of what it needs.
constexpr TMainPassRow cSilentRow{"silent test step", TMainPassGroup::Every5ms, TMainPassWhen::Always, 1460};

class MainPass : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        ShowCPUInfos = false;
        WindowLayoutState = 0;
        Pass.TickSource = [this] { return Clock->TickCountMS(); };
        TInstanceLinkServices link;
        link.NETClientIsIdentified = [this] { return Identified; };
        SetInstanceLinkServices(link);
        TMainWindowServices window;
        window.MainWindowVisible = [] { return true; };
        window.AudioMixer_SystemControlChange = [this] { ++HousekeepingGroups; };
        SetMainWindowServices(window);
        TControlTrackServices control;
        control.IgnoreActionNextRun = [this] { return IgnoreNextRun; };
        SetControlTrackServices(control);

        TMainPassServices s;
        s.ActiveTimeline = [this] { return std::optional<TMainPassTimeline>(Timeline); };
        s.SetTimelinePosition = [this](int64_t P) { TimelinePositions.push_back(P); };
        s.SetTimelineLocator = [this](int64_t L) { Locator = L; };
        s.ClearIgnoreActionNextRun = [this] { IgnoreNextRun = false; };
        SetMainPassServices(s);
        AddMainPassEntry(TMainPassStep::MultitrackControl, [this](const TMainPassArgs&) { ++TimelinePasses; });
        // A subsystem's step of the 5 ms group, as the remote-command manager's.
        AddMainPassStep(cNetworkRow, [this](const TMainPassArgs& P) { NetworkPasses.push_back(P.Time); });
    }

    void TearDown() override {
        SetMainPassServices({});
        SetMainPassEntries({});
        SetInstanceLinkServices({});
        SetMainWindowServices({});
        SetControlTrackServices({});
        SetRendererServices({});
        SetVisualOutputServices({});
        ApplicationStyleChanged = false;
        TransportFixture::TearDown();
    }

    // One pass at the current time; false when the body did not run.
    bool RunPass() {
        const int before = Pass.IdleLoopNr.load();
        bool done = true;
        Pass.Application_UpdateMainProcessing(nullptr, done);
        EXPECT_FALSE(done);
        return Pass.IdleLoopNr.load() != before;
    }

    // Playing from From: one pass there, then MS later another pass.
    void PlayAcross(int64_t From, int64_t MS, double Rate = 1.0) {
        Stop();
        Manager->SetPlaybackRate(Rate);
        Manager->SetPlayPosition(From);
        Clock->Advance(1);
        // While stopped a pass only follows the position.
        RunPass();
        Manager->SetStatus(msPlaying);
        Clock->Advance(MS);
        // What the clock thread does every 5 ms while playing.
        Manager->UpdatePlayPosition(true);
        RunPass();
    }
    // A jump while playing stops the transport and schedules its restart.
    void Stop() {
        Manager->SetStatus(msStopped);
        Manager->NextStartPlaybackTime_Reset();
    }
    bool Playing() const { return Manager->Status() == msPlaying; }

    TMainProcessingPass Pass;
    TMainPassTimeline Timeline{10 * cSecond, 20 * cSecond, 60 * cSecond, 0, 20 * cSecond};
    std::vector<int64_t> TimelinePositions;
    std::vector<int64_t> NetworkPasses;
    int64_t Locator = -1;
    int TimelinePasses = 0;
    int HousekeepingGroups = 0;
    bool IgnoreNextRun = false;
    bool Identified = false;
};

TEST_F(MainPass, BodyRunsAtMostOncePerMillisecondAndNeverNested) {
    EXPECT_TRUE(RunPass());
    EXPECT_FALSE(RunPass()) << "same master-clock millisecond";
    Clock->Advance(1);
    EXPECT_TRUE(RunPass());

    // A pass entered from inside a pass does nothing and leaves Done false.
    bool nestedRan = true;
    AddMainPassEntry(TMainPassStep::MainWindow, [&](const TMainPassArgs&) {
        const int before = Pass.IdleLoopNr.load();
        bool done = true;
        Clock->Advance(1);
        Pass.Application_UpdateMainProcessing(nullptr, done);
        nestedRan = done || Pass.IdleLoopNr.load() != before;
    });
    Clock->Advance(1);
    EXPECT_TRUE(RunPass());
    EXPECT_FALSE(nestedRan);

    // While the main window's own pass runs, nothing happens.
    Pass.IdleActionRunning = true;
    Clock->Advance(1);
    EXPECT_FALSE(RunPass());
}

TEST_F(MainPass, ExceptionInTheBodyIsLoggedAndTheNextPassRuns) {
    int fail = 1;
    AddMainPassEntry(TMainPassStep::HintWindow, [&](const TMainPassArgs&) {
        if (fail == 1) throw std::runtime_error("window gone");
        if (fail == 2) throw 42;
    });
    RunPass();
    EXPECT_TRUE(Logged(QStringLiteral("IdleAction exception: window gone")));

    // Anything else reaches the queued entry, which logs it.
    fail = 2;
    Clock->Advance(1);
    Pass.DoIdleActionSynchronized(true);
    EXPECT_TRUE(Logged(QStringLiteral("DoIdleActionSynchronized() exception: unknown exception")));

    fail = 0;
    Clock->Advance(1);
    EXPECT_TRUE(RunPass());
}

struct AreaCase {
    const char* Name;
    TPlayMode Mode;
    double Rate;
    int64_t From;  // position of the first pass
    bool Ignore;   // the operator's "ignore the next area action"
    int64_t Expected;
};

TEST_F(MainPass, AreaLoopAndSkipInBothDirections) {
    // Area 10-20 s; each case plays 20 ms from From.
    const AreaCase cases[] = {
        {"loop forward jumps back to the start", pmLoopBereich, 1.0, 19990 * cMS, false, 10 * cSecond},
        {"loop forward ignored once", pmLoopBereich, 1.0, 19990 * cMS, true, 20010 * cMS},
        {"loop backward jumps to the end", pmLoopBereich, -1.0, 10010 * cMS, false, 20 * cSecond},
        {"loop inside the area goes on", pmLoopBereich, 1.0, 15 * cSecond, false, 15020 * cMS},
        {"skip forward jumps over the area", pmExcludeBereich, 1.0, 9990 * cMS, false, 20 * cSecond},
        {"skip backward jumps over the area", pmExcludeBereich, -1.0, 20010 * cMS, false, 10 * cSecond},
        {"skip ignored once", pmExcludeBereich, -1.0, 20010 * cMS, true, 19990 * cMS},
        {"normal mode crosses the area", pmNormal, 1.0, 19990 * cMS, false, 20010 * cMS},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Pass.Playmode = c.Mode;
        IgnoreNextRun = c.Ignore;
        PlayAcross(c.From, 20, c.Rate);
        EXPECT_EQ(Manager->PlayPosition(), c.Expected);
        EXPECT_EQ(Pass.ActualPlayPosition, c.Expected);
        EXPECT_EQ(Locator, c.Expected) << "the locator follows in the same pass";
        const bool jumped = c.Expected != c.From + int64_t(c.Rate * 20 * cMS);
        EXPECT_EQ(Playing(), !jumped) << "a jump restarts the transport after its delay";
        if (c.Mode != pmNormal && c.From != 15 * cSecond) {
            EXPECT_FALSE(IgnoreNextRun) << "the mark lasts one crossing";
        }
    }
}

TEST_F(MainPass, EmptyAreaAndZeroRateNeverJump) {
    Pass.Playmode = pmLoopBereich;
    Timeline.AreaStart = Timeline.AreaStop = 20 * cSecond;
    PlayAcross(19990 * cMS, 20);
    EXPECT_EQ(Manager->PlayPosition(), 20010 * cMS);

    Stop();
    Timeline.AreaStart = 10 * cSecond;
    Manager->SetPlaybackRate(0.0);
    Manager->SetPlayPosition(Timeline.Max + cSecond);
    Manager->SetStatus(msPlaying);
    Clock->Advance(1);
    RunPass();
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(Manager->Status(), msPlaying) << "rate 0 is no end of the project";
    EXPECT_EQ(Manager->PlayPosition(), Timeline.Max + cSecond);
}

TEST_F(MainPass, LoopFollowsWithTheVisibleRange) {
    Pass.Playmode = pmLoopBereich;
    Pass.ScrollMode = smPages;
    Timeline.Position = 15 * cSecond;  // the area start lies left of the view
    PlayAcross(19990 * cMS, 20);
    ASSERT_EQ(TimelinePositions.size(), 1u);
    EXPECT_EQ(TimelinePositions[0], 10 * cSecond - Timeline.Bereich / 2);

    Pass.ScrollMode = smNone;
    TimelinePositions.clear();
    PlayAcross(19990 * cMS, 20);
    EXPECT_TRUE(TimelinePositions.empty());
}

TEST_F(MainPass, ProjectEnd) {
    // Normal mode forward: pause and clamp to the end.
    PlayAcross(Timeline.Max - 10 * cMS, 20);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Manager->PlayPosition(), Timeline.Max);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msPaused) << "it stays paused";

    // Loop mode forward: start again at 0 and show it.
    Pass.Playmode = pmLoopBereich;
    TimelinePositions.clear();
    PlayAcross(Timeline.Max - 10 * cMS, 20);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msPlaying) << "it plays on after the jump";
    EXPECT_EQ(Manager->PlayPosition(), 0);
    EXPECT_EQ(TimelinePositions, std::vector<int64_t>{0});

    // Loop mode backward: go on from the end.
    PlayAcross(10 * cMS, 20, -1.0);
    EXPECT_EQ(Manager->PlayPosition(), Timeline.Max);

    // Normal mode backward: pause at 0.
    Pass.Playmode = pmNormal;
    PlayAcross(10 * cMS, 20, -1.0);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Manager->PlayPosition(), 0);
}

// A playing pass tells the clock thread when the next one is due: with the
// next refresh, or once the position reaches the nearest point a rule acts
// on (a control command, the area's edge that way, the project's ends). A
// pass whose rules wait asks for every tick.
TEST_F(MainPass, PlayingPassNamesThePointsItActsOnNext) {
    std::vector<int64_t> controls{3 * cSecond, 7 * cSecond, 25 * cSecond};
    TMainPassServices s = MainPassServices();
    s.RefreshRate = [] { return 60.0; };
    s.ControlCommandsAround = [&controls](int64_t P) {
        std::pair<int64_t, int64_t> around{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
        for (const int64_t c : controls) {
            if (c > P) around.first = std::min(around.first, c);
            if (c < P) around.second = std::max(around.second, c);
        }
        return around;
    };
    SetMainPassServices(s);
    struct TCase {
        const char* Name;
        TPlayMode Mode;
        int64_t From;
        int64_t Forward, Backward;
    };
    // Area 10-20 s, end 60 s; each case plays 20 ms from From.
    const TCase cases[] = {
        {"control commands on both sides", pmLoopBereich, 5 * cSecond, 7 * cSecond, 3 * cSecond},
        {"inside a loop its two ends", pmLoopBereich, 12 * cSecond, 20 * cSecond, 10 * cSecond},
        {"before an excluded area its start", pmExcludeBereich, 8 * cSecond, 10 * cSecond, 7 * cSecond},
        {"after an excluded area its stop", pmExcludeBereich, 21 * cSecond, 25 * cSecond, 20 * cSecond},
        {"the project's end and start", pmNormal, 30 * cSecond, Timeline.Max, 25 * cSecond},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Pass.Playmode = c.Mode;
        PlayAcross(c.From, 20);
        ASSERT_TRUE(Playing());
        const TGlobalMediaManager::TMovingPassPlan plan = Manager->MovingPassPlan();
        EXPECT_FALSE(plan.EveryTick);
        EXPECT_EQ(plan.RefreshHz, 60.0);
        EXPECT_EQ(plan.ShownRefresh, ScreenRefreshAt(Clock->TickCountMS(), 60.0));
        EXPECT_EQ(plan.DueForward, c.Forward);
        EXPECT_EQ(plan.DueBackward, c.Backward);
    }
    controls.clear();
    Pass.Playmode = pmNormal;
    PlayAcross(30 * cSecond, 20);
    EXPECT_EQ(Manager->MovingPassPlan().DueBackward, 0) << "the start of the project";

    // Rules that wait: every tick.
    Identified = true;
    PlayAcross(30 * cSecond, 20);
    EXPECT_TRUE(Manager->MovingPassPlan().EveryTick) << "an identified instance-link client";
    Identified = false;
    Stop();
    Clock->Advance(1);
    RunPass();
    EXPECT_TRUE(Manager->MovingPassPlan().EveryTick) << "standing";
}

TEST_F(MainPass, IdentifiedInstanceLinkClientLeavesThePositionToTheServer) {
    Identified = true;
    PlayAcross(10 * cMS, 20, -1.0);
    EXPECT_TRUE(Playing()) << "no pause at 0";
}

TEST_F(MainPass, RequestedStartWaitsUntilNoSceneObjectLoads) {
    Mirevo->Render.Busy = true;
    Pass.StartPlaying = true;
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_TRUE(Pass.StartPlaying.load());

    Mirevo->Render.Busy = false;
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Pass.StartPlaying.load());
}

TEST_F(MainPass, OpeningProjectOrExclusiveEditPostponesTheRules) {
    Pass.Playmode = pmNormal;
    Pass.SheetOpening = true;
    PlayAcross(Timeline.Max - 10 * cMS, 20);
    EXPECT_TRUE(Playing()) << "no end rule while a project opens";
    EXPECT_EQ(TimelinePasses, 2) << "the multitrack control keeps running";
    EXPECT_TRUE(NetworkPasses.empty()) << "the network group waits too";

    Pass.SheetOpening = false;
    ExclusiveCommandAccessCounter_Change(true);
    const size_t network = NetworkPasses.size();
    Clock->Advance(10);
    RunPass();
    EXPECT_TRUE(Playing()) << "no end rule during an exclusive edit";
    EXPECT_EQ(NetworkPasses.size(), network) << "the network group waits too";
    ExclusiveCommandAccessCounter_Change(false);
    Clock->Advance(10);
    RunPass();
    EXPECT_FALSE(Playing());
}

TEST_F(MainPass, GroupsOfFiveAndTwoHundredMillisecondsAndPassRate) {
    for (int i = 0; i < 1001; ++i) {
        Clock->Advance(1);
        RunPass();
    }
    // Strictly more than 5 ms between the network passes.
    ASSERT_GE(NetworkPasses.size(), 2u);
    for (size_t i = 1; i < NetworkPasses.size(); ++i) EXPECT_EQ(NetworkPasses[i] - NetworkPasses[i - 1], 6);
    EXPECT_EQ(HousekeepingGroups, 6) << "every 200 ms or more";
    EXPECT_EQ(Pass.Str_IdleFrequency(), QStringLiteral("1000 ")) << "passes of the last second";
}

// With every group due, every step runs once, in the order of the list (the
// program's subsystems' steps between the pass's own ones by their slots); a
// built-in step takes no entry.
TEST_F(MainPass, StepsRunInTheOrderOfTheList) {
    std::vector<TMainPassStepId> entriesRan;
    const auto record = [&entriesRan](TMainPassStepId Id) {
        return [&entriesRan, Id](const TMainPassArgs&) { entriesRan.push_back(Id); };
    };
    for (const TMainPassRow* row : ProgramMainPassRows) EXPECT_GE(AddMainPassStep(*row, {}), 0) << row->Name;
    for (const TMainPassStepInfo& step : MainPassOrder()) {
        if (step.Id >= TMainPassStepId(kMainPassStepCount)) {
            EXPECT_EQ(AddMainPassStep({step.Name, step.Group, step.When, step.Slot}, record(step.Id)), step.Id);
            continue;
        }
        const bool added = AddMainPassEntry(TMainPassStep(step.Id), record(step.Id));
        EXPECT_EQ(added, !step.BuiltIn) << step.Name;
    }
    std::vector<TMainPassStepId> ran;
    Pass.StepTrace = [&ran](TMainPassStepId S) { ran.push_back(S); };
    RunPass();

    std::vector<TMainPassStepId> all, entries;
    int slot = 0;
    for (const TMainPassStepInfo& step : MainPassOrder()) {
        EXPECT_LT(slot, step.Slot) << step.Name;
        slot = step.Slot;
        all.push_back(step.Id);
        if (!step.BuiltIn) entries.push_back(step.Id);
    }
    EXPECT_EQ(ran, all);
    EXPECT_EQ(entriesRan, entries);

    // The next pass: only the steps of every pass and, with no refresh rate
    // known, those of each refresh (no meters within 20 ms).
    ran.clear();
    Clock->Advance(1);
    RunPass();
    std::vector<TMainPassStepId> everyPass;
    for (const TMainPassStepInfo& step : MainPassOrder())
        if (step.Group == TMainPassGroup::EveryPass || step.Group == TMainPassGroup::EveryRefresh)
            everyPass.push_back(step.Id);
    EXPECT_EQ(ran, everyPass);
}

// A playing show's passes come every 5 ms: the playback rules see every step
// of the position, without a gap, while the displays are brought up to date
// once in each refresh of the screen, none left out, with the position of
// the pass that shows it.
TEST_F(MainPass, DisplaysFollowTheScreenRefreshWhileTheRulesFollowEveryPass) {
    std::vector<std::pair<int64_t, int64_t>> ruled;
    TMainPassServices s = MainPassServices();
    s.RefreshRate = [] { return 60.0; };
    s.ExecControlEventAtPos = [&ruled](int64_t Old, int64_t New) {
        ruled.emplace_back(Old, New);
        return false;
    };
    std::vector<int64_t> shownIn;
    std::vector<int64_t> locators;
    s.SetTimelineLocator = [&](int64_t L) {
        shownIn.push_back(ScreenRefreshAt(Clock->TickCountMS(), 60.0));
        locators.push_back(L);
        EXPECT_EQ(L, Manager->PlayPosition());
    };
    SetMainPassServices(s);
    int shownByControl = 0;
    AddMainPassEntry(TMainPassStep::MultitrackControl, [&shownByControl](const TMainPassArgs&) { ++shownByControl; });

    Manager->SetPlayPosition(cSecond);
    Clock->Advance(1);
    RunPass();
    Manager->SetStatus(msPlaying);
    const int64_t first = ScreenRefreshAt(Clock->TickCountMS(), 60.0);
    shownIn.clear();
    locators.clear();
    shownByControl = 0;
    for (int i = 0; i < 200; ++i) {
        Clock->Advance(5);
        Manager->UpdatePlayPosition(true);
        RunPass();
    }
    const int64_t last = ScreenRefreshAt(Clock->TickCountMS(), 60.0);

    ASSERT_EQ(ruled.size(), 200u);
    for (size_t i = 1; i < ruled.size(); ++i) EXPECT_EQ(ruled[i].first, ruled[i - 1].second) << i;
    std::vector<int64_t> everyRefresh;
    for (int64_t r = first + 1; r <= last; ++r) everyRefresh.push_back(r);
    EXPECT_EQ(shownIn, everyRefresh) << "one display update in each refresh";
    EXPECT_EQ(shownByControl, int(everyRefresh.size()));
    EXPECT_EQ(locators.back(), ruled.back().second);

    // A standing transport's passes each bring the displays up to date.
    Stop();
    shownByControl = 0;
    for (int i = 0; i < 3; ++i) {
        Clock->Advance(1);
        RunPass();
    }
    EXPECT_EQ(shownByControl, 3);
}

// While the transport moves and no step needs the full rate (what shows the
// position is not seen), the passes between the rules' points come once in
// six refreshes and the steps that only show skip; a step that does not say
// it may wait, anything timed or from outside, and the window showing again
// bring the full rate back at once, the window's displays with the position
// of that pass.
TEST_F(MainPass, PassesWaitWhileWhatTheyShowIsNotSeen) {
    bool shown = true;
    TMainPassServices s = MainPassServices();
    s.RefreshRate = [] { return 60.0; };
    SetMainPassServices(s);
    const auto shownOnly = [&shown](const TMainPassArgs&) {
        return shown ? TMainPassNeed::FullRate : TMainPassNeed::Nothing;
    };
    for (const TMainPassStep step :
         {TMainPassStep::TimelineUpdates, TMainPassStep::MultitrackControl, TMainPassStep::StatusBarHint})
        ASSERT_TRUE(SetMainPassNeed(MainPassStepId(step), shownOnly));
    const TMainPassStepId network = MainPassStepIdByName(QString::fromLatin1(cNetworkRow.Name));
    ASSERT_TRUE(SetMainPassNeed(network, [](const TMainPassArgs&) { return TMainPassNeed::MayWait; }));

    Manager->SetStatus(msPlaying);
    const auto play = [&](int MS) {
        for (int i = 0; i < MS; i += 5) {
            Clock->Advance(5);
            Manager->UpdatePlayPosition(true);
            RunPass();
        }
    };
    const auto stride = [this] { return Manager->MovingPassPlan().RefreshStride; };
    play(1500);
    EXPECT_FALSE(Pass.PassesWaiting()) << "the window shows";
    EXPECT_EQ(stride(), 1);

    shown = false;
    play(20);
    EXPECT_TRUE(Pass.PassesWaiting());
    EXPECT_EQ(stride(), 6);
    TimelinePasses = 0;
    NetworkPasses.clear();
    Locator = -1;
    play(100);
    EXPECT_EQ(TimelinePasses, 0) << "the timeline is not seen";
    EXPECT_EQ(Locator, -1);
    EXPECT_FALSE(NetworkPasses.empty()) << "what may wait still runs";
    EXPECT_FALSE(Manager->MovingPassPlan().EveryTick);

    // Each of these needs the full rate while it lasts.
    struct TCase {
        const char* Name;
        std::function<void(bool On)> Set;
        int QuietMS;
    };
    const TCase cases[] = {
        {"a step that does not say it may wait",
         [](bool On) {
             AddMainPassStep(cSilentRow, On ? TMainPassWork([](const TMainPassArgs&) {}) : TMainPassWork());
         },
         0},
        {"the wave mixer has work pending", [this](bool On) { Mixer->MayWait = !On; }, 0},
        // It stops and plays on from the destination at a set moment.
        {"the transport jumps",
         [this](bool On) {
             if (On) Manager->SetPlayPosition(Manager->PlayPosition() + cSecond);
         },
         2000},
        {"something from outside",
         [this](bool On) {
             if (On) Manager->StandingActivity();
         },
         1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(true);
        play(10);
        EXPECT_FALSE(Pass.PassesWaiting());
        EXPECT_EQ(stride(), 1);
        c.Set(false);
        play(10 + c.QuietMS);
        EXPECT_TRUE(Pass.PassesWaiting());
        EXPECT_TRUE(Playing());
    }

    // Seen again: the next pass brings the displays up to the position.
    shown = true;
    play(5);
    EXPECT_FALSE(Pass.PassesWaiting());
    EXPECT_EQ(stride(), 1);
    EXPECT_GT(TimelinePasses, 0);
    EXPECT_EQ(Locator, Manager->PlayPosition());
}

// A playing show whose displays are not seen and that heard nothing from
// outside for as long as a standing one waits before it dozes plans a pass
// once a second; something from outside brings the full rate back at once,
// and the ten a second after the quiet second, before it may doze again.
TEST_F(MainPass, WaitingPassesDozeAfterTheQuietTimeOfAStandingShow) {
    TMainPassServices s = MainPassServices();
    s.RefreshRate = [] { return 60.0; };
    SetMainPassServices(s);
    for (const TMainPassStep step :
         {TMainPassStep::TimelineUpdates, TMainPassStep::MultitrackControl, TMainPassStep::StatusBarHint})
        ASSERT_TRUE(SetMainPassNeed(MainPassStepId(step), [](const TMainPassArgs&) { return TMainPassNeed::Nothing; }));
    const TMainPassStepId network = MainPassStepIdByName(QString::fromLatin1(cNetworkRow.Name));
    ASSERT_TRUE(SetMainPassNeed(network, [](const TMainPassArgs&) { return TMainPassNeed::MayWait; }));
    Manager->SetStandingDozeAfterMS(3000);
    Manager->StandingActivity();
    Manager->SetStatus(msPlaying);
    // The stride each 100 ms of play planned, over MS.
    const auto play = [&](int MS) {
        std::vector<int> strides;
        for (int i = 0; i < MS; i += 5) {
            Clock->Advance(5);
            Manager->UpdatePlayPosition(true);
            RunPass();
            if ((i + 5) % 100 == 0) strides.push_back(Manager->MovingPassPlan().RefreshStride);
        }
        return strides;
    };
    std::vector<int> strides = play(4000);
    ASSERT_EQ(strides.size(), 40u);
    EXPECT_EQ(strides[8], 1) << "the quiet second";
    EXPECT_EQ(strides[15], 6);
    EXPECT_EQ(strides[28], 6);
    EXPECT_EQ(strides[31], 60) << "dozing after three quiet seconds";
    EXPECT_EQ(strides.back(), 60);
    EXPECT_TRUE(Pass.PassesWaiting());

    Manager->StandingActivity();
    strides = play(1500);
    EXPECT_EQ(strides.front(), 1) << "at once";
    EXPECT_EQ(strides.back(), 6);
    strides = play(2000);
    EXPECT_EQ(strides.back(), 60);
    EXPECT_TRUE(Playing());
}

// A subsystem's step runs at its slot; adding its row again replaces the
// work, and a row that names another step or takes another's slot is
// refused.
TEST_F(MainPass, AddedStepsTakeTheirSlotsAndKeepThem) {
    std::vector<QString> ran;
    Pass.StepTrace = [&ran](TMainPassStepId S) { ran.push_back(QString::fromLatin1(MainPassStepInfo(S)->Name)); };
    int early = 0;
    const TMainPassRow earlyRow{"early step", TMainPassGroup::EveryPass, TMainPassWhen::Always, 150};
    const TMainPassStepId id = AddMainPassStep(earlyRow, [&early](const TMainPassArgs&) { early += 1; });
    ASSERT_GE(id, TMainPassStepId(kMainPassStepCount));
    EXPECT_EQ(AddMainPassStep(earlyRow, [&early](const TMainPassArgs&) { early += 10; }), id);
    RunPass();
    EXPECT_EQ(early, 10) << "the second work replaced the first";
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran[0], QStringLiteral("pass statistics"));
    EXPECT_EQ(ran[1], QStringLiteral("early step"));
    EXPECT_EQ(ran[2], QStringLiteral("playback rules"));

    struct TRefused {
        TMainPassRow Row;
        const char* Logged;
    };
    const TRefused refused[] = {
        {{"late step", TMainPassGroup::EveryPass, TMainPassWhen::Always, 150},
         R"(Main pass: "late step" takes the slot of "early step")"},
        {{"other step", TMainPassGroup::Every200ms, TMainPassWhen::Always, 2900},
         R"(Main pass: "other step" takes the slot of "system information")"},
        {{"early step", TMainPassGroup::Every5ms, TMainPassWhen::Always, 151},
         R"(Main pass: "early step" is a step already, with another row)"},
        {{"main window", TMainPassGroup::EveryPass, TMainPassWhen::Always, 701},
         R"(Main pass: "main window" is a step already, with another row)"},
        {{"", TMainPassGroup::EveryPass, TMainPassWhen::Always, 160}, "Main pass: a step without a name is refused"},
    };
    const size_t steps = MainPassOrder().size();
    for (const TRefused& c : refused) {
        SCOPED_TRACE(c.Row.Name);
        EXPECT_EQ(AddMainPassStep(c.Row, [](const TMainPassArgs&) {}), -1);
        EXPECT_TRUE(Logged(QString::fromLatin1(c.Logged)));
    }
    EXPECT_EQ(MainPassOrder().size(), steps);
    EXPECT_EQ(MainPassStepIdByName(QStringLiteral("early step")), id);
    EXPECT_EQ(MainPassStepIdByName(QStringLiteral("no such step")), -1);
}

// The list that docs/architecture.md shows is the list the pass runs with
// the program's subsystems' steps added.
TEST_F(MainPass, DocumentedOrderIsTheRunningOrder) {
    QFile doc(zeltest::testDataDir() + QStringLiteral("/../../docs/architecture.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("<!-- main-pass-order -->"));
    const qsizetype end = text.indexOf(QStringLiteral("<!-- /main-pass-order -->"));
    ASSERT_TRUE(begin >= 0 && end > begin) << "the list is marked in docs/architecture.md";
    // Rows: | step | group | when | entry or built in |
    static const QRegularExpression row(QStringLiteral("^\\| ([^|]+?) \\| ([^|]+?) \\|"),
                                        QRegularExpression::MultilineOption);
    QStringList documented;
    for (auto it = row.globalMatch(text.mid(begin, end - begin)); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) != QStringLiteral("step") && !m.captured(1).startsWith(QLatin1Char('-')))
            documented << m.captured(1);
    }
    SetMainPassEntries({});
    for (const TMainPassRow* row : ProgramMainPassRows) AddMainPassStep(*row, {});
    QStringList running;
    for (const TMainPassStepInfo& step : MainPassOrder()) running << QString::fromLatin1(step.Name);
    EXPECT_EQ(documented, running);
}

TEST_F(MainPass, RunningTimeLineFirstAfterSixtySeconds) {
    const auto count = [] { return zeltest::LogCapture::CountContaining(QStringLiteral("] Software running time: ")); };
    // The first pass counts no running time (nothing before it).
    RunPass();
    EXPECT_EQ(count(), 1) << "the time stamp starts at 0, the clock at 100 s";
    Clock->Advance(60000);
    RunPass();
    EXPECT_EQ(count(), 1) << "exactly 60 s later";
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(count(), 2);
}

TEST_F(MainPass, StyleChangeThatFailsIsLoggedAndClearsTheFlags) {
    ApplicationStyleName = QStringLiteral("No such style");
    ApplicationStyleChanged = true;
    RunPass();
    EXPECT_FALSE(ApplicationStyleChanged);
    EXPECT_FALSE(Pass.StyleChangeInProgress);
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Setting style: [No such style]...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Setting style: [No such style]...prepared forms")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Setting style: [No such style] FAILED")));
}

TEST_F(MainPass, OneQueuedSecondInstanceCommandPerPass) {
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    CreateGlobalRegistryManager();
    ASSERT_TRUE(GlobalRegistryManager->AddCommandToExecute(QStringLiteral("a.ZEL_Project_mirevo_zuzezuvo")));
    ASSERT_TRUE(GlobalRegistryManager->AddCommandToExecute(QStringLiteral(".SILENT_START")));
    QStringList executed;
    TMainPassServices s = MainPassServices();
    s.Execute_RemoteCommandString = [&](const QString& C) { executed << C; };
    SetMainPassServices(s);
    GlobalFinishedInitialization = true;
    SilentStart = true;

    // Not while a project opens.
    Pass.SheetOpening = true;
    Clock->Advance(1);
    RunPass();
    EXPECT_TRUE(executed.isEmpty());
    Pass.SheetOpening = false;

    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(executed, QStringList{QStringLiteral("a.ZEL_Project_mirevo_zuzezuvo")});
    EXPECT_FALSE(RunPass()) << "same millisecond: no body, no command";
    EXPECT_EQ(executed.size(), 1);
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(executed.size(), 2);
    EXPECT_TRUE(SilentStart);
    Clock->Advance(1);
    RunPass();
    EXPECT_FALSE(ApplicationOpenFilesEvent()->IsSet()) << "the empty queue resets the signal";
    EXPECT_FALSE(SilentStart);

    FreeGlobalRegistryManager();
    StartupManager_Shutdown(QStringLiteral("Application"));
    ApplicationIsShuttingDown = false;
}

// A command handed over while the store of the queue cannot be read keeps its
// signal and runs as soon as the store can be read again, not at some later
// hand-over.
TEST_F(MainPass, HandedOverCommandIsRetriedWhileTheQueueCannotBeRead) {
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    CreateGlobalRegistryManager();
    ASSERT_TRUE(GlobalRegistryManager->AddCommandToExecute(QStringLiteral(".STOP")));
    QStringList executed;
    TMainPassServices s = MainPassServices();
    s.Execute_RemoteCommandString = [&](const QString& C) { executed << C; };
    SetMainPassServices(s);
    GlobalFinishedInitialization = true;
    SilentStart = true;

    // The store cannot be read: a folder stands where its file was.
    const QString hive = PlatformRegistryHivePath(TRegistryRootKey::HKEY_CURRENT_USER);
    const QString held = hive + QStringLiteral(".held");
    ASSERT_TRUE(QFile::rename(hive, held));
    ASSERT_TRUE(QDir().mkdir(hive));
    Clock->Advance(1);
    RunPass();
    EXPECT_TRUE(executed.isEmpty());
    EXPECT_TRUE(ApplicationOpenFilesEvent()->IsSet()) << "the signal stays while the queue cannot be read";
    EXPECT_TRUE(SilentStart) << "the queue was not found empty";
    // Read again when the retry is due; a second failure doubles the gap.
    Clock->Advance(TMainProcessingPass::kHandOverRetryIntervalMs);
    RunPass();
    EXPECT_TRUE(executed.isEmpty());
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Hand-over queue cannot be read")), 1)
        << "logged once while it lasts";

    ASSERT_TRUE(QDir().rmdir(hive));
    ASSERT_TRUE(QFile::rename(held, hive));
    Clock->Advance(TMainProcessingPass::kHandOverRetryIntervalMs);
    RunPass();
    EXPECT_TRUE(executed.isEmpty()) << "the next read is not due yet";
    Clock->Advance(TMainProcessingPass::kHandOverRetryIntervalMs);
    RunPass();
    EXPECT_EQ(executed, QStringList{QStringLiteral(".STOP")});
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Hand-over queue readable again")), 1);
    Clock->Advance(1);
    RunPass();
    EXPECT_FALSE(ApplicationOpenFilesEvent()->IsSet()) << "the empty queue resets the signal";
    EXPECT_EQ(executed.size(), 1);

    FreeGlobalRegistryManager();
    StartupManager_Shutdown(QStringLiteral("Application"));
    ApplicationIsShuttingDown = false;
}

// With a watch on the event file the pass reads the file only after the
// watch reported a change.
TEST_F(MainPass, WatchedHandOverSignalIsReadOnlyAfterTheWatchReported) {
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    CreateGlobalRegistryManager();
    QStringList executed;
    TMainPassServices s = MainPassServices();
    s.Execute_RemoteCommandString = [&](const QString& C) { executed << C; };
    SetMainPassServices(s);
    GlobalFinishedInitialization = true;

    Pass.SetHandOverWatched(true);
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(Pass.HandOverEventReads(), 1) << "the first check after the watch began reads";
    for (int i = 0; i < 5; ++i) {
        Clock->Advance(100);
        RunPass();
    }
    EXPECT_EQ(Pass.HandOverEventReads(), 1) << "no report, no read";

    ASSERT_TRUE(GlobalRegistryManager->AddCommandToExecute(QStringLiteral(".STOP")));
    Clock->Advance(1);
    RunPass();
    EXPECT_TRUE(executed.isEmpty()) << "the watch has not reported yet";
    Pass.HandOverSignalled();
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(executed, QStringList{QStringLiteral(".STOP")});
    Clock->Advance(1);
    RunPass();
    EXPECT_FALSE(ApplicationOpenFilesEvent()->IsSet()) << "the empty queue resets the signal";
    Clock->Advance(1);
    RunPass();  // finds the signal reset
    const int reads = Pass.HandOverEventReads();
    for (int i = 0; i < 3; ++i) {
        Clock->Advance(100);
        RunPass();
    }
    EXPECT_EQ(Pass.HandOverEventReads(), reads);

    // Without the watch every check reads again.
    Pass.SetHandOverWatched(false);
    Clock->Advance(1);
    RunPass();
    Clock->Advance(1);
    RunPass();
    EXPECT_EQ(Pass.HandOverEventReads(), reads + 2);

    FreeGlobalRegistryManager();
    StartupManager_Shutdown(QStringLiteral("Application"));
    ApplicationIsShuttingDown = false;
}

TEST(SyncIndicator, ColourLimitsAreExclusive) {
    const std::pair<double, uint32_t> cases[] = {
        {0.5, 0x00FF00}, {1.0, 0x32CD32}, {-9.9, 0x32CD32}, {10.0, 0x00A5FF},  {24.9, 0x00A5FF},
        {25, 0x008CFF},  {50, 0x0045FF},  {100, 0x0000FF},  {249.9, 0x0000FF}, {250, 0xE22B8A},
    };
    for (const auto& [deviation, colour] : cases) EXPECT_EQ(SyncIndicatorColor(deviation), colour) << deviation;
}

}  // namespace

TEST_F(MainPass, QueuedImagesAreKeptApartAndReloadedOneAtATime) {
    const auto first = std::make_shared<TQMX_Bitmap>();
    const auto second = std::make_shared<TQMX_Bitmap>();
    Pass.AddImageToUpdateInMainThread(first);
    Pass.AddImageToUpdateInMainThread(second);
    Pass.AddImageToUpdateInMainThread(first);
    Pass.AddImageToUpdateInMainThread({});
    EXPECT_EQ(Pass.ImagesToUpdateCount(), 2);

    std::vector<TQMX_Bitmap*> reloaded;
    bool deviceReady = false;
    TRendererServices renderer = RendererServices();
    renderer.DeviceReady = [&] { return deviceReady; };
    SetRendererServices(renderer);
    TVisualOutputServices output = VisualOutputServices();
    output.ReloadImage = [&](TQMX_Bitmap* Image) { reloaded.push_back(Image); };
    SetVisualOutputServices(output);

    // Without a ready device nothing is reloaded.
    Clock->Advance(250);
    RunPass();
    EXPECT_TRUE(reloaded.empty());

    deviceReady = true;
    for (int i = 0; i < 3; ++i) {
        Clock->Advance(250);
        RunPass();
    }
    EXPECT_THAT(reloaded, ::testing::UnorderedElementsAre(first.get(), second.get()));
    EXPECT_EQ(Pass.ImagesToUpdateCount(), 0);
}

// A bitmap whose access failed queues itself for a reload; one its owner
// frees before the pass gets to it (its document rebound, its command
// deleted, the project closed) is skipped, the one still owned is reloaded.
TEST_F(MainPass, AQueuedBitmapFreedBeforeThePassIsSkipped) {
    TMainWindowServices window = MainWindowServices();
    window.AddImageToUpdateInMainThread = [this](auto Image) { Pass.AddImageToUpdateInMainThread(Image); };
    SetMainWindowServices(window);
    auto kept = std::make_shared<TQMX_Bitmap>();
    auto freed = std::make_shared<TQMX_Bitmap>();
    // Never prepared: the access fails.
    EXPECT_FALSE(kept->EnterImageAccessArea(false));
    EXPECT_FALSE(freed->EnterImageAccessArea(false));
    EXPECT_EQ(Pass.ImagesToUpdateCount(), 2);
    freed.reset();

    std::vector<const TQMX_Bitmap*> reloaded;
    TRendererServices renderer = RendererServices();
    renderer.DeviceReady = [] { return true; };
    SetRendererServices(renderer);
    TVisualOutputServices output = VisualOutputServices();
    output.ReloadImage = [&](TQMX_Bitmap* Image) {
        reloaded.push_back(Image);
        Image->Reload();
    };
    SetVisualOutputServices(output);
    for (int i = 0; i < 3; ++i) {
        Clock->Advance(250);
        RunPass();
    }
    EXPECT_EQ(reloaded, std::vector<const TQMX_Bitmap*>{kept.get()});
    EXPECT_EQ(Pass.ImagesToUpdateCount(), 0);
}
