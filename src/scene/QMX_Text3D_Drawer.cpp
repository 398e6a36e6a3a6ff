/*
 * Moves the placed letters' triangles into clip space on the CPU and records them as one draw on
 * the target's command list. Draw takes the vertices from ClipTriangles, makes or reuses the root
 * signature and pipelines in FObjects, fills a new upload buffer, then records state, constants
 * and the draw. The cached objects fit one device and one target format, and a change of either
 * discards them all. Release with a renderer hands them to its deferred releaser.
 */
#include "scene/QMX_Text3D_Drawer.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"
#include "renderer_foundation/shaders/Quad_UnTextured_PS.spv.h"
#include "renderer_foundation/shaders/Quad_VS.spv.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace zelgpu;

// Device and Format say what the objects were made for, and Draw compares both before it reuses
// anything. Device is a plain pointer and is not owned.
struct TQMX_Text3D_Drawer::TObjects {
    TGpuDevice* Device = nullptr;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuRootSignaturePtr RootSignature;
    TGpuPipelineStatePtr Pipeline;
    // By blend state (the set-parameters blends of text objects).
    std::map<std::vector<int32_t>, TGpuPipelineStatePtr> Blended;
    // The buffer of the latest draw, kept here until the next draw or Release passes it on.
    TGpuResourcePtr Vertices;
};

namespace {

// Two blends that differ in a field listed here get pipelines of their own. A field left out of
// the key would let them share whichever pipeline was made first.
std::vector<int32_t> text3DBlendKey(const TGpuRenderTargetBlendDesc& B) {
    return {
        B.BlendEnable ? 1 : 0,    int32_t(B.SrcBlend),       int32_t(B.DestBlend),    int32_t(B.BlendOp),
        int32_t(B.SrcBlendAlpha), int32_t(B.DestBlendAlpha), int32_t(B.BlendOpAlpha), int32_t(B.RenderTargetWriteMask)};
}

// The quad pipeline's layout and shaders with another blend.
HRESULT text3DBlendedPipeline(TGpuDevice* Device, TGpuRootSignature* RootSignature, TGpuFormat Format,
                              const TGpuRenderTargetBlendDesc& Blend, TGpuPipelineStatePtr& Pipeline) {
    // Three floats and two floats, matching the five per corner that ClipTriangles writes and the
    // 20-byte stride in Draw.
    const TGpuInputElementDesc elements[2] = {{"POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT},
                                              {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT}};
    TGpuGraphicsPipelineStateDesc p;
    p.pRootSignature = RootSignature;
    p.VS = QuadShaderCode(QMX_SPV_Quad_VS);
    p.PS = QuadShaderCode(QMX_SPV_Quad_UnTextured_PS);
    p.InputLayout = TGpuInputLayoutDesc{elements, 2};
    p.NumRenderTargets = 1;
    p.RTVFormats[0] = Format;
    p.BlendState[0] = Blend;
    return Device->CreateGraphicsPipelineState(p, Pipeline);
}

}  // namespace

TQMX_Text3D_Drawer::TQMX_Text3D_Drawer() = default;
TQMX_Text3D_Drawer::~TQMX_Text3D_Drawer() { Release(nullptr); }

void TQMX_Text3D_Drawer::Release(TQMX_D3D_Renderer* Renderer) {
    if (!FObjects) return;
    // Without a renderer, as from the destructor, the reset below just drops the references. If a
    // recorded draw may still be running, call Release with the renderer first.
    if (Renderer) {
        Renderer->ReleaseAndNil_Interface(FObjects->Vertices);
        Renderer->ReleaseAndNil_Interface(FObjects->Pipeline);
        for (auto& [key, pipeline] : FObjects->Blended)
            if (pipeline) Renderer->ReleaseAndNil_Interface(pipeline);
        Renderer->ReleaseAndNil_Interface(FObjects->RootSignature);
    }
    FObjects.reset();
}

// Gives five floats per corner: clip x and y, a fixed depth of 0.5 and two zero texture
// coordinates that fill the vertex layout. Mapping a QVector3D already divides by w, so
// perspective is in x and y and no w is passed on.
std::vector<float> TQMX_Text3D_Drawer::ClipTriangles(TQMX_SurfaceFont& Font,
                                                     const std::vector<TQMX_Text3D_Placement>& Placements,
                                                     const QMatrix4x4& ObjectToClip) {
    const std::vector<TQMX_3DMesh_Vertex_NTB>& vertices = Font.Letters3DVertices();
    const std::vector<uint32_t>& indices = Font.Letters3DIndices();
    std::vector<float> out;
    for (const TQMX_Text3D_Placement& p : Placements) {
        // Summed in 64 bits: in 32 bits a base of 4294967290 plus 12 would wrap to 6 and pass the
        // range check.
        const uint64_t end = uint64_t(p.BaseIndexLocation) + p.NumIndexes;
        if (end > indices.size()) continue;
        for (uint64_t i = p.BaseIndexLocation; i < end; ++i) {
            const uint32_t index = indices[size_t(i)];
            if (index >= vertices.size()) continue;
            const TQMX_3DMesh_Vertex_NTB& v = vertices[index];
            const QVector3D object(v.x * p.ScaleXY + p.X, v.y * p.ScaleXY + p.Y, v.z * p.ScaleZ);
            const QVector3D clip = ObjectToClip.map(object);
            out.insert(out.end(), {clip.x(), clip.y(), 0.5f, 0.0f, 0.0f});
        }
    }
    return out;
}

HRESULT TQMX_Text3D_Drawer::Draw(TQMX_D3D_Renderer& Renderer, const TQMX_Renderer_TextTarget& Target,
                                 TQMX_SurfaceFont& Font, const std::vector<TQMX_Text3D_Placement>& Placements,
                                 const QMatrix4x4& ObjectToClip, const float Color[4],
                                 const TGpuRenderTargetBlendDesc* Blend) {
    TGpuDevice* device = Renderer.D3D12_Device().get();
    if (!device || !Target.List || Target.Format == GPU_FORMAT_UNKNOWN) return E_FAIL;
    const std::vector<float> triangles = ClipTriangles(Font, Placements, ObjectToClip);
    // Leaves before any GPU object is made, as a buffer of zero bytes is of no use.
    if (triangles.empty()) return S_FALSE;
    if (!FObjects || FObjects->Device != device || FObjects->Format != Target.Format) {
        Release(&Renderer);
        FObjects = std::make_unique<TObjects>();
        FObjects->Device = device;
        FObjects->Format = Target.Format;
        HRESULT hr = CreateQuadRootSignature(device, FObjects->RootSignature);
        if (Succeeded(hr))
            hr = CreateQuadPipeline(device, FObjects->RootSignature.get(), Target.Format,
                                    QuadShaderCode(QMX_SPV_Quad_UnTextured_PS), FObjects->Pipeline);
        // Drops the half-built set, so the next call starts again instead of finding a matching
        // device and format without a pipeline.
        if (Failed(hr)) {
            FObjects.reset();
            return hr;
        }
    }
    TGpuPipelineState* pipeline = FObjects->Pipeline.get();
    if (Blend) {
        // A new key gets an empty entry, and the reference lets the creation below fill the map
        // directly.
        TGpuPipelineStatePtr& blended = FObjects->Blended[text3DBlendKey(*Blend)];
        if (!blended) {
            const HRESULT hr =
                text3DBlendedPipeline(device, FObjects->RootSignature.get(), Target.Format, *Blend, blended);
            if (Failed(hr)) {
                // The entry stays in the map but empty, so the next draw with this blend tries
                // again.
                blended.reset();
                return hr;
            }
        }
        pipeline = blended.get();
    }
    // A buffer per draw; the one before goes to the deferred releaser, so
    // the GPU never reads a buffer being refilled.
    Renderer.ReleaseAndNil_Interface(FObjects->Vertices);
    // One triangle is 15 floats, so 60 bytes.
    const uint32_t bytes = uint32_t(triangles.size() * sizeof(float));
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    HRESULT hr = device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(bytes),
                                                 GPU_RESOURCE_STATE_GENERIC_READ, nullptr, FObjects->Vertices);
    if (Failed(hr)) return hr;
    void* mapped = nullptr;
    hr = FObjects->Vertices->Map(0, nullptr, &mapped);
    // A successful Map that gives no pointer also counts as a failure, since the copy would write
    // through null.
    if (Failed(hr) || !mapped) return Failed(hr) ? hr : E_FAIL;
    std::memcpy(mapped, triangles.data(), bytes);
    FObjects->Vertices->Unmap(0, nullptr);
    FObjects->Vertices->SetName("Text3D.Vertices");

    // The list is first touched here, so the error returns above leave it unchanged.
    TGpuGraphicsCommandList* list = Target.List;
    // No depth target is bound: letters cover what is there and each other in the order of
    // Placements.
    list->OMSetRenderTargets(1, &Target.View, false, nullptr);
    const TGpuViewport& vp = Target.Viewport;
    list->RSSetViewports(1, &vp);
    // Fractions are cut off: a left edge of 10.5 with a width of 100.25 gives 10 to 110.
    const TGpuRect scissor{int32_t(vp.TopLeftX), int32_t(vp.TopLeftY), int32_t(vp.TopLeftX + vp.Width),
                           int32_t(vp.TopLeftY + vp.Height)};
    list->RSSetScissorRects(1, &scissor);
    list->SetPipelineState(pipeline);
    list->SetGraphicsRootSignature(FObjects->RootSignature.get());
    TQMX_QuadConstants constants;
    // With Blend, a colour of 1, 0.5, 0 and alpha 0.5 ends up as 0.5, 0.25, 0 and alpha 0.5.
    std::copy(Color, Color + 4, constants.cColor);
    // Premultiplied for the set-parameters blends (their default adds the
    // colour over what is there with one minus its alpha).
    if (Blend)
        for (int c = 0; c < 3; ++c) constants.cColor[c] *= Color[3];
    constants.sViewportRect[2] = vp.Width;
    constants.sViewportRect[3] = vp.Height;
    // The size is counted in 32-bit values, hence the division by 4.
    list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    const TGpuVertexBufferView view{FObjects->Vertices->GetGPUVirtualAddress(), bytes, 5 * sizeof(float)};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(uint32_t(triangles.size() / 5), 1, 0, 0);
    return S_OK;
}
