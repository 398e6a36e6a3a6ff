#include "foundation/ReusableThreads.h"

#include "foundation/Global_Log.h"
#include "platform/PlatformThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

TEST(ReusableThreads, AJobWaitingForAnotherDoesNotWaitForAThread) {
    TReusableThreads threads(1);
    threads.MakeAhead(1);
    threads.WaitUntilIdle();
    // The first job waits until the second one runs: with one thread
    // waiting, the second one must get a thread of its own.
    std::latch secondRan(1);
    TReusableJob first = threads.Start([&] { secondRan.wait(); });
    TReusableJob second = threads.Start([&] { secondRan.count_down(); });
    first.Join();
    second.Join();

    // A chain of jobs each waiting for the one it starts.
    std::atomic<int> deepest{0};
    std::function<void(int)> nest = [&](int Depth) {
        if (Depth == 4) {
            deepest = Depth;
            return;
        }
        threads.Start([&, Depth] { nest(Depth + 1); }).Join();
    };
    threads.Start([&] { nest(1); }).Join();
    EXPECT_EQ(deepest.load(), 4);
}

TEST(ReusableThreads, JoinWaitsForTheWorkAndWhatItHeld) {
    TReusableThreads threads(2);
    enum class TEnd { Join, HandleGoes, HandleReplaced, Throws };
    for (const TEnd end : {TEnd::Join, TEnd::HandleGoes, TEnd::HandleReplaced, TEnd::Throws}) {
        bool ran = false;
        bool freed = false;
        // Held by the work: freed once the work is done.
        std::shared_ptr<int> held(new int(1), [&freed](int* P) {
            delete P;
            freed = true;
        });
        {
            TReusableJob job = threads.Start([&ran, held = std::move(held), end] {
                ran = *held == 1;
                if (end == TEnd::Throws) throw std::runtime_error("job failed");
            });
            if (end == TEnd::Join || end == TEnd::Throws) {
                job.Join();
                EXPECT_FALSE(job.Joinable());
            } else if (end == TEnd::HandleReplaced) {
                job = threads.Start([] {});
                EXPECT_TRUE(ran && freed) << "replaced handle";
            }
        }
        EXPECT_TRUE(ran) << int(end);
        EXPECT_TRUE(freed) << int(end);
    }
    // A job that threw left its thread to the next ones.
    threads.WaitUntilIdle();
    EXPECT_LE(threads.Threads(), 2u);
    EXPECT_EQ(threads.Waiting(), threads.Threads());
}

TEST(ReusableThreads, FinishedThreadsAreKeptUpToTheBound) {
    TReusableThreads threads(2);
    {
        // Five jobs running at once, each on a thread of its own.
        std::latch allRunning(5);
        std::vector<TReusableJob> jobs;
        for (int i = 0; i < 5; ++i) jobs.push_back(threads.Start([&] { allRunning.arrive_and_wait(); }));
        for (TReusableJob& job : jobs) job.Join();
    }
    threads.WaitUntilIdle();
    EXPECT_EQ(threads.Waiting(), 2u);
    EXPECT_EQ(threads.Threads(), 2u);

    // The next job runs on a kept thread.
    std::latch release(1);
    TReusableJob job = threads.Start([&] { release.wait(); });
    EXPECT_EQ(threads.Threads(), 2u);
    EXPECT_EQ(threads.Waiting(), 1u);
    release.count_down();
    job.Join();

    // Made ahead: as many as asked, the bound at most.
    TReusableThreads ahead(3);
    for (const auto& [asked, waiting] : {std::pair<size_t, size_t>{2, 2}, {5, 3}, {1, 3}}) {
        ahead.MakeAhead(asked);
        ahead.WaitUntilIdle();
        EXPECT_EQ(ahead.Waiting(), waiting) << "asked for " << asked;
        EXPECT_EQ(ahead.Threads(), waiting) << "asked for " << asked;
    }
}

TEST(ReusableThreads, AThreadBearsTheNameOfTheJobItRuns) {
    TReusableThreads threads(1);
    uint32_t namedOn = 0;
    QString named;
    threads
        .Start(
            [&] {
                namedOn = GetCurrentThreadID();
                named = GetThreadNameByID(namedOn);
            },
            QStringLiteral("ZEL Test job"))
        .Join();
    EXPECT_EQ(named, QStringLiteral("ZEL Test job[ID:%1]").arg(namedOn));

    threads.WaitUntilIdle();
    uint32_t unnamedOn = 0;
    QString unnamed;
    threads
        .Start([&] {
            unnamedOn = GetCurrentThreadID();
            unnamed = GetThreadNameByID(unnamedOn);
        })
        .Join();
    ASSERT_EQ(unnamedOn, namedOn);
    EXPECT_EQ(unnamed, QString::number(unnamedOn));
}

// A job that changes its thread's priority (a player raising it, a check
// lowering it) hands none of that on: the next job runs as the first came,
// on the same thread set back or, where the system refuses that, on another.
TEST(ReusableThreads, AJobsPriorityIsNotHandedOnToTheNext) {
    TReusableThreads threads(1);
    int came = 0;
    threads
        .Start([&] {
            came = PlatformCurrentThreadNice();
            ASSERT_TRUE(PlatformLowerCurrentThreadPriority(std::min(came + 7, 19)));
        })
        .Join();
    threads.WaitUntilIdle();
    int next = -100;
    threads.Start([&] { next = PlatformCurrentThreadNice(); }).Join();
    EXPECT_EQ(next, came);
}

// A child made by fork has none of the waiting threads: its jobs run on
// threads of its own.
TEST(ReusableThreads, AChildMadeByForkRunsItsJobs) {
    ReusableThreads().MakeAhead(2);
    ReusableThreads().WaitUntilIdle();
    ASSERT_GE(ReusableThreads().Waiting(), 2u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int ran = 0;
        ReusableThreads().Start([&ran] { ran = 1; }).Join();
        ::_exit(ran == 1 && ReusableThreads().Threads() <= 1 ? 0 : 1);
    }
    int status = -1;
    // A child waiting for a thread that is not there is ended after a while.
    for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (status == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child's job did not run";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
