/*
 * Links one user object to a shader technique, keeps its own clones of the technique's pipeline
 * states, and binds them to a command list pass by pass. Init assigns a file and technique. A
 * BeginUsage call then refreshes FBaseData, compares it with FActiveBaseData and takes new clones
 * when the old ones no longer fit, after which Activate_Pass binds one clone. The recursive FLock
 * guards this state, and a successful BeginUsage returns with it still held, so the clones stay
 * put while the caller draws. Ray tracing lives in an optional part, made by a registered maker,
 * that handles the shader binding tables.
 */
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"

#include "foundation/Global_DataFolders.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace zelgpu;

namespace {

// Pause between two attempts in beginUsageLoop. With a 25 ms limit and attempts that take next to
// no time, tries happen at about 0, 10, 20 and 30 ms: at 20 the deadline has not passed yet, so
// one more sleep and try follow.
constexpr auto cUserObjectRetryDelay = std::chrono::milliseconds(10);

// Both fields count, since a pipeline state has to match its target in sample count and in
// quality: 4 samples at quality 0 differ from 4 samples at quality 1.
bool userObjectSampleDescEqual(const TGpuSampleDesc& A, const TGpuSampleDesc& B) {
    return A.Count == B.Count && A.Quality == B.Quality;
}

}  // namespace

// One hook serves all user objects. It is returned by reference so that a caller installs it by
// plain assignment, and the local static is built on the first call, so it can be set during
// static initialisation too.
std::function<void()>& TQMX_D3D12_ShaderTechnique_UserObject_Impl::OnObjectNotDrawnYet() {
    static std::function<void()> hook;
    return hook;
}

TQMX_D3D12_ShaderTechnique_UserObject_Impl::TQMX_D3D12_ShaderTechnique_UserObject_Impl(
    TQMX_D3D12_Shader_Manager* ShaderManager, const QString& UserObjectName, int32_t AssignedAddress)
    : FAssignedShaderManager(ShaderManager),
      FUserObjectName(UserObjectName),
      FDescription(UserObjectName),
      FAssignedAddress(AssignedAddress) {
    // This has to come before the copy into FActiveBaseData, so that both descriptions start out
    // equal. Without a manager the default sample description stays.
    if (FAssignedShaderManager) FBaseData.StateDesc.Quad2DPass_SampleDesc = FAssignedShaderManager->SampleDesc_NoMSAA();
    FActiveBaseData = FBaseData;
    FRenderStates.FDebugName = FUserObjectName + QStringLiteral(".RenderStates");
}

TQMX_D3D12_ShaderTechnique_UserObject_Impl::~TQMX_D3D12_ShaderTechnique_UserObject_Impl() {
    // DeInit has to run first, because it releases the binding tables through FDXR and passes this
    // object to the manager for removal while its members still exist.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    DeInit(true);
    FDXR.reset();
}

// Calling an empty std::function throws, so the hook is tested first. beginUsageLoop comes here
// when it gives up after its attempts, and Activate_Pass when it could not bind a pass.
void TQMX_D3D12_ShaderTechnique_UserObject_Impl::countNotDrawn() {
    if (OnObjectNotDrawnYet()) OnObjectNotDrawnYet()();
}

// Assigns the technique, or keeps the present one if it is still enlisted under the same file and
// technique name. In that case the settings pointer is not looked at, so new settings do not reach
// a technique that is already assigned.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::Init(const QString& FileName, const QString& TechniqueName,
                                                      TQMX_D3D12_Shader_Technique_Settings* ShaderTechniqueSettingsPTR,
                                                      uint32_t WaitingTime) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QString file = FileName;
    // A bare name without any slash is resolved before the comparison below, because FFileName
    // holds the resolved form. Otherwise a second Init with the same short name could look like a
    // different file and drop a working technique.
    if (!file.contains(u'\\') && !file.contains(u'/')) file = QMX_ResolveShaderFileName(file);
    if (FShaderTechnique_I && FShaderTechnique_I->IsValidAndEnlisted() &&
        file.compare(FFileName, Qt::CaseInsensitive) == 0 &&
        TechniqueName.compare(FTechniqueName, Qt::CaseInsensitive) == 0)
        return true;
    DeInit(false);
    // The names are stored before the manager is asked and stay set if the assignment fails.
    // checkTechniqueUnusable relies on that to try the same assignment again later.
    FFileName = file;
    FTechniqueName = TechniqueName;
    FDescription = QStringLiteral("ShaderTechnique_UserObject[") + FUserObjectName + QStringLiteral(", ") +
                   FTechniqueName + QStringLiteral(", ") + FFileName + u']';
    if (!FAssignedShaderManager) return false;
    return FAssignedShaderManager->ShaderTechniqueUserObject_Assign(FFileName, FTechniqueName, this,
                                                                    ShaderTechniqueSettingsPTR, WaitingTime);
}

// Detaches the object from its technique. The file and technique names survive, as do the clones
// unless FullRelease is set, so a later Init can pick up from here. The result tells whether the
// manager removed the object, and is false without a manager.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::DeInit(bool FullRelease) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const bool removed = FAssignedShaderManager && FAssignedShaderManager->ShaderTechniqueUserObject_Remove(this);
    if (FullRelease) FRenderStates.Release();
    // Only the raw pointers are cleared; the root signature records beside them stay. The next
    // updateBaseData that is given a root signature sees a difference from null and fills the
    // pointer in again.
    FBaseData.StateDesc.Graphics.pRootSignature = nullptr;
    FBaseData.StateDesc.Compute.pRootSignature = nullptr;
    ActiveStates_Reset();
    // The binding tables go with their buffers; the manager releases its own.
    if (FDXR) FDXR->ReleaseTables();
    // With this pointer null, the next array handed out by a technique differs from it, which
    // forces CheckGetOrUpdateRenderStateArray to take new clones.
    FRenderStatesArrayPtr_InTechnique = nullptr;
    FShaderTechnique = nullptr;
    FShaderTechnique_I.reset();
    return removed;
}

// The result also tells who owns the lock. On true the technique is missing or no longer enlisted
// and FLock is still held, so the caller can call Init without another thread getting in between
// and must unlock afterwards. On false the lock has been given back.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::CheckNeedsInitThenEnter() {
    FLock.lock();
    if (!FShaderTechnique_I || !FShaderTechnique_I->IsValidAndEnlisted()) return true;
    FLock.unlock();
    return false;
}

// Forgets the state that Activate_Pass selected, along with the selected binding table. The owning
// pointer and the raw pointer refer to the same clone, so they are cleared together.
void TQMX_D3D12_ShaderTechnique_UserObject_Impl::ActiveStates_Reset() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FActive_RenderStateI.reset();
    FActive_RenderState = nullptr;
    if (FDXR) FDXR->ResetActiveTable();
}

// Tries to revive a technique that is gone before judging it. True means that waiting will not
// help: there is no enlisted technique, or its compilation ended in an error. The caller holds
// FLock.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::checkTechniqueUnusable() {
    if (!FShaderTechnique_I || !FShaderTechnique_I->IsValidAndEnlisted()) {
        // With both names known the assignment is repeated with a waiting time of 0, so the caller
        // is not held up. Without them a technique that is no longer enlisted is let go.
        if (!FFileName.isEmpty() && !FTechniqueName.isEmpty())
            Init(FFileName, FTechniqueName, nullptr, 0);
        else if (FShaderTechnique_I)
            DeInit(false);
    }
    if (!FShaderTechnique_I || !FShaderTechnique_I->IsValidAndEnlisted()) return true;
    const HRESULT compiled = FShaderTechnique_I->Technique_CompilationResult();
    // E_PENDING is itself a failing HRESULT, so it has to be excepted here. Otherwise a technique
    // still being compiled would be given up as broken.
    return Failed(compiled) && compiled != E_PENDING;
}

// Writes what the coming draw needs into FBaseData; beginUsageLoop then compares that with
// FActiveBaseData. Compute touches the root signature alone, PerPass takes the targets from the
// pass table, and FinalTarget takes them from the surfaces passed in. A null root signature leaves
// the earlier one in place in all three.
void TQMX_D3D12_ShaderTechnique_UserObject_Impl::updateBaseData(
    TVariant Variant, TQMX_Renderer_Surface* FinalRenderTarget,
    TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
    TQMX_Renderer_D3D12_RootSignature* Used_RootSignature) {
    TQMX_D3D12_Shader_StateDesc& sd = FBaseData.StateDesc;
    if (Variant == TVariant::Compute) {
        // The raw signature is compared, not the record, so a record that has since been given
        // another signature counts as a change. Record and raw pointer are then set together to
        // keep them in step.
        if (Used_RootSignature && Used_RootSignature->RootSignature &&
            Used_RootSignature->RootSignature.get() != sd.Compute.pRootSignature) {
            sd.Compute_pRootSignature = Used_RootSignature;
            sd.Compute.pRootSignature = Used_RootSignature->RootSignature.get();
        }
        return;
    }
    if (Variant == TVariant::PerPass) {
        if (Used_RootSignature && Used_RootSignature->RootSignature &&
            Used_RootSignature->RootSignature.get() != sd.Graphics.pRootSignature) {
            sd.Graphics_pRootSignature = Used_RootSignature;
            sd.Graphics.pRootSignature = Used_RootSignature->RootSignature.get();
        }
        // The first pass that draws into targets describes the draw (a
        // ray-traced pass ahead of it has none).
        const auto& passes = FBaseData.Passes_RTs_DB_Array.Passes;
        const auto drawing = std::find_if(passes.begin(), passes.end(),
                                          [](const TQMX_D3D_ShaderPass_RTs_DB& P) { return P.NumRTs > 0; });
        // With NumRTs of 0, 2 and 1 the second pass is used and NumRenderTargets becomes 2. If no
        // pass has a target the first one is taken, so the table must not be empty;
        // BeginUsage_IfValid_BaseData checks that beforehand.
        const TQMX_D3D_ShaderPass_RTs_DB& pass0 = drawing != passes.end() ? *drawing : passes[0];
        sd.Graphics.NumRenderTargets = uint32_t(std::clamp(pass0.NumRTs, 0, 8));
        for (int c = 0; c < 8; ++c) sd.Graphics.RTVFormats[c] = TGpuFormat(pass0.Formats.RendertargetFormat[size_t(c)]);
        sd.Graphics.DSVFormat = TGpuFormat(pass0.Formats.DepthbufferFormat);
        const TQMX_Renderer_Surface* surface = pass0.RendertargetSurface[0];
        // A real surface decides the sample description, because the pipeline has to match the
        // resource it draws into. The manager's MSAA setting stands in when the pass has no
        // surface.
        sd.Graphics.SampleDesc = surface && surface->IsNotNil(true, false)
                                     ? surface->Surface12->GPUResource->GetDesc().SampleDesc
                                 : FAssignedShaderManager ? FAssignedShaderManager->SampleDesc_MSAA()
                                                          : TGpuSampleDesc();
        return;
    }
    // Without a final render target the earlier colour format is kept and the manager's MSAA
    // description is used. The depth format below works differently: it starts as unknown, so
    // leaving out the depth surface clears it.
    TGpuFormat rtv = sd.Graphics.RTVFormats[0];
    TGpuSampleDesc sample = FAssignedShaderManager ? FAssignedShaderManager->SampleDesc_MSAA() : TGpuSampleDesc();
    if (FinalRenderTarget && FinalRenderTarget->IsNotNil(true, false)) {
        const TGpuResourceDesc desc = FinalRenderTarget->Surface12->GPUResource->GetDesc();
        // The view's format wins over the resource's, since the pipeline has to match the view,
        // and a resource may be typeless. The resource's format is used when the view names none.
        // The depth format follows the same rule.
        rtv = FinalRenderTarget->RTViewDesc12.Format != GPU_FORMAT_UNKNOWN ? FinalRenderTarget->RTViewDesc12.Format
                                                                           : desc.Format;
        sample = desc.SampleDesc;
        // A final target is one target at least.
        if (sd.Graphics.NumRenderTargets == 0) sd.Graphics.NumRenderTargets = 1;
    }
    TGpuFormat dsv = GPU_FORMAT_UNKNOWN;
    if (FinalDepthStencilSurface && FinalDepthStencilSurface->IsNotNil()) {
        dsv = FinalDepthStencilSurface->DSViewDesc12.Format;
        if (dsv == GPU_FORMAT_UNKNOWN)
            dsv = FinalDepthStencilSurface->DepthSurface.Surface12->GPUResource->GetDesc().Format;
    }
    if (Used_RootSignature && Used_RootSignature->RootSignature &&
        Used_RootSignature->RootSignature.get() != sd.Graphics.pRootSignature) {
        sd.Graphics_pRootSignature = Used_RootSignature;
        sd.Graphics.pRootSignature = Used_RootSignature->RootSignature.get();
    }
    sd.Graphics.RTVFormats[0] = rtv;
    sd.Graphics.DSVFormat = dsv;
    sd.Graphics.SampleDesc = sample;
}

// Tells whether the clones no longer fit FBaseData, so updateBaseData has to run first. With no
// clones at all the answer is the caller's own flag: a caller that cannot do without states gets a
// mismatch, and others do not.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::clonesMismatch(TVariant Variant, bool Fail_if_NO_Renderstates) {
    if (FRenderStates.IsNil()) {
        if (Variant == TVariant::PerPass && Fail_if_NO_Renderstates)
            RendererHintText(QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.BeginUsage_IfValid.RSG[") +
                             FUserObjectName + QStringLiteral("].CheckRenderStatePassWRONG: RenderStates.IsNil"));
        return Fail_if_NO_Renderstates;
    }
    const auto& items = FRenderStates.Items;
    if (Variant == TVariant::Compute) {
        // For compute the last clone stands for the whole set. It has to be a compute state with
        // both a pipeline and a root signature.
        const IQMX_Renderer_D3D12_RenderState& last = items.back();
        return !last || last->StateDesc.Desc_Type != ShaderTypeSet(st_Compute) || !last->PipelineState ||
               !last->StateDesc.Compute.pRootSignature;
    }
    if (Variant == TVariant::PerPass) return perPassClonesMismatch();
    // The last pass is the one that has to fit the final target, unless it writes motion vectors.
    // With three clones and a motion vector pass at index 2, the clone at index 1 is compared
    // instead.
    size_t index = items.size() - 1;
    if (items.size() >= 2 && FShaderTechnique_I) {
        TQMX_D3D12_Shader_Technique_Pass_Settings settings;
        if (FShaderTechnique_I->GetTechniquePassSettingsNr(int(index), settings) && settings.IsMotionVectorsPass)
            --index;
    }
    const IQMX_Renderer_D3D12_RenderState& clone = items[index];
    if (!clone) return true;
    // A compute or ray-traced state has no target formats to compare, so it does not count as a
    // mismatch here.
    if (clone->StateDesc.Desc_Type != ShaderTypeSet(st_Graphics)) return false;
    const TGpuGraphicsPipelineStateDesc& g = clone->StateDesc.Graphics;
    const TGpuGraphicsPipelineStateDesc& want = FBaseData.StateDesc.Graphics;
    return g.RTVFormats[0] != want.RTVFormats[0] || g.DSVFormat != want.DSVFormat ||
           !userObjectSampleDescEqual(g.SampleDesc, want.SampleDesc);
}

// Compares each graphics clone with its entry in the pass table and stops at the first difference,
// which it reports as a hint text.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::perPassClonesMismatch() {
    const QString head =
        QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.BeginUsage_IfValid.RSG[") + FUserObjectName;
    // Returns true in every case, so a check can log its reason and leave with the mismatch result
    // in one statement.
    auto wrong = [&head](const QString& Text) {
        RendererHintText(head + QStringLiteral("].CheckRenderStatePassWRONG: ") + Text);
        return true;
    };
    const TQMX_D3D_ShaderPasses_RTs_DB_Array& table = FBaseData.Passes_RTs_DB_Array;
    // Clones and passes are paired by index, so the counts have to agree before any pair is
    // compared. Passes without graphics states count here too, although the loop skips them
    // afterwards.
    if (int(FRenderStates.Items.size()) != table.NumPasses)
        return wrong(QStringLiteral("RenderStates.Length mismatch"));
    for (size_t i = 0; i < FRenderStates.Items.size(); ++i) {
        const IQMX_Renderer_D3D12_RenderState& clone = FRenderStates.Items[i];
        const QString item = QStringLiteral("RenderStates.Items[") + QString::number(i) + u']';
        if (!clone) return wrong(item + QStringLiteral(" = nil"));
        if (clone->IsNil()) return wrong(item + QStringLiteral(".IsNil"));
        if (clone->StateDesc.Desc_Type != ShaderTypeSet(st_Graphics)) continue;
        if (i >= table.Passes.size()) return wrong(QStringLiteral("RenderStates.Length mismatch"));
        const TQMX_D3D_ShaderPass_RTs_DB& pass = table.Passes[i];
        const TGpuGraphicsPipelineStateDesc& g = clone->StateDesc.Graphics;
        if (int32_t(g.NumRenderTargets) != pass.NumRTs)
            return wrong(QStringLiteral("(pRS_Item_SD.Graphics.NumRenderTargets <> pSP_RTsDB.NumRTs)"));
        if (g.DSVFormat != TGpuFormat(pass.Formats.DepthbufferFormat))
            return wrong(QStringLiteral("(pRS_Item_SD.Graphics.DSVFormat[") + DXGI_FormatName(g.DSVFormat) +
                         QStringLiteral("] <> pSP_RTsDB.Formats.DepthbufferFormat[") +
                         DXGI_FormatName(pass.Formats.DepthbufferFormat) + QStringLiteral("])"));
        // The sample description is checked against the texture and again against the surface,
        // each where it is present. A pass that has neither is not checked for samples.
        const TQMX_Renderer_Texture* texture = pass.RendertargetTexture[0];
        if (texture && texture->Texture12 && texture->Texture12->GPUResource &&
            !userObjectSampleDescEqual(g.SampleDesc, texture->Texture12->GPUResource->GetDesc().SampleDesc))
            return wrong(
                QStringLiteral("(pRS_Item_SD.Graphics.SampleDesc <> pSP_RTsDB.RendertargetTexture[0].SampleDesc)"));
        const TQMX_Renderer_Surface* surface = pass.RendertargetSurface[0];
        if (surface && surface->IsNotNil(true, false) &&
            !userObjectSampleDescEqual(g.SampleDesc, surface->Surface12->GPUResource->GetDesc().SampleDesc))
            return wrong(
                QStringLiteral("(pRS_Item_SD.Graphics.SampleDesc <> pSP_RTsDB.RendertargetSurface[0].SampleDesc)"));
        for (uint32_t j = 0; j < g.NumRenderTargets && j < 8; ++j) {
            const DXGI_FORMAT want = pass.Formats.RendertargetFormat[j];
            // A table format of 0 (DXGI_FORMAT_UNKNOWN) means nothing is asked of that slot. With
            // two targets and only the first format filled in, slot 0 is compared and slot 1 is
            // passed over.
            if (want != 0 && TGpuFormat(want) != g.RTVFormats[j])
                return wrong(QStringLiteral("((pRS_Item_SD.Graphics.RTVFormats[") + QString::number(j) +
                             QStringLiteral("] <> pSP_RTsDB.Formats.RendertargetFormat[") + QString::number(j) +
                             QStringLiteral("]))"));
        }
    }
    return false;
}

// Brings the clones in line with the technique's own state array. It returns true when the clones
// can be used and sets NotReady when a later try may succeed. beginUsageLoop calls it with FLock
// held, which keeps other users of this object away from FRenderStates. Any active state is
// dropped at the start, so Activate_Pass has to follow.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::CheckGetOrUpdateRenderStateArray(bool DontBuild, uint32_t WaitingTime,
                                                                                  bool Reuse, bool FailIfNone,
                                                                                  bool* NotReady) {
    ActiveStates_Reset();
    if (NotReady) *NotReady = false;
    bool result = false;
    TQMX_D3D12_Shader_Technique* technique = FShaderTechnique_I.get();
    // A missing technique counts as E_FAIL, which leads to an empty read guard below and skips the
    // whole block.
    const HRESULT compiled = technique ? technique->Technique_CompilationResult() : E_FAIL;
    // The technique's lock is only tried: the clones are taken while the
    // manager's thread cannot change the array.
    if (const auto read = technique && (!Failed(compiled) || compiled == E_PENDING)
                              ? TQMX_D3D12_Shader_ReadGuard(*technique, WaitingTime)
                              : TQMX_D3D12_Shader_ReadGuard();
        read) {
        bool pending = false;
        TQMX_Renderer_D3D12_RenderState_Array* array =
            technique->GetRenderState_Array(this, pending, DontBuild, WaitingTime, Reuse, FailIfNone);
        // The compilation result is read again after the array was requested, because it may have
        // become pending since the first reading.
        if (NotReady) *NotReady = pending || technique->Technique_CompilationResult() == E_PENDING;
        if (!pending && technique->IsValidAndEnlisted() && technique->Technique_CompilationResult() != E_PENDING &&
            array && array->IsNotNil()) {
            const int tag = technique->ChangedTAG();
            // Three things call for new clones: another array, a changed tag on the same array, or
            // a different number of states. If the array stays the same but its tag goes from 4 to
            // 5, the states are cloned again.
            if (array != FRenderStatesArrayPtr_InTechnique || tag != FRenderStates_mTechniqueChangedTag ||
                FRenderStates.Items.size() != array->Items.size()) {
                const QString head = QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject[") + FUserObjectName + u']';
                RendererHintText(
                    head + (FRenderStatesArrayPtr_InTechnique && FRenderStatesArrayPtr_InTechnique != array
                                ? QStringLiteral(".CheckGetOrUpdateRenderStateArray: Changed RenderStateArray")
                                : QStringLiteral(".CheckGetOrUpdateRenderStateArray: Forced RenderStateArray update")));
                FRenderStatesArrayPtr_InTechnique = array;
                FRenderStates_mTechniqueChangedTag = tag;
                FRenderStates.Prepare(int(array->Items.size()), QString());
                // Activate_Pass binds these clones without taking the technique's lock. Null
                // entries are skipped, which is why the later users of an item test it for null.
                for (size_t i = 0; i < array->Items.size(); ++i)
                    if (array->Items[i])
                        FRenderStates.Items[i] = TQMX_Renderer_D3D12_RenderState::Create(array->Items[i].get());
            }
            result = technique->IsValidAndEnlisted() && technique->Technique_CompilationResult() != E_PENDING;
        }
    } else if (NotReady && technique && !Failed(compiled)) {
        // Its lock was busy (the manager's thread is changing its states).
        *NotReady = true;
    }
    // Clones that are already there still serve when the technique was busy or pending.
    // beginUsageLoop has reset any that did not match before it calls, so the ones left fit the
    // present base data.
    if (!result && FailIfNone && FRenderStates.IsNotNil()) result = true;
    return result;
}

// Common body of the BeginUsage methods. On true one level of FLock remains held and the caller
// has to release it after drawing; on false the level taken here has been released. Each attempt
// checks the technique, refreshes the base data, drops clones that do not fit and asks for the
// current states.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::beginUsageLoop(
    TVariant Variant, TQMX_Renderer_Surface* FinalRenderTarget,
    TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface, TQMX_Renderer_D3D12_RootSignature* Used_RootSignature,
    uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates) {
    const QString prefix = Variant == TVariant::Compute
                               ? QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.BeginUsage_IfValid.RSC[")
                           : Variant == TVariant::PerPass
                               ? QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.BeginUsage_IfValid.RSG[")
                               : QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.BeginUsage_IfValid.RTDB[");
    // For cInfiniteWaitingTime this value is computed as well, but the check at the end of the
    // loop passes over it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeToWaitFor);
    bool compiling = false;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(cUserObjectRetryDelay);
        FLock.lock();
        // A broken or unassigned technique ends the loop at once, with no waiting and without
        // calling the hook.
        if (checkTechniqueUnusable()) {
            FLock.unlock();
            return false;
        }
        updateBaseData(Variant, FinalRenderTarget, FinalDepthStencilSurface, Used_RootSignature);
        // A pending compilation is negative as an HRESULT, so it turns reuse off just as an error
        // does.
        bool reuse = FShaderTechnique_I->IsValidAndEnlisted() && FShaderTechnique_I->Technique_CompilationResult() >= 0;
        if (Variant == TVariant::Compute && FRenderStates.IsNil()) reuse = false;
        const bool changed = FBaseData.IsNotEqualTo(FActiveBaseData);
        if (changed || clonesMismatch(Variant, Fail_if_NO_Renderstates)) {
            RendererHintText(
                prefix + FUserObjectName +
                (changed ? QStringLiteral("]: BaseData changed") : QStringLiteral("]: RenderStates mismatch")));
            // The old clones have to go before the states are requested, or the fallback in
            // CheckGetOrUpdateRenderStateArray would accept them for targets they do not fit.
            // Copying FBaseData keeps the next attempt from seeing the same change again.
            FRenderStates.Reset();
            FActiveBaseData = FBaseData;
            reuse = false;
        }
        bool notReady = false;
        // The waiting time of 0 keeps this thread from blocking on the technique while it holds
        // FLock. The waiting is done between attempts instead.
        bool ok = CheckGetOrUpdateRenderStateArray(false, 0, reuse, Fail_if_NO_Renderstates, &notReady);
        // A caller that did not insist on states gets true for an enlisted technique, even if
        // there are no clones yet. Activate_Pass then fails for the passes that have no state.
        if (!ok && !Fail_if_NO_Renderstates) ok = FShaderTechnique_I && FShaderTechnique_I->IsValidAndEnlisted();
        if (ok) return true;
        // Read before the unlock, while FShaderTechnique_I cannot be changed by another thread. It
        // decides the wording of the final message.
        compiling = notReady || (FShaderTechnique_I && FShaderTechnique_I->Technique_CompilationResult() == E_PENDING);
        FLock.unlock();
        if (TimeToWaitFor == 0) break;
        if (TimeToWaitFor != cInfiniteWaitingTime && std::chrono::steady_clock::now() >= deadline) break;
    }
    countNotDrawn();
    // A technique the compile thread has not finished yet, or whose states are
    // still being built, is no failure: it is drawn once it is ready.
    RendererHintText(prefix + FUserObjectName +
                     (compiling ? QStringLiteral("]: not ready yet (still compiling)") : QStringLiteral("]: FAILED")));
    return false;
}

bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::BeginUsage_IfValid(
    TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute, uint32_t TimeToWaitFor,
    bool Fail_if_NO_Renderstates) {
    return beginUsageLoop(TVariant::Compute, nullptr, nullptr, Used_RootSignature_Compute, TimeToWaitFor,
                          Fail_if_NO_Renderstates);
}

bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::BeginUsage_IfValid(
    TQMX_Renderer_Surface* FinalRenderTarget, TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
    TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics, uint32_t TimeToWaitFor,
    bool Fail_if_NO_Renderstates) {
    return beginUsageLoop(TVariant::FinalTarget, FinalRenderTarget, FinalDepthStencilSurface,
                          Used_RootSignature_Graphics, TimeToWaitFor, Fail_if_NO_Renderstates);
}

// Uses the pass table already stored in FBaseData as the description of the targets.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::BeginUsage_IfValid_BaseData(
    TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics, uint32_t TimeToWaitFor,
    bool Fail_if_NO_Renderstates) {
    {
        // The lock is confined to this block. FLock is recursive, so a level held here would
        // survive the unlock inside beginUsageLoop and shut other threads out during its sleeps.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        if (FBaseData.Passes_RTs_DB_Array.Passes.empty() || FBaseData.Passes_RTs_DB_Array.NumPasses <= 0) return false;
    }
    return beginUsageLoop(TVariant::PerPass, nullptr, nullptr, Used_RootSignature_Graphics, TimeToWaitFor,
                          Fail_if_NO_Renderstates);
}

bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::BeginUsage_WaitFor() {
    return BeginUsage_IfValid(static_cast<TQMX_Renderer_Surface*>(nullptr), nullptr, nullptr, 10000, false);
}

// Binds the pipeline state and root signature of one pass. It works on the clones, so it belongs
// between a successful BeginUsage and the release of the lock. An empty failure text means
// success; otherwise the text is logged and the hook is called.
bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                               int32_t PassNr, int32_t CallNr) {
    Q_UNUSED(CallNr);
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QString failure;
    TGpuGraphicsCommandList* list = CommandManager ? CommandManager->CommandList() : nullptr;
    if (!FShaderTechnique_I || !list) {
        ActiveStates_Reset();
        failure = QStringLiteral("] FAILED: Shadertechnique or commandlist = nil");
    } else {
        IQMX_Renderer_D3D12_RenderState state = GetRenderState_Pass(PassNr);
        // The active state is recorded even before it is checked, and it stays recorded after
        // success: SBT_Prepare reads the ray tracing properties from it when a table is generated
        // later.
        FActive_RenderStateI = state;
        FActive_RenderState = state.get();
        if (!state) {
            failure = QStringLiteral("] FAILED: RenderState = nil");
        } else if (state->IsNil()) {
            failure = QStringLiteral("] FAILED: RenderState.IsNil");
        } else if (state->StateDesc.Desc_Type == ShaderTypeSet(st_Graphics)) {
            TGpuRootSignature* root = state->StateDesc.Graphics.pRootSignature;
            // A state without a root signature of its own falls back to the one set in the base
            // data. The compute branch does the same with the compute record.
            if (!root && FBaseData.StateDesc.Graphics_pRootSignature)
                root = FBaseData.StateDesc.Graphics_pRootSignature->RootSignature.get();
            // The description holds the root signature uncounted: a state
            // built on one its record no longer holds is not bound.
            const TQMX_Renderer_D3D12_RootSignature* record = state->pRendererRootSignature;
            if (record && root && record->RootSignature.get() != root) {
                failure = QStringLiteral("] FAILED: RenderState.StateDesc.Graphics.pRootSignature is gone");
            } else if (root) {
                list->SetPipelineState(state->PipelineState.get());
                list->SetGraphicsRootSignature(root);
            } else {
                failure = QStringLiteral("] FAILED: RenderState.StateDesc.Graphics.pRootSignature = nil");
            }
        } else if (state->StateDesc.Desc_Type == ShaderTypeSet(st_Compute)) {
            TGpuRootSignature* root = state->StateDesc.Compute.pRootSignature;
            if (!root && FBaseData.StateDesc.Compute_pRootSignature)
                root = FBaseData.StateDesc.Compute_pRootSignature->RootSignature.get();
            // The description holds the root signature uncounted: a state
            // built on one its record no longer holds is not bound.
            const TQMX_Renderer_D3D12_RootSignature* record = state->pRendererRootSignature;
            if (record && root && record->RootSignature.get() != root) {
                failure = QStringLiteral("] FAILED: RenderState.StateDesc.Compute.pRootSignature is gone");
            } else if (root) {
                list->SetPipelineState(state->PipelineState.get());
                list->SetComputeRootSignature(root);
            } else {
                failure = QStringLiteral("] FAILED: RenderState.StateDesc.Compute.pRootSignature = nil");
            }
        } else if (state->StateDesc.Desc_Type == ShaderTypeSet(st_DXR)) {
            // The pass's binding table is selected (built before the
            // dispatch); the pipeline runs on the global ray-tracing root
            // signature.
            const auto pass = FShaderTechnique_I->GetTechniquePassNr(PassNr);
            // Generate is false, so this step only selects the table for the pass and call.
            // Filling it is left to SBT_CheckUpdate.
            const HRESULT prepared =
                pass ? SBT_Prepare(&pass->PassData(), PassNr, CallNr, false, nullptr) : HRESULT(E_INVALIDARG);
            TGpuRootSignature* root = FDXR ? FDXR->GlobalRootSignature() : nullptr;
            if (Failed(prepared)) {
                failure = QStringLiteral("] FAILED: SBT_Prepare (") + DXResultToString(prepared) + u')';
            } else if (!root) {
                failure = QStringLiteral("] FAILED: RootSignature_Objects_DXR_Global_Base = nil");
            } else {
                list->SetComputeRootSignature(root);
                const HRESULT set = list->SetPipelineState1(state->DXRStateObject.get());
                if (Failed(set))
                    failure = QStringLiteral("] FAILED: raytracing is not available (") + DXResultToString(set) + u')';
            }
        } else {
            failure = QStringLiteral("] FAILED: RenderState.StateDesc.Desc_Type wrong");
        }
    }
    if (failure.isEmpty()) return true;
    countNotDrawn();
    RendererHintText(FDescription + QStringLiteral(".Activate_Pass[") + QString::number(PassNr) + failure);
    return false;
}

// An index out of range gives null rather than an error, and Activate_Pass reports that as a
// missing state.
IQMX_Renderer_D3D12_RenderState TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetRenderState_Pass(int Index) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (Index < 0 || Index >= int(FRenderStates.Items.size())) return nullptr;
    return FRenderStates.Items[size_t(Index)];
}

int TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetRenderState_Pass_Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int(FRenderStates.Items.size());
}

// The clones were built on the old root signature, so a new one sets them to nil and the next
// BeginUsage has to fetch states again. Passing the record that is already set returns early and
// keeps them. The compute setter and the Quad2DPass setters follow the same pattern.
void TQMX_D3D12_ShaderTechnique_UserObject_Impl::SetBaseRootSignature_Graphics(
    TQMX_Renderer_D3D12_RootSignature* Value) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FBaseData.StateDesc.Graphics_pRootSignature == Value) return;
    FBaseData.StateDesc.Graphics_pRootSignature = Value;
    FBaseData.StateDesc.Graphics.pRootSignature = Value ? Value->RootSignature.get() : nullptr;
    FRenderStates.SetToNil();
}

void TQMX_D3D12_ShaderTechnique_UserObject_Impl::SetBaseRootSignature_Compute(
    TQMX_Renderer_D3D12_RootSignature* Value) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FBaseData.StateDesc.Compute_pRootSignature == Value) return;
    FBaseData.StateDesc.Compute_pRootSignature = Value;
    FBaseData.StateDesc.Compute.pRootSignature = Value ? Value->RootSignature.get() : nullptr;
    FRenderStates.SetToNil();
}

TQMX_Renderer_D3D12_RootSignature* TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetBaseRootSignature_Graphics() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FBaseData.StateDesc.Graphics_pRootSignature;
}

TQMX_Renderer_D3D12_RootSignature* TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetBaseRootSignature_Compute() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FBaseData.StateDesc.Compute_pRootSignature;
}

void TQMX_D3D12_ShaderTechnique_UserObject_Impl::SetQuad2DPass_RTVFormat(DXGI_FORMAT Value) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FBaseData.StateDesc.Quad2DPass_RTVFormat == Value) return;
    FBaseData.StateDesc.Quad2DPass_RTVFormat = Value;
    FRenderStates.SetToNil();
}

DXGI_FORMAT TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetQuad2DPass_RTVFormat() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FBaseData.StateDesc.Quad2DPass_RTVFormat;
}

void TQMX_D3D12_ShaderTechnique_UserObject_Impl::SetQuad2DPass_DSVFormat(DXGI_FORMAT Value) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FBaseData.StateDesc.Quad2DPass_DSVFormat == Value) return;
    FBaseData.StateDesc.Quad2DPass_DSVFormat = Value;
    FRenderStates.SetToNil();
}

DXGI_FORMAT TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetQuad2DPass_DSVFormat() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FBaseData.StateDesc.Quad2DPass_DSVFormat;
}

void TQMX_D3D12_ShaderTechnique_UserObject_Impl::SetQuad2DPass_SampleDesc(const TGpuSampleDesc& Value) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (userObjectSampleDescEqual(FBaseData.StateDesc.Quad2DPass_SampleDesc, Value)) return;
    FBaseData.StateDesc.Quad2DPass_SampleDesc = Value;
    FRenderStates.SetToNil();
}

// ---------------------------------------------------------------------------
// Ray tracing

namespace {

// The maker is a local static, built on first use, so another source file can register its maker
// during static initialisation whatever the order.
TQMX_DXR_UserObjectPartMaker& userObjectPartMaker() {
    static TQMX_DXR_UserObjectPartMaker maker;
    return maker;
}
// One lock covers both registered makers, the one for parts and the one for states.
std::mutex& userObjectPartMakerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void QMX_DXR_SetUserObjectPartMaker(TQMX_DXR_UserObjectPartMaker Maker) {
    std::lock_guard<std::mutex> guard(userObjectPartMakerLock());
    userObjectPartMaker() = std::move(Maker);
}

// Returns null if no maker is registered, and the callers treat that as ray tracing not being
// available.
std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_DXR> QMX_DXR_MakeUserObjectPart(const QString& UserObjectName,
                                                                                      int32_t AssignedAddress) {
    TQMX_DXR_UserObjectPartMaker maker;
    {
        // The maker is copied under the lock and called outside it. The mutex is not recursive, so
        // a maker that came back into one of these functions with the lock held would deadlock.
        std::lock_guard<std::mutex> guard(userObjectPartMakerLock());
        maker = userObjectPartMaker();
    }
    return maker ? maker(UserObjectName, AssignedAddress) : nullptr;
}

namespace {
TQMX_DXR_StateMaker& stateMaker() {
    static TQMX_DXR_StateMaker maker;
    return maker;
}
}  // namespace

void QMX_DXR_SetStateMaker(TQMX_DXR_StateMaker Maker) {
    std::lock_guard<std::mutex> guard(userObjectPartMakerLock());
    stateMaker() = std::move(Maker);
}

HRESULT QMX_DXR_MakeState(const TQMX_DXR_StateRequest& Request, zelgpu::TGpuStateObjectPtr& StateObject,
                          zelgpu::TGpuStateObjectPropertiesPtr& Properties) {
    TQMX_DXR_StateMaker maker;
    {
        std::lock_guard<std::mutex> guard(userObjectPartMakerLock());
        maker = stateMaker();
    }
    // Both outputs are emptied first, so without a maker the caller gets E_NOINTERFACE and no
    // leftover objects from an earlier call.
    StateObject.reset();
    Properties.reset();
    return maker ? maker(Request, StateObject, Properties) : E_NOINTERFACE;
}

// Creates the part on first request and tries again on a later call if none could be made. Nothing
// here replaces an existing part, and DeInit releases just its tables, so the returned pointer
// holds until the destructor runs.
TQMX_D3D12_ShaderTechnique_UserObject_DXR* TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetDXR_RASSBT_Manager() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FDXR) FDXR = QMX_DXR_MakeUserObjectPart(FUserObjectName, FAssignedAddress);
    return FDXR.get();
}

// Does the same without waiting for FLock. Null can therefore mean that another thread holds the
// lock or that there is no part, and the caller cannot tell which. A thread that already holds the
// lock may call it, since the mutex is recursive.
TQMX_D3D12_ShaderTechnique_UserObject_DXR* TQMX_D3D12_ShaderTechnique_UserObject_Impl::TryGetDXR_RASSBT_Manager() {
    std::unique_lock<std::recursive_mutex> guard(FLock, std::try_to_lock);
    if (!guard.owns_lock()) return nullptr;
    if (!FDXR) FDXR = QMX_DXR_MakeUserObjectPart(FUserObjectName, FAssignedAddress);
    return FDXR.get();
}

const TGpuCpuDescriptorHandle* TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetDXR_TLAS_SRV_DescriptorHandle() {
    TQMX_D3D12_ShaderTechnique_UserObject_DXR* part = GetDXR_RASSBT_Manager();
    return part ? part->TLAS_SRV_DescriptorHandle() : nullptr;
}

// Selects the binding table for a pass and call, and fills it if Generate is set. Activate_Pass
// selects without filling; SBT_CheckUpdate does both.
HRESULT TQMX_D3D12_ShaderTechnique_UserObject_Impl::SBT_Prepare(
    const TQMX_D3D12_Shader_Technique_Pass_Data* PassData, int32_t PassNr, int32_t CallNr, bool Generate,
    TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TQMX_D3D12_ShaderTechnique_UserObject_DXR* part = GetDXR_RASSBT_Manager();
    if (!part) return E_NOINTERFACE;
    if (!part->SelectTable(FTechniqueName, PassData, PassNr, CallNr)) return E_INVALIDARG;
    if (!Generate) return S_OK;
    // Generating needs the state recorded by Activate_Pass, because the shader identifiers come
    // from that state's properties.
    if (!FActive_RenderState) return E_FAIL;
    return SBT_CheckGenerate(FActive_RenderState->DXRStateObjectProperties.get(), CommandManager_Copy);
}

// Needs a table selected beforehand, as SBT_Prepare does just before calling. A missing table and
// missing properties both give E_NOINTERFACE, and the hint text tells them apart.
HRESULT TQMX_D3D12_ShaderTechnique_UserObject_Impl::SBT_CheckGenerate(
    const TGpuStateObjectProperties* StateObjectProperties, TQMX_D3D12_Renderer_CommandManager* CommandManager) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FDXR || !FDXR->HasActiveTable()) {
        RendererHintText(
            QStringLiteral("TQMX_D3D12_ShaderTechnique_UserObject.SBT_CheckGenerate error: SBT_DXR not assigned"));
        return E_NOINTERFACE;
    }
    if (!StateObjectProperties) {
        RendererHintText(QStringLiteral(
            "TQMX_D3D12_ShaderTechnique_UserObject.SBT_CheckGenerate error: StateObjectProperties not assigned"));
        return E_NOINTERFACE;
    }
    return FDXR->GenerateActiveTable(StateObjectProperties, CommandManager);
}

// Fills the table for the pass data that is already active, so Activate_Pass must have selected
// one since the last reset. PassNr and CallNr go through the selection again.
HRESULT TQMX_D3D12_ShaderTechnique_UserObject_Impl::SBT_CheckUpdate(
    int32_t PassNr, int32_t CallNr, TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FDXR || !FDXR->HasActiveTable()) return E_FAIL;
    return SBT_Prepare(FDXR->ActivePassData(), PassNr, CallNr, true, CommandManager_Copy);
}

void TQMX_D3D12_ShaderTechnique_UserObject_Impl::DXR_ResetStatus() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FDXR) FDXR->ResetStatus();
}

// Does not create the part, unlike GetDXR_RASSBT_Manager: an object that has not used ray tracing
// gets null.
const TGpuDispatchRaysDesc* TQMX_D3D12_ShaderTechnique_UserObject_Impl::DXR_Active_DispatchDesc() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FDXR ? FDXR->ActiveDispatchDesc() : nullptr;
}

bool TQMX_D3D12_ShaderTechnique_UserObject_Impl::GetUsesDXR() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FShaderTechnique_I && FShaderTechnique_I->UsesDXR();
}
