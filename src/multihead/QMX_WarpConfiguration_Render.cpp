// The warp editor's preview drawn by the renderer: each pass takes one of the
// renderer's soft-edge/warp techniques (through TMultiheadServices), sets the
// mesh's viewport, view range and root constants and draws the source
// rectangles, the grid or the control-vector lines over the editor's target.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer/foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <QImage>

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

// The handle bitmaps (program resources) in the order of the mesh's handle
// textures.
constexpr const char* cWarpPreviewHandleNames[cEditorAnfasserTextures] = {
    "BM_ANFASSER_RUND",         "BM_ANFASSER_TOPLEFT",    "BM_ANFASSER_TOPRIGHT",   "BM_ANFASSER_BOTTOMRIGHT",
    "BM_ANFASSER_BOTTOMLEFT",   "BM_ANFASSER_KREUZ1",     "BM_ANFASSER_KREUZ2",     "BM_ANFASSER_ANCOR_TOP",
    "BM_ANFASSER_ANCOR_BOTTOM", "BM_ANFASSER_ANCOR_LEFT", "BM_ANFASSER_ANCOR_RIGHT"};
enum TWarpPreviewHandle {
    wphRund,
    wphTopLeft,
    wphTopRight,
    wphBottomRight,
    wphBottomLeft,
    wphKreuz1,
    wphKreuz2,
    wphAncorTop,
    wphAncorBottom,
    wphAncorLeft,
    wphAncorRight
};

TWarpPreviewHandle warpPreviewCornerHandle(TQMX_WarpPointType Type) {
    switch (Type) {
        case wptTopLeft:
            return wphTopLeft;
        case wptTopRight:
            return wphTopRight;
        case wptBottomRight:
            return wphBottomRight;
        case wptBottomLeft:
            return wphBottomLeft;
        default:
            return wphRund;
    }
}

// Loads a handle bitmap into the mesh's texture once and gives it a GPU slot
// (kept when the load failed, so retries take no further slot). S_FALSE when
// loaded before.
HRESULT loadWarpPreviewHandle(TQMX_D3D_Renderer_Foundation& F, TQMX_MeshDataForCommandManager& Mesh, int Index,
                              const QString& Name) {
    TQMX_Renderer_Texture& T = Mesh.Editor_Anfasser[size_t(Index)];
    int32_t& Slot = Mesh.Editor_Anfasser_Slot[size_t(Index)];
    if (T.SRVData.IsSet) return S_FALSE;
    if (!Mesh.DescriptorHeap_CPU_SRV || !Mesh.DescriptorHeap_GPU_SRV) return E_FAIL;
    const QString Resource = QString::fromLatin1(cWarpPreviewHandleNames[Index]);
    const QImage Bitmap = QImage(QStringLiteral(":/multihead/handles/") + Resource + QStringLiteral(".png"))
                              .convertToFormat(QImage::Format_RGBA8888);
    HRESULT hr = E_FAIL;
    if (Bitmap.isNull()) {
        MultiheadRendererHint(Name + QStringLiteral(": the handle bitmap ") + Resource +
                              QStringLiteral(" cannot be loaded"));
    } else {
        zelgpu::TGpuResourceDesc Desc = zelgpu::TGpuResourceDesc::Tex2D(
            zelgpu::GPU_FORMAT_R8G8B8A8_UNORM, uint64_t(Bitmap.width()), uint32_t(Bitmap.height()));
        hr = F.D3D12_CreateOrUpdate_Texture_WaitFor(
            Name + QLatin1Char('.') + Resource, &T, Desc, zelgpu::TGpuShaderResourceViewDesc{},
            zelgpu::TGpuHeapType::Default, Mesh.DescriptorHeap_CPU_SRV.get(), nullptr,
            zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, F.FD3D12_CommandManager_Copy, Bitmap.constBits(),
            uint64_t(Bitmap.sizeInBytes()), uint64_t(Bitmap.bytesPerLine()));
    }
    if (Slot < 0 && Mesh.DescriptorHeap_GPU_SRV_Index < 32) Slot = Mesh.DescriptorHeap_GPU_SRV_Index++;
    if (Slot >= 0 && T.SRVData.IsSet)
        Mesh.DescriptorHeap_GPU_SRV->CopyDescriptorHandle(uint32_t(Slot), &T.SRVData.SRVDescriptorHandle12, false);
    return hr;
}

// The handle tint as a colour: green under the pointer, light red the
// selected point's edited handle, white otherwise.
void warpPreviewTint(TWarpPreviewVertex& V, bool Hover, bool Selected) {
    const uint32_t ARGB = Hover ? 0xFF00FF00u : Selected ? 0xFFFF8080u : 0xFFFFFFFFu;
    V.a = float((ARGB >> 24) & 0xFF) / 255.0f;
    V.r = float((ARGB >> 16) & 0xFF) / 255.0f;
    V.g = float((ARGB >> 8) & 0xFF) / 255.0f;
    V.b = float(ARGB & 0xFF) / 255.0f;
}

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
    HRESULT Result = E_FAIL;
    bool NotReady = false;
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C = Mesh->ConstantbufferRootSig;
    C.iTexLevel_BaseTexture = C.iTexLevel_Infos = C.iTexLevel_FreezeScreen = -1;
    C.iTexLevel_SE_Left = C.iTexLevel_SE_Right = C.iTexLevel_SE_Top = C.iTexLevel_SE_Bottom = -1;
    C.fFreezeScreenFactor = C.fBlackScreenFactor = 0;
    Mesh->VertexBuffer_Array->Next_Frame();
    TQMX_Renderer_VertexBufferArrayArray& Ring = *Mesh->VertexBuffer_Array;
    const QString Name = GetName();
    for (int i = 0; i < cEditorAnfasserTextures; ++i) Result = loadWarpPreviewHandle(*F, *Mesh, i, Name);
    const auto DrawFromMemory = [&](zelgpu::TGpuPrimitiveTopology Topology, const void* Vertices, uint32_t Count,
                                    uint32_t Stride) {
        if (Count == 0) return;
        DXCheckResult(F->D3D12_DrawInstancedUP(CmdManager, Ring, Topology, Count, Stride, Vertices, CmdManager, nullptr,
                                               zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, false),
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
                Name + QStringLiteral(".Vertexbuffer_SourceRect"), &Mesh->Vertexbuffer_SourceRect,
                int32_t(sizeof Outline), int32_t(sizeof(TWarpPreviewVertex)), Outline,
                zelgpu::GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, nullptr, false, nullptr, false, 0, true);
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

    // Handles: one bitmap per grab point, centred on its projected position,
    // 16 x 16 pixels (control vectors and the texture destination 12 x 12).
    {
        TWarpPreviewPass Pass(R, CmdManager, *Mesh,
                              {false, TGpuPrimitiveTopologyType::Triangle, TQMX_SoftedgeWarpBlend::Additive}, NotReady);
        if (Pass.Begun() && Mesh->DescriptorHeap_GPU_SRV) {
            C.bMode2D = -1;
            C.iTexLevel_BaseTexture = 0;
            setWarpPreviewColor(C, 1, 1, 1, 1);
            Pass.UploadConstants();
            const TD3DXMATRIX W = MeshMatrixProduct(MeshMatrixProduct(Mesh->matWorld, Mesh->matView), Mesh->matProj);
            const zelgpu::TGpuViewport& VP = Mesh->ViewPort;
            TQMX_D3D12_Renderer_CommandList* list = CmdManager->Renderer_CommandList();
            const auto DrawHandle = [&](const TD3DXVECTOR3& P, TWarpPreviewHandle Bitmap, bool Hover, bool Selected,
                                        float Scale) {
                const int32_t Slot = Mesh->Editor_Anfasser_Slot[size_t(Bitmap)];
                if (Slot < 0) return;
                float p[4];
                for (int j = 0; j < 4; ++j) p[j] = P.x * W.m[0][j] + P.y * W.m[1][j] + P.z * W.m[2][j] + W.m[3][j];
                if (p[3] == 0) return;
                const float x = p[0] / p[3] * VP.Width / 2 + VP.TopLeftX + VP.Width / 2;
                const float y = -p[1] / p[3] * VP.Height / 2 + VP.TopLeftY + VP.Height / 2;
                const float h = Scale * 16 / 2;
                TWarpPreviewVertex Quad[4] = {
                    warpPreviewVertex(x - h, y - h, 0, 0), warpPreviewVertex(x + h, y - h, 1, 0),
                    warpPreviewVertex(x - h, y + h, 0, 1), warpPreviewVertex(x + h, y + h, 1, 1)};
                for (TWarpPreviewVertex& V : Quad) warpPreviewTint(V, Hover, Selected);
                list->CommandList->SetGraphicsRootDescriptorTable(
                    1, Mesh->DescriptorHeap_GPU_SRV->DescriptorHandleGPU(Slot));
                DrawFromMemory(TGpuPrimitiveTopology::TriangleStrip, Quad, 4, uint32_t(sizeof(TWarpPreviewVertex)));
            };
            TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
            const auto Edited = [this](const void* Point, TQMX_WarpPointSelectionType Type) {
                return Point == FSelected_WarpPoint && FEdited_WarpPointType == Type;
            };
            if (!Editor_InTexMode) {
                TQMX_WarpBezierPoint* P = &S.TopLine;
                do {
                    DrawHandle(P->DestPosition, warpPreviewCornerHandle(P->PointType), P->MouseOver[wptPosition],
                               Edited(P, wptPosition), 1);
                    DrawHandle(P->MouseControlVectorPrev, wphRund, P->MouseOver[wptCVPrev], Edited(P, wptCVPrev),
                               0.75f);
                    DrawHandle(P->MouseControlVectorNext, wphRund, P->MouseOver[wptCVNext], Edited(P, wptCVNext),
                               0.75f);
                    P = P->NextPoint;
                } while (P && P != &S.TopLine);
                for (TQMX_WarpBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                    DrawHandle(A->MouseControlVectorSource, wphKreuz2, A->MouseOver[wptPosition],
                               Edited(A, wptPosition), 1);
                    DrawHandle(A->MouseControlVectorDest, wphKreuz1, A->MouseOver[wptDestPosition],
                               Edited(A, wptDestPosition), 1);
                    if (A != FSelected_WarpPoint) continue;
                    DrawHandle(A->MouseControlVectorLeftAncor, wphAncorLeft, A->MouseOver[wptLeftAncor],
                               Edited(A, wptLeftAncor), 1);
                    DrawHandle(A->MouseControlVectorRightAncor, wphAncorRight, A->MouseOver[wptRightAncor],
                               Edited(A, wptRightAncor), 1);
                    DrawHandle(A->MouseControlVectorTopAncor, wphAncorTop, A->MouseOver[wptTopAncor],
                               Edited(A, wptTopAncor), 1);
                    DrawHandle(A->MouseControlVectorBottomAncor, wphAncorBottom, A->MouseOver[wptBottomAncor],
                               Edited(A, wptBottomAncor), 1);
                }
            } else {
                const TQMX_WarpBezierTexPoint* SelectedTex = GetSelected_WarpTexPoint();
                TQMX_WarpBezierTexPoint* T = &S.TexTopLeft;
                do {
                    static const std::array<bool, 8> NoHover{};
                    const std::array<bool, 8>& Over = T->AssignedWarpPoint ? T->AssignedWarpPoint->MouseOver : NoHover;
                    const bool IsSelected = T == SelectedTex;
                    const TWarpPreviewHandle Corner = warpPreviewCornerHandle(
                        T->AssignedWarpPoint ? T->AssignedWarpPoint->PointType : wptPointInLine);
                    DrawHandle(T->PaintVectorSource, Corner, Over[wptPosition],
                               IsSelected && FEdited_WarpPointType == wptPosition, 1);
                    DrawHandle(T->MouseControlVectorDest, Corner, Over[wptDestPosition],
                               IsSelected && FEdited_WarpPointType == wptDestPosition, 0.75f);
                    DrawHandle(T->MouseControlVectorPrev, wphRund, Over[wptCVPrev],
                               IsSelected && FEdited_WarpPointType == wptCVPrev, 0.75f);
                    DrawHandle(T->MouseControlVectorNext, wphRund, Over[wptCVNext],
                               IsSelected && FEdited_WarpPointType == wptCVNext, 0.75f);
                    T = T->NextPoint;
                } while (T && T != &S.TexTopLeft);
            }
            C.bMode2D = 0;
            C.iTexLevel_BaseTexture = -1;
            // The handles report no result of their own.
            Result = E_FAIL;
        }
    }

    // A pass skipped for a technique not ready yet left the preview
    // incomplete: the editor paints again, whatever the other steps answered
    // (the handles always answer a failure, which would otherwise hide it).
    if (NotReady) Result = S_FALSE;
    return Result;
}
