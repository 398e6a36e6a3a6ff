// The instance-link server on loopback: against raw clients that speak the
// link by hand (identification with and without the link password, the
// allowed files, bounded input, refusals) and against the program's own
// client (both sides prove the password).
#include "network/Frame_ZELLANServer.h"

#include "ZELNetClientFixture.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZELNetLinkPassword.h"
#include "platform/PlatformSecretStore.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

using nettest::cDeg;
using nettest::cEnd;

// The bytes are the characters as they lie in memory, two per character in the machine's byte
// order and without a terminator. The byte count is therefore twice the character count, which the
// size checks in the tests below rely on.
QByteArray serverTestUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A client that speaks the link by hand.
class TRawLinkClient {
public:
    // The handlers are connected before the connection is started, so no arriving text is missed.
    // They hold this object's address, so it has to stay in place; the helper that hands one out
    // does so through a unique_ptr.
    explicit TRawLinkClient(quint16 Port) {
        QObject::connect(&Cmd, &QTcpSocket::readyRead, [this] {
            FPending += Cmd.readAll();
            // TCP may split the stream inside a character. Clearing the lowest bit rounds down to
            // whole characters: with 5 bytes pending Even is 4, two characters go to Received and
            // the fifth byte waits for the next read.
            const qsizetype Even = FPending.size() & ~qsizetype(1);
            Received += QString(reinterpret_cast<const QChar*>(FPending.constData()), Even / 2);
            FPending.remove(0, Even);
        });
        QObject::connect(&Stream, &QTcpSocket::readyRead, [this] { Data += Stream.readAll(); });
        Cmd.connectToHost(QStringLiteral("127.0.0.1"), Port);
        FPort = Port;
    }
    void Send(const QString& Text) { Cmd.write(serverTestUtf16(Text)); }
    // False while the connection is still being made as well as after it is gone. A test that
    // waits for the end of a connection therefore waits for the challenge first; otherwise the
    // wait would succeed at once.
    bool Connected() const { return Cmd.state() == QAbstractSocket::ConnectedState; }
    // The server's current challenge.
    QString Challenge() const {
        // The last occurrence is taken, because Received keeps all text since the start and an
        // older challenge may still stand in it. The result is empty as long as none has arrived.
        const qsizetype At = Received.lastIndexOf(QStringLiteral("^RequestIdentification="));
        if (At < 0) return {};
        // The tag searched for is 23 characters long, so this is the first character of the nonce;
        // the nonce ends before cEnd.
        const qsizetype Start = At + 23;
        return Received.mid(Start, Received.indexOf(cEnd, Start) - Start);
    }
    // Answers the challenge with Password (empty: no proof).
    void Identify(const QByteArray& Password) {
        // Both nonces are kept so that a test can work out the server's expected proof or send
        // this proof again elsewhere. The challenge must have arrived before this call, since the
        // server's nonce is cut out of Received here.
        ClientNonce = ZELNetLinkNewNonce();
        ServerNonce = Challenge();
        Send(QStringLiteral("^Identification=602;") + ClientNonce + ";" +
             ZELNetLinkProof(Password, QStringLiteral("client"), ServerNonce, ClientNonce) + cEnd);
    }
    // The file-transfer socket of the server is reached at the command port plus one, so command
    // port 47000 would give 47001.
    void ConnectStream() { Stream.connectToHost(QStringLiteral("127.0.0.1"), quint16(FPort + 1)); }

    QTcpSocket Cmd, Stream;
    QString Received;
    QByteArray Data;
    QString ClientNonce, ServerNonce;

private:
    // Between two reads this holds at most the one odd byte of a split character.
    QByteArray FPending;
    quint16 FPort = 0;
};

// A peer of the link that never reads what the server sends (its receive
// buffer kept small), connecting from the loopback address Source.
class TSilentPeer {
public:
    explicit TSilentPeer(quint16 Port, const char* Source = "127.0.0.1") {
        // Non-blocking, so that connecting returns at once and the test can go on running the
        // server, which has to take the connection in the meantime.
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Set before the connection is made, because the receive window is settled from this
        // buffer during the handshake. A small one makes the server's unsent bytes pile up on its
        // own side soon.
        const int Small = 4096;
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Small, sizeof(Small));
        // The port stays zero, so the system picks one and many peers can share an address.
        sockaddr_in From{};
        From.sin_family = AF_INET;
        ::inet_pton(AF_INET, Source, &From.sin_addr);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&From), sizeof(From));
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof(To));
    }
    // Closing the descriptor is what ends the connection for the server. Copies are forbidden
    // because two objects would close the same descriptor.
    ~TSilentPeer() { ::close(Fd); }
    TSilentPeer(const TSilentPeer&) = delete;
    TSilentPeer& operator=(const TSilentPeer&) = delete;
    // Returns without waiting. What the system does not take stays in Out, so for large texts the
    // caller has to call Pump again until Out is empty.
    void Send(const QString& Text) {
        Out += serverTestUtf16(Text);
        Pump();
    }
    // Hands the system what it takes of the bytes still to send.
    void Pump() {
        while (!Out.isEmpty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it
            // the signal SIGPIPE would end the test program.
            const ssize_t N = ::send(Fd, Out.constData(), size_t(Out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full send buffer and a closed connection both end here. The rest stays in Out and
            // the next call tries again.
            if (N <= 0) return;
            Out.remove(0, N);
        }
    }
    // The server closed the connection without sending anything.
    bool RefusedBare() const {
        char C;
        // Zero means an orderly close with nothing left to read. A waiting challenge gives 1 and a
        // quiet open connection gives -1, so neither counts as refused; MSG_PEEK leaves the byte
        // in place, so the question can be repeated.
        return ::recv(Fd, &C, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    int Fd = -1;
    QByteArray Out;
};

// Runs a real server inside the test: StartServer writes its settings and starts it, Serve keeps
// it working while a condition is awaited, and the log capture shows what it reported. Each test
// starts with no server and its own warp folder.
class NetServer : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        ApplicationIsShuttingDown.store(false);
        // The path is a process-wide variable, so TearDown puts the saved value back for the tests
        // that follow. The new value ends in a slash because file names are appended to it
        // directly.
        SavedWarp = Path_Presets_Warp;
        Path_Presets_Warp = DataRoot.filePath(QStringLiteral("Warp/"));
        QDir().mkpath(Path_Presets_Warp);
    }
    void TearDown() override {
        // The server goes first, while the warp path still points into this test's folder.
        Server.reset();
        Path_Presets_Warp = SavedWarp;
        GlobalFinishedInitialization.store(false);
    }
    // A server listening on loopback with Password.
    void StartServer(const QByteArray& Password) {
        // The settings must be in the INI before Initialize runs, since the server is given its
        // password, address and port in no other way here.
        ZELNetWriteLinkPassword(cZELLANServerSection, Password);
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
        // This first server is not initialized; it only gives the loop condition an object to ask.
        Server = std::make_unique<TFrame_ZELLANServer>();
        // A port that was free a moment ago may be taken by another program before the server
        // listens on it. Each try therefore picks a new port and a new server, up to 20 times.
        for (int Try = 0; Try < 20 && !Server->Listening(); ++Try) {
            GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(nettest::FreePort()));
            Server = std::make_unique<TFrame_ZELLANServer>();
            Server->Initialize();
        }
        // A fatal assertion needs a function that returns void, which is why the helper reports
        // failure this way and not by a result.
        ASSERT_TRUE(Server->Listening());
    }
    // The server's idle work is done by hand before each look at Condition. Given a condition that
    // is always false, this simply lets the time pass, which the tests use to show that something
    // does not arrive.
    bool Serve(const std::function<bool()>& Condition, int TimeoutMS = 5000) {
        return zeltest::WaitUntil(
            [&] {
                Server->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    bool Logged(const QString& Part) const { return LinesWith(Part) > 0; }
    // Counts lines, not occurrences: a line that holds Part twice counts once. The count covers
    // everything captured so far, so it does not start again at zero within a test.
    static int LinesWith(const QString& Part) {
        int N = 0;
        for (const QString& L : zeltest::LogCapture::Texts())
            if (L.contains(Part)) ++N;
        return N;
    }
    // A raw client identified with Password.
    std::unique_ptr<TRawLinkClient> IdentifiedClient(const QByteArray& Password) {
        // The challenge has to be there before Identify, which reads its nonce. The checks are
        // EXPECT because a function with a result cannot use ASSERT; the client is handed back
        // even if one of them failed.
        auto C = std::make_unique<TRawLinkClient>(Server->Port());
        EXPECT_TRUE(Serve([&] { return !C->Challenge().isEmpty(); }));
        C->Identify(Password);
        EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^Authentification:602;")); }));
        return C;
    }

    // Members are destroyed in reverse order, so the data folder and the log capture outlive the
    // server declared last.
    zeltest::ScopedDataRoot DataRoot;
    zeltest::LogCapture Capture;
    QString SavedWarp;
    std::unique_ptr<TFrame_ZELLANServer> Server;
};

// Compares the server's proof with one worked out here, then tries two wrong identifications and a
// replay while the good client stays connected. Its remaining the only identified one at the end
// shows that none of the others got in.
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
    // The searched text is 22 characters long, so the 64 characters after it are the proof. Role
    // word and nonce order differ from the client's proof (there the server's nonce comes first),
    // so one side's proof cannot be sent back as the other's.
    EXPECT_EQ(Answer, ZELNetLinkProof(Password, QStringLiteral("server"), Good->ClientNonce, Good->ServerNonce));
    EXPECT_TRUE(Serve([&] { return Server->ClientsIdentified() == 1; }));

    // Wrong password, no proof, a replayed proof: no answer, dropped, logged.
    for (const QByteArray& Wrong : {QByteArray("guess"), QByteArray()}) {
        TRawLinkClient Bad(Server->Port());
        ASSERT_TRUE(Serve([&] { return !Bad.Challenge().isEmpty(); }));
        Bad.Identify(Wrong);
        // These requests follow directly behind the failed identification, possibly in the same
        // read. They show that nothing is answered between the failure and the end of the
        // connection.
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
        // The proof was right for the nonce the server gave to Good. This connection was given a
        // nonce of its own, so the same text proves nothing here.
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
    // The condition never holds, so the full 300 ms pass; an unwanted answer would have time to
    // arrive before the checks below.
    Serve([] { return false; }, 300);
    EXPECT_FALSE(C.Received.contains(QStringLiteral("^SendProjectName")));
    EXPECT_FALSE(C.Received.contains(QStringLiteral("^SendFile")));
    EXPECT_TRUE(Logged(QStringLiteral("not identified: ignoring ^RequestFile=")));
    // The same connection is used on: requests ignored before the identification do not spoil it.
    C.Identify({});
    // With no password there is nothing to prove, so the end tag follows the semicolon directly.
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^Authentification:602;") + cEnd); }));
    // The broadcasts reach it; the same rate twice is sent once.
    ASSERT_TRUE(Serve([&] { return Server->ClientsIdentified() == 1; }));
    // The position is sent after both rates on the same connection, so its arrival is the moment
    // to count the rates.
    Server->Send_PlaybackRate(1.5f);
    Server->Send_PlaybackRate(1.5f);
    Server->Send_PlayPosition(1234567);
    EXPECT_TRUE(Serve([&] { return C.Received.contains(QStringLiteral("^SendPlayPosition=1234567") + cEnd); }));
    // The rate is written with seven decimals, so 1.5 becomes 1.5000000.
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
    // A pattern that changes from byte to byte (3, 10, 17 and so on, cut to eight bits) makes
    // shifted or mixed-up blocks visible in the comparison, which a file of equal bytes would not.
    for (int i = 0; i < Bytes.size(); ++i) Bytes[i] = char(i * 7 + 3);
    {
        // The block closes the file, so that all bytes are written out before the server opens it.
        QFile F(Warp);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    const QString Secret = DataRoot.filePath(QStringLiteral("secret.txt"));
    {
        QFile F(Secret);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Six bytes long, hence the check further down that no answer announces a file of size 6.
        F.write("secret");
    }
    // The link lies in the warp folder and has the ending of a preset, so only its being a link
    // can be the reason for its refusal.
    ASSERT_TRUE(QFile::link(Secret, Path_Presets_Warp + QStringLiteral("link.ZEL_WarpPreset")));

    auto C = IdentifiedClient(QByteArray("pw"));
    // The second connection has to be matched to the client's entry before a file is asked for;
    // the wait below sees to that.
    C->ConnectStream();
    ASSERT_TRUE(
        Serve([&] { return Server->Clients().Item(0) && Server->Clients().Item(0)->StreamingSocketConnected(); }));

    // A warp preset is served; its bytes arrive on the file-transfer socket.
    C->Send(QStringLiteral("^RequestFileInfos=") + Warp + cEnd);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^DeliverFileInfos=200000;")); }));
    // A transfer takes two steps: the server first answers with size and name, and the bytes
    // follow on the other socket only after the client sends its start message.
    C->Send(QStringLiteral("^RequestFile=") + Warp + cEnd);
    ASSERT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendFile=200000;") + Warp + cEnd); }));
    C->Send(QStringLiteral("^SendFileSTART") + cDeg);
    // Waiting for at least the full size lets the comparison below also catch surplus bytes.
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
    // Emptied so that the later check for no data speaks of the refused names alone.
    C->Data.clear();
    for (const QString& Name : Refused) {
        // Received is not emptied between the names, so each round looks for growth over the
        // counts taken here; a plain search would find the answer to an earlier name.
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
    // Checked after all names and a further 300 ms, since the refusals arrive on the command
    // socket and say nothing about what may still be under way on this one.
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
    // The text before it was 600000 characters, thus 1200000 bytes and above the limit of 1048576.
    // This ping is only answered if parsing finds its tag again after the drop.
    C->Send(QStringLiteral("^RequestPing=after") + cEnd);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendPing=after") + cEnd); }));

    // The mend: a port text that is no number is refused with a message.
    const quint16 Port = Server->Port();
    // One text for each way to fail: a letter among digits, nothing at all, a number above 65535,
    // and zero.
    for (const char* Text : {"47a01", "", "70000", "0"}) {
        EXPECT_FALSE(Server->SetPortText(QLatin1String(Text))) << Text;
        // A refused text leaves the port in use as it was.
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
    // No idle work is needed during this blocking wait, because the system itself refuses a
    // connection to a port nobody listens on. The error below tells such a refusal from a mere
    // timeout.
    EXPECT_FALSE(Probe.waitForConnected(2000));
    EXPECT_EQ(Probe.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(NetServer, APeerThatReadsNothingGetsABoundedQueueAndIsDroppedOnce) {
    StartServer({});
    // 400000 characters are 800000 bytes, below the limit of 1048576 for an incomplete message.
    // The ping is therefore read to its end and judged as a ping.
    const QString Big(400000, QLatin1Char('p'));
    // Before its identification a large ping is not answered at all.
    TSilentPeer Early(Server->Port());
    Early.Send(QStringLiteral("^RequestPing=") + Big + cEnd);
    EXPECT_TRUE(Serve(
        [&] {
            // The system takes the text in pieces, so each round hands over more. The long timeout
            // is needed because an unidentified peer is read at a bounded rate.
            Early.Pump();
            return Logged(QStringLiteral("not identified: ping of 400000 characters not answered"));
        },
        30000));
    // Identified, its echoes wait in a bounded queue until it is dropped.
    TSilentPeer Peer(Server->Port());
    // Nothing follows the second semicolon, since a server without a password asks for no proof.
    // The peer does not look at the challenge, as it reads nothing.
    Peer.Send(QStringLiteral("^Identification=602;") + ZELNetLinkNewNonce() + QStringLiteral(";") + cEnd);
    // Early is still connected but not identified, so the count of 1 means Peer.
    ASSERT_TRUE(Serve([&] { return Server->ClientsIdentified() == 1; }));
    qsizetype Most = 0;
    int Pings = 0;
    EXPECT_TRUE(Serve(
        [&] {
            // The next ping is made only when the last one is fully handed over, so Out does not
            // grow without end. At most 40 are sent, about 32 MB, which ends the test's own
            // traffic even if the server never drops the peer.
            if (Peer.Out.isEmpty() && Pings < 40) {
                Peer.Send(QStringLiteral("^RequestPing=") + Big + cEnd);
                ++Pings;
            }
            Peer.Pump();
            // The list gives null past its last entry, which ends the loop. An entry without a
            // connection has no socket and is skipped. Queued characters count two bytes each, and
            // bytes already passed to the socket are added, so Most is the largest total seen in
            // any round.
            for (int i = 0; TZELLANServerClientsListItem* E = Server->Clients().Item(i); ++i)
                if (E->MainSocket())
                    Most = std::max(Most, E->QueuedCharacters() * 2 + E->MainSocket()->PendingSendBytes());
            return Server->ClientsIdentified() == 0;
        },
        20000));
    EXPECT_LE(Most, cZELNetServerMaxSendQueueBytes);
    // Exactly one line: the drop must not be reported again by later idle rounds or by echoes
    // still waiting.
    EXPECT_EQ(LinesWith(QStringLiteral("] takes nothing (")), 1);
}

TEST_F(NetServer, RefusalsOfAnUnidentifiedPeerAreCountedAndLoggedInShort) {
    StartServer("password");
    TRawLinkClient C(Server->Port());
    ASSERT_TRUE(Serve([&] { return !C.Challenge().isEmpty(); }));
    // Within what an unidentified peer may send in a second.
    const int Messages = 600;
    QString Flood;
    // Each round adds two messages, so 300 rounds give the 600 refusals awaited below.
    for (int i = 0; i < Messages / 2; ++i)
        Flood += QStringLiteral("^RequestProjectName") + cDeg + QStringLiteral("^RequestFile=/etc/") +
                 QString(20, QLatin1Char('x')) + cEnd;
    // If the flood were larger than one second's budget, the test would measure the read limit and
    // not the log limit.
    ASSERT_LT(Flood.size() * 2, cZELNetServerUnidentifiedReadBytesPerSecond);
    C.Send(Flood);
    const QString Ignoring = QStringLiteral("not identified: ignoring ");
    // Every refusal is either written or counted.
    ASSERT_TRUE(Serve(
        [&] { return LinesWith(Ignoring) + Server->PeerLogLimit().LeftOut(QStringLiteral("127.0.0.1")) >= Messages; },
        20000));
    // The sum above says that no refusal was lost; this says that only a bounded part of them
    // became log lines.
    EXPECT_LE(LinesWith(Ignoring), TZELNetPeerLogLimit::cLinesPerPeer);
    for (const QString& L : zeltest::LogCapture::Texts()) EXPECT_LT(L.size(), 200) << L.toStdString();
    // A later line tells how many were left out.
    EXPECT_TRUE(Serve(
        [&] {
            // The count of left-out lines is told by a later line, so each round causes one more
            // refusal until such a line may be written.
            C.Send(QStringLiteral("^RequestProjectName") + cDeg);
            return Logged(QStringLiteral("more lines of 127.0.0.1 left out)"));
        },
        5000));
}

TEST_F(NetServer, AnUnidentifiedFlooderIsReadAtABoundedRateAndAnIdentifiedClientIsNot) {
    StartServer("password");
    TRawLinkClient C(Server->Port());
    ASSERT_TRUE(Serve([&] { return !C.Challenge().isEmpty(); }));
    // 2 MB of refused messages of 128 bytes each.
    const QString One = QStringLiteral("^RequestFile=") + QString(64 - 13 - 4, QLatin1Char('x')) + cEnd;
    ASSERT_EQ(One.size() * 2, 128);
    // 16384 messages of 128 bytes are 2097152 bytes.
    const int Messages = 16384;
    QString Flood;
    for (int i = 0; i < Messages; ++i) Flood += One;
    C.Send(Flood);
    const QString Ignoring = QStringLiteral("not identified: ignoring ");
    // Written lines, the counts of left-out ones they tell, and those not told yet.
    const auto Refused = [&] {
        static const QRegularExpression Told(QStringLiteral("\\((\\d+) more lines of 127.0.0.1 left out\\)"));
        // Three parts make up the sum. With 20 lines written, one of which tells of 500 left out,
        // and 30 left out but not yet told, the result is 550.
        int N = Server->PeerLogLimit().LeftOut(QStringLiteral("127.0.0.1"));
        for (const QString& L : zeltest::LogCapture::Texts()) {
            if (!L.contains(Ignoring)) continue;
            ++N;
            // Only the first capture holds the number; a line without such a note adds just
            // itself.
            if (const auto M = Told.match(L); M.hasMatch()) N += M.captured(1).toInt();
        }
        return N;
    };
    // Reading goes on a second at a time, never all at once: in any one
    // second the server reads its budget and at most one more read.
    const int PerSecond = int((cZELNetServerUnidentifiedReadBytesPerSecond + cSimpleTCPMaxReadPerEvent) / 128);
    // The clock starts only after reading has begun, so the time for the first bytes to arrive
    // does not count as reading time.
    ASSERT_TRUE(Serve([&] { return Refused() > 0; }));
    QElapsedTimer Clock;
    Clock.start();
    Serve([&] { return Clock.elapsed() >= 1500; });
    // Generous on purpose: after 1500 ms this is 1 + 2 = 3. The extra two cover the second that is
    // under way and the one that had begun before the clock was started.
    const int Seconds = int(Clock.elapsed() / 1000) + 2;
    EXPECT_LE(Refused(), Seconds * PerSecond) << Clock.elapsed() << " ms";
    EXPECT_GT(Refused(), 0);
    // Had the server read everything at once, all 16384 refusals would be there by now.
    EXPECT_LT(Refused(), Messages);
    // The flooder stays connected and is read on.
    const int Before = Refused();
    EXPECT_TRUE(Serve([&] { return Refused() > Before; }, 5000));

    // An identified client's traffic is read as it comes.
    auto Friend = IdentifiedClient("password");
    ASSERT_TRUE(Friend);
    // The count so far is taken as the base, so that only the answers to the pings below are
    // waited for.
    const qsizetype Answered = Friend->Received.count(QStringLiteral("^SendPing="));
    QString Pings;
    // The numbers 0 to 1999 have 6890 digits together. With 17 characters of tags per ping this is
    // 40890 characters or 81780 bytes, which the check below requires to be above the unidentified
    // budget.
    for (int i = 0; i < 2000; ++i) Pings += QStringLiteral("^RequestPing=") + QString::number(i) + cEnd;
    ASSERT_GT(Pings.size() * 2, cZELNetServerUnidentifiedReadBytesPerSecond);
    // This client has the same address as the flooder, which is still connected. Answers within
    // three seconds show that the flooder's limit does not slow it down.
    Friend->Send(Pings);
    EXPECT_TRUE(Serve([&] { return Friend->Received.count(QStringLiteral("^SendPing=")) >= Answered + 2000; }, 3000))
        << Friend->Received.count(QStringLiteral("^SendPing="));
}

TEST_F(NetServer, AnIdentifiedFlooderHasABudgetOfItsOwnAndRepeatedStatusRequestsAreAnsweredOnce) {
    StartServer({});
    auto C = IdentifiedClient({});
    ASSERT_TRUE(C);
    const QString Answer = QStringLiteral("^DeliverCompleteStatus:");
    QString Asks;
    // All 300 requests go out in one write, so the server finds many of them in each read.
    for (int i = 0; i < 300; ++i) Asks += QStringLiteral("^RequestCompleteStatus") + cDeg;
    C->Send(Asks);
    ASSERT_TRUE(Serve([&] { return C->Received.contains(Answer); }));
    // Further answers get time to arrive; counting right after the first one would prove little.
    Serve([] { return false; }, 300);
    // Once for each read of the connection, not once for each request.
    EXPECT_LE(C->Received.count(Answer), 8);

    // Two megabytes of pings: read a second's budget at a time.
    const qsizetype Before = C->Received.count(QStringLiteral("^SendPing="));
    constexpr int cPings = 45000;
    QString Pings;
    // The number is padded to six digits, so all pings have the same length and the last one is
    // 044999.
    for (int i = 0; i < cPings; ++i) Pings += QStringLiteral("^RequestPing=%1").arg(i, 6, 10, QLatin1Char('0')) + cEnd;
    // 23 characters, thus 46 bytes; 45000 pings come to 2070000 bytes.
    const qsizetype PingBytes = (13 + 6 + 4) * 2;
    ASSERT_EQ(Pings.size() * 2, cPings * PingBytes);
    C->Send(Pings);
    ASSERT_TRUE(Serve([&] { return C->Received.count(QStringLiteral("^SendPing=")) > Before; }));
    QElapsedTimer Clock;
    Clock.start();
    Serve([&] { return Clock.elapsed() >= 500; });
    // After 500 ms this is 0 + 2 = 2, again counting the second under way and the one begun before
    // the clock started.
    const qsizetype Seconds = Clock.elapsed() / 1000 + 2;
    const qsizetype Answered = C->Received.count(QStringLiteral("^SendPing=")) - Before;
    // The bytes that may have been read in that time, divided by the size of a ping, give the
    // largest number of answers allowed.
    EXPECT_LE(Answered,
              Seconds * (cZELNetServerIdentifiedReadBytesPerSecond + cZELNetServerMaxReadPerEvent) / PingBytes)
        << Clock.elapsed() << " ms";
    // Read on, and answered in order.
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendPing=044999") + cEnd); }, 15000));
}

TEST_F(NetServer, ConnectionsAreCappedPerPeerAndOverallAndUnclaimedEntriesGo) {
    StartServer({});
    // An identified client keeps its entry after it closes.
    IdentifiedClient({}).reset();
    // The closing is noticed first; only then does the entry count of 1 show that the entry
    // outlives its connection.
    ASSERT_TRUE(Serve([&] { return Server->ClientsConnected() == 0; }));
    ASSERT_EQ(Server->Clients().ClientsCount(), 1);

    std::vector<std::unique_ptr<TSilentPeer>> Peers;
    auto Open = [&](const char* Source, int Count) {
        // Connecting does not wait, so the peers only stand in the system's queue until Serve lets
        // the server take them.
        for (int i = 0; i < Count; ++i) Peers.push_back(std::make_unique<TSilentPeer>(Server->Port(), Source));
    };
    const auto Held = [&] { return Server->CommandServer()->Connections().size(); };
    // Counts over all peers opened so far, so the number carries on from one group to the next.
    const auto Refused = [&] {
        return std::count_if(Peers.begin(), Peers.end(), [](const auto& P) { return P->RefusedBare(); });
    };
    // With a cap of 8 this opens 12 connections from one address: 8 are held and 4 are refused.
    Open("127.0.0.1", cZELNetServerMaxConnectionsPerPeer + 4);
    EXPECT_TRUE(Serve([&] { return Held() == cZELNetServerMaxConnectionsPerPeer && Refused() == 4; }));
    EXPECT_TRUE(Logged(QStringLiteral("connections of this address (at most 8)")));
    // Other addresses up to the overall cap.
    const char* Sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                             "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
    // Eight addresses open 8 each, so none exceeds its own cap. Of these 64 only 56 fit beside the
    // 8 already held; the other 8 are refused, which with the earlier 4 makes 12.
    for (const char* Source : Sources) Open(Source, cZELNetServerMaxConnectionsPerPeer);
    EXPECT_TRUE(Serve([&] { return Held() == cZELNetServerMaxConnections && Refused() == 12; }));
    EXPECT_TRUE(Logged(QStringLiteral("connections (at most 64)")));
    // Closed without identifying, their entries go; the identified one stays.
    Peers.clear();
    EXPECT_TRUE(Serve([&] { return Held() == 0 && Server->Clients().ClientsCount() == 1; }));
}

TEST_F(NetServer, WrongPasswordsSpendThePeersBudgetAndThenItWaits) {
    StartServer("the right one");
    // Each guess needs a connection of its own, because the server drops the peer after a wrong
    // proof. Waiting for the drop makes sure the failure is counted before the next one starts.
    for (int i = 0; i < TZELNetGuessBudget::cFailuresPerRound; ++i) {
        TRawLinkClient C(Server->Port());
        ASSERT_TRUE(Serve([&] { return !C.Challenge().isEmpty(); }));
        C.Identify("a guess");
        ASSERT_TRUE(Serve([&] { return !C.Connected(); }));
    }
    EXPECT_GT(Server->Guesses().WaitLeft(QStringLiteral("127.0.0.1"), GlobalGetTickCount()), 0);
    // While the peer waits its connections are refused: no challenge, so not
    // even the right password is checked.
    {
        TRawLinkClient Late(Server->Port());
        // The state is asked directly because Connected is also false while the connection is
        // still being made.
        EXPECT_TRUE(Serve([&] { return Late.Cmd.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(Late.Challenge().isEmpty());
    }
    // After the wait the right password identifies, and the peer starts over.
    ASSERT_TRUE(
        Serve([&] { return Server->Guesses().WaitLeft(QStringLiteral("127.0.0.1"), GlobalGetTickCount()) == 0; },
              TZELNetGuessBudget::cFirstWaitMS + 5000));
    auto Good = IdentifiedClient("the right one");
    EXPECT_TRUE(Good->Connected());
}

TEST(ZELNetGuessBudget, EachSpentRoundDoublesTheWaitUpToItsBound) {
    // The time is handed in with each call, so the waits of up to a minute are tested without
    // waiting.
    TZELNetGuessBudget B;
    const QString Peer = QStringLiteral("10.0.0.7");
    int64_t Now = 1000000;
    std::vector<int64_t> Waits;
    for (int Round = 0; Round < 9; ++Round) {
        // All failures of a round but the last cost nothing; the last one, below, returns the
        // wait.
        for (int i = 1; i < TZELNetGuessBudget::cFailuresPerRound; ++i) EXPECT_EQ(B.Failed(Peer, Now), 0);
        Waits.push_back(B.Failed(Peer, Now));
        EXPECT_EQ(B.WaitLeft(Peer, Now), Waits.back());
        // Moves exactly to the end of the wait, which tests the boundary: at that very moment
        // nothing is left of it.
        Now += Waits.back();
        EXPECT_EQ(B.WaitLeft(Peer, Now), 0);
    }
    // Doubling would give 64000 after 32000, so from the seventh round on the bound of 60000
    // holds.
    EXPECT_EQ(Waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // Another address has no wait: the failures are kept for each peer.
    EXPECT_EQ(B.WaitLeft(QStringLiteral("10.0.0.8"), Now), 0);
    B.Succeeded(Peer);
    EXPECT_EQ(B.Failed(Peer, Now), 0);
}

// The program's own client against the server: with the same password both
// sides identify; a client whose server proves nothing does not follow it.
class NetServerWithClient : public nettest::NetClient {
protected:
    void TearDown() override {
        // The server goes first, while the client and the base fixture's surroundings are still
        // there.
        Server.reset();
        nettest::NetClient::TearDown();
    }
    void StartLinkServer(const QByteArray& Password, const QByteArray& ClientPassword) {
        ZELNetWriteLinkPassword(cZELLANServerSection, Password);
        // The two passwords are written to separate sections, so a test can give the sides
        // different ones.
        ZELNetWriteLinkPassword(cZELLANClientSection, ClientPassword);
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
        // The pointer is still null on the first pass, so it is checked before the server is
        // asked.
        for (int Try = 0; Try < 20 && !(Server && Server->Listening()); ++Try) {
            GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(nettest::FreePort()));
            Server = std::make_unique<TFrame_ZELLANServer>();
            Server->Initialize();
        }
        ASSERT_TRUE(Server->Listening());
        // The client starts only when the server listens, and learns the port before it is
        // enabled, because the port was picked just now.
        Client->Initialize();
        Client->SetPortText(QString::number(Server->Port()));
        Client->SetEnabled(true);
    }
    // Adds the server's idle work to the base fixture's Run, so both ends advance in the same
    // loop. Use plain Run while there is no server: this one needs the pointer to be set.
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

TEST_F(NetServerWithClient, AServerStartedAgainIsNoticedByItsClientEachTime) {
    int ClosedAll = 0;
    TMainWindowServices S = MainWindowServices();
    // The client's request to close all projects is only counted, which makes each noticed restart
    // visible as one step of ClosedAll.
    S.CloseAllProjects = [&] { ++ClosedAll; };
    SetMainWindowServices(S);
    const QDateTime Saved = ProgramStartTime;
    const TFormatSettings SavedFormats = FormatSettings;
    // Start time and formats are process-wide. The guard puts them back even when a failed ASSERT
    // leaves the test early.
    const auto Restore = qScopeGuard([&] {
        ProgramStartTime = Saved;
        FormatSettings = SavedFormats;
    });
    FormatSettings = GermanFormats();
    ProgramStartTime = QDateTime(QDate(2026, 12, 17), QTime(4, 0, 1));
    StartLinkServer(QByteArray("k3y"), QByteArray("k3y"));
    ASSERT_TRUE(RunBoth([&] { return Client->Identified() && Server->ClientsIdentified() == 1; }));
    const quint16 Port = Server->Port();
    // The client's status report comes after its session request.
    const QString Status = QStringLiteral("] status: ");
    // Waiting for the status means that the session request has gone out before the first restart,
    // so the client already has a session to compare with.
    ASSERT_TRUE(RunBoth([&] { return Logged(Status); }));
    for (int Restart = 1; Restart <= 3; ++Restart) {
        // The same server program, started again: its start time differs.
        Server.reset();
        // Changed while no server runs, so each new one reports a new time: 04:01:01, 04:02:01,
        // then 04:03:01.
        ProgramStartTime = ProgramStartTime.addSecs(60);
        // Plain Run, since there is no server to call. The client has to lose the old link first,
        // so that a later identification belongs to the new server.
        ASSERT_TRUE(Run([&] { return !Client->Identified(); }));
        // Made directly and not by StartLinkServer, which would pick another port and set up the
        // client anew. The port in the INI is still the old one, as the check below confirms.
        Server = std::make_unique<TFrame_ZELLANServer>();
        Server->Initialize();
        ASSERT_TRUE(Server->Listening());
        ASSERT_EQ(Server->Port(), Port);
        // Compared for equality, so the count has to go up by one for each restart.
        EXPECT_TRUE(RunBoth([&] { return ClosedAll == Restart; }, 30000)) << "restart " << Restart;
    }
    // The client asked for the session only once the server had identified it.
    EXPECT_FALSE(Logged(QStringLiteral("ignoring ^Request_Server_SessionData")));
}

TEST_F(NetServerWithClient, AClientWithAPasswordRefusesAServerWithout) {
    StartLinkServer({}, QByteArray("mine"));
    // The client's own check decides here: a server without a password accepts it but sends no
    // proof in return.
    EXPECT_TRUE(RunBoth([&] { return Logged(QStringLiteral("did not prove the link password")); }));
    EXPECT_FALSE(Client->Identified());
    EXPECT_EQ(Server->ClientsIdentified() > 0 && Client->Identified(), false);
}

TEST_F(NetServerWithClient, TheClientsSoundStateIsLoggedOnBothSidesAndShownOnce) {
    StartLinkServer({}, {});
    ASSERT_TRUE(RunBoth([&] { return Client->Identified() && Server->ClientsIdentified() == 1; }));
    TZELLANServerClientsListItem* E = nullptr;
    // The list may hold entries without an identified client, so the right one is looked for by
    // its state and not by its position.
    for (int i = 0; i < Server->Clients().ClientsCount(); ++i)
        if (Server->Clients().Item(i)->Identified()) E = Server->Clients().Item(i);
    ASSERT_TRUE(E);
    ASSERT_TRUE(E->SyncToPCClockMode);  // the entry's default
    const QString ServerOff = QStringLiteral("] sound output turned off (synced to its PC-clock)");
    const QString ClientOff = QStringLiteral("Sound output turned off by the server");
    const auto Lines = [](const QString& Part) {
        const QStringList T = zeltest::LogCapture::Texts();
        return std::count_if(T.begin(), T.end(), [&](const QString& L) { return L.contains(Part); });
    };
    // Three signs are awaited together: the client's state and a log line from each side.
    ASSERT_TRUE(RunBoth([&] { return Client->SoundOffByServer() && Logged(ServerOff) && Logged(ClientOff); }));
    EXPECT_TRUE(E->ClientSoundOff());
    // Further statuses say nothing new.
    RunBoth([] { return false; }, 4500);  // two more rounds
    // The statuses repeat, so a count of one shows that only the change is logged.
    EXPECT_EQ(Lines(ServerOff), 1);
    EXPECT_EQ(Lines(ClientOff), 1);

    // Changed on the server's entry alone; the client has to follow and both sides have to log it.
    E->SyncToPCClockMode = false;
    EXPECT_TRUE(RunBoth([&] {
        return !Client->SoundOffByServer() && Logged(QStringLiteral("] sound output turned on")) &&
               Logged(QStringLiteral("Sound output turned on by the server"));
    }));
    EXPECT_FALSE(E->ClientSoundOff());
}

TEST_F(NetServer, DefinedClientsAndTheirHeadsAreKeptFromOneRunToTheNext) {
    {
        TFrame_ZELLANServer First;
        First.Initialize();
        // Called without a connection, this adds an entry that is defined by hand.
        TZELLANServerClientsListItem* E = First.Clients().UpdateOrAddClient(nullptr, false, 0);
        ASSERT_NE(E, nullptr);
        E->SetHost(QStringLiteral("10.0.0.7"));
        E->SetName(QStringLiteral("stage-left"));
        E->MediaSync = false;
        E->DelayMS = 40;
        // The count comes before the numbers, which are then set by index from zero: the first
        // head is number 1, the second number 3.
        E->SetHeadsCount(2);
        E->SetHeadsNr(0, 1);
        E->SetHeadsNr(1, 3);
        First.PrivateClient().SetHeadsCount(1);
        First.MultiheadPreview = true;
        // Ended before the second server is made, so that one can only know these values from the
        // INI.
        First.DeInitialize();
    }
    TFrame_ZELLANServer Second;
    Second.Initialize();
    ASSERT_EQ(Second.Clients().ClientsCount(), 1);
    TZELLANServerClientsListItem& E = *Second.Clients().Item(0);
    EXPECT_EQ(E.Host(), QStringLiteral("10.0.0.7"));
    // The name was given in small letters and comes back in capitals.
    EXPECT_EQ(E.Name(), QStringLiteral("STAGE-LEFT"));
    EXPECT_FALSE(E.MediaSync);
    EXPECT_EQ(E.DelayMS, 40);
    EXPECT_EQ(E.GetHeadsModeDescr(false), QStringLiteral("2-head (1, 3)"));
    EXPECT_EQ(Second.PrivateClient().GetHeadsCount(), 1);
    EXPECT_TRUE(Second.MultiheadPreview);
    // A head list that is no list of numbers leaves the heads empty.
    GlobalIni_WriteString(QStringLiteral("ZEL_LAN_SERVER_Client_0"), QStringLiteral("Heads"), QStringLiteral("1,x"));
    TFrame_ZELLANServer Third;
    Third.Initialize();
    ASSERT_EQ(Third.Clients().ClientsCount(), 1);
    // Not even the valid 1 in front is kept: the list counts as a whole or not at all.
    EXPECT_EQ(Third.Clients().Item(0)->GetHeadsCount(), 0);
    Third.DeInitialize();
    // Second is ended last, so whatever it does on the way out comes after Third has read the
    // changed entry.
    Second.DeInitialize();
}

}  // namespace
