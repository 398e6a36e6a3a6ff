// Texture and surface creation of the renderer object.
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include "foundation/Global_Log.h"
#include "renderer_foundation/QMX_D3D_Renderer_HelpersInternal.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <algorithm>

using namespace zelgpu;
using namespace QMXRendererHelpers;

namespace {

// Creates the GPU textures, surfaces and swap chain targets of the renderer together with their
// descriptors. A texture passes through description checks, a default-heap resource, its views, a
// CPU-visible buffer and finally an optional copy recorded on a command list; surfaces take a
// shorter path without views or data. Swap chain records are filled from the back buffers and must
// be released before those buffers can be resized. Textures can also be shared inside the process:
// one method enters a weak reference in a table guarded by FSharedHandlesLock, and another turns
// the handle back into the same resource.
bool TextureIsPlanar(TGpuFormat F) { return F == GPU_FORMAT_NV12 || F == GPU_FORMAT_P010 || F == GPU_FORMAT_P016; }

// The plain format a view of one plane of a video format uses (the format
// itself outside the video formats; UNKNOWN when Unknown is asked for).
TGpuFormat LumaViewFormat(TGpuFormat F, bool UnknownOutside) {
    // The plane formats keep the sample width but drop the video layout, so the shader reads raw
    // samples. The cast lets the cases be plain format numbers: 103 gives R8_UNORM whatever the
    // flag says, while a number not listed gives itself or UNKNOWN.
    switch (int32_t(F)) {
        case 100:
        case 107:
            return GPU_FORMAT_R8G8B8A8_UNORM;
        case 101:
            return GPU_FORMAT_R10G10B10A2_UNORM;
        case 102:
            return GPU_FORMAT_R16G16B16A16_UNORM;
        case 103:
        case 113:
            return GPU_FORMAT_R8_UNORM;
        case 104:
        case 105:
        case 108:
        case 109:
            return GPU_FORMAT_R16_UNORM;
        default:
            return UnknownOutside ? GPU_FORMAT_UNKNOWN : F;
    }
}

// Limits the requested mip count to what the size allows, with 0 or anything above 16 meaning as
// many as possible. For 1920 x 1080 the larger side is halved ten times, down to 1, so the full
// chain has 11 levels: asking for 0 gives 11 and asking for 4 gives 4.
uint16_t FixMipLevels(uint16_t Asked, uint64_t Width, uint32_t Height) {
    uint16_t levels = Asked == 0 || Asked > 16 ? 16 : Asked;
    uint16_t chain = 1;
    for (uint64_t s = std::max<uint64_t>(Width, Height); s > 1; s /= 2) ++chain;
    return std::min(levels, chain);
}

}  // namespace

// Makes the texture match TextureDesc and, if data is given, uploads it. TextureDesc is both input
// and output: the mip count is corrected in it, and after a creation it holds the description read
// back from the resource. A null texture or no device gives E_FAIL at once.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateOrUpdate_Texture(
    const QString& DebugName, TQMX_Renderer_Texture* DestTexture, TGpuResourceDesc& TextureDesc,
    const TGpuShaderResourceViewDesc& SRViewDesc12, TGpuHeapType HeapType,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_RTV, TGpuResourceStates InitialState,
    TQMX_D3D12_Renderer_CommandManager* CommandManager, const void* pData, uint64_t DataSize, uint64_t RowPitch,
    bool ExecuteAndWait) {
    HRESULT hr = E_FAIL;
    if (!DestTexture || !FD3D12_Device) return hr;
    // Without a manager from the caller, the upload is recorded on the copy manager of the loader
    // thread.
    if (!CommandManager) CommandManager = GetCommandManager_Copy_LoaderThread();
    CheckCreate_IQMX_Renderer_D3D12_Resource(DestTexture->Texture12, DebugName);
    TQMX_Renderer_Texture& t = *DestTexture;
    TQMX_Renderer_D3D12_Resource& r = *t.Texture12;
    // Names set by an earlier call stay, so a reused texture keeps its first name.
    NameIfEmpty(t.DebugName, QStringLiteral("Tex[ALL][") + DebugName + QStringLiteral("]"));
    NameIfEmpty(r.DebugName_GPU, QStringLiteral("Tex[GPU][") + DebugName + QStringLiteral("]"));
    NameIfEmpty(r.DebugName_CPU, QStringLiteral("Tex[CPU][") + DebugName + QStringLiteral("]"));
    try {
        const QString head = QStringLiteral("D3D12_CreateOrUpdate_Texture(") + t.DebugName;
        // hr is set before the check that may throw, so the handler at the end returns
        // E_INVALIDARG and not the general E_FAIL. The size checks below work the same way.
        if (TextureDesc.Format == GPU_FORMAT_UNKNOWN) hr = E_INVALIDARG;
        if (TextureDesc.Format == GPU_FORMAT_UNKNOWN)
            DXCheckResult(
                hr, false, true,
                head + QStringLiteral(") FAILED: Invalid format: ") + DXGI_FormatToString(TextureDesc.Format, false));
        if (TextureDesc.Width == 0) hr = E_INVALIDARG;
        if (TextureDesc.Width == 0) DXCheckResult(hr, false, true, head + QStringLiteral(") FAILED: (Width <= 0)"));
        if (TextureDesc.Height == 0) hr = E_INVALIDARG;
        if (TextureDesc.Height == 0) DXCheckResult(hr, false, true, head + QStringLiteral(") FAILED: (Height <= 0)"));

        const bool planar = TextureIsPlanar(TextureDesc.Format);
        r.GPUResource_NumSubresources = 1;
        // A planar format has two subresources, one for each plane, and is held to a single mip
        // level. For the other formats the number of subresources equals the number of mips. This
        // has to be settled before the comparison below, which works on the corrected description.
        if (planar) {
            TextureDesc.MipLevels = 1;
            r.GPUResource_NumSubresources = 2;
        } else {
            TextureDesc.MipLevels = FixMipLevels(TextureDesc.MipLevels, TextureDesc.Width, TextureDesc.Height);
            r.GPUResource_NumSubresources = TextureDesc.MipLevels;
        }
        // With data to upload, the caller's state is replaced by COMMON, which is also the state
        // the texture returns to after the copy.
        if (pData && DataSize > 0 && RowPitch > 0) InitialState = GPU_RESOURCE_STATE_COMMON;

        // Default and Readback both get a texture in the default heap; for Readback a CPU-readable
        // buffer is added further down. Other heap types get only the buffer.
        if (HeapType == TGpuHeapType::Default || HeapType == TGpuHeapType::Readback) {
            if (r.GPUResource && D3D12_ResourceDesc_IsEqual(r.GPUResource_Desc, TextureDesc, false)) {
                // The resource and its views are reused, and S_FALSE tells the caller that nothing
                // was created. It does not count as a failure, so new data is still uploaded
                // below.
                hr = S_FALSE;
            } else {
                ReleaseAndNil_Interface(r.GPUResource);
                TGpuClearValue clear;
                const TGpuClearValue* clearPtr = nullptr;
                // Taken here only for its clear value; the descriptor itself is requested later
                // with the caller's own argument.
                TQMX_Renderer_D3D12_DescriptorHeapSlave* rtvRange =
                    UsedDescriptorHeap_RTV ? UsedDescriptorHeap_RTV : FD3D12_DescriptorHeap_CPU_RTV_RTs;
                if ((TextureDesc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && rtvRange) {
                    clear = rtvRange->OptimizedClearValue;
                    clearPtr = &clear;
                } else if ((TextureDesc.Flags & GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) &&
                           FD3D12_DescriptorHeap_CPU_DSV) {
                    clear = FD3D12_DescriptorHeap_CPU_DSV->OptimizedClearValue;
                    clearPtr = &clear;
                }
                // D3D12 accepts an optimized clear value only for render targets and depth
                // buffers, so clearPtr stays null for other textures. The format has to agree with
                // the resource, hence it overrides the one copied from the heap.
                clear.Format = TextureDesc.Format;
                r.GPUResource_Desc = TextureDesc;
                r.GPUResource_State = InitialState;
                r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
                hr = DXCheckResult(FD3D12_Device->CreateCommittedResource(r.GPUResource_HeapProperties, 0, TextureDesc,
                                                                          InitialState, clearPtr, r.GPUResource),
                                   false, true,
                                   head + QStringLiteral(").CreateCommittedResource(Default, ") +
                                       DXGI_FormatToString(TextureDesc.Format, false) + QStringLiteral(")"));
                r.GPUResource->SetName(r.DebugName_GPU.toStdString());
                TextureDesc = r.GPUResource_GetDesc();
                // One footprint for each subresource describes how it lies in a linear buffer. The
                // total becomes the smallest size of the CPU buffer below, and the row pitch of
                // subresource 0 becomes the stride.
                r.GPUResource_PlacedSubResourceFootprints.assign(size_t(r.GPUResource_NumSubresources), {});
                uint64_t total = 0;
                FD3D12_Device->GetCopyableFootprints(TextureDesc, 0, uint32_t(r.GPUResource_NumSubresources), 0,
                                                     r.GPUResource_PlacedSubResourceFootprints.data(), nullptr, nullptr,
                                                     &total);
                r.GPUResource_Size = total;
                r.GPUResource_Stride = int32_t(r.GPUResource_PlacedSubResourceFootprints[0].Footprint.RowPitch);
                // The old views described the released resource, so they are all marked unset
                // before new ones are made. A view that gets no descriptor then stays unset and
                // does not point at a dead texture.
                t.RTVDescriptorHandle12.ptr = 0;
                t.SRVData.IsSet = false;
                t.UAVData.IsSet = false;
                t.SRVData_Chrominance.IsSet = false;
                t.UAVData_Chrominance.IsSet = false;
                if (!Failed(hr) && r.GPUResource) {
                    TGpuResource* res = r.GPUResource.get();
                    // The flag is tested first, so a texture that is no render target never takes
                    // an RTV descriptor.
                    if ((TextureDesc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) &&
                        t.CheckSetDescriptorHandle_RTV(UsedDescriptorHeap_RTV, true))
                        FD3D12_Device->CreateRenderTargetView(res, nullptr, t.RTVDescriptorHandle12);
                    t.SRVData.SRViewDesc12 = SRViewDesc12;
                    // In D3D12 the value with all bits set means every mip from the most detailed
                    // one down, so the caller's count does not matter.
                    t.SRVData.SRViewDesc12.MipLevels = 0xFFFFFFFFu;
                    t.SRVData.SRViewDesc12.Format = LumaViewFormat(SRViewDesc12.Format, false);
                    if (t.CheckSetDescriptorHandle_SRV(UsedDescriptorHeap_SRV, true)) {
                        FD3D12_Device->CreateShaderResourceView(res, &t.SRVData.SRViewDesc12,
                                                                t.SRVData.SRVDescriptorHandle12);
                        t.SRVData.IsSet = true;
                    }
                    // The chroma plane lies in the rows after the luma rows of the
                    // one plane image; it has no view of its own.
                    t.SRVData_Chrominance.Reset(true);
                    // The heap must be given explicitly, since the mip loop below calls it
                    // directly and has no fallback for null.
                    if (UsedDescriptorHeap_SRV && (TextureDesc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)) {
                        t.UAVData.UAViewDesc12 = {};
                        t.UAVData.UAViewDesc12.ViewDimension = TGpuViewDimension::Texture2D;
                        // Outside the video formats this yields UNKNOWN, with which D3D12 uses the
                        // format of the resource itself.
                        t.UAVData.UAViewDesc12.Format = LumaViewFormat(TextureDesc.Format, true);
                        if (t.CheckSetDescriptorHandle_UAV(UsedDescriptorHeap_SRV, true)) {
                            FD3D12_Device->CreateUnorderedAccessView(res, &t.UAVData.UAViewDesc12,
                                                                     t.UAVData.UAVDescriptorHandle12);
                            t.UAVData.IsSet = true;
                        }
                        t.UAVData_Chrominance.Reset(true);
                        // An unordered access view covers a single mip, so each level gets its
                        // own, for example to write a mip chain level by level. With 11 levels the
                        // slices run from 0 to 10, and slice 0 repeats the main view.
                        t.UAVData_Mip.SetLength(TextureDesc.MipLevels);
                        for (int i = 0; i < t.UAVData_Mip.Count(); ++i) {
                            TQMX_Renderer_UAV_Data& m = t.UAVData_Mip.UAVs[size_t(i)];
                            m.UAViewDesc12 = t.UAVData.UAViewDesc12;
                            m.UAViewDesc12.MipSlice = uint32_t(i);
                            if (UsedDescriptorHeap_SRV->CheckSetDescriptorHandle_UAV(m, true)) {
                                FD3D12_Device->CreateUnorderedAccessView(res, &m.UAViewDesc12, m.UAVDescriptorHandle12);
                                m.IsSet = true;
                            }
                        }
                    }
                }
            }
        } else {
            // These heap types have no default-heap texture, so an earlier one is dropped along
            // with the views that referred to it.
            ReleaseAndNil_Interface(r.GPUResource);
            t.SRVData.Reset(true);
            t.UAVData.Reset(true);
        }

        // A readback buffer is needed even when there is nothing to upload, because its contents
        // come from the GPU later.
        if (DataSize > 0 || HeapType == TGpuHeapType::Readback) {
            // The CPU cannot write to the default heap, so data for it goes through an upload
            // buffer. Other types keep their own heap.
            r.UploadHeapType = HeapType == TGpuHeapType::Default ? TGpuHeapType::Upload : HeapType;
            if (!r.UploadHeap) {
                const bool readback = HeapType == TGpuHeapType::Readback;
                const QString kind = r.UploadHeapType == TGpuHeapType::Upload ? QStringLiteral("UPL")
                                     : readback                               ? QStringLiteral("RDB")
                                                                              : QStringLiteral("CUS");
                r.DebugName_CPU =
                    QStringLiteral("Tex[CPU][") + kind + QStringLiteral("][") + t.DebugName + QStringLiteral("]");
                // The buffer must hold both the caller's bytes and the padded layout of all
                // subresources, whichever is larger. The size is rounded up to whole blocks of 64
                // KB: 100000 bytes become 131072, while 65536 stay as they are.
                uint64_t size = std::max<uint64_t>(DataSize, r.GPUResource_Size);
                size = (size + 65535) / 65536 * 65536;
                DataSize = size;
                hr = DXCheckResult(FD3D12_Device->CreateCommittedResource(
                                       D3D12_HeapProperties(r.UploadHeapType), 0, TGpuResourceDesc::Buffer(size),
                                       readback ? GPU_RESOURCE_STATE_COPY_DEST : GPU_RESOURCE_STATE_GENERIC_READ,
                                       nullptr, r.UploadHeap),
                                   false, true,
                                   QStringLiteral("D3D12_CreateOrUpdate_Texture(") + r.DebugName_CPU +
                                       QStringLiteral(").CreateCommittedResource(Upload)"));
                r.UploadHeap->SetName(r.DebugName_CPU.toStdString());
                // With no texture behind it, the buffer stands for the resource, so the size,
                // stride and description fields are filled from it. The 256 matches the row pitch
                // alignment D3D12 requires for texture copies.
                if (!r.GPUResource) {
                    r.GPUResource_Desc = TextureDesc;
                    r.GPUResource_NumSubresources = std::max(1, r.GPUResource_NumSubresources);
                    r.GPUResource_Size = r.UploadHeap->SizeInBytes();
                    // Block-compressed rows are rows of 4 x 4 blocks.
                    r.GPUResource_Stride = int32_t(DXGI_FormatRowPitch(TextureDesc.Format, TextureDesc.Width, 256));
                }
            }
            if (!Failed(hr) && r.GPUResource && pData && RowPitch > 0) {
                HRESULT opened = S_OK;
                // With ExecuteAndWait false, the commands go into the manager's current list,
                // which the caller must already have open and must submit.
                if (ExecuteAndWait) opened = D3D12_CommandManager_EnterBeginRecording(CommandManager, false);
                if (!Failed(opened)) {
                    // Closes and submits the recording when the block is left, also when something
                    // below throws, so the manager is not left entered.
                    struct TClose {
                        TQMX_D3D_Renderer_Foundation* Self;
                        TQMX_D3D12_Renderer_CommandManager* M;
                        bool Open;
                        HRESULT* Result;
                        ~TClose() {
                            if (!Open) return;
                            try {
                                // This runs before hr is returned, both on the normal path and in
                                // the handler, so a failed submit still reaches the caller. An
                                // earlier failure is kept because it is closer to the cause.
                                // Nothing may escape from a destructor, since that would end the
                                // program.
                                const HRESULT done = Self->D3D12_CommandManager_EndExecuteAndLeave(M, true);
                                if (Failed(done) && !Failed(*Result)) *Result = done;
                            } catch (...) {
                            }
                        }
                    } close{this, CommandManager, ExecuteAndWait, &hr};
                    TQMX_D3D12_Renderer_CommandList* list = CommandManager->Renderer_CommandList();
                    r.GPUResource_Data = {const_cast<void*>(pData), int64_t(RowPitch), int64_t(DataSize)};
                    // The copy needs the texture in COPY_DEST, so it stands between two barriers.
                    // The state before is read from the record because a reused texture need not
                    // be in the state it was created with.
                    D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
                    const uint64_t copied = UpdateTextureFromMemory(*FD3D12_Device, *list, r, r.GPUResource_Data);
                    D3D12_ResourceBarrier(list, &r, r.GPUResource_State, InitialState);
                    // Nothing copied is a failure, even though the texture itself exists by now.
                    if (copied == 0)
                        hr = DXCheckResult(E_UNEXPECTED, false, false,
                                           head + QStringLiteral(").UpdateSubresources(") + QString::number(DataSize) +
                                               QStringLiteral(" bytes) failed (0 bytes)"));
                    else if (copied < DataSize)
                        hr = S_FALSE;
                } else {
                    hr = opened;
                }
            }
        }
        // A call without data drops a buffer left from an earlier upload, while a readback buffer
        // stays.
        if (DataSize == 0 && HeapType != TGpuHeapType::Readback) ReleaseAndNil_Interface(r.UploadHeap);
        return hr;
    } catch (const EDirectX&) {
        // A throw inside an assignment leaves hr at its older value, which may be S_OK or S_FALSE
        // from a previous step. Such a value must not be reported as success, so it becomes
        // E_FAIL.
        return Failed(hr) ? hr : E_FAIL;
    }
}

// Creates a default-heap resource in the COMMON state, with no views and no upload. An unchanged
// description returns S_FALSE and leaves the surface untouched.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateSurface(const QString& DebugName, TQMX_Renderer_Surface& Surface,
                                                          const TQMX_Renderer_SurfaceDesc& SurfaceDescr) {
    if (!FD3D12_Device) return E_FAIL;
    CheckCreate_IQMX_Renderer_D3D12_Resource(Surface.Surface12, DebugName);
    NameIfEmpty(Surface.DebugName, QStringLiteral("Surface[") + DebugName + QStringLiteral("]"));
    TQMX_Renderer_D3D12_Resource& r = *Surface.Surface12;
    NameIfEmpty(r.DebugName_GPU, Surface.DebugName + QStringLiteral("[GPU]"));
    const TGpuResourceDesc& desc = SurfaceDescr.Desc12;
    if (r.GPUResource && D3D12_ResourceDesc_IsEqual(r.GPUResource_Desc, desc, false)) return S_FALSE;
    TGpuClearValue clear;
    const TGpuClearValue* clearPtr = nullptr;
    if ((desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && FD3D12_DescriptorHeap_CPU_RTV_RTs) {
        clear = FD3D12_DescriptorHeap_CPU_RTV_RTs->OptimizedClearValue;
        clearPtr = &clear;
    } else if ((desc.Flags & GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) && FD3D12_DescriptorHeap_CPU_DSV) {
        clear = FD3D12_DescriptorHeap_CPU_DSV->OptimizedClearValue;
        clearPtr = &clear;
    }
    clear.Format = desc.Format;
    // The old resource goes first, so a failed creation leaves the surface empty. The next call
    // then tries again despite the equal description, because the comparison above also requires a
    // resource.
    ReleaseAndNil_Interface(r.GPUResource);
    r.GPUResource_Desc = desc;
    r.GPUResource_State = GPU_RESOURCE_STATE_COMMON;
    r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
    const HRESULT hr =
        DXCheckResult(FD3D12_Device->CreateCommittedResource(r.GPUResource_HeapProperties, 0, desc,
                                                             GPU_RESOURCE_STATE_COMMON, clearPtr, r.GPUResource),
                      false, false,
                      QStringLiteral("D3D12_CreateSurface(") + Surface.DebugName +
                          QStringLiteral(").CreateCommittedResource(Default)"));
    // A failure here is returned rather than thrown, so the pointer has to be tested before use.
    if (r.GPUResource) {
        r.GPUResource->SetName(r.DebugName_GPU.toStdString());
        r.GPUResource_GetDesc();
    }
    return hr;
}

// Fills one surface record for each back buffer and then reads which buffer is current. It returns
// S_OK even when a buffer could not be fetched, so callers should look at GPUResource of the
// record they use.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_SwapChainRenderTargets_Create() {
    if (FD3D12_DescriptorHeap_CPU_RTV_Backbuffers) FD3D12_DescriptorHeap_CPU_RTV_Backbuffers->DescriptorHandle_First();
    // With an unchanged count the existing records are refilled in place.
    if (FD3D12_SwapChainRenderTargets.size() != FDXGI_BackbufferCount) {
        // Records leaving the array must not stay current.
        Actual_Backbuffer = nullptr;
        FD3D12_SwapChainRenderTargets.resize(FDXGI_BackbufferCount);
    }
    for (uint32_t i = 0; i < FDXGI_BackbufferCount; ++i) {
        TQMX_Renderer_Surface& surface = FD3D12_SwapChainRenderTargets[i];
        surface.CheckInit();
        TQMX_Renderer_D3D12_Resource& r = *surface.Surface12;
        const QString head =
            QStringLiteral("D3D12_SwapChainRenderTargets_Create.DXGI_SwapChain.GetBuffer(") + QString::number(i);
        HRESULT hr = FDXGI_SwapChain ? FDXGI_SwapChain->GetBuffer(i, r.GPUResource) : E_FAIL;
        DXCheckResult(hr, false, false, head + QStringLiteral(")"));
        if (!r.GPUResource) {
            // A call that succeeds but delivers no buffer is reported as E_UNEXPECTED. The loop
            // goes on, so one bad buffer does not stop the others.
            DXCheckResult(zelgpu::GpuFailed(hr) ? hr : E_UNEXPECTED, false, false,
                          head + QStringLiteral(") failed: GPUResource = nil"));
            continue;
        }
        surface.DebugName = QStringLiteral("SwapChainSurface[") + QString::number(i) + QStringLiteral("]");
        r.DebugName_GPU = surface.DebugName;
        r.GPUResource->SetName(r.DebugName_GPU.toStdString());
        // Back buffers come from the swap chain ready for presenting, so tracking starts there and
        // the first barrier has to lead out of PRESENT.
        r.GPUResource_State = GPU_RESOURCE_STATE_PRESENT;
        r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
        const TGpuResourceDesc desc = r.GPUResource_GetDesc();
        if (FD3D12_DescriptorHeap_CPU_RTV_Backbuffers) {
            // Descriptor i belongs to back buffer i, so the buffer index also finds the render
            // target view.
            surface.RTVDescriptorHandle12 = FD3D12_DescriptorHeap_CPU_RTV_Backbuffers->DescriptorHandle(int32_t(i));
            FD3D12_Device->CreateRenderTargetView(r.GPUResource.get(), nullptr, surface.RTVDescriptorHandle12);
        }
        surface.RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2D;
        surface.RTViewDesc12.Format = desc.Format;
        // The buffers of a swap chain share one format, so the first is enough to learn the real
        // one.
        if (i == 0) FDXGI_SwapChainDESC1_Actual.Format = desc.Format;
    }
    // The current buffer need not be number 0, so the index is asked from the swap chain.
    if (FDXGI_SwapChain) FDXGI_BackbufferIndex = FDXGI_SwapChain->GetCurrentBackBufferIndex();
    return S_OK;
}

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_SwapChainRenderTargets_Release() {
    // The GPU may still be drawing into these buffers, so pending work is flushed before any
    // reference is dropped. DXGI refuses to resize a swap chain while references to its buffers
    // remain.
    D3D12_CommandManagers_FlushAll(false, false);
    Actual_Backbuffer = nullptr;
    for (TQMX_Renderer_Surface& surface : FD3D12_SwapChainRenderTargets) {
        if (surface.Surface12) surface.Surface12->SetToNil(true);
        surface.SetToNil();
    }
    // The empty array makes the next create call size it anew.
    FD3D12_SwapChainRenderTargets.clear();
    return S_OK;
}

// Creates a texture and enters it in the table of handles, from which
// D3D12_CreateTexture2D_FromHandle can open it. Unlike D3D12_CreateOrUpdate_Texture, it builds a
// new resource on every call, even for an equal description.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateTexture_SharedHandle(
    const QString& DebugName, TQMX_Renderer_Texture& DestTexture12, TQMX_SharedHandle& DestTexHandle,
    const TGpuResourceDesc& SourceDesc12, const TGpuShaderResourceViewDesc& SourceViewDesc12,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_RTV) {
    // Cleared first, so a call that fails early does not leave an old handle with the caller.
    DestTexHandle = 0;
    if (!FD3D12_Device) return E_FAIL;
    CheckCreate_IQMX_Renderer_D3D12_Resource(DestTexture12.Texture12, DebugName);
    TQMX_Renderer_D3D12_Resource& r = *DestTexture12.Texture12;
    NameIfEmpty(DestTexture12.DebugName, QStringLiteral("Tex[ALL,SHARED][") + DebugName + QStringLiteral("]"));
    NameIfEmpty(r.DebugName_GPU, QStringLiteral("Tex[GPU,SHARED][") + DebugName + QStringLiteral("]"));
    TGpuClearValue clear;
    const TGpuClearValue* clearPtr = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* rtvRange =
        UsedDescriptorHeap_RTV ? UsedDescriptorHeap_RTV : FD3D12_DescriptorHeap_CPU_RTV_RTs;
    if ((SourceDesc12.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && rtvRange) {
        clear = rtvRange->OptimizedClearValue;
        clearPtr = &clear;
    }
    clear.Format = SourceDesc12.Format;
    ReleaseAndNil_Interface(r.GPUResource);
    r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
    HRESULT hr =
        DXCheckResult(FD3D12_Device->CreateCommittedResource(r.GPUResource_HeapProperties, 1, SourceDesc12,
                                                             GPU_RESOURCE_STATE_COMMON, clearPtr, r.GPUResource),
                      false, true,
                      QStringLiteral("D3D12_CreateTexture_SharedHandle(") + DestTexture12.DebugName +
                          QStringLiteral(").CreateCommittedResource(Default)"));
    r.GPUResource->SetName(r.DebugName_GPU.toStdString());
    r.GPUResource_GetDesc();
    r.GPUResource_State = GPU_RESOURCE_STATE_COMMON;
    DestTexture12.SRVData.SRViewDesc12 = SourceViewDesc12;
    {
        // A handle of this process's own table: other processes and users
        // cannot open it, and it names nothing.
        std::lock_guard<std::mutex> guard(FSharedHandlesLock);
        // The table holds weak references and does not keep textures alive. Entries whose texture
        // is gone are swept out on each creation, which keeps the table from growing without end.
        FSharedHandles.erase(std::remove_if(FSharedHandles.begin(), FSharedHandles.end(),
                                            [](const auto& e) { return e.second.expired(); }),
                             FSharedHandles.end());
        // Handles count up instead of reusing the number of a swept entry, so an old handle does
        // not come to mean a newer texture.
        DestTexHandle = FNextSharedHandle++;
        FSharedHandles.emplace_back(DestTexHandle, r.GPUResource);
    }
    if (DestTexture12.CheckSetDescriptorHandle_SRV(UsedDescriptorHeap_SRV, true)) {
        FD3D12_Device->CreateShaderResourceView(r.GPUResource.get(), &DestTexture12.SRVData.SRViewDesc12,
                                                DestTexture12.SRVData.SRVDescriptorHandle12);
        DestTexture12.SRVData.IsSet = true;
    }
    // Without the flag or without a free descriptor the handle is set to 0, so a view from an
    // earlier texture cannot be used by mistake.
    if ((SourceDesc12.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) &&
        DestTexture12.CheckSetDescriptorHandle_RTV(UsedDescriptorHeap_RTV, true))
        FD3D12_Device->CreateRenderTargetView(r.GPUResource.get(), nullptr, DestTexture12.RTVDescriptorHandle12);
    else
        DestTexture12.RTVDescriptorHandle12.ptr = 0;
    return hr;
}

// Lets a second texture record refer to a resource created with a shared handle. The resource is
// not copied: both records own it together, and it lives until the last owner lets go.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateTexture2D_FromHandle(
    TQMX_Renderer_Texture& DestTexture12, TQMX_SharedHandle SourceTexHandle,
    const TGpuShaderResourceViewDesc& SourceViewDesc12,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV) {
    if (!FD3D12_Device) return E_FAIL;
    if (!DestTexture12.Texture12) DestTexture12.Prepare();
    DestTexture12.SetToNil(true);
    // Clearing the record may have dropped the resource object, and it is needed below.
    if (!DestTexture12.Texture12) DestTexture12.Texture12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    TGpuResourcePtr opened;
    {
        std::lock_guard<std::mutex> guard(FSharedHandlesLock);
        // lock() turns the weak reference into an owning one in a single step, so the texture
        // cannot vanish between the lookup and its use. The result is null if the handle is
        // unknown or its texture is already gone.
        for (const auto& e : FSharedHandles)
            if (e.first == SourceTexHandle) opened = e.second.lock();
    }
    DestTexture12.SRVData.SRViewDesc12 = SourceViewDesc12;
    // The destination has been emptied by this point, so a bad handle also costs it its former
    // contents.
    if (!opened) return E_INVALIDARG;
    DestTexture12.Texture12->GPUResource = opened;
    // S_OK only says that the resource was opened. Without a free descriptor there is no view,
    // which SRVData.IsSet tells.
    if (DestTexture12.CheckSetDescriptorHandle_SRV(UsedDescriptorHeap_SRV, true)) {
        FD3D12_Device->CreateShaderResourceView(opened.get(), &DestTexture12.SRVData.SRViewDesc12,
                                                DestTexture12.SRVData.SRVDescriptorHandle12);
        DestTexture12.SRVData.IsSet = true;
    }
    return S_OK;
}
