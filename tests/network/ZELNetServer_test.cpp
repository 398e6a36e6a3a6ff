// The instance-link server on loopback: against raw clients that speak the
// link by hand (identification with and without the link password, the
// allowed files, bounded input, refusals) and against the program's own
// client (both sides prove the password).
#include "network/Frame_ZELLANServer.h"

#include "ZELNetClientFixture.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/ZELNetLinkPassword.h"
#include "platform/PlatformSecretStore.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace {

using nettest::cDeg;
using nettest::cEnd;

QByteArray serverTestUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A client that speaks the link by hand.
class TRawLinkClient {
public:
    explicit TRawLinkClient(quint16 Port) {
        QObject::connect(&Cmd, &QTcpSocket::readyRead, [this] {
            FPending += Cmd.readAll();
            const qsizetype Even = FPending.size() & ~qsizetype(1);
            Received += QString(reinterpret_cast<const QChar*>(FPending.constData()), Even / 2);
            FPending.remove(0, Even);
        });
        QObject::connect(&Stream, &QTcpSocket::readyRead, [this] { Data += Stream.readAll(); });
        Cmd.connectToHost(QStringLiteral("127.0.0.1"), Port);
        FPort = Port;
    }
    void Send(const QString& Text) { Cmd.write(serverTestUtf16(Text)); }
    bool Connected() const { return Cmd.state() == QAbstractSocket::ConnectedState; }
    // The server's current challenge.
    QString Challenge() const {
        const qsizetype At = Received.lastIndexOf(QStringLiteral("^RequestIdentification="));
        if (At < 0) return {};
        const qsizetype Start = At + 23;
        return Received.mid(Start, Received.indexOf(cEnd, Start) - Start);
    }
    // Answers the challenge with Password (empty: no proof).
    void Identify(const QByteArray& Password) {
        ClientNonce = ZELNetLinkNewNonce();
        ServerNonce = Challenge();
        Send(QStringLiteral("^Identification=602;") + ClientNonce + ";" +
             ZELNetLinkProof(Password, QStringLiteral("client"), ServerNonce, ClientNonce) + cEnd);
    }
    void ConnectStream() { Stream.connectToHost(QStringLiteral("127.0.0.1"), quint16(FPort + 1)); }

    QTcpSocket Cmd, Stream;
    QString Received;
    QByteArray Data;
    QString ClientNonce, ServerNonce;

private:
    QByteArray FPending;
    quint16 FPort = 0;
};

class NetServer : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        ApplicationIsShuttingDown.store(false);
        SavedWarp = Path_Presets_Warp;
        Path_Presets_Warp = DataRoot.filePath(QStringLiteral("Warp/"));
        QDir().mkpath(Path_Presets_Warp);
    }
    void TearDown() override {
        Server.reset();
        Path_Presets_Warp = SavedWarp;
        GlobalFinishedInitialization.store(false);
    }
    // A server listening on loopback with Password.
    void StartServer(const QByteArray& Password) {
        ZELNetWriteLinkPassword(cZELLANServerSection, Password);
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
        Server = std::make_unique<TFrame_ZELLANServer>();
        for (int Try = 0; Try < 20 && !Server->Listening(); ++Try) {
            GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(nettest::FreePort()));
            Server = std::make_unique<TFrame_ZELLANServer>();
            Server->Initialize();
        }
        ASSERT_TRUE(Server->Listening());
    }
    bool Serve(const std::function<bool()>& Condition, int TimeoutMS = 5000) {
        return zeltest::WaitUntil(
            [&] {
                Server->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    bool Logged(const QString& Part) const {
        for (const QString& L : zeltest::LogCapture::Texts())
            if (L.contains(Part)) return true;
        return false;
    }
    // A raw client identified with Password.
    std::unique_ptr<TRawLinkClient> IdentifiedClient(const QByteArray& Password) {
        auto C = std::make_unique<TRawLinkClient>(Server->Port());
        EXPECT_TRUE(Serve([&] { return !C->Challenge().isEmpty(); }));
        C->Identify(Password);
        EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^Authentification:602;")); }));
        return C;
    }

    zeltest::ScopedDataRoot DataRoot;
    zeltest::LogCapture Capture;
    QString SavedWarp;
    std::unique_ptr<TFrame_ZELLANServer> Server;
};

TEST_F(NetServer, PasswordIdentificationIsProvenBothWaysAndAWrongOneGetsNothing) {
    const QByteArray Password("show night 7");
    StartServer(Password);
    EXPECT_TRUE(Server->HasLinkPassword());
    // The INI holds the password sealed, never as it stands.
    const QString Stored = GlobalIni_ReadString(cZELLANServerSection, cZELNetLinkPasswordKey, QString());
    EXPECT_TRUE(PlatformIsSealedSecret(Stored)) << Stored.toStdString();
    EXPECT_FALSE(Stored.contains(QStringLiteral("show night")));

    auto Good = IdentifiedClient(Password);
    // The server's answer proves that it knows the password too.
    const QString Answer =
        Good->Received.mid(Good->Received.indexOf(QStringLiteral("^Authentification:602;")) + 22, 64);
    EXPECT_EQ(Answer, ZELNetLinkProof(Password, QStringLiteral("server"), Good->ClientNonce, Good->ServerNonce));
    EXPECT_TRUE(Serve([&] { return Server->ClientsIdentified() == 1; }));

    // Wrong password, no proof, a replayed proof: no answer, dropped, logged.
    for (const QByteArray& Wrong : {QByteArray("guess"), QByteArray()}) {
        TRawLinkClient Bad(Server->Port());
        ASSERT_TRUE(Serve([&] { return !Bad.Challenge().isEmpty(); }));
        Bad.Identify(Wrong);
        Bad.Send(QStringLiteral("^RequestProjectName") + cDeg + QStringLiteral("^RequestCompleteStatus") + cDeg);
        EXPECT_TRUE(Serve([&] { return !Bad.Connected(); }));
        EXPECT_FALSE(Bad.Received.contains(QStringLiteral("^Authentification:")));
        EXPECT_FALSE(Bad.Received.contains(QStringLiteral("^SendProjectName")));
        EXPECT_FALSE(Bad.Received.contains(QStringLiteral("^DeliverCompleteStatus")));
    }
    EXPECT_TRUE(Logged(QStringLiteral("refused: wrong or missing link password")));
    {
        TRawLinkClient Replay(Server->Port());
        ASSERT_TRUE(Serve([&] { return !Replay.Challenge().isEmpty(); }));
        Replay.Send(QStringLiteral("^Identification=602;") + Good->ClientNonce + ";" +
                    ZELNetLinkProof(Password, QStringLiteral("client"), Good->ServerNonce, Good->ClientNonce) + cEnd);
        EXPECT_TRUE(Serve([&] { return !Replay.Connected(); }));
        EXPECT_FALSE(Replay.Received.contains(QStringLiteral("^Authentification:")));
    }
    EXPECT_EQ(Server->ClientsIdentified(), 1);
}

TEST_F(NetServer, WithoutPasswordTheServerIsOpenAndAnUnidentifiedClientIsNotAnswered) {
    StartServer({});
    EXPECT_FALSE(Server->HasLinkPassword());
    EXPECT_TRUE(Logged(QStringLiteral("open to the LAN")));
    TRawLinkClient C(Server->Port());
    ASSERT_TRUE(Serve([&] { return !C.Challenge().isEmpty(); }));
    // Before identifying: nothing is answered.
    C.Send(QStringLiteral("^RequestProjectName") + cDeg + QStringLiteral("^RequestFile=/etc/hostname") + cEnd);
    Serve([] { return false; }, 300);
    EXPECT_FALSE(C.Received.contains(QStringLiteral("^SendProjectName")));
    EXPECT_FALSE(C.Received.contains(QStringLiteral("^SendFile")));
    EXPECT_TRUE(Logged(QStringLiteral("not identified: ignoring ^RequestFile=")));
    C.Identify({});
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^Authentification:602;") + cEnd); }));
    // The broadcasts reach it; the same rate twice is sent once.
    ASSERT_TRUE(Serve([&] { return Server->ClientsIdentified() == 1; }));
    Server->Send_PlaybackRate(1.5f);
    Server->Send_PlaybackRate(1.5f);
    Server->Send_PlayPosition(1234567);
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^SendPlayPosition=1234567") + cEnd); }));
    EXPECT_EQ(C.Received.count(QStringLiteral("^SendPlaybackRate=1.5000000") + cEnd), 1);
    // Pings are echoed; the server asks for the client's name.
    C.Send(QStringLiteral("^RequestPing=abc") + cEnd);
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^SendPing=abc") + cEnd); }));
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^RequestClientName") + cDeg); }));
}

TEST_F(NetServer, FilesGoOnlyFromTheAllowedSetAndOtherNamesGetBreak) {
    StartServer(QByteArray("pw"));
    const QString Warp = Path_Presets_Warp + QStringLiteral("wall.ZEL_WarpPreset");
    QByteArray Bytes(200000, Qt::Uninitialized);
    for (int i = 0; i < Bytes.size(); ++i) Bytes[i] = char(i * 7 + 3);
    {
        QFile F(Warp);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    const QString Secret = DataRoot.filePath(QStringLiteral("secret.txt"));
    {
        QFile F(Secret);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("secret");
    }
    ASSERT_TRUE(QFile::link(Secret, Path_Presets_Warp + QStringLiteral("link.ZEL_WarpPreset")));

    auto C = IdentifiedClient(QByteArray("pw"));
    C->ConnectStream();
    ASSERT_TRUE(
        Serve([&] { return Server->Clients().Item(0) && Server->Clients().Item(0)->StreamingSocketConnected(); }));

    // A warp preset is served; its bytes arrive on the file-transfer socket.
    C->Send(QStringLiteral("^RequestFileInfos=") + Warp + cEnd);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^DeliverFileInfos=200000;")); }));
    C->Send(QStringLiteral("^RequestFile=") + Warp + cEnd);
    ASSERT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendFile=200000;") + Warp + cEnd); }));
    C->Send(QStringLiteral("^SendFileSTART") + cDeg);
    ASSERT_TRUE(Serve([&] { return C->Data.size() >= Bytes.size(); }));
    EXPECT_EQ(C->Data, Bytes);

    // Every other name: BREAK answers, a log line, no byte.
    const QStringList Refused = {
        QStringLiteral("/etc/passwd"),
        Path_Presets_Warp + QStringLiteral("../secret.txt"),
        QStringLiteral("..\\..\\secret.txt"),
        Path_Presets_Warp + QStringLiteral("link.ZEL_WarpPreset"),
        Secret,
        QString(),
    };
    C->Data.clear();
    for (const QString& Name : Refused) {
        const qsizetype Before = C->Received.count(QStringLiteral("^SendFileBREAK") + cDeg);
        const qsizetype InfosBefore = C->Received.count(QStringLiteral("^DeliverFileInfosBREAK:"));
        C->Send(QStringLiteral("^RequestFile=") + Name + cEnd + QStringLiteral("^RequestFileInfos=") + Name + cEnd);
        EXPECT_TRUE(Serve([&] {
            return C->Received.count(QStringLiteral("^SendFileBREAK") + cDeg) > Before &&
                   C->Received.count(QStringLiteral("^DeliverFileInfosBREAK:")) > InfosBefore;
        })) << Name.toStdString();
    }
    C->Send(QStringLiteral("^RequestFileFrom=0;/etc/passwd") + cEnd);
    Serve([] { return false; }, 300);
    EXPECT_TRUE(C->Data.isEmpty());
    EXPECT_FALSE(C->Received.contains(QStringLiteral("^SendFile=6;")));
    EXPECT_FALSE(C->Received.contains(QStringLiteral("^SendFileFrom=")));
    for (const char* Reason : {"file refused (\"..\" in the name)", "file refused (a link)",
                               "file refused (not a file of the open project or a warp or mask preset)"})
        EXPECT_TRUE(Logged(QLatin1String(Reason))) << Reason;
}

TEST_F(NetServer, UnparsedTextIsBoundedDisabledRefusesAndPortTextMustBeANumber) {
    StartServer({});
    auto C = IdentifiedClient({});
    // 1.2 MB without an end tag: dropped with a log line; the link goes on.
    C->Send(QStringLiteral("^SendClientStatusInfos=") + QString(600000, QLatin1Char('x')));
    EXPECT_TRUE(
        Serve([&] { return Logged(QStringLiteral("bytes without a complete message (limit 1048576 bytes)")); }));
    C->Send(QStringLiteral("^RequestPing=after") + cEnd);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendPing=after") + cEnd); }));

    // The mend: a port text that is no number is refused with a message.
    const quint16 Port = Server->Port();
    for (const char* Text : {"47a01", "", "70000", "0"}) {
        EXPECT_FALSE(Server->SetPortText(QLatin1String(Text))) << Text;
        EXPECT_EQ(Server->Port(), Port);
        EXPECT_TRUE(Server->StatusText().contains(QStringLiteral("is no port number"))) << Text;
    }
    EXPECT_FALSE(Server->SetListenAddress(QStringLiteral("not.an.address")));

    // Disabled: connections go and the port refuses.
    Server->SetEnabled(false);
    EXPECT_FALSE(Server->Listening());
    EXPECT_TRUE(Serve([&] { return !C->Connected(); }));
    QTcpSocket Probe;
    Probe.connectToHost(QStringLiteral("127.0.0.1"), Port);
    EXPECT_FALSE(Probe.waitForConnected(2000));
    EXPECT_EQ(Probe.error(), QAbstractSocket::ConnectionRefusedError);
}

// The program's own client against the server: with the same password both
// sides identify; a client whose server proves nothing does not follow it.
class NetServerWithClient : public nettest::NetClient {
protected:
    void TearDown() override {
        Server.reset();
        nettest::NetClient::TearDown();
    }
    void StartLinkServer(const QByteArray& Password, const QByteArray& ClientPassword) {
        ZELNetWriteLinkPassword(cZELLANServerSection, Password);
        ZELNetWriteLinkPassword(cZELLANClientSection, ClientPassword);
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
        for (int Try = 0; Try < 20 && !(Server && Server->Listening()); ++Try) {
            GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(nettest::FreePort()));
            Server = std::make_unique<TFrame_ZELLANServer>();
            Server->Initialize();
        }
        ASSERT_TRUE(Server->Listening());
        Client->Initialize();
        Client->SetPortText(QString::number(Server->Port()));
        Client->SetEnabled(true);
    }
    bool RunBoth(const std::function<bool()>& Condition, int TimeoutMS = 15000) {
        return Run(
            [&] {
                Server->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    std::unique_ptr<TFrame_ZELLANServer> Server;
};

TEST_F(NetServerWithClient, SamePasswordIdentifiesBothSides) {
    StartLinkServer(QByteArray("k3y"), QByteArray("k3y"));
    ASSERT_TRUE(RunBoth([&] { return Client->Identified() && Server->ClientsIdentified() == 1; }));
    EXPECT_TRUE(Logged(QStringLiteral("identified (link password)")));
    // The identification is renewed while the client stays.
    RunFor(1000);
    EXPECT_TRUE(Client->Identified());
}

TEST_F(NetServerWithClient, AClientWithAPasswordRefusesAServerWithout) {
    StartLinkServer({}, QByteArray("mine"));
    EXPECT_TRUE(RunBoth([&] { return Logged(QStringLiteral("did not prove the link password")); }));
    EXPECT_FALSE(Client->Identified());
    EXPECT_EQ(Server->ClientsIdentified() > 0 && Client->Identified(), false);
}

}  // namespace
