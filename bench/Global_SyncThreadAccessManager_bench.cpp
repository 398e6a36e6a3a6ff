// Cost of the reader/writer lock: uncontested read and write entries, nested
// reads, and reads while other threads read too, each next to the same work
// on std::shared_mutex measured in the same run. The ratio lines are what the
// lock is judged by (read enter/leave: at most 1.2, write: at most 1.5).
#include "BenchPrograms.h"
#include "foundation/Global_SyncThreadAccessManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace Global_SyncThreadAccessManager_bench {
namespace {

// Nanoseconds per round: the best of a few runs, so a busy machine disturbs
// the figure less.
template <class F>
double measure(int threads, int rounds, F body) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) body();
            });
        for (auto& w : workers) w.join();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ns / rounds);
    }
    return best;
}

void report(const char* name, double lockNs, double baselineNs) {
    std::printf("%-36s %7.1f ns  std::shared_mutex %7.1f ns  ratio %.2f\n", name, lockNs, baselineNs,
                lockNs / baselineNs);
}

}  // namespace

int Main(int, char**) {
    constexpr int rounds = 2000000;
    TQMXMultiReadSingleWriteAccessSection section;
    std::shared_mutex baseline;

    const auto lockRead = [&] {
        section.Enter(cInfiniteWaitingTime);
        section.Leave();
    };
    const auto baseRead = [&] {
        baseline.lock_shared();
        baseline.unlock_shared();
    };
    report("read enter/leave", measure(1, rounds, lockRead), measure(1, rounds, baseRead));

    section.Enter(cInfiniteWaitingTime);
    const double nested = measure(1, rounds, lockRead);
    section.Leave();
    std::printf("%-36s %7.1f ns\n", "nested read enter/leave", nested);

    report("write enter/leave",
           measure(1, rounds,
                   [&] {
                       section.EnterForWriting(cInfiniteWaitingTime);
                       section.LeaveFromWriting();
                   }),
           measure(1, rounds, [&] {
               baseline.lock();
               baseline.unlock();
           }));
    report("read enter/leave, 4 readers", measure(4, rounds / 4, lockRead), measure(4, rounds / 4, baseRead));

    const double counter = measure(1, rounds, [] {
        ExclusiveCommandAccessCounter_Change(true);
        ExclusiveCommandAccessCounter_Change(false);
    });
    std::printf("%-36s %7.1f ns\n", "ExclusiveCommandAccessCounter_Change", counter);
    return 0;
}

}  // namespace Global_SyncThreadAccessManager_bench

ZEL_BENCH_PROGRAM(Global_SyncThreadAccessManager_bench);
