#pragma once
// The program's own video renderer element "ZEL VideoRenderer": the sink at
// the end of every video graph. It proposes its own buffer pool to the
// decoder, so the decoder writes each frame straight into memory the owner
// hands out (rows aligned to 256 bytes, described by video meta), and it
// hands every received frame to its owner. Without an owner (a graph built
// only to probe a source) it takes frames into its pool's own aligned
// memory and drops them.
//
// InitPlatformMedia registers the element; TDSFilter::CreateVideoRenderer
// makes one.

#include "platform/media/PlatformMedia.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace DShow {

// The format of a connection as its caps describe it.
struct TDSVideoFormat {
    QString Caps;
    QString Format;  // the raw-video format name ("NV12", "BGRx", ...)
    int Width = 0;
    int Height = 0;
    int PixelAspectNum = 1, PixelAspectDen = 1;
    double FrameRate = 0.0;
    bool Interlaced = false;
    bool OneFieldPerSample = false;  // alternate-field interlacing
};

// One buffer of the pool as its owner hands it out.
struct TDSVideoSampleMemory {
    uint8_t* Data = nullptr;
    size_t Size = 0;
    void* Sample = nullptr;  // the owner's sample; given back through ReleaseBuffer
};

// What the owner does for the sink's pool (the owner's allocator).
class IDSVideoSampleAllocator {
public:
    virtual ~IDSVideoSampleAllocator() = default;
    // The decoder asks for Count buffers of Size bytes; the allocator says
    // what it grants.
    virtual HRESULT SetProperties(int Count, size_t Size, int& ActualCount, size_t& ActualSize) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // A free buffer; NoWait asks not to block (VFW_E_TIMEOUT when none is
    // free and the allocator allows it).
    virtual HRESULT GetBuffer(bool NoWait, TDSVideoSampleMemory& Memory) = 0;
    virtual void ReleaseBuffer(void* Sample) = 0;
    // Wakes and refuses waiting GetBuffer calls while the pool flushes.
    virtual void SetFlushing(bool Flushing) = 0;
};

// One received frame. The planes lie in Data at their offsets, each row
// Stride[i] bytes apart.
struct TDSVideoFrame {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    int Planes = 0;
    int Stride[4] = {0, 0, 0, 0};
    size_t Offset[4] = {0, 0, 0, 0};
    // The visible part of each plane: bytes of a row and rows.
    int RowBytes[4] = {0, 0, 0, 0};
    int Rows[4] = {0, 0, 0, 0};
    // Stream positions (100-ns units; -1 when the buffer has no time).
    int64_t Start = -1;
    int64_t Duration = 0;
    bool Discontinuity = false;
    // The owner's sample when the buffer came from its allocator, else null.
    void* Sample = nullptr;
};

// What the owner does with the sink's connection and frames.
class IDSVideoRendererOwner {
public:
    virtual ~IDSVideoRendererOwner() = default;
    // The connected format; a failure refuses the caps.
    virtual HRESULT SetFormat(const TDSVideoFormat& Format) = 0;
    // The row layout the pool gives the decoder's buffers: Accepted is false
    // when the decoder takes no video meta and writes default rows.
    virtual void StrideNegotiated(bool Accepted, const int* Strides, int Planes, size_t Size) = 0;
    // A failure stops the stream with an error (a frame skipped on purpose
    // answers success).
    virtual HRESULT Receive(const TDSVideoFrame& Frame) = 0;
    virtual void EndOfStream() = 0;
    virtual void Flushed() = 0;
    // A Receive waiting for its frame's time must return now (flush, state
    // change); cleared again when streaming goes on.
    virtual void Unlock(bool Unlocked) = 0;
};

class TDSVideoRendererSink {
public:
    static constexpr const char* cFactoryName = "zelvideorenderer";
    static constexpr const char* cLongName = "ZEL VideoRenderer";
    // Registers the element with the media library (InitPlatformMedia does).
    static bool Register();
    static bool IsRegistered();
    // The raw-video formats the element takes (its sink caps).
    static QString SinkCaps();
    // Gives a renderer filter its owner and allocator (nullptr detaches).
    static bool Attach(const TDSFilterRef& Renderer, std::shared_ptr<IDSVideoRendererOwner> Owner,
                       std::shared_ptr<IDSVideoSampleAllocator> Allocator);
    static bool IsVideoRenderer(const TDSFilterRef& Filter);
    // Frames rendered since the element was made.
    static int64_t FramesReceived(const TDSFilterRef& Renderer);
    // Moves the graph's sources to Current and, when Stop > 0, sets the
    // stop position (100-ns units), dropping what the filters hold.
    static HRESULT SetPositions(TDSGraph* Graph, int64_t Current, int64_t Stop);
    // The graph's current stream position and stop position (0 when open).
    static HRESULT GetPositions(TDSGraph* Graph, int64_t& Current, int64_t& Stop);
};

}  // namespace DShow
