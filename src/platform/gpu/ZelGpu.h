#pragma once
// The renderer's GPU layer: device, queues, command allocators and lists,
// fences, resources with states and barriers, descriptor heaps. Its shape is
// that of the Direct3D 12 objects the renderer was designed on (numbers of
// states, heap types, list types and result codes are the same), so the
// renderer's algorithms read as written; underneath it runs on Vulkan 1.3.
// Vulkan never shows in this header.
//
// Objects are shared by reference (std::shared_ptr); a child keeps what it
// needs of its device alive. Dropping the last reference destroys the Vulkan
// object at once, so the renderer hands objects the GPU may still use to its
// deferred releaser instead of dropping them.
//
// Results are 32-bit result codes: 0 success, 1 "kept / nothing to do",
// negative failure.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelgpu {

using HRESULT = int32_t;

constexpr HRESULT GPU_S_OK = 0;
constexpr HRESULT GPU_S_FALSE = 1;
constexpr HRESULT GPU_E_NOTIMPL = int32_t(0x80004001u);
constexpr HRESULT GPU_E_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT GPU_E_POINTER = int32_t(0x80004003u);
constexpr HRESULT GPU_E_FAIL = int32_t(0x80004005u);
constexpr HRESULT GPU_E_UNEXPECTED = int32_t(0x8000FFFFu);
constexpr HRESULT GPU_E_ACCESSDENIED = int32_t(0x80070005u);
constexpr HRESULT GPU_E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT GPU_E_INVALIDARG = int32_t(0x80070057u);
constexpr HRESULT GPU_ERROR_INVALID_CALL = int32_t(0x887A0001u);
constexpr HRESULT GPU_ERROR_UNSUPPORTED = int32_t(0x887A0004u);
constexpr HRESULT GPU_ERROR_DEVICE_REMOVED = int32_t(0x887A0005u);
constexpr HRESULT GPU_ERROR_DEVICE_HUNG = int32_t(0x887A0006u);
constexpr HRESULT GPU_ERROR_DEVICE_RESET = int32_t(0x887A0007u);
constexpr HRESULT GPU_ERROR_DRIVER_INTERNAL_ERROR = int32_t(0x887A0020u);
constexpr HRESULT GPU_ERROR_WAIT_TIMEOUT = int32_t(0x887A0027u);
// A window's swap chain no longer fits its window (resized, minimised, its
// surface gone): not a fault of the caller, who makes a new one.
constexpr HRESULT GPU_ERROR_SWAPCHAIN_OUT_OF_DATE = int32_t(0x887A0031u);

inline bool GpuFailed(HRESULT R) { return R < 0; }
inline bool GpuSucceeded(HRESULT R) { return R >= 0; }

// ---------------------------------------------------------------------------
// Enumerations (values as in the design's graphics interface)

enum class TGpuCommandListType : int32_t {
    Direct = 0,
    Bundle = 1,
    Compute = 2,
    Copy = 3,
    VideoDecode = 4,
    VideoProcess = 5,
    VideoEncode = 6
};

constexpr int32_t GPU_COMMAND_QUEUE_PRIORITY_NORMAL = 0;
constexpr int32_t GPU_COMMAND_QUEUE_PRIORITY_HIGH = 100;
constexpr int32_t GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME = 10000;

enum class TGpuHeapType : int32_t { Default = 1, Upload = 2, Readback = 3, Custom = 4 };

// Resource states: a bit set.
using TGpuResourceStates = uint32_t;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_COMMON = 0;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_INDEX_BUFFER = 0x2;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_RENDER_TARGET = 0x4;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_UNORDERED_ACCESS = 0x8;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_DEPTH_WRITE = 0x10;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_DEPTH_READ = 0x20;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_COPY_DEST = 0x400;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_COPY_SOURCE = 0x800;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_RESOLVE_DEST = 0x1000;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_RESOLVE_SOURCE = 0x2000;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_GENERIC_READ = 0xAC3;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_PRESENT = 0;

constexpr uint32_t GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES = 0xFFFFFFFFu;

enum class TGpuResourceDimension : int32_t { Unknown = 0, Buffer = 1, Texture1D = 2, Texture2D = 3, Texture3D = 4 };
enum class TGpuTextureLayout : int32_t { Unknown = 0, RowMajor = 1 };

using TGpuResourceFlags = uint32_t;
constexpr TGpuResourceFlags GPU_RESOURCE_FLAG_NONE = 0;
constexpr TGpuResourceFlags GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1;
constexpr TGpuResourceFlags GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2;
constexpr TGpuResourceFlags GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4;
constexpr TGpuResourceFlags GPU_RESOURCE_FLAG_DENY_SHADER_RESOURCE = 0x8;

// Pixel formats: the numbers of the design's format table. The layer knows
// the ones listed here; others are refused with GPU_ERROR_UNSUPPORTED.
enum TGpuFormat : int32_t {
    GPU_FORMAT_UNKNOWN = 0,
    GPU_FORMAT_R32G32B32A32_FLOAT = 2,
    GPU_FORMAT_R32G32B32_FLOAT = 6,
    GPU_FORMAT_R16G16B16A16_FLOAT = 10,
    GPU_FORMAT_R16G16B16A16_UNORM = 11,
    GPU_FORMAT_R32G32_FLOAT = 16,
    GPU_FORMAT_R10G10B10A2_UNORM = 24,
    GPU_FORMAT_R8G8B8A8_UNORM = 28,
    GPU_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    GPU_FORMAT_R16G16_FLOAT = 34,
    GPU_FORMAT_D32_FLOAT = 40,
    GPU_FORMAT_R32_FLOAT = 41,
    GPU_FORMAT_R32_UINT = 42,
    GPU_FORMAT_D24_UNORM_S8_UINT = 45,
    GPU_FORMAT_R8G8_UNORM = 49,
    GPU_FORMAT_R16_FLOAT = 54,
    GPU_FORMAT_R16_UNORM = 56,
    GPU_FORMAT_R8_UNORM = 61,
    // Block-compressed: 4 x 4 pixels per block of 8 (BC1, BC4) or 16 bytes;
    // images of them exist where the device samples them.
    GPU_FORMAT_BC1_UNORM = 71,
    GPU_FORMAT_BC1_UNORM_SRGB = 72,
    GPU_FORMAT_BC2_UNORM = 74,
    GPU_FORMAT_BC2_UNORM_SRGB = 75,
    GPU_FORMAT_BC3_UNORM = 77,
    GPU_FORMAT_BC3_UNORM_SRGB = 78,
    GPU_FORMAT_BC4_UNORM = 80,
    GPU_FORMAT_BC4_SNORM = 81,
    GPU_FORMAT_BC5_UNORM = 83,
    GPU_FORMAT_BC5_SNORM = 84,
    GPU_FORMAT_B8G8R8A8_UNORM = 87,
    GPU_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    GPU_FORMAT_BC6H_UF16 = 95,
    GPU_FORMAT_BC6H_SF16 = 96,
    GPU_FORMAT_BC7_UNORM = 98,
    GPU_FORMAT_BC7_UNORM_SRGB = 99,
    GPU_FORMAT_NV12 = 103,
    GPU_FORMAT_P010 = 104,
    GPU_FORMAT_P016 = 105,
    GPU_FORMAT_YUY2 = 107,
};
// Bytes of one pixel of a format the layer knows; 0 for others (and for the
// video formats, whose pixels share bytes).
uint32_t GpuFormatBytesPerPixel(TGpuFormat Format);
// NV12, P010 and P016: one image of the plane format (R8 or R16) whose rows
// are the luma plane followed by the interleaved chroma plane (sub-resource 1
// of copies and footprints). YUY2: an R8G8B8A8 image of half the width.
bool IsPlanarFormat(TGpuFormat Format);
TGpuFormat PlaneFormat(TGpuFormat Format);
// Block-compressed formats: the bytes of one 4 x 4 block (0 for others).
// Their footprints count blocks: the row pitch holds a row of blocks, the
// rows of a footprint are block rows, its width and height are whole blocks.
bool IsBlockCompressedFormat(TGpuFormat Format);
uint32_t GpuFormatBlockBytes(TGpuFormat Format);

enum class TGpuDescriptorHeapType : int32_t { CbvSrvUav = 0, Sampler = 1, Rtv = 2, Dsv = 3 };
using TGpuDescriptorHeapFlags = uint32_t;
constexpr TGpuDescriptorHeapFlags GPU_DESCRIPTOR_HEAP_FLAG_NONE = 0;
constexpr TGpuDescriptorHeapFlags GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 0x1;

// ---------------------------------------------------------------------------
// Descriptions

struct TGpuCommandQueueDesc {
    TGpuCommandListType Type = TGpuCommandListType::Direct;
    int32_t Priority = GPU_COMMAND_QUEUE_PRIORITY_NORMAL;
    uint32_t Flags = 0;
    uint32_t NodeMask = 0;
};

struct TGpuHeapProperties {
    TGpuHeapType Type = TGpuHeapType::Default;
    uint32_t CreationNodeMask = 0;
    uint32_t VisibleNodeMask = 0;
};

struct TGpuSampleDesc {
    uint32_t Count = 1;
    uint32_t Quality = 0;
};

struct TGpuResourceDesc {
    TGpuResourceDimension Dimension = TGpuResourceDimension::Unknown;
    uint64_t Alignment = 0;
    uint64_t Width = 0;
    uint32_t Height = 1;
    uint16_t DepthOrArraySize = 1;
    uint16_t MipLevels = 1;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuSampleDesc SampleDesc;
    TGpuTextureLayout Layout = TGpuTextureLayout::Unknown;
    TGpuResourceFlags Flags = GPU_RESOURCE_FLAG_NONE;

    static TGpuResourceDesc Buffer(uint64_t Bytes);
    static TGpuResourceDesc Tex2D(TGpuFormat Format, uint64_t Width, uint32_t Height, uint16_t ArraySize = 1,
                                  uint16_t MipLevels = 1, TGpuResourceFlags Flags = GPU_RESOURCE_FLAG_NONE);
};

struct TGpuClearValue {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    float Color[4] = {0, 0, 0, 0};
    float Depth = 1.0f;
    uint8_t Stencil = 0;
};

struct TGpuRange {
    size_t Begin = 0;
    size_t End = 0;
};

struct TGpuBox {
    uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

struct TGpuRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TGpuViewport {
    float TopLeftX = 0, TopLeftY = 0, Width = 0, Height = 0, MinDepth = 0, MaxDepth = 1;
};

struct TGpuSubresourceFootprint {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Depth = 1;
    uint32_t RowPitch = 0;
};

struct TGpuPlacedSubresourceFootprint {
    uint64_t Offset = 0;
    TGpuSubresourceFootprint Footprint;
};

// Row pitch and placement rules of buffer images of textures.
constexpr uint32_t GPU_TEXTURE_DATA_PITCH_ALIGNMENT = 256;
constexpr uint32_t GPU_TEXTURE_DATA_PLACEMENT_ALIGNMENT = 512;

class TGpuResource;

enum class TGpuTextureCopyType : int32_t { SubresourceIndex = 0, PlacedFootprint = 1 };

struct TGpuTextureCopyLocation {
    TGpuResource* pResource = nullptr;
    TGpuTextureCopyType Type = TGpuTextureCopyType::SubresourceIndex;
    uint32_t SubresourceIndex = 0;
    TGpuPlacedSubresourceFootprint PlacedFootprint;
};

struct TGpuResourceTransitionBarrier {
    TGpuResource* pResource = nullptr;
    uint32_t Subresource = GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    TGpuResourceStates StateBefore = GPU_RESOURCE_STATE_COMMON;
    TGpuResourceStates StateAfter = GPU_RESOURCE_STATE_COMMON;
};

struct TGpuDescriptorHeapDesc {
    TGpuDescriptorHeapType Type = TGpuDescriptorHeapType::Rtv;
    uint32_t NumDescriptors = 0;
    TGpuDescriptorHeapFlags Flags = GPU_DESCRIPTOR_HEAP_FLAG_NONE;
    uint32_t NodeMask = 0;
};

struct TGpuCpuDescriptorHandle {
    size_t ptr = 0;
};
struct TGpuGpuDescriptorHandle {
    uint64_t ptr = 0;
};

// View descriptions: the fields the renderer fills; Format UNKNOWN means the
// resource's own format.
enum class TGpuViewDimension : int32_t {
    Unknown = 0,
    Buffer = 1,
    Texture2D = 4,
    Texture2DArray = 5,
    Texture2DMS = 6,
    // A shader-resource view of a top-level acceleration structure at
    // Location (no resource).
    RaytracingAccelerationStructure = 12
};

struct TGpuShaderResourceViewDesc {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuViewDimension ViewDimension = TGpuViewDimension::Texture2D;
    uint32_t MostDetailedMip = 0;
    uint32_t MipLevels = 0xFFFFFFFFu;
    uint32_t FirstArraySlice = 0;
    uint32_t ArraySize = 1;
    uint64_t FirstElement = 0;
    uint32_t NumElements = 0;
    uint32_t StructureByteStride = 0;
    uint64_t Location = 0;  // RaytracingAccelerationStructure: its GPU address
};
struct TGpuUnorderedAccessViewDesc {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuViewDimension ViewDimension = TGpuViewDimension::Texture2D;
    uint32_t MipSlice = 0;
    uint32_t FirstArraySlice = 0;
    uint32_t ArraySize = 1;
    uint64_t FirstElement = 0;
    uint32_t NumElements = 0;
    uint32_t StructureByteStride = 0;
};
struct TGpuRenderTargetViewDesc {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuViewDimension ViewDimension = TGpuViewDimension::Unknown;
    uint32_t MipSlice = 0;
    uint32_t FirstArraySlice = 0;
};
struct TGpuDepthStencilViewDesc {
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    uint32_t MipSlice = 0;
};
// A constant-buffer view: a window of a buffer given by its GPU address.
struct TGpuConstantBufferViewDesc {
    uint64_t BufferLocation = 0;
    uint32_t SizeInBytes = 0;
};
constexpr uint32_t GPU_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT = 256;
constexpr uint32_t GPU_CLEAR_FLAG_DEPTH = 0x1;
constexpr uint32_t GPU_CLEAR_FLAG_STENCIL = 0x2;

// ---------------------------------------------------------------------------
// Objects

class TGpuDevice;
struct TGpuDeviceCore;

// The Vulkan side of a layer object: TImpl is defined inside the layer only;
// FImpl holds it and Impl() hands it to the layer's other parts. Leaves the
// class body in private access.
#define ZEL_GPU_VULKAN_SIDE()                   \
public:                                         \
    struct TImpl;                               \
    TImpl* Impl() const { return FImpl.get(); } \
                                                \
private:                                        \
    std::unique_ptr<TImpl> FImpl

// Base of every object of the layer: a debug name (given to the validation
// messages too).
class TGpuObject {
public:
    virtual ~TGpuObject() = default;
    void SetName(const std::string& Name);
    const std::string& GetName() const { return FName; }

protected:
    virtual void ApplyName() {}
    std::string FName;
};
using TGpuObjectPtr = std::shared_ptr<TGpuObject>;

// A manual-reset event that a fence can set when it reaches a value.
class TGpuEvent {
public:
    void Set();
    void Reset();
    // True when the event is set within TimeoutMS (0xFFFFFFFF: no limit).
    bool Wait(uint32_t TimeoutMS);
    bool IsSet();

private:
    friend class TGpuFence;
    // With FChanged: the set state and the pending fence wait.
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet = false;
    // A pending "set when that fence reaches that value".
    std::shared_ptr<class TGpuFence> FFence;
    uint64_t FFenceValue = 0;
};

// A monotonically growing 64-bit counter that queues and the CPU signal and
// wait on (a timeline semaphore).
class TGpuFence : public TGpuObject, public std::enable_shared_from_this<TGpuFence> {
public:
    ~TGpuFence() override;
    uint64_t GetCompletedValue();
    // The event is set once the fence reached Value (at once when it already has).
    HRESULT SetEventOnCompletion(uint64_t Value, TGpuEvent* Event);
    // Signal from the CPU.
    HRESULT Signal(uint64_t Value);
    // The highest value any queue or the CPU has been asked to signal.
    uint64_t SubmittedValue() const;

private:
    friend class TGpuDevice;
    friend class TGpuCommandQueue;
    friend class TGpuEvent;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};

class TGpuResource : public TGpuObject {
public:
    ~TGpuResource() override;
    TGpuResourceDesc GetDesc() const;
    TGpuHeapProperties GetHeapProperties() const;
    // CPU access to a resource in an upload or read-back heap; the whole
    // resource is mapped (pReadRange is a hint only, as in the design).
    HRESULT Map(uint32_t Subresource, const TGpuRange* pReadRange, void** ppData);
    void Unmap(uint32_t Subresource, const TGpuRange* pWrittenRange);
    uint64_t SizeInBytes() const;
    // The address views and bindings name this resource by (buffers; 0 for
    // textures). Addresses of live resources never overlap.
    uint64_t GetGPUVirtualAddress() const;
    // Number of sub-resources (mips x array slices; 1 for buffers).
    uint32_t SubresourceCount() const;

private:
    friend class TGpuDevice;
    friend class TGpuGraphicsCommandList;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuResourcePtr = std::shared_ptr<TGpuResource>;

class TGpuCommandAllocator : public TGpuObject {
public:
    ~TGpuCommandAllocator() override;
    // Frees the memory of every list recorded into it. The caller makes sure
    // the GPU finished them (fence).
    HRESULT Reset();
    TGpuCommandListType GetType() const;

private:
    friend class TGpuDevice;
    friend class TGpuGraphicsCommandList;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuCommandAllocatorPtr = std::shared_ptr<TGpuCommandAllocator>;

// ---------------------------------------------------------------------------
// Root signatures and pipeline states
//
// A root signature becomes a Vulkan pipeline layout. HLSL registers map to
// bindings by class: b<n> -> n, t<n> -> 32 + n, u<n> -> 64 + n,
// s<n> -> 96 + n (the shader compiler shifts them the same way); register
// space n is descriptor set n (spaces 0 and 1; the compiler puts spaceN
// resources into set N). A range of registers is one binding, an array of
// its count; an unbounded range holds as many descriptors as the device's
// per-stage limits leave beside the layout's other descriptors, at most
// GPU_MAX_UNBOUNDED_DESCRIPTORS. Root constants (at most 256 bytes, in
// parameter order) are push constants when all of them fit the device's
// push-constant size; otherwise each constants parameter is a uniform
// buffer at its register (b<n>), filled with the values at every draw.
// Descriptor tables, root views and static samplers are bindings of those
// sets: graphics push set 0 when the layout has one set within the device's
// push-descriptor count, otherwise (and for compute always) the sets are
// allocated from the command allocator and written at every draw.

constexpr uint32_t GPU_BINDING_SHIFT_CBV = 0;
constexpr uint32_t GPU_BINDING_SHIFT_SRV = 32;
constexpr uint32_t GPU_BINDING_SHIFT_UAV = 64;
constexpr uint32_t GPU_BINDING_SHIFT_SAMPLER = 96;
constexpr uint32_t GPU_MAX_ROOT_CONSTANT_BYTES = 256;
constexpr uint32_t GPU_MAX_REGISTER_SPACES = 2;
constexpr uint32_t GPU_DESCRIPTOR_RANGE_UNBOUNDED = 0xFFFFFFFFu;
constexpr uint32_t GPU_MAX_UNBOUNDED_DESCRIPTORS = 1024;

enum class TGpuDescriptorRangeType : int32_t { Srv = 0, Uav = 1, Cbv = 2, Sampler = 3 };
constexpr uint32_t GPU_DESCRIPTOR_RANGE_OFFSET_APPEND = 0xFFFFFFFFu;

struct TGpuDescriptorRange {
    TGpuDescriptorRangeType RangeType = TGpuDescriptorRangeType::Srv;
    uint32_t NumDescriptors = 0;
    uint32_t BaseShaderRegister = 0;
    uint32_t RegisterSpace = 0;
    uint32_t Flags = 0;
    uint32_t OffsetInDescriptorsFromTableStart = GPU_DESCRIPTOR_RANGE_OFFSET_APPEND;
};

enum class TGpuRootParameterType : int32_t { DescriptorTable = 0, Constants32Bit = 1, Cbv = 2, Srv = 3, Uav = 4 };
enum class TGpuShaderVisibility : int32_t { All = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Pixel = 5 };

struct TGpuRootParameter {
    TGpuRootParameterType ParameterType = TGpuRootParameterType::DescriptorTable;
    // Descriptor table
    uint32_t NumDescriptorRanges = 0;
    const TGpuDescriptorRange* pDescriptorRanges = nullptr;
    // Root constants and root views
    uint32_t ShaderRegister = 0;
    uint32_t RegisterSpace = 0;
    uint32_t Num32BitValues = 0;
    TGpuShaderVisibility ShaderVisibility = TGpuShaderVisibility::All;
};

// Numbered as Direct3D 12 numbers its filters; any of its numbers is taken
// apart by bits: mip 0x1, magnification 0x4, minification 0x10 linear,
// 0x40 anisotropic, and the reduction in 0x180 (0x80 comparison, 0x100
// minimum, 0x180 maximum).
enum class TGpuFilter : int32_t {
    MinMagMipPoint = 0,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
    Anisotropic = 0x55  // linear with MaxAnisotropy where the device filters anisotropically
};
enum class TGpuTextureAddressMode : int32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

struct TGpuStaticSamplerDesc {
    TGpuFilter Filter = TGpuFilter::MinMagMipLinear;
    TGpuTextureAddressMode AddressU = TGpuTextureAddressMode::Clamp;
    TGpuTextureAddressMode AddressV = TGpuTextureAddressMode::Clamp;
    TGpuTextureAddressMode AddressW = TGpuTextureAddressMode::Clamp;
    float MipLODBias = 0;
    uint32_t MaxAnisotropy = 16;
    float MinLOD = 0;
    float MaxLOD = 1000.0f;
    uint32_t ShaderRegister = 0;
    uint32_t RegisterSpace = 0;
    TGpuShaderVisibility ShaderVisibility = TGpuShaderVisibility::All;
};

struct TGpuRootSignatureDesc {
    uint32_t NumParameters = 0;
    const TGpuRootParameter* pParameters = nullptr;
    uint32_t NumStaticSamplers = 0;
    const TGpuStaticSamplerDesc* pStaticSamplers = nullptr;
    uint32_t Flags = 0;
    // The most descriptors an unbounded range may hold (fewer when the
    // device's limits leave fewer); at most GPU_MAX_UNBOUNDED_DESCRIPTORS.
    uint32_t MaxUnboundedDescriptors = GPU_MAX_UNBOUNDED_DESCRIPTORS;
};
constexpr uint32_t GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT = 0x1;
// This layer's own flag (no Direct3D counterpart): the root constants are
// always held in uniform buffers (each a cbuffer at its register), never
// pushed, so one shader declaration fits every device whatever its
// push-constant room.
constexpr uint32_t GPU_ROOT_SIGNATURE_FLAG_ZEL_CONSTANTS_IN_UNIFORM_BUFFERS = 0x80000000u;

class TGpuRootSignature : public TGpuObject {
public:
    ~TGpuRootSignature() override;
    // Bytes of root constants before parameter Index (push-constant offset).
    uint32_t ConstantOffset(uint32_t Index) const;
    // Whether the layout declares the descriptor binding (of set 0, or of
    // Set), and the bytes of its pushed root constants: a shader is checked
    // against them before a pipeline is made of it.
    bool DeclaresBinding(uint32_t Binding) const { return DeclaresBinding(0, Binding); }
    bool DeclaresBinding(uint32_t Set, uint32_t Binding) const;
    uint32_t PushConstantBytes() const;
    // Descriptors the binding holds (an unbounded range: as many as the
    // device left it); 0 when the layout has no such binding.
    uint32_t BindingDescriptorCount(uint32_t Set, uint32_t Binding) const;
    // How draws bind it: push descriptors, and root constants in uniform
    // buffers instead of push constants.
    bool UsesPushDescriptors() const;
    bool ConstantsInUniformBuffers() const;

private:
    friend class TGpuDevice;
    friend class TGpuGraphicsCommandList;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuRootSignaturePtr = std::shared_ptr<TGpuRootSignature>;

struct TGpuShaderBytecode {
    const void* pShaderBytecode = nullptr;  // SPIR-V words
    size_t BytecodeLength = 0;              // in bytes
};

// Numbered as Direct3D 12 numbers its blend factors.
enum class TGpuBlend : int32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14,
    InvBlendFactor = 15
};
enum class TGpuBlendOp : int32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

struct TGpuRenderTargetBlendDesc {
    bool BlendEnable = false;
    TGpuBlend SrcBlend = TGpuBlend::One;
    TGpuBlend DestBlend = TGpuBlend::Zero;
    TGpuBlendOp BlendOp = TGpuBlendOp::Add;
    TGpuBlend SrcBlendAlpha = TGpuBlend::One;
    TGpuBlend DestBlendAlpha = TGpuBlend::Zero;
    TGpuBlendOp BlendOpAlpha = TGpuBlendOp::Add;
    uint8_t RenderTargetWriteMask = 0xF;
};

// Whether a target's blend gives the source itself, bit for bit, when the
// source's alpha is exactly 1: the colour adds (or subtracts) the target
// weighed 0 to the source weighed 1, and so does the alpha, or, on a target
// that holds values of 0 to 1 only (the sum is clamped there), the alpha adds
// a target weighed by a factor of 0 to 1 to the source's 1. Blending that is
// not enabled gives the source anyway.
bool GpuBlendReplacesWhenOpaque(const TGpuRenderTargetBlendDesc& B, TGpuFormat Format);

// Whether a target's blend gives the source itself, bit for bit, whatever
// its alpha, when the list's blend factor is (1, 1, 1, 1): colour and alpha
// add (or subtract) the target weighed zero or one minus the factor to the
// source weighed one or the factor, on a target that holds values of 0 to 1
// only (nothing there is infinite). Such draws are written without blending
// where the device switches blending per draw.
bool GpuBlendReplacesAtFactorOne(const TGpuRenderTargetBlendDesc& B, TGpuFormat Format);

// What a caller knows of the draws it records next, beyond their
// pipeline (TGpuGraphicsCommandList::OMSetDrawHints); each lets the layer
// leave out work whose result nothing sees, with the same pixels.
struct TGpuDrawHints {
    // Every pixel they write has an alpha of exactly 1: a target whose blend
    // then gives the source itself (source weighed 1, target 0, the alpha
    // not above 1) is written without blending, where the device switches
    // blending per draw.
    bool OpaqueSource = false;
    // Nothing later reads the depth they would write (no later draw tests
    // it, nothing copies or samples it before it is cleared): they write no
    // depth, and a test that cannot reject (compare always) is left out.
    bool DepthUnread = false;
};

enum class TGpuCullMode : int32_t { None = 1, Front = 2, Back = 3 };
// Point draws the triangles' corners as points of one pixel (this layer's
// own value; solid on devices without wireframes).
enum class TGpuFillMode : int32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class TGpuComparisonFunc : int32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8
};
// A sampler of a sampler heap's slot (TGpuDevice::CreateSampler). Border
// colours other than transparent black, opaque black and opaque white need
// the device's custom border colours (else the nearest of the three).
struct TGpuSamplerDesc {
    TGpuFilter Filter = TGpuFilter::MinMagMipLinear;
    TGpuTextureAddressMode AddressU = TGpuTextureAddressMode::Clamp;
    TGpuTextureAddressMode AddressV = TGpuTextureAddressMode::Clamp;
    TGpuTextureAddressMode AddressW = TGpuTextureAddressMode::Clamp;
    float MipLODBias = 0;
    uint32_t MaxAnisotropy = 16;
    TGpuComparisonFunc ComparisonFunc = TGpuComparisonFunc::Never;
    float BorderColor[4] = {0, 0, 0, 0};
    float MinLOD = 0;
    float MaxLOD = 3.402823466e38f;
};

enum class TGpuPrimitiveTopologyType : int32_t { Point = 1, Line = 2, Triangle = 3 };
enum class TGpuPrimitiveTopology : int32_t {
    Undefined = 0,
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5
};

enum class TGpuInputClassification : int32_t { PerVertex = 0, PerInstance = 1 };
constexpr uint32_t GPU_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

struct TGpuInputElementDesc {
    const char* SemanticName = nullptr;
    uint32_t SemanticIndex = 0;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    uint32_t InputSlot = 0;
    uint32_t AlignedByteOffset = GPU_APPEND_ALIGNED_ELEMENT;
    TGpuInputClassification InputSlotClass = TGpuInputClassification::PerVertex;
    uint32_t InstanceDataStepRate = 0;
};

struct TGpuInputLayoutDesc {
    const TGpuInputElementDesc* pInputElementDescs = nullptr;
    uint32_t NumElements = 0;
};

// Shader inputs are matched by position: element i feeds location i.
struct TGpuGraphicsPipelineStateDesc {
    TGpuRootSignature* pRootSignature = nullptr;
    TGpuShaderBytecode VS;
    TGpuShaderBytecode PS;
    TGpuRenderTargetBlendDesc BlendState[8];
    TGpuCullMode CullMode = TGpuCullMode::None;
    // Wireframe draws the triangles' edges (solid on devices without it).
    TGpuFillMode FillMode = TGpuFillMode::Solid;
    // Counter-clockwise triangles face the viewer (else clockwise ones).
    bool FrontCounterClockwise = false;
    bool DepthEnable = false;
    bool DepthWrite = false;
    TGpuComparisonFunc DepthFunc = TGpuComparisonFunc::Less;
    TGpuInputLayoutDesc InputLayout;
    TGpuPrimitiveTopologyType PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
    uint32_t NumRenderTargets = 0;
    TGpuFormat RTVFormats[8] = {};
    TGpuFormat DSVFormat = GPU_FORMAT_UNKNOWN;
    TGpuSampleDesc SampleDesc;
};

struct TGpuComputePipelineStateDesc {
    TGpuRootSignature* pRootSignature = nullptr;
    TGpuShaderBytecode CS;
};

struct TGpuVertexBufferView {
    uint64_t BufferLocation = 0;
    uint32_t SizeInBytes = 0;
    uint32_t StrideInBytes = 0;
};

struct TGpuIndexBufferView {
    uint64_t BufferLocation = 0;
    uint32_t SizeInBytes = 0;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;  // R16_UINT (57) or R32_UINT
};
constexpr TGpuFormat GPU_FORMAT_R16_UINT = TGpuFormat(57);

// Ray tracing (acceleration structures): the shapes of the design's
// descriptions; devices without ray tracing refuse to size or build them.
enum class TGpuRaytracingASType : int32_t { TopLevel = 0, BottomLevel = 1 };
constexpr uint32_t GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE = 0x1;
constexpr uint32_t GPU_RAYTRACING_AS_BUILD_FLAG_PERFORM_UPDATE = 0x20;
constexpr uint32_t GPU_RAYTRACING_AS_BYTE_ALIGNMENT = 256;
constexpr uint32_t GPU_RAYTRACING_INSTANCE_DESC_SIZE = 64;

struct TGpuRaytracingGeometryTriangles {
    uint64_t Transform3x4 = 0;
    TGpuFormat IndexFormat = GPU_FORMAT_UNKNOWN;
    TGpuFormat VertexFormat = GPU_FORMAT_UNKNOWN;
    uint32_t IndexCount = 0;
    uint32_t VertexCount = 0;
    uint64_t IndexBuffer = 0;
    uint64_t VertexBufferStart = 0;
    uint64_t VertexBufferStride = 0;
};
struct TGpuRaytracingGeometryDesc {
    uint32_t Flags = 0;  // 1: opaque
    TGpuRaytracingGeometryTriangles Triangles;
};
struct TGpuRaytracingASInputs {
    TGpuRaytracingASType Type = TGpuRaytracingASType::BottomLevel;
    uint32_t Flags = 0;
    uint32_t NumDescs = 0;
    const TGpuRaytracingGeometryDesc* pGeometryDescs = nullptr;  // bottom level
    uint64_t InstanceDescs = 0;                                  // top level
};
struct TGpuRaytracingASPrebuildInfo {
    uint64_t ResultDataMaxSizeInBytes = 0;
    uint64_t ScratchDataSizeInBytes = 0;
    uint64_t UpdateScratchDataSizeInBytes = 0;
};

// --- Ray tracing: pipelines (state objects), shader identifiers and dispatch.
// The shapes of the design's raytracing state objects: a pipeline is a list
// of sub-objects (libraries with their exports, hit groups, shader and
// pipeline configuration, root signatures and their associations). Names
// are UTF-8. A device without ray tracing refuses to make a pipeline and to
// dispatch rays (GPU_ERROR_UNSUPPORTED); the renderer then skips its
// ray-traced passes.
constexpr uint32_t GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES = 32;
constexpr uint32_t GPU_RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT = 32;
constexpr uint32_t GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT = 64;
constexpr uint32_t GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE = 0x1;
constexpr TGpuResourceStates GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE = 0x400000;

enum class TGpuStateObjectType : int32_t { Collection = 0, RaytracingPipeline = 3 };
enum class TGpuStateSubobjectType : int32_t {
    StateObjectConfig = 0,
    GlobalRootSignature = 1,
    LocalRootSignature = 2,
    NodeMask = 3,
    DxilLibrary = 5,
    ExistingCollection = 6,
    SubobjectToExportsAssociation = 7,
    DxilSubobjectToExportsAssociation = 8,
    RaytracingShaderConfig = 9,
    RaytracingPipelineConfig = 10,
    HitGroup = 11
};
enum class TGpuHitGroupType : int32_t { Triangles = 0, ProceduralPrimitive = 1 };

struct TGpuStateSubobject {
    TGpuStateSubobjectType Type = TGpuStateSubobjectType::StateObjectConfig;
    const void* pDesc = nullptr;
};
struct TGpuExportDesc {
    const char* Name = nullptr;
    const char* ExportToRename = nullptr;
    uint32_t Flags = 0;
};
// A library of compiled ray-tracing functions and the names it exports.
struct TGpuDxilLibraryDesc {
    TGpuShaderBytecode DXILLibrary;
    uint32_t NumExports = 0;
    const TGpuExportDesc* pExports = nullptr;
};
struct TGpuHitGroupDesc {
    const char* HitGroupExport = nullptr;
    TGpuHitGroupType Type = TGpuHitGroupType::Triangles;
    const char* AnyHitShaderImport = nullptr;
    const char* ClosestHitShaderImport = nullptr;
    const char* IntersectionShaderImport = nullptr;
};
struct TGpuRaytracingShaderConfig {
    uint32_t MaxPayloadSizeInBytes = 0;
    uint32_t MaxAttributeSizeInBytes = 0;
};
struct TGpuRaytracingPipelineConfig {
    uint32_t MaxTraceRecursionDepth = 0;
};
// Global and local root signatures as sub-objects.
struct TGpuRootSignatureSubobject {
    TGpuRootSignature* pRootSignature = nullptr;
};
struct TGpuSubobjectToExportsAssociation {
    const TGpuStateSubobject* pSubobjectToAssociate = nullptr;
    uint32_t NumExports = 0;
    const char* const* pExports = nullptr;
};
struct TGpuStateObjectDesc {
    TGpuStateObjectType Type = TGpuStateObjectType::RaytracingPipeline;
    uint32_t NumSubobjects = 0;
    const TGpuStateSubobject* pSubobjects = nullptr;
};

// What a made pipeline answers: the 32-byte identifier of an exported
// function or hit group (null for a name it does not export) and the
// stack size of the pipeline.
class TGpuStateObjectProperties {
public:
    virtual ~TGpuStateObjectProperties() = default;
    virtual const void* GetShaderIdentifier(const char* ExportName) const = 0;
    virtual uint64_t GetPipelineStackSize() const = 0;
};
using TGpuStateObjectPropertiesPtr = std::shared_ptr<TGpuStateObjectProperties>;

// A ray-tracing pipeline; only a device with ray tracing makes one.
class TGpuStateObject : public TGpuObject {
public:
    // Its properties (null when it has none).
    virtual TGpuStateObjectPropertiesPtr GetProperties() const = 0;
};
using TGpuStateObjectPtr = std::shared_ptr<TGpuStateObject>;

struct TGpuShaderRecord {
    uint64_t StartAddress = 0;
    uint64_t SizeInBytes = 0;
};
struct TGpuShaderTable {
    uint64_t StartAddress = 0;
    uint64_t SizeInBytes = 0;
    uint64_t StrideInBytes = 0;
};
struct TGpuDispatchRaysDesc {
    TGpuShaderRecord RayGenerationShaderRecord;
    TGpuShaderTable MissShaderTable;
    TGpuShaderTable HitGroupTable;
    TGpuShaderTable CallableShaderTable;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Depth = 0;
};
// --- end of ray tracing: pipelines, shader identifiers and dispatch

class TGpuPipelineState : public TGpuObject {
public:
    ~TGpuPipelineState() override;
    bool IsCompute() const;

private:
    friend class TGpuDevice;
    friend class TGpuGraphicsCommandList;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuPipelineStatePtr = std::shared_ptr<TGpuPipelineState>;

class TGpuDescriptorHeap;

// Timestamp queries (the design's query heaps of timestamps): command lists
// write the GPU's clock into a query of a heap, the CPU reads it later
// without waiting. Vulkan's rule holds: a query is written at most once
// between two resets (a new heap starts with all of them reset).
enum class TGpuQueryHeapType : int32_t { Timestamp = 1 };
enum class TGpuQueryType : int32_t { Timestamp = 2 };

struct TGpuQueryHeapDesc {
    TGpuQueryHeapType Type = TGpuQueryHeapType::Timestamp;
    uint32_t Count = 0;
    uint32_t NodeMask = 0;
};

class TGpuQueryHeap : public TGpuObject {
public:
    ~TGpuQueryHeap() override;
    TGpuQueryHeapDesc GetDesc() const;
    // Count timestamps from First, read without waiting: a query the GPU has
    // written since its reset is available with its value in ticks (the
    // queue's GetTimestampFrequency a second); any other reads as not
    // available, value 0.
    HRESULT ReadTimestamps(uint32_t First, uint32_t Count, uint64_t* Values, bool* Available) const;
    // The ticks from Begin to End (the device's counter may wrap past its
    // valid bits).
    uint64_t TicksBetween(uint64_t Begin, uint64_t End) const;

private:
    friend class TGpuDevice;
    friend class TGpuGraphicsCommandList;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuQueryHeapPtr = std::shared_ptr<TGpuQueryHeap>;

class TGpuGraphicsCommandList : public TGpuObject {
public:
    ~TGpuGraphicsCommandList() override;
    TGpuCommandListType GetType() const;
    // Starts a new recording into Allocator (the list must be closed).
    HRESULT Reset(TGpuCommandAllocator* Allocator, TGpuPipelineState* InitialState);
    HRESULT Close();
    void ClearState(TGpuPipelineState* State);
    // What the list recorded since its reset: the commands that do work
    // (barriers, copies, clears, draws, dispatches, queries; not the state
    // they set), and whether a barrier took an image out of its first,
    // undefined layout (the image's later barriers count on that one having
    // run, so such a list must run).
    uint32_t RecordedWork() const;
    bool TookFirstLayouts() const;
    void ResourceBarrier(uint32_t Count, const TGpuResourceTransitionBarrier* Barriers);
    void CopyBufferRegion(TGpuResource* Dst, uint64_t DstOffset, TGpuResource* Src, uint64_t SrcOffset,
                          uint64_t NumBytes);
    void CopyResource(TGpuResource* Dst, TGpuResource* Src);
    void CopyTextureRegion(const TGpuTextureCopyLocation* Dst, uint32_t DstX, uint32_t DstY, uint32_t DstZ,
                           const TGpuTextureCopyLocation* Src, const TGpuBox* SrcBox);
    void ClearRenderTargetView(TGpuCpuDescriptorHandle View, const float Color[4], uint32_t NumRects,
                               const TGpuRect* Rects);
    void ClearDepthStencilView(TGpuCpuDescriptorHandle View, uint32_t ClearFlags, float Depth, uint8_t Stencil,
                               uint32_t NumRects, const TGpuRect* Rects);
    void RSSetViewports(uint32_t Count, const TGpuViewport* Viewports);
    void SetDescriptorHeaps(uint32_t Count, TGpuDescriptorHeap* const* Heaps);

    void SetPipelineState(TGpuPipelineState* State);
    void SetGraphicsRootSignature(TGpuRootSignature* RootSignature);
    void SetComputeRootSignature(TGpuRootSignature* RootSignature);
    void SetGraphicsRoot32BitConstants(uint32_t RootParameterIndex, uint32_t Num32BitValues, const void* pSrcData,
                                       uint32_t DestOffsetIn32BitValues);
    void SetComputeRoot32BitConstants(uint32_t RootParameterIndex, uint32_t Num32BitValues, const void* pSrcData,
                                      uint32_t DestOffsetIn32BitValues);
    // The table's descriptors are read from the heaps set on the list when
    // the next draw or dispatch is recorded.
    void SetGraphicsRootDescriptorTable(uint32_t RootParameterIndex, TGpuGpuDescriptorHandle BaseDescriptor);
    void SetComputeRootDescriptorTable(uint32_t RootParameterIndex, TGpuGpuDescriptorHandle BaseDescriptor);
    void SetGraphicsRootConstantBufferView(uint32_t RootParameterIndex, uint64_t BufferLocation);
    void SetComputeRootConstantBufferView(uint32_t RootParameterIndex, uint64_t BufferLocation);
    // A root SRV: the storage buffer from BufferLocation to its end, read only.
    void SetGraphicsRootShaderResourceView(uint32_t RootParameterIndex, uint64_t BufferLocation);
    void SetComputeRootShaderResourceView(uint32_t RootParameterIndex, uint64_t BufferLocation);
    // A root UAV: the storage buffer from BufferLocation to its end.
    void SetComputeRootUnorderedAccessView(uint32_t RootParameterIndex, uint64_t BufferLocation);
    void IASetPrimitiveTopology(TGpuPrimitiveTopology Topology);
    void IASetVertexBuffers(uint32_t StartSlot, uint32_t NumViews, const TGpuVertexBufferView* pViews);
    void IASetIndexBuffer(const TGpuIndexBufferView* pView);
    void OMSetRenderTargets(uint32_t NumRenderTargetDescriptors,
                            const TGpuCpuDescriptorHandle* pRenderTargetDescriptors,
                            bool RTsSingleHandleToDescriptorRange,
                            const TGpuCpuDescriptorHandle* pDepthStencilDescriptor);
    void RSSetScissorRects(uint32_t NumRects, const TGpuRect* pRects);
    // The blend factor of pipelines that blend by it (TGpuBlend::BlendFactor,
    // InvBlendFactor) for the draws that follow; null: (1, 1, 1, 1), as at
    // the start of a recording.
    void OMSetBlendFactor(const float Factor[4]);
    // What the caller knows of the draws that follow (none known at the
    // start of a recording); the layer leaves out work it makes useless.
    void OMSetDrawHints(const TGpuDrawHints& Hints);
    void DrawInstanced(uint32_t VertexCountPerInstance, uint32_t InstanceCount, uint32_t StartVertexLocation,
                       uint32_t StartInstanceLocation);
    void DrawIndexedInstanced(uint32_t IndexCountPerInstance, uint32_t InstanceCount, uint32_t StartIndexLocation,
                              int32_t BaseVertexLocation, uint32_t StartInstanceLocation);
    void Dispatch(uint32_t ThreadGroupCountX, uint32_t ThreadGroupCountY, uint32_t ThreadGroupCountZ);
    // Resolves a multisampled colour image into a single-sampled one (both
    // in their resolve states).
    void ResolveSubresource(TGpuResource* pDstResource, uint32_t DstSubresource, TGpuResource* pSrcResource,
                            uint32_t SrcSubresource, TGpuFormat Format);
    // The barrier that orders unordered-access writes before later accesses.
    void UAVBarrier(TGpuResource* Resource);
    // GPU_ERROR_UNSUPPORTED (nothing recorded) on a device without ray tracing.
    HRESULT BuildRaytracingAccelerationStructure(const TGpuRaytracingASInputs& Inputs, uint64_t Dest, uint64_t Scratch,
                                                 uint64_t Source);
    // --- Ray tracing: the pipeline of the next dispatch, and the dispatch;
    // GPU_ERROR_UNSUPPORTED (nothing recorded) on a device without ray tracing.
    HRESULT SetPipelineState1(TGpuStateObject* StateObject);
    HRESULT DispatchRays(const TGpuDispatchRaysDesc& Desc);
    // Timestamps: EndQuery writes the GPU's clock into query Index once the
    // work recorded before it has finished (nothing on a queue without
    // timestamps); ResetQueries makes Count queries from First ready to be
    // written again, after the work recorded before it.
    void EndQuery(TGpuQueryHeap* Heap, TGpuQueryType Type, uint32_t Index);
    void ResetQueries(TGpuQueryHeap* Heap, uint32_t First, uint32_t Count);

private:
    friend class TGpuDevice;
    friend class TGpuCommandQueue;
    void ApplyName() override;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuGraphicsCommandListPtr = std::shared_ptr<TGpuGraphicsCommandList>;

class TGpuCommandQueue : public TGpuObject {
public:
    ~TGpuCommandQueue() override;
    TGpuCommandQueueDesc GetDesc() const;
    // Lists must be closed; they run in order after everything queued before.
    HRESULT ExecuteCommandLists(uint32_t Count, TGpuGraphicsCommandList* const* Lists);
    // Both in one submission: the lists run, then the fence takes Value (as
    // ExecuteCommandLists followed by Signal, with one wake-up of the
    // driver's queue instead of two).
    HRESULT ExecuteCommandListsAndSignal(uint32_t Count, TGpuGraphicsCommandList* const* Lists, TGpuFence* Fence,
                                         uint64_t Value);
    // The fence takes Value once everything queued before has finished.
    HRESULT Signal(TGpuFence* Fence, uint64_t Value);
    // Work queued after this waits (on the GPU) until the fence reached Value.
    HRESULT Wait(TGpuFence* Fence, uint64_t Value);
    // Ticks of its timestamps a second; GPU_ERROR_UNSUPPORTED (0) when the
    // queue writes none.
    HRESULT GetTimestampFrequency(uint64_t* Frequency) const;

private:
    friend class TGpuDevice;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuCommandQueuePtr = std::shared_ptr<TGpuCommandQueue>;

class TGpuDescriptorHeap : public TGpuObject {
public:
    ~TGpuDescriptorHeap() override;
    TGpuDescriptorHeapDesc GetDesc() const;
    TGpuCpuDescriptorHandle GetCPUDescriptorHandleForHeapStart() const;
    // Zero for a heap that is not shader visible.
    TGpuGpuDescriptorHandle GetGPUDescriptorHandleForHeapStart() const;

private:
    friend class TGpuDevice;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuDescriptorHeapPtr = std::shared_ptr<TGpuDescriptorHeap>;

// A window of the X server, reached through an XCB connection
// (xcb_connection_t*) the caller owns and keeps open while the swap chain lives.
struct TGpuXcbWindow {
    void* Connection = nullptr;
    uint32_t Window = 0;
};

struct TGpuSwapChainDesc {
    // 0: the window's current size.
    uint32_t Width = 0;
    uint32_t Height = 0;
    TGpuFormat Format = GPU_FORMAT_B8G8R8A8_UNORM;
    uint32_t BufferCount = 2;
    // Presents wait for the display's vertical blank (v-sync). Off: a
    // present mode that does not wait (mailbox, else immediate) where the
    // driver offers one; WaitsForVerticalBlank tells what the chain got.
    bool VerticalSync = true;
};

// The back buffers of a window and their presentation. One back buffer is
// current at a time: the renderer draws into it (render-target state),
// brings it to the present state and calls Present, after which the next
// buffer is current.
class TGpuSwapChain : public TGpuObject {
public:
    ~TGpuSwapChain() override;
    TGpuSwapChainDesc GetDesc() const;
    // The same resource for the same index while the swap chain lives.
    HRESULT GetBuffer(uint32_t Index, TGpuResourcePtr& Buffer);
    uint32_t GetCurrentBackBufferIndex() const;
    // The window system shows the buffers opaque (their alpha is not
    // composited with what lies behind the window).
    bool PresentsOpaque() const;
    // The buffers may be the destination of copies and transfer clears.
    bool BuffersTakeCopies() const;
    // The present mode waits for the display's vertical blank (FIFO), and
    // its name ("FIFO", "MAILBOX", "IMMEDIATE").
    bool WaitsForVerticalBlank() const;
    const char* PresentModeName() const;
    // Shows the current buffer once the work already submitted to the
    // swap chain's queue has finished. SyncInterval 0 shows without waiting
    // for the display's refresh when the chain was made without v-sync; a
    // chain made with v-sync waits for one vertical blank per present
    // whatever the interval (the present mode is fixed per chain).
    // GPU_ERROR_SWAPCHAIN_OUT_OF_DATE once the window changed under it.
    HRESULT Present(uint32_t SyncInterval, uint32_t Flags);

private:
    friend class TGpuDevice;
    ZEL_GPU_VULKAN_SIDE();
};
using TGpuSwapChainPtr = std::shared_ptr<TGpuSwapChain>;
#undef ZEL_GPU_VULKAN_SIDE

// What the validation layer reported: severity 0 verbose, 1 info, 2 warning,
// 3 error.
using TGpuDebugMessageCallback = std::function<void(int Severity, const std::string& Message)>;

struct TGpuDeviceOptions {
    // Turns the validation layer on (it must be installed).
    bool EnableValidation = false;
    // Receives every message of the validation layer (warnings and errors).
    TGpuDebugMessageCallback DebugMessage;
    std::string ApplicationName = "mirevo_zuzezuvo";
    // The adapter to open, as GpuEnumerateAdapters lists them; -1 (or an
    // adapter the layer cannot use) picks one itself, a hardware one first.
    int32_t AdapterIndex = -1;
    // Ray tracing where the device offers it; false opens the device
    // without (as one that has none).
    bool Raytracing = true;
};

struct TGpuAdapterDesc {
    std::string Description;
    uint32_t VendorId = 0;
    uint32_t DeviceId = 0;
    bool IsSoftware = false;
    uint64_t DedicatedVideoMemory = 0;
};

// What the device's driver reports it can do (read once when the device is
// made); the renderer derives its feature record from it.
struct TGpuDeviceFeatures {
    uint32_t ApiVersion = 0;  // packed as GpuQueryVersionInfo's
    bool ShaderFloat64 = false;
    bool ShaderInt64 = false;
    bool ShaderFloat16 = false;
    bool ShaderInt16 = false;
    bool Storage16Bit = false;  // 16-bit values in storage buffers
    bool LogicOp = false;
    bool DepthBounds = false;
    bool SparseResidencyImage2D = false;
    bool StorageImageExtendedFormats = false;
    bool StorageImageReadWithoutFormat = false;
    bool DescriptorIndexing = false;  // runtime arrays, update after bind, non-uniform indexing
    bool OutputViewportIndexAndLayer = false;
    bool Multiview = false;
    bool TimestampsOnAllQueues = false;
    bool SubgroupOperations = false;  // basic, vote, arithmetic and ballot in every stage that draws or computes
    uint32_t SubgroupSizeMin = 0, SubgroupSizeMax = 0;
    uint32_t MaxComputeWorkGroupInvocations = 0;
    // Limits root signatures are measured against: the push-constant bytes,
    // the descriptors one pushed set holds (0 without push descriptors) and
    // the sampled images one stage reaches.
    uint32_t MaxPushConstantBytes = 0;
    uint32_t MaxPushDescriptors = 0;
    uint32_t MaxSampledImagesPerStage = 0;
    // Ray tracing: the bytes of a shader-group handle (the shader
    // identifier), the alignment of records and of tables, and the deepest
    // recursion; all 0 without ray tracing.
    uint32_t ShaderGroupHandleSize = 0;
    uint32_t ShaderGroupHandleAlignment = 0;
    uint32_t ShaderGroupBaseAlignment = 0;
    uint32_t MaxRayRecursionDepth = 0;
};

class TGpuDevice : public std::enable_shared_from_this<TGpuDevice> {
public:
    ~TGpuDevice();
    // Makes the device on the first adapter (a hardware one when there is one).
    static HRESULT Create(const TGpuDeviceOptions& Options, std::shared_ptr<TGpuDevice>& Device);

    TGpuAdapterDesc GetAdapterDesc() const;
    // The opened adapter's place in GpuEnumerateAdapters' list.
    int32_t GetAdapterIndex() const;
    TGpuDeviceFeatures GetFeatures() const;
    HRESULT CreateCommandQueue(const TGpuCommandQueueDesc& Desc, TGpuCommandQueuePtr& Queue);
    HRESULT CreateCommandAllocator(TGpuCommandListType Type, TGpuCommandAllocatorPtr& Allocator);
    // The list is created recording into Allocator.
    HRESULT CreateCommandList(uint32_t NodeMask, TGpuCommandListType Type, TGpuCommandAllocator* Allocator,
                              TGpuPipelineState* InitialState, TGpuGraphicsCommandListPtr& List);
    HRESULT CreateFence(uint64_t InitialValue, uint32_t Flags, std::shared_ptr<TGpuFence>& Fence);
    HRESULT CreateCommittedResource(const TGpuHeapProperties& Heap, uint32_t HeapFlags, const TGpuResourceDesc& Desc,
                                    TGpuResourceStates InitialState, const TGpuClearValue* OptimizedClearValue,
                                    TGpuResourcePtr& Resource);
    HRESULT CreateDescriptorHeap(const TGpuDescriptorHeapDesc& Desc, TGpuDescriptorHeapPtr& Heap);
    // A heap of timestamp queries for direct lists; GPU_ERROR_UNSUPPORTED
    // when the device's direct queues write no timestamps.
    HRESULT CreateQueryHeap(const TGpuQueryHeapDesc& Desc, TGpuQueryHeapPtr& Heap);
    // GPU_E_INVALIDARG for layouts this layer cannot express (register
    // spaces above 1, more than 256 bytes of root constants, more
    // descriptors than the device's per-stage limits), with the reason in
    // ErrorText when given.
    HRESULT CreateRootSignature(const TGpuRootSignatureDesc& Desc, TGpuRootSignaturePtr& RootSignature,
                                std::string* ErrorText = nullptr);
    // A shader using a descriptor the root signature does not hold (a
    // binding missing, of another type or too small for its array) is
    // refused, the reason in ErrorText when given.
    HRESULT CreateGraphicsPipelineState(const TGpuGraphicsPipelineStateDesc& Desc, TGpuPipelineStatePtr& State,
                                        std::string* ErrorText = nullptr);
    HRESULT CreateComputePipelineState(const TGpuComputePipelineStateDesc& Desc, TGpuPipelineStatePtr& State,
                                       std::string* ErrorText = nullptr);
    // Whether the device builds ray-tracing acceleration structures.
    bool SupportsRaytracing() const;
    // Buffer sizes an acceleration-structure build needs; GPU_ERROR_UNSUPPORTED
    // (sizes 0) on a device without ray tracing.
    HRESULT GetRaytracingAccelerationStructurePrebuildInfo(const TGpuRaytracingASInputs& Inputs,
                                                           TGpuRaytracingASPrebuildInfo& Info) const;
    // --- Ray tracing: a pipeline of Desc's sub-objects; GPU_ERROR_UNSUPPORTED
    // (no object) on a device without ray tracing, GPU_E_INVALIDARG for one
    // that cannot be made (the reason in ErrorText when given).
    HRESULT CreateStateObject(const TGpuStateObjectDesc& Desc, TGpuStateObjectPtr& StateObject,
                              std::string* ErrorText = nullptr);
    uint32_t GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType Type) const;
    void CopyDescriptorsSimple(uint32_t Count, TGpuCpuDescriptorHandle Dst, TGpuCpuDescriptorHandle Src,
                               TGpuDescriptorHeapType Type);
    // A null Resource writes a null descriptor (reads give zero).
    void CreateShaderResourceView(TGpuResource* Resource, const TGpuShaderResourceViewDesc* Desc,
                                  TGpuCpuDescriptorHandle Dest);
    void CreateUnorderedAccessView(TGpuResource* Resource, const TGpuUnorderedAccessViewDesc* Desc,
                                   TGpuCpuDescriptorHandle Dest);
    // Nothing is written when the address names no live buffer.
    void CreateConstantBufferView(const TGpuConstantBufferViewDesc* Desc, TGpuCpuDescriptorHandle Dest);
    // A sampler into a slot of a sampler heap. Samplers of equal
    // descriptions are one Vulkan sampler, kept while the device lives; once
    // the device's room for samplers is used up, a new description takes the
    // made sampler of the same filter and addressing (or the first made).
    void CreateSampler(const TGpuSamplerDesc* Desc, TGpuCpuDescriptorHandle Dest);
    // Distinct samplers made so far by CreateSampler.
    size_t SamplerCount() const;
    // Whether shaders may sample Format with linear filtering, and whether
    // images of it can be unordered-access views (storage images).
    bool SupportsLinearFiltering(TGpuFormat Format) const;
    bool SupportsUnorderedAccess(TGpuFormat Format) const;
    // Whether images of Format can be drawn into and sampled (a colour
    // format), or be depth-stencil targets.
    bool SupportsRenderTarget(TGpuFormat Format) const;
    bool SupportsDepthStencil(TGpuFormat Format) const;
    // The buffer behind a GPU address and the offset into it; null when none.
    TGpuResource* ResourceOfAddress(uint64_t Address, uint64_t* Offset) const;
    void CreateRenderTargetView(TGpuResource* Resource, const TGpuRenderTargetViewDesc* Desc,
                                TGpuCpuDescriptorHandle Dest);
    void CreateDepthStencilView(TGpuResource* Resource, const TGpuDepthStencilViewDesc* Desc,
                                TGpuCpuDescriptorHandle Dest);
    // Layout of sub-resources of Desc in a buffer (rows aligned to 256 bytes).
    void GetCopyableFootprints(const TGpuResourceDesc& Desc, uint32_t FirstSubresource, uint32_t NumSubresources,
                               uint64_t BaseOffset, TGpuPlacedSubresourceFootprint* Layouts, uint32_t* NumRows,
                               uint64_t* RowSizeInBytes, uint64_t* TotalBytes) const;
    // Whether images of a block-compressed format can be made and sampled.
    bool SupportsBlockCompression() const;
    // The sample counts the device renders Format with, ascending (1 first;
    // empty for a format it cannot render to).
    std::vector<uint32_t> SupportedSampleCounts(TGpuFormat Format) const;
    // Whether swap chains on X server windows can be made.
    bool SupportsPresentation() const;
    // A swap chain on the window, presenting from Queue (a direct queue);
    // GPU_ERROR_UNSUPPORTED without presentation or for a format the window
    // cannot show; GPU_ERROR_SWAPCHAIN_OUT_OF_DATE for a window without area
    // (minimised).
    HRESULT CreateSwapChainForXcbWindow(TGpuCommandQueue* Queue, const TGpuXcbWindow& Window,
                                        const TGpuSwapChainDesc& Desc, TGpuSwapChainPtr& SwapChain);
    // GPU_S_OK while the device works, else the reason it was lost.
    HRESULT GetDeviceRemovedReason() const;
    // Submissions to the driver's queues so far (each wakes its queue;
    // checks).
    uint64_t QueueSubmissions() const;
    // Test hook (device loss): from now on the device answers as a lost one
    // does, with Reason (a removed, hung or reset code) from every call that
    // reports a loss.
    void SimulateDeviceRemoved(HRESULT Reason = GPU_ERROR_DEVICE_REMOVED);
    // Waits until every queue of the device is idle (shutdown, tests).
    HRESULT WaitIdle();
    // Work that does not finish (a shader that never ends): the device is
    // lost as a hung one, and from now on nothing waits for its queues.
    // WaitIdle answers GPU_ERROR_DEVICE_HUNG at once, and the device's end
    // leaves it to the driver, whose threads still run that work, instead of
    // waiting for them.
    void Abandon();
    bool Abandoned() const;
    // Whether a device of this process was abandoned: the driver's threads
    // may run until the process ends, and the process must not wait for
    // them at its exit.
    static bool AnyAbandoned();

private:
    friend class TGpuCommandQueue;
    std::shared_ptr<TGpuDeviceCore> FCore;
};
using TGpuDevicePtr = std::shared_ptr<TGpuDevice>;

// Descriptor slot kinds as seen by later binding code.
enum class TGpuDescriptorKind : uint8_t { Empty = 0, Null, Srv, Uav, Rtv, Dsv, Cbv, Sampler };

// What one descriptor slot holds (a CPU handle points at one of these).
struct TGpuDescriptorSlot {
    TGpuDescriptorKind Kind = TGpuDescriptorKind::Empty;
    TGpuResource* Resource = nullptr;  // not owned, as with descriptors of the design
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuViewDimension Dimension = TGpuViewDimension::Unknown;
    uint32_t Mip = 0;
    uint32_t MipCount = 1;
    uint32_t FirstSlice = 0;
    uint32_t SliceCount = 1;
    uint64_t Offset = 0;  // constant-buffer views: the window of the buffer
    uint64_t Size = 0;
    uint64_t Sampler = 0;  // samplers: the device's sampler
};

// ---------------------------------------------------------------------------
// System: adapters, versions and the Vulkan side of the format table

// Called on the compiling thread after each pipeline the driver compiled
// (graphics, compute, ray tracing; also a failed one); nullptr: none.
void GpuSetPipelineCompiledHook(void (*Hook)());

// The adapters this machine offers (one per Vulkan physical device), in the
// driver's order; empty when no Vulkan driver answers. The first call within
// seconds after GpuQueryVersionInfo answers the list that query read.
std::vector<TGpuAdapterDesc> GpuEnumerateAdapters();

// The Vulkan versions this machine offers: the loader's instance version and
// the highest API version of its adapters (0 when none); packed as Vulkan
// packs them (variant 3 bits, major 7, minor 10, patch 12).
struct TGpuVersionInfo {
    uint32_t InstanceVersion = 0;
    uint32_t HighestDeviceVersion = 0;
};
HRESULT GpuQueryVersionInfo(TGpuVersionInfo& Info);
inline uint32_t GpuVersionMajor(uint32_t V) { return (V >> 22) & 0x7F; }
inline uint32_t GpuVersionMinor(uint32_t V) { return (V >> 12) & 0x3FF; }
inline uint32_t GpuVersionPatch(uint32_t V) { return V & 0xFFF; }

// The Vulkan format (its VkFormat number) that holds the pixels of a format
// number of the design's table, 0 when Vulkan has no counterpart. Typeless
// formats map to a member of their size class (Vulkan views reinterpret
// within the class).
uint32_t GpuFormatToVulkan(int32_t Format);
// The name of that Vulkan format ("VK_FORMAT_R8G8B8A8_UNORM"), "none" when
// there is no counterpart.
std::string GpuFormatVulkanName(int32_t Format);

}  // namespace zelgpu
