#pragma once
// A manual-reset event for the audio threads: stays set until reset, wakes
// every waiter. Wait answers whether the event was set within the time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TAudioEvent {
public:
    explicit TAudioEvent(bool InitiallySet = false) : FSet(InitiallySet) {}
    TAudioEvent(const TAudioEvent&) = delete;
    TAudioEvent& operator=(const TAudioEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Set already: its setting woke every waiter, and a wait begun
            // since returned at once.
            if (FSet) return;
            FSet = true;
        }
        FChanged.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(FMutex);
        FSet = false;
    }
    bool IsSet() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FSet;
    }
    // TimeOutMS: waiting time in ms (0: only look).
    bool Wait(uint32_t TimeOutMS) {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::milliseconds(TimeOutMS), [this] { return FSet; });
    }
    // Sleeps until the event is set, however long that takes.
    void WaitUntilSet() {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FSet; });
    }

private:
    // Guards FSet; FChanged waits on it.
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSet;
};
