#pragma once
// The video source renderer: a player's frame (one or two of them, blended)
// drawn from its upload memory into the player's colour destination
// textures, converted from the decoder's layout to RGBA by the video
// shader, per eye for stereo sources.
//
// The pieces that decide what is drawn are free functions: the colour
// method of a connection, the blend factor of a frame pair and the stereo
// fields of an eye pass.

#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/gpu/ZelGpu.h"
#include "video/QMX_DSVideoRenderer.h"

#include <QString>

#include <cstdint>
#include <vector>

// The 16 root constants of the video shader (root parameter 0).
struct TQMX_Renderer_ConstantBuffer_VideoRenderer {
    float fMasterBlendFactor = 1.0f;
    float fBlendFactor = 1.0f;
    float fOnePixelXFactor = 0, fOnePixelYFactor = 0;
    float fUsedSizeXFactor = 1.0f, fUsedSizeYFactor = 1.0f;
    int32_t iWidthTex = 0, iHeightTex = 0;
    int32_t iWidthIn = 0, iHeightIn = 0;
    int32_t iMethod = 0;
    int32_t bFlipVertical = 0;
    int32_t Stereo3D_Method = 0;
    int32_t Stereo3D_IsLeftEye = -1;
    float Stereo3D_TexCoordFactor = 1.0f;
    float Stereo3D_TexCoordOffset = 0.0f;
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_VideoRenderer) == 64);

// The colour-conversion method of a connection: VideoFormat is its
// four-character code (or the RGB sub-type's text), FrameFormat the D3D9
// format of the frame texture, SubtypeText the sub-type's text.
int VideoColourMethod(const QString& VideoFormat, D3DFORMAT FrameFormat, const QString& SubtypeText);
// The method of a connection's data.
int VideoColourMethod(const TQMX_VideoRendererInputPinConnectionData& Data);
// The method of a frame decoded into a GPU texture: -2 for NV12 and P010,
// else -1.
int VideoColourMethodOfGpuTexture(zelgpu::TGpuFormat Format);
// True for the methods this renderer converts.
bool VideoColourMethodDrawn(int Method);
// True when the renderer converts frames of this layout (its method is
// converted and its format fits the method).
bool VideoFrameDrawable(const TQMX_VideoFrameLayout& Layout);
// True for the methods whose planes the GPU's filter samples as they were
// uploaded; the others are converted to an RGBA texture once per frame.
bool VideoColourMethodSampledDirectly(int Method);
// A number no other frame handed to a drawing has (never 0).
uint64_t NewVideoFrameSerial();

// The weight of the earlier frame First (time Min) against the later one
// (Max) at the stream position S, for Technique; limited to 0..1. A new
// frame in the buffer makes the "full frame once" techniques show one of
// the two whole (the flag is cleared).
float VideoFrameBlendFactor(TQMX_FrameBlendingTechnique Technique, int64_t S, int64_t Min, int64_t Max,
                            bool& NewFrameInBuffer);

// The stereo fields of eye pass Eye (0: left or mono, 1: right).
void VideoStereoFields(TQMX_3DStereoTechnique Technique, int Eye, TQMX_Renderer_ConstantBuffer_VideoRenderer& C);

// One frame to draw: its images (index 1: the right eye of a two-source
// stereo frame; empty: the left one is used) and its layout.
struct TQMX_VideoFrameToDraw {
    const TQMX_VideoUploadImage* Images[2] = {nullptr, nullptr};
    TQMX_VideoFrameLayout Layout;
    // What the frame's memory holds (NewVideoFrameSerial when it was
    // written; 0: unknown): a frame the renderer still holds on the GPU is
    // not uploaded or converted again.
    uint64_t Serial = 0;
};

// What a drawing needs besides the frames.
struct TQMX_VideoDrawParams {
    float MasterBlendFactor = 1.0f;
    // Weight of the first frame against the second (1: first only).
    float BlendFactor = 1.0f;
    bool FlipVertical = false;
    TQMX_3DStereoTechnique Stereo = s3DMono;
    // How a pair of buffered frames is blended (the drawing's caller works
    // out BlendFactor from it).
    TQMX_FrameBlendingTechnique Technique = fbtNoBlend;
    // The player plays, and the display's refresh interval (100-ns units),
    // for the position shifts.
    bool Playing = false;
    int64_t RefreshInterval = 170000;
};

// The records the renderer keeps per player: the frame textures the upload
// memory is copied into (with the frame each holds, so that a frame drawn
// again, as blending does every render frame, is not copied again), the RGBA
// textures of frames converted before sampling, their views and the
// pipelines per target format.
class TQMX_VideoSourceRenderer {
public:
    TQMX_VideoSourceRenderer() = default;
    ~TQMX_VideoSourceRenderer();
    TQMX_VideoSourceRenderer(const TQMX_VideoSourceRenderer&) = delete;
    TQMX_VideoSourceRenderer& operator=(const TQMX_VideoSourceRenderer&) = delete;

    // True for a destination the renderer draws into (a colour texture
    // made as render target); others take the frame as decoded.
    static bool IsDrawnDestination(const zelgpu::TGpuResourcePtr& Texture);
    // Forgets everything made on the device (the GPU must be done with it).
    void Reset();
    // Records the copies of First (and Second, when given) into the frame
    // textures and the draws into Destinations[eye] on List. Rtvs receives
    // the render-target heap the list uses (held until it finished).
    HRESULT Record(zelgpu::TGpuDevice* Device, zelgpu::TGpuGraphicsCommandList* List,
                   const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                   const TQMX_VideoDrawParams& Params, const std::vector<zelgpu::TGpuResourcePtr> (&Destinations)[2],
                   zelgpu::TGpuDescriptorHeapPtr& Rtvs);
    // The constants of the last draw (checks).
    const TQMX_Renderer_ConstantBuffer_VideoRenderer& LastConstants() const { return FLast; }
    // Frame textures replaced by the last Record: the caller keeps them
    // until the list that may still read them has finished.
    std::vector<zelgpu::TGpuResourcePtr> TakeRetired() { return std::move(FRetired); }
    // The frame textures' contents count as unknown (a recorded list that
    // was not executed).
    void ForgetFrames();
    // Frames uploaded (and converted) by the Records so far (checks).
    uint64_t FramesUploaded() const { return FFramesUploaded; }
    // Draws recorded so far (checks).
    uint64_t DrawsRecorded() const { return FDraws; }
    // Whether the pixel-for-pixel draws read the 8-bit planes of a frame
    // straight from its upload buffer: -1 as the device suggests (the CPU
    // driver), 0 never, 1 always (checks).
    void SetReadsFrameBuffers(int Reads) { FFrameBufferReads = Reads; }
    // Whether frames of 8-bit planes for destinations of the picture's size
    // are converted and blended by compute passes into buffers: -1 as the
    // device suggests (the CPU driver), 0 never, 1 always (checks).
    void SetComputesFrames(int Computes) { FComputeFrames = Computes; }
    // Frame textures and RGBA copies the renderer holds (checks).
    int FrameTexturesHeld() const;
    // Picture-sized buffers the compute passes hold: the frame copy and the
    // blended picture (checks).
    int ComputeBuffersHeld() const { return int(bool(FBufferCopy.Buffer)) + int(bool(FBlended)); }
    // Records in a row the compute passes take before the draws' frame
    // textures go.
    static constexpr int cComputedBeforeRetiring = 25;

private:
    struct TRecordTexture {
        zelgpu::TGpuResourcePtr Texture;
        zelgpu::TGpuResourceDesc Desc;
        // The frame converted to RGBA (methods not sampled directly).
        zelgpu::TGpuResourcePtr Converted;
        // The frames the texture and its RGBA copy hold (0: none known),
        // and whether the copy was flipped.
        uint64_t Serial = 0, ConvertedSerial = 0;
        bool ConvertedFlip = false;
        // The texture holds the planes of Serial (a frame read from its
        // buffer was not copied into it).
        bool Uploaded = false;
    };
    struct TPipeline {
        zelgpu::TGpuFormat Format;
        bool PixelForPixel;
        bool ColourFrames;
        // The destination's format of a draw that converts a pair's new
        // frame and blends the pair (unknown for the other draws).
        zelgpu::TGpuFormat BlendFormat;
        // Reads the frame's planes from its buffer.
        bool FrameBuffer;
        zelgpu::TGpuPipelineStatePtr State;
    };
    // The root constants of the shaders that read a frame's 8-bit planes
    // from its upload buffer (VIDEO_FRAME_BUFFER).
    struct TFrameBufferConstants {
        float fMasterBlendFactor = 1.0f, fBlendFactor = 1.0f;
        int32_t iWidthIn = 0, iHeightIn = 0, bFlipVertical = 0;
        uint32_t LumaOffset = 0, LumaPitch = 0, UOffset = 0, UPitch = 0, VOffset = 0, VPitch = 0;
        uint32_t ChromaShiftX = 0, ChromaShiftY = 0, ChromaStep = 1;
        int32_t Padding[2] = {0, 0};
    };
    static_assert(sizeof(TFrameBufferConstants) == sizeof(TQMX_Renderer_ConstantBuffer_VideoRenderer));
    // Where the luma and chroma bytes of a frame of 8-bit planes lie in its
    // upload image (YV12: Y, V, U planes; planar 4:4:4: Y, U, V; NV12: Y,
    // then U V pairs), for the shaders that read them there; false for a
    // layout they do not read, or a plane that would reach past the image.
    static bool FrameBufferConstants(const TQMX_VideoFrameLayout& Layout, int Method,
                                     const TQMX_VideoUploadImage& Image, TFrameBufferConstants& C);
    HRESULT EnsureDeviceObjects(zelgpu::TGpuDevice* Device);
    HRESULT EnsureRecord(zelgpu::TGpuDevice* Device, int Slot, const TQMX_VideoFrameLayout& Layout, int Method);
    HRESULT RecordUpload(zelgpu::TGpuDevice* Device, zelgpu::TGpuGraphicsCommandList* List, int Slot,
                         const TQMX_VideoUploadImage& Upload, const TQMX_VideoFrameLayout& Layout, int Method);
    // The frame of Slot converted to RGBA (in Format) at W x H: texel by
    // texel at the picture's size, else its planes filtered (flipped when
    // asked).
    // With Planes, the frame is read from that upload image instead, as
    // Read (FrameBufferConstants) places it (the picture's size only).
    HRESULT RecordConversion(zelgpu::TGpuDevice* Device, zelgpu::TGpuGraphicsCommandList* List, int Slot,
                             const TQMX_VideoFrameLayout& Layout, int Method, zelgpu::TGpuCpuDescriptorHandle Rtv,
                             zelgpu::TGpuFormat Format, uint32_t W, uint32_t H, bool FlipVertical,
                             const TQMX_VideoUploadImage* Planes = nullptr,
                             const TFrameBufferConstants* Read = nullptr);
    // The RGBA copy of Slot at W x H in Format (made when it has another
    // size or format).
    HRESULT EnsureConverted(zelgpu::TGpuDevice* Device, int Slot, zelgpu::TGpuFormat Format, uint32_t W, uint32_t H);
    // The views of Slot's conversion (from 8 + 4 x Slot on): its frame
    // texture, the second one Second when given.
    void ConversionViews(zelgpu::TGpuDevice* Device, int Slot, zelgpu::TGpuResource* Second = nullptr);
    // The constants that convert the frame of Slot (its planes filtered
    // and flipped when asked).
    TQMX_Renderer_ConstantBuffer_VideoRenderer ConversionConstants(int Slot, const TQMX_VideoFrameLayout& Layout,
                                                                   int Method, bool Filtered, bool FlipVertical) const;
    // The RGBA copy of a frame the compute passes made: rows of the
    // picture's width, four bytes a pixel in the destinations' order, the
    // picture as shown (upside down when Flip).
    struct TBufferCopy {
        zelgpu::TGpuResourcePtr Buffer;
        uint64_t Serial = 0;
        uint32_t Width = 0, Height = 0;
        bool Bgra = false, Flip = false;
    };
    // The root constants of the compute passes (VideoCompute_CS).
    struct TComputeConstants {
        uint32_t Width = 0, Height = 0, Flags = 0, WeightA = 65536, WeightB = 0;
        uint32_t LumaOffset = 0, LumaPitch = 0, UOffset = 0, UPitch = 0, VOffset = 0, VPitch = 0;
        uint32_t ChromaShiftX = 0, ChromaShiftY = 0, ChromaStep = 1;
        uint32_t Padding[2] = {0, 0};
    };
    static_assert(sizeof(TComputeConstants) == 64);
    enum TComputePass { cpConvert, cpConvertBlend, cpBlend };
    // Flags of a converting and blending pass: the copy is left as it is
    // (the other frame's copy is read from it), or the other frame's copy is
    // the copy itself, replaced by the converted frame.
    static constexpr uint32_t cKeepCopy = 4u, cBlendInPlace = 8u;
    // Frames of 8-bit planes into destinations of the picture's size and of
    // one 8-bit format (mono, the master factor at most 1): a frame drawn
    // alone converted into the buffer copy, a pair (or a weighted frame)
    // blended into the picture buffer, the later frame of a pair converted
    // into the copy in place of the earlier, by compute passes; the copy or
    // the picture
    // copied into the destinations. False, with nothing recorded, when the
    // frames or destinations do not fit or the passes could not be made;
    // else Result is the recording's result.
    bool RecordComputed(zelgpu::TGpuDevice* Device, zelgpu::TGpuGraphicsCommandList* List,
                        const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                        const TQMX_VideoDrawParams& Params,
                        const std::vector<zelgpu::TGpuResourcePtr> (&Destinations)[2], HRESULT& Result);
    HRESULT EnsureComputeObjects(zelgpu::TGpuDevice* Device);
    void RetireDrawnFramesAfterComputing();
    // Buffer of at least Bytes (a smaller one is retired).
    HRESULT EnsureBuffer(zelgpu::TGpuDevice* Device, zelgpu::TGpuResourcePtr& Buffer, uint64_t Bytes);
    // One compute pass over the picture: Source the planes (converting
    // passes) or copy A, Other copy B, Copy the converted frame's copy,
    // Picture the blend's.
    void DispatchPass(zelgpu::TGpuGraphicsCommandList* List, TComputePass Pass, const TComputeConstants& C,
                      zelgpu::TGpuResource* Source, zelgpu::TGpuResource* Other, zelgpu::TGpuResource* Copy,
                      zelgpu::TGpuResource* Picture);
    // Copies the RGBA copy Copy (of Target's size and format) into Target.
    static void CopyInto(zelgpu::TGpuGraphicsCommandList* List, zelgpu::TGpuResource* Copy,
                         zelgpu::TGpuResource* Target);
    // One quad over the whole Target with the views from FirstView on and
    // the 16 root constants C; with Second (of Target's size, its view
    // SecondRtv) as the second render target; with Planes, that buffer as
    // the frame a frame-buffer shader reads.
    void DrawQuad(zelgpu::TGpuDevice* Device, zelgpu::TGpuGraphicsCommandList* List, zelgpu::TGpuResource* Target,
                  zelgpu::TGpuCpuDescriptorHandle Rtv, zelgpu::TGpuPipelineState* State, uint32_t FirstView,
                  const void* C, zelgpu::TGpuResource* Second = nullptr, zelgpu::TGpuCpuDescriptorHandle SecondRtv = {},
                  zelgpu::TGpuResource* Planes = nullptr);
    // The slot of eye Eye for the frame Serial: the one holding it (Held
    // true), else one other than Avoid.
    int FrameSlot(int Eye, uint64_t Serial, int Avoid, bool& Held) const;
    // ColourFrames: a pixel-for-pixel draw of colour frames (iMethod 0) goes
    // through the shader built for them alone. BlendFormat (known): the
    // pixel-for-pixel draw that converts a pair's new frame into its RGBA
    // copy (in Format) and blends the pair into a destination of that
    // format. FrameBuffer: a pixel-for-pixel draw that reads the frame
    // from its buffer.
    zelgpu::TGpuPipelineState* Pipeline(zelgpu::TGpuDevice* Device, zelgpu::TGpuFormat Format, bool PixelForPixel,
                                        bool ColourFrames = false,
                                        zelgpu::TGpuFormat BlendFormat = zelgpu::GPU_FORMAT_UNKNOWN,
                                        bool FrameBuffer = false);

    zelgpu::TGpuDevice* FDevice = nullptr;
    zelgpu::TGpuRootSignaturePtr FRootSignature;
    std::vector<TPipeline> FPipelines;
    // Frame textures: slot 2 x eye + (0: first, 1: second).
    TRecordTexture FRecords[4];
    // Shader-visible views: 4 per eye (first, second, first chroma,
    // second chroma), then 4 per slot for its conversion.
    zelgpu::TGpuDescriptorHeapPtr FViews;
    uint64_t FFramesUploaded = 0, FDraws = 0;
    // A pair's new later frame is converted and the pair blended by one
    // draw: on the CPU driver, whose 8-bit stores and reads that draw
    // reproduces (elsewhere a pass costs little, and the rounding of the
    // stores may differ).
    bool FConvertAndBlend = false;
    // Frames of 8-bit planes drawn pixel for pixel are read from their
    // upload buffers: on the CPU driver, whose copy into a texture and
    // texture reads cost more than the conversion itself (a GPU copies and
    // samples textures at little cost, from memory of its own).
    bool FReadsFrameBuffers = false;
    int FFrameBufferReads = -1;
    // Frames of 8-bit planes are converted and blended by compute passes:
    // on the CPU driver, whose texture reads cost several times the plain
    // word reads and writes of a buffer (a GPU samples at little cost).
    bool FComputes = false;
    int FComputeFrames = -1;
    zelgpu::TGpuRootSignaturePtr FComputeSignature;
    zelgpu::TGpuPipelineStatePtr FComputeStates[3];
    // The one frame copy held (the later frame of the last pair).
    TBufferCopy FBufferCopy;
    int FComputedInARow = 0;
    // The blended picture, copied into the destinations.
    zelgpu::TGpuResourcePtr FBlended;
    TQMX_Renderer_ConstantBuffer_VideoRenderer FLast;
    std::vector<zelgpu::TGpuResourcePtr> FRetired;
};
