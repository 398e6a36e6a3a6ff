// Streaming through a real output: SDL's disk driver writes what the engine
// plays into a file. A generated tone must arrive sample-accurate in level
// and length, also when it starts on an output asleep while idle, and an
// output that fails under the player must come back on the transport's next
// idle pass.

#include "AudioTestSupport.h"

#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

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

// A sound that starts while the idle output sleeps arrives from its first
// frame on.
TEST_F(DiskOutput, ToneStartingOnASleepingOutputArrivesWhole) {
    TToneSource tone(cToneFrames, 1000.0, cRate, cAmplitude);
    {
        TXAudio2Manager engine;
        TXAudio2WavePlayer player(nullptr, &engine, 0);
        Configure(player, tone);
        ASSERT_TRUE(player.Initialize(0, "[System default]", 0, 2, cRate));
        // Well past the silent passes after which the output sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        PlayTone(player, tone);
    }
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
        // An idle pass leaves the re-initialisation to a later one while an
        // audio thread holds the engine.
        EXPECT_TRUE(WaitFor([&] {
            media->IdleAction(nullptr, GlobalGetTickCount());
            return media->StopAndReInitializeAudioEngine_Done();
        }));
        EXPECT_TRUE(Logged("Re-Initializing Audio-engine..."));
        EXPECT_TRUE(Logged("Re-Initializing Audio-engine: OK"));
        ASSERT_TRUE(player->Initialized());
        PlayTone(*player, tone);
        owned.reset();
        player = nullptr;
    }
    media.reset();
    SetGlobalMediaEngineServices({});
    const std::vector<float> left = ReadLeftChannel(Dir.filePath("out2.raw"));
    ExpectTone(left, FindTone(left));
}

namespace {

// A mixer that records nothing but lets the test raise a new request.
class TRequestMixer : public IWavePlayerWaveMixer {
public:
    bool NewRequestWaiting(int) override { return Event.IsSet(); }
    TAudioEvent* NewRequestWaitingEvent() override { return &Event; }
    void ResetFillWaveDataSuccessfull(int) override {}
    bool FillWaveDataSuccessfull(int) override { return true; }
    void InitializeToolsStructures(int) override { ++ToolsPrepared; }
    bool Terminated() override { return false; }
    TAudioEvent Event;
    std::atomic<int> ToolsPrepared{0};
};

// What each fill asked for: the piece of the ring and the direction.
struct TFillCall {
    float Start, End;
    bool Backwards;
    bool Reset;
};

class SilentOutput : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        Player.SetBlockSizeMS(50);
        Player.SetFillWaveDataBlockProc([this](const TWaveBlockRequest& Request) {
            std::lock_guard<std::mutex> lock(CallsLock);
            Calls.push_back({Request.StartFactor, Request.EndFactor, Request.Backwards, Request.ResetMixPosition});
            return TWaveBlockResult{true, 0, 0};
        });
    }
    std::vector<TFillCall> FillCalls() {
        std::lock_guard<std::mutex> lock(CallsLock);
        return Calls;
    }

    std::mutex CallsLock;
    std::vector<TFillCall> Calls;
    TRequestMixer Mixer;
    TXAudio2Manager Engine;
    TXAudio2WavePlayer Player{&Mixer, &Engine, 0};
};

}  // namespace

TEST_F(SilentOutput, FullFillCoversTheRingAndPartialFillsEachBlock) {
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.SetPlaybackRate(-1.0);  // played forward, mixed backwards
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([this] { return FillCalls().size() >= 7; }));
    const std::vector<TFillCall> calls = FillCalls();
    EXPECT_EQ(calls[0].Start, 0.0f);
    EXPECT_EQ(calls[0].End, 1.0f);
    EXPECT_TRUE(calls[0].Reset);
    EXPECT_GE(Mixer.ToolsPrepared.load(), 1);
    for (size_t i = 1; i < calls.size(); ++i) {
        const TFillCall& c = calls[i];
        EXPECT_TRUE(c.Backwards) << i;
        EXPECT_FALSE(c.Reset) << i;
        // Blocks come back in ring order: 0..1/3, 1/3..2/3, 2/3..1.
        const int block = static_cast<int>((i - 1) % 3);
        EXPECT_FLOAT_EQ(c.Start, block / 3.0f) << i;
        EXPECT_FLOAT_EQ(c.End, (block + 1) / 3.0f) << i;
    }
    EXPECT_TRUE(Player.IsPlaying());
}

// The voice ends its buffers under a lock of its own, which a submission
// takes as well: while the worker thread submits a block, the voice's other
// buffers still end and its state can be read. A submission that waited for
// the buffer queue's lock then would stop the output for good.
TEST_F(SilentOutput, TheVoiceEndsItsBuffersWhileABlockIsBeingSubmitted) {
    std::atomic<int> submits{0};
    std::atomic<bool> checked{false}, voiceAnswered{false}, answeredInTime{false};
    std::thread reader;
    Player.SubmitSourceBufferHook = [&](FAudioSourceVoice* Voice, const FAudioBuffer* Buffer) -> uint32_t {
        if (submits.fetch_add(1) != 6) return FAudioSourceVoice_SubmitSourceBuffer(Voice, Buffer, nullptr);
        // The two other blocks of 50 ms end meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reader = std::thread([Voice, &voiceAnswered] {
            FAudioVoiceState state{};
            FAudioSourceVoice_GetState(Voice, &state, 0);
            voiceAnswered.store(true);
        });
        answeredInTime.store(WaitFor([&] { return voiceAnswered.load(); }, 2000));
        checked.store(true);
        // A voice stuck in its buffer's end takes no new buffer: refused, the
        // worker lets its locks go and the test ends.
        return answeredInTime.load() ? FAudioSourceVoice_SubmitSourceBuffer(Voice, Buffer, nullptr)
                                     : AudioResult::E_FAIL_;
    };
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([&] { return checked.load(); }, 10000));
    reader.join();
    EXPECT_TRUE(answeredInTime.load()) << "the voice's buffer end waited for the submitting thread";
    const int before = submits.load();
    EXPECT_TRUE(WaitFor([&] { return submits.load() > before + 3; })) << "the output stopped";
}

TEST_F(SilentOutput, PositionCountsWhatThePlayerPlaysAndHoldsWhilePaused) {
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([this] { return Player.IsPlaying(); }));
    const int64_t reset = GlobalGetTickCount();
    Player.PlayPositionRESET(0);
    // The position counts up (a busy machine may take longer to play the
    // first 200 ms) and never beyond the time that passed, give or take the
    // 200 ms the device may have taken ahead.
    ASSERT_TRUE(WaitFor([this] { return Player.GetPlayPosition(true) > cRate * 2 / 10; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t played = Player.GetPlayPosition(true);
    const int64_t elapsed = GlobalGetTickCount() - reset;
    EXPECT_GT(played, cRate * 2 / 10);
    EXPECT_LT(played, cRate * (elapsed + 200) / 1000) << elapsed << " ms";

    Player.SetStatus(msPaused);
    EXPECT_FALSE(Player.IsPlaying());
    const int64_t paused = Player.GetPlayPosition(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Player.GetPlayPosition(true), paused);

    // Playing again keeps the queued blocks: no new full fill.
    const size_t fills = FillCalls().size();
    Player.SetStatus(msPlaying);
    EXPECT_TRUE(Player.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return FillCalls().size() > fills; }));
    EXPECT_FALSE(FillCalls()[fills].Reset);
}

// The fill callback is replaced while the worker thread calls it; every fill
// after the last replacement goes to the last callback.
TEST_F(SilentOutput, FillCallbackCanBeReplacedWhilePlaying) {
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([this] { return FillCalls().size() >= 2; }));
    // Shared with the callbacks: the player's thread may outlive this body.
    const auto last = std::make_shared<std::atomic<int>>(0);
    for (int i = 1; i <= 200; ++i) {
        Player.SetFillWaveDataBlockProc([last, i](const TWaveBlockRequest&) {
            last->store(i);
            return TWaveBlockResult{true, 0, 0};
        });
        if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitFor([&] { return last->load() == 200; }));
    EXPECT_TRUE(static_cast<bool>(Player.FillWaveDataBlockProc()));
}

// A voice started just before a flush keeps its current buffer through it;
// paused right after, it never plays that buffer out. The flush still ends:
// the voice taken for stopped is stopped and flushed again. On the main
// thread the waiting flush redraws the windows: a paint that asks for a flush
// again is answered at once.
TEST_F(SilentOutput, AFlushEndsWhenTheVoiceItKeptABufferOfIsStoppedMeanwhile) {
    std::atomic<FAudioSourceVoice*> voice{nullptr};
    Player.SubmitSourceBufferHook = [&](FAudioSourceVoice* Voice, const FAudioBuffer* Buffer) {
        voice.store(Voice);
        return FAudioSourceVoice_SubmitSourceBuffer(Voice, Buffer, nullptr);
    };
    // Blocks of four seconds: the current one is still playing when the
    // flush has begun (the output, awake for a while after each wake, plays
    // well under two seconds of it meanwhile).
    Player.SetBlockSizeMS(4000);
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([&] { return Player.IsPlaying() && voice.load(); }));
    Player.SetStatus(msPaused);
    ASSERT_FALSE(Player.IsPlaying());
    // Started again by another thread, which has not yet marked it playing;
    // the output (asleep while no voice is marked playing) passes at least
    // once a second, and the voice begins its first buffer.
    FAudioSourceVoice_Start(voice.load(), 0, FAUDIO_COMMIT_NOW);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const TWindowLayerServices windows = WindowLayerServices();
    std::atomic<int> redraws{0}, answered{0};
    TWindowLayerServices redrawing = windows;
    redrawing.RedrawWindowsIfDue = [&] {
        ++redraws;
        if (!Player.StopAndFlushSoundBuffers(QStringLiteral("redraw"))) ++answered;
    };
    SetWindowLayerServices(redrawing);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // Paused again at once.
        if (WaitFor([] { return CountLogged(QStringLiteral("StopAndFlushSoundBuffers(test).Waiting (")) > 0; }))
            FAudioSourceVoice_Stop(voice.load(), 0, FAUDIO_COMMIT_NOW);
        // A flush that waits in vain is let go, so that the test ends.
        if (!WaitFor([&] { return done.load(); }, 5000)) FAudioSourceVoice_Start(voice.load(), 0, FAUDIO_COMMIT_NOW);
    });
    const int64_t start = GlobalGetTickCount();
    Player.StopAndFlushSoundBuffers(QStringLiteral("test"));
    const int64_t took = GlobalGetTickCount() - start;
    done.store(true);
    stopper.join();
    SetWindowLayerServices(windows);
    EXPECT_LT(took, 5000) << "the flush waited for a buffer that a stopped voice never plays";
    EXPECT_EQ(CountLogged(QStringLiteral("StopAndFlushSoundBuffers(test).Finished OK")), 1);
    EXPECT_GT(redraws.load(), 0);
    EXPECT_EQ(answered.load(), redraws.load());
    EXPECT_EQ(CountLogged(QStringLiteral("StopAndFlushSoundBuffers(redraw)")), 0);
}

TEST_F(SilentOutput, FillRequestsWhileStoppedAreIgnored) {
    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    // The wait itself requests a fill; stopped, the thread refuses it.
    EXPECT_FALSE(Player.WaitForBuffersPrepared(300));
    EXPECT_TRUE(Logged("FillWaveData request ignored (wrong condition)..."));
    EXPECT_TRUE(FillCalls().empty());
}

TEST_F(SilentOutput, WaitingForPreparedBuffersEndsOnANewMixerRequestOrTheTime) {
    // Not initialised: nothing prepares, the wait runs out.
    EXPECT_FALSE(Player.WaitForBuffersPrepared(1000));
    EXPECT_GE(CountLogged("Waiting for audiobuffers to be prepared..."), 2);

    Mixer.Event.Set();
    const int64_t start = GlobalGetTickCount();
    EXPECT_FALSE(Player.WaitForBuffersPrepared(3000));
    EXPECT_LT(GlobalGetTickCount() - start, 400);
    EXPECT_EQ(CountLogged("ms): Aborted by new request"), 1);
}

TEST_F(SilentOutput, StatusFallsBackToStoppedWithoutAUsableDevice) {
    Player.SetStatus(msPlaying);
    EXPECT_EQ(Player.Status(), msStopped);
    EXPECT_TRUE(Logged("SetStatus(Playing): Forced STOPPED, not initialized!"));

    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, cRate));
    Player.DeviceInUse()->SetCriticalErrorState_Engine(0x88960001u);
    Player.SetStatus(msPaused);
    EXPECT_EQ(Player.Status(), msStopped);
    EXPECT_TRUE(Logged("SetStatus(Paused): Forced STOPPED, XAudio critical error(0x88960001)!"));
}
