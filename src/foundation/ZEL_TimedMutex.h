// Timed mutexes made of a plain mutex and a condition variable. The
// standard library's timed mutexes wait for a steady-clock deadline with a
// call the thread sanitizer does not see, so each lock taken with a time-out
// looked like no lock at all; these wait on a condition variable instead,
// which every tool and the scheduler see as usual. Same interface as
// TZELTimedMutex / TZELRecursiveTimedMutex (lock_guard, unique_lock,
// try_lock_for, try_lock_until).
//
// They are fair to waiters: while a thread waits, a thread that comes anew
// (the one that just unlocked, say, going round its loop) queues behind it
// instead of taking the mutex first, so a thread that unlocks and locks again
// at once cannot starve another one's timed wait.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

template <bool Recursive>
class TZELBasicTimedMutex {
public:
    TZELBasicTimedMutex() = default;
    TZELBasicTimedMutex(const TZELBasicTimedMutex&) = delete;
    TZELBasicTimedMutex& operator=(const TZELBasicTimedMutex&) = delete;

    void lock() {
        std::unique_lock L(FState);
        if (TakeUnlessQueued()) return;
        const uint64_t Ticket = FNextTicket++;
        FReleased.wait(L, [&] { return TakeOnTurn(Ticket); });
    }
    bool try_lock() {
        std::lock_guard L(FState);
        return TakeUnlessQueued();
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& Wait) {
        return try_lock_until(std::chrono::steady_clock::now() + Wait);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& Deadline) {
        std::unique_lock L(FState);
        if (TakeUnlessQueued()) return true;
        const uint64_t Ticket = FNextTicket++;
        if (FReleased.wait_until(L, Deadline, [&] { return TakeOnTurn(Ticket); })) return true;
        // Gone from the queue: the turn passes over this ticket.
        if (FServing == Ticket) {
            ++FServing;
            SkipAbandoned();
            FReleased.notify_all();
        } else {
            FAbandoned.push_back(Ticket);
        }
        return false;
    }
    void unlock() {
        std::lock_guard L(FState);
        if (--FCount > 0) return;
        FOwner = std::thread::id();
        if (FServing != FNextTicket) FReleased.notify_all();
    }

private:
    // Under FState: a recursive owner always enters again; anyone else takes
    // a free mutex only when nobody queues for it.
    bool TakeUnlessQueued() {
        const std::thread::id self = std::this_thread::get_id();
        if (Recursive && FCount > 0 && FOwner == self) {
            ++FCount;
            return true;
        }
        if (FCount > 0 || FServing != FNextTicket) return false;
        FOwner = self;
        FCount = 1;
        return true;
    }
    // Under FState: the queued thread holding Ticket takes the free mutex
    // when its turn has come (waiters are served in the order they came).
    bool TakeOnTurn(uint64_t Ticket) {
        SkipAbandoned();
        if (FCount > 0 || FServing != Ticket) return false;
        ++FServing;
        FOwner = std::this_thread::get_id();
        FCount = 1;
        return true;
    }
    void SkipAbandoned() {
        for (auto it = std::find(FAbandoned.begin(), FAbandoned.end(), FServing); it != FAbandoned.end();
             it = std::find(FAbandoned.begin(), FAbandoned.end(), FServing)) {
            FAbandoned.erase(it);
            ++FServing;
        }
    }

    // Guards the owner and the ticket counters; FReleased waits on it.
    std::mutex FState;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    unsigned FCount = 0;
    // The queue: tickets drawn by waiters, the one whose turn it is, and
    // those of waiters that gave up before their turn.
    uint64_t FNextTicket = 0;
    uint64_t FServing = 0;
    std::vector<uint64_t> FAbandoned;
};

using TZELTimedMutex = TZELBasicTimedMutex<false>;
using TZELRecursiveTimedMutex = TZELBasicTimedMutex<true>;
