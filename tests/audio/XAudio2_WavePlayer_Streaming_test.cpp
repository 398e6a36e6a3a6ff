// Streaming through a real output: SDL's disk driver writes what the engine
// plays into a file. A generated tone must arrive sample-accurate in level
// and length, and an output that fails under the player must come back on
// the transport's next idle pass.

#include "AudioTestSupport.h"

#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

using namespace audiotest;

namespace {

constexpr int cRate = 48000;  // the disk driver's own rate: no resampling
constexpr int cAmplitude = 12000;
constexpr int cToneFrames = 4801;

// Where the tone starts and how long it runs in what was written.
struct TToneInFile {
    int First = -1;
    int Length = 0;
};
TToneInFile FindTone(const std::vector<float>& Left) {
    TToneInFile tone;
    int last = -1;
    for (int i = 0; i < static_cast<int>(Left.size()); ++i)
        if (Left[static_cast<size_t>(i)] != 0.0f) {
            if (tone.First < 0) tone.First = i;
            last = i;
        }
    if (tone.First >= 0) tone.Length = last - tone.First + 1;
    return tone;
}

void ExpectTone(const std::vector<float>& Left, const TToneInFile& Tone) {
    ASSERT_GE(Tone.First, 0) << "no tone in the file";
    EXPECT_EQ(Tone.Length, cToneFrames);
    int wrong = 0;
    for (int i = 0; i < std::min(Tone.Length, cToneFrames); ++i) {
        const float expected = TToneSource::Value(i, 1000.0, cRate, cAmplitude) / 32768.0f;
        if (std::fabs(Left[static_cast<size_t>(Tone.First + i)] - expected) > 1e-6f && wrong++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << Left[static_cast<size_t>(Tone.First + i)] << " != " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

class DiskOutput : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        UseFile(Dir.filePath("out1.raw"));
        setenv("SDL_AUDIODRIVER", "disk", 1);
    }
    void TearDown() override { unsetenv("SDL_DISKAUDIOFILE"); }
    static void UseFile(const QString& Path) { setenv("SDL_DISKAUDIOFILE", Path.toLocal8Bit().constData(), 1); }
    static void Configure(TXAudio2WavePlayer& Player, TToneSource& Tone) {
        Player.Name = QStringLiteral("WaveMixer.WavePlayer[A]");
        Player.SetSampleRate(cRate);
        Player.SetBlockSizeMS(50);
        Player.SetFillWaveDataBlockProc(Tone.Callback());
    }
    // Lets the player run until the tone and some silence after it were mixed.
    static void PlayTone(TXAudio2WavePlayer& Player, TToneSource& Tone) {
        Player.SetStatus(msPlaying);
        ASSERT_EQ(Player.Status(), msPlaying);
        ASSERT_TRUE(WaitFor([&] { return Tone.Written() > cToneFrames + 4 * 2400; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the written blocks are played out
        Player.SetStatus(msStopped);
    }

    QTemporaryDir Dir;
};

}  // namespace

TEST_F(DiskOutput, ToneArrivesSampleAccurateInLevelAndLength) {
    TToneSource tone(cToneFrames, 1000.0, cRate, cAmplitude);
    {
        TXAudio2Manager engine;
        TXAudio2WavePlayer player(nullptr, &engine, 0);
        Configure(player, tone);
        ASSERT_TRUE(player.Initialize(0, "[System default]", 0, 2, cRate));
        EXPECT_EQ(player.DevID(), 0);
        EXPECT_EQ(player.BlockSize(), cRate * 4 / 20);
        PlayTone(player, tone);
        EXPECT_TRUE(Logged("FillSoundBuffer[Full]: Prepared ALL sound buffer(s) (3 * 9.600 bytes)"));
    }  // closing the device finishes the file
    const std::vector<float> left = ReadLeftChannel(Dir.filePath("out1.raw"));
    ExpectTone(left, FindTone(left));
}

namespace {

// What the transport's re-initialisation asks of the wave mixer: set the
// player up again.
class TPlayerMixer : public IWaveMixer {
public:
    explicit TPlayerMixer(std::function<bool()> Init) : FInit(std::move(Init)) {}
    void SetStatus(TMediaStatus) override {}
    TMediaStatus Status_Set() const override { return msStopped; }
    TMediaStatus Status_Wanted() const override { return msStopped; }
    bool IsPlaybackRate_OK() const override { return true; }
    double PlaybackRate_Wanted() const override { return 1.0; }
    int64_t GetPlayPosition() override { return 0; }
    void SetPlayPosition(int64_t) override {}
    int64_t UpdatePlayposition(bool) override { return 0; }
    void SetPlaybackRate(double) override {}
    int GetVolume() const override { return 1024; }
    void SetVolume(int) override {}
    bool CheckInitialize() override { return FInit(); }
    void DeInitialize() override {}
    void IdleAction(int64_t) override {}
    void ForceStreamsUpdate(bool) override {}
    void CalcGetPlayPositionFrequency() override {}
    TWaveMixerSettings GetSettings() const override { return {}; }
    void SetSettings(const TWaveMixerSettings&) override {}
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}

private:
    std::function<bool()> FInit;
};

}  // namespace

// The output file cannot be written (the device is lost under the player):
// the loss reaches the transport, whose next idle pass re-initialises the
// engine and the player, which then plays into the new file.
TEST_F(DiskOutput, LostDeviceRecoversOnTheNextIdlePass) {
    zeltest::ScopedDataRoot dataRoot;
    TXAudio2WavePlayer* player = nullptr;
    TGlobalMediaEngineServices engines;
    engines.AudioEngine = [] { return CreateXAudio2Manager(); };
    engines.WaveMixer = [&player](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
        return std::make_unique<TPlayerMixer>(
            [&player] { return player && player->Initialize(0, "[System default]", 0, 2, cRate); });
    };
    SetGlobalMediaEngineServices(engines);
    auto media = std::make_unique<TGlobalMediaManager>(false);
    GlobalMediaManager = media.get();
    auto* engine = dynamic_cast<TXAudio2Manager*>(media->AudioEngineManager());
    ASSERT_NE(engine, nullptr);

    UseFile("/dev/full");
    TToneSource silent(0, 1000.0, cRate, cAmplitude);
    TToneSource tone(cToneFrames, 1000.0, cRate, cAmplitude);
    {
        auto owned = std::make_unique<TXAudio2WavePlayer>(nullptr, engine, 0);
        player = owned.get();
        Configure(*player, silent);
        ASSERT_TRUE(player->Initialize(0, "[System default]", 0, 2, cRate));
        player->SetStatus(msPlaying);
        ASSERT_TRUE(WaitFor([&] { return media->StopAndReInitializeAudioEngine_Activated(); }, 5000))
            << "the loss of the output was not reported";

        UseFile(Dir.filePath("out2.raw"));
        player->SetFillWaveDataBlockProc(tone.Callback());
        media->IdleAction(nullptr, GlobalGetTickCount());
        EXPECT_TRUE(media->StopAndReInitializeAudioEngine_Done());
        EXPECT_TRUE(Logged("Re-Initializing Audio-engine..."));
        EXPECT_TRUE(Logged("Re-Initializing Audio-engine: OK"));
        ASSERT_TRUE(player->Initialized());
        PlayTone(*player, tone);
        owned.reset();
        player = nullptr;
    }
    GlobalMediaManager = nullptr;
    media.reset();
    SetGlobalMediaEngineServices({});
    const std::vector<float> left = ReadLeftChannel(Dir.filePath("out2.raw"));
    ExpectTone(left, FindTone(left));
}
