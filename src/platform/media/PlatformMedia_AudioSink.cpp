/*
 * Builds a GStreamer bin that turns raw audio into interleaved float PCM and lets its owner pull
 * it, with helpers to seek and to change the rate. Data runs from the ghost pad through converter,
 * resampler and caps filter into an app sink, where it waits for Pull. The methods keep no state
 * of their own: they find the app sink and the caps filter again by child name on each call. Pull
 * yields samples once the sink has reached PAUSED.
 */
#include "platform/media/PlatformMedia_AudioSink.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>

namespace DShow {

namespace {

// Reads the first caps structure. A format name outside the table leaves BitsPerSample at 0, which
// in turn leaves Supported false: S16LE with 2 channels at 48000 Hz gives 16 bits and supported,
// F64LE gives 0 bits and unsupported. Null or empty caps return the defaults.
TDSAudioSampleFormat audioSampleFormatOf(GstCaps* Caps) {
    TDSAudioSampleFormat F;
    if (!Caps || gst_caps_get_size(Caps) < 1) return F;
    gchar* Text = gst_caps_to_string(Caps);
    F.Caps = QString::fromUtf8(Text);
    g_free(Text);
    const GstStructure* S = gst_caps_get_structure(Caps, 0);
    gint Channels = 0, Rate = 0;
    gst_structure_get_int(S, "channels", &Channels);
    gst_structure_get_int(S, "rate", &Rate);
    F.Channels = Channels;
    F.SampleRate = Rate;
    const gchar* Format = gst_structure_get_string(S, "format");
    const gchar* Layout = gst_structure_get_string(S, "layout");
    const QString Fmt = QString::fromUtf8(Format ? Format : "");
    struct {
        const char* Name;
        int Bits;
        bool Float;
    } const Known[] = {
        {"U8", 8, false}, {"S16LE", 16, false}, {"S24LE", 24, false}, {"S32LE", 32, false}, {"F32LE", 32, true}};
    for (const auto& K : Known)
        if (Fmt == QLatin1String(K.Name)) {
            F.BitsPerSample = K.Bits;
            F.IsFloat = K.Float;
        }
    // Caps without a layout field count as interleaved.
    const bool Interleaved = !Layout || QLatin1String(Layout) == QLatin1String("interleaved");
    F.Supported = F.BitsPerSample > 0 && Interleaved && Channels > 0 && Rate > 0;
    return F;
}

constexpr const char* cSinkChild = "zel-appsink";
constexpr const char* cFormatChild = "zel-format";

// The caller owns the returned caps. TargetRate 48000 pins the rate field to 48000; 0 or less
// leaves the field out, so the resampler has nothing to convert and the source's rate passes.
GstCaps* targetCaps(int TargetRate) {
    GstCaps* C = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
    if (TargetRate > 0) gst_caps_set_simple(C, "rate", G_TYPE_INT, TargetRate, nullptr);
    return C;
}

}  // namespace

// Returns a borrowed pointer, valid while the filter lives. It accepts a filter whose element is
// itself an app sink as well as the bin made by Create.
void* TDSAudioSampleSink::AppSinkOf(const TDSFilterRef& Sink) {
    if (!Sink || !Sink->FElement) return nullptr;
    if (GST_IS_APP_SINK(Sink->FElement)) return Sink->FElement;
    if (!GST_IS_BIN(Sink->FElement)) return nullptr;
    // The bin holds its children for as long as the filter lives.
    GstElement* Child = gst_bin_get_by_name(GST_BIN(Sink->FElement), cSinkChild);
    if (!Child) return nullptr;
    gst_object_unref(Child);
    return GST_IS_APP_SINK(Child) ? Child : nullptr;
}

TDSFilterRef TDSAudioSampleSink::Create(const QUuid& ClassID, const QString& Name, int TargetRate) {
    if (!InitPlatformMedia()) return nullptr;
    // Decoders give what they give (planar, 64-bit, big endian, any rate):
    // the sink converts it to what the mixer reads, with a resampler whose
    // aliasing stays far below what a 24-bit output can carry.
    GstElement* Bin = gst_bin_new(nullptr);
    GstElement* Convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* Resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* Format = gst_element_factory_make("capsfilter", cFormatChild);
    GstElement* App = gst_element_factory_make("appsink", cSinkChild);
    // The elements are not in the bin yet, so each is freed by itself. They carry floating
    // references, which ref_sink turns into real ones that the unref can drop.
    if (!Bin || !Convert || !Resample || !Format || !App) {
        for (GstElement* E : {Bin, Convert, Resample, Format, App})
            if (E) gst_object_unref(gst_object_ref_sink(E));
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(Bin), Convert, Resample, Format, App, nullptr);
    g_object_set(Resample, "quality", cResampleQuality, nullptr);
    GstCaps* Target = targetCaps(TargetRate);
    g_object_set(Format, "caps", Target, nullptr);
    gst_caps_unref(Target);
    // A few samples are held; then decoding waits for the owner.
    GstCaps* Any = gst_caps_from_string("audio/x-raw");
    // With drop off, a full queue of 8 buffers blocks the streaming thread, and that block is what
    // holds decoding back. With sync off, samples are handed over without waiting for their clock
    // time.
    g_object_set(App, "caps", Any, "sync", FALSE, "max-buffers", 8, "drop", FALSE, "wait-on-eos", FALSE, "emit-signals",
                 FALSE, nullptr);
    gst_caps_unref(Any);
    if (!gst_element_link_many(Convert, Resample, Format, App, nullptr)) {
        // The bin owns the four elements by now, so releasing it releases them too.
        gst_object_unref(gst_object_ref_sink(Bin));
        return nullptr;
    }
    // Pads inside a bin cannot be linked from outside, so a ghost pad stands for the converter's
    // input. It keeps its own hold on the target, hence the unref of Inner.
    GstPad* Inner = gst_element_get_static_pad(Convert, "sink");
    GstPad* Ghost = gst_ghost_pad_new("sink", Inner);
    gst_object_unref(Inner);
    gst_element_add_pad(Bin, Ghost);

    auto F = TDSFilter::FromElement(Bin);
    if (!F) return nullptr;
    F->FFriendlyName = Name;
    F->FClassID = ClassID;
    auto Pin = std::make_shared<TDSPin>();
    Pin->FFilter = F;
    Pin->FDirection = TPinDirection::Input;
    Pin->FName = QStringLiteral("sink");
    Pin->FPad = Ghost;  // the bin keeps the pad alive
    Pin->FTemplateCaps = "audio/x-raw";
    {
        std::lock_guard Lock(F->FPinsMutex);
        F->FPins.push_back(Pin);
    }
    return F;
}

// Swaps the caps on the running caps filter, so nothing has to be relinked. Samples already queued
// keep the old rate: read the rate from each pulled sample's Format.
void TDSAudioSampleSink::SetTargetRate(const TDSFilterRef& Sink, int TargetRate) {
    if (!Sink || !Sink->FElement || !GST_IS_BIN(Sink->FElement)) return;
    GstElement* Format = gst_bin_get_by_name(GST_BIN(Sink->FElement), cFormatChild);
    if (!Format) return;
    GstCaps* Target = targetCaps(TargetRate);
    g_object_set(Format, "caps", Target, nullptr);
    gst_caps_unref(Target);
    gst_object_unref(Format);
}

// Sample is written only when the result is Sample; the other results leave it as it was.
TDSPullResult TDSAudioSampleSink::Pull(const TDSFilterRef& Sink, uint32_t TimeOutMS, TDSAudioSample& Sample) {
    GstAppSink* A = static_cast<GstAppSink*>(AppSinkOf(Sink));
    if (!A) return TDSPullResult::NotRunning;
    GstState Cur = GST_STATE_NULL;
    // A timeout of 0 reads the current state without waiting for a pending change.
    gst_element_get_state(GST_ELEMENT(A), &Cur, nullptr, 0);
    if (Cur < GST_STATE_PAUSED) return TDSPullResult::NotRunning;
    GstSample* S = gst_app_sink_try_pull_sample(A, GstClockTime(TimeOutMS) * GST_MSECOND);
    // No sample means either the end or a timeout. The end is reported once the queued samples are
    // drained, so none are lost at the tail.
    if (!S) return gst_app_sink_is_eos(A) ? TDSPullResult::EndOfStream : TDSPullResult::TimedOut;
    Sample = TDSAudioSample();
    Sample.Format = audioSampleFormatOf(gst_sample_get_caps(S));
    if (GstBuffer* B = gst_sample_get_buffer(S)) {
        GstMapInfo Map;
        if (gst_buffer_map(B, &Map, GST_MAP_READ)) {
            // This constructor copies the bytes, so the data outlives the unmap and the unref
            // below.
            Sample.Data = QByteArray(reinterpret_cast<const char*>(Map.data), qsizetype(Map.size));
            gst_buffer_unmap(B, &Map);
        }
        Sample.Discontinuity = GST_BUFFER_FLAG_IS_SET(B, GST_BUFFER_FLAG_DISCONT);
        if (GST_BUFFER_PTS_IS_VALID(B)) {
            guint64 T = GST_BUFFER_PTS(B);
            // Positions in the source, not running time since the last seek.
            if (const GstSegment* Seg = gst_sample_get_segment(S)) {
                // After a seek to 5 s, a buffer at source position 5.02 s yields Start 50,200,000.
                // A time outside the segment has no stream time, and the plain time stamp is kept.
                const guint64 St = gst_segment_to_stream_time(Seg, GST_FORMAT_TIME, T);
                if (St != GST_CLOCK_TIME_NONE) T = St;
            }
            Sample.Start = int64_t(T / 100);
        }
        if (GST_BUFFER_DURATION_IS_VALID(B)) Sample.Duration = int64_t(GST_BUFFER_DURATION(B) / 100);
    }
    gst_sample_unref(S);
    return TDSPullResult::Sample;
}

// GStreamer also answers true for an app sink below PAUSED; Pull checks the state first to tell
// the two cases apart.
bool TDSAudioSampleSink::IsEndOfStream(const TDSFilterRef& Sink) {
    GstAppSink* A = static_cast<GstAppSink*>(AppSinkOf(Sink));
    return A && gst_app_sink_is_eos(A);
}

HRESULT TDSAudioSampleSink::SetPositions(TDSGraph* Graph, int64_t Position) {
    if (!Graph || !Graph->FPipeline) return E_INVALIDARG;
    GstElement* P = static_cast<GstElement*>(Graph->FPipeline);
    // Negative positions become 0. Units of 100 ns turn into nanoseconds: 10,000,000 becomes
    // 1,000,000,000, one second.
    const gint64 T = gint64(std::max<int64_t>(0, Position)) * 100;
    // The flush also frees a streaming thread that is blocked on the sink's full queue; the
    // accurate flag asks for the exact position instead of a nearby key frame.
    const bool Ok =
        gst_element_seek_simple(P, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), T);
    return Ok ? S_OK : E_FAIL;
}

}  // namespace DShow
