/*
 * Implements a GStreamer element that turns raw audio into a WAV byte stream, or passes an MP3
 * stream through unchanged. In WAV mode the caps event yields the format block, the first buffer
 * sends zeros as room for the header, and each buffer then goes out with its file offset. At the
 * end of the stream, or at the size limit, a byte segment leads back to offset 0 and the real
 * header is written over the zeros. The streaming thread and the application share one state block
 * under a mutex, which is released before anything is pushed downstream. Register has to succeed
 * before the element can be created by its factory name.
 */
#include "platform/media/PlatformMedia_DestFilter.h"

#include "platform/media/PlatformMedia.h"

#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace DShow {

namespace {

constexpr const char* cDestLongName = "ZEL Destination filter";

// Shifting makes the output little endian on any host, as RIFF wants it: 0x12345678 is stored as
// 78 56 34 12.
void destPut32(QByteArray& B, uint32_t V) {
    for (int i = 0; i < 4; ++i) B.append(char((V >> (8 * i)) & 0xFF));
}
void destPut16(QByteArray& B, uint16_t V) {
    B.append(char(V & 0xFF));
    B.append(char(V >> 8));
}

// Lock guards the fields below it. Copy what a push needs, unlock, then push: a push can block for
// as long as the disk does, and DataBytes callers need the same lock.
struct TDestState {
    std::mutex Lock;
    TQMX_DS_DestFilterMode Mode = fmWAV;
    QByteArray FormatBlock;  // of the raw-audio caps (WAV mode)
    // Audio bytes passed on, without header and pad byte.
    uint64_t DataBytes = 0;
    // File offset of the first audio byte: the format block's size plus 28, so 46 for a block of
    // 18 bytes and 68 for one of 40.
    uint64_t HeaderSize = 0;
    bool Started = false;  // the header room and byte segment were sent
    bool Refused = false;  // the 4 GB limit was reached
};

// Parent has to stay the first member, because GObject and zelDestOf treat a pointer to the
// element as a pointer to this struct. GObject allocates the memory without running C++
// constructors, so the state with its mutex is a separate object, made in the instance init and
// deleted in zelDestFinalize.
struct ZelDestFilter {
    GstElement Parent;
    GstPad* SinkPad;
    GstPad* SrcPad;
    TDestState* State;
};
struct ZelDestFilterClass {
    GstElementClass ParentClass;
};

// The element's state as its streaming threads take it: made on the thread
// that created the element and handed over through GStreamer's own locks,
// which the thread sanitizer does not see.
TDestState* zelDestStateOf(ZelDestFilter* F) {
    return std::atomic_ref<TDestState*>(F->State).load(std::memory_order_acquire);
}

GstElementClass* zelDestParentClass = nullptr;
std::atomic<bool> zelDestRegistered{false};

// GObject reserves property id 0, so ids begin at 1.
enum { cZelDestPropMode = 1 };

ZelDestFilter* zelDestOf(gpointer P) { return static_cast<ZelDestFilter*>(P); }

// Copies Bytes into a new buffer marked with its place in the file. The push takes the buffer over
// whatever it returns, so there is nothing to release here.
GstFlowReturn zelDestPushBytes(ZelDestFilter* F, const QByteArray& Bytes, uint64_t Offset) {
    GstBuffer* B = gst_buffer_new_allocate(nullptr, gsize(Bytes.size()), nullptr);
    gst_buffer_fill(B, 0, Bytes.constData(), gsize(Bytes.size()));
    GST_BUFFER_OFFSET(B) = Offset;
    GST_BUFFER_OFFSET_END(B) = Offset + uint64_t(Bytes.size());
    return gst_pad_push(F->SrcPad, B);
}

// The start of a byte segment is the file position at which the file sink goes on writing.
bool zelDestPushByteSegment(ZelDestFilter* F, uint64_t Start) {
    GstSegment Segment;
    gst_segment_init(&Segment, GST_FORMAT_BYTES);
    Segment.start = Start;
    Segment.time = 0;
    return gst_pad_push_event(F->SrcPad, gst_event_new_segment(&Segment));
}

// The header at offset 0 for the data passed so far (WAV mode), after the
// pad byte of an odd data size. A byte segment at the file's end follows: the
// file sink writes out what it holds before it seeks, so the header is in the
// file before an error is posted and the application stops the pipeline
// (a stop while the sink still holds the header loses it).
bool zelDestWriteHeader(ZelDestFilter* F, uint64_t DataBytes, const QByteArray& Format, uint64_t HeaderSize) {
    const uint64_t End = HeaderSize + DataBytes + (DataBytes & 1);
    if (DataBytes & 1) zelDestPushBytes(F, QByteArray(1, '\0'), HeaderSize + DataBytes);
    QByteArray Header;
    if (!TQMX_DS_DestFilter::BuildWaveHeader(Format, DataBytes, Header)) return false;
    if (!zelDestPushByteSegment(F, 0)) return false;
    if (zelDestPushBytes(F, Header, 0) != GST_FLOW_OK) return false;
    return zelDestPushByteSegment(F, End);
}

// Owns Buffer: each path either pushes it on or releases it.
GstFlowReturn zelDestChain(GstPad*, GstObject* Parent, GstBuffer* Buffer) {
    ZelDestFilter* F = zelDestOf(Parent);
    TDestState* S = zelDestStateOf(F);
    std::unique_lock Lock(S->Lock);
    // MP3 data goes through without being counted, with its offsets untouched.
    if (S->Mode == fmMP3) {
        Lock.unlock();
        return gst_pad_push(F->SrcPad, Buffer);
    }
    if (S->FormatBlock.isEmpty()) {
        gst_buffer_unref(Buffer);
        GST_ELEMENT_ERROR(F, CORE, NEGOTIATION, ("no raw-audio format for the WAV header"), (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    // Stays set until a flush or the next start from READY, so buffers that arrive after the
    // refusal are dropped.
    if (S->Refused) {
        gst_buffer_unref(Buffer);
        return GST_FLOW_ERROR;
    }
    if (!S->Started) {
        // Room for the header; it is written when the stream ends.
        S->Started = true;
        // The 28 bytes are RIFF, size and WAVE (12), the id and size of the fmt chunk (8) and
        // those of the data chunk (8). BuildWaveHeader uses the same sum; the two must agree or
        // the header would not fill its room exactly.
        S->HeaderSize = uint64_t(S->FormatBlock.size()) + 28;
        Lock.unlock();
        zelDestPushByteSegment(F, 0);
        const GstFlowReturn R = zelDestPushBytes(F, QByteArray(int(S->FormatBlock.size()) + 28, '\0'), 0);
        Lock.lock();
        if (R != GST_FLOW_OK) {
            gst_buffer_unref(Buffer);
            return R;
        }
    }
    const uint64_t Size = gst_buffer_get_size(Buffer);
    // The header is built here just to learn whether the sizes fit; the result is thrown away.
    QByteArray Probe;
    // The sizes with this buffer (and a pad byte) must still fit the header.
    if (!TQMX_DS_DestFilter::BuildWaveHeader(S->FormatBlock, S->DataBytes + Size + ((S->DataBytes + Size) & 1),
                                             Probe)) {
        // The buffer is refused whole, not split. The flag also keeps the end-of-stream branch
        // from writing the header a second time.
        S->Refused = true;
        const uint64_t Data = S->DataBytes;
        const QByteArray Format = S->FormatBlock;
        const uint64_t HeaderSize = S->HeaderSize;
        Lock.unlock();
        gst_buffer_unref(Buffer);
        // What was written stays a readable file.
        zelDestWriteHeader(F, Data, Format, HeaderSize);
        GST_ELEMENT_ERROR(
            F, RESOURCE, NO_SPACE_LEFT,
            ("a WAV file holds at most 4 GB: the data beyond %" G_GUINT64_FORMAT " bytes is refused", guint64(Data)),
            (nullptr));
        return GST_FLOW_ERROR;
    }
    // With HeaderSize 46 a first buffer of 4096 bytes covers offsets 46 to 4142, and the next one
    // starts at 4142.
    const uint64_t Offset = S->HeaderSize + S->DataBytes;
    // Counted before the push, while the lock is held, so DataBytes may briefly include a buffer
    // that is still on its way.
    S->DataBytes += Size;
    Lock.unlock();
    // Another element may hold the same buffer, and its offsets may be changed only on an unshared
    // one. The call may return a different pointer.
    Buffer = gst_buffer_make_writable(Buffer);
    GST_BUFFER_OFFSET(Buffer) = Offset;
    GST_BUFFER_OFFSET_END(Buffer) = Offset + Size;
    const GstFlowReturn R = gst_pad_push(F->SrcPad, Buffer);
    if (R != GST_FLOW_OK) {
        // A buffer that did not pass does not count.
        std::lock_guard Again(S->Lock);
        S->DataBytes -= Size;
    }
    return R;
}

// Events handled completely here are released and answered directly; the others leave the switch
// and are forwarded by the default handler.
gboolean zelDestSinkEvent(GstPad* Pad, GstObject* Parent, GstEvent* Event) {
    ZelDestFilter* F = zelDestOf(Parent);
    TDestState* S = zelDestStateOf(F);
    switch (GST_EVENT_TYPE(Event)) {
        case GST_EVENT_CAPS: {
            GstCaps* Caps = nullptr;
            gst_event_parse_caps(Event, &Caps);
            gchar* Text = gst_caps_to_string(Caps);
            const QString CapsText = QString::fromUtf8(Text);
            g_free(Text);
            std::unique_lock Lock(S->Lock);
            GstCaps* Out = nullptr;
            if (S->Mode == fmWAV) {
                // An empty block means the format cannot go into a WAV header. The caps are then
                // refused before any data flows, which also covers audio/mpeg arriving in WAV
                // mode.
                S->FormatBlock = TQMX_DS_DestFilter::FormatBlockFromCaps(CapsText);
                if (S->FormatBlock.isEmpty()) {
                    Lock.unlock();
                    gst_event_unref(Event);
                    return FALSE;
                }
                // Downstream sees a byte stream, so the rate and channels live on only in the
                // format block.
                Out = gst_caps_new_empty_simple("audio/x-wav");
            } else {
                Out = gst_caps_copy(Caps);
            }
            Lock.unlock();
            gst_event_unref(Event);
            const gboolean Ok = gst_pad_push_event(F->SrcPad, gst_event_new_caps(Out));
            gst_caps_unref(Out);
            return Ok;
        }
        case GST_EVENT_SEGMENT: {
            std::unique_lock Lock(S->Lock);
            if (S->Mode == fmWAV) {
                // The file sink places bytes by byte segments; the first is
                // sent with the header room.
                gst_event_unref(Event);
                // Upstream's segment counts in time; passed on, it would compete with the byte
                // segments that place the data.
                return TRUE;
            }
            break;
        }
        // The file starts again from offset 0: the next buffer sends new header room. The format
        // block is kept, so the restart does not depend on new caps.
        case GST_EVENT_FLUSH_STOP: {
            std::lock_guard Lock(S->Lock);
            S->DataBytes = 0;
            S->Started = false;
            S->Refused = false;
            break;
        }
        // The header has to go out before the event is forwarded, since sinks take no more data
        // after the end of the stream.
        case GST_EVENT_EOS: {
            std::unique_lock Lock(S->Lock);
            if (S->Mode == fmWAV && !S->Refused) {
                // No buffer came, but the format is known. HeaderSize may still be 28, set at the
                // start from an empty block, and is brought up to date so the file ends right
                // after its header, for example at 46.
                if (!S->Started && !S->FormatBlock.isEmpty()) {
                    S->Started = true;
                    S->HeaderSize = uint64_t(S->FormatBlock.size()) + 28;
                }
                const uint64_t Data = S->DataBytes;
                const QByteArray Format = S->FormatBlock;
                const uint64_t HeaderSize = S->HeaderSize;
                Lock.unlock();
                // A header that cannot be written is only a warning, and the end of the stream
                // still travels on.
                if (!Format.isEmpty() && !zelDestWriteHeader(F, Data, Format, HeaderSize))
                    GST_ELEMENT_WARNING(F, RESOURCE, WRITE, ("the WAV header could not be written"), (nullptr));
            }
            break;
        }
        default:
            break;
    }
    return gst_pad_event_default(Pad, Parent, Event);
}

GstStateChangeReturn zelDestChangeState(GstElement* Element, GstStateChange Transition) {
    ZelDestFilter* F = zelDestOf(Element);
    // Reset before the parent class runs, because its READY to PAUSED step activates the pads and
    // data may arrive from then on.
    if (Transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        std::lock_guard Lock(F->State->Lock);
        F->State->DataBytes = 0;
        F->State->Started = false;
        F->State->Refused = false;
        F->State->HeaderSize = F->State->Mode == fmWAV ? uint64_t(F->State->FormatBlock.size()) + 28 : 0;
    }
    return zelDestParentClass->change_state(Element, Transition);
}

void zelDestSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
    if (Id != cZelDestPropMode) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
        return;
    }
    std::lock_guard Lock(zelDestOf(Object)->State->Lock);
    // Any value other than fmMP3 selects WAV.
    zelDestOf(Object)->State->Mode = g_value_get_int(Value) == fmMP3 ? fmMP3 : fmWAV;
}

void zelDestGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
    if (Id != cZelDestPropMode) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
        return;
    }
    std::lock_guard Lock(zelDestOf(Object)->State->Lock);
    g_value_set_int(Value, int(zelDestOf(Object)->State->Mode));
}

// Runs when the last reference is gone. The parent's finalize comes last, as it ends the instance
// that holds the State pointer.
void zelDestFinalize(GObject* Object) {
    delete zelDestOf(Object)->State;
    G_OBJECT_CLASS(zelDestParentClass)->finalize(Object);
}

// The raw formats and the limit of 64 channels match what FormatBlockFromCaps accepts; change both
// together. The template is the same in both modes, so the caps event does the check by mode.
const char* cZelDestSinkCaps =
    "audio/x-raw, format=(string){ U8, S16LE, S24LE, S32LE, F32LE, F64LE }, layout=(string)interleaved, "
    "rate=(int)[ 1, 2147483647 ], channels=(int)[ 1, 64 ]; audio/mpeg";

// The static initialiser registers the type once, even when threads race here. The first lambda
// sets up the class, the second runs for each new element.
GType zelDestType() {
    static GType Type = [] {
        return g_type_register_static_simple(
            GST_TYPE_ELEMENT, "ZelDestinationFilter", sizeof(ZelDestFilterClass),
            [](gpointer Class, gpointer) {
                // Kept so that the overridden state change and finalize can call the parent's
                // versions.
                zelDestParentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(Class));
                auto* E = GST_ELEMENT_CLASS(Class);
                gst_element_class_set_static_metadata(E, cDestLongName, "Formatter/Audio",
                                                      "Turns an export's audio into a WAV or MP3 byte stream",
                                                      "mirevo");
                GstCaps* In = gst_caps_from_string(cZelDestSinkCaps);
                gst_element_class_add_pad_template(E, gst_pad_template_new("In", GST_PAD_SINK, GST_PAD_ALWAYS, In));
                gst_caps_unref(In);
                gst_element_class_add_pad_template(
                    E, gst_pad_template_new("Out", GST_PAD_SRC, GST_PAD_ALWAYS, GST_CAPS_ANY));
                E->change_state = zelDestChangeState;
                GObjectClass* O = G_OBJECT_CLASS(Class);
                O->finalize = zelDestFinalize;
                O->set_property = zelDestSetProperty;
                O->get_property = zelDestGetProperty;
                g_object_class_install_property(
                    O, cZelDestPropMode,
                    g_param_spec_int("mode", "Mode", "0: WAV file with RIFF header, 1: MP3 stream passed through", 0, 1,
                                     0, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
            },
            sizeof(ZelDestFilter),
            [](GTypeInstance* Instance, gpointer Class) {
                ZelDestFilter* F = zelDestOf(Instance);
                // Pairs with the acquire load in zelDestStateOf: a thread that sees the pointer
                // also sees the finished state behind it.
                std::atomic_ref<TDestState*>(F->State).store(new TDestState, std::memory_order_release);
                auto* E = GST_ELEMENT_CLASS(Class);
                F->SinkPad = gst_pad_new_from_template(gst_element_class_get_pad_template(E, "In"), "In");
                gst_pad_set_chain_function(F->SinkPad, zelDestChain);
                gst_pad_set_event_function(F->SinkPad, zelDestSinkEvent);
                F->SrcPad = gst_pad_new_from_template(gst_element_class_get_pad_template(E, "Out"), "Out");
                gst_pad_use_fixed_caps(F->SrcPad);
                gst_element_add_pad(GST_ELEMENT(F), F->SinkPad);
                gst_element_add_pad(GST_ELEMENT(F), F->SrcPad);
            },
            GTypeFlags(0));
    }();
    return Type;
}

}  // namespace

// The attempt is made once per process; if it fails, later calls return false without trying
// again. Rank NONE keeps automatic plugging from choosing the element, so it has to be made by
// name.
bool TQMX_DS_DestFilter::Register() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        if (!InitPlatformMedia()) return;
        zelDestRegistered = gst_element_register(nullptr, FactoryName, GST_RANK_NONE, zelDestType());
    });
    return zelDestRegistered.load();
}

// Set the mode before the stream starts: the caps event uses it to choose the output caps and to
// decide whether a format block is made.
void TQMX_DS_DestFilter::SetMode(void* Element, TQMX_DS_DestFilterMode Mode) {
    if (Element) g_object_set(G_OBJECT(Element), "mode", int(Mode), nullptr);
}

// Returns 0 for null and for elements of another type, since the cast below is unchecked. The
// registered flag is tested first, so a query never registers the type by itself.
uint64_t TQMX_DS_DestFilter::DataBytes(void* Element) {
    if (!Element || !zelDestRegistered.load() ||
        !G_TYPE_CHECK_INSTANCE_TYPE(static_cast<GTypeInstance*>(Element), zelDestType()))
        return 0;
    ZelDestFilter* F = zelDestOf(Element);
    std::lock_guard Lock(F->State->Lock);
    return F->State->DataBytes;
}

// For an 18-byte format block and 3 data bytes, the header is 46 bytes, the RIFF size 42 and the
// data size 3. The RIFF size leaves out its own first 8 bytes but counts the pad byte; the data
// size does not count it. On failure Header is left empty.
bool TQMX_DS_DestFilter::BuildWaveHeader(const QByteArray& FormatBlock, uint64_t DataBytes, QByteArray& Header) {
    Header.clear();
    const uint64_t HeaderSize = uint64_t(FormatBlock.size()) + 28;
    const uint64_t Padded = DataBytes + (DataBytes & 1);
    // Both sizes are 32-bit fields. With an 18-byte block the largest data size is 4,294,967,256.
    // Testing DataBytes by itself first keeps a huge value from wrapping around in the sum and
    // passing.
    constexpr uint64_t cMax = std::numeric_limits<uint32_t>::max();
    if (FormatBlock.isEmpty() || DataBytes > cMax || Padded + HeaderSize - 8 > cMax) return false;
    Header.reserve(int(HeaderSize));
    Header.append("RIFF", 4);
    destPut32(Header, uint32_t(Padded + HeaderSize - 8));
    Header.append("WAVE", 4);
    Header.append("fmt ", 4);
    destPut32(Header, uint32_t(FormatBlock.size()));
    Header.append(FormatBlock);
    Header.append("data", 4);
    destPut32(Header, uint32_t(DataBytes));
    return true;
}

// Builds the content of the fmt chunk: 18 bytes in the plain form, 40 in the extensible one. Caps
// that cannot be parsed, are not raw audio, or lack a usable rate, channel count or format give an
// empty array, which callers take as refusal.
QByteArray TQMX_DS_DestFilter::FormatBlockFromCaps(const QString& CapsText) {
    if (!InitPlatformMedia()) return {};
    GstCaps* Caps = gst_caps_from_string(CapsText.toUtf8().constData());
    if (!Caps || gst_caps_get_size(Caps) < 1) {
        if (Caps) gst_caps_unref(Caps);
        return {};
    }
    const GstStructure* St = gst_caps_get_structure(Caps, 0);
    int Rate = 0, Channels = 0;
    const char* Format = gst_structure_get_string(St, "format");
    const bool Raw = gst_structure_has_name(St, "audio/x-raw");
    const bool HaveRate = gst_structure_get_int(St, "rate", &Rate);
    const bool HaveChannels = gst_structure_get_int(St, "channels", &Channels);
    // Format points into the caps, so the text is copied before they are released.
    const QString Name = Format ? QString::fromLatin1(Format) : QString();
    gst_caps_unref(Caps);
    if (!Raw || !HaveRate || !HaveChannels || Rate <= 0 || Channels <= 0 || Channels > 64) return {};
    int Bits = 0;
    bool Float = false;
    if (Name == "U8")
        Bits = 8;
    else if (Name == "S16LE")
        Bits = 16;
    else if (Name == "S24LE")
        Bits = 24;
    else if (Name == "S32LE")
        Bits = 32;
    else if (Name == "F32LE")
        Bits = 32, Float = true;
    else if (Name == "F64LE")
        Bits = 64, Float = true;
    else
        return {};
    // Bytes per frame: stereo S16LE gives 4, and at 48000 Hz the byte rate below is 192,000.
    const uint16_t BlockAlign = uint16_t(Channels * Bits / 8);
    // Stereo S16LE and F32LE use the plain form; stereo S24LE, S32LE and F64LE, like anything
    // above two channels, need the extensible one.
    const bool Extensible = Channels > 2 || (Float ? Bits > 32 : Bits > 16);
    QByteArray B;
    destPut16(B, Extensible ? 0xFFFE : Float ? 3 : 1);
    destPut16(B, uint16_t(Channels));
    destPut32(B, uint32_t(Rate));
    destPut32(B, uint32_t(uint64_t(Rate) * BlockAlign));
    destPut16(B, BlockAlign);
    destPut16(B, uint16_t(Bits));
    // Number of bytes that follow this field: valid bits (2), speaker mask (4) and subtype (16)
    // make 22.
    destPut16(B, Extensible ? 22 : 0);
    if (Extensible) {
        // Samples fill their container, so the valid bits equal the bits per sample. In the mask
        // after it, 6 channels give 0x3F; from 32 channels on all bits are set, since the field
        // has no more.
        destPut16(B, uint16_t(Bits));
        // The first N speakers of the wave order.
        destPut32(B, Channels >= 32 ? 0xFFFFFFFFu : uint32_t((uint64_t(1) << Channels) - 1));
        // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000x-0000-0010-8000-00AA00389B71}
        destPut32(B, Float ? 3 : 1);
        destPut16(B, 0x0000);
        destPut16(B, 0x0010);
        const unsigned char Tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        B.append(reinterpret_cast<const char*>(Tail), 8);
    }
    return B;
}

}  // namespace DShow
