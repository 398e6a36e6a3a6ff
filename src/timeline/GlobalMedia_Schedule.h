#pragma once
// Wake-ups for threads: when the play position reaches a value, or when the
// master clock reaches a time.

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A manual-reset event a waiting thread blocks on.
class TSheduleWaitEvent {
public:
    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // Waits up to TimeOutMS (negative: not at all); true when set.
    bool WaitFor(int TimeOutMS);

private:
    // Guards FSet; FChanged waits on it.
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet = false;
};

// Null: no event.
using TSheduleEventHandle = std::shared_ptr<TSheduleWaitEvent>;

// The key of an event handle in the list of waiting events.
QString SheduleEventID(const TSheduleEventHandle& Handle);

class TTimeSheduleEvent {
public:
    TTimeSheduleEvent(int64_t WakeUpTime, TSheduleEventHandle aEventHandle, std::function<void()> aEventProc)
        : TheID(SheduleEventID(aEventHandle)),
          TheEvent(std::move(aEventHandle)),
          TheTime(WakeUpTime),
          TheEventProc(std::move(aEventProc)) {}

    QString TheID;
    TSheduleEventHandle TheEvent;
    int64_t TheTime;
    std::function<void()> TheEventProc;
    bool EventRemovedFromList = false;
};

// The transport's waiting events and the system-time slot.
struct TSheduleEventState {
    // Guards the next-frame event and its time.
    std::mutex Mirevo_NextFrame_CS;
    TSheduleEventHandle Mirevo_NextFrameEvent;
    int64_t Mirevo_NextFrameTime = 0;
    // Guards the play-position events and the check's state. Recursive:
    // WaitFor_PlayPositionForSheduleEvent calls RemoveAndFreePlayPositionSheduleEvent under it.
    std::recursive_mutex FPlaypositionSheduleEventList_CS;
    bool FWithinCheckPlayPositionForSheduleEvents = false;
    int FPlayPositionSheduleEventCheckCurrentIndex = 0;
    // Sorted by TheID; the list does not own the events.
    std::vector<TTimeSheduleEvent*> FPlaypositionSheduleEventList;
    int FPlaypositionSheduleEventDynamicRunAheadOffset = 0;
};
