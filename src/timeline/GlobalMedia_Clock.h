#pragma once
// The time source of the transport. The program runs the transport on the
// master clock; a test hands in a clock of its own and drives it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TMediaClock {
public:
    virtual ~TMediaClock() = default;
    // Master-clock time in milliseconds.
    virtual int64_t TickCountMS() = 0;
    // Elapsed time in 100-ns units.
    virtual int64_t RefTime() = 0;
    // The calling thread waits MS milliseconds, or until WakeUp.
    virtual void Sleep(int MS) = 0;
    // Ends every current and later Sleep at once (the clock thread is ending).
    virtual void WakeUp() = 0;
};

// The program's clock: GlobalGetTickCount and GlobalGetRefTime.
class TMasterMediaClock final : public TMediaClock {
public:
    int64_t TickCountMS() override;
    int64_t RefTime() override;
    void Sleep(int MS) override;
    void WakeUp() override;

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FWokenUp = false;
};

// Timer resolution: a request for a period of PeriodMS is granted when the
// system's monotonic clock resolves at least that finely.
bool MediaTimer_BeginPeriod(unsigned PeriodMS);
