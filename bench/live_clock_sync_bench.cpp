// Two instances' live clocks kept in step over a loopback link: a server
// clock and a client clock whose oscillator runs slightly fast. The client
// asks for the server's clock about once a second and jumps or corrects its
// rate; every millisecond both clocks are read at the same instant. After the
// client has settled, the error is recorded for the measured period and its
// distribution printed.
//
// The default start offset (5 s) is a freshly started client whose clock has
// nothing to do with the server's: it jumps to the server's position. A start
// offset within 2 s instead shows the rate steps catching up; they stop in a
// dead band of about +-3 ms (a difference of 2 ms or less, in whole ms, counts
// as in step).
//
//   live_clock_sync_bench [measured seconds = 10] [drift ppm = 50] [start offset ms = -5000]

#include "BenchPrograms.h"
#include "foundation/Global_Log.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InstanceLinkTypes.h"
#include "services/TransportServices.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace live_clock_sync_bench {
namespace {

using Clock = std::chrono::steady_clock;

// Real time in 100-ns units since the program started.
int64_t RefNow() {
    static const Clock::time_point Start = Clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Start).count() / 100;
}

// A free-running clock: base position plus elapsed time times its speed rate
// (and its oscillator's error); goes back to the server's rate when a
// correction's time-out has passed.
struct TBenchLiveClock {
    double Oscillator = 1.0;
    int64_t BasePos = 0;
    int64_t BaseTime = 0;
    double Rate = 1.0;
    double ServerRate = 1.0;
    int64_t ResyncTimeOut = 0;

    int64_t Position() const { return BasePos + int64_t(double(RefNow() - BaseTime) * Rate * Oscillator); }
    void SetPosition(int64_t P) {
        BasePos = P;
        BaseTime = RefNow();
    }
    void SetRate(double R) {
        SetPosition(Position());
        Rate = R;
    }
    void Idle() {
        if (ResyncTimeOut != 0 && GlobalGetTickCount() > ResyncTimeOut) {
            ResyncTimeOut = 0;
            SetRate(ServerRate);
        }
    }
};

TTransportServices ServicesOf(TBenchLiveClock& C) {
    TTransportServices S;
    S.LiveClockStreamCount = [] { return 1; };
    S.LiveClockStreamPosition = [&C](int) { return C.Position(); };
    S.SetLiveClockStreamPosition = [&C](int, int64_t P) { C.SetPosition(P); };
    S.LiveClockStreamSpeedRate = [&C](int) { return C.Rate; };
    S.SetLiveClockStreamSpeedRate = [&C](int, double R) { C.SetRate(R); };
    S.SetLiveClockStreamClientMode_ServerSpeedRate = [&C](int, double R) { C.ServerRate = R; };
    S.SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut = [&C](int, int64_t T) { C.ResyncTimeOut = T; };
    return S;
}

double Percentile(std::vector<double> V, double P) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t I = std::min(V.size() - 1, size_t(std::llround(P / 100.0 * double(V.size() - 1))));
    return V[I];
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int Seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const double DriftPPM = argc > 2 ? std::atof(argv[2]) : 50.0;
    const int StartOffsetMS = argc > 3 ? std::atoi(argv[3]) : -5000;
    const int SettleMS = 5000;

    TBenchLiveClock ServerClock, ClientClock;
    ClientClock.Oscillator = 1.0 + DriftPPM * 1e-6;
    ServerClock.SetPosition(600'000'000);
    ClientClock.SetPosition(600'000'000 + int64_t(StartOffsetMS) * 10000);
    const TTransportServices ServerServices = ServicesOf(ServerClock);
    const TTransportServices ClientServices = ServicesOf(ClientClock);

    // The two instances share this process, so each side's services are put
    // in place while that side works.
    TZEL_LANConnectionManager ServerManager, ClientManager;
    TSimpleTCPServer Server;
    TSimpleTCPClient Client;
    int Requests = 0, Evaluated = 0;

    TZELNetMessageReader ServerReader({{QStringLiteral("^Request_LiveClockStreamTimes="), true, [&](QString& P) {
                                            SetTransportServices(ServerServices);
                                            if (!Server.Connections().isEmpty())
                                                ServerManager.LiveClockStreams_SendSyncString(P,
                                                                                              Server.Connections()[0]);
                                        }}});
    TZELNetMessageReader ClientReader({{QStringLiteral("^Deliver_LiveClockStreamTimes="), true, [&](QString& P) {
                                            SetTransportServices(ClientServices);
                                            if (ClientManager.LiveClockStreams_EvaluateSyncString(P)) ++Evaluated;
                                        }}});
    Server.OnClientRead = [&](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) {
        ServerReader.AppendData(S.readAll());
    };
    Client.OnRead = [&](TCustomSimpleSocket*, QIODevice& S) { ClientReader.AppendData(S.readAll()); };
    Server.OnError = Client.OnError = [](TCustomSimpleSocket*, TSocketHandle, int, const QString& Msg) {
        std::fprintf(stderr, "socket error: %s\n", qPrintable(Msg));
    };

    Server.SetListen(true);  // port 0: the system picks one
    sockaddr_in A{};
    socklen_t L = sizeof(A);
    getsockname(int(Server.Socket()), reinterpret_cast<sockaddr*>(&A), &L);
    Client.SetHost(QStringLiteral("127.0.0.1"));
    Client.SetPort(ntohs(A.sin_port));
    Client.SetConnected(true);

    // The client's idle pass every 5 ms; samples every 1 ms.
    std::vector<double> Errors;
    std::vector<double> RoundTrips;
    const int64_t T0 = GlobalGetTickCount();
    QTimer Idle;
    Idle.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Idle, &QTimer::timeout, [&] {
        SetTransportServices(ClientServices);
        ClientClock.Idle();
        const QString Req = ClientManager.LiveClockStreams_CheckRequestSync(Client.Connected(), &Client);
        if (!Req.isEmpty()) {
            ++Requests;
            Client.Send(Req);
        }
    });
    Idle.start(5);
    int LastPing = -1;
    QTimer Sample;
    Sample.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Sample, &QTimer::timeout, [&] {
        const int64_t Elapsed = GlobalGetTickCount() - T0;
        if (Elapsed < SettleMS) return;
        if (Elapsed > SettleMS + Seconds * 1000) {
            App.quit();
            return;
        }
        const double E = double(ClientClock.Position() - ServerClock.Position()) / 10000.0;
        Errors.push_back(E);
        if (ClientManager.LiveClocksSync_Ping() != LastPing || RoundTrips.empty()) {
            LastPing = ClientManager.LiveClocksSync_Ping();
            RoundTrips.push_back(LastPing);
        }
    });
    Sample.start(1);
    App.exec();

    std::vector<double> Abs(Errors.size());
    std::transform(Errors.begin(), Errors.end(), Abs.begin(), [](double E) { return std::fabs(E); });
    const size_t Within = size_t(std::count_if(Abs.begin(), Abs.end(), [](double E) { return E <= 2.0; }));
    std::printf(
        "live-clock sync over loopback: %d s measured after %d ms settling, client oscillator %+.0f ppm, "
        "start offset %d ms\n",
        Seconds, SettleMS, DriftPPM, StartOffsetMS);
    std::printf("  requests %d, replies evaluated %d, samples %zu\n", Requests, Evaluated, Errors.size());
    std::printf("  error client-server (ms): min %.3f  p1 %.3f  p50 %.3f  p99 %.3f  max %.3f\n",
                Errors.empty() ? 0 : *std::min_element(Errors.begin(), Errors.end()), Percentile(Errors, 1),
                Percentile(Errors, 50), Percentile(Errors, 99),
                Errors.empty() ? 0 : *std::max_element(Errors.begin(), Errors.end()));
    std::printf("  |error| (ms): p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", Percentile(Abs, 50),
                Percentile(Abs, 90), Percentile(Abs, 99), Percentile(Abs, 99.9),
                Abs.empty() ? 0 : *std::max_element(Abs.begin(), Abs.end()));
    std::printf("  within 2 ms: %.2f %%   round trips seen (ms): max %.0f\n",
                Abs.empty() ? 0.0 : 100.0 * double(Within) / double(Abs.size()),
                RoundTrips.empty() ? 0.0 : *std::max_element(RoundTrips.begin(), RoundTrips.end()));
    return 0;
}

}  // namespace live_clock_sync_bench

ZEL_BENCH_PROGRAM(live_clock_sync_bench);
