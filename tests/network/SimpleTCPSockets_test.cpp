#include "network/SimpleTCPSockets.h"

#include "NetTestSupport.h"
#include "network/ZEL_LANConnectionManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHostInfo>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

using namespace nettest;

namespace {

int OpenFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

struct ErrorRecord {
    int Code = 0;
    QString Msg;
    TCustomSimpleSocket* Sender = nullptr;
};

// A server on a free loopback port and event counters of both sides.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        Server.OnError = [this](TCustomSimpleSocket* S, TSocketHandle, int Code, const QString& Msg) {
            ServerErrors.push_back({Code, Msg, S});
        };
        Server.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient*) { ++ClientsConnected; };
        Server.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient*) { ++ClientsDisconnected; };
        Server.OnClientRead = [this](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) {
            LargestRead = std::max(LargestRead, S.size());
            ServerReceived += S.readAll();
        };
        Port = StartServer(Server);
        ASSERT_TRUE(Server.Listen());
        ASSERT_NE(Port, 0);
    }

    void Wire(TSimpleTCPClient& C) {
        C.SetHost(QStringLiteral("127.0.0.1"));
        C.SetPort(Port);
        C.OnConnected = [this](TCustomSimpleSocket*) { ++Connected; };
        C.OnDisconnected = [this](TCustomSimpleSocket*) { ++Disconnected; };
        C.OnError = [this](TCustomSimpleSocket* S, TSocketHandle, int Code, const QString& Msg) {
            ClientErrors.push_back({Code, Msg, S});
        };
        C.OnRead = [this](TCustomSimpleSocket*, QIODevice& S) {
            LargestRead = std::max(LargestRead, S.size());
            ClientReceived += S.readAll();
        };
    }

    TSimpleTCPServer Server;
    quint16 Port = 0;
    int ClientsConnected = 0, ClientsDisconnected = 0, Connected = 0, Disconnected = 0;
    std::vector<ErrorRecord> ServerErrors, ClientErrors;
    QByteArray ServerReceived, ClientReceived;
    qint64 LargestRead = 0;
};

TEST_F(Loopback, ConnectsSendsBothWaysAndSeesThePeerClose) {
    auto* C = new TSimpleTCPClient;
    Wire(*C);
    C->SetConnected(true);
    EXPECT_TRUE(C->Connected());  // already while the connect is pending
    ASSERT_TRUE(WaitFor([&] { return Connected == 1 && ClientsConnected == 1; }));
    ASSERT_EQ(Server.Connections().size(), 1);
    EXPECT_EQ(Server.Connections()[0]->Host(), QStringLiteral("127.0.0.1"));

    EXPECT_EQ(C->Send("hello", 5), 5);
    ASSERT_TRUE(WaitFor([&] { return ServerReceived == "hello"; }));
    EXPECT_EQ(Server.Send(Server.Connections()[0], QStringLiteral("ab")), 4);  // UTF-16: two bytes a character
    ASSERT_TRUE(WaitFor([&] { return ClientReceived.size() == 4; }));
    EXPECT_EQ(ClientReceived, QByteArray("a\0b\0", 4));

    delete C;  // abrupt close from the client side
    ASSERT_TRUE(WaitFor([&] { return ClientsDisconnected == 1; }));
    EXPECT_TRUE(Server.Connections().isEmpty());
    EXPECT_TRUE(Server.Listen());
}

TEST_F(Loopback, AHandlerMayFreeItsOwnComponent) {
    auto* C = new TSimpleTCPClient;
    Wire(*C);
    bool Freed = false;
    C->OnRead = [&](TCustomSimpleSocket* Sender, QIODevice&) {
        Freed = true;
        delete Sender;  // the handler's own closure goes with it: nothing after this
    };
    C->SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
    Server.Send(Server.Connections()[0], "bye", 3);
    ASSERT_TRUE(WaitFor([&] { return Freed && ClientsDisconnected == 1; }));
    Spin(20);
}

TEST_F(Loopback, DataAvailableHandlerTakesTheReadInsteadOfOnClientRead) {
    int Announced = 0;
    QByteArray Taken;
    Server.OnClientDataAvailable = [&](TCustomSimpleSocket*, TSimpleTCPClient* Client, int Size) {
        Announced += Size;
        QByteArray Buf(Size, 0);
        const int N = Server.Receive(Client, Buf.data(), Size, false);
        Taken += Buf.left(N);
    };
    TSimpleTCPClient C;
    Wire(C);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
    C.Send("xyz", 3);
    ASSERT_TRUE(WaitFor([&] { return Taken == "xyz"; }));
    EXPECT_EQ(Announced, 3);
    EXPECT_TRUE(ServerReceived.isEmpty());
}

// A 10 MB message is far more than the socket takes at once: the rest leaves
// as the peer reads, in order, and a send made meanwhile is refused with
// "would block" instead of being mixed in.
TEST_F(Loopback, LargeSendIsCompletedNotTruncated) {
    TSimpleTCPClient C;
    Wire(C);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
    TSimpleTCPClient* Conn = Server.Connections()[0];

    QByteArray Big(10 * 1024 * 1024, 0);
    for (int i = 0; i < Big.size(); ++i) Big[i] = char((i * 7 + i / 4096) & 0xFF);
    EXPECT_EQ(Server.Send(Conn, Big.constData(), int(Big.size())), Big.size());
    EXPECT_GT(Conn->PendingSendBytes(), 0);

    EXPECT_EQ(Server.Send(Conn, "z", 1), 0);
    EXPECT_EQ(Server.LastSocketErrorCode(), WSAEWOULDBLOCK_CODE);
    EXPECT_TRUE(Server.SendingBLOCKED());
    EXPECT_TRUE(ServerErrors.empty());

    ASSERT_TRUE(WaitFor([&] { return ClientReceived.size() >= Big.size(); }, 20000));
    EXPECT_TRUE(ClientReceived == Big);
    EXPECT_EQ(Conn->PendingSendBytes(), 0);

    // The same from the client's side.
    EXPECT_EQ(C.Send(Big.constData(), int(Big.size())), Big.size());
    EXPECT_GT(C.PendingSendBytes(), 0);
    ASSERT_TRUE(WaitFor([&] { return ServerReceived.size() >= Big.size(); }, 20000));
    EXPECT_TRUE(ServerReceived == Big);
    EXPECT_EQ(C.PendingSendBytes(), 0);
    // Each read event took a bounded piece: a busy peer never holds the
    // event loop for long.
    EXPECT_LE(LargestRead, cSimpleTCPMaxReadPerEvent);
}

// A peer that resets its connection while a long reply still waits for it
// ends that connection, also on a component that has no error handler: the
// failed send is not raised out of the event loop.
TEST_F(Loopback, APeerResettingWhileASendWaitsEndsOnlyItsConnection) {
    Server.OnError = nullptr;
    const int Peer = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(Peer, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(Peer, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
    TSimpleTCPClient* Conn = Server.Connections()[0];
    const QByteArray Big(8 * 1024 * 1024, 'x');
    EXPECT_EQ(Server.Send(Conn, Big.constData(), int(Big.size())), Big.size());
    ASSERT_GT(Conn->PendingSendBytes(), 0);
    // Closing with unread data and no linger sends a reset.
    const linger NoLinger{1, 0};
    ::setsockopt(Peer, SOL_SOCKET, SO_LINGER, &NoLinger, sizeof(NoLinger));
    ::close(Peer);
    ASSERT_TRUE(WaitFor([&] { return ClientsDisconnected == 1; }));
    EXPECT_TRUE(Server.Connections().isEmpty());
    EXPECT_TRUE(Server.Listen());
    // Another peer is still served.
    TSimpleTCPClient C;
    Wire(C);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 2; }));
}

TEST(SimpleUDP, ServerReceivesDatagramsWithoutAConnection) {
    TSimpleTCPServer Server;
    Server.SetUDPSocket(true);
    Server.SetPort(FreePort());
    Server.SetListen(true);
    ASSERT_TRUE(Server.Listen());
    QByteArray Got;
    TSimpleTCPClient* From = reinterpret_cast<TSimpleTCPClient*>(1);
    Server.OnClientRead = [&](TCustomSimpleSocket*, TSimpleTCPClient* C, QIODevice& S) {
        From = C;
        Got += S.readAll();
    };
    const int S = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(Server.Port());
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(S, "ping", 4, 0, reinterpret_cast<sockaddr*>(&To), sizeof(To)), 4);
    ::close(S);
    ASSERT_TRUE(WaitFor([&] { return Got == "ping"; }));
    EXPECT_EQ(From, nullptr);
    EXPECT_TRUE(Server.Connections().isEmpty());
}

TEST_F(Loopback, AutoReconnectAfterTheServerDropsTheConnection) {
    TSimpleTCPClient C;
    Wire(C);
    C.SetAutoTryReconnect(true);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return Connected == 1; }));

    // The server restarts: the client sees the close once and connects anew.
    Server.SetListen(false);
    EXPECT_EQ(ClientsDisconnected, 1);
    Server.SetListen(true);
    ASSERT_TRUE(WaitFor([&] { return Connected == 2 && ClientsConnected == 2; }));
    EXPECT_EQ(Disconnected, 1);
    C.Send("again", 5);
    ASSERT_TRUE(WaitFor([&] { return ServerReceived == "again"; }));

    // Now nobody listens: one more disconnect, the refused attempt is
    // reported and no further attempt follows.
    Server.SetListen(false);
    ASSERT_TRUE(WaitFor([&] { return !ClientErrors.empty(); }));
    Spin(100);
    EXPECT_EQ(Disconnected, 3);  // the close, then the refused pending attempt
    ASSERT_EQ(ClientErrors.size(), 1u);
    EXPECT_EQ(ClientErrors[0].Code, WSAECONNREFUSED_CODE);
    EXPECT_TRUE(ClientErrors[0].Msg.endsWith(QStringLiteral("]: Connection refused")));
    EXPECT_FALSE(C.Connected());
    EXPECT_FALSE(C.ConditionallyConnected());
}

TEST_F(Loopback, RefusedAcceptNeverConnects) {
    int Destroyed = 0;
    Server.OnAccept = [](TCustomSimpleSocket*, TSimpleTCPClient*, bool& Accept) { Accept = false; };
    Server.OnDestroy = [&](TCustomSimpleSocket*, TSimpleTCPClient*) { ++Destroyed; };
    TSimpleTCPClient C;
    Wire(C);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return Destroyed == 2; }));  // by the server, then by the connection itself
    EXPECT_EQ(ClientsConnected, 0);
    EXPECT_TRUE(Server.Connections().isEmpty());
}

TEST_F(Loopback, HostNamesResolveIncludingThisMachinesOwnName) {
    for (const QString& Name : {QStringLiteral("localhost"), QHostInfo::localHostName()}) {
        if (ResolveHostIPv4(Name).isEmpty()) continue;  // the machine does not know its own name
        TSimpleTCPClient C;
        Wire(C);
        const int Before = ClientsConnected;
        C.SetHost(Name);
        C.SetConnected(true);
        EXPECT_TRUE(WaitFor([&] { return ClientsConnected == Before + 1; })) << Name.toStdString();
        EXPECT_EQ(C.ConnectionIP_resolved(), ResolveHostIPv4(Name));
        EXPECT_TRUE(ClientErrors.empty()) << Name.toStdString();
    }
}

TEST_F(Loopback, BadHostsEndTheAttemptWithAClearError) {
    TSimpleTCPClient C;
    Wire(C);
    C.SetHost(QStringLiteral("10.1.2.256"));
    C.SetConnected(true);
    ASSERT_EQ(ClientErrors.size(), 1u);
    EXPECT_EQ(ClientErrors[0].Code, WSAEFAULT_CODE);
    EXPECT_EQ(ClientErrors[0].Msg, QStringLiteral("[Host: 10.1.2.256  @IP: 10.1.2.256]: Bad address"));
    EXPECT_FALSE(C.Connected());
    EXPECT_EQ(C.Socket(), INVALID_SOCKET_HANDLE);

    C.SetHost(QStringLiteral("no-such-host.invalid"));
    C.SetConnected(true);
    ASSERT_EQ(ClientErrors.size(), 2u);
    EXPECT_EQ(ClientErrors[1].Code, WSAHOST_NOT_FOUND_CODE);
    EXPECT_FALSE(C.Connected());

    // Without an error handler the error is raised to the caller.
    TSimpleTCPClient Bare;
    Bare.SetHost(QStringLiteral("10.1.2.256"));
    EXPECT_THROW(Bare.SetConnected(true), ESimpleTCPClientException);
    TSimpleTCPClient NoHost;
    EXPECT_THROW(NoHost.SetConnected(true), ESimpleTCPClientException);
}

TEST_F(Loopback, FailedListenReleasesItsSocket) {
    TSimpleTCPServer Second;
    std::vector<int> Codes;
    Second.OnError = [&](TCustomSimpleSocket*, TSocketHandle, int Code, const QString&) { Codes.push_back(Code); };
    Second.SetPort(Port);  // taken by the fixture's server
    const int Before = OpenFileCount();
    Second.SetListen(true);
    EXPECT_FALSE(Second.Listen());
    ASSERT_EQ(Codes.size(), 1u);
    EXPECT_EQ(Codes[0], 10048);
    EXPECT_EQ(Second.Socket(), INVALID_SOCKET_HANDLE);
    EXPECT_EQ(OpenFileCount(), Before);
}

TEST_F(Loopback, FailedAcceptCreatesNoConnectionAndKeepsListening) {
    rlimit Old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Old), 0);
    TSimpleTCPClient C;
    Wire(C);
    // UndefinedBehaviorSanitizer checks the type of a polymorphic object the
    // first time it meets it, reading the object's memory through a pipe: at
    // the descriptor limit it cannot and takes a valid object for a wrong one.
    // The event loop's objects (the wake-up timer of the wait) are met here,
    // while descriptors are still free and before the connection waits.
    Spin(1);
    C.SetConnected(true);  // the system completes the connection in the backlog
    // No descriptor is left for the accepted socket: the limit is the lowest
    // free descriptor number.
    const int Lowest = ::dup(0);
    ::close(Lowest);
    rlimit Tight = Old;
    Tight.rlim_cur = rlim_t(Lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Tight), 0);
    const bool Reported = WaitFor([&] { return !ServerErrors.empty(); }, 2000);
    Spin(300);  // the accept is retried now and then, not at every pass
    setrlimit(RLIMIT_NOFILE, &Old);
    EXPECT_LE(ServerErrors.size(), 5u);
    ASSERT_TRUE(Reported);
    EXPECT_EQ(ServerErrors[0].Code, 10024);
    EXPECT_EQ(ClientsConnected, 0);
    EXPECT_TRUE(Server.Connections().isEmpty());
    EXPECT_TRUE(Server.Listen());
    // With descriptors again the waiting connection is taken.
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
}

TEST_F(Loopback, PortChangesAndBufferSizes) {
    EXPECT_THROW(Server.SetPort(FreePort()), ESimpleTCPClientException);

    TSimpleTCPClient C;
    Wire(C);
    C.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return ClientsConnected == 1; }));
    Server.SetAllowChangeHostAndPortOnConnection(true);
    const quint16 NewPort = FreePort();
    Server.SetPort(NewPort);
    EXPECT_TRUE(Server.Listen());
    EXPECT_EQ(BoundPort(Server.Socket()), NewPort);
    EXPECT_TRUE(Server.Connections().isEmpty());
    EXPECT_EQ(ClientsDisconnected, 1);

    // A server with connections stays a TCP server.
    TSimpleTCPClient D;
    Wire(D);
    D.SetPort(NewPort);
    D.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return Server.Connections().size() == 1; }));
    Server.SetUDPSocket(true);
    EXPECT_FALSE(Server.UDPSocket());

    TSimpleTCPServer S;
    S.SetSendBufferSize(8193);
    EXPECT_EQ(S.SendBufferSize(), 8192);
    EXPECT_GE(Server.SendBufferSize(), 8192);  // what the system granted, read back at listen
}

// A peer that answers at once: its first bytes are already waiting when the
// event loop learns that the connect completed. The connect event comes
// first, so a handler that starts a session on it keeps what was read.
TEST(SimpleTCPClientOrder, DataThatArriveWithTheConnectAreReadAfterTheConnectEvent) {
    const int Listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
    ASSERT_EQ(::listen(Listener, 4), 0);
    TSimpleTCPClient C;
    QStringList Events;
    C.SetHost(QStringLiteral("127.0.0.1"));
    C.SetPort(BoundPort(Listener));
    C.OnConnected = [&](TCustomSimpleSocket*) { Events << QStringLiteral("connected"); };
    C.OnRead = [&](TCustomSimpleSocket*, QIODevice& S) { Events << QString::fromLatin1(S.readAll()); };
    C.SetConnected(true);
    // The event loop does not run until the greeting has arrived.
    const int Peer = ::accept(Listener, nullptr, nullptr);
    ASSERT_GE(Peer, 0);
    ASSERT_EQ(::send(Peer, "hello", 5, 0), 5);
    ::usleep(20000);
    EXPECT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
    EXPECT_EQ(Events, QStringList({QStringLiteral("connected"), QStringLiteral("hello")}));
    ::close(Peer);
    ::close(Listener);
}

TEST(SimpleTCPSocketsText, ErrorTextsAndAddresses) {
    EXPECT_EQ(SocketErrorText(10061), QStringLiteral("Connection refused"));
    EXPECT_EQ(SocketErrorText(12345), QStringLiteral("Not a WinSock error ?"));
    EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(SocketErrorFromErrno(EAGAIN), 10035);
    EXPECT_EQ(InAddrToStr(htonl(0xC0A80102)), QStringLiteral("192.168.1.2"));
    TSimpleTCPClient C;
    C.SetHost(QStringLiteral("192.168.1.2"));
    EXPECT_EQ(C.IP(), 0xC0A80102u);
}

}  // namespace
