#pragma once
// The root signature and pipeline of the alpha-blended 2D quads that are drawn
// outside the technique passes (the freeze and black screen, scene images):
// vertices of position and texture coordinate, root constants, one texture.

#include "platform/gpu/ZelGpu.h"

#include <cstdint>

// ConstantCount 32-bit root constants (parameter 0), one shader-resource table
// (parameter 1) and the default static sampler, with vertex input.
zelgpu::HRESULT CreateQuadRootSignature(zelgpu::TGpuDevice* Device, uint32_t ConstantCount,
                                        zelgpu::TGpuRootSignaturePtr& RootSignature);

// The quad vertex shader with PS into one target of Format, blending by the
// source's alpha.
zelgpu::HRESULT CreateQuadPipeline(zelgpu::TGpuDevice* Device, zelgpu::TGpuRootSignature* RootSignature,
                                   zelgpu::TGpuFormat Format, const zelgpu::TGpuShaderBytecode& PS,
                                   zelgpu::TGpuPipelineStatePtr& Pipeline);
