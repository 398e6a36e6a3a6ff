/*
 * Wraps what recording and submitting Direct3D 12 work needs: resources with a tracked state, and
 * a manager that owns one queue, one command list and a ring of allocators, each with a fence. A
 * frame passes through CommandAllocator_Reset, CommandList_Reset, the recording itself and
 * CommandList_EndRecordingAndExecute, in that order. Submission stores a new fence value with the
 * active allocator, and the next reset of that allocator waits for it before its memory is reused.
 * The manager's lock is recursive because these methods call one another while holding it. Failed
 * device calls are passed to the renderer services, which check for a lost device.
 */
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_DXErrors.h"

#include <algorithm>
#include <atomic>

using namespace zelgpu;

// Counts wrapper objects, not GPU memory: the constructor adds one even though the wrapper is
// still empty. It is atomic so that wrappers may be made and destroyed on different threads.
std::atomic<int32_t> QMX_Renderer_D3D12_Resource_COUNTER{0};

namespace {

void GlobalLine(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

// A CPU wait for the GPU looks this often whether the program ends, and
// then waits this long at most.
constexpr uint32_t cWaitSliceMS = 50;
constexpr uint32_t cShutdownWaitMS = 1000;

bool DeviceRemovedFlag() { return CallOr(RendererServices().DeviceRemoved, false); }

// A lost device is told by a failure; the text naming the step is made
// only then (the steps of every frame pass here).
template <class TText>
void ClassifyDeviceRemoved(HRESULT R, const TText& Infos) {
    if (Failed(R)) CallOr(RendererServices().CheckForSetDeviceRemoved, false, R, QString(Infos()));
}

// DXCheckResult for a step whose text is made only when it failed.
template <class TText>
HRESULT CheckFailed(HRESULT R, bool RaiseException, const TText& Operation) {
    return Failed(R) ? DXCheckResult(R, false, RaiseException, Operation()) : R;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resource wrapper

TQMX_Renderer_D3D12_Resource::TQMX_Renderer_D3D12_Resource() { ++QMX_Renderer_D3D12_Resource_COUNTER; }

// Two separate try blocks: trouble while counting or reporting must not keep the GPU objects from
// being released, and no exception of theirs may leave a destructor.
TQMX_Renderer_D3D12_Resource::~TQMX_Renderer_D3D12_Resource() {
    const QString head = QStringLiteral("TQMX_Renderer_D3D12_Resource(") + DebugName_CPU;
    try {
        // The value comes from this very decrement, so when several threads destroy wrappers at
        // once, just one of them sees 0 and reports it.
        const int32_t left = --QMX_Renderer_D3D12_Resource_COUNTER;
        if (left == 0)
            GlobalLine(head + QStringLiteral(").Destroy: QMX_Renderer_D3D12_Resource_COUNTER = 0 -> no more "
                                             "resources allocated)"));
        else if (left < 0)
            GlobalLine(head + QStringLiteral(").Destroy: WARNING/ERROR: QMX_Renderer_D3D12_Resource_COUNTER = ") +
                       QString::number(left) + QStringLiteral(" (this must not happen)"));
    } catch (...) {
        GlobalLine(head + QStringLiteral(").Destroy: Check QMX_Renderer_D3D12_Resource_COUNTER Exception: ") +
                   ExceptionText(std::current_exception()));
    }
    try {
        SetToNil(false);
    } catch (...) {
        GlobalLine(head + QStringLiteral(").Destroy.SetToNil() Exception: ") + ExceptionText(std::current_exception()));
    }
}

QString TQMX_Renderer_D3D12_Resource::DebugName() const {
    return DebugName_GPU.isEmpty() ? DebugName_CPU : DebugName_GPU;
}

// Refreshes the cached description, from the GPU resource if there is one, else from the upload
// heap. With neither, the last cached description is returned. The reference is to the member, so
// a later call changes what the caller sees.
const TGpuResourceDesc& TQMX_Renderer_D3D12_Resource::GPUResource_GetDesc() {
    if (GPUResource)
        GPUResource_Desc = GPUResource->GetDesc();
    else if (UploadHeap)
        GPUResource_Desc = UploadHeap->GetDesc();
    return GPUResource_Desc;
}

// The upload heap goes first because a GPU resource in a default heap cannot be mapped by the CPU;
// the GPU resource itself is offered only when it lies in an upload heap. Null means that there is
// nothing to map. The pointer is not owned by the caller.
TGpuResource* TQMX_Renderer_D3D12_Resource::LockableResource() const {
    if (UploadHeap) return UploadHeap.get();
    if (GPUResource && GPUResource_HeapProperties.Type == TGpuHeapType::Upload) return GPUResource.get();
    return nullptr;
}

// An index of -1 asks for the resource as a whole, 0 and up for one sub-resource described by its
// footprint. The result is cleared before anything can fail, so the caller finds no old pointer in
// it. A successful call must be followed by UnlockRect with the same index.
HRESULT TQMX_Renderer_D3D12_Resource::LockRect(_D3DLOCKED_RECT* pLockedRect, int32_t SubResourceIndex) {
    if (!pLockedRect) return E_POINTER;
    *pLockedRect = _D3DLOCKED_RECT{};
    TGpuResource* resource = LockableResource();
    if (!resource) return E_NOINTERFACE;
    // Sub-resources without a footprint entry cannot be located.
    if (GPUResource && SubResourceIndex >= 0 &&
        size_t(SubResourceIndex) >= GPUResource_PlacedSubResourceFootprints.size())
        return DXCheckResult(E_INVALIDARG, false, false,
                             QStringLiteral("TQMX_Renderer_D3D12_Resource.LockRect(") +
                                 QString::number(SubResourceIndex) +
                                 QStringLiteral("): no footprint for this sub-resource"));
    // Map knows no negative index, so the whole-resource request maps sub-resource 0.
    const HRESULT hr = resource->Map(uint32_t(std::max(SubResourceIndex, 0)), nullptr, &pLockedRect->pBits);
    if (Failed(hr))
        return DXCheckResult(hr, false, false, QStringLiteral("TQMX_Renderer_D3D12_Resource.LockRect().aResource.Map"));
    // With an upload heap alone there is no footprint to consult: size and stride are those stored
    // in the wrapper, and TotalRows is left as initialised.
    if (!GPUResource) {
        pLockedRect->TotalSize = uint32_t(GPUResource_Size);
        pLockedRect->Pitch = GPUResource_Stride;
    } else if (SubResourceIndex < 0) {
        pLockedRect->TotalSize = uint32_t(GPUResource_Size);
        pLockedRect->Pitch = GPUResource_Stride;
        const TGpuFormat f = GPUResource_Desc.Format;
        // These formats store a chrominance plane of half the height behind the luminance plane,
        // so an image 1080 lines high has 1080 * 3 / 2 = 1620 rows.
        pLockedRect->TotalRows = (f == GPU_FORMAT_NV12 || f == GPU_FORMAT_P010 || f == GPU_FORMAT_P016)
                                     ? GPUResource_Desc.Height * 3 / 2
                                     : GPUResource_Desc.Height;
    } else {
        const auto& fp = GPUResource_PlacedSubResourceFootprints[size_t(SubResourceIndex)].Footprint;
        pLockedRect->Pitch = int32_t(fp.RowPitch);
        pLockedRect->TotalRows = fp.Height;
        // The last row of a footprint need not be padded to the pitch: the
        // size never reaches past the mapped memory.
        const uint64_t offset = GPUResource_PlacedSubResourceFootprints[size_t(SubResourceIndex)].Offset;
        // A footprint with a pitch of 256 and 4 rows asks for 1024 bytes; if it starts at offset 0
        // of a resource of 1000 bytes, the size becomes 1000. An offset at or past the end gives 0
        // instead of an unsigned wrap-around.
        const uint64_t mapped = resource->SizeInBytes() > offset ? resource->SizeInBytes() - offset : 0;
        pLockedRect->TotalSize = uint32_t(std::min<uint64_t>(uint64_t(fp.RowPitch) * fp.Height, mapped));
    }
    return hr;
}

// Rectangle and flags are ignored: the whole resource is locked, and pBits is not moved to the
// rectangle's corner.
HRESULT TQMX_Renderer_D3D12_Resource::LockRect(_D3DLOCKED_RECT* pLockedRect, const TGpuRect*, uint32_t) {
    return LockRect(pLockedRect, -1);
}

// Picks the resource anew through LockableResource, so the upload heap must not be added or
// dropped between lock and unlock. The null range means that the CPU may have written the whole
// sub-resource.
HRESULT TQMX_Renderer_D3D12_Resource::UnlockRect(int32_t SubResourceIndex) {
    TGpuResource* resource = LockableResource();
    if (!resource)
        return DXCheckResult(E_NOINTERFACE, false, false, QStringLiteral("TQMX_Renderer_D3D12_Resource.UnLockRect()"));
    resource->Unmap(uint32_t(std::max(SubResourceIndex, 0)), nullptr);
    return S_OK;
}

// Empties the wrapper for reuse: the bookkeeping goes first, then the GPU resource, then the
// upload heap. The debug names and the cached description are kept.
void TQMX_Renderer_D3D12_Resource::SetToNil(bool DirectRelease) {
    GPUResource_Size = 0;
    GPUResource_Stride = 0;
    GPUResource_Data.pData = nullptr;
    GPUResource_State = GPU_RESOURCE_STATE_COMMON;
    GPUResource_NumSubresources = 0;
    GPUResource_PlacedSubResourceFootprints.clear();
    // Each call of this helper catches its own exceptions, so the upload heap is still dropped
    // when releasing the GPU resource failed.
    auto drop = [&](TGpuResourcePtr& R, const QString& Name, const char* Side, const char* Field) {
        if (!R) return;
        const long n = R.use_count() + 1;  // what an AddRef would report
        const QString head = QStringLiteral("TQMX_Renderer_D3D12_Resource[") + Name + QStringLiteral(", ") +
                             QString::number(n) + QStringLiteral("].SetToNil(");
        try {
            // The direct way gives up the reference right here, which destroys the object if it
            // was the last one; it suits objects the GPU has finished with. The other way leaves
            // the release to ReleaseAndNil_Interface.
            if (DirectRelease) {
                GlobalLine(head + QLatin1String(Side) + QStringLiteral(", direct)"));
                R.reset();
            } else {
                GlobalLine(head + QLatin1String(Side) + u')');
                ReleaseAndNil_Interface(R);
            }
        } catch (...) {
            GlobalLine(head + QLatin1String(Field) + QStringLiteral(") Exception: ") +
                       ExceptionText(std::current_exception()));
        }
    };
    drop(GPUResource, DebugName_GPU, "GPU", "GPUResource");
    drop(UploadHeap, DebugName_CPU, "CPU", "UploadHeap");
}

// True tells the caller that a new, still empty wrapper was made and has to be filled; false that
// an existing one was left untouched.
bool CheckCreate_IQMX_Renderer_D3D12_Resource(IQMX_Renderer_D3D12_Resource& Resource, const QString& DebugName) {
    if (Resource) return false;
    Resource = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    if (DebugName.isEmpty())
        GlobalLine(QStringLiteral(
            "WARNING: CheckCreate_IQMX_Renderer_D3D12_Resource(new resource to create) called without DebugName!"));
    return true;
}

// An alignment of 0 asks Direct3D 12 for the default, commonly 65536. Unless Strict is set, 0 and
// 65536 therefore count as equal, so a description read back from a resource can match the one it
// was requested with; 4096 against 0 still differs.
bool D3D12_ResourceDesc_IsEqual(const TGpuResourceDesc& A, const TGpuResourceDesc& B, bool Strict) {
    bool alignment = A.Alignment == B.Alignment;
    if (!alignment && !Strict)
        alignment = (A.Alignment == 0 || A.Alignment == 65536) && (B.Alignment == 0 || B.Alignment == 65536);
    return A.Dimension == B.Dimension && alignment && A.Width == B.Width && A.Height == B.Height &&
           A.DepthOrArraySize == B.DepthOrArraySize && A.MipLevels == B.MipLevels && A.Format == B.Format &&
           A.SampleDesc.Count == B.SampleDesc.Count && A.SampleDesc.Quality == B.SampleDesc.Quality &&
           A.Layout == B.Layout && A.Flags == B.Flags;
}

// Node mask 1 names the first GPU node, which is what a single-adapter device has.
TGpuHeapProperties D3D12_HeapProperties(TGpuHeapType Type) {
    TGpuHeapProperties h;
    h.Type = Type;
    h.CreationNodeMask = 1;
    h.VisibleNodeMask = 1;
    return h;
}

// ---------------------------------------------------------------------------
// Records

void TQMX_D3D12_Renderer_CommandAllocator::Prepare() {
    // A fence shows that the record is in use. Replacing it by an empty one would drop live
    // objects, so the call is reported and changes nothing.
    if (Fence) {
        GlobalLine(QStringLiteral("TQMX_D3D12_Renderer_CommandAllocator(") + DebugName +
                   QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    *this = TQMX_D3D12_Renderer_CommandAllocator{};
}

// Builds the allocator together with the fence that tells when its memory may be reused. Failures
// throw: DXCheckResult is told to raise, so the lines behind it can rely on the object they name.
// The exception is logged here and passed on to the manager's Init.
HRESULT TQMX_D3D12_Renderer_CommandAllocator::Init(const QString& _DebugName, TGpuDevice* D3D12_Device,
                                                   TGpuCommandListType Type) {
    const QString head = QStringLiteral("TQMX_D3D12_Renderer_CommandAllocator.Init(") + _DebugName;
    try {
        SetToNil();
        SignalSetAndValid = false;
        FenceValue = 0;
        DebugName = _DebugName;
        DebugName_Fence = DebugName + QStringLiteral(".Fence");
        DebugName_CmdAllocator = DebugName + QStringLiteral(".CmdAllocator");
        HRESULT hr = D3D12_Device ? D3D12_Device->CreateCommandAllocator(Type, CommandAllocator) : E_NOINTERFACE;
        DXCheckResult(hr, false, true, head + QStringLiteral(").D3D12.CreateCommandAllocator()"));
        CommandAllocator->SetName(DebugName_CmdAllocator.toStdString());
        // The fence starts at 0, the same as FenceValue. The first signal is 1, so it cannot be
        // taken for completed before the GPU reaches it.
        hr = D3D12_Device->CreateFence(0, 0, Fence);
        DXCheckResult(hr, false, true, head + QStringLiteral(").D3D12.CreateFence()"));
        Fence->SetName(DebugName_Fence.toStdString());
        return hr;
    } catch (...) {
        RendererHintText(head + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        throw;
    }
}

// SignalSetAndValid is cleared along with the fence, so a wait on this record answers S_FALSE.
void TQMX_D3D12_Renderer_CommandAllocator::SetToNil() {
    FenceValue = 0;
    SignalSetAndValid = false;
    ReleaseAndNil_Interface(CommandAllocator);
    ReleaseAndNil_Interface(Fence);
}

void TQMX_D3D12_Renderer_CommandQueue::Prepare() {
    if (CommandQueue) {
        GlobalLine(QStringLiteral("TQMX_D3D12_Renderer_CommandQueue(") + DebugName +
                   QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    *this = TQMX_D3D12_Renderer_CommandQueue{};
}

// Stores the description, creates the queue and throws on failure. An exception from the device
// call is turned into a result code first, so that both kinds of failure end in the same check at
// the end.
HRESULT TQMX_D3D12_Renderer_CommandQueue::Init(const QString& _DebugName, TGpuDevice* D3D12_Device,
                                               TGpuCommandListType Type, int32_t Priority, uint32_t Flags,
                                               uint32_t NodeMask) {
    const QString head = QStringLiteral("TQMX_D3D12_Renderer_CommandQueue.Init(") + _DebugName;
    try {
        CommandQueueDesc.Type = Type;
        // The global realtime priority needs a privilege that an ordinary process may lack, so a
        // request for it is lowered to high. Other priorities pass unchanged.
        CommandQueueDesc.Priority =
            Priority == GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME ? GPU_COMMAND_QUEUE_PRIORITY_HIGH : Priority;
        CommandQueueDesc.Flags = Flags;
        CommandQueueDesc.NodeMask = NodeMask;
        DebugName = _DebugName;
        DebugName_CmdQueue = DebugName + QStringLiteral(".CommandQueue");
        HRESULT hr = E_NOINTERFACE;
        if (D3D12_Device) {
            try {
                hr = D3D12_Device->CreateCommandQueue(CommandQueueDesc, CommandQueue);
            } catch (...) {
                if (!Failed(hr)) hr = E_ACCESSDENIED;
                RendererHintText(head + QStringLiteral(").D3D12_Device.CreateCommandQueue() exception: ") +
                                 ExceptionText(std::current_exception()));
            }
            if (CommandQueue) CommandQueue->SetName(DebugName_CmdQueue.toStdString());
        }
        return DXCheckResult(hr, false, true, head + QStringLiteral(").CreateCommandQueue()"), true);
    } catch (...) {
        RendererHintText(head + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        throw;
    }
}

void TQMX_D3D12_Renderer_CommandQueue::SetToNil() { ReleaseAndNil_Interface(CommandQueue); }

void TQMX_D3D12_Renderer_CommandList::Prepare() {
    if (CommandList) {
        GlobalLine(QStringLiteral("TQMX_D3D12_Renderer_CommandList(") + DebugName +
                   QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    *this = TQMX_D3D12_Renderer_CommandList{};
}

// Creates the list on the given allocator and leaves it closed. The allocator must be of the same
// list type. A failure throws after it was logged.
HRESULT TQMX_D3D12_Renderer_CommandList::Init(const QString& _DebugName, TGpuDevice* D3D12_Device, uint32_t clnodeMask,
                                              TGpuCommandListType _cl_type, TGpuCommandAllocator* Allocator,
                                              TGpuPipelineState* InitialState) {
    try {
        SetToNil();
        DebugName = _DebugName;
        DebugName_CmdList = DebugName + QStringLiteral(".CommandList");
        CL_Type = _cl_type;
        // Video lists (decode, process, encode) are not offered by the layer:
        // their creation fails with E_NOINTERFACE.
        const HRESULT hr =
            D3D12_Device ? D3D12_Device->CreateCommandList(clnodeMask, _cl_type, Allocator, InitialState, CommandList)
                         : E_NOINTERFACE;
        DXCheckResult(hr, false, true,
                      QStringLiteral("TQMX_D3D12_Renderer_CommandList.Init(") + DebugName +
                          QStringLiteral(").CreateCommandList()"));
        if (CommandList) {
            CommandList->SetName(DebugName_CmdList.toStdString());
            // Direct3D 12 creates a list in the recording state, while its Reset demands a closed
            // one. Closing it at once lets the first CommandList_Reset work like the later ones.
            CommandList->Close();
            ActiveCommandListState = clsClosed;
        }
        return hr;
    } catch (...) {
        RendererHintText(QStringLiteral("TQMX_D3D12_Renderer_CommandList.Init(") + _DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        throw;
    }
}

// The targets and the viewport pointer go with the list: they describe what was bound on it and
// mean nothing for a list created afterwards.
void TQMX_D3D12_Renderer_CommandList::SetToNil() {
    ReleaseAndNil_Interface(CommandList);
    ResetActiveRendertargets();
    ActiveDepthStencilSurface = nullptr;
    ActiveViewport12 = nullptr;
}

// Forgets the bound targets in this record without recording a command. The pointers are not
// owned, so nothing is released.
void TQMX_D3D12_Renderer_CommandList::ResetActiveRendertargets() {
    RendertargetsBound = 0;
    std::fill(std::begin(ActiveRenderTargets), std::end(ActiveRenderTargets), nullptr);
}

// The unnamed parameters are ignored: the state before comes from the resource's own record, and
// the barrier covers all sub-resources. E_NOINTERFACE also answers a resource that is already in
// StateAfter, so here it can simply mean that no barrier was needed.
HRESULT TQMX_D3D12_Renderer_CommandList::ResourceBarrier(TQMX_Renderer_D3D12_Resource* Resource, TGpuResourceStates,
                                                         TGpuResourceStates StateAfter, bool, uint32_t, uint32_t) {
    HRESULT hr = E_NOINTERFACE;
    if (!CommandList || !Resource || !Resource->GPUResource || Resource->GPUResource_State == StateAfter) return hr;
    try {
        // The tracked state follows the order of recording, not of execution. Lists that move the
        // same resource must therefore be executed in the order in which their barriers were
        // recorded, or the state before is wrong on the GPU.
        TGpuResourceTransitionBarrier b{Resource->GPUResource.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        Resource->GPUResource_State, StateAfter};
        CommandList->ResourceBarrier(1, &b);
        // Updated after the barrier was recorded, so an exception above leaves the old state in
        // force.
        Resource->GPUResource_State = StateAfter;
        Resource->GPUResource_State_Commandlist = this;
        hr = S_OK;
    } catch (...) {
        RendererHintText(DebugName_CmdList + QStringLiteral(".ResourceBarrier(") + Resource->DebugName_GPU +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
    }
    return hr;
}

void TQMX_D3D12_Renderer_CommandList::SetViewport12(const TGpuViewport& Viewport12) {
    if (!CommandList) return;
    CommandList->RSSetViewports(1, &Viewport12);
    // The record keeps a copy and points at that, because the caller's viewport may be gone when
    // GetViewport12 is asked.
    LastSetViewport12 = Viewport12;
    ActiveViewport12 = &LastSetViewport12;
}

// Leaves the caller's value as it was when no viewport has been set, so the caller should fill in
// a default beforehand.
void TQMX_D3D12_Renderer_CommandList::GetViewport12(TGpuViewport& Viewport12) const {
    if (ActiveViewport12) Viewport12 = *ActiveViewport12;
}

// ---------------------------------------------------------------------------
// Manager

TQMX_D3D12_Renderer_CommandManager::TQMX_D3D12_Renderer_CommandManager() {
    FRenderer_CommandQueue.Prepare();
    FRenderer_CommandList.Prepare();
}

TQMX_D3D12_Renderer_CommandManager::~TQMX_D3D12_Renderer_CommandManager() { SetToNil(); }

// WaitTimeOutMS is a hard limit for CPU waits: with 0, CommandQueue_WaitAllocator gives up on
// unfinished work before its first slice. TimeOutLosesDevice decides whether a time-out also
// abandons the device.
void TQMX_D3D12_Renderer_CommandManager::SetWaitTimes(uint32_t WaitReportMS, uint32_t WaitTimeOutMS,
                                                      bool TimeOutLosesDevice) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    FWaitReportMS = std::max<uint32_t>(1, WaitReportMS);
    FWaitTimeOutMS = WaitTimeOutMS;
    FTimeOutLosesDevice = TimeOutLosesDevice;
}

// A time of 0 tries once, cInfiniteWaitingTime blocks, other values wait that many milliseconds.
// The same thread may lock repeatedly, but each true needs one Unlock; after false, Unlock must
// not be called.
bool TQMX_D3D12_Renderer_CommandManager::Lock(uint32_t WaitingTime) {
    if (WaitingTime == 0) return FLock.try_lock();
    if (WaitingTime == cInfiniteWaitingTime) {
        FLock.lock();
        return true;
    }
    return FLock.try_lock_for(std::chrono::milliseconds(WaitingTime));
}

void TQMX_D3D12_Renderer_CommandManager::Unlock() { FLock.unlock(); }

// Nil means that queue, list and allocators are all empty. A manager without allocators passes the
// last test too, since all_of is true for an empty range.
bool TQMX_D3D12_Renderer_CommandManager::IsNil() {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (FRenderer_CommandQueue.IsNotNil() || FRenderer_CommandList.IsNotNil()) return false;
    return std::all_of(FRenderer_CommandAllocator.begin(), FRenderer_CommandAllocator.end(),
                       [](const TQMX_D3D12_Renderer_CommandAllocator& A) { return A.IsNil(); });
}

bool TQMX_D3D12_Renderer_CommandManager::NeedsInit(int32_t NumAllocators) {
    return IsNil() || int32_t(FRenderer_CommandAllocator.size()) != NumAllocators;
}

// Also used by Init before a rebuild and by the destructor, hence the catch. Pointers obtained
// from GetRenderer_CommandAllocator are invalid after the vector is cleared.
void TQMX_D3D12_Renderer_CommandManager::SetToNil() {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    try {
        FActiveAllocatorIndex = 0;
        for (auto& a : FRenderer_CommandAllocator) a.SetToNil();
        FRenderer_CommandAllocator.clear();
        FRenderer_CommandQueue.SetToNil();
        FRenderer_CommandList.SetToNil();
    } catch (...) {
        RendererHintText(QStringLiteral("TQMX_D3D12_Renderer_CommandManager.SetToNil(") + FDebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
    }
}

// Can be called repeatedly: S_OK means that everything was built anew, S_FALSE that the existing
// objects fit the parameters and were kept. Failures throw.
HRESULT TQMX_D3D12_Renderer_CommandManager::Init(const QString& DebugName, TGpuDevice* D3D12_Device,
                                                 int32_t NumAllocators, TGpuCommandListType cl_type,
                                                 TGpuPipelineState* clpInitialState, int32_t cqPriority,
                                                 uint32_t cqFlags, uint32_t cqNodeMask) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    try {
        FDebugName = DebugName;
        // A request for 1 gives 2 allocators and one for 50 gives 20. With two or more, one can be
        // recorded into while the GPU still reads another.
        const int32_t count = std::clamp(NumAllocators, 2, 20);
        // The comparison uses the clamped count, so asking for 1 a second time finds the 2
        // allocators and does not rebuild.
        const bool rebuild = FRenderer_CommandList.IsNil() || FRenderer_CommandQueue.IsNil() ||
                             int32_t(FRenderer_CommandAllocator.size()) != count ||
                             Merker_D3D12_DevicePtr != D3D12_Device || Merker_NumAllocators != count ||
                             Merker_cl_type != cl_type || Merker_clpInitialStatePtr != clpInitialState ||
                             Merker_cqPriority != cqPriority || Merker_cqFlags != cqFlags ||
                             Merker_cqNodeMask != cqNodeMask;
        if (!rebuild) {
            // A list left open is closed without being executed, so the caller finds it closed, as
            // it would be after a build.
            if (FRenderer_CommandList.ActiveCommandListState == clsRecord) CommandList_Close(nullptr);
            return S_FALSE;
        }
        // The parameters are remembered before the build starts; the handler below clears the
        // device pointer again, so the next Init with a real device does not mistake a broken
        // build for a finished one.
        Merker_D3D12_DevicePtr = D3D12_Device;
        Merker_NumAllocators = count;
        Merker_cl_type = cl_type;
        Merker_clpInitialStatePtr = clpInitialState;
        Merker_cqPriority = cqPriority;
        Merker_cqFlags = cqFlags;
        Merker_cqNodeMask = cqNodeMask;
        SetToNil();
        FRenderer_CommandAllocator.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            FRenderer_CommandAllocator[size_t(i)].Init(DebugName + u'[' + QString::number(i) + u']', D3D12_Device,
                                                       cl_type);
        // Queue, allocators and list get the same type, as Direct3D 12 requires. The queue and the
        // list also share the node mask.
        FRenderer_CommandQueue.Init(DebugName, D3D12_Device, cl_type, cqPriority, cqFlags, cqNodeMask);
        // Creating a list needs an allocator, so the first one serves; CommandList_Reset later
        // moves the list to whichever allocator is active.
        FRenderer_CommandList.Init(DebugName, D3D12_Device, cqNodeMask, cl_type,
                                   FRenderer_CommandAllocator[0].CommandAllocator.get(), clpInitialState);
        FActiveAllocatorIndex = 0;
        return S_OK;
    } catch (...) {
        // A failed build must not pass for the remembered parameters.
        Merker_D3D12_DevicePtr = nullptr;
        RendererHintText(QStringLiteral("TQMX_D3D12_Renderer_CommandManager.Init(") + DebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        throw;
    }
}

// Null for an index outside the ring. The pointer leads into the vector and lasts until SetToNil
// or a rebuilding Init.
TQMX_D3D12_Renderer_CommandAllocator* TQMX_D3D12_Renderer_CommandManager::GetRenderer_CommandAllocator(int32_t Index) {
    return InRange(Index) ? &FRenderer_CommandAllocator[size_t(Index)] : nullptr;
}

TQMX_D3D12_Renderer_CommandAllocator* TQMX_D3D12_Renderer_CommandManager::Renderer_CommandAllocator_Current() {
    return GetRenderer_CommandAllocator(FActiveAllocatorIndex);
}

TGpuCommandAllocator* TQMX_D3D12_Renderer_CommandManager::CommandAllocator() {
    auto* a = Renderer_CommandAllocator_Current();
    return a ? a->CommandAllocator.get() : nullptr;
}

// Reserves the next value: with FenceValue at 4 it stores and returns 5. The atomic_ref gives an
// atomic step on a plain integer, which keeps the allocator record assignable as Prepare needs it.
// The index must have been checked by the caller.
uint64_t TQMX_D3D12_Renderer_CommandManager::NextFenceValue(int32_t i) {
    return std::atomic_ref<uint64_t>(FRenderer_CommandAllocator[size_t(i)].FenceValue).fetch_add(1) + 1;
}

// Adds a signal to the queue, which the GPU reaches after the work submitted before it. Value and
// Allocator are filled in before the signal is tried, so they are usable only if the result is a
// success.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_SignalAllocator(
    int32_t i, uint64_t* Value, TQMX_D3D12_Renderer_CommandAllocator** Allocator) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!CommandQueue() || !InRange(i) || !FRenderer_CommandAllocator[size_t(i)].Fence) return E_UNEXPECTED;
    auto& a = FRenderer_CommandAllocator[size_t(i)];
    const uint64_t value = NextFenceValue(i);
    if (Allocator) *Allocator = &a;
    if (Value) *Value = value;
    const auto text = [&] {
        return FDebugName + QStringLiteral(".CommandQueue_Signal.Signal(") + QString::number(i) + u')';
    };
    const HRESULT hr = CheckFailed(CommandQueue()->Signal(a.Fence.get(), value), false, text);
    ClassifyDeviceRemoved(hr, text);
    // A failed signal leaves a value that the fence will not reach; clearing the mark keeps a
    // later wait from waiting for it.
    a.SignalSetAndValid = Succeeded(hr);
    return hr;
}

// Blocks the CPU until the allocator's fence reaches the value, holding the manager's lock
// meanwhile. S_OK means reached, S_FALSE that nothing is marked as signalled, and
// DXGI_ERROR_WAIT_TIMEOUT that the wait was given up with the work possibly still running.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_WaitAllocator(int32_t i, const uint64_t* CheckFenceValuePTR) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    const auto head = [&] {
        return FDebugName + QStringLiteral(".CommandQueue_Flush().CmdAllocator[") + QString::number(i) + u']';
    };
    if (!InRange(i)) {
        GlobalLine(head() + QStringLiteral(": Index out of range ;)"));
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    try {
        auto& a = FRenderer_CommandAllocator[size_t(i)];
        if (!a.SignalSetAndValid || !a.Fence) return S_FALSE;
        // Without an explicit value the wait is for the last one handed out, which covers the
        // earlier ones because the values of a fence rise.
        const uint64_t target = CheckFenceValuePTR ? *CheckFenceValuePTR : a.FenceValue;
        if (a.Fence->GetCompletedValue() >= target) return S_OK;
        // Must come before the registration. An earlier wait that was given up may have left the
        // event set, which would end this wait too soon; resetting it afterwards could erase this
        // wait's own completion.
        FFenceEvent.Reset();
        const auto text = [&] { return FDebugName + QStringLiteral(".CommandQueue_Flush().SetEventOnCompletion()"); };
        hr = CheckFailed(a.Fence->SetEventOnCompletion(target, &FFenceEvent), false, text);
        ClassifyDeviceRemoved(hr, text);
        if (Failed(hr)) return hr;
        // The wait reports itself regularly and ends after the time-out, so
        // a lost GPU never holds this manager (and its callers) for good;
        // once the program is asked to end it waits a second at most. Work
        // given up on then, or by a manager whose time-out loses the device,
        // is never waited for again: the device is abandoned (its driver may
        // still run it), and lost as a hung one while the program runs on.
        uint32_t waited = 0, sinceReport = 0;
        bool warned = false;
        for (;;) {
            // Read anew in each round, so a shutdown that begins during the wait shortens it. With
            // a time-out of 10000 and 1500 ms already waited, the limit drops to 1000 and the next
            // look gives up.
            const bool ending = ApplicationIsShuttingDown.load() || ApplicationTerminationRequested.load();
            const uint32_t limit = ending ? std::min(FWaitTimeOutMS, cShutdownWaitMS) : FWaitTimeOutMS;
            if (waited >= limit) {
                RendererHintText(head() + QStringLiteral(": no completion after ") + QString::number(waited) +
                                 QStringLiteral(" ms, waiting given up"));
                if ((ending || FTimeOutLosesDevice) && Merker_D3D12_DevicePtr) Merker_D3D12_DevicePtr->Abandon();
                if (!ending && FTimeOutLosesDevice) ClassifyDeviceRemoved(DXGI_ERROR_DEVICE_HUNG, head);
                return DXGI_ERROR_WAIT_TIMEOUT;
            }
            // The last slice is cut to the time left: a limit of 120 is waited as 50, 50 and 20.
            const uint32_t slice = std::min(cWaitSliceMS, limit - waited);
            if (FFenceEvent.Wait(slice)) break;
            waited += slice;
            sinceReport += slice;
            // The second condition leaves out the progress report when the next round gives up
            // anyway and says so itself.
            if (sinceReport >= FWaitReportMS && waited < limit) {
                sinceReport = 0;
                GlobalLine(head() + QStringLiteral(": 5s++ ongoing... (ERROR? Continue waiting...)"));
                warned = true;
            }
        }
        if (warned) GlobalLine(head() + QStringLiteral(": Now DONE ;)"));
        return hr;
    } catch (...) {
        if (!Failed(hr)) hr = E_UNEXPECTED;
        RendererHintText(head() + QStringLiteral(" exception: ") + ExceptionText(std::current_exception()));
        return hr;
    }
}

// Signals the allocator's fence and, if asked, waits for that same value. Without the wait, the
// caller can keep Value and Allocator and pass them to a CPU or GPU wait later. Value is written
// only on success.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_FlushAllocator(
    int32_t i, bool WaitForExecution, uint64_t* Value, TQMX_D3D12_Renderer_CommandAllocator** Allocator) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!InRange(i)) return E_NOINTERFACE;
    try {
        uint64_t value = 0;
        HRESULT hr = CommandQueue_SignalAllocator(i, &value, Allocator);
        if (Succeeded(hr) && WaitForExecution) hr = CommandQueue_WaitAllocator(i, &value);
        if (Succeeded(hr) && Value) *Value = value;
        return hr;
    } catch (...) {
        RendererHintText(FDebugName + QStringLiteral(".CommandQueue_Flush().CmdAllocator[") + QString::number(i) +
                         QStringLiteral("] exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}

// Makes this queue wait on the GPU while the CPU goes on. A given value and allocator take
// precedence, which allows waiting for the work of another queue; else DoSignal adds a new signal
// first; else the active allocator's last signal is used, or S_FALSE returned if there is none.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Wait_GPUAllocator(
    int32_t i, bool DoSignal, const uint64_t* CheckFenceValuePTR,
    TQMX_D3D12_Renderer_CommandAllocator* CheckFenceAllocatorPTR) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!InRange(i) || !CommandQueue()) return E_UNEXPECTED;
    auto& active = FRenderer_CommandAllocator[size_t(FActiveAllocatorIndex)];
    TGpuFence* fence = active.Fence.get();
    uint64_t value = active.FenceValue;
    if (CheckFenceValuePTR && CheckFenceAllocatorPTR && CheckFenceAllocatorPTR->Fence) {
        fence = CheckFenceAllocatorPTR->Fence.get();
        value = *CheckFenceValuePTR;
    } else if (DoSignal) {
        // Signals the active allocator, whose fence was already taken above, so fence and value
        // belong together.
        const HRESULT hr = CommandQueue_Signal(&value, nullptr);
        if (Failed(hr)) return hr;
    } else if (!active.SignalSetAndValid || !fence) {
        return S_FALSE;
    }
    // A value that has already been reached needs no entry in the queue.
    if (fence->GetCompletedValue() < value) return CommandQueue()->Wait(fence, value);
    return S_OK;
}

HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Signal(
    uint64_t* ResultingFenceValuePTR, TQMX_D3D12_Renderer_CommandAllocator** ResultingFenceAllocatorPTR) {
    return CommandQueue_SignalAllocator(FActiveAllocatorIndex, ResultingFenceValuePTR, ResultingFenceAllocatorPTR);
}

HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Flush(
    bool WaitForExecution, uint64_t* ResultingFenceValuePTR,
    TQMX_D3D12_Renderer_CommandAllocator** ResultingFenceAllocatorPTR) {
    return CommandQueue_FlushAllocator(FActiveAllocatorIndex, WaitForExecution, ResultingFenceValuePTR,
                                       ResultingFenceAllocatorPTR);
}

// The allocators have separate fences, so there is one signal and one wait per allocator. A new
// signal stands behind whatever the queue was given earlier, whichever allocator that work was
// recorded with.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Flush_All() {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!CommandList()) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    for (int32_t i = 0; i < NumAllocators(); ++i) hr = CommandQueue_FlushAllocator(i, true, nullptr, nullptr);
    return hr;
}

HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Wait(const uint64_t* CheckFenceValuePTR) {
    return CommandQueue_WaitAllocator(FActiveAllocatorIndex, CheckFenceValuePTR);
}

HRESULT TQMX_D3D12_Renderer_CommandManager::CommandQueue_Wait_GPU(
    bool DoSignal, const uint64_t* CheckFenceValuePTR, TQMX_D3D12_Renderer_CommandAllocator* CheckFenceAllocatorPTR) {
    return CommandQueue_Wait_GPUAllocator(FActiveAllocatorIndex, DoSignal, CheckFenceValuePTR, CheckFenceAllocatorPTR);
}

// Makes the allocator at Index the active one, waits until the GPU has finished with it and then
// frees its memory for new recording. Call it before CommandList_Reset, which takes the active
// allocator.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandAllocator_Reset(int32_t Index) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    const auto head = [&] {
        return QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandAllocator_Reset(") + FDebugName;
    };
    if (!InRange(Index)) {
        RendererHintText(head() + QStringLiteral(") Index out of range error: ") + QString::number(Index));
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    try {
        FActiveAllocatorIndex = Index;
        // Every execution signals its allocator's fence in the same
        // submission, so the last signal follows all the allocator's work:
        // waiting for it suffices, and an allocator with nothing signalled
        // since its last reset has nothing on the GPU. A new signal would be
        // one more submission (and wake-up of the driver's queue) per reset.
        hr = CommandQueue_WaitAllocator(Index, nullptr);
        if (Failed(hr))
            RendererHintText(head() + QStringLiteral(").CommandQueue_Flush(") + QString::number(Index) +
                             QStringLiteral("): ") + DXErrorText(hr));
        auto& a = FRenderer_CommandAllocator[size_t(Index)];
        a.SignalSetAndValid = false;
        if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
            // The GPU may still run lists of this allocator: its memory
            // must not be reused.
            return hr;
        }
        // S_FALSE from the wait is a success code, so an allocator that has not been submitted yet
        // is reset without delay.
        hr = a.CommandAllocator ? a.CommandAllocator->Reset() : E_NOINTERFACE;
        if (Failed(hr)) RendererHintText(head() + QStringLiteral("): ") + DXErrorText(hr));
        return hr;
    } catch (...) {
        if (!Failed(hr)) hr = E_UNEXPECTED;
        RendererHintText(head() + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return hr;
    }
}

// Walks the ring: with 3 allocators the active index goes 0, 1, 2, 0. The allocator reached next
// is the one used longest ago, so its work is the likeliest to be finished and the wait the
// shortest.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandAllocator_Reset(bool SwitchToNext) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (SwitchToNext) {
        ++FActiveAllocatorIndex;
        if (FActiveAllocatorIndex >= NumAllocators()) FActiveAllocatorIndex = 0;
    }
    // The int32_t argument selects the overload by index; a bool would call this method again.
    return CommandAllocator_Reset(FActiveAllocatorIndex);
}

// Opens the list for recording on the active allocator, which must have been reset beforehand if
// its memory is to be reused. E_ACCESSDENIED answers a lost device before anything is touched.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandList_Reset(TGpuPipelineState* pInitialState) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    const auto head = [&] {
        return QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_Reset(") + FDebugName;
    };
    const auto step = [&] { return head() + u')'; };
    if (DeviceRemovedFlag()) return E_ACCESSDENIED;
    HRESULT hr = S_OK;
    try {
        auto& list = FRenderer_CommandList;
        if (!list.CommandList || !CommandAllocator()) return E_NOINTERFACE;
        // Direct3D 12 refuses to reset an open list, so it is closed first. The commands recorded
        // so far are discarded.
        if (list.ActiveCommandListState == clsRecord) {
            RendererHintText(head() + QStringLiteral(") warning: Already recording -> Close without executing..."));
            list.CommandList->Close();
            list.ActiveCommandListState = clsClosed;
        }
        list.ActiveCommandListState = clsRecord;
        // A freshly reset list has no targets bound, so the record must not claim those of the
        // previous recording; their surfaces may be gone by now.
        list.ResetActiveRendertargets();
        hr = CheckFailed(list.CommandList->Reset(CommandAllocator(), pInitialState), false, step);
        ClassifyDeviceRemoved(hr, step);
        if (Failed(hr)) list.ActiveCommandListState = clsClosed;
        return hr;
    } catch (...) {
        if (!Failed(hr)) hr = E_UNEXPECTED;
        RendererHintText(head() + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return hr;
    }
}

// Closes the given record, which may belong to another manager, or this manager's own list for
// null. S_FALSE tells that there was no open list to close.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandList_Close(TQMX_D3D12_Renderer_CommandList* Record) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!Record) Record = &FRenderer_CommandList;
    try {
        if (Record->ActiveCommandListState == clsRecord && Record->CommandList) {
            // Set before the call, so a list whose Close fails is not closed a second time.
            Record->ActiveCommandListState = clsClosed;
            const auto text = [&] {
                return FDebugName + QStringLiteral(".CommandList.Close(") + Record->DebugName_CmdList + u')';
            };
            const HRESULT hr = CheckFailed(Record->CommandList->Close(), false, text);
            ClassifyDeviceRemoved(hr, text);
            return hr;
        }
        RendererHintText(QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_Close(") + FDebugName +
                         QStringLiteral(") warning: Already closed"));
        return S_FALSE;
    } catch (...) {
        RendererHintText(QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_Close(") + FDebugName +
                         QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}

// Closes the list of Source (this manager for null) and runs it on this manager's queue, marking
// the end with the fence of this manager's active allocator. Before waits for that allocator's
// previous signal, Behind for the new one. Failures while closing or waiting behind throw; a
// failed submission is returned.
HRESULT TQMX_D3D12_Renderer_CommandManager::CommandList_EndRecordingAndExecute(
    bool WaitForExecution_Behind, bool WaitForExecution_Before, TQMX_D3D12_Renderer_CommandManager* Source) {
    std::lock_guard<TZELRecursiveTimedMutex> guard(FLock);
    if (!Source) Source = this;
    const auto head = [&] {
        return QStringLiteral("TQMX_D3D12_Renderer_CommandManager.CommandList_EndRecordingAndExecute(") + FDebugName;
    };
    if (DeviceRemovedFlag()) return E_ACCESSDENIED;
    try {
        HRESULT hr = CommandList_Close(Source->Renderer_CommandList());
        DXCheckResult(
            hr, false, true,
            QStringLiteral("D3D12_Renderer_CommandManager.CommandList_EndRecordingAndExecute.CommandQueue_Close()"));
        TGpuGraphicsCommandList* list = Source->CommandList();
        if (!list || !CommandQueue()) {
            hr = E_NOINTERFACE;
        } else {
            // Before: what the queue was given earlier finishes first.
            if (WaitForExecution_Before) hr = CommandQueue_Wait(nullptr);
            // The list and the signal of the active allocator's fence go in
            // one submission: the next reset of this allocator waits for it.
            uint64_t value = 0;
            // S_FALSE from the wait before, meaning nothing was signalled yet, lets the submission
            // go on. A time-out does not, and the list stays unsubmitted.
            if (Succeeded(hr)) {
                TGpuGraphicsCommandList* lists[] = {list};
                auto& a = FRenderer_CommandAllocator[size_t(FActiveAllocatorIndex)];
                if (a.Fence) {
                    // With FenceValue at 7 the submission signals 8; the wait behind asks for 8,
                    // and so does the next CommandAllocator_Reset of this allocator.
                    value = NextFenceValue(FActiveAllocatorIndex);
                    hr = CommandQueue()->ExecuteCommandListsAndSignal(1, lists, a.Fence.get(), value);
                    // After a failed submission the fence will not reach the value, so a later
                    // wait must find nothing to wait for.
                    a.SignalSetAndValid = Succeeded(hr);
                } else {
                    hr = CommandQueue()->ExecuteCommandLists(1, lists);
                }
                // A lost device answers here first.
                ClassifyDeviceRemoved(
                    hr, [&] { return FDebugName + QStringLiteral(".CommandQueue.ExecuteCommandLists()"); });
            }
            // Behind: block until the GPU is done.
            if (Succeeded(hr) && WaitForExecution_Behind)
                hr = DXCheckResult(CommandQueue_Wait(&value), false, true,
                                   QStringLiteral("D3D12_Renderer_CommandManager.CommandList_EndRecordingAndExecute."
                                                  "CommandQueue_Flush().Behind"));
        }
        if (Failed(hr)) RendererHintText(head() + QStringLiteral(") FAILED: ") + DXErrorText(hr));
        return hr;
    } catch (...) {
        RendererHintText(head() + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        // Unlike CommandList_Reset and CommandList_Close, this method passes exceptions on, so its
        // callers have to expect them.
        throw;
    }
}

void TQMX_D3D12_Renderer_CommandManager::CommandList_ClearState() {
    // Direct3D 12 accepts ClearState only on an open list, so nothing happens on a closed or
    // absent one. The null argument means that no pipeline state is set afterwards.
    if (FRenderer_CommandList.CommandList && FRenderer_CommandList.ActiveCommandListState == clsRecord)
        FRenderer_CommandList.CommandList->ClearState(nullptr);
}
