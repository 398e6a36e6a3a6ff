#pragma once
// The compiled shader functions of one effect file: one record per distinct
// function (type, compile target, entry point), compiled once per device and
// shared by every pass of the file that names it. The list has no lock of
// its own; it is used under its effect file's reader/writer lock.

#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "renderer_tools/ZEL_Renderer_Tools_API.h"

#include <QString>

#include <map>
#include <memory>

// A counted blob of the renderer-tools library (released once when the last
// holder lets it go).
using TQMX_D3D12_ShaderBlob = std::shared_ptr<IDxcBlob>;
TQMX_D3D12_ShaderBlob QMX_D3D12_ShaderBlob_Take(IDxcBlob* Blob);

struct TQMX_D3D12_ShaderBytecode {
    const void* pShaderBytecode = nullptr;
    size_t BytecodeLength = 0;
};

struct TQMX_D3D12_ShaderData {
    TQMX_D3D12_ShaderBlob ShaderCompilationBlob;
    TQMX_D3D12_ShaderBlob ShaderCompilationErrorBlob;
    TQMX_D3D12_ShaderBytecode ShaderCompilationBytecode;
    HRESULT ShaderCompilationResult = E_PENDING;
    QString ShaderCompilationMessage;
    TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings ShaderFunctionSettings;

    void Prepare() { ShaderCompilationResult = E_PENDING; }
    // Drops both blobs, clears the bytecode; the result returns to E_PENDING.
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !ShaderCompilationBlob && !ShaderCompilationErrorBlob; }
    // Takes pointer and size from the code blob; false when there is none.
    bool SetByteCodeFromBlob();
};

struct TQMX_D3D12_ShaderFunctionData {
    TQMX_D3D12_ShaderData ShaderData;
};
using PQMX_D3D12_ShaderFunctionData = TQMX_D3D12_ShaderFunctionData*;

class TQMX_D3D12_ShaderFunctionData_List {
public:
    TQMX_D3D12_ShaderFunctionData_List() = default;
    ~TQMX_D3D12_ShaderFunctionData_List() { SFD_Clear(); }
    TQMX_D3D12_ShaderFunctionData_List(const TQMX_D3D12_ShaderFunctionData_List&) = delete;
    TQMX_D3D12_ShaderFunctionData_List& operator=(const TQMX_D3D12_ShaderFunctionData_List&) = delete;

    // The key of a function: short type name, target and entry point, run together.
    static QString SFD_Key(TQMX_D3D12_ShaderFunctionType ShaderFunctionType, const QString& ShaderFunctionTarget,
                           const QString& ShaderFunctionName);

    // The record of a function, made (nil, E_PENDING) on first use; null for
    // the null type or an empty target or name. The same function always
    // yields the same record.
    PQMX_D3D12_ShaderFunctionData SFD_Add(TQMX_D3D12_ShaderFunctionType ShaderFunctionType,
                                          const QString& ShaderFunctionTarget, const QString& ShaderFunctionName);
    PQMX_D3D12_ShaderFunctionData SFD_Add(const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* SFS);
    PQMX_D3D12_ShaderFunctionData SFD_Add(const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* SFS,
                                          TQMX_D3D12_ShaderData*& CompiledShaderDataReturned);
    // Look-ups without adding.
    PQMX_D3D12_ShaderFunctionData SFDByName(TQMX_D3D12_ShaderFunctionType ShaderFunctionType,
                                            const QString& ShaderFunctionTarget,
                                            const QString& ShaderFunctionName) const;
    PQMX_D3D12_ShaderFunctionData SFDBySettings(
        const TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings& ShaderFunctionSettings) const;
    PQMX_D3D12_ShaderFunctionData GetSFD(int Index) const;
    int SFD_Count() const { return int(FItems.size()); }
    // Every record drops its compiled data (E_PENDING); the entries stay.
    void SFD_SetToNil();
    // Every record is emptied and freed, then the list.
    void SFD_Clear();

private:
    std::map<QString, std::unique_ptr<TQMX_D3D12_ShaderFunctionData>> FItems;  // case-sensitive keys
};
