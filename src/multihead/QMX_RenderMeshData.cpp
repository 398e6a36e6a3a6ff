/*
 * Keeps the GPU meshes of warps and soft-edge masks per drawing context and supplies the matrix
 * and picking math they are drawn and edited with. A draw asks Take for its mesh and learns
 * whether to build it; Mark requests a rebuild, and Failed requests it again after dropping the
 * GPU objects. The map of meshes is shared state behind one mutex, but the pointers handed out are
 * used after that mutex is released. ToPixel and PickingRay combine world, view and projection in
 * the same order, so a pixel leads back to the point drawn there.
 */
#include "multihead/QMX_RenderMeshData.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <cmath>
#include <numbers>

void SetSoftedgeWarpRootConstants(zelgpu::TGpuGraphicsCommandList& CommandList,
                                  const TQMX_Renderer_ConstantBuffer_SoftedgeWarp& Constants) {
    static_assert(sizeof(TQMX_Renderer_ConstantBuffer_SoftedgeWarp) == cSoftedgeWarpRootConstantDWords * 4);
    CommandList.SetGraphicsRoot32BitConstants(0, cSoftedgeWarpRootConstantDWords, &Constants, 0);
}

TQMX_MeshDataForCommandManager::TQMX_MeshDataForCommandManager() { Initialize(); }

TQMX_MeshDataForCommandManager::~TQMX_MeshDataForCommandManager() { ReleaseGpuObjects(); }

void TQMX_MeshDataForCommandManager::Initialize() {
    mFullStateRender = false;
    NeedsPrepare = false;
    NeedsUpdateState = false;
    matWorld = matView = matProj = matProjEditorOnly = matWorldEditorOnly = D3D_MatrixIdentity();
    PanX = PanY = PanX_zoomed = PanY_zoomed = 0;
    ViewPort = {};
    ViewPortSet = false;
    ConstantbufferRootSig = {};
    ConstantbufferRootSig.mWorldViewProj = D3D_MatrixIdentity();
    DescriptorHeap_GPU_SRV_Index = 0;
    MeshFromBezierScreenNumVertexes = MeshFromBezierScreenVertexbufferSize = 0;
    MeshFromBezierScreenNumIndexex = MeshFromBezierScreenIndexbufferSize = 0;
    VertexBufferFromMesh.Prepare();
    IndexBufferFromMesh.Prepare();
    Vertexbuffer_SourceRect.Prepare();
    Editor_Anfasser_Slot.fill(-1);
}

// Runs from Failed and again from the destructor, so it has to stand repeated calls: owned
// pointers are tested, then reset. The handle slots return to -1 because the GPU range they index
// is gone.
void TQMX_MeshDataForCommandManager::ReleaseGpuObjects() {
    VertexBufferFromMesh.SetToNil();
    IndexBufferFromMesh.SetToNil();
    Vertexbuffer_SourceRect.SetToNil();
    RenderTargetStateBlock.reset();
    MeshFromBezierScreen.reset();
    if (DescriptorHeap_CPU_SRV) DescriptorHeap_CPU_SRV->SetToNil();
    DescriptorHeap_CPU_SRV.reset();
    if (DescriptorHeap_GPU_SRV) DescriptorHeap_GPU_SRV->SetToNil();
    DescriptorHeap_GPU_SRV.reset();
    if (VertexBuffer_Array) VertexBuffer_Array->SetToNil();
    VertexBuffer_Array.reset();
    Editor_RenderTarget_Texture.SetToNil(true);
    Editor_ContentTexture.SetToNil(true);
    for (TQMX_Renderer_Texture& T : Editor_Anfasser) T.SetToNil(true);
    Editor_Anfasser_Slot.fill(-1);
    Editor_RenderTarget_Surface.SetToNil();
    Editor_ContentSurface.SetToNil();
}

// The trailing flag keeps the preview and output meshes of one head apart: for a manager at
// address 4096 and head 2 the keys are "4096@2-1" and "4096@20".
QString MeshContextKey(const TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender) {
    return QString::number(quintptr(CmdManager)) + QLatin1Char('@') + QString::number(HeadID) +
           (FullStateRender ? QStringLiteral("-1") : QStringLiteral("0"));
}

int TQMX_ContextMeshes::Count() {
    std::lock_guard Guard(FLock);
    return int(FMeshes.size());
}

// The map keeps ownership; the pointer stays valid until Release removes this entry. Adding other
// contexts does not move the mesh, since the map holds it through a unique_ptr.
TQMX_MeshDataForCommandManager* TQMX_ContextMeshes::Find(const QString& Key) {
    std::lock_guard Guard(FLock);
    const auto It = FMeshes.find(Key.toCaseFolded());
    return It == FMeshes.end() ? nullptr : It->second.get();
}

void TQMX_ContextMeshes::Mark(bool RecalcMesh) {
    std::lock_guard Guard(FLock);
    for (auto& [Key, Mesh] : FMeshes) {
        if (RecalcMesh)
            Mesh->NeedsPrepare = true;
        else
            Mesh->NeedsUpdateState = true;
    }
}

TQMX_MeshDataForCommandManager* TQMX_ContextMeshes::Take(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                                         bool FullStateRender, bool& Rebuild) {
    std::lock_guard Guard(FLock);
    auto& Slot = FMeshes[MeshContextKey(CmdManager, HeadID, FullStateRender).toCaseFolded()];
    if (!Slot) {
        Slot = std::make_unique<TQMX_MeshDataForCommandManager>();
        Slot->NeedsPrepare = true;
    }
    // Reading and clearing the mark under one lock means that a Mark arriving during the build
    // sets it anew, and the next Take reports it. A new mesh answers true once, then false until
    // it is marked.
    Rebuild = Slot->NeedsPrepare;
    Slot->NeedsPrepare = false;
    return Slot.get();
}

void TQMX_ContextMeshes::Failed(TQMX_MeshDataForCommandManager& Mesh) {
    std::lock_guard Guard(FLock);
    Mesh.NeedsPrepare = true;
    Mesh.ReleaseGpuObjects();
}

TMultiheadRendererObjects MultiheadRendererObjects(void* Renderer) {
    TMultiheadRendererObjects Objects;
    // Without a renderer or a registered service the default record goes back with null pointers,
    // so callers have to test Foundation before using it.
    if (Renderer && MultiheadServices().RendererMeshObjects) MultiheadServices().RendererMeshObjects(Renderer, Objects);
    return Objects;
}

bool MultiheadEnterRendering(void* Renderer) {
    // A true answer must be paired with MultiheadLeaveRendering on the same pointer. A null
    // renderer passes through both calls without any locking.
    return !Renderer || CallOr(RendererServices().EnterRenderingLock, true, Renderer, 0xFFFFFFFFu);
}

void MultiheadLeaveRendering(void* Renderer) {
    if (Renderer) CallIfSet(RendererServices().LeaveRenderingLock, Renderer);
}

void MultiheadRendererHint(const QString& Text) {
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

// The foundation takes its factors in the opposite order, hence the swap: MeshMatrixProduct(World,
// View) applies World to a row vector first.
TD3DXMATRIX MeshMatrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B) { return D3D_MatrixMultiply(B, A); }

namespace {
float MeshRadians(float Degrees) { return Degrees * std::numbers::pi_v<float> / 180.0f; }
}  // namespace

// The foundation's rotations turn the other way round: the D3DX rotation of
// an angle is the foundation's of its negative.
TD3DXMATRIX MeshRotationX(float Degrees) { return D3D_MatrixRotationX(-MeshRadians(Degrees)); }
TD3DXMATRIX MeshRotationY(float Degrees) { return D3D_MatrixRotationY(-MeshRadians(Degrees)); }
TD3DXMATRIX MeshRotationZ(float Degrees) { return D3D_MatrixRotationZ(-MeshRadians(Degrees)); }

// The field of view in MeshProjection is 0.4886922 rad, or 28 degrees. From this distance it
// reaches 2.00568 * tan(14 degrees) = 0.5 to each side of the origin, so with unit scale and no
// offset the square from -0.5 to 0.5 fills the view. Changing one of the two numbers alone breaks
// that fit.
TD3DXMATRIX MeshViewMatrix() { return D3D_MatrixLookAtLH({0, 0, -2.00568f}, {0, 0, 0}, {0, 1, 0}, 0); }

TD3DXMATRIX MeshProjection(float ScaleX, float ScaleY, float OffsetX, float OffsetY) {
    return D3D_MatrixPerspectiveFovLH_Offset(0.1f, 100.0f, 0.4886922f, 1.0f, ScaleX, ScaleY, OffsetX, OffsetY);
}

// ---- editor preview view ------------------------------------------------------

namespace {

// (V, 1) x M with the division by w; false when w is 0.
bool meshTransformCoord(const TD3DXVECTOR3& V, const TD3DXMATRIX& M, TD3DXVECTOR3& Out, float* W = nullptr) {
    float p[4];
    // Row vector times matrix with an implied fourth component of 1, which is why row 3, the
    // translation, is added unscaled.
    for (int j = 0; j < 4; ++j) p[j] = V.x * M.m[0][j] + V.y * M.m[1][j] + V.z * M.m[2][j] + M.m[3][j];
    if (W) *W = p[3];
    if (p[3] == 0 || !std::isfinite(p[3])) return false;
    Out = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    return true;
}

}  // namespace

// A size that is zero, negative or NaN fails the comparison and becomes 1, which keeps the
// divisions in PickingRay defined.
TQMX_EditorViewMapping::TQMX_EditorViewMapping(const TQMX_MeshMatrices& M, float ClientWidth, float ClientHeight)
    : matWorld(M.matWorld),
      matView(M.matView),
      matProj(M.matProj),
      Width(ClientWidth > 0 ? ClientWidth : 1),
      Height(ClientHeight > 0 ? ClientHeight : 1) {}

bool TQMX_EditorViewMapping::ToPixel(const TD3DXVECTOR3& P, float& Px, float& Py) const {
    const TD3DXMATRIX W = MeshMatrixProduct(MeshMatrixProduct(matWorld, matView), matProj);
    TD3DXVECTOR3 N;
    float w = 0;
    // Dividing by a negative w would mirror a point behind the eye into the visible area.
    if (!meshTransformCoord(P, W, N, &w) || w <= 0) {
        Px = Left + Width / 2;
        Py = Top + Height / 2;
        return false;
    }
    // Normalized x and y run from -1 to 1, with y pointing up. On an 800 x 600 viewport at 0, 0
    // the point (0.5, 0.5) lands on pixel (600, 150).
    Px = N.x * Width / 2 + Left + Width / 2;
    Py = -N.y * Height / 2 + Top + Height / 2;
    return true;
}

bool TQMX_EditorViewMapping::PickingRay(float Px, float Py, TD3DXVECTOR3& Origin, TD3DXVECTOR3& Direction) const {
    const TD3DXMATRIX W = MeshMatrixProduct(MeshMatrixProduct(matWorld, matView), matProj);
    TD3DXMATRIX I;
    if (!D3D_MatrixInverse(W, I)) return false;
    // Reverses the mapping of ToPixel: pixel 600 of 800 gives 0.5 again. Depths 0 and 1 then yield
    // the ray's points on the near and far planes.
    const float nx = (Px - Left) / Width * 2 - 1;
    const float ny = 1 - (Py - Top) / Height * 2;
    TD3DXVECTOR3 Near, Far;
    if (!meshTransformCoord({nx, ny, 0}, I, Near) || !meshTransformCoord({nx, ny, 1}, I, Far)) return false;
    Origin = Near;
    Direction = D3D_Vec3Subtract(Far, Near);
    const float L = D3D_Vec3Length(Direction);
    // Written as a negated comparison so that a NaN length is refused too. Origin has already been
    // set by then, so callers must go by the result.
    if (!(L > 0) || !std::isfinite(L)) return false;
    Direction = D3D_Vec3Scale(Direction, 1 / L);
    return true;
}

TD3DXVECTOR3 TQMX_EditorViewMapping::ToScreen(float Px, float Py) const {
    TD3DXVECTOR3 O, D;
    if (!PickingRay(Px, Py, O, D)) return {};
    if (std::fabs(D.z) < 1e-12f) return O;
    // Solves O.z + t * D.z = 0: from z = -2 with D.z = 0.5, t is 4. Setting P.z to 0 afterwards
    // removes the rounding rest.
    const float t = -O.z / D.z;
    TD3DXVECTOR3 P = D3D_Vec3Add(O, D3D_Vec3Scale(D, t));
    P.z = 0;
    return P;
}

bool TQMX_EditorViewMapping::SphereProbe(const TD3DXVECTOR3& Center, float Radius, const TD3DXVECTOR3& Origin,
                                         const TD3DXVECTOR3& Direction) {
    // Direction has unit length: the nearest point of the ray to the centre.
    const TD3DXVECTOR3 OC = D3D_Vec3Subtract(Center, Origin);
    const float t = D3D_Vec3Dot(OC, Direction);
    // For a centre behind the origin the distance is measured from the origin itself, so a sphere
    // that encloses the origin still counts as hit.
    const TD3DXVECTOR3 Nearest = D3D_Vec3Add(Origin, D3D_Vec3Scale(Direction, t > 0 ? t : 0));
    return D3D_Vec3Length(D3D_Vec3Subtract(Center, Nearest)) <= std::fabs(Radius);
}
