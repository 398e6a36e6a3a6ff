// A termination signal closes the program through the main window's ordered
// shutdown, which saves the window layout; the next start restores it. An
// exit() while it runs (its X server gone) ends it at once, without a crash.

#include "app/ProgramProcessFixture.h"
#include "app/VirtualScreenFixture.h"

namespace {

class OrderedShutdownProcess : public apptest::ProgramProcessTest {};
class LostXServerProcess : public apptest::VirtualScreenTest {};

TEST_F(OrderedShutdownProcess, TerminationSignalRunsTheOrderedShutdownAndTheLayoutComesBack) {
    const QString project = WriteProjectFile(QStringLiteral("signal"), 60);
    auto first = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Activating project [") + project + QStringLiteral("]...OK")))
        << log.toStdString();
    // First start: the standard arrangement, saved at once.
    EXPECT_TRUE(log.contains(QStringLiteral("ZEL windowmanager: Saving window positions(-1) OK"))) << log.toStdString();

    Terminate(*first);
    log += QString::fromUtf8(first->readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("Shutting down... (Closing opened projects)..."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Shutting down... (Releasing global media manager)...DONE")));
    EXPECT_TRUE(log.contains(QStringLiteral("Shutting down... good bye")));

    auto second = Start({});
    QString secondLog;
    EXPECT_TRUE(WaitForLine(*second, secondLog, QStringLiteral("ZEL windowmanager: Restoring window positions(-1) OK")))
        << secondLog.toStdString();
    Terminate(*second);
}

// The X server goes while the program runs: its X11 connection ends the
// process through exit(), which ends it at once with code 1 instead of
// freeing the live windows and the statics under its running threads (which
// crashed it or broke its heap).
TEST_F(LostXServerProcess, ExitWhileRunningEndsAtOnceWithoutACrash) {
    if (!StartScreen()) GTEST_SKIP() << "needs Xvfb";
    auto program = Start({WriteProjectFile(QStringLiteral("lost"), 60)});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    FServer.kill();
    ASSERT_TRUE(program->waitForFinished(apptest::kProgramTimeoutMs));
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(program->exitStatus(), zeltest::SpawnedProcess::NormalExit) << log.right(20000).toStdString();
    EXPECT_EQ(program->exitCode(), 1) << log.right(20000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Program ended by exit() while running"))) << log.right(4000).toStdString();
}

}  // namespace
