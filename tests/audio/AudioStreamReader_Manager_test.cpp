// The reader manager's list: passes that confirm, update and drop readers,
// deleted commands and the unload protocol.

#include "audio/AudioStreamReader_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "support/StreamingThreadTrap.h"
#include "support/TestLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "audio/AudioStreamReaderTestSupport.h"

namespace {

constexpr int64_t cMgrSec = 10000000;

class ReaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        ApplicationIsShuttingDown.store(false);
        Path_Configuration = Dir.path() + "/";
        Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Media.get();
        ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("a.wav"), 48000, 2.0, 0.5, {0.5, 0.5}));
        ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("b.wav"), 48000, 2.0, 0.5, {0.25, 0.25}));
    }
    void TearDown() override {
        Global_streamingMEDIAObjectsManager = nullptr;
        Media.reset();
    }
    static bool Eventually(const std::function<bool()>& Done) {
        const int64_t until = GlobalGetTickCount() + 10000;
        while (!Done() && GlobalGetTickCount() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Done();
    }
    // Loads a reader of Media (a long file) and holds its streaming thread in
    // the media library: a block far into the file makes the reader seek, and
    // Trap (made here) holds the next buffer decoded after the seek.
    static void HoldAReaderInTheMediaLibrary(TQMX_AudioStreamReaderManager& Manager,
                                             TQMX_StreamingMediaDataObject* Media, TQMX_AudioStreamReader*& Reader,
                                             std::optional<zeltest::TStreamingThreadTrap>& Trap) {
        Reader = Manager.AddOrForceUpdateStream(true, astWave, 0, 1, Media, {}, 0, 0, 1);
        ASSERT_TRUE(Reader);
        Reader->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(Reader->Loaded());
        DShow::TDSFilterRef sink;
        Reader->GetAudioRenderfilter(sink);
        ASSERT_TRUE(sink);
        Trap.emplace(sink);
        Trap->Arm();
        const auto fmt = readertest::FloatFormat(48000, 2);
        std::vector<TSample64> block(4800);
        Reader->Request(0, 15 * cMgrSec, 15 * cMgrSec + cMgrSec / 10, fmt);
        Reader->WaitFor(0, block.data(), 0.0f, 1.0f, fmt, 4800, 1.0, GlobalGetTickCount() + 2000, nullptr, nullptr);
        ASSERT_TRUE(Eventually([&] { return Trap->Holding(); }));
    }
    QTemporaryDir Dir;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Media;
};

TEST_F(ReaderManagerTest, PassesKeepUpdateAndDropReaders) {
    zeltest::LogCapture log;
    auto a = readertest::MediaFor(Dir.filePath("a.wav"), 0, 2 * cMgrSec);
    auto b = readertest::MediaFor(Dir.filePath("b.wav"), 0, 2 * cMgrSec);
    TQMX_AudioStreamReaderManager m(nullptr);
    EXPECT_EQ(GlobalAudioStreamReaderManager.load(), nullptr);  // only a mixer's manager is the global one
    TQMX_AudioStreamReader* first = m.AddOrForceUpdateStream(true, astWave, 3, 10, a.get(), {}, 0, 0, 1);
    ASSERT_TRUE(first);
    // The next pass keeps the reader and takes over the command's settings.
    EXPECT_EQ(m.AddOrForceUpdateStream(true, astWave, 4, 10, a.get(), {}, 1000, 2000, 2), first);
    EXPECT_EQ(first->Address(), 4);
    EXPECT_EQ(first->FFadeOutTime.load(), 2000);
    // A command without audio to play marks its reader; the check drops it.
    EXPECT_EQ(m.AddOrForceUpdateStream(false, astWave, 4, 10, a.get(), {}, 0, 0, 3), nullptr);
    EXPECT_TRUE(first->FToBeReleased.load());
    m.CheckUpdateStreamTimeAndRemoveNonNeededStreams(3, 0, 0);
    EXPECT_EQ(m.StreamCount(), 0);
    EXPECT_TRUE(Eventually([&] { return m.StreamsToFreeCount() == 0; }));  // freed on the manager's thread

    // A pass that does not confirm a reader drops it; a confirmed one stays.
    ASSERT_TRUE(m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 5));
    ASSERT_TRUE(m.AddOrForceUpdateStream(true, astWave, 1, 2, b.get(), {}, 0, 0, 5));
    ASSERT_TRUE(m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 6));
    m.CheckUpdateStreamTimeAndRemoveNonNeededStreams(6, 0, 0);
    EXPECT_EQ(m.StreamCount(), 1);
    EXPECT_TRUE(m.FindReader(1));
    EXPECT_FALSE(m.FindReader(2));

    // A deleted command's reader leaves the list at once.
    m.DeleteStream(1);
    EXPECT_EQ(m.StreamCount(), 0);

    // Unload-all that only queues leaves the freeing to the manager's thread.
    ASSERT_TRUE(m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 7));
    ASSERT_TRUE(m.AddOrForceUpdateStream(true, astWave, 1, 2, b.get(), {}, 0, 0, 7));
    m.UnloadAllStreams(true);
    EXPECT_EQ(m.StreamCount(), 0);
    EXPECT_TRUE(Eventually([&] { return m.StreamsToFreeCount() == 0; }));
    EXPECT_EQ(log.CountContaining("AudioStreamReaderManager.AddOrForceUpdateStream(CmdGUID[1])"), 2);
}

TEST_F(ReaderManagerTest, ChangedMediaUpdatesTheReaderInsteadOfANewOne) {
    zeltest::LogCapture log;
    auto a = readertest::MediaFor(Dir.filePath("a.wav"), 0, 2 * cMgrSec);
    TQMX_AudioStreamReaderManager m(nullptr);
    TQMX_AudioStreamReader* r = m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 1);
    ASSERT_TRUE(r);
    r->GraphReadyEvent().Wait(30000);
    ASSERT_TRUE(r->Loaded());
    // A pass over unchanged media keeps the loaded graph.
    EXPECT_EQ(m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 2), r);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(r->Loaded());
    EXPECT_EQ(log.CountContaining("LoadOrUpdate: Reload MediaData"), 0);
    // Another source for the same command: the same reader reloads it.
    a->SetSourceName(Dir.filePath("b.wav"));
    a->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);
    EXPECT_EQ(m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 3), r);
    EXPECT_TRUE(Eventually([&] { return r->Loaded() && r->OwnMediaData()->SourceName().endsWith("b.wav"); }));
    std::vector<TSample64> block(480);
    const auto fmt = readertest::FloatFormat(48000, 2);
    r->Request(0, cMgrSec, cMgrSec + cMgrSec / 100, fmt);
    EXPECT_EQ(r->WaitFor(0, block.data(), 0, 1, fmt, 480, 1.0, GlobalGetTickCount() + 10000, nullptr, nullptr), 480);
    EXPECT_NEAR(block[100].F[0], 0.25, 1e-3);
    EXPECT_EQ(log.CountContaining("LoadOrUpdate: Reload MediaData"), 1);
    // Destroying the manager frees what it still holds.
}

// A command that goes takes its media data along: its reader stops reading
// them, the other readers keep theirs.
TEST_F(ReaderManagerTest, ForgottenMediaDataAreReadByNoReader) {
    auto a = readertest::MediaFor(Dir.filePath("a.wav"), 0, 2 * cMgrSec);
    auto b = readertest::MediaFor(Dir.filePath("b.wav"), 0, 2 * cMgrSec);
    TQMX_AudioStreamReaderManager m(nullptr);
    TQMX_AudioStreamReader* listed = m.AddOrForceUpdateStream(true, astWave, 0, 1, a.get(), {}, 0, 0, 1);
    TQMX_AudioStreamReader* other = m.AddOrForceUpdateStream(true, astWave, 1, 2, b.get(), {}, 0, 0, 1);
    ASSERT_TRUE(listed && other);
    m.ForgetMediaData(a.get());
    EXPECT_EQ(listed->AssignedStreamingMediaDataObject(), nullptr);
    EXPECT_EQ(other->AssignedStreamingMediaDataObject(), b.get());
    // The reader plays on from its own copy until a pass drops it.
    EXPECT_EQ(m.FindReader(1), listed);
    EXPECT_TRUE(listed->OwnMediaData()->SourceName().endsWith("a.wav"));
    m.ForgetMediaData(b.get());
    EXPECT_EQ(other->AssignedStreamingMediaDataObject(), nullptr);
    a.reset();
    b.reset();
    m.UnloadAllStreams(true);
    EXPECT_TRUE(Eventually([&] { return m.StreamsToFreeCount() == 0; }));
}

// GUIDs are numbered per project: a project closed and opened again may give
// a GUID to another command while the gone command's reader is still listed
// (no pass has dropped it yet), as may another project's tab while the first
// one's readers are listed. The new command gets a reader of its own media.
TEST_F(ReaderManagerTest, AGUIDOfAnotherCommandGetsAReaderOfItsMedia) {
    const auto fmt = readertest::FloatFormat(48000, 2);
    auto levelOf = [&](TQMX_AudioStreamReader* R) {
        std::vector<TSample64> block(480);
        R->Request(0, cMgrSec, cMgrSec + cMgrSec / 100, fmt);
        const int n = R->WaitFor(0, block.data(), 0, 1, fmt, 480, 1.0, GlobalGetTickCount() + 10000, nullptr, nullptr);
        return n == 480 ? block[100].F[0] : -1.0;
    };
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "the first command went" : "the first command is still there");
        auto a = readertest::MediaFor(Dir.filePath("a.wav"), 0, 2 * cMgrSec);
        auto b = readertest::MediaFor(Dir.filePath("b.wav"), 0, 2 * cMgrSec);
        TQMX_AudioStreamReaderManager m(nullptr);
        TQMX_AudioStreamReader* old = m.AddOrForceUpdateStream(true, astWave, 1, 3, a.get(), {}, 0, 0, 1);
        ASSERT_TRUE(old);
        old->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(old->Loaded());
        if (gone) {
            m.ForgetMediaData(a.get());
            a.reset();
        }
        TQMX_AudioStreamReader* r = m.AddOrForceUpdateStream(true, astWave, 0, 3, b.get(), {}, 0, 0, 2);
        ASSERT_TRUE(r);
        EXPECT_NE(r, old);
        EXPECT_EQ(m.FindReader(3), r);
        EXPECT_EQ(m.StreamCount(), 1);
        EXPECT_EQ(r->AssignedStreamingMediaDataObject(), b.get());
        EXPECT_EQ(r->Address(), 0);
        r->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(r->Loaded());
        EXPECT_TRUE(r->OwnMediaData()->SourceName().endsWith("b.wav"));
        EXPECT_NEAR(levelOf(r), 0.25, 1e-3);  // b's level, not a's 0.5
        // The next pass keeps the new reader.
        EXPECT_EQ(m.AddOrForceUpdateStream(true, astWave, 0, 3, b.get(), {}, 0, 0, 3), r);
        m.ForgetMediaData(b.get());
        if (a) m.ForgetMediaData(a.get());
        m.UnloadAllStreams(true);
        EXPECT_TRUE(Eventually([&] { return m.StreamsToFreeCount() == 0; }));
    }
}

}  // namespace

namespace {

// A reader whose graph waits for a streaming thread that never comes back:
// freeing it leaves it running with its thread (logged) instead of waiting
// for good, and it is freed once the thread ends.
TEST_F(ReaderManagerTest, AReaderHeldInTheMediaLibraryIsLeftRunningNotWaitedFor) {
    zeltest::LogCapture log;
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("long.wav"), 48000, 20.0, 0.5, {0.5, 0.5}));
    auto media = readertest::MediaFor(Dir.filePath("long.wav"), 0, 20 * cMgrSec);
    TQMX_AudioStreamReaderManager m(nullptr);
    TQMX_AudioStreamReader* r = nullptr;
    std::optional<zeltest::TStreamingThreadTrap> trap;
    ASSERT_NO_FATAL_FAILURE(HoldAReaderInTheMediaLibrary(m, media.get(), r, trap));

    std::atomic<bool> unloaded{false};
    std::thread unload([&] {
        m.UnloadAllStreams(false);
        unloaded = true;
    });
    const bool done = Eventually([&] {
        return unloaded.load() && log.CountContaining("(held in a media-library call); left running, not freed") > 0;
    });
    trap->Release();
    unload.join();
    ASSERT_TRUE(done) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(log.CountContaining("left running, not freed"), 1);
    // The thread comes back, ends and its reader is freed.
    EXPECT_TRUE(Eventually([] { return TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning() == 0; }));
}

}  // namespace

namespace {

// A reader held in the media library while it reloads for its command: the
// command's media data go (the command forgets them, or the manager leaves the
// reader running) and are freed before the thread comes back, which then
// touches nothing of them; the owner does not wait for the held thread.
TEST_F(ReaderManagerTest, AReaderBackFromTheMediaLibraryTouchesNoMediaDataFreedMeanwhile) {
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("long.wav"), 48000, 20.0, 0.5, {0.5, 0.5}));
    for (const bool leftRunning : {false, true}) {
        SCOPED_TRACE(leftRunning ? "left running by its manager" : "forgotten by its command");
        zeltest::LogCapture log;
        auto media = readertest::MediaFor(Dir.filePath("long.wav"), 0, 20 * cMgrSec);
        TQMX_AudioStreamReaderManager m(nullptr);
        TQMX_AudioStreamReader* r = nullptr;
        std::optional<zeltest::TStreamingThreadTrap> trap;
        ASSERT_NO_FATAL_FAILURE(HoldAReaderInTheMediaLibrary(m, media.get(), r, trap));
        // Another source for the command: the reload stops the graph, which
        // waits for the held thread.
        media->SetSourceName(Dir.filePath("b.wav"));
        media->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);
        EXPECT_EQ(m.AddOrForceUpdateStream(true, astWave, 0, 1, media.get(), {}, 0, 0, 2), r);
        ASSERT_TRUE(Eventually([&] { return log.CountContaining("LoadOrUpdate: Reload MediaData") == 1; }));

        std::atomic<bool> letGo{false};
        std::thread owner([&] {
            if (leftRunning)
                m.UnloadAllStreams(false);
            else
                m.ForgetMediaData(media.get());
            letGo = true;
        });
        const bool inTime = Eventually(
            [&] { return letGo.load() && (!leftRunning || log.CountContaining("left running, not freed") == 1); });
        if (!inTime) trap->Release();
        owner.join();
        EXPECT_TRUE(inTime) << log.Texts().join('\n').toStdString();
        media.reset();
        trap->Release();
        if (leftRunning) {
            EXPECT_TRUE(Eventually([] { return TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning() == 0; }));
        } else {
            // It plays on from its own copy of the new source.
            EXPECT_TRUE(Eventually([&] { return r->Loaded() && r->OwnMediaData()->SourceName().endsWith("b.wav"); }));
            m.UnloadAllStreams(true);
            EXPECT_TRUE(Eventually([&] { return m.StreamsToFreeCount() == 0; }));
        }
    }
}

}  // namespace
