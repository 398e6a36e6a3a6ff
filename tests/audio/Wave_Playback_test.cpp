// Wave references played through the program's path: the wave mixer's update
// pass walks the project's wave references and volume points, the stream
// readers decode the files, and SDL's disk driver writes what waveplayer A
// plays. Each sound must be found at its timeline position (within one
// block) with its fade, volumes and volume points applied.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"

namespace {

constexpr int cWaveDiskRate = 48000;
constexpr int64_t cWaveSec = 10000000;

float PeakIn(const std::vector<float>& S, int From, int To) {
    float p = 0;
    for (int i = std::max(0, From); i < std::min(To, int(S.size())); ++i) p = std::max(p, std::abs(S[size_t(i)]));
    return p;
}

class WavePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams,
                              [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); }));
        Rig.AttachTab(Tab, cWaveDiskRate);
        Lists = Tab.Project->CommandListManager();
        // As a project plays by default: the transport follows the sound
        // card, so the times below are those of the disk file.
        Transport->Finished_Initialization();
        Transport->SetSyncMode(SyncTo_SoundCard);
    }
    void TearDown() override {
        // The commands' media data go before the media objects' manager.
        Rig.Stop([this] {
            Lists = nullptr;
            Tab.Project.reset();
        });
    }
    // Placed as the program places commands: the mixer's update pass, which
    // reads the lists, waits meanwhile.
    TWaveReferenceCommand* Reference(int Address, const QString& File, int64_t Start, int64_t Length) {
        wavemixertest::TExclusivePlaybackAccess access;
        return wavemixertest::NewPlacedWaveReference(Lists, Address, File, Start, Length);
    }

    zeltest::ScopedDataRoot DataRoot;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    QString& Output = Rig.Output;
    TWaveMixer*& Mixer = Rig.Mixer;
    TQMX_AudioStreamReaderManager*& Readers = Rig.Readers;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
    TCommandListmanager* Lists = nullptr;
};

TEST_F(WavePlayback, ReferencesAreHeardAtTheirTimesWithFadesAndVolumes) {
    zeltest::LogCapture log;
    // A 10 ms mark at 0 shows where the transport started in the file; a
    // noise burst (WAV) at 0.5 s with the left volume at half; a tone
    // (Ogg/Vorbis) at 1.5 s with a 0.2 s fade-in under a volume point of 0.5.
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("mark.wav"), cWaveDiskRate, 0.01, 0.0, {0.1, 0.1}));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.8, 0.8);
    ASSERT_TRUE(readertest::WriteWav(Dir.filePath("noise.wav"), cWaveDiskRate, 2, cWaveDiskRate / 2,
                                     [&](int64_t, int) { return noise(random); }));
    ASSERT_TRUE(readertest::WriteToneOgg(Dir.filePath("tone.ogg"), Dir.filePath("tone.wav"), cWaveDiskRate, 1.0, 0.0,
                                         440.0, 0.8));
    TWaveReferenceCommand* mark = nullptr;
    TWaveReferenceCommand* burst = nullptr;
    TWaveReferenceCommand* tone = nullptr;
    {
        wavemixertest::TExclusivePlaybackAccess editing;
        ASSERT_TRUE(editing);
        mark = Reference(2, Dir.filePath("mark.wav"), 0, cWaveSec / 100);
        burst = Reference(0, Dir.filePath("noise.wav"), cWaveSec / 2, cWaveSec / 2);
        burst->SetVolumeL(512);
        tone = Reference(1, Dir.filePath("tone.ogg"), 3 * cWaveSec / 2, 3 * cWaveSec / 5);
        tone->SetFadeIn(cWaveSec / 5);
        auto* point = new TWaveVolumeCommand(Lists);
        point->SetAddress(1);
        point->SetStartZeit(cWaveSec);
        point->SetDauer(0);
        point->GetParentCommandList();
        point->SetValue(0, 0.5f);
        point->CheckRecalcCalulatedPositions(true, false);
        Lists->UpdateLists(true, true);
    }
    ASSERT_GT(burst->StreamingMediaDataObject()->AudioSourceStreamInfos()->FAudioChannels, 0);
    ASSERT_GT(tone->StreamingMediaDataObject()->AudioSourceStreamInfos()->FAudioChannels, 0);

    ASSERT_TRUE(Readers);
    Mixer->ForceStreamsUpdate(false);
    // Every reference's reader has its media before the start: the mark, too,
    // must be heard from the first block.
    for (TCustomCommand* c : {static_cast<TCustomCommand*>(mark), static_cast<TCustomCommand*>(burst),
                              static_cast<TCustomCommand*>(tone)}) {
        const int64_t until = GlobalGetTickCount() + 10000;
        while (!Readers->FindReader(c->CommandGUID()) && GlobalGetTickCount() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto* r = Readers->FindReader(c->CommandGUID());
        ASSERT_TRUE(r) << log.Texts().join('\n').toStdString();
        r->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(r->Loaded());
    }
    Transport->SetStatus(msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    // The tone's first block comes after those the paused players prepared:
    // its reader decodes its first moments meanwhile, which a busy machine
    // may not finish before that block's mixing time is up.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            auto* r = Readers->FindReader(tone->CommandGUID());
            return r && r->DecodedUpTo() >= cWaveSec / 2;
        },
        10000));
    Transport->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->Status_Set(), msPlaying);
    const int64_t until = GlobalGetTickCount() + 10000;
    while (Mixer->GetPlayPosition() < 2 * cWaveSec + cWaveSec / 2 && GlobalGetTickCount() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Transport->SetStatus(msStopped);
    const int block = Mixer->BlockSizeMS() * cWaveDiskRate / 1000;
    Transport.reset();  // closing the device finishes the file

    const std::vector<float> left = wavemixertest::DiskOutputLeft(Output);
    int markAt = -1;
    for (int i = 0; i < int(left.size()) && markAt < 0; ++i)
        if (std::abs(left[size_t(i)] - 0.1f) < 0.01f) markAt = i;
    ASSERT_GE(markAt, 0) << "the mark was not played\n" << log.Texts().join('\n').toStdString();
    // A noise sample near the mark's level is no mark: the mark comes first.
    ASSERT_LT(PeakIn(left, 0, markAt), 0.02f) << "the mark was not played\n" << log.Texts().join('\n').toStdString();
    const int sec = cWaveDiskRate;
    auto firstSoundAfter = [&](int From) {
        for (int i = From; i < int(left.size()); ++i)
            if (std::abs(left[size_t(i)]) > 0.02f) return i;
        return -1;
    };
    const int burstAt = firstSoundAfter(markAt + sec / 50);
    ASSERT_GE(burstAt, 0) << "the noise burst was not played";
    EXPECT_NEAR(burstAt - markAt, sec / 2, block);
    // Half the left volume: the burst's peaks stay near 0.4.
    const float burstPeak = PeakIn(left, burstAt + sec / 50, burstAt + sec / 2 - sec / 50);
    EXPECT_NEAR(burstPeak, 0.4f, 0.05f);
    const int toneAt = firstSoundAfter(burstAt + sec / 2 + sec / 50);
    ASSERT_GE(toneAt, 0) << "the tone was not played";
    EXPECT_NEAR(toneAt - markAt, 3 * sec / 2, block + sec / 50);
    // The volume point halves the tone; its fade-in starts near silence.
    const int toneStart = markAt + 3 * sec / 2;
    const float steady = PeakIn(left, toneStart + 3 * sec / 10, toneStart + sec / 2);
    EXPECT_NEAR(steady, 0.4f, 0.06f);
    EXPECT_LT(PeakIn(left, toneStart, toneStart + sec / 25), 0.3f * steady);
    EXPECT_NEAR(PeakIn(left, toneStart + sec / 10 - sec / 100, toneStart + sec / 10 + sec / 100), steady / 2,
                0.1f * steady);
    // Nothing after the tone's end.
    EXPECT_LT(PeakIn(left, toneStart + 3 * sec / 5 + sec / 50, toneStart + sec), 0.01f);
}

// The jump of an area loop while playing on the sound card's clock: the
// transport schedules its restart 500 ms after the jump, and playback resumes
// at the jump's target. The position the wave player reports after the
// restart must count from there, not add what it played before the jump:
// a position past the area's end makes the loop jump again at once, each
// time adding the restart's silence once more.
TEST_F(WavePlayback, LoopJumpResumesAtItsTargetAfterTheScheduledRestart) {
    zeltest::LogCapture log;
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("level.wav"), cWaveDiskRate, 10.0, 0.0, {0.3, 0.3}));
    TWaveReferenceCommand* level = Reference(0, Dir.filePath("level.wav"), 0, 10 * cWaveSec);
    Lists->UpdateLists(true, true);
    Mixer->ForceStreamsUpdate(false);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Readers->FindReader(level->CommandGUID()) != nullptr; }, 10000));
    auto* r = Readers->FindReader(level->CommandGUID());
    r->GraphReadyEvent().Wait(30000);
    ASSERT_TRUE(r->Loaded());
    Transport->Finished_Initialization();
    Transport->SetSyncMode(SyncTo_SoundCard);
    Transport->SetStatus(msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    Transport->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->Status_Set(), msPlaying);
    const int64_t block = int64_t(Mixer->BlockSizeMS()) * 10000;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Transport->UpdatePlayPosition(true) >= 3 * cWaveSec / 2; }, 10000));
        const int64_t before = GlobalGetTickCount();
        Transport->SetPlayPosition(cWaveSec / 2);
        const int64_t after = GlobalGetTickCount();
        EXPECT_EQ(Transport->Status(), msStopped);
        const int64_t restartAt = Transport->NextStartPlaybackTime();
        EXPECT_GE(restartAt, before + 500);
        EXPECT_LE(restartAt, after + 500);
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                Transport->IdleAction(nullptr, GlobalGetTickCount());
                return Transport->Status() == msPlaying;
            },
            5000));
        // Until 0.3 s after the target have played, no position may lie
        // more than a block beyond the target plus the time since the
        // restart: one that added what was played before the jump lies a
        // second or more beyond. (A poll may come late on a busy machine;
        // the position has moved on meanwhile, as it should.)
        int64_t lowest = INT64_MAX, ahead = INT64_MIN, highest = 0, highestAfterMs = 0;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                const int64_t p = Transport->UpdatePlayPosition(true);
                const int64_t sinceRestartMs = std::max<int64_t>(0, GlobalGetTickCount() - restartAt);
                lowest = std::min(lowest, p);
                if (p - (cWaveSec / 2 + sinceRestartMs * 10000) > ahead) {
                    ahead = p - (cWaveSec / 2 + sinceRestartMs * 10000);
                    highest = p;
                    highestAfterMs = sinceRestartMs;
                }
                return p >= cWaveSec / 2 + 3 * cWaveSec / 10;
            },
            5000));
        EXPECT_GE(lowest, cWaveSec / 2 - block);
        EXPECT_LT(ahead, block) << "position " << highest << " polled " << highestAfterMs
                                << " ms after the restart (100-ns units)";
    }
    Transport->SetStatus(msStopped);
}

}  // namespace
