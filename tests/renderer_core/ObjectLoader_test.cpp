// The object loader: load order over 64-bit time stamps, the hold-off of
// loading in 64-bit master-clock milliseconds, unload passes that give new
// identities, and the nested unload-all.

#include "RendererCoreFixture.h"
#include "support/RendererTestPeer.h"
#include "support/TestEvents.h"

namespace {

using rendertest::RendererTest;
using rendertest::TestObject;

TEST(ObjectLoadOrder, StampsCompareAtFullWidthThenByAddress) {
    std::vector<QString> order;
    std::mutex lock;
    const int64_t big = int64_t(1) << 33;
    TestObject late(QStringLiteral("late"), big + 5, 1, &order, &lock);
    TestObject lateLowAddress(QStringLiteral("late0"), big + 5, 0, &order, &lock);
    TestObject early(QStringLiteral("early"), 3, 7, &order, &lock);
    // Truncated to 32 bits, big + 5 would sort before 3.
    EXPECT_TRUE(QMX_ObjectLoadsBefore(&early, &late));
    EXPECT_FALSE(QMX_ObjectLoadsBefore(&late, &early));
    EXPECT_TRUE(QMX_ObjectLoadsBefore(&lateLowAddress, &late));
    EXPECT_FALSE(QMX_ObjectLoadsBefore(&late, &late));
}

TEST_F(RendererTest, TheLoaderLoadsOneObjectPerPassInLoadOrder) {
    MakeRunningRenderer();
    std::vector<QString> order;
    std::mutex lock;
    const int64_t big = int64_t(1) << 33;
    TestObject a(QStringLiteral("a"), big + 5, 2, &order, &lock), b(QStringLiteral("b"), big + 5, 1, &order, &lock),
        c(QStringLiteral("c"), 3, 9, &order, &lock);
    {
        const TQMX_CompleteLock complete(Renderer.get());
        for (TestObject* o : {&a, &b, &c}) Renderer->Reference_Add(o);
        Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    }
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->ObjectLoaderThread()->ObjectLoaderIsIdle_Event.IsSet(); }));
    EXPECT_FALSE(Renderer->IsActuallyObjectLoading());
    for (TestObject* o : {&a, &b, &c}) Renderer->Reference_Remove(o);
}

TEST_F(RendererTest, AFailingLoadIsTriedAgainAfterAPauseNotAtOnce) {
    MakeRunningRenderer();
    Renderer->SetRenderer_TimerEnabled(false);
    std::vector<QString> order;
    std::mutex lock;
    TestObject a(QStringLiteral("a"), 1, 0, &order, &lock);
    a.FailLoads.store(true);
    Renderer->Reference_Add(&a);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return order.size() >= 5;
    }));
    Renderer->Reference_Remove(&a);
    // Every failed pass pauses 100 ms (the test clock's sleeps are short,
    // so the attempts come quickly, but each one is asked to wait).
    size_t attempts = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        attempts = order.size();
    }
    EXPECT_GE(FClock.AskedSleepMS.load(), int64_t(attempts - 1) * 100);
    // Once the load succeeds the object stays loaded.
    a.FailLoads.store(false);
    Renderer->Reference_Add(&a);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return a.FObjectLoaded.load(); }));
    Renderer->Reference_Remove(&a);
}

TEST_F(RendererTest, LoadingWaitsForAHoldOffBeyondThirtyTwoBitsOfMilliseconds) {
    MakeRunningRenderer();
    std::vector<QString> order;
    std::mutex lock;
    TestObject a(QStringLiteral("a"), 1, 0, &order, &lock);
    // The frame-rate limit moves the test clock: no frames here.
    Renderer->SetRenderer_TimerEnabled(false);
    // The clock stands beyond 2^31 ms; the hold-off ends 1 s later.
    FClock.Micros.store((int64_t(1) << 32) * 1000);
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(FClock.Clock().NowMS() + 1000);
    Renderer->Reference_Add(&a);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    zeltest::RunEventsFor(300);
    EXPECT_FALSE(a.FObjectLoaded.load());
    EXPECT_TRUE(Renderer->AnyObjectLoadingOrBusy(0, true, nullptr, nullptr));
    FClock.AdvanceMS(1000);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return a.FObjectLoaded.load(); }));
    EXPECT_EQ(RendererPeer::FDontLoadObjectsTime(*Renderer).load(), 0);

    // Held off until the next initialisation: never loads, never cleared.
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(-1);
    a.WantLoaded.store(false);
    zeltest::RunEventsFor(300);
    EXPECT_TRUE(a.FObjectLoaded.load());
    EXPECT_EQ(RendererPeer::FDontLoadObjectsTime(*Renderer).load(), -1);
    Renderer->Reference_Remove(&a);
}

TEST_F(RendererTest, UnloadPassesGiveNewIdentitiesAndNestedUnloadAllUnloadsOnce) {
    MakeRunningRenderer();
    std::vector<QString> order;
    std::mutex lock;
    TestObject a(QStringLiteral("a"), 1, 0, &order, &lock);
    Renderer->Reference_Add(&a);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return a.FObjectLoaded.load(); }));
    const int32_t id = a.FActualObjectID.load();

    Renderer->UnloadObjects();
    EXPECT_FALSE(a.FObjectLoaded.load());
    EXPECT_NE(a.FActualObjectID.load(), id);
    // The single request is cleared and loading resumes at the next wake-up
    // (an object that wants to load wakes the loader).
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return a.FObjectLoaded.load(); }));

    Renderer->SetUnloadAll(true);
    Renderer->SetUnloadAll(true);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !a.FObjectLoaded.load(); }));
    EXPECT_TRUE(Renderer->UnloadAll());
    Renderer->SetUnloadAll(false);
    zeltest::RunEventsFor(200);
    EXPECT_FALSE(a.FObjectLoaded.load());
    Renderer->SetUnloadAll(false);
    EXPECT_FALSE(Renderer->UnloadAll());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return a.FObjectLoaded.load(); }));
    Renderer->Reference_Remove(&a);
}

}  // namespace
