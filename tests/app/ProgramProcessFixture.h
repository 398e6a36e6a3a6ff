#pragma once
// Starts the real program in processes of its own, with its data, settings and
// runtime folders below a temporary folder, and reads its log (stderr).

#include "support/SanitizerBuild.h"
#include "support/SpawnedProgram.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace apptest {

// How long a step of the program may take at most. The tests wait for what
// they look for, so only a hung or very slow program meets this; a loaded
// machine (CI on two cores, parallel tests) scans the media filters slowly.
constexpr int kProgramTimeoutMs = zeltest::SanitizerScaledMs(120000);
// How soon the program ends after SIGTERM: within seconds; six times that
// under a sanitizer, whose run time is slower and checks the whole heap for
// leaks as the process ends.
constexpr int kProgramEndMs = zeltest::SanitizerScaledMs(5000);

// The first head's full and used rectangles in a layout the program logged
// ("Head[0]: Full[0, 0, w, h] Used[x, y, w, h]"); false when it names none.
inline bool FirstHeadLayout(const QString& Layout, QSize& Full, QRect& Used) {
    static const QRegularExpression head(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = head.match(Layout);
    if (!m.hasMatch()) return false;
    Full = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    Used = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    return true;
}

// A command's section of a project file: its type, address, start and
// duration, then its own values.
inline QStringList CommandSection(int Index, int Type, int Address, const QString& Start, const QString& Duration,
                                  const QStringList& Values) {
    return QStringList{QStringLiteral("[Command_%1]").arg(Index),
                       QStringLiteral("Type=%1").arg(Type),
                       QStringLiteral("CommandGUID=%1").arg(Index + 1),
                       QStringLiteral("Address=%1").arg(Address),
                       QStringLiteral("StartTime=") + Start,
                       QStringLiteral("Duration=") + Duration} +
           Values;
}

// Thrown by a wait when the program it waits on is gone: nothing it waits for
// can come any more. Its text says how the program ended and what it wrote
// last (a sanitizer's report, say); the test fails with it at once.
class ProgramGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProgramProcessTest : public ::testing::Test {
protected:
    ProgramProcessTest() {
        // Every wait of the event loop (zeltest::WaitUntil) ends once a
        // program this test started has died.
        zeltest::WaitStepCheck() = [this] { ThrowIfAProgramDied(); };
    }
    ~ProgramProcessTest() override { zeltest::WaitStepCheck() = nullptr; }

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
        // The program under test never reaches the machine's sound server or
        // ALSA mixer: it runs without a system mixer wherever the tests run,
        // and never changes the machine's volume.
        QFile(FHome.filePath(QStringLiteral("alsa.conf"))).open(QIODevice::WriteOnly);
        FEnvironment.insert(QStringLiteral("PULSE_SERVER"),
                            QStringLiteral("unix:") + FHome.filePath(QStringLiteral("runtime/no-sound-server")));
        FEnvironment.insert(QStringLiteral("ALSA_CONFIG_PATH"), FHome.filePath(QStringLiteral("alsa.conf")));
        // Nor the machine's session bus: a bus address nobody listens on.
        // Without any address the D-Bus library starts a bus itself when Qt
        // connects on an X display (its accessibility bridge), forking from
        // Qt's D-Bus thread; under ThreadSanitizer that child can hang in the
        // sanitizer's allocator before it runs the bus launcher, and the
        // program's start waits for it for good.
        FEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            QStringLiteral("unix:path=") + FHome.filePath(QStringLiteral("runtime/no-session-bus")));
    }

    std::unique_ptr<zeltest::SpawnedProcess> Start(const QStringList& Arguments) {
        auto process = std::make_unique<zeltest::SpawnedProcess>();
        StartAs(*process, FEnvironment, Arguments);
        return process;
    }
    // Starts the program as Process with Environment: its death ends every
    // wait of the test as that of a program Start started does.
    void StartAs(zeltest::SpawnedProcess& Process, QProcessEnvironment Environment, const QStringList& Arguments) {
        // A sanitizer writes its reports into a file of this test's folder
        // (its name ends in the process id), so that a report is at hand
        // whole also when the test has read the program's log itself.
        const QString reports = FHome.filePath(QStringLiteral("sanitizer"));
        for (const char* options : {"TSAN_OPTIONS", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QString name = QString::fromLatin1(options);
            if (Environment.contains(name))
                Environment.insert(name, Environment.value(name) + QStringLiteral(" log_path=") + reports);
        }
        Process.setProcessEnvironment(Environment);
        Process.start(FProgram, Arguments);
        EXPECT_TRUE(Process.waitForStarted(kProgramTimeoutMs));
        Process.setProperty(kReportFile, reports + QLatin1Char('.') + QString::number(Process.processId()));
        FStarted.emplace_back(&Process);
    }

    // What Process wrote to its log (stderr) since the last read. The
    // fixture's waits read through here, which keeps the last lines for
    // telling why a program died.
    static QString ReadProgramLog(zeltest::SpawnedProcess& Process) {
        const QByteArray read = Process.readAllStandardError();
        if (!read.isEmpty())
            Process.setProperty(kReadTail, (Process.property(kReadTail).toByteArray() + read).right(kTailBytes));
        return QString::fromUtf8(read);
    }

    // The last lines Process wrote: what the fixture's waits read last, then
    // what nobody has read yet (left for the test to read).
    static QString LastOutput(zeltest::SpawnedProcess& Process) {
        const zeltest::SpawnedProcess::ProcessChannel channel = Process.readChannel();
        Process.setReadChannel(zeltest::SpawnedProcess::StandardError);
        const QByteArray unread = Process.peek(Process.bytesAvailable());
        Process.setReadChannel(channel);
        QString output = QString::fromUtf8((Process.property(kReadTail).toByteArray() + unread).right(kTailBytes));
        QFile reports(Process.property(kReportFile).toString());
        if (reports.open(QIODevice::ReadOnly))
            output += QStringLiteral("\nits sanitizer's reports:\n") + QString::fromUtf8(reports.read(kTailBytes));
        return output;
    }

    // How Process ended ("it crashed (signal 11)", "it ended with exit code
    // 1"); empty while it runs.
    static QString HowItEnded(const zeltest::SpawnedProcess& Process) {
        if (Process.state() != zeltest::SpawnedProcess::NotRunning) return {};
        if (Process.exitStatus() == zeltest::SpawnedProcess::NormalExit)
            return QStringLiteral("it ended with exit code %1").arg(Process.exitCode());
        const int signal = Process.exitCode();
        return signal == SIGKILL || signal == SIGTERM ? QStringLiteral("it was ended by signal %1").arg(signal)
                                                      : QStringLiteral("it crashed (signal %1)").arg(signal);
    }

    // How Process ended when it died: a crash (a signal other than the ones
    // a test ends a program with), or a sanitizer's report, which ends it
    // with an error code. Empty while it runs and when it ended otherwise.
    static QString HowItDied(zeltest::SpawnedProcess& Process) {
        if (Process.state() != zeltest::SpawnedProcess::NotRunning) return {};
        if (Process.exitStatus() == zeltest::SpawnedProcess::CrashExit) {
            const int signal = Process.exitCode();
            return signal == SIGKILL || signal == SIGTERM ? QString() : HowItEnded(Process);
        }
        const QString output = LastOutput(Process);
        const bool report =
            output.contains(QStringLiteral("Sanitizer: ")) || output.contains(QStringLiteral(": runtime error: "));
        const bool died = Process.exitCode() == kThreadSanitizerExitCode || (report && Process.exitCode() != 0);
        return died ? HowItEnded(Process) : QString();
    }

    // Ends the wait on Process, which has ended (How), with ProgramGone: how
    // it ended and what it wrote last. Not while the stack unwinds (a scope
    // guard that waits, say), where it answers.
    static void ThrowGone(zeltest::SpawnedProcess& Process, const QString& How) {
        Process.setProperty(kEndSeen, true);
        if (std::uncaught_exceptions() > 0) return;
        throw ProgramGone((QStringLiteral("the program ended while the test waited: %1; its last output:\n").arg(How) +
                           LastOutput(Process))
                              .toStdString());
    }

    // Throws ProgramGone when a program this test started has died (once for
    // each): every wait of the fixture checks this, so a wait for a picture
    // or an event ends with the report instead of at its time-out.
    void ThrowIfAProgramDied() const {
        for (const QPointer<zeltest::SpawnedProcess>& process : FStarted) {
            if (!process || process->property(kEndSeen).toBool()) continue;
            // Takes note of an end that no wait on this process saw yet.
            if (process->state() != zeltest::SpawnedProcess::NotRunning) process->waitForFinished(0);
            if (process->state() != zeltest::SpawnedProcess::NotRunning) continue;
            // An end that is no death is the test's to look at.
            process->setProperty(kEndSeen, true);
            const QString how = HowItDied(*process);
            if (!how.isEmpty()) ThrowGone(*process, how);
        }
    }

    // Reads the program's log until Line has appeared; the log read so far is
    // kept in Log, also the last lines of a process that has ended. Answers
    // false at once when the program ended without the line; throws
    // ProgramGone when it died.
    static bool WaitForLine(zeltest::SpawnedProcess& Process, QString& Log, const QString& Line) {
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (!Log.contains(Line)) {
            if (deadline.hasExpired() || Process.state() == zeltest::SpawnedProcess::NotRunning) {
                Log += ReadProgramLog(Process);
                if (Log.contains(Line)) return true;
                ThrowIfDied(Process);
                return false;
            }
            Process.waitForReadyRead(100);
            Log += ReadProgramLog(Process);
        }
        return true;
    }

    // Waits Ms, reading what the program logs meanwhile (so that it never
    // blocks on a full pipe; the lines read are dropped). Throws ProgramGone
    // once the program has ended, however it ended: whatever the test waits
    // for can no longer come.
    static void Pause(zeltest::SpawnedProcess& Program, int Ms) {
        QDeadlineTimer deadline(Ms);
        while (!deadline.hasExpired()) {
            Program.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            ReadProgramLog(Program);
            if (Program.state() == zeltest::SpawnedProcess::NotRunning) return ThrowGone(Program, HowItEnded(Program));
        }
    }

    // The heads' layout for the project the program opened: the output
    // window takes the project's picture ratio before the heads are laid
    // out for it, so a layout logged before the project opened is the
    // start-up window's. ProjectLayout answers the log from that layout on
    // (empty while there is none); WaitForProjectLayout reads on until it
    // is there.
    static QString ProjectLayout(const QString& Log) {
        const qsizetype opened = Log.lastIndexOf(QStringLiteral("Opening project OK ["));
        if (opened < 0) return {};
        const qsizetype layout = Log.indexOf(QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:"), opened);
        return layout < 0 ? QString() : Log.mid(layout);
    }
    static bool WaitForProjectLayout(zeltest::SpawnedProcess& Process, QString& Log) {
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (ProjectLayout(Log).isEmpty()) {
            if (deadline.hasExpired() || Process.state() == zeltest::SpawnedProcess::NotRunning) {
                Log += ReadProgramLog(Process);
                if (!ProjectLayout(Log).isEmpty()) return true;
                ThrowIfDied(Process);
                return false;
            }
            Process.waitForReadyRead(100);
            Log += ReadProgramLog(Process);
        }
        return true;
    }

    static void Terminate(zeltest::SpawnedProcess& Process) {
        // A process that has ended has no id any more: a signal to id 0
        // would go to the test's whole process group.
        if (Process.state() != zeltest::SpawnedProcess::NotRunning) ::kill(pid_t(Process.processId()), SIGTERM);
        ASSERT_TRUE(Process.waitForFinished(kProgramTimeoutMs));
        Process.setProperty(kEndSeen, true);
        // What the program wrote last tells why it did not end cleanly (a
        // sanitizer's report, say).
        const auto lastOutput = [&Process] { return LastOutput(Process).toStdString(); };
        EXPECT_EQ(Process.exitStatus(), zeltest::SpawnedProcess::NormalExit) << lastOutput();
        EXPECT_EQ(Process.exitCode(), 0) << lastOutput();
    }

    // Writes a saved project with one control track of TrackHeight pixels
    // into the test's folder and answers its file name.
    QString WriteProjectFile(const QString& Name, int TrackHeight) const {
        return WriteProjectLines(Name, {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
                                        QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                        QStringLiteral("Version=6.00"), QStringLiteral("[Global_Settings]"),
                                        QStringLiteral("TrackCount=1"), QStringLiteral("TrackHeaderPanelWidth=200"),
                                        QStringLiteral("[TrackInfos_0]"), QStringLiteral("Type=TControlSpurControl"),
                                        QStringLiteral("Height=%1").arg(TrackHeight), QStringLiteral("Address=0")});
    }

    // The head of a project with one object track (address 1) and Commands
    // commands, which the caller's "[Command_N]" sections follow.
    static QStringList ObjectTrackProjectHead(int Commands) {
        return {QStringLiteral("[ZEL-FileSettings]"),
                QStringLiteral("Is-WideStringFile=1"),
                QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                QStringLiteral("Version=6.00"),
                QStringLiteral("[Global_Settings]"),
                QStringLiteral("TrackCount=1"),
                QStringLiteral("[TrackInfos_0]"),
                QStringLiteral("Type=TMirevoObjectSpurControl"),
                QStringLiteral("Address=1"),
                QStringLiteral("[Project_Globals]"),
                QStringLiteral("CommandCount=%1").arg(Commands)};
    }

    // Writes a project file of Lines into the test's folder and answers its
    // file name.
    QString WriteProjectLines(const QString& Name, const QStringList& Lines) const {
        const QString fileName = FHome.filePath(Name + QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"));
        // The project file is UTF-16LE without byte-order mark, lines end in CR LF.
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        const QByteArray bytes = toUtf16(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return fileName;
    }

    QTemporaryDir FHome;
    QString FProgram;
    QProcessEnvironment FEnvironment;

private:
    static void ThrowIfDied(zeltest::SpawnedProcess& Process) {
        const QString how = HowItDied(Process);
        if (!how.isEmpty()) ThrowGone(Process, how);
    }

    // ThreadSanitizer's exit code after a report (which the program never
    // uses itself).
    static constexpr int kThreadSanitizerExitCode = 66;
    // The properties that keep, on each started process, the last lines the
    // fixture read from it, its sanitizer's report file and whether its end
    // was looked at (and told of, when it died).
    static constexpr const char* kReadTail = "zeltestReadTail";
    static constexpr const char* kReportFile = "zeltestReportFile";
    static constexpr const char* kEndSeen = "zeltestEndSeen";
    static constexpr qsizetype kTailBytes = 60000;

    // The programs this test started (null once the test let them go).
    std::vector<QPointer<zeltest::SpawnedProcess>> FStarted;
};

}  // namespace apptest
