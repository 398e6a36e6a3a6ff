#pragma once

// A small HTTP server on the loopback address for tests of network sources.

#include <QByteArray>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace zeltest {

// An HTTP server on 127.0.0.1 that answers every request with Body or the
// byte range asked for; while Silent, it accepts a request and never
// answers it (the connection stays open until the server ends). While
// RefusedSeeks is above 0, a request for a range that does not start at
// the beginning (a seek) is answered "404 Not Found" and counted down
// (-1: every one).
class TTestHttpServer {
public:
    TTestHttpServer(QByteArray Body, bool SilentAtFirst) : Silent(SilentAtFirst), FBody(std::move(Body)) {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        listen(FSocket, 8);
        FThread = std::thread([this] { Serve(); });
    }
    ~TTestHttpServer() {
        FStop = true;
        FThread.join();
        for (int c : FOpen) close(c);
        close(FSocket);
    }
    int Port = 0;
    std::atomic<int> Requests{0};
    std::atomic<bool> Silent;
    std::atomic<int> RefusedSeeks{0};

private:
    void Serve() {
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept(FSocket, nullptr, nullptr);
            if (c < 0) continue;
            ++Requests;
            if (Silent) {
                FOpen.push_back(c);
                continue;
            }
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            // Byte ranges as a web server answers them (the player seeks).
            qsizetype from = 0;
            const qsizetype at = request.indexOf("Range: bytes=");
            if (at >= 0) from = std::min<qsizetype>(request.mid(at + 13).split('-').first().toLongLong(), FBody.size());
            if (from > 0 && RefusedSeeks.load() != 0) {
                if (RefusedSeeks.load() > 0) --RefusedSeeks;
                SendAll(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                close(c);
                continue;
            }
            const QByteArray part = FBody.mid(from);
            const QByteArray head =
                (at >= 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                               QByteArray::number(FBody.size() - 1) + "/" + QByteArray::number(FBody.size()) + "\r\n"
                         : QByteArray("HTTP/1.1 200 OK\r\n")) +
                "Accept-Ranges: bytes\r\nContent-Type: video/webm\r\nContent-Length: " +
                QByteArray::number(part.size()) + "\r\nConnection: close\r\n\r\n";
            SendAll(c, head + part);
            close(c);
        }
    }
    static void SendAll(int Socket, const QByteArray& All) {
        for (qsizetype sent = 0; sent < All.size();) {
            const ssize_t n = send(Socket, All.constData() + sent, size_t(All.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
    }
    QByteArray FBody;
    int FSocket = -1;
    std::vector<int> FOpen;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace zeltest
