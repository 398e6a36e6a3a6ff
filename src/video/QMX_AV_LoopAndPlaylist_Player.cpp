/*
 * Plays a looped clip through two inner video players that take alternate passes and crossfade
 * into each other, steered by a clock and not by the players. Start copies the command's data and
 * computes the loop lengths; repeated calls of CalcPlayPosition then turn the live clock into a
 * master position, and that into a position and blend factor for both players. The trigger methods
 * mainly store times, which the next calculation acts on. State received from a server replaces
 * the own state for some seconds. The list at the end owns the players put into it.
 */
#include "video/QMX_AV_LoopAndPlaylist_Player.h"

#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/InstanceLinkTypes.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <limits>

namespace {

// Marks an endless total in FLoop_DurationAllLoops; it is only compared, as adding to it would
// overflow.
constexpr int64_t cLoopPlayerEndless = std::numeric_limits<int64_t>::max();

// A clock callback may be left empty: calling an empty std::function throws, so a missing clock
// reads as 0.
int64_t loopPlayerCall(const std::function<int64_t()>& F) { return F ? F() : 0; }

// Positions count 100 ns units, so without a media manager 25000000 is shown as 2500, in
// milliseconds.
QString loopPlayerTimeText(int64_t Pos) {
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Pos, false) : QString::number(Pos / 10000);
}

}  // namespace

// The player owns FPrepared, its copy of the data. FUsedOriginal is set separately by
// SetUsedOriginalStreamingMediaObject; without it Start and CalcPlayPosition leave early. An
// object started by command begins as paused, otherwise the wanted state is playing, which
// CalcPlayPosition later turns into FIsPlaying.
TQMX_AV_LoopAndPlaylist_Player::TQMX_AV_LoopAndPlaylist_Player(int UsedAddress, int ID,
                                                               TQMX_StreamingMediaDataObject* UsedStreamingMediaObject,
                                                               TQMX_AV_LoopClocks Clocks)
    : FClocks(std::move(Clocks)), FID(ID), FUsedAddress(UsedAddress) {
    FPrepared = new TQMX_StreamingMediaDataObject();
    FPrepared->FIsInternalStreamingMediaObject = true;
    if (UsedStreamingMediaObject) FPrepared->CopyDataFrom(UsedStreamingMediaObject, true, false, false);
    FSollStatus.store(UsedStreamingMediaObject && UsedStreamingMediaObject->FStart_TriggeredByCommand ? msPaused
                                                                                                      : msPlaying);
    ResetClientModeData();
}

TQMX_AV_LoopAndPlaylist_Player::~TQMX_AV_LoopAndPlaylist_Player() {
    // The live mixer reads the command's data: it goes first.
    FAudioWavePlayer.reset();
    delete FPrepared;
}

void TQMX_AV_LoopAndPlaylist_Player::StopAudioKeepStopped(uint32_t TimeoutMS) {
    if (!FAudioWavePlayer) return;
    FAudioWavePlayer->ForceStopped();
    FAudioWavePlayer->Stop_andKeepStoppedState(TimeoutMS);
}

// An existing mixer is kept, so a second Start does not replace it. The audio switch is read from
// the prepared copy, which is why Start calls this after CopyDataFrom.
void TQMX_AV_LoopAndPlaylist_Player::CheckCreateAudioPlayer() {
    if (FAudioWavePlayer || !FUsedOriginal || !FPrepared->StreamAudio()) return;
    // The command the data belongs to is the load-object command at this address.
    auto* command = static_cast<TCustomCommand*>(FUsedOriginal->OwningCommand());
    if (!command) {
        GlobalApplicationHintText(
            QStringLiteral("TQMX_AV_LoopAndPlaylist_Player.Create() error: LoadObjectCommand not assigned"), true);
        return;
    }
    // With no factory registered FAudioWavePlayer stays null and the video plays without it; the
    // methods that use the pointer test it first.
    if (const auto& create = AudioServices().CreateLivePlayerMixer)
        FAudioWavePlayer = create(command, FUsedOriginal, this);
}

// Pause mode is tested before playing because FIsPlaying stays true during a pause. A player that
// is neither paused nor playing, or has its audio switched off, sends the mixer to the start
// position.
void TQMX_AV_LoopAndPlaylist_Player::SteerAudio() {
    ILiveAudioPlayerMixer* audio = FAudioWavePlayer.get();
    if (!audio || !audio->CheckManualControlAllowed()) return;
    const int64_t master = FMasterPlayPosition.load();
    if (FTriggeredPAUSEMode)
        audio->ManualControl_Pause(master);
    else if (FIsPlaying && FSollStatus.load() == msPlaying && FPrepared->StreamAudio())
        audio->ManualControl_StartAndSyncToClockTime(master, FPlaybackRate);
    else
        audio->ManualControl_GotoStartPosition(master);
}

// Inner players are borrowed: the destructor does not delete them, and a null entry is allowed.
// Index false and true are slots 0 and 1, used for even and odd passes.
void TQMX_AV_LoopAndPlaylist_Player::SetInnerPlayer(bool Index, TQMX_AV_LoopInnerPlayer* Player) {
    std::lock_guard L(FPlayer_CS);
    FVideoPlayers[Index] = Player;
}

// The original is borrowed and must stay valid while it is set. Loop lengths are not updated here;
// that takes Start or CalcLoopData.
void TQMX_AV_LoopAndPlaylist_Player::SetUsedOriginalStreamingMediaObject(TQMX_StreamingMediaDataObject* Value) {
    std::lock_guard L(FPlayer_CS);
    FUsedOriginal = Value;
}

// Puts the player back before its first pass. FNeedsFirstTimeCheckedForStartPlaying keeps an
// unforced CalcPlayPosition from running until CheckStartConditions has seen the project position
// inside the command. CalcLoopData locks FPlayer_CS again on the same thread, so that mutex has to
// be recursive.
void TQMX_AV_LoopAndPlaylist_Player::Start() {
    std::lock_guard L(FPlayer_CS);
    FIsPlaying = false;
    FNeedsFirstTimeCheckedForStartPlaying = true;
    FLoop_NumLoopsDone = 0;
    FActiveVideoPlayerIndex = false;
    FTriggerReadyToTrigger = true;
    ResetClientModeData();
    ZELNET_Merker_GetTickCountSubtract = 0;
    // No play position is -1, so the first state of a waiting player differs from these markers
    // and gets sent.
    ZELNET_Merker_VideoPlayPosition[0] = ZELNET_Merker_VideoPlayPosition[1] = -1;
    ZELNET_Merker_Loop_NumLoopsDone = FLoop_NumLoopsDone;
    ZELNET_Merker_ActivePlayerIndex = FActiveVideoPlayerIndex;
    if (!FUsedOriginal || FIsUnloading) return;
    FPrepared->CopyDataFrom(FUsedOriginal, true, true, false);
    CalcLoopData();
    CheckCreateAudioPlayer();
}

void TQMX_AV_LoopAndPlaylist_Player::CalcLoopData() {
    std::lock_guard L(FPlayer_CS);
    FVideoPlayPosition[0].store(0);
    FVideoPlayPosition[1].store(0);
    if (!FUsedOriginal) {
        FLoop_CrossfadeTime = FLoop_Duration = FLoop_DurationExcludingCrossfade = FLoop_DurationAllLoops = 0;
        return;
    }
    // The command's object holds the probed stream records (the prepared
    // copy gets them only when its own source is probed).
    int64_t Duration = 0, Crossfade = 0;
    FUsedOriginal->CalcUsableLoopData(Duration, Crossfade);
    FLoop_Duration = Duration;
    FLoop_CrossfadeTime = Crossfade;
    FLoop_DurationExcludingCrossfade = Duration - Crossfade;
    FLoop_NumLoopsTotal = FPrepared->FLoop_NumLoops;
    // FLoop_NumLoops counts the repeats after the first pass. With a duration of 10 s, a crossfade
    // of 2 s and 3 repeats, each repeat adds 8 s and the total is 10 + 3 * 8 = 34 s. A negative
    // count means endless.
    if (FLoop_NumLoopsTotal == 0)
        FLoop_DurationAllLoops = Duration;
    else if (FLoop_NumLoopsTotal > 0)
        FLoop_DurationAllLoops = Duration + int64_t(FLoop_NumLoopsTotal) * (Duration - Crossfade);
    else
        FLoop_DurationAllLoops = cLoopPlayerEndless;
}

// The value -1 means not received, and CalcPlayPosition skips such fields. The playback rate needs
// another mark, infinity, because negative rates are valid for reverse playing.
void TQMX_AV_LoopAndPlaylist_Player::ResetClientModeData() {
    FClientMode_LiveClockPosition = FClientMode_GetTickCountSubtract = FClientMode_MasterPlayfromPosition =
        FClientMode_MasterPlayPosition = -1;
    FClientMode_VideoPlayPosition[0] = FClientMode_VideoPlayPosition[1] = -1;
    FClientMode_VideoBlendfactor[0] = FClientMode_VideoBlendfactor[1] = -1.0f;
    FClientMode_Playbackrate = std::numeric_limits<double>::infinity();
    FClientMode_Loop_NumLoopsDone = FClientMode_ActivePlayerIndex = FClientMode_TriggeredPauseMode =
        FClientMode_IsPlaying = FClientMode_TriggerReadyToTrigger = -1;
    FClientMode_Time_Start = FClientMode_Time_Resume = FClientMode_Time_Pause = FClientMode_Time_Stop = -1;
}

// Only stores the values; CalcPlayPosition takes them over on its next run in client mode. A full
// set keeps client mode on for 5000 ms from now. With OnlyBaseTime just the two clock values are
// stored and the end of client mode does not move.
void TQMX_AV_LoopAndPlaylist_Player::SetClientModeData(const TLiveStreamPlayerBaseTimes& T, bool OnlyBaseTime) {
    std::lock_guard L(FPlayer_CS);
    FClientMode_LiveClockPosition = T.LiveClockPosition;
    FClientMode_GetTickCountSubtract = T.StreamBaseTime;
    if (OnlyBaseTime) return;
    FClientMode_ActiveUntilTime.exchange(loopPlayerCall(FClocks.MasterClockMS) + 5000);
    FClientMode_MasterPlayfromPosition = T.MasterPlayfromPosition;
    FClientMode_MasterPlayPosition = T.MasterPlayPosition;
    FClientMode_VideoPlayPosition[0] = T.VideoPlayPosition_false;
    FClientMode_VideoPlayPosition[1] = T.VideoPlayPosition_true;
    FClientMode_Playbackrate = T.Playbackrate;
    FClientMode_VideoBlendfactor[0] = T.VideoBlendfactor_false;
    FClientMode_VideoBlendfactor[1] = T.VideoBlendfactor_true;
    FClientMode_Loop_NumLoopsDone = T.Loop_NumLoopsDone;
    FClientMode_ActivePlayerIndex = T.ActivePlayerIndex;
    FClientMode_TriggeredPauseMode = T.TriggeredPauseMode;
    FClientMode_IsPlaying = T.IsPlaying;
    FClientMode_Time_Start = T.Time_Start;
    FClientMode_Time_Resume = T.Time_Resume;
    FClientMode_Time_Pause = T.Time_Pause;
    FClientMode_Time_Stop = T.Time_Stop;
    FClientMode_TriggerReadyToTrigger = T.TriggerReadyToTrigger;
}

// Client mode ends by itself: once the master clock is past the stored time, that time becomes 0,
// which means off. Data received at 20000 counts up to 25000.
bool TQMX_AV_LoopAndPlaylist_Player::InClientMode() {
    const int64_t Until = FClientMode_ActiveUntilTime.load();
    if (Until != 0 && loopPlayerCall(FClocks.MasterClockMS) > Until) FClientMode_ActiveUntilTime.store(0);
    return FClientMode_ActiveUntilTime.load() != 0;
}

// A time of 0 or more is in milliseconds and wins, so 500 gives 5000000 and 0 asks for no fade. A
// negative one selects the data object's own time, raised to 0 if that is negative too.
int64_t TQMX_AV_LoopAndPlaylist_Player::FadeTimeOf(int32_t MS, int64_t DataObjectTime) const {
    if (MS >= 0) return int64_t(MS) * 10000;
    return std::max<int64_t>(0, DataObjectTime);
}

// Reached from CalcPlayPosition at either end of the play. The wanted state must change together
// with FIsPlaying, or the next calculation would find msPlaying and start again. A reverse rate is
// turned positive, since a new start from 0 would otherwise fall below 1 and end at once.
void TQMX_AV_LoopAndPlaylist_Player::EndPlay() {
    FMasterPlayPosition_RAW = 0;
    SetMasterPlayPosition(0);
    FTriggerReadyToTrigger = true;
    FIsPlaying = false;
    FSollStatus.store(msPaused);
    FTriggerStartPosition.store(0);
    Internal_LiveStreamDelayTime = 0;
    if (FPlaybackRate < 0) FPlaybackRate = -FPlaybackRate;
}

// One full step: take over received data, act on due triggers, compute the master position, derive
// passes and fades, then steer the audio and send the state. Each stage reads what the earlier
// ones wrote, so the order matters. Forced calculates even in pause or at rest, which
// SetPlayPositionTotal needs to show a new position. An unforced call that finds a lock taken
// leaves the old values in place.
void TQMX_AV_LoopAndPlaylist_Player::CalcPlayPosition(bool Forced) {
    // Always FPlayer_CS before FGetPlayPosition_CS (as the triggers take them);
    // an unforced caller never waits.
    std::unique_lock L(FPlayer_CS, std::defer_lock);
    std::unique_lock PosLock(FGetPlayPosition_CS, std::defer_lock);
    if (Forced) {
        L.lock();
        PosLock.lock();
    } else if (!L.try_lock() || !PosLock.try_lock()) {
        return;
    }
    if (!FUsedOriginal || FIsUnloading) return;
    const int64_t Live = loopPlayerCall(FClocks.LiveClock);

    // Client mode: what the server sent replaces the own state.
    if (InClientMode()) {
        if (FClientMode_IsPlaying >= 0) FIsPlaying = FClientMode_IsPlaying != 0;
        if (FClientMode_TriggerReadyToTrigger >= 0) FTriggerReadyToTrigger = FClientMode_TriggerReadyToTrigger != 0;
        if (FClientMode_TriggeredPauseMode >= 0) FTriggeredPAUSEMode = FClientMode_TriggeredPauseMode != 0;
        if (FClientMode_GetTickCountSubtract >= 0)
            FMasterPlayPosition_GetTickCountSubtract = FClientMode_GetTickCountSubtract;
        if (FClientMode_MasterPlayfromPosition >= 0) FMasterPlayFromPostion = FClientMode_MasterPlayfromPosition;
        if (FClientMode_MasterPlayPosition >= 0) {
            FMasterPlayPosition_RAW = FClientMode_MasterPlayPosition;
            SetMasterPlayPosition(FClientMode_MasterPlayPosition);
        }
        for (int i = 0; i < 2; ++i) {
            // While playing, the positions follow from the master position in CalcPasses, so
            // received ones matter only for a player at rest.
            if (!FIsPlaying && FClientMode_VideoPlayPosition[i] >= 0)
                FVideoPlayPosition[i].store(FClientMode_VideoPlayPosition[i]);
            if (FClientMode_VideoBlendfactor[i] >= 0) {
                FVideoPlayerBlendfactor[i] = FClientMode_VideoBlendfactor[i];
                if (!FIsPlaying && FVideoPlayers[i])
                    FVideoPlayers[i]->SetRenderBlendFactor(std::clamp(FClientMode_VideoBlendfactor[i], 0.0f, 1.0f));
            }
        }
        if (FClientMode_Playbackrate != std::numeric_limits<double>::infinity() && FClientMode_Playbackrate > -1e300)
            FPlaybackRate = FClientMode_Playbackrate;
        if (FClientMode_Loop_NumLoopsDone >= 0) FLoop_NumLoopsDone = FClientMode_Loop_NumLoopsDone;
        if (FClientMode_ActivePlayerIndex >= 0) FActiveVideoPlayerIndex = FClientMode_ActivePlayerIndex != 0;
        if (FClientMode_Time_Start >= 0) FTriggerStartPosition.store(FClientMode_Time_Start);
        if (FClientMode_Time_Resume >= 0) FTriggerResumePosition = FClientMode_Time_Resume;
        if (FClientMode_Time_Pause >= 0) FTriggerPausePosition = FClientMode_Time_Pause;
        if (FClientMode_Time_Stop >= 0) FTriggerStopPosition.store(FClientMode_Time_Stop);
        // Each received set is applied once; until the next one arrives the player runs on from
        // these values with the live clock.
        ResetClientModeData();
    }

    // Triggers.
    const int64_t Stop = FTriggerStopPosition.load(), Start = FTriggerStartPosition.load();
    // A trigger time of 0 means none is set. A stop takes effect after its fade: set for 100 s
    // with a fade of 2 s, the player runs until the live clock reaches 102 s. The pause and resume
    // times are cleared too, so neither can act after the stop.
    if (Stop > 0 && Live >= Stop + FTriggerStopFadeOutTime) {
        FTriggerReadyToTrigger = true;
        FIsPlaying = false;
        FSollStatus.store(msStopped);
        FLoop_NumLoopsDone = 0;
        FTriggeredPAUSEMode = false;
        FTriggerStartPosition.store(0);
        FTriggerStopPosition.store(0);
        FTriggerPausePosition = FTriggerResumePosition = 0;
        FMasterPlayPosition_RAW = 0;
        Internal_LiveStreamDelayTime = 0;
        for (int i = 0; i < 2; ++i) {
            FVideoPlayPosition[i].store(0);
            FVideoPlayerBlendfactor[i] = 0;
        }
    } else if (FTriggerPausePosition > 0 && Live >= FTriggerPausePosition + FTriggerPauseFadeOutTime) {
        // FIsPlaying stays true in pause mode. That lets TriggerStart resume instead of starting
        // afresh, and keeps CheckStartConditions from resetting the position.
        FTriggerPausePosition = 0;
        FTriggeredPAUSEMode = true;
        FSollStatus.store(msPaused);
    }
    if (FTriggerResumePosition > 0 && Live >= FTriggerResumePosition) {
        // Playing goes on from the position reached at the pause, counted from the resume time.
        // With rate 1, no delay and no fade-in, a player paused at 12 s and resumed at clock time
        // 40 s stands at 15 s when the clock shows 43 s.
        FMasterPlayPosition_GetTickCountSubtract = FTriggerResumePosition;
        FMasterPlayFromPostion = FMasterPlayPosition_RAW;
        if (Live >= FTriggerResumePosition + FTriggerStartFadeInTime) FTriggerResumePosition = 0;
        FTriggeredPAUSEMode = false;
        FSollStatus.store(msPlaying);
    }
    // TriggerStart has already set FIsPlaying; the start time is kept until the fade-in is over
    // and blocks the branch below for that long.
    if (Start > 0 && Live >= Start + FTriggerStartFadeInTime) {
        FTriggeredPAUSEMode = false;
        FSollStatus.store(msPlaying);
        FTriggerStartPosition.store(0);
    } else if (!FTriggeredPAUSEMode && Start <= 0 && FTriggerStopPosition.load() <= 0 && FTriggerPausePosition <= 0 &&
               FTriggerResumePosition <= 0) {
        // With no trigger pending the two states are matched, and playing on either side wins. An
        // object without a start command begins this way: the constructor set msPlaying, and
        // FIsPlaying follows here.
        if (FIsPlaying) FSollStatus.store(msPlaying);
        if (FSollStatus.load() == msPlaying) FIsPlaying = true;
    }

    const bool Runs =
        Forced || (FIsPlaying && !FNeedsFirstTimeCheckedForStartPlaying && !FIsUnloading && !FTriggeredPAUSEMode);
    if (Runs && FIsPlaying && !FTriggeredPAUSEMode) {
        FSollStatus.store(msPlaying);
        // Live time since the base, scaled by the rate, plus the start offset: from 5 s, at 4 s
        // after the base and rate 1.5, this gives 5 + 6 = 11 s. The delay shifts the result back,
        // so a start from 0 stays below 0 until the delay has passed, and CalcPasses gives both
        // players factor 0.
        FMasterPlayPosition_RAW = FMasterPlayFromPostion +
                                  int64_t(double(Live - FMasterPlayPosition_GetTickCountSubtract) * FPlaybackRate) -
                                  Internal_LiveStreamDelayTime;
        // Reverse playing ends at the beginning, forward playing at the total time.
        // FEstimatedTotalPlayingTime is negative for endless loops, so the second test does not
        // end those.
        if ((FPlaybackRate < 0 && FMasterPlayPosition_RAW < 1) ||
            (FEstimatedTotalPlayingTime > 0 && FMasterPlayPosition_RAW >= FEstimatedTotalPlayingTime)) {
            EndPlay();
        } else {
            SetMasterPlayPosition(FMasterPlayPosition_RAW);
        }
    } else if (Runs) {
        if (FSollStatus.load() == msPlaying) FSollStatus.store(msPaused);
    }
    if (Runs) {
        // Given valid loop lengths, CalcPasses writes the factors anew, so ApplyLiveStreamFades
        // can multiply into them without the fade building up from call to call.
        CalcPasses();
        ApplyLiveStreamFades();
        for (int i = 0; i < 2; ++i)
            if (FVideoPlayers[i])
                FVideoPlayers[i]->SetRenderBlendFactor(std::clamp(FVideoPlayerBlendfactor[i], 0.0f, 1.0f));
    } else {
        FSollStatus.store(msPaused);
        bool Joined = false;
        if (FNeedsFirstTimeCheckedForStartPlaying || (!InClientMode() && !FIsPlaying))
            Joined = CheckStartConditions(Live);
        // While waiting the clock does not run; a loop that joined another
        // object's live stream runs on from that object's base time.
        if (!Joined && FMasterPlayPosition_GetTickCountSubtract < Live) FMasterPlayPosition_GetTickCountSubtract = Live;
    }
    // Reached with the clock running or not, so a paused or waiting player also steers its audio
    // and reports its state.
    SteerAudio();
    SendStateWhenDue(Live);
}

void TQMX_AV_LoopAndPlaylist_Player::CalcPasses() {
    const int64_t Raw = FMasterPlayPosition_RAW, Lx = FLoop_DurationExcludingCrossfade, D = FLoop_Duration;
    // Lengths of 0, as CalcLoopData leaves them without an original, would divide by zero below;
    // positions and factors then keep their last values.
    if (Lx < 1 || D < 1) return;
    // The whole crossfade time counts: a crossfade beyond 2^32 x 100 ns
    // (about 7 minutes) must not wrap.
    const int64_t Crossfade = FLoop_CrossfadeTime;
    // The pass before the newest one is taken as active, because it may still be fading out. With
    // a duration of 10 s and a crossfade of 2 s a pass starts every 8 s: at 17 s the division
    // gives 2, so pass 1 (from 8 s) is active and pass 2 (from 16 s) is the other.
    int64_t N = Raw / Lx, Base = N * Lx;
    if (N > 0) {
        --N;
        Base -= Lx;
    }
    FLoop_NumLoopsDone = int32_t(N);
    // Even passes belong to player 0 and odd ones to player 1, so a player keeps its pass when the
    // roles of active and other swap.
    FActiveVideoPlayerIndex = (N % 2) != 0;
    // The factor rises over the first crossfade time of a pass and falls over the last. At 17 s,
    // pass 1 stands at 9 s, 1 s beyond Lx = 8 s, which gives 1 - 1/2 = 0.5; pass 2 is 1 s into its
    // fade-in of 2 s, also 0.5.
    auto factorOfPass = [&](int64_t Pass, int64_t PassStart, int64_t& Position) {
        int64_t P = Raw - PassStart;
        const bool Outside = P <= 0 || P >= D;
        P = std::clamp<int64_t>(P, 0, D);
        Position = P;
        // The first pass has nothing to fade from and the last nothing to fade into. Passes count
        // from 0, so pass FLoop_NumLoopsTotal is the last; a negative total has no last pass.
        const int64_t FadeIn = Pass > 0 ? Crossfade : 0;
        const int64_t FadeOut = (FLoop_NumLoopsTotal >= 0 && Pass >= FLoop_NumLoopsTotal) ? 0 : Crossfade;
        if (FadeIn > 0 && P < FadeIn) return float(double(P) / double(FadeIn));
        if (FadeOut <= 0) return Outside ? 0.0f : 1.0f;
        if (P > Lx) return float(1.0 - double(P - Lx) / double(FadeOut));
        return Outside ? 0.0f : 1.0f;
    };
    const bool Active = FActiveVideoPlayerIndex;
    int64_t PosActive = 0, PosOther = 0;
    FVideoPlayerBlendfactor[Active] = factorOfPass(N, Base, PosActive);
    FVideoPlayerBlendfactor[!Active] = factorOfPass(N + 1, Base + Lx, PosOther);
    // Park the idle player where its next pass begins or ends.
    int64_t Pos[2];
    Pos[Active] = PosActive;
    Pos[!Active] = PosOther;
    for (int i = 0; i < 2; ++i) {
        if (Pos[i] == 0 && N > 0 && Pos[1 - i] < D / 2) {
            Pos[i] = D;
            FVideoPlayerBlendfactor[i] = 0;
            break;
        }
        // An ended pass stays at D until the other player is past the half. With the numbers
        // above, at 20 s pass 2 stands at 4 s and player 1 stays at 10 s; at 22 s pass 2 is at 6
        // s, so player 1 goes to 0, ready for pass 3.
        if (Pos[i] == D && Pos[1 - i] > D / 2) {
            Pos[i] = 0;
            FVideoPlayerBlendfactor[i] = 0;
            break;
        }
    }
    FVideoPlayPosition[0].exchange(Pos[0]);
    FVideoPlayPosition[1].exchange(Pos[1]);
}

void TQMX_AV_LoopAndPlaylist_Player::ApplyLiveStreamFades() {
    const int64_t Master = FMasterPlayPosition.load();
    const int64_t FadeIn = FPrepared->FLiveStreamFadeInTime, FadeOut = FPrepared->FLiveStreamFadeOutTime;
    for (float& F : FVideoPlayerBlendfactor) {
        // Scales the factor with the master position: 1 s into a fade of 2 s gives about 0.5. The
        // + 1 keeps the division valid for a fade of 0, and a negative time switches the fade off.
        // Once it is over the flag is cleared, until CheckStartConditions sets it for the next
        // run.
        if (FadeIn >= 0 && FUseLiveStreamFadeInTime) {
            if (Master > FadeIn)
                FUseLiveStreamFadeInTime = false;
            else
                F *= float(double(Master) / double(FadeIn + 1));
        }
        // The smaller factor wins, so this fade cannot lift a player that its crossfade already
        // holds lower. With a total of 34 s and a fade of 4 s, 33 s gives about 1/4. Endless loops
        // have no positive total and skip this.
        if (FEstimatedTotalPlayingTime > 0 && FadeOut >= 0 && Master > FEstimatedTotalPlayingTime - FadeOut) {
            if (FadeOut == 0)
                F = 0;
            else
                F = std::min(F, std::clamp(float(double(FEstimatedTotalPlayingTime - Master) / double(FadeOut + 1)),
                                           0.0f, 1.0f));
        }
    }
}

// CalcPlayPosition calls this with both locks held while the player is not running. True means
// that the base time came from another object's stream and the caller must leave it alone.
bool TQMX_AV_LoopAndPlaylist_Player::CheckStartConditions(int64_t Live) {
    const int64_t Project = loopPlayerCall(FClocks.ProjectPosition);
    const bool TriggeredStart = FPrepared->FStart_TriggeredByCommand;
    const int64_t Delay = TriggeredStart ? 0 : FPrepared->FLiveStreamDelayTime;
    // EndPos itself lies outside. Here the first-time flag is set again, so an object without a
    // start command starts anew when the project position comes back into the range.
    if (Project < FUsedOriginal->StartPos() || Project >= FUsedOriginal->EndPos()) {
        FTriggerReadyToTrigger = true;
        FTriggeredPAUSEMode = false;
        FIsPlaying = false;
        FNeedsFirstTimeCheckedForStartPlaying = true;
        FLoop_NumLoopsDone = 0;
        FTriggerStartPosition.store(0);
        FTriggerStopPosition.store(0);
        FTriggerPausePosition = FTriggerResumePosition = 0;
        FMasterPlayPosition_RAW = 0;
        Internal_LiveStreamDelayTime = Delay;
        return false;
    }
    // Done once per entry into the range. An object with a start command stays ready and waits for
    // TriggerStart, unless it is already playing; others run from the next calculation on.
    if (FNeedsFirstTimeCheckedForStartPlaying) {
        FNeedsFirstTimeCheckedForStartPlaying = false;
        SetMasterPlayPosition(0);
        FIsPlaying = FIsPlaying || !TriggeredStart;
        FTriggerReadyToTrigger = !FIsPlaying;
        Internal_LiveStreamDelayTime = Delay;
    }
    if (!FIsPlaying && !FTriggerReadyToTrigger) FTriggerReadyToTrigger = true;
    // The same sum as FLoop_DurationAllLoops, but endless is negative here, so that the tests for
    // > 0 in this class read it as having no end.
    FEstimatedTotalPlayingTime = FLoop_NumLoopsTotal < 0
                                     ? -FLoop_Duration
                                     : FLoop_Duration + int64_t(FLoop_NumLoopsTotal) * FLoop_DurationExcludingCrossfade;
    bool Joined = false;
    if (!InClientMode()) {
        // At rest both players go back to 0, except when the fade-out time is negative: then their
        // positions are kept.
        if (!FIsPlaying && FPrepared->FLiveStreamFadeOutTime >= 0)
            for (auto& P : FVideoPlayPosition)
                if (P.load() > 0) P.store(0);
        if (!FTriggeredPAUSEMode) {
            FTriggerResumePosition = FTriggerPausePosition = 0;
            FMasterPlayFromPostion = 0;
            SetMasterPlayPosition(0);
            // Without a start trigger the player joins an object that shows
            // the same live stream, else starts on the live clock.
            if (FTriggerStartPosition.load() <= 0) {
                int64_t Base = Live;
                Joined = FIsPlaying && FClocks.FindLiveStreamBaseTime &&
                         FClocks.FindLiveStreamBaseTime(FUsedOriginal->StartPos(), Project, Base);
                FMasterPlayPosition_GetTickCountSubtract = Joined ? Base : Live;
            }
        }
    }
    FUseLiveStreamFadeInTime = true;
    return Joined;
}

// The ZELNET_Merker fields hold the last reported state. While playing, the raw master position
// moves with the clock and makes the call due. At rest the play positions, loop count and active
// player are compared as well, since they can change without it.
void TQMX_AV_LoopAndPlaylist_Player::SendStateWhenDue(int64_t Live) {
    const int64_t Now = loopPlayerCall(FClocks.MasterClockMS);
    bool Due = FMasterPlayPosition_GetTickCountSubtract != ZELNET_Merker_GetTickCountSubtract ||
               FMasterPlayFromPostion != ZELNET_Merker_MasterPlayFromPostion ||
               FMasterPlayPosition_RAW != ZELNET_Merker_MasterPlayPostion ||
               FPlaybackRate != ZELNET_Merker_MasterPlaybackrate ||
               FTriggerStartPosition.load() != ZELNET_Merker_TriggerStartPosition ||
               FTriggerPausePosition != ZELNET_Merker_TriggerPausePosition ||
               FTriggerResumePosition != ZELNET_Merker_TriggerResumePosition ||
               FTriggerStopPosition.load() != ZELNET_Merker_TriggerStopPosition;
    if (!FIsPlaying)
        Due = Due || FVideoPlayPosition[0].load() != ZELNET_Merker_VideoPlayPosition[0] ||
              FVideoPlayPosition[1].load() != ZELNET_Merker_VideoPlayPosition[1] ||
              FLoop_NumLoopsDone != ZELNET_Merker_Loop_NumLoopsDone ||
              FActiveVideoPlayerIndex != ZELNET_Merker_ActivePlayerIndex;
    // Repeats an unchanged state from time to time. The last report stored its time plus 500, so
    // one made at 10000 is repeated once the clock is past 12500, well within the 5000 ms for
    // which SetClientModeData keeps client mode on.
    if (!Due && ZELNET_Merker_UpdateTime >= 1 && Now - ZELNET_Merker_UpdateTime > 2000) Due = true;
    if (!Due) return;
    ZELNET_Merker_GetTickCountSubtract = FMasterPlayPosition_GetTickCountSubtract;
    ZELNET_Merker_MasterPlayFromPostion = FMasterPlayFromPostion;
    ZELNET_Merker_MasterPlayPostion = FMasterPlayPosition_RAW;
    ZELNET_Merker_MasterPlaybackrate = FPlaybackRate;
    ZELNET_Merker_VideoPlayPosition[0] = FVideoPlayPosition[0].load();
    ZELNET_Merker_VideoPlayPosition[1] = FVideoPlayPosition[1].load();
    ZELNET_Merker_Loop_NumLoopsDone = FLoop_NumLoopsDone;
    ZELNET_Merker_ActivePlayerIndex = FActiveVideoPlayerIndex;
    ZELNET_Merker_TriggerStartPosition = FTriggerStartPosition.load();
    ZELNET_Merker_TriggerPausePosition = FTriggerPausePosition;
    ZELNET_Merker_TriggerResumePosition = FTriggerResumePosition;
    ZELNET_Merker_TriggerStopPosition = FTriggerStopPosition.load();
    if (FClocks.SendLiveStreamBaseTime) {
        TLiveStreamPlayerBaseTimes T;
        T.Address = FUsedAddress;
        T.LiveClockPosition = Live;
        T.StreamBaseTime = FMasterPlayPosition_GetTickCountSubtract;
        T.MasterPlayfromPosition = FMasterPlayFromPostion;
        T.MasterPlayPosition = FMasterPlayPosition_RAW;
        T.VideoPlayPosition_false = FVideoPlayPosition[0].load();
        T.VideoPlayPosition_true = FVideoPlayPosition[1].load();
        T.VideoBlendfactor_false = FVideoPlayerBlendfactor[0];
        T.VideoBlendfactor_true = FVideoPlayerBlendfactor[1];
        T.Playbackrate = FPlaybackRate;
        T.Loop_NumLoopsDone = FLoop_NumLoopsDone;
        T.ActivePlayerIndex = FActiveVideoPlayerIndex ? 1 : 0;
        T.TriggeredPauseMode = FTriggeredPAUSEMode ? 1 : 0;
        T.IsPlaying = FIsPlaying ? 1 : 0;
        T.Time_Start = FTriggerStartPosition.load();
        T.Time_Resume = FTriggerResumePosition;
        T.Time_Pause = FTriggerPausePosition;
        T.Time_Stop = FTriggerStopPosition.load();
        T.TriggerReadyToTrigger = FTriggerReadyToTrigger ? 1 : 0;
        FClocks.SendLiveStreamBaseTime(T);
    }
    ZELNET_Merker_UpdateTime = Now + 500;
}

// Accepts two cases: resuming a paused player and starting one at rest. In other states, such as
// already playing, it returns false and changes nothing. A position of 0 means now. CheckOnly
// gives the same answer without storing anything.
bool TQMX_AV_LoopAndPlaylist_Player::TriggerStart(int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly,
                                                  int32_t ListID, int32_t ListIndex) {
    std::lock_guard L(FPlayer_CS);
    if (!FUsedOriginal || FIsUnloading) return false;
    const int64_t StartPos = TriggerStartPosition != 0 ? TriggerStartPosition : loopPlayerCall(FClocks.LiveClock);
    // A picture that is already visible gets a fade time of 0, so the trigger is finished as soon
    // as its time is reached.
    const bool AnyVisible = FVideoPlayerBlendfactor[0] > 0.01f || FVideoPlayerBlendfactor[1] > 0.01f;
    const int64_t FadeIn = FadeTimeOf(FadeInTimeMS, FPrepared->FLiveStreamFadeInTime);
    bool Result = false;
    if (FIsPlaying && FTriggeredPAUSEMode && FTriggerResumePosition <= 0 &&
        FTriggerPausePosition + FTriggerPauseFadeOutTime < StartPos) {
        Result = true;
        if (!CheckOnly) {
            FTriggerReadyToTrigger = false;
            FTriggerResumePosition = StartPos;
            FTriggerStartFadeInTime = AnyVisible ? 0 : FadeIn;
            FTriggerPauseFadeOutTime = FTriggerStopFadeOutTime = 0;
            ResetObjectLiveStreamBaseTime();
        }
    } else if (!FIsPlaying && FTriggerReadyToTrigger) {
        Result = true;
        if (!CheckOnly) {
            FIsPlaying = true;
            FLoop_NumLoopsDone = 0;
            FTriggerStartFadeInTime = AnyVisible ? 0 : FadeIn;
            {
                std::lock_guard P(FGetPlayPosition_CS);
                FTriggerStartPosition.store(0);
                // The base is the start time itself, so a start set for the future gives a
                // negative elapsed time, and a forward play from 0 stays dark until then.
                FMasterPlayPosition_GetTickCountSubtract = StartPos;
            }
            FInteractivity_ListID = ListID;
            FInteractivity_ListIndex = ListIndex;
            FTriggerPausePosition = 0;
            FTriggerStopPosition.store(0);
            FTriggerReadyToTrigger = false;
            FTriggerPauseFadeOutTime = FTriggerStopFadeOutTime = 0;
            FTriggerStartPosition.exchange(StartPos);
            ResetObjectLiveStreamBaseTime();
        }
    }
    return Result;
}

// Called by each trigger that stores a new time; addresses outside 0..299 are passed over.
void TQMX_AV_LoopAndPlaylist_Player::ResetObjectLiveStreamBaseTime() {
    if (FUsedAddress >= 0 && FUsedAddress < 300 && FClocks.ResetLiveStreamBaseTime)
        FClocks.ResetLiveStreamBaseTime(FUsedAddress);
}

// Refused when not playing, already paused, or while a pause, resume or stop is pending; a pending
// start is dropped instead. A negative fade time counts as 0 here and does not select the data
// object's time as it does for start and stop.
bool TQMX_AV_LoopAndPlaylist_Player::TriggerPause(int64_t TriggerPausePosition, int32_t FadeOutTimeMS, bool) {
    std::lock_guard L(FPlayer_CS);
    if (!FIsPlaying || FTriggeredPAUSEMode || FTriggerPausePosition > 0 || FTriggerResumePosition > 0 ||
        FTriggerStopPosition.load() > 0)
        return false;
    FTriggerPausePosition = TriggerPausePosition != 0 ? TriggerPausePosition : loopPlayerCall(FClocks.LiveClock);
    FTriggerStartPosition.store(0);
    FTriggerPauseFadeOutTime = int64_t(std::max(0, FadeOutTimeMS)) * 10000;
    ResetObjectLiveStreamBaseTime();
    return true;
}

// True means that a stop was stored for a playing object. At rest both players are moved to the
// object's PlayFromPos, at least 0, and the result is false.
bool TQMX_AV_LoopAndPlaylist_Player::TriggerStop(int64_t TriggerStopPosition, int32_t FadeOutTimeMS) {
    std::lock_guard L(FPlayer_CS);
    if (!FUsedOriginal || FTriggerStopPosition.load() > 0) return false;
    const int64_t Live = loopPlayerCall(FClocks.LiveClock);
    if (FIsPlaying) {
        // A stop cannot come before a pending start or resume: asked for at 30 s while a start is
        // pending for 50 s, it is set to 50 s.
        const int64_t StopPos = std::max({TriggerStopPosition != 0 ? TriggerStopPosition : Live, FTriggerResumePosition,
                                          FTriggerStartPosition.load()});
        const bool Pending = FTriggerStartPosition.load() > 0 || FTriggerResumePosition > 0;
        const bool Visible = FVideoPlayers[0] && FVideoPlayers[0]->RenderBlendFactor() > 0.01f;
        const bool VisibleB = FVideoPlayers[1] && FVideoPlayers[1]->RenderBlendFactor() > 0.01f;
        // With nothing visible and nothing about to appear there is nothing to fade, so the stop
        // does not wait beyond its own time.
        FTriggerStopFadeOutTime =
            (!Pending && !Visible && !VisibleB) ? 0 : FadeTimeOf(FadeOutTimeMS, FPrepared->FLiveStreamFadeOutTime);
        FTriggerStopPosition.exchange(StopPos);
        ResetObjectLiveStreamBaseTime();
        return true;
    }
    const int64_t From = std::max<int64_t>(0, FPrepared->PlayFromPos());
    FVideoPlayPosition[0].exchange(From);
    FVideoPlayPosition[1].exchange(From);
    FMasterPlayFromPostion = From;
    FMasterPlayPosition_GetTickCountSubtract = Live;
    return false;
}

// Only asks the triggers, without fades and at the current live time. FSollStatus is written later
// by CalcPlayPosition, so a caller does not see the new status right after this call.
void TQMX_AV_LoopAndPlaylist_Player::SetSollStatus(TMediaStatus Value) {
    if (Value == msStopped)
        TriggerStop(0, 0);
    else if (Value == msPaused)
        TriggerPause(0, 0, false);
    else if (Value == msPlaying)
        TriggerStart(0, 0, false, 0, 0);
}

void TQMX_AV_LoopAndPlaylist_Player::SetPlaybackRate(double Value) {
    std::lock_guard L(FPlayer_CS);
    if (Value == FPlaybackRate) return;
    std::lock_guard P(FGetPlayPosition_CS);
    // Must run before the new rate is stored: it brings the position up to now at the old rate,
    // and the new rate counts from there. Without a delay, going from 1 to 2 at 10 s gives 16 s
    // after 3 more seconds; with the old base it would jump to 26 s. CalcPlayPosition locks both
    // held mutexes again, so FGetPlayPosition_CS has to be recursive too.
    CalcPlayPosition(true);
    FPlaybackRate = Value;
    FMasterPlayFromPostion = FMasterPlayPosition_RAW;
    FMasterPlayPosition_GetTickCountSubtract = loopPlayerCall(FClocks.LiveClock);
    if (FAudioWavePlayer) FAudioWavePlayer->SetPlaybackrateOfSyncSource(Value);
}

// A playing object is asked to pause first; the forced calculation at the end lets that pause take
// effect and places both players for the new position although the clock is not running. Values
// below 0 become 0 and values beyond a finite total become the total; endless loops have no upper
// limit.
void TQMX_AV_LoopAndPlaylist_Player::SetPlayPositionTotal(int64_t Value) {
    if (FIsUnloading) return;
    if (FIsPlaying && !FTriggeredPAUSEMode) TriggerPause(0, 0, false);
    std::lock_guard L(FPlayer_CS);
    std::lock_guard P(FGetPlayPosition_CS);
    {
        int64_t V = std::max<int64_t>(0, Value);
        if (FEstimatedTotalPlayingTime > 0) V = std::min(V, FEstimatedTotalPlayingTime);
        FMasterPlayFromPostion = V;
        FMasterPlayPosition_GetTickCountSubtract = loopPlayerCall(FClocks.LiveClock);
        FMasterPlayPosition_RAW = V;
        SetMasterPlayPosition(V);
    }
    CalcPlayPosition(true);
}

// Gives the shorter remaining time of the two players in milliseconds, or 4294967295 when there is
// no loop length, no original, or the project position lies outside the command. In these cases
// the end position is not written, so a caller must preset its variable.
int64_t TQMX_AV_LoopAndPlaylist_Player::CalcTimeUntilNextLoopEndsMS(bool SubtractLocatorFromCommandEnd,
                                                                    int64_t* pStreamingMediaEndPos) {
    constexpr int64_t cUnknown = 4294967295LL;
    std::lock_guard L(FPlayer_CS);
    std::lock_guard P(FGetPlayPosition_CS);
    const int64_t Project = loopPlayerCall(FClocks.ProjectPosition);
    if (FLoop_Duration <= 0 || !FUsedOriginal || Project < FUsedOriginal->StartPos() ||
        Project >= FUsedOriginal->EndPos())
        return cUnknown;
    const int64_t DurationMS = std::max<int64_t>(1, FLoop_Duration / 10000);
    int64_t Best = cUnknown;
    for (const auto& PosAtomic : FVideoPlayPosition) {
        const int64_t Pos = PosAtomic.load();
        // A player at 0 has not begun its pass, so it has no end to count to.
        if (Pos < 1) continue;
        const int64_t Remaining = SubtractLocatorFromCommandEnd
                                      ? FLoop_Duration + Project - Pos - FUsedOriginal->EndPos()
                                      : FLoop_Duration - Pos;
        // With SubtractLocatorFromCommandEnd this is the rest of the pass less the time to the
        // command's end, and whole durations are added until it is no longer negative. For a loop
        // of 10 s at 4 s, 25 s before the end: 6 - 25 = -19 s, then -9 s, then 1 s, so 1000.
        // DurationMS is at least 1, or a loop shorter than 1 ms would never get out of this.
        int64_t MS = Remaining / 10000;
        while (MS < 0) MS += DurationMS;
        Best = std::min(Best, MS);
    }
    if (pStreamingMediaEndPos) *pStreamingMediaEndPos = FUsedOriginal->EndPos();
    return Best;
}

// Read under the lock that CalcLoopData writes under, so the lengths belong together. An endless
// total is shown as a word, because its number is a mark and not a time.
QString TQMX_AV_LoopAndPlaylist_Player::Loop_ConfigInfos(bool ShortForm) {
    std::lock_guard L(FPlayer_CS);
    const bool Endless = FLoop_DurationAllLoops == cLoopPlayerEndless;
    if (ShortForm)
        return QStringLiteral("LT:") + QString::number(FLoop_NumLoopsTotal) +
               " Cf:" + loopPlayerTimeText(FLoop_CrossfadeTime) + " LD:" + loopPlayerTimeText(FLoop_Duration) +
               " LDT:" + (Endless ? QStringLiteral("inf") : loopPlayerTimeText(FLoop_DurationAllLoops));
    return QStringLiteral("Loops-Total: ") + QString::number(FLoop_NumLoopsTotal) + "\r\n" +
           "Loop-Crossfade: " + loopPlayerTimeText(FLoop_CrossfadeTime) + "\r\n" +
           "Loop-Duration: " + loopPlayerTimeText(FLoop_Duration) + "\r\n" + "Loop-Duration-Total: " +
           (Endless ? QStringLiteral("Infinite") : loopPlayerTimeText(FLoop_DurationAllLoops));
}

// ---------------------------------------------------------------------------

TQMX_AV_LoopAndPlaylistPlayerlist::~TQMX_AV_LoopAndPlaylistPlayerlist() {
    // The list owns its players, so pointers it handed out must not be used after this.
    std::unique_lock W(FLock);
    for (auto* P : FList) delete P;
    FList.clear();
}

// Null and players already listed are ignored; a double entry would be deleted twice by the
// destructor.
void TQMX_AV_LoopAndPlaylistPlayerlist::AddPlayer(TQMX_AV_LoopAndPlaylist_Player* Player) {
    std::unique_lock W(FLock);
    if (Player && std::find(FList.begin(), FList.end(), Player) == FList.end()) FList.push_back(Player);
}

// The result tells whether the player was listed, but FreePlayer deletes it either way. The
// deletion comes after the lock is released, so tearing down a player and its audio mixer does not
// hold up other users of the list.
bool TQMX_AV_LoopAndPlaylistPlayerlist::RemovePlayer(TQMX_AV_LoopAndPlaylist_Player* Player, bool FreePlayer) {
    if (!Player) return false;
    bool Was = false;
    {
        std::unique_lock W(FLock);
        auto It = std::find(FList.begin(), FList.end(), Player);
        Was = It != FList.end();
        if (Was) FList.erase(It);
    }
    if (FreePlayer) delete Player;
    return Was;
}

// Compares addresses only and does not touch the player itself.
bool TQMX_AV_LoopAndPlaylistPlayerlist::FindPlayer(TQMX_AV_LoopAndPlaylist_Player* Player) {
    std::shared_lock R(FLock);
    return std::find(FList.begin(), FList.end(), Player) != FList.end();
}

// The lock covers just the lookup: the list keeps ownership, and the pointer is good until the
// player is deleted. Removing a player moves the later ones down by one index.
TQMX_AV_LoopAndPlaylist_Player* TQMX_AV_LoopAndPlaylistPlayerlist::GetAVLoopAndPlaylistPlayer(int Index) {
    std::shared_lock R(FLock);
    return Index >= 0 && Index < int(FList.size()) ? FList[size_t(Index)] : nullptr;
}

int TQMX_AV_LoopAndPlaylistPlayerlist::Count() {
    std::shared_lock R(FLock);
    return int(FList.size());
}
