#pragma once
// Bringing a player's due frame into its destination textures on the render
// thread: the decision whether a render frame has to draw at all, the
// in-sync test of the frame drawn, the destination textures of a player and
// the GPU copy from a frame's upload memory into them.
//
// The render thread never blocks here: locks are tried once, copies are
// queued and the frame's upload memory is held until the GPU finished them.

#include "platform/gpu/ZelGpu.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/QMX_VideoSourceRenderer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <vector>

// --- the in-sync test of the frame last drawn

struct TQMX_VideoInSyncInput {
    bool UsesClock = true;
    // The stream position the drawing worked from.
    int64_t ShiftedStreamPosition = 0;
    // The lowest and highest stream position to show (Ende 0: open end).
    int64_t Position_Anfang = 0, Position_Ende = 0;
    // The play position lies outside the data object's start and end.
    bool OutsideCommand = false;
    bool MultibufferFillingNotFinished = false;
    int64_t MultibufferActualEndPosition = 0;
    // The stream-time span of the frames drawn.
    int64_t BackbufferFrameTime_Min = -1, BackbufferFrameTime_Max = -1;
    int64_t FirstFramePosition = -1;
    int64_t EndOfStreamTime = 0;
};
// True when the frame drawn belongs to the position (an open end counts as
// open, not as position 0).
bool VideoPlayerInSync(const TQMX_VideoInSyncInput& In);

// --- how late the frame drawn is

struct TQMX_FrameDelayInput {
    // A live source (capture device, no clock): never late.
    bool LiveSource = false;
    bool Multibuffer = false;
    // This render frame drew a new frame.
    bool RenderedNewFrame = false;
    // The graph runs (playing); standing frames are never late.
    bool Running = false;
    bool EndOfStream = false;
    // The renderer waits for its updates (exports in lock step).
    bool WaitsForUpdates = false;
    // Stream positions (100-ns units): the wanted one, the newest frame's
    // start and end, the frame drawn last.
    int64_t PositionSoll = 0;
    int64_t ActualStartTime = 0, ActualEndTime = 0;
    int64_t LastRenderedPosition = 0;
    // One frame of the stream (100-ns units) and the media's raster (ms).
    int64_t FrameTimeDeltaSoll = 0;
    double AvgRasterTimeMS = 0.0;
    double PlaybackRate = 1.0;
};
struct TQMX_FrameDelay {
    int64_t DelayMS = 0;
    int64_t NextFrameDistanceMS = 0;
    bool Delayed = false;
    bool Behind = false;
    bool CanWaitForNextFrame = true;
};
// A frame is late once it is more than 95 % of a frame behind the wanted
// position (or more than the media's raster while the renderer waits for
// updates); more than 2 s behind the decoder is behind.
TQMX_FrameDelay VideoFrameDelay(const TQMX_FrameDelayInput& In);

// --- the render information text of a player (information mode)

struct TQMX_VideoRenderInfoInput {
    // The last drawing call found nothing to draw.
    bool Idled = false;
    int64_t FrameNr = 0, FramesDropped = 0;
    int32_t VideoWidth = 0, VideoHeight = 0;
    QString VideoFormat;
    // The texture the frames are held in, when it differs from the video's
    // size or format (empty format: it does not).
    int32_t TextureWidth = 0, TextureHeight = 0;
    QString TextureFormat;
    bool Stereo3D = false;
    bool Multibuffer = false;
    bool LiveSource = false;
    // Milliseconds between the last two new frames, the frames a second they
    // make and the stream's own.
    double FrameTimeDeltaMS = 0.0, FPSIs = 0.0, FPSSoll = 0.0;
    // The newest frame's stream time (ms) and the command's play range (ms,
    // 0: none).
    int64_t ActualStartTimeMS = 0;
    int64_t PlayFromMS = 0, PlayToMS = 0;
    // The multibuffer's read position and range (ms), its counts.
    int64_t ReadPosMS = 0, MinPosMS = 0, MaxPosMS = 0;
    int SamplesTotal = 0, SamplesUsed = 0, ReadIndex = 0, AddIndex = 0;
    TQMX_FrameDelay Delay;
};
// "#frame (dropped)  [WxH, format ...] ... FPS: is (soll)" with a second
// line of the stream position, the delay while no next frame is waited for
// and " Behind!" / " Delayed!" without the multibuffer; " Live" for a source
// without clock.
QString VideoRenderInfoStr(const TQMX_VideoRenderInfoInput& In);

// --- the redraw decision

struct TQMX_VideoDeliveryState {
    bool Last_ActualStreamFrameRenderedOK = false;
    bool Last_ActualStreamFrameIdledOK = false;
    int64_t Last_ActualStreamPositionSoll = -1;
    int Last_MultibufferChangedTag = -1;
};
// Nothing changed since a successful drawing: no new frame, no full
// repaint, the same position, the same buffer.
bool VideoDeliveryIsIdle(const TQMX_VideoDeliveryState& State, bool NewFrameReady, bool FullRepaint,
                         int64_t PositionSoll, int MultibufferChangedTag);
// After a drawing: a successful one is not drawn again while nothing
// changes; a failed one is tried again on the next render frame.
void VideoDeliveryFinish(TQMX_VideoDeliveryState& State, HRESULT Result, int64_t PositionSoll,
                         int MultibufferChangedTag);

// --- destination textures and the copy into them

// One texture a scene object hands the player (per eye).
struct TQMX_VideoDestinationRenderData {
    zelgpu::TGpuResourcePtr Texture[2];
    // The frame drawn last (stream time; -1 = none).
    int64_t FrameTime = -1;
    uint64_t SceneObject = 0;
};

// Which colour destinations hold a frame with alpha 1 in every pixel, as
// the players' last writes into them left them: a draw of it over the
// scene then replaces what lies beneath, as a copy would. The copiers mark
// what they queue, a destination they write otherwise is not opaque;
// gone textures are forgotten.
void QMX_MarkVideoDestinations(const std::vector<zelgpu::TGpuResourcePtr>& Destinations, bool Opaque);
bool QMX_VideoDestinationOpaque(const zelgpu::TGpuResource* Texture);
// Each destination a player writes a frame into gets a serial of its own
// that no earlier write had (anywhere); 0 for a texture never written.
void QMX_CountVideoDestinationWrites(const std::vector<zelgpu::TGpuResourcePtr>& Destinations);
uint64_t QMX_VideoDestinationWrites(const zelgpu::TGpuResource* Texture);
// True for the colour methods whose conversion writes alpha 1 (not the
// colour frames, whose alpha is their own, nor AYUV's).
bool VideoColourMethodOpaque(int Method);

// A player's copy queue: records the copies of a frame's images into the
// destination textures, executes them without waiting and keeps what the
// caller hands (the frame's upload memory) until the GPU has finished.
class TQMX_VideoFrameCopier {
public:
    explicit TQMX_VideoFrameCopier(QString Name) : FName(std::move(Name)) {}
    ~TQMX_VideoFrameCopier();
    HRESULT SetDevice(const zelgpu::TGpuDevicePtr& Device);
    // Work that later submissions to Queue (another queue) run after: Queue
    // waits on the GPU for what this copier's queue was last asked to
    // signal (never waits on the CPU; nothing when all is done).
    HRESULT OrderBefore(zelgpu::TGpuCommandQueue* Queue) const;
    // Copies Upload (laid out as Layout) into every destination texture of
    // the eye. Keep is what holds the frame's memory: the copier takes it
    // (Keep is left empty) and calls it once the copy has finished, or at
    // once when there is nothing to copy into; after a failure before the
    // copy was queued the caller still holds it.
    HRESULT CopyFrame(const TQMX_VideoUploadImage& Upload, const TQMX_VideoFrameLayout& Layout,
                      const std::vector<zelgpu::TGpuResourcePtr>& Destinations, std::function<void()>& Keep);
    HRESULT CopyFrame(const TQMX_VideoUploadImage& Upload, const TQMX_VideoFrameLayout& Layout,
                      const std::vector<zelgpu::TGpuResourcePtr>& Destinations) {
        std::function<void()> None;
        return CopyFrame(Upload, Layout, Destinations, None);
    }
    // Draws First (blended with Second when given) through the video
    // shader into the colour destinations of each eye (Destinations[1]:
    // the right eye's). Keep as with CopyFrame.
    HRESULT DrawFrame(const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                      const TQMX_VideoDrawParams& Params, const std::vector<zelgpu::TGpuResourcePtr> (&Destinations)[2],
                      std::function<void()>& Keep);
    HRESULT DrawFrame(const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                      const TQMX_VideoDrawParams& Params,
                      const std::vector<zelgpu::TGpuResourcePtr> (&Destinations)[2]) {
        std::function<void()> None;
        return DrawFrame(First, Second, Params, Destinations, None);
    }
    // The constants of the last drawing (checks).
    TQMX_Renderer_ConstantBuffer_VideoRenderer LastDrawConstants() const;
    // Frames uploaded for drawing so far (checks).
    uint64_t FramesUploaded() const;
    // Draws recorded so far (checks).
    uint64_t DrawsRecorded() const;
    // Frame textures and RGBA copies held for the draws (checks).
    int FrameTexturesHeld() const;
    // Buffers held for the compute passes (checks).
    int ComputeBuffersHeld() const;
    // Whether frames drawn pixel for pixel are read from their upload
    // buffers (TQMX_VideoSourceRenderer::SetReadsFrameBuffers; checks).
    void SetReadsFrameBuffers(int Reads);
    // Whether frames are converted and blended by compute passes
    // (TQMX_VideoSourceRenderer::SetComputesFrames; checks).
    void SetComputesFrames(int Computes);
    // Releases what finished copies held.
    void Retire();
    // Work queued after this waits on the GPU until the fence reached Value
    // (a frame decoded on another queue).
    HRESULT WaitOnGpu(zelgpu::TGpuFence* Fence, uint64_t Value);
    // Waits until every queued copy has finished, 1000 ms at a time with a
    // log line; gives up (logged, false) after TimeOutMS.
    bool Flush(uint32_t TimeOutMS);
    int InFlight() const;

private:
    QString FName;
    // Guards the device, the queue and the frames in flight.
    mutable std::mutex FLock;
    zelgpu::TGpuDevicePtr FDevice;
    zelgpu::TGpuCommandQueuePtr FQueue;
    std::shared_ptr<zelgpu::TGpuFence> FFence;
    uint64_t FFenceValue = 0;
    struct TInFlight {
        uint64_t FenceValue;
        zelgpu::TGpuCommandAllocatorPtr Allocator;
        zelgpu::TGpuGraphicsCommandListPtr List;
        std::function<void()> Keep;
        // What the drawing used: its render-target views, frame textures
        // it replaced.
        zelgpu::TGpuDescriptorHeapPtr Rtvs;
        std::vector<zelgpu::TGpuResourcePtr> Retired;
    };
    HRESULT NextList(zelgpu::TGpuCommandAllocatorPtr& Allocator, zelgpu::TGpuGraphicsCommandListPtr& List);
    TQMX_VideoSourceRenderer FSource;
    std::vector<TInFlight> FInFlight;
    std::vector<std::pair<zelgpu::TGpuCommandAllocatorPtr, zelgpu::TGpuGraphicsCommandListPtr>> FFreeLists;
};

// The destination textures of a player. Scene objects add and remove
// theirs on the loader thread; the render thread only tries the lock.
class TQMX_VideoDestinations {
public:
    void Add(const TQMX_VideoDestinationRenderData& Data);
    void Remove(uint64_t SceneObject);
    void Clear();
    int Count() const;
    // The textures of an eye; false when the lock is busy.
    bool TryTextures(int Eye, std::vector<zelgpu::TGpuResourcePtr>& Textures) const;
    void SetFrameTime(int64_t FrameTime);
    int64_t FrameTime() const;

private:
    // Guards the destination list (shared for reading).
    mutable std::shared_mutex FLock;
    std::vector<TQMX_VideoDestinationRenderData> FList;
};
