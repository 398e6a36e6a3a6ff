// The baseline of the start-up figure in bench/ratios/startup.sh: a bare Qt
// Widgets program that shows one window and creates a Vulkan instance and a
// device on the first adapter (the driver the program uses), then logs the
// line the program logs when its windows exist. Runs until it is ended by a
// signal.
#include <QApplication>
#include <QLabel>

#include <vulkan/vulkan.h>

#include <cstdio>
#include <vector>

namespace {

bool CreateInstanceAndDevice(VkInstance& Instance, VkDevice& Device) {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "startup_baseline";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    if (vkCreateInstance(&ici, nullptr, &Instance) != VK_SUCCESS) return false;
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(Instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count == 0 || vkEnumeratePhysicalDevices(Instance, &count, devices.data()) < 0) return false;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = 0;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &queue;
    return vkCreateDevice(devices[0], &dci, nullptr, &Device) == VK_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("start-up baseline"));
    window.resize(640, 480);
    window.show();
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    if (!CreateInstanceAndDevice(instance, device)) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    std::fprintf(stderr, "Creating forms...OK\n");
    const int result = app.exec();
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
    return result;
}
