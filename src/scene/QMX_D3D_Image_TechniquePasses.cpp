// The technique an image object's values name: its pass settings, taken at
// the load, and the choice of every pass's render targets and depth buffer
// for the head being drawn.
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "renderer/shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer/shaders/QMX_D3D12_Shader_Technique.h"
#include "scene/QMX_D3D_Image.h"

namespace {

// How long a load waits for the effect file's list.
constexpr uint32_t cTechniqueLookupWait = 5000;

}  // namespace

void TQMX_D3D_Image::loadShaderTechnique(const TQMX_D3D_ImageValues& V) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    std::shared_ptr<TQMX_D3D12_Shader_Technique> technique;
    if (R && R->ShaderManager() && !V.ShaderFile.isEmpty() && !V.ShaderTechniqueToUse.isEmpty())
        technique = R->ShaderManager()->GetShaderTechnique(V.ShaderFile, V.ShaderTechniqueToUse, cTechniqueLookupWait);
    std::lock_guard<std::mutex> guard(FShaderPasses_CS);
    FHasShaderTechnique = technique != nullptr;
    FD3D12Obj_ShaderTechniqueSettings =
        technique ? technique->Technique_Settings() : TQMX_D3D12_Shader_Technique_Settings{};
    FShaderPasses_RTs = TQMX_D3D_ShaderPasses_RTs_DB_Array{};
    FShaderPassState = TQMX_PassTargetState{};
    FShaderPassesLogged.clear();
}

HRESULT TQMX_D3D_Image::calcShaderPassesRendertargets(TQMX_D3D_Renderer& R) {
    std::lock_guard<std::mutex> guard(FShaderPasses_CS);
    if (!FHasShaderTechnique) return 0;
    QStringList complaints;
    TQMX_PassTargetSources S;
    S.ObjectName = FBasicObjectName;
    // The object's shader render targets and its levels' render targets are
    // not made yet: the passes may write the head's target only.
    S.FinalRendertarget = R.Actual_Backbuffer && R.Actual_Backbuffer->IsNotNil() ? R.Actual_Backbuffer : nullptr;
    TQMX_Renderer_DepthStencilSurface* depth =
        S.FinalRendertarget ? R.DepthbufferOfHeadTarget(S.FinalRendertarget) : nullptr;
    S.FinalDepthbuffer = depth && depth->DepthSurface.Surface12 ? depth : nullptr;
    S.CurrentViewportNr = R.FCurrentViewportNr;
    S.FormatOf = [](const TQMX_Renderer_Surface* Surface) {
        return Surface->Surface12 ? DXGI_FORMAT(Surface->Surface12->GPUResource_Desc.Format) : DXGI_FORMAT(0);
    };
    S.Log = [&complaints](const QString& Text) { complaints << Text; };
    // The index tables start anew with every draw.
    FShaderPassState = TQMX_PassTargetState{};
    const HRESULT hr =
        QMX_CalcShaderPassesRendertargets(FD3D12Obj_ShaderTechniqueSettings, S, FShaderPassState, FShaderPasses_RTs);
    for (const QString& text : complaints)
        if (!FShaderPassesLogged.contains(text)) {
            FShaderPassesLogged << text;
            RendererLogOrHintText(text, true, false);
        }
    return hr;
}
