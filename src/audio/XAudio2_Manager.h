#pragma once
// The audio engine: the list of the system's output endpoints, one engine
// instance with one mastering voice per endpoint that a waveplayer uses, the
// list of all waveplayers, the reaction to endpoint changes and engine errors
// (a stop-and-re-initialise request to the transport) and the release of
// everything after 5 s of stopped idleness. The engine object is also the
// engine's reader/writer lock.
//
// Output runs on FAudio (an implementation of the XAudio2 API) over SDL2.
// Endpoint entry 0 is the system default; entry k >= 1 is the k-th output
// device SDL lists, which is also FAudio's device index k.

#include "audio/AudioResult.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ReusableThreads.h"
#include "timeline/GlobalMedia_Engines.h"

#include <FAudio.h>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TXAudio2Manager;
class TXAudio2Device;
class TXAudio2SourceVoicePlayer;
class TXAudio2WavePlayer;

// 11 x 11 channel-mixing factors [input channel][output channel]: 0 left,
// 1 right, 2 centre, 3 LFE, 4/5 side or rear left/right, 6..10 further.
constexpr int cAudioChannelMixerChannels = 11;
struct TQMX_AudioChannelMixerFactors {
    float Factor[cAudioChannelMixerChannels][cAudioChannelMixerChannels] = {};
};

// One entry of the endpoint list.
struct TAudioEndPoint {
    int iID = -1;  // index among the system's active outputs; -1 for entry 0
    uint32_t dwSpeakerConfig = 0;
    FAudioWaveFormatExtensible WaveFormat{};
    QString sName;
    QString pwszID;
    QString Description;
    QString SpeakerConfigInfoStr;
    // The wave format stays.
    void Reset();
};
using TAudioEndPointArray = std::vector<TAudioEndPoint>;

// Where the endpoint list comes from and how endpoint changes are noticed.
// The standard source asks SDL; tests hand in their own.
class IAudioEndpointSource {
public:
    // One active output as the system describes it.
    struct TEndpointInfo {
        QString ID;
        QString FriendlyName;
        FAudioWaveFormatExtensible DeviceFormat{};
        uint32_t PhysicalSpeakers = 0;
    };
    enum TChange { ecDeviceAdded, ecDeviceRemoved };

    virtual ~IAudioEndpointSource() = default;
    // False when the system's list cannot be read (then nothing is listed).
    virtual bool Enumerate(std::vector<TEndpointInfo>& Outputs, QString& DefaultID) = 0;
    // Changes since the last enumeration or poll, oldest first, with the ID
    // of the endpoint concerned (empty when unknown).
    virtual void PollChanges(const std::function<void(TChange Change, const QString& ID)>& Report) = 0;
};
// The SDL-backed source.
std::unique_ptr<IAudioEndpointSource> CreateSystemAudioEndpointSource();

// Listens to endpoint changes and hands them to the transport as a
// stop-and-re-initialise request; never touches the engine's objects.
class TQMX_MMNotificationClient {
public:
    explicit TQMX_MMNotificationClient(TXAudio2Manager* Assigned_XAudioManager);
    void OnDeviceStateChanged(const QString& pwstrDeviceId, uint32_t dwNewState);
    void OnDeviceAdded(const QString& pwstrDeviceId);
    void OnDeviceRemoved(const QString& pwstrDeviceId);
    void OnDefaultDeviceChanged(const QString& pwstrDefaultDeviceId);
    void OnPropertyValueChanged(const QString& pwstrDeviceId, bool IsDeviceFormatKey);

    static constexpr uint32_t DEVICE_STATE_ACTIVE = 1;
    static constexpr uint32_t DEVICE_STATE_DISABLED = 2;
    static constexpr uint32_t DEVICE_STATE_NOTPRESENT = 4;
    static constexpr uint32_t DEVICE_STATE_UNPLUGGED = 8;

private:
    void Request(const QString& DeviceId, const QString& Event);
    TXAudio2Manager* FAssigned_XAudioManager;
};

// Engine callback of one device's instance.
class TXAudio2WavePlayerEngineCallback {
public:
    explicit TXAudio2WavePlayerEngineCallback(TXAudio2Device* ParentDevice);
    void OnProcessingPassStart() {}
    void OnProcessingPassEnd() {}
    void OnCriticalError(uint32_t Error);
    FAudioEngineCallback* Native() { return &FNative.Callback; }

private:
    struct TNative {
        FAudioEngineCallback Callback;  // first member: FAudio hands this address back
        TXAudio2WavePlayerEngineCallback* Owner;
    };
    TXAudio2Device* FParentDevice;
    TNative FNative;
};

// One endpoint's engine instance and mastering voice; its own lock.
//
// While none of its players has a voice running, the device's output thread
// sleeps between two passes instead of mixing silence (SDL keeps a paused
// device's thread running, so pausing would not quiet it): after
// cIdlePassesBeforeSleep silent passes it waits until a player wakes it
// (WakeOutput, before anything that needs passes: a voice started, buffers
// flushed) or at most cLongestOutputSleepMS. The device stays open, so the
// first block of a sound goes out as soon as it is mixed.
class TXAudio2Device : public TQMXMultiReadSingleWriteAccessSection {
public:
    TXAudio2Device(TXAudio2Manager* ParentManager, int DevID);
    ~TXAudio2Device() override;

    bool IsReady(bool ForcedGet);
    bool Reset(bool ForcedFullReset);
    bool Critical_Error() const { return FCriticalErrorState_Engine.load() != 0; }
    bool GetMasteringVoice(FAudioMasteringVoice*& DeviceMasteringVoice, bool CanCreate);
    int Channels();
    int SampleRate();
    bool UsingPlayers_Add(TXAudio2SourceVoicePlayer* Player);
    bool UsingPlayers_Remove(TXAudio2SourceVoicePlayer* Player);
    int UsingPlayers_Count() const { return FUsingPlayers_Count.load(); }
    TXAudio2SourceVoicePlayer* UsingPlayers(int Index);

    int AudioDeviceID() const { return FAudioDeviceID; }
    QString AudioDeviceName() const;
    // A player is about to need the output (a voice starts, buffers are
    // flushed): the output thread runs again and stays awake for at least
    // cIdlePassesBeforeSleep passes.
    void WakeOutput();
    static constexpr int cIdlePassesBeforeSleep = 50;
    static constexpr int cLongestOutputSleepMS = 1000;

    uint32_t CriticalErrorState_Engine() const { return FCriticalErrorState_Engine.load(); }
    uint32_t CriticalErrorState_Voice() const { return FCriticalErrorState_Voice.load(); }
    void SetCriticalErrorState_Engine(uint32_t Error) { FCriticalErrorState_Engine.store(Error); }
    void SetCriticalErrorState_Voice(uint32_t Error) { FCriticalErrorState_Voice.store(Error); }
    // The instance; callers hold the device lock (shared is enough).
    FAudio* XAudio2_Instance() const { return FXAudio2_Instance; }
    TXAudio2Manager* ParentManager() const { return FParentManager; }

private:
    friend class TXAudio2Manager;
    // The engine's pass, run on the output thread: sleeps first while idle.
    static void OutputPass(FAudioEngineCallEXT DefaultPass, FAudio* Audio, float* Output, void* Device);
    void SleepWhileIdle();
    bool AnyVoiceRunning();
    // Keeps the output thread from sleeping (the device is being closed) or
    // lets it sleep again (a new instance).
    void KeepOutputAwake(bool Awake);

    TXAudio2Manager* FParentManager;
    int FAudioDeviceID;
    // Guards the output's idle passes and wake count; FOutputWake waits on it.
    std::mutex FOutputSleepLock;
    std::condition_variable FOutputWake;
    int FIdlePasses = 0;
    uint64_t FOutputWakeCount = 0;
    bool FOutputKeptAwake = false;
    // Guards FAudioDeviceName.
    mutable std::mutex FNameLock;
    QString FAudioDeviceName;
    std::atomic<uint32_t> FCriticalErrorState_Engine{0};
    std::atomic<uint32_t> FCriticalErrorState_Voice{0};
    FAudio* FXAudio2_Instance = nullptr;
    FAudioMasteringVoice* FDeviceMasteringVoice = nullptr;
    FAudioVoiceDetails FDeviceMasteringVoiceDetails{};
    bool FXAudio2WavePlayerEngineCallback_Registered = false;
    std::unique_ptr<TXAudio2WavePlayerEngineCallback> FXAudio2WavePlayerEngineCallback;
    std::atomic<int> FUsingPlayers_Count{0};
    // Guards FUsingPlayers.
    std::mutex FUsingPlayersLock;
    std::vector<TXAudio2SourceVoicePlayer*> FUsingPlayers;
};

class TXAudio2Manager : public IAudioEngine {
public:
    // Source: where endpoints come from (none: the system's).
    explicit TXAudio2Manager(std::unique_ptr<IAudioEndpointSource> Source = nullptr);
    ~TXAudio2Manager() override;
    TXAudio2Manager(const TXAudio2Manager&) = delete;
    TXAudio2Manager& operator=(const TXAudio2Manager&) = delete;

    // ---- IAudioEngine: the engine lock (waiting times in ms, -1 = no limit)
    // The start-up is done: the system default output's engine instance and
    // mastering voice are made on a thread of the program's set for the
    // first set-up (MakeDefaultDeviceAhead).
    void Finished_Initialization() override { MakeDefaultDeviceAhead(); }
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    bool DeInitializeXAudio2() override {
        DeInitializeXAudio2(false);
        return true;
    }
    // Lists the system's endpoints on a thread of the program's set for the
    // next set-up (PrepareEndpointList).
    void PrepareSetUp() override { PrepareEndpointList(); }
    // The engine lock's entry points (other subsystems reach it through
    // IAudioEngine); a scope here takes TXAudio2EngineRead / Write.
    bool Enter(int WaitingTimeMS) override;
    void Leave() override;
    bool EnterForWriting(int WaitingTimeMS) override;
    void LeaveFromWriting() override;

    bool CheckInitialization(int aDevID, bool Forced);
    bool CheckDeviceOK(int aDevID, bool Forced) { return CheckInitialization(aDevID, Forced); }
    void DeInitializeXAudio2(bool FreeDevices);

    int AudioDeviceIDByAudioEndpoint_pwszDeviceID(const QString& pwszDeviceID);
    QString AudioDeviceNameByAudioEndpoint_pwszDeviceID(const QString& pwszDeviceID);
    static void AudioChannelMixerFactors_Make_OneToOne(TQMX_AudioChannelMixerFactors* Factors);
    static void AudioChannelMixerFactors_Make_Downmix_Stereo(TQMX_AudioChannelMixerFactors* Factors);
    void CalcGetPlayPositionFrequency();

    TXAudio2Device* AudioDevice(int Index);
    QString AudioDeviceName(int Index);
    QString AudioDeviceDescr(int Index);
    QString AudioSpeakerConfigInfoStr(int Index);
    bool DevIDisOK(int Index);
    int AudioDevicesCount() const { return FAudioDevicesCount.load(); }
    bool Initialized() const { return FInitialized.load(); }
    bool AnyEngineOrVoiceError() const { return FAnyEngineOrVoiceError.load(); }
    void SetAnyEngineOrVoiceError() { FAnyEngineOrVoiceError.store(true); }
    int AudioEndpointsChangedTAG() const { return FAudioEndpointsChangedTAG.load(); }
    const TQMX_AudioChannelMixerFactors* AudioChannelMixerFactors_OneToOne() const {
        return &FAudioChannelMixerFactors_OneToOne;
    }
    const TQMX_AudioChannelMixerFactors* AudioChannelMixerFactors_Downmix_Stereo() const {
        return &FAudioChannelMixerFactors_Downmix_Stereo;
    }

    // A copy of one endpoint entry, when the endpoint lock is free at once.
    bool EndPoint(int Index, TAudioEndPoint& Entry);
    // Lists the system's endpoints on a thread of the program's set (none
    // free: nothing is done). The next listing takes that list when it
    // succeeded at most PreparedEndpointsMaxAgeMS ago and the watch has
    // reported no change since; otherwise it asks the system itself. A
    // device that comes or goes after the list was taken shows as it would
    // right after a listing: through the watch.
    void PrepareEndpointList();
    std::atomic<int> PreparedEndpointsMaxAgeMS{100};

    // Opens the system default output (entry 0) on a thread of the program's
    // set, as its set-up does but without a word in the log: the first
    // set-up of entry 0 takes it as it is (its own steps and log lines stay,
    // the output is not opened a second time). A device that failed to open
    // is let go quietly (the set-up then tries as always). One not taken
    // within DeviceMadeAheadKeptMS, or made before the watch reported a
    // change of the system's outputs, is let go at the next idle pass or the
    // next set-up; so is it when another entry is set up first. A manager
    // given its own endpoint source makes none.
    void MakeDefaultDeviceAhead();
    std::atomic<int> DeviceMadeAheadKeptMS{10000};
    // Whether a device made ahead waits to be taken (its job is waited for).
    bool HasDeviceMadeAhead();

    // Searches the entries from the last down to 0 for the first whose name
    // contains Name (case-sensitive); -1 when none or the lock is busy.
    int FindEndPointByName(const QString& Name, bool& LockBusy);

    // Waveplayers register themselves at construction and leave at destruction.
    void WavePlayerList_Add(TXAudio2WavePlayer* Player);
    void WavePlayerList_Remove(TXAudio2WavePlayer* Player);

    // Stops and releases the live players before any device is released
    // (the live-player manager's, when there is one; tests set their own).
    std::function<void(uint32_t TimeOutMS)> StopOrDeInitializeLivePlayers;

    // Pause between the tries to open a device's output, in milliseconds.
    std::atomic<int> MasteringVoiceRetryDelayMS{500};
    // An output whose tries all failed less than this long ago (ms) is tried
    // once more, without the retries and their pauses: an open or a start
    // sets the audio up several times, and a machine without that output
    // would wait out the pauses on the main thread each time.
    std::atomic<int> MasteringVoiceRetriesRestMS{10000};

    // The speaker text of a channel mask ("[STEREO]", "[?00000001?]").
    static QString SpeakerConfigText(uint32_t Mask);

    // Logs to the engine log / through the engine result check.
    static void EngineLog(const QString& Text);
    static void ResultCheck(uint32_t Result, const QString& Operation, bool LogSuccess = false);

private:
    friend class TXAudio2Device;
    bool GetAudioEndPoints();
    bool SetUpDevice(int id);
    bool ProgramIsIdle(int64_t IdleTime);
    // The endpoint watch: a thread of the program's set for the engine's
    // life, like the system's notification threads, that hands changes to
    // the notification client (one made ahead: the first set-up of the
    // engine, at the end of the first open, starts no thread).
    void WatchEndpoints();
    void PollEndpointChanges();

    TQMXMultiReadSingleWriteAccessSection FEngineLock;
    std::atomic<bool> FInitialized{false};
    std::atomic<bool> FAnyEngineOrVoiceError{false};
    TQMXMultiReadSingleWriteAccessSection FAudioEndPoints_CS;
    TAudioEndPointArray FAudioEndPoints;
    // Guards FEndpointSource.
    std::mutex FEndpointSourceLock;
    std::unique_ptr<IAudioEndpointSource> FEndpointSource;
    TReusableJob FWatchThread;
    // Guards the watch thread's stop; FWatchWake waits on it.
    std::mutex FWatchLock;
    std::condition_variable FWatchWake;
    std::atomic<bool> FWatchStop{false};
    static constexpr int cEndpointWatchPeriodMS = 1000;
    std::unique_ptr<TQMX_MMNotificationClient> FAudioEndpointsNotificationClient;
    // The list PrepareEndpointList took, for the next listing (guarded by
    // FPreparedLock); its job (guarded by FPreparingJobLock) is joined
    // before that listing.
    struct TPreparedEndpoints {
        bool Valid = false;
        int64_t AtMS = 0;
        std::vector<IAudioEndpointSource::TEndpointInfo> Outputs;
        QString DefaultID;
    };
    std::mutex FPreparedLock;
    TPreparedEndpoints FPrepared;
    std::mutex FPreparingJobLock;
    TReusableJob FPreparingJob;
    bool TakePreparedEndpoints(std::vector<IAudioEndpointSource::TEndpointInfo>& Outputs, QString& DefaultID);
    bool FEndpointSourceEnumerated = false;
    std::vector<bool> FDevIDisChecked;
    std::vector<bool> FDevIDisOK;
    // Tick count at which the tries to open an output (by its name and id)
    // last all failed; an output that opened has none. Kept while the
    // devices are released and set up again.
    std::mutex FMasteringVoiceFailuresLock;
    std::map<QString, int64_t> FMasteringVoiceFailedAtMS;
    std::vector<std::unique_ptr<TXAudio2Device>> FXAudio2Devices;
    // The default output opened ahead (guarded by FAheadLock) and its job
    // (joined under that lock before the device is looked at).
    const bool FSystemEndpointSource;
    std::mutex FAheadLock;
    TReusableJob FAheadJob;
    std::unique_ptr<TXAudio2Device> FAheadDevice;
    int64_t FAheadDeviceAtMS = 0;
    // The watch reported a change of the system's outputs since.
    std::atomic<bool> FAheadDeviceStale{false};
    std::atomic<bool> FAheadJobDone{false};
    // The device made ahead for entry Id, when there is one still fresh (its
    // job is waited for); null otherwise (a stale one is let go).
    std::unique_ptr<TXAudio2Device> TakeDeviceMadeAhead(int Id);
    // Lets a device made ahead go when it is stale or Always.
    void DropDeviceMadeAhead(bool Always);
    // The device made ahead is too old or older than a change of the
    // system's outputs (under FAheadLock).
    bool DeviceMadeAheadStale() const;
    // Waits for the job making a device ahead: the engine's calls into the
    // audio libraries do not run beside it.
    void WaitForDeviceMadeAhead();
    std::atomic<int> FAudioDevicesCount{0};
    // Guards FXAudio2WavePlayerList.
    std::mutex FWavePlayerListLock;
    std::vector<TXAudio2WavePlayer*> FXAudio2WavePlayerList;
    int64_t FNextIdleActionTime = 0;
    int64_t FNextTimeToDeInitializeXAudio2 = 0;
    TQMX_AudioChannelMixerFactors FAudioChannelMixerFactors_OneToOne;
    TQMX_AudioChannelMixerFactors FAudioChannelMixerFactors_Downmix_Stereo;
    std::atomic<int> FAudioEndpointsChangedTAG{0};
    bool FCheckInitialization_Rekursion = false;
    bool FDeInitializeXAudio2_Rekursion = false;
};
// Read or write access to the engine (Enter/Leave) for the guard's lifetime.
using TXAudio2EngineRead = TQMXAccessGuard<TXAudio2Manager, &TXAudio2Manager::Enter, &TXAudio2Manager::Leave>;
using TXAudio2EngineWrite =
    TQMXAccessGuard<TXAudio2Manager, &TXAudio2Manager::EnterForWriting, &TXAudio2Manager::LeaveFromWriting>;

// The factory the transport uses to create the engine.
std::unique_ptr<IAudioEngine> CreateXAudio2Manager();

// The unit's passage through the start-up gate ("XAudio2_Manager"); it
// creates nothing: the transport creates the engine through its factory.
void XAudio2_Manager_UnitInitialization();
void XAudio2_Manager_UnitFinalization();
