#pragma once
// How much longer than on an idle machine a test may wait for slow work: the
// program runs several times slower under AddressSanitizer or
// ThreadSanitizer, and every process is slower on a machine busier than it
// has cores. Waits still end as soon as what they wait for has happened.

#include <algorithm>
#include <cstdio>
#include <thread>

namespace zeltest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// Ms, or six times that under a sanitizer.
constexpr int SanitizerScaledMs(int Ms) { return kSanitizerBuild ? 6 * Ms : Ms; }

// 1 on an idle machine, 1 + the processes that want a core per core while it
// is busy (the larger of the last minute's load average and the processes
// runnable right now, which a burst of new work shows at once); at most 8.
inline double MachineLoadFactor() {
    double average = 0;
    int running = 0, total = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %*f %*f %d/%d", &average, &running, &total) < 1) average = 0;
        std::fclose(f);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The process reading the file is one of the runnable ones.
    const double busy = std::max(average, double(running - 1));
    return std::clamp(1.0 + busy / double(cores), 1.0, 8.0);
}

// No wait lasts longer, however busy the machine: a test that waits in vain
// fails with what it saw before ctest's timeout (300 s, 1800 s under a
// sanitizer) ends it without a word.
inline constexpr int kLongestWaitMs = SanitizerScaledMs(240000);

// The longest wait for slow work that takes Ms on an idle machine.
inline int SlowWorkMs(int Ms) {
    return int(std::min<double>(kLongestWaitMs, SanitizerScaledMs(Ms) * MachineLoadFactor()));
}

}  // namespace zeltest
