// Two real processes of the program share one data root: the second hands its
// command line to the first and ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 30000;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The build tree: ZEL_BUILD_DIR, else the parent of this test's folder.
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
        EXPECT_TRUE(process->waitForStarted(kTimeoutMs));
        return process;
    }

    // Reads the program's log (stderr) until Line has appeared; the log read
    // so far is kept in Log.
    static bool WaitForLine(QProcess& Process, QString& Log, const QString& Line) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!Log.contains(Line)) {
            if (deadline.hasExpired() || Process.state() == QProcess::NotRunning) return false;
            Process.waitForReadyRead(100);
            Log += QString::fromUtf8(Process.readAllStandardError());
        }
        return true;
    }

    static void Terminate(QProcess& Process) {
        ::kill(pid_t(Process.processId()), SIGTERM);
        ASSERT_TRUE(Process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
    }

    QTemporaryDir FHome;
    QString FProgram;
    QProcessEnvironment FEnvironment;
};

TEST_F(SingleInstanceTest, SecondInstanceHandsItsFilesToTheFirstAndEnds) {
    auto first = Start({});
    QString firstLog;
    ASSERT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Creating forms...OK"))) << firstLog.toStdString();

    auto second = Start({QStringLiteral("/shows/my"), QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"),
                         QStringLiteral(".SILENT_START"), QStringLiteral("dropped")});
    ASSERT_TRUE(second->waitForFinished(kTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(second->readAllStandardError()).contains(QStringLiteral("Creating forms")))
        << "a second instance creates no window";

    ASSERT_TRUE(WaitForLine(*first, firstLog, QStringLiteral("Execute remote command: .SILENT_START")))
        << firstLog.toStdString();
    const qsizetype file =
        firstLog.indexOf(QStringLiteral("Execute remote command: /shows/my show.ZEL_Project_mirevo_zuzezuvo\n"));
    ASSERT_GE(file, 0) << firstLog.toStdString();
    EXPECT_LT(file, firstLog.indexOf(QStringLiteral("Execute remote command: .SILENT_START")));
    EXPECT_FALSE(firstLog.contains(QStringLiteral("dropped")));

    Terminate(*first);
}

TEST_F(SingleInstanceTest, CrashedInstanceDoesNotBlockTheNextStart) {
    auto crashed = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*crashed, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    crashed->kill();  // SIGKILL: no clean-up runs
    ASSERT_TRUE(crashed->waitForFinished(kTimeoutMs));

    auto next = Start({});
    QString nextLog;
    ASSERT_TRUE(WaitForLine(*next, nextLog, QStringLiteral("Creating forms...OK"))) << nextLog.toStdString();
    Terminate(*next);
}

}  // namespace
