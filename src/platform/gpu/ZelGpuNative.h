#pragma once
// The Vulkan handles behind layer objects, as opaque values, for libraries
// that take them directly (the OpenVR bridge's eye submission). Vulkan still
// never shows: handles travel as integers and untyped pointers.

#include "platform/gpu/ZelGpu.h"

#include <cstdint>
#include <functional>

namespace zelgpu {

// The VkImage of a texture (0 for buffers and empty pointers).
uint64_t GpuNativeImage(const TGpuResource* Resource);

// A queue with the instance, adapter and device it belongs to (VkInstance,
// VkPhysicalDevice, VkDevice, VkQueue) and its queue family.
struct TGpuNativeQueue {
    void* Instance = nullptr;
    void* PhysicalDevice = nullptr;
    void* Device = nullptr;
    void* Queue = nullptr;
    uint32_t QueueFamilyIndex = 0;
};

// Runs Use with the queue's handles while no other submission of the device
// can run (Vulkan wants outside users of a queue serialised with its own
// submissions); work the queue held back is submitted first when it can be.
// False (Use not called) without a queue.
bool GpuWithNativeQueue(TGpuCommandQueue* Queue, const std::function<void(const TGpuNativeQueue&)>& Use);

}  // namespace zelgpu
