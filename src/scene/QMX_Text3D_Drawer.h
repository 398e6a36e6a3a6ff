#pragma once
// Draws a laid-out 3D text (the placements of TQMX_SurfaceFont's
// Render3DText_Layout) into a target in one colour: every placed letter's
// triangles are moved into clip space on the CPU (object space through
// ObjectToClip, the caller's camera) and drawn in one call with the
// foundation's quad pipeline, alpha-blended. Until the object effect files
// shade text, this is how a text shows its letters.

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "scene/QMX_SurfaceFont.h"

#include <QMatrix4x4>

#include <memory>
#include <vector>

class TQMX_D3D_Renderer;

class TQMX_Text3D_Drawer {
public:
    TQMX_Text3D_Drawer();
    ~TQMX_Text3D_Drawer();
    TQMX_Text3D_Drawer(const TQMX_Text3D_Drawer&) = delete;
    TQMX_Text3D_Drawer& operator=(const TQMX_Text3D_Drawer&) = delete;

    // The clip-space triangles (x, y, z per corner) of the placed letters.
    static std::vector<float> ClipTriangles(TQMX_SurfaceFont& Font,
                                            const std::vector<TQMX_Text3D_Placement>& Placements,
                                            const QMatrix4x4& ObjectToClip);
    // Records the draw on Target's list; S_FALSE when nothing was placed.
    // With Blend (a text object's set-parameters blend) the colour is
    // written premultiplied through that blend, else alpha-blended.
    HRESULT Draw(TQMX_D3D_Renderer& Renderer, const TQMX_Renderer_TextTarget& Target, TQMX_SurfaceFont& Font,
                 const std::vector<TQMX_Text3D_Placement>& Placements, const QMatrix4x4& ObjectToClip,
                 const float Color[4], const zelgpu::TGpuRenderTargetBlendDesc* Blend = nullptr);
    // Hands the GPU objects to the renderer's deferred releaser.
    void Release(TQMX_D3D_Renderer* Renderer);

private:
    struct TObjects;
    std::unique_ptr<TObjects> FObjects;
};
