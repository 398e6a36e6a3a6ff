// The reader way of the video player: opening the source through the
// asynchronous source reader, the reading step that keeps the reader at the
// position the clock demands, and the callback that takes the decoded
// frames into the player's frame buffers.
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "video/QMX_VideoEngineLog.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/QMX_VideoOnTexture_Player.h"
#include "video/QMX_VideoSourceReaderCallback.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

// Opens a file or URL through an asynchronous source reader and feeds the decoded frames to the
// player's renderer, one read at a time. MF_OpenSourceReader prepares renderer, device and format
// before it publishes the reader; each MF_ReadingStep then follows the play position, hands on a
// held frame that is due, seeks if the position has left what was read, and requests at most one
// sample. The answer arrives through TSourceReaderCallback in MF_OnReadSample, which drops the
// sample, passes it to the renderer or parks it as the held frame. Both sides share the atomic
// sample times and two events, read finished and not flushing. Positions are in units of 100 ns,
// waits in milliseconds.
constexpr int64_t c10ms = 100000;
constexpr int64_t c100ms = 1000000;
constexpr int64_t c500ms = 5000000;
// Both the distance beyond which a seek replaces decoding forward, and how far before the seek
// position the multibuffer still accepts frames.
constexpr int64_t c10s = 100000000;
// A read or flush that has not ended by then is given up (logged).
constexpr int cReaderGiveUpMS = 30000;
// How long the callback waits for a free frame buffer before it skips a frame.
constexpr uint32_t cFrameBufferWaitMS = 1000;

void readerSleepMS(int MS) { std::this_thread::sleep_for(std::chrono::milliseconds(MS)); }

QString elapsedText(int64_t MS) { return IntToStrDotsDigits(MS, 7); }

}  // namespace

// --- callback --------------------------------------------------------------------------

void TSourceReaderCallback::OnReadSample(HRESULT Status, uint32_t StreamIndex, uint32_t StreamFlags, int64_t Timestamp,
                                         const DShow::TDSReaderSample* Sample) {
    // Without a player the sample is dropped; only a failed status leaves a trace, as a hint text.
    if (!FVideoOnTexture_Player) {
        if (Failed(Status))
            VideoEngineHintText(QStringLiteral("MF_SourceReader.OnReadSample(): [No Player] ") +
                                DXResultToString(Status));
        return;
    }
    FVideoOnTexture_Player->MF_OnReadSample(Status, StreamIndex, StreamFlags, Timestamp, Sample);
}

void TSourceReaderCallback::OnFlush(uint32_t) {
    if (FVideoOnTexture_Player) FVideoOnTexture_Player->MF_OnFlush();
}

void TSourceReaderCallback::OnStreamError(uint32_t, HRESULT Status) {
    if (FVideoOnTexture_Player) FVideoOnTexture_Player->MF_OnStreamError(Status);
}

// --- player ------------------------------------------------------------------------------

QString TQMX_VideoOnTexture_Player::MF_TimeText(int64_t Position) const {
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(Position, false);
    // Without the media manager the position is shown in plain milliseconds: 25000000 units become
    // "2500ms".
    return QString::number(Position / 10000) + QStringLiteral("ms");
}

// -1 means "no time known", because 0 is a valid stream position. The time of the first frame
// after a seek has two more marks: -2 from the seek until the next read is issued, and -3 for a
// first frame that lay beyond the wanted position.
void TQMX_VideoOnTexture_Player::MF_ResetSampleTimes() {
    FMF_SampleTime_EndOfStream = 0;
    FMF_SollSeekOffset = 0;
    FMF_SeekPosition = -1;
    FMF_SollSeekPosition_Checker = -1;
    FMF_SampleTime_FirstFramePosition = 0;
    FMF_SampleTime_LastFrameAfterSeek = -1;
    FMF_SampleTime_FirstFrameAfterSeek = -1;
    FMF_SampleTime_LastFrame = 0;
    FMF_SampleTime_CurrentFrame = -1;
    FMF_SampleTime_CurrentFrame_IncludingSKIPPED = -1;
    FMF_SampleDuration_CurrentFrame = 0;
    FMF_ActualFrameNr = 0;
    FMF_SampleTime_Min = -1;
    FMF_SampleTime_Max = -1;
}

// The frame is swapped out under the lock and released after it, so the callback, which parks
// frames under the same lock, never waits for the renderer here.
void TQMX_VideoOnTexture_Player::MF_DropHeldFrame() {
    DShow::TDSVideoFrame Held;
    {
        std::lock_guard Guard(FMF_HeldLock);
        std::swap(Held, FMF_HeldFrame);
    }
    if (Held.Sample)
        if (auto R = VideoRenderer()) R->ReleaseHostFrame(Held);
}

// Passes the held frame to the renderer once Target has reached its start, or at once with Force.
// A frame starting at 2.00 s stays held at a target of 1.96 s and goes out at 2.00 s.
void TQMX_VideoOnTexture_Player::MF_HandOnHeldFrame(int64_t Target, bool Force) {
    DShow::TDSVideoFrame Held;
    {
        std::lock_guard Guard(FMF_HeldLock);
        if (!FMF_HeldFrame.Sample || (!Force && FMF_HeldFrame.Start > Target)) return;
        std::swap(Held, FMF_HeldFrame);
    }
    auto R = VideoRenderer();
    if (!R) return;
    R->Receive(Held);
    // Once the frame is handed on, the known span shrinks to this one frame; the seek decision
    // measures from it.
    FMF_SampleTime_Min = Held.Start;
    FMF_SampleTime_Max = Held.Start;
    R->ReleaseHostFrame(Held);
}

// Flushes and waits until MF_OnFlush answers, with a log line for each second of waiting and an
// end after cReaderGiveUpMS. On return no read counts as outstanding, whether the flush succeeded,
// failed or was given up.
void TQMX_VideoOnTexture_Player::MF_SourceReaderFlush() {
    std::lock_guard Exec(FMF_Executing_CS);
    if (!FMF_SourceReaderEx) return;
    if (!FMF_SourceReader_Ev_IsNOTFlushing.IsSet())
        Log(PlayerName() + QStringLiteral(".MF_SourceReader.Flush() ERROR: Already/Still flushing..."));
    // Flag and event change before Flush() is called, since the answer may come from another
    // thread before the call returns; a later Reset would wipe it out and the wait would run its
    // full 30 s. Samples arriving while the flag is on are skipped in MF_OnReadSample.
    FMF_IsFlushing = true;
    FMF_SourceReader_Ev_IsNOTFlushing.Reset();
    const HRESULT hr = FMF_SourceReaderEx->Flush(FMF_SourceStreamIndex);
    if (Failed(hr)) {
        Log(PlayerName() + QStringLiteral(".MF_SourceReader.Flush(") + MF_TimeText(FMF_SeekPosition) +
            QStringLiteral(") ") + DXResultToString(hr));
    } else {
        const int64_t Start = GlobalGetTickCount();
        bool Done = false;
        while (!(Done = FMF_SourceReader_Ev_IsNOTFlushing.WaitFor(1000))) {
            Log(PlayerName() + QStringLiteral(".MF_SourceReader.Flush(waiting...)"));
            if (GlobalGetTickCount() - Start >= cReaderGiveUpMS) break;
        }
        if (Done)
            Log(PlayerName() + QStringLiteral(".MF_SourceReader.Flush(Done: ") +
                IntToStrDotsDigits(GlobalGetTickCount() - Start, 8) + QStringLiteral("ms)"));
        else
            Log(PlayerName() + QStringLiteral(".MF_SourceReader.Flush() gave up after %1 ms").arg(cReaderGiveUpMS));
    }
    // The outstanding read was cancelled with the flush.
    FMF_IsFlushing = false;
    // Set after a failed or abandoned flush too: while this event is unset MF_ReadingStep reads
    // nothing, and after the first frame the same holds for the read event.
    FMF_SourceReader_Ev_IsNOTFlushing.Set();
    FMF_SourceReader_Ev_ReadSample_Finished.Set();
}

// Brings the reader way back to its unopened state; with no reader open it only resets values. If
// another thread is inside a reading step, the call blocks until that step ends, its wait for a
// sample included. FMF_FramesDropped keeps its count here.
void TQMX_VideoOnTexture_Player::MF_ReleaseSourceReader() {
    std::lock_guard Exec(FMF_Executing_CS);
    if (FMF_SourceReaderEx) MF_SourceReaderFlush();
    FMF_UpAndRunning = false;
    // The reader's thread ends before the callback and the frames go.
    FMF_SourceReaderEx.reset();
    FMF_SourceReaderCallback.reset();
    MF_DropHeldFrame();
    FMF_SourceStreamIndex = DShow::cReaderFirstVideoStream;
    FMF_SourceFlags = 0;
    FMF_Source_IS_LIVE = FMF_Source_CAN_SEEK = false;
    FMF_Format = DShow::TDSVideoFormat();
    FMF_FirstFrameDone = FMF_EndOfStream = FMF_Error = FMF_STREAMTICK = false;
    FMF_IsFlushing = FMF_IsSeeking = FMF_IsReadingBeforeSeekPosition = false;
    FMF_SourceReaderEx_FuncCall_Result = 0;
    MF_ResetSampleTimes();
    // With no reader there is nothing to wait for, so both events rest in the set state, which is
    // also their initial one.
    FMF_SourceReader_Ev_ReadSample_Finished.Set();
    FMF_SourceReader_Ev_IsNOTFlushing.Set();
}

// Returns S_OK with the reader published, or a failure with none published: the new reader stays a
// local until the last step that can fail is over, so an early return destroys it. A renderer
// created on the way stays in the player and is used by the next attempt.
HRESULT TQMX_VideoOnTexture_Player::MF_OpenSourceReader(TQMX_StreamingMediaDataObject* Own, const QString& Name) {
    MF_ReleaseSourceReader();
    MF_ResetSampleTimes();
    FMF_SourceReaderEx_FuncCall_Result = 0;
    if (Own->SourceType() != smstFileNameURL) {
        Log(PlayerName() + QStringLiteral(".MF_SourceReader(") + Name +
            QStringLiteral("): capture devices are opened as graphs"));
        return E_NOTIMPL;
    }
    HRESULT Result = S_OK;
    std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
    if (!R) {
        R = TQMX_VideoRenderFilter::Create(Result);
        // A null renderer with a success code becomes E_FAIL, so the caller never takes a missing
        // renderer for success.
        if (Failed(Result) || !R) return Failed(Result) ? Result : E_FAIL;
        std::lock_guard Guard(FRendererLock);
        FQMX_VideoRenderer = R;
    }
    R->SetPlayer(this);
    R->ResetDataForLoading(true);
    R->SetUseMultibufferEngine(FWantMultibufferEngine.load());
    // Comes before the reader is created, so a device failure ends the opening before the source
    // is touched.
    Result = CheckD3D12Device(true, false);
    if (Failed(Result)) return Result;

    auto Callback = std::make_shared<TSourceReaderCallback>(this);
    DShow::TDSSourceReaderOptions Options;
    const int Stream = Own->VideoSourceIndex();
    // A negative index means that no stream was chosen and selects the first video stream; an
    // index of 2 is passed on as 2.
    Options.VideoStreamIndex = Stream >= 0 ? uint32_t(Stream) : DShow::cReaderFirstVideoStream;
    QString Error;
    std::unique_ptr<DShow::TDSSourceReader> Reader;
    Result = DShow::TDSSourceReader::Create(Name, Callback, Options, Reader, &Error);
    Log(PlayerName() + QStringLiteral(".MFCreateSourceReaderFromURL(") + Name + QStringLiteral("): ") +
        (Failed(Result) ? DXResultToString(Result) + QStringLiteral(" (") + Error + QStringLiteral(")")
                        : QStringLiteral("OK")));
    FMF_SourceReaderEx_FuncCall_Result = Result;
    if (Failed(Result)) return Result;

    // The renderer takes the decoded format.
    const DShow::TDSVideoFormat Format = Reader->CurrentFormat();
    Result = R->SetFormat(Format);
    if (Failed(Result)) {
        Log(PlayerName() + QStringLiteral(".MF_SourceReader.SetCurrentMediaType(") + Format.Format +
            QStringLiteral(") ") + DXResultToString(Result));
        return Result;
    }
    Log(PlayerName() + QStringLiteral(".MF_SourceReader.VideoSubType: ") + Format.Format + QStringLiteral(" (Source:") +
        Name + QStringLiteral(")"));
    {
        // The reader and the values that belong to it change under the lock that MF_ReadingStep
        // tries to take, so a step sees either no reader or a complete set.
        std::lock_guard Exec(FMF_Executing_CS);
        FMF_Format = Format;
        // The index the reader reports replaces the default constant; MF_OnReadSample drops
        // samples whose index differs from it.
        FMF_SourceStreamIndex = Reader->StreamIndex();
        FMF_SourceFlags = Reader->Characteristics();
        FMF_Source_IS_LIVE = FMF_SourceFlags & DShow::cSourceChar_IsLive;
        FMF_Source_CAN_SEEK = FMF_SourceFlags & DShow::cSourceChar_CanSeek;
        FMF_SourceReaderCallback = std::move(Callback);
        FMF_SourceReaderEx = std::move(Reader);
    }
    FUsesClock = !FMF_Source_IS_LIVE;
    FCanSeek = FMF_Source_CAN_SEEK;
    int64_t Duration = FMF_SourceReaderEx->Duration();
    // If the reader knows no duration, the one from the stream infos is taken; 0 stands for
    // unknown.
    if (Duration <= 0) {
        TQMX_MediaStreamInfos* Video = Own->VideoSourceStreamInfos();
        Duration = Video && Video->FDuration > 0 ? Video->FDuration : 0;
    }
    FMediaDuration = Duration;
    // At 25 frames a second this gives 400000 units and 40 ms. A rate of 1 or less, zero included,
    // leaves both values as they were.
    if (Format.FrameRate > 1.0) {
        FVideoAvgRasterTimeFromMedia = int64_t(10000000.0 / Format.FrameRate);
        R->FFrameTimeDeltaFromPlayerMS = float(1000.0 / Format.FrameRate);
    }
    R->SetAllow_GetBuffer_NOWAIT(true);
    R->FIgnoreFramesMode = false;
    FMF_UpAndRunning = true;
    FStartUpSequenceDone = true;
    // Cleared only after a successful opening; while it is set, MF_OnReadSample skips the samples
    // it gets.
    FNeedsVideoReLoad = false;
    // No graph exists that could report a state, so the reader way sets state and status itself,
    // here and in each reading step.
    FFilterState = DShow::TDSGraphState::Running;
    FStatus = msPlaying;
    // The reader holds the device now: a device reset waits for its release.
    FPlayerIdleAndGraphReleasedEvent.Reset();
    return S_OK;
}

// One pass: follow the clock, hand on, seek if needed, then read at most one sample and wait for
// its answer. The lock is held throughout, that wait included; a pass that finds it taken by
// another thread returns without doing anything.
void TQMX_VideoOnTexture_Player::MF_ReadingStep() {
    std::unique_lock Exec(FMF_Executing_CS, std::try_to_lock);
    if (!Exec.owns_lock() || !FMF_SourceReaderEx) return;
    if (!GetEnabled()) return;
    const bool Buffered = FWantMultibufferEngine.load();
    // Follow the clock.
    if (!FSyncFrameDeliveryMode) {
        TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
        const int64_t Play = CallOr(TransportServices().PlayPosition, int64_t{0});
        // The load window counts only if it has a length. With load at 10 s and unload at 20 s, a
        // play position of 25 s leaves the wanted position as it was; with both at 0 the position
        // is followed everywhere.
        if (!(Own->UnLoadPos() > Own->LoadPos() && (Play < Own->LoadPos() || Play > Own->UnLoadPos()))) {
            CurrentShowStreamPosition = Play;
            CalcPositionSoll();
        }
    }
    FStatus = msPlaying;
    FFilterState = DShow::TDSGraphState::Running;
    int64_t Anfang = 0, Ende = 0;
    {
        // Start and end are copied under one lock so that they belong together.
        std::lock_guard Guard(FCalcActualPositionCS);
        Anfang = FFollow.Position_Anfang;
        Ende = FFollow.Position_Ende;
    }
    // Until the first frame has come the target is 0, wherever the clock stands. After that it is
    // kept inside the range: with a start of 2 s and an end of 8 s, a wanted position of 1 s gives
    // 2 s and one of 9 s gives 8 s. An end of 0 sets no limit.
    int64_t Target = FMF_FirstFrameDone ? std::max(Anfang, FPositionSoll.load()) : 0;
    if (Ende > 0) Target = std::min(Target, Ende);
    // With the multibuffer or sync delivery the target does not decide: a frame still held, for
    // example from before the multibuffer was switched on, goes out now.
    MF_HandOnHeldFrame(Target, Buffered || FSyncFrameDeliveryMode);

    // Seek decision.
    bool Seek = false;
    // No new seek starts while the reader is still working up to the position of the last one;
    // otherwise a moving clock could replace seek after seek before a frame is accepted.
    if (FMF_Source_CAN_SEEK && !FMF_Source_IS_LIVE && !FSyncFrameDeliveryMode && !FMF_IsReadingBeforeSeekPosition) {
        const int64_t Min = FMF_SampleTime_Min, Max = FMF_SampleTime_Max;
        if (!FMF_FirstFrameDone || FMF_SampleTime_FirstFrameAfterSeek == -3) {
            Seek = true;
        } else if (Min >= 0 && Max >= 0) {
            // Far ahead: seek rather than decode everything between. Back
            // before the frames held: seek, playing or not (reading only
            // moves forward, so the picture would stand until the position
            // came back to it).
            const int64_t Cur = FMF_SampleTime_CurrentFrame_IncludingSKIPPED;
            // Example: with frames read up to 5 s, a target of 14 s is reached by reading on, one
            // of 16 s by a seek. Backwards, without the multibuffer, 10 ms are tolerated: with the
            // earliest frame at 5.000 s, 4.995 s does not seek and 4.980 s does.
            if (std::max(Max, Cur) + c10s < Target)
                Seek = true;
            else if (!Buffered && Target < std::max<int64_t>(0, Min - c10ms))
                Seek = true;
        }
        // With the multibuffer the frames of the position are looked up in
        // it: a position before the frames it holds is sought.
        if (!Seek && Buffered && FMF_FirstFrameDone)
            if (auto R = VideoRenderer(); R && R->Multibuffer()) {
                // A mark of -1 means that the first frame after the last seek is still to come;
                // the buffer's earliest position then still describes older contents, so no
                // further seek is derived from it.
                TQMX_DS_MultibufferSampleList* B = R->Multibuffer();
                if (B->NumSamplesBuffered() > 0 && Target < std::max<int64_t>(0, B->MinPosInBuffer() - c10ms) &&
                    FMF_SampleTime_FirstFrameAfterSeek != -1)
                    Seek = true;
            }
    }
    if (!Seek) {
        FMF_IsSeeking = false;
    } else if (Target == FMF_SollSeekPosition_Checker) {
        // This target was the last one sought and no read has been issued since (a read sets the
        // checker back to -1), so another flush and seek would change nothing.
        FMF_IsSeeking = false;
    } else {
        // The busy count must come down again; the catch below ensures that after a standard
        // exception too.
        BusyChange(+1);
        try {
            FMF_SollSeekOffset = Buffered ? 0 : c100ms;
            // Without the multibuffer the reader starts 100 ms early, so that a frame at or before
            // the target can be found: 20 s gives 19.9 s, and 0.05 s gives 0.
            FMF_SeekPosition = FMF_FirstFrameDone ? std::max<int64_t>(0, Target - FMF_SollSeekOffset) : 0;
            FMF_SollSeekPosition_Checker = Target;
            FMF_EndOfStream = false;
            FMF_Error = false;
            FMF_IsSeeking = true;
            // Makes the following passes read on whatever the target is, until MF_OnReadSample
            // accepts a frame and clears the flag.
            FMF_IsReadingBeforeSeekPosition = true;
            // Flush first, then drop: until the flush has ended, a sample already on its way could
            // still be parked as the held frame and would survive the seek.
            MF_SourceReaderFlush();
            MF_DropHeldFrame();
            if (!Buffered) {
                if (auto R = VideoRenderer()) {
                    R->ResetDelivery();
                    R->FIgnoreFramesMode = false;
                }
                // -1 switches off the distance tests of the seek decision until a frame of the new
                // position arrives. With the multibuffer the span stays, as its frames are kept
                // here.
                FMF_SampleTime_Min = FMF_SampleTime_Max = -1;
            }
            // Makes the next read due although the time of the current frame still belongs to the
            // old position.
            FMF_SampleTime_FirstFrameAfterSeek = -2;
            FMF_ActualFrameNr = 0;
            const HRESULT hr = FMF_SourceReaderEx->SetCurrentPosition(FMF_SeekPosition);
            FMF_SourceReaderEx_FuncCall_Result = hr;
            // Counts attempts: a failed seek is logged and counted too, and the step goes on to
            // its read decision.
            ++FSeekCount;
            FSeeked_ActualPosition = FMF_SeekPosition.load();
            Log(PlayerName() + QStringLiteral(".MF_SourceReader.SetCurrentPosition(") + MF_TimeText(FMF_SeekPosition) +
                QStringLiteral(") ") + (Failed(hr) ? DXResultToString(hr) : QStringLiteral("OK")));
        } catch (const std::exception& E) {
            Log(PlayerName() + QStringLiteral(" MF_SourceReaderEx.SetCurrentPosition(") +
                MF_TimeText(FMF_SeekPosition) + QStringLiteral(") exception: ") + E.what());
        }
        BusyChange(-1);
    }

    // Read decision.
    if (!FMF_UpAndRunning || FMF_EndOfStream || FMF_Error || !GetEnabled() ||
        (!FMF_SourceReader_Ev_ReadSample_Finished.IsSet() && FMF_FirstFrameDone) ||
        !FMF_SourceReader_Ev_IsNOTFlushing.IsSet()) {
        // Nothing can be read now, for example at the end of the stream. The wait keeps repeated
        // passes from spinning, and a resync request ends it early.
        FResyncEvent.WaitFor(100);
        return;
    }
    // The multibuffer asked to be emptied at the next seek.
    if (Buffered)
        if (auto R = VideoRenderer(); R && R->Multibuffer() && R->Multibuffer()->ClearAtNextSeeking()) {
            try {
                // The mark is tested again under the buffer's lock, as it may have changed since
                // the first look. Clearing comes before the read, so the next frame meets an empty
                // buffer.
                std::lock_guard Guard(*R->Multibuffer());
                if (R->Multibuffer()->ClearAtNextSeeking()) {
                    R->Multibuffer()->ClearMultiBuffer(false);
                    R->Multibuffer()->SetClearAtNextSeeking(false);
                }
            } catch (const std::exception& E) {
                Log(PlayerName() + QStringLiteral(" MF_MF_Multibuffer.CheckForClearForSeeking() exception: ") +
                    E.what());
            }
        }
    bool Held = false;
    {
        std::lock_guard Guard(FMF_HeldLock);
        Held = FMF_HeldFrame.Sample != nullptr;
    }
    const int64_t Cur = FMF_SampleTime_CurrentFrame_IncludingSKIPPED;
    bool Due = false;
    // A held frame suspends reading, so without the multibuffer at most one frame is read ahead
    // and one buffer kept for it.
    if (Held)
        Due = false;  // the frame read ahead is not due yet
    else if (!FMF_FirstFrameDone || FMF_Source_IS_LIVE || FSyncFrameDeliveryMode ||
             FMF_SampleTime_FirstFrameAfterSeek == -2 || FMF_IsReadingBeforeSeekPosition)
        Due = true;
    else if (Cur >= 0) {
        if (!Buffered) {
            // At 25 frames a second, with the last frame at 5.00 s, a target of 5.01 s requests
            // the frame of 5.04 s, which is then held until its time.
            Due = Cur < Target;
        } else {
            TQMX_MultibufferSizes Sizes;
            {
                std::lock_guard Guard(FCalcActualPositionCS);
                Sizes = FMultibufferSizes;
            }
            // Read no further ahead than a quarter of what the buffer holds:
            // a length cut to the memory budget keeps the frame of the
            // position.
            int64_t Lead = Sizes.PositionOffset;
            const int64_t Raster = FVideoAvgRasterTimeFromMedia;
            if (auto R = VideoRenderer(); R && R->Multibuffer() && Raster > 0)
                if (const int Limit = R->Multibuffer()->FrameLimit(); Limit < INT_MAX)
                    Lead = std::min(Lead, int64_t(Limit) * Raster / 4);
            // A limit of 40 frames at 400000 units each caps the lead at 40 * 400000 / 4 =
            // 4000000, or 0.4 s, even if the offset asks for 1 s. At least one frame time remains:
            // a limit of 2 gives 200000, which is raised to 400000. INT_MAX stands for no limit.
            Due = Cur < Target + std::max<int64_t>(Lead, Raster);
        }
    }
    if (!Due) return;
    const QString Text = PlayerName() + QStringLiteral(".MF_SourceReader.ReadSample(") + MF_TimeText(Cur) + ")";
    try {
        if (FMF_SampleTime_FirstFrameAfterSeek == -2) FMF_SampleTime_FirstFrameAfterSeek = -1;
        FMF_SollSeekPosition_Checker = -1;
        // Reset before the request, since the callback may answer before ReadSample() returns;
        // resetting afterwards would lose that answer.
        FMF_SourceReader_Ev_ReadSample_Finished.Reset();
        const HRESULT hr = FMF_SourceReaderEx->ReadSample(FMF_SourceStreamIndex);
        if (Failed(hr)) {
            Log(Text + QStringLiteral(" ") + DXResultToString(hr));
            // A refused request counts as finished, so the event is set by hand below. The pause
            // keeps repeated failures from filling the log without a break.
            readerSleepMS(100);
            FMF_OnReadSampleResult = hr;
            FMF_SourceReader_Ev_ReadSample_Finished.Set();
            return;
        }
        const int64_t Start = GlobalGetTickCount();
        bool TimedOut = false, Finished = false;
        while (!(Finished = FMF_SourceReader_Ev_ReadSample_Finished.WaitFor(1000))) {
            TimedOut = true;
            const int64_t Elapsed = GlobalGetTickCount() - Start;
            Log(Text + QStringLiteral(" TIMED OUT (") + elapsedText(Elapsed) + QStringLiteral("ms) -> waiting on..."));
            // The reader answers a stalled read itself; a player that must
            // stop or reload does not wait for it, nor does anyone forever.
            if (!GetEnabled() || Terminated() || FNeedsVideoReLoad || Elapsed >= cReaderGiveUpMS) break;
        }
        const int64_t Elapsed = GlobalGetTickCount() - Start;
        if (!Finished) {
            Log(Text + QStringLiteral(" ABORTED (") + elapsedText(Elapsed) + QStringLiteral("ms): no answer"));
            // The abandoned read may still be outstanding; the flush cancels it and sets both
            // events, so that a later pass can read again.
            MF_SourceReaderFlush();
            readerSleepMS(100);
            FMF_OnReadSampleResult = 1;
        } else if (FMF_OnReadSampleResult.load() < 0) {
            Log(Text + QStringLiteral(" ABORTED (") + elapsedText(Elapsed) + QStringLiteral("ms): ") +
                DXResultToString(FMF_OnReadSampleResult));
            readerSleepMS(100);
            // The failure is logged once and then replaced by a non-negative value, which the test
            // above no longer takes for a failure.
            FMF_OnReadSampleResult = 1;
        } else {
            if (TimedOut) Log(Text + QStringLiteral(" FINISHED (") + elapsedText(Elapsed) + QStringLiteral("ms): OK"));
            FMF_STREAMTICK = false;
            // Lets the next wait on this event return at once, so reading goes on without the 100
            // ms pause.
            FResyncEvent.Set();
        }
    } catch (const std::exception& E) {
        Log(PlayerName() + QStringLiteral(" MF_SourceReaderEx.ReadSample() exception: ") + E.what());
        // A failure code already stored is more exact than the general one and stays.
        if (FMF_OnReadSampleResult.load() >= 0) FMF_OnReadSampleResult = E_UNEXPECTED;
    }
}

void TQMX_VideoOnTexture_Player::MF_OnFlush() { FMF_SourceReader_Ev_IsNOTFlushing.Set(); }

// Ends the outstanding read with Status as its result: the waiting step wakes and logs a failed
// status as an aborted read. FMF_Error stays unset, so later passes may read again.
void TQMX_VideoOnTexture_Player::MF_OnStreamError(HRESULT Status) {
    FMF_OnReadSampleResult = Status;
    FMF_SourceReader_Ev_ReadSample_Finished.Set();
}

// Takes one answer of the reader. Each return path calls finish() first, because MF_ReadingStep
// waits for that event while it holds FMF_Executing_CS; for the same reason this method must not
// take that lock. Samples dropped by the position tests finish with the reader's own status and do
// not count as failed reads.
void TQMX_VideoOnTexture_Player::MF_OnReadSample(HRESULT Status, uint32_t StreamIndex, uint32_t StreamFlags,
                                                 int64_t Timestamp, const DShow::TDSReaderSample* Sample) {
    HRESULT Finish = Status;
    // The result is stored before the event is set, as the waiting step reads it as soon as it
    // wakes.
    auto finish = [&] {
        FMF_OnReadSampleResult = Finish;
        FMF_SourceReader_Ev_ReadSample_Finished.Set();
    };
    if (Failed(Status)) {
        const QString Why = FMF_SourceReaderEx ? FMF_SourceReaderEx->LastError() : QString();
        Log(PlayerName() + QStringLiteral(".MF_SourceReader.OnReadSample() ") + DXResultToString(Status) +
            (Why.isEmpty() ? QString() : QStringLiteral(" (") + Why + QStringLiteral(")")));
        // Stops further reads until a seek or a release clears the flag.
        if (StreamFlags & DShow::cReaderFlag_Error) FMF_Error = true;
        finish();
        return;
    }
    QString Prefix = PlayerName() + QStringLiteral(".MF_SourceReader.OnReadSample(") + MF_TimeText(Timestamp) + ")";
    QString Skip;
    if (!GetEnabled())
        Skip = QStringLiteral(": SKIPPED sample (Player Disabled)...");
    else if (FNeedsVideoReLoad)
        Skip = QStringLiteral(": SKIPPED sample (Player Reloading)...");
    else if (StreamIndex != FMF_SourceStreamIndex)
        Skip = QStringLiteral(": SKIPPED sample (Wrong StreamIndx)...");
    else if (FMF_IsFlushing)
        Skip = QStringLiteral(": SKIPPED sample (Flushing)...");
    // Leaves before the sample times are touched, so a stale or foreign sample cannot shift the
    // positions that the seek and read decisions use.
    if (!Skip.isEmpty()) {
        Log(Prefix + Skip);
        finish();
        return;
    }
    if (StreamFlags & DShow::cReaderFlag_Error) {
        FMF_Error = true;
        Log(Prefix + QStringLiteral(": MF_SOURCE_READERF_ERROR: OK"));
    }
    if (StreamFlags & DShow::cReaderFlag_EndOfStream) {
        FMF_EndOfStream = true;
        // The end is never placed before the last frame seen: with that frame at 59.96 s and a
        // timestamp of 0, the end is 59.96 s.
        Timestamp = std::max(Timestamp, FMF_SampleTime_CurrentFrame_IncludingSKIPPED.load());
        if (FMF_SampleTime_EndOfStream < Timestamp) FMF_SampleTime_EndOfStream = Timestamp;
        Log(Prefix + QStringLiteral(": MF_SOURCE_READERF_ENDOFSTREAM: OK"));
    }
    if (StreamFlags & DShow::cReaderFlag_CurrentMediaTypeChanged)
        Log(Prefix + QStringLiteral(": MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED: OK"));
    if (StreamFlags) FMF_STREAMTICK = (StreamFlags & DShow::cReaderFlag_StreamTick) != 0;
    // An answer may carry only flags, such as the end of the stream; it finishes the read without
    // a frame.
    if (!Sample || Sample->Views < 1) {
        finish();
        return;
    }
    // Raised to 0, since negative times serve as marks.
    const int64_t t = std::max<int64_t>(0, Timestamp);
    Prefix = PlayerName() + QStringLiteral(".MF_SourceReader.OnReadSample(Seek:") + MF_TimeText(FMF_SeekPosition) +
             QStringLiteral("  Pos:") + MF_TimeText(t) + ")";
    if (!FMF_FirstFrameDone) {
        FMF_FirstFrameDone = true;
        FMF_SampleTime_FirstFramePosition = t;
        Log(Prefix + QStringLiteral(".First Frame Position: ") + MF_TimeText(t));
    }
    // Set before the position tests below, so the step measures its progress by dropped frames
    // too.
    FMF_SampleTime_CurrentFrame_IncludingSKIPPED = t;
    const bool Buffered = FWantMultibufferEngine.load();
    if (!FMF_Source_IS_LIVE && FMF_SampleTime_FirstFrameAfterSeek < 0) {
        if (!Buffered && t != FMF_SampleTime_LastFrameAfterSeek && FMF_SeekPosition != 0 && FPositionSoll < t) {
            // The first frame lies beyond the wanted position: seek again.
            FMF_SampleTime_LastFrameAfterSeek = t;
            FMF_SampleTime_FirstFrameAfterSeek = -3;
            FMF_SollSeekOffset += c500ms;
            finish();
            return;
        }
        FMF_SampleTime_LastFrameAfterSeek = t;
        FMF_SampleTime_FirstFrameAfterSeek = t;
        FMF_SollSeekOffset = 0;
    }
    int64_t Ende = 0;
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        Ende = FFollow.Position_Ende;
    }
    // As the target is capped at the same end, the comparison of current frame and target then
    // asks for no further frame.
    if (Ende >= 1 && t > Ende) {
        Log(Prefix + QStringLiteral(": SKIPPED sample (Position > Position_End)..."));
        finish();
        return;
    }
    // After a seek to 19.9 s the reader may begin earlier: frames from 18.00 s to 19.88 s are
    // decoded and dropped, and the one at 19.92 s is the first accepted.
    if (!Buffered && t < FMF_SeekPosition) {
        finish();
        return;
    }
    // The multibuffer also keeps frames shortly before the seek position: after a seek to 60 s a
    // frame of 52 s is kept, one of 49 s is not.
    if (Buffered && t < FMF_SeekPosition - c10s) {
        Log(Prefix + QStringLiteral(": SKIPPED sample (Position < (Multibuffer_ActualStartPosition - 10s))..."));
        finish();
        return;
    }
    FMF_IsReadingBeforeSeekPosition = false;
    ++FMF_ActualFrameNr;
    FMF_SampleTime_LastFrame = FMF_SampleTime_CurrentFrame.load();
    FMF_SampleTime_CurrentFrame = t;
    FMF_SampleDuration_CurrentFrame = Sample->Duration;

    // The frame into a frame buffer.
    std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
    if (!R) {
        finish();
        return;
    }
    // The format can change in mid-stream, and the renderer must know it before the copy.
    // FMF_Format changes only on success, so after a failure the next sample tries again, and the
    // failure becomes the result of this read.
    if (Sample->Format.Caps != FMF_Format.Caps) {
        const HRESULT hr = R->SetFormat(Sample->Format);
        if (Failed(hr)) {
            Log(Prefix + QStringLiteral(": SetCurrentMediaType(") + Sample->Format.Format + QStringLiteral(") ") +
                DXResultToString(hr));
            Finish = hr;
            finish();
            return;
        }
        FMF_Format = Sample->Format;
    }
    DShow::TDSVideoFrame Source;
    // Only the first view is used, even if the sample has more. Source merely points into the
    // sample's memory.
    const DShow::TDSReaderView& V = Sample->View[0];
    Source.Data = V.Data;
    Source.Size = V.Size;
    Source.Planes = V.Planes;
    for (int p = 0; p < 4; ++p) {
        Source.Stride[p] = V.Stride[p];
        Source.Offset[p] = V.Offset[p];
        Source.RowBytes[p] = V.RowBytes[p];
        Source.Rows[p] = V.Rows[p];
    }
    Source.Start = t;
    Source.Duration = Sample->Duration;
    Source.Discontinuity = Sample->Discontinuity;
    DShow::TDSVideoFrame Frame;
    // A held frame outlasts this call, so the picture needs a frame buffer of its own.
    const HRESULT Copied = R->CopyHostFrame(Source, cFrameBufferWaitMS, Frame);
    if (Copied == DShow::VFW_E_TIMEOUT) {
        // Never a half-written buffer: the frame is left out.
        const int64_t Dropped = ++FMF_FramesDropped;
        Log(Prefix + QStringLiteral(": SKIPPED sample (no free frame buffer within %1 ms), %2 dropped")
                         .arg(cFrameBufferWaitMS)
                         .arg(Dropped));
        finish();
        return;
    }
    if (Failed(Copied)) {
        Log(Prefix + QStringLiteral(": copy ") + DXResultToString(Copied));
        finish();
        return;
    }
    // Due now (or buffered): hand it on; else it waits as the frame read
    // ahead until the position reaches it.
    const int64_t Target =
        FSyncFrameDeliveryMode || !TransportServices().PlayPosition
            ? INT64_MAX
            : std::max(FPositionSoll.load(), TargetForShowPosition(TransportServices().PlayPosition()));
    // The target is the later of the last computed position and a fresh one, as time has passed
    // since the read was requested. INT64_MAX makes each frame due when no clock is followed. A
    // frame of 5.04 s is held at a target of 5.01 s and delivered at 5.05 s.
    if (Buffered || t <= Target) {
        R->Receive(Frame);
        FMF_SampleTime_Min = t;
        FMF_SampleTime_Max = t;
        R->ReleaseHostFrame(Frame);
    } else {
        DShow::TDSVideoFrame Old;
        {
            std::lock_guard Guard(FMF_HeldLock);
            Old = FMF_HeldFrame;
            FMF_HeldFrame = Frame;
        }
        // A frame still held is replaced, and its buffer must go back or the renderer would run
        // short of free ones.
        if (Old.Sample) R->ReleaseHostFrame(Old);
        // The upper end moves to the frame read ahead while the lower end stays at the one
        // delivered before, so a target between the two causes no seek.
        FMF_SampleTime_Max = t;
        if (FMF_SampleTime_Min < 0) FMF_SampleTime_Min = t;
    }
    finish();
}
