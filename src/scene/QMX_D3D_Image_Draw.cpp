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

#include <algorithm>

using namespace zelgpu;

namespace {

HRESULT makeImageObjectPipeline(TGpuDevice* Device, TGpuFormat Format, TGpuRootSignaturePtr& RootSignature,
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
    return Device->CreateGraphicsPipelineState(p, Pipeline);
}

}  // namespace

TQMX_ImageObjectDrawKit::~TQMX_ImageObjectDrawKit() { Release(FRenderer); }

void TQMX_ImageObjectDrawKit::Release(TQMX_D3D_Renderer* Renderer) {
    if (Renderer) {
        Renderer->ReleaseAndNil_Interface(FPipeline);
        Renderer->ReleaseAndNil_Interface(FRootSignature);
    }
    FPipeline.reset();
    FRootSignature.reset();
    FDevice = nullptr;
    FFormat = GPU_FORMAT_UNKNOWN;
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
    if (FRenderer != &R || FDevice != device || FFormat != format || !FPipeline) {
        Release(FRenderer ? FRenderer : &R);
        FRenderer = &R;
        const HRESULT hr = makeImageObjectPipeline(device, format, FRootSignature, FPipeline);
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
    }
    FList = list;
    FTarget = target->RTVDescriptorHandle12;
    FViewport = graphics->Renderer_CommandList()->LastSetViewport12;
    return true;
}

void TQMX_ImageObjectDrawKit::BindForDrawing() {
    if (FBound || !FList) return;
    FList->OMSetRenderTargets(1, &FTarget, false, nullptr);
    FList->SetPipelineState(FPipeline.get());
    FList->SetGraphicsRootSignature(FRootSignature.get());
    FList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    FBound = true;
}

bool TQMX_D3D_Image::PrepareDrawing() {
    // Ready when loaded with its GPU set, its tiles and its mesh; a text
    // object with its font.
    const bool ready = FLayoutType == mrvltText
                           ? FObjectLoaded.load() && FD3D12_Ready.load() && FQMXFont != nullptr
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
