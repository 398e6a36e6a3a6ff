// The loop and playlist player on a test clock with fake inner players, and
// the manager's operations by address, the live-stream sender, the relay rule
// and the web channel text.

#include "foundation/Global_DataFolders.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/Datei_SectionItem.h"
#include "services/AudioServices.h"
#include "services/InstanceLinkServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/VideoServices.h"
#include "support/TestSupport.h"
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace {

constexpr int64_t cLoopSec = 10000000;

class FakeInnerPlayer : public TQMX_AV_LoopInnerPlayer {
public:
    void SetRenderBlendFactor(float Value) override { Factor = Value; }
    float RenderBlendFactor() const override { return Factor; }
    float Factor = -1;
};

class LoopPlayer : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> MediaManager;
    int64_t Live = 100 * cLoopSec;  // live clock stream 0
    int64_t MasterMS = 5000;
    int64_t Project = 0;
    std::vector<TLiveStreamPlayerBaseTimes> Sent;
    FakeInnerPlayer A, B;

    void SetUp() override {
        Path_Configuration = Root.filePath("Configuration/");
        QDir().mkpath(Path_Configuration);
        MediaManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = MediaManager.get();
    }
    void TearDown() override {
        Global_streamingMEDIAObjectsManager = nullptr;
        MediaManager.reset();
    }
    TQMX_AV_LoopClocks Clocks() {
        TQMX_AV_LoopClocks C;
        C.LiveClock = [this] { return Live; };
        C.MasterClockMS = [this] { return MasterMS; };
        C.ProjectPosition = [this] { return Project; };
        C.SendLiveStreamBaseTime = [this](const TLiveStreamPlayerBaseTimes& T) { Sent.push_back(T); };
        C.FindLiveStreamBaseTime = [this](int64_t StartZeit, int64_t Position, int64_t& Base) {
            return FindBase && FindBase(StartZeit, Position, Base);
        };
        C.ResetLiveStreamBaseTime = [this](int Address) { BaseTimeResets.push_back(Address); };
        return C;
    }
    // An object that shows the same live stream (unset: none).
    std::function<bool(int64_t StartZeit, int64_t Position, int64_t& Base)> FindBase;
    std::vector<int> BaseTimeResets;
    // A video source of Seconds, placed on the project from 0 to 1000 s.
    void GiveVideo(TQMX_StreamingMediaDataObject& D, double Seconds, int Loops, int64_t Crossfade) {
        D.SetSourceName(Root.filePath("loop.mp4"));
        const QString F = Root.filePath("loop.prj");
        {
            TSectionItemDatei W;
            W.SetDateiName(F);
            ASSERT_TRUE(W.PrepareWriting());
            W.WriteInteger("S", "StreamInfos0_StreamID", 0);
            W.WriteBoolean("S", "StreamInfos0_IsVideo", true);
            W.WriteFloat("S", "StreamInfos0_DurationS", Seconds);
            W.WriteInteger("S", "StreamInfosCount", 1);
            W.WriteInteger("S", "Preferred_VideoStreamIndex", 0);
            W.WriteInteger("S", "Preferred_AudioStreamIndex", -1);
        }
        TSectionItemDatei R;
        R.SetDateiName(F);
        ASSERT_TRUE(R.PrepareReading());
        D.MediaInformator()->LoadData(R, "S");
        D.SetEndPos(1000 * cLoopSec);
        D.FUseLiveClock = true;
        D.FLoop_NumLoops = Loops;
        D.FLoop_CrossfadeTime = Crossfade;
    }
    std::unique_ptr<TQMX_AV_LoopAndPlaylist_Player> Started(TQMX_StreamingMediaDataObject& D, int Address = 7) {
        auto P = std::make_unique<TQMX_AV_LoopAndPlaylist_Player>(Address, 1, &D, Clocks());
        P->SetInnerPlayer(false, &A);
        P->SetInnerPlayer(true, &B);
        P->SetUsedOriginalStreamingMediaObject(&D);
        P->Start();
        P->UpdateStreamPosition();  // the first-time check anchors the loop at the live clock
        return P;
    }
    // Moves the live clock to the given master position of a loop that started
    // at the current live clock and recomputes.
    void At(TQMX_AV_LoopAndPlaylist_Player& P, int64_t Start, int64_t Master) {
        Live = Start + Master;
        P.UpdateStreamPosition();
    }
};

TEST_F(LoopPlayer, CrossfadeOfTwoPlayersAlongTheLoop) {
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, 2, 2 * cLoopSec);
    const int64_t Start = Live;
    auto P = Started(D);
    EXPECT_EQ(P->Loop_Duration(), 10 * cLoopSec);
    EXPECT_EQ(P->Loop_DurationExcludingCrossfade(), 8 * cLoopSec);
    EXPECT_EQ(P->Loop_DurationAllLoops(), 26 * cLoopSec);
    EXPECT_EQ(P->EstimatedTotalPlayingTime(), 26 * cLoopSec);
    EXPECT_TRUE(P->IsPlaying());

    const struct {
        double Master;
        float A, B;
        int LoopsDone;
        bool ActiveB;
    } Cases[] = {
        {0, 0.0f, 0.0f, 0, false},   // both wait at the start
        {1, 1.0f, 0.0f, 0, false},   // only pass 0 plays
        {9, 0.5f, 0.5f, 0, false},   // pass 1 fades in while pass 0 fades out
        {12, 0.0f, 1.0f, 0, false},  // pass 0 is over
        {17, 0.5f, 0.5f, 1, true},   // pass 2 (A again) fades in over pass 1
    };
    for (const auto& C : Cases) {
        At(*P, Start, int64_t(C.Master * cLoopSec));
        EXPECT_EQ(P->PlayPositionTotal(), int64_t(C.Master * cLoopSec));
        EXPECT_FLOAT_EQ(P->VideoPlayerBlendfactor(false), C.A) << C.Master;
        EXPECT_FLOAT_EQ(P->VideoPlayerBlendfactor(true), C.B) << C.Master;
        EXPECT_FLOAT_EQ(A.Factor, C.A) << C.Master;
        EXPECT_FLOAT_EQ(B.Factor, C.B) << C.Master;
        EXPECT_EQ(P->Loop_NumLoopsDone(), C.LoopsDone) << C.Master;
        EXPECT_EQ(P->ActiveVideoPlayerIndex(), C.ActiveB) << C.Master;
    }
    // At the end of all passes the play ends by itself.
    At(*P, Start, 26 * cLoopSec);
    EXPECT_FALSE(P->IsPlaying());
    EXPECT_EQ(P->PlayPositionTotal(), 0);
    EXPECT_EQ(P->SollStatus(), msPaused);
}

TEST_F(LoopPlayer, LongCrossfadeKeepsAllItsBitsAndEndlessLoopsRunOn) {
    // 500 s of crossfade are more than 2^32 units of 100 ns.
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 2000, -1, 500 * cLoopSec);
    const int64_t Start = Live;
    auto P = Started(D);
    EXPECT_EQ(P->Loop_CrossfadeTime(), 500 * cLoopSec);
    EXPECT_EQ(P->Loop_DurationAllLoops(), std::numeric_limits<int64_t>::max());
    EXPECT_LT(P->EstimatedTotalPlayingTime(), 0);
    At(*P, Start, 1600 * cLoopSec);
    EXPECT_FLOAT_EQ(P->VideoPlayerBlendfactor(false), 0.8f);
    EXPECT_FLOAT_EQ(P->VideoPlayerBlendfactor(true), 0.2f);
    At(*P, Start, 100000 * cLoopSec);
    EXPECT_TRUE(P->IsPlaying());
    EXPECT_EQ(P->PlayPositionTotal(), 100000 * cLoopSec);
}

TEST_F(LoopPlayer, TriggersRateAndLoopEnds) {
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, 2, 2 * cLoopSec);
    D.FStart_TriggeredByCommand = true;
    D.SetPlayFromPos(3 * cLoopSec);
    auto P = Started(D);
    EXPECT_FALSE(P->IsPlaying());
    EXPECT_TRUE(P->TriggerReadyToTrigger());
    // A stop on a player that does not play rewinds to the play-from position.
    EXPECT_FALSE(P->TriggerStop(0, 0));
    EXPECT_EQ(P->VideoPlayPosition(false), 3 * cLoopSec);
    EXPECT_EQ(P->VideoPlayPosition(true), 3 * cLoopSec);
    // Check only: true, nothing changes.
    EXPECT_TRUE(P->TriggerStart(0, 0, true, 0, 0));
    EXPECT_FALSE(P->IsPlaying());
    EXPECT_TRUE(P->TriggerReadyToTrigger());
    P->UpdateStreamPosition();  // waiting: the play starts from the loop's beginning again
    // The start runs the loop from the trigger's live time.
    const int64_t Start = Live;
    EXPECT_TRUE(P->TriggerStart(0, 0, false, 0, 0));
    EXPECT_TRUE(P->IsPlaying());
    EXPECT_FALSE(P->TriggerStart(0, 0, true, 0, 0));
    At(*P, Start, 4 * cLoopSec);
    EXPECT_EQ(P->PlayPositionTotal(), 4 * cLoopSec);
    // The same rate changes nothing; a new rate continues from where it was.
    P->SetPlaybackRate(1.0);
    P->SetPlaybackRate(2.0);
    EXPECT_EQ(P->PlayPositionTotal(), 4 * cLoopSec);
    Live += 1 * cLoopSec;
    P->UpdateStreamPosition();
    EXPECT_EQ(P->PlayPositionTotal(), 6 * cLoopSec);
    // Outside the command's range the loop end is unknown.
    Project = 2000 * cLoopSec;
    EXPECT_EQ(P->CalcTimeUntilNextLoopEndsMS(false, nullptr), 4294967295LL);
    Project = 0;
    // Played from 3 s the loop lasts 7 s: A is at 6 s, B 1 s into its pass.
    ASSERT_EQ(P->VideoPlayPosition(false), 6 * cLoopSec);
    ASSERT_EQ(P->VideoPlayPosition(true), 1 * cLoopSec);
    int64_t End = -1;
    EXPECT_EQ(P->CalcTimeUntilNextLoopEndsMS(false, &End), 1000);
    EXPECT_EQ(End, 1000 * cLoopSec);
    // A stop ends the play once its position is reached.
    EXPECT_TRUE(P->TriggerStop(0, 0));
    P->UpdateStreamPosition();
    EXPECT_FALSE(P->IsPlaying());
    EXPECT_EQ(P->SollStatus(), msPaused);
    EXPECT_TRUE(P->TriggerReadyToTrigger());
}

// A loop started without a trigger joins an object that shows the same live
// stream: its clock runs from that object's base time. Its triggers make the
// object of its address take a new base time.
TEST_F(LoopPlayer, StartsOnTheBaseTimeOfAnObjectShowingTheSameLiveStream) {
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, -1, 0);
    D.SetStartPos(2 * cLoopSec);
    Project = 5 * cLoopSec;
    std::vector<std::pair<int64_t, int64_t>> asked;
    FindBase = [&](int64_t StartZeit, int64_t Position, int64_t& Base) {
        asked.emplace_back(StartZeit, Position);
        Base = Live - 3 * cLoopSec;
        return true;
    };
    auto P = Started(D);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::make_pair(2 * cLoopSec, 5 * cLoopSec));
    P->UpdateStreamPosition();
    EXPECT_EQ(P->PlayPositionTotal(), 3 * cLoopSec);
    // None to join: the loop starts on the live clock.
    FindBase = {};
    auto Own = Started(D, 8);
    Own->UpdateStreamPosition();
    EXPECT_EQ(Own->PlayPositionTotal(), 0);
    EXPECT_TRUE(BaseTimeResets.empty());
    EXPECT_TRUE(P->TriggerPause(0, 0, false));
    EXPECT_TRUE(P->TriggerStop(0, 0));
    EXPECT_EQ(BaseTimeResets, (std::vector<int>{7, 7}));
}

TEST_F(LoopPlayer, ManagerWithoutPlayersAnswersNone) {
    TGlobal_VideoObjectsManager_LoopPlayers M;
    TQMX_StreamingMediaDataObject D;
    EXPECT_EQ(M.Start_AV_LoopAndPlaylist_Player(&D, 3), nullptr);
    bool Exists = true, Triggered = true;
    EXPECT_FALSE(M.TriggerStartForPlayerAtAddress(3, 0, 0, false, &Exists, &Triggered, 0, 0));
    EXPECT_FALSE(Exists);
    EXPECT_FALSE(Triggered);
    EXPECT_FALSE(M.TriggerPauseForPlayerAtAddress(3, 0, 0, false));
    EXPECT_FALSE(M.TriggerStopForPlayerAtAddress(3, 0, 0));
    EXPECT_FALSE(M.TriggerPlayPositionForPlayerAtAddress(3, 0));
    int64_t End = -5;
    EXPECT_EQ(M.CalcTimeUntilNextLoopVideoEndsMS(-1, false, &End), 0);
    EXPECT_EQ(End, -5);
    EXPECT_DOUBLE_EQ(M.ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(0.1), 1.0);
    TLiveStreamPlayerBaseTimes T;
    T.Address = 300;
    EXPECT_FALSE(M.SetStreamBaseTimeForPlayerAtAddress(T));
    // No players: the text is empty; it changed only when it was not before.
    QString Text;
    EXPECT_FALSE(M.ZELWeb_ChannelData_LivePlayers(Text));
    Text = "<ID='D[1]' playposition='0:01'>";
    EXPECT_TRUE(M.ZELWeb_ChannelData_LivePlayers(Text));
    EXPECT_EQ(Text, "");
}

TEST_F(LoopPlayer, ManagerReachesPlayersByAddress) {
    TGlobal_VideoObjectsManager_LoopPlayers M;
    M.MasterClockMS = [this] { return MasterMS; };
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, 2, 2 * cLoopSec);
    D.FLiveStreamShowInZELNET = true;
    const int64_t Start = Live;
    auto* P = Started(D, 7).release();
    M.Players().AddPlayer(P);
    At(*P, Start, 4 * cLoopSec);
    QString Text;
    EXPECT_TRUE(M.ZELWeb_ChannelData_LivePlayers(Text));
    EXPECT_TRUE(Text.startsWith("<ID='D[7]' playposition='")) << Text.toStdString();
    EXPECT_FALSE(M.ZELWeb_ChannelData_LivePlayers(Text));
    // The loop end is 6 s away on the master clock.
    int64_t End = 0;
    EXPECT_EQ(M.CalcTimeUntilNextLoopVideoEndsMS(7, false, &End), MasterMS + 6000);
    EXPECT_EQ(M.CalcTimeUntilNextLoopVideoEndsMS(8, false, nullptr), 0);
    EXPECT_DOUBLE_EQ(M.ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(0.5), 1.5);
    bool Exists = false, Triggered = true;
    EXPECT_FALSE(M.TriggerStartForPlayerAtAddress(7, 0, 0, false, &Exists, &Triggered, 0, 0));  // already playing
    EXPECT_TRUE(Exists);
    EXPECT_FALSE(Triggered);
    EXPECT_TRUE(M.TriggerPauseForPlayerAtAddress(7, 0, 0, false));
}

TEST_F(LoopPlayer, RelayRuleOneClientDrivesATag) {
    TGlobal_VideoObjectsManager_LoopPlayers M;
    uint32_t Now = 1000;
    M.MasterClockMS = [&] { return int64_t(Now); };
    const QString Tag = "ZELNET_LiveStreamData_4";
    const struct {
        uint32_t At;
        QString ID;
        bool Passes;
    } Steps[] = {
        {1000, "pc-a", true},    // the first client takes the tag
        {3000, "pc-b", false},   // another one within 6000 ms is dropped
        {5000, "PC-A", true},    // the holder (any case) passes and restarts the 6000 ms
        {11000, "pc-b", false},  // exactly 6000 ms: still dropped
        {11001, "pc-b", true},   // 6001 ms of silence: pc-b takes over
        {12000, "pc-a", false},  // and holds it
        {12500, "", false},      // a message without a sender never passes
        {13000, "pc-b", true},
    };
    for (const auto& S : Steps) {
        Now = S.At;
        EXPECT_EQ(M.ZELNET_CheckForBroadcastFirstActiveClient(Tag, S.ID), S.Passes) << S.At;
    }
    // Tags are independent; the clock may wrap.
    Now = 0xFFFFFF00u;
    EXPECT_TRUE(M.ZELNET_CheckForBroadcastFirstActiveClient("ZELNET_LiveStreamData_5", "pc-a"));
    Now = 0x100u;
    EXPECT_FALSE(M.ZELNET_CheckForBroadcastFirstActiveClient("ZELNET_LiveStreamData_5", "pc-b"));
    Now = 0x100u + 6000;
    EXPECT_TRUE(M.ZELNET_CheckForBroadcastFirstActiveClient("ZELNET_LiveStreamData_5", "pc-b"));
}

TEST_F(LoopPlayer, BaseTimeTravelsThroughTheLinkClientsParser) {
    TGlobal_VideoObjectsManager_LoopPlayers M;
    M.MasterClockMS = [this] { return MasterMS; };
    TLiveStreamPlayerBaseTimes T;
    T.Address = 5;
    T.LiveClockPosition = 123456789012LL;
    T.StreamBaseTime = 9876543210LL;
    T.MasterPlayfromPosition = 30;
    T.MasterPlayPosition = 40;
    T.VideoPlayPosition_false = 50;
    T.VideoPlayPosition_true = 60;
    T.VideoBlendfactor_false = 0.25f;
    T.VideoBlendfactor_true = 0.75f;
    T.Playbackrate = 1.125;
    T.Loop_NumLoopsDone = 3;
    T.ActivePlayerIndex = 1;
    T.TriggeredPauseMode = 0;
    T.IsPlaying = 1;
    T.Time_Start = 100;
    T.Time_Resume = 200;
    T.Time_Pause = 300;
    T.Time_Stop = 400;
    T.TriggerReadyToTrigger = 0;
    const QString Text = TGlobal_VideoObjectsManager_LoopPlayers::LiveStreamBaseTimeText(T);
    EXPECT_EQ(Text.toStdString(),
              "^SendLiveStreamBaseTime=5;123456789012;9876543210;30;40;50;60;0.25;0.75;1.125;3;1;0;1;100;200;300;400;0;"
              "\u00B0||\u00B0");

    // The sender reports whether the link client sent it.
    bool WasSent = true;
    SetInstanceLinkServices({});
    M.ZELNET_SendLiveStreamBaseTime(T, &WasSent);
    EXPECT_FALSE(WasSent);
    QString Wire;
    TInstanceLinkServices Link;
    Link.SendCommandToServer = [&](const QString& C) {
        Wire = C;
        return true;
    };
    SetInstanceLinkServices(Link);
    M.ZELNET_SendLiveStreamBaseTime(T, &WasSent);
    EXPECT_TRUE(WasSent);
    EXPECT_EQ(Wire, Text);
    SetInstanceLinkServices({});

    // The receiving instance's parser hands it to the manager.
    std::vector<TLiveStreamPlayerBaseTimes> Got;
    TVideoServices V;
    V.SetStreamBaseTimeForPlayerAtAddress = [&](const TLiveStreamPlayerBaseTimes& R) {
        Got.push_back(R);
        return M.SetStreamBaseTimeForPlayerAtAddress(R);
    };
    SetVideoServices(V);
    QString Input = Wire, Param;
    ASSERT_TRUE(TZEL_LANConnectionManager::ExtractCommandString("^SendLiveStreamBaseTime=", Input, Param, true));
    TZEL_LANConnectionManager Link2;
    EXPECT_FALSE(Link2.LiveStreamPlayers_EvaluateStreamBaseTime(Param));  // no player at address 5 yet
    SetVideoServices({});
    ASSERT_EQ(Got.size(), 1u);
    const auto& R = Got[0];
    EXPECT_EQ(R.Address, 5);
    EXPECT_EQ(R.LiveClockPosition, T.LiveClockPosition);
    EXPECT_EQ(R.StreamBaseTime, T.StreamBaseTime);
    EXPECT_EQ(R.MasterPlayfromPosition, 30);
    EXPECT_EQ(R.MasterPlayPosition, 40);
    EXPECT_EQ(R.VideoPlayPosition_false, 50);
    EXPECT_EQ(R.VideoPlayPosition_true, 60);
    EXPECT_FLOAT_EQ(R.VideoBlendfactor_false, 0.25f);
    EXPECT_FLOAT_EQ(R.VideoBlendfactor_true, 0.75f);
    EXPECT_DOUBLE_EQ(R.Playbackrate, 1.125);
    EXPECT_EQ(R.Loop_NumLoopsDone, 3);
    EXPECT_EQ(R.ActivePlayerIndex, 1);
    EXPECT_EQ(R.TriggeredPauseMode, 0);
}

TEST_F(LoopPlayer, ClientModeFollowsTheServersState) {
    TGlobal_VideoObjectsManager_LoopPlayers M;
    M.MasterClockMS = [this] { return MasterMS; };
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, -1, 2 * cLoopSec);
    auto* P = Started(D, 5).release();
    M.Players().AddPlayer(P);
    TLiveStreamPlayerBaseTimes T;
    T.Address = 5;
    T.StreamBaseTime = Live - 3 * cLoopSec;
    T.MasterPlayfromPosition = 2 * cLoopSec;
    T.Playbackrate = 1.0;
    T.IsPlaying = 1;
    EXPECT_TRUE(M.SetStreamBaseTimeForPlayerAtAddress(T));
    P->UpdateStreamPosition();
    // The server's anchor and play-from: 2 s + 3 s.
    EXPECT_EQ(P->PlayPositionTotal(), 5 * cLoopSec);
}

}  // namespace

namespace {

// What a loop player tells its live mixer.
struct TLiveMixerCalls {
    void* Command = nullptr;
    TQMX_StreamingMediaDataObject* Media = nullptr;
    std::vector<std::pair<int64_t, double>> Syncs;
    std::vector<double> SourceRates;
    std::vector<uint32_t> KeepStopped;
    int ForcedStops = 0;
    bool Freed = false;
};

class FakeLiveMixer : public ILiveAudioPlayerMixer {
public:
    explicit FakeLiveMixer(TLiveMixerCalls& C) : Calls(C) {}
    ~FakeLiveMixer() override { Calls.Freed = true; }
    bool CheckManualControlAllowed() override { return Calls.KeepStopped.empty(); }
    int32_t ManualControl_GotoStartPosition(int64_t) override { return 0; }
    int32_t ManualControl_Pause(int64_t) override { return 0; }
    int32_t ManualControl_Start() override { return 0; }
    int32_t ManualControl_StartAndSyncToClockTime(int64_t Position, double Rate) override {
        Calls.Syncs.emplace_back(Position, Rate);
        return 0;
    }
    int32_t ManualControl_VolumeLevels(float, const float*, int) override { return 0; }
    void SetPlaybackrateOfSyncSource(double Rate) override { Calls.SourceRates.push_back(Rate); }
    int Stop_andKeepStoppedState(uint32_t TimeoutMS) override {
        Calls.KeepStopped.push_back(TimeoutMS);
        return 0;
    }
    void ForceStopped() override { ++Calls.ForcedStops; }
    TLiveMixerCalls& Calls;
};

}  // namespace

// A loop with audio plays it on a live mixer made for its command: the mixer
// follows the loop's position and rate and is stopped and kept stopped with
// the player; without a command there is none.
TEST_F(LoopPlayer, AudioPlaysOnALiveMixerThatFollowsTheLoop) {
    TLiveMixerCalls calls;
    const TAudioServices saved = AudioServices();
    TAudioServices audio = saved;
    audio.CreateLivePlayerMixer = [&calls](TCustomCommand* Command, TQMX_StreamingMediaDataObject* Media,
                                           void*) -> std::unique_ptr<ILiveAudioPlayerMixer> {
        calls.Command = Command;
        calls.Media = Media;
        return std::make_unique<FakeLiveMixer>(calls);
    };
    SetAudioServices(audio);
    int command = 0;  // stands for the load-object command owning the data
    TQMX_StreamingMediaDataObject D;
    GiveVideo(D, 10, 2, 2 * cLoopSec);
    D.SetAudioSourceIndex(0);
    D.SetOwningCommand(&command, 1);
    {
        const int64_t Start = Live;
        auto P = Started(D);
        ASSERT_NE(P->AudioWavePlayer(), nullptr);
        EXPECT_EQ(calls.Command, &command);
        EXPECT_EQ(calls.Media, &D);
        At(*P, Start, 4 * cLoopSec);
        ASSERT_FALSE(calls.Syncs.empty());
        EXPECT_EQ(calls.Syncs.back(), std::make_pair(4 * cLoopSec, 1.0));
        P->SetPlaybackRate(1.5);
        EXPECT_EQ(calls.SourceRates, std::vector<double>{1.5});

        TGlobal_VideoObjectsManager_LoopPlayers M;
        TQMX_AV_LoopAndPlaylist_Player* raw = P.get();
        M.Stop_AV_LoopAndPlaylist_Player(raw, false);
        EXPECT_EQ(calls.ForcedStops, 1);
        EXPECT_EQ(calls.KeepStopped, std::vector<uint32_t>{60000});
    }
    EXPECT_TRUE(calls.Freed);

    D.SetOwningCommand(nullptr, 0);
    calls = {};
    auto P = Started(D);
    EXPECT_EQ(P->AudioWavePlayer(), nullptr);
    EXPECT_EQ(calls.Media, nullptr);
    SetAudioServices(saved);
}
