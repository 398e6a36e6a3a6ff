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
#include <utility>

namespace {

// A page's subscriptions on a socket: the last text of each channel that has
// spoken. Channels are offered after the server's first channel pass: one
// the server refused is asked for again, half a second after the refusal
// came. The server drops a client sending more than 20 messages a second,
// counted as it reads them, and a busy program reads messages that waited
// together: a message is sent again only in answer to its refusal.
class TChannelSubscriptions {
public:
    TChannelSubscriptions(QWebSocket& Socket, const QStringList& Channels) : FSocket(Socket) {
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString& Text) {
            const QJsonObject message = QJsonDocument::fromJson(Text.toUtf8()).object();
            const QJsonObject params = message.value("params").toObject();
            const QString refused = QStringLiteral("Subscription denied: ");
            if (params.contains(QStringLiteral("channel"))) {
                Values[params.value("channel").toString()] = params.value("message").toString();
            } else if (message.value("method").toString() == QStringLiteral("sgc@error") &&
                       params.value("message").toString().startsWith(refused)) {
                FRefused << params.value("message").toString().mid(refused.size());
                FSinceRefused.start();
            }
        });
        Subscribe(Channels);
    }
    // Asks again for the channels refused half a second ago or longer.
    void Serve() {
        if (!FRefused.isEmpty() && FSinceRefused.elapsed() > 500) Subscribe(std::exchange(FRefused, {}));
    }

    QMap<QString, QString> Values;

private:
    void Subscribe(const QStringList& Channels) {
        for (const QString& channel : Channels) {
            const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                      {QStringLiteral("method"), QStringLiteral("sgc@subscribe")},
                                      {QStringLiteral("params"), QJsonObject{{"channel", channel}}}};
            FSocket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        }
    }

    QWebSocket& FSocket;
    QStringList FRefused;
    QElapsedTimer FSinceRefused;
};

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

    QWebSocket socket;
    ASSERT_TRUE(ConnectToServer(socket, port, readLog)) << log.toStdString();

    // The project loads on its own time: wait until every channel has spoken
    // and the project's control track is in the values.
    const QStringList channels = {QStringLiteral("idle"),
                                  QStringLiteral("Vol_App"),
                                  QStringLiteral("Mute_App"),
                                  QStringLiteral("PlaybackContinue"),
                                  QStringLiteral("ControlCommandsList"),
                                  QStringLiteral("ZELWebControlStates")};
    TChannelSubscriptions page(socket, channels);
    QMap<QString, QString>& values = page.Values;
    const auto complete = [&] {
        for (const QString& channel : channels)
            if (values.value(channel).isEmpty()) return false;
        return values.value(QStringLiteral("ZELWebControlStates")).contains(QStringLiteral("Scene A")) &&
               values.value(QStringLiteral("ControlCommandsList")).contains(QStringLiteral("Doors open"));
    };
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            page.Serve();
            return complete();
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

    QWebSocket socket;
    ASSERT_TRUE(ConnectToServer(socket, port, readLog)) << log.toStdString();
    // Channels that have spoken, with their last text (an empty text counts).
    TChannelSubscriptions page(socket, {QStringLiteral("LivePlayers")});
    const QMap<QString, QString>& values = page.Values;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            readLog();
            page.Serve();
            return values.contains(QStringLiteral("LivePlayers"));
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
