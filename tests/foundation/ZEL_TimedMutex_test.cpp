// The timed mutexes: a thread that unlocks and locks again at once, as the
// render thread does between its frames, does not starve another thread's
// timed wait; a recursive owner enters again while others wait.

#include "foundation/ZEL_TimedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename TMutex>
void ExpectATimedWaitGetsItsTurn() {
    TMutex M;
    std::atomic<bool> stop{false}, looping{false};
    std::thread busy([&] {
        while (!stop.load()) {
            M.lock();
            looping.store(true);
            std::this_thread::sleep_for(1ms);  // a frame
            M.unlock();
        }
    });
    while (!looping.load()) std::this_thread::yield();
    int taken = 0;
    for (int i = 0; i < 20; ++i)
        if (M.try_lock_for(200ms)) {
            ++taken;
            M.unlock();
        }
    stop.store(true);
    busy.join();
    EXPECT_EQ(taken, 20);
}

TEST(ZELTimedMutex, AThreadThatLocksAgainAtOnceLetsATimedWaiterIn) {
    ExpectATimedWaitGetsItsTurn<TZELTimedMutex>();
    ExpectATimedWaitGetsItsTurn<TZELRecursiveTimedMutex>();
}

TEST(ZELTimedMutex, ARecursiveOwnerEntersAgainWhileAnotherWaits) {
    TZELRecursiveTimedMutex M;
    M.lock();
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        M.lock();
        got.store(true);
        M.unlock();
    });
    std::this_thread::sleep_for(20ms);  // the waiter queues
    EXPECT_TRUE(M.try_lock());
    EXPECT_TRUE(M.try_lock_for(10ms));
    M.unlock();
    M.unlock();
    EXPECT_FALSE(got.load());
    M.unlock();
    waiter.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
