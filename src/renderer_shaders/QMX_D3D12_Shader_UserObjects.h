#pragma once
// Technique user objects: the handle through which everything that draws
// uses a technique of an effect file. A user object binds to a technique by
// file and technique name, describes what it draws into (its base data),
// takes its own clones of the render states the technique built for exactly
// that description and binds one pass at a time. A successful begin-usage
// call leaves the user object locked until EndUsage, so neither a
// recompilation nor a change of description swaps its render states while a
// frame is recorded; it never waits for a compilation: the technique's lock
// is only tried, again every 10 ms until the deadline.

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObject_DXR.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TQMX_D3D12_Shader_Manager;

class TQMX_D3D12_ShaderTechnique_UserObject_Impl : public TQMX_D3D12_ShaderTechnique_UserObject {
public:
    TQMX_D3D12_ShaderTechnique_UserObject_Impl(TQMX_D3D12_Shader_Manager* ShaderManager, const QString& UserObjectName,
                                               int32_t AssignedAddress = 0);
    ~TQMX_D3D12_ShaderTechnique_UserObject_Impl() override;

    // The user object's lock (re-entrant for the owning thread).
    void Acquire() { FLock.lock(); }
    void Release() { FLock.unlock(); }

    // Binds to the technique of the file (a bare name lives in the shader
    // folder); true at once when bound to a valid technique of those names.
    bool Init(const QString& FileName, const QString& TechniqueName,
              TQMX_D3D12_Shader_Technique_Settings* ShaderTechniqueSettingsPTR, uint32_t WaitingTime);
    // Unbinds; the names stay, so the next use binds again by name.
    bool DeInit(bool FullRelease);
    // Locked and true when no valid technique is bound (the caller
    // initialises and calls EndUsage); else unlocked and false.
    bool CheckNeedsInitThenEnter();

    bool BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    bool BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                            TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                            TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    // Per-pass form: the targets of every pass from the base data's pass
    // table (false at once, without log, for an empty table).
    bool BeginUsage_IfValid_BaseData(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics,
                                     uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates);
    // The final-target form with no targets, no root signature, 10 s.
    bool BeginUsage_WaitFor();
    void BeginUsage() { Acquire(); }
    bool Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t PassNr, int32_t CallNr) override;
    void EndUsage() override { Release(); }
    void ActiveStates_Reset();

    IQMX_Renderer_D3D12_RenderState GetRenderState_Pass(int Index);
    int GetRenderState_Pass_Count();
    IQMX_Renderer_D3D12_RenderState Active_RenderStateI() const { return FActive_RenderStateI; }

    // Description setters: a different value drops the clones (SetToNil).
    void SetBaseRootSignature_Graphics(TQMX_Renderer_D3D12_RootSignature* Value);
    void SetBaseRootSignature_Compute(TQMX_Renderer_D3D12_RootSignature* Value);
    TQMX_Renderer_D3D12_RootSignature* GetBaseRootSignature_Graphics();
    TQMX_Renderer_D3D12_RootSignature* GetBaseRootSignature_Compute();
    void SetQuad2DPass_RTVFormat(DXGI_FORMAT Value);
    DXGI_FORMAT GetQuad2DPass_RTVFormat();
    void SetQuad2DPass_DSVFormat(DXGI_FORMAT Value);
    DXGI_FORMAT GetQuad2DPass_DSVFormat();
    void SetQuad2DPass_SampleDesc(const zelgpu::TGpuSampleDesc& Value);

    // The description callers fill (under the lock).
    TQMX_D3D12_ShaderTechnique_UserObject_BaseData& BaseData() { return FBaseData; }
    QString Description() const { return FDescription; }
    QString UserObjectName() const { return FUserObjectName; }
    IQMX_D3D12_Shader_Technique ShaderTechnique() const { return FShaderTechnique_I; }
    int32_t AssignedAddress() const { return FAssignedAddress; }
    // Ray tracing. The raytracing part (manager and binding tables) is made
    // on first use; without the core's maker there is none and the calls
    // answer E_NOINTERFACE.
    TQMX_D3D12_ShaderTechnique_UserObject_DXR* GetDXR_RASSBT_Manager();
    // The same without waiting: nil while another thread uses the user
    // object (its draw holds it) or when there is no part.
    TQMX_D3D12_ShaderTechnique_UserObject_DXR* TryGetDXR_RASSBT_Manager();
    const zelgpu::TGpuCpuDescriptorHandle* GetDXR_TLAS_SRV_DescriptorHandle();
    // Selects and prepares the table of (PassNr, CallNr) for the pass; with
    // Generate builds it with the active render state's identifiers.
    HRESULT SBT_Prepare(const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr, int32_t CallNr,
                        bool Generate, TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy);
    HRESULT SBT_CheckGenerate(const zelgpu::TGpuStateObjectProperties* StateObjectProperties,
                              TQMX_D3D12_Renderer_CommandManager* CommandManager);
    // Prepares and builds the active table again (before the dispatch).
    HRESULT SBT_CheckUpdate(int32_t PassNr, int32_t CallNr, TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy);
    void DXR_ResetStatus();
    // The active table's dispatch description (nil without one).
    const zelgpu::TGpuDispatchRaysDesc* DXR_Active_DispatchDesc();
    // A technique is bound and has ray-tracing passes.
    bool GetUsesDXR();
    // Begin-usage timeouts and pass failures (the renderer's count of
    // objects not drawn yet).
    static std::function<void()>& OnObjectNotDrawnYet();

private:
    friend class TQMX_D3D12_Shader_Technique;
    friend class TQMX_D3D12_Shader_Manager;
    enum class TVariant { Compute, FinalTarget, PerPass };
    bool beginUsageLoop(TVariant Variant, TQMX_Renderer_Surface* FinalRenderTarget,
                        TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                        TQMX_Renderer_D3D12_RootSignature* Used_RootSignature, uint32_t TimeToWaitFor,
                        bool Fail_if_NO_Renderstates);
    bool checkTechniqueUnusable();
    void updateBaseData(TVariant Variant, TQMX_Renderer_Surface* FinalRenderTarget,
                        TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                        TQMX_Renderer_D3D12_RootSignature* Used_RootSignature);
    bool clonesMismatch(TVariant Variant, bool Fail_if_NO_Renderstates);
    bool perPassClonesMismatch();
    // NotReady (optional) is set when the states are missing only for now: the
    // technique compiles, its states are being built or its lock was busy.
    bool CheckGetOrUpdateRenderStateArray(bool DontBuild, uint32_t WaitingTime, bool Reuse, bool FailIfNone,
                                          bool* NotReady = nullptr);
    void countNotDrawn();

    // Guards the user object's technique, render states and ray-tracing state. Recursive:
    // Activate_Pass calls ActiveStates_Reset and GetRenderState_Pass, Init calls DeInit, under it.
    std::recursive_mutex FLock;
    TQMX_D3D12_Shader_Manager* FAssignedShaderManager = nullptr;
    QString FUserObjectName;
    QString FFileName;
    QString FTechniqueName;
    QString FDescription;
    int32_t FAssignedAddress = 0;
    TQMX_D3D12_Shader_Technique* FShaderTechnique = nullptr;
    IQMX_D3D12_Shader_Technique FShaderTechnique_I;
    TQMX_D3D12_ShaderTechnique_UserObject_BaseData FBaseData;
    TQMX_D3D12_ShaderTechnique_UserObject_BaseData* FpActiveBaseData = &FBaseData;
    TQMX_D3D12_ShaderTechnique_UserObject_BaseData FActiveBaseData;
    IQMX_Renderer_D3D12_RenderState FActive_RenderStateI;
    TQMX_Renderer_D3D12_RenderState* FActive_RenderState = nullptr;
    TQMX_Renderer_D3D12_RenderState_Array FRenderStates;
    const TQMX_Renderer_D3D12_RenderState_Array* FRenderStatesArrayPtr_InTechnique = nullptr;
    int FRenderStates_mTechniqueChangedTag = -1;
    std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_DXR> FDXR;
};
