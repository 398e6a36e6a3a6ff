#include "foundation/Global_SyncThreadAccessManager.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"

#include <chrono>
#include <vector>

// What a thread's read access to one lock is.
enum class TReadState : uint8_t {
    Nested,   // inside the thread's own write access: no slot
    Slot,     // counts among the lock's readers
    Pending,  // a failed upgrade returned while another writer was inside
};

struct TQMXMultiReadSingleWriteAccessSection::TReadRecord {
    const void* Section = nullptr;  // nullptr: the entry is free
    uint32_t Count = 0;
    TReadState State = TReadState::Slot;
    uint32_t Epoch = 0;  // FWriteEpoch when the record became pending
};

namespace {

using TReadRecord = TQMXMultiReadSingleWriteAccessSection::TReadRecord;

uint32_t currentThreadID() {
    thread_local const uint32_t id = GetCurrentThreadID();
    return id;
}

// The calling thread's read records: a few inline entries, which cover every
// ordinary nesting, and a list for threads that read many locks at once.
// Only the owning thread ever touches them.
constexpr int cInlineRecords = 8;
thread_local TReadRecord t_inlineRecords[cInlineRecords];
thread_local std::vector<TReadRecord> t_moreRecords;
// Whether t_moreRecords holds anything: a plain flag needs no per-access
// initialisation check, the vector does.
thread_local bool t_haveMoreRecords = false;
// Records in use (inline and in the list): with none, an entry needs no look
// through the table.
thread_local int t_recordsInUse = 0;
// The inline record last entered: a leave usually matches it.
thread_local TReadRecord* t_lastRecord = nullptr;

inline bool isInline(const TReadRecord* Record) {
    return Record >= t_inlineRecords && Record < t_inlineRecords + cInlineRecords;
}

// Fills a free record for a new read entry.
inline void takeRecord(TReadRecord& Slot, const void* Section, TReadState State) {
    Slot = TReadRecord{Section, 1, State, 0};
    ++t_recordsInUse;
    if (isInline(&Slot)) t_lastRecord = &Slot;
}

TReadRecord* findRecord(const void* Section) {
    if (t_recordsInUse == 0) return nullptr;
    if (t_lastRecord && t_lastRecord->Section == Section) return t_lastRecord;
    for (TReadRecord& r : t_inlineRecords)
        if (r.Section == Section) return &r;
    if (t_haveMoreRecords)
        for (TReadRecord& r : t_moreRecords)
            if (r.Section == Section) return &r;
    return nullptr;
}

TReadRecord& addRecord(const void* Section, TReadState State) {
    TReadRecord* slot = nullptr;
    for (TReadRecord& r : t_inlineRecords)
        if (!r.Section) {
            slot = &r;
            break;
        }
    if (!slot) {
        slot = &t_moreRecords.emplace_back();
        t_haveMoreRecords = true;
    }
    takeRecord(*slot, Section, State);
    return *slot;
}

void removeRecord(TReadRecord* Record) {
    --t_recordsInUse;
    if (isInline(Record)) {
        *Record = TReadRecord{};
        return;
    }
    const auto index = Record - t_moreRecords.data();
    t_moreRecords.erase(t_moreRecords.begin() + index);
    t_haveMoreRecords = !t_moreRecords.empty();
}

}  // namespace

// ---------------------------------------------------------------------------
// TQMXMultiReadSingleWriteAccessSection
// ---------------------------------------------------------------------------

TQMXMultiReadSingleWriteAccessSection::~TQMXMultiReadSingleWriteAccessSection() {
    EnterForWriting(cInfiniteWaitingTime);
    LeaveFromWriting();
}

void TQMXMultiReadSingleWriteAccessSection::updateWriterBit() {
    // Acquire: a fast writer's leave (its writer ID cleared) is seen with it.
    uint32_t state = FState.load(std::memory_order_acquire);
    for (;;) {
        uint32_t next = state & ~(cWriterBit | cSlowBit);
        // A fast writer keeps its writer bit until it leaves.
        if (FWaitingWriters > 0 || FWriterID.load(std::memory_order_relaxed) != 0 || (state & cFastWriterBit))
            next |= cWriterBit;
        // A waiting writer sends a fast writer out through the mutex too: a
        // fast leave would clear the writer bit under it, and between its
        // grant and its own bit a third writer could take the free lock.
        if (FWaiters > 0 || FPendingReaders > 0 || FWaitingWriters > 0) next |= cSlowBit;
        if (next == state || FState.compare_exchange_weak(state, next)) return;
    }
}

bool TQMXMultiReadSingleWriteAccessSection::writerInside() const {
    return FWriterID.load(std::memory_order_relaxed) != 0 || (FState.load() & cFastWriterBit);
}

template <class TPredicate>
void TQMXMultiReadSingleWriteAccessSection::waitLocked(std::unique_lock<std::mutex>& Lock, TPredicate Predicate) {
    ++FWaiters;
    updateWriterBit();
    FChanged.wait(Lock, Predicate);
    --FWaiters;
    updateWriterBit();
}

template <class TPredicate>
bool TQMXMultiReadSingleWriteAccessSection::waitLockedFor(std::unique_lock<std::mutex>& Lock, uint32_t Ms,
                                                          TPredicate Predicate) {
    ++FWaiters;
    updateWriterBit();
    const bool met = FChanged.wait_for(Lock, std::chrono::milliseconds(Ms), Predicate);
    --FWaiters;
    updateWriterBit();
    return met;
}

void TQMXMultiReadSingleWriteAccessSection::waitLockedOnce(std::unique_lock<std::mutex>& Lock, uint32_t Ms) {
    ++FWaiters;
    updateWriterBit();
    FChanged.wait_for(Lock, std::chrono::milliseconds(Ms));
    --FWaiters;
    updateWriterBit();
}

[[gnu::noinline]] void TQMXMultiReadSingleWriteAccessSection::wakeWaiters() {
    std::lock_guard<std::mutex> lock(FMutex);
    FChanged.notify_all();
}

bool TQMXMultiReadSingleWriteAccessSection::Enter(uint32_t WaitingTime) {
    if (t_recordsInUse == 0) [[likely]] {
        // The thread reads no lock yet: count it in, and when a writer waits
        // or is inside, count it out again and wait below. One add also holds
        // up under many readers, where an exchange would fail and retry.
        const uint32_t before = FState.fetch_add(1, std::memory_order_acquire);
        if (!(before & cWriterBit)) [[likely]] {
            TReadRecord& record = t_inlineRecords[0];
            record.Section = this;
            record.Count = 1;
            record.State = TReadState::Slot;
            t_recordsInUse = 1;
            t_lastRecord = &record;
            return true;
        }
        wakeWaitersIfLastReader(FState.fetch_sub(1, std::memory_order_release) - 1);
    } else if (t_lastRecord && t_lastRecord->Section == this) {
        ++t_lastRecord->Count;
        return true;
    }
    return enterWithRecords(WaitingTime);
}

[[gnu::noinline]] bool TQMXMultiReadSingleWriteAccessSection::enterWithRecords(uint32_t WaitingTime) {
    // One pass over the inline records finds the thread's record or a free one.
    TReadRecord* freeRecord = nullptr;
    if (t_recordsInUse == 0) {
        freeRecord = &t_inlineRecords[0];
    } else {
        for (TReadRecord& r : t_inlineRecords) {
            if (r.Section == this) {
                ++r.Count;
                return true;
            }
            if (!freeRecord && !r.Section) freeRecord = &r;
        }
        if (t_haveMoreRecords)
            for (TReadRecord& r : t_moreRecords)
                if (r.Section == this) {
                    ++r.Count;
                    return true;
                }
    }
    uint32_t state = FState.load(std::memory_order_relaxed);
    while (!(state & cWriterBit)) {
        if (FState.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            if (freeRecord)
                takeRecord(*freeRecord, this, TReadState::Slot);
            else
                addRecord(this, TReadState::Slot);
            return true;
        }
    }
    // Reads inside the thread's own write access need no slot and no mutex:
    // only this thread sets or clears the writer to itself.
    if (FWriterID.load(std::memory_order_relaxed) == currentThreadID()) {
        if (freeRecord)
            takeRecord(*freeRecord, this, TReadState::Nested);
        else
            addRecord(this, TReadState::Nested);
        return true;
    }
    return enterSlow(WaitingTime);
}

bool TQMXMultiReadSingleWriteAccessSection::enterSlow(uint32_t WaitingTime) {
    std::unique_lock<std::mutex> lock(FMutex);
    // Reads inside the thread's own write access need no slot.
    if (FWriterID.load(std::memory_order_relaxed) == currentThreadID()) {
        addRecord(this, TReadState::Nested);
        return true;
    }
    const auto readersMayEnter = [this] { return !(FState.load() & cWriterBit); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitingTime);
    for (;;) {
        // Counted in only while no writer is marked: a writer that takes a
        // free lock without the mutex may come between the wait and the count.
        uint32_t state = FState.load(std::memory_order_relaxed);
        while (!(state & cWriterBit))
            if (FState.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                addRecord(this, TReadState::Slot);
                return true;
            }
        if (WaitingTime == cInfiniteWaitingTime) {
            waitLocked(lock, readersMayEnter);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitLockedFor(lock, uint32_t(left.count()), readersMayEnter)) return false;
    }
}

void TQMXMultiReadSingleWriteAccessSection::Leave() {
    // The common case: the record entered last, its outermost level, a slot.
    if (TReadRecord* last = t_lastRecord; last && last->Section == this) [[likely]] {
        if (last->Count > 1) {
            --last->Count;
            return;
        }
        if (last->State == TReadState::Slot) [[likely]] {
            // The other fields of a free record are set when it is taken again.
            last->Section = nullptr;
            --t_recordsInUse;
            wakeWaitersIfLastReader(FState.fetch_sub(1, std::memory_order_release) - 1);
            return;
        }
    }
    leaveWithRecords();
}

[[gnu::noinline]] void TQMXMultiReadSingleWriteAccessSection::leaveWithRecords() {
    TReadRecord* record = findRecord(this);
    if (!record) {
        GlobalAssert(false, QStringLiteral("Leave by a thread without read access"));
        return;
    }
    if (--record->Count > 0) return;
    const TReadState state = record->State;
    const uint32_t epoch = record->Epoch;
    removeRecord(record);
    if (state == TReadState::Slot) {
        wakeWaitersIfLastReader(FState.fetch_sub(1, std::memory_order_release) - 1);
    } else if (state == TReadState::Pending) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (epoch == FWriteEpoch) {
            --FPendingReaders;  // the writer it waited for is still inside
            updateWriterBit();
        } else if (((FState.fetch_sub(1, std::memory_order_release) - 1) & ~cSlowBit) == cWriterBit) {
            FChanged.notify_all();
        }
    }
}

bool TQMXMultiReadSingleWriteAccessSection::waitForWriteAccess(std::unique_lock<std::mutex>& Lock, uint32_t WaitingTime,
                                                               int64_t Start) {
    const auto lockIsFree = [this] {
        return FWriterID.load(std::memory_order_relaxed) == 0 && (FState.load() & (cReaderMask | cFastWriterBit)) == 0;
    };
    if (WaitingTime == cInfiniteWaitingTime) {
        waitLocked(Lock, lockIsFree);
        return true;
    }
    // Poll in 1-ms waits so that the time-out on the master clock is noticed promptly.
    for (;;) {
        if (lockIsFree()) return true;
        if (WaitingTime == 0 || static_cast<uint32_t>(GlobalGetTickCount() - Start) >= WaitingTime) return false;
        waitLockedOnce(Lock, 1);
    }
}

bool TQMXMultiReadSingleWriteAccessSection::EnterForWriting(uint32_t WaitingTime) {
    const uint32_t me = currentThreadID();
    // Only this thread ever sets the writer to itself.
    if (FWriterID.load(std::memory_order_relaxed) == me) {
        ++FWriteRecursionCount;
        return true;
    }
    // Nobody reads, writes or waits: take it without the mutex. A thread that
    // reads this lock itself upgrades through the mutex.
    if (!findRecord(this)) {
        uint32_t expected = 0;
        if (FState.compare_exchange_strong(expected, cWriterBit | cFastWriterBit, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            FWriterID.store(me, std::memory_order_relaxed);
            FWriteRecursionCount = 1;
            return true;
        }
    }
    return enterForWritingSlow(WaitingTime);
}

bool TQMXMultiReadSingleWriteAccessSection::enterForWritingSlow(uint32_t WaitingTime) {
    const uint32_t me = currentThreadID();
    const int64_t start = WaitingTime == cInfiniteWaitingTime || WaitingTime == 0 ? 0 : GlobalGetTickCount();
    std::unique_lock<std::mutex> lock(FMutex);
    // A reader gives its slot up while it waits, or it would wait for itself.
    TReadRecord* record = findRecord(this);
    bool gaveSlotUp = false;
    if (record && record->State == TReadState::Pending && record->Epoch == FWriteEpoch) {
        --FPendingReaders;
        gaveSlotUp = true;
    } else if (record && record->State != TReadState::Nested) {
        FState.fetch_sub(1);
        gaveSlotUp = true;
    }
    if (record && gaveSlotUp) record->State = TReadState::Nested;

    ++FWaitingWriters;
    updateWriterBit();
    const bool granted = waitForWriteAccess(lock, WaitingTime, start);
    --FWaitingWriters;

    if (granted) {
        FWriterID.store(me, std::memory_order_relaxed);
        FWriteRecursionCount = 1;
    } else if (gaveSlotUp) {
        // Another writer may have got in while the slot was given up; the
        // read access resumes once that writer has left, but this call waits
        // for it no longer than the caller's waiting time.
        if (WaitingTime == cInfiniteWaitingTime) {
            waitLocked(lock, [this] { return !writerInside(); });
        } else {
            while (writerInside() && WaitingTime > 0 &&
                   static_cast<uint32_t>(GlobalGetTickCount() - start) < WaitingTime)
                waitLockedOnce(lock, 1);
        }
        if (!writerInside()) {
            FState.fetch_add(1);
            record->State = TReadState::Slot;
        } else {
            record->State = TReadState::Pending;
            record->Epoch = FWriteEpoch;
            ++FPendingReaders;
        }
    }
    updateWriterBit();
    // Readers held back by this waiting writer may continue.
    FChanged.notify_all();
    return granted;
}

bool TQMXMultiReadSingleWriteAccessSection::LeaveFromWriting() {
    const uint32_t me = currentThreadID();
    if (FWriterID.load(std::memory_order_relaxed) != me) {
        // Never release a lock that another thread holds.
        GlobalAssert(false, QStringLiteral("LeaveFromWriting by a thread that is not the writer"));
        return false;
    }
    if (--FWriteRecursionCount > 0) return false;
    // A fast writer that nobody waited for, without read access of its own,
    // leaves as it came.
    const bool fast = FState.load(std::memory_order_relaxed) & cFastWriterBit;
    if (fast && !findRecord(this)) {
        FWriterID.store(0, std::memory_order_relaxed);
        uint32_t expected = cWriterBit | cFastWriterBit;
        if (FState.compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
    std::unique_lock<std::mutex> lock(FMutex);
    FWriterID.store(0, std::memory_order_relaxed);
    if (fast) FState.fetch_and(~cFastWriterBit, std::memory_order_release);
    // Readers whose upgrade gave up while this writer was inside count again
    // before anyone else can get in.
    FState.fetch_add(FPendingReaders);
    FPendingReaders = 0;
    ++FWriteEpoch;
    // Read access the thread still holds continues as an ordinary read.
    if (TReadRecord* record = findRecord(this); record && record->State == TReadState::Nested) {
        record->State = TReadState::Slot;
        FState.fetch_add(1);
    }
    updateWriterBit();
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
