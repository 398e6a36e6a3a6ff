// A Vulkan layer for the benchmarks: counts what a program records between
// presents (rendering passes, draws, dispatches, copies, submits) and the
// pixels its draws cover, per pipeline, and writes the running totals into
// the file ZEL_VK_COUNT_FILE names: one "present" line a second, each
// followed by the table of the pipelines by covered pixels so far (lines
// "pipeline" with the same time), and both once more when the program
// destroys its device. Enabled like any layer (VK_INSTANCE_LAYERS=VK_LAYER_ZEL_count,
// VK_LAYER_PATH pointing at the folder of its manifest).
//
// The pixels of a draw are those of the viewport it is drawn with (the
// rendering area when smaller): what the rasteriser may shade, not what a
// mesh really covers. A dispatch counts as a draw of its compute pipeline in
// the table, without pixels (its threads are not pixels). The counts are taken as commands are recorded; the
// programs measured here record every list once per submission.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Dispatchable Vulkan handles point at an object whose first word is the loader's dispatch table.
// A device, its queues and its command buffers share that word, so one GDevices entry is found
// from any of them. Pass only dispatchable handles here: a VkPipeline or VkDeviceMemory is not
// such a pointer.
template <typename T>
void* DispatchKey(T Handle) {
    return *reinterpret_cast<void**>(Handle);
}

struct TInstance {
    PFN_vkGetInstanceProcAddr Next = nullptr;
    PFN_vkDestroyInstance DestroyInstance = nullptr;
    VkInstance Handle = VK_NULL_HANDLE;
};

// Keyed by pipeline handle in GPipelines. Draws also takes the dispatches of compute pipelines,
// whose Pixels stay 0. Name is the fallback label, used when GNames has no entry for the handle.
struct TPipelineStats {
    std::string Name;
    uint64_t Draws = 0;
    double Pixels = 0;
};

// What a draw needs to know about its command buffer, kept because Vulkan passes it in earlier
// commands. Each value lasts until the next bind, viewport or pass on the same command buffer
// overwrites it.
struct TCommandState {
    VkPipeline Pipeline = VK_NULL_HANDLE, ComputePipeline = VK_NULL_HANDLE;
    double ViewportPixels = 0;
    double AreaPixels = 0;
};

// The next layer's or driver's entry points for one device, filled once in CreateDevice. A pointer
// is null where the device below does not offer the function. A new hook needs three entries: a
// field here, a ZEL_NEXT line in CreateDevice and a ZEL_OWN line in DeviceFunction.
struct TDevice {
    PFN_vkGetDeviceProcAddr Next = nullptr;
    PFN_vkDestroyDevice DestroyDevice = nullptr;
    PFN_vkCmdDraw CmdDraw = nullptr;
    PFN_vkCmdDrawIndexed CmdDrawIndexed = nullptr;
    PFN_vkCmdBeginRendering CmdBeginRendering = nullptr;
    PFN_vkCmdBeginRendering CmdBeginRenderingKHR = nullptr;
    PFN_vkCmdBeginRenderPass CmdBeginRenderPass = nullptr;
    PFN_vkCmdBindPipeline CmdBindPipeline = nullptr;
    PFN_vkCmdSetViewport CmdSetViewport = nullptr;
    PFN_vkCmdDispatch CmdDispatch = nullptr;
    PFN_vkCmdCopyBufferToImage CmdCopyBufferToImage = nullptr;
    PFN_vkCmdCopyImage CmdCopyImage = nullptr;
    PFN_vkCmdCopyImageToBuffer CmdCopyImageToBuffer = nullptr;
    PFN_vkCmdClearColorImage CmdClearColorImage = nullptr;
    PFN_vkCmdPipelineBarrier2 CmdPipelineBarrier2 = nullptr;
    PFN_vkQueueSubmit QueueSubmit = nullptr;
    PFN_vkQueueSubmit2 QueueSubmit2 = nullptr;
    PFN_vkQueuePresentKHR QueuePresentKHR = nullptr;
    PFN_vkCreateGraphicsPipelines CreateGraphicsPipelines = nullptr;
    PFN_vkSetDebugUtilsObjectNameEXT SetDebugUtilsObjectNameEXT = nullptr;
    PFN_vkAllocateMemory AllocateMemory = nullptr;
    PFN_vkFreeMemory FreeMemory = nullptr;
};

// Running totals over all devices, not reset between lines, so a rate is the difference of two
// lines. The counters share the type uint64_t because CountAndDevice picks one through a member
// pointer.
struct TCounts {
    uint64_t Presents = 0, Submits = 0, Passes = 0, Draws = 0, Dispatches = 0, Copies = 0, Clears = 0, Barriers = 0;
    double PassPixels = 0, DrawPixels = 0, CopyPixels = 0;
};

// Guards the maps, the totals and the output file below, since programs may record on several
// threads. It is not recursive: DeviceOf, WriteLine and WritePipelines expect it held, while
// CountDraw, CountAndDevice, BeginPass and CountSubmits take it themselves and must be called
// without it.
std::mutex GLock;
std::unordered_map<void*, TInstance> GInstances;
std::unordered_map<void*, TDevice> GDevices;
std::unordered_map<VkCommandBuffer, TCommandState> GCommands;
// Key 0 gathers draws and dispatches recorded before any pipeline was bound on their command
// buffer. Entries stay after a pipeline is destroyed, so its totals remain in the table.
std::unordered_map<uint64_t, TPipelineStats> GPipelines;
// Names the program gave through the debug utils extension. They are kept apart from the
// statistics and looked up only when the table is written, so a name may arrive before or after
// the first draw.
std::unordered_map<uint64_t, std::string> GNames;
TCounts GCounts;
// The device memory the program holds: each allocation's size.
std::unordered_map<uint64_t, VkDeviceSize> GMemory;
// Taken when the library is loaded; every t= value counts from here. GLastLine starts equal to it,
// so the first timed line comes with the first present at least one second after loading.
Clock::time_point GStart = Clock::now(), GLastLine = GStart;
FILE* GFile = nullptr;
bool GFileTried = false;

// Opens the file on first use and tries only once: with the variable unset or empty, or when
// opening fails, it answers null from then on and the writers do nothing. Append mode keeps the
// lines of earlier runs.
FILE* Out() {
    if (!GFileTried) {
        GFileTried = true;
        const char* Name = std::getenv("ZEL_VK_COUNT_FILE");
        if (Name && *Name) GFile = std::fopen(Name, "a");
    }
    return GFile;
}

// Sorts a copy, as the map has no order. Compute pipelines have no pixels and so come after those
// that drew any. Seconds comes from the caller so the table carries the same time as its "present"
// line.
void WritePipelines(double Seconds) {
    FILE* F = Out();
    if (!F) return;
    std::vector<std::pair<uint64_t, TPipelineStats>> List(GPipelines.begin(), GPipelines.end());
    std::sort(List.begin(), List.end(), [](const auto& A, const auto& B) { return A.second.Pixels > B.second.Pixels; });
    for (const auto& [Handle, P] : List) {
        auto N = GNames.find(Handle);
        // Pixels are written in millions: ten draws over 1920 x 1080 are 20,736,000 pixels,
        // printed as mpix=20.736.
        std::fprintf(F, "pipeline t=%.3f id=%llx draws=%llu mpix=%.3f name=\"%s\"\n", Seconds,
                     (unsigned long long)Handle, (unsigned long long)P.Draws, P.Pixels / 1e6,
                     N != GNames.end() ? N->second.c_str() : P.Name.c_str());
    }
    std::fflush(F);
}

// Writes the totals, the pipeline table and the memory held, in that order, all with one time. The
// caller holds GLock, so the three parts describe the same moment.
void WriteLine() {
    FILE* F = Out();
    if (!F) return;
    const double S = std::chrono::duration<double>(Clock::now() - GStart).count();
    std::fprintf(F,
                 "present t=%.3f presents=%llu submits=%llu passes=%llu draws=%llu dispatches=%llu copies=%llu "
                 "clears=%llu barriers=%llu pass_mpix=%.3f draw_mpix=%.3f copy_mpix=%.3f\n",
                 S, (unsigned long long)GCounts.Presents, (unsigned long long)GCounts.Submits,
                 (unsigned long long)GCounts.Passes, (unsigned long long)GCounts.Draws,
                 (unsigned long long)GCounts.Dispatches, (unsigned long long)GCounts.Copies,
                 (unsigned long long)GCounts.Clears, (unsigned long long)GCounts.Barriers, GCounts.PassPixels / 1e6,
                 GCounts.DrawPixels / 1e6, GCounts.CopyPixels / 1e6);
    WritePipelines(S);
    // The device memory held, with its allocations by size (MB), largest first.
    std::unordered_map<VkDeviceSize, int> Sizes;
    double Total = 0;
    for (const auto& [Handle, Size] : GMemory) {
        // Groups equal sizes, so many allocations of the same block size become one entry with a
        // count.
        ++Sizes[Size];
        Total += double(Size);
    }
    std::vector<std::pair<VkDeviceSize, int>> List(Sizes.begin(), Sizes.end());
    // Ordered by the memory a size holds in total, not by the size itself: four blocks of 64 MB
    // (256 MB) come before one block of 128 MB.
    std::sort(List.begin(), List.end(),
              [](const auto& A, const auto& B) { return double(A.first) * A.second > double(B.first) * B.second; });
    std::fprintf(F, "memory t=%.3f allocations=%zu mb=%.1f sizes=", S, GMemory.size(), Total / 1048576.0);
    // Lists at most 12 sizes, each as MB x count, such as 64.00x4,128.00x1. The sizes left out are
    // still part of allocations and mb.
    for (size_t i = 0; i < List.size() && i < 12; ++i)
        std::fprintf(F, "%s%.2fx%d", i ? "," : "", double(List[i].first) / 1048576.0, List[i].second);
    std::fprintf(F, "\n");
    std::fflush(F);
}

// Null for an unknown key. The pointer may be used after GLock is released, because inserting into
// an unordered_map does not move its elements; it ends only when DestroyDevice erases the entry.
TDevice* DeviceOf(void* Key) {
    auto It = GDevices.find(Key);
    return It == GDevices.end() ? nullptr : &It->second;
}

// Adds one draw to the totals and to the bound pipeline, whatever the vertex and instance counts
// are.
void CountDraw(VkCommandBuffer Cb) {
    std::lock_guard Guard(GLock);
    ++GCounts.Draws;
    TCommandState& S = GCommands[Cb];
    double Px = S.ViewportPixels;
    // Takes the smaller of viewport and rendering area, and whichever is known when the other is
    // 0. A 1920 x 1080 viewport in a 960 x 540 area counts 518,400 pixels.
    if (S.AreaPixels > 0 && (Px <= 0 || S.AreaPixels < Px)) Px = S.AreaPixels;
    GCounts.DrawPixels += Px;
    TPipelineStats& P = GPipelines[uint64_t(S.Pipeline)];
    ++P.Draws;
    P.Pixels += Px;
}

// CountDraw locks and unlocks GLock itself, so the device lookup needs a second lock of its own;
// calling CountDraw inside that block would deadlock. The draw is forwarded with the lock
// released, so other threads do not wait for the driver.
VKAPI_ATTR void VKAPI_CALL CmdDraw(VkCommandBuffer Cb, uint32_t A, uint32_t B, uint32_t C, uint32_t D) {
    CountDraw(Cb);
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Cb));
    }
    Dev->CmdDraw(Cb, A, B, C, D);
}

VKAPI_ATTR void VKAPI_CALL CmdDrawIndexed(VkCommandBuffer Cb, uint32_t A, uint32_t B, uint32_t C, int32_t D,
                                          uint32_t E) {
    CountDraw(Cb);
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Cb));
    }
    Dev->CmdDrawIndexed(Cb, A, B, C, D, E);
}

// Counts one call in the chosen total and finds the device under a single lock, which is released
// on return. Callers may therefore lock again to add pixels.
TDevice* CountAndDevice(VkCommandBuffer Cb, uint64_t TCounts::*Field) {
    std::lock_guard Guard(GLock);
    ++(GCounts.*Field);
    return DeviceOf(DispatchKey(Cb));
}

// The area is kept for the draws that follow in this command buffer and is replaced by the next
// pass. Layers and attachments do not multiply the pixels.
void BeginPass(VkCommandBuffer Cb, const VkRect2D& Area) {
    std::lock_guard Guard(GLock);
    ++GCounts.Passes;
    const double Px = double(Area.extent.width) * double(Area.extent.height);
    GCounts.PassPixels += Px;
    GCommands[Cb].AreaPixels = Px;
}

// Serves both the core and the KHR name. It forwards to the core function when the device has it,
// else to the KHR one, which takes the same arguments.
VKAPI_ATTR void VKAPI_CALL CmdBeginRendering(VkCommandBuffer Cb, const VkRenderingInfo* Info) {
    BeginPass(Cb, Info->renderArea);
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Cb));
    }
    (Dev->CmdBeginRendering ? Dev->CmdBeginRendering : Dev->CmdBeginRenderingKHR)(Cb, Info);
}

VKAPI_ATTR void VKAPI_CALL CmdBeginRenderPass(VkCommandBuffer Cb, const VkRenderPassBeginInfo* Info,
                                              VkSubpassContents Contents) {
    BeginPass(Cb, Info->renderArea);
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Cb));
    }
    Dev->CmdBeginRenderPass(Cb, Info, Contents);
}

// Graphics and compute bindings are separate in Vulkan, so a compute bind between two draws must
// not change which pipeline the draws count for. Other bind points are only forwarded.
VKAPI_ATTR void VKAPI_CALL CmdBindPipeline(VkCommandBuffer Cb, VkPipelineBindPoint Point, VkPipeline Pipeline) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        if (Point == VK_PIPELINE_BIND_POINT_GRAPHICS) GCommands[Cb].Pipeline = Pipeline;
        if (Point == VK_PIPELINE_BIND_POINT_COMPUTE) GCommands[Cb].ComputePipeline = Pipeline;
        Dev = DeviceOf(DispatchKey(Cb));
    }
    Dev->CmdBindPipeline(Cb, Point, Pipeline);
}

VKAPI_ATTR void VKAPI_CALL CmdSetViewport(VkCommandBuffer Cb, uint32_t First, uint32_t Count,
                                          const VkViewport* Viewports) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        // Only viewport 0 is measured; a call that sets later ones leaves the value alone. The
        // absolute value is needed because a height may be negative to flip the picture: 800 x
        // -600 counts 480,000 pixels.
        if (Count > 0 && First == 0)
            GCommands[Cb].ViewportPixels = std::abs(double(Viewports[0].width) * double(Viewports[0].height));
        Dev = DeviceOf(DispatchKey(Cb));
    }
    Dev->CmdSetViewport(Cb, First, Count, Viewports);
}

// One dispatch per call, whatever the group counts. The pipeline entry is updated under a second
// lock, as CountAndDevice has already released the first.
VKAPI_ATTR void VKAPI_CALL CmdDispatch(VkCommandBuffer Cb, uint32_t X, uint32_t Y, uint32_t Z) {
    TDevice* Dev = CountAndDevice(Cb, &TCounts::Dispatches);
    {
        std::lock_guard Guard(GLock);
        ++GPipelines[uint64_t(GCommands[Cb].ComputePipeline)].Draws;
    }
    Dev->CmdDispatch(Cb, X, Y, Z);
}

// One call is one copy, however many regions it has, while the pixels are summed over the regions:
// two regions of 256 x 256 add 1 copy and 131,072 pixels. Depth and layer count are left out.
VKAPI_ATTR void VKAPI_CALL CmdCopyBufferToImage(VkCommandBuffer Cb, VkBuffer Src, VkImage Dst, VkImageLayout L,
                                                uint32_t N, const VkBufferImageCopy* R) {
    TDevice* Dev = CountAndDevice(Cb, &TCounts::Copies);
    {
        std::lock_guard Guard(GLock);
        for (uint32_t i = 0; i < N; ++i)
            GCounts.CopyPixels += double(R[i].imageExtent.width) * double(R[i].imageExtent.height);
    }
    Dev->CmdCopyBufferToImage(Cb, Src, Dst, L, N, R);
}

VKAPI_ATTR void VKAPI_CALL CmdCopyImage(VkCommandBuffer Cb, VkImage S, VkImageLayout SL, VkImage D, VkImageLayout DL,
                                        uint32_t N, const VkImageCopy* R) {
    TDevice* Dev = CountAndDevice(Cb, &TCounts::Copies);
    {
        std::lock_guard Guard(GLock);
        for (uint32_t i = 0; i < N; ++i) GCounts.CopyPixels += double(R[i].extent.width) * double(R[i].extent.height);
    }
    Dev->CmdCopyImage(Cb, S, SL, D, DL, N, R);
}

VKAPI_ATTR void VKAPI_CALL CmdCopyImageToBuffer(VkCommandBuffer Cb, VkImage S, VkImageLayout L, VkBuffer D, uint32_t N,
                                                const VkBufferImageCopy* R) {
    TDevice* Dev = CountAndDevice(Cb, &TCounts::Copies);
    {
        std::lock_guard Guard(GLock);
        for (uint32_t i = 0; i < N; ++i)
            GCounts.CopyPixels += double(R[i].imageExtent.width) * double(R[i].imageExtent.height);
    }
    Dev->CmdCopyImageToBuffer(Cb, S, L, D, N, R);
}

VKAPI_ATTR void VKAPI_CALL CmdClearColorImage(VkCommandBuffer Cb, VkImage I, VkImageLayout L,
                                              const VkClearColorValue* C, uint32_t N,
                                              const VkImageSubresourceRange* R) {
    CountAndDevice(Cb, &TCounts::Clears)->CmdClearColorImage(Cb, I, L, C, N, R);
}

// Counts calls, not the single barriers listed in Info.
VKAPI_ATTR void VKAPI_CALL CmdPipelineBarrier2(VkCommandBuffer Cb, const VkDependencyInfo* Info) {
    CountAndDevice(Cb, &TCounts::Barriers)->CmdPipelineBarrier2(Cb, Info);
}

// Counts N submits on Q; answers Q's device.
TDevice* CountSubmits(VkQueue Q, uint32_t N) {
    std::lock_guard Guard(GLock);
    // N is the number of batches, so one call with three batches adds 3 and a call with only a
    // fence adds none.
    GCounts.Submits += N;
    return DeviceOf(DispatchKey(Q));
}

VKAPI_ATTR VkResult VKAPI_CALL QueueSubmit(VkQueue Q, uint32_t N, const VkSubmitInfo* S, VkFence F) {
    return CountSubmits(Q, N)->QueueSubmit(Q, N, S, F);
}

VKAPI_ATTR VkResult VKAPI_CALL QueueSubmit2(VkQueue Q, uint32_t N, const VkSubmitInfo2* S, VkFence F) {
    return CountSubmits(Q, N)->QueueSubmit2(Q, N, S, F);
}

// The size is recorded after the call below, since the handle exists only once that has succeeded.
// The lock is not held during the allocation itself.
VKAPI_ATTR VkResult VKAPI_CALL AllocateMemory(VkDevice Device, const VkMemoryAllocateInfo* Info,
                                              const VkAllocationCallbacks* A, VkDeviceMemory* Memory) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Device));
    }
    const VkResult R = Dev->AllocateMemory(Device, Info, A, Memory);
    if (R == VK_SUCCESS) {
        std::lock_guard Guard(GLock);
        GMemory[uint64_t(*Memory)] = Info->allocationSize;
    }
    return R;
}

VKAPI_ATTR void VKAPI_CALL FreeMemory(VkDevice Device, VkDeviceMemory Memory, const VkAllocationCallbacks* A) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Device));
        // Erased before the memory is freed below: once freed, the driver may give the same handle
        // to an allocation on another thread, whose new entry a later erase would remove.
        GMemory.erase(uint64_t(Memory));
    }
    Dev->FreeMemory(Device, Memory, A);
}

VKAPI_ATTR VkResult VKAPI_CALL QueuePresentKHR(VkQueue Q, const VkPresentInfoKHR* Info) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        ++GCounts.Presents;
        const Clock::time_point Now = Clock::now();
        // There is no timer; lines are written only from a present, with GLock held. Restarting
        // from Now gives a single line after a long pause: presents at 0.9 s and 1.02 s write at
        // 1.02 s, and the next line comes no sooner than 2.02 s.
        if (Now - GLastLine >= std::chrono::seconds(1)) {
            GLastLine = Now;
            WriteLine();
        }
        Dev = DeviceOf(DispatchKey(Q));
    }
    return Dev->QueuePresentKHR(Q, Info);
}

// Keeps the names of pipelines only, copied into a string because the program's text need only
// live for this call. Answers success when nothing below implements the function.
VKAPI_ATTR VkResult VKAPI_CALL SetDebugUtilsObjectNameEXT(VkDevice Device, const VkDebugUtilsObjectNameInfoEXT* Info) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        if (Info && Info->objectType == VK_OBJECT_TYPE_PIPELINE && Info->pObjectName)
            GNames[Info->objectHandle] = Info->pObjectName;
        Dev = DeviceOf(DispatchKey(Device));
    }
    return Dev->SetDebugUtilsObjectNameEXT ? Dev->SetDebugUtilsObjectNameEXT(Device, Info) : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateGraphicsPipelines(VkDevice Device, VkPipelineCache Cache, uint32_t N,
                                                       const VkGraphicsPipelineCreateInfo* Infos,
                                                       const VkAllocationCallbacks* A, VkPipeline* Out) {
    TDevice* Dev;
    {
        std::lock_guard Guard(GLock);
        Dev = DeviceOf(DispatchKey(Device));
    }
    const VkResult R = Dev->CreateGraphicsPipelines(Device, Cache, N, Infos, A, Out);
    // The handles in Out, which is the caller's array here and not the file function, are read
    // only after success.
    if (R == VK_SUCCESS) {
        std::lock_guard Guard(GLock);
        for (uint32_t i = 0; i < N; ++i) {
            // Named by the size of its fragment stage's code when the
            // program names nothing.
            size_t Words = 0;
            // Finds the code size only where the shader module info is chained to the stage
            // itself; a stage with a separately created module leaves 0. Despite the name Words,
            // Vulkan gives codeSize in bytes.
            for (uint32_t s = 0; s < Infos[i].stageCount; ++s)
                if (Infos[i].pStages[s].stage == VK_SHADER_STAGE_FRAGMENT_BIT) {
                    for (auto* P = static_cast<const VkBaseInStructure*>(Infos[i].pStages[s].pNext); P; P = P->pNext)
                        if (P->sType == VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO)
                            Words = reinterpret_cast<const VkShaderModuleCreateInfo*>(P)->codeSize;
                }
            // The number after fs is the position within this call, so it can repeat between
            // calls: the first pipeline with 5120 bytes of fragment code becomes fs0#5120. Only
            // the name is set; counts already under the handle stay.
            GPipelines[uint64_t(Out[i])].Name = "fs" + std::to_string(i) + "#" + std::to_string(Words);
        }
    }
    return R;
}

// Writes the last totals whatever time has passed since the previous line. The key is read and the
// next function copied out before the entry is erased, because the device handle may not be read
// once it is destroyed.
VKAPI_ATTR void VKAPI_CALL DestroyDevice(VkDevice Device, const VkAllocationCallbacks* A) {
    PFN_vkDestroyDevice Next = nullptr;
    {
        std::lock_guard Guard(GLock);
        WriteLine();
        auto It = GDevices.find(DispatchKey(Device));
        if (It != GDevices.end()) {
            Next = It->second.DestroyDevice;
            GDevices.erase(It);
        }
    }
    if (Next) Next(Device, A);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice Physical, const VkDeviceCreateInfo* Info,
                                            const VkAllocationCallbacks* A, VkDevice* Device) {
    // The loader passes each layer its link to the next one in the pNext chain. The const is cast
    // away because the link has to be changed below.
    auto* Link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(Info->pNext));
    while (Link &&
           !(Link->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && Link->function == VK_LAYER_LINK_INFO))
        Link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(Link->pNext));
    if (!Link) return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr NextGipa = Link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    PFN_vkGetDeviceProcAddr NextGdpa = Link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    // Moves the chain on so that the layer below finds its own link. This must come after both
    // next pointers are read and before Create runs; otherwise the next layer would read this
    // layer's link.
    Link->u.pLayerInfo = Link->u.pLayerInfo->pNext;
    auto Create = reinterpret_cast<PFN_vkCreateDevice>(NextGipa(VK_NULL_HANDLE, "vkCreateDevice"));
    const VkResult R = Create(Physical, Info, A, Device);
    if (R != VK_SUCCESS) return R;
    TDevice D;
    D.Next = NextGdpa;
// Asks the next layer for each function on the new device. A function the device lacks leaves its
// field null.
#define ZEL_NEXT(Field, Name) D.Field = reinterpret_cast<decltype(D.Field)>(NextGdpa(*Device, Name))
    ZEL_NEXT(DestroyDevice, "vkDestroyDevice");
    ZEL_NEXT(CmdDraw, "vkCmdDraw");
    ZEL_NEXT(CmdDrawIndexed, "vkCmdDrawIndexed");
    ZEL_NEXT(CmdBeginRendering, "vkCmdBeginRendering");
    ZEL_NEXT(CmdBeginRenderingKHR, "vkCmdBeginRenderingKHR");
    ZEL_NEXT(CmdBeginRenderPass, "vkCmdBeginRenderPass");
    ZEL_NEXT(CmdBindPipeline, "vkCmdBindPipeline");
    ZEL_NEXT(CmdSetViewport, "vkCmdSetViewport");
    ZEL_NEXT(CmdDispatch, "vkCmdDispatch");
    ZEL_NEXT(CmdCopyBufferToImage, "vkCmdCopyBufferToImage");
    ZEL_NEXT(CmdCopyImage, "vkCmdCopyImage");
    ZEL_NEXT(CmdCopyImageToBuffer, "vkCmdCopyImageToBuffer");
    ZEL_NEXT(CmdClearColorImage, "vkCmdClearColorImage");
    ZEL_NEXT(CmdPipelineBarrier2, "vkCmdPipelineBarrier2");
    ZEL_NEXT(QueueSubmit, "vkQueueSubmit");
    ZEL_NEXT(QueueSubmit2, "vkQueueSubmit2");
    ZEL_NEXT(QueuePresentKHR, "vkQueuePresentKHR");
    ZEL_NEXT(CreateGraphicsPipelines, "vkCreateGraphicsPipelines");
    ZEL_NEXT(SetDebugUtilsObjectNameEXT, "vkSetDebugUtilsObjectNameEXT");
    ZEL_NEXT(AllocateMemory, "vkAllocateMemory");
    ZEL_NEXT(FreeMemory, "vkFreeMemory");
#undef ZEL_NEXT
    // Locked only now: the lookups above fill a local TDevice, and the finished table is then
    // stored in one step, so other threads do not see it half filled.
    std::lock_guard Guard(GLock);
    GDevices[DispatchKey(*Device)] = D;
    return VK_SUCCESS;
}

// Like DestroyDevice, it copies the next function and drops the entry before the handle dies. No
// totals are written here.
VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance Instance, const VkAllocationCallbacks* A) {
    PFN_vkDestroyInstance Next = nullptr;
    {
        std::lock_guard Guard(GLock);
        auto It = GInstances.find(DispatchKey(Instance));
        if (It != GInstances.end()) {
            Next = It->second.DestroyInstance;
            GInstances.erase(It);
        }
    }
    if (Next) Next(Instance, A);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* Info, const VkAllocationCallbacks* A,
                                              VkInstance* Instance) {
    auto* Link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(Info->pNext));
    while (Link &&
           !(Link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && Link->function == VK_LAYER_LINK_INFO))
        Link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(Link->pNext));
    if (!Link) return VK_ERROR_INITIALIZATION_FAILED;
    PFN_vkGetInstanceProcAddr Next = Link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // As for devices, the link is advanced before the call down, after Next has been read from it.
    Link->u.pLayerInfo = Link->u.pLayerInfo->pNext;
    auto Create = reinterpret_cast<PFN_vkCreateInstance>(Next(VK_NULL_HANDLE, "vkCreateInstance"));
    const VkResult R = Create(Info, A, Instance);
    if (R != VK_SUCCESS) return R;
    TInstance I;
    I.Next = Next;
    I.Handle = *Instance;
    I.DestroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(Next(*Instance, "vkDestroyInstance"));
    std::lock_guard Guard(GLock);
    GInstances[DispatchKey(*Instance)] = I;
    return VK_SUCCESS;
}

// Maps a name to this layer's hook, or null when the layer leaves the function alone. Compute
// pipeline creation is not among the hooks, so compute pipelines show a name in the table only
// when the program gives one.
PFN_vkVoidFunction DeviceFunction(const char* Name) {
#define ZEL_OWN(Name_, Fn) \
    if (std::strcmp(Name, Name_) == 0) return reinterpret_cast<PFN_vkVoidFunction>(&Fn)
    ZEL_OWN("vkGetDeviceProcAddr", vkGetDeviceProcAddr);
    ZEL_OWN("vkDestroyDevice", DestroyDevice);
    ZEL_OWN("vkCmdDraw", CmdDraw);
    ZEL_OWN("vkCmdDrawIndexed", CmdDrawIndexed);
    ZEL_OWN("vkCmdBeginRendering", CmdBeginRendering);
    ZEL_OWN("vkCmdBeginRenderingKHR", CmdBeginRendering);
    ZEL_OWN("vkCmdBeginRenderPass", CmdBeginRenderPass);
    ZEL_OWN("vkCmdBindPipeline", CmdBindPipeline);
    ZEL_OWN("vkCmdSetViewport", CmdSetViewport);
    ZEL_OWN("vkCmdDispatch", CmdDispatch);
    ZEL_OWN("vkCmdCopyBufferToImage", CmdCopyBufferToImage);
    ZEL_OWN("vkCmdCopyImage", CmdCopyImage);
    ZEL_OWN("vkCmdCopyImageToBuffer", CmdCopyImageToBuffer);
    ZEL_OWN("vkCmdClearColorImage", CmdClearColorImage);
    ZEL_OWN("vkCmdPipelineBarrier2", CmdPipelineBarrier2);
    ZEL_OWN("vkQueueSubmit", QueueSubmit);
    ZEL_OWN("vkQueueSubmit2", QueueSubmit2);
    ZEL_OWN("vkQueuePresentKHR", QueuePresentKHR);
    ZEL_OWN("vkCreateGraphicsPipelines", CreateGraphicsPipelines);
    ZEL_OWN("vkSetDebugUtilsObjectNameEXT", SetDebugUtilsObjectNameEXT);
    ZEL_OWN("vkAllocateMemory", AllocateMemory);
    ZEL_OWN("vkFreeMemory", FreeMemory);
#undef ZEL_OWN
    return nullptr;
}

}  // namespace

extern "C" {

VK_LAYER_EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice Device, const char* Name) {
    if (PFN_vkVoidFunction Own = DeviceFunction(Name)) {
        // Only what the device below has.
        std::lock_guard Guard(GLock);
        TDevice* D = DeviceOf(DispatchKey(Device));
        // The hook is given out only when the layer below answers for the same name. A program
        // asking for vkCmdBeginRenderingKHR on a device without it gets null, as it would without
        // this layer.
        if (D && D->Next(Device, Name)) return Own;
        if (!D) return nullptr;
        return nullptr;
    }
    // For functions without a hook the next pointer is copied under the lock and called after it
    // is released.
    PFN_vkGetDeviceProcAddr Next;
    {
        std::lock_guard Guard(GLock);
        TDevice* D = DeviceOf(DispatchKey(Device));
        if (!D) return nullptr;
        Next = D->Next;
    }
    return Next(Device, Name);
}

VK_LAYER_EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance Instance, const char* Name) {
    if (std::strcmp(Name, "vkGetInstanceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&vkGetInstanceProcAddr);
    // These names are answered before the null check, because a program asks for vkCreateInstance
    // while it has no instance yet.
    if (std::strcmp(Name, "vkCreateInstance") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&CreateInstance);
    if (std::strcmp(Name, "vkDestroyInstance") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&DestroyInstance);
    if (std::strcmp(Name, "vkCreateDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&CreateDevice);
    if (!Instance) return nullptr;
    // Device functions can also be asked for through the instance; they get the same hooks, which
    // find their device from the handle at each call.
    if (PFN_vkVoidFunction Own = DeviceFunction(Name)) return Own;
    PFN_vkGetInstanceProcAddr Next;
    {
        std::lock_guard Guard(GLock);
        auto It = GInstances.find(DispatchKey(Instance));
        if (It == GInstances.end()) return nullptr;
        Next = It->second.Next;
    }
    return Next(Instance, Name);
}

}  // extern "C"
