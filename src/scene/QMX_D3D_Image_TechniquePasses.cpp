// The technique an image object's values name: its pass settings and the
// object's user of it, taken at the load, with the object's shader render
// targets and texture table; the choice of every pass's render targets and
// depth buffer for the head being drawn, and the draw through the passes.
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DXR.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace zelgpu;

namespace {

// How long a load waits for the effect file's list.
constexpr uint32_t cTechniqueLookupWait = 5000;

// The format of a surface's resource (0 when it has none).
DXGI_FORMAT techniqueSurfaceFormat(const TQMX_Renderer_Surface* Surface) {
    return Surface && Surface->Surface12 ? DXGI_FORMAT(Surface->Surface12->GPUResource_Desc.Format) : DXGI_FORMAT(0);
}

bool techniqueSameSize(const TQMX_Renderer_Surface* A, const TQMX_Renderer_DepthStencilSurface* D) {
    if (!A || !A->Surface12 || !D || !D->DepthSurface.Surface12) return false;
    const TGpuResourceDesc& a = A->Surface12->GPUResource_Desc;
    const TGpuResourceDesc& d = D->DepthSurface.Surface12->GPUResource_Desc;
    return a.Width == d.Width && a.Height == d.Height && a.SampleDesc.Count == d.SampleDesc.Count;
}

// A depth buffer of another size or sample count than the pass's first
// target cannot be bound with it: the pass draws without one.
void techniqueDropForeignDepth(TQMX_PassTargetState& State) {
    if (State.Depthbuffer && !techniqueSameSize(State.RT_Surface[0], State.Depthbuffer)) State.Depthbuffer = nullptr;
}

void techniqueToState(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List, TQMX_Renderer_Texture* T,
                      TGpuResourceStates State) {
    if (T && T->Texture12 && T->Texture12->GPUResource_State != State)
        R.D3D12_ResourceBarrier(List, T->Texture12.get(), T->Texture12->GPUResource_State, State);
}

uint64_t techniqueAddress(const TQMX_Renderer_ConstantBuffer_GPU& B) {
    return B.Index >= 0 && size_t(B.Index) < B.CBuffers.size() && B.CBuffers[size_t(B.Index)].IsNotNil()
               ? B.BufferLocation_GPU()
               : 0;
}

// The draw's motion-vector buffer: the head's, while the draw goes into the
// head, when it has a render-target view and the final target's size and
// sample count; else none.
TQMX_Renderer_Surface* techniqueMotionVectors(TQMX_D3D_Renderer& R, const TQMX_Renderer_Surface* Final,
                                              bool IntoTarget) {
    TQMX_Renderer_Surface* mv = R.MotionVectorBuffer();
    if (IntoTarget || !mv || !mv->Surface12 || !mv->Surface12->GPUResource || !mv->RTVDescriptorHandle12.ptr ||
        !Final || !Final->Surface12)
        return nullptr;
    const TGpuResourceDesc& a = mv->Surface12->GPUResource_Desc;
    const TGpuResourceDesc& f = Final->Surface12->GPUResource_Desc;
    return a.Width == f.Width && a.Height == f.Height && a.SampleDesc.Count == f.SampleDesc.Count ? mv : nullptr;
}

}  // namespace

void TQMX_D3D_Image::loadShaderTechnique(const TQMX_D3D_ImageValues& V) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    std::shared_ptr<TQMX_D3D12_Shader_Technique> technique;
    if (R && R->ShaderManager() && !V.ShaderFile.isEmpty() && !V.ShaderTechniqueToUse.isEmpty())
        technique = R->ShaderManager()->GetShaderTechnique(V.ShaderFile, V.ShaderTechniqueToUse, cTechniqueLookupWait);
    // The image's user of the technique, bound by name (its render states
    // follow the draws' descriptions). Texts and models draw with their own
    // passes: they are bound only to run the technique's ray-traced passes.
    bool bound = false;
    const TQMX_D3D12_Shader_Technique_Settings settings =
        technique ? technique->Technique_Settings() : TQMX_D3D12_Shader_Technique_Settings{};
    const bool raytraced =
        std::any_of(settings.ShaderPassSettings.begin(), settings.ShaderPassSettings.end(),
                    [](const TQMX_D3D12_Shader_Technique_Pass_Settings& P) { return P.IsRaytracingPass; });
    const bool binds = technique && (V.LayoutType == mrvltImage ||
                                     ((V.LayoutType == mrvltText || V.LayoutType == mrvlt3DModel) && raytraced));
    if (binds) {
        if (!FD3D12Obj_ShaderTechnique_Graphics)
            FD3D12Obj_ShaderTechnique_Graphics = std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(
                R->ShaderManager(), FBasicObjectName + QStringLiteral(".ShaderTechnique"),
                FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1);
        TQMX_D3D12_ShaderTechnique_UserObject_Impl& user = *FD3D12Obj_ShaderTechnique_Graphics;
        user.Acquire();
        user.SetBaseRootSignature_Graphics(&FD3D12Obj_RootSignature_Technique);
        bound = user.Init(V.ShaderFile, V.ShaderTechniqueToUse, nullptr, cTechniqueLookupWait);
        user.Release();
        // Compiled ahead of the first draw.
        if (bound) R->ShaderManager()->ItemsToProcess_Add(technique);
    }
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        FHasShaderTechnique = technique != nullptr;
        FD3D12Obj_ShaderTechniqueSettings = settings;
        FShaderHasRaytracedPass = raytraced;
        FShaderPasses_RTs = TQMX_D3D_ShaderPasses_RTs_DB_Array{};
        FShaderPassState = TQMX_PassTargetState{};
        FShaderPassesLogged.clear();
        FShaderTechniqueName = V.ShaderTechniqueToUse;
        FTechniqueIsDefaultImage = technique && V.ShaderTechniqueToUse == QMX_BaseShaderTechnique_Graphics &&
                                   QFileInfo(V.ShaderFile)
                                           .fileName()
                                           .compare(QFileInfo(QMX_BaseShaderFileNames(QString()).Graphics).fileName(),
                                                    Qt::CaseInsensitive) == 0;
        FPassBudget = technique ? std::make_shared<TQMX_PassBudget>(
                                      FBasicObjectName + QStringLiteral(".Draw: technique \"") +
                                          V.ShaderTechniqueToUse + QStringLiteral("\" of \"") + V.ShaderFile + u'"',
                                      V.ShaderFile + u'|' + V.ShaderTechniqueToUse)
                                : nullptr;
        // The base values: read again from this technique.
        if (!technique || !technique->GetSVBaseValues(FShaderVarBaseValues, cTechniqueLookupWait))
            for (auto& v : FShaderVarBaseValues) std::fill(std::begin(v), std::end(v), 0.0f);
    }
    FTechniqueDrawLogged.store(false);
    FTechniqueFallbackLogged.store(false);
    FTexMatrixFailureLogged.store(false);
    if (binds && !bound)
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(".LoadShaderTechnique: technique \"") +
                                  V.ShaderTechniqueToUse + QStringLiteral("\" not bound"),
                              true, false);
    CreateShaderRendertargets();
}

int32_t TQMX_D3D_Image::TextureTableIndexOfTile(int32_t Tile) const {
    return Tile >= 0 && size_t(Tile) < FTextureTable_Tiles.size() ? FTextureTable_Tiles[size_t(Tile)] : -1;
}

void TQMX_D3D_Image::releaseShaderRendertargets() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // The twins first: they point at the surfaces.
    for (auto& m : FShaderRendertarget_SurfaceMultisampled) releaseShaderMultisampled(m);
    FShaderRendertarget_SurfaceMultisampled.clear();
    for (auto& s : FShaderRendertarget_Surface) {
        if (s && R && s->Surface12) R->ReleaseAndNil_Interface(s->Surface12);
        s.reset();
    }
    for (auto& t : FShaderRendertarget_Texture) {
        if (t && R && t->Texture12) R->ReleaseAndNil_Interface(t->Texture12);
        t.reset();
    }
    FShaderRendertarget_Surface.clear();
    FShaderRendertarget_Texture.clear();
    for (auto& d : FShaderRendertarget_Depthbuffer) releaseShaderDepthbuffer(d);
    FShaderRendertarget_Depthbuffer.clear();
    for (auto& c : FShaderRendertarget_DepthCopy)
        if (c && R) R->ReleaseAndNil_Interface(c);
    FShaderRendertarget_DepthCopy.clear();
    FShaderRendertarget_SourceIndexSlot_DB = {-1, -1};
    releaseShaderLightShadowMaps();
    FShaderRendertarget_Index.fill(-1);
    FShaderRendertarget_Width = FShaderRendertarget_Height = 0;
    FTextureTable_Tiles.clear();
    FTextureTable_ShaderMasks.clear();
    FTextureTable_Mask[0] = FTextureTable_Mask[1] = -1;
}

namespace {

// A depth format's colour counterpart for the shadow map itself (depth is
// kept in its own surface); a colour format stays.
DXGI_FORMAT shadowMapColourFormat(DXGI_FORMAT Format) {
    switch (Format) {
        case 0:
        case 19:  // D32_FLOAT_S8X24_UINT
        case 20:
        case 40:        // D32_FLOAT
        case 45:        // D24_UNORM_S8_UINT
            return 41;  // R32_FLOAT
        case 55:        // D16_UNORM
            return 56;  // R16_UNORM
        default:
            return Format;
    }
}

// The depth formats the GPU layer draws with.
bool isDepthTargetFormat(DXGI_FORMAT Format) { return Format == 40 || Format == 45; }

}  // namespace

QSize QMX_ShadowMapSize(const TQMX_RendertargettextureData& Data, const TQMX_ShaderRendertargetSizes& Sizes) {
    int32_t w = 0, h = 0;
    switch (Data.SizeType) {
        case rttstManual:
            return QSize(std::clamp(Data.SizeX, 1, 16384), std::clamp(Data.SizeY, 1, 16384));
        case rttstOfBackBuffer:
            w = Sizes.BackbufferWidth, h = Sizes.BackbufferHeight;
            break;
        case rttstOfImage:
            w = Sizes.ImageWidth, h = Sizes.ImageHeight;
            break;
        case rttstOfMask0:
        case rttstOfMask1:
            w = Sizes.MaskWidth[Data.SizeType - rttstOfMask0], h = Sizes.MaskHeight[Data.SizeType - rttstOfMask0];
            break;
    }
    // A scale of 0 (the shadow map's default) is the size itself.
    const double scale = Data.Scale > 0.0f ? double(Data.Scale) : 1.0;
    return QSize(std::clamp(int32_t(std::lround(w * scale)), 1, 16384),
                 std::clamp(int32_t(std::lround(h * scale)), 1, 16384));
}

void TQMX_D3D_Image::createShaderLightShadowMaps(const TQMX_ShaderRendertargetSizes& Sizes) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TQMX_D3D_ImageValues& V = FAssigned_Values;
    TQMX_ShaderLightShadowMaps& M = FShaderLightShadowMaps;
    if (!V.ShaderLightShadowMap_Load2DMap && !V.ShaderLightShadowMap_LoadCubeMap) {
        releaseShaderLightShadowMaps();
        return;
    }
    const QSize size = QMX_ShadowMapSize(V.ShaderLightShadowMap_Data, Sizes);
    const DXGI_FORMAT asked = DXGI_FORMAT(V.ShaderLightShadowMap_Data.Format);
    const TGpuFormat colour = TGpuFormat(shadowMapColourFormat(asked));
    const TGpuFormat depth = TGpuFormat(isDepthTargetFormat(asked) ? asked : 40);
    // Kept while the description stays.
    const auto same = [&](const TQMX_Renderer_Texture& T, uint16_t Layers) {
        if (!T.Texture12 || !T.Texture12->GPUResource) return false;
        const TGpuResourceDesc& d = T.Texture12->GPUResource_Desc;
        return int32_t(d.Width) == size.width() && int32_t(d.Height) == size.height() && d.Format == colour &&
               d.DepthOrArraySize == Layers;
    };
    if (same(M.FShaderLightShadowMap_Texture, 1) == V.ShaderLightShadowMap_Load2DMap &&
        same(M.FShaderLightShadowMap_CubeTexture, 6) == V.ShaderLightShadowMap_LoadCubeMap &&
        M.FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12)
        return;
    releaseShaderLightShadowMaps();
    const auto failed = [&](const QString& What, HRESULT Hr) {
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateShaderLightShadowmaps: ") + What +
                                  QStringLiteral(" not made (") + DXResultToString(Failed(Hr) ? Hr : E_OUTOFMEMORY) +
                                  u')',
                              true, false);
        releaseShaderLightShadowMaps();
    };
    const auto make = [&](TQMX_Renderer_Texture& Texture, uint16_t Layers, const QString& Name) {
        Texture.Prepare();
        TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(colour, uint32_t(size.width()), uint32_t(size.height()), Layers,
                                                        1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        TGpuShaderResourceViewDesc view;
        view.Format = colour;
        view.ViewDimension = Layers > 1 ? TGpuViewDimension::Texture2DArray : TGpuViewDimension::Texture2D;
        view.ArraySize = Layers;
        view.MipLevels = 1;
        const HRESULT hr = R->D3D12_CreateOrUpdate_Texture(
            FBasicObjectName + Name, &Texture, desc, view, TGpuHeapType::Default,
            R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), Layers > 1 ? nullptr : R->D3D12_DescriptorHeap_CPU_RTV_RTs(),
            GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0, false);
        if (Failed(hr) || !Texture.Texture12 || !Texture.Texture12->GPUResource) {
            failed(Name, hr);
            return false;
        }
        ++FObjectTextureCountTotal_Created;
        return true;
    };
    if (V.ShaderLightShadowMap_Load2DMap) {
        if (!make(M.FShaderLightShadowMap_Texture, 1, QStringLiteral(".ShaderLightShadowMap_Texture"))) return;
        M.FShaderLightShadowMap_Texture.GetSurfaceLevel(0, M.FShaderLightShadowMap_Surface[0]);
    }
    if (V.ShaderLightShadowMap_LoadCubeMap) {
        TQMX_Renderer_Texture& cube = M.FShaderLightShadowMap_CubeTexture;
        if (!make(cube, 6, QStringLiteral(".ShaderLightShadowMap_CubeTexture"))) return;
        // One surface per face: the cube's layer f as render target.
        for (int f = 0; f < 6; ++f) {
            TQMX_Renderer_Surface& face = M.FShaderLightShadowMap_Surface[f];
            face.Surface12 = cube.Texture12;
            face.SourceTexturePtr = &cube;
            face.DebugName =
                FBasicObjectName + QStringLiteral(".ShaderLightShadowMap_Surface[") + QString::number(f) + u']';
            face.RTViewDesc12 = TGpuRenderTargetViewDesc{colour, TGpuViewDimension::Texture2DArray, 0, uint32_t(f)};
            if (!face.CheckSetDescriptorHandle_RTV(R->D3D12_DescriptorHeap_CPU_RTV_RTs(), false)) {
                failed(face.DebugName, E_OUTOFMEMORY);
                return;
            }
            R->D3D12_Device()->CreateRenderTargetView(cube.Texture12->GPUResource.get(), &face.RTViewDesc12,
                                                      face.RTVDescriptorHandle12);
        }
    }
    TQMX_Renderer_DepthStencilSurface& d = M.FShaderLightShadowMap_DepthSurface;
    const QString depthName = FBasicObjectName + QStringLiteral(".ShaderLightShadowMap_DepthSurface");
    TQMX_Renderer_SurfaceDesc sd;
    sd.Desc12 = TGpuResourceDesc::Tex2D(depth, uint32_t(size.width()), uint32_t(size.height()), 1, 1,
                                        GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    const HRESULT hr = R->D3D12_CreateSurface(depthName, d.DepthSurface, sd);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* views = D3D12_RangeAtFirstUse(dhsCPU_DSV);
    if (Failed(hr) || !d.DepthSurface.Surface12 || !d.DepthSurface.Surface12->GPUResource || !views ||
        !d.CheckSetDescriptorHandle_DSV(views, true)) {
        failed(depthName, hr);
        return;
    }
    d.DSViewDesc12.Format = depth;
    R->D3D12_Device()->CreateDepthStencilView(d.DepthSurface.Surface12->GPUResource.get(), &d.DSViewDesc12,
                                              d.DSVDescriptorHandle12);
    M.ClearFrameFlags();
}

void TQMX_D3D_Image::releaseShaderLightShadowMaps() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_ShaderLightShadowMaps& M = FShaderLightShadowMaps;
    // The GPU may still hold them: the resources go through the renderer's
    // release queue (a light slot that shares one lets go of it at its next
    // preparation).
    for (TQMX_Renderer_Texture* t : {&M.FShaderLightShadowMap_Texture, &M.FShaderLightShadowMap_CubeTexture}) {
        if (R && t->Texture12) R->ReleaseAndNil_Interface(t->Texture12);
        t->SetToNil(true);
    }
    for (TQMX_Renderer_Surface& s : M.FShaderLightShadowMap_Surface) s.SetToNil();
    if (R && M.FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12)
        R->ReleaseAndNil_Interface(M.FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12);
    M.FShaderLightShadowMap_DepthSurface.SetToNil();
    M.ClearFrameFlags();
}

void TQMX_D3D_Image::releaseShaderDepthbuffer(std::unique_ptr<TQMX_Renderer_DepthStencilSurface>& Depthbuffer) {
    if (!Depthbuffer) return;
    // The GPU may still draw with it: its resource goes through the
    // renderer's release queue.
    if (FAssigned_Renderer && Depthbuffer->DepthSurface.Surface12)
        FAssigned_Renderer->ReleaseAndNil_Interface(Depthbuffer->DepthSurface.Surface12);
    if (FAssigned_Renderer && Depthbuffer->DepthTexture && Depthbuffer->DepthTexture->Texture12)
        FAssigned_Renderer->ReleaseAndNil_Interface(Depthbuffer->DepthTexture->Texture12);
    Depthbuffer.reset();
}

void TQMX_D3D_Image::releaseShaderMultisampled(std::unique_ptr<TQMX_Renderer_Surface>& Surface) {
    if (!Surface) return;
    if (Surface->NoMSAASurfacePtr) Surface->NoMSAASurfacePtr->MSAASurfacePtr = nullptr;
    if (FAssigned_Renderer && Surface->Surface12) FAssigned_Renderer->ReleaseAndNil_Interface(Surface->Surface12);
    Surface.reset();
}

void TQMX_D3D_Image::createShaderMultisampled(int32_t I, bool Wanted) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (int32_t(FShaderRendertarget_SurfaceMultisampled.size()) <= I)
        FShaderRendertarget_SurfaceMultisampled.resize(size_t(I) + 1);
    auto& twin = FShaderRendertarget_SurfaceMultisampled[size_t(I)];
    TQMX_Renderer_Surface* plain = FShaderRendertarget_Surface[size_t(I)].get();
    const TGpuResourceDesc* single =
        plain && plain->Surface12 && plain->Surface12->GPUResource ? &plain->Surface12->GPUResource_Desc : nullptr;
    if (!Wanted || !single) {
        releaseShaderMultisampled(twin);
        return;
    }
    TQMX_Renderer_SurfaceDesc sd;
    sd.Desc12 = TGpuResourceDesc::Tex2D(single->Format, uint32_t(single->Width), single->Height, 1, 1,
                                        GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    sd.Desc12.SampleDesc = R->DXGI_SampleDesc_MSAA();
    // A twin of another size, format or sample count is made anew.
    if (twin && twin->Surface12 && twin->Surface12->GPUResource) {
        const TGpuResourceDesc& d = twin->Surface12->GPUResource_Desc;
        if (d.Width != sd.Desc12.Width || d.Height != sd.Desc12.Height || d.Format != sd.Desc12.Format ||
            d.SampleDesc.Count != sd.Desc12.SampleDesc.Count || d.SampleDesc.Quality != sd.Desc12.SampleDesc.Quality)
            releaseShaderMultisampled(twin);
    }
    HRESULT hr = S_OK;
    if (!twin) {
        twin = std::make_unique<TQMX_Renderer_Surface>();
        hr = R->D3D12_CreateSurface(FBasicObjectName + QStringLiteral("SRT_MSAA[") + QString::number(I) + u']', *twin,
                                    sd);
        twin->RTViewDesc12.Format = sd.Desc12.Format;
        twin->RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2DMS;
    }
    // The view again at every load: the object's range may be a new one.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* views = D3D12_RangeAtFirstUse(dhsCPU_RTV_RTs);
    if (Failed(hr) || !twin->Surface12 || !twin->Surface12->GPUResource || !views ||
        !twin->CheckSetDescriptorHandle_RTV(views, true)) {
        // Stays empty: its passes draw into the single-sampled target.
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateShaderRendertargets: SRT_MSAA[") +
                                  QString::number(I) + QStringLiteral("] not made (") +
                                  DXResultToString(Failed(hr) ? hr : E_OUTOFMEMORY) + u')',
                              true, false);
        releaseShaderMultisampled(twin);
        return;
    }
    TGpuRenderTargetViewDesc rtv = twin->RTViewDesc12;
    R->D3D12_Device()->CreateRenderTargetView(twin->Surface12->GPUResource.get(), &rtv, twin->RTVDescriptorHandle12);
    twin->NoMSAASurfacePtr = plain;
    plain->MSAASurfacePtr = twin.get();
}

void TQMX_D3D_Image::createShaderDepthbuffers(const TQMX_D3D12_Shader_Technique_Settings& Technique) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const TQMX_ShaderDepthbufferSlots depthSlots = QMX_ShaderDepthbufferSlots(Technique);
    const int32_t m = depthSlots.Count;
    while (int32_t(FShaderRendertarget_Depthbuffer.size()) > m) {
        releaseShaderDepthbuffer(FShaderRendertarget_Depthbuffer.back());
        FShaderRendertarget_Depthbuffer.pop_back();
    }
    FShaderRendertarget_Depthbuffer.resize(size_t(m));
    while (int32_t(FShaderRendertarget_DepthCopy.size()) > m) {
        if (FShaderRendertarget_DepthCopy.back()) R->ReleaseAndNil_Interface(FShaderRendertarget_DepthCopy.back());
        FShaderRendertarget_DepthCopy.pop_back();
    }
    FShaderRendertarget_DepthCopy.resize(size_t(m));
    FShaderRendertarget_SourceIndexSlot_DB = depthSlots.SourceIndexSlot;
    if (m == 0) return;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* views = D3D12_RangeAtFirstUse(dhsCPU_DSV);
    const TGpuFormat format = TGpuFormat(R->DepthBufferFormatInUse());
    const uint32_t w = uint32_t(std::max(FShaderRendertarget_Width, 1));
    const uint32_t h = uint32_t(std::max(FShaderRendertarget_Height, 1));
    for (int32_t i = 0; i < m; ++i) {
        auto& depth = FShaderRendertarget_Depthbuffer[size_t(i)];
        // A buffer stays while its size, format and samples do.
        if (depth && depth->DepthSurface.Surface12 && depth->DepthSurface.Surface12->GPUResource) {
            const TGpuResourceDesc& d = depth->DepthSurface.Surface12->GPUResource_Desc;
            if (d.Width != w || d.Height != h || d.Format != format || d.SampleDesc.Count != 1)
                releaseShaderDepthbuffer(depth);
        }
        const QString name = FBasicObjectName + QStringLiteral(".SRT_Depthbuffer[") + QString::number(i) + u']';
        HRESULT hr = S_OK;
        if (!depth) {
            depth = std::make_unique<TQMX_Renderer_DepthStencilSurface>();
            TQMX_Renderer_SurfaceDesc sd;
            sd.Desc12 = TGpuResourceDesc::Tex2D(format, w, h, 1, 1, GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
            hr = R->D3D12_CreateSurface(name, depth->DepthSurface, sd);
        }
        // The view again at every load: the object's range may be a new one.
        const bool made = !Failed(hr) && depth->DepthSurface.Surface12 && depth->DepthSurface.Surface12->GPUResource &&
                          views && depth->CheckSetDescriptorHandle_DSV(views, true);
        if (!made) {
            // Stays empty: its passes draw without a depth buffer.
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateShaderRendertargets: SRT_Depthbuffer[") +
                                      QString::number(i) + QStringLiteral("] not made (") +
                                      DXResultToString(Failed(hr) ? hr : E_OUTOFMEMORY) + u')',
                                  true, false);
            releaseShaderDepthbuffer(depth);
            continue;
        }
        depth->DSViewDesc12.Format = format;
        R->D3D12_Device()->CreateDepthStencilView(depth->DepthSurface.Surface12->GPUResource.get(),
                                                  &depth->DSViewDesc12, depth->DSVDescriptorHandle12);
        // What later passes read of it (without it they read none).
        const HRESULT readable = QMX_MakeShaderDepthTexture(*R, name, *depth, FShaderRendertarget_DepthCopy[size_t(i)]);
        if (readable != S_OK)
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateShaderRendertargets: SRT_Depthbuffer[") +
                                      QString::number(i) + QStringLiteral("] has no texture for the shaders (") +
                                      (readable < 0 ? DXResultToString(readable)
                                                    : QStringLiteral("depth format ") + DXGI_FormatName(format)) +
                                      u')',
                                  true, false);
    }
}

void TQMX_D3D_Image::CreateShaderRendertargets() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    if (!R || !R->D3D12_Device()) return;
    TQMX_D3D12_Shader_Technique_Settings T;
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        T = FD3D12Obj_ShaderTechniqueSettings;
    }
    TQMX_ShaderRendertargetSizes sizes;
    // This runs on the object loader's thread; the render thread makes the
    // heads' textures meanwhile.
    const uint64_t back = R->Backbuffer_RenderTargetTexture_Size();
    sizes.BackbufferWidth = int32_t(back >> 32);
    sizes.BackbufferHeight = int32_t(back & 0xFFFFFFFFu);
    sizes.ImageWidth = FImage_Width;
    sizes.ImageHeight = FImage_Height;
    for (int l = 0; l < 2; ++l)
        if (const TQMX_Renderer_Texture* mask = MaskTexture(l + 1)) {
            sizes.MaskWidth[l] = int32_t(mask->Texture12->GPUResource_Desc.Width);
            sizes.MaskHeight[l] = int32_t(mask->Texture12->GPUResource_Desc.Height);
        }
    const TQMX_ShaderRendertargetLayout layout =
        QMX_ShaderRendertargetLayout(T, FAssigned_Values.ShaderRendertargetData, sizes);
    const int32_t n = int32_t(layout.Targets.size());

    // Render targets beyond n go (their twins first: they point at them); a
    // target whose description changed is made anew.
    while (int32_t(FShaderRendertarget_SurfaceMultisampled.size()) > n) {
        releaseShaderMultisampled(FShaderRendertarget_SurfaceMultisampled.back());
        FShaderRendertarget_SurfaceMultisampled.pop_back();
    }
    while (int32_t(FShaderRendertarget_Texture.size()) > n) {
        if (FShaderRendertarget_Texture.back() && FShaderRendertarget_Texture.back()->Texture12)
            R->ReleaseAndNil_Interface(FShaderRendertarget_Texture.back()->Texture12);
        if (FShaderRendertarget_Surface.back() && FShaderRendertarget_Surface.back()->Surface12)
            R->ReleaseAndNil_Interface(FShaderRendertarget_Surface.back()->Surface12);
        FShaderRendertarget_Texture.pop_back();
        FShaderRendertarget_Surface.pop_back();
    }
    FShaderRendertarget_Texture.resize(size_t(n));
    FShaderRendertarget_Surface.resize(size_t(n));
    FShaderRendertarget_SurfaceMultisampled.resize(size_t(n));
    // Multisampled twins: the technique asks for MSAA, the project controls
    // the anti-aliasing and the renderer's multisampling is in use.
    const bool msaa = T.AntiAliasingMode == amt_MSAA && R->AntialiasingProjectControlled() &&
                      R->D3D12_MSAA_SampleCount_Used() > 1 && R->DXGI_SampleDesc_MSAA().Count > 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t tw = layout.Targets[size_t(i)].Width, th = layout.Targets[size_t(i)].Height;
        const DXGI_FORMAT tf = layout.Targets[size_t(i)].Format;
        auto& texture = FShaderRendertarget_Texture[size_t(i)];
        auto& surface = FShaderRendertarget_Surface[size_t(i)];
        if (texture && texture->Texture12) {
            const TGpuResourceDesc& d = texture->Texture12->GPUResource_Desc;
            if (int32_t(d.Width) != tw || int32_t(d.Height) != th || DXGI_FORMAT(d.Format) != tf) {
                releaseShaderMultisampled(FShaderRendertarget_SurfaceMultisampled[size_t(i)]);
                R->ReleaseAndNil_Interface(texture->Texture12);
                if (surface && surface->Surface12) R->ReleaseAndNil_Interface(surface->Surface12);
                texture.reset();
                surface.reset();
            }
        }
        if (texture && texture->Texture12) {
            createShaderMultisampled(i, msaa);
            continue;
        }
        releaseShaderMultisampled(FShaderRendertarget_SurfaceMultisampled[size_t(i)]);
        texture = std::make_unique<TQMX_Renderer_Texture>();
        texture->Prepare();
        // Passes may write the target as an unordered-access view where the
        // device can write its format so.
        TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(
            TGpuFormat(tf), uint32_t(tw), uint32_t(th), 1, 1,
            GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                (R->D3D12_Device()->SupportsUnorderedAccess(TGpuFormat(tf)) ? GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                                                            : GPU_RESOURCE_FLAG_NONE));
        const HRESULT hr = R->D3D12_CreateOrUpdate_Texture(
            FBasicObjectName + QStringLiteral(".SRT[") + QString::number(i) + u']', texture.get(), desc,
            TGpuShaderResourceViewDesc{}, TGpuHeapType::Default, R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(),
            R->D3D12_DescriptorHeap_CPU_RTV_RTs(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0,
            false);
        surface = std::make_unique<TQMX_Renderer_Surface>();
        if (hr < 0 || !texture->Texture12 || !texture->Texture12->GPUResource ||
            texture->RTVDescriptorHandle12.ptr == 0 || texture->GetSurfaceLevel(0, *surface) < 0) {
            // Stays empty: the slot keeps its index and its passes fail.
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(".CreateShaderRendertargets: SRT[") +
                                      QString::number(i) + QStringLiteral("] not made (") + DXResultToString(hr) + u')',
                                  true, false);
            if (texture->Texture12) R->ReleaseAndNil_Interface(texture->Texture12);
            texture.reset();
            surface.reset();
            continue;
        }
        ++FObjectTextureCountTotal_Created;
        createShaderMultisampled(i, msaa);
    }
    FShaderRendertarget_Index = layout.Index;
    FShaderRendertarget_Width = layout.Width;
    FShaderRendertarget_Height = layout.Height;
    FShaderRendertarget_Format = layout.Format;
    FShaderRendertarget_AspectRatio = float(layout.Width) / float(std::max(layout.Height, 1));
    createShaderDepthbuffers(T);
    createShaderLightShadowMaps(sizes);

    // The texture table: the first tile, the mask levels and the shader
    // masks at their stage numbers, then the other tiles, then the render
    // targets.
    FTextureTable_Tiles.assign(FImage_Textures.size(), -1);
    FTextureTable_ShaderMasks.assign(FShaderMask_Texture.size(), -1);
    FTextureTable_Mask[0] = FTextureTable_Mask[1] = -1;
    if (!range || range->IsNil()) return;
    const int32_t base = R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    const int32_t room = std::min(int32_t(QMX_ImageObjectTechniqueTextures), int32_t(range->NumDescriptors()) - base);
    TGpuDevice* device = R->D3D12_Device().get();
    const auto place = [&](TQMX_Renderer_Texture* Texture, int32_t At) {
        if (!Texture || !Texture->Texture12 || !Texture->Texture12->GPUResource || At < 0 || At >= room) return -1;
        device->CreateShaderResourceView(Texture->Texture12->GPUResource.get(), nullptr,
                                         range->DescriptorHandle(base + At));
        return At;
    };
    if (!FImage_Textures.empty()) FTextureTable_Tiles[0] = place(FImage_Textures[0].get(), 0);
    for (int l = 0; l < 2; ++l) FTextureTable_Mask[l] = place(FMaskTexture[l].get(), 1 + l);
    for (size_t m = 0; m < FShaderMask_Texture.size() && m < 7; ++m)
        FTextureTable_ShaderMasks[m] = place(FShaderMask_Texture[m].get(), 3 + int32_t(m));
    int32_t next = 10;
    for (size_t t = 1; t < FImage_Textures.size(); ++t)
        FTextureTable_Tiles[t] = place(FImage_Textures[t].get(), next++);
    for (auto& t : FShaderRendertarget_Texture) {
        const int32_t at = place(t.get(), next++);
        if (t) t->SRVData.SRVTexIndexCB = at;
    }
    // Then the depth buffers' copies.
    for (auto& d : FShaderRendertarget_Depthbuffer)
        if (d && d->DepthTexture) d->DepthTexture->SRVData.SRVTexIndexCB = place(d->DepthTexture, next++);
}

namespace {

// What a draw offers the passes: the object's render targets and the head.
void techniqueSources(TQMX_D3D_Renderer& R, TQMX_PassTargetSources& S, const QString& Name,
                      const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& Textures,
                      const std::vector<std::unique_ptr<TQMX_Renderer_Surface>>& Surfaces,
                      const std::vector<std::unique_ptr<TQMX_Renderer_Surface>>& Multisampled,
                      const std::array<int32_t, SRT_SlotCount_All>& Index,
                      const std::vector<std::unique_ptr<TQMX_Renderer_DepthStencilSurface>>& Depthbuffers,
                      const std::array<int32_t, 2>& DepthSlots, QStringList& Complaints,
                      TQMX_Renderer_Surface* IntoTarget, TQMX_Renderer_DepthStencilSurface* IntoTargetDepth) {
    S.ObjectName = Name;
    // A depth buffer that could not be made stands for none.
    for (const auto& d : Depthbuffers)
        S.SRT_Depthbuffer.push_back(d && d->DepthSurface.Surface12 && d->DSVDescriptorHandle12.ptr ? d.get() : nullptr);
    S.SRT_SourceIndexSlot_DB = DepthSlots;
    for (size_t i = 0; i < Textures.size(); ++i) {
        const bool made = Textures[i] && Textures[i]->Texture12 && Surfaces[i];
        S.SRT_Texture.push_back(made ? Textures[i].get() : nullptr);
        S.SRT_Surface.push_back(made ? Surfaces[i].get() : nullptr);
        const TQMX_Renderer_Surface* twin = i < Multisampled.size() ? Multisampled[i].get() : nullptr;
        S.SRT_SurfaceMultisampled.push_back(
            made && twin && twin->Surface12 && twin->RTVDescriptorHandle12.ptr ? Multisampled[i].get() : nullptr);
    }
    S.SRT_Index = Index;
    // Another object's render target the draw goes into, else the head.
    S.FinalRendertarget = IntoTarget                                                 ? IntoTarget
                          : R.ActualBackbuffer() && R.ActualBackbuffer()->IsNotNil() ? R.ActualBackbuffer()
                                                                                     : nullptr;
    TQMX_Renderer_DepthStencilSurface* depth = IntoTarget            ? IntoTargetDepth
                                               : S.FinalRendertarget ? R.DepthbufferOfHeadTarget(S.FinalRendertarget)
                                                                     : nullptr;
    S.FinalDepthbuffer = depth && depth->DepthSurface.Surface12 ? depth : nullptr;
    S.CurrentViewportNr = R.CurrentViewportNr();
    S.FormatOf = techniqueSurfaceFormat;
    S.Log = [&Complaints](const QString& Text) { Complaints << Text; };
}

}  // namespace

HRESULT TQMX_D3D_Image::calcShaderPassesRendertargets(TQMX_D3D_Renderer& R) {
    std::lock_guard<std::mutex> guard(FShaderPasses_CS);
    if (!FHasShaderTechnique) return 0;
    QStringList complaints;
    TQMX_PassTargetSources S;
    techniqueSources(R, S, FBasicObjectName, FShaderRendertarget_Texture, FShaderRendertarget_Surface,
                     FShaderRendertarget_SurfaceMultisampled, FShaderRendertarget_Index,
                     FShaderRendertarget_Depthbuffer, FShaderRendertarget_SourceIndexSlot_DB, complaints,
                     FDrawIntoTarget, FDrawIntoTargetDepth);
    levelTargetSources(S);
    // The index tables start anew with every draw.
    FShaderPassState = TQMX_PassTargetState{};
    const HRESULT hr =
        QMX_CalcShaderPassesRendertargets(FD3D12Obj_ShaderTechniqueSettings, S, FShaderPassState, FShaderPasses_RTs);
    // A depth buffer the pass's first target cannot take is left out of
    // the pass's formats as the binding leaves it out.
    for (TQMX_D3D_ShaderPass_RTs_DB& pass : FShaderPasses_RTs.Passes)
        if (pass.Depthbuffer && !techniqueSameSize(pass.RendertargetSurface[0], pass.Depthbuffer)) {
            pass.Depthbuffer = nullptr;
            pass.Formats.DepthbufferFormat = 0;
        }
    for (const QString& text : complaints)
        if (!FShaderPassesLogged.contains(text)) {
            FShaderPassesLogged << text;
            RendererLogOrHintText(text, true, false);
        }
    return hr;
}

// What one draw through the technique carries from pass to pass: the
// renderer, the lists and tables it draws with, the root constants, the
// passes' target choice and which of the object's targets the draw has
// cleared or drawn into.
struct TQMX_TechniqueDraw {
    TQMX_TechniqueDraw(TQMX_ImageObjectDrawKit& AKit, TQMX_D3D_Renderer* AR, TGpuGraphicsCommandList* AList,
                       TQMX_D3D12_ShaderTechnique_UserObject_Impl* AUser,
                       TQMX_Renderer_D3D12_DescriptorHeapSlave* ARange, const TQMX_D3D12_Shader_Technique_Settings& AT,
                       const TD3DXMATRIX& AWorld, const TMirevo_CompleteObjectDeviceStatus& AStatus,
                       std::shared_ptr<TQMX_PassBudget> ABudget, TQMX_PassTargetState& AState)
        : Kit(AKit),
          R(AR),
          list(AList),
          user(AUser),
          range(ARange),
          T(AT),
          World(AWorld),
          Status(AStatus),
          budget(std::move(ABudget)),
          state(AState) {}

    TQMX_ImageObjectDrawKit& Kit;
    TQMX_D3D_Renderer* R;
    TGpuGraphicsCommandList* list;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* samplers = nullptr;
    const TQMX_D3D12_Shader_Technique_Settings& T;
    const TD3DXMATRIX& World;
    const TMirevo_CompleteObjectDeviceStatus& Status;
    std::shared_ptr<TQMX_PassBudget> budget;
    TQMX_D3D12_Renderer_CommandManager* graphics = nullptr;
    TQMX_D3D12_Renderer_CommandList* rendererList = nullptr;
    TQMX_Renderer_ConstantBuffer_Object_RootSig rc;
    TQMX_PassTargetSources S;
    QStringList complaints;
    TQMX_PassTargetState& state;
    std::vector<bool> cleared, depthCleared;
    // The multisampled twins: cleared at their first pass of the draw, drawn
    // into and not resolved yet.
    std::vector<bool> twinCleared, twinDrawn;
    TGpuViewport headViewport;
    int32_t uavBase = 0;
    uint32_t uavRoom = 0;
    int32_t tiles = 0;
    uint32_t perTile = 0;
    bool first = true, failed = false, tracedForLayout = false;
    int32_t drawnPasses = 0;
    // The technique's passes, and how the tiles meet the head's pixels.
    int32_t passes = 1;
    TQMX_ImageTileFootprint footprint = TQMX_ImageTileFootprint::Any;
    // Where the tiles land texel for pixel on whole pixels: the copies that
    // write what a draw of them would (copyable), left to the pass to use.
    std::vector<TQMX_ImageTileCopy> copies;
    bool copyable = false;
};

bool TQMX_D3D_Image::drawThroughTechnique(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& World,
                                          const TD3DXMATRIX& View, const TD3DXMATRIX& Projection,
                                          const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha,
                                          bool RaytracedOnly) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    TGpuGraphicsCommandList* list = Kit.List();
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    const auto fallback = [&](const QString& Why) {
        if (!FTechniqueFallbackLogged.exchange(true))
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(".Draw: technique \"") + FShaderTechniqueName +
                                      QStringLiteral("\" ") + Why +
                                      QStringLiteral(", drawn with the built-in mesh pass"),
                                  true, false);
        return false;
    };
    if (!R || !list) return false;
    bool has = false;
    std::shared_ptr<TQMX_PassBudget> budget;
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        has = FHasShaderTechnique;
        budget = FPassBudget;
    }
    if (!has) return false;
    // Left out for a while: a pass of it held the GPU past the frame's
    // budget (logged once by the renderer's pass timer).
    if (budget && !budget->Allowed(R->Environment().Clock.NowMS())) return false;
    if (!user || FD3D12Obj_RootSignature_Technique.IsNil() || !range || range->IsNil())
        return fallback(QStringLiteral("has no user or root signature"));
    if (FTextureTable_Tiles.size() != FImage_Textures.size() ||
        std::any_of(FTextureTable_Tiles.begin(), FTextureTable_Tiles.end(), [](int32_t i) { return i < 0; }))
        return fallback(QStringLiteral("finds no place for the tiles in the texture table"));

    // The passes' targets for this head.
    calcShaderPassesRendertargets(*R);
    std::lock_guard<std::mutex> guard(FShaderPasses_CS);
    const TQMX_D3D12_Shader_Technique_Settings& T = FD3D12Obj_ShaderTechniqueSettings;
    if (FShaderPasses_RTs.NumErrors > 0) return fallback(QStringLiteral("has passes that cannot be bound"));

    describeTechniquePipeline(Kit, Status);
    if (!user->BeginUsage_IfValid_BaseData(&FD3D12Obj_RootSignature_Technique, 0, true))
        return fallback(QStringLiteral("is not ready (compiling)"));

    TQMX_TechniqueDraw D(Kit, R, list, user, range, T, World, Status, budget, FShaderPassState);
    beginTechniqueDraw(D, View, Projection, Alpha);
    const int32_t passes = D.passes = std::max(user->GetRenderState_Pass_Count(), 1);
    for (int32_t p = 0; p < passes && !D.failed; ++p) {
        const TQMX_D3D12_Shader_Technique_Pass_Settings pass = size_t(p) < T.ShaderPassSettings.size()
                                                                   ? T.ShaderPassSettings[size_t(p)]
                                                                   : TQMX_D3D12_Shader_Technique_Pass_Settings{};
        resolveTechniquePrecedingPasses(D, p);
        // Shadow-map passes, and motion-vector passes without a buffer, are not taken up.
        if (pass.IsShadowMapPass || pass.IsMotionVectorsPass) continue;
        // A text or a model draws its letters or its mesh itself: of the
        // technique it runs the ray-traced passes and, after one has traced,
        // the screen passes that show what it traced (its 3D passes would
        // draw the image mesh, which it has not).
        if (RaytracedOnly && !pass.IsRaytracingPass && (!D.tracedForLayout || pass.Render3D)) continue;
        if (pass.IsRaytracingPass) {
            drawTechniqueRaytracedPass(D, p);
            continue;
        }
        if (!drawTechniqueRasterPass(D, p, pass)) break;
        D.first = false;
        ++D.rc.iShaderPassNr;
    }
    user->EndUsage();
    // The head's target, viewport and the mesh pass's bindings again for
    // the objects that follow.
    const TGpuViewport& headViewport = D.headViewport;
    const TGpuRect headScissor{int32_t(headViewport.TopLeftX), int32_t(headViewport.TopLeftY),
                               int32_t(headViewport.TopLeftX + headViewport.Width),
                               int32_t(headViewport.TopLeftY + headViewport.Height)};
    if (headViewport.Width > 0 && headViewport.Height > 0) {
        D.rendererList->SetViewport12(headViewport);
        list->RSSetScissorRects(1, &headScissor);
    }
    Kit.Unbind();
    for (const QString& text : D.complaints)
        if (!FShaderPassesLogged.contains(text)) {
            FShaderPassesLogged << text;
            RendererLogOrHintText(text, true, false);
        }
    if (D.drawnPasses == 0) return fallback(QStringLiteral("drew no pass"));
    if (!FTechniqueDrawLogged.exchange(true))
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(".Draw: drawn through technique \"") +
                                  FShaderTechniqueName + QStringLiteral("\" (") + QString::number(D.drawnPasses) +
                                  QStringLiteral(" of ") + QString::number(passes) + QStringLiteral(" passes)"),
                              true, false);
    return true;
}

void TQMX_D3D_Image::describeTechniquePipeline(TQMX_ImageObjectDrawKit& Kit,
                                               const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get();
    // The pipeline description of the draw (the set-parameters blend and
    // the head's target and depth buffer) with the per-pass table.
    user->Acquire();
    {
        TQMX_D3D12_ShaderTechnique_UserObject_BaseData& base = user->BaseData();
        TGpuGraphicsPipelineStateDesc& g = base.StateDesc.Graphics;
        g.InputLayout = InputLayout_3DMesh_Vertex_NTB.Desc();
        g.PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
        g.CullMode = TGpuCullMode::None;
        g.BlendState[0] = QMX_ImageObjectBlendDesc(Status.S.SetParametersStatus);
        g.NumRenderTargets = 1;
        g.RTVFormats[0] = Kit.TargetFormat();
        g.SampleDesc = Kit.Samples();
        g.DSVFormat = Kit.DepthFormat();
        QMX_ImageObjectDepthState(Status.S.SetParametersStatus, g);
        QMX_ImageObjectRasterState(Status.S.SetParametersStatus, g);
        base.Passes_RTs_DB_Array = FShaderPasses_RTs;
    }
    user->Release();
}

TQMX_ImageTileFootprint TQMX_D3D_Image::techniqueTileFootprint(TQMX_TechniqueDraw& D, const TD3DXMATRIX& View,
                                                               const TD3DXMATRIX& Projection) const {
    // Only the default technique samples stage 0 where the mesh says, and
    // only the tiles when no mask level or borrowed texture shares the
    // sampler; into the head, whose viewport the draw has.
    if (!FTechniqueIsDefaultImage || D.Kit.IntoRenderTarget() || MaskTexture(1) || MaskTexture(2) ||
        std::find(FBorrowedThisDraw.begin(), FBorrowedThisDraw.end(), true) != FBorrowedThisDraw.end() ||
        FImage_Textures.empty() || FMesh.Triangles.empty())
        return TQMX_ImageTileFootprint::Any;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    sizes.reserve(FImage_Textures.size());
    bool levels = false;
    for (const auto& tile : FImage_Textures) {
        if (!tile || !tile->Texture12 || !tile->Texture12->GPUResource) return TQMX_ImageTileFootprint::Any;
        const TGpuResourceDesc& d = tile->Texture12->GPUResource_Desc;
        sizes.emplace_back(uint32_t(d.Width), d.Height);
        levels = levels || d.MipLevels > 1;
    }
    const size_t perTile = FMesh.Triangles.size() / FImage_Textures.size();
    if (perTile == 0 || perTile * FImage_Textures.size() != FMesh.Triangles.size()) return TQMX_ImageTileFootprint::Any;
    const TD3DXMATRIX wvp = D3D_MatrixMultiply(Projection, D3D_MatrixMultiply(View, D.World));
    TQMX_ImageTileFootprint footprint = QMX_ImageTileFootprint(FMesh.Triangles.front().data(), FMesh.Triangles.size(),
                                                               perTile, sizes, wvp, D.headViewport);
    // A device without anisotropic filtering reads a halved tile's next
    // level where it has one: the filter stays.
    if (footprint == TQMX_ImageTileFootprint::HalvedVertically && levels) footprint = TQMX_ImageTileFootprint::Any;
    const TQMX_Renderer_Surface* head = D.S.FinalRendertarget;
    if (footprint == TQMX_ImageTileFootprint::TexelForPixel && head && head->Surface12) {
        // Where they land on whole pixels, the copies that write what their
        // draw would; the pass's scissor is its viewport's, inside the head.
        const TGpuResourceDesc& d = head->Surface12->GPUResource_Desc;
        const TGpuRect clip{0, 0, int32_t(d.Width), int32_t(d.Height)};
        D.copyable = QMX_ImageTileCopies(FMesh.Triangles.front().data(), FMesh.Triangles.size(), perTile, sizes, wvp,
                                         D.headViewport, clip, D.copies);
    }
    return footprint;
}

void TQMX_D3D_Image::beginTechniqueDraw(TQMX_TechniqueDraw& D, const TD3DXMATRIX& View, const TD3DXMATRIX& Projection,
                                        float Alpha) {
    TQMX_D3D_Renderer* R = D.R;
    const TMirevo_CompleteObjectDeviceStatus& Status = D.Status;
    TQMX_Renderer_ConstantBuffer_Object_RootSig& rc = D.rc;
    TQMX_PassTargetSources& S = D.S;
    D.graphics = R->D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* rendererList = D.rendererList = D.graphics->Renderer_CommandList();
    // The object's textures wait for the shaders in the shader-resource state.
    if (!FTilesInShaderState) {
        for (auto& tile : FImage_Textures)
            techniqueToState(*R, rendererList, tile.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        FTilesInShaderState = true;
    }
    for (auto& mask : FMaskTexture)
        techniqueToState(*R, rendererList, mask.get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

    // The matrices of the head; the lights buffer as the preparation left it.
    R->UpdateConstantBuffer_Matrixes(FD3D12Obj_Matrixes, D.World, View, Projection);
    FD3D12Obj_Buffer_Matrixes_GPU.UpdateData(&FD3D12Obj_Matrixes, sizeof(FD3D12Obj_Matrixes), true, true);
    rc.iRenderFrameNr = uint32_t(R->FrameNr());
    rc.iTexIndex_Image = TextureTableIndexOfTile(0);
    QMX_ImageObjectDrawColor(Status, Alpha, rc.cObjColor);

    techniqueSources(*R, S, FBasicObjectName, FShaderRendertarget_Texture, FShaderRendertarget_Surface,
                     FShaderRendertarget_SurfaceMultisampled, FShaderRendertarget_Index,
                     FShaderRendertarget_Depthbuffer, FShaderRendertarget_SourceIndexSlot_DB, D.complaints,
                     FDrawIntoTarget, FDrawIntoTargetDepth);
    levelTargetSources(S);
    D.cleared.assign(FShaderRendertarget_Texture.size(), false);
    D.depthCleared.assign(FShaderRendertarget_Depthbuffer.size(), false);
    D.twinCleared.assign(FShaderRendertarget_SurfaceMultisampled.size(), false);
    D.twinDrawn.assign(FShaderRendertarget_SurfaceMultisampled.size(), false);
    // The draw's viewport: the head's as the scene pass set it, else the
    // whole final target.
    TGpuViewport& headViewport = D.headViewport;
    headViewport = D.Kit.Viewport();
    if ((headViewport.Width <= 0 || headViewport.Height <= 0) && S.FinalRendertarget &&
        S.FinalRendertarget->Surface12) {
        const TGpuResourceDesc& d = S.FinalRendertarget->Surface12->GPUResource_Desc;
        headViewport = TGpuViewport{0, 0, float(d.Width), float(d.Height), 0, 1};
    }
    // The draw's samplers, and the places of the passes' unordered-access views.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* samplers = D.samplers = DescriptorHeap(dhsGPU_SAMPLER);
    D.footprint = techniqueTileFootprint(D, View, Projection);
    if (samplers && !samplers->IsNil())
        QMX_WriteImageObjectSamplers(*R->D3D12_Device(), *samplers, Status.S.SetParametersStatus,
                                     Status.S.FadeParametersStatus, D.footprint);
    const int32_t uavBase = D.uavBase = R->D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets();
    D.uavRoom = uint32_t(std::clamp<int64_t>(
        std::min<int64_t>(R->D3D12_MaxUAVs(),
                          int64_t(R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures()) - uavBase),
        0, int64_t(R->D3D12_MaxUAVs())));
    D.tiles = int32_t(FImage_Textures.size());
    D.perTile = uint32_t(FImage_VertexListCount / std::max(D.tiles, 1));
}

void TQMX_D3D_Image::resolveTechniquePrecedingPasses(TQMX_TechniqueDraw& D, int32_t p) {
    TQMX_D3D_Renderer* R = D.R;
    TQMX_D3D12_Renderer_CommandList* rendererList = D.rendererList;
    std::vector<bool>& twinDrawn = D.twinDrawn;
    // What the preceding pass drew multisampled is read resolved.
    for (const TQMX_PassResolve& r : QMX_PrecedingPassResolves(D.T, p, D.S))
        for (size_t j = 0; j < FShaderRendertarget_SurfaceMultisampled.size(); ++j)
            if (r.Multisampled == FShaderRendertarget_SurfaceMultisampled[j].get() && twinDrawn[j]) {
                R->D3D12_ResolveMSAAResource(rendererList, r.Resolved->Surface12.get(),
                                             r.Multisampled->Surface12.get());
                techniqueToState(*R, rendererList, FShaderRendertarget_Texture[j].get(),
                                 GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
                twinDrawn[j] = false;
            }
}

// A ray-traced pass writes its first unordered-access view (else the
// final target, when that can be written so); the passes after it
// read what it traced. Without ray tracing, or when it cannot trace,
// it is left out (logged once) and the others draw.
void TQMX_D3D_Image::drawTechniqueRaytracedPass(TQMX_TechniqueDraw& D, int32_t p) {
    TQMX_D3D_Renderer* R = D.R;
    TGpuGraphicsCommandList* list = D.list;
    const TQMX_D3D12_Shader_Technique_Settings& T = D.T;
    TQMX_PassTargetSources& S = D.S;
    TQMX_PassTargetState& state = D.state;
    const std::shared_ptr<TQMX_PassBudget>& budget = D.budget;
    const TD3DXMATRIX& World = D.World;
    const TMirevo_CompleteObjectDeviceStatus& Status = D.Status;
    TQMX_Renderer_ConstantBuffer_Object_RootSig& rc = D.rc;
    QStringList& complaints = D.complaints;
    int32_t& drawnPasses = D.drawnPasses;
    bool& tracedForLayout = D.tracedForLayout;
    bool& first = D.first;
    QString why = QStringLiteral("the device has no ray tracing");
    HRESULT traced = E_FAIL;
    std::vector<TQMX_PassUAV> uavs;
    if (QMX_DXR_PassesRun(R) && QMX_ChoosePassTargets(T, p, S, state, nullptr) == 0 &&
        QMX_ChoosePassUAVs(T, p, S, state, uavs) == 0) {
        TQMX_Renderer_Texture* output = uavs.empty() ? nullptr : uavs.front().Texture;
        if (!output && S.FinalRendertarget) output = S.FinalRendertarget->SourceTexturePtr;
        // Timed as the other passes: one that holds the GPU past the
        // frame's budget leaves the technique out for a while.
        const int32_t timed = R->PassTimer().PassBegin(list, R->FrameNr());
        traced = drawRaytracedPass(*R, *list, p, output, state.Depthbuffer,
                                   techniqueMotionVectors(*R, S.FinalRendertarget, FDrawIntoTarget != nullptr), World,
                                   &Status, rc, why);
        R->PassTimer().PassEnd(list, timed, budget, p);
        // The next pass reads the traced target as its predecessor's.
        for (size_t j = 0; j < FShaderRendertarget_Texture.size(); ++j)
            if (Succeeded(traced) && output == FShaderRendertarget_Texture[j].get()) state.RTIndex[0] = int32_t(j);
    } else if (QMX_DXR_PassesRun(R)) {
        why = QStringLiteral("has no target");
    }
    if (Succeeded(traced)) {
        ++drawnPasses;
        tracedForLayout = true;
    } else {
        complaints << FBasicObjectName + QStringLiteral(".Draw: ray-traced pass[") + QString::number(p) +
                          QStringLiteral("] left out (") + why + u')';
    }
    first = false;
    ++rc.iShaderPassNr;
}

bool TQMX_D3D_Image::drawTechniqueRasterPass(TQMX_TechniqueDraw& D, int32_t p,
                                             const TQMX_D3D12_Shader_Technique_Pass_Settings& pass) {
    TQMX_D3D_Renderer* R = D.R;
    TGpuGraphicsCommandList* list = D.list;
    const TQMX_D3D12_Shader_Technique_Settings& T = D.T;
    TQMX_PassTargetSources& S = D.S;
    TQMX_PassTargetState& state = D.state;
    TQMX_Renderer_ConstantBuffer_Object_RootSig& rc = D.rc;
    TQMX_D3D12_Renderer_CommandList* rendererList = D.rendererList;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = D.range;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* samplers = D.samplers;
    const int32_t uavBase = D.uavBase;
    const uint32_t uavRoom = D.uavRoom;
    // The depth buffer the preceding pass drew, kept at the slot it asks for.
    int32_t depthSlot = -1, depthSlotIndex = -1;
    if (QMX_PrecedingPassDepthSlot(T, p, S, state, depthSlot, depthSlotIndex) && depthSlot >= 0 && depthSlot < 4)
        rc.iTexIndex_RenderTargetDepth_Slot[depthSlot] = depthSlotIndex;
    HRESULT chosen = QMX_ChoosePassTargets(T, p, S, state, nullptr);
    techniqueDropForeignDepth(state);
    // The unordered-access views the pass writes.
    std::vector<TQMX_PassUAV> uavs;
    if (chosen == 0 && pass.NumUAVs > 0) chosen = QMX_ChoosePassUAVs(T, p, S, state, uavs);
    if (chosen == 0 && state.RT_Surface[0] && state.RT_Surface[0]->Surface12) {
        levelTargetsAroundPass(*R, state, true);
        TGpuCpuDescriptorHandle views[QMX_Shader_MaxRTs];
        TGpuCpuDescriptorHandle depth{};
        const int32_t n = bindTechniquePassTargets(D, views, depth);
        if (!D.user->Activate_Pass(D.graphics, p, 0)) {
            levelTargetsAroundPass(*R, state, false);
            D.failed = true;
            return false;
        }
        setTechniquePassViewport(D, p);
        // A target of the pass is not read by it: its place in the
        // texture table shows the null view while the pass draws.
        const int32_t base = R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
        const auto tableView = [&](bool Null) {
            for (int32_t k = 0; k < n; ++k)
                for (size_t j = 0; j < FShaderRendertarget_Surface.size(); ++j) {
                    TQMX_Renderer_Texture* t = FShaderRendertarget_Texture[j].get();
                    if (state.RT_Surface[size_t(k)] != FShaderRendertarget_Surface[j].get() || !t ||
                        t->SRVData.SRVTexIndexCB < 0)
                        continue;
                    if (Null)
                        range->CopyDescriptorHandle(uint32_t(base + t->SRVData.SRVTexIndexCB),
                                                    &R->D3D12_NULL_SRVDescriptorHandle12_Tex2D(), true);
                    else
                        R->D3D12_Device()->CreateShaderResourceView(
                            t->Texture12->GPUResource.get(), nullptr,
                            range->DescriptorHandle(base + t->SRVData.SRVTexIndexCB));
                }
        };
        tableView(true);
        const std::vector<size_t> uavsBound =
            QMX_BeginPassUAVs(*R, rendererList, uavs, FShaderRendertarget_Texture, *range, uavBase, uavRoom, D.cleared);
        const std::vector<int> levelUAVs = levelTargetUAVsBegin(*R, uavs, state, uavBase, uavRoom);
        TGpuDescriptorHeap* heaps[2] = {range->Heap().get(),
                                        samplers && !samplers->IsNil() ? samplers->Heap().get() : nullptr};
        list->SetDescriptorHeaps(heaps[1] ? 2 : 1, heaps);
        if (heaps[1]) list->SetGraphicsRootDescriptorTable(5, samplers->DescriptorHandleGPU(0));
        list->SetGraphicsRootConstantBufferView(1, techniqueAddress(FD3D12Obj_Buffer_Matrixes_GPU));
        list->SetGraphicsRootConstantBufferView(2, techniqueAddress(FD3D12Obj_ConstantBuffer_Enhanced_GPU));
        list->SetGraphicsRootConstantBufferView(3, techniqueAddress(FD3D12Obj_ConstantBuffer_Lights_GPU));
        list->SetGraphicsRootDescriptorTable(4, range->DescriptorHandleGPU(0));
        // The GPU time of the pass's draws, and what they may leave out.
        const int32_t timed = R->PassTimer().PassBegin(list, R->FrameNr());
        const TGpuDrawHints hints = techniqueDrawHints(D, p);
        list->OMSetDrawHints(hints);
        if (hints.OpaqueSource) FPassesDrawnOpaque.fetch_add(1, std::memory_order_relaxed);
        if (pass.Render3D && uavs.empty() && levelUAVs.empty() && techniquePassIsCopy(D, hints)) {
            recordTechniqueCopies(D);
        } else if (pass.Render3D) {
            list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
            list->IASetVertexBuffers(0, 1, &FObjectTriangleListVertexBuffer.VertexBuffer.VertexBufferView12);
            list->IASetIndexBuffer(&FObjectTriangleListVertexBuffer.IndexBuffer.IndexBufferView12);
            for (int32_t t = 0; t < D.tiles; ++t) {
                rc.iTexIndex_Image = TextureTableIndexOfTile(t);
                list->SetGraphicsRoot32BitConstants(0, sizeof(rc) / 4, &rc, 0);
                list->DrawIndexedInstanced(D.perTile, 1, uint32_t(t) * D.perTile, 0, 0);
            }
            rc.iTexIndex_Image = TextureTableIndexOfTile(0);
        } else {
            list->SetGraphicsRoot32BitConstants(0, sizeof(rc) / 4, &rc, 0);
            list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
            list->IASetVertexBuffers(0, 1, &R->D3D12_VertexData_Quad_Object().VertexBufferView12);
            list->DrawInstanced(4, 1, 0, 0);
        }
        list->OMSetDrawHints({});
        R->PassTimer().PassEnd(list, timed, D.budget, p);
        ++D.drawnPasses;
        QMX_EndPassUAVs(*R, rendererList, FShaderRendertarget_Texture, *range, uavBase, uavsBound);
        levelTargetUAVsEnd(*R, levelUAVs, uavBase, uavRoom);
        // The object's depth buffer the pass drew into: its copy for the passes that read it.
        for (size_t j = 0; j < FShaderRendertarget_Depthbuffer.size(); ++j)
            if (depth.ptr && state.Depthbuffer == FShaderRendertarget_Depthbuffer[j].get() &&
                j < FShaderRendertarget_DepthCopy.size())
                QMX_CopyShaderDepthTexture(*R, rendererList, *state.Depthbuffer,
                                           FShaderRendertarget_DepthCopy[j].get());
        tableView(false);
        levelTargetsAroundPass(*R, state, false);
        // The object's targets of the pass are read by the next ones.
        for (int32_t k = 0; k < n; ++k)
            for (size_t j = 0; j < FShaderRendertarget_Surface.size(); ++j)
                if (state.RT_Surface[size_t(k)] == FShaderRendertarget_Surface[j].get())
                    techniqueToState(*R, rendererList, FShaderRendertarget_Texture[j].get(),
                                     GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    } else if (chosen < 0) {
        D.complaints << FBasicObjectName + QStringLiteral(".Draw: Failed to set Rendertarget for Pass[") +
                            QString::number(p) + u']';
        D.failed = D.drawnPasses == 0;
    }
    return true;
}

TGpuDrawHints TQMX_D3D_Image::techniqueDrawHints(const TQMX_TechniqueDraw& D, int32_t p) const {
    const TQMX_PassTargetState& state = D.state;
    TGpuDrawHints hints;
    // Only a pass into the head alone is known to the end of the head's frame.
    if (D.Kit.IntoRenderTarget() || state.NumRTs > 1 || !state.RT_Surface[0] ||
        state.RT_Surface[0] != D.S.FinalRendertarget)
        return hints;
    // The head's depth after the last pass, when no later object may draw
    // into the head, is read by nothing.
    hints.DepthUnread = p == D.passes - 1 && state.Depthbuffer && state.Depthbuffer == D.S.FinalDepthbuffer &&
                        !D.Kit.LaterDrawsReadDepth();
    // The default technique writes the tile times the object's colour,
    // premultiplied by its alpha, weighed by the masks: opaque where the
    // object's alpha is 1, no mask is bound, and its samples of the tiles
    // read opaque texels alone (point or filtered: a weighted mean, minimum
    // or maximum of alphas of 1 is 1).
    if (FTechniqueIsDefaultImage && D.passes == 1 && tilesOpaqueNow() && D.rc.cObjColor[3] == 1.0f &&
        FTextureTable_Mask[0] < 0 && FTextureTable_Mask[1] < 0) {
        const TMirevo_CompleteObjectDeviceStatus& st = D.Status;
        hints.OpaqueSource = QMX_SamplerReadsTexelsOnly(QMX_ImageObjectSamplerDesc(
            st.S.SetParametersStatus, st.S.FadeParametersStatus.MaskConfig[0], 0, D.footprint));
    }
    return hints;
}

bool TQMX_D3D_Image::techniquePassIsCopy(const TQMX_TechniqueDraw& D, const TGpuDrawHints& Hints) const {
    const TQMX_PassTargetState& state = D.state;
    // An opaque default draw texel for pixel into the head alone, of the
    // object's own colour (the texel times 1), no depth to write that a
    // later draw would read (a draw without the depth test writes none).
    const TQMX_SetParametersStatus& P = D.Status.S.SetParametersStatus;
    TGpuGraphicsPipelineStateDesc g;
    QMX_ImageObjectDepthState(P, g);
    QMX_ImageObjectRasterState(P, g);
    const bool writesDepth = state.Depthbuffer && g.DepthEnable && g.DepthWrite;
    if (!D.copyable || !Hints.OpaqueSource || (writesDepth && !Hints.DepthUnread) || D.rc.cObjColor[0] != 1.0f ||
        D.rc.cObjColor[1] != 1.0f || D.rc.cObjColor[2] != 1.0f || D.rc.cObjColor[3] != 1.0f || !state.RT_Surface[0] ||
        !state.RT_Surface[0]->Surface12 || !state.RT_Surface[0]->Surface12->GPUResource)
        return false;
    // Each pixel one texel of level 0 as it is: the point filter its
    // footprint chose.
    if (QMX_ImageObjectSamplerDesc(P, D.Status.S.FadeParametersStatus.MaskConfig[0], 0, D.footprint).Filter !=
        TGpuFilter::MinMagMipPoint)
        return false;
    const TGpuRenderTargetBlendDesc blend = QMX_ImageObjectBlendDesc(P);
    const TGpuFormat format = D.Kit.TargetFormat();
    // Solid triangles no depth test rejects, every channel written with the
    // source itself.
    if (g.FillMode != TGpuFillMode::Solid ||
        (state.Depthbuffer && g.DepthEnable && g.DepthFunc != TGpuComparisonFunc::Always) ||
        blend.RenderTargetWriteMask != 0xF || (blend.BlendEnable && !GpuBlendReplacesWhenOpaque(blend, format)))
        return false;
    // Eight bits a channel without a colour space, the head's and the
    // tiles' alike: the shader reads and writes each value unchanged.
    const TGpuResourceDesc& head = state.RT_Surface[0]->Surface12->GPUResource_Desc;
    if ((format != GPU_FORMAT_R8G8B8A8_UNORM && format != GPU_FORMAT_B8G8R8A8_UNORM) || head.Format != format ||
        head.SampleDesc.Count != 1 || D.Kit.Samples().Count != 1)
        return false;
    for (const TQMX_ImageTileCopy& c : D.copies) {
        const TQMX_Renderer_Texture* tile = c.Tile < FImage_Textures.size() ? FImage_Textures[c.Tile].get() : nullptr;
        if (!tile || !tile->Texture12 || !tile->Texture12->GPUResource ||
            tile->Texture12->GPUResource_Desc.Format != format ||
            tile->Texture12->GPUResource_Desc.SampleDesc.Count != 1)
            return false;
    }
    return true;
}

void TQMX_D3D_Image::recordTechniqueCopies(TQMX_TechniqueDraw& D) {
    TQMX_D3D_Renderer* R = D.R;
    TQMX_D3D12_Renderer_CommandList* rendererList = D.rendererList;
    TQMX_Renderer_D3D12_Resource* head = D.state.RT_Surface[0]->Surface12.get();
    const TGpuResourceStates headState = head->GPUResource_State;
    if (headState != GPU_RESOURCE_STATE_COPY_DEST)
        R->D3D12_ResourceBarrier(rendererList, head, headState, GPU_RESOURCE_STATE_COPY_DEST);
    const TGpuTextureCopyLocation to{head->GPUResource.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
    // One copy of the head's size is all of the draw's pixels.
    const TGpuResourceDesc& whole = head->GPUResource_Desc;
    FCoveredHeadThisDraw = D.passes == 1 && D.copies.size() == 1 && D.copies[0].DestX == 0 && D.copies[0].DestY == 0 &&
                           D.copies[0].Source.right - D.copies[0].Source.left == uint32_t(whole.Width) &&
                           D.copies[0].Source.bottom - D.copies[0].Source.top == whole.Height;
    for (const TQMX_ImageTileCopy& c : D.copies) {
        TQMX_Renderer_Texture* tile = FImage_Textures[c.Tile].get();
        techniqueToState(*R, rendererList, tile, GPU_RESOURCE_STATE_COPY_SOURCE);
        const TGpuTextureCopyLocation from{
            tile->Texture12->GPUResource.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        D.list->CopyTextureRegion(&to, c.DestX, c.DestY, 0, &from, &c.Source);
    }
    // The tiles wait for the shaders again, the head for the next draws.
    for (const TQMX_ImageTileCopy& c : D.copies)
        techniqueToState(*R, rendererList, FImage_Textures[c.Tile].get(), GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    if (headState != GPU_RESOURCE_STATE_COPY_DEST)
        R->D3D12_ResourceBarrier(rendererList, head, GPU_RESOURCE_STATE_COPY_DEST, headState);
    FTechniquePassesCopied.fetch_add(1, std::memory_order_relaxed);
}

int32_t TQMX_D3D_Image::bindTechniquePassTargets(TQMX_TechniqueDraw& D, TGpuCpuDescriptorHandle* views,
                                                 TGpuCpuDescriptorHandle& depth) {
    TQMX_D3D_Renderer* R = D.R;
    TGpuGraphicsCommandList* list = D.list;
    TQMX_PassTargetState& state = D.state;
    TQMX_D3D12_Renderer_CommandList* rendererList = D.rendererList;
    // Render targets (the object's own cleared at their first pass of the draw).
    const int32_t n = std::clamp(state.NumRTs, 1, int32_t(QMX_Shader_MaxRTs));
    for (int32_t k = 0; k < n; ++k) {
        TQMX_Renderer_Surface* surface = state.RT_Surface[size_t(k)];
        views[k] = surface ? surface->RTVDescriptorHandle12 : TGpuCpuDescriptorHandle{};
        for (size_t j = 0; j < FShaderRendertarget_Surface.size(); ++j)
            if (surface && surface == FShaderRendertarget_Surface[j].get()) {
                techniqueToState(*R, rendererList, FShaderRendertarget_Texture[j].get(),
                                 GPU_RESOURCE_STATE_RENDER_TARGET);
                if (!D.cleared[j]) {
                    const float transparent[4] = {0, 0, 0, 0};
                    list->ClearRenderTargetView(views[k], transparent, 0, nullptr);
                    D.cleared[j] = true;
                }
            }
        for (size_t j = 0; j < FShaderRendertarget_SurfaceMultisampled.size(); ++j)
            if (surface && surface == FShaderRendertarget_SurfaceMultisampled[j].get()) {
                TQMX_Renderer_D3D12_Resource* twin = surface->Surface12.get();
                if (twin->GPUResource_State != GPU_RESOURCE_STATE_RENDER_TARGET)
                    R->D3D12_ResourceBarrier(rendererList, twin, twin->GPUResource_State,
                                             GPU_RESOURCE_STATE_RENDER_TARGET);
                if (!D.twinCleared[j]) {
                    const float transparent[4] = {0, 0, 0, 0};
                    list->ClearRenderTargetView(views[k], transparent, 0, nullptr);
                    D.twinCleared[j] = true;
                }
                D.twinDrawn[j] = true;
            }
    }
    depth = state.Depthbuffer ? state.Depthbuffer->DSVDescriptorHandle12 : TGpuCpuDescriptorHandle{};
    // The object's own depth buffers: cleared at their first pass of the draw.
    for (size_t j = 0; j < FShaderRendertarget_Depthbuffer.size(); ++j)
        if (depth.ptr && state.Depthbuffer == FShaderRendertarget_Depthbuffer[j].get()) {
            TQMX_Renderer_D3D12_Resource* d = state.Depthbuffer->DepthSurface.Surface12.get();
            if (d->GPUResource_State != GPU_RESOURCE_STATE_DEPTH_WRITE)
                R->D3D12_ResourceBarrier(rendererList, d, d->GPUResource_State, GPU_RESOURCE_STATE_DEPTH_WRITE);
            if (!D.depthCleared[j]) {
                list->ClearDepthStencilView(depth, GPU_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
                D.depthCleared[j] = true;
            }
        }
    list->OMSetRenderTargets(uint32_t(n), views, false, depth.ptr ? &depth : nullptr);
    // The set-parameters record may ask for the head's depth buffer
    // cleared before the object's first pass.
    const TQMX_SetParametersStatus& sp = D.Status.S.SetParametersStatus;
    if (D.first && sp.ZBufferClearbefore && D.S.FinalDepthbuffer && depth.ptr &&
        state.Depthbuffer == D.S.FinalDepthbuffer)
        list->ClearDepthStencilView(depth, GPU_CLEAR_FLAG_DEPTH, sp.ZBufferClearValue, 0, 0, nullptr);
    return n;
}

void TQMX_D3D_Image::setTechniquePassViewport(TQMX_TechniqueDraw& D, int32_t p) {
    const TQMX_PassTargetState& state = D.state;
    TQMX_Renderer_ConstantBuffer_Object_RootSig& rc = D.rc;
    // The viewport: the head's for its target, else the target's size.
    TGpuViewport viewport = D.headViewport;
    if (state.RT_Surface[0] != D.S.FinalRendertarget) {
        const TGpuResourceDesc& d = state.RT_Surface[0]->Surface12->GPUResource_Desc;
        viewport = TGpuViewport{0, 0, float(d.Width), float(d.Height), 0, 1};
    }
    const TGpuRect scissor{int32_t(viewport.TopLeftX), int32_t(viewport.TopLeftY),
                           int32_t(viewport.TopLeftX + viewport.Width), int32_t(viewport.TopLeftY + viewport.Height)};
    D.rendererList->SetViewport12(viewport);
    D.list->RSSetScissorRects(1, &scissor);
    rc.sViewport[0] = viewport.TopLeftX;
    rc.sViewport[1] = viewport.TopLeftY;
    rc.sViewport[2] = viewport.Width;
    rc.sViewport[3] = viewport.Height;
    rc.sViewport[4] = viewport.MinDepth;
    rc.sViewport[5] = viewport.MaxDepth;
    // What the pass reads of its predecessor's targets.
    if (!D.first) {
        const TQMX_PassBeforeTexIndexes before = QMX_PassBeforeTexIndexes(D.T, p, D.S, state, rc.iTexIndex_Image);
        rc.iTexIndex_RenderTarget_PassBefore = before.RenderTarget;
        rc.iTexIndex_RenderTargetDepth_PassBefore = before.RenderTargetDepth;
    }
}

bool TQMX_D3D_Image::ShaderIsRayTracedExclusive() {
    std::lock_guard<std::mutex> guard(FShaderPasses_CS);
    return FHasShaderTechnique && FD3D12Obj_ShaderTechniqueSettings.ShaderIsDXR_Exclusive;
}

bool TQMX_D3D_Image::ShaderUsesRayTracing() {
    const TQMX_ObjectReadAccess access(*this, 0);
    return access && FD3D12Obj_ShaderTechnique_Graphics && FD3D12Obj_ShaderTechnique_Graphics->GetUsesDXR();
}

bool TQMX_D3D_Image::TakeInteractivityReset(const void* Command) {
    const bool due =
        FNeedsFullPrepare.load() || FMerker_InteractivityValue_Reset_Actual_LoadObjectCommand.load() != Command;
    if (due) FMerker_InteractivityValue_Reset_Actual_LoadObjectCommand.store(Command);
    return due;
}
