#pragma once
// One loaded effect file of the shader manager: its lines, technique list,
// HLSL file, the #define list of its include files and the recorded file
// information of everything it is built from, so a change of any of them is
// noticed, its techniques and the compiled functions their passes share. One
// reader/writer lock guards the file, its techniques and passes.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// What a change check compares of one file.
struct TQMX_D3D12_Shader_FileInfo {
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifiedMS = 0;

    static TQMX_D3D12_Shader_FileInfo Of(const QString& FileName);
    bool operator==(const TQMX_D3D12_Shader_FileInfo&) const = default;
};

struct TQMX_D3D12_Shader_IncludeFile_FileInfoData {
    QString FileName;
    TQMX_D3D12_Shader_FileInfo FileInfos;
};

class TQMX_D3D12_Shader_File : public TQMX_D3D12_Shader_Manager_ProcessItem {
public:
    TQMX_D3D12_Shader_File(TQMX_D3D12_Shader_Manager* Manager, const QString& FileName);
    ~TQMX_D3D12_Shader_File() override;

    bool Enter_Read(uint32_t WaitingTime) override { return FItemsCS.Enter(WaitingTime); }
    bool Enter_Write(uint32_t WaitingTime) override { return FItemsCS.EnterForWriting(WaitingTime); }
    void Leave_Read() override { FItemsCS.Leave(); }
    void Leave_Write() override { FItemsCS.LeaveFromWriting(); }

    // Reads and parses the file and makes its techniques (under the write
    // lock); false when it cannot be read. The file must be held by a
    // std::shared_ptr, which its techniques share.
    bool Prepare();
    // Prepare under the write lock.
    bool Reload();
    void Clear();
    // True when the effect file, its HLSL file or one of their include files
    // changed (or appeared) since it was recorded; also sets the flag that
    // CheckForFileChangedFlag reads.
    bool CheckForFileChanged();
    bool CheckForFileChangedFlag() const { return FCheckForFileChanged.load(); }
    void ClearCheckForFileChangedFlag() { FCheckForFileChanged.store(false); }
    // E_INVALIDARG for an empty name; the first technique of that name
    // (without case) that failed or carries parser errors gives its result
    // (E_UNEXPECTED for one that compiled), else S_OK.
    // S_FALSE when the file's lock is not had within WaitingTime ms.
    HRESULT CheckForShaderFileHasCompileError(const QString& TechniqueName,
                                              uint32_t WaitingTime = cInfiniteWaitingTime);
    // The technique named exactly TechniqueName; null (and a log line) when
    // there is none or the read lock is not obtained within WaitingTime.
    IQMX_D3D12_Shader_Technique GetShaderTechnique(const QString& TechniqueName, uint32_t WaitingTime);
    int TechniquesCount();
    // Drops whatever was built on the root signature (given by its record).
    void RootSignature_Remove(const void* aRootSignature);

    // Resolves a variable name 'SV[<define>]' through the define list into
    // 'SV[<number>]'; false (and an error line) for an undefined or cyclic name.
    bool ResolveShaderVarName(QString& Name, QString& ErrorText);

    QString FileName() const { return FShaderFileName; }
    QString ShaderFileNameHLSL();
    bool ShaderFileExists() const { return FShaderFileExists.load(); }
    bool HasContent();
    QStringList ShaderFileContent();
    TQMX_D3D12_Shader_TechniqueDescription_Array ShaderTechniqueDescription_Array();
    // "Shader defines errors:" and the lines, each ended by CRLF; empty without errors.
    QString ShaderDefines_Errors();
    // "Shader defines:" and per define name, content, file and line; empty without defines.
    QString ShaderDefines_String();
    // "Shader technique presets errors:" and the presets' errors; empty without errors.
    QString ShaderTechniquePresets_Errors();
    TQMX_ShaderTechniqueParameterPresetList ShaderTechniquePresets();
    TQMX_D3D12_Shader_Manager* Manager() const { return FAssigned_Shader_Manager; }
    int DefinesCount();
    int IncChangedTAG();
    int ChangedTAG() const { return FChangedTAG.load(); }
    void SetWithinGetShaderFile(bool Value) { FWithin_GetShaderFile = Value; }

private:
    friend class TQMX_D3D12_Shader_Technique;
    friend class TQMX_D3D12_Shader_Technique_Pass;
    void recordFileInfos();

    TQMX_D3D12_Shader_Manager* FAssigned_Shader_Manager;
    TQMXMultiReadSingleWriteAccessSection FItemsCS;
    QString FShaderFileNameHLSL;
    QString FShaderFileName;
    std::atomic<bool> FShaderFileExists{false};
    std::atomic<bool> FCheckForFileChanged{false};
    // Guards the recorded file information against two change checks at once.
    std::mutex FInfoLock;
    TQMX_D3D12_Shader_FileInfo FShaderFileInfos, FShaderHLSLFileInfos;
    std::vector<TQMX_D3D12_Shader_IncludeFile_FileInfoData> FShaderIncludeFilesInfos;
    TShaderDefineList FShaderDefines;
    QStringList FShaderDefines_Errors;
    QStringList FShaderFileContent;
    TQMX_D3D12_Shader_TechniqueDescription_Array FShaderFileTechniquesDescription_Array;
    TQMX_ShaderTechniqueParameterPresetList FShaderTechniquePresets;
    // Sorted, case-sensitive, no duplicates.
    std::map<QString, std::unique_ptr<TQMX_D3D12_Shader_Technique_StringListObject>> FShaderFileTechniquesList;
    TQMX_D3D12_ShaderFunctionData_List FShaderFunctionDataList;
    bool FWithin_GetShaderFile = false;
    std::atomic<int> FChangedTAG{0};
};
