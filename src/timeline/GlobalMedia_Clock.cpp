#include "timeline/GlobalMedia_Clock.h"

#include "foundation/Global_Log.h"

#include <chrono>
#include <cmath>
#include <ctime>

int64_t ScreenRefreshAt(int64_t TimeMS, double Hz) { return int64_t(std::floor(double(TimeMS) * Hz / 1000.0)); }

int64_t NextScreenRefreshTime(int64_t TimeMS, double Hz) {
    const int64_t next = int64_t(std::ceil(double(ScreenRefreshAt(TimeMS, Hz) + 1) * 1000.0 / Hz));
    // The rounding never answers a time whose refresh is the current one.
    return ScreenRefreshAt(next, Hz) > ScreenRefreshAt(TimeMS, Hz) ? next : next + 1;
}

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
        // A nudge not taken up yet woke the sleeper already (or its next
        // sleep ends at once).
        if (FNudged) return;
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
