/*
 * Gives GStreamer a video sink element that passes raw frames to an owner object, and a buffer
 * pool through which the decoder can write them straight into memory from the owner's allocator.
 * Attach hands the sink its owner and allocator, and the next allocation query that needs a pool
 * builds one around them. Filled buffers come back through zelSinkRender, which looks up the
 * allocator's sample on the buffer's memory and calls Receive. Flushing and unlocking reach both
 * the pool and the owner, so that neither keeps a streaming thread waiting. One mutex guards the
 * owner, allocator, pool and caps restriction.
 */
#include "platform/media/PlatformMedia_VideoSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>

namespace DShow {

namespace {

// Rows of the pool's buffers start at multiples of this many bytes.
constexpr size_t cVideoRowAlignment = 256;

// The formats the renderer takes; anything else gets a converter in front.
// I420 is handed on as YV12 with its chroma planes swapped (the decoders'
// usual output needs no conversion pass on the streaming thread).
const char* const cVideoSinkFormats =
    "{ NV12, YV12, I420, YUY2, UYVY, P010_10LE, P016_LE, Y210, Y410, Y444, AYUV, BGR, BGRx, BGRA }";

bool isI420(const GstVideoInfo& Info) { return GST_VIDEO_INFO_FORMAT(&Info) == GST_VIDEO_FORMAT_I420; }

QString videoSinkCapsText() { return QStringLiteral("video/x-raw, format=(string)%1").arg(cVideoSinkFormats); }

// What Attach sets. Lock also guards Restriction and Pool in TZelVideoSinkState. Owner is weak
// because a strong pointer back to the owner would form a cycle and neither side would ever be
// freed.
struct TZelVideoOwners {
    std::mutex Lock;
    std::weak_ptr<IDSVideoRendererOwner> Owner;  // the owner holds the element
    std::shared_ptr<IDSVideoSampleAllocator> Allocator;
};

// --- the pool ---------------------------------------------------------------

struct TZelVideoPoolState {
    // The layout written into each buffer's video meta; its rows are aligned only when VideoMeta
    // is true.
    GstVideoInfo Info;
    bool VideoMeta = false;
    // Bytes a buffer must offer; an allocator sample smaller than this is refused in
    // zelPoolAcquire.
    size_t Size = 0;
    // The buffers the configuration holds.
    int Count = 0;
    // Copies taken when the sink creates the pool. A later Attach does not change them, which is
    // why Attach drops the old pool.
    std::shared_ptr<IDSVideoSampleAllocator> Allocator;
    std::weak_ptr<IDSVideoRendererOwner> Owner;
};

// Parent has to stay the first member, as the casts between GstBufferPool and this type rely on
// it. GObject allocates the instance as raw memory, so the C++ members live behind State, made on
// instance creation and deleted in zelPoolFinalize.
struct ZelVideoPool {
    GstBufferPool Parent;
    TZelVideoPoolState* State;
};
struct ZelVideoPoolClass {
    GstBufferPoolClass Parent;
};

GstBufferPoolClass* zelVideoPoolParentClass = nullptr;
GQuark zelVideoSampleQuark = 0;

ZelVideoPool* zelPool(GstBufferPool* P) { return reinterpret_cast<ZelVideoPool*>(P); }

// The layout of a frame with every plane's rows rounded up to the alignment.
void alignVideoLayout(GstVideoInfo& Info) {
    // Example: I420 at 1920x1080 has strides 1920, 960, 960 and 1080, 540, 540 rows. The strides
    // become 2048, 1024, 1024, the offsets 0, 2211840, 2764800, and the size grows from 3110400 to
    // 3317760 bytes.
    const int Planes = int(GST_VIDEO_INFO_N_PLANES(&Info));
    size_t Offset = 0;
    for (int i = 0; i < Planes; ++i) {
        const size_t Stride = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&Info, i));
        // The end of a plane is the next plane's old offset, or the old size for the last one.
        // Only offsets up to the current plane have been overwritten so far, so the next one can
        // still be read here.
        const size_t End = i + 1 < Planes ? size_t(GST_VIDEO_INFO_PLANE_OFFSET(&Info, i + 1)) : Info.size;
        const size_t Rows = Stride ? (End - size_t(GST_VIDEO_INFO_PLANE_OFFSET(&Info, i))) / Stride : 0;
        const size_t Aligned = (Stride + cVideoRowAlignment - 1) / cVideoRowAlignment * cVideoRowAlignment;
        // The old stride and offset have been used for Rows by now; writing these two earlier
        // would spoil the row count.
        Info.stride[i] = gint(Aligned);
        Info.offset[i] = Offset;
        Offset += Aligned * Rows;
    }
    Info.size = Offset;
}

// Upstream looks for the video meta option in this list before asking for it. The array is static
// because the caller gets the pointer itself, and it ends with a null entry.
const gchar** zelPoolGetOptions(GstBufferPool*) {
    static const gchar* Options[] = {GST_BUFFER_POOL_OPTION_VIDEO_META, nullptr};
    return Options;
}

// Fixes layout, size and count for the buffers to come. The base class refuses a new configuration
// while the pool is active, so these values do not change under a running zelPoolAcquire. It may
// run more than once: first from the sink's proposal, then again when upstream sets its own
// values.
gboolean zelPoolSetConfig(GstBufferPool* Pool, GstStructure* Config) {
    TZelVideoPoolState* S = zelPool(Pool)->State;
    GstCaps* Caps = nullptr;
    guint Size = 0, Min = 0, Max = 0;
    if (!gst_buffer_pool_config_get_params(Config, &Caps, &Size, &Min, &Max) || !Caps) return FALSE;
    GstVideoInfo Info;
    if (!gst_video_info_from_caps(&Info, Caps)) return FALSE;
    S->VideoMeta = gst_buffer_pool_config_has_option(Config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    // Without video meta the decoder writes the default rows.
    if (S->VideoMeta) alignVideoLayout(Info);
    // Upstream may ask for more than the layout needs, and the aligned layout may need more than
    // upstream asked for; the larger one counts.
    size_t Bytes = std::max<size_t>(Info.size, Size);
    // The owner's allocator sets the least count it works with.
    int Count = int(std::max<guint>(Min, 1));
    if (S->Allocator) {
        int Granted = 0;
        size_t GrantedSize = 0;
        if (Failed(S->Allocator->SetProperties(Count, Bytes, Granted, GrantedSize))) return FALSE;
        // The granted count replaces the wanted one, while the size can only grow: a smaller
        // granted size would not hold the frame.
        Count = Granted;
        Bytes = std::max(Bytes, GrantedSize);
    }
    S->Info = Info;
    S->Size = Bytes;
    S->Count = Count;
    // The owner learns the row layout before the first buffer is handed out. The chroma strides
    // are swapped here just as zelSinkRender swaps the planes, so both calls describe I420 as
    // YV12.
    if (auto Owner = S->Owner.lock()) {
        gint Strides[GST_VIDEO_MAX_PLANES];
        std::copy(std::begin(Info.stride), std::end(Info.stride), Strides);
        if (isI420(Info)) std::swap(Strides[1], Strides[2]);
        Owner->StrideNegotiated(S->VideoMeta, Strides, int(GST_VIDEO_INFO_N_PLANES(&Info)), Bytes);
    }
    // The adjusted size and count go back into the configuration, so that whoever reads it sees
    // what was granted. The maximum of 0 sets no limit in the base class.
    gst_buffer_pool_config_set_params(Config, Caps, guint(Bytes), guint(Count), 0);
    return zelVideoPoolParentClass->set_config(Pool, Config);
}

// The parent's start is not called, because it would allocate the minimum count of buffers in
// advance; here a buffer is made only when it is acquired. Flushing is ended before Commit, since
// an earlier stop or flush may have left it on.
gboolean zelPoolStart(GstBufferPool* Pool) {
    TZelVideoPoolState* S = zelPool(Pool)->State;
    if (!S->Allocator) return TRUE;
    S->Allocator->SetFlushing(false);
    return Succeeded(S->Allocator->Commit());
}

gboolean zelPoolStop(GstBufferPool* Pool) {
    TZelVideoPoolState* S = zelPool(Pool)->State;
    if (S->Allocator) S->Allocator->Decommit();
    return TRUE;
}

// Travels with the wrapped memory until its last reference is gone. The shared pointer keeps the
// allocator alive for buffers that outlast the pool or a change of owner.
struct TZelWrappedSample {
    std::shared_ptr<IDSVideoSampleAllocator> Allocator;
    void* Sample = nullptr;
};

void zelReleaseWrappedSample(gpointer Data) {
    auto* W = static_cast<TZelWrappedSample*>(Data);
    if (W->Allocator) W->Allocator->ReleaseBuffer(W->Sample);
    delete W;
}

// Makes a fresh GstBuffer for each request, around an allocator sample or, with no allocator,
// around plain memory. The base class's queue of free buffers is not used.
GstFlowReturn zelPoolAcquire(GstBufferPool* Pool, GstBuffer** Buffer, GstBufferPoolAcquireParams* Params) {
    TZelVideoPoolState* S = zelPool(Pool)->State;
    GstBuffer* B = nullptr;
    if (S->Allocator) {
        const bool NoWait = Params && (Params->flags & GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT);
        TDSVideoSampleMemory M;
        const HRESULT hr = S->Allocator->GetBuffer(NoWait, M);
        // GStreamer's own pool also answers a no-wait request with EOS when it has no free buffer,
        // so callers do not take it for the end of the stream.
        if (hr == VFW_E_TIMEOUT) return GST_FLOW_EOS;  // "none free now"
        if (Failed(hr) || !M.Data) return GST_FLOW_FLUSHING;
        // The memory is wrapped with S->Size valid bytes out of M.Size, so a shorter sample cannot
        // be used. It is returned by hand because no wrapper owns it yet.
        if (M.Size < S->Size) {
            S->Allocator->ReleaseBuffer(M.Sample);
            return GST_FLOW_ERROR;
        }
        // From here the wrapper owns the sample: freeing the memory calls zelReleaseWrappedSample,
        // which returns it to the allocator.
        auto* W = new TZelWrappedSample{S->Allocator, M.Sample};
        GstMemory* Mem =
            gst_memory_new_wrapped(GstMemoryFlags(0), M.Data, M.Size, 0, S->Size, W, zelReleaseWrappedSample);
        // The tag lets zelSinkRender recognise the sample again. It has no destroy function, as
        // the wrapper already returns the sample.
        gst_mini_object_set_qdata(GST_MINI_OBJECT(Mem), zelVideoSampleQuark, M.Sample, nullptr);
        B = gst_buffer_new();
        gst_buffer_append_memory(B, Mem);
    } else {
        GstAllocationParams AP;
        gst_allocation_params_init(&AP);
        // GStreamer takes the alignment as a mask, so 256 bytes are written as 255.
        AP.align = cVideoRowAlignment - 1;
        B = gst_buffer_new_allocate(nullptr, S->Size, &AP);
        if (!B) return GST_FLOW_ERROR;
    }
    // The aligned strides and offsets differ from what the caps imply; without this meta a reader
    // would assume the default rows and get a skewed picture.
    if (S->VideoMeta)
        gst_buffer_add_video_meta_full(B, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&S->Info),
                                       guint(GST_VIDEO_INFO_WIDTH(&S->Info)), guint(GST_VIDEO_INFO_HEIGHT(&S->Info)),
                                       GST_VIDEO_INFO_N_PLANES(&S->Info), S->Info.offset, S->Info.stride);
    *Buffer = B;
    return GST_FLOW_OK;
}

// A buffer handed back is dropped: its memory goes back to the owner.
void zelPoolRelease(GstBufferPool*, GstBuffer* Buffer) { gst_buffer_unref(Buffer); }
// Nothing to reset, since a buffer is not used a second time.
void zelPoolReset(GstBufferPool*, GstBuffer*) {}

// Passes the flush on to the allocator, where a thread inside zelPoolAcquire may be waiting in
// GetBuffer.
void zelPoolFlushStart(GstBufferPool* Pool) {
    if (auto& A = zelPool(Pool)->State->Allocator) A->SetFlushing(true);
}
void zelPoolFlushStop(GstBufferPool* Pool) {
    if (auto& A = zelPool(Pool)->State->Allocator) A->SetFlushing(false);
}

void zelPoolFinalize(GObject* Object) {
    delete reinterpret_cast<ZelVideoPool*>(Object)->State;
    G_OBJECT_CLASS(zelVideoPoolParentClass)->finalize(Object);
}

// Registers the type on the first call; the static's initialiser runs once even when several
// threads arrive together.
GType zelVideoPoolType() {
    static GType Type = [] {
        return g_type_register_static_simple(
            GST_TYPE_BUFFER_POOL, "ZelVideoRendererPool", sizeof(ZelVideoPoolClass),
            [](gpointer Class, gpointer) {
                // Kept for calling the parent's set_config and finalize, which the overrides below
                // hide.
                zelVideoPoolParentClass = GST_BUFFER_POOL_CLASS(g_type_class_peek_parent(Class));
                auto* C = GST_BUFFER_POOL_CLASS(Class);
                C->get_options = zelPoolGetOptions;
                C->set_config = zelPoolSetConfig;
                C->start = zelPoolStart;
                C->stop = zelPoolStop;
                C->acquire_buffer = zelPoolAcquire;
                C->release_buffer = zelPoolRelease;
                C->reset_buffer = zelPoolReset;
                C->flush_start = zelPoolFlushStart;
                C->flush_stop = zelPoolFlushStop;
                G_OBJECT_CLASS(Class)->finalize = zelPoolFinalize;
            },
            sizeof(ZelVideoPool),
            [](GTypeInstance* Instance, gpointer) {
                reinterpret_cast<ZelVideoPool*>(Instance)->State = new TZelVideoPoolState;
            },
            GTypeFlags(0));
    }();
    return Type;
}

// --- the sink element ---------------------------------------------------------

struct TZelVideoSinkState {
    TZelVideoOwners Owners;
    GstCaps* Restriction = nullptr;  // the "caps" property: what the user takes of the formats
    GstBufferPool* Pool = nullptr;   // the pool proposed last (a reference)
    // Valid only once HaveInfo is true. It holds the default layout of the caps, not the pool's
    // aligned one.
    GstVideoInfo Info;
    bool HaveInfo = false;
    // Counts frames that reach render, including those without an owner or not taken by it. It is
    // atomic because FramesReceived may read it from another thread, and a flush does not reset
    // it.
    std::atomic<int64_t> Frames{0};
};

struct ZelVideoSink {
    GstBaseSink Parent;
    TZelVideoSinkState* State;
};
struct ZelVideoSinkClass {
    GstBaseSinkClass Parent;
};

GstBaseSinkClass* zelVideoSinkParentClass = nullptr;
std::atomic<bool> zelVideoSinkRegistered{false};

TZelVideoSinkState* zelSinkState(gpointer Sink) { return static_cast<ZelVideoSink*>(Sink)->State; }

// Returns a strong reference, so the owner cannot go away during a call. The lock is released
// before the caller uses it, so owner callbacks run without it.
std::shared_ptr<IDSVideoRendererOwner> zelSinkOwner(TZelVideoSinkState* S) {
    std::lock_guard Lock(S->Owners.Lock);
    return S->Owners.Owner.lock();
}

// Describes the new format to the owner, which can refuse it and so fail the negotiation. Info
// changes only after the owner agreed; without an owner any caps that parse are accepted.
gboolean zelSinkSetCaps(GstBaseSink* Sink, GstCaps* Caps) {
    TZelVideoSinkState* S = zelSinkState(Sink);
    GstVideoInfo Info;
    if (!gst_video_info_from_caps(&Info, Caps)) return FALSE;
    if (auto Owner = zelSinkOwner(S)) {
        TDSVideoFormat F;
        gchar* Text = gst_caps_to_string(Caps);
        F.Caps = QString::fromUtf8(Text);
        g_free(Text);
        // The planes are handed on V before U, so the name has to be YV12, while F.Caps keeps the
        // text of the negotiated caps.
        F.Format = isI420(Info) ? QStringLiteral("YV12")
                                : QString::fromLatin1(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&Info)));
        F.Width = GST_VIDEO_INFO_WIDTH(&Info);
        F.Height = GST_VIDEO_INFO_HEIGHT(&Info);
        F.PixelAspectNum = GST_VIDEO_INFO_PAR_N(&Info);
        F.PixelAspectDen = GST_VIDEO_INFO_PAR_D(&Info);
        // Example: 30000/1001 gives about 29.97. The rate is 0 when the denominator is 0, and also
        // for 0/1, which GStreamer uses for a variable rate.
        F.FrameRate =
            GST_VIDEO_INFO_FPS_D(&Info) ? double(GST_VIDEO_INFO_FPS_N(&Info)) / GST_VIDEO_INFO_FPS_D(&Info) : 0;
        F.Interlaced = GST_VIDEO_INFO_IS_INTERLACED(&Info);
        F.OneFieldPerSample = GST_VIDEO_INFO_INTERLACE_MODE(&Info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE;
        if (Failed(Owner->SetFormat(F))) return FALSE;
    }
    S->Info = Info;
    S->HaveInfo = true;
    return TRUE;
}

// Answers the upstream query about buffers with the pool and the figures the allocator granted.
gboolean zelSinkProposeAllocation(GstBaseSink* Sink, GstQuery* Query) {
    TZelVideoSinkState* S = zelSinkState(Sink);
    GstCaps* Caps = nullptr;
    gboolean NeedPool = FALSE;
    gst_query_parse_allocation(Query, &Caps, &NeedPool);
    if (!Caps) return FALSE;
    GstVideoInfo Info;
    if (!gst_video_info_from_caps(&Info, Caps)) return FALSE;
    // Announced even when no pool is wanted: zelSinkRender reads strides and offsets from the
    // meta, so upstream may use its own row layout.
    gst_query_add_allocation_meta(Query, GST_VIDEO_META_API_TYPE, nullptr);
    if (!NeedPool) return TRUE;
    GstBufferPool* Pool = nullptr;
    {
        std::lock_guard Lock(S->Owners.Lock);
        // The pool is kept for later queries until Attach drops it. A new GstObject starts with a
        // floating reference, which ref_sink turns into the one held by S->Pool.
        if (!S->Pool) {
            S->Pool = GST_BUFFER_POOL(g_object_new(zelVideoPoolType(), nullptr));
            gst_object_ref_sink(S->Pool);
            zelPool(S->Pool)->State->Allocator = S->Owners.Allocator;
            zelPool(S->Pool)->State->Owner = S->Owners.Owner;
        }
        // A reference of its own keeps the pool alive after the lock is released, even if Attach
        // drops it meanwhile.
        Pool = GST_BUFFER_POOL(gst_object_ref(S->Pool));
    }
    // These figures go out if the pool is already active, since it cannot be configured then, or
    // if it refuses the configuration.
    guint Size = guint(Info.size), Count = 2;
    if (!gst_buffer_pool_is_active(Pool)) {
        GstStructure* Config = gst_buffer_pool_get_config(Pool);
        gst_buffer_pool_config_set_params(Config, Caps, Size, 1, 0);
        gst_buffer_pool_config_add_option(Config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        if (gst_buffer_pool_set_config(Pool, Config)) {
            // Read back from the pool, because alignment and allocator may have raised them:
            // 3110400 bytes for 1920x1080 I420 become at least 3317760.
            Size = guint(zelPool(Pool)->State->Size);
            Count = guint(zelPool(Pool)->State->Count);
        }
    }
    gst_query_add_allocation_pool(Query, Pool, Size, Count, 0);
    gst_object_unref(Pool);
    return TRUE;
}

// Describes the buffer's planes, times and sample to the owner and waits for Receive. Without an
// owner, before any caps, or when the buffer cannot be mapped, the frame is dropped and the stream
// goes on.
GstFlowReturn zelSinkRender(GstBaseSink* Sink, GstBuffer* Buffer) {
    TZelVideoSinkState* S = zelSinkState(Sink);
    S->Frames.fetch_add(1);
    auto Owner = zelSinkOwner(S);
    if (!Owner || !S->HaveInfo) return GST_FLOW_OK;
    GstMapInfo Map;
    if (!gst_buffer_map(Buffer, &Map, GST_MAP_READ)) return GST_FLOW_OK;
    TDSVideoFrame F;
    F.Data = Map.data;
    F.Size = Map.size;
    // The buffer's own meta wins over the caps, since the pool's rows are usually wider than the
    // default ones.
    if (const GstVideoMeta* Meta = gst_buffer_get_video_meta(Buffer)) {
        F.Planes = int(Meta->n_planes);
        for (int i = 0; i < F.Planes && i < 4; ++i) {
            F.Stride[i] = Meta->stride[i];
            F.Offset[i] = Meta->offset[i];
        }
    } else {
        F.Planes = int(GST_VIDEO_INFO_N_PLANES(&S->Info));
        for (int i = 0; i < F.Planes && i < 4; ++i) {
            F.Stride[i] = GST_VIDEO_INFO_PLANE_STRIDE(&S->Info, i);
            F.Offset[i] = GST_VIDEO_INFO_PLANE_OFFSET(&S->Info, i);
        }
    }
    const GstVideoFormatInfo* FInfo = S->Info.finfo;
    for (int i = 0; i < F.Planes && i < 4; ++i) {
        gint Comps[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(FInfo, guint(i), Comps);
        // The first component of a plane gives its measures. For NV12 at 1920x1080, plane 1 starts
        // with U: 960 samples at a pixel stride of 2 make 1920 row bytes, and there are 540 rows.
        const int C = Comps[0] >= 0 ? Comps[0] : 0;
        F.RowBytes[i] = GST_VIDEO_INFO_COMP_WIDTH(&S->Info, C) * GST_VIDEO_FORMAT_INFO_PSTRIDE(FInfo, C);
        F.Rows[i] = GST_VIDEO_INFO_COMP_HEIGHT(&S->Info, C);
    }
    // Swapped only after the loop above, which needs GStreamer's plane order to look up the
    // components.
    if (isI420(S->Info) && F.Planes == 3) {
        // Handed on as YV12: V before U.
        std::swap(F.Stride[1], F.Stride[2]);
        std::swap(F.Offset[1], F.Offset[2]);
        std::swap(F.RowBytes[1], F.RowBytes[2]);
        std::swap(F.Rows[1], F.Rows[2]);
    }
    if (GST_BUFFER_PTS_IS_VALID(Buffer)) {
        // Stream time is the position in the media, so it stays right after a seek. A stamp
        // outside the segment has none, and then the raw stamp is used. Dividing by 100 turns
        // nanoseconds into 100-ns units: 40 ms is 40000000 ns and becomes 400000.
        guint64 T = gst_segment_to_stream_time(&Sink->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(Buffer));
        if (T == GST_CLOCK_TIME_NONE) T = GST_BUFFER_PTS(Buffer);
        F.Start = int64_t(T / 100);
    }
    if (GST_BUFFER_DURATION_IS_VALID(Buffer)) F.Duration = int64_t(GST_BUFFER_DURATION(Buffer) / 100);
    F.Discontinuity = GST_BUFFER_FLAG_IS_SET(Buffer, GST_BUFFER_FLAG_DISCONT);
    // Only a buffer of one memory block can be a pool sample as it was handed out. Memory from
    // elsewhere carries no tag and gives a null Sample.
    if (gst_buffer_n_memory(Buffer) == 1)
        F.Sample = gst_mini_object_get_qdata(GST_MINI_OBJECT(gst_buffer_peek_memory(Buffer, 0)), zelVideoSampleQuark);
    // F.Data points into the mapping, so the buffer may be unmapped only after Receive has
    // returned.
    const HRESULT Received = Owner->Receive(F);
    gst_buffer_unmap(Buffer, &Map);
    if (Failed(Received)) {
        // Puts the failure on the bus for the application; the flow error then stops the streaming
        // thread upstream.
        GST_ELEMENT_ERROR(Sink, STREAM, FAILED, ("frame not taken (0x%08x)", unsigned(Received)), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean zelSinkEvent(GstBaseSink* Sink, GstEvent* Event) {
    TZelVideoSinkState* S = zelSinkState(Sink);
    // Read before the parent's handler runs, because that takes over the event and may free it.
    const GstEventType Type = GST_EVENT_TYPE(Event);
    const gboolean Result = zelVideoSinkParentClass->event(Sink, Event);
    // The owner is told after the base class has dealt with the event. For the end of the stream,
    // that includes waiting until the last frame's time is over.
    if (Type == GST_EVENT_EOS || Type == GST_EVENT_FLUSH_STOP)
        if (auto Owner = zelSinkOwner(S)) {
            if (Type == GST_EVENT_EOS)
                Owner->EndOfStream();
            else
                Owner->Flushed();
        }
    return Result;
}

// A decoder waiting in the pool for a buffer returns when the sink flushes
// or stops (its streaming thread is joined after that).
void zelSinkSetPoolFlushing(TZelVideoSinkState* S, bool Flushing) {
    // The reference is taken under the lock but used outside it, so the allocator's flush call
    // does not run with the lock held.
    GstBufferPool* Pool = nullptr;
    {
        std::lock_guard Lock(S->Owners.Lock);
        if (S->Pool) Pool = GST_BUFFER_POOL(gst_object_ref(S->Pool));
    }
    if (!Pool) return;
    if (gst_buffer_pool_is_active(Pool)) gst_buffer_pool_set_flushing(Pool, Flushing);
    gst_object_unref(Pool);
}

// The base class calls this to get the streaming thread out of a wait. The thread may be stuck in
// the pool or in the owner's Receive, so both are told; zelSinkUnlockStop takes both back.
gboolean zelSinkUnlock(GstBaseSink* Sink) {
    zelSinkSetPoolFlushing(zelSinkState(Sink), true);
    if (auto Owner = zelSinkOwner(zelSinkState(Sink))) Owner->Unlock(true);
    return TRUE;
}

gboolean zelSinkUnlockStop(GstBaseSink* Sink) {
    zelSinkSetPoolFlushing(zelSinkState(Sink), false);
    if (auto Owner = zelSinkOwner(zelSinkState(Sink))) Owner->Unlock(false);
    return TRUE;
}

// Narrows the template's formats by the "caps" property and then by the caller's filter. Each
// intersection keeps the order of its first argument, so the preferences of the filter, or else of
// the property, come first. The caller owns the result.
GstCaps* zelSinkGetCaps(GstBaseSink* Sink, GstCaps* Filter) {
    TZelVideoSinkState* S = zelSinkState(Sink);
    GstCaps* Result = gst_pad_get_pad_template_caps(GST_BASE_SINK_PAD(Sink));
    {
        std::lock_guard Lock(S->Owners.Lock);
        if (S->Restriction) {
            GstCaps* Narrow = gst_caps_intersect_full(S->Restriction, Result, GST_CAPS_INTERSECT_FIRST);
            gst_caps_unref(Result);
            Result = Narrow;
        }
    }
    if (Filter) {
        GstCaps* Narrow = gst_caps_intersect_full(Filter, Result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(Result);
        Result = Narrow;
    }
    return Result;
}

enum { cZelSinkPropCaps = 1 };

void zelSinkSetProperty(GObject* Object, guint Id, const GValue* Value, GParamSpec* Spec) {
    if (Id != cZelSinkPropCaps) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
        return;
    }
    TZelVideoSinkState* S = zelSinkState(Object);
    const GstCaps* Caps = gst_value_get_caps(Value);
    std::lock_guard Lock(S->Owners.Lock);
    if (S->Restriction) gst_caps_unref(S->Restriction);
    // Keeps a copy of its own; null lifts the restriction. Later caps queries use the new value.
    S->Restriction = Caps ? gst_caps_copy(Caps) : nullptr;
}

void zelSinkGetProperty(GObject* Object, guint Id, GValue* Value, GParamSpec* Spec) {
    if (Id != cZelSinkPropCaps) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(Object, Id, Spec);
        return;
    }
    TZelVideoSinkState* S = zelSinkState(Object);
    std::lock_guard Lock(S->Owners.Lock);
    gst_value_set_caps(Value, S->Restriction);
}

void zelSinkFinalize(GObject* Object) {
    TZelVideoSinkState* S = zelSinkState(Object);
    if (S->Restriction) gst_caps_unref(S->Restriction);
    if (S->Pool) {
        // Deactivated first, so that the allocator is decommitted even if someone upstream still
        // holds a reference to the pool.
        gst_buffer_pool_set_active(S->Pool, FALSE);
        gst_object_unref(S->Pool);
    }
    delete S;
    G_OBJECT_CLASS(zelVideoSinkParentClass)->finalize(Object);
}

GType zelVideoSinkType() {
    static GType Type = [] {
        // The sizes given here must match the structs, as GObject allocates class and instance
        // from them.
        return g_type_register_static_simple(
            GST_TYPE_BASE_SINK, "ZelVideoRenderer", sizeof(ZelVideoSinkClass),
            [](gpointer Class, gpointer) {
                zelVideoSinkParentClass = GST_BASE_SINK_CLASS(g_type_class_peek_parent(Class));
                auto* E = GST_ELEMENT_CLASS(Class);
                gst_element_class_set_static_metadata(E, TDSVideoRendererSink::cLongName, "Sink/Video",
                                                      "Takes raw video into its owner's upload memory", "mirevo");
                GstCaps* Caps = gst_caps_from_string(videoSinkCapsText().toUtf8().constData());
                gst_element_class_add_pad_template(E, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, Caps));
                gst_caps_unref(Caps);
                auto* B = GST_BASE_SINK_CLASS(Class);
                B->set_caps = zelSinkSetCaps;
                B->propose_allocation = zelSinkProposeAllocation;
                B->render = zelSinkRender;
                B->event = zelSinkEvent;
                B->unlock = zelSinkUnlock;
                B->unlock_stop = zelSinkUnlockStop;
                B->get_caps = zelSinkGetCaps;
                GObjectClass* O = G_OBJECT_CLASS(Class);
                O->finalize = zelSinkFinalize;
                O->set_property = zelSinkSetProperty;
                O->get_property = zelSinkGetProperty;
                g_object_class_install_property(
                    O, cZelSinkPropCaps,
                    g_param_spec_boxed("caps", "Caps", "The formats taken (within the renderer's formats)",
                                       GST_TYPE_CAPS, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
            },
            sizeof(ZelVideoSink),
            [](GTypeInstance* Instance, gpointer) {
                // Without an owner (a graph built to probe a source) the last
                // frame stays readable as the sink's last sample.
                static_cast<ZelVideoSink*>(static_cast<void*>(Instance))->State = new TZelVideoSinkState;
            },
            GTypeFlags(0));
    }();
    return Type;
}

// Gives the sink behind a filter, or null for an empty filter or another kind of element. The
// registered flag is tested first, so that a mere check does not register the type.
ZelVideoSink* zelVideoSinkOf(const TDSFilterRef& Filter) {
    if (!Filter || !Filter->NativeElement()) return nullptr;
    if (!zelVideoSinkRegistered.load()) return nullptr;
    GTypeInstance* I = static_cast<GTypeInstance*>(Filter->NativeElement());
    return G_TYPE_CHECK_INSTANCE_TYPE(I, zelVideoSinkType()) ? reinterpret_cast<ZelVideoSink*>(I) : nullptr;
}

}  // namespace

bool TDSVideoRendererSink::Register() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        // Set before the element can be created, as both the pool and the render code need the
        // quark.
        zelVideoSampleQuark = g_quark_from_static_string("zel-video-renderer-sample");
        // Rank NONE keeps automatic plugging from choosing this sink; it has to be made by name.
        // The attempt is made once and a failure stays, so GStreamer must be initialised before.
        zelVideoSinkRegistered = gst_element_register(nullptr, cFactoryName, GST_RANK_NONE, zelVideoSinkType());
    });
    return zelVideoSinkRegistered.load();
}

bool TDSVideoRendererSink::IsRegistered() { return zelVideoSinkRegistered.load(); }

QString TDSVideoRendererSink::SinkCaps() { return videoSinkCapsText(); }

// Sets or, with a null Owner, removes the receiver of the frames. Returns false if the filter is
// not this renderer.
bool TDSVideoRendererSink::Attach(const TDSFilterRef& Renderer, std::shared_ptr<IDSVideoRendererOwner> Owner,
                                  std::shared_ptr<IDSVideoSampleAllocator> Allocator) {
    ZelVideoSink* Sink = zelVideoSinkOf(Renderer);
    if (!Sink) return false;
    std::lock_guard Lock(Sink->State->Owners.Lock);
    // An owner takes every frame itself: the sink holds none of its buffers.
    gst_base_sink_set_last_sample_enabled(GST_BASE_SINK(Sink), Owner ? FALSE : TRUE);
    Sink->State->Owners.Owner = Owner;
    Sink->State->Owners.Allocator = std::move(Allocator);
    // A pool proposed before belongs to the former owner.
    if (Sink->State->Pool) {
        // This can run the former allocator's Decommit while Lock is held, so Decommit must not
        // call anything that takes this lock again. The next allocation query builds a pool with
        // the new allocator.
        gst_buffer_pool_set_active(Sink->State->Pool, FALSE);
        gst_object_unref(Sink->State->Pool);
        Sink->State->Pool = nullptr;
    }
    return true;
}

bool TDSVideoRendererSink::IsVideoRenderer(const TDSFilterRef& Filter) { return zelVideoSinkOf(Filter) != nullptr; }

int64_t TDSVideoRendererSink::FramesReceived(const TDSFilterRef& Renderer) {
    ZelVideoSink* Sink = zelVideoSinkOf(Renderer);
    return Sink ? Sink->State->Frames.load() : 0;
}

// Seeks the whole pipeline, with positions in 100-ns units: 10000000 becomes 1000000000 ns, one
// second. A negative Current counts as 0, and a Stop of 0 or less means no end. The flush drops
// frames already under way, and the owner then gets Flushed.
HRESULT TDSVideoRendererSink::SetPositions(TDSGraph* Graph, int64_t Current, int64_t Stop) {
    if (!Graph || !Graph->FPipeline) return E_INVALIDARG;
    GstElement* P = static_cast<GstElement*>(Graph->FPipeline);
    const gint64 Start = gint64(std::max<int64_t>(0, Current)) * 100;
    const gint64 End = Stop > 0 ? gint64(Stop) * 100 : gint64(-1);
    const bool Ok =
        gst_element_seek(P, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                         GST_SEEK_TYPE_SET, Start, GST_SEEK_TYPE_SET, End);
    return Ok ? S_OK : E_FAIL;
}

// Both results are 0 on failure. Stop also stays 0 when the segment has no known end, which
// matches what SetPositions takes as "no end".
HRESULT TDSVideoRendererSink::GetPositions(TDSGraph* Graph, int64_t& Current, int64_t& Stop) {
    Current = Stop = 0;
    if (!Graph || !Graph->FPipeline) return E_INVALIDARG;
    GstElement* P = static_cast<GstElement*>(Graph->FPipeline);
    gint64 Pos = 0;
    if (!gst_element_query_position(P, GST_FORMAT_TIME, &Pos) || Pos < 0) return E_FAIL;
    Current = Pos / 100;
    // The segment query only adds Stop; if it fails, the position found above still counts as
    // success.
    GstQuery* Q = gst_query_new_segment(GST_FORMAT_TIME);
    if (gst_element_query(P, Q)) {
        gint64 SegStart = 0, SegStop = -1;
        gst_query_parse_segment(Q, nullptr, nullptr, &SegStart, &SegStop);
        if (SegStop > 0) Stop = SegStop / 100;
    }
    gst_query_unref(Q);
    return S_OK;
}

}  // namespace DShow
