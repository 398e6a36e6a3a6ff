// Per-frame top-level acceleration structures of a ray-tracing user object.
#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"

#include <cstring>
#include <iterator>

using namespace zelgpu;

// ---------------------------------------------------------------------------
// Records

void TQMX_D3D12_DXR_RASSBT::Init(const QString& aID, TQMX_D3D12_DXR_RASSBT_Manager* aOwner) {
    // Runs twice for a manager's own record: first from the default constructor with no owner,
    // then from the manager's constructor with its real owner. It therefore has to set every field
    // again and must not rely on earlier contents.
    ID = aID;
    Owner_RASSBT_Manager = aOwner;
    // -1 means the record takes part in no structure. DXRSBT_BuildEntries skips such a record even
    // when its frame numbers match.
    EntryNr = -1;
    RenderFrameNr_SBT = 0;
    RenderFrameNr_RAS = 0;
    RAS_Generator_TLAS.Init(aID);
    if (TQMX_Renderer_DXR_BLAS_Generator* blas = RAS_Generator_TLAS.GetBLAS_Generator_Actual()) blas->Init(aID);
    SBT_Data = TQMX_D3D12_DXR_SBT_Data{};
}

// Clears only the marks that make the record count for a frame. The ID, the owner, the instances
// in the generator and the root argument addresses stay; a caller that wants the instances gone
// resets the generator itself, as the manager's Reset does.
void TQMX_D3D12_DXR_RASSBT::Reset() {
    EntryNr = -1;
    RenderFrameNr_SBT = 0;
    RenderFrameNr_RAS = 0;
}

// The order of the slots is the order in which DXRSBT_CopyShaderData places them behind the shader
// identifier, so it has to agree with the root parameters the shaders expect. Swapping two lines
// here binds wrong buffers without any error message.
void TQMX_D3D12_DXR_RASSBT::RootArguments(uint64_t Args[6], uint64_t Matrixes) const {
    Args[0] = SBT_Data.DXR_GPUAddress_CB_inRootSig;
    // An instance with matrices of its own passes their address; with 0 the address shared by the
    // whole object is taken. The ray generation record is built with the default 0.
    Args[1] = Matrixes != 0 ? Matrixes : SBT_Data.DXR_GPUAddress_CB_Matrixes;
    Args[2] = SBT_Data.DXR_GPUAddress_CB_Enhanced;
    Args[3] = SBT_Data.DXR_GPUAddress_CB_Lights;
    Args[4] = SBT_Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_CBV_SRV_UAV;
    Args[5] = SBT_Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_SAMPLER;
}

// ---------------------------------------------------------------------------
// The manager

TQMX_D3D12_DXR_RASSBT_Manager::TQMX_D3D12_DXR_RASSBT_Manager(const QString& TechniqueName, int32_t AssignedAddress)
    : FTechniqueName(TechniqueName), FAssignedAddress(AssignedAddress) {
    FOwnRASSBT.Init(QString(), this);
    FGenerator_TLAS.Init(TechniqueName + QStringLiteral(".Generator_TLAS"));
    FRAYTRACING_TLAS_Scratch.Prepare();
    FRAYTRACING_TLAS_Result.Prepare();
}

TQMX_D3D12_DXR_RASSBT_Manager::~TQMX_D3D12_DXR_RASSBT_Manager() {
    // Reset takes and frees the lock itself. The guard below ends with the destructor body, before
    // the members are destroyed, so the mutex is no longer held when it goes away.
    Reset(true);
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FUsed_DXR_RASSBTs_AddressesList.clear();
    FRAYTRACING_TLAS_Scratch_DataSizeInBytes = FRAYTRACING_TLAS_Result_DataMaxSizeInBytes = 0;
    FRAYTRACING_TLAS_Scratch.SetToNil();
    FRAYTRACING_TLAS_Result.SetToNil();
    ReleaseAndNil_Interface(FRAYTRACING_DescriptorsBuffer);
    FDXR_TLAS_DXR_RASSBTs_inGenerator.clear();
}

// The hook comes first, then the global renderer, and 0 stands for no renderer. DXRSBT_Generate
// finds its frame number by the same steps; the two must agree, because the records stamped for a
// frame are compared with both.
uint64_t TQMX_D3D12_DXR_RASSBT_Manager::frameNr() {
    if (CurrentFrameNr) return CurrentFrameNr();
    TQMX_D3D_Renderer* r = GlobalRenderer.load();
    return r ? r->FrameNr() : 0;
}

TQMX_D3D_Renderer_Foundation* TQMX_D3D12_DXR_RASSBT_Manager::renderer() {
    return Renderer ? Renderer : GlobalRenderer.load();
}

// With ReleaseResources false the GPU buffers are kept, so the next frame can update them instead
// of creating new ones. The addresses asked for are not touched in either case.
void TQMX_D3D12_DXR_RASSBT_Manager::Reset(bool ReleaseResources) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FSBTs.ResetAll(ReleaseResources);
    FGenerator_TLAS.Reset(true, ReleaseResources);
    FOwnRASSBT.Reset();
    FOwnRASSBT.RAS_Generator_TLAS.Reset(true, ReleaseResources);
    if (ReleaseResources) {
        FRAYTRACING_TLAS_Scratch.SetToNil();
        FRAYTRACING_TLAS_Result.SetToNil();
        ReleaseAndNil_Interface(FRAYTRACING_DescriptorsBuffer);
    }
}

// The first request for an address wins: try_emplace leaves an existing entry alone, so a second
// call with another object ID returns false and the first ID stays. The key is the decimal text,
// which makes the map sort as text: address 10 comes before address 9.
bool TQMX_D3D12_DXR_RASSBT_Manager::AddressToUse_Add(int32_t Address, int32_t ActualObjectID) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FUsed_DXR_RASSBTs_AddressesList.try_emplace(QString::number(Address), TAddressToUse{Address, ActualObjectID})
        .second;
}

bool TQMX_D3D12_DXR_RASSBT_Manager::AddressToUse_Remove(int32_t Address) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FUsed_DXR_RASSBTs_AddressesList.erase(QString::number(Address)) > 0;
}

// Index counts in the text order of the keys and not in the order of adding. With the addresses 9
// and 10 stored, index 0 removes 10. An index outside the list returns false and changes nothing.
bool TQMX_D3D12_DXR_RASSBT_Manager::AddressToUse_RemoveByIndex(int32_t Index) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (Index < 0 || size_t(Index) >= FUsed_DXR_RASSBTs_AddressesList.size()) return false;
    FUsed_DXR_RASSBTs_AddressesList.erase(std::next(FUsed_DXR_RASSBTs_AddressesList.begin(), Index));
    return true;
}

int32_t TQMX_D3D12_DXR_RASSBT_Manager::AddressesToUse_Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int32_t(FUsed_DXR_RASSBTs_AddressesList.size());
}

// Appends a record to the current structure and numbers its instances. A null record or one
// already in the list is ignored, so neither can use up instance numbers. The list keeps borrowed
// pointers and frees none of them.
void TQMX_D3D12_DXR_RASSBT_Manager::RASSBTs_Add(PQMX_D3D12_DXR_RASSBT Record, uint32_t* InstanceCount) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!Record) return;
    for (int32_t i = 0; i <= FDXR_TLAS_DXR_RASSBTs_inGenerator_Index; ++i)
        if (FDXR_TLAS_DXR_RASSBTs_inGenerator[size_t(i)] == Record) return;
    // The index names the last used slot, with -1 for an empty list. The vector may be longer than
    // that, since RASSBTs_Clear lowers only the index; it grows here just when no old slot can be
    // reused.
    ++FDXR_TLAS_DXR_RASSBTs_inGenerator_Index;
    if (FDXR_TLAS_DXR_RASSBTs_inGenerator.size() <= size_t(FDXR_TLAS_DXR_RASSBTs_inGenerator_Index))
        FDXR_TLAS_DXR_RASSBTs_inGenerator.resize(size_t(FDXR_TLAS_DXR_RASSBTs_inGenerator_Index) + 1, nullptr);
    FDXR_TLAS_DXR_RASSBTs_inGenerator[size_t(FDXR_TLAS_DXR_RASSBTs_inGenerator_Index)] = Record;
    if (!InstanceCount) return;
    // The counter runs on across records. If the first record has two instances and the second
    // three, they get 0 and 1, then 2, 3 and 4.
    for (int32_t i = 0; i < Record->RAS_Generator_TLAS.InstancesCount(); ++i)
        if (TQMX_DXR_TLAS_Instance* inst = Record->RAS_Generator_TLAS.GetInstance(i))
            inst->instanceID = (*InstanceCount)++;
}

// Without NilEntries the old pointers stay in the vector above the index, where RASSBT and the
// loops of this class do not reach them. Passing true also wipes the pointers, so none is kept
// after the frame's work is done.
void TQMX_D3D12_DXR_RASSBT_Manager::RASSBTs_Clear(bool NilEntries) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (NilEntries)
        for (int32_t i = 0; i <= FDXR_TLAS_DXR_RASSBTs_inGenerator_Index; ++i)
            FDXR_TLAS_DXR_RASSBTs_inGenerator[size_t(i)] = nullptr;
    FDXR_TLAS_DXR_RASSBTs_inGenerator_Index = -1;
}

int32_t TQMX_D3D12_DXR_RASSBT_Manager::RASSBTs_Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FDXR_TLAS_DXR_RASSBTs_inGenerator_Index + 1;
}

// Only positions up to the index count, even when the vector is longer. The lock covers the lookup
// alone, and the returned pointer is borrowed.
PQMX_D3D12_DXR_RASSBT TQMX_D3D12_DXR_RASSBT_Manager::RASSBT(int32_t Index) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (Index < 0 || Index > FDXR_TLAS_DXR_RASSBTs_inGenerator_Index) return nullptr;
    return FDXR_TLAS_DXR_RASSBTs_inGenerator[size_t(Index)];
}

// Belongs after the binding tables of the frame have been generated, because DXRSBT_BuildEntries
// reads the record list that is emptied here. RASSBTs_Clear locks again, which the recursive mutex
// permits.
void TQMX_D3D12_DXR_RASSBT_Manager::Generate_Done() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    RASSBTs_Clear(true);
    // The list is empty now: a later draw of the same frame builds again.
    FRenderFrameNr_GenerateRAS = uint64_t(-1);
}

bool TQMX_D3D12_DXR_RASSBT_Manager::Generate_RAS(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                 TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                                 TGpuDevice* Device) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const uint64_t frame = frameNr();
    // Several draws of one frame share one structure, so a later call has nothing to do. The mark
    // is set before the work starts: there is one attempt per frame until Generate_Done takes the
    // mark back.
    if (FRenderFrameNr_GenerateRAS == frame) return true;
    FRenderFrameNr_GenerateRAS = frame;
    FGenerator_TLAS.Reset(true, false);
    RASSBTs_Clear(false);
    int32_t records = 0;
    uint32_t instances = 0;

    // The object's own record always goes in first. It gets entry number 0, and its instances take
    // the first hit-group positions.
    FOwnRASSBT.EntryNr = records++;
    RASSBTs_Add(&FOwnRASSBT, &instances);
    // Walks the requests in key order, which fixes the entry order of the other objects. Only
    // addresses from 0 to 299 are looked up: 299 is asked for, 300 is passed over, and so is the
    // object's own address, whose record is already in.
    for (const auto& [key, use] : FUsed_DXR_RASSBTs_AddressesList) {
        if (use.Address < 0 || use.Address >= 300 || use.Address == FAssignedAddress || !FindObjectRASSBT) continue;
        // The two frame marks tested below are tested again in DXRSBT_BuildEntries. Both places
        // have to admit the same records, otherwise the hit-group positions written into the
        // structure no longer match the records of the binding table.
        PQMX_D3D12_DXR_RASSBT other = FindObjectRASSBT(use.Address, use.ActualObjectID);
        // A record a frame old (its object did not draw this frame) is left out.
        if (!other || other == &FOwnRASSBT || other->RenderFrameNr_RAS != frame || other->RenderFrameNr_SBT != frame)
            continue;
        other->EntryNr = records++;
        RASSBTs_Add(other, &instances);
    }
    // Requests hold for one build only. Objects that want to be included in the next frame have to
    // be added again, also when this build ends early.
    FUsed_DXR_RASSBTs_AddressesList.clear();
    // The own record is in the list by now, so it is the instance total that decides here: without
    // instances there is nothing to trace against.
    if (RASSBTs_Count() == 0 || instances == 0) return false;

    const QString prefix = FTechniqueName + QStringLiteral("RASSBT_Manager.Generate_RAS().ComputeASBufferSizes(");
    uint64_t instanceDescsSize = 0;
    // The sizes come from the drawing device (or the generator's own query).
    TQMX_D3D_Renderer_Foundation* r = renderer();
    // Holds a reference to the renderer's device for the rest of the method, since Device is only
    // a raw pointer to it.
    TGpuDevicePtr ready;
    if (!Device && r && r->D3D12_DeviceIfReady(ready)) Device = ready.get();
    // Sized for the instances numbered above. The scratch and result sizes are kept in members,
    // the descriptor size is needed only in this call. A size of 0 is logged by name and ends the
    // build before a buffer is created.
    FGenerator_TLAS.ComputeASBufferSizes(Device, false, FRAYTRACING_TLAS_Scratch_DataSizeInBytes,
                                         FRAYTRACING_TLAS_Result_DataMaxSizeInBytes, instanceDescsSize,
                                         int32_t(instances));
    if (FRAYTRACING_TLAS_Scratch_DataSizeInBytes == 0) {
        RendererHintText(prefix + QStringLiteral("TLAS_Scratch_DataSizeInBytes) error: Size = 0"));
        return false;
    }
    if (FRAYTRACING_TLAS_Result_DataMaxSizeInBytes == 0) {
        RendererHintText(prefix + QStringLiteral("FRAYTRACING_TLAS_Result_DataMaxSizeInBytes) error: Size = 0"));
        return false;
    }
    if (instanceDescsSize == 0) {
        RendererHintText(prefix + QStringLiteral("InstanceDescsSize) error: Size = 0"));
        return false;
    }
    if (!r || !CommandManager) return false;
    try {
        // Rounds the size up to a multiple of 256: 320 bytes become 512, while 256 stay 256.
        TGpuResourceDesc desc = TGpuResourceDesc::Buffer((instanceDescsSize + 255) / 256 * 256);
        // The descriptors are written by the CPU, so Generate_TLAS needs a buffer it can map. That
        // is why the upload heap is checked here and handed over below. An upload heap resource
        // has to be in the generic read state.
        if (Failed(r->D3D12_CreateOrUpdate_Resource(
                FTechniqueName + QStringLiteral(".FRAYTRACING_DescriptorsBuffer"), FRAYTRACING_DescriptorsBuffer, desc,
                TGpuHeapProperties{TGpuHeapType::Upload}, 0, GPU_RESOURCE_STATE_GENERIC_READ, CommandManager, true,
                nullptr, 0, true, false)) ||
            !FRAYTRACING_DescriptorsBuffer || !FRAYTRACING_DescriptorsBuffer->UploadHeap)
            return false;
        if (Failed(r->D3D12_Create_RASBuffer(FTechniqueName + QStringLiteral(".TLAS_Scratch"),
                                             &FRAYTRACING_TLAS_Scratch,
                                             int64_t(FRAYTRACING_TLAS_Scratch_DataSizeInBytes), nullptr, false,
                                             GPU_RESOURCE_STATE_UNORDERED_ACCESS, CommandManager, false)))
            return false;
        // D3D12 requires an acceleration structure buffer to be created in this state, and it
        // stays there; ordering is done with UAV barriers instead of transitions. A view is
        // requested only when the caller supplies a descriptor heap for it.
        if (Failed(r->D3D12_Create_RASBuffer(FTechniqueName + QStringLiteral(".TLAS_Result"), &FRAYTRACING_TLAS_Result,
                                             int64_t(FRAYTRACING_TLAS_Result_DataMaxSizeInBytes),
                                             UsedDescriptorHeap_SRV, UsedDescriptorHeap_SRV != nullptr,
                                             GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE, CommandManager,
                                             false)))
            return false;
        // Passes false and no previous result, so each frame gets a complete build and not an
        // update of the last structure.
        TGpuGraphicsCommandList* list = CommandManager->Renderer_CommandList()->CommandList.get();
        return Generate_TLAS(list, FRAYTRACING_TLAS_Scratch.RASBuffer12->GPUResource.get(),
                             FRAYTRACING_TLAS_Result.RASBuffer12->GPUResource.get(),
                             FRAYTRACING_DescriptorsBuffer->UploadHeap.get(), false, nullptr);
    } catch (...) {
        RendererHintText(FTechniqueName + QStringLiteral("RASSBT_Manager.Generate_RAS() exception: ") +
                         ExceptionText(std::current_exception()));
        return false;
    }
}

// Writes one descriptor per instance into the mapped buffer and then records the build on the
// command list. Nothing has run on the GPU when it returns true, so the buffers must live until
// the list has been executed.
bool TQMX_D3D12_DXR_RASSBT_Manager::Generate_TLAS(TGpuGraphicsCommandList* commandList, TGpuResource* scratchBuffer,
                                                  TGpuResource* resultBuffer, TGpuResource* instanceBuffer,
                                                  bool updateOnly, TGpuResource* previousResult) {
    static const QString prefix = QStringLiteral("TQMX_D3D12_DXR_RASSBT_Manager.Generate_TLAS()");
    std::lock_guard<std::recursive_mutex> guard(FLock);
    void* mapped = nullptr;
    if (!instanceBuffer || Failed(instanceBuffer->Map(0, nullptr, &mapped)) || !mapped) {
        RendererHintText(prefix + QStringLiteral(" error: Cannot map the instance descriptor buffer - is it in the "
                                                 "upload heap?"));
        return false;
    }
    const uint64_t capacity = instanceBuffer->SizeInBytes();
    // A full build starts from zeros, so descriptors left from a frame with more instances do not
    // remain behind the new ones.
    if (!updateOnly) std::memset(mapped, 0, size_t(capacity));
    auto* descs = static_cast<TQMX_DXR_InstanceDesc*>(mapped);
    uint32_t k = 0;
    for (int32_t r = 0; r <= FDXR_TLAS_DXR_RASSBTs_inGenerator_Index; ++r) {
        const TQMX_D3D12_DXR_RASSBT* record = FDXR_TLAS_DXR_RASSBTs_inGenerator[size_t(r)];
        if (!record) continue;
        for (int32_t i = 0; i < record->RAS_Generator_TLAS.InstancesCount(); ++i) {
            // Never past the buffer.
            if (uint64_t(k + 1) * sizeof(TQMX_DXR_InstanceDesc) > capacity) break;
            const TQMX_DXR_TLAS_Instance* inst = record->RAS_Generator_TLAS.GetInstance(i);
            // A missing instance still takes a descriptor, with a zero structure address, which
            // DXR treats as inactive. Skipping it would shift the hit-group positions of all later
            // instances, as the binding table adds a record for each instance index.
            TQMX_DXR_InstanceDesc d{};
            if (inst) {
                // The source matrix is transposed into the three rows of four that DXR expects.
                // The translation moves from m[3][0], m[3][1] and m[3][2] to the last column, and
                // the fourth column of the source is dropped.
                for (int row = 0; row < 3; ++row)
                    for (int c = 0; c < 4; ++c) d.Transform[row][c] = inst->transform.m[c][row];
                d.AccelerationStructure = inst->bottomLevelAS ? inst->bottomLevelAS->GetGPUVirtualAddress() : 0;
            }
            // The low 24 bits hold the record's position, the high 8 bits the visibility mask.
            // Position 2 gives 0xFF000002. All instances of one object share this ID, and the full
            // mask lets any ray with a nonzero mask see them.
            d.InstanceID_Mask = (uint32_t(r) & 0xFFFFFFu) | (0xFFu << 24);
            // k runs over all records and selects the hit-group record of this instance. After a
            // first object with two instances, the third instance of the second object has ID 1
            // and position 4.
            d.HitGroupIndex_Flags = (k & 0xFFFFFFu) | (GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE << 24);
            descs[k++] = d;
        }
    }
    // Unmapped before the checks below, so that their early returns do not leave the buffer
    // mapped.
    instanceBuffer->Unmap(0, nullptr);
    if (updateOnly && !previousResult) {
        RendererHintText(prefix + QStringLiteral(" error: Top-level hierarchy update requires the previous hierarchy"));
        return false;
    }
    // An update is accepted only when the flags are exactly the one that allows updates; a further
    // flag in the set also leads to the refusal.
    if (updateOnly && FGenerator_TLAS.BuildFlags() != GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE) {
        RendererHintText(prefix +
                         QStringLiteral(" error: Cannot update a top-level AS not originally built for updates"));
        return false;
    }
    TGpuRaytracingASInputs in;
    in.Type = TGpuRaytracingASType::TopLevel;
    // An update keeps the flags the structure was built with.
    in.Flags = FGenerator_TLAS.BuildFlags() | (updateOnly ? GPU_RAYTRACING_AS_BUILD_FLAG_PERFORM_UPDATE : 0u);
    // Counts the descriptors really written, which may be fewer than the instances when the buffer
    // was too small.
    in.NumDescs = k;
    in.InstanceDescs = instanceBuffer->GetGPUVirtualAddress();
    const uint64_t dest = resultBuffer ? resultBuffer->GetGPUVirtualAddress() : 0;
    const uint64_t scratch = scratchBuffer ? scratchBuffer->GetGPUVirtualAddress() : 0;
    const uint64_t source = updateOnly && previousResult ? previousResult->GetGPUVirtualAddress() : 0;
    // Starts as a failure, so having neither a recorder nor a command list is reported like a
    // build that failed.
    HRESULT hr = E_FAIL;
    if (BuildAccelerationStructure)
        hr = BuildAccelerationStructure(commandList, in, dest, scratch, source);
    else if (commandList)
        hr = commandList->BuildRaytracingAccelerationStructure(in, dest, scratch, source);
    if (Failed(hr)) {
        RendererHintText(prefix + QStringLiteral(" error: the build was not recorded: ") + DXResultToString(hr));
        return false;
    }
    // Makes later work on the list wait until the build has finished writing. Without it rays
    // could read a half-built structure.
    if (commandList) commandList->UAVBarrier(resultBuffer);
    return true;
}

// ---------------------------------------------------------------------------
// The user object's part

TQMX_D3D12_DXR_UserObjectPart::TQMX_D3D12_DXR_UserObjectPart(const QString& UserObjectName, int32_t AssignedAddress)
    : FManager(UserObjectName, AssignedAddress) {}

// Reaches only the tables that exist now. Tables created later get the renderer when SelectTable
// picks them.
void TQMX_D3D12_DXR_UserObjectPart::SetRenderer(TQMX_D3D_Renderer_Foundation* Renderer) {
    FManager.Renderer = Renderer;
    for (auto& pass : FManager.SBTs().PassSBT)
        for (auto& t : pass.SBT)
            if (t) t->Renderer = Renderer;
}

TQMX_D3D_Renderer_Foundation* TQMX_D3D12_DXR_UserObjectPart::renderer() const {
    return FManager.Renderer ? FManager.Renderer : GlobalRenderer.load();
}

bool TQMX_D3D12_DXR_UserObjectPart::SelectTable(const QString& TechniqueName,
                                                const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr,
                                                int32_t CallNr) {
    // A negative call number deselects the active table. Otherwise the table is created on first
    // use, and a negative pass number also ends with no active table.
    FActive = CallNr < 0 ? nullptr : FManager.SBTs().GetSBT(PassNr, CallNr);
    if (!FActive) return false;
    FActive->Renderer = FManager.Renderer;
    // Assign drops the entries of the previous use but keeps the GPU buffer. GenerateActiveTable
    // has to follow before the table describes the new pass.
    FActive->Assign(&FManager, TechniqueName, PassData, PassNr, CallNr);
    return true;
}

HRESULT TQMX_D3D12_DXR_UserObjectPart::GenerateActiveTable(const TGpuStateObjectProperties* StateObjectProperties,
                                                           TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) {
    if (!FActive) return E_NOINTERFACE;
    // Needed on every generation: DXRSBT_BuildEntries collects entries only while the computed
    // size is 0, and without the reset the table would keep the records of an earlier frame.
    FActive->DXRSBT_Reset(false);
    return FActive->DXRSBT_Generate(StateObjectProperties, CommandManager_Copy);
}

void TQMX_D3D12_DXR_UserObjectPart::ResetActiveTable() {
    if (FActive) FActive->DXRSBT_Reset(false);
}

void TQMX_D3D12_DXR_UserObjectPart::ReleaseTables() {
    // The tables belong to PassSBT, so clearing it destroys the one FActive points to; the pointer
    // has to be dropped with it. The manager's Reset afterwards finds no tables left and releases
    // the structure's buffers.
    FManager.SBTs().ResetAll(true);
    FManager.SBTs().PassSBT.clear();
    FActive = nullptr;
    FManager.Reset(true);
}

void TQMX_D3D12_DXR_UserObjectPart::ResetStatus() { FManager.Reset(false); }

// Falls back to the renderer's null view while no structure with a view exists, so that the
// shader's slot can still be bound. The pointer leads into the manager or the renderer and is not
// owned by the caller. Null is returned only without a suitable renderer.
const TGpuCpuDescriptorHandle* TQMX_D3D12_DXR_UserObjectPart::TLAS_SRV_DescriptorHandle() const {
    const TQMX_Renderer_RASBuffer& tlas = FManager.TLAS_Result();
    if (tlas.IsNotNil() && tlas.SRVData.IsSet) return &tlas.SRVData.SRVDescriptorHandle12;
    auto* r = dynamic_cast<TQMX_D3D_Renderer*>(renderer());
    return r ? &r->D3D12_NULL_SRVDescriptorHandle12_TLAS() : nullptr;
}

TGpuRootSignature* TQMX_D3D12_DXR_UserObjectPart::GlobalRootSignature() const {
    auto* r = dynamic_cast<TQMX_D3D_Renderer*>(renderer());
    return r ? r->D3D12_RootSignature_Objects_DXR_Global_Base().RootSignature.get() : nullptr;
}

void QMX_DXR_RegisterUserObjectParts() {
    // The maker captures nothing and can be kept for as long as the shader layer likes. The result
    // is converted to the interface type so that the layer needs to know nothing about the class
    // behind it.
    QMX_DXR_SetUserObjectPartMaker([](const QString& UserObjectName, int32_t AssignedAddress) {
        return std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_DXR>(
            std::make_unique<TQMX_D3D12_DXR_UserObjectPart>(UserObjectName, AssignedAddress));
    });
}
