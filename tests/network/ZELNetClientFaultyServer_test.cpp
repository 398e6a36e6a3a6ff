// The instance-link client against faulty or hostile servers on loopback: a
// stray byte, a server that never reads, a flood of file names.

#include "ZELNetClientFixture.h"

#include <fcntl.h>
#include <unistd.h>

using namespace nettest;

namespace {

// A listener that accepts one connection and never reads from it; its
// receive buffer is small, so the client's bytes back up at once.
class TNeverReadingServer {
public:
    TNeverReadingServer() {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int Small = 4096;
        ::setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &Small, sizeof(Small));
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0 && ::listen(FListener, 4) == 0)
            Port = BoundPort(FListener);
    }
    ~TNeverReadingServer() {
        if (Peer >= 0) ::close(Peer);
        ::close(FListener);
    }
    bool Accept() {
        if (Peer < 0) Peer = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return Peer >= 0;
    }
    // Reads what is waiting; true once the client has closed the connection.
    bool DrainSeesClose() {
        char Buf[65536];
        for (;;) {
            const ssize_t N = ::recv(Peer, Buf, sizeof(Buf), 0);
            if (N == 0) return true;
            if (N < 0) return errno != EAGAIN && errno != EINTR;
        }
    }

    quint16 Port = 0;
    int Peer = -1;

private:
    int FListener = -1;
};

// Takes the file-transfer port of the test server away: the port stays bound
// without listening, so a connection to it is refused and no other program
// can listen on it meanwhile.
class TRefusingPort {
public:
    explicit TRefusingPort(quint16 Port) {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_ANY);
        A.sin_port = htons(Port);
        Bound = ::bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0;
    }
    ~TRefusingPort() { ::close(FSocket); }
    bool Bound = false;

private:
    int FSocket = -1;
};

}  // namespace

// One stray byte must not shift the characters of the next connection: a
// reconnect starts reading afresh.
TEST_F(NetClient, StrayByteDoesNotOutliveTheConnection) {
    IdentifyOnTheCommandConnection();
    // A message the client answers, then a single byte: the byte waits in the
    // client for its partner.
    const QString Ask = QStringLiteral("^RequestClientName") + cDeg;
    QByteArray Bytes(reinterpret_cast<const char*>(Ask.utf16()), Ask.size() * 2);
    Bytes.append('x');
    Server.Cmd.Send(Server.CmdConn, Bytes.constData(), int(Bytes.size()));
    ASSERT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^SendClientName=")); }));

    // Applying the host again resets the connection; the server identifies
    // the client again on the new one.
    Client->SetHost(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(Client->Identified());
    EXPECT_TRUE(Run([&] { return Client->Identified(); }, 15000)) << Client->StatusCaption().toStdString();
}

// A server that takes nothing: the send queue stays bounded and the
// connection is reset with a log line.
TEST_F(NetClient, SendQueueIsBoundedWhenTheServerNeverReads) {
    TNeverReadingServer Silent;
    ASSERT_NE(Silent.Port, 0);
    GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Port"), QString::number(Silent.Port));
    ASSERT_TRUE(Run([&] { return Client->CommandSocket()->Connected() && Silent.Accept(); }));

    const QString Message = QStringLiteral("^SendClientStatusInfos=") + QString(16 * 1024, QLatin1Char('m')) + cEnd;
    const QString Full = QStringLiteral("Send queue full (");
    // Eight times the limit at most; each pass offers one more message.
    const qsizetype Offers = 8 * cZELNetClientMaxSendQueueBytes / (Message.size() * 2);
    qsizetype Offered = 0;
    EXPECT_TRUE(Run([&] {
        if (Offered < Offers && Client->CommandSocket()->Connected()) {
            Client->SendCommandString(Message);
            ++Offered;
        }
        return Logged(Full) || Offered >= Offers;
    }));
    ASSERT_TRUE(Logged(Full)) << Offered << " messages offered";
    EXPECT_TRUE(Run([&] { return Silent.DrainSeesClose(); })) << "the client closed the connection";
}

// Twenty thousand names to check arrive in one go: each is added without
// going over the list, so the reads are taken at once.
TEST_F(NetClient, ManyFileNamesToCheckAreTakenAtOnce) {
    // No file-transfer connection: the names stay on the list.
    Server.Stream.SetListen(false);
    TRefusingPort Refusing(quint16(Server.Port + 1));
    ASSERT_TRUE(Refusing.Bound);
    IdentifyOnTheCommandConnection();
    constexpr int cNames = 20000;
    QString Flood;
    for (int i = cNames - 1; i >= 0; --i) {
        const QString Name = QStringLiteral("D:\\Media\\clip_%1.mp4").arg((i * 7919) % cNames, 5, 10, QLatin1Char('0'));
        Flood += QStringLiteral("^AddFileToSyncList=") + Name + cEnd;
        // Every tenth name comes again in other case: listed once.
        if (i % 10 == 0) Flood += QStringLiteral("^AddFileToSyncList=") + Name.toUpper() + cEnd;
    }
    Flood += QStringLiteral("^RequestClientName") + cDeg;
    Server.Send(Flood);
    ASSERT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^SendClientName=")); }))
        << Client->FilesToCheckCount() << " names taken";
    EXPECT_EQ(Client->FilesToCheckCount(), cNames);
}

// A file-transfer connection that is only being attempted is no connection:
// no name is taken off the list to be checked before it is up, and none is
// lost when the attempt is refused.
TEST_F(NetClient, NoNameIsCheckedWhileTheFileTransferConnectionIsRefused) {
    Server.Stream.SetListen(false);
    TRefusingPort Refusing(quint16(Server.Port + 1));
    ASSERT_TRUE(Refusing.Bound);
    IdentifyOnTheCommandConnection();
    QString Names;
    for (int i = 0; i < 5; ++i) Names += QStringLiteral("^AddFileToSyncList=D:\\Media\\clip_%1.mp4").arg(i) + cEnd;
    Server.Send(Names);
    ASSERT_TRUE(Run([&] { return Client->FilesToCheckCount() == 5; }));
    // An attempt of the reconnect machine, refused.
    const auto Attempts = [] {
        return zeltest::LogCapture::Texts().filter(QStringLiteral("Reconnecting streaming client...")).size();
    };
    ASSERT_TRUE(Run([&] { return Attempts() >= 1; }));
    RunFor(50);
    EXPECT_EQ(Client->FilesToCheckCount(), 5);
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("^RequestFileInfos=")));
}

// A hostile server costs the client a bounded log, a bounded message and no
// deep folders: long lines are cut and counted, an endless message is
// dropped at the limit, a name too deep is refused before anything is made.
TEST_F(NetClient, AHostileServerGetsABoundedLogNoEndlessMessageAndNoDeepFolders) {
    IdentifyOnTheCommandConnection();
    const QString Quoted = QStringLiteral("Received multicast connection data: [");
    QString Long;
    constexpr int cMessages = 4 * cZELNetClientServerLinesPerSecond;
    for (int i = 0; i < cMessages; ++i)
        Long += QStringLiteral("^DeliverInteractivityServerConnectionData=") + QString(5000, QLatin1Char('m')) + cEnd;
    Long += QStringLiteral("^RequestClientName") + cDeg;
    Server.Send(Long);
    ASSERT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^SendClientName=")); }));
    const QStringList Lines = zeltest::LogCapture::Texts().filter(Quoted);
    EXPECT_GT(Lines.size(), 0);
    // The server's share of lines a second (the reading may span two seconds).
    EXPECT_LE(Lines.size(), 2 * cZELNetClientServerLinesPerSecond);
    for (const QString& L : Lines) EXPECT_LT(L.size(), 500);

    // Longer than the limit without an end: dropped with a line, read on (a
    // second later: the server's lines of this second are spent).
    RunFor(1100);
    Server.Received.clear();
    Server.Send(QStringLiteral("^SendStatus=3;0") +
                QString(int(cZELNetClientMaxInputBytes / 2) + 1000, QLatin1Char('x')));
    EXPECT_TRUE(Run([&] {
        return Logged(QStringLiteral("bytes without a complete message (limit ") +
                      QString::number(cZELNetClientMaxInputBytes) + QStringLiteral(" bytes)"));
    }));
    Server.Send(QStringLiteral("^RequestClientName") + cDeg);
    EXPECT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^SendClientName=")); }));

    // A file in place whose name is 2000 folders deep.
    RunFor(1100);
    const QByteArray Content("[Warp]\nA=1");
    const QString Deep = QStringLiteral("/") + QStringLiteral("a/").repeated(2000) + QStringLiteral("x.txt");
    Server.Send(QStringLiteral("^SendStringFileInPlace=") + QString::number(Content.size()) + ";" + Deep + ";" +
                QString(reinterpret_cast<const QChar*>(Content.constData()), Content.size() / 2) + cEnd);
    EXPECT_TRUE(Run([&] { return Logged(QStringLiteral("Refused file name from the server [/a/a/a/")); }));
    EXPECT_FALSE(QFileInfo::exists(Path_ClientProjects + QStringLiteral("/a")));
}

// A server flooding messages is read a bounded share at a time: the
// client's reading pauses once a window's bytes are read, and goes on.
TEST_F(NetClient, AFloodingServerIsReadABudgetAtATime) {
    IdentifyOnTheCommandConnection();
    const qsizetype Before = Server.Received.count(QStringLiteral("^SendPing="));
    const QString One = QStringLiteral("^RequestPing=1") + cEnd;
    const int Pings = int(4 * 1024 * 1024 / (One.size() * 2));
    Server.Send(One.repeated(Pings - 1) + QStringLiteral("^RequestPing=last") + cEnd);
    ASSERT_TRUE(Run([&] { return Server.Received.count(QStringLiteral("^SendPing=")) > Before; }));
    QElapsedTimer Clock;
    Clock.start();
    RunFor(500);
    const qsizetype Windows = Clock.elapsed() / cZELNetClientReadWindowMS + 2;
    const qsizetype Answered = Server.Received.count(QStringLiteral("^SendPing=")) - Before;
    EXPECT_LE(Answered, Windows * (cZELNetClientReadBytesPerWindow + cZELNetClientMaxReadPerEvent) / (One.size() * 2))
        << Clock.elapsed() << " ms";
    EXPECT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral(";last") + cEnd); }, 15000));
    EXPECT_TRUE(Client->CommandSocket()->Connected());
}
