/*
 * Builds ray tracing acceleration structures on two levels: bottom-level ones from triangle
 * buffers, and a top-level one from instances that place them. Both generators expect the same
 * order: add entries, call ComputeASBufferSizes, supply buffers of those sizes, then call
 * Generate, which relies on the flags stored by the size step. The top-level generator also keeps
 * a pool of bottom-level generators. Entries are counted by an index that starts at -1, so a soft
 * reset can keep the arrays for reuse while only entries up to the index are valid.
 */
#include "renderer_foundation/QMX_D3D_Renderer_DXR_RAS_Generator.h"

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <cstring>

using namespace zelgpu;

// Rounds up to the next multiple of the alignment. With an alignment of 256, 1000 becomes 1024,
// 1024 stays as it is, and 0 stays 0, so a zero size remains recognisable as a failure.
uint64_t DXR_AlignASSize(uint64_t Size) {
    const uint64_t a = GPU_RAYTRACING_AS_BYTE_ALIGNMENT;
    return (Size + a - 1) / a * a;
}

namespace {

// A query set by the owner replaces the device completely, so sizes can be obtained with a null
// device. Info is zeroed first, so the exit without a device leaves zero sizes behind.
HRESULT DXRPrebuild(const TQMX_DXR_PrebuildInfoQuery& Query, TGpuDevice* Device, const TGpuRaytracingASInputs& In,
                    TGpuRaytracingASPrebuildInfo& Info) {
    Info = {};
    if (Query) return Query(In, Info);
    if (!Device) return E_NOINTERFACE;
    return Device->GetRaytracingAccelerationStructurePrebuildInfo(In, Info);
}

// Null maps to address 0, which is how a full build passes its absent previous structure.
uint64_t DXRAddressOf(TGpuResource* R) { return R ? R->GetGPUVirtualAddress() : 0; }

// The aligned scratch and result sizes a build of In needs; zero (and a hint)
// where the device cannot tell.
void DXRBufferSizes(const TQMX_DXR_PrebuildInfoQuery& Query, TGpuDevice* Device, const TGpuRaytracingASInputs& In,
                    const QString& DebugName, uint64_t& Scratch, uint64_t& Result) {
    TGpuRaytracingASPrebuildInfo info;
    const HRESULT hr = DXRPrebuild(Query, Device, In, info);
    if (Failed(hr))
        RendererHintText(DebugName + QStringLiteral(".ComputeASBufferSizes() error: ") + DXResultToString(hr) +
                         QStringLiteral(" (ray tracing is not supported by this device)"));
    // Reached after a failure too: sizes left at zero round to zero, and the size tests of the
    // bottom-level generator then refuse to build.
    Scratch = DXR_AlignASSize(info.ScratchDataSizeInBytes);
    Result = DXR_AlignASSize(info.ResultDataMaxSizeInBytes);
}

// Records the build of In (an update where asked and allowed) into the list,
// then the barrier that lets later work read the result.
bool DXRRecordBuild(TGpuGraphicsCommandList* List, TGpuRaytracingASInputs In, uint32_t Flags, bool UpdateOnly,
                    bool CanUpdate, TGpuResource* Result, TGpuResource* Scratch, TGpuResource* Previous,
                    const QString& DebugName) {
    // A null list is refused without a message, unlike a failed build.
    if (!List) return false;
    // An update keeps the flags the structure was built with.
    In.Flags = UpdateOnly && CanUpdate ? (Flags | GPU_RAYTRACING_AS_BUILD_FLAG_PERFORM_UPDATE) : Flags;
    const HRESULT hr = List->BuildRaytracingAccelerationStructure(In, DXRAddressOf(Result), DXRAddressOf(Scratch),
                                                                  DXRAddressOf(Previous));
    if (Failed(hr)) {
        RendererHintText(DebugName + QStringLiteral(".Generate() error: ") + DXResultToString(hr) +
                         QStringLiteral(" (ray tracing is not supported by this device)"));
        return false;
    }
    // A top-level build or a ray dispatch recorded later reads this buffer; without the barrier
    // the GPU could start reading before the build has finished writing.
    List->UAVBarrier(Result);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bottom level

TQMX_Renderer_DXR_BLAS_Generator::TQMX_Renderer_DXR_BLAS_Generator() {
    FRAYTRACING_BLAS_Scratch.Prepare();
    FRAYTRACING_BLAS_Result.Prepare();
    Reset(false);
}

TQMX_Renderer_DXR_BLAS_Generator::~TQMX_Renderer_DXR_BLAS_Generator() { Reset(true); }

// Besides naming the generator, this does a full Reset, so geometry added earlier is lost and Init
// has to come before AddVertexBuffer.
void TQMX_Renderer_DXR_BLAS_Generator::Init(const QString& aDebugName) {
    DebugName = aDebugName + QStringLiteral(".BLAS_Generator");
    FRAYTRACING_BLAS_Scratch_DataSizeInBytes = 0;
    FRAYTRACING_BLAS_Result_DataMaxSizeInBytes = 0;
    Reset(true);
}

// The soft form only rewinds the index and keeps the geometry array and the buffers for the next
// round; the full form drops them as well. In both cases the zeroed sizes make Generate refuse
// until ComputeASBufferSizes has run again.
void TQMX_Renderer_DXR_BLAS_Generator::Reset(bool ReleaseResources) {
    m_scratchSizeInBytes = 0;
    m_resultSizeInBytes = 0;
    m_vertexBuffers_Index = -1;
    if (ReleaseResources) {
        m_vertexBuffers.clear();
        SetToNil_RAS_BLAS_Resources();
    }
}

void TQMX_Renderer_DXR_BLAS_Generator::SetToNil_RAS_BLAS_Resources() {
    FRAYTRACING_BLAS_Scratch.SetToNil();
    FRAYTRACING_BLAS_Result.SetToNil();
}

// Appends one triangle geometry. Only GPU addresses are stored, not the resources, so the caller
// has to keep the vertex, index and transform buffers alive until the GPU has run the build.
// Positions must be three floats at the start of each vertex, and indices must be 32 bits wide.
void TQMX_Renderer_DXR_BLAS_Generator::AddVertexBuffer(TGpuResource* vertexBuffer, uint64_t vertexOffsetInBytes,
                                                       uint32_t vertexCount, uint32_t vertexSizeInBytes,
                                                       TGpuResource* indexBuffer, uint64_t indexOffsetInBytes,
                                                       uint32_t indexCount, TGpuResource* transformBuffer,
                                                       uint64_t transformOffsetInBytes, bool isOpaque) {
    ++m_vertexBuffers_Index;
    // Grows only when no slot is left over. After three geometries and a soft reset, the next call
    // reuses slot 0 of an array that still has three entries.
    if (size_t(m_vertexBuffers_Index) >= m_vertexBuffers.size())
        m_vertexBuffers.resize(size_t(m_vertexBuffers_Index) + 1);
    TGpuRaytracingGeometryDesc& g = m_vertexBuffers[size_t(m_vertexBuffers_Index)];
    // A reused slot still holds the geometry of an earlier round, so it is emptied before it is
    // filled.
    g = {};
    g.Flags = isOpaque ? 1 : 0;
    // Address 0 means no transform; the offset is added only when there is a buffer, or a bare
    // offset would be taken for an address.
    g.Triangles.Transform3x4 = transformBuffer ? DXRAddressOf(transformBuffer) + transformOffsetInBytes : 0;
    g.Triangles.IndexFormat = indexBuffer ? GPU_FORMAT_R32_UINT : GPU_FORMAT_UNKNOWN;
    g.Triangles.VertexFormat = GPU_FORMAT_R32G32B32_FLOAT;
    g.Triangles.IndexCount = indexCount;
    g.Triangles.VertexCount = vertexCount;
    g.Triangles.IndexBuffer = indexBuffer ? DXRAddressOf(indexBuffer) + indexOffsetInBytes : 0;
    g.Triangles.VertexBufferStart = DXRAddressOf(vertexBuffer) + vertexOffsetInBytes;
    g.Triangles.VertexBufferStride = vertexSizeInBytes;
}

// Stores the flags and sizes that Generate checks later, so it has to run after the last
// AddVertexBuffer and before Generate. Sizes of 0 mean that they could not be determined.
void TQMX_Renderer_DXR_BLAS_Generator::ComputeASBufferSizes(TGpuDevice* device, bool allowUpdate,
                                                            uint64_t& scratchSizeInBytes, uint64_t& resultSizeInBytes) {
    m_flags = allowUpdate ? GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE : 0;
    TGpuRaytracingASInputs in;
    in.Type = TGpuRaytracingASType::BottomLevel;
    in.Flags = m_flags;
    // The count comes from the index and not from the array, which may hold leftover slots after a
    // soft reset: index 0 gives 1 even if the array has three entries.
    in.NumDescs = uint32_t(m_vertexBuffers_Index + 1);
    in.pGeometryDescs = m_vertexBuffers.empty() ? nullptr : m_vertexBuffers.data();
    DXRBufferSizes(PrebuildInfo, device, in, DebugName, m_scratchSizeInBytes, m_resultSizeInBytes);
    scratchSizeInBytes = m_scratchSizeInBytes;
    resultSizeInBytes = m_resultSizeInBytes;
}

// Checks everything before it records, so a false result from one of these tests leaves the
// command list unchanged. An update needs allowUpdate in the size step as well as the previous
// structure. The buffers belong to the caller and have to be at least as large as the computed
// sizes; their real size is not compared.
bool TQMX_Renderer_DXR_BLAS_Generator::Generate(TGpuGraphicsCommandList* commandList, TGpuResource* scratchBuffer,
                                                TGpuResource* resultBuffer, bool updateOnly,
                                                TGpuResource* previousResult) {
    const bool canUpdate = (m_flags & GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE) != 0;
    auto fail = [&](const char* Text) {
        RendererHintText(DebugName + QLatin1String(Text));
        return false;
    };
    if (updateOnly && !canUpdate)
        return fail(" error: Cannot update a bottom-level AS not originally built for updates");
    if (m_scratchSizeInBytes == 0 || m_resultSizeInBytes == 0)
        return fail(
            " error: Invalid scratch and result buffer sizes - ComputeASBufferSizes needs to be called before "
            "Build");
    if (updateOnly && !previousResult)
        return fail(" error: Bottom-level hierarchy update requires the previous hierarchy");
    if (!scratchBuffer || !resultBuffer) return fail(" error: scratchBuffer or resultBuffer = nil");
    if (m_vertexBuffers.empty() || m_vertexBuffers_Index < 0) return fail(" error: No vertexBuffers assigned");
    TGpuRaytracingASInputs in;
    in.Type = TGpuRaytracingASType::BottomLevel;
    in.NumDescs = uint32_t(m_vertexBuffers_Index + 1);
    in.pGeometryDescs = m_vertexBuffers.data();
    return DXRRecordBuild(commandList, in, m_flags, updateOnly, canUpdate, resultBuffer, scratchBuffer, previousResult,
                          DebugName);
}

// Does the whole sequence for a bottom-level structure: compute sizes, create the generator's own
// scratch and result buffers, record a full build. With WaitForCommandManagerExecute it also opens
// the recording and executes it; without it the caller must already be recording and has to
// execute the list before the structure can be used.
bool TQMX_Renderer_DXR_BLAS_Generator::ComputeAndGenerate(TQMX_D3D_Renderer_Foundation& Renderer,
                                                          const QString& BaseDebugName, TGpuDevice* device,
                                                          TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap_CPU,
                                                          bool allowUpdate,
                                                          TQMX_D3D12_Renderer_CommandManager* CommandManager_Compute,
                                                          bool WaitForCommandManagerExecute, bool, TGpuResource*) {
    ComputeASBufferSizes(device, allowUpdate, FRAYTRACING_BLAS_Scratch_DataSizeInBytes,
                         FRAYTRACING_BLAS_Result_DataMaxSizeInBytes);
    const QString check = BaseDebugName + QStringLiteral(
                                              "TQMX_Renderer_DXR_BLAS_Generator.ComputeAndGenerate."
                                              "ComputeASBufferSizes()");
    // A zero size ends the call before the command manager is entered, so nothing has to be left
    // again.
    if (FRAYTRACING_BLAS_Scratch_DataSizeInBytes == 0 || FRAYTRACING_BLAS_Result_DataMaxSizeInBytes == 0) {
        RendererHintText(check + QStringLiteral(" error: BLAS or TLAS size = 0"));
        return false;
    }
    if (!CommandManager_Compute) return false;
    HRESULT hr = S_OK;
    bool result = false;
    try {
        if (WaitForCommandManagerExecute)
            hr = Renderer.D3D12_CommandManager_EnterBeginRecording(CommandManager_Compute, false);
        if (Succeeded(hr)) {
            // Sizes stay 64-bit all the way to the buffers.
            HRESULT created = Renderer.D3D12_Create_RASBuffer(
                BaseDebugName + QStringLiteral(".BLAS_Scratch"), &FRAYTRACING_BLAS_Scratch,
                int64_t(FRAYTRACING_BLAS_Scratch_DataSizeInBytes), DescriptorHeap_CPU, false,
                GPU_RESOURCE_STATE_UNORDERED_ACCESS, CommandManager_Compute, false);
            // The result buffer is attempted only if the scratch buffer succeeded, so the code
            // logged below belongs to the first failure.
            if (Succeeded(created))
                created = Renderer.D3D12_Create_RASBuffer(
                    BaseDebugName + QStringLiteral(".BLAS_Result"), &FRAYTRACING_BLAS_Result,
                    int64_t(FRAYTRACING_BLAS_Result_DataMaxSizeInBytes), DescriptorHeap_CPU, false,
                    GPU_RESOURCE_STATE_COMMON, CommandManager_Compute, false);
            if (Failed(created)) DXCheckResult(created, false, false, check);
            if (FRAYTRACING_BLAS_Scratch.IsNotNil() && FRAYTRACING_BLAS_Result.IsNotNil())
                result = Generate(CommandManager_Compute->CommandList(),
                                  FRAYTRACING_BLAS_Scratch.RASBuffer12->GPUResource.get(),
                                  FRAYTRACING_BLAS_Result.RASBuffer12->GPUResource.get(), false, nullptr);
            // Also reached when creating or recording failed, so a manager entered above is left
            // again. A failed execution turns a successful recording into false.
            if (WaitForCommandManagerExecute) {
                hr = Renderer.D3D12_CommandManager_EndExecuteAndLeave(CommandManager_Compute, true);
                if (Failed(hr)) {
                    DXCheckResult(hr, false, false, check);
                    result = false;
                }
            }
        } else {
            DXCheckResult(hr, false, false, check);
        }
    } catch (...) {
        RendererHintText(check + QStringLiteral(" exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Instances

void TQMX_DXR_TLAS_Instance::Instance(const TGpuResourcePtr& blAS, const TD3DXMATRIX* tr, uint32_t iID, uint32_t hgId,
                                      uint64_t DXR_GPUAddress_CB_Matrixes) {
    bottomLevelAS = blAS;
    // A null transform keeps the matrix the record already has. AddInstance assigns a fresh record
    // first, so there it means the default matrix.
    if (tr) transform = *tr;
    instanceID = iID;
    hitGroupIndex = hgId;
    perInstance_DXR_GPUAddress_CB_Matrixes = DXR_GPUAddress_CB_Matrixes;
}

// ---------------------------------------------------------------------------
// Top level

TQMX_Renderer_DXR_TLAS_Generator::TQMX_Renderer_DXR_TLAS_Generator() { Reset(true, false); }

TQMX_Renderer_DXR_TLAS_Generator::~TQMX_Renderer_DXR_TLAS_Generator() { Reset(true, true); }

void TQMX_Renderer_DXR_TLAS_Generator::Init(const QString& aDebugName) {
    DebugName = aDebugName + QStringLiteral(".TLAS_Generator");
    Reset(true, false);
}

// Rewinds the instances and the pool of bottom-level generators. The soft form keeps instance
// records and generators for reuse; ReleaseResources frees both. The flags are cleared too, so an
// update is refused until ComputeASBufferSizes has been called with allowUpdate again.
void TQMX_Renderer_DXR_TLAS_Generator::Reset(bool, bool ReleaseResources) {
    m_flags = 0;
    m_scratchSizeInBytes = 0;
    m_instanceDescsSizeInBytes = 0;
    m_resultSizeInBytes = 0;
    m_instances_Index = -1;
    if (ReleaseResources) {
        for (TQMX_DXR_TLAS_Instance*& i : m_instances) {
            // Only records created by this generator are deleted; those taken over by pointer
            // belong to someone else and are merely forgotten. The owner is read through the
            // pointer, so such records must still exist at this time.
            if (i && i->FOwner_TLAS_Generator_Ptr == this) delete i;
            i = nullptr;
        }
        m_instances.clear();
    }
    // An index of -1 means that no bottom-level generator has been started, so the pool has
    // nothing to rewind.
    if (FBLAS_Index == -1) return;
    if (ReleaseResources) {
        BLAS_Generators_Reset(true);
        return;
    }
    // Every pooled generator is rewound, not just the current one, and the increment below then
    // makes the first of them current again.
    for (auto& g : FBLAS_Generators) g->Reset(false);
    FBLAS_Index = -1;
    BLAS_Generators_Increment();
}

// Works in two ways. With Instance_Ptr the slot just points to that record, which stays with its
// owner, and the other arguments are ignored. Without it the slot gets a record owned by this
// generator and filled from the arguments.
void TQMX_Renderer_DXR_TLAS_Generator::AddInstance(const TGpuResourcePtr& bottomLevelAS, const TD3DXMATRIX* transform,
                                                   uint32_t instanceID, uint32_t hitGroupIndex,
                                                   uint64_t DXR_GPUAddress_CB_Matrixes,
                                                   TQMX_DXR_TLAS_Instance* Instance_Ptr) {
    ++m_instances_Index;
    if (size_t(m_instances_Index) >= m_instances.size()) m_instances.resize(size_t(m_instances_Index) + 1, nullptr);
    TQMX_DXR_TLAS_Instance*& slot = m_instances[size_t(m_instances_Index)];
    // A record of this generator left in the slot by a soft reset is reused.
    if (slot && slot->FOwner_TLAS_Generator_Ptr == this && Instance_Ptr) {
        // The slot is about to point to another record, so the generator's own one has to be freed
        // here or nothing would refer to it any more.
        delete slot;
        slot = nullptr;
    }
    if (Instance_Ptr) {
        slot = Instance_Ptr;
        return;
    }
    // A foreign record left in the slot must not be overwritten, because its owner still uses it;
    // a new one takes its place.
    if (!slot || slot->FOwner_TLAS_Generator_Ptr != this) slot = new TQMX_DXR_TLAS_Instance();
    *slot = TQMX_DXR_TLAS_Instance{};
    // Set after the assignment above, which overwrote the owner as well. Without it Reset would
    // take the record for a foreign one and never delete it.
    slot->FOwner_TLAS_Generator_Ptr = this;
    slot->Instance(bottomLevelAS, transform, instanceID, hitGroupIndex, DXR_GPUAddress_CB_Matrixes);
}

// Needs a bottom-level generator that already has its result buffer, for example from
// ComputeAndGenerate; otherwise it returns false and adds nothing.
bool TQMX_Renderer_DXR_TLAS_Generator::AddInstanceFrom(TQMX_Renderer_DXR_BLAS_Generator* bottomLevelGenerator,
                                                       const TD3DXMATRIX* transform, uint32_t instanceID,
                                                       uint32_t hitGroupIndex, uint64_t DXR_GPUAddress_CB_Matrixes) {
    if (!bottomLevelGenerator || bottomLevelGenerator->FRAYTRACING_BLAS_Result.IsNil()) return false;
    AddInstance(bottomLevelGenerator->FRAYTRACING_BLAS_Result.RASBuffer12->GPUResource, transform, instanceID,
                hitGroupIndex, DXR_GPUAddress_CB_Matrixes);
    return true;
}

// Shares the source's records and does not copy them, so later changes to a record show in both
// generators, and the records have to outlive their use here. Entries without a bottom-level
// structure are left out, so indexes can differ from the source: if entry 1 of three is empty,
// source entry 2 becomes entry 1 here.
void TQMX_Renderer_DXR_TLAS_Generator::AddInstancesFrom(const TQMX_Renderer_DXR_TLAS_Generator& SourceGenerator) {
    for (int32_t i = 0; i <= SourceGenerator.m_instances_Index; ++i) {
        TQMX_DXR_TLAS_Instance* inst = SourceGenerator.GetInstance(i);
        if (inst && inst->bottomLevelAS) AddInstance(nullptr, nullptr, 0, 0, 0, inst);
    }
}

TQMX_DXR_TLAS_Instance* TQMX_Renderer_DXR_TLAS_Generator::GetInstance(int32_t Index) const {
    // Tested against the index as well as the array size, so records left over from before a soft
    // reset cannot be reached.
    if (Index < 0 || Index > m_instances_Index || size_t(Index) >= m_instances.size()) return nullptr;
    return m_instances[size_t(Index)];
}

// Address 0 counts as not set. Address is written only when the result is true, so the caller's
// value survives a false one.
bool TQMX_Renderer_DXR_TLAS_Generator::GetDXR_GPUAddress_CB_MatrixesIfSet(int32_t Index, uint64_t& Address) const {
    const TQMX_DXR_TLAS_Instance* i = GetInstance(Index);
    if (!i || i->perInstance_DXR_GPUAddress_CB_Matrixes == 0) return false;
    Address = i->perInstance_DXR_GPUAddress_CB_Matrixes;
    return true;
}

// A negative NumElements sizes for the instances added so far, and having none is an error that
// returns three zeros. A value of 0 or more is taken as given, which allows buffers to be sized
// before the instances are added; it must not be lower than the number that Generate will build.
void TQMX_Renderer_DXR_TLAS_Generator::ComputeASBufferSizes(TGpuDevice* device, bool allowUpdate,
                                                            uint64_t& scratchSizeInBytes, uint64_t& resultSizeInBytes,
                                                            uint64_t& descriptorsSizeInBytes, int32_t NumElements) {
    if (NumElements < 0) {
        if (m_instances_Index < 0) {
            RendererHintText(DebugName + QStringLiteral(".ComputeASBufferSizes() error: Length(m_instances) = 0"));
            scratchSizeInBytes = resultSizeInBytes = descriptorsSizeInBytes = 0;
            return;
        }
        NumElements = m_instances_Index + 1;
    }
    m_flags = allowUpdate ? GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE : 0;
    TGpuRaytracingASInputs in;
    in.Type = TGpuRaytracingASType::TopLevel;
    in.Flags = m_flags;
    in.NumDescs = uint32_t(NumElements);
    DXRBufferSizes(PrebuildInfo, device, in, DebugName, m_scratchSizeInBytes, m_resultSizeInBytes);
    // With 64 bytes per descriptor and an alignment of 256, 5 instances need 320 bytes and are
    // given 512.
    m_instanceDescsSizeInBytes = DXR_AlignASSize(uint64_t(NumElements) * GPU_RAYTRACING_INSTANCE_DESC_SIZE);
    scratchSizeInBytes = m_scratchSizeInBytes;
    resultSizeInBytes = m_resultSizeInBytes;
    descriptorsSizeInBytes = m_instanceDescsSizeInBytes;
}

// Writes the instance descriptors through a CPU mapping and then records the build that reads
// them. The GPU reads this buffer when the list runs, so it must stay alive and unchanged until
// then. The descriptors are rewritten for an update too, which is how moved instances get their
// new transforms.
bool TQMX_Renderer_DXR_TLAS_Generator::Generate(TGpuGraphicsCommandList* commandList, TGpuResource* scratchBuffer,
                                                TGpuResource* resultBuffer, TGpuResource* descriptorsBuffer,
                                                bool updateOnly, TGpuResource* previousResult) {
    void* mapped = nullptr;
    if (!descriptorsBuffer || Failed(descriptorsBuffer->Map(0, nullptr, &mapped)) || !mapped) {
        RendererHintText(DebugName + QStringLiteral(" error: Cannot map the instance descriptor buffer - is it in the "
                                                    "upload heap?"));
        return false;
    }
    // Never past the buffer: as many descriptors as it holds.
    const uint64_t capacity = descriptorsBuffer->SizeInBytes();
    // A full build clears the whole computed area first, so no descriptors of an earlier, longer
    // list remain behind the new ones. An update leaves that remainder alone.
    if (!updateOnly) std::memset(mapped, 0, size_t(std::min(m_instanceDescsSizeInBytes, capacity)));
    auto* descs = static_cast<TQMX_DXR_InstanceDesc*>(mapped);
    for (int32_t i = 0; i <= m_instances_Index; ++i) {
        if (uint64_t(i + 1) * sizeof(TQMX_DXR_InstanceDesc) > capacity) break;
        const TQMX_DXR_TLAS_Instance* inst = m_instances[size_t(i)];
        // An empty slot is written as an all-zero descriptor instead of being skipped, so later
        // instances keep their index. Its acceleration structure address of 0 makes it an inactive
        // instance.
        TQMX_DXR_InstanceDesc d{};
        if (inst) {
            // Swaps rows and columns: the source keeps its translation in the fourth row, the
            // descriptor in the fourth column. An x offset of 5 in m[3][0] ends up in
            // Transform[0][3], and the source's fourth column is dropped.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) d.Transform[r][c] = inst->transform.m[c][r];
            // The instance's own ID, as the shaders' InstanceID() expects.
            d.InstanceID_Mask = (inst->instanceID & 0xFFFFFFu) | (0xFFu << 24);
            // Both packed fields keep a value in the low 24 bits and use the top byte for
            // something else: hit group 2 becomes 0x01000002 here, and instance ID 5 with its mask
            // becomes 0xFF000005 above. The masking keeps larger values from spilling into the top
            // byte.
            d.HitGroupIndex_Flags = (inst->hitGroupIndex & 0xFFFFFFu) | (1u << 24);
            d.AccelerationStructure = DXRAddressOf(inst->bottomLevelAS.get());
        }
        descs[i] = d;
    }
    // Unmapped before the update checks, so their early returns leave no mapping open.
    descriptorsBuffer->Unmap(0, nullptr);
    const bool canUpdate = (m_flags & GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE) != 0;
    if (updateOnly && !previousResult) {
        RendererHintText(DebugName +
                         QStringLiteral(" error: Top-level hierarchy update requires the previous hierarchy"));
        return false;
    }
    if (updateOnly && !canUpdate) {
        RendererHintText(DebugName +
                         QStringLiteral(" error: Cannot update a top-level AS not originally built for updates"));
        return false;
    }
    TGpuRaytracingASInputs in;
    in.Type = TGpuRaytracingASType::TopLevel;
    in.NumDescs = uint32_t(m_instances_Index + 1);
    in.InstanceDescs = DXRAddressOf(descriptorsBuffer);
    return DXRRecordBuild(commandList, in, m_flags, updateOnly, canUpdate, resultBuffer, scratchBuffer, previousResult,
                          DebugName);
}

// Moves on to the next pooled generator and creates one only when the pool is used up. A reused
// generator is not reset here; the soft Reset does that for the whole pool.
void TQMX_Renderer_DXR_TLAS_Generator::BLAS_Generators_Increment() {
    ++FBLAS_Index;
    while (FBLAS_Generators.size() <= size_t(FBLAS_Index))
        FBLAS_Generators.push_back(std::make_unique<TQMX_Renderer_DXR_BLAS_Generator>());
    // A plain pointer into the pool, which keeps the ownership. Each generator is allocated on its
    // own, so the pointer stays valid when the vector grows, up to a full release.
    FBLAS_Generator_Actual = FBLAS_Generators[size_t(FBLAS_Index)].get();
}

// Without FullRelease the first generator becomes current again, with its contents untouched. A
// full release leaves no current generator, and the pointer is set to null along with it so that
// it cannot refer to a deleted one.
void TQMX_Renderer_DXR_TLAS_Generator::BLAS_Generators_Reset(bool FullRelease) {
    FBLAS_Index = -1;
    if (FullRelease) {
        FBLAS_Generator_Actual = nullptr;
        FBLAS_Generators.clear();
        return;
    }
    BLAS_Generators_Increment();
}

// Starts the pool on first use and again after a full release, so the result is never null.
TQMX_Renderer_DXR_BLAS_Generator* TQMX_Renderer_DXR_TLAS_Generator::GetBLAS_Generator_Actual() {
    if (!FBLAS_Generator_Actual) BLAS_Generators_Reset(false);
    return FBLAS_Generator_Actual;
}
