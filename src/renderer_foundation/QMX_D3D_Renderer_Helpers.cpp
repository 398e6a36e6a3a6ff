// Command-manager bracket, device access and buffer creation of the
// renderer object.
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_D3D_Renderer_HelpersInternal.h"

#include <atomic>
#include <cstring>

using namespace zelgpu;

namespace QMXRendererHelpers {

// Records a copy and returns the number of bytes it covers, or 0 when nothing was recorded. The
// list has to be recording and the GPU buffer has to be in the copy destination state. The upload
// heap must keep its bytes until the list has executed, as the GPU reads them only then.
uint64_t UpdateBufferFromMemory(TQMX_D3D12_Renderer_CommandList& List, TQMX_Renderer_D3D12_Resource& R,
                                const void* pData, uint64_t DataSize) {
    if (!R.GPUResource || !R.UploadHeap || !pData || DataSize == 0) return 0;
    // The smallest of the three sizes bounds both the memcpy and the GPU copy. With 4096 bytes of
    // data, a 4096-byte upload heap and a 1024-byte GPU buffer the result is 1024, and the caller
    // finds the shortfall by comparing it with what it asked for.
    const uint64_t bytes = std::min<uint64_t>({DataSize, R.UploadHeap->SizeInBytes(), R.GPUResource->SizeInBytes()});
    void* mapped = nullptr;
    if (Failed(R.UploadHeap->Map(0, nullptr, &mapped)) || !mapped) return 0;
    std::memcpy(mapped, pData, size_t(bytes));
    R.UploadHeap->Unmap(0, nullptr);
    List.CommandList->CopyBufferRegion(R.GPUResource.get(), 0, R.UploadHeap.get(), 0, bytes);
    return bytes;
}

// Fills subresource 0 and no other mip or array slice. The result is the size of the upload layout
// including row padding, not the number of bytes taken from the caller; 0 means that nothing was
// recorded.
uint64_t UpdateTextureFromMemory(TGpuDevice& Device, TQMX_D3D12_Renderer_CommandList& List,
                                 TQMX_Renderer_D3D12_Resource& R, const TQMX_SubresourceData& Data) {
    if (!R.GPUResource || !R.UploadHeap || !Data.pData || Data.RowPitch <= 0) return 0;
    const TGpuResourceDesc desc = R.GPUResource->GetDesc();
    TGpuPlacedSubresourceFootprint fp;
    uint32_t rows = 0;
    uint64_t rowBytes = 0, total = 0;
    // The copy layout differs from the caller's: D3D12 wants rows in an upload buffer aligned to
    // 256 bytes. A row of 400 bytes thus gets a RowPitch of 512 there, while rowBytes stays 400.
    Device.GetCopyableFootprints(desc, 0, 1, 0, &fp, &rows, &rowBytes, &total);
    // Checked before mapping, because the row loop below writes at offsets from the layout and
    // does not look at the heap size again.
    if (total > R.UploadHeap->SizeInBytes()) return 0;
    void* mapped = nullptr;
    if (Failed(R.UploadHeap->Map(0, nullptr, &mapped)) || !mapped) return 0;
    // Rows of the caller's pitch into rows of the copy pitch; never more
    // than the caller's data holds.
    const uint64_t copyBytes = std::min<uint64_t>(rowBytes, uint64_t(Data.RowPitch));
    // Without a slice pitch the caller vouches for full rows. With RowPitch 400, SlicePitch 1000
    // and four rows of 400 bytes, rows 0 and 1 end at 400 and 800 and are copied; row 2 would end
    // at 1200 and stops the loop.
    const uint64_t available = Data.SlicePitch > 0 ? uint64_t(Data.SlicePitch) : uint64_t(Data.RowPitch) * rows;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint64_t from = uint64_t(y) * uint64_t(Data.RowPitch);
        if (from + copyBytes > available) break;
        // Source and target advance by different pitches. With 400 in the caller's data and 512 in
        // the layout, row 2 is read at 800 and written at 1024 past the layout's offset.
        std::memcpy(static_cast<uint8_t*>(mapped) + fp.Offset + uint64_t(y) * fp.Footprint.RowPitch,
                    static_cast<const uint8_t*>(Data.pData) + from, size_t(copyBytes));
    }
    R.UploadHeap->Unmap(0, nullptr);
    // The texture side is addressed by subresource, the upload side by the footprint, since a
    // buffer has no format or row layout of its own. It has to be the same footprint the rows were
    // written with.
    TGpuTextureCopyLocation dst;
    dst.pResource = R.GPUResource.get();
    dst.Type = TGpuTextureCopyType::SubresourceIndex;
    dst.SubresourceIndex = 0;
    TGpuTextureCopyLocation src;
    src.pResource = R.UploadHeap.get();
    src.Type = TGpuTextureCopyType::PlacedFootprint;
    src.PlacedFootprint = fp;
    List.CommandList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    return total;
}

// The first name wins. Callers run this on every update, so a name set at creation or by an
// earlier call survives.
void NameIfEmpty(QString& Name, const QString& Value) {
    if (Name.isEmpty()) Name = Value;
}

}  // namespace QMXRendererHelpers

using namespace QMXRendererHelpers;

TQMX_D3D_Renderer_Foundation::TQMX_D3D_Renderer_Foundation() { FD3D12_VertexData_Quad.Prepare(); }

TQMX_D3D_Renderer_Foundation::~TQMX_D3D_Renderer_Foundation() { FD3D12_VertexData_Quad.Release(); }

// ---------------------------------------------------------------------------
// Command-manager bracket and device access

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CommandManager_EnterBeginRecording(
    TQMX_D3D12_Renderer_CommandManager* CommandManager, bool AllocatorReset) {
    // After success the manager is locked and its list is recording.
    // D3D12_CommandManager_EndExecuteAndLeave is the counterpart that executes the list and gives
    // the lock back, so the two calls have to be paired.
    if (!CommandManager) return E_NOINTERFACE;
    CommandManager->Lock(cInfiniteWaitingTime);
    try {
        // The reset comes before recording starts, because D3D12 does not allow an allocator to be
        // reset while a list records into it. Callers that pass false go on with the allocator as
        // it is.
        if (AllocatorReset) CommandManager->CommandAllocator_Reset(true);
        const HRESULT hr = CommandManager->CommandList_BeginRecording();
        // The name is put together only for a failure: every frame opens here.
        if (Failed(hr))
            DXCheckResult(hr, false, true,
                          QStringLiteral("D3D12_CommandManager_EnterBeginRecording(") + CommandManager->DebugName() +
                              QStringLiteral(")"));
        return hr;
    } catch (...) {
        // An exception gives the caller no recording to close, so the lock is returned here;
        // otherwise other threads would wait for the manager without end.
        CommandManager->Unlock();
        throw;
    }
}

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CommandManager_EndExecuteAndLeave(
    TQMX_D3D12_Renderer_CommandManager* CommandManager, bool WaitForExec) {
    if (!CommandManager) return E_NOINTERFACE;
    // The destructor runs after the return expression has been evaluated, so the manager stays
    // locked until the list is closed and submitted. It also unlocks when that call throws.
    struct TLeave {
        TQMX_D3D12_Renderer_CommandManager* M;
        ~TLeave() { M->Unlock(); }
    } leave{CommandManager};
    return CommandManager->CommandList_EndRecordingAndExecute(WaitForExec, false, nullptr);
}

bool TQMX_D3D_Renderer_Foundation::D3D12_DeviceIfAny(TGpuDevicePtr& Dev) const {
    // Hands out the device whatever state the renderer is in, even before initialization has
    // finished or after a device error. Callers that want to start new work use
    // D3D12_DeviceIfReady.
    Dev = FD3D12_Device;
    return Dev != nullptr;
}

namespace {

// The device flags are set by one thread and read by every other one; they
// are read as atomics, as the renderer writes them.
bool helperFlag(const bool& Flag) { return std::atomic_ref<bool>(const_cast<bool&>(Flag)).load(); }

}  // namespace

bool TQMX_D3D_Renderer_Foundation::D3D12_DeviceIfReady(TGpuDevicePtr& Dev) const {
    // Cleared first, so a reference the caller brought along does not pass for a ready device when
    // one of the conditions fails.
    Dev.reset();
    if (helperFlag(FRenderer_Initialized) && !helperFlag(FNeedsTo_Initialize) &&
        !helperFlag(FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR) && !ApplicationIsShuttingDown.load())
        Dev = FD3D12_Device;
    return Dev != nullptr;
}

// Answers yes or no and hands out no reference. Code that goes on to use the device takes the
// overload that fills Dev, so that the device stays alive meanwhile.
bool TQMX_D3D_Renderer_Foundation::D3D12_DeviceIfReady() const {
    return helperFlag(FRenderer_Initialized) && !helperFlag(FNeedsTo_Initialize) &&
           !helperFlag(FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR) && FD3D12_Device != nullptr;
}

// The render thread has a copy manager to itself; every other thread gets the loader's. Several
// threads can therefore meet on the loader's manager, which is why the copy steps below lock it.
TQMX_D3D12_Renderer_CommandManager* TQMX_D3D_Renderer_Foundation::GetCommandManager_Copy_LoaderThread() const {
    return std::this_thread::get_id() == RenderThreadId ? FD3D12_CommandManager_Copy
                                                        : FD3D12_CommandManager_LoaderThread_Copy;
}

// ---------------------------------------------------------------------------
// Generic buffers

namespace {

// Locks a manager for a copy step and, with ExecuteAndWait, opens its list;
// the destructor closes, executes and waits and unlocks in every case.
class TCopyBracket {
public:
    // With ExecuteAndWait the manager is locked twice, here and in
    // D3D12_CommandManager_EnterBeginRecording, so its lock has to allow nesting. Without it only
    // the lock is taken: the caller's list must already be recording, and the copy goes into that
    // list to run when the caller executes it.
    TCopyBracket(TQMX_D3D_Renderer_Foundation& Renderer, TQMX_D3D12_Renderer_CommandManager* Manager,
                 bool ExecuteAndWait)
        : FRenderer(Renderer), FManager(Manager) {
        // Nothing is locked or opened in this case, so the destructor does not touch the null
        // manager. The caller sees the error through Result().
        if (!FManager) {
            FResult = E_NOINTERFACE;
            return;
        }
        FManager->Lock(cInfiniteWaitingTime);
        FLocked = true;
        if (ExecuteAndWait) {
            // The allocator is not reset here, so memory of earlier lists that may still be in
            // flight is left alone.
            FResult = FRenderer.D3D12_CommandManager_EnterBeginRecording(FManager, false);
            FOpened = Succeeded(FResult);
        }
    }
    // Finish does nothing when the caller has already called it; here it serves the paths that
    // leave early. Its exceptions are swallowed because one that escapes a destructor ends the
    // process. The bracket's own lock goes last, after the list is closed.
    ~TCopyBracket() {
        try {
            Finish();
        } catch (...) {
        }
        if (FLocked) FManager->Unlock();
    }
    // Closes and executes an opened recording (once); its result.
    HRESULT Finish() {
        if (!FOpened) return S_OK;
        // Cleared before the call, not after it: if closing throws, the destructor's second Finish
        // must not close the list and unlock the manager again.
        FOpened = false;
        return FRenderer.D3D12_CommandManager_EndExecuteAndLeave(FManager, true);
    }
    HRESULT Result() const { return FResult; }
    // Null without a manager, so callers check Result() before they use the list.
    TQMX_D3D12_Renderer_CommandList* List() const { return FManager ? FManager->Renderer_CommandList() : nullptr; }

private:
    TQMX_D3D_Renderer_Foundation& FRenderer;
    TQMX_D3D12_Renderer_CommandManager* FManager;
    // Stands for the lock taken by the bracket itself. The second lock, which comes with an opened
    // recording, is tracked by FOpened and given back inside Finish.
    bool FLocked = false;
    bool FOpened = false;
    HRESULT FResult = S_OK;
};

bool HeapPropertiesEqual(const TGpuHeapProperties& A, const TGpuHeapProperties& B) {
    return A.Type == B.Type && A.CreationNodeMask == B.CreationNodeMask && A.VisibleNodeMask == B.VisibleNodeMask;
}

}  // namespace

// Keeps or replaces the resource, makes sure of an upload heap where one is wanted, then records
// the copy. S_FALSE reports that an existing object was reused, so callers should test with
// Succeeded or Failed and not compare with S_OK. Either way the caller's Resource may point to a
// new object afterwards.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateOrUpdate_Resource(
    const QString& DebugName, IQMX_Renderer_D3D12_Resource& Resource, const TGpuResourceDesc& ResourceDesc,
    const TGpuHeapProperties& HeapProperties, uint32_t HeapFlags, TGpuResourceStates FinalState,
    TQMX_D3D12_Renderer_CommandManager* CommandManager, bool CreateUploadHeap, const void* pData, uint32_t DataSize,
    bool AllowLargerBuffer, bool ExecuteAndWait) {
    HRESULT hr = E_FAIL;
    // Width is the byte size for a buffer, and an empty one cannot be created. Both cases leave
    // the caller's resource as it was.
    if (ResourceDesc.Width == 0 || !FD3D12_Device) return hr;
    bool kept = false;
    if (Resource) {
        const TQMX_Renderer_D3D12_Resource& r = *Resource;
        // Requested flags of 0 accept a resource with any flags. With AllowLargerBuffer a buffer
        // of 4096 bytes also serves a request for 1000, but one for 5000 replaces it. The heap
        // properties have to match in every case.
        kept = (HeapFlags == 0 || r.GPUResource_HeapFlags == HeapFlags) &&
               (D3D12_ResourceDesc_IsEqual(r.GPUResource_Desc, ResourceDesc, false) ||
                (AllowLargerBuffer && r.GPUResource_Desc.Dimension == TGpuResourceDimension::Buffer &&
                 r.GPUResource_Desc.Width >= ResourceDesc.Width)) &&
               HeapPropertiesEqual(r.GPUResource_HeapProperties, HeapProperties);
    }
    if (kept) {
        hr = S_FALSE;
    } else {
        // The old resource goes before the new one is made, and the new object starts without an
        // upload heap, so the step further down creates a matching one.
        ReleaseAndNil_Interface(Resource);
        Resource = std::make_shared<TQMX_Renderer_D3D12_Resource>();
        Resource->DebugName_GPU = DebugName + QStringLiteral(".GPU");
        Resource->DebugName_CPU = DebugName + QStringLiteral(".CPU");
        Resource->GPUResource_Desc = ResourceDesc;
        Resource->GPUResource_Size = ResourceDesc.Width;
        Resource->GPUResource_State = GPU_RESOURCE_STATE_COMMON;
        if (HeapProperties.Type == TGpuHeapType::Upload) {
            Resource->GPUResource_HeapProperties = HeapProperties;
            // Only a placeholder. For the upload type the block below always runs, finds no upload
            // heap in the new object and replaces this value with the result of creating one.
            hr = E_NOINTERFACE;
        } else {
            // Created in COMMON, not in FinalState. The move to FinalState is recorded after the
            // copy, so a call that copies nothing leaves the resource in COMMON, and
            // GPUResource_State says so.
            hr = DXCheckResult(
                FD3D12_Device->CreateCommittedResource(HeapProperties, HeapFlags, ResourceDesc,
                                                       GPU_RESOURCE_STATE_COMMON, nullptr, Resource->GPUResource),
                false, true,
                QStringLiteral("D3D12_CreateOrUpdate_Resource(") + DebugName +
                    QStringLiteral(").CreateCommittedResource(GPUResource)"));
            Resource->GPUResource->SetName(Resource->DebugName_GPU.toStdString());
            Resource->GPUResource_GetDesc();
            Resource->GPUResource_HeapProperties = Resource->GPUResource->GetHeapProperties();
            Resource->GPUResource_HeapFlags = HeapFlags;
        }
    }
    TQMX_Renderer_D3D12_Resource& r = *Resource;
    if (CreateUploadHeap || HeapProperties.Type == TGpuHeapType::Upload) {
        if (r.UploadHeap) {
            hr = S_FALSE;
        } else {
            // D3D12 requires resources in an upload heap to start in GENERIC_READ and to stay
            // there, so no barrier is ever recorded for this side.
            hr = DXCheckResult(
                FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Upload), 0, ResourceDesc,
                                                       GPU_RESOURCE_STATE_GENERIC_READ, nullptr, r.UploadHeap),
                false, true,
                QStringLiteral("D3D12_CreateOrUpdate_Resource(") + DebugName +
                    QStringLiteral(").CreateCommittedResource(Upload)"));
            r.UploadHeap->SetName(r.DebugName_CPU.toStdString());
        }
    }
    // Calls that only create end here. So does the upload type, which has no GPU resource to copy
    // into: its caller writes to the upload heap directly.
    if (Failed(hr) || DataSize == 0 || !r.GPUResource || !r.UploadHeap) return hr;
    // The default depends on the calling thread, so a loader thread does not record into the
    // render thread's copy list.
    if (!CommandManager) CommandManager = GetCommandManager_Copy_LoaderThread();
    TCopyBracket bracket(*this, CommandManager, ExecuteAndWait);
    if (Failed(bracket.Result())) return bracket.Result();
    TQMX_D3D12_Renderer_CommandList* list = bracket.List();
    list->ResourceBarrier(&r, r.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
    if (pData) {
        // The copy leaves the buffer in COMMON, from where it moves on.
        r.GPUResource_Data = {const_cast<void*>(pData), int64_t(DataSize), int64_t(DataSize)};
        UpdateBufferFromMemory(*list, r, pData, DataSize);
        r.GPUResource_State = GPU_RESOURCE_STATE_COMMON;
    } else {
        // Without new data the present contents of the upload heap are sent again, for callers
        // that have written into the heap themselves.
        list->CommandList->CopyBufferRegion(r.GPUResource.get(), 0, r.UploadHeap.get(), 0, DataSize);
    }
    list->ResourceBarrier(&r, r.GPUResource_State, FinalState);
    const HRESULT done = bracket.Finish();
    // A failed execution replaces a success or S_FALSE, but it does not hide an earlier error.
    if (Failed(done) && !Failed(hr)) hr = done;
    return hr;
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateOrUpdate_VertexBuffer(
    const QString& DebugName, TQMX_Renderer_VertexBuffer* VertexBuffer, int32_t VertexDataSize, int32_t VertexStride,
    const void* pVertexData, TGpuResourceStates FinalState, TQMX_D3D12_Renderer_CommandManager* CommandManager,
    bool AllowUAV, TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, bool StructuredBuffer,
    bool ExecuteAndWait, int32_t MinBufferSize, bool UploadData) {
    // Works in a fixed order: check the arguments, keep or create the GPU buffer, fill the vertex
    // view, place the descriptors, keep or create the upload heap, copy. The descriptors need the
    // buffer and the copy needs both resources. The starting E_FAIL is what a missing device
    // returns.
    HRESULT hr = E_FAIL;
    // Taken before the try block so that the handler at the end can name the buffer without
    // following a pointer that may be null.
    const QString name = VertexBuffer ? VertexBuffer->DebugName : DebugName;
    try {
        // Set ahead of DXCheckResult, so that if the check throws, the handler finds a failure
        // code in hr and returns E_INVALIDARG in place of the general exception code.
        if (!VertexBuffer) hr = E_INVALIDARG;
        if (!VertexBuffer)
            return DXCheckResult(E_INVALIDARG, false, true,
                                 QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + DebugName +
                                     QStringLiteral("): Vertexbuffer = nil"));
        NameIfEmpty(VertexBuffer->DebugName, QStringLiteral("VB[ALL].") + DebugName);
        if (VertexDataSize < 1 || VertexStride < 1) hr = E_INVALIDARG;
        if (VertexDataSize < 1 || VertexStride < 1)
            return DXCheckResult(E_INVALIDARG, false, true,
                                 QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + VertexBuffer->DebugName +
                                     QStringLiteral("): Invalid VertexDataSize or -Stride (Size: ") +
                                     QString::number(VertexDataSize) + QStringLiteral(" + Stride: ") +
                                     QString::number(VertexStride) + QStringLiteral(")"));
        if (!FD3D12_Device) return hr;
        // Room for growth. With MinBufferSize 1000 and 600 bytes of data both buffers get 1000
        // bytes, and a later call with 900 bytes fits without a new resource. The views still
        // describe only the bytes in use.
        const int32_t capacity = std::max(MinBufferSize, VertexDataSize);
        CheckCreate_IQMX_Renderer_D3D12_Resource(VertexBuffer->VertexBuffer12, DebugName);
        TQMX_Renderer_D3D12_Resource& r = *VertexBuffer->VertexBuffer12;
        NameIfEmpty(r.DebugName_CPU, QStringLiteral("VB[CPU].") + DebugName);
        NameIfEmpty(r.DebugName_GPU, QStringLiteral("VB[GPU].") + DebugName);
        // True when both halves exist already, so that a call without data can send the upload
        // heap's contents again. Creating either half anew below clears it, because there is then
        // no earlier content to send.
        bool reuploadPending = UploadData && r.GPUResource && r.UploadHeap;
        const TGpuResourceFlags flags = AllowUAV ? GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : GPU_RESOURCE_FLAG_NONE;
        // The flags have to match because a resource's permission for unordered access is fixed at
        // creation. The size is compared with the data and not with MinBufferSize, so a larger
        // minimum alone does not replace a buffer.
        if (r.GPUResource && r.GPUResource_Size >= uint64_t(VertexDataSize) && r.GPUResource_Desc.Flags == flags) {
            hr = S_FALSE;
        } else {
            r.SetToNil(false);
            reuploadPending = false;
            // With data to come the buffer starts in COMMON and the barriers around the copy take
            // it further. Without data it is created directly in the state the caller wants.
            r.GPUResource_State = pVertexData ? GPU_RESOURCE_STATE_COMMON : FinalState;
            TGpuResourceDesc desc = TGpuResourceDesc::Buffer(uint64_t(capacity));
            desc.Flags = flags;
            hr =
                DXCheckResult(FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Default), 0,
                                                                     desc, r.GPUResource_State, nullptr, r.GPUResource),
                              false, true,
                              QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + VertexBuffer->DebugName +
                                  QStringLiteral(").CreateCommittedResource(Default)"));
            r.GPUResource->SetName(r.DebugName_GPU.toStdString());
            r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
            r.GPUResource_Size = uint64_t(capacity);
            r.GPUResource_GetDesc();
            // The new buffer has a new address, and the vertex view holds nothing but that address
            // to find it. A kept buffer keeps its address, so this belongs in the creation branch.
            VertexBuffer->VertexBufferView12.BufferLocation = r.GPUResource->GetGPUVirtualAddress();
            // The existing descriptor still describes the released buffer. Clearing the flag makes
            // the comparison below fail, so the view is written again even when its description is
            // unchanged.
            VertexBuffer->SRVData.IsSet = false;
        }
        // Whole vertices only: 100 bytes at a stride of 32 give 3 elements, and the last 4 bytes
        // belong to none. The shader view below uses this count.
        VertexBuffer->nElements = VertexDataSize / VertexStride;
        // The bytes in use, not the capacity. D3D12_Update_VertexBuffer reads this value back when
        // it is called with size 0.
        VertexBuffer->VertexBufferView12.SizeInBytes = uint32_t(VertexDataSize);
        VertexBuffer->VertexBufferView12.StrideInBytes = uint32_t(VertexStride);

        if (UsedDescriptorHeap_SRV) {
            TGpuShaderResourceViewDesc srv;
            srv.ViewDimension = TGpuViewDimension::Buffer;
            srv.FirstElement = 0;
            srv.NumElements = uint32_t(VertexBuffer->nElements);
            // A structured view has no format and carries the stride; the other kind carries a
            // format and a stride of 0. D3D12 does not accept a buffer view that has both.
            srv.Format = StructuredBuffer ? GPU_FORMAT_UNKNOWN : TGpuFormat(39);
            srv.StructureByteStride = StructuredBuffer ? uint32_t(VertexStride) : 0;
            TQMX_Renderer_SRV_Data& s = VertexBuffer->SRVData;
            // The ID is compared as well as the pointer, since the same slave object can have
            // moved on to another pass in which the old descriptor no longer counts. If all of it
            // matches, neither a new descriptor nor a new view is needed.
            const bool same = s.IsSet && s.SRVDescriptorHeapPtr == UsedDescriptorHeap_SRV &&
                              s.SRVDescriptorHeapUniqueID == UsedDescriptorHeap_SRV->HeapUniqueID() &&
                              std::memcmp(&s.SRViewDesc12, &srv, sizeof(srv)) == 0;
            if (!same) {
                s.SRViewDesc12 = srv;
                if (!UsedDescriptorHeap_SRV->CheckSetDescriptorHandle_SRV(s, true)) {
                    // Leaves the record unset so that the next call tries again and does not take
                    // the description stored above for a finished view.
                    s.IsSet = false;
                    RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + r.DebugName_GPU +
                                     QStringLiteral(").CheckSetDescriptorHandle_SRV(") +
                                     UsedDescriptorHeap_SRV->DebugName() + QStringLiteral(") error: failed"));
                    return E_POINTER;
                }
                RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + r.DebugName_GPU +
                                 (StructuredBuffer ? QStringLiteral(").SRV as StructuredBuffer(")
                                                   : QStringLiteral(").SRV as RawBuffer(")) +
                                 UsedDescriptorHeap_SRV->DebugName() + QStringLiteral("), Stride: ") +
                                 QString::number(srv.StructureByteStride) + QStringLiteral(" Elements: ") +
                                 QString::number(srv.NumElements));
                // Comes after the check, because the destination handle in the record is filled in
                // by CheckSetDescriptorHandle_SRV.
                FD3D12_Device->CreateShaderResourceView(r.GPUResource.get(), &s.SRViewDesc12, s.SRVDescriptorHandle12);
                s.IsSet = true;
            }
            // Reached only with a slave given. AllowUAV without one still creates the buffer with
            // the unordered access flag, but places no view.
            if (AllowUAV) {
                TGpuUnorderedAccessViewDesc uav;
                uav.ViewDimension = TGpuViewDimension::Buffer;
                uav.NumElements = uint32_t(VertexBuffer->nElements);
                uav.Format = StructuredBuffer ? GPU_FORMAT_UNKNOWN : TGpuFormat(39);
                uav.StructureByteStride = StructuredBuffer ? uint32_t(VertexStride) : 0;
                TQMX_Renderer_UAV_Data& u = VertexBuffer->UAVData;
                const bool sameUav = u.UAVDescriptorHeapPtr == UsedDescriptorHeap_SRV &&
                                     u.UAVDescriptorHeapUniqueID == UsedDescriptorHeap_SRV->HeapUniqueID() &&
                                     std::memcmp(&u.UAViewDesc12, &uav, sizeof(uav)) == 0;
                if (!sameUav) {
                    u.UAViewDesc12 = uav;
                    if (!UsedDescriptorHeap_SRV->CheckSetDescriptorHandle_UAV(u, true)) {
                        RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + r.DebugName_GPU +
                                         QStringLiteral(").CheckSetDescriptorHandle_UAV(") +
                                         UsedDescriptorHeap_SRV->DebugName() + QStringLiteral(") error: failed"));
                        return E_POINTER;
                    }
                    FD3D12_Device->CreateUnorderedAccessView(r.GPUResource.get(), &u.UAViewDesc12,
                                                             u.UAVDescriptorHandle12);
                    u.IsSet = true;
                }
            }
        }
        if (r.UploadHeap) {
            hr = S_FALSE;
        } else {
            reuploadPending = false;
            // Gets the full capacity like the GPU buffer, so data that later grows into the spare
            // room fits on both sides of the copy.
            hr = DXCheckResult(
                FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Upload), 0,
                                                       TGpuResourceDesc::Buffer(uint64_t(capacity)),
                                                       GPU_RESOURCE_STATE_GENERIC_READ, nullptr, r.UploadHeap),
                false, true,
                QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + VertexBuffer->DebugName +
                    QStringLiteral(").CreateCommittedResource(Upload)"));
            r.UploadHeap->SetName(r.DebugName_CPU.toStdString());
        }
        // New data is copied whenever uploading is wanted. Without data, the earlier contents are
        // sent again only if both resources survived from a previous call. With UploadData false
        // the resources and views are prepared and nothing is recorded.
        if (UploadData && (pVertexData || reuploadPending)) {
            if (!CommandManager) CommandManager = GetCommandManager_Copy_LoaderThread();
            // Without ExecuteAndWait the copy is merely recorded in the list that is already open,
            // and the upload heap must not be overwritten until that list has run.
            TCopyBracket bracket(*this, CommandManager, ExecuteAndWait);
            if (Failed(bracket.Result())) return bracket.Result();
            TQMX_D3D12_Renderer_CommandList* list = bracket.List();
            if (pVertexData) {
                r.GPUResource_Data = {const_cast<void*>(pVertexData), VertexDataSize, VertexDataSize};
                D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
                const uint64_t copied = UpdateBufferFromMemory(*list, r, pVertexData, uint64_t(VertexDataSize));
                D3D12_ResourceBarrier(list, &r, r.GPUResource_State, FinalState);
                // The helper clamps to the smaller buffer and returns 0 if mapping fails, so a
                // short count is the only sign of a partial upload. The barrier to FinalState is
                // recorded before this check, so the buffer's state is right even then.
                if (copied < uint64_t(VertexDataSize))
                    hr = DXCheckResult(E_UNEXPECTED, false, false,
                                       QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + VertexBuffer->DebugName +
                                           QStringLiteral(").UpdateSubresources(") + QString::number(VertexDataSize) +
                                           QStringLiteral(" bytes) error: Only ") + QString::number(copied) +
                                           QStringLiteral(" bytes transfered"));
            } else {
                D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
                // The upload heap is the source as it stands; the CPU does not write to it on this
                // path.
                list->CommandList->CopyBufferRegion(r.GPUResource.get(), 0, r.UploadHeap.get(), 0,
                                                    uint64_t(VertexDataSize));
                D3D12_ResourceBarrier(list, &r, r.GPUResource_State, FinalState);
            }
            const HRESULT done = bracket.Finish();
            if (Failed(done) && !Failed(hr)) hr = done;
        }
        return hr;
    } catch (...) {
        RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_VertexBuffer(") + name + QStringLiteral(") exception: ") +
                         ExceptionText(std::current_exception()));
        // An error already noted in hr is more precise than the general code. The general code is
        // for exceptions that arrive while hr still says success.
        return Failed(hr) ? hr : QMX_E_BUFFER_CREATION_EXCEPTION;
    }
}

// Refreshes a buffer that exists already. Without one it answers E_FAIL and creates nothing.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_Update_VertexBuffer(TQMX_Renderer_VertexBuffer* VertexBuffer,
                                                                int32_t VertexDataSize, int32_t VertexStride,
                                                                const void* pVertexData, TGpuResourceStates FinalState,
                                                                TQMX_D3D12_Renderer_CommandManager* CommandManager) {
    if (!VertexBuffer || !VertexBuffer->VertexBuffer12) return E_FAIL;
    // Size 0 and stride 0 each stand for the value of the last call, read from the vertex view. A
    // buffer whose view was filled with 1200 bytes at stride 24 is therefore sent again in full as
    // 1200 bytes.
    if (VertexDataSize == 0) VertexDataSize = int32_t(VertexBuffer->VertexBufferView12.SizeInBytes);
    if (VertexStride == 0) VertexStride = int32_t(VertexBuffer->VertexBufferView12.StrideInBytes);
    return D3D12_CreateOrUpdate_VertexBuffer_WaitFor(QString(), VertexBuffer, VertexDataSize, VertexStride, pVertexData,
                                                     FinalState, CommandManager, false, nullptr, true, 0, true);
}

// Follows the same order as the vertex buffer but without spare capacity: new resources get
// exactly IndexDataSize bytes. Indices are 32-bit throughout, in the index view as well as in the
// shader view.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateOrUpdate_IndexBuffer(
    const QString& DebugName, TQMX_Renderer_IndexBuffer* IndexBuffer, int32_t IndexDataSize, const void* pIndexData,
    TGpuResourceStates FinalState, TQMX_D3D12_Renderer_CommandManager* CommandManager,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, bool ExecuteAndWait) {
    HRESULT hr = E_FAIL;
    if (!IndexBuffer) return E_INVALIDARG;
    try {
        NameIfEmpty(IndexBuffer->DebugName, QStringLiteral("VB[ALL].") + DebugName);
        // Noted before the check for the handler's sake, as in the vertex buffer: a throwing
        // DXCheckResult still ends in E_INVALIDARG.
        if (IndexDataSize <= 0) hr = E_INVALIDARG;
        if (IndexDataSize <= 0)
            return DXCheckResult(E_INVALIDARG, false, true,
                                 QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + IndexBuffer->DebugName +
                                     QStringLiteral(") error: Invalid IndexDataSize (=") +
                                     QString::number(IndexDataSize) + QStringLiteral(")"));
        if (!FD3D12_Device) return hr;
        CheckCreate_IQMX_Renderer_D3D12_Resource(IndexBuffer->IndexBuffer12, DebugName);
        TQMX_Renderer_D3D12_Resource& r = *IndexBuffer->IndexBuffer12;
        NameIfEmpty(r.DebugName_CPU, QStringLiteral("VB[CPU].") + DebugName);
        NameIfEmpty(r.DebugName_GPU, QStringLiteral("VB[GPU].") + DebugName);
        // Remembers whether an earlier call had made the buffer, which permits sending the upload
        // heap's contents again when no data is given.
        bool hadResource = r.GPUResource != nullptr;
        // A larger buffer is kept: one of 4096 bytes serves 3000 bytes of indices, and the view
        // below is then narrowed to 3000.
        if (r.GPUResource && r.GPUResource_Size >= uint64_t(IndexDataSize)) {
            hr = S_FALSE;
        } else {
            r.SetToNil(false);
            // The same choice as for vertices: COMMON when a copy follows, otherwise the state the
            // caller asked for.
            r.GPUResource_State = pIndexData ? GPU_RESOURCE_STATE_COMMON : FinalState;
            hr = DXCheckResult(FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Default), 0,
                                                                      TGpuResourceDesc::Buffer(uint64_t(IndexDataSize)),
                                                                      r.GPUResource_State, nullptr, r.GPUResource),
                               false, true,
                               QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + IndexBuffer->DebugName +
                                   QStringLiteral(").CreateCommittedResource(Default)"));
            r.GPUResource->SetName(r.DebugName_GPU.toStdString());
            r.GPUResource_HeapProperties = D3D12_HeapProperties(TGpuHeapType::Default);
            r.GPUResource_GetDesc();
            r.GPUResource_Size = uint64_t(IndexDataSize);
            IndexBuffer->IndexBufferView12.BufferLocation = r.GPUResource->GetGPUVirtualAddress();
            // IndexDataSize is above 0 here, so the 0 makes the comparison below differ and the
            // views are rebuilt for the new buffer, even if the size is the same as before.
            IndexBuffer->IndexBufferView12.SizeInBytes = 0;
        }
        // With an unchanged size and a kept buffer, the address, the element count and the
        // descriptor still hold, so refreshing the contents alone costs no descriptor work.
        if (uint32_t(IndexDataSize) != IndexBuffer->IndexBufferView12.SizeInBytes) {
            IndexBuffer->IndexBufferView12.SizeInBytes = uint32_t(IndexDataSize);
            IndexBuffer->IndexBufferView12.Format = GPU_FORMAT_R32_UINT;
            // Four bytes per index: 36 bytes make 9 indices, or 3 triangles in a triangle list.
            IndexBuffer->nElements = IndexDataSize / 4;
            if (UsedDescriptorHeap_SRV) {
                TQMX_Renderer_SRV_Data& s = IndexBuffer->SRVData;
                s.SRViewDesc12.ViewDimension = TGpuViewDimension::Buffer;
                s.SRViewDesc12.FirstElement = 0;
                s.SRViewDesc12.NumElements = uint32_t(IndexDataSize / 4);
                // Shaders read the indices as a structured buffer with one 4-byte index per
                // element, so NumElements equals the index count.
                s.SRViewDesc12.StructureByteStride = 4;
                RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + r.DebugName_GPU +
                                 QStringLiteral(").SRV as StructuredBuffer(") + UsedDescriptorHeap_SRV->DebugName() +
                                 QStringLiteral("), Stride: 4 Elements: ") + QString::number(IndexDataSize / 4));
                if (!UsedDescriptorHeap_SRV->CheckSetDescriptorHandle_SRV(s, true)) {
                    RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + r.DebugName_GPU +
                                     QStringLiteral(").CheckSetDescriptorHandle_SRV(") +
                                     UsedDescriptorHeap_SRV->DebugName() + QStringLiteral(") error: failed"));
                    return E_POINTER;
                }
                FD3D12_Device->CreateShaderResourceView(r.GPUResource.get(), &s.SRViewDesc12, s.SRVDescriptorHandle12);
                s.IsSet = true;
            }
        }
        if (r.UploadHeap) {
            hr = S_FALSE;
        } else {
            // A new upload heap holds nothing worth sending, so without data no copy is recorded
            // after this.
            hadResource = false;
            hr = DXCheckResult(
                FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Upload), 0,
                                                       TGpuResourceDesc::Buffer(uint64_t(IndexDataSize)),
                                                       GPU_RESOURCE_STATE_GENERIC_READ, nullptr, r.UploadHeap),
                false, true,
                QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + IndexBuffer->DebugName +
                    QStringLiteral(").CreateCommittedResource(Upload)"));
            r.UploadHeap->SetName(r.DebugName_CPU.toStdString());
        }
        // A failed creation stops here, before a list is opened. Otherwise either new data or
        // earlier contents must be there to copy.
        if (!Failed(hr) && (pIndexData || hadResource)) {
            if (!CommandManager) CommandManager = GetCommandManager_Copy_LoaderThread();
            TCopyBracket bracket(*this, CommandManager, ExecuteAndWait);
            if (Failed(bracket.Result())) return bracket.Result();
            TQMX_D3D12_Renderer_CommandList* list = bracket.List();
            D3D12_ResourceBarrier(list, &r, r.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
            if (pIndexData) {
                r.GPUResource_Data = {const_cast<void*>(pIndexData), IndexDataSize, IndexDataSize};
                const uint64_t copied = UpdateBufferFromMemory(*list, r, pIndexData, uint64_t(IndexDataSize));
                // Catches the clamped or failed copy that the helper reports by its count. The
                // recording is still finished below, so the buffer leaves the copy destination
                // state and an opened list is closed.
                if (copied < uint64_t(IndexDataSize))
                    hr = DXCheckResult(E_UNEXPECTED, false, false,
                                       QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + IndexBuffer->DebugName +
                                           QStringLiteral(").UpdateSubresources(") + QString::number(IndexDataSize) +
                                           QStringLiteral(" bytes) failed (") + QString::number(copied) +
                                           QStringLiteral(" bytes)"));
            } else {
                // Sends the present contents of the upload heap again, for a caller that has
                // changed them in place.
                list->CommandList->CopyBufferRegion(r.GPUResource.get(), 0, r.UploadHeap.get(), 0,
                                                    uint64_t(IndexDataSize));
            }
            D3D12_ResourceBarrier(list, &r, r.GPUResource_State, FinalState);
            const HRESULT done = bracket.Finish();
            if (Failed(done) && !Failed(hr)) hr = done;
        }
        return hr;
    } catch (...) {
        RendererHintText(QStringLiteral("D3D12_CreateOrUpdate_IndexBuffer(") + IndexBuffer->DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        // Same rule as for vertices: an earlier failure code wins over the general exception code.
        return Failed(hr) ? hr : QMX_E_BUFFER_CREATION_EXCEPTION;
    }
}

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_Update_IndexBuffer(TQMX_Renderer_IndexBuffer* IndexBuffer,
                                                               int32_t IndexDataSize, const void* pIndexData,
                                                               TGpuResourceStates FinalState,
                                                               TQMX_D3D12_Renderer_CommandManager* CommandManager) {
    if (!IndexBuffer || !IndexBuffer->IndexBuffer12) return E_FAIL;
    // Size 0 repeats the last size. The call below then finds it equal to the view's size and
    // leaves the views alone, so the null slave passed there has no effect.
    if (IndexDataSize == 0) IndexDataSize = int32_t(IndexBuffer->IndexBufferView12.SizeInBytes);
    return D3D12_CreateOrUpdate_IndexBuffer(IndexBuffer->DebugName, IndexBuffer, IndexDataSize, pIndexData, FinalState,
                                            CommandManager, nullptr, true);
}

// Provides memory for a raytracing acceleration structure. The GPU writes the contents when it
// builds the structure, so there is no upload heap and no data to copy. The command manager is
// used just for a change of state.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_Create_RASBuffer(
    const QString& DebugName, TQMX_Renderer_RASBuffer* RASBuffer, int64_t SizeInBytes,
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, bool CreateSRV, TGpuResourceStates State,
    TQMX_D3D12_Renderer_CommandManager* CommandManager, bool ExecuteAndWait) {
    HRESULT hr = E_FAIL;
    if (!RASBuffer || SizeInBytes <= 0 || !FD3D12_Device) return hr;
    NameIfEmpty(RASBuffer->DebugName, QStringLiteral("RASB[ALL].") + DebugName);
    CheckCreate_IQMX_Renderer_D3D12_Resource(RASBuffer->RASBuffer12, DebugName);
    TQMX_Renderer_D3D12_Resource& r = *RASBuffer->RASBuffer12;
    NameIfEmpty(r.DebugName_CPU, QStringLiteral("RASB[CPU].") + DebugName);
    NameIfEmpty(r.DebugName_GPU, QStringLiteral("RASB[GPU].") + DebugName);
    // A buffer wanted for unordered access is created in COMMON and moved by the barrier at the
    // end. Other states, among them the acceleration structure state, which D3D12 wants set at
    // creation, are used directly.
    const TGpuResourceStates creation =
        State == GPU_RESOURCE_STATE_UNORDERED_ACCESS ? GPU_RESOURCE_STATE_COMMON : State;
    if (r.GPUResource && RASBuffer->SizeInBytes >= uint64_t(SizeInBytes)) {
        hr = S_FALSE;
    } else {
        ReleaseAndNil_Interface(r.GPUResource);
        TGpuResourceDesc desc = TGpuResourceDesc::Buffer(uint64_t(SizeInBytes));
        // D3D12 requires this flag on every buffer that holds an acceleration structure, as builds
        // write it through unordered access.
        desc.Flags = GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        hr = DXCheckResult(FD3D12_Device->CreateCommittedResource(D3D12_HeapProperties(TGpuHeapType::Default), 0, desc,
                                                                  creation, nullptr, r.GPUResource),
                           false, true,
                           QStringLiteral("D3D12_Create_RASBuffer(") + RASBuffer->DebugName +
                               QStringLiteral(").CreateCommittedResource(Default)"));
        r.GPUResource->SetName(r.DebugName_GPU.toStdString());
        r.GPUResource_State = creation;
        // Read again for each new resource, because the shader view below refers to the structure
        // by this address alone.
        RASBuffer->BufferLocationGPU = r.GPUResource->GetGPUVirtualAddress();
        r.GPUResource_GetDesc();
        // The width the resource itself reports, read just above, rather than the number the
        // caller passed.
        r.GPUResource_Size = r.GPUResource_Desc.Width;
    }
    if (uint64_t(SizeInBytes) != RASBuffer->SizeInBytes) {
        RASBuffer->SizeInBytes = uint64_t(SizeInBytes);
        if (UsedDescriptorHeap_SRV && CreateSRV) {
            TQMX_Renderer_SRV_Data& s = RASBuffer->SRVData;
            // Emptied first so that no field of an earlier description remains; this kind of view
            // uses only the dimension and the address.
            s.SRViewDesc12 = {};
            s.SRViewDesc12.ViewDimension = TGpuViewDimension::RaytracingAccelerationStructure;
            s.SRViewDesc12.Location = RASBuffer->BufferLocationGPU;
            if (!UsedDescriptorHeap_SRV->CheckSetDescriptorHandle_SRV(s, true)) {
                RendererHintText(QStringLiteral("D3D12_Create_RASBuffer(") + r.DebugName_GPU +
                                 QStringLiteral(").CheckSetDescriptorHandle_SRV(") +
                                 UsedDescriptorHeap_SRV->DebugName() + QStringLiteral(") error: failed"));
                return E_POINTER;
            }
            // Acceleration-structure views name no resource, only the
            // structure's address.
            FD3D12_Device->CreateShaderResourceView(nullptr, &s.SRViewDesc12, s.SRVDescriptorHandle12);
            s.IsSet = true;
        }
    }
    // Without a command manager the buffer stays in its creation state. GPUResource_State records
    // that, so a later call with a manager can still make the move. Nothing is recorded when the
    // state is right already.
    if (State != r.GPUResource_State && CommandManager) {
        TCopyBracket bracket(*this, CommandManager, ExecuteAndWait);
        if (Failed(bracket.Result())) return bracket.Result();
        D3D12_ResourceBarrier(bracket.List(), &r, r.GPUResource_State, State);
        // Finish is called here for its result; the destructor would close the list as well, but
        // could not report an error.
        const HRESULT done = bracket.Finish();
        if (Failed(done) && !Failed(hr)) hr = done;
    }
    return hr;
}

// ---------------------------------------------------------------------------
// Render states and their descriptions

namespace {

// Appends the raw bytes of a value. It suits plain values without padding, which is why KeyBytes
// passes structures field by field: padding bytes could make equal descriptions differ.
template <class T>
void stateKeyAppend(QByteArray& Bytes, const T& Value) {
    Bytes.append(reinterpret_cast<const char*>(&Value), qsizetype(sizeof(T)));
}

// The length goes in front of the code so that neighbouring shaders cannot run together: 3 bytes
// followed by 2 must not give the same key as 2 followed by 3. A shader without code is written as
// length 0, and so is one left out on request.
void stateKeyAppendCode(QByteArray& Bytes, const TGpuShaderBytecode& Code, bool WithShaderCode) {
    if (!WithShaderCode || !Code.pShaderBytecode) {
        stateKeyAppend(Bytes, uint64_t(0));
        return;
    }
    stateKeyAppend(Bytes, uint64_t(Code.BytecodeLength));
    Bytes.append(static_cast<const char*>(Code.pShaderBytecode), qsizetype(Code.BytecodeLength));
}

}  // namespace

// Starts from the member defaults and turns on depth testing and depth writing, where a nearer
// pixel, meaning one with a smaller depth, wins.
void TQMX_D3D12_Shader_StateDesc::Init() {
    *this = TQMX_D3D12_Shader_StateDesc();
    Graphics.DepthEnable = true;
    Graphics.DepthWrite = true;
    Graphics.DepthFunc = TGpuComparisonFunc::Less;
}

// Flattens the description into bytes so that two descriptions can be compared or looked up by
// key. Root signatures enter by address, so a key is meaningful only within the running process
// and while those objects live; it must not be stored. Without shader code, descriptions that
// differ only in their shaders get the same key.
QByteArray TQMX_D3D12_Shader_StateDesc::KeyBytes(bool WithShaderCode) const {
    QByteArray b;
    // Just a starting capacity that saves repeated growth; shader code can take the key far beyond
    // it.
    b.reserve(512);
    // Written first, because it decides which of the blocks below follow. A graphics key and a
    // compute key therefore differ from their first bytes on.
    stateKeyAppend(b, Desc_Type);
    if (Desc_Type & ShaderTypeSet(st_Graphics)) {
        const TGpuGraphicsPipelineStateDesc& g = Graphics;
        stateKeyAppend(b, reinterpret_cast<uintptr_t>(g.pRootSignature));
        stateKeyAppendCode(b, g.VS, WithShaderCode);
        stateKeyAppendCode(b, g.PS, WithShaderCode);
        // Every render target's blend entry goes in, whether or not the target is in use, so a
        // change to an unused entry also gives a different key.
        for (const TGpuRenderTargetBlendDesc& blend : g.BlendState) {
            stateKeyAppend(b, blend.BlendEnable);
            stateKeyAppend(b, blend.SrcBlend);
            stateKeyAppend(b, blend.DestBlend);
            stateKeyAppend(b, blend.BlendOp);
            stateKeyAppend(b, blend.SrcBlendAlpha);
            stateKeyAppend(b, blend.DestBlendAlpha);
            stateKeyAppend(b, blend.BlendOpAlpha);
            stateKeyAppend(b, blend.RenderTargetWriteMask);
        }
        stateKeyAppend(b, g.CullMode);
        stateKeyAppend(b, g.FillMode);
        stateKeyAppend(b, g.FrontCounterClockwise);
        stateKeyAppend(b, g.DepthEnable);
        stateKeyAppend(b, g.DepthWrite);
        stateKeyAppend(b, g.DepthFunc);
        stateKeyAppend(b, g.InputLayout.NumElements);
        // A null element array ends the loop at once even when the count is above 0; the count
        // written just before stays in the key.
        for (uint32_t i = 0; i < g.InputLayout.NumElements && g.InputLayout.pInputElementDescs; ++i) {
            const TGpuInputElementDesc& e = g.InputLayout.pInputElementDescs[i];
            // The name's text is added, not its address, so two layouts with equal names at
            // different addresses give the same key.
            b.append(e.SemanticName ? e.SemanticName : "");
            stateKeyAppend(b, e.SemanticIndex);
            stateKeyAppend(b, e.Format);
            stateKeyAppend(b, e.InputSlot);
            stateKeyAppend(b, e.AlignedByteOffset);
            stateKeyAppend(b, e.InputSlotClass);
            stateKeyAppend(b, e.InstanceDataStepRate);
        }
        stateKeyAppend(b, g.PrimitiveTopologyType);
        stateKeyAppend(b, g.NumRenderTargets);
        // As with the blend entries, the whole format array is written, including formats past
        // NumRenderTargets.
        for (TGpuFormat f : g.RTVFormats) stateKeyAppend(b, f);
        stateKeyAppend(b, g.DSVFormat);
        stateKeyAppend(b, g.SampleDesc.Count);
        stateKeyAppend(b, g.SampleDesc.Quality);
    }
    if (Desc_Type & ShaderTypeSet(st_Compute)) {
        stateKeyAppend(b, reinterpret_cast<uintptr_t>(Compute.pRootSignature));
        stateKeyAppendCode(b, Compute.CS, WithShaderCode);
    }
    // From here on the fields are written for every type, since they lie outside the graphics and
    // compute descriptions.
    stateKeyAppend(b, reinterpret_cast<uintptr_t>(Graphics_pRootSignature));
    stateKeyAppend(b, reinterpret_cast<uintptr_t>(Compute_pRootSignature));
    stateKeyAppend(b, MV_RTVFormat);
    stateKeyAppend(b, Quad2DPass_RTVFormat);
    stateKeyAppend(b, Quad2DPass_DSVFormat);
    stateKeyAppend(b, Quad2DPass_SampleDesc.Count);
    stateKeyAppend(b, Quad2DPass_SampleDesc.Quality);
    return b;
}

// Without a source this gives a fresh state. A clone takes the pipeline objects, the creation
// result and the validity as they stand, so nothing is compiled or created here. Its name gets
// ".Clone" appended, and a clone of a clone gets it twice.
std::shared_ptr<TQMX_Renderer_D3D12_RenderState> TQMX_Renderer_D3D12_RenderState::Create(
    const TQMX_Renderer_D3D12_RenderState* CloneSource) {
    auto state = std::make_shared<TQMX_Renderer_D3D12_RenderState>();
    if (!CloneSource) return state;
    state->FDebugName = CloneSource->FDebugName + QStringLiteral(".Clone");
    state->StateDesc = CloneSource->StateDesc;
    state->PipelineState = CloneSource->PipelineState;
    state->DXRStateObject = CloneSource->DXRStateObject;
    state->DXRStateObjectProperties = CloneSource->DXRStateObjectProperties;
    state->pRendererRootSignature = CloneSource->pRendererRootSignature;
    state->Result_CreateRenderState = CloneSource->Result_CreateRenderState;
    state->FIsValid = CloneSource->FIsValid;
    return state;
}

TQMX_Renderer_D3D12_RenderState::~TQMX_Renderer_D3D12_RenderState() {
    // The last reference goes: a pipeline a list may still use is released deferred.
    ReleaseAndNil_Interface(PipelineState);
    ReleaseAndNil_Interface(DXRStateObject);
}

// Takes the state back to not yet created while keeping the rest of its description, so it can be
// built again. The result becomes E_PENDING, and the caller decides through _IsValid whether the
// state still counts as valid in the meantime.
void TQMX_Renderer_D3D12_RenderState::Reset(bool _IsValid) {
    RendererHintText(QStringLiteral("TQMX_Renderer_D3D12_RenderState[") + FDebugName + QStringLiteral("].Reset"));
    Result_CreateRenderState = E_PENDING;
    FIsValid = _IsValid;
    // The description must not keep addresses of root signatures that may be replaced before the
    // rebuild. KeyBytes writes these two pointers, so a key taken now differs from one taken while
    // they were set.
    StateDesc.Graphics.pRootSignature = nullptr;
    StateDesc.Compute.pRootSignature = nullptr;
    ReleaseAndNil_Interface(PipelineState);
    ReleaseAndNil_Interface(DXRStateObject);
    DXRStateObjectProperties.reset();
}

// Goes further than Reset: the state is marked invalid and also lets go of the renderer's root
// signature, which a plain Reset leaves in place.
void TQMX_Renderer_D3D12_RenderState::SetToNil() {
    RendererHintText(QStringLiteral("TQMX_Renderer_D3D12_RenderState[") + FDebugName + QStringLiteral("].SetToNil"));
    Reset(false);
    pRendererRootSignature = nullptr;
}

// Leaves Count empty slots; the states themselves are created elsewhere. Earlier states are
// dropped even when the size stays the same, and a negative Count gives an empty array. An empty
// DebugName keeps the present name.
void TQMX_Renderer_D3D12_RenderState_Array::Prepare(int Count, const QString& DebugName) {
    if (!DebugName.isEmpty()) FDebugName = DebugName;
    for (auto& item : Items) item.reset();
    if (int(Items.size()) != Count) Items.resize(size_t(std::max(0, Count)));
}

// Empties the states but keeps the objects and the slots, unlike Prepare, which drops the objects.
// Empty slots are passed over.
void TQMX_Renderer_D3D12_RenderState_Array::SetToNil() {
    for (auto& item : Items)
        if (item) item->SetToNil();
}

// Empty slots count as nil, so an array without entries, or one fresh from Prepare, answers true.
// A single state that is not nil makes the answer false.
bool TQMX_Renderer_D3D12_RenderState_Array::IsNil() const {
    for (const auto& item : Items)
        if (item && item->IsNotNil()) return false;
    return true;
}

// One pending state is enough. Empty slots do not count as pending, so an array fresh from Prepare
// answers false although nothing has been built.
bool TQMX_Renderer_D3D12_RenderState_Array::IsPending() const {
    for (const auto& item : Items)
        if (item && item->IsPending()) return true;
    return false;
}

// Passes true, so the states stay valid while they wait to be built again. SetToNil is the call
// that also marks them invalid.
void TQMX_Renderer_D3D12_RenderState_Array::Reset() {
    RendererHintText(QStringLiteral("TQMX_Renderer_D3D12_RenderState_Array[") + FDebugName + QStringLiteral("].Reset"));
    for (auto& item : Items)
        if (item) item->Reset(true);
}
