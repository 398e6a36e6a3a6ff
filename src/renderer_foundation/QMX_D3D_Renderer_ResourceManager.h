#pragma once
// GPU resources with their CPU side and tracked state, and the command
// managers: one queue, a ring of command allocators each with its own fence,
// one command list and one event for CPU waits per stream of GPU work.

#include "foundation/ZEL_TimedMutex.h"
#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct TQMX_D3D12_Renderer_CommandList;

struct D3DCOLORVALUE {
    float r = 0, g = 0, b = 0, a = 0;
};

struct TQMX_SubresourceData {
    void* pData = nullptr;
    int64_t RowPitch = 0;
    int64_t SlicePitch = 0;
};

// The renderer's locked-rectangle record.
struct _D3DLOCKED_RECT {
    int32_t Pitch = 0;
    uint32_t TotalSize = 0;
    uint32_t TotalRows = 0;
    void* pBits = nullptr;
};

// ---------------------------------------------------------------------------
// GPU resource wrapper

class TQMX_Renderer_D3D12_Resource;
// Shared by reference: the last reference gone destroys the wrapper.
using IQMX_Renderer_D3D12_Resource = std::shared_ptr<TQMX_Renderer_D3D12_Resource>;

// Number of wrappers alive.
extern std::atomic<int32_t> QMX_Renderer_D3D12_Resource_COUNTER;

class TQMX_Renderer_D3D12_Resource {
public:
    TQMX_Renderer_D3D12_Resource();
    ~TQMX_Renderer_D3D12_Resource();
    TQMX_Renderer_D3D12_Resource(const TQMX_Renderer_D3D12_Resource&) = delete;
    TQMX_Renderer_D3D12_Resource& operator=(const TQMX_Renderer_D3D12_Resource&) = delete;

    TQMX_Renderer_D3D12_Resource* AsObject() { return this; }
    QString DebugName() const;
    bool IsNil() const { return !GPUResource && !UploadHeap; }
    bool IsNotNil() const { return !IsNil(); }
    const zelgpu::TGpuResourceDesc& GPUResource_GetDesc();
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, int32_t SubResourceIndex);
    // The rectangle and flags are not used: the whole resource is mapped.
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, const zelgpu::TGpuRect* pRect, uint32_t Flags);
    HRESULT UnlockRect(int32_t SubResourceIndex);
    void SetToNil(bool DirectRelease);

    QString DebugName_GPU;
    QString DebugName_CPU;
    zelgpu::TGpuResourcePtr GPUResource;
    zelgpu::TGpuResourceDesc GPUResource_Desc;
    zelgpu::TGpuHeapProperties GPUResource_HeapProperties;
    uint32_t GPUResource_HeapFlags = 0;
    uint64_t GPUResource_Size = 0;
    int32_t GPUResource_Stride = 0;
    TQMX_SubresourceData GPUResource_Data;
    zelgpu::TGpuResourceStates GPUResource_State = zelgpu::GPU_RESOURCE_STATE_COMMON;
    TQMX_D3D12_Renderer_CommandList* GPUResource_State_Commandlist = nullptr;
    int32_t GPUResource_NumSubresources = 0;
    std::vector<zelgpu::TGpuPlacedSubresourceFootprint> GPUResource_PlacedSubResourceFootprints;
    zelgpu::TGpuHeapType UploadHeapType = zelgpu::TGpuHeapType::Upload;
    zelgpu::TGpuResourcePtr UploadHeap;
    uint64_t RenderFrameNr_SetAsRT = 0;
    uint64_t RenderFrameNr_Cleared = 0;
    D3DCOLORVALUE ColorValue_Cleared;
    D3DCOLORVALUE ColorValue_ToClearWith;
    bool ClearingDisabled = false;

private:
    zelgpu::TGpuResource* LockableResource() const;
};

// Creates a wrapper into Resource when it holds none (true); false otherwise.
bool CheckCreate_IQMX_Renderer_D3D12_Resource(IQMX_Renderer_D3D12_Resource& Resource, const QString& DebugName);
// Equal descriptions; without Strict an alignment of 0 equals one of 65536.
bool D3D12_ResourceDesc_IsEqual(const zelgpu::TGpuResourceDesc& A, const zelgpu::TGpuResourceDesc& B, bool Strict);
// The properties of a heap of Type on the one GPU node.
zelgpu::TGpuHeapProperties D3D12_HeapProperties(zelgpu::TGpuHeapType Type);

// ---------------------------------------------------------------------------
// Command manager records

enum TCommandList_State { clsClosed, clsRecord };

struct TQMX_D3D12_Renderer_CommandAllocator {
    zelgpu::TGpuCommandAllocatorPtr CommandAllocator;
    std::shared_ptr<zelgpu::TGpuFence> Fence;
    uint64_t FenceValue = 0;  // raised only by an atomic increment
    bool SignalSetAndValid = false;
    QString DebugName;
    QString DebugName_Fence;
    QString DebugName_CmdAllocator;

    void Prepare();
    HRESULT Init(const QString& _DebugName, zelgpu::TGpuDevice* D3D12_Device, zelgpu::TGpuCommandListType Type);
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !CommandAllocator && !Fence; }
    bool IsNotNil() const { return !IsNil(); }
};

struct TQMX_D3D12_Renderer_CommandQueue {
    zelgpu::TGpuCommandQueuePtr CommandQueue;
    zelgpu::TGpuCommandQueueDesc CommandQueueDesc;
    QString DebugName;
    QString DebugName_CmdQueue;

    void Prepare();
    HRESULT Init(const QString& _DebugName, zelgpu::TGpuDevice* D3D12_Device, zelgpu::TGpuCommandListType Type,
                 int32_t Priority, uint32_t Flags, uint32_t NodeMask);
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !CommandQueue; }
    bool IsNotNil() const { return !IsNil(); }
};

constexpr int cMaxRenderTargets = 9;

struct TQMX_D3D12_Renderer_CommandList {
    zelgpu::TGpuGraphicsCommandListPtr CommandList;
    zelgpu::TGpuCommandListType CL_Type = zelgpu::TGpuCommandListType::Direct;
    int32_t RendertargetsBound = 0;
    // Surfaces and depth surfaces (image records) bound by the drawing code.
    void* ActiveRenderTargets[cMaxRenderTargets] = {};
    void* ActiveDepthStencilSurface = nullptr;
    const zelgpu::TGpuViewport* ActiveViewport12 = nullptr;
    zelgpu::TGpuViewport LastSetViewport12;
    TCommandList_State ActiveCommandListState = clsClosed;
    QString DebugName;
    QString DebugName_CmdList;

    void Prepare();
    HRESULT Init(const QString& _DebugName, zelgpu::TGpuDevice* D3D12_Device, uint32_t clnodeMask,
                 zelgpu::TGpuCommandListType _cl_type, zelgpu::TGpuCommandAllocator* Allocator,
                 zelgpu::TGpuPipelineState* InitialState);
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !CommandList; }
    bool IsNotNil() const { return !IsNil(); }
    void ResetActiveRendertargets();
    // One transition over all sub-resources from the tracked state; skipped
    // (E_NOINTERFACE) when there is nothing to do.
    HRESULT ResourceBarrier(TQMX_Renderer_D3D12_Resource* Resource, zelgpu::TGpuResourceStates StateBefore,
                            zelgpu::TGpuResourceStates StateAfter, bool Unused = false, uint32_t Subresource = 0,
                            uint32_t Flags = 0);
    void SetViewport12(const zelgpu::TGpuViewport& Viewport12);
    void GetViewport12(zelgpu::TGpuViewport& Viewport12) const;
    // Video lists do not exist in this layer: always none.
    zelgpu::TGpuGraphicsCommandList* CommandListVideoDecode() const { return nullptr; }
};

// ---------------------------------------------------------------------------
// Command manager

class TQMX_D3D12_Renderer_CommandManager {
public:
    TQMX_D3D12_Renderer_CommandManager();
    ~TQMX_D3D12_Renderer_CommandManager();
    TQMX_D3D12_Renderer_CommandManager(const TQMX_D3D12_Renderer_CommandManager&) = delete;
    TQMX_D3D12_Renderer_CommandManager& operator=(const TQMX_D3D12_Renderer_CommandManager&) = delete;

    // 0 when rebuilt, S_FALSE when nothing had to change.
    HRESULT Init(const QString& DebugName, zelgpu::TGpuDevice* D3D12_Device, int32_t NumAllocators,
                 zelgpu::TGpuCommandListType cl_type, zelgpu::TGpuPipelineState* clpInitialState = nullptr,
                 int32_t cqPriority = zelgpu::GPU_COMMAND_QUEUE_PRIORITY_NORMAL, uint32_t cqFlags = 0,
                 uint32_t cqNodeMask = 0);
    // WaitingTime 0: try once; cInfiniteWaitingTime: wait without limit;
    // otherwise wait at most that many ms. True when the lock is held.
    bool Lock(uint32_t WaitingTime);
    void Unlock();
    bool IsNil();
    bool IsNotNil() { return !IsNil(); }
    bool NeedsInit(int32_t NumAllocators);
    void SetToNil();

    HRESULT CommandAllocator_Reset(int32_t Index);
    HRESULT CommandAllocator_Reset(bool SwitchToNext);
    HRESULT CommandList_Reset(zelgpu::TGpuPipelineState* pInitialState);
    HRESULT CommandList_BeginRecording() { return CommandList_Reset(nullptr); }
    HRESULT CommandList_Close(TQMX_D3D12_Renderer_CommandList* Renderer_CommandListToExecute = nullptr);
    // Before: first wait until the queue finished what it had; Behind: wait
    // until the GPU finished this list. Without Behind the list's fence is
    // signalled and the call returns at once.
    HRESULT CommandList_EndRecordingAndExecute(
        bool WaitForExecution_Behind = true, bool WaitForExecution_Before = false,
        TQMX_D3D12_Renderer_CommandManager* CommandManager_with_CommandListToExecute = nullptr);
    void CommandList_ClearState();
    HRESULT CommandQueue_Signal(uint64_t* ResultingFenceValuePTR = nullptr,
                                TQMX_D3D12_Renderer_CommandAllocator** ResultingFenceAllocatorPTR = nullptr);
    HRESULT CommandQueue_Flush(bool WaitForExecution, uint64_t* ResultingFenceValuePTR = nullptr,
                               TQMX_D3D12_Renderer_CommandAllocator** ResultingFenceAllocatorPTR = nullptr);
    HRESULT CommandQueue_Flush_All();
    HRESULT CommandQueue_Wait(const uint64_t* CheckFenceValuePTR = nullptr);
    HRESULT CommandQueue_Wait_GPU(bool DoSignal, const uint64_t* CheckFenceValuePTR = nullptr,
                                  TQMX_D3D12_Renderer_CommandAllocator* CheckFenceAllocatorPTR = nullptr);
    TQMX_D3D12_Renderer_CommandAllocator* GetRenderer_CommandAllocator(int32_t Index);

    HRESULT CommandQueue_SignalAllocator(int32_t i, uint64_t* Value, TQMX_D3D12_Renderer_CommandAllocator** Allocator);
    HRESULT CommandQueue_WaitAllocator(int32_t i, const uint64_t* CheckFenceValuePTR);
    HRESULT CommandQueue_FlushAllocator(int32_t i, bool WaitForExecution, uint64_t* Value,
                                        TQMX_D3D12_Renderer_CommandAllocator** Allocator);
    HRESULT CommandQueue_Wait_GPUAllocator(int32_t i, bool DoSignal, const uint64_t* CheckFenceValuePTR,
                                           TQMX_D3D12_Renderer_CommandAllocator* CheckFenceAllocatorPTR);

    // A CPU wait reports every WaitReportMS that it still waits and gives up
    // with DXGI_ERROR_WAIT_TIMEOUT after WaitTimeOutMS. With TimeOutLosesDevice
    // work not done by then never will be (a frame's): the device is
    // abandoned and lost as a hung one.
    void SetWaitTimes(uint32_t WaitReportMS, uint32_t WaitTimeOutMS, bool TimeOutLosesDevice = false);

    const QString& DebugName() const { return FDebugName; }
    int32_t NumAllocators() const { return int32_t(FRenderer_CommandAllocator.size()); }
    int32_t ActiveAllocatorIndex() const { return FActiveAllocatorIndex; }
    TQMX_D3D12_Renderer_CommandAllocator* Renderer_CommandAllocator_Current();
    zelgpu::TGpuCommandAllocator* CommandAllocator();
    TQMX_D3D12_Renderer_CommandQueue* Renderer_CommandQueue() { return &FRenderer_CommandQueue; }
    zelgpu::TGpuCommandQueue* CommandQueue() { return FRenderer_CommandQueue.CommandQueue.get(); }
    TQMX_D3D12_Renderer_CommandList* Renderer_CommandList() { return &FRenderer_CommandList; }
    zelgpu::TGpuGraphicsCommandList* CommandList() { return FRenderer_CommandList.CommandList.get(); }

private:
    uint64_t NextFenceValue(int32_t i);
    bool InRange(int32_t i) const { return i >= 0 && i < int32_t(FRenderer_CommandAllocator.size()); }

    // Guards the allocators, the queue and the command list. Recursive: CommandQueue_Flush_All
    // calls CommandQueue_FlushAllocator, which calls CommandQueue_SignalAllocator, all under it.
    TZELRecursiveTimedMutex FLock;
    std::vector<TQMX_D3D12_Renderer_CommandAllocator> FRenderer_CommandAllocator;
    TQMX_D3D12_Renderer_CommandQueue FRenderer_CommandQueue;
    TQMX_D3D12_Renderer_CommandList FRenderer_CommandList;
    zelgpu::TGpuEvent FFenceEvent;
    zelgpu::TGpuDevice* Merker_D3D12_DevicePtr = nullptr;
    int32_t Merker_NumAllocators = 0;
    zelgpu::TGpuCommandListType Merker_cl_type = zelgpu::TGpuCommandListType::Direct;
    zelgpu::TGpuPipelineState* Merker_clpInitialStatePtr = nullptr;
    int32_t Merker_cqPriority = 0;
    uint32_t Merker_cqFlags = 0;
    uint32_t Merker_cqNodeMask = 0;
    int32_t FActiveAllocatorIndex = 0;
    QString FDebugName;
    uint32_t FWaitReportMS = 5000;
    uint32_t FWaitTimeOutMS = 60000;
    bool FTimeOutLosesDevice = false;
};
