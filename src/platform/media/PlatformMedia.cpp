/*
 * Presents GStreamer through filters, pins and graphs: a filter wraps one element, a graph wraps
 * one pipeline, and a media type carries its format as caps text. Load probes a location first;
 * connecting that source to a demultiplexer turns the streams found into output pins, and Connect
 * then tries elements until the wanted input accepts the data. Stream pins can exist before their
 * pads, so a connection may first be only recorded and is linked in OnPadAdded, on a streaming
 * thread. The graph's mutex guards its filters and last error, a mutex per filter guards its pins,
 * and Stop ends the streaming threads before it locks.
 */
#include "platform/media/PlatformMedia.h"

#include "platform/PlatformLeakCheck.h"
#include "platform/media/PlatformMedia_VideoSink.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/gstvideoencoder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <thread>

namespace DShow {

namespace {

// This must stay above the id constants further down. Objects at namespace scope in one source
// file are initialised from top to bottom, and GuidFromName reads this value while those constants
// are being built. A different value here would change each id made from a name.
const QUuid cNameSpace("{6f1d3a52-8b1e-4c8e-9d53-2a7a5f0c4e11}");

// How long a source's first reading may take: a local file, a network one.
constexpr GstClockTime cLocalProbeSeconds = 20, cRemoteProbeSeconds = 5;

// Handles are kept as void* and cast back here without any check at run time, so the caller must
// know what the pointer is. A parameter named Element or Pad hides the helper of the same name
// inside that function.
GstElement* Element(void* P) { return static_cast<GstElement*>(P); }
GstPad* Pad(void* P) { return static_cast<GstPad*>(P); }

QString FromUtf8(const gchar* S) { return S ? QString::fromUtf8(S) : QString(); }

// Tells a file or transport format from an elementary stream by its caps name. "video/mpeg" is
// used for both, so it counts as a container only when its structure says systemstream=true; with
// a null S it is taken for a plain video stream.
bool IsContainerCaps(const QString& Name, const GstStructure* S) {
    static const QStringList cContainers = {
        "video/webm",           "video/x-matroska", "application/ogg",   "audio/ogg",        "video/ogg",
        "audio/x-wav",          "audio/x-aiff",     "video/quicktime",   "video/x-msvideo",  "video/mpegts",
        "video/x-flv",          "video/x-ms-asf",   "application/x-id3", "audio/x-matroska", "audio/webm",
        "application/x-apetag", "video/x-ms-wmv"};
    if (cContainers.contains(Name)) return true;
    gboolean System = FALSE;
    return Name == "video/mpeg" && S && gst_structure_get_boolean(S, "systemstream", &System) && System;
}

// The result indexes counters with three slots, in ConnectDirect and in FPadsSeen. Whatever is
// neither video nor audio, the empty kind included, shares slot 2, so the index never leaves the
// range 0 to 2.
int KindIndex(const QString& Kind) {
    if (Kind == "video") return 0;
    if (Kind == "audio") return 1;
    return 2;
}

// Only the first structure decides. Null, empty and ANY caps give an empty kind, which matches no
// stream pin; a name outside video, image and audio counts as text.
QString KindOfCaps(GstCaps* Caps) {
    if (!Caps || gst_caps_is_empty(Caps) || gst_caps_is_any(Caps)) return QString();
    const QString Name = FromUtf8(gst_structure_get_name(gst_caps_get_structure(Caps, 0)));
    if (Name.startsWith("video/") || Name.startsWith("image/")) return "video";
    if (Name.startsWith("audio/")) return "audio";
    return "text";
}

// A location as a URI; empty when it is not one the program opens.
QString LocationToUri(const QString& Location) {
    // A scheme of one letter is a drive letter, not a protocol, so only longer schemes are taken
    // as a finished URI. Other text is a path and is made absolute first, because a file URI
    // cannot express one relative to the working directory.
    const QUrl Url(Location);
    const QString Scheme = Url.scheme().toLower();
    if (Scheme.size() > 1) return Url.toString(QUrl::FullyEncoded);
    return QUrl::fromLocalFile(QFileInfo(Location).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

}  // namespace

// These ids are computed from names and are therefore equal only to ids made by GuidFromName from
// the very same text. Renaming the text of one breaks comparison with ids that were stored
// earlier.
const QUuid MEDIATYPE_Video = GuidFromName("MEDIATYPE_Video");
const QUuid MEDIATYPE_Audio = GuidFromName("MEDIATYPE_Audio");
const QUuid MEDIATYPE_Stream = GuidFromName("MEDIATYPE_Stream");
const QUuid MEDIATYPE_Text = GuidFromName("MEDIATYPE_Text");
const QUuid MEDIATYPE_Interleaved = GuidFromName("MEDIATYPE_Interleaved");
const QUuid MEDIATYPE_MPEG2_PES = GuidFromName("MEDIATYPE_MPEG2_PES");
const QUuid MEDIATYPE_AnalogVideo = GuidFromName("MEDIATYPE_AnalogVideo");
const QUuid MEDIATYPE_AnalogAudio = GuidFromName("MEDIATYPE_AnalogAudio");
const QUuid FORMAT_WaveFormatEx = GuidFromName("FORMAT_WaveFormatEx");
const QUuid FORMAT_VideoInfo = GuidFromName("FORMAT_VideoInfo");
// The text is the caps name, not a label of its own: MediaTypeFromCaps derives the subtype from
// that name, so caps starting with "audio/x-raw" get exactly this id.
const QUuid MEDIASUBTYPE_PCM = GuidFromName("audio/x-raw");
// FromElement builds a class id from "filter:" plus the factory name. That yields the null
// renderer's id for "fakesink" by itself, while the two renderer ids above it match no factory
// used here and are assigned by CreateVideoRenderer and CreateAudioRenderer.
const QUuid CLSID_QMX_VideoRenderer = GuidFromName("filter:ZEL QMX_VideoRenderer");
const QUuid CLSID_DSoundRender = GuidFromName("filter:Audio Renderer");
const QUuid CLSID_NullRenderer = GuidFromName("filter:fakesink");

// A version 5 UUID is a hash of name space and name: the same name gives the same id in each run
// and on each machine, with no table to maintain. The name is case sensitive.
QUuid GuidFromName(const QString& Name) { return QUuid::createUuidV5(cNameSpace, Name); }

namespace {

// The ASF muxer reads the buffers' own times and ignores the stream's
// segment, while the library's encoders may start their segment far from 0
// (room for negative decoding times): the times become running times on a
// segment from 0 before they reach the muxer.
struct TRunningTimeRebase {
    // Segment holds no usable value until HaveSegment is true. Each pad has its own copy of this
    // state, and the probe is its only user.
    GstSegment Segment;
    bool HaveSegment = false;
};

// Works on the two things that pass the pad. A time segment is remembered and replaced by one
// starting at 0; each later buffer is then converted with the remembered segment. Both halves
// belong together: changing only the segment or only the times would move the stream. Buffers that
// come before a time segment, and segments in other formats, pass unchanged.
GstPadProbeReturn graphRebaseProbe(GstPad*, GstPadProbeInfo* Info, gpointer Data) {
    auto* r = static_cast<TRunningTimeRebase*>(Data);
    if (GST_PAD_PROBE_INFO_TYPE(Info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* e = GST_PAD_PROBE_INFO_EVENT(Info);
        if (GST_EVENT_TYPE(e) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
        const GstSegment* seg = nullptr;
        gst_event_parse_segment(e, &seg);
        if (!seg || seg->format != GST_FORMAT_TIME) return GST_PAD_PROBE_OK;
        gst_segment_copy_into(seg, &r->Segment);
        r->HaveSegment = true;
        GstSegment zero;
        gst_segment_init(&zero, GST_FORMAT_TIME);
        GstEvent* replaced = gst_event_new_segment(&zero);
        // The sequence number ties an event to the seek or start that caused it, so the
        // replacement carries the old one on. The probe owns the event in Info, which is why the
        // old one is released before the new one is stored in its place.
        gst_event_set_seqnum(replaced, gst_event_get_seqnum(e));
        gst_event_unref(e);
        GST_PAD_PROBE_INFO_DATA(Info) = replaced;
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(Info);
    if (!b || !r->HaveSegment) return GST_PAD_PROBE_OK;
    // The buffer may be shared with another holder, and its times must not change under that one.
    // The call consumes the old reference and may return a different buffer, so the result has to
    // be written back to Info at the end.
    b = gst_buffer_make_writable(b);
    const auto running = [&](GstClockTime T) {
        if (!GST_CLOCK_TIME_IS_VALID(T)) return T;
        guint64 out = 0;
        const int sign = gst_segment_to_running_time_full(&r->Segment, GST_FORMAT_TIME, T, &out);
        // Times before the segment start have a negative running time and are clamped to 0. With a
        // segment starting at 3600 s, a presentation time of 3600.04 s becomes 0.04 s, and a
        // decoding time of 3599.96 s becomes 0 instead of -0.04 s. Invalid times stay invalid.
        return sign > 0 ? GstClockTime(out) : GstClockTime(0);
    };
    GST_BUFFER_PTS(b) = running(GST_BUFFER_PTS(b));
    GST_BUFFER_DTS(b) = running(GST_BUFFER_DTS(b));
    GST_PAD_PROBE_INFO_DATA(Info) = b;
    return GST_PAD_PROBE_OK;
}

}  // namespace

// Installs the probe on the element's "src" pad and does nothing for a null element or one without
// such a pad. The probe owns its state: the destroy callback deletes it when the probe goes, at
// the latest together with the pad. Call it before data flows, since the probe has to see the
// segment event.
void RebaseToRunningTime(void* Element) {
    if (!Element) return;
    GstPad* pad = gst_element_get_static_pad(static_cast<GstElement*>(Element), "src");
    if (!pad) return;
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      graphRebaseProbe, new TRunningTimeRebase,
                      [](gpointer Data) { delete static_cast<TRunningTimeRebase*>(Data); });
    gst_object_unref(pad);
}

QString ErrorText(HRESULT hr) {
    static const std::map<uint32_t, const char*> cTexts = {
        {0x80004005u, "Unspecified error."},
        {0x80004002u, "No such interface supported."},
        {0x80070057u, "The parameter is incorrect."},
        {0x8000FFFFu, "Catastrophic failure."},
        {0x80004004u, "Operation aborted."},
        {0x8007000Eu, "Not enough memory."},
        {0x80040216u, "An object or name was not found."},
        {0x8004022Du, "A filter with this name is already in the graph."},
        {0x80040209u, "The operation cannot be performed because the pins are not connected."},
        {0x80040204u, "The operation cannot be performed because the pins are already connected."},
        {0x80040217u, "No combination of intermediate filters could be found to make the connection."},
        {0x8004022Au, "The media type of this pin is not acceptable."},
        {0x80040218u, "No combination of filters could be found to render the stream."},
        {0x80040240u, "The media type of this file is not recognized."},
        {0x80040265u, "The stream cannot be played: the source is not available on this machine."},
        {0x8004022Eu, "The operation timed out."},
        {0x8004025Fu, "The filter is not in the graph."},
        {0x80040256u, "No audio hardware is available."},
        {0x80040154u, "Class not registered."},
    };
    // The cast compares bit patterns, so the lookup also works for a failure code held as a
    // negative number. A code without an entry, success codes included, gives an empty string, and
    // the caller has to supply its own text.
    const auto It = cTexts.find(static_cast<uint32_t>(hr));
    return It == cTexts.end() ? QString() : QString::fromLatin1(It->second);
}

#ifdef ZEL_LEAK_CHECK
namespace {
// The MPEG-2 encoder element takes a reference of its own to each input
// format it is given and never gives the last one back, not even when it is
// freed. The format is made in the video library's stripped base class, on a
// streaming thread, through the same functions as every other element's:
// no suppression could name it alone. In a sanitizer build the element's
// class hands each format it is given to the leak check as the element's.
gboolean (*g_EncoderSetFormat)(GstVideoEncoder*, GstVideoCodecState*) = nullptr;

// Runs in place of the class's own set_format: it reports the state to the leak check first and
// then passes the call on with the result unchanged, so encoding behaves as before.
gboolean SetFormatTheEncoderKeeps(GstVideoEncoder* Encoder, GstVideoCodecState* State) {
    LeakCheckIgnore(State);
    return g_EncoderSetFormat(Encoder, State);
}

void LeaveKeptEncoderFormatsOutOfLeakCheck() {
    GstElementFactory* Factory = gst_element_factory_find("mpeg2enc");
    if (!Factory) return;
    // A factory from the registry knows its element type only after its plugin is loaded; before
    // that the type below would be 0. Loading may return another object than the one passed in, so
    // the work goes on with Loaded.
    GstPluginFeature* Loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(Factory));
    gst_object_unref(Factory);
    if (!Loaded) return;
    const GType Type = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(Loaded));
    gst_object_unref(Loaded);
    if (!Type || !g_type_is_a(Type, GST_TYPE_VIDEO_ENCODER)) return;
    // The class stays referenced: it lives as long as the process.
    auto* Class = static_cast<GstVideoEncoderClass*>(g_type_class_ref(Type));
    // Without the second test a repeated call would store the wrapper as the function to forward
    // to, and the wrapper would then call itself without end.
    if (!Class->set_format || Class->set_format == SetFormatTheEncoderKeeps) return;
    g_EncoderSetFormat = Class->set_format;
    Class->set_format = SetFormatTheEncoderKeeps;
}
}  // namespace
#endif

// Can be called from any thread and as often as wanted: the first call does the work and others
// wait for its result. A failed start is remembered and not tried again. The renderer element is
// registered after gst_init_check because registration needs a running GStreamer.
bool InitPlatformMedia() {
    static std::once_flag Once;
    static bool Ok = false;
    std::call_once(Once, [] {
        Ok = gst_init_check(nullptr, nullptr, nullptr);
        if (Ok) TDSVideoRendererSink::Register();
#ifdef ZEL_LEAK_CHECK
        if (Ok) LeaveKeptEncoderFormatsOutOfLeakCheck();
#endif
    });
    return Ok;
}

// Loads the plugins behind the device providers that have the given classes, so later device
// queries find them ready. Only the loading matters: the returned feature is released at once, and
// a plugin stays in the process after that.
void LoadDeviceProviders(const char* Classes) {
    if (!InitPlatformMedia()) return;
    GList* Factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    for (GList* L = Factories; L; L = L->next) {
        auto* Factory = GST_DEVICE_PROVIDER_FACTORY(L->data);
        if (!gst_device_provider_factory_has_classes(Factory, Classes)) continue;
        if (GstPluginFeature* Loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(Factory))) gst_object_unref(Loaded);
    }
    gst_plugin_feature_list_free(Factories);
}

bool IsAllowedMediaLocation(const QString& Location, QString* Reason) {
    auto Refuse = [&](const QString& Text) {
        if (Reason) *Reason = Text;
        return false;
    };
    if (Location.trimmed().isEmpty()) return Refuse("empty location");
    if (Location.startsWith("ndi://")) return Refuse("No NDI source is available on this machine");
    // Position 1 means a drive letter, as in "C:/clip.avi", and a leading slash lets a path such
    // as "/tmp/a:b.mp4" through. A relative name with a later colon reads as a scheme:
    // "part:2.mp4" is refused for the type "part".
    const int Colon = Location.indexOf(':');
    // A plain path (also with a drive letter) is a file.
    if (Colon < 0 || Location.startsWith('/') || Colon == 1) return true;
    const QString Scheme = Location.left(Colon).toLower();
    static const QStringList cAllowed = {"file", "http", "https", "rtsp", "tcp", "udp"};
    if (!cAllowed.contains(Scheme)) return Refuse("the location type \"" + Scheme + "\" is not opened");
    return true;
}

// Parses caps text into the fields of a media type, looking at the first structure only. The text
// itself is kept even when it cannot be parsed, and then the other fields keep their defaults.
// ContainerIsStream decides how a name like "video/quicktime" is read: as a byte stream when true,
// as video when false.
TDSMediaType MediaTypeFromCaps(const QString& CapsText, bool ContainerIsStream) {
    TDSMediaType Result;
    Result.Caps = CapsText;
    if (!InitPlatformMedia() || CapsText.isEmpty()) return Result;
    GstCaps* Caps = gst_caps_from_string(CapsText.toUtf8().constData());
    if (!Caps) return Result;
    if (gst_caps_get_size(Caps) > 0) {
        const GstStructure* S = gst_caps_get_structure(Caps, 0);
        const QString Name = FromUtf8(gst_structure_get_name(S));
        Result.subtype = GuidFromName(Name);
        if (ContainerIsStream && IsContainerCaps(Name, S)) {
            Result.majortype = MEDIATYPE_Stream;
        } else if (Name.startsWith("video/") || Name.startsWith("image/")) {
            Result.majortype = MEDIATYPE_Video;
            Result.formattype = FORMAT_VideoInfo;
            // Fields are copied only when they are fixed numbers. Template caps often hold a
            // range, such as width=[1, 32767]; the getter then fails and Width keeps its default,
            // which MediaTypeToString takes as unknown when it is not above 0.
            gint W = 0, H = 0, N = 0, D = 1;
            if (gst_structure_get_int(S, "width", &W)) Result.Width = W;
            if (gst_structure_get_int(S, "height", &H)) Result.Height = H;
            if (gst_structure_get_fraction(S, "framerate", &N, &D) && D > 0 && N > 0) {
                Result.FrameRate = double(N) / D;
                // The unit is 100 ns, rounded to the nearest. 25/1 gives 400000, and 30000/1001
                // gives 333666.67, stored as 333667. A rate of 0/1, used for variable rates, is
                // skipped, which also avoids a division by zero.
                Result.AvgTimePerFrame = int64_t(10000000.0 * D / N + 0.5);
            }
            if (gst_structure_get_fraction(S, "pixel-aspect-ratio", &N, &D) && D > 0 && N > 0)
                Result.PixelAspect = double(N) / D;
        } else if (Name.startsWith("audio/")) {
            Result.majortype = MEDIATYPE_Audio;
            Result.formattype = FORMAT_WaveFormatEx;
            gint C = 0, R = 0;
            if (gst_structure_get_int(S, "channels", &C)) Result.Channels = C;
            if (gst_structure_get_int(S, "rate", &R)) Result.SampleRate = R;
        } else if (Name.startsWith("text/") || Name.startsWith("subpicture/") || Name.startsWith("application/x-ss")) {
            Result.majortype = MEDIATYPE_Text;
        } else {
            Result.majortype = MEDIATYPE_Stream;
        }
    }
    gst_caps_unref(Caps);
    return Result;
}

// Gives a short label: the caps name up to the first comma, plus the size or the sound format when
// known. "video/x-raw, format=I420, width=640, height=480" becomes "video/x-raw 640x480", and
// stereo sound at 48000 becomes "audio/x-raw 2ch 48000Hz".
QString MediaTypeToString(const TDSMediaType& MediaType) {
    QString Name = MediaType.Caps.section(',', 0, 0).trimmed();
    if (MediaType.majortype == MEDIATYPE_Video && MediaType.Width > 0)
        Name += QString(" %1x%2").arg(MediaType.Width).arg(MediaType.Height);
    if (MediaType.majortype == MEDIATYPE_Audio && MediaType.Channels > 0)
        Name += QString(" %1ch %2Hz").arg(MediaType.Channels).arg(MediaType.SampleRate);
    return Name;
}

// ---------------------------------------------------------------------------
// Pins
// ---------------------------------------------------------------------------

std::vector<TDSMediaType> TDSPin::MediaTypes() const { return FMediaTypes; }

// The format a pin was fixed to: answers to caps queries on its pad are
// narrowed to it (except while the pin itself reads what the pad can do).
struct TPinFormatProbe {
    // Caps is owned here and set before the probe is installed, so the streaming threads only read
    // it. Bypass is a counter, not a flag, so that overlapping reads of the pad nest, and it is
    // atomic because queries can arrive on other threads.
    GstCaps* Caps = nullptr;
    std::atomic<int> Bypass{0};
    ~TPinFormatProbe() {
        if (Caps) gst_caps_unref(Caps);
    }
};

namespace {
// Runs after the pad has answered, since the probe is registered for the pull side of a query, and
// so finds a result it can cut down to the fixed format. An empty intersection is passed on as it
// is and tells the asking side that nothing fits.
GstPadProbeReturn PinFormatProbeCallback(GstPad*, GstPadProbeInfo* Info, gpointer Data) {
    auto& Probe = **static_cast<std::shared_ptr<TPinFormatProbe>*>(Data);
    GstQuery* Q = GST_PAD_PROBE_INFO_QUERY(Info);
    if (!Q || GST_QUERY_TYPE(Q) != GST_QUERY_CAPS || Probe.Bypass.load() > 0 || !Probe.Caps) return GST_PAD_PROBE_OK;
    GstCaps* Result = nullptr;
    gst_query_parse_caps_result(Q, &Result);
    if (!Result) return GST_PAD_PROBE_OK;
    GstCaps* Narrowed = gst_caps_intersect(Result, Probe.Caps);
    // The query stores the caps with a reference of its own, so the local one must still be
    // released.
    gst_query_set_caps_result(Q, Narrowed);
    gst_caps_unref(Narrowed);
    return GST_PAD_PROBE_OK;
}

// Drops only the probe's share of the state. The pin holds another one, so a callback still in
// progress and a later StreamCaps both find a living object.
void DeletePinFormatProbeRef(gpointer Data) { delete static_cast<std::shared_ptr<TPinFormatProbe>*>(Data); }

// Reads a field as a span: a single number gives Min = Max, a range gives its ends, and a list
// gives its smallest and largest number. The list {44100, 48000, 32000} becomes 32000 to 48000. A
// missing field leaves the caller's defaults, and list entries that are not plain integers are
// skipped.
void PinCapsIntRange(const GstStructure* S, const char* Field, int& Min, int& Max) {
    const GValue* V = gst_structure_get_value(S, Field);
    if (!V) return;
    if (G_VALUE_HOLDS_INT(V)) {
        Min = Max = g_value_get_int(V);
    } else if (GST_VALUE_HOLDS_INT_RANGE(V)) {
        Min = gst_value_get_int_range_min(V);
        Max = gst_value_get_int_range_max(V);
    } else if (GST_VALUE_HOLDS_LIST(V)) {
        bool First = true;
        for (guint i = 0; i < gst_value_list_get_size(V); ++i) {
            const GValue* E = gst_value_list_get_value(V, i);
            if (!G_VALUE_HOLDS_INT(E)) continue;
            const int X = g_value_get_int(E);
            Min = First ? X : std::min(Min, X);
            Max = First ? X : std::max(Max, X);
            First = false;
        }
    }
}

// 100-ns units per frame at N/D frames per second (no limit for 0).
int64_t PinCapsInterval(int N, int D) {
    // A rate of 0 means no upper bound on the time per frame, expressed as the largest 32-bit
    // value. Slow rates are held to the same limit: 30/1 gives 333333, while one frame in 300 s
    // would be 3000000000 and is cut to 2147483647.
    if (N <= 0 || D <= 0) return std::numeric_limits<int32_t>::max();
    return std::min<int64_t>(std::numeric_limits<int32_t>::max(), int64_t(10000000.0 * D / N + 0.5));
}

void PinCapsFrameIntervals(const GstStructure* S, int64_t& Min, int64_t& Max) {
    const GValue* V = gst_structure_get_value(S, "framerate");
    if (!V) return;
    if (GST_VALUE_HOLDS_FRACTION(V)) {
        Min = Max = PinCapsInterval(gst_value_get_fraction_numerator(V), gst_value_get_fraction_denominator(V));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(V)) {
        const GValue* Lo = gst_value_get_fraction_range_min(V);
        const GValue* Hi = gst_value_get_fraction_range_max(V);
        // The ends swap places, because the highest rate has the shortest interval. For 0/1 to
        // 60/1, Min is 166667 (from 60/1) and Max is 2147483647 (from 0/1).
        Min = PinCapsInterval(gst_value_get_fraction_numerator(Hi), gst_value_get_fraction_denominator(Hi));
        Max = PinCapsInterval(gst_value_get_fraction_numerator(Lo), gst_value_get_fraction_denominator(Lo));
    } else if (GST_VALUE_HOLDS_LIST(V)) {
        bool First = true;
        for (guint i = 0; i < gst_value_list_get_size(V); ++i) {
            const GValue* E = gst_value_list_get_value(V, i);
            if (!GST_VALUE_HOLDS_FRACTION(E)) continue;
            const int64_t X =
                PinCapsInterval(gst_value_get_fraction_numerator(E), gst_value_get_fraction_denominator(E));
            Min = First ? X : std::min(Min, X);
            Max = First ? X : std::max(Max, X);
            First = false;
        }
    }
}

// Bytes per sample of a raw audio format name ("S16LE" 2, "S24_32LE" 4).
int PinCapsSampleBytes(const QString& Format) {
    // With a "_32" suffix the sample sits in a 32-bit word whatever its depth, so this test comes
    // before the digits are read. Otherwise the first run of digits counts: "F32LE" gives 32 / 8 =
    // 4. A name without digits gives 0.
    if (Format.contains("_32")) return 4;
    QString Digits;
    for (const QChar C : Format) {
        if (C.isDigit())
            Digits += C;
        else if (!Digits.isEmpty())
            break;
    }
    return Digits.toInt() / 8;
}
}  // namespace

// Reports what was negotiated, not what is possible, so it is empty until the pad has caps and
// also for a stream pin whose pad does not exist yet.
QString TDSPin::CurrentCaps() const {
    if (!FPad) return QString();
    GstCaps* Caps = gst_pad_get_current_caps(Pad(FPad));
    if (!Caps) return QString();
    gchar* Text = gst_caps_to_string(Caps);
    const QString Result = FromUtf8(Text);
    g_free(Text);
    gst_caps_unref(Caps);
    return Result;
}

// Only an output with a real pad can be set up. The stream pins that ConnectDirect makes for a
// demultiplexer carry a kind and are left out, because the file determines their format.
bool TDSPin::HasStreamConfig() const { return FDirection == TPinDirection::Output && FPad && FStreamKind.isEmpty(); }

std::vector<TDSStreamCaps> TDSPin::StreamCaps() const {
    std::vector<TDSStreamCaps> Result;
    if (!HasStreamConfig()) return Result;
    // Lifts the pin's own narrowing for the length of the query. Otherwise, after SetFormat, the
    // list would shrink to the format already chosen and no other could be picked.
    if (FFormatProbe) ++FFormatProbe->Bypass;
    GstCaps* Caps = gst_pad_query_caps(Pad(FPad), nullptr);
    if (FFormatProbe) --FFormatProbe->Bypass;
    if (!Caps) return Result;
    if (!gst_caps_is_any(Caps)) {
        // Each caps structure becomes one entry with two views of it: the span of values it
        // allows, and one concrete format picked from that span.
        for (guint i = 0; i < gst_caps_get_size(Caps); ++i) {
            const GstStructure* S = gst_caps_get_structure(Caps, i);
            TDSStreamCaps E;
            PinCapsIntRange(S, "width", E.MinWidth, E.MaxWidth);
            PinCapsIntRange(S, "height", E.MinHeight, E.MaxHeight);
            PinCapsFrameIntervals(S, E.MinFrameInterval, E.MaxFrameInterval);
            PinCapsIntRange(S, "rate", E.MinSampleRate, E.MaxSampleRate);
            PinCapsIntRange(S, "channels", E.MinChannels, E.MaxChannels);
            // Fixed to common values where the ranges allow them.
            GstCaps* One = gst_caps_new_full(gst_structure_copy(S), nullptr);
            One = gst_caps_make_writable(One);
            GstStructure* F = gst_caps_get_structure(One, 0);
            // Each field is tested first, so that sound caps are not asked for a width. The
            // nearest allowed value wins: a range of 1 to 32767 gives a width of 640, while a list
            // of 320 and 1280 gives 320, which is closer to 640.
            if (gst_structure_has_field(F, "width")) gst_structure_fixate_field_nearest_int(F, "width", 640);
            if (gst_structure_has_field(F, "height")) gst_structure_fixate_field_nearest_int(F, "height", 480);
            if (gst_structure_has_field(F, "framerate"))
                gst_structure_fixate_field_nearest_fraction(F, "framerate", 30, 1);
            if (gst_structure_has_field(F, "rate")) gst_structure_fixate_field_nearest_int(F, "rate", 48000);
            if (gst_structure_has_field(F, "channels")) gst_structure_fixate_field_nearest_int(F, "channels", 2);
            // Fixating takes over the caps and may return different ones, so the structure pointer
            // F must not be used after this line; FS is fetched anew for that reason.
            One = gst_caps_fixate(One);
            gchar* Text = gst_caps_to_string(One);
            E.MediaType = MediaTypeFromCaps(FromUtf8(Text), false);
            g_free(Text);
            const GstStructure* FS = gst_caps_get_structure(One, 0);
            if (gst_structure_has_name(FS, "audio/x-raw")) {
                const QString Format = FromUtf8(gst_structure_get_string(FS, "format"));
                // Only raw audio has a data rate that follows from its format. For S16LE, stereo,
                // 48000 Hz it is 48000 * 2 * 2 = 192000 bytes per second. The 64-bit cast comes
                // first so that the product cannot overflow an int.
                E.AvgBytesPerSec = int64_t(E.MediaType.SampleRate) * E.MediaType.Channels * PinCapsSampleBytes(Format);
            }
            gst_caps_unref(One);
            Result.push_back(E);
        }
    }
    gst_caps_unref(Caps);
    return Result;
}

// Checks the wanted format against all the pad can do, then installs a probe that narrows the
// pad's later answers to it. A refused format leaves the earlier choice in force. The format is
// stored in FFormat too, and ConnectDirect then offers it as the only candidate unless its caller
// names a type.
HRESULT TDSPin::SetFormat(const TDSMediaType& MediaType) {
    if (!HasStreamConfig()) return E_NOINTERFACE;
    if (MediaType.Caps.isEmpty()) return E_INVALIDARG;
    GstCaps* Wanted = gst_caps_from_string(MediaType.Caps.toUtf8().constData());
    if (!Wanted) return E_INVALIDARG;
    if (FFormatProbe) ++FFormatProbe->Bypass;
    GstCaps* Can = gst_pad_query_caps(Pad(FPad), nullptr);
    if (FFormatProbe) --FFormatProbe->Bypass;
    const bool Ok = Can && gst_caps_can_intersect(Can, Wanted);
    if (Can) gst_caps_unref(Can);
    if (!Ok) {
        gst_caps_unref(Wanted);
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The old probe has to go first. With both installed, each answer would be cut down to what
    // the old and the new format have in common, often to nothing.
    if (FFormatProbeID) gst_pad_remove_probe(Pad(FPad), FFormatProbeID);
    FFormatProbe = std::make_shared<TPinFormatProbe>();
    // Ownership of Wanted passes to the probe state here, and its destructor releases it. The
    // error path above has to release it itself.
    FFormatProbe->Caps = Wanted;
    FFormatProbeID = gst_pad_add_probe(
        Pad(FPad), GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL), PinFormatProbeCallback,
        new std::shared_ptr<TPinFormatProbe>(FFormatProbe), DeletePinFormatProbeRef);
    FFormat = MediaType;
    return S_OK;
}

// Compares with the template caps text, not with the pad, so it also works for pins that have no
// pad yet. Sharing one possible format is enough: "audio/x-raw, rate=48000" is accepted by
// "audio/x-raw". A type without caps is accepted only when it is null as a whole.
HRESULT TDSPin::QueryAccept(const TDSMediaType& MediaType) const {
    if (MediaType.Caps.isEmpty()) return MediaType.IsNull() ? S_OK : S_FALSE;
    if (FTemplateCaps.isEmpty()) return S_FALSE;
    GstCaps* A = gst_caps_from_string(MediaType.Caps.toUtf8().constData());
    GstCaps* B = gst_caps_from_string(FTemplateCaps.toUtf8().constData());
    const bool Ok = A && B && gst_caps_can_intersect(A, B);
    if (A) gst_caps_unref(A);
    if (B) gst_caps_unref(B);
    return Ok ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------

HRESULT TDSFilter::SetProperty(const QString& Name, const QString& Value) {
    GObject* O = G_OBJECT(FElement);
    const QByteArray N = Name.toUtf8();
    GParamSpec* Spec = g_object_class_find_property(G_OBJECT_GET_CLASS(O), N.constData());
    if (!Spec || !(Spec->flags & G_PARAM_WRITABLE)) return E_INVALIDARG;
    // The success test below is an exact comparison, so Value should be spelled as PropertyText
    // returns it: "true" and not "TRUE" for a boolean, and the nick for an enum.
    gst_util_set_object_arg(O, N.constData(), Value.toUtf8().constData());
    // A text the property cannot take leaves it unchanged.
    return PropertyText(Name) == Value ? S_OK : E_INVALIDARG;
}

QString TDSFilter::PropertyText(const QString& Name) const {
    GObject* O = G_OBJECT(FElement);
    const QByteArray N = Name.toUtf8();
    GParamSpec* Spec = g_object_class_find_property(G_OBJECT_GET_CLASS(O), N.constData());
    if (!Spec || !(Spec->flags & G_PARAM_READABLE)) return QString();
    GValue V = G_VALUE_INIT;
    g_value_init(&V, Spec->value_type);
    g_object_get_property(O, N.constData(), &V);
    QString Result;
    // Enums are given by nick, a form SetProperty can read back, and by number if the value has no
    // entry. Strings are taken directly because serialising them may add quotes and escapes, and
    // the comparison in SetProperty would then fail.
    if (G_VALUE_HOLDS_ENUM(&V)) {
        const GEnumValue* E = g_enum_get_value(G_ENUM_CLASS(g_type_class_peek(Spec->value_type)), g_value_get_enum(&V));
        Result = E ? FromUtf8(E->value_nick) : QString::number(g_value_get_enum(&V));
    } else if (G_VALUE_HOLDS_STRING(&V)) {
        Result = FromUtf8(g_value_get_string(&V));
    } else {
        gchar* T = gst_value_serialize(&V);
        Result = FromUtf8(T);
        g_free(T);
    }
    g_value_unset(&V);
    return Result;
}

// Answers only for network sources, by asking the element for its size and position in bytes.
// Plain paths, drive letters and file URIs have no opening progress. Both numbers are 0 whenever
// the result is false, even if only the second query failed.
bool TDSFilter::QueryOpenProgress(int64_t& Total, int64_t& Current) const {
    Total = Current = 0;
    if (!FElement || FLocation.isEmpty()) return false;
    const QUrl Url(FLocation);
    if (Url.scheme().size() < 2 || Url.isLocalFile()) return false;
    gint64 T = 0, C = 0;
    if (!gst_element_query_duration(GST_ELEMENT(FElement), GST_FORMAT_BYTES, &T) || T <= 0) return false;
    if (!gst_element_query_position(GST_ELEMENT(FElement), GST_FORMAT_BYTES, &C) || C < 0) return false;
    Total = T;
    Current = C;
    return true;
}

namespace {
std::mutex DVBAdaptersMutex;
QString DVBFolder = QStringLiteral("/dev/dvb/");
QString DVBFactory = QStringLiteral("dvbsrc");
}  // namespace

void SetDVBAdapters(const QString& Folder, const QString& Factory) {
    // Folder and factory change under one lock, and the folder is stored with a closing slash so
    // that a reader can append a name directly. The two getters return copies, which stay valid
    // after a later change.
    std::lock_guard Lock(DVBAdaptersMutex);
    DVBFolder = Folder.endsWith('/') ? Folder : Folder + '/';
    DVBFactory = Factory;
}

QString DVBAdapterFolder() {
    std::lock_guard Lock(DVBAdaptersMutex);
    return DVBFolder;
}

QString DVBAdapterFactory() {
    std::lock_guard Lock(DVBAdaptersMutex);
    return DVBFactory;
}

TDSFilter::~TDSFilter() {
    if (FElement) {
        // An element that never left its first state is not asked to change
        // it (some sinks hand that to the main thread and wait for it).
        GstState State = GST_STATE_VOID_PENDING, Pending = GST_STATE_VOID_PENDING;
        // The time limit of 0 makes this a look at the current state without waiting. An element
        // must be in the NULL state before its last reference goes, so one that has started, or is
        // about to, is brought down first.
        gst_element_get_state(Element(FElement), &State, &Pending, 0);
        if (State != GST_STATE_NULL || Pending != GST_STATE_VOID_PENDING)
            gst_element_set_state(Element(FElement), GST_STATE_NULL);
        gst_object_unref(FElement);
    }
}

// Returns a copy made under the lock. ConnectDirect may replace a demultiplexer's pins at any
// time, and callers can walk their copy without holding the lock.
std::vector<TDSPinRef> TDSFilter::Pins() const {
    std::lock_guard Lock(FPinsMutex);
    return FPins;
}

std::vector<TDSPinRef> TDSFilter::PinsOf(TPinDirection Direction) const {
    std::vector<TDSPinRef> Result;
    for (const auto& P : Pins())
        if (P->Direction() == Direction) Result.push_back(P);
    return Result;
}

// Returns null when GStreamer did not start, when no factory has this name, or when the element
// cannot be made. The new element still has a floating reference, which FromElement takes over.
std::shared_ptr<TDSFilter> TDSFilter::CreateByFactory(const QString& FactoryName) {
    if (!InitPlatformMedia()) return nullptr;
    GstElementFactory* Factory = gst_element_factory_find(FactoryName.toUtf8().constData());
    if (!Factory) return nullptr;
    GstElement* E = gst_element_factory_create(Factory, nullptr);
    gst_object_unref(Factory);
    return E ? FromElement(E) : nullptr;
}

std::vector<TDSFilterProperty> TDSFilter::Properties() const {
    std::vector<TDSFilterProperty> Result;
    if (!FElement) return Result;
    guint Count = 0;
    GParamSpec** Specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(FElement), &Count);
    for (guint i = 0; i < Count; ++i) {
        const GParamSpec* Spec = Specs[i];
        if (!(Spec->flags & G_PARAM_READABLE)) continue;
        TDSFilterProperty P;
        P.Name = FromUtf8(g_param_spec_get_name(const_cast<GParamSpec*>(Spec)));
        P.TypeName = FromUtf8(g_type_name(G_PARAM_SPEC_VALUE_TYPE(Spec)));
        P.Description = FromUtf8(g_param_spec_get_blurb(const_cast<GParamSpec*>(Spec)));
        P.Writable = (Spec->flags & G_PARAM_WRITABLE) != 0;
        GValue Value = G_VALUE_INIT;
        g_value_init(&Value, G_PARAM_SPEC_VALUE_TYPE(Spec));
        g_object_get_property(G_OBJECT(FElement), Spec->name, &Value);
        // This form is meant for reading, with strings shown in quotes, and so differs from
        // PropertyText; it is not suited as input for SetProperty.
        gchar* Text = g_strdup_value_contents(&Value);
        P.Value = FromUtf8(Text);
        g_free(Text);
        g_value_unset(&Value);
        Result.push_back(std::move(P));
    }
    // Only the array belongs to the caller; the specifications in it belong to the class and must
    // not be freed.
    g_free(Specs);
    std::sort(Result.begin(), Result.end(),
              [](const TDSFilterProperty& A, const TDSFilterProperty& B) { return A.Name < B.Name; });
    return Result;
}

// The filter is already held by a shared pointer when AddPinsFromTemplates runs, because that
// method gives each pin a weak reference through weak_from_this, which is empty before then. The
// flags are set first as well: FIsFileSource decides whether pins get media types.
std::shared_ptr<TDSFilter> TDSFilter::FromElement(void* Created) {
    GstElement* E = Element(Created);
    GstElementFactory* Factory = gst_element_get_factory(E);
    std::shared_ptr<TDSFilter> F(new TDSFilter);
    // Turns the floating reference of a new element into one the filter owns, released in the
    // destructor. When a bin takes the element later it adds its own, so the filter outlives its
    // time in a graph.
    F->FElement = gst_object_ref_sink(E);
    F->FFactoryName = Factory ? FromUtf8(GST_OBJECT_NAME(Factory)) : QString();
    F->FFriendlyName =
        Factory ? FromUtf8(gst_element_factory_get_metadata(Factory, GST_ELEMENT_METADATA_LONGNAME)) : QString();
    F->FClassID = GuidFromName("filter:" + F->FFactoryName);
    F->FRank = Factory ? int(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(Factory))) : 0;
    F->FIsFileSource = Factory && gst_element_factory_get_uri_type(Factory) == GST_URI_SRC;
    const QString Klass =
        Factory ? FromUtf8(gst_element_factory_get_metadata(Factory, GST_ELEMENT_METADATA_KLASS)) : QString();
    F->FIsSplitter = Klass.contains("Demux");
    F->FIsParser = Klass.contains("Parser");
    // The class text is a list such as "Codec/Decoder/Video". The decoder test needs a whole part
    // to match, while the two tests above also accept longer words such as "Demuxer".
    F->FIsDecoder = Klass.split('/').contains("Decoder");
    F->AddPinsFromTemplates();
    return F;
}

void TDSFilter::AddPinsFromTemplates() {
    GstElement* E = Element(FElement);
    GstElementClass* Class = GST_ELEMENT_GET_CLASS(E);
    for (GList* L = gst_element_class_get_pad_template_list(Class); L; L = L->next) {
        auto* Templ = static_cast<GstPadTemplate*>(L->data);
        // Only pads that exist for the element's whole life become pins here. A demultiplexer's
        // later pads are represented by the stream pins ConnectDirect makes from the probed
        // streams.
        if (GST_PAD_TEMPLATE_PRESENCE(Templ) != GST_PAD_ALWAYS) continue;
        GstPad* P = gst_element_get_static_pad(E, GST_PAD_TEMPLATE_NAME_TEMPLATE(Templ));
        if (!P) continue;
        auto Pin = std::make_shared<TDSPin>();
        Pin->FFilter = weak_from_this();
        Pin->FDirection = GST_PAD_DIRECTION(P) == GST_PAD_SRC ? TPinDirection::Output : TPinDirection::Input;
        Pin->FName = FromUtf8(GST_PAD_NAME(P));
        Pin->FPad = P;  // the element keeps the pad alive
        gst_object_unref(P);
        GstCaps* Caps = gst_pad_template_get_caps(Templ);
        gchar* Text = gst_caps_to_string(Caps);
        Pin->FTemplateCaps = FromUtf8(Text);
        g_free(Text);
        // Each structure of the template becomes a media type of its own, in template order, which
        // ConnectDirect follows when it tries them. File sources and ANY caps get none at this
        // point; for a file source Load fills them in.
        if (Pin->FDirection == TPinDirection::Output && !FIsFileSource && !gst_caps_is_any(Caps)) {
            for (guint i = 0; i < gst_caps_get_size(Caps); ++i) {
                GstCaps* One = gst_caps_copy_nth(Caps, i);
                gchar* OneText = gst_caps_to_string(One);
                Pin->FMediaTypes.push_back(MediaTypeFromCaps(FromUtf8(OneText), false));
                g_free(OneText);
                gst_caps_unref(One);
            }
        }
        gst_caps_unref(Caps);
        FPins.push_back(Pin);
    }
}

std::shared_ptr<TDSFilter> TDSFilter::CreateVideoRenderer(bool SyncToClock) {
    if (!InitPlatformMedia() || !TDSVideoRendererSink::IsRegistered()) return nullptr;
    auto F = CreateByFactory(TDSVideoRendererSink::cFactoryName);
    if (!F) return nullptr;
    // With "sync" off, frames are shown as they arrive instead of at their time. Quality messages
    // are off, so the renderer does not ask upstream elements to skip frames.
    g_object_set(F->FElement, "sync", gboolean(SyncToClock), "qos", FALSE, nullptr);
    F->FFriendlyName = "ZEL QMX_VideoRenderer";
    // ConnectDirect and ConnectRecursive recognise the own renderer by this id and apply the
    // converter rules only to it, so it must replace the one derived from the factory name.
    F->FClassID = CLSID_QMX_VideoRenderer;
    return F;
}

std::shared_ptr<TDSFilter> TDSFilter::CreateAudioRenderer() {
    auto F = CreateByFactory("appsink");
    if (!F) return nullptr;
    GstCaps* C = gst_caps_from_string("audio/x-raw");
    // The sink holds at most two buffers and drops the oldest when a new one arrives, so sound
    // that nobody fetches never blocks the pipeline. With "wait-on-eos" off, the end of the stream
    // does not wait for those buffers to be fetched either.
    g_object_set(F->FElement, "caps", C, "sync", FALSE, "max-buffers", 2, "drop", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(C);
    F->FFriendlyName = "Audio Renderer";
    F->FClassID = CLSID_DSoundRender;
    // An appsink's own template takes anything, and a compressed stream would then connect to it
    // directly. Limiting the pin to raw audio makes Connect look for a decoder.
    for (auto& P : F->FPins) P->FTemplateCaps = "audio/x-raw";
    return F;
}

QStringList TDSFilter::StreamCaps(const QString& Kind) const {
    std::lock_guard Lock(FPinsMutex);
    QStringList Result;
    for (const auto& S : FStreams)
        if (S.Kind == Kind) Result << S.Caps;
    return Result;
}

// Points the source element at a location and learns its streams. Call it before connecting the
// source, since ConnectDirect builds a demultiplexer's pins from FStreams. The cheap tests come
// first, so a refused type or a missing file is reported without a probe.
HRESULT TDSFilter::Load(const QString& Location) {
    if (!FIsFileSource) return E_NOINTERFACE;
    if (!IsAllowedMediaLocation(Location)) return VFW_E_UNSUPPORTED_STREAM;
    const QString Uri = LocationToUri(Location);
    if (QUrl(Uri).isLocalFile() && !QFileInfo::exists(QUrl(Uri).toLocalFile())) return VFW_E_NOT_FOUND;
    GError* Error = nullptr;
    if (!gst_uri_handler_set_uri(GST_URI_HANDLER(FElement), Uri.toUtf8().constData(), &Error)) {
        if (Error) g_error_free(Error);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // Learn what the location delivers (bounded wait). A local file only
    // waits for the machine: a busy one may take longer than a network
    // location is given to answer.
    const GstClockTime Wait = (QUrl(Uri).isLocalFile() ? cLocalProbeSeconds : cRemoteProbeSeconds) * GST_SECOND;
    // GLib requires the error pointer to be null on entry. It still is here, because a failed
    // set_uri has already returned, and the same holds for the discovery call below.
    GstDiscoverer* Discoverer = gst_discoverer_new(Wait, &Error);
    if (!Discoverer) {
        if (Error) g_error_free(Error);
        return E_FAIL;
    }
    GstDiscovererInfo* Info = gst_discoverer_discover_uri(Discoverer, Uri.toUtf8().constData(), &Error);
    if (Error) g_error_free(Error);
    HRESULT Result = S_OK;
    if (!Info || gst_discoverer_info_get_result(Info) != GST_DISCOVERER_OK) {
        const bool TimedOut = Info && gst_discoverer_info_get_result(Info) == GST_DISCOVERER_TIMEOUT;
        Result = TimedOut ? VFW_E_TIMEOUT : VFW_E_UNKNOWN_FILE_TYPE;
    } else {
        FLocation = Location;
        // GStreamer counts in nanoseconds and the filters in units of 100 ns: 2 s arrive as
        // 2000000000 and are stored as 20000000.
        FDuration = int64_t(gst_discoverer_info_get_duration(Info) / 100);
        FStreams.clear();
        QString TopCaps;
        if (GstDiscovererStreamInfo* Top = gst_discoverer_info_get_stream_info(Info)) {
            if (GstCaps* C = gst_discoverer_stream_info_get_caps(Top)) {
                gchar* T = gst_caps_to_string(C);
                TopCaps = FromUtf8(T);
                g_free(T);
                gst_caps_unref(C);
            }
            gst_discoverer_stream_info_unref(Top);
        }
        GList* Streams = gst_discoverer_info_get_stream_list(Info);
        for (GList* L = Streams; L; L = L->next) {
            auto* S = static_cast<GstDiscovererStreamInfo*>(L->data);
            QString Kind;
            if (GST_IS_DISCOVERER_VIDEO_INFO(S))
                Kind = "video";
            else if (GST_IS_DISCOVERER_AUDIO_INFO(S))
                Kind = "audio";
            else if (GST_IS_DISCOVERER_SUBTITLE_INFO(S))
                Kind = "text";
            else
                continue;
            GstCaps* C = gst_discoverer_stream_info_get_caps(S);
            gchar* T = C ? gst_caps_to_string(C) : nullptr;
            QString StreamCaps = FromUtf8(T);
            // A PCM file without container is one stream in the file's own
            // caps; its parser delivers raw audio.
            if (Kind == "audio" && IsContainerCaps(StreamCaps.section(',', 0, 0).trimmed(), nullptr)) {
                auto* A = GST_DISCOVERER_AUDIO_INFO(S);
                // For a stereo WAV file at 44100 Hz, "audio/x-wav" is replaced by "audio/x-raw,
                // channels=(int)2, rate=(int)44100", so the pin made from it counts as raw sound
                // and needs no decoder.
                StreamCaps = QString("audio/x-raw, channels=(int)%1, rate=(int)%2")
                                 .arg(gst_discoverer_audio_info_get_channels(A))
                                 .arg(gst_discoverer_audio_info_get_sample_rate(A));
            }
            FStreams.push_back({Kind, StreamCaps});
            g_free(T);
            if (C) gst_caps_unref(C);
        }
        gst_discoverer_stream_info_list_free(Streams);
        // A location can be read without fault and still hold nothing to play, for instance only
        // streams of other kinds; that also counts as an unknown type.
        if (FStreams.empty()) Result = VFW_E_UNKNOWN_FILE_TYPE;
        std::lock_guard Lock(FPinsMutex);
        for (auto& P : FPins) {
            if (P->FDirection != TPinDirection::Output) continue;
            P->FMediaTypes.clear();
            TDSMediaType T = MediaTypeFromCaps(TopCaps, true);
            // The source delivers the bytes of a file, whatever they contain, so the major type is
            // Stream even where the caps name a video or audio format.
            T.majortype = MEDIATYPE_Stream;
            P->FMediaTypes.push_back(T);
            P->FTemplateCaps = TopCaps;
        }
    }
    if (Info) gst_discoverer_info_unref(Info);
    g_object_unref(Discoverer);
    return Result;
}

// ---------------------------------------------------------------------------
// Graph
// ---------------------------------------------------------------------------

TDSGraph::TDSGraph() {
    InitPlatformMedia();
    FPipeline = gst_object_ref_sink(gst_pipeline_new(nullptr));
}

TDSGraph::~TDSGraph() {
    // Stopping comes before the lock. The change to NULL waits for the streaming threads, and one
    // of them may be waiting for FMutex in OnPadAdded. The queues need no step of their own here,
    // as they belong to the pipeline and go with it.
    gst_element_set_state(Element(FPipeline), GST_STATE_NULL);
    std::vector<TDSFilterRef> Filters;
    {
        std::lock_guard Lock(FMutex);
        Filters.swap(FFilters);
    }
    for (auto& F : Filters) {
        // A filter kept by its owner may play in another graph: its pads
        // must not be reported to this one any more.
        g_signal_handlers_disconnect_by_data(F->FElement, this);
        gst_bin_remove(GST_BIN(FPipeline), Element(F->FElement));
        F->FGraph = nullptr;
        F->FNameInGraph.clear();
        for (auto& P : F->Pins()) {
            P->FPeer.reset();
            P->FConnectionType = TDSMediaType();
        }
    }
    gst_object_unref(FPipeline);
}

void TDSGraph::PadAddedThunk(void* Element, void* Pad, void* Self) {
    static_cast<TDSGraph*>(Self)->OnPadAdded(Element, Pad);
}

// Puts a filter into the pipeline under a name unique in this graph. Adding it twice to the same
// graph changes nothing and succeeds; a filter that is in another graph is refused.
HRESULT TDSGraph::AddFilter(const TDSFilterRef& Filter, const QString& Name) {
    if (!Filter) return E_INVALIDARG;
    // FindFilterByName locks FMutex again while it is held here, and RemoveFilter does the same
    // through Disconnect, so these methods depend on a mutex that one thread may lock repeatedly.
    std::lock_guard Lock(FMutex);
    if (Filter->FGraph) return Filter->FGraph == this ? S_OK : E_INVALIDARG;
    QString Unique = Name.isEmpty() ? Filter->FriendlyName() : Name;
    HRESULT Result = S_OK;
    // A name given by the caller must be free, but a default name is made unique by a number. A
    // second "Audio Renderer" becomes "Audio Renderer 0001" and the result is
    // VFW_S_DUPLICATE_NAME, with the filter added all the same.
    if (FindFilterByName(Unique)) {
        if (!Name.isEmpty()) return VFW_E_DUPLICATE_NAME;
        for (int n = 1; FindFilterByName(Unique); ++n)
            Unique = Filter->FriendlyName() + QString(" %1").arg(n, 4, 10, QChar('0'));
        Result = VFW_S_DUPLICATE_NAME;
    }
    if (!gst_bin_add(GST_BIN(FPipeline), Element(Filter->FElement))) return E_FAIL;
    Filter->FGraph = this;
    Filter->FNameInGraph = Unique;
    if (Filter->IsSplitter())
        g_signal_connect(
            Filter->FElement, "pad-added",
            G_CALLBACK(+[](GstElement* E, GstPad* P, gpointer Self) { TDSGraph::PadAddedThunk(E, P, Self); }), this);
    FFilters.push_back(Filter);
    return Result;
}

HRESULT TDSGraph::RemoveFilter(const TDSFilterRef& Filter) {
    if (!Filter) return E_INVALIDARG;
    {
        std::lock_guard Lock(FMutex);
        if (std::find(FFilters.begin(), FFilters.end(), Filter) == FFilters.end()) return VFW_E_NOT_IN_GRAPH;
        // No new pad notifications start from here on. One already in progress may still take the
        // lock after this block and finish.
        g_signal_handlers_disconnect_by_data(Filter->FElement, this);
    }
    // Stopping an element waits for its streaming thread, which may be
    // waiting for this graph's lock in a pad notification: stop it unlocked.
    gst_element_set_locked_state(Element(Filter->FElement), TRUE);
    // The locked state set before keeps the pipeline from starting the element again between this
    // stop and its removal from the bin.
    gst_element_set_state(Element(Filter->FElement), GST_STATE_NULL);
    std::lock_guard Lock(FMutex);
    // The lock was released for the stop, so another thread may have removed the filter in the
    // meantime, and the first search no longer counts.
    const auto It = std::find(FFilters.begin(), FFilters.end(), Filter);
    if (It == FFilters.end()) return VFW_E_NOT_IN_GRAPH;
    for (auto& P : Filter->Pins())
        if (P->IsConnected()) Disconnect(P);
    gst_element_set_locked_state(Element(Filter->FElement), FALSE);
    gst_bin_remove(GST_BIN(FPipeline), Element(Filter->FElement));
    Filter->FGraph = nullptr;
    Filter->FNameInGraph.clear();
    FFilters.erase(It);
    return S_OK;
}

std::vector<TDSFilterRef> TDSGraph::EnumFilters() const {
    std::lock_guard Lock(FMutex);
    return FFilters;
}

TDSFilterRef TDSGraph::FindFilterByName(const QString& Name) const {
    std::lock_guard Lock(FMutex);
    for (const auto& F : FFilters)
        if (F->FNameInGraph == Name) return F;
    return nullptr;
}

TDSFilterRef TDSGraph::FindFilterByClassID(const QUuid& ClassID) const {
    std::lock_guard Lock(FMutex);
    for (const auto& F : FFilters)
        if (F->ClassID() == ClassID) return F;
    return nullptr;
}

HRESULT TDSGraph::AddSourceFilter(const QString& Location, const QString& Name, TDSFilterRef& Source) {
    Source.reset();
    if (!InitPlatformMedia()) return E_FAIL;
    if (!IsAllowedMediaLocation(Location))
        return Location.startsWith("ndi://") ? VFW_E_UNSUPPORTED_STREAM : E_INVALIDARG;
    const QString Uri = LocationToUri(Location);
    GError* Error = nullptr;
    // This element only serves to find out which factory handles the URI. The filter is then
    // created by that factory's name, the usual way, and Load sets the location on it.
    GstElement* E = gst_element_make_from_uri(GST_URI_SRC, Uri.toUtf8().constData(), nullptr, &Error);
    if (Error) g_error_free(Error);
    if (!E) return VFW_E_UNSUPPORTED_STREAM;
    GstElementFactory* Factory = gst_element_get_factory(E);
    const QString FactoryName = Factory ? FromUtf8(GST_OBJECT_NAME(Factory)) : QString();
    // Sinking first turns the floating reference into a normal one, and releasing that frees the
    // trial element. The factory name was copied before this.
    gst_object_unref(gst_object_ref_sink(E));
    auto F = TDSFilter::CreateByFactory(FactoryName);
    if (!F) return E_FAIL;
    // The filter joins the graph only after its location has been read, so a failed probe leaves
    // the graph as it was, and Source stays null on each failure.
    HRESULT hr = F->Load(Location);
    if (Failed(hr)) return hr;
    hr = AddFilter(F, Name);
    if (Failed(hr)) return hr;
    Source = F;
    return S_OK;
}

// Whether raw video of Out reaches the own video renderer without a
// converter. A decoder delivers the format of its stream, so every format it
// may deliver must be one the renderer takes; another element must be able
// to deliver one of them now (what its pad offers with its input as linked).
bool TDSGraph::VideoRendererTakesDirectly(const TDSPinRef& Out, const TDSPinRef& In, const TDSMediaType& Type) {
    const auto From = Out->Filter();
    // An inserted converter adapts its output to the renderer, so it is let through unchecked. An
    // output whose filter is gone passes here too.
    if (!From || From->FInsertedConverter) return true;
    GstCaps* Taken = In->FPad ? gst_pad_query_caps(Pad(In->FPad), nullptr)
                              : gst_caps_from_string(In->FTemplateCaps.toUtf8().constData());
    GstCaps* Offered = nullptr;
    if (From->FIsDecoder || !Out->FPad)
        Offered = gst_caps_from_string(Type.Caps.toUtf8().constData());
    else
        Offered = gst_pad_query_caps(Pad(Out->FPad), nullptr);
    bool Result = false;
    // A decoder that may deliver I420 or NV12 fails against a renderer that takes only I420, since
    // it could pick NV12 once it runs. For other elements one common format is enough, because
    // negotiation will settle on it. Caps that cannot be read count as no.
    if (Offered && Taken)
        Result = From->FIsDecoder ? gst_caps_is_subset(Offered, Taken) : gst_caps_can_intersect(Offered, Taken);
    if (Offered) gst_caps_unref(Offered);
    if (Taken) gst_caps_unref(Taken);
    return Result;
}

// Joins two pins without inserting anything. Both filters must be in this graph and both pins
// free. The type comes from the caller, else from SetFormat, else from the pin's list, and the
// first one both sides accept is used. Nothing is recorded until the pads are linked, so a failure
// leaves both pins untouched.
HRESULT TDSGraph::ConnectDirect(const TDSPinRef& Out, const TDSPinRef& In, const TDSMediaType* MediaType) {
    if (!Out || !In) return E_INVALIDARG;
    if (Out->Direction() != TPinDirection::Output || In->Direction() != TPinDirection::Input) return E_INVALIDARG;
    std::lock_guard Lock(FMutex);
    const auto OutFilter = Out->Filter();
    const auto InFilter = In->Filter();
    if (!OutFilter || !InFilter || OutFilter->FGraph != this || InFilter->FGraph != this) return VFW_E_NOT_IN_GRAPH;
    if (Out->IsConnected() || In->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    TDSMediaType Chosen;
    bool Found = false;
    std::vector<TDSMediaType> Candidates;
    if (MediaType && !MediaType->IsNull())
        Candidates.push_back(*MediaType);
    else if (!Out->FFormat.IsNull())
        Candidates.push_back(Out->FFormat);
    else
        Candidates = Out->MediaTypes();
    const bool ToVideoRenderer = InFilter->FClassID == CLSID_QMX_VideoRenderer;
    for (const auto& T : Candidates) {
        if (ToVideoRenderer && T.Caps.startsWith("video/x-raw") && !VideoRendererTakesDirectly(Out, In, T)) continue;
        if (In->QueryAccept(T) == S_OK &&
            (T.Caps.isEmpty() || Out->FTemplateCaps.isEmpty() || Out->QueryAccept(T) == S_OK)) {
            Chosen = T;
            Found = true;
            break;
        }
    }
    if (!Found) return VFW_E_TYPE_NOT_ACCEPTED;
    // A demultiplexer's stream pin often has no pad before the graph runs. The connection is then
    // only recorded in the pins, and OnPadAdded makes the link when the pad appears.
    if (Out->FPad && In->FPad) {
        if (gst_pad_link(Pad(Out->FPad), Pad(In->FPad)) != GST_PAD_LINK_OK) return VFW_E_CANNOT_CONNECT;
    }
    Out->FPeer = In;
    In->FPeer = Out;
    Out->FConnectionType = Chosen;
    In->FConnectionType = Chosen;
    // A demultiplexer learns its streams from the source it is connected to.
    if (InFilter->IsSplitter() && !OutFilter->FStreams.empty()) {
        std::lock_guard PinLock(InFilter->FPinsMutex);
        // Works on FPins itself, not on a copy from Pins(), because the list is rebuilt in place
        // and its lock is already held.
        auto& Pins = InFilter->FPins;
        // Pads a demultiplexer has from the start carry its streams in order.
        std::vector<void*> StaticPads;
        for (const auto& P : Pins)
            if (P->Direction() == TPinDirection::Output && P->FPad) StaticPads.push_back(P->FPad);
        Pins.erase(std::remove_if(Pins.begin(), Pins.end(),
                                  [](const TDSPinRef& P) { return P->Direction() == TPinDirection::Output; }),
                   Pins.end());
        int Counts[3] = {0, 0, 0};
        size_t StreamNo = 0;
        for (const auto& S : OutFilter->FStreams) {
            auto Pin = std::make_shared<TDSPin>();
            Pin->FFilter = InFilter;
            Pin->FDirection = TPinDirection::Output;
            Pin->FStreamKind = S.Kind;
            // Numbers count per kind, in probe order: video, audio, audio become video_0, audio_0
            // and audio_1. OnPadAdded counts new pads the same way, so the numbers pair a pad with
            // its pin.
            Pin->FStreamKindIndex = Counts[KindIndex(S.Kind)]++;
            Pin->FName = S.Kind + "_" + QString::number(Pin->FStreamKindIndex);
            Pin->FTemplateCaps = S.Caps;
            Pin->FMediaTypes.push_back(MediaTypeFromCaps(S.Caps, false));
            // Fixed pads are handed out only when there are exactly as many as streams. Otherwise
            // the order would tell nothing, and the pins wait for pads that are added later.
            if (OutFilter->FStreams.size() == StaticPads.size()) Pin->FPad = StaticPads[StreamNo];
            ++StreamNo;
            Pins.push_back(Pin);
        }
        InFilter->FDuration = OutFilter->FDuration;
        InFilter->FPadsSeen.assign(3, 0);
    }
    return S_OK;
}

// Called on a streaming thread for each new pad of a demultiplexer. It finds the pin with the same
// kind and number, stores the pad there and links it if the pin was connected in advance.
void TDSGraph::OnPadAdded(void* ElementPtr, void* PadPtr) {
    GstPad* P = Pad(PadPtr);
    if (GST_PAD_DIRECTION(P) != GST_PAD_SRC) return;
    GstCaps* Caps = gst_pad_get_current_caps(P);
    // A new pad may not have fixed caps yet; what it could deliver is then enough to tell its
    // kind.
    if (!Caps) Caps = gst_pad_query_caps(P, nullptr);
    const QString Kind = KindOfCaps(Caps);
    if (Caps) gst_caps_unref(Caps);
    std::lock_guard Lock(FMutex);
    for (const auto& F : FFilters) {
        if (F->FElement != ElementPtr) continue;
        // The count goes up even if no pin matches, so that later pads keep their place: the
        // second audio pad is always number 1. FPadsSeen got its three slots in ConnectDirect, and
        // Stop sets them back to 0.
        const int Index = F->FPadsSeen[KindIndex(Kind)]++;
        for (const auto& Pin : F->Pins()) {
            if (Pin->FStreamKind != Kind || Pin->FStreamKindIndex != Index) continue;
            Pin->FPad = P;
            const auto Peer = Pin->ConnectedTo();
            if (!Peer || !Peer->FPad) continue;
            // Each stream of a demultiplexer gets its own thread, as its
            // renderers wait for data independently.
            GstElement* Queue = gst_element_factory_make("queue", nullptr);
            if (!Queue || !gst_bin_add(GST_BIN(FPipeline), Queue)) {
                gst_pad_link(P, Pad(Peer->FPad));
                continue;
            }
            // The bin owns the queue and this list only remembers it, so that Stop can take it out
            // again.
            FQueues.push_back(Queue);
            GstPad* QIn = gst_element_get_static_pad(Queue, "sink");
            GstPad* QOut = gst_element_get_static_pad(Queue, "src");
            // The side towards the renderer is linked first, and the queue follows the pipeline's
            // state last. The demultiplexer's thread is still in this notification, so it sends no
            // data into a half-built branch.
            gst_pad_link(QOut, Pad(Peer->FPad));
            gst_pad_link(P, QIn);
            gst_object_unref(QIn);
            gst_object_unref(QOut);
            gst_element_sync_state_with_parent(Queue);
        }
    }
}

// Either end may be passed in, and both are cleared together. A pin without a peer gives S_FALSE,
// which is not an error. The local Peer keeps the other pin alive while its links are reset.
HRESULT TDSGraph::Disconnect(const TDSPinRef& Pin) {
    if (!Pin) return E_INVALIDARG;
    std::lock_guard Lock(FMutex);
    const auto Peer = Pin->ConnectedTo();
    if (!Peer) return S_FALSE;
    const TDSPinRef& Out = Pin->Direction() == TPinDirection::Output ? Pin : Peer;
    const TDSPinRef& In = Pin->Direction() == TPinDirection::Output ? Peer : Pin;
    if (Out->FPad && In->FPad) gst_pad_unlink(Pad(Out->FPad), Pad(In->FPad));
    Pin->FPeer.reset();
    Peer->FPeer.reset();
    Pin->FConnectionType = TDSMediaType();
    Peer->FConnectionType = TDSMediaType();
    return S_OK;
}

namespace {
// The kind a pin can only be rendered as ("" when any).
QString OnlyKind(const QString& TemplateCaps) {
    // Template text that mentions both audio and video, or neither, sets no limit, and
    // ConnectRecursive then tries whatever fits.
    if (TemplateCaps.startsWith("audio/") && !TemplateCaps.contains("video/")) return "audio";
    if (TemplateCaps.startsWith("video/") && !TemplateCaps.contains("audio/")) return "video";
    return QString();
}
}  // namespace

// A parser passes its input's kind on: what its output offers narrows to
// the fields of the type it takes (so a layer II stream does not look for a
// layer I decoder).
void TDSGraph::NarrowParserOutput(const TDSFilterRef& Parser, const TDSMediaType& Input) {
    GstCaps* In = gst_caps_from_string(Input.Caps.toUtf8().constData());
    if (!In) return;
    for (const auto& P : Parser->PinsOf(TPinDirection::Output)) {
        const auto Types = P->MediaTypes();
        if (Types.empty() || Types.front().Caps.isEmpty()) continue;
        GstCaps* Out = gst_caps_from_string(Types.front().Caps.toUtf8().constData());
        if (!Out) continue;
        // If a parser offers layer=[1, 3] and its input has layer=2, only layer=2 remains. Where
        // the two have nothing in common the output keeps its type, since the parser may change
        // the format itself.
        GstCaps* Both = gst_caps_intersect(Out, In);
        if (!gst_caps_is_empty(Both)) {
            gchar* Text = gst_caps_to_string(Both);
            std::lock_guard Lock(Parser->FPinsMutex);
            P->FMediaTypes.front() = MediaTypeFromCaps(FromUtf8(Text), false);
            g_free(Text);
        }
        gst_caps_unref(Both);
        gst_caps_unref(Out);
    }
    gst_caps_unref(In);
}

HRESULT TDSGraph::Connect(const TDSPinRef& Out, const TDSPinRef& In) {
    if (!Out || !In) return E_INVALIDARG;
    if (Out->IsConnected() || In->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    return ConnectRecursive(Out, In, 0);
}

// Searches for a chain of filters from Out to In, depth first: try a direct connection, then each
// fitting element in turn with its outputs one level deeper. A branch that fails removes the
// filter it added, which also frees Out for the next try. At depth 4 only the direct connection is
// tried, so at most four elements are chained this way.
HRESULT TDSGraph::ConnectRecursive(const TDSPinRef& Out, const TDSPinRef& In, int Depth) {
    if (Succeeded(ConnectDirect(Out, In))) return S_OK;
    if (Depth >= 4) return VFW_E_CANNOT_CONNECT;
    const auto Types = Out->MediaTypes();
    if (Types.empty() || Types.front().Caps.isEmpty()) return VFW_E_CANNOT_CONNECT;
    // Stops hopeless searches early: no decoder turns video into sound, so an input for one kind
    // refuses the other kind and text before any filter is created.
    const QString Wanted = OnlyKind(In->FTemplateCaps);
    const TDSMediaType& T = Types.front();
    if (!Wanted.isEmpty() && ((Wanted == "audio" && T.majortype == MEDIATYPE_Video) ||
                              (Wanted == "video" && T.majortype == MEDIATYPE_Audio) || T.majortype == MEDIATYPE_Text))
        return VFW_E_CANNOT_CONNECT;
    // Raw video the own renderer does not take goes through a converter.
    const auto InFilter = In->Filter();
    const auto From = Out->Filter();
    if (InFilter && InFilter->FClassID == CLSID_QMX_VideoRenderer && T.Caps.startsWith("video/x-raw") && From &&
        !From->FInsertedConverter) {
        if (auto Converter = TDSFilter::CreateByFactory("videoconvert")) {
            // Set before the converter is connected. VideoRendererTakesDirectly then lets its
            // output through, and the test above keeps a second converter from being placed behind
            // it.
            Converter->FInsertedConverter = true;
            if (Succeeded(AddFilter(Converter, QString()))) {
                const auto CIn = Converter->PinsOf(TPinDirection::Input);
                const auto COut = Converter->PinsOf(TPinDirection::Output);
                if (!CIn.empty() && !COut.empty() && Succeeded(ConnectDirect(Out, CIn.front())) &&
                    Succeeded(ConnectDirect(COut.front(), In)))
                    return S_OK;
                RemoveFilter(Converter);
            }
        }
    }
    GstCaps* Caps = gst_caps_from_string(T.Caps.toUtf8().constData());
    if (!Caps) return VFW_E_CANNOT_CONNECT;
    GList* All = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_MARGINAL);
    GList* Fit = gst_element_factory_list_filter(All, Caps, GST_PAD_SINK, FALSE);
    // Sorted by rank, so the elements GStreamer prefers are tried first and the first working
    // chain wins.
    Fit = g_list_sort(Fit, gst_plugin_feature_rank_compare_func);
    gst_caps_unref(Caps);
    QStringList Names;
    // The names are copied so that the factory lists can be freed before the search goes deeper.
    for (GList* L = Fit; L; L = L->next) Names << FromUtf8(GST_OBJECT_NAME(L->data));
    gst_plugin_feature_list_free(Fit);
    gst_plugin_feature_list_free(All);
    const auto OutFilter = Out->Filter();
    for (const QString& Name : Names) {
        // A parser usually accepts its own output, and without this test it would be chained to
        // itself until the depth limit.
        if (OutFilter && OutFilter->FactoryName() == Name) continue;
        auto F = TDSFilter::CreateByFactory(Name);
        if (!F || Failed(AddFilter(F, QString()))) continue;
        const auto Inputs = F->PinsOf(TPinDirection::Input);
        if (Inputs.empty() || Failed(ConnectDirect(Out, Inputs.front()))) {
            RemoveFilter(F);
            continue;
        }
        if (F->IsParser()) NarrowParserOutput(F, T);
        for (const auto& Next : F->PinsOf(TPinDirection::Output)) {
            if (Succeeded(ConnectRecursive(Next, In, Depth + 1))) return S_OK;
        }
        RemoveFilter(F);
    }
    return VFW_E_CANNOT_CONNECT;
}

// Index counts only the pins that pass the other tests, and a negative one means the first. A
// connected pin is judged by the type of its connection, an unconnected one by its first media
// type. A null MajorType matches any pin, even one without types.
TDSPinRef TDSGraph::FindPin(const TDSFilterRef& Filter, TPinDirection Direction, const QUuid& MajorType,
                            bool Unconnected, int Index) {
    if (!Filter) return nullptr;
    int n = 0;
    for (const auto& P : Filter->PinsOf(Direction)) {
        if (Unconnected && P->IsConnected()) continue;
        if (!MajorType.isNull()) {
            const auto Types = P->IsConnected() ? std::vector<TDSMediaType>{P->ConnectionMediaType()} : P->MediaTypes();
            if (Types.empty() || Types.front().majortype != MajorType) continue;
        }
        if (n++ == std::max(0, Index)) return P;
    }
    return nullptr;
}

// Connects a free output of From to Sink, by way of Compressor when there is one. Passing the sink
// as the compressor as well counts as having none. Each of the two parts goes through Connect and
// may insert further filters.
HRESULT TDSGraph::RenderStream(const QUuid& MajorType, const TDSFilterRef& From, const TDSFilterRef& Compressor,
                               const TDSFilterRef& Sink) {
    if (!From || !Sink) return E_INVALIDARG;
    const auto Out = FindPin(From, TPinDirection::Output, MajorType, true, 0);
    if (!Out) return VFW_E_NOT_FOUND;
    auto FreeInput = [](const TDSFilterRef& F) -> TDSPinRef {
        for (const auto& P : F->PinsOf(TPinDirection::Input))
            if (!P->IsConnected()) return P;
        return nullptr;
    };
    if (Compressor && Compressor != Sink) {
        const auto CIn = FreeInput(Compressor);
        if (!CIn) return VFW_E_CANNOT_CONNECT;
        HRESULT hr = Connect(Out, CIn);
        if (Failed(hr)) return hr;
        const auto COut = FindPin(Compressor, TPinDirection::Output, QUuid(), true, 0);
        const auto SIn = FreeInput(Sink);
        if (!COut || !SIn) return VFW_E_CANNOT_CONNECT;
        return Connect(COut, SIn);
    }
    const auto SIn = FreeInput(Sink);
    if (!SIn) return VFW_E_CANNOT_CONNECT;
    return Connect(Out, SIn);
}

// Brings the pipeline to a state and waits up to the limit for it. VFW_E_TIMEOUT does not cancel
// anything: the change goes on, and GetState can follow it.
HRESULT TDSGraph::WaitForState(int Target, uint32_t TimeOutMS) {
    GstElement* P = Element(FPipeline);
    {
        // A filter with no connection takes no part in running the graph (an
        // unconnected renderer would otherwise wait for data for ever).
        std::lock_guard Lock(FMutex);
        for (const auto& F : FFilters) {
            bool Connected = false;
            for (const auto& Pin : F->Pins()) Connected = Connected || Pin->IsConnected();
            // With its state locked, an element does not follow the pipeline. The lock is set anew
            // on each call, so a filter connected since the last one takes part again.
            gst_element_set_locked_state(Element(F->FElement), !Connected);
            if (!Connected) gst_element_set_state(Element(F->FElement), GST_STATE_NULL);
        }
    }
    GstStateChangeReturn R = gst_element_set_state(P, GstState(Target));
    if (R == GST_STATE_CHANGE_ASYNC) {
        GstState Cur, Pending;
        R = gst_element_get_state(P, &Cur, &Pending, GstClockTime(TimeOutMS) * GST_MSECOND);
        if (R == GST_STATE_CHANGE_ASYNC) return VFW_E_TIMEOUT;
    }
    if (R == GST_STATE_CHANGE_FAILURE) {
        // The state change only says that something failed; the reason is in an error message on
        // the bus.
        TakeBusErrors();
        return E_FAIL;
    }
    return S_OK;
}

void TDSGraph::TakeBusErrors() {
    GstBus* Bus = gst_element_get_bus(Element(FPipeline));
    // Empties the bus of errors, so after several of them the last one read is what LastError
    // returns.
    while (GstMessage* M = gst_bus_pop_filtered(Bus, GST_MESSAGE_ERROR)) {
        GError* E = nullptr;
        gst_message_parse_error(M, &E, nullptr);
        std::lock_guard Lock(FMutex);
        FLastError = E ? FromUtf8(E->message) : QString();
        if (E) g_error_free(E);
        gst_message_unref(M);
    }
    gst_object_unref(Bus);
}

// Three outcomes: the end of the stream gives S_OK with Completed true, an error gives E_FAIL with
// its text in FLastError, and an expired limit gives S_FALSE. The message is taken off the bus, so
// one end of stream is reported once.
HRESULT TDSGraph::WaitForCompletion(uint32_t TimeOutMS, bool& Completed) {
    Completed = false;
    GstBus* Bus = gst_element_get_bus(Element(FPipeline));
    GstMessage* M = gst_bus_timed_pop_filtered(Bus, GstClockTime(TimeOutMS) * GST_MSECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(Bus);
    if (!M) return S_FALSE;
    HRESULT Result = S_OK;
    if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_ERROR) {
        GError* E = nullptr;
        gst_message_parse_error(M, &E, nullptr);
        std::lock_guard Lock(FMutex);
        FLastError = E ? FromUtf8(E->message) : QString();
        if (E) g_error_free(E);
        Result = E_FAIL;
    } else {
        Completed = true;
    }
    gst_message_unref(M);
    return Result;
}

HRESULT TDSGraph::Pause(uint32_t TimeOutMS) { return WaitForState(GST_STATE_PAUSED, TimeOutMS); }
HRESULT TDSGraph::Run(uint32_t TimeOutMS) { return WaitForState(GST_STATE_PLAYING, TimeOutMS); }

HRESULT TDSGraph::Stop() {
    // Done before locking, since the change waits for streaming threads that may themselves want
    // FMutex in OnPadAdded.
    gst_element_set_state(Element(FPipeline), GST_STATE_NULL);
    std::lock_guard Lock(FMutex);
    for (void* Q : FQueues) {
        gst_element_set_state(Element(Q), GST_STATE_NULL);
        gst_bin_remove(GST_BIN(FPipeline), Element(Q));
    }
    FQueues.clear();
    for (const auto& F : FFilters) {
        // Pads that a demultiplexer added while running disappear when it stops, so pointers to
        // them must not be kept. The counters restart with them; otherwise the first audio pad of
        // the next run would count as number 1 and miss its pin audio_0. The connections between
        // the pins stay recorded.
        F->FPadsSeen.assign(3, 0);
        for (const auto& P : F->Pins())
            if (!P->FStreamKind.isEmpty()) P->FPad = nullptr;
    }
    return S_OK;
}

// State is filled in on failure as well. While a change is still under way it holds the state
// reached so far, and the result says that it is not final.
HRESULT TDSGraph::GetState(uint32_t TimeOutMS, TDSGraphState& State) {
    GstState Cur = GST_STATE_NULL, Pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn R =
        gst_element_get_state(Element(FPipeline), &Cur, &Pending, GstClockTime(TimeOutMS) * GST_MSECOND);
    State = Cur == GST_STATE_PLAYING  ? TDSGraphState::Running
            : Cur == GST_STATE_PAUSED ? TDSGraphState::Paused
                                      : TDSGraphState::Stopped;
    if (R == GST_STATE_CHANGE_FAILURE) {
        // An element that failed after the state change (a seek, say).
        TakeBusErrors();
        return E_FAIL;
    }
    return R == GST_STATE_CHANGE_ASYNC ? 0x00040237 /* state intermediate */ : S_OK;
}

HRESULT TDSGraph::GetDuration(int64_t& Duration) {
    Duration = 0;
    GstState Cur = GST_STATE_NULL;
    gst_element_get_state(Element(FPipeline), &Cur, nullptr, 0);
    gint64 D = 0;
    // Only a paused or running pipeline can answer for itself. Before that, or when it does not
    // know, the longest duration found by probing is used. Both are in 100-ns units: 5 s are
    // 50000000.
    if (Cur >= GST_STATE_PAUSED && gst_element_query_duration(Element(FPipeline), GST_FORMAT_TIME, &D) && D > 0) {
        Duration = D / 100;
        return S_OK;
    }
    std::lock_guard Lock(FMutex);
    for (const auto& F : FFilters) Duration = std::max(Duration, F->KnownDuration());
    return Duration > 0 ? S_OK : E_FAIL;
}

HRESULT TDSGraph::SetSyncSource(bool UseNoClock) {
    if (!UseNoClock) return SetDefaultSyncSource();
    // Without a clock the sinks have nothing to wait for, and data runs through as fast as it can
    // be processed. The setting lasts until SetDefaultSyncSource lets the pipeline choose a clock
    // again.
    gst_pipeline_use_clock(GST_PIPELINE(FPipeline), nullptr);
    FUseClock = false;
    return S_OK;
}

HRESULT TDSGraph::SetDefaultSyncSource() {
    gst_pipeline_auto_clock(GST_PIPELINE(FPipeline));
    FUseClock = true;
    return S_OK;
}

namespace {
std::atomic<bool> g_mediaCallLeftRunning{false};
}

// Runs a call on a thread of its own and waits for it for a limited time; false means it is still
// running, not that it failed. Call must own what it uses, because it can outlast the caller. An
// exception leaving it would end the program, as nothing on that thread catches it.
bool RunMediaCallWithin(uint32_t LimitMS, std::function<void()> Call) {
    struct TCallState {
        std::mutex Lock;
        std::condition_variable Ended;
        bool Done = false;
    };
    // Shared by both sides: after a timeout this function returns, and the thread still needs the
    // mutex and the flag when it finishes.
    auto State = std::make_shared<TCallState>();
    std::thread([State, Call = std::move(Call)]() mutable {
        Call();
        // What the call held goes on this thread, whenever it comes back.
        Call = nullptr;
        std::lock_guard L(State->Lock);
        State->Done = true;
        State->Ended.notify_all();
    }).detach();
    std::unique_lock L(State->Lock);
    // The condition is checked under the lock and before waiting, so a call that ended early is
    // not missed.
    if (State->Ended.wait_for(L, std::chrono::milliseconds(LimitMS), [&State] { return State->Done; })) return true;
    // Nothing sets this back, so it stays true even after the late call has returned.
    g_mediaCallLeftRunning = true;
    return false;
}

bool AnyMediaCallLeftRunning() { return g_mediaCallLeftRunning.load(); }

// Returns a copy made under the lock, since a waiting thread may be writing a new text. Run and
// Stop do not clear it, so it can stem from an earlier run.
QString TDSGraph::LastError() const {
    std::lock_guard Lock(FMutex);
    return FLastError;
}

}  // namespace DShow
