#pragma once
// The ray-tracing data of a scene object that draws with a ray-tracing
// technique: once per frame its own instances and those of the objects it
// asked to include are numbered (instance ID = the object's entry number,
// hit-group contribution = the running instance number) and built into one
// top-level acceleration structure; the binding table of the same frame
// gives every instance its own hit-group record in the same order.

#include "renderer_core/QMX_D3D12_DXR_ShaderBindingTable.h"
#include "renderer_foundation/QMX_D3D_Renderer_DXR_RAS_Generator.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObject_DXR.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class TQMX_D3D12_DXR_RASSBT_Manager;
class TQMX_D3D12_Renderer_CommandManager;
class TQMX_Renderer_D3D12_DescriptorHeapSlave;

// The root arguments an object gives every record of a binding table.
struct TQMX_D3D12_DXR_SBT_Data {
    uint64_t DXR_GPUAddress_DescriptorHeap_Object_GPU_CBV_SRV_UAV = 0;
    uint64_t DXR_GPUAddress_DescriptorHeap_Object_GPU_SAMPLER = 0;
    uint64_t DXR_GPUAddress_CB_inRootSig = 0;
    uint64_t DXR_GPUAddress_CB_Matrixes = 0;
    uint64_t DXR_GPUAddress_CB_Enhanced = 0;
    uint64_t DXR_GPUAddress_CB_Lights = 0;
};

// One object's contribution to a frame.
struct TQMX_D3D12_DXR_RASSBT {
    TQMX_D3D12_DXR_RASSBT_Manager* Owner_RASSBT_Manager = nullptr;
    QString ID;
    int32_t EntryNr = -1;
    uint64_t RenderFrameNr_SBT = 0;
    uint64_t RenderFrameNr_RAS = 0;
    TQMX_Renderer_DXR_TLAS_Generator RAS_Generator_TLAS;
    TQMX_D3D12_DXR_SBT_Data SBT_Data;

    TQMX_D3D12_DXR_RASSBT() { Init(QString(), nullptr); }
    ~TQMX_D3D12_DXR_RASSBT() { RAS_Generator_TLAS.Reset(true, false); }
    void Init(const QString& aID, TQMX_D3D12_DXR_RASSBT_Manager* aOwner);
    void Reset();
    // The six root arguments in record order; the matrices address replaced
    // by Matrixes when it is not 0.
    void RootArguments(uint64_t Args[6], uint64_t Matrixes = 0) const;
};
using PQMX_D3D12_DXR_RASSBT = TQMX_D3D12_DXR_RASSBT*;

// The record of another scene object to include in this frame: null unless
// the object can be entered without waiting, is loaded, prepared and drawn
// this frame and shows the object ID asked for (the scene objects answer).
using TQMX_DXR_RASSBT_Lookup = std::function<PQMX_D3D12_DXR_RASSBT(int32_t Address, int32_t ActualObjectID)>;
// Records an acceleration-structure build (the command list's unless replaced).
using TQMX_DXR_BuildRecorder =
    std::function<HRESULT(zelgpu::TGpuGraphicsCommandList*, const zelgpu::TGpuRaytracingASInputs&, uint64_t Dest,
                          uint64_t Scratch, uint64_t Source)>;

class TQMX_D3D12_DXR_RASSBT_Manager {
public:
    // TechniqueName: the owning user object's technique (names buffers and
    // log lines); AssignedAddress: the owning scene object's address.
    TQMX_D3D12_DXR_RASSBT_Manager(const QString& TechniqueName, int32_t AssignedAddress);
    ~TQMX_D3D12_DXR_RASSBT_Manager();
    TQMX_D3D12_DXR_RASSBT_Manager(const TQMX_D3D12_DXR_RASSBT_Manager&) = delete;
    TQMX_D3D12_DXR_RASSBT_Manager& operator=(const TQMX_D3D12_DXR_RASSBT_Manager&) = delete;

    void Enter() { FLock.lock(); }
    void Leave() { FLock.unlock(); }
    // Enter without waiting: false while another thread holds the manager.
    bool TryEnter() { return FLock.try_lock(); }
    void Reset(bool ReleaseResources);
    bool AddressToUse_Add(int32_t Address, int32_t ActualObjectID);
    bool AddressToUse_Remove(int32_t Address);
    bool AddressToUse_RemoveByIndex(int32_t Index);
    int32_t AddressesToUse_Count();
    // Builds the frame's top-level structure. The render thread passes the
    // device it draws with: a re-initialisation asked for but not yet done
    // must not leave the frame's rays out. Without one the renderer's device
    // is used when it is ready.
    bool Generate_RAS(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                      TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                      zelgpu::TGpuDevice* Device = nullptr);
    bool Generate_TLAS(zelgpu::TGpuGraphicsCommandList* commandList, zelgpu::TGpuResource* scratchBuffer,
                       zelgpu::TGpuResource* resultBuffer, zelgpu::TGpuResource* instanceBuffer, bool updateOnly,
                       zelgpu::TGpuResource* previousResult);
    void Generate_Done();
    void RASSBTs_Add(PQMX_D3D12_DXR_RASSBT Record, uint32_t* InstanceCount);
    void RASSBTs_Clear(bool NilEntries);
    // The records taking part in the current structure, in entry order.
    int32_t RASSBTs_Count();
    PQMX_D3D12_DXR_RASSBT RASSBT(int32_t Index);
    PQMX_D3D12_DXR_RASSBT OwnRASSBTptr() { return &FOwnRASSBT; }
    TQMX_Renderer_DXR_TLAS_Generator& Generator_TLAS() { return FGenerator_TLAS; }
    // The user object's binding tables by pass and call.
    TQMX_D3D12_DXR_ShaderBindingTable_PassesArray& SBTs() { return FSBTs; }
    const QString& TechniqueName() const { return FTechniqueName; }
    int32_t AssignedAddress() const { return FAssignedAddress; }
    // The frame the structure was last built for (-1: never).
    uint64_t RenderFrameNr_GenerateRAS() const { return FRenderFrameNr_GenerateRAS; }
    const TQMX_Renderer_RASBuffer& TLAS_Result() const { return FRAYTRACING_TLAS_Result; }
    const IQMX_Renderer_D3D12_Resource& DescriptorsBuffer() const { return FRAYTRACING_DescriptorsBuffer; }

    // What the manager asks of others (unset: other objects are left out;
    // the renderer's frame number; the command list's build).
    TQMX_DXR_RASSBT_Lookup FindObjectRASSBT;
    std::function<uint64_t()> CurrentFrameNr;
    TQMX_DXR_BuildRecorder BuildAccelerationStructure;
    // The renderer whose buffers the structure uses (unset: the global one).
    TQMX_D3D_Renderer_Foundation* Renderer = nullptr;

private:
    struct TAddressToUse {
        int32_t Address = 0;
        int32_t ActualObjectID = 0;
    };
    uint64_t frameNr();
    TQMX_D3D_Renderer_Foundation* renderer();

    // Guards the addresses to use and the acceleration structures. Recursive: Generate_RAS
    // calls Generate_TLAS, RASSBTs_Add and RASSBTs_Clear under it.
    std::recursive_mutex FLock;
    QString FTechniqueName;
    int32_t FAssignedAddress = -1;
    std::map<QString, TAddressToUse> FUsed_DXR_RASSBTs_AddressesList;
    TQMX_D3D12_DXR_RASSBT FOwnRASSBT;
    std::vector<PQMX_D3D12_DXR_RASSBT> FDXR_TLAS_DXR_RASSBTs_inGenerator;
    int32_t FDXR_TLAS_DXR_RASSBTs_inGenerator_Index = -1;
    TQMX_Renderer_DXR_TLAS_Generator FGenerator_TLAS;
    uint64_t FRenderFrameNr_GenerateRAS = uint64_t(-1);
    uint64_t FRAYTRACING_TLAS_Scratch_DataSizeInBytes = 0, FRAYTRACING_TLAS_Result_DataMaxSizeInBytes = 0;
    TQMX_Renderer_RASBuffer FRAYTRACING_TLAS_Scratch, FRAYTRACING_TLAS_Result;
    IQMX_Renderer_D3D12_Resource FRAYTRACING_DescriptorsBuffer;
    TQMX_D3D12_DXR_ShaderBindingTable_PassesArray FSBTs;
};

// The ray-tracing part of a technique user object (what the shader layer
// reaches through its interface): the manager and the active table.
class TQMX_D3D12_DXR_UserObjectPart : public TQMX_D3D12_ShaderTechnique_UserObject_DXR {
public:
    TQMX_D3D12_DXR_UserObjectPart(const QString& UserObjectName, int32_t AssignedAddress);
    bool SelectTable(const QString& TechniqueName, const TQMX_D3D12_Shader_Technique_Pass_Data* PassData,
                     int32_t PassNr, int32_t CallNr) override;
    bool HasActiveTable() const override { return FActive != nullptr; }
    const TQMX_D3D12_Shader_Technique_Pass_Data* ActivePassData() const override {
        return FActive ? FActive->PassData() : nullptr;
    }
    HRESULT GenerateActiveTable(const zelgpu::TGpuStateObjectProperties* StateObjectProperties,
                                TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) override;
    const zelgpu::TGpuDispatchRaysDesc* ActiveDispatchDesc() const override {
        return FActive ? FActive->DXR_Dispatch_Rays_Desc() : nullptr;
    }
    void ResetActiveTable() override;
    void ReleaseTables() override;
    void ResetStatus() override;
    const zelgpu::TGpuCpuDescriptorHandle* TLAS_SRV_DescriptorHandle() const override;
    zelgpu::TGpuRootSignature* GlobalRootSignature() const override;

    TQMX_D3D12_DXR_RASSBT_Manager& Manager() { return FManager; }
    TQMX_D3D12_DXR_ShaderBindingTable* ActiveTable() const { return FActive; }
    // The renderer of the manager, the tables and the null view (unset:
    // the global one).
    void SetRenderer(TQMX_D3D_Renderer_Foundation* Renderer);

private:
    TQMX_D3D_Renderer_Foundation* renderer() const;
    TQMX_D3D12_DXR_RASSBT_Manager FManager;
    TQMX_D3D12_DXR_ShaderBindingTable* FActive = nullptr;
};

// Registers the parts' maker with the shader layer (the renderer's
// construction does).
void QMX_DXR_RegisterUserObjectParts();
