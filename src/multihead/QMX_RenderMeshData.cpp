#include "multihead/QMX_RenderMeshData.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "renderer/foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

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

QString MeshContextKey(const TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID, bool FullStateRender) {
    return QString::number(quintptr(CmdManager)) + QLatin1Char('@') + QString::number(HeadID) +
           (FullStateRender ? QStringLiteral("-1") : QStringLiteral("0"));
}

TMultiheadRendererObjects MultiheadRendererObjects(void* Renderer) {
    TMultiheadRendererObjects Objects;
    if (Renderer && MultiheadServices().RendererMeshObjects) MultiheadServices().RendererMeshObjects(Renderer, Objects);
    return Objects;
}

bool MultiheadEnterRendering(void* Renderer) {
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

TD3DXMATRIX MeshMatrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B) { return D3D_MatrixMultiply(B, A); }

namespace {
float MeshRadians(float Degrees) { return Degrees * std::numbers::pi_v<float> / 180.0f; }
}  // namespace

// The foundation's rotations turn the other way round: the D3DX rotation of
// an angle is the foundation's of its negative.
TD3DXMATRIX MeshRotationX(float Degrees) { return D3D_MatrixRotationX(-MeshRadians(Degrees)); }
TD3DXMATRIX MeshRotationY(float Degrees) { return D3D_MatrixRotationY(-MeshRadians(Degrees)); }
TD3DXMATRIX MeshRotationZ(float Degrees) { return D3D_MatrixRotationZ(-MeshRadians(Degrees)); }

TD3DXMATRIX MeshViewMatrix() { return D3D_MatrixLookAtLH({0, 0, -2.00568f}, {0, 0, 0}, {0, 1, 0}, 0); }

TD3DXMATRIX MeshProjection(float ScaleX, float ScaleY, float OffsetX, float OffsetY) {
    return D3D_MatrixPerspectiveFovLH_Offset(0.1f, 100.0f, 0.4886922f, 1.0f, ScaleX, ScaleY, OffsetX, OffsetY);
}
