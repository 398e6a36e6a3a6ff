// The soft-edge mask editor's preview drawn by the renderer, as the warp's
// with what a mask differs in: the source rectangles, the inner points'
// areas in the preview's pixels (not bent), the edited channel's curve, the
// control-vector lines and the handles (white at 0.75 when plain).

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_EditorPreviewRender.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <vector>

namespace {

// Hover wins over selection, so a selected handle under the pointer shows opaque green, not light
// red. The plain white has alpha 0xC0, that is 192 / 255 or about 0.75.
uint32_t maskPreviewTint(bool Hover, bool Selected) {
    return Hover ? 0xFF00FF00u : Selected ? 0xFFFF8080u : 0xC0FFFFFFu;
}

// Points of the curve drawn as a line.
constexpr int cMaskCurveSteps = 256;

}  // namespace

// Prepares the context's mesh, then draws five passes in a fixed order, each in its own block so
// that one pass object is destroyed before the next is constructed. The passes share one constant
// block, so each must set the fields it depends on and upload them before it draws.
HRESULT TQMX_SoftedgeMaskConfiguration::Render(TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                                               bool FullStateRender) {
    // These checks come before Prepare_Rendering, so a call without a command list, pass services
    // or foundation fails before any mesh is built.
    if (!CmdManager || !CmdManager->CommandList()) return E_FAIL;
    const TMultiheadServices& Services = MultiheadServices();
    if (!Services.BeginSoftedgeWarpPass || !Services.EndSoftedgeWarpPass) return E_FAIL;
    void* R = Renderer();
    TQMX_D3D_Renderer_Foundation* F = MultiheadRendererObjects(R).Foundation;
    if (!F) return E_FAIL;
    // Nil also means that the rendering lock was not had, so E_FAIL here can be a passing state
    // rather than a broken mask.
    TQMX_MeshDataForCommandManager* Mesh = Prepare_Rendering(CmdManager, HeadID, FullStateRender);
    if (!Mesh || !Mesh->VertexBuffer_Array) return E_FAIL;
    TQMX_EditorPreviewDrawing D(R, *F, CmdManager, *Mesh, GetName());
    // C refers to the constants held by D, not to a copy. A value set in one pass stays for the
    // following ones until it is overwritten.
    TQMX_Renderer_ConstantBuffer_SoftedgeWarp& C = D.Constants();
    D.BeginFrame();
    // Without FullStateRender the work ends here: E_FAIL then says that nothing was drawn, not
    // that preparing the mesh failed.
    if (!FullStateRender) return E_FAIL;
    HRESULT Result = D.LoadHandles();
    using zelgpu::TGpuPrimitiveTopology;
    using zelgpu::TGpuPrimitiveTopologyType;
    // Only topology type and blend differ between the passes. The type says line or triangle;
    // whether lines form a strip is decided at the draw call.
    const auto Pass = [](TGpuPrimitiveTopologyType Topology, TQMX_SoftedgeWarpBlend Blend) {
        return TQMX_SoftedgeWarpPass{false, Topology, Blend};
    };
    // The outline of the channel chosen by the editor mode; the passes below read points from this
    // one alone, so the other channels' curves are not shown.
    TQMX_SoftedgeMaskBezierScreen& S = *FSoftedgeMaskBezierScreen;

    // Source rectangles: through the preview view, then through the editor
    // view's projection alone.
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::OverDestAlpha),
                                 D.NotReady);
        if (P.Begun()) {
            C.iTexLevel_BaseTexture = C.iTexLevel_Infos = -1;
            C.bMode2D = 0;
            EditorPreviewSetColor(C, 0.75f, 0.75f, 0.75f, 0.5f);
            P.UploadConstants();
            D.DrawSourceRect();
            // The curve and control-vector passes use this matrix again, so it is kept and put
            // back after the second rectangle. Without that they would be drawn with the
            // editor-only projection.
            const TD3DXMATRIX Kept = C.mWorldViewProj;
            C.mWorldViewProj =
                MeshMatrixProduct(MeshMatrixProduct(D3D_MatrixIdentity(), Mesh->matView), Mesh->matProjEditorOnly);
            EditorPreviewSetColor(C, 0.5f, 0.5f, 0.5f, 1);
            P.UploadConstants();
            Result = D.DrawSourceRect();
            // Restored in the shared constants only; the next pass uploads them before it draws.
            C.mWorldViewProj = Kept;
        }
    }

    // The inner points' areas in the preview's pixels: the viewport's
    // outline, each area (the selected one brighter) and eight lines from
    // its source position.
    const zelgpu::TGpuViewport& VP = Mesh->ViewPort;
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive), D.NotReady);
        if (P.Begun()) {
            C.bMode2D = -1;
            C.iTexLevel_BaseTexture = -1;
            EditorPreviewSetColor(C, 1, 1, 1, 1);
            P.UploadConstants();
            std::vector<TQMX_EditorPreviewVertex> Lines;
            // Adds two vertices per line, each with its own colour, so lines of different colours
            // fit into one draw while the constant colour stays white.
            const auto Line = [&Lines](float X0, float Y0, float X1, float Y1, uint32_t ARGB) {
                Lines.push_back(EditorPreviewVertex(X0, Y0));
                EditorPreviewVertexColor(Lines.back(), ARGB);
                Lines.push_back(EditorPreviewVertex(X1, Y1));
                EditorPreviewVertexColor(Lines.back(), ARGB);
            };
            // The half pixel puts the lines on pixel centres: with a left edge of 0 and a width of
            // 800, X0 is 0.5 and X1 is 799.5, the first and last column.
            const float X0 = VP.TopLeftX + 0.5f, Y0 = VP.TopLeftY + 0.5f;
            const float X1 = X0 + VP.Width - 1, Y1 = Y0 + VP.Height - 1;
            Line(X0, Y0, X1, Y0, 0xFFFFFFFFu);
            Line(X1, Y0, X1, Y1, 0xFFFFFFFFu);
            Line(X1, Y1, X0, Y1, 0xFFFFFFFFu);
            Line(X0, Y1, X0, Y0, 0xFFFFFFFFu);
            // Factors 0..1 map to 1..size - 1, which leaves one pixel free at each side. With a
            // width of 802, Wd is 800: 0 gives 1, 0.25 gives 201 and 1 gives 801.
            const float Wd = VP.Width - 2, Ht = VP.Height - 2;
            for (const TQMX_SoftedgeMaskBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                // Both colours have the same alpha, 0x80; the selected area is brighter because
                // its colour channels are about twice as high.
                const uint32_t ARGB = A == FSelectedPoint ? 0x808080FFu : 0x80404080u;
                const float L = A->LeftAncor * Wd + 1, Rt = A->RightAncor * Wd + 1;
                const float T = A->TopAncor * Ht + 1, B = A->BottomAncor * Ht + 1;
                const float Sx = A->SourcePosition.x * Wd + 1, Sy = A->SourcePosition.y * Ht + 1;
                Line(L, T, Rt, T, ARGB);
                Line(Rt, T, Rt, B, ARGB);
                Line(Rt, B, L, B, ARGB);
                Line(L, B, L, T, ARGB);
                // The four corners, then the points straight above, below, left and right of the
                // source position. One area thus adds 12 lines, or 24 vertices.
                const float To[8][2] = {{L, T}, {Rt, T}, {Rt, B}, {L, B}, {Sx, T}, {Sx, B}, {L, Sy}, {Rt, Sy}};
                for (const auto& P2 : To) Line(Sx, Sy, P2[0], P2[1], ARGB);
            }
            D.DrawLines(Lines);
            // Back to drawing through the matrix, the mode the curve and line passes work in.
            C.bMode2D = 0;
        }
    }

    // The edited channel's curve in the line brightness.
    if (Editor_GridMaterial.r > 0) {
        // Red alone acts as the switch: at 0 the curve is left out whatever green and blue are.
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive), D.NotReady);
        if (P.Begun()) {
            const TD3DCOLORVALUE& G = Editor_GridMaterial;
            EditorPreviewSetColor(C, G.r, G.g, G.b, G.a);
            C.bMode2D = 0;
            C.iTexLevel_BaseTexture = C.iTexLevel_Infos = -1;
            P.UploadConstants();
            std::vector<TQMX_EditorPreviewVertex> Curve;
            Curve.reserve(cMaskCurveSteps + 1);
            // Both ends are included, so 257 points give 256 segments. Dividing by 256 is exact in
            // float: step 64 gives 0.25 and the last step exactly 1, so the line reaches the end
            // of the curve.
            for (int i = 0; i <= cMaskCurveSteps; ++i)
                Curve.push_back(EditorPreviewVertex(BezierLinePositionAt(float(i) / cMaskCurveSteps, &S.StartPoint)));
            // As a strip, each inner vertex ends one segment and starts the next, so the points
            // are not doubled as in the line lists.
            D.DrawFromMemory(TGpuPrimitiveTopology::LineStrip, Curve.data(), uint32_t(Curve.size()),
                             uint32_t(sizeof(TQMX_EditorPreviewVertex)));
        }
    }

    // Control-vector lines: the outline points' tangents, the inner points'
    // pushes and the selected inner point's anchors.
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(TGpuPrimitiveTopologyType::Line, TQMX_SoftedgeWarpBlend::Additive), D.NotReady);
        if (P.Begun()) {
            C.iTexLevel_BaseTexture = -1;
            C.bMode2D = 0;
            // Two lists, because the tint comes from the constants and needs a new upload between
            // the draws; the vertices are the same half-transparent white in both.
            std::vector<TQMX_EditorPreviewVertex> Lines, Anchors;
            const auto Line = [](std::vector<TQMX_EditorPreviewVertex>& To, const TD3DXVECTOR3& A,
                                 const TD3DXVECTOR3& B) {
                for (const TD3DXVECTOR3& Q : {A, B}) {
                    To.push_back(EditorPreviewVertex(Q));
                    EditorPreviewVertexColor(To.back(), 1, 1, 1, 0.5f);
                }
            };
            TQMX_SoftedgeMaskBezierPoint* B = &S.StartPoint;
            // The outline may be a closed ring or end in null; the loop stops at either and visits
            // the start point once.
            do {
                Line(Lines, B->MouseControlVectorPrev, B->DestPosition);
                Line(Lines, B->DestPosition, B->MouseControlVectorNext);
                B = B->NextPoint;
            } while (B && B != &S.StartPoint);
            // Inner points form a plain list that ends in null and may be empty, so there is no
            // test for a return to the first.
            for (TQMX_SoftedgeMaskBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                Line(Lines, A->MouseControlVectorSource, A->MouseControlVectorDest);
                if (A == FSelectedPoint)
                    for (const TD3DXVECTOR3* Anchor :
                         {&A->MouseControlVectorTopAncor, &A->MouseControlVectorLeftAncor,
                          &A->MouseControlVectorBottomAncor, &A->MouseControlVectorRightAncor})
                        Line(Anchors, A->MouseControlVectorSource, *Anchor);
            }
            EditorPreviewSetColor(C, 0.5f, 1, 0.5f, 0.75f);
            P.UploadConstants();
            D.DrawLines(Lines);
            // Empty unless an inner point is selected; the second upload and draw are then
            // skipped.
            if (!Anchors.empty()) {
                EditorPreviewSetColor(C, 0.5f, 0.5f, 1, 0.75f);
                P.UploadConstants();
                D.DrawLines(Anchors);
            }
        }
    }

    // Handles: the start point with the bottom-left bitmap, the end point
    // with the top-right one, in-line points and control vectors as rings.
    {
        TQMX_EditorPreviewPass P(R, CmdManager, *Mesh,
                                 Pass(TGpuPrimitiveTopologyType::Triangle, TQMX_SoftedgeWarpBlend::Additive),
                                 D.NotReady);
        // The handles are textured, so this pass also needs the mesh's descriptor heap; without it
        // the lines above still appear, but no handles.
        if (P.Begun() && Mesh->DescriptorHeap_GPU_SRV) {
            C.bMode2D = -1;
            C.iTexLevel_BaseTexture = 0;
            EditorPreviewSetColor(C, 1, 1, 1, 1);
            P.UploadConstants();
            // This pass runs in 2D mode, so the full world, view and projection product is handed
            // to DrawHandle together with each position.
            const TD3DXMATRIX W = MeshMatrixProduct(MeshMatrixProduct(Mesh->matWorld, Mesh->matView), Mesh->matProj);
            const auto Handle = [&](const TQMX_SoftedgeMaskBezierPoint* Pt, const TD3DXVECTOR3& At,
                                    TQMX_EditorPreviewHandle Bitmap, TQMX_SoftedgeMaskPointSelectionType Type,
                                    float Scale) {
                // Point and handle type must both match, so only the edited handle of the selected
                // point is tinted, not all of its handles. Type also indexes the hover flags, so
                // it must be the type under which the mouse editing marks that handle.
                const bool Selected = Pt == FSelectedPoint && FEditedPointType == Type;
                D.DrawHandle(W, At, Bitmap, maskPreviewTint(Pt->MouseOver[size_t(Type)], Selected), Scale);
            };
            TQMX_SoftedgeMaskBezierPoint* B = &S.StartPoint;
            do {
                const TQMX_EditorPreviewHandle Bitmap = B->PointType == mptStart ? ephBottomLeft
                                                        : B->PointType == mptEnd ? ephTopRight
                                                                                 : ephRund;
                Handle(B, B->DestPosition, Bitmap, mptPosition, 1);
                Handle(B, B->MouseControlVectorPrev, ephRund, mptCVPrev, 0.75f);
                Handle(B, B->MouseControlVectorNext, ephRund, mptCVNext, 0.75f);
                B = B->NextPoint;
            } while (B && B != &S.StartPoint);
            for (TQMX_SoftedgeMaskBezierPoint* A = S.AdditionalPoints; A; A = A->NextPoint) {
                // For an inner point mptPosition stands for the source handle, while the
                // destination has its own type, mptDestPosition.
                Handle(A, A->MouseControlVectorSource, ephKreuz2, mptPosition, 1);
                Handle(A, A->MouseControlVectorDest, ephKreuz1, mptDestPosition, 1);
                // Anchor handles belong to the selected inner point only, matching the anchor
                // lines of the pass before.
                if (A != FSelectedPoint) continue;
                Handle(A, A->MouseControlVectorLeftAncor, ephAncorLeft, mptLeftAncor, 1);
                Handle(A, A->MouseControlVectorRightAncor, ephAncorRight, mptRightAncor, 1);
                Handle(A, A->MouseControlVectorTopAncor, ephAncorTop, mptTopAncor, 1);
                Handle(A, A->MouseControlVectorBottomAncor, ephAncorBottom, mptBottomAncor, 1);
            }
            C.bMode2D = 0;
            C.iTexLevel_BaseTexture = -1;
            Result = E_FAIL;
        }
    }

    // NotReady is handed to every pass and overrides whatever result was gathered. S_FALSE counts
    // as success for SUCCEEDED, so a caller that wants to know about an incomplete preview must
    // compare with S_OK.
    if (D.NotReady) Result = S_FALSE;
    return Result;
}
