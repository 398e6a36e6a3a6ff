#include "foundation/Global_SyncThreadAccessManager.h"

#include "foundation/Global_Log.h"
#include "support/SanitizerBuild.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A thread that runs the steps it is given, one after the other, so a test
// decides exactly which thread does what and in which order.
class StepThread {
public:
    StepThread() : fThread([this] { loop(); }) {}
    ~StepThread() {
        post({});
        fThread.join();
    }

    // Starts F on the thread; the future answers when it has run.
    template <class F>
    auto start(F f) -> std::future<decltype(f())> {
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }
    // Runs F on the thread and waits for its answer.
    template <class F>
    auto call(F f) -> decltype(f()) {
        return start(std::move(f)).get();
    }

private:
    void post(std::function<void()> step) {
        std::lock_guard<std::mutex> lock(fMutex);
        fSteps.push_back(std::move(step));
        fWake.notify_one();
    }
    void loop() {
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock<std::mutex> lock(fMutex);
                fWake.wait(lock, [this] { return !fSteps.empty(); });
                step = std::move(fSteps.front());
                fSteps.pop_front();
            }
            if (!step) return;
            step();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fSteps;
    std::thread fThread;
};

// Spins until Condition holds, for at most a few seconds.
template <class F>
bool eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until)
        if (condition()) return true;
    return false;
}

}  // namespace

TEST(AccessSection, ReaderUpgradesAndKeepsItsReadAccess) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread reader, other;

    ASSERT_TRUE(reader.call([&] { return section.Enter(0); }));
    ASSERT_TRUE(reader.call([&] { return section.EnterForWriting(100); }));
    // Reads nested inside the write access.
    EXPECT_TRUE(reader.call([&] { return section.Enter(0); }));
    reader.call([&] { section.Leave(); });
    EXPECT_FALSE(other.call([&] { return section.TryEnter(); }));

    EXPECT_TRUE(reader.call([&] { return section.LeaveFromWriting(); }));
    // The read access is intact: readers may join, writers may not.
    EXPECT_TRUE(other.call([&] { return section.TryEnter(); }));
    other.call([&] { section.Leave(); });
    EXPECT_FALSE(other.call([&] { return section.EnterForWriting(0); }));

    reader.call([&] { section.Leave(); });
    EXPECT_TRUE(other.call([&] { return section.EnterForWriting(0); }));
    EXPECT_TRUE(other.call([&] { return section.LeaveFromWriting(); }));
}

TEST(AccessSection, ReadInsideWriteContinuesAfterTheWriteEnds) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread owner, other;

    ASSERT_TRUE(owner.call([&] { return section.EnterForWriting(0); }));
    ASSERT_TRUE(owner.call([&] { return section.Enter(0); }));
    EXPECT_TRUE(owner.call([&] { return section.LeaveFromWriting(); }));
    // Still reading: another writer must wait for the read to end.
    EXPECT_FALSE(other.call([&] { return section.EnterForWriting(0); }));
    owner.call([&] { section.Leave(); });
    EXPECT_TRUE(other.call([&] { return section.EnterForWriting(0); }));
    other.call([&] { section.LeaveFromWriting(); });
}

TEST(AccessSection, RefusedReadLeavesNothingBehind) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread writer, reader;

    ASSERT_TRUE(writer.call([&] { return section.EnterForWriting(0); }));
    EXPECT_FALSE(reader.call([&] { return section.TryEnter(); }));
    EXPECT_FALSE(reader.call([&] { return section.Enter(10); }));
    writer.call([&] { section.LeaveFromWriting(); });

    // No read slot was kept for the refused reader.
    EXPECT_TRUE(writer.call([&] { return section.EnterForWriting(0); }));
    writer.call([&] { section.LeaveFromWriting(); });
}

TEST(AccessSection, WriterTimesOutOnTheMasterClockOrGetsInWhenTheReaderLeaves) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread reader, writer;
    ASSERT_TRUE(reader.call([&] { return section.Enter(0); }));

    EXPECT_FALSE(writer.call([&] { return section.EnterForWriting(0); }));
    const int64_t before = GlobalGetTickCount();
    EXPECT_FALSE(writer.call([&] { return section.EnterForWriting(10); }));
    EXPECT_GE(GlobalGetTickCount() - before, 10);

    auto granted = writer.start([&] { return section.EnterForWriting(5000); });
    // While the writer waits, new readers stay out and nested reads still pass.
    StepThread newcomer;
    EXPECT_TRUE(eventually([&] {
        const bool entered = newcomer.call([&] { return section.TryEnter(); });
        if (entered) newcomer.call([&] { section.Leave(); });
        return !entered;
    }));
    EXPECT_TRUE(reader.call([&] { return section.Enter(0); }));
    reader.call([&] { section.Leave(); });

    reader.call([&] { section.Leave(); });
    EXPECT_TRUE(granted.get());
    EXPECT_TRUE(writer.call([&] { return section.LeaveFromWriting(); }));
    EXPECT_TRUE(newcomer.call([&] { return section.TryEnter(); }));
    newcomer.call([&] { section.Leave(); });
}

TEST(AccessSection, FailedUpgradeReturnsWithinItsWaitingTimeAndReadsAgainAfterTheWriter) {
    // A reader that tries to upgrade gives its slot up; when the last other
    // reader leaves, a writer that was already waiting may get in first. The
    // upgrade then fails within its own waiting time although that writer
    // stays inside, and its read access counts again as soon as the writer
    // leaves: no second writer slips in. Who wins is up to the scheduler, so
    // run it a few times.
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread upgrader, otherReader, writer, newcomer;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(upgrader.call([&] { return section.Enter(0); }));
        ASSERT_TRUE(otherReader.call([&] { return section.Enter(0); }));

        std::atomic<bool> writerInside{false};
        std::promise<void> releaseWriter;
        auto writerDone = writer.start([&] {
            section.EnterForWriting(cInfiniteWaitingTime);
            writerInside = true;
            releaseWriter.get_future().wait();
            writerInside = false;
            return section.LeaveFromWriting();
        });
        // The writer waits once new readers are kept out.
        ASSERT_TRUE(eventually([&] {
            const bool entered = newcomer.call([&] { return section.TryEnter(); });
            if (entered) newcomer.call([&] { section.Leave(); });
            return !entered;
        }));

        std::atomic<bool> writerInsideAtReturn{false};
        auto upgraded = upgrader.start([&] {
            const bool ok = section.EnterForWriting(30);
            writerInsideAtReturn = writerInside.load();
            return ok;
        });
        otherReader.call([&] { section.Leave(); });
        // The writer is released only after the upgrade returned.
        ASSERT_EQ(upgraded.wait_for(std::chrono::milliseconds(zeltest::SlowWorkMs(5000))), std::future_status::ready)
            << "round " << round;
        if (upgraded.get()) {
            EXPECT_FALSE(writerInsideAtReturn.load());
            upgrader.call([&] { section.LeaveFromWriting(); });
            upgrader.call([&] { section.Leave(); });
            releaseWriter.set_value();
            EXPECT_TRUE(writerDone.get());
            continue;
        }
        EXPECT_TRUE(writerInsideAtReturn.load()) << "round " << round;
        EXPECT_FALSE(newcomer.call([&] { return section.TryEnter(); }));
        releaseWriter.set_value();
        EXPECT_TRUE(writerDone.get());
        // The upgrader still reads: no writer gets in until it leaves.
        EXPECT_FALSE(newcomer.call([&] { return section.EnterForWriting(0); })) << "round " << round;
        upgrader.call([&] { section.Leave(); });
        EXPECT_TRUE(newcomer.call([&] { return section.EnterForWriting(0); }));
        newcomer.call([&] { section.LeaveFromWriting(); });
    }
    EXPECT_TRUE(newcomer.call([&] { return section.EnterForWriting(0); }));
    newcomer.call([&] { section.LeaveFromWriting(); });
}

TEST(AccessSection, ReadRecordsOfManyLocksOnOneThreadStaySeparate) {
    // More locks than a thread keeps records for inline.
    std::vector<std::unique_ptr<TQMXMultiReadSingleWriteAccessSection>> sections;
    for (int i = 0; i < 20; ++i) sections.push_back(std::make_unique<TQMXMultiReadSingleWriteAccessSection>());
    StepThread reader, writer;
    reader.call([&] {
        for (auto& s : sections) EXPECT_TRUE(s->Enter(0));
        for (auto& s : sections) EXPECT_TRUE(s->Enter(0));
    });
    for (int i = 0; i < 20; i += 2)
        reader.call([&] {
            sections[i]->Leave();
            sections[i]->Leave();
        });
    for (int i = 0; i < 20; ++i) {
        const bool free = i % 2 == 0;
        EXPECT_EQ(writer.call([&] { return sections[i]->EnterForWriting(0); }), free) << i;
        if (free) writer.call([&] { sections[i]->LeaveFromWriting(); });
    }
    for (int i = 1; i < 20; i += 2)
        reader.call([&] {
            sections[i]->Leave();
            sections[i]->Leave();
        });
    for (auto& s : sections) {
        EXPECT_TRUE(writer.call([&] { return s->EnterForWriting(0); }));
        writer.call([&] { s->LeaveFromWriting(); });
    }
}

TEST(AccessSection, LeavesByThreadsWithoutAccessAreLoggedAndIgnored) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread writer, stranger;
    zeltest::LogCapture::Clear();
    SetGlobalLogCallback(&zeltest::LogCapture::Record);

    ASSERT_TRUE(writer.call([&] { return section.EnterForWriting(0); }));
    EXPECT_FALSE(stranger.call([&] { return section.LeaveFromWriting(); }));
    stranger.call([&] { section.Leave(); });
    // The writer still holds the lock.
    EXPECT_FALSE(stranger.call([&] { return section.TryEnter(); }));
    EXPECT_TRUE(writer.call([&] { return section.LeaveFromWriting(); }));
    EXPECT_TRUE(stranger.call([&] { return section.TryEnter(); }));
    stranger.call([&] { section.Leave(); });

    SetGlobalLogCallback(nullptr);
    ASSERT_EQ(zeltest::LogCapture::SourceAndTexts().size(), 2);
    for (const QString& line : zeltest::LogCapture::SourceAndTexts())
        EXPECT_TRUE(line.startsWith("Global|Assertion failed: ")) << line.toStdString();
}

TEST(SyncThreadAccessManager, OnlyTheOutermostExclusiveLeaveCallsBack) {
    TSyncThreadAccessManagerNew manager;
    int calls = 0;
    TSyncThreadAccessManagerNew* sender = nullptr;
    const TExclusiveAccessLeaveEvent onLeave = [&](TSyncThreadAccessManagerNew* s) {
        ++calls;
        sender = s;
    };

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(manager.SyncAccess(true, nullptr, true, nullptr, 0));
    ASSERT_TRUE(manager.SyncAccess(true, nullptr, false, nullptr, 0));  // shared inside exclusive
    EXPECT_TRUE(manager.SyncAccess(false, nullptr, false, onLeave, 0));
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(manager.SyncAccess(false, nullptr, true, onLeave, 0));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(manager.SyncAccess(false, nullptr, true, onLeave, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &manager);

    StepThread other;
    EXPECT_TRUE(other.call([&] { return manager.SyncAccess(true, nullptr, true, nullptr, 0); }));
    EXPECT_FALSE(manager.SyncAccess(true, nullptr, false, nullptr, 0));
    other.call([&] { manager.SyncAccess(false, nullptr, true, nullptr, 0); });
}

TEST(Counters, BalancedChangesFromSeveralThreadsEndInactive) {
    struct Counter {
        void (*change)(bool);
        bool (*isActive)();
    };
    const Counter counters[] = {
        {&ExclusiveCommandAccessCounter_Change, &ExclusiveCommandAccessCounter_IsActive},
        {&SystemMessageProcessingCounter_Change, &SystemMessageProcessingCounter_IsActive},
    };
    for (const Counter& c : counters) {
        EXPECT_FALSE(c.isActive());
        c.change(true);
        EXPECT_TRUE(c.isActive());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 10000; ++i) {
                    c.change(true);
                    c.change(false);
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(c.isActive());
        c.change(false);
        EXPECT_FALSE(c.isActive());
    }
}

// Writers that find the lock free take it without the mutex; mixed with
// readers, upgrading readers, nested reads and timed writes from several
// threads, nobody ever reads while another writes or writes beside another,
// and every thread gets through.
TEST(AccessSection, WritersAndReadersOfManyThreadsNeverOverlap) {
    TQMXMultiReadSingleWriteAccessSection section;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> overlaps{0};
    const auto writeBody = [&] {
        if (writers.fetch_add(1) != 0 || readers.load() != 0) overlaps.fetch_add(1);
        writers.fetch_sub(1);
    };
    const auto readBody = [&] {
        readers.fetch_add(1);
        if (writers.load() != 0) overlaps.fetch_add(1);
        readers.fetch_sub(1);
    };
    constexpr int rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                switch ((i + t) % 5) {
                    case 0:  // plain write
                        section.EnterForWriting(cInfiniteWaitingTime);
                        writeBody();
                        section.LeaveFromWriting();
                        break;
                    case 1:  // write with a read inside it
                        section.EnterForWriting(cInfiniteWaitingTime);
                        section.Enter(cInfiniteWaitingTime);
                        writeBody();
                        section.Leave();
                        writeBody();
                        section.LeaveFromWriting();
                        break;
                    case 2:  // reader that upgrades
                        section.Enter(cInfiniteWaitingTime);
                        readBody();
                        if (section.EnterForWriting(cInfiniteWaitingTime)) {
                            writeBody();
                            section.LeaveFromWriting();
                        }
                        readBody();
                        section.Leave();
                        break;
                    case 3:  // timed write
                        if (section.EnterForWriting(5)) {
                            writeBody();
                            section.LeaveFromWriting();
                        }
                        break;
                    default:  // plain and timed reads
                        if (section.Enter(i % 2 ? 5 : cInfiniteWaitingTime)) {
                            readBody();
                            section.Leave();
                        }
                        break;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Free again: a writer of another thread gets in at once.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool in = section.EnterForWriting(0);
                    if (in) section.LeaveFromWriting();
                    return in;
                }).get());
}

// Writers only: one that leaves the way it came (without the mutex) while
// another has just begun to wait must not let a third take the lock beside
// the waiting one when that one gets in. A reader that looks in between
// finds nobody writing; a reader counting itself in while a writer is inside
// goes back out and waits.
TEST(AccessSection, WritersThatMeetOnTheWayInAndOutNeverOverlap) {
    TQMXMultiReadSingleWriteAccessSection section;
    std::atomic<int> writers{0};
    std::atomic<int> readers{0};
    std::atomic<int> overlaps{0};
    constexpr int rounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                if (t == 4) {
                    section.Enter(cInfiniteWaitingTime);
                    readers.fetch_add(1);
                    if (writers.load() != 0) overlaps.fetch_add(1);
                    readers.fetch_sub(1);
                    section.Leave();
                    continue;
                }
                section.EnterForWriting(cInfiniteWaitingTime);
                if (writers.fetch_add(1) != 0 || readers.load() != 0) overlaps.fetch_add(1);
                writers.fetch_sub(1);
                section.LeaveFromWriting();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
}

// ---- Scope guards of the section -------------------------------------------

namespace {

// True when Other can take write access right now (nobody reads or writes).
bool sectionIsFree(TQMXMultiReadSingleWriteAccessSection& Section, StepThread& Other) {
    return Other.call([&] {
        if (!Section.EnterForWriting(0)) return false;
        Section.LeaveFromWriting();
        return true;
    });
}

}  // namespace

TEST(AccessGuard, ReadAndWriteGuardsLeaveWhenAnExceptionPassesThrough) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread other;
    try {
        const TQMXReadAccessGuard read(section);
        ASSERT_TRUE(read);
        EXPECT_FALSE(sectionIsFree(section, other));
        throw std::runtime_error("read");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(sectionIsFree(section, other));
    try {
        const TQMXWriteAccessGuard write(section);
        ASSERT_TRUE(write);
        // Reads nest inside the write, and both are given back by the throw.
        const TQMXReadAccessGuard read(section);
        EXPECT_TRUE(read);
        EXPECT_FALSE(other.call([&] { return section.TryEnter(); }));
        throw std::runtime_error("write");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(sectionIsFree(section, other));
}

TEST(AccessGuard, MovedGuardKeepsTheOneEntryAndAssignmentGivesTheOldOneBack) {
    TQMXMultiReadSingleWriteAccessSection first, second;
    StepThread other;
    {
        TQMXWriteAccessGuard from(first);
        TQMXWriteAccessGuard to(std::move(from));
        EXPECT_FALSE(from.OwnsLock());
        EXPECT_TRUE(to.OwnsLock());
        from.Unlock();  // owns nothing: leaves nothing
        EXPECT_FALSE(sectionIsFree(first, other));

        TQMXWriteAccessGuard onSecond(second);
        to = std::move(onSecond);
        // The entry of `first` was given back, the one of `second` moved in.
        EXPECT_TRUE(sectionIsFree(first, other));
        EXPECT_FALSE(sectionIsFree(second, other));
    }
    EXPECT_TRUE(sectionIsFree(second, other));
}

TEST(AccessGuard, UnlockGivesBackEarlyAndOnlyOnce) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread other;
    ASSERT_TRUE(section.Enter(0));  // an entry of the caller's own, nested
    {
        TQMXReadAccessGuard read(section);
        read.Unlock();
        read.Unlock();
        EXPECT_FALSE(read);
        // Only the guard's entry was given back.
        EXPECT_FALSE(sectionIsFree(section, other));
    }
    EXPECT_FALSE(sectionIsFree(section, other));
    section.Leave();
    EXPECT_TRUE(sectionIsFree(section, other));
}

TEST(AccessGuard, TimedOutGuardOwnsNothingAndLeavesNothing) {
    TQMXMultiReadSingleWriteAccessSection section;
    StepThread writer, other;
    ASSERT_TRUE(writer.call([&] { return section.EnterForWriting(0); }));
    {
        const TQMXReadAccessGuard read(section, 10);
        EXPECT_FALSE(read);
        const TQMXWriteAccessGuard write(section, 0);
        EXPECT_FALSE(write);
    }
    EXPECT_TRUE(writer.call([&] { return section.LeaveFromWriting(); }));
    EXPECT_TRUE(sectionIsFree(section, other));
}

namespace {

// A class that passes a section on under its own names, one entry answering
// and one answering nothing.
struct TCountedSection {
    int Entered = 0, Left = 0;
    bool Grant = true;
    bool Enter(uint32_t) {
        if (Grant) ++Entered;
        return Grant;
    }
    void EnterAlways() { ++Entered; }
    void Leave() { ++Left; }
};
using TCountedGuard = TQMXAccessGuard<TCountedSection, &TCountedSection::Enter, &TCountedSection::Leave>;
using TCountedAlwaysGuard = TQMXAccessGuard<TCountedSection, &TCountedSection::EnterAlways, &TCountedSection::Leave>;

}  // namespace

TEST(AccessGuard, GuardsOverOtherEntryNamesLeaveExactlyWhatTheyEntered) {
    struct TCase {
        bool Grant;
        bool Always;
        int Left;
    };
    for (const TCase c : {TCase{true, false, 1}, TCase{false, false, 0}, TCase{false, true, 1}}) {
        TCountedSection section;
        section.Grant = c.Grant;
        {
            if (c.Always) {
                const TCountedAlwaysGuard guard(section);
                EXPECT_TRUE(guard);
            } else {
                const TCountedGuard guard(section, 5);
                EXPECT_EQ(bool(guard), c.Grant);
            }
        }
        EXPECT_EQ(section.Left, c.Left) << "grant " << c.Grant << ", always " << c.Always;
    }
}
