// Barriers, clears, immediate draws and multisample resolves of the renderer
// object.
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <cmath>

using namespace zelgpu;

// The before state passed in is ignored: the barrier starts from the state stored in the resource,
// so callers may pass 0, as the depth resolve does. A resource already in StateAfter returns
// S_FALSE with nothing recorded, unless Forced is set. The stored state changes when the barrier
// is recorded, not when the GPU runs it, so lists that touch the same resource have to be executed
// in the order they were recorded.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_ResourceBarrier(TQMX_D3D12_Renderer_CommandList* CommandList,
                                                            TQMX_Renderer_D3D12_Resource* Resource, TGpuResourceStates,
                                                            TGpuResourceStates StateAfter, bool Forced) {
    if (!CommandList || !CommandList->CommandList || !Resource || !Resource->GPUResource) return E_NOINTERFACE;
    if (!Forced && StateAfter == Resource->GPUResource_State) return S_FALSE;
    try {
        TGpuResourceTransitionBarrier b{Resource->GPUResource.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        Resource->GPUResource_State, StateAfter};
        CommandList->CommandList->ResourceBarrier(1, &b);
        // Updated only after the barrier call has returned, so an exception leaves the stored
        // state at its old value.
        Resource->GPUResource_State = StateAfter;
        Resource->GPUResource_State_Commandlist = CommandList;
        return S_OK;
    } catch (...) {
        RendererHintText(CommandList->DebugName_CmdList + QStringLiteral(".D3D12_ResourceBarrier(") +
                         Resource->DebugName_GPU + QStringLiteral(") exception: ") +
                         ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}

// Collects the transitions first and records them with one ResourceBarrier call. The before state
// comes from each resource; StateBefore only influences the error code. The first entry must be
// valid because it names the batch in the error text, while later entries that are null or already
// in StateAfter are skipped. With nothing left to change the result is still S_OK, where the
// single form returns S_FALSE.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_ResourceBarrier(TQMX_D3D12_Renderer_CommandList* CommandList,
                                                            int32_t NumResources,
                                                            TQMX_Renderer_D3D12_Resource* const* Resources,
                                                            size_t ArrayLength, TGpuResourceStates StateBefore,
                                                            TGpuResourceStates StateAfter) {
    if (!CommandList || !CommandList->CommandList || NumResources <= 0 || !Resources || ArrayLength == 0 ||
        !Resources[0] || !Resources[0]->GPUResource)
        return E_NOINTERFACE;
    // Declared outside the try block because the handler reports how many barriers were collected.
    std::vector<TGpuResourceTransitionBarrier> barriers;
    bool differed = false;
    try {
        // Never past the array, whatever the count says.
        const size_t n = std::min<size_t>(size_t(NumResources), ArrayLength);
        for (size_t i = 0; i < n; ++i) {
            TQMX_Renderer_D3D12_Resource* r = Resources[i];
            if (!r || !r->GPUResource || r->GPUResource_State == StateAfter) continue;
            if (r->GPUResource_State != StateBefore) differed = true;
            barriers.push_back(
                {r->GPUResource.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES, r->GPUResource_State, StateAfter});
            // Storing the new state inside the loop also covers duplicates: a resource listed
            // twice already equals StateAfter the second time, so the batch holds one transition
            // for it.
            r->GPUResource_State = StateAfter;
            r->GPUResource_State_Commandlist = CommandList;
        }
        if (!barriers.empty()) CommandList->CommandList->ResourceBarrier(uint32_t(barriers.size()), barriers.data());
        return S_OK;
    } catch (...) {
        RendererHintText(CommandList->DebugName_CmdList + QStringLiteral(".D3D12_ResourceBarrier(") +
                         QString::number(barriers.size()) + QStringLiteral(", ") + Resources[0]->DebugName_GPU +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        // E_UNEXPECTED tells the caller that at least one collected resource was not in the
        // StateBefore it assumed; E_NOINTERFACE means they all were.
        return differed ? E_UNEXPECTED : E_NOINTERFACE;
    }
}

// The first entry must not be null, since the error text reads its name, but it may lack a GPU
// resource; the loop then goes on to the first entry that has one. Finding none is still S_OK.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_UAVBarrier(TQMX_D3D12_Renderer_CommandList* CommandList,
                                                       TQMX_Renderer_D3D12_Resource* const* Resources,
                                                       size_t ArrayLength, int32_t NumResources) {
    if (!CommandList || !CommandList->CommandList || !Resources || ArrayLength == 0 || !Resources[0])
        return E_NOINTERFACE;
    size_t count = ArrayLength;
    // A negative NumResources means the whole array, and other values can only shorten it: for an
    // ArrayLength of 4, -1 gives 4, 2 gives 2, 9 gives 4, and 0 records no barrier.
    if (NumResources >= 0) count = std::min<size_t>(count, size_t(NumResources));
    size_t collected = 0;
    try {
        for (size_t i = 0; i < count; ++i)
            if (Resources[i] && Resources[i]->GPUResource) {
                CommandList->CommandList->UAVBarrier(Resources[i]->GPUResource.get());
                ++collected;
                // One barrier orders every unordered access of the list.
                break;
            }
        return S_OK;
    } catch (...) {
        RendererHintText(CommandList->DebugName_CmdList + QStringLiteral(".D3D12_UAVBarrier(") +
                         QString::number(collected) + QStringLiteral(", ") + Resources[0]->DebugName_GPU +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_NOINTERFACE;
    }
}

// Refreshes the render target view, moves colour and depth into their writable states, binds them
// and stores them in the list's active fields, which the next call compares to skip a repeated
// binding. A wrong API or a missing command list gives E_NOINTERFACE, a missing surface or
// descriptor heap E_FAIL, an unchanged binding S_FALSE.
HRESULT TQMX_D3D_Renderer_Foundation::SetRendertargetAndDepthStencilBuffer(
    TQMX_Renderer_Surface* DestSurface, TQMX_Renderer_DepthStencilSurface* DepthSurface, const QString&,
    TQMX_D3D12_Renderer_CommandManager* CommandManager, bool Forced) {
    if (FRenderAPI != rAPI_Direct3D12 || !CommandManager || !CommandManager->CommandList()) return E_NOINTERFACE;
    if (!DestSurface || !DestSurface->IsNotNil(true, false) || !FD3D12_DescriptorHeap_CPU_RTV_RTs) return E_FAIL;
    TQMX_D3D12_Renderer_CommandList* list = CommandManager->Renderer_CommandList();
    TQMX_Renderer_D3D12_Resource& r = *DestSurface->Surface12;
    // The resource state is part of the test: a surface that a resolve has moved to RESOLVE_SOURCE
    // is still listed as the active target, but it needs its transition back and so is bound
    // again.
    const bool bound = list->ActiveRenderTargets[0] == DestSurface && list->ActiveDepthStencilSurface == DepthSurface &&
                       r.GPUResource_State == GPU_RESOURCE_STATE_RENDER_TARGET;
    if (bound && !Forced) return S_FALSE;
    // Has to come before the view is created, because the view is written to the surface's
    // RTVDescriptorHandle12.
    if (!DestSurface->CheckSetDescriptorHandle_RTV(FD3D12_DescriptorHeap_CPU_RTV_RTs, true)) return E_FAIL;
    TGpuRenderTargetViewDesc rtv = DestSurface->RTViewDesc12;
    FD3D12_Device->CreateRenderTargetView(r.GPUResource.get(), &rtv, DestSurface->RTVDescriptorHandle12);
    D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
    // Stays null without a usable depth surface, so the colour target is bound alone.
    const TGpuCpuDescriptorHandle* dsv = nullptr;
    if (DepthSurface && DepthSurface->IsNotNil()) {
        D3D12_ResourceBarrier(list, DepthSurface->DepthSurface.Surface12.get(),
                              DepthSurface->DepthSurface.Surface12->GPUResource_State, GPU_RESOURCE_STATE_DEPTH_WRITE);
        dsv = &DepthSurface->DSVDescriptorHandle12;
    }
    list->CommandList->OMSetRenderTargets(1, &DestSurface->RTVDescriptorHandle12, false, dsv);
    DestSurface->SetRenderFrameNr_SetAsRT();
    // The old entries are reset before slot 0, the depth surface and the count are stored, so that
    // a later call compares with this binding only.
    list->ResetActiveRendertargets();
    list->ActiveRenderTargets[0] = DestSurface;
    list->ActiveDepthStencilSurface = DepthSurface;
    list->RendertargetsBound = 1;
    return S_OK;
}

// Clears through the surface's descriptor handle, so the surface need not be bound first. The
// list's active fields stay untouched, and a binding made by SetRendertargetAndDepthStencilBuffer
// remains in place.
HRESULT TQMX_D3D_Renderer_Foundation::ClearRendertargetAndDepthStencilBuffer(
    TQMX_Renderer_Surface* DestSurface, TQMX_D3D12_Renderer_CommandManager* CommandManager,
    const D3DCOLORVALUE* ColorRGBA, TQMX_Renderer_DepthStencilSurface*, float, const TGpuRect* pRect) {
    if (!CommandManager || !CommandManager->CommandList() || !DestSurface || !DestSurface->IsNotNil(true, false) ||
        !FD3D12_DescriptorHeap_CPU_RTV_RTs)
        return E_FAIL;
    TQMX_D3D12_Renderer_CommandList* list = CommandManager->Renderer_CommandList();
    TQMX_Renderer_D3D12_Resource& r = *DestSurface->Surface12;
    if (!DestSurface->CheckSetDescriptorHandle_RTV(FD3D12_DescriptorHeap_CPU_RTV_RTs, true)) return E_FAIL;
    TGpuRenderTargetViewDesc rtv = DestSurface->RTViewDesc12;
    FD3D12_Device->CreateRenderTargetView(r.GPUResource.get(), &rtv, DestSurface->RTVDescriptorHandle12);
    // Direct3D 12 demands the RENDER_TARGET state for a clear. If the surface is already in it,
    // the helper records nothing.
    D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
    // Without a colour argument the one stored in the resource is used;
    // D3D12_ClearRendertargetRect stores its colour there before it calls this method.
    const D3DCOLORVALUE c = ColorRGBA ? *ColorRGBA : r.ColorValue_ToClearWith;
    const float color[4] = {c.r, c.g, c.b, c.a};
    // A null pRect gives a rectangle count of 0, which clears the whole view; otherwise exactly
    // that one rectangle is cleared.
    list->CommandList->ClearRenderTargetView(DestSurface->RTVDescriptorHandle12, color, pRect ? 1 : 0, pRect);
    DestSurface->SetRenderFrameNr_Cleared(&c);
    return S_OK;
}

// Wraps the clear above with a test for repeated work. A false result means that no clear was
// attempted, either because the surface is nil or because it already counts as cleared.
bool TQMX_D3D_Renderer_Foundation::D3D12_ClearRendertargetRect(TQMX_Renderer_Surface* DestRendertarget,
                                                               const D3DCOLORVALUE& ColorRGBA, const TGpuRect* pRect,
                                                               TQMX_D3D12_Renderer_CommandManager* Manager,
                                                               bool Forced) {
    if (!DestRendertarget || DestRendertarget->IsNil()) return false;
    TQMX_Renderer_D3D12_Resource& r = *DestRendertarget->Surface12;
    // Skipping needs both a last clear that is not older than the last use as render target and
    // four equal colour components. Cleared in frame 7 and last set as target in frame 6 is
    // skipped; set as target again in frame 8, it is cleared. The floats are compared exactly, so
    // the slightest colour change clears again.
    if (!Forced && DestRendertarget->RenderFrameNr_Cleared() >= DestRendertarget->RenderFrameNr_SetAsRT() &&
        r.ColorValue_Cleared.r == ColorRGBA.r && r.ColorValue_Cleared.g == ColorRGBA.g &&
        r.ColorValue_Cleared.b == ColorRGBA.b && r.ColorValue_Cleared.a == ColorRGBA.a)
        return false;
    if (!Manager) Manager = FD3D12_CommandManager_Graphics;
    r.ColorValue_ToClearWith = ColorRGBA;
    ClearRendertargetAndDepthStencilBuffer(DestRendertarget, Manager, &ColorRGBA, nullptr, 1.0f, pRect);
    DestRendertarget->SetRenderFrameNr_Cleared(nullptr);
    return true;
}

// Puts the caller's vertices into a vertex buffer and draws them at once. It sets input assembler
// state only, so pipeline, root signature, viewport and targets must already be set on the
// graphics list. If the upload fails, its error code is returned and nothing has been bound or
// drawn.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_DrawInstancedUP(
    TQMX_D3D12_Renderer_CommandManager* CommandManager_Graphics,
    TQMX_Renderer_VertexBufferArrayArray& VertexBufferArray, TGpuPrimitiveTopology PrimitiveTopology,
    uint32_t VertexCount, uint32_t VertexStride, const void* pVertexData,
    TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, TGpuResourceStates FinalState, bool AllowUAV) {
    if (!CommandManager_Graphics || !CommandManager_Graphics->CommandList()) return E_NOINTERFACE;
    // Next_Call has to precede VB(), which then returns the buffer for this draw. Recorded draws
    // read their vertices only when the GPU runs the list, so overwriting a buffer they still use
    // would change them.
    VertexBufferArray.Next_Call();
    TQMX_Renderer_VertexBuffer* vb = VertexBufferArray.VB();
    const bool sameManager = CommandManager_Copy == CommandManager_Graphics;
    // The size in bytes is count times stride, so 3 vertices of 20 bytes give 60; the product has
    // to fit a signed 32-bit value.
    const HRESULT hr = D3D12_CreateOrUpdate_VertexBuffer(
        VertexBufferArray.DebugName_VB(), vb, int32_t(VertexCount * VertexStride), int32_t(VertexStride), pVertexData,
        FinalState, CommandManager_Copy, AllowUAV, UsedDescriptorHeap_SRV, true, !sameManager, 0, true);
    if (Failed(hr)) return hr;
    TGpuGraphicsCommandList* list = CommandManager_Graphics->CommandList();
    list->IASetVertexBuffers(0, 1, &vb->VertexBufferView12);
    // DrawInstanced takes the vertices in buffer order, so no index buffer is needed here. An
    // indexed draw that follows on this list must bind its own.
    list->IASetIndexBuffer(nullptr);
    list->IASetPrimitiveTopology(PrimitiveTopology);
    list->DrawInstanced(VertexCount, 1, 0, 0);
    return hr;
}

namespace {

// Both resolves share this text, so the log line carries the name D3D12_ResolveMSAAResource for
// either of them.
QString ResolveMismatchLine(const TQMX_D3D12_Renderer_CommandList& L, const TQMX_Renderer_D3D12_Resource& Src,
                            const TQMX_Renderer_D3D12_Resource& Dst) {
    return L.DebugName_CmdList + QStringLiteral(".D3D12_ResolveMSAAResource(") + Src.DebugName_GPU +
           QStringLiteral(" -> ") + Dst.DebugName_GPU + QStringLiteral(") error: DXGI_Format mismatch[") +
           DXGI_FormatToString(Src.GPUResource_Desc.Format, false) + QStringLiteral(" -> ") +
           DXGI_FormatToString(Dst.GPUResource_Desc.Format, false) + QStringLiteral("]");
}

}  // namespace

// Resolves only a source that was a render target in the current frame into a destination whose
// own mark is older. With RenderFrameNr 10, a source at 10 and a destination at 9 are resolved; a
// source at 9 or a destination at 10 returns S_FALSE. S_FALSE therefore covers bad arguments,
// nothing to do and a format mismatch alike.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_ResolveMSAASurface(TQMX_D3D12_Renderer_CommandList* CommandList,
                                                               TQMX_Renderer_Surface* DestSurface,
                                                               TQMX_Renderer_Surface* SourceMSAASurface) {
    if (!CommandList || !CommandList->CommandList || !DestSurface || !DestSurface->IsNotNil(true, false) ||
        !SourceMSAASurface || SourceMSAASurface->RenderFrameNr_SetAsRT() != RenderFrameNr ||
        RenderFrameNr <= DestSurface->RenderFrameNr_SetAsRT() || !SourceMSAASurface->IsNotNil(true, false))
        return S_FALSE;
    try {
        TQMX_Renderer_D3D12_Resource& src = *SourceMSAASurface->Surface12;
        TQMX_Renderer_D3D12_Resource& dst = *DestSurface->Surface12;
        // ResolveSubresource takes one format for both sides. Testing before the barriers means
        // that a mismatch leaves both resources in the state they had.
        if (src.GPUResource_Desc.Format != dst.GPUResource_Desc.Format) {
            RendererHintText(ResolveMismatchLine(*CommandList, src, dst));
            return S_FALSE;
        }
        D3D12_ResourceBarrier(CommandList, &src, src.GPUResource_State, GPU_RESOURCE_STATE_RESOLVE_SOURCE);
        D3D12_ResourceBarrier(CommandList, &dst, dst.GPUResource_State, GPU_RESOURCE_STATE_RESOLVE_DEST);
        CommandList->CommandList->ResolveSubresource(dst.GPUResource.get(), 0, src.GPUResource.get(), 0,
                                                     dst.GPUResource_Desc.Format);
        // The resolve counts as rendering into the destination; the frame test at the top reads
        // this mark to turn down a repeat in the same frame.
        DestSurface->SetRenderFrameNr_SetAsRT();
        return S_OK;
    } catch (...) {
        RendererHintText(CommandList->DebugName_CmdList + QStringLiteral(".D3D12_ResolveMSAASurface(") +
                         SourceMSAASurface->DebugName + QStringLiteral(" -> ") + DestSurface->DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_FAIL;
    }
}

// The same resolve for bare resources, without any frame test, so two calls record two resolves.
// Invalid arguments give E_FAIL here but S_FALSE in the surface form. Only subresource 0 is
// resolved, and both resources stay in their resolve states until a later barrier moves them.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_ResolveMSAAResource(TQMX_D3D12_Renderer_CommandList* CommandList,
                                                                TQMX_Renderer_D3D12_Resource* DestResource,
                                                                TQMX_Renderer_D3D12_Resource* SourceResourceMSAA) {
    if (!CommandList || !CommandList->CommandList || !DestResource || !DestResource->GPUResource ||
        !SourceResourceMSAA || !SourceResourceMSAA->GPUResource)
        return E_FAIL;
    try {
        if (SourceResourceMSAA->GPUResource_Desc.Format != DestResource->GPUResource_Desc.Format) {
            RendererHintText(ResolveMismatchLine(*CommandList, *SourceResourceMSAA, *DestResource));
            return S_FALSE;
        }
        D3D12_ResourceBarrier(CommandList, SourceResourceMSAA, SourceResourceMSAA->GPUResource_State,
                              GPU_RESOURCE_STATE_RESOLVE_SOURCE);
        D3D12_ResourceBarrier(CommandList, DestResource, DestResource->GPUResource_State,
                              GPU_RESOURCE_STATE_RESOLVE_DEST);
        CommandList->CommandList->ResolveSubresource(DestResource->GPUResource.get(), 0,
                                                     SourceResourceMSAA->GPUResource.get(), 0,
                                                     DestResource->GPUResource_Desc.Format);
        return S_OK;
    } catch (...) {
        RendererHintText(CommandList->DebugName_CmdList + QStringLiteral(".D3D12_ResolveMSAAResource(") +
                         SourceResourceMSAA->DebugName_GPU + QStringLiteral(" -> ") + DestResource->DebugName_GPU +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_FAIL;
    }
}

// Resolves multisampled depth with a compute shader that reads the depth surface and writes the
// depth texture, each through its own descriptor in a shared range. S_FALSE means nothing was
// asked for or a texture is absent, E_ACCESSDENIED that the shader pass could not be activated.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_ResolveMSAADepthSurface(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                                    TQMX_Renderer_DepthStencilSurface& Depth) {
    if (!CommandManager || !CommandManager->CommandList() || !Depth.NeedsMSAAResolve) return S_FALSE;
    if (!Depth.IsNotNil() || !Depth.DepthTexture || Depth.DepthTexture->IsNil()) return S_FALSE;
    // The request is used up here, ahead of the checks below, so a call that fails further down is
    // not repeated until the flag is set again.
    Depth.NeedsMSAAResolve = false;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve;
    if (!range || !FD3D12_ShaderTechnique_Compute_MSAAResolve) return E_FAIL;
    // Two descriptors that fit the range, or none.
    const int32_t base = range->NumDescriptorsInHeapBy_DescriptorHandle_Next;
    // In a range of 64 descriptors, base 62 still fits and takes 62 and 63, while base 63 fails.
    // The sign is tested first because -1 cast to unsigned plus 2 would wrap to 1 and pass.
    if (base < 0 || uint32_t(base) + 2 > range->NumDescriptors()) return E_FAIL;
    range->CopyDescriptorHandle(uint32_t(base), &Depth.SRVData.SRVDescriptorHandle12, Depth.IsFirstMSAAResolve);
    Depth.IsFirstMSAAResolve = false;
    // The order matters: the single table bound below starts at base, so the shader finds the
    // depth input first and the output texture directly after it.
    range->CopyDescriptorHandle(uint32_t(base + 1), &Depth.DepthTexture->UAVData.UAVDescriptorHandle12, false);
    range->NumDescriptorsInHeapBy_DescriptorHandle_Next += 2;
    TQMX_D3D12_ShaderTechnique_UserObject& t = *FD3D12_ShaderTechnique_Compute_MSAAResolve;
    if (!t.BeginUsage_IfValid(FD3D12_RootSignature_Compute_MSAADepthResolve, 0, true)) return E_FAIL;
    // Created only once BeginUsage_IfValid has succeeded, this guard pairs it with EndUsage on
    // every way out, including a refused pass and an exception.
    struct TEnd {
        TQMX_D3D12_ShaderTechnique_UserObject& T;
        ~TEnd() { T.EndUsage(); }
    } end{t};
    try {
        if (!t.Activate_Pass(CommandManager, 0, 0)) return E_ACCESSDENIED;
        TQMX_D3D12_Renderer_CommandList* list = CommandManager->Renderer_CommandList();
        // The 0 for the before state has no effect, as the helper takes the stored state. Depth
        // must leave DEPTH_WRITE before a compute shader may read it.
        D3D12_ResourceBarrier(list, Depth.DepthSurface.Surface12.get(), 0,
                              GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        D3D12_ResourceBarrier(list, Depth.DepthTexture->Texture12.get(), 0, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
        TGpuDescriptorHeap* heap = range->Heap().get();
        // The heap has to be set before the root table, whose GPU handle points into it.
        list->CommandList->SetDescriptorHeaps(1, &heap);
        list->CommandList->SetComputeRootDescriptorTable(0, range->DescriptorHandleGPU(base));
        const TGpuResourceDesc& d = Depth.DepthSurface.Surface12->GPUResource_Desc;
        // One thread group per 32 x 32 block, rounded up so that the edges are covered: 1920 x
        // 1080 gives 60 x 34 groups, and 34 * 32 = 1088 reaches past the last row.
        list->CommandList->Dispatch(uint32_t((d.Width + 31) / 32), (d.Height + 31) / 32, 1);
        // Leaves the result readable for pixel shaders. The depth surface stays a shader resource
        // until SetRendertargetAndDepthStencilBuffer moves it back to DEPTH_WRITE.
        D3D12_ResourceBarrier(list, Depth.DepthTexture->Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        return S_OK;
    } catch (...) {
        RendererHintText(CommandManager->DebugName() + QStringLiteral(".D3D12_ResolveMSAADepthSurface(") +
                         Depth.DepthSurface.DebugName + QStringLiteral(" -> ") + Depth.DepthTexture->DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_FAIL;
    }
}

// Flushes the managers one after another, each under its own lock, with graphics last. Without
// AllManagers only graphics is flushed. Managers that do not exist are passed over, and the result
// is S_OK in either case.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CommandManagers_FlushAll(bool CloseRecordingLists, bool AllManagers) {
    auto flush = [&](TQMX_D3D12_Renderer_CommandManager* M) {
        if (!M) return;
        M->Lock(cInfiniteWaitingTime);
        // Unlocks on every exit of the lambda, also on the early return for a manager without a
        // command list.
        struct TUnlock {
            TQMX_D3D12_Renderer_CommandManager* M;
            ~TUnlock() { M->Unlock(); }
        } unlock{M};
        if (!M->CommandList()) return;
        M->CommandQueue_Flush_All();
        // Only a list that is still recording is closed, since closing a Direct3D 12 list twice is
        // an error.
        if (CloseRecordingLists && M->Renderer_CommandList()->ActiveCommandListState == clsRecord)
            M->CommandList_Close();
    };
    if (AllManagers) {
        flush(FD3D12_CommandManager_Video);
        flush(FD3D12_CommandManager_Copy);
    }
    flush(FD3D12_CommandManager_Graphics);
    return S_OK;
}
