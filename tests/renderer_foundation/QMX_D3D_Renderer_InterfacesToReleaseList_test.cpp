// The deferred releaser against a frame counter the test moves.
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct Released {
    std::mutex Lock;
    std::vector<int> Order;
    void Add(int Id) {
        std::lock_guard<std::mutex> guard(Lock);
        Order.push_back(Id);
    }
    std::vector<int> Get() {
        std::lock_guard<std::mutex> guard(Lock);
        return Order;
    }
};

std::shared_ptr<void> Object(Released& R, int Id) {
    return std::shared_ptr<void>(new int(Id), [&R, Id](void* P) {
        R.Add(Id);
        delete static_cast<int*>(P);
    });
}

class ReleaserTest : public ::testing::Test {
protected:
    std::atomic<uint64_t> Frame{10};
    Released Done;
    std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList> List =
        std::make_unique<TQMX_D3D_Renderer_InterfacesToReleaseList>(
            TQMX_ReleaserRenderer{[this] { return Frame.load(); }, [] { return 2u; }});

    void Add(int Id) {
        std::shared_ptr<void> o = Object(Done, Id);
        List->AddInterfaceToRelease(o);
        EXPECT_FALSE(o);
    }
    // Runs one check and waits until the thread has done it.
    void Check() {
        List->ForceReleaseToCurrentFrameNr();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        List->Enter();  // the check holds the lock for its whole walk
        List->Leave();
    }
};

}  // namespace

// With two back buffers an object handed over at frame 10 stays queued up to
// frame 13 and is released at 14; objects of one frame go in order.
TEST_F(ReleaserTest, ReleasesOnceTheFramePassedInOrder) {
    zeltest::LogCapture log;
    EXPECT_TRUE(List->WaitForEmpty(0));
    Add(1);
    Add(2);
    EXPECT_FALSE(List->WaitForEmpty(0));
    Frame = 13;
    Check();
    EXPECT_EQ(List->Count(), 2);
    EXPECT_TRUE(Done.Get().empty());
    EXPECT_EQ(log.CountContaining(QStringLiteral("resources released")), 0);
    Frame = 14;
    Add(3);  // due only at frame 18
    for (int i = 0; i < 200 && Done.Get().size() < 2; ++i) Check();
    EXPECT_FALSE(List->WaitForEmpty(0));
    EXPECT_EQ(Done.Get(), (std::vector<int>{1, 2}));
    EXPECT_EQ(
        log.CountContaining(QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList: 2 resources released, 1 left")),
        1);
    Frame = 19;
    EXPECT_TRUE(List->WaitForEmpty(1000)) << "the 100 ms period checks without being woken";
    EXPECT_EQ(Done.Get(), (std::vector<int>{1, 2, 3}));

    std::shared_ptr<void> none;
    List->AddInterfaceToRelease(none);
    EXPECT_TRUE(List->WaitForEmpty(0));
}

TEST_F(ReleaserTest, ReleaseAllAndDestroyFreeWhatIsNotDue) {
    Add(1);
    Add(2);
    List->ReleaseAllAndClear();
    EXPECT_TRUE(List->WaitForEmpty(0));
    EXPECT_EQ(Done.Get(), (std::vector<int>{1, 2}));
    Add(3);
    List.reset();
    EXPECT_EQ(Done.Get(), (std::vector<int>{1, 2, 3}));
}

namespace {

// Voluntary context switches (wake-ups) of the releaser threads.
long releaserWakeUps() {
    long total = 0;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("ZEL Resource-Re")) continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(t));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(24).trimmed().toLong();
    }
    return total;
}

}  // namespace

// The frames' ends leave the thread of an empty list asleep; a hand-over
// wakes it.
TEST_F(ReleaserTest, FrameEndsDoNotWakeTheThreadOfAnEmptyList) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread has gone to sleep
    const long before = releaserWakeUps();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 50; ++i) {
        List->ForceReleaseToCurrentFrameNr();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LE(releaserWakeUps() - before, 1);
    Add(7);
    Frame = 20;
    for (int i = 0; i < 200 && Done.Get().empty(); ++i) Check();
    EXPECT_EQ(Done.Get(), (std::vector<int>{7}));
}
