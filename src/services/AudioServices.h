#pragma once
// What the audio engine answers to the layers below it: the live audio
// players, the system mixer and the waveform cache.

#include "foundation/ZEL_Services.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class IWaveMixerStreamReaderManager;
class TCachedFileAccessManager;
class TCustomCommand;
class TQMX_StreamingMediaDataObject;
class TWaveMixer;

// The audio of a manually controlled player (the loop and playlist player):
// a mixer of its own that the player steers and keeps in step with its clock.
// Results are HRESULT values (0 done, 1 refused; sync and volume levels answer
// "access denied" when refused).
class ILiveAudioPlayerMixer {
public:
    virtual ~ILiveAudioPlayerMixer() = default;
    virtual bool CheckManualControlAllowed() = 0;
    virtual int32_t ManualControl_GotoStartPosition(int64_t Position) = 0;
    virtual int32_t ManualControl_Pause(int64_t Position) = 0;
    virtual int32_t ManualControl_Start() = 0;
    // Position (100 ns) and rate of the player's clock.
    virtual int32_t ManualControl_StartAndSyncToClockTime(int64_t Position, double Rate) = 0;
    virtual int32_t ManualControl_VolumeLevels(float MasterVolume, const float* ChannelsVolume, int ChannelsCount) = 0;
    virtual void SetPlaybackrateOfSyncSource(double Rate) = 0;
    virtual int Stop_andKeepStoppedState(uint32_t TimeoutMS) = 0;
    virtual void ForceStopped() = 0;
};

// One background cache worker (waveforms, video thumbnails) as the status
// pass shows it.
struct TMainWindowWorkerStatus {
    bool Paused = false;           // its pause flag
    bool Active = false;           // it works on a file
    bool PausedOrWaiting = false;  // paused, or waiting for its turn
    int FilesToDo = 0;
    int64_t LengthMS = 0;    // of the current file
    int64_t PositionMS = 0;  // in the current file
    QString InfoText;
};

// An audio command as the split at the locator sees it.
struct TWaveSplitValues {
    int64_t PossibleStart = 0;
    int64_t Duration = 0;
    int64_t PlayFromPos = 0;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    int64_t End() const { return PossibleStart + Duration; }
};

// Provider: 15 audio engine
// Filled by: audio
struct TAudioServices {
    // The waveform cache, shown by the global settings' cache page (unset:
    // none, the page stays empty).
    std::function<TCachedFileAccessManager*()> AudioGraphicDataCache;
    // Live audio players: stopped and kept stopped (true), released from
    // that state (false) (unset: nothing).
    std::function<void(bool KeepStopped)> LivePlayersKeepStopped;
    // After the audio engine came back: the live players take over the main
    // mixer's settings and may play again (unset: nothing).
    std::function<void()> EndLivePlayersKeepStopped;
    // Frees the wave mixer manager of the live audio players (unset:
    // nothing).
    std::function<void()> FreeAudioLivePlayerWaveMixerManager;
    // The live mixer of a player playing a load-object command's media
    // (Media: that command's data; Player: the owner, for its log lines)
    // (unset: none, the player plays without sound).
    std::function<std::unique_ptr<ILiveAudioPlayerMixer>(TCustomCommand* LoadObjectCommand,
                                                         TQMX_StreamingMediaDataObject* Media, void* Player)>
        CreateLivePlayerMixer;
    // The waveform cache builds the waveform data of a media file's audio
    // stream again, also for a file outside the drives it reads by itself
    // ("(Re)Create audio graphic data" of the load-object editor) (unset:
    // nothing).
    std::function<void(const QString& SourceFileName, int StreamIndex)> RecreateAudioGraphicData;
    // System mixer: master volume 0..65535 and mute (unset: 0 and not muted;
    // setting them does nothing).
    std::function<int()> SystemVolume;
    std::function<void(int Value)> SetSystemVolume;
    std::function<bool()> SystemMute;
    std::function<void(bool Value)> SetSystemMute;

    // --- what the main window's status pass asks ---
    // The waveform worker as the status pass shows it (unset, or none: the
    // worker does not exist, its displays are skipped).
    std::function<std::optional<TMainWindowWorkerStatus>()> AudioGraphicDataWorker;

    // Waveform cache, for the main window's "Refresh audio graphicdata":
    // rebuilds the cache of the command's media when it has an audio stream
    // from a file or URL that does not run on the live clock; answers
    // whether it did (unset: nothing, the action is off).
    std::function<bool(TCustomCommand* Command)> RefreshAudioGraphicData;

    // The audio (wave-reference) command class, for the main window's split
    // at the locator; while unset no command counts as an audio command and
    // nothing is split. The values of an audio command (nullopt for others);
    // writes start, duration and fade-out into the command; creates the
    // second half in the command's list manager (address, file name and
    // volumes of Command, the given values), null when it fails.
    std::function<std::optional<TWaveSplitValues>(TCustomCommand* Command)> WaveValues;
    std::function<void(TCustomCommand* Command, const TWaveSplitValues& Values)> ApplyWaveValues;
    std::function<TCustomCommand*(TCustomCommand* Command, const TWaveSplitValues& Values)> CreateWaveCommand;
    // Wave mixer: its status text for the main window's information line
    // (unset: empty).
    std::function<QString()> WaveMixerInformations;
    // Wave mixer, for the main window's quiet bracket around tab changes:
    // stop its players / start them again (unset: nothing); its current
    // output format as text for the window title (unset: empty, the title
    // shows none).
    std::function<void()> StopWavePlayers;
    std::function<void()> RestartWavePlayers;
    std::function<QString()> OutputFormatDescription;
    // ---- Asked by the wave mixer and the wave track -----------------------
    // Stream readers: the manager of a new mixer (unset: none, blocks are
    // silent).
    std::function<std::unique_ptr<IWaveMixerStreamReaderManager>(TWaveMixer& Mixer)> CreateStreamReaderManager;
    // Wave track: the update pass over the commands within 30 s of the play
    // position, on the mixer's thread; tells Manager which readers must
    // exist, confirmed at Stamp (unset: nothing is confirmed).
    std::function<void(TWaveMixer& Mixer, IWaveMixerStreamReaderManager& Manager, int64_t Stamp)> UpdateStreams;
    // The streaming-media file dialog ("Open a streaming media file...");
    // the chosen file, empty when cancelled (unset: empty, nothing is
    // inserted).
    std::function<QString()> OpenStreamingMediaFile;

    // --- the instance link and the open project ---
    // The wave mixer's mute of a wave address 0..7 (unset: true; the setter
    // nothing).
    std::function<bool(int Address)> WaveAddressMuted;
    std::function<void(int Address, bool)> SetWaveAddressMuted;
    // ---- Asked by the project model's commands -----------------------------
    // Wave mixer: 10,000,000 x Samples / rate, rate 0 = the mixer's current
    // rate (unset: there is no mixer, sample counts cannot be converted).
    std::function<int64_t(int64_t Samples, int SampleRate)> SampleToPosition;

    // ---- Asked by the command-list manager ---------------------------------
    // A wave-reference command rebuilds the commands that move with it (mode
    // msmIdle, undo noted, not forced); false for any other command (unset:
    // false).
    std::function<bool(TCustomCommand* BaseCommand)> WaveReferenceUpdateCommandsInProgressList;
};

inline void SetAudioServices(const TAudioServices& Services) { TServiceSlot<TAudioServices>::Set(Services); }
inline const TAudioServices& AudioServices() { return TServiceSlot<TAudioServices>::Get(); }
