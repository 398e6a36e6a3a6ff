// The web server on loopback.
//   webserver_bench page <html file> [seconds = 3] [connections = 8]
//       requests per second for the start page (keep-alive connections, one
//       client thread each); with ZEL_NGINX_PORT set, the same client first
//       loads that port for the same time, and the ratio is printed.
//   webserver_bench state [clients = 100] [rounds = 200]
//       time from a state change (one channel pass) until the last of the
//       WebSocket clients received it.
// Output lines start with "result".

#include "BenchPrograms.h"
#include "foundation/Global_Log.h"
#include "webserver/WebServer_Services.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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
    double nginx = 0;
    if (qEnvironmentVariableIsSet("ZEL_NGINX_PORT"))
        nginx = RequestsPerSecond(quint16(qEnvironmentVariableIntValue("ZEL_NGINX_PORT")), Seconds, Connections);
    double ours = 0;
    std::atomic<bool> done{false};
    std::thread load([&] {
        ours = RequestsPerSecond(port, Seconds, Connections);
        done = true;
    });
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    load.join();
    std::printf("result page_rps=%.0f nginx_rps=%.0f ratio=%.3f connections=%d\n", ours, nginx,
                nginx > 0 ? ours / nginx : 0.0, Connections);
    return 0;
}

// Clients live in their own thread so that the server's thread only serves.
class TClients : public QObject {
public:
    std::atomic<int> Received{0};
    std::atomic<int64_t> LastNs{0};
    void Open(quint16 Port, int Count) {
        for (int i = 0; i < Count; ++i) {
            auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(s, &QWebSocket::connected, s, [s] {
                s->sendTextMessage(
                    QStringLiteral(R"({"jsonrpc":"2.0","method":"sgc@subscribe","params":{"channel":"idle"}})"));
            });
            connect(s, &QWebSocket::textMessageReceived, s, [this](const QString& T) {
                if (!T.contains(QStringLiteral("\"idle\""))) return;
                LastNs.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
                ++Received;
            });
            s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Port)));
        }
    }
};

int StateBench(int Clients, int Rounds) {
    QString idle = QStringLiteral("0");
    TWebServerServices services;
    services.IdleFreqText = [&idle] { return idle; };
    SetWebServerServices(services);
    TZEL_HTTP_Server server;
    server.Port = QStringLiteral("0");
    server.Interface = QStringLiteral("127.0.0.1");
    if (!server.SetEnabled(true)) return 1;
    server.ChannelPass();

    QThread thread;
    thread.start();
    auto* clients = new TClients;
    clients->moveToThread(&thread);
    const quint16 port = server.ServerPort();
    QMetaObject::invokeMethod(clients, [clients, port, Clients] { clients->Open(port, Clients); });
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
    thread.quit();
    thread.wait();
    delete clients;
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
