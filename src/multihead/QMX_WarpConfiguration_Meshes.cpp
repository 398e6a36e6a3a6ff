// The render meshes of warps and soft-edge masks: one per drawing context,
// built when marked, with the view matrices of the output or the editor
// preview.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include "foundation/Global_Log.h"

#include <QScopeGuard>

#include <exception>

namespace {

// Only origin and size are compared, and exactly, without a tolerance. Any difference makes
// TakeMeshViewport replace the mesh's viewport.
bool SameMeshViewport(const zelgpu::TGpuViewport& A, const zelgpu::TGpuViewport& B) {
    return A.TopLeftX == B.TopLeftX && A.TopLeftY == B.TopLeftY && A.Width == B.Width && A.Height == B.Height;
}

// The command list's current viewport, false without one.
bool CurrentMeshViewport(TQMX_D3D12_Renderer_CommandManager* CmdManager, zelgpu::TGpuViewport& Viewport) {
    // A missing manager or command list is no error here: the caller gets false, Viewport stays
    // untouched and the mesh keeps the viewport it has.
    if (!CmdManager) return false;
    TQMX_D3D12_Renderer_CommandList* List = CmdManager->Renderer_CommandList();
    if (!List) return false;
    List->GetViewport12(Viewport);
    return true;
}

// Descriptor ranges of a new mesh: 32 null views each; the shader-visible
// range's first free slot is 2. Failures are logged only.
void CreateMeshDescriptorRanges(TQMX_MeshDataForCommandManager& Mesh, const TMultiheadRendererObjects& Objects,
                                const QString& Name) {
    // Each range is made only while its pointer is empty and its master heap exists, so later
    // builds of the same mesh keep the ranges they already have.
    if (!Mesh.DescriptorHeap_CPU_SRV && Objects.CPU_CBV_SRV_UAV_Master) {
        Mesh.DescriptorHeap_CPU_SRV = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
            Name + QStringLiteral(".DescriptorHeap_CPU_SRV"), Objects.CPU_CBV_SRV_UAV_Master);
        DXCheckResult(Mesh.DescriptorHeap_CPU_SRV->Init(32, 0, &Objects.NullSRV_Tex2D), false, false, QString());
    }
    if (!Mesh.DescriptorHeap_GPU_SRV && Objects.GPU_CBV_SRV_UAV_Master) {
        Mesh.DescriptorHeap_GPU_SRV = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
            Name + QStringLiteral(".DescriptorHeap_GPU_SRV"), Objects.GPU_CBV_SRV_UAV_Master);
        // The slot index is set only after Init has succeeded; a failed Init leaves the index as
        // it was.
        if (!Failed(DXCheckResult(Mesh.DescriptorHeap_GPU_SRV->Init(32, 0, &Objects.NullSRV_Tex2D), false, false,
                                  QString())))
            Mesh.DescriptorHeap_GPU_SRV_Index = 2;
    }
}

// World comes first, then view, then projection. The product is copied into the root constants, so
// it has to be formed again whenever one of the three matrices changes.
TD3DXMATRIX MeshWorldViewProj(const TQMX_MeshDataForCommandManager& Mesh) {
    return MeshMatrixProduct(MeshMatrixProduct(Mesh.matWorld, Mesh.matView), Mesh.matProj);
}

// Takes the command list's viewport when it differs from the mesh's (the
// editor's render target surface goes with the old one); true when it did.
bool TakeMeshViewport(TQMX_D3D12_Renderer_CommandManager* CmdManager, TQMX_MeshDataForCommandManager& Mesh) {
    zelgpu::TGpuViewport Current;
    // A mesh that never took a viewport has ViewPortSet false and so counts as different, whatever
    // its ViewPort holds.
    if (!CurrentMeshViewport(CmdManager, Current) || (Mesh.ViewPortSet && SameMeshViewport(Current, Mesh.ViewPort)))
        return false;
    Mesh.ViewPort = Current;
    Mesh.ViewPortSet = true;
    Mesh.Editor_RenderTarget_Surface.SetToNil();
    return true;
}

// The start of a build: the old state goes, the descriptor ranges and the
// vertex buffer ring are made when missing.
void BeginMeshBuild(TQMX_MeshDataForCommandManager& Mesh, const TMultiheadRendererObjects& Objects,
                    const QString& Name) {
    Mesh.RenderTargetStateBlock.reset();
    Mesh.MeshFromBezierScreen.reset();
    CreateMeshDescriptorRanges(Mesh, Objects, Name);
    // The ring of three is made once and survives rebuilds, unlike the state block and the vertex
    // buffer dropped above.
    if (!Mesh.VertexBuffer_Array)
        Mesh.VertexBuffer_Array =
            std::make_unique<TQMX_Renderer_VertexBufferArrayArray>(3, Name + QStringLiteral(".VB_Array"));
}

// A build that threw: logged after What, the mesh marked again with its
// GPU objects released.
void MeshBuildFailed(TQMX_ContextMeshes& Meshes, TQMX_MeshDataForCommandManager& Mesh, const QString& What) {
    // std::current_exception returns the exception only while it is being handled, so this must be
    // called from inside a catch block.
    MultiheadRendererHint(What + ExceptionText(std::current_exception()));
    Meshes.Failed(Mesh);
}

// The mesh's vertex buffer from its CPU list (Count vertices of Stride bytes).
void UploadMeshVertices(TQMX_D3D_Renderer_Foundation* F, const QString& Name, TQMX_MeshDataForCommandManager& Mesh,
                        const void* Vertices, int32_t Stride) {
    // The byte count comes from the mesh, not from the list. Callers must set
    // MeshFromBezierScreenVertexbufferSize first, and Vertices must hold at least that many bytes.
    DXCheckResult(F->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                      Name + QStringLiteral(".VertexBufferFromMesh"), &Mesh.VertexBufferFromMesh,
                      int32_t(Mesh.MeshFromBezierScreenVertexbufferSize), Stride, Vertices,
                      zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, nullptr, false, nullptr, false, 0, true),
                  false, false, QString());
}

// The matrices of M into the mesh; WithEditor: the editor view's too.
void SetMeshMatrices(TQMX_MeshDataForCommandManager& Mesh, const TQMX_MeshMatrices& M, bool WithEditor) {
    Mesh.matWorld = M.matWorld;
    Mesh.matView = M.matView;
    Mesh.matProj = M.matProj;
    // Without the editor view, the mesh's editor projection and pan fields keep their former
    // values.
    if (!WithEditor) return;
    Mesh.matProjEditorOnly = M.matProjEditorOnly;
    Mesh.PanX = M.PanX;
    Mesh.PanY = M.PanY;
    Mesh.PanX_zoomed = M.PanX_zoomed;
    Mesh.PanY_zoomed = M.PanY_zoomed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Warp

void* TQMX_WarpConfiguration::Renderer() const {
    return FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr;
}

int TQMX_WarpConfiguration::RenderMeshCount() { return FWarpRenderMeshes.Count(); }

TQMX_MeshDataForCommandManager* TQMX_WarpConfiguration::RenderMesh(const QString& Key) {
    return FWarpRenderMeshes.Find(Key);
}

// Works out all matrices from the view settings without changing them. FullStateRender false gives
// the output's matrices, true those of the editor preview. Drawing and EditorViewMapping both come
// through here, so the pointer is mapped with the same formulas the preview is drawn with.
TQMX_MeshMatrices TQMX_WarpConfiguration::MeshMatrices(bool FullStateRender) const {
    TQMX_MeshMatrices M;
    M.matView = MeshViewMatrix();
    // The output always gets the keystone; the preview gets it only while it shows the warp view.
    const bool Keystone = !FullStateRender || FPreview_WarpView;
    TD3DXMATRIX World = D3D_MatrixIdentity();
    if (Keystone) {
        // The pivot is the edge that stays in place while the picture tilts. With
        // FWarpView_KeyStoneX below 0, p is (0, 0.5, 0): points at y = 0.5 move onto the rotation
        // axis, are left alone by the X rotation and move back. With both X and Y set, the pivot
        // is a corner.
        TD3DXVECTOR3 p{};
        if (FWarpView_KeyStoneX < 0) p.y = 0.5f;
        if (FWarpView_KeyStoneX > 0) p.y = -0.5f;
        if (FWarpView_KeyStoneY < 0) p.x = -0.5f;
        if (FWarpView_KeyStoneY > 0) p.x = 0.5f;
        const bool Pivot = p.x != 0 || p.y != 0;
        // The Z rotation comes before the shift to the pivot, so it turns about the origin. Moving
        // it between the two translations would turn the picture about the edge or corner instead.
        if (FWarpView_KeyStoneZ != 0) World = MeshMatrixProduct(World, MeshRotationZ(-FWarpView_KeyStoneZ));
        if (Pivot) World = MeshMatrixProduct(World, D3D_MatrixTranslation(-p.x, -p.y, -p.z));
        if (FWarpView_KeyStoneX != 0) World = MeshMatrixProduct(World, MeshRotationX(FWarpView_KeyStoneX));
        if (FWarpView_KeyStoneY != 0) World = MeshMatrixProduct(World, MeshRotationY(FWarpView_KeyStoneY));
        if (Pivot) World = MeshMatrixProduct(World, D3D_MatrixTranslation(p.x, p.y, p.z));
    }
    M.matWorld = World;
    const float s = FWarpView_Stretch;
    if (!FullStateRender) {
        // Stretch only ever enlarges one axis. With zoom 1, a stretch of 0.2 gives sx 1.2 and sy
        // 1, and a stretch of -0.2 gives sx 1 and sy 1.2. The pans are multiplied by the scales,
        // so they are given in unscaled picture units.
        const float z = FWarpView_Zoom;
        const float sx = s < 0 ? z : z + s;
        const float sy = s < 0 ? z - s : z;
        M.matProj = MeshProjection(sx, sy, FWarpView_PanX * sx, FWarpView_PanY * sy);
        return M;
    }
    float z = FWarpView_Zoom, E = FEditorView_Zoom;
    if (FPreview_WarpView) {
        // The zoom is kept away from zero with its sign preserved: 0.05 becomes 0.1, -0.05 becomes
        // -0.1, and zero counts as positive. The result stays in a local, as this method is const.
        if (z >= 0 && z < 0.1f) z = 0.1f;
        if (z < 0 && z > -0.1f) z = -0.1f;
    }
    if (FPreview_EditorView) {
        // The editor zoom may go much closer to zero than the warp zoom, down to 0.0001.
        if (E >= 0 && E < 0.0001f) E = 0.0001f;
        if (E < 0 && E > -0.0001f) E = -0.0001f;
        const float e = E * 0.9f;
        // This projection leaves out the warp view's zoom, pan and stretch and holds the editor's
        // own view alone. The factor 0.9 leaves a margin around the picture.
        M.matProjEditorOnly = MeshProjection(e, e, FEditorView_PanX * e, FEditorView_PanY * e);
    } else {
        M.matProjEditorOnly = MeshProjection(0.9f, 0.9f, 0, 0);
    }
    const float wx = FWarpView_PanX, wy = FWarpView_PanY, ex = FEditorView_PanX, ey = FEditorView_PanY;
    // Z is the horizontal scale and Y the vertical one, by the same stretch rule as for the output
    // above.
    const float Z = s >= 0 ? z + s : z;
    const float Y = s >= 0 ? z : z - s;
    float sx = 0.9f, sy = 0.9f;
    if (FPreview_WarpView && FPreview_EditorView) {
        // With both views on, the scales multiply and the editor pan is divided by the warp scale
        // to bring it into warp units. For Z = 2, E = 0.5, wx = 0.1 and ex = 0.2, sx is 0.9, PanX
        // is 0.2 / 2 + 0.1 = 0.2 and PanX_zoomed is 0.9 * (0.1 + 0.1) = 0.18, which is PanX * sx.
        // The other two branches keep that relation too.
        sx = 0.9f * Z * E;
        sy = 0.9f * Y * E;
        M.PanX = ex / Z + wx;
        M.PanY = ey / Y + wy;
        M.PanX_zoomed = 0.9f * (wx * Z * E + ex * E);
        M.PanY_zoomed = 0.9f * (wy * Y * E + ey * E);
    } else if (FPreview_WarpView) {
        sx = 0.9f * Z;
        sy = 0.9f * Y;
        M.PanX = wx;
        M.PanY = wy;
        M.PanX_zoomed = wx * sx;
        M.PanY_zoomed = wy * sy;
    } else if (FPreview_EditorView) {
        // The stretch has no effect when only the editor view is on, and matProj comes out equal
        // to matProjEditorOnly.
        sx = sy = 0.9f * E;
        M.PanX = ex;
        M.PanY = ey;
        M.PanX_zoomed = ex * sx;
        M.PanY_zoomed = ey * sy;
    }
    M.matProj = MeshProjection(sx, sy, M.PanX_zoomed, M.PanY_zoomed);
    return M;
}

TQMX_EditorViewMapping TQMX_WarpConfiguration::EditorViewMapping(int ClientWidth, int ClientHeight) const {
    // Passing true selects the preview's matrices; the output's would not match what the editor
    // shows.
    return TQMX_EditorViewMapping(MeshMatrices(true), float(ClientWidth), float(ClientHeight));
}

void TQMX_WarpConfiguration::BuildMatrices(TQMX_MeshDataForCommandManager& Mesh, bool FullStateRender) {
    if (FullStateRender) {
        // The preview mesh stores the zooms it was built with.
        if (FPreview_WarpView) {
            // These limits repeat the ones in MeshMatrices, which clamps local copies only. Change
            // both places together, or the stored zoom and the drawn one drift apart.
            if (FWarpView_Zoom >= 0 && FWarpView_Zoom < 0.1f) FWarpView_Zoom = 0.1f;
            if (FWarpView_Zoom < 0 && FWarpView_Zoom > -0.1f) FWarpView_Zoom = -0.1f;
        }
        if (FPreview_EditorView) {
            if (FEditorView_Zoom >= 0 && FEditorView_Zoom < 0.0001f) FEditorView_Zoom = 0.0001f;
            if (FEditorView_Zoom < 0 && FEditorView_Zoom > -0.0001f) FEditorView_Zoom = -0.0001f;
        }
    }
    SetMeshMatrices(Mesh, MeshMatrices(FullStateRender), FullStateRender);
    // The output is drawn with opaque white, the preview with a grey of half alpha.
    const float White[4] = {1, 1, 1, 1}, Grey[4] = {0.75f, 0.75f, 0.75f, 0.5f};
    const float* Colour = FullStateRender ? Grey : White;
    std::copy(Colour, Colour + 4, Mesh.ConstantbufferRootSig.cColor);
}

// Returns the mesh ready to draw, working in stages: vertices and indices, then soft-edge
// coordinates, then matrices, each redone only when needed. The result is null without a command
// manager, when the renderer can't be entered or when the build threw, so callers must check it.
TQMX_MeshDataForCommandManager* TQMX_WarpConfiguration::Prepare_Rendering(
    TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender) {
    if (!CmdManager) return nullptr;
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return nullptr;
    // The guard is set up only after entering has succeeded, so every later return leaves the
    // renderer exactly once and the early returns above never do.
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    bool Rebuild = false;
    TQMX_MeshDataForCommandManager* Mesh = FWarpRenderMeshes.Take(CmdManager, HeadID, FullStateRender, Rebuild);
    if (FullStateRender) FEditedMeshData = Mesh;
    if (TakeMeshViewport(CmdManager, *Mesh)) {
        // A new viewport forces a full rebuild of a warp mesh and also drops the editor's render
        // target texture.
        Rebuild = true;
        Mesh->Editor_RenderTarget_Texture.SetToNil(true);
    }
    const TMultiheadRendererObjects Objects = MultiheadRendererObjects(R);
    TQMX_D3D_Renderer_Foundation* F = Objects.Foundation;
    const int GX = FGridResolutionX, GY = FGridResolutionY;
    const QString Name = GetName();
    // The nil buffer counts only when there is a renderer foundation. Without one the CPU lists
    // are still built, and the absent GPU buffer does not cause a new build on each call.
    if (Rebuild || Mesh->VertexBufferFromMeshTriangleList_Warp.empty() || (F && Mesh->VertexBufferFromMesh.IsNil())) {
        try {
            BeginMeshBuild(*Mesh, Objects, Name);
            CalculateWarpPoints();
            // A grid of 4 by 3 cells has 5 * 4 = 20 vertices and 4 * 3 * 6 = 72 indices, at 4
            // bytes each 288 bytes.
            const uint32_t Vertexes = uint32_t(GX + 1) * uint32_t(GY + 1);
            Mesh->MeshFromBezierScreenNumVertexes = Vertexes;
            Mesh->MeshFromBezierScreenVertexbufferSize = Vertexes * sizeof(TQMX_D3D_Warp_Vertex);
            Mesh->MeshFromBezierScreenNumIndexex = uint32_t(GX) * uint32_t(GY) * 6;
            Mesh->MeshFromBezierScreenIndexbufferSize = Mesh->MeshFromBezierScreenNumIndexex * 4;
            auto& Vertices = Mesh->VertexBufferFromMeshTriangleList_Warp;
            // The list grows but never shrinks. After a change to a coarser grid it is longer than
            // the mesh, so use MeshFromBezierScreenNumVertexes as the count, not size().
            if (Vertices.size() < Vertexes) Vertices.resize(Vertexes);
            // Vertices lie row by row, with factors running from 0 to 1 inclusive. The index loop
            // and the soft-edge loop below rely on the same i * (GX + 1) + j layout. GX and GY are
            // divisors here and must be at least 1.
            for (int i = 0; i <= GY; ++i)
                for (int j = 0; j <= GX; ++j)
                    CalcWarpVertexFor(float(j) / float(GX), float(i) / float(GY), Vertices[size_t(i * (GX + 1) + j)],
                                      FullStateRender, nullptr);
            if (F) UploadMeshVertices(F, Name, *Mesh, Vertices.data(), int32_t(sizeof(TQMX_D3D_Warp_Vertex)));
            auto& Indices = Mesh->IndexBufferFromMeshList;
            if (Indices.size() < Mesh->MeshFromBezierScreenNumIndexex)
                Indices.resize(Mesh->MeshFromBezierScreenNumIndexex);
            size_t k = 0;
            for (int i = 0; i < GY; ++i)
                for (int j = 0; j < GX; ++j) {
                    const uint32_t b = uint32_t((GX + 1) * i + j);
                    const uint32_t Row = uint32_t(GX + 1);
                    // Two triangles per cell, wound the same way and sharing the diagonal from b +
                    // Row to b + 1. With GX = 4, cell i = 1, j = 2 has b = 7 and Row = 5, giving
                    // 12, 7, 8 and 12, 8, 13.
                    for (uint32_t v : {b + Row, b, b + 1, b + Row, b + 1, b + Row + 1}) Indices[k++] = v;
                }
            if (F)
                DXCheckResult(F->D3D12_CreateOrUpdate_IndexBuffer(
                                  Name + QStringLiteral(".IndexBufferFromMesh"), &Mesh->IndexBufferFromMesh,
                                  int32_t(Mesh->MeshFromBezierScreenIndexbufferSize), Indices.data(),
                                  zelgpu::GPU_RESOURCE_STATE_INDEX_BUFFER, nullptr, nullptr, true),
                              false, false, QString());
        } catch (...) {
            MeshBuildFailed(FWarpRenderMeshes, *Mesh, QStringLiteral("TQMX_WarpConfiguration.Prepare exception: "));
            return nullptr;
        }
    }
    // The soft-edge coordinates of the head in the rendered preset.
    auto* Rendered = MultiheadRenderedPreset();
    // Without a rendered preset, or with a head outside its adapters, this step is skipped and the
    // vertices stay as built.
    if (Rebuild && Rendered && HeadID >= 0 && HeadID < Rendered->GetAdaptersCount()) {
        auto& Vertices = Mesh->VertexBufferFromMeshTriangleList_Warp;
        for (int i = 0; i <= GY; ++i)
            for (int j = 0; j <= GX; ++j)
                CalcSoftedgeCoordsFor(HeadID, float(j) / float(GX), float(i) / float(GY),
                                      Vertices[size_t(i * (GX + 1) + j)]);
        // The first upload happened before these coordinates were written, so the changed list has
        // to go to the GPU again.
        if (F) UploadMeshVertices(F, Name, *Mesh, Vertices.data(), int32_t(sizeof(TQMX_D3D_Warp_Vertex)));
    }
    // NeedsUpdateState lets a change of view refresh the matrices alone, without computing the
    // vertices again. A switch between output and preview counts as well, since matrices and
    // colour depend on it.
    if (Rebuild || Mesh->NeedsUpdateState || FullStateRender != Mesh->mFullStateRender) {
        Mesh->mFullStateRender = FullStateRender;
        Mesh->RenderTargetStateBlock.reset();
        Mesh->NeedsUpdateState = false;
        BuildMatrices(*Mesh, FullStateRender);
        // Must follow BuildMatrices, which fills the three matrices this product reads.
        Mesh->ConstantbufferRootSig.mWorldViewProj = MeshWorldViewProj(*Mesh);
    }
    return Mesh;
}

void TQMX_WarpConfiguration::ResetDelete(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                         bool FullStateRender) {
    ReleaseMeshes(FWarpRenderMeshes, CmdManager, HeadID, FullStateRender);
}

// ---------------------------------------------------------------------------
// Soft-edge mask

int TQMX_SoftedgeMaskConfiguration::RenderMeshCount() { return FSoftedgeMaskRenderMeshes.Count(); }

// Follows the same course as the warp's method, but the mesh is a single row of samples along the
// mask, without indices and without a soft-edge stage.
TQMX_MeshDataForCommandManager* TQMX_SoftedgeMaskConfiguration::Prepare_Rendering(
    TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender) {
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return nullptr;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    bool Rebuild = false;
    TQMX_MeshDataForCommandManager* Mesh = FSoftedgeMaskRenderMeshes.Take(CmdManager, HeadID, FullStateRender, Rebuild);
    if (FullStateRender) FEditedMeshData = Mesh;
    // The result is not used: a new viewport is stored, but does not by itself rebuild the mask's
    // vertices.
    TakeMeshViewport(CmdManager, *Mesh);
    const TMultiheadRendererObjects Objects = MultiheadRendererObjects(R);
    TQMX_D3D_Renderer_Foundation* F = Objects.Foundation;
    const QString Name = GetName();
    // The vertex count test matters for a mask of zero width. Its buffer stays nil after a build,
    // and without the test each call would build it again.
    if (Rebuild || (F && Mesh->VertexBufferFromMesh.IsNil() && Mesh->MeshFromBezierScreenNumVertexes > 0)) {
        try {
            BeginMeshBuild(*Mesh, Objects, Name);
            CalculateSoftedgeMaskPoints();
            const uint32_t n = FAssigned_Manager ? FAssigned_Manager->SoftedgeMaskTextureWidth() : 0;
            Mesh->MeshFromBezierScreenNumVertexes = n;
            Mesh->MeshFromBezierScreenVertexbufferSize = n * sizeof(TQMX_D3D_SoftedgeMask_Vertex);
            Mesh->MeshFromBezierScreenNumIndexex = 0;
            Mesh->MeshFromBezierScreenIndexbufferSize = 0;
            auto& Vertices = Mesh->VertexBufferFromMeshTriangleList_SoftedgeMask;
            // With n = 4 the loop fills five entries, for the factors 0, 0.25, 0.5, 0.75 and 1. A
            // width of zero is skipped, as n is the divisor.
            if (n > 0) {
                if (Vertices.size() < n + 1) Vertices.resize(n + 1);
                for (uint32_t i = 0; i <= n; ++i) CalcSoftedgeMaskVertexFor(float(i) / float(n), Vertices[i]);
                if (F)
                    UploadMeshVertices(F, Name, *Mesh, Vertices.data(), int32_t(sizeof(TQMX_D3D_SoftedgeMask_Vertex)));
            }
        } catch (...) {
            MeshBuildFailed(FSoftedgeMaskRenderMeshes, *Mesh,
                            QStringLiteral("TQMX_SoftedgeMaskConfiguration.Prepare() exception: "));
            return nullptr;
        }
    }
    // A changed FullStateRender alone triggers nothing here, because the mask's matrices do not
    // depend on it.
    if (Rebuild || Mesh->NeedsUpdateState) {
        Mesh->mFullStateRender = FullStateRender;
        Mesh->RenderTargetStateBlock.reset();
        Mesh->NeedsUpdateState = false;
        if (FPreview_EditorView) {
            // The clamped zoom is written back to the setting, with the limit MeshMatrices uses
            // below. It is 0.1 here, not the 0.0001 of the warp's editor view.
            if (FEditorView_Zoom >= 0 && FEditorView_Zoom < 0.1f) FEditorView_Zoom = 0.1f;
            if (FEditorView_Zoom < 0 && FEditorView_Zoom > -0.1f) FEditorView_Zoom = -0.1f;
        }
        SetMeshMatrices(*Mesh, MeshMatrices(), true);
        Mesh->ConstantbufferRootSig.mWorldViewProj = MeshWorldViewProj(*Mesh);
    }
    return Mesh;
}

// The mask has an editor view but no warp view, so there is no keystone or stretch, and matWorld
// keeps the value M starts with.
TQMX_MeshMatrices TQMX_SoftedgeMaskConfiguration::MeshMatrices() const {
    TQMX_MeshMatrices M;
    M.matView = MeshViewMatrix();
    if (FPreview_EditorView) {
        float E = FEditorView_Zoom;
        if (E >= 0 && E < 0.1f) E = 0.1f;
        if (E < 0 && E > -0.1f) E = -0.1f;
        // With zoom 2 and PanX 0.1, e is 1.8 and PanX_zoomed 0.18; the pan grows with the zoom.
        const float e = E * 0.9f;
        M.PanX = FEditorView_PanX;
        M.PanY = FEditorView_PanY;
        M.PanX_zoomed = FEditorView_PanX * e;
        M.PanY_zoomed = FEditorView_PanY * e;
        M.matProjEditorOnly = MeshProjection(e, e, M.PanX_zoomed, M.PanY_zoomed);
    } else {
        M.matProjEditorOnly = MeshProjection(0.9f, 0.9f, 0, 0);
    }
    // With no warp view to add, both projections are the same.
    M.matProj = M.matProjEditorOnly;
    return M;
}

TQMX_EditorViewMapping TQMX_SoftedgeMaskConfiguration::EditorViewMapping(int ClientWidth, int ClientHeight) const {
    return TQMX_EditorViewMapping(MeshMatrices(), float(ClientWidth), float(ClientHeight));
}

void TQMX_SoftedgeMaskConfiguration::ResetDelete(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                                 bool FullStateRender) {
    void* R = Renderer();
    // Unlike Prepare_Rendering, the release goes on when the renderer can't be entered; Locked
    // makes sure that only a successful enter is matched by a leave.
    const bool Locked = MultiheadEnterRendering(R);
    const auto Leave = qScopeGuard([R, Locked] {
        if (Locked) MultiheadLeaveRendering(R);
    });
    // Both mask textures go whichever head or context is passed; those arguments only reach
    // ReleaseMeshes.
    FSoftedgeMaskTexture.SetToNil(true);
    FSoftedgeMaskTextureInMemory.SetToNil(true);
    ReleaseMeshes(FSoftedgeMaskRenderMeshes, CmdManager, HeadID, FullStateRender);
}
