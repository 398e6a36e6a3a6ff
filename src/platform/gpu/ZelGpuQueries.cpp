// Timestamp queries of the GPU layer: heaps are Vulkan query pools, a
// list's EndQuery writes a timestamp, its ResetQueries resets queries on the
// GPU, and the CPU reads results with their availability without waiting.
#include "platform/gpu/ZelGpuInternal.h"

namespace zelgpu {

namespace {

// A family index past the end of the table answers 0, the same answer as for a family without
// timestamps, so callers need only one test for both cases.
uint32_t timestampBits(const TGpuDeviceCore& Core, uint32_t Family) {
    return Family < Core.TimestampValidBits.size() ? Core.TimestampValidBits[Family] : 0;
}

// Keeps the low Bits bits: 36 gives 0xFFFFFFFFF and 0 gives 0. 64 needs its own branch, because
// shifting a 64-bit value by 64 is undefined in C++.
uint64_t maskOfBits(uint32_t Bits) { return Bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << Bits) - 1; }

}  // namespace

TGpuQueryHeap::~TGpuQueryHeap() {
    // Pool stays null when CreateQueryHeap fails at creating it, and the half-made heap still
    // passes through here.
    if (FImpl && FImpl->Pool && !FImpl->Core->Abandoned.load())
        vkDestroyQueryPool(FImpl->Core->Device, FImpl->Pool, nullptr);
}

void TGpuQueryHeap::ApplyName() { FImpl->Core->Name(VK_OBJECT_TYPE_QUERY_POOL, uint64_t(FImpl->Pool), FName); }

TGpuQueryHeapDesc TGpuQueryHeap::GetDesc() const { return FImpl->Desc; }

HRESULT TGpuQueryHeap::ReadTimestamps(uint32_t First, uint32_t Count, uint64_t* Values, bool* Available) const {
    // The sum is taken in 64 bits, so First 0xFFFFFFFF with Count 2 is refused instead of wrapping
    // to 1.
    if (!Values || !Available || uint64_t(First) + Count > FImpl->Desc.Count) return GPU_E_INVALIDARG;
    if (Count == 0) return GPU_S_OK;
    // The driver answers once the device's work is done: never, here.
    if (FImpl->Core->Abandoned.load()) {
        std::fill_n(Values, Count, uint64_t(0));
        std::fill_n(Available, Count, false);
        return GPU_ERROR_DEVICE_HUNG;
    }
    // Value and availability of each query.
    std::vector<uint64_t> data(size_t(Count) * 2, 0);
    // Each query fills two 64-bit words, hence the stride of 16 bytes: query First + 1 has its
    // value in data[2] and its availability in data[3].
    const VkResult r = vkGetQueryPoolResults(FImpl->Core->Device, FImpl->Pool, First, Count,
                                             data.size() * sizeof(uint64_t), data.data(), 2 * sizeof(uint64_t),
                                             VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // Not ready: some are not written yet (they read as not available).
    if (r != VK_SUCCESS && r != VK_NOT_READY) {
        for (uint32_t i = 0; i < Count; ++i) {
            Values[i] = 0;
            Available[i] = false;
        }
        return FImpl->Core->Check(r);
    }
    // GPU_S_OK does not mean that the values are there: a query not yet written reads as 0 with
    // Available false, so callers must look at both arrays.
    for (uint32_t i = 0; i < Count; ++i) {
        Available[i] = data[size_t(i) * 2 + 1] != 0;
        Values[i] = Available[i] ? data[size_t(i) * 2] & FImpl->Mask : 0;
    }
    return GPU_S_OK;
}

// Masking the difference makes it right across one wrap of the counter: with 36 valid bits, from
// 0xFFFFFFFF0 to 0x10 gives 0x20, 32 ticks.
uint64_t TGpuQueryHeap::TicksBetween(uint64_t Begin, uint64_t End) const { return (End - Begin) & FImpl->Mask; }

HRESULT TGpuDevice::CreateQueryHeap(const TGpuQueryHeapDesc& Desc, TGpuQueryHeapPtr& Heap) {
    Heap.reset();
    if (Desc.Type != TGpuQueryHeapType::Timestamp || Desc.Count == 0) return GPU_E_INVALIDARG;
    // Support and the value mask both come from the graphics family's valid bits.
    const uint32_t bits = timestampBits(*FCore, FCore->FamilyGraphics);
    if (bits == 0 || FCore->TimestampPeriod <= 0) return GPU_ERROR_UNSUPPORTED;
    auto h = std::shared_ptr<TGpuQueryHeap>(new TGpuQueryHeap());
    h->FImpl = std::make_unique<TGpuQueryHeap::TImpl>();
    h->FImpl->Core = FCore;
    h->FImpl->Desc = Desc;
    h->FImpl->Mask = maskOfBits(bits);
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = Desc.Count;
    VkResult r = vkCreateQueryPool(FCore->Device, &info, nullptr, &h->FImpl->Pool);
    if (r != VK_SUCCESS) return FCore->Check(r);
    // Queries are written and read only after a reset.
    const VkQueryPool pool = h->FImpl->Pool;
    const HRESULT reset = FCore->RunNow([&](VkCommandBuffer Cb) { vkCmdResetQueryPool(Cb, pool, 0, Desc.Count); });
    // Heap is still empty here, and h's destructor destroys the pool on return.
    if (GpuFailed(reset)) return reset;
    Heap = h;
    return GPU_S_OK;
}

void TGpuGraphicsCommandList::EndQuery(TGpuQueryHeap* Heap, TGpuQueryType Type, uint32_t Index) {
    ++FImpl->Work;
    if (!FImpl->Recording || !Heap || Type != TGpuQueryType::Timestamp || Index >= Heap->FImpl->Desc.Count) return;
    // Vulkan allows timestamps only on queue families with valid timestamp bits; on others the
    // call records nothing and reports nothing.
    if (timestampBits(*FImpl->Core, FImpl->Core->FamilyOf(FImpl->Type)) == 0) return;
    // Inside a rendering scope too: it stays open.
    vkCmdWriteTimestamp2(FImpl->Buffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, Heap->FImpl->Pool, Index);
}

void TGpuGraphicsCommandList::ResetQueries(TGpuQueryHeap* Heap, uint32_t First, uint32_t Count) {
    ++FImpl->Work;
    if (!FImpl->Recording || !Heap || Count == 0 || uint64_t(First) + Count > Heap->FImpl->Desc.Count) return;
    // Vulkan forbids resetting queries inside a rendering scope.
    FImpl->CloseRendering();
    vkCmdResetQueryPool(FImpl->Buffer, Heap->FImpl->Pool, First, Count);
}

HRESULT TGpuCommandQueue::GetTimestampFrequency(uint64_t* Frequency) const {
    if (!Frequency) return GPU_E_POINTER;
    *Frequency = 0;
    const uint32_t family = FImpl->Slot < FImpl->Core->Slots.size() ? FImpl->Core->Slots[FImpl->Slot].Family : 0;
    // TimestampPeriod is in nanoseconds per tick, so ticks per second are 1e9 divided by it,
    // rounded to nearest: a period of 1.5 gives 666666667. On failure the caller reads 0.
    if (timestampBits(*FImpl->Core, family) == 0 || FImpl->Core->TimestampPeriod <= 0) return GPU_ERROR_UNSUPPORTED;
    *Frequency = uint64_t(1e9 / double(FImpl->Core->TimestampPeriod) + 0.5);
    return GPU_S_OK;
}

}  // namespace zelgpu
