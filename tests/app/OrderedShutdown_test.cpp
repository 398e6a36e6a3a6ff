// A termination signal closes the program through the main window's ordered
// shutdown, which saves the window layout; the next start restores it.

#include "app/ProgramProcessFixture.h"

namespace {

class OrderedShutdownProcess : public apptest::ProgramProcessTest {};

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

}  // namespace
