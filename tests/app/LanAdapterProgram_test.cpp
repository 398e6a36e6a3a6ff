// The real program with a network I/O adapter named in its settings, against
// an adapter simulator on loopback: a second instance's
// ".LAN_ADAPTER_COMMAND:" reaches the adapter, an input mapped to ".START"
// plays the transport, MIDI timecode lines start the chase, lines that are
// no input of the preset (".SYS_EXECUTE=", ".SHUTDOWN_PROGRAM") change
// nothing, and an exit mapped by the preset asks first and, unanswered,
// counts down to keeping the show running.
#include "app/ProgramProcessFixture.h"
#include "support/TestEvents.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

class LanAdapterProgram : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        ASSERT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                Adapter = s;
                ++Connections;
                s->write("8Pin-Input-Server to Tarvix-Client\n");
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, pending] {
                    *pending += s->readAll();
                    qsizetype lf;
                    while ((lf = pending->indexOf('\n')) >= 0) {
                        const QByteArray line = pending->left(lf);
                        pending->remove(0, lf + 1);
                        Received << QString::fromLatin1(line);
                        if (line == "ZEL_LAN_Adapter:OK?") s->write("ZEL_LAN_Adapter:OK\n");
                    }
                });
            }
        });
    }

    void WriteFile(const QString& Path, const QString& Text) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).absolutePath()));
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text.toUtf8());
    }

    // Reads the log and serves the simulator until Line has appeared.
    bool WaitForLog(zeltest::SpawnedProcess& Process, QString& Log, const QString& Line) {
        return zeltest::WaitUntil(
                   [&] {
                       Log += QString::fromUtf8(Process.readAllStandardError());
                       return Log.contains(Line) || Process.state() == zeltest::SpawnedProcess::NotRunning;
                   },
                   apptest::kProgramTimeoutMs) &&
               Log.contains(Line);
    }

    QTcpServer Server;
    QTcpSocket* Adapter = nullptr;
    // More than one means the program dropped the adapter and connected
    // again: what the test sent meanwhile was lost.
    int Connections = 0;
    QStringList Received;
};

TEST_F(LanAdapterProgram, AdapterCommandsInputsAndTimecodeReachTheirTargets) {
    const QString settings = FHome.filePath(QStringLiteral("root")) + QStringLiteral("/mirevo standard/");
    WriteFile(settings + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
              QStringLiteral("[RemoteCommands_Manger_Settings]\nLog_CommandExecution=1\n"
                             "[ZEL_LAN_Adapter_Settings]\nAdapterCount=1\n"
                             "[ZEL_LAN_Adapter_Settings0]\nAdapterHostIP=127.0.0.1\nAdapterPort=%1\nActive=1\n"
                             "EnableTimecodeReading=1\nInputPresetName=Show\n")
                  .arg(Server.serverPort()));
    WriteFile(settings + QStringLiteral("Presets/ZEL-NET Adapter/Show.ZEL_LANAdapterInputPreset"),
              QStringLiteral("[Globals]\r\nInputsCount=3\r\n[Input_0]\r\nOutputCommandName=Start\r\n"
                             "InputString=IR_DevA:input=12\r\nOutputCommand=.START\r\n"
                             "[Input_1]\r\nOutputCommandName=Pause\r\nInputString=IR_DevA:input=13\r\n"
                             "OutputCommand=.PAUSE\r\n"
                             "[Input_2]\r\nOutputCommandName=Exit\r\nInputString=IR_DevA:input=14\r\n"
                             "OutputCommand=.SHUTDOWN_PROGRAM\r\n"));
    const QString marker = FHome.filePath(QStringLiteral("ran"));
    const QString script = FHome.filePath(QStringLiteral("touch.sh"));
    WriteFile(script, QStringLiteral("#!/bin/sh\ntouch '") + marker + QStringLiteral("'\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString project = WriteProjectFile(QStringLiteral("adapter"), 80);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLog(*program, log, QStringLiteral("Opening project OK ["))) << log.toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Adapter != nullptr; }, apptest::kProgramTimeoutMs));
    EXPECT_TRUE(log.contains(QStringLiteral("Created ZEL-NET Adapter"))) << log.toStdString();

    // Once the program has taken the adapter's greeting (it then asks for
    // timecode), a second instance's adapter command reaches the adapter.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Received.contains(QStringLiteral("MIDI:mtc_enable")); },
                                   apptest::kProgramTimeoutMs))
        << Received.join(QLatin1Char('|')).toStdString();
    auto second = Start({QStringLiteral(".LAN_ADAPTER_COMMAND:Relay 1 on")});
    ASSERT_TRUE(zeltest::WaitUntil([&] { return second->state() == zeltest::SpawnedProcess::NotRunning; },
                                   apptest::kProgramTimeoutMs));
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return Received.contains(QStringLiteral("Relay 1 on")); }, apptest::kProgramTimeoutMs))
        << Received.join(QLatin1Char('|')).toStdString() << " (connections: " << Connections << ")";

    // A line that is no input of the preset runs nothing, a command or not.
    Adapter->write((QStringLiteral(".SYS_EXECUTE=") + script + QStringLiteral("\n.SHUTDOWN_PROGRAM\n")).toUtf8());
    ASSERT_TRUE(WaitForLog(*program, log,
                           QStringLiteral("line is no input of the inputs preset, nothing run: .SHUTDOWN_PROGRAM")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("line is no input of the inputs preset, nothing run: .SYS_EXECUTE=")));
    EXPECT_FALSE(log.contains(QStringLiteral("nothing run: 8Pin-Input-Server"))) << "the greeting is no input";
    zeltest::RunEventsFor(300);
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_EQ(program->state(), zeltest::SpawnedProcess::Running);

    // The input in two pieces runs its preset's ".START".
    Adapter->write("IR_DevA:inp");
    Adapter->flush();
    zeltest::RunEventsFor(100);
    Adapter->write("ut=12\n");
    ASSERT_TRUE(WaitForLog(*program, log, QStringLiteral("Set playback status[Playing]...done"))) << log.toStdString();

    // Paused by an input, started again by MIDI timecode, which an adapter
    // sends on while its source runs.
    Adapter->write("IR_DevA:input=13\n");
    ASSERT_TRUE(WaitForLog(*program, log, QStringLiteral("Set playback status[Paused]...done"))) << log.toStdString();
    const qsizetype before = log.count(QStringLiteral("Set playback status[Playing]...done"));
    QElapsedTimer timecode;
    timecode.start();
    qint64 sentAt = -1000;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            if (timecode.elapsed() - sentAt >= 40) {
                sentAt = timecode.elapsed();
                const qint64 ms = 5000 + sentAt;
                Adapter->write(QStringLiteral("MIDI:mtc=0:00:%1:%2\n")
                                   .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                                   .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                                   .toLatin1());
            }
            log += QString::fromUtf8(program->readAllStandardError());
            return log.count(QStringLiteral("Set playback status[Playing]...done")) > before ||
                   program->state() == zeltest::SpawnedProcess::NotRunning;
        },
        apptest::kProgramTimeoutMs))
        << log.toStdString();
    ASSERT_GT(log.count(QStringLiteral("Set playback status[Playing]...done")), before) << log.toStdString();

    // An exit mapped by the preset comes with the exit question; nobody
    // answers it, it counts down to Cancel and the show goes on.
    Adapter->write("IR_DevA:input=14\n");
    ASSERT_TRUE(WaitForLog(*program, log, QStringLiteral("asking before the program ends"))) << log.toStdString();
    ASSERT_TRUE(WaitForLog(*program, log, QStringLiteral("Really exit mirevo standard?] -> Cancel")))
        << log.toStdString();
    zeltest::RunEventsFor(300);
    EXPECT_EQ(program->state(), zeltest::SpawnedProcess::Running);
    // The adapter stayed connected all along: nothing sent to it was lost.
    EXPECT_EQ(Connections, 1);
    Terminate(*program);
}

}  // namespace
