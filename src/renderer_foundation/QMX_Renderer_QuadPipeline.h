#pragma once
// The root signature and pipeline of the alpha-blended 2D quads that are drawn
// outside the technique passes (the freeze and black screen, scene images):
// vertices of position and texture coordinate, root constants, one texture.

#include "platform/gpu/ZelGpu.h"

#include <cstddef>
#include <cstdint>

// The quads' constants (root parameter 0), laid out as the basic 2D passes'.
struct TQMX_QuadConstants {
    int32_t iTexIndex = 0;
    int32_t bFlipImage = 0;
    int32_t iMode = 0;
    int32_t iMipLevel = 0;
    float cColor[4] = {1, 1, 1, 1};
    float sViewportRect[4] = {0, 0, 0, 0};
    float sViewportDepth[2] = {0, 1};
};
static_assert(sizeof(TQMX_QuadConstants) == 56);

// A compiled shader of the program as pipeline input.
template <size_t N>
zelgpu::TGpuShaderBytecode QuadShaderCode(const uint32_t (&Words)[N]) {
    return zelgpu::TGpuShaderBytecode{Words, sizeof(Words)};
}

// Num32BitConstants root constants (parameter 0), one shader-resource table
// (parameter 1) and Sampler as the static sampler, with vertex input.
zelgpu::HRESULT CreateConstantsAndTextureRootSignature(zelgpu::TGpuDevice* Device, uint32_t Num32BitConstants,
                                                       const zelgpu::TGpuStaticSamplerDesc& Sampler,
                                                       zelgpu::TGpuRootSignaturePtr& RootSignature);

// The quad constants (parameter 0), one shader-resource table (parameter 1)
// and the default static sampler, with vertex input.
zelgpu::HRESULT CreateQuadRootSignature(zelgpu::TGpuDevice* Device, zelgpu::TGpuRootSignaturePtr& RootSignature);

// The quad vertex shader with PS into one target of Format, blending by the
// source's alpha.
zelgpu::HRESULT CreateQuadPipeline(zelgpu::TGpuDevice* Device, zelgpu::TGpuRootSignature* RootSignature,
                                   zelgpu::TGpuFormat Format, const zelgpu::TGpuShaderBytecode& PS,
                                   zelgpu::TGpuPipelineStatePtr& Pipeline);
