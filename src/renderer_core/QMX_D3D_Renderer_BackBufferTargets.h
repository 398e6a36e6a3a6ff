#pragma once
// The heads' back-buffer render-target textures: every head is drawn into a
// set of textures of its own (colour, optional multisampled colour with its
// depth, depth, motion-blur history while frames blur; VR and DLSS sets stay
// empty, neither is available on this platform) before the composition
// draws it into the frame's target.

#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The format of the heads' textures: the chosen one (unset: the frame's). A
// chosen format that differs from the frame's in its byte order only (RGBA8
// and BGRA8, both UNORM) takes the frame's: a head's picture is the same in
// both, and a head over the whole frame is copied into it, not drawn.
zelgpu::TGpuFormat QMX_HeadTextureFormat(uint32_t Chosen, zelgpu::TGpuFormat Frame);

// Rectangles covering what of Whole lies outside every rectangle of Covered
// (none when they cover it): disjoint, in rows from the top.
std::vector<zelgpu::TGpuRect> QMX_RectsOutside(const zelgpu::TGpuRect& Whole,
                                               const std::vector<zelgpu::TGpuRect>& Covered);

// The vertex stride of the built-in passes' quad (position and one texture
// coordinate pair).
constexpr uint32_t cBuiltinQuadStride = 20;

// The renderer's 2D vertex: position, colour and three equal texture
// coordinate pairs (52 bytes).
struct TQMX_Renderer_Vertex2D {
    float x = 0, y = 0, z = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float uv[6] = {};
};
static_assert(sizeof(TQMX_Renderer_Vertex2D) == 52);

struct TBackbuffer_RenderTargetData {
    QString DebugName;
    // The texture holding the finished picture of this frame (set by the
    // composition; none after creation).
    TQMX_Renderer_Texture* UsedRenderTargetTexturePtr = nullptr;
    TQMX_Renderer_Surface* UsedRenderTargetSurfacePtr = nullptr;
    TQMX_Renderer_Texture RenderTargetTexture;
    TQMX_Renderer_Surface RenderTargetSurface;
    TQMX_Renderer_Surface RenderTargetMultiSampleSurface;
    TQMX_Renderer_DepthStencilSurface RenderTargetDepthBuffer;
    TQMX_Renderer_DepthStencilSurface RenderTargetDepthBufferMultiSampled;
    // Whether a pass may have written RenderTargetDepthBuffer since it was
    // made, and the scene passes in a row since that none tested it.
    bool DepthWritten = false;
    int32_t DepthUntestedPasses = 0;
    // The motion-blur history: made by the first composition that blurs,
    // released with the other targets; not made again at this size after
    // a failure.
    TQMX_Renderer_Texture MotionBlurTexture;
    TQMX_Renderer_Surface MotionBlurSurface;
    bool MotionBlurTargetFailed = false;
    TQMX_Renderer_Texture MotionVectorsTexture;
    TQMX_Renderer_Surface MotionVectorsSurface;
    TQMX_Renderer_Texture VRTexture;
    TQMX_Renderer_Surface VRSurface;
    TQMX_Renderer_VertexBuffer RenderTargetVertexBuffer;
    TQMX_Renderer_Viewport RenderTargetViewport;
    TQMX_Renderer_Vertex2D Vertexes[4];
    bool DLSS_Enabled = false;
    TQMX_Renderer_Texture DLSS_InputTexture;
    TQMX_Renderer_Surface DLSS_InputSurface;
    TQMX_Renderer_Texture DLSS_ExposureTexture;
    TQMX_Renderer_Surface DLSS_ExposureSurface;
    uint64_t DLSS_RenderFrameNr_Last_EvaluateFeature = 0;
    // The last composition copied the picture into the frame's target (set
    // by the render thread, read by whoever asks how the head was composed).
    std::atomic<bool> ComposedByCopy{false};

    // Releases every texture, surface and the quad.
    void ReleaseAll();
};
