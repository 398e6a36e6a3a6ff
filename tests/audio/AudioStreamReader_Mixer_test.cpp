// A stream reader mixed by the real wave mixer into a real output: SDL's disk
// driver writes what waveplayer A plays, and the reader's audio must be found
// at its timeline position (within one block) with its volume applied.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"

namespace {

constexpr int cDiskRate = 48000;  // the disk driver's own rate
constexpr int64_t cMixSec = 10000000;

class ReaderThroughMixer : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        // The wave commands' walk, as the test plays it: every pass confirms
        // the readers of the sources in Sources.
        ASSERT_TRUE(Rig.Start(
            [this](TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t Stamp) {
                std::lock_guard<std::mutex> lock(SourcesLock);
                for (size_t i = 0; i < Sources.size(); ++i)
                    Readers->AddOrForceUpdateStream(true, astWave, int(i), int(i) + 1, Sources[i], {}, 0, 0, Stamp);
            },
            [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); }));
        Rig.AttachTab(Tab, cDiskRate);
    }
    void TearDown() override { Rig.Stop(); }

    zeltest::ScopedDataRoot DataRoot;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    std::mutex SourcesLock;  // the mixer's thread reads Sources
    std::vector<TQMX_StreamingMediaDataObject*> Sources;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    QString& Output = Rig.Output;
    TWaveMixer*& Mixer = Rig.Mixer;
    TQMX_AudioStreamReaderManager*& Readers = Rig.Readers;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
};

TEST_F(ReaderThroughMixer, ReaderIsHeardAtItsPositionWithItsVolume) {
    zeltest::LogCapture log;
    // A 10 ms mark at timeline 0 shows where the transport started in the
    // file; the step source sits at 0.5 s, its level begins 1 s into it.
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("mark.wav"), cDiskRate, 0.01, 0.0, {0.1, 0.1}));
    ASSERT_TRUE(readertest::WriteStepWav(Dir.filePath("step.wav"), cDiskRate, 3.0, 1.0, {0.5, -0.5}));
    auto mark = readertest::MediaFor(Dir.filePath("mark.wav"), 0, cMixSec / 100);
    auto step = readertest::MediaFor(Dir.filePath("step.wav"), cMixSec / 2, 3 * cMixSec);
    step->SetAudioMasterVolumeFactor(0.5);
    ASSERT_TRUE(Readers);
    {
        std::lock_guard<std::mutex> lock(SourcesLock);
        Sources = {mark.get(), step.get()};
    }
    Mixer->ForceStreamsUpdate(false);
    for (int guid = 1; guid <= 2; ++guid) {
        const int64_t until = GlobalGetTickCount() + 10000;
        while (!Readers->FindReader(guid) && GlobalGetTickCount() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto* r = Readers->FindReader(guid);
        ASSERT_TRUE(r);
        r->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(r->Loaded());
    }
    Transport->SetStatus(msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    Transport->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->Status_Set(), msPlaying) << log.Texts().join('\n').toStdString();
    const int64_t until = GlobalGetTickCount() + 10000;
    while (Mixer->GetPlayPosition() < 2 * cMixSec + cMixSec / 4 && GlobalGetTickCount() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Transport->SetStatus(msStopped);
    const int blockFrames = Mixer->BlockSizeMS() * cDiskRate / 1000;
    Transport.reset();  // closing the device finishes the file
    {
        std::lock_guard<std::mutex> lock(SourcesLock);
        Sources.clear();
    }

    const std::vector<float> left = wavemixertest::DiskOutputLeft(Output);
    int markAt = -1, stepAt = -1;
    for (int i = 0; i < int(left.size()); ++i) {
        const float v = left[size_t(i)];
        if (markAt < 0 && std::abs(v - 0.1f) < 0.01f) markAt = i;
        if (stepAt < 0 && std::abs(v - 0.25f) < 0.01f) stepAt = i;
    }
    ASSERT_GE(markAt, 0) << "the mark was not played\n" << log.Texts().join(QLatin1Char(10)).toStdString();
    ASSERT_GE(stepAt, 0) << "the reader was not played at half volume";
    EXPECT_NEAR(stepAt - markAt, 3 * cDiskRate / 2, blockFrames);
    // Between the mark and the step the output is silent.
    for (int i = markAt + cDiskRate / 50; i < stepAt - blockFrames; ++i) ASSERT_EQ(left[size_t(i)], 0.0f) << i;
}

}  // namespace
