/*
 * Decodes one audio source on a thread of its own and keeps the samples, placed by time, in a
 * memory buffer. Other threads set the requested span and call WakeThread; Execute takes the
 * flags, lets LoadOrUpdate build the graph, seeks if needed, and ServeSamples pulls samples that
 * the renderer filter checks and stores. FPreparedSamplebuffer_CS guards the buffer and its
 * positions, FLoading_CS the graph. FFinishedReadingNewDataEvent tells that a request is served,
 * FGraphReadyEvent that loading has ended, well or not.
 */
#include "audio/AudioStreamReader.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using namespace DShow;

namespace {

constexpr int64_t cReaderSecond = 10000000;
// SetSourcePosition goes this far ahead of the wanted position, five seconds in 100-ns units.
constexpr int64_t cReaderPreRoll = 5 * cReaderSecond;
// Samples whose time stamps lie this close to where the data before ended
// are joined to it without a gap (as audio sinks do).
constexpr int64_t cReaderAlignment = 40 * 10000;
// The reader's own failure codes; their top bit is set, so Failed() is true for them as for the
// library's codes.
constexpr HRESULT cReaderBuildException = static_cast<HRESULT>(0x80040401u);
constexpr HRESULT cReaderNoAudioStream = static_cast<HRESULT>(0x80040404u);
// No real file has more samples a second; a header that claims more would
// have the decoding set up for it (resampler, buffers) before a sample came.
constexpr int cReaderMaxSampleRate = 768000;

// One lock for all readers, made on first use. It lets exactly one destructor call win the
// FFinished flag.
std::mutex& readerDestroyLock() {
    static std::mutex Lock;
    return Lock;
}

// Turns a time span into bytes of whole frames, cut towards zero. 100 ms (1000000 units) of 16-bit
// stereo at 48000 Hz are 4800 frames of 4 bytes, 19200 bytes. A negative span gives a negative
// count, which DoRenderSample relies on to see that a sample lies before the buffer; an unset
// format gives 0.
int64_t readerBytesFor(int64_t Span, const FAudioWaveFormatExtensible& F) {
    const int64_t frameBytes = int64_t(F.Format.nChannels) * (F.Format.wBitsPerSample / 8);
    if (frameBytes <= 0 || F.Format.nSamplesPerSec == 0) return 0;
    return static_cast<int64_t>(std::trunc(double(Span) * F.Format.nSamplesPerSec / cReaderSecond)) * frameBytes;
}

void readerSleepMS(int MS) { std::this_thread::sleep_for(std::chrono::milliseconds(MS)); }

}  // namespace

// ---------------------------------------------------------------------------
// Renderer filter
// ---------------------------------------------------------------------------

const QUuid TQMX_AudioStreamReader_DSServerRendererFilter::ClassID{"{1C07EE83-A698-4957-BD51-8C999EF9EF15}"};

// The sink is created for the mixer's sample rate, 0 when the reader has no mixer. The outcome
// goes into the reader's FLastResult; CreateGraphObjects checks Filter() for null afterwards.
TQMX_AudioStreamReader_DSServerRendererFilter::TQMX_AudioStreamReader_DSServerRendererFilter(
    TQMX_AudioStreamReader* Reader)
    : FAudioReader(Reader),
      FFilter(TDSAudioSampleSink::Create(ClassID, QStringLiteral("ZEL AudioRendererServer"),
                                         Reader ? Reader->MixerSampleRate() : 0)) {
    if (FAudioReader) FAudioReader->FLastResult = FFilter ? S_OK : E_OUTOFMEMORY;
}

TDSPinRef TQMX_AudioStreamReader_DSServerRendererFilter::InputPin() const {
    if (!FFilter) return nullptr;
    const auto Pins = FFilter->PinsOf(TPinDirection::Input);
    return Pins.empty() ? nullptr : Pins.front();
}

// Runs before each sample is stored, as DoRenderSample reads the format set here. Caps equal to
// those accepted last return at once, so the format is built and the lock taken only on a change.
// False means that the sample can't be used.
bool TQMX_AudioStreamReader_DSServerRendererFilter::CheckMediaType(const TDSAudioSampleFormat& Format) {
    if (!Format.Supported || Format.Channels > cAudioStreamMaxChannels) return false;
    if (!FAudioReader || Format.Caps == FAcceptedCaps) return true;
    FAcceptedCaps = Format.Caps;
    FAudioWaveFormatExtensible F{};
    // Wave format tags: 3 is IEEE float, 1 is integer PCM.
    F.Format.wFormatTag = Format.IsFloat ? 3 : 1;
    F.Format.nChannels = uint16_t(Format.Channels);
    F.Format.nSamplesPerSec = uint32_t(Format.SampleRate);
    F.Format.wBitsPerSample = uint16_t(Format.BitsPerSample);
    F.Format.nBlockAlign = uint16_t(Format.Channels * Format.BitsPerSample / 8);
    F.Format.nAvgBytesPerSec = F.Format.nBlockAlign * F.Format.nSamplesPerSec;
    std::lock_guard L(FAudioReader->FPreparedSamplebuffer_CS);
    if (std::memcmp(&F, &FAudioReader->FInputSampleFormat, sizeof(F)) != 0) {
        // Data of another format cannot be glued to what the buffer holds.
        FAudioReader->FInputSampleFormat = F;
        // With no valid bytes left, DoRenderSample sees an empty buffer and starts it again at the
        // next sample's own time.
        FAudioReader->FPreparedSamplebufferNumBytesInside = 0;
        FAudioReader->FPreparedSamplebufferNumSamplesInside = 0;
        FAudioReader->FPreparedSamplebufferStartPos = FAudioReader->FPreparedSamplebufferEndPos = 0;
    }
    return true;
}

void TQMX_AudioStreamReader_DSServerRendererFilter::EndOfStream() {
    // Said before the end is signalled, so whoever waits for it finds the line.
    if (FAudioReader) FAudioReader->CheckForShortSource(FEndTime);
    // The position is stored before the flag, and both before the event, so whoever the event
    // wakes finds them set.
    FEndOfStreamPosition = FEndTime;
    FEndOfStream = true;
    if (!FAudioReader) return;
    FAudioReader->FFinishedReadingNewDataEvent.Set();
    FAudioReader->LogText("SIGNALs EndOfStream: " + FAudioReader->TimeText(FEndTime));
}

void TQMX_AudioStreamReader_DSServerRendererFilter::ResetEndOfStream() {
    FEndOfStream = false;
    FEndOfStreamPosition = 0;
}

// Places one decoded sample in the reader's buffer: it settles the sample's time, turns that into
// a byte offset, makes room by shifting, trimming or growing, then copies. A sample that arrives
// while a seek is pending is dropped, since it belongs to the old position or format.
void TQMX_AudioStreamReader_DSServerRendererFilter::DoRenderSample(const TDSAudioSample& Sample) {
    TQMX_AudioStreamReader* R = FAudioReader;
    if (!R || R->FFinished.load() || Sample.Data.isEmpty()) return;
    std::lock_guard L(R->FPreparedSamplebuffer_CS);
    if (R->FFinished.load() || R->FNeedsSeeking) return;
    const FAudioWaveFormatExtensible& F = R->FInputSampleFormat;
    const int64_t frameBytes = int64_t(F.Format.nChannels) * (F.Format.wBitsPerSample / 8);
    if (frameBytes <= 0 || F.Format.nSamplesPerSec == 0) return;
    // A partial frame at the end is cut off: 1003 bytes of 4-byte frames become 1000 bytes, 250
    // frames, which at 48000 Hz last 52083 units.
    const int64_t sizeBytes = Sample.Data.size() - Sample.Data.size() % frameBytes;
    const int64_t frames = sizeBytes / frameBytes;
    const int64_t duration = frames * cReaderSecond / F.Format.nSamplesPerSec;
    if (sizeBytes <= 0 || frames <= 0 || duration <= 0) return;
    int64_t& bufStart = R->FPreparedSamplebufferStartPos;
    int64_t& bufEnd = R->FPreparedSamplebufferEndPos;
    int64_t& validBytes = R->FPreparedSamplebufferNumBytesInside;
    std::vector<uint8_t>& buf = R->FPreparedSamplebuffer;
    const bool hasData = validBytes > 0 && bufEnd > bufStart;
    // A sample that starts within the alignment threshold of where the one
    // before ended follows it frame for frame: containers round their time
    // stamps (to the millisecond, say), and placing each sample by its
    // rounded stamp would drop or repeat frames at every sample.
    const bool follows =
        hasData && R->FNumBytesPreparedWithoutSeek > 0 && R->FLastSampleEndByte >= 0 &&
        R->FLastSampleEndByte <= int64_t(buf.size()) &&
        (Sample.Start < 0 || std::llabs(Sample.Start - R->FCurrentSamplebufferEndPos) < cReaderAlignment);
    // Times come from the byte's distance to the buffer start, not from adding up durations, so
    // the rounding of one sample is not carried into the next.
    const auto timeOfByte = [&](int64_t Byte) {
        return bufStart + (Byte / frameBytes) * cReaderSecond / int64_t(F.Format.nSamplesPerSec);
    };
    // A sample without a time stamp that does not follow another starts at FEndTime: the end of
    // the sample before, or the seek target that SetSourcePosition stored there.
    FStartTime = follows ? timeOfByte(R->FLastSampleEndByte) : Sample.Start >= 0 ? Sample.Start : FEndTime;
    FEndTime = follows ? timeOfByte(R->FLastSampleEndByte + sizeBytes) : FStartTime + duration;
    if (R->FFirstSampleStartPos < 0) R->FFirstSampleStartPos = FStartTime;
    // Glue a discontinuity to the end of the sample before.
    if (!follows && R->FNumBytesPreparedWithoutSeek > 0 && hasData &&
        R->FCurrentSamplebufferEndPos > R->FCurrentSamplebufferStartPos &&
        R->FLastAbsolutePositionRendered < FStartTime && FStartTime != R->FCurrentSamplebufferEndPos &&
        Sample.Discontinuity) {
        // Applies to a forward jump that the source flags as a discontinuity: the sample moves
        // back to the end of the one before, so no hole is left in the buffer.
        FStartTime = R->FCurrentSamplebufferEndPos;
        FEndTime = FStartTime + duration;
    }
    R->FCurrentSamplebufferStartPos = FStartTime;
    R->FCurrentSamplebufferEndPos = FStartTime + duration;
    // This is the sample's start, not its end. ServeSamples therefore goes on until a sample
    // begins at or past the requested end, when all before it has been stored.
    R->FLastAbsolutePositionRendered = FStartTime;
    R->FNumBytesPreparedWithoutSeek += sizeBytes;

    // Empties the buffer and moves it to the sample's start; the allocation stays for reuse.
    auto restart = [&] {
        bufStart = bufEnd = FStartTime;
        validBytes = 0;
    };
    int64_t offset = 0;
    // A following sample goes right behind the last one, byte for byte. Otherwise its time gives
    // the offset, unless it lies more than the buffer's own length before it: with 10 s to 14 s
    // held, a sample ending at 6 s or earlier starts the buffer anew, one ending at 7 s is still
    // joined to it.
    if (follows)
        offset = R->FLastSampleEndByte;
    else if (!hasData || FEndTime <= bufStart - (bufEnd - bufStart))
        restart();
    else
        offset = readerBytesFor(FStartTime - bufStart, F);
    const int64_t allocated = int64_t(buf.size());
    // Entered when the sample sticks out of the allocation at either side. A negative offset moves
    // the contents towards the back; past the end, old data are dropped from the front if there
    // are plenty, and otherwise the allocation grows.
    if (allocated < offset + sizeBytes || offset < 0) {
        if (offset < 0) {
            const int64_t n = readerBytesFor(bufStart - FStartTime, F);
            if (n < 1 || n >= allocated) {
                restart();
            } else {
                // The last n bytes of the allocation are lost, so the end moves back by the same
                // time as the start. A buffer of 10 s to 14 s and a sample starting at 9.5 s give
                // 9.5 s to 13.5 s. The sample then lies at offset 0.
                std::memmove(buf.data() + n, buf.data(), size_t(allocated - n));
                const int64_t back = bufStart - FStartTime;
                bufStart -= back;
                bufEnd -= back;
                validBytes = std::min(validBytes + n, allocated);
            }
            offset = 0;
        } else if (offset > 0 && bufEnd - bufStart > 20000 * 10000 && FEndTime > bufEnd &&
                   bufStart < R->FRequestedSourceStartPos_Total.load() - 10 * cReaderSecond) {
            // Whole frames, so that the bytes left keep their times.
            const int64_t n = readerBytesFor(std::max<int64_t>(2 * cReaderSecond, FEndTime - bufEnd), F);
            // The front is trimmed when the buffer spans over 20 s and begins more than 10 s
            // before the requested start. At least 2 s go at once, so a 20 ms sample does not
            // cause a move of the whole buffer each time. The time removed is worked out again
            // from n, to match the bytes exactly.
            const int64_t d = (n / frameBytes) * cReaderSecond / int64_t(F.Format.nSamplesPerSec);
            if (n < 1 || n >= allocated) {
                restart();
                offset = 0;
            } else {
                std::memmove(buf.data(), buf.data() + n, size_t(allocated - n));
                bufStart += d;
                validBytes = std::max<int64_t>(0, validBytes - n);
                offset -= n;
                // The cut reached past the sample's place, so nothing kept can be joined to it.
                if (offset < 0) {
                    restart();
                    offset = 0;
                }
            }
        }
        // Growing keeps the bytes already there. If memory runs out, the sample is logged and
        // dropped and the thread goes on.
        if (int64_t(buf.size()) < offset + sizeBytes) {
            try {
                buf.resize(size_t(offset + sizeBytes));
            } catch (const std::exception& E) {
                R->LogText(QString("TQMX_AudioStreamReader_DSServerRendererFilter.DoRenderSample.ReallocMemory "
                                   "exception: ") +
                           E.what());
                return;
            }
        }
    }
    std::memcpy(buf.data() + offset, Sample.Data.constData(), size_t(sizeBytes));
    bufStart = std::min(bufStart, FStartTime);
    bufEnd = std::max(bufEnd, FEndTime);
    // The byte count from the span can fall short through rounding: one frame at 48000 Hz lasts
    // 208 units, which turn back into 0 frames. Taking at least the end of the sample just copied
    // keeps its last frame counted.
    validBytes =
        std::min<int64_t>(std::max(readerBytesFor(bufEnd - bufStart, F), offset + sizeBytes), int64_t(buf.size()));
    // The next sample is appended here if it follows; -1, set on a seek or load, forbids joining.
    R->FLastSampleEndByte = offset + sizeBytes;
    R->FPreparedSamplebufferNumSamplesInside = validBytes / frameBytes;
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

TQMX_AudioStreamReader::TQMX_AudioStreamReader(TQMX_AudioStreamReaderManager* AudioStreamManager,
                                               TQMX_AudioStreamTrackType TrackType, int Address, int ID,
                                               TQMX_StreamingMediaDataObject* StreamingMediaDataObject,
                                               bool IsManualControlled, const QString& SourceName,
                                               int SourceStreamIndex)
    : FAudioStreamManager(AudioStreamManager), FAssignedGUID(ID), FManualControl(IsManualControlled) {
    // The reader works on its own media object, so that its thread needs the command's object just
    // while LoadOrUpdate copies from it. Without a media object the own one is set up from the
    // name and stream index, with a negative index taken as 0.
    FAssignedTrackType = TrackType;
    FAssignedAddress = Address;
    FOwn_StreamingMediaDataObject = new TQMX_StreamingMediaDataObject();
    if (StreamingMediaDataObject) {
        FOwn_StreamingMediaDataObject->CopyDataFrom(StreamingMediaDataObject, true, true, false);
        FAssigned_StreamingMediaDataObject = StreamingMediaDataObject;
    } else if (FOwn_StreamingMediaDataObject->SourceName().isEmpty()) {
        TQMX_StreamingMediaDataObject* O = FOwn_StreamingMediaDataObject;
        O->BeginUpdate();
        O->FIsInternalStreamingMediaObject = true;
        O->SetSourceType(smstFileNameURL);
        O->SetSourceName(SourceName);
        O->SetAudioMasterVolumeForWavePlayerNr(0, 1.0);
        O->SetAudioSourceIndex(std::max(0, SourceStreamIndex));
        O->SetVideoSourceIndex(-1);
        O->EndUpdate(false);
    }
    // Also needed after copying, since the copied data may select a video stream.
    FOwn_StreamingMediaDataObject->SetVideoSourceIndex(-1);
    SetPlayerName("AudioStreamReader[" + QString::number(Address) + "," + ShortTrackName() + "," + QString::number(ID) +
                  "]");
    // Start equal to end makes each entry an empty span: nothing is requested yet.
    const int64_t from = FOwn_StreamingMediaDataObject->PlayFromPos();
    FRequestedSourceStartPos.fill(from);
    FRequestedSourceEndPos.fill(from);
    for (auto& f : FPreparedSuccesfully) f = false;
    for (auto& f : FRequestedSuccessfully) f = false;
    LogText("Created[" + FOwn_StreamingMediaDataObject->SourceName() + "]");
    // Comes last, because the thread uses the fields set above.
    Start();
}

// FFinished also makes DoRenderSample and LoadOrUpdate turn back at once, so a thread still at
// work does not begin another load. The thread must have ended before the own media object is
// deleted, as it uses that object without a lock.
TQMX_AudioStreamReader::~TQMX_AudioStreamReader() {
    {
        std::lock_guard L(readerDestroyLock());
        if (FFinished.exchange(true)) {
            LogText("TQMX_AudioStreamReader.Destroy[Not the first one for this object^^]");
            return;
        }
    }
    const QString text = "TQMX_AudioStreamReader.Destroy[" + PlayerName() + ": " + FCurrentSourceName + "]...";
    LogText(text);
    // Terminate alone does not end the thread's wait, which can last five seconds. It is woken
    // again every 100 ms until Execute signals its end.
    Terminate();
    while (!FTerminatedSignal.Wait(100)) WakeThread(true, false);
    WaitFor();
    {
        std::lock_guard L(FAssigned_StreamingMediaDataObject_CS);
        FAssigned_StreamingMediaDataObject = nullptr;
        delete FOwn_StreamingMediaDataObject;
        FOwn_StreamingMediaDataObject = nullptr;
    }
    {
        std::lock_guard L(FPreparedSamplebuffer_CS);
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<uint8_t>().swap(FPreparedSamplebuffer);
    }
    FAudioStreamManager = nullptr;
    LogText(text + "OK");
}

QString TQMX_AudioStreamReader::ShortTrackName() const {
    switch (FAssignedTrackType.load()) {
        case astWave:
            return QStringLiteral("Wave");
        case astObject:
            return QStringLiteral("Screen");
        default:
            return QStringLiteral("?");
    }
}

QString TQMX_AudioStreamReader::TimeText(int64_t Position) const {
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(Position, false);
    return QString::number(Position / 10000) + "ms";
}

void TQMX_AudioStreamReader::LogText(const QString& Text) const {
    GlobalApplicationHintText(Text, true,
                              "ZEL AudioStreamReader[" + ShortTrackName() +
                                  " Addr:" + QString::number(FAssignedAddress.load()) +
                                  " ID:" + QString::number(FAssignedGUID) + "]");
}

void TQMX_AudioStreamReader::CheckForShortSource(int64_t EndTime) {
    // Lengths a source states may be estimates: a shortfall of up to half a
    // second or 1 % is no fault.
    const int64_t Known = StreamDuration();
    // For a source of 30 s the half second counts, as 1 % is just 0.3 s; for one of 10 minutes the
    // 1 % does, 6 s.
    const int64_t Tolerance = std::max<int64_t>(cReaderSecond / 2, Known / 100);
    if (Known <= 0 || EndTime >= Known - Tolerance) return;
    // Logged once per source name in a row, since seeking back and playing on can reach the same
    // end again.
    if (FShortSourceLogged == FCurrentSourceName) return;
    FShortSourceLogged = FCurrentSourceName;
    LogText("The source ends before its length (cut or damaged?): " + FCurrentSourceName + " ends at " +
            TimeText(EndTime) + " of " + TimeText(Known) + "; the rest plays as silence");
}

bool TQMX_AudioStreamReader::ShuttingDown() const { return ApplicationIsShuttingDown.load(); }

TWaveMixerStreamTrack TQMX_AudioStreamReader::TrackType() const {
    switch (FAssignedTrackType.load()) {
        case astWave:
            return wmstWave;
        case astObject:
            return wmstObject;
        default:
            return wmstNone;
    }
}

double TQMX_AudioStreamReader::MasterVolume(int WavePlayerNr) const {
    return FOwn_StreamingMediaDataObject
               ? FOwn_StreamingMediaDataObject->GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr)
               : 0.0;
}

double TQMX_AudioStreamReader::GetAudioMasterVolumeForWavePlayerNr(int WavePlayerNr) const {
    return MasterVolume(WavePlayerNr);
}

// 0 stands for an unknown length; CheckForShortSource then reports nothing.
int64_t TQMX_AudioStreamReader::StreamDuration() const {
    TQMX_StreamingMediaDataObject* O = FOwn_StreamingMediaDataObject;
    if (!O) return 0;
    const TQMX_MediaStreamInfos* I = O->AudioSourceStreamInfos();
    return I ? std::max<int64_t>(0, I->FDuration) : 0;
}

FAudioWaveFormatExtensible TQMX_AudioStreamReader::InputSampleFormat() const {
    std::lock_guard L(FPreparedSamplebuffer_CS);
    return FInputSampleFormat;
}

void TQMX_AudioStreamReader::GetAudioRenderfilter(TDSFilterRef& Filter) {
    Filter = FRenderer ? FRenderer->Filter() : nullptr;
}

void TQMX_AudioStreamReader::GetAudioRenderfilterPin(TDSPinRef& Pin) {
    Pin = FRenderer ? FRenderer->InputPin() : nullptr;
}

HRESULT TQMX_AudioStreamReader::Check_ReferenceClock(bool) {
    // Capture devices do not play through a reader.
    throw std::runtime_error("a stream reader has no reference clock");
}

// LoadOrUpdate holds this lock while it copies from the assigned object, so once this returns it
// no longer reads the former one.
void TQMX_AudioStreamReader::SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) {
    std::lock_guard L(FAssigned_StreamingMediaDataObject_CS);
    FAssigned_StreamingMediaDataObject = Value;
}

// The flags are added to, not overwritten, so a wake that comes while the thread is busy stays
// pending until its next pass. They change under FWakeLock, the lock of the thread's wait, so no
// wake is lost between its check and its sleep.
void TQMX_AudioStreamReader::WakeThread(bool UpdateGraph, bool RequestNewData) {
    {
        std::lock_guard L(FWakeLock);
        FUpdateGraphPending = FUpdateGraphPending || UpdateGraph;
        FRequestNewDataPending = FRequestNewDataPending || RequestNewData;
    }
    FWake.notify_all();
}

void TQMX_AudioStreamReader::TriggerUpdateStreamingMediaDataObject() { WakeThread(true, false); }

// Does not wait for the thread. Terminate comes before the wake, so the woken thread finds itself
// terminated and leaves its loop before it looks at the flags.
void TQMX_AudioStreamReader::RequestStop() {
    Terminate();
    WakeThread(true, false);
}

void TQMX_AudioStreamReader::LeftRunning() {
    // The thread finds neither its manager nor the command's data when it
    // comes back, and is done with both when this returns.
    {
        // SetLoaded and MixerSampleRate hold this lock for as long as they use the manager, so
        // clearing the pointer waits for them.
        std::lock_guard L(FAudioStreamManagerLock);
        FAudioStreamManager = nullptr;
    }
    ForgetAssignedDataObject();
}

bool TQMX_AudioStreamReader::ReachedEndOfStream() const {
    // The renderer is exchanged and released under this lock, so it can't vanish between the check
    // and the call.
    std::lock_guard L(FPreparedSamplebuffer_CS);
    return FRenderer && FRenderer->ReachedEndOfStream();
}

int64_t TQMX_AudioStreamReader::DecodedUpTo() const {
    std::lock_guard L(FPreparedSamplebuffer_CS);
    // The start of the last stored sample, or the seek target before one has come. It is -1
    // between the start of a graph build and the first seek.
    return FLastAbsolutePositionRendered;
}

void TQMX_AudioStreamReader::SetVolumePoints(const TAudioVolumePointsFunc& Value) {
    std::lock_guard L(FVolumePointsLock);
    FVolumePoints = Value;
}

TAudioVolumePointsFunc TQMX_AudioStreamReader::VolumePoints() const {
    std::lock_guard L(FVolumePointsLock);
    return FVolumePoints;
}

// The flag is set before the manager and the event are told, so whoever they wake sees the new
// state. The manager is called under its lock, so LeftRunning can't return in the middle of the
// call.
void TQMX_AudioStreamReader::SetLoaded(bool Value) {
    FLoaded = Value;
    if (Value) {
        std::lock_guard L(FAudioStreamManagerLock);
        if (TQMX_AudioStreamReaderManager* Manager = FAudioStreamManager.load()) Manager->ReaderLoaded();
    }
    FGraphReadyEvent.Set();
}

// ---- Thread ---------------------------------------------------------------

void TQMX_AudioStreamReader::Execute() {
    RegisterThreadName("ZEL AudioStreamReader[" + QString::number(FAssignedAddress.load()) + "]", 0);
    while (!Terminated()) {
        bool update = false, request = false;
        {
            std::unique_lock L(FWakeLock);
            // The wait also ends after five seconds without a wake. Such a pass still serves a
            // request whose finished event is not set, which retries one that failed before.
            FWake.wait_for(L, std::chrono::milliseconds(5000),
                           [this] { return FUpdateGraphPending || FRequestNewDataPending || Terminated(); });
            // Both flags are taken and cleared under the lock; a wake from here on counts for the
            // next pass.
            update = std::exchange(FUpdateGraphPending, false);
            request = std::exchange(FRequestNewDataPending, false);
        }
        if (Terminated()) break;
        // During shutdown nothing is loaded or served, but the thread stays until it is
        // terminated.
        if (ShuttingDown()) {
            readerSleepMS(10);
            continue;
        }
        try {
            if (update) LoadOrUpdate();
            // Data asked for before an update are still wanted after it.
            request = request || !FFinishedReadingNewDataEvent.IsSet();
            // A manually controlled reader loads its source here but is not seeked or pulled by
            // this loop.
            if (!request || !FLoaded.load() || FManualControl) continue;
            bool seek = false;
            int64_t target = 0;
            {
                std::lock_guard L(FPreparedSamplebuffer_CS);
                // A seek is needed when one was asked for, when the graph does not run, or when
                // the source's first sample is not known yet. The flag is cleared and the target
                // read under one lock, so a later change of format raises the flag again and gets
                // a seek of its own.
                seek = FNeedsSeeking || !FRunning.load() || FFirstSampleStartPos < 0;
                FNeedsSeeking = false;
                target = FRequestedSourceStartPos_Total.load();
            }
            if (seek) {
                HRESULT hr = S_OK;
                if (!FRunning.load() || FFirstSampleStartPos < 0) {
                    hr = FGraph->Run(10000);
                    FRunning = Succeeded(hr);
                    if (Succeeded(hr) && FFirstSampleStartPos < 0) {
                        // The first sample tells where the source begins and
                        // what it delivers.
                        TDSAudioSample first;
                        const TDSPullResult pr = TDSAudioSampleSink::Pull(FRenderer->Filter(), 10000, first);
                        if (pr == TDSPullResult::Sample) {
                            // Format and start time are all that is taken from this sample. It is
                            // not stored; the seek below starts the delivery anew.
                            if (!FRenderer->CheckMediaType(first.Format)) {
                                LogText("LoadOrUpdate: Loading(" + FCurrentSourceName +
                                        ") failed: unsupported audio format " + first.Format.Caps);
                                Unload();
                                // Set after Unload and before the event, so a waiter that wakes
                                // sees the failure. LoadOrUpdate then leaves the source alone
                                // until it changes.
                                FLoadingFailed = true;
                                FGraphReadyEvent.Set();
                                continue;
                            }
                            std::lock_guard L(FPreparedSamplebuffer_CS);
                            // Below 0 means not known yet, so a negative stamp is raised to 0;
                            // otherwise each pass would probe the source again.
                            FFirstSampleStartPos = std::max<int64_t>(0, first.Start);
                        } else if (pr == TDSPullResult::EndOfStream) {
                            std::lock_guard L(FPreparedSamplebuffer_CS);
                            // A source without a single sample counts as beginning at 0, for the
                            // same reason.
                            FFirstSampleStartPos = 0;
                        } else {
                            hr = E_FAIL;
                        }
                    }
                }
                if (Succeeded(hr) && target != std::numeric_limits<int64_t>::max()) {
                    // The largest int64 value is no position and is not seeked to.
                    hr = SetSourcePosition(target);
                    if (Failed(hr) && FLastSetPosition > 0) {
                        LogText("SetPosition(" + TimeText(target) +
                                ") failed -> Reading from start(0): " + HResultToText(hr));
                        // From the start the target is still reached, just later: ServeSamples
                        // decodes on until the requested end.
                        hr = SetSourcePosition(0);
                    }
                }
                // A failure is not final. ServeSamples clears FRunning when the pull reports that
                // the graph does not run, and the next pass tries to run it and seek again.
                if (Failed(hr)) LogText("SetPosition(" + TimeText(target) + ")Run.DONE: " + HResultToText(hr));
            }
            ServeSamples();
        } catch (const std::exception& E) {
            LogText("ZEL AudioStreamReader[" + QString::number(FAssignedAddress.load()) +
                    "].Execute() exception: " + E.what());
            // The thread outlives an exception. Graph and renderer are dropped, and the next
            // update builds both anew.
            Unload();
            ReleaseGraph();
            readerSleepMS(10);
        }
    }
    // The graph is released on the thread that used it. Then both events are set, so nobody goes
    // on waiting for data or a graph, and last the signal that the destructor waits for.
    Unload();
    ReleaseGraph();
    FFinishedReadingNewDataEvent.Set();
    FGraphReadyEvent.Set();
    FTerminatedSignal.Set();
}

// Pulls samples until the requested span is covered, the source ends, or Execute has to act first
// on an update or a seek. These conditions are checked again before each pull, and the pull waits
// just briefly, so a new request is noticed soon.
void TQMX_AudioStreamReader::ServeSamples() {
    while (!Terminated() && FLoaded.load() && !ShuttingDown() && FRenderer) {
        {
            std::lock_guard W(FWakeLock);
            if (FUpdateGraphPending) return;
        }
        {
            std::lock_guard L(FPreparedSamplebuffer_CS);
            if (FNeedsSeeking) return;
            const int64_t endTotal = FRequestedSourceEndPos_Total.load();
            if (FRequestedSourceStartPos_Total.load() >= endTotal) {
                // Before the media begins: its first moments are decoded
                // meanwhile (asked for by no block yet).
                if (FPrefetchEndPos < 0 || FLastAbsolutePositionRendered >= FPrefetchEndPos) return;
            } else if (!(FLastAbsolutePositionRendered >= 0 && FLastAbsolutePositionRendered < endTotal)) {
                // Served, or no position known. With a requested end of 12.00 s, a last sample
                // starting at 11.99 s calls for another pull; one starting at 12.01 s ends the
                // work.
                FFinishedReadingNewDataEvent.Set();
                return;
            }
        }
        if (FRenderer->ReachedEndOfStream()) {
            // The end was reached for an earlier request and no seek has cleared it. Without the
            // event, whoever waits for this request would go on waiting.
            FFinishedReadingNewDataEvent.Set();
            return;
        }
        TDSAudioSample sample;
        switch (TDSAudioSampleSink::Pull(FRenderer->Filter(), 5, sample)) {
            case TDSPullResult::Sample:
                // The format check comes first, as it empties the buffer when the format changes.
                // Neither lock is held here: both calls take the buffer lock themselves where they
                // need it.
                if (FRenderer->CheckMediaType(sample.Format)) FRenderer->DoRenderSample(sample);
                break;
            case TDSPullResult::EndOfStream:
                FRenderer->EndOfStream();
                return;
            case TDSPullResult::TimedOut:
                break;
            case TDSPullResult::NotRunning:
                // Makes the next pass of Execute run the graph again and seek.
                FRunning = false;
                return;
        }
    }
}

// ---- Loading ----------------------------------------------------------------

void TQMX_AudioStreamReader::LoadOrUpdate() {
    if (FFinished.load() || ShuttingDown() || Terminated()) return;
    // Unload, ReleaseGraph and CreateGraphObjects take this lock again on the same thread, so it
    // has to be a recursive one.
    std::lock_guard LoadLock(FLoading_CS);
    TQMX_StreamingMediaDataObject* own = FOwn_StreamingMediaDataObject;
    try {
        // unload: the present graph no longer fits the data. fixed: the source counts as a new
        // one, so an earlier failure is forgotten.
        bool fixed = false;
        bool unload = false;
        {
            // The command's data are copied under their lock and not used
            // past it: the unload waits for the media library, and the
            // command may go meanwhile (its owner takes this lock to let go).
            std::lock_guard L(FAssigned_StreamingMediaDataObject_CS);
            TQMX_StreamingMediaDataObject* cmd = FAssigned_StreamingMediaDataObject.load();
            // A command whose media has no known audio stream yet is passed over, and the reader
            // keeps its own copy.
            if (cmd && cmd != own && cmd->MediaInformator() && cmd->MediaInformator()->AudioStreamCount() > 0) {
                const bool sameStream = cmd->AudioSourceIndex() == own->AudioSourceIndex() &&
                                        SameStreamingSourceName(cmd->SourceName(), own->SourceName()) &&
                                        own->SameDataAs(cmd, true, false, true, true);
                if (sameStream) {
                    // The same stream with other settings: the data are taken over and a loaded
                    // graph plays on.
                    if (!own->SameDataAs(cmd, false, false, true, true)) {
                        LogText("LoadOrUpdate: Update MediaData from command(" + own->SourceNameIdentStr() + ")");
                        own->CopyDataFrom(cmd, true, true, false);
                        own->SetVideoSourceIndex(-1);
                        unload = FLoadingFailed.load();
                    }
                } else {
                    LogText("LoadOrUpdate: Reload MediaData from command(" + own->SourceNameIdentStr() + " -> " +
                            cmd->SourceNameIdentStr() + ")");
                    own->CopyDataFrom(cmd, true, true, false);
                    own->SetVideoSourceIndex(-1);
                    unload = fixed = true;
                }
            }
        }
        if (unload) Unload();
        // A reader left running by its manager while it unloaded loads nothing more.
        if (Terminated()) return;
        // A source that failed and has changed on disk since (the file is
        // there now, or was replaced) is tried again.
        if (FLoadingFailed.load() && !own->SourceName().isEmpty() && own->CheckForChangedSourceIDString()) fixed = true;
        // The failure mark would otherwise end this call further down. The informator is told to
        // read the source again, as what it knows may date from the failed try.
        if (fixed && FLoadingFailed.load()) {
            LogText("LoadOrUpdate: Source changed, loading again(" + own->SourceName() + ")");
            FLoadingFailed = false;
            own->MediaInformator()->SetNeedsUpdateData(true);
        }
        // Set after the Unload above, which clears it.
        FCurrentSourceName = own->SourceName();
        const QString id = own->SourceNameIdentStr().isEmpty() ? FCurrentSourceName : own->SourceNameIdentStr();
        if (FCurrentSourceName.isEmpty()) {
            if (FLoaded.load()) Unload();
            return;
        }
        // A failed source is not tried on every wake; it takes a change of the source to clear the
        // mark.
        if (FLoadingFailed.load()) {
            if (FLoaded.load()) Unload();
            return;
        }
        if (FLoaded.load()) return;
        LogText("LoadOrUpdate: Loading(" + id + ")...");
        if (const QString lie = WaveDataSizeLie(FCurrentSourceName); !lie.isEmpty())
            LogText("LoadOrUpdate: Loading(" + id + "): " + lie);
        // Known from the command's media data: refused before any graph.
        if (RefuseImpossibleSampleRate(id)) return;
        HRESULT hr = S_OK;
        // Unload empties the graph but keeps both objects, so they are built just the first time
        // and after ReleaseGraph.
        if (!FGraph || !FRenderer) {
            try {
                hr = CreateGraphObjects();
            } catch (const std::exception& E) {
                LogText("LoadOrUpdate: BuildGraph(" + id + ") exception: " + E.what());
                hr = cReaderBuildException;
            }
        }
        try {
            for (int attempt = 0; Succeeded(hr) && FGraph && !FSource && attempt < 2; ++attempt) {
                {
                    std::lock_guard L(FPreparedSamplebuffer_CS);
                    // The negative first start makes Execute probe the source and seek before it
                    // serves anything.
                    for (auto& f : FRequestedSuccessfully) f = false;
                    FFirstSampleStartPos = -1;
                    FLastAbsolutePositionRendered = -1;
                    FNumBytesPreparedWithoutSeek = 0;
                    FLastSampleEndByte = -1;
                }
                TQMX_MediaInformator* inf = own->MediaInformator();
                // Stream details that the media data lack are gathered while the graph is built.
                const bool needInfos = inf->AudioStreamCount() == 0;
                hr = inf->BuildRenderGraph(this, true, false, !needInfos, needInfos);
                if (inf->AudioStreamCount() == 0 && Succeeded(hr)) hr = cReaderNoAudioStream;
                // Known only now: refused before the graph runs.
                if (needInfos && RefuseImpossibleSampleRate(id)) return;
                // Every load ends in our own sink: a system renderer in the
                // graph means the build went elsewhere; build once more.
                const bool foreign =
                    hr == S_OK && (TQMX_MediaInformator::FindFilterInGraph(FGraph.get(), CLSID_DSoundRender) ||
                                   TQMX_MediaInformator::FindFilterInGraph(FGraph.get(), CLSID_QMX_VideoRenderer));
                if (!foreign) break;
                readerSleepMS(50);
                // Unload clears FSource, which the loop condition needs for a second try. The
                // result is set back to S_OK after the first try; after the second, E_FAIL stays
                // and the load fails.
                Unload();
                hr = E_FAIL;
                if (attempt == 0) hr = S_OK;
            }
            if (Succeeded(hr) && FSource) {
                // A build can succeed without reaching our sink; a graph whose sink has no
                // connected input would deliver nothing here.
                const TDSPinRef in = FRenderer ? FRenderer->InputPin() : nullptr;
                if (!in || !in->IsConnected()) hr = VFW_E_NOT_CONNECTED;
                if (Succeeded(hr)) hr = FGraph->SetSyncSource(true);
            } else if (Succeeded(hr)) {
                hr = E_NOINTERFACE;
            }
        } catch (const std::exception& E) {
            LogText("LoadOrUpdate: Loading(" + id + ").BuildRenderGraph... exception: " + E.what());
            hr = cReaderBuildException;
        }
        FLastResult = hr;
        const bool loaded = Succeeded(hr) && FGraph && FSource && FRenderer;
        if (!loaded) {
            if (!FLoadingFailed.load()) {
                QString text = "LoadOrUpdate: Loading(" + id + ") failed: " + HResultToText(hr);
                text += "  AudioStreams: " + QString::number(own->MediaInformator()->AudioStreamCount());
                LogText(text);
            }
            // The log line comes first, and the event after the failure mark, so a waiter stops
            // waiting and finds the reason in place.
            Unload();
            FLoadingFailed = true;
            FGraphReadyEvent.Set();
            return;
        }
        FRenderer->ResetEndOfStream();
        // With FRunning false the next request runs the graph and seeks. SetLoaded comes last
        // because it tells the manager and the waiters that the reader can be used.
        FRunning = false;
        SetLoaded(true);
    } catch (const std::exception& E) {
        LogText("LoadOrUpdate: Loading(" + FCurrentSourceName + ") exception: " + E.what());
        Unload();
        FLoadingFailed = true;
        FLastResult = cReaderBuildException;
        FGraphReadyEvent.Set();
    }
}

// Building is serialized through the global media manager, if there is one. The caller gets the
// result of adding our sink to the new, still empty graph.
HRESULT TQMX_AudioStreamReader::CreateGraphObjects() {
    auto* M = Global_streamingMEDIAObjectsManager;
    if (M) M->EnterSerialBuildRenderGraph_CS();
    // The serializer is handed on whether its wait ran out or not.
    const auto serial = qScopeGuard([M] {
        if (M) M->LeaveSerialBuildRenderGraph_CS();
    });
    HRESULT hr = S_OK;
    {
        std::lock_guard L(FLoading_CS);
        ReleaseGraph();
        FGraph = std::make_shared<TDSGraph>();
        // Built before the buffer lock is taken, which then covers just the exchange that other
        // threads could see.
        auto renderer = std::make_unique<TQMX_AudioStreamReader_DSServerRendererFilter>(this);
        {
            std::lock_guard B(FPreparedSamplebuffer_CS);
            FRenderer = std::move(renderer);
        }
        if (!FRenderer->Filter()) {
            hr = E_OUTOFMEMORY;
        } else {
            hr = M ? M->CheckAddFilterToGraph(FGraph.get(), FRenderer->Filter(), "ZEL AudioRenderer")
                   : FGraph->AddFilter(FRenderer->Filter(), "ZEL AudioRenderer");
        }
    }
    return hr;
}

// Stops the graph and takes all filters out, but keeps the graph and renderer objects for the next
// load. ReleaseGraph is the one that drops them.
void TQMX_AudioStreamReader::Unload() {
    std::lock_guard LoadLock(FLoading_CS);
    FLoaded = false;
    FRunning = false;
    FCurrentSourceName.clear();
    FSource = nullptr;
    if (FGraph) {
        // Stopped first, so that no filter is still running when it is taken out.
        FGraph->Stop();
        if (Global_streamingMEDIAObjectsManager)
            Global_streamingMEDIAObjectsManager->DisconnectAndRemoveAllFiltersFromGraph(FGraph.get(), this);
        else
            for (const auto& F : FGraph->EnumFilters()) FGraph->RemoveFilter(F);
    }
    if (FRenderer) FRenderer->ResetEndOfStream();
    {
        std::lock_guard L(FPreparedSamplebuffer_CS);
        // The buffer counts as empty, but its memory is kept for the next source.
        FLastAbsolutePositionRendered = 0;
        FPreparedSamplebufferNumBytesInside = 0;
        FPreparedSamplebufferNumSamplesInside = 0;
        FPreparedSamplebufferStartPos = FPreparedSamplebufferEndPos = 0;
        for (auto& f : FRequestedSuccessfully) f = false;
        for (auto& f : FPreparedSuccesfully) f = false;
    }
}

// Removes the filters before the renderer goes, and the renderer before the graph. Calling it with
// nothing loaded or built does no harm.
void TQMX_AudioStreamReader::ReleaseGraph() {
    std::lock_guard LoadLock(FLoading_CS);
    if (FLoaded.load()) Unload();
    if (FGraph) {
        FGraph->Stop();
        for (const auto& F : FGraph->EnumFilters()) FGraph->RemoveFilter(F);
    }
    {
        std::lock_guard B(FPreparedSamplebuffer_CS);
        FRenderer.reset();
    }
    FGraph.reset();
}

// True means that the load is over: the source is already unloaded, marked as failed and the
// waiters are told, so the caller just returns. An unknown rate counts as 0 and passes, as does
// exactly 768000; 768001 is refused.
bool TQMX_AudioStreamReader::RefuseImpossibleSampleRate(const QString& Id) {
    const TQMX_MediaStreamInfos* infos = FOwn_StreamingMediaDataObject->AudioSourceStreamInfos();
    const int rate = infos ? infos->FMediaType.SampleRate : 0;
    if (rate <= cReaderMaxSampleRate) return false;
    LogText("LoadOrUpdate: Loading(" + Id + ") refused: its audio claims " + QString::number(rate) +
            " samples a second, more than " + QString::number(cReaderMaxSampleRate) + " (a damaged file?)");
    Unload();
    FLastResult = cReaderNoAudioStream;
    FLoadingFailed = true;
    FGraphReadyEvent.Set();
    return true;
}

// Moves the source to five seconds before Position, kept inside its length. In a source of 60 s,
// 12 s leads to 7 s, 3 s to 0 and 90 s to 55 s. A source of unknown length is read from 0.
HRESULT TQMX_AudioStreamReader::SetSourcePosition(int64_t Position) {
    if (!FLoaded.load() || !FGraph) return E_FAIL;
    FLastSetPosition = Position;
    int64_t target = 0;
    {
        std::lock_guard L(FPreparedSamplebuffer_CS);
        const int64_t dur = StreamDuration();
        FMediaLength = dur;
        target = dur > 0 ? std::clamp<int64_t>(Position, 0, dur) : Position;
        target -= cReaderPreRoll;
        if (dur < target || target < 0) target = 0;
        FCurrentSeekStartTime = target;
        // Keeps the first sample after the seek from being joined to the data before it. The lock
        // is then released, so the buffer stays usable while the graph seeks.
        FNumBytesPreparedWithoutSeek = 0;
        FLastSampleEndByte = -1;
        FCurrentSamplebufferStartPos = FCurrentSamplebufferEndPos = target;
    }
    LogText("SetPositions(" + TimeText(target) + ")...");
    const HRESULT hr = TDSAudioSampleSink::SetPositions(FGraph.get(), target);
    if (Failed(hr)) {
        LogText("SetPositions(" + TimeText(target) + "): " + HResultToText(hr));
        return hr;
    }
    if (FRenderer) {
        FRenderer->ResetEndOfStream();
        // Gives a first sample without a time stamp the seek target as its start.
        FRenderer->FEndTime = target;
    }
    std::lock_guard L(FPreparedSamplebuffer_CS);
    FLastAbsolutePositionRendered = target;
    FCurrentSamplebufferStartPos = FCurrentSamplebufferEndPos = target;
    // While a request is open, the old data are dropped and the buffer starts empty at the target.
    // Otherwise they stay, and DoRenderSample fits the new samples in by time.
    if (!FFinishedReadingNewDataEvent.IsSet()) {
        FPreparedSamplebufferNumBytesInside = 0;
        FPreparedSamplebufferNumSamplesInside = 0;
        FPreparedSamplebufferStartPos = FPreparedSamplebufferEndPos = target;
    }
    return hr;
}

int TQMX_AudioStreamReader::MixerSampleRate() const {
    // The waveform cache's readers keep the source's rate.
    std::lock_guard L(FAudioStreamManagerLock);
    TQMX_AudioStreamReaderManager* manager = FAudioStreamManager.load();
    TWaveMixer* mixer = manager ? manager->OwningWaveMixer() : nullptr;
    return mixer ? mixer->MixSampleRate() : 0;
}

void TQMX_AudioStreamReader::SetOutputSampleFormat(const FAudioWaveFormatExtensible& Value) {
    // An unchanged format costs neither a seek nor the decoded data.
    if (std::memcmp(&Value, &FOutputSampleFormat, sizeof(Value)) == 0) return;
    std::lock_guard L(FPreparedSamplebuffer_CS);
    // Until Execute has taken up the seek, this makes DoRenderSample drop samples still on their
    // way and ServeSamples return.
    FNeedsSeeking = true;
    // What is decoded from here on comes at the mixer's rate; the seek this
    // asks for drops what was decoded at the old one.
    if (FRenderer && FAudioStreamManager && Value.Format.nSamplesPerSec != FOutputSampleFormat.Format.nSamplesPerSec)
        TDSAudioSampleSink::SetTargetRate(FRenderer->Filter(), int(Value.Format.nSamplesPerSec));
    // Stored after the comparison above, which needs the old rate.
    FOutputSampleFormat = Value;
    FPreparedSamplebufferNumBytesInside = 0;
    FPreparedSamplebufferNumSamplesInside = 0;
    FPreparedSamplebufferStartPos = FPreparedSamplebufferEndPos = 0;
}
