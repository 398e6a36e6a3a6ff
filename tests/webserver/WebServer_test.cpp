// The web server on loopback: pages, WebSocket clients, channels, commands
// and the bounds on what a client may send.
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "support/SanitizerBuild.h"
#include "support/TestEvents.h"
#include "timeline/TransportTestDoubles.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using transporttest::LogLines;
using transporttest::TransportFixture;

bool WaitFor(const std::function<bool()>& Done, int MS = zeltest::SanitizerScaledMs(3000)) {
    return zeltest::WaitUntil(Done, MS);
}

struct THttpAnswer {
    int Status = 0;
    QByteArray Headers;
    QByteArray Body;
};

// From: the local address the request comes from (another peer on loopback).
THttpAnswer Get(quint16 Port, const QByteArray& Path, const QByteArray& Extra = {}, const QHostAddress& From = {}) {
    QTcpSocket s;
    if (!From.isNull()) EXPECT_TRUE(s.bind(From));
    s.connectToHost(QStringLiteral("127.0.0.1"), Port);
    EXPECT_TRUE(WaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write("GET " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + Extra + "\r\n");
    QByteArray all;
    WaitFor(
        [&] {
            all += s.readAll();
            const int end = all.indexOf("\r\n\r\n");
            if (end < 0) return false;
            const int lenAt = all.toLower().indexOf("content-length:");
            if (lenAt < 0 || lenAt > end) return s.state() == QAbstractSocket::UnconnectedState;
            const int len = all.mid(lenAt + 15, all.indexOf("\r\n", lenAt) - lenAt - 15).trimmed().toInt();
            return all.size() >= end + 4 + len;
        },
        zeltest::SanitizerScaledMs(
            20000));  // a password is checked first: the slow hash may take a while on a busy machine
    THttpAnswer a;
    const int end = all.indexOf("\r\n\r\n");
    a.Headers = all.left(end);
    a.Body = all.mid(end + 4);
    a.Status = all.mid(9, 3).toInt();
    return a;
}

class WebServer : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        GlobalFinishedInitialization.store(true);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
        TWindowLayerServices s = WindowLayerServices();
        s.GetLog = [] { return QStringLiteral("the program log"); };
        SetWindowLayerServices(s);
        Server = std::make_unique<TZEL_HTTP_Server>();
        FormZEL_HTTP_Server = Server.get();
        QDir(Site.path()).mkpath(QStringLiteral("img"));
        Write(QStringLiteral("index.html"), "<html>show</html>");
        Write(QStringLiteral("img/a.png"), "PNG");
        Write(QStringLiteral("img/A.PNG"), "PNG");
        Write(QStringLiteral("clip.mp41"), "MP4");
        Write(QStringLiteral("page.html"), "<p>");
        QFile(Outside.filePath(QStringLiteral("secret.txt"))).open(QIODevice::WriteOnly);
        Server->Page = Site.filePath(QStringLiteral("index.html"));
        Server->Port = QStringLiteral("0");
        Server->Interface = QStringLiteral("127.0.0.1");
        Server->SetPassword(QStringLiteral("stage-pass"));
        // A request held for its password check counts against the head's
        // time; under a sanitizer on a busy machine the hash alone may take
        // longer than that. Tests of the time-outs set their own.
        Server->Limits.HeadTimeoutMs = zeltest::SlowWorkMs(Server->Limits.HeadTimeoutMs);
    }
    void TearDown() override {
        Server.reset();
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        GlobalFinishedInitialization.store(false);
        TransportFixture::TearDown();
    }
    void Write(const QString& Name, const QByteArray& Data) {
        QFile f(Site.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    void Start() {
        ASSERT_TRUE(Server->SetEnabled(true)) << Server->LastStartError.toStdString();
        Server->ChannelPass();  // offers the channels
    }
    static bool Logged(const QString& Part) {
        const QStringList lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& L) { return L.contains(Part); });
    }

    // A WebSocket client that keeps what it received.
    struct TClient {
        QWebSocket Socket;
        QStringList Received;
        bool Closed = false;
        explicit TClient(quint16 Port) {
            QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString& T) { Received << T; });
            QObject::connect(&Socket, &QWebSocket::disconnected, [this] { Closed = true; });
            Socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Port)));
            EXPECT_TRUE(WaitFor([this] { return Socket.state() == QAbstractSocket::ConnectedState; }));
        }
        void Send(const QString& Method, const QJsonObject& Params) {
            QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                          {QStringLiteral("method"), Method},
                          {QStringLiteral("params"), Params}};
            Socket.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        }
        void Subscribe(const QString& Channel) { Send(QStringLiteral("sgc@subscribe"), {{"channel", Channel}}); }
        void Message(const QString& Text) { Send(QStringLiteral("sgc@message"), {{"message", Text}}); }
        bool Login(const QString& Password) {
            Received.clear();
            Send(QStringLiteral("sgc@authentication"), {{"user", "web"}, {"password", Password}});
            // The slow hash may take a while on a busy machine.
            return WaitFor([this] { return Has(QStringLiteral("\"authenticated\"")); },
                           zeltest::SanitizerScaledMs(20000)) &&
                   Has(QStringLiteral("\"authenticated\":true"));
        }
        bool Has(const QString& Part) const {
            return std::any_of(Received.begin(), Received.end(), [&](const QString& R) { return R.contains(Part); });
        }
        // Messages of one channel.
        QStringList Events(const QString& Channel) const {
            QStringList out;
            for (const QString& r : Received) {
                const QJsonObject p = QJsonDocument::fromJson(r.toUtf8()).object().value("params").toObject();
                if (p.value("channel").toString() == Channel) out << p.value("message").toString();
            }
            return out;
        }
    };

    QTemporaryDir Site;
    QTemporaryDir Outside;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TZEL_HTTP_Server> Server;
};

TEST_F(WebServer, ServesPagesBelowTheStartPageFolderOnly) {
    Start();
    const QByteArray outside = "/../" + QDir(Site.path()).relativeFilePath(Outside.filePath("secret.txt")).toUtf8();
    struct TCase {
        QByteArray Path;
        int Status;
        QByteArray Type;  // empty: not checked
        QByteArray Body;
    } cases[] = {
        {"/", 200, "text/html", "<html>show</html>"},
        {"/img/a.png", 200, "image/png", "PNG"},
        {"/clip.mp41", 200, "video/mp4", "MP4"},
        {"/page.html", 200, "text/html", "<p>"},
        {"/img/A.PNG", 200, "", "PNG"},  // no table entry: detected by content
        {"/../secret.txt", 404, "", ""},
        {"/%2e%2e/secret.txt", 404, "", ""},
        {outside, 404, "", ""},
        {"/missing.html", 404, "", ""},
        // The request target is a path, never a host: "//img" is the folder img.
        {"//img/a.png", 200, "image/png", "PNG"},
        {"//C:/page.html", 404, "", ""},
        {"//page.html/img/a.png", 404, "", ""},
    };
    for (const TCase& c : cases) {
        const THttpAnswer a = Get(Server->ServerPort(), c.Path);
        EXPECT_EQ(a.Status, c.Status) << c.Path.constData();
        if (!c.Type.isEmpty()) EXPECT_TRUE(a.Headers.contains("Content-Type: " + c.Type)) << c.Path.constData();
        if (c.Status == 200) EXPECT_EQ(a.Body, c.Body) << c.Path.constData();
    }
    EXPECT_TRUE(Logged(QStringLiteral("OK (MIME unknown): OnCommandGet(/img/A.PNG)")));

    // Without a start page nothing is served.
    Server->Page.clear();
    EXPECT_EQ(Get(Server->ServerPort(), "/").Body, QByteArray("ZEL-Web Server error: FILE NOT FOUND: []"));
    EXPECT_EQ(Get(Server->ServerPort(), "/img/a.png").Status, 404);
}

// The example page beside the user guide: served only once it is set as the
// page, and every channel it asks for is one the server offers.
TEST_F(WebServer, TheGuidesExamplePageIsServedOnlyWhenSetAndFindsItsChannels) {
    const QString example =
        QDir(zeltest::testDataDir()).filePath(QStringLiteral("../../docs/guide/live-channels.html"));
    ASSERT_TRUE(QFileInfo::exists(example)) << example.toStdString();
    Server->Page.clear();
    Start();
    EXPECT_EQ(Get(Server->ServerPort(), "/").Status, 404);
    Server->Page = QFileInfo(example).canonicalFilePath();
    const THttpAnswer page = Get(Server->ServerPort(), "/");
    ASSERT_EQ(page.Status, 200);
    const QRegularExpressionMatch list =
        QRegularExpression(QStringLiteral(R"(const channels = \[([^\]]*)\])")).match(QString::fromUtf8(page.Body));
    ASSERT_TRUE(list.hasMatch());
    QStringList channels;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral(R"re("([^"]+)")re")).globalMatch(list.captured(1)))
        channels << m.captured(1);
    ASSERT_GE(channels.size(), 4);
    TClient c(Server->ServerPort());
    for (const QString& channel : channels) c.Subscribe(channel);
    WaitFor([] { return false; }, 100);
    Server->ChannelPass();
    EXPECT_TRUE(WaitFor([&] { return !c.Events(QStringLiteral("PlaybackStatus")).isEmpty(); }));
    for (const QString& channel : channels)
        EXPECT_FALSE(c.Has(QStringLiteral("Subscription denied: ") + channel)) << channel.toStdString();
}

TEST_F(WebServer, EveryRequestOfAConnectionIsServedByItsOwnTarget) {
    // One connection kept open: heads that arrive in two parts, a request
    // with a body, then targets that look like a host.
    Start();
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), Server->ServerPort());
    ASSERT_TRUE(WaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    QByteArray all;
    const auto answer = [&](const QByteArray& Expected) {
        EXPECT_TRUE(WaitFor([&] {
            all += s.readAll();
            return all.contains(Expected);
        })) << all.constData();
        all.clear();
    };
    s.write("GET /page.ht");
    s.flush();
    zeltest::RunEventsFor(50);
    s.write("ml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    answer("<p>");
    // Again in two parts, now that the connection answers its plain requests itself.
    s.write("GET /img/a.png HTTP/1.1\r\nHo");
    s.flush();
    zeltest::RunEventsFor(50);
    s.write("st: 127.0.0.1\r\n\r\n");
    answer("PNG");
    s.write(
        "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 32\r\n\r\nGET //img/a.png HTTP/1.1\r\n\r\n\r\n\r\n");
    answer("HTTP/1.1 404");
    s.write("GET //img/a.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    answer("PNG");
    s.write("GET //page.html/img/a.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    answer("HTTP/1.1 404");
}

TEST_F(WebServer, ProtectedPagesAskForThePassword) {
    Server->ProtectPages = true;
    Start();
    EXPECT_EQ(Get(Server->ServerPort(), "/").Status, 401);
    EXPECT_EQ(
        Get(Server->ServerPort(), "/", "Authorization: Basic " + QByteArray("web:wrong").toBase64() + "\r\n").Status,
        401);
    EXPECT_EQ(Get(Server->ServerPort(), "/", "Authorization: Basic " + QByteArray("web:stage-pass").toBase64() + "\r\n")
                  .Status,
              200);
    // Live state is protected too.
    TClient c(Server->ServerPort());
    c.Subscribe(QStringLiteral("cpu"));
    EXPECT_TRUE(WaitFor([&] { return c.Has(QStringLiteral("Subscription denied")); }));
}

TEST_F(WebServer, TrafficLogFileFollowsTheLoggingSwitch) {
    struct TKeep {
        QString Logs = Path_Logs, Name = ExeNameNoExt;
        ~TKeep() { Path_Logs = Logs, ExeNameNoExt = Name; }
    } keep;
    QTemporaryDir logs;
    Path_Logs = logs.path();
    ExeNameNoExt = QStringLiteral("prog");
    const QString file = logs.filePath(QStringLiteral("prog_ZEL-WebServerLog.txt"));
    const auto size = [&] { return QFileInfo(file).size(); };
    const auto text = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    Server->Logging = true;
    Server->IdleAction(nullptr, 1000);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Server->TrafficLogFileName(), file);
    EXPECT_TRUE(Logged(QStringLiteral("Creating logfile OK: ") + file));
    EXPECT_EQ(size(), 0);

    Start();
    EXPECT_EQ(Get(Server->ServerPort(), "/", "Authorization: Basic " + QByteArray("web:stage-pass").toBase64() + "\r\n")
                  .Status,
              200);
    {
        TClient client(Server->ServerPort());
        EXPECT_TRUE(client.Login(QStringLiteral("stage-pass")));
    }
    const QString logged = text();
    EXPECT_TRUE(logged.contains(QStringLiteral("HTTP: GET /\n"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("WS IN: ")));
    EXPECT_TRUE(logged.contains(QStringLiteral("\"password\":\"***\"")));
    EXPECT_TRUE(logged.contains(QStringLiteral("WS OUT: ")));
    EXPECT_FALSE(logged.contains(QStringLiteral("stage-pass")));
    EXPECT_FALSE(logged.contains(QString::fromLatin1(QByteArray("web:stage-pass").toBase64())));
    EXPECT_EQ(logged.count(QLatin1Char('\n')), logged.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());

    // Switched off: the file stays as it is.
    Server->Logging = false;
    Server->IdleAction(nullptr, 2000);
    EXPECT_FALSE(Server->TrafficLogEnabled());
    const qint64 before = size();
    Get(Server->ServerPort(), "/");
    {
        TClient client(Server->ServerPort());
        EXPECT_TRUE(client.Login(QStringLiteral("stage-pass")));
    }
    EXPECT_EQ(size(), before);

    // A Logs folder that cannot hold the file.
    Path_Logs = file;
    Server->Logging = true;
    Server->IdleAction(nullptr, 3000);
    EXPECT_TRUE(
        Logged(QStringLiteral("Creating logfile FAILED: ") + file + QStringLiteral("/prog_ZEL-WebServerLog.txt")));
    EXPECT_EQ(size(), before);

    // No Logs folder yet: nothing is written anywhere.
    Path_Logs.clear();
    Server->Logging = false;
    Server->IdleAction(nullptr, 3100);
    Server->Logging = true;
    Server->IdleAction(nullptr, 3200);
    EXPECT_TRUE(Logged(QStringLiteral("Creating logfile FAILED: prog_ZEL-WebServerLog.txt")));
    EXPECT_TRUE(Server->TrafficLogFileName().isEmpty());
}

TEST_F(WebServer, PortTextAndBusyPort) {
    // A port text that is no number is refused with a message; the port stays.
    Server->Port = QStringLiteral("8080");
    for (const char* text : {"http", "", "70000", "-1", "80x"}) {
        zeltest::LogCapture::Clear();
        EXPECT_FALSE(Server->SetPortText(QString::fromLatin1(text))) << text;
        EXPECT_EQ(Server->Port, QStringLiteral("8080"));
        EXPECT_TRUE(Logged(QStringLiteral("is no port number"))) << text;
    }
    EXPECT_TRUE(Server->SetPortText(QStringLiteral(" 8081 ")));
    EXPECT_EQ(Server->Port, QStringLiteral("8081"));

    // A port that cannot be opened is reported with a free port to use.
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    Server->Port = QString::number(busy.serverPort());
    EXPECT_FALSE(Server->SetEnabled(true));
    EXPECT_FALSE(Server->IsRunning());
    EXPECT_TRUE(Server->LastStartError.contains(QStringLiteral("cannot be opened")));
    EXPECT_TRUE(Server->LastStartError.contains(QStringLiteral(" is free")));
    EXPECT_TRUE(Logged(QStringLiteral("Server.Start FAILED")));
}

TEST_F(WebServer, SettingsKeepSeveralLinesOfWebCommands) {
    Server->GlobalWebCommands = QStringLiteral("<b>Show</b>\r\n<Command>.START</Command>\r\n<Command>.STOP</Command>");
    Server->Port = QStringLiteral("8088");
    Server->AllowedOrigins = QStringLiteral("stage.example, 10.0.0.5");
    Server->SaveSettings();
    TZEL_HTTP_Server other;
    other.LoadSettings();
    EXPECT_EQ(other.GlobalWebCommands, Server->GlobalWebCommands);
    EXPECT_EQ(other.Port, QStringLiteral("8088"));
    EXPECT_EQ(other.AllowedOrigins, Server->AllowedOrigins);
    EXPECT_TRUE(IsPasswordHash(other.PasswordHash));
    EXPECT_FALSE(other.PasswordHash.contains(QStringLiteral("stage-pass")));

    // A file written with one line reads as before; a bad port text keeps 80.
    GlobalIni_WriteString(QStringLiteral("HTTP Server"), QStringLiteral("GlobalWebCommands"), QStringLiteral("one"));
    GlobalIni_WriteInteger(QStringLiteral("HTTP Server"), QStringLiteral("GlobalWebCommands_Lines"), 1);
    GlobalIni_WriteString(QStringLiteral("HTTP Server"), QStringLiteral("Port"), QStringLiteral("web"));
    TZEL_HTTP_Server third;
    third.LoadSettings();
    EXPECT_EQ(third.GlobalWebCommands, QStringLiteral("one"));
    EXPECT_EQ(third.Port, QStringLiteral("80"));
}

TEST_F(WebServer, ClientsFollowThePlayPositionAndRunOfferedCommands) {
    Server->GlobalWebCommands = QStringLiteral("<Command>.START</Command>\r\n<Command>.STOP</Command>");
    Start();
    TClient c(Server->ServerPort());
    c.Subscribe(QStringLiteral("PLAYPOSITION"));  // names compare without case
    c.Subscribe(QStringLiteral("PlaybackStatus"));
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 1 && c.Received.isEmpty() && true; }));
    WaitFor([] { return false; }, 100);
    Server->ChannelPass();
    ASSERT_TRUE(WaitFor([&] { return !c.Events(QStringLiteral("Playposition")).isEmpty(); }));
    EXPECT_EQ(c.Events(QStringLiteral("PlaybackStatus")).value(0), QStringLiteral("Stopped"));
    const QString before = c.Events(QStringLiteral("Playposition")).last();

    ASSERT_TRUE(c.Login(QStringLiteral("stage-pass")));
    c.Message(QStringLiteral(".START"));
    ASSERT_TRUE(WaitFor([&] { return Manager->Status() == msPlaying; }));
    Run(1500);
    Server->ChannelPass();
    ASSERT_TRUE(WaitFor([&] { return !c.Events(QStringLiteral("Playposition")).isEmpty(); }));
    EXPECT_NE(c.Events(QStringLiteral("Playposition")).last(), before);
    EXPECT_EQ(c.Events(QStringLiteral("Playposition")).last(), Manager->PositionToTimeStr(15'000'000, true));
    EXPECT_TRUE(c.Events(QStringLiteral("PlaybackStatus")).contains(QStringLiteral("Playing")));
    EXPECT_TRUE(Logged(QStringLiteral("Command execution[.START (Handled=True)]")));
}

TEST_F(WebServer, RefusesWhatTheClientMayNotSend) {
    Server->GlobalWebCommands = QStringLiteral("<Command>.START</Command>");
    Start();
    TClient c(Server->ServerPort());
    // Commands before the password are refused, and so is the log.
    c.Message(QStringLiteral(".START"));
    c.Message(QStringLiteral(".Get_Log"));
    ASSERT_TRUE(WaitFor([&] { return c.Received.size() >= 2; }));
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_FALSE(c.Has(QStringLiteral("the program log")));
    EXPECT_TRUE(Logged(QStringLiteral("Command refused[.Get_Log]")));
    EXPECT_FALSE(c.Login(QStringLiteral("wrong")));

    // After it: commands the user did not offer are refused, whole strings too.
    ASSERT_TRUE(c.Login(QStringLiteral("stage-pass")));
    for (const char* text :
         {".STOP", ".START .SHUTDOWN", ".EXECUTE=<xterm>", ".NO_SUCH_COMMAND", ".GOTO_TIME=00:00:10"}) {
        zeltest::LogCapture::Clear();
        c.Message(QString::fromLatin1(text));
        EXPECT_TRUE(WaitFor([] { return Logged(QStringLiteral("Command refused[")); })) << text;
    }
    EXPECT_EQ(Manager->Status(), msStopped);

    // An oversized message closes the connection and runs nothing.
    c.Message(QStringLiteral(".START ") + QString(int(TZEL_HTTP_Server::cMaxMessageSize), QLatin1Char('x')));
    EXPECT_TRUE(WaitFor([&] { return c.Closed; }));
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST_F(WebServer, BoundsMessagesPerSecondAndDeliversTheLogOnlyToAuthenticated) {
    Start();
    TClient reader(Server->ServerPort());
    TClient guest(Server->ServerPort());
    ASSERT_TRUE(reader.Login(QStringLiteral("stage-pass")));
    reader.Message(QStringLiteral(".Get_Log"));
    ASSERT_TRUE(WaitFor([&] { return reader.Has(QStringLiteral("the program log")); }));
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(guest.Has(QStringLiteral("the program log")));

    // Help asked by a guest reaches the guest and the connections that gave
    // the password, not the other guests.
    TClient bystander(Server->ServerPort());
    guest.Message(QStringLiteral(".Help"));
    ASSERT_TRUE(WaitFor([&] { return reader.Has(QStringLiteral("ZEL-Web server commands")); }));
    EXPECT_TRUE(guest.Has(QStringLiteral("ZEL-Web server commands")));
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(bystander.Has(QStringLiteral("ZEL-Web server commands")));

    // A client over the limit is told once and dropped; the rest of its flood
    // is neither answered nor logged.
    zeltest::LogCapture::Clear();
    guest.Received.clear();
    for (int i = 0; i < TZEL_HTTP_Server::cMaxMessagesPerSecond + 25; ++i) guest.Message(QStringLiteral(".Help"));
    EXPECT_TRUE(WaitFor([&] { return guest.Closed; }));
    EXPECT_TRUE(guest.Has(QStringLiteral("Too many messages")));
    EXPECT_LE(guest.Received.size(), TZEL_HTTP_Server::cMaxMessagesPerSecond + 1);
    const QStringList lines = LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& L) { return L.contains(QStringLiteral("Message refused")); }),
              1);
    EXPECT_FALSE(reader.Closed);
}

TEST_F(WebServer, BuiltInCommandsAndTheEnvelope) {
    Start();
    const QString prefix = QStringLiteral(R"({"jsonrpc":"2.0", "method":"sgc@message", "params":{"message":")");
    struct TCase {
        QString Text;
        QString Logged;
    } cases[] = {
        {prefix + QStringLiteral(".Help\"}}"), QStringLiteral("Command processed[.Help]")},
        {QStringLiteral("?anything"), QStringLiteral("Command processed[.Help]")},
        {QStringLiteral(".Channels_Refresh_now"), QStringLiteral("Command processed[.Channels_Refresh]")},
        {QStringLiteral(".help"), QStringLiteral("Command refused[.help]")},
    };
    for (const TCase& c : cases) {
        zeltest::LogCapture::Clear();
        Server->ProcessClientMessage(c.Text, nullptr, QStringLiteral("test"));
        EXPECT_TRUE(Logged(c.Logged)) << c.Text.toStdString();
    }
    // A text with the prefix's blanks left out is not unwrapped.
    zeltest::LogCapture::Clear();
    Server->ProcessClientMessage(
        QStringLiteral(R"({"jsonrpc":"2.0","method":"sgc@message","params":{"message":".Help"}})"), nullptr,
        QStringLiteral("test"));
    EXPECT_FALSE(Logged(QStringLiteral("Command processed[.Help]")));
    // An empty message runs nothing and is logged as unknown when logging is on.
    Server->Logging = true;
    Server->IdleAction(nullptr, 0);
    zeltest::LogCapture::Clear();
    EXPECT_TRUE(Server->ProcessClientMessage(QString(), nullptr, QStringLiteral("test")));
    EXPECT_TRUE(Logged(QStringLiteral("Message unknown[ (Handled=-1)]")));
}

TEST_F(WebServer, ChannelsOfferedAndAdapterData) {
    Server->SetEnabled(true);
    TClient c(Server->ServerPort());
    // Before the first pass only adapter channels exist.
    c.Subscribe(QStringLiteral("cpu"));
    ASSERT_TRUE(WaitFor([&] { return c.Has(QStringLiteral("Subscription denied: cpu")); }));
    Server->ChannelPass();
    EXPECT_EQ(Server->AvailableChannels().size(), 18);
    Server->AddDataToChannel_ZEL_NET_Adapter(3, QStringLiteral("dropped"));
    c.Subscribe(QStringLiteral("ZELNETAdapter3"));
    c.Subscribe(QStringLiteral("PlaybackSpeed"));
    c.Subscribe(QStringLiteral("ProjectName"));
    c.Subscribe(QStringLiteral("ZELWebCommands"));
    WaitFor([] { return false; }, 100);
    Server->GlobalWebCommands = QStringLiteral("<b>\"Show\"</b>\r\n<Command>.START</Command>");
    Server->ZELWebCommands_LastChangedTag_INC();
    Manager->SetPlaybackrate_Min(-1);
    Manager->SetPlaybackrate_Max(2);
    Server->AddDataToChannel_ZEL_NET_Adapter(3, QStringLiteral("Digital_Input_Port1=1"));
    Server->ChannelPass();
    ASSERT_TRUE(WaitFor([&] { return !c.Events(QStringLiteral("PlaybackSpeed")).isEmpty(); }));
    EXPECT_EQ(c.Events(QStringLiteral("ZELNETAdapter3")), QStringList{QStringLiteral("Digital_Input_Port1=1")});
    EXPECT_EQ(c.Events(QStringLiteral("PlaybackSpeed")).last(), QStringLiteral("001.0000 -001.0000 002.0000"));
    EXPECT_EQ(c.Events(QStringLiteral("ProjectName")).last(), QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
    // Each line break of the global text becomes "<br>", double quotes apostrophes.
    EXPECT_EQ(c.Events(QStringLiteral("ZELWebCommands")).last(),
              QStringLiteral("<b>'Show'</b><br><Command>.START</Command>"
                             "<ZELWebCommands_Dynamic></ZELWebCommands_Dynamic>"));
}

TEST_F(WebServer, WebCommandsAndControlStatesTexts) {
    TZELWebCommands_Manager& m = Server->WebCommandsManager();
    m.AddOrUpdateObjectByID(QStringLiteral("B"), QStringLiteral("Video [Triggered]"), QStringLiteral(".START"),
                            QStringLiteral("clip"));
    m.AddOrUpdateObjectByID(QStringLiteral("A"), QStringLiteral("Image"), QString(), QStringLiteral("empty"));
    m.AddOrUpdateObjectByID(QStringLiteral("C"), QStringLiteral("Image"), QStringLiteral(".STOP"), QStringLiteral("x"));
    m.AddOrUpdateCommandsForObjectByID(QStringLiteral("B"), QStringLiteral(".PAUSE"), QStringLiteral("set"));
    const QString text = m.WebCommands();
    EXPECT_EQ(text, QStringLiteral("<ZELWebCommands_Dynamic>"
                                   "<ZELWebObject Nr='0'><ID='B'><MediaType='Video [Triggered]'>"
                                   "<Command Type='IA_Object_TriggerStart'></Command>.PAUSE"
                                   "<Comment_Object='clip'><Comment_IA='set'></ZELWebObject>"
                                   "<ZELWebObject Nr='1'><ID='C'><MediaType='Image'>.STOP<Comment_Object='x'>"
                                   "<Comment_IA=''></ZELWebObject></ZELWebCommands_Dynamic>"));
    // Object commands are offered to the web; others stay refused.
    EXPECT_TRUE(Server->CommandAllowedFromWeb(QStringLiteral(".PAUSE")));
    EXPECT_FALSE(Server->CommandAllowedFromWeb(QStringLiteral(".START")));

    TControlTrackServices s = ControlTrackServices();
    s.ControlStatesAtPlayPosition = [] {
        return std::vector<TZELWebControlState>{{0, false, {}, {}, {}, {}},
                                                {2, true, QStringLiteral("s1"), QStringLiteral("#FF0000"),
                                                 QStringLiteral(".START"), QStringLiteral("say \"go\"\r\nnow")}};
    };
    SetControlTrackServices(s);
    TZELWebControlStates_Manager states;
    EXPECT_TRUE(states.IdleAction());
    EXPECT_EQ(states.ZELWebControlStates(),
              QStringLiteral("<ZELWebStateCommands_Dynamic><ZELWebStateObject='0'><Channel='2'><ID='s1'>"
                             "<Color='#FF0000'><Command>.START</Command><Comment>say \\\"go\\\"<br>now</Comment>"
                             "</ZELWebStateObject></ZELWebStateCommands_Dynamic>"));
    EXPECT_FALSE(states.IdleAction());
}

TEST_F(WebServer, OfferedCommandsAreTakenWithAnyParameter) {
    Server->GlobalWebCommands = QStringLiteral(
        "<Command>.GOTO_TIME=</Command>\r\n<Command>.START</Command>"
        "<Command>.BLACKSCREEN_ON</Command>");
    Server->WebCommandsManager().AddOrUpdateObjectByID(QStringLiteral("D[1]"), QStringLiteral("[Video]"),
                                                       QStringLiteral("<Command>.SPEED_SET=1.5</Command>"),
                                                       QStringLiteral("clip"));
    const struct {
        const char* Text;
        bool Allowed;
    } cases[] = {
        {".GOTO_TIME=00:01:00", true},   // offered without a parameter, sent with one
        {".GOTO_TIME=", true},           // sent without: the typed ID string completes it
        {".SPEED_SET=2", true},          // an object offers it with another parameter
        {".BLACKSCREEN_ON=500", true},   // the optional parameter of an offered command
        {".start", true},                // the interpreter takes this one in any case ...
        {".goto_time=00:01:00", false},  // ... and this one only as written
        {".SPEED_ADD=1", false},         // not offered, with a parameter
        {".STOP", false},                // not offered, without
        {".GOTO_TIME=00:01:00 .STOP", false},
        {".GOTO_TIMEX=1", false},
        {"/show/other.zel", false},  // the interpreter would open the file: never offered
    };
    for (const auto& c : cases) {
        QString refused;
        EXPECT_EQ(Server->CommandAllowedFromWeb(QString::fromLatin1(c.Text), &refused), c.Allowed) << c.Text;
        if (!c.Allowed) EXPECT_FALSE(refused.isEmpty()) << c.Text;
    }

    // A page's button for the offered command moves the play position; one
    // it was not offered is refused and logged.
    Start();
    TClient client(Server->ServerPort());
    ASSERT_TRUE(client.Login(QStringLiteral("stage-pass")));
    client.Message(QStringLiteral(".GOTO_TIME=00:00:10"));
    EXPECT_TRUE(WaitFor([&] { return Manager->PlayPosition() == 100'000'000; }));
    EXPECT_TRUE(Logged(QStringLiteral("Command execution[.GOTO_TIME=00:00:10 (Handled=True)]")));
    client.Message(QStringLiteral(".SPEED_ADD=1"));
    EXPECT_TRUE(WaitFor([] { return Logged(QStringLiteral("\".SPEED_ADD=1\" is not offered to the web")); }));
}

// The clock of the failure budgets and of the log bounds, stopped: a window
// never ends unless the test moves it on.
struct TStoppedClock {
    std::atomic<int64_t> Ticks{100000};
    TStoppedClock() {
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return Ticks.load(); }, 1000));
    }
    ~TStoppedClock() { SetGlobalHighPerformanceTimer(nullptr); }
};

TEST_F(WebServer, AGuesserUsesUpOnlyItsOwnPasswordBudget) {
    TStoppedClock clock;
    Server->ProtectPages = true;
    Start();
    TClient operatorClient(Server->ServerPort());
    const QHostAddress guesser(QStringLiteral("127.0.0.2"));
    const auto basic = [](const QByteArray& Password) {
        return "Authorization: Basic " + ("web:" + Password).toBase64() + "\r\n";
    };
    for (int i = 0; i < 2 * TZELWebPasswordChecks::cMaxFailuresPerPeer; ++i)
        EXPECT_EQ(Get(Server->ServerPort(), "/", basic("guess" + QByteArray::number(i)), guesser).Status, 401) << i;
    // The guesser is out of tries, even with the right password ...
    EXPECT_EQ(Get(Server->ServerPort(), "/", basic("stage-pass"), guesser).Status, 401);
    // ... while everyone else still gets in.
    EXPECT_TRUE(operatorClient.Login(QStringLiteral("stage-pass")));
    EXPECT_EQ(Get(Server->ServerPort(), "/", basic("stage-pass")).Status, 200);
}

// A check's answer reaches its caller once, on the checks' own thread, with
// what the caller handed over intact; a caller gone by then gets no call and
// its peer's check is still counted as done. Each round has a new worker.
TEST(WebPasswordChecks, EachAnswerReachesItsCallerOnceAndAGoneCallerNone) {
    const QHostAddress peer(QStringLiteral("127.0.0.3"));
    for (int round = 0; round < 8; ++round) {
        TZELWebPasswordChecks checks;
        checks.Verify = [](const QString& Hash, const QString& Password) { return Password == Hash; };
        std::vector<std::string> answers;
        auto kept = std::make_unique<QObject>();
        auto gone = std::make_unique<QObject>();
        const std::string what = "right answer of round " + std::to_string(round);
        const auto ask = [&](const QString& Password, QObject* Context, const std::string& Tag) {
            return checks.Check(peer, QStringLiteral("pw"), Password, Context, [&answers, Tag](bool Accepted) {
                answers.push_back(Tag + (Accepted ? " yes" : " no"));
            });
        };
        ASSERT_EQ(ask(QStringLiteral("pw"), kept.get(), what), TZELWebPasswordChecks::TStart::Started);
        ASSERT_EQ(ask(QStringLiteral("x"), gone.get(), "gone"), TZELWebPasswordChecks::TStart::Started);
        gone.reset();
        ASSERT_TRUE(WaitFor([&] { return !answers.empty(); }));
        // Both checks ended: the peer may ask as many at once again.
        for (int i = 0; i < TZELWebPasswordChecks::cMaxChecksPerPeer; ++i)
            ASSERT_TRUE(WaitFor([&] {
                return ask(QStringLiteral("pw"), nullptr, "late") == TZELWebPasswordChecks::TStart::Started;
            })) << i;
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, std::vector<std::string>{what + " yes"});
    }
}

TEST_F(WebServer, PasswordsAreCheckedOffTheMainThreadAndLaterMessagesWait) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    std::atomic<QThread*> checkedOn{nullptr};
    std::atomic<int> checkedAtNice{0};
    Server->PasswordChecks().Verify = [&, released](const QString& Hash, const QString& Password) {
        checkedOn = QThread::currentThread();
        checkedAtNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        entered = true;
        released.wait_for(std::chrono::seconds(10));
        return VerifyPassword(Hash, Password);
    };
    Start();
    TClient c(Server->ServerPort());
    c.Send(QStringLiteral("sgc@authentication"), {{"user", "web"}, {"password", "stage-pass"}});
    c.Message(QStringLiteral(".Get_Log"));  // needs the password: waits for its check
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    // The main thread serves while the check runs.
    EXPECT_EQ(Get(Server->ServerPort(), "/").Status, 200);
    EXPECT_TRUE(c.Received.isEmpty());
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return c.Has(QStringLiteral("the program log")); }, zeltest::SanitizerScaledMs(20000)));
    EXPECT_TRUE(c.Received.first().contains(QStringLiteral("\"authenticated\":true")))
        << c.Received.first().toStdString();
    EXPECT_NE(checkedOn.load(), QThread::currentThread());
    // ... on a thread that gives way to the main thread.
    EXPECT_GT(checkedAtNice.load(), getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))));
    EXPECT_FALSE(Logged(QStringLiteral("Command refused[.Get_Log]")));
}

TEST_F(WebServer, NoPasswordReachesALogWhateverTheMessageLooksLike) {
    struct TKeep {
        QString Logs = Path_Logs, Name = ExeNameNoExt;
        ~TKeep() { Path_Logs = Logs, ExeNameNoExt = Name; }
    } keep;
    QTemporaryDir logs;
    Path_Logs = logs.path();
    ExeNameNoExt = QStringLiteral("prog");
    Server->SetTrafficLogging(true);
    Start();
    TClient c(Server->ServerPort());
    const char* messages[] = {
        // the key written with an escape
        R"({"jsonrpc":"2.0","method":"sgc@authentication","params":{"user":"web","pass\u0077ord":"leak-1"}})",
        // a mistyped method, as a call and as a notification
        R"({"jsonrpc":"2.0","id":1,"method":"sgc@authentification","params":{"user":"web","password":"leak-2"}})",
        R"({"jsonrpc":"2.0","method":"sgc@authentification","params":{"user":"web","password":"leak-3"}})",
        R"({"jsonrpc":"2.0","method":"sgc@Authenticate","params":{"user":"web","pw":"leak-9"}})",
        R"({"jsonrpc":"2.0","method":"note","params":{"PASS\u0057ORD":"leak-4"}})",
        R"({"jsonrpc":"2.0","id":2,"method":"run","params":{"password":"leak-5"}})",
        // no JSON: an unended message and a command text
        R"({"jsonrpc":"2.0","method":"sgc@authentication","params":{"pass\u0077ord":"leak-6")",
        R"({"jsonrpc":"2.0","method":"sgc@authentication","params":["web","leak-7"]})",
        R"(.START password=leak-8)",
        // keys in mixed case, nothing escaped
        R"({"jsonrpc":"2.0","method":"note","params":{"SeCrEt":"leak-10"}})",
        R"(.START Pwd=leak-11)",
    };
    for (const char* m : messages) c.Socket.sendTextMessage(QString::fromLatin1(m));
    c.Message(QStringLiteral(".Help"));
    ASSERT_TRUE(
        WaitFor([&] { return c.Has(QStringLiteral("ZEL-Web server commands")); }, zeltest::SanitizerScaledMs(20000)));
    QFile file(logs.filePath(QStringLiteral("prog_ZEL-WebServerLog.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString traffic = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(traffic.contains(QStringLiteral("\"note\"")));
    EXPECT_FALSE(traffic.contains(QStringLiteral("leak-"))) << traffic.toStdString();
    for (const QString& line : LogLines()) EXPECT_FALSE(line.contains(QStringLiteral("leak-"))) << line.toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("Notification: Method=note")));
}

TEST_F(WebServer, RefusalsOfAPeerWithoutPasswordAreShortAndBounded) {
    TStoppedClock clock;
    Start();
    TClient c(Server->ServerPort());
    const QString filler(10000, QLatin1Char('x'));
    for (int i = 0; i < 15; ++i) c.Message(QStringLiteral(".START ") + filler);
    c.Message(QStringLiteral(".Help"));
    ASSERT_TRUE(WaitFor([&] { return c.Has(QStringLiteral("ZEL-Web server commands")); }));
    const auto refusals = [] {
        QStringList out;
        for (const QString& line : LogLines())
            if (line.contains(QStringLiteral("Command refused["))) out << line;
        return out;
    };
    EXPECT_EQ(refusals().size(), TZELWebPeerLogLimit::cLinesPerPeer);
    for (const QString& line : refusals()) EXPECT_LT(line.size(), 300) << line.toStdString();
    // The next second's first refusal counts the lines left out.
    zeltest::LogCapture::Clear();
    clock.Ticks += 1000;
    c.Message(QStringLiteral(".START"));
    ASSERT_TRUE(WaitFor([&] { return !refusals().isEmpty(); }));
    EXPECT_TRUE(refusals().first().contains(QStringLiteral("(10 more lines of 127.0.0.1 left out)")))
        << refusals().first().toStdString();
}

TEST_F(WebServer, TrafficLogIsRotatedAtItsSizeBound) {
    struct TKeep {
        QString Logs = Path_Logs, Name = ExeNameNoExt;
        ~TKeep() { Path_Logs = Logs, ExeNameNoExt = Name; }
    } keep;
    QTemporaryDir logs;
    Path_Logs = logs.path();
    ExeNameNoExt = QStringLiteral("prog");
    const QString file = logs.filePath(QStringLiteral("prog_ZEL-WebServerLog.txt"));
    Server->TrafficLogMaxSize = 2000;
    Server->SetTrafficLogging(true);
    for (int i = 0; i < 200; ++i)
        Server->TrafficLog(QStringLiteral("127.0.0.1:1"), QStringLiteral("WS IN"),
                           QStringLiteral("message %1 ").arg(i) + QString(60, QLatin1Char('m')));
    const auto size = [](const QString& F) { return QFileInfo(F).size(); };
    EXPECT_LT(size(file), 2200);
    for (int n = 0; n < TZEL_HTTP_Server::cTrafficLogBackups; ++n) {
        const QString backup = file + QStringLiteral("_Backup_%1").arg(n);
        EXPECT_TRUE(QFileInfo::exists(backup)) << n;
        EXPECT_LT(size(backup), 2200) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_Backup_%1").arg(TZEL_HTTP_Server::cTrafficLogBackups)));
    QFile current(file);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(current.readAll()).contains(QStringLiteral("message 199 ")));
}

// ---- Bounds against faulty and hostile peers --------------------------------

// A raw connection from a loopback address of its own, so that peers can be
// told apart.
struct TRawPeer {
    QTcpSocket Socket;
    QByteArray Received;
    TRawPeer(quint16 Port, const char* From) {
        QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Received += Socket.readAll(); });
        EXPECT_TRUE(Socket.bind(QHostAddress(QString::fromLatin1(From)), 0));
        Socket.connectToHost(QStringLiteral("127.0.0.1"), Port);
        EXPECT_TRUE(WaitFor([this] { return Socket.state() == QAbstractSocket::ConnectedState; }));
    }
    bool Closed() const { return Socket.state() == QAbstractSocket::UnconnectedState; }
    // Asks for a WebSocket (with Extra header lines); answers the status of
    // the server's answer.
    int Handshake(quint16 Port, const QByteArray& Extra = {}) {
        Socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                     Extra + "\r\n");
        EXPECT_TRUE(WaitFor([this] { return Received.contains("\r\n\r\n"); }));
        return Received.mid(9, 3).toInt();
    }
    // Asks for a WebSocket and then reads no more than a few bytes and
    // answers no ping.
    void OpenWebSocket(quint16 Port) {
        EXPECT_EQ(Handshake(Port), 101);
        QObject::disconnect(&Socket, &QTcpSocket::readyRead, nullptr, nullptr);
        Socket.setReadBufferSize(1024);
    }
};

// A frame as a client sends it: masked unless told otherwise.
QByteArray ClientFrame(uchar FirstByte, const QByteArray& Payload, bool Masked = true) {
    QByteArray f(1, char(FirstByte));
    const char maskBit = Masked ? char(0x80) : char(0);
    if (Payload.size() < 126) {
        f.append(char(maskBit | char(Payload.size())));
    } else {
        f.append(char(maskBit | 126)).append(char(Payload.size() >> 8)).append(char(Payload.size() & 0xFF));
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (Masked) f.append(key, 4);
    for (qsizetype i = 0; i < Payload.size(); ++i) f.append(Masked ? char(Payload[i] ^ key[i % 4]) : Payload[i]);
    return f;
}

// The code of the first close frame the server sent after its handshake; 0 without one.
int CloseCode(const QByteArray& Received) {
    qsizetype at = Received.indexOf("\r\n\r\n");
    if (at < 0) return 0;
    for (at += 4; at + 2 <= Received.size();) {
        const int opcode = Received[at] & 0x0F;
        qsizetype length = uchar(Received[at + 1]) & 0x7F, head = 2;
        if (length == 126 && at + 4 <= Received.size())
            length = (uchar(Received[at + 2]) << 8) | uchar(Received[at + 3]), head = 4;
        if (opcode == 8 && length >= 2 && at + head + 2 <= Received.size())
            return (uchar(Received[at + head]) << 8) | uchar(Received[at + head + 1]);
        at += head + length;
    }
    return 0;
}

class WebServerBounds : public WebServer {
protected:
    void StartWith(const std::function<void(TZEL_HTTP_Server::TLimits&)>& Set) {
        Set(Server->Limits);
        Start();
    }
};

// Whole answers, byte for byte, on one kept connection and on closing ones;
// a page changed on disk is served as it is now, at once, whatever its size.
TEST_F(WebServer, AnswersKeepTheirExactBytesAndFollowThePageOnDisk) {
    Start();
    const quint16 port = Server->ServerPort();
    const QByteArray page = "<html>show</html>";
    const QByteArray length = "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n";
    struct TCase {
        QByteArray Request;
        QByteArray Answer;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: keep-alive\r\n" + length + page},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" + length + page},
        {"GET / HTTP/1.0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" + length + page},
        {"GET /missing.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n"},
        {"GET /img/a.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nPNG"},
        // HEAD: GET's head without the body, so the next answer follows at once.
        {"HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: keep-alive\r\n" + length},
        {"HEAD /img/%61.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        TRawPeer peer(port, "127.0.0.1");
        peer.Socket.write(c.Request + c.Request);
        const bool closes = c.Answer.contains("Connection: close");
        const QByteArray expected = closes ? c.Answer : c.Answer + c.Answer;
        EXPECT_TRUE(WaitFor([&] { return peer.Received.size() >= expected.size(); })) << c.Request.constData();
        if (closes) EXPECT_TRUE(WaitFor([&] { return peer.Closed(); })) << c.Request.constData();
        EXPECT_EQ(peer.Received, expected) << c.Request.constData();
    }

    // Plain requests, one that is not (an escaped target) and plain ones
    // after it, all in one go: every answer in its order.
    {
        TRawPeer peer(port, "127.0.0.1");
        const QByteArray plain = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        peer.Socket.write(plain + "GET /img/%61.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + plain + plain);
        const QByteArray expected = cases[0].Answer + cases[4].Answer + cases[0].Answer + cases[0].Answer;
        EXPECT_TRUE(WaitFor([&] { return peer.Received.size() >= expected.size(); }));
        EXPECT_EQ(peer.Received, expected);
    }

    TRawPeer kept(port, "127.0.0.1");
    const auto served = [&] {
        kept.Received.clear();
        kept.Socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        WaitFor([&] {
            const qsizetype end = kept.Received.indexOf("\r\n\r\n");
            const qsizetype at = kept.Received.indexOf("Content-Length: ");
            return end > 0 && at > 0 &&
                   kept.Received.size() >= end + 4 + kept.Received.mid(at + 16, end - at - 16).toInt();
        });
        return kept.Received.mid(kept.Received.indexOf("\r\n\r\n") + 4);
    };
    EXPECT_EQ(served(), page);
    EXPECT_EQ(served(), page);
    for (const QByteArray& next :
         {QByteArray("<html>SHOW</html>"), QByteArray("<html>a longer page</html>"), QByteArray("<p>short</p>")}) {
        Write(QStringLiteral("index.html"), next);
        EXPECT_EQ(served(), next);
    }
    // Saved as editors do, a new file put in the old one's place, the same size.
    Write(QStringLiteral("new.html"), "<p>SHORT</p>");
    ASSERT_EQ(::rename(QFile::encodeName(Site.filePath(QStringLiteral("new.html"))).constData(),
                       QFile::encodeName(Server->Page).constData()),
              0);
    EXPECT_EQ(served(), "<p>SHORT</p>");
    // Another folder put in the place of a folder on the way.
    const QString folder = Site.path() + QStringLiteral("/pages");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a")) && QDir().mkpath(folder + QStringLiteral("/b")));
    const auto writeAt = [](const QString& Path, const QByteArray& Data) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    };
    writeAt(folder + QStringLiteral("/a/index.html"), "<p>in a</p>");
    writeAt(folder + QStringLiteral("/b/index.html"), "<p>in b</p>");
    Server->Page = folder + QStringLiteral("/a/index.html");
    EXPECT_EQ(served(), "<p>in a</p>");
    EXPECT_EQ(served(), "<p>in a</p>");
    ASSERT_TRUE(QDir(folder).rename(QStringLiteral("a"), QStringLiteral("old")) &&
                QDir(folder).rename(QStringLiteral("b"), QStringLiteral("a")));
    EXPECT_EQ(served(), "<p>in b</p>");
    Server->Page = Site.filePath(QStringLiteral("index.html"));
    QFile::remove(Site.filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(served().startsWith("ZEL-Web Server error: FILE NOT FOUND"));

    // Without the password: the question, and the connection ends.
    Server->ProtectPages = true;
    TRawPeer asked(port, "127.0.0.1");
    asked.Socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return asked.Closed(); }));
    EXPECT_EQ(asked.Received,
              "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nWWW-Authenticate: Basic realm=\"ZEL-Web "
              "Server\"\r\nConnection: close\r\nContent-Length: 17\r\n\r\nPassword required");
}

// Each entry of the web log carries its number; a served file's line names
// the file served now, also when the start page moves to another file.
TEST_F(WebServer, LogEntriesAreNumberedAndNameTheFileServed) {
    Start();
    const QString index = Server->Page;
    const QString other = Site.filePath(QStringLiteral("page.html"));
    zeltest::LogCapture::Clear();
    TZEL_HTTP_Server::WebServerLog(QStringLiteral("a text\r\n\n"));
    Get(Server->ServerPort(), "/");
    Get(Server->ServerPort(), "/");
    Server->Page = other;
    Get(Server->ServerPort(), "/");
    Get(Server->ServerPort(), "/img/a.png");
    const QStringList lines = LogLines();
    QStringList texts;
    int number = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^#(\\d+): (.*)$")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        if (number) EXPECT_EQ(m.captured(1).toInt(), number + 1) << line.toStdString();
        number = m.captured(1).toInt();
        if (m.captured(2) == QStringLiteral("a text") || m.captured(2).startsWith(QStringLiteral("OK: ")))
            texts << m.captured(2);
    }
    const QString served = QStringLiteral("OK: OnCommandGet(/) -> Serving [text/html]: ");
    EXPECT_EQ(texts, QStringList({QStringLiteral("a text"), served + index, served + index, served + other,
                                  QStringLiteral("OK: OnCommandGet(/img/a.png) -> Serving [image/png]: ") +
                                      Site.filePath(QStringLiteral("img/a.png"))}));
}

TEST_F(WebServerBounds, ConnectionsEndWhenIdleSlowOrFinished) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) { L.HeadTimeoutMs = L.BodyTimeoutMs = L.IdleTimeoutMs = 300; });
    const quint16 port = Server->ServerPort();
    struct TCase {
        const char* Name;
        QByteArray Send;
        QByteArray Answer;  // what arrives before the server closes
    } cases[] = {
        {"silent", "", ""},
        {"head never ends", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", ""},
        {"body never ends", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc", ""},
        {"kept and idle", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "<html>show</html>"},
        {"unreadable request", "BREW /pot HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", ""},
    };
    std::vector<std::unique_ptr<TRawPeer>> peers;
    for (const TCase& c : cases) {
        peers.push_back(std::make_unique<TRawPeer>(port, "127.0.0.1"));
        peers.back()->Socket.write(c.Send);
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        EXPECT_TRUE(WaitFor([&] { return peers[i]->Closed(); })) << cases[i].Name;
        EXPECT_TRUE(peers[i]->Received.contains(cases[i].Answer)) << cases[i].Name;
    }
    EXPECT_TRUE(WaitFor([&] { return Server->HttpConnectionCount() == 0; }));
}

TEST_F(WebServerBounds, ConnectionCloseIsHonoured) {
    Start();  // the time-outs are far away
    struct TCase {
        QByteArray Request;
        bool Closes;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true},
        {"GET / HTTP/1.0\r\n\r\n", true},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false},
    };
    for (const TCase& c : cases) {
        TRawPeer peer(Server->ServerPort(), "127.0.0.1");
        peer.Socket.write(c.Request);
        ASSERT_TRUE(WaitFor([&] { return peer.Received.contains("<html>show</html>"); })) << c.Request.constData();
        EXPECT_EQ(peer.Received.contains("Connection: close"), c.Closes) << c.Request.constData();
        if (c.Closes)
            EXPECT_TRUE(WaitFor([&] { return peer.Closed(); })) << c.Request.constData();
        else
            EXPECT_FALSE(WaitFor([&] { return peer.Closed(); }, 200)) << c.Request.constData();
    }
}

TEST_F(WebServerBounds, ConnectionsAreCappedInAllAndPerPeer) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) {
        L.MaxHttpConnections = 8;
        L.MaxHttpConnectionsPerPeer = 4;
    });
    const quint16 port = Server->ServerPort();
    const auto closed = [](const std::vector<std::unique_ptr<TRawPeer>>& Peers) {
        return std::count_if(Peers.begin(), Peers.end(), [](const auto& P) { return P->Closed(); });
    };
    std::vector<std::unique_ptr<TRawPeer>> flood;
    for (int i = 0; i < 6; ++i) flood.push_back(std::make_unique<TRawPeer>(port, "127.0.0.2"));
    // Two beyond the peer's share are answered busy and closed; the others stay.
    ASSERT_TRUE(WaitFor([&] { return closed(flood) == 2; }));
    EXPECT_TRUE(std::any_of(flood.begin(), flood.end(), [](const auto& P) { return P->Received.contains("503"); }));
    EXPECT_EQ(Server->HttpConnectionCount(), 4);
    // Another address still gets its pages.
    EXPECT_EQ(Get(port, "/").Status, 200);
    // With every connection taken, a new address gets in in place of the
    // oldest waiting connection of an address that holds the most.
    for (int i = 0; i < 4; ++i) flood.push_back(std::make_unique<TRawPeer>(port, "127.0.0.3"));
    ASSERT_TRUE(WaitFor([&] { return Server->HttpConnectionCount() == 8; }));
    TRawPeer late(port, "127.0.0.4");
    late.Socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return late.Received.contains("<html>show</html>"); }));
    EXPECT_TRUE(WaitFor([&] { return closed(flood) == 3; }));
    EXPECT_EQ(Server->HttpConnectionCount(), 8);
    // Taken by addresses of one connection each, a new address still gets
    // in in place of the oldest, and a second connection of one of them is
    // refused.
    flood.clear();
    ASSERT_TRUE(WaitFor([&] { return Server->HttpConnectionCount() == 1; }));
    for (int i = 0; i < 7; ++i)
        flood.push_back(std::make_unique<TRawPeer>(port, QByteArray("127.0.1." + QByteArray::number(i)).constData()));
    ASSERT_TRUE(WaitFor([&] { return Server->HttpConnectionCount() == 8; }));
    TRawPeer newcomer(port, "127.0.0.5");
    EXPECT_TRUE(WaitFor([&] { return late.Closed(); }));  // the oldest waiting
    EXPECT_FALSE(newcomer.Closed());
    TRawPeer second(port, "127.0.1.6");
    EXPECT_TRUE(WaitFor([&] { return second.Closed(); }));
    EXPECT_TRUE(second.Received.contains("503 Service Unavailable"));
    EXPECT_EQ(closed(flood), 0);
}

TEST_F(WebServerBounds, ARequestDoesNotWaitForTheRefusalsOfAFlood) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) { L.MaxHttpConnectionsPerPeer = 2; });
    const quint16 port = Server->ServerPort();
    // Connected while the server takes none: a flood from one address far
    // over its share, and behind it a request from another address.
    const auto connectFrom = [port](const char* From) {
        auto s = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(s->bind(QHostAddress(QString::fromLatin1(From)), 0));
        s->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        EXPECT_TRUE(s->waitForConnected(zeltest::SlowWorkMs(5000)));
        return s;
    };
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 200; ++i) flood.push_back(connectFrom("127.0.0.2"));
    const auto answered = [](QTcpSocket& S) {
        return S.bytesAvailable() > 0 || S.state() != QAbstractSocket::ConnectedState || S.waitForReadyRead(0);
    };
    std::unique_ptr<QTcpSocket> normal = connectFrom("127.0.0.1");
    QByteArray page;
    int floodAnsweredFirst = -1;
    QObject::connect(normal.get(), &QTcpSocket::readyRead, [&] {
        if (floodAnsweredFirst < 0)
            floodAnsweredFirst = int(std::count_if(flood.begin(), flood.end(), [&](auto& S) { return answered(*S); }));
        page += normal->readAll();
    });
    normal->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(normal->waitForBytesWritten(zeltest::SlowWorkMs(5000)));
    ASSERT_TRUE(WaitFor([&] { return page.contains("<html>show</html>"); }));
    // The page came before most of the flood heard its "busy" ...
    EXPECT_LT(floodAnsweredFirst, 100);
    // ... which every connection over the share still gets.
    EXPECT_TRUE(WaitFor(
        [&] { return std::count_if(flood.begin(), flood.end(), [&](auto& S) { return answered(*S); }) == 198; }));
    EXPECT_EQ(Server->HttpConnectionCount(), 2);
}

TEST_F(WebServerBounds, BodiesAreBoundedBeforeTheyAreRead) {
    Start();
    struct TCase {
        QByteArray Head;
        QByteArray Status;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n", "413"},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", "411"},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n", "400"},
    };
    for (const TCase& c : cases) {
        TRawPeer peer(Server->ServerPort(), "127.0.0.1");
        // A first part of the body only: the answer does not wait for the rest.
        peer.Socket.write(c.Head + QByteArray(1000, 'x'));
        EXPECT_TRUE(WaitFor([&] { return peer.Received.startsWith("HTTP/1.1 " + c.Status); }))
            << c.Head.constData() << " -> " << peer.Received.constData();
        EXPECT_TRUE(WaitFor([&] { return peer.Closed(); })) << c.Head.constData();
    }
    // A small body is still read, and the connection goes on.
    TRawPeer peer(Server->ServerPort(), "127.0.0.1");
    peer.Socket.write(
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nabcde"
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return peer.Received.contains("<html>show</html>"); })) << peer.Received.constData();
}

TEST_F(WebServerBounds, FilesAreSentAsTheClientTakesThem) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) { L.FileChunk = 16 * 1024; });
    QByteArray big(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
    Write(QStringLiteral("big.mp4"), big);
    // A client that reads the file gets all of it.
    const THttpAnswer a = Get(Server->ServerPort(), "/big.mp4");
    EXPECT_EQ(a.Status, 200);
    EXPECT_TRUE(a.Headers.contains("Content-Length: " + QByteArray::number(big.size())));
    EXPECT_TRUE(a.Body == big) << a.Body.size();
    // Clients that take nothing make the server hold a few pieces each, not
    // the file (larger than what the system buffers of a connection hold).
    Write(QStringLiteral("huge.mp4"), QByteArray(48 * 1024 * 1024, 'h'));
    std::vector<std::unique_ptr<TRawPeer>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<TRawPeer>(Server->ServerPort(), "127.0.0.1"));
        QObject::disconnect(&slow.back()->Socket, &QTcpSocket::readyRead, nullptr, nullptr);
        slow.back()->Socket.setReadBufferSize(1024);
        slow.back()->Socket.write("GET /huge.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    ASSERT_TRUE(WaitFor([&] { return Server->QueuedOutputBytes() > 0; }));
    zeltest::RunEventsFor(500);
    EXPECT_LE(Server->QueuedOutputBytes(), 3 * 3 * 16 * 1024);
}

TEST_F(WebServerBounds, WebSocketPeersThatDoNotReadAreBoundedAndCut) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) {
        L.MaxWebSocketOutput = 256 * 1024;
        L.WriteTimeoutMs = 1500;
    });
    TClient reader(Server->ServerPort());
    TRawPeer deaf(Server->ServerPort(), "127.0.0.2");
    deaf.OpenWebSocket(Server->ServerPort());
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 2; }));
    const QString text(32 * 1024, QLatin1Char('y'));
    for (int i = 0; i < 400; ++i) {
        Server->Broadcast(QStringLiteral("news"), text);
        // The reader takes every message.
        ASSERT_TRUE(WaitFor([&] { return reader.Received.size() == i + 1; })) << i;
    }
    EXPECT_LE(Server->QueuedOutputBytes(), 256 * 1024 + 64 * 1024);
    // The peer that takes nothing is cut off; the reader stays.
    EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 1; }));
    EXPECT_FALSE(reader.Closed);
}

TEST_F(WebServerBounds, WebSocketSlotsHaveAPerPeerShareAndAnIdleTimeOut) {
    StartWith([](TZEL_HTTP_Server::TLimits& L) {
        L.MaxWebSocketsPerPeer = 3;
        // All four have their handshake before the first is dropped, and
        // the browser's client answers a ping well within it on a loaded
        // machine.
        L.WebSocketIdleTimeoutMs = zeltest::SlowWorkMs(2000);
    });
    const quint16 port = Server->ServerPort();
    std::vector<std::unique_ptr<TRawPeer>> hog;
    for (int i = 0; i < 4; ++i) {
        hog.push_back(std::make_unique<TRawPeer>(port, "127.0.0.2"));
        hog.back()->OpenWebSocket(port);
    }
    // One slot too many for that address; the operator still gets in.
    EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 3; }));
    TClient operatorPage(port);
    EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 4; }));
    // Peers that answer no ping are dropped; the browser's client answers and
    // stays, also over the next idle time.
    EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 1; }, zeltest::SanitizerScaledMs(10000)));
    zeltest::RunEventsFor(zeltest::SlowWorkMs(3000));
    EXPECT_FALSE(operatorPage.Closed);
    EXPECT_EQ(Server->ConnectionCount(), 1);
}

// A frame that breaks the protocol ends the connection at once with its
// code, also when the message that holds it has not come whole.
TEST_F(WebServerBounds, WebSocketFramesThatBreakTheProtocolFailAtOnce) {
    Start();  // the read time-out is far away
    const QByteArray help = R"({"jsonrpc":"2.0","method":"sgc@message","params":{"message":".Help"}})";
    struct TCase {
        const char* Name;
        QByteArray Frames;
        int Code;
    } cases[] = {
        {"unmasked text", ClientFrame(0x81, help, false), 1002},
        {"first fragment no UTF-8, the rest never sent", ClientFrame(0x01, "abc\xC0\xAF"), 1007},
        {"surrogate begun in a fragment", ClientFrame(0x01, "ab\xED\xA0"), 1007},
        {"whole text no UTF-8", ClientFrame(0x81, "\xFF"), 1007},
        {"continuation without a message", ClientFrame(0x80, "x"), 1002},
        {"reserved bit", ClientFrame(0xC1, help), 1002},
    };
    for (const TCase& c : cases) {
        TRawPeer peer(Server->ServerPort(), "127.0.0.1");
        ASSERT_EQ(peer.Handshake(Server->ServerPort()), 101) << c.Name;
        peer.Socket.write(c.Frames);
        EXPECT_TRUE(WaitFor([&] { return CloseCode(peer.Received) != 0; }, 2000)) << c.Name;
        EXPECT_EQ(CloseCode(peer.Received), c.Code) << c.Name;
        EXPECT_FALSE(peer.Received.contains("ZEL-Web server commands")) << c.Name;
        EXPECT_TRUE(WaitFor([&] { return peer.Closed(); })) << c.Name;
    }
    // The same text masked is answered.
    TRawPeer peer(Server->ServerPort(), "127.0.0.1");
    ASSERT_EQ(peer.Handshake(Server->ServerPort()), 101);
    peer.Socket.write(ClientFrame(0x81, help));
    EXPECT_TRUE(WaitFor([&] { return peer.Received.contains("ZEL-Web server commands"); }));
}

// A peer that sends pings and reads nothing: a few are answered, the peer
// is cut off and told about once, and what waits for it stays small.
TEST_F(WebServerBounds, APingFloodIsAnsweredAtABoundedRateAndCutOff) {
    Start();
    TClient reader(Server->ServerPort());
    TRawPeer flood(Server->ServerPort(), "127.0.0.2");
    const int small = 4096;
    setsockopt(int(flood.Socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    flood.OpenWebSocket(Server->ServerPort());
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 2; }));
    const QByteArray ping = ClientFrame(0x89, QByteArray(94, 'p'));
    flood.Socket.write(ping.repeated(100000));  // 10 MB
    qint64 most = 0;
    WaitFor(
        [&] {
            most = std::max(most, Server->QueuedOutputBytes());
            return Server->ConnectionCount() == 1;
        },
        5000);
    EXPECT_EQ(Server->ConnectionCount(), 1);
    EXPECT_LE(most, 64 * 1024);
    const QStringList lines = LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& L) { return L.contains("127.0.0.2") && L.contains("pings"); }),
              1);
    EXPECT_FALSE(reader.Closed);

    // With every ping answered, the pongs that wait reach the output bound,
    // and the peer is cut off there.
    Server->Limits.WebSocketPongsPerSecond = 1000000;
    Server->Limits.MaxWebSocketOutput = 32 * 1024;
    TRawPeer deaf(Server->ServerPort(), "127.0.0.3");
    setsockopt(int(deaf.Socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    deaf.OpenWebSocket(Server->ServerPort());
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 2; }));
    deaf.Socket.write(ping.repeated(100000));
    most = 0;
    WaitFor(
        [&] {
            most = std::max(most, Server->QueuedOutputBytes());
            return Server->ConnectionCount() == 1;
        },
        5000);
    EXPECT_EQ(Server->ConnectionCount(), 1);
    EXPECT_LE(most, 32 * 1024);
    const QStringList after = LogLines();
    EXPECT_EQ(
        std::count_if(after.begin(), after.end(),
                      [](const QString& L) { return L.contains("127.0.0.3") && L.contains("wait for the peer"); }),
        1);
}

// Pages of other sites may not open the live channels in the operator's browser.
TEST_F(WebServerBounds, WebSocketsOpenOnlyFromAllowedOrigins) {
    Start();
    const quint16 port = Server->ServerPort();
    const auto status = [&](const QByteArray& Origin) {
        TRawPeer peer(port, "127.0.0.1");
        return peer.Handshake(port, Origin.isEmpty() ? QByteArray() : "Origin: " + Origin + "\r\n");
    };
    // By default the server's own names and addresses, and clients that are no page.
    EXPECT_EQ(status("http://127.0.0.1:" + QByteArray::number(port)), 101);
    EXPECT_EQ(status("http://localhost:" + QByteArray::number(port)), 101);
    EXPECT_EQ(status("http://" + QHostInfo::localHostName().toUtf8()), 101);
    EXPECT_EQ(status(""), 101);
    EXPECT_EQ(status("http://other-site.example"), 403);
    EXPECT_EQ(status("null"), 403);
    // A list replaces them.
    Server->AllowedOrigins = QStringLiteral("stage.example, http://10.1.2.3:8080");
    EXPECT_EQ(status("http://stage.example"), 101);
    EXPECT_EQ(status("https://STAGE.example:444"), 101);
    EXPECT_EQ(status("http://10.1.2.3:8080"), 101);
    EXPECT_EQ(status("http://10.1.2.3:9090"), 403);
    EXPECT_EQ(status("http://127.0.0.1:" + QByteArray::number(port)), 403);
    Server->AllowedOrigins = QStringLiteral("*");
    EXPECT_EQ(status("http://other-site.example"), 101);
}

TEST_F(WebServerBounds, OnlyHttp10And11AreAnswered) {
    Start();
    const QByteArray upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    struct TCase {
        QByteArray Request;
        QByteArray Status;
        int Pages;  // answers with the page before it
    } cases[] = {
        {"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 505 ", 0},
        {"GET / HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 505 ", 0},
        {"GET / WEB/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400 ", 0},
        {"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n", "HTTP/1.1 505 ", 0},
        {"GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n", "HTTP/1.1 400 ", 0},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 505 ", 1},
    };
    for (const TCase& c : cases) {
        TRawPeer peer(Server->ServerPort(), "127.0.0.1");
        peer.Socket.write(c.Request);
        EXPECT_TRUE(WaitFor([&] { return peer.Closed(); })) << c.Request.constData();
        EXPECT_TRUE(peer.Received.contains(c.Status)) << c.Request.constData() << peer.Received.constData();
        EXPECT_EQ(peer.Received.count("<html>show</html>"), c.Pages) << c.Request.constData();
    }
}

// Many requests or connections of one peer give a few lines; the next line
// tells how many were left out.
TEST_F(WebServerBounds, LinesOfAPeerAreFolded) {
    Start();
    TRawPeer peer(Server->ServerPort(), "127.0.0.1");
    peer.Socket.write(QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").repeated(300));
    ASSERT_TRUE(WaitFor([&] { return peer.Received.count("<html>show</html>") == 300; }));
    const auto served = [] {
        const QStringList lines = LogLines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const QString& L) { return L.contains("OnCommandGet(/) -> Serving"); });
    };
    EXPECT_LE(served(), 2 * TZELWebPeerLogLimit::cLinesPerPeer);
    zeltest::RunEventsFor(1100);
    Get(Server->ServerPort(), "/");
    EXPECT_TRUE(Logged(QStringLiteral("more lines of 127.0.0.1 left out")));

    // A peer that opens WebSockets again and again.
    for (int i = 0; i < 30; ++i) {
        TRawPeer again(Server->ServerPort(), "127.0.0.3");
        EXPECT_EQ(again.Handshake(Server->ServerPort()), 101);
    }
    EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 0; }));
    const QStringList lines = LogLines();
    EXPECT_LE(std::count_if(lines.begin(), lines.end(), [](const QString& L) { return L.contains("127.0.0.3:"); }),
              2 * TZELWebPeerLogLimit::cLinesPerPeer);
}

TEST_F(WebServerBounds, TakingConnectionsBacksOffWhileDescriptorsRunOut) {
    Start();
    const quint16 port = Server->ServerPort();
    // A first client connection, so that what the network layer loads once
    // is loaded before descriptors run out.
    std::make_unique<TRawPeer>(port, "127.0.0.1").reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(WaitFor([&] { return Server->HttpConnectionCount() == 0; }));
    zeltest::LogCapture::Clear();
    std::unique_ptr<TRawPeer> waiting;
    {
        // Every descriptor but one is taken; the one left goes to the client
        // end of a connection, whose server end then finds none.
        struct TDescriptorLimit {
            rlimit Old{};
            TDescriptorLimit() {
                getrlimit(RLIMIT_NOFILE, &Old);
                rlimit tight = Old;
                tight.rlim_cur = std::min<rlim_t>(Old.rlim_cur, 4096);
                setrlimit(RLIMIT_NOFILE, &tight);
            }
            ~TDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &Old); }
        } limit;
        std::vector<std::unique_ptr<QFile>> fillers;
        for (int i = 0; i < 5000; ++i) {
            auto f = std::make_unique<QFile>(QStringLiteral("/dev/null"));
            if (!f->open(QIODevice::ReadOnly)) break;
            fillers.push_back(std::move(f));
        }
        ASSERT_FALSE(fillers.empty());
        fillers.pop_back();
        waiting = std::make_unique<TRawPeer>(port, "127.0.0.1");
        ASSERT_TRUE(WaitFor([&] { return Logged(QStringLiteral("Taking connections paused")); }));
        // While paused the loop is not kept busy: a handful of tries at most.
        zeltest::RunEventsFor(300);
        const QStringList lines = LogLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const QString& L) { return L.contains(QStringLiteral("Taking connections")); }),
                  1);
        EXPECT_EQ(Server->HttpConnectionCount(), 0);
    }
    // Descriptors came free again: the connection that waited is taken and answered.
    waiting->Socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return waiting->Received.contains("<html>show</html>"); }));
}

}  // namespace
