// Swap chains: the back buffers of an X server window, wrapped as the
// layer's resources, and their presentation.

#include "platform/gpu/ZelGpuInternal.h"

// The XCB types first: the Vulkan XCB header uses them.
#include <xcb/xcb.h>
// (kept apart so the include order stays)
#include <vulkan/vulkan_xcb.h>

#include <algorithm>

namespace zelgpu {

namespace {

// How long acquiring the next back buffer may take before the swap chain
// reports the device as hung.
constexpr uint64_t kAcquireTimeoutNs = 5'000'000'000ull;

// The Vulkan swap chain and its surface; the back buffers hold it too, so
// it goes when the swap chain object and every buffer are gone.
struct TSwapChainHandle {
    // Held so that the device and the instance still exist when the destructor below uses them.
    std::shared_ptr<TGpuDeviceCore> Core;
    VkSurfaceKHR Surface = VK_NULL_HANDLE;
    VkSwapchainKHR SwapChain = VK_NULL_HANDLE;
    VkFence AcquireFence = VK_NULL_HANDLE;
    // A semaphore may be signalled again only once the present that waited on it is through, and
    // getting the same image back from the acquire shows that. So the semaphore is picked by
    // buffer index and not by frame number.
    std::vector<VkSemaphore> PresentReady;  // one per back buffer

    // Runs when the last of the swap chain object and its back buffers lets go, on whichever
    // thread that happens. The members may be null or incomplete, because a creation that fails
    // halfway ends here too.
    ~TSwapChainHandle() {
        // Of an abandoned device nothing is waited for or destroyed.
        if (Core->Abandoned.load()) return;
        VkDevice dev = Core->Device;
        {
            // vkDeviceWaitIdle needs every queue of the device to itself, so no thread may submit
            // while it runs. The idle wait makes sure that no submitted batch still uses the
            // images or semaphores destroyed next.
            std::lock_guard<std::recursive_mutex> guard(Core->SubmitLock);
            vkDeviceWaitIdle(dev);
        }
        for (VkSemaphore s : PresentReady) vkDestroySemaphore(dev, s, nullptr);
        if (AcquireFence) vkDestroyFence(dev, AcquireFence, nullptr);
        // The swap chain goes before its surface, as Vulkan demands; the images go with it and are
        // not destroyed one by one.
        if (SwapChain) vkDestroySwapchainKHR(dev, SwapChain, nullptr);
        if (Surface) vkDestroySurfaceKHR(Core->Instance, Surface, nullptr);
    }
};

}  // namespace

struct TGpuSwapChain::TImpl {
    std::shared_ptr<TSwapChainHandle> Handle;
    // Not owned: Present reads the slot through this pointer, so the queue object has to outlive
    // the last Present.
    TGpuCommandQueue::TImpl* Queue = nullptr;
    std::shared_ptr<TGpuDevice> Device;  // keeps the queue's device alive
    // What was really created, not what was asked for: size and buffer count are overwritten after
    // creation.
    TGpuSwapChainDesc Desc;
    std::vector<TGpuResourcePtr> Buffers;
    // Indexes Buffers and Handle->PresentReady alike; changes only when an acquire succeeds.
    uint32_t Current = 0;
    // Result of the latest Acquire. While it is a failure no buffer is ready to be shown, and
    // Present tries to acquire instead of presenting.
    HRESULT AcquireResult = GPU_S_OK;
    bool Opaque = false;
    bool TransferDst = false;
    VkPresentModeKHR PresentMode = VK_PRESENT_MODE_FIFO_KHR;

    // Gets the next back buffer and blocks the CPU until the presentation engine has let go of it.
    // Since the fence is waited for here, rendering into the buffer needs no semaphore from the
    // acquire. Every way out stores its result in AcquireResult, which the next Present reads.
    HRESULT Acquire() {
        TGpuDeviceCore& core = *Handle->Core;
        uint32_t index = 0;
        // The time limit applies here and again to the fence wait below, so one call can block for
        // up to 5 s + 5 s = 10 s.
        VkResult r = vkAcquireNextImageKHR(core.Device, Handle->SwapChain, kAcquireTimeoutNs, VK_NULL_HANDLE,
                                           Handle->AcquireFence, &index);
        if (r == VK_TIMEOUT || r == VK_NOT_READY) return AcquireResult = GPU_ERROR_WAIT_TIMEOUT;
        // A suboptimal result still hands over an image, so it counts as success; treating it as
        // an error would leave that image acquired but never presented.
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return AcquireResult = core.Check(r);
        r = vkWaitForFences(core.Device, 1, &Handle->AcquireFence, VK_TRUE, kAcquireTimeoutNs);
        vkResetFences(core.Device, 1, &Handle->AcquireFence);
        if (r != VK_SUCCESS) return AcquireResult = r == VK_TIMEOUT ? GPU_ERROR_DEVICE_HUNG : core.Check(r);
        // Set only after the fence has signalled, so the index never names a buffer that is still
        // being read for display.
        Current = index;
        return AcquireResult = GPU_S_OK;
    }
};

// Defaulted here and not in the class, because deleting FImpl needs the complete TImpl.
TGpuSwapChain::~TGpuSwapChain() = default;
TGpuSwapChainDesc TGpuSwapChain::GetDesc() const { return FImpl->Desc; }
uint32_t TGpuSwapChain::GetCurrentBackBufferIndex() const { return FImpl->Current; }
bool TGpuSwapChain::PresentsOpaque() const { return FImpl->Opaque; }
bool TGpuSwapChain::BuffersTakeCopies() const { return FImpl->TransferDst; }
// Answers from the mode chosen at creation, not from Desc.VerticalSync: with v-sync off on a
// surface that offers neither mailbox nor immediate, FIFO stays and this returns true.
bool TGpuSwapChain::WaitsForVerticalBlank() const {
    return FImpl->PresentMode == VK_PRESENT_MODE_FIFO_KHR || FImpl->PresentMode == VK_PRESENT_MODE_FIFO_RELAXED_KHR;
}
const char* TGpuSwapChain::PresentModeName() const {
    switch (FImpl->PresentMode) {
        case VK_PRESENT_MODE_MAILBOX_KHR:
            return "MAILBOX";
        case VK_PRESENT_MODE_IMMEDIATE_KHR:
            return "IMMEDIATE";
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
            return "FIFO_RELAXED";
        default:
            return "FIFO";
    }
}

// Valid indices are 0 to GetDesc().BufferCount - 1, and that count can exceed the one requested.
// On a bad index Buffer comes back empty. A buffer that the caller keeps also keeps the Vulkan
// swap chain and its surface alive.
HRESULT TGpuSwapChain::GetBuffer(uint32_t Index, TGpuResourcePtr& Buffer) {
    Buffer.reset();
    if (Index >= FImpl->Buffers.size()) return GPU_E_INVALIDARG;
    Buffer = FImpl->Buffers[Index];
    return GPU_S_OK;
}

// Shows the current buffer and then acquires the next one, so the current index may differ after
// each call and has to be read again. Both arguments are ignored: pacing follows from the present
// mode fixed at creation.
HRESULT TGpuSwapChain::Present(uint32_t SyncInterval, uint32_t Flags) {
    (void)SyncInterval;
    (void)Flags;
    // The last acquire failed: there is no buffer to show; try again.
    if (GpuFailed(FImpl->AcquireResult)) {
        const HRESULT r = FImpl->Acquire();
        // Even a successful retry reports failure, since this call showed nothing. The stored
        // result is good by then, so the next Present goes the normal way with the newly acquired
        // buffer.
        return GpuFailed(r) ? r : GPU_E_FAIL;
    }
    TGpuDeviceCore& core = *FImpl->Handle->Core;
    // The present would wait for the queue's work, which never ends.
    if (core.Abandoned.load()) return GPU_ERROR_DEVICE_HUNG;
    // A copy, because Acquire at the end replaces Current.
    const uint32_t index = FImpl->Current;
    VkSemaphore ready = FImpl->Handle->PresentReady[index];
    {
        // Vulkan allows one thread at a time on a queue, and the empty batch and the present have
        // to follow each other. The guard ends before Acquire, so other threads can submit while
        // this one waits for a buffer.
        std::lock_guard<std::recursive_mutex> guard(core.SubmitLock);
        // Has to come before the empty batch: the semaphore covers only what reached the queue
        // ahead of it.
        core.DrainHeldWork();
        VkQueue queue = core.Slots[FImpl->Queue->Slot].Queue;
        // An empty batch whose signal follows everything submitted before.
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &ready;
        VkResult r = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
        if (r != VK_SUCCESS) return core.Check(r);
        VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &ready;
        present.swapchainCount = 1;
        present.pSwapchains = &FImpl->Handle->SwapChain;
        present.pImageIndices = &index;
        r = vkQueuePresentKHR(queue, &present);
        // Suboptimal means that the image was shown although the surface no longer matches
        // exactly, so the call carries on.
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
            // The window changed under the swap chain: the renderer makes a
            // new one; the buffer stays current.
            if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_ERROR_SURFACE_LOST_KHR) return GPU_ERROR_SWAPCHAIN_OUT_OF_DATE;
            return core.Check(r);
        }
    }
    // A failure returned from here concerns the next buffer; the present itself was already
    // queued.
    return FImpl->Acquire();
}

bool TGpuDevice::SupportsPresentation() const { return FCore->Presentation; }

// Checks the queue and the surface, settles size, buffer count, usage, alpha and present mode from
// what the surface offers, creates the chain, wraps each image as a resource and acquires the
// first buffer. SwapChain is set only at the very end and stays empty on every failure.
HRESULT TGpuDevice::CreateSwapChainForXcbWindow(TGpuCommandQueue* Queue, const TGpuXcbWindow& Window,
                                                const TGpuSwapChainDesc& Desc, TGpuSwapChainPtr& SwapChain) {
    SwapChain.reset();
    if (!Queue || !Window.Connection || !Window.Window) return GPU_E_INVALIDARG;
    // The queue must belong to this very device and be a direct one, because Present submits and
    // presents on it.
    if (Queue->FImpl->Core != FCore || Queue->FImpl->Desc.Type != TGpuCommandListType::Direct) return GPU_E_INVALIDARG;
    if (!FCore->Presentation) return GPU_ERROR_UNSUPPORTED;
    const VkFormat format = ToVkFormat(Desc.Format);
    if (format == VK_FORMAT_UNDEFINED) return GPU_ERROR_UNSUPPORTED;

    // Each Vulkan object is stored in the handle as soon as it exists, so any early return below
    // frees what was made so far through the destructor.
    auto handle = std::make_shared<TSwapChainHandle>();
    handle->Core = FCore;
    // An extension function is looked up at run time; null means that the instance does not
    // provide it.
    auto createSurface =
        reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(vkGetInstanceProcAddr(FCore->Instance, "vkCreateXcbSurfaceKHR"));
    if (!createSurface) return GPU_ERROR_UNSUPPORTED;
    VkXcbSurfaceCreateInfoKHR sci{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    sci.connection = static_cast<xcb_connection_t*>(Window.Connection);
    sci.window = Window.Window;
    VkResult r = createSurface(FCore->Instance, &sci, nullptr, &handle->Surface);
    if (r != VK_SUCCESS) return VkResultToHResult(r);

    const uint32_t family = FCore->Slots[Queue->FImpl->Slot].Family;
    VkBool32 canPresent = VK_FALSE;
    // Presentation support depends on the queue family together with the surface, so it can only
    // be asked once the surface exists.
    vkGetPhysicalDeviceSurfaceSupportKHR(FCore->Physical, family, handle->Surface, &canPresent);
    if (!canPresent) return GPU_ERROR_UNSUPPORTED;
    uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(FCore->Physical, handle->Surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(FCore->Physical, handle->Surface, &n, formats.data());
    auto found = std::find_if(formats.begin(), formats.end(), [format](const VkSurfaceFormatKHR& f) {
        return f.format == format && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    // The exact format is required; no similar one is put in its place, so the caller has to try
    // another format itself.
    if (found == formats.end()) return GPU_ERROR_UNSUPPORTED;
    VkSurfaceCapabilitiesKHR caps;
    r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(FCore->Physical, handle->Surface, &caps);
    if (r != VK_SUCCESS) return VkResultToHResult(r);

    VkExtent2D extent = caps.currentExtent;
    // This special width means that the surface takes its size from the swap chain. Only then does
    // Desc count: a requested width of 0 becomes 1, and 5000 with limits of 1 to 4096 becomes
    // 4096. Otherwise the window's own size wins over Desc.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(Desc.Width ? Desc.Width : 1u, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(Desc.Height ? Desc.Height : 1u, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    if (extent.width == 0 || extent.height == 0) return GPU_ERROR_SWAPCHAIN_OUT_OF_DATE;  // minimised window
    // Requesting 2 with a minimum of 3 gives 3; requesting 8 with a maximum of 4 gives 4. A
    // maximum of 0 means no upper limit and must not be used as one, or the count would drop to 0.
    uint32_t count = std::max(Desc.BufferCount, caps.minImageCount);
    if (caps.maxImageCount) count = std::min(count, caps.maxImageCount);
    // Asking for a usage that the surface lacks is invalid, so the copy usages are dropped when
    // missing. Only the colour attachment is indispensable.
    const VkImageUsageFlags usage =
        (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT) &
        caps.supportedUsageFlags;
    if (!(usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) return GPU_ERROR_UNSUPPORTED;

    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = handle->Surface;
    ci.minImageCount = count;
    ci.imageFormat = format;
    ci.imageColorSpace = found->colorSpace;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = usage;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    // Without opaque support the lowest supported bit is taken, since exactly one may be set: x &
    // -x turns binary 1100 into 0100. PresentsOpaque then returns false.
    ci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                            : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    // FIFO waits for the vertical blank and every driver has it; without
    // v-sync mailbox (no tearing) comes first, then immediate.
    ci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!Desc.VerticalSync) {
        uint32_t modeCount = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(FCore->Physical, handle->Surface, &modeCount, nullptr);
        std::vector<VkPresentModeKHR> modes(modeCount);
        if (modeCount)
            vkGetPhysicalDeviceSurfacePresentModesKHR(FCore->Physical, handle->Surface, &modeCount, modes.data());
        // The second call may write fewer modes than the first one counted; the rest of the vector
        // would be zeros, and zero is itself a valid mode (immediate).
        modes.resize(modeCount);
        for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
            if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) {
                ci.presentMode = wanted;
                break;
            }
    }
    ci.clipped = VK_TRUE;
    if ((r = vkCreateSwapchainKHR(FCore->Device, &ci, nullptr, &handle->SwapChain)) != VK_SUCCESS)
        return VkResultToHResult(r);
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if ((r = vkCreateFence(FCore->Device, &fci, nullptr, &handle->AcquireFence)) != VK_SUCCESS)
        return VkResultToHResult(r);

    // The driver may create more images than the minimum asked for, so the real number is read
    // back and sizes everything below.
    vkGetSwapchainImagesKHR(FCore->Device, handle->SwapChain, &n, nullptr);
    std::vector<VkImage> images(n);
    vkGetSwapchainImagesKHR(FCore->Device, handle->SwapChain, &n, images.data());

    auto chain = std::shared_ptr<TGpuSwapChain>(new TGpuSwapChain());
    chain->FImpl = std::make_unique<TGpuSwapChain::TImpl>();
    auto& impl = *chain->FImpl;
    impl.Handle = handle;
    impl.Queue = Queue->FImpl.get();
    impl.Device = shared_from_this();
    impl.Desc = Desc;
    impl.Desc.Width = extent.width;
    impl.Desc.Height = extent.height;
    impl.Desc.BufferCount = n;
    impl.Opaque = ci.compositeAlpha == VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    impl.TransferDst = (usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
    impl.PresentMode = ci.presentMode;
    for (uint32_t i = 0; i < n; ++i) {
        VkSemaphoreCreateInfo sem{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore s = VK_NULL_HANDLE;
        if ((r = vkCreateSemaphore(FCore->Device, &sem, nullptr, &s)) != VK_SUCCESS) return VkResultToHResult(r);
        // Stored at once, so that a failure in a later round still destroys it. Its position
        // matches the buffer pushed in the same round.
        handle->PresentReady.push_back(s);

        auto buffer = std::shared_ptr<TGpuResource>(new TGpuResource());
        buffer->FImpl = std::make_unique<TGpuResource::TImpl>();
        auto& b = *buffer->FImpl;
        b.Core = FCore;
        b.Desc = TGpuResourceDesc::Tex2D(Desc.Format, extent.width, extent.height, 1, 1,
                                         GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        b.Heap.Type = TGpuHeapType::Default;
        b.Image = images[i];
        // The image belongs to the swap chain, so the resource holds the handle and can outlive
        // the TGpuSwapChain object.
        b.Owner = handle;
        b.SwapChainImage = true;
        b.TransferDst = (usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
        // A new swap chain image has no defined layout or contents until its first transition.
        b.LayoutUndefined = true;
        b.RecordedState = GPU_RESOURCE_STATE_PRESENT;
        impl.Buffers.push_back(buffer);
    }
    // The first buffer is acquired here, so the current index is valid as soon as the caller gets
    // the chain.
    const HRESULT acquired = impl.Acquire();
    if (GpuFailed(acquired)) return acquired;
    SwapChain = chain;
    return GPU_S_OK;
}

}  // namespace zelgpu
