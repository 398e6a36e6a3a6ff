// A second instance hands remote commands to the running program, which
// executes them: a close ends it, a start makes the transport of the project
// given on the command line play.
#include "app/ProgramProcessFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace {

using apptest::kProgramTimeoutMs;

class RemoteCommandHandOver : public apptest::ProgramProcessTest {
protected:
    // Starts a second instance with Arguments and waits until it has ended.
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }

    // The program's settings file below the test's folders.
    QString SettingsFile() const {
        QDirIterator it(FHome.path(), {QStringLiteral("mirevo_zuzezuvo.INI")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
};

TEST_F(RemoteCommandHandOver, SecondInstanceClosesTheProgramAndRunsStartFromZero) {
    // A close handed over ends the running program in order.
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    HandOver({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM")))
        << log.toStdString();
    if (first->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(first->waitForFinished(kProgramTimeoutMs)) << log.toStdString();
    }
    EXPECT_EQ(first->exitStatus(), zeltest::SpawnedProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);

    // The interpreter kept its settings; switch its execution log on.
    const QString settings = SettingsFile();
    ASSERT_FALSE(settings.isEmpty());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_TRUE(text.contains(QStringLiteral("Log_CommandExecution=0"))) << text.toStdString();
    text.replace(QStringLiteral("Log_CommandExecution=0"), QStringLiteral("Log_CommandExecution=1"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    // The project on the command line opens in a tab; the transport attached
    // to it plays after the start handed over.
    const QString project = WriteProjectFile(QStringLiteral("handover"), 80);
    auto again = Start({project});
    QString againLog;
    ASSERT_TRUE(WaitForLine(*again, againLog, QStringLiteral("Opening project OK [") + project))
        << againLog.toStdString();
    HandOver({QStringLiteral(".START_0")});
    EXPECT_TRUE(WaitForLine(*again, againLog, QStringLiteral("Executed OK: .START_0 (Playback: Start form zero)")))
        << againLog.toStdString();
    EXPECT_TRUE(WaitForLine(*again, againLog, QStringLiteral("Set playback status[Playing]...done")))
        << againLog.toStdString();
    ::kill(pid_t(again->processId()), SIGTERM);
    ASSERT_TRUE(again->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(again->exitCode(), 0);
}

TEST_F(RemoteCommandHandOver, ProjectPathsWithBlanksAndDotsStayWhole) {
    // A folder name with a dot ahead of a file name with a blank: the start
    // and a hand-over to the running program each open the file they name.
    ASSERT_TRUE(QDir(FHome.path()).mkdir(QStringLiteral("shows.2026")));
    const QString first = WriteProjectFile(QStringLiteral("shows.2026/Big Show"), 80);
    const QString second = WriteProjectFile(QStringLiteral("shows.2026/Late Show"), 80);
    auto program = Start({first});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + first)) << log.toStdString();
    HandOver({second});
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + second)) << log.toStdString();
    Terminate(*program);
}

// The application volume handed over on a machine without a system mixer:
// the running program says so in its log and goes on.
TEST_F(RemoteCommandHandOver, ApplicationVolumeWithoutASystemMixerIsReported) {
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("System master volume: this machine has no system mixer")))
        << log.toStdString();
    HandOver({QStringLiteral(".VOLUME_APP_SET=50")});
    EXPECT_TRUE(WaitForLine(*first, log, QStringLiteral("Application volume: this machine has no system mixer")))
        << log.toStdString();
    EXPECT_EQ(first->state(), zeltest::SpawnedProcess::Running);
    Terminate(*first);
}

}  // namespace
