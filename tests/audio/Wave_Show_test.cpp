// Shows of wave references mixed block by block on a test clock (each block
// is the next 500 ms of the show, as an offline render mixes). Over ten
// minutes, the wave mixer's update passes must give every cue its stream
// reader as the mixing comes near it, so that each one is heard at its place
// from its first sample, however far into the show it lies. A mono file comes
// out at its own level on the channels its channel matrix sends it to.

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
#include <cmath>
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

    // Mixes Frames frames of the show from its start into stereo float
    // frames, as an offline render does. The test clock: a block every 5 ms,
    // the show at a hundred times its speed; a reader of Refs made meanwhile
    // opens its media before the next block, as it has seconds of real time
    // to do so in a show.
    std::vector<float> MixShow(const std::vector<TWaveReferenceCommand*>& Refs, int64_t Frames) {
        TWaveMixer* mixer = Rig.Mixer;
        mixer->SetBitsPerSampleFormat(abps32bitFloat);
        mixer->SetBlockSizeMS(500);
        // The output players stay out of it: the test mixes player A's blocks.
        mixer->SetOfflineMixing(true);
        mixer->SetPlayPosition(0);
        const auto readersOpened = [&] {
            for (TWaveReferenceCommand* r : Refs)
                if (TQMX_AudioStreamReader* reader = Rig.Readers->FindReader(r->CommandGUID());
                    reader && reader->StillLoading())
                    return false;
            return true;
        };
        std::vector<float> out;
        out.reserve(size_t(Frames) * 2);
        std::vector<uint8_t> block(size_t(mixer->BlockSize()));
        for (int64_t done = 0; done < Frames;) {
            EXPECT_TRUE(zeltest::WaitUntil(readersOpened, 10000));
            const int samples = mixer
                                    ->FillWaveDataBlock({.Data = block.data(),
                                                         .Size = int(block.size()),
                                                         .ResetMixPosition = done == 0,
                                                         .LongTimeAvailable = true})
                                    .Frames;
            if (samples <= 0) {
                ADD_FAILURE() << "the mixer filled nothing";
                break;
            }
            const float* f = reinterpret_cast<const float*>(block.data());
            out.insert(out.end(), f, f + 2 * samples);
            done += samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        mixer->SetOfflineMixing(false);
        return out;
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
    const std::vector<float> out = MixShow(refs, (cues.back() + 2) * cShowRate);
    std::vector<float> left(out.size() / 2);
    for (size_t f = 0; f < left.size(); ++f) left[f] = out[2 * f];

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

// The channel matrix decides where a mono file is heard, at the file's
// level: by default (one to one) on the left alone; sent to both channels,
// at that level on each, with no gain of its own on top.
TEST_F(WaveShow, AMonoFileIsHeardAtItsLevelWhereItsMatrixSendsIt) {
    const QString mono = Rig.Dir.filePath("mono.wav");
    ASSERT_TRUE(readertest::WriteWav(mono, cShowRate, 1, cShowRate, [](int64_t f, int) {
        return 0.35 * std::sin(2 * M_PI * 1000.0 * double(f) / cShowRate);
    }));
    TWaveReferenceCommand* byDefault = nullptr;
    TWaveReferenceCommand* onBoth = nullptr;
    {
        wavemixertest::TExclusivePlaybackAccess editing;
        ASSERT_TRUE(editing);
        byDefault = wavemixertest::NewPlacedWaveReference(Lists, 0, mono, cShowSec, cShowSec);
        onBoth = wavemixertest::NewPlacedWaveReference(Lists, 1, mono, 3 * cShowSec, cShowSec);
        onBoth->StreamingMediaDataObject()->SetAudioChannelMixer_Factor(0, 1, 1.0f);
        Lists->UpdateLists(true, true);
    }
    const std::vector<float> out = MixShow({byDefault, onBoth}, 5 * cShowRate);
    const auto peak = [&](int64_t FromSec, int Channel) {
        float p = 0;
        for (int64_t f = FromSec * cShowRate + cShowRate / 10; f < (FromSec + 1) * cShowRate - cShowRate / 10; ++f)
            p = std::max(p, std::abs(out[size_t(2 * f + Channel)]));
        return p;
    };
    EXPECT_NEAR(peak(1, 0), 0.35f, 0.01f);
    EXPECT_LT(peak(1, 1), 0.001f);
    EXPECT_NEAR(peak(3, 0), 0.35f, 0.01f);
    EXPECT_NEAR(peak(3, 1), 0.35f, 0.01f);
}

}  // namespace
