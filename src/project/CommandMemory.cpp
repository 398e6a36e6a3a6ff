#include "project/CommandMemory.h"

#include "foundation/ReusableThreads.h"
#include "platform/PlatformMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_COMMAND_MEMORY_UNPOOLED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEL_COMMAND_MEMORY_UNPOOLED 1
#endif

namespace command_memory {

namespace {

constexpr std::size_t kGrain = 16;
// The largest command is a few kilobytes.
constexpr std::size_t kLargestPooled = 8192;
constexpr std::size_t kSizeClasses = kLargestPooled / kGrain;
// Regions double from the first to the largest size, so that a small
// project takes little and a large one few regions.
constexpr std::size_t kFirstRegion = std::size_t(256) << 10;
constexpr std::size_t kLargestRegion = std::size_t(8) << 20;
// The largest region PrepareFor makes ready.
constexpr std::size_t kFirstPreparedRegion = std::size_t(2) << 20;
// The longest wait for the region the preparing thread is making: about
// what making the largest region here takes (a preparing thread kept from
// running by a busy machine is not waited for longer).
constexpr std::chrono::milliseconds kLongestSpareWait{3};
// Kept when the last command goes: a project opened next finds them.
constexpr std::size_t kKeptWhenEmpty = std::size_t(4) << 20;

// The pool's longest cut handed to a run (THeldRun) at once.
constexpr std::size_t kRunBytes = std::size_t(16) << 10;

// A run's part of the region being cut (see THeldRun): blocks are cut from
// Cursor on by the run's thread alone; Blocks of them so far. Hold is what
// the run adds to the pool's count of blocks in use while it has a part:
// more than the part can hold, so that a block cut and released again
// before the run counts it never brings that count to none.
struct TRunPart {
    char* Cursor = nullptr;
    char* End = nullptr;
    std::size_t Blocks = 0;
    std::size_t Hold = 0;
};

// The run of the calling thread, null while it has none.
thread_local TRunPart* t_Run = nullptr;

struct TFreeBlock {
    TFreeBlock* Next;
};

struct TRegion {
    char* Base;
    std::size_t Bytes;
};

class TPool {
public:
    void* Allocate(std::size_t Bytes) {
        const std::size_t sizeClass = ClassOf(Bytes);
        const std::size_t blockBytes = (sizeClass + 1) * kGrain;
        if (TRunPart* run = t_Run) {
            if (std::size_t(run->End - run->Cursor) >= blockBytes) {
                void* block = run->Cursor;
                run->Cursor += blockBytes;
                ++run->Blocks;
                return block;
            }
            return CutNewRunPart(*run, blockBytes);
        }
        std::unique_lock lock(FLock);
        if (TFreeBlock* block = FFree[sizeClass]) {
            FFree[sizeClass] = block->Next;
            ++FInUse;
            return block;
        }
        if (std::size_t(FEnd - FCursor) < blockBytes) NewRegion(blockBytes, lock);
        void* block = FCursor;
        FCursor += blockBytes;
        ++FInUse;
        return block;
    }

    void Release(void* Block, std::size_t Bytes) noexcept {
        auto* block = static_cast<TFreeBlock*>(Block);
        const std::size_t sizeClass = ClassOf(Bytes);
        const std::lock_guard lock(FLock);
        block->Next = FFree[sizeClass];
        FFree[sizeClass] = block;
        if (--FInUse == 0 && FRegionBytes > kKeptWhenEmpty) ReleaseRegionsBeyondKept();
    }

    // The run's part is used up: what it cut is counted, and a new part is
    // cut from the region (the rest of the old one taken back first when
    // nobody cut behind it).
    void* CutNewRunPart(TRunPart& Run, std::size_t BlockBytes) {
        std::unique_lock lock(FLock);
        EndRunPart(Run);
        if (std::size_t(FEnd - FCursor) < BlockBytes) NewRegion(BlockBytes, lock);
        const std::size_t take = std::max(BlockBytes, std::min(kRunBytes, std::size_t(FEnd - FCursor)));
        Run.Cursor = FCursor;
        Run.End = FCursor + take;
        FCursor += take;
        Run.Hold = take / kGrain + 1;
        FInUse += Run.Hold;
        void* block = Run.Cursor;
        Run.Cursor += BlockBytes;
        Run.Blocks = 1;
        return block;
    }

    void EndRun(TRunPart& Run) noexcept {
        const std::lock_guard lock(FLock);
        EndRunPart(Run);
        if (FInUse == 0 && FRegionBytes > kKeptWhenEmpty) ReleaseRegionsBeyondKept();
    }

    void PrepareFor(std::size_t Bytes) {
        const std::lock_guard lock(FLock);
        // The rest of the region being cut and the regions kept beyond it
        // are cut first.
        std::size_t room = std::size_t(FEnd - FCursor);
        for (std::size_t i = FCurrent + 1; i < FRegions.size(); ++i) room += FRegions[i].Bytes;
        const std::size_t wanted = Bytes > room ? Bytes - room : 0;
        FExpected = wanted;
        if (wanted == 0) return;
        // The first region asked for comes soon (the read begins) and is
        // kept short: the next ones are made ready while it is cut.
        PrepareSpare(std::clamp(wanted, kFirstRegion, kFirstPreparedRegion));
    }

    void PrepareFirstRegion() {
        const std::lock_guard lock(FLock);
        if (FRegions.empty()) PrepareSpare(kFirstPreparedRegion);
    }

    TUsage Usage() {
        const std::lock_guard lock(FLock);
        return {FRegionBytes, FRegions.size(), FInUse, FSpare.Bytes};
    }

private:
    // Called with the lock held: the blocks the run's part cut are counted
    // and its uncut rest goes back to the region when it ends where the
    // region is cut next.
    void EndRunPart(TRunPart& Run) noexcept {
        if (!Run.Hold) return;
        if (FCursor == Run.End && !FRegions.empty() && Run.Cursor >= FRegions[FCurrent].Base) FCursor = Run.Cursor;
        FInUse = FInUse + Run.Blocks - Run.Hold;
        Run = {};
    }

    static std::size_t ClassOf(std::size_t Bytes) { return (std::max<std::size_t>(Bytes, 1) - 1) / kGrain; }

    // Called with the lock held; what is left of the current region stays
    // unused. A region kept from before is cut again before a new one is
    // taken: the one the preparing thread made ready when it is there,
    // else one made here. While that thread is still making it, the rest of
    // its work is waited for (a short while at most): it is less than a whole
    // region made here.
    void NewRegion(std::size_t AtLeast, std::unique_lock<std::mutex>& Lock) {
        const bool kept = FCurrent + 1 < FRegions.size() && FRegions[FCurrent + 1].Bytes >= AtLeast;
        if (!kept && !FSpare.Base && FSpareWanted != 0) {
            FSpareMade.wait_for(Lock, kLongestSpareWait, [this] { return FSpareWanted == 0; });
            // Another thread may have begun a region meanwhile.
            if (std::size_t(FEnd - FCursor) >= AtLeast) return;
        }
        if (FCurrent + 1 < FRegions.size() && FRegions[FCurrent + 1].Bytes >= AtLeast) {
            ++FCurrent;
        } else {
            const std::size_t last = FRegions.empty() ? 0 : FRegions.back().Bytes;
            const std::size_t bytes = std::max(AtLeast, std::clamp(last * 2, kFirstRegion, kLargestRegion));
            FRegions.reserve(FRegions.size() + 1);
            TRegion region = std::exchange(FSpare, TRegion{});
            if (region.Base && region.Bytes < AtLeast) {
                PlatformReleaseRegion(region.Base, region.Bytes);
                region = {};
            }
            if (!region.Base) {
                region = {static_cast<char*>(PlatformMapPresentRegion(bytes)), bytes};
                if (!region.Base) throw std::bad_alloc();
            }
            FRegions.push_back(region);
            FRegionBytes += region.Bytes;
            FCurrent = FRegions.size() - 1;
            PrepareSpare(NextSpareBytes(region.Bytes));
        }
        FCursor = FRegions[FCurrent].Base;
        FEnd = FCursor + FRegions[FCurrent].Bytes;
    }

    // Called with the lock held, for a region of Bytes just begun: the size
    // of the next one. While commands announced by PrepareFor are to come,
    // it is what they still lack (a project's last region is not made ready
    // far beyond its need: the pages of a region made ready ahead are taken
    // from the system while the open goes on, and that holds up every other
    // thread's mapping); once they came, a short one for an announcement that
    // fell short, then the regions grow again.
    std::size_t NextSpareBytes(std::size_t Bytes) {
        const std::size_t grown = std::clamp(Bytes * 2, kFirstRegion, kLargestRegion);
        if (!FExpected) return grown;
        const std::size_t left = *FExpected > Bytes ? *FExpected - Bytes : 0;
        if (*FExpected == 0)
            FExpected.reset();
        else
            FExpected = left;
        return std::clamp(left, kFirstRegion, grown);
    }

    // Called with the lock held: has the next region made ready on a thread
    // of its own while this one is cut, so that the thread creating the
    // commands (reading a project) does not wait for the system to provide
    // its pages. Without that thread regions are made where they are needed.
    // That thread is one of the program's reusable threads: handing it the
    // job costs an open no thread start.
    void PrepareSpare(std::size_t Bytes) {
        if (FSpare.Base || FSpareWanted != 0 || FNoPreparer) return;
        if (!FPreparer.Joinable()) {
            try {
                FPreparer = ReusableThreads().Start([this] { RunPreparer(); }, QStringLiteral("ZEL Command memory"));
            } catch (const std::system_error&) {
                FNoPreparer = true;
                return;
            }
        }
        FSpareWanted = Bytes;
        FSpareAsked.notify_one();
    }

    void RunPreparer() {
        std::unique_lock lock(FLock);
        for (;;) {
            FSpareAsked.wait(lock, [this] { return FSpareWanted != 0; });
            const std::size_t bytes = FSpareWanted;
            lock.unlock();
            auto* base = static_cast<char*>(PlatformMapPresentRegion(bytes));
            lock.lock();
            FSpareWanted = 0;
            if (base) FSpare = {base, bytes};
            FSpareMade.notify_all();
        }
    }

    // No block is in use: the free lists are emptied, the first regions up
    // to the kept size stay, to be cut again from the first one on, and the
    // rest go back.
    void ReleaseRegionsBeyondKept() noexcept {
        std::fill(std::begin(FFree), std::end(FFree), nullptr);
        FExpected.reset();
        std::size_t kept = 0;
        std::size_t keptBytes = 0;
        while (kept < FRegions.size() && keptBytes + FRegions[kept].Bytes <= kKeptWhenEmpty)
            keptBytes += FRegions[kept++].Bytes;
        for (std::size_t i = kept; i < FRegions.size(); ++i) PlatformReleaseRegion(FRegions[i].Base, FRegions[i].Bytes);
        FRegions.resize(kept);
        FRegionBytes = keptBytes;
        if (FSpare.Base) PlatformReleaseRegion(FSpare.Base, FSpare.Bytes);
        FSpare = {};
        FCurrent = 0;
        FCursor = FEnd = nullptr;
        if (!FRegions.empty()) {
            FCursor = FRegions.front().Base;
            FEnd = FCursor + FRegions.front().Bytes;
        }
    }

    // Guards every member below: the free lists, the cut region, the
    // regions and the spare the preparing thread hands over.
    std::mutex FLock;
    TFreeBlock* FFree[kSizeClasses] = {};
    char* FCursor = nullptr;
    char* FEnd = nullptr;
    std::vector<TRegion> FRegions;
    // The region being cut.
    std::size_t FCurrent = 0;
    std::size_t FRegionBytes = 0;
    std::size_t FInUse = 0;
    // The region made ready ahead (Base null: none), the size asked of the
    // preparing thread (0: nothing asked) and that thread's job, handed over
    // with the first region and never ended (the pool lives as long as the
    // program).
    TRegion FSpare{};
    std::size_t FSpareWanted = 0;
    // The bytes of the commands PrepareFor announced that the regions begun
    // since do not hold yet; none while nothing is announced.
    std::optional<std::size_t> FExpected;
    std::condition_variable FSpareAsked;
    std::condition_variable FSpareMade;
    TReusableJob FPreparer;
    bool FNoPreparer = false;
};

// Never destroyed: commands may still be released while the program's
// statics are torn down.
TPool& Pool() {
    static TPool* const pool = new TPool;
    return *pool;
}

}  // namespace

void* Allocate(std::size_t Bytes) {
#if defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    return ::operator new(Bytes);
#else
    if (Bytes > kLargestPooled) return ::operator new(Bytes);
    return Pool().Allocate(Bytes);
#endif
}

void Release(void* Block, std::size_t Bytes) noexcept {
    if (!Block) return;
#if defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    ::operator delete(Block);
#else
    if (Bytes > kLargestPooled)
        ::operator delete(Block);
    else
        Pool().Release(Block, Bytes);
#endif
}

void PrepareFor(std::size_t Bytes) {
#if !defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    Pool().PrepareFor(Bytes);
#else
    (void)Bytes;
#endif
}

void PrepareFirstRegion() {
#if !defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    Pool().PrepareFirstRegion();
#endif
}

THeldRun::THeldRun() {
#if !defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    if (t_Run) return;
    static_assert(sizeof(FPart) >= sizeof(TRunPart) && alignof(TRunPart) <= alignof(std::max_align_t));
    t_Run = new (FPart) TRunPart;
    FOwns = true;
#else
    (void)FPart;
    (void)FOwns;
#endif
}

THeldRun::~THeldRun() {
#if !defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    if (!FOwns) return;
    TRunPart* run = std::exchange(t_Run, nullptr);
    Pool().EndRun(*run);
#endif
}

TUsage Usage() {
#if defined(ZEL_COMMAND_MEMORY_UNPOOLED)
    return {};
#else
    return Pool().Usage();
#endif
}

}  // namespace command_memory
