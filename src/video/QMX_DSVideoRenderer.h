#pragma once
// The own video renderer: the filter object behind the graph's "ZEL
// VideoRenderer" element, its input pin with the connection data, the
// surface allocator whose samples lie in mapped upload memory of the
// renderer's device, and the renderer's media sample.
//
// The element (platform/media/PlatformMedia_VideoSink.h) proposes its own
// buffer pool to the decoder; the pool takes its buffers from this
// allocator, so decoded frames land in upload memory with rows aligned to
// 256 bytes. Connection types are described as media types with a
// VIDEOINFOHEADER2 block built from the caps.

#include "platform/gpu/ZelGpu.h"
#include "platform/media/PlatformMedia_VideoSink.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_MediaTypes.h"
#include "video/QMX_DSBaseRenderer.h"
#include "video/QMX_VideoFrameShifting.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum class TQMX_VideoDeInterlaceMethod : int32_t { vdimNone, vdimBlend, vdimAdaptive };

// The D3D9 format numbers the connection data uses.
constexpr D3DFORMAT D3DFMT_R8G8B8_VR = 20, D3DFMT_A8R8G8B8_VR = 21, D3DFMT_X8R8G8B8_VR = 22, D3DFMT_A1R5G5B5_VR = 25,
                    D3DFMT_A4R4G4B4_VR = 26, D3DFMT_A2R10G10B10_VR = 35, D3DFMT_A16B16G16R16_VR = 36, D3DFMT_L8_VR = 50,
                    D3DFMT_L16_VR = 81;

extern const TQMX_GUID MEDIASUBTYPE_RGB8_VR, MEDIASUBTYPE_RGB24_VR, MEDIASUBTYPE_RGB32_VR, MEDIASUBTYPE_ARGB32_VR,
    MEDIASUBTYPE_ARGB1555_VR, MEDIASUBTYPE_ARGB4444_VR;

// What one connection of the renderer carries.
struct TQMX_VideoRendererInputPinConnectionData {
    TQMX_MediaInfoTypePointers FVideoInfo;
    TQMX_Rect FVideoSourceRect{0, 0, 0, 0};
    TQMX_Rect FVideoSourceRectIn{0, 0, 0, 0};
    bool FVideoBottomUp = false;
    int32_t FVideoWidth = 0, FVideoHeight = 0;
    int32_t FVideoWidthIn = 0, FVideoHeightIn = 0;
    D3DFORMAT FVideoFormat = 0;
    bool FVideoTextureMemPool_Default = false;
    int32_t FVideoTextureWidth = 0, FVideoTextureHeight = 0;
    D3DFORMAT FVideoTextureFormat = 0;
    bool FVideoHasAlphaChannel = false;
    int32_t FVideoSourcePool = 0;
    uint32_t FVideoResourceType = 0;
    uint32_t FVideoSourceUsage = 0;
    bool FVideoIsInterlaced = false;
    TQMX_VideoDeInterlaceMethod FVideoDeInterlaceMethod = TQMX_VideoDeInterlaceMethod::vdimNone;
    QString FVideoSourceFormatDesc;
    int32_t FAdjustedStride_Width = 0, FAdjustedStride_Buffersize = 0, FAdjustedStride_Width_VideoTexture = 0,
            FAdjustedStride_Buffersize_VideoTexture = 0;
};

// How the GPU layer holds one frame of a connection: NV12, P010 and P016
// as one image of their plane format, YUY2 and UYVY as an RGBA8 image of
// half the width, everything else as the texture the connection data names.
struct TQMX_VideoGpuLayout {
    DXGI_FORMAT Format = 0;
    int32_t Width = 0, Height = 0;
};
TQMX_VideoGpuLayout VideoGpuLayout(const TQMX_VideoRendererInputPinConnectionData& Data);

// A media type as the renderer sees a raw-video connection: subtype and a
// VIDEOINFOHEADER2 block from the caps. The block lives in Block.
struct TQMX_VideoConnectionType {
    TQMX_MediaType MediaType;
    std::vector<uint8_t> Block;
    TQMX_VideoConnectionType() = default;
    TQMX_VideoConnectionType(const TQMX_VideoConnectionType& Other) { *this = Other; }
    TQMX_VideoConnectionType& operator=(const TQMX_VideoConnectionType& Other);
    TQMX_VideoInfoHeader2* Header() {
        return Block.size() >= sizeof(TQMX_VideoInfoHeader2) ? reinterpret_cast<TQMX_VideoInfoHeader2*>(Block.data())
                                                             : nullptr;
    }
};
// False for a raw-video format the renderer has no subtype for.
bool VideoFormatToConnectionType(const DShow::TDSVideoFormat& Format, TQMX_VideoConnectionType& Type);
// A connection type from its parts (tests and stereo frames).
TQMX_VideoConnectionType MakeVideoConnectionType(const TQMX_GUID& Subtype, int32_t Width, int32_t Height,
                                                 uint16_t BitCount, TQMX_Rect Source = {0, 0, 0, 0},
                                                 TQMX_Rect Target = {0, 0, 0, 0}, uint32_t InterlaceFlags = 0);

class TQMX_VideoRenderFilter;
class TQMX_SurfaceMemAllocator;
class TQMX_DS_MultibufferSampleList;
class TQMX_VideoFrameCopier;
class TQMX_VideoDestinations;
struct TQMX_VideoDeliveryState;

// The plane layout of a frame in upload memory (the format of the GPU
// layer's image the frame is copied into).
struct TQMX_VideoFrameLayout {
    int32_t Format = 0;
    int32_t Width = 0, Height = 0;
    int Planes = 0;
    int Stride[4] = {0, 0, 0, 0};
    size_t Offset[4] = {0, 0, 0, 0};
    // How the video shader converts it (VideoColourMethod).
    int ColourMethod = 0;
    bool Valid() const { return Format != 0 && Width > 0 && Height > 0 && Planes > 0; }
};

// One image of a sample in mapped upload memory.
struct TQMX_VideoUploadImage {
    zelgpu::TGpuResourcePtr Buffer;
    uint8_t* Mapped = nullptr;
    size_t Size = 0;
};

class TQMX_VideoRendererMediaSample : public TBCMediaSample {
public:
    TQMX_VideoRendererMediaSample(const QString& Name, TQMX_SurfaceMemAllocator* Allocator, HRESULT& hr);
    ~TQMX_VideoRendererMediaSample() override;
    HRESULT QueryInterface(const TQMX_GUID& IID, void** Object) override;
    // The stereo interface: only while the player shows two-source stereo.
    HRESULT Enable3D();
    // The mapped second image (E_NOINTERFACE when it cannot be made).
    HRESULT GetPointer3D(uint8_t** Buffer);

    TQMX_SurfaceMemAllocator* FParentQMXAllocator = nullptr;
    TQMX_VideoUploadImage FImages[2];
};

class TQMX_SurfaceMemAllocator : public TBCBaseAllocator,
                                 public DShow::IDSVideoSampleAllocator,
                                 public std::enable_shared_from_this<TQMX_SurfaceMemAllocator> {
public:
    TQMX_SurfaceMemAllocator(const QString& Name, class TQMX_VideoRendererInputPin* Pin, HRESULT& hr);
    ~TQMX_SurfaceMemAllocator() override;

    // S_OK when the device is already bound; else decommits, frees and
    // takes it (S_FALSE).
    HRESULT SetD3DDevice(const zelgpu::TGpuDevicePtr& Device);
    zelgpu::TGpuDevicePtr Device() const;
    HRESULT SetProperties(const TAllocatorProperties& Request, TAllocatorProperties& Actual) override;
    HRESULT Alloc() override;
    void Free() override { ReallyFree(); }
    // Frees the samples; every one must be in the free list.
    void ReallyFree();
    // A sample retired at a device change is freed on its way back.
    void ReleaseSample(TBCMediaSample* Sample) override;
    HRESULT GetBuffer(TBCMediaSample** Sample, const int64_t* Start, const int64_t* End, uint32_t Flags) override;
    void ResetAdjustedStride();
    class TQMX_VideoRendererInputPin* Pin() const {
        return FQMXPin.load();
    }
    // The pin is gone: the allocator refuses new work.
    void DetachPin();
    // Maps image Index of a sample's frame (creates its upload memory).
    HRESULT InitializeVideoSampleData(TQMX_VideoRendererMediaSample* Sample, int Index);

    using TBCBaseAllocator::GetBuffer;
    using TBCBaseAllocator::ReleaseBuffer;
    using TBCBaseAllocator::SetProperties;
    // The pool of the graph's element.
    HRESULT SetProperties(int Count, size_t Size, int& ActualCount, size_t& ActualSize) override;
    HRESULT Commit() override { return TBCBaseAllocator::Commit(); }
    HRESULT Decommit() override { return TBCBaseAllocator::Decommit(); }
    // Without NoWait, a pool with no free sample grows by one (up to a
    // limit) before it waits.
    HRESULT GetBuffer(bool NoWait, DShow::TDSVideoSampleMemory& Memory) override;
    // One more sample in the free list of the committed allocator (false at
    // the limit, Limit samples, or when it cannot be made).
    bool AddSampleToPool(int32_t Limit = cMaxPoolSamples);
    // The most samples the allocator grows to for a decoder that holds frames.
    static constexpr int32_t cMaxPoolSamples = 32;
    void ReleaseBuffer(void* Sample) override;
    void SetFlushing(bool Flushing) override { TBCBaseAllocator::SetFlushing(Flushing); }

    TAllocatorProperties FRequestedProperties, FActualProperties;
    std::atomic<bool> FNeedsToCheckForStrideAdjustmentsOnNextGetBuffer{false};
    bool FForceSetMediaTypeOnNextMediaSample = false;
    int32_t FActualTextureWidthForGetSamples = 0;
    // Creating a sample fails from this count on (tests of an early stop).
    int32_t FFailSampleCreationAt = -1;

private:
    std::atomic<class TQMX_VideoRendererInputPin*> FQMXPin{nullptr};
    // Frees the samples of the free list.
    void FreeFreeSamples();
    // The free samples go; those still out (a decoder's reference pictures,
    // the frame the renderer shows) leave the pool's count and are freed when
    // given back: their memory is of the device they were handed out with.
    void RetireSamples();

    zelgpu::TGpuDevicePtr FD3DDevice;
    std::vector<std::unique_ptr<TQMX_VideoRendererMediaSample>> FSamples;
    std::vector<std::unique_ptr<TQMX_VideoRendererMediaSample>> FRetired;
};

// Stride adjustment: the rows of the connection rounded up to 256 bytes,
// proposed to the decoder through QueryAccept (true when it takes them).
HRESULT AdjustSurfaceStride(TQMX_VideoRendererInputPinConnectionData& Data, TQMX_VideoConnectionType& Type,
                            bool Connected, const QString& PlayerName,
                            const std::function<bool(const TQMX_VideoConnectionType&)>& QueryAccept,
                            bool& ForceSetMediaType);

class TQMX_VideoRendererInputPin {
public:
    TQMX_VideoRendererInputPin(TQMX_VideoRenderFilter* Renderer, HRESULT& hr, const QString& PinName);
    ~TQMX_VideoRendererInputPin();
    const QString& Name() const { return FName; }
    TQMX_VideoRenderFilter* Renderer() const { return FQMXRenderer; }
    // The pin proposes no type of its own: VFW_S_NO_MORE_ITEMS.
    HRESULT GetMediaType(int Position, TQMX_VideoConnectionType* MediaType);
    HRESULT CheckMediaType(const TQMX_MediaType* MediaType);
    // Stores the connection data of the type (the filter checks it first).
    HRESULT SetMediaType(const TQMX_VideoConnectionType* MediaType);
    HRESULT GetAllocator(std::shared_ptr<TQMX_SurfaceMemAllocator>& Allocator);
    // S_OK for the pin's own allocator, E_FAIL for any other.
    HRESULT NotifyAllocator(const std::shared_ptr<DShow::IDSVideoSampleAllocator>& Allocator, bool ReadOnly);
    HRESULT Disconnect();
    bool IsConnected() const { return FConnected; }
    bool ReadOnly() const { return FReadOnly; }
    const TQMX_VideoConnectionType& ConnectionType() const { return Fmt; }

    TQMX_VideoRendererInputPinConnectionData FData;
    TQMX_VideoConnectionType Fmt_AdjustedStride;
    std::shared_ptr<TQMX_SurfaceMemAllocator> FQMXAllocator;
    // The texture's width as FData gives it (the adjusted stride's when it
    // is wider), for the render thread: the streaming thread adjusts the
    // stride at a buffer's request while the render thread reads it.
    void PublishTextureWidth() {
        FTextureWidth = std::max(FData.FVideoTextureWidth, FData.FAdjustedStride_Width_VideoTexture);
    }
    int32_t TextureWidth() const { return FTextureWidth; }

private:
    friend class TQMX_VideoRenderFilter;
    std::atomic<int32_t> FTextureWidth{0};
    QString FName;
    TQMX_VideoRenderFilter* FQMXRenderer = nullptr;
    TQMX_VideoConnectionType Fmt;
    // Set by the streaming thread's connection; the render info reads it.
    std::atomic<bool> FConnected{false};
    bool FReadOnly = false;
};

// What the renderer asks of the player that owns it.
class IQMX_VideoRendererPlayer {
public:
    virtual ~IQMX_VideoRendererPlayer() = default;
    virtual QString VideoRendererPlayerName() const = 0;
    virtual bool VideoRendererSourceIsCaptureDevice() const = 0;
    virtual bool VideoRendererStereoTwoSources() const { return false; }
    virtual void VideoRendererStereoInUse() {}
    virtual void VideoRendererFrameReceived(int64_t Start, int64_t End) = 0;
    // Holds the streaming side until the frame at Start is due; returns at
    // once when Unlocked turns true.
    virtual void VideoRendererWaitUntilDue(int64_t Start, const std::atomic<bool>& Unlocked) = 0;
    virtual void Multibuffer_RendererSignalsEndPositionReached() = 0;
    virtual void AddToVideoInfoStr(const QString& Text) = 0;
    virtual bool VideoInfoMode() const { return false; }
    // The blend technique and stereo layout the frames are drawn with.
    virtual void VideoRendererDrawParams(struct TQMX_VideoDrawParams& Params) const { (void)Params; }
};

class TQMX_VideoRenderFilter : public DShow::IDSVideoRendererOwner,
                               public std::enable_shared_from_this<TQMX_VideoRenderFilter> {
public:
    static constexpr const char* cName = "ZEL VideoRenderer";
    // The renderer element is made and bound to this object by Create.
    static std::shared_ptr<TQMX_VideoRenderFilter> Create(HRESULT& hr);
    ~TQMX_VideoRenderFilter() override;

    const DShow::TDSFilterRef& Filter() const { return FFilter; }
    TQMX_VideoRendererInputPin* InputPin() const { return FQMXInputPin.get(); }
    TQMX_VideoRendererInputPinConnectionData* InputPinConnectionData() { return &FQMXInputPin->FData; }

    // The player the renderer calls back; none once it goes.
    void SetPlayer(IQMX_VideoRendererPlayer* Player);
    IQMX_VideoRendererPlayer* Player() const { return FPlayer; }
    HRESULT SetD3DDevice(const zelgpu::TGpuDevicePtr& Device, bool AllowChange);
    zelgpu::TGpuDevicePtr D3DDevice() const { return FD3DDevice.load(); }

    HRESULT CheckMediaType(const TQMX_MediaType* MediaType) { return CheckMediaTypeData(MediaType, false); }
    HRESULT CheckMediaTypeData(const TQMX_MediaType* MediaType, bool AllowToSetData);
    void ResetDataForLoading(bool ResetData);
    HRESULT AllocateTransferTextures(bool AddToInfos);
    HRESULT UnAllocate();
    bool CommitedOrStillInProgress() const;
    // Waits up to 1000 ms for the streaming side to be idle: true when it is.
    bool IsReadyForCommands();

    bool Allocated() const;
    bool Allow_GetBuffer_NOWAIT() const;
    void SetAllow_GetBuffer_NOWAIT(bool Value);
    bool VideoBottomUp() const { return FQMXInputPin && FQMXInputPin->FData.FVideoBottomUp; }
    int32_t VideoWidth() const { return FQMXInputPin->FData.FVideoWidth; }
    int32_t VideoHeight() const { return FQMXInputPin->FData.FVideoHeight; }
    int32_t VideoTextureWidth() const { return FQMXInputPin->TextureWidth(); }

    // The last frame received: its visible rows, plane after plane, without
    // the row padding (for checks and thumbnails).
    QByteArray LastFrameBytes(int64_t* Start = nullptr) const;
    int64_t FramesReceived() const { return FFrameNrSinceLoading.load(); }
    int64_t FramesFromOwnAllocator() const { return FFramesFromOwnAllocator.load(); }
    QStringList ReceivedFrameHashes() const;
    void ClearReceivedFrameHashes();
    // The raw-video format of the connection ("NV12", ...).
    QString NegotiatedFormat() const { return FFormat.Format; }
    // Keeps a checksum of each frame received (for comparisons).
    void SetKeepFrameHashes(bool Keep) { FKeepFrameHashes = Keep; }

    // Positions (100-ns units).
    std::atomic<int64_t> FFirstFramePosition{-1};
    std::atomic<int64_t> FActualStartTime{0}, FActualEndTime{0};
    std::atomic<int64_t> FEOSStartTime{0}, FEOSStartTime_Last{0}, FEOSEndTime_Last{0};
    std::atomic<int64_t> FLastRenderedPosition{0};
    std::atomic<bool> FIgnoreFramesMode{true};
    std::atomic<bool> FDelayed{false}, FBehind{false};
    // The last drawing call got past its idle test; how far off the next
    // frame is (ms, 0: none or due), as the render thread judged them.
    std::atomic<bool> FRenderedNewFrame{false};
    // The last drawing call copied or drew a frame into the destinations.
    std::atomic<bool> FWroteDestinations{false};
    std::atomic<int64_t> FNextFrameDistanceMS{0};
    // " (Next frame in N ms)" while a frame is still to come (empty with the
    // multibuffer).
    QString NextFrameDistanceInfoStr() const;
    // The last drawing call found nothing to draw.
    bool LastDrawingIdled() const;
    std::atomic<bool> FIsEOS{false};
    std::atomic<bool> FUsingIMediaSample3D{false};
    float FFrameTimeDeltaFromPlayerMS = 0;
    // Set by the streaming side, read by the render thread's in-sync test.
    std::atomic<int64_t> FFrameTimeDeltaSoll{500000};
    std::atomic<bool> FUseMultibufferEngine{false};

    // The element's side.
    HRESULT SetFormat(const DShow::TDSVideoFormat& Format) override;
    void StrideNegotiated(bool Accepted, const int* Strides, int Planes, size_t Size) override;
    HRESULT Receive(const DShow::TDSVideoFrame& Frame) override;
    void EndOfStream() override;
    void Flushed() override;
    void Unlock(bool Unlocked) override { FUnlocked = Unlocked; }

    // --- frames of the source reader (no graph)
    // Copies the planes of a decoded frame in host memory into a sample of
    // the own allocator (rows aligned as for the decoder's buffers), waiting
    // at most WaitMS for a free one: VFW_E_TIMEOUT when none came, and the
    // frame is not taken. Frame then holds the sample (Frame.Sample) until
    // ReleaseHostFrame; hand it on with Receive.
    HRESULT CopyHostFrame(const DShow::TDSVideoFrame& Source, uint32_t WaitMS, DShow::TDSVideoFrame& Frame);
    void ReleaseHostFrame(DShow::TDSVideoFrame& Frame);

    // --- frames to the render thread
    // With the multibuffer, received frames go into the buffer by their
    // start time and the render thread picks the frame of its position;
    // without, each frame waits until due and is then handed on as the
    // pending frame (one not taken before the next counts as dropped).
    void SetUseMultibufferEngine(bool Value);
    bool UseMultibufferEngine() const { return FUseMultibufferEngine; }
    TQMX_DS_MultibufferSampleList* Multibuffer() const { return FMultibuffer.get(); }
    // Keeps a host copy of the last frame (checks; off by default: a
    // playing renderer hands its frames on in upload memory and copies none).
    // The last frame's start is kept either way.
    void SetKeepLastFrame(bool Keep) { FKeepLastFrame = Keep; }
    // Draws the due frame into the destination textures: S_OK when it
    // copied one, S_FALSE when nothing had to be drawn, a failure else
    // (0x80040402 without a device). WaitTime is the render frame's waiting
    // budget; it shrinks to 1 and 0 as players draw.
    HRESULT RenderNewFrame(uint32_t& WaitTime, bool FullRepaint, int64_t PositionSoll, TQMX_VideoFrameCopier& Copier,
                           TQMX_VideoDestinations& Destinations);
    // Forgets every frame of the source (unload, reload): the pending frame,
    // the buffered frames and what was drawn.
    void ResetDelivery();
    // The frame a pending or buffered hand-off would show (checks).
    int64_t LastDeliveredFrameTime() const { return FLastDeliveredFrameTime.load(); }
    // The position the last buffered drawing worked from (the demanded one
    // with its shifts); INT64_MIN before one.
    int64_t ShiftedStreamPosition() const { return FShiftedStreamPosition.load(); }
    int64_t FramesDelivered() const { return FFramesDelivered.load(); }
    int64_t FramesDropped() const { return FFramesDropped.load(); }
    // Frames drawn into the destinations, each once (a blend of two counts
    // as its earlier frame).
    int64_t FramesShown() const { return FFramesShown.load(); }
    bool SampleReadyToRender() const { return FSampleReadyToRender.load(); }
    std::atomic<bool> DropNextVideoFrame{false};
    // Test hook: the next hand-off fails with this result (0: none).
    std::atomic<HRESULT> FFailNextHandOff{0};
    int FMultibuffer_Index_LastRead = 0;

private:
    HRESULT HandOnFrame(const DShow::TDSVideoFrame& Frame, uint64_t Generation);
    TQMX_VideoFrameLayout FrameLayout(const DShow::TDSVideoFrame& Frame, const uint8_t* Base) const;
    void ReleasePendingSample();
    std::unique_ptr<TQMX_DS_MultibufferSampleList> FMultibuffer;
    std::unique_ptr<TQMX_VideoDeliveryState> FDelivery;
    // Held by the render thread while it draws (only tried) and by a reset.
    std::mutex FDeliverLock;
    // Guards the pending sample, its layout, start and serial.
    mutable std::mutex FPendingLock;
    TQMX_VideoRendererMediaSample* FPendingSample = nullptr;
    TQMX_VideoFrameLayout FPendingLayout;
    int64_t FPendingStart = -1;
    uint64_t FPendingSerial = 0;
    // Guards the multibuffer's layout.
    mutable std::mutex FLayoutLock;
    TQMX_VideoFrameLayout FMultibufferLayout;
    std::atomic<bool> FSampleReadyToRender{false};
    // Whether the last drawing found nothing new (the delivery state's mark,
    // which a reset on the player's thread clears), for the render info.
    std::atomic<bool> FLastDrawingIdled{false};
    // Counts the resets: a frame received before one is not handed on.
    std::atomic<uint64_t> FDeliveryGeneration{0};
    std::atomic<int64_t> FLastDeliveredFrameTime{-1};
    // The blend factor of the last drawing (render thread).
    float FLastDrawnBlendFactor = -1.0f;
    TQMX_VideoFrameShifting FFrameShifting;
    std::atomic<int64_t> FShiftedStreamPosition{INT64_MIN};
    int FLastDrawTechnique = 6, FLastDrawStereo = 0;  // no blending, mono
    bool FLastDrawBottomUp = false;
    std::atomic<int64_t> FFramesDelivered{0}, FFramesDropped{0}, FFramesShown{0};
    std::atomic<bool> FKeepLastFrame{false};
    std::atomic<bool> FUnlocked{false};
    TQMX_VideoRenderFilter() = default;
    DShow::TDSFilterRef FFilter;
    std::unique_ptr<TQMX_VideoRendererInputPin> FQMXInputPin;
    IQMX_VideoRendererPlayer* FPlayer = nullptr;
    QString FVideoPlayerName;
    // The device: set by the player thread, read by the streaming and render
    // threads. A lock of its own guards it (every read is ordered before the
    // next change).
    class TDeviceSlot {
    public:
        zelgpu::TGpuDevicePtr load() const {
            std::lock_guard<std::mutex> guard(FLock);
            return FDevice;
        }
        TDeviceSlot& operator=(const zelgpu::TGpuDevicePtr& Device) {
            std::lock_guard<std::mutex> guard(FLock);
            FDevice = Device;
            return *this;
        }

    private:
        // Guards the device.
        mutable std::mutex FLock;
        zelgpu::TGpuDevicePtr FDevice;
    };
    TDeviceSlot FD3DDevice;
    // Guards the player and the input pin.
    // Kept recursive: Receive renders the frame through the player under it, and the player
    // calling back into the pin is not ruled out.
    mutable std::recursive_mutex fLock;
    // Signalled while the streaming side is idle.
    mutable std::mutex FIdleLock;
    mutable std::condition_variable FIdleCond;
    bool FIsIdle = true;
    std::atomic<int64_t> FFrameNrSinceLoading{0};
    std::atomic<int64_t> FFramesFromOwnAllocator{0};
    // Guards the last frame and its start.
    mutable std::mutex FLastFrameLock;
    QByteArray FLastFrame;
    int64_t FLastFrameStart = -1;
    QStringList FFrameHashes;
    std::atomic<bool> FKeepFrameHashes{false};
    DShow::TDSVideoFormat FFormat;
};
