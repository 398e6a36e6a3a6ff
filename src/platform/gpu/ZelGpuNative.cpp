// The Vulkan handles behind layer objects for outside libraries.

#include "platform/gpu/ZelGpuNative.h"

#include "platform/gpu/ZelGpuInternal.h"

#include <mutex>

namespace zelgpu {

// Lets code outside the layer reach the Vulkan handles kept in the layer's private Impl objects:
// an image as an integer, a queue through a callback that runs under the device's submit lock.
uint64_t GpuNativeImage(const TGpuResource* Resource) {
    if (!Resource || !Resource->Impl()) return 0;
    return uint64_t(Resource->Impl()->Image);
}

bool GpuWithNativeQueue(TGpuCommandQueue* Queue, const std::function<void(const TGpuNativeQueue&)>& Use) {
    if (!Queue || !Queue->Impl() || !Queue->Impl()->Core || !Use) return false;
    TGpuCommandQueue::TImpl& q = *Queue->Impl();
    TGpuDeviceCore& core = *q.Core;
    if (q.Slot >= core.Slots.size()) return false;
    // The lock is recursive, so Use may take it again on this thread without deadlocking.
    std::lock_guard<std::recursive_mutex> guard(core.SubmitLock);
    core.DrainHeldWork();
    TGpuNativeQueue native;
    native.Instance = core.Instance;
    native.PhysicalDevice = core.Physical;
    native.Device = core.Device;
    native.Queue = core.Slots[q.Slot].Queue;
    native.QueueFamilyIndex = core.Slots[q.Slot].Family;
    Use(native);
    return true;
}

}  // namespace zelgpu
