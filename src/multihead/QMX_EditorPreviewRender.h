#pragma once
// What the warp's and the soft-edge mask's editor previews draw alike with
// the renderer's soft-edge/warp techniques: one pass per technique use, the
// handle bitmaps as textures of the preview mesh, a handle at a projected
// point, the unit source rectangle, and geometry drawn from memory through
// the mesh's per-frame vertex ring.

#include "multihead/QMX_RenderMeshData.h"

#include <QString>

#include <cstdint>
#include <vector>

class TQMX_D3D_Renderer_Foundation;

using TQMX_EditorPreviewVertex = TQMX_SoftedgeWarp_SimpleVertex;

// A white overlay vertex at X, Y (z 0) with texture coordinate U, V.
TQMX_EditorPreviewVertex EditorPreviewVertex(float X, float Y, float U = 0, float V = 0);
TQMX_EditorPreviewVertex EditorPreviewVertex(const TD3DXVECTOR3& P);
// The vertex colour from a 32-bit ARGB value.
void EditorPreviewVertexColor(TQMX_EditorPreviewVertex& V, uint32_t ARGB);
void EditorPreviewVertexColor(TQMX_EditorPreviewVertex& V, float R, float G, float B, float A);
void EditorPreviewSetColor(TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C, float R, float G, float B, float A);

// The handle bitmaps in the order of the mesh's handle textures.
enum TQMX_EditorPreviewHandle {
    ephRund,
    ephTopLeft,
    ephTopRight,
    ephBottomRight,
    ephBottomLeft,
    ephKreuz1,
    ephKreuz2,
    ephAncorTop,
    ephAncorBottom,
    ephAncorLeft,
    ephAncorRight
};

// One pass: the technique is taken when the pass is made and given back when
// it ends; the mesh's viewport, descriptor range and slot 0 are bound. A
// technique not ready yet sets NotReady.
class TQMX_EditorPreviewPass {
public:
    TQMX_EditorPreviewPass(void* Renderer, TQMX_D3D12_Renderer_CommandManager* CmdManager,
                           TQMX_MeshDataForCommandManager& Mesh, const TQMX_SoftedgeWarpPass& Pass, bool& NotReady);
    ~TQMX_EditorPreviewPass();
    TQMX_EditorPreviewPass(const TQMX_EditorPreviewPass&) = delete;
    TQMX_EditorPreviewPass& operator=(const TQMX_EditorPreviewPass&) = delete;

    bool Begun() const { return FState == swpBegun; }
    // The mesh's root constants with its viewport.
    void UploadConstants();

private:
    void* FRenderer;
    TQMX_D3D12_Renderer_CommandManager* FCmdManager;
    TQMX_MeshDataForCommandManager& FMesh;
    TQMX_SoftedgeWarpPass FPass;
    int FState = swpNotReady;
};

// The drawing of one preview frame on a command manager into a mesh.
class TQMX_EditorPreviewDrawing {
public:
    TQMX_EditorPreviewDrawing(void* Renderer, TQMX_D3D_Renderer_Foundation& Foundation,
                              TQMX_D3D12_Renderer_CommandManager* CmdManager, TQMX_MeshDataForCommandManager& Mesh,
                              const QString& Name);

    // Resets the constants of a frame (no textures, no soft-edge levels)
    // and advances the vertex ring.
    void BeginFrame();
    // Loads the eleven handle bitmaps into the mesh's textures once, each
    // with a GPU slot it keeps even when its load failed (a failed bitmap
    // is logged and tried again next frame). The last bitmap's result
    // (S_FALSE when loaded before).
    HRESULT LoadHandles();
    // A pass on the simple (overlay vertices) or the warp technique.
    TQMX_SoftedgeWarpPass Pass(bool WarpVertex, zelgpu::TGpuPrimitiveTopologyType Topology,
                               TQMX_SoftedgeWarpBlend Blend) const {
        return {WarpVertex, Topology, Blend};
    }
    void DrawFromMemory(zelgpu::TGpuPrimitiveTopology Topology, const void* Vertices, uint32_t Count, uint32_t Stride);
    void DrawLines(const std::vector<TQMX_EditorPreviewVertex>& LineList) {
        DrawFromMemory(zelgpu::TGpuPrimitiveTopology::LineList, LineList.data(), uint32_t(LineList.size()),
                       uint32_t(sizeof(TQMX_EditorPreviewVertex)));
    }
    // The unit square of screen space as a closed line strip (its buffer
    // made once per mesh). The creation's result in the call that made it,
    // else E_FAIL.
    HRESULT DrawSourceRect();
    // Draws vertices [Start, Start + Count) of the source rectangle's strip.
    void DrawSourceRectPart(uint32_t Start, uint32_t Count);
    // The viewport pixel of a screen-space point through W (world x view x
    // projection); false behind the eye.
    bool ProjectToPixel(const TD3DXMATRIX& W, const TD3DXVECTOR3& P, float& X, float& Y) const;
    // A handle bitmap tinted ARGB, 16 x 16 pixels at scale 1, centred on the
    // projected point (the pass draws in pixels with the bitmap as slot 0's
    // texture).
    void DrawHandle(const TD3DXMATRIX& W, const TD3DXVECTOR3& P, TQMX_EditorPreviewHandle Bitmap, uint32_t ARGB,
                    float Scale);

    TQMX_MeshDataForCommandManager& Mesh() { return FMesh; }
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& Constants() { return FMesh.ConstantbufferRootSig; }
    void* Renderer() const { return FRenderer; }
    TQMX_D3D12_Renderer_CommandManager* CmdManager() const { return FCmdManager; }
    // Set by a pass whose technique was not ready yet.
    bool NotReady = false;

private:
    void* FRenderer;
    TQMX_D3D_Renderer_Foundation& F;
    TQMX_D3D12_Renderer_CommandManager* FCmdManager;
    TQMX_MeshDataForCommandManager& FMesh;
    QString FName;
};
