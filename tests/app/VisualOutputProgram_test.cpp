// A project with value commands of the visual tracks opens in the program,
// plays on a start handed over by a second instance, and the visual output
// manager prepares its used devices; a close handed over stops the manager
// and its renderer in order.
#include "app/ProgramProcessFixture.h"

#include <QProcessEnvironment>

namespace {

using apptest::kProgramTimeoutMs;

class VisualOutputProgram : public apptest::ProgramProcessTest {
protected:
    // The second instance must have ended with exit code 0 before the test goes on to wait for the
    // effect in the first program's log.
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
};

TEST_F(VisualOutputProgram, ValueCommandsPlayAndTheManagerStopsInOrder) {
    // CommandCount has to match the number of entries in the table below; the log check for 3
    // commands rests on it too.
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TControlSpurControl"),
                         QStringLiteral("Address=0"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=3")};
    // Object position (class 18) at addresses 2 and 5, object colour (14) at 5.
    const struct { int Type, Address; } commands[] = {{18, 2}, {18, 5}, {14, 5}};
    int k = 0;
    for (const auto& c : commands) {
        // Sections count from 0 but GUIDs from 1: the third pass (k = 2) writes [Command_2] with
        // Type=14, CommandGUID=3 and Address=5. X and Red go into each command whatever its type.
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=%1").arg(c.Type)
              << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=%1").arg(c.Address)
              << QStringLiteral("StartTime=%1").arg(10000000) << QStringLiteral("Duration=20000000")
              << QStringLiteral("X=1") << QStringLiteral("Red=1");
        ++k;
    }
    const QString project = WriteProjectLines(QStringLiteral("visual"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    // Checked without a wait, so the reading must have been logged by the time the opening is
    // reported.
    EXPECT_TRUE(log.contains(QStringLiteral("...reading 3 commands...OK"))) << log.toStdString();
    HandOver({QStringLiteral(".START")});
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Set playback status[Playing]...done"))) << log.toStdString();
    // Three commands but two devices: the two at address 5 share one, the one at address 2 is the
    // other.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Calculating used devices OK (2 device(s) in use)")))
        << log.toStdString();

    HandOver({QStringLiteral(".SHUTDOWN_PROGRAM")});
    // The program may already have ended while the second instance was being waited for.
    if (program->state() != zeltest::SpawnedProcess::NotRunning)
        ASSERT_TRUE(program->waitForFinished(kProgramTimeoutMs));
    // The order checks below need what was written since the last wait.
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(program->exitStatus(), zeltest::SpawnedProcess::NormalExit) << log.right(20000).toStdString();
    EXPECT_EQ(program->exitCode(), 0) << log.right(20000).toStdString();
    // The manager frees its renderer before itself.
    const qsizetype releasing = log.indexOf(QStringLiteral("Shutting down... (Releasing mirevo-manager)..."));
    // Searched from the manager's line on, so an earlier renderer release does not count.
    const qsizetype rendererGone =
        log.indexOf(QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer)...OK"), releasing);
    // This text begins with the one searched for in releasing. Had the manager logged its OK at
    // once, both would give the same position and the last check would fail.
    const qsizetype released = log.indexOf(QStringLiteral("Shutting down... (Releasing mirevo-manager)...OK"));
    // A missing line gives -1, which fails these comparisons as a wrong order does.
    ASSERT_GE(releasing, 0) << log.right(20000).toStdString();
    EXPECT_GT(rendererGone, releasing) << log.right(20000).toStdString();
    EXPECT_GT(released, rendererGone) << log.right(20000).toStdString();
}

}  // namespace
