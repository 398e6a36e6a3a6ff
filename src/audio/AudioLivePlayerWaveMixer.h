#pragma once
// The live-player wave mixer: plays the audio of one load-object command's
// media for a manually controlled player (the loop and playlist player), not
// for the timeline. It has its own four waveplayers on the main mixer's
// devices and its own stream readers; the player steers it (go to start,
// pause, start and follow its clock, volume levels). Its thread keeps the
// loop passes around its position loaded, each crossfading into the next.
//
// The manager lists every live mixer so that the main window and the audio
// engine can stop or release them together and keep them stopped a while.

#include "audio/WaveMixer.h"
#include "services/AudioServices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TCustomCommand;
class TQMX_StreamingMediaDataObject;

// One loop pass a copy of the media serves: the copy's key, where the pass
// lies on the mixer's own time line and its fades (100-ns units).
struct TLiveMixerLoopPass {
    int Copy = 0;
    int64_t StartPos = 0;
    int64_t EndPos = 0;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    bool operator==(const TLiveMixerLoopPass&) const = default;
};

// The copies of a loop with NumLoops repeats (negative: endless); at least one.
int LiveMixerLoopCopies(int NumLoops);
// The passes the copies serve at Position: the current pass with up to
// Copies / 2 passes before it and the rest after it. Pass k starts at
// k x (Duration - Crossfade) and lasts Duration; it fades in from the second
// pass on and fades out unless it is the last of a counted loop.
std::vector<TLiveMixerLoopPass> LiveMixerLoopPasses(int64_t Position, int64_t Duration, int64_t Crossfade, int NumLoops,
                                                    int Copies);
// The rate that brings a mixer Diff (100 ns, positive: the source is ahead)
// back to a source running at Rate; *InSync when within half a millisecond.
double LiveMixerSyncRate(int64_t Diff, double Rate, bool* InSync);

class TAudioLivePlayerWaveMixer final : public TWaveMixer, public ILiveAudioPlayerMixer {
public:
    // Command: the load-object command whose media plays; Media: its data
    // (none: the mixer stays silent). Player: the owner.
    TAudioLivePlayerWaveMixer(TXAudio2Manager* Engine, TCustomCommand* Command, TQMX_StreamingMediaDataObject* Media,
                              void* Player, std::shared_ptr<TMediaClock> Clock = nullptr);
    ~TAudioLivePlayerWaveMixer() override;

    bool CheckManualControlAllowed() override { return LiveControlAllowed(); }
    int32_t ManualControl_GotoStartPosition(int64_t Position) override;
    int32_t ManualControl_Pause(int64_t Position) override;
    int32_t ManualControl_Start() override;
    int32_t ManualControl_StartAndSyncToClockTime(int64_t Position, double Rate) override;
    int32_t ManualControl_VolumeLevels(float MasterVolume, const float* ChannelsVolume, int ChannelsCount) override;
    void SetPlaybackrateOfSyncSource(double Rate) override;
    int Stop_andKeepStoppedState(uint32_t TimeoutMS) override;
    int Stop_EndKeepStoppedState(uint32_t TimeoutToStillKeepMS);
    void ForceStopped() override { ForceStatus_msStopped(); }

    float ManualControl_Volume() const { return float(GetVolume()) / 100.0f; }
    void SetManualControl_Volume(float Value) { SetVolume(int(Value * 100.0f)); }
    double PlaybackrateOfSyncSource() const { return FPlaybackrateOfSyncSourceAtLastSync.load(); }
    int64_t PlaypositionOfSyncSourceAtLastSync() const { return FPlaypositionOfSyncSourceAtLastSync.load(); }
    int64_t PlayPositionDifferenceToSyncSourceAtLastSync() const {
        return FPlayPositionDifferenceToSyncSourceAtLastSync.load();
    }
    int64_t KeepStoppedUntil() const { return FKeepStoppedUntil.load(); }
    void SetKeepStoppedUntil(int64_t Value) { FKeepStoppedUntil.store(Value); }
    // Keeps the later of the current time and Value.
    void KeepStoppedAtLeastUntil(int64_t Value);
    int Address() const { return FAddress; }
    int64_t ClockNowMS() const { return NowMS(); }
    // The status section, for the manager's stop without waiting.
    bool TryLockStatus() { return CS_SetStatus.try_lock(); }
    void UnlockStatus() { CS_SetStatus.unlock(); }

    // Takes over the main mixer's format, settings and devices, with three
    // blocks of 100 ms (nothing while the engine is busy).
    void TakeOverGlobalWaveMixerSettings();
    bool CheckInitialize() override;

private:
    void ThreadBegin();
    void ThreadPass(int64_t Stamp);
    void ThreadEnd();

    TCustomCommand* FAssignedMirevoObjectLoadObjectCommand;
    TQMX_StreamingMediaDataObject* FMedia;
    void* FAssignedLAVPlayer;
    int FAddress = -1;
    int64_t FPlaypositionAtStart = 0;
    std::atomic<int64_t> FPlaypositionOfSyncSourceAtLastSync{0};
    std::atomic<int64_t> FPlayPositionDifferenceToSyncSourceAtLastSync{0};
    std::atomic<double> FPlaybackrateOfSyncSourceAtLastSync{1.0};
    std::atomic<int64_t> FStartAndSyncToClockTime_NextTimeForCheckSyncing{0};
    // Guards the syncing to the clock source (the values above).
    std::mutex FSyncLock;

    // The thread's copies of the media, one per loop pass in flight.
    std::vector<std::unique_ptr<TQMX_StreamingMediaDataObject>> FLoopCopies;
    int64_t FLoopDuration = 0, FLoopCrossfade = 0;
    int FNumLoops = 0;
};

// The program's list of live mixers.
class TAudioLivePlayerWaveMixer_Manager {
public:
    ~TAudioLivePlayerWaveMixer_Manager();

    // Makes the manager unless there is one or the program shuts down; true
    // when one exists.
    static bool Global_AudioLivePlayerWaveMixerManager_CheckCreate();
    static bool Global_AudioLivePlayerWaveMixerManager_AddPlayer(TAudioLivePlayerWaveMixer* Player);
    static bool Global_AudioLivePlayerWaveMixerManager_RemovePlayer(TAudioLivePlayerWaveMixer* Player);
    // Stops and releases every mixer, main mixer first, keeping the live ones
    // stopped for TimeoutMS; 0 without manager.
    static int Global_AudioLivePlayerWaveMixerManager_Stop_ALL_andKeepStoppedState(uint32_t TimeoutMS);
    static int Global_AudioLivePlayerWaveMixerManager_Stop_All_EndKeepStoppedState(
        uint32_t TimeoutToStillKeepMS, bool UpdatePlayerSettingsFromGlobalWavemixer);
    static TAudioLivePlayerWaveMixer_Manager* Global() { return Global_AudioLivePlayerWaveMixer_Manager.load(); }
    static void FreeGlobal();

    bool UpdatePlayerSettingsFromGlobalWavemixer();
    int StopOrDeInitialize_ALL_andKeepStoppedState(uint32_t TimeoutMS, bool DeInitialize);
    int Stop_All_EndKeepStoppedState(uint32_t TimeoutToStillKeepMS);
    int Count();

private:
    TAudioLivePlayerWaveMixer_Manager() = default;
    static std::atomic<TAudioLivePlayerWaveMixer_Manager*> Global_AudioLivePlayerWaveMixer_Manager;

    // Guards FPlayers. Kept recursive: stopping the players under it runs their code, and a
    // player adding or removing itself from there is not ruled out.
    std::recursive_mutex FPlayersLock;
    std::vector<TAudioLivePlayerWaveMixer*> FPlayers;
    std::atomic<int> FStop_ALL_andKeepStoppedState_RecursionCounter{0};
};
