#pragma once
// The loop and playlist player: one media data object played as an endless
// or counted loop on the live clock. Two inner players alternate, one pass
// each, and the pass that ends crossfades into the next one. Triggers start,
// pause, resume and stop it with fades; while an instance-link server sends
// its state (client mode) it follows that state; as a connected client it
// sends its own state to the server.
//
// Nothing creates such a player yet (the manager's start operation answers
// none): the class, its list and the manager's operations by address are
// complete so that the instance link, the web server and the main window's
// speed actions reach them.

#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class TQMX_StreamingMediaDataObject;
class TGlobal_VideoObjectsManager_LoopPlayers;
struct TLiveStreamPlayerBaseTimes;

// What the loop player needs of one inner player: its render blend factor.
class TQMX_AV_LoopInnerPlayer {
public:
    virtual ~TQMX_AV_LoopInnerPlayer() = default;
    virtual void SetRenderBlendFactor(float Value) = 0;
    virtual float RenderBlendFactor() const = 0;
};

// The clocks the player runs on (tests give their own).
struct TQMX_AV_LoopClocks {
    // Position of live clock stream 0 (100 ns).
    std::function<int64_t()> LiveClock;
    // Master clock (ms).
    std::function<int64_t()> MasterClockMS;
    // The project's play position (100 ns).
    std::function<int64_t()> ProjectPosition;
    // Sends the state to the instance-link server when this instance is a
    // connected client (the manager's ZELNET_SendLiveStreamBaseTime).
    std::function<void(const TLiveStreamPlayerBaseTimes& State)> SendLiveStreamBaseTime;
    // The base time of an object that shows the live stream starting at
    // StartZeit at Position (false: none; unset: none).
    std::function<bool(int64_t StartZeit, int64_t Position, int64_t& BaseTime)> FindLiveStreamBaseTime;
    // The object at Address forgets the live-stream base time it keeps.
    std::function<void(int Address)> ResetLiveStreamBaseTime;
};
// The program's clocks: the media manager's live clock stream 0, the master
// clock and the play position; the manager's sender.
TQMX_AV_LoopClocks ProgramLoopClocks();

class TQMX_AV_LoopAndPlaylist_Player {
public:
    TQMX_AV_LoopAndPlaylist_Player(int UsedAddress, int ID, TQMX_StreamingMediaDataObject* UsedStreamingMediaObject,
                                   TQMX_AV_LoopClocks Clocks);
    ~TQMX_AV_LoopAndPlaylist_Player();
    TQMX_AV_LoopAndPlaylist_Player(const TQMX_AV_LoopAndPlaylist_Player&) = delete;
    TQMX_AV_LoopAndPlaylist_Player& operator=(const TQMX_AV_LoopAndPlaylist_Player&) = delete;

    // Inner players A (false) and B (true); not owned.
    void SetInnerPlayer(bool Index, TQMX_AV_LoopInnerPlayer* Player);
    // (Re)starts on the command's data object (not owned).
    void SetUsedOriginalStreamingMediaObject(TQMX_StreamingMediaDataObject* Value);
    TQMX_StreamingMediaDataObject* UsedOriginalStreamingMediaObject_PTR() const { return FUsedOriginal; }
    TQMX_StreamingMediaDataObject* PrivatePreparedStreamingMediaObject() const { return FPrepared; }
    void Start();
    // The live mixer that plays the data's audio (none without audio or
    // audio engine); owned.
    ILiveAudioPlayerMixer* AudioWavePlayer() const { return FAudioWavePlayer.get(); }
    // Stops the live mixer and keeps it stopped for TimeoutMS.
    void StopAudioKeepStopped(uint32_t TimeoutMS);

    bool TriggerStart(int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly, int32_t ListID,
                      int32_t ListIndex);
    bool TriggerPause(int64_t TriggerPausePosition, int32_t FadeOutTimeMS, bool IsZELNETClientMode);
    bool TriggerStop(int64_t TriggerStopPosition, int32_t FadeOutTimeMS);

    // The position step on the clock or render thread.
    void UpdateStreamPosition() { CalcPlayPosition(false); }
    // ms until the nearer end of a pass; 4294967295 when it cannot tell.
    int64_t CalcTimeUntilNextLoopEndsMS(bool SubtractLocatorFromCommandEnd, int64_t* pStreamingMediaEndPos);
    QString Loop_ConfigInfos(bool ShortForm);
    // Takes over what the server sent (client mode for 5000 ms).
    void SetClientModeData(const TLiveStreamPlayerBaseTimes& T, bool OnlyBaseTime);

    int UsedAddress() const { return FUsedAddress; }
    TMediaStatus SollStatus() const { return FSollStatus.load(); }
    void SetSollStatus(TMediaStatus Value);
    double PlaybackRate() const { return FPlaybackRate; }
    void SetPlaybackRate(double Value);
    int64_t PlayPositionTotal() const { return FMasterPlayPosition.load(); }
    void SetPlayPositionTotal(int64_t Value);
    bool IsPlaying() const { return FIsPlaying; }
    bool IsUnloading() const { return FIsUnloading; }
    void SetUnloading(bool Value) { FIsUnloading = Value; }
    bool ActiveVideoPlayerIndex() const { return FActiveVideoPlayerIndex; }
    int64_t VideoPlayPosition(bool Index) const { return FVideoPlayPosition[Index].load(); }
    float VideoPlayerBlendfactor(bool Index) const { return FVideoPlayerBlendfactor[Index]; }
    int32_t Loop_NumLoopsTotal() const { return FLoop_NumLoopsTotal; }
    int32_t Loop_NumLoopsDone() const { return FLoop_NumLoopsDone; }
    int64_t Loop_CrossfadeTime() const { return FLoop_CrossfadeTime; }
    int64_t Loop_Duration() const { return FLoop_Duration; }
    int64_t Loop_DurationExcludingCrossfade() const { return FLoop_DurationExcludingCrossfade; }
    int64_t Loop_DurationAllLoops() const { return FLoop_DurationAllLoops; }
    int64_t EstimatedTotalPlayingTime() const { return FEstimatedTotalPlayingTime; }
    bool TriggerReadyToTrigger() const { return FTriggerReadyToTrigger; }
    bool TriggeredPAUSEMode() const { return FTriggeredPAUSEMode; }

private:
    void CalcLoopData();
    void CheckCreateAudioPlayer();
    // Steers the live mixer to the master position: paused, following the
    // player's clock while it plays, else parked at the position.
    void SteerAudio();
    void CalcPlayPosition(bool Forced);
    // The start conditions; true when the loop joined the base time of an
    // object that shows the same live stream.
    bool CheckStartConditions(int64_t Live);
    // The object device of the address takes a new live-stream base time.
    void ResetObjectLiveStreamBaseTime();
    void CalcPasses();
    void ApplyLiveStreamFades();
    void SendStateWhenDue(int64_t Live);
    void ResetClientModeData();
    void EndPlay();
    void SetMasterPlayPosition(int64_t Value) { FMasterPlayPosition.store(Value); }
    bool InClientMode();
    int64_t FadeTimeOf(int32_t MS, int64_t DataObjectTime) const;

    TQMX_AV_LoopClocks FClocks;
    int FID = 0;
    int FUsedAddress = 0;
    TQMX_StreamingMediaDataObject* FPrepared = nullptr;  // owned
    TQMX_StreamingMediaDataObject* FUsedOriginal = nullptr;
    TQMX_AV_LoopInnerPlayer* FVideoPlayers[2] = {nullptr, nullptr};
    std::unique_ptr<ILiveAudioPlayerMixer> FAudioWavePlayer;
    // Guards the inner players and the prepared data object.
    // Recursive: Start calls CalcLoopData and SetPlayPositionTotal calls TriggerPause under it.
    std::recursive_mutex FPlayer_CS;
    // Guards the reading of the play position.
    // Recursive: SetPlaybackRate and SetPlayPositionTotal call CalcPlayPosition under it.
    std::recursive_mutex FGetPlayPosition_CS;
    std::atomic<TMediaStatus> FSollStatus{msPlaying};
    bool FIsUnloading = false, FNeedsFirstTimeCheckedForStartPlaying = false, FIsPlaying = false,
         FUseLiveStreamFadeInTime = false;
    int64_t Internal_LiveStreamDelayTime = 0;
    std::atomic<int64_t> FTriggerStartPosition{0}, FTriggerStopPosition{0};
    int64_t FTriggerPausePosition = 0, FTriggerResumePosition = 0;
    int64_t FTriggerStartFadeInTime = 0, FTriggerPauseFadeOutTime = 0, FTriggerStopFadeOutTime = 0;
    bool FTriggerReadyToTrigger = false;
    bool FTriggeredPAUSEMode = false;
    bool FActiveVideoPlayerIndex = false;
    std::atomic<int64_t> FVideoPlayPosition[2] = {0, 0};
    float FVideoPlayerBlendfactor[2] = {0, 0};
    std::atomic<int64_t> FMasterPlayPosition{0};
    int64_t FMasterPlayPosition_RAW = 0;
    int64_t FMasterPlayPosition_GetTickCountSubtract = 0;
    int64_t FMasterPlayFromPostion = 0;
    int64_t FEstimatedTotalPlayingTime = -1;
    double FPlaybackRate = 1.0;
    int32_t FLoop_NumLoopsTotal = 0, FLoop_NumLoopsDone = 0;
    int64_t FLoop_CrossfadeTime = 0, FLoop_Duration = 0, FLoop_DurationExcludingCrossfade = 0,
            FLoop_DurationAllLoops = 0;
    std::atomic<int64_t> FClientMode_ActiveUntilTime{0};
    int64_t FClientMode_LiveClockPosition = -1, FClientMode_GetTickCountSubtract = -1,
            FClientMode_MasterPlayfromPosition = -1, FClientMode_MasterPlayPosition = -1,
            FClientMode_VideoPlayPosition[2] = {-1, -1};
    float FClientMode_VideoBlendfactor[2] = {-1, -1};
    double FClientMode_Playbackrate = 0;
    int32_t FClientMode_Loop_NumLoopsDone = -1, FClientMode_ActivePlayerIndex = -1, FClientMode_TriggeredPauseMode = -1,
            FClientMode_IsPlaying = -1, FClientMode_TriggerReadyToTrigger = -1;
    int64_t FClientMode_Time_Start = -1, FClientMode_Time_Resume = -1, FClientMode_Time_Pause = -1,
            FClientMode_Time_Stop = -1;
    // The state last sent over the instance link.
    int64_t ZELNET_Merker_UpdateTime = 0, ZELNET_Merker_GetTickCountSubtract = 0,
            ZELNET_Merker_MasterPlayFromPostion = 0, ZELNET_Merker_MasterPlayPostion = 0;
    double ZELNET_Merker_MasterPlaybackrate = 1.0;
    int64_t ZELNET_Merker_VideoPlayPosition[2] = {-1, -1};
    int32_t ZELNET_Merker_Loop_NumLoopsDone = -1;
    bool ZELNET_Merker_ActivePlayerIndex = false;
    int64_t ZELNET_Merker_TriggerStartPosition = 0, ZELNET_Merker_TriggerPausePosition = 0,
            ZELNET_Merker_TriggerResumePosition = 0, ZELNET_Merker_TriggerStopPosition = 0;
    int32_t FInteractivity_ListID = 0, FInteractivity_ListIndex = 0;
};

// The manager's list of loop and playlist players (owns them).
class TQMX_AV_LoopAndPlaylistPlayerlist {
public:
    TQMX_AV_LoopAndPlaylistPlayerlist() = default;
    ~TQMX_AV_LoopAndPlaylistPlayerlist();
    void AddPlayer(TQMX_AV_LoopAndPlaylist_Player* Player);
    bool RemovePlayer(TQMX_AV_LoopAndPlaylist_Player* Player, bool FreePlayer);
    bool FindPlayer(TQMX_AV_LoopAndPlaylist_Player* Player);
    TQMX_AV_LoopAndPlaylist_Player* GetAVLoopAndPlaylistPlayer(int Index);
    int Count();
    // Read lock while the manager works on a found player.
    bool Lock() {
        FLock.lock_shared();
        return true;
    }
    void Unlock() { FLock.unlock_shared(); }
    // The players while Lock is held.
    const std::vector<TQMX_AV_LoopAndPlaylist_Player*>& LockedPlayers() const { return FList; }

private:
    // Guards the list of players (shared for reading).
    std::shared_mutex FLock;
    std::vector<TQMX_AV_LoopAndPlaylist_Player*> FList;
};
