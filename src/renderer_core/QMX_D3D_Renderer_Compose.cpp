// Back-buffer composition: the head's texture becomes the visible picture.
// A multisampled head is resolved, motion blur blends the new picture into
// the head's history, the freeze frame is captured, and one draw composes
// the head's picture into its rectangle of the frame's target with the
// black factor of a black head or the blend-out: the base effect file's
// composition technique (picture, text layer and freeze frame in one draw)
// once it draws, the textured quad until then. DrawViewPortRect draws a
// head's outline (the 2D technique's line strip, else four edge quads).

#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace zelgpu;

namespace {

constexpr uint32_t cComposeBasicsValues = sizeof(TQMX_Renderer_ConstantBuffer_Basics) / 4;

// Ends a technique's use when the scope ends.
struct TComposeTechniqueUse {
    TQMX_D3D12_ShaderTechnique_UserObject* T = nullptr;
    ~TComposeTechniqueUse() {
        if (T) T->EndUsage();
    }
};

bool sameViewport12(const TGpuViewport& A, const TGpuViewport& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

}  // namespace

HRESULT TQMX_D3D_Renderer::UpdateRenderTargetVertexBuffer() {
    const size_t i = size_t(std::max(0, FCurrentHead_Index));
    if (FViewPortHeadToBackbuffer.empty() || i >= FBackbuffer_RenderTargetData.size() ||
        !FBackbuffer_RenderTargetData[i] || i >= FViewPortHeadToBackbuffer.size())
        return E_UNEXPECTED;
    TBackbuffer_RenderTargetData& e = *FBackbuffer_RenderTargetData[i];
    const TQMX_Renderer_Viewport v = FViewPortHeadToBackbuffer[i];
    if (e.RenderTargetVertexBuffer.IsNotNil() && sameViewport12(e.RenderTargetViewport.Viewport12, v.Viewport12))
        return S_OK;
    e.RenderTargetVertexBuffer.SetToNil();
    e.RenderTargetViewport = v;
    const float w = v.Viewport12.Width, h = v.Viewport12.Height;
    const TQMX_Renderer_Viewport& texture = FViewPortBackBufferTexture.front();
    const float u0 = texture.Viewport12.Width > 0 ? float(ViewportOffsetPixels) / texture.Viewport12.Width : 0;
    const float v0 = texture.Viewport12.Height > 0 ? float(ViewportOffsetPixels) / texture.Viewport12.Height : 0;
    const float pos[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
    const float tex[4][2] = {{u0, v0}, {u0, 1 - v0}, {1, v0}, {1, 1 - v0}};
    for (int k = 0; k < 4; ++k) {
        TQMX_Renderer_Vertex2D& p = e.Vertexes[k];
        p = TQMX_Renderer_Vertex2D{};
        p.x = pos[k][0];
        p.y = pos[k][1];
        for (int pair = 0; pair < 3; ++pair) {
            p.uv[2 * pair] = tex[k][0];
            p.uv[2 * pair + 1] = tex[k][1];
        }
    }
    HRESULT hr = E_FAIL;
    try {
        hr = D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
            e.DebugName + QStringLiteral(".RenderTargetVertexBuffer"), &e.RenderTargetVertexBuffer,
            int32_t(sizeof e.Vertexes), int32_t(sizeof(TQMX_Renderer_Vertex2D)), e.Vertexes,
            GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, FD3D12_CommandManager_Copy, false, nullptr, false, 0, true);
    } catch (...) {
        hr = E_FAIL;
    }
    // A quad that could not be made is made again next frame.
    if (Failed(hr)) e.RenderTargetVertexBuffer.SetToNil();
    return hr;
}

HRESULT TQMX_D3D_Renderer::DrawBackbuffer_RenderTargetTexture() {
    const size_t i = size_t(std::max(0, FCurrentHead_Index));
    if (i >= FBackbuffer_RenderTargetData.size() || !FBackbuffer_RenderTargetData[i]) return E_UNEXPECTED;
    TBackbuffer_RenderTargetData& e = *FBackbuffer_RenderTargetData[i];
    // Stored once, when this composition ends: a reader on another thread
    // never sees a passing "not copied" while a copied head composes again.
    bool byCopy = false;
    const auto storeByCopy = qScopeGuard([&] { e.ComposedByCopy = byCopy; });
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics || !graphics->CommandList()) return E_UNEXPECTED;
    TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
    // Step 1.
    HRESULT result = UpdateRenderTargetVertexBuffer();
    if (Failed(result)) return result;
    if (e.RenderTargetSurface.IsNil()) return E_UNEXPECTED;
    // Step 2: DLSS is not available on this platform (no head enables it).
    // Step 3: a multisampled head is resolved into its plain target (when
    // the frame drew into it: GetActualBackbuffer).
    const int32_t technique = FBackbufferAATechniqueToUse.load();
    if (e.RenderTargetMultiSampleSurface.IsNotNil(true, false) && (technique < 0 || technique == baattuMSAA)) {
        result = D3D12_ResolveMSAASurface(list, &e.RenderTargetSurface, &e.RenderTargetMultiSampleSurface);
        Actual_Backbuffer = &e.RenderTargetSurface;
    }
    // Step 4: motion blur while the global device's blur factor is set (its
    // default is 0, no blur).
    const float blur =
        FGlobal_Status ? QMX_GlobalDeviceValues(*FGlobal_Status).DrawBackBufferTextureToBackBuffer_BlurFactor : 0.0f;
    if (blur != 0.0f && MakeBackbufferMotionBlurTarget(e)) {
        DrawTextureBlended(&e.MotionBlurSurface, blur, &e.RenderTargetTexture, false,
                           QStringLiteral("MotionBlur: ") + e.DebugName);
        e.UsedRenderTargetTexturePtr = &e.MotionBlurTexture;
        e.UsedRenderTargetSurfacePtr = &e.MotionBlurSurface;
    } else {
        e.UsedRenderTargetTexturePtr = &e.RenderTargetTexture;
        e.UsedRenderTargetSurfacePtr = &e.RenderTargetSurface;
    }
    TQMX_Renderer_Texture* used = e.UsedRenderTargetTexturePtr;
    if (!used || used->IsNil()) return result;
    // Step 5.1: the freeze frame.
    float freeze = 0;
    SceneHook_CaptureFreezeFrame(e, freeze);
    // Step 5.2: the black factor.
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
    const bool blackHead = preset && ActuallyUsingMultiheadMode() && preset->GetBlackHead(FCurrentHead_Index);
    const float blendOut = BlendOutAlpha_Shown();
    const float black = blackHead ? 1.0f : (blendOut > 0 ? blendOut : 0.0f);
    // Step 5.3: into the frame's target.
    Actual_Backbuffer = FScene_FrameSurface.IsNotNil() ? &FScene_FrameSurface : nullptr;
    if (!Actual_Backbuffer) return result;
    const HRESULT bound =
        SetRendertargetAndDepthStencilBuffer(Actual_Backbuffer, nullptr, QStringLiteral(">Screen<"), graphics);
    if (Failed(bound)) return bound;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV;
    const int32_t index = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index;
    if (!range || index < 0) return E_FAIL;
    // The composition technique once it draws, else the textured quad.
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_BackbufferRendertarget;
    const bool baseTechnique = t && FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering &&
                               uint32_t(index + 3) <= range->NumDescriptors() &&
                               t->BeginUsage_IfValid(Actual_Backbuffer, nullptr,
                                                     FD3D12_RootSignature_Backbuffer_RenderTarget_Rendering, 0, true);
    if (!baseTechnique) {
        t = FD3D12_ShaderTechnique_Quad_Blur;
        if (!t || uint32_t(index + 1) > range->NumDescriptors()) return E_FAIL;
        if (!t->BeginUsage_IfValid(Actual_Backbuffer, nullptr, nullptr, 0, true)) return QMX_E_TECHNIQUE_NOT_READY;
    }
    const int32_t descriptors = baseTechnique ? 3 : 1;
    const bool layer2 = FDraw_RenderTargetTextureLayer2 && FBackbuffer_RenderTargetTextureLayer2.IsNotNil();
    TComposeTechniqueUse use{t};
    bool wholeTarget = false;
    byCopy = baseTechnique && ComposeByCopyGivesTheSamePicture(e, *used, freeze, black, layer2, &wholeTarget);
    // A copy over the whole target writes every pixel of it: the frame's
    // clear would not be seen. A copy into the head's rectangle leaves that
    // rectangle out of the clear still to come; a draw into it leaves the
    // rest of the target cleared.
    if (byCopy && wholeTarget) {
        FFrameClearPending = false;
        FFrameCopiedRects.clear();
    } else if (byCopy) {
        const TGpuViewport& v = e.RenderTargetViewport.Viewport12;
        if (FFrameClearPending)
            FFrameCopiedRects.push_back(TGpuRect{int32_t(v.TopLeftX), int32_t(v.TopLeftY),
                                                 int32_t(v.TopLeftX + v.Width), int32_t(v.TopLeftY + v.Height)});
    } else if (Actual_Backbuffer->Surface12) {
        FrameTargetClearIfPending(list->CommandList.get(), Actual_Backbuffer->Surface12->GPUResource.get(),
                                  Actual_Backbuffer->Surface12->GPUResource_State);
    }
    if (byCopy) {
        // The composition would give the picture's colours unchanged: the
        // picture is copied into the head's rectangle instead of drawn (on a
        // software rasteriser a head's draw costs as much as its scene). The
        // frame's target then holds the picture's alpha, which nothing shows
        // or reads (an opaque presentation, an opaque read-back). The target
        // stays bound in the head's viewport for what is drawn over the
        // composition.
        list->CommandList->RSSetScissorRects(1, &FD3D12_ScissorRect);
        TQMX_Renderer_D3D12_Resource* frame = Actual_Backbuffer->Surface12.get();
        D3D12_ResourceBarrier(list, used->Texture12.get(), 0, GPU_RESOURCE_STATE_COPY_SOURCE);
        D3D12_ResourceBarrier(list, frame, 0, GPU_RESOURCE_STATE_COPY_DEST);
        if (wholeTarget) {
            list->CommandList->CopyResource(frame->GPUResource.get(), used->Texture12->GPUResource.get());
        } else {
            TGpuTextureCopyLocation to, from;
            to.pResource = frame->GPUResource.get();
            from.pResource = used->Texture12->GPUResource.get();
            const TGpuViewport& v = e.RenderTargetViewport.Viewport12;
            list->CommandList->CopyTextureRegion(&to, uint32_t(v.TopLeftX), uint32_t(v.TopLeftY), 0, &from, nullptr);
        }
        D3D12_ResourceBarrier(list, frame, 0, GPU_RESOURCE_STATE_RENDER_TARGET);
        // After the last head what the copies left is cleared, before
        // anything is drawn over the composition (the outline).
        if (!wholeTarget && FCurrentViewportNr >= std::max(1, FUsed_Viewports) - 1)
            FrameTargetClearIfPending(list->CommandList.get(), frame->GPUResource.get(), frame->GPUResource_State);
        D3D12_ResourceBarrier(list, used->Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        e.RenderTargetViewport.SetViewport12(*list);
        t->EndUsage();
        use.T = nullptr;
        OpenVR_DrawEyeImage(e, black, used);
        return result;
    }
    if (!t->Activate_Pass(graphics, 0, 0)) return QMX_E_TECHNIQUE_NOT_READY;
    list->CommandList->RSSetScissorRects(1, &FD3D12_ScissorRect);
    D3D12_ResourceBarrier(list, used->Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    range->CopyDescriptorHandle(uint32_t(index), &used->SRVData.SRVDescriptorHandle12, false);
    if (baseTechnique) {
        // The text layer (when something was drawn into it this frame) and
        // the freeze frame follow the picture. The freeze screen is composed
        // over the whole frame (freeze factor 0 here). An unused slot
        // repeats the picture: with a null view in this array the software
        // driver read every slot of it as empty.
        const TGpuCpuDescriptorHandle* picture = &used->SRVData.SRVDescriptorHandle12;
        if (layer2)
            D3D12_ResourceBarrier(list, FBackbuffer_RenderTargetTextureLayer2.Texture12.get(), 0,
                                  GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        range->CopyDescriptorHandle(
            uint32_t(index + 1),
            layer2 ? &FBackbuffer_RenderTargetTextureLayer2.SRVData.SRVDescriptorHandle12 : picture, false);
        range->CopyDescriptorHandle(uint32_t(index + 2), picture, false);
    }
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index = index + descriptors;
    TGpuDescriptorHeap* heap = range->Heap().get();
    list->CommandList->SetDescriptorHeaps(1, &heap);
    list->CommandList->SetGraphicsRootDescriptorTable(1, range->DescriptorHandleGPU(index));
    {
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        TQMX_Renderer_ConstantBuffer_Basics& cb = FD3D12_ConstantBuffer_Basics;
        cb.iTexIndex = 0;
        cb.bFlipImage = 0;
        cb.iMode = baseTechnique && layer2 ? 1 : 0;
        cb.sViewport = e.RenderTargetViewport.Viewport12;
        if (baseTechnique) {
            // Freeze factor in red, 1 - black factor in alpha; iMode: the
            // text layer is laid over.
            cb.cColor[0] = freeze;
            cb.cColor[1] = 0;
            cb.cColor[2] = 0;
            cb.cColor[3] = 1 - black;
        } else {
            // The textured quad weights the picture: black darkens it.
            for (int k = 0; k < 3; ++k) cb.cColor[k] = 1 - black;
            cb.cColor[3] = 1;
        }
        list->CommandList->SetGraphicsRoot32BitConstants(0, cComposeBasicsValues, &cb, 0);
    }
    e.RenderTargetViewport.SetViewport12(*list);
    list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    // The composition's quad is in pixels of the head's rectangle; the
    // textured quad's in clip space.
    const TQMX_Renderer_VertexBuffer& quad = baseTechnique ? e.RenderTargetVertexBuffer : FD3D12_VertexData_Quad;
    list->CommandList->IASetVertexBuffers(0, 1, &quad.VertexBufferView12);
    list->CommandList->DrawInstanced(uint32_t(quad.nElements), 1, 0, 0);
    if (!baseTechnique && freeze > 0) SceneHook_DrawFreezeFrame(e, freeze);
    // Step 5.4: OpenVR's eye image, drawn once the composition's technique
    // is free again (the eye image draws with the blur technique).
    t->EndUsage();
    use.T = nullptr;
    OpenVR_DrawEyeImage(e, black, used);
    return result;
}

std::vector<TGpuRect> QMX_RectsOutside(const TGpuRect& Whole, const std::vector<TGpuRect>& Covered) {
    // Rows between the covered rectangles' top and bottom edges; in each,
    // the spans of the row that no rectangle crossing it covers.
    std::vector<int32_t> edges{Whole.top, Whole.bottom};
    for (const TGpuRect& c : Covered)
        for (const int32_t y : {c.top, c.bottom})
            if (y > Whole.top && y < Whole.bottom) edges.push_back(y);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<TGpuRect> rest;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const int32_t top = edges[i], bottom = edges[i + 1];
        std::vector<std::pair<int32_t, int32_t>> spans;
        for (const TGpuRect& c : Covered)
            if (c.top <= top && c.bottom >= bottom && c.left < c.right)
                spans.emplace_back(std::max(c.left, Whole.left), std::min(c.right, Whole.right));
        std::sort(spans.begin(), spans.end());
        int32_t x = Whole.left;
        for (const auto& [left, right] : spans) {
            if (left >= right) continue;
            if (left > x) rest.push_back(TGpuRect{x, top, left, bottom});
            x = std::max(x, right);
        }
        if (x < Whole.right) rest.push_back(TGpuRect{x, top, Whole.right, bottom});
    }
    return rest;
}

bool TQMX_D3D_Renderer::ComposeByCopyGivesTheSamePicture(const TBackbuffer_RenderTargetData& Entry,
                                                         const TQMX_Renderer_Texture& Picture, float FreezeFactor,
                                                         float BlackFactor, bool Layer2, bool* WholeTarget) const {
    if (WholeTarget) *WholeTarget = false;
    // Nothing crosses, darkens or overlays the picture.
    if (FreezeFactor != 0 || BlackFactor != 0 || Layer2) return false;
    // The frame's freeze screen captures and blends the frame by its alpha.
    if (FFreezeScreenRequested.load() || FFreezeScreenInProgress.load()) return false;
    if (FZEL_OpenVR_Manager && FZEL_OpenVR_Manager->Active()) return false;
    // The window shows the target opaque; offscreen frames are read back
    // opaque.
    if (FDXGI_SwapChain && (!FDXGI_SwapChain->PresentsOpaque() || !FDXGI_SwapChain->BuffersTakeCopies())) return false;
    if (ViewportOffsetPixels != 0 || !Actual_Backbuffer || !Actual_Backbuffer->Surface12 || !Picture.Texture12)
        return false;
    const TGpuResourcePtr& target = Actual_Backbuffer->Surface12->GPUResource;
    const TGpuResourcePtr& source = Picture.Texture12->GPUResource;
    if (!target || !source || target == source) return false;
    // The head's rectangle holds the picture texel for pixel: as large as
    // the picture, on whole pixels, inside the target (the whole target,
    // or one head of a preset beside others).
    const TGpuResourceDesc t = target->GetDesc(), p = source->GetDesc();
    const TGpuViewport& v = Entry.RenderTargetViewport.Viewport12;
    if (t.Format != p.Format || p.SampleDesc.Count > 1 || p.MipLevels > 1 || t.MipLevels > 1 ||
        p.DepthOrArraySize > 1 || t.DepthOrArraySize > 1)
        return false;
    if (v.Width != float(p.Width) || v.Height != float(p.Height) || v.TopLeftX < 0 || v.TopLeftY < 0 ||
        v.TopLeftX != std::floor(v.TopLeftX) || v.TopLeftY != std::floor(v.TopLeftY) ||
        double(v.TopLeftX) + double(p.Width) > double(t.Width) || double(v.TopLeftY) + p.Height > double(t.Height))
        return false;
    if (WholeTarget) *WholeTarget = v.TopLeftX == 0 && v.TopLeftY == 0 && t.Width == p.Width && t.Height == p.Height;
    return true;
}

HRESULT TQMX_D3D_Renderer::DrawTextureBlended(TQMX_Renderer_Surface* Dest, float Factor, TQMX_Renderer_Texture* Source,
                                              bool Clear, const QString& InfoString) {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!FD3D12_Device || FRenderAPI != rAPI_Direct3D12 || !graphics || !graphics->CommandList()) return E_FAIL;
    if (!Dest || Dest->IsNil() || !Source || Source->IsNil()) return E_FAIL;
    if (Clear) ClearRendertargetAndDepthStencilBuffer(Dest, graphics, nullptr, nullptr, 1.0f, nullptr);
    const HRESULT bound = SetRendertargetAndDepthStencilBuffer(Dest, nullptr, InfoString, graphics);
    if (Failed(bound)) return bound;
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Quad_Blur;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV;
    const int32_t index = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index;
    if (!t || !range || index < 0 || uint32_t(index) >= range->NumDescriptors()) return bound;
    if (!t->BeginUsage_IfValid(Dest, nullptr, nullptr, 0, true)) return bound;
    TComposeTechniqueUse use{t};
    if (!t->Activate_Pass(graphics, 0, 0)) return E_ABORT;
    TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
    D3D12_ResourceBarrier(list, Source->Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    range->CopyDescriptorHandle(uint32_t(index), &Source->SRVData.SRVDescriptorHandle12, false);
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index = index + 1;
    TGpuDescriptorHeap* heap = range->Heap().get();
    list->CommandList->SetDescriptorHeaps(1, &heap);
    list->CommandList->SetGraphicsRootDescriptorTable(1, range->DescriptorHandleGPU(index));
    const TGpuResourceDesc desc = Dest->Surface12->GPUResource_Desc;
    const TGpuViewport viewport{0, 0, float(desc.Width), float(desc.Height), 0, 1};
    // The blur technique blends the picture by the output merger's blend
    // factor g = 1 - Factor over what the target holds (weighted 1 - g):
    // the motion blur's history, or the cleared target. The shader's own
    // weight stays 1, so that the picture is weighted once.
    const float g = 1 - Factor;
    const float blendFactor[4] = {g, g, g, g};
    {
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        TQMX_Renderer_ConstantBuffer_Basics& cb = FD3D12_ConstantBuffer_Basics;
        for (float& c : cb.cColor) c = 1;
        cb.iTexIndex = 0;
        cb.bFlipImage = 0;
        cb.sViewport = viewport;
        list->CommandList->SetGraphicsRoot32BitConstants(0, cComposeBasicsValues, &cb, 0);
    }
    list->CommandList->OMSetBlendFactor(blendFactor);
    list->CommandList->RSSetScissorRects(1, &FD3D12_ScissorRect);
    list->SetViewport12(viewport);
    list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    list->CommandList->IASetVertexBuffers(0, 1, &FD3D12_VertexData_Quad.VertexBufferView12);
    list->CommandList->DrawInstanced(uint32_t(FD3D12_VertexData_Quad.nElements), 1, 0, 0);
    // Later draws of the technique on this list replace their target again.
    list->CommandList->OMSetBlendFactor(nullptr);
    return S_OK;
}

void TQMX_D3D_Renderer::DrawViewPortRect(float WhiteFactor, float AlphaFactor) {
    const int32_t i = FCurrentViewport_Index;
    if (i < 0 || size_t(i) >= FViewPortRectVertexes.size() || FRenderAPI != rAPI_Direct3D12) return;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics || !graphics->CommandList()) return;
    TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
    auto* target = static_cast<TQMX_Renderer_Surface*>(list->ActiveRenderTargets[0]);
    auto* depth = static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface);
    if (!target) return;
    const TGpuViewport active = list->LastSetViewport12;
    const float color[4] = {WhiteFactor, WhiteFactor, WhiteFactor, AlphaFactor};
    const auto setConstants = [&] {
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        TQMX_Renderer_ConstantBuffer_Basics& cb = FD3D12_ConstantBuffer_Basics;
        cb.sViewport = active;
        std::copy(std::begin(color), std::end(color), cb.cColor);
        list->CommandList->SetGraphicsRoot32BitConstants(0, cComposeBasicsValues, &cb, 0);
    };
    // The 2D technique draws the head's five outline vertices as a line
    // strip (in pixels of the active viewport).
    TQMX_D3D12_ShaderTechnique_UserObject* line = FBaseTechnique_2D.get();
    const TQMX_Renderer_VertexBuffer& outlines = FD3D12_VertexData_ViewPortRectVertexes;
    if (line && outlines.IsNotNil() && outlines.nElements >= (i + 1) * 5 &&
        line->BeginUsage_IfValid(target, depth, nullptr, 0, true)) {
        TComposeTechniqueUse use{line};
        if (!line->Activate_Pass(graphics, 0, 0)) return;
        setConstants();
        list->CommandList->RSSetScissorRects(1, &FD3D12_ScissorRect);
        list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::LineStrip);
        list->CommandList->IASetVertexBuffers(0, 1, &outlines.VertexBufferView12);
        list->CommandList->DrawInstanced(5, 1, uint32_t(i * 5), 0);
        return;
    }
    // Until then the untextured quad fills the four one-pixel edges of the
    // outline inside the active viewport.
    const std::array<TQMX_Renderer_Vertex2D, 5>& outline = FViewPortRectVertexes[size_t(i)];
    drawOutlineEdges(active.TopLeftX + outline[1].x - 0.5f, active.TopLeftY + outline[1].y - 0.5f,
                     active.TopLeftX + outline[3].x + 0.5f, active.TopLeftY + outline[3].y + 0.5f, color);
}

void TQMX_D3D_Renderer::DrawBackBufferRect() {
    if (FRenderAPI != rAPI_Direct3D12) return;
    const TQMX_ViewportRect& r = FBackBufferViewportRect;
    const float white[4] = {1, 1, 1, 1};
    drawOutlineEdges(float(r.Left), float(r.Top), float(r.Right), float(r.Bottom), white);
}

void TQMX_D3D_Renderer::drawOutlineEdges(float Left, float Top, float Right, float Bottom, const float (&Color)[4]) {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics || !graphics->CommandList() || Right - Left < 1 || Bottom - Top < 1) return;
    TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
    auto* target = static_cast<TQMX_Renderer_Surface*>(list->ActiveRenderTargets[0]);
    auto* depth = static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface);
    if (!target) return;
    const TGpuViewport active = list->LastSetViewport12;
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Quad_UnTextured;
    if (!t || !t->BeginUsage_IfValid(target, depth, nullptr, 0, true)) return;
    TComposeTechniqueUse use{t};
    if (!t->Activate_Pass(graphics, 0, 0)) return;
    {
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        TQMX_Renderer_ConstantBuffer_Basics& cb = FD3D12_ConstantBuffer_Basics;
        cb.sViewport = active;
        std::copy(std::begin(Color), std::end(Color), cb.cColor);
        list->CommandList->SetGraphicsRoot32BitConstants(0, cComposeBasicsValues, &cb, 0);
    }
    const float left = Left, top = Top, right = Right, bottom = Bottom;
    const TGpuViewport edges[4] = {{left, top, right - left, 1, 0, 1},
                                   {left, bottom - 1, right - left, 1, 0, 1},
                                   {left, top, 1, bottom - top, 0, 1},
                                   {right - 1, top, 1, bottom - top, 0, 1}};
    list->CommandList->RSSetScissorRects(1, &FD3D12_ScissorRect);
    list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    list->CommandList->IASetVertexBuffers(0, 1, &FD3D12_VertexData_Quad.VertexBufferView12);
    for (const TGpuViewport& edge : edges) {
        list->SetViewport12(edge);
        list->CommandList->DrawInstanced(uint32_t(FD3D12_VertexData_Quad.nElements), 1, 0, 0);
    }
    list->SetViewport12(active);
}

// ---------------------------------------------------------------------------
// Where the freeze screen joins the composition.

void TQMX_D3D_Renderer::SceneHook_CaptureFreezeFrame(TBackbuffer_RenderTargetData& Entry, float& FreezeFactor) {
    // Copies the head's picture into its freeze texture when a freeze is
    // requested and sets FreezeFactor (1 while captured, the fading factor
    // while the freeze ends); connected with the freeze screen.
    (void)Entry;
    (void)FreezeFactor;
}

void TQMX_D3D_Renderer::SceneHook_DrawFreezeFrame(TBackbuffer_RenderTargetData& Entry, float FreezeFactor) {
    // Draws the head's freeze frame over the composed picture with
    // FreezeFactor (the built-in composition has no freeze input);
    // connected with the freeze screen.
    (void)Entry;
    (void)FreezeFactor;
}
