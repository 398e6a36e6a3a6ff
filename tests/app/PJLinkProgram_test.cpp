// The program with a projector named in its settings: the PJLink client
// connects and authenticates at start-up, a ".PJLINK_POWER_ON" handed over by
// a second instance reaches the projector, and the older plain password is
// stored sealed when the program ends.
#include "app/ProgramProcessFixture.h"
#include "support/PJLinkSimulator.h"
#include "support/TestEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

using apptest::kProgramTimeoutMs;

class PJLinkProgram : public apptest::ProgramProcessTest {};

TEST_F(PJLinkProgram, SecondInstancePowersTheProjectorOnAndThePasswordIsSealedAtTheEnd) {
    // The projector must listen before the program starts, because its port goes into the settings
    // file below.
    zeltest::PJLinkSimulator projector("PJLINK", "plainpw");
    ASSERT_NE(projector.Port(), 0);
    // The path lies under the folder SetUp passes as MIREVO_DATA_ROOT, so the program reads this
    // file at start-up and writes it back there.
    const QString ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    {
        // The inner scope closes the file, which flushes it to disk before Start launches the
        // program.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Frame_ZEL_PJLinkClient_Settings]\nHost=127.0.0.1\nPort=%1\nEnabled=1\n"
                                  "PJlink_Password=plainpw\n")
                       .arg(projector.Port())
                       .toUtf8());
    }
    auto program = Start({});
    QString log;
    // A failed ASSERT returns from the test early; the guard then still ends the program. After
    // the regular Terminate below the state is NotRunning and it does nothing.
    const auto stop = qScopeGuard([&] {
        if (program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*program);
    });
    const auto readLog = [&] { log += QString::fromUtf8(program->readAllStandardError()); };
    // Greeted, authenticated and polled.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            return projector.Received.contains(QStringLiteral("%1CLSS ?"));
        },
        kProgramTimeoutMs))
        << log.right(4000).toStdString();
    EXPECT_EQ(projector.Refusals, 0);

    // Both instances get the same FEnvironment, hence the same data root and runtime folder.
    auto second = Start({QStringLiteral(".PJLINK_POWER_ON")});
    // WaitUntil keeps the test's event loop turning while the second instance runs, which a
    // blocking waitForFinished would not.
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return second->state() == zeltest::SpawnedProcess::NotRunning; }, kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            return projector.Received.contains(QStringLiteral("%1POWR 1"));
        },
        20000))
        << log.right(4000).toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return projector.Power == 1; }, 5000));

    // The settings are checked only after the process has ended, as the sealed password is stored
    // at the end.
    Terminate(*program);
    // Output from the shutdown itself is still buffered and joins the log, so the next check
    // covers the whole run.
    readLog();
    EXPECT_FALSE(log.contains(QStringLiteral("plainpw")));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("plainpw")));
    EXPECT_TRUE(text.contains(QStringLiteral("PJlink_Password=ZELSB1:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[PJLinkClient_GlobalSettings]")));
}

}  // namespace
