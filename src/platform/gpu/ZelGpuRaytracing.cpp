// Ray tracing on Vulkan: acceleration structures built on buffers at GPU
// addresses, ray-tracing pipelines made from state-object descriptions, their
// shader identifiers (shader-group handles) and ray dispatches. A buffer's
// GPU address is its device address on such a device, so the instances of
// a top-level structure and the shader tables name what they name directly.
// A device without ray tracing answers GPU_ERROR_UNSUPPORTED and records
// nothing.

#include "platform/gpu/ZelGpuInternal.h"

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zelgpu {

// ---------------------------------------------------------------------------
// Acceleration structures

VkAccelerationStructureKHR TGpuDeviceCore::AccelerationStructureAt(uint64_t Address) const {
    // AddressLock guards the map and is not recursive, so a caller must not hold it already. Only
    // the exact address a structure was built at matches; an address inside the structure finds
    // nothing.
    std::lock_guard<std::mutex> guard(AddressLock);
    const auto it = AccelerationStructures.find(Address);
    return it == AccelerationStructures.end() ? VK_NULL_HANDLE : it->second.Handle;
}

// The map is keyed by GPU address while one buffer can hold several structures at different
// offsets, so the whole map is scanned for entries of this buffer.
void TGpuDeviceCore::DestroyAccelerationStructuresOf(TGpuResource* Buffer) {
    std::lock_guard<std::mutex> guard(AddressLock);
    for (auto it = AccelerationStructures.begin(); it != AccelerationStructures.end();) {
        if (it->second.Buffer != Buffer) {
            ++it;
            continue;
        }
        DestroyAccelerationStructure(Device, it->second.Handle, nullptr);
        // erase invalidates the iterator it is given and returns the next one, which is why the
        // loop header does not advance.
        it = AccelerationStructures.erase(it);
    }
}

bool TGpuDevice::SupportsRaytracing() const { return FCore->Raytracing; }

namespace {

// The Vulkan description of a build: geometries (bottom level) or the
// instances at an address (top level), and the primitive count of each.
struct TBuildGeometry {
    // Info.pGeometries points into this vector, so it must neither grow nor go away while Info is
    // in use. A copy of the struct still points at the original's vector.
    std::vector<VkAccelerationStructureGeometryKHR> Geometries;
    // Runs parallel to Geometries: entry i is the primitive count of geometry i, later used both
    // for the size query and for the build ranges.
    std::vector<uint32_t> Counts;
    VkAccelerationStructureBuildGeometryInfoKHR Info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
};

// Appends to B, so B must start out empty. On false, B may hold some of the geometries and its
// Info has not been filled in, so it must not be used for a build.
bool DescribeBuild(const TGpuRaytracingASInputs& In, TBuildGeometry& B, std::string* Why = nullptr) {
    const auto fail = [&](const char* Text) {
        if (Why) *Why = Text;
        return false;
    };
    const bool top = In.Type == TGpuRaytracingASType::TopLevel;
    if (top) {
        VkAccelerationStructureGeometryKHR g{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
        g.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
        g.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
        // A top-level build has one geometry however many instances it holds: 500 instances give
        // geometryCount 1 and a count of 500. Only the address is passed on; the GPU reads the
        // instance records there when the build runs.
        g.geometry.instances.data.deviceAddress = In.InstanceDescs;
        B.Geometries.push_back(g);
        B.Counts.push_back(In.NumDescs);
    } else {
        // A null array is accepted when NumDescs is 0, which describes a bottom-level structure
        // with no geometry at all.
        if (In.NumDescs && !In.pGeometryDescs) return fail("no geometries");
        for (uint32_t i = 0; i < In.NumDescs; ++i) {
            const TGpuRaytracingGeometryTriangles& t = In.pGeometryDescs[i].Triangles;
            VkAccelerationStructureGeometryKHR g{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
            g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
            // Only the lowest flag bit, opaque, is carried over; any other geometry flag has no
            // effect here.
            g.flags = (In.pGeometryDescs[i].Flags & 1) ? VK_GEOMETRY_OPAQUE_BIT_KHR : 0;
            auto& tri = g.geometry.triangles;
            tri.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
            tri.vertexFormat = ToVkFormat(t.VertexFormat);
            if (tri.vertexFormat == VK_FORMAT_UNDEFINED) return fail("a vertex format without a counterpart");
            tri.vertexData.deviceAddress = t.VertexBufferStart;
            tri.vertexStride = t.VertexBufferStride;
            // Vulkan wants the highest vertex index, not the count: 24 vertices give 23. The test
            // for zero keeps an empty geometry from wrapping to 0xFFFFFFFF.
            tri.maxVertex = t.VertexCount ? t.VertexCount - 1 : 0;
            if (t.IndexFormat == GPU_FORMAT_UNKNOWN) {
                // Without indices the vertices are taken in order, three to a triangle, and the
                // index address stays zero.
                tri.indexType = VK_INDEX_TYPE_NONE_KHR;
            } else if (t.IndexFormat == GPU_FORMAT_R16_UINT || t.IndexFormat == GPU_FORMAT_R32_UINT) {
                tri.indexType = t.IndexFormat == GPU_FORMAT_R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
                tri.indexData.deviceAddress = t.IndexBuffer;
            } else {
                return fail("an index format other than 16 or 32 bits");
            }
            // The transform is optional: an address of 0 means that the vertices are used as they
            // are.
            tri.transformData.deviceAddress = t.Transform3x4;
            B.Geometries.push_back(g);
            // Counts triangles, from the indices if there are any and else from the vertices: 36
            // indices give 12. The division rounds down, so one or two left over are dropped.
            B.Counts.push_back((t.IndexFormat == GPU_FORMAT_UNKNOWN ? t.VertexCount : t.IndexCount) / 3);
        }
    }
    B.Info.type = top ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR : VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // Allow update, compaction, fast trace, fast build and low memory have
    // the bits of the design's flags.
    B.Info.flags = In.Flags & 0x1Fu;
    // Updating is a build mode in Vulkan and not one of its flags, so this request is translated
    // separately from the flags.
    B.Info.mode = (In.Flags & GPU_RAYTRACING_AS_BUILD_FLAG_PERFORM_UPDATE)
                      ? VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR
                      : VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    B.Info.geometryCount = uint32_t(B.Geometries.size());
    // The pointer is taken only after the last push_back, because growth of the vector moves its
    // elements.
    B.Info.pGeometries = B.Geometries.data();
    return true;
}

// Rounds up to a multiple of A, which need not be a power of two but must not be 0. With A 256,
// 300 becomes 512, while 256 and 0 stay as they are.
uint64_t AlignUp(uint64_t V, uint64_t A) { return (V + A - 1) / A * A; }

}  // namespace

HRESULT TGpuDevice::GetRaytracingAccelerationStructurePrebuildInfo(const TGpuRaytracingASInputs& Inputs,
                                                                   TGpuRaytracingASPrebuildInfo& Info) const {
    // Cleared before any check, so a caller that gets an error reads sizes of zero.
    Info = {};
    if (!FCore->Raytracing) return GPU_ERROR_UNSUPPORTED;
    TBuildGeometry b;
    if (!DescribeBuild(Inputs, b)) return GPU_E_INVALIDARG;
    // The sizes are those of a full build even if the inputs ask for an update; the scratch size
    // for updates comes back from the same query in a field of its own.
    b.Info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    FCore->GetAccelerationStructureBuildSizes(FCore->Device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &b.Info,
                                              b.Counts.data(), &sizes);
    Info.ResultDataMaxSizeInBytes = AlignUp(sizes.accelerationStructureSize, GPU_RAYTRACING_AS_BYTE_ALIGNMENT);
    Info.ScratchDataSizeInBytes = AlignUp(sizes.buildScratchSize, GPU_RAYTRACING_AS_BYTE_ALIGNMENT);
    Info.UpdateScratchDataSizeInBytes = AlignUp(sizes.updateScratchSize, GPU_RAYTRACING_AS_BYTE_ALIGNMENT);
    return GPU_S_OK;
}

// Builds (or updates from Source) the structure at Dest. The structure
// object on Dest's buffer is made at the first build there (again when a
// larger one is built at the same place); writes before the build (inputs
// uploaded or copied) are ordered before it, and the build before every
// later build and ray-tracing shader.
HRESULT TGpuGraphicsCommandList::BuildRaytracingAccelerationStructure(const TGpuRaytracingASInputs& Inputs,
                                                                      uint64_t Dest, uint64_t Scratch,
                                                                      uint64_t Source) {
    ++FImpl->Work;
    auto& L = *FImpl;
    TGpuDeviceCore& core = *L.Core;
    if (!core.Raytracing) return GPU_ERROR_UNSUPPORTED;
    // Builds run on direct and compute lists (queues that compute).
    if (!L.Recording || L.Type == TGpuCommandListType::Copy || !Dest || !Scratch ||
        Dest % GPU_RAYTRACING_AS_BYTE_ALIGNMENT)
        return GPU_E_INVALIDARG;
    TBuildGeometry b;
    if (!DescribeBuild(Inputs, b)) return GPU_E_INVALIDARG;
    // An update starts from an existing structure, so it needs the address of one in Source; a
    // full build ignores Source.
    const bool update = b.Info.mode == VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR;
    if (update && !Source) return GPU_E_INVALIDARG;
    uint64_t offset = 0;
    TGpuResource* buffer = BufferOfAddress(core, Dest, &offset);
    if (!buffer) return GPU_E_INVALIDARG;
    // The copy changes only the mode. Its geometry pointer still refers to b's vector, so b must
    // stay alive and unchanged until the size query has returned.
    TBuildGeometry sizing = b;
    sizing.Info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    core.GetAccelerationStructureBuildSizes(core.Device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &sizing.Info,
                                            b.Counts.data(), &sizes);
    // The structure begins at offset inside the buffer, so both count against its size: in a
    // buffer of 1024 bytes, a structure of 800 fits at offset 0 but not at 256.
    if (offset + sizes.accelerationStructureSize > buffer->SizeInBytes()) return GPU_E_INVALIDARG;
    VkAccelerationStructureKHR dest = VK_NULL_HANDLE;
    {
        // Held from the lookup until the entry is complete, so no other thread that takes the lock
        // sees an entry half made. The operator[] below inserts an empty entry for a new address,
        // which the failing paths must take out again.
        std::lock_guard<std::mutex> guard(core.AddressLock);
        auto& as = core.AccelerationStructures[Dest];
        // A structure already at this address is kept if it has the same type and is large enough:
        // one of 4096 bytes serves a rebuild that needs 3000, but one that needs 5000 replaces it,
        // as does a change between top and bottom level.
        if (as.Handle && (as.Type != b.Info.type || as.Size < sizes.accelerationStructureSize)) {
            core.DestroyAccelerationStructure(core.Device, as.Handle, nullptr);
            as.Handle = VK_NULL_HANDLE;
        }
        if (!as.Handle) {
            VkAccelerationStructureCreateInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
            info.buffer = buffer->Impl()->Buffer;
            info.offset = offset;
            info.size = sizes.accelerationStructureSize;
            info.type = b.Info.type;
            const VkResult r = core.CreateAccelerationStructure(core.Device, &info, nullptr, &as.Handle);
            // Without the erase, the map would keep an entry with no structure and no buffer at
            // this address.
            if (r != VK_SUCCESS) {
                core.AccelerationStructures.erase(Dest);
                return core.Check(r);
            }
            as.Type = b.Info.type;
            // The size the object was created with, not that of the latest build: a smaller
            // rebuild leaves it as it is, so a later one can grow back up to it without a new
            // object.
            as.Size = sizes.accelerationStructureSize;
            as.Buffer = buffer;
            // Instances name bottom-level structures by the GPU address they
            // were built at: it must be the structure's device address.
            VkAccelerationStructureDeviceAddressInfoKHR address{
                VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR};
            address.accelerationStructure = as.Handle;
            if (core.GetAccelerationStructureDeviceAddress(core.Device, &address) != Dest) {
                // The new structure is of no use if instances cannot reach it by Dest, so it is
                // destroyed and its entry removed before the error is returned.
                core.DestroyAccelerationStructure(core.Device, as.Handle, nullptr);
                core.AccelerationStructures.erase(Dest);
                return GPU_ERROR_UNSUPPORTED;
            }
        }
        dest = as.Handle;
    }
    // AccelerationStructureAt takes AddressLock itself, so this lookup has to come after the block
    // above has released it; inside the block it would lock the same mutex twice. Source must be
    // the exact address of an earlier build.
    VkAccelerationStructureKHR source = update ? core.AccelerationStructureAt(Source) : VK_NULL_HANDLE;
    if (update && !source) return GPU_E_INVALIDARG;
    // Vulkan does not allow acceleration structure builds inside a rendering scope. The arguments
    // have been checked by now, so a refused call leaves an open scope alone.
    L.CloseRendering();
    b.Info.dstAccelerationStructure = dest;
    b.Info.srcAccelerationStructure = source;
    b.Info.scratchData.deviceAddress = Scratch;
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges(b.Counts.size());
    // Only the counts are set. The offsets remain zero, since the addresses in the geometries
    // already point at the first vertex, index or instance.
    for (size_t i = 0; i < ranges.size(); ++i) ranges[i].primitiveCount = b.Counts[i];
    const VkAccelerationStructureBuildRangeInfoKHR* rangeList = ranges.data();
    // Shader read is in the list because a build reads its vertices, indices, transforms and
    // instances with that access. The read and write of structures cover earlier builds, such as
    // the bottom-level ones a top-level build refers to, and the scratch memory that builds may
    // share.
    MemoryBarrier(L.Buffer, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                  VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR |
                      VK_ACCESS_2_SHADER_READ_BIT);
    core.CmdBuildAccelerationStructures(L.Buffer, 1, &b.Info, &rangeList);
    // With this barrier a list can build bottom-level structures, then the top-level one over
    // them, then trace rays, without barriers of its own between the steps.
    MemoryBarrier(
        L.Buffer,
        VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR | VK_PIPELINE_STAGE_2_RAY_TRACING_SHADER_BIT_KHR,
        VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    return GPU_S_OK;
}

// ---------------------------------------------------------------------------
// Ray-tracing pipelines

namespace {

// One entry point of a library: its module, its name in the module and stage.
struct TLibraryFunction {
    // Borrowed from the module list in CreateStateObject, which destroys the modules before it
    // returns; the handle must not be used after that.
    VkShaderModule Module = VK_NULL_HANDLE;
    // The entry point's name inside the module. It can differ from the name the function is
    // exported under, which is the key in the map of functions.
    std::string Entry;
    VkShaderStageFlagBits Stage = VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    TGpuShaderBytecode Code;
};

// Owns the Vulkan pipeline, its layout and its set layouts. It is state object and properties in
// one, so GetProperties hands out the same object under another type.
class TGpuRaytracingPipeline final : public TGpuStateObject, public TGpuStateObjectProperties {
public:
    ~TGpuRaytracingPipeline() override {
        // Also runs for a pipeline that CreateStateObject gave up on halfway, so each handle is
        // tested before it is destroyed. Core must be set before anything can fail.
        if (Core->Abandoned.load()) return;
        VkDevice dev = Core->Device;
        if (Pipeline) vkDestroyPipeline(dev, Pipeline, nullptr);
        if (Rt.Layout) vkDestroyPipelineLayout(dev, Rt.Layout, nullptr);
        for (VkDescriptorSetLayout l : Rt.SetLayouts)
            if (l) vkDestroyDescriptorSetLayout(dev, l, nullptr);
    }
    TGpuStateObjectPropertiesPtr GetProperties() const override {
        // The result shares ownership, so the properties keep the pipeline alive even after the
        // caller drops the state object. Self is weak because a strong pointer to itself would
        // keep the object from ever being freed.
        return std::const_pointer_cast<TGpuRaytracingPipeline>(Self.lock());
    }
    // Knows the names of groups only: ray generation, miss and callable functions and hit groups.
    // A closest-hit function asked for by its own name gives null. The pointer leads into
    // Identifiers and is good as long as the pipeline lives.
    const void* GetShaderIdentifier(const char* ExportName) const override {
        if (!ExportName) return nullptr;
        const auto it = Identifiers.find(ExportName);
        return it == Identifiers.end() ? nullptr : it->second.data();
    }
    uint64_t GetPipelineStackSize() const override { return StackSize; }

    std::shared_ptr<TGpuDeviceCore> Core;
    std::weak_ptr<TGpuRaytracingPipeline> Self;
    VkPipeline Pipeline = VK_NULL_HANDLE;
    TGpuRaytracingLayout Rt;
    std::map<std::string, std::vector<uint8_t>> Identifiers;
    uint64_t StackSize = 0;

protected:
    void ApplyName() override { Core->Name(VK_OBJECT_TYPE_PIPELINE, uint64_t(Pipeline), FName); }
};

// The entry points of a SPIR-V module and their ray-tracing stages.
bool ReflectEntryPoints(const TGpuShaderBytecode& Code, std::vector<std::pair<std::string, VkShaderStageFlagBits>>& Out,
                        std::vector<std::pair<uint32_t, uint32_t>>& Structures, std::string& Why) {
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    const spvc_entry_point* entries = nullptr;
    size_t count = 0;
    spvc_resources resources = nullptr;
    // Each step needs the result of the one before, and the chain stops at the first that fails.
    // The parser counts in 32-bit words, so the byte length is divided by 4.
    bool ok = spvc_context_parse_spirv(context, static_cast<const SpvId*>(Code.pShaderBytecode),
                                       Code.BytecodeLength / 4, &ir) == SPVC_SUCCESS &&
              spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                           &compiler) == SPVC_SUCCESS &&
              spvc_compiler_get_entry_points(compiler, &entries, &count) == SPVC_SUCCESS &&
              spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS;
    if (!ok) Why = std::string("a library cannot be reflected: ") + spvc_context_get_last_error_string(context);
    for (size_t i = 0; ok && i < count; ++i) {
        VkShaderStageFlagBits stage;
        switch (entries[i].execution_model) {
            case SpvExecutionModelRayGenerationKHR:
                stage = VK_SHADER_STAGE_RAYGEN_BIT_KHR;
                break;
            case SpvExecutionModelMissKHR:
                stage = VK_SHADER_STAGE_MISS_BIT_KHR;
                break;
            case SpvExecutionModelClosestHitKHR:
                stage = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
                break;
            case SpvExecutionModelAnyHitKHR:
                stage = VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
                break;
            case SpvExecutionModelIntersectionKHR:
                stage = VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
                break;
            case SpvExecutionModelCallableKHR:
                stage = VK_SHADER_STAGE_CALLABLE_BIT_KHR;
                break;
            default:
                // This continues the for loop, not the switch: entry points of other stages, such
                // as compute, are left out, and stage is never read unset.
                continue;
        }
        // The name is copied into a string because the original belongs to the context, which is
        // destroyed at the end.
        Out.emplace_back(entries[i].name, stage);
    }
    const spvc_reflected_resource* list = nullptr;
    size_t listCount = 0;
    if (ok && spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE, &list,
                                                        &listCount) == SPVC_SUCCESS)
        for (size_t i = 0; i < listCount; ++i)
            Structures.emplace_back(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet),
                                    spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding));
    // Frees the parsed module, the compiler and the resource lists along with the context, so
    // nothing that points into them may be used afterwards.
    spvc_context_destroy(context);
    return ok;
}

}  // namespace

// Sub-objects: libraries (SPIR-V modules; an export names an entry point of
// its module, or the module's only one, ExportToRename naming the entry
// point it renames), hit groups, the shader and pipeline configurations and
// the global root signature (its bindings, acceleration structures where the
// libraries declare them). Local root signatures add nothing: a record's
// bytes after its identifier are the shaders' shader-record buffer.
HRESULT TGpuDevice::CreateStateObject(const TGpuStateObjectDesc& Desc, TGpuStateObjectPtr& StateObject,
                                      std::string* ErrorText) {
    StateObject.reset();
    if (!FCore->Raytracing) return GPU_ERROR_UNSUPPORTED;
    if (Desc.Type != TGpuStateObjectType::RaytracingPipeline || (Desc.NumSubobjects && !Desc.pSubobjects))
        return GPU_E_INVALIDARG;
    const auto pipeline = std::make_shared<TGpuRaytracingPipeline>();
    pipeline->Core = FCore;
    pipeline->Self = pipeline;
    VkDevice dev = FCore->Device;
    std::vector<VkShaderModule> modules;
    // Passes its argument through, so an exit can free the modules and return the error in one
    // statement. The pipeline and its layouts are not its concern: the destructor of the pipeline
    // object frees those.
    const auto cleanup = [&](HRESULT Hr) {
        for (VkShaderModule m : modules) vkDestroyShaderModule(dev, m, nullptr);
        return Hr;
    };
    const auto log = [&](const std::string& Text) {
        if (ErrorText) *ErrorText = Text;
    };
    std::map<std::string, TLibraryFunction> functions;
    std::vector<const TGpuHitGroupDesc*> hitGroups;
    TGpuRootSignature* global = nullptr;
    uint32_t recursion = 1;
    std::vector<std::pair<uint32_t, uint32_t>> structures;
    // Sub-objects may come in any order: this loop only collects, and hit groups are matched with
    // functions once all libraries are known. If a pipeline configuration or global root signature
    // appears twice, the last one counts.
    for (uint32_t i = 0; i < Desc.NumSubobjects; ++i) {
        const TGpuStateSubobject& sub = Desc.pSubobjects[i];
        if (!sub.pDesc) continue;
        switch (sub.Type) {
            case TGpuStateSubobjectType::DxilLibrary: {
                const auto& lib = *static_cast<const TGpuDxilLibraryDesc*>(sub.pDesc);
                if (!lib.DXILLibrary.pShaderBytecode || lib.DXILLibrary.BytecodeLength < 20)
                    return cleanup(GPU_E_INVALIDARG);
                std::vector<std::pair<std::string, VkShaderStageFlagBits>> entries;
                std::string why;
                if (!ReflectEntryPoints(lib.DXILLibrary, entries, structures, why) || entries.empty()) {
                    log(why.empty() ? "a library without ray-tracing entry points" : why);
                    return cleanup(GPU_E_INVALIDARG);
                }
                VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
                info.codeSize = lib.DXILLibrary.BytecodeLength;
                info.pCode = static_cast<const uint32_t*>(lib.DXILLibrary.pShaderBytecode);
                VkShaderModule module = VK_NULL_HANDLE;
                const VkResult r = vkCreateShaderModule(dev, &info, nullptr, &module);
                if (r != VK_SUCCESS) return cleanup(FCore->Check(r));
                // Listed right after creation, so that a bad export further down still gets the
                // module destroyed.
                modules.push_back(module);
                // An exact match wins; failing that, a module with a single entry point gives that
                // one whatever the name. So the export "MyMiss" finds "main" in a module that has
                // only "main", but finds nothing if there are two others.
                const auto entryOf =
                    [&](const std::string& Name) -> const std::pair<std::string, VkShaderStageFlagBits>* {
                    for (const auto& e : entries)
                        if (e.first == Name) return &e;
                    return entries.size() == 1 ? &entries[0] : nullptr;
                };
                // A library without an export list offers every ray-tracing entry point under its
                // own name.
                if (lib.NumExports == 0) {
                    for (const auto& e : entries) functions[e.first] = {module, e.first, e.second, lib.DXILLibrary};
                }
                for (uint32_t k = 0; k < lib.NumExports && lib.pExports; ++k) {
                    const TGpuExportDesc& ex = lib.pExports[k];
                    if (!ex.Name) continue;
                    const auto* e = entryOf(ex.ExportToRename ? ex.ExportToRename : ex.Name);
                    if (!e) {
                        log(std::string("the export \"") + ex.Name + "\" names no entry point of its library");
                        return cleanup(GPU_E_INVALIDARG);
                    }
                    // Exports of all libraries share one map, so a name exported twice means the
                    // later function.
                    functions[ex.Name] = {module, e->first, e->second, lib.DXILLibrary};
                }
                break;
            }
            case TGpuStateSubobjectType::HitGroup:
                hitGroups.push_back(static_cast<const TGpuHitGroupDesc*>(sub.pDesc));
                break;
            case TGpuStateSubobjectType::RaytracingPipelineConfig:
                recursion = static_cast<const TGpuRaytracingPipelineConfig*>(sub.pDesc)->MaxTraceRecursionDepth;
                break;
            case TGpuStateSubobjectType::GlobalRootSignature:
                global = static_cast<const TGpuRootSignatureSubobject*>(sub.pDesc)->pRootSignature;
                break;
            default:
                break;
        }
    }
    if (!global) {
        log("no global root signature");
        return cleanup(GPU_E_INVALIDARG);
    }
    // The depth is 1 unless a pipeline configuration says otherwise. Vulkan makes a depth above
    // the device's limit invalid, so it is refused here with a text that gives both numbers.
    if (recursion > FCore->RaytracingProperties.maxRayRecursionDepth) {
        log("a recursion depth of " + std::to_string(recursion) + ", the device allows " +
            std::to_string(FCore->RaytracingProperties.maxRayRecursionDepth));
        return cleanup(GPU_E_INVALIDARG);
    }

    // The global root signature's sets, its bindings that the libraries
    // declare as acceleration structures of that type; every function's
    // resources must be in them.
    const TGpuRootSignature::TImpl& rs = *global->Impl();
    // The types are changed in a copy, because the root signature belongs to the caller and can
    // serve other pipelines, whose shaders may declare the same binding differently.
    TGpuRootSignature::TImpl bindings;
    for (uint32_t set = 0; set < GPU_MAX_REGISTER_SPACES; ++set) bindings.Bindings[set] = rs.Bindings[set];
    for (const auto& [set, binding] : structures) {
        if (set >= GPU_MAX_REGISTER_SPACES) continue;
        auto it = bindings.Bindings[set].find(binding);
        // Bindings that the root signature lacks are passed over here and left to the check of
        // each function below. Arrays of descriptors keep their type.
        if (it == bindings.Bindings[set].end() || it->second.descriptorCount != 1) continue;
        it->second.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        // Kept with the layout so that DispatchRays can hand PushBindings the list of bindings
        // that take a structure.
        pipeline->Rt.AccelerationStructureBindings.emplace_back(set, binding);
    }
    // Must follow the type changes above, since it compares the shaders with the changed bindings
    // and not with the root signature's own.
    for (const auto& [name, f] : functions) {
        std::string why;
        if (!ShaderBindingsFit(bindings, f.Code, name.c_str(), why)) {
            log(why);
            return cleanup(GPU_E_INVALIDARG);
        }
    }
    // A set without bindings gets an empty layout too, so that a set's number stays its index in
    // the array given to the pipeline layout.
    for (uint32_t set = 0; set < rs.SetCount; ++set) {
        std::vector<VkDescriptorSetLayoutBinding> list;
        for (const auto& b : bindings.Bindings[set]) list.push_back(b.second);
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = uint32_t(list.size());
        info.pBindings = list.data();
        const VkResult r = vkCreateDescriptorSetLayout(dev, &info, nullptr, &pipeline->Rt.SetLayouts[set]);
        if (r != VK_SUCCESS) return cleanup(FCore->Check(r));
    }
    VkPushConstantRange push{VK_SHADER_STAGE_ALL, 0, rs.PushBytes};
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = rs.SetCount;
    layoutInfo.pSetLayouts = pipeline->Rt.SetLayouts;
    // Vulkan does not accept a push constant range of size 0, so without push constants no range
    // is passed.
    layoutInfo.pushConstantRangeCount = rs.PushBytes ? 1 : 0;
    layoutInfo.pPushConstantRanges = &push;
    VkResult r = vkCreatePipelineLayout(dev, &layoutInfo, nullptr, &pipeline->Rt.Layout);
    if (r != VK_SUCCESS) return cleanup(FCore->Check(r));

    // Stages and groups: each general function (ray generation, miss,
    // callable) is a group of its own, each hit group one.
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::vector<std::string> groupNames;
    std::map<std::string, uint32_t> stageOf;
    // Adds a function's stage on first use and afterwards returns the same index, so two hit
    // groups that share a closest-hit function share one stage. An unknown name gives
    // VK_SHADER_UNUSED_KHR, which the hit groups below turn into an error.
    const auto stageIndex = [&](const std::string& Name) -> uint32_t {
        const auto it = stageOf.find(Name);
        if (it != stageOf.end()) return it->second;
        const auto f = functions.find(Name);
        if (f == functions.end()) return VK_SHADER_UNUSED_KHR;
        VkPipelineShaderStageCreateInfo st{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        st.stage = f->second.Stage;
        st.module = f->second.Module;
        // Points into the string held by the map entry, so functions must not change until the
        // pipeline has been created.
        st.pName = f->second.Entry.c_str();
        stages.push_back(st);
        return stageOf[Name] = uint32_t(stages.size() - 1);
    };
    // Goes through the names in sorted order. With functions "Hit", "Miss" and "RayGen" and a hit
    // group "HG", the groups are Miss 0, RayGen 1 and HG 2; "Hit" gets no group of its own and
    // becomes stage 2 when HG imports it.
    for (const auto& [name, f] : functions) {
        if (f.Stage != VK_SHADER_STAGE_RAYGEN_BIT_KHR && f.Stage != VK_SHADER_STAGE_MISS_BIT_KHR &&
            f.Stage != VK_SHADER_STAGE_CALLABLE_BIT_KHR)
            continue;
        VkRayTracingShaderGroupCreateInfoKHR g{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        g.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
        g.generalShader = stageIndex(name);
        g.closestHitShader = g.anyHitShader = g.intersectionShader = VK_SHADER_UNUSED_KHR;
        groups.push_back(g);
        groupNames.push_back(name);
    }
    for (const TGpuHitGroupDesc* h : hitGroups) {
        if (!h->HitGroupExport) continue;
        VkRayTracingShaderGroupCreateInfoKHR g{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        g.type = h->Type == TGpuHitGroupType::Triangles ? VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR
                                                        : VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR;
        g.generalShader = VK_SHADER_UNUSED_KHR;
        const auto import = [&](const char* Name) { return Name ? stageIndex(Name) : VK_SHADER_UNUSED_KHR; };
        g.closestHitShader = import(h->ClosestHitShaderImport);
        g.anyHitShader = import(h->AnyHitShaderImport);
        g.intersectionShader = import(h->IntersectionShaderImport);
        // An import left out and an import not found both end as unused, so the given name is what
        // tells them apart. Only a name that was given and not found is an error.
        if ((h->ClosestHitShaderImport && g.closestHitShader == VK_SHADER_UNUSED_KHR) ||
            (h->AnyHitShaderImport && g.anyHitShader == VK_SHADER_UNUSED_KHR) ||
            (h->IntersectionShaderImport && g.intersectionShader == VK_SHADER_UNUSED_KHR)) {
            log(std::string("the hit group \"") + h->HitGroupExport + "\" imports a function no library exports");
            return cleanup(GPU_E_INVALIDARG);
        }
        groups.push_back(g);
        groupNames.push_back(h->HitGroupExport);
    }
    if (groups.empty()) {
        log("no shader groups");
        return cleanup(GPU_E_INVALIDARG);
    }
    VkRayTracingPipelineCreateInfoKHR info{VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
    info.stageCount = uint32_t(stages.size());
    info.pStages = stages.data();
    info.groupCount = uint32_t(groups.size());
    info.pGroups = groups.data();
    info.maxPipelineRayRecursionDepth = recursion;
    info.layout = pipeline->Rt.Layout;
    r = FCore->CreateRayTracingPipelines(dev, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->Pipeline);
    NotePipelineCompiled();
    if (r != VK_SUCCESS) return cleanup(FCore->Check(r));
    // Vulkan lets shader modules be destroyed once the pipeline is made. The exits below therefore
    // return directly; calling this again would destroy the modules twice.
    cleanup(GPU_S_OK);

    // The identifiers: the device's handles, in the design's 32 bytes.
    const uint32_t handleSize = FCore->RaytracingProperties.shaderGroupHandleSize;
    // The handles come back packed in group order: with 3 groups of 32 bytes the buffer has 96,
    // and group 2 starts at 64.
    std::vector<uint8_t> handles(size_t(handleSize) * groups.size());
    r = FCore->GetRayTracingShaderGroupHandles(dev, pipeline->Pipeline, 0, uint32_t(groups.size()), handles.size(),
                                               handles.data());
    if (r != VK_SUCCESS) return FCore->Check(r);
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<uint8_t> id(GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, 0);
        std::memcpy(id.data(), handles.data() + g * handleSize, handleSize);
        // groupNames was filled in step with groups, so index g names the group whose handle was
        // just copied.
        pipeline->Identifiers[groupNames[g]] = std::move(id);
    }
    // Set only now, so after any failure the caller's pointer is empty, as the reset at the top
    // left it.
    StateObject = pipeline;
    return GPU_S_OK;
}

HRESULT TGpuGraphicsCommandList::SetPipelineState1(TGpuStateObject* StateObject) {
    if (!FImpl->Core->Raytracing) return GPU_ERROR_UNSUPPORTED;
    // A null pointer fails this cast too, so a pipeline cannot be unset through this call. The
    // check is also what makes the static_cast in DispatchRays valid.
    if (!dynamic_cast<TGpuRaytracingPipeline*>(StateObject)) return GPU_E_INVALIDARG;
    // Only remembered here; binding waits for DispatchRays. The list does not share ownership, so
    // the state object has to stay alive while the list uses it.
    FImpl->RaytracingPipeline = StateObject;
    return GPU_S_OK;
}

// The pipeline set by SetPipelineState1 on the compute root signature and
// its arguments; the tables' addresses are device addresses.
HRESULT TGpuGraphicsCommandList::DispatchRays(const TGpuDispatchRaysDesc& Desc) {
    ++FImpl->Work;
    auto& L = *FImpl;
    if (!L.Core->Raytracing) return GPU_ERROR_UNSUPPORTED;
    auto* pipeline = static_cast<TGpuRaytracingPipeline*>(L.RaytracingPipeline);
    if (!L.Recording || L.Type == TGpuCommandListType::Copy || !pipeline || !L.Compute.Root ||
        !Desc.RayGenerationShaderRecord.StartAddress)
        return GPU_E_INVALIDARG;
    // An empty dispatch succeeds and records nothing, but only after the checks above, so wrong
    // arguments are reported even then.
    if (Desc.Width == 0 || Desc.Height == 0 || Desc.Depth == 0) return GPU_S_OK;
    L.CloseRendering();
    vkCmdBindPipeline(L.Buffer, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, pipeline->Pipeline);
    // The list's record of the bound pipeline and layout is cleared, since this pipeline is bound
    // outside it and brings a layout of its own through Rt.
    L.BoundPipeline = VK_NULL_HANDLE;
    L.BoundLayout = VK_NULL_HANDLE;
    PushBindings(L, L.Compute, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, &pipeline->Rt);
    // A table without an address or size becomes an all-zero region, which Vulkan takes as no
    // table. A stride of 0 makes the table a single record: size 64 gives stride 64.
    const auto region = [](uint64_t Address, uint64_t Stride, uint64_t Size) {
        VkStridedDeviceAddressRegionKHR r{};
        if (!Address || !Size) return r;
        r.deviceAddress = Address;
        r.stride = Stride ? Stride : Size;
        r.size = Size;
        return r;
    };
    // Vulkan requires the stride of the ray generation region to equal its size, so the record's
    // size is passed for both.
    const VkStridedDeviceAddressRegionKHR raygen =
        region(Desc.RayGenerationShaderRecord.StartAddress, Desc.RayGenerationShaderRecord.SizeInBytes,
               Desc.RayGenerationShaderRecord.SizeInBytes);
    const VkStridedDeviceAddressRegionKHR miss =
        region(Desc.MissShaderTable.StartAddress, Desc.MissShaderTable.StrideInBytes, Desc.MissShaderTable.SizeInBytes);
    const VkStridedDeviceAddressRegionKHR hit =
        region(Desc.HitGroupTable.StartAddress, Desc.HitGroupTable.StrideInBytes, Desc.HitGroupTable.SizeInBytes);
    const VkStridedDeviceAddressRegionKHR callable =
        region(Desc.CallableShaderTable.StartAddress, Desc.CallableShaderTable.StrideInBytes,
               Desc.CallableShaderTable.SizeInBytes);
    L.Core->CmdTraceRays(L.Buffer, &raygen, &miss, &hit, &callable, Desc.Width, Desc.Height, Desc.Depth);
    return GPU_S_OK;
}

}  // namespace zelgpu
