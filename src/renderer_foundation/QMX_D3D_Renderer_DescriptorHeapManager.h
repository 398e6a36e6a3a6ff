/*
 * Keeps the bookkeeping that ties each descriptor range to its heap and each view to its
 * descriptor. The master owns the heap and a list of range items; a slave points back to its
 * master and to its own item, and reads the heap and the range size through those two pointers.
 * View records for shader and unordered access store the slave, its ID and the descriptor index,
 * so a later call can tell whether a descriptor still belongs to the slave's current pass. IDs
 * from one process-wide source make that comparison reliable, because no two objects share one.
 */
#pragma once
// Descriptor heaps carved into ranges: a master owns one heap and places
// ranges by best fit among the gaps; a slave holds one range and hands out
// its descriptors.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A new process-wide ID (never 0, never repeated in a run).
int32_t NewHeapUniqueID();

class TQMX_Renderer_D3D12_DescriptorHeapSlave;

// Owned by the master's list through a unique_ptr, while the slave keeps a plain pointer to it.
// Removing the item from the list therefore invalidates the slave's FHeapSlavesListItemPtr.
struct TQMX_HeapSlavesListItem {
    TQMX_Renderer_D3D12_DescriptorHeapSlave* HeapSlave = nullptr;
    zelgpu::TGpuDescriptorHeap* HeapPtr = nullptr;
    int32_t HeapUniqueID = NewHeapUniqueID();
    QString Index_Str;
    uint32_t Index_Start = 0;
    uint32_t Index_End = 0;
    uint32_t NumDescriptors = 0;
};

// The ranges in use of one master, in order of start index.
class TQMX_HeapSlavesList {
public:
    TQMX_HeapSlavesList() = default;
    ~TQMX_HeapSlavesList() { Clear(); }
    TQMX_HeapSlavesList(const TQMX_HeapSlavesList&) = delete;
    TQMX_HeapSlavesList& operator=(const TQMX_HeapSlavesList&) = delete;

    void Clear();
    // Takes ownership; false (item freed) when its start is taken already.
    bool Add(std::unique_ptr<TQMX_HeapSlavesListItem> Item);
    bool RemoveAndNil(TQMX_HeapSlavesListItem*& Item);
    TQMX_HeapSlavesListItem* GetItem(int Index);
    int Count();
    // Hands out the mutex without locking it. The caller has to hold a lock on it for as long as
    // it works with what Items() returns.
    std::recursive_mutex& Lock() { return FLock; }
    // Returns a reference to the live map and takes no lock, so another thread's Add or removal
    // may change it during a walk unless Lock() is held.
    const std::map<uint32_t, std::unique_ptr<TQMX_HeapSlavesListItem>>& Items() const { return FList; }

private:
    // Guards FList. Recursive: the heap master holds it (Lock()) in AllocateSpaceForHeapSlave
    // and calls Add and the slave's SetToNil, which take it again.
    std::recursive_mutex FLock;
    // The key is the range's start index, so a walk meets the ranges from low to high and the gaps
    // between neighbours can be read off on the way.
    std::map<uint32_t, std::unique_ptr<TQMX_HeapSlavesListItem>> FList;
};

class TQMX_Renderer_D3D12_DescriptorHeapMaster {
public:
    explicit TQMX_Renderer_D3D12_DescriptorHeapMaster(const QString& _DebugName);
    ~TQMX_Renderer_D3D12_DescriptorHeapMaster();
    TQMX_Renderer_D3D12_DescriptorHeapMaster(const TQMX_Renderer_D3D12_DescriptorHeapMaster&) = delete;
    TQMX_Renderer_D3D12_DescriptorHeapMaster& operator=(const TQMX_Renderer_D3D12_DescriptorHeapMaster&) = delete;

    HRESULT Init(zelgpu::TGpuDevice* Device, zelgpu::TGpuDescriptorHeapType _Type, uint32_t NumDescriptors,
                 zelgpu::TGpuDescriptorHeapFlags Flags, uint32_t NodeMask,
                 const zelgpu::TGpuCpuDescriptorHandle* NullDescriptor = nullptr);
    void Reset();
    bool IsNil() const { return !FHeap; }
    HRESULT AllocateSpaceForHeapSlave(TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave, uint32_t NumDescriptors);
    bool CopyDescriptorHandle(TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave, uint32_t Index,
                              const zelgpu::TGpuCpuDescriptorHandle* SrcDescriptor, bool ForcedCopy);
    bool CopyDescriptorHandle(uint32_t HeapIndex, const zelgpu::TGpuCpuDescriptorHandle* SrcDescriptor,
                              bool ForcedCopy);

    const QString& DebugName() const { return FDebugName; }
    const zelgpu::TGpuDescriptorHeapDesc& Heap_Desc() const { return FHeap_Desc; }

    QString FDebugName;
    zelgpu::TGpuDescriptorHeapPtr FHeap;
    zelgpu::TGpuDescriptorHeapDesc FHeap_Desc;
    // The distance between neighbouring descriptors. In D3D12 it depends on the device and the
    // heap type, so it cannot be a constant.
    uint32_t FHeap_DescriptorSize = 0;
    zelgpu::TGpuCpuDescriptorHandle FHeap_BaseDescriptorHandle_CPU;
    zelgpu::TGpuGpuDescriptorHandle FHeap_BaseDescriptorHandle_GPU;
    // A plain pointer that holds no reference; the device has to outlive its use here.
    zelgpu::TGpuDevice* FHeap_D3D12DevicePtr = nullptr;
    int32_t FHeapUniqueID = NewHeapUniqueID();
    TQMX_HeapSlavesList FHeapSlavesList_InUse;
};

struct TQMX_Renderer_SRV_Data {
    bool IsSet = false;
    zelgpu::TGpuShaderResourceViewDesc SRViewDesc12;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* SRVDescriptorHeapPtr = nullptr;
    // 0 means no slave yet. NewHeapUniqueID never returns 0, so a fresh record matches no slave.
    int32_t SRVDescriptorHeapUniqueID = 0;
    zelgpu::TGpuCpuDescriptorHandle SRVDescriptorHandle12;
    // -1 means that no descriptor has been assigned; 0 is a usable index.
    int32_t SRVDescriptorHeapIndex = -1;
    int32_t SRVTexIndexCB = -1;
    int32_t SRVDescriptorHeapIndexGPU = -1;

    // Goes back to the member defaults, which also forgets the slave and the descriptor index.
    void Init() { *this = TQMX_Renderer_SRV_Data{}; }
    void Reset(bool FullReset);
};

struct TQMX_Renderer_UAV_Data {
    bool IsSet = false;
    zelgpu::TGpuUnorderedAccessViewDesc UAViewDesc12;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UAVDescriptorHeapPtr = nullptr;
    int32_t UAVDescriptorHeapUniqueID = 0;
    zelgpu::TGpuCpuDescriptorHandle UAVDescriptorHandle12;
    int32_t UAVDescriptorHeapIndex = -1;

    void Init() { *this = TQMX_Renderer_UAV_Data{}; }
    void Reset(bool FullReset);
};

struct TQMX_Renderer_UAV_Data_Array {
    std::vector<TQMX_Renderer_UAV_Data> UAVs;

    void Init() { UAVs.clear(); }
    int Count() const { return int(UAVs.size()); }
    // A negative length counts as 0. Growing keeps the present entries and appends default ones,
    // with IsSet false and index -1.
    void SetLength(int NewLength) { UAVs.resize(size_t(NewLength < 0 ? 0 : NewLength)); }
    void Reset(bool FullReset);
};

class TQMX_Renderer_D3D12_DescriptorHeapSlave {
public:
    TQMX_Renderer_D3D12_DescriptorHeapSlave(const QString& DebugName,
                                            TQMX_Renderer_D3D12_DescriptorHeapMaster* AssignedMaster);
    ~TQMX_Renderer_D3D12_DescriptorHeapSlave();
    TQMX_Renderer_D3D12_DescriptorHeapSlave(const TQMX_Renderer_D3D12_DescriptorHeapSlave&) = delete;
    TQMX_Renderer_D3D12_DescriptorHeapSlave& operator=(const TQMX_Renderer_D3D12_DescriptorHeapSlave&) = delete;

    HRESULT Init(uint32_t NumDescriptors, int32_t First_Next_Descriptor_BaseIndex,
                 const zelgpu::TGpuCpuDescriptorHandle* NullDescriptor = nullptr);
    bool SetToNil();
    bool IsNil() const;
    zelgpu::TGpuCpuDescriptorHandle DescriptorHandle(int32_t Index) const;
    zelgpu::TGpuGpuDescriptorHandle DescriptorHandleGPU(int32_t Index) const;
    zelgpu::TGpuCpuDescriptorHandle DescriptorHandle_First();
    const zelgpu::TGpuCpuDescriptorHandle* DescriptorHandle_First_Ptr();
    // The next free descriptor of this pass over the range; a full range
    // answers a zero handle (pIndex -1) and logs it.
    zelgpu::TGpuCpuDescriptorHandle DescriptorHandle_Next(int32_t* pIndex = nullptr);
    bool CopyDescriptorHandle(uint32_t RangeStart_Index, const zelgpu::TGpuCpuDescriptorHandle* SrcDescriptor,
                              bool ForcedCopy);
    bool SetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRVData);
    bool SetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRVData, int32_t DestIndex, int32_t* pNextIndex);
    bool CheckSetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRV_Data, bool UseExistingIndex);
    bool CheckSetDescriptorHandle_UAV(TQMX_Renderer_UAV_Data& UAV_Data, bool UseExistingIndex);

    const QString& DebugName() const { return FDebugName; }
    // 0 while the slave has no range item, so a loop over the range does nothing then.
    uint32_t NumDescriptors() const { return FHeapSlavesListItemPtr ? FHeapSlavesListItemPtr->NumDescriptors : 0; }
    zelgpu::TGpuDescriptorHeapPtr Heap() const { return FAssignedMaster ? FAssignedMaster->FHeap : nullptr; }
    // The address of the master's own field, so the holder sees a heap that is replaced later. It
    // is valid only as long as the master lives.
    zelgpu::TGpuDescriptorHeapPtr* HeapPtr() const { return FAssignedMaster ? &FAssignedMaster->FHeap : nullptr; }
    int32_t GetHeapUniqueID() const { return FHeapUniqueID; }
    int32_t HeapUniqueID() const { return FHeapUniqueID; }

    // Not owned. Heap() and HeapPtr() follow this pointer, so the master has to outlive the slave.
    TQMX_Renderer_D3D12_DescriptorHeapMaster* FAssignedMaster;
    TQMX_HeapSlavesListItem* FHeapSlavesListItemPtr = nullptr;
    int32_t FHeap_First_Next_Descriptor_BaseIndex = 0;
    zelgpu::TGpuCpuDescriptorHandle FHeap_BaseDescriptorHandle_CPU;
    zelgpu::TGpuGpuDescriptorHandle FHeap_BaseDescriptorHandle_GPU;
    zelgpu::TGpuDevice* FHeap_D3D12DevicePtr = nullptr;
    // Starts with a fresh ID of its own, which cannot equal the ID of any master until one is
    // stored here.
    int32_t FHeapUniqueID_Master = NewHeapUniqueID();
    // The pass's id and hand-out position are atomic: the object loader's
    // thread places views in the render-target range while the render
    // thread does.
    std::atomic<int32_t> FHeapUniqueID{NewHeapUniqueID()};
    QString FDebugName;
    zelgpu::TGpuClearValue OptimizedClearValue;
    std::atomic<int32_t> NumDescriptorsInHeapBy_DescriptorHandle_Next{0};
};
