/*
 * Opens a media file or URI with a GStreamer decoding pipeline and hands its video frames, one per
 * request, to a callback on a worker thread. Create builds the pipeline, waits until it is open,
 * reads format, duration and abilities, and then starts Worker. ReadSample and Flush just set
 * flags under FLock and wake Worker, which pulls from the appsink and replies through the
 * callback. SetCurrentPosition seeks directly on the caller's thread; a generation counter lets
 * Worker discard frames that crossed the seek.
 */
#include "platform/media/PlatformMedia_SourceReader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace DShow {

namespace {

// Length of one wait for a sample, and so roughly the longest time Worker needs to notice a stop
// or a flush.
constexpr int cPullSliceMS = 20;
// Decoded samples the sink holds before the decoder waits.
constexpr guint cQueuedSamples = 3;

// Turns a null text into an empty one.
QString fromUtf8(const gchar* Text) { return QString::fromUtf8(Text ? Text : ""); }

// The parsed error and debug text are copies owned here and must be freed; the message itself
// stays with the caller.
QString errorText(GstMessage* Message) {
    GError* Error = nullptr;
    gchar* Debug = nullptr;
    gst_message_parse_error(Message, &Error, &Debug);
    QString Text = fromUtf8(Error ? Error->message : "unknown error");
    if (Error) g_error_free(Error);
    g_free(Debug);
    return Text;
}

// Caps keeps the decoder's real caps text, so for I420 it still says I420 while Format says YV12.
// Worker makes up for that by swapping the planes.
TDSVideoFormat formatFromInfo(const GstVideoInfo& Info, GstCaps* Caps) {
    TDSVideoFormat F;
    gchar* Text = gst_caps_to_string(Caps);
    F.Caps = fromUtf8(Text);
    g_free(Text);
    // I420 is handed on as YV12 with its chroma planes swapped (no
    // conversion pass).
    F.Format = GST_VIDEO_INFO_FORMAT(&Info) == GST_VIDEO_FORMAT_I420
                   ? QStringLiteral("YV12")
                   : fromUtf8(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&Info)));
    F.Width = GST_VIDEO_INFO_WIDTH(&Info);
    F.Height = GST_VIDEO_INFO_HEIGHT(&Info);
    // Keeps both parts of the pixel aspect at 1 or more, so that the ratio can be divided either
    // way.
    F.PixelAspectNum = std::max(1, GST_VIDEO_INFO_PAR_N(&Info));
    F.PixelAspectDen = std::max(1, GST_VIDEO_INFO_PAR_D(&Info));
    // 30000/1001 gives about 29.97. A rate of 0, which GStreamer uses for a variable or unknown
    // rate, leaves FrameRate at its default.
    if (GST_VIDEO_INFO_FPS_D(&Info) > 0 && GST_VIDEO_INFO_FPS_N(&Info) > 0)
        F.FrameRate = double(GST_VIDEO_INFO_FPS_N(&Info)) / GST_VIDEO_INFO_FPS_D(&Info);
    F.Interlaced = GST_VIDEO_INFO_IS_INTERLACED(&Info);
    // In alternate mode a buffer holds a single field instead of a whole frame.
    F.OneFieldPerSample = GST_VIDEO_INFO_INTERLACE_MODE(&Info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE;
    return F;
}

}  // namespace

// The pipeline and what its signal handlers need. The handlers run on GStreamer's threads with a
// raw pointer to this object, so Lock guards the pad counters and flags they share with Create.
// Sink and ChainIn are borrowed from Pipe.
struct TDSSourceReader::TPipeline {
    GstElement* Pipe = nullptr;
    GstElement* Sink = nullptr;
    GstElement* ChainIn = nullptr;
    uint32_t WantedIndex = 0;
    std::mutex Lock;
    uint32_t VideoPads = 0;
    bool Linked = false;
    bool AllPads = false;
    // Counts position changes: a sample pulled while one ran is stale.
    std::atomic<uint64_t> SeekGeneration{0};

    // Going to NULL stops the streaming threads, so no handler is still using Lock or the flags
    // when the members are destroyed.
    ~TPipeline() {
        if (Pipe) {
            gst_element_set_state(Pipe, GST_STATE_NULL);
            gst_object_unref(Pipe);
        }
    }

    static void OnNoMorePads(GstElement* Decoder, gpointer Data) {
        auto* Self = static_cast<TPipeline*>(Data);
        {
            std::lock_guard L(Self->Lock);
            Self->AllPads = true;
        }
        // The flag alone would not wake Create, which waits on the bus; this message does, so a
        // source without the wanted stream fails without a further wait.
        GstStructure* S = gst_structure_new_empty("zel-reader-no-more-pads");
        gst_element_post_message(Decoder, gst_message_new_application(GST_OBJECT(Decoder), S));
    }

    static void OnPadAdded(GstElement*, GstPad* Pad, gpointer Data) {
        auto* Self = static_cast<TPipeline*>(Data);
        // A new pad may not have fixed caps yet; then the caps it could produce are enough to tell
        // video from other streams.
        GstCaps* Caps = gst_pad_get_current_caps(Pad);
        if (!Caps) Caps = gst_pad_query_caps(Pad, nullptr);
        const GstStructure* S = Caps && gst_caps_get_size(Caps) > 0 ? gst_caps_get_structure(Caps, 0) : nullptr;
        const bool Video = S && g_str_has_prefix(gst_structure_get_name(S), "video/");
        if (Caps) gst_caps_unref(Caps);
        bool Take = false;
        {
            std::lock_guard L(Self->Lock);
            // The counter moves on for video pads only. With WantedIndex 1 the first video pad
            // compares 0 and is refused, the second compares 1 and is taken; audio pads in between
            // do not count.
            if (Video && Self->VideoPads++ == Self->WantedIndex && !Self->Linked) Take = Self->Linked = true;
        }
        GstElement* Target = Self->ChainIn;
        if (!Take) {
            // Every other stream runs into a sink of its own, so that the
            // demultiplexer never meets an unlinked stream.
            Target = gst_element_factory_make("fakesink", nullptr);
            if (!Target) return;
            g_object_set(Target, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(Self->Pipe), Target);
            // The pipeline is already past NULL when pads appear, and a newly added element does
            // not follow by itself. Left in NULL, the sink would refuse the stream's data.
            gst_element_sync_state_with_parent(Target);
        }
        GstPad* In = gst_element_get_static_pad(Target, "sink");
        if (In && !gst_pad_is_linked(In)) gst_pad_link(Pad, In);
        if (In) gst_object_unref(In);
    }

    // Takes every message off the bus; the first error's text, if any.
    QString TakeError(bool* EndOfStream = nullptr) {
        // Messages after the first error are taken off as well, so an old one cannot be mistaken
        // later for a new failure.
        QString Text;
        GstBus* Bus = gst_element_get_bus(Pipe);
        while (GstMessage* M = gst_bus_pop(Bus)) {
            if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_ERROR && Text.isEmpty()) Text = errorText(M);
            if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_EOS && EndOfStream) *EndOfStream = true;
            gst_message_unref(M);
        }
        gst_object_unref(Bus);
        return Text;
    }
};

// The callback runs on the worker thread, so the reader must not be destroyed from inside it: the
// thread would have to join itself.
TDSSourceReader::~TDSSourceReader() {
    {
        std::lock_guard L(FLock);
        // Set under the lock that Worker's wait uses; otherwise the wake-up could fall between its
        // check and its sleep and be lost.
        FStop = true;
        FFlushGeneration.fetch_add(1);
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
    // Only after the join, because Worker uses the pipeline without holding a reference of its
    // own.
    FPipe.reset();
}

// Blocks until the source is open, has failed or OpenTimeOutMS has passed. Reader is filled only
// on success; on failure it stays empty, Error gets the reason, and the half-built reader is
// cleaned up by its destructor.
HRESULT TDSSourceReader::Create(const QString& Location, std::shared_ptr<IDSSourceReaderCallback> Callback,
                                const TDSSourceReaderOptions& Options, std::unique_ptr<TDSSourceReader>& Reader,
                                QString* Error) {
    Reader.reset();
    auto fail = [&](HRESULT hr, const QString& Text) {
        if (Error) *Error = Text;
        return hr;
    };
    if (!Callback) return fail(E_INVALIDARG, QStringLiteral("no callback"));
    QString Reason;
    // Comes before the location is touched in any way, so a refused one is neither looked up nor
    // opened.
    if (!IsAllowedMediaLocation(Location, &Reason)) return fail(VFW_E_UNSUPPORTED_STREAM, Reason);
    if (!InitPlatformMedia()) return fail(E_FAIL, QStringLiteral("media library not available"));
    // A plain path or file location is read by the file source (the name is
    // never interpreted); other locations go through the URI handlers.
    const QUrl Url(Location);
    const QString Scheme = Url.scheme().toLower();
    // A path such as C:\clip.avi parses as a URL with the scheme "c", so a scheme of one letter or
    // none counts as a file path.
    const bool IsFile = Scheme.size() <= 1 || Scheme == QLatin1String("file");
    const QString Path = Scheme == QLatin1String("file") ? Url.toLocalFile() : Location;
    if (IsFile) {
        // Checked before the pipeline is built to give a missing and an unreadable file their own
        // results; GStreamer's errors below all become VFW_E_UNKNOWN_FILE_TYPE. A directory counts
        // as not found.
        const QFileInfo Info(Path);
        if (!Info.isFile()) return fail(VFW_E_NOT_FOUND, QStringLiteral("file not found"));
        if (!Info.isReadable()) return fail(E_ACCESSDENIED, QStringLiteral("file not readable"));
    }

    std::unique_ptr<TDSSourceReader> R(new TDSSourceReader());
    R->FCallback = std::move(Callback);
    R->FOptions = Options;
    // The index counts video streams only, so the "first video stream" constant becomes 0.
    // Callbacks report this resolved index.
    R->FStreamIndex = Options.VideoStreamIndex == cReaderFirstVideoStream ? 0 : Options.VideoStreamIndex;
    R->FPipe = std::make_unique<TPipeline>();
    TPipeline* P = R->FPipe.get();
    P->WantedIndex = R->FStreamIndex;
    P->Pipe = gst_pipeline_new("ZEL SourceReader");
    GstElement* Src = nullptr;
    GstElement* Decode = nullptr;
    // decodebin needs a source in front of it, while uridecodebin picks one by the URI. Both
    // announce their streams through the same two signals, so the rest of the setup is shared.
    if (IsFile) {
        Src = gst_element_factory_make("filesrc", nullptr);
        Decode = gst_element_factory_make("decodebin", nullptr);
        if (Src) g_object_set(Src, "location", QFileInfo(Path).absoluteFilePath().toUtf8().constData(), nullptr);
    } else {
        Decode = gst_element_factory_make("uridecodebin", nullptr);
        if (Decode) g_object_set(Decode, "uri", Url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr);
    }
    GstElement* Convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* Filter = gst_element_factory_make("capsfilter", nullptr);
    P->Sink = gst_element_factory_make("appsink", nullptr);
    if ((IsFile && !Src) || !Decode || !Convert || !Filter || !P->Sink) {
        // Nothing has been added to the pipeline yet, so its destruction would not free these
        // elements.
        for (GstElement* E : {Src, Decode, Convert, Filter, P->Sink})
            if (E) gst_object_unref(E);
        P->Sink = nullptr;
        return fail(E_FAIL, QStringLiteral("decoder elements missing"));
    }
    // The renderer's formats, and I420 (handed on as YV12).
    GstCaps* Out = gst_caps_from_string(TDSVideoRendererSink::SinkCaps().toUtf8().constData());
    // With I420 in the list, videoconvert can pass such frames through unchanged. The append takes
    // ownership of the second caps, so just Out is unreferenced.
    gst_caps_append(Out, gst_caps_from_string("video/x-raw, format=(string)I420"));
    g_object_set(Filter, "caps", Out, nullptr);
    gst_caps_unref(Out);
    // Without "sync" frames are available as soon as they are decoded instead of at their display
    // time. With "drop" off a full sink makes the decoder wait, so a slow reader loses no frames.
    g_object_set(P->Sink, "sync", FALSE, "max-buffers", cQueuedSamples, "drop", FALSE, nullptr);
    if (Src) gst_bin_add(GST_BIN(P->Pipe), Src);
    gst_bin_add_many(GST_BIN(P->Pipe), Decode, Convert, Filter, P->Sink, nullptr);
    if (Src) gst_element_link(Src, Decode);
    gst_element_link_many(Convert, Filter, P->Sink, nullptr);
    P->ChainIn = Convert;
    // Connected before the state change below, because the decoder starts to announce its streams
    // during it.
    g_signal_connect(Decode, "pad-added", G_CALLBACK(&TPipeline::OnPadAdded), P);
    g_signal_connect(Decode, "no-more-pads", G_CALLBACK(&TPipeline::OnNoMorePads), P);

    // Open: the first frame reached the sink (or, for a live source, the
    // source runs); an error, a source without the stream or the time
    // limit ends it.
    const GstStateChangeReturn Change = gst_element_set_state(P->Pipe, GST_STATE_PAUSED);
    if (Change == GST_STATE_CHANGE_FAILURE) {
        const QString Text = P->TakeError();
        return fail(VFW_E_UNKNOWN_FILE_TYPE, Text.isEmpty() ? QStringLiteral("cannot open") : Text);
    }
    // A live source delivers nothing while paused, so it has to play before a first frame can
    // arrive.
    const bool Live = Change == GST_STATE_CHANGE_NO_PREROLL;
    if (Live) gst_element_set_state(P->Pipe, GST_STATE_PLAYING);
    GstBus* Bus = gst_element_get_bus(P->Pipe);
    // A limit of 0 or less is raised to 1 ms.
    const QDeadlineTimer Deadline(std::max(1, Options.OpenTimeOutMS));
    HRESULT Result = S_OK;
    QString Text;
    for (;;) {
        // In slices: the decoder's stream list is looked at also when no
        // message comes.
        GstMessage* M = gst_bus_timed_pop_filtered(
            Bus, GstClockTime(std::clamp<qint64>(Deadline.remainingTime(), 1, 50)) * GST_MSECOND,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION |
                           GST_MESSAGE_STREAM_START));
        // The type is kept because the message is released before the checks further down use it.
        const GstMessageType Type = M ? GST_MESSAGE_TYPE(M) : GST_MESSAGE_UNKNOWN;
        if (Type == GST_MESSAGE_ERROR) {
            Text = errorText(M);
            gst_message_unref(M);
            Result = VFW_E_UNKNOWN_FILE_TYPE;
            break;
        }
        if (M) gst_message_unref(M);
        // A state change can also fail without a message that ends the wait, so a quiet slice asks
        // for the state itself.
        if (!M && gst_element_get_state(P->Pipe, nullptr, nullptr, 0) == GST_STATE_CHANGE_FAILURE) {
            Text = P->TakeError();
            if (Text.isEmpty()) Text = QStringLiteral("the source does not start");
            Result = VFW_E_UNKNOWN_FILE_TYPE;
            break;
        }
        // Looked at only when the bus was quiet, so a message that is already waiting is still
        // handled after the limit.
        if (!M && Deadline.hasExpired()) {
            Result = VFW_E_TIMEOUT;
            Text = QStringLiteral("open timed out after %1 ms").arg(Options.OpenTimeOutMS);
            break;
        }
        bool Linked = false, AllPads = false;
        {
            std::lock_guard L(P->Lock);
            Linked = P->Linked;
            AllPads = P->AllPads;
        }
        // Preroll is complete: the wanted stream's first frame has reached the sink. The fakesinks
        // of the other streams do not take part, as they are not asynchronous.
        if (Type == GST_MESSAGE_ASYNC_DONE) break;
        // Example: stream 2 of a source with one video stream. No pad gets linked, the appsink
        // would wait for ever, and the complete pad list is what ends the opening.
        if (AllPads && !Linked) {
            Result = MF_E_INVALIDSTREAMNUMBER;
            Text = QStringLiteral("no video stream %1").arg(P->WantedIndex);
            break;
        }
        // A live source need not have delivered a frame yet, so a started stream that is linked is
        // enough here.
        if (Live && Linked && Type == GST_MESSAGE_STREAM_START) break;
    }
    gst_object_unref(Bus);
    if (Result != S_OK) return fail(Result, Text);

    // The decoded format as the first frame has it.
    if (GstSample* First = gst_app_sink_try_pull_preroll(GST_APP_SINK(P->Sink), Live ? 0 : GST_SECOND)) {
        GstVideoInfo Info;
        // FLastCaps is set along with the format, so the first frame read with the same caps is
        // not announced as a type change. Looking at the preroll sample does not use it up; the
        // first pull returns it again.
        if (GstCaps* Caps = gst_sample_get_caps(First); Caps && gst_video_info_from_caps(&Info, Caps)) {
            R->FFormat = formatFromInfo(Info, Caps);
            R->FLastCaps = R->FFormat.Caps;
        }
        gst_sample_unref(First);
    }
    // A live source may go without a format here; Worker fills it in from the first frame.
    if (R->FFormat.Format.isEmpty() && !Live) return fail(VFW_E_UNKNOWN_FILE_TYPE, QStringLiteral("no decoded format"));
    gint64 Duration = 0;
    // Nanoseconds to 100-ns units: 10 s are 10000000000 ns and become 100000000. Sources that are
    // live or do not know their length keep the default.
    if (!Live && gst_element_query_duration(P->Pipe, GST_FORMAT_TIME, &Duration) && Duration > 0)
        R->FDuration = Duration / 100;
    bool Seekable = false;
    if (GstQuery* Q = gst_query_new_seeking(GST_FORMAT_TIME)) {
        if (gst_element_query(P->Pipe, Q)) {
            gboolean S = FALSE;
            gst_query_parse_seeking(Q, nullptr, &S, nullptr, nullptr);
            Seekable = S;
        }
        gst_query_unref(Q);
    }
    uint32_t C = 0;
    if (Live) C |= cSourceChar_IsLive;
    // SetCurrentPosition tests the seek bit, so a live source is refused there even if its
    // pipeline claims to be seekable.
    if (Seekable && !Live) C |= cSourceChar_CanSeek | cSourceChar_CanSkipForward | cSourceChar_CanSkipBackward;
    if (!Live) C |= cSourceChar_CanPause;
    if (IsFile) C |= cSourceChar_DoesNotUseNetwork;
    R->FCharacteristics = C;
    // The decoder now runs ahead until the sink holds its three samples and then waits for reads.
    if (!Live && gst_element_set_state(P->Pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return fail(E_FAIL, QStringLiteral("cannot start decoding"));
    // Started last, because the fields above are written without FLock. From here on the format,
    // the last error and the request flags are shared with Worker and need the lock.
    R->FThread = std::thread([Self = R.get()] { Self->Worker(); });
    Reader = std::move(R);
    return S_OK;
}

// Returns a copy taken under the lock, since Worker replaces the format when the caps change in
// mid-stream.
TDSVideoFormat TDSSourceReader::CurrentFormat() const {
    std::lock_guard L(FLock);
    return FFormat;
}

QString TDSSourceReader::LastError() const {
    std::lock_guard L(FLock);
    return FLastError;
}

bool TDSSourceReader::ReadOutstanding() const {
    std::lock_guard L(FLock);
    return FReadWanted;
}

// Asks for one frame and returns at once; the result comes through OnReadSample. Only one request
// can be open, and another one before its answer gets MF_E_NOTACCEPTING.
HRESULT TDSSourceReader::ReadSample(uint32_t StreamIndex) {
    if (StreamIndex != cReaderFirstVideoStream && StreamIndex != FStreamIndex) return MF_E_INVALIDSTREAMNUMBER;
    {
        std::lock_guard L(FLock);
        if (FStop) return E_FAIL;
        if (FReadWanted) return MF_E_NOTACCEPTING;
        FReadWanted = true;
    }
    FWake.notify_all();
    return S_OK;
}

// Returns at once; OnFlush tells when the flush is done. An open read is given up without an
// answer of its own, though one that is just being answered can still arrive before OnFlush.
HRESULT TDSSourceReader::Flush(uint32_t) {
    {
        std::lock_guard L(FLock);
        if (FStop) return E_FAIL;
        FFlushWanted = true;
        FReadWanted = false;
        // Makes Worker leave a pull that is already running; the flag alone is looked at only
        // between two requests.
        FFlushGeneration.fetch_add(1);
    }
    FWake.notify_all();
    return S_OK;
}

// Moves the pipeline itself and keeps an open read, which is then answered with a frame from the
// new position. A source without the seek ability returns E_FAIL.
HRESULT TDSSourceReader::SetCurrentPosition(int64_t Position) {
    if (!(FCharacteristics & cSourceChar_CanSeek) || !FPipe) return E_FAIL;
    // The counter is odd while a seek runs and even otherwise, e.g. 4, then 5 during the seek,
    // then 6. This holds only as long as one thread at a time changes the position.
    FPipe->SeekGeneration.fetch_add(1);
    // From the key frame at or before the position: every frame keeps its
    // own time (an exact seek would stamp the frame that covers the
    // position with the position itself); the owner skips what it does not
    // need.
    const bool Ok =
        gst_element_seek_simple(FPipe->Pipe, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE),
                                gint64(std::max<int64_t>(0, Position)) * 100);
    // Counted up on failure too; otherwise the counter would stay odd and Worker would throw away
    // every later sample.
    FPipe->SeekGeneration.fetch_add(1);
    return Ok ? S_OK : E_FAIL;
}

void TDSSourceReader::Answer(HRESULT Status, uint32_t Flags, int64_t Timestamp, const TDSReaderSample* Sample) {
    {
        std::lock_guard L(FLock);
        // Cleared before the callback, and the lock is released as well, so the callback can call
        // ReadSample for the next frame. Calling it with FLock held would deadlock there, because
        // the mutex is not recursive.
        FReadWanted = false;
    }
    FCallback->OnReadSample(Status, FStreamIndex, Flags, Timestamp, Sample);
}

// The thread's loop: sleep until a stop, a flush or a read is wanted, then serve it. A read polls
// the sink in short slices until there is a frame, an error, the end of the stream or a time-out,
// or until a stop or flush cancels it.
void TDSSourceReader::Worker() {
    GstAppSink* Sink = GST_APP_SINK(FPipe->Sink);
    // Time of the last frame that had one, -1 before that; answers without a sample report it as
    // their position.
    int64_t LastTime = -1;
    for (;;) {
        uint64_t Generation = 0;
        {
            std::unique_lock L(FLock);
            FWake.wait(L, [this] { return FStop || FReadWanted || FFlushWanted; });
            if (FStop) return;
            // A flush goes before a read. A read asked for between Flush and OnFlush is cleared
            // here without an answer, so the owner should ask again only once OnFlush has come.
            if (FFlushWanted) {
                FFlushWanted = false;
                FReadWanted = false;
                L.unlock();
                // Drop what the sink holds.
                for (guint i = 0; i < cQueuedSamples + 1; ++i) {
                    // Takes what is there without waiting. At most four pulls are made, the three
                    // queued samples and one the decoder was waiting to add; without the limit the
                    // decoder could keep refilling the sink and the loop would run on through the
                    // file.
                    GstSample* S = gst_app_sink_try_pull_sample(Sink, 0);
                    if (!S) break;
                    gst_sample_unref(S);
                }
                FCallback->OnFlush(FStreamIndex);
                continue;
            }
            // Read under the same lock as the request, so a flush that comes later is certain to
            // change the number.
            Generation = FFlushGeneration.load();
        }
        auto Cancelled = [&] {
            std::lock_guard L(FLock);
            return FStop || Generation != FFlushGeneration.load();
        };
        for (int Waited = 0;;) {
            // Read before the pull and compared after it, so a seek that started, ended or ran in
            // between is noticed.
            const uint64_t Seek = FPipe->SeekGeneration.load();
            GstSample* S = gst_app_sink_try_pull_sample(Sink, GstClockTime(cPullSliceMS) * GST_MSECOND);
            // Tested before the sample is looked at, so a frame pulled for a cancelled read is
            // dropped.
            if (Cancelled()) {
                if (S) gst_sample_unref(S);
                break;
            }
            if (S && (Seek != FPipe->SeekGeneration.load() || (Seek & 1))) {
                // Pulled while the position changed: it may be of before.
                gst_sample_unref(S);
                // Pulls again at once; a discarded sample does not count towards the read
                // time-out.
                continue;
            }
            if (S) {
                GstBuffer* Buffer = gst_sample_get_buffer(S);
                GstCaps* Caps = gst_sample_get_caps(S);
                GstVideoInfo Info;
                GstVideoFrame Frame;
                if (!Buffer || !Caps || !gst_video_info_from_caps(&Info, Caps) ||
                    !gst_video_frame_map(&Frame, &Info, Buffer, GST_MAP_READ)) {
                    gst_sample_unref(S);
                    Answer(E_FAIL, cReaderFlag_Error, LastTime, nullptr);
                    break;
                }
                uint32_t Flags = 0;
                TDSReaderSample Sample;
                {
                    gchar* T = gst_caps_to_string(Caps);
                    const QString CapsText = fromUtf8(T);
                    g_free(T);
                    std::lock_guard L(FLock);
                    // The text comparison notices a change of size, format, rate or colour
                    // description alike. When no format was known at opening, the first one is
                    // stored without the change flag.
                    if (CapsText != FLastCaps) {
                        if (!FLastCaps.isEmpty()) Flags |= cReaderFlag_CurrentMediaTypeChanged;
                        FLastCaps = CapsText;
                        FFormat = formatFromInfo(Info, Caps);
                    }
                    Sample.Format = FFormat;
                }
                Sample.Views = 1;
                TDSReaderView& V = Sample.View[0];
                V.Planes = int(std::min<guint>(GST_VIDEO_FRAME_N_PLANES(&Frame), 4));
                // The lowest plane address becomes the base, so the plane offsets are not negative
                // whatever order the planes have in memory.
                const uint8_t* Base = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&Frame, 0));
                for (int p = 1; p < V.Planes; ++p)
                    Base = std::min(Base, static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&Frame, p)));
                size_t End = 0;
                const bool Swap = GST_VIDEO_INFO_FORMAT(&Info) == GST_VIDEO_FORMAT_I420;
                for (int p = 0; p < V.Planes; ++p) {
                    // I420 stores Y, U, V and YV12 stores Y, V, U. With the swap, plane 1 is taken
                    // from 3 - 1 = 2 and plane 2 from 3 - 2 = 1; plane 0 stays.
                    const int From = Swap && p > 0 ? 3 - p : p;
                    gint Comps[GST_VIDEO_MAX_COMPONENTS];
                    gst_video_format_info_component(Info.finfo, guint(From), Comps);
                    // The plane's first component gives its size. For NV12 at 1920 x 1080, plane 1
                    // starts with U: 960 samples, 2 bytes apart, make 1920 bytes per row and 540
                    // rows.
                    const int C = Comps[0] >= 0 ? Comps[0] : 0;
                    V.Stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&Frame, From);
                    V.Offset[p] = size_t(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&Frame, From)) - Base);
                    V.RowBytes[p] = GST_VIDEO_INFO_COMP_WIDTH(&Info, C) * GST_VIDEO_FORMAT_INFO_PSTRIDE(Info.finfo, C);
                    V.Rows[p] = GST_VIDEO_INFO_COMP_HEIGHT(&Info, C);
                    // The last row counts with its used bytes only, as its padding may not belong
                    // to the buffer. With stride 2048, 1920 used bytes and 1080 rows, a plane
                    // spans 1079 * 2048 + 1920 = 2211712 bytes.
                    End = std::max(End, V.Offset[p] + size_t(V.Stride[p]) * size_t(std::max(0, V.Rows[p] - 1)) +
                                            size_t(V.RowBytes[p]));
                }
                V.Data = Base;
                V.Size = End;
                GstClockTime Pts = GST_BUFFER_PTS(Buffer);
                if (const GstSegment* Segment = gst_sample_get_segment(S); Segment && GST_CLOCK_TIME_IS_VALID(Pts)) {
                    // Stream time is the position within the media, the same scale that
                    // SetCurrentPosition takes; the raw buffer time may be shifted against it. If
                    // the conversion fails, the buffer time stays.
                    const guint64 T = gst_segment_to_stream_time(Segment, GST_FORMAT_TIME, Pts);
                    if (GST_CLOCK_TIME_IS_VALID(T)) Pts = T;
                }
                // Nanoseconds to 100-ns units: 2 s are 2000000000 ns and become 20000000. A frame
                // without a time gets -1 and leaves LastTime as it was.
                Sample.Start = GST_CLOCK_TIME_IS_VALID(Pts) ? int64_t(Pts / 100) : -1;
                if (GST_BUFFER_DURATION_IS_VALID(Buffer)) Sample.Duration = int64_t(GST_BUFFER_DURATION(Buffer) / 100);
                Sample.Discontinuity = GST_BUFFER_FLAG_IS_SET(Buffer, GST_BUFFER_FLAG_DISCONT);
                if (Sample.Start >= 0) LastTime = Sample.Start;
                // Sample points into the mapped buffer, which is unmapped right after the callback
                // returns, so the callback must copy the pixels it wants to keep.
                Answer(S_OK, Flags, Sample.Start, &Sample);
                gst_video_frame_unmap(&Frame);
                gst_sample_unref(S);
                break;
            }
            bool Eos = false;
            // Reached only when the pull brought no sample, so frames decoded before an error are
            // still delivered first.
            const QString Error = FPipe->TakeError(&Eos);
            if (!Error.isEmpty()) {
                {
                    std::lock_guard L(FLock);
                    FLastError = Error;
                }
                Answer(E_FAIL, cReaderFlag_Error, LastTime, nullptr);
                break;
            }
            // True once the queue is empty as well. Further reads get the same answer until a seek
            // leaves the end.
            if (gst_app_sink_is_eos(Sink)) {
                Answer(S_OK, cReaderFlag_EndOfStream, LastTime, nullptr);
                break;
            }
            // Adds up empty slices of 20 ms, so the limit is rounded up to the next slice: with 50
            // ms the third one, at 60, gives the time-out. The reader stays usable and the next
            // read starts counting from 0.
            Waited += cPullSliceMS;
            if (Waited >= FOptions.ReadTimeOutMS) {
                {
                    std::lock_guard L(FLock);
                    FLastError = QStringLiteral("no sample within %1 ms").arg(FOptions.ReadTimeOutMS);
                }
                Answer(VFW_E_TIMEOUT, 0, LastTime, nullptr);
                break;
            }
        }
    }
}

}  // namespace DShow
