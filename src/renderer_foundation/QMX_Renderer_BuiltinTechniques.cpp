#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"

#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <algorithm>
#include <cstdint>

// The compiled shaders (generated at build time).
#include "renderer_foundation/shaders/MSAADepthResolve_CS.spv.h"
#include "renderer_foundation/shaders/Mipmap_CS.spv.h"
#include "renderer_foundation/shaders/Quad_Textured_PS.spv.h"
#include "renderer_foundation/shaders/Quad_UnTextured_PS.spv.h"
#include "renderer_foundation/shaders/Quad_VS.spv.h"
#include "renderer_foundation/shaders/RGB_to_YUV_CS.spv.h"

using namespace zelgpu;

namespace {

template <size_t N>
TGpuShaderBytecode BuiltinCode(const uint32_t (&Words)[N]) {
    return {Words, N * sizeof(uint32_t)};
}

constexpr uint32_t cBuiltinBasicsValues = sizeof(TQMX_Renderer_ConstantBuffer_Basics) / 4;

}  // namespace

TQMX_Renderer_BuiltinTechnique::TQMX_Renderer_BuiltinTechnique(TQMX_D3D_Renderer_Foundation& Renderer,
                                                               const QString& DebugName,
                                                               TQMX_Renderer_D3D12_RootSignature& RootSignature,
                                                               TGpuShaderBytecode VS, TGpuShaderBytecode PS,
                                                               TGpuShaderBytecode CS, TGpuInputLayoutDesc QuadLayout,
                                                               TGpuRenderTargetBlendDesc Blend)
    : FRenderer(Renderer),
      FDebugName(DebugName),
      FRootSignature(RootSignature),
      FVS(VS),
      FPS(PS),
      FCS(CS),
      FQuadLayout(QuadLayout.pInputElementDescs ? QuadLayout : InputLayout_ScreenQuad.Desc()),
      FBlend(Blend) {}

TQMX_Renderer_D3D12_RenderState* TQMX_Renderer_BuiltinTechnique::StateFor(TGpuFormat TargetFormat, uint32_t SampleCount,
                                                                          TGpuFormat DepthFormat) {
    const int32_t key = FCS.pShaderBytecode
                            ? 0
                            : int32_t(TargetFormat) | int32_t(std::min<uint32_t>(SampleCount, 255) << 16) |
                                  (int32_t(DepthFormat) << 24);
    auto it = FStates.find(key);
    if (it != FStates.end()) return it->second->PipelineState ? it->second.get() : nullptr;
    auto state = std::make_unique<TQMX_Renderer_D3D12_RenderState>();
    if (FCS.pShaderBytecode) {
        state->StateDesc.Desc_Type = ShaderTypeSet(st_Compute);
        state->StateDesc.Compute.CS = FCS;
    } else {
        state->StateDesc.Desc_Type = ShaderTypeSet(st_Graphics);
        TGpuGraphicsPipelineStateDesc& g = state->StateDesc.Graphics;
        g.VS = FVS;
        g.PS = FPS;
        g.InputLayout = FQuadLayout;
        g.PrimitiveTopologyType = TGpuPrimitiveTopologyType::Triangle;
        g.NumRenderTargets = 1;
        g.RTVFormats[0] = TargetFormat;
        g.BlendState[0] = FBlend;
        // A multisampled target or a bound depth buffer needs a pipeline of
        // its kind (depth neither tested nor written).
        g.SampleDesc.Count = std::max<uint32_t>(1, SampleCount);
        g.DSVFormat = DepthFormat;
    }
    FRenderer.D3D12_CreateRenderState(*state, &FRootSignature,
                                      FDebugName + QStringLiteral("[") + QString::number(key) + QStringLiteral("]"));
    TQMX_Renderer_D3D12_RenderState* made = state->PipelineState ? state.get() : nullptr;
    FStates[key] = std::move(state);
    return made;
}

bool TQMX_Renderer_BuiltinTechnique::BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature*, uint32_t, bool) {
    FLock.lock();
    FActive = FCS.pShaderBytecode ? StateFor(GPU_FORMAT_UNKNOWN) : nullptr;
    if (!FActive) FLock.unlock();
    return FActive != nullptr;
}

bool TQMX_Renderer_BuiltinTechnique::BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                                                        TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                                                        TQMX_Renderer_D3D12_RootSignature*, uint32_t, bool) {
    if (!FinalRenderTarget || !FinalRenderTarget->IsNotNil(true, false) || FCS.pShaderBytecode) return false;
    FLock.lock();
    const TGpuResourceDesc desc = FinalRenderTarget->Surface12->GPUResource->GetDesc();
    TGpuFormat format = FinalRenderTarget->RTViewDesc12.Format;
    if (format == GPU_FORMAT_UNKNOWN) format = desc.Format;
    TGpuFormat depth = GPU_FORMAT_UNKNOWN;
    if (FinalDepthStencilSurface && FinalDepthStencilSurface->IsNotNil())
        depth = FinalDepthStencilSurface->DepthSurface.Surface12->GPUResource->GetDesc().Format;
    FActive = StateFor(format, desc.SampleDesc.Count, depth);
    if (!FActive) FLock.unlock();
    return FActive != nullptr;
}

bool TQMX_Renderer_BuiltinTechnique::Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t,
                                                   int32_t) {
    if (!FActive || !CommandManager || !CommandManager->CommandList() || !FRootSignature.RootSignature) return false;
    TGpuGraphicsCommandList* list = CommandManager->CommandList();
    list->SetPipelineState(FActive->PipelineState.get());
    if (FCS.pShaderBytecode)
        list->SetComputeRootSignature(FRootSignature.RootSignature.get());
    else
        list->SetGraphicsRootSignature(FRootSignature.RootSignature.get());
    return true;
}

void TQMX_Renderer_BuiltinTechnique::EndUsage() {
    FActive = nullptr;
    FLock.unlock();
}

// ---------------------------------------------------------------------------

TQMX_Renderer_BuiltinPasses::~TQMX_Renderer_BuiltinPasses() { Release(); }

HRESULT TQMX_Renderer_BuiltinPasses::Init(TQMX_D3D_Renderer_Foundation& Renderer,
                                          TQMX_D3D12_Renderer_CommandManager* CopyManager,
                                          TGpuInputLayoutDesc QuadLayout) {
    FRenderer = &Renderer;
    auto constants = [] {
        TGpuRootParameter p;
        p.ParameterType = TGpuRootParameterType::Constants32Bit;
        p.ShaderRegister = 0;
        p.Num32BitValues = cBuiltinBasicsValues;
        return p;
    };
    auto table = [](uint32_t Ranges) {
        TGpuRootParameter p;
        p.ParameterType = TGpuRootParameterType::DescriptorTable;
        p.NumDescriptorRanges = Ranges;
        return p;
    };
    auto range = [](TGpuDescriptorRangeType Type, uint32_t Count) {
        TGpuDescriptorRange r;
        r.RangeType = Type;
        r.NumDescriptors = Count;
        return r;
    };
    TGpuStaticSamplerDesc linearClamp;
    HRESULT hr = Renderer.D3D12_Create_RootSignature(
        QStringLiteral("RootSignature_Quad"), RootSignature_Quad, {range(TGpuDescriptorRangeType::Srv, 1)},
        {constants(), table(1)}, {linearClamp}, GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(
        QStringLiteral("RootSignature_Compute_RGB_to_YUV"), RootSignature_RGB_to_YUV,
        {range(TGpuDescriptorRangeType::Srv, 1), range(TGpuDescriptorRangeType::Uav, 3)}, {constants(), table(2)}, {},
        0);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(
        QStringLiteral("RootSignature_Compute_MipmapGenerator"), RootSignature_Mipmap,
        {range(TGpuDescriptorRangeType::Srv, 1), range(TGpuDescriptorRangeType::Uav, 1)}, {constants(), table(2)}, {},
        0);
    if (Failed(hr)) return hr;
    hr = Renderer.D3D12_Create_RootSignature(
        QStringLiteral("RootSignature_Compute_MSAADepthResolve"), RootSignature_MSAADepthResolve,
        {range(TGpuDescriptorRangeType::Srv, 1), range(TGpuDescriptorRangeType::Uav, 1)}, {table(2)}, {}, 0);
    if (Failed(hr)) return hr;

    const TGpuShaderBytecode none;
    Quad_Textured = std::make_unique<TQMX_Renderer_BuiltinTechnique>(
        Renderer, QStringLiteral("Quad_Blur"), RootSignature_Quad, BuiltinCode(QMX_SPV_Quad_VS),
        BuiltinCode(QMX_SPV_Quad_Textured_PS), none, QuadLayout, QMX_Renderer_BlendFactorBlend());
    Quad_UnTextured = std::make_unique<TQMX_Renderer_BuiltinTechnique>(
        Renderer, QStringLiteral("Quad_UnTextured"), RootSignature_Quad, BuiltinCode(QMX_SPV_Quad_VS),
        BuiltinCode(QMX_SPV_Quad_UnTextured_PS), none, QuadLayout);
    RGB_to_YUV = std::make_unique<TQMX_Renderer_BuiltinTechnique>(Renderer, QStringLiteral("Compute_RGB_to_YUV"),
                                                                  RootSignature_RGB_to_YUV, none, none,
                                                                  BuiltinCode(QMX_SPV_RGB_to_YUV_CS));
    Mipmap = std::make_unique<TQMX_Renderer_BuiltinTechnique>(Renderer, QStringLiteral("Compute_MipmapGenerator"),
                                                              RootSignature_Mipmap, none, none,
                                                              BuiltinCode(QMX_SPV_Mipmap_CS));
    MSAADepthResolve = std::make_unique<TQMX_Renderer_BuiltinTechnique>(Renderer, QStringLiteral("Compute_MSAAResolve"),
                                                                        RootSignature_MSAADepthResolve, none, none,
                                                                        BuiltinCode(QMX_SPV_MSAADepthResolve_CS));

    Renderer.FD3D12_ShaderTechnique_Quad_Blur = Quad_Textured.get();
    Renderer.FD3D12_ShaderTechnique_Quad_UnTextured = Quad_UnTextured.get();
    Renderer.FD3D12_ShaderTechnique_Compute_RGB_to_YUV = RGB_to_YUV.get();
    Renderer.FD3D12_ShaderTechnique_Compute_MipmapGenerator = Mipmap.get();
    Renderer.FD3D12_ShaderTechnique_Compute_MSAAResolve = MSAADepthResolve.get();
    // The device's own compute root signatures, where it made them, stay.
    if (!Renderer.FD3D12_RootSignature_Compute_RGB_to_YUV)
        Renderer.FD3D12_RootSignature_Compute_RGB_to_YUV = &RootSignature_RGB_to_YUV;
    if (!Renderer.FD3D12_RootSignature_Compute_MipmapGenerator)
        Renderer.FD3D12_RootSignature_Compute_MipmapGenerator = &RootSignature_Mipmap;
    if (!Renderer.FD3D12_RootSignature_Compute_MSAADepthResolve)
        Renderer.FD3D12_RootSignature_Compute_MSAADepthResolve = &RootSignature_MSAADepthResolve;

    if (QuadLayout.pInputElementDescs) return S_OK;
    // The full-target quad as a triangle strip: position (clip space, y up)
    // and texture coordinates.
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    return Renderer.D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
        QStringLiteral("Quad"), &Renderer.FD3D12_VertexData_Quad, int32_t(sizeof(quad)), int32_t(sizeof(quad[0])), quad,
        GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, CopyManager, false, nullptr, true, 0, true);
}

void TQMX_Renderer_BuiltinPasses::Release() {
    if (FRenderer) {
        TQMX_D3D_Renderer_Foundation& r = *FRenderer;
        if (r.FD3D12_ShaderTechnique_Quad_Blur == Quad_Textured.get()) r.FD3D12_ShaderTechnique_Quad_Blur = nullptr;
        if (r.FD3D12_ShaderTechnique_Quad_UnTextured == Quad_UnTextured.get())
            r.FD3D12_ShaderTechnique_Quad_UnTextured = nullptr;
        if (r.FD3D12_ShaderTechnique_Compute_RGB_to_YUV == RGB_to_YUV.get())
            r.FD3D12_ShaderTechnique_Compute_RGB_to_YUV = nullptr;
        if (r.FD3D12_ShaderTechnique_Compute_MipmapGenerator == Mipmap.get())
            r.FD3D12_ShaderTechnique_Compute_MipmapGenerator = nullptr;
        if (r.FD3D12_ShaderTechnique_Compute_MSAAResolve == MSAADepthResolve.get())
            r.FD3D12_ShaderTechnique_Compute_MSAAResolve = nullptr;
        FRenderer = nullptr;
    }
    Quad_Textured.reset();
    Quad_UnTextured.reset();
    RGB_to_YUV.reset();
    Mipmap.reset();
    MSAADepthResolve.reset();
    RootSignature_Quad.SetToNil(false);
    RootSignature_RGB_to_YUV.SetToNil(false);
    RootSignature_Mipmap.SetToNil(false);
    RootSignature_MSAADepthResolve.SetToNil(false);
}
