/*
 * Keeps the priority class as one atomic value shared by the whole process and sets thread
 * priority through the nice value; neither affects the other.
 */
#include "timeline/GlobalMedia_Priority.h"

#include <atomic>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> g_priorityClass{NORMAL_PRIORITY_CLASS};
}

int GetProcessPriorityClass() { return g_priorityClass.load(); }

bool SetProcessPriorityClass(int PriorityClass) {
    switch (PriorityClass) {
        case NORMAL_PRIORITY_CLASS:
        case IDLE_PRIORITY_CLASS:
        case HIGH_PRIORITY_CLASS:
        case REALTIME_PRIORITY_CLASS:
            g_priorityClass.store(PriorityClass);
            return true;
        default:
            return false;
    }
}

void SetCurrentThreadPriority(TMediaThreadPriority Priority) {
    // On Linux, PRIO_PROCESS with a kernel thread id changes that one thread, not the whole
    // process.
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, Priority == mtpAboveNormal ? -1 : 0);
}
