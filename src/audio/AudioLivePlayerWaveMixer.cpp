/*
 * Plays one command's media live, apart from the main mixer, by letting a few copies of the media
 * take turns as loop passes. Callers start, pause, position and synchronise it through the
 * ManualControl methods, which first ask whether live control is allowed. The mixer's own thread
 * makes the copies, keeps moving them around the play position, hands them to the stream readers
 * and drops them at its end. A global manager lists the live mixers so that they can be stopped or
 * released together. Positions are in 100-ns units, deadlines in milliseconds.
 */
#include "audio/AudioLivePlayerWaveMixer.h"

#include "audio/AudioStreamReader_Manager.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CustomCommand.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int32_t cLiveS_OK = 0;
constexpr int32_t cLiveS_FALSE = 1;
constexpr int32_t cLiveE_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t cLiveE_ACCESSDENIED = static_cast<int32_t>(0x80070005u);

// 100-ns units per millisecond.
constexpr int64_t cLiveMS = 10000;
constexpr int cLiveMaxLoopCopies = 5;

QString LivePositionText(int64_t Position) {
    TGlobalMediaManager* manager = std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).load();
    return manager ? manager->PositionToTimeStr(Position, false) : QString::number(Position);
}

QString LiveRateText(double Rate) { return FloatToStrTrim(float(Rate), true, 7, true); }

// Below one millisecond in milliseconds with three decimals, else as time.
QString LiveDiffText(int64_t Diff) {
    if (std::llabs(Diff) < cLiveMS) return FloatToStrTrim(float(double(Diff) / cLiveMS), true, 3, true);
    return LivePositionText(Diff);
}

}  // namespace

// One copy per pass, up to five: 0 repeats need 1 copy, 3 need 4, and 4 or more take 5, as does a
// negative number, the endless loop. Longer loops reuse the copies in turn.
int LiveMixerLoopCopies(int NumLoops) {
    if (NumLoops >= 0 && NumLoops + 1 < cLiveMaxLoopCopies) return NumLoops + 1;
    return cLiveMaxLoopCopies;
}

// Works out the passes around Position and the copy that plays each. With Position 25, Duration
// 10, Crossfade 2 and 5 copies in an endless loop, passes start 8 apart and the current one is 25
// / 8 = 3. Going back 2 gives passes 1 to 5, starting at 8, 16, 24, 32 and 40 on copies 1, 2, 3, 4
// and 0. Without copies or duration the list is empty.
std::vector<TLiveMixerLoopPass> LiveMixerLoopPasses(int64_t Position, int64_t Duration, int64_t Crossfade, int NumLoops,
                                                    int Copies) {
    std::vector<TLiveMixerLoopPass> passes;
    if (Copies <= 0 || Duration <= 0) return passes;
    // A crossfade as long as the media or longer would give a period of 0 or less; 1 keeps the
    // division valid.
    const int64_t period = std::max<int64_t>(1, Duration - Crossfade);
    int64_t k = std::max<int64_t>(0, Position) / period;
    const int64_t back = std::min<int64_t>(k, Copies / 2);
    k -= back;
    // The copy follows from the pass number alone, so a pass keeps its copy as the window moves
    // on, and a copy is reused only when its pass has dropped out.
    int c = int(k % Copies);
    for (int i = 0; i < Copies; ++i, ++k, c = (c + 1) % Copies) {
        TLiveMixerLoopPass p;
        p.Copy = c;
        p.StartPos = k * period;
        p.EndPos = p.StartPos + Duration;
        p.FadeIn = k > 0 ? Crossfade : 0;
        // Every pass of an endless loop crossfades into the next; a counted
        // loop's last pass ends without fade.
        p.FadeOut = NumLoops < 0 || k < NumLoops ? Crossfade : 0;
        passes.push_back(p);
    }
    return passes;
}

// Picks the rate that closes the gap Diff to the source. A positive gap means the source is ahead,
// so the rate goes up; this holds for backward play too, as only the difference of the two rates
// moves the gap. At rate 1, being 60 ms behind exceeds the 50 ms step and gives 1.05, being 2 ms
// ahead gives 0.9999. Up to 0.5 ms either way counts as in sync and returns Rate itself.
double LiveMixerSyncRate(int64_t Diff, double Rate, bool* InSync) {
    // The first matching step from the outside in.
    struct TStep {
        int64_t Above;
        double Add;
    };
    static constexpr TStep kSteps[] = {
        {200 * cLiveMS, 0.1}, {50 * cLiveMS, 0.05}, {5 * cLiveMS, 0.005}, {1 * cLiveMS, 0.0001}, {5000, 0.00005},
    };
    if (InSync) *InSync = false;
    for (const TStep& s : kSteps) {
        if (Diff > s.Above) return Rate + s.Add;
        if (Diff < -s.Above) return Rate - s.Add;
    }
    if (InSync) *InSync = true;
    return Rate;
}

// ---------------------------------------------------------------------------
// The live mixer
// ---------------------------------------------------------------------------

TAudioLivePlayerWaveMixer::TAudioLivePlayerWaveMixer(TXAudio2Manager* Engine, TCustomCommand* Command,
                                                     TQMX_StreamingMediaDataObject* Media, void* Player,
                                                     std::shared_ptr<TMediaClock> Clock)
    : TWaveMixer(Engine, std::move(Clock), TLiveMixerTag{}),
      FAssignedMirevoObjectLoadObjectCommand(Command),
      FMedia(Media),
      FAssignedLAVPlayer(Player) {
    if (Command) FAddress = Command->Address();
    FName = QStringLiteral("LiveAudioWaveMixer[") +
            (Command && FMedia ? QStringLiteral(" @Cmd: ") + Command->CommandDescription(true) : QString()) +
            QStringLiteral("]");
    for (int p = 0; p < PlayerCount; ++p)
        FWavePlayer[p]->Name = FName + QStringLiteral(".WavePlayer[") + WavePlayerLetter(p) + QStringLiteral("]");
    FThreadName = Command && FMedia ? QStringLiteral("ZEL AudioLivePlayerWaveMixer[") + QString::number(FAddress) +
                                          QStringLiteral("]")
                                    : QStringLiteral("ZEL AudioLivePlayerWaveMixer[no command -> ERROR???]");
    TakeOverGlobalWaveMixerSettings();
    SetPlayPosition(0);
    SetPlaybackRate(1.0);
    FLiveThreadBegin = [this] { ThreadBegin(); };
    FLiveThreadPass = [this](int64_t Stamp) { ThreadPass(Stamp); };
    FLiveThreadEnd = [this] { ThreadEnd(); };
    StartThread();
    // The mixer is listed last, so that the manager meets it fully set up.
    TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_AddPlayer(this);
}

TAudioLivePlayerWaveMixer::~TAudioLivePlayerWaveMixer() {
    // No manual control any more from here on.
    FKeepStoppedUntil.store(NowMS() + 10000);
    // Leaving the list comes before the teardown: the manager touches a live mixer only while it
    // holds the list, so from here on it cannot reach this one.
    TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_RemovePlayer(this);
    if (Status_Wanted() != msStopped) SetStatus(msStopped);
    ResetDevices();
    // The thread uses this object's copies: it ends before they go.
    StopThread();
}

// Raises the deadline but never lowers it: with 5000 stored, 3000 changes nothing. A failed
// exchange loads the newer value into current, and the loop ends once that is late enough.
void TAudioLivePlayerWaveMixer::KeepStoppedAtLeastUntil(int64_t Value) {
    int64_t current = FKeepStoppedUntil.load();
    while (current < Value && !FKeepStoppedUntil.compare_exchange_weak(current, Value)) {
    }
}

// Copies the main mixer's settings, devices, channels and sample rate, but with block values of
// its own. Nothing changes when there is no main mixer, when this is the main mixer, or when the
// engine is not available.
void TAudioLivePlayerWaveMixer::TakeOverGlobalWaveMixerSettings() {
    TWaveMixer* main = GlobalWaveMixer.load();
    if (!main || main == this) return;
    const TEngineRead engine(*this);
    if (!engine) return;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        TWaveMixerSettings settings = main->GetSettings();
        settings.BlockAnzahl = 3;
        settings.BlockSizeMS = 100;
        ApplySettings(settings);
        for (int p = 0; p < PlayerCount; ++p) SetDevNAMEForWavePlayerNr(p, main->DevNAMEForWavePlayerNr(p));
        SetChannels(settings.Channels);
        SetSampleRate(settings.SampleRate);
    }
}

// The settings are fetched again just before the base class initialises, so changes made to the
// main mixer since construction take effect. A mixer that is not stopped keeps what it runs with.
bool TAudioLivePlayerWaveMixer::CheckInitialize() {
    if (Status_Set() == msStopped) TakeOverGlobalWaveMixerSettings();
    return TWaveMixer::CheckInitialize();
}

// Puts the mixer at Position without playing. A new position needs a stop first and leaves it
// stopped; at the same position a playing mixer is merely paused, and a paused or stopped one is
// left alone.
int32_t TAudioLivePlayerWaveMixer::ManualControl_GotoStartPosition(int64_t Position) {
    if (!LiveControlAllowed()) return cLiveS_FALSE;
    if (Position != GetPlayPosition()) {
        SetStatus(msStopped);
        SetPlayPosition(Position);
    } else if (Status_Wanted() == msPlaying) {
        SetStatus(msPaused);
    }
    return cLiveS_OK;
}

int32_t TAudioLivePlayerWaveMixer::ManualControl_Pause(int64_t /*Position*/) {
    if (!LiveControlAllowed()) return cLiveS_FALSE;
    SetStatus(msPaused);
    return cLiveS_OK;
}

int32_t TAudioLivePlayerWaveMixer::ManualControl_Start() {
    if (!LiveControlAllowed()) return cLiveS_FALSE;
    SetStatus(msPlaying);
    return cLiveS_OK;
}

// Follows an outside clock: given the source's position and rate, it nudges its own rate or
// restarts. cLiveS_OK means in sync; cLiveS_FALSE covers a skipped check, a restart and a
// correction under way.
int32_t TAudioLivePlayerWaveMixer::ManualControl_StartAndSyncToClockTime(int64_t Position, double Rate) {
    if (!LiveControlAllowed()) return cLiveE_ACCESSDENIED;
    // The last-sync values are compared and replaced as a group, so two callers must not
    // interleave.
    std::lock_guard<std::mutex> sync(FSyncLock);
    int32_t result = cLiveS_FALSE;
    if (Status_Wanted() == msStopped) TakeOverGlobalWaveMixerSettings();
    // While playing at an unchanged source rate, the positions are compared again only after 250
    // ms, which gives the last correction time to act. A changed rate, or a mixer that is not
    // playing, is handled at once.
    if (Status_Wanted() == msPlaying && Rate == FPlaybackrateOfSyncSourceAtLastSync.load() &&
        NowMS() < FStartAndSyncToClockTime_NextTimeForCheckSyncing.load())
        return result;

    const double previousRate = FPlaybackrateOfSyncSourceAtLastSync.exchange(Rate);
    const int64_t own = UpdatePlayposition(false);
    FPlaypositionOfSyncSourceAtLastSync.store(own);
    int64_t diff = Position - own;
    FPlayPositionDifferenceToSyncSourceAtLastSync.store(diff);

    // Cases that a small rate correction does not cover: not playing, a reversed direction (1 to
    // -1 gives a product of -1), a source that has just halted or was moved while halted, and a
    // gap above 2 s. A correction of 0.1 closes 100 ms per second, so a gap of 1.5 s is still
    // worked off while 2.5 s restarts.
    const bool restart = Status_Wanted() != msPlaying || Rate * previousRate < 0 || (Rate == 0 && previousRate != 0) ||
                         (Rate == 0 && Position != own) || std::llabs(diff) > 2000 * cLiveMS;
    if (restart) {
        Log(FName + QStringLiteral(".CheckSyncing: ") + LivePositionText(diff) +
            QStringLiteral("ms -> Out of sync! -> Restart at PlayPosition=") + LivePositionText(Position));
        // Rate and position are set while stopped, so that playing begins with both.
        SetStatus(msStopped);
        SetPlaybackRate(Rate);
        SetPlayPosition(Position);
        SetStatus(msPlaying);
        FPlayPositionDifferenceToSyncSourceAtLastSync.store(0);
    } else {
        bool inSync = false;
        double rate = LiveMixerSyncRate(diff, Rate, &inSync);
        if (inSync) result = cLiveS_OK;
        if (!CheckPlaybackRate(rate, true)) rate = 0;
        if (rate != PlaybackRate_Wanted()) {
            SetPlaybackRate(rate);
            if (rate != Rate)
                Log(FName + QStringLiteral(".CheckSyncing: ") + LiveDiffText(diff) +
                    QStringLiteral("ms -> Adjusting... (Playbackrate=") + LiveRateText(rate) + QStringLiteral("  by ") +
                    LiveRateText(rate - Rate) + QStringLiteral(")"));
            else
                Log(FName + QStringLiteral(".CheckSyncing: ") + LiveDiffText(diff) +
                    QStringLiteral("ms -> Synchronized (Playbackrate=") + LiveRateText(rate) + QStringLiteral(")"));
        }
    }
    FStartAndSyncToClockTime_NextTimeForCheckSyncing.store(NowMS() + 250);
    return result;
}

// With channel volumes the players in use get master and channels directly and FVolume is set
// alongside; without them SetVolume does it all. Percent values are cut, not rounded: 0.756 gives
// 75. A disabled object device brings the master volume to 0.
int32_t TAudioLivePlayerWaveMixer::ManualControl_VolumeLevels(float MasterVolume, const float* ChannelsVolume,
                                                              int ChannelsCount) {
    if (!LiveControlAllowed()) return cLiveE_ACCESSDENIED;
    const TEngineRead engine(*this);
    if (!engine) return cLiveE_FAIL;
    if (FAddress >= 0 && !CallOr(VisualOutputServices().ObjectDeviceEnabled, true, FAddress)) MasterVolume = 0;
    if (ChannelsVolume && ChannelsCount > 0) {
        FVolume.store(int(std::trunc(MasterVolume * 100.0f)));
        for (int p = 0; p < PlayerCount; ++p)
            if (IsUsedWavePlayer(p, true, false))
                FWavePlayer[p]->MasterAndChannelVolumes(MasterVolume, uint32_t(ChannelsCount), ChannelsVolume);
    } else {
        SetVolume(int(std::trunc(MasterVolume * 100.0f)));
    }
    return cLiveS_OK;
}

// With a last source rate of 1, an own rate of 1.05 and a new source rate of 2, the mixer goes to
// 2.05. The remembered source rate stays as it was, so the next sync call sees a changed rate and
// checks without waiting.
void TAudioLivePlayerWaveMixer::SetPlaybackrateOfSyncSource(double Rate) {
    // The correction on top of the source's old rate stays on its new one.
    SetPlaybackRate(Rate + (PlaybackRate_Set() - FPlaybackrateOfSyncSourceAtLastSync.load()));
}

int TAudioLivePlayerWaveMixer::Stop_andKeepStoppedState(uint32_t TimeoutMS) {
    KeepStoppedAtLeastUntil(NowMS() + int64_t(TimeoutMS));
    SetStatus(msStopped);
    return 0;
}

// Overwrites the deadline, unlike KeepStoppedAtLeastUntil, so it can also shorten it; 0 lifts it
// at once.
int TAudioLivePlayerWaveMixer::Stop_EndKeepStoppedState(uint32_t TimeoutToStillKeepMS) {
    FKeepStoppedUntil.store(TimeoutToStillKeepMS > 0 ? NowMS() + int64_t(TimeoutToStillKeepMS) : 0);
    return 0;
}

// ---------------------------------------------------------------------------
// The thread's loop passes
// ---------------------------------------------------------------------------

void TAudioLivePlayerWaveMixer::ThreadBegin() {
    if (!FMedia) return;
    int64_t duration = 0, crossfade = 0;
    bool usable = false;
    int numLoops = 0;
    {
        // Loop data and loop count are read under one lock so that they belong together; the block
        // ends before the logging and copying.
        const TQMX_StreamingMediaDataLock media(*FMedia);
        if (!media) return;
        usable = FMedia->CalcUsableLoopData(duration, crossfade);
        numLoops = FMedia->FLoop_NumLoops;
    }
    if (!usable || duration <= 0) {
        Log(FName + QStringLiteral(": the media gives no usable loop, nothing plays"));
        return;
    }
    FLoopDuration = duration;
    FLoopCrossfade = crossfade;
    FNumLoops = numLoops;
    const int copies = LiveMixerLoopCopies(numLoops);
    for (int c = 0; c < copies; ++c) {
        std::unique_ptr<TQMX_StreamingMediaDataObject> copy;
        {
            const TQMX_StreamingMediaDataLock media(*FMedia);
            copy = std::make_unique<TQMX_StreamingMediaDataObject>(FMedia);
        }
        copy->SetOwningCommand(nullptr, c);
        copy->SetStreamVideo(false);
        FLoopCopies.push_back(std::move(copy));
    }
}

void TAudioLivePlayerWaveMixer::ThreadPass(int64_t Stamp) {
    auto* readers = dynamic_cast<TQMX_AudioStreamReaderManager*>(AudioStreamReaderManager());
    // Having no copies can also mean that FMedia is null, so this test must stay ahead of its use
    // below.
    if (FLoopCopies.empty() || !readers) return;
    const TQMX_MixerFactorMatrix matrix = FMedia->AudioChannelMixer_Factors();
    const int copies = int(FLoopCopies.size());
    for (const TLiveMixerLoopPass& pass :
         LiveMixerLoopPasses(GetPlayPosition(), FLoopDuration, FLoopCrossfade, FNumLoops, copies)) {
        TQMX_StreamingMediaDataObject* copy = FLoopCopies[size_t(pass.Copy)].get();
        // Only differences are written: when the window moves on by one pass, one copy gets new
        // times and the others are left alone.
        if (copy->StartPos() != pass.StartPos) copy->SetStartPos(pass.StartPos);
        if (copy->EndPos() != pass.EndPos) copy->SetEndPos(pass.EndPos);
        constexpr int n = TQMX_MixerFactorMatrix::cChannels;
        for (int in = 0; in < n; ++in)
            for (int out = 0; out < n; ++out)
                if (copy->GetAudioChannelMixer_Factor(in, out) != matrix.Factor[in * n + out])
                    copy->SetAudioChannelMixer_Factor(in, out, matrix.Factor[in * n + out]);
        readers->AddOrForceUpdateStream(true, astNone, FAddress, pass.Copy, copy, {}, pass.FadeIn, pass.FadeOut, Stamp);
    }
}

// The readers were given plain pointers to the copies, so they are told to forget each one before
// clear() destroys it.
void TAudioLivePlayerWaveMixer::ThreadEnd() {
    if (auto* readers = dynamic_cast<TQMX_AudioStreamReaderManager*>(AudioStreamReaderManager()))
        for (const auto& copy : FLoopCopies) readers->ForgetMediaData(copy.get());
    FLoopCopies.clear();
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

std::atomic<TAudioLivePlayerWaveMixer_Manager*>
    TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixer_Manager{nullptr};

// Clears the global pointer only if it is this manager: one that lost the race in CheckCreate is
// deleted while the winner stays registered.
TAudioLivePlayerWaveMixer_Manager::~TAudioLivePlayerWaveMixer_Manager() {
    TAudioLivePlayerWaveMixer_Manager* self = this;
    Global_AudioLivePlayerWaveMixer_Manager.compare_exchange_strong(self, nullptr);
}

bool TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_CheckCreate() {
    if (Global()) return true;
    if (ApplicationIsShuttingDown.load()) return false;
    auto* made = new TAudioLivePlayerWaveMixer_Manager;
    TAudioLivePlayerWaveMixer_Manager* none = nullptr;
    // Two threads may both get here; the exchange lets one register its manager, and the other
    // deletes its own.
    if (!Global_AudioLivePlayerWaveMixer_Manager.compare_exchange_strong(none, made)) delete made;
    return true;
}

// The pointer is taken out before the delete, so two callers cannot free the same manager.
void TAudioLivePlayerWaveMixer_Manager::FreeGlobal() {
    delete Global_AudioLivePlayerWaveMixer_Manager.exchange(nullptr);
}

bool TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_AddPlayer(
    TAudioLivePlayerWaveMixer* Player) {
    if (!Player || !Global_AudioLivePlayerWaveMixerManager_CheckCreate()) return false;
    TAudioLivePlayerWaveMixer_Manager* m = Global();
    std::lock_guard<std::recursive_mutex> lock(m->FPlayersLock);
    // A mixer listed twice would be handled twice and, since removal takes out one entry, would
    // stay listed after its end.
    if (std::find(m->FPlayers.begin(), m->FPlayers.end(), Player) != m->FPlayers.end()) return false;
    m->FPlayers.push_back(Player);
    return true;
}

bool TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_RemovePlayer(
    TAudioLivePlayerWaveMixer* Player) {
    TAudioLivePlayerWaveMixer_Manager* m = Global();
    if (!m) return false;
    std::lock_guard<std::recursive_mutex> lock(m->FPlayersLock);
    auto it = std::find(m->FPlayers.begin(), m->FPlayers.end(), Player);
    if (it == m->FPlayers.end()) return false;
    m->FPlayers.erase(it);
    return true;
}

// Passes true, so the mixers are de-initialised and the engine is released, which goes beyond a
// plain stop. The answer is the number of live mixers handled.
int TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_ALL_andKeepStoppedState(
    uint32_t TimeoutMS) {
    TAudioLivePlayerWaveMixer_Manager* m = Global();
    return m ? m->StopOrDeInitialize_ALL_andKeepStoppedState(TimeoutMS, true) : 0;
}

int TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_All_EndKeepStoppedState(
    uint32_t TimeoutToStillKeepMS, bool UpdatePlayerSettingsFromGlobalWavemixer) {
    TAudioLivePlayerWaveMixer_Manager* m = Global();
    if (!m) return 0;
    if (UpdatePlayerSettingsFromGlobalWavemixer) m->UpdatePlayerSettingsFromGlobalWavemixer();
    return m->Stop_All_EndKeepStoppedState(TimeoutToStillKeepMS);
}

int TAudioLivePlayerWaveMixer_Manager::Count() {
    std::lock_guard<std::recursive_mutex> lock(FPlayersLock);
    return int(FPlayers.size());
}

bool TAudioLivePlayerWaveMixer_Manager::UpdatePlayerSettingsFromGlobalWavemixer() {
    std::lock_guard<std::recursive_mutex> lock(FPlayersLock);
    for (TAudioLivePlayerWaveMixer* p : FPlayers)
        if (p->Status_Set() == msStopped) p->TakeOverGlobalWaveMixerSettings();
    return !FPlayers.empty();
}

int TAudioLivePlayerWaveMixer_Manager::Stop_All_EndKeepStoppedState(uint32_t TimeoutToStillKeepMS) {
    std::lock_guard<std::recursive_mutex> lock(FPlayersLock);
    for (TAudioLivePlayerWaveMixer* p : FPlayers)
        p->SetKeepStoppedUntil(TimeoutToStillKeepMS > 0 ? p->ClockNowMS() + int64_t(TimeoutToStillKeepMS) : 0);
    return int(FPlayers.size());
}

namespace {

// The main mixer's part of a stop or release (and each live mixer's).
void LiveStopOrDeInitializeMixer(TWaveMixer& Mixer, bool DeInitialize) {
    if (DeInitialize)
        Mixer.DeInitialize();
    else
        Mixer.SetStatus(msStopped);
}

}  // namespace

// Stops or releases the main mixer, then the listed live mixers, and on a release the engine last.
// The answer counts the live mixers handled, including those that timed out, but not the main
// mixer.
int TAudioLivePlayerWaveMixer_Manager::StopOrDeInitialize_ALL_andKeepStoppedState(uint32_t TimeoutMS,
                                                                                  bool DeInitialize) {
    // A nested call (the engine's release from inside this one) does nothing.
    if (FStop_ALL_andKeepStoppedState_RecursionCounter.fetch_add(1) >= 1) {
        FStop_ALL_andKeepStoppedState_RecursionCounter.fetch_sub(1);
        return 0;
    }
    int handled = 0;
    // The main mixer is not listed: it is stopped before the list is held,
    // since its status lock is held while its players start the engine,
    // which calls this (the list's lock must never wait inside it).
    if (TWaveMixer* main = TWaveMixer::GlobalWaveMixer.load()) LiveStopOrDeInitializeMixer(*main, DeInitialize);
    std::unique_lock<std::recursive_mutex> lock(FPlayersLock);
    // By index, the list read again after every wait: a mixer may come or go
    // while the list is free. A mixer is only touched while the list is held,
    // so one that is being freed (it leaves the list first) is never used.
    for (size_t i = 0; i < FPlayers.size();) {
        TAudioLivePlayerWaveMixer* p = FPlayers[i];
        const QString text =
            QStringLiteral("TAudioLivePlayerWaveMixer_Manager.StopOrDeInitialize_ALL_andKeepStoppedState(") +
            p->Name() + (DeInitialize ? QStringLiteral(").DeInitialize") : QStringLiteral(").Stop"));
        p->KeepStoppedAtLeastUntil(p->ClockNowMS() + int64_t(TimeoutMS));
        ++handled;
        bool gone = false;
        if (DeInitialize || p->Status_Set() != msStopped) {
            bool done = false;
            // The status lock is only tried: waiting for it with the list held could deadlock with
            // a thread that has it and wants the list. 100 tries with 10 ms between them give the
            // holder about 1 s.
            for (int attempt = 0; attempt < 100 && !done && !gone; ++attempt) {
                if (p->TryLockStatus()) {
                    LiveStopOrDeInitializeMixer(*p, DeInitialize);
                    p->UnlockStatus();
                    done = true;
                    break;
                }
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lock.lock();
                gone = i >= FPlayers.size() || FPlayers[i] != p;
            }
            if (!done && !gone)
                GlobalApplicationHintText(text + QStringLiteral(" error: Accesss denied. Timed out..."), true,
                                          QStringLiteral("ZEL Wavemixer"));
        }
        // A mixer that left meanwhile: the one now at this index is next.
        if (!gone) ++i;
    }
    lock.unlock();
    if (DeInitialize) {
        TGlobalMediaManager* manager = std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).load();
        if (manager && manager->AudioEngineManager()) manager->AudioEngineManager()->DeInitializeXAudio2();
    }
    // Lowered only after the engine's release, so that calls coming back from it still count as
    // nested.
    FStop_ALL_andKeepStoppedState_RecursionCounter.fetch_sub(1);
    return handled;
}
