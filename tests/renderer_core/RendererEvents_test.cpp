// The renderer's events: auto reset, pulse and the wait for either of two.

#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RendererEvents, AutoResetLetsOneWaitThroughManualStaysSet) {
    TQMX_ManualResetEvent autoReset(false, true), manual(false);
    autoReset.Set();
    manual.Set();
    EXPECT_TRUE(autoReset.WaitFor(0));
    EXPECT_FALSE(autoReset.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.IsSet());
}

TEST(RendererEvents, APulseReleasesTheCurrentWaitersAndLeavesTheEventReset) {
    TQMX_ManualResetEvent event(false);
    std::atomic<int> released{0};
    std::atomic<int> waiting{0};
    std::thread a([&] {
        waiting.fetch_add(1);
        if (event.WaitFor(0xFFFFFFFFu)) released.fetch_add(1);
    });
    std::thread b([&] {
        waiting.fetch_add(1);
        if (event.WaitFor(0xFFFFFFFFu)) released.fetch_add(1);
    });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return waiting.load() == 2; }));
    // Both are inside their wait before the pulse (a wait that started
    // later would miss it, as a waiter of a pulsed event does).
    zeltest::RunEventsFor(50);
    event.Pulse();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(event.IsSet());
}

TEST(RendererEvents, WaitForEitherAnswersTheOneSetAndTakesAnAutoResetOne) {
    TQMX_ManualResetEvent first(false), second(false, true);
    EXPECT_EQ(TQMX_ManualResetEvent::WaitForEither(first, second, 0), -1);
    second.Set();
    EXPECT_EQ(TQMX_ManualResetEvent::WaitForEither(first, second, 0), 1);
    EXPECT_FALSE(second.IsSet());
    std::thread setter([&] { first.Set(); });
    EXPECT_EQ(TQMX_ManualResetEvent::WaitForEither(first, second, 0xFFFFFFFFu), 0);
    setter.join();
    EXPECT_TRUE(first.IsSet());
}

}  // namespace
