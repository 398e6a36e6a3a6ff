#pragma once
// Inside of the GPU layer: the Vulkan objects behind the layer's classes.
// Only the layer's own .cpp files include this.

#include "platform/gpu/ZelGpu.h"

#include <vulkan/vulkan.h>

// Vulkan structures are written as {sType} with the rest zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelgpu {

HRESULT VkResultToHResult(VkResult R);
VkFormat ToVkFormat(TGpuFormat Format);
bool IsDepthFormat(TGpuFormat Format);
VkPrimitiveTopology TopologyOf(TGpuPrimitiveTopology T);
VkImageAspectFlags AspectOf(TGpuFormat Format);
VkImageLayout LayoutOfState(TGpuResourceStates State);
// The layout of that state for this image (back buffers present from their own layout).
VkImageLayout ImageLayoutOf(const TGpuResource::TImpl& Image, TGpuResourceStates State);
// The live buffer behind a GPU address and the offset into it; null when none.
TGpuResource* BufferOfAddress(TGpuDeviceCore& Core, uint64_t Address, uint64_t* Offset);
// A barrier from every earlier write to the later stages and accesses given;
// MemoryBarrier records it alone into Cb.
VkMemoryBarrier2 WritesBarrier(VkPipelineStageFlags2 DstStage, VkAccessFlags2 DstAccess);
void MemoryBarrier(VkCommandBuffer Cb, VkPipelineStageFlags2 DstStage, VkAccessFlags2 DstAccess);

// One Vulkan queue; every submission goes through the device's submit lock.
struct TGpuQueueSlot {
    VkQueue Queue = VK_NULL_HANDLE;
    uint32_t Family = 0;
};

struct TGpuDeviceCore {
    ~TGpuDeviceCore();

    VkInstance Instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT Messenger = VK_NULL_HANDLE;
    VkPhysicalDevice Physical = VK_NULL_HANDLE;
    int32_t PhysicalIndex = -1;
    VkDevice Device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties MemoryProperties{};
    VkPhysicalDeviceProperties Properties{};
    PFN_vkSetDebugUtilsObjectNameEXT SetObjectName = nullptr;
    // Set when the device has push descriptors (root signatures need them).
    PFN_vkCmdPushDescriptorSetKHR PushDescriptorSet = nullptr;
    uint32_t MaxPushDescriptors = 0;
    TGpuDeviceFeatures Features;
    // Ray tracing (acceleration structures and ray-tracing pipelines, with
    // buffer device addresses: a buffer's GPU address is then its device
    // address). The entry points are loaded only when it is on.
    bool Raytracing = false;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR RaytracingProperties{};
    PFN_vkCreateAccelerationStructureKHR CreateAccelerationStructure = nullptr;
    PFN_vkDestroyAccelerationStructureKHR DestroyAccelerationStructure = nullptr;
    PFN_vkGetAccelerationStructureBuildSizesKHR GetAccelerationStructureBuildSizes = nullptr;
    PFN_vkGetAccelerationStructureDeviceAddressKHR GetAccelerationStructureDeviceAddress = nullptr;
    PFN_vkCmdBuildAccelerationStructuresKHR CmdBuildAccelerationStructures = nullptr;
    PFN_vkCreateRayTracingPipelinesKHR CreateRayTracingPipelines = nullptr;
    PFN_vkGetRayTracingShaderGroupHandlesKHR GetRayTracingShaderGroupHandles = nullptr;
    PFN_vkCmdTraceRaysKHR CmdTraceRays = nullptr;
    // The acceleration structures made on buffers, by their GPU address
    // (guarded by AddressLock; destroyed with their buffer).
    struct TAccelerationStructure {
        VkAccelerationStructureKHR Handle = VK_NULL_HANDLE;
        VkAccelerationStructureTypeKHR Type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        uint64_t Size = 0;
        TGpuResource* Buffer = nullptr;
    };
    std::map<uint64_t, TAccelerationStructure> AccelerationStructures;
    VkAccelerationStructureKHR AccelerationStructureAt(uint64_t Address) const;
    void DestroyAccelerationStructuresOf(TGpuResource* Buffer);
    // Swap chains on X server windows can be made.
    bool Presentation = false;
    // Null image descriptors (views of nothing read as zero).
    bool NullDescriptors = false;
    // Anisotropic filtering of samplers, and sampling of block-compressed
    // (BC1 to BC7) images.
    bool SamplerAnisotropy = false;
    bool FillModeNonSolid = false;
    bool BlockCompression = false;
    // Sampler features: mirror-once addressing, minimum and maximum
    // reductions, border colours of any value (and how many such samplers
    // the device allows).
    bool MirrorClampToEdge = false;
    bool SamplerFilterMinmax = false;
    bool CustomBorderColors = false;
    uint32_t MaxCustomBorderColorSamplers = 0;
    // Pixel shaders may write unordered-access views.
    bool FragmentStores = false;
    // Blending is switched on and off per draw (dynamic colour-blend
    // enables): the draws that leave it out need no pipeline of their own.
    bool DynamicBlendEnable = false;
    PFN_vkCmdSetColorBlendEnableEXT CmdSetColorBlendEnable = nullptr;
    // The samplers of CreateSampler by the bytes of their description, in
    // the order they were made.
    mutable std::mutex SamplerLock;
    std::map<std::string, VkSampler> SamplersByDesc;
    std::vector<std::pair<TGpuSamplerDesc, VkSampler>> SamplerList;
    uint32_t CustomBorderSamplers = 0;
    // The sampler of a description (made on first use); null when none can be made.
    VkSampler SamplerOf(const TGpuSamplerDesc& Desc);
    TGpuDebugMessageCallback DebugMessage;

    uint32_t FamilyGraphics = 0, FamilyCompute = 0, FamilyTransfer = 0;
    // The valid bits of each queue family's timestamps (0: it writes none)
    // and the nanoseconds of one tick.
    std::vector<uint32_t> TimestampValidBits;
    float TimestampPeriod = 0;
    std::vector<uint32_t> UsedFamilies;
    std::vector<TGpuQueueSlot> Slots;
    std::map<uint32_t, std::vector<size_t>> SlotsOfFamily;
    std::map<uint32_t, size_t> NextSlotOfFamily;

    // Guards every queue submission, the queues' held work and the
    // utility command buffer.
    // Recursive: ExecuteCommandLists and Signal hold it and call DrainHeldWork, which takes it
    // again.
    std::recursive_mutex SubmitLock;
    std::vector<TGpuCommandQueue::TImpl*> Queues;
    std::atomic<HRESULT> RemovedReason{GPU_S_OK};
    std::atomic<uint64_t> Submissions{0};
    // Set once its work would not finish: nothing waits for the queues any
    // more, and the device is not destroyed (that waits for them).
    std::atomic<bool> Abandoned{false};

    VkCommandPool UtilityPool = VK_NULL_HANDLE;
    VkCommandBuffer UtilityBuffer = VK_NULL_HANDLE;
    VkFence UtilityFence = VK_NULL_HANDLE;

    std::atomic<uint64_t> NextGpuDescriptorAddress{uint64_t(1) << 40};
    // GPU addresses of buffers: start address -> resource.
    std::atomic<uint64_t> NextBufferAddress{uint64_t(1) << 32};
    // Guards the buffer address map.
    mutable std::mutex AddressLock;
    std::map<uint64_t, TGpuResource*> BufferAddresses;

    uint32_t FamilyOf(TGpuCommandListType Type) const;
    void Name(VkObjectType Type, uint64_t Handle, const std::string& Name);
    int32_t FindMemoryType(uint32_t TypeBits, VkMemoryPropertyFlags Wanted, VkMemoryPropertyFlags Fallback) const;
    // Notes a lost device from a Vulkan result and answers the result code.
    HRESULT Check(VkResult R);
    // Runs Record on the utility buffer and waits (bounded) for it.
    HRESULT RunNow(const std::function<void(VkCommandBuffer)>& Record);
    // Submits held work of every queue whose waits are now satisfied.
    void DrainHeldWork();
};

struct TGpuFence::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    VkSemaphore Semaphore = VK_NULL_HANDLE;
    std::atomic<uint64_t> Submitted{0};
};

struct TGpuResource::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuResourceDesc Desc;
    TGpuHeapProperties Heap;
    VkBuffer Buffer = VK_NULL_HANDLE;
    VkImage Image = VK_NULL_HANDLE;
    VkDeviceMemory Memory = VK_NULL_HANDLE;
    VkDeviceSize Size = 0;
    uint64_t GpuAddress = 0;
    bool Coherent = true;
    void* Mapped = nullptr;
    // The state of the last barrier recorded (copies use its layout).
    std::atomic<TGpuResourceStates> RecordedState{GPU_RESOURCE_STATE_COMMON};
    // Back buffers of a swap chain: the image belongs to the swap chain
    // (kept alive by Owner); the present state is the present layout, and
    // the first barrier starts from the undefined layout.
    std::shared_ptr<void> Owner;
    bool SwapChainImage = false;
    // The image can be a transfer destination (a swap chain's may not).
    bool TransferDst = true;
    std::atomic<bool> LayoutUndefined{false};
    // Guards the image's views.
    std::mutex ViewLock;
    std::map<uint64_t, VkImageView> Views;
    // ReadDepth: a view of the depth aspect alone (what shaders read of a
    // depth-stencil image).
    VkImageView ViewFor(TGpuFormat Format, uint32_t Mip, uint32_t Slice, uint32_t MipCount = 1, bool ReadDepth = false);
};

struct TGpuCommandAllocator::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuCommandListType Type = TGpuCommandListType::Direct;
    VkCommandPool Pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> Buffers;
    size_t Used = 0;
    // Descriptor sets of compute dispatches recorded into the allocator's
    // lists; freed with the allocator's reset.
    std::vector<VkDescriptorPool> DescriptorPools;
    size_t DescriptorPoolUsed = 0;
    VkDescriptorSet AllocateSet(VkDescriptorSetLayout Layout);
    // Root constants that do not fit the push constants: uniform-buffer
    // windows written at record time, reused after the allocator's reset.
    struct TUniformChunk {
        VkBuffer Buffer = VK_NULL_HANDLE;
        VkDeviceMemory Memory = VK_NULL_HANDLE;
        uint8_t* Mapped = nullptr;
    };
    std::vector<TUniformChunk> UniformChunks;
    size_t UniformChunk = 0;
    VkDeviceSize UniformUsed = 0;
    bool AllocateUniform(VkDeviceSize Bytes, VkBuffer& Buffer, VkDeviceSize& Offset, uint8_t*& Data);
};

struct TGpuRootSignature::TImpl {
    enum class TBindingKind { SampledImage, StorageImage, UniformBuffer, StorageBuffer, Sampler };
    struct TRange {
        TBindingKind Kind = TBindingKind::SampledImage;
        uint32_t Set = 0;            // the register space
        uint32_t Binding = 0;        // of the range's first register
        uint32_t Count = 0;          // one array element per register
        uint32_t OffsetInTable = 0;  // descriptors from the table's start
        // Registers after the first that also have a binding of their own
        // (one descriptor, the array's element written twice): a shader may
        // declare a range of read-write textures as one array or its
        // registers one by one. Other ranges keep their one binding (their
        // elements written twice made the driver fail in multisampled draws).
        uint32_t Aliases = 0;
    };
    struct TParam {
        TGpuRootParameterType Type = TGpuRootParameterType::DescriptorTable;
        uint32_t PushOffset = 0, PushSize = 0;  // root constants (offset into the list's constants)
        uint32_t Set = 0, Binding = 0;          // root views; root constants held in a uniform buffer
        std::vector<TRange> Ranges;             // tables
    };
    std::shared_ptr<TGpuDeviceCore> Core;
    // One descriptor-set layout per register space in use (set n = space n);
    // graphics push set 0 when Pushed, else both bind sets allocated per draw.
    VkDescriptorSetLayout SetLayouts[GPU_MAX_REGISTER_SPACES] = {};
    VkPipelineLayout Layout = VK_NULL_HANDLE;
    // Compute passes bind ordinary descriptor sets of the same bindings
    // (push descriptors do not reach compute shaders on every driver).
    VkDescriptorSetLayout SetLayoutsCompute[GPU_MAX_REGISTER_SPACES] = {};
    VkPipelineLayout LayoutCompute = VK_NULL_HANDLE;
    uint32_t SetCount = 0;  // sets of the pipeline layouts
    bool SetHasBindings[GPU_MAX_REGISTER_SPACES] = {};
    bool Pushed = false;
    std::vector<VkSampler> Samplers;
    std::vector<std::pair<uint32_t, uint32_t>> StaticSamplerBindings;  // set and binding of each of Samplers
    std::vector<TParam> Params;
    uint32_t ConstantBytes = 0;  // every root constant
    uint32_t PushBytes = 0;      // those pushed (all, or none when they are in uniform buffers)
    bool ConstantsInBuffer = false;
    uint32_t DescriptorCount = 0;  // descriptors a draw writes at most
    bool HasBindings = false;
    // The bindings of each set's layout, by binding number.
    std::map<uint32_t, VkDescriptorSetLayoutBinding> Bindings[GPU_MAX_REGISTER_SPACES];
};

struct TGpuPipelineState::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    VkPipeline Pipeline = VK_NULL_HANDLE;
    VkPipelineLayout Layout = VK_NULL_HANDLE;
    bool Compute = false;
    uint32_t NumRenderTargets = 0;
    bool HasDepth = false;
    // It blends by the list's blend factor (dynamic blend constants).
    bool UsesBlendFactor = false;
    // A pipeline whose depth test is on takes the test and the writes as
    // dynamic state: each draw records them, left out where the list's draw
    // hints allow (the test only where it cannot reject).
    bool DynamicDepth = false, DepthWrite = false, DepthAlways = false;
    // A pipeline that blends on a device with per-draw blend enables takes
    // them as dynamic state; by target bit: blending on, a blend that gives
    // the source itself when the source's alpha is 1, and one that does when
    // the list's blend factor is (1, 1, 1, 1).
    bool DynamicBlend = false;
    uint32_t BlendEnables = 0, ReplacesWhenOpaque = 0, ReplacesAtFactorOne = 0;
};

struct TGpuGraphicsCommandList::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuCommandListType Type = TGpuCommandListType::Direct;
    VkCommandBuffer Buffer = VK_NULL_HANDLE;
    bool Recording = false;
    // Work commands recorded since the reset, and whether one of them took
    // an image out of its undefined first layout.
    uint32_t Work = 0;
    bool FirstLayouts = false;
    std::vector<TGpuViewport> Viewports;
    std::vector<TGpuDescriptorHeap*> Heaps;
    TGpuCommandAllocator::TImpl* Allocator = nullptr;

    // What the next draw or dispatch binds (one set for graphics, one for
    // compute, as root signatures of the two are set apart).
    struct TRootState {
        TGpuRootSignature* Root = nullptr;
        uint8_t Constants[GPU_MAX_ROOT_CONSTANT_BYTES] = {};
        std::map<uint32_t, uint64_t> Tables;  // parameter -> GPU descriptor handle
        std::map<uint32_t, uint64_t> Views;   // parameter -> buffer address
        bool Dirty = true;                    // tables or views changed since the last draw
        bool ConstantsDirty = true;           // root constants changed since the last draw
        // What the pushed set holds by binding and array element: a push
        // writes only what differs (push descriptors are updated
        // incrementally until a pipeline of another layout disturbs them).
        struct TPushed {
            uint32_t Binding = 0, Element = 0;
            VkDescriptorType Type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
            uint64_t Object = 0;  // image view, buffer or sampler
            uint64_t Offset = 0, Range = 0;
            VkImageLayout Layout = VK_IMAGE_LAYOUT_UNDEFINED;
        };
        std::vector<TPushed> PushedSet;
    };
    TRootState Graphics, Compute;
    TGpuPipelineState* Pipeline = nullptr;
    TGpuStateObject* RaytracingPipeline = nullptr;
    VkPipeline BoundPipeline = VK_NULL_HANDLE;
    VkPipelineLayout BoundLayout = VK_NULL_HANDLE;
    TGpuPrimitiveTopology Topology = TGpuPrimitiveTopology::TriangleList;
    std::vector<TGpuVertexBufferView> VertexBuffers;
    bool VertexBuffersDirty = true;
    TGpuIndexBufferView IndexBuffer;
    std::vector<TGpuDescriptorSlot> RenderTargets;
    TGpuDescriptorSlot DepthStencil;
    std::vector<TGpuRect> Scissors;
    bool RenderingOpen = false;
    // Dynamic state as last recorded on the buffer (every graphics pipeline
    // takes viewport, scissor and topology as dynamic state, so they hold
    // across pipelines); a draw records only what differs.
    bool ViewportRecorded = false, ScissorRecorded = false, TopologyRecorded = false;
    VkViewport RecordedViewport{};
    VkRect2D RecordedScissor{};
    VkPrimitiveTopology RecordedTopology = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    // The output merger's blend factor (OMSetBlendFactor; (1, 1, 1, 1) when
    // a recording starts), recorded for pipelines that blend by it.
    float BlendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float RecordedBlendFactor[4] = {};
    bool BlendFactorRecorded = false;
    // What the caller told of the draws that follow (OMSetDrawHints), and
    // the depth and blend switches last recorded for a pipeline that takes
    // them as dynamic state (invalid after another pipeline is bound).
    TGpuDrawHints Hints;
    bool DepthSwitchRecorded = false, BlendSwitchRecorded = false;
    bool RecordedDepthTest = false, RecordedDepthWrite = false;
    uint32_t RecordedBlendEnables = 0;
    VkBuffer RecordedIndexBuffer = VK_NULL_HANDLE;
    VkDeviceSize RecordedIndexOffset = 0;
    VkIndexType RecordedIndexType = VK_INDEX_TYPE_MAX_ENUM;
    // Reused by every draw's bindings (no allocation per draw).
    std::vector<VkWriteDescriptorSet> ScratchWrites;
    std::vector<uint32_t> ScratchWriteSets;
    std::vector<VkDescriptorImageInfo> ScratchImages;
    std::vector<VkDescriptorBufferInfo> ScratchBuffers;
    std::vector<VkWriteDescriptorSet> ScratchOfSet;
    std::vector<VkAccelerationStructureKHR> ScratchStructures;
    std::vector<VkWriteDescriptorSetAccelerationStructureKHR> ScratchStructureWrites;

    void RecordViewport(const VkViewport& V);
    void RecordScissor(const VkRect2D& R);

    // Ends an open rendering scope (before anything that is no draw).
    void CloseRendering();
    void ResetDrawState();
};

// Whether every descriptor the shader's entry point uses is a binding of the
// layout of the same type and room (Why names the first that is not).
bool ShaderBindingsFit(const TGpuRootSignature::TImpl& Root, const TGpuShaderBytecode& Code, const char* Stage,
                       std::string& Why);
// What a ray-tracing pipeline binds: the global root signature's sets with
// the bindings its shaders declare as acceleration structures of that type.
struct TGpuRaytracingLayout {
    VkPipelineLayout Layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout SetLayouts[GPU_MAX_REGISTER_SPACES] = {};
    std::vector<std::pair<uint32_t, uint32_t>> AccelerationStructureBindings;  // set, binding
    bool IsAccelerationStructure(uint32_t Set, uint32_t Binding) const {
        for (const auto& b : AccelerationStructureBindings)
            if (b.first == Set && b.second == Binding) return true;
        return false;
    }
};
// Writes the root signature's bindings of S for a draw, dispatch (Point) or,
// with Raytracing, a ray dispatch.
void PushBindings(TGpuGraphicsCommandList::TImpl& L, TGpuGraphicsCommandList::TImpl::TRootState& S,
                  VkPipelineBindPoint Point, const TGpuRaytracingLayout* Raytracing = nullptr);

struct TGpuCommandQueue::TImpl {
    struct THeldWork {
        enum { Execute, Signal, Wait } Kind = Execute;
        std::vector<VkCommandBuffer> Buffers;
        std::shared_ptr<TGpuFence> Fence;
        uint64_t Value = 0;
    };
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuCommandQueueDesc Desc;
    size_t Slot = 0;
    // Work queued behind a wait for a value nobody has been asked to signal
    // yet; it is submitted once the signal is queued.
    std::deque<THeldWork> Held;
    // Waits every later submission carries until the fence is seen past them.
    std::vector<std::pair<std::shared_ptr<TGpuFence>, uint64_t>> Waits;

    HRESULT Submit(const std::vector<VkCommandBuffer>& Buffers, TGpuFence* SignalFence, uint64_t SignalValue);
    // Submits what can be submitted; true when something was.
    bool Drain();
};

struct TGpuQueryHeap::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuQueryHeapDesc Desc;
    VkQueryPool Pool = VK_NULL_HANDLE;
    uint64_t Mask = ~uint64_t(0);  // the valid bits of the direct queues' timestamps
};

// A heap's slots. A large heap's are pages the system hands out zeroed on
// first touch, so that a heap of half a million slots costs no time before
// its slots are written: such a slot never written holds zeros, which every
// reader takes for an empty slot (no resource, no sampler, no acceleration
// structure). A small heap's slots are ordinary empty slots.
class TGpuDescriptorSlotPages {
public:
    TGpuDescriptorSlotPages() = default;
    ~TGpuDescriptorSlotPages();
    TGpuDescriptorSlotPages(const TGpuDescriptorSlotPages&) = delete;
    TGpuDescriptorSlotPages& operator=(const TGpuDescriptorSlotPages&) = delete;
    // False when the system has no memory for them.
    bool Allocate(size_t Count);
    TGpuDescriptorSlot* data() const { return FSlots; }

private:
    TGpuDescriptorSlot* FSlots = nullptr;
    size_t FBytes = 0;  // mapped pages: their size; 0 for FSmall's
    std::unique_ptr<TGpuDescriptorSlot[]> FSmall;
};

struct TGpuDescriptorHeap::TImpl {
    std::shared_ptr<TGpuDeviceCore> Core;
    TGpuDescriptorHeapDesc Desc;
    TGpuDescriptorSlotPages Slots;
    uint64_t GpuBase = 0;
};

// Calls the hook of GpuSetPipelineCompiledHook, if any.
void NotePipelineCompiled();

}  // namespace zelgpu
