#include "platform/PlatformThreads.h"

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

bool PlatformLowerCurrentThreadPriority(int Nice) {
    // On Linux the nice value belongs to the thread named by its id.
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, std::clamp(Nice, 1, 19)) == 0;
}
