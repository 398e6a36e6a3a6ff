// The wave mixer's status, play position and rate against the transport, and
// the synchronisation steps of the players.

#include "WaveMixerTestSupport.h"
#include "services/VisualOutputServices.h"
#include "support/TestEvents.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace wavemixertest;

namespace {

constexpr int64_t cSecond = 10000000;

class WaveMixerStatus : public WaveMixerFixture {
protected:
    static void Sleep(int MS) { std::this_thread::sleep_for(std::chrono::milliseconds(MS)); }
    // The transport's clock position and the mixer's sound-card position
    // differ by at most one block (and what Allowed adds, in 100-ns units).
    void ExpectInStep(const char* When, int64_t Allowed = 0) {
        const int64_t block = Mixer->BlockSizeMS() * int64_t{10000} + Allowed;
        const int64_t transport = Manager->PlayPosition();
        const int64_t mixer = Mixer->GetPlayPosition();
        EXPECT_LE(std::llabs(transport - mixer), block)
            << When << ": transport " << transport << ", mixer " << mixer << " (100-ns units)";
    }
    // Waits until the mixer's sound-card position passed From and lies
    // within one block of the transport's (a busy machine starts the card
    // late; the mixer then catches up).
    void ExpectPlayingInStep(const char* When, int64_t From) {
        const int64_t block = Mixer->BlockSizeMS() * int64_t{10000};
        int64_t transport = 0, mixer = 0;
        const bool inStep = zeltest::WaitUntil(
            [&] {
                transport = Manager->PlayPosition();
                mixer = Mixer->GetPlayPosition();
                return mixer > From && std::llabs(transport - mixer) <= block;
            },
            zeltest::SanitizerScaledMs(3000));
        EXPECT_TRUE(inStep) << When << ": transport " << transport << ", mixer " << mixer << " (100-ns units)";
    }
};

// The mixer runs on a clock the test moves.
class WaveMixerOnManualClock : public WaveMixerFixture {
protected:
    WaveMixerOnManualClock() { MixerClock = Clock; }
    std::shared_ptr<transporttest::TManualMediaClock> Clock = std::make_shared<transporttest::TManualMediaClock>();
};

}  // namespace

// Reaches the mixer's status and synchronisation fields.
class TWaveMixerTestAccess {
public:
    static void SetPlayingOnDevices(TWaveMixer& M, TMediaStatus Status, int Devices) {
        M.FStatus_Wanted.store(Status);
        M.FStatus_Set.store(Status);
        M.FNumDevicesUsed.store(Devices);
    }
    static int64_t NextSyncPlayersTime(const TWaveMixer& M) { return M.FNextSyncPlayersTime.load(); }
};

namespace {

// Player A is the one open player; the mixer counts two devices, so the
// position requests synchronise the players.
class WaveMixerSyncSpacing : public WaveMixerOnManualClock {
protected:
    void TearDown() override {
        if (Mixer) TWaveMixerTestAccess::SetPlayingOnDevices(*Mixer, msStopped, 0);
        WaveMixerOnManualClock::TearDown();
    }
};

}  // namespace

// The position is asked for every 100 ms; a synchronisation still runs every
// 500 ms.
TEST_F(WaveMixerSyncSpacing, PollingEvery100msSynchronisesEvery500ms) {
    ASSERT_TRUE(Mixer->CheckInitialize());
    ASSERT_TRUE(Mixer->WavePlayer(0)->Initialized());
    TWaveMixerTestAccess::SetPlayingOnDevices(*Mixer, msPlaying, 2);
    TWaveMixer::LastPlayerSyncTime.store(0);
    const int64_t start = Clock->TickCountMS();
    Mixer->UpdatePlayposition(false);
    ASSERT_EQ(TWaveMixerTestAccess::NextSyncPlayersTime(*Mixer), start);
    ASSERT_EQ(TWaveMixer::LastPlayerSyncTime.load(), start);

    struct TStep {
        int64_t At;        // ms after the first synchronisation
        int64_t LastSync;  // ms after the first synchronisation
    } steps[] = {{100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 500}, {600, 500}, {900, 500}, {1000, 1000}};
    int64_t at = 0;
    for (const TStep& s : steps) {
        Clock->Advance(s.At - at, s.At - at);
        at = s.At;
        Mixer->UpdatePlayposition(false);
        EXPECT_EQ(TWaveMixer::LastPlayerSyncTime.load(), start + s.LastSync) << "at +" << s.At << " ms";
        EXPECT_EQ(TWaveMixerTestAccess::NextSyncPlayersTime(*Mixer), start + s.LastSync) << "at +" << s.At << " ms";
    }

    // Not playing: the wait starts over and nothing is stamped.
    TWaveMixerTestAccess::SetPlayingOnDevices(*Mixer, msPaused, 2);
    Clock->Advance(500, 500);
    Mixer->UpdatePlayposition(false);
    EXPECT_EQ(TWaveMixer::LastPlayerSyncTime.load(), start + 1000);
    EXPECT_EQ(TWaveMixerTestAccess::NextSyncPlayersTime(*Mixer), start + 1500 + 2000);
}

// Start, pause, jump and speed change through the transport, which runs on
// the PC clock while the mixer's position comes from the player's samples.
TEST_F(WaveMixerStatus, PositionFollowsTheTransportClockWithinOneBlock) {
    // A cue: paused first, so the players hold their first blocks; the
    // transport's clock then starts together with the sound.
    Manager->SetStatus(msPaused);
    ASSERT_EQ(Mixer->Status_Set(), msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->Status_Set(), msPlaying) << "the dummy output did not start:\n"
                                              << zeltest::LogCapture::Texts().join(QLatin1Char('\n')).toStdString();
    ExpectPlayingInStep("playing", cSecond / 4);

    Manager->SetStatus(msPaused);
    EXPECT_EQ(Mixer->Status_Set(), msPaused);
    const int64_t paused = Mixer->GetPlayPosition();
    Sleep(300);
    EXPECT_EQ(Mixer->GetPlayPosition(), paused);
    ExpectInStep("paused");

    Manager->SetPlayPosition(60 * cSecond);
    EXPECT_EQ(Mixer->PlayFromPosition(), 60 * cSecond);
    ExpectInStep("after the jump");
    Manager->SetStatus(msPlaying);
    ExpectPlayingInStep("playing after the jump", 60 * cSecond + cSecond / 4);

    Manager->SetPlaybackRate(2.0);
    EXPECT_TRUE(Mixer->IsPlaybackRate_OK());
    ExpectPlayingInStep("at double speed", Mixer->GetPlayPosition() + 3 * cSecond / 2);

    // The sound stops where the card was when asked; the transport's clock
    // (at double speed) runs until the call returns, which takes long on a
    // busy machine: that time at the rate is allowed beside the one block.
    const auto asked = std::chrono::steady_clock::now();
    Manager->SetStatus(msStopped);
    const int64_t took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked).count() * 10;
    EXPECT_EQ(Mixer->Status_Set(), msStopped);
    ExpectInStep("stopped", 2 * took);
}

// A show that stood paused for a while (since its open, or paused while it
// played) is started while the transport follows the sound card: as soon as
// the sound runs, the transport reads the position the show stood at, not
// that position and the time it stood (the pictures follow the transport: a
// reading that far ahead sends them on and holds them until the show gets
// there).
TEST_F(WaveMixerStatus, AStartAfterAPauseGoesOnFromWhereTheShowStood) {
    Manager->SetSyncMode(SyncTo_SoundCard);
    TXAudio2WavePlayer* player = Mixer->WavePlayer(0);
    std::atomic<bool> armed{false};
    std::atomic<int64_t> atStart{-1};
    player->VoiceStartedHook = [&] {
        if (armed.exchange(false)) atStart.store(Manager->UpdatePlayPosition(true));
    };
    // Stopped before the hook goes: no voice starts after it.
    const auto unhook = qScopeGuard([&] {
        Manager->SetStatus(msStopped);
        player->VoiceStartedHook = nullptr;
    });
    for (const bool playedBefore : {false, true}) {
        SCOPED_TRACE(playedBefore ? "paused while playing" : "paused since the open");
        if (playedBefore) {
            Manager->SetStatus(msPlaying);
            ASSERT_EQ(Mixer->Status_Set(), msPlaying);
            ExpectPlayingInStep("playing", cSecond / 4);
        }
        Manager->SetStatus(msPaused);
        ASSERT_EQ(Mixer->Status_Set(), msPaused);
        ASSERT_TRUE(player->WaitForBuffersPrepared(5000));
        const int64_t stood = Manager->PlayPosition();
        Sleep(500);
        atStart.store(-1);
        armed.store(true);
        Manager->SetStatus(msPlaying);
        ASSERT_EQ(Mixer->Status_Set(), msPlaying);
        ASSERT_GE(atStart.load(), 0) << "the sound did not start";
        EXPECT_GE(atStart.load(), stood);
        EXPECT_LT(atStart.load() - stood, cSecond / 10)
            << "the transport stood at " << stood << " and read " << atStart.load() << " (100-ns units)";
    }
}

// A second player on the same output is preparing its tools when the mixer
// ends: no player is freed while another player's thread still runs in the
// mixer (the preparation reads the first player's buffer size).
TEST_F(WaveMixerStatus, EndingTheMixerStopsEveryPlayerBeforeFreeingOne) {
    Mixer->SetDevNAMEForWavePlayerNr(1, Mixer->DevNAMEForWavePlayerNr(0));
    Mixer->SetDevIDForWavePlayerNr(1, Mixer->DevIDForWavePlayerNr(0));
    Mixer->SetVolumeFactorForWavePlayerNr(1, 1.0);
    ASSERT_TRUE(Mixer->CheckInitialize());
    ASSERT_TRUE(Mixer->WavePlayer(1)->Initialized());
    ASSERT_TRUE(GlobalFinishedInitialization.load());

    // The object peak sets are asked for in the middle of the preparation:
    // there player B's own thread is held until the mixer ends.
    TWavePeakDataSet objectSet;
    std::atomic<bool> preparing{false};
    TWaveMixer* mixer = Mixer;
    const std::thread::id testThread = std::this_thread::get_id();
    const TVisualOutputServices saved = VisualOutputServices();
    TVisualOutputServices services = saved;
    services.ObjectPeakDataSet = [&](int, int Player) -> TWavePeakDataSet* {
        if (Player != 1 || std::this_thread::get_id() == testThread) return nullptr;
        if (!preparing.exchange(true))
            while (!mixer->Terminated()) Sleep(1);
        return &objectSet;
    };
    SetVisualOutputServices(services);
    Mixer->WavePlayer(1)->SetStatus(msPaused);
    for (int i = 0; i < 3000 && !preparing.load(); ++i) Sleep(10);
    EXPECT_TRUE(preparing.load()) << "player B did not prepare its buffers";

    Owned.reset();
    Manager = nullptr;
    Mixer = nullptr;
    SetVisualOutputServices(saved);
}

namespace {

// A reader of the list whose media loads only when the test says (a graph
// still being built): before that it adds nothing to what it is asked for.
class TLoadingReader : public IWaveMixerStreamReader {
public:
    std::atomic<bool> Loaded{false};
    // Its media are being opened (until Loaded).
    std::atomic<bool> Opening{false};
    // Blocks mixed from the transport's start with this reader's sound.
    std::atomic<int> HeardAtTheStart{0};
    std::atomic<int> Requests{0};

    TWaveMixerStreamTrack TrackType() const override { return wmstNone; }
    int Address() const override { return 0; }
    double GetAudioMasterVolumeForWavePlayerNr(int) const override { return 1.0; }
    void Request_ReadSamplesAndMixIntoBuffer(int, int64_t From, int64_t, const FAudioWaveFormatExtensible&, int64_t,
                                             TAudioEvent&, double, double) override {
        FFrom.store(From);
        FRequested.store(Loaded.load());
        Requests.fetch_add(1);
    }
    void UnRequest(int) override { FRequested.store(false); }
    int WaitFor_ReadSamplesAndMixIntoBuffer(int, const TMixFrames& MixBuff, double, double,
                                            const FAudioWaveFormatExtensible& Format, int NumSamples, double, int64_t,
                                            TAudioEvent&, TWavePeakDataSet*, uint32_t) override {
        if (!FRequested.exchange(false)) return 0;
        for (int f = 0; f < NumSamples; ++f)
            for (int c = 0; c < Format.Format.nChannels; ++c) MixBuff.Frame(f)[c] += 0.25;
        if (FFrom.load() == 0) HeardAtTheStart.fetch_add(1);
        return NumSamples;
    }
    bool LastReadSamplesAndMixIntoBufferFailed(int) const override { return false; }
    bool StillLoading() const override { return Opening.load() && !Loaded.load(); }

private:
    std::atomic<int64_t> FFrom{-1};
    std::atomic<bool> FRequested{false};
};

class WaveMixerStatusWithReader : public WaveMixerStatus {
protected:
    TLoadingReader Reader;  // outlives the mixer, which TearDown frees
};

}  // namespace

// Paused, the players prepared their first blocks while the reader had no
// media yet; it loaded before the start. Those blocks lack its sound: the
// start mixes them anew rather than open the show with silence.
TEST_F(WaveMixerStatusWithReader, AReaderLoadedWhilePausedIsHeardFromTheStart) {
    Streams->Readers.push_back(&Reader);
    Manager->SetStatus(msPaused);
    ASSERT_EQ(Mixer->Status_Set(), msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    // The paused players may prepare their blocks more than once: the load
    // comes after the last of those passes.
    for (int quiet = 0, seen = -1, i = 0; quiet < 10 && i < 200; ++i) {
        const int now = Reader.Requests.load();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
        Sleep(50);
    }
    Reader.Loaded.store(true);
    Streams->Loads.fetch_add(1);
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->Status_Set(), msPlaying) << zeltest::LogCapture::Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Reader.HeardAtTheStart.load() > 0; }, zeltest::SanitizerScaledMs(3000)))
        << "the first blocks were played without the reader";
    Manager->SetStatus(msStopped);
}

TEST_F(WaveMixerStatus, PositionWritesAreLimited) {
    Mixer->SetPlayPosition(-5);
    EXPECT_EQ(Mixer->GetPlayPosition(), 0);
    Mixer->SetPlayPosition(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Mixer->GetPlayPosition(), 9223372036854775LL);
}

// A rate the players refuse keeps them stopped and runs the position on the
// reference clock; a rate change there continues from the current position
// instead of jumping.
TEST_F(WaveMixerOnManualClock, RefusedRateRunsOnTheReferenceClockWithoutJumps) {
    Mixer->SetPlayPosition(10 * cSecond);
    Mixer->SetPlaybackRate(2000.0);
    EXPECT_FALSE(Mixer->IsPlaybackRate_OK());
    Mixer->SetStatus(msPlaying);
    EXPECT_EQ(Mixer->Status_Wanted(), msPlaying);
    EXPECT_EQ(Mixer->Status_Set(), msStopped);
    Clock->Advance(1);
    EXPECT_EQ(Mixer->GetPlayPosition(), 10 * cSecond + 2000 * 10000);

    Mixer->SetPlaybackRate(3000.0);
    Clock->Advance(1);
    EXPECT_EQ(Mixer->GetPlayPosition(), 10 * cSecond + 2000 * 10000 + 3000 * 10000);

    // Back to a playable rate: the players start where the position is.
    Mixer->SetPlaybackRate(1.0);
    EXPECT_TRUE(Mixer->IsPlaybackRate_OK());
    EXPECT_EQ(Mixer->PlayFromPosition(), 10 * cSecond + 5000 * 10000);
    Mixer->SetStatus(msStopped);
}

TEST(WaveMixerSync, RateStepsByDistanceToTheMaster) {
    const double W = 1.0;
    const double master = 1.0000005;
    struct TCase {
        int64_t Delta;
        double Rate;
    } cases[] = {{6000, W / 1.1},    {5000, W / 1.05},   {501, W / 1.05},    {500, W / 1.001},    {101, W / 1.001},
                 {100, W / 1.0001},  {51, W / 1.0001},   {50, W / 1.00004},  {41, W / 1.00004},   {40, W / 1.00003},
                 {31, W / 1.00003},  {30, W / 1.00002},  {21, W / 1.00002},  {20, W / 1.000001},  {11, W / 1.000001},
                 {10, master},       {0, master},        {-10, master},      {-11, W * 1.000001}, {-20, W * 1.000001},
                 {-21, W * 1.00002}, {-40, W * 1.00003}, {-50, W * 1.00004}, {-51, W * 1.0001},   {-101, W * 1.001},
                 {-501, W * 1.05},   {-5000, W * 1.05},  {-5001, W * 1.1}};
    for (const TCase& c : cases) EXPECT_DOUBLE_EQ(WaveMixerSyncRate(c.Delta, W, master), c.Rate) << c.Delta;
}

// Started right after a project's open, while a reader still opens its
// media: the start waits for it, so the show's first blocks carry its sound;
// a reader that never gets its media holds the start up for a bounded time.
TEST_F(WaveMixerStatusWithReader, AStartWaitsForAReaderStillOpeningItsMedia) {
    Streams->Readers.push_back(&Reader);
    Reader.Opening.store(true);
    std::thread opens([this] {
        Sleep(300);
        Reader.Loaded.store(true);
    });
    Manager->SetStatus(msPlaying);
    opens.join();
    ASSERT_EQ(Mixer->Status_Set(), msPlaying) << zeltest::LogCapture::Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Reader.HeardAtTheStart.load() > 0; }, zeltest::SanitizerScaledMs(3000)))
        << "the first blocks were played without the reader";
    EXPECT_FALSE(zeltest::LogCapture::Texts().filter(QStringLiteral("WaveMixer.SetStatus: waited")).isEmpty());
    Manager->SetStatus(msStopped);
}

TEST_F(WaveMixerStatusWithReader, AReaderThatNeverOpensItsMediaDelaysTheStartBoundedly) {
    Streams->Readers.push_back(&Reader);
    Reader.Opening.store(true);
    QElapsedTimer took;
    took.start();
    Manager->SetStatus(msPlaying);
    EXPECT_LT(took.elapsed(), 8000);
    EXPECT_EQ(Mixer->Status_Set(), msPlaying);
    EXPECT_EQ(zeltest::LogCapture::Texts()
                  .filter(QStringLiteral("for stream readers still opening their media, starting without them"))
                  .size(),
              1);
    Manager->SetStatus(msStopped);
}
