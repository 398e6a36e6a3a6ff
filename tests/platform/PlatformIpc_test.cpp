/*
 * Checks that handles of one name act as a single mutex or event within the process, and that the
 * mutex also excludes other processes through an flock on its lock file. TForeignHolder plays the
 * other process from inside the test program by locking the same file through its own descriptor.
 * The fixture builds a data root for each test, and the IPC folder lies beneath it.
 */
#include "platform/PlatformIpc.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holds the lock file the way another process would: its own open file
// description with an exclusive flock. Closing it is what a crash does.
class TForeignHolder {
public:
    // An flock belongs to the open file description, so this one conflicts with the mutex's lock
    // even within one process. LOCK_NB makes a held lock fail at once, which lets Locked() serve
    // as a probe.
    explicit TForeignHolder(const QString& MutexName) {
        FFile = ::open(QFile::encodeName(TNamedMutex::LockFilePath(MutexName)).constData(), O_RDWR | O_CREAT, 0600);
        FLocked = FFile >= 0 && ::flock(FFile, LOCK_EX | LOCK_NB) == 0;
    }
    ~TForeignHolder() { Drop(); }
    bool Locked() const { return FLocked; }
    void Drop() {
        if (FFile >= 0) ::close(FFile);
        // Keeps the destructor from closing the same number again after an explicit Drop, when it
        // may already belong to another file.
        FFile = -1;
    }

private:
    int FFile = -1;
    bool FLocked = false;
};

class PlatformIpcTest : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot FRoot;
};

TEST_F(PlatformIpcTest, MutexIsRecursiveForItsOwnerAndSharedByHandlesOfOneName) {
    TNamedMutex m(QStringLiteral("Test_Mutex"));
    TNamedMutex other(QStringLiteral("Test_Mutex"));
    ASSERT_TRUE(m.IsValid());
    ASSERT_TRUE(m.Wait(0));
    // The count is shared by both handles: two Waits make 2, m.Release() leaves 1 and other
    // threads stay out, other.Release() leaves 0, and a third Release returns false.
    EXPECT_TRUE(other.Wait(0)) << "the owning thread re-enters through any handle";
    EXPECT_TRUE(other.IsOwnedByCurrentThread());

    auto tryFromOtherThread = [&](int timeout) {
        return std::async(std::launch::async, [&other, timeout] {
            const bool got = other.Wait(timeout);
            // Ownership belongs to the thread, so the release has to happen here, before the
            // thread ends.
            if (got) other.Release();
            return got;
        });
    };
    EXPECT_FALSE(tryFromOtherThread(20).get());

    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(tryFromOtherThread(20).get()) << "one Wait is still unmatched";
    EXPECT_TRUE(other.Release());
    EXPECT_FALSE(m.Release()) << "nothing left to release";
    EXPECT_TRUE(tryFromOtherThread(5000).get());
}

TEST_F(PlatformIpcTest, WaitingThreadGetsTheMutexWhenTheOwnerReleases) {
    TNamedMutex m(QStringLiteral("Test_Mutex"));
    ASSERT_TRUE(m.Wait(0));
    std::promise<void> waiting;
    auto waiter = std::async(std::launch::async, [&] {
        TNamedMutex mine(QStringLiteral("Test_Mutex"));
        // Signals that the thread runs and has its handle, just before it waits. The owner may
        // still release first; the result is the same either way.
        waiting.set_value();
        const bool got = mine.Wait(30000);
        if (got) mine.Release();
        return got;
    });
    waiting.get_future().wait();
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(waiter.get());
}

TEST_F(PlatformIpcTest, MutexHeldByAnotherProcessTimesOutAndIsFreeOnceThatProcessIsGone) {
    const QString name = QStringLiteral("Tarvix2_ApplicationRunning_Mutex");
    TForeignHolder foreign(name);
    ASSERT_TRUE(foreign.Locked());

    TNamedMutex m(name);
    EXPECT_FALSE(m.Wait(30));
    EXPECT_FALSE(m.IsOwnedByCurrentThread());

    foreign.Drop();  // the holder crashed: the kernel dropped its lock
    ASSERT_TRUE(m.Wait(0));
    // The temporary holder is destroyed at the end of the statement, so the probe leaves no lock
    // behind.
    EXPECT_FALSE(TForeignHolder(name).Locked()) << "our ownership is visible to other processes";
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(TForeignHolder(name).Locked());
}

TEST_F(PlatformIpcTest, ManualResetEventIsSharedAndStartsAnewWhenNoHandleIsOpen) {
    const QString name = QStringLiteral("Tarvix2_ApplicationOpenFiles_Event");
    {
        TNamedEvent first(name);
        ASSERT_TRUE(first.IsValid());
        EXPECT_FALSE(first.IsSet());
        ASSERT_TRUE(first.SetEvent());

        TNamedEvent second(name);  // opens the existing event
        EXPECT_TRUE(second.IsSet());
        EXPECT_TRUE(second.IsSet()) << "looking does not reset a manual-reset event";
        ASSERT_TRUE(second.ResetEvent());
        EXPECT_FALSE(first.IsSet());
        // Set again on purpose: if the state outlived the handles, the event opened below would be
        // found set.
        ASSERT_TRUE(first.SetEvent());
    }
    // Every handle closed while set: the next one creates the event not set.
    TNamedEvent fresh(name);
    EXPECT_FALSE(fresh.IsSet());
}

TEST_F(PlatformIpcTest, RuntimeFolderIsPrivateToTheUser) {
    const QString folder = PlatformIpcFolder();
    EXPECT_TRUE(folder.startsWith(FRoot.path()));
    const auto perms = QFileInfo(folder).permissions();
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                       QFile::ExeOther),
              QFile::Permissions());
}

}  // namespace
