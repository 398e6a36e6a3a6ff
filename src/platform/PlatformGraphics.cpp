#include "platform/PlatformGraphics.h"

#include <vulkan/vulkan.h>

#include "platform/PlatformVulkanDrivers.h"

#include <atomic>

bool PlatformVulkanInstanceAvailable() {
    static std::atomic<bool> available{false};
    if (available.load()) return true;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "mirevo_zuzezuvo";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return false;
    PlatformKeepVulkanDriversLoaded();
    vkDestroyInstance(instance, nullptr);
    available.store(true);
    return true;
}
