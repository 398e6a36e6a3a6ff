/*
 * Decodes one video stream of a local file through a GStreamer pipeline and hands out its frames
 * as scaled QImages. Open builds the chain and waits for the first frame or an end to the search;
 * meanwhile OnPadAdded, on a GStreamer thread, picks the wanted stream and fixes the output size.
 * NextFrame then pulls finished frames from the app sink, and SeekTo restarts them further on;
 * both fail without an open pipeline. The pipeline sits behind a shared pointer, so a seek or stop
 * that overruns its time limit keeps it alive after the source has let go of it.
 */
#include "video/QMX_VideoGraphicData_FrameSource.h"

#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/media/PlatformMedia.h"
#include "video/QMX_VideoEngineLog.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

// A 720x576 source at 4:3 with MaxHeight 128 gives h = 128 and w = trunc(170.67) = 170. A source
// of 20 lines is scaled up to 32. A 1x200 source without a ratio gives 128 * 0.005 = 0.64, so w is
// 0 and the size empty, which OnPadAdded takes as a stream it cannot use.
QSize VideoGraphicDataFrameSize(QSize SourceSize, double DisplayAspectRatio, int MaxHeight) {
    if (SourceSize.width() <= 0 || SourceSize.height() <= 0) return QSize();
    const double ratio =
        DisplayAspectRatio > 0.0 ? DisplayAspectRatio : double(SourceSize.width()) / double(SourceSize.height());
    const int h = std::max(32, std::min(SourceSize.height(), MaxHeight));
    const int w = int(std::trunc(double(h) * ratio));
    if (w < 1) return QSize();
    return QSize(w, h);
}

namespace {
// Counted by TPipeline's constructor and destructor, the latter on whichever thread drops the last
// reference, hence atomic. A closed source still counts while an overrun stop holds its pipeline.
std::atomic<int> g_openSources{0};
}

// Holds what a streaming thread or an overrun library call may still touch, so that none of it
// lives in the source object, which can be gone by then. Pipe is the one owned reference; Sink,
// Filter and ChainIn belong to the bin once added and are not released on their own.
struct TVideoGraphicDataFrameSource::TPipeline {
    TPipeline() { ++g_openSources; }
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;
    GstElement* Pipe = nullptr;
    GstElement* Sink = nullptr;
    QString FileName;
    // A seek did not come back: the stop is not waited for either.
    std::atomic<bool> Held{false};
    GstElement* Filter = nullptr;
    GstElement* ChainIn = nullptr;
    int WantedIndex = 0;
    int MaxHeight = 128;
    // Guards VideoPads, Linked, SourceSize, FrameSize and Aspect, which the pad handler writes on
    // a GStreamer thread while Open reads them.
    std::mutex Lock;
    // Video pads seen so far, taken or not. A count above WantedIndex tells Open that the wanted
    // stream exists even if it was not linked.
    int VideoPads = 0;
    bool Linked = false;
    QSize SourceSize;
    QSize FrameSize;
    double Aspect = 0.0;

    ~TPipeline() {
        if (Pipe) {
            // GStreamer wants an element in the NULL state before its last reference goes. The
            // change also ends the streaming threads, whose pad handler holds a plain pointer to
            // this object.
            gst_element_set_state(Pipe, GST_STATE_NULL);
            gst_object_unref(Pipe);
        }
        --g_openSources;
    }

    // The first error on the bus, if any (without waiting).
    QString PendingError() const {
        // The message is taken off the bus, so the same error is not returned twice. NextFrame
        // asks only after an empty pull, so frames already queued go out before an error is
        // reported.
        GstBus* bus = gst_element_get_bus(Pipe);
        QString text;
        if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gst_message_parse_error(m, &error, nullptr);
            text = QString::fromUtf8(error ? error->message : "unknown error");
            if (error) g_error_free(error);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return text;
    }

    // Every stream is known: tells the open, which otherwise waits for the
    // first frame, that there may be none.
    static void OnNoMorePads(GstElement* Decoder, gpointer) {
        // Without a linked stream the app sink gets no frame, no ASYNC_DONE arrives, and Open
        // would sit out its whole time limit. The message only wakes Open's loop; whether a stream
        // was taken is read from Linked.
        GstStructure* s = gst_structure_new_empty("zel-vgd-no-more-pads");
        gst_element_post_message(Decoder, gst_message_new_application(GST_OBJECT(Decoder), s));
    }

    // Called by decodebin on a streaming thread for a new stream. Its caps decide whether it goes
    // into the conversion chain or into a discarding sink.
    static void OnPadAdded(GstElement*, GstPad* Pad, gpointer Data) {
        auto* self = static_cast<TPipeline*>(Data);
        GstCaps* caps = gst_pad_get_current_caps(Pad);
        // A pad may not have fixed caps yet; the query then tells what it can deliver.
        if (!caps) caps = gst_pad_query_caps(Pad, nullptr);
        const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        const bool video = s && g_str_has_prefix(gst_structure_get_name(s), "video/");
        bool take = false;
        {
            std::lock_guard L(self->Lock);
            // The count has to go up for unwanted video pads too, so it is compared before the
            // Linked test. With WantedIndex 1 and pads audio, video, video, the first video
            // compares 0 and is passed over, the second compares 1 and is taken.
            if (video && self->VideoPads++ == self->WantedIndex && !self->Linked) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, caps)) {
                    self->SourceSize = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
                    // At least 1, so that the division below cannot be by zero. 720x576 with
                    // pixels of 16:15 gives 720 * 16 / (576 * 15) = 1.333.
                    const int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&info));
                    const int parD = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
                    if (self->SourceSize.height() > 0)
                        self->Aspect =
                            double(self->SourceSize.width()) * parN / (double(self->SourceSize.height()) * parD);
                    self->FrameSize = VideoGraphicDataFrameSize(self->SourceSize, self->Aspect, self->MaxHeight);
                }
                // With an empty size Linked stays false and the stream is discarded like the
                // others; Open then reports that there is no frame size.
                take = !self->FrameSize.isEmpty();
                self->Linked = take;
            }
        }
        // Only now, because the structure examined above is part of the caps.
        if (caps) gst_caps_unref(caps);
        GstElement* target = nullptr;
        if (take) {
            // Set before the link, so that the first negotiation already uses the final size.
            // Square pixels make the scaler put the aspect ratio into the picture itself, and the
            // four bytes of BGRx are what NextFrame copies into a 32-bit QImage.
            GstCaps* out = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                               self->FrameSize.width(), "height", G_TYPE_INT, self->FrameSize.height(),
                                               "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
            g_object_set(self->Filter, "caps", out, nullptr);
            gst_caps_unref(out);
            target = self->ChainIn;
        } else {
            // Every other stream runs into a sink of its own, so that the
            // demultiplexer never meets an unlinked stream.
            target = gst_element_factory_make("fakesink", nullptr);
            if (!target) return;
            // With async off this sink takes no part in the preroll; otherwise ASYNC_DONE would
            // also wait for a first buffer here.
            g_object_set(target, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(self->Pipe), target);
            // An element added to a pipeline already changing state does not follow by itself.
            gst_element_sync_state_with_parent(target);
        }
        GstPad* in = gst_element_get_static_pad(target, "sink");
        if (in && !gst_pad_is_linked(in)) gst_pad_link(Pad, in);
        if (in) gst_object_unref(in);
    }
};

TVideoGraphicDataFrameSource::TVideoGraphicDataFrameSource() = default;

TVideoGraphicDataFrameSource::~TVideoGraphicDataFrameSource() { Close(); }

// FPipe is emptied first, so a second Close does nothing. The stop runs with its own reference: if
// it overruns the limit, the pipeline is freed when that call returns and drops the last one.
void TVideoGraphicDataFrameSource::Close() {
    const std::shared_ptr<TPipeline> Pipe = std::exchange(FPipe, nullptr);
    if (!Pipe || !Pipe->Pipe) return;
    // After a seek that hangs, the stop would most likely hang as well, so it is started without
    // waiting, and no second hint is logged.
    const uint32_t Limit = Pipe->Held.load() ? 0 : TQMX_streamingMEDIA_Player_BaseClass::PlayerStopLimitMS();
    if (!DShow::RunMediaCallWithin(Limit, [Pipe] { gst_element_set_state(Pipe->Pipe, GST_STATE_NULL); }) &&
        !Pipe->Held.load())
        VideoEngineHintText(QStringLiteral("Thumbnails[%1]: the decoding did not stop within %2 s (held in a "
                                           "media-library call); left running, not freed")
                                .arg(Pipe->FileName)
                                .arg(Limit / 1000));
}

void* TVideoGraphicDataFrameSource::NativePipeline() const { return FPipe ? FPipe->Pipe : nullptr; }

int TVideoGraphicDataFrameSource::OpenCount() { return g_openSources.load(); }

bool TVideoGraphicDataFrameSource::SeekTo(int64_t Position) {
    if (!FPipe || !FPipe->Pipe || FPipe->Held.load()) return false;
    // Shared with the call, which may still write the result after this method has given up and
    // returned.
    auto Seeked = std::make_shared<std::atomic<bool>>(false);
    const uint32_t Limit = TQMX_streamingMEDIA_Player_BaseClass::PlayerStopLimitMS();
    // Positions are in 100-ns units and GStreamer counts nanoseconds: 30000000 (3 s) becomes
    // 3000000000. A negative position seeks to the start. The flush drops frames queued from the
    // old place, so the next pull comes from the new one.
    if (DShow::RunMediaCallWithin(Limit, [Pipe = FPipe, Seeked, Position] {
            *Seeked = gst_element_seek_simple(
                Pipe->Pipe, GST_FORMAT_TIME,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE),
                gint64(std::max<int64_t>(0, Position)) * 100);
        }))
        return Seeked->load();
    // From here on SeekTo refuses at once and Close does not wait. The source still counts as open
    // until it is closed.
    FPipe->Held = true;
    VideoEngineHintText(QStringLiteral("Thumbnails[%1]: the seek did not come back within %2 s (held in a "
                                       "media-library call); left running")
                            .arg(FPipe->FileName)
                            .arg(Limit / 1000));
    return false;
}

TVideoGraphicDataOpenResult TVideoGraphicDataFrameSource::Open(const QString& FileName, int StreamIndex, int MaxHeight,
                                                               int TimeOutMS, QString* Error) {
    Close();
    FSourceSize = FFrameSize = QSize();
    FAspectRatio = 0.0;
    FDuration = 0;
    // The common way out on errors; Close also takes down a pipeline that is only half built.
    auto fail = [&](const QString& Text) {
        if (Error) *Error = Text;
        Close();
        return TVideoGraphicDataOpenResult::CannotOpen;
    };
    // Local files only: the name is a path for the file source, never a
    // location another element would interpret.
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.isFile() || !info.isReadable()) return fail(QStringLiteral("file not found"));
    if (!DShow::InitPlatformMedia()) return fail(QStringLiteral("media library not available"));

    auto p = std::make_shared<TPipeline>();
    p->FileName = FileName;
    p->WantedIndex = std::max(0, StreamIndex);
    p->MaxHeight = MaxHeight;
    p->Pipe = gst_pipeline_new("ZEL VideoGraphicData");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    p->Filter = gst_element_factory_make("capsfilter", nullptr);
    p->Sink = gst_element_factory_make("appsink", nullptr);
    // Nothing is in the bin yet, so what was created is released one by one. The pointers are
    // cleared before fail closes the pipeline, as they no longer point to anything.
    if (!src || !decode || !convert || !scale || !p->Filter || !p->Sink) {
        for (GstElement* e : {src, decode, convert, scale, p->Filter, p->Sink})
            if (e) gst_object_unref(e);
        p->Filter = p->Sink = nullptr;
        FPipe = std::move(p);
        return fail(QStringLiteral("decoder elements missing"));
    }
    g_object_set(src, "location", info.absoluteFilePath().toUtf8().constData(), nullptr);
    // The output size already carries the aspect ratio up to truncation; with borders on, that
    // small difference would show as black edges.
    g_object_set(scale, "add-borders", FALSE, nullptr);
    // Frames come as fast as they are decoded, not at playing speed. With two waiting the decoder
    // blocks instead of dropping, so no frame is lost and memory stays bounded.
    g_object_set(p->Sink, "sync", FALSE, "max-buffers", 2, "drop", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(p->Pipe), src, decode, convert, scale, p->Filter, p->Sink, nullptr);
    // decodebin has no output pads before it has looked at the file, so the chain stays in two
    // halves until OnPadAdded joins them at ChainIn.
    gst_element_link(src, decode);
    gst_element_link_many(convert, scale, p->Filter, p->Sink, nullptr);
    p->ChainIn = convert;
    g_signal_connect(decode, "pad-added", G_CALLBACK(&TPipeline::OnPadAdded), p.get());
    g_signal_connect(decode, "no-more-pads", G_CALLBACK(&TPipeline::OnNoMorePads), nullptr);
    FPipe = std::move(p);
    // Held to the end of the open: a close on the way frees nothing the
    // locks below still use.
    const std::shared_ptr<TPipeline> pipe = FPipe;

    // Prerolled when the first frame reached the sink; a source whose
    // streams are all known without the one asked for has no video. An
    // error or the time limit ends the open.
    GstBus* bus = gst_element_get_bus(pipe->Pipe);
    const auto busGuard = qScopeGuard([bus] { gst_object_unref(bus); });
    gst_element_set_state(pipe->Pipe, GST_STATE_PAUSED);
    const QDeadlineTimer deadline(std::max(1, TimeOutMS));
    for (;;) {
        // Waits at least 1 ms, so that a message already on the bus is still seen when the
        // deadline has just passed.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::max<qint64>(1, deadline.remainingTime())) * GST_MSECOND,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION));
        if (!m) return fail("open timed out after " + QString::number(TimeOutMS) + " ms");
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(m, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "unknown error");
            if (error) g_error_free(error);
            gst_message_unref(m);
            return fail(text);
        }
        gst_message_unref(m);
        if (type == GST_MESSAGE_ASYNC_DONE) break;
        std::lock_guard L(pipe->Lock);
        if (!pipe->Linked) break;  // all streams known, none of them taken
    }
    bool linked = false, hadStream = false;
    {
        std::lock_guard L(pipe->Lock);
        FSourceSize = pipe->SourceSize;
        FFrameSize = pipe->FrameSize;
        FAspectRatio = pipe->Aspect;
        linked = pipe->Linked;
        // Wanted index 1 in a file with one video stream: 1 > 1 is false, so there is no such
        // stream. With two streams 2 > 1 holds, and a missing link means its size was unusable.
        hadStream = pipe->VideoPads > pipe->WantedIndex;
    }
    // Stopped outside the lock, which the streaming thread's pad handler takes.
    if (!linked) {
        Close();
        // The difference matters to PrepareVideoGraphicData: NoVideo is stored as a lasting cache
        // file, CannotOpen leaves the cache alone.
        if (hadStream) {
            if (Error) *Error = QStringLiteral("no frame size");
            return TVideoGraphicDataOpenResult::CannotOpen;
        }
        return TVideoGraphicDataOpenResult::NoVideo;
    }
    gint64 duration = 0;
    // Nanoseconds to 100-ns units; if the query fails, the duration stays 0.
    if (gst_element_query_duration(pipe->Pipe, GST_FORMAT_TIME, &duration) && duration > 0) FDuration = duration / 100;
    if (gst_element_set_state(pipe->Pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return fail(QStringLiteral("cannot start decoding"));
    return TVideoGraphicDataOpenResult::Opened;
}

TVideoGraphicDataFrameSource::TFrameResult TVideoGraphicDataFrameSource::NextFrame(QImage& Frame, int64_t& Position,
                                                                                   int TimeOutMS, int SliceMS,
                                                                                   const std::function<bool()>& Stop,
                                                                                   QString* Error) {
    if (!FPipe || !FPipe->Sink) return TFrameResult::Failed;
    GstAppSink* sink = GST_APP_SINK(FPipe->Sink);
    GstSample* sample = nullptr;
    for (int waited = 0; !sample;) {
        // Short waits keep Stop and the error check responsive. SliceMS has to be above 0 for
        // waited to grow; 30000 ms in slices of 1000 ms ends after 30 empty pulls.
        sample = gst_app_sink_try_pull_sample(sink, GstClockTime(std::max(1, SliceMS)) * GST_MSECOND);
        if (sample) break;
        // True only once the queued frames are drained, so the last ones are not cut off.
        if (gst_app_sink_is_eos(sink)) return TFrameResult::EndOfStream;
        const QString error = FPipe->PendingError();
        if (!error.isEmpty()) {
            if (Error) *Error = error;
            return TFrameResult::Failed;
        }
        waited += SliceMS;
        if (waited >= TimeOutMS || (Stop && Stop())) return TFrameResult::TimedOut;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstVideoFrame frame;
    bool copied = false;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        const int w = GST_VIDEO_FRAME_WIDTH(&frame);
        const int h = GST_VIDEO_FRAME_HEIGHT(&frame);
        QImage image(w, h, QImage::Format_RGB32);
        const auto* data = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // Copied row by row, since a source row may be padded beyond w * 4 bytes. An image that
        // could not be allocated is null and makes the call fail.
        for (int y = 0; y < h && !image.isNull(); ++y)
            std::memcpy(image.scanLine(y), data + qsizetype(y) * stride, size_t(w) * 4);
        gst_video_frame_unmap(&frame);
        copied = !image.isNull();
        Frame = image;
        GstClockTime pts = GST_BUFFER_PTS(buffer);
        // The buffer's time is mapped through its segment to a position counted from the start of
        // the stream, which also holds after a seek. If that is not possible, the raw time is
        // used.
        if (const GstSegment* segment = gst_sample_get_segment(sample); segment && GST_CLOCK_TIME_IS_VALID(pts)) {
            const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
            if (GST_CLOCK_TIME_IS_VALID(streamTime)) pts = streamTime;
        }
        // -1 stands for a frame without a time; the build loop puts a usable one in its place.
        Position = GST_CLOCK_TIME_IS_VALID(pts) ? int64_t(pts / 100) : -1;
    }
    gst_sample_unref(sample);
    if (!copied && Error) *Error = QStringLiteral("frame cannot be mapped");
    return copied ? TFrameResult::Frame : TFrameResult::Failed;
}
