#include "foundation/Global_SyncThreadAccessManager.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"

#include <chrono>

namespace {

uint32_t currentThreadID() {
    thread_local const uint32_t id = GetCurrentThreadID();
    return id;
}

}  // namespace

// ---------------------------------------------------------------------------
// TQMXMultiReadSingleWriteAccessSection
// ---------------------------------------------------------------------------

TQMXMultiReadSingleWriteAccessSection::~TQMXMultiReadSingleWriteAccessSection() {
    EnterForWriting(cInfiniteWaitingTime);
    LeaveFromWriting();
}

bool TQMXMultiReadSingleWriteAccessSection::waitForReadSignal(std::unique_lock<std::mutex>& Lock,
                                                              uint32_t WaitingTime) {
    const auto readersMayEnter = [this] { return FWriterID == 0 && FWaitingWriters == 0; };
    if (WaitingTime == cInfiniteWaitingTime) {
        FChanged.wait(Lock, readersMayEnter);
        return true;
    }
    return FChanged.wait_for(Lock, std::chrono::milliseconds(WaitingTime), readersMayEnter);
}

bool TQMXMultiReadSingleWriteAccessSection::waitForWriteAccess(std::unique_lock<std::mutex>& Lock,
                                                               uint32_t WaitingTime) {
    const auto lockIsFree = [this] { return FWriterID == 0 && FActiveReaders == 0; };
    if (WaitingTime == cInfiniteWaitingTime) {
        FChanged.wait(Lock, lockIsFree);
        return true;
    }
    // Poll in 1-ms waits so that the time-out on the master clock is noticed promptly.
    const int64_t start = GlobalGetTickCount();
    for (;;) {
        if (lockIsFree()) return true;
        if (WaitingTime == 0 || static_cast<uint32_t>(GlobalGetTickCount() - start) >= WaitingTime) return false;
        FChanged.wait_for(Lock, std::chrono::milliseconds(1));
    }
}

bool TQMXMultiReadSingleWriteAccessSection::Enter(uint32_t WaitingTime) {
    const uint32_t me = currentThreadID();
    std::unique_lock<std::mutex> lock(FMutex);
    // Nested reads, and reads inside the thread's own write access, need no slot.
    if (++FReadRecords[me].Count > 1 || FWriterID == me) return true;
    if (!waitForReadSignal(lock, WaitingTime)) {
        FReadRecords.erase(me);
        return false;
    }
    FReadRecords[me].HoldsSlot = true;
    ++FActiveReaders;
    return true;
}

void TQMXMultiReadSingleWriteAccessSection::Leave() {
    const uint32_t me = currentThreadID();
    std::unique_lock<std::mutex> lock(FMutex);
    const auto it = FReadRecords.find(me);
    if (it == FReadRecords.end()) {
        lock.unlock();
        GlobalAssert(false, QStringLiteral("Leave by a thread without read access"));
        return;
    }
    if (--it->second.Count > 0) return;
    const bool heldSlot = it->second.HoldsSlot;
    FReadRecords.erase(it);
    if (heldSlot && --FActiveReaders == 0) FChanged.notify_all();
}

bool TQMXMultiReadSingleWriteAccessSection::EnterForWriting(uint32_t WaitingTime) {
    const uint32_t me = currentThreadID();
    std::unique_lock<std::mutex> lock(FMutex);
    if (FWriterID == me) {
        ++FWriteRecursionCount;
        return true;
    }
    // A reader gives its slot up while it waits, or it would wait for itself.
    const auto record = FReadRecords.find(me);
    const bool gaveSlotUp = record != FReadRecords.end() && record->second.HoldsSlot;
    if (gaveSlotUp) {
        record->second.HoldsSlot = false;
        if (--FActiveReaders == 0) FChanged.notify_all();
    }

    ++FWaitingWriters;
    const bool granted = waitForWriteAccess(lock, WaitingTime);
    --FWaitingWriters;

    if (granted) {
        FWriterID = me;
        FWriteRecursionCount = 1;
    } else if (gaveSlotUp) {
        // Another writer may have got in while the slot was given up; the
        // thread's read access only resumes once that writer has left.
        FChanged.wait(lock, [this] { return FWriterID == 0; });
        FReadRecords[me].HoldsSlot = true;
        ++FActiveReaders;
    }
    // Readers held back by this waiting writer may continue.
    FChanged.notify_all();
    return granted;
}

bool TQMXMultiReadSingleWriteAccessSection::LeaveFromWriting() {
    const uint32_t me = currentThreadID();
    std::unique_lock<std::mutex> lock(FMutex);
    if (FWriterID != me) {
        // Never release a lock that another thread holds.
        lock.unlock();
        GlobalAssert(false, QStringLiteral("LeaveFromWriting by a thread that is not the writer"));
        return false;
    }
    if (--FWriteRecursionCount > 0) return false;
    FWriterID = 0;
    // Read access the thread still holds continues as an ordinary read.
    const auto record = FReadRecords.find(me);
    if (record != FReadRecords.end()) {
        record->second.HoldsSlot = true;
        ++FActiveReaders;
    }
    FChanged.notify_all();
    return true;
}

// ---------------------------------------------------------------------------
// TSyncThreadAccessManagerNew
// ---------------------------------------------------------------------------

bool TSyncThreadAccessManagerNew::SyncAccess(bool TrueEnter_FalseLeave, void* /*Thread_Index*/,
                                             bool ExclusiveAccessMode,
                                             const TExclusiveAccessLeaveEvent& EvExclusiveAccessEnterLeave,
                                             uint32_t WaitingTime) {
    if (TrueEnter_FalseLeave)
        return ExclusiveAccessMode ? FSynchronizer.EnterForWriting(WaitingTime) : FSynchronizer.Enter(WaitingTime);
    if (!ExclusiveAccessMode) {
        FSynchronizer.Leave();
        return true;
    }
    if (FSynchronizer.LeaveFromWriting() && EvExclusiveAccessEnterLeave) EvExclusiveAccessEnterLeave(this);
    return true;
}

TSyncThreadAccessManagerNew* GlobalSyncThreadAccessManager = nullptr;

void CreateGlobalSyncThreadAccessManager() {
    if (!GlobalSyncThreadAccessManager) GlobalSyncThreadAccessManager = new TSyncThreadAccessManagerNew;
}

void FreeGlobalSyncThreadAccessManager() {
    delete GlobalSyncThreadAccessManager;
    GlobalSyncThreadAccessManager = nullptr;
}

// ---------------------------------------------------------------------------
// Counters
// ---------------------------------------------------------------------------

std::atomic<int32_t> ExclusiveCommandAccessCounter{0};
std::atomic<int32_t> SystemMessageProcessingCounter{0};

void ExclusiveCommandAccessCounter_Change(bool Increment) {
    ExclusiveCommandAccessCounter.fetch_add(Increment ? 1 : -1);
}
bool ExclusiveCommandAccessCounter_IsActive() { return ExclusiveCommandAccessCounter.load() > 0; }

void SystemMessageProcessingCounter_Change(bool Increment) {
    SystemMessageProcessingCounter.fetch_add(Increment ? 1 : -1);
}
bool SystemMessageProcessingCounter_IsActive() { return SystemMessageProcessingCounter.load() > 0; }
