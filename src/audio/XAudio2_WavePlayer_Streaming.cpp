// Waveplayer streaming: the worker thread, the fills, the voice callback,
// stop-and-flush and the status transitions.

#include "audio/XAudio2_Manager.h"
#include "audio/XAudio2_WavePlayer.h"
#include "audio/XAudio2_WavePlayer_Callback.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <unistd.h>

#include <pthread.h>
#include <sched.h>

namespace {

// Acts on threads under the default scheduling policy and leaves one that was given another policy
// as it is. On Linux nice() changes the calling thread alone, so a player thread that calls this
// gets ahead without the rest of the program moving with it.
void RaiseCurrentThreadPriority() {
    // Highest priority a normal user may take; a refusal leaves it as it is.
    sched_param param{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
    if (policy == SCHED_OTHER) {
        errno = 0;
        (void)nice(-5);
    }
}

// Called from the loops that wait on the worker or the voice. A main thread blocked in one of them
// would leave the windows unpainted for as long as the wait lasts; on other threads the call does
// nothing.
void RedrawIfMainThread() {
    if (IsMainThread()) CallIfSet(WindowLayerServices().RedrawWindowsIfDue);
}

}  // namespace

TXAudio2WavePlayerVoiceCallbackNative::TXAudio2WavePlayerVoiceCallbackNative(TXAudio2WavePlayer* Player)
    : Owner(Player) {
    // The entries are plain C function pointers, so the lambdas can't capture the player. They
    // reach it through the callback address they are handed, cast back to the enclosing structure.
    Callback.OnBufferEnd = [](FAudioVoiceCallback* cb, void* ctx) {
        reinterpret_cast<TXAudio2WavePlayerVoiceCallbackNative*>(cb)->Owner->OnBufferEnd(ctx);
    };
    Callback.OnVoiceError = [](FAudioVoiceCallback* cb, void* ctx, uint32_t error) {
        reinterpret_cast<TXAudio2WavePlayerVoiceCallbackNative*>(cb)->Owner->OnVoiceError(ctx, error);
    };
    // The constructor doesn't zero the table, so the callbacks without a use get an empty function
    // as well. An entry left out would hold an indeterminate pointer that the voice may call.
    Callback.OnBufferStart = [](FAudioVoiceCallback*, void*) {};
    Callback.OnLoopEnd = [](FAudioVoiceCallback*, void*) {};
    Callback.OnStreamEnd = [](FAudioVoiceCallback*) {};
    Callback.OnVoiceProcessingPassEnd = [](FAudioVoiceCallback*) {};
    Callback.OnVoiceProcessingPassStart = [](FAudioVoiceCallback*, uint32_t) {};
}

// ---------------------------------------------------------------------------
// Worker thread
// ---------------------------------------------------------------------------

bool TXAudio2WavePlayer::FillAllowed() {
    // Asked again between the stages of a fill, because a flush, a shutdown or a new mixer request
    // can come from another thread while the fill callback is mixing. The status is not part of
    // the answer: callers that depend on playing or paused test FStatus themselves.
    return FInitialized.load() && !ApplicationFormClosed.load() && !FIsDeInitializing.load() &&
           !FIsFlushingSourceBuffer.load() &&
           !(FAssignedWaveMixer && FAssignedWaveMixer->NewRequestWaiting(UsedByWavePlayerNr()));
}

// Marks the worker as resting. Prepared also releases whoever waits in WaitForBuffersPrepared; it
// is passed as true on the ways out that fill nothing further, after an exception and at the
// thread's end, so that no one sits there until the time-out. An ordinary pass sets that event
// itself when its blocks stand.
void TXAudio2WavePlayer::GoIdle(bool Prepared) {
    FBuffersPreparingEvent.Reset();
    if (Prepared) FBuffersPreparedEvent.Set();
    FExecuteThreadIdlingEvent.Set();
}

// Body of the worker thread: sleep on the request event, check that a fill makes sense in the
// present state, run one FillSoundBuffer pass, then publish the outcome through
// FNeedsFullPreparation and FBuffersPreparedEvent. The request is a flag and not a counter, so
// several requests made before the thread wakes give one pass.
void TXAudio2WavePlayer::Execute() {
    // Requests before the end of the start-up are dropped; the request of the
    // destructor ends the wait at once.
    while (!GlobalFinishedInitialization.load() && !FTerminated.load()) {
        // The end of the start-up is polled, so each wait is kept to 100 ms. Resetting first keeps
        // an early request from turning the loop into a busy one.
        FBufferNeedsPreparationNotifyEvent.Reset();
        FBufferNeedsPreparationNotifyEvent.Wait(100);
    }
    RegisterCurrentThreadName(QStringLiteral("ZEL XAudio2WavePlayer[") +
                              QString::number(FParentXAudio2Manager_PlayerIndex) + QStringLiteral("]"));
    if (GlobalSyncThreadAccessManager) GlobalSyncThreadAccessManager->AccessInit(this);
    RaiseCurrentThreadPriority();
    while (!FTerminated.load()) {
        try {
            GoIdle(false);
            bool filled = false;
            // Every request and the end of the player set the event: the idle
            // thread sleeps on it without a time-out.
            FBufferNeedsPreparationNotifyEvent.WaitUntilSet();
            {
                // Reset before the state is read and the fill runs. A request that arrives during
                // the pass then sets the event again and gets a pass of its own; reset afterwards,
                // it would be lost.
                FBufferNeedsPreparationNotifyEvent.Reset();
                const TMediaStatus status = FStatus.load();
                // A request that comes at the wrong moment is used up here and not kept for later.
                // Whoever flushes or changes the status therefore has to signal after that is
                // done, as PrepareAllAudioBuffers does: flush, status msPaused, then the event.
                if (!FInitialized.load() || FIsFlushingSourceBuffer.load() || FIsDeInitializing.load() ||
                    FTerminated.load() || ApplicationFormClosed.load() || (status != msPaused && status != msPlaying)) {
                    HintOutput(QStringLiteral("FillWaveData request ignored (wrong condition)..."));
                } else {
                    FExecuteThreadIdlingEvent.Reset();
                    // Refilling single blocks is meant for a playing voice, which hands them back
                    // one at a time. A request while paused prepares the whole ring anew.
                    if (!FNeedsFullPreparation.load() && FStatus.load() != msPlaying) FNeedsFullPreparation.store(true);
                    FBuffersPreparingEvent.Set();
                    filled = true;
                    try {
                        // The sign of the rate becomes the mixing direction: a rate of -1.5 mixes
                        // backwards, 1.5 forwards. The voice itself is given its rate separately,
                        // by ApplyPlaybackRate.
                        FillSoundBuffer(FNeedsFullPreparation.load(), FPlaybackRate.load() < 0);
                        {
                            // Without a mixer the fill callback alone decides; its
                            // complaints are logged by the fill pass.
                            const int nr = UsedByWavePlayerNr();
                            const bool verdict = !FAssignedWaveMixer || FAssignedWaveMixer->FillWaveDataSuccessfull(nr);
                            // FillSoundBuffer returns nothing, so the outcome is read from the
                            // mixer's flag for this player. While playing, an incomplete fill is
                            // accepted too, since stopping for it would be worse to hear than a
                            // gap; while paused there is time to try again.
                            if (verdict || FStatus.load() == msPlaying) {
                                // When a submission failed, the flag for a full preparation stays
                                // up and the waiters stay waiting, whatever the mixer says about
                                // the mixed data: the data may be fine, but the voice doesn't have
                                // it.
                                if (!FSubmitFailedInLastFill) {
                                    FNeedsFullPreparation.store(false);
                                    FBuffersPreparedEvent.Set();
                                }
                                if (!verdict)
                                    HintOutput(QStringLiteral("FillWaveData FAILED/incomplete while playing..."));
                            } else {
                                HintOutput(QStringLiteral("FillWaveData failed while paused -> Force retry..."));
                                // Sets the kind of the next pass. The request for it has already
                                // been made: a full fill that fails while paused sets the request
                                // event inside FillSoundBuffer.
                                FNeedsFullPreparation.store(true);
                            }
                        }
                    } catch (...) {
                        HintOutput(QStringLiteral("FillWaveData exception: ") +
                                   ExceptionText(std::current_exception()));
                    }
                }
            }
            if (!filled) GoIdle(false);
        } catch (...) {
            HintOutput(QStringLiteral("Execute exception: ") + ExceptionText(std::current_exception()));
            // The waiters are released below although nothing was prepared; this flag makes the
            // next request rebuild the ring instead of trusting what is queued.
            FNeedsFullPreparation.store(true);
            GoIdle(true);
        }
    }
    // Releases threads still waiting for buffers before the end is announced, as no further pass
    // will do it.
    GoIdle(true);
    FExecuteFinished_Event.Set();
    HintOutput(QStringLiteral("Execute finished"));
}

// Bounds the worker's self-made retries. With cMaxFailedFullFills at 10, failures 1 to 9 answer
// true, the tenth logs and answers false, and from the eleventh on it answers false without
// logging again. A full fill that ends well and SignalBufferNeedsToBePrepared both put the count
// back to 0.
bool TXAudio2WavePlayer::RetryAfterFailedSubmit() {
    const int failed = FFailedFullFills.fetch_add(1) + 1;
    if (failed < cMaxFailedFullFills) return true;
    if (failed == cMaxFailedFullFills)
        HintOutput(QStringLiteral("FillSoundBuffer: SubmitSourceBuffer keeps failing (") + QString::number(failed) +
                   QStringLiteral(" tries), waiting for the next request"));
    return false;
}

// Block is the 0-based index into the ring. The voice takes over the descriptor but not the audio
// data, so the block's memory must stay in place and unchanged until OnBufferEnd reports it.
uint32_t TXAudio2WavePlayer::SubmitBlock(FAudioSourceVoice* Voice, int Block) {
    const FAudioBuffer* buffer = &FXAudio2Buffer[static_cast<size_t>(Block)];
    std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
    if (SubmitSourceBufferHook) return SubmitSourceBufferHook(Voice, buffer);
    return FAudioSourceVoice_SubmitSourceBuffer(Voice, buffer, nullptr);
}

uint32_t TXAudio2WavePlayer::SubmitCountedBlock(FAudioSourceVoice* Voice, int Block) {
    bool noneQueued;
    {
        std::lock_guard<std::mutex> lock(CS_BufferQue);
        // Remembered for the way back. Example with an empty queue: the event is set and the count
        // 0; the count goes to 1 and the event is reset; if the submission fails, the count
        // returns to 0 and the event is set again, so a flush doesn't wait for a block the voice
        // never got.
        noneQueued = FBufferNoBuffersQueuedNotifyEvent.IsSet();
        FBufferNoBuffersQueuedNotifyEvent.Reset();
        FXAudio2BuffersInUse.fetch_add(1);
    }
    const uint32_t hr = SubmitBlock(Voice, Block);
    if (hr != 0) {
        std::lock_guard<std::mutex> lock(CS_BufferQue);
        // The lock was let go during the submission, and OnBufferEnd may have set the count to 0
        // in between; the result is held at 0 so that later counting starts right.
        if (FXAudio2BuffersInUse.fetch_sub(1) - 1 < 0) FXAudio2BuffersInUse.store(0);
        if (noneQueued) FBufferNoBuffersQueuedNotifyEvent.Set();
    }
    return hr;
}

// Hands out a copy made under the lock, or an empty function when no callback is set, so a caller
// has to test it before calling it.
TFillWaveDataBlockEvent TXAudio2WavePlayer::FillWaveDataBlockProc() const {
    std::lock_guard<std::mutex> lock(FFillWaveDataBlockProcLock);
    return EvFillWaveDataBlockProc ? *EvFillWaveDataBlockProc : TFillWaveDataBlockEvent();
}

void TXAudio2WavePlayer::SetFillWaveDataBlockProc(TFillWaveDataBlockEvent Proc) {
    // An empty Proc becomes a null pointer and not a pointer to an empty function. That is what
    // FillSoundBuffer's test for a missing callback relies on; calling an empty std::function
    // throws.
    auto next = Proc ? std::make_shared<const TFillWaveDataBlockEvent>(std::move(Proc)) : nullptr;
    std::lock_guard<std::mutex> lock(FFillWaveDataBlockProcLock);
    EvFillWaveDataBlockProc = std::move(next);
}

// Runs on the worker thread in one of two ways. Full stops the voice, mixes the whole ring with a
// single callback, queues the blocks in order and starts the voice again if the status is
// msPlaying. Otherwise it takes the blocks that have been played from the list and mixes and
// queues them one by one while the voice goes on. Success is reported through
// FSubmitFailedInLastFill, FNeedsFullPreparation and the mixer's own flag.
void TXAudio2WavePlayer::FillSoundBuffer(bool Full, bool MixInBackwards) {
    int added = 0;
    FSubmitFailedInLastFill = false;
    try {
        const int nr = UsedByWavePlayerNr();
        std::shared_ptr<const TFillWaveDataBlockEvent> fill;
        {
            std::lock_guard<std::mutex> lock(FFillWaveDataBlockProcLock);
            fill = EvFillWaveDataBlockProc;
        }
        if (!FInitialized.load() || FBlockAnzahl <= 0 || FBlockSize <= 0 || FIsFlushingSourceBuffer.load() ||
            FIsDeInitializing.load() || FStatus.load() == msStopped || !fill ||
            (FAssignedWaveMixer && FAssignedWaveMixer->NewRequestWaiting(nr)))
            return;
        // Clears the mixer's verdict before anything is mixed, so that what is read after the
        // callback, here and in Execute, belongs to this fill and not to an earlier one.
        if (FAssignedWaveMixer && nr >= 0) FAssignedWaveMixer->ResetFillWaveDataSuccessfull(nr);
        // Size of the whole ring in bytes: 3 blocks of 192000 bytes make 576000. A change of block
        // count or block size shows up here as a difference from the buffer in use.
        const int size = FBlockAnzahl * FBlockSize;
        if (FMixingBufferSize != size) {
            // The flush has to come before the new allocation, since blocks still queued point
            // into the memory that is about to be replaced.
            StopAndFlushSoundBuffers(QStringLiteral("FillSoundBuffer[BufferSize changed (") + QString::number(size) +
                                     QStringLiteral(")]"));
            std::lock_guard<std::mutex> lock(CS_BufferQue);
            AllocateBlocks();
            // The list lock is taken inside CS_BufferQue, in the same order as in OnBufferEnd.
            // Taken the other way round, the worker and the engine's thread could block each
            // other.
            std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
            FXAudio2BuffersToPrepareList.clear();
            for (int i = 1; i <= FBlockAnzahl; ++i) FXAudio2BuffersToPrepareList.push_back(i);
            // The new blocks hold no sound yet, so the whole ring must be mixed whichever way the
            // call was meant.
            Full = true;
        }
        bool ok = true;
        if (Full) {
            ++FNumBufferUpdateTrys;
            // After the flush the voice no longer reads the ring that the callback is about to
            // overwrite. False is passed because true would go through SetNeedsFullPreparation and
            // signal this same worker, which would then follow this full fill with another.
            StopAndFlushSoundBuffersAndPrepareToolsAndPeakData(false);
            bool complete = false;
            if (FillAllowed()) {
                TWaveBlockRequest request;
                // The ring is requested as one piece, so the factors keep their defaults of 0 to
                // 1, and the blocks submitted later are consecutive parts of one mix.
                request.Data = FMixingBuffer.get();
                request.Size = size;
                request.ResetMixPosition = true;
                request.LongTimeAvailable = true;
                request.Backwards = MixInBackwards;
                // The mark can be used once: it is read and cleared in one step, before the
                // callback may write anything. From then on the buffer counts as touched even if
                // the fill fails.
                request.DataSilent = FMixingBufferSilent.exchange(false);
                complete = (*fill)(request).Complete;
            }
            // An incomplete block is logged here and nothing more. Whether the ring is used is
            // decided by the mixer's verdict and the status further down.
            if (!complete) HintOutput(QStringLiteral("FillSoundBuffer[Full]: WaveDataBlock incomplete error"));
            // The callback may have taken long. If a flush or a new request came meanwhile, the
            // mixed data belongs to a position that may no longer be wanted and is not submitted.
            if (!FillAllowed()) {
                ok = false;
                HintOutput(QStringLiteral("FillSoundBuffer[Full, Playing]: Canceled by flushing"));
            } else {
                const bool verdict = !FAssignedWaveMixer || FAssignedWaveMixer->FillWaveDataSuccessfull(nr);
                if (verdict || FStatus.load() == msPlaying) {
                    // Provisional: the blocks are mixed but not yet submitted. A failed submission
                    // lowers the number to those the voice really took.
                    added = FBlockAnzahl;
                    HintOutput(QStringLiteral("FillSoundBuffer[Full]: Prepared ALL sound buffer(s) (") +
                               IntToStrDots(FBlockAnzahl) + QStringLiteral(" * ") + IntToStrDots(FBlockSize) +
                               QStringLiteral(" bytes)"));
                } else {
                    ok = false;
                    if (FStatus.load() == msPaused) {
                        StopAndFlushSoundBuffers(Name +
                                                 QStringLiteral(".FillSoundBuffer[Paused, Full]: Prepare ALL sound "
                                                                "buffer(s) FAILED"));
                        FNeedsFullPreparation.store(true);
                        // Asks for another pass at once, so a paused player goes on trying without
                        // anyone outside having to signal.
                        FBufferNeedsPreparationNotifyEvent.Set();
                    } else {
                        HintOutput(
                            QStringLiteral("FillSoundBuffer[Playing, Full]: Prepare ALL sound buffer(s) FAILED"));
                    }
                }
                // A last look before the queue is touched, since the mixer's verdict and the
                // paused branch above may have taken time.
                if (ok && !FillAllowed()) ok = false;
                if (ok) {
                    FAudioSourceVoice* voice = nullptr;
                    if (GetSourceVoice(voice, false)) {
                        {
                            std::lock_guard<std::mutex> lock(CS_BufferQue);
                            {
                                std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
                                // All blocks are about to be with the voice, so none may stay on
                                // the list: a block listed and queued at once could be mixed over
                                // while it is being played. OnBufferEnd puts each one back when it
                                // has been played.
                                FXAudio2BuffersToPrepareList.clear();
                            }
                            FXAudio2BuffersInUse.exchange(0);
                        }
                        // Submission order is playing order. The loop ends at the first failure,
                        // because queueing later blocks after it would leave a hole in the sound.
                        for (int i = 0; i < FBlockAnzahl; ++i) {
                            const uint32_t hr = SubmitCountedBlock(voice, i);
                            if (hr != 0) {
                                ok = false;
                                FSubmitFailedInLastFill = true;
                                // The blocks before the failing one were taken: a failure at index
                                // 1 of 3 gives added = 1.
                                added = i;
                                TXAudio2Manager::ResultCheck(hr, Name + QStringLiteral(".FillSoundBuffer[Full #") +
                                                                     QString::number(i) +
                                                                     QStringLiteral(", Playing].SubmitSourceBuffer()"));
                                break;
                            }
                        }
                        ReleaseSourceVoice(voice);
                    } else {
                        HintOutput(QStringLiteral("FillSoundBuffer[Full, Playing]: Canceled by flushing"));
                    }
                }
                if (ok) {
                    FAudioSourceVoice* voice = nullptr;
                    if (GetSourceVoice(voice, false)) {
                        FAudioVoiceState state{};
                        const bool stateOk = GetSourceVoiceState(voice, state, FAUDIO_VOICE_NOSAMPLESPLAYED);
                        // Restarts a voice that this fill's own flush stopped: the status stayed
                        // msPlaying, so SetStatus won't be called to do it. With the status
                        // msPaused the blocks just stay queued until SetStatus starts the voice.
                        // The queue is checked so that the voice doesn't start on nothing.
                        if (stateOk && FStatus.load() == msPlaying && !FSourceVoiceIsPlaying.load() &&
                            state.BuffersQueued > 0 && FillAllowed()) {
                            // The position counts on from now, not from when
                            // the player last stood still.
                            SetPlayPositionBase(-1, -1);
                            {
                                // The mark and the start share one lock because the flush's
                                // repeated stop tests the mark under it; apart, the flush could
                                // stop a voice that is just starting. Volume and rate are applied
                                // before the start, as a pause leaves the volume at 0.
                                std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                                FSourceVoiceIsPlaying.store(true);
                                ApplyVolume(voice);
                                ApplyPlaybackRate(voice);
                                FAudioSourceVoice_Start(voice, 0, FAUDIO_COMMIT_NOW);
                            }
                            if (VoiceStartedHook) VoiceStartedHook();
                            // Comes after FSourceVoiceIsPlaying is set, because VoiceRunning,
                            // which keeps the device's output awake, reads that flag.
                            WakeDeviceOutput();
                            SetPlayPositionBase(-1, -1);
                        }
                        ReleaseSourceVoice(voice);
                    }
                }
            }
            if (!ok) {
                // The next pass has to begin from an empty queue again. A fill that was cancelled
                // or incomplete asks for that pass without being counted; a failed submission uses
                // up one of the limited tries.
                FNeedsFullPreparation.store(true);
                // A submission that keeps failing ends the retries here; the
                // next outside request starts them again.
                if (!FSubmitFailedInLastFill || RetryAfterFailedSubmit()) FBufferNeedsPreparationNotifyEvent.Set();
            } else {
                FFailedFullFills = 0;
            }
        } else {
            FNeedsFullPreparation.store(false);
            FNumBufferUpdateTrys = 0;
            // Checked before every block, so a flush or a new mixer request is held up by one
            // block's mixing at the most.
            while (FillAllowed()) {
                int b = 0;
                {
                    std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
                    if (FXAudio2BuffersToPrepareList.empty()) break;
                    // The number is looked at but left on the list while the block is mixed. If
                    // the pass ends before the submission, the block is still known to be due.
                    b = FXAudio2BuffersToPrepareList.front();
                }
                // The list counts from 1, the ring from 0. With 3 blocks, the numbers 1 to 3 give
                // the indexes 0 to 2; a number outside that range is dropped, as it names no block
                // of the present ring.
                const int i = b - 1;
                if (i < 0 || i >= FBlockAnzahl) {
                    std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
                    FXAudio2BuffersToPrepareList.pop_front();
                    continue;
                }
                FAudioBuffer& buffer = FXAudio2Buffer[static_cast<size_t>(i)];
                TWaveBlockRequest request;
                // FAudio declares the data pointer const, but the memory is the player's own.
                // Writing to it is allowed here because a block on the list is not queued with the
                // voice.
                request.Data = const_cast<uint8_t*>(buffer.pAudioData);
                request.Size = static_cast<int>(buffer.AudioBytes);
                // Place of the block in the ring: index 1 of 3 gives about 0.33 to 0.67.
                request.StartFactor = static_cast<float>(i) / static_cast<float>(FBlockAnzahl);
                request.EndFactor = static_cast<float>(i + 1) / static_cast<float>(FBlockAnzahl);
                request.Backwards = MixInBackwards;
                // Once a block has been mixed, the next full fill must not tell the callback that
                // the ring is still silent.
                FMixingBufferSilent.store(false);
                const bool complete = (*fill)(request).Complete;
                // The block is submitted all the same. Leaving it out would shorten the queue and
                // bring the blocks out of their order.
                if (!complete)
                    HintOutput(QStringLiteral("FillSoundBuffer[") + QString::number(i) +
                               QStringLiteral(", Playing]: WaveDataBlock incomplete error"));
                bool submitted = false;
                FAudioSourceVoice* voice = nullptr;
                if (GetSourceVoice(voice, false)) {
                    // A flush waits until the voice has no buffers left; a block submitted now
                    // would go into the very queue it is emptying.
                    if (FIsFlushingSourceBuffer.load()) {
                        HintOutput(QStringLiteral("FillSoundBuffer[") + QString::number(i) +
                                   QStringLiteral(", Playing]: Canceled by flushing"));
                    } else {
                        // Off the list before the voice has it: its end puts it back.
                        bool taken = false;
                        {
                            std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
                            taken = !FXAudio2BuffersToPrepareList.empty() && FXAudio2BuffersToPrepareList.front() == b;
                            if (taken) FXAudio2BuffersToPrepareList.pop_front();
                        }
                        const uint32_t hr = SubmitCountedBlock(voice, i);
                        if (hr != 0) {
                            if (taken) {
                                std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
                                // The block goes back to the front, as it is the next one due in
                                // playing order. The search keeps the list free of duplicates,
                                // because the end of a buffer may have listed it again.
                                if (std::find(FXAudio2BuffersToPrepareList.begin(), FXAudio2BuffersToPrepareList.end(),
                                              b) == FXAudio2BuffersToPrepareList.end())
                                    FXAudio2BuffersToPrepareList.push_front(b);
                            }
                            TXAudio2Manager::ResultCheck(hr, Name + QStringLiteral(".FillSoundBuffer[") +
                                                                 QString::number(i) +
                                                                 QStringLiteral(", Playing].SubmitSourceBuffer()"));
                        } else {
                            submitted = true;
                        }
                    }
                    ReleaseSourceVoice(voice);
                } else {
                    HintOutput(QStringLiteral("FillSoundBuffer[") + QString::number(i) +
                               QStringLiteral(", Playing]: Canceled, GetSourceVoice(aXAudio2SourceVoice) failed"));
                }
                if (!submitted) {
                    // The block stays on the list; instead of taking it again at
                    // once (a submit that keeps failing would never end), leave
                    // the loop and let the next pass do a full fill.
                    FSubmitFailedInLastFill = true;
                    // Execute sees FSubmitFailedInLastFill and leaves this flag standing, which
                    // makes the next pass a full one. A missing voice or a flush that cut in ends
                    // here too and counts as a try like a refused submission.
                    FNeedsFullPreparation.store(true);
                    if (RetryAfterFailedSubmit()) FBufferNeedsPreparationNotifyEvent.Set();
                    break;
                }
                ++added;
            }
            // In steady playing one finished block brings one request and one refill, so a count
            // of 1 is not logged. A count of 0 or of 2 and more tells that the worker was called
            // for nothing or fell behind.
            if (added != 1 && !FIsFlushingSourceBuffer.load()) {
                HintOutput(QStringLiteral("Prepared ") + QString::number(added) + QStringLiteral(" sound buffer(s)"));
                FNumDataBlocksAddedAtLastCallOfFillSoundBuffer_Merker = added;
            }
        }
    } catch (...) {
        HintOutput(QStringLiteral("TXAudio2WavePlayer.FillSoundBuffer() exception: ") +
                   ExceptionText(std::current_exception()));
    }
    FNumDataBlocksAddedAtLastCallOfFillSoundBuffer = added;
}

// ---------------------------------------------------------------------------
// Voice callback
// ---------------------------------------------------------------------------

void TXAudio2WavePlayer::OnBufferEnd(void* pBufferContext) {
    // Called by the voice when it is done with a block, played or flushed. The block goes back on
    // the list, the position base is renewed and the worker is woken. The context holds the block
    // number itself, cast to a pointer; numbering from 1 keeps the first block apart from a null
    // context.
    if (!pBufferContext) return;
    try {
        // Taken before any lock, so that the time is that of the buffer's end and not of a wait
        // that followed it.
        const int64_t t = GlobalGetTickCount();
        {
            std::lock_guard<std::mutex> lock(CS_BufferQue);
            // Reaching 0 sets the event that StopAndFlushSoundBuffers waits on. A full fill sets
            // the count to 0 itself, so a late end could bring it to -1; it is put back to 0.
            if (FXAudio2BuffersInUse.fetch_sub(1) - 1 <= 0) {
                FXAudio2BuffersInUse.store(0);
                FBufferNoBuffersQueuedNotifyEvent.Set();
                HintOutput(QStringLiteral(
                    "XAudio2WavePlayerVoiceCallback.OnBufferEnd(): (SoundbuffersInUse = 0) -> Notify..."));
            }
            const int block = static_cast<int>(reinterpret_cast<intptr_t>(pBufferContext));
            std::lock_guard<std::mutex> listLock(FBuffersToPrepareLock);
            // The block may be on the list already, for instance after a change of the ring size
            // listed all of them. Listed twice, it would be mixed again while the voice plays it.
            if (std::find(FXAudio2BuffersToPrepareList.begin(), FXAudio2BuffersToPrepareList.end(), block) ==
                FXAudio2BuffersToPrepareList.end())
                FXAudio2BuffersToPrepareList.push_back(block);
        }
        if (FSourceVoiceIsPlaying.load() && !FIsFlushingSourceBuffer.load()) {
            FAudioSourceVoice* voice = nullptr;
            if (GetSourceVoice(voice, false)) {
                // This runs on the engine's thread, which holds the device
                // lock: ask the voice directly. CS_SourceVoiceExecuting may be
                // held by a player thread that waits for that same lock. The
                // voice stays alive while we hold it (GetSourceVoice).
                FAudioVoiceState state{};
                FAudioSourceVoice_GetState(voice, &state, 0);
                {
                    // The flags are read again because a stop or a flush may have begun while the
                    // voice was being fetched; a base taken from a stopping voice would shift the
                    // position.
                    const bool running = FSourceVoiceIsPlaying.load() && !FIsFlushingSourceBuffer.load() &&
                                         !FIsDeInitializing.load() && !FTerminated.load() &&
                                         FStatus.load() == msPlaying;
                    // A thread that holds the position lock may be waiting
                    // for the device lock this thread holds: never wait for
                    // it here; the next buffer end sets the base instead.
                    std::unique_lock<std::recursive_mutex> position(CS_GetPlayPosition, std::try_to_lock);
                    if (running && position.owns_lock()) {
                        SetPlayPositionBase(t, static_cast<int64_t>(state.SamplesPlayed));
                        if (state.BuffersQueued == 0)
                            HintOutput(QStringLiteral(
                                "XAudio2WavePlayerVoiceCallback.OnBufferEnd() error: Audiobuffer empty"));
                    }
                }
                ReleaseSourceVoice(voice);
            }
        }
        // Buffers handed back by a flush arrive here too. They are counted and listed above, but
        // they don't wake the worker: Execute would drop the request while the flush runs.
        const TMediaStatus status = FStatus.load();
        if (!FIsFlushingSourceBuffer.load() && !FIsDeInitializing.load() && !FTerminated.load() &&
            (status == msPaused || status == msPlaying))
            FBufferNeedsPreparationNotifyEvent.Set();
    } catch (...) {
        // The callback is called from FAudio's C code, which a C++ exception must not pass
        // through, so everything ends here.
        TXAudio2Manager::EngineLog(QStringLiteral("XAudio2WavePlayerVoiceCallback.OnBufferEnd() exception: ") +
                                   ExceptionText(std::current_exception()));
    }
}

// A dry spell is recognised by comparing the voice's sample count from one pass to the next.
// Passes in which the player is paused, stopped or flushing reset the comparison; otherwise that
// intended silence would be logged as a gap when playing goes on.
void TXAudio2WavePlayer::OutputPassEnded() {
    if (!FSourceVoiceIsPlaying.load() || FIsFlushingSourceBuffer.load() || FIsDeInitializing.load() ||
        FStatus.load() != msPlaying) {
        FDryCount.Reset();
        return;
    }
    // On the engine's thread, as OnBufferEnd: the voice is asked directly.
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, false)) return;
    FAudioVoiceState state{};
    FAudioSourceVoice_GetState(voice, &state, 0);
    ReleaseSourceVoice(voice);
    const double rate = FPlaybackRateAbs.load();
    const TVoiceDryCount::TSpell dry = FDryCount.Pass(static_cast<int64_t>(state.SamplesPlayed), rate);
    // Samples per millisecond, 48 at 48000 Hz. A spell of 480 samples is then 480 / 48 = 10.0 ms
    // at rate 1 and 5.0 ms at rate 2. The play time before it counts from the last position offset
    // and is not divided by the rate.
    const double perMs = SampleRate() / 1000.0;
    if (dry.Samples <= 0 || perMs <= 0 || rate <= 0) return;
    HintOutput(QStringLiteral("The output ran dry for %1 ms after %2 ms of play (no block of this player was queued)")
                   .arg(double(dry.Samples) / perMs / rate, 0, 'f', 1)
                   .arg(double(dry.AtSample - FGetPlayposition_OffsetSamples.load()) / perMs, 0, 'f', 1));
}

// Keeps the code for VoiceError and hands it to the device, where CheckNoCriticalError picks it up
// for its text. The voice is not stopped from here, as the call comes from inside the engine.
void TXAudio2WavePlayer::OnVoiceError(void* /*pBufferContext*/, uint32_t Error) {
    FVoiceError.store(Error);
    HintOutput(QStringLiteral("XAudio2 Voice error: ") + AudioResult::Text(Error));
    if (FParentXAudio2Manager) {
        if (TXAudio2Device* device = FXAudioDevice_InUse) device->SetCriticalErrorState_Voice(Error);
        FParentXAudio2Manager->SetAnyEngineOrVoiceError();
    }
}

// ---------------------------------------------------------------------------
// Stop and flush
// ---------------------------------------------------------------------------

bool TXAudio2WavePlayer::CheckNoCriticalError(QString& ErrorText) {
    // A player without a device has no engine error to report and may go on. When there is one,
    // its text is appended to ErrorText, so the caller's earlier entries stay.
    TXAudio2Device* device = FXAudioDevice_InUse;
    if (!device || !device->Critical_Error()) return true;
    ErrorText += QStringLiteral("[Critical XAudio2-Engine error: ") +
                 AudioResult::Text(device->CriticalErrorState_Engine()) + QStringLiteral("]");
    if (device->CriticalErrorState_Voice() != 0)
        ErrorText += QStringLiteral("[Critical XAudio2-Voice error: ") +
                     AudioResult::Text(device->CriticalErrorState_Voice()) + QStringLiteral("]");
    // An engine in this state may hand no more buffers back. Setting the event releases whoever
    // waits for the queue to empty.
    FBufferNoBuffersQueuedNotifyEvent.Set();
    return false;
}

// Stops the voice, empties its queue and waits until the buffers have come back through
// OnBufferEnd. True means the queue was emptied. There is no overall time limit: the wait ends
// with an empty queue or a critical error. The caller must not hold CS_BufferQue, which
// OnBufferEnd needs to count the buffers down.
bool TXAudio2WavePlayer::StopAndFlushSoundBuffers(const QString& CallerInfo) {
    // Has to be tested before CS_Flushing is locked: the mutex is not recursive, and the thread
    // that already holds it would block on itself.
    if (FFlushingThread.load() == std::this_thread::get_id()) return false;
    std::lock_guard<std::mutex> flushing(CS_Flushing);
    FFlushingThread.store(std::this_thread::get_id());
    // Declared after the lock and therefore run before the lock is released. The other way round,
    // it could wipe out the id that the next flushing thread has just stored.
    const auto flushEnded = qScopeGuard([this] { FFlushingThread.store(std::thread::id()); });
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, true)) return false;
    if (FIsFlushingSourceBuffer.load()) {
        ReleaseSourceVoice(voice);
        return false;
    }
    const QString S = QStringLiteral("StopAndFlushSoundBuffers(") + CallerInfo;
    int64_t lastPosition = -1;
    // From here on FillAllowed says no, Execute drops requests, and OnBufferEnd neither moves the
    // position base nor wakes the worker. It is set before the voice is touched so that no new
    // block is queued behind the flush.
    FIsFlushingSourceBuffer.store(true);
    QString errorText;
    const int64_t start = GlobalGetTickCount();
    int64_t elapsed = 0;
    bool ok = true;
    bool result = false;
    try {
        if (FSourceVoiceIsPlaying.load()) {
            // Read before the stop, while the position can still be worked out from the running
            // voice. It stays -1 when the voice wasn't running, and the stored position is then
            // left alone at the end.
            lastPosition = GetPlayPosition(true);
            FSourceVoiceIsPlaying.store(false);
            HintOutput(S + QStringLiteral(").Stop()..."));
            uint32_t hr;
            {
                std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                hr = FAudioSourceVoice_Stop(voice, 0, FAUDIO_COMMIT_NOW);
            }
            TXAudio2Manager::ResultCheck(
                hr, Name + QStringLiteral(".StopAndFlushSoundBuffers(") + CallerInfo + QStringLiteral(").Stop()"));
            if (hr != 0) {
                ok = false;
                errorText += QStringLiteral(" [Stop() FAILED]");
            }
        }
        // A voice still running keeps its current buffer through a flush, so after a failed stop
        // neither the flush nor the wait is tried.
        if (ok && CheckNoCriticalError(errorText)) {
            HintOutput(S + QStringLiteral(").FlushSoundBuffers()..."));
            uint32_t hr = 0;
            try {
                std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                hr = FAudioSourceVoice_FlushSourceBuffers(voice);
                // The flushed buffers are handed back by the next pass.
                WakeDeviceOutput();
            } catch (...) {
                ok = false;
                // If the exception came before a result was stored, hr still says success. A
                // failure code is put in its place so that the checks below see the failure.
                if (AudioResult::Succeeded(hr)) hr = AudioResult::E_UNEXPECTED_;
                HintOutput(S + QStringLiteral(").FlushSoundBuffers() exception: ") +
                           ExceptionText(std::current_exception()));
            }
            TXAudio2Manager::ResultCheck(hr, Name + QStringLiteral(".StopAndFlushSoundBuffers(") + CallerInfo +
                                                 QStringLiteral(").XAudio2Buffer.FlushSourceBuffers()"));
            if (hr != 0) {
                ok = false;
                errorText += QStringLiteral(" [FlushSoundBuffers() FAILED]");
            }
            // The event is set by OnBufferEnd when the count reaches 0. The wait is cut into 100
            // ms pieces so that an engine error or a count that doesn't match the voice is noticed
            // in between.
            while (ok && !FBufferNoBuffersQueuedNotifyEvent.Wait(100)) {
                elapsed = GlobalGetTickCount() - start;
                if (!CheckNoCriticalError(errorText)) {
                    ok = false;
                    break;
                }
                FAudioVoiceState state{};
                {
                    std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                    FAudioSourceVoice_GetState(voice, &state, FAUDIO_VOICE_NOSAMPLESPLAYED);
                }
                // The voice itself has the last word: if it holds nothing, the queue is empty even
                // though the count hasn't reached 0, and the event lets the next round leave the
                // loop.
                if (state.BuffersQueued == 0) {
                    FBufferNoBuffersQueuedNotifyEvent.Set();
                } else {
                    // A voice started by another thread just before the flush
                    // keeps its current buffer through it; stopped again
                    // (a quick pause), it never played that buffer out and the
                    // wait had no end. A voice taken for stopped is stopped
                    // and flushed again: stopped, its buffers go at once.
                    {
                        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                        if (!FSourceVoiceIsPlaying.load()) {
                            FAudioSourceVoice_Stop(voice, 0, FAUDIO_COMMIT_NOW);
                            FAudioSourceVoice_FlushSourceBuffers(voice);
                            WakeDeviceOutput();
                        }
                    }
                    HintOutput(S + QStringLiteral(").Waiting (") + QString::number(elapsed) +
                               QStringLiteral("ms): There are still queued buffers: ") +
                               QString::number(state.BuffersQueued));
                    RedrawIfMainThread();
                }
            }
        }
        elapsed = GlobalGetTickCount() - start;
        if (ok) {
            result = true;
            HintOutput(S + QStringLiteral(").Finished OK (") + IntToStrDotsDigits(elapsed, 7) + QStringLiteral("ms)"));
        } else {
            HintOutput(S + QStringLiteral(").Aborted (") + IntToStrDotsDigits(elapsed, 7) + QStringLiteral("ms): ") +
                       errorText);
        }
    } catch (...) {
        HintOutput(S + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
    }
    // Reached after failures and exceptions as well, since the queue can't be relied on in any of
    // these cases. It is set before the flushing flag is cleared, so a worker pass that begins
    // right after the flush already finds it.
    FNeedsFullPreparation.store(true);
    FIsFlushingSourceBuffer.store(false);
    // Puts the position back to where the voice stood before the stop, so that the flush alone
    // doesn't move it.
    if (lastPosition >= 0) PlayPositionRESET(lastPosition);
    ReleaseSourceVoice(voice);
    return result;
}

// The flush comes first, so that the mixer's structures are set up anew while this player's voice
// is still. Its result is not looked at: the set-up goes on either way. False means the player is
// ending, the program is shutting down or no player number is assigned.
bool TXAudio2WavePlayer::StopAndFlushSoundBuffersAndPrepareToolsAndPeakData(bool ForceFullPreparation) {
    StopAndFlushSoundBuffers(QStringLiteral("StopAndFlushSoundBuffersAndPrepareToolsAndPeakData(") +
                             (ForceFullPreparation ? QStringLiteral("True") : QStringLiteral("False")) +
                             QStringLiteral(")"));
    if (FTerminated.load() || ApplicationIsShuttingDown.load() || UsedByWavePlayerNr() < 0) return false;
    if (FAssignedWaveMixer) {
        if (FAssignedWaveMixer->Terminated()) return false;
        FAssignedWaveMixer->InitializeToolsStructures(UsedByWavePlayerNr());
    }
    PeakDataUpdateConfiguration();
    // Signals the worker if the player is online and paused or playing. Called from
    // PrepareAllAudioBuffers the status is still msStopped, so this sets the flag alone and the
    // signal follows there.
    if (ForceFullPreparation) SetNeedsFullPreparation(true);
    return true;
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TXAudio2WavePlayer::SetStatus(TMediaStatus Value) {
    if (!FParentXAudio2Manager) return;
    const TXAudio2EngineRead engine(*FParentXAudio2Manager, 0);
    if (!engine) return;
    if ((Value != msStopped && Value != msPaused && Value != msPlaying) || FSetStatusRekursion) return;
    FSetStatusRekursion = true;
    // Taken before Value may be forced to msStopped, so the log names the status that was asked
    // for.
    const QString name = MediaStatusName(Value);
    // Pausing and playing need a working, initialized device; without one the request turns into a
    // stop. A request to stop skips these tests and goes through even after a critical error.
    if (Value != msStopped) {
        TXAudio2Device* device = FXAudioDevice_InUse;
        if (device && device->Critical_Error()) {
            HintOutput(QStringLiteral("SetStatus(") + name +
                       QStringLiteral("): Forced STOPPED, XAudio critical error(") +
                       AudioResult::Text(device->CriticalErrorState_Engine()) + QStringLiteral(")!"));
            Value = msStopped;
        } else if (!DevIDisOK() || !FInitialized.load()) {
            HintOutput(QStringLiteral("SetStatus(") + name + QStringLiteral("): Forced STOPPED, not initialized!"));
            Value = msStopped;
        }
    }
    FAudioSourceVoice* voice = nullptr;
    // Without a voice nothing can play or hold buffers, so the player ends up stopped whatever was
    // asked for.
    if (!GetSourceVoice(voice, true)) {
        SayNoSourceVoice(QStringLiteral("SetStatus(") + name + QStringLiteral(").GetSourceVoice(true):"));
        FSourceVoiceIsPlaying.store(false);
        FStatus.store(msStopped);
        FSetStatusRekursion = false;
        return;
    }
    const TMediaStatus current = FStatus.load();
    if (Value != current) {
        if (Value == msPaused) {
            if (current == msStopped) {
                // Returns once the worker has been asked, not when the blocks are ready. A caller
                // that needs them filled waits with WaitForBuffersPrepared.
                PrepareAllAudioBuffers(QStringLiteral("SetStatus(Stopped->Paused)"));
                FStatus.store(msPaused);
            } else if (current == msPlaying) {
                {
                    std::lock_guard<std::mutex> deinit(CS_DeInit);
                    GetPlayPosition(true);
                    FStatus.store(msPaused);
                    if (FSourceVoiceIsPlaying.load()) {
                        uint32_t hr;
                        {
                            std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                            // The volume is brought back by ApplyVolume, which both places that
                            // start the voice call first; a new start without it would stay
                            // silent. Stopping leaves the queued blocks with the voice, so playing
                            // goes on from the same place.
                            FAudioVoice_SetVolume(voice, 0.0f, FAUDIO_COMMIT_NOW);
                            hr = FAudioSourceVoice_Stop(voice, 0, FAUDIO_COMMIT_NOW);
                        }
                        TXAudio2Manager::ResultCheck(hr, Name + QStringLiteral(".SetStatus(Paused).Stop()"));
                        FSourceVoiceIsPlaying.store(false);
                    }
                }
                SetPlayPositionBase(-1, -1);
            }
        } else if (Value == msPlaying) {
            // Does something from msStopped alone. The worker may then still be mixing when the
            // voice is started below, and its full fill may stop that voice again with its flush.
            // In that case FillSoundBuffer starts it once the blocks are queued.
            PrepareAllAudioBuffers(QStringLiteral("SetStatus(Stopped->Paused->Playing)"));
            {
                std::lock_guard<std::mutex> deinit(CS_DeInit);
                FStatus.store(msPlaying);
                if (!FSourceVoiceIsPlaying.load()) {
                    // The position counts on from now, not from the pause:
                    // its readers extrapolate from the base as soon as the
                    // voice runs, before the base the running voice gives
                    // is taken below.
                    SetPlayPositionBase(-1, -1);
                    uint32_t hr;
                    {
                        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                        ApplyVolume(voice);
                        ApplyPlaybackRate(voice);
                        hr = FAudioSourceVoice_Start(voice, 0, FAUDIO_COMMIT_NOW);
                        // Marked with the start, under the same lock: a flush
                        // stops a voice it takes for stopped.
                        if (hr == 0) FSourceVoiceIsPlaying.store(true);
                    }
                    if (hr == 0) {
                        if (VoiceStartedHook) VoiceStartedHook();
                        WakeDeviceOutput();
                    } else {
                        HintOutput(QStringLiteral("XAudio2SourceVoice.Start() failed: ") + AudioResult::Text(hr));
                        // The player falls back to msPaused and not to msStopped, so a later
                        // request to play finds a changed status and tries the start again.
                        FStatus.store(msPaused);
                    }
                }
            }
            SetPlayPositionBase(-1, -1);
        } else {
            // The old status stands until the flush is over. Requests that reach the worker
            // meanwhile are held off by the flushing flag, and afterwards by msStopped.
            if (current == msPaused)
                StopAndFlushSoundBuffers(QStringLiteral("SetStatus(Paused->Stopped)"));
            else if (current == msPlaying)
                StopAndFlushSoundBuffers(QStringLiteral("SetStatus(Playing->Stopped)"));
            FStatus.store(msStopped);
        }
    }
    ReleaseSourceVoice(voice);
    FSetStatusRekursion = false;
}

// Takes a stopped player to msPaused with a full fill on its way. The status has to change before
// the worker is signalled, because Execute drops requests while it is msStopped.
void TXAudio2WavePlayer::PrepareAllAudioBuffers(const QString& /*CallerInfo*/) {
    if (FStatus.load() != msStopped) return;
    StopAndFlushSoundBuffersAndPrepareToolsAndPeakData(true);
    FStatus.store(msPaused);
    SetPlayPositionBase(-1, -1);
    // Cleared before the new request; otherwise WaitForBuffersPrepared would be satisfied by the
    // event of an earlier fill.
    FBuffersPreparedEvent.Reset();
    // Marks the queue as empty, so that the flush at the beginning of the worker's full fill
    // doesn't wait for buffers that were never submitted.
    FBufferNoBuffersQueuedNotifyEvent.Set();
    FBufferNeedsPreparationNotifyEvent.Set();
}

// The request from outside. It is dropped while the player is offline or stopped, as there is
// nothing to prepare for then. The prepared event is cleared before the worker is woken, so a wait
// that follows sees the result of the new pass.
void TXAudio2WavePlayer::SignalBufferNeedsToBePrepared() {
    const TMediaStatus status = FStatus.load();
    if (!FOnline || (status != msPaused && status != msPlaying)) return;
    FBuffersPreparedEvent.Reset();
    // An outside request gives a failing submission another round of tries.
    FFailedFullFills = 0;
    FBufferNeedsPreparationNotifyEvent.Set();
}

void TXAudio2WavePlayer::SetNeedsFullPreparation(bool Value) {
    // False is ignored: the flag is taken down by the worker when a fill has dealt with it, and a
    // caller can't cancel a preparation that is due.
    if (!Value) return;
    FNeedsFullPreparation.store(true);
    SignalBufferNeedsToBePrepared();
}

namespace {

// Waits for Target or the mixer's new-request event, polling both.
// Answers 1 for Target, 2 for the mixer's event, 0 after the time.
int WaitForEither(TAudioEvent& Target, TAudioEvent* MixerEvent, uint32_t TimeOutMS) {
    const int64_t end = GlobalGetTickCount() + TimeOutMS;
    while (true) {
        // Target is looked at first and wins when both events are set.
        if (Target.IsSet()) return 1;
        if (MixerEvent && MixerEvent->IsSet()) return 2;
        const int64_t left = end - GlobalGetTickCount();
        if (left <= 0) return 0;
        // Sleeps on Target for 5 ms at most, so the mixer's event is noticed about that late at
        // worst. Near the end the rest counts: with 3 ms left it waits 3.
        Target.Wait(static_cast<uint32_t>(std::min<int64_t>(left, 5)));
    }
}

}  // namespace

// True means the blocks were prepared; a time-out and a new mixer request both give false. The
// time is checked after each slice of 500 ms, so TimeOut is rounded up: 1200 ends after about 1500
// ms, and 0 still waits one slice.
bool TXAudio2WavePlayer::WaitForBuffersPrepared(uint32_t TimeOut) {
    const int64_t start = GlobalGetTickCount();
    TAudioEvent* mixerEvent = FAssignedWaveMixer ? FAssignedWaveMixer->NewRequestWaitingEvent() : nullptr;
    int which = 0;
    do {
        // Repeated in each round, because Execute drops a request that comes during a flush or
        // before the player is ready. If a request is already pending, a second one isn't needed.
        // The event is set directly, which leaves the count of failed submissions as it is.
        if (!FBuffersPreparedEvent.IsSet() && !FBufferNeedsPreparationNotifyEvent.IsSet())
            FBufferNeedsPreparationNotifyEvent.Set();
        which = WaitForEither(FBuffersPreparedEvent, mixerEvent, 500);
        if (which == 0) {
            HintOutput(QStringLiteral("Waiting for audiobuffers to be prepared..."), Name);
            RedrawIfMainThread();
        }
    } while (which == 0 && GlobalGetTickCount() - start <= static_cast<int64_t>(TimeOut));
    QString text = QStringLiteral("Waited for audiobuffers to be prepared(") +
                   MSToTimeStr(GlobalGetTickCount() - start) + QStringLiteral("ms): ");
    if (which == 1) text += QStringLiteral("OK");
    if (which == 2) text += QStringLiteral("Aborted by new request");
    HintOutput(text, Name);
    return which == 1;
}

// Waits for a pass to begin, not to end: the event stands from the moment Execute accepts a
// request until GoIdle takes it down. Time slices and the abort by a new mixer request work as in
// WaitForBuffersPrepared.
bool TXAudio2WavePlayer::WaitForBuffersPreparing(uint32_t TimeOut) {
    const int64_t start = GlobalGetTickCount();
    TAudioEvent* mixerEvent = FAssignedWaveMixer ? FAssignedWaveMixer->NewRequestWaitingEvent() : nullptr;
    int which = 0;
    do {
        if (!FBuffersPreparingEvent.IsSet() && !FBufferNeedsPreparationNotifyEvent.IsSet())
            FBufferNeedsPreparationNotifyEvent.Set();
        which = WaitForEither(FBuffersPreparingEvent, mixerEvent, 500);
        if (which == 0) {
            HintOutput(QStringLiteral("Waiting for start of audiobuffer preparation..."), Name);
            RedrawIfMainThread();
        }
    } while (which == 0 && GlobalGetTickCount() - start <= static_cast<int64_t>(TimeOut));
    return which == 1;
}
