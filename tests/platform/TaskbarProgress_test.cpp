#include "platform/TaskbarProgress.h"
#include "support/SanitizerBuild.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable (or removes it for a null value) for the
// lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const QByteArray& Value) : m_name(Name), m_had(qEnvironmentVariableIsSet(Name)) {
        m_old = qgetenv(Name);
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Reads what Process writes until it holds Marker or Ms run out; a pause in
// the output (a slow start on a loaded machine) does not end the wait.
QByteArray ReadUntil(zeltest::SpawnedProcess& Process, const QByteArray& Marker, int Ms) {
    QByteArray seen;
    const QDeadlineTimer deadline(Ms);
    while (!seen.contains(Marker) && !deadline.hasExpired()) {
        Process.waitForReadyRead(200);
        seen += Process.readAllStandardOutput();
    }
    return seen;
}

QStringList g_messages;
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& Text) { g_messages << Text; }

TEST(LauncherEntry, UriNamesTheDesktopFile) {
    EXPECT_EQ(LauncherEntryUri("mirevo_zuzezuvo"), "application://mirevo_zuzezuvo.desktop");
    EXPECT_EQ(LauncherEntryUri("mirevo_zuzezuvo.desktop"), "application://mirevo_zuzezuvo.desktop");
}

TEST(LauncherEntry, WithoutASessionBusNothingHappensAndNothingIsSaid) {
    QTemporaryDir runtime;  // no bus socket in it
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_TRUE(SessionBusAddress().isEmpty());

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&collectMessages);
    const bool sent = LauncherEntryUpdate("mirevo_zuzezuvo", {0.5, true, false});
    // A bus address that leads nowhere is just as quiet.
    ScopedEnv broken("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.filePath("missing").toUtf8());
    const bool sentToNowhere = LauncherEntryUpdate("mirevo_zuzezuvo", {0.5, true, false});
    qInstallMessageHandler(previous);

    EXPECT_FALSE(sent);
    EXPECT_FALSE(sentToNowhere);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

TEST(LauncherEntry, BusSocketInTheRuntimeFolderIsFound) {
    QTemporaryDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QFile socket(runtime.filePath("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    EXPECT_EQ(SessionBusAddress(), "unix:path=" + runtime.filePath("bus"));
}

// With a private bus and a listener on it, the update arrives with the
// desktop file's address, the progress and its visibility.
TEST(LauncherEntry, UpdateReachesAListener) {
    const QString daemonProgram = QStandardPaths::findExecutable("dbus-daemon");
    const QString monitorProgram = QStandardPaths::findExecutable("dbus-monitor");
    if (daemonProgram.isEmpty() || monitorProgram.isEmpty()) GTEST_SKIP() << "no dbus-daemon or dbus-monitor";

    zeltest::SpawnedProcess daemon;
    daemon.start(daemonProgram, {"--session", "--nofork", "--nopidfile", "--print-address"});
    ASSERT_TRUE(daemon.waitForStarted(zeltest::SlowWorkMs(5000)));
    const QByteArray busAddress = ReadUntil(daemon, "\n", 20000).trimmed();
    if (busAddress.isEmpty()) {
        daemon.kill();
        daemon.waitForFinished();
        GTEST_SKIP() << "the bus daemon gave no address";
    }

    zeltest::SpawnedProcess monitor;
    monitor.start(monitorProgram, {"--address", QString::fromUtf8(busAddress),
                                   "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    ASSERT_TRUE(monitor.waitForStarted(zeltest::SlowWorkMs(5000)));
    // The monitor sees the bus's traffic once it has become a monitor, which
    // costs it its name on the bus.
    const QByteArray ready = ReadUntil(monitor, "member=NameLost", 20000);
    ASSERT_TRUE(ready.contains("member=NameLost")) << ready.toStdString();

    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", busAddress);
    const bool sent = LauncherEntryUpdate("mirevo_zuzezuvo", {0.25, true, true});

    const QByteArray seen = ReadUntil(monitor, "urgent", 20000);
    monitor.kill();
    monitor.waitForFinished();
    daemon.kill();
    daemon.waitForFinished();

    EXPECT_TRUE(sent);
    const QString text = QString::fromUtf8(seen);
    EXPECT_TRUE(text.contains("member=Update")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"application://mirevo_zuzezuvo.desktop\"")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\"progress\"\\s*variant\\s*double 0.25"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\"progress-visible\"\\s*variant\\s*boolean true")))
        << text.toStdString();
}

}  // namespace
