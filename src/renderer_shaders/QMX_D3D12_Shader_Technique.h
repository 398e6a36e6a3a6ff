#pragma once
// The techniques of an effect file and their passes: built from the file's
// text (annotations, passes, shader variables), compiled on the shader
// manager's thread pass by pass through the renderer-tools library's
// compiler into SPIR-V that every pass of the file shares per function.
// Techniques and passes are work items of the shader manager and use their
// effect file's one reader/writer lock.

#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TQMX_D3D12_Shader_File;
class TQMX_D3D12_Shader_Technique;
class TQMX_D3D12_ShaderTechnique_UserObject_Impl;

// Checks a compile target against what the compile path takes and what the
// device offers (HighestShaderModel as the device reports it: 0x51, 0x60 ...
// 0x65; any other value rejects nothing). S_OK when the target may be
// compiled; else the result with its Message.
HRESULT QMX_D3D12_ShaderTargetCheck(const QString& Target, int32_t HighestShaderModel, QString& Message);

class TQMX_D3D12_Shader_Technique_Pass : public TQMX_D3D12_Shader_Manager_ProcessItem {
public:
    TQMX_D3D12_Shader_Technique_Pass(std::shared_ptr<TQMX_D3D12_Shader_Technique> Technique,
                                     const TQMX_D3D12_Shader_Technique_Pass_Data& PassData);
    ~TQMX_D3D12_Shader_Technique_Pass() override;

    bool Enter_Read(uint32_t WaitingTime) override;
    bool Enter_Write(uint32_t WaitingTime) override;
    void Leave_Read() override;
    void Leave_Write() override;

    HRESULT Execute() override;
    // Compiles the pass's functions for the current device (under the write lock).
    HRESULT Init();
    // Not compiled, function pointers dropped (under the write lock).
    void Clear();
    // Not compiled; every function record drops its compiled data.
    void ReleaseShaderData();
    // The shared compiled function of entry Index; null outside the list.
    TQMX_D3D12_ShaderData* GetPassShaderData(int Index) const;
    int PassShaderDataCount() const { return int(FpShaderData.size()); }
    QString PassName() const { return FPassName; }
    const TQMX_D3D12_Shader_Technique_Pass_Data& PassData() const { return FPassData; }
    bool PassIsCompiled() const { return FPassIsCompiled; }

private:
    friend class TQMX_D3D12_Shader_Technique;
    friend class TQMX_D3D12_Shader_Technique_Pass_StringListObject;
    std::shared_ptr<TQMX_D3D12_Shader_Technique> FAssigned_Shader_Technique_I;
    TQMX_D3D12_Shader_Technique* FAssigned_Shader_Technique = nullptr;
    QString FPassName;
    TQMX_D3D12_Shader_Technique_Pass_Data FPassData;
    std::vector<PQMX_D3D12_ShaderFunctionData> FpShaderData;
    bool FPassIsCompiled = false;
};

// Owner record through which a technique's pass list holds a pass: on
// destruction the pass is marked not valid and cleared.
class TQMX_D3D12_Shader_Technique_Pass_StringListObject {
public:
    explicit TQMX_D3D12_Shader_Technique_Pass_StringListObject(std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> Pass);
    ~TQMX_D3D12_Shader_Technique_Pass_StringListObject();
    TQMX_D3D12_Shader_Technique_Pass_StringListObject(const TQMX_D3D12_Shader_Technique_Pass_StringListObject&) =
        delete;
    TQMX_D3D12_Shader_Technique_Pass_StringListObject& operator=(
        const TQMX_D3D12_Shader_Technique_Pass_StringListObject&) = delete;

    TQMX_D3D12_Shader_Technique_Pass* Technique_Pass = nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> Technique_Pass_I;
};

class TQMX_D3D12_Shader_Technique : public TQMX_D3D12_Shader_Manager_ProcessItem {
public:
    TQMX_D3D12_Shader_Technique(std::shared_ptr<TQMX_D3D12_Shader_File> File,
                                const TQMX_D3D12_Shader_TechniqueDescription& Description);
    ~TQMX_D3D12_Shader_Technique() override;

    bool Enter_Read(uint32_t WaitingTime) override;
    bool Enter_Write(uint32_t WaitingTime) override;
    void Leave_Read() override;
    void Leave_Write() override;

    // Settings, passes and shader variables from the file's lines (under the write lock).
    void Prepare();
    HRESULT Execute() override;
    // Compiles the passes for the manager's device (under the write lock).
    HRESULT Init();
    // Drops what was compiled for the device; the result returns to E_PENDING.
    void ReleaseDeviceObjects();
    void Clear();
    int IncChangedTAG();
    int ChangedTAG() const { return FChangedTAG.load(); }

    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> GetTechniquePassNr(int Index);
    std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass> GetTechniquePass(const QString& PassName);
    // The settings of pass Index; false outside 0 .. passes-1.
    bool GetTechniquePassSettingsNr(int Index, TQMX_D3D12_Shader_Technique_Pass_Settings& Settings);
    int GetPassesCount();
    int PassesCount() { return GetPassesCount(); }
    TQMX_Value4 GetSVBaseValue(int Index);
    // The base values the technique's descriptions give the shader
    // variables (0 where none); false, Values untouched, when the technique
    // could not be read within WaitingTime ms.
    bool GetSVBaseValues(float (&Values)[QMX_ShaderVarCount][4], uint32_t WaitingTime);
    // Drops what was built on the root signature (given by its record).
    void RootSignature_Remove(const void* aRootSignature);

    // --- render states of the technique's users
    // The render-state array for the user's active base data: found, or
    // prepared and queued for the manager's thread (Pending then true). Null
    // when the lock is not had within WaitingTime, the technique is not
    // compiled (E_PENDING queues it) or failed, or the user's description
    // lacks a root signature. Called with the user object's lock held.
    TQMX_Renderer_D3D12_RenderState_Array* GetRenderState_Array(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject,
                                                                bool& Pending, bool DontBuild, uint32_t WaitingTime,
                                                                bool ReuseIfCurrent, bool WarnMissingRootSignature);
    int RenderStateArraysCount();
    void UserObject_Add(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject);
    void UserObject_Remove(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject);
    // Takes the user objects of the root signature (all without one) off the list.
    void UserObjects_ForceReInit(const void* aRootSignature);
    int UserObjectsCount();
    // The cache key of a description: lookup3 over its bytes, 8 hex digits.
    static QString RenderStateKey(const TQMX_D3D12_Shader_StateDesc& StateDesc);

    QString Name() const { return FTechnique_Name; }
    QString DebugName() const { return FTechnique_DebugName; }
    HRESULT Technique_CompilationResult() const { return FTechnique_CompilationResult.load(); }
    TQMX_D3D12_Shader_Technique_Settings Technique_Settings();
    TQMX_D3D12_Shader_TypeSet Technique_Types();
    bool UsesDXR();
    TQMX_ShaderVarDescriptionsOfTechnique ShaderVarDescriptions();
    TQMX_D3D12_Shader_File* ShaderFile() const { return FAssigned_Shader_File; }

private:
    friend class TQMX_D3D12_Shader_Technique_Pass;
    friend class TQMX_D3D12_Shader_File;
    QString initPrefix() const;
    // Creates the pipelines of every prepared array (under the write lock).
    HRESULT createRenderStates(const std::shared_ptr<zelgpu::TGpuDevice>& Device);
    void describeRenderState(TQMX_Renderer_D3D12_RenderState& State, int PassNr,
                             const TQMX_D3D12_ShaderTechnique_UserObject_BaseData& Work);

    std::shared_ptr<TQMX_D3D12_Shader_File> FAssigned_Shader_File_I;
    TQMX_D3D12_Shader_File* FAssigned_Shader_File = nullptr;
    TQMX_D3D12_Shader_TechniqueDescription FAssigned_Shader_TechniqueDescription;
    QString FTechnique_Name;
    QString FTechnique_DebugName;
    TQMX_D3D12_Shader_Technique_Pass_Data_Array FTechnique_Passes_DataArray;
    TQMX_D3D12_Shader_Technique_Settings FTechnique_Settings;
    TQMX_D3D12_Shader_TypeSet FTechnique_Types = 0;
    bool FUsesDXR = false;
    std::atomic<HRESULT> FTechnique_CompilationResult{E_PENDING};
    // In pass order; the sorted list below owns the passes.
    std::vector<std::shared_ptr<TQMX_D3D12_Shader_Technique_Pass>> FTechnique_Passes_List;
    std::map<QString, std::unique_ptr<TQMX_D3D12_Shader_Technique_Pass_StringListObject>> FTechnique_Passes_SortedList;
    TQMX_ShaderVarDescriptionsOfTechnique FShaderVarDescriptions;
    TQMX_ShaderVarBaseValues FShaderVarBaseValues;
    std::weak_ptr<zelgpu::TGpuDevice> FMD3D12_Device;
    bool FHasDevice = false;
    // The highest shader model of the device being compiled for.
    int32_t FDeviceShaderModel = 0;
    std::atomic<int> FChangedTAG{0};
    // Key (hash of the user's description) -> one render state per pass.
    std::map<QString, std::unique_ptr<TQMX_Renderer_D3D12_RenderState_Array>> FRenderStatesList;
    // Guards FUserObjects.
    std::mutex FUserObjectsLock;
    std::vector<TQMX_D3D12_ShaderTechnique_UserObject_Impl*> FUserObjects;
};
using IQMX_D3D12_Shader_Technique = std::shared_ptr<TQMX_D3D12_Shader_Technique>;

// Owner record through which an effect file's technique list holds a
// technique: on destruction the technique is marked not valid and releases
// its passes.
class TQMX_D3D12_Shader_Technique_StringListObject {
public:
    explicit TQMX_D3D12_Shader_Technique_StringListObject(std::shared_ptr<TQMX_D3D12_Shader_Technique> Technique);
    ~TQMX_D3D12_Shader_Technique_StringListObject();
    TQMX_D3D12_Shader_Technique_StringListObject(const TQMX_D3D12_Shader_Technique_StringListObject&) = delete;
    TQMX_D3D12_Shader_Technique_StringListObject& operator=(const TQMX_D3D12_Shader_Technique_StringListObject&) =
        delete;

    TQMX_D3D12_Shader_Technique* ShaderTechnique = nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_Technique> ShaderTechnique_I;
};
