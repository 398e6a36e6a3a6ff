// Shader binding tables of ray-tracing passes.
#include "renderer_core/QMX_D3D12_DXR_ShaderBindingTable.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace zelgpu;

namespace {

// Rounds up to a multiple of Alignment: 80 with 32 gives 96, 96 stays 96, and 0 stays 0. Alignment
// must not be 0, and the sum has to fit into 32 bits.
uint32_t sbtAlign(uint32_t Value, uint32_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

// Any-hit, closest-hit and intersection shaders together form one hit group, so the table treats
// them as one kind.
bool sbtFunctionIsHit(TQMX_D3D12_ShaderFunctionType T) {
    return T == sft_DXR_HitAnyShader || T == sft_DXR_HitClosestShader || T == sft_DXR_HitIntersectionShader;
}

}  // namespace

void TQMX_D3D12_DXR_ShaderBindingTable::TSBTEntry::Init(const QString& entryPoint, const uint64_t* inputData,
                                                        int32_t n) {
    // n is the highest index and not the count: 5 stores six arguments, -1 stores none. With n at
    // 0 or above but no input pointer, the arguments are stored as zeros. A zero argument is
    // logged but still stored, so the record keeps its layout.
    FEntryPoint = entryPoint;
    FInputData.assign(size_t(std::max(n + 1, 0)), 0);
    for (int32_t i = 0; i <= n && inputData; ++i) {
        FInputData[size_t(i)] = inputData[i];
        if (inputData[i] == 0)
            RendererHintText(QStringLiteral("TQMX_D3D12_DXRState().TSBTEntry.Init(") + entryPoint +
                             QStringLiteral(") error: inputData[") + QString::number(i) + QStringLiteral("] = nil"));
    }
}

// Entrys_Length is the valid length, and the vector behind it only grows. Shortening keeps the old
// entries as storage, so loops have to go by Entrys_Length and not by the vector's size.
void TQMX_D3D12_DXR_ShaderBindingTable::TSBTEntryArray::SetLength(uint32_t NewLength) {
    Entrys_Length = NewLength;
    if (Entrys.size() < NewLength) Entrys.resize(NewLength);
}

TQMX_D3D12_DXR_ShaderBindingTable::TQMX_D3D12_DXR_ShaderBindingTable(
    TQMX_D3D12_DXR_RASSBT_Manager* Manager, const QString& TechniqueName,
    const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr, int32_t CallNr)
    : FAssigned_Manager(Manager),
      FTechniqueName(TechniqueName),
      FAssigned_Shader_Technique_Pass_Data(PassData),
      FAssigned_Shader_Technique_Pass_Nr(PassNr),
      FAssignedCallNr(CallNr) {}

// Frees the GPU buffer too, so the table must outlive any dispatch that still reads from it.
TQMX_D3D12_DXR_ShaderBindingTable::~TQMX_D3D12_DXR_ShaderBindingTable() { DXRSBT_Reset(true); }

void TQMX_D3D12_DXR_ShaderBindingTable::Assign(TQMX_D3D12_DXR_RASSBT_Manager* Manager, const QString& TechniqueName,
                                               const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr,
                                               int32_t CallNr) {
    // Drops the entries gathered for the previous pass before the assignment changes. The buffer
    // is kept and can be updated by the next DXRSBT_Generate. Manager and pass data are stored as
    // plain pointers and must outlive their use here.
    DXRSBT_Reset(false);
    FAssigned_Manager = Manager;
    FTechniqueName = TechniqueName;
    FAssigned_Shader_Technique_Pass_Data = PassData;
    FAssigned_Shader_Technique_Pass_Nr = PassNr;
    FAssignedCallNr = CallNr;
}

// Raises the count and the section's length together, so both stay equal. The slot may hold an
// entry from an earlier use, which Init overwrites completely.
void TQMX_D3D12_DXR_ShaderBindingTable::addEntry(TSBTEntryArray& Section, uint32_t& Count, const QString& entryPoint,
                                                 const uint64_t* inputData, int32_t n) {
    ++Count;
    Section.SetLength(Count);
    Section.Entrys[Count - 1].Init(entryPoint, inputData, n);
}

void TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_AddRayGenerationProgram(const QString& entryPoint,
                                                                       const uint64_t* inputData, int32_t n) {
    // A dispatch starts from exactly one ray generation record, so the first program stays and
    // later ones are ignored.
    if (FDXRSBT_LengthUsed_RayGen > 0) return;
    addEntry(FDXRSBT_RayGen, FDXRSBT_LengthUsed_RayGen, entryPoint, inputData, n);
}

void TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_AddMissProgram(const QString& entryPoint, const uint64_t* inputData,
                                                              int32_t n) {
    addEntry(FDXRSBT_Miss, FDXRSBT_LengthUsed_Miss, entryPoint, inputData, n);
}

void TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_AddHitGroup(const QString& entryPoint, const uint64_t* inputData,
                                                           int32_t n) {
    // The same name may be added many times. Each instance needs a record of its own, since the
    // records differ in their arguments even when the shaders are the same.
    addEntry(FDXRSBT_HitGroup, FDXRSBT_LengthUsed_HitGroup, entryPoint, inputData, n);
}

// All records of a section share one stride, so the entry with the most arguments sets the size
// for all. With the 32-byte identifier of D3D12, six arguments give 32 + 48 = 80 bytes, aligned to
// 96. A section without arguments needs 32.
uint32_t TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_GetEntrySize(const TSBTEntryArray& Entries) const {
    size_t maxArgs = 0;
    for (uint32_t i = 0; i < Entries.Entrys_Length && i < Entries.Entrys.size(); ++i)
        maxArgs = std::max(maxArgs, Entries.Entrys[i].FInputData.size());
    return sbtAlign(GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES + 8 * uint32_t(maxArgs),
                    GPU_RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT);
}

// Has to run after all entries are added and before the table is written or described, since both
// use the sizes stored here. Example: one ray generation record of 96 bytes, two miss records of
// 32 and two hit records of 96 fill 96, 64 and 192 bytes. Aligned to 64 that is 128, 64 and 192,
// together 384, rounded up to 512.
uint32_t TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_ComputeSBTSize() {
    FDXRSBT_ProgIDSize = GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES;
    FDXRSBT_RayGenEntrySize = DXRSBT_GetEntrySize(FDXRSBT_RayGen);
    FDXRSBT_MissEntrySize = DXRSBT_GetEntrySize(FDXRSBT_Miss);
    FDXRSBT_HitGroupEntrySize = DXRSBT_GetEntrySize(FDXRSBT_HitGroup);
    FDXRSBT_RayGenSectionSize = FDXRSBT_RayGenEntrySize * FDXRSBT_LengthUsed_RayGen;
    FDXRSBT_MissSectionSize = FDXRSBT_MissEntrySize * FDXRSBT_LengthUsed_Miss;
    FDXRSBT_HitGroupSectionSize = FDXRSBT_HitGroupEntrySize * FDXRSBT_LengthUsed_HitGroup;
    FDXRSBT_RayGenSectionSizeAligned = sbtAlign(FDXRSBT_RayGenSectionSize, GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT);
    FDXRSBT_MissSectionSizeAligned = sbtAlign(FDXRSBT_MissSectionSize, GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT);
    FDXRSBT_HitGroupSectionSizeAligned =
        sbtAlign(FDXRSBT_HitGroupSectionSize, GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT);
    FDXRSBT_ComputedSBTSize = sbtAlign(
        FDXRSBT_RayGenSectionSizeAligned + FDXRSBT_MissSectionSizeAligned + FDXRSBT_HitGroupSectionSizeAligned, 256);
    return FDXRSBT_ComputedSBTSize;
}

uint32_t TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_CopyShaderData(const TGpuStateObjectProperties* Properties,
                                                                  uint8_t* output, const TSBTEntryArray& Entries,
                                                                  uint32_t entrySize, uint32_t& DataBytesWritten,
                                                                  uint32_t outputDataSize) {
    // An empty section writes nothing and moves the output by 0, which matches its aligned size of
    // 0.
    if (Entries.Entrys_Length == 0 || !output || entrySize == 0) return 0;
    static const QString prefix = QStringLiteral("TQMX_D3D12_DXR_ShaderBindingTable.DXRSBT_CopyShaderData() error: ");
    for (uint32_t i = 0; i < Entries.Entrys_Length; ++i) {
        const TSBTEntry& e = Entries.Entrys[i];
        // Records without root arguments (miss records) carry their
        // identifier too: a zero identifier would make the miss table
        // useless to the shaders.
        DataBytesWritten += entrySize;
        if (DataBytesWritten > outputDataSize)
            throw std::range_error((prefix + QStringLiteral("(DataBytesWritten > outputDataSize) in SBT[") +
                                    e.FEntryPoint + QStringLiteral("]"))
                                       .toStdString());
        // The name must be an export of the state object, or the name of a hit group in it. An
        // unknown name throws, and DXRSBT_Generate turns that into a failure code.
        const void* id = Properties ? Properties->GetShaderIdentifier(e.FEntryPoint.toUtf8().constData()) : nullptr;
        if (!id)
            throw std::range_error((prefix + QStringLiteral("Unknown shader identifier used in SBT[") + e.FEntryPoint +
                                    QStringLiteral("]"))
                                       .toStdString());
        std::memcpy(output, id, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES);
        // The arguments follow the identifier directly. Bytes up to the end of the record keep the
        // zeros that DXRSBT_WriteTable put there, for example 16 of them behind six arguments.
        if (!e.FInputData.empty())
            std::memcpy(output + GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, e.FInputData.data(), e.FInputData.size() * 8);
        output += entrySize;
    }
    // Returns the distance to the next section, not the bytes written: one record of 96 bytes
    // moves the output by 128, because every table has to start at an aligned address.
    return sbtAlign(Entries.Entrys_Length * entrySize, GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT);
}

QString TQMX_D3D12_DXR_ShaderBindingTable::prefix() const {
    // Leaves the bracket open; each message closes it with its own text.
    return QStringLiteral("TQMX_D3D12_DXR_ShaderBindingTable.DXRSBT_Generate(") + FTechniqueName;
}

// Turns the manager's records into table entries: one ray generation entry in all, the miss
// entries, and one hit-group entry for each instance. The manager's list must still be filled, so
// this has to happen between Generate_RAS and Generate_Done.
HRESULT TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_BuildEntries(uint64_t CurrentFrameNr) {
    const TQMX_D3D12_Shader_Technique_Pass_Data* pass = FAssigned_Shader_Technique_Pass_Data;
    if (!pass) {
        RendererHintText(prefix() + QStringLiteral(") error: Shader_Technique_Pass_Data not assigned"));
        return E_FAIL;
    }
    // A size other than 0 means the entries were already collected and measured; adding them again
    // would double the table. DXRSBT_Reset sets the size back to 0.
    if (FDXRSBT_ComputedSBTSize == 0 && FAssigned_Manager) {
        TQMX_D3D12_DXR_RASSBT_Manager& m = *FAssigned_Manager;
        // A record counts only if it was entered into the structure and both of its parts were
        // made for this frame. Addresses from an older frame may point to buffers that have since
        // been reused.
        const auto current = [CurrentFrameNr](const TQMX_D3D12_DXR_RASSBT* r) {
            return r && r->EntryNr != -1 && r->RenderFrameNr_SBT == CurrentFrameNr &&
                   r->RenderFrameNr_RAS == CurrentFrameNr;
        };
        // Records and instances are walked in the same order as in Generate_TLAS. The hit-group
        // entry added for the k-th instance is thus the one its descriptor selects with k.
        for (int32_t ri = 0; ri < m.RASSBTs_Count(); ++ri) {
            const TQMX_D3D12_DXR_RASSBT* record = m.RASSBT(ri);
            if (!current(record)) continue;
            for (int32_t inst = 0; inst < record->RAS_Generator_TLAS.InstancesCount(); ++inst) {
                // Starts anew for each instance. A pass with a closest-hit and an any-hit shader
                // still gets one hit-group entry per instance; a second one would shift the
                // entries of all later instances.
                bool hitAdded = false;
                for (const auto& f : pass->ShaderPassFunctions) {
                    if (f.ShaderFunctionType == sft_DXR_RayGenShader) {
                        if (FDXRSBT_LengthUsed_RayGen > 0) continue;
                        const TQMX_D3D12_DXR_RASSBT* own = m.OwnRASSBTptr();
                        // Ray generation uses the arguments of the object that draws, whichever
                        // record the loop has reached. If that record is outdated the whole table
                        // is given up, with a code of its own that DXRSBT_Generate passes on.
                        if (!current(own)) {
                            RendererHintText(
                                prefix() +
                                QStringLiteral(") error: Own RASSBT nil or outdated -> RayGenShader setup failed"));
                            return E_INVALIDARG;
                        }
                        uint64_t args[6];
                        own->RootArguments(args);
                        DXRSBT_AddRayGenerationProgram(f.ShaderFunctionName, args, 5);
                    } else if (f.ShaderFunctionType == sft_DXR_MissShader) {
                        // Miss entries carry no arguments and are added again for every instance.
                        // With miss shaders A and B and two instances the section reads A, B, A,
                        // B, so the miss indexes 0 and 1 still mean A and B.
                        DXRSBT_AddMissProgram(f.ShaderFunctionName, nullptr, -1);
                    } else if (sbtFunctionIsHit(f.ShaderFunctionType) && !hitAdded) {
                        hitAdded = true;
                        // Stays 0 when the instance has no matrices of its own, and RootArguments
                        // then uses the object's address.
                        uint64_t matrixes = 0;
                        record->RAS_Generator_TLAS.GetDXR_GPUAddress_CB_MatrixesIfSet(inst, matrixes);
                        uint64_t args[6];
                        record->RootArguments(args, matrixes);
                        // A fixed name, independent of the shader names in the pass; the state
                        // object has to contain a hit group called this, or the copy throws.
                        DXRSBT_AddHitGroup(QStringLiteral("HitGroup0"), args, 5);
                    }
                }
            }
        }
    }
    // Reached when the pass has no ray generation shader, but also when no current record has an
    // instance, because the functions are visited only inside the instance loop.
    if (FDXRSBT_LengthUsed_RayGen == 0) {
        RendererHintText(prefix() + QStringLiteral(") error: RayGeneneration-Shader not set"));
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_WriteTable(const TGpuStateObjectProperties* Properties,
                                                             std::vector<uint8_t>& Table) {
    // Zeroing the whole image gives defined bytes to the padding inside records and between
    // sections.
    Table.assign(FDXRSBT_ComputedSBTSize, 0);
    uint32_t written = 0;
    uint8_t* out = Table.data();
    // The sections follow each other as ray generation, miss and hit group.
    // DXRSBT_FillDispatchDesc computes its addresses from the same order and the same aligned
    // sizes, so a change in one needs the same change in the other.
    out += DXRSBT_CopyShaderData(Properties, out, FDXRSBT_RayGen, FDXRSBT_RayGenEntrySize, written,
                                 FDXRSBT_ComputedSBTSize);
    out +=
        DXRSBT_CopyShaderData(Properties, out, FDXRSBT_Miss, FDXRSBT_MissEntrySize, written, FDXRSBT_ComputedSBTSize);
    DXRSBT_CopyShaderData(Properties, out, FDXRSBT_HitGroup, FDXRSBT_HitGroupEntrySize, written,
                          FDXRSBT_ComputedSBTSize);
    return S_OK;
}

// Start addresses use the aligned sizes, while the lengths are the bytes in use. With the aligned
// sizes 128, 64 and 192, the miss table starts at BufferAddress + 128 and the hit groups at
// BufferAddress + 192.
void TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_FillDispatchDesc(uint64_t BufferAddress) {
    TGpuDispatchRaysDesc& d = FDXR_Dispatch_Rays_Desc;
    d = TGpuDispatchRaysDesc{};
    // This one has no stride, since it describes a single record.
    d.RayGenerationShaderRecord = {BufferAddress, FDXRSBT_RayGenSectionSize};
    d.MissShaderTable = {BufferAddress + FDXRSBT_RayGenSectionSizeAligned, FDXRSBT_MissSectionSize,
                         FDXRSBT_MissEntrySize};
    d.HitGroupTable = {BufferAddress + FDXRSBT_RayGenSectionSizeAligned + FDXRSBT_MissSectionSizeAligned,
                       FDXRSBT_HitGroupSectionSize, FDXRSBT_HitGroupEntrySize};
    // The ray counts are not known here and stay 0; they have to be filled in before rays are
    // dispatched.
    d.Width = 0;
    d.Height = 0;
    d.Depth = 1;
}

// Collects the entries, measures them, writes the image in memory, uploads it and describes the
// buffer for the dispatch. Each step needs the result of the one before. Exceptions do not leave
// the method; they end as a failure code.
HRESULT TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_Generate(const TGpuStateObjectProperties* aStateObjectProperties,
                                                           TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) {
    HRESULT result = E_FAIL;
    if (!aStateObjectProperties) {
        RendererHintText(prefix() + QStringLiteral(") error: DXRStateObjectProperties not assigned"));
        return result;
    }
    if (!FAssigned_Shader_Technique_Pass_Data) {
        RendererHintText(prefix() + QStringLiteral(") error: Shader_Technique_Pass_Data not assigned"));
        return result;
    }
    if (FAssigned_Shader_Technique_Pass_Data->ShaderPassType != spt_DXR) {
        RendererHintText(prefix() + QStringLiteral(") error: ShaderPassType(") +
                         ShaderPassTypeName(FAssigned_Shader_Technique_Pass_Data->ShaderPassType) +
                         QStringLiteral(") wrong: must be spt_DXR"));
        return result;
    }
    TQMX_D3D_Renderer_Foundation* renderer = Renderer ? Renderer : GlobalRenderer.load();
    try {
        // The manager's hook has priority, so that the table is compared with the same frame
        // number under which the structure was built.
        const uint64_t frame = [&] {
            if (FAssigned_Manager && FAssigned_Manager->CurrentFrameNr) return FAssigned_Manager->CurrentFrameNr();
            TQMX_D3D_Renderer* r = GlobalRenderer.load();
            return r ? r->FrameNr() : uint64_t(0);
        }();
        const HRESULT entries = DXRSBT_BuildEntries(frame);
        // Only the code for an outdated own record is passed on as it is; other failures to
        // collect entries come back as E_FAIL.
        if (Failed(entries)) return entries == E_INVALIDARG ? entries : result;
        if (DXRSBT_ComputeSBTSize() == 0) {
            RendererHintText(prefix() + QStringLiteral(") error: DXRSBT_ComputedSBTSize = 0"));
            return result;
        }
        // The image is finished before the renderer is looked at, so it is filled even when the
        // method then fails for want of a renderer.
        DXRSBT_WriteTable(aStateObjectProperties, FTableImage);
        if (!renderer) {
            RendererHintText(prefix() + QStringLiteral(") error: FDXRSBTBuffer not assigned"));
            return result;
        }
        TQMX_D3D12_Renderer_CommandManager* cm = CommandManager_Copy;
        // Without a command manager from the caller, the renderer's own copy manager is used. The
        // last argument of the call below depends on the caller's pointer and not on cm, so it
        // still shows which of the two cases applies.
        if (!cm)
            if (TQMX_D3D_Renderer* r = dynamic_cast<TQMX_D3D_Renderer*>(renderer))
                cm = r->D3D12_CommandManager_ShaderManager_Copy();
        TGpuResourceDesc desc = TGpuResourceDesc::Buffer(FDXRSBT_ComputedSBTSize);
        // 64 KB is the placement alignment D3D12 uses for buffers.
        desc.Alignment = 65536;
        // Uploaded through the buffer's own upload buffer, copied on the
        // command manager's queue (executed and waited for when the table
        // records on its own manager).
        result = renderer->D3D12_CreateOrUpdate_Resource(
            FTechniqueName + QStringLiteral(".SBT[") + QString::number(FAssigned_Shader_Technique_Pass_Nr) +
                QStringLiteral(", ") + QString::number(FAssignedCallNr) + QStringLiteral("]"),
            FDXRSBTBuffer, desc, TGpuHeapProperties{TGpuHeapType::Default}, 0,
            GPU_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, cm, true, FTableImage.data(), uint32_t(FTableImage.size()),
            false, CommandManager_Copy == nullptr);
        if (Failed(result) || !FDXRSBTBuffer || !FDXRSBTBuffer->GPUResource || !FDXRSBTBuffer->UploadHeap) {
            RendererHintText(prefix() + QStringLiteral(") error: FDXRSBTBuffer not assigned"));
            return Failed(result) ? result : E_FAIL;
        }
        // The GPU address is read after each upload, because the buffer may have been created anew
        // with a different address.
        DXRSBT_FillDispatchDesc(FDXRSBTBuffer->GPUResource->GetGPUVirtualAddress());
        result = S_OK;
    } catch (...) {
        RendererHintText(prefix() + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        // The result can already be a success code when something throws after the upload; it must
        // not be returned as such.
        if (!Failed(result)) result = E_NOINTERFACE;
        FDXRSBT_RayGenEntrySize = FDXRSBT_MissEntrySize = FDXRSBT_HitGroupEntrySize = 0;
        // With the size at 0 the table no longer passes for a finished one.
        FDXRSBT_ComputedSBTSize = 0;
    }
    return result;
}

// Returns the table to the state in which entries can be collected. The storage of the entry
// arrays stays and is reused. With ReleaseResources false the GPU buffer stays as well, which is
// what the per-frame path uses.
void TQMX_D3D12_DXR_ShaderBindingTable::DXRSBT_Reset(bool ReleaseResources) {
    FDXRSBT_LengthUsed_RayGen = FDXRSBT_LengthUsed_Miss = FDXRSBT_LengthUsed_HitGroup = 0;
    FDXRSBT_RayGenEntrySize = FDXRSBT_MissEntrySize = FDXRSBT_HitGroupEntrySize = 0;
    FDXRSBT_RayGenSectionSize = FDXRSBT_MissSectionSize = FDXRSBT_HitGroupSectionSize = 0;
    FDXRSBT_RayGenSectionSizeAligned = FDXRSBT_MissSectionSizeAligned = FDXRSBT_HitGroupSectionSizeAligned = 0;
    FDXRSBT_ProgIDSize = 0;
    FDXRSBT_ComputedSBTSize = 0;
    // The entry arrays' logical length follows the counts (entries are
    // added from 0 again either way).
    FDXRSBT_RayGen.Entrys_Length = FDXRSBT_Miss.Entrys_Length = FDXRSBT_HitGroup.Entrys_Length = 0;
    if (ReleaseResources) ReleaseAndNil_Interface(FDXRSBTBuffer);
}

TQMX_D3D12_DXR_ShaderBindingTable* TQMX_D3D12_DXR_ShaderBindingTable_Array::GetSBT(int32_t Index) {
    // Missing tables up to Index are created too: index 3 on an empty array makes four. Each table
    // is held through its own pointer, so it keeps its address when the vector grows, and an
    // active table stays valid.
    if (Index < 0) return nullptr;
    while (SBT.size() <= size_t(Index)) SBT.push_back(std::make_unique<TQMX_D3D12_DXR_ShaderBindingTable>());
    return SBT[size_t(Index)].get();
}

TQMX_D3D12_DXR_ShaderBindingTable* TQMX_D3D12_DXR_ShaderBindingTable_PassesArray::GetSBT(int32_t PassNr,
                                                                                         int32_t CallNr) {
    if (PassNr < 0) return nullptr;
    // Growing the list moves the per-pass arrays but not the tables they own, so table pointers
    // handed out earlier remain usable. The pass slot is made even if the call number is then
    // refused.
    if (PassSBT.size() <= size_t(PassNr)) PassSBT.resize(size_t(PassNr) + 1);
    return PassSBT[size_t(PassNr)].GetSBT(CallNr);
}

void TQMX_D3D12_DXR_ShaderBindingTable_PassesArray::ResetAll(bool ReleaseResources) {
    // Resets the tables in place. They are not removed, so pointers to them stay valid, unlike
    // after clearing PassSBT.
    for (auto& pass : PassSBT)
        for (auto& t : pass.SBT)
            if (t) t->DXRSBT_Reset(ReleaseResources);
}
