// Audio stream readers decoding real files: the request and mix steps, the
// renderer filter's buffer window, reloads and the faults around them.

#include "audio/AudioStreamReader.h"
#include "audio/AudioStreamReader_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "support/TestLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"

namespace rdt = readertest;

namespace {

constexpr int cReaderRate = 48000;
constexpr int64_t cRdSec = readertest::cSecond;

class AudioStreamReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildFileTypeTables();
        Dir = new QTemporaryDir;
        // Silence for 1 s, then 0.25 left and -0.5 right, 4 s in all.
        ASSERT_TRUE(rdt::WriteStepWav(Dir->filePath("step.wav"), cReaderRate, 4.0, 1.0, {0.25, -0.5}));
        ASSERT_TRUE(rdt::WriteToneOgg(Dir->filePath("tone.ogg"), Dir->filePath("tone_src.wav"), cReaderRate, 4.0, 1.0,
                                      440.0, 0.5));
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        ApplicationIsShuttingDown.store(false);
        Path_Configuration = Dir->path() + "/";
        Manager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Manager.get();
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
    }
    void TearDown() override {
        Global_streamingMEDIAObjectsManager = nullptr;
        Manager.reset();
    }
    static QString File(const char* Name) { return Dir->filePath(Name); }

    // Mixes From..To of player 0 into a fresh stereo block; the frames
    // processed.
    static int Mix(TQMX_AudioStreamReader& R, int64_t From, int64_t To, std::vector<TSample64>& Block,
                   double Volume = 1.0) {
        const auto fmt = rdt::FloatFormat(cReaderRate, 2);
        const int n = int((To - From) * cReaderRate / cRdSec);
        Block.assign(size_t(n), TSample64{});
        R.Request(0, From, To, fmt);
        return R.WaitFor(0, Block.data(), 0.0f, 1.0f, fmt, n, Volume, GlobalGetTickCount() + 20000, nullptr, nullptr);
    }
    static bool WaitLoaded(TQMX_AudioStreamReader& R) {
        R.GraphReadyEvent().Wait(30000);
        return R.Loaded();
    }

    static QTemporaryDir* Dir;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Manager;
};
QTemporaryDir* AudioStreamReaderTest::Dir = nullptr;

TEST_F(AudioStreamReaderTest, WavIsMixedAtItsTimelinePositionWithVolume) {
    zeltest::LogCapture log;
    // The media starts at 10 s on the timeline and plays from 0.5 s of the file.
    auto media = rdt::MediaFor(File("step.wav"), 10 * cRdSec, 3 * cRdSec);
    media->SetPlayFromPos(cRdSec / 2);
    TQMX_AudioStreamReader r(nullptr, astWave, 2, 7, media.get(), false, QString(), 0);
    ASSERT_TRUE(WaitLoaded(r));
    std::vector<TSample64> block;
    // 10.25 .. 10.75 s on the timeline = 0.75 .. 1.25 s of the file: the level
    // starts 0.25 s into the block.
    const int n = Mix(r, 10 * cRdSec + cRdSec / 4, 10 * cRdSec + 3 * cRdSec / 4, block, 0.5);
    EXPECT_EQ(n, cReaderRate / 2 + 1 - 1);
    EXPECT_FALSE(r.LastReadSamplesAndMixIntoBufferFailed(0));
    int first = -1;
    for (int k = 0; k < int(block.size()); ++k)
        if (std::abs(block[size_t(k)].F[0]) > 1e-3) {
            first = k;
            break;
        }
    EXPECT_NEAR(first, cReaderRate / 4, 2);
    EXPECT_NEAR(block.back().F[0], 0.25 * 0.5, 1e-3);
    EXPECT_NEAR(block.back().F[1], -0.5 * 0.5, 1e-3);
    EXPECT_NEAR(block[size_t(cReaderRate / 8)].F[0], 0.0, 1e-6);
}
}  // namespace
