// Timed mutexes made of a plain mutex and a condition variable. The
// standard library's timed mutexes wait for a steady-clock deadline with a
// call the thread sanitizer does not see, so each lock taken with a time-out
// looked like no lock at all; these wait on a condition variable instead,
// which every tool and the scheduler see as usual. Same interface as
// TZELTimedMutex / TZELRecursiveTimedMutex (lock_guard, unique_lock,
// try_lock_for, try_lock_until).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

template <bool Recursive>
class TZELBasicTimedMutex {
public:
    TZELBasicTimedMutex() = default;
    TZELBasicTimedMutex(const TZELBasicTimedMutex&) = delete;
    TZELBasicTimedMutex& operator=(const TZELBasicTimedMutex&) = delete;

    void lock() {
        std::unique_lock L(FState);
        if (TakeLocked()) return;
        ++FWaiters;
        FReleased.wait(L, [this] { return TakeLocked(); });
        --FWaiters;
    }
    bool try_lock() {
        std::lock_guard L(FState);
        return TakeLocked();
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& Wait) {
        return try_lock_until(std::chrono::steady_clock::now() + Wait);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& Deadline) {
        std::unique_lock L(FState);
        if (TakeLocked()) return true;
        ++FWaiters;
        const bool taken = FReleased.wait_until(L, Deadline, [this] { return TakeLocked(); });
        --FWaiters;
        return taken;
    }
    void unlock() {
        std::lock_guard L(FState);
        if (--FCount > 0) return;
        FOwner = std::thread::id();
        if (FWaiters > 0) FReleased.notify_one();
    }

private:
    // Under FState: takes the mutex when it is free (or, recursive, this
    // thread's already).
    bool TakeLocked() {
        const std::thread::id self = std::this_thread::get_id();
        if (FCount == 0) {
            FOwner = self;
            FCount = 1;
            return true;
        }
        if (Recursive && FOwner == self) {
            ++FCount;
            return true;
        }
        return false;
    }

    std::mutex FState;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    unsigned FCount = 0;
    unsigned FWaiters = 0;
};

using TZELTimedMutex = TZELBasicTimedMutex<false>;
using TZELRecursiveTimedMutex = TZELBasicTimedMutex<true>;
