// The program's answer to Qt's question whether a thread belongs to a pool:
// the main thread counts as one of the global pool's (its fills stay on
// it), every other question gets Qt's own answer.
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(PaintFillsTest, OnlyTheMainThreadJoinsOnlyTheGlobalPool) {
    QThreadPool* global = QThreadPool::globalInstance();
    EXPECT_TRUE(global->contains(QThread::currentThread()));
    EXPECT_FALSE(global->contains(nullptr));

    QThreadPool own;
    EXPECT_FALSE(own.contains(QThread::currentThread()));

    std::atomic<int> answers{0};
    QThread* other = QThread::create([&] {
        if (!QThreadPool::globalInstance()->contains(QThread::currentThread())) answers |= 1;
    });
    other->start();
    ASSERT_TRUE(other->wait(10000));
    delete other;
    // A pool's own thread is still one of its own, and of no other pool.
    own.start([&] {
        if (own.contains(QThread::currentThread())) answers |= 2;
        if (!QThreadPool::globalInstance()->contains(QThread::currentThread())) answers |= 4;
    });
    ASSERT_TRUE(own.waitForDone(10000));
    EXPECT_EQ(answers.load(), 7);
}

}  // namespace
