// The audio engine: endpoint list and its texts, initialisation without
// endpoints, channel matrices, the idle release, endpoint notifications and
// the recovery of a device after errors and releases.

#include "AudioTestSupport.h"

#include "foundation/Global_Log.h"
#include "timeline/GlobalMedia_Manager.h"

#include <csignal>

using namespace audiotest;

namespace {

class Engine : public AudioFixture {
protected:
    std::unique_ptr<TXAudio2Manager> Make() {
        return std::make_unique<TXAudio2Manager>(std::make_unique<TFakeEndpoints>(Endpoints));
    }
    std::shared_ptr<TFakeEndpoints::TState> Endpoints = std::make_shared<TFakeEndpoints::TState>();
};

}  // namespace

TEST_F(Engine, ListsTheDefaultFirstAndDescribesEveryEndpoint) {
    Endpoints->Outputs = {Output("Speakers (USB Audio)", 6, 48000, 32, 0x3F), Output("USB Headset", 2, 44100, 16, 0x3)};
    Endpoints->DefaultID = QStringLiteral("{ID}.usb headset");  // compared ignoring case
    auto engine = Make();
    const int tag = engine->AudioEndpointsChangedTAG();
    ASSERT_TRUE(engine->CheckInitialization(-1, false));
    EXPECT_EQ(engine->AudioEndpointsChangedTAG(), tag + 1);
    ASSERT_EQ(engine->AudioDevicesCount(), 3);

    EXPECT_EQ(engine->AudioDeviceName(0), "[System default]");
    EXPECT_EQ(engine->AudioDeviceDescr(1), "Speakers (USB Audio) 6c, 48000Hz, 32bits [5.1]");
    EXPECT_EQ(engine->AudioDeviceDescr(0), "[System default] USB Headset 2c, 44100Hz, 16bits [STEREO]");
    EXPECT_EQ(engine->AudioSpeakerConfigInfoStr(0), " 2c, 44100Hz, 16bits [STEREO]");
    EXPECT_EQ(engine->AudioDeviceIDByAudioEndpoint_pwszDeviceID("{id}.USB Headset"), 0);
    EXPECT_EQ(engine->AudioDeviceIDByAudioEndpoint_pwszDeviceID("{id}.Speakers (USB Audio)"), 1);
    EXPECT_EQ(engine->AudioDeviceNameByAudioEndpoint_pwszDeviceID("unknown"), "unknown");

    // Outside the list.
    EXPECT_EQ(engine->AudioDeviceDescr(-1), "No Device (OFF)");
    EXPECT_EQ(engine->AudioSpeakerConfigInfoStr(3), "[index error]");
    EXPECT_EQ(engine->AudioDeviceName(3), "");
    EXPECT_EQ(engine->AudioDevice(3), nullptr);
    EXPECT_FALSE(engine->DevIDisOK(3));
    // Listed but never set up.
    EXPECT_EQ(engine->AudioDevice(1), nullptr);
}

// A list taken beforehand serves the next listing once; the one after asks
// the system again.
TEST_F(Engine, AnEndpointListTakenBeforehandServesTheNextListingOnce) {
    Endpoints->Outputs = {Output("Speakers", 2, 48000, 32, 0x3)};
    auto engine = Make();
    engine->PreparedEndpointsMaxAgeMS = 60000;  // however slow the machine
    // The system's list changes once the list was taken.
    const auto takeThenChange = [&](const std::function<void()>& Change) {
        engine->PrepareEndpointList();
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(Endpoints->Lock);
            return Endpoints->Enumerations > 0;
        }));
        std::lock_guard<std::mutex> lock(Endpoints->Lock);
        Endpoints->Enumerations = 0;
        Change();
    };
    takeThenChange([&] { Endpoints->Outputs.push_back(Output("USB Headset", 2, 44100, 16, 0x3)); });
    ASSERT_TRUE(engine->CheckInitialization(-1, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 2);
    EXPECT_EQ(engine->AudioDeviceName(1), "Speakers");

    ASSERT_TRUE(engine->CheckInitialization(-2, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 3);

    // A listing that failed beforehand, or one too old, is asked again.
    Endpoints->Works = false;
    takeThenChange([&] { Endpoints->Works = true; });
    ASSERT_TRUE(engine->CheckInitialization(-2, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 3);

    engine->PreparedEndpointsMaxAgeMS = -1;
    takeThenChange([&] { Endpoints->Outputs.pop_back(); });
    ASSERT_TRUE(engine->CheckInitialization(-2, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 2);
}

TEST_F(Engine, SpeakerTexts) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x4, "[MONO]"},           {0x3, "[STEREO]"},     {0x3F, "[5.1]"},       {0xFF, "[7.1]"},
        {0x63F, "[7.1_SURROUND]"}, {0x107, "[SURROUND]"}, {0x1, "[?00000001?]"}, {0xABC, "[?00000ABC?]"}};
    for (const auto& [mask, text] : cases) EXPECT_EQ(TXAudio2Manager::SpeakerConfigText(mask), text) << mask;
}

TEST_F(Engine, WithoutEndpointsNothingIsInitialisedAndTheNextCallTriesAgain) {
    Endpoints->Works = false;
    auto engine = Make();
    EXPECT_FALSE(engine->CheckInitialization(-1, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 0);
    EXPECT_TRUE(Logged("CheckInitialization(all available) error: (no AudioEndpoints)"));
    EXPECT_FALSE(engine->Initialized());

    // A system without outputs still has its default entry.
    Endpoints->Works = true;
    EXPECT_TRUE(engine->CheckInitialization(-1, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 1);
    EXPECT_EQ(engine->AudioDeviceDescr(0), "[System default]");
}

TEST_F(Engine, LivePlayersStopFirstAndTheReleaseDoesNotReEnter) {
    auto engine = Make();
    ASSERT_TRUE(engine->CheckInitialization(-1, false));
    int calls = 0;
    engine->StopOrDeInitializeLivePlayers = [&](uint32_t TimeOutMS) {
        ++calls;
        EXPECT_EQ(TimeOutMS, 10000u);
        EXPECT_EQ(engine->AudioDevicesCount(), 1);  // nothing released yet
        engine->DeInitializeXAudio2(false);         // returns at once
    };
    zeltest::LogCapture::Clear();
    engine->DeInitializeXAudio2(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(zeltest::LogCapture::Texts().count("Releasing Sound devices..."), 1);
    EXPECT_EQ(engine->AudioDevicesCount(), 0);
    EXPECT_FALSE(engine->Initialized());
    engine->StopOrDeInitializeLivePlayers = nullptr;
}

TEST_F(Engine, ChannelMatrices) {
    auto engine = Make();
    const TQMX_AudioChannelMixerFactors& one = *engine->AudioChannelMixerFactors_OneToOne();
    const TQMX_AudioChannelMixerFactors& down = *engine->AudioChannelMixerFactors_Downmix_Stereo();
    for (int i = 0; i < 11; ++i)
        for (int o = 0; o < 11; ++o) {
            EXPECT_EQ(one.Factor[i][o], i == o ? 1.0f : 0.0f) << i << "," << o;
            float expected = 0.0f;
            if (i == 2 || i == 3)
                expected = o < 2 ? 0.8f : 0.0f;
            else
                expected = o == i % 2 ? 1.0f : 0.0f;
            EXPECT_EQ(down.Factor[i][o], expected) << i << "," << o;
        }
    TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(nullptr);  // nothing happens
}

namespace {

// Passes of the idle check on a master clock the test moves.
class IdleRelease : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return Now.load(); }, 1000));
        Now.store(100000);
        engine = Make();
        ASSERT_TRUE(engine->CheckInitialization(-1, false));
    }
    void TearDown() override {
        engine.reset();
        SetGlobalHighPerformanceTimer(nullptr);
    }
    // One pass DelayMS after the next due time.
    void Pass(int64_t DelayMS = 0) {
        Now.store(Now.load() + 200 + DelayMS);
        engine->IdleAction(nullptr, GlobalGetTickCount());
    }
    int Releases() const { return CountLogged("Idle in stopped mode (non fullscreen) for 5s++..."); }

    std::atomic<int64_t> Now{0};
    std::unique_ptr<TXAudio2Manager> engine;
};

}  // namespace

TEST_F(IdleRelease, ReleasesOnceAfterFiveIdleSeconds) {
    engine->IdleAction(nullptr, GlobalGetTickCount());  // the idle period begins
    for (int i = 0; i < 24; ++i) Pass();
    EXPECT_EQ(Releases(), 0);
    EXPECT_TRUE(engine->Initialized());
    Pass();  // 5000 ms after the period began
    EXPECT_EQ(Releases(), 1);
    EXPECT_FALSE(engine->Initialized());
    EXPECT_EQ(engine->AudioDevicesCount(), 0);
    for (int i = 0; i < 30; ++i) Pass();
    EXPECT_EQ(Releases(), 1);
}

TEST_F(IdleRelease, LatePassRestartsThePeriod) {
    engine->IdleAction(nullptr, GlobalGetTickCount());
    for (int i = 0; i < 20; ++i) Pass();
    Pass(300);  // this pass does not count as idle
    for (int i = 0; i < 20; ++i) Pass();
    EXPECT_EQ(Releases(), 0);
    for (int i = 0; i < 6; ++i) Pass();
    EXPECT_EQ(Releases(), 1);
}

namespace {

// Notifications reach the transport as a stop-and-re-initialise request.
class Notifications : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        Endpoints->Outputs = {Output("Speakers", 2, 48000, 32, 0x3)};
        Media = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Media.get();
        engine = Make();
        ASSERT_TRUE(engine->CheckInitialization(-1, false));
        Client = std::make_unique<TQMX_MMNotificationClient>(engine.get());
    }
    void TearDown() override {
        Client.reset();
        engine.reset();
        Media.reset();
    }
    bool Requested() const { return Media->StopAndReInitializeAudioEngine_Activated(); }

    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TXAudio2Manager> engine;
    std::unique_ptr<TQMX_MMNotificationClient> Client;
};

}  // namespace

TEST_F(Notifications, StateChangesOfUnlistedEndpointsAreIgnored) {
    Client->OnDeviceStateChanged("{id}.Other", TQMX_MMNotificationClient::DEVICE_STATE_DISABLED);
    Client->OnPropertyValueChanged("{id}.Other", true);
    Client->OnPropertyValueChanged("{id}.Speakers", false);
    EXPECT_FALSE(Requested());
    Client->OnDeviceStateChanged("{id}.Speakers", TQMX_MMNotificationClient::DEVICE_STATE_UNPLUGGED);
    EXPECT_TRUE(Requested());
}

TEST_F(Notifications, ActivationOfAnyEndpointRequestsReInitialisation) {
    Client->OnDeviceStateChanged("{id}.New", TQMX_MMNotificationClient::DEVICE_STATE_ACTIVE);
    EXPECT_TRUE(Requested());
}

TEST_F(Notifications, TheEndpointWatchHandsRemovalsToTheTransport) {
    {
        std::lock_guard<std::mutex> lock(Endpoints->Lock);
        Endpoints->Pending.emplace_back(IAudioEndpointSource::ecDeviceRemoved, QStringLiteral("{id}.Speakers"));
    }
    EXPECT_TRUE(WaitFor([this] { return Requested(); }));
}

TEST_F(Notifications, AChangeTheWatchReportsDropsAListTakenBefore) {
    engine->PreparedEndpointsMaxAgeMS = 60000;
    {
        std::lock_guard<std::mutex> lock(Endpoints->Lock);
        Endpoints->Enumerations = 0;
    }
    engine->PrepareEndpointList();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(Endpoints->Lock);
        return Endpoints->Enumerations > 0;
    }));
    {
        std::lock_guard<std::mutex> lock(Endpoints->Lock);
        Endpoints->Outputs.push_back(Output("USB Headset", 2, 44100, 16, 0x3));
        Endpoints->Pending.emplace_back(IAudioEndpointSource::ecDeviceAdded, QStringLiteral("{id}.USB Headset"));
    }
    ASSERT_TRUE(WaitFor([this] { return Requested(); }));
    ASSERT_TRUE(engine->CheckInitialization(-2, false));
    EXPECT_EQ(engine->AudioDevicesCount(), 3);
}

namespace {

// The engine on the real output (SDL's dummy driver in the test environment).
class RealDevice : public AudioFixture {
protected:
    TXAudio2Manager engine;
};

}  // namespace

TEST_F(RealDevice, ExistingMasteringVoiceIsKeptOnAForcedCheck) {
    ASSERT_TRUE(engine.CheckInitialization(1, false));
    FAudioMasteringVoice* before = nullptr;
    ASSERT_TRUE(engine.AudioDevice(1)->GetMasteringVoice(before, false));
    ASSERT_TRUE(engine.CheckInitialization(1, true));
    FAudioMasteringVoice* after = nullptr;
    engine.AudioDevice(1)->GetMasteringVoice(after, false);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(engine.DevIDisOK(1));
}

// One voice error must not keep the output off until the program restarts:
// the next re-initialisation sets the device up again.
TEST_F(RealDevice, VoiceErrorIsRetriedAtTheNextReInitialisation) {
    ASSERT_TRUE(engine.CheckInitialization(1, false));
    engine.AudioDevice(1)->SetCriticalErrorState_Voice(0x88960001u);
    engine.SetAnyEngineOrVoiceError();
    EXPECT_FALSE(engine.DevIDisOK(1));

    engine.DeInitializeXAudio2(false);
    EXPECT_FALSE(engine.AnyEngineOrVoiceError());
    ASSERT_TRUE(engine.CheckInitialization(1, false));
    EXPECT_TRUE(engine.DevIDisOK(1));
}

TEST_F(RealDevice, EngineErrorRefusesTheDeviceUntilItIsReleased) {
    ASSERT_TRUE(engine.CheckInitialization(1, false));
    engine.AudioDevice(1)->SetCriticalErrorState_Engine(0x88960001u);
    EXPECT_FALSE(engine.DevIDisOK(1));
    EXPECT_FALSE(engine.AudioDevice(1)->IsReady(false));
    EXPECT_FALSE(engine.CheckInitialization(1, true));
    EXPECT_TRUE(Logged("XAudio2Manager.CheckInitialization(1) failed by XAudio critical error(0x88960001)!"));

    engine.DeInitializeXAudio2(false);
    EXPECT_TRUE(engine.CheckInitialization(1, false));
}

// Listening for device changes leaves the program's signal handling alone.
TEST_F(RealDevice, EndpointWatchKeepsTheSignalHandlers) {
    struct sigaction before[2]{}, after[2]{};
    sigaction(SIGINT, nullptr, &before[0]);
    sigaction(SIGTERM, nullptr, &before[1]);
    ASSERT_TRUE(engine.CheckInitialization(-1, false));
    sigaction(SIGINT, nullptr, &after[0]);
    sigaction(SIGTERM, nullptr, &after[1]);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(before[i].sa_handler, after[i].sa_handler) << i;
}

// The start-up opens the default output ahead: the first set-up of entry 0
// takes it with its own log lines, and the device works as one opened there
// (its engine callbacks registered: an engine error is noticed).
TEST_F(RealDevice, TheDefaultOutputMadeAheadIsTakenByTheFirstSetUp) {
    struct sigaction before[2]{}, after[2]{};
    sigaction(SIGINT, nullptr, &before[0]);
    sigaction(SIGTERM, nullptr, &before[1]);
    engine.Finished_Initialization();
    ASSERT_TRUE(engine.HasDeviceMadeAhead());
    sigaction(SIGINT, nullptr, &after[0]);
    sigaction(SIGTERM, nullptr, &after[1]);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(before[i].sa_handler, after[i].sa_handler) << i;
    EXPECT_EQ(CountLogged("CheckInitialization"), 0);

    ASSERT_TRUE(engine.CheckInitialization(0, false));
    EXPECT_FALSE(engine.HasDeviceMadeAhead());
    EXPECT_TRUE(Logged("CheckInitialization[0: [System default]]: OK"));
    EXPECT_EQ(CountLogged("CreateMasteringVoice"), 0);
    TXAudio2Device* device = engine.AudioDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsReady(false));
    EXPECT_EQ(device->AudioDeviceName(), QStringLiteral("[System default]"));
    EXPECT_GT(device->SampleRate(), 0);

    // Released and set up again as always; none is made a second time.
    engine.DeInitializeXAudio2(false);
    EXPECT_FALSE(device->IsReady(true));
    engine.Finished_Initialization();
    EXPECT_FALSE(engine.HasDeviceMadeAhead());
    ASSERT_TRUE(engine.CheckInitialization(0, false));
    EXPECT_TRUE(engine.AudioDevice(0)->IsReady(false));
}

// One made ahead too long ago goes at the next idle pass, or is not taken
// by the set-up (which opens the output itself); another entry's set-up
// closes it first (the test's driver opens one output at a time).
TEST_F(RealDevice, AnOldDeviceMadeAheadOrOneForAnotherEntryIsLetGo) {
    engine.Finished_Initialization();
    ASSERT_TRUE(engine.HasDeviceMadeAhead());
    engine.IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_TRUE(engine.HasDeviceMadeAhead());
    engine.DeviceMadeAheadKeptMS.store(-1);
    engine.IdleAction(nullptr, GlobalGetTickCount() + 1000);
    EXPECT_FALSE(engine.HasDeviceMadeAhead());

    TXAudio2Manager first;
    first.Finished_Initialization();
    ASSERT_TRUE(first.HasDeviceMadeAhead());
    ASSERT_TRUE(first.CheckInitialization(1, false));
    EXPECT_FALSE(first.HasDeviceMadeAhead());
    EXPECT_TRUE(first.AudioDevice(1)->IsReady(false));
    first.DeInitializeXAudio2(true);

    TXAudio2Manager other;
    other.Finished_Initialization();
    ASSERT_TRUE(other.HasDeviceMadeAhead());
    other.DeviceMadeAheadKeptMS.store(-1);
    ASSERT_TRUE(other.CheckInitialization(0, false));
    EXPECT_FALSE(other.HasDeviceMadeAhead());
    EXPECT_TRUE(other.AudioDevice(0)->IsReady(false));
}

// A manager with its own endpoint source opens nothing ahead.
TEST_F(Engine, NothingIsMadeAheadWithAnEndpointSourceOfItsOwn) {
    auto engine = Make();
    engine->Finished_Initialization();
    EXPECT_FALSE(engine->HasDeviceMadeAhead());
}
