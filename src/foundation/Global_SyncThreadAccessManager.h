#pragma once
// The program's reader/writer lock, the program-wide shared/exclusive access to
// the command data built on it, and the two counters the main processing pass
// looks at to postpone work.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

// Waiting time that never runs out (-1 passed as a 32-bit unsigned value).
constexpr uint32_t cInfiniteWaitingTime = 0xFFFFFFFFu;

// Many readers or one writer, both nestable on their own thread:
// - a thread that reads may enter reading again;
// - the writer may enter reading and writing again;
// - a reader may enter for writing: it gives its read slot up while it waits
//   (so it cannot block itself) and has its read access back afterwards,
//   whether it got write access or not. A failed upgrade returns within its
//   waiting time; when another writer got in meanwhile, the read slot is
//   counted again the moment that writer leaves, before any other writer can
//   enter.
// A writer that waits keeps new readers out. Every successful Enter is matched
// by one Leave on the same thread, every successful EnterForWriting by one
// LeaveFromWriting; a failed entry is not matched.
//
// An uncontested read entry and leave are one atomic operation each on the
// lock state plus a look into the calling thread's own small record table;
// only waits take the internal mutex.
class TQMXMultiReadSingleWriteAccessSection {
public:
    TQMXMultiReadSingleWriteAccessSection() = default;
    // Waits until nobody holds the lock any more.
    virtual ~TQMXMultiReadSingleWriteAccessSection();
    TQMXMultiReadSingleWriteAccessSection(const TQMXMultiReadSingleWriteAccessSection&) = delete;
    TQMXMultiReadSingleWriteAccessSection& operator=(const TQMXMultiReadSingleWriteAccessSection&) = delete;

    // Read access; false when WaitingTime ms passed without it (0: no wait).
    bool Enter(uint32_t WaitingTime);
    bool TryEnter() { return Enter(0); }
    void Leave();

    // Write access; the waiting time is measured on the master clock, and
    // 0 makes exactly one attempt.
    bool EnterForWriting(uint32_t WaitingTime);
    // True when this call ended the outermost write level.
    bool LeaveFromWriting();

    // A calling thread's read record (kept by the thread itself).
    struct TReadRecord;

private:
    // Lock state: the number of read slots held in the low bits, and a bit
    // that is set while a writer waits or is inside (new readers then take
    // the slow path and wait). A new reader counts itself in first and looks
    // at the bit after, so the count may briefly hold a reader on its way
    // back out; that one wakes a waiting writer when it was the last. A writer that found the lock free takes it
    // without the mutex and marks that with the fast-writer bit; the slow
    // bit tells it to leave through the mutex (somebody waits, or readers
    // wait to count again after it).
    static constexpr uint32_t cWriterBit = 0x80000000u;
    static constexpr uint32_t cFastWriterBit = 0x40000000u;
    static constexpr uint32_t cSlowBit = 0x20000000u;
    static constexpr uint32_t cReaderMask = cSlowBit - 1;

    // The paths past the common read entry and leave, kept out of line so
    // that those stay small.
    bool enterWithRecords(uint32_t WaitingTime);
    void leaveWithRecords();
    bool enterSlow(uint32_t WaitingTime);
    bool enterForWritingSlow(uint32_t WaitingTime);
    bool waitForWriteAccess(std::unique_lock<std::mutex>& Lock, uint32_t WaitingTime, int64_t Start);
    // Called with FMutex held: sets or clears the writer and slow bits.
    void updateWriterBit();
    // Only a waiting writer cares about the last reader leaving.
    void wakeWaitersIfLastReader(uint32_t StateAfter) {
        if ((StateAfter & ~cSlowBit) == cWriterBit) [[unlikely]]
            wakeWaiters();
    }
    void wakeWaiters();
    // A writer is inside (either way in).
    bool writerInside() const;
    // Condition waits under FMutex, counted so that a fast writer knows to wake.
    template <class TPredicate>
    void waitLocked(std::unique_lock<std::mutex>& Lock, TPredicate Predicate);
    template <class TPredicate>
    bool waitLockedFor(std::unique_lock<std::mutex>& Lock, uint32_t Ms, TPredicate Predicate);
    // One wait of at most Ms, ended early by any change.
    void waitLockedOnce(std::unique_lock<std::mutex>& Lock, uint32_t Ms);

    std::atomic<uint32_t> FState{0};
    std::atomic<uint32_t> FWriterID{0};  // 0 when nobody writes
    // With FChanged: guards the waiting writers and wakes the waiters (the state itself is atomic).
    std::mutex FMutex;
    std::condition_variable FChanged;
    uint32_t FWaitingWriters = 0;  // while above 0 new readers wait
    uint32_t FWriteRecursionCount = 0;
    // Readers whose failed upgrade returned while a writer was inside: their
    // slots are counted when that writer leaves (FWriteEpoch then advances).
    uint32_t FPendingReaders = 0;
    uint32_t FWriteEpoch = 0;
    uint32_t FWaiters = 0;  // threads in a condition wait (under FMutex)
};

// Scope guard of one entry of a section with Enter/Leave members (the read or
// the write side of TQMXMultiReadSingleWriteAccessSection, or of a class that
// passes such a section on under its own names). It enters when made and
// leaves when it goes out of scope, on every way out, a return or an
// exception alike; Unlock leaves earlier. It holds at most one entry, moves
// and does not copy; a failed or timed-out entry owns nothing and leaves
// nothing. Test OwnsLock (or the guard itself) after a timed entry.
template <class TSection, auto EnterFn, auto LeaveFn>
class TQMXAccessGuard {
public:
    TQMXAccessGuard() = default;
    // Waits as long as it takes (or as long as an entry without a waiting
    // time waits).
    explicit TQMXAccessGuard(TSection& Section) {
        bool Entered;
        if constexpr (std::is_invocable_v<decltype(EnterFn), TSection&>)
            Entered = enter(Section);
        else
            Entered = enter(Section, cInfiniteWaitingTime);
        if (Entered) FSection = &Section;
    }
    // Waits at most WaitingTime ms.
    TQMXAccessGuard(TSection& Section,
                    uint32_t WaitingTime) requires std::is_invocable_v<decltype(EnterFn), TSection&, uint32_t> {
        if (enter(Section, WaitingTime)) FSection = &Section;
    }
    ~TQMXAccessGuard() { Unlock(); }
    TQMXAccessGuard(const TQMXAccessGuard&) = delete;
    TQMXAccessGuard& operator=(const TQMXAccessGuard&) = delete;
    TQMXAccessGuard(TQMXAccessGuard&& Other) noexcept : FSection(std::exchange(Other.FSection, nullptr)) {}
    TQMXAccessGuard& operator=(TQMXAccessGuard&& Other) noexcept {
        if (this != &Other) {
            Unlock();
            FSection = std::exchange(Other.FSection, nullptr);
        }
        return *this;
    }

    // Leaves now when it holds the entry; later calls do nothing.
    void Unlock() {
        if (TSection* Section = std::exchange(FSection, nullptr)) std::invoke(LeaveFn, *Section);
    }
    bool OwnsLock() const { return FSection != nullptr; }
    explicit operator bool() const { return OwnsLock(); }

private:
    // An entry that answers nothing always gets in.
    template <class... TArgs>
    static bool enter(TSection& Section, TArgs... Args) {
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(EnterFn), TSection&, TArgs...>>) {
            std::invoke(EnterFn, Section, Args...);
            return true;
        } else {
            return std::invoke(EnterFn, Section, Args...);
        }
    }

    TSection* FSection = nullptr;
};

// Read access to a section for the guard's lifetime.
using TQMXReadAccessGuard =
    TQMXAccessGuard<TQMXMultiReadSingleWriteAccessSection, &TQMXMultiReadSingleWriteAccessSection::Enter,
                    &TQMXMultiReadSingleWriteAccessSection::Leave>;
// Write access to a section for the guard's lifetime.
using TQMXWriteAccessGuard =
    TQMXAccessGuard<TQMXMultiReadSingleWriteAccessSection, &TQMXMultiReadSingleWriteAccessSection::EnterForWriting,
                    &TQMXMultiReadSingleWriteAccessSection::LeaveFromWriting>;

class TSyncThreadAccessManagerNew;
// Called after the outermost exclusive leave, with the manager as sender.
using TExclusiveAccessLeaveEvent = std::function<void(TSyncThreadAccessManagerNew* Sender)>;

// The program-wide shared/exclusive access to the command data.
class TSyncThreadAccessManagerNew {
public:
    // Worker threads announce themselves here at start; nothing to prepare.
    void AccessInit(void* /*Thread_Index*/) {}

    // Enter (TrueEnter_FalseLeave) or leave, shared or exclusive. Entering
    // answers whether access was granted within WaitingTime ms; leaving always
    // answers true and, when it ended the outermost exclusive access, calls
    // EvExclusiveAccessEnterLeave. Thread_Index is accepted for the callers'
    // bookkeeping and not used.
    bool SyncAccess(bool TrueEnter_FalseLeave, void* Thread_Index, bool ExclusiveAccessMode,
                    const TExclusiveAccessLeaveEvent& EvExclusiveAccessEnterLeave, uint32_t WaitingTime);

private:
    TQMXMultiReadSingleWriteAccessSection FSynchronizer;
};

// Shared or exclusive access through a manager for the guard's lifetime,
// with the rules of TQMXAccessGuard (a leave calls no leave event).
class TSyncAccessGuard {
public:
    TSyncAccessGuard() = default;
    TSyncAccessGuard(TSyncThreadAccessManagerNew& Manager, bool Exclusive, uint32_t WaitingTime,
                     void* ThreadIndex = nullptr)
        : FExclusive(Exclusive), FThreadIndex(ThreadIndex) {
        if (Manager.SyncAccess(true, ThreadIndex, Exclusive, {}, WaitingTime)) FManager = &Manager;
    }
    ~TSyncAccessGuard() { Unlock(); }
    TSyncAccessGuard(const TSyncAccessGuard&) = delete;
    TSyncAccessGuard& operator=(const TSyncAccessGuard&) = delete;
    TSyncAccessGuard(TSyncAccessGuard&& Other) noexcept
        : FManager(std::exchange(Other.FManager, nullptr)),
          FExclusive(Other.FExclusive),
          FThreadIndex(Other.FThreadIndex) {}
    TSyncAccessGuard& operator=(TSyncAccessGuard&& Other) noexcept {
        if (this != &Other) {
            Unlock();
            FManager = std::exchange(Other.FManager, nullptr);
            FExclusive = Other.FExclusive;
            FThreadIndex = Other.FThreadIndex;
        }
        return *this;
    }

    void Unlock() {
        if (TSyncThreadAccessManagerNew* Manager = std::exchange(FManager, nullptr))
            Manager->SyncAccess(false, FThreadIndex, FExclusive, {}, 0);
    }
    bool OwnsLock() const { return FManager != nullptr; }
    explicit operator bool() const { return OwnsLock(); }

private:
    TSyncThreadAccessManagerNew* FManager = nullptr;
    bool FExclusive = false;
    void* FThreadIndex = nullptr;
};

// The one instance; created during start-up when missing and freed at shutdown.
extern TSyncThreadAccessManagerNew* GlobalSyncThreadAccessManager;
void CreateGlobalSyncThreadAccessManager();
void FreeGlobalSyncThreadAccessManager();

// An exclusive command-list edit is in progress somewhere.
extern std::atomic<int32_t> ExclusiveCommandAccessCounter;
void ExclusiveCommandAccessCounter_Change(bool Increment);
bool ExclusiveCommandAccessCounter_IsActive();

// The main window is handling a system message.
extern std::atomic<int32_t> SystemMessageProcessingCounter;
void SystemMessageProcessingCounter_Change(bool Increment);
bool SystemMessageProcessingCounter_IsActive();
