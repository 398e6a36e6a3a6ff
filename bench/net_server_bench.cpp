// The instance-link server's file upload over loopback against a plain socket
// copy of the same file, in the same run: a file (a warp preset, which the
// server serves to an identified client) goes once through the server to a
// client that identifies, asks for it and reads the file-transfer connection,
// and once through a bare blocking send loop. The receiver is the same
// blocking reader in both cases. Prints both throughputs and their ratio.
//
//   net_server_bench [megabytes = 200]

#include "BenchPrograms.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/Frame_ZELLANServer.h"
#include "network/SimpleTCPSockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace net_server_bench {
namespace {

const QString cBenchEnd = QStringLiteral("\u00B0||\u00B0");

QByteArray benchUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// Connects a blocking socket to 127.0.0.1:Port; -1 on failure.
int benchConnect(quint16 Port) {
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0) {
        ::close(S);
        return -1;
    }
    return S;
}

// Reads Total bytes from S; answers the seconds from the first byte's
// request (Start) to the last one.
void benchReceive(int S, int64_t Total, std::atomic<int64_t>& Received) {
    std::vector<char> Buffer(1 << 20);
    while (Received.load() < Total) {
        const ssize_t N = ::recv(S, Buffer.data(), Buffer.size(), 0);
        if (N <= 0) break;
        Received += N;
    }
}

// The plain copy: a listener, a blocking send loop of the file, the reader.
double benchPlainCopy(const QString& FileName, int64_t Total) {
    const int L = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(L, reinterpret_cast<sockaddr*>(&A), sizeof(A));
    ::listen(L, 1);
    socklen_t Len = sizeof(A);
    ::getsockname(L, reinterpret_cast<sockaddr*>(&A), &Len);
    const int C = benchConnect(ntohs(A.sin_port));
    const int S = ::accept(L, nullptr, nullptr);
    std::atomic<int64_t> Received{0};
    QElapsedTimer T;
    T.start();
    std::thread Reader(benchReceive, C, Total, std::ref(Received));
    QFile F(FileName);
    F.open(QIODevice::ReadOnly);
    std::vector<char> Block(256 * 1024);
    for (qint64 N; (N = F.read(Block.data(), qint64(Block.size()))) > 0;)
        for (qint64 Done = 0; Done < N;) {
            const ssize_t M = ::send(S, Block.data() + Done, size_t(N - Done), MSG_NOSIGNAL);
            if (M <= 0) break;
            Done += M;
        }
    Reader.join();
    const double Seconds = double(T.nsecsElapsed()) / 1e9;
    ::close(S);
    ::close(C);
    ::close(L);
    return Received.load() == Total ? Seconds : -1;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int Megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int64_t Total = int64_t(Megabytes) * 1024 * 1024;
    QTemporaryDir Dir;
    Path_Presets_Warp = Dir.filePath(QStringLiteral("Warp/"));
    QDir().mkpath(Path_Presets_Warp);
    const QString FileName = Path_Presets_Warp + QStringLiteral("bench.ZEL_WarpPreset");
    {
        QFile F(FileName);
        F.open(QIODevice::WriteOnly);
        QByteArray Block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < Block.size(); ++i) Block[i] = char(i * 31);
        for (int i = 0; i < Megabytes; ++i) F.write(Block);
    }
    GlobalFinishedInitialization.store(true);
    ApplicationFormClosed.store(false);

    // The server on a free loopback port pair, set up through its settings
    // (below the temporary folder; no link password).
    qputenv("MIREVO_DATA_ROOT", Dir.filePath(QStringLiteral("root")).toUtf8());
    quint16 Port = 0;
    for (quint16 P = 47700; P < 48000 && !Port; P += 2) {
        QTcpServer A, B;
        if (A.listen(QHostAddress::LocalHost, P) && B.listen(QHostAddress::LocalHost, quint16(P + 1))) Port = P;
    }
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(Port));
    TFrame_ZELLANServer Server;
    Server.Initialize();
    // Reading the settings set the data folders up: the file's folder is the
    // warp presets' one again.
    Path_Presets_Warp = Dir.filePath(QStringLiteral("Warp/"));
    if (!Server.Listening()) {
        std::fprintf(stderr, "net_server_bench: no free port\n");
        return 1;
    }
    QTimer Idle;
    QObject::connect(&Idle, &QTimer::timeout, [&] { Server.IdleAction(GlobalGetTickCount()); });
    Idle.start(5);

    // The client: identifies, opens its file-transfer connection, asks.
    QTcpSocket Cmd;
    QString Received;
    QByteArray Pending;
    QObject::connect(&Cmd, &QTcpSocket::readyRead, [&] {
        Pending += Cmd.readAll();
        const qsizetype Even = Pending.size() & ~qsizetype(1);
        Received += QString(reinterpret_cast<const QChar*>(Pending.constData()), Even / 2);
        Pending.remove(0, Even);
    });
    Cmd.connectToHost(QStringLiteral("127.0.0.1"), Server.Port());
    auto Until = [&](const std::function<bool()>& Condition) {
        QElapsedTimer W;
        W.start();
        while (!Condition() && W.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return Condition();
    };
    if (!Until([&] { return Received.contains(QStringLiteral("^RequestIdentification=")); })) {
        std::fprintf(stderr, "net_server_bench: no answer from the server: %s\n", qPrintable(Server.StatusText()));
        return 1;
    }
    Cmd.write(benchUtf16(QStringLiteral("^Identification=602;0123456789abcdef0123456789abcdef;") + cBenchEnd));
    if (!Until([&] { return Received.contains(QStringLiteral("^Authentification:602")); })) {
        std::fprintf(stderr, "net_server_bench: no answer from the server: %s\n", qPrintable(Server.StatusText()));
        return 1;
    }
    const int Stream = benchConnect(quint16(Server.Port() + 1));
    if (!Until([&] { return Server.Clients().Item(0) && Server.Clients().Item(0)->StreamingSocketConnected(); })) {
        std::fprintf(stderr, "net_server_bench: no file-transfer connection\n");
        return 1;
    }
    Cmd.write(benchUtf16(QStringLiteral("^RequestFile=") + FileName + cBenchEnd));
    if (!Until([&] { return Received.contains(QStringLiteral("^SendFile=")); })) {
        std::fprintf(stderr, "net_server_bench: no answer from the server: %s\n", qPrintable(Server.StatusText()));
        return 1;
    }

    std::atomic<int64_t> Got{0};
    QElapsedTimer T;
    T.start();
    std::thread Reader(benchReceive, Stream, Total, std::ref(Got));
    Cmd.write(benchUtf16(QStringLiteral("^SendFileSTART\u00B0")));
    Until([&] { return Got.load() >= Total; });
    const double ServerSeconds = double(T.nsecsElapsed()) / 1e9;
    if (Got.load() < Total) ::shutdown(Stream, SHUT_RDWR);
    Reader.join();
    ::close(Stream);
    const bool Complete = Got.load() == Total;

    const double PlainSeconds = benchPlainCopy(FileName, Total);
    const double ServerMBs = Megabytes / ServerSeconds, PlainMBs = Megabytes / PlainSeconds;
    std::printf("instance-link server upload of %d MB over loopback: %.3f s (%.0f MB/s)%s\n", Megabytes, ServerSeconds,
                ServerMBs, Complete ? "" : " INCOMPLETE");
    std::printf("plain socket copy of the same file:              %.3f s (%.0f MB/s)\n", PlainSeconds, PlainMBs);
    std::printf("ratio server / plain copy: %.0f %%\n", 100.0 * ServerMBs / PlainMBs);
    return Complete ? 0 : 1;
}

}  // namespace net_server_bench

ZEL_BENCH_PROGRAM(net_server_bench);
