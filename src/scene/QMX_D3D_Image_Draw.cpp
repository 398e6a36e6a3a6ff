// The image object's per-frame preparation and its draw into a head: the
// head's world-view-projection as root constants, the mesh of each tile with
// the tile's view, alpha-blended over what the head holds.
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DXR.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/shaders/ImageObject_PS.spv.h"
#include "scene/shaders/ImageObject_VS.spv.h"
#include "scene/shaders/Model3D_PS.spv.h"
#include "scene/shaders/Model3D_VS.spv.h"
#include "timeline/GlobalMedia_Engines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace zelgpu;

namespace {

// With a depth buffer the head's objects hide each other by depth (nearer or
// equal wins, so images in one plane keep their draw order).
void setHeadDepth(TGpuGraphicsPipelineStateDesc& P, TGpuFormat DepthFormat, const TGpuSampleDesc& Samples) {
    P.SampleDesc = Samples;
    if (DepthFormat == GPU_FORMAT_UNKNOWN) return;
    P.DSVFormat = DepthFormat;
    P.DepthEnable = P.DepthWrite = true;
    P.DepthFunc = TGpuComparisonFunc::LessEqual;
}

// Root parameter 0: the object's constants; 1: the views of a tile and of
// the two mask levels (t0..t2); the linear clamp sampler at s0.
HRESULT makeImageObjectRootSignature(TGpuDevice* Device, TGpuRootSignaturePtr& RootSignature) {
    // One range per view (t0, t1, t2): the shaders name three textures.
    TGpuDescriptorRange views[QMX_ImageObjectViewsPerTile];
    for (uint32_t i = 0; i < QMX_ImageObjectViewsPerTile; ++i) {
        views[i].RangeType = TGpuDescriptorRangeType::Srv;
        views[i].NumDescriptors = 1;
        views[i].BaseShaderRegister = i;
    }
    TGpuRootParameter params[2];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = sizeof(TQMX_ImageObjectConstants) / 4;
    params[1].ParameterType = TGpuRootParameterType::DescriptorTable;
    params[1].NumDescriptorRanges = QMX_ImageObjectViewsPerTile;
    params[1].pDescriptorRanges = views;
    const TGpuStaticSamplerDesc sampler{};
    TGpuRootSignatureDesc rs;
    rs.NumParameters = 2;
    rs.pParameters = params;
    rs.NumStaticSamplers = 1;
    rs.pStaticSamplers = &sampler;
    rs.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    return Device->CreateRootSignature(rs, RootSignature);
}

HRESULT makeImageObjectPipeline(TGpuDevice* Device, TGpuFormat Format, TGpuFormat DepthFormat,
                                const TGpuSampleDesc& Samples, TGpuRootSignature* RootSignature,
                                const TGpuRenderTargetBlendDesc& Blend, TGpuPipelineStatePtr& Pipeline) {
    // Position, the tile's and the masks' texture coordinates of the 76-byte vertex.
    const TGpuInputElementDesc elements[3] = {{"POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT, 0, 0},
                                              {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT, 0, 48},
                                              {"TEXCOORD", 1, GPU_FORMAT_R32G32_FLOAT, 0, 56}};
    TGpuGraphicsPipelineStateDesc p;
    p.pRootSignature = RootSignature;
    p.VS = TGpuShaderBytecode{QMX_SPV_ImageObject_VS, sizeof(QMX_SPV_ImageObject_VS)};
    p.PS = TGpuShaderBytecode{QMX_SPV_ImageObject_PS, sizeof(QMX_SPV_ImageObject_PS)};
    p.InputLayout = TGpuInputLayoutDesc{elements, 3};
    p.NumRenderTargets = 1;
    p.RTVFormats[0] = Format;
    p.BlendState[0] = Blend;
    setHeadDepth(p, DepthFormat, Samples);
    const HRESULT hr = Device->CreateGraphicsPipelineState(p, Pipeline);
    if (!Failed(hr) && Pipeline) Pipeline->SetName("ImageObjectMesh[" + std::to_string(int(Format)) + "]");
    return hr;
}

uint64_t blendKey(const TGpuRenderTargetBlendDesc& B) {
    uint64_t k = B.BlendEnable ? 1 : 0;
    for (int32_t v : {int32_t(B.SrcBlend), int32_t(B.DestBlend), int32_t(B.BlendOp), int32_t(B.SrcBlendAlpha),
                      int32_t(B.DestBlendAlpha), int32_t(B.BlendOpAlpha), int32_t(B.RenderTargetWriteMask)})
        k = (k << 5) | uint64_t(v & 31);
    return k;
}

template <size_t N>
TGpuBlend blendFromList(const TGpuBlend (&List)[N], int32_t Index, TGpuBlend Default) {
    return Index >= 0 && size_t(Index) < N ? List[Index] : Default;
}

}  // namespace

TGpuRenderTargetBlendDesc QMX_ImageObjectBlendDesc(const TQMX_SetParametersStatus& P) {
    using B = TGpuBlend;
    // Colour factors; the second-source entries stand for their first-source twins.
    static const B colour[] = {B::Zero,        B::One,         B::SrcColor,       B::InvSrcColor, B::SrcAlpha,
                               B::InvSrcAlpha, B::DestAlpha,   B::InvDestAlpha,   B::DestColor,   B::InvDestColor,
                               B::SrcAlphaSat, B::BlendFactor, B::InvBlendFactor, B::SrcColor,    B::InvSrcColor,
                               B::SrcAlpha,    B::InvSrcAlpha};
    static const B alpha[] = {B::Zero,           B::One,          B::SrcAlpha,    B::InvSrcAlpha,
                              B::DestAlpha,      B::InvDestAlpha, B::SrcAlphaSat, B::BlendFactor,
                              B::InvBlendFactor, B::SrcAlpha,     B::InvSrcAlpha};
    // Channel bits R 1, G 2, B 4, A 8 of RGBA, RGB, R_BA, RG_A, _GBA, RG,
    // R_B, R__A, _GB, _G_A, __BA, R, G, B, A.
    static const uint8_t writeMask[] = {15, 7, 13, 11, 14, 3, 5, 9, 6, 10, 12, 1, 2, 4, 8};
    const auto op = [](int32_t Index) { return Index >= 0 && Index <= 4 ? TGpuBlendOp(Index + 1) : TGpuBlendOp::Add; };
    TGpuRenderTargetBlendDesc d;
    d.BlendEnable = P.BS_RT_BlendEnable;
    d.SrcBlend = blendFromList(colour, P.BS_RT_BlendSourceFunc_RGB, B::One);
    d.DestBlend = blendFromList(colour, P.BS_RT_BlendDestFunc_RGB, B::InvSrcAlpha);
    d.BlendOp = op(P.BS_RT_BlendOp_RGB);
    d.SrcBlendAlpha = blendFromList(alpha, P.BS_RT_BlendSourceFunc_Alpha, B::One);
    d.DestBlendAlpha = blendFromList(alpha, P.BS_RT_BlendDestFunc_Alpha, B::InvDestAlpha);
    d.BlendOpAlpha = op(P.BS_RT_BlendOp_Alpha);
    d.RenderTargetWriteMask =
        P.BS_RT_WriteMask >= 0 && P.BS_RT_WriteMask < int32_t(std::size(writeMask)) ? writeMask[P.BS_RT_WriteMask] : 15;
    return d;
}

void QMX_ImageObjectDepthState(const TQMX_SetParametersStatus& P, TGpuGraphicsPipelineStateDesc& G) {
    using C = TGpuComparisonFunc;
    static const C compare[] = {C::Never,     C::Always,       C::Less,  C::Greater,
                                C::LessEqual, C::GreaterEqual, C::Equal, C::NotEqual};
    G.DepthEnable = P.DepthTestEnabled;
    G.DepthWrite = P.DepthTestEnabled && !P.ZBufferReadOnly;
    G.DepthFunc = P.DepthFunc >= 0 && size_t(P.DepthFunc) < std::size(compare) ? compare[P.DepthFunc] : C::Always;
}

void QMX_ImageObjectRasterState(const TQMX_SetParametersStatus& P, TGpuGraphicsPipelineStateDesc& G) {
    G.FrontCounterClockwise = P.FrontCounterClockwise;
    // Smooth wireframes draw as plain ones (no line smoothing here); points
    // are the triangles' corners, one pixel each.
    G.FillMode = P.DrawFillMode == dfmSolid   ? TGpuFillMode::Solid
                 : P.DrawFillMode == dfmPoint ? TGpuFillMode::Point
                                              : TGpuFillMode::Wireframe;
    G.PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
}

TQMX_ImageObjectDrawKit::~TQMX_ImageObjectDrawKit() { Release(FRenderer); }

void TQMX_ImageObjectDrawKit::Release(TQMX_D3D_Renderer* Renderer) {
    if (Renderer) {
        for (auto& [key, pipeline] : FPipelines)
            if (pipeline) Renderer->ReleaseAndNil_Interface(pipeline);
        Renderer->ReleaseAndNil_Interface(FRootSignature);
        Renderer->ReleaseAndNil_Interface(FModelPipeline);
        Renderer->ReleaseAndNil_Interface(FModelRootSignature);
    }
    FPipelines.clear();
    FBoundPipeline = nullptr;
    FRootSignature.reset();
    FModelPipeline.reset();
    FModelRootSignature.reset();
    FDevice = nullptr;
    // Released: the renderer may go before the kit does.
    FRenderer = nullptr;
    FFormat = GPU_FORMAT_UNKNOWN;
    FDepthFormat = GPU_FORMAT_UNKNOWN;
    FList = nullptr;
}

bool TQMX_ImageObjectDrawKit::BeginHead(TQMX_D3D_Renderer& R) {
    FIntoRenderTarget = false;
    TQMX_Renderer_Surface* target = R.ActualBackbuffer();
    // The depth buffer of the head whose target is bound (none: the objects
    // draw in their order only).
    if (!begin(R, target, target ? R.DepthbufferOfHeadTarget(target) : nullptr)) return false;
    FViewport = R.D3D12_CommandManager_Graphics()->Renderer_CommandList()->LastSetViewport12;
    return true;
}

bool TQMX_ImageObjectDrawKit::BeginTarget(TQMX_D3D_Renderer& R, TQMX_Renderer_Surface* Target,
                                          TQMX_Renderer_DepthStencilSurface* Depth) {
    FIntoRenderTarget = true;
    if (!begin(R, Target, Depth)) return false;
    const TGpuResourceDesc& d = Target->Surface12->GPUResource_Desc;
    FViewport = TGpuViewport{0, 0, float(d.Width), float(d.Height), 0, 1};
    TQMX_D3D12_Renderer_CommandList* list = R.D3D12_CommandManager_Graphics()->Renderer_CommandList();
    list->SetViewport12(FViewport);
    const TGpuRect scissor{0, 0, int32_t(d.Width), int32_t(d.Height)};
    list->CommandList->RSSetScissorRects(1, &scissor);
    return true;
}

bool TQMX_ImageObjectDrawKit::begin(TQMX_D3D_Renderer& R, TQMX_Renderer_Surface* target,
                                    TQMX_Renderer_DepthStencilSurface* depth) {
    FList = nullptr;
    FBound = false;
    FStateChanged = false;
    FBoundPipeline = nullptr;
    FTargetSurface = nullptr;
    FTargetDepth = nullptr;
    FLaterDrawsReadDepth = true;
    DrawCount = 0;
    TGpuDevice* device = R.D3D12_Device().get();
    TQMX_D3D12_Renderer_CommandManager* graphics = R.D3D12_CommandManager_Graphics();
    if (!device || !graphics || !target || target->IsNil() || !target->Surface12 || !graphics->Renderer_CommandList())
        return false;
    TGpuGraphicsCommandList* list = graphics->Renderer_CommandList()->CommandList.get();
    if (!list) return false;
    const TGpuFormat format = target->Surface12->GPUResource_Desc.Format;
    const TGpuSampleDesc samples = target->Surface12->GPUResource_Desc.SampleDesc;
    bool hasDepth = depth && depth->DepthSurface.Surface12;
    if (hasDepth) {
        const TGpuResourceDesc& d = depth->DepthSurface.Surface12->GPUResource_Desc;
        const TGpuResourceDesc& t = target->Surface12->GPUResource_Desc;
        hasDepth = d.Width == t.Width && d.Height == t.Height && d.SampleDesc.Count == t.SampleDesc.Count;
    }
    const TGpuFormat depthFormat =
        hasDepth ? depth->DepthSurface.Surface12->GPUResource_Desc.Format : GPU_FORMAT_UNKNOWN;
    if (FRenderer != &R || FDevice != device || FFormat != format || FDepthFormat != depthFormat ||
        FSamples.Count != samples.Count || !FRootSignature) {
        Release(FRenderer ? FRenderer : &R);
        FRenderer = &R;
        const HRESULT hr = makeImageObjectRootSignature(device, FRootSignature);
        if (Failed(hr)) {
            if (!FFailureLogged)
                RendererLogOrHintText(QStringLiteral("Image objects: root signature not made (") +
                                          DXResultToString(hr) + QStringLiteral(")"),
                                      true, false);
            FFailureLogged = true;
            FRootSignature.reset();
            return false;
        }
        FDevice = device;
        FFormat = format;
        FDepthFormat = depthFormat;
        FSamples = samples;
    }
    FList = list;
    FTarget = target->RTVDescriptorHandle12;
    FDepth = hasDepth ? depth->DSVDescriptorHandle12 : TGpuCpuDescriptorHandle{};
    FTargetSurface = target;
    FTargetDepth = hasDepth ? depth : nullptr;
    return true;
}

bool TQMX_ImageObjectDrawKit::BindForDrawing(const TGpuRenderTargetBlendDesc& Blend) {
    if (!FList || !FDevice || !FRootSignature) return false;
    const uint64_t key = blendKey(Blend);
    auto found = FPipelines.find(key);
    if (found == FPipelines.end()) {
        TGpuPipelineStatePtr pipeline;
        const HRESULT hr =
            makeImageObjectPipeline(FDevice, FFormat, FDepthFormat, FSamples, FRootSignature.get(), Blend, pipeline);
        if (Failed(hr)) {
            RendererLogOrHintText(
                QStringLiteral("Image objects: pipeline not made (") + DXResultToString(hr) + QStringLiteral(")"), true,
                false);
            pipeline.reset();
        }
        found = FPipelines.emplace(key, std::move(pipeline)).first;
    }
    TGpuPipelineState* pipeline = found->second.get();
    if (!pipeline) return false;
    if (!FBound || FStateChanged) {
        if (!FBound) FList->OMSetRenderTargets(1, &FTarget, false, FDepth.ptr ? &FDepth : nullptr);
        FList->SetGraphicsRootSignature(FRootSignature.get());
        FList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
        FBoundPipeline = nullptr;
        FBound = true;
        FStateChanged = false;
    }
    if (FBoundPipeline != pipeline) {
        FList->SetPipelineState(pipeline);
        FBoundPipeline = pipeline;
    }
    return true;
}

bool TQMX_ImageObjectDrawKit::BindModelPass() {
    if (!FList || !FDevice) return false;
    if (!FModelPipeline) {
        TGpuDescriptorRange range;
        range.RangeType = TGpuDescriptorRangeType::Srv;
        range.NumDescriptors = 1;
        range.BaseShaderRegister = 7;
        TGpuRootParameter params[3];
        params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
        params[0].Num32BitValues = sizeof(TQMX_ModelObjectConstants) / 4;
        params[1].NumDescriptorRanges = 1;
        params[1].pDescriptorRanges = &range;
        params[2].ParameterType = TGpuRootParameterType::Srv;
        params[2].ShaderRegister = 8;
        TGpuStaticSamplerDesc sampler;
        sampler.Filter = TGpuFilter::MinMagMipLinear;
        TGpuRootSignatureDesc rootDesc;
        rootDesc.NumParameters = 3;
        rootDesc.pParameters = params;
        rootDesc.NumStaticSamplers = 1;
        rootDesc.pStaticSamplers = &sampler;
        rootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
        std::string errors;
        HRESULT hr = FDevice->CreateRootSignature(rootDesc, FModelRootSignature, &errors);
        if (Succeeded(hr)) {
            TGpuGraphicsPipelineStateDesc p;
            p.pRootSignature = FModelRootSignature.get();
            p.VS = TGpuShaderBytecode{QMX_SPV_Model3D_VS, sizeof(QMX_SPV_Model3D_VS)};
            p.PS = TGpuShaderBytecode{QMX_SPV_Model3D_PS, sizeof(QMX_SPV_Model3D_PS)};
            p.InputLayout = InputLayout_3DMesh_Vertex_NTB.Desc();
            p.NumRenderTargets = 1;
            p.RTVFormats[0] = FFormat;
            // Both sides of every face are drawn (open and flat models
            // show from either side, and the pose decides the winding: the
            // root's Z mirror stays in node poses but cancels out of bone
            // poses); the head's depth buffer keeps the nearest.
            p.CullMode = TGpuCullMode::None;
            TGpuRenderTargetBlendDesc& b = p.BlendState[0];
            b.BlendEnable = true;
            b.SrcBlend = TGpuBlend::SrcAlpha;
            b.DestBlend = TGpuBlend::InvSrcAlpha;
            b.SrcBlendAlpha = TGpuBlend::One;
            b.DestBlendAlpha = TGpuBlend::InvSrcAlpha;
            setHeadDepth(p, FDepthFormat, FSamples);
            hr = FDevice->CreateGraphicsPipelineState(p, FModelPipeline);
        }
        if (Failed(hr)) {
            if (!FModelFailureLogged)
                RendererLogOrHintText(QStringLiteral("3D-model objects: pipeline not made (") + DXResultToString(hr) +
                                          QStringLiteral(") ") + QString::fromStdString(errors),
                                      true, false);
            FModelFailureLogged = true;
            FModelPipeline.reset();
            FModelRootSignature.reset();
            return false;
        }
    }
    FList->OMSetRenderTargets(1, &FTarget, false, FDepth.ptr ? &FDepth : nullptr);
    FList->SetPipelineState(FModelPipeline.get());
    FList->SetGraphicsRootSignature(FModelRootSignature.get());
    FList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    // The next image binds the mesh pass again.
    FBound = false;
    return true;
}

void QMX_ImageObjectDrawColor(const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, float (&Color)[4]) {
    const TD3DCOLORVALUE& c = Status.S.ObjectColor;
    Color[0] = std::clamp(c.r, 0.0f, 1.0f);
    Color[1] = std::clamp(c.g, 0.0f, 1.0f);
    Color[2] = std::clamp(c.b, 0.0f, 1.0f);
    Color[3] = std::clamp(Alpha, 0.0f, 1.0f);
}

bool TQMX_D3D_Image::PrepareDrawing() {
    // Ready when loaded with its GPU set, its tiles and its mesh; a text
    // object with its font, a model object with its model and materials.
    const bool ready =
        FLayoutType == mrvltText ? FObjectLoaded.load() && FD3D12_Ready.load() && FQMXFont != nullptr
        : FLayoutType == mrvlt3DModel
            ? FObjectLoaded.load() && FD3D12_Ready.load() && F3DModel_Object && F3DModel_Object->LoadedAndPrepared() &&
                  FModelTextureRange && FModelMaterialColours.IsNotNil()
            : FObjectLoaded.load() && FD3D12_Ready.load() && FObjectTriangleListVertexBuffer.VertexBuffer.IsNotNil() &&
                  FObjectTriangleListVertexBuffer.IndexBuffer.IsNotNil() && FTileViewHeap && !FImage_Textures.empty() &&
                  FImage_TriangleListCount > 0;
    FPreparedForDrawing.store(ready);
    // Its part in ray tracing: the bottom level when its geometry changed,
    // its place, and the scene it belongs to.
    if (ready) dxrPrepareFrame();
    return ready;
}

bool TQMX_D3D_Image::DrawInHead(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha) {
    TGpuGraphicsCommandList* list = Kit.List();
    TQMX_D3D_Renderer* R = Kit.Renderer();
    if (!list || !R) return false;
    const TD3DXMATRIX& World = Status.Actual_WorldMatrix;
    float color[4];
    QMX_ImageObjectDrawColor(Status, Alpha, color);
    // An object of the scene of a ray-tracing object whose technique is
    // ray-traced only is seen through that object's rays alone (it still
    // joins its scene, prepared as for a draw).
    const bool throughScene = QMX_DXR_DrawnOnlyThroughScene(R, Status.S.SetParametersStatus, FAddress);
    // The loader holds the object exclusively while it loads: skip it then.
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access) return false;
    // An object of a ray-tracing object's scene joins it in every head.
    if (PrepareDrawing()) dxrJoinConnectedScene(Status);
    if (throughScene) return false;
    FDrawIntoTarget = Kit.IntoRenderTarget() ? Kit.TargetSurface() : nullptr;
    FDrawIntoTargetDepth = Kit.IntoRenderTarget() ? Kit.TargetDepthbuffer() : nullptr;
    bool drawn = false;
    if (FLayoutType == mrvltText) {
        if (PrepareDrawing()) {
            const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                       D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
            drawn = drawTextInHead(Kit, wvp, Alpha, Status);
            if (drawRaytracedPassesOfLayout(Kit, Head, Status, Alpha)) drawn = true;
            if (drawn) ++Kit.DrawCount;
        }
    } else if (FLayoutType == mrvlt3DModel) {
        if (PrepareDrawing()) {
            const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                       D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
            drawn = draw3DModelInHead(Kit, wvp, color);
            if (drawRaytracedPassesOfLayout(Kit, Head, Status, Alpha)) drawn = true;
            if (drawn) ++Kit.DrawCount;
        }
    } else if (PrepareDrawing() && FImage_Textures.size() == size_t(std::max(FImage_TexturesCount, 1))) {
        // The enhanced constants (shader variables, material, stages) for
        // the effect files' shaders, once a frame (the first head's draw) into
        // the next entry of the ring; a failed write is logged once per load.
        if (FIsFirstTimeDrawingInThisFrame.exchange(false)) {
            FillEnhancedConstantBuffer(Status);
            const HRESULT enhanced = UploadEnhancedConstantBuffer();
            if (enhanced < 0 && !FEnhancedUploadFailureLogged.exchange(true))
                RendererLogOrHintText(FBasicObjectName +
                                          QStringLiteral(".Draw: the enhanced constants were not written (") +
                                          DXResultToString(enhanced) + u')',
                                      true, false);
        }
        // The levels' own render targets (of the head's eye) before the
        // object's first draw of the frame for that eye; a reload it asks
        // for ends the draw.
        TQMX_D3D_Renderer* renderer = Kit.Renderer();
        if (renderer) levelTargetsChooseEyes(*renderer);
        const size_t eye = renderer && renderer->Stereo3D_EyeBoolIndex() ? 1 : 0;
        if (FIsFirstTimeDrawingInThisFrameForEye[eye].exchange(false) && !levelTargetsBeforeDraw(Kit, Status))
            return false;
        // An image beside the head is drawn there as nothing: its draw is
        // left out (on the CPU driver a draw costs even when it covers no
        // pixel), and it counts as drawn, as it would be.
        const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                   D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
        if (meshOutsideHead(Kit, wvp)) {
            // Beside the head it covers nothing of it.
            FCoverKey = 0;
            drawn = true;
        } else {
            // Levels that sample another object's texture, for this draw.
            FBorrowedThisDraw = borrowedTexturesViews(*R, true);
            // Through the technique's passes, else the built-in mesh pass.
            FCoveredHeadThisDraw = false;
            const bool throughTechnique = drawThroughTechnique(Kit, World, Head.Actual_Camera_View_Matrix[0],
                                                               Head.Actual_Camera_Projection_Matrix[0], Status, Alpha);
            if (!Kit.IntoRenderTarget()) {
                FLastDrawThroughTechnique.store(throughTechnique);
                uint64_t key = 0;
                FCoverKey =
                    throughTechnique && FCoveredHeadThisDraw && coverKey(Kit, Head, Status, Alpha, key) ? key : 0;
            }
            if (throughTechnique)
                drawn = true;
            else if (Kit.BindForDrawing(QMX_ImageObjectBlendDesc(Status.S.SetParametersStatus)))
                drawn = drawMeshPassInHead(Kit, Head, World, color);
            if (std::find(FBorrowedThisDraw.begin(), FBorrowedThisDraw.end(), true) != FBorrowedThisDraw.end()) {
                borrowedTexturesViews(*R, false);
                FBorrowedThisDraw = {};
            }
        }
        if (drawn) {
            if (!Kit.IntoRenderTarget()) drawSelectionHighlight(Kit, wvp);
            ++Kit.DrawCount;
            // The information block's statistics of the frame.
            R->FrameCounts().Triangles.fetch_add(int32_t(FImage_VertexListCount / 3), std::memory_order_relaxed);
            R->FrameCounts().Textures.fetch_add(int32_t(FImage_Textures.size()) + int32_t(MaskTexture(1) != nullptr) +
                                                    int32_t(MaskTexture(2) != nullptr),
                                                std::memory_order_relaxed);
        }
    }
    if (drawn) R->FrameCounts().Objects.fetch_add(1, std::memory_order_relaxed);
    return drawn;
}

bool TQMX_D3D_Image::meshOutsideHead(const TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj) {
    if (Kit.IntoRenderTarget() || !FMeshBoundsKnown) return false;
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        if (FShaderHasRaytracedPass || (FHasShaderTechnique && !FTechniqueIsDefaultImage)) return false;
    }
    if (std::any_of(FImageOrMaskTextureRTSurface.begin(), FImageOrMaskTextureRTSurface.end(),
                    [](const auto& S) { return S != nullptr; }))
        return false;
    return D3D_BoxOutsideClipSides(WorldViewProj, FMeshBoundsMin, FMeshBoundsMax);
}

bool TQMX_D3D_Image::coverKey(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                              const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, uint64_t& Key) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    if (!R || Kit.IntoRenderTarget() || !tilesOpaqueNow()) return false;
    bool willDraw = false;
    uint64_t k = 0;
    // A video's new frames change what it shows, not what it covers: its
    // tile's opacity is the player's last write's, asked for above.
    if (!StillDrawKey(*R, Head, Status, Alpha, k, willDraw, false) || !willDraw) return false;
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        if (FPassBudget && !FPassBudget->Allowed(R->Environment().Clock.NowMS())) return false;
    }
    // The head as bound: its target's size, format and samples, depth and
    // viewport.
    const TQMX_Renderer_Surface* target = Kit.TargetSurface();
    if (!target || !target->Surface12) return false;
    const TGpuResourceDesc& d = target->Surface12->GPUResource_Desc;
    k = QMX_MixPictureKey(k, d.Width << 32 | d.Height);
    k = QMX_MixPictureKey(k, uint64_t(Kit.TargetFormat()) << 32 | Kit.Samples().Count);
    k = QMX_MixPictureKey(k, Kit.DepthView().ptr);
    k = QMX_MixPictureKeyBytes(k, &Kit.Viewport(), sizeof(TGpuViewport));
    Key = k | 1;
    return true;
}

bool TQMX_D3D_Image::CoversHeadAsBefore(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                        const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha) {
    // Whether its tiles are opaque is the loader's while it holds the object
    // exclusively: an object loading now covers nothing.
    const TQMX_ObjectReadAccess access(*this, 0);
    uint64_t key = 0;
    return access && FCoverKey != 0 && FLastDrawThroughTechnique.load() && coverKey(Kit, Head, Status, Alpha, key) &&
           key == FCoverKey;
}

bool TQMX_D3D_Image::DrawMayTestDepth(const TMirevo_CompleteObjectDeviceStatus& Status) {
    // The loader sets the layout while it holds the object exclusively: an
    // object loading now may test the depth.
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access || FLayoutType != mrvltImage || !FAssigned_Renderer) return true;
    {
        // The built-in pass tests nearer or equal: only a default technique
        // that drew the last time and is not left out now keeps to the
        // object's own depth state.
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        if (FShaderHasRaytracedPass || !FHasShaderTechnique || !FTechniqueIsDefaultImage ||
            !FLastDrawThroughTechnique.load() ||
            (FPassBudget && !FPassBudget->Allowed(FAssigned_Renderer->Environment().Clock.NowMS())))
            return true;
    }
    TGpuGraphicsPipelineStateDesc g;
    QMX_ImageObjectDepthState(Status.S.SetParametersStatus, g);
    return g.DepthEnable && g.DepthFunc != TGpuComparisonFunc::Always;
}

bool TQMX_D3D_Image::StillDrawKey(TQMX_D3D_Renderer& R, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                  const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, uint64_t& Key,
                                  bool& WillDraw, bool FrameWrites) {
    WillDraw = false;
    // The layout is the loader's while it holds the object exclusively.
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access || FLayoutType != mrvltImage) return false;
    // The selection highlight (drawSelectionHighlight) pulses.
    if (R.ObjectStatusShown()) {
        const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
        if (address >= 0 && (R.ObjectSelection(address) > 0 || R.PickActualAddress() == address)) return false;
    }
    if (QMX_DXR_JoinedSceneAddress(Status.S.SetParametersStatus, FAddress) >= 0) return false;
    {
        std::lock_guard<std::mutex> guard(FShaderPasses_CS);
        if (FShaderHasRaytracedPass ||
            (FHasShaderTechnique && !(FTechniqueIsDefaultImage && FLastDrawThroughTechnique.load())))
            return false;
    }
    if (std::any_of(FImageOrMaskTextureRTSurface.begin(), FImageOrMaskTextureRTSurface.end(),
                    [](const auto& S) { return S != nullptr; }))
        return false;
    {
        std::lock_guard<std::mutex> guard(FBorrowed_CS);
        for (const TQMX_D3D_Image* other : FBorrowedSource)
            if (other && other != this) return false;
    }
    const auto pointer = [](const void* P) { return uint64_t(reinterpret_cast<uintptr_t>(P)); };
    // Each texture with the frame a video last wrote into it.
    IVideoObjectsManager* videos = R.VideoObjectsManager();
    const auto resource = [&](const TQMX_Renderer_Texture* T) {
        const TGpuResource* r = T && T->Texture12 ? T->Texture12->GPUResource.get() : nullptr;
        return QMX_MixPictureKey(pointer(r), r && videos && FrameWrites ? videos->DestinationWrites(r) : 0);
    };
    uint64_t k = QMX_MixPictureKey(Key, pointer(this));
    k = QMX_MixPictureKey(k, uint64_t(FObjectLoaded.load()) << 1 | uint64_t(FD3D12_Ready.load()));
    k = QMX_MixPictureKey(k, uint64_t(FTimeLoadingFinishedEnd));
    // The mesh as last written (load, modifiers, mask coordinates).
    k = QMX_MixPictureKey(k, uint64_t(FDXR_MeshWrites.load()));
    k = QMX_MixPictureKey(k, uint64_t(uint32_t(FImage_TexturesCount)) << 32 | uint32_t(FImage_VertexListCount));
    for (const auto& tile : FImage_Textures) k = QMX_MixPictureKey(k, resource(tile.get()));
    k = QMX_MixPictureKey(k, resource(MaskTexture(1)));
    k = QMX_MixPictureKey(k, resource(MaskTexture(2)));
    k = QMX_MixPictureKey(k, FObjectTriangleListVertexBuffer.VertexBuffer.VertexBufferView12.BufferLocation);
    k = QMX_MixPictureKey(k, FObjectTriangleListVertexBuffer.IndexBuffer.IndexBufferView12.BufferLocation);
    k = QMX_MixPictureKey(k, pointer(FTileViewHeap.get()));
    // The values drawn by, without the flags that only tell of a change.
    TMirevo_ObjectDeviceStatus values;
    std::memcpy(&values, &Status.S, sizeof(values));
    values.StatusChanged_ObjectDevice = false;
    values.SetParametersStatus.SetParametersStatusChanged = false;
    k = QMX_MixPictureKeyBytes(k, &values, sizeof(values));
    k = QMX_MixPictureKeyBytes(k, &Status.Actual_WorldMatrix, sizeof(TD3DXMATRIX));
    k = QMX_MixPictureKeyBytes(k, &Head.Actual_Camera_View_Matrix[0], sizeof(TD3DXMATRIX));
    k = QMX_MixPictureKeyBytes(k, &Head.Actual_Camera_Projection_Matrix[0], sizeof(TD3DXMATRIX));
    k = QMX_MixPictureKeyBytes(k, &Alpha, sizeof(Alpha));
    Key = k;
    // As PrepareDrawing and DrawInHead decide.
    WillDraw = FObjectLoaded.load() && FD3D12_Ready.load() && FObjectTriangleListVertexBuffer.VertexBuffer.IsNotNil() &&
               FObjectTriangleListVertexBuffer.IndexBuffer.IsNotNil() && FTileViewHeap && !FImage_Textures.empty() &&
               FImage_TriangleListCount > 0 && FImage_Textures.size() == size_t(std::max(FImage_TexturesCount, 1));
    return true;
}

bool TQMX_D3D_Image::drawRaytracedPassesOfLayout(TQMX_ImageObjectDrawKit& Kit,
                                                 const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                                 const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha) {
    if (!FShaderHasRaytracedPass || !FD3D12Obj_ShaderTechnique_Graphics || !QMX_DXR_PassesRun(Kit.Renderer()))
        return false;
    return drawThroughTechnique(Kit, Status.Actual_WorldMatrix, Head.Actual_Camera_View_Matrix[0],
                                Head.Actual_Camera_Projection_Matrix[0], Status, Alpha, true);
}

bool TQMX_D3D_Image::drawMeshPassInHead(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                        const TD3DXMATRIX& World, const float (&Color)[4]) {
    TGpuGraphicsCommandList* list = Kit.List();
    TQMX_D3D_Renderer* R = Kit.Renderer();
    {
        TQMX_D3D12_Renderer_CommandList* rendererList = R->D3D12_CommandManager_Graphics()->Renderer_CommandList();
        // The tiles and masks leave the state of their upload at their first
        // draw (a video's tile is its player's).
        const auto toShader = [&](TQMX_Renderer_Texture* T) {
            if (T && T->Texture12 && T->Texture12->GPUResource_State != GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE)
                R->D3D12_ResourceBarrier(rendererList, T->Texture12.get(), T->Texture12->GPUResource_State,
                                         GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        };
        if (!FTilesInShaderState) {
            for (auto& tile : FImage_Textures) toShader(tile.get());
            FTilesInShaderState = true;
        }
        for (auto& mask : FMaskTexture) toShader(mask.get());
        TQMX_ImageObjectConstants constants;
        // World, then view, then projection (row vectors; D3D_MatrixMultiply(A, B) is B x A).
        const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                   D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
        // Column after column: the shader reads its matrix column-major.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) constants.mWorldViewProj[c * 4 + r] = wvp.m[r][c];
        std::copy(std::begin(Color), std::end(Color), constants.cColor);
        for (int l = 1; l <= 2; ++l)
            constants.iMaskUsed[l - 1] = MaskTexture(l) || FBorrowedThisDraw[size_t(l)] ? 1 : 0;
        list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
        TGpuDescriptorHeap* heap = FTileViewHeap.get();
        list->SetDescriptorHeaps(1, &heap);
        list->IASetVertexBuffers(0, 1, &FObjectTriangleListVertexBuffer.VertexBuffer.VertexBufferView12);
        list->IASetIndexBuffer(&FObjectTriangleListVertexBuffer.IndexBuffer.IndexBufferView12);
        const int32_t tiles = int32_t(FImage_Textures.size());
        const uint32_t perTile = uint32_t(FImage_VertexListCount / std::max(tiles, 1));
        TGpuGpuDescriptorHandle view = FTileViewHeap->GetGPUDescriptorHandleForHeapStart();
        // The head's depth after the last object that may draw into the
        // head is read by nothing.
        TGpuDrawHints hints;
        hints.DepthUnread = !Kit.IntoRenderTarget() && Kit.DepthView().ptr && !Kit.LaterDrawsReadDepth();
        // The pass writes the tile times the colour, premultiplied: opaque
        // where the colour's alpha is 1, no mask cuts it and every texel is
        // (its clamped linear reads are means of the tiles' texels).
        hints.OpaqueSource =
            Color[3] == 1.0f && constants.iMaskUsed[0] == 0 && constants.iMaskUsed[1] == 0 && tilesOpaqueNow();
        if (hints.OpaqueSource) FPassesDrawnOpaque.fetch_add(1, std::memory_order_relaxed);
        list->OMSetDrawHints(hints);
        for (int32_t n = 0; n < tiles; ++n) {
            list->SetGraphicsRootDescriptorTable(1, view);
            list->DrawIndexedInstanced(perTile, 1, uint32_t(n) * perTile, 0, 0);
            view.ptr += FTileViewIncrement * QMX_ImageObjectViewsPerTile;
        }
        list->OMSetDrawHints({});
    }
    return true;
}

TQMX_SelectionHighlightPulse QMX_SelectionHighlightPulse(bool ActuallySelected, bool LightHighlighted,
                                                         int64_t FrameBeginMS) {
    TQMX_SelectionHighlightPulse p;
    if (ActuallySelected) {
        p.Brightness = float((std::sin(double(FrameBeginMS) / 500.0) + 1.0) / 2.0);
        p.Second = p.Brightness;
        p.Factor = (p.Brightness + 1.0f) / 2.0f;
    } else {
        p.Brightness = 0.75f;
        p.Second = 0.25f;
        p.Factor = LightHighlighted ? 1.0f : 0.5f;
    }
    return p;
}

bool QMX_ProjectedPixelRect(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, const TD3DXMATRIX& WorldViewProj,
                            const TGpuViewport& Viewport, float Rect[4]) {
    const TD3DXMATRIX& m = WorldViewProj;
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (size_t i = 0; Vertices && i < Count; ++i) {
        const TQMX_3DMesh_Vertex_NTB& v = Vertices[i];
        const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
        // Behind the camera: no place on the screen.
        if (!(w > 1e-6f)) continue;
        const float x = (v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0]) / w;
        const float y = (v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1]) / w;
        const float px = Viewport.TopLeftX + (x + 1.0f) * 0.5f * Viewport.Width;
        const float py = Viewport.TopLeftY + (1.0f - y) * 0.5f * Viewport.Height;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    if (!(left <= right) || !(top <= bottom)) return false;
    Rect[0] = std::max(std::floor(left + 0.5f), Viewport.TopLeftX);
    Rect[1] = std::max(std::floor(top + 0.5f), Viewport.TopLeftY);
    Rect[2] = std::min(std::floor(right + 0.5f), Viewport.TopLeftX + Viewport.Width);
    Rect[3] = std::min(std::floor(bottom + 0.5f), Viewport.TopLeftY + Viewport.Height);
    return Rect[2] > Rect[0] && Rect[3] > Rect[1];
}

void TQMX_D3D_Image::drawSelectionHighlight(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    if (!R || !R->ObjectStatusShown()) return;
    TQMX_Renderer_Surface* target = R->ActualBackbuffer();
    if (!target || target->IsNil() || !target->Surface12) return;
    const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
    if (address < 0) return;
    const int32_t selection = R->ObjectSelection(address);
    if (selection <= 0 && R->PickActualAddress() != address) return;
    TGpuViewport head = Kit.Viewport();
    if (head.Width <= 0 || head.Height <= 0) {
        const TGpuResourceDesc& d = target->Surface12->GPUResource_Desc;
        head = TGpuViewport{0, 0, float(d.Width), float(d.Height), 0, 1};
    }
    float rect[4];
    if (FMesh.Triangles.empty() ||
        !QMX_ProjectedPixelRect(FMesh.Triangles.front().data(), FMesh.Triangles.size() * 3, WorldViewProj, head, rect))
        return;
    TQMX_D3D12_ShaderTechnique_UserObject* quad = R->D3D12_ShaderTechnique_Quad_UnTextured();
    TQMX_D3D12_Renderer_CommandManager* graphics = R->D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* rendererList = graphics ? graphics->Renderer_CommandList() : nullptr;
    TGpuGraphicsCommandList* list = rendererList ? rendererList->CommandList.get() : nullptr;
    if (!quad || !list || R->D3D12_VertexData_Quad().IsNil()) return;
    // Over the head's picture, never hidden: the quad pass neither tests nor
    // writes depth. While the mesh pass's binding of the head (with its depth
    // buffer) is current it stays, so the list's rendering of the head goes on.
    const bool keepTargets = Kit.TargetsBound();
    TQMX_Renderer_DepthStencilSurface* depth =
        keepTargets && Kit.DepthView().ptr ? R->DepthbufferOfHeadTarget(target) : nullptr;
    if (!quad->BeginUsage_IfValid(target, depth, nullptr, 0, true)) return;
    if (!keepTargets) list->OMSetRenderTargets(1, &target->RTVDescriptorHandle12, false, nullptr);
    if (quad->Activate_Pass(graphics, 0, 0)) {
        const TQMX_SelectionHighlightPulse pulse =
            QMX_SelectionHighlightPulse(selection == 2, false, R->Statistics().RenderTime_FrameBegin.load() / 1000);
        TQMX_Renderer_ConstantBuffer_Basics cb;
        cb.cColor[0] = cb.cColor[1] = cb.cColor[2] = pulse.Factor;
        cb.cColor[3] = 1.0f;
        cb.sViewport = head;
        list->SetGraphicsRoot32BitConstants(0, sizeof(cb) / 4, &cb, 0);
        const TGpuRect scissor{int32_t(head.TopLeftX), int32_t(head.TopLeftY), int32_t(head.TopLeftX + head.Width),
                               int32_t(head.TopLeftY + head.Height)};
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
        list->IASetVertexBuffers(0, 1, &R->D3D12_VertexData_Quad().VertexBufferView12);
        // Two pixels inside the covered rectangle, each edge its own quad.
        const float l = rect[0], t = rect[1], r = rect[2], b = rect[3];
        const float tw = std::min(2.0f, r - l), th = std::min(2.0f, b - t);
        const TGpuViewport edges[4] = {{l, t, r - l, th, 0, 1},
                                       {l, b - th, r - l, th, 0, 1},
                                       {l, t, tw, b - t, 0, 1},
                                       {r - tw, t, tw, b - t, 0, 1}};
        for (const TGpuViewport& edge : edges) {
            rendererList->SetViewport12(edge);
            list->DrawInstanced(uint32_t(R->D3D12_VertexData_Quad().nElements), 1, 0, 0);
        }
        rendererList->SetViewport12(head);
    }
    quad->EndUsage();
    // The next object sets its own pass again.
    if (keepTargets)
        Kit.StateChanged();
    else
        Kit.Unbind();
}
