// The real program's web server on loopback: a WebSocket client subscribes to
// the live channels that the main window and the control track answer and
// receives their values for the project given on the command line.
#include "app/ProgramProcessFixture.h"
#include "support/TestEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTcpServer>
#include <QWebSocket>

#include <functional>

namespace {

class WebServerChannels : public apptest::ProgramProcessTest {
protected:
    // A port nobody listens on right now.
    static quint16 FreeLoopbackPort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    // The program's settings: the web server on, on loopback.
    void WriteSettings(quint16 Port) const {
        const QString ini = FHome.filePath(QStringLiteral("root")) +
                            QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[HTTP Server]\nEnabled=1\nInterface=127.0.0.1\nPort=%1\n").arg(Port).toUtf8());
    }

    // Opens Socket on the program's server: again a quarter of a second
    // after an attempt the server refused (it starts with the program's idle
    // passes) or 10 s after a handshake left unanswered. The sockets of the
    // attempts before are freed on the way, so that waiting long costs no
    // more than waiting briefly.
    static bool ConnectToServer(QWebSocket& Socket, quint16 Port, const std::function<void()>& ReadLog) {
        QElapsedTimer attempt;
        return zeltest::WaitUntil(
            [&] {
                ReadLog();
                if (Socket.state() == QAbstractSocket::ConnectedState) return true;
                if (Socket.state() != QAbstractSocket::UnconnectedState && attempt.isValid() &&
                    attempt.elapsed() > 10000)
                    Socket.abort();
                if (Socket.state() == QAbstractSocket::UnconnectedState &&
                    (!attempt.isValid() || attempt.elapsed() > 250)) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    attempt.start();
                    Socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Port)));
                }
                return Socket.state() == QAbstractSocket::ConnectedState;
            },
            apptest::kProgramTimeoutMs);
    }

    // A project with a control track holding one control command on channel
    // 0 and one control-state command on channel 2, both at the start.
    QString WriteControlProject() const {
        const QString fileName = FHome.filePath(QStringLiteral("states.ZEL_Project_mirevo_zuzezuvo"));
        const QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                                   QStringLiteral("Is-WideStringFile=1"),
                                   QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                   QStringLiteral("Version=6.00"),
                                   QStringLiteral("[Global_Settings]"),
                                   QStringLiteral("TrackCount=1"),
                                   QStringLiteral("[TrackInfos_0]"),
                                   QStringLiteral("Type=TControlSpurControl"),
                                   QStringLiteral("Height=80"),
                                   QStringLiteral("Address=0"),
                                   QStringLiteral("[Project_Globals]"),
                                   QStringLiteral("CommandCount=2"),
                                   QStringLiteral("[Command_0]"),
                                   QStringLiteral("Type=9"),
                                   QStringLiteral("Address=0"),
                                   QStringLiteral("StartTime=10000000"),
                                   QStringLiteral("ChannelNr=0"),
                                   QStringLiteral("Comment=Doors open"),
                                   QStringLiteral("[Command_1]"),
                                   QStringLiteral("Type=95"),
                                   QStringLiteral("Address=0"),
                                   QStringLiteral("StartTime=0"),
                                   QStringLiteral("ChannelNr=2"),
                                   QStringLiteral("Comment=first cue"),
                                   QStringLiteral("ControlStateID=Scene A"),
                                   QStringLiteral("ControlStateColor=255"),
                                   QStringLiteral("ControlStateCommand=.GOTO_0")};
        // UTF-16LE without byte-order mark, lines end in CR LF.
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(toUtf16(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return fileName;
    }
};

TEST_F(WebServerChannels, LiveChannelsCarryTheMainWindowAndControlTrackValues) {
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    WriteSettings(port);
    auto program = Start({WriteControlProject()});
    QString log;
    const auto stop = qScopeGuard([&] {
        if (program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*program);
    });
    const auto readLog = [&] { log += QString::fromUtf8(program->readAllStandardError()); };

    // Last value received per channel.
    QMap<QString, QString> values;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& Text) {
        const QJsonObject params = QJsonDocument::fromJson(Text.toUtf8()).object().value("params").toObject();
        if (params.contains(QStringLiteral("channel")))
            values[params.value("channel").toString()] = params.value("message").toString();
    });
    ASSERT_TRUE(ConnectToServer(socket, port, readLog)) << log.toStdString();

    // Channels are offered after the server's first channel pass and the
    // project loads on its own time: subscribe again until every channel has
    // spoken and the project's control track is in the values.
    const QStringList channels = {QStringLiteral("idle"),
                                  QStringLiteral("Vol_App"),
                                  QStringLiteral("Mute_App"),
                                  QStringLiteral("PlaybackContinue"),
                                  QStringLiteral("ControlCommandsList"),
                                  QStringLiteral("ZELWebControlStates")};
    QElapsedTimer sinceSubscribe;
    const auto complete = [&] {
        for (const QString& channel : channels)
            if (values.value(channel).isEmpty()) return false;
        return values.value(QStringLiteral("ZELWebControlStates")).contains(QStringLiteral("Scene A")) &&
               values.value(QStringLiteral("ControlCommandsList")).contains(QStringLiteral("Doors open"));
    };
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            if (complete()) return true;
            if (!sinceSubscribe.isValid() || sinceSubscribe.elapsed() > 500) {
                sinceSubscribe.start();
                for (const QString& channel : channels) {
                    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                              {QStringLiteral("method"), QStringLiteral("sgc@subscribe")},
                                              {QStringLiteral("params"), QJsonObject{{"channel", channel}}}};
                    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
                }
            }
            return false;
        },
        apptest::kProgramTimeoutMs))
        << log.right(3000).toStdString();

    // The main pass's rate, the application volume slider in percent and its
    // mute button, the control manager's continue flag.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ $")).match(values.value("idle")).hasMatch())
        << values.value("idle").toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\d|\\d\\d|100)$")).match(values.value("Vol_App")).hasMatch())
        << values.value("Vol_App").toStdString();
    EXPECT_TRUE(values.value("Mute_App") == QStringLiteral("Muted") ||
                values.value("Mute_App") == QStringLiteral("Unmuted"))
        << values.value("Mute_App").toStdString();
    EXPECT_EQ(values.value("PlaybackContinue").toStdString(), "False");
    // A second instance hands over "continue on": the page learns it.
    auto second = Start({QStringLiteral(".Continue_ON")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            return values.value("PlaybackContinue") == QStringLiteral("True");
        },
        apptest::kProgramTimeoutMs))
        << log.right(3000).toStdString();

    // The control commands as an HTML table, the state in force at the play
    // position with its channel, ID, colour, command and comment.
    const QString list = values.value("ControlCommandsList");
    EXPECT_TRUE(list.startsWith(QStringLiteral("<ControlCommandsList>"))) << list.toStdString();
    EXPECT_TRUE(list.endsWith(QStringLiteral("</ControlCommandsList>"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("class='ctccl0'"))) << list.toStdString();
    EXPECT_EQ(values.value("ZELWebControlStates").toStdString(),
              "<ZELWebStateCommands_Dynamic><ZELWebStateObject='0'><Channel='2'><ID='Scene A'>"
              "<Color='000000FF'><Command>.GOTO_0</Command><Comment>first cue</Comment>"
              "</ZELWebStateObject></ZELWebStateCommands_Dynamic>");
}

TEST_F(WebServerChannels, LivePlayersChannelIsEmptyWithoutLoopPlayers) {
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    WriteSettings(port);
    auto program = Start({});
    QString log;
    const auto stop = qScopeGuard([&] {
        if (program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*program);
    });
    const auto readLog = [&] { log += QString::fromUtf8(program->readAllStandardError()); };

    // Channels that have spoken, with their last text (an empty text counts).
    QMap<QString, QString> values;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& Text) {
        const QJsonObject params = QJsonDocument::fromJson(Text.toUtf8()).object().value("params").toObject();
        if (params.contains(QStringLiteral("channel")))
            values[params.value("channel").toString()] = params.value("message").toString();
    });
    ASSERT_TRUE(ConnectToServer(socket, port, readLog)) << log.toStdString();
    QElapsedTimer sinceSubscribe;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            if (values.contains(QStringLiteral("LivePlayers"))) return true;
            if (!sinceSubscribe.isValid() || sinceSubscribe.elapsed() > 500) {
                sinceSubscribe.start();
                const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                          {QStringLiteral("method"), QStringLiteral("sgc@subscribe")},
                                          {QStringLiteral("params"), QJsonObject{{"channel", "LivePlayers"}}}};
                socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
            }
            return false;
        },
        apptest::kProgramTimeoutMs))
        << log.right(3000).toStdString();
    // No loop or playlist player exists: the channel's text is empty, and the
    // video engine answers it (the entry is connected).
    EXPECT_EQ(values.value(QStringLiteral("LivePlayers")).toStdString(), "");
    readLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Not connected: TVideoServices.LivePlayers")))
        << log.right(3000).toStdString();
}

}  // namespace
