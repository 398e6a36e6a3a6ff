// Waveplayer settings, device binding by name, volume and playback-rate
// rules, what happens to a bound player when its device is released, and the
// device's output thread sleeping while no voice plays.

#include "AudioTestSupport.h"

#include <QScopeGuard>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

using namespace audiotest;

namespace {

class PlayerSettings : public AudioFixture {
protected:
    std::shared_ptr<TFakeEndpoints::TState> Endpoints = std::make_shared<TFakeEndpoints::TState>();
    TXAudio2Manager Engine{std::make_unique<TFakeEndpoints>(Endpoints)};
    TXAudio2WavePlayer Player{nullptr, &Engine, 0};
};

}  // namespace

TEST_F(PlayerSettings, Defaults) {
    EXPECT_EQ(Player.SampleRate(), 44100);
    EXPECT_EQ(Player.Channels(), 2);
    EXPECT_EQ(Player.BitsPerSampleFormat(), abps16bitInt);
    EXPECT_EQ(Player.WaveFormatEx().Format.nBlockAlign, 4);
    EXPECT_EQ(Player.WaveFormatEx().Format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(Player.WaveFormatEx().dwChannelMask, 0x3u);
    EXPECT_EQ(Player.BlockSizeMS(), 500);
    EXPECT_EQ(Player.BlockAnzahl(), 3);
    EXPECT_EQ(Player.Volume(), 100);
    EXPECT_EQ(Player.Status(), msStopped);
    EXPECT_EQ(Player.DevID(), -1);
    EXPECT_FALSE(Player.Online());
    EXPECT_FALSE(Player.Initialized());
}

TEST_F(PlayerSettings, ChannelsAndRatesAreClamped) {
    const std::tuple<int, int, uint32_t> channels[] = {{0, 1, 0x1}, {3, 3, 0xB}, {6, 6, 0x3F}, {12, 9, 0x73F}};
    for (const auto& [set, expected, mask] : channels) {
        Player.SetChannels(set);
        EXPECT_EQ(Player.Channels(), expected) << set;
        EXPECT_EQ(Player.WaveFormatEx().dwChannelMask, mask) << set;
    }
    const std::pair<int, int> rates[] = {{8000, 11025}, {48000, 48000}, {200000, 192000}};
    for (const auto& [set, expected] : rates) {
        Player.SetSampleRate(set);
        EXPECT_EQ(Player.SampleRate(), expected) << set;
    }
    const std::pair<int, int> blocks[] = {{1, 2}, {5, 5}, {50, 20}};
    for (const auto& [set, expected] : blocks) {
        Player.SetBlockAnzahl(set);
        EXPECT_EQ(Player.BlockAnzahl(), expected) << set;
    }
    const std::pair<int, int> ms[] = {{-5, 0}, {10, 50}, {9000, 5000}, {500, 500}};
    for (const auto& [set, expected] : ms) {
        Player.SetBlockSizeMS(set);
        EXPECT_EQ(Player.BlockSizeMS(), expected) << set;
    }
}

TEST_F(PlayerSettings, BlockSizeFollowsTheFormat) {
    Player.SetSampleRate(48000);
    Player.SetChannels(6);
    Player.SetBitsPerSampleFormat(abps32bitFloat);
    EXPECT_EQ(Player.BitsPerSampleFormat(), abps32bitFloat);
    Player.SetBlockSizeMS(500);
    EXPECT_EQ(Player.WaveFormatEx().Format.nBlockAlign, 24);
    EXPECT_EQ(Player.WaveFormatEx().Format.nAvgBytesPerSec, 48000u * 24u);
    EXPECT_EQ(Player.BlockSize(), 48000 * 24 / 2);

    Player.SetSampleRate(11025);
    Player.SetChannels(1);
    Player.SetBitsPerSampleFormat(abps16bitInt);
    Player.SetBlockSizeMS(50);  // 1102 bytes are raised to the smallest block
    EXPECT_EQ(Player.BlockSize(), 4800);
}

// Every block holds whole sample frames, also where the byte limits cut it.
TEST_F(PlayerSettings, BlockSizesAreWholeFramesAfterEveryClamp) {
    Player.SetBitsPerSampleFormat(abps24bitInt);
    Player.SetChannels(6);  // 18 bytes per frame
    Player.SetBlockSizeMS(-1);
    const std::pair<int, int> sizes[] = {{1000, 4806}, {9000000, 7999992}, {18000, 18000}, {18001, 18018}};
    for (const auto& [set, expected] : sizes) {
        Player.SetBlockSize(set);
        EXPECT_EQ(Player.BlockSize(), expected) << set;
        EXPECT_EQ(Player.BlockSize() % 18, 0) << set;
    }
    Player.SetSampleRate(11025);
    Player.SetBlockSizeMS(50);
    EXPECT_EQ(Player.BlockSize() % 18, 0);
}

TEST_F(PlayerSettings, PlaybackRateLimits) {
    struct Case {
        double In, Out;
        bool Ok;
    };
    for (const Case& c : {Case{-0.0001, -1.0 / 1024, false}, Case{2000, 1024, false}, Case{-2.0, -2.0, true},
                          Case{0.0, 1.0 / 1024, false}}) {
        double rate = c.In;
        EXPECT_EQ(TXAudio2WavePlayer::CheckPlaybackRate(rate, false), c.Ok) << c.In;
        EXPECT_DOUBLE_EQ(rate, c.Out) << c.In;
        double unchanged = c.In;
        TXAudio2WavePlayer::CheckPlaybackRate(unchanged, true);
        EXPECT_EQ(unchanged, c.In);
    }
}

TEST_F(PlayerSettings, VolumesWithoutAVoiceAreStoredAndRefused) {
    EXPECT_EQ(Player.MasterAndChannelVolumes(0.555f, 0, nullptr), AudioResult::E_NOINTERFACE_);
    EXPECT_EQ(Player.Volume(), 55);
    Player.SetVolume(150);
    EXPECT_EQ(Player.Volume(), 100);
}

// A player that has no output device (none chosen, none on the machine) is
// asked for its voice at every play, pause, stop and open: that it stays
// silent is said once, and nothing is said to have failed.
TEST_F(PlayerSettings, APlayerWithoutADeviceSaysSoOnce) {
    zeltest::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        Player.PlayPositionRESET(0);
        Player.SetStatus(i == 1 ? msPaused : msPlaying);
        Player.SetStatus(msStopped);
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("No output device")), 1) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(log.CountContaining(QStringLiteral("failed")), 0) << log.Texts().join('\n').toStdString();
}

TEST_F(PlayerSettings, PeakRingOfTheDefaultRing) {
    Player.PeakDataUpdateConfiguration();
    EXPECT_EQ(Player.BufferSizeSamples(), 3u * 22050u);
    EXPECT_EQ(Player.PeakDataPTR()->Data()->PEAK_BUFFERSIZE_Samples, 60);
}

// The device name wins over the index: the last entry containing it, else
// the system default with the rerouted mark.
TEST_F(PlayerSettings, DeviceIsFoundByName) {
    // The named endpoints are no outputs of this machine: their tries to open
    // fail, so the pause between the tries is kept short.
    Engine.MasteringVoiceRetryDelayMS = 5;
    Endpoints->Outputs = {Output("Speakers (USB Audio)", 2, 48000, 32, 0x3), Output("USB Headset", 2, 48000, 32, 0x3)};
    Player.Initialize(0, "USB", 1, 2, 48000);
    EXPECT_EQ(Player.DevID(), 2);

    Player.Initialize(0, "HDMI", 2, 2, 48000);
    EXPECT_EQ(Player.DevID(), 0);
    EXPECT_TRUE(Player.IsReRoutedToDevice0());
    EXPECT_TRUE(Player.Actual_DevDescr().endsWith(" !!ROUTED[HDMI]!!")) << Player.Actual_DevDescr().toStdString();
    EXPECT_TRUE(Player.Initialized());  // entry 0 is the system default, which exists
}

// An output that cannot be opened is tried with its retries and their
// pauses once; set up again soon after (an open or a start sets the audio up
// several times) it is tried once, without them, until the rest is over.
TEST_F(PlayerSettings, AnOutputThatFailedIsNotRetriedAgainAtOnce) {
    Engine.MasteringVoiceRetryDelayMS = 5;
    // The second named endpoint is no output of this machine.
    Endpoints->Outputs = {Output("Speakers (USB Audio)", 2, 48000, 32, 0x3), Output("USB Headset", 2, 48000, 32, 0x3)};
    const auto retriesOfATry = [this] {
        zeltest::LogCapture log;
        Engine.DeInitializeXAudio2(true);
        Player.Initialize(0, "USB", 1, 2, 48000);
        EXPECT_EQ(Player.DevID(), 2);
        return log.CountContaining(QStringLiteral("try) failed"));
    };
    EXPECT_EQ(retriesOfATry(), 3);
    EXPECT_EQ(retriesOfATry(), 0);
    // Without the rest every set-up retries (a player's start sets it up more
    // than once).
    Engine.MasteringVoiceRetriesRestMS = 0;
    EXPECT_GE(retriesOfATry(), 3);
}

namespace {

class BoundPlayer : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        Player.SetBlockSizeMS(50);
        Player.SetFillWaveDataBlockProc(Tone.Callback());
        ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, 48000));
    }
    TToneSource Tone{1 << 30, 440.0, 48000, 1000};
    TXAudio2Manager Engine;
    TXAudio2WavePlayer Player{nullptr, &Engine, 0};
};

}  // namespace

TEST_F(BoundPlayer, SettingsWaitWhileThePlayerRuns) {
    Player.SetStatus(msPlaying);
    ASSERT_EQ(Player.Status(), msPlaying);
    Player.SetSampleRate(44100);
    Player.SetChannels(1);
    Player.SetBlockAnzahl(10);
    EXPECT_EQ(Player.SampleRate(), 48000);
    EXPECT_EQ(Player.Channels(), 2);
    EXPECT_EQ(Player.BlockAnzahl(), 3);
}

// Releasing or resetting a device takes the players bound to it off their
// voices first; afterwards nothing calls the old voice and a new
// initialisation binds again.
TEST_F(BoundPlayer, ReleasingTheDeviceDeInitialisesItsPlayersFirst) {
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([this] { return Tone.Calls() >= 2; }));
    TXAudio2Device* device = Player.DeviceInUse();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->UsingPlayers_Count(), 1);

    Engine.DeInitializeXAudio2(false);
    EXPECT_FALSE(Player.Initialized());
    EXPECT_EQ(Player.DeviceInUse(), nullptr);
    EXPECT_EQ(Player.Status(), msStopped);
    EXPECT_EQ(device->UsingPlayers_Count(), 0);
    // Calls that need the voice find none.
    Player.SetVolume(40);
    Player.SetPlaybackRate(0.5);
    EXPECT_EQ(Player.MasterAndChannelVolumes(0.3f, 0, nullptr), AudioResult::E_NOINTERFACE_);

    ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, 48000));
    Player.SetStatus(msPlaying);
    const int calls = Tone.Calls();
    EXPECT_TRUE(WaitFor([&] { return Tone.Calls() > calls + 2; }));
}

// The blocks of a player start silent, also when they are made anew with
// another size after the player played (the allocator may hand back the
// memory the old blocks were mixed into).
TEST_F(BoundPlayer, NewlyMadeBlocksStartSilent) {
    std::mutex lock;
    std::vector<bool> silent;
    const TFillWaveDataBlockEvent tone = Tone.Callback();
    Player.SetFillWaveDataBlockProc([&](const TWaveBlockRequest& Request) {
        const auto* bytes = static_cast<const uint8_t*>(Request.Data);
        {
            std::lock_guard<std::mutex> guard(lock);
            silent.push_back(std::all_of(bytes, bytes + Request.Size, [](uint8_t b) { return b == 0; }));
        }
        return tone(Request);
    });
    const auto firstFill = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return silent.empty() ? std::optional<bool>() : std::optional<bool>(silent.front());
    };
    for (const int blockMS : {50, 120, 30}) {
        if (blockMS != 50) {
            Player.DeInitialize(-1);
            Player.SetBlockSizeMS(blockMS);
            // Memory of the new blocks' size that held sound just before.
            { const std::vector<uint8_t> used(size_t(Player.BlockAnzahl()) * size_t(blockMS) * 48 * 4, 0x5A); }
            ASSERT_TRUE(Player.Initialize(0, "[System default]", 0, 2, 48000));
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            silent.clear();
        }
        Player.SetStatus(msPlaying);
        ASSERT_TRUE(WaitFor([&] { return firstFill().has_value(); })) << blockMS << " ms";
        EXPECT_TRUE(*firstFill()) << "the first fill of " << blockMS << " ms blocks was handed old samples";
        Player.SetStatus(msStopped);
    }
}

// A submission that keeps failing ends after a bounded number of tries
// instead of keeping the real-time thread busy; the next request tries again.
TEST_F(BoundPlayer, FailingSubmitsDoNotKeepTheWorkerThreadBusy) {
    std::atomic<int> submits{0};
    Player.SubmitSourceBufferHook = [&](FAudioSourceVoice* Voice, const FAudioBuffer* Buffer) -> uint32_t {
        // The first full fill goes through; every later block fails.
        if (submits.fetch_add(1) < 3) return FAudioSourceVoice_SubmitSourceBuffer(Voice, Buffer, nullptr);
        return AudioResult::E_FAIL_;
    };
    Player.SetStatus(msPlaying);
    ASSERT_TRUE(WaitFor([&] { return submits.load() > 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int calls = Tone.Calls();
    EXPECT_LE(calls, 2 * TXAudio2WavePlayer::cMaxFailedFullFills + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Tone.Calls(), calls);  // settled: no more tries without a request
    EXPECT_TRUE(Player.NeedsFullPreparation());
    EXPECT_EQ(CountLogged("SubmitSourceBuffer keeps failing"), 1);

    Player.SubmitSourceBufferHook = nullptr;
    Player.SignalBufferNeedsToBePrepared();
    EXPECT_TRUE(Player.WaitForBuffersPrepared(3000));
}

namespace {

// Counts the engine's processing passes of one device through its public
// engine callback.
struct TPassCounter {
    FAudioEngineCallback Callback{};  // first member: FAudio hands this address back
    std::atomic<int> Passes{0};
    TPassCounter() {
        Callback.OnProcessingPassStart = [](FAudioEngineCallback* Self) {
            reinterpret_cast<TPassCounter*>(Self)->Passes.fetch_add(1);
        };
        Callback.OnProcessingPassEnd = [](FAudioEngineCallback*) {};
        Callback.OnCriticalError = [](FAudioEngineCallback*, uint32_t) {};
    }
    // True once no pass ran for a while (a sleeping output may still make
    // one pass a second).
    bool Quiet() {
        const int before = Passes.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return Passes.load() - before <= 1;
    }
    bool QuietWithinSeconds(int Seconds) {
        for (int i = 0; i < 4 * Seconds; ++i)
            if (Quiet()) return true;
        return false;
    }
};

}  // namespace

// An idle device does not mix silence: its output thread sleeps until a voice
// is started, then runs for as long as the voice plays, and sleeps again once
// the voice is paused.
TEST_F(BoundPlayer, TheOutputSleepsWhileNoVoicePlays) {
    TXAudio2Device* device = Engine.AudioDevice(0);
    ASSERT_NE(device, nullptr);
    TPassCounter counter;
    ASSERT_EQ(FAudio_RegisterForCallbacks(device->XAudio2_Instance(), &counter.Callback), 0u);
    const auto unregister =
        qScopeGuard([&] { FAudio_UnregisterForCallbacks(device->XAudio2_Instance(), &counter.Callback); });

    EXPECT_TRUE(counter.QuietWithinSeconds(4)) << "stopped player, passes " << counter.Passes;

    Player.SetStatus(msPlaying);
    ASSERT_EQ(Player.Status(), msPlaying);
    // The voice is heard: its blocks are used up and refilled.
    const int calls = Tone.Calls();
    EXPECT_TRUE(WaitFor([&] { return Tone.Calls() >= calls + 3; }));
    EXPECT_FALSE(counter.Quiet());

    Player.SetStatus(msPaused);
    EXPECT_TRUE(counter.QuietWithinSeconds(4)) << "paused player, passes " << counter.Passes;
}
