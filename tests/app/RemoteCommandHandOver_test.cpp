// A second instance hands remote commands to the running program, which now
// executes them instead of only logging them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

constexpr int kHandOverTimeoutMs = 30000;

class RemoteCommandHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        QString buildDir = qEnvironmentVariable("ZEL_BUILD_DIR");
        if (buildDir.isEmpty()) buildDir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
        FProgram = QDir::cleanPath(buildDir + QStringLiteral("/src/mirevo_zuzezuvo"));
        ASSERT_TRUE(QFile::exists(FProgram)) << "build the program first: " << FProgram.toStdString();
        ASSERT_TRUE(FHome.isValid());
        for (const char* dir : {"root", "data", "config", "runtime"})
            QDir(FHome.path()).mkdir(QString::fromLatin1(dir));
        QFile::setPermissions(FHome.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FEnvironment.insert(QStringLiteral("MIREVO_DATA_ROOT"), FHome.filePath(QStringLiteral("root")));
        FEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), FHome.filePath(QStringLiteral("data")));
        FEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.filePath(QStringLiteral("config")));
        FEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FHome.filePath(QStringLiteral("runtime")));
    }

    std::unique_ptr<QProcess> Start(const QStringList& Arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnvironment);
        process->start(FProgram, Arguments);
        EXPECT_TRUE(process->waitForStarted(kHandOverTimeoutMs));
        return process;
    }

    // Starts a second instance with Arguments and waits until it has ended.
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kHandOverTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }

    static bool WaitForLine(QProcess& Process, QString& Log, const QString& Line) {
        QDeadlineTimer deadline(kHandOverTimeoutMs);
        while (!Log.contains(Line)) {
            if (deadline.hasExpired() || Process.state() == QProcess::NotRunning) {
                Log += QString::fromUtf8(Process.readAllStandardError());
                return Log.contains(Line);
            }
            Process.waitForReadyRead(100);
            Log += QString::fromUtf8(Process.readAllStandardError());
        }
        return true;
    }

    // The program's settings file below the test's folders.
    QString SettingsFile() const {
        QDirIterator it(FHome.path(), {QStringLiteral("mirevo_zuzezuvo.INI")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    QTemporaryDir FHome;
    QString FProgram;
    QProcessEnvironment FEnvironment;
};

TEST_F(RemoteCommandHandOver, SecondInstanceClosesTheProgramAndRunsStartFromZero) {
    // A close handed over ends the running program in order.
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    HandOver({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM")))
        << log.toStdString();
    if (first->state() != QProcess::NotRunning)
        ASSERT_TRUE(first->waitForFinished(kHandOverTimeoutMs)) << log.toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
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

    auto again = Start({});
    QString againLog;
    ASSERT_TRUE(WaitForLine(*again, againLog, QStringLiteral("Creating forms...OK"))) << againLog.toStdString();
    HandOver({QStringLiteral(".START_0")});
    EXPECT_TRUE(WaitForLine(*again, againLog, QStringLiteral("Executed OK: .START_0 (Playback: Start form zero)")))
        << againLog.toStdString();
    ::kill(pid_t(again->processId()), SIGTERM);
    ASSERT_TRUE(again->waitForFinished(kHandOverTimeoutMs));
    EXPECT_EQ(again->exitCode(), 0);
}

}  // namespace
