// The fixed image passes of the renderer object: quads, RGB-to-YUV
// conversion and mip-map generation.
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <chrono>
#include <thread>

using namespace zelgpu;

namespace {

// Ends a technique's use when the scope ends.
struct TTechniqueUse {
    // Not owned. The guard is created right after BeginUsage_IfValid returned true, so a
    // successful begin gets its EndUsage on each later way out, early returns and exceptions
    // included; a failed begin owes none.
    TQMX_D3D12_ShaderTechnique_UserObject* T;
    ~TTechniqueUse() {
        if (T) T->EndUsage();
    }
};

// Root constants are counted in 32-bit values, not bytes: a record of 96 bytes would be passed as
// 24 values. The size must stay a multiple of 4, or the division drops the tail.
constexpr uint32_t cBasicsValues = sizeof(TQMX_Renderer_ConstantBuffer_Basics) / 4;

bool IsYUVTarget(TGpuFormat F) {
    return F == GPU_FORMAT_NV12 || F == GPU_FORMAT_P010 || F == GPU_FORMAT_P016 || F == GPU_FORMAT_YUY2;
}

// Begins the technique on the render target and depth surface bound to List.
bool BeginUsageOnBoundTargets(TQMX_D3D12_ShaderTechnique_UserObject* T, TQMX_D3D12_Renderer_CommandList* List,
                              uint32_t WaitForReadyTime) {
    // Reads the targets back from the list, so SetRendertargetAndDepthStencilBuffer must have run
    // on the same list first. The casts are unchecked: slot 0 must hold a TQMX_Renderer_Surface or
    // null.
    return T->BeginUsage_IfValid(static_cast<TQMX_Renderer_Surface*>(List->ActiveRenderTargets[0]),
                                 static_cast<TQMX_Renderer_DepthStencilSurface*>(List->ActiveDepthStencilSurface),
                                 nullptr, WaitForReadyTime, true);
}

// Fills the quad constants with the blend factor and the whole destination as
// viewport, hands them to the graphics root and sets that viewport.
void SetQuadBasics(TQMX_D3D12_Renderer_CommandList* List, TQMX_Renderer_ConstantBuffer_Basics& CB, float BlendFactor,
                   const TGpuResourceDesc& Dest) {
    // CB is the renderer's shared record, so both callers hold FD3D12_ConstantBuffer_Basics_Lock
    // around this call.
    for (float& c : CB.cColor) c = BlendFactor;
    CB.iTexIndex = 0;
    CB.sViewport = {0, 0, float(Dest.Width), float(Dest.Height), 0, 1};
    // The values are handed to the list here: a field that the draw depends on, such as
    // bFlipImage, must be set before this line. For a 1920 x 1080 destination the viewport passed
    // is {0, 0, 1920, 1080, 0, 1}.
    List->CommandList->SetGraphicsRoot32BitConstants(0, cBasicsValues, &CB, 0);
    List->SetViewport12(CB.sViewport);
}

// Draws the quad (a triangle strip) inside the scissor rectangle.
void DrawQuadStrip(TQMX_D3D12_Renderer_CommandList* List, const TGpuRect& Scissor,
                   const TQMX_Renderer_VertexBuffer& Quad) {
    // Direct3D 12 has the scissor test permanently on, so a list without a rectangle set would
    // clip the whole quad away.
    List->CommandList->RSSetScissorRects(1, &Scissor);
    List->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    List->CommandList->IASetVertexBuffers(0, 1, &Quad.VertexBufferView12);
    List->CommandList->DrawInstanced(uint32_t(Quad.nElements), 1, 0, 0);
}

}  // namespace

// Records into the graphics manager's list without executing it; the caller must have the list
// recording. The order matters: the clear, the binding of the target, the technique (begun on what
// the list has bound), then constants and draw. E_FAIL is returned when Direct3D 12 is not the
// active API or the device, manager, list or technique is absent.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_DrawQuadOnSurface(TQMX_Renderer_Surface& DestSurface, float BlendFactor,
                                                              bool ClearTarget, bool ActiveViewportOnly,
                                                              const QString& InfoText) {
    HRESULT hr = E_FAIL;
    if (!FD3D12_Device || FRenderAPI != rAPI_Direct3D12) return hr;
    TQMX_D3D12_Renderer_CommandManager* m = FD3D12_CommandManager_Graphics;
    if (!m || !m->CommandList() || !FD3D12_ShaderTechnique_Quad_UnTextured) return hr;
    if (ClearTarget) ClearRendertargetAndDepthStencilBuffer(&DestSurface, m, nullptr, nullptr, 1.0f, nullptr);
    hr = SetRendertargetAndDepthStencilBuffer(&DestSurface, nullptr, InfoText, m);
    TQMX_D3D12_Renderer_CommandList* list = m->Renderer_CommandList();
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Quad_UnTextured;
    if (!BeginUsageOnBoundTargets(t, list, 0)) return hr;
    TTechniqueUse use{t};
    if (!t->Activate_Pass(m, 0, 0)) return hr;
    if (!ActiveViewportOnly) {
        // One lock spans filling the shared record and handing it to the list, so another pass
        // cannot change values between the two.
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        SetQuadBasics(list, FD3D12_ConstantBuffer_Basics, BlendFactor, DestSurface.Surface12->GPUResource_Desc);
    } else {
        // Keeps the viewport that was last set through this list instead of the whole destination.
        // The argument is the list's own record, so SetViewport12 records it again and copies it
        // onto itself.
        list->SetViewport12(list->LastSetViewport12);
    }
    DrawQuadStrip(list, FD3D12_ScissorRect, FD3D12_VertexData_Quad);
    return S_OK;
}

// The result tells the caller what to do next: QMX_E_PASS_NOT_DONE when device, manager, list or
// technique is absent, QMX_E_TECHNIQUE_NOT_READY when the technique could not be begun or
// activated (a later try may succeed), E_FAIL when the target could not be bound or the descriptor
// range is used up.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_DrawTexturedQuadOnSurface(
    TQMX_Renderer_Surface& DestSurface, float BlendFactor, TQMX_Renderer_Texture& SourceTexture, bool ClearTarget,
    const QString& InfoText, uint32_t WaitForRenderTechniqueReadyTime, bool FlipImage, bool DestSurfaceToCOMMONstate) {
    HRESULT hr = QMX_E_PASS_NOT_DONE;
    TQMX_D3D12_Renderer_CommandManager* m = FD3D12_CommandManager_Graphics;
    if (!FD3D12_Device || !m || !m->CommandList() || !FD3D12_ShaderTechnique_Quad_Blur) return hr;
    if (ClearTarget) ClearRendertargetAndDepthStencilBuffer(&DestSurface, m, nullptr, nullptr, 1.0f, nullptr);
    if (Failed(SetRendertargetAndDepthStencilBuffer(&DestSurface, nullptr, InfoText, m))) return E_FAIL;
    TQMX_D3D12_Renderer_CommandList* list = m->Renderer_CommandList();
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Quad_Blur;
    if (!BeginUsageOnBoundTargets(t, list, WaitForRenderTechniqueReadyTime)) return QMX_E_TECHNIQUE_NOT_READY;
    TTechniqueUse use{t};
    if (!t->Activate_Pass(m, 0, 0)) return QMX_E_TECHNIQUE_NOT_READY;
    if (SourceTexture.Texture12)
        D3D12_ResourceBarrier(list, SourceTexture.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV;
    // The frame's cursor into the range, one slot per textured quad. With 256 descriptors, 0 to
    // 255 pass and 256 ends the call; the sign is tested first because -1 turned unsigned would be
    // a huge index.
    const int32_t i = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index;
    // Nothing is written outside the frame's range.
    if (!range || i < 0 || uint32_t(i) >= range->NumDescriptors()) return E_FAIL;
    // Each draw takes a slot of its own because the GPU reads the table when the list runs, not
    // when it is recorded: reusing a slot would give an earlier quad the later texture.
    range->CopyDescriptorHandle(uint32_t(i), &SourceTexture.SRVData.SRVDescriptorHandle12, false);
    TGpuDescriptorHeap* heap = range->Heap().get();
    list->CommandList->SetDescriptorHeaps(1, &heap);
    list->CommandList->SetGraphicsRootDescriptorTable(1, range->DescriptorHandleGPU(i));
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index = i + 1;
    {
        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
        // Minus one sets all 32 bits and zero none. The field is set before SetQuadBasics because
        // that call passes the record on.
        FD3D12_ConstantBuffer_Basics.bFlipImage = FlipImage ? -1 : 0;
        SetQuadBasics(list, FD3D12_ConstantBuffer_Basics, BlendFactor, DestSurface.Surface12->GPUResource_Desc);
    }
    DrawQuadStrip(list, FD3D12_ScissorRect, FD3D12_VertexData_Quad);
    if (DestSurfaceToCOMMONstate)
        D3D12_ResourceBarrier(list, DestSurface.Surface12.get(), 0, GPU_RESOURCE_STATE_COMMON);
    return S_OK;
}

// Chooses between two ways. A YUV destination with a storage view is written by a compute shader,
// where BlendFactor, ClearTarget and the wait time play no part; another destination has its level
// 0 wrapped in a temporary surface and goes through D3D12_DrawTexturedQuadOnSurface. Exceptions
// end here as a hint text and a result code.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_DrawTexturedQuadOnTexture(
    TQMX_Renderer_Texture& DestTexture, float BlendFactor, TQMX_Renderer_Texture& SourceTexture, bool ClearTarget,
    const QString& InfoText, uint32_t WaitForRenderTechniqueReadyTime, bool FlipImage, bool DestSurfaceToCOMMONstate) {
    HRESULT hr = QMX_E_PASS_NOT_DONE;
    TQMX_D3D12_Renderer_CommandManager* m = FD3D12_CommandManager_Graphics;
    if (!FD3D12_Device || !m || !m->CommandList()) return hr;
    try {
        // A nil destination gets GPU_FORMAT_UNKNOWN, so that Texture12 is not followed when it is
        // null.
        const TGpuFormat format =
            DestTexture.IsNotNil() ? DestTexture.Texture12->GPUResource_Desc.Format : GPU_FORMAT_UNKNOWN;
        if (DestTexture.IsNotNil() && IsYUVTarget(format) && DestTexture.UAVData.IsSet) {
            TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Compute_RGB_to_YUV;
            if (!t || !t->BeginUsage_IfValid(FD3D12_RootSignature_Compute_RGB_to_YUV, 0, true))
                return QMX_E_TECHNIQUE_NOT_READY;
            TTechniqueUse use{t};
            if (!t->Activate_Pass(m, 0, 0)) return E_ACCESSDENIED;
            TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV;
            // The first of four consecutive slots for this conversion, or -1 without a range. In a
            // range of 8, base 4 still fits (4 + 4 = 8) and base 5 does not.
            const int32_t base = range ? range->NumDescriptorsInHeapBy_DescriptorHandle_Next.load() : -1;
            // Four descriptors inside the range, or no conversion.
            if (!range || base < 0 || uint32_t(base) + 4 > range->NumDescriptors()) return E_FAIL;
            const TGpuCpuDescriptorHandle* nullUav = &FD3D12_NULL_UAVDescriptorHandle12_Tex2D;
            // The slot order is fixed for the shader's table: source, first plane, chrominance
            // plane, packed YUY2 image. Slots that the format does not use get the null view, so
            // the table has no stale descriptor from an earlier conversion.
            range->CopyDescriptorHandle(uint32_t(base), &SourceTexture.SRVData.SRVDescriptorHandle12, true);
            if (format == GPU_FORMAT_YUY2) {
                range->CopyDescriptorHandle(uint32_t(base + 1), nullUav, true);
                range->CopyDescriptorHandle(uint32_t(base + 2), nullUav, true);
                range->CopyDescriptorHandle(uint32_t(base + 3), &DestTexture.UAVData.UAVDescriptorHandle12, true);
            } else {
                range->CopyDescriptorHandle(uint32_t(base + 1), &DestTexture.UAVData.UAVDescriptorHandle12, true);
                range->CopyDescriptorHandle(uint32_t(base + 2),
                                            DestTexture.UAVData_Chrominance.IsSet
                                                ? &DestTexture.UAVData_Chrominance.UAVDescriptorHandle12
                                                : nullUav,
                                            true);
                range->CopyDescriptorHandle(uint32_t(base + 3), nullUav, true);
            }
            // The next conversion starts behind these four; the GPU still has to read them when
            // this list runs.
            range->NumDescriptorsInHeapBy_DescriptorHandle_Next += 4;
            TQMX_D3D12_Renderer_CommandList* list = m->Renderer_CommandList();
            D3D12_ResourceBarrier(list, SourceTexture.Texture12.get(), 0, GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            D3D12_ResourceBarrier(list, DestTexture.Texture12.get(), 0, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
            const TGpuResourceDesc& d = DestTexture.Texture12->GPUResource_Desc;
            {
                std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
                TQMX_Renderer_ConstantBuffer_Basics& cb = FD3D12_ConstantBuffer_Basics;
                cb.sViewport.TopLeftX = 0;
                cb.sViewport.TopLeftY = 0;
                cb.sViewport.Width = float(d.Width);
                cb.sViewport.Height = float(d.Height);
                cb.bFlipImage = FlipImage ? -1 : 0;
                // Selects the shader's output layout: 0 for NV12, 1 for YUY2, 2 for the remaining
                // formats that IsYUVTarget lets in, P010 and P016.
                cb.iMode = format == GPU_FORMAT_NV12 ? 0 : format == GPU_FORMAT_YUY2 ? 1 : 2;
                list->CommandList->SetComputeRoot32BitConstants(0, cBasicsValues, &cb, 0);
            }
            TGpuDescriptorHeap* heap = range->Heap().get();
            list->CommandList->SetDescriptorHeaps(1, &heap);
            list->CommandList->SetComputeRootDescriptorTable(1, range->DescriptorHandleGPU(base));
            const TGpuResourceDesc& s = SourceTexture.Texture12->GPUResource_Desc;
            // One group per started block of 32 x 32 source pixels. For 1920 x 1080 this is 1951 /
            // 32 = 60 by 1111 / 32 = 34 groups; rounding down would give 33 rows of groups and
            // leave the last 24 lines unwritten.
            list->CommandList->Dispatch(uint32_t((s.Width + 31) / 32), (s.Height + 31) / 32, 1);
            TQMX_Renderer_D3D12_Resource* dest = DestTexture.Texture12.get();
            // Makes later commands wait for the shader's writes before they touch the image.
            D3D12_UAVBarrier(list, &dest, 1, 1);
            return S_OK;
        }
        TQMX_Renderer_Surface level;
        DestTexture.GetSurfaceLevel(0, level);
        // If level 0 cannot be had, hr keeps QMX_E_PASS_NOT_DONE from the top.
        if (level.IsNotNil(true, false))
            hr = D3D12_DrawTexturedQuadOnSurface(level, BlendFactor, SourceTexture, ClearTarget, InfoText,
                                                 WaitForRenderTechniqueReadyTime, FlipImage, DestSurfaceToCOMMONstate);
        // The list may still name the temporary record: it is bound no more.
        TQMX_D3D12_Renderer_CommandList* list = m->Renderer_CommandList();
        // Without this, ActiveRenderTargets[0] would point at a local variable after the return,
        // and BeginUsageOnBoundTargets hands that pointer on.
        if (list->ActiveRenderTargets[0] == &level) list->ResetActiveRendertargets();
        level.SetToNil();
        return hr;
    } catch (...) {
        RendererHintText(m->DebugName() + QStringLiteral(".D3D12_DrawTexturedQuadOnTexture(") +
                         SourceTexture.DebugName + QStringLiteral(" -> ") + DestTexture.DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return hr;
    }
}

// Fills levels 1 and up, each from the level before it, by one compute dispatch per level recorded
// into the manager's list. S_FALSE means that there is just one level and nothing to do; E_POINTER
// that there is no resource; E_ABORT that the per-level records do not match the level count.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_Mipmaps_Generate(TQMX_Renderer_Texture& DestTexture,
                                                             TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                             TQMX_Renderer_D3D12_DescriptorHeapSlave* Range,
                                                             bool ResetDescriptorIndex, const QString&,
                                                             uint32_t WaitForRenderTechniqueReadyTime) {
    HRESULT hr = QMX_E_PASS_NOT_DONE;
    if (!DestTexture.Texture12 || !DestTexture.Texture12->GPUResource) return E_POINTER;
    TQMX_Renderer_D3D12_Resource& r = *DestTexture.Texture12;
    const int32_t levels = r.GPUResource_Desc.MipLevels;
    if (levels <= 1) return S_FALSE;
    // The loops below index both the storage views and the footprints by level number, so each
    // must have exactly one entry per level.
    if (DestTexture.UAVData_Mip.Count() != levels || size_t(levels) != r.GPUResource_PlacedSubResourceFootprints.size())
        return E_ABORT;
    if (!CommandManager) CommandManager = FD3D12_CommandManager_Graphics;
    if (!Range) Range = FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator;
    if (!FD3D12_Device || !CommandManager || !CommandManager->CommandList() || !Range) return hr;
    TQMX_D3D12_ShaderTechnique_UserObject* t = FD3D12_ShaderTechnique_Compute_MipmapGenerator;
    const int64_t start = GlobalGetTickCount();
    try {
        for (;;) {
            hr = QMX_E_TECHNIQUE_NOT_READY;
            // The technique is asked with a wait of 0; the waiting is done by the loop around it,
            // which can then notice shutdown and a lost device.
            if (t && t->BeginUsage_IfValid(FD3D12_RootSignature_Compute_MipmapGenerator, 0, true)) {
                TTechniqueUse use{t};
                if (!t->Activate_Pass(CommandManager, 0, 0)) {
                    hr = E_ACCESSDENIED;
                } else {
                    // The caller may ask for this only when the GPU is done with the tables
                    // written earlier, since they are overwritten from the first slot.
                    if (ResetDescriptorIndex) Range->DescriptorHandle_First();
                    const int32_t base = Range->NumDescriptorsInHeapBy_DescriptorHandle_Next;
                    // A table of two views per level written: the level
                    // before it read as a texture of that one level (at the
                    // format its storage view writes), and the level itself.
                    const int32_t views = 2 * (levels - 1);
                    // With 11 levels (1024 x 1024) the table needs 2 * 10 = 20 views: base 0 fits
                    // a range of 20 descriptors, base 1 does not.
                    if (base < 0 || uint32_t(base) + uint32_t(views) > Range->NumDescriptors()) return E_FAIL;
                    for (int32_t i = 1; i < levels; ++i) {
                        const TQMX_Renderer_UAV_Data& source = DestTexture.UAVData_Mip.UAVs[size_t(i - 1)];
                        TGpuShaderResourceViewDesc srv;
                        srv.Format = source.UAViewDesc12.Format;
                        srv.ViewDimension = TGpuViewDimension::Texture2D;
                        srv.MostDetailedMip = uint32_t(i - 1);
                        srv.MipLevels = 1;
                        // Pairs lie one behind the other: for i = 3 and base 0, slot 4 reads level
                        // 2 and slot 5 writes level 3. The dispatch loop below computes the same
                        // offset, so both must change together.
                        const int32_t at = base + 2 * (i - 1);
                        FD3D12_Device->CreateShaderResourceView(r.GPUResource.get(), &srv, Range->DescriptorHandle(at));
                        Range->CopyDescriptorHandle(
                            uint32_t(at + 1), &DestTexture.UAVData_Mip.UAVs[size_t(i)].UAVDescriptorHandle12, true);
                    }
                    Range->NumDescriptorsInHeapBy_DescriptorHandle_Next += views;
                    TQMX_D3D12_Renderer_CommandList* list = CommandManager->Renderer_CommandList();
                    D3D12_ResourceBarrier(list, &r, 0, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
                    TGpuDescriptorHeap* heap = Range->Heap().get();
                    list->CommandList->SetDescriptorHeaps(1, &heap);
                    // A record of this call's own: the loader thread never
                    // writes the constants the render thread's quads use.
                    TQMX_Renderer_ConstantBuffer_Basics cb;
                    {
                        std::lock_guard<std::mutex> guard(FD3D12_ConstantBuffer_Basics_Lock);
                        cb = FD3D12_ConstantBuffer_Basics;
                    }
                    cb.sViewport.TopLeftX = 0;
                    cb.sViewport.TopLeftY = 0;
                    cb.sViewport.Width = float(r.GPUResource_Desc.Width);
                    cb.sViewport.Height = float(r.GPUResource_Desc.Height);
                    cb.bFlipImage = 0;
                    cb.iMode = 0;
                    cb.iMipLevel = levels;
                    TQMX_Renderer_D3D12_Resource* self = &r;
                    for (int32_t i = 1; i < levels; ++i) {
                        const auto& fp = r.GPUResource_PlacedSubResourceFootprints[size_t(i)].Footprint;
                        cb.sViewport.Width = float(fp.Width);
                        cb.sViewport.Height = float(fp.Height);
                        // The number of the level that is read, while the viewport above holds the
                        // size of the level that is written.
                        cb.iMipLevel = i - 1;
                        list->CommandList->SetComputeRoot32BitConstants(0, cBasicsValues, &cb, 0);
                        list->CommandList->SetComputeRootDescriptorTable(
                            1, Range->DescriptorHandleGPU(base + 2 * (i - 1)));
                        // Level i reads what the previous dispatch wrote, so that write must be
                        // finished first. The first round needs no barrier here, as level 0 is not
                        // written by this loop.
                        if (i > 1) D3D12_UAVBarrier(list, &self, 1, 1);
                        // Rounded up, so even a 1 x 1 level gets (1 + 31) / 32 = 1 group.
                        list->CommandList->Dispatch((fp.Width + 31) / 32, (fp.Height + 31) / 32, 1);
                    }
                    D3D12_UAVBarrier(list, &self, 1, 1);
                    hr = S_OK;
                }
            }
            // Success and hard errors leave the loop; a technique that is not ready is the one
            // case tried again.
            if (hr != QMX_E_TECHNIQUE_NOT_READY) break;
            // An endless wait ends at shutdown or when the device is lost.
            if (WaitForRenderTechniqueReadyTime == 0xFFFFFFFFu) {
                // The technique pointer was read once before the loop, so a null one could not
                // become ready however long the wait.
                if (ApplicationIsShuttingDown.load() || FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR || !t) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Measured from the entry of the method, over all rounds together: a limit of 100 ends
            // the loop at an elapsed time of 101.
            if (GlobalGetTickCount() - start > int64_t(WaitForRenderTechniqueReadyTime)) break;
        }
        return hr;
    } catch (...) {
        RendererHintText(CommandManager->DebugName() + QStringLiteral(".D3D12_Mipmaps_Generate(") +
                         DestTexture.DebugName + QStringLiteral(") exception: ") +
                         ExceptionText(std::current_exception()));
        return hr;
    }
}
