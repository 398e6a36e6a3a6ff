// Texture levels that are render targets: level 0 as one texture of the
// values' render-target size (its mesh as for a video), mask levels 1 and 2
// as textures of their own size; each with its render-target surface, a
// multisampled twin while the renderer multisamples and the level asks for
// MSAA, a motion-blur accumulation and a depth buffer when the values give
// their formats. The technique's passes draw into them through the level
// codes of their render-target lists. Before the object's first draw of a
// frame the upkeep clears what is stale, resolves twins drawn in the frame,
// checks the anti-aliasing the targets were made with, blends each level
// into its accumulation (which the level is then read from) and builds the
// mip chains of the targets changed in the frame (again after the object's
// own passes drew into them, so the chain shows what they drew).
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/shaders/LevelBlur_PS.spv.h"
#include "scene/shaders/LevelBlur_VS.spv.h"
#include "services/VisualOutputServices.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace zelgpu;

namespace {

// Stands in when a level's values name no format (0). makeTargetTexture applies it, and the
// multisampled twin then follows, because it copies the format of the texture made.
constexpr DXGI_FORMAT cLevelTargetDefaultFormat = 87;  // B8G8R8A8_UNORM

// Stamps feed two later decisions: LevelTargetNeedsClear compares this one with the clear stamp
// and the current frame, and levelTargetsMipmaps compares it with the pair it last built for. A
// draw into a target that leaves out the stamp would keep its old mip chain and would not be
// cleared in the next frame.
void levelTargetStampSet(TQMX_Renderer_Surface* S, uint64_t Frame) {
    if (S && S->Surface12) S->Surface12->RenderFrameNr_SetAsRT = Frame;
}

// The colour is stored beside the frame number because a changed clear colour alone makes
// LevelTargetNeedsClear ask for another clear. Call it after each clear that should count; an
// unstamped one is repeated at the next check while the old stamp or colour still asks for it.
void levelTargetStampCleared(TQMX_Renderer_Surface* S, const D3DCOLORVALUE& Colour, uint64_t Frame) {
    if (!S || !S->Surface12) return;
    S->Surface12->RenderFrameNr_Cleared = Frame;
    S->Surface12->ColorValue_Cleared = Colour;
}

// Does nothing when the resource is already in State, since a D3D12 transition must name two
// different states. It relies on GPUResource_State telling the truth, so state changes have to go
// through the renderer's barrier call and not straight to the command list.
void levelTargetToState(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List, TQMX_Renderer_D3D12_Resource* Res,
                        TGpuResourceStates State) {
    if (Res && Res->GPUResource && Res->GPUResource_State != State)
        R.D3D12_ResourceBarrier(List, Res, Res->GPUResource_State, State);
}

// Level 0 clears with the object's clear colour when it clears at all; the
// masks always, to transparent black.
void levelTargetClearColour(int Level, const TMirevo_CompleteObjectDeviceStatus& Status, D3DCOLORVALUE& Colour,
                            bool& ClearEnabled) {
    // These defaults are what the masks end with. Level 0 replaces both values, and its
    // ClearEnabled only governs the clear between frames: LevelTargetNeedsClear still clears a
    // target that was never cleared or whose colour changed.
    Colour = D3DCOLORVALUE{0, 0, 0, 0};
    ClearEnabled = true;
    if (Level != 0) return;
    const TD3DCOLORVALUE& c = Status.S.DrawRenderTarget_Color;
    Colour = D3DCOLORVALUE{c.r, c.g, c.b, c.a};
    ClearEnabled = Status.S.SetParametersStatus.ClearRendertargetEnabled;
}

// Compares the bits and not the numbers. A NaN component therefore equals itself and does not
// cause a clear in each frame, while 0.0 against -0.0 counts as different and costs one extra
// clear.
bool levelTargetSameColour(const D3DCOLORVALUE& A, const D3DCOLORVALUE& B) {
    return std::memcmp(&A, &B, sizeof(D3DCOLORVALUE)) == 0;
}

}  // namespace

// --- load ------------------------------------------------------------------------------------

bool TQMX_D3D_Image::loadIsRendertarget(const TQMX_D3D_ImageValues& V) {
    // A level 0 that plays a video is not loaded this way, even when its render-target flag is set
    // as well.
    return V.LayoutType == mrvltImage && V.RenderTarget[0] && !V.VideoPlayback[0];
}

// Chooses level 0's size in a fixed order: the default size, then the backbuffer's size, then the
// values' own width and height. The default is either a fixed pair or derived from the backbuffer
// and the image's aspect ratio. The result is at least 1 x 1, but it is not checked against the
// device's limit here; loadRendertargetTextureSizes does that.
void TQMX_D3D_Image::RendertargetLevel0Size(const TQMX_D3D_ImageValues& V, int32_t BackbufferWidth,
                                            int32_t BackbufferHeight, bool DefaultOfBackbuffer, int32_t DefaultWidth,
                                            int32_t DefaultHeight, int32_t& Width, int32_t& Height) {
    Width = Height = 0;
    if (V.ImageRenderTarget_DefaultSize) {
        if (DefaultOfBackbuffer) {
            const double ratio = V.ImageWorldAspectRatio > 0 ? V.ImageWorldAspectRatio : 1.0;
            Width = BackbufferWidth;
            Height = int32_t(std::lround(ratio >= 1.0 ? Width / ratio : Width * ratio));
            // The derived size is enlarged until it is at least about as high as the backbuffer,
            // keeping its proportions. With a 1920 x 1080 backbuffer, a ratio of 4 gives 1920 x
            // 480, the scale is 2.25 and the target becomes 4320 x 1080. A ratio of 1 gives 1920 x
            // 1920, which is already higher and stays.
            if (Height > 0 && BackbufferHeight > Height) {
                const double scale = double(BackbufferHeight) / Height;
                Width = int32_t(std::trunc(Width * scale));
                Height = int32_t(std::trunc(Height * scale));
            }
        } else {
            Width = DefaultWidth;
            Height = DefaultHeight;
        }
    } else if (V.ImageRenderTarget_BackbufferSize) {
        Width = BackbufferWidth;
        Height = BackbufferHeight;
    } else {
        Width = V.ImageRendertargetNonSquare_Width;
        Height = V.ImageRendertargetNonSquare_Height;
    }
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
}

// Fixes the sizes that the rest of the load builds on: loadRendertargetLevel0 makes the texture
// and the mesh from them, and maskTargetSize may copy them for the masks. It therefore has to run
// before both. Without a renderer the backbuffer counts as 1 x 1, and without device settings the
// default size follows the backbuffer.
void TQMX_D3D_Image::loadRendertargetTextureSizes(const TQMX_D3D_ImageValues& V) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    FImage_TileBorder = 0;
    int32_t backW = 1, backH = 1;
    if (R) {
        const TGpuResourceDesc& back = R->Backbuffer_RenderTargetTexture_Desc().Desc12;
        backW = int32_t(back.Width);
        backH = int32_t(back.Height);
    }
    bool ofBackbuffer = true;
    int32_t defW = 1920, defH = 1080;
    if (TMirevo_GlobalDeviceSettings* device =
            CallOr(VisualOutputServices().GlobalDeviceSettings, static_cast<TMirevo_GlobalDeviceSettings*>(nullptr))) {
        ofBackbuffer = device->FDEF_RendertargetSize_OfBackbuffer;
        defW = device->FDEF_RendertargetSize_Width;
        defH = device->FDEF_RendertargetSize_Height;
    }
    int32_t W = 1, H = 1;
    RendertargetLevel0Size(V, backW, backH, ofBackbuffer, defW, defH, W, H);
    FImage_TextureSizeX = FImage_TextureUsedSizeX = W;
    FImage_TextureSizeY = FImage_TextureUsedSizeY = H;
    // Level 0 fails its load by an exception when it is too large, whereas masks are reduced by
    // capTargetSize and go on. No texture has been made yet at this point.
    if (R && (W > R->MaxTextureSize() || H > R->MaxTextureSize()))
        throw std::runtime_error("render-target size " + std::to_string(W) + "x" + std::to_string(H) +
                                 " above the device's limit");
    // A render target is one texture and not a grid of tiles, so used size, texture size and image
    // size are the same numbers and no border texels are set aside.
    FImage_NumTexturesX = FImage_NumTexturesY = 1;
    FImage_TexturesCount = 1;
    FImage_Width = W;
    FImage_Height = H;
}

int32_t QMX_ObjectTextureSide(int32_t Size, int32_t MaxTextureSize) {
    // Halving Size instead of doubling side in the test keeps the arithmetic from overflowing near
    // the largest int32_t. Size 1000 doubles side while it is at most 500 and ends at 512; 1024
    // ends at 1024; 0 and negative sizes leave 1.
    int32_t side = 1;
    while (side <= Size / 2) side *= 2;
    // The cap is taken as it stands, so a limit that is no power of two can itself become the
    // side.
    return std::min(side, MaxTextureSize >= 1 ? MaxTextureSize : 64);
}

// Size is both input and output: the caller gets back the side that was really used and has to
// compare it with what it asked for, as loadMaskRendertarget does through writeBackTextureSquare.
bool QMX_PrepareTextureSurfaceDesc(TQMX_Renderer_SurfaceDesc& Desc, int32_t& Size, int32_t RequestedMipCount,
                                   int32_t UsedMipCount, DXGI_FORMAT Format, bool RenderTarget, int32_t MaxTextureSize,
                                   const TGpuSampleDesc& NoMSAA) {
    Size = QMX_ObjectTextureSide(Size, MaxTextureSize);
    // The old usage flag, height and format have to be read before Reset below wipes the
    // description; afterwards there would be nothing left to compare with.
    const bool wasRenderTarget = (Desc.Desc9.Usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool changed = !(uint32_t(Size) == Desc.GetHeight() && RequestedMipCount == UsedMipCount &&
                           Format == DXGI_FORMAT(Desc.Desc12.Format) && RenderTarget == wasRenderTarget);
    Desc.Reset();
    Desc.SetFormat12(Format);
    Desc.SetUsage(RenderTarget ? D3DUSAGE_RENDERTARGET : 0);
    Desc.Desc12.Dimension = TGpuResourceDimension::Texture2D;
    Desc.Desc12.DepthOrArraySize = 1;
    Desc.Desc12.Flags = RenderTarget ? GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET | GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                     : GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    Desc.Desc12.SampleDesc = NoMSAA;
    Desc.HeapType12 = TGpuHeapType::Default;
    Desc.SetWidth(uint32_t(Size));
    Desc.SetHeight(uint32_t(Size));
    return changed;
}

// Without an assigned renderer the limit passed is 0, which QMX_ObjectTextureSide takes as unknown
// and answers with at most 64. A wanted side of 512 then comes back as 64.
bool TQMX_D3D_Image::PrepareTextureSurfaceDesc(TQMX_Renderer_SurfaceDesc& Desc, int32_t& Size,
                                               int32_t RequestedMipCount, int32_t UsedMipCount, DXGI_FORMAT Format,
                                               bool RenderTarget) const {
    const TQMX_D3D_Renderer* R = FAssigned_Renderer;
    return QMX_PrepareTextureSurfaceDesc(Desc, Size, RequestedMipCount, UsedMipCount, Format, RenderTarget,
                                         R ? R->MaxTextureSize() : 0,
                                         R ? R->DXGI_SampleDesc_NoMSAA() : TGpuSampleDesc{});
}

std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::makeLevelTexture(const TQMX_D3D_ImageValues& V, int Level,
                                                                        int32_t Width, int32_t Height,
                                                                        const QString& Name) {
    return makeTargetTexture(V.TextureFormat[size_t(Level)], V.ImageMipmapCount[size_t(Level)], Width, Height, Name);
}

// Makes a texture that can be drawn into and read by shaders, already in the pixel-shader-resource
// state. It returns null, after logging and releasing whatever was made, when the resource or its
// render-target view is missing. The renderer must be assigned, as it is used without a check.
std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::makeTargetTexture(DXGI_FORMAT Format, int32_t MipLevels,
                                                                         int32_t Width, int32_t Height,
                                                                         const QString& Name) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const DXGI_FORMAT format = Format != 0 ? Format : cLevelTargetDefaultFormat;
    // 0 asks for the whole chain; a chain is built by the mip generator,
    // which writes each level through its own unordered-access view.
    const int32_t mips = std::max(MipLevels, 0);
    // Passes may also write the target as unordered-access view where the
    // device can write its format so.
    uint32_t flags = GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // More than one level, or the whole chain (0), needs unordered access in any case because of
    // the mip generator. Only a single-level texture asks the device first, so a format without
    // that support can still be a plain render target. levelTargetUAVsBegin later reads this flag
    // back and refuses a level that lacks it.
    if (mips != 1 || R->D3D12_Device()->SupportsUnorderedAccess(TGpuFormat(format)))
        flags |= GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    auto texture = std::make_unique<TQMX_Renderer_Texture>();
    texture->Prepare();
    TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(TGpuFormat(format), uint32_t(std::max(Width, 1)),
                                                    uint32_t(std::max(Height, 1)), 1, uint16_t(mips), flags);
    const HRESULT hr = R->D3D12_CreateOrUpdate_Texture(
        FBasicObjectName + Name, texture.get(), desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
        R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), R->D3D12_DescriptorHeap_CPU_RTV_RTs(),
        GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0, false);
    // Success of the call is not enough: a texture without a render-target view is useless to the
    // passes and counts as failed. Since hr may then still report success, the log names
    // E_OUTOFMEMORY in its place.
    if (Failed(hr) || !texture->Texture12 || !texture->Texture12->GPUResource ||
        texture->RTVDescriptorHandle12.ptr == 0) {
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateObjectTexture(") + Name +
                                  QStringLiteral(") render target not made (") +
                                  DXResultToString(Failed(hr) ? hr : E_OUTOFMEMORY) + u')',
                              true, false);
        if (texture->Texture12) R->ReleaseAndNil_Interface(texture->Texture12);
        return nullptr;
    }
    ++FObjectTextureCountTotal_Created;
    return texture;
}

// Builds level 0 in dependent steps: the view heap, the texture, its target set, the second eye's
// set and last the mesh. The sizes must already be set by loadRendertargetTextureSizes. A return
// of false with Aborted set means that the load was overtaken or the renderer is not ready; false
// without it means that something could not be made.
bool TQMX_D3D_Image::loadRendertargetLevel0(TQMX_D3D_ImageValues& V, bool& Aborted) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TGpuDevice* device = R->D3D12_Device().get();
    if (!device) return false;
    if (!R->RendererInitialized() || loadOutdated()) {
        Aborted = true;
        return false;
    }
    double SX = 1, SY = 1;
    loadMeshScale(V, SX, SY);
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heap.NumDescriptors = QMX_ImageObjectViewsPerTile;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    DXCheckResult(device->CreateDescriptorHeap(heap, FTileViewHeap), false, true,
                  FBasicObjectName + QStringLiteral(".TileViews.CreateDescriptorHeap()"));
    FTileViewIncrement = device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    if (FLoadStepHook) FLoadStepHook("RendertargetTexture");
    auto tile = makeLevelTexture(V, 0, FImage_TextureSizeX, FImage_TextureSizeY, QStringLiteral(".T[0:0]"));
    if (!tile) return false;
    FImage_Textures.clear();
    FImage_Textures.push_back(std::move(tile));
    writeTileViews(0);
    // Holds from the start, because makeTargetTexture creates the texture in the
    // pixel-shader-resource state.
    FTilesInShaderState = true;
    // A failure of the first eye's target ends the load, while the second eye's call after it
    // reports nothing: without its set, levelTargetsChooseEyes falls back to the first eye's
    // textures.
    if (!createLevelRendertarget(V, 0)) return false;
    createLevelRendertargetEye1(V, 0);
    // The mesh pass reads the level's accumulation while it has one.
    writeTileViews(0);
    // The mesh of the one texture: the whole target.
    const int32_t NX = std::max(V.NumSubQuadersPerTextureX, 1), NY = std::max(V.NumSubQuadersPerTextureY, 1);
    TQMX_ImageMeshContext C;
    C.W = FImage_Width;
    C.H = FImage_Height;
    C.BU = C.BV = 0;
    C.SX = SX;
    C.SY = SY;
    C.Appearance = V.Appearance;
    C.X0 = C.Y0 = 0;
    // Each sub-quad covers an equal part of the target. At a width of 1920 with 4 sub-quads
    // across, SW is 480 pixels and DU is 0.25 of the texture coordinate, so together they span the
    // texture from 0 to 1.
    C.SW = double(FImage_Width) / NX;
    C.SH = double(FImage_Height) / NY;
    C.DU = 1.0 / NX;
    C.DV = 1.0 / NY;
    C.L = 0;
    FMesh.T = 0;
    for (int32_t row = 0; row < NY; ++row)
        for (int32_t column = 0; column < NX; ++column) FMesh.AddSubQuadTriangles(C, column, row);
    for (bool& b : FNeedsToCalcTextureCoords) b = true;
    // FMesh.T restarted at 0 above and advances as sub-quads are added. Ending on another number
    // than FImage_TriangleListCount fails the load, so a change of the sub-quad counts has to
    // reach that count as well.
    return FMesh.T == FImage_TriangleListCount;
}

// Turns the values' wishes into a final mask size in three steps: the square side is rounded,
// maskTargetSize picks between the possible sources, and capTargetSize applies the device's limit.
// Level must be 1 or 2, since the mask array is read at Level - 1. Level 0's sizes have to be
// known first, because a mask may copy them.
std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::loadMaskRendertarget(const TQMX_D3D_ImageValues& V, int Level) {
    const size_t l = size_t(Level);
    TQMX_Renderer_SurfaceDesc& desc = FMaskTextureDesc[l];
    int32_t side = V.ImageTextureSize_Square[l];
    PrepareTextureSurfaceDesc(desc, side, V.ImageMipmapCount[l], FUsed_NumMipMaps[l], V.TextureFormat[l], true);
    FUsed_NumMipMaps[l] = V.ImageMipmapCount[l];
    writeBackTextureSquare(Level, -1, V.ImageTextureSize_Square[l], side);
    int32_t w = 1, h = 1;
    maskTargetSize(V, side, V.ImageTextureSizeX[l], V.ImageTextureSizeY[l], V.MaskRenderTargetHasImageTexSize[l - 1],
                   false, false, w, h);
    capTargetSize(w, h, QStringLiteral(".MT[0:") + QString::number(Level) + u']');
    // The description was prepared for a square. It now takes the size really used, which may be
    // neither square nor a power of two.
    desc.SetWidth(uint32_t(w));
    desc.SetHeight(uint32_t(h));
    return makeLevelTexture(V, Level, w, h, QStringLiteral(".MT[0:") + QString::number(Level) + u']');
}

// Puts a corrected side back into the values, so that they name what was really made. With 1000
// wanted and 512 made, 512 is stored. Wanted of 1 or less means that no square size was asked for,
// and then nothing is written. A ShaderMask below 0 addresses the level's field, any other number
// that shader mask's field, if it exists.
void TQMX_D3D_Image::writeBackTextureSquare(int Level, int ShaderMask, int32_t Wanted, int32_t Side) {
    if (Side == Wanted || Wanted <= 1) return;
    std::lock_guard<std::recursive_mutex> guard(FValues_CS);
    const auto writeBack = [&](TQMX_D3D_ImageValues& Values, bool OnlyWhileWanted) {
        int32_t* field = nullptr;
        if (ShaderMask < 0)
            field = &Values.ImageTextureSize_Square[size_t(Level)];
        else if (size_t(ShaderMask) < Values.ShaderMasks.size())
            field = &Values.ShaderMasks[size_t(ShaderMask)].ImageTextureSize_Square;
        if (field && (!OnlyWhileWanted || *field == Wanted)) *field = Side;
    };
    // The assigned values are corrected in any case, the next ones only while they still hold the
    // old wish. A size set meanwhile is newer and must not be overwritten. Doing both under one
    // lock keeps another holder of FValues_CS from seeing just one of them corrected.
    writeBack(FAssigned_Values, false);
    writeBack(FNext_Values, true);
}

// Caps each side by itself, so the proportions can change: 20000 x 1000 under a limit of 16384
// becomes 16384 x 1000. A limit below 1 means that it is not known, and the size then stays as it
// is.
void TQMX_D3D_Image::capTargetSize(int32_t& Width, int32_t& Height, const QString& Name) const {
    const int32_t limit = FAssigned_Renderer ? FAssigned_Renderer->MaxTextureSize() : 0;
    if (limit < 1 || (Width <= limit && Height <= limit)) return;
    RendererLogOrHintText(FBasicObjectName + Name + QStringLiteral(" render-target size ") + QString::number(Width) +
                              u'x' + QString::number(Height) + QStringLiteral(" capped at the device's limit ") +
                              QString::number(limit),
                          true, false);
    Width = std::min(Width, limit);
    Height = std::min(Height, limit);
}

// Picks a mask's size by precedence. Level 0's size wins when HasImageTexSize is set; otherwise
// the mask's own SizeX and SizeY count when OwnSizeFirst is set or no square is given; otherwise
// the square side. With Square 512 and an own size of 800 x 600 the result is 512 x 512, or 800 x
// 600 with OwnSizeFirst.
void TQMX_D3D_Image::maskTargetSize(const TQMX_D3D_ImageValues& V, int32_t Square, int32_t SizeX, int32_t SizeY,
                                    bool HasImageTexSize, bool OwnSizeFirst, bool Video, int32_t& Width,
                                    int32_t& Height) const {
    int32_t w = 0, h = 0;
    if (Square > 1) w = h = Square;
    if (HasImageTexSize) {
        // A level 0 that is a target or a video, or has no image, is measured by its texture. A
        // level 0 with a loaded image is measured by FImage_Width and FImage_Height instead, which
        // need not equal the size of one texture.
        const bool level0Target = V.RenderTarget[0] || V.VideoPlayback[0] || !V.Image[0];
        w = level0Target ? FImage_TextureSizeX : FImage_Width;
        h = level0Target ? FImage_TextureSizeY : FImage_Height;
    } else if (SizeX > 0 && SizeY > 0 && (OwnSizeFirst || (w <= 1 && h <= 1))) {
        w = SizeX;
        h = SizeY;
    }
    // Reached only when no source gave more than 1 x 1. The mask then follows level 0's texture
    // or, for a video, the frame of its stream; a stream without a usable frame leaves the size to
    // the lower bound of 1 below.
    if (Square <= 1 && w <= 1 && h <= 1) {
        int32_t right = 0, bottom = 0;
        if (!Video) {
            w = FImage_TextureSizeX;
            h = FImage_TextureSizeY;
        } else if (videoStreamFrame(V, right, bottom) && right > 0 && bottom > 0) {
            w = right;
            h = bottom;
        }
    }
    Width = std::max(w, 1);
    Height = std::max(h, 1);
}

// Gives shader masks a defined, transparent content before something reads them. Each is cleared
// once, its flag recording that. Without a command list the flags stay false, so the next draw
// tries again.
void TQMX_D3D_Image::clearShaderMaskTargets(TQMX_D3D_Renderer& R) {
    TQMX_D3D12_Renderer_CommandList* list =
        R.D3D12_CommandManager_Graphics() ? R.D3D12_CommandManager_Graphics()->Renderer_CommandList() : nullptr;
    if (!list) return;
    for (size_t k = 0; k < FShaderMask_Surface_Cleared.size() && k < FShaderMask_Texture.size(); ++k) {
        TQMX_Renderer_Texture* t = FShaderMask_Texture[k].get();
        if (FShaderMask_Surface_Cleared[k] || !t || !t->Texture12 || !t->Texture12->GPUResource ||
            !t->RTVDescriptorHandle12.ptr)
            continue;
        TQMX_Renderer_D3D12_Resource* res = t->Texture12.get();
        levelTargetToState(R, list, res, GPU_RESOURCE_STATE_RENDER_TARGET);
        const float transparent[4] = {0, 0, 0, 0};
        list->CommandList->ClearRenderTargetView(t->RTVDescriptorHandle12, transparent, 0, nullptr);
        res->RenderFrameNr_Cleared = R.FrameNr();
        res->ColorValue_Cleared = D3DCOLORVALUE{0, 0, 0, 0};
        // Back to shader reading at once, as the mask's next use may be as a texture. The clear
        // above needed the render-target state.
        levelTargetToState(R, list, res, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        FShaderMask_Surface_Cleared[k] = true;
    }
}

// Gives the texture of the eye chosen in FDrawEye. createLevelRendertargetEye1 and
// levelTargetsChooseEyes switch that field, so the same call can answer with another texture after
// either of them. Null is possible and has to be checked.
TQMX_Renderer_Texture* TQMX_D3D_Image::LevelTexture(int Level) const {
    if (Level >= 0 && Level <= 2 && FDrawEye[size_t(Level)] == 1) return FLevelTextureEye1[size_t(Level)].get();
    if (Level == 0) return FImage_Textures.empty() ? nullptr : FImage_Textures[0].get();
    return MaskTexture(Level);
}

// What shaders read for a level: its motion-blur accumulation if there is one, else the level
// itself. Other methods compare this result with LevelTexture to learn whether a pass that writes
// the level would also read it.
TQMX_Renderer_Texture* TQMX_D3D_Image::UsedLevelTexture(int Level) const {
    if (Level < 0 || Level > 2) return nullptr;
    TQMX_Renderer_Texture* blur = FImageOrMaskTextureRTMotionBlurTexture[levelIndex(Level)].get();
    if (blur && blur->Texture12 && blur->Texture12->GPUResource) return blur;
    return LevelTexture(Level);
}

// Overwrites the table entries of levels that have an accumulation, so that shaders read it
// instead of the raw level. Levels without one are skipped, since their used texture is the level
// texture itself. A place below 0 means that the level is not in the texture table.
void TQMX_D3D_Image::placeLevelBlurViews() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    if (!R || !R->D3D12_Device() || !range || range->IsNil()) return;
    const int32_t base = R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    for (int l = 0; l < 3; ++l) {
        TQMX_Renderer_Texture* used = UsedLevelTexture(l);
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        if (!used || used == LevelTexture(l) || at < 0) continue;
        R->D3D12_Device()->CreateShaderResourceView(used->Texture12->GPUResource.get(), nullptr,
                                                    range->DescriptorHandle(base + at));
        used->SRVData.SRVTexIndexCB = at;
    }
}

// Builds the set that belongs to one level and one eye: surface, multisampled twin, accumulation
// and depth buffer. The level's texture must exist already. Only a missing texture or surface
// makes it fail; a twin, accumulation or depth buffer that cannot be made is logged and the level
// works without it. The old set is released first, so a false return leaves the slot empty.
bool TQMX_D3D_Image::createLevelRendertarget(const TQMX_D3D_ImageValues& V, int Level) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const size_t l = size_t(Level);
    const size_t i = levelIndex(Level);
    releaseLevelTargetSet(i);
    TQMX_Renderer_Texture* texture = LevelTexture(Level);
    if (!R || !texture || !texture->Texture12 || !texture->Texture12->GPUResource) return false;
    // Twin, accumulation and depth buffer take their width and height from the texture really made
    // and not from the values, so they match it even after rounding or capping.
    const TGpuResourceDesc single = texture->Texture12->GPUResource_Desc;
    const QString eye = FDrawEye[l] ? QStringLiteral("-1") : QStringLiteral("0");
    const QString eyeLevel = eye + u',' + QString::number(Level);

    // 1. The surface over the texture's first mip level.
    auto surface = std::make_unique<TQMX_Renderer_Surface>();
    if (texture->GetSurfaceLevel(0, *surface) < 0 || !surface->Surface12 || surface->RTVDescriptorHandle12.ptr == 0) {
        RendererLogOrHintText(
            FBasicObjectName + QStringLiteral(".RTSurface[") + eyeLevel + QStringLiteral("] not made"), true, false);
        return false;
    }
    surface->DebugName = FBasicObjectName + QStringLiteral(".RTSurface[") + eyeLevel + u']';
    TQMX_Renderer_Surface* plain = surface.get();
    FImageOrMaskTextureRTSurface[i] = std::move(surface);

    // 2. The multisampled twin.
    TQMX_Renderer_Surface* twin = nullptr;
    // levelTargetsUpkeep tests the same conditions in each frame to see whether the twin still
    // fits the renderer. A condition changed only here would make it force reloads again and
    // again, or leave a stale twin in use.
    if (R->AntialiasingProjectControlled() && R->D3D12_MSAA_SampleCount_Used() > 1 &&
        R->DXGI_SampleDesc_MSAA().Count > 1 && V.RenderTarget_AntiAliasingType[l] == amt_MSAA) {
        auto made = std::make_unique<TQMX_Renderer_Surface>();
        TQMX_Renderer_SurfaceDesc sd;
        sd.Desc12 = TGpuResourceDesc::Tex2D(single.Format, uint32_t(single.Width), single.Height, 1, 1,
                                            GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        sd.Desc12.SampleDesc = R->DXGI_SampleDesc_MSAA();
        const HRESULT hr = R->D3D12_CreateSurface(
            FBasicObjectName + QStringLiteral("FImageOrMaskTextureRTSurfaceMultiSampled[") + eyeLevel + u']', *made,
            sd);
        made->RTViewDesc12.Format = sd.Desc12.Format;
        made->RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2DMS;
        TQMX_Renderer_D3D12_DescriptorHeapSlave* views = D3D12_RangeAtFirstUse(dhsCPU_RTV_RTs);
        if (!Failed(hr) && made->Surface12 && made->Surface12->GPUResource && views &&
            made->CheckSetDescriptorHandle_RTV(views, true)) {
            TGpuRenderTargetViewDesc rtv = made->RTViewDesc12;
            R->D3D12_Device()->CreateRenderTargetView(made->Surface12->GPUResource.get(), &rtv,
                                                      made->RTVDescriptorHandle12);
            // The two surfaces point at each other without owning each other. EndOtherObjectsDraw
            // recognises a twin by NoMSAASurfacePtr, and releaseLevelTargetSet cuts the link
            // before either of them goes.
            made->NoMSAASurfacePtr = plain;
            plain->MSAASurfacePtr = made.get();
            twin = made.get();
            FImageOrMaskTextureRTSurfaceMultiSampled[i] = std::move(made);
        } else {
            // The level draws single-sampled then.
            RendererLogOrHintText(FBasicObjectName + QStringLiteral("FImageOrMaskTextureRTSurfaceMultiSampled[") +
                                      eyeLevel + QStringLiteral("] not made"),
                                  true, false);
            if (made->Surface12) R->ReleaseAndNil_Interface(made->Surface12);
            // Tells the upkeep that the missing twin is known. Otherwise it would find MSAA wanted
            // and no twin, and ask for a reload in each frame. The flag falls with the next
            // releaseLevelTargetSet, so a later load tries once more.
            FLevelTwinNotMade[i] = true;
        }
    }

    // 3. The first clear is the upkeep's: a target never cleared is cleared
    // before the object's first draw.

    // 4. Motion blur: the accumulation, the copy of it the blend reads, and
    // the blend's views (the level's texture, the copy).
    const DXGI_FORMAT blurFormat = FImageOrMaskTextureRTMotionBlurFormat[l];
    if (blurFormat != 0) {
        const QString name = Level == 0 ? QStringLiteral(".MBT[") + eye + QStringLiteral(":0]")
                                        : QStringLiteral(".RTMBlurT[") + eye + u':' + QString::number(Level) + u']';
        // Accumulation and history come from the same recipe, because CopyResource needs equal
        // size and format. They differ in their flags: the history is never drawn into, so it gets
        // no render-target view.
        const auto make = [&](const QString& Name, uint32_t Flags) {
            auto t = std::make_unique<TQMX_Renderer_Texture>();
            t->Prepare();
            TGpuResourceDesc desc =
                TGpuResourceDesc::Tex2D(TGpuFormat(blurFormat), uint32_t(single.Width), single.Height, 1, 1, Flags);
            const HRESULT hr = R->D3D12_CreateOrUpdate_Texture(
                FBasicObjectName + Name, t.get(), desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(),
                (Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) ? R->D3D12_DescriptorHeap_CPU_RTV_RTs() : nullptr,
                GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0, false);
            if (Failed(hr) || !t->Texture12 || !t->Texture12->GPUResource) {
                if (t->Texture12) R->ReleaseAndNil_Interface(t->Texture12);
                t.reset();
            }
            return t;
        };
        auto blur = make(name, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        auto history = make(name + QStringLiteral(".History"), 0);
        auto blurSurface = std::make_unique<TQMX_Renderer_Surface>();
        TGpuDescriptorHeapPtr views;
        TGpuDescriptorHeapDesc heap;
        heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
        heap.NumDescriptors = 2;
        heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
        // The four parts are taken over together or not at all. With a part missing,
        // UsedLevelTexture finds no accumulation and gives the level's own texture.
        if (blur && history && blur->RTVDescriptorHandle12.ptr && blur->GetSurfaceLevel(0, *blurSurface) >= 0 &&
            R->D3D12_Device()->CreateDescriptorHeap(heap, views) >= 0 && views) {
            FObjectTextureCountTotal_Created += 2;
            TGpuCpuDescriptorHandle view = views->GetCPUDescriptorHandleForHeapStart();
            // The order of the two views is fixed by the blend's root signature: the level's
            // texture is register 0, the history register 1. The first view is tied to this very
            // texture, so a new level texture needs a new set.
            R->D3D12_Device()->CreateShaderResourceView(texture->Texture12->GPUResource.get(), nullptr, view);
            view.ptr += R->D3D12_Device()->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
            R->D3D12_Device()->CreateShaderResourceView(history->Texture12->GPUResource.get(), nullptr, view);
            blurSurface->DebugName = FBasicObjectName + name;
            FImageOrMaskTextureRTMotionBlurTexture[i] = std::move(blur);
            FImageOrMaskTextureRTMotionBlurSurface[i] = std::move(blurSurface);
            FLevelBlurHistory[i] = std::move(history);
            FLevelBlurViews[i] = std::move(views);
        } else {
            RendererLogOrHintText(FBasicObjectName + name + QStringLiteral(" not made"), true, false);
            for (auto* t : {&blur, &history})
                if (*t && (*t)->Texture12) R->ReleaseAndNil_Interface((*t)->Texture12);
        }
    }

    // 5. Depth buffer (a level of the upscaling type has none here).
    const DXGI_FORMAT depthFormat = FImageOrMaskTextureRTDepthBufferFormat[l];
    if (depthFormat != 0 && V.RenderTarget_AntiAliasingType[l] != amt_DLSS) {
        auto depth = std::make_unique<TQMX_Renderer_DepthStencilSurface>();
        TQMX_Renderer_SurfaceDesc sd;
        sd.Desc12 = TGpuResourceDesc::Tex2D(TGpuFormat(depthFormat), uint32_t(single.Width), single.Height, 1, 1,
                                            GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        // Targets and depth buffer bound together must have the same sample description. With a
        // twin the depth buffer therefore takes the twin's, otherwise it stays single-sampled.
        if (twin) sd.Desc12.SampleDesc = twin->Surface12->GPUResource_Desc.SampleDesc;
        const QString name = FBasicObjectName +
                             (Level == 0 ? QStringLiteral(".RTDepthBufferSurface[")
                                         : QStringLiteral(".ImageOrMaskTextureRTDepthBufferSurface[")) +
                             eyeLevel + u']';
        const HRESULT hr = R->D3D12_CreateSurface(name, depth->DepthSurface, sd);
        TQMX_Renderer_D3D12_DescriptorHeapSlave* views = D3D12_RangeAtFirstUse(dhsCPU_DSV);
        if (!Failed(hr) && depth->DepthSurface.Surface12 && depth->DepthSurface.Surface12->GPUResource && views &&
            depth->CheckSetDescriptorHandle_DSV(views, true)) {
            depth->DSViewDesc12.Format = TGpuFormat(depthFormat);
            R->D3D12_Device()->CreateDepthStencilView(depth->DepthSurface.Surface12->GPUResource.get(),
                                                      &depth->DSViewDesc12, depth->DSVDescriptorHandle12);
            FImageOrMaskTextureRTDepthBuffer[i] = std::move(depth);
        } else {
            RendererLogOrHintText(
                name + QStringLiteral(" not made (") + DXResultToString(Failed(hr) ? hr : E_OUTOFMEMORY) + u')', true,
                false);
            if (depth->DepthSurface.Surface12) R->ReleaseAndNil_Interface(depth->DepthSurface.Surface12);
        }
    }
    return true;
}

// A Level below 0 releases the sets of levels 0 to 2. Slots 0 to 2 belong to the first eye and 3
// to 5 to the second, hence the + 3. The second eye's texture is released here too, as
// FLevelTextureEye1 owns it, and the eye choice returns to the first so that LevelTexture does not
// point at a texture that is gone.
void TQMX_D3D_Image::releaseLevelRendertargets(int Level) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    for (int l = 0; l < 3; ++l) {
        if (Level >= 0 && l != Level) continue;
        releaseLevelTargetSet(size_t(l));
        releaseLevelTargetSet(size_t(l) + 3);
        auto& right = FLevelTextureEye1[size_t(l)];
        if (right && R && right->Texture12) R->ReleaseAndNil_Interface(right->Texture12);
        right.reset();
        FDrawEye[size_t(l)] = FShownEye[size_t(l)] = 0;
    }
}

// Empties one slot and also resets its bookkeeping, so that a new set starts as never kept up and
// with its twin untried. GPU resources go through the renderer's release call while there is a
// renderer; without one the pointers are just dropped.
void TQMX_D3D_Image::releaseLevelTargetSet(size_t i) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    auto& twin = FImageOrMaskTextureRTSurfaceMultiSampled[i];
    if (twin) {
        // Has to happen while the plain surface still lives, which is why the twin goes before it.
        // The other way round, this line would write through a pointer to a destroyed surface.
        if (twin->NoMSAASurfacePtr) twin->NoMSAASurfacePtr->MSAASurfacePtr = nullptr;
        if (R && twin->Surface12) R->ReleaseAndNil_Interface(twin->Surface12);
        twin.reset();
    }
    // The surface shares its resource with the level's texture, which
    // the texture's owner releases.
    FImageOrMaskTextureRTSurface[i].reset();
    FLevelTwinNotMade[i] = false;
    FLevelUpkeepFrameNr[i] = 0;
    FImageOrMaskTextureRTMotionBlurSurface[i].reset();
    for (auto* t : {&FImageOrMaskTextureRTMotionBlurTexture[i], &FLevelBlurHistory[i]}) {
        if (*t && R && (*t)->Texture12) R->ReleaseAndNil_Interface((*t)->Texture12);
        t->reset();
    }
    if (R) {
        R->ReleaseAndNil_Interface(FLevelBlurViews[i]);
        // The pipeline was made for the old accumulation's format. The next set may have another
        // one, so the first blend after it makes the pipeline anew.
        R->ReleaseAndNil_Interface(FLevelBlurPipeline[i]);
    }
    FLevelBlurViews[i].reset();
    FLevelBlurPipeline[i].reset();
    auto& depth = FImageOrMaskTextureRTDepthBuffer[i];
    if (depth && R && depth->DepthSurface.Surface12) R->ReleaseAndNil_Interface(depth->DepthSurface.Surface12);
    depth.reset();
}

// A second eye counts only with multihead mode really in use, stereo enabled in the rendered
// preset and exactly two adapters in it.
bool TQMX_D3D_Image::stereoOutputActive() const {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        R && R->AdapterConfigurator() ? R->AdapterConfigurator()->CurrentPreset_Rendered() : nullptr;
    return preset && R->ActuallyUsingMultiheadMode() && preset->FStereo3D_Enable && preset->GetAdaptersCount() == 2;
}

// Gives the level a second texture of the first eye's size and a target set of its own. It needs
// the first eye's surface and does nothing without stereo output. A failure is not passed on: the
// second eye's surface slot stays empty, and levelTargetsChooseEyes then shows the first eye's
// textures to both eyes.
void TQMX_D3D_Image::createLevelRendertargetEye1(const TQMX_D3D_ImageValues& V, int Level) {
    const size_t l = size_t(Level);
    if (!stereoOutputActive() || !FImageOrMaskTextureRTSurface[l] || !LevelTexture(Level)) return;
    const TGpuResourceDesc& left = LevelTexture(Level)->Texture12->GPUResource_Desc;
    FLevelTextureEye1[l] = makeLevelTexture(
        V, Level, int32_t(left.Width), int32_t(left.Height),
        (Level == 0 ? QStringLiteral(".T[-1:0]") : QStringLiteral(".MT[-1:") + QString::number(Level) + u']'));
    if (!FLevelTextureEye1[l]) return;
    // createLevelRendertarget finds its texture and slot through the chosen eye, so the choice is
    // switched for this one call. It must be switched back on failure too, which is why the result
    // is looked at afterwards.
    FDrawEye[l] = 1;
    const bool made = createLevelRendertarget(V, Level);
    FDrawEye[l] = 0;
    if (!made) {
        TQMX_D3D_Renderer* R = FAssigned_Renderer;
        if (R && FLevelTextureEye1[l]->Texture12) R->ReleaseAndNil_Interface(FLevelTextureEye1[l]->Texture12);
        FLevelTextureEye1[l].reset();
    }
}

// Chooses which eye's textures each level shows in the coming draw and rewrites the views only
// when a choice differs from the one last shown. Methods that go through LevelTexture follow this
// choice, so it has to be made before they are used for an eye.
void TQMX_D3D_Image::levelTargetsChooseEyes(TQMX_D3D_Renderer& R) {
    bool changed = false;
    for (int l = 0; l < 3; ++l) {
        const size_t i = size_t(l);
        // The exclusive or swaps the eyes per level: eye 1 with swapping gives 0, eye 0 with
        // swapping gives 1. A level without a second set then goes back to 0.
        int eye = (R.Stereo3D_EyeBoolIndex() ? 1 : 0) ^ (FAssigned_Values.Stereo3DSwappedEyes[i] ? 1 : 0);
        if (eye == 1 && !FImageOrMaskTextureRTSurface[i + 3]) eye = 0;
        FDrawEye[i] = eye;
        changed = changed || eye != FShownEye[i];
    }
    if (!changed) return;
    // The texture table and the mesh pass's views show the eye's textures.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    const int32_t base = R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    for (int l = 0; l < 3; ++l) {
        FShownEye[size_t(l)] = FDrawEye[size_t(l)];
        TQMX_Renderer_Texture* used = UsedLevelTexture(l);
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        if (!used || !used->Texture12 || !used->Texture12->GPUResource || at < 0 || !range || range->IsNil()) continue;
        R.D3D12_Device()->CreateShaderResourceView(used->Texture12->GPUResource.get(), nullptr,
                                                   range->DescriptorHandle(base + at));
        used->SRVData.SRVTexIndexCB = at;
    }
    writeTileViews(0);
}

// --- draw ------------------------------------------------------------------------------------

void TQMX_D3D_Image::levelTargetSources(TQMX_PassTargetSources& S) const {
    for (size_t l = 0; l < 3; ++l) {
        TQMX_Renderer_Surface* s = FImageOrMaskTextureRTSurface[levelIndex(int(l))].get();
        S.LevelRTSurface[l] = s && s->Surface12 && s->Surface12->GPUResource ? s : nullptr;
        TQMX_Renderer_DepthStencilSurface* d = FImageOrMaskTextureRTDepthBuffer[levelIndex(int(l))].get();
        S.LevelRTDepthbuffer[l] = d && d->DepthSurface.Surface12 && d->DSVDescriptorHandle12.ptr ? d : nullptr;
    }
    S.UsedLevelTexture[0] = UsedLevelTexture(1);
    S.UsedLevelTexture[1] = UsedLevelTexture(2);
}

// Decides by stamps, without touching the target. Cleared and drawn in frame 10, it is stale in
// frame 11 and cleared. Cleared in 11 and not drawn since, it stays clean in 12, as the draw stamp
// 10 lies before the clear stamp. Drawn in the current frame, its content is kept. A new colour
// asks for a clear even where ClearEnabled is false.
bool TQMX_D3D_Image::LevelTargetNeedsClear(const TQMX_Renderer_D3D12_Resource& Resource, bool ClearEnabled,
                                           const D3DCOLORVALUE& Colour, uint64_t FrameNr) {
    if (Resource.RenderFrameNr_Cleared == 0) return true;
    if (ClearEnabled && Resource.RenderFrameNr_SetAsRT >= Resource.RenderFrameNr_Cleared &&
        Resource.RenderFrameNr_SetAsRT < FrameNr)
        return true;
    return !levelTargetSameColour(Resource.ColorValue_Cleared, Colour);
}

// Brings each level's target into a readable, current state before the object draws: resolve or
// clear, then the motion-blur blend, then the mip chains. The order matters, as the blend reads
// the resolved level and the chain is built from the final content. Returns false after forcing a
// reload, in which case the remaining levels and the mip chains are left alone; without a command
// list it does nothing and returns true.
bool TQMX_D3D_Image::levelTargetsUpkeep(TQMX_D3D_Renderer& R, const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* list = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (!list) return true;
    const uint64_t frame = R.FrameNr();
    const bool controlled = R.AntialiasingProjectControlled();
    // A target made multisampled or not by its load: the load makes the
    // twin while the renderer multisamples with this sample description.
    const bool msaaInUse = R.D3D12_MSAA_SampleCount_Used() > 1 && R.DXGI_SampleDesc_MSAA().Count > 1;
    FLevelTargetsUpkeepFrameNr = frame;
    for (int l = 0; l < 3; ++l) {
        const size_t i = levelIndex(l);
        TQMX_Renderer_Surface* surface = FImageOrMaskTextureRTSurface[i].get();
        // 1. (A level without a second eye is kept up once a frame, by the
        // first eye drawn.)
        if (!surface || !surface->Surface12 || !surface->Surface12->GPUResource) continue;
        // Frame numbers are stored plus one, so that the 0 left by releaseLevelTargetSet means
        // never, even in frame 0. Without this guard a second draw in the same frame would blend
        // the level into its accumulation twice and make the blur fade faster.
        if (FLevelUpkeepFrameNr[i] == frame + 1) continue;
        FLevelUpkeepFrameNr[i] = frame + 1;
        // 2. The clear colour.
        D3DCOLORVALUE colour;
        bool clearEnabled;
        levelTargetClearColour(l, Status, colour, clearEnabled);
        TQMX_Renderer_D3D12_Resource& res = *surface->Surface12;
        res.ColorValue_ToClearWith = colour;
        res.ClearingDisabled = !clearEnabled;
        bool reload = false;
        TQMX_Renderer_Surface* twin = FImageOrMaskTextureRTSurfaceMultiSampled[i].get();
        if (twin && twin->Surface12 && twin->Surface12->GPUResource) {
            // 3. A multisampled target.
            const TGpuSampleDesc& d = twin->Surface12->GPUResource_Desc.SampleDesc;
            // The twin is out of date as soon as the project no longer controls anti-aliasing,
            // multisampling is off, or its count or quality differs. A twin with 4 samples under a
            // renderer now using 8 asks for a reload.
            reload = !controlled || !msaaInUse || d.Count != R.DXGI_SampleDesc_MSAA().Count ||
                     d.Quality != R.DXGI_SampleDesc_MSAA().Quality;
            TQMX_Renderer_D3D12_Resource& tres = *twin->Surface12;
            tres.ColorValue_ToClearWith = colour;
            tres.ClearingDisabled = !clearEnabled;
            // Something was drawn into the twin in this frame, so its content is resolved and not
            // cleared. The stamp on the plain surface then tells levelTargetsMipmaps that this
            // texture has changed too.
            if (tres.RenderFrameNr_SetAsRT == frame) {
                R.D3D12_ResolveMSAASurface(list, surface, twin);
                levelTargetStampSet(surface, frame);
            } else if (LevelTargetNeedsClear(tres, clearEnabled, colour, frame)) {
                R.D3D12_ClearRendertargetRect(twin, colour, nullptr, graphics, true);
                levelTargetStampCleared(twin, colour, frame);
                // The plain surface is what shaders read, so it is cleared along with the twin;
                // otherwise it would go on showing the last resolved picture.
                R.D3D12_ClearRendertargetRect(surface, colour, nullptr, graphics, true);
                levelTargetStampCleared(surface, colour, frame);
            }
        } else {
            // 4. A single-sampled target (the upscaling type is not offered
            // here, so it asks for no reload).
            // A twin the load could not make is not asked for again.
            reload = controlled && FAssigned_Values.RenderTarget_AntiAliasingType[size_t(l)] == amt_MSAA && msaaInUse &&
                     !FLevelTwinNotMade[i];
            if (LevelTargetNeedsClear(res, clearEnabled, colour, frame)) {
                R.D3D12_ClearRendertargetRect(surface, colour, nullptr, graphics, true);
                levelTargetStampCleared(surface, colour, frame);
            }
        }
        levelTargetToState(R, list, surface->Surface12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        // 5. The anti-aliasing the target was made with is not the renderer's.
        if (reload) {
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(".Draw: Force reloading(RT[") + QString::number(l) +
                                      QStringLiteral("] antialiasing <> global setting)"),
                                  true, false);
            // Returns at once, since the targets of this load are to be replaced and further work
            // on them would be wasted.
            Force_UpdateObject(0, true, false);
            return false;
        }
        // 6. Motion blur: the level is read from its accumulation (cleared
        // before its first blend).
        TQMX_Renderer_Surface* blurSurface = FImageOrMaskTextureRTMotionBlurSurface[i].get();
        if (blurSurface && blurSurface->Surface12) {
            if (blurSurface->Surface12->RenderFrameNr_Cleared == 0) {
                R.D3D12_ClearRendertargetRect(blurSurface, colour, nullptr, graphics, true);
                levelTargetStampCleared(blurSurface, colour, frame);
            }
            // The result is not used: when the blend fails, the level goes on being read from
            // whatever its accumulation holds.
            BlendIntoMotionBlurSurface(R, l, Status.S.DrawRenderTarget_BlurFactor, *LevelTexture(l), false,
                                       l == 0 ? QStringLiteral("MB[0]") : QStringLiteral("MB[%1]").arg(l));
            R.AddBlurredTargetInfo(QString::number(FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1) +
                                   u'.' + QString::number(l) + u' ');
        }
    }
    levelTargetsMipmaps(R);
    return true;
}

// Rebuilds the mip chains of level textures that changed in this frame; single-level textures are
// passed over. It is called after the upkeep, after a pass that drew into targets and after one
// that wrote unordered-access views, and it tells from the stamps whether there is work.
void TQMX_D3D_Image::levelTargetsMipmaps(TQMX_D3D_Renderer& R) {
    const uint64_t frame = R.FrameNr();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = nullptr;
    for (int l = 0; l < 3; ++l) {
        TQMX_Renderer_Texture* t = UsedLevelTexture(l);
        if (!t || !t->Texture12 || !t->Texture12->GPUResource || t->UAVData_Mip.Count() <= 1) continue;
        TQMX_Renderer_D3D12_Resource& r = *t->Texture12;
        if (!(r.GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET)) continue;
        // The surface over the texture carries the stamps.
        TQMX_Renderer_Surface* s = t == LevelTexture(l) ? FImageOrMaskTextureRTSurface[levelIndex(l)].get()
                                                        : FImageOrMaskTextureRTMotionBlurSurface[levelIndex(l)].get();
        const TQMX_Renderer_D3D12_Resource* stamps = s && s->Surface12 ? s->Surface12.get() : &r;
        const uint64_t changed = std::max(stamps->RenderFrameNr_SetAsRT, stamps->RenderFrameNr_Cleared);
        // Once for every change of the frame (after the upkeep and after
        // the object's own passes drew into it).
        if (changed != frame || FLevelMipsBuilt[levelIndex(l)] ==
                                    std::make_pair(stamps->RenderFrameNr_SetAsRT, stamps->RenderFrameNr_Cleared))
            continue;
        // Fetched on the first level that needs it, so objects whose targets have no chain do not
        // take a generator range.
        if (!range) range = D3D12_RangeAtFirstUse(dhsGPU_CBV_SRV_UAV_MipmapGenerator);
        if (!range) return;
        const HRESULT hr = R.D3D12_Mipmaps_Generate(*t, R.D3D12_CommandManager_Graphics(), range, true,
                                                    FBasicObjectName + QStringLiteral(": D3D12_Mipmaps_Generate(RT[") +
                                                        QString::number(l) + QStringLiteral("])"),
                                                    0);
        if (hr == S_OK) {
            // Noted only on S_OK; after any other result the pair stays old and the next call in
            // this frame tries again.
            FLevelMipsBuilt[levelIndex(l)] = {stamps->RenderFrameNr_SetAsRT, stamps->RenderFrameNr_Cleared};
            TQMX_D3D12_Renderer_CommandList* list = R.D3D12_CommandManager_Graphics()->Renderer_CommandList();
            levelTargetToState(R, list, &r, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        }
    }
}

// Call it in pairs around a pass, with the same State. Before makes the levels in the pass's
// target list writable and hides them from the texture table; the second call makes them readable
// and shows them again. Levels that the pass does not draw into are left untouched, and so is a
// depth buffer that is not one of the levels'.
void TQMX_D3D_Image::levelTargetsAroundPass(TQMX_D3D_Renderer& R, const TQMX_PassTargetState& State, bool Before) {
    TQMX_D3D12_Renderer_CommandList* list = R.D3D12_CommandManager_Graphics()->Renderer_CommandList();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    const int32_t base = R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    const uint64_t frame = R.FrameNr();
    // The count is limited to the length of the target array before it serves as a loop bound.
    const int32_t n = std::clamp(State.NumRTs, 0, int32_t(QMX_Shader_MaxRTs));
    for (int l = 0; l < 3; ++l) {
        TQMX_Renderer_Surface* surface = FImageOrMaskTextureRTSurface[levelIndex(l)].get();
        if (!surface || !surface->Surface12) continue;
        bool target = false;
        for (int32_t k = 0; k < n; ++k) target = target || State.RT_Surface[size_t(k)] == surface;
        if (!target) continue;
        // The place of the level in the texture table: tile 0, the masks.
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        TQMX_Renderer_Texture* texture = LevelTexture(l);
        if (Before) {
            levelTargetToState(R, list, surface->Surface12.get(), GPU_RESOURCE_STATE_RENDER_TARGET);
            levelTargetStampSet(surface, frame);
            // The pass does not read what it writes (a level read from its
            // accumulation keeps that view).
            if (range && at >= 0 && texture == UsedLevelTexture(l))
                range->CopyDescriptorHandle(uint32_t(base + at), &R.D3D12_NULL_SRVDescriptorHandle12_Tex2D(), true);
        } else {
            levelTargetToState(R, list, surface->Surface12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            // Restores just what was hidden before the pass. With an accumulation the table holds
            // that one's view, which was not touched and must not be replaced by the raw level.
            if (range && at >= 0 && texture && texture->Texture12 && texture == UsedLevelTexture(l))
                R.D3D12_Device()->CreateShaderResourceView(texture->Texture12->GPUResource.get(), nullptr,
                                                           range->DescriptorHandle(base + at));
        }
    }
    // The level's depth buffer: in the write state, cleared at its first
    // pass of the frame.
    if (Before && State.Depthbuffer)
        for (auto& d : FImageOrMaskTextureRTDepthBuffer)
            if (d && State.Depthbuffer == d.get() && d->DepthSurface.Surface12) {
                levelTargetToState(R, list, d->DepthSurface.Surface12.get(), GPU_RESOURCE_STATE_DEPTH_WRITE);
                // In frame 0 the stamp cannot tell cleared from never cleared, since both are 0,
                // so the depth is cleared before each pass of that frame. From frame 1 on, later
                // passes keep the depth written by the earlier ones.
                if (d->DepthSurface.Surface12->RenderFrameNr_Cleared != frame || frame == 0) {
                    list->CommandList->ClearDepthStencilView(d->DSVDescriptorHandle12, GPU_CLEAR_FLAG_DEPTH, 1.0f, 0, 0,
                                                             nullptr);
                    d->DepthSurface.Surface12->RenderFrameNr_Cleared = frame;
                }
                levelTargetStampSet(&d->DepthSurface, frame);
            }
    // The chains have to follow the state changes above, when the level holds the pass's picture
    // and can be read again.
    if (!Before) levelTargetsMipmaps(R);
}

// Binds the levels that the pass names as unordered-access views and returns the levels really
// bound. Hand that list, with the same Base and Room, to levelTargetUAVsEnd after the pass,
// because the places are computed from them again there. A level that cannot be bound is skipped
// with a message and the pass still runs.
std::vector<int> TQMX_D3D_Image::levelTargetUAVsBegin(TQMX_D3D_Renderer& R, const std::vector<TQMX_PassUAV>& UAVs,
                                                      const TQMX_PassTargetState& State, int32_t Base, uint32_t Room) {
    std::vector<int> bound;
    TQMX_D3D12_Renderer_CommandList* list = R.D3D12_CommandManager_Graphics()->Renderer_CommandList();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    if (!list || !range || range->IsNil() || !R.D3D12_Device()) return bound;
    const int32_t table = R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    const int32_t n = std::clamp(State.NumRTs, 0, int32_t(QMX_Shader_MaxRTs));
    for (int l = 0; l < 3; ++l) {
        TQMX_Renderer_Surface* surface = FImageOrMaskTextureRTSurface[levelIndex(l)].get();
        TQMX_Renderer_Texture* texture = LevelTexture(l);
        if (!surface || !surface->Surface12 || !texture || !texture->Texture12 || !texture->Texture12->GPUResource ||
            std::none_of(UAVs.begin(), UAVs.end(), [surface](const TQMX_PassUAV& U) { return U.Surface == surface; }))
            continue;
        bool target = false;
        for (int32_t k = 0; k < n; ++k) target = target || State.RT_Surface[size_t(k)] == surface;
        const int32_t place = LevelTargetUAVPlace(Room, l);
        QString refused;
        // Three reasons refuse a level: its texture was made without the flag, it is a render
        // target of the same pass (a resource cannot be in both states at once), or its place is
        // taken. Shader render targets own the places from 0 up, so with 3 of them a level at
        // place 2 is refused and one at place 3 is not.
        if (!(texture->Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
            refused = QStringLiteral("the device cannot write its format as unordered-access view");
        else if (target)
            refused = QStringLiteral("it is also a render target of the pass");
        else if (place < 0 || size_t(place) < FShaderRendertarget_Texture.size())
            refused = QStringLiteral("its place u") + QString::number(place) +
                      QStringLiteral(" is taken by a shader render target");
        if (!refused.isEmpty()) {
            const QString text = FBasicObjectName + QStringLiteral(".Draw: RT[") + QString::number(l) +
                                 QStringLiteral("] not bound as unordered-access view: ") + refused;
            // The full text is the key, so each reason is logged once per object and level instead
            // of in each frame.
            if (!FShaderPassesLogged.contains(text)) {
                FShaderPassesLogged << text;
                RendererLogOrHintText(text, true, false);
            }
            continue;
        }
        TQMX_Renderer_D3D12_Resource* res = texture->Texture12.get();
        levelTargetToState(R, list, res, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
        TGpuUnorderedAccessViewDesc view;
        // The view shows the first mip level only; the others are rebuilt from it in
        // levelTargetUAVsEnd.
        view.Format = res->GPUResource_Desc.Format;
        view.ViewDimension = TGpuViewDimension::Texture2D;
        view.MipSlice = 0;
        R.D3D12_Device()->CreateUnorderedAccessView(res->GPUResource.get(), &view,
                                                    range->DescriptorHandle(Base + place));
        // A write through such a view counts as a draw: the stamp leads to a new mip chain now and
        // to a clear in a later frame.
        levelTargetStampSet(surface, R.FrameNr());
        // The pass does not read what it writes.
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        if (at >= 0 && texture == UsedLevelTexture(l))
            range->CopyDescriptorHandle(uint32_t(table + at), &R.D3D12_NULL_SRVDescriptorHandle12_Tex2D(), true);
        bound.push_back(l);
    }
    return bound;
}

// Undoes levelTargetUAVsBegin for the levels in Bound: the places get views of nothing, the
// textures return to shader reading and to the texture table, and the mip chains follow. The place
// is emptied before the texture is checked, so no view stays behind even when the texture is gone.
void TQMX_D3D_Image::levelTargetUAVsEnd(TQMX_D3D_Renderer& R, const std::vector<int>& Bound, int32_t Base,
                                        uint32_t Room) {
    if (Bound.empty()) return;
    TQMX_D3D12_Renderer_CommandList* list = R.D3D12_CommandManager_Graphics()->Renderer_CommandList();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    if (!list || !range || !R.D3D12_Device()) return;
    const int32_t table = R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    for (int l : Bound) {
        TQMX_Renderer_Texture* texture = LevelTexture(l);
        R.D3D12_Device()->CreateUnorderedAccessView(nullptr, nullptr,
                                                    range->DescriptorHandle(Base + LevelTargetUAVPlace(Room, l)));
        if (!texture || !texture->Texture12) continue;
        TQMX_Renderer_D3D12_Resource* const one[] = {texture->Texture12.get()};
        // The shader's writes have to be finished before the level is read, so this barrier comes
        // first and the state change after it.
        R.D3D12_UAVBarrier(list, one, 1, 1);
        levelTargetToState(R, list, texture->Texture12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        if (at >= 0 && texture == UsedLevelTexture(l))
            R.D3D12_Device()->CreateShaderResourceView(texture->Texture12->GPUResource.get(), nullptr,
                                                       range->DescriptorHandle(table + at));
    }
    levelTargetsMipmaps(R);
}

// Runs before the object's draw and leaves the kit's list usable for it. False comes from the
// upkeep and means that a reload was forced. Shader masks are cleared even for an object without
// level targets, which is why that step stands before the early return.
bool TQMX_D3D_Image::levelTargetsBeforeDraw(TQMX_ImageObjectDrawKit& Kit,
                                            const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    if (!R) return true;
    if (std::find(FShaderMask_Surface_Cleared.begin(), FShaderMask_Surface_Cleared.end(), false) !=
        FShaderMask_Surface_Cleared.end()) {
        clearShaderMaskTargets(*R);
        // The clears changed what is bound on the list, so the kit must bind its pass anew even if
        // the method returns just below.
        Kit.Unbind();
    }
    if (std::none_of(FImageOrMaskTextureRTSurface.begin(), FImageOrMaskTextureRTSurface.end(),
                     [](const auto& S) { return S != nullptr; }))
        return true;
    const bool kept = levelTargetsUpkeep(*R, Status);
    // The clears, the blend and the mip generator bound targets, pipelines
    // and heaps of their own.
    TQMX_D3D12_Renderer_CommandList* list = R->D3D12_CommandManager_Graphics()->Renderer_CommandList();
    const TGpuViewport& v = Kit.Viewport();
    if (v.Width > 0 && v.Height > 0) {
        list->SetViewport12(v);
        // The scissor is given by its edges and not by its size: a viewport at 100, 50 of 1280 x
        // 720 gives 100, 50, 1380, 770. It is set along with the viewport because the blend left
        // both at the size of the accumulation.
        const TGpuRect scissor{int32_t(v.TopLeftX), int32_t(v.TopLeftY), int32_t(v.TopLeftX + v.Width),
                               int32_t(v.TopLeftY + v.Height)};
        list->CommandList->RSSetScissorRects(1, &scissor);
    }
    Kit.Unbind();
    return kept;
}

// Prepares a level so that other objects can draw into it, and names the surface and depth buffer
// to bind. It prefers the twin, which the upkeep resolves later in the same frame thanks to the
// stamp set here. False leaves both outputs null. After a true result, call EndOtherObjectsDraw
// with the surface received.
bool TQMX_D3D_Image::BeginOtherObjectsDraw(TQMX_D3D_Renderer& R, int Level,
                                           const TMirevo_CompleteObjectDeviceStatus& Status,
                                           TQMX_Renderer_Surface*& Surface, TQMX_Renderer_DepthStencilSurface*& Depth) {
    Surface = nullptr;
    Depth = nullptr;
    if (Level < 0 || Level > 2 || !FObjectLoaded.load()) return false;
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* list = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (!list) return false;
    // The slot follows the eye being rendered and not FDrawEye: swapped eyes matter for showing
    // the level, not for drawing into it. For the second eye without a set of its own the method
    // returns false instead of falling back to the first.
    const size_t i = size_t(R.Stereo3D_EyeBoolIndex() ? 3 : 0) + size_t(Level);
    TQMX_Renderer_Surface* plain = FImageOrMaskTextureRTSurface[i].get();
    if (!plain || !plain->Surface12 || !plain->Surface12->GPUResource || !plain->RTVDescriptorHandle12.ptr)
        return false;
    TQMX_Renderer_Surface* twin = FImageOrMaskTextureRTSurfaceMultiSampled[i].get();
    TQMX_Renderer_Surface* target =
        twin && twin->Surface12 && twin->Surface12->GPUResource && twin->RTVDescriptorHandle12.ptr ? twin : plain;
    const uint64_t frame = R.FrameNr();
    D3DCOLORVALUE colour;
    bool clearEnabled;
    levelTargetClearColour(Level, Status, colour, clearEnabled);
    TQMX_Renderer_D3D12_Resource& res = *target->Surface12;
    // Several objects may draw into one level in a frame. The first finds the content of an
    // earlier frame and clears it; the next sees the clear stamp of this frame and draws on top,
    // even if the clear colour has changed in between.
    if (res.RenderFrameNr_Cleared != frame && LevelTargetNeedsClear(res, clearEnabled, colour, frame)) {
        R.D3D12_ClearRendertargetRect(target, colour, nullptr, graphics, true);
        levelTargetStampCleared(target, colour, frame);
    }
    levelTargetToState(R, list, &res, GPU_RESOURCE_STATE_RENDER_TARGET);
    levelTargetStampSet(target, frame);
    TQMX_Renderer_DepthStencilSurface* d = FImageOrMaskTextureRTDepthBuffer[i].get();
    if (d && d->DepthSurface.Surface12 && d->DepthSurface.Surface12->GPUResource && d->DSVDescriptorHandle12.ptr) {
        levelTargetToState(R, list, d->DepthSurface.Surface12.get(), GPU_RESOURCE_STATE_DEPTH_WRITE);
        if (d->DepthSurface.Surface12->RenderFrameNr_Cleared != frame || frame == 0) {
            list->CommandList->ClearDepthStencilView(d->DSVDescriptorHandle12, GPU_CLEAR_FLAG_DEPTH, 1.0f, 0, 0,
                                                     nullptr);
            d->DepthSurface.Surface12->RenderFrameNr_Cleared = frame;
        }
        levelTargetStampSet(&d->DepthSurface, frame);
        Depth = d;
    }
    Surface = target;
    return true;
}

// Makes a single-sampled level readable after the other objects drew. A twin is left as it is,
// since shaders read the plain surface, which levelTargetsUpkeep fills by resolving.
void TQMX_D3D_Image::EndOtherObjectsDraw(TQMX_D3D_Renderer& R, TQMX_Renderer_Surface* Surface) {
    if (!Surface || !Surface->Surface12 || Surface->NoMSAASurfacePtr) return;
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* list = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (list) levelTargetToState(R, list, Surface->Surface12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// May be asked while the object is loading: the read access guards the surfaces, and without it
// the size comes back invalid, just as for a level that is no target. The answer is that of the
// first eye's surface; the second eye's is made with the same size.
QSize TQMX_D3D_Image::LevelRendertargetSize(int Level) {
    if (Level < 0 || Level > 2) return {};
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access) return {};
    QSize size;
    const TQMX_Renderer_Surface* s = FObjectLoaded.load() ? FImageOrMaskTextureRTSurface[size_t(Level)].get() : nullptr;
    if (s && s->Surface12 && s->Surface12->GPUResource)
        size = QSize(int(s->Surface12->GPUResource_Desc.Width), int(s->Surface12->GPUResource_Desc.Height));
    return size;
}

// Reports whether targets whose size follows the screen were made for another screen size than the
// present one; it changes nothing itself. A mask that copies level 0's size counts as following
// when level 0 is a target.
bool TQMX_D3D_Image::Check_NeedsToReCreateRTsOfBackbufferSize() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!R) return false;
    bool follows = false;
    {
        // The lock covers just the reading of the values and is released before the renderer is
        // asked for the screen's size.
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        const TQMX_D3D_ImageValues& V = FAssigned_Values;
        if (V.RenderTarget[0]) {
            bool ofBackbuffer = true;
            if (TMirevo_GlobalDeviceSettings* device = CallOr(VisualOutputServices().GlobalDeviceSettings,
                                                              static_cast<TMirevo_GlobalDeviceSettings*>(nullptr)))
                ofBackbuffer = device->FDEF_RendertargetSize_OfBackbuffer;
            follows = V.ImageRenderTarget_BackbufferSize || (V.ImageRenderTarget_DefaultSize && ofBackbuffer) ||
                      (V.RenderTarget[1] && V.MaskRenderTargetHasImageTexSize[0]) ||
                      (V.RenderTarget[2] && V.MaskRenderTargetHasImageTexSize[1]);
        }
        follows =
            follows || (V.ShaderRendertargetData.SizeType == rttstOfBackBuffer && !FShaderRendertarget_Texture.empty());
    }
    // The screen's size is read only for objects whose targets follow it.
    return follows && FUsedRendertargetSize_OfBackbuffer != R->ResultingScreen_Size();
}

// Mixes the level into its accumulation by one draw: the old accumulation is copied to the
// history, then the accumulation is drawn anew from level and history. Source has to be the
// level's own texture, because the shader reads it through the view made in
// createLevelRendertarget and the parameter serves for the state change. Heap, root signature,
// pipeline, viewport and scissor are left changed, so the caller must set its own again.
HRESULT TQMX_D3D_Image::BlendIntoMotionBlurSurface(TQMX_D3D_Renderer& R, int Level, float BlurFactor,
                                                   TQMX_Renderer_Texture& Source, bool ClearFirst,
                                                   const QString& InfoText) {
    if (!Source.Texture12 || !Source.Texture12->GPUResource || !R.D3D12_Device() || R.RenderAPI() != rAPI_Direct3D12)
        return E_FAIL;
    // A Level outside 0 to 2 gets index 0 just to keep the index valid; its surface stays null,
    // and the call ends with E_FAIL below.
    const size_t l = Level >= 0 && Level < 3 ? levelIndex(Level) : 0;
    TQMX_Renderer_Surface* blurSurface =
        Level >= 0 && Level < 3 ? FImageOrMaskTextureRTMotionBlurSurface[l].get() : nullptr;
    TQMX_Renderer_Texture* history = blurSurface ? FLevelBlurHistory[l].get() : nullptr;
    if (!blurSurface || !blurSurface->Surface12 || !history || !FLevelBlurViews[l]) return E_FAIL;
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* list = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (!list) return E_FAIL;
    TGpuDevice* device = R.D3D12_Device().get();
    TQMX_Renderer_D3D12_Resource& blur = *blurSurface->Surface12;
    // The blend: one root signature for the object, one pipeline per level
    // (its accumulation's format).
    if (!FLevelBlurRootSignature) {
        TGpuDescriptorRange views[2];
        for (uint32_t i = 0; i < 2; ++i) {
            views[i].RangeType = TGpuDescriptorRangeType::Srv;
            views[i].NumDescriptors = 1;
            views[i].BaseShaderRegister = i;
        }
        TGpuRootParameter params[2];
        params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
        // Given in 32-bit values: the 96 bytes of the constants are 24. The call that sets them
        // further down uses the same division, and both must stay equal.
        params[0].Num32BitValues = sizeof(TQMX_ImageObjectConstants) / 4;
        params[1].ParameterType = TGpuRootParameterType::DescriptorTable;
        params[1].NumDescriptorRanges = 2;
        params[1].pDescriptorRanges = views;
        TGpuRootSignatureDesc rs;
        rs.NumParameters = 2;
        rs.pParameters = params;
        // Emptied on failure, so the next blend tries again instead of using a half-made object;
        // the same goes for the pipeline below.
        if (device->CreateRootSignature(rs, FLevelBlurRootSignature) < 0) FLevelBlurRootSignature.reset();
    }
    if (FLevelBlurRootSignature && !FLevelBlurPipeline[l]) {
        TGpuGraphicsPipelineStateDesc p;
        p.pRootSignature = FLevelBlurRootSignature.get();
        p.VS = TGpuShaderBytecode{QMX_SPV_LevelBlur_VS, sizeof(QMX_SPV_LevelBlur_VS)};
        p.PS = TGpuShaderBytecode{QMX_SPV_LevelBlur_PS, sizeof(QMX_SPV_LevelBlur_PS)};
        p.PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
        p.NumRenderTargets = 1;
        p.RTVFormats[0] = blur.GPUResource_Desc.Format;
        if (device->CreateGraphicsPipelineState(p, FLevelBlurPipeline[l]) < 0) FLevelBlurPipeline[l].reset();
    }
    if (!FLevelBlurRootSignature || !FLevelBlurPipeline[l]) {
        RendererLogOrHintText(
            FBasicObjectName + u'.' + InfoText + QStringLiteral(": the motion-blur pass could not be made"), true,
            false);
        return E_ABORT;
    }
    // The upkeep passes false, because it clears a new accumulation itself, and with the level's
    // own colour instead of transparent black.
    if (ClearFirst) {
        const D3DCOLORVALUE none{0, 0, 0, 0};
        R.D3D12_ClearRendertargetRect(blurSurface, none, nullptr, graphics, true);
    }
    // What the accumulation held so far is read from its copy.
    levelTargetToState(R, list, &blur, GPU_RESOURCE_STATE_COPY_SOURCE);
    levelTargetToState(R, list, history->Texture12.get(), GPU_RESOURCE_STATE_COPY_DEST);
    list->CommandList->CopyResource(history->Texture12->GPUResource.get(), blur.GPUResource.get());
    levelTargetToState(R, list, history->Texture12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    levelTargetToState(R, list, Source.Texture12.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    const HRESULT bound =
        R.SetRendertargetAndDepthStencilBuffer(blurSurface, nullptr, FBasicObjectName + u'.' + InfoText, graphics);
    if (Failed(bound)) return bound;
    // This stamp makes levelTargetsMipmaps treat the accumulation as changed in this frame.
    levelTargetStampSet(blurSurface, R.FrameNr());
    TGpuGraphicsCommandList* cl = list->CommandList.get();
    cl->SetGraphicsRootSignature(FLevelBlurRootSignature.get());
    cl->SetPipelineState(FLevelBlurPipeline[l].get());
    TGpuDescriptorHeap* heap = FLevelBlurViews[l].get();
    // D3D12 allows one heap of this type on a list at a time, so the objects' heap is no longer
    // set after this call.
    cl->SetDescriptorHeaps(1, &heap);
    cl->SetGraphicsRootDescriptorTable(1, FLevelBlurViews[l]->GetGPUDescriptorHandleForHeapStart());
    // The weight of the new content in all four components.
    TQMX_ImageObjectConstants constants{};
    const float b = MotionBlurBlendFactor(BlurFactor);
    for (float& c : constants.cColor) c = b;
    cl->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    const TGpuViewport viewport{0, 0, float(blur.GPUResource_Desc.Width), float(blur.GPUResource_Desc.Height), 0, 1};
    const TGpuRect scissor{0, 0, int32_t(blur.GPUResource_Desc.Width), int32_t(blur.GPUResource_Desc.Height)};
    list->SetViewport12(viewport);
    cl->RSSetScissorRects(1, &scissor);
    cl->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    // No vertex buffer is set and the pipeline has no input layout, so the three corners have to
    // come from the vertex shader itself. Viewport and scissor span the whole accumulation.
    cl->DrawInstanced(3, 1, 0, 0);
    levelTargetToState(R, list, &blur, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // The accumulation has just gone to shader reading, so it must not stay recorded as the
    // renderer's current target.
    list->ResetActiveRendertargets();
    return 0;
}
