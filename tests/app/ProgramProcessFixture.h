#pragma once
// Starts the real program in processes of its own, with its data, settings and
// runtime folders below a temporary folder, and reads its log (stderr).

#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace apptest {

// How long a step of the program may take at most. The tests wait for what
// they look for, so only a hung or very slow program meets this; a loaded
// machine (CI on two cores, parallel tests) scans the media filters slowly.
constexpr int kProgramTimeoutMs = zeltest::SanitizerScaledMs(120000);
// How soon the program ends after SIGTERM: within seconds; six times that
// under a sanitizer, whose run time is slower and checks the whole heap for
// leaks as the process ends.
constexpr int kProgramEndMs = zeltest::SanitizerScaledMs(5000);

class ProgramProcessTest : public ::testing::Test {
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
        // The program under test never reaches the machine's sound server or
        // ALSA mixer: it runs without a system mixer wherever the tests run,
        // and never changes the machine's volume.
        QFile(FHome.filePath(QStringLiteral("alsa.conf"))).open(QIODevice::WriteOnly);
        FEnvironment.insert(QStringLiteral("PULSE_SERVER"),
                            QStringLiteral("unix:") + FHome.filePath(QStringLiteral("runtime/no-sound-server")));
        FEnvironment.insert(QStringLiteral("ALSA_CONFIG_PATH"), FHome.filePath(QStringLiteral("alsa.conf")));
    }

    std::unique_ptr<QProcess> Start(const QStringList& Arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnvironment);
        process->start(FProgram, Arguments);
        EXPECT_TRUE(process->waitForStarted(kProgramTimeoutMs));
        return process;
    }

    // Reads the program's log until Line has appeared; the log read so far is
    // kept in Log, also the last lines of a process that has ended.
    static bool WaitForLine(QProcess& Process, QString& Log, const QString& Line) {
        QDeadlineTimer deadline(kProgramTimeoutMs);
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
    static bool WaitForProjectLayout(QProcess& Process, QString& Log) {
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (ProjectLayout(Log).isEmpty()) {
            if (deadline.hasExpired() || Process.state() == QProcess::NotRunning) {
                Log += QString::fromUtf8(Process.readAllStandardError());
                return !ProjectLayout(Log).isEmpty();
            }
            Process.waitForReadyRead(100);
            Log += QString::fromUtf8(Process.readAllStandardError());
        }
        return true;
    }

    static void Terminate(QProcess& Process) {
        ::kill(pid_t(Process.processId()), SIGTERM);
        ASSERT_TRUE(Process.waitForFinished(kProgramTimeoutMs));
        // What the program wrote last tells why it did not end cleanly (a
        // sanitizer's report, say).
        const auto lastOutput = [&Process] { return Process.readAllStandardError().right(20000).toStdString(); };
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << lastOutput();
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
};

}  // namespace apptest
