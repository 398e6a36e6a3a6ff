// Play-position and system-time wake-ups of the transport.

#include "timeline/GlobalMedia_Manager.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <stdexcept>

void TSheduleWaitEvent::SetEvent() {
    {
        // Setting the flag under the lock keeps a waiter that has just found it false from missing
        // the notification that follows.
        std::lock_guard<std::mutex> lock(FLock);
        FSet = true;
    }
    FChanged.notify_all();
}

void TSheduleWaitEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FLock);
    FSet = false;
}

bool TSheduleWaitEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSet;
}

bool TSheduleWaitEvent::WaitFor(int TimeOutMS) {
    std::unique_lock<std::mutex> lock(FLock);
    // A negative timeout only polls. Otherwise the predicate absorbs spurious wake-ups, and a
    // successful wait leaves the flag set until ResetEvent.
    if (TimeOutMS < 0) return FSet;
    return FChanged.wait_for(lock, std::chrono::milliseconds(TimeOutMS), [this] { return FSet; });
}

QString SheduleEventID(const TSheduleEventHandle& Handle) {
    // The ID is the object's address as decimal text, so copies of one handle share an ID and all
    // null handles give "-1".
    return Handle ? QString::number(quintptr(Handle.get())) : QStringLiteral("-1");
}

namespace {

auto SheduleEventLowerBound(std::vector<TTimeSheduleEvent*>& List, const QString& ID) {
    // The binary search needs the list sorted by TheID as text, where "10" comes before "9"; new
    // events must therefore go in at the position returned here.
    return std::lower_bound(List.begin(), List.end(), ID,
                            [](const TTimeSheduleEvent* E, const QString& Key) { return E->TheID < Key; });
}

}  // namespace

bool TGlobalMediaManager::SystemTimeSheduleEventWaiting() const {
    auto& state = const_cast<TSheduleEventState&>(FShedule);
    std::lock_guard<std::mutex> lock(state.Mirevo_NextFrame_CS);
    return bool(state.Mirevo_NextFrameEvent);
}

int TGlobalMediaManager::PlaypositionSheduleEventCount() const {
    auto& state = const_cast<TSheduleEventState&>(FShedule);
    std::lock_guard<std::recursive_mutex> lock(state.FPlaypositionSheduleEventList_CS);
    return int(state.FPlaypositionSheduleEventList.size());
}

// True means the position was reached or the handle was signalled in time. GivenEvent carries the
// registration between calls: null registers a new event and hands it to the caller, non-null
// reuses it.
bool TGlobalMediaManager::WaitFor_PlayPositionForSheduleEvent(int64_t WakeUpTime, int WaitingTime, int MinSleepTime,
                                                              const TSheduleEventHandle& aEventHandle,
                                                              const std::function<void()>& aEventProc,
                                                              TTimeSheduleEvent*& GivenEvent,
                                                              bool ClearEventIfWaitedSuccessfully) {
    // An event that a check pass has fired counts as reached, even if the play position has since
    // moved back.
    if (GivenEvent && GivenEvent->EventRemovedFromList) return true;

    if (PlayPosition() < WakeUpTime) {
        {
            std::lock_guard<std::recursive_mutex> lock(FShedule.FPlaypositionSheduleEventList_CS);
            if (GivenEvent) {
                // The list is ordered by ID and not by time, so a new time needs no re-sorting.
                GivenEvent->TheTime = WakeUpTime;
            } else {
                auto& list = FShedule.FPlaypositionSheduleEventList;
                auto event = std::make_unique<TTimeSheduleEvent>(WakeUpTime, aEventHandle, aEventProc);
                auto at = SheduleEventLowerBound(list, event->TheID);
                if (at != list.end() && (*at)->TheID == event->TheID)
                    throw std::runtime_error("String list does not allow duplicates");
                // Ownership is released only after the insert, so an exception up to here frees
                // the new event.
                list.insert(at, event.get());
                GivenEvent = event.release();
            }
        }
        // A moving transport's clock thread ticks every millisecond from now.
        FClock->Nudge();
        const TSheduleEventHandle handle = GivenEvent->TheEvent;
        // Without a handle or with a negative waiting time the call only registers. The wait below
        // runs without the list lock, which the check pass needs to fire the event.
        if (!handle || WaitingTime < 0) return false;
        const bool signalled = handle->WaitFor(WaitingTime);
        // The handle can also be signalled from elsewhere while the event is still listed;
        // deleting it then would leave a dangling pointer in the list.
        if (signalled && ClearEventIfWaitedSuccessfully && GivenEvent->EventRemovedFromList) {
            delete GivenEvent;
            GivenEvent = nullptr;
        }
        return signalled;
    }

    {
        std::lock_guard<std::recursive_mutex> lock(FShedule.FPlaypositionSheduleEventList_CS);
        // The position is already reached, so a listed event is dropped without running its
        // callback and only the handle is signalled. The nested call locks the list again, which
        // the recursive mutex permits.
        if (GivenEvent && !GivenEvent->EventRemovedFromList) {
            RemoveAndFreePlayPositionSheduleEvent(GivenEvent);
        } else if (GivenEvent && ClearEventIfWaitedSuccessfully) {
            delete GivenEvent;
            GivenEvent = nullptr;
        }
        if (aEventHandle) aEventHandle->SetEvent();
    }
    if (MinSleepTime >= 0) QThread::msleep(unsigned(MinSleepTime));
    return true;
}

// Fires each event whose time is reached: at position 1000, times 990 and 1000 fire and 1010
// stays. If a callback sets an offset of 20, the rescan fires 1010 too, since 1010 <= 1020.
void TGlobalMediaManager::CheckPlayPositionForSheduleEvents(int64_t aPlayPosition) {
    std::lock_guard<std::recursive_mutex> lock(FShedule.FPlaypositionSheduleEventList_CS);
    auto& list = FShedule.FPlaypositionSheduleEventList;
    FShedule.FWithinCheckPlayPositionForSheduleEvents = true;
    FShedule.FPlaypositionSheduleEventDynamicRunAheadOffset = 0;
    FShedule.FPlayPositionSheduleEventCheckCurrentIndex = int(list.size()) - 1;
    while (FShedule.FPlayPositionSheduleEventCheckCurrentIndex >= 0) {
        const int i = FShedule.FPlayPositionSheduleEventCheckCurrentIndex;
        // A callback may have removed other events, so the index is brought back into the
        // shortened list.
        if (i >= int(list.size())) {
            FShedule.FPlayPositionSheduleEventCheckCurrentIndex = int(list.size()) - 1;
            continue;
        }
        TTimeSheduleEvent* event = list[size_t(i)];
        // Stepping down before the callback runs preserves a restart index that the callback sets.
        --FShedule.FPlayPositionSheduleEventCheckCurrentIndex;
        if (event->TheTime > aPlayPosition + FShedule.FPlaypositionSheduleEventDynamicRunAheadOffset) continue;
        list.erase(list.begin() + i);
        if (!event->EventRemovedFromList) {
            event->EventRemovedFromList = true;
            // A standard exception is logged, so the handle is still signalled and the remaining
            // events are still checked.
            try {
                if (event->TheEventProc) event->TheEventProc();
            } catch (const std::exception& e) {
                Log(QStringLiteral("CheckPlayPositionForSheduleEvents exception: ") + QString::fromUtf8(e.what()));
            }
            // Signalling after the callback means a waiter woken here finds the callback's work
            // done.
            if (event->TheEvent) event->TheEvent->SetEvent();
        }
    }
    FShedule.FWithinCheckPlayPositionForSheduleEvents = false;
}

void TGlobalMediaManager::StartDynamicOffsetForActualPlayPositionSheduleEvent(int OffsetTime) {
    std::lock_guard<std::recursive_mutex> lock(FShedule.FPlaypositionSheduleEventList_CS);
    // Takes effect only from a callback of the running pass; another thread blocks on the lock
    // until the pass has ended. Once a non-zero offset is set, later requests in that pass are
    // ignored.
    if (!FShedule.FWithinCheckPlayPositionForSheduleEvents ||
        FShedule.FPlaypositionSheduleEventDynamicRunAheadOffset != 0)
        return;
    FShedule.FPlaypositionSheduleEventDynamicRunAheadOffset = OffsetTime;
    FShedule.FPlayPositionSheduleEventCheckCurrentIndex = int(FShedule.FPlaypositionSheduleEventList.size()) - 1;
}

void TGlobalMediaManager::RemoveAndFreePlayPositionSheduleEvent(TTimeSheduleEvent*& GivenEvent) {
    if (!GivenEvent) return;
    {
        std::lock_guard<std::recursive_mutex> lock(FShedule.FPlaypositionSheduleEventList_CS);
        auto& list = FShedule.FPlaypositionSheduleEventList;
        auto at = SheduleEventLowerBound(list, GivenEvent->TheID);
        // Comparing the pointer spares a different event with the same ID. A fired event has
        // already left the list and is only deleted.
        if (at != list.end() && *at == GivenEvent) list.erase(at);
    }
    delete GivenEvent;
    GivenEvent = nullptr;
}

bool TGlobalMediaManager::WaitFor_SystemTimeForSheduleEvent(int64_t WakeUpTime, int WaitingTime,
                                                            const TSheduleEventHandle& aEventHandle) {
    if (WaitingTime < 0 || !aEventHandle) return false;
    if (WakeUpTime <= FClock->TickCountMS()) {
        aEventHandle->SetEvent();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(FShedule.Mirevo_NextFrame_CS);
        // There is a single slot, so a new request replaces a pending one, whose handle the check
        // then no longer signals.
        FShedule.Mirevo_NextFrameEvent = aEventHandle;
        FShedule.Mirevo_NextFrameTime = WakeUpTime;
        // Resetting under the lock that the check also takes keeps the reset from wiping out a
        // signal for this request.
        aEventHandle->ResetEvent();
    }
    FClock->Nudge();
    // After a timeout the request stays in the slot and can still signal the handle later.
    return aEventHandle->WaitFor(WaitingTime);
}

void TGlobalMediaManager::CheckSystemTimeForSheduleEvents() {
    std::lock_guard<std::mutex> lock(FShedule.Mirevo_NextFrame_CS);
    if (!FShedule.Mirevo_NextFrameEvent || MediaClockTimeMS.load() < FShedule.Mirevo_NextFrameTime) return;
    FShedule.Mirevo_NextFrameEvent->SetEvent();
    // Emptying the slot makes each request fire once.
    FShedule.Mirevo_NextFrameEvent.reset();
}
