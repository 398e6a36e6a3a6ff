#pragma once
// Test clips made at test time (VP8 in WebM from the test source, element
// by element) and the frames a plain pipeline decodes from them, each as
// the checksum of its visible rows.

#include "platform/media/PlatformMedia.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "media/MediaTestPipeline.h"

namespace videotest {

inline GstElement* AddElement(GstElement* Pipe, const char* Factory) {
    GstElement* E = gst_element_factory_make(Factory, nullptr);
    if (E) gst_bin_add(GST_BIN(Pipe), E);
    return E;
}

// Frames frames of Width x Height at 25 fps; Pattern picks the test image
// (a moving ball changes every frame).
inline bool MakeVp8Clip(const QString& Path, int Frames, int Width = 160, int Height = 120) {
    DShow::InitPlatformMedia();
    GstElement* Pipe = gst_pipeline_new(nullptr);
    GstElement* Src = AddElement(Pipe, "videotestsrc");
    g_object_set(Src, "num-buffers", Frames, nullptr);
    gst_util_set_object_arg(G_OBJECT(Src), "pattern", "ball");
    GstElement* Caps = AddElement(Pipe, "capsfilter");
    GstCaps* C = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, Width, "height", G_TYPE_INT, Height,
                                     "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
    g_object_set(Caps, "caps", C, nullptr);
    gst_caps_unref(C);
    GstElement* Encoder = AddElement(Pipe, "vp8enc");
    g_object_set(Encoder, "deadline", gint64(1), nullptr);
    GstElement* Sink = AddElement(Pipe, "filesink");
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    gst_element_link_many(Src, Caps, Encoder, AddElement(Pipe, "webmmux"), Sink, nullptr);
    return mediatest::RunPipelineToEnd(Pipe, 30);
}

// How a test clip is encoded: the encoder with its properties (text forms),
// an optional parser and the muxer.
struct TClipEncoding {
    const char* Encoder = "vp8enc";
    std::vector<std::pair<const char*, const char*>> Properties{
        {"deadline", "1"}, {"target-bitrate", "2000000"}, {"keyframe-max-dist", "5"}};
    const char* Parser = nullptr;
    const char* Muxer = "webmmux";
};

// Whether the media library has every element of an encoding.
inline bool HasEncoding(const TClipEncoding& Encoding) {
    DShow::InitPlatformMedia();
    for (const char* Name : {Encoding.Encoder, Encoding.Parser, Encoding.Muxer}) {
        if (!Name) continue;
        GstElementFactory* F = gst_element_factory_find(Name);
        if (!F) return false;
        gst_object_unref(F);
    }
    return true;
}

// Frames I420 frames of Width x Height at 25 fps, encoded as Encoding says
// (VP8 in WebM unless told); Fill(i, Y, U, V) writes frame i's planes (Y:
// Width x Height, U and V: Width/2 x Height/2 each).
inline bool MakeI420Clip(const QString& Path, int Frames, int Width, int Height,
                         const std::function<void(int, uint8_t*, uint8_t*, uint8_t*)>& Fill,
                         const TClipEncoding& Encoding = {}) {
    DShow::InitPlatformMedia();
    GstElement* Pipe = gst_pipeline_new(nullptr);
    GstElement* Src = AddElement(Pipe, "appsrc");
    GstElement* Enc = AddElement(Pipe, Encoding.Encoder);
    GstElement* Parse = Encoding.Parser ? AddElement(Pipe, Encoding.Parser) : nullptr;
    GstElement* Mux = AddElement(Pipe, Encoding.Muxer);
    GstElement* Sink = AddElement(Pipe, "filesink");
    if (!Src || !Enc || (Encoding.Parser && !Parse) || !Mux || !Sink) {
        gst_object_unref(Pipe);
        return false;
    }
    GstCaps* C = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, Width,
                                     "height", G_TYPE_INT, Height, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
    g_object_set(Src, "caps", C, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(C);
    for (const auto& [Name, Value] : Encoding.Properties) gst_util_set_object_arg(G_OBJECT(Enc), Name, Value);
    g_object_set(Sink, "location", Path.toUtf8().constData(), nullptr);
    const bool Linked = Parse ? gst_element_link_many(Src, Enc, Parse, Mux, Sink, nullptr)
                              : gst_element_link_many(Src, Enc, Mux, Sink, nullptr);
    if (!Linked) {
        gst_object_unref(Pipe);
        return false;
    }
    const gsize Y = gsize(Width) * gsize(Height), UV = gsize(Width / 2) * gsize(Height / 2);
    for (int i = 0; i < Frames; ++i) {
        GstBuffer* B = gst_buffer_new_allocate(nullptr, Y + 2 * UV, nullptr);
        GstMapInfo M;
        gst_buffer_map(B, &M, GST_MAP_WRITE);
        Fill(i, M.data, M.data + Y, M.data + Y + UV);
        gst_buffer_unmap(B, &M);
        GST_BUFFER_PTS(B) = GstClockTime(i) * GST_SECOND / 25;
        GST_BUFFER_DURATION(B) = GST_SECOND / 25;
        gst_app_src_push_buffer(GST_APP_SRC(Src), B);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(Src));
    return mediatest::RunPipelineToEnd(Pipe, 30);
}

// Three frames of one colour at 64 x 48 (Y, U, V as given), encoded from
// I420: a decoder that outputs I420 gives back planes that tell U from V.
inline bool MakeOneColourI420Clip(const QString& Path, uint8_t Y, uint8_t U, uint8_t V) {
    return MakeI420Clip(Path, 3, 64, 48, [=](int, uint8_t* PY, uint8_t* PU, uint8_t* PV) {
        memset(PY, Y, 64 * 48);
        memset(PU, U, 32 * 24);
        memset(PV, V, 32 * 24);
    });
}

// The checksum of a frame's visible rows, plane after plane.
inline QString FrameChecksum(GstVideoFrame& Frame) {
    QCryptographicHash Hash(QCryptographicHash::Md5);
    const GstVideoFormatInfo* Info = Frame.info.finfo;
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&Frame); ++p) {
        gint Comps[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(Info, p, Comps);
        const int C = Comps[0] >= 0 ? Comps[0] : 0;
        const int RowBytes = GST_VIDEO_FRAME_COMP_WIDTH(&Frame, C) * GST_VIDEO_FORMAT_INFO_PSTRIDE(Info, C);
        const int Rows = GST_VIDEO_FRAME_COMP_HEIGHT(&Frame, C);
        const auto* Data = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&Frame, p));
        for (int r = 0; r < Rows; ++r)
            Hash.addData(QByteArrayView(Data + qsizetype(r) * GST_VIDEO_FRAME_PLANE_STRIDE(&Frame, p), RowBytes));
    }
    return QString::fromLatin1(Hash.result().toHex());
}

// The frames of a clip as a plain pipeline decodes them into Format
// (demultiplexer, decoder, converter, app sink), from the stream position
// FromNs on.
inline QStringList PlainDecodeChecksums(const QString& Path, const QString& Format, gint64 FromNs = 0) {
    QStringList Result;
    GstElement* Pipe = gst_pipeline_new(nullptr);
    GstElement* Src = AddElement(Pipe, "filesrc");
    g_object_set(Src, "location", Path.toUtf8().constData(), nullptr);
    GstElement* Demux = AddElement(Pipe, "matroskademux");
    GstElement* Dec = AddElement(Pipe, "vp8dec");
    GstElement* Conv = AddElement(Pipe, "videoconvert");
    GstElement* Sink = AddElement(Pipe, "appsink");
    GstCaps* C = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, Format.toUtf8().constData(), nullptr);
    g_object_set(Sink, "caps", C, "sync", FALSE, nullptr);
    gst_caps_unref(C);
    gst_element_link(Src, Demux);
    gst_element_link_many(Dec, Conv, Sink, nullptr);
    g_signal_connect(Demux, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* Pad, gpointer Decoder) {
                         GstPad* In = gst_element_get_static_pad(GST_ELEMENT(Decoder), "sink");
                         if (!gst_pad_is_linked(In)) gst_pad_link(Pad, In);
                         gst_object_unref(In);
                     }),
                     Dec);
    gst_element_set_state(Pipe, GST_STATE_PAUSED);
    gst_element_get_state(Pipe, nullptr, nullptr, 10 * GST_SECOND);
    if (FromNs > 0)
        gst_element_seek_simple(Pipe, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                FromNs);
    gst_element_set_state(Pipe, GST_STATE_PLAYING);
    while (GstSample* S = gst_app_sink_try_pull_sample(GST_APP_SINK(Sink), 10 * GST_SECOND)) {
        GstVideoInfo Info;
        gst_video_info_from_caps(&Info, gst_sample_get_caps(S));
        GstVideoFrame Frame;
        if (gst_video_frame_map(&Frame, &Info, gst_sample_get_buffer(S), GST_MAP_READ)) {
            Result << FrameChecksum(Frame);
            gst_video_frame_unmap(&Frame);
        }
        gst_sample_unref(S);
    }
    gst_element_set_state(Pipe, GST_STATE_NULL);
    gst_object_unref(Pipe);
    return Result;
}

}  // namespace videotest
