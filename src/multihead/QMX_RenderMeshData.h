#pragma once
// The GPU mesh of a warp or soft-edge mask for one drawing context (command
// manager, head, editor preview or output), the root constants of the
// soft-edge/warp techniques, and what the multi-head layer asks of the
// renderer to build meshes and mask textures.

#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_VertexBufferArrayArray.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TQMX_D3D_Renderer_Foundation;
class TQMX_D3D12_Renderer_CommandManager;

// The root constants of the soft-edge/warp techniques (root parameter 0).
struct TQMX_Renderer_ConstantBuffer_SoftedgeWarp {
    int32_t iTexLevel_BaseTexture = 0;
    int32_t iTexLevel_Infos = 0;
    int32_t iTexLevel_FreezeScreen = 0;
    int32_t bMode2D = 0;  // 32-bit Boolean
    float fFreezeScreenFactor = 0, fBlackScreenFactor = 0, fDummy3 = 0, fDummy4 = 0;
    int32_t iTexLevel_SE_Left = -1, iTexLevel_SE_Right = -1, iTexLevel_SE_Top = -1, iTexLevel_SE_Bottom = -1;
    TD3DXMATRIX mWorldViewProj;
    float cColor[4] = {1, 1, 1, 1};
    zelgpu::TGpuViewport sViewport;
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_SoftedgeWarp) == 152);

// All 38 values go to root parameter 0: the root signature of the
// soft-edge/warp techniques holds them in a uniform buffer on every device
// (the shaders declare them as a cbuffer at b0). The one place that binds
// them.
constexpr uint32_t cSoftedgeWarpRootConstantDWords = 38;
void SetSoftedgeWarpRootConstants(zelgpu::TGpuGraphicsCommandList& CommandList,
                                  const TQMX_Renderer_ConstantBuffer_SoftedgeWarp& Constants);

// One pass of an editor preview drawn with the renderer's soft-edge/warp
// techniques: which technique (the warp technique for the mesh's warp
// vertices, the simple one for 52-byte overlay vertices), the topology type
// and the blending. Solid fill, no depth test, no multisampling.
enum class TQMX_SoftedgeWarpBlend { Off, Over, OverDestAlpha, Additive };
struct TQMX_SoftedgeWarpPass {
    bool WarpVertex = false;
    zelgpu::TGpuPrimitiveTopologyType Topology = zelgpu::TGpuPrimitiveTopologyType::Line;
    TQMX_SoftedgeWarpBlend Blend = TQMX_SoftedgeWarpBlend::Additive;
};
// What beginning such a pass answers.
enum TQMX_SoftedgeWarpPassBegun : int {
    swpNotReady = 0,      // the technique cannot be used yet: paint again
    swpBegun = 1,         // in use and activated: the pass draws, then ends
    swpNotActivated = -1  // its pass could not be activated: skipped
};

// An overlay vertex of the previews (52 bytes): position, colour, texture
// coordinate and four unused values.
struct TQMX_SoftedgeWarp_SimpleVertex {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float u = 0, v = 0;
    float Unused[4] = {};
};
static_assert(sizeof(TQMX_SoftedgeWarp_SimpleVertex) == 52);

// One vertex of a warp grid: position, base texture coordinate, the four
// soft-edge coordinate pairs (left, right, top, bottom) and a copy of the
// base texture coordinate for the output pass.
struct TQMX_D3D_Warp_Vertex {
    float x = 0, y = 0, z = 0;
    float tu = 0, tv = 0;
    float tu1 = 0, tv1 = 0, tu2 = 0, tv2 = 0, tu3 = 0, tv3 = 0, tu4 = 0, tv4 = 0;
    float tu5 = 0, tv5 = 0;
};
static_assert(sizeof(TQMX_D3D_Warp_Vertex) == 60);

// One vertex of a mask's curve (24 bytes): position and normal.
struct TQMX_D3D_SoftedgeMask_Vertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
};
static_assert(sizeof(TQMX_D3D_SoftedgeMask_Vertex) == 24);

// The handle textures of the editor preview.
constexpr int cEditorAnfasserTextures = 11;

struct TQMX_MeshDataForCommandManager {
    bool mFullStateRender = false;
    bool NeedsPrepare = false;
    bool NeedsUpdateState = false;
    TD3DXMATRIX matWorld, matView, matProj, matProjEditorOnly, matWorldEditorOnly;
    float PanX = 0, PanY = 0, PanX_zoomed = 0, PanY_zoomed = 0;
    zelgpu::TGpuViewport ViewPort;
    bool ViewPortSet = false;
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp ConstantbufferRootSig;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> DescriptorHeap_CPU_SRV;
    std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapSlave> DescriptorHeap_GPU_SRV;
    int32_t DescriptorHeap_GPU_SRV_Index = 0;
    // Objects of the design's own drawing path; this system keeps none.
    std::shared_ptr<void> RenderTargetStateBlock;
    std::shared_ptr<void> MeshFromBezierScreen;
    uint32_t MeshFromBezierScreenNumVertexes = 0;
    uint32_t MeshFromBezierScreenVertexbufferSize = 0;
    uint32_t MeshFromBezierScreenNumIndexex = 0;
    uint32_t MeshFromBezierScreenIndexbufferSize = 0;
    TQMX_Renderer_VertexBuffer VertexBufferFromMesh;
    std::vector<TQMX_D3D_Warp_Vertex> VertexBufferFromMeshTriangleList_Warp;
    std::vector<TQMX_D3D_SoftedgeMask_Vertex> VertexBufferFromMeshTriangleList_SoftedgeMask;
    TQMX_Renderer_IndexBuffer IndexBufferFromMesh;
    std::vector<uint32_t> IndexBufferFromMeshList;
    std::unique_ptr<TQMX_Renderer_VertexBufferArrayArray> VertexBuffer_Array;
    // The closed outline of the unit square (five overlay vertices) of the
    // editor preview.
    TQMX_Renderer_VertexBuffer Vertexbuffer_SourceRect;
    TQMX_Renderer_Texture Editor_RenderTarget_Texture;
    TQMX_Renderer_Surface Editor_RenderTarget_Surface;
    TQMX_Renderer_Texture Editor_ContentTexture;
    TQMX_Renderer_Surface Editor_ContentSurface;
    std::array<TQMX_Renderer_Texture, cEditorAnfasserTextures> Editor_Anfasser;
    // The GPU slot of each handle texture (-1 none yet): kept when its load
    // failed, so retries never use up the range.
    std::array<int32_t, cEditorAnfasserTextures> Editor_Anfasser_Slot{};

    TQMX_MeshDataForCommandManager();
    ~TQMX_MeshDataForCommandManager();
    TQMX_MeshDataForCommandManager(const TQMX_MeshDataForCommandManager&) = delete;
    TQMX_MeshDataForCommandManager& operator=(const TQMX_MeshDataForCommandManager&) = delete;
    // Empty buffers and textures, identity matrices.
    void Initialize();
    // Releases every GPU object the record holds (buffers, ranges, ring,
    // editor textures and surfaces); the CPU lists stay for reuse.
    void ReleaseGpuObjects();
};

// The key of a drawing context: the command manager's address in decimal,
// "@", the head and the preview flag as "-1" / "0".
QString MeshContextKey(const TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender);

// The render meshes of one configuration, one per drawing context (by the
// case-folded MeshContextKey).
class TQMX_ContextMeshes {
public:
    int Count();
    // The mesh of a context key (case-insensitive), nil when none.
    TQMX_MeshDataForCommandManager* Find(const QString& Key);
    // Marks every mesh: RecalcMesh for a rebuild, otherwise for new matrices.
    void Mark(bool RecalcMesh);
    // The mesh of a drawing context, made (marked for a build) when there is
    // none; Rebuild: whether it was marked (the mark is taken).
    TQMX_MeshDataForCommandManager* Take(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                         bool FullStateRender, bool& Rebuild);
    // After a build that failed: marked again, its GPU objects released.
    void Failed(TQMX_MeshDataForCommandManager& Mesh);
    // Releases the mesh of a drawing context, or every mesh without a
    // command manager, each through Release while the meshes are locked.
    // True when every mesh went.
    template <class FRelease>
    bool Release(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender, FRelease Release) {
        std::lock_guard Guard(FLock);
        if (CmdManager) {
            const auto It = FMeshes.find(MeshContextKey(CmdManager, HeadID, FullStateRender).toCaseFolded());
            if (It == FMeshes.end()) return false;
            Release(It->second.get());
            FMeshes.erase(It);
            return false;
        }
        for (auto& [Key, Mesh] : FMeshes) Release(Mesh.get());
        FMeshes.clear();
        return true;
    }

private:
    // Guards the meshes.
    std::mutex FLock;
    // By case-folded context key.
    std::map<QString, std::unique_ptr<TQMX_MeshDataForCommandManager>> FMeshes;
};

// What meshes and mask textures need of the renderer they are drawn by.
struct TMultiheadRendererObjects {
    TQMX_D3D_Renderer_Foundation* Foundation = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapMaster* CPU_CBV_SRV_UAV_Master = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapMaster* GPU_CBV_SRV_UAV_Master = nullptr;
    // The CPU range the views of textures go to.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* TextureViews = nullptr;
    zelgpu::TGpuCpuDescriptorHandle NullSRV_Tex2D;
};

// The renderer's objects for Renderer (a manager's assigned renderer); none
// while the renderer does not answer.
TMultiheadRendererObjects MultiheadRendererObjects(void* Renderer);
// The renderer's rendering lock (without time-out); true when had or when
// there is no renderer to lock.
bool MultiheadEnterRendering(void* Renderer);
void MultiheadLeaveRendering(void* Renderer);
// The renderer's log line.
void MultiheadRendererHint(const QString& Text);

// D3DX-convention matrices: A x B, and rotations by Degrees.
TD3DXMATRIX MeshMatrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B);
TD3DXMATRIX MeshRotationX(float Degrees);
TD3DXMATRIX MeshRotationY(float Degrees);
TD3DXMATRIX MeshRotationZ(float Degrees);
// The view every warp and mask mesh uses.
TD3DXMATRIX MeshViewMatrix();
// The renderer's off-centre projection with the meshes' fixed planes, field
// of view and aspect.
TD3DXMATRIX MeshProjection(float ScaleX, float ScaleY, float OffsetX, float OffsetY);

// The matrices a mesh is drawn with and the preview's combined pans.
struct TQMX_MeshMatrices {
    TD3DXMATRIX matWorld = D3D_MatrixIdentity(), matView = D3D_MatrixIdentity(), matProj = D3D_MatrixIdentity(),
                matProjEditorOnly = D3D_MatrixIdentity();
    float PanX = 0, PanY = 0, PanX_zoomed = 0, PanY_zoomed = 0;
};

// The editor preview's view: the preview mesh's world, view and projection
// on a viewport (the preview's client area). The renderer draws the preview
// through the same matrices, the editor's own painting maps points with
// ToPixel, and the mouse editing picks through PickingRay, so handles lie
// where the mouse grabs them. The projection has aspect 1: the unit square
// is stretched to the viewport's shape.
struct TQMX_EditorViewMapping {
    TD3DXMATRIX matWorld = D3D_MatrixIdentity(), matView = D3D_MatrixIdentity(), matProj = D3D_MatrixIdentity();
    float Left = 0, Top = 0, Width = 1, Height = 1;

    TQMX_EditorViewMapping() = default;
    TQMX_EditorViewMapping(const TQMX_MeshMatrices& M, float ClientWidth, float ClientHeight);
    // Screen space to viewport pixels (x right, y down); false (and the
    // viewport's centre) for a point at or behind the eye.
    bool ToPixel(const TD3DXVECTOR3& P, float& Px, float& Py) const;
    // The picking ray through a pixel in screen space (before world and
    // view); false when the matrices cannot be inverted.
    bool PickingRay(float Px, float Py, TD3DXVECTOR3& Origin, TD3DXVECTOR3& Direction) const;
    // The point of the screen plane (z = 0) under a pixel; the ray's origin
    // when the ray runs along the plane or cannot be formed.
    TD3DXVECTOR3 ToScreen(float Px, float Py) const;
    // Whether the picking ray passes the sphere of Radius around Center
    // (in front of the eye).
    static bool SphereProbe(const TD3DXVECTOR3& Center, float Radius, const TD3DXVECTOR3& Origin,
                            const TD3DXVECTOR3& Direction);
};
