// Device, fences, events, queues and descriptor heaps of the GPU layer.
#include "platform/gpu/ZelGpuInternal.h"

#include "platform/PlatformVulkanDrivers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

namespace zelgpu {

namespace {

// Longest time RunNow blocks on its fence, in nanoseconds: 10 * 1000 * 1000 * 1000 is ten seconds.
// The product does not fit in 32 bits, hence the ull suffix.
constexpr uint64_t cUtilityWaitNs = 10ull * 1000 * 1000 * 1000;

// Vulkan calls this on whichever thread triggered the message. User is the core that
// createGpuInstance put into pUserData, so the core must stay at its address until the messenger
// is destroyed. It can already run inside vkCreateInstance, which is why Create sets DebugMessage
// before anything else.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT Severity,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* Data, void* User) {
    auto* core = static_cast<TGpuDeviceCore*>(User);
    if (!core || !core->DebugMessage) return VK_FALSE;
    // Severity becomes 3 for errors, 2 for warnings, 1 for information and 0 for the rest. The
    // messenger subscribes to warnings and errors only, so it delivers 2 and 3.
    int level = 0;
    if (Severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        level = 3;
    else if (Severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        level = 2;
    else if (Severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
        level = 1;
    core->DebugMessage(level, Data && Data->pMessage ? Data->pMessage : "");
    // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

// The instance extensions the loader offers. Each question asks every
// driver, so the list is read in one call when it fits (an error: none).
std::vector<VkExtensionProperties> InstanceExtensions() {
    // Starts with room for 64 and doubles while the loader answers VK_INCOMPLETE. With 100
    // extensions the first call falls short and the second, with 128 entries, succeeds and sets n
    // to 100. Growth ends at 65536 entries, so the loop always terminates.
    std::vector<VkExtensionProperties> exts(64);
    for (;;) {
        uint32_t n = uint32_t(exts.size());
        const VkResult r = vkEnumerateInstanceExtensionProperties(nullptr, &n, exts.data());
        if (r == VK_INCOMPLETE && exts.size() < 65536) {
            exts.resize(exts.size() * 2);
            continue;
        }
        // n now holds the number of entries written, so the unused tail is cut off. A list still
        // incomplete at the size cap is kept as far as it goes.
        exts.resize(r == VK_SUCCESS || r == VK_INCOMPLETE ? std::min<size_t>(n, exts.size()) : 0);
        return exts;
    }
}

bool HasExtension(const std::vector<VkExtensionProperties>& Extensions, const char* Name) {
    for (const auto& e : Extensions)
        if (std::strcmp(e.extensionName, Name) == 0) return true;
    return false;
}

bool HasLayer(const char* Name) {
    uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    for (const auto& l : layers)
        if (std::strcmp(l.layerName, Name) == 0) return true;
    return false;
}

// Must run after loadGpuDeviceEntries: it reads PushDescriptorSet, MaxPushDescriptors and the
// final state of Raytracing from the core. Everything else comes from two queries of the physical
// device, one for features and one for properties.
void ReadFeatures(TGpuDeviceCore& Core) {
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceVulkan11Features f11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // One query fills the whole chain f, f11, f12, f13. Each structure needs its sType set, which
    // the brace initialisers do; they also leave the last pNext null, which ends the chain.
    f.pNext = &f11;
    f11.pNext = &f12;
    f12.pNext = &f13;
    vkGetPhysicalDeviceFeatures2(Core.Physical, &f);
    VkPhysicalDeviceVulkan13Properties p13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES};
    VkPhysicalDeviceVulkan11Properties p11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES};
    VkPhysicalDeviceProperties2 p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    p.pNext = &p11;
    p11.pNext = &p13;
    vkGetPhysicalDeviceProperties2(Core.Physical, &p);

    TGpuDeviceFeatures& d = Core.Features;
    d.ApiVersion = p.properties.apiVersion;
    d.ShaderFloat64 = f.features.shaderFloat64;
    d.ShaderInt64 = f.features.shaderInt64;
    d.ShaderInt16 = f.features.shaderInt16;
    d.ShaderFloat16 = f12.shaderFloat16;
    d.Storage16Bit = f11.storageBuffer16BitAccess;
    d.LogicOp = f.features.logicOp;
    d.DepthBounds = f.features.depthBounds;
    d.SparseResidencyImage2D = f.features.sparseBinding && f.features.sparseResidencyImage2D;
    d.StorageImageExtendedFormats = f.features.shaderStorageImageExtendedFormats;
    d.StorageImageReadWithoutFormat = f.features.shaderStorageImageReadWithoutFormat;
    // Reported only when all four parts are there: arrays sized at run time, slots that may stay
    // unfilled, non-uniform indexing, and updates after binding.
    d.DescriptorIndexing = f12.runtimeDescriptorArray && f12.descriptorBindingPartiallyBound &&
                           f12.shaderSampledImageArrayNonUniformIndexing &&
                           f12.descriptorBindingSampledImageUpdateAfterBind;
    d.OutputViewportIndexAndLayer = f12.shaderOutputViewportIndex && f12.shaderOutputLayer;
    d.Multiview = f11.multiview;
    d.TimestampsOnAllQueues = p.properties.limits.timestampComputeAndGraphics;
    // The comparison with the full mask below demands each of these bits; a plain non-zero test
    // would accept an adapter that has just one of them. The same goes for the stages.
    const VkSubgroupFeatureFlags wanted = VK_SUBGROUP_FEATURE_BASIC_BIT | VK_SUBGROUP_FEATURE_VOTE_BIT |
                                          VK_SUBGROUP_FEATURE_ARITHMETIC_BIT | VK_SUBGROUP_FEATURE_BALLOT_BIT;
    const VkShaderStageFlags stages = VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;
    d.SubgroupOperations =
        (p11.subgroupSupportedOperations & wanted) == wanted && (p11.subgroupSupportedStages & stages) == stages;
    // With size control the driver may pick any size between the two limits. Without it there is
    // one fixed size, so minimum and maximum are the same.
    d.SubgroupSizeMin = f13.subgroupSizeControl ? p13.minSubgroupSize : p11.subgroupSize;
    d.SubgroupSizeMax = f13.subgroupSizeControl ? p13.maxSubgroupSize : p11.subgroupSize;
    d.MaxComputeWorkGroupInvocations = p.properties.limits.maxComputeWorkGroupInvocations;
    d.MaxPushConstantBytes = p.properties.limits.maxPushConstantsSize;
    // Depends on the loaded entry point, not on the limit alone, so a caller that sees a non-zero
    // value can also record push descriptors.
    d.MaxPushDescriptors = Core.PushDescriptorSet ? Core.MaxPushDescriptors : 0;
    // A table has to fit both the limit per stage and the limit per set, so the smaller one
    // counts: 1000 per stage and 800 per set give 800.
    d.MaxSampledImagesPerStage = std::min(p.properties.limits.maxPerStageDescriptorSampledImages,
                                          p.properties.limits.maxDescriptorSetSampledImages);
    if (Core.Raytracing) {
        d.ShaderGroupHandleSize = Core.RaytracingProperties.shaderGroupHandleSize;
        d.ShaderGroupHandleAlignment = Core.RaytracingProperties.shaderGroupHandleAlignment;
        d.ShaderGroupBaseAlignment = Core.RaytracingProperties.shaderGroupBaseAlignment;
        d.MaxRayRecursionDepth = Core.RaytracingProperties.maxRayRecursionDepth;
    }
}

}  // namespace

// Several Vulkan codes share one result, so the Vulkan code cannot be recovered from it. This only
// translates; TGpuDeviceCore::Check also records a lost device.
HRESULT VkResultToHResult(VkResult R) {
    switch (R) {
        case VK_SUCCESS:
            return GPU_S_OK;
        // These two are positive, so without their own cases the default branch would turn an
        // expired wait into GPU_S_FALSE, which is not the timeout callers look for.
        case VK_NOT_READY:
        case VK_TIMEOUT:
            return GPU_ERROR_WAIT_TIMEOUT;
        case VK_ERROR_OUT_OF_HOST_MEMORY:
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            return GPU_E_OUTOFMEMORY;
        case VK_ERROR_DEVICE_LOST:
            return GPU_ERROR_DEVICE_REMOVED;
        case VK_ERROR_OUT_OF_DATE_KHR:
        case VK_ERROR_SURFACE_LOST_KHR:
            return GPU_ERROR_SWAPCHAIN_OUT_OF_DATE;
        case VK_ERROR_FORMAT_NOT_SUPPORTED:
        case VK_ERROR_FEATURE_NOT_PRESENT:
        case VK_ERROR_EXTENSION_NOT_PRESENT:
        case VK_ERROR_LAYER_NOT_PRESENT:
        case VK_ERROR_INCOMPATIBLE_DRIVER:
            return GPU_ERROR_UNSUPPORTED;
        default:
            // Vulkan's error codes are negative and its other status codes positive. VK_INCOMPLETE
            // therefore gives GPU_S_FALSE, and VK_ERROR_INITIALIZATION_FAILED gives GPU_E_FAIL.
            return R > 0 ? GPU_S_FALSE : GPU_E_FAIL;
    }
}

// ---------------------------------------------------------------------------
// Core

namespace {
// Shared by all devices of the process and set by Abandon. It lives outside the core so that
// AnyAbandoned can still answer after the device object is gone.
std::atomic<bool> g_anyDeviceAbandoned{false};
}  // namespace

// Also cleans up after a Create that stopped half-way, so each handle is tested before it is
// destroyed. The order matters: objects of the device go before the device, and the messenger
// before the instance it belongs to.
TGpuDeviceCore::~TGpuDeviceCore() {
    // The driver's threads still run the work of an abandoned device: its
    // destruction would wait for them, and what it made stays theirs.
    if (Abandoned.load()) return;
    if (Device) {
        // Samplers, fence and pool must not be destroyed while queued work may still use them.
        vkDeviceWaitIdle(Device);
        for (auto& s : SamplerList) vkDestroySampler(Device, s.second, nullptr);
        if (UtilityFence) vkDestroyFence(Device, UtilityFence, nullptr);
        // Destroying the pool frees UtilityBuffer with it, so the buffer needs no call of its own.
        if (UtilityPool) vkDestroyCommandPool(Device, UtilityPool, nullptr);
        vkDestroyDevice(Device, nullptr);
    }
    if (Messenger) {
        // The debug functions belong to an extension and are looked up through the instance; the
        // lookup has to happen while the instance still exists.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(Instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(Instance, Messenger, nullptr);
    }
    if (Instance) vkDestroyInstance(Instance, nullptr);
}

// Direct and any type not named here go to the graphics family. The three families can be the same
// number, because chooseGpuQueueFamilies lets compute and transfer fall back.
uint32_t TGpuDeviceCore::FamilyOf(TGpuCommandListType Type) const {
    switch (Type) {
        case TGpuCommandListType::Compute:
            return FamilyCompute;
        case TGpuCommandListType::Copy:
            return FamilyTransfer;
        default:
            return FamilyGraphics;
    }
}

// Does nothing when the debug extension was not loaded or the handle is null, so callers may name
// objects unconditionally.
void TGpuDeviceCore::Name(VkObjectType Type, uint64_t Handle, const std::string& Text) {
    if (!SetObjectName || !Handle) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = Type;
    info.objectHandle = Handle;
    info.pObjectName = Text.c_str();
    SetObjectName(Device, &info);
}

// Searches all types for Wanted first and only then for Fallback, taking the lowest matching
// index; -1 means neither fits. With TypeBits 6, types 1 and 2 are allowed: if only type 2 has all
// Wanted flags the result is 2, even when type 1 would satisfy Fallback. A Fallback of 0 accepts
// any allowed type.
int32_t TGpuDeviceCore::FindMemoryType(uint32_t TypeBits, VkMemoryPropertyFlags Wanted,
                                       VkMemoryPropertyFlags Fallback) const {
    for (VkMemoryPropertyFlags flags : {Wanted, Fallback})
        for (uint32_t i = 0; i < MemoryProperties.memoryTypeCount; ++i)
            if ((TypeBits & (1u << i)) && (MemoryProperties.memoryTypes[i].propertyFlags & flags) == flags)
                return int32_t(i);
    return -1;
}

// Translates a result and remembers a lost device. The exchange succeeds only while the reason is
// still GPU_S_OK, so the first reason stays, including one set by Abandon or
// SimulateDeviceRemoved.
HRESULT TGpuDeviceCore::Check(VkResult R) {
    const HRESULT hr = VkResultToHResult(R);
    if (R == VK_ERROR_DEVICE_LOST) {
        HRESULT expected = GPU_S_OK;
        RemovedReason.compare_exchange_strong(expected, GPU_ERROR_DEVICE_REMOVED);
    }
    return hr;
}

// Records and submits one command buffer, then blocks until the GPU has finished it or the time
// limit passes. There is a single utility buffer, so the lock is held throughout. The lock is
// recursive, so callers may already hold it, but Record must not call RunNow itself: the nested
// call would get in and reset the buffer being recorded.
HRESULT TGpuDeviceCore::RunNow(const std::function<void(VkCommandBuffer)>& Record) {
    if (Abandoned.load()) return GPU_ERROR_DEVICE_HUNG;
    std::lock_guard<std::recursive_mutex> guard(SubmitLock);
    // The pool was created without the flag for resetting single buffers, so the whole pool is
    // reset to make UtilityBuffer recordable again.
    VkResult r = vkResetCommandPool(Device, UtilityPool, 0);
    if (r != VK_SUCCESS) return Check(r);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(UtilityBuffer, &begin);
    Record(UtilityBuffer);
    vkEndCommandBuffer(UtilityBuffer);
    VkCommandBufferSubmitInfo cb{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    cb.commandBuffer = UtilityBuffer;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cb;
    // The fence is still signalled from the previous run; a submit needs it unsignalled, and the
    // wait below would otherwise return at once.
    vkResetFences(Device, 1, &UtilityFence);
    // The utility pool belongs to the graphics family, so the buffer has to go to a queue of that
    // family. Command queues may use the same VkQueue, and Vulkan requires calls on one VkQueue to
    // be serialised, which SubmitLock does.
    const size_t slot = SlotsOfFamily[FamilyGraphics].front();
    r = vkQueueSubmit2(Slots[slot].Queue, 1, &submit, UtilityFence);
    if (r != VK_SUCCESS) return Check(r);
    r = vkWaitForFences(Device, 1, &UtilityFence, VK_TRUE, cUtilityWaitNs);
    return Check(r);
}

// Repeats over all queues until a full pass moves nothing, because a signal drained from one queue
// can free another that was visited earlier. If A waits for value 5 and B, later in the list,
// holds the signal of 5, pass one drains B, pass two drains A and pass three ends the loop. It
// terminates because progress means that entries left a Held list.
void TGpuDeviceCore::DrainHeldWork() {
    std::lock_guard<std::recursive_mutex> guard(SubmitLock);
    bool progress = true;
    while (progress) {
        progress = false;
        for (TGpuCommandQueue::TImpl* q : Queues)
            if (q->Drain()) progress = true;
    }
}

// ---------------------------------------------------------------------------
// Objects

void TGpuObject::SetName(const std::string& Name) {
    // Stored before ApplyName, which reads FName.
    FName = Name;
    ApplyName();
}

// Sets the event by hand and wakes the threads waiting on FChanged. The link to a fence is
// dropped, since the event no longer depends on it.
void TGpuEvent::Set() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = true;
    FFence.reset();
    FChanged.notify_all();
}

// Drops the link to a fence as well, otherwise the old fence value would set the event again at
// the next Wait. For the same reason Reset has to come before SetEventOnCompletion, not after it.
void TGpuEvent::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = false;
    FFence.reset();
}

// A zero timeout polls. When the linked fence has reached its value, this call is also what marks
// the event as set.
bool TGpuEvent::IsSet() { return Wait(0); }

// Nothing sets the event in the background when a fence is reached: the waiting thread itself
// waits on the fence's semaphore and then sets FSet. Without a linked fence it waits on FChanged
// for a call of Set. 0xFFFFFFFF means no time limit; the result tells whether the event is set.
bool TGpuEvent::Wait(uint32_t TimeoutMS) {
    // Taken before the lock, so that time spent getting the lock counts towards the timeout of the
    // FChanged wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMS);
    std::unique_lock<std::mutex> lock(FLock);
    if (FSet) return true;
    if (FFence) {
        // The fence of an abandoned device is never reached.
        if (FFence->FImpl->Core->Abandoned.load()) return false;
        // Copies are taken because the lock is released for the wait, so that Set and Reset are
        // not blocked by it. Either may drop FFence meanwhile; the local shared pointer keeps the
        // fence and its semaphore alive until the wait returns.
        std::shared_ptr<TGpuFence> fence = FFence;
        const uint64_t value = FFenceValue;
        lock.unlock();
        VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        info.semaphoreCount = 1;
        info.pSemaphores = &fence->FImpl->Semaphore;
        info.pValues = &value;
        // Milliseconds to nanoseconds in 64 bits: 5000 ms are 5000000000 ns, more than 32 bits
        // hold.
        const uint64_t ns = TimeoutMS == 0xFFFFFFFFu ? UINT64_MAX : uint64_t(TimeoutMS) * 1000000ull;
        const VkResult r = vkWaitSemaphores(fence->FImpl->Core->Device, &info, ns);
        lock.lock();
        // A lost device counts as reached, so that waiting threads go on and find the reason in
        // the core instead of hanging. A timeout leaves the event as it was.
        if (r == VK_SUCCESS || r == VK_ERROR_DEVICE_LOST) {
            if (r == VK_ERROR_DEVICE_LOST) fence->FImpl->Core->Check(r);
            // While the lock was free, Reset may have dropped the fence or SetEventOnCompletion
            // may have linked another one. The finished wait then says nothing about the event's
            // present state and is not applied.
            if (FFence == fence) {
                FSet = true;
                FFence.reset();
            }
        }
        // Returns the state rather than the wait's own result, so a Set made by another thread
        // during the wait counts too.
        return FSet;
    }
    if (TimeoutMS == 0xFFFFFFFFu) {
        FChanged.wait(lock, [&] { return FSet; });
        return true;
    }
    return FChanged.wait_until(lock, deadline, [&] { return FSet; });
}

// The semaphore is null when CreateFence failed half-way. That of an abandoned device is left
// alone, as work still running in the driver may use it.
TGpuFence::~TGpuFence() {
    if (FImpl && FImpl->Semaphore && !FImpl->Core->Abandoned.load())
        vkDestroySemaphore(FImpl->Core->Device, FImpl->Semaphore, nullptr);
}

void TGpuFence::ApplyName() { FImpl->Core->Name(VK_OBJECT_TYPE_SEMAPHORE, uint64_t(FImpl->Semaphore), FName); }

// A failed query, as after device loss, reports the highest possible value. Each test of the form
// completed >= Value then passes, so waits and held work are let go instead of blocking for ever.
uint64_t TGpuFence::GetCompletedValue() {
    uint64_t value = 0;
    const VkResult r = vkGetSemaphoreCounterValue(FImpl->Core->Device, FImpl->Semaphore, &value);
    if (r != VK_SUCCESS) {
        FImpl->Core->Check(r);
        return UINT64_MAX;
    }
    return value;
}

// The highest value that a successful submit or host signal has promised, or the initial value. It
// can be ahead of the completed value; Wait and Drain use it to tell whether a semaphore wait may
// be given to Vulkan already.
uint64_t TGpuFence::SubmittedValue() const { return FImpl->Submitted.load(); }

// Registers no callback: the event just remembers the fence and the value, and TGpuEvent::Wait
// does the waiting. A value already reached sets the event at once. FSet is not cleared here, so
// an event still set from earlier use keeps reporting true.
HRESULT TGpuFence::SetEventOnCompletion(uint64_t Value, TGpuEvent* Event) {
    if (!Event) return GPU_E_INVALIDARG;
    if (GetCompletedValue() >= Value) {
        Event->Set();
        return GPU_S_OK;
    }
    std::lock_guard<std::mutex> guard(Event->FLock);
    // The event shares ownership, so the fence lives at least as long as this link.
    // shared_from_this requires the fence to be owned by a shared pointer, as CreateFence
    // arranges.
    Event->FFence = shared_from_this();
    Event->FFenceValue = Value;
    return GPU_S_OK;
}

// Signals from the CPU, without a queue. It takes SubmitLock because it may end in submits of held
// work.
HRESULT TGpuFence::Signal(uint64_t Value) {
    std::lock_guard<std::recursive_mutex> guard(FImpl->Core->SubmitLock);
    // A timeline semaphore can only go up, and Vulkan forbids signalling a value it has already
    // passed. With the counter at 7, Signal(5) is a successful no-op.
    if (Value <= GetCompletedValue()) return GPU_S_OK;
    VkSemaphoreSignalInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    info.semaphore = FImpl->Semaphore;
    info.value = Value;
    const VkResult r = vkSignalSemaphore(FImpl->Core->Device, &info);
    if (r != VK_SUCCESS) return FImpl->Core->Check(r);
    // Raises Submitted to Value but never lowers it. A failed exchange reloads prev and the test
    // runs again: with Submitted at 8 and Value 6 the loop ends at once and 8 stays.
    uint64_t prev = FImpl->Submitted.load();
    while (prev < Value && !FImpl->Submitted.compare_exchange_weak(prev, Value)) {
    }
    // Queues may be holding work behind this very value. Submitted has to be raised first, since
    // that is what Drain looks at.
    FImpl->Core->DrainHeldWork();
    return GPU_S_OK;
}

// ---------------------------------------------------------------------------
// Queue

TGpuCommandQueue::~TGpuCommandQueue() {
    // Core->Queues holds raw pointers, so the queue must leave the list before its FImpl is freed;
    // otherwise the next DrainHeldWork would follow a dangling pointer. The lock keeps a drain in
    // progress from seeing the list change.
    if (!FImpl) return;
    auto core = FImpl->Core;
    std::lock_guard<std::recursive_mutex> guard(core->SubmitLock);
    core->Queues.erase(std::remove(core->Queues.begin(), core->Queues.end(), FImpl.get()), core->Queues.end());
}

TGpuCommandQueueDesc TGpuCommandQueue::GetDesc() const { return FImpl->Desc; }

// Sends one batch: it waits for everything in Waits, runs Buffers in order and then signals the
// fence, if there is one. Buffers may be empty, which is how Signal uses it. The caller must hold
// SubmitLock, because Waits and the VkQueue are shared state.
HRESULT TGpuCommandQueue::TImpl::Submit(const std::vector<VkCommandBuffer>& Buffers, TGpuFence* SignalFence,
                                        uint64_t SignalValue) {
    // Waits that are known to be over need not be carried any more.
    Waits.erase(std::remove_if(Waits.begin(), Waits.end(),
                               [](const auto& w) { return w.first->GetCompletedValue() >= w.second; }),
                Waits.end());
    std::vector<VkSemaphoreSubmitInfo> waits;
    // The entries stay in Waits after the submit. A semaphore wait holds back only the batch that
    // carries it, so later batches repeat it until the fence has reached the value.
    for (const auto& w : Waits) {
        VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        info.semaphore = w.first->FImpl->Semaphore;
        info.value = w.second;
        // No stage of the batch may start before the fence value is reached.
        info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        waits.push_back(info);
    }
    std::vector<VkCommandBufferSubmitInfo> cbs;
    for (VkCommandBuffer b : Buffers) {
        VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        info.commandBuffer = b;
        cbs.push_back(info);
    }
    VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.waitSemaphoreInfoCount = uint32_t(waits.size());
    submit.pWaitSemaphoreInfos = waits.data();
    submit.commandBufferInfoCount = uint32_t(cbs.size());
    submit.pCommandBufferInfos = cbs.data();
    if (SignalFence) {
        signal.semaphore = SignalFence->FImpl->Semaphore;
        signal.value = SignalValue;
        // The value is signalled once all commands of the batch are done, not after some earlier
        // stage.
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
    }
    // The slot's VkQueue may serve several command queues, so a batch of this queue can run next
    // to batches of others. No VkFence is passed; completion is followed through the timeline
    // semaphores.
    const VkResult r = vkQueueSubmit2(Core->Slots[Slot].Queue, 1, &submit, VK_NULL_HANDLE);
    Core->Submissions.fetch_add(1, std::memory_order_relaxed);
    if (r != VK_SUCCESS) return Core->Check(r);
    // Raised only after a successful submit. Otherwise other queues could put a semaphore wait
    // into Vulkan for a value that nobody is going to signal. As in TGpuFence::Signal, the loop
    // keeps the maximum.
    if (SignalFence) {
        auto& submitted = SignalFence->FImpl->Submitted;
        uint64_t prev = submitted.load();
        while (prev < SignalValue && !submitted.compare_exchange_weak(prev, SignalValue)) {
        }
    }
    return GPU_S_OK;
}

// Works through Held from the front, in the order of the calls, and stops at the first wait whose
// value is not yet promised. With Held as wait 3, execute A, wait 4, execute B and a fence
// submitted up to 3, A is submitted behind wait 3 and the queue stops at wait 4, returning true.
// Runs under the SubmitLock of DrainHeldWork.
bool TGpuCommandQueue::TImpl::Drain() {
    bool progress = false;
    while (!Held.empty()) {
        THeldWork& w = Held.front();
        if (w.Kind == THeldWork::Wait) {
            // The completed value is asked as well, because after a device loss it reads as the
            // maximum and so releases the wait, although Submitted never gets that far.
            if (w.Fence->SubmittedValue() < w.Value && w.Fence->GetCompletedValue() < w.Value) break;
            // The wait leaves Held and becomes a semaphore wait, which the next Submit of this
            // queue carries.
            Waits.emplace_back(w.Fence, w.Value);
        } else {
            // Submit does not drain other queues itself, so there is no recursion while w refers
            // to the front of Held. The loop in DrainHeldWork picks up whatever this signal
            // releases.
            Submit(w.Buffers, w.Fence.get(), w.Value);
        }
        // Only now, since w is a reference to this entry.
        Held.pop_front();
        progress = true;
    }
    return progress;
}

HRESULT TGpuCommandQueue::ExecuteCommandLists(uint32_t Count, TGpuGraphicsCommandList* const* Lists) {
    return ExecuteCommandListsAndSignal(Count, Lists, nullptr, 0);
}

// All lists are checked before anything is sent, so one bad list means that none is submitted. A
// list must have finished recording and must have a command buffer. Commands and signal go out in
// a single batch, sparing a second submit for the fence.
HRESULT TGpuCommandQueue::ExecuteCommandListsAndSignal(uint32_t Count, TGpuGraphicsCommandList* const* Lists,
                                                       TGpuFence* Fence, uint64_t Value) {
    std::vector<VkCommandBuffer> buffers;
    for (uint32_t i = 0; i < Count; ++i) {
        TGpuGraphicsCommandList* list = Lists[i];
        if (!list || list->FImpl->Recording || !list->FImpl->Buffer) return GPU_ERROR_INVALID_CALL;
        buffers.push_back(list->FImpl->Buffer);
    }
    // After device removal the stored reason is returned and nothing is queued.
    if (FImpl->Core->RemovedReason.load() != GPU_S_OK) return FImpl->Core->RemovedReason.load();
    std::lock_guard<std::recursive_mutex> guard(FImpl->Core->SubmitLock);
    // Something earlier is still held, so this work lines up behind it to keep the queue's order.
    // GPU_S_OK then means accepted, not submitted. Only the VkCommandBuffer handles are kept, so
    // the lists' buffers must remain valid until the work is drained. Without a fence w.Fence
    // stays null and Drain signals nothing.
    if (!FImpl->Held.empty()) {
        TImpl::THeldWork w;
        w.Kind = TImpl::THeldWork::Execute;
        w.Buffers = std::move(buffers);
        if (Fence) {
            w.Fence = Fence->shared_from_this();
            w.Value = Value;
        }
        FImpl->Held.push_back(std::move(w));
        return GPU_S_OK;
    }
    const HRESULT hr = FImpl->Submit(buffers, Fence, Value);
    // A signal may release work other queues hold behind it.
    if (Fence && GpuSucceeded(hr)) FImpl->Core->DrainHeldWork();
    return hr;
}

// An empty batch with a signal: Vulkan signals the semaphore only after the work submitted earlier
// to the same VkQueue. When entries are held, the signal joins them, since passing them would
// announce work that has not even been submitted.
HRESULT TGpuCommandQueue::Signal(TGpuFence* Fence, uint64_t Value) {
    if (!Fence) return GPU_E_INVALIDARG;
    if (FImpl->Core->RemovedReason.load() != GPU_S_OK) return FImpl->Core->RemovedReason.load();
    std::lock_guard<std::recursive_mutex> guard(FImpl->Core->SubmitLock);
    if (!FImpl->Held.empty()) {
        TImpl::THeldWork w;
        w.Kind = TImpl::THeldWork::Signal;
        w.Fence = Fence->shared_from_this();
        w.Value = Value;
        FImpl->Held.push_back(std::move(w));
        return GPU_S_OK;
    }
    const HRESULT hr = FImpl->Submit({}, Fence, Value);
    if (GpuSucceeded(hr)) FImpl->Core->DrainHeldWork();
    return hr;
}

// Makes later work of this queue wait, without blocking the caller. Take a fence completed up to 2
// and submitted up to 3: Wait(2) does nothing, Wait(3) goes to Waits, and Wait(4) goes to Held
// together with all that follows it, until some signal of 4 or more arrives.
HRESULT TGpuCommandQueue::Wait(TGpuFence* Fence, uint64_t Value) {
    if (!Fence) return GPU_E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(FImpl->Core->SubmitLock);
    if (Fence->GetCompletedValue() >= Value) return GPU_S_OK;
    // Held must be empty too. An entry in Waits applies to the very next submit, so with work
    // still held it would also delay batches that were queued before this wait.
    if (FImpl->Held.empty() && Fence->SubmittedValue() >= Value) {
        FImpl->Waits.emplace_back(Fence->shared_from_this(), Value);
        return GPU_S_OK;
    }
    // Nobody has been asked to signal that value yet: later work of this
    // queue is held until somebody is (a queue shares its Vulkan queue with
    // others, so it must not block there).
    TImpl::THeldWork w;
    w.Kind = TImpl::THeldWork::Wait;
    w.Fence = Fence->shared_from_this();
    w.Value = Value;
    FImpl->Held.push_back(std::move(w));
    return GPU_S_OK;
}

// ---------------------------------------------------------------------------
// Descriptor heaps

TGpuDescriptorHeap::~TGpuDescriptorHeap() = default;
TGpuDescriptorHeapDesc TGpuDescriptorHeap::GetDesc() const { return FImpl->Desc; }
TGpuCpuDescriptorHandle TGpuDescriptorHeap::GetCPUDescriptorHandleForHeapStart() const {
    // A CPU handle is the plain address of a slot, so descriptor i lies i times the increment size
    // further on. Such handles are valid only while the heap exists.
    return {reinterpret_cast<size_t>(FImpl->Slots.data())};
}
// A number reserved in CreateDescriptorHeap, not memory the CPU can read. Only shader-visible
// heaps get a range.
TGpuGpuDescriptorHandle TGpuDescriptorHeap::GetGPUDescriptorHandleForHeapStart() const { return {FImpl->GpuBase}; }

// ---------------------------------------------------------------------------
// Device

namespace {

// The instance (with the validation layer when asked, the XCB window
// surfaces when the loader offers them, and the debug messenger when a layer
// provides it); WindowSurfaces tells whether it has the surfaces.
HRESULT createGpuInstance(const TGpuDeviceOptions& Options, TGpuDeviceCore& Core, bool& WindowSurfaces) {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = Options.ApplicationName.c_str();
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> layers, extensions;
    const char* validation = "VK_LAYER_KHRONOS_validation";
    if (Options.EnableValidation) {
        // Validation that was asked for but is not installed fails the creation instead of being
        // dropped silently.
        if (!HasLayer(validation)) return GPU_ERROR_UNSUPPORTED;
        layers.push_back(validation);
    }
    // Windows of the X server: a surface on an XCB window (swap chains).
    const std::vector<VkExtensionProperties> instanceExtensions = InstanceExtensions();
    const bool windowSurfaces =
        HasExtension(instanceExtensions, "VK_KHR_surface") && HasExtension(instanceExtensions, "VK_KHR_xcb_surface");
    WindowSurfaces = windowSurfaces;
    if (windowSurfaces) {
        extensions.push_back("VK_KHR_surface");
        extensions.push_back("VK_KHR_xcb_surface");
    }
    // The debug extension is added last, so the second attempt can leave it out just by passing
    // the shorter count. With both surface extensions this is 2: the first attempt enables three
    // extensions, the second the first two.
    const size_t baseExtensions = extensions.size();
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = &DebugCallback;
    messenger.pUserData = &Core;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledLayerCount = uint32_t(layers.size());
    ici.ppEnabledLayerNames = layers.data();
    ici.enabledExtensionCount = uint32_t(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    // A messenger object can exist only after the instance does. Chaining its description here
    // also delivers messages from creating and destroying the instance itself.
    ici.pNext = &messenger;
    VkResult r = vkCreateInstance(&ici, nullptr, &Core.Instance);
    if (r != VK_SUCCESS) {
        // Without the debug extension (no layer installed that provides it).
        ici.enabledExtensionCount = uint32_t(baseExtensions);
        ici.pNext = nullptr;
        r = vkCreateInstance(&ici, nullptr, &Core.Instance);
        if (r != VK_SUCCESS) return VkResultToHResult(r);
    } else {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(Core.Instance, "vkCreateDebugUtilsMessengerEXT"));
        // Extension functions have to be looked up through the instance. When the second attempt
        // was needed this branch is skipped, SetObjectName is not loaded and Name does nothing.
        if (create) create(Core.Instance, &messenger, nullptr, &Core.Messenger);
        Core.SetObjectName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(Core.Instance, "vkSetDebugUtilsObjectNameEXT"));
    }
    return GPU_S_OK;
}

// The adapter: the one asked for when it has Vulkan 1.3, else the first such
// that is not a CPU one (a CPU one when there is nothing else); false
// without any.
bool chooseGpuAdapter(const TGpuDeviceOptions& Options, TGpuDeviceCore& Core) {
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(Core.Instance, &n, nullptr);
    PlatformKeepVulkanDriversLoaded();
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(Core.Instance, &n, devices.data());
    // The second call may return fewer adapters than the first one counted; n then holds the real
    // number.
    devices.resize(n);
    // Fills P as a side effect, even for an adapter it turns down, so p always describes the
    // adapter tested last.
    const auto usable = [](VkPhysicalDevice D, VkPhysicalDeviceProperties& P) {
        vkGetPhysicalDeviceProperties(D, &P);
        return P.apiVersion >= VK_API_VERSION_1_3;
    };
    VkPhysicalDeviceProperties p;
    // A negative index states no preference. An index out of range, or one whose adapter lacks
    // Vulkan 1.3, is no error but leads to the automatic choice below.
    if (Options.AdapterIndex >= 0 && size_t(Options.AdapterIndex) < devices.size() &&
        usable(devices[size_t(Options.AdapterIndex)], p)) {
        Core.Physical = devices[size_t(Options.AdapterIndex)];
        Core.PhysicalIndex = Options.AdapterIndex;
        Core.Properties = p;
    }
    // Fixed before the loop: the loop has to go on after its own first pick, because a CPU adapter
    // found early may still be replaced.
    const bool chosenOpened = Core.Physical != VK_NULL_HANDLE;
    for (size_t i = 0; i < devices.size() && !chosenOpened; ++i) {
        if (!usable(devices[i], p)) continue;
        // Takes the first usable adapter and replaces it only if it is a CPU one and the new one
        // is not. For a list of CPU, integrated, discrete, index 0 is taken first, index 1
        // replaces it and index 2 changes nothing.
        if (!Core.Physical || (p.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU &&
                               Core.Properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)) {
            Core.Physical = devices[i];
            Core.PhysicalIndex = int32_t(i);
            Core.Properties = p;
        }
    }
    if (!Core.Physical) return false;
    vkGetPhysicalDeviceMemoryProperties(Core.Physical, &Core.MemoryProperties);
    return true;
}

// The queue families of the graphics, compute and transfer queues (compute
// and transfer fall back to the one before) and the timestamp bits of every
// family; false without a graphics family.
bool chooseGpuQueueFamilies(TGpuDeviceCore& Core, std::vector<VkQueueFamilyProperties>& Families) {
    uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(Core.Physical, &n, nullptr);
    Families.resize(n);
    vkGetPhysicalDeviceQueueFamilyProperties(Core.Physical, &n, Families.data());
    int graphics = -1, compute = -1, transfer = -1;
    // The first match of each kind wins. Graphics must also do compute; the other two look for
    // dedicated families, compute without graphics and transfer without either. Families of
    // graphics+compute, compute and transfer alone give 0, 1 and 2.
    for (uint32_t i = 0; i < n; ++i) {
        const VkQueueFlags f = Families[i].queueFlags;
        if (graphics < 0 && (f & VK_QUEUE_GRAPHICS_BIT) && (f & VK_QUEUE_COMPUTE_BIT)) graphics = int(i);
        if (compute < 0 && (f & VK_QUEUE_COMPUTE_BIT) && !(f & VK_QUEUE_GRAPHICS_BIT)) compute = int(i);
        if (transfer < 0 && (f & VK_QUEUE_TRANSFER_BIT) && !(f & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)))
            transfer = int(i);
    }
    if (graphics < 0) return false;
    // The order matters: transfer takes over compute after compute has had its own fallback, so
    // with a single family all three end up as that one.
    if (compute < 0) compute = graphics;
    if (transfer < 0) transfer = compute;
    for (const VkQueueFamilyProperties& family : Families) Core.TimestampValidBits.push_back(family.timestampValidBits);
    Core.TimestampPeriod = Core.Properties.limits.timestampPeriod;
    Core.FamilyGraphics = uint32_t(graphics);
    Core.FamilyCompute = uint32_t(compute);
    Core.FamilyTransfer = uint32_t(transfer);
    // Each family is listed once, because Vulkan does not allow two queue descriptions for the
    // same family when the device is created.
    for (uint32_t f : {Core.FamilyGraphics, Core.FamilyCompute, Core.FamilyTransfer})
        if (std::find(Core.UsedFamilies.begin(), Core.UsedFamilies.end(), f) == Core.UsedFamilies.end())
            Core.UsedFamilies.push_back(f);
    return true;
}

// What the adapter offers of the device extensions the device may enable.
struct TGpuOfferedExtensions {
    bool Push = false, Robustness2 = false, Swapchain = false, CustomBorder = false, DynamicState3 = false;
    int Raytracing = 0;  // of the three that ray tracing needs
};

TGpuOfferedExtensions offeredGpuDeviceExtensions(VkPhysicalDevice Physical) {
    TGpuOfferedExtensions offered;
    uint32_t extCount = 0;
    vkEnumerateDeviceExtensionProperties(Physical, nullptr, &extCount, nullptr);
    std::vector<VkExtensionProperties> exts(extCount);
    vkEnumerateDeviceExtensionProperties(Physical, nullptr, &extCount, exts.data());
    for (const auto& e : exts) {
        for (const char* name :
             {VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
              VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME})
            if (std::strcmp(e.extensionName, name) == 0) ++offered.Raytracing;
        if (std::strcmp(e.extensionName, VK_EXT_CUSTOM_BORDER_COLOR_EXTENSION_NAME) == 0) offered.CustomBorder = true;
        if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) offered.Swapchain = true;
        if (std::strcmp(e.extensionName, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME) == 0) offered.Push = true;
        if (std::strcmp(e.extensionName, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME) == 0) offered.Robustness2 = true;
        if (std::strcmp(e.extensionName, VK_EXT_EXTENDED_DYNAMIC_STATE_3_EXTENSION_NAME) == 0)
            offered.DynamicState3 = true;
    }
    return offered;
}

// The features the adapter supports of those the device may turn on, read
// in one query through their chained structures (filled in place: the
// chain points into the record), and the ray-tracing pipeline's properties
// when ray tracing is asked for and offered.
struct TGpuSupportedFeatures {
    // A structure that is not linked into the chain keeps its zero-initialised members, so
    // features of an extension that is not offered read as unsupported.
    VkPhysicalDeviceFeatures2 supported{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    VkPhysicalDeviceRobustness2FeaturesEXT robust{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceVulkan12Features supported12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceCustomBorderColorFeaturesEXT border{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CUSTOM_BORDER_COLOR_FEATURES_EXT};
    VkPhysicalDeviceExtendedDynamicState3FeaturesEXT dynamic3{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_3_FEATURES_EXT};
    VkPhysicalDeviceAccelerationStructureFeaturesKHR asSupported{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtSupported{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtProps{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
    bool raytracingOffered = false;
};

void queryGpuSupportedFeatures(VkPhysicalDevice Physical, const TGpuOfferedExtensions& Offered, bool Raytracing,
                               TGpuSupportedFeatures& S) {
    // Storage images are written and read without a declared format; null
    // descriptors fill table slots that hold no view.
    S.supported.pNext = &S.supported12;
    // A structure is linked only if its extension is offered. Each new one goes directly behind
    // supported12 and takes over what was there. With everything offered the chain runs supported,
    // supported12, asSupported, rtSupported, dynamic3, border, robust.
    if (Offered.Robustness2) S.supported12.pNext = &S.robust;
    if (Offered.CustomBorder) {
        S.border.pNext = S.supported12.pNext;
        S.supported12.pNext = &S.border;
    }
    if (Offered.DynamicState3) {
        S.dynamic3.pNext = S.supported12.pNext;
        S.supported12.pNext = &S.dynamic3;
    }
    S.raytracingOffered = Raytracing && Offered.Raytracing == 3;
    if (S.raytracingOffered) {
        S.rtSupported.pNext = S.supported12.pNext;
        S.asSupported.pNext = &S.rtSupported;
        S.supported12.pNext = &S.asSupported;
    }
    vkGetPhysicalDeviceFeatures2(Physical, &S.supported);
    // Limits are properties and need a query of their own; createGpuLogicalDevice checks them
    // before it turns ray tracing on.
    if (S.raytracingOffered) {
        VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        props.pNext = &S.rtProps;
        vkGetPhysicalDeviceProperties2(Physical, &props);
    }
}

// The logical device with up to four queues of each used family, Vulkan 1.3
// synchronisation and dynamic rendering, and what the adapter supports of
// push descriptors, presentation, ray tracing, null descriptors, custom
// border colours, the per-draw blend switch and the optional base features
// (each noted in Core).
HRESULT createGpuLogicalDevice(const TGpuDeviceOptions& Options, TGpuDeviceCore& Core, bool WindowSurfaces,
                               const std::vector<VkQueueFamilyProperties>& Families,
                               std::vector<VkDeviceQueueCreateInfo>& QueueInfos, bool& HasPush) {
    // Four entries, to match the cap of four queues per family below: Vulkan reads as many
    // priorities as there are queues. They are static because the descriptions pointing to them
    // are handed back to the caller.
    static const float cPriorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo>& queueInfos = QueueInfos;
    for (uint32_t f : Core.UsedFamilies) {
        VkDeviceQueueCreateInfo q{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        q.queueFamilyIndex = f;
        // A family with 16 queues gives 4, one with a single queue gives 1. takeGpuQueues uses the
        // same count later, so it never asks for a queue that was not created.
        q.queueCount = std::min<uint32_t>(Families[f].queueCount, 4);
        q.pQueuePriorities = cPriorities;
        queueInfos.push_back(q);
    }
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // These features, and the timeline semaphores below, are mandatory in Vulkan 1.3, which
    // chooseGpuAdapter requires, so they are turned on without a support test. vkQueueSubmit2
    // needs synchronization2, and the fences are timeline semaphores.
    f13.synchronization2 = VK_TRUE;
    f13.dynamicRendering = VK_TRUE;
    // Pixel shaders may leave inputs of the vertex shader unread.
    f13.maintenance4 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    f12.timelineSemaphore = VK_TRUE;
    f12.pNext = &f13;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.pNext = &f12;
    dci.queueCreateInfoCount = uint32_t(queueInfos.size());
    dci.pQueueCreateInfos = queueInfos.data();
    std::vector<const char*> enabled;
    const TGpuOfferedExtensions offered = offeredGpuDeviceExtensions(Core.Physical);
    HasPush = offered.Push;
    if (offered.Push) enabled.push_back(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
    // The swapchain extension builds on the surface extensions of the instance, so both sides must
    // be present.
    if (WindowSurfaces && offered.Swapchain) {
        enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        Core.Presentation = true;
    }
    TGpuSupportedFeatures S;
    queryGpuSupportedFeatures(Core.Physical, offered, Options.Raytracing, S);
    // Ray tracing: acceleration structures, ray-tracing pipelines and buffer
    // device addresses, with shader identifiers and records that fit the
    // design's 32-byte identifiers, 32-byte records and 64-byte tables.
    const auto divides = [](uint32_t A, uint32_t B) { return A && B % A == 0; };
    Core.Raytracing = S.raytracingOffered && S.asSupported.accelerationStructure && S.rtSupported.rayTracingPipeline &&
                      S.supported12.bufferDeviceAddress &&
                      S.rtProps.shaderGroupHandleSize <= GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES &&
                      divides(S.rtProps.shaderGroupHandleAlignment, GPU_RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT) &&
                      divides(S.rtProps.shaderGroupBaseAlignment, GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT);
    // Declared outside the if, as the structures after them are, because the chain still points to
    // them when vkCreateDevice reads it.
    VkPhysicalDeviceAccelerationStructureFeaturesKHR asOn{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtOn{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
    if (Core.Raytracing) {
        Core.RaytracingProperties = S.rtProps;
        // The copy stays in the core long after this function, so it must not carry a chain
        // pointer along.
        Core.RaytracingProperties.pNext = nullptr;
        f12.bufferDeviceAddress = VK_TRUE;
        asOn.accelerationStructure = VK_TRUE;
        rtOn.rayTracingPipeline = VK_TRUE;
        // Inserted behind f12, giving f12, rtOn, asOn, f13; the former successor of f12 has to be
        // kept, or the 1.3 features would drop out of the chain.
        rtOn.pNext = &asOn;
        asOn.pNext = f12.pNext;
        f12.pNext = &rtOn;
        for (const char* name :
             {VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
              VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME})
            enabled.push_back(name);
    }
    // Asking for an unsupported feature makes vkCreateDevice fail, so the optional ones are copied
    // from what the adapter reports and noted in the core for later checks.
    f12.samplerMirrorClampToEdge = S.supported12.samplerMirrorClampToEdge;
    f12.samplerFilterMinmax = S.supported12.samplerFilterMinmax;
    Core.MirrorClampToEdge = S.supported12.samplerMirrorClampToEdge;
    Core.SamplerFilterMinmax = S.supported12.samplerFilterMinmax;
    const VkPhysicalDeviceFeatures& supported = S.supported.features;
    // Starts with everything off and takes over only the features listed here, each with the
    // adapter's own answer.
    VkPhysicalDeviceFeatures base{};
    base.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
    base.shaderStorageImageReadWithoutFormat = supported.shaderStorageImageReadWithoutFormat;
    base.samplerAnisotropy = supported.samplerAnisotropy;
    base.textureCompressionBC = supported.textureCompressionBC;
    base.fillModeNonSolid = supported.fillModeNonSolid;
    base.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    Core.FragmentStores = supported.fragmentStoresAndAtomics;
    Core.SamplerAnisotropy = supported.samplerAnisotropy;
    Core.FillModeNonSolid = supported.fillModeNonSolid;
    Core.BlockCompression = supported.textureCompressionBC;
    // The base features are passed by this pointer, so no VkPhysicalDeviceFeatures2 may be in the
    // pNext chain; Vulkan does not allow both.
    dci.pEnabledFeatures = &base;
    VkPhysicalDeviceRobustness2FeaturesEXT robustOn{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    if (offered.Robustness2 && S.robust.nullDescriptor) {
        enabled.push_back(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
        robustOn.nullDescriptor = VK_TRUE;
        // Put in front of the chain built so far. The cast is needed because dci.pNext points to
        // const while the structure's own pNext does not. The two extensions below are linked in
        // the same way.
        robustOn.pNext = const_cast<void*>(dci.pNext);
        dci.pNext = &robustOn;
        Core.NullDescriptors = true;
    }
    VkPhysicalDeviceCustomBorderColorFeaturesEXT borderOn{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CUSTOM_BORDER_COLOR_FEATURES_EXT};
    // The feature without a declared format is required too: both are turned on together or not at
    // all. The limit on samplers with such colours is read only in this case.
    if (offered.CustomBorder && S.border.customBorderColors && S.border.customBorderColorWithoutFormat) {
        enabled.push_back(VK_EXT_CUSTOM_BORDER_COLOR_EXTENSION_NAME);
        borderOn.customBorderColors = VK_TRUE;
        borderOn.customBorderColorWithoutFormat = VK_TRUE;
        borderOn.pNext = const_cast<void*>(dci.pNext);
        dci.pNext = &borderOn;
        VkPhysicalDeviceCustomBorderColorPropertiesEXT borderProps{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CUSTOM_BORDER_COLOR_PROPERTIES_EXT};
        VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        props.pNext = &borderProps;
        vkGetPhysicalDeviceProperties2(Core.Physical, &props);
        Core.CustomBorderColors = true;
        Core.MaxCustomBorderColorSamplers = borderProps.maxCustomBorderColorSamplers;
    }
    // Blending switched per draw (the draws that leave it out, OMSetDrawHints).
    VkPhysicalDeviceExtendedDynamicState3FeaturesEXT dynamic3On{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_3_FEATURES_EXT};
    if (offered.DynamicState3 && S.dynamic3.extendedDynamicState3ColorBlendEnable) {
        enabled.push_back(VK_EXT_EXTENDED_DYNAMIC_STATE_3_EXTENSION_NAME);
        dynamic3On.extendedDynamicState3ColorBlendEnable = VK_TRUE;
        dynamic3On.pNext = const_cast<void*>(dci.pNext);
        dci.pNext = &dynamic3On;
        Core.DynamicBlendEnable = true;
    }
    // Set after the last push_back, since growing the vector may move its storage and leave an
    // earlier pointer dangling.
    dci.enabledExtensionCount = uint32_t(enabled.size());
    dci.ppEnabledExtensionNames = enabled.data();
    const VkResult r = vkCreateDevice(Core.Physical, &dci, nullptr, &Core.Device);
    return r == VK_SUCCESS ? GPU_S_OK : VkResultToHResult(r);
}

// The device's entry points of push descriptors (with their limit), of the
// per-draw blend switch and of ray tracing (each is off when its entry
// point is missing).
void loadGpuDeviceEntries(TGpuDeviceCore& Core, bool HasPush) {
    // Runs after the device exists, because vkGetDeviceProcAddr resolves functions for one
    // particular device. The flags set from the feature queries are lowered here when a function
    // is missing, so other code can rely on the flag alone.
    if (HasPush) {
        Core.PushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
            vkGetDeviceProcAddr(Core.Device, "vkCmdPushDescriptorSetKHR"));
        VkPhysicalDevicePushDescriptorPropertiesKHR push{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR};
        VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        props.pNext = &push;
        vkGetPhysicalDeviceProperties2(Core.Physical, &props);
        Core.MaxPushDescriptors = push.maxPushDescriptors;
    }
    if (Core.DynamicBlendEnable) {
        Core.CmdSetColorBlendEnable = reinterpret_cast<PFN_vkCmdSetColorBlendEnableEXT>(
            vkGetDeviceProcAddr(Core.Device, "vkCmdSetColorBlendEnableEXT"));
        Core.DynamicBlendEnable = Core.CmdSetColorBlendEnable != nullptr;
    }
    if (Core.Raytracing) {
        // Casts the address to the type of the member it is given, so one helper serves all the
        // different function types.
        const auto load = [&](auto& Fn, const char* Name) {
            Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(vkGetDeviceProcAddr(Core.Device, Name));
            return Fn != nullptr;
        };
        // The chain stops at the first function that is missing and leaves the later members
        // unloaded. They may therefore be called only when Core.Raytracing is still true.
        Core.Raytracing =
            load(Core.CreateAccelerationStructure, "vkCreateAccelerationStructureKHR") &&
            load(Core.DestroyAccelerationStructure, "vkDestroyAccelerationStructureKHR") &&
            load(Core.GetAccelerationStructureBuildSizes, "vkGetAccelerationStructureBuildSizesKHR") &&
            load(Core.GetAccelerationStructureDeviceAddress, "vkGetAccelerationStructureDeviceAddressKHR") &&
            load(Core.CmdBuildAccelerationStructures, "vkCmdBuildAccelerationStructuresKHR") &&
            load(Core.CreateRayTracingPipelines, "vkCreateRayTracingPipelinesKHR") &&
            load(Core.GetRayTracingShaderGroupHandles, "vkGetRayTracingShaderGroupHandlesKHR") &&
            load(Core.CmdTraceRays, "vkCmdTraceRaysKHR");
    }
}

// The device's queues, slot by slot, with the slots of each family.
void takeGpuQueues(TGpuDeviceCore& Core, const std::vector<VkDeviceQueueCreateInfo>& QueueInfos) {
    // Flattens the queues of all families into Slots; SlotsOfFamily holds indices into it. Two
    // families with 4 and 1 queues give slots 0 to 3 and slot 4.
    for (const auto& q : QueueInfos)
        for (uint32_t i = 0; i < q.queueCount; ++i) {
            TGpuQueueSlot slot;
            slot.Family = q.queueFamilyIndex;
            vkGetDeviceQueue(Core.Device, q.queueFamilyIndex, i, &slot.Queue);
            // Slots.size() is the index the new slot is about to get, so this line has to come
            // before the push_back.
            Core.SlotsOfFamily[slot.Family].push_back(Core.Slots.size());
            Core.Slots.push_back(slot);
        }
}

// The utility pool, command buffer and fence of one-off uploads.
HRESULT createGpuUtilityObjects(TGpuDeviceCore& Core) {
    // If a step fails, what was made so far stays in the core, and its destructor releases it.
    VkResult r;
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Must be the family whose queue RunNow submits to, since a command buffer may run only on
    // queues of its pool's family.
    pool.queueFamilyIndex = Core.FamilyGraphics;
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    if ((r = vkCreateCommandPool(Core.Device, &pool, nullptr, &Core.UtilityPool)) != VK_SUCCESS)
        return VkResultToHResult(r);
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = Core.UtilityPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if ((r = vkAllocateCommandBuffers(Core.Device, &alloc, &Core.UtilityBuffer)) != VK_SUCCESS)
        return VkResultToHResult(r);
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if ((r = vkCreateFence(Core.Device, &fence, nullptr, &Core.UtilityFence)) != VK_SUCCESS)
        return VkResultToHResult(r);
    return GPU_S_OK;
}

}  // namespace

// Queues, fences and heaps share ownership of FCore, so the Vulkan device outlives this object
// until the last of them is gone.
TGpuDevice::~TGpuDevice() = default;

// Each step uses what the one before left in the core: instance, adapter, queue families, logical
// device, entry points, queues, utility objects. Any failure returns early with Device still null,
// and the destructor of the core undoes the steps already taken.
HRESULT TGpuDevice::Create(const TGpuDeviceOptions& Options, std::shared_ptr<TGpuDevice>& Device) {
    Device.reset();
    auto core = std::make_shared<TGpuDeviceCore>();
    core->DebugMessage = Options.DebugMessage;
    bool windowSurfaces = false;
    if (const HRESULT hr = createGpuInstance(Options, *core, windowSurfaces); hr != GPU_S_OK) return hr;
    std::vector<VkQueueFamilyProperties> families;
    if (!chooseGpuAdapter(Options, *core) || !chooseGpuQueueFamilies(*core, families)) return GPU_ERROR_UNSUPPORTED;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    bool hasPush = false;
    if (const HRESULT hr = createGpuLogicalDevice(Options, *core, windowSurfaces, families, queueInfos, hasPush);
        hr != GPU_S_OK)
        return hr;
    loadGpuDeviceEntries(*core, hasPush);
    takeGpuQueues(*core, queueInfos);
    if (const HRESULT hr = createGpuUtilityObjects(*core); hr != GPU_S_OK) return hr;

    ReadFeatures(*core);
    Device.reset(new TGpuDevice());
    Device->FCore = core;
    return GPU_S_OK;
}

TGpuDeviceFeatures TGpuDevice::GetFeatures() const { return FCore->Features; }

int32_t TGpuDevice::GetAdapterIndex() const { return FCore->PhysicalIndex; }

TGpuAdapterDesc TGpuDevice::GetAdapterDesc() const {
    TGpuAdapterDesc d;
    d.Description = FCore->Properties.deviceName;
    d.VendorId = FCore->Properties.vendorID;
    d.DeviceId = FCore->Properties.deviceID;
    d.IsSoftware = FCore->Properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Adds up the heaps flagged as device-local. On an adapter that shares memory with the CPU,
    // such a heap can be ordinary system memory.
    for (uint32_t i = 0; i < FCore->MemoryProperties.memoryHeapCount; ++i)
        if (FCore->MemoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            d.DedicatedVideoMemory += FCore->MemoryProperties.memoryHeaps[i].size;
    return d;
}

HRESULT TGpuDevice::GetDeviceRemovedReason() const { return FCore->RemovedReason.load(); }

// Counts the submits made for command queues, including failed ones; those of RunNow are not in
// it.
uint64_t TGpuDevice::QueueSubmissions() const { return FCore->Submissions.load(std::memory_order_relaxed); }

// Test hook (device loss).
void TGpuDevice::SimulateDeviceRemoved(HRESULT Reason) {
    // Takes effect only if no reason is stored yet. From then on queues refuse execution and
    // signals with this reason, while the Vulkan device itself keeps working.
    HRESULT expected = GPU_S_OK;
    FCore->RemovedReason.compare_exchange_strong(expected, Reason);
}

// Holds SubmitLock because Vulkan requires that no other thread uses any queue of the device
// during this wait. Work still held behind a fence has not been submitted and is not waited for.
// An abandoned device is refused, since the wait might never end.
HRESULT TGpuDevice::WaitIdle() {
    if (FCore->Abandoned.load()) return GPU_ERROR_DEVICE_HUNG;
    std::lock_guard<std::recursive_mutex> guard(FCore->SubmitLock);
    return FCore->Check(vkDeviceWaitIdle(FCore->Device));
}

// Gives up on a device that hangs. Afterwards RunNow and WaitIdle return at once, event waits on
// its fences return false, and destructors leave its Vulkan objects alone. The reason is stored
// before the flag, so whoever sees the flag also finds a reason; an earlier reason is kept.
void TGpuDevice::Abandon() {
    HRESULT expected = GPU_S_OK;
    FCore->RemovedReason.compare_exchange_strong(expected, GPU_ERROR_DEVICE_HUNG);
    FCore->Abandoned = true;
    g_anyDeviceAbandoned = true;
}

bool TGpuDevice::Abandoned() const { return FCore->Abandoned.load(); }

bool TGpuDevice::AnyAbandoned() { return g_anyDeviceAbandoned.load(); }

HRESULT TGpuDevice::CreateCommandQueue(const TGpuCommandQueueDesc& Desc, TGpuCommandQueuePtr& Queue) {
    Queue.reset();
    if (Desc.Type != TGpuCommandListType::Direct && Desc.Type != TGpuCommandListType::Compute &&
        Desc.Type != TGpuCommandListType::Copy)
        return GPU_E_NOINTERFACE;
    auto q = std::shared_ptr<TGpuCommandQueue>(new TGpuCommandQueue());
    q->FImpl = std::make_unique<TGpuCommandQueue::TImpl>();
    q->FImpl->Core = FCore;
    q->FImpl->Desc = Desc;
    // Guards the slot counters and the list of queues, which DrainHeldWork walks under the same
    // lock.
    std::lock_guard<std::recursive_mutex> guard(FCore->SubmitLock);
    const uint32_t family = FCore->FamilyOf(Desc.Type);
    auto& slots = FCore->SlotsOfFamily[family];
    size_t& next = FCore->NextSlotOfFamily[family];
    // Hands out the family's slots in turn. With four slots the fifth command queue shares the
    // VkQueue of the first. Types that fell back to the same family also share this counter.
    q->FImpl->Slot = slots[next % slots.size()];
    ++next;
    // A raw pointer, which the queue's destructor takes out again.
    FCore->Queues.push_back(q->FImpl.get());
    Queue = q;
    return GPU_S_OK;
}

// A fence is a timeline semaphore whose counter starts at InitialValue. The second parameter is
// not used.
HRESULT TGpuDevice::CreateFence(uint64_t InitialValue, uint32_t, std::shared_ptr<TGpuFence>& Fence) {
    Fence.reset();
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = InitialValue;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    info.pNext = &type;
    auto f = std::shared_ptr<TGpuFence>(new TGpuFence());
    f->FImpl = std::make_unique<TGpuFence::TImpl>();
    f->FImpl->Core = FCore;
    // Starts equal to the counter, so a wait for a value up to InitialValue is never held.
    f->FImpl->Submitted = InitialValue;
    const VkResult r = vkCreateSemaphore(FCore->Device, &info, nullptr, &f->FImpl->Semaphore);
    if (r != VK_SUCCESS) return FCore->Check(r);
    Fence = f;
    return GPU_S_OK;
}

TGpuDescriptorSlotPages::~TGpuDescriptorSlotPages() {
    // FBytes is non-zero only for mapped pages; a small array belongs to FSmall, which frees it.
    if (FBytes) ::munmap(FSlots, FBytes);
}

// Provides Count zeroed slots, once per object: a second call, a count of zero or a size that
// would overflow returns false. Small arrays come from the C++ heap, larger ones straight from the
// system.
bool TGpuDescriptorSlotPages::Allocate(size_t Count) {
    // Slots in mapped pages are used without running a constructor or destructor, and
    // CopyDescriptorsSimple moves them as bytes; both require a trivial type.
    static_assert(std::is_trivially_copyable_v<TGpuDescriptorSlot> &&
                  std::is_trivially_destructible_v<TGpuDescriptorSlot>);
    // Fresh pages are all zero bits, so the zero value has to mean empty, unknown format and
    // unknown dimension. Renumbering one of these enums would otherwise make new slots look
    // filled.
    static_assert(TGpuDescriptorKind::Empty == TGpuDescriptorKind{} && GPU_FORMAT_UNKNOWN == TGpuFormat{} &&
                  TGpuViewDimension::Unknown == TGpuViewDimension{});
    if (FSlots || Count == 0 || Count > SIZE_MAX / sizeof(TGpuDescriptorSlot)) return false;
    const size_t bytes = Count * sizeof(TGpuDescriptorSlot);
    // The limit is 1 MiB, 1048576 bytes. If a slot had 64 bytes, 16383 slots would come from the
    // C++ heap and 16384 would be mapped.
    if (bytes < (size_t(1) << 20)) {
        try {
            // This form of make_unique value-initialises the array, so both ways start out with
            // the same contents. The exception is caught to report failure as the mapped path
            // does.
            FSmall = std::make_unique<TGpuDescriptorSlot[]>(Count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        FSlots = FSmall.get();
        return true;
    }
    // Anonymous pages read as zero and get physical memory only when first written, so a large
    // heap that is mostly empty costs little.
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    FSlots = static_cast<TGpuDescriptorSlot*>(pages);
    FBytes = bytes;
    return true;
}

HRESULT TGpuDevice::CreateDescriptorHeap(const TGpuDescriptorHeapDesc& Desc, TGpuDescriptorHeapPtr& Heap) {
    Heap.reset();
    if (Desc.NumDescriptors == 0) return GPU_E_INVALIDARG;
    const bool visible = (Desc.Flags & GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0;
    // Render target and depth-stencil views are bound from the CPU side only, so heaps of these
    // types cannot be shader-visible.
    if (visible && (Desc.Type == TGpuDescriptorHeapType::Rtv || Desc.Type == TGpuDescriptorHeapType::Dsv))
        return GPU_E_INVALIDARG;
    auto h = std::shared_ptr<TGpuDescriptorHeap>(new TGpuDescriptorHeap());
    h->FImpl = std::make_unique<TGpuDescriptorHeap::TImpl>();
    h->FImpl->Core = FCore;
    h->FImpl->Desc = Desc;
    if (!h->FImpl->Slots.Allocate(Desc.NumDescriptors)) return GPU_E_OUTOFMEMORY;
    if (visible)
        h->FImpl->GpuBase =
            FCore->NextGpuDescriptorAddress.fetch_add(uint64_t(Desc.NumDescriptors) * sizeof(TGpuDescriptorSlot));
    Heap = h;
    return GPU_S_OK;
}

// The same for all heap types, as they share one slot layout.
uint32_t TGpuDevice::GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType) const {
    return uint32_t(sizeof(TGpuDescriptorSlot));
}

void TGpuDevice::CopyDescriptorsSimple(uint32_t Count, TGpuCpuDescriptorHandle Dst, TGpuCpuDescriptorHandle Src,
                                       TGpuDescriptorHeapType) {
    if (!Dst.ptr || !Src.ptr) return;
    // memmove rather than memcpy, so source and destination may overlap within a heap. Slots are
    // copied whole, including their resource pointer.
    std::memmove(reinterpret_cast<void*>(Dst.ptr), reinterpret_cast<const void*>(Src.ptr),
                 size_t(Count) * sizeof(TGpuDescriptorSlot));
}

namespace {
TGpuDescriptorSlot* SlotAt(TGpuCpuDescriptorHandle H) { return reinterpret_cast<TGpuDescriptorSlot*>(H.ptr); }
}  // namespace

// Writes a description into the slot; no Vulkan view is made here. The slot keeps a plain pointer
// and no ownership, so the resource has to outlive the use of the descriptor. A null resource
// gives a null descriptor, and a null handle is ignored.
void TGpuDevice::CreateShaderResourceView(TGpuResource* Resource, const TGpuShaderResourceViewDesc* Desc,
                                          TGpuCpuDescriptorHandle Dest) {
    TGpuDescriptorSlot* s = SlotAt(Dest);
    if (!s) return;
    *s = TGpuDescriptorSlot{};
    s->Kind = Resource ? TGpuDescriptorKind::Srv : TGpuDescriptorKind::Null;
    s->Resource = Resource;
    if (Desc) {
        s->Format = Desc->Format;
        s->Dimension = Desc->ViewDimension;
        s->Mip = Desc->MostDetailedMip;
        s->MipCount = Desc->MipLevels;
        s->FirstSlice = Desc->FirstArraySlice;
        s->SliceCount = Desc->ArraySize;
        // An acceleration structure is given by its GPU address, not by a resource. The kind is
        // therefore set back to Srv although Resource may be null, and Offset holds the full
        // address instead of a distance into a buffer.
        if (Desc->ViewDimension == TGpuViewDimension::RaytracingAccelerationStructure) {
            s->Kind = TGpuDescriptorKind::Srv;
            s->Offset = Desc->Location;
        }
    } else {
        // Without a description the view is the whole resource: all its mip levels.
        s->MipCount = 0xFFFFFFFFu;
    }
    // Comes last, so a format given in the description wins and only an unknown one is taken from
    // the resource.
    if (Resource && s->Format == GPU_FORMAT_UNKNOWN) s->Format = Resource->GetDesc().Format;
}

void TGpuDevice::CreateUnorderedAccessView(TGpuResource* Resource, const TGpuUnorderedAccessViewDesc* Desc,
                                           TGpuCpuDescriptorHandle Dest) {
    TGpuDescriptorSlot* s = SlotAt(Dest);
    if (!s) return;
    *s = TGpuDescriptorSlot{};
    s->Kind = Resource ? TGpuDescriptorKind::Uav : TGpuDescriptorKind::Null;
    s->Resource = Resource;
    // Without a description the slot keeps its default mip and slices, and the format comes from
    // the resource below.
    if (Desc) {
        s->Format = Desc->Format;
        s->Dimension = Desc->ViewDimension;
        s->Mip = Desc->MipSlice;
        s->FirstSlice = Desc->FirstArraySlice;
        s->SliceCount = Desc->ArraySize;
    }
    if (Resource && s->Format == GPU_FORMAT_UNKNOWN) s->Format = Resource->GetDesc().Format;
}

// Finds the buffer that contains a GPU address. Offset may be null; it is 0 when nothing is found.
// The lock covers only the search, so the caller must make sure the returned buffer stays alive.
TGpuResource* BufferOfAddress(TGpuDeviceCore& Core, uint64_t Address, uint64_t* Offset) {
    if (Offset) *Offset = 0;
    std::lock_guard<std::mutex> guard(Core.AddressLock);
    // upper_bound gives the first buffer that starts beyond Address, so the one before it is the
    // only candidate. With buffers starting at 1000 (size 500) and 5000, address 1200 leads to the
    // first at offset 200. Address 1700 gives offset 700, outside its 500 bytes, and so null.
    auto it = Core.BufferAddresses.upper_bound(Address);
    if (it == Core.BufferAddresses.begin()) return nullptr;
    --it;
    const uint64_t offset = Address - it->first;
    if (offset >= it->second->SizeInBytes()) return nullptr;
    if (Offset) *Offset = offset;
    return it->second;
}

TGpuResource* TGpuDevice::ResourceOfAddress(uint64_t Address, uint64_t* Offset) const {
    return BufferOfAddress(*FCore, Address, Offset);
}

// Unlike the other views this one is given by address. If the description is missing or no buffer
// contains the address, the slot keeps its former contents instead of becoming a null descriptor.
void TGpuDevice::CreateConstantBufferView(const TGpuConstantBufferViewDesc* Desc, TGpuCpuDescriptorHandle Dest) {
    TGpuDescriptorSlot* s = SlotAt(Dest);
    if (!s || !Desc) return;
    uint64_t offset = 0;
    TGpuResource* r = ResourceOfAddress(Desc->BufferLocation, &offset);
    if (!r) return;
    *s = TGpuDescriptorSlot{};
    s->Kind = TGpuDescriptorKind::Cbv;
    s->Resource = r;
    s->Dimension = TGpuViewDimension::Buffer;
    s->Offset = offset;
    // Cut to what the buffer still has after the offset: 256 bytes asked at offset 800 of a
    // 1000-byte buffer give 200. The lookup guarantees offset < size, so the subtraction cannot
    // wrap.
    s->Size = std::min<uint64_t>(Desc->SizeInBytes, r->SizeInBytes() - offset);
}

void TGpuDevice::CreateRenderTargetView(TGpuResource* Resource, const TGpuRenderTargetViewDesc* Desc,
                                        TGpuCpuDescriptorHandle Dest) {
    TGpuDescriptorSlot* s = SlotAt(Dest);
    if (!s) return;
    *s = TGpuDescriptorSlot{};
    s->Kind = Resource ? TGpuDescriptorKind::Rtv : TGpuDescriptorKind::Null;
    s->Resource = Resource;
    // Texture2D is the default, with or without a description; only a description with a known
    // dimension replaces it.
    s->Dimension = TGpuViewDimension::Texture2D;
    if (Desc) {
        s->Format = Desc->Format;
        s->Mip = Desc->MipSlice;
        s->FirstSlice = Desc->FirstArraySlice;
        if (Desc->ViewDimension != TGpuViewDimension::Unknown) s->Dimension = Desc->ViewDimension;
    }
    if (Resource && s->Format == GPU_FORMAT_UNKNOWN) s->Format = Resource->GetDesc().Format;
}

void TGpuDevice::CreateDepthStencilView(TGpuResource* Resource, const TGpuDepthStencilViewDesc* Desc,
                                        TGpuCpuDescriptorHandle Dest) {
    TGpuDescriptorSlot* s = SlotAt(Dest);
    if (!s) return;
    *s = TGpuDescriptorSlot{};
    s->Kind = Resource ? TGpuDescriptorKind::Dsv : TGpuDescriptorKind::Null;
    s->Resource = Resource;
    s->Dimension = TGpuViewDimension::Texture2D;
    if (Desc) {
        s->Format = Desc->Format;
        s->Mip = Desc->MipSlice;
    }
    // A missing or unknown format in the description means the resource's own format.
    if (Resource && s->Format == GPU_FORMAT_UNKNOWN) s->Format = Resource->GetDesc().Format;
}

}  // namespace zelgpu

namespace zelgpu {

bool TGpuDevice::SupportsBlockCompression() const { return FCore->BlockCompression; }

// Lists the sample counts, in rising order, that a 2D target of this format can have on the
// adapter. The list is empty for formats without a Vulkan counterpart, planar and block-compressed
// ones, and those that cannot be used as a target.
std::vector<uint32_t> TGpuDevice::SupportedSampleCounts(TGpuFormat Format) const {
    std::vector<uint32_t> counts;
    const VkFormat format = ToVkFormat(Format);
    if (format == VK_FORMAT_UNDEFINED || IsPlanarFormat(Format) || IsBlockCompressedFormat(Format)) return counts;
    const bool depth = IsDepthFormat(Format);
    // The answer depends on the usage asked for. Colour targets must also be readable by shaders
    // and as a copy source; depth targets are asked about as attachments only.
    const VkImageUsageFlags usage =
        depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
              : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImageFormatProperties props{};
    if (vkGetPhysicalDeviceImageFormatProperties(FCore->Physical, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                 usage, 0, &props) != VK_SUCCESS)
        return counts;
    const VkPhysicalDeviceLimits& l = FCore->Properties.limits;
    // A count must be allowed both for this format and by the adapter's general framebuffer limit.
    const VkSampleCountFlags offered =
        props.sampleCounts & (depth ? l.framebufferDepthSampleCounts : l.framebufferColorSampleCounts);
    // The Vulkan flag of a sample count has the count itself as its value, so n serves as the mask
    // too: an offered value of 13 is 1 + 4 + 8 and gives 1, 4 and 8.
    for (uint32_t n = 1; n <= 64; n *= 2)
        if (offered & n) counts.push_back(n);
    return counts;
}

}  // namespace zelgpu
