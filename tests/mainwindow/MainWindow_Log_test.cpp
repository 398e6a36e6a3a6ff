// The main window's log routine (line format, temporary hint, status bar),
// the pass-rate gauge of the system-information thread and its rest while no
// gauge is shown.

#include "mainwindow/MainWindow_Log.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_Components.h"
#include "mainwindow/MainPass.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include <QScopeGuard>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

class MainWindowLog : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization = false;
        TMainWindowServices s = MainWindowServices();
        s.ConsoleLine = [this](const QString& Line) {
            std::lock_guard<std::mutex> guard(Lock);
            Lines << Line;
        };
        s.ShowStatusBarHint = [this](const QString& Text, const QString& Hint) {
            StatusText = Text;
            StatusHint = Hint;
            ++StatusUpdates;
        };
        SetMainWindowServices(s);
        TRendererServices renderer;
        renderer.RendererHintText = [this](const QString& Text) { RendererLines << Text; };
        SetRendererServices(renderer);
        TMainWindowServices window = MainWindowServices();
        window.MainWindowExists = [] { return true; };
        window.MainWindowVisible = [this] { return Visible; };
        SetMainWindowServices(window);
    }
    void TearDown() override {
        SetMainWindowServices({});
        SetRendererServices({});
        GlobalFinishedInitialization = false;
        ApplicationFormClosed = false;
    }

    std::mutex Lock;
    QStringList Lines;
    QStringList RendererLines;
    bool Visible = false;
    QString StatusText;
    QString StatusHint;
    int StatusUpdates = 0;
};

TEST_F(MainWindowLog, LineNamesItsSourceAndWorkerThread) {
    ApplicationHintText(QStringLiteral("level"), false, QStringLiteral("Audio"), false);
    ApplicationHintText(QStringLiteral("plain"), false, QString(), false);
    std::thread worker([] {
        RegisterCurrentThreadName(QStringLiteral("Mixer"));
        ApplicationHintText(QStringLiteral("level"), false, QStringLiteral("Audio"), false);
    });
    worker.join();
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0], QStringLiteral("[Audio]: level"));
    EXPECT_EQ(Lines[1], QStringLiteral("plain")) << "no source on the main thread: unchanged";
    EXPECT_TRUE(Lines[2].startsWith(QStringLiteral("[Thread: Mixer[ID:"))) << Lines[2].toStdString();
    EXPECT_TRUE(Lines[2].endsWith(QStringLiteral("] [Audio]: level"))) << Lines[2].toStdString();
}

TEST_F(MainWindowLog, StatusBarTakesTheHintOnceTheWindowIsVisible) {
    // Before start-up has finished nothing becomes the status hint.
    ApplicationHintText(QStringLiteral("early"), false, QString(), false);
    GlobalFinishedInitialization = true;
    UpdateStatusBarHint();
    EXPECT_EQ(StatusUpdates, 0);

    ApplicationHintText(QStringLiteral("two\r\nlines"), false, QStringLiteral("Src"), false);
    UpdateStatusBarHint();
    EXPECT_EQ(StatusUpdates, 0) << "a hidden window keeps its status text";
    Visible = true;
    UpdateStatusBarHint();
    EXPECT_EQ(StatusText, QStringLiteral(" [Src]: twolines"));
    EXPECT_EQ(StatusHint, QStringLiteral("[Src]: two\r\nlines"));
    UpdateStatusBarHint();
    EXPECT_EQ(StatusUpdates, 1) << "each hint is shown once";
}

TEST_F(MainWindowLog, FailureInsideTheRoutineGoesToTheRendererLog) {
    TMainWindowServices s = MainWindowServices();
    s.ConsoleLine = [](const QString&) { throw std::runtime_error("console closed"); };
    SetMainWindowServices(s);
    ApplicationHintText(QStringLiteral("x"), false, QString(), false);
    EXPECT_EQ(RendererLines, QStringList{QStringLiteral("ApplicationHintText() exception: console closed")});
}

TEST(SysInfos, PassRateFirstSinceClockStartThenPerCycle) {
    ApplicationFormClosed = true;  // the thread's own cycles rest
    TMainProcessingPass pass;
    int64_t now = 2000;
    pass.TickSource = [&now] { return now; };
    TQMXMultiValueInformator gauge(nullptr);
    gauge.SetNumValues(1);
    pass.GaugeUPS = &gauge;
    pass.IdleLoopNr = 99;
    {
        TSys_Infos_Thread thread(&pass);
        thread.Cycle();
        EXPECT_EQ(thread.HintUPS(), QStringLiteral("UPS (Updates/second): 50\r\n (Total: 99)"))
            << "(count + 1) over the seconds since the clock started";
        EXPECT_TRUE(gauge.NeedsRedraw());
        now = 2500;
        pass.IdleLoopNr = 1099;
        thread.Cycle();
        EXPECT_EQ(thread.HintUPS(), QStringLiteral("UPS (Updates/second): 2000\r\n (Total: 1.099)"));
        // No time passed: the gauge keeps its value.
        pass.IdleLoopNr = 2000;
        thread.Cycle();
        EXPECT_TRUE(thread.HintUPS().startsWith(QStringLiteral("UPS (Updates/second): 2000")));
    }
    ApplicationFormClosed = false;
}

// The frame-rate gauge draws a history: every cycle adds a point and the
// graph moves on, also while the figures stay the same.
TEST(SysInfos, FrameRateGraphMovesOnEveryCycle) {
    ApplicationFormClosed = true;  // the thread's own cycles rest
    const auto saved = VisualOutputServices();
    const auto restore = qScopeGuard([&saved] {
        SetVisualOutputServices(saved);
        ApplicationFormClosed = false;
    });
    TVisualOutputServices services = saved;
    services.RendererFrameStats = [] { return std::optional<TRendererFrameStats>(TRendererFrameStats{60, 1, 1, 1}); };
    SetVisualOutputServices(services);
    TMainProcessingPass pass;
    pass.TickSource = [] { return int64_t(2000); };
    TQMXMultiValueInformator gauge(nullptr);
    gauge.SetNumValues(1);
    pass.GaugeFPS = &gauge;
    TSys_Infos_Thread thread(&pass);
    for (int cycle = 0; cycle < 2; ++cycle) {
        gauge.SetNeedsRedraw(false);
        thread.Cycle();
        EXPECT_TRUE(gauge.NeedsRedraw()) << "cycle " << cycle;
    }
    EXPECT_EQ(thread.HintFPS(), QStringLiteral("FPS: 1.00 (Min: 1.00 Max: 1.00)"));
}

// The counters file stays open across cycles (one descriptor, never one a
// cycle) and each cycle still reads fresh counters; it is opened only once
// the figure is asked for.
TEST(SysInfos, ProcessorCountersFileIsKeptOpenAcrossCycles) {
    const auto statDescriptors = [] {
        int count = 0;
        for (const QFileInfo& link :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (link.symLinkTarget() == QStringLiteral("/proc/stat")) ++count;
        return count;
    };
    const int before = statDescriptors();
    TMainProcessingPass pass;
    pass.TickSource = [] { return int64_t(2000); };
    {
        TSys_Infos_Thread thread(&pass);
        for (int cycle = 0; cycle < 3; ++cycle) thread.Cycle();
        EXPECT_EQ(statDescriptors(), before) << "nobody asked for the figure";
        EXPECT_EQ(thread.CPU_Total_Current(), 0);
        for (int cycle = 0; cycle < 5; ++cycle) thread.Cycle();
        EXPECT_EQ(statDescriptors(), before + 1);
        EXPECT_GE(thread.CPU_Total_Current(), 0);
        EXPECT_LE(thread.CPU_Total_Current(), 100);
    }
    EXPECT_EQ(statDescriptors(), before) << "closed with the thread";
}

// A shown main window with the gauges switched on, put back as it was at
// the end of the test.
class TGaugesShown {
public:
    TGaugesShown() {
        TMainWindowServices window = FSaved;
        window.MainWindowVisible = [] { return true; };
        SetMainWindowServices(window);
        ShowCPUInfos = true;
    }
    ~TGaugesShown() {
        ApplicationFormClosed = FClosed;
        ShowCPUInfos = FInfos;
        SetMainWindowServices(FSaved);
    }

private:
    const bool FClosed = ApplicationFormClosed.exchange(false);
    const bool FInfos = ShowCPUInfos;
    const TMainWindowServices FSaved = MainWindowServices();
};

// The gauge's hint moves on every update (its total counts on) and is seen
// only under the pointer: the pass sets it only then, instead of sending a
// tool-tip change on every pass of a standing show.
TEST(SysInfos, GaugeHintIsSetOnlyWhileThePointerIsOverTheGauge) {
    const TGaugesShown shown;
    // The pointer away from the gauge.
    QWidget host;
    host.setGeometry(400, 400, 200, 100);
    QCursor::setPos(10, 10);
    auto* gauge = new TQMXMultiValueInformator(&host);
    gauge->SetNumValues(1);
    host.show();
    auto pass = std::make_unique<TMainProcessingPass>();
    // The system-information thread reads the clock while the passes move it.
    std::atomic<int64_t> now{1000};
    pass->TickSource = [&now] { return now.load(); };
    pass->GaugeUPS = gauge;
    const auto runPass = [&] {
        now += 250;
        bool done = false;
        pass->Application_UpdateMainProcessing(nullptr, done);
    };
    // Passes until the thread has given the gauge new figures and a pass has
    // painted them.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        runPass();
        return gauge->GetValueInformator(0) && !gauge->NeedsRedraw() && pass->IdleLoopNr.load() > 8;
    }));
    for (int i = 0; i < 8; ++i) {
        zeltest::RunEventsFor(60);
        runPass();
    }
    EXPECT_TRUE(gauge->toolTip().isEmpty()) << gauge->toolTip().toStdString();

    gauge->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        runPass();
        return gauge->toolTip().startsWith(QStringLiteral("UPS"));
    })) << gauge->toolTip().toStdString();
    pass.reset();
}

// A gauge clipped away in its host (its tool bar scrolled or rolled up) is
// not seen: the thread gives it no figures until a part of it can be seen.
TEST(SysInfos, AGaugeClippedAwayIsNotFed) {
    const TGaugesShown shown;
    QWidget host;
    host.setGeometry(400, 400, 200, 100);
    auto* gauge = new TQMXMultiValueInformator(&host);
    gauge->SetNumValues(1);
    gauge->setGeometry(300, 10, 110, 18);  // outside the host
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(gauge->isVisible());
    auto pass = std::make_unique<TMainProcessingPass>();
    // The system-information thread reads the clock while the passes move it.
    std::atomic<int64_t> now{1000};
    pass->TickSource = [&now] { return now.load(); };
    pass->GaugeUPS = gauge;
    const auto runPass = [&] {
        now += 250;
        bool done = false;
        pass->Application_UpdateMainProcessing(nullptr, done);
    };
    const auto fed = [&] {
        return gauge->GetValueInformator(0) && !gauge->GetValueInformator(0)->ValueStr().isEmpty();
    };
    for (int i = 0; i < 12; ++i) {
        runPass();
        zeltest::RunEventsFor(100);  // more than two of the thread's cycles in all
    }
    EXPECT_FALSE(fed()) << "the clipped gauge was fed";

    gauge->move(10, 10);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        runPass();
        return fed();
    }));
    pass.reset();
}

// Nobody sees the gauges while none is shown: the thread sleeps instead of
// updating them, and starts again when one is shown.
TEST(SysInfos, UpdatesOnlyWhileAGaugeIsShown) {
    const bool closed = ApplicationFormClosed.exchange(false);
    const auto restore = qScopeGuard([closed] { ApplicationFormClosed = closed; });
    TMainProcessingPass pass;
    pass.TickSource = [] { return int64_t(2000); };
    pass.IdleLoopNr = 99;
    TQMXMultiValueInformator gauge(nullptr);
    gauge.SetNumValues(1);
    pass.GaugeUPS = &gauge;
    TSys_Infos_Thread thread(&pass);
    zeltest::RunEventsFor(800);  // longer than a cycle
    EXPECT_TRUE(thread.HintUPS().isEmpty()) << thread.HintUPS().toStdString();

    thread.SetGaugesShown(true);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !thread.HintUPS().isEmpty(); }));
}

}  // namespace

TEST(SysInfos, TotalProcessorLoadFromTwoProcStatReadings) {
    uint64_t busy = 0, total = 0;
    // user nice system idle iowait irq softirq steal (guest times are part
    // of user and are not counted twice).
    ASSERT_TRUE(ParseProcStatCPUTimes("intr 5\ncpu  100 20 30 800 50 0 0 0 7 0\ncpu0 1 2 3 4\n", busy, total));
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(busy, 150u);
    EXPECT_FALSE(ParseProcStatCPUTimes("cpu0 1 2 3 4\n", busy, total));
    EXPECT_FALSE(ParseProcStatCPUTimes("cpu  1 x 3 4\n", busy, total));
    EXPECT_FALSE(ParseProcStatCPUTimes("", busy, total));
    struct Case {
        uint64_t PreviousBusy, PreviousTotal, Busy, Total;
        int Percent;
    };
    for (const Case& c : {Case{150, 1000, 250, 1400, 25}, Case{150, 1000, 150, 1200, 0}, Case{0, 0, 400, 400, 100},
                          Case{150, 1000, 150, 1000, 0}, Case{150, 1000, 100, 900, 0}})
        EXPECT_EQ(CPULoadPercent(c.PreviousBusy, c.PreviousTotal, c.Busy, c.Total), c.Percent)
            << c.PreviousBusy << "/" << c.PreviousTotal << " -> " << c.Busy << "/" << c.Total;
}
