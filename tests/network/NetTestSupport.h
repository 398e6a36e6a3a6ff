#pragma once
// Loopback helpers of the network tests.

#include "network/SimpleTCPSockets.h"
#include "support/TestEvents.h"

#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>

namespace nettest {

// Runs the event loop until Condition holds or TimeoutMS passed.
inline bool WaitFor(const std::function<bool()>& Condition, int TimeoutMS = zeltest::SanitizerScaledMs(5000)) {
    return zeltest::WaitUntil(Condition, TimeoutMS);
}

// Runs the event loop for about MS milliseconds.
inline void Spin(int MS) { zeltest::RunEventsFor(MS); }

// The local port a socket is bound to.
inline quint16 BoundPort(TSocketHandle Socket) {
    sockaddr_in A{};
    socklen_t L = sizeof(A);
    if (getsockname(int(Socket), reinterpret_cast<sockaddr*>(&A), &L) != 0) return 0;
    return ntohs(A.sin_port);
}

// A port nobody listens on right now.
inline quint16 FreePort() {
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A));
    const quint16 P = BoundPort(S);
    ::close(S);
    return P;
}

// A port that nobody listens on right now, nor on the next one, on any
// address (the link server's main and streaming ports); 0 if none is found.
inline quint16 FreePortPair() {
    for (int Attempt = 0; Attempt < 50; ++Attempt) {
        QTcpServer First, Next;
        if (!First.listen(QHostAddress::Any, 0) || First.serverPort() == 65535) continue;
        if (Next.listen(QHostAddress::Any, quint16(First.serverPort() + 1))) return First.serverPort();
    }
    return 0;
}

// A listening server on a free port of 127.0.0.1 (all interfaces). Another
// program may take the free port before the server binds it: then another
// port is tried.
inline quint16 StartServer(TSimpleTCPServer& Server) {
    for (int Try = 0; Try < 20 && !Server.Listen(); ++Try) {
        Server.SetPort(FreePort());
        try {
            Server.SetListen(true);
        } catch (const ESimpleTCPClientException&) {
        }
    }
    return BoundPort(Server.Socket());
}

}  // namespace nettest
