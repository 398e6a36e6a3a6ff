// The request and mix steps of an audio stream reader.

#include "audio/AudioStreamReader.h"
#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/VisualOutputServices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The limit, beyond the decoded data, up to which a request waits for decoding to get there;
// farther ahead the reader seeks instead.
constexpr int64_t cRequestAhead = 100000000;  // 10 s
// How much of its media a reader decodes before the media begins.
constexpr double cRequestPrefetch = 20000000.0;  // 2 s

// Maps a timeline position to a source position, truncated toward zero. With X 30000000, Start
// 10000000, rate 2 and PlayFromPos 5000000 the result is 45000000. It takes the rate's magnitude;
// Request mirrors the range itself for reverse play.
int64_t requestMapToSource(int64_t X, int64_t Start, double RateAbs, int64_t PlayFromPos) {
    return static_cast<int64_t>(std::trunc((X - Start) * RateAbs + PlayFromPos));
}

}  // namespace

// Follows the mixer's rate, not the media's own. Without a mixer it counts as forwards, while a
// wanted rate of 0 does not.
bool TQMX_AudioStreamReader::PlayForwards() const {
    TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
    return !mixer || mixer->PlaybackRate_Wanted() > 0;
}

// Null means there is no peak data to fill; waitAndMix then takes no peak lock and leaves the job
// without peaks.
TWavePeakDataSet* TQMX_AudioStreamReader::PeakSetFor(int WavePlayerNr) const {
    switch (FAssignedTrackType.load()) {
        case astWave:
            if (TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load())
                return mixer->PeakDataPTRForAddress(FAssignedAddress.load(), WavePlayerNr);
            return nullptr;
        case astObject:
        case astNone:
            return CallOr(VisualOutputServices().ObjectPeakDataSet, static_cast<TWavePeakDataSet*>(nullptr),
                          FAssignedAddress.load(), WavePlayerNr);
        default:
            return nullptr;
    }
}

// Maps a block to the source range it needs, compares that with the prepared buffer, and wakes the
// reader's thread if data is missing or a seek is due. It does not wait: the ranges and flags
// stored for this player are what waitAndMix picks up later, so Request has to come first for each
// block.
bool TQMX_AudioStreamReader::Request(int WavePlayerNr, int64_t FromPosition, int64_t ToPosition,
                                     const FAudioWaveFormatExtensible& WaveDataFormat) {
    if (ShuttingDown() || FFinished.load() || WavePlayerNr < 0 || WavePlayerNr >= cPlayers) return false;
    TQMX_StreamingMediaDataObject* media = FOwn_StreamingMediaDataObject;
    std::lock_guard L(FPreparedSamplebuffer_CS);
    const size_t p = static_cast<size_t>(WavePlayerNr);
    // Cleared before anything is decided, so a request that finds nothing to play cannot pass for
    // the previous one's success.
    FUnRequested[p] = false;
    FDecodingAheadOnly[p] = false;
    FRequestedSuccessfully[p] = false;
    bool dataWanted = false;
    bool result = false;
    int64_t& srcStart = FRequestedSourceStartPos[p];
    int64_t& srcEnd = FRequestedSourceEndPos[p];
    const auto bufferHasData = [this] {
        return FPreparedSamplebufferNumBytesInside >= 1 && FPreparedSamplebufferStartPos < FPreparedSamplebufferEndPos;
    };
    const bool eos = FRenderer && FRenderer->ReachedEndOfStream();
    const int64_t eosPos = FRenderer ? FRenderer->EndOfStreamPosition() : 0;
    // A master volume of 0 counts as nothing to play, so a muted player makes the reader decode
    // nothing.
    const bool usable = media && MasterVolume(WavePlayerNr) != 0 && !FLoadingFailed.load() &&
                        WaveDataFormat.Format.nSamplesPerSec != 0 && media->AudioSourceIndex() >= 0;
    if (usable) {
        SetOutputSampleFormat(WaveDataFormat);
        const int64_t start = media->StartPos() + media->StartOffsetTime();
        const int64_t dur = media->DurationStartToEndPos();
        const int64_t playFrom = media->PlayFromPos();
        const int64_t playTo = media->PlayToPos();
        const int64_t streamDur = StreamDuration();
        // Both ends are exclusive: a block that ends exactly where the media starts does not
        // overlap it and goes to the branch for decoding ahead.
        if (FromPosition < media->EndPos() && start < ToPosition) {
            result = true;
            FPrefetchEndPos = -1;
            double rate = media->PlaybackRate();
            if (rate >= 0)
                rate = std::clamp(rate, 0.001, 100.0);
            else
                rate = streamDur < 1 ? 1.0 : std::clamp(rate, -100.0, -0.001);
            FRequestedPlaybackRate = rate;
            FRequestedPlaybackRateAbs = std::abs(rate);
            // The mixing window is relative to the block, from 0 to its length, while the
            // requested positions stay on the timeline.
            FMixingBufferStartPos[p] = 0;
            FMixingBufferEndPos[p] = ToPosition - FromPosition;
            FRequestedStartPos[p] = FromPosition;
            FRequestedEndPos[p] = ToPosition;
            srcStart = requestMapToSource(FromPosition, start, FRequestedPlaybackRateAbs, playFrom);
            srcEnd = requestMapToSource(ToPosition, start, FRequestedPlaybackRateAbs, playFrom);
            // The limit is the source position where playing ends, the smallest of up to three
            // bounds. With a duration of 50000000, an offset of 10000000, rate 2 and playFrom 0 it
            // is 80000000; a playTo of 60000000 lowers it to 60000000, and a stream of 70000000
            // then changes nothing.
            int64_t limit = playFrom + static_cast<int64_t>(
                                           std::trunc((dur - media->StartOffsetTime()) * FRequestedPlaybackRateAbs));
            if (playTo > playFrom && playTo < limit) limit = playTo;
            if (streamDur > 0 && streamDur < limit) limit = streamDur;
            if (srcEnd < playFrom) {
                // Start and end are made equal to leave an empty range, and the false result lets
                // waitAndMix return at once without waiting.
                srcStart = srcEnd;
                result = false;
            } else if ((limit >= 1 && srcStart >= limit) || srcStart >= srcEnd) {
                srcStart = srcEnd;
                result = false;
            } else {
                if (rate < 0) {
                    const int64_t l = playTo < 1 ? streamDur : playTo;
                    if (l > 0) {
                        // Both values are worked out before either is stored, since srcStart and
                        // srcEnd are references to the fields. With an end of 100, the range 10 to
                        // 30 becomes 70 to 90.
                        const int64_t a = l - srcEnd, b = l - srcStart;
                        srcStart = a;
                        srcEnd = b;
                    }
                }
                // The buffer serves the block only if it holds the whole range, the range ends no
                // later than the last rendered position, and no seek is pending, since a seek
                // makes the present contents stale.
                const bool covers = !FNeedsSeeking && bufferHasData() && FPreparedSamplebufferStartPos <= srcStart &&
                                    srcEnd <= FPreparedSamplebufferEndPos && srcEnd <= FLastAbsolutePositionRendered;
                if (!covers) {
                    dataWanted = true;
                    // When the stream has not ended but FRunning is false, the missing data is
                    // asked for by a seek.
                    if (!FNeedsSeeking && !eos && !FRunning.load()) FNeedsSeeking = true;
                    if (!FNeedsSeeking) {
                        bool ahead, behind;
                        if (bufferHasData()) {
                            // With a buffer ending at 50000000, a start at 120000000 is reached by
                            // decoding on, while one at 160000000 needs a seek. Once the stream
                            // has ended, a start at or beyond its end never counts as ahead, as no
                            // data lies there.
                            ahead =
                                (!eos || srcStart < eosPos) && srcStart > FPreparedSamplebufferEndPos + cRequestAhead;
                            // Seeking back makes sense only if the buffer starts later than the
                            // stream's first sample; otherwise no earlier data exists to be
                            // fetched.
                            behind = srcStart < FPreparedSamplebufferStartPos &&
                                     FFirstSampleStartPos < FPreparedSamplebufferStartPos;
                        } else {
                            // With an empty buffer, the last rendered position and the start of
                            // the current seek stand in for the buffer's ends.
                            ahead =
                                (!eos || srcStart < eosPos) && srcStart > FLastAbsolutePositionRendered + cRequestAhead;
                            behind = srcStart < FCurrentSeekStartTime;
                        }
                        if (ahead || behind) FNeedsSeeking = true;
                    }
                }
            }
        } else if (ToPosition <= start && FRequestedPlaybackRate >= 0 &&
                   ((!FNeedsSeeking && playFrom < FLastSetPosition && playFrom < FLastAbsolutePositionRendered) ||
                    (FLastAbsolutePositionRendered < 0 && !bufferHasData() && FPrefetchEndPos < 0)) &&
                   (!bufferHasData() || FromPosition < FPreparedSamplebufferStartPos)) {
            // Before the media begins: seek back to its start meanwhile (or,
            // with nothing decoded yet, go there first: a fresh reader's
            // first request asks for a seek anyway), and decode its first
            // moments, so that its first block finds them.
            srcStart = srcEnd = playFrom;
            FNeedsSeeking = true;
            result = true;
            // Tells waitAndMix to report success at once instead of waiting for data this block
            // does not use.
            FDecodingAheadOnly[p] = true;
            // The span is scaled by the rate so that it lasts 2 s of playing: at rate 2 it covers
            // 40000000 units of source, at rate 1 20000000.
            FPrefetchEndPos =
                playFrom +
                static_cast<int64_t>(std::trunc(cRequestPrefetch * std::max(0.001, std::abs(media->PlaybackRate()))));
        }
    }
    FRequestedSuccessfully[p] = result;
    // The totals span the ranges of the players with a successful request: 10 to 20 and 15 to 40
    // give 10 to 40. With none, the start is the largest value and the end 0, which no position
    // can lie between.
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = 0;
    for (int i = 0; i < cPlayers; ++i)
        if (FRequestedSuccessfully[static_cast<size_t>(i)]) {
            lo = std::min(lo, FRequestedSourceStartPos[static_cast<size_t>(i)]);
            hi = std::max(hi, FRequestedSourceEndPos[static_cast<size_t>(i)]);
        }
    FRequestedSourceStartPos_Total.exchange(lo);
    FRequestedSourceEndPos_Total.exchange(hi);
    if (FNeedsSeeking) {
        // With a seek pending nothing counts as rendered. At -1 the coverage tests here and in
        // waitAndMix fail for any range that ends at 0 or later, so old buffer contents are not
        // taken for the new data.
        FLastAbsolutePositionRendered = -1;
        FCurrentSamplebufferStartPos = FCurrentSamplebufferEndPos = 0;
    }
    if (result) {
        if (FNeedsSeeking || dataWanted) {
            // Reset before the wake-up, so that a signal given once the thread runs is not wiped
            // out.
            FFinishedReadingNewDataEvent.Reset();
            WakeThread(false, true);
        } else if (FPreparedSamplebufferStartPos <= srcStart && srcEnd <= FPreparedSamplebufferEndPos &&
                   srcEnd <= FLastAbsolutePositionRendered) {
            // The data is already there, so the event is set and waitAndMix does not wait.
            FFinishedReadingNewDataEvent.Set();
        }
    }
    return result;
}

// Withdraws this player's last request: waitAndMix returns 0 for it until the next Request clears
// the flag. The stored ranges stay as they were.
void TQMX_AudioStreamReader::UnRequest(int WavePlayerNr) {
    if (WavePlayerNr < 0 || WavePlayerNr >= cPlayers) return;
    std::lock_guard L(FPreparedSamplebuffer_CS);
    FUnRequested[static_cast<size_t>(WavePlayerNr)] = true;
}

// True only when the media is loaded and a request was accepted but its block was not prepared. A
// reader still loading, or one merely decoding ahead, does not count as failed.
bool TQMX_AudioStreamReader::LastReadSamplesAndMixIntoBufferFailed(int WavePlayerNr) const {
    if (WavePlayerNr < 0 || WavePlayerNr >= cPlayers) return false;
    const size_t p = static_cast<size_t>(WavePlayerNr);
    return FLoaded.load() && FRequestedSuccessfully[p].load() && !FPreparedSuccesfully[p].load();
}

int TQMX_AudioStreamReader::WaitFor(int WavePlayerNr, TSample64* WaveData, float StartFactor, float EndFactor,
                                    const FAudioWaveFormatExtensible& WaveDataFormat, int NumSamplesRequested,
                                    double VolumeFactor, int64_t TimeOut, TAudioEvent* BreakEvent,
                                    TWavePeakDataSet* PeakDataToUse) {
    // This entry passes WaveData and an empty Packed; the other one passes packed frames and a
    // null WaveData. One of the two is thus the target of the mix.
    return waitAndMix(WavePlayerNr, WaveData, TMixFrames{}, StartFactor, EndFactor, WaveDataFormat, NumSamplesRequested,
                      VolumeFactor, TimeOut, BreakEvent, PeakDataToUse);
}

// Second half of a block: waits for the range that Request stored for this player, then mixes it
// into the target. It returns what AudioStreamMix returns, or 0 if nothing was mixed; whether that
// 0 is a failure is told by FPreparedSuccesfully, not by the count.
int TQMX_AudioStreamReader::waitAndMix(int WavePlayerNr, TSample64* WaveData, const TMixFrames& Packed,
                                       float StartFactor, float EndFactor,
                                       const FAudioWaveFormatExtensible& WaveDataFormat, int NumSamplesRequested,
                                       double VolumeFactor, int64_t TimeOut, TAudioEvent* BreakEvent,
                                       TWavePeakDataSet* PeakDataToUse) {
    if (WavePlayerNr < 0 || WavePlayerNr >= cPlayers) return 0;
    const size_t p = static_cast<size_t>(WavePlayerNr);
    {
        // A player that asked nothing, or whose request found nothing to
        // play, gets nothing without waiting. Nor does one whose block lies
        // before the media: the reader decodes the media's first moments
        // meanwhile (a fresh reader runs its graph first, hundreds of
        // milliseconds on a busy machine), which that block does not need.
        std::lock_guard L(FPreparedSamplebuffer_CS);
        if (FUnRequested[p] || !FRequestedSuccessfully[p].load()) return 0;
        if (FDecodingAheadOnly[p]) {
            FPreparedSuccesfully[p] = true;
            return 0;
        }
    }
    if (FLoadingFailed.load() || FFinished.load() || Terminated() || ShuttingDown() ||
        (BreakEvent && BreakEvent->IsSet()) || !FLoaded.load() || MasterVolume(WavePlayerNr) == 0)
        return 0;
    // Assumed failed until one of the branches below proves otherwise, so a time-out or an
    // exception needs no handling of its own for the flag.
    FPreparedSuccesfully[p] = false;
    QElapsedTimer timer;
    timer.start();
    const QString prefix = QString("WP[") + QChar('A' + WavePlayerNr) + "].MixInAudioStream: ";

    TWavePeakDataSet* peaks = PeakDataToUse ? PeakDataToUse : PeakSetFor(WavePlayerNr);
    // Held through the wait and the mixing. Both the normal way out and the catch-all handler at
    // the end release it.
    if (peaks) peaks->Lock();
    int count = 0;
    bool accessRefused = false;
    try {
        // Wait for the data, in 1 ms slices, until the deadline.
        bool ready = false;
        for (;;) {
            {
                std::lock_guard L(FPreparedSamplebuffer_CS);
                const int64_t s = FRequestedSourceStartPos[p], e = FRequestedSourceEndPos[p];
                // Three cases end the wait: the stream has ended and nothing more will come, the
                // buffer covers the range, or the range lies wholly before the first sample.
                ready = (FRenderer && FRenderer->ReachedEndOfStream()) ||
                        (FPreparedSamplebufferStartPos < FPreparedSamplebufferEndPos &&
                         FPreparedSamplebufferStartPos <= s && e <= FPreparedSamplebufferEndPos &&
                         e <= FLastAbsolutePositionRendered) ||
                        (FFirstSampleStartPos >= 0 && e < FFirstSampleStartPos);
            }
            if (ready || FFinishedReadingNewDataEvent.IsSet()) {
                // The event counts as ready even if the range is not fully covered; the overlap
                // test below then decides whether there is anything to mix.
                ready = true;
                break;
            }
            // The reader's thread decodes nothing once it ends or the program
            // shuts down: the data would never come.
            if ((BreakEvent && BreakEvent->IsSet()) || FFinished.load() || !FLoaded.load() || Terminated() ||
                ShuttingDown() || GlobalGetTickCount() >= TimeOut)
                break;
            // Waits with the buffer lock released, so the lock is free for filling the buffer
            // meanwhile. TimeOut is a point on the tick count, not a duration.
            FFinishedReadingNewDataEvent.Wait(1);
        }
        bool hasRenderer;
        {
            std::lock_guard L(FPreparedSamplebuffer_CS);
            hasRenderer = FRenderer != nullptr;
        }
        if (!hasRenderer || !ready || FFinished.load()) {
            LogText(prefix + "NOT READY...");
        } else if (FRequestedSuccessfully[p].load()) {
            std::lock_guard L(FPreparedSamplebuffer_CS);
            // Tested again because the lock was released after hasRenderer was read, and the
            // renderer may be gone by now.
            if (FRenderer && !ShuttingDown() && !FFinished.load()) {
                const bool eos = FRenderer->ReachedEndOfStream();
                const bool hasData = FPreparedSamplebufferNumBytesInside >= 1 &&
                                     FPreparedSamplebufferEndPos > FPreparedSamplebufferStartPos;
                const bool overlaps = hasData && FRequestedSourceStartPos[p] < FPreparedSamplebufferEndPos &&
                                      FRequestedSourceEndPos[p] > FPreparedSamplebufferStartPos;
                if (!overlaps) {
                    // Nothing of the request is decoded (before the media, or
                    // after the stream ended): nothing to add.
                    FPreparedSuccesfully[p] = true;
                } else {
                    TQMX_StreamingMediaDataObject* media = FOwn_StreamingMediaDataObject;
                    TAudioStreamMixJob job;
                    // Points straight into the prepared buffer, so the buffer lock must be held
                    // until AudioStreamMix has returned.
                    job.Buffer = FPreparedSamplebuffer.data();
                    job.Frames = FPreparedSamplebufferNumSamplesInside;
                    job.BufferStart = FPreparedSamplebufferStartPos;
                    job.InFormat = FInputSampleFormat;
                    job.MediaStart = media->StartPos() + media->StartOffsetTime();
                    job.Dur = media->DurationStartToEndPos();
                    job.PlayFromPos = media->PlayFromPos();
                    job.PlayToPos = media->PlayToPos();
                    job.StreamDuration = StreamDuration();
                    job.EndOfStreamPosition = eos ? FRenderer->EndOfStreamPosition() : 0;
                    // The rate as Request adjusted it, possibly clamped or turned to 1.0;
                    // OwnRateAbs below takes the media's own rate without that.
                    job.Rate = FRequestedPlaybackRate;
                    job.OwnRateAbs = std::abs(media->PlaybackRate());
                    job.MasterVolume = MasterVolume(WavePlayerNr);
                    job.AudioMasterVolumeFactor = media->AudioMasterVolumeFactor();
                    const TQMX_MixerFactorMatrix matrix = media->AudioChannelMixer_Factors();
                    job.Matrix = matrix.Factor;
                    job.FadeInTime = FFadeInTime.load();
                    job.FadeOutTime = FFadeOutTime.load();
                    job.VolumePoints = VolumePoints();
                    job.RequestedStart = FRequestedStartPos[p];
                    job.SourceStart = FRequestedSourceStartPos[p];
                    job.SourceEnd = FRequestedSourceEndPos[p];
                    job.MixingStart = FMixingBufferStartPos[p];
                    job.MixingEnd = FMixingBufferEndPos[p];
                    job.OutFormat = WaveDataFormat;
                    job.Block = WaveData;
                    job.Packed = Packed;
                    job.NumSamplesRequested = NumSamplesRequested;
                    job.VolumeFactor = VolumeFactor;
                    TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
                    // A peak set passed by the caller is filled in any case, the reader's own only
                    // while the mixer has peak data enabled.
                    if (peaks && (PeakDataToUse || (mixer && mixer->EnablePeakData()))) {
                        job.Peaks = peaks;
                        job.PeakStartFactor = StartFactor;
                        job.PeakEndFactor = EndFactor;
                        job.PeaksForward = PlayForwards();
                    }
                    // The volume points are read under the shared command
                    // access. While an editor holds the commands exclusively
                    // the block is mixed all the same, with the volume
                    // values the last block ended with: a lock never costs
                    // sound.
                    // The waveform cache's own readers (no manager, no
                    // address) play nothing: they wait and ask again instead.
                    const bool forCache = ForWaveformCache();
                    // Without volume points, and outside the waveform cache, no command data is
                    // read here, so no access is asked for and the block counts as granted.
                    TSyncThreadAccessManagerNew* access =
                        job.VolumePoints || forCache ? GlobalSyncThreadAccessManager : nullptr;
                    const TSyncAccessGuard commandAccess =
                        access ? TSyncAccessGuard(*access, false, 0) : TSyncAccessGuard();
                    const bool granted = !access || commandAccess;
                    const int volumeCount = std::min<int>(WaveDataFormat.Format.nChannels, cAudioStreamVolumeValues);
                    if (!granted) {
                        accessRefused = true;
                        if (forCache) {
                            // Nothing mixed; the cache asks again.
                        } else if (job.VolumePoints) {
                            // Until a first granted block has stored its end values for this
                            // player, the default channel volumes are used.
                            const TAudioChannelValues held =
                                FHeldVolumeValid[p] ? FHeldVolumeValues[p] : DefaultChannelVolumes();
                            // Replaces the points by a function that gives the held values for any
                            // time, so AudioStreamMix needs no special case. The values are
                            // captured by copy.
                            job.VolumePoints = [held](int64_t, int, TAudioChannelValues& Values) { Values = held; };
                        }
                    }
                    try {
                        if (granted || !forCache) {
                            count = AudioStreamMix(job);
                            FPreparedSuccesfully[p] = true;
                        }
                        if (granted && job.VolumePoints && NumSamplesRequested > 0 &&
                            WaveDataFormat.Format.nSamplesPerSec > 0) {
                            TAudioChannelValues last = DefaultChannelVolumes();
                            // Reads the volumes at the block's end, for a later block that is
                            // refused access. 480 samples at 48000 per second are 100000 units, or
                            // 10 ms. The widening cast comes before the multiplication, because
                            // 480 times 10000000 no longer fits a 32-bit int.
                            job.VolumePoints(job.RequestedStart + int64_t(NumSamplesRequested) * 10000000 /
                                                                      WaveDataFormat.Format.nSamplesPerSec,
                                             volumeCount, last);
                            FHeldVolumeValues[p] = last;
                            FHeldVolumeValid[p] = true;
                        }
                    } catch (const std::exception& E) {
                        LogText(prefix + "Exception (" + E.what() + ")");
                        // Resets the count even if mixing had finished and only reading the end
                        // volumes threw.
                        count = 0;
                    }
                }
            }
        }
    } catch (...) {
        if (peaks) peaks->UnLock();
        throw;
    }
    if (peaks) peaks->UnLock();
    // Said once per run of refusals, not once per block.
    const bool refusedBefore = FLastWaitForRefusedAccess.exchange(accessRefused);
    if (accessRefused && !refusedBefore)
        LogText(prefix + (ForWaveformCache()
                              ? QStringLiteral("Command access refused, nothing mixed")
                              : QStringLiteral("Command access refused: mixing with the volume points' last values")));
    // The waveform cache asks again for a block refused for the command
    // access: nothing failed there.
    if (!FPreparedSuccesfully[p].load() && FRequestedSuccessfully[p].load() && !(accessRefused && ForWaveformCache())) {
        // The positions are copied under the lock and the message is built after it is released,
        // so logging does not hold up the buffer.
        int64_t s, e, bs, be;
        {
            std::lock_guard L(FPreparedSamplebuffer_CS);
            s = FRequestedSourceStartPos[p];
            e = FRequestedSourceEndPos[p];
            bs = FPreparedSamplebufferStartPos;
            be = FPreparedSamplebufferEndPos;
        }
        LogText(prefix + " FAILED!  (" + TimeText(s) + " .. " + TimeText(e) + ") (Prepared: " + TimeText(bs) + " .. " +
                TimeText(be) + ") Needed: " + QString::number(timer.nsecsElapsed() / 1e6, 'f', 3) + "ms");
    }
    return count;
}

void TQMX_AudioStreamReader::Request_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, int64_t From, int64_t To,
                                                                 const FAudioWaveFormatExtensible& MixFormat, int64_t,
                                                                 TAudioEvent&, double, double) {
    // While the reader builds its graph, its media's stream information is
    // held by the build (hundreds of milliseconds on a busy machine). A block
    // its media does not reach (a reader made for a reference ahead in the
    // show) is not held up by it: the request comes with a later block.
    TQMX_StreamingMediaDataObject* media = FOwn_StreamingMediaDataObject;
    if (media && StillLoading()) {
        const int64_t start = media->StartPos() + media->StartOffsetTime();
        // From and To may come in either order, hence the minimum and maximum. A block that merely
        // touches the media's start or end does not reach it.
        if (std::min(From, To) >= media->EndPos() || start >= std::max(From, To)) {
            // Without this, waitAndMix would take the previous request's range for this block.
            UnRequest(WavePlayerNr);
            return;
        }
    }
    // The result is not needed here: waitAndMix reads it from FRequestedSuccessfully.
    Request(WavePlayerNr, From, To, MixFormat);
}

int TQMX_AudioStreamReader::WaitFor_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, const TMixFrames& MixBuff,
                                                                double StartFactor, double EndFactor,
                                                                const FAudioWaveFormatExtensible& MixFormat,
                                                                int NumSamples, double MainVolume, int64_t DeadlineMS,
                                                                TAudioEvent& Break, TWavePeakDataSet* OwnPeakData,
                                                                uint32_t) {
    // DeadlineMS arrives as waitAndMix's TimeOut and is compared with the tick count, so it has to
    // be an absolute time.
    return waitAndMix(WavePlayerNr, nullptr, MixBuff, static_cast<float>(StartFactor), static_cast<float>(EndFactor),
                      MixFormat, NumSamples, MainVolume, DeadlineMS, &Break, OwnPeakData);
}
