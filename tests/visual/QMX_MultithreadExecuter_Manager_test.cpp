#include "visual/QMX_MultithreadExecuter_Manager.h"

#include "foundation/Global_StartupManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A job over Count items taken from a shared index; each item is counted
// after a short piece of work, so a helper's last item may finish after the
// caller has run out of items.
struct TItemJob {
    std::atomic<int> Next{-1};
    std::atomic<int> Done{0};
    std::atomic<int> Inside{0};
    int Count = 0;
    std::function<void(int Item)> Extra;

    void Work() {
        for (;;) {
            const int item = Next.fetch_add(1) + 1;
            if (item >= Count) return;
            Inside.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (Extra) Extra(item);
            Done.fetch_add(1);
            Inside.fetch_sub(1);
        }
    }
};

class HelperPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ApplicationIsShuttingDown = false; }
};

// A run returns only when every item is done, the helpers' last ones too.
TEST_F(HelperPoolTest, RunReturnsWhenEveryItemIsDone) {
    TQMX_RenderPrepareHelperThreadManager pool(4);
    for (int round = 0; round < 20; ++round) {
        TItemJob job;
        job.Count = 64;
        const bool helped = pool.Execute_Multithreaded([&job] { job.Work(); }, [&job] { job.Next.store(-1); }, true);
        EXPECT_EQ(job.Done.load(), 64) << round;
        EXPECT_EQ(job.Inside.load(), 0) << round;
        (void)helped;
    }
    EXPECT_GT(pool.Info_NumThreadLoops(), 0);
}

// A run started from inside a job (on a helper or the caller) waits for its
// own helpers too, so the outer run sees every nested item done.
TEST_F(HelperPoolTest, NestedRunsWaitForTheirHelpers) {
    TQMX_RenderPrepareHelperThreadManager pool(3);
    std::atomic<int> nestedDone{0};
    std::atomic<int> nestedShort{0};
    TItemJob outer;
    outer.Count = 24;
    outer.Extra = [&](int) {
        TItemJob inner;
        inner.Count = 16;
        pool.Execute_Multithreaded([&inner] { inner.Work(); }, [&inner] { inner.Next.store(-1); }, true);
        if (inner.Done.load() != 16) nestedShort.fetch_add(1);
        nestedDone.fetch_add(inner.Done.load());
    };
    pool.Execute_Multithreaded([&outer] { outer.Work(); }, [&outer] { outer.Next.store(-1); }, true);
    EXPECT_EQ(outer.Done.load(), 24);
    EXPECT_EQ(nestedShort.load(), 0);
    EXPECT_EQ(nestedDone.load(), 24 * 16);
}

// A run wakes no more helpers than it asks for (none: the caller alone).
TEST_F(HelperPoolTest, ARunWakesAtMostTheHelpersItAsksFor) {
    TQMX_RenderPrepareHelperThreadManager pool(4);
    for (const int most : {0, 1, 2, 9}) {
        std::mutex lock;
        std::set<std::thread::id> threads;
        // Long enough for every woken helper to come in.
        pool.Execute_Multithreaded(
            [&] {
                {
                    std::lock_guard guard(lock);
                    threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            },
            [] {}, true, most);
        EXPECT_LE(int(threads.size()), 1 + std::min(most, 4)) << most;
        EXPECT_GE(int(threads.size()), 1) << most;
    }
}

// Without multithreading, without helpers in use and while the program ends
// the caller runs the init and the job alone.
TEST_F(HelperPoolTest, SingleThreadedPaths) {
    TQMX_RenderPrepareHelperThreadManager pool(2);
    const std::thread::id self = std::this_thread::get_id();
    const auto runsOnCallerOnly = [&](bool DoMultithreading) {
        std::atomic<bool> elsewhere{false};
        int inits = 0;
        pool.Execute_Multithreaded(
            [&] {
                if (std::this_thread::get_id() != self) elsewhere = true;
            },
            [&] { ++inits; }, DoMultithreading);
        return !elsewhere.load() && inits == 1;
    };
    EXPECT_TRUE(runsOnCallerOnly(false));
    pool.SetRenderPrepareHelperThreadCount_Used(0);
    EXPECT_TRUE(runsOnCallerOnly(true));
    pool.SetRenderPrepareHelperThreadCount_Used(9);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount_Used(), 2);
    ApplicationIsShuttingDown = true;
    EXPECT_TRUE(runsOnCallerOnly(true));
    ApplicationIsShuttingDown = false;
    // An empty routine runs nothing.
    EXPECT_FALSE(pool.Execute_Multithreaded(
        {}, [] {}, true));
}

// Threads are made and ended between runs.
TEST_F(HelperPoolTest, ThreadCountChangesBetweenRuns) {
    TQMX_RenderPrepareHelperThreadManager pool(1);
    pool.SetRenderPrepareHelperThreadCount(5);
    pool.SetRenderPrepareHelperThreadCount_Used(5);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount(), 5);
    TItemJob job;
    job.Count = 100;
    pool.Execute_Multithreaded([&job] { job.Work(); }, [&job] { job.Next.store(-1); }, true);
    EXPECT_EQ(job.Done.load(), 100);
    pool.SetRenderPrepareHelperThreadCount(2);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount(), 2);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount_Used(), 2);
    pool.SetRenderPrepareHelperThreadCount(-3);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount(), 0);
}

}  // namespace
