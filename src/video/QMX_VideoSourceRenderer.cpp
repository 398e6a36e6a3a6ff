/*
 * Draws one decoded video frame, or a weighted blend of two, into destination textures and
 * converts its colour layout on the way. Record is the way in: it checks the frames, makes the
 * device objects and offers the work to RecordComputed, and when that declines it plans graphics
 * draws, with RGBA copies where they pay. Frame slots, two for an eye, remember by serial number
 * whose planes and RGBA copy they hold, so a frame shown in several render frames need not be
 * uploaded or converted again. Textures rest in the pixel shader resource state; a helper that
 * needs another state returns them to it before it ends. Replaced textures and buffers move to
 * FRetired, which keeps them alive for command lists that still name them.
 */
#include "video/QMX_VideoSourceRenderer.h"

#include "renderer_foundation/shaders/VideoComputeBlend_CS.spv.h"
#include "renderer_foundation/shaders/VideoComputeConvertBlend_CS.spv.h"
#include "renderer_foundation/shaders/VideoComputeConvert_CS.spv.h"
#include "renderer_foundation/shaders/VideoConvertBlendFrameBuffer_PS.spv.h"
#include "renderer_foundation/shaders/VideoConvertBlend_PS.spv.h"
#include "renderer_foundation/shaders/VideoConvertColour_PS.spv.h"
#include "renderer_foundation/shaders/VideoConvertFrameBuffer_PS.spv.h"
#include "renderer_foundation/shaders/VideoConvert_PS.spv.h"
#include "renderer_foundation/shaders/VideoSource_PS.spv.h"
#include "renderer_foundation/shaders/VideoSource_VS.spv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

using namespace zelgpu;

// The order of the tests decides. Names come before the frame format, so YV24 gives 9 even in an
// L8 frame, which by its format alone would give 3. 0 is the fallback, and the drawing code takes
// it as a colour frame that needs no conversion.
int VideoColourMethod(const QString& VideoFormat, D3DFORMAT FrameFormat, const QString& SubtypeText) {
    const QString& F = VideoFormat;
    const bool L8 = FrameFormat == D3DFMT_L8_VR, L16 = FrameFormat == D3DFMT_L16_VR;
    if (F == QLatin1String("YV24") || F == QLatin1String("444P")) return 9;
    if (F == QLatin1String("Y416")) return 8;
    if (F == QLatin1String("AYUV")) return 6;
    if (F == QLatin1String("Y410")) return 7;
    if (F == QLatin1String("UYVY")) return 10;
    if (F == QLatin1String("P210") || F == QLatin1String("P216")) return 11;
    // Qt's == on the names above is case-sensitive; this text is compared without regard to case,
    // so rgb24 matches too.
    if (L8 && SubtypeText.compare(QLatin1String("RGB24"), Qt::CaseInsensitive) == 0) return 12;
    if (L16 && F == QLatin1String("RGB0")) return 13;
    if (F == QLatin1String("v210")) return 14;
    if (F == QLatin1String("v410")) return 15;
    if ((L8 || L16) && (F == QLatin1String("YUY2") || F == QLatin1String("UYVY"))) return 1;
    if ((L8 || L16) && F == QLatin1String("YV12")) return 2;
    // L8 and L16 frames get here when no name above claimed them: an L16 frame named P010 ends as
    // 3.
    if (FrameFormat == 41 || L8 || L16) return 3;
    if (FrameFormat == 28) return 4;
    if (FrameFormat == 51) return 5;
    return 0;
}

// The one description serves as both name and subtype text, so an L8 connection described as RGB24
// gets method 12.
int VideoColourMethod(const TQMX_VideoRendererInputPinConnectionData& Data) {
    return VideoColourMethod(Data.FVideoSourceFormatDesc, Data.FVideoTextureFormat, Data.FVideoSourceFormatDesc);
}

// Negative methods set these frames apart from the numbers chosen by name. -2 is laid out like
// method 3; -1 is not among the drawn methods, so Record turns such a frame down.
int VideoColourMethodOfGpuTexture(TGpuFormat Format) {
    return Format == GPU_FORMAT_NV12 || Format == GPU_FORMAT_P010 ? -2 : -1;
}

// A method listed here also needs a case in videoRecordShape: VideoFrameDrawable asks both, and a
// method without a shape is still refused.
bool VideoColourMethodDrawn(int Method) {
    switch (Method) {
        case -2:
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 9:
        case 10:
        case 12:
            return true;
        default:
            return false;
    }
}

// Tells whether the bilinear filter may sample the frame texture itself. Methods 1, 10 and 12 are
// left out because their texels hold two pixels or a third of one, so filtering would mix
// unrelated samples; such frames get an RGBA copy first unless they are drawn pixel for pixel.
bool VideoColourMethodSampledDirectly(int Method) {
    return Method == 0 || Method == 2 || Method == 6 || Method == 7 || Method == 9;
}

// The first call gives 1. 0 is kept for a frame without identity, which FrameSlot and the compute
// path never treat as held. The counter is atomic, so calls from several threads get different
// numbers.
uint64_t NewVideoFrameSerial() {
    static std::atomic<uint64_t> Serials{0};
    return Serials.fetch_add(1) + 1;
}

// The result is the weight of the earlier frame; the later one gets the rest. It falls from 1 at
// Min to 0 at Max: S = 25 in 0 to 100 gives 0.75 when linear, and sin(0.25 pi), about 0.71, with a
// sine technique.
float VideoFrameBlendFactor(TQMX_FrameBlendingTechnique Technique, int64_t S, int64_t Min, int64_t Max,
                            bool& NewFrameInBuffer) {
    // An empty or reversed range would divide by zero or turn the slope round, so the first frame
    // is shown alone. NewFrameInBuffer stays as it was on this path.
    if (Technique == fbtNoBlend || Max <= Min) return 1.0f;
    double F = 1.0 - double(S - Min) / double(Max - Min);
    if (Technique == fbtSinusBlend || Technique == fbtShiftedSinusBlend || Technique == fbtFullFrameOnceSinusBlend)
        F = std::sin((F - 0.5) * std::numbers::pi);
    if (Technique == fbtFullFrameOnceLinearBlend || Technique == fbtFullFrameOnceSinusBlend) {
        // The first call after a new frame snaps to one whole frame, 0.75 becoming 1, so that one
        // picture is shown unblended. Clearing the flag lets the following calls blend.
        if (NewFrameInBuffer) F = F < 0.5 ? 0.0 : 1.0;
        NewFrameInBuffer = false;
    }
    // S may lie outside the range: S = 120 in 0 to 100 gives -0.2, which becomes 0. The sine also
    // goes below zero for linear values under 0.5.
    return float(std::clamp(F, 0.0, 1.0));
}

// Both branches write the same fields, because Record calls this for one eye after the other on
// the same struct and a field left out would keep the other eye's value. Flags are -1 for true, as
// bFlipVertical is.
void VideoStereoFields(TQMX_3DStereoTechnique Technique, int Eye, TQMX_Renderer_ConstantBuffer_VideoRenderer& C) {
    C.Stereo3D_IsLeftEye = Eye == 0 ? -1 : 0;
    if (Technique == s3DSideBySide || Technique == s3DTopBottom) {
        C.Stereo3D_Method = Technique == s3DSideBySide ? 1 : 2;
        // Half of the texture coordinate range falls to an eye: eye 0 starts at 0 and eye 1 at
        // 0.5.
        C.Stereo3D_TexCoordFactor = 0.5f;
        C.Stereo3D_TexCoordOffset = Eye == 0 ? 0.0f : 0.5f;
    } else {
        C.Stereo3D_Method = 0;
        C.Stereo3D_TexCoordFactor = 1.0f;
        C.Stereo3D_TexCoordOffset = 0.0f;
    }
}

namespace {

// How a frame of a method lies in its frame texture: the texture and where
// each plane of the upload goes.
struct TVideoRecordShape {
    // Stays unknown when a method or layout has no shape; VideoFrameDrawable and EnsureRecord test
    // this to refuse the frame.
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    // Size in texels of the texture, which differs from the picture's size for packed or stacked
    // layouts.
    uint32_t Width = 0, Height = 0;
    // Planar GPU format: the planes are its subresources.
    bool Subresources = false;
    struct TPlane {
        TGpuFormat Format;
        uint32_t X, Y, Width, Height;
    };
    // Empty when Subresources is set: RecordUpload then asks the device for the footprints.
    // Otherwise entry p takes plane p of the upload.
    std::vector<TPlane> Planes;
};

// The single source of the texture layout: EnsureRecord sizes the texture from it and RecordUpload
// places the planes by it, so both must be given the same layout and method. Halves round up, so a
// 5 by 3 picture has W2 = 3 and H2 = 2.
TVideoRecordShape videoRecordShape(const TQMX_VideoFrameLayout& L, int Method) {
    TVideoRecordShape S;
    const uint32_t W = uint32_t(L.Width), H = uint32_t(L.Height), W2 = (W + 1) / 2, H2 = (H + 1) / 2;
    switch (Method) {
        case -2:
        case 3:
            // 4:2:2 of 16-bit words (Y210, Y216) packs two pixels a texel.
            if (Method == 3 && TGpuFormat(L.Format) == GPU_FORMAT_R16G16B16A16_UNORM) {
                // A 1920 pixel row becomes 960 texels of four 16-bit words.
                S = {GPU_FORMAT_R16G16B16A16_UNORM, W2, H, false, {{GPU_FORMAT_R16G16B16A16_UNORM, 0, 0, W2, H}}};
                break;
            }
            // Without two planes there is nothing to copy by subresource; leaving the format
            // unknown makes the frame undrawable.
            if (!IsPlanarFormat(TGpuFormat(L.Format))) break;
            S = {TGpuFormat(L.Format), W, H, true, {}};
            break;
        case 1:
        case 10:
            // Four bytes carry two pixels, so RGBA8 serves here as a four-byte container and its
            // channels are not colours. An odd width gets one more texel for its last pixel.
            S = {GPU_FORMAT_R8G8B8A8_UNORM, W2, H, false, {{GPU_FORMAT_R8G8B8A8_UNORM, 0, 0, W2, H}}};
            break;
        case 0:
        case 6:
            // One texel a pixel in the layout's own format, so an unknown L.Format makes the frame
            // undrawable.
            S = {TGpuFormat(L.Format), W, H, false, {{TGpuFormat(L.Format), 0, 0, W, H}}};
            break;
        case 7:
            S = {GPU_FORMAT_R10G10B10A2_UNORM, W, H, false, {{GPU_FORMAT_R10G10B10A2_UNORM, 0, 0, W, H}}};
            break;
        case 12:
            // One byte a texel, three texels a pixel: a 640 pixel row is 1920 texels wide.
            S = {GPU_FORMAT_R8_UNORM, 3 * W, H, false, {{GPU_FORMAT_R8_UNORM, 0, 0, 3 * W, H}}};
            break;
        // A 5 by 3 picture makes a 6 by 5 texture: luma at (0, 0), plane 1 at (0, 3) and plane 2
        // at (3, 3), the last two 3 by 2 each.
        case 2:
            // Both chroma planes side by side: two half widths, one texel
            // wider than the luma rows when the width is odd.
            S = {GPU_FORMAT_R8_UNORM,
                 2 * W2,
                 H + H2,
                 false,
                 {{GPU_FORMAT_R8_UNORM, 0, 0, W, H},
                  {GPU_FORMAT_R8_UNORM, 0, H, W2, H2},
                  {GPU_FORMAT_R8_UNORM, W2, H, W2, H2}}};
            break;
        case 9:
            // Three planes of full size stacked downwards: 640 by 480 makes 640 by 1440, with the
            // planes starting at rows 0, 480 and 960.
            S = {GPU_FORMAT_R8_UNORM,
                 W,
                 3 * H,
                 false,
                 {{GPU_FORMAT_R8_UNORM, 0, 0, W, H},
                  {GPU_FORMAT_R8_UNORM, 0, H, W, H},
                  {GPU_FORMAT_R8_UNORM, 0, 2 * H, W, H}}};
            break;
        default:
            break;
    }
    return S;
}

// Before must be the state the resource is in at this point of the list. Callers pair two of these
// around an operation, so the next user can again assume the pixel shader resource state.
void videoSourceBarrier(TGpuGraphicsCommandList* List, TGpuResource* R, TGpuResourceStates Before,
                        TGpuResourceStates After) {
    TGpuResourceTransitionBarrier B;
    B.pResource = R;
    B.StateBefore = Before;
    B.StateAfter = After;
    List->ResourceBarrier(1, &B);
}

}  // namespace

// Both tests are needed: method 3 is a drawn method, yet a layout whose format is neither planar
// nor the packed 16-bit one gets no shape.
bool VideoFrameDrawable(const TQMX_VideoFrameLayout& Layout) {
    return VideoColourMethodDrawn(Layout.ColourMethod) &&
           videoRecordShape(Layout, Layout.ColourMethod).Format != GPU_FORMAT_UNKNOWN;
}

TQMX_VideoSourceRenderer::~TQMX_VideoSourceRenderer() = default;

// The quad writes its colours through one render target view, so a planar or YUY2 texture does not
// qualify even when it allows render targets. Null gives false.
bool TQMX_VideoSourceRenderer::IsDrawnDestination(const TGpuResourcePtr& Texture) {
    if (!Texture) return false;
    const TGpuResourceDesc D = Texture->GetDesc();
    return (D.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && !IsPlanarFormat(D.Format) &&
           D.Format != GPU_FORMAT_YUY2;
}

// Lets go of whatever belongs to the device, the retired resources included, so the GPU must have
// finished the lists that use them. The objects are made again by the next Record.
void TQMX_VideoSourceRenderer::Reset() {
    for (auto& R : FRecords) R = TRecordTexture();
    FBufferCopy = TBufferCopy();
    FBlended.reset();
    FComputedInARow = 0;
    for (auto& S : FComputeStates) S.reset();
    FComputeSignature.reset();
    FPipelines.clear();
    FRootSignature.reset();
    FViews.reset();
    FRetired.clear();
    FDevice = nullptr;
}

// Finds where a shader can read luma, U and V straight from the upload buffer. False means the
// frame must go through its frame texture instead. C is written after the last check, so a refusal
// leaves it untouched.
bool TQMX_VideoSourceRenderer::FrameBufferConstants(const TQMX_VideoFrameLayout& L, int Method,
                                                    const TQMX_VideoUploadImage& Image, TFrameBufferConstants& C) {
    if (!Image.Buffer || L.Width <= 0 || L.Height <= 0) return false;
    // NV12 alone of the planar formats, because the reads below count one byte a sample.
    const bool Nv12 = (Method == 3 || Method == -2) && TGpuFormat(L.Format) == GPU_FORMAT_NV12;
    int U = 0, V = 0;
    // Shift scales picture coordinates down to chroma ones, Step is the distance in bytes between
    // neighbouring chroma samples, and VAdd is where V starts within its plane.
    uint32_t Shift = 1, Step = 1, VAdd = 0;
    if (Method == 2 && L.Planes >= 3) {
        // In this layout V comes before U, so plane 2 is U and plane 1 is V.
        U = 2, V = 1;
    } else if (Method == 9 && L.Planes >= 3) {
        // The chroma planes have full size, hence no shift.
        U = 1, V = 2, Shift = 0;
    } else if (Nv12 && L.Planes >= 2) {
        // U and V alternate in plane 1: U at even bytes, V one byte later.
        U = V = 1, Step = 2, VAdd = 1;
    } else {
        return false;
    }
    // The smaller of the image's stated size and the buffer's real one, so that neither can be
    // overrun.
    const uint64_t Bytes = std::min<uint64_t>(Image.Size, Image.Buffer->SizeInBytes());
    const uint64_t W = uint64_t(L.Width), H = uint64_t(L.Height);
    // The last byte a plane's reads take (and the 4-byte word holding it)
    // within the image.
    const auto fits = [&](int Plane, uint64_t Add, uint64_t Rows, uint64_t LastX) {
        // A zero or negative stride is refused before the casts to unsigned, where a negative one
        // would turn into a huge pitch.
        if (L.Stride[Plane] <= 0) return false;
        // For 4 rows of 4 bytes with stride 8 and offset 0 the last byte is 3 * 8 + 3 = 27. The
        // word holding it spans bytes 24 to 27, so the buffer must have at least 28 bytes.
        const uint64_t Last = uint64_t(L.Offset[Plane]) + Add + (Rows - 1) * uint64_t(L.Stride[Plane]) + LastX;
        return Last < Bytes && (Last & ~uint64_t(3)) + 4 <= Image.Buffer->SizeInBytes() && Last <= UINT32_MAX;
    };
    // Odd sizes round up: with H = 5 and Shift = 1 there are (4 >> 1) + 1 = 3 chroma rows, and
    // with W = 5 in NV12 the last U lies at byte (4 >> 1) * 2 = 4, its V at 5.
    const uint64_t ChromaRows = ((H - 1) >> Shift) + 1, ChromaLastX = ((W - 1) >> Shift) * Step;
    if (!fits(0, 0, H, W - 1) || !fits(U, 0, ChromaRows, ChromaLastX) || !fits(V, VAdd, ChromaRows, ChromaLastX))
        return false;
    C.iWidthIn = L.Width;
    C.iHeightIn = L.Height;
    // The narrowing is lossless: fits has bounded the last byte of the plane, and with it the
    // offset, by UINT32_MAX.
    C.LumaOffset = uint32_t(L.Offset[0]);
    C.LumaPitch = uint32_t(L.Stride[0]);
    C.UOffset = uint32_t(L.Offset[U]);
    C.UPitch = uint32_t(L.Stride[U]);
    C.VOffset = uint32_t(L.Offset[V] + VAdd);
    C.VPitch = uint32_t(L.Stride[V]);
    C.ChromaShiftX = C.ChromaShiftY = Shift;
    C.ChromaStep = Step;
    return true;
}

// Called at the start of each Record; with the same device it returns at once. Another device
// resets everything first, because textures and pipelines of the old one cannot be used with it.
HRESULT TQMX_VideoSourceRenderer::EnsureDeviceObjects(TGpuDevice* Device) {
    if (FDevice == Device && FRootSignature && FViews) return S_OK;
    Reset();
    // Four views of one register each (first, second, their chroma views)
    // rather than one array of four.
    TGpuDescriptorRange Views[4];
    // Registers t0 to t3, in the order in which Record and ConversionViews write their four
    // descriptors.
    for (uint32_t i = 0; i < 4; ++i) {
        Views[i].RangeType = TGpuDescriptorRangeType::Srv;
        Views[i].NumDescriptors = 1;
        Views[i].BaseShaderRegister = i;
    }
    TGpuRootParameter Params[3];
    Params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    // The size is counted in 32-bit values, the unit of root constants.
    Params[0].Num32BitValues = sizeof(TQMX_Renderer_ConstantBuffer_VideoRenderer) / 4;
    Params[1].ParameterType = TGpuRootParameterType::DescriptorTable;
    Params[1].NumDescriptorRanges = 4;
    Params[1].pDescriptorRanges = Views;
    // The upload buffer of a frame read as decoded (t4).
    Params[2].ParameterType = TGpuRootParameterType::Srv;
    Params[2].ShaderRegister = 4;
    // The frames are sampled with the GPU's bilinear filter (s0); the
    // conversion pixel for pixel reads texel centres with the point
    // filter (s1).
    TGpuStaticSamplerDesc Samplers[2];
    Samplers[0].Filter = TGpuFilter::MinMagLinearMipPoint;
    Samplers[0].MaxLOD = 0;
    Samplers[1].Filter = TGpuFilter::MinMagMipPoint;
    Samplers[1].MaxLOD = 0;
    Samplers[1].ShaderRegister = 1;
    TGpuRootSignatureDesc RS;
    RS.NumParameters = 3;
    RS.pParameters = Params;
    RS.NumStaticSamplers = 2;
    RS.pStaticSamplers = Samplers;
    HRESULT hr = Device->CreateRootSignature(RS, FRootSignature);
    if (Failed(hr)) return hr;
    TGpuDescriptorHeapDesc Heap;
    Heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    // Descriptors 0 to 7 are the views of the destination draws, four for each of two eyes. 8 to
    // 23 are the conversions' views, four for each of four slots, which keeps a conversion from
    // overwriting the views of a draw in the same list.
    Heap.NumDescriptors = 8 + 4 * 4;
    Heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    hr = Device->CreateDescriptorHeap(Heap, FViews);
    if (Failed(hr)) return hr;
    // Set after the last step that can fail, so a failure halfway makes the next call start again
    // from Reset.
    FDevice = Device;
    // On a software adapter the three shortcuts are on by default: one draw that converts and
    // blends, reads from the upload buffer, and compute passes. FFrameBufferReads and
    // FComputeFrames override the latter two when they are not negative.
    FConvertAndBlend = FReadsFrameBuffers = FComputes = Device->GetAdapterDesc().IsSoftware;
    return S_OK;
}

// Returns a cached pipeline or makes one; null means that creation failed, and since a failure is
// not cached the next call tries again. FPipelines owns the state, so the pointer stays good until
// Reset.
TGpuPipelineState* TQMX_VideoSourceRenderer::Pipeline(TGpuDevice* Device, TGpuFormat Format, bool PixelForPixel,
                                                      bool ColourFrames, TGpuFormat BlendFormat, bool FrameBuffer) {
    // Options that cannot apply are cleared before the search, so that equivalent requests share
    // one entry: a filtered draw neither blends into a second target nor reads the upload buffer.
    if (!PixelForPixel) BlendFormat = GPU_FORMAT_UNKNOWN;
    const bool Blends = BlendFormat != GPU_FORMAT_UNKNOWN;
    FrameBuffer = FrameBuffer && PixelForPixel;
    // The colour shader applies to a plain pixel-for-pixel draw; the blending and buffer-reading
    // shaders take precedence over it.
    ColourFrames = ColourFrames && PixelForPixel && !Blends && !FrameBuffer;
    for (const TPipeline& P : FPipelines)
        if (P.Format == Format && P.PixelForPixel == PixelForPixel && P.ColourFrames == ColourFrames &&
            P.BlendFormat == BlendFormat && P.FrameBuffer == FrameBuffer)
            return P.State.get();
    TGpuGraphicsPipelineStateDesc P;
    P.pRootSignature = FRootSignature.get();
    P.VS = TGpuShaderBytecode{QMX_SPV_VideoSource_VS, sizeof(QMX_SPV_VideoSource_VS)};
    P.PS = Blends && FrameBuffer ? TGpuShaderBytecode{QMX_SPV_VideoConvertBlendFrameBuffer_PS,
                                                      sizeof(QMX_SPV_VideoConvertBlendFrameBuffer_PS)}
           : Blends ? TGpuShaderBytecode{QMX_SPV_VideoConvertBlend_PS, sizeof(QMX_SPV_VideoConvertBlend_PS)}
           : FrameBuffer
               ? TGpuShaderBytecode{QMX_SPV_VideoConvertFrameBuffer_PS, sizeof(QMX_SPV_VideoConvertFrameBuffer_PS)}
           : ColourFrames  ? TGpuShaderBytecode{QMX_SPV_VideoConvertColour_PS, sizeof(QMX_SPV_VideoConvertColour_PS)}
           : PixelForPixel ? TGpuShaderBytecode{QMX_SPV_VideoConvert_PS, sizeof(QMX_SPV_VideoConvert_PS)}
                           : TGpuShaderBytecode{QMX_SPV_VideoSource_PS, sizeof(QMX_SPV_VideoSource_PS)};
    // A blending pipeline writes the RGBA copy to target 0 and the blended picture to target 1,
    // the order in which DrawQuad binds them.
    P.NumRenderTargets = Blends ? 2 : 1;
    P.RTVFormats[0] = Format;
    P.RTVFormats[1] = BlendFormat;
    TGpuPipelineStatePtr State;
    if (Failed(Device->CreateGraphicsPipelineState(P, State))) return nullptr;
    State->SetName(std::string(FrameBuffer ? "FrameBuffer" : "") +
                   (Blends          ? "VideoConvertBlend["
                    : ColourFrames  ? "VideoConvertColour["
                    : PixelForPixel ? "VideoConvert["
                                    : "VideoSource[") +
                   std::to_string(int(Format)) + (Blends ? "," + std::to_string(int(BlendFormat)) : "") + "]");
    FPipelines.push_back({Format, PixelForPixel, ColourFrames, BlendFormat, FrameBuffer, State});
    return State.get();
}

// Serial 0 matches no frame, so the next frames are uploaded and converted anew, while the
// textures themselves stay for reuse.
void TQMX_VideoSourceRenderer::ForgetFrames() {
    for (auto& R : FRecords) R.Serial = R.ConvertedSerial = 0;
    FBufferCopy.Serial = 0;
}

// Eye 0 has slots 0 and 1, eye 1 has 2 and 3. Held tells whether the returned slot already has the
// frame; otherwise it is the slot to overwrite, which the caller must then fill. Avoid is a slot
// not to be touched, or -1.
int TQMX_VideoSourceRenderer::FrameSlot(int Eye, uint64_t Serial, int Avoid, bool& Held) const {
    Held = false;
    const int Base = 2 * Eye;
    // A frame read from its upload buffer counts as held without a texture, which is why a slot
    // with Uploaded false passes. One marked uploaded must still have its texture.
    if (Serial != 0)
        for (int s = Base; s < Base + 2; ++s)
            if (s != Avoid && FRecords[s].Serial == Serial && (FRecords[s].Texture || !FRecords[s].Uploaded)) {
                Held = true;
                return s;
            }
    // With Avoid = 2 for eye 1 the answer is 3; with Avoid = -1 it is 2.
    return Avoid == Base ? Base + 1 : Base;
}

// Leaves the slot with a texture of the shape this layout needs. The same format and size keep the
// texture, the RGBA copy and the serials; otherwise the slot starts empty.
HRESULT TQMX_VideoSourceRenderer::EnsureRecord(TGpuDevice* Device, int Slot, const TQMX_VideoFrameLayout& Layout,
                                               int Method) {
    const TVideoRecordShape S = videoRecordShape(Layout, Method);
    if (S.Format == GPU_FORMAT_UNKNOWN || S.Width == 0 || S.Height == 0) return E_INVALIDARG;
    TRecordTexture& R = FRecords[Slot];
    if (R.Texture && R.Desc.Format == S.Format && R.Desc.Width == S.Width && R.Desc.Height == S.Height) return S_OK;
    // Commands already recorded may still name the old textures, so a reference to each is kept
    // instead of freeing them here.
    if (R.Texture) FRetired.push_back(R.Texture);
    if (R.Converted) FRetired.push_back(R.Converted);
    // Clears the serials along with the textures, so the slot cannot claim a frame whose pixels
    // went with them.
    R = TRecordTexture();
    TGpuHeapProperties Heap;
    const TGpuResourceDesc D = TGpuResourceDesc::Tex2D(S.Format, S.Width, S.Height);
    const HRESULT hr =
        Device->CreateCommittedResource(Heap, 0, D, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, R.Texture);
    if (Failed(hr)) return hr;
    R.Texture->SetName("VideoFrameRecord");
    R.Desc = D;
    return S_OK;
}

// Records the copy of the planes from the upload buffer into the slot's texture. The slot's
// serials are left at 0: the caller sets them once this has succeeded.
HRESULT TQMX_VideoSourceRenderer::RecordUpload(TGpuDevice* Device, TGpuGraphicsCommandList* List, int Slot,
                                               const TQMX_VideoUploadImage& Upload, const TQMX_VideoFrameLayout& L,
                                               int Method) {
    if (!Upload.Buffer) return E_POINTER;
    HRESULT hr = EnsureRecord(Device, Slot, L, Method);
    if (Failed(hr)) return hr;
    const TVideoRecordShape S = videoRecordShape(L, Method);
    TRecordTexture& R = FRecords[Slot];
    // Cleared before the checks below, so that a refused upload leaves a slot that claims no
    // frame.
    R.Serial = R.ConvertedSerial = 0;
    R.Uploaded = false;
    struct TCopy {
        uint32_t Subresource, X, Y;
        TGpuPlacedSubresourceFootprint Fp;
        uint64_t RowBytes;
    };
    std::vector<TCopy> Copies;
    if (S.Subresources) {
        for (int p = 0; p < 2; ++p) {
            TCopy C{uint32_t(p), 0, 0, {}, 0};
            uint32_t Rows = 0;
            // Asks for the format, the rows and the bytes in a row of each plane of the planar
            // texture. The offset and pitch it gives are replaced below by those of the upload.
            Device->GetCopyableFootprints(R.Desc, uint32_t(p), 1, 0, &C.Fp, &Rows, &C.RowBytes, nullptr);
            Copies.push_back(C);
        }
    } else {
        for (const auto& P : S.Planes) {
            // The planes share subresource 0 and are told apart by their X and Y in the texture.
            TCopy C{0, P.X, P.Y, {}, uint64_t(P.Width) * GpuFormatBytesPerPixel(P.Format)};
            C.Fp.Footprint = {P.Format, P.Width, P.Height, 1, 0};
            Copies.push_back(C);
        }
    }
    // Each copy takes its own plane of the layout, so a layout with fewer planes than copies would
    // read offsets that were not filled for it.
    if (int(Copies.size()) > L.Planes) return E_INVALIDARG;
    for (size_t p = 0; p < Copies.size(); ++p) {
        TCopy& C = Copies[p];
        C.Fp.Offset = L.Offset[p];
        C.Fp.Footprint.RowPitch = uint32_t(L.Stride[p]);
        const uint64_t Rows = C.Fp.Footprint.Height;
        // The last row needs its own bytes and not a full pitch: 3 rows of 100 bytes at pitch 256
        // need 2 * 256 + 100 = 612 bytes.
        if (Rows == 0 || uint64_t(C.Fp.Footprint.RowPitch) < C.RowBytes ||
            C.Fp.Offset + uint64_t(C.Fp.Footprint.RowPitch) * (Rows - 1) + C.RowBytes > Upload.Size)
            return E_INVALIDARG;
    }
    // Recorded after every plane has passed, so a refusal leaves neither a half-copied texture nor
    // an unmatched barrier in the list.
    videoSourceBarrier(List, R.Texture.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_COPY_DEST);
    for (const TCopy& C : Copies) {
        TGpuTextureCopyLocation Src, Dst;
        Src.pResource = Upload.Buffer.get();
        Src.Type = TGpuTextureCopyType::PlacedFootprint;
        Src.PlacedFootprint = C.Fp;
        Dst.pResource = R.Texture.get();
        Dst.SubresourceIndex = C.Subresource;
        List->CopyTextureRegion(&Dst, C.X, C.Y, 0, &Src, nullptr);
    }
    videoSourceBarrier(List, R.Texture.get(), GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    R.Uploaded = true;
    ++FFramesUploaded;
    return S_OK;
}

// Fills the slot's RGBA copy from its frame texture, or straight from the upload buffer when
// Planes is given. The caller marks the copy valid by setting ConvertedSerial and ConvertedFlip.
HRESULT TQMX_VideoSourceRenderer::RecordConversion(TGpuDevice* Device, TGpuGraphicsCommandList* List, int Slot,
                                                   const TQMX_VideoFrameLayout& L, int Method,
                                                   TGpuCpuDescriptorHandle Rtv, TGpuFormat Format, uint32_t W,
                                                   uint32_t H, bool FlipVertical, const TQMX_VideoUploadImage* Planes,
                                                   const TFrameBufferConstants* Read) {
    TRecordTexture& R = FRecords[Slot];
    // Of the picture's size: converted texel by texel; of another size
    // (the destinations'): its planes filtered, as a single frame is drawn
    // into a destination.
    const bool Filtered = W != uint32_t(L.Width) || H != uint32_t(L.Height);
    // The shader that reads the buffer works texel by texel and takes its constants from Read, so
    // it can neither change the size nor do without them.
    if (Planes && (Filtered || !Read)) return E_INVALIDARG;
    const HRESULT hr = EnsureConverted(Device, Slot, Format, W, H);
    if (Failed(hr)) return hr;
    TGpuPipelineState* State = Pipeline(Device, Format, !Filtered, false, GPU_FORMAT_UNKNOWN, Planes != nullptr);
    if (!State) return E_FAIL;
    ConversionViews(Device, Slot);
    const TQMX_Renderer_ConstantBuffer_VideoRenderer C = ConversionConstants(Slot, L, Method, Filtered, FlipVertical);
    // The first view, 8 + 4 * Slot, is the block that ConversionViews has just written for this
    // slot.
    DrawQuad(Device, List, R.Converted.get(), Rtv, State, uint32_t(8 + 4 * Slot), Planes ? (const void*)Read : &C,
             nullptr, {}, Planes ? Planes->Buffer.get() : nullptr);
    return S_OK;
}

// Keeps a copy of the right size and format together with its contents, otherwise puts an empty
// one in its place. ConvertedSerial is not touched, so a caller that gets a new texture must draw
// into it before relying on the serial.
HRESULT TQMX_VideoSourceRenderer::EnsureConverted(TGpuDevice* Device, int Slot, TGpuFormat Format, uint32_t W,
                                                  uint32_t H) {
    TRecordTexture& R = FRecords[Slot];
    if (R.Converted) {
        const TGpuResourceDesc D = R.Converted->GetDesc();
        if (D.Width != W || D.Height != H || D.Format != Format) {
            FRetired.push_back(R.Converted);
            R.Converted.reset();
        }
    }
    if (!R.Converted) {
        TGpuHeapProperties Heap;
        const TGpuResourceDesc D = TGpuResourceDesc::Tex2D(Format, W, H, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        const HRESULT hr =
            Device->CreateCommittedResource(Heap, 0, D, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, R.Converted);
        if (Failed(hr)) return hr;
        R.Converted->SetName("VideoFrameConverted");
    }
    return S_OK;
}

// Writes the four descriptors of a slot's conversion. Without Second they show the slot's frame
// texture; with it, views 1 and 3 show Second, so that one draw can read a new frame and the
// earlier frame's copy.
void TQMX_VideoSourceRenderer::ConversionViews(TGpuDevice* Device, int Slot, TGpuResource* Second) {
    const uint32_t SrvStep = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    TGpuCpuDescriptorHandle Base = FViews->GetCPUDescriptorHandleForHeapStart();
    // Slot 2 starts at descriptor 16 and ends at 19.
    Base.ptr += size_t(8 + 4 * Slot) * SrvStep;
    for (int v = 0; v < 4; ++v) {
        TGpuCpuDescriptorHandle V = Base;
        V.ptr += size_t(v) * SrvStep;
        Device->CreateShaderResourceView(Second && v % 2 == 1 ? Second : FRecords[Slot].Texture.get(), nullptr, V);
    }
}

// The In sizes are the picture's and the Tex sizes the texture's: a 1920 wide frame of method 1
// has iWidthIn = 1920 and iWidthTex = 960. The blend factors are not set here; the draw that also
// blends fills them in itself.
TQMX_Renderer_ConstantBuffer_VideoRenderer TQMX_VideoSourceRenderer::ConversionConstants(int Slot,
                                                                                         const TQMX_VideoFrameLayout& L,
                                                                                         int Method, bool Filtered,
                                                                                         bool FlipVertical) const {
    const TRecordTexture& R = FRecords[Slot];
    TQMX_Renderer_ConstantBuffer_VideoRenderer C;
    C.iWidthIn = L.Width;
    C.iHeightIn = L.Height;
    C.iWidthTex = int32_t(R.Desc.Width);
    C.iHeightTex = int32_t(R.Desc.Height);
    C.fOnePixelXFactor = 1.0f / float(R.Desc.Width);
    C.fOnePixelYFactor = 1.0f / float(R.Desc.Height);
    C.iMethod = Method;
    // The filtered copy is the frame as the destinations show it.
    if (Filtered) C.bFlipVertical = FlipVertical ? -1 : 0;
    return C;
}

// Draws one quad over the whole of Target, and over Second with it when given. Targets must come
// in the pixel shader resource state and leave in it. C must point to at least 16 32-bit values,
// either the renderer's constants or those of a buffer read, to suit State.
void TQMX_VideoSourceRenderer::DrawQuad(TGpuDevice* Device, TGpuGraphicsCommandList* List, TGpuResource* Target,
                                        TGpuCpuDescriptorHandle Rtv, TGpuPipelineState* State, uint32_t FirstView,
                                        const void* C, TGpuResource* Second, TGpuCpuDescriptorHandle SecondRtv,
                                        TGpuResource* Planes) {
    const TGpuResourceDesc D = Target->GetDesc();
    Device->CreateRenderTargetView(Target, nullptr, Rtv);
    videoSourceBarrier(List, Target, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_RENDER_TARGET);
    if (Second) {
        Device->CreateRenderTargetView(Second, nullptr, SecondRtv);
        videoSourceBarrier(List, Second, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_RENDER_TARGET);
    }
    // The quad writes every pixel of the targets (nothing blends into
    // them), so no clear goes before it.
    const TGpuCpuDescriptorHandle Rtvs[2] = {Rtv, SecondRtv};
    // Without Second the other handle in the array is empty and the count of 1 keeps it from being
    // read.
    List->OMSetRenderTargets(Second ? 2 : 1, Rtvs, false, nullptr);
    const TGpuViewport Viewport{0, 0, float(D.Width), float(D.Height), 0, 1};
    const TGpuRect Scissor{0, 0, int32_t(D.Width), int32_t(D.Height)};
    List->RSSetViewports(1, &Viewport);
    List->RSSetScissorRects(1, &Scissor);
    List->SetPipelineState(State);
    // Setting a root signature drops the earlier root arguments, so it goes before the table, the
    // constants and the buffer address set below.
    List->SetGraphicsRootSignature(FRootSignature.get());
    TGpuDescriptorHeap* Heaps[] = {FViews.get()};
    // The heap must be bound before the table, whose handle points into it.
    List->SetDescriptorHeaps(1, Heaps);
    TGpuGpuDescriptorHandle Table = FViews->GetGPUDescriptorHandleForHeapStart();
    Table.ptr += uint64_t(FirstView) * Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    List->SetGraphicsRootDescriptorTable(1, Table);
    List->SetGraphicsRoot32BitConstants(0, 16, C, 0);
    // Left unset for a draw from textures; the pipelines chosen without FrameBuffer do not read
    // this parameter.
    if (Planes) List->SetGraphicsRootShaderResourceView(2, Planes->GetGPUVirtualAddress());
    List->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    // No vertex buffer is bound: the vertex shader makes the four corners of the strip by itself.
    List->DrawInstanced(4, 1, 0, 0);
    ++FDraws;
    videoSourceBarrier(List, Target, GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    if (Second)
        videoSourceBarrier(List, Second, GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// Copies subresource 0 as it is, without scaling or conversion. Both textures must have the same
// size and format and one sample, which Record makes sure of before it chooses this way.
void TQMX_VideoSourceRenderer::CopyInto(TGpuGraphicsCommandList* List, TGpuResource* Copy, TGpuResource* Target) {
    videoSourceBarrier(List, Copy, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_COPY_SOURCE);
    videoSourceBarrier(List, Target, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_COPY_DEST);
    TGpuTextureCopyLocation Src, Dst;
    Src.pResource = Copy;
    Src.SubresourceIndex = 0;
    Dst.pResource = Target;
    Dst.SubresourceIndex = 0;
    List->CopyTextureRegion(&Dst, 0, 0, 0, &Src, nullptr);
    videoSourceBarrier(List, Target, GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    videoSourceBarrier(List, Copy, GPU_RESOURCE_STATE_COPY_SOURCE, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// Any object left out by an earlier failure makes the next call build the set again. On failure
// RecordComputed returns false and the frame is drawn by the graphics path instead.
HRESULT TQMX_VideoSourceRenderer::EnsureComputeObjects(TGpuDevice* Device) {
    if (FComputeSignature && FComputeStates[cpConvert] && FComputeStates[cpConvertBlend] && FComputeStates[cpBlend])
        return S_OK;
    // Constants, the two buffers read (t0, t1), the two written (u0, u1).
    TGpuRootParameter Params[5];
    Params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    Params[0].Num32BitValues = sizeof(TComputeConstants) / 4;
    for (uint32_t i = 0; i < 4; ++i) {
        Params[1 + i].ParameterType = i < 2 ? TGpuRootParameterType::Srv : TGpuRootParameterType::Uav;
        // i = 0 to 3 gives t0, t1, u0, u1, matching the order of Views in DispatchPass.
        Params[1 + i].ShaderRegister = i % 2;
    }
    TGpuRootSignatureDesc RS;
    RS.NumParameters = 5;
    RS.pParameters = Params;
    HRESULT hr = Device->CreateRootSignature(RS, FComputeSignature);
    if (Failed(hr)) return hr;
    // The index is the pass number: the order here and in Names must follow cpConvert,
    // cpConvertBlend and cpBlend, which index FComputeStates.
    const TGpuShaderBytecode Code[3] = {
        {QMX_SPV_VideoComputeConvert_CS, sizeof(QMX_SPV_VideoComputeConvert_CS)},
        {QMX_SPV_VideoComputeConvertBlend_CS, sizeof(QMX_SPV_VideoComputeConvertBlend_CS)},
        {QMX_SPV_VideoComputeBlend_CS, sizeof(QMX_SPV_VideoComputeBlend_CS)}};
    const char* Names[3] = {"VideoComputeConvert", "VideoComputeConvertBlend", "VideoComputeBlend"};
    for (int p = 0; p < 3; ++p) {
        TGpuComputePipelineStateDesc C;
        C.pRootSignature = FComputeSignature.get();
        C.CS = Code[p];
        hr = Device->CreateComputePipelineState(C, FComputeStates[p]);
        if (Failed(hr)) return hr;
        FComputeStates[p]->SetName(Names[p]);
    }
    return S_OK;
}

// Grows the buffer and never shrinks it: a smaller picture reuses the larger one. A new buffer has
// none of the old contents, so a caller must be about to write it whole.
HRESULT TQMX_VideoSourceRenderer::EnsureBuffer(TGpuDevice* Device, TGpuResourcePtr& Buffer, uint64_t Bytes) {
    if (Buffer && Buffer->SizeInBytes() >= Bytes) return S_OK;
    // The move leaves Buffer empty, so after a failed creation no stale buffer stays behind.
    if (Buffer) FRetired.push_back(std::move(Buffer));
    TGpuHeapProperties Heap;
    const HRESULT hr = Device->CreateCommittedResource(Heap, 0, TGpuResourceDesc::Buffer(Bytes),
                                                       GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, Buffer);
    if (!Failed(hr)) Buffer->SetName("VideoFrameBuffer");
    return hr;
}

// Records one compute pass. A picture of 1920 by 1080 takes 480 threads a row, rounded up to 8
// groups across, and 1080 rows of groups down. Source must not be null, since it also stands in
// for an unused view.
void TQMX_VideoSourceRenderer::DispatchPass(TGpuGraphicsCommandList* List, TComputePass Pass,
                                            const TComputeConstants& C, TGpuResource* Source, TGpuResource* Other,
                                            TGpuResource* Copy, TGpuResource* Picture) {
    // What earlier passes and copies (of this list or an earlier one) did
    // with the buffers is done first.
    List->UAVBarrier(nullptr);
    List->SetPipelineState(FComputeStates[Pass].get());
    List->SetComputeRootSignature(FComputeSignature.get());
    List->SetComputeRoot32BitConstants(0, sizeof(C) / 4, &C, 0);
    // A pass binds what it reads and writes; the others get a buffer it
    // does not touch.
    TGpuResource* Views[4] = {Source, Other, Copy, Picture};
    for (int v = 0; v < 4; ++v) {
        TGpuResource* R = Views[v] ? Views[v] : Source;
        if (v < 2)
            List->SetComputeRootShaderResourceView(uint32_t(1 + v), R->GetGPUVirtualAddress());
        else
            List->SetComputeRootUnorderedAccessView(uint32_t(1 + v), R->GetGPUVirtualAddress());
    }
    // Four pixels a thread, 64 threads a group, a row of groups a picture row.
    List->Dispatch((((C.Width + 3) / 4) + 63) / 64, C.Height, 1);
    ++FDraws;
}

// False means that this path does not fit and nothing was recorded, so the caller draws instead.
// True means the picture was dealt with here, with success or failure in Result. The checks that
// can decline therefore come before the first dispatch.
bool TQMX_VideoSourceRenderer::RecordComputed(TGpuDevice* Device, TGpuGraphicsCommandList* List,
                                              const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                                              const TQMX_VideoDrawParams& Params,
                                              const std::vector<TGpuResourcePtr> (&Destinations)[2], HRESULT& Result) {
    const bool Computes = FComputeFrames < 0 ? FComputes : FComputeFrames > 0;
    const float Master = Params.MasterBlendFactor;
    // The test is written as a negation so that a NaN factor is declined too. Outside 0 to 1 the
    // fixed-point weights below would not work.
    if (!Computes || Params.Stereo != s3DMono || !Destinations[1].empty() || !(Master >= 0.0f && Master <= 1.0f))
        return false;
    const uint32_t W = uint32_t(First.Layout.Width), H = uint32_t(First.Layout.Height);
    // A row of thread groups a picture row: as many as a dispatch may have.
    if (H > 65535) return false;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    // The result is copied from a buffer, which can neither scale nor convert, so the destinations
    // must have the picture's size, one sample and one common format. With null entries alone the
    // format stays unknown and the path is declined below.
    for (const TGpuResourcePtr& Dest : Destinations[0]) {
        if (!Dest) continue;
        const TGpuResourceDesc D = Dest->GetDesc();
        if (D.Width != W || D.Height != H || D.SampleDesc.Count > 1 || D.DepthOrArraySize > 1 ||
            (Format != GPU_FORMAT_UNKNOWN && D.Format != Format))
            return false;
        Format = D.Format;
    }
    if (Format != GPU_FORMAT_R8G8B8A8_UNORM && Format != GPU_FORMAT_B8G8R8A8_UNORM) return false;
    const bool Bgra = Format == GPU_FORMAT_B8G8R8A8_UNORM;
    const int Method = First.Layout.ColourMethod;
    // One RGBA copy is held: the frame drawn alone, or the later frame of
    // a pair (the earlier frame of the next pair), converted into it in
    // place of the earlier one by the pass that blends the two. The other
    // frame of a pair is converted into the picture alone.
    TBufferCopy& Copy = FBufferCopy;
    // Size, channel order and flip are baked into the copy, so a change of any of them makes it
    // useless even for the same frame. Serial 0 never counts as held.
    const auto holds = [&](const TQMX_VideoFrameToDraw* Frame) {
        return Frame && Copy.Buffer && Frame->Serial != 0 && Copy.Serial == Frame->Serial && Copy.Width == W &&
               Copy.Height == H && Copy.Bgra == Bgra && Copy.Flip == Params.FlipVertical;
    };
    // There is one copy, so at most one of the two flags is set; the later frame is asked first.
    const bool HeldSecond = holds(Second), HeldFirst = !HeldSecond && holds(&First);
    TFrameBufferConstants Read[2];
    if (!HeldFirst && !HeldSecond && !FrameBufferConstants(First.Layout, Method, *First.Images[0], Read[0]))
        return false;
    // With the later frame held, the earlier one is still converted and needs readable planes.
    if (Second && HeldSecond && !FrameBufferConstants(First.Layout, Method, *First.Images[0], Read[0])) return false;
    if (Second && !HeldSecond && !FrameBufferConstants(Second->Layout, Method, *Second->Images[0], Read[1]))
        return false;
    if (Failed(EnsureComputeObjects(Device))) return false;
    // The weights of the two frames (16 fraction bits; together the master
    // factor), the earlier first.
    constexpr double cOne = 65536.0;
    const float Blend = Second ? std::clamp(Params.BlendFactor, 0.0f, 1.0f) : 1.0f;
    // For Master 0.5 and Blend 0.25 the total is 32768, the first weight 8192 and the second
    // 24576. Taking the second as the remainder keeps the sum exact, where rounding both could
    // shift the brightness by a step.
    const uint32_t Total = uint32_t(std::lround(double(Master) * cOne));
    const uint32_t WeightFirst = std::min(Total, uint32_t(std::lround(double(Blend) * double(Master) * cOne)));
    const uint32_t WeightSecond = Total - WeightFirst;
    // A single frame at full weight needs no blend: its copy goes to the destinations directly.
    const bool Blends = Second || Total != uint32_t(cOne);
    const uint64_t Bytes = uint64_t(W) * H * 4;
    Result = S_OK;
    // A held copy already has this size and must keep its contents, so the buffer is left alone in
    // that case.
    if (!HeldFirst && !HeldSecond) Result = EnsureBuffer(Device, Copy.Buffer, Bytes);
    if (!Failed(Result) && Blends) Result = EnsureBuffer(Device, FBlended, Bytes);
    if (Failed(Result)) return true;
    TComputeConstants Base;
    Base.Width = W;
    Base.Height = H;
    // Bit 0 asks for BGRA order, bit 1 for a vertical flip.
    Base.Flags = (Bgra ? 1u : 0u) | (Params.FlipVertical ? 2u : 0u);
    // A frame converted (blended with the held copy by the same pass when
    // Flags ask: the copy kept, or replaced by the converted frame).
    const auto convert = [&](int f, const TQMX_VideoFrameToDraw& Frame, TComputePass Pass, uint32_t Flags,
                             uint32_t OwnWeight, uint32_t OtherWeight) {
        TComputeConstants C = Base;
        const TFrameBufferConstants& R = Read[f];
        C.Flags |= Flags;
        C.LumaOffset = R.LumaOffset, C.LumaPitch = R.LumaPitch;
        C.UOffset = R.UOffset, C.UPitch = R.UPitch, C.VOffset = R.VOffset, C.VPitch = R.VPitch;
        C.ChromaShiftX = R.ChromaShiftX, C.ChromaShiftY = R.ChromaShiftY, C.ChromaStep = R.ChromaStep;
        C.WeightA = OwnWeight;
        C.WeightB = OtherWeight;
        // When the copy is kept it is an input and the result goes to FBlended alone. Otherwise
        // the copy is the output and takes this frame's identity below.
        const bool KeepsCopy = (Flags & cKeepCopy) != 0;
        DispatchPass(List, Pass, C, Frame.Images[0]->Buffer.get(), KeepsCopy ? Copy.Buffer.get() : nullptr,
                     KeepsCopy ? FBlended.get() : Copy.Buffer.get(), Pass == cpConvertBlend ? FBlended.get() : nullptr);
        // Marked as held while recording: later calls rely on this list being executed before
        // theirs.
        if (!KeepsCopy) Copy = {Copy.Buffer, Frame.Serial, W, H, Bgra, Params.FlipVertical};
        ++FFramesUploaded;
    };
    // Pair A, B from nothing: A is converted into the copy, then B is blended with it and replaces
    // it. The same pair again finds B held and converts A into the picture. The next pair B, C
    // finds B held as its first frame and converts C alone.
    if (!Second) {
        if (!HeldFirst) convert(0, First, cpConvert, 0, uint32_t(cOne), 0);
    } else if (HeldSecond) {
        // The earlier frame into the picture, blended with the later one's copy.
        convert(0, First, cpConvertBlend, cKeepCopy, WeightFirst, WeightSecond);
    } else {
        // Converted at full weight, because the copy holds the plain frame; the weights are
        // applied by the pass that blends.
        if (!HeldFirst) convert(0, First, cpConvert, 0, uint32_t(cOne), 0);
        convert(1, *Second, cpConvertBlend, cBlendInPlace, WeightSecond, WeightFirst);
    }
    if (Blends && !Second) {
        // One frame weighted: the blend alone.
        TComputeConstants C = Base;
        // The copy is bound as both inputs and the second one weighs 0, so the result is the frame
        // scaled by the master factor.
        C.WeightA = Total;
        C.WeightB = 0;
        DispatchPass(List, cpBlend, C, Copy.Buffer.get(), Copy.Buffer.get(), nullptr, FBlended.get());
    }
    // The picture into every destination.
    List->UAVBarrier(nullptr);
    TGpuTextureCopyLocation Src;
    // Without a blend FBlended may be absent or hold an older picture, so the copy itself is the
    // source.
    Src.pResource = Blends ? FBlended.get() : Copy.Buffer.get();
    Src.Type = TGpuTextureCopyType::PlacedFootprint;
    Src.PlacedFootprint.Offset = 0;
    // Rows are packed without padding, which matches the W * H * 4 bytes asked for above.
    Src.PlacedFootprint.Footprint = {Format, W, H, 1, W * 4};
    for (const TGpuResourcePtr& Dest : Destinations[0]) {
        if (!Dest) continue;
        videoSourceBarrier(List, Dest.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, GPU_RESOURCE_STATE_COPY_DEST);
        TGpuTextureCopyLocation Dst;
        Dst.pResource = Dest.get();
        Dst.SubresourceIndex = 0;
        List->CopyTextureRegion(&Dst, 0, 0, 0, &Src, nullptr);
        videoSourceBarrier(List, Dest.get(), GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    }
    // Leaves the same kind of record of the last picture as Record does after its draws, with the
    // sizes of the picture for the texture too, since no frame texture is involved.
    TQMX_Renderer_ConstantBuffer_VideoRenderer& L = FLast;
    L = TQMX_Renderer_ConstantBuffer_VideoRenderer();
    L.fMasterBlendFactor = Master;
    L.fBlendFactor = Blend;
    L.iWidthIn = L.iWidthTex = int32_t(W);
    L.iHeightIn = L.iHeightTex = int32_t(H);
    L.fOnePixelXFactor = 1.0f / float(W);
    L.fOnePixelYFactor = 1.0f / float(H);
    L.iMethod = Method;
    L.bFlipVertical = Params.FlipVertical ? -1 : 0;
    return true;
}

// Record calls this after a computed picture and sets the count back to 0 when it draws, so a
// mixture of the two keeps the textures. Above the threshold it runs on each call but finds the
// slots already empty.
void TQMX_VideoSourceRenderer::RetireDrawnFramesAfterComputing() {
    // Once the compute passes have taken the frames for a while, the frame
    // textures and RGBA copies of the draws before them (the first frames of
    // a start, a destination of another size) hold nothing the passes read:
    // they go, and are made again should the draws come back.
    if (++FComputedInARow < cComputedBeforeRetiring) return;
    for (TRecordTexture& R : FRecords) {
        if (R.Texture) FRetired.push_back(std::move(R.Texture));
        if (R.Converted) FRetired.push_back(std::move(R.Converted));
        R = TRecordTexture();
    }
}

// Plans and records one picture. Rtvs receives a new descriptor heap on the graphics path alone;
// the compute path leaves it as it was. S_FALSE means there were no destinations and nothing was
// recorded. Textures and serials are updated while recording, so lists must be executed in the
// order they were recorded.
HRESULT TQMX_VideoSourceRenderer::Record(TGpuDevice* Device, TGpuGraphicsCommandList* List,
                                         const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                                         const TQMX_VideoDrawParams& Params,
                                         const std::vector<TGpuResourcePtr> (&Destinations)[2],
                                         TGpuDescriptorHeapPtr& Rtvs) {
    if (!Device || !List || !First.Images[0]) return E_POINTER;
    const int Method = First.Layout.ColourMethod;
    if (!VideoFrameDrawable(First.Layout)) return VFW_E_TYPE_NOT_ACCEPTED_VR;
    // One method and one picture size serve both frames in everything below. A second frame that
    // differs, for instance just after a change of format, is dropped and the first is drawn
    // alone.
    if (Second && (!Second->Images[0] || Second->Layout.ColourMethod != Method ||
                   Second->Layout.Width != First.Layout.Width || Second->Layout.Height != First.Layout.Height))
        Second = nullptr;
    HRESULT hr = EnsureDeviceObjects(Device);
    if (Failed(hr)) return hr;
    const size_t Targets = Destinations[0].size() + Destinations[1].size();
    if (Targets == 0) return S_FALSE;
    if (RecordComputed(Device, List, First, Second, Params, Destinations, hr)) {
        if (!Failed(hr)) RetireDrawnFramesAfterComputing();
        return hr;
    }
    FComputedInARow = 0;
    // Frames without a stereo half into destinations of the picture's own
    // size are drawn pixel for pixel (two blended texel by texel);
    // otherwise the filter samples them. Frames of a layout the filter
    // cannot sample are converted to RGBA first, once per frame and slot;
    // so are the frames of a blended pair (blended anew every render frame)
    // when the destinations cover at least half the picture's pixels (for
    // fewer, converting the whole picture costs more than it saves).
    bool Point = Params.Stereo == s3DMono;
    uint64_t DestinationPixels = 0;
    for (const auto& Eye : Destinations)
        for (const TGpuResourcePtr& Dest : Eye)
            if (Dest) {
                const TGpuResourceDesc D = Dest->GetDesc();
                // One destination of another size is enough to leave the pixel-for-pixel way for
                // all of them.
                Point = Point && D.Width == uint64_t(First.Layout.Width) && D.Height == uint32_t(First.Layout.Height);
                DestinationPixels += D.Width * uint64_t(D.Height);
            }
    // A 1920 by 1080 picture has 2073600 pixels. One 1280 by 720 destination counts twice 921600 =
    // 1843200, so the pair is not converted; two of them reach 3686400 and it is.
    const bool PairConverted =
        Second && 2 * DestinationPixels >= uint64_t(First.Layout.Width) * uint64_t(First.Layout.Height);
    // A blended pair for destinations of one other size (no stereo half)
    // whose planes the filter samples: each frame is converted at the
    // destinations' size, filtered once, and the pair blended texel by
    // texel every render frame; a frame drawn alone whose copy of that size
    // is held (it was one of a pair) is copied from it texel by texel.
    uint32_t SizedW = 0, SizedH = 0;
    bool OneSize = Params.Stereo == s3DMono;
    // The RGBA copies take the destinations' format when they all have the
    // same 8-bit one (the same colours as in RGBA8), so that a copy of the
    // destinations' size can be copied into them as it is.
    TGpuFormat DestFormat = GPU_FORMAT_UNKNOWN;
    bool OneFormat = true, Single = true;
    for (const auto& Eye : Destinations)
        for (const TGpuResourcePtr& Dest : Eye)
            if (Dest) {
                const TGpuResourceDesc D = Dest->GetDesc();
                // The first destination that is not null sets the size and format the others are
                // compared with.
                if (SizedW == 0) {
                    SizedW = uint32_t(D.Width);
                    SizedH = D.Height;
                    DestFormat = D.Format;
                }
                OneSize = OneSize && D.Width == SizedW && D.Height == SizedH;
                OneFormat = OneFormat && D.Format == DestFormat;
                // CopyInto copies subresource 0 alone, so multisampled or layered destinations
                // must be drawn.
                Single = Single && D.SampleDesc.Count <= 1 && D.DepthOrArraySize <= 1;
            }
    const TGpuFormat ConvertedFormat =
        OneFormat && (DestFormat == GPU_FORMAT_R8G8B8A8_UNORM || DestFormat == GPU_FORMAT_B8G8R8A8_UNORM)
            ? DestFormat
            : GPU_FORMAT_R8G8B8A8_UNORM;
    // Method 0 needs no conversion, and with Point a copy of the picture's size does the job
    // already.
    const bool SizeFits = Method != 0 && !Point && OneSize && SizedW > 0 && VideoColourMethodSampledDirectly(Method);
    // A frame drawn alone (mono, unweighted) whose RGBA copy has the
    // destinations' size and format: the copy is copied into them instead
    // of drawn again (it holds the same colours, flipped when filtered;
    // one of the picture's size is not flipped). A frame of a blending
    // player is converted into such a copy first, so that the pair it joins
    // next does not convert it again.
    const bool Copyable = !Second && Method != 0 && Params.Stereo == s3DMono && Destinations[1].empty() &&
                          Params.MasterBlendFactor == 1.0f && OneSize && SizedW > 0 && Single &&
                          ConvertedFormat == DestFormat && (Point ? !Params.FlipVertical : SizeFits);
    bool HeldSized = false, HeldCopy = false;
    // Looks whether an earlier pair left an RGBA copy of this frame that can be used again. Serial
    // 0 could not be recognised and is not looked up.
    if ((SizeFits || Copyable) && !Second && First.Serial != 0) {
        bool Held = false;
        const TRecordTexture& R = FRecords[FrameSlot(0, First.Serial, -1, Held)];
        // The flip is compared because a filtered copy has it baked in.
        if (Held && R.Converted && R.ConvertedSerial == First.Serial && R.ConvertedFlip == Params.FlipVertical) {
            const TGpuResourceDesc D = R.Converted->GetDesc();
            const bool Fits = D.Width == SizedW && D.Height == SizedH;
            HeldSized = SizeFits && Fits;
            HeldCopy = Copyable && Fits && D.Format == ConvertedFormat;
        }
    }
    // Without a held copy, converting first pays when the player blends, since the next pair can
    // use the copy. Without blending the frame is drawn straight into the destinations.
    const bool CopiedAlone = Copyable && (HeldCopy || Params.Technique != fbtNoBlend);
    const bool Converted = Method != 0 && (PairConverted || HeldSized || CopiedAlone ||
                                           (!Point && !VideoColourMethodSampledDirectly(Method)));
    // Two 1280 by 720 destinations of a 1920 by 1080 YV12 pair get copies of 1280 by 720, filtered
    // once for each frame. With a method the filter cannot sample, the copies keep 1920 by 1080.
    const bool Sized = (PairConverted && SizeFits) || HeldSized || (CopiedAlone && !Point);
    const uint32_t ConvertedW = Sized ? SizedW : uint32_t(First.Layout.Width);
    const uint32_t ConvertedH = Sized ? SizedH : uint32_t(First.Layout.Height);
    // Frames whose planes every pixel-for-pixel draw of them reads (into
    // their RGBA copies of the picture's size, or into destinations of
    // that size) are read from their upload buffers, not copied into
    // their frame textures first.
    const bool ReadsBuffers = FFrameBufferReads < 0 ? FReadsFrameBuffers : FFrameBufferReads > 0;
    bool Reads[2] = {false, false};
    TFrameBufferConstants Read[2];
    const TQMX_VideoFrameToDraw* Frames[2] = {&First, Second};
    // Reading from the buffer works pixel for pixel, so the target must have the picture's size:
    // the RGBA copy when one is made, else the destinations. Both frames are decided separately,
    // and one that does not qualify goes through its texture.
    for (int f = 0; f < 2; ++f)
        Reads[f] = ReadsBuffers && Frames[f] && Params.Stereo == s3DMono && Destinations[1].empty() &&
                   (Converted ? !Sized : Point) && Frames[f]->Images[0] &&
                   FrameBufferConstants(Frames[f]->Layout, Method, *Frames[f]->Images[0], Read[f]);
    // A pair drawn pixel for pixel into one destination, unflipped: a new
    // later frame is converted into its RGBA copy and the pair blended into
    // the destination by one draw into both (the shader blends the copy's
    // colour as the copy stores it), instead of a conversion and a blend.
    TGpuPipelineState* Fused = nullptr;
    // Target 0 is the later frame's copy and target 1 the destination. If the pipeline cannot be
    // made Fused stays null, and the pair is converted and blended by separate draws.
    if (FConvertAndBlend && Second && Converted && Point && !Params.FlipVertical && Destinations[1].empty() &&
        Destinations[0].size() == 1 && Destinations[0][0] && Single)
        Fused = Pipeline(Device, ConvertedFormat, true, false, DestFormat, Reads[1]);
    // Stays -1 when the later frame's copy is already held; the pair is then blended by an
    // ordinary draw from the two copies.
    int FusedSlot = -1;
    TGpuDescriptorHeapDesc RtvDesc;
    RtvDesc.Type = TGpuDescriptorHeapType::Rtv;
    // One view for each destination and at most four conversions, two frames for two eyes. The
    // fused draw takes two, the destination's own and the one its conversion would have used.
    RtvDesc.NumDescriptors = uint32_t(Targets) + (Converted ? 4 : 0);
    hr = Device->CreateDescriptorHeap(RtvDesc, Rtvs);
    if (Failed(hr)) return hr;
    const uint32_t SrvStep = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    const uint32_t RtvStep = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    uint32_t Rtv = 0;
    // Hands out the handles one after another; each call uses one up, so it must be called once
    // for each target bound.
    const auto nextRtv = [&] {
        TGpuCpuDescriptorHandle H = Rtvs->GetCPUDescriptorHandleForHeapStart();
        H.ptr += size_t(Rtv++) * RtvStep;
        return H;
    };
    // Frame textures of each eye; the right eye shares the left one's
    // unless the frame carries a picture of its own. A frame a slot still
    // holds is neither uploaded nor converted again.
    int Slots[2][2] = {{0, 1}, {0, 1}};
    for (int Eye = 0; Eye < 2; ++Eye) {
        if (Eye == 1 && Destinations[1].empty()) break;
        for (int f = 0; f < 2; ++f) {
            if (!Frames[f]) continue;
            const TQMX_VideoUploadImage* Image = Frames[f]->Images[Eye];
            // Without a picture of its own the right eye reads the left eye's slots, and the frame
            // is not uploaded twice.
            if (Eye == 1 && !Image) {
                Slots[1][f] = Slots[0][f];  // the left eye's texture
                continue;
            }
            // The first frame leaves the slot that holds the second one.
            bool Held = false;
            // The second frame must not overwrite the first, whose slot was settled in the pass
            // before.
            int Avoid = f == 1 ? Slots[Eye][0] : -1;
            // If slot 0 holds the second frame and the first is new, the first goes to slot 1.
            // Otherwise it would overwrite a frame this very picture still needs.
            if (f == 0 && Second && (Eye == 0 || Second->Images[1])) {
                const int Other = FrameSlot(Eye, Second->Serial, -1, Held);
                if (Held) Avoid = Other;
            }
            const uint64_t Serial = Frames[f]->Serial;
            const int Slot = FrameSlot(Eye, Serial, Avoid, Held);
            Slots[Eye][f] = Slot;
            TRecordTexture& R = FRecords[Slot];
            const bool Direct = Eye == 0 && Reads[f];
            // The slot takes the frame's identity though nothing is copied. Uploaded false records
            // that the texture does not hold it, so a later picture that samples the planes
            // uploads them then.
            if (Direct && !Held) {
                R.Serial = Serial;
                R.ConvertedSerial = 0;
                R.Uploaded = false;
                ++FFramesUploaded;
            } else if (!Direct && (!Held || !R.Uploaded)) {
                // A frame held as read from its buffer keeps its RGBA copy
                // (when the copy's texture stays); its planes are copied now.
                const uint64_t ConvertedSerial = Held ? R.ConvertedSerial : 0;
                // The upload zeroes both serials, so they are put back after it has succeeded. If
                // it replaced the texture the RGBA copy is gone too, and convertedFits has it made
                // again in spite of the restored serial.
                hr = RecordUpload(Device, List, Slot, *Image, Frames[f]->Layout, Method);
                if (Failed(hr)) return hr;
                R.Serial = Serial;
                R.ConvertedSerial = ConvertedSerial;
            }
            const auto convertedFits = [&] {
                if (!R.Converted) return false;
                const TGpuResourceDesc D = R.Converted->GetDesc();
                return D.Width == ConvertedW && D.Height == ConvertedH && D.Format == ConvertedFormat &&
                       R.ConvertedFlip == Params.FlipVertical;
            };
            // A frame with serial 0 is converted each time, as a match of zeros would prove
            // nothing.
            if (Converted && (Serial == 0 || R.ConvertedSerial != Serial || !convertedFits())) {
                if (Fused && Eye == 0 && f == 1) {
                    // Converted by the pair's draw.
                    hr = EnsureConverted(Device, Slot, ConvertedFormat, ConvertedW, ConvertedH);
                    // The copy's texture is made ready here and filled later by the draw into the
                    // destination. The serial set below is true once that draw has run.
                    FusedSlot = Slot;
                } else {
                    hr = RecordConversion(Device, List, Slot, Frames[f]->Layout, Method, nextRtv(), ConvertedFormat,
                                          ConvertedW, ConvertedH, Params.FlipVertical, Direct ? Image : nullptr,
                                          &Read[f]);
                }
                if (Failed(hr)) return hr;
                R.ConvertedSerial = Serial;
                R.ConvertedFlip = Params.FlipVertical;
            }
        }
        // With one frame both views of a pair show it, so the shader's second input is valid; the
        // blend factor is 1 then.
        if (!Second) Slots[Eye][1] = Slots[Eye][0];
        TGpuCpuDescriptorHandle Base = FViews->GetCPUDescriptorHandleForHeapStart();
        Base.ptr += size_t(4 * Eye) * SrvStep;
        // Views 0 and 2 belong to the first frame, 1 and 3 to the second, the same pattern that
        // ConversionViews writes.
        const int Order[4] = {Slots[Eye][0], Slots[Eye][1], Slots[Eye][0], Slots[Eye][1]};
        for (int v = 0; v < 4; ++v) {
            TGpuCpuDescriptorHandle H = Base;
            H.ptr += size_t(v) * SrvStep;
            const TRecordTexture& R = FRecords[Order[v]];
            Device->CreateShaderResourceView((Converted ? R.Converted : R.Texture).get(), nullptr, H);
        }
    }
    TQMX_Renderer_ConstantBuffer_VideoRenderer C;
    // C describes the frame as it came and ends up in FLast; Drawn, copied from it below, is what
    // the shaders get when they read textures.
    C.fMasterBlendFactor = Params.MasterBlendFactor;
    C.fBlendFactor = Second ? std::clamp(Params.BlendFactor, 0.0f, 1.0f) : 1.0f;
    C.iWidthIn = First.Layout.Width;
    C.iHeightIn = First.Layout.Height;
    // The size of the texture sampled: the frame's own, or its RGBA copy.
    const TRecordTexture& Sampled = FRecords[Slots[0][0]];
    C.iWidthTex = Converted ? First.Layout.Width : int32_t(Sampled.Desc.Width);
    C.iHeightTex = Converted ? First.Layout.Height : int32_t(Sampled.Desc.Height);
    // The size is 0 when the frame was read from its buffer and the slot never had a texture; the
    // test avoids dividing by it.
    C.fOnePixelXFactor = C.iWidthTex > 0 ? 1.0f / float(C.iWidthTex) : 0.0f;
    C.fOnePixelYFactor = C.iHeightTex > 0 ? 1.0f / float(C.iHeightTex) : 0.0f;
    C.iMethod = Method;
    C.bFlipVertical = Params.FlipVertical ? -1 : 0;
    // The shaders read an RGBA copy as a colour frame; one of the
    // destinations' size, already flipped, as a picture of that size.
    TQMX_Renderer_ConstantBuffer_VideoRenderer Drawn = C;
    // The colours were converted when the copy was made; a second conversion would spoil them.
    if (Converted) Drawn.iMethod = 0;
    if (Sized) {
        Drawn.iWidthIn = Drawn.iWidthTex = int32_t(SizedW);
        Drawn.iHeightIn = Drawn.iHeightTex = int32_t(SizedH);
        Drawn.fOnePixelXFactor = 1.0f / float(SizedW);
        Drawn.fOnePixelYFactor = 1.0f / float(SizedH);
        // The flip was applied while filtering, and applying it again would turn the picture back.
        Drawn.bFlipVertical = 0;
    }
    for (int Eye = 0; Eye < 2; ++Eye) {
        VideoStereoFields(Params.Stereo, Eye, C);
        VideoStereoFields(Params.Stereo, Eye, Drawn);
        for (const TGpuResourcePtr& Dest : Destinations[Eye]) {
            if (!Dest) continue;
            // CopiedAlone implies mono without right-eye destinations, so slot [0][0] is the one
            // that holds the copy.
            if (CopiedAlone) {
                CopyInto(List, FRecords[Slots[0][0]].Converted.get(), Dest.get());
                continue;
            }
            // Fused is chosen for exactly one destination, so this branch runs once and fills the
            // copy that was marked valid above.
            if (FusedSlot >= 0) {
                // The new frame's planes and the earlier frame's copy.
                ConversionViews(Device, FusedSlot, FRecords[Slots[0][0]].Converted.get());
                TQMX_Renderer_ConstantBuffer_VideoRenderer B =
                    ConversionConstants(FusedSlot, Second->Layout, Method, false, false);
                // Set in both structs because the draw below passes one or the other, depending on
                // where the later frame's planes are read from.
                B.fBlendFactor = Read[1].fBlendFactor = C.fBlendFactor;
                B.fMasterBlendFactor = Read[1].fMasterBlendFactor = C.fMasterBlendFactor;
                const TGpuCpuDescriptorHandle CopyRtv = nextRtv(), DestRtv = nextRtv();
                DrawQuad(Device, List, FRecords[FusedSlot].Converted.get(), CopyRtv, Fused, uint32_t(8 + 4 * FusedSlot),
                         Reads[1] ? (const void*)&Read[1] : &B, Dest.get(), DestRtv,
                         Reads[1] ? Second->Images[0]->Buffer.get() : nullptr);
                continue;
            }
            const TGpuResourceDesc D = Dest->GetDesc();
            // A frame drawn alone pixel for pixel from its planes.
            const bool Direct = Reads[0] && !Converted;
            // A copy of the destinations' size matches them texel for texel, so it takes the
            // pixel-for-pixel pipeline even though the picture itself has another size.
            TGpuPipelineState* State =
                Pipeline(Device, D.Format, Point || Sized, Drawn.iMethod == 0, GPU_FORMAT_UNKNOWN, Direct);
            if (!State) return E_FAIL;
            // FrameBufferConstants fills in the layout alone, so the weight and the flip must be
            // added before the draw.
            Read[0].fMasterBlendFactor = C.fMasterBlendFactor;
            Read[0].bFlipVertical = C.bFlipVertical;
            DrawQuad(Device, List, Dest.get(), nextRtv(), State, uint32_t(4 * Eye),
                     Direct ? (const void*)&Read[0] : &Drawn, nullptr, {},
                     Direct ? First.Images[0]->Buffer.get() : nullptr);
        }
    }
    FLast = C;
    return S_OK;
}

// Counts two for a slot that has both its frame texture and its RGBA copy. Retired textures and
// the buffers of the compute path are not included.
int TQMX_VideoSourceRenderer::FrameTexturesHeld() const {
    int Held = 0;
    for (const TRecordTexture& R : FRecords) Held += int(bool(R.Texture)) + int(bool(R.Converted));
    return Held;
}
