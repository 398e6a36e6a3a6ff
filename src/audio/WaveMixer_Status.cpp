// The wave mixer's status transitions, play position, playback rate, the
// synchronisation of the players to the first used one, and the devices.

#include "audio/WaveMixer.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Serialises the synchronisation of all mixers.
std::mutex PlayerSyncLock;

// A thousandth of the 64-bit range, so adding played time to the highest position SetPlayPosition
// accepts stays far from an overflow.
constexpr int64_t cMaxPlayPosition = std::numeric_limits<int64_t>::max() / 1000;
// How long a start waits for readers whose media are still opening.
constexpr int64_t cReadersLoadWaitMS = 5000;

}  // namespace

// Gives the rate that brings a player back to the one it follows. A positive Delta means it is
// ahead in samples and has to slow down, a negative one that it has to speed up. With W = 1, a
// Delta of 600 gives 1 / 1.05 = 0.952381 and a Delta of -60 gives 1.0001.
double WaveMixerSyncRate(int64_t Delta, double W, double Master) {
    struct TStep {
        int64_t Above;
        double Factor;
    };
    // Must run from the largest bound to the smallest, because the first one exceeded decides. In
    // another order a large distance would get a tiny correction.
    static const TStep steps[] = {{5000, 1.1},   {500, 1.05},   {100, 1.001},  {50, 1.0001},
                                  {40, 1.00004}, {30, 1.00003}, {20, 1.00002}, {10, 1.000001}};
    const int64_t a = Delta < 0 ? -Delta : Delta;
    // Up to 10 samples count as in step. The player then takes the master's actual rate, which can
    // differ from W while HoldToTransport steers.
    if (a <= 10) return Master;
    for (const TStep& s : steps)
        if (a > s.Above) return Delta > 0 ? W / s.Factor : W * s.Factor;
    return Master;
}

namespace {

QString PositionText(int64_t Position) {
    // Without a media manager there is nothing to format the time, so the log shows the bare
    // number.
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(Position, false);
    return QString::number(Position);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine lock
// ---------------------------------------------------------------------------

bool TWaveMixer::EngineEnter() const { return !FParentXAudio2Manager || FParentXAudio2Manager->Enter(0); }
void TWaveMixer::EngineLeave() const {
    // Pairs with a successful EngineEnter. Without a parent manager entering succeeds without
    // taking a lock, so there is nothing to give back here.
    if (FParentXAudio2Manager) FParentXAudio2Manager->Leave();
}
bool TWaveMixer::EngineEnterForWriting() const {
    // The exclusive form, used where devices are opened or closed as a whole in DeInitialize and
    // CheckInitialize.
    return !FParentXAudio2Manager || FParentXAudio2Manager->EnterForWriting(0);
}
void TWaveMixer::EngineLeaveFromWriting() const {
    if (FParentXAudio2Manager) FParentXAudio2Manager->LeaveFromWriting();
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

bool TWaveMixer::LiveControlAllowed() {
    // Only a live mixer is tied to the audio engine's state. Any other may always run.
    if (!FLive) return true;
    const int64_t until = FKeepStoppedUntil.load();
    // A forced stop holds until its time has passed. The time is cleared only at the end, when the
    // other conditions are met too.
    if (until != 0 && NowMS() < until) return false;
    if (ApplicationIsShuttingDown.load()) return false;
    // Read atomically since this runs on several threads while the global pointer may change. It
    // is read once into a local, so the test and the call see the same pointer.
    TGlobalMediaManager* manager = std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).load();
    if (!manager || manager->StopAndReInitializeAudioEngine_ErrorCode() != 0) return false;
    if (FParentXAudio2Manager && FParentXAudio2Manager->AnyEngineOrVoiceError()) return false;
    // The time has passed: clear it, unless a stop set a new one meanwhile.
    int64_t expected = until;
    FKeepStoppedUntil.compare_exchange_strong(expected, 0);
    return true;
}

// Takes a request: it stores the wish in FStatus_Wanted and lets ApplyStatus move the players,
// whose real state is FStatus_Set. The two can differ, for instance when a start failed or the
// rate cannot be played.
void TWaveMixer::SetStatus(TMediaStatus Value) {
    // While control is withheld a request to pause or play becomes a stop and is not refused, so
    // the players cannot keep running.
    if (Value != msStopped && !LiveControlAllowed()) Value = msStopped;
    const TEngineRead engine(*this);
    if (!engine) return;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        // The mutex is recursive, so a call from within ApplyStatus on the same thread gets this
        // far. The flag turns it away, and the inner request is dropped, not queued.
        if (!FSetStatus_Rekursion) {
            FSetStatus_Rekursion = true;
            // Both have to match before the request is skipped. With the wish unchanged but the
            // players stopped, the same request tries the start again.
            if (Value != FStatus_Wanted.load() || Value != FStatus_Set.load()) {
                try {
                    if (FIsPlaybackRate_OK.load()) {
                        // Blocks prepared while paused before a reader came
                        // or had its media loaded (a project still opening)
                        // would start the show without that reader's sound:
                        // prepare them anew.
                        if (Value == msPlaying && FStatus_Set.load() == msPaused && FAudioStreamReaderManager &&
                            (FAudioStreamReaderManager->ReadersMade() != FReadersMadeWhenPrepared.load() ||
                             FAudioStreamReaderManager->ReadersLoaded() != FReadersLoadedWhenPrepared.load())) {
                            Log(FName + QStringLiteral(".SetStatus: readers came or loaded since the blocks were "
                                                       "prepared, preparing them again"));
                            // Stopping first makes the next call a start from stopped, which waits
                            // for the readers and prepares the blocks anew. Going straight from
                            // pause would play what is already prepared.
                            ApplyStatus(msStopped);
                        }
                        ApplyStatus(Value);
                        // A start that ended elsewhere is turned into a full stop, so no player is
                        // left half started.
                        if (Value == msPlaying && FStatus_Set.load() != msPlaying) {
                            Log(QStringLiteral("Starting playback failed -> Stop..."));
                            ApplyStatus(msStopped);
                        }
                    } else {
                        // At a rate the players cannot play no status reaches them and the
                        // position comes from the reference clock. Its base is set to now, so that
                        // CalcPlayPosition counts elapsed time from this request.
                        FCalcPlaypositionBaseOffsetTime.store(RefTime());
                    }
                } catch (...) {
                    // The flag has to be cleared on the way out, or each later SetStatus would be
                    // taken for a nested call and ignored.
                    FStatus_Wanted.store(Value);
                    FSetStatus_Rekursion = false;
                    throw;
                }
                // The wish is kept even when the start failed. SetPlayPosition and SetPlaybackRate
                // compare it with FStatus_Set later and try once more.
                FStatus_Wanted.store(Value);
            }
            FSetStatus_Rekursion = false;
        }
    }
}

// Moves the players to a status and leaves FStatus_Wanted alone, except when preparing them fails.
// This lets ApplySettings, SetPlayPosition and SetPlaybackRate stop for a moment and go back
// afterwards.
void TWaveMixer::ApplyStatus(TMediaStatus Value) {
    if (Value != msStopped && !LiveControlAllowed()) Value = msStopped;
    const TEngineRead engine(*this);
    if (!engine) return;
    // SetStatus already holds this mutex when it calls here, so it has to be a recursive one.
    const std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
    // Held to a transport on its own clock afresh: the players start at the
    // wanted rate.
    ResetHoldToTransport();
    if (FIsPlaybackRate_OK.load())
        for (auto& p : FWavePlayer)
            if (p->PlaybackRate() != FPlaybackRate_Set.load()) p->SetPlaybackRate(FPlaybackRate_Set.load());
    // Stands below the two steps above on purpose: the rate and the hold are put in order even
    // when the status stays the same.
    if (Value == FStatus_Set.load()) {
        return;
    }
    Log(FName + QStringLiteral(".SetStatus(") + MediaStatusName(Value) + QStringLiteral(")"));
    // UpdatePlayposition waits a further 500 ms past this time, so the players are first compared
    // about 2.5 seconds after the change.
    FNextSyncPlayersTime.store(NowMS() + 2000);
    // Keeps UpdatePlayposition and HoldToTransport from steering players that are just starting or
    // stopping. Each return below has to clear it, or both would stay off.
    FSetStatusInProgress.store(true);
    std::array<bool, PlayerCount> used{};
    int usedCount = 0;
    for (int p = 0; p < PlayerCount; ++p) {
        // Asked once and kept, so that the steps of a start treat the same set of players even if
        // a volume factor changes meanwhile.
        used[p] = IsUsedWavePlayer(p, false, false);
        usedCount += used[p] ? 1 : 0;
    }
    const TMediaStatus from = FStatus_Set.load();
    if (Value == msPlaying && from != msPlaying) {
        // UpdatePlayposition reads this count and skips the synchronisation when only one device
        // plays.
        FNumDevicesUsed.store(usedCount);
        if (usedCount == 0) {
            Log(FName + QStringLiteral(".SetStatus(") + MediaStatusName(Value) +
                QStringLiteral(") FAILED: No Audiodevices configured!"));
            FStatus_Set.store(msStopped);
            FSetStatusInProgress.store(false);
            return;
        }
        // A timer still running means RequestBufferUpdate reported changed content. This start
        // overtakes the delayed return to pause, so the timer is cleared and the players prepare
        // their blocks from scratch.
        if (FSwitchToOldStatusTime.load() != 0) {
            FSwitchToOldStatusTime.store(0);
            for (int p = 0; p < PlayerCount; ++p)
                if (used[p]) FWavePlayer[p]->SetNeedsFullPreparation(true);
        }
    }
    // All blocks together. Three blocks of 500 ms at 44100 Hz, stereo, 16 bits make 3 * 88200 =
    // 264600 bytes.
    FMinBytesInBuffer = FSettings.BlockAnzahl * FSettings.BlockSize;
    FMaxTimeForMixing.store(0);
    bool ok = true;
    // Passes a status to every used player and checks that it arrived. One failure clears ok;
    // without StopAtFirst the remaining players still get the status, and the end of ApplyStatus
    // takes them all down.
    const auto setUsed = [&](TMediaStatus S, bool StopAtFirst) {
        for (int p = 0; p < PlayerCount; ++p) {
            if (!used[p]) continue;
            FWavePlayer[p]->SetStatus(S);
            if (FWavePlayer[p]->Status() != S) {
                ok = false;
                if (StopAtFirst) return;
            }
        }
    };
    const auto deInitAll = [&] {
        for (int p = 0; p < PlayerCount; ++p)
            if (FWavePlayer[p]->Initialized()) FWavePlayer[p]->DeInitialize(p);
    };

    // A start from stopped: wait for the readers, open the devices, set the positions, then pause.
    // Playing also goes through the pause, so each used player has been given its first blocks
    // before any voice starts.
    if (from == msStopped && (Value == msPaused || Value == msPlaying)) {
        WaitForReadersLoaded();
        if (FAudioStreamReaderManager) {
            // Noted after the wait but before any block is prepared. A reader that comes in
            // between raises the count, and SetStatus sees the difference on the way from pause to
            // playing.
            FReadersMadeWhenPrepared.store(FAudioStreamReaderManager->ReadersMade());
            FReadersLoadedWhenPrepared.store(FAudioStreamReaderManager->ReadersLoaded());
        }
        InitializeToolsStructures(-1);
        // One device that opens is enough to get past this step. The pause that follows then asks
        // every used player for its status.
        ok = false;
        for (int p = 0; p < PlayerCount; ++p) {
            if (!used[p]) continue;
            if (FWavePlayer[p]->Initialized() ||
                FWavePlayer[p]->Initialize(p, DevNAMEForWavePlayerNr(p), DevIDForWavePlayerNr(p), FSettings.Channels,
                                           FSettings.SampleRate))
                ok = true;
        }
        // -1 keeps the position to play from and sets the players' counters and mix positions back
        // to it, before the first blocks are mixed.
        ResetPlayPosition(-1);
        if (!ok) {
            Log(FName +
                QStringLiteral(".Playback preparation FAILED(Initialization) -> DeInitialzing sound-devices..."));
            // Here the wish is dropped as well, so nothing later takes the mixer for one that
            // should be running.
            deInitAll();
            FStatus_Set.store(msStopped);
            FStatus_Wanted.store(msStopped);
            FSetStatusInProgress.store(false);
            return;
        }
        setUsed(msPaused, false);
        // Only a start waits for the players' threads to take up their first
        // blocks; a pause leaves them to it (a start from the pause waits for
        // the blocks to be prepared).
        if (ok && Value == msPlaying)
            for (int p = 0; p < PlayerCount; ++p)
                if (used[p]) FWavePlayer[p]->WaitForBuffersPreparing(5000);
        if (ok && Value == msPlaying) setUsed(msPlaying, false);
    } else if (from == msPaused && Value == msStopped) {
        StopStep();
    } else if (from == msPaused && Value == msPlaying) {
        // The blocks were begun when the mixer was paused. All used players are waited for before
        // the first one starts, otherwise a player with ready blocks would run ahead of the
        // others.
        for (int p = 0; p < PlayerCount; ++p)
            if (used[p]) FWavePlayer[p]->WaitForBuffersPrepared(5000);
        setUsed(msPlaying, false);
    } else if (from == msPlaying && Value == msStopped) {
        StopStep();
    } else if (from == msPlaying && Value == msPaused) {
        // Ends at the first player that does not pause, since the failure branch below takes all
        // of them down anyway.
        setUsed(msPaused, true);
    }

    if (ok) {
        // Set only after every player has followed. Until then other threads see the old status,
        // together with FSetStatusInProgress.
        FStatus_Set.store(Value);
    } else {
        Log(FName +
            QStringLiteral(".Playback preparation FAILED(status assignment) -> DeInitialzing waveplayer(s)..."));
        deInitAll();
        FStatus_Set.store(msStopped);
        FStatus_Wanted.store(msStopped);
    }
    FSetStatusInProgress.store(false);
    // Wanted but not playing, as after a stop for a seek: the reference clock's base moves to now,
    // so this pause is not counted as played time.
    if (FStatus_Wanted.load() == msPlaying && FStatus_Set.load() != msPlaying)
        FCalcPlaypositionBaseOffsetTime.store(RefTime());
}

void TWaveMixer::WaitForReadersLoaded() {
    // The first blocks are prepared now: a reader whose media are still
    // opening (a project just opened) would be missing from them, and its
    // sound from the show's start. A reader that takes longer than the
    // bound starts late; the show does not wait on it.
    if (!FAudioStreamReaderManager || !AnyReaderStillLoading()) return;
    // Runs while ApplyStatus holds the status lock, so another thread's SetStatus waits for up to
    // these 5 seconds too.
    const int64_t start = NowMS();
    bool loading = true;
    // The end of the mixer or of the program breaks the wait off early, so closing does not have
    // to sit out the full time.
    while (loading && NowMS() - start < cReadersLoadWaitMS && !FTerminated.load() &&
           !ApplicationIsShuttingDown.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // On the main thread this loop holds up the message handling, so due redraws are made from
        // here and the windows do not look frozen.
        if (IsMainThread()) CallIfSet(WindowLayerServices().RedrawWindowsIfDue);
        loading = AnyReaderStillLoading();
    }
    Log(FName + QStringLiteral(".SetStatus: waited ") + MSToTimeStr(NowMS() - start) +
        (loading ? QStringLiteral(" for stream readers still opening their media, starting without them")
                 : QStringLiteral(" for stream readers to open their media")));
}

void TWaveMixer::StopStep() {
    // Stays set for the whole stop and is reset on both ways out. Left set after an exception, it
    // would go on announcing a request that is over.
    FNewRequestWaitingEvent.Set();
    try {
        // Read before the players stop, because the position is the start point plus what they
        // have played, and that count is set back afterwards.
        const int64_t pos = CalcPlayPosition();
        for (int p = 0; p < PlayerCount; ++p)
            if (IsUsedWavePlayer(p, false, false)) FWavePlayer[p]->SetStatus(msStopped);
        FStatus_Set.store(msStopped);
        // What was reached becomes the new start point, so the next start goes on from where the
        // sound stopped.
        ResetPlayPosition(pos);
    } catch (...) {
        FNewRequestWaitingEvent.Reset();
        throw;
    }
    FNewRequestWaitingEvent.Reset();
}

bool TWaveMixer::StatusStoppedAndStable() const {
    // A stop made by RequestBufferUpdate has a timer that will end it, so it does not count as
    // stable.
    return FStatus_Wanted.load() == msStopped && FStatus_Set.load() == msStopped && FSwitchToOldStatusTime.load() == 0;
}

// Carries out on idle passes what other places could only ask for. A finished or forced stop and a
// clock without sound come before the delayed return, so the timer cannot start a mixer that has
// to stay stopped.
void TWaveMixer::IdleAction(int64_t /*IdleTime*/) {
    try {
        // A settings write the engine lock refused earlier.
        std::optional<TWaveMixerSettings> pending;
        {
            std::lock_guard<std::mutex> lock(FPendingSettingsLock);
            // Copied so that ApplySettings, which takes the engine and status locks and may wait
            // for blocks, runs without this lock held.
            pending = FPendingSettings;
        }
        if (pending && ApplySettings(*pending)) {
            std::lock_guard<std::mutex> lock(FPendingSettingsLock);
            // SetSettings may have stored a newer record while this one was being applied. Only
            // the record just applied is removed, a newer one waits for the next pass.
            if (FPendingSettings && *FPendingSettings == *pending) FPendingSettings.reset();
            Log(FName + QStringLiteral(".Settings: applied after the audio engine became free"));
        }

        if (FIsFinishedEvent.IsSet()) {
            if (FStatus_Wanted.load() != msStopped) SetStatus(msStopped);
            return;
        }
        // The exchange takes the request and clears it in one step, so a request made right after
        // it is kept for the next pass.
        if (FForceStatus_msStopped.exchange(false)) {
            SetStatus(msStopped);
            return;
        }
        TGlobalMediaManager* manager = GlobalMediaManager;
        // The show then runs on the PC clock without sound, so the mixer is kept stopped for as
        // long as that lasts.
        if (manager && manager->SyncToPCClockNoAudio()) {
            if (FStatus_Wanted.load() != msStopped) SetStatus(msStopped);
            return;
        }
        const int64_t timer = FSwitchToOldStatusTime.load();
        if (timer != 0) {
            // The return is meant for a paused timeline only. If it plays or is stopped by now,
            // its own status request has settled the matter and the timer is dropped.
            if (!manager || manager->Status() != msPaused) {
                FSwitchToOldStatusTime.store(0);
            } else if (NowMS() >= timer) {
                FSwitchToOldStatusTime.store(0);
                if (manager->Status() != FStatus_Wanted.load()) SetStatus(manager->Status());
            }
        }
    } catch (...) {
        // Nothing may escape from an idle pass. The failure is logged, and the next pass runs as
        // usual.
        Log(QStringLiteral("TWaveMixer.IdleAction exception: ") + ExceptionText(std::current_exception()));
    }
}

// Must mirror IdleAction: a new reason to act there needs its test here, or the passes may pause
// while work is waiting.
bool TWaveMixer::IdlePassesMayWait() const {
    // What IdleAction acts on: a settings write still to make, a finished or
    // forced stop, the clock running without sound, a status to switch back.
    {
        std::lock_guard<std::mutex> lock(FPendingSettingsLock);
        if (FPendingSettings) return false;
    }
    if (FIsFinishedEvent.IsSet() || FForceStatus_msStopped.load() || FSwitchToOldStatusTime.load() != 0) return false;
    const TGlobalMediaManager* manager = GlobalMediaManager;
    return !manager || !manager->SyncToPCClockNoAudio() || FStatus_Wanted.load() == msStopped;
}

// Has the prepared blocks made again after the content changed. The mixer stops at once and
// returns to pause only when no request has come for a second: with requests at 0, 300 and 600 ms
// the return is due at 1600 ms, so a run of edits costs one preparation.
void TWaveMixer::RequestBufferUpdate(bool Forced) {
    if (GlobalWaveMixer.load() != this || !IsMainThread() || ApplicationIsShuttingDown.load()) return;
    // An unforced request matters only in pause, where blocks of the old content lie ready.
    if (!Forced && (!GlobalMediaManager || GlobalMediaManager->Status() != msPaused)) return;
    if (FStatus_Wanted.load() != msStopped) SetStatus(msStopped);
    UpdateSwitchToOldStatusTimer();
}

void TWaveMixer::UpdateSwitchToOldStatusTimer() { FSwitchToOldStatusTime.store(NowMS() + 1000); }

// ---------------------------------------------------------------------------
// Positions
// ---------------------------------------------------------------------------

bool TWaveMixer::ResetMixerPositions(int AWavePlayerNr) {
    std::lock_guard<std::recursive_mutex> lock(CS_PlayPosition);
    for (int p = 0; p < PlayerCount; ++p) {
        if (AWavePlayerNr >= 0 && p != AWavePlayerNr) continue;
        // Mixing starts again at the position to play from while the player's own count goes to 0.
        // Both belong together, as CalcPlayPosition adds that count to the same start point.
        FMixPosition[p].exchange(FPlayFromPosition.load());
        FWavePlayer[p]->PlayPositionRESET(0);
    }
    return false;
}

bool TWaveMixer::ResetPlayPosition(int64_t NewPlayPosition) {
    {
        std::lock_guard<std::recursive_mutex> lock(CS_PlayPosition);
        // A negative position stands for the present start point, so -1 rewinds to where the last
        // start began.
        FPlayPosition.exchange(NewPlayPosition < 0 ? FPlayFromPosition.load() : NewPlayPosition);
        FPlayFromPosition.store(FPlayPosition.load());
        FStreamsUpdateAskedAt.store(FPlayFromPosition.load());
        FCalcPlaypositionBaseOffsetTime.store(RefTime());
        // Takes the same recursive lock again, so start point, clock base and player counters
        // change as one step for everyone who holds it.
        ResetMixerPositions(-1);
    }
    Log(QStringLiteral("TWaveMixer[") + FName + QStringLiteral("].ResetPlayPosition(") + PositionText(NewPlayPosition) +
        QStringLiteral(")"));
    return false;
}

// A seek: stop the players, set the new start point, ask the streams to follow and start again if
// that is still wanted.
void TWaveMixer::SetPlayPosition(int64_t Value) {
    {
        std::lock_guard<std::recursive_mutex> lock(CS_PlayPosition);
        // A seek that comes out of a running one on the same thread is dropped; the outer one
        // finishes with its own position.
        if (SetPlayPosition_Rekursion) return;
        SetPlayPosition_Rekursion = true;
        const int64_t v = std::clamp<int64_t>(Value, 0, cMaxPlayPosition);
        try {
            if (FIsPlaybackRate_OK.load()) {
                try {
                    // Goes through ApplyStatus so that the wanted status stays as it was. The end
                    // of this method needs it to start again.
                    if (FStatus_Set.load() != msStopped) ApplyStatus(msStopped);
                    ResetPlayPosition(v);
                    for (int p = 0; p < PlayerCount; ++p)
                        if (IsUsedWavePlayer(p, true, false)) FWavePlayer[p]->PlayPositionRESET(0);
                } catch (...) {
                    // The streams are asked to update even when the seek failed, as the position
                    // may have moved already.
                    ForceStreamsUpdate(false);
                    throw;
                }
                ForceStreamsUpdate(false);
            } else {
                ResetPlayPosition(v);
            }
        } catch (...) {
            SetPlayPosition_Rekursion = false;
            throw;
        }
        SetPlayPosition_Rekursion = false;
    }
    // The restart comes after the position lock is released, because a start can wait for seconds
    // for readers and blocks.
    const TMediaStatus wanted = FStatus_Wanted.load();
    if ((wanted == msPaused || wanted == msPlaying) && wanted != FStatus_Set.load() && FIsPlaybackRate_OK.load() &&
        LiveControlAllowed())
        ApplyStatus(wanted);
}

int64_t TWaveMixer::GetPlayPosition() {
    std::unique_lock<std::recursive_mutex> lock(CS_PlayPosition, std::try_to_lock);
    // Does not wait: if another thread is changing the position, the last known one is returned,
    // so a display asking often is never held up by a seek.
    if (!lock.owns_lock()) return FPlayPosition.load();
    return CalcPlayPosition();
}

// Two sources: at a rate the players can play it is what the first running player has put out,
// otherwise the reference clock times the wanted rate. The result is also stored in FPlayPosition
// for callers that cannot get the lock.
int64_t TWaveMixer::CalcPlayPosition() {
    if (!LiveControlAllowed()) return FPlayPosition.load();
    if (FIsPlaybackRate_OK.load()) {
        for (int p = 0; p < PlayerCount; ++p) {
            if (!IsUsedWavePlayer(p, true, false)) continue;
            // An example: 22050 samples played at 44100 Hz are 5,000,000. From a start at
            // 100,000,000 that gives 105,000,000 forwards and 95,000,000 backwards.
            const int64_t played = SampleToPosition(FWavePlayer[p]->PlayPosition(), 0);
            const int64_t pos =
                FIsPlayIngForwards.load() ? FPlayFromPosition.load() + played : FPlayFromPosition.load() - played;
            FPlayPosition.exchange(pos);
            return pos;
        }
        // With no player up nothing moves, so the last position stands.
        return FPlayPosition.load();
    }
    if (FStatus_Wanted.load() == msPlaying) {
        // Held at 0 or above, so a base time slightly ahead of the clock cannot move the position
        // the wrong way.
        const int64_t elapsed = std::max<int64_t>(0, RefTime() - FCalcPlaypositionBaseOffsetTime.load());
        // The sign of the rate gives the direction here: 10,000,000 elapsed at a wanted rate of 4
        // move the position on by 40,000,000, at -4 back by as much.
        const auto pos = static_cast<int64_t>(
            std::trunc(static_cast<double>(FPlayFromPosition.load()) + elapsed * FPlaybackRate_Wanted.load()));
        FPlayPosition.exchange(pos);
        return pos;
    }
    // While not playing the base follows each call, so that time spent stopped or paused is not
    // counted later.
    FCalcPlaypositionBaseOffsetTime.store(RefTime());
    return FPlayPosition.load();
}

int64_t TWaveMixer::MixPosition() const {
    // The first running player speaks for all, as in CalcPlayPosition. Without one the result is
    // 0, which is also a valid position.
    for (int p = 0; p < PlayerCount; ++p)
        if (IsUsedWavePlayer(p, true, false)) return FMixPosition[p].load();
    return 0;
}

int64_t TWaveMixer::SamplePosDeltaToMainPlayer(int Index) const {
    return Index >= 0 && Index < PlayerCount ? FSamplePosDeltaToMainPlayer[Index].load() : 0;
}

// ---------------------------------------------------------------------------
// Rate
// ---------------------------------------------------------------------------

bool TWaveMixer::CheckPlaybackRate(double& aPlaybackRate, bool CheckOnly) const {
    // Without a running player the answer is false and the rate is left untouched.
    for (int p = 0; p < PlayerCount; ++p)
        if (IsUsedWavePlayer(p, true, false)) return TXAudio2WavePlayer::CheckPlaybackRate(aPlaybackRate, CheckOnly);
    return false;
}

void TWaveMixer::SetPlaybackRate(double Value) {
    if (Value == FPlaybackRate_Wanted.load()) return;
    const TEngineRead engine(*this);
    if (!engine) return;
    if (Value != FPlaybackRate_Wanted.load()) {
        double set = Value;
        // The check gets its own copy by reference. The players run at that value, while
        // FPlaybackRate_Wanted keeps the number asked for.
        const bool ok = TXAudio2WavePlayer::CheckPlaybackRate(set, false);
        FPlaybackRate_Set.store(set);
        const bool wasOk = FIsPlaybackRate_OK.load();
        // Only a change of direction or a step into or out of the range the players can play needs
        // a stop. Any other change goes to the running players below.
        if (FStatus_Set.load() != msStopped && ((Value >= 0) != FIsPlayIngForwards.load() || !ok || !wasOk))
            ApplyStatus(msStopped);
        {
            std::lock_guard<std::recursive_mutex> lock(CS_PlayPosition);
            if (!wasOk) {
                // The position ran on the reference clock at the old rate:
                // continue from where it is now, at the new rate.
                const int64_t pos = CalcPlayPosition();
                FPlayPosition.exchange(pos);
                FPlayFromPosition.store(pos);
                FCalcPlaypositionBaseOffsetTime.store(RefTime());
            }
            // Stored after the position was calculated, since CalcPlayPosition uses the old rate
            // and the old choice of clock.
            FPlaybackRate_Wanted.store(Value);
            FIsPlayIngForwards.store(Value >= 0);
            FIsPlaybackRate_OK.store(ok);
        }
        if (ok) {
            for (auto& p : FWavePlayer) p->SetPlaybackRate(set);
            // Coming back into the playable range, the players are still stopped while the wish
            // may be to play. This starts them again from the position kept above.
            if (FStatus_Wanted.load() != FStatus_Set.load()) ApplyStatus(FStatus_Wanted.load());
        }
    }
}

// ---------------------------------------------------------------------------
// Position of the sound card and player synchronisation
// ---------------------------------------------------------------------------

int64_t TWaveMixer::UpdatePlayposition(bool /*Forced*/) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (FTerminated.load() || !LiveControlAllowed() || !manager ||
        manager->StopAndReInitializeAudioEngine_ErrorCode() != 0 ||
        (FParentXAudio2Manager && FParentXAudio2Manager->AnyEngineOrVoiceError()))
        return FPlayPosition.load();
    const int64_t result = CalcPlayPosition();
    // The position is returned in any case. What follows only keeps several devices together, and
    // one device has nothing to be compared with.
    if (FNumDevicesUsed.load() <= 1 || FSetStatusInProgress.load()) return result;

    // The first running player leads and the later ones are steered towards it. It is also the
    // player CalcPlayPosition reads, so the reported position and the reference are the same.
    int m = -1;
    for (int p = 0; p < PlayerCount; ++p) {
        if (IsUsedWavePlayer(p, true, false)) {
            m = p;
            break;
        }
        FSamplePosDeltaToMainPlayer[p].store(0);
        FSamplePosDeltaToMainPlayer_Last[p] = 0;
    }
    if (m < 0) return result;
    // The lock is shared by all mixers. If another thread is already synchronising, this call just
    // returns the position and leaves the work to a later one.
    std::unique_lock<std::mutex> sync(PlayerSyncLock, std::try_to_lock);
    if (!sync.owns_lock()) return result;
    const int64_t now = NowMS();
    // Only a synchronisation that ran is stamped: the position is asked for
    // far more often than every 500 ms, and stamping each request would
    // hold the next synchronisation off for ever.
    const auto done = [&] { LastPlayerSyncTime.store(NowMS()); };
    if (now - LastPlayerSyncTime.load() < 500) return result;
    if (FStatus_Wanted.load() != msPlaying || FStatus_Set.load() != msPlaying) {
        // Moved on as long as nothing plays, so the players have their time to settle after each
        // start.
        FNextSyncPlayersTime.store(now + 2000);
        return result;
    }
    if (now - FNextSyncPlayersTime.load() < 500) return result;
    try {
        const double W = FPlaybackRate_Wanted.load();
        TXAudio2WavePlayer* master = FWavePlayer[m].get();
        // Read once, so that every other player is compared with the same master position.
        const int64_t masterPos = master->PlayPosition();
        FPlaybackrateAdjusted_Last[m] = 0;
        FSamplePosDeltaToMainPlayer[m].store(0);
        FSamplePosDeltaToMainPlayer_Last[m] = 0;
        for (int j = m + 1; j < PlayerCount; ++j) {
            TXAudio2WavePlayer* pj = FWavePlayer[j].get();
            if (IsUsedWavePlayer(j, true, false) && !pj->Terminated() && pj->Status() == msPlaying) {
                const double before = pj->PlaybackRate();
                FPlaybackrateAdjusted_Last[j] = before;
                FSamplePosDeltaToMainPlayer_Last[j] = FSamplePosDeltaToMainPlayer[j].load();
                // Scaled by the player's rate and cut to whole samples: at rate 1 a player at
                // 480600 against a master at 480000 gives 600, and it is slowed down by the factor
                // 1.05.
                const auto delta =
                    static_cast<int64_t>(std::trunc((pj->PlayPosition() - masterPos) * std::fabs(before)));
                FSamplePosDeltaToMainPlayer[j].store(delta);
                pj->SetPlaybackRate(WaveMixerSyncRate(delta, W, master->PlaybackRate()));
                // Logs only a rate that really changed, so players that stay in step do not fill
                // the log every half second.
                if (pj->PlaybackRate() != before)
                    Log(QStringLiteral("Syncing Player[") + WavePlayerLetter(j) + QStringLiteral("] to Player[") +
                        WavePlayerLetter(m) + QStringLiteral("]") +
                        (std::llabs(delta) <= 10 ? QStringLiteral(" OK ") : QStringLiteral(" by ")) +
                        FloatToStrTrim(static_cast<float>(W != 0 ? pj->PlaybackRate() / W : 0.0), true, 7, false) +
                        QStringLiteral("  (Delta: ") + IntToStrDots(delta) + QStringLiteral("samples)"));
            } else {
                // A player that does not take part shows 0 and not its last distance.
                FPlaybackrateAdjusted_Last[j] = 0;
                FSamplePosDeltaToMainPlayer[j].store(0);
                FSamplePosDeltaToMainPlayer_Last[j] = 0;
            }
        }
    } catch (...) {
        // The time is stamped on failure too, so an error that persists comes up at the sync
        // interval and not with every request for the position.
        FNextSyncPlayersTime.store(NowMS());
        done();
        throw;
    }
    FNextSyncPlayersTime.store(NowMS());
    done();
    return result;
}

// A sound card's clock runs a little fast or slow against the PC clock (and
// so against a transport that follows it or a linked server): left alone,
// what is heard drifts off by a second or more over a long show. The master
// player's rate is steered by a proportional-integral loop on the distance,
// so the card's own rate error is taken up by the integral and the distance
// stays within cHoldBound; from further off than cHoldJump (a stall, a busy
// machine whose card ran dry) the blocks mixed from now on go on at the
// transport's position, and the loop's integral is left as it was.
void TWaveMixer::HoldToTransport(int64_t Position) {
    // Steers only a mixer that plays steadily. During a change of status, or at a rate run on the
    // reference clock, the master's count says nothing about the transport.
    if (FTerminated.load() || !LiveControlAllowed() || FSetStatusInProgress.load() ||
        FStatus_Wanted.load() != msPlaying || FStatus_Set.load() != msPlaying || !FIsPlaybackRate_OK.load())
        return;
    std::unique_lock<std::mutex> hold(FHoldLock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    constexpr int64_t cPeriodMS = 100;
    const int64_t now = NowMS();
    // Callers may come as often as they like: one pass per 100 ms is made, which is also the time
    // step the integral below counts with.
    if (now < FHoldNextTime) return;
    FHoldNextTime = now + cPeriodMS;
    const int m = WavePlayerNrMaster();
    if (m < 0 || m >= PlayerCount) return;
    TXAudio2WavePlayer* master = FWavePlayer[m].get();
    if (master->Terminated() || master->Status() != msPlaying) return;
    // Only tried, never waited for. SetPlayPosition can hold this lock while ApplyStatus waits for
    // FHoldLock in ResetHoldToTransport, and waiting here with FHoldLock held would block both
    // threads for good.
    std::unique_lock<std::recursive_mutex> position(CS_PlayPosition, std::try_to_lock);
    if (!position.owns_lock()) return;
    const double W = FPlaybackRate_Wanted.load();
    const bool forwards = FIsPlayIngForwards.load();
    // What the voice has played, read from it: the players' own position is
    // extrapolated between their blocks and would steer by its own jitter.
    const int64_t samples = master->SamplesPlayedNow();
    // A negative count is no reading, so this pass is left out.
    if (samples < 0) return;
    const int64_t played = SampleToPosition(samples, 0);
    const int64_t heard = forwards ? FPlayFromPosition.load() + played : FPlayFromPosition.load() - played;
    // Positive: what is heard lies behind the transport.
    const int64_t delta = (Position - heard) * (forwards ? 1 : -1);
    if (std::llabs(delta) > cHoldJump) {
        // The mix position and, below, the start point move by the same amount, so blocks mixed
        // from now on and the reported position stay matched.
        for (int p = 0; p < PlayerCount; ++p)
            if (IsUsedWavePlayer(p, true, false)) FMixPosition[p].fetch_add(forwards ? delta : -delta);
        // An example backwards: transport at 50,000,000, heard at 70,000,000. The sound is behind,
        // delta is +20,000,000, and the start point moves by -20,000,000, which is the way
        // playback runs.
        FPlayFromPosition.fetch_add(forwards ? delta : -delta);
        FPlayPosition.fetch_add(forwards ? delta : -delta);
        FHoldJumps.fetch_add(1);
        // What is queued plays out before the next look.
        FHoldNextTime = now + int64_t(std::max(1, FSettings.BlockAnzahl)) * std::max(1, FSettings.BlockSizeMS);
        Log(FName + QStringLiteral(".HoldToTransport: heard %1 ms %2 the transport, going on at its position")
                        .arg(std::llabs(delta) / 10000)
                        .arg(delta > 0 ? QStringLiteral("behind") : QStringLiteral("ahead of")));
        return;
    }
    // Device data in the lowest bit survive only a voice that plays its
    // samples unresampled: then only a stall is caught up with.
    if (FEncodeToLastBit.load()) return;
    // Seconds off; the loop gains per second.
    const double error = double(delta) / 10000000.0;
    // Critically damped (settled within about eight seconds), gentle enough
    // that the estimate's few milliseconds of jitter move the pitch by less
    // than a tenth of a percent.
    constexpr double cProportional = 1.0, cIntegral = 0.25, cMaxIntegral = 0.03, cMaxCorrection = 0.05;
    // At 0.02 seconds behind, each pass adds 0.25 * 0.02 * 0.1 = 0.0005. The limit of 0.03 keeps a
    // long disturbance from building up a correction that would take as long to run down again.
    FHoldIntegral = std::clamp(FHoldIntegral + cIntegral * error * (cPeriodMS / 1000.0), -cMaxIntegral, cMaxIntegral);
    // For that first pass with an empty integral this is 0.02 + 0.0005 = 0.0205, so the player
    // runs about two percent faster. Never more than five percent either way.
    const double correction = std::clamp(cProportional * error + FHoldIntegral, -cMaxCorrection, cMaxCorrection);
    // Scales W and does not add to it, so when W is negative a player that is behind also gets
    // faster in its own direction.
    const double rate = W * (1.0 + correction);
    // Differences below a hundred-thousandth of the wanted rate are not passed on, which spares
    // the voice a new rate on nearly every pass.
    if (std::abs(master->PlaybackRate() - rate) > std::abs(W) * 1e-5) master->SetPlaybackRate(rate);
    const bool off = std::llabs(delta) > cHoldBound;
    // One line when the distance leaves the bound; coming back only clears the flag. A long
    // correction is therefore logged once.
    if (off != FHoldLoggedOff) {
        FHoldLoggedOff = off;
        if (off)
            Log(FName + QStringLiteral(".HoldToTransport: heard %1 ms %2 the transport, steering back")
                            .arg(std::llabs(delta) / 10000)
                            .arg(delta > 0 ? QStringLiteral("behind") : QStringLiteral("ahead of")));
    }
}

void TWaveMixer::ResetHoldToTransport() {
    // Waits for a pass of HoldToTransport in progress, so that pass cannot set a steered rate
    // after ApplyStatus has put the wanted one back.
    std::lock_guard<std::mutex> hold(FHoldLock);
    // The integral is the card's own rate error: it is kept for the next
    // start.
    FHoldLoggedOff = false;
    // Players that start need their first blocks before they are compared.
    FHoldNextTime = NowMS() + 500;
}

// ---------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------

void TWaveMixer::DeInitialize() {
    // SetStatus and ApplyStatus below take a read lock of their own while this write lock is held,
    // so the engine's lock has to let its own writer in again; refused, they would return without
    // stopping anything.
    const TEngineWrite engine(*this);
    if (!engine) return;
    if (!FDeInitialize_Rekursion) {
        FDeInitialize_Rekursion = true;
        {
            std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
            // SetStatus also withdraws the wish to play. The second test catches players still
            // running although a stop was already the wish.
            if (FStatus_Wanted.load() != msStopped) SetStatus(msStopped);
            if (FStatus_Set.load() != msStopped) ApplyStatus(msStopped);
            for (int p = 0; p < PlayerCount; ++p) {
                // The description is logged before the player is taken down, while it still has
                // the device to describe.
                if (!FWavePlayer[p]->Initialized()) continue;
                Log(QStringLiteral("TWaveMixer.DeInitialize(Player[") + QString::number(p) + QStringLiteral("]: ") +
                    FWavePlayer[p]->Actual_DevDescr() + QStringLiteral(")"));
                FWavePlayer[p]->DeInitialize(-1);
            }
        }
        FDeInitialize_Rekursion = false;
    }
}

// Opens the device of every configured player ahead of a start and closes the rest. True means at
// least one is up; no status is changed.
bool TWaveMixer::CheckInitialize() {
    const TEngineWrite engine(*this);
    if (!engine) return false;
    bool result = false;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        for (int p = 0; p < PlayerCount; ++p) {
            TXAudio2WavePlayer* player = FWavePlayer[p].get();
            // The volume factor is ignored here, so a player switched off by a factor of 0 gets
            // its device as well.
            if (IsUsedWavePlayer(p, false, true)) {
                if (player->Initialized() || player->Initialize(p, DevNAMEForWavePlayerNr(p), DevIDForWavePlayerNr(p),
                                                                FSettings.Channels, FSettings.SampleRate))
                    result = true;
            } else {
                player->DeInitialize(-1);
            }
        }
    }
    return result;
}

void TWaveMixer::ResetDevices() {
    const TEngineRead engine(*this);
    if (!engine) return;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        // Only the devices are let go; wanted and set status stay as they are. The next start from
        // stopped opens the used players again.
        for (auto& p : FWavePlayer) p->DeInitialize(-1);
    }
}

void TWaveMixer::CalcGetPlayPositionFrequency() {
    if (FParentXAudio2Manager) FParentXAudio2Manager->CalcGetPlayPositionFrequency();
}
