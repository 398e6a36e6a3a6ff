// The work of the standing show's main pass, counted rather than timed: the
// instructions of a pass of the shown main window with a project open and the
// transport stopped, counted by callgrind in a second run of this test program.
// A new idle cost of about the pass's own size doubles the count and fails the
// budget; a busy machine does not change it.
#include "mainwindow/MainWindowTestFixture.h"
#include "support/ServicesFill.h"

#include "app/App_MainWindowEntries.h"
#include "app/App_MainWindowStatus.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "services/MainWindowServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEL_IDLE_WORK_UNCOUNTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_IDLE_WORK_UNCOUNTED 1
#endif

using namespace mainwindowtest;

namespace {

const QString cIdleProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

TFormMehrspurEditor* g_idleWindow = nullptr;
TFormMehrspurEditor* idleWindow() { return g_idleWindow; }

class IdlePassWork : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Saved = MainWindowServices();
        SavedPass = MainPassServices();
        g_idleWindow = Window.get();
        InstallMainWindowEntries(&idleWindow);
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
        InstallMainWindowStatus();
        AttachMainWindowStatus(Window.get());
        TMainWindowServices main = MainWindowServices();
        main.MainWindowVisible = [this] { return Window && Window->isVisible(); };
        main.MainWindowExists = &MainWindowStatusAttached;
        FillMainWindowStatusEntries(main);
        SetMainWindowServices(main);
        // The active timeline and the main window's steps, as the program
        // adds them.
        TMainPassServices pass = MainPassServices();
        pass.ActiveTimeline = []() -> std::optional<TMainPassTimeline> {
            TMehrSpurControl* control = g_idleWindow ? g_idleWindow->ActiveMehrSpurControl() : nullptr;
            if (!control) return std::nullopt;
            return TMainPassTimeline{control->AreaStart(), control->AreaStop(), control->MaxPosition(),
                                     control->Position(), control->Bereich()};
        };
        pass.SetTimelineLocator = [](int64_t Locator) {
            if (TMehrSpurControl* control = g_idleWindow ? g_idleWindow->ActiveMehrSpurControl() : nullptr)
                control->SetLocator(Locator);
        };
        SetMainPassServices(pass);
        AddMainPassEntry(TMainPassStep::MultitrackControl, [](const TMainPassArgs& Pass) {
            if (g_idleWindow && g_idleWindow->ActiveMehrSpurControl())
                g_idleWindow->ActiveMehrSpurControl()->IdleAction(Pass.Sender, Pass.Time);
        });
        AddMainPassEntry(TMainPassStep::MainWindow, [](const TMainPassArgs& Pass) {
            if (g_idleWindow) g_idleWindow->IdleAction(Pass.Sender, Pass.Time);
        });
        ApplicationFormClosed.store(false);
    }
    void TearDown() override {
        g_idleWindow = nullptr;
        SetMainPassEntries({});
        MainWindowFixture::TearDown();
        GlobalFinishedInitialization.store(false);
        SetMainPassServices(SavedPass);
        SetMainWindowServices(Saved);
    }

    // The fixed setup: a project of four tracks open in the shown window, the
    // start-up finished, the pass clock at the test's own time.
    void OpenStandingShow() {
        const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("Idle") + cIdleProjectExt), 4);
        ASSERT_NE(Window->Sheet_Open(file, true), nullptr);
        Window->resize(1280, 800);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        GlobalFinishedInitialization.store(true);
        Now = GlobalGetTickCount() + 1000;
        Window->MainPass().TickSource = [this] { return Now; };
    }

    TMainWindowServices Saved;
    TMainPassServices SavedPass;
    int64_t Now = 0;
};

constexpr int kMeasuredPasses = 51;

// Passes standing passes at the dozing rate on the test's clock, each with the
// events it posted (repaints, deferred deletes).
[[gnu::noinline]] void standingPasses(TMainProcessingPass& Pass, int64_t& Now, int Passes) {
    for (int i = 0; i < Passes; ++i) {
        Now += 1000;
        Pass.DoIdleActionSynchronized(true);
        QCoreApplication::sendPostedEvents();
    }
}

// What callgrind counts.
[[gnu::noinline]] void measuredStandingPasses(TMainProcessingPass& Pass, int64_t& Now) {
    standingPasses(Pass, Now, kMeasuredPasses);
    // No tail call: callgrind counts from this function's entry to its exit.
    asm volatile("" ::: "memory");
}

// About twice what a standing pass of this setup takes now (about 30,000
// instructions): a cheaper pass lowers it, a new per-pass cost of that size
// fails it.
constexpr double kStandingPassInstructionBudget = 60000;

const char* const cChildRun = "ZEL_IDLE_PASS_COUNTED_RUN";

TEST_F(IdlePassWork, AStandingPassStaysWithinItsInstructionBudget) {
    OpenStandingShow();
    // The first passes build what later passes keep; the five-second groups
    // come once in 5 passes.
    standingPasses(Window->MainPass(), Now, 40);
    if (qEnvironmentVariableIsSet(cChildRun)) {
        measuredStandingPasses(Window->MainPass(), Now);
        return;
    }
#if defined(ZEL_IDLE_WORK_UNCOUNTED)
    GTEST_SKIP() << "the sanitizer's program does not run under callgrind";
#endif
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (valgrind.isEmpty() || objcopy.isEmpty()) GTEST_SKIP() << "valgrind or objcopy is not installed";
    // Callgrind gives up on some debug sections of the build: it counts a
    // copy without them (function names stay).
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString copy = work.filePath(QStringLiteral("counted"));
    QStringList strip;
    for (const char* section : {"info", "abbrev", "rnglists", "str_offsets", "addr", "aranges", "loclists"})
        strip << QStringLiteral("--remove-section=.debug_%1").arg(QLatin1String(section));
    ASSERT_EQ(zeltest::SpawnedProcess::execute(objcopy, strip << QCoreApplication::applicationFilePath() << copy), 0);
    // One file a process: the fixture may start helper programs.
    const QString out = work.filePath(QStringLiteral("callgrind.out.%p"));
    zeltest::SpawnedProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(cChildRun), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    run.start(valgrind,
              {QStringLiteral("--tool=callgrind"), QStringLiteral("--toggle-collect=*measuredStandingPasses*"),
               QStringLiteral("--callgrind-out-file=") + out, copy,
               QStringLiteral("--gtest_filter=IdlePassWork.AStandingPassStaysWithinItsInstructionBudget")});
    ASSERT_TRUE(run.waitForFinished(240000)) << "the counted run did not end";
    const QByteArray log = run.readAll();
    ASSERT_EQ(run.exitCode(), 0) << log.toStdString();
    double total = -1;
    for (const QFileInfo& info : QDir(work.path()).entryInfoList({QStringLiteral("callgrind.out.*")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.startsWith("summary:") || line.startsWith("totals:"))
                total = std::max(total, line.split(' ').value(1).toDouble());
        }
    }
    ASSERT_GT(total, 0) << "callgrind counted nothing";
    const double perPass = total / kMeasuredPasses;
    std::printf("standing pass: %.0f instructions\n", perPass);
    EXPECT_LE(perPass, kStandingPassInstructionBudget);
}

}  // namespace
