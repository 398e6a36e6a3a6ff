#pragma once
// The shader binding table of one ray-tracing pass and call: one
// ray-generation record, the miss records and one hit-group record per
// instance of every object taking part in the frame's top-level structure.
// A record is the 32-byte shader identifier of its export followed by its
// root arguments (8 bytes each); records are aligned to 32 bytes, sections
// to 64, the table to 256. The table is built in memory, uploaded into its
// GPU buffer and described for the dispatch.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TQMX_D3D12_DXR_RASSBT_Manager;
class TQMX_D3D12_Renderer_CommandManager;
class TQMX_D3D_Renderer_Foundation;

class TQMX_D3D12_DXR_ShaderBindingTable {
public:
    struct TSBTEntry {
        QString FEntryPoint;
        std::vector<uint64_t> FInputData;
        // Stores the entry point and the n + 1 values of inputData (n = -1:
        // none); a zero value is stored and logged.
        void Init(const QString& entryPoint, const uint64_t* inputData, int32_t n);
    };
    struct TSBTEntryArray {
        std::vector<TSBTEntry> Entrys;
        uint32_t Entrys_Length = 0;
        // Grows the storage when needed, never shrinks it.
        void SetLength(uint32_t NewLength);
    };

    // Manager: the raytracing manager of the user object (its records of
    // the frame); TechniqueName names the buffer and the log lines.
    TQMX_D3D12_DXR_ShaderBindingTable(TQMX_D3D12_DXR_RASSBT_Manager* Manager = nullptr,
                                      const QString& TechniqueName = QString(),
                                      const TQMX_D3D12_Shader_Technique_Pass_Data* PassData = nullptr,
                                      int32_t PassNr = 0, int32_t CallNr = 0);
    ~TQMX_D3D12_DXR_ShaderBindingTable();
    TQMX_D3D12_DXR_ShaderBindingTable(const TQMX_D3D12_DXR_ShaderBindingTable&) = delete;
    TQMX_D3D12_DXR_ShaderBindingTable& operator=(const TQMX_D3D12_DXR_ShaderBindingTable&) = delete;

    // Prepared for a pass (reset without release, user object and pass assigned).
    void Assign(TQMX_D3D12_DXR_RASSBT_Manager* Manager, const QString& TechniqueName,
                const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr, int32_t CallNr);

    void DXRSBT_AddRayGenerationProgram(const QString& entryPoint, const uint64_t* inputData, int32_t n);
    void DXRSBT_AddMissProgram(const QString& entryPoint, const uint64_t* inputData, int32_t n);
    void DXRSBT_AddHitGroup(const QString& entryPoint, const uint64_t* inputData, int32_t n);
    uint32_t DXRSBT_ComputeSBTSize();
    uint32_t DXRSBT_GetEntrySize(const TSBTEntryArray& Entries) const;
    // Writes a section's records (identifier, root arguments) at output;
    // answers the section's aligned size. Raises std::range_error for an
    // export the pipeline does not know or a write past outputDataSize.
    uint32_t DXRSBT_CopyShaderData(const zelgpu::TGpuStateObjectProperties* StateObjectProperties, uint8_t* output,
                                   const TSBTEntryArray& Entries, uint32_t entrySize, uint32_t& DataBytesWritten,
                                   uint32_t outputDataSize);
    // The entries of the frame from the manager's records (step one of
    // DXRSBT_Generate); S_OK, or the failure (logged).
    HRESULT DXRSBT_BuildEntries(uint64_t CurrentFrameNr);
    // The table's bytes: every section written one after the other.
    HRESULT DXRSBT_WriteTable(const zelgpu::TGpuStateObjectProperties* StateObjectProperties,
                              std::vector<uint8_t>& Table);
    // The dispatch description of a table at BufferAddress (width and
    // height 0: the caller sets them).
    void DXRSBT_FillDispatchDesc(uint64_t BufferAddress);
    // The whole build: entries, sizes, table, upload into the buffer
    // (without a command manager on the renderer's shader-manager copy
    // manager, executed and waited for), dispatch description.
    HRESULT DXRSBT_Generate(const zelgpu::TGpuStateObjectProperties* aStateObjectProperties,
                            TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy);
    void DXRSBT_Reset(bool ReleaseResources);

    const zelgpu::TGpuDispatchRaysDesc* DXR_Dispatch_Rays_Desc() const { return FpDXR_Dispatch_Rays_Desc; }
    const TQMX_D3D12_Shader_Technique_Pass_Data* PassData() const { return FAssigned_Shader_Technique_Pass_Data; }
    int32_t PassNr() const { return FAssigned_Shader_Technique_Pass_Nr; }
    int32_t CallNr() const { return FAssignedCallNr; }
    const TSBTEntryArray& RayGenEntries() const { return FDXRSBT_RayGen; }
    const TSBTEntryArray& MissEntries() const { return FDXRSBT_Miss; }
    const TSBTEntryArray& HitGroupEntries() const { return FDXRSBT_HitGroup; }
    uint32_t RayGenEntrySize() const { return FDXRSBT_RayGenEntrySize; }
    uint32_t MissEntrySize() const { return FDXRSBT_MissEntrySize; }
    uint32_t HitGroupEntrySize() const { return FDXRSBT_HitGroupEntrySize; }
    uint32_t RayGenSectionSize() const { return FDXRSBT_RayGenSectionSize; }
    uint32_t MissSectionSize() const { return FDXRSBT_MissSectionSize; }
    uint32_t HitGroupSectionSize() const { return FDXRSBT_HitGroupSectionSize; }
    uint32_t RayGenSectionSizeAligned() const { return FDXRSBT_RayGenSectionSizeAligned; }
    uint32_t MissSectionSizeAligned() const { return FDXRSBT_MissSectionSizeAligned; }
    uint32_t HitGroupSectionSizeAligned() const { return FDXRSBT_HitGroupSectionSizeAligned; }
    uint32_t ComputedSBTSize() const { return FDXRSBT_ComputedSBTSize; }
    const IQMX_Renderer_D3D12_Resource& Buffer() const { return FDXRSBTBuffer; }
    // The table as last uploaded.
    const std::vector<uint8_t>& TableImage() const { return FTableImage; }

    // The renderer whose buffers and frame number the table uses (unset:
    // the global renderer).
    TQMX_D3D_Renderer_Foundation* Renderer = nullptr;

private:
    QString prefix() const;
    void addEntry(TSBTEntryArray& Section, uint32_t& Count, const QString& entryPoint, const uint64_t* inputData,
                  int32_t n);

    TQMX_D3D12_DXR_RASSBT_Manager* FAssigned_Manager = nullptr;
    QString FTechniqueName;
    const TQMX_D3D12_Shader_Technique_Pass_Data* FAssigned_Shader_Technique_Pass_Data = nullptr;
    int32_t FAssigned_Shader_Technique_Pass_Nr = 0;
    int32_t FAssignedCallNr = 0;
    TSBTEntryArray FDXRSBT_RayGen, FDXRSBT_Miss, FDXRSBT_HitGroup;
    uint32_t FDXRSBT_RayGenEntrySize = 0, FDXRSBT_MissEntrySize = 0, FDXRSBT_HitGroupEntrySize = 0;
    uint32_t FDXRSBT_RayGenSectionSize = 0, FDXRSBT_MissSectionSize = 0, FDXRSBT_HitGroupSectionSize = 0;
    uint32_t FDXRSBT_RayGenSectionSizeAligned = 0, FDXRSBT_MissSectionSizeAligned = 0,
             FDXRSBT_HitGroupSectionSizeAligned = 0;
    uint32_t FDXRSBT_ProgIDSize = 0;
    uint32_t FDXRSBT_ComputedSBTSize = 0;
    uint32_t FDXRSBT_LengthUsed_RayGen = 0, FDXRSBT_LengthUsed_Miss = 0, FDXRSBT_LengthUsed_HitGroup = 0;
    zelgpu::TGpuDispatchRaysDesc FDXR_Dispatch_Rays_Desc;
    zelgpu::TGpuDispatchRaysDesc* FpDXR_Dispatch_Rays_Desc = &FDXR_Dispatch_Rays_Desc;
    IQMX_Renderer_D3D12_Resource FDXRSBTBuffer;
    std::vector<uint8_t> FTableImage;
};

// The tables of one pass by call number, and of a user object by pass.
struct TQMX_D3D12_DXR_ShaderBindingTable_Array {
    std::vector<std::unique_ptr<TQMX_D3D12_DXR_ShaderBindingTable>> SBT;
    TQMX_D3D12_DXR_ShaderBindingTable* GetSBT(int32_t Index);
};
struct TQMX_D3D12_DXR_ShaderBindingTable_PassesArray {
    std::vector<TQMX_D3D12_DXR_ShaderBindingTable_Array> PassSBT;
    TQMX_D3D12_DXR_ShaderBindingTable* GetSBT(int32_t PassNr, int32_t CallNr);
    // Every table reset (buffers released when asked).
    void ResetAll(bool ReleaseResources);
};
