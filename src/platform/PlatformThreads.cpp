#include "platform/PlatformThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

bool PlatformLowerCurrentThreadPriority(int Nice) {
    // On Linux the nice value belongs to the thread named by its id.
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, std::clamp(Nice, 1, 19)) == 0;
}

namespace {

id_t platformCurrentThreadId() { return static_cast<id_t>(::syscall(SYS_gettid)); }

// CAP_SYS_NICE in the effective set (read once: capabilities do not change
// while the program runs).
bool platformMayRaisePriorities() {
    static const bool allowed = [] {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (!status) return false;
        char line[256];
        unsigned long long effective = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "CapEff: %llx", &effective) == 1) {
                found = true;
                break;
            }
        std::fclose(status);
        constexpr int cCapSysNice = 23;
        return found && (effective >> cCapSysNice) & 1u;
    }();
    return allowed;
}

}  // namespace

bool PlatformSetCurrentThreadNice(int Nice) {
    return ::setpriority(PRIO_PROCESS, platformCurrentThreadId(), std::clamp(Nice, -20, 19)) == 0;
}

bool PlatformCurrentThreadMayTakeNice(int Nice) {
    Nice = std::clamp(Nice, -20, 19);
    if (platformMayRaisePriorities()) return true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) return false;
    // The limit is given as 20 - nice.
    return limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - Nice) <= limit.rlim_cur;
}

int PlatformCurrentThreadNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, platformCurrentThreadId());
    return errno == 0 ? nice : 0;
}
