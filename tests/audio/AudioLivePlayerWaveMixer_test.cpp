// The live-player wave mixer: loop passes, following a source clock, keeping
// stopped, and the manager's stop of all mixers.

#include "audio/AudioLivePlayerWaveMixer.h"
#include "AudioStreamReaderTestSupport.h"
#include "WaveMixerTestSupport.h"
#include "audio/AudioStreamReader_Manager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "support/TestEvents.h"

#include <QTemporaryDir>

using namespace wavemixertest;

namespace {

constexpr int64_t cLiveTestMS = 10000;
constexpr int64_t cLiveTestSecond = 1000 * cLiveTestMS;
constexpr int32_t cLiveTestS_OK = 0;
constexpr int32_t cLiveTestS_FALSE = 1;
constexpr int32_t cLiveTestE_ACCESSDENIED = static_cast<int32_t>(0x80070005u);

// The main mixer and the live mixer on a clock the test moves.
class LiveMixer : public WaveMixerFixture {
protected:
    LiveMixer() {
        MixerClock = Clock;
        // Live mixers that play media read it with the real stream readers.
        RealReadersFor = [this](TWaveMixer& M) -> std::unique_ptr<IWaveMixerStreamReaderManager> {
            if (M.IsMainMixer() || !RealReaders) return nullptr;
            return std::make_unique<TQMX_AudioStreamReaderManager>(&M);
        };
    }
    void SetUp() override {
        WaveMixerFixture::SetUp();
        // The engine is up before a live player comes, as in the program.
        Mixer->CheckInitialize();
        Live = std::make_unique<TAudioLivePlayerWaveMixer>(Engine, nullptr, nullptr, nullptr, Clock);
    }
    void TearDown() override {
        Live.reset();
        WaveMixerFixture::TearDown();
    }
    std::shared_ptr<transporttest::TManualMediaClock> Clock = std::make_shared<transporttest::TManualMediaClock>();
    std::unique_ptr<TAudioLivePlayerWaveMixer> Live;
    bool RealReaders = false;
};

}  // namespace

TEST(LiveMixerLoop, CopiesAndPassesAroundThePosition) {
    EXPECT_EQ(LiveMixerLoopCopies(0), 1);
    EXPECT_EQ(LiveMixerLoopCopies(2), 3);
    EXPECT_EQ(LiveMixerLoopCopies(4), 5);
    EXPECT_EQ(LiveMixerLoopCopies(10), 5);
    EXPECT_EQ(LiveMixerLoopCopies(-1), 5);

    // Two repeats: three passes of 10 s crossfading by 2 s (period 8 s).
    const int64_t D = 10 * cLiveTestSecond, X = 2 * cLiveTestSecond, P = D - X;
    const std::vector<TLiveMixerLoopPass> counted = {{0, 0, D, 0, X}, {1, P, P + D, X, X}, {2, 2 * P, 2 * P + D, X, 0}};
    EXPECT_EQ(LiveMixerLoopPasses(0, D, X, 2, 3), counted);

    // Ten repeats, five copies, inside pass 7: passes 5 to 9 are loaded.
    const auto around = LiveMixerLoopPasses(7 * P + cLiveTestSecond, D, X, 10, 5);
    ASSERT_EQ(around.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const int k = 5 + i;
        EXPECT_EQ(around[size_t(i)], (TLiveMixerLoopPass{k % 5, k * P, k * P + D, X, X})) << k;
    }
    // The tenth repeat (pass 10) is the last and does not fade out.
    EXPECT_EQ(LiveMixerLoopPasses(10 * P, D, X, 10, 5).back().FadeOut, 0);
    // An endless loop crossfades out of every pass.
    for (const auto& p : LiveMixerLoopPasses(100 * P, D, X, -1, 5)) EXPECT_EQ(p.FadeOut, X);
    EXPECT_TRUE(LiveMixerLoopPasses(0, 0, 0, 3, 4).empty());
}

TEST(LiveMixerLoop, RateStepsByDistanceToTheSource) {
    struct TCase {
        int64_t Diff;
        double Rate;
        bool InSync;
    } cases[] = {{300 * cLiveTestMS, 1.1, false},
                 {100 * cLiveTestMS, 1.05, false},
                 {10 * cLiveTestMS, 1.005, false},
                 {3 * cLiveTestMS, 1.0001, false},
                 {6000, 1.00005, false},
                 {3000, 1.0, true},
                 {-5000, 1.0, true},
                 {-6000, 0.99995, false},
                 {-3 * cLiveTestMS, 0.9999, false},
                 {-10 * cLiveTestMS, 0.995, false},
                 {-100 * cLiveTestMS, 0.95, false},
                 {-201 * cLiveTestMS, 0.9, false}};
    for (const TCase& c : cases) {
        bool inSync = !c.InSync;
        EXPECT_DOUBLE_EQ(LiveMixerSyncRate(c.Diff, 1.0, &inSync), c.Rate) << c.Diff;
        EXPECT_EQ(inSync, c.InSync) << c.Diff;
    }
}

TEST_F(LiveMixer, IsListedNamedAndNeverTheMainMixer) {
    EXPECT_EQ(TWaveMixer::GlobalWaveMixer.load(), Mixer);
    EXPECT_FALSE(Live->IsMainMixer());
    EXPECT_EQ(Live->Name(), QStringLiteral("LiveAudioWaveMixer[]"));
    EXPECT_EQ(Live->BlockAnzahl(), 3);
    EXPECT_EQ(Live->BlockSizeMS(), 100);
    EXPECT_EQ(Live->SampleRate(), Mixer->SampleRate());
    ASSERT_NE(TAudioLivePlayerWaveMixer_Manager::Global(), nullptr);
    EXPECT_EQ(TAudioLivePlayerWaveMixer_Manager::Global()->Count(), 1);
    Live.reset();
    EXPECT_EQ(TAudioLivePlayerWaveMixer_Manager::Global()->Count(), 0);
}

// Kept stopped, every manual control is refused and status writes stop;
// the time-out or the end of keeping stopped lets it play again.
TEST_F(LiveMixer, KeptStoppedRefusesManualControlUntilTheTimeOut) {
    Live->Stop_andKeepStoppedState(5000);
    EXPECT_FALSE(Live->CheckManualControlAllowed());
    EXPECT_EQ(Live->ManualControl_Start(), cLiveTestS_FALSE);
    EXPECT_EQ(Live->ManualControl_StartAndSyncToClockTime(cLiveTestSecond, 1.0), cLiveTestE_ACCESSDENIED);
    EXPECT_EQ(Live->ManualControl_VolumeLevels(0.5f, nullptr, 0), cLiveTestE_ACCESSDENIED);
    Live->SetStatus(msPlaying);
    EXPECT_EQ(Live->Status_Wanted(), msStopped);

    // A shorter stop never shortens the time.
    Live->Stop_andKeepStoppedState(10);
    Clock->Advance(4999);
    EXPECT_FALSE(Live->CheckManualControlAllowed());
    Clock->Advance(2);
    EXPECT_TRUE(Live->CheckManualControlAllowed());
    EXPECT_EQ(Live->KeepStoppedUntil(), 0);

    Live->Stop_andKeepStoppedState(60000);
    Live->Stop_EndKeepStoppedState(0);
    EXPECT_TRUE(Live->CheckManualControlAllowed());
    EXPECT_EQ(Live->ManualControl_Pause(0), cLiveTestS_OK);
    EXPECT_EQ(Live->Status_Wanted(), msPaused);
    EXPECT_EQ(Live->ManualControl_VolumeLevels(0.5f, nullptr, 0), cLiveTestS_OK);
    EXPECT_FLOAT_EQ(Live->ManualControl_Volume(), 0.5f);
}

// The first sync after a stop restarts at the source's position; later calls
// within 250 ms at the same rate are not examined.
TEST_F(LiveMixer, FollowsTheSourceByRestartingFarOff) {
    EXPECT_EQ(Live->ManualControl_StartAndSyncToClockTime(3 * cLiveTestSecond, 1.0), cLiveTestS_FALSE);
    EXPECT_EQ(Live->Status_Wanted(), msPlaying);
    EXPECT_EQ(Live->PlayPositionDifferenceToSyncSourceAtLastSync(), 0);
    EXPECT_GE(Live->GetPlayPosition(), 3 * cLiveTestSecond);
    bool logged = false;
    for (const QString& t : zeltest::LogCapture::Texts())
        logged |= t.contains(QStringLiteral("ms -> Out of sync! -> Restart at PlayPosition="));
    EXPECT_TRUE(logged);

    const int64_t seen = Live->PlaypositionOfSyncSourceAtLastSync();
    EXPECT_EQ(Live->ManualControl_StartAndSyncToClockTime(9 * cLiveTestSecond, 1.0), cLiveTestS_FALSE);
    EXPECT_EQ(Live->PlaypositionOfSyncSourceAtLastSync(), seen);

    // A rate change is examined at once: a direction change restarts.
    EXPECT_EQ(Live->ManualControl_StartAndSyncToClockTime(3 * cLiveTestSecond, -1.0), cLiveTestS_FALSE);
    EXPECT_DOUBLE_EQ(Live->PlaybackrateOfSyncSource(), -1.0);
    EXPECT_DOUBLE_EQ(Live->PlaybackRate_Wanted(), -1.0);
    Live->SetStatus(msStopped);
}

// The manager stops the main mixer and every live mixer and keeps the live
// ones stopped; the engine's release inside it (a nested call) does nothing.
TEST_F(LiveMixer, ManagerStopsAllAndIgnoresANestedCall) {
    auto* manager = TAudioLivePlayerWaveMixer_Manager::Global();
    ASSERT_NE(manager, nullptr);
    int nested = -1;
    Engine->StopOrDeInitializeLivePlayers = [&](uint32_t TimeOutMS) {
        nested = manager->StopOrDeInitialize_ALL_andKeepStoppedState(TimeOutMS, true);
    };
    EXPECT_EQ(
        TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_ALL_andKeepStoppedState(5000),
        1);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(Live->CheckManualControlAllowed());
    EXPECT_EQ(Live->KeepStoppedUntil(), Clock->TickCountMS() + 5000);
    Engine->StopOrDeInitializeLivePlayers = nullptr;

    EXPECT_EQ(
        TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_All_EndKeepStoppedState(0, true),
        1);
    EXPECT_TRUE(Live->CheckManualControlAllowed());
}

// The mixer's thread loads the loop passes around its position from copies
// of the media: a 2-s file repeated twice, crossfading by 0.5 s.
TEST_F(LiveMixer, LoadsTheLoopPassesAroundItsPosition) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loop.wav"));
    ASSERT_TRUE(readertest::WriteStepWav(file, 48000, 2.0, 0.0, {0.25, 0.25}));
    auto media = readertest::MediaFor(file, 0, 2 * cLiveTestSecond);
    media->FLoop_NumLoops = 2;
    media->FLoop_CrossfadeTime = cLiveTestSecond / 2;

    RealReaders = true;
    TAudioLivePlayerWaveMixer loop(Engine, nullptr, media.get(), nullptr, Clock);
    auto* readers = dynamic_cast<TQMX_AudioStreamReaderManager*>(loop.AudioStreamReaderManager());
    ASSERT_NE(readers, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return readers->StreamCount() == 3; }, 10000));
    const int64_t period = 2 * cLiveTestSecond - cLiveTestSecond / 2;
    for (int c = 0; c < 3; ++c) {
        TQMX_AudioStreamReader* r = readers->FindReader(c);
        ASSERT_NE(r, nullptr) << c;
        EXPECT_EQ(r->OwnMediaData()->StartPos(), c * period) << c;
        EXPECT_EQ(r->OwnMediaData()->EndPos(), c * period + 2 * cLiveTestSecond) << c;
        EXPECT_FALSE(r->OwnMediaData()->StreamVideo()) << c;
    }
}
