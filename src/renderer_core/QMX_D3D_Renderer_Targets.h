#pragma once
// Render-target binding: the rules by which a depth buffer fits its target
// and the targets of one multi-target binding fit each other. The binding
// itself is the renderer object's SetRendertargetAndDepthStencilBuffer
// (one target, or up to eight plus depth).

#include "platform/gpu/ZelGpu.h"

// The one-target rule: same sample count and quality, same dimension and
// depth or array size, at least the target's width and height.
bool QMX_DepthBufferFitsTarget(const zelgpu::TGpuResourceDesc& Target, const zelgpu::TGpuResourceDesc& Depth);
// A further target of a multi-target binding: the first one's dimension,
// width, height, depth or array size, sample count and quality.
bool QMX_RenderTargetMatchesFirst(const zelgpu::TGpuResourceDesc& First, const zelgpu::TGpuResourceDesc& Other);
