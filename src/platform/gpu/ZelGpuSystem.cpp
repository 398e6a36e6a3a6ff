// Adapter list, version query and the Vulkan side of the format table.
#include "platform/gpu/ZelGpu.h"

#include <vulkan/vulkan.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/PlatformVulkanDrivers.h"

namespace zelgpu {

namespace {

// A short-lived instance without layers, for questions about the machine.
struct TQueryInstance {
    // Null when creation failed; that is the only sign of it, as the constructor reports nothing.
    VkInstance Instance = VK_NULL_HANDLE;
    TQueryInstance() {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "mirevo_zuzezuvo";
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo ici{};
        ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        ici.pApplicationInfo = &app;
        if (vkCreateInstance(&ici, nullptr, &Instance) != VK_SUCCESS)
            Instance = VK_NULL_HANDLE;
        else
            PlatformKeepVulkanDriversLoaded();
    }
    ~TQueryInstance() {
        if (Instance) vkDestroyInstance(Instance, nullptr);
    }
    // A copy would destroy the same instance twice.
    TQueryInstance(const TQueryInstance&) = delete;
    TQueryInstance& operator=(const TQueryInstance&) = delete;

    // The handles belong to the instance and are valid only while this object lives, so callers
    // read what they need before it goes out of scope. Without an instance the list is empty.
    std::vector<VkPhysicalDevice> Devices() const {
        std::vector<VkPhysicalDevice> devices;
        if (!Instance) return devices;
        uint32_t n = 0;
        if (vkEnumeratePhysicalDevices(Instance, &n, nullptr) != VK_SUCCESS) return devices;
        devices.resize(n);
        // VK_INCOMPLETE is positive and passes: an adapter that appeared between the two calls is
        // left out and the others are kept.
        if (vkEnumeratePhysicalDevices(Instance, &n, devices.data()) < 0) devices.clear();
        // n now counts the handles written: if 3 adapters became 2 between the calls, the unused
        // third entry is dropped.
        devices.resize(n);
        return devices;
    }
};

// Takes the properties from the caller, who has read them already, and asks only for the memory
// heaps itself.
TGpuAdapterDesc describeAdapter(VkPhysicalDevice D, const VkPhysicalDeviceProperties& P) {
    VkPhysicalDeviceMemoryProperties mem;
    vkGetPhysicalDeviceMemoryProperties(D, &mem);
    TGpuAdapterDesc a;
    a.Description = P.deviceName;
    a.VendorId = P.vendorID;
    a.DeviceId = P.deviceID;
    a.IsSoftware = P.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Adds up every device-local heap: heaps of 8 GiB local, 16 GiB not local and 256 MiB local
    // count as 8 GiB + 256 MiB. An integrated GPU may mark shared system memory as device-local,
    // and that is counted as well.
    for (uint32_t i = 0; i < mem.memoryHeapCount; ++i)
        if (mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            a.DedicatedVideoMemory += mem.memoryHeaps[i].size;
    return a;
}

// The adapters the version query listed, kept for the next enumeration
// within a few seconds: the start-up's query and the renderer's first
// enumeration follow each other, and an instance of its own asks every driver
// again. Later the list is read anew (an adapter may have come or gone).
constexpr auto cQueriedAdaptersKept = std::chrono::seconds(10);
// Guards the list and its time together, so that a list is never judged by the time of another.
std::mutex g_queriedAdaptersLock;
// No value means that nothing is kept; an empty vector is a kept answer that found no adapters.
std::optional<std::vector<TGpuAdapterDesc>> g_queriedAdapters;
std::chrono::steady_clock::time_point g_queriedAdaptersTime;

}  // namespace

// Hands out the kept list at most once. With a query at 0 s, a call at 3 s gets that list and a
// call at 4 s asks the drivers again; a first call at 12 s finds the list too old and asks them
// too.
std::vector<TGpuAdapterDesc> GpuEnumerateAdapters() {
    {
        std::lock_guard lock(g_queriedAdaptersLock);
        // Emptied whether or not the list is still fresh, so an outdated one does not linger.
        std::optional<std::vector<TGpuAdapterDesc>> queried = std::exchange(g_queriedAdapters, std::nullopt);
        // The steady clock does not jump when the system time is changed, so the age cannot be
        // wrong or negative for that reason.
        if (queried && std::chrono::steady_clock::now() - g_queriedAdaptersTime <= cQueriedAdaptersKept)
            return std::move(*queried);
    }
    // From here on the lock is free, so slow drivers do not block other callers. This result is
    // not kept for later calls.
    std::vector<TGpuAdapterDesc> result;
    // If no instance can be created the result is an empty list, which the caller cannot tell from
    // a machine without adapters.
    TQueryInstance q;
    for (VkPhysicalDevice d : q.Devices()) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(d, &p);
        result.push_back(describeAdapter(d, p));
    }
    return result;
}

// Fills Info and, as a side effect, leaves the adapter list for GpuEnumerateAdapters. Info is
// reset first; if only the instance fails, InstanceVersion is already set although the call
// returns an error.
HRESULT GpuQueryVersionInfo(TGpuVersionInfo& Info) {
    Info = {};
    uint32_t v = 0;
    if (vkEnumerateInstanceVersion(&v) != VK_SUCCESS) return GPU_E_FAIL;
    Info.InstanceVersion = v;
    TQueryInstance q;
    if (!q.Instance) return GPU_E_FAIL;
    std::vector<TGpuAdapterDesc> adapters;
    for (VkPhysicalDevice d : q.Devices()) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(d, &p);
        // Packed versions compare as plain numbers because the major part sits above the minor and
        // the patch: 1.3.0 is 4206592 and beats 1.2.200, which is 4202696.
        if (p.apiVersion > Info.HighestDeviceVersion) Info.HighestDeviceVersion = p.apiVersion;
        adapters.push_back(describeAdapter(d, p));
    }
    // Locked only after all driver calls are done; list and time change together, replacing
    // whatever an earlier query left.
    std::lock_guard lock(g_queriedAdaptersLock);
    g_queriedAdapters = std::move(adapters);
    g_queriedAdaptersTime = std::chrono::steady_clock::now();
    return GPU_S_OK;
}

namespace {

// Several numbers can share one Vulkan format, as 1 and 3 do, so the table cannot be read
// backwards to a single number.
struct TVkFormatRow {
    int32_t Format;
    VkFormat Vk;
    const char* Name;
};

// Value and name come from the same token and cannot drift apart: ZEL_VK(16, R32G32_SFLOAT)
// becomes { 16, VK_FORMAT_R32G32_SFLOAT, "VK_FORMAT_R32G32_SFLOAT" }.
#define ZEL_VK(n, f) \
    { n, VK_FORMAT_##f, "VK_FORMAT_" #f }

// Formats of the design's table with a Vulkan counterpart; every other
// number has none.
const TVkFormatRow VkFormatRows[] = {
    ZEL_VK(1, R32G32B32A32_UINT),
    ZEL_VK(2, R32G32B32A32_SFLOAT),
    ZEL_VK(3, R32G32B32A32_UINT),
    ZEL_VK(4, R32G32B32A32_SINT),
    ZEL_VK(5, R32G32B32_UINT),
    ZEL_VK(6, R32G32B32_SFLOAT),
    ZEL_VK(7, R32G32B32_UINT),
    ZEL_VK(8, R32G32B32_SINT),
    ZEL_VK(9, R16G16B16A16_UINT),
    ZEL_VK(10, R16G16B16A16_SFLOAT),
    ZEL_VK(11, R16G16B16A16_UNORM),
    ZEL_VK(12, R16G16B16A16_UINT),
    ZEL_VK(13, R16G16B16A16_SNORM),
    ZEL_VK(14, R16G16B16A16_SINT),
    ZEL_VK(15, R32G32_UINT),
    ZEL_VK(16, R32G32_SFLOAT),
    ZEL_VK(17, R32G32_UINT),
    ZEL_VK(18, R32G32_SINT),
    ZEL_VK(19, D32_SFLOAT_S8_UINT),
    ZEL_VK(20, D32_SFLOAT_S8_UINT),
    ZEL_VK(23, A2B10G10R10_UINT_PACK32),
    ZEL_VK(24, A2B10G10R10_UNORM_PACK32),
    ZEL_VK(25, A2B10G10R10_UINT_PACK32),
    ZEL_VK(26, B10G11R11_UFLOAT_PACK32),
    ZEL_VK(27, R8G8B8A8_UNORM),
    ZEL_VK(28, R8G8B8A8_UNORM),
    ZEL_VK(29, R8G8B8A8_SRGB),
    ZEL_VK(30, R8G8B8A8_UINT),
    ZEL_VK(31, R8G8B8A8_SNORM),
    ZEL_VK(32, R8G8B8A8_SINT),
    ZEL_VK(33, R16G16_UNORM),
    ZEL_VK(34, R16G16_SFLOAT),
    ZEL_VK(35, R16G16_UNORM),
    ZEL_VK(36, R16G16_UINT),
    ZEL_VK(37, R16G16_SNORM),
    ZEL_VK(38, R16G16_SINT),
    ZEL_VK(39, R32_UINT),
    ZEL_VK(40, D32_SFLOAT),
    ZEL_VK(41, R32_SFLOAT),
    ZEL_VK(42, R32_UINT),
    ZEL_VK(43, R32_SINT),
    ZEL_VK(44, D24_UNORM_S8_UINT),
    ZEL_VK(45, D24_UNORM_S8_UINT),
    ZEL_VK(48, R8G8_UNORM),
    ZEL_VK(49, R8G8_UNORM),
    ZEL_VK(50, R8G8_UINT),
    ZEL_VK(51, R8G8_SNORM),
    ZEL_VK(52, R8G8_SINT),
    ZEL_VK(53, R16_UNORM),
    ZEL_VK(54, R16_SFLOAT),
    ZEL_VK(55, D16_UNORM),
    ZEL_VK(56, R16_UNORM),
    ZEL_VK(57, R16_UINT),
    ZEL_VK(58, R16_SNORM),
    ZEL_VK(59, R16_SINT),
    ZEL_VK(60, R8_UNORM),
    ZEL_VK(61, R8_UNORM),
    ZEL_VK(62, R8_UINT),
    ZEL_VK(63, R8_SNORM),
    ZEL_VK(64, R8_SINT),
    ZEL_VK(67, E5B9G9R9_UFLOAT_PACK32),
    ZEL_VK(68, B8G8R8G8_422_UNORM),
    ZEL_VK(69, G8B8G8R8_422_UNORM),
    ZEL_VK(70, BC1_RGBA_UNORM_BLOCK),
    ZEL_VK(71, BC1_RGBA_UNORM_BLOCK),
    ZEL_VK(72, BC1_RGBA_SRGB_BLOCK),
    ZEL_VK(73, BC2_UNORM_BLOCK),
    ZEL_VK(74, BC2_UNORM_BLOCK),
    ZEL_VK(75, BC2_SRGB_BLOCK),
    ZEL_VK(76, BC3_UNORM_BLOCK),
    ZEL_VK(77, BC3_UNORM_BLOCK),
    ZEL_VK(78, BC3_SRGB_BLOCK),
    ZEL_VK(79, BC4_UNORM_BLOCK),
    ZEL_VK(80, BC4_UNORM_BLOCK),
    ZEL_VK(81, BC4_SNORM_BLOCK),
    ZEL_VK(82, BC5_UNORM_BLOCK),
    ZEL_VK(83, BC5_UNORM_BLOCK),
    ZEL_VK(84, BC5_SNORM_BLOCK),
    ZEL_VK(85, R5G6B5_UNORM_PACK16),
    ZEL_VK(86, A1R5G5B5_UNORM_PACK16),
    ZEL_VK(87, B8G8R8A8_UNORM),
    ZEL_VK(88, B8G8R8A8_UNORM),
    ZEL_VK(90, B8G8R8A8_UNORM),
    ZEL_VK(91, B8G8R8A8_SRGB),
    ZEL_VK(92, B8G8R8A8_UNORM),
    ZEL_VK(93, B8G8R8A8_SRGB),
    ZEL_VK(94, BC6H_UFLOAT_BLOCK),
    ZEL_VK(95, BC6H_UFLOAT_BLOCK),
    ZEL_VK(96, BC6H_SFLOAT_BLOCK),
    ZEL_VK(97, BC7_UNORM_BLOCK),
    ZEL_VK(98, BC7_UNORM_BLOCK),
    ZEL_VK(99, BC7_SRGB_BLOCK),
    ZEL_VK(103, G8_B8R8_2PLANE_420_UNORM),
    ZEL_VK(104, G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16),
    ZEL_VK(105, G16_B16R16_2PLANE_420_UNORM),
    ZEL_VK(107, G8B8G8R8_422_UNORM),
    ZEL_VK(108, G10X6B10X6G10X6R10X6_422_UNORM_4PACK16),
    ZEL_VK(109, G16B16G16R16_422_UNORM),
    ZEL_VK(115, A4R4G4B4_UNORM_PACK16),
    ZEL_VK(130, G8_B8R8_2PLANE_422_UNORM),
};

#undef ZEL_VK

// Searches by the number stored in the row, not by position, because the numbers have gaps: 20 is
// followed by 23. The pointer refers to static data and stays valid; null means no counterpart.
const TVkFormatRow* FindVkRow(int32_t Format) {
    for (const TVkFormatRow& r : VkFormatRows)
        if (r.Format == Format) return &r;
    return nullptr;
}

}  // namespace

// The 0 for an unknown number equals VK_FORMAT_UNDEFINED, so callers can test for it without a
// separate flag. The plain integer type spares them the Vulkan header.
uint32_t GpuFormatToVulkan(int32_t Format) {
    const TVkFormatRow* r = FindVkRow(Format);
    return r ? uint32_t(r->Vk) : 0u;
}

// Always returns printable text: 28 gives "VK_FORMAT_R8G8B8A8_UNORM", and 21, which has no row,
// gives "none".
std::string GpuFormatVulkanName(int32_t Format) {
    const TVkFormatRow* r = FindVkRow(Format);
    return r ? std::string(r->Name) : std::string("none");
}

}  // namespace zelgpu
