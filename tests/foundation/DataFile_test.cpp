/*
 * Checks the reference counting of TDataFile and how a document is tied to the TDataFileList it is
 * constructed with. A subclass counts destructor runs in a shared atomic, which the fixture zeroes
 * before each test, so a deletion can be seen without touching the freed object. The tests create
 * documents with new and never delete them: the last Release or the end of the list does that, and
 * a raw pointer is good only until then.
 */
#include "foundation/DataFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts how often documents are destroyed.
std::atomic<int> Destroyed{0};

class TCountedFile : public TDataFile {
public:
    using TDataFile::TDataFile;
    ~TCountedFile() override { Destroyed.fetch_add(1); }
};

struct DataFileTest : ::testing::Test {
    void SetUp() override { Destroyed.store(0); }
};

TEST_F(DataFileTest, TheLastReleaseFreesTheDocumentAndTakesItOffTheList) {
    TDataFileList list;
    int userA = 0, userB = 0;
    auto* file = new TCountedFile(&list);
    file->SetDataFileName(QStringLiteral("/shows/Intro.wav"));
    EXPECT_EQ(file->AddReference(&userA), 1);
    EXPECT_EQ(file->AddReference(&userB), 2);
    EXPECT_EQ(file->RemoveReference(&list), 2) << "a user that is not listed changes nothing";
    // Positions count from zero in the order the users were added, and one past the end gives
    // null.
    EXPECT_EQ(file->GetReference(1), &userB);
    EXPECT_EQ(file->GetReference(2), nullptr);

    file->Release(&userA);
    EXPECT_EQ(Destroyed.load(), 0);
    EXPECT_EQ(list.FindDataFile(QStringLiteral("/SHOWS/intro.WAV")), file) << "names compare without case";

    file->Release(&userB);
    EXPECT_EQ(Destroyed.load(), 1);
    EXPECT_EQ(list.GetDataFileCount(), 0);
    EXPECT_EQ(list.FindDataFile(QStringLiteral("/shows/Intro.wav")), nullptr);
}

TEST_F(DataFileTest, ListAnswersForItsItemsAndFreesWhatIsLeft) {
    {
        TDataFileList list;
        EXPECT_EQ(list.FindDataFile(QStringLiteral("any")), nullptr);
        EXPECT_EQ(list.GetDataFile(0), nullptr);
        auto* first = new TCountedFile(&list);
        auto* second = new TCountedFile(&list);
        // The constructor has already listed the document, so a further Add returns 0 and the
        // count stays at two.
        EXPECT_EQ(list.Add(first), 0) << "an item is listed once";
        EXPECT_EQ(list.GetDataFileCount(), 2);
        EXPECT_EQ(list.GetDataFile(1), second);
        EXPECT_EQ(list.GetDataFile(-1), nullptr);
        EXPECT_EQ(list.GetDataFile(2), nullptr);
        EXPECT_FALSE(list.HandlesFile(QStringLiteral("a.wav")));
        // A user is only an address that serves as identity, so the list itself can be one. This
        // leaves one document with a user and one without when the list goes out of scope.
        second->AddReference(&list);
    }
    EXPECT_EQ(Destroyed.load(), 2) << "the list frees documents still in use too";
}

TEST_F(DataFileTest, TwoLastReleasesOnTwoThreadsFreeTheDocumentOnce) {
    constexpr int kRounds = 20000;
    TDataFileList list;
    int users[2];
    std::vector<TCountedFile*> files;
    for (int round = 0; round < kRounds; ++round) {
        auto* file = new TCountedFile(&list);
        for (int& user : users) file->AddReference(&user);
        files.push_back(file);
    }
    // Both threads spin until the other arrived, then release the same
    // document at the same moment.
    std::atomic<int> arrived{0};
    auto releaseAll = [&](int t) {
        for (int round = 0; round < kRounds; ++round) {
            arrived.fetch_add(1);
            // The counter is never reset: round 0 waits for 2, round 1 for 4. A thread adds its
            // next arrival only after its own Release, so neither can run a round ahead.
            while (arrived.load() < 2 * (round + 1)) {
            }
            files[size_t(round)]->Release(&users[t]);
        }
    };
    std::thread other(releaseAll, 1);
    releaseAll(0);
    other.join();
    EXPECT_EQ(Destroyed.load(), kRounds);
    EXPECT_EQ(list.GetDataFileCount(), 0);
}

}  // namespace
