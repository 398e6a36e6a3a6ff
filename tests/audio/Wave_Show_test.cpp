// A show of sound cues spread over ten minutes, mixed block by block on a
// test clock (each block is the next 500 ms of the show, as an offline render
// mixes): the wave mixer's update passes must give every cue its stream
// reader as the mixing comes near it, so that each one is heard at its place
// from its first sample, however far into the show it lies.

#include "audio/AudioStreamReader.h"
#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"

namespace {

constexpr int cShowRate = 48000;
constexpr int64_t cShowSec = 10000000;

class WaveShow : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams));
        Rig.AttachTab(Tab, cShowRate);
        Lists = Tab.Project->CommandListManager();
        Rig.Transport->Finished_Initialization();
    }
    void TearDown() override {
        Rig.Stop([this] {
            Lists = nullptr;
            Tab.Project.reset();
        });
    }

    zeltest::ScopedDataRoot DataRoot;
    transporttest::TTestControl Tab;
    wavemixertest::TDiskPlaybackRig Rig;
    TCommandListmanager* Lists = nullptr;
};

TEST_F(WaveShow, CuesOverTenMinutesAreEachHeardAtTheirPlace) {
    zeltest::LogCapture log;
    // One second at 0.5 on both channels, placed at each cue's time.
    const QString cue = Rig.Dir.filePath("cue.wav");
    ASSERT_TRUE(readertest::WriteStepWav(cue, cShowRate, 1.0, 0.0, {0.5, 0.5}));
    const std::vector<int64_t> cues = {1, 30, 60, 120, 600};
    std::vector<TWaveReferenceCommand*> refs;
    {
        wavemixertest::TExclusivePlaybackAccess editing;
        ASSERT_TRUE(editing);
        for (size_t i = 0; i < cues.size(); ++i)
            refs.push_back(wavemixertest::NewPlacedWaveReference(Lists, int(i % 8), cue, cues[i] * cShowSec, cShowSec));
        Lists->UpdateLists(true, true);
    }
    TWaveMixer* mixer = Rig.Mixer;
    mixer->SetBitsPerSampleFormat(abps32bitFloat);
    mixer->SetBlockSizeMS(500);
    // The output players stay out of it: the test mixes player A's blocks.
    mixer->SetOfflineMixing(true);
    mixer->SetPlayPosition(0);

    // The test clock: a block every 5 ms, the show at a hundred times its
    // speed; a reader made meanwhile opens its media before the next block,
    // as it has seconds of real time to do so in a show.
    const auto readersOpened = [&] {
        for (TWaveReferenceCommand* r : refs)
            if (TQMX_AudioStreamReader* reader = Rig.Readers->FindReader(r->CommandGUID());
                reader && reader->StillLoading())
                return false;
        return true;
    };
    const int64_t showFrames = (cues.back() + 2) * cShowRate;
    std::vector<float> left;
    left.reserve(size_t(showFrames));
    std::vector<uint8_t> block(size_t(mixer->BlockSize()));
    for (int64_t done = 0; done < showFrames;) {
        ASSERT_TRUE(zeltest::WaitUntil(readersOpened, 10000));
        int samples = 0, bytes = 0;
        bool loop = false;
        mixer->FillWaveDataBlock(nullptr, block.data(), int(block.size()), 0.0f, 1.0f, samples, bytes, loop, done == 0,
                                 true, false);
        ASSERT_GT(samples, 0);
        const float* out = reinterpret_cast<const float*>(block.data());
        for (int f = 0; f < samples; ++f) left.push_back(out[2 * f]);
        done += samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mixer->SetOfflineMixing(false);

    for (int64_t at : cues) {
        SCOPED_TRACE(at);
        const int64_t expected = at * cShowRate;
        int64_t from = -1, to = -1;
        for (int64_t i = expected - cShowRate / 2; i < expected + 3 * cShowRate / 2; ++i)
            if (std::abs(left[size_t(i)]) > 0.25f) {
                if (from < 0) from = i;
                to = i;
            }
        ASSERT_GE(from, 0) << "not heard\n" << log.Texts().filter("AudioStreamReader").join('\n').toStdString();
        EXPECT_NEAR(double(from), double(expected), cShowRate / 1000.0) << "not from its first sample at its place";
        EXPECT_NEAR(double(to - from), double(cShowRate), cShowRate / 100.0) << "not heard for its length";
    }
}

}  // namespace
