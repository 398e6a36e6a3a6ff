#pragma once
// What the renderer records of the display that shows its render window,
// the one-line description of its set-up for the information overlay, the
// zoom of a multi-head preset's picture into its heads, the combined
// world-view-projection matrix.

#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Math.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

// The display mode the render window's screen runs at. Format is a display
// format code: 22 (X8R8G8B8) unless the display link reports another.
struct TQMX_RendererDisplayMode {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t RefreshRate = 0;
    uint32_t Format = 22;
};

// The parts of the renderer's information line.
struct TQMX_RendererInformationParts {
    QString AdapterDescription;
    DXGI_FORMAT SwapChainFormat = 0;
    DXGI_FORMAT BackbufferTextureFormat = 0;
    DXGI_FORMAT DepthBufferFormat = 0;
    // Empty: no anti-aliasing entry for the wanted mode.
    QString AntialiasingName;
    bool VSync = false;
    bool CurvilinearProjection = false;
};
// "<adapter> BB:<swap chain> BT:<back-buffer texture> DB:<depth buffer>"
// with the formats' short names, then " AA:<name>" when there is an entry,
// " VS:ON" or " VS:OFF", and " Curvi" with a curvilinear projection.
QString RendererBaseInformationsString(const TQMX_RendererInformationParts& Parts);

// What the zoom of a multi-head preset reads: the preset's expanded view,
// head rows, head and preset aspect ratios and zoom correction, and the
// renderer's world and screen aspect ratios.
struct TQMX_ViewportScalingInputs {
    bool ExpandView = false;
    int32_t NumHeads_Y = 1;
    float AspectHead = 1;
    float AspectPreset = 1;
    float ZoomCorrection = 1;
    float AspectWorld = 1;
    float AspectScreen = 1;
};
float CalcViewportScalingFactor(const TQMX_ViewportScalingInputs& In);

// (World x View) x Proj for row vectors.
TD3DXMATRIX CalcWorldViewProj_Matrix(const TD3DXMATRIX& WorldMatrix, const TD3DXMATRIX& ViewMatrix,
                                     const TD3DXMATRIX& ProjMatrix);

// The idle pass's time argument that asks for the current master clock.
constexpr int64_t cRendererIdleTime_Now = std::numeric_limits<int64_t>::max();
