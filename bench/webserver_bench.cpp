// The web server on loopback.
//   webserver_bench page <html file> [seconds = 3] [connections = 8]
//       requests per second for the start page (keep-alive connections, one
//       client thread each), in three rounds of a third of the time; with
//       ZEL_NGINX_PORT set, the same client loads that port before each
//       round, and the best of each side and their ratio are printed.
//   webserver_bench state [clients = 100] [rounds = 200]
//       time from a state change (one channel pass) until the last of the
//       WebSocket clients received it.
// Output lines start with "result".

#include "BenchPrograms.h"
#include "foundation/Global_Log.h"
#include "services/MainWindowServices.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace webserver_bench {
namespace {

using Clock = std::chrono::steady_clock;

// Keep-alive GET / on one connection until the deadline (connecting again
// when the server closes it); counts full answers.
void LoadOneConnection(quint16 Port, Clock::time_point End, std::atomic<long>& Count);
void LoadConnection(quint16 Port, Clock::time_point End, std::atomic<long>& Count) {
    while (Clock::now() < End) LoadOneConnection(Port, End, Count);
}
void LoadOneConnection(quint16 Port, Clock::time_point End, std::atomic<long>& Count) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    char chunk[65536];
    while (Clock::now() < End) {
        if (::send(fd, request.data(), request.size(), 0) <= 0) break;
        // Read one answer: head, then Content-Length bytes.
        size_t need = 0;
        bool done = false;
        while (!done) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            buffer.append(chunk, size_t(n));
            const size_t head = buffer.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            if (need == 0) {
                std::string lower = buffer.substr(0, head);
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                const size_t at = lower.find("content-length:");
                need = head + 4 + (at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15)));
            }
            if (buffer.size() >= need) {
                buffer.erase(0, need);
                done = true;
            }
        }
        ++Count;
    }
    ::close(fd);
}

double RequestsPerSecond(quint16 Port, double Seconds, int Connections) {
    std::atomic<long> count{0};
    const auto end = Clock::now() + std::chrono::milliseconds(int(Seconds * 1000));
    std::vector<std::thread> threads;
    for (int i = 0; i < Connections; ++i) threads.emplace_back(LoadConnection, Port, end, std::ref(count));
    for (auto& t : threads) t.join();
    return double(count.load()) / Seconds;
}

int PageBench(const QString& Page, double Seconds, int Connections) {
    TZEL_HTTP_Server server;
    server.Page = Page;
    server.Port = QStringLiteral("0");
    server.Interface = QStringLiteral("127.0.0.1");
    if (!server.SetEnabled(true)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.LastStartError));
        return 1;
    }
    const quint16 port = server.ServerPort();
    const bool withNginx = qEnvironmentVariableIsSet("ZEL_NGINX_PORT");
    const quint16 nginxPort = quint16(qEnvironmentVariableIntValue("ZEL_NGINX_PORT"));
    // Three rounds, the two servers in turn, each the best of its rounds: a
    // load that other programs put on the machine for a while meets both.
    double nginx = 0, ours = 0;
    for (int round = 0; round < 3; ++round) {
        const double theirs = withNginx ? RequestsPerSecond(nginxPort, Seconds / 3, Connections) : 0.0;
        double mine = 0;
        // The server runs in an event loop that sleeps while nothing comes,
        // as in the program.
        QEventLoop loop;
        std::thread load([&] {
            mine = RequestsPerSecond(port, Seconds / 3, Connections);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        load.join();
        std::printf("round %d page_rps=%.0f nginx_rps=%.0f\n", round + 1, mine, theirs);
        nginx = std::max(nginx, theirs);
        ours = std::max(ours, mine);
    }
    std::printf("result page_rps=%.0f nginx_rps=%.0f ratio=%.3f connections=%d\n", ours, nginx,
                nginx > 0 ? ours / nginx : 0.0, Connections);
    return 0;
}

// WebSocket clients on plain sockets in a thread of their own, so that the
// server's thread only serves. The server admits a bounded number of
// WebSockets per peer address, so the clients come from several loopback
// addresses (127.0.0.2 on), cPerAddress each, as clients of a show network
// come from their own machines.
class TClients {
public:
    static constexpr int cPerAddress = 10;
    std::atomic<int> Received{0};
    std::atomic<int64_t> LastNs{0};
    std::atomic<int> Subscribed{0};

    ~TClients() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        for (const TClient& C : FClients) ::close(C.Fd);
    }
    void Open(quint16 Port, int Count) {
        for (int i = 0; i < Count; ++i) {
            const int fd = ConnectFrom(Port, htonl(INADDR_LOOPBACK + 1 + uint32_t(i / cPerAddress)));
            if (fd >= 0) FClients.push_back({fd, {}});
        }
        FThread = std::thread([this] { Run(); });
    }

private:
    struct TClient {
        int Fd;
        std::string In;
        bool Upgraded = false;
    };
    static int ConnectFrom(quint16 Port, uint32_t Source) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Source;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string hello =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != ssize_t(hello.size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // A masked text frame (clients must mask; a zero mask keeps the bytes).
    static void SendText(int Fd, const std::string& Text) {
        std::string f;
        f += char(0x81);
        f += char(0x80 | Text.size());
        f.append(4, '\0');
        f += Text;
        ::send(Fd, f.data(), f.size(), MSG_NOSIGNAL);
    }
    // Takes the complete frames off In and counts each text naming "idle".
    void Frames(TClient& C) {
        for (;;) {
            if (C.In.size() < 2) return;
            const auto b = reinterpret_cast<const unsigned char*>(C.In.data());
            size_t len = b[1] & 0x7F, head = 2;
            if (len == 126) {
                if (C.In.size() < 4) return;
                len = size_t(b[2]) << 8 | b[3];
                head = 4;
            } else if (len == 127) {
                if (C.In.size() < 10) return;
                len = 0;
                for (int k = 0; k < 8; ++k) len = len << 8 | b[2 + k];
                head = 10;
            }
            if (C.In.size() < head + len) return;
            if ((b[0] & 0x0F) == 1 && len > 0 && C.In.find("\"idle\"", head) < head + len) {
                LastNs.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
                ++Received;
            }
            C.In.erase(0, head + len);
        }
    }
    void Run() {
        std::vector<pollfd> fds;
        for (const TClient& C : FClients) fds.push_back({C.Fd, POLLIN, 0});
        char buf[65536];
        while (!FStop) {
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                TClient& C = FClients[i];
                const ssize_t n = ::recv(C.Fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    fds[i].fd = -1;
                    continue;
                }
                C.In.append(buf, size_t(n));
                if (!C.Upgraded) {
                    const size_t end = C.In.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    C.Upgraded = true;
                    C.In.erase(0, end + 4);
                    SendText(C.Fd, R"({"jsonrpc":"2.0","method":"sgc@subscribe","params":{"channel":"idle"}})");
                    ++Subscribed;
                }
                Frames(C);
            }
        }
    }

    std::vector<TClient> FClients;
    std::thread FThread;
    std::atomic<bool> FStop{false};
};

int StateBench(int Clients, int Rounds) {
    QString idle = QStringLiteral("0");
    TMainWindowServices services = MainWindowServices();
    services.IdleFreqText = [&idle] { return idle; };
    SetMainWindowServices(services);
    TZEL_HTTP_Server server;
    server.Port = QStringLiteral("0");
    server.Interface = QStringLiteral("127.0.0.1");
    if (!server.SetEnabled(true)) return 1;
    server.ChannelPass();

    auto clients = std::make_unique<TClients>();
    clients->Open(server.ServerPort(), Clients);
    const auto waitUntil = [](const std::function<bool()>& F, int MS) {
        const auto end = Clock::now() + std::chrono::milliseconds(MS);
        while (!F() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return F();
    };
    // Every client subscribed: one complete pass reaches them all.
    waitUntil([&] { return server.ConnectionCount() == Clients; }, 10000);
    waitUntil([] { return false; }, 300);
    server.ChannelPass();
    waitUntil([&] { return clients->Received.load() >= Clients; }, 5000);

    std::vector<double> ms;
    for (int r = 0; r < Rounds; ++r) {
        clients->Received.store(0);
        idle = QString::number(r + 1);
        const auto t0 = Clock::now();
        server.ChannelPass();
        if (!waitUntil([&] { return clients->Received.load() >= Clients; }, 2000)) break;
        const int64_t last = clients->LastNs.load();
        ms.push_back(
            double(last - std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()) / 1e6);
    }
    clients.reset();
    if (ms.empty()) {
        std::printf("result state_clients=%d rounds=0 (clients did not receive)\n", Clients);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("result state_clients=%d rounds=%zu median_ms=%.3f p95_ms=%.3f max_ms=%.3f\n", Clients, ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return 0;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("state");
    if (mode == QStringLiteral("page") && argc > 2)
        return PageBench(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atof(argv[3]) : 3.0,
                         argc > 4 ? std::atoi(argv[4]) : 8);
    return StateBench(argc > 2 ? std::atoi(argv[2]) : 100, argc > 3 ? std::atoi(argv[3]) : 200);
}

}  // namespace webserver_bench

ZEL_BENCH_PROGRAM(webserver_bench);
