/*
 * Keeps the audio output devices of the program: it lists the endpoints, opens one FAudio instance
 * with a mastering voice per used endpoint, and closes them again after errors, on re-listing or
 * when idle. CheckInitialization is the way in; it lists the endpoints when needed and hands one
 * device to SetUpDevice, while DeInitializeXAudio2 undoes both under the same engine lock. Jobs
 * may prepare the list and the default output beforehand, and the set-up joins them before using
 * their results. A watch thread polls for endpoint changes, which reach the global media manager
 * through the notification client as requests to re-initialise.
 */
#include "audio/XAudio2_Manager.h"
#include "audio/AudioLivePlayerWaveMixer.h"

#include "audio/XAudio2_WavePlayer.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A negative time means wait without limit, so -1 becomes cInfiniteWaitingTime instead of wrapping
// to some large number of milliseconds; 0 stays 0 and asks for a try without waiting.
uint32_t ToWait(int WaitingTimeMS) {
    return WaitingTimeMS < 0 ? cInfiniteWaitingTime : static_cast<uint32_t>(WaitingTimeMS);
}

QString IdText(int Id) { return QString::number(Id); }

// Logs an exception and drops it, so that one failing release step in TXAudio2Device::Reset does
// not keep the following steps from running.
void CallAndLog(const QString& Prefix, const QString& What, const std::function<void()>& Call) {
    try {
        Call();
    } catch (...) {
        TXAudio2Manager::EngineLog(Prefix + What + ExceptionText(std::current_exception()));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Endpoint entry
// ---------------------------------------------------------------------------

void TAudioEndPoint::Reset() {
    // -1 marks an entry that stands for no listed output of its own. Entry 0 keeps it, and
    // SetUpDevice tests it when it picks the device number for the mastering voice.
    iID = -1;
    dwSpeakerConfig = 0;
    sName.clear();
    pwszID.clear();
    Description.clear();
    SpeakerConfigInfoStr.clear();
}

// ---------------------------------------------------------------------------
// Notification client
// ---------------------------------------------------------------------------

TQMX_MMNotificationClient::TQMX_MMNotificationClient(TXAudio2Manager* Assigned_XAudioManager)
    : FAssigned_XAudioManager(Assigned_XAudioManager) {}

// Turns an event into one request for a new set-up, with a text that names the device. The lookup
// gives the ID itself back for a device that is not listed, so the text still tells which device
// was meant. The error code is 0 because no engine call failed.
void TQMX_MMNotificationClient::Request(const QString& DeviceId, const QString& Event) {
    const QString name = FAssigned_XAudioManager
                             ? FAssigned_XAudioManager->AudioDeviceNameByAudioEndpoint_pwszDeviceID(DeviceId)
                             : DeviceId;
    const QString text = QStringLiteral("MMNotificationClient[") + name + QStringLiteral("].") + Event;
    if (GlobalMediaManager) GlobalMediaManager->ForceStopAndReInitializeAudioEngine(text, 0);
}

// A device that becomes active is passed on even when unlisted, since it may have appeared after
// the last listing. The other states matter just for listed devices. The lookup does not wait for
// the list's lock, so a list that is being rewritten counts as not containing the device.
void TQMX_MMNotificationClient::OnDeviceStateChanged(const QString& pwstrDeviceId, uint32_t dwNewState) {
    const bool inList = FAssigned_XAudioManager &&
                        FAssigned_XAudioManager->AudioDeviceIDByAudioEndpoint_pwszDeviceID(pwstrDeviceId) >= 0;
    switch (dwNewState) {
        case DEVICE_STATE_ACTIVE:
            Request(pwstrDeviceId, QStringLiteral("OnDeviceStateChanged(DEVICE_STATE_ACTIVE)"));
            break;
        case DEVICE_STATE_DISABLED:
            if (inList) Request(pwstrDeviceId, QStringLiteral("OnDeviceStateChanged(DEVICE_STATE_DISABLED)"));
            break;
        case DEVICE_STATE_NOTPRESENT:
            if (inList) Request(pwstrDeviceId, QStringLiteral("OnDeviceStateChanged(DEVICE_STATE_NOTPRESENT)"));
            break;
        case DEVICE_STATE_UNPLUGGED:
            if (inList) Request(pwstrDeviceId, QStringLiteral("OnDeviceStateChanged(DEVICE_STATE_UNPLUGGED)"));
            break;
        default:
            break;
    }
}

void TQMX_MMNotificationClient::OnDeviceAdded(const QString& pwstrDeviceId) {
    Request(pwstrDeviceId, QStringLiteral("OnDeviceAdded()"));
}

void TQMX_MMNotificationClient::OnDeviceRemoved(const QString& pwstrDeviceId) {
    Request(pwstrDeviceId, QStringLiteral("OnDeviceRemoved()"));
}

void TQMX_MMNotificationClient::OnDefaultDeviceChanged(const QString& pwstrDefaultDeviceId) {
    Request(pwstrDefaultDeviceId, QStringLiteral("OnDefaultDeviceChanged()"));
}

void TQMX_MMNotificationClient::OnPropertyValueChanged(const QString& pwstrDeviceId, bool IsDeviceFormatKey) {
    // Property changes are frequent and mostly irrelevant here; a new device format of a listed
    // endpoint is the one that makes the open output out of date.
    if (!IsDeviceFormatKey || !FAssigned_XAudioManager ||
        FAssigned_XAudioManager->AudioDeviceIDByAudioEndpoint_pwszDeviceID(pwstrDeviceId) < 0)
        return;
    Request(pwstrDeviceId, QStringLiteral("OnPropertyValueChanged(WaveFormatEx)"));
}

// ---------------------------------------------------------------------------
// Engine callback
// ---------------------------------------------------------------------------

TXAudio2WavePlayerEngineCallback::TXAudio2WavePlayerEngineCallback(TXAudio2Device* ParentDevice)
    : FParentDevice(ParentDevice) {
    // The library hands back a pointer to Callback alone. The cast below turns it into the TNative
    // around it, which works as long as Callback is the first member of TNative; Owner then leads
    // back to this object.
    FNative.Owner = this;
    FNative.Callback.OnCriticalError = [](FAudioEngineCallback* Callback, uint32_t Error) {
        reinterpret_cast<TNative*>(Callback)->Owner->OnCriticalError(Error);
    };
    FNative.Callback.OnProcessingPassEnd = [](FAudioEngineCallback*) {};
    FNative.Callback.OnProcessingPassStart = [](FAudioEngineCallback*) {};
}

// Marks the device as failed before anything else, so that DevIDisOK already answers false while
// the request for a new set-up is under way. The set-up's Reset clears the mark again. An error of
// 0 is no error and is dropped.
void TXAudio2WavePlayerEngineCallback::OnCriticalError(uint32_t Error) {
    if (Error == 0) return;
    QString text;
    if (FParentDevice) {
        FParentDevice->SetCriticalErrorState_Engine(Error);
        if (FParentDevice->ParentManager()) FParentDevice->ParentManager()->SetAnyEngineOrVoiceError();
        text = QStringLiteral("XAudio2.EngineCallback.OnCriticalError[") + FParentDevice->AudioDeviceName() +
               QStringLiteral("]: ") + AudioResult::Text(Error);
    } else {
        text = QStringLiteral("XAudio2.EngineCallback.OnCriticalError: ") + AudioResult::Text(Error);
    }
    TXAudio2Manager::EngineLog(text);
    if (GlobalMediaManager) GlobalMediaManager->ForceStopAndReInitializeAudioEngine(text, static_cast<int32_t>(Error));
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

TXAudio2Device::TXAudio2Device(TXAudio2Manager* ParentManager, int DevID)
    : FParentManager(ParentManager), FAudioDeviceID(DevID) {}

// Closes the output while the members are still alive: the output thread uses the locks and the
// player list of this object until the instance is released.
TXAudio2Device::~TXAudio2Device() { Reset(true); }

// Returns a copy made under the lock, because SetUpDevice rewrites the name while other threads
// may ask for it.
QString TXAudio2Device::AudioDeviceName() const {
    std::lock_guard<std::mutex> lock(FNameLock);
    return FAudioDeviceName;
}

// Both the instance and its mastering voice must exist. ForcedGet skips the error test alone, so a
// device in critical error can still be reached but a closed one can't.
bool TXAudio2Device::IsReady(bool ForcedGet) {
    return FXAudio2_Instance && FDeviceMasteringVoice && (ForcedGet || !Critical_Error());
}

bool TXAudio2Device::Reset(bool /*ForcedFullReset*/) {
    // Closing the output waits for its thread: it must not be asleep.
    KeepOutputAwake(true);
    // The players bound to this device give their voices up first: a source
    // voice dies with the instance it was created on.
    std::vector<TXAudio2SourceVoicePlayer*> players;
    {
        // Works on a copy so that the lock is free while the players are called: a player that
        // takes itself off the list in that call needs the same mutex, which one thread can't lock
        // twice.
        std::lock_guard<std::mutex> lock(FUsingPlayersLock);
        players = FUsingPlayers;
    }
    // The engine's lock comes before the device's, the same order as in SetUpDevice. A device
    // without a manager has no engine lock to take, which the job in MakeDefaultDeviceAhead relies
    // on when it closes a failed device.
    const TXAudio2EngineWrite engine = FParentManager ? TXAudio2EngineWrite(*FParentManager) : TXAudio2EngineWrite();
    if (FParentManager && !engine) return false;
    for (TXAudio2SourceVoicePlayer* player : players) player->DeviceReleasing(this);
    const TQMXWriteAccessGuard write(*this);
    // On false the instance and the voice are still open, although the players have already been
    // told to release theirs.
    if (!write) return false;
    const QString prefix = QStringLiteral("TXAudio2Device.Reset(") + AudioDeviceName() + QStringLiteral(")");
    // Zeroed details mean "not asked yet" to Channels and SampleRate, so the next voice is queried
    // afresh.
    std::memset(&FDeviceMasteringVoiceDetails, 0, sizeof(FDeviceMasteringVoiceDetails));
    // The instance holds a bare pointer to the callback object, so it has to be unregistered
    // before the object is freed.
    if (FXAudio2_Instance && FXAudio2WavePlayerEngineCallback_Registered && FXAudio2WavePlayerEngineCallback) {
        CallAndLog(prefix, QStringLiteral(".FXAudio2_Instance.UnregisterForCallbacks() exception: "), [this] {
            FAudio_UnregisterForCallbacks(FXAudio2_Instance, FXAudio2WavePlayerEngineCallback->Native());
        });
        FXAudio2WavePlayerEngineCallback_Registered = false;
        FXAudio2WavePlayerEngineCallback.reset();
    }
    if (FXAudio2_Instance)
        CallAndLog(prefix, QStringLiteral(".FXAudio2_Instance.StopEngine() exception: "),
                   [this] { FAudio_StopEngine(FXAudio2_Instance); });
    // The engine is stopped by now and the source voices are gone; the mastering voice they played
    // into goes next and the instance that owns it last.
    if (FDeviceMasteringVoice) {
        CallAndLog(prefix, QStringLiteral(".FDeviceMasteringVoice.DestroyVoice() exception: "),
                   [this] { FAudioVoice_DestroyVoice(FDeviceMasteringVoice); });
        FDeviceMasteringVoice = nullptr;
    }
    if (FXAudio2_Instance) {
        CallAndLog(prefix, QStringLiteral(".FXAudio2_Instance:=nil; exception: "),
                   [this] { FAudio_Release(FXAudio2_Instance); });
        // Cleared even if the release threw, so that IsReady answers false and the next set-up
        // creates a new instance.
        FXAudio2_Instance = nullptr;
    }
    // Both error states end with the instance they came from, so the next
    // set-up of this device tries again.
    FCriticalErrorState_Engine.store(0);
    FCriticalErrorState_Voice.store(0);
    return true;
}

// ---- Output sleep while idle ----------------------------------------------

void TXAudio2Device::OutputPass(FAudioEngineCallEXT DefaultPass, FAudio* Audio, float* Output, void* Device) {
    // Runs on the library's output thread for each block. The wait comes before the mix, so a
    // player that starts during the sleep is heard in the very next block. The lock is held while
    // the players are told, so once UsingPlayers_Remove has returned, this thread no longer calls
    // the removed player.
    auto* device = static_cast<TXAudio2Device*>(Device);
    device->SleepWhileIdle();
    DefaultPass(Audio, Output);
    std::lock_guard<std::mutex> lock(device->FUsingPlayersLock);
    for (TXAudio2SourceVoicePlayer* player : device->FUsingPlayers) player->OutputPassEnded();
}

bool TXAudio2Device::AnyVoiceRunning() {
    std::lock_guard<std::mutex> lock(FUsingPlayersLock);
    return std::any_of(FUsingPlayers.begin(), FUsingPlayers.end(),
                       [](const TXAudio2SourceVoicePlayer* Player) { return Player->VoiceRunning(); });
}

// Counts passes without a running voice and, from the cIdlePassesBeforeSleep-th on, holds the
// output thread back. With a limit of 3, passes 1 and 2 go through and pass 3 waits. The count is
// not reset by a wait that times out, so a device that stays idle waits again on every following
// pass.
void TXAudio2Device::SleepWhileIdle() {
    // Asked before FOutputSleepLock is taken, so the two locks are not nested. A WakeOutput that
    // falls in between sets the count to 0 and this pass merely counts 1.
    const bool running = AnyVoiceRunning();
    std::unique_lock<std::mutex> lock(FOutputSleepLock);
    if (running || FOutputKeptAwake) {
        FIdlePasses = 0;
        return;
    }
    if (++FIdlePasses < cIdlePassesBeforeSleep) return;
    // Every voice has been silent for a while: the next block stays silent
    // until a player wakes the output.
    const uint64_t wakes = FOutputWakeCount;
    // Compares a counter instead of a flag: a wake can't be lost to a later reset, and a spurious
    // wake-up finds the counter unchanged and keeps waiting. The time limit lets a silent block
    // through now and then even if nobody wakes the output.
    FOutputWake.wait_for(lock, std::chrono::milliseconds(cLongestOutputSleepMS),
                         [&] { return FOutputWakeCount != wakes || FOutputKeptAwake; });
}

// The idle count starts over together with the wake, which gives a starting player some passes
// until its voice counts as running.
void TXAudio2Device::WakeOutput() {
    {
        std::lock_guard<std::mutex> lock(FOutputSleepLock);
        ++FOutputWakeCount;
        FIdlePasses = 0;
    }
    FOutputWake.notify_all();
}

// While set, the output thread neither starts a sleep nor stays in one. Closing needs true, since
// it waits for that thread; each new instance gets false after its output pass has been installed.
void TXAudio2Device::KeepOutputAwake(bool Awake) {
    {
        std::lock_guard<std::mutex> lock(FOutputSleepLock);
        FOutputKeptAwake = Awake;
        FIdlePasses = 0;
    }
    FOutputWake.notify_all();
}

// A missing voice is reported with false and a null pointer, whatever the second argument says;
// opening one is left to the manager's set-up.
bool TXAudio2Device::GetMasteringVoice(FAudioMasteringVoice*& DeviceMasteringVoice, bool /*CanCreate*/) {
    DeviceMasteringVoice = FDeviceMasteringVoice;
    return DeviceMasteringVoice != nullptr;
}

// 0 channels means the details have not been read since the last Reset. Without a mastering voice
// the answer is 2, so callers get a usable channel count for a closed device.
int TXAudio2Device::Channels() {
    if (FDeviceMasteringVoiceDetails.InputChannels == 0) {
        if (FDeviceMasteringVoice)
            FAudioVoice_GetVoiceDetails(FDeviceMasteringVoice, &FDeviceMasteringVoiceDetails);
        else
            FDeviceMasteringVoiceDetails.InputChannels = 2;
    }
    return static_cast<int>(FDeviceMasteringVoiceDetails.InputChannels);
}

// 44100 is the answer for a closed device and is not stored, so the real rate is read as soon as
// there is a voice.
int TXAudio2Device::SampleRate() {
    if (!FDeviceMasteringVoice) return 44100;
    if (FDeviceMasteringVoiceDetails.InputSampleRate == 0)
        FAudioVoice_GetVoiceDetails(FDeviceMasteringVoice, &FDeviceMasteringVoiceDetails);
    return static_cast<int>(FDeviceMasteringVoiceDetails.InputSampleRate);
}

// A player is listed at most once; null and a second add give false. The count is kept beside the
// list so that it can be read without the lock.
bool TXAudio2Device::UsingPlayers_Add(TXAudio2SourceVoicePlayer* Player) {
    if (!Player) return false;
    std::lock_guard<std::mutex> lock(FUsingPlayersLock);
    if (std::find(FUsingPlayers.begin(), FUsingPlayers.end(), Player) != FUsingPlayers.end()) return false;
    FUsingPlayers.push_back(Player);
    FUsingPlayers_Count.store(static_cast<int>(FUsingPlayers.size()));
    return true;
}

// False means the player was not listed, so removing twice does no harm.
bool TXAudio2Device::UsingPlayers_Remove(TXAudio2SourceVoicePlayer* Player) {
    std::lock_guard<std::mutex> lock(FUsingPlayersLock);
    auto it = std::find(FUsingPlayers.begin(), FUsingPlayers.end(), Player);
    if (it == FUsingPlayers.end()) return false;
    FUsingPlayers.erase(it);
    FUsingPlayers_Count.store(static_cast<int>(FUsingPlayers.size()));
    return true;
}

// Gives null past the end, because the list may have shrunk since the caller read the count.
TXAudio2SourceVoicePlayer* TXAudio2Device::UsingPlayers(int Index) {
    std::lock_guard<std::mutex> lock(FUsingPlayersLock);
    if (Index < 0 || Index >= static_cast<int>(FUsingPlayers.size())) return nullptr;
    return FUsingPlayers[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------

TXAudio2Manager::TXAudio2Manager(std::unique_ptr<IAudioEndpointSource> Source)
    : FEndpointSource(std::move(Source)), FSystemEndpointSource(!FEndpointSource) {
    // Held as a callable member so that it can be exchanged or emptied; DeInitializeXAudio2 tests
    // it before the call. Without a live player manager it does nothing.
    StopOrDeInitializeLivePlayers = [](uint32_t TimeOutMS) {
        if (TAudioLivePlayerWaveMixer_Manager* m = TAudioLivePlayerWaveMixer_Manager::Global())
            m->StopOrDeInitialize_ALL_andKeepStoppedState(TimeOutMS, true);
    };
    // Both tables are filled once here.
    AudioChannelMixerFactors_Make_OneToOne(&FAudioChannelMixerFactors_OneToOne);
    AudioChannelMixerFactors_Make_Downmix_Stereo(&FAudioChannelMixerFactors_Downmix_Stereo);
}

// Ends the users before what they use: first the two jobs, then the devices, then the watch
// thread, and last the notification client and the endpoint source that this thread polls.
TXAudio2Manager::~TXAudio2Manager() {
    {
        std::lock_guard<std::mutex> job(FPreparingJobLock);
        FPreparingJob.Join();
    }
    DropDeviceMadeAhead(true);
    {
        const TQMXWriteAccessGuard write(FEngineLock);
        DeInitializeXAudio2(true);
        std::lock_guard<std::mutex> lock(FWavePlayerListLock);
        FXAudio2WavePlayerList.clear();
    }
    {
        // The stop flag is set under the watch lock. Otherwise it could change between the
        // thread's test and its wait, the notification would be missed and the join would last
        // until the next period ends.
        std::lock_guard<std::mutex> lock(FWatchLock);
        FWatchStop.store(true);
    }
    FWatchWake.notify_all();
    if (FWatchThread.Joinable()) FWatchThread.Join();
    FAudioEndpointsNotificationClient.reset();
    FEndpointSource.reset();
}

// These four forward to the engine's lock. One thread may take it several times over:
// CheckInitialization holds it for writing and calls DeInitializeXAudio2, which takes it again.
// Each successful enter needs its own leave.
bool TXAudio2Manager::Enter(int WaitingTimeMS) { return FEngineLock.Enter(ToWait(WaitingTimeMS)); }
void TXAudio2Manager::Leave() { FEngineLock.Leave(); }
bool TXAudio2Manager::EnterForWriting(int WaitingTimeMS) { return FEngineLock.EnterForWriting(ToWait(WaitingTimeMS)); }
void TXAudio2Manager::LeaveFromWriting() { FEngineLock.LeaveFromWriting(); }

void TXAudio2Manager::EngineLog(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL XAudio2Manager"));
}

// Failures are logged in any case, successes just on request. The result is not changed and
// nothing is thrown, so the caller still has to test it.
void TXAudio2Manager::ResultCheck(uint32_t Result, const QString& Operation, bool LogSuccess) {
    if (!AudioResult::Succeeded(Result))
        GlobalApplicationHintText(Operation + QStringLiteral(": FAILED: ") + AudioResult::Text(Result), true,
                                  QStringLiteral("ZEL XAudio2-Manager"));
    else if (LogSuccess)
        GlobalApplicationHintText(Operation + QStringLiteral(": OK"), true, QStringLiteral("ZEL XAudio2-Manager"));
}

// The mask has one bit per speaker position and the names follow from the sum: 0x3 is stereo and
// 0x8 the woofer, so 0xB is 2.1. The two kinds of 5.1 differ in the bits of the rear pair, 0x30 or
// 0x600.
QString TXAudio2Manager::SpeakerConfigText(uint32_t Mask) {
    switch (Mask) {
        case 0x4:
            return QStringLiteral("[MONO]");
        case 0xC:
            return QStringLiteral("[1POINT1]");
        case 0x3:
            return QStringLiteral("[STEREO]");
        case 0xB:
            return QStringLiteral("[2POINT1]");
        case 0x7:
            return QStringLiteral("[3POINT0]");
        case 0xF:
            return QStringLiteral("[3POINT1]");
        case 0x107:
            return QStringLiteral("[SURROUND]");
        case 0x33:
            return QStringLiteral("[QUAD]");
        case 0x8:
            return QStringLiteral("[SUPER_WOOFER]");
        case 0x3F:
            return QStringLiteral("[5.1]");
        case 0x60F:
            return QStringLiteral("[5.1_SURROUND]");
        case 0xFF:
            return QStringLiteral("[7.1]");
        case 0x63F:
            return QStringLiteral("[7.1_SURROUND]");
        default:
            // An unlisted mask is shown as eight hex digits, so 0x5 reads "[?00000005?]". The
            // upper case is for the digits A to F.
            return QStringLiteral("[?%1?]").arg(Mask, 8, 16, QLatin1Char('0')).toUpper();
    }
}

void TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(TQMX_AudioChannelMixerFactors* Factors) {
    if (!Factors) return;
    *Factors = TQMX_AudioChannelMixerFactors{};
    // Each channel feeds the output with its own number at full level; the other factors stay 0.
    for (int i = 0; i < cAudioChannelMixerChannels; ++i) Factors->Factor[i][i] = 1.0f;
}

// The first index is the source channel, the second the output, of which just 0 (left) and 1
// (right) get a share.
void TXAudio2Manager::AudioChannelMixerFactors_Make_Downmix_Stereo(TQMX_AudioChannelMixerFactors* Factors) {
    if (!Factors) return;
    *Factors = TQMX_AudioChannelMixerFactors{};
    for (int i = 0; i < cAudioChannelMixerChannels; ++i) {
        // Channels 2 and 3 belong to neither side, in the usual 5.1 order they are centre and
        // woofer, so they go to both at 0.8. The others alternate: 0, 4 and 6 to the left, 1, 5
        // and 7 to the right, as far as there are that many channels.
        if (i == 2 || i == 3) {
            Factors->Factor[i][0] = 0.8f;
            Factors->Factor[i][1] = 0.8f;
        } else {
            Factors->Factor[i][i % 2] = 1.0f;
        }
    }
}

// ---- Endpoint list ---------------------------------------------------------

void TXAudio2Manager::PrepareEndpointList() {
    // Lists the endpoints on another thread so that the first set-up need not wait for the system.
    // TakePreparedEndpoints joins the job and fetches the result.
    if (ApplicationIsShuttingDown.load()) return;
    // One list at a time; one taken before and not used yet is replaced.
    std::lock_guard<std::mutex> job(FPreparingJobLock);
    // The earlier job has to end first: its handle is about to be overwritten, and it would
    // otherwise store its older list after the new one.
    FPreparingJob.Join();
    try {
        FPreparingJob = ReusableThreads().Start([this] {
            TPreparedEndpoints list;
            {
                std::lock_guard<std::mutex> lock(FEndpointSourceLock);
                if (!FEndpointSource) FEndpointSource = CreateSystemAudioEndpointSource();
                list.Valid = FEndpointSource && FEndpointSource->Enumerate(list.Outputs, list.DefaultID);
            }
            // The age counts from the end of the listing. A failed listing is stored as well, with
            // Valid false, and the set-up then asks the system itself.
            list.AtMS = GlobalGetTickCount();
            std::lock_guard<std::mutex> lock(FPreparedLock);
            FPrepared = std::move(list);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the set-up lists the endpoints itself.
    }
}

// ---- The default output made ahead ----------------------------------------

void TXAudio2Manager::MakeDefaultDeviceAhead() {
    // Opens the default output on another thread before the first set-up, which takes it over in
    // TakeDeviceMadeAhead. With an endpoint source handed in from outside, no real output is
    // opened ahead.
    if (!FSystemEndpointSource || ApplicationIsShuttingDown.load()) return;
    std::lock_guard<std::mutex> lock(FAheadLock);
    FAheadJob.Join();
    // Made once, before the first set-up.
    if (FAheadDevice || FInitialized.load() || FXAudio2Devices.size() > 0) return;
    // Cleared before the job starts; set later, it could overwrite the job's own true and the idle
    // pass would take the job for a running one.
    FAheadJobDone.store(false);
    try {
        FAheadJob = ReusableThreads().Start([this] {
            // The system's source comes first: it sets the audio library up
            // the way the program wants it (no signal handlers of its own).
            {
                std::lock_guard<std::mutex> source(FEndpointSourceLock);
                if (!FEndpointSource) FEndpointSource = CreateSystemAudioEndpointSource();
            }
            // Stays local to the job until everything has worked, so FAheadDevice is either null
            // or a fully opened output.
            auto device = std::make_unique<TXAudio2Device>(this, 0);
            bool ok =
                FAudioCreate(&device->FXAudio2_Instance, 0, FAUDIO_DEFAULT_PROCESSOR) == 0 && device->FXAudio2_Instance;
            if (ok) {
                // The library keeps the bare device pointer for its output thread. It stays valid
                // when the device changes hands, because moving a unique_ptr does not move the
                // object. It is installed before the mastering voice opens the output, so the
                // first block already runs through OutputPass.
                FAudio_SetEngineProcedureEXT(device->FXAudio2_Instance, &TXAudio2Device::OutputPass, device.get());
                device->KeepOutputAwake(false);
            }
            // FAudio's device 0 is the system default, as for entry 0. The
            // engine's callbacks are registered by the set-up that takes it:
            // until then nothing asks the transport to re-initialise.
            ok = ok &&
                 FAudio_CreateMasteringVoice(device->FXAudio2_Instance, &device->FDeviceMasteringVoice, 0, 0, 0, 0,
                                             nullptr) == 0 &&
                 device->FDeviceMasteringVoice;
            if (ok) {
                // Read only after the job was joined.
                FAheadDevice = std::move(device);
                FAheadDeviceAtMS = GlobalGetTickCount();
            } else {
                // Closed here without the engine's lock: the engine's calls
                // that wait for this job may hold it.
                device->FParentManager = nullptr;
                device.reset();
            }
            // Comes last on both paths: from here on a join returns with next to no wait, which
            // the idle pass checks for.
            FAheadJobDone.store(true);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first set-up opens the output itself.
    }
}

// Called with the engine's lock held, so the job must not ask for that lock. The join has to
// accept a job that was never started or was joined before.
void TXAudio2Manager::WaitForDeviceMadeAhead() {
    std::lock_guard<std::mutex> lock(FAheadLock);
    FAheadJob.Join();
}

// Waits for a running job, so the answer is final and not just the state so far.
bool TXAudio2Manager::HasDeviceMadeAhead() {
    std::lock_guard<std::mutex> lock(FAheadLock);
    FAheadJob.Join();
    return FAheadDevice != nullptr;
}

// Gives the device away at most once, to a set-up of entry 0 while it is fresh. In the other cases
// the device is closed here and null makes the caller open its own.
std::unique_ptr<TXAudio2Device> TXAudio2Manager::TakeDeviceMadeAhead(int Id) {
    std::unique_ptr<TXAudio2Device> device;
    {
        std::lock_guard<std::mutex> lock(FAheadLock);
        FAheadJob.Join();
        if (!FAheadDevice) return nullptr;
        const bool fresh = !DeviceMadeAheadStale();
        // Moved out under the lock and, if unwanted, destroyed after it: closing waits for the
        // output thread and for the engine's lock. The stale mark belonged to this device and goes
        // with it.
        device = std::move(FAheadDevice);
        FAheadDeviceStale.store(false);
        if (fresh && Id == 0) return device;
    }
    // Out of date, or another output is set up (a system that opens one
    // output at a time would refuse it): closed, its output thread ends.
    device.reset();
    return nullptr;
}

// To be called with FAheadLock held and the job joined, because the job writes the opening time.
// With a limit of 5000, a device opened at tick 10000 is kept up to 15000 and out of date from
// 15001 on.
bool TXAudio2Manager::DeviceMadeAheadStale() const {
    return FAheadDeviceStale.load() || GlobalGetTickCount() - FAheadDeviceAtMS > DeviceMadeAheadKeptMS.load();
}

// With Always it waits for the job and closes whatever it made. Without, it is the cheap check of
// the idle pass, which closes just a finished device that has become out of date.
void TXAudio2Manager::DropDeviceMadeAhead(bool Always) {
    std::unique_ptr<TXAudio2Device> device;
    {
        std::lock_guard<std::mutex> lock(FAheadLock);
        // The idle pass does not wait for the job.
        if (!Always && FAheadJob.Joinable() && !FAheadJobDone.load()) return;
        FAheadJob.Join();
        if (!FAheadDevice) return;
        if (!Always && !DeviceMadeAheadStale()) return;
        device = std::move(FAheadDevice);
        FAheadDeviceStale.store(false);
    }
    device.reset();
}

bool TXAudio2Manager::TakePreparedEndpoints(std::vector<IAudioEndpointSource::TEndpointInfo>& Outputs,
                                            QString& DefaultID) {
    {
        // The job stores its list under FPreparedLock, so it is joined before that lock is taken;
        // the other way round both would wait for each other.
        std::lock_guard<std::mutex> job(FPreparingJobLock);
        FPreparingJob.Join();
    }
    std::lock_guard<std::mutex> lock(FPreparedLock);
    // The exchange empties the store, so a list is used once at most, and one that turns out too
    // old is gone as well. On false the caller's variables are untouched.
    TPreparedEndpoints list = std::exchange(FPrepared, TPreparedEndpoints{});
    if (!list.Valid || GlobalGetTickCount() - list.AtMS > PreparedEndpointsMaxAgeMS.load()) return false;
    Outputs = std::move(list.Outputs);
    DefaultID = std::move(list.DefaultID);
    return true;
}

// Rebuilds the whole list, so the caller has to hold FAudioEndPoints_CS for writing. Entry 0 is
// the system default and entry k is output k - 1 of the source.
bool TXAudio2Manager::GetAudioEndPoints() {
    // The list taken beforehand (its job made the source, if that was
    // missing) or, without one, the system's answer now.
    std::vector<IAudioEndpointSource::TEndpointInfo> outputs;
    QString defaultID;
    const bool prepared = TakePreparedEndpoints(outputs, defaultID);
    // Tells whether the client or the source was missing until now. The watch thread is started
    // just then, and once: it needs both, and later listings find it running.
    bool created = false;
    if (!FAudioEndpointsNotificationClient) {
        FAudioEndpointsNotificationClient = std::make_unique<TQMX_MMNotificationClient>(this);
        created = true;
    }
    {
        std::lock_guard<std::mutex> lock(FEndpointSourceLock);
        if (!FEndpointSource) {
            FEndpointSource = CreateSystemAudioEndpointSource();
            created = true;
        }
    }
    if (created && FEndpointSource && FAudioEndpointsNotificationClient && !FWatchThread.Joinable())
        FWatchThread = ReusableThreads().Start([this] { WatchEndpoints(); },
                                               QStringLiteral("ZEL XAudio2Manager.EndpointNotifications"));

    bool ok = prepared;
    if (!ok) {
        std::lock_guard<std::mutex> lock(FEndpointSourceLock);
        ok = FEndpointSource && FEndpointSource->Enumerate(outputs, defaultID);
    }
    // Emptied even if the listing failed. The caller then counts 0 devices and reports that there
    // are no endpoints, instead of working with outputs that may be gone.
    FAudioEndPoints.clear();
    if (!ok) return false;
    // One more than the outputs, for the default entry: two outputs give entries 0, 1 and 2.
    FAudioEndPoints.resize(outputs.size() + 1);
    for (TAudioEndPoint& entry : FAudioEndPoints) entry.Reset();
    TAudioEndPoint& def = FAudioEndPoints[0];
    def.sName = QStringLiteral("[System default]");
    def.Description = def.sName;
    // The default entry carries the ID of the real output behind it, so this ID occurs twice in
    // the list.
    def.pwszID = defaultID;
    for (size_t k = 1; k <= outputs.size(); ++k) {
        const IAudioEndpointSource::TEndpointInfo& info = outputs[k - 1];
        TAudioEndPoint& entry = FAudioEndPoints[k];
        entry.pwszID = info.ID;
        entry.sName = info.FriendlyName;
        // The position in the source's list: entry 1 has iID 0. Not negative, it tells SetUpDevice
        // that this is a real output.
        entry.iID = static_cast<int>(k) - 1;
        entry.WaveFormat = info.DeviceFormat;
        // A format without a channel mask says nothing about the speakers, so the endpoint's own
        // speaker setting stands in.
        entry.dwSpeakerConfig =
            entry.WaveFormat.dwChannelMask != 0 ? entry.WaveFormat.dwChannelMask : info.PhysicalSpeakers;
        // Two channels of 16 bits at 48000 Hz with mask 0x3 read "2c, 48000Hz, 16bits [STEREO]".
        entry.SpeakerConfigInfoStr = QString::asprintf("%dc, %dHz, %dbits", entry.WaveFormat.Format.nChannels,
                                                       static_cast<int>(entry.WaveFormat.Format.nSamplesPerSec),
                                                       entry.WaveFormat.Format.wBitsPerSample) +
                                     QStringLiteral(" ") + SpeakerConfigText(entry.dwSpeakerConfig);
        entry.Description = entry.sName + QStringLiteral(" ") + entry.SpeakerConfigInfoStr;
        // Shows behind "[System default]" which output it currently is. IDs are compared without
        // regard to case, as in the lookup by ID.
        if (!def.pwszID.isEmpty() && def.pwszID.compare(entry.pwszID, Qt::CaseInsensitive) == 0) {
            def.Description += QStringLiteral(" ") + entry.Description;
            def.SpeakerConfigInfoStr += QStringLiteral(" ") + entry.SpeakerConfigInfoStr;
        }
    }
    return true;
}

void TXAudio2Manager::WatchEndpoints() {
    // A device that comes or goes shows within a second; the end of the
    // manager wakes the thread at once.
    std::unique_lock<std::mutex> lock(FWatchLock);
    // The wait returns true once the stop flag is set, which ends the loop; a time-out returns
    // false and leads to a poll. The lock is released for the poll so that setting the flag does
    // not have to wait for it.
    while (!FWatchWake.wait_for(lock, std::chrono::milliseconds(cEndpointWatchPeriodMS),
                                [this] { return FWatchStop.load(); })) {
        lock.unlock();
        PollEndpointChanges();
        lock.lock();
    }
}

void TXAudio2Manager::PollEndpointChanges() {
    // The changes are gathered under the source's lock and reported after it, because a report can
    // lead to a new listing, which needs the same lock.
    std::vector<std::pair<IAudioEndpointSource::TChange, QString>> changes;
    {
        std::lock_guard<std::mutex> lock(FEndpointSourceLock);
        if (!FEndpointSource) return;
        FEndpointSource->PollChanges(
            [&changes](IAudioEndpointSource::TChange Change, const QString& ID) { changes.emplace_back(Change, ID); });
    }
    if (!changes.empty()) {
        // A list taken before the change is not used, nor an output opened
        // before it.
        {
            std::lock_guard<std::mutex> lock(FPreparedLock);
            FPrepared = TPreparedEndpoints{};
        }
        // An atomic mark instead of closing the device here: the watch thread then waits neither
        // for FAheadLock nor for the job. The next taker or idle pass closes it.
        FAheadDeviceStale.store(true);
    }
    if (!FAudioEndpointsNotificationClient) return;
    for (const auto& [change, id] : changes) {
        // Added and removed are the two cases told apart here; whatever is not an addition is
        // reported as a removal.
        if (change == IAudioEndpointSource::ecDeviceAdded)
            FAudioEndpointsNotificationClient->OnDeviceAdded(id);
        else
            FAudioEndpointsNotificationClient->OnDeviceRemoved(id);
    }
}

// Gives the first match, so the ID of the current default output yields 0 and not its own entry.
// The lock is tried without waiting: -1 means unknown or busy, and a notification can't get stuck
// behind a running set-up.
int TXAudio2Manager::AudioDeviceIDByAudioEndpoint_pwszDeviceID(const QString& pwszDeviceID) {
    const TQMXReadAccessGuard read(FAudioEndPoints_CS, 0);
    if (!read) return -1;
    for (size_t i = 0; i < FAudioEndPoints.size(); ++i)
        if (FAudioEndPoints[i].pwszID.compare(pwszDeviceID, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// Falls back to the ID, so that log texts name the device in some way even when it is unlisted or
// the list is busy.
QString TXAudio2Manager::AudioDeviceNameByAudioEndpoint_pwszDeviceID(const QString& pwszDeviceID) {
    const int id = AudioDeviceIDByAudioEndpoint_pwszDeviceID(pwszDeviceID);
    if (id < 0) return pwszDeviceID;
    return AudioDeviceName(id);
}

// Copies the entry while the lock is held, since the list may be rebuilt right after. On false,
// for a bad index or a busy lock, Entry keeps what it held.
bool TXAudio2Manager::EndPoint(int Index, TAudioEndPoint& Entry) {
    const TQMXReadAccessGuard read(FAudioEndPoints_CS, 0);
    if (!read) return false;
    const bool ok = Index >= 0 && Index < static_cast<int>(FAudioEndPoints.size());
    if (ok) Entry = FAudioEndPoints[static_cast<size_t>(Index)];
    return ok;
}

int TXAudio2Manager::FindEndPointByName(const QString& Name, bool& LockBusy) {
    LockBusy = false;
    const TQMXReadAccessGuard read(FAudioEndPoints_CS, 0);
    if (!read) {
        // Separates "not now" from "not there": both give -1, but after a busy lock it is worth
        // asking again.
        LockBusy = true;
        return -1;
    }
    // Searches from the end so that real outputs win over the default entry 0. Name may be any
    // part of the entry's name, with matching case; if entries 1 and 3 both contain it, 3 is
    // returned.
    for (int i = static_cast<int>(FAudioEndPoints.size()) - 1; i >= 0; --i)
        if (FAudioEndPoints[static_cast<size_t>(i)].sName.contains(Name, Qt::CaseSensitive)) return i;
    return -1;
}

QString TXAudio2Manager::AudioDeviceName(int Index) {
    TAudioEndPoint entry;
    return EndPoint(Index, entry) ? entry.sName : QString();
}

// An index outside the list, such as -1, reads as switched off. An empty text means that the list
// was busy or changed in between.
QString TXAudio2Manager::AudioDeviceDescr(int Index) {
    if (Index < 0 || Index >= AudioDevicesCount()) return QStringLiteral("No Device (OFF)");
    TAudioEndPoint entry;
    return EndPoint(Index, entry) ? entry.Description : QString();
}

QString TXAudio2Manager::AudioSpeakerConfigInfoStr(int Index) {
    if (Index < 0 || Index >= AudioDevicesCount()) return QStringLiteral("[index error]");
    TAudioEndPoint entry;
    return EndPoint(Index, entry) ? entry.SpeakerConfigInfoStr : QString();
}

// The pointer stays owned by the manager and the lock ends with the call. The object outlives a
// plain re-listing, which just resets it, but not DeInitializeXAudio2(true). Null also stands for
// an entry that was never set up.
TXAudio2Device* TXAudio2Manager::AudioDevice(int Index) {
    const TXAudio2EngineRead access(*this);
    if (!access || Index < 0 || Index >= AudioDevicesCount() || Index >= static_cast<int>(FXAudio2Devices.size()))
        return nullptr;
    return FXAudio2Devices[static_cast<size_t>(Index)].get();
}

// Joins the result of the last set-up with the errors reported since, so a device that failed
// while playing turns false without a new check.
bool TXAudio2Manager::DevIDisOK(int Index) {
    const TXAudio2EngineRead access(*this);
    if (!access || Index < 0 || Index >= static_cast<int>(FDevIDisOK.size()) || !FDevIDisOK[static_cast<size_t>(Index)])
        return false;
    TXAudio2Device* device =
        Index < static_cast<int>(FXAudio2Devices.size()) ? FXAudio2Devices[static_cast<size_t>(Index)].get() : nullptr;
    return !device || (device->CriticalErrorState_Engine() == 0 && device->CriticalErrorState_Voice() == 0);
}

// ---- Initialisation --------------------------------------------------------

bool TXAudio2Manager::CheckInitialization(int aDevID, bool Forced) {
    // An aDevID from 0 up sets up that entry; -2 forces a new listing; another negative value
    // lists if nothing is initialised and then just tells whether there are endpoints. A wait for
    // the lock that fails gives false with nothing changed.
    const TXAudio2EngineWrite engine(*this);
    if (!engine) return false;
    // The engine's lock lets its own thread in again, so it can't stop a call that comes back here
    // from within the set-up; the flag does.
    if (ApplicationIsShuttingDown.load() || FCheckInitialization_Rekursion) return false;
    WaitForDeviceMadeAhead();
    FCheckInitialization_Rekursion = true;
    bool result = false;
    try {
        EngineLog(QStringLiteral("CheckInitialization(") + IdText(aDevID) + QStringLiteral(")..."));
        if (aDevID == -2 || !FInitialized.load()) {
            bool listed = false;
            try {
                EngineLog(QStringLiteral("CheckInitialization(") + IdText(aDevID) +
                          QStringLiteral(").DeInitializing..."));
                // The device objects are kept, so pointers from AudioDevice stay valid across a
                // new listing.
                DeInitializeXAudio2(false);
                {
                    const TQMXWriteAccessGuard endPoints(FAudioEndPoints_CS);
                    GetAudioEndPoints();
                    // The count is stored while the list is still locked, so both change together
                    // for readers that hold the lock.
                    FAudioDevicesCount.store(static_cast<int>(FAudioEndPoints.size()));
                }
                listed = true;
            } catch (...) {
                EngineLog(QStringLiteral("CheckInitialization(") + IdText(aDevID) +
                          QStringLiteral(").GetAudioEndPoints exception: ") + ExceptionText(std::current_exception()));
            }
            if (listed) {
                const size_t count = static_cast<size_t>(AudioDevicesCount());
                // The tables grow but do not shrink; entries beyond the count are out of reach
                // through the count tests. All results are set back to unchecked, because an index
                // may now stand for another output.
                if (FXAudio2Devices.size() < count) FXAudio2Devices.resize(count);
                FDevIDisOK.assign(std::max(FDevIDisOK.size(), count), false);
                FDevIDisChecked.assign(std::max(FDevIDisChecked.size(), count), false);
                FAudioEndpointsChangedTAG.fetch_add(1);
            }
        }
        const int count = AudioDevicesCount();
        if (aDevID < 0 || aDevID >= count) {
            // Asked for no particular device, the engine counts as initialised as soon as the list
            // has entries; no output is opened for that.
            if (aDevID < 0 && count > 0) {
                FInitialized.store(true);
                result = true;
            } else {
                EngineLog(QStringLiteral("CheckInitialization(all available) error: (no AudioEndpoints)"));
                FInitialized.store(false);
            }
        } else {
            const size_t id = static_cast<size_t>(aDevID);
            // A checked entry keeps its result, good or bad, until Forced or a new listing.
            // Repeated calls therefore do not knock on a broken output each time.
            if (!FDevIDisChecked[id] || Forced) SetUpDevice(aDevID);
            result = FDevIDisOK[id];
            if (result) FInitialized.store(true);
        }
    } catch (...) {
        EngineLog(QStringLiteral("CheckInitialization(") + IdText(aDevID) + QStringLiteral(") exception: ") +
                  ExceptionText(std::current_exception()));
        result = false;
        FInitialized.store(false);
    }
    FCheckInitialization_Rekursion = false;
    return result;
}

// Opens one entry; the caller holds the engine's lock for writing and has checked the index
// against the tables.
bool TXAudio2Manager::SetUpDevice(int id) {
    const size_t index = static_cast<size_t>(id);
    // Marked as checked first and as failed until proven, so each early return below leaves a
    // consistent result.
    FDevIDisChecked[index] = true;
    FDevIDisOK[index] = false;
    TXAudio2Device* device = FXAudio2Devices[index].get();
    // A device in critical error is not set up again on top of its broken instance. Its Reset,
    // which a new listing runs, clears the error and opens the way.
    if (device && device->Critical_Error()) {
        EngineLog(QStringLiteral("XAudio2Manager.CheckInitialization(") + IdText(id) +
                  QStringLiteral(") failed by XAudio critical error(") +
                  AudioResult::Text(device->CriticalErrorState_Engine()) + QStringLiteral(")!"));
        return false;
    }
    TAudioEndPoint entry;
    const QString descr = EndPoint(id, entry) ? entry.Description : QString();
    try {
        if (id >= AudioDevicesCount()) {
            EngineLog(QStringLiteral("XAudio2Manager.CheckInitialization(") + IdText(id) +
                      QStringLiteral(") error: (ID > AudioEndpoints)"));
            return false;
        }
        bool madeAhead = false;
        if (!device) {
            // Asked for every new device, not just entry 0: for another entry the call closes the
            // output opened ahead and returns null.
            std::unique_ptr<TXAudio2Device> ahead = TakeDeviceMadeAhead(id);
            madeAhead = ahead != nullptr;
            FXAudio2Devices[index] = madeAhead ? std::move(ahead) : std::make_unique<TXAudio2Device>(this, id);
            device = FXAudio2Devices[index].get();
        }
        uint32_t hr = AudioResult::E_FAIL_;
        // Held over all steps including the retries, so nobody uses a half-opened device; it is
        // released by hand further down.
        TQMXWriteAccessGuard deviceWrite(*device);
        // Supplies what is missing and leaves the rest: everything for a new device or after a
        // retry's teardown, just the engine callbacks for one opened ahead.
        auto createInstance = [&]() -> bool {
            if (!device->FXAudio2_Instance) {
                hr = FAudioCreate(&device->FXAudio2_Instance, 0, FAUDIO_DEFAULT_PROCESSOR);
                ResultCheck(hr, QStringLiteral("Device[") + descr + QStringLiteral("].XAudio2Create()"));
                if (hr != 0 || !device->FXAudio2_Instance) {
                    device->FXAudio2_Instance = nullptr;
                    return false;
                }
                device->FXAudio2WavePlayerEngineCallback_Registered = false;
                FAudio_SetEngineProcedureEXT(device->FXAudio2_Instance, &TXAudio2Device::OutputPass, device);
                // Takes back the keep-awake state that Reset or a retry left behind; with it the
                // new output would not sleep when idle.
                device->KeepOutputAwake(false);
            }
            if (!device->FXAudio2WavePlayerEngineCallback)
                device->FXAudio2WavePlayerEngineCallback = std::make_unique<TXAudio2WavePlayerEngineCallback>(device);
            if (!device->FXAudio2WavePlayerEngineCallback_Registered) {
                hr = FAudio_RegisterForCallbacks(device->FXAudio2_Instance,
                                                 device->FXAudio2WavePlayerEngineCallback->Native());
                ResultCheck(hr, QStringLiteral("XAudio2.RegisterForCallbacks"));
                device->FXAudio2WavePlayerEngineCallback_Registered = AudioResult::Succeeded(hr);
                if (hr != 0) return false;
            }
            return true;
        };
        if (!createInstance()) return false;
        if (madeAhead && device->FDeviceMasteringVoice) {
            // Opened ahead for this set-up: as if opened here.
            hr = 0;
            {
                std::lock_guard<std::mutex> lock(device->FNameLock);
                device->FAudioDeviceName = entry.sName;
            }
            const std::lock_guard<std::mutex> lock(FMasteringVoiceFailuresLock);
            FMasteringVoiceFailedAtMS.erase(entry.sName + QLatin1Char('|') + entry.pwszID);
        } else if (device->FDeviceMasteringVoice) {
            // The output was open already. S_FALSE counts as a success, so the entry ends up as OK
            // without a second voice.
            hr = AudioResult::S_FALSE_;
        } else {
            // FAudio's device 0 is the system default; entry k is its device k.
            const uint32_t deviceIndex = (!entry.pwszID.isEmpty() && entry.iID >= 0) ? static_cast<uint32_t>(id) : 0;
            // Failures are remembered by name and ID and not by index, because the index may
            // belong to another output after a new listing.
            const QString failureKey = entry.sName + QLatin1Char('|') + entry.pwszID;
            bool failedLately = false;
            {
                const std::lock_guard<std::mutex> lock(FMasteringVoiceFailuresLock);
                const auto failed = FMasteringVoiceFailedAtMS.find(failureKey);
                failedLately = failed != FMasteringVoiceFailedAtMS.end() &&
                               GlobalGetTickCount() - failed->second < MasteringVoiceRetriesRestMS.load();
            }
            // A first failure gets up to four attempts: one and three retries. While the rest time
            // after a failed round lasts, there is one attempt, so that calls in quick succession
            // do not each pay for the pauses.
            const int retries = failedLately ? 0 : 3;
            int retry = 0;
            while (true) {
                {
                    std::lock_guard<std::mutex> lock(device->FNameLock);
                    device->FAudioDeviceName = entry.sName;
                }
                try {
                    hr = FAudio_CreateMasteringVoice(device->FXAudio2_Instance, &device->FDeviceMasteringVoice, 0, 0, 0,
                                                     deviceIndex, nullptr);
                } catch (...) {
                    device->FDeviceMasteringVoice = nullptr;
                    // After createInstance hr still holds its success; an exception from the voice
                    // call must not be taken for an opened output.
                    if (AudioResult::Succeeded(hr)) hr = AudioResult::E_UNEXPECTED_;
                    EngineLog(QStringLiteral("XAudio2Devices.FXAudio2_Instance.CreateMasteringVoice(") + IdText(id) +
                              QStringLiteral(": ") + descr + QStringLiteral(") exception: ") +
                              ExceptionText(std::current_exception()));
                }
                // Success without a voice is treated as a failure, so it is retried like one.
                if (hr == 0 && !device->FDeviceMasteringVoice) hr = AudioResult::E_FAIL_;
                if (hr == 0 || retry >= retries) break;
                ++retry;
                EngineLog(QStringLiteral("XAudio2Devices.FXAudio2_Instance.CreateMasteringVoice(") + IdText(id) +
                          QStringLiteral(": ") + descr + QStringLiteral(") (") + IdText(retry) +
                          QStringLiteral(" try) failed: (") + AudioResult::Text(hr) + QStringLiteral(") -> retry..."));
                // The retry starts from a new instance. The output thread is woken first because
                // the closing steps wait for it.
                device->KeepOutputAwake(true);
                if (device->FDeviceMasteringVoice) FAudioVoice_DestroyVoice(device->FDeviceMasteringVoice);
                device->FDeviceMasteringVoice = nullptr;
                if (device->FXAudio2_Instance) {
                    if (device->FXAudio2WavePlayerEngineCallback_Registered)
                        FAudio_UnregisterForCallbacks(device->FXAudio2_Instance,
                                                      device->FXAudio2WavePlayerEngineCallback->Native());
                    FAudio_Release(device->FXAudio2_Instance);
                }
                device->FXAudio2_Instance = nullptr;
                device->FXAudio2WavePlayerEngineCallback_Registered = false;
                // The engine's lock stays held over the pause: with a delay of 100, a full round
                // adds 300 ms for whoever waits for it.
                std::this_thread::sleep_for(std::chrono::milliseconds(MasteringVoiceRetryDelayMS.load()));
                if (!createInstance()) break;
            }
            {
                // The rest runs from the last round with its retries.
                const std::lock_guard<std::mutex> lock(FMasteringVoiceFailuresLock);
                // A failure during the rest time does not restart it. With a rest of 5000 and a
                // failed round at tick 1000, a single failed attempt at 3000 leaves 1000 in place,
                // and a call at 6000 gets its retries again.
                if (AudioResult::Succeeded(hr))
                    FMasteringVoiceFailedAtMS.erase(failureKey);
                else if (!failedLately)
                    FMasteringVoiceFailedAtMS[failureKey] = GlobalGetTickCount();
            }
            if (!AudioResult::Succeeded(hr))
                ResultCheck(hr, QStringLiteral("CreateMasteringVoice[") + IdText(id) + QStringLiteral(": ") + descr +
                                    QStringLiteral("]"));
        }
        deviceWrite.Unlock();
        FDevIDisOK[index] = AudioResult::Succeeded(hr);
        EngineLog(QStringLiteral("CheckInitialization[") + IdText(id) + QStringLiteral(": ") + descr +
                  QStringLiteral("]: ") + (FDevIDisOK[index] ? QStringLiteral("OK") : QStringLiteral("FAILED")));
    } catch (...) {
        EngineLog(QStringLiteral("CheckInitialization(") + IdText(id) + QStringLiteral(") exception: ") +
                  ExceptionText(std::current_exception()));
        // The entry stays checked, so an exception counts as a failed set-up and is not tried
        // again by itself.
        FDevIDisOK[index] = false;
    }
    return FDevIDisOK[index];
}

// Closes the outputs and empties the endpoint list. FreeDevices also destroys the device objects;
// without it they stay for the next set-up. Without the engine's lock nothing is released.
void TXAudio2Manager::DeInitializeXAudio2(bool FreeDevices) {
    const TXAudio2EngineWrite engine(*this);
    if (!engine) {
        EngineLog(QStringLiteral("Releasing Sound devices...FAILED (no access)"));
        return;
    }
    // Stopping the players may lead back here on the same thread, which the lock lets through; the
    // inner call leaves the work to the outer one.
    if (FDeInitializeXAudio2_Rekursion) return;
    WaitForDeviceMadeAhead();
    FDeInitializeXAudio2_Rekursion = true;
    EngineLog(QStringLiteral("Releasing Sound devices..."));
    // Cleared before the release starts, so the next CheckInitialization lists the endpoints anew.
    FInitialized.store(false);
    if (StopOrDeInitializeLivePlayers) {
        try {
            // The live players stop before the devices are closed, with up to ten seconds as their
            // time limit. If they throw, the devices are released all the same.
            StopOrDeInitializeLivePlayers(10000);
        } catch (...) {
            EngineLog(QStringLiteral("Releasing Sound devices: live players exception: ") +
                      ExceptionText(std::current_exception()));
        }
    }
    for (size_t i = 0; i < FXAudio2Devices.size(); ++i) {
        // The flag tables are tested by size because they are grown separately from the device
        // table, and an exception in between could leave them shorter.
        if (i < FDevIDisChecked.size()) FDevIDisChecked[i] = false;
        if (i < FDevIDisOK.size()) FDevIDisOK[i] = false;
        if (!FXAudio2Devices[i]) continue;
        try {
            if (FreeDevices)
                FXAudio2Devices[i].reset();
            else
                FXAudio2Devices[i]->Reset(false);
        } catch (...) {
            TAudioEndPoint entry;
            EndPoint(static_cast<int>(i), entry);
            EngineLog(QStringLiteral("Device[") + entry.sName +
                      QStringLiteral("]: Exception releasing XAudio2Device[") + IdText(static_cast<int>(i)) +
                      QStringLiteral("]: ") + ExceptionText(std::current_exception()));
        }
    }
    if (FreeDevices) {
        DropDeviceMadeAhead(true);
        FDevIDisChecked.clear();
        FDevIDisOK.clear();
        FXAudio2Devices.clear();
    }
    {
        // Emptied after the devices, because the log line for a failed release still looks up the
        // name here.
        const TQMXWriteAccessGuard endPoints(FAudioEndPoints_CS);
        FAudioEndPoints.clear();
        FAudioDevicesCount.store(0);
    }
    FAnyEngineOrVoiceError.store(false);
    EngineLog(QStringLiteral("Releasing Sound devices...OK"));
    FDeInitializeXAudio2_Rekursion = false;
}

// Calls the players from a copy, so one of them may add or remove players meanwhile without
// locking the mutex twice.
void TXAudio2Manager::CalcGetPlayPositionFrequency() {
    std::vector<TXAudio2WavePlayer*> players;
    {
        std::lock_guard<std::mutex> lock(FWavePlayerListLock);
        players = FXAudio2WavePlayerList;
    }
    for (TXAudio2WavePlayer* player : players) player->CalcGetPlayPositionFrequency();
}

// Adding twice has no effect, so one removal is enough to take a player out.
void TXAudio2Manager::WavePlayerList_Add(TXAudio2WavePlayer* Player) {
    std::lock_guard<std::mutex> lock(FWavePlayerListLock);
    if (std::find(FXAudio2WavePlayerList.begin(), FXAudio2WavePlayerList.end(), Player) == FXAudio2WavePlayerList.end())
        FXAudio2WavePlayerList.push_back(Player);
}

void TXAudio2Manager::WavePlayerList_Remove(TXAudio2WavePlayer* Player) {
    std::lock_guard<std::mutex> lock(FWavePlayerListLock);
    FXAudio2WavePlayerList.erase(std::remove(FXAudio2WavePlayerList.begin(), FXAudio2WavePlayerList.end(), Player),
                                 FXAudio2WavePlayerList.end());
}

// ---- Idle release ----------------------------------------------------------

bool TXAudio2Manager::ProgramIsIdle(int64_t IdleTime) {
    // Says whether the outputs could be closed unnoticed: nothing is loading, playing, due to
    // start or shown full screen. Without open devices the answer is false, as there is nothing to
    // release.
    if (!FInitialized.load() || SystemMessageProcessingCounter_IsActive()) return false;
    // A pass that comes 300 ms or more after its due time shows that the program was busy. Due at
    // 1200, a pass at 1450 may count as idle, one at 1500 does not.
    if (IdleTime - FNextIdleActionTime >= 300) return false;
    if (TGlobalMediaManager* media = GlobalMediaManager) {
        if (media->IsBusyLoadingOrSaving() || media->Status() != msStopped || media->NextStartPlaybackTime() != 0)
            return false;
        // Both states are asked, since a mixer that is still stopped may already have been told to
        // start.
        if (IWaveMixer* mixer = media->GlobalWaveMixer())
            if (mixer->Status_Set() != msStopped || mixer->Status_Wanted() != msStopped) return false;
        if (IMirevoManager* visual = media->MirevoManager())
            if (media->IsOnline_MirevoManager.load() && visual->GetFullScreen()) return false;
    }
    return true;
}

// Runs at most every 200 ms and closes the outputs after five seconds of unbroken idleness.
void TXAudio2Manager::IdleAction(QObject* /*Sender*/, int64_t IdleTime) {
    if (ApplicationFormClosed.load() || IdleTime < FNextIdleActionTime) return;
    try {
        DropDeviceMadeAhead(false);
        if (!ProgramIsIdle(IdleTime)) {
            // Despite its name this holds the last time the program was busy; the five seconds are
            // counted from it.
            FNextTimeToDeInitializeXAudio2 = IdleTime;
        } else if (IdleTime - FNextTimeToDeInitializeXAudio2 >= 5000) {
            const TXAudio2EngineRead access(*this);
            bool allStopped = true;
            {
                std::lock_guard<std::mutex> lock(FWavePlayerListLock);
                // ProgramIsIdle looks at the global mixer; single players may run without it, and
                // one that is not stopped starts the five seconds over.
                for (TXAudio2WavePlayer* player : FXAudio2WavePlayerList)
                    if (player->Initialized() && player->Status() != msStopped) {
                        allStopped = false;
                        break;
                    }
            }
            if (!allStopped) {
                FNextTimeToDeInitializeXAudio2 = IdleTime;
            } else {
                EngineLog(QStringLiteral("Idle in stopped mode (non fullscreen) for 5s++..."));
                // Keeps the device objects. It also clears FInitialized, so ProgramIsIdle answers
                // false from now on and the release is not repeated until the next set-up.
                DeInitializeXAudio2(false);
            }
        }
    } catch (...) {
        EngineLog(QStringLiteral("TXAudio2Manager.IdleAction exception: ") + ExceptionText(std::current_exception()));
    }
    // Counted from the end of the pass and set after an exception too, so a long or failing pass
    // is not followed by the next one at once.
    FNextIdleActionTime = GlobalGetTickCount() + 200;
}

std::unique_ptr<IAudioEngine> CreateXAudio2Manager() { return std::make_unique<TXAudio2Manager>(); }

void XAudio2_Manager_UnitInitialization() { StartupManager_Startup(QStringLiteral("XAudio2_Manager")); }

void XAudio2_Manager_UnitFinalization() { StartupManager_Shutdown(QStringLiteral("XAudio2_Manager")); }
