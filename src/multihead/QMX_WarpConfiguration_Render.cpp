// The warp editor's preview drawn by the renderer: each pass takes one of the
// renderer's soft-edge/warp techniques (through TMultiheadServices), sets the
// mesh's viewport, view range and root constants and draws the source
// rectangles, the grid or the control-vector lines over the editor's target.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer/foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <vector>

namespace {

using TWarpPreviewVertex = TQMX_SoftedgeWarp_SimpleVertex;

TWarpPreviewVertex warpPreviewVertex(float X, float Y, float U, float V) {
    TWarpPreviewVertex v;
    v.x = X;
    v.y = Y;
    v.r = v.g = v.b = v.a = 1;
    v.u = U;
    v.v = V;
    return v;
}

TWarpPreviewVertex warpPreviewVertex(const TD3DXVECTOR3& P) {
    TWarpPreviewVertex v = warpPreviewVertex(P.x, P.y, 0, 0);
    v.z = P.z;
    return v;
}

void setWarpPreviewColor(TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C, float R, float G, float B, float A) {
    C.cColor[0] = R;
    C.cColor[1] = G;
    C.cColor[2] = B;
    C.cColor[3] = A;
}

// One pass of the preview: the technique is taken when the pass is made and
// given back when it ends. A technique not ready marks the call.
class TWarpPreviewPass {
public:
    TWarpPreviewPass(void* Renderer, TQMX_D3D12_Renderer_CommandManager* CmdManager,
                     TQMX_MeshDataForCommandManager& Mesh, const TQMX_SoftedgeWarpPass& Pass, bool& NotReady)
        : FRenderer(Renderer), FCmdManager(CmdManager), FMesh(Mesh), FPass(Pass) {
        FState = MultiheadServices().BeginSoftedgeWarpPass(Renderer, CmdManager, Pass);
        if (FState == swpNotReady) NotReady = true;
        if (FState != swpBegun) return;
        TQMX_D3D12_Renderer_CommandList* list = CmdManager->Renderer_CommandList();
        list->SetViewport12(Mesh.ViewPort);
        if (Mesh.DescriptorHeap_GPU_SRV) {
            zelgpu::TGpuDescriptorHeap* heap = Mesh.DescriptorHeap_GPU_SRV->Heap().get();
            list->CommandList->SetDescriptorHeaps(1, &heap);
            list->CommandList->SetGraphicsRootDescriptorTable(1, Mesh.DescriptorHeap_GPU_SRV->DescriptorHandleGPU(0));
        }
    }
    ~TWarpPreviewPass() {
        if (FState == swpBegun && MultiheadServices().EndSoftedgeWarpPass)
            MultiheadServices().EndSoftedgeWarpPass(FRenderer, FPass);
    }
    TWarpPreviewPass(const TWarpPreviewPass&) = delete;
    TWarpPreviewPass& operator=(const TWarpPreviewPass&) = delete;

    bool Begun() const { return FState == swpBegun; }
    void UploadConstants() {
        FMesh.ConstantbufferRootSig.sViewport = FMesh.ViewPort;
        SetSoftedgeWarpRootConstants(*FCmdManager->CommandList(), FMesh.ConstantbufferRootSig);
    }

private:
    void* FRenderer;
    TQMX_D3D12_Renderer_CommandManager* FCmdManager;
    TQMX_MeshDataForCommandManager& FMesh;
    TQMX_SoftedgeWarpPass FPass;
    int FState = swpNotReady;
};

}  // namespace

HRESULT TQMX_WarpConfiguration::Render(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                       bool FullStateRender) {
    if (!CmdManager || !FullStateRender || !CmdManager->CommandList()) return E_FAIL;
    const TMultiheadServices& Services = MultiheadServices();
    if (!Services.BeginSoftedgeWarpPass || !Services.EndSoftedgeWarpPass) return E_FAIL;
    void* R = Renderer();
    TQMX_D3D_Renderer_Foundation* F = MultiheadRendererObjects(R).Foundation;
    if (!F) return E_FAIL;
    TQMX_MeshDataForCommandManager* Mesh = Prepare_Rendering(CmdManager, HeadID < 0 ? 0 : HeadID, true);
    if (!Mesh || !Mesh->VertexBuffer_Array) return E_FAIL;
    // The mesh was had: what follows records its own results.
    HRESULT Result = S_OK;
    bool NotReady = false;
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C = Mesh->ConstantbufferRootSig;
    C.iTexLevel_BaseTexture = C.iTexLevel_Infos = C.iTexLevel_FreezeScreen = -1;
    C.iTexLevel_SE_Left = C.iTexLevel_SE_Right = C.iTexLevel_SE_Top = C.iTexLevel_SE_Bottom = -1;
    C.fFreezeScreenFactor = C.fBlackScreenFactor = 0;
    Mesh->VertexBuffer_Array->Next_Frame();
    TQMX_Renderer_VertexBufferArrayArray& Ring = *Mesh->VertexBuffer_Array;
    const QString Name = GetName();
    const auto DrawFromMemory = [&](zelgpu::TGpuPrimitiveTopology Topology, const void* Vertices, uint32_t Count,
                                    uint32_t Stride) {
        if (Count == 0) return;
        DXCheckResult(F->D3D12_DrawInstancedUP(CmdManager, Ring, Topology, Count, Stride, Vertices, CmdManager,
                                               nullptr, zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, false),
                      false, false, QString());
    };
    using zelgpu::TGpuPrimitiveTopology;
    using zelgpu::TGpuPrimitiveTopologyType;

    // The unit square of screen space as a closed line strip, its buffer made
    // once per mesh; the edge of a soft-edge warp's head side in blue.
    const auto DrawSourceRect = [&](TWarpPreviewPass& Pass) -> HRESULT {
        HRESULT hr = E_FAIL;
        if (Mesh->Vertexbuffer_SourceRect.IsNil()) {
            const TWarpPreviewVertex Outline[5] = {
                warpPreviewVertex(-0.5f, 0.5f, 0, 0), warpPreviewVertex(-0.5f, -0.5f, 0, 1),
                warpPreviewVertex(0.5f, -0.5f, 1, 1), warpPreviewVertex(0.5f, 0.5f, 1, 0),
                warpPreviewVertex(-0.5f, 0.5f, 0, 0)};
            hr = F->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                Name + QStringLiteral(".Vertexbuffer_SourceRect"), &Mesh->Vertexbuffer_SourceRect, int32_t(sizeof Outline),
                int32_t(sizeof(TWarpPreviewVertex)), Outline, zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                nullptr, false, nullptr, false, 0, true);
        }
        if (Mesh->Vertexbuffer_SourceRect.IsNil()) return hr;
        zelgpu::TGpuGraphicsCommandList* list = CmdManager->CommandList();
        list->IASetPrimitiveTopology(TGpuPrimitiveTopology::LineStrip);
        list->IASetVertexBuffers(0, 1, &Mesh->Vertexbuffer_SourceRect.VertexBufferView12);
        list->IASetIndexBuffer(nullptr);
        list->DrawInstanced(5, 1, 0, 0);
        if (Editor_Mode != weemZuzezuvoWarp) {
            const float Keep[4] = {C.cColor[0], C.cColor[1], C.cColor[2], C.cColor[3]};
            setWarpPreviewColor(C, 0.1f, 0.1f, 1, 1);
            Pass.UploadConstants();
            const uint32_t Start = Editor_Mode == weemSoftedgeWarp_Left    ? 0
                                   : Editor_Mode == weemSoftedgeWarp_Right ? 2
                                   : Editor_Mode == weemSoftedgeWarp_Top   ? 3
                                                                           : 1;
            list->DrawInstanced(2, 1, Start, 0);
            setWarpPreviewColor(C, Keep[0], Keep[1], Keep[2], Keep[3]);
        }
        return hr;
    };

    // Source rectangles: through the full preview view, then through the
    // editor view alone.
    {
        TWarpPreviewPass Pass(R, CmdManager, *Mesh,
                              {false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Over}, NotReady);
        if (Pass.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            setWarpPreviewColor(C, 1, 1, 1, 1);
            Pass.UploadConstants();
            DrawSourceRect(Pass);
            const TD3DXMATRIX Kept = C.mWorldViewProj;
            C.mWorldViewProj =
                MeshMatrixProduct(MeshMatrixProduct(D3D_MatrixIdentity(), Mesh->matView), Mesh->matProjEditorOnly);
            setWarpPreviewColor(C, 0.5f, 0.5f, 0.5f, 1);
            Pass.UploadConstants();
            Result = DrawSourceRect(Pass);
            C.mWorldViewProj = Kept;
        }
    }

    // The grid: every edge of the mesh's triangles, in the grid brightness.
    if (Editor_GridMaterial.r > 0) {
        TWarpPreviewPass Pass(R, CmdManager, *Mesh,
                              {true, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive}, NotReady);
        const int GX = FGridResolutionX, GY = FGridResolutionY;
        const auto& V = Mesh->VertexBufferFromMeshTriangleList_Warp;
        if (Pass.Begun() && V.size() >= size_t(GX + 1) * size_t(GY + 1)) {
            const TD3DCOLORVALUE& G = Editor_GridMaterial;
            setWarpPreviewColor(C, G.r, G.g, G.b, G.a);
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            Pass.UploadConstants();
            std::vector<TQMX_D3D_Warp_Vertex> Lines;
            Lines.reserve(size_t(GX + 1) * size_t(GY + 1) * 6);
            const auto At = [&](int Row, int Col) { return V[size_t(Row * (GX + 1) + Col)]; };
            for (int i = 0; i <= GY; ++i)
                for (int j = 0; j <= GX; ++j) {
                    if (j < GX) Lines.insert(Lines.end(), {At(i, j), At(i, j + 1)});
                    if (i < GY) Lines.insert(Lines.end(), {At(i, j), At(i + 1, j)});
                    if (i < GY && j < GX) Lines.insert(Lines.end(), {At(i, j + 1), At(i + 1, j)});
                }
            DrawFromMemory(TGpuPrimitiveTopology::LineList, Lines.data(), uint32_t(Lines.size()),
                           uint32_t(sizeof(TQMX_D3D_Warp_Vertex)));
        }
    }

    // Control-vector lines: the border points' tangents and the inner points'
    // pushes (the selected one's anchors too); in texture mode the texture
    // corners' tangents and their offsets.
    {
        TWarpPreviewPass Pass(R, CmdManager, *Mesh,
                              {false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive}, NotReady);
        if (Pass.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            std::vector<TWarpPreviewVertex> Lines;
            const auto Line = [&Lines](const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
                Lines.push_back(warpPreviewVertex(A));
                Lines.push_back(warpPreviewVertex(B));
            };
            TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
            if (!Editor_InTexMode) {
                setWarpPreviewColor(C, 0.5f, 0.5f, 1, 1);
                TQMX_WarpBezierPoint* P = &S.TopLine;
                do {
                    Line(P->MouseControlVectorPrev, P->DestPosition);
                    Line(P->DestPosition, P->MouseControlVectorNext);
                    P = P->NextPoint;
                } while (P && P != &S.TopLine);
                for (TQMX_WarpBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                    Line(A->MouseControlVectorSource, A->MouseControlVectorDest);
                    if (A == FSelected_WarpPoint)
                        for (const TD3DXVECTOR3* Anchor :
                             {&A->MouseControlVectorTopAncor, &A->MouseControlVectorLeftAncor,
                              &A->MouseControlVectorBottomAncor, &A->MouseControlVectorRightAncor})
                            Line(A->MouseControlVectorSource, *Anchor);
                }
            } else {
                setWarpPreviewColor(C, 0.5f, 1, 0.5f, 1);
                TQMX_WarpBezierTexPoint* T = &S.TexTopLeft;
                do {
                    Line(T->MouseControlVectorPrev, T->PaintVectorSource);
                    Line(T->PaintVectorSource, T->MouseControlVectorNext);
                    Line(T->MouseControlVectorDest, T->PaintVectorSource);
                    T = T->NextPoint;
                } while (T && T != &S.TexTopLeft);
            }
            Pass.UploadConstants();
            DrawFromMemory(TGpuPrimitiveTopology::LineList, Lines.data(), uint32_t(Lines.size()),
                           uint32_t(sizeof(TWarpPreviewVertex)));
        }
    }

    if (NotReady && !Failed(Result)) Result = S_FALSE;
    return Result;
}
