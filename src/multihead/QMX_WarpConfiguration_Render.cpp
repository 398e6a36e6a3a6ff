// The warp editor's preview drawn by the renderer: each pass takes one of the
// renderer's soft-edge/warp techniques (through TMultiheadServices), sets the
// mesh's viewport, view range and root constants and draws over the editor's
// target: the source rectangles, the head's picture through the warp grid
// (when asked for), the inner points' areas bent by the warp,
// the grid, the texture rectangle, the control-vector lines and the handles.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_EditorPreviewRender.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <vector>

namespace {

// Used for border points and texture corners alike. Whatever is not one of the four corner types,
// such as an in-line point, gets the round handle.
TQMX_EditorPreviewHandle warpPreviewCornerHandle(TQMX_WarpPointType Type) {
    switch (Type) {
        case wptTopLeft:
            return ephTopLeft;
        case wptTopRight:
            return ephTopRight;
        case wptBottomRight:
            return ephBottomRight;
        case wptBottomLeft:
            return ephBottomLeft;
        default:
            return ephRund;
    }
}

// The handle tint: green under the pointer, light red the selected point's
// edited handle, white otherwise.
uint32_t warpPreviewTint(bool Hover, bool Selected) {
    // Hover is tested first, so a selected handle under the pointer shows green and not red.
    return Hover ? 0xFF00FF00u : Selected ? 0xFFFF8080u : 0xFFFFFFFFu;
}

// Segments per line of the inner points' areas bent by the warp.
constexpr int cWarpOverlaySteps = 16;

}  // namespace

// Works purely in source factors from 0 to 1 and hands each straight line to the callback; bending
// it through the warp is the caller's part. The outline gives 4 lines and each inner point 12
// more.
void TQMX_WarpConfiguration::InnerPointAreaLines(
    const std::function<void(const TD3DXVECTOR3& FactorFrom, const TD3DXVECTOR3& FactorTo, uint32_t ARGB)>& Line)
    const {
    // The whole source in white, then each inner point's area (the selected
    // one grey, the others dim red) with the eight lines from its source
    // position to the area's corners and edges.
    Line({0, 0, 0}, {1, 0, 0}, 0xFFFFFFFFu);
    Line({1, 0, 0}, {1, 1, 0}, 0xFFFFFFFFu);
    Line({1, 1, 0}, {0, 1, 0}, 0xFFFFFFFFu);
    Line({0, 1, 0}, {0, 0, 0}, 0xFFFFFFFFu);
    for (const TQMX_WarpBezierPoint* A = FWarpBezierScreen->AdditionalPoints; A; A = A->NextPoint) {
        const uint32_t ARGB = A == FSelectedPoint ? 0xFF808080u : 0x80804040u;
        // The anchors are absolute positions in factor space, not distances from the point. With
        // LeftAncor 0.2 and RightAncor 0.6 the area spans x from 0.2 to 0.6, wherever the point
        // itself lies.
        const float L = A->LeftAncor, R = A->RightAncor, T = A->TopAncor, B = A->BottomAncor;
        const TD3DXVECTOR3 S{A->SourcePosition.x, A->SourcePosition.y, 0};
        const TD3DXVECTOR3 Corners[4] = {{L, T, 0}, {R, T, 0}, {R, B, 0}, {L, B, 0}};
        // The modulo closes the rectangle: for i = 3 the line runs from corner 3 back to corner 0.
        for (int i = 0; i < 4; ++i) Line(Corners[i], Corners[(i + 1) % 4], ARGB);
        // Four lines go to the corners. The other four keep the point's own x or y and so meet the
        // edges at right angles.
        for (const TD3DXVECTOR3& To : {Corners[0], Corners[1], Corners[2], Corners[3], TD3DXVECTOR3{S.x, T, 0},
                                       TD3DXVECTOR3{S.x, B, 0}, TD3DXVECTOR3{L, S.y, 0}, TD3DXVECTOR3{R, S.y, 0}})
            Line(S, To, ARGB);
    }
}

// Draws the passes back to front, so their order decides what lies on top. All of them share one
// constant buffer C, whose values stay until overwritten: each pass must set what it depends on
// and call UploadConstants before it draws. Each pass object lives in its own block, so it is
// destroyed before the next one is created. D.NotReady collects across all passes whether one had
// to be skipped.
HRESULT TQMX_WarpConfiguration::Render(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                       bool FullStateRender) {
    // The preview replaces pipeline state, constants and vertex buffers, so it runs just as a full
    // state render and with an open command list.
    if (!CmdManager || !FullStateRender || !CmdManager->CommandList()) return E_FAIL;
    const TMultiheadServices& Services = MultiheadServices();
    // Both services are needed, since a pass that was begun must also be ended.
    if (!Services.BeginSoftedgeWarpPass || !Services.EndSoftedgeWarpPass) return E_FAIL;
    void* R = Renderer();
    TQMX_D3D_Renderer_Foundation* F = MultiheadRendererObjects(R).Foundation;
    if (!F) return E_FAIL;
    if (HeadID < 0) HeadID = 0;
    // Has to come before the drawing helper is built, which takes the mesh returned here. The
    // vertex buffer array is checked too, as a mesh without it gives the passes nothing to draw
    // with.
    TQMX_MeshDataForCommandManager* Mesh = Prepare_Rendering(CmdManager, HeadID, true);
    if (!Mesh || !Mesh->VertexBuffer_Array) return E_FAIL;
    TQMX_EditorPreviewDrawing D(R, *F, CmdManager, *Mesh, GetName());
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C = D.Constants();
    D.BeginFrame();
    // This result survives only if neither the source rectangle pass nor the handle pass begins
    // and no pass reports that it is not ready; otherwise it is overwritten further down.
    HRESULT Result = D.LoadHandles();
    using zelgpu::TGpuPrimitiveTopology;
    using zelgpu::TGpuPrimitiveTopologyType;
    const auto Pass = [&](bool WarpVertex, TGpuPrimitiveTopologyType Topology, TQMX_SoftedgeWarpBlend Blend) {
        return TQMX_SoftedgeWarpPass{WarpVertex, Topology, Blend};
    };

    // Source rectangles: through the full preview view, then through the
    // editor view alone; the edge of a soft-edge warp's head side in blue.
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Over),
                                 D.NotReady);
        if (P.Begun()) {
            // Draws the outline in the current colour and then, except in the plain warp mode, one
            // side again in blue. The value returned is that of the outline. The colour is put
            // back in C without an upload, so it reaches the GPU with the next UploadConstants.
            const auto SourceRect = [&] {
                const HRESULT hr = D.DrawSourceRect();
                if (Editor_Mode == weemZuzezuvoWarp) return hr;
                const float Keep[4] = {C.cColor[0], C.cColor[1], C.cColor[2], C.cColor[3]};
                EditorPreviewSetColor(C, 0.1f, 0.1f, 1, 1);
                P.UploadConstants();
                // Offset of the side within the source rectangle: left 0, right 2, top 3. The
                // remaining soft-edge mode takes 1, the plain warp having returned above.
                const uint32_t Start = Editor_Mode == weemSoftedgeWarp_Left    ? 0
                                       : Editor_Mode == weemSoftedgeWarp_Right ? 2
                                       : Editor_Mode == weemSoftedgeWarp_Top   ? 3
                                                                               : 1;
                D.DrawSourceRectPart(Start, 2);
                EditorPreviewSetColor(C, Keep[0], Keep[1], Keep[2], Keep[3]);
                return hr;
            };
            // Level -1 means that no texture is sampled and the plain colour is used. The picture
            // and handle passes set it to 0 instead.
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            EditorPreviewSetColor(C, 1, 1, 1, 1);
            P.UploadConstants();
            // The result of this first rectangle is dropped; the second one below supplies Result.
            SourceRect();
            // The second rectangle needs a different matrix, while later passes rely on the full
            // preview matrix in C. Without the restore below, they would all be drawn through the
            // editor view alone. Only C is restored here; the next pass uploads it.
            const TD3DXMATRIX Kept = C.mWorldViewProj;
            C.mWorldViewProj =
                MeshMatrixProduct(MeshMatrixProduct(D3D_MatrixIdentity(), Mesh->matView), Mesh->matProjEditorOnly);
            EditorPreviewSetColor(C, 0.5f, 0.5f, 0.5f, 1);
            P.UploadConstants();
            Result = SourceRect();
            C.mWorldViewProj = Kept;
        }
    }

    // The head's current picture through the warp grid, at the content
    // brightness, once the editor asked for it.
    TQMX_Renderer_Texture *Picture = nullptr, *Infos = nullptr;
    // The order of these tests matters: EditorHeadPicture fills Picture and Infos, so both may be
    // looked at only after it has answered true. Brightness is judged by the red channel alone, so
    // a material with r at 0 skips the picture whatever its other channels hold.
    if (Editor_ScreenMaterial.r > 0 && Editor_ContentUpdateRequested && Services.EditorHeadPicture &&
        Services.EditorHeadPicture(R, HeadID, Picture, Infos) && Picture && Picture->SRVData.IsSet &&
        Picture->Texture12 && Mesh->DescriptorHeap_GPU_SRV && !Mesh->VertexBufferFromMesh.IsNil() &&
        !Mesh->IndexBufferFromMesh.IsNil()) {
        TQMX_D3D12_Renderer_CommandList* list = CmdManager->Renderer_CommandList();
        const zelgpu::TGpuResourceStates Read = zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        F->D3D12_ResourceBarrier(list, Picture->Texture12.get(), Read, Read);
        // Descriptor slots and texture levels belong together: the picture goes into slot 0 and is
        // read through iTexLevel_BaseTexture 0, the infos go into slot 1 and are read through
        // iTexLevel_Infos 1. Changing one side means changing the other.
        Mesh->DescriptorHeap_GPU_SRV->CopyDescriptorHandle(0, &Picture->SRVData.SRVDescriptorHandle12, false);
        // Infos are optional. Starting from -1 makes sure that a head without them does not use a
        // level left over in C.
        C.iTexLevel_Infos = -1;
        if (Infos && Infos->SRVData.IsSet && Infos->Texture12) {
            F->D3D12_ResourceBarrier(list, Infos->Texture12.get(), Read, Read);
            Mesh->DescriptorHeap_GPU_SRV->CopyDescriptorHandle(1, &Infos->SRVData.SRVDescriptorHandle12, false);
            C.iTexLevel_Infos = 1;
        }
        {
            // Drawn with blending off, so the picture replaces what lies beneath it. The line
            // passes that follow add their colour on top, which is why the picture has to come
            // before them.
            TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                     Pass(true, TGpuPrimitiveTopologyType::Triangle, TQMX_SoftedgeWarpBlend::Off),
                                     D.NotReady);
            if (P.Begun()) {
                const TD3DCOLORVALUE& M = Editor_ScreenMaterial;
                EditorPreviewSetColor(C, M.r, M.g, M.b, M.a);
                C.bMode2D = 0;
                C.iTexLevel_BaseTexture = 0;
                P.UploadConstants();
                zelgpu::TGpuGraphicsCommandList* commands = CmdManager->CommandList();
                commands->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
                commands->IASetVertexBuffers(0, 1, &Mesh->VertexBufferFromMesh.VertexBufferView12);
                // Vertex and index buffer both come from the warped mesh, and the index count in
                // the draw call belongs to this same buffer pair.
                commands->IASetIndexBuffer(&Mesh->IndexBufferFromMesh.IndexBufferView12);
                commands->DrawIndexedInstanced(Mesh->MeshFromBezierScreenNumIndexex, 1, 0, 0, 0);
            }
        }
        // No later pass sets iTexLevel_Infos, so this is the one place that switches the infos off
        // again before the lines and handles are drawn.
        C.iTexLevel_Infos = -1;
        C.iTexLevel_BaseTexture = -1;
    }

    // Needed by the handle pass, which draws in 2D mode and must work out itself where each grab
    // point lands on the target.
    const TD3DXMATRIX W = MeshMatrixProduct(MeshMatrixProduct(Mesh->matWorld, Mesh->matView), Mesh->matProj);

    // The source's outline and the inner points' areas, drawn in factor
    // space and bent through the warp (as the warp would show a picture of
    // them).
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        if (P.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            EditorPreviewSetColor(C, 1, 1, 1, 1);
            P.UploadConstants();
            std::vector<TQMX_EditorPreviewVertex> Lines;
            // A straight line in factor space may become a curve after the warp, so each one is
            // cut into 16 pieces and every cut is warped separately. As a line list that is 32
            // vertices per line: the outline takes 128 and each inner point 12 x 32 = 384 more.
            InnerPointAreaLines([&](const TD3DXVECTOR3& From, const TD3DXVECTOR3& To, uint32_t ARGB) {
                TD3DXVECTOR3 Prev;
                CalcVertexFor(From.x, From.y, Prev, nullptr);
                for (int i = 1; i <= cWarpOverlaySteps; ++i) {
                    // For i = 16 this is exactly 1, so the last piece ends precisely on the warped
                    // end point and neighbouring lines meet.
                    const float t = float(i) / cWarpOverlaySteps;
                    TD3DXVECTOR3 Next;
                    CalcVertexFor(From.x + (To.x - From.x) * t, From.y + (To.y - From.y) * t, Next, nullptr);
                    for (const TD3DXVECTOR3& Q : {Prev, Next}) {
                        Lines.push_back(EditorPreviewVertex(Q));
                        EditorPreviewVertexColor(Lines.back(), ARGB);
                    }
                    // Each piece starts where the previous one ended, which leaves no gaps and
                    // saves computing every cut twice.
                    Prev = Next;
                }
            });
            D.DrawLines(Lines);
        }
    }

    // The grid: every edge of the mesh's triangles, in the grid brightness.
    if (Editor_GridMaterial.r > 0) {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(true, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        const int GX = FGridResolutionX, GY = FGridResolutionY;
        const auto& V = Mesh->VertexBufferFromMeshTriangleList_Warp;
        // The size test protects the index arithmetic below. For a 16 x 9 grid there must be 17 x
        // 10 = 170 vertices; while the mesh has fewer, the grid is left out.
        if (P.Begun() && V.size() >= size_t(GX + 1) * size_t(GY + 1)) {
            const TD3DCOLORVALUE& G = Editor_GridMaterial;
            EditorPreviewSetColor(C, G.r, G.g, G.b, G.a);
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            P.UploadConstants();
            std::vector<TQMX_D3D_Warp_Vertex> Lines;
            // Upper bound of three lines, or six vertices, per grid point. A 2 x 1 grid reserves
            // 36 and uses 18: four horizontal, three vertical and two diagonal lines.
            Lines.reserve(size_t(GX + 1) * size_t(GY + 1) * 6);
            // Vertices lie row by row with GX + 1 to a row, so on a grid 16 wide, row 2 column 3
            // is index 2 x 17 + 3 = 37.
            const auto At = [&](int Row, int Col) { return V[size_t(Row * (GX + 1) + Col)]; };
            for (int i = 0; i <= GY; ++i)
                for (int j = 0; j <= GX; ++j) {
                    // Each point adds the edge to its right, the one below and the diagonal of its
                    // cell. The conditions drop those that would leave the grid in the last row
                    // and column, and no edge is added twice.
                    if (j < GX) Lines.insert(Lines.end(), {At(i, j), At(i, j + 1)});
                    if (i < GY) Lines.insert(Lines.end(), {At(i, j), At(i + 1, j)});
                    if (i < GY && j < GX) Lines.insert(Lines.end(), {At(i, j + 1), At(i + 1, j)});
                }
            D.DrawFromMemory(TGpuPrimitiveTopology::LineList, Lines.data(), uint32_t(Lines.size()),
                             uint32_t(sizeof(TQMX_D3D_Warp_Vertex)));
        }
    }

    TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    // The texture rectangle in orange once a texture corner left its reset.
    if (!S.TexCornersAtReset()) {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        if (P.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            EditorPreviewSetColor(C, 1, 0.5f, 0, 1);
            P.UploadConstants();
            // A line strip does not close itself, so the first corner is repeated as the fifth
            // point.
            const TQMX_EditorPreviewVertex Strip[5] = {EditorPreviewVertex(S.TexTopLeft.MouseControlVectorDest),
                                                       EditorPreviewVertex(S.TexTopRight.MouseControlVectorDest),
                                                       EditorPreviewVertex(S.TexBottomRight.MouseControlVectorDest),
                                                       EditorPreviewVertex(S.TexBottomLeft.MouseControlVectorDest),
                                                       EditorPreviewVertex(S.TexTopLeft.MouseControlVectorDest)};
            D.DrawFromMemory(TGpuPrimitiveTopology::LineStrip, Strip, 5, uint32_t(sizeof(TQMX_EditorPreviewVertex)));
        }
    }

    // Control-vector lines: the border points' tangents and the inner points'
    // pushes (the selected one's anchors too); in texture mode the texture
    // corners' tangents and their offsets.
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(false, TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        if (P.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            std::vector<TQMX_EditorPreviewVertex> Lines;
            const auto Line = [&Lines](const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
                Lines.push_back(EditorPreviewVertex(A));
                Lines.push_back(EditorPreviewVertex(B));
            };
            // The mode decides which control vectors appear, and the handle pass makes the same
            // choice. The two must agree, or lines would lead to handles that are not there.
            if (!Editor_InTexMode) {
                EditorPreviewSetColor(C, 0.5f, 0.5f, 1, 1);
                TQMX_WarpBezierPoint* B = &S.TopLine;
                // The border points form a ring, so the walk ends on returning to TopLine. The
                // test has to come after the body because the start is also the stop mark; the
                // null check ends a ring that is not closed.
                do {
                    Line(B->MouseControlVectorPrev, B->DestPosition);
                    Line(B->DestPosition, B->MouseControlVectorNext);
                    B = B->NextPoint;
                } while (B && B != &S.TopLine);
                // Unlike the border, the inner points are a plain list that ends with a null
                // pointer.
                for (TQMX_WarpBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                    Line(A->MouseControlVectorSource, A->MouseControlVectorDest);
                    // Anchor lines are limited to the selected point, just as the anchor handles
                    // are further down.
                    if (A == FSelectedPoint)
                        for (const TD3DXVECTOR3* Anchor :
                             {&A->MouseControlVectorTopAncor, &A->MouseControlVectorLeftAncor,
                              &A->MouseControlVectorBottomAncor, &A->MouseControlVectorRightAncor})
                            Line(A->MouseControlVectorSource, *Anchor);
                }
            } else {
                EditorPreviewSetColor(C, 0.5f, 1, 0.5f, 1);
                TQMX_WarpBezierTexPoint* T = &S.TexTopLeft;
                do {
                    Line(T->MouseControlVectorPrev, T->PaintVectorSource);
                    Line(T->PaintVectorSource, T->MouseControlVectorNext);
                    // Shows how far the texture corner has been moved: the line joins its
                    // destination to the place where its handle is painted.
                    Line(T->MouseControlVectorDest, T->PaintVectorSource);
                    T = T->NextPoint;
                } while (T && T != &S.TexTopLeft);
            }
            // Comes after both branches because each has put its own colour into C, and the draw
            // that follows has to see it.
            P.UploadConstants();
            D.DrawLines(Lines);
        }
    }

    // Handles: one bitmap per grab point, centred on its projected position,
    // 16 x 16 pixels (control vectors and the texture destination 12 x 12).
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(false, TGpuPrimitiveTopologyType::Triangle, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        if (P.Begun() && Mesh->DescriptorHeap_GPU_SRV) {
            // Handles are placed in 2D, and this is the only pass to do so. The mode and the
            // texture level are set back once the handles are drawn.
            C.bMode2D = -1;
            C.iTexLevel_BaseTexture = 0;
            EditorPreviewSetColor(C, 1, 1, 1, 1);
            P.UploadConstants();
            // Both must match: the point has to be the selected one and this grab point the part
            // being edited. So at most one handle of a point turns red, even though several belong
            // to it.
            const auto Edited = [this](const void* Point, TQMX_WarpPointSelectionType Type) {
                return Point == FSelectedPoint && FEditedPointType == Type;
            };
            const auto Handle = [&](const TD3DXVECTOR3& At, TQMX_EditorPreviewHandle Bitmap, bool Hover, bool Selected,
                                    float Scale) {
                D.DrawHandle(W, At, Bitmap, warpPreviewTint(Hover, Selected), Scale);
            };
            if (!Editor_InTexMode) {
                TQMX_WarpBezierPoint* B = &S.TopLine;
                do {
                    // MouseOver is indexed by the kind of grab point, so every handle of a point
                    // has a hover state of its own.
                    Handle(B->DestPosition, warpPreviewCornerHandle(B->PointType), B->MouseOver[wptPosition],
                           Edited(B, wptPosition), 1);
                    Handle(B->MouseControlVectorPrev, ephRund, B->MouseOver[wptCVPrev], Edited(B, wptCVPrev), 0.75f);
                    Handle(B->MouseControlVectorNext, ephRund, B->MouseOver[wptCVNext], Edited(B, wptCVNext), 0.75f);
                    B = B->NextPoint;
                } while (B && B != &S.TopLine);
                for (TQMX_WarpBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                    Handle(A->MouseControlVectorSource, ephKreuz2, A->MouseOver[wptPosition], Edited(A, wptPosition),
                           1);
                    Handle(A->MouseControlVectorDest, ephKreuz1, A->MouseOver[wptDestPosition],
                           Edited(A, wptDestPosition), 1);
                    // Source and destination handles are drawn for every inner point, the four
                    // anchors for the selected one only. This test must therefore stay between the
                    // two groups.
                    if (A != FSelectedPoint) continue;
                    Handle(A->MouseControlVectorLeftAncor, ephAncorLeft, A->MouseOver[wptLeftAncor],
                           Edited(A, wptLeftAncor), 1);
                    Handle(A->MouseControlVectorRightAncor, ephAncorRight, A->MouseOver[wptRightAncor],
                           Edited(A, wptRightAncor), 1);
                    Handle(A->MouseControlVectorTopAncor, ephAncorTop, A->MouseOver[wptTopAncor],
                           Edited(A, wptTopAncor), 1);
                    Handle(A->MouseControlVectorBottomAncor, ephAncorBottom, A->MouseOver[wptBottomAncor],
                           Edited(A, wptBottomAncor), 1);
                }
            } else {
                // FSelectedPoint never refers to a texture point, so the selected corner is first
                // translated into its texture corner. The Edited helper above cannot be used here
                // for the same reason.
                const TQMX_WarpBezierTexPoint* SelectedTex = GetSelected_WarpTexPoint();
                TQMX_WarpBezierTexPoint* T = &S.TexTopLeft;
                do {
                    static const std::array<bool, 8> NoHover{};
                    // Texture corners keep no hover state themselves; it is read from the warp
                    // point assigned to them. Without one, the all-false array stands in. It is
                    // static because Over is just a reference to it.
                    const std::array<bool, 8>& Over = T->AssignedWarpPoint ? T->AssignedWarpPoint->MouseOver : NoHover;
                    const bool IsSelected = T == SelectedTex;
                    // With no assigned point, the in-line type is passed on purpose: it falls
                    // through to the round handle.
                    const TQMX_EditorPreviewHandle Corner = warpPreviewCornerHandle(
                        T->AssignedWarpPoint ? T->AssignedWarpPoint->PointType : wptPointInLine);
                    Handle(T->PaintVectorSource, Corner, Over[wptPosition],
                           IsSelected && FEditedPointType == wptPosition, 1);
                    Handle(T->MouseControlVectorDest, Corner, Over[wptDestPosition],
                           IsSelected && FEditedPointType == wptDestPosition, 0.75f);
                    Handle(T->MouseControlVectorPrev, ephRund, Over[wptCVPrev],
                           IsSelected && FEditedPointType == wptCVPrev, 0.75f);
                    Handle(T->MouseControlVectorNext, ephRund, Over[wptCVNext],
                           IsSelected && FEditedPointType == wptCVNext, 0.75f);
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
    if (D.NotReady) Result = S_FALSE;
    // S_FALSE counts as a success for the SUCCEEDED macro, so a caller that wants to know whether
    // to paint again has to compare with S_FALSE itself.
    return Result;
}
