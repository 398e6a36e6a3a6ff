/*
 * Feeds rendered video frames and mixed audio from an export loop into a GStreamer pipeline
 * through a push source element with two pads, each run by its own streaming thread. The pad loop
 * allocates an empty buffer, offers it and waits; DeliverNewData, on the caller's thread, waits
 * for that offer, copies its data in and wakes the loop, which stamps and pushes the buffer. One
 * mutex and one condition variable cover both pads, the formats and the stored results. Formats
 * belong before the start, because a pad announces its caps once per activation. Failures on a pad
 * thread are kept as results that later deliveries return until ResetLastResult or a new
 * activation clears them.
 */
#include "platform/media/PlatformMedia_StreamingSource.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>

namespace DShow {

namespace {

// Smallest distance between two start stamps of a pin, and the length given to a buffer whose end
// does not lie after its start.
constexpr int64_t cSourceStampStep = 10000;  // 1 ms in 100-ns units

// Handshake of one pad, guarded by TSourceState::Lock. An open offer has Available set and
// Delivered clear; a filled one has them the other way round, with Offered still holding the
// buffer until the pad loop takes it.
struct TSourcePin {
    GstPad* Pad = nullptr;
    bool IsVideo = false;
    GstBuffer* Offered = nullptr;  // the buffer on offer, or none
    bool Available = false;        // a buffer is on offer
    bool Delivered = false;        // data was copied into it
    bool Active = false;           // between activation and deactivation
    // Stays set until the next activation, so the loop ends the stream on whichever pass sees it
    // first.
    bool EosRequested = false;
    bool EventsSent = false;
    // Sticky: while it is not S_OK, DeliverNewData refuses data for this pin without waiting.
    HRESULT LastResult = S_OK;
    // All in 100-ns units. A LastTimeStart of -1 means nothing was sent since activation, so a
    // first stamp of 0 passes unchanged.
    int64_t LastTimeStart = -1, TimeStart = 0, TimeEnd = 0;
};

// Pins[0] is video and Pins[1] audio. Both pad loops and the delivering threads wait on the same
// Changed, so every change is announced with notify_all and each waiter checks its own condition
// again.
struct TSourceState {
    std::mutex Lock;
    std::condition_variable Changed;
    TSourcePin Pins[2];
    // State of the element as a whole: E_FAIL once it was stopped, S_OK again on the next start.
    HRESULT LastResult = S_OK;
    int VideoFormat = TQMX_mirevoStreamingSourceFilter::D3DFMT_R8G8B8;
    int Width = 0, Height = 0;
    int64_t AvgTimePerFrame = 0;
    TDSExportWaveFormat Audio;
    float AudioSeconds = 1.0f;
    int WaitMS = TQMX_mirevoStreamingSourceFilter::cDefaultWaitMS;
};

// GObject allocates this as zeroed raw memory and runs no C++ constructors. The mutex and the
// other C++ members therefore live in a separate object made with new; Parent has to stay the
// first member for the GStreamer casts to work.
struct ZelStreamingSource {
    GstElement Parent;
    TSourceState* State;
};
struct ZelStreamingSourceClass {
    GstElementClass ParentClass;
};

GstElementClass* zelSourceParentClass = nullptr;
std::atomic<bool> zelSourceRegistered{false};

ZelStreamingSource* zelSourceOf(gpointer P) { return static_cast<ZelStreamingSource*>(P); }

// Tells which formats DeliverNewData turns upside down: the RGB ones arrive with the bottom row
// first, YUY2 with the top row first.
bool sourceIsRgb(int Format) {
    return Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_R8G8B8 ||
           Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_A8R8G8B8 ||
           Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_X8R8G8B8 ||
           Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_A2R10G10B10;
}

// The element's state, published with release order when the element is
// made (its threads reach it through GStreamer's own locks, which the
// thread sanitizer does not see).
TSourceState* sourceState(ZelStreamingSource* F) { return __atomic_load_n(&F->State, __ATOMIC_ACQUIRE); }

// Bits per pixel of the packed formats; whatever is neither R8G8B8 nor YUY2 counts as 32.
int sourceBitsOf(int Format) {
    if (Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_R8G8B8) return 24;
    if (Format == TQMX_mirevoStreamingSourceFilter::D3DFMT_YUY2) return 16;
    return 32;
}

// Caller holds the lock.
bool sourceVideoInfo(const TSourceState& S, GstVideoInfo& Info) {
    const QString Name = TQMX_mirevoStreamingSourceFilter::VideoFormatName(S.VideoFormat);
    if (Name.isEmpty() || S.Width <= 0 || S.Height <= 0) return false;
    gst_video_info_init(&Info);
    if (!gst_video_info_set_format(&Info, gst_video_format_from_string(Name.toLatin1().constData()), guint(S.Width),
                                   guint(S.Height)))
        return false;
    // The frame rate is the reduced fraction of 10000000 over the frame time. A frame time of
    // 400000 has the common divisor 400000 and gives 25/1; 333667 shares no divisor and gives
    // 10000000/333667.
    if (S.AvgTimePerFrame > 0) {
        const int64_t G = std::gcd(int64_t(10000000), S.AvgTimePerFrame);
        Info.fps_n = int(10000000 / G);
        Info.fps_d = int(S.AvgTimePerFrame / G);
    } else {
        // 0/1 is GStreamer's notation for a variable or unknown frame rate.
        Info.fps_n = 0;
        Info.fps_d = 1;
    }
    return true;
}

// Tag 3 counts as float, and tag 0xFFFE does so when SubFormatFloat is set; every other tag is
// read as integer samples. A width without a matching GStreamer format, such as 16-bit float,
// gives null, and then there are no audio caps.
const char* sourceAudioFormatName(const TDSExportWaveFormat& A) {
    const bool Float = A.FormatTag == 3 || (A.FormatTag == 0xFFFE && A.SubFormatFloat);
    if (Float) return A.BitsPerSample == 32 ? "F32LE" : A.BitsPerSample == 64 ? "F64LE" : nullptr;
    switch (A.BitsPerSample) {
        case 8:
            return "U8";
        case 16:
            return "S16LE";
        case 24:
            return "S24LE";
        case 32:
            return "S32LE";
        default:
            return nullptr;
    }
}

// Caller holds the lock.
GstCaps* sourceCapsOf(const TSourceState& S, bool Video) {
    if (Video) {
        GstVideoInfo Info;
        return sourceVideoInfo(S, Info) ? gst_video_info_to_caps(&Info) : nullptr;
    }
    const char* Format = sourceAudioFormatName(S.Audio);
    if (!Format || S.Audio.Channels == 0 || S.Audio.SamplesPerSec == 0) return nullptr;
    GstCaps* Caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, Format, "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, int(S.Audio.SamplesPerSec), "channels",
                                        G_TYPE_INT, int(S.Audio.Channels), nullptr);
    // GStreamer needs a channel mask for more than two channels. Without one in the format, the
    // lowest bits are set, one per channel: six channels give 0x3F.
    if (S.Audio.Channels > 2) {
        const guint64 Mask = S.Audio.ChannelMask ? S.Audio.ChannelMask : ((guint64(1) << S.Audio.Channels) - 1);
        gst_caps_set_simple(Caps, "channel-mask", GST_TYPE_BITMASK, Mask, nullptr);
    }
    return Caps;
}

// Caller holds the lock.
int64_t sourceBufferSize(const TSourceState& S, bool Video) {
    if (Video) {
        GstVideoInfo Info;
        return sourceVideoInfo(S, Info) ? int64_t(GST_VIDEO_INFO_SIZE(&Info)) : 0;
    }
    // The size is rounded to whole sample frames, so that no buffer ends inside one. 16-bit stereo
    // at 176400 bytes per second and 0.5 seconds has 4-byte frames: 88200 / 4 = 22050 frames,
    // which is 88200 bytes.
    const int64_t Frame = int64_t(S.Audio.BitsPerSample / 8) * S.Audio.Channels;
    if (Frame <= 0) return 0;
    const double Frames = std::round(double(S.Audio.AvgBytesPerSec) * double(S.AudioSeconds) / double(Frame));
    return std::max<int64_t>(1, int64_t(Frames) * Frame);
}

// Caller holds the lock, except in finalize, where nobody else can reach the state. Does nothing
// harmful when no buffer is on offer.
void sourceDropOffered(TSourcePin& P) {
    if (P.Offered) gst_buffer_unref(P.Offered);
    P.Offered = nullptr;
    P.Available = false;
}

// The pad's thread: offers one buffer, waits until it is filled, stamps and
// sends it.
void sourcePadLoop(gpointer Data) {
    auto* Pad = static_cast<GstPad*>(Data);
    // Returns a new reference, which keeps the element and its state alive for this pass; each way
    // out below has to give it back.
    ZelStreamingSource* F = zelSourceOf(gst_pad_get_parent_element(Pad));
    if (!F) {
        gst_pad_pause_task(Pad);
        return;
    }
    TSourceState* S = sourceState(F);
    // Called only after the lock is released: this may be the last reference, and finalize deletes
    // the mutex along with the state.
    const auto finish = [&] { gst_object_unref(F); };
    std::unique_lock Lock(S->Lock);
    const int Index = Pad == S->Pins[0].Pad ? 0 : 1;
    TSourcePin& P = S->Pins[Index];
    // A stream has to open with stream-start, caps and segment in this order before its first
    // buffer. The caps are taken under the lock, but the events are pushed without it, since
    // downstream code runs inside the push.
    if (!P.EventsSent) {
        GstCaps* Caps = sourceCapsOf(*S, P.IsVideo);
        Lock.unlock();
        gchar* Id = gst_pad_create_stream_id(Pad, GST_ELEMENT(F), P.IsVideo ? "video" : "audio");
        gst_pad_push_event(Pad, gst_event_new_stream_start(Id));
        g_free(Id);
        const bool CapsOk = Caps && gst_pad_push_event(Pad, gst_event_new_caps(Caps));
        if (Caps) gst_caps_unref(Caps);
        GstSegment Segment;
        gst_segment_init(&Segment, GST_FORMAT_TIME);
        gst_pad_push_event(Pad, gst_event_new_segment(&Segment));
        Lock.lock();
        P.EventsSent = true;
        // The stored result makes a delivery that is already waiting return at once instead of
        // sitting out its time-out.
        if (!CapsOk) {
            P.LastResult = VFW_E_TYPE_NOT_ACCEPTED;
            S->Changed.notify_all();
            Lock.unlock();
            GST_ELEMENT_ERROR(F, CORE, NEGOTIATION, ("the %s format was not accepted", P.IsVideo ? "video" : "audio"),
                              (nullptr));
            gst_pad_pause_task(Pad);
            return finish();
        }
    }
    // Expects the lock to be held and releases it itself.
    const auto endStream = [&] {
        Lock.unlock();
        gst_pad_push_event(Pad, gst_event_new_eos());
        gst_pad_pause_task(Pad);
        finish();
    };
    if (P.EosRequested) return endStream();
    if (!P.Active) {
        Lock.unlock();
        gst_pad_pause_task(Pad);
        return finish();
    }
    const int64_t Size = sourceBufferSize(*S, P.IsVideo);
    sourceDropOffered(P);
    // At least one byte is allocated, so a size of 0 still yields a buffer to offer;
    // DeliverNewData then decides whether the data fits.
    P.Offered = gst_buffer_new_allocate(nullptr, gsize(std::max<int64_t>(Size, 1)), nullptr);
    P.Available = true;
    P.Delivered = false;
    S->Changed.notify_all();
    // Releases the lock while waiting, which is what lets DeliverNewData in. The result is false
    // only if the time ran out with none of the three conditions met.
    const bool Came = S->Changed.wait_for(Lock, std::chrono::milliseconds(S->WaitMS),
                                          [&] { return P.Delivered || !P.Active || P.EosRequested; });
    // Tested before Delivered: once the pad is deactivated, even a filled buffer is dropped.
    if (!P.Active) {
        sourceDropOffered(P);
        Lock.unlock();
        gst_pad_pause_task(Pad);
        return finish();
    }
    // Delivered is tested before EosRequested, so data copied in just before the end was requested
    // is still sent; the next pass then ends the stream.
    if (!P.Delivered) {
        sourceDropOffered(P);
        if (P.EosRequested) return endStream();
        // Nothing came: the stream ends rather than carry a buffer that was
        // never filled.
        if (!Came) {
            P.LastResult = VFW_E_TIMEOUT;
            S->Changed.notify_all();
            const int Wait = S->WaitMS;
            Lock.unlock();
            // Posted without the lock, because message handlers may run on this thread. The lock
            // is taken again afterwards only because endStream expects it.
            GST_ELEMENT_ERROR(F, STREAM, FAILED,
                              ("no %s data within %d ms: the stream ends", P.IsVideo ? "video" : "audio", Wait),
                              (nullptr));
            Lock.lock();
            return endStream();
        }
    }
    // Forces strictly rising start stamps. If 0 to 400000 is delivered twice, the second buffer
    // starts at 10000 and still ends at 400000. If no times are ever given, the buffers run 0 to
    // 10000, 10000 to 20000 and so on.
    if (P.LastTimeStart >= P.TimeStart) P.TimeStart = P.LastTimeStart + cSourceStampStep;
    P.LastTimeStart = P.TimeStart;
    if (P.TimeStart >= P.TimeEnd) P.TimeEnd = P.TimeStart + cSourceStampStep;
    // The buffer leaves the pin before the lock is released, so a deactivation during the push
    // cannot unref it as well.
    GstBuffer* B = P.Offered;
    P.Offered = nullptr;
    P.Available = false;
    // From 100-ns units to GStreamer's nanoseconds.
    GST_BUFFER_PTS(B) = GstClockTime(P.TimeStart) * 100;
    GST_BUFFER_DURATION(B) = GstClockTime(P.TimeEnd - P.TimeStart) * 100;
    Lock.unlock();
    // Takes ownership of the buffer whatever the result. It can block for as long as downstream
    // does, so the lock must not be held here.
    const GstFlowReturn R = gst_pad_push(Pad, B);
    if (R != GST_FLOW_OK) {
        Lock.lock();
        P.LastResult = E_FAIL;
        S->Changed.notify_all();
        Lock.unlock();
        // Flushing and end of stream are normal ways to stop and post no error; an unlinked pad
        // and the codes below GST_FLOW_EOS do.
        if (R == GST_FLOW_NOT_LINKED || R < GST_FLOW_EOS) GST_ELEMENT_FLOW_ERROR(F, R);
        gst_pad_pause_task(Pad);
    }
    finish();
}

// GStreamer calls this when a pad starts or stops. Activation resets the pin for a fresh stream,
// including its events and stamps; pull mode is refused because the loop only pushes.
gboolean sourceActivateMode(GstPad* Pad, GstObject* Parent, GstPadMode Mode, gboolean Active) {
    if (Mode != GST_PAD_MODE_PUSH) return FALSE;
    TSourceState* S = sourceState(zelSourceOf(Parent));
    TSourcePin& P = S->Pins[Pad == S->Pins[0].Pad ? 0 : 1];
    if (Active) {
        {
            std::lock_guard Lock(S->Lock);
            P.Active = true;
            P.EosRequested = false;
            P.EventsSent = false;
            P.LastResult = S_OK;
            P.LastTimeStart = -1;
            P.TimeStart = P.TimeEnd = 0;
        }
        // Only a linked pad runs: an export without audio or video leaves
        // that pad alone.
        if (!gst_pad_is_linked(Pad)) return TRUE;
        return gst_pad_start_task(Pad, sourcePadLoop, Pad, nullptr);
    }
    {
        // The flag and the wake-up come first and the lock is released before gst_pad_stop_task,
        // which waits for the loop to return; the loop needs the lock to get out of its wait.
        std::lock_guard Lock(S->Lock);
        P.Active = false;
        sourceDropOffered(P);
        S->Changed.notify_all();
    }
    return gst_pad_stop_task(Pad);
}

GstStateChangeReturn zelSourceChangeState(GstElement* Element, GstStateChange Transition) {
    TSourceState* S = sourceState(zelSourceOf(Element));
    if (Transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        std::lock_guard Lock(S->Lock);
        S->LastResult = S_OK;
    } else if (Transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        // A stopped source refuses data.
        std::lock_guard Lock(S->Lock);
        S->LastResult = E_FAIL;
        // Done before the parent class deactivates the pads, so that loops and deliveries waiting
        // on Changed leave now rather than at their time-out.
        for (TSourcePin& P : S->Pins) {
            P.Active = false;
            sourceDropOffered(P);
        }
        S->Changed.notify_all();
    }
    GstStateChangeReturn R = zelSourceParentClass->change_state(Element, Transition);
    // Like every live producer, the source does not preroll: its first
    // buffer waits for the export loop.
    if (R == GST_STATE_CHANGE_SUCCESS &&
        (Transition == GST_STATE_CHANGE_READY_TO_PAUSED || Transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED))
        R = GST_STATE_CHANGE_NO_PREROLL;
    return R;
}

// Runs when the last reference is gone. The state must be freed before the parent's finalize,
// which releases the instance.
void zelSourceFinalize(GObject* Object) {
    TSourceState* S = sourceState(zelSourceOf(Object));
    for (TSourcePin& P : S->Pins) sourceDropOffered(P);
    delete S;
    G_OBJECT_CLASS(zelSourceParentClass)->finalize(Object);
}

GType zelSourceType() {
    // The function-local static registers the type once, even when several threads ask first.
    static GType Type = [] {
        return g_type_register_static_simple(
            GST_TYPE_ELEMENT, "ZelMirevoStreamingSource", sizeof(ZelStreamingSourceClass),
            [](gpointer Class, gpointer) {
                // Kept for zelSourceChangeState and zelSourceFinalize, which both have to call the
                // parent's version.
                zelSourceParentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(Class));
                auto* E = GST_ELEMENT_CLASS(Class);
                gst_element_class_set_static_metadata(E, TQMX_mirevoStreamingSourceFilter::FilterName,
                                                      "Source/Audio/Video",
                                                      "Delivers an export's rendered frames and mixed audio", "mirevo");
                // Has to list the same names VideoFormatName returns; the audio list below matches
                // sourceAudioFormatName in the same way. The template keeps its own reference to
                // the caps, hence the unref after each.
                GstCaps* V = gst_caps_from_string("video/x-raw, format=(string){ BGR, BGRA, BGRx, BGR10A2_LE, YUY2 }");
                gst_element_class_add_pad_template(E, gst_pad_template_new("Out0", GST_PAD_SRC, GST_PAD_ALWAYS, V));
                gst_caps_unref(V);
                GstCaps* A = gst_caps_from_string(
                    "audio/x-raw, format=(string){ U8, S16LE, S24LE, S32LE, F32LE, F64LE }, "
                    "layout=(string)interleaved");
                gst_element_class_add_pad_template(E, gst_pad_template_new("Out1", GST_PAD_SRC, GST_PAD_ALWAYS, A));
                gst_caps_unref(A);
                E->change_state = zelSourceChangeState;
                G_OBJECT_CLASS(Class)->finalize = zelSourceFinalize;
            },
            sizeof(ZelStreamingSource),
            [](GTypeInstance* Instance, gpointer Class) {
                ZelStreamingSource* F = zelSourceOf(Instance);
                // The pads' threads take the state with acquire order and
                // read the pins under its lock: they are handed over through
                // GStreamer's own locks, which the thread sanitizer does not
                // see.
                __atomic_store_n(&F->State, new TSourceState, __ATOMIC_RELEASE);
                auto* E = GST_ELEMENT_CLASS(Class);
                GstPad* Pads[2];
                for (int i = 0; i < 2; ++i) {
                    const char* Name = i == 0 ? "Out0" : "Out1";
                    Pads[i] = gst_pad_new_from_template(gst_element_class_get_pad_template(E, Name), Name);
                    gst_pad_set_activatemode_function(Pads[i], sourceActivateMode);
                    // Once caps are set, the pad answers caps queries with exactly those, so
                    // downstream cannot negotiate another format.
                    gst_pad_use_fixed_caps(Pads[i]);
                    std::lock_guard Guard(F->State->Lock);
                    // Recorded before the pads are added, since sourceActivateMode and
                    // sourcePadLoop find their pin by comparing the pad with Pins[0].Pad.
                    F->State->Pins[i].Pad = Pads[i];
                    F->State->Pins[i].IsVideo = i == 0;
                }
                for (GstPad* Pad : Pads) gst_element_add_pad(GST_ELEMENT(F), Pad);
            },
            GTypeFlags(0));
    }();
    return Type;
}

TSourceState* sourceStateOf(void* Element) { return Element ? sourceState(zelSourceOf(Element)) : nullptr; }

}  // namespace

// The attempt is made once per process; if it fails, later calls return false without trying
// again.
bool TQMX_mirevoStreamingSourceFilter::Register() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        if (!InitPlatformMedia()) return;
        zelSourceRegistered = gst_element_register(nullptr, FactoryName, GST_RANK_NONE, zelSourceType());
    });
    return zelSourceRegistered.load();
}

QString TQMX_mirevoStreamingSourceFilter::VideoFormatName(int D3D9Format) {
    switch (D3D9Format) {
        case D3DFMT_R8G8B8:
            return QStringLiteral("BGR");
        case D3DFMT_A8R8G8B8:
            return QStringLiteral("BGRA");
        case D3DFMT_X8R8G8B8:
            return QStringLiteral("BGRx");
        case D3DFMT_A2R10G10B10:
            return QStringLiteral("BGR10A2_LE");
        case D3DFMT_YUY2:
            return QStringLiteral("YUY2");
        default:
            return QString();
    }
}

TQMX_mirevoStreamingSourceFilter::TQMX_mirevoStreamingSourceFilter() {
    if (!Register()) return;
    GstElement* E = gst_element_factory_make(FactoryName, nullptr);
    // The new element has a floating reference. Sinking it makes this object an owner of its own,
    // so a pipeline that takes the element adds a second reference and either may go first.
    if (E) FElement = gst_object_ref_sink(E);
}

TQMX_mirevoStreamingSourceFilter::~TQMX_mirevoStreamingSourceFilter() {
    if (FElement) gst_object_unref(FElement);
}

void TQMX_mirevoStreamingSourceFilter::SetVideoSourceFormat(int D3D9Format) {
    TSourceState* S = sourceStateOf(FElement);
    // An unknown format is ignored and the previous one stays.
    if (!S || VideoFormatName(D3D9Format).isEmpty()) return;
    std::lock_guard Lock(S->Lock);
    S->VideoFormat = D3D9Format;
}

int TQMX_mirevoStreamingSourceFilter::VideoSourceFormat() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return 0;
    std::lock_guard Lock(S->Lock);
    return S->VideoFormat;
}

void TQMX_mirevoStreamingSourceFilter::SetVideoRect(const QRect& Rect) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return;
    std::lock_guard Lock(S->Lock);
    // QRect::right() is left + width - 1, so the size is measured from the origin: a rectangle at
    // x = 10 that is 100 wide gives 110. An empty rectangle at the origin gives 0, and with that
    // there are no video caps.
    S->Width = std::max(0, Rect.right() + 1);
    S->Height = std::max(0, Rect.bottom() + 1);
}

QRect TQMX_mirevoStreamingSourceFilter::VideoRect() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return {};
    std::lock_guard Lock(S->Lock);
    return QRect(0, 0, S->Width, S->Height);
}

void TQMX_mirevoStreamingSourceFilter::SetAvgTimePerFrame(int64_t Value) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return;
    std::lock_guard Lock(S->Lock);
    S->AvgTimePerFrame = std::max<int64_t>(0, Value);
}

int64_t TQMX_mirevoStreamingSourceFilter::AvgTimePerFrame() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return 0;
    std::lock_guard Lock(S->Lock);
    return S->AvgTimePerFrame;
}

void TQMX_mirevoStreamingSourceFilter::SetAudioFormat(const TDSExportWaveFormat& Format) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return;
    TDSExportWaveFormat F = Format;
    const bool Float = F.FormatTag == 3 || (F.FormatTag == 0xFFFE && F.SubFormatFloat);
    // Integer formats of at most two channels, 16 bits and 44100 Hz are reduced to plain tag 1
    // without extension data. 16-bit stereo at 44100 Hz with tag 0xFFFE becomes tag 1, while at
    // 48000 Hz it stays as given.
    if (F.Channels <= 2 && F.BitsPerSample <= 16 && F.SamplesPerSec <= 44100 && !Float) {
        F.FormatTag = 1;
        F.cbSize = 0;
        F.SubFormatFloat = false;
    }
    std::lock_guard Lock(S->Lock);
    S->Audio = F;
}

TDSExportWaveFormat TQMX_mirevoStreamingSourceFilter::AudioFormat() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return {};
    std::lock_guard Lock(S->Lock);
    return S->Audio;
}

void TQMX_mirevoStreamingSourceFilter::SetAudioBufferSizeInSeconds(float Seconds) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return;
    std::lock_guard Lock(S->Lock);
    // Zero, negative and NaN values all fail the comparison and fall back to one second.
    S->AudioSeconds = Seconds > 0 ? Seconds : 1.0f;
}

void TQMX_mirevoStreamingSourceFilter::SetWaitTimeOutMS(int MS) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return;
    std::lock_guard Lock(S->Lock);
    // The same limit serves both sides: the loop waiting for data and DeliverNewData waiting for a
    // buffer. A wait already running keeps its old limit.
    S->WaitMS = std::max(1, MS);
}

// Empty while the format or size does not yield caps, for instance before SetVideoRect.
QString TQMX_mirevoStreamingSourceFilter::VideoCaps() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return {};
    std::lock_guard Lock(S->Lock);
    GstCaps* Caps = sourceCapsOf(*S, true);
    if (!Caps) return {};
    gchar* T = gst_caps_to_string(Caps);
    const QString R = QString::fromUtf8(T);
    g_free(T);
    gst_caps_unref(Caps);
    return R;
}

QString TQMX_mirevoStreamingSourceFilter::AudioCaps() const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return {};
    std::lock_guard Lock(S->Lock);
    GstCaps* Caps = sourceCapsOf(*S, false);
    if (!Caps) return {};
    gchar* T = gst_caps_to_string(Caps);
    const QString R = QString::fromUtf8(T);
    g_free(T);
    gst_caps_unref(Caps);
    return R;
}

int64_t TQMX_mirevoStreamingSourceFilter::BufferSize(bool Video) const {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return 0;
    std::lock_guard Lock(S->Lock);
    return sourceBufferSize(*S, Video);
}

// Returns one stored result and clears all three. Audio goes before video and both before the
// element's own, so when several are set only the first in that order is reported.
HRESULT TQMX_mirevoStreamingSourceFilter::ResetLastResult() {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return E_FAIL;
    std::lock_guard Lock(S->Lock);
    const HRESULT R = S->Pins[1].LastResult != S_OK   ? S->Pins[1].LastResult
                      : S->Pins[0].LastResult != S_OK ? S->Pins[0].LastResult
                                                      : S->LastResult;
    S->Pins[0].LastResult = S->Pins[1].LastResult = S->LastResult = S_OK;
    return R;
}

// Blocks until the pad offers a buffer, at most the wait time. E_PENDING means none came in time.
// The lock is held through the copy, so the pad loop can neither send nor drop the buffer while it
// is mapped.
HRESULT TQMX_mirevoStreamingSourceFilter::DeliverNewData(const void* Data, int64_t DataSize, int DataStride,
                                                         bool IsVideoData, int64_t aTimeStart, int64_t aTimeEnd) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S || !Data || DataSize <= 0) return E_INVALIDARG;
    std::unique_lock Lock(S->Lock);
    // A stopped element refuses at once instead of waiting for a buffer that no loop will offer.
    if (S->LastResult != S_OK) return E_INVALIDARG;
    TSourcePin& P = S->Pins[IsVideoData ? 0 : 1];
    const auto stored = [&] {
        return Failed(P.LastResult) ? P.LastResult : TQMX_mirevoStreamingSourceFilter::E_PENDING;
    };
    if (P.LastResult != S_OK) return stored();
    S->Changed.wait_for(Lock, std::chrono::milliseconds(S->WaitMS),
                        [&] { return (P.Available && P.Offered) || P.LastResult != S_OK || S->LastResult != S_OK; });
    if (P.LastResult != S_OK) return stored();
    if (S->LastResult != S_OK) return E_INVALIDARG;
    if (!P.Available || !P.Offered) return TQMX_mirevoStreamingSourceFilter::E_PENDING;
    // A negative time keeps the pin's previous value, which the loop then moves forward if it
    // would repeat.
    if (aTimeStart >= 0) P.TimeStart = aTimeStart;
    if (aTimeEnd >= 0) P.TimeEnd = aTimeEnd;
    GstMapInfo Map;
    if (!gst_buffer_map(P.Offered, &Map, GST_MAP_WRITE)) return TQMX_mirevoStreamingSourceFilter::E_POINTER;
    const auto* Src = static_cast<const uint8_t*>(Data);
    HRESULT R = S_OK;
    if (IsVideoData) {
        GstVideoInfo Info;
        if (!sourceVideoInfo(*S, Info) || DataStride <= 0) {
            R = E_INVALIDARG;
        } else {
            const int64_t RowLength = int64_t(sourceBitsOf(S->VideoFormat) / 8) * S->Width;
            // GStreamer's rows may be padded: an R8G8B8 row of 5 pixels has 15 bytes but a pitch
            // of 16. Copying row by row lets the source stride differ from the pitch.
            const int64_t Pitch = GST_VIDEO_INFO_PLANE_STRIDE(&Info, 0);
            const int64_t Copy = std::min<int64_t>(DataStride, RowLength);
            const int Height = S->Height;
            // Data that does not hold every row is refused, not read past.
            if (int64_t(Height - 1) * DataStride + Copy > DataSize) {
                R = E_INVALIDARG;
            } else if (sourceIsRgb(S->VideoFormat)) {
                // Bottom-up source to top-down buffer: with 3 rows, the first output row comes
                // from source row 2.
                for (int i = 0; i < Height; ++i)
                    std::memcpy(Map.data + int64_t(i) * Pitch, Src + int64_t(Height - 1 - i) * DataStride,
                                size_t(Copy));
            } else {
                for (int i = 0; i < Height; ++i)
                    std::memcpy(Map.data + int64_t(i) * Pitch, Src + int64_t(i) * DataStride, size_t(Copy));
            }
        }
    } else if (DataSize > int64_t(Map.size)) {
        R = E_INVALIDARG;
    } else {
        std::memcpy(Map.data, Src, size_t(DataSize));
    }
    gst_buffer_unmap(P.Offered, &Map);
    // Available is still set here, so the same offer stays open for another call.
    if (Failed(R)) return R;
    // Audio may be shorter than the buffer, as at the end of an export; the size is cut so that
    // only the delivered bytes are played.
    if (!IsVideoData) gst_buffer_set_size(P.Offered, gssize(DataSize));
    // One delivery per offer: the next waits for the next buffer.
    P.Available = false;
    P.Delivered = true;
    S->Changed.notify_all();
    return S_OK;
}

// Returns without waiting for the stream to end. The pad loop sends the end-of-stream event
// itself, after any buffer that is already filled.
HRESULT TQMX_mirevoStreamingSourceFilter::DeliverEndOfStream(bool IsVideoData) {
    TSourceState* S = sourceStateOf(FElement);
    if (!S) return E_FAIL;
    std::lock_guard Lock(S->Lock);
    S->Pins[IsVideoData ? 0 : 1].EosRequested = true;
    S->Changed.notify_all();
    return S_OK;
}

}  // namespace DShow
