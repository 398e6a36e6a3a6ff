// The passes of the warp and mask editors' previews: the renderer's two
// soft-edge/warp techniques with the pipeline states one pass asks for, on
// the target bound on the caller's command list.

#include "multihead/QMX_RenderMeshData.h"
#include "renderer_core/QMX_D3D_Renderer.h"

namespace {

// Begin and End both choose their user object here, so End must get a pass with the same
// WarpVertex as Begin, or it ends the usage of the other technique. May return null.
TQMX_D3D12_ShaderTechnique_UserObject_Impl* softedgeWarpPassUser(TQMX_D3D_Renderer& R,
                                                                 const TQMX_SoftedgeWarpPass& Pass) {
    return Pass.WarpVertex ? R.D3D12_ShaderTechnique_SoftedgeWarp_WarpVertex()
                           : R.D3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex();
}

void describeSoftedgeWarpPass(zelgpu::TGpuGraphicsPipelineStateDesc& G, const TQMX_SoftedgeWarpPass& Pass) {
    using zelgpu::TGpuBlend;
    G.PrimitiveTopologyType = Pass.Topology;
    G.CullMode = zelgpu::TGpuCullMode::None;
    G.DepthEnable = false;
    G.DepthWrite = false;
    zelgpu::TGpuRenderTargetBlendDesc& b = G.BlendState[0];
    // The description is reused from pass to pass; without this reset, Off would keep the blending
    // of the pass before.
    b = zelgpu::TGpuRenderTargetBlendDesc();
    switch (Pass.Blend) {
        case TQMX_SoftedgeWarpBlend::Off:
            break;
        case TQMX_SoftedgeWarpBlend::Over:
        case TQMX_SoftedgeWarpBlend::OverDestAlpha:
            b.BlendEnable = true;
            // A source factor of One fits colour already multiplied by its alpha. With a source
            // alpha of 0.25 the target's colour is weighted by 0.75; its alpha is too for Over,
            // but by itself for OverDestAlpha.
            b.SrcBlend = b.SrcBlendAlpha = TGpuBlend::One;
            b.DestBlend = TGpuBlend::InvSrcAlpha;
            b.DestBlendAlpha =
                Pass.Blend == TQMX_SoftedgeWarpBlend::Over ? TGpuBlend::InvSrcAlpha : TGpuBlend::DestAlpha;
            break;
        case TQMX_SoftedgeWarpBlend::Additive:
            b.BlendEnable = true;
            b.SrcBlend = b.SrcBlendAlpha = b.DestBlend = b.DestBlendAlpha = TGpuBlend::One;
            break;
    }
}

}  // namespace

int TQMX_D3D_Renderer::SoftedgeWarpPass_Begin(TQMX_D3D12_Renderer_CommandManager* CmdManager,
                                              const TQMX_SoftedgeWarpPass& Pass) {
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = softedgeWarpPassUser(*this, Pass);
    TQMX_D3D12_Renderer_CommandList* list = CmdManager ? CmdManager->Renderer_CommandList() : nullptr;
    // Checked before anything is locked or begun, so this return leaves nothing to undo.
    if (!user || !list || !list->ActiveRenderTargets[0] || !FD3D12_RootSignature_SoftedgeWarp.RootSignature)
        return swpNotReady;
    // The description is the user object's: written under its lock, and the
    // target's formats come from the begin call.
    user->Acquire();
    describeSoftedgeWarpPass(user->BaseData().StateDesc.Graphics, Pass);
    user->BaseData().StateDesc.Graphics.SampleDesc = FDXGI_SampleDesc_NoMSAA;
    const bool begun =
        user->BeginUsage_IfValid(static_cast<TQMX_Renderer_Surface*>(list->ActiveRenderTargets[0]),
                                 static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface),
                                 &FD3D12_RootSignature_SoftedgeWarp, 0, true);
    user->Release();
    if (!begun) return swpNotReady;
    if (!user->Activate_Pass(CmdManager, 0, 0)) {
        // The usage has begun by now, so a failed activation ends it here. The caller owes
        // SoftedgeWarpPass_End only after swpBegun; calling it after another result would end a
        // usage twice or one that never began.
        user->EndUsage();
        return swpNotActivated;
    }
    return swpBegun;
}

void TQMX_D3D_Renderer::SoftedgeWarpPass_End(const TQMX_SoftedgeWarpPass& Pass) {
    if (TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = softedgeWarpPassUser(*this, Pass)) user->EndUsage();
}
