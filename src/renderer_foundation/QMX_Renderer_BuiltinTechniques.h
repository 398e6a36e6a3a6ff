#pragma once
// The renderer's own techniques for its fixed passes (quads, RGB-to-YUV
// conversion, mip maps, multisampled depth resolve), built from the shaders
// compiled with the program, with their root signatures and the shared quad
// vertex buffer. They stand in the renderer object's technique fields until
// the shader manager supplies its own.

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <map>
#include <memory>
#include <mutex>

// The blur technique's blend: the new picture weighted by the list's blend
// factor over the target's content weighted by one minus it. With the blend
// factor (1, 1, 1, 1), as at the start of a recording, it replaces the
// target.
inline zelgpu::TGpuRenderTargetBlendDesc QMX_Renderer_BlendFactorBlend() {
    zelgpu::TGpuRenderTargetBlendDesc b;
    b.BlendEnable = true;
    b.SrcBlend = b.SrcBlendAlpha = zelgpu::TGpuBlend::BlendFactor;
    b.DestBlend = b.DestBlendAlpha = zelgpu::TGpuBlend::InvBlendFactor;
    return b;
}

class TQMX_Renderer_BuiltinTechnique : public TQMX_D3D12_ShaderTechnique_UserObject {
public:
    // Graphics: vertex and pixel shader; compute: compute shader only.
    TQMX_Renderer_BuiltinTechnique(TQMX_D3D_Renderer_Foundation& Renderer, const QString& DebugName,
                                   TQMX_Renderer_D3D12_RootSignature& RootSignature, zelgpu::TGpuShaderBytecode VS,
                                   zelgpu::TGpuShaderBytecode PS, zelgpu::TGpuShaderBytecode CS,
                                   zelgpu::TGpuInputLayoutDesc QuadLayout = {},
                                   zelgpu::TGpuRenderTargetBlendDesc Blend = {});

    bool BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    bool BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                            TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                            TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics, uint32_t TimeToWaitFor,
                            bool Fail_if_NO_Renderstates) override;
    bool Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t PassNr, int32_t CallNr) override;
    void EndUsage() override;

private:
    TQMX_Renderer_D3D12_RenderState* StateFor(zelgpu::TGpuFormat TargetFormat, uint32_t SampleCount = 1,
                                              zelgpu::TGpuFormat DepthFormat = zelgpu::GPU_FORMAT_UNKNOWN);

    TQMX_D3D_Renderer_Foundation& FRenderer;
    QString FDebugName;
    TQMX_Renderer_D3D12_RootSignature& FRootSignature;
    zelgpu::TGpuShaderBytecode FVS, FPS, FCS;
    // The quad's vertex layout (none: position and texture coordinates).
    zelgpu::TGpuInputLayoutDesc FQuadLayout;
    zelgpu::TGpuRenderTargetBlendDesc FBlend;
    // Guards the render states below, held from BeginUsage_IfValid to EndUsage. Kept recursive:
    // it is held across the caller's drawing, and a nested begin there is not ruled out.
    std::recursive_mutex FLock;
    // Graphics: one render state per target format, sample count and depth
    // format; compute: key 0.
    std::map<int32_t, std::unique_ptr<TQMX_Renderer_D3D12_RenderState>> FStates;
    TQMX_Renderer_D3D12_RenderState* FActive = nullptr;
};

class TQMX_Renderer_BuiltinPasses {
public:
    TQMX_Renderer_BuiltinPasses() = default;
    ~TQMX_Renderer_BuiltinPasses();
    // Builds the root signatures, techniques and the quad vertex buffer
    // (uploaded through CopyManager) and sets them into the renderer's fields.
    // With a QuadLayout the renderer has its own quad of that layout (its
    // position and first texture coordinates read by the quad shaders) and
    // none is made.
    HRESULT Init(TQMX_D3D_Renderer_Foundation& Renderer, TQMX_D3D12_Renderer_CommandManager* CopyManager,
                 zelgpu::TGpuInputLayoutDesc QuadLayout = {});
    void Release();

    TQMX_Renderer_D3D12_RootSignature RootSignature_Quad;
    TQMX_Renderer_D3D12_RootSignature RootSignature_RGB_to_YUV;
    TQMX_Renderer_D3D12_RootSignature RootSignature_Mipmap;
    TQMX_Renderer_D3D12_RootSignature RootSignature_MSAADepthResolve;
    std::unique_ptr<TQMX_Renderer_BuiltinTechnique> Quad_Textured, Quad_UnTextured, RGB_to_YUV, Mipmap,
        MSAADepthResolve;

private:
    TQMX_D3D_Renderer_Foundation* FRenderer = nullptr;
};
