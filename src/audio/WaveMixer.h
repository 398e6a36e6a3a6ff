#pragma once
// The wave mixer: mixes the audio of all stream readers into the blocks of the
// four waveplayers A to D.
//
// Settings side (WaveMixer_Settings.cpp): the settings record, the
// per-address and per-player routing, the project section "WaveMixer" and the
// waveplayers' global keys. Block side (WaveMixer_Thread.cpp): the thread that
// keeps the readers current and the block fill the waveplayers call. Status
// side (WaveMixer_Status.cpp): status transitions, play position, rate and the
// synchronisation of the players to the first used one.

#include "audio/AudioEvent.h"
#include "audio/WaveMixer_LastBit.h"
#include "audio/WaveMixer_Streams.h"
#include "audio/WavePeakData.h"
#include "audio/XAudio2_Manager.h"
#include "audio/XAudio2_WavePlayer.h"
#include "foundation/ReusableThreads.h"
#include "timeline/GlobalMedia_Clock.h"
#include "timeline/GlobalMedia_EngineSettings.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TXAudio2Manager;
class TXAudio2WavePlayer;
class TWavePeakDataSet;
class TSectionItemDatei;

enum TQMX_AudioChannelMixingMode : int { acmmOneToOne = 0, acmmUserMatrix = 1, acmmDownmixStereo = 2 };

// The format of the mixing buffers: the output's channels and rate in 32 bits.
FAudioWaveFormatExtensible MixBufferFormatOf(const FAudioWaveFormatExtensible& Output);

class TWaveMixer : public IWaveMixer, public IWavePlayerWaveMixer {
public:
    static constexpr int PlayerCount = WaveMixerWavePlayerCount;
    static constexpr int AddressCount = WaveMixerTrackCount;

    // Engine: the audio engine that owns the mixer (none: the mixer shows its
    // init error and stays silent). Clock: the time source of positions and
    // deadlines; the master clock when none is given.
    explicit TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock = nullptr);
    ~TWaveMixer() override;
    TWaveMixer(const TWaveMixer&) = delete;
    TWaveMixer& operator=(const TWaveMixer&) = delete;

    // ---- Settings and routing ------------------------------------------------
    TWaveMixerSettings GetSettings() const override;
    void SetSettings(const TWaveMixerSettings& Value) override;
    // A settings write the engine lock refused, waiting for the next idle pass.
    bool SettingsPending() const;

    int MainVolume() const { return FSettings.MainVolume; }
    void SetMainVolume(int Value);
    int SampleRate() const { return FSettings.SampleRate; }
    void SetSampleRate(int Value);
    int Channels() const { return FSettings.Channels; }
    void SetChannels(int Value);
    int BlockSize() const { return FSettings.BlockSize; }
    void SetBlockSize(int Value);
    int BlockSizeMS() const { return FSettings.BlockSizeMS; }
    void SetBlockSizeMS(int Value);
    int BlockAnzahl() const { return FSettings.BlockAnzahl; }
    void SetBlockAnzahl(int Value);
    TQMX_AudioBitsPerSampleFormat BitsPerSampleFormat() const { return FSettings.BitsPerSampleFormat; }
    void SetBitsPerSampleFormat(TQMX_AudioBitsPerSampleFormat Value);
    bool EncodeToLastBitEnabled() const { return FEncodeToLastBit.load(); }
    void SetEncodeToLastBitEnabled(bool Value) {
        FSettings.EncodeToLastBitEnabled = Value;
        FEncodeToLastBit.store(Value);
    }
    // Queues device data for the lowest bits of player A from DestPosition
    // on (see WaveMixer_LastBit.h). False when the encoding is off, there is
    // no data or the queue has no room for it (logged).
    bool LBE_AddData(int64_t tDestPosition, int tDestComNr, int tAddBits, const void* tData, int tDataSize);
    TEncodeSerialDataToLastBitStructure& EncodeSerialDataToLastBitStructure() { return FEncodeSerialDataToLastBit; }

    int GetVolume() const override { return FVolume.load(); }
    void SetVolume(int Value) override;
    bool Online() const { return FOnline; }
    void SetOnline(bool Value);

    // Per wave address 0..7.
    QString NameForAddress(int Index) const;
    void SetNameForAddress(int Index, const QString& Value);
    int WavePlayerNrForAddress(int Index) const;
    void SetWavePlayerNrForAddress(int Index, int Value);
    int VolumeForAddress(int Index) const;
    void SetVolumeForAddress(int Index, int Value);
    int BalanceForAddress(int Index) const;
    void SetBalanceForAddress(int Index, int Value);
    bool MutedForAddress(int Index) const;
    void SetMutedForAddress(int Index, bool Value);
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);

    // Per waveplayer 0..3.
    double VolumeFactorForWavePlayerNr(int Index) const;
    void SetVolumeFactorForWavePlayerNr(int Index, double Value);
    TQMX_AudioChannelMixingMode AudioChannelModeForWavePlayerNr(int Index) const;
    void SetAudioChannelModeForWavePlayerNr(int Index, TQMX_AudioChannelMixingMode Value);
    // The user matrix of a player is replaced as a whole, never edited in
    // place: a block being mixed keeps the matrix it started with. The
    // identity outside 0..3; writes outside 0..3 are ignored.
    TQMX_AudioChannelMixerFactors AudioChannelMixerFactors_User(int Index) const;
    void SetAudioChannelMixerFactors_User(int Index, const TQMX_AudioChannelMixerFactors& Value);
    int DevIDForWavePlayerNr(int Index) const;
    void SetDevIDForWavePlayerNr(int Index, int Value);
    QString DevNAMEForWavePlayerNr(int Index) const;
    void SetDevNAMEForWavePlayerNr(int Index, const QString& Value);
    TXAudio2WavePlayer* WavePlayer(int Index) const;

    const FAudioWaveFormatExtensible& WaveFormatEx() const { return FWaveFormatEx; }
    const FAudioWaveFormatExtensible& WaveFormatExMixBuff() const { return FWaveFormatExMixBuff; }
    // The rate of the mix buffers, readable from any thread.
    int MixSampleRate() const {
        std::lock_guard<std::mutex> lock(FFormatLock);
        return static_cast<int>(FWaveFormatExMixBuff.Format.nSamplesPerSec);
    }
    int WavePlayerNrMaster() const;
    bool IsUsedWavePlayer(int AWavePlayerNr, bool CheckForReallyInitiazedAndAudibleOnly,
                          bool IgnoreVolumeFactorSetting) const;
    bool IsMainMixer() const { return !FLive; }

    void LoadValues(TSectionItemDatei& ProjektDatei) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;

    QString GetCurrentOutputFormatDescription() const;
    QString GetCurrentOutputChannelMixModeDescription() const;
    QString ChannelDescription(int ChannelNr, bool ShortForm) const;
    int64_t PositionToSample(int64_t Position, int aSamplerate) const;
    int64_t SampleToPosition(int64_t Sample, int aSamplerate) const;
    double SampleToPositionF(double Sample, int aSamplerate) const;
    FAudioWaveFormatExtensible ChannelDownMixWaveFormatEx(int nChannels) const;
    int ChannelDownMix(int nChannels, int NumberOfSourceSamples, const void* SourceSamples, void* DestSamples) const;

    // ---- Thread and block fill -----------------------------------------------
    const QString& Name() const { return FName; }
    // While set, the output players' fills give silence and leave the mixer
    // alone: an offline mix (the WAV bounce) fills player A's block from the
    // main thread.
    void SetOfflineMixing(bool Value) { FOfflineMixing.store(Value); }
    // Where the blocks are being mixed, to within a few seconds (the update
    // passes keep the readers of the commands around it).
    int64_t StreamsMixingAt() const { return FStreamsUpdateAskedAt.load(); }
    // The offline mix (the exports): fills player A's block. Each waveplayer
    // has its own fill callback, bound to it when the mixer wires it.
    TWaveBlockResult FillWaveDataBlock(const TWaveBlockRequest& Request) { return FillBlock(0, false, Request); }
    // The transport the mixer plays for (its owner, which outlives it): a
    // fill mixes only while the transport has its command lists. A live
    // mixer plays for the main mixer's.
    void AttachTransport(TGlobalMediaManager* Transport) override { FTransport.store(Transport); }
    bool NewRequestWaiting(int AWavePlayerNr) override;
    bool StreamsUpdateForced() const { return FNewRequestWaitingEvent.IsSet(); }
    TAudioEvent* NewRequestWaitingEvent() override { return &FNewRequestWaitingEvent; }
    bool Terminated() override { return FTerminated.load(); }
    void ForceStreamsUpdate(bool DoRequestBufferUpdate) override;
    void ResetFillWaveDataSuccessfull(int AWavePlayerNr) override;
    bool FillWaveDataSuccessfull(int Index) override;
    TWavePeakDataSet* PeakDataPTRForAddress(int Address, int WavePlayerNr) const;
    void GetPeakValues(TSample64& APeekSample, int AWavePlayerNr, TWavePeakDataSet* PeakDataPTR);
    void InitializeToolsStructures(int WaveplayerNr) override;
    void PeakDataUpdateConfiguration(TWavePeakDataSet* PeakData, bool IsInUse, uint32_t PeakRaster_Hz);
    void UnloadAll_Begin();
    void UnloadAll_End();
    QString GetInformations();
    bool EnablePeakData() const { return FEnablePeakData; }
    void SetEnablePeakData(bool Value) { FEnablePeakData = Value; }
    int64_t TimeForMixing() const { return FTimeForMixing.load(); }
    int64_t MaxTimeForMixing() const { return FMaxTimeForMixing.load(); }
    int NumErrors() const { return FNumErrors; }
    int BytesInBuffer() const { return FBytesInBuffer; }
    int MinBytesInBuffer() const { return FMinBytesInBuffer; }
    IWaveMixerStreamReaderManager* AudioStreamReaderManager() const { return FAudioStreamReaderManager.get(); }
    // The thread has ended (it only ends in the destructor).
    bool IsFinished() const { return FIsFinishedEvent.IsSet(); }

    // ---- Status, position, rate ----------------------------------------------
    void SetStatus(TMediaStatus Value) override;
    TMediaStatus Status_Set() const override { return FStatus_Set.load(); }
    TMediaStatus Status_Wanted() const override { return FStatus_Wanted.load(); }
    bool StatusStoppedAndStable() const;
    void ForceStatus_msStopped() { FForceStatus_msStopped.store(true); }
    void IdleAction(int64_t IdleTime) override;
    bool IdlePassesMayWait() const override;
    void RequestBufferUpdate(bool Forced);
    void UpdateSwitchToOldStatusTimer();
    int64_t GetPlayPosition() override;
    void SetPlayPosition(int64_t Value) override;
    int64_t PlayFromPosition() const { return FPlayFromPosition.load(); }
    int64_t MixPosition() const;
    bool ResetPlayPosition(int64_t NewPlayPosition);
    bool ResetMixerPositions(int AWavePlayerNr);
    void SetPlaybackRate(double Value) override;
    double PlaybackRate_Wanted() const override { return FPlaybackRate_Wanted.load(); }
    double PlaybackRate_Set() const { return FPlaybackRate_Set.load(); }
    bool IsPlaybackRate_OK() const override { return FIsPlaybackRate_OK.load(); }
    double PlaybackRateMin() const { return 1.0; }
    bool CheckPlaybackRate(double& aPlaybackRate, bool CheckOnly) const;
    int64_t UpdatePlayposition(bool Forced) override;
    void HoldToTransport(int64_t Position) override;
    // What is heard stays within this of a transport on its own clock once
    // the steering has settled (100-ns units); beyond cHoldJump (the sound
    // card lost time: a stall, a busy machine) the mixer goes on at the
    // transport's position at once, dropping what came too late.
    static constexpr int64_t cHoldBound = 20 * 10000;
    static constexpr int64_t cHoldJump = 100 * 10000;
    int HoldJumps() const { return FHoldJumps.load(); }
    void ResetHoldToTransport();
    bool CheckInitialize() override;
    void DeInitialize() override;
    void ResetDevices();
    void CalcGetPlayPositionFrequency() override;
    int NumDevicesUsed() const { return FNumDevicesUsed.load(); }
    int64_t SamplePosDeltaToMainPlayer(int Index) const;

    // The main mixer (the first one created), none while it is created or
    // destroyed.
    static std::atomic<TWaveMixer*> GlobalWaveMixer;
    // The last master-clock time any mixer synchronised its players (ms).
    static std::atomic<int64_t> LastPlayerSyncTime;

protected:
    // The mixer of a live player (AudioLivePlayerWaveMixer.h): never the main
    // mixer, no global keys; the live mixer starts the thread itself once it
    // is complete, and stops it before its own parts go.
    struct TLiveMixerTag {};
    TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock, TLiveMixerTag);
    void StartThread();
    void StopThread();
    // A live mixer: whether it may be steered now (not kept stopped, no
    // shutdown, the engine without error). Status writes of a live mixer
    // that may not be steered become stops, position reads answer the cached
    // position. Always true for other mixers.
    bool LiveControlAllowed();
    // A live mixer's thread: named so, waits 1000 ms, and instead of the
    // commands' update pass runs these (Pass with the stamp it confirms).
    QString FThreadName = QStringLiteral("ZEL WaveMixer");
    std::function<void()> FLiveThreadBegin;
    std::function<void(int64_t Stamp)> FLiveThreadPass;
    std::function<void()> FLiveThreadEnd;
    // Master-clock time (ms) before which a live mixer may not be steered; 0: none.
    std::atomic<int64_t> FKeepStoppedUntil{0};

private:
    // A player's volume factor as its thread reads it; only the main thread sets it.
    double PlayerVolumeFactor(int Index) const {
        auto& factor = const_cast<double&>(FSettings.VolumeFactorForWavePlayerNr[Index]);
        return std::atomic_ref<double>(factor).load(std::memory_order_relaxed);
    }
    friend class TWaveMixerTestAccess;
    friend class TAudioLivePlayerWaveMixer;
    TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock, bool Live);
    void RunLivePass();

    // Settings
    bool ApplySettings(const TWaveMixerSettings& Value);
    void RefreshFormat();
    void ReadGlobalChannelSettings();
    void ReadGlobalDeviceNames();
    void WriteGlobalSettings();
    TWaveMixer& MainMixer() const;
    std::shared_ptr<const TQMX_AudioChannelMixerFactors> UserMatrix(int Index) const;

    // Thread and fill
    void Execute();
    void RunUpdatePass();
    // Fills player P's block; Output: the player's own fill, which gives
    // silence while the mixer mixes offline.
    TWaveBlockResult FillBlock(int P, bool Output, const TWaveBlockRequest& Request);
    TGlobalMediaManager* Transport() const;
    bool ReaderIsActive(IWaveMixerStreamReader& Reader, int p) const;
    bool AnyReaderStillLoading();
    void WaitForReadersLoaded();
    void EncodeToLastBit(int p, const FAudioWaveFormatExtensible& Format, void* WaveData, int neueSamples);
    // Scales and converts the mixed frames into the block, feeding the
    // player's level meter; false for a sample format it cannot write.
    bool ConvertBlock(int p, const FAudioWaveFormatExtensible& Format, void* WaveData, int neueSamples,
                      float StartFactor, float EndFactor, bool MixInBackwards,
                      const TQMX_AudioChannelMixerFactors* Matrix);

    // Status
    void ApplyStatus(TMediaStatus Value);
    void StopStep();
    int64_t CalcPlayPosition();
    bool EngineEnter() const;
    void EngineLeave() const;
    bool EngineEnterForWriting() const;
    void EngineLeaveFromWriting() const;
    // The engine lock for a scope: read or write access to the parent
    // engine (without a parent it takes nothing and counts as held, as the
    // Enter functions answer).
    using TEngineRead = TQMXAccessGuard<const TWaveMixer, &TWaveMixer::EngineEnter, &TWaveMixer::EngineLeave>;
    using TEngineWrite =
        TQMXAccessGuard<const TWaveMixer, &TWaveMixer::EngineEnterForWriting, &TWaveMixer::EngineLeaveFromWriting>;
    int64_t NowMS() const { return FClock->TickCountMS(); }
    int64_t RefTime() const { return FClock->RefTime(); }
    void Log(const QString& Text) const;

    TXAudio2Manager* FParentXAudio2Manager;
    std::shared_ptr<TMediaClock> FClock;
    bool FLive = false;
    QString FName = QStringLiteral("WaveMixer");

    // Settings and routing. Scalar fields are read by the players' threads
    // without a lock.
    TWaveMixerSettings FSettings;
    std::optional<TWaveMixerSettings> FPendingSettings;
    // Guards FPendingSettings.
    mutable std::mutex FPendingSettingsLock;
    std::array<std::atomic<int>, PlayerCount> FAudioChannelMode{};
    // Replaced whole (atomic shared pointer swap) so a fill reads one matrix.
    std::array<std::shared_ptr<const TQMX_AudioChannelMixerFactors>, PlayerCount> FAudioChannelMixerFactors_User;
    std::array<bool, AddressCount> FSelected{};
    std::atomic<int> FVolume{100};
    bool FOnline = true;
    std::array<std::unique_ptr<TXAudio2WavePlayer>, PlayerCount> FWavePlayer;
    FAudioWaveFormatExtensible FWaveFormatEx{};
    // The player threads take one copy of the format per block under this
    // lock, so a format changed meanwhile never sizes half a block.
    mutable std::mutex FFormatLock;
    FAudioWaveFormatExtensible FWaveFormatExMixBuff{};

    // Block side
    TEncodeSerialDataToLastBitStructure FEncodeSerialDataToLastBit;
    // The encoding was refused for a block format it cannot carry (logged once).
    std::atomic<bool> FLastBitFormatLogged{false};
    std::unique_ptr<IWaveMixerStreamReaderManager> FAudioStreamReaderManager;
    // Per player: the block's frames packed by the mix format's channels.
    std::array<std::vector<double>, PlayerCount> MixBuff;
    // One fill of a player's block at a time (its buffers and mix position),
    // and none from the output players while the mixer mixes offline.
    std::array<std::mutex, PlayerCount> FFillLocks;
    std::atomic<bool> FOfflineMixing{false};
    std::atomic<TGlobalMediaManager*> FTransport{nullptr};
    std::array<std::atomic<int64_t>, PlayerCount> FMixPosition{};
    std::array<std::atomic<bool>, PlayerCount> FFillWaveDataSuccessfull{};
    std::array<std::array<std::unique_ptr<TWavePeakDataSet>, AddressCount>, PlayerCount> FPeakDataForWavemixerAddress;
    // Switched on the main thread (a track bounce turns them off for its
    // run) while the player's thread reads them for every block.
    std::atomic<bool> FEnablePeakData{true};
    std::atomic<bool> FEncodeToLastBit{false};
    std::atomic<int64_t> FTimeForMixing{0};
    std::atomic<int64_t> FMaxTimeForMixing{0};
    int FNumErrors = 0;
    int FBytesInBuffer = 0;
    int FMinBytesInBuffer = 0;
    std::atomic<int> FUnloadAll_Counter{0};
    std::atomic<int> FUnloadAll_Ends{0};  // completed unload-all brackets
    std::atomic<bool> FTerminated{false};

    TAudioEvent FIsExecutingEvent{false};
    TAudioEvent FIsFinishedEvent{false};
    TAudioEvent FRequestUpdateStreamsDataEvent{false};
    TAudioEvent FStreamsUptodateEvent{true};
    TAudioEvent FNewRequestWaitingEvent{false};
    TAudioEvent FUnloadAll_Requested_Event{false};
    TAudioEvent FUnloadAll_AllUnloadded_Event{false};
    TAudioEvent FUnloadAll_Done_Event{false};
    // Serialises the set-up of the mixing tools' structures.
    std::mutex CS_InitToolsStructures;
    // Per player: the count of changes its sets had (ToolsChangesOfPlayer)
    // when this mixer last set them up for a player that does not play, or
    // cNoToolsReset. None at all: they are as they were made, which is how
    // that set-up leaves them. Guarded by CS_InitToolsStructures.
    static constexpr uint64_t cNoToolsReset = ~uint64_t{0};
    std::array<uint64_t, PlayerCount> FUnusedToolsResetAt{};
    // Serialises status changes. Recursive: SetStatus and ApplySettings call ApplyStatus, and
    // DeInitialize calls SetStatus, under it.
    std::recursive_mutex CS_SetStatus;
    // Guards the play position. Recursive: SetPlayPosition calls ResetPlayPosition, which calls
    // ResetMixerPositions, under it.
    std::recursive_mutex CS_PlayPosition;
    TReusableJob FThread;

    // Status, position, rate
    std::atomic<TMediaStatus> FStatus_Wanted{msStopped};
    std::atomic<TMediaStatus> FStatus_Set{msStopped};
    std::atomic<bool> FSetStatusInProgress{false};
    bool FSetStatus_Rekursion = false;
    bool FDeInitialize_Rekursion = false;
    bool SetPlayPosition_Rekursion = false;
    std::atomic<bool> FForceStatus_msStopped{false};
    std::atomic<int> FNumDevicesUsed{0};
    std::atomic<int64_t> FSwitchToOldStatusTime{0};
    std::atomic<int64_t> FNextSyncPlayersTime{0};
    // Holding to a transport on its own clock (see HoldToTransport); under
    // FHoldLock, which one thread at a time tries.
    std::mutex FHoldLock;
    int64_t FHoldNextTime = 0;
    double FHoldIntegral = 0.0;
    bool FHoldLoggedOff = false;
    std::atomic<int> FHoldJumps{0};
    // The stream readers' count when the players' blocks were last prepared.
    std::atomic<int64_t> FReadersMadeWhenPrepared{0};
    std::atomic<int64_t> FReadersLoadedWhenPrepared{0};
    // Mix position at which a block fill last asked for an update pass.
    std::atomic<int64_t> FStreamsUpdateAskedAt{0};
    std::atomic<int64_t> FPlayPosition{0};
    std::atomic<int64_t> FPlayFromPosition{0};
    std::atomic<int64_t> FCalcPlaypositionBaseOffsetTime{0};
    std::atomic<double> FPlaybackRate_Wanted{1.0};
    std::atomic<double> FPlaybackRate_Set{1.0};
    std::atomic<bool> FIsPlaybackRate_OK{true};
    std::atomic<bool> FIsPlayIngForwards{true};
    std::array<double, PlayerCount> FPlaybackrateAdjusted_Last{};
    std::array<std::atomic<int64_t>, PlayerCount> FSamplePosDeltaToMainPlayer{};
    std::array<int64_t, PlayerCount> FSamplePosDeltaToMainPlayer_Last{};
    // GetInformations' last text and the figures it was built from.
    std::mutex FInformationsCS;
    std::vector<int64_t> FInformationsKey;
    QString FInformationsText;
    bool FInformationsValid = false;
};

// The rate that steers a player Delta samples ahead of the master player
// (behind when negative) back towards it, at the wanted rate W; within 10
// samples it takes the master's rate Master.
double WaveMixerSyncRate(int64_t Delta, double W, double Master);

// Letter of a waveplayer number: A..D.
QChar WavePlayerLetter(int WavePlayerNr);
