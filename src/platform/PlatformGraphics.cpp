/*
 * Answers whether a Vulkan instance can be made by making one and destroying it. Success is
 * remembered in an atomic flag for later calls, while a failure is not, so the next call tries
 * again.
 */
#include "platform/PlatformGraphics.h"

#include <vulkan/vulkan.h>

#include "platform/PlatformVulkanDrivers.h"

#include <atomic>

namespace {
std::atomic<bool> instanceMade{false};
}  // namespace

void PlatformRememberVulkanInstanceMade() { instanceMade.store(true); }

bool PlatformVulkanInstanceAvailable() {
    if (instanceMade.load()) return true;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "mirevo_zuzezuvo";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return false;
    // Comes before the destroy, while the instance still has its drivers loaded.
    PlatformKeepVulkanDriversLoaded();
    vkDestroyInstance(instance, nullptr);
    instanceMade.store(true);
    return true;
}
