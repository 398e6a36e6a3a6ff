#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"

#include <algorithm>
#include <atomic>
#include <limits>

using namespace zelgpu;

namespace {

std::atomic<int32_t> GHeapUniqueIDCounter{0};

void DescriptorGlobalLine(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("Global"), false);
}

QString Hex8(uint32_t V) { return QStringLiteral("%1").arg(V, 8, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

int32_t NewHeapUniqueID() { return ++GHeapUniqueIDCounter; }

// ---------------------------------------------------------------------------
// View records

void TQMX_Renderer_SRV_Data::Reset(bool FullReset) {
    if (FullReset) SRViewDesc12 = TGpuShaderResourceViewDesc{};
    IsSet = false;
    SRVDescriptorHandle12 = {};
    SRVDescriptorHeapPtr = nullptr;
    SRVDescriptorHeapUniqueID = 0;
    SRVDescriptorHeapIndex = -1;
    SRVTexIndexCB = -1;
}

void TQMX_Renderer_UAV_Data::Reset(bool FullReset) {
    if (FullReset) UAViewDesc12 = TGpuUnorderedAccessViewDesc{};
    IsSet = false;
    UAVDescriptorHeapPtr = nullptr;
    UAVDescriptorHeapUniqueID = 0;
    UAVDescriptorHandle12 = {};
    UAVDescriptorHeapIndex = -1;
}

void TQMX_Renderer_UAV_Data_Array::Reset(bool FullReset) {
    for (auto& u : UAVs) u.Reset(FullReset);
    if (FullReset) UAVs.clear();
}

// ---------------------------------------------------------------------------
// List of ranges

void TQMX_HeapSlavesList::Clear() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    while (!FList.empty()) {
        const int count = int(FList.size());
        const int index = count - 1;
        auto last = std::prev(FList.end());
        TQMX_HeapSlavesListItem* item = last->second.get();
        try {
            if (item->HeapSlave) item->HeapSlave->SetToNil();
        } catch (...) {
            DescriptorGlobalLine(QStringLiteral("TQMX_HeapSlavesList.Clear(Item[") + QString::number(index) +
                                 QStringLiteral(" / ") + QString::number(count) +
                                 QStringLiteral("]).Item.HeapSlave.SetToNil exception: ") +
                                 ExceptionText(std::current_exception()));
        }
        // The slave removed its entry; an entry left behind goes here.
        if (!FList.empty() && std::prev(FList.end())->second.get() == item) {
            if (item->HeapSlave) item->HeapSlave->FHeapSlavesListItemPtr = nullptr;
            FList.erase(std::prev(FList.end()));
        }
    }
}

bool TQMX_HeapSlavesList::Add(std::unique_ptr<TQMX_HeapSlavesListItem> Item) {
    if (!Item) return false;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FList.emplace(Item->Index_Start, std::move(Item)).second;
}

bool TQMX_HeapSlavesList::RemoveAndNil(TQMX_HeapSlavesListItem*& Item) {
    if (!Item) return false;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto it = FList.find(Item->Index_Start);
    if (it != FList.end() && it->second.get() == Item) FList.erase(it);
    Item = nullptr;
    return true;
}

TQMX_HeapSlavesListItem* TQMX_HeapSlavesList::GetItem(int Index) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (Index < 0 || Index >= int(FList.size())) return nullptr;
    auto it = FList.begin();
    std::advance(it, Index);
    return it->second.get();
}

int TQMX_HeapSlavesList::Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int(FList.size());
}

// ---------------------------------------------------------------------------
// Master

TQMX_Renderer_D3D12_DescriptorHeapMaster::TQMX_Renderer_D3D12_DescriptorHeapMaster(const QString& _DebugName)
    : FDebugName(_DebugName) {
    FHeap_Desc.Type = TGpuDescriptorHeapType::Rtv;
}

TQMX_Renderer_D3D12_DescriptorHeapMaster::~TQMX_Renderer_D3D12_DescriptorHeapMaster() { Reset(); }

void TQMX_Renderer_D3D12_DescriptorHeapMaster::Reset() {
    FHeapSlavesList_InUse.Clear();
    if (FHeap) {
        FHeapUniqueID = NewHeapUniqueID();
        ReleaseAndNil_Interface(FHeap);
    }
    FHeap_D3D12DevicePtr = nullptr;
    FHeap_BaseDescriptorHandle_CPU = {};
    FHeap_BaseDescriptorHandle_GPU = {};
}

HRESULT TQMX_Renderer_D3D12_DescriptorHeapMaster::Init(TGpuDevice* Device, TGpuDescriptorHeapType _Type,
                                                       uint32_t NumDescriptors, TGpuDescriptorHeapFlags Flags,
                                                       uint32_t NodeMask, const TGpuCpuDescriptorHandle*) {
    HRESULT hr = S_OK;
    if (!Device || NumDescriptors == 0) {
        FHeap_DescriptorSize = 0;
        ReleaseAndNil_Interface(FHeap);
        hr = E_NOINTERFACE;
    } else if (FHeap && Device == FHeap_D3D12DevicePtr && _Type == FHeap_Desc.Type &&
               NumDescriptors == FHeap_Desc.NumDescriptors && Flags == FHeap_Desc.Flags &&
               NodeMask == FHeap_Desc.NodeMask) {
        return S_FALSE;
    } else {
        try {
            Reset();
            FHeapUniqueID = NewHeapUniqueID();
            FHeap_D3D12DevicePtr = Device;
            FHeap_Desc = {_Type, NumDescriptors, Flags, NodeMask};
            FHeap_DescriptorSize = Device->GetDescriptorHandleIncrementSize(_Type);
            hr = Device->CreateDescriptorHeap(FHeap_Desc, FHeap);
            if (!FHeap) {
                if (!Failed(hr)) hr = E_POINTER;
            } else {
                if (!FDebugName.isEmpty()) FHeap->SetName(FDebugName.toStdString());
                FHeap_BaseDescriptorHandle_CPU = FHeap->GetCPUDescriptorHandleForHeapStart();
                FHeap_BaseDescriptorHandle_GPU = (Flags & GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE)
                                                     ? FHeap->GetGPUDescriptorHandleForHeapStart()
                                                     : TGpuGpuDescriptorHandle{};
            }
        } catch (...) {
            DescriptorGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapMaster.Init(") + FDebugName +
                                 QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
            if (!Failed(hr)) hr = E_UNEXPECTED;
        }
    }
    if (Failed(hr))
        DescriptorGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapMaster.Init(") + FDebugName +
                             QStringLiteral(") error: ") + DXResultToString(hr));
    return hr;
}

HRESULT TQMX_Renderer_D3D12_DescriptorHeapMaster::AllocateSpaceForHeapSlave(
    TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave, uint32_t n) {
    if (n == 0 || FHeap_DescriptorSize == 0 || !FHeap || !Slave) return E_NOINTERFACE;
    std::lock_guard<std::recursive_mutex> guard(FHeapSlavesList_InUse.Lock());
    const QString head = FDebugName + QStringLiteral(".AllocateSpaceForHeapSlave(") + Slave->DebugName() + u')';
    if (TQMX_HeapSlavesListItem* own = Slave->FHeapSlavesListItemPtr) {
        if (own->HeapPtr == FHeap.get() && own->HeapUniqueID == FHeapUniqueID && own->NumDescriptors == n)
            return S_FALSE;
        Slave->SetToNil();
    }
    uint64_t start = 0;
    try {
        uint64_t p = 0;
        uint64_t best = std::numeric_limits<uint64_t>::max();
        bool found = false;
        for (const auto& entry : FHeapSlavesList_InUse.Items()) {
            const TQMX_HeapSlavesListItem& item = *entry.second;
            const uint64_t gap = item.Index_Start >= p ? item.Index_Start - p : 0;
            if (gap >= n && gap < best) {
                best = gap;
                start = p;
                found = true;
                if (gap == n) break;
            }
            p = uint64_t(item.Index_Start) + item.NumDescriptors;
        }
        if (!found) {
            // Behind the last range.
            p = 0;
            for (const auto& entry : FHeapSlavesList_InUse.Items())
                p = std::max<uint64_t>(p, uint64_t(entry.second->Index_Start) + entry.second->NumDescriptors);
            start = p;
        }
    } catch (...) {
        DescriptorGlobalLine(head + QStringLiteral(" exception: ") + ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
    if (start + n > FHeap_Desc.NumDescriptors) {
        DescriptorGlobalLine(head + QStringLiteral(".AddNewListItem error: Not enough space"));
        return E_INVALIDARG;
    }
    try {
        auto item = std::make_unique<TQMX_HeapSlavesListItem>();
        item->HeapSlave = Slave;
        item->HeapPtr = FHeap.get();
        item->HeapUniqueID = FHeapUniqueID;
        item->Index_Str = Hex8(uint32_t(start));
        item->Index_Start = uint32_t(start);
        item->Index_End = uint32_t(start + n - 1);
        item->NumDescriptors = n;
        TQMX_HeapSlavesListItem* raw = item.get();
        if (!FHeapSlavesList_InUse.Add(std::move(item))) {
            DescriptorGlobalLine(head + QStringLiteral(".AddNewListItem error: start index taken"));
            return E_UNEXPECTED;
        }
        Slave->FHeapSlavesListItemPtr = raw;
        return S_OK;
    } catch (...) {
        DescriptorGlobalLine(head + QStringLiteral(".AddNewListItem exception: ") +
                             ExceptionText(std::current_exception()));
        return E_UNEXPECTED;
    }
}

bool TQMX_Renderer_D3D12_DescriptorHeapMaster::CopyDescriptorHandle(TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave,
                                                                    uint32_t Index,
                                                                    const TGpuCpuDescriptorHandle* SrcDescriptor,
                                                                    bool) {
    if (!SrcDescriptor || !Slave || !Slave->FHeapSlavesListItemPtr) {
        DescriptorGlobalLine(FDebugName +
                             QStringLiteral(".CopyDescriptorHandle() error: (SrcDescriptor = nil) or (HeapSlave = "
                                            "nil) or (HeapSlave.FHeapSlavesListItemPtr = nil)"));
        return false;
    }
    if (FHeap_DescriptorSize == 0 || !FHeap || FHeap_Desc.NumDescriptors == 0) {
        DescriptorGlobalLine(FDebugName + QStringLiteral(".CopyDescriptorHandle(Slave: ") + Slave->DebugName() +
                             QStringLiteral(") error: HeapMaster not ready!"));
        return false;
    }
    const uint32_t size = Slave->FHeapSlavesListItemPtr->NumDescriptors;
    if (Index >= size) {
        DescriptorGlobalLine(FDebugName + QStringLiteral(".CopyDescriptorHandle(Slave: ") + Slave->DebugName() +
                             QStringLiteral(") error: Index too large (") + QString::number(Index) +
                             QStringLiteral(" > ") + QString::number(size) + u')');
        return false;
    }
    return CopyDescriptorHandle(Slave->FHeapSlavesListItemPtr->Index_Start + Index, SrcDescriptor, true);
}

bool TQMX_Renderer_D3D12_DescriptorHeapMaster::CopyDescriptorHandle(uint32_t HeapIndex,
                                                                    const TGpuCpuDescriptorHandle* SrcDescriptor,
                                                                    bool) {
    if (!SrcDescriptor || SrcDescriptor->ptr == 0) {
        DescriptorGlobalLine(FDebugName + QStringLiteral(".CopyDescriptorHandle() error: SrcDescritor(ptr) = NULL"));
        return false;
    }
    if (FHeap_DescriptorSize == 0 || !FHeap || FHeap_Desc.NumDescriptors == 0 || !FHeap_D3D12DevicePtr) {
        DescriptorGlobalLine(FDebugName + QStringLiteral(".CopyDescriptorHandle() error: HeapMaster not ready!"));
        return false;
    }
    if (HeapIndex >= FHeap_Desc.NumDescriptors) {
        DescriptorGlobalLine(FDebugName + QStringLiteral(".CopyDescriptorHandle() error: Index > NumDescriptors (") +
                             QString::number(HeapIndex) + QStringLiteral(" > ") +
                             QString::number(FHeap_Desc.NumDescriptors) + u')');
        return false;
    }
    const TGpuCpuDescriptorHandle dest{FHeap_BaseDescriptorHandle_CPU.ptr + size_t(HeapIndex) * FHeap_DescriptorSize};
    if (dest.ptr == 0) {
        DescriptorGlobalLine(
            FDebugName + QStringLiteral(".CopyDescriptorHandle() error: DestDescriptorHandle_CPU resolved to NULL"));
        return false;
    }
    FHeap_D3D12DevicePtr->CopyDescriptorsSimple(1, dest, *SrcDescriptor, FHeap_Desc.Type);
    return true;
}

// ---------------------------------------------------------------------------
// Slave

TQMX_Renderer_D3D12_DescriptorHeapSlave::TQMX_Renderer_D3D12_DescriptorHeapSlave(
    const QString& DebugName, TQMX_Renderer_D3D12_DescriptorHeapMaster* AssignedMaster)
    : FAssignedMaster(AssignedMaster), FDebugName(DebugName) {}

TQMX_Renderer_D3D12_DescriptorHeapSlave::~TQMX_Renderer_D3D12_DescriptorHeapSlave() { SetToNil(); }

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::SetToNil() {
    bool had = false;
    if (FHeapSlavesListItemPtr && FAssignedMaster) {
        std::lock_guard<std::recursive_mutex> guard(FAssignedMaster->FHeapSlavesList_InUse.Lock());
        TQMX_HeapSlavesListItem* item = FHeapSlavesListItemPtr;
        FHeapSlavesListItemPtr = nullptr;
        had = FAssignedMaster->FHeapSlavesList_InUse.RemoveAndNil(item);
    }
    FHeapSlavesListItemPtr = nullptr;
    FHeap_D3D12DevicePtr = nullptr;
    FHeapUniqueID_Master = NewHeapUniqueID();
    FHeapUniqueID = NewHeapUniqueID();
    FHeap_BaseDescriptorHandle_CPU = {};
    FHeap_BaseDescriptorHandle_GPU = {};
    NumDescriptorsInHeapBy_DescriptorHandle_Next = FHeap_First_Next_Descriptor_BaseIndex;
    return had;
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::IsNil() const {
    return !(FAssignedMaster && FAssignedMaster->FHeap &&
             (FHeap_BaseDescriptorHandle_CPU.ptr != 0 || FHeap_BaseDescriptorHandle_GPU.ptr != 0));
}

HRESULT TQMX_Renderer_D3D12_DescriptorHeapSlave::Init(uint32_t NumDescriptors, int32_t BaseIndex,
                                                      const TGpuCpuDescriptorHandle* NullDescriptor) {
    if (NumDescriptors == 0 || !FAssignedMaster || !FAssignedMaster->FHeap) return E_FAIL;
    HRESULT hr = S_OK;
    try {
        TQMX_Renderer_D3D12_DescriptorHeapMaster& m = *FAssignedMaster;
        if (FHeapSlavesListItemPtr) {
            const bool keep =
                FHeap_D3D12DevicePtr && FHeap_D3D12DevicePtr == m.FHeap_D3D12DevicePtr &&
                FHeapUniqueID_Master == m.FHeapUniqueID && FHeap_BaseDescriptorHandle_CPU.ptr != 0 &&
                (FHeap_BaseDescriptorHandle_GPU.ptr != 0) == (m.FHeap_BaseDescriptorHandle_GPU.ptr != 0) &&
                FHeap_First_Next_Descriptor_BaseIndex == BaseIndex &&
                FHeapSlavesListItemPtr->NumDescriptors == NumDescriptors;
            if (keep) return S_FALSE;
            SetToNil();
        }
        FHeap_D3D12DevicePtr = m.FHeap_D3D12DevicePtr;
        FHeapUniqueID_Master = m.FHeapUniqueID;
        FHeapUniqueID = NewHeapUniqueID();
        FHeap_First_Next_Descriptor_BaseIndex = BaseIndex;
        hr = m.AllocateSpaceForHeapSlave(this, NumDescriptors);
        if (Failed(hr)) {
            DescriptorGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave.Init(") + FDebugName +
                                 QStringLiteral(") error: AllocateSpaceForHeapSlave failed"));
            FHeap_D3D12DevicePtr = nullptr;
            return hr;
        }
        const uint64_t offset = uint64_t(FHeapSlavesListItemPtr->Index_Start) * m.FHeap_DescriptorSize;
        FHeap_BaseDescriptorHandle_CPU = {m.FHeap_BaseDescriptorHandle_CPU.ptr + size_t(offset)};
        FHeap_BaseDescriptorHandle_GPU = m.FHeap_BaseDescriptorHandle_GPU.ptr
                                             ? TGpuGpuDescriptorHandle{m.FHeap_BaseDescriptorHandle_GPU.ptr + offset}
                                             : TGpuGpuDescriptorHandle{};
        NumDescriptorsInHeapBy_DescriptorHandle_Next = BaseIndex;
        if (NullDescriptor)
            for (uint32_t i = 0; i < NumDescriptors; ++i) m.CopyDescriptorHandle(this, i, NullDescriptor, true);
        return hr;
    } catch (...) {
        DescriptorGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave.Init(") + FDebugName +
                             QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        if (!Failed(hr)) hr = E_UNEXPECTED;
        return hr;
    }
}

TGpuCpuDescriptorHandle TQMX_Renderer_D3D12_DescriptorHeapSlave::DescriptorHandle(int32_t Index) const {
    if (!FHeap_BaseDescriptorHandle_CPU.ptr || !FAssignedMaster) return {};
    return {FHeap_BaseDescriptorHandle_CPU.ptr + size_t(int64_t(Index) * FAssignedMaster->FHeap_DescriptorSize)};
}

TGpuGpuDescriptorHandle TQMX_Renderer_D3D12_DescriptorHeapSlave::DescriptorHandleGPU(int32_t Index) const {
    if (!FHeap_BaseDescriptorHandle_GPU.ptr || !FAssignedMaster) return {};
    return {FHeap_BaseDescriptorHandle_GPU.ptr + uint64_t(int64_t(Index) * FAssignedMaster->FHeap_DescriptorSize)};
}

// A new pass over the range: the places handed out before are given out
// again, so views placed in them are no longer theirs (new ID).
TGpuCpuDescriptorHandle TQMX_Renderer_D3D12_DescriptorHeapSlave::DescriptorHandle_First() {
    NumDescriptorsInHeapBy_DescriptorHandle_Next = FHeap_First_Next_Descriptor_BaseIndex;
    FHeapUniqueID = NewHeapUniqueID();
    return DescriptorHandle(0);
}

const TGpuCpuDescriptorHandle* TQMX_Renderer_D3D12_DescriptorHeapSlave::DescriptorHandle_First_Ptr() {
    NumDescriptorsInHeapBy_DescriptorHandle_Next = FHeap_First_Next_Descriptor_BaseIndex;
    FHeapUniqueID = NewHeapUniqueID();
    return &FHeap_BaseDescriptorHandle_CPU;
}

TGpuCpuDescriptorHandle TQMX_Renderer_D3D12_DescriptorHeapSlave::DescriptorHandle_Next(int32_t* pIndex) {
    if (!FAssignedMaster || !FAssignedMaster->FHeap || !FHeapSlavesListItemPtr) {
        const TGpuCpuDescriptorHandle h = DescriptorHandle_First();
        if (pIndex) *pIndex = NumDescriptorsInHeapBy_DescriptorHandle_Next - 1;
        return h;
    }
    // Two threads that take a descriptor at once get one each.
    int32_t next = NumDescriptorsInHeapBy_DescriptorHandle_Next.load();
    int32_t i = 0;
    do {
        i = std::max(next, FHeap_First_Next_Descriptor_BaseIndex);
        if (next > FHeap_First_Next_Descriptor_BaseIndex && i >= int32_t(NumDescriptors())) {
            // Every descriptor of this pass is handed out; starting again at
            // the base would overwrite views still in use.
            // DescriptorHandle_First begins a new pass.
            DescriptorGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave(") + FDebugName +
                                 QStringLiteral(").DescriptorHandle_Next ERROR: Index overflow[") + QString::number(i) +
                                 QStringLiteral("], range full"));
            if (pIndex) *pIndex = -1;
            return {};
        }
    } while (!NumDescriptorsInHeapBy_DescriptorHandle_Next.compare_exchange_weak(next, i + 1));
    if (pIndex) *pIndex = i;
    return DescriptorHandle(i);
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::CopyDescriptorHandle(uint32_t RangeStart_Index,
                                                                   const TGpuCpuDescriptorHandle* SrcDescriptor,
                                                                   bool ForcedCopy) {
    if (!FAssignedMaster) return false;
    return FAssignedMaster->CopyDescriptorHandle(this, RangeStart_Index, SrcDescriptor, ForcedCopy);
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::CheckSetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRV_Data,
                                                                           bool UseExistingIndex) {
    if (!FAssignedMaster || !FAssignedMaster->FHeap) {
        SRV_Data.Reset(false);
        return false;
    }
    if (SRV_Data.SRVDescriptorHeapUniqueID != FHeapUniqueID || SRV_Data.SRVDescriptorHeapPtr != this) {
        SRV_Data.SRVDescriptorHeapPtr = this;
        SRV_Data.SRVDescriptorHeapUniqueID = FHeapUniqueID;
        SRV_Data.SRVDescriptorHandle12 = {};
        UseExistingIndex = false;
    }
    const int32_t idx = SRV_Data.SRVDescriptorHeapIndex;
    if (UseExistingIndex && FHeapSlavesListItemPtr && idx >= 0 && idx < int32_t(NumDescriptors()) &&
        idx < NumDescriptorsInHeapBy_DescriptorHandle_Next) {
        SRV_Data.SRVDescriptorHandle12 = DescriptorHandle(idx);
    } else {
        SRV_Data.SRVDescriptorHandle12 = DescriptorHandle_Next(&SRV_Data.SRVDescriptorHeapIndex);
    }
    return SRV_Data.SRVDescriptorHandle12.ptr != 0;
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::CheckSetDescriptorHandle_UAV(TQMX_Renderer_UAV_Data& UAV_Data,
                                                                           bool UseExistingIndex) {
    if (!FAssignedMaster || !FAssignedMaster->FHeap) {
        UAV_Data.Reset(false);
        return false;
    }
    if (UAV_Data.UAVDescriptorHeapUniqueID != FHeapUniqueID || UAV_Data.UAVDescriptorHeapPtr != this) {
        UAV_Data.UAVDescriptorHeapPtr = this;
        UAV_Data.UAVDescriptorHeapUniqueID = FHeapUniqueID;
        UAV_Data.UAVDescriptorHandle12 = {};
        UseExistingIndex = false;
    }
    const int32_t idx = UAV_Data.UAVDescriptorHeapIndex;
    if (UseExistingIndex && FHeapSlavesListItemPtr && idx >= 0 && idx < int32_t(NumDescriptors()) &&
        idx < NumDescriptorsInHeapBy_DescriptorHandle_Next) {
        UAV_Data.UAVDescriptorHandle12 = DescriptorHandle(idx);
    } else {
        UAV_Data.UAVDescriptorHandle12 = DescriptorHandle_Next(&UAV_Data.UAVDescriptorHeapIndex);
    }
    return UAV_Data.UAVDescriptorHandle12.ptr != 0;
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::SetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRVData) {
    const int32_t base = FHeap_First_Next_Descriptor_BaseIndex;
    int32_t next = NumDescriptorsInHeapBy_DescriptorHandle_Next;
    // Placed in this pass (below the next index): written again in place.
    const bool inPlace = SRVData.SRVDescriptorHeapPtr == this && SRVData.SRVDescriptorHeapUniqueID == FHeapUniqueID &&
                         SRVData.SRVDescriptorHeapIndex >= base && SRVData.SRVDescriptorHeapIndex < next;
    if (!inPlace) {
        SRVData.SRVDescriptorHeapPtr = this;
        SRVData.SRVDescriptorHeapUniqueID = FHeapUniqueID;
        SRVData.SRVDescriptorHeapIndex = -1;
    }
    const bool placed = SetDescriptorHandle_SRV(SRVData, inPlace ? SRVData.SRVDescriptorHeapIndex : next, &next);
    // The hand-out position only ever grows within a pass.
    int32_t now = NumDescriptorsInHeapBy_DescriptorHandle_Next;
    while (now < next && !NumDescriptorsInHeapBy_DescriptorHandle_Next.compare_exchange_weak(now, next)) {
    }
    return placed;
}

bool TQMX_Renderer_D3D12_DescriptorHeapSlave::SetDescriptorHandle_SRV(TQMX_Renderer_SRV_Data& SRVData, int32_t d,
                                                                      int32_t* pNextIndex) {
    const QString head =
        QStringLiteral("TQMX_Renderer_D3D12_DescriptorHeapSlave.SetDescriptorHandle_SRV(") + FDebugName;
    try {
        if (!FHeapSlavesListItemPtr) return false;
        const int32_t size = int32_t(NumDescriptors());
        const int32_t base = FHeap_First_Next_Descriptor_BaseIndex;
        if (d < 0) {
            DescriptorGlobalLine(head + QStringLiteral(") error: DestIndex < 0"));
            return false;
        }
        if (d >= size) {
            // Also the case of a full pass: every place is taken by a view
            // of this pass; DescriptorHandle_First begins the next one.
            DescriptorGlobalLine(head + QStringLiteral(") error: DestIndex >= NumDescriptors (") + QString::number(d) +
                                 QStringLiteral(" > ") + QString::number(size) + u')');
            return false;
        }
        if (!FAssignedMaster || !FAssignedMaster->FHeap) {
            DescriptorGlobalLine(head + QStringLiteral(") error: Heap = nil"));
            return false;
        }
        if (pNextIndex && (d < base || d > *pNextIndex)) {
            DescriptorGlobalLine(head + QStringLiteral(") error: DestIndex out of First-Next range"));
            return false;
        }
        TGpuCpuDescriptorHandle source = SRVData.SRVDescriptorHandle12;
        if (source.ptr == 0) source = CallOr(RendererServices().NullSRVDescriptorTex2D, TGpuCpuDescriptorHandle{});
        if (!CopyDescriptorHandle(uint32_t(d), &source, true)) return false;
        if (d != SRVData.SRVDescriptorHeapIndex) {
            SRVData.SRVDescriptorHeapIndex = d;
            SRVData.SRVTexIndexCB = d - base;
            if (pNextIndex) *pNextIndex = std::max(*pNextIndex, d + 1);
        }
        return true;
    } catch (...) {
        DescriptorGlobalLine(head + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
}
