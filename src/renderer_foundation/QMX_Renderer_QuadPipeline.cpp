/*
 * Fills the GPU layer's description structs on the stack and passes them to the device, which
 * creates the root signature or pipeline. The root signature comes first, because
 * CreateQuadPipeline needs it as input. Errors come back as the device's HRESULT and the created
 * object through the last parameter.
 */
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"

#include "renderer_foundation/shaders/Quad_VS.spv.h"

#include <string>

using namespace zelgpu;

HRESULT CreateConstantsAndTextureRootSignature(TGpuDevice* Device, uint32_t Num32BitConstants,
                                               const TGpuStaticSamplerDesc& Sampler,
                                               TGpuRootSignaturePtr& RootSignature) {
    TGpuDescriptorRange srv;
    srv.RangeType = TGpuDescriptorRangeType::Srv;
    srv.NumDescriptors = 1;
    TGpuRootParameter params[2];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = Num32BitConstants;
    params[1].ParameterType = TGpuRootParameterType::DescriptorTable;
    params[1].NumDescriptorRanges = 1;
    // The description links to srv, params and Sampler by pointer, so all three must stay in scope
    // until CreateRootSignature has returned.
    params[1].pDescriptorRanges = &srv;
    TGpuRootSignatureDesc rs;
    rs.NumParameters = 2;
    rs.pParameters = params;
    rs.NumStaticSamplers = 1;
    rs.pStaticSamplers = &Sampler;
    // Needed because the quad pipeline reads its vertices through an input layout.
    rs.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    return Device->CreateRootSignature(rs, RootSignature);
}

HRESULT CreateQuadRootSignature(TGpuDevice* Device, TGpuRootSignaturePtr& RootSignature) {
    // Root constants are counted in 32-bit values: 56 bytes / 4 = 14. The count follows the struct
    // when a field is added.
    return CreateConstantsAndTextureRootSignature(Device, sizeof(TQMX_QuadConstants) / 4, TGpuStaticSamplerDesc{},
                                                  RootSignature);
}

HRESULT CreateQuadPipeline(TGpuDevice* Device, TGpuRootSignature* RootSignature, TGpuFormat Format,
                           const TGpuShaderBytecode& PS, TGpuPipelineStatePtr& Pipeline) {
    const TGpuInputElementDesc elements[2] = {{"POSITION", 0, GPU_FORMAT_R32G32B32_FLOAT},
                                              {"TEXCOORD", 0, GPU_FORMAT_R32G32_FLOAT}};
    TGpuGraphicsPipelineStateDesc p;
    p.pRootSignature = RootSignature;
    p.VS = QuadShaderCode(QMX_SPV_Quad_VS);
    p.PS = PS;
    p.InputLayout = TGpuInputLayoutDesc{elements, 2};
    p.NumRenderTargets = 1;
    p.RTVFormats[0] = Format;
    // Alpha uses One instead of SrcAlpha so that coverage is not multiplied twice. With additive
    // blending, a source alpha of 0.5 over an opaque target gives 0.5 + 1 * 0.5 = 1; SrcAlpha
    // would leave 0.75.
    TGpuRenderTargetBlendDesc& b = p.BlendState[0];
    b.BlendEnable = true;
    b.SrcBlend = TGpuBlend::SrcAlpha;
    b.DestBlend = TGpuBlend::InvSrcAlpha;
    b.SrcBlendAlpha = TGpuBlend::One;
    b.DestBlendAlpha = TGpuBlend::InvSrcAlpha;
    // The name below carries just the format number, so pipelines with different pixel shaders but
    // one format share it. Naming does not affect the returned result.
    const HRESULT hr = Device->CreateGraphicsPipelineState(p, Pipeline);
    // Named for the counting layer's table of the draws.
    if (!Failed(hr) && Pipeline) Pipeline->SetName("Quad[" + std::to_string(int(Format)) + "]");
    return hr;
}
