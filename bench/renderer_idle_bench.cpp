// The cost of a stopped renderer without a device: wake-ups a second and CPU
// share of this process while its main thread runs a 10 Hz idle pass, first
// without a renderer, then with one (its render, loader and releaser threads,
// and its initialisation retried from the idle pass every 2 s as in the
// program), both measured in the same run.
//
//   renderer_idle_bench [seconds per phase, default 10]

#include "BenchPrograms.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace renderer_idle_bench {
namespace {

struct TThreadSample {
    QString Name;
    int64_t CpuNs = 0;
    int64_t Wakeups = 0;
};

std::map<int, TThreadSample> sampleThreads() {
    std::map<int, TThreadSample> threads;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = QStringLiteral("/proc/self/task/") + tid;
        QFile stat(base + QStringLiteral("/schedstat")), status(base + QStringLiteral("/status")),
            comm(base + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        TThreadSample s;
        s.Name = QString::fromUtf8(comm.readAll()).trimmed();
        s.CpuNs = QString::fromUtf8(stat.readAll()).split(u' ').value(0).toLongLong();
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) s.Wakeups = line.mid(24).trimmed().toLongLong();
        threads[tid.toInt()] = s;
    }
    return threads;
}

struct TPhase {
    double WakeupsPerSecond = 0;
    double CpuPercent = 0;
    std::map<QString, double> ThreadWakeups;
};

// Runs the 10 Hz idle pass for Seconds and measures the whole process.
TPhase measure(double Seconds, const std::function<void()>& IdlePass) {
    const auto before = sampleThreads();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(Seconds)) {
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
        if (IdlePass) IdlePass();
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = sampleThreads();
    TPhase phase;
    int64_t cpu = 0, wakeups = 0;
    for (const auto& [tid, s] : after) {
        const auto was = before.find(tid);
        const int64_t dCpu = s.CpuNs - (was != before.end() ? was->second.CpuNs : 0);
        const int64_t dWake = s.Wakeups - (was != before.end() ? was->second.Wakeups : 0);
        cpu += dCpu;
        wakeups += dWake;
        phase.ThreadWakeups[s.Name] += double(dWake) / elapsed;
    }
    phase.WakeupsPerSecond = double(wakeups) / elapsed;
    phase.CpuPercent = double(cpu) / 1e9 / elapsed * 100.0;
    return phase;
}

void quietLog(const QString&, bool, const QString&, bool) {}

}  // namespace

int Main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.path().toUtf8());
    SetGlobalLogCallback(&quietLog);
    RegisterCurrentThreadName(QStringLiteral("main"));
    ApplicationFormClosed.store(false);

    const TPhase without = measure(seconds, {});
    TQMX_RendererEnvironment environment;
    environment.CreatePresetManagers = false;
    auto renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, std::move(environment));
    TQMX_D3D_Renderer* r = renderer.get();
    // The renderer's threads have started and parked on their events.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const TPhase with = measure(seconds, [r] { r->IdleAction(GlobalGetTickCount()); });
    const int runs = r->GlobalInitializationsCount();
    renderer.reset();
    ApplicationFormClosed.store(true);

    std::printf("renderer_idle_bench: %.0f s each, 10 Hz idle pass on the main thread\n", seconds);
    std::printf("  without a renderer: %.1f wake-ups/s, %.2f %% CPU\n", without.WakeupsPerSecond, without.CpuPercent);
    std::printf("  stopped renderer:   %.1f wake-ups/s, %.2f %% CPU (%d initialisation runs)\n", with.WakeupsPerSecond,
                with.CpuPercent, runs);
    for (const auto& [name, rate] : with.ThreadWakeups)
        std::printf("    thread \"%s\": %.1f wake-ups/s\n", qPrintable(name), rate);
    std::printf("  the renderer adds %.1f wake-ups/s and %.2f %% CPU\n",
                with.WakeupsPerSecond - without.WakeupsPerSecond, with.CpuPercent - without.CpuPercent);
    return 0;
}

}  // namespace renderer_idle_bench

ZEL_BENCH_PROGRAM(renderer_idle_bench);
