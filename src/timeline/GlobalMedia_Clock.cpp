#include "timeline/GlobalMedia_Clock.h"

#include "foundation/Global_Log.h"

#include <chrono>
#include <ctime>

int64_t TMasterMediaClock::TickCountMS() { return GlobalGetTickCount(); }

int64_t TMasterMediaClock::RefTime() { return GlobalGetRefTime(); }

void TMasterMediaClock::SleepUntil(int64_t Deadline) {
    // The reference time runs with the monotonic clock: the deadline there is
    // the same distance ahead.
    const int64_t ahead = Deadline - RefTime();
    if (ahead <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ahead * 100);
    std::unique_lock<std::mutex> lock(FLock);
    FWake.wait_until(lock, until, [this] { return FWokenUp || FNudged; });
    FNudged = false;
}

void TMasterMediaClock::WakeUp() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWokenUp = true;
    }
    FWake.notify_all();
}

void TMasterMediaClock::Nudge() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FNudged = true;
    }
    FWake.notify_all();
}

bool MediaTimer_BeginPeriod(unsigned PeriodMS) {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
    const int64_t resolutionNS = int64_t(res.tv_sec) * 1000000000LL + res.tv_nsec;
    return resolutionNS <= int64_t(PeriodMS) * 1000000LL;
}
