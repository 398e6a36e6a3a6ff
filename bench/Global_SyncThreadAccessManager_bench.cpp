// Cost of the reader/writer lock: uncontested read and write entries, nested
// reads, and reads while other threads read too.
#include "foundation/Global_SyncThreadAccessManager.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

template <class F>
void measure(const char* name, int threads, int rounds, F body) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) body();
        });
    for (auto& w : workers) w.join();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-40s %8.1f ns per round (%d thread%s)\n", name, ns / rounds, threads, threads == 1 ? "" : "s");
}

}  // namespace

int main() {
    constexpr int rounds = 1000000;
    TQMXMultiReadSingleWriteAccessSection section;

    measure("Enter/Leave", 1, rounds, [&] {
        section.Enter(cInfiniteWaitingTime);
        section.Leave();
    });
    section.Enter(cInfiniteWaitingTime);
    measure("nested Enter/Leave", 1, rounds, [&] {
        section.Enter(cInfiniteWaitingTime);
        section.Leave();
    });
    section.Leave();
    measure("EnterForWriting/LeaveFromWriting", 1, rounds, [&] {
        section.EnterForWriting(cInfiniteWaitingTime);
        section.LeaveFromWriting();
    });
    measure("Enter/Leave, readers side by side", 4, rounds / 4, [&] {
        section.Enter(cInfiniteWaitingTime);
        section.Leave();
    });
    measure("ExclusiveCommandAccessCounter_Change", 1, rounds, [] {
        ExclusiveCommandAccessCounter_Change(true);
        ExclusiveCommandAccessCounter_Change(false);
    });
    return 0;
}
