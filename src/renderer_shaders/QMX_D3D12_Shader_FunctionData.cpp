/*
 * Keeps the compiled shader functions of an effect file in a map keyed by type, target and name,
 * so passes that name the same function share one record. SFD_Add finds or creates a record, and
 * the lookups return null for an unknown one. The list owns the records, and the pointers it hands
 * out hold until SFD_Clear or its destruction; adding others does not move them. No method here
 * takes a lock.
 */
#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"

#include <iterator>

// Takes over the caller's reference: there is no AddRef, and the deleter makes the matching
// Release. Null gives an empty holder, so the deleter never meets a null pointer.
TQMX_D3D12_ShaderBlob QMX_D3D12_ShaderBlob_Take(IDxcBlob* Blob) {
    if (!Blob) return nullptr;
    return TQMX_D3D12_ShaderBlob(Blob, [](IDxcBlob* B) { B->Release(); });
}

void TQMX_D3D12_ShaderData::SetToNil() {
    ShaderCompilationBlob.reset();
    ShaderCompilationErrorBlob.reset();
    // The bytecode points into the blob released above, so both must go together. E_PENDING then
    // marks the function as having no result; its settings stay.
    ShaderCompilationBytecode = TQMX_D3D12_ShaderBytecode();
    ShaderCompilationResult = E_PENDING;
}

// Copies no bytes: the pointer is valid only while ShaderCompilationBlob is held.
bool TQMX_D3D12_ShaderData::SetByteCodeFromBlob() {
    ShaderCompilationBytecode = TQMX_D3D12_ShaderBytecode();
    if (!ShaderCompilationBlob) return false;
    ShaderCompilationBytecode.pShaderBytecode = ShaderCompilationBlob->GetBufferPointer();
    ShaderCompilationBytecode.BytecodeLength = ShaderCompilationBlob->GetBufferSize();
    return true;
}

QString TQMX_D3D12_ShaderFunctionData_List::SFD_Key(TQMX_D3D12_ShaderFunctionType ShaderFunctionType,
                                                    const QString& ShaderFunctionTarget,
                                                    const QString& ShaderFunctionName) {
    return ShaderFunctionTypeShortName(ShaderFunctionType) + ShaderFunctionTarget + ShaderFunctionName;
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::SFD_Add(
    TQMX_D3D12_ShaderFunctionType ShaderFunctionType, const QString& ShaderFunctionTarget,
    const QString& ShaderFunctionName) {
    // Checked before the map is touched, since operator[] would insert an empty entry for a
    // refused function.
    if (ShaderFunctionType == sft_NULL || ShaderFunctionTarget.isEmpty() || ShaderFunctionName.isEmpty())
        return nullptr;
    std::unique_ptr<TQMX_D3D12_ShaderFunctionData>& entry =
        FItems[SFD_Key(ShaderFunctionType, ShaderFunctionTarget, ShaderFunctionName)];
    // An existing record is returned as it is, with any compiled result.
    if (!entry) {
        entry = std::make_unique<TQMX_D3D12_ShaderFunctionData>();
        entry->ShaderData.SetToNil();
        entry->ShaderData.ShaderFunctionSettings.ShaderFunctionType = ShaderFunctionType;
        entry->ShaderData.ShaderFunctionSettings.ShaderFunctionTarget = ShaderFunctionTarget;
        entry->ShaderData.ShaderFunctionSettings.ShaderFunctionName = ShaderFunctionName;
    }
    return entry.get();
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::SFD_Add(
    const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* SFS) {
    if (!SFS) return nullptr;
    return SFD_Add(SFS->ShaderFunctionType, SFS->ShaderFunctionTarget, SFS->ShaderFunctionName);
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::SFD_Add(
    const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* SFS,
    TQMX_D3D12_ShaderData*& CompiledShaderDataReturned) {
    const PQMX_D3D12_ShaderFunctionData record = SFD_Add(SFS);
    // Points into the record and so lives as long as it does.
    CompiledShaderDataReturned = record ? &record->ShaderData : nullptr;
    return record;
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::SFDByName(
    TQMX_D3D12_ShaderFunctionType ShaderFunctionType, const QString& ShaderFunctionTarget,
    const QString& ShaderFunctionName) const {
    const auto it = FItems.find(SFD_Key(ShaderFunctionType, ShaderFunctionTarget, ShaderFunctionName));
    return it == FItems.end() ? nullptr : it->second.get();
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::SFDBySettings(
    const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings& ShaderFunctionSettings) const {
    return SFDByName(ShaderFunctionSettings.ShaderFunctionType, ShaderFunctionSettings.ShaderFunctionTarget,
                     ShaderFunctionSettings.ShaderFunctionName);
}

PQMX_D3D12_ShaderFunctionData TQMX_D3D12_ShaderFunctionData_List::GetSFD(int Index) const {
    // Indexes follow key order, so adding a function can shift those behind it.
    if (Index < 0 || Index >= int(FItems.size())) return nullptr;
    return std::next(FItems.begin(), Index)->second.get();
}

// Drops the results but keeps records and settings, so pointers held by others stay valid.
void TQMX_D3D12_ShaderFunctionData_List::SFD_SetToNil() {
    for (auto& [key, record] : FItems)
        if (record) record->ShaderData.SetToNil();
}

// Destroys the records, so pointers obtained earlier must not be used afterwards.
void TQMX_D3D12_ShaderFunctionData_List::SFD_Clear() {
    for (auto& [key, record] : FItems) {
        if (!record) continue;
        record->ShaderData.SetToNil();
        record->ShaderData.ShaderFunctionSettings = TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings();
        record.reset();
    }
    FItems.clear();
}
