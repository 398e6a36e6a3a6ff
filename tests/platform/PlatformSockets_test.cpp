#include "platform/PlatformSockets.h"
#include "platform/PlatformThreads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

// A connection over loopback from 127.0.0.2: the client end and the
// server's end, as accept hands it out.
struct TLoopbackConnection {
    int Listener = -1, Client = -1, Server = -1;
    TLoopbackConnection() {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
        EXPECT_EQ(::listen(Listener, 4), 0);
        socklen_t length = sizeof(at);
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&at), &length);
        Client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        EXPECT_EQ(::bind(Client, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
        EXPECT_EQ(::connect(Client, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
        Server = ::accept(Listener, nullptr, nullptr);
        EXPECT_GE(Server, 0);
    }
    ~TLoopbackConnection() {
        for (int d : {Listener, Client, Server})
            if (d >= 0) ::close(d);
    }
};

TEST(PlatformSockets, PeerAddressOfAConnectionAndOfNone) {
    TLoopbackConnection c;
    EXPECT_EQ(PlatformSocketPeerAddress(c.Server), QByteArray("\x7f\x00\x00\x02", 4));
    // A listening socket has no peer, a closed descriptor is none.
    EXPECT_TRUE(PlatformSocketPeerAddress(c.Listener).isEmpty());
    EXPECT_TRUE(PlatformSocketPeerAddress(-1).isEmpty());
}

TEST(PlatformSockets, SendAndCloseHandsTheAnswerOnAndEndsTheConnection) {
    TLoopbackConnection c;
    PlatformSendAndCloseSocket(c.Server, "busy");
    c.Server = -1;  // closed by the call
    char buffer[16] = {};
    ASSERT_EQ(::recv(c.Client, buffer, sizeof(buffer), MSG_WAITALL), 4);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("busy"));
    EXPECT_EQ(::recv(c.Client, buffer, sizeof(buffer), 0), 0);  // the end of the connection
}

TEST(PlatformSockets, ReceiveNowTakesWhatWaitsAndTellsTheEnd) {
    TLoopbackConnection c;
    char buffer[8] = {};
    EXPECT_EQ(PlatformReceiveNow(c.Server, buffer, sizeof(buffer)), 0);  // nothing waits: no wait either
    // On loopback what is sent is in the peer's socket when the call returns.
    ASSERT_EQ(::send(c.Client, "GET / HTTP", 10, 0), 10);
    EXPECT_EQ(PlatformReceiveNow(c.Server, buffer, sizeof(buffer)), 8);  // at most what fits
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("GET / HT"));
    ::close(c.Client);
    c.Client = -1;
    EXPECT_EQ(PlatformReceiveNow(c.Server, buffer, sizeof(buffer)), 2);  // what came before the end
    EXPECT_EQ(PlatformReceiveNow(c.Server, buffer, sizeof(buffer)), -1);
}

TEST(PlatformThreads, LoweringAThreadLeavesTheOthers) {
    const auto nice = [] { return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); };
    const int mine = nice();
    int lowered = -100;
    std::thread worker([&] {
        EXPECT_TRUE(PlatformLowerCurrentThreadPriority(10));
        lowered = nice();
    });
    worker.join();
    EXPECT_EQ(lowered, std::max(mine, 10));
    EXPECT_EQ(nice(), mine);
}

}  // namespace
