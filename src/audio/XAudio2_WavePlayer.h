#pragma once
// One output: a source voice on one audio device, fed block by block from a
// ring of buffers that the player's own worker thread fills through the wave
// mixer's fill callback. Binding to a device, the voice and its hand-outs,
// volume, playback rate and play position live in XAudio2_WavePlayer.cpp;
// the worker thread, the fills, the voice callback, flushing and the status
// transitions in XAudio2_WavePlayer_Streaming.cpp.

#include "audio/AudioEvent.h"
#include "audio/VoiceDryCount.h"
#include "audio/WavePeakData.h"
#include "foundation/ReusableThreads.h"
#include "timeline/GlobalMedia_EngineSettings.h"
#include "timeline/GlobalMedia_Types.h"

#include <FAudio.h>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Global_SyncThreadAccessManager.h"

class TXAudio2Manager;
class TXAudio2Device;

// What a block fill is asked for: the block, and where the piece lies in the
// player's whole ring (fractions 0..1, which the level meter's slots follow).
struct TWaveBlockRequest {
    void* Data = nullptr;
    int Size = 0;  // bytes; whole frames of them are filled
    float StartFactor = 0.0f;
    float EndFactor = 1.0f;
    // The mixing starts again from the transport's position.
    bool ResetMixPosition = false;
    // A preparation that may wait (up to a minute) for the stream readers.
    bool LongTimeAvailable = false;
    // Playing backwards: the span before the mix position, last frame first.
    bool Backwards = false;
    // Data holds silence already: a fill that mixes nothing leaves it.
    bool DataSilent = false;
};

// What a block fill gave: Complete when the whole block was filled; the
// frames and bytes it covers (0 when it gave up before sizing the block).
struct TWaveBlockResult {
    bool Complete = false;
    int Frames = 0;
    int Bytes = 0;
};

// The fill callback of a player, bound to that player when it is wired.
using TFillWaveDataBlockEvent = std::function<TWaveBlockResult(const TWaveBlockRequest& Request)>;

// What a waveplayer asks of the wave mixer that owns it, for its player
// number (implemented by the wave mixer).
class IWavePlayerWaveMixer {
public:
    virtual ~IWavePlayerWaveMixer() = default;
    // A new request waits for this player; filling stands back.
    virtual bool NewRequestWaiting(int WavePlayerNr) = 0;
    virtual TAudioEvent* NewRequestWaitingEvent() = 0;
    virtual void ResetFillWaveDataSuccessfull(int WavePlayerNr) = 0;
    virtual bool FillWaveDataSuccessfull(int WavePlayerNr) = 0;
    virtual void InitializeToolsStructures(int WavePlayerNr) = 0;
    virtual bool Terminated() = 0;
};

// Thread base: the assigned mixer, the engine and the player index.
class TXAudio2SourceVoicePlayer {
public:
    TXAudio2SourceVoicePlayer(IWavePlayerWaveMixer* aAssignedWaveMixer, TXAudio2Manager* aParentXAudio2Manager,
                              int SoundManagerIndex);
    virtual ~TXAudio2SourceVoicePlayer() = default;
    bool Terminated() const { return FTerminated.load(); }
    // Called by the engine before it releases or resets the device the
    // player is bound to: the player gives its voice up first.
    virtual void DeviceReleasing(TXAudio2Device* Device) = 0;
    // True while the player's voice runs: its device's output stays awake.
    virtual bool VoiceRunning() const = 0;
    // Called on the device's output thread after each of its passes.
    virtual void OutputPassEnded() {}

protected:
    IWavePlayerWaveMixer* FAssignedWaveMixer;
    TXAudio2Manager* FParentXAudio2Manager;
    int FParentXAudio2Manager_PlayerIndex;
    std::atomic<bool> FTerminated{false};
};

class TXAudio2WavePlayer : public TXAudio2SourceVoicePlayer {
public:
    TXAudio2WavePlayer(IWavePlayerWaveMixer* aAssignedWaveMixer, TXAudio2Manager* aParentXAudio2Manager,
                       int SoundManagerIndex);
    ~TXAudio2WavePlayer() override;
    TXAudio2WavePlayer(const TXAudio2WavePlayer&) = delete;
    TXAudio2WavePlayer& operator=(const TXAudio2WavePlayer&) = delete;

    bool Initialize(int AWavePlayerNr, const QString& _DevNAME, int _DevID, int _Channels, int _SampleRate);
    void DeInitialize(int UsedByWavePlayerNr);
    void DeviceReleasing(TXAudio2Device* Device) override;
    // Ends the worker thread for good (the destructor does it when no one did
    // before): an owner of several players stops all their threads before it
    // frees any, as the fill of one player reads the others.
    void StopThread();
    bool VoiceRunning() const override { return FSourceVoiceIsPlaying.load(); }
    // Logs each time the playing voice ran dry (no block of it queued): how
    // long the output went on without it, and after how much of its play.
    void OutputPassEnded() override;
    void HintOutput(const QString& Text, const QString& InfoCategory = QString(), bool ForceUpdateApplication = false);

    int64_t GetPlayPosition(bool Forced);
    int64_t PlayPosition() { return GetPlayPosition(false); }
    // The samples the voice has played since the last position reset, read
    // from the voice itself rather than extrapolated (-1: no voice).
    int64_t SamplesPlayedNow();
    void PlayPositionRESET(int64_t NewPosition);
    uint32_t MasterAndChannelVolumes(float MasterVolume, uint32_t Channels, const float* pVolumes);
    static bool CheckPlaybackRate(double& aPlaybackRate, bool CheckOnly);
    bool IsPlaying();
    void PeakDataUpdateConfiguration();
    QString Actual_DevSpeakerConfigInfoStr();
    uint32_t BufferSizeSamples() const;
    bool CalcGetPlayPositionFrequency();

    // ---- Streaming
    bool StopAndFlushSoundBuffers(const QString& CallerInfo);
    bool StopAndFlushSoundBuffersAndPrepareToolsAndPeakData(bool ForceFullPreparation);
    void SignalBufferNeedsToBePrepared();
    bool WaitForBuffersPreparing(uint32_t TimeOut);
    bool WaitForBuffersPrepared(uint32_t TimeOut);

    // ---- Properties
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    bool Initialized() const { return FInitialized.load(); }
    bool Online() const { return FOnline.load(); }
    void SetOnline(bool Value);
    int DevID() const { return FActual_DevID.load(); }
    void SetDevID(int Value);
    QString DevNAME() const { return FDevNAME; }
    void SetDevNAME(const QString& Value);
    int UsedByWavePlayerNr() const { return FUsedByWavePlayerNr.load(); }
    void SetUsedByWavePlayerNr(int Value);
    const FAudioWaveFormatExtensible& WaveFormatEx() const { return FWaveFormat; }
    int SampleRate() const { return static_cast<int>(FWaveFormat.Format.nSamplesPerSec); }
    void SetSampleRate(int Value);
    int Channels() const { return FWaveFormat.Format.nChannels; }
    void SetChannels(int Value);
    TQMX_AudioBitsPerSampleFormat BitsPerSampleFormat() const;
    void SetBitsPerSampleFormat(TQMX_AudioBitsPerSampleFormat Value);
    int BlockAnzahl() const { return FBlockAnzahl; }
    void SetBlockAnzahl(int Value);
    int BlockSize() const { return FBlockSize; }
    void SetBlockSize(int Value);
    int BlockSizeMS() const { return FBlockSizeMS; }
    void SetBlockSizeMS(int Value);
    int Volume() const { return FVolume.load(); }
    void SetVolume(int Value);
    double PlaybackRate() const { return FPlaybackRate.load(); }
    void SetPlaybackRate(double Value);
    bool NeedsFullPreparation() const { return FNeedsFullPreparation.load(); }
    void SetNeedsFullPreparation(bool Value);
    uint32_t VoiceError() const { return FVoiceError.load(); }
    QString Actual_DevDescr() const;
    bool IsReRoutedToDevice0() const { return FIsReRoutedToDevice0; }
    // The fill callback may be replaced while the worker thread fills: a fill
    // runs to its end with the callback it started with.
    TFillWaveDataBlockEvent FillWaveDataBlockProc() const;
    void SetFillWaveDataBlockProc(TFillWaveDataBlockEvent Proc);
    TWavePeakDataSet* PeakDataPTR() { return FPeakData.get(); }
    bool DevIDisOK();
    int BufferSize() const { return static_cast<int>(FWaveFormat.Format.nAvgBytesPerSec); }
    int NumErrors() const { return 0; }
    int NumDataBlocksAddedAtLastCallOfFillSoundBuffer() const { return FNumDataBlocksAddedAtLastCallOfFillSoundBuffer; }
    TXAudio2Device* DeviceInUse() const { return FXAudioDevice_InUse.load(); }

    QString Name;

    // Bytes per block are kept within these bounds (and always whole frames).
    static constexpr int cMinBlockSize = 4800;
    static constexpr int cMaxBlockSize = 8000000;
    // The transport's play-position update interval (ms).
    static constexpr int64_t cPlayPositionUpdateIntervalMS = 5;
    // Consecutive full fills whose submission failed after which the worker
    // thread stops asking itself for more and waits for the next request.
    static constexpr int cMaxFailedFullFills = 10;

    // Test hook: replaces the voice's buffer submission (the real call when unset).
    std::function<uint32_t(FAudioSourceVoice* Voice, const FAudioBuffer* Buffer)> SubmitSourceBufferHook;
    // Test hook: called on the starting thread as soon as the voice runs,
    // before the start's other steps.
    std::function<void()> VoiceStartedHook;

private:
    friend struct TXAudio2WavePlayerVoiceCallbackNative;
    void Execute();
    void FillSoundBuffer(bool Full, bool MixInBackwards);
    bool InitializeSoundBuffer(bool Forced);
    bool GetSourceVoice(FAudioSourceVoice*& Voice, bool Wait);
    // Says why Where got no voice: a player without an output device says so
    // once (until it has a voice again), a player with one that Where failed.
    void SayNoSourceVoice(const QString& Where);
    void ReleaseSourceVoice(FAudioSourceVoice*& Voice);
    bool GetSourceVoiceState(FAudioSourceVoice* Voice, FAudioVoiceState& State, uint32_t Flags);
    void SetDeviceInUse(TXAudio2Device* Device);
    // The bound device's output thread runs again (it sleeps while no voice runs).
    void WakeDeviceOutput();
    uint32_t ApplyVolume(FAudioSourceVoice* Voice);
    uint32_t ApplyPlaybackRate(FAudioSourceVoice* Voice);
    void SetPlayPositionBase(int64_t Time, int64_t Samples);
    void PrepareAllAudioBuffers(const QString& CallerInfo);
    bool CheckNoCriticalError(QString& ErrorText);
    bool FillAllowed();
    void RecalcFormat();
    int WholeFrameBlockSize(int Value) const;
    void AllocateBlocks();
    void SetActualDevDescr(const QString& Text);
    void GoIdle(bool Prepared);
    uint32_t SubmitBlock(FAudioSourceVoice* Voice, int Block);
    // SubmitBlock for a block counted as queued before the voice has it (its
    // end never finds it uncounted), without CS_BufferQue held: the voice
    // ends buffers under a lock of its own, which a submission takes too.
    uint32_t SubmitCountedBlock(FAudioSourceVoice* Voice, int Block);
    // Counts a failed submission; false once the tries are used up.
    bool RetryAfterFailedSubmit();
    void OnBufferEnd(void* pBufferContext);
    void OnVoiceError(void* pBufferContext, uint32_t Error);

    bool FSetStatusRekursion = false;
    bool FIsReRoutedToDevice0 = false;
    std::atomic<double> FPlaybackRateAbs{1.0};
    std::atomic<double> FPlaybackRate{1.0};
    std::atomic<int> FVolume{100};
    QString FDevNAME;
    // Serialises SetStatus's pause and start of the voice between threads (the voice itself is
    // kept alive by GetSourceVoice). Taken nowhere else, and never by the voice's callbacks, so
    // nothing under it takes it again: SetStatus re-entered returns on its recursion flag first.
    std::mutex CS_DeInit;
    // Guards the play-position base. Recursive: OnBufferEnd calls SetPlayPositionBase under it.
    std::recursive_mutex CS_GetPlayPosition;
    // Serialises calls on the source voice. Recursive: FillSoundBuffer and SetStatus call
    // ApplyVolume and ApplyPlaybackRate under it.
    std::recursive_mutex CS_SourceVoiceExecuting;
    // One flush at a time (StopAndFlushSoundBuffers). A flush waiting on the main thread redraws
    // the windows, whose painting could ask for a flush again: a flush re-entered on the thread
    // that runs one (FFlushingThread) returns at once, as one that finds a flush running does.
    std::mutex CS_Flushing;
    std::atomic<std::thread::id> FFlushingThread{};
    // Guards the count of submitted buffers and its no-buffers event between the worker thread
    // and OnBufferEnd. OnBufferEnd runs in the engine's output pass on the device's own thread
    // (TXAudio2Device::OutputPass) while the voice holds its buffer lock, which a submission
    // takes as well: no voice call is made under it, and nothing under it takes it again.
    std::mutex CS_BufferQue;
    TQMXMultiReadSingleWriteAccessSection FSourceVoiceAccessSection;
    int FNumDataBlocksAddedAtLastCallOfFillSoundBuffer = 0;
    int FNumDataBlocksAddedAtLastCallOfFillSoundBuffer_Merker = 0;
    TAudioEvent FExecuteFinished_Event;
    std::atomic<bool> FInitialized{false};
    std::atomic<bool> FOnline{false};
    std::atomic<bool> FNoDeviceSaid{false};
    std::atomic<bool> FIsFlushingSourceBuffer{false};
    std::atomic<bool> FSourceVoiceIsPlaying{false};
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<int> FActual_DevID{-1};
    std::atomic<int> FUsedByWavePlayerNr{-1};
    FAudioWaveFormatExtensible FWaveFormat{};
    int FBlockSize = 0;
    int FBlockSizeMS = 500;
    int FBlockAnzahl = 3;
    std::atomic<bool> FNeedsFullPreparation{true};
    std::atomic<uint32_t> FVoiceError{0};
    // Guards FActual_DevDescr.
    mutable std::mutex FDescrLock;
    QString FActual_DevDescr;
    // Guards EvFillWaveDataBlockProc.
    mutable std::mutex FFillWaveDataBlockProcLock;
    std::shared_ptr<const TFillWaveDataBlockEvent> EvFillWaveDataBlockProc;
    FAudioMasteringVoice* FDeviceMasteringVoicePTR = nullptr;
    std::atomic<TXAudio2Device*> FXAudioDevice_InUse{nullptr};
    std::atomic<int> FSourceVoicesInUse{0};
    FAudioSourceVoice* FXAudio2SourceVoice = nullptr;
    std::unique_ptr<struct TXAudio2WavePlayerVoiceCallbackNative> FXAudio2SourceVoiceCallback;
    FAudioVoiceState FXAudio2SourceVoiceState{};
    std::atomic<int> FXAudio2BuffersInUse{0};
    TVoiceDryCount FDryCount;  // the device's output thread only
    std::vector<FAudioBuffer> FXAudio2Buffer;
    // Guards FXAudio2BuffersToPrepareList.
    std::mutex FBuffersToPrepareLock;
    std::deque<int> FXAudio2BuffersToPrepareList;  // block numbers (1-based), no duplicates
    int FMixingBufferSize = 0;
    // The mixing buffer is as the allocator gave it (all silence): no fill
    // has been handed it since.
    std::atomic<bool> FMixingBufferSilent{false};
    struct TMixingBufferFree {
        void operator()(uint8_t* Buffer) const { std::free(Buffer); }
    };
    std::unique_ptr<uint8_t[], TMixingBufferFree> FMixingBuffer;
    std::atomic<bool> FIsDeInitializing{false};
    TAudioEvent FExecuteThreadIdlingEvent;
    TAudioEvent FBufferNeedsPreparationNotifyEvent;
    TAudioEvent FBufferNoBuffersQueuedNotifyEvent{true};
    TAudioEvent FBuffersPreparedEvent;
    TAudioEvent FBuffersPreparingEvent;
    std::atomic<int64_t> FPlayPosition{0};
    std::atomic<int64_t> FGetPlayPositionFrequency{0};
    std::atomic<int64_t> FGetPlayPosition_TimeLastCalled{0};
    std::atomic<int64_t> FGetPlayposition_BaseTime{0};
    std::atomic<int64_t> FGetPlayPosition_BaseSamples{0};
    std::atomic<int64_t> FGetPlayposition_CurrentSamples{0};
    std::atomic<int64_t> FGetPlayposition_OffsetSamples{0};
    int FNumBufferUpdateTrys = 0;
    std::atomic<int> FFailedFullFills{0};
    bool FSubmitFailedInLastFill = false;
    std::unique_ptr<TWavePeakDataSet> FPeakData;
    bool FInitializeSoundBuffer_Rekursion = false;
    TReusableJob FThread;
};
