// Resources, command allocators and command lists of the GPU layer.
#include "platform/gpu/ZelGpuInternal.h"

#include <algorithm>
#include <cstring>

namespace zelgpu {

// ---------------------------------------------------------------------------
// Formats and states

namespace {
struct TFormatRow {
    TGpuFormat Format;
    VkFormat Vk;
    uint32_t Bytes;
};
constexpr TFormatRow cFormats[] = {
    {GPU_FORMAT_R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {GPU_FORMAT_R32G32B32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT, 12},
    {GPU_FORMAT_R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {GPU_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM, 8},
    {GPU_FORMAT_R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT, 8},
    {GPU_FORMAT_R10G10B10A2_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4},
    {GPU_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 4},
    {GPU_FORMAT_R8G8B8A8_UNORM_SRGB, VK_FORMAT_R8G8B8A8_SRGB, 4},
    {GPU_FORMAT_R16G16_FLOAT, VK_FORMAT_R16G16_SFLOAT, 4},
    {GPU_FORMAT_D32_FLOAT, VK_FORMAT_D32_SFLOAT, 4},
    {GPU_FORMAT_R32_FLOAT, VK_FORMAT_R32_SFLOAT, 4},
    {GPU_FORMAT_R32_UINT, VK_FORMAT_R32_UINT, 4},
    {GPU_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT, 4},
    {GPU_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UNORM, 2},
    {GPU_FORMAT_R16_FLOAT, VK_FORMAT_R16_SFLOAT, 2},
    {GPU_FORMAT_R16_UNORM, VK_FORMAT_R16_UNORM, 2},
    {GPU_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, 1},
    {GPU_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4},
    // Block-compressed: Bytes is the bytes of a 4 x 4 block.
    {GPU_FORMAT_BC1_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {GPU_FORMAT_BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8},
    {GPU_FORMAT_BC2_UNORM, VK_FORMAT_BC2_UNORM_BLOCK, 16},
    {GPU_FORMAT_BC2_UNORM_SRGB, VK_FORMAT_BC2_SRGB_BLOCK, 16},
    {GPU_FORMAT_BC3_UNORM, VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {GPU_FORMAT_BC3_UNORM_SRGB, VK_FORMAT_BC3_SRGB_BLOCK, 16},
    {GPU_FORMAT_BC4_UNORM, VK_FORMAT_BC4_UNORM_BLOCK, 8},
    {GPU_FORMAT_BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK, 8},
    {GPU_FORMAT_BC5_UNORM, VK_FORMAT_BC5_UNORM_BLOCK, 16},
    {GPU_FORMAT_BC5_SNORM, VK_FORMAT_BC5_SNORM_BLOCK, 16},
    {GPU_FORMAT_BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 16},
    {GPU_FORMAT_BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK, 16},
    {GPU_FORMAT_BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK, 16},
    {GPU_FORMAT_BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK, 16},
    {GPU_FORMAT_B8G8R8A8_UNORM_SRGB, VK_FORMAT_B8G8R8A8_SRGB, 4},
    // Planar video formats: one image of the plane format holding the luma
    // rows followed by the interleaved chroma rows, as laid out in memory.
    {GPU_FORMAT_NV12, VK_FORMAT_R8_UNORM, 1},
    {GPU_FORMAT_P010, VK_FORMAT_R16_UNORM, 2},
    {GPU_FORMAT_P016, VK_FORMAT_R16_UNORM, 2},
    {GPU_FORMAT_YUY2, VK_FORMAT_R8G8B8A8_UNORM, 4},
};

// Every barrier and every list boundary orders all work: simple and
// correct; the CPU driver gains nothing from finer stages.
VkImageMemoryBarrier2 FullImageBarrier(VkImage Image, VkImageLayout From, VkImageLayout To,
                                       VkImageSubresourceRange Range) {
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = From;
    b.newLayout = To;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = Image;
    b.subresourceRange = Range;
    return b;
}

VkImageSubresourceRange WholeRange(const TGpuResourceDesc& D) {
    VkImageSubresourceRange r{};
    r.aspectMask = AspectOf(D.Format);
    r.baseMipLevel = 0;
    r.levelCount = D.MipLevels;
    r.baseArrayLayer = 0;
    r.layerCount = D.DepthOrArraySize;
    return r;
}

VkImageSubresourceLayers LayersOf(const TGpuResourceDesc& D, uint32_t Subresource) {
    VkImageSubresourceLayers l{};
    l.aspectMask = AspectOf(D.Format);
    if (l.aspectMask == (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT))
        l.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    const uint32_t mips = std::max<uint32_t>(1, D.MipLevels);
    l.mipLevel = Subresource % mips;
    l.baseArrayLayer = Subresource / mips;
    l.layerCount = 1;
    return l;
}
}  // namespace

VkMemoryBarrier2 WritesBarrier(VkPipelineStageFlags2 DstStage, VkAccessFlags2 DstAccess) {
    VkMemoryBarrier2 m{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    m.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    m.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    m.dstStageMask = DstStage;
    m.dstAccessMask = DstAccess;
    return m;
}

void MemoryBarrier(VkCommandBuffer Cb, VkPipelineStageFlags2 DstStage, VkAccessFlags2 DstAccess) {
    const VkMemoryBarrier2 m = WritesBarrier(DstStage, DstAccess);
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &m;
    vkCmdPipelineBarrier2(Cb, &dep);
}

bool IsPlanarFormat(TGpuFormat Format) {
    return Format == GPU_FORMAT_NV12 || Format == GPU_FORMAT_P010 || Format == GPU_FORMAT_P016;
}

TGpuFormat PlaneFormat(TGpuFormat Format) {
    if (Format == GPU_FORMAT_NV12) return GPU_FORMAT_R8_UNORM;
    if (Format == GPU_FORMAT_P010 || Format == GPU_FORMAT_P016) return GPU_FORMAT_R16_UNORM;
    return Format;
}

bool IsBlockCompressedFormat(TGpuFormat Format) {
    return (Format >= GPU_FORMAT_BC1_UNORM && Format <= GPU_FORMAT_BC5_SNORM) ||
           (Format >= GPU_FORMAT_BC6H_UF16 && Format <= GPU_FORMAT_BC7_UNORM_SRGB);
}

uint32_t GpuFormatBlockBytes(TGpuFormat Format) {
    if (!IsBlockCompressedFormat(Format)) return 0;
    for (const auto& r : cFormats)
        if (r.Format == Format) return r.Bytes;
    return 0;
}

uint32_t GpuFormatBytesPerPixel(TGpuFormat Format) {
    if (IsPlanarFormat(Format) || Format == GPU_FORMAT_YUY2 || IsBlockCompressedFormat(Format)) return 0;
    for (const auto& r : cFormats)
        if (r.Format == Format) return r.Bytes;
    return 0;
}

VkFormat ToVkFormat(TGpuFormat Format) {
    for (const auto& r : cFormats)
        if (r.Format == Format) return r.Vk;
    return VK_FORMAT_UNDEFINED;
}

bool IsDepthFormat(TGpuFormat Format) {
    return Format == GPU_FORMAT_D32_FLOAT || Format == GPU_FORMAT_D24_UNORM_S8_UINT;
}

VkImageAspectFlags AspectOf(TGpuFormat Format) {
    if (Format == GPU_FORMAT_D32_FLOAT) return VK_IMAGE_ASPECT_DEPTH_BIT;
    if (Format == GPU_FORMAT_D24_UNORM_S8_UINT) return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

VkImageLayout LayoutOfState(TGpuResourceStates State) {
    if (State & GPU_RESOURCE_STATE_RENDER_TARGET) return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if (State & GPU_RESOURCE_STATE_UNORDERED_ACCESS) return VK_IMAGE_LAYOUT_GENERAL;
    if (State & GPU_RESOURCE_STATE_DEPTH_WRITE) return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    if (State & (GPU_RESOURCE_STATE_COPY_DEST | GPU_RESOURCE_STATE_RESOLVE_DEST))
        return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    if (State == GPU_RESOURCE_STATE_COPY_SOURCE || State == GPU_RESOURCE_STATE_RESOLVE_SOURCE)
        return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    if (State == GPU_RESOURCE_STATE_DEPTH_READ) return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    if (State && !(State & ~(GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE)))
        return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return VK_IMAGE_LAYOUT_GENERAL;
}

VkImageLayout ImageLayoutOf(const TGpuResource::TImpl& Image, TGpuResourceStates State) {
    if (Image.SwapChainImage && State == GPU_RESOURCE_STATE_PRESENT) return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    return LayoutOfState(State);
}

TGpuResourceDesc TGpuResourceDesc::Buffer(uint64_t Bytes) {
    TGpuResourceDesc d;
    d.Dimension = TGpuResourceDimension::Buffer;
    d.Width = Bytes;
    d.Layout = TGpuTextureLayout::RowMajor;
    return d;
}

TGpuResourceDesc TGpuResourceDesc::Tex2D(TGpuFormat Format, uint64_t Width, uint32_t Height, uint16_t ArraySize,
                                         uint16_t MipLevels, TGpuResourceFlags Flags) {
    TGpuResourceDesc d;
    d.Dimension = TGpuResourceDimension::Texture2D;
    d.Width = Width;
    d.Height = Height;
    d.DepthOrArraySize = ArraySize;
    d.MipLevels = MipLevels;
    d.Format = Format;
    d.Flags = Flags;
    return d;
}

// ---------------------------------------------------------------------------
// Resources

TGpuResource::~TGpuResource() {
    if (!FImpl || FImpl->Core->Abandoned.load()) return;
    VkDevice dev = FImpl->Core->Device;
    if (FImpl->GpuAddress) {
        std::lock_guard<std::mutex> guard(FImpl->Core->AddressLock);
        FImpl->Core->BufferAddresses.erase(FImpl->GpuAddress);
    }
    if (FImpl->Core->Raytracing && FImpl->Buffer) FImpl->Core->DestroyAccelerationStructuresOf(this);
    for (auto& v : FImpl->Views) vkDestroyImageView(dev, v.second, nullptr);
    if (FImpl->Mapped) vkUnmapMemory(dev, FImpl->Memory);
    if (FImpl->Buffer) vkDestroyBuffer(dev, FImpl->Buffer, nullptr);
    if (FImpl->Image && !FImpl->SwapChainImage) vkDestroyImage(dev, FImpl->Image, nullptr);
    if (FImpl->Memory) vkFreeMemory(dev, FImpl->Memory, nullptr);
}

void TGpuResource::ApplyName() {
    if (FImpl->Buffer) FImpl->Core->Name(VK_OBJECT_TYPE_BUFFER, uint64_t(FImpl->Buffer), FName);
    if (FImpl->Image) FImpl->Core->Name(VK_OBJECT_TYPE_IMAGE, uint64_t(FImpl->Image), FName);
}

TGpuResourceDesc TGpuResource::GetDesc() const { return FImpl->Desc; }
TGpuHeapProperties TGpuResource::GetHeapProperties() const { return FImpl->Heap; }
uint64_t TGpuResource::SizeInBytes() const { return FImpl->Size; }
uint64_t TGpuResource::GetGPUVirtualAddress() const { return FImpl->GpuAddress; }
uint32_t TGpuResource::SubresourceCount() const {
    if (FImpl->Desc.Dimension == TGpuResourceDimension::Buffer) return 1;
    return uint32_t(std::max<uint16_t>(1, FImpl->Desc.MipLevels)) * std::max<uint16_t>(1, FImpl->Desc.DepthOrArraySize);
}

HRESULT TGpuResource::Map(uint32_t, const TGpuRange*, void** ppData) {
    if (ppData) *ppData = nullptr;
    if (!FImpl->Mapped) return GPU_E_INVALIDARG;
    if (!FImpl->Coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = FImpl->Memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(FImpl->Core->Device, 1, &range);
    }
    if (ppData) *ppData = FImpl->Mapped;
    return GPU_S_OK;
}

void TGpuResource::Unmap(uint32_t, const TGpuRange*) {
    if (!FImpl->Mapped || FImpl->Coherent) return;
    VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
    range.memory = FImpl->Memory;
    range.size = VK_WHOLE_SIZE;
    vkFlushMappedMemoryRanges(FImpl->Core->Device, 1, &range);
}

VkImageView TGpuResource::TImpl::ViewFor(TGpuFormat Format, uint32_t Mip, uint32_t Slice, uint32_t MipCount,
                                         bool ReadDepth) {
    if (!Image) return VK_NULL_HANDLE;
    if (Format == GPU_FORMAT_UNKNOWN) Format = Desc.Format;
    const uint32_t mips = std::max<uint32_t>(1, Desc.MipLevels);
    if (Mip >= mips) return VK_NULL_HANDLE;
    MipCount = std::clamp<uint32_t>(MipCount, 1, mips - Mip);
    const uint64_t key = (uint64_t(ReadDepth) << 63) | (uint64_t(uint32_t(Format)) << 40) | (uint64_t(MipCount) << 28) |
                         (uint64_t(Mip) << 16) | Slice;
    std::lock_guard<std::mutex> guard(ViewLock);
    auto it = Views.find(key);
    if (it != Views.end()) return it->second;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = Image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = ToVkFormat(Format);
    const VkImageAspectFlags aspect = AspectOf(Format);
    info.subresourceRange = {
        ReadDepth && (aspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : aspect, Mip,
        MipCount, Slice, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(Core->Device, &info, nullptr, &view) != VK_SUCCESS) return VK_NULL_HANDLE;
    Views[key] = view;
    return view;
}

HRESULT TGpuDevice::CreateCommittedResource(const TGpuHeapProperties& Heap, uint32_t, const TGpuResourceDesc& Desc,
                                            TGpuResourceStates InitialState, const TGpuClearValue*,
                                            TGpuResourcePtr& Resource) {
    Resource.reset();
    if (FCore->RemovedReason.load() != GPU_S_OK) return FCore->RemovedReason.load();
    auto res = std::shared_ptr<TGpuResource>(new TGpuResource());
    res->FImpl = std::make_unique<TGpuResource::TImpl>();
    auto& im = *res->FImpl;
    im.Core = FCore;
    im.Desc = Desc;
    im.Heap = Heap;
    im.RecordedState = InitialState;
    VkDevice dev = FCore->Device;
    VkMemoryRequirements req{};
    const bool concurrent = FCore->UsedFamilies.size() > 1;

    if (Desc.Dimension == TGpuResourceDimension::Buffer) {
        if (Desc.Width == 0) return GPU_E_INVALIDARG;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = Desc.Width;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                     VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                     VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
        // With ray tracing any buffer may hold acceleration structures, their
        // inputs or shader tables, all reached by device address.
        if (FCore->Raytracing)
            info.usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                          VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
                          VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
                          VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
        info.sharingMode = concurrent ? VK_SHARING_MODE_CONCURRENT : VK_SHARING_MODE_EXCLUSIVE;
        info.queueFamilyIndexCount = concurrent ? uint32_t(FCore->UsedFamilies.size()) : 0;
        info.pQueueFamilyIndices = FCore->UsedFamilies.data();
        VkResult r = vkCreateBuffer(dev, &info, nullptr, &im.Buffer);
        if (r != VK_SUCCESS) return FCore->Check(r);
        vkGetBufferMemoryRequirements(dev, im.Buffer, &req);
    } else if (Desc.Dimension == TGpuResourceDimension::Texture2D) {
        // Textures live in GPU memory only; CPU sides are buffers.
        if (Heap.Type != TGpuHeapType::Default) return GPU_E_INVALIDARG;
        const VkFormat format = ToVkFormat(Desc.Format);
        if (format == VK_FORMAT_UNDEFINED) return GPU_ERROR_UNSUPPORTED;
        if (IsBlockCompressedFormat(Desc.Format) && !FCore->BlockCompression) return GPU_ERROR_UNSUPPORTED;
        if (Desc.Width == 0 || Desc.Height == 0 || Desc.DepthOrArraySize == 0) return GPU_E_INVALIDARG;
        if (IsPlanarFormat(Desc.Format) || Desc.Format == GPU_FORMAT_YUY2) im.Desc.MipLevels = 1;
        if (im.Desc.MipLevels == 0) {
            uint16_t mips = 1;
            for (uint64_t s = std::max<uint64_t>(Desc.Width, Desc.Height); s > 1; s >>= 1) ++mips;
            im.Desc.MipLevels = mips;
        }
        VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {uint32_t(Desc.Width), Desc.Height, 1};
        if (IsPlanarFormat(Desc.Format)) info.extent.height = Desc.Height + (Desc.Height + 1) / 2;
        // Packed 4:2:2: one texel holds two pixels.
        if (Desc.Format == GPU_FORMAT_YUY2) info.extent.width = uint32_t((Desc.Width + 1) / 2);
        info.mipLevels = im.Desc.MipLevels;
        info.arrayLayers = Desc.DepthOrArraySize;
        info.samples = VkSampleCountFlagBits(std::max<uint32_t>(1, Desc.SampleDesc.Count));
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        if (!(Desc.Flags & GPU_RESOURCE_FLAG_DENY_SHADER_RESOURCE)) info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        if (Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        if (Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)
            info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        if (Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
        info.sharingMode = concurrent ? VK_SHARING_MODE_CONCURRENT : VK_SHARING_MODE_EXCLUSIVE;
        info.queueFamilyIndexCount = concurrent ? uint32_t(FCore->UsedFamilies.size()) : 0;
        info.pQueueFamilyIndices = FCore->UsedFamilies.data();
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImageFormatProperties props;
        if (vkGetPhysicalDeviceImageFormatProperties(FCore->Physical, format, info.imageType, info.tiling, info.usage,
                                                     0, &props) != VK_SUCCESS)
            return GPU_ERROR_UNSUPPORTED;
        VkResult r = vkCreateImage(dev, &info, nullptr, &im.Image);
        if (r != VK_SUCCESS) return FCore->Check(r);
        vkGetImageMemoryRequirements(dev, im.Image, &req);
    } else {
        return GPU_ERROR_UNSUPPORTED;
    }

    VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, fallback = 0;
    if (Heap.Type == TGpuHeapType::Upload) {
        wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        fallback = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    } else if (Heap.Type == TGpuHeapType::Readback) {
        wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        fallback = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    const int32_t type = FCore->FindMemoryType(req.memoryTypeBits, wanted, fallback);
    if (type < 0) return GPU_E_OUTOFMEMORY;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = uint32_t(type);
    VkMemoryAllocateFlagsInfo addressable{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    addressable.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    if (FCore->Raytracing && im.Buffer) alloc.pNext = &addressable;
    VkResult r = vkAllocateMemory(dev, &alloc, nullptr, &im.Memory);
    if (r != VK_SUCCESS) return FCore->Check(r);
    im.Size = Desc.Dimension == TGpuResourceDimension::Buffer ? Desc.Width : req.size;
    const VkMemoryPropertyFlags got = FCore->MemoryProperties.memoryTypes[type].propertyFlags;
    im.Coherent = (got & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    if (im.Buffer) {
        r = vkBindBufferMemory(dev, im.Buffer, im.Memory, 0);
        if (r == VK_SUCCESS && Heap.Type != TGpuHeapType::Default && (got & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT))
            r = vkMapMemory(dev, im.Memory, 0, VK_WHOLE_SIZE, 0, &im.Mapped);
    } else {
        r = vkBindImageMemory(dev, im.Image, im.Memory, 0);
        if (r == VK_SUCCESS) {
            // The image leaves its undefined layout for the one of its
            // initial state before anybody records on it.
            const VkImageLayout to = LayoutOfState(InitialState);
            VkImage image = im.Image;
            const VkImageSubresourceRange range = WholeRange(im.Desc);
            // A colour render target starts cleared to zero, as a committed
            // resource of the design does: its memory may still hold the
            // picture of an image freed before (a video texture waiting for
            // its first frame would show it).
            const bool clear = (Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && !IsPlanarFormat(Desc.Format) &&
                               Desc.Format != GPU_FORMAT_YUY2 && !IsBlockCompressedFormat(Desc.Format);
            const HRESULT hr = FCore->RunNow([&](VkCommandBuffer cb) {
                auto barrier = [&](VkImageLayout From, VkImageLayout To) {
                    VkImageMemoryBarrier2 b = FullImageBarrier(image, From, To, range);
                    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
                    dep.imageMemoryBarrierCount = 1;
                    dep.pImageMemoryBarriers = &b;
                    vkCmdPipelineBarrier2(cb, &dep);
                };
                if (!clear) {
                    barrier(VK_IMAGE_LAYOUT_UNDEFINED, to);
                    return;
                }
                barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                const VkClearColorValue zero{};
                vkCmdClearColorImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
                barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, to);
            });
            if (GpuFailed(hr)) return hr;
        }
    }
    if (r != VK_SUCCESS) return FCore->Check(r);
    if (im.Buffer) {
        // Spaced by at least 64 KiB, so an address never reaches a neighbour.
        const uint64_t span = (Desc.Width + 0xFFFFu) & ~uint64_t(0xFFFFu);
        im.GpuAddress = FCore->NextBufferAddress.fetch_add(span + 0x10000u);
        // With ray tracing it is the buffer's device address (shaders, shader
        // tables and instances of top-level structures read through it).
        if (FCore->Raytracing) {
            VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
            info.buffer = im.Buffer;
            im.GpuAddress = vkGetBufferDeviceAddress(dev, &info);
        }
        std::lock_guard<std::mutex> guard(FCore->AddressLock);
        FCore->BufferAddresses[im.GpuAddress] = res.get();
    }
    Resource = res;
    return GPU_S_OK;
}

void TGpuDevice::GetCopyableFootprints(const TGpuResourceDesc& Desc, uint32_t FirstSubresource,
                                       uint32_t NumSubresources, uint64_t BaseOffset,
                                       TGpuPlacedSubresourceFootprint* Layouts, uint32_t* NumRows,
                                       uint64_t* RowSizeInBytes, uint64_t* TotalBytes) const {
    uint64_t offset = BaseOffset, total = 0;
    const uint32_t mips = std::max<uint32_t>(1, Desc.MipLevels);
    const bool planar = IsPlanarFormat(Desc.Format);
    const TGpuFormat plane = PlaneFormat(Desc.Format);
    const uint32_t bpp =
        std::max<uint32_t>(1, GpuFormatBytesPerPixel(plane == GPU_FORMAT_YUY2 ? GPU_FORMAT_R8G8B8A8_UNORM : plane));
    const uint32_t blockBytes = GpuFormatBlockBytes(Desc.Format);
    for (uint32_t i = 0; i < NumSubresources; ++i) {
        const uint32_t sub = FirstSubresource + i;
        TGpuPlacedSubresourceFootprint fp;
        uint32_t rows = 1;
        uint64_t rowBytes = Desc.Width;
        if (Desc.Dimension == TGpuResourceDimension::Buffer) {
            fp.Footprint = {GPU_FORMAT_UNKNOWN, uint32_t(Desc.Width), 1, 1, uint32_t(Desc.Width)};
        } else {
            const uint32_t mip = planar ? 0 : sub % mips;
            uint32_t w = std::max<uint32_t>(1, uint32_t(Desc.Width >> mip));
            uint32_t h = std::max<uint32_t>(1, Desc.Height >> mip);
            if (planar && sub == 1) {
                // The chroma plane: half the rows, two values a pair of pixels.
                w = (w + 1) / 2 * 2;
                h = (h + 1) / 2;
            }
            if (Desc.Format == GPU_FORMAT_YUY2) w = (w + 1) / 2;
            rowBytes = uint64_t(w) * bpp;
            rows = h;
            if (blockBytes) {
                // Whole 4 x 4 blocks: a row of blocks per row.
                w = (w + 3) / 4 * 4;
                h = (h + 3) / 4 * 4;
                rowBytes = uint64_t(w / 4) * blockBytes;
                rows = h / 4;
            }
            const uint32_t pitch = uint32_t((rowBytes + GPU_TEXTURE_DATA_PITCH_ALIGNMENT - 1) /
                                            GPU_TEXTURE_DATA_PITCH_ALIGNMENT * GPU_TEXTURE_DATA_PITCH_ALIGNMENT);
            offset = (offset + GPU_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) / GPU_TEXTURE_DATA_PLACEMENT_ALIGNMENT *
                     GPU_TEXTURE_DATA_PLACEMENT_ALIGNMENT;
            fp.Footprint = {plane == GPU_FORMAT_YUY2 ? GPU_FORMAT_R8G8B8A8_UNORM : plane, w, h, 1, pitch};
        }
        fp.Offset = offset;
        if (Layouts) Layouts[i] = fp;
        if (NumRows) NumRows[i] = rows;
        if (RowSizeInBytes) RowSizeInBytes[i] = rowBytes;
        const uint64_t bytes = uint64_t(fp.Footprint.RowPitch) * (rows - 1) + rowBytes;
        total = offset + bytes - BaseOffset;
        offset += bytes;
    }
    if (TotalBytes) *TotalBytes = total;
}

// ---------------------------------------------------------------------------
// Allocators

TGpuCommandAllocator::~TGpuCommandAllocator() {
    if (!FImpl || FImpl->Core->Abandoned.load()) return;
    VkDevice dev = FImpl->Core->Device;
    for (VkDescriptorPool p : FImpl->DescriptorPools) vkDestroyDescriptorPool(dev, p, nullptr);
    for (const auto& c : FImpl->UniformChunks) {
        vkDestroyBuffer(dev, c.Buffer, nullptr);
        vkFreeMemory(dev, c.Memory, nullptr);
    }
    if (FImpl->Pool) vkDestroyCommandPool(dev, FImpl->Pool, nullptr);
}

VkDescriptorSet TGpuCommandAllocator::TImpl::AllocateSet(VkDescriptorSetLayout Layout) {
    for (;;) {
        bool fresh = false;
        if (DescriptorPoolUsed == DescriptorPools.size()) {
            // Room for a few sets of the largest layouts (unbounded ranges
            // hold at most GPU_MAX_UNBOUNDED_DESCRIPTORS).
            const VkDescriptorPoolSize sizes[] = {
                {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096},  {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 2048},
                {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 512},
                {VK_DESCRIPTOR_TYPE_SAMPLER, 1024},        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 128}};
            VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            info.maxSets = 128;
            info.poolSizeCount = Core->Raytracing ? 6 : 5;
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(Core->Device, &info, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
            DescriptorPools.push_back(pool);
            fresh = true;
        }
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = DescriptorPools[DescriptorPoolUsed];
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &Layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult r = vkAllocateDescriptorSets(Core->Device, &alloc, &set);
        if (r == VK_SUCCESS) return set;
        // A set that does not fit an empty pool never will.
        if (fresh || (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)) return VK_NULL_HANDLE;
        ++DescriptorPoolUsed;  // full: the next pool
    }
}

bool TGpuCommandAllocator::TImpl::AllocateUniform(VkDeviceSize Bytes, VkBuffer& Buffer, VkDeviceSize& Offset,
                                                  uint8_t*& Data) {
    constexpr VkDeviceSize cChunkBytes = 64 * 1024;
    if (Bytes == 0 || Bytes > cChunkBytes) return false;
    const VkDeviceSize align = std::max<VkDeviceSize>(16, Core->Properties.limits.minUniformBufferOffsetAlignment);
    for (;;) {
        if (UniformChunk == UniformChunks.size()) {
            TUniformChunk c;
            VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
            info.size = cChunkBytes;
            info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
            if (vkCreateBuffer(Core->Device, &info, nullptr, &c.Buffer) != VK_SUCCESS) return false;
            VkMemoryRequirements req;
            vkGetBufferMemoryRequirements(Core->Device, c.Buffer, &req);
            const int32_t type = Core->FindMemoryType(
                req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
            VkMemoryAllocateInfo mem{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            mem.allocationSize = req.size;
            mem.memoryTypeIndex = uint32_t(type);
            void* mapped = nullptr;
            if (type < 0 || vkAllocateMemory(Core->Device, &mem, nullptr, &c.Memory) != VK_SUCCESS ||
                vkBindBufferMemory(Core->Device, c.Buffer, c.Memory, 0) != VK_SUCCESS ||
                vkMapMemory(Core->Device, c.Memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
                vkDestroyBuffer(Core->Device, c.Buffer, nullptr);
                if (c.Memory) vkFreeMemory(Core->Device, c.Memory, nullptr);
                return false;
            }
            c.Mapped = static_cast<uint8_t*>(mapped);
            UniformChunks.push_back(c);
            UniformUsed = 0;
        }
        const VkDeviceSize at = (UniformUsed + align - 1) / align * align;
        if (at + Bytes <= cChunkBytes) {
            Buffer = UniformChunks[UniformChunk].Buffer;
            Offset = at;
            Data = UniformChunks[UniformChunk].Mapped + at;
            UniformUsed = at + Bytes;
            return true;
        }
        ++UniformChunk;  // full: the next chunk
        UniformUsed = 0;
    }
}

void TGpuCommandAllocator::ApplyName() { FImpl->Core->Name(VK_OBJECT_TYPE_COMMAND_POOL, uint64_t(FImpl->Pool), FName); }

TGpuCommandListType TGpuCommandAllocator::GetType() const { return FImpl->Type; }

HRESULT TGpuCommandAllocator::Reset() {
    // The lists of an abandoned device may still run.
    if (FImpl->Core->Abandoned.load()) return GPU_ERROR_DEVICE_HUNG;
    const VkResult r = vkResetCommandPool(FImpl->Core->Device, FImpl->Pool, 0);
    FImpl->Used = 0;
    for (VkDescriptorPool p : FImpl->DescriptorPools) vkResetDescriptorPool(FImpl->Core->Device, p, 0);
    FImpl->DescriptorPoolUsed = 0;
    FImpl->UniformChunk = 0;
    FImpl->UniformUsed = 0;
    return FImpl->Core->Check(r);
}

HRESULT TGpuDevice::CreateCommandAllocator(TGpuCommandListType Type, TGpuCommandAllocatorPtr& Allocator) {
    Allocator.reset();
    if (Type != TGpuCommandListType::Direct && Type != TGpuCommandListType::Compute &&
        Type != TGpuCommandListType::Copy)
        return GPU_E_NOINTERFACE;
    auto a = std::shared_ptr<TGpuCommandAllocator>(new TGpuCommandAllocator());
    a->FImpl = std::make_unique<TGpuCommandAllocator::TImpl>();
    a->FImpl->Core = FCore;
    a->FImpl->Type = Type;
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.queueFamilyIndex = FCore->FamilyOf(Type);
    const VkResult r = vkCreateCommandPool(FCore->Device, &info, nullptr, &a->FImpl->Pool);
    if (r != VK_SUCCESS) return FCore->Check(r);
    Allocator = a;
    return GPU_S_OK;
}

// ---------------------------------------------------------------------------
// Command lists

TGpuGraphicsCommandList::~TGpuGraphicsCommandList() = default;

void TGpuGraphicsCommandList::ApplyName() {
    FImpl->Core->Name(VK_OBJECT_TYPE_COMMAND_BUFFER, uint64_t(FImpl->Buffer), FName);
}

TGpuCommandListType TGpuGraphicsCommandList::GetType() const { return FImpl->Type; }

HRESULT TGpuDevice::CreateCommandList(uint32_t, TGpuCommandListType Type, TGpuCommandAllocator* Allocator,
                                      TGpuPipelineState* InitialState, TGpuGraphicsCommandListPtr& List) {
    List.reset();
    if (Type != TGpuCommandListType::Direct && Type != TGpuCommandListType::Compute &&
        Type != TGpuCommandListType::Copy)
        return GPU_E_NOINTERFACE;
    if (!Allocator || Allocator->GetType() != Type) return GPU_E_INVALIDARG;
    auto l = std::shared_ptr<TGpuGraphicsCommandList>(new TGpuGraphicsCommandList());
    l->FImpl = std::make_unique<TGpuGraphicsCommandList::TImpl>();
    l->FImpl->Core = FCore;
    l->FImpl->Type = Type;
    const HRESULT hr = l->Reset(Allocator, InitialState);
    if (GpuFailed(hr)) return hr;
    List = l;
    return GPU_S_OK;
}

HRESULT TGpuGraphicsCommandList::Reset(TGpuCommandAllocator* Allocator, TGpuPipelineState*) {
    if (FImpl->Recording) return GPU_E_FAIL;
    if (!Allocator || Allocator->GetType() != FImpl->Type) return GPU_E_INVALIDARG;
    auto& a = *Allocator->FImpl;
    FImpl->Allocator = &a;
    if (a.Used == a.Buffers.size()) {
        VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        info.commandPool = a.Pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        VkCommandBuffer cb = VK_NULL_HANDLE;
        const VkResult r = vkAllocateCommandBuffers(FImpl->Core->Device, &info, &cb);
        if (r != VK_SUCCESS) return FImpl->Core->Check(r);
        a.Buffers.push_back(cb);
    }
    FImpl->Buffer = a.Buffers[a.Used++];
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult r = vkBeginCommandBuffer(FImpl->Buffer, &begin);
    if (r != VK_SUCCESS) return FImpl->Core->Check(r);
    if (!FName.empty()) ApplyName();
    // Lists of one queue run one after the other, as the design expects.
    MemoryBarrier(FImpl->Buffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    FImpl->Recording = true;
    FImpl->Work = 0;
    FImpl->FirstLayouts = false;
    FImpl->Viewports.clear();
    FImpl->Heaps.clear();
    FImpl->ResetDrawState();
    return GPU_S_OK;
}

uint32_t TGpuGraphicsCommandList::RecordedWork() const { return FImpl->Work; }

bool TGpuGraphicsCommandList::TookFirstLayouts() const { return FImpl->FirstLayouts; }

HRESULT TGpuGraphicsCommandList::Close() {
    if (!FImpl->Recording) return GPU_E_FAIL;
    FImpl->CloseRendering();
    // What the list wrote is visible to the CPU once its fence is reached.
    MemoryBarrier(FImpl->Buffer, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
    FImpl->Recording = false;
    return FImpl->Core->Check(vkEndCommandBuffer(FImpl->Buffer));
}

void TGpuGraphicsCommandList::ClearState(TGpuPipelineState*) {
    FImpl->CloseRendering();
    FImpl->Viewports.clear();
    FImpl->Heaps.clear();
    FImpl->ResetDrawState();
}

void TGpuGraphicsCommandList::ResourceBarrier(uint32_t Count, const TGpuResourceTransitionBarrier* Barriers) {
    ++FImpl->Work;
    if (!FImpl->Recording) return;
    FImpl->CloseRendering();
    std::vector<VkImageMemoryBarrier2> images;
    bool buffers = false;
    for (uint32_t i = 0; i < Count; ++i) {
        const auto& b = Barriers[i];
        if (!b.pResource) continue;
        auto& im = *b.pResource->FImpl;
        im.RecordedState = b.StateAfter;
        if (!im.Image) {
            buffers = true;
            continue;
        }
        VkImageSubresourceRange range = WholeRange(im.Desc);
        if (b.Subresource != GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
            const VkImageSubresourceLayers l = LayersOf(im.Desc, b.Subresource);
            range.baseMipLevel = l.mipLevel;
            range.levelCount = 1;
            range.baseArrayLayer = l.baseArrayLayer;
            range.layerCount = 1;
        }
        const bool first = im.LayoutUndefined.exchange(false);
        if (first) FImpl->FirstLayouts = true;
        const VkImageLayout before = first ? VK_IMAGE_LAYOUT_UNDEFINED : ImageLayoutOf(im, b.StateBefore);
        images.push_back(FullImageBarrier(im.Image, before, ImageLayoutOf(im, b.StateAfter), range));
    }
    if (images.empty() && !buffers) return;
    const VkMemoryBarrier2 m =
        WritesBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = buffers ? 1 : 0;
    dep.pMemoryBarriers = &m;
    dep.imageMemoryBarrierCount = uint32_t(images.size());
    dep.pImageMemoryBarriers = images.data();
    vkCmdPipelineBarrier2(FImpl->Buffer, &dep);
}

void TGpuGraphicsCommandList::CopyBufferRegion(TGpuResource* Dst, uint64_t DstOffset, TGpuResource* Src,
                                               uint64_t SrcOffset, uint64_t NumBytes) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    if (!FImpl->Recording || !Dst || !Src || !Dst->FImpl->Buffer || !Src->FImpl->Buffer || NumBytes == 0) return;
    VkBufferCopy region{SrcOffset, DstOffset, NumBytes};
    vkCmdCopyBuffer(FImpl->Buffer, Src->FImpl->Buffer, Dst->FImpl->Buffer, 1, &region);
}

void TGpuGraphicsCommandList::CopyResource(TGpuResource* Dst, TGpuResource* Src) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    if (!FImpl->Recording || !Dst || !Src) return;
    if (Dst->FImpl->Buffer && Src->FImpl->Buffer) {
        CopyBufferRegion(Dst, 0, Src, 0, std::min(Dst->FImpl->Size, Src->FImpl->Size));
        return;
    }
    if (!Dst->FImpl->Image || !Src->FImpl->Image) return;
    const auto& d = Dst->FImpl->Desc;
    std::vector<VkImageCopy> regions;
    for (uint32_t s = 0; s < Dst->SubresourceCount(); ++s) {
        VkImageCopy c{};
        c.srcSubresource = LayersOf(Src->FImpl->Desc, s);
        c.dstSubresource = LayersOf(d, s);
        c.extent = {std::max<uint32_t>(1, uint32_t(d.Width >> c.dstSubresource.mipLevel)),
                    std::max<uint32_t>(1, d.Height >> c.dstSubresource.mipLevel), 1};
        regions.push_back(c);
    }
    vkCmdCopyImage(FImpl->Buffer, Src->FImpl->Image, LayoutOfState(Src->FImpl->RecordedState), Dst->FImpl->Image,
                   LayoutOfState(Dst->FImpl->RecordedState), uint32_t(regions.size()), regions.data());
}

namespace {

// A block-compressed footprint covers whole blocks; the image region ends at
// the mip level's edge (the only place a copy may end inside a block).
void ClampBlockExtent(const TGpuResourceDesc& Image, VkBufferImageCopy& C) {
    if (!IsBlockCompressedFormat(Image.Format)) return;
    const uint32_t w = std::max<uint32_t>(1, uint32_t(Image.Width >> C.imageSubresource.mipLevel));
    const uint32_t h = std::max<uint32_t>(1, Image.Height >> C.imageSubresource.mipLevel);
    C.imageExtent.width = std::min<uint32_t>(C.imageExtent.width, w - std::min<uint32_t>(w, C.imageOffset.x));
    C.imageExtent.height = std::min<uint32_t>(C.imageExtent.height, h - std::min<uint32_t>(h, C.imageOffset.y));
}

}  // namespace

void TGpuGraphicsCommandList::CopyTextureRegion(const TGpuTextureCopyLocation* Dst, uint32_t DstX, uint32_t DstY,
                                                uint32_t DstZ, const TGpuTextureCopyLocation* Src,
                                                const TGpuBox* SrcBox) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    if (!FImpl->Recording || !Dst || !Src || !Dst->pResource || !Src->pResource) return;
    auto& dst = *Dst->pResource->FImpl;
    auto& src = *Src->pResource->FImpl;
    auto bufferCopy = [&](const TGpuPlacedSubresourceFootprint& fp, const TGpuResourceDesc& imageDesc, uint32_t sub) {
        VkBufferImageCopy c{};
        c.bufferOffset = fp.Offset;
        const uint32_t blockBytes = GpuFormatBlockBytes(fp.Footprint.Format);
        const uint32_t bpp = std::max<uint32_t>(1, GpuFormatBytesPerPixel(fp.Footprint.Format));
        // Block-compressed rows are given in texels: four per block.
        c.bufferRowLength = blockBytes ? fp.Footprint.RowPitch / blockBytes * 4 : fp.Footprint.RowPitch / bpp;
        c.bufferImageHeight = fp.Footprint.Height;
        c.imageSubresource = LayersOf(imageDesc, sub);
        if (IsPlanarFormat(imageDesc.Format)) {
            c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            if (sub == 1) c.imageOffset.y = int32_t(imageDesc.Height);
        }
        return c;
    };
    if (Dst->Type == TGpuTextureCopyType::SubresourceIndex && Src->Type == TGpuTextureCopyType::PlacedFootprint &&
        dst.Image && src.Buffer) {
        VkBufferImageCopy c = bufferCopy(Src->PlacedFootprint, dst.Desc, Dst->SubresourceIndex);
        c.imageOffset = {int32_t(DstX), c.imageOffset.y + int32_t(DstY), int32_t(DstZ)};
        c.imageExtent = {Src->PlacedFootprint.Footprint.Width, Src->PlacedFootprint.Footprint.Height, 1};
        if (SrcBox) {
            const TGpuSubresourceFootprint& f = Src->PlacedFootprint.Footprint;
            const uint32_t blockBytes = GpuFormatBlockBytes(f.Format);
            if (blockBytes)
                c.bufferOffset += uint64_t(SrcBox->top / 4) * f.RowPitch + uint64_t(SrcBox->left / 4) * blockBytes;
            else
                c.bufferOffset += uint64_t(SrcBox->top) * f.RowPitch +
                                  uint64_t(SrcBox->left) * std::max<uint32_t>(1, GpuFormatBytesPerPixel(f.Format));
            c.imageExtent = {SrcBox->right - SrcBox->left, SrcBox->bottom - SrcBox->top, 1};
        }
        ClampBlockExtent(dst.Desc, c);
        vkCmdCopyBufferToImage(FImpl->Buffer, src.Buffer, dst.Image, LayoutOfState(dst.RecordedState), 1, &c);
    } else if (Dst->Type == TGpuTextureCopyType::PlacedFootprint &&
               Src->Type == TGpuTextureCopyType::SubresourceIndex && dst.Buffer && src.Image) {
        VkBufferImageCopy c = bufferCopy(Dst->PlacedFootprint, src.Desc, Src->SubresourceIndex);
        const TGpuSubresourceFootprint& f = Dst->PlacedFootprint.Footprint;
        const uint32_t blockBytes = GpuFormatBlockBytes(f.Format);
        if (blockBytes)
            c.bufferOffset += uint64_t(DstY / 4) * f.RowPitch + uint64_t(DstX / 4) * blockBytes;
        else
            c.bufferOffset +=
                uint64_t(DstY) * f.RowPitch + uint64_t(DstX) * std::max<uint32_t>(1, GpuFormatBytesPerPixel(f.Format));
        c.imageExtent = {f.Width, f.Height, 1};
        if (SrcBox) {
            c.imageOffset = {int32_t(SrcBox->left), c.imageOffset.y + int32_t(SrcBox->top), 0};
            c.imageExtent = {SrcBox->right - SrcBox->left, SrcBox->bottom - SrcBox->top, 1};
        }
        ClampBlockExtent(src.Desc, c);
        vkCmdCopyImageToBuffer(FImpl->Buffer, src.Image, LayoutOfState(src.RecordedState), dst.Buffer, 1, &c);
    } else if (Dst->Type == TGpuTextureCopyType::SubresourceIndex &&
               Src->Type == TGpuTextureCopyType::SubresourceIndex && dst.Image && src.Image) {
        VkImageCopy c{};
        c.srcSubresource = LayersOf(src.Desc, Src->SubresourceIndex);
        c.dstSubresource = LayersOf(dst.Desc, Dst->SubresourceIndex);
        c.dstOffset = {int32_t(DstX), int32_t(DstY), int32_t(DstZ)};
        c.extent = {std::max<uint32_t>(1, uint32_t(src.Desc.Width >> c.srcSubresource.mipLevel)),
                    std::max<uint32_t>(1, src.Desc.Height >> c.srcSubresource.mipLevel), 1};
        if (SrcBox) {
            c.srcOffset = {int32_t(SrcBox->left), int32_t(SrcBox->top), 0};
            c.extent = {SrcBox->right - SrcBox->left, SrcBox->bottom - SrcBox->top, 1};
        }
        vkCmdCopyImage(FImpl->Buffer, src.Image, LayoutOfState(src.RecordedState), dst.Image,
                       LayoutOfState(dst.RecordedState), 1, &c);
    }
}

namespace {
void RenderClear(VkCommandBuffer Cb, VkImageView View, bool Depth, bool Stencil, const VkClearValue& Value,
                 VkRect2D Area) {
    VkRenderingAttachmentInfo att{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    att.imageView = View;
    att.imageLayout =
        Depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.clearValue = Value;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = Area;
    info.layerCount = 1;
    if (Depth) {
        info.pDepthAttachment = &att;
        if (Stencil) info.pStencilAttachment = &att;
    } else {
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &att;
    }
    vkCmdBeginRendering(Cb, &info);
    vkCmdEndRendering(Cb);
    MemoryBarrier(Cb, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

std::vector<VkRect2D> AreasOf(const TGpuResourceDesc& D, uint32_t Mip, uint32_t NumRects, const TGpuRect* Rects) {
    const uint32_t w = std::max<uint32_t>(1, uint32_t(D.Width >> Mip)), h = std::max<uint32_t>(1, D.Height >> Mip);
    std::vector<VkRect2D> areas;
    if (NumRects == 0 || !Rects) {
        areas.push_back({{0, 0}, {w, h}});
        return areas;
    }
    for (uint32_t i = 0; i < NumRects; ++i) {
        const int32_t l = std::clamp<int32_t>(Rects[i].left, 0, int32_t(w));
        const int32_t t = std::clamp<int32_t>(Rects[i].top, 0, int32_t(h));
        const int32_t r = std::clamp<int32_t>(Rects[i].right, l, int32_t(w));
        const int32_t b = std::clamp<int32_t>(Rects[i].bottom, t, int32_t(h));
        if (r > l && b > t) areas.push_back({{l, t}, {uint32_t(r - l), uint32_t(b - t)}});
    }
    return areas;
}
// A clear of a whole subresource of an attachment-layout image as a transfer
// clear, with the layout changed around it; false when it cannot be one (a
// part of the image, a view in another format, no transfer usage). The CPU
// driver does a transfer clear on its queue thread, while a clear through a
// rendering pass wakes each of its rasteriser threads several times; the
// pixels are the same.
bool TransferClear(VkCommandBuffer Cb, const TGpuResource::TImpl& Im, TGpuFormat ViewFormat, uint32_t Mip,
                   uint32_t Slice, bool Depth, const VkClearValue& Value, const std::vector<VkRect2D>& Areas) {
    if (ViewFormat == GPU_FORMAT_UNKNOWN) ViewFormat = Im.Desc.Format;
    if (!Im.Image || !Im.TransferDst || ViewFormat != Im.Desc.Format || Areas.size() != 1) return false;
    if (Im.Desc.Dimension != TGpuResourceDimension::Texture2D || IsPlanarFormat(Im.Desc.Format)) return false;
    const uint32_t w = std::max<uint32_t>(1, uint32_t(Im.Desc.Width >> Mip));
    const uint32_t h = std::max<uint32_t>(1, Im.Desc.Height >> Mip);
    const VkRect2D& a = Areas[0];
    if (a.offset.x != 0 || a.offset.y != 0 || a.extent.width != w || a.extent.height != h) return false;
    if (Depth && Im.Desc.Format != GPU_FORMAT_D32_FLOAT) return false;
    VkImageSubresourceRange range{};
    range.aspectMask = Depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    range.baseMipLevel = Mip;
    range.levelCount = 1;
    range.baseArrayLayer = Slice;
    range.layerCount = 1;
    const VkImageLayout attachment =
        Depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkImageMemoryBarrier2 b = FullImageBarrier(Im.Image, attachment, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range);
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(Cb, &dep);
    if (Depth)
        vkCmdClearDepthStencilImage(Cb, Im.Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &Value.depthStencil, 1, &range);
    else
        vkCmdClearColorImage(Cb, Im.Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &Value.color, 1, &range);
    b = FullImageBarrier(Im.Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, attachment, range);
    vkCmdPipelineBarrier2(Cb, &dep);
    return true;
}
}  // namespace

void TGpuGraphicsCommandList::ClearRenderTargetView(TGpuCpuDescriptorHandle View, const float Color[4],
                                                    uint32_t NumRects, const TGpuRect* Rects) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(View.ptr);
    if (!FImpl->Recording || !slot || slot->Kind != TGpuDescriptorKind::Rtv || !slot->Resource || !Color) return;
    auto& im = *slot->Resource->FImpl;
    const VkImageView view = im.ViewFor(slot->Format, slot->Mip, slot->FirstSlice);
    if (!view) return;
    VkClearValue v{};
    std::memcpy(v.color.float32, Color, sizeof(float) * 4);
    const std::vector<VkRect2D> areas = AreasOf(im.Desc, slot->Mip, NumRects, Rects);
    if (TransferClear(FImpl->Buffer, im, slot->Format, slot->Mip, slot->FirstSlice, false, v, areas)) return;
    for (const VkRect2D& a : areas) RenderClear(FImpl->Buffer, view, false, false, v, a);
}

void TGpuGraphicsCommandList::ClearDepthStencilView(TGpuCpuDescriptorHandle View, uint32_t ClearFlags, float Depth,
                                                    uint8_t Stencil, uint32_t NumRects, const TGpuRect* Rects) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(View.ptr);
    if (!FImpl->Recording || !slot || slot->Kind != TGpuDescriptorKind::Dsv || !slot->Resource || !ClearFlags) return;
    auto& im = *slot->Resource->FImpl;
    const VkImageView view = im.ViewFor(slot->Format, slot->Mip, 0);
    if (!view) return;
    VkClearValue v{};
    v.depthStencil = {Depth, Stencil};
    const bool stencil = im.Desc.Format == GPU_FORMAT_D24_UNORM_S8_UINT;
    const std::vector<VkRect2D> areas = AreasOf(im.Desc, slot->Mip, NumRects, Rects);
    if (!stencil && TransferClear(FImpl->Buffer, im, slot->Format, slot->Mip, 0, true, v, areas)) return;
    for (const VkRect2D& a : areas) RenderClear(FImpl->Buffer, view, true, stencil, v, a);
}

void TGpuGraphicsCommandList::RSSetViewports(uint32_t Count, const TGpuViewport* Viewports) {
    FImpl->Viewports.assign(Viewports, Viewports + (Viewports ? Count : 0));
}

void TGpuGraphicsCommandList::SetDescriptorHeaps(uint32_t Count, TGpuDescriptorHeap* const* Heaps) {
    FImpl->Heaps.assign(Heaps, Heaps + (Heaps ? Count : 0));
    FImpl->Graphics.Dirty = true;
    FImpl->Compute.Dirty = true;
}

}  // namespace zelgpu
