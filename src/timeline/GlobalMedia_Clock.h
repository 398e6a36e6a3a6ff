#pragma once
// The time source of the transport. The program runs the transport on the
// master clock; a test hands in a clock of its own and drives it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The number of the refresh of a screen at Hz that the master-clock time
// TimeMS falls into (counted from time 0), and the time the next one begins.
int64_t ScreenRefreshAt(int64_t TimeMS, double Hz);
int64_t NextScreenRefreshTime(int64_t TimeMS, double Hz);

class TMediaClock {
public:
    virtual ~TMediaClock() = default;
    // Master-clock time in milliseconds.
    virtual int64_t TickCountMS() = 0;
    // Elapsed time in 100-ns units.
    virtual int64_t RefTime() = 0;
    // The calling thread waits until RefTime() reaches Deadline (100-ns
    // units), or until WakeUp. A deadline already past returns at once.
    // Sleeping to deadlines, not for durations, keeps a periodic loop on its
    // period: the time a pass takes and the wake-up latency do not add up.
    virtual void SleepUntil(int64_t Deadline) = 0;
    // Ends every current and later Sleep at once (the clock thread is ending).
    virtual void WakeUp() = 0;
    // Ends the current Sleep (or, when none runs, the next one) at once, one
    // time: the sleeper looks at its work again (the status changed).
    virtual void Nudge() {}
};

// The program's clock: GlobalGetTickCount and GlobalGetRefTime.
class TMasterMediaClock final : public TMediaClock {
public:
    int64_t TickCountMS() override;
    int64_t RefTime() override;
    void SleepUntil(int64_t Deadline) override;
    void WakeUp() override;
    void Nudge() override;

private:
    // Guards FWokenUp; FWake waits on it.
    std::mutex FLock;
    std::condition_variable FWake;
    bool FWokenUp = false;
    bool FNudged = false;
};

// Timer resolution: a request for a period of PeriodMS is granted when the
// system's monotonic clock resolves at least that finely.
bool MediaTimer_BeginPeriod(unsigned PeriodMS);
