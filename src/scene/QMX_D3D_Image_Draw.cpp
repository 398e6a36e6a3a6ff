// The image object's per-frame preparation and its draw into a head: the
// head's world-view-projection as root constants, the mesh of each tile with
// the tile's view, alpha-blended over what the head holds.
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "renderer/foundation/QMX_Renderer_QuadPipeline.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/shaders/ImageObject_PS.spv.h"
#include "scene/shaders/ImageObject_VS.spv.h"
#include "scene/shaders/Model3D_PS.spv.h"
#include "scene/shaders/Model3D_VS.spv.h"

#include <algorithm>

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

HRESULT makeImageObjectPipeline(TGpuDevice* Device, TGpuFormat Format, TGpuFormat DepthFormat,
                                const TGpuSampleDesc& Samples, TGpuRootSignaturePtr& RootSignature,
                                TGpuPipelineStatePtr& Pipeline) {
    HRESULT hr = CreateConstantsAndTextureRootSignature(Device, sizeof(TQMX_ImageObjectConstants) / 4,
                                                        TGpuStaticSamplerDesc{}, RootSignature);
    if (Failed(hr)) return hr;
    // Position and the tile's texture coordinate of the 76-byte vertex.
    const TGpuInputElementDesc elements[2] = {{"POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT, 0, 0},
                                              {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT, 0, 48}};
    TGpuGraphicsPipelineStateDesc p;
    p.pRootSignature = RootSignature.get();
    p.VS = TGpuShaderBytecode{QMX_SPV_ImageObject_VS, sizeof(QMX_SPV_ImageObject_VS)};
    p.PS = TGpuShaderBytecode{QMX_SPV_ImageObject_PS, sizeof(QMX_SPV_ImageObject_PS)};
    p.InputLayout = TGpuInputLayoutDesc{elements, 2};
    p.NumRenderTargets = 1;
    p.RTVFormats[0] = Format;
    TGpuRenderTargetBlendDesc& b = p.BlendState[0];
    b.BlendEnable = true;
    b.SrcBlend = TGpuBlend::SrcAlpha;
    b.DestBlend = TGpuBlend::InvSrcAlpha;
    b.SrcBlendAlpha = TGpuBlend::One;
    b.DestBlendAlpha = TGpuBlend::InvSrcAlpha;
    setHeadDepth(p, DepthFormat, Samples);
    return Device->CreateGraphicsPipelineState(p, Pipeline);
}

}  // namespace

TQMX_ImageObjectDrawKit::~TQMX_ImageObjectDrawKit() { Release(FRenderer); }

void TQMX_ImageObjectDrawKit::Release(TQMX_D3D_Renderer* Renderer) {
    if (Renderer) {
        Renderer->ReleaseAndNil_Interface(FPipeline);
        Renderer->ReleaseAndNil_Interface(FRootSignature);
        Renderer->ReleaseAndNil_Interface(FModelPipeline);
        Renderer->ReleaseAndNil_Interface(FModelRootSignature);
    }
    FPipeline.reset();
    FRootSignature.reset();
    FModelPipeline.reset();
    FModelRootSignature.reset();
    FDevice = nullptr;
    FFormat = GPU_FORMAT_UNKNOWN;
    FDepthFormat = GPU_FORMAT_UNKNOWN;
    FList = nullptr;
}

bool TQMX_ImageObjectDrawKit::BeginHead(TQMX_D3D_Renderer& R) {
    FList = nullptr;
    FBound = false;
    DrawCount = 0;
    TGpuDevice* device = R.FD3D12_Device.get();
    TQMX_D3D12_Renderer_CommandManager* graphics = R.FD3D12_CommandManager_Graphics;
    TQMX_Renderer_Surface* target = R.Actual_Backbuffer;
    if (!device || !graphics || !target || target->IsNil() || !graphics->Renderer_CommandList()) return false;
    TGpuGraphicsCommandList* list = graphics->Renderer_CommandList()->CommandList.get();
    if (!list) return false;
    const TGpuFormat format = target->Surface12->GPUResource_Desc.Format;
    const TGpuSampleDesc samples = target->Surface12->GPUResource_Desc.SampleDesc;
    // The depth buffer of the head whose target is bound (none: the objects
    // draw in their order only).
    TQMX_Renderer_DepthStencilSurface* depth = R.DepthbufferOfHeadTarget(target);
    bool hasDepth = depth && depth->DepthSurface.Surface12;
    if (hasDepth) {
        const TGpuResourceDesc& d = depth->DepthSurface.Surface12->GPUResource_Desc;
        const TGpuResourceDesc& t = target->Surface12->GPUResource_Desc;
        hasDepth = d.Width == t.Width && d.Height == t.Height && d.SampleDesc.Count == t.SampleDesc.Count;
    }
    const TGpuFormat depthFormat =
        hasDepth ? depth->DepthSurface.Surface12->GPUResource_Desc.Format : GPU_FORMAT_UNKNOWN;
    if (FRenderer != &R || FDevice != device || FFormat != format || FDepthFormat != depthFormat ||
        FSamples.Count != samples.Count || !FPipeline) {
        Release(FRenderer ? FRenderer : &R);
        FRenderer = &R;
        const HRESULT hr = makeImageObjectPipeline(device, format, depthFormat, samples, FRootSignature, FPipeline);
        if (Failed(hr)) {
            if (!FFailureLogged)
                RendererLogOrHintText(
                    QStringLiteral("Image objects: pipeline not made (") + DXResultToString(hr) + QStringLiteral(")"),
                    true, false);
            FFailureLogged = true;
            FPipeline.reset();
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
    FViewport = graphics->Renderer_CommandList()->LastSetViewport12;
    return true;
}

void TQMX_ImageObjectDrawKit::BindForDrawing() {
    if (FBound || !FList) return;
    FList->OMSetRenderTargets(1, &FTarget, false, FDepth.ptr ? &FDepth : nullptr);
    FList->SetPipelineState(FPipeline.get());
    FList->SetGraphicsRootSignature(FRootSignature.get());
    FList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    FBound = true;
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

bool TQMX_D3D_Image::PrepareDrawing() {
    // Ready when loaded with its GPU set, its tiles and its mesh; a text
    // object with its font, a model object with its model and materials.
    const bool ready = FLayoutType == mrvltText ? FObjectLoaded.load() && FD3D12_Ready.load() && FQMXFont != nullptr
                       : FLayoutType == mrvlt3DModel
                           ? FObjectLoaded.load() && FD3D12_Ready.load() && F3DModel_Object &&
                                 F3DModel_Object->LoadedAndPrepared() && FModelTextureRange &&
                                 FModelMaterialColours.IsNotNil()
                           : FObjectLoaded.load() && FD3D12_Ready.load() && FVertexBuffer && FTileViewHeap &&
                                 !FImage_Textures.empty() && FImage_TriangleListCount > 0;
    FPreparedForDrawing.store(ready);
    return ready;
}

bool TQMX_D3D_Image::DrawInHead(TQMX_ImageObjectDrawKit& Kit, const TQMX_ObjectDrawer_PerHeadDrawData& Head,
                                const TD3DXMATRIX& World, float Alpha) {
    TGpuGraphicsCommandList* list = Kit.List();
    TQMX_D3D_Renderer* R = Kit.Renderer();
    if (!list || !R) return false;
    // The loader holds the object exclusively while it loads: skip it then.
    if (!Enter_ObjectAccessArea(0)) return false;
    bool drawn = false;
    if (FLayoutType == mrvltText) {
        if (PrepareDrawing()) {
            const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                       D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
            drawn = drawTextInHead(Kit, wvp, Alpha);
            if (drawn) ++Kit.DrawCount;
        }
    } else if (FLayoutType == mrvlt3DModel) {
        if (PrepareDrawing()) {
            const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                       D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
            drawn = draw3DModelInHead(Kit, wvp, Alpha);
            if (drawn) ++Kit.DrawCount;
        }
    } else if (PrepareDrawing() && FImage_Textures.size() == size_t(std::max(FImage_TexturesCount, 1))) {
        TQMX_D3D12_Renderer_CommandList* rendererList = R->FD3D12_CommandManager_Graphics->Renderer_CommandList();
        // The tiles leave the copy state at their first draw.
        if (!FTilesInShaderState) {
            for (auto& tile : FImage_Textures)
                if (tile && tile->Texture12)
                    R->D3D12_ResourceBarrier(rendererList, tile->Texture12.get(), tile->Texture12->GPUResource_State,
                                             GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            FTilesInShaderState = true;
        }
        Kit.BindForDrawing();
        TQMX_ImageObjectConstants constants;
        // World, then view, then projection (row vectors; D3D_MatrixMultiply(A, B) is B x A).
        const TD3DXMATRIX wvp = D3D_MatrixMultiply(Head.Actual_Camera_Projection_Matrix[0],
                                                   D3D_MatrixMultiply(Head.Actual_Camera_View_Matrix[0], World));
        // Column after column: the shader reads its matrix column-major.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) constants.mWorldViewProj[c * 4 + r] = wvp.m[r][c];
        constants.cColor[0] = constants.cColor[1] = constants.cColor[2] = 1.0f;
        constants.cColor[3] = std::clamp(Alpha, 0.0f, 1.0f);
        list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
        TGpuDescriptorHeap* heap = FTileViewHeap.get();
        list->SetDescriptorHeaps(1, &heap);
        list->IASetVertexBuffers(0, 1, &FVertexBufferView);
        const int32_t tiles = int32_t(FImage_Textures.size());
        const uint32_t perTile = uint32_t(FImage_VertexListCount / std::max(tiles, 1));
        TGpuGpuDescriptorHandle view = FTileViewHeap->GetGPUDescriptorHandleForHeapStart();
        for (int32_t n = 0; n < tiles; ++n) {
            list->SetGraphicsRootDescriptorTable(1, view);
            list->DrawInstanced(perTile, 1, uint32_t(n) * perTile, 0);
            view.ptr += FTileViewIncrement;
        }
        ++Kit.DrawCount;
        drawn = true;
    }
    Leave_ObjectAccessArea();
    return drawn;
}
