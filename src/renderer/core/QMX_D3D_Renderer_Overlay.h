#pragma once
// The on-screen overlay drawn over the frame: status texts, the information
// block and the viewport outline. The 2D font's glyphs come with the scene
// objects' font; until then its stand-in keeps the texts of the frame
// (OverlayTexts) and the outline is drawn as one-pixel lines.

#include "platform/gpu/ZelGpu.h"

#include <QString>

class TQMX_D3D_Renderer;

// Builds the overlay of the frame and draws it onto the target (Width x
// Height, bound through TargetView) on the frame's command list.
void Overlay_Compose(TQMX_D3D_Renderer& R, zelgpu::TGpuGraphicsCommandList* List,
                     zelgpu::TGpuCpuDescriptorHandle TargetView, uint32_t Width, uint32_t Height);
// The overlay's freeze text for the information block (empty while no
// freeze is in progress).
QString Overlay_FreezeText(const TQMX_D3D_Renderer& R);
