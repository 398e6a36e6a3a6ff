// Mouse editing of a warp on its editor preview. The pointer is mapped
// through the preview mesh's matrices (TQMX_EditorViewMapping), the ones the
// renderer draws the preview with: a handle is hit when the picking ray
// through the pointer passes within the handle radius of it, and the pointer's
// screen position is where that ray meets the screen plane. What the mask
// editor does alike is in QMX_EditorMouseEditing.h.

#include "multihead/QMX_EditorMouseEditing.h"
#include "multihead/QMX_WarpConfiguration.h"

#include <QScopeGuard>

#include <cmath>

float TQMX_WarpConfiguration::EditorZoomFactor() const {
    float Z = 1;
    if (FPreview_WarpView) Z *= FWarpView_Zoom;
    if (FPreview_EditorView) Z *= FEditorView_Zoom;
    return QMX_EditorClampAwayFromZero(Z, cEditorMinZoomFactor);
}

bool TQMX_WarpConfiguration::ProccessMouseEditing(const TQMX_EditorMouse& Mouse) {
    // A change of the texture mode takes even a repeated event.
    return TQMX_EditorMouseSteps::Process(*this, Mouse, Editor_InTexMode == EditedOld_Editor_InTexMode,
                                          QStringLiteral("TQMX_WarpConfiguration"),
                                          [this] { EditedOld_Editor_InTexMode = Editor_InTexMode; });
}

// A double click deletes the selected point when one of its handles is under
// the pointer, otherwise inserts one: an additional point, or (near the
// border, or anywhere with Shift) an in-line point on the nearest line.
bool TQMX_WarpConfiguration::EditPointsByDoubleClick(const TQMX_EditorMouse& Mouse, TWarpPicker& P) {
    if (Editor_InTexMode) return P.Result;
    if (TQMX_WarpBezierPoint* S = FSelectedPoint)
        if (P.OnAHandleOf(S)) return DeleteSelectedWarpPoint();
    float NewSourceFactor = 0.5f;
    if (Mouse.Control)
        FSelectedPoint = nullptr;
    else
        FSelectedPoint = FindNearestBorderWarpPoint(NewSourceFactor, P.M, Mouse.Shift ? 100.0f : 0.1f);
    if (!FSelectedPoint) {
        FSelectedPoint = AddAdditionalPoint(P.M);
        FEditedPoint = FSelectedPoint;
        FEditedPointType = wptPosition;
    } else {
        TQMX_WarpBezierPoint* N = QMX_EditorInsertLinePoint(FSelectedPoint, NewSourceFactor, P.M);
        FSelectedPoint = FEditedPoint = N;
        FEditedPointType = wptPosition;
    }
    ForceRecalcAll(true);
    FIsDirty = true;
    return true;
}

// The drag of the grabbed handle: it goes where the pointer minus the grab
// offset is.
bool TQMX_WarpConfiguration::DragEditedHandle(const TQMX_EditorMouse& Mouse, TWarpPicker& P) {
    TQMX_WarpBezierPoint* E = FEditedPoint;
    if (!E->MouseOver[size_t(FEditedPointType)]) return P.Result;
    const TD3DXVECTOR3 T = D3D_Vec3Subtract(P.M, FMouseOffsetVector);
    if (QMX_EditorIsInner(E)) {
        QMX_EditorDragInnerPoint(E, FEditedPointType, T, Editor_AdditionalPoint_AdjustPositionMode || Mouse.Shift);
    } else if (TQMX_WarpBezierTexPoint* X = E->AssignedWarpTexPoint; X && Editor_InTexMode && FWarpType == wtWarp) {
        DragTexCornerHandle(X, T);
    } else if (FEditedPointType == wptPosition) {
        E->DestPosition = T;
        if (FWarpType == wtSoftedgeMaskWarp && !IsCorner(E)) {
            const TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
            const TQMX_WarpBezierPoint* End = FindNextBorderline(E);
            float F = E->SourceFactor;
            if (End == &S.TopLine)
                F = E->DestPosition.y + 0.5f;
            else if (End == &S.BottomLine)
                F = 1 - (E->DestPosition.y + 0.5f);
            else if (End == &S.RightLine)
                F = E->DestPosition.x + 0.5f;
            else if (End == &S.LeftLine)
                F = 1 - (E->DestPosition.x + 0.5f);
            E->SourceFactor = F < 0 ? 0 : (F > 1 ? 1 : F);
        }
    } else {
        QMX_EditorDragTangent(E, FEditedPointType, T);
    }
    ForceRecalcAll(true);
    CalculateWarpPoints();
    FIsDirty = true;
    return true;
}

// A texture corner: its handles move the texture coordinate and its tangents
// (in factor space, y downward); the corner's own position stays.
void TQMX_WarpConfiguration::DragTexCornerHandle(TQMX_WarpBezierTexPoint* X, const TD3DXVECTOR3& T) {
    const TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    TD3DXVECTOR3 d{};
    switch (FEditedPointType) {
        case wptCVPrev:
            d = D3D_Vec3Scale(D3D_Vec3Subtract(X->MouseControlVectorPrev, T), 1 / 0.25f);
            break;
        case wptCVNext:
            d = D3D_Vec3Scale(D3D_Vec3Subtract(X->MouseControlVectorNext, T), 1 / 0.25f);
            break;
        case wptDestPosition:
            d = QMX_EditorFlippedDelta(X->MouseControlVectorDest, T);
            break;
        default:
            break;
    }
    // The corners whose handles are drawn mirrored.
    const bool Mirrored =
        (FEditedPointType == wptCVNext && X == &S.TexTopRight) ||
        ((FEditedPointType == wptCVPrev || FEditedPointType == wptCVNext) && X == &S.TexBottomRight) ||
        (FEditedPointType == wptCVPrev && X == &S.TexBottomLeft);
    if (Mirrored) {
        d.x = -d.x;
        d.y = -d.y;
    }
    switch (FEditedPointType) {
        case wptCVPrev:
            X->ControlVectorPrev = D3D_Vec3Add(X->ControlVectorPrev, d);
            break;
        case wptCVNext:
            X->ControlVectorNext = D3D_Vec3Subtract(X->ControlVectorNext, d);
            break;
        case wptDestPosition:
            X->DestPosition = D3D_Vec3Add(X->DestPosition, d);
            break;
        default:
            break;
    }
}

// Hover and grab: the selected point's edited handle first, then the border
// ring (in texture mode the texture corners' handles, then each corner's own
// position), then the inner points (not in texture mode, where the preview
// does not draw them).
void TQMX_WarpConfiguration::HoverHandles(TWarpPicker& P) {
    if (TQMX_WarpBezierPoint* S = FSelectedPoint) {
        P.C = S;
        TD3DXVECTOR3 Handle = S->DestPosition;
        bool Valid = true;
        if (TQMX_WarpBezierTexPoint* X = S->AssignedWarpTexPoint; X && Editor_InTexMode) {
            switch (FEditedPointType) {
                case wptDestPosition:
                    Handle = X->MouseControlVectorDest;
                    break;
                case wptCVPrev:
                    Handle = X->MouseControlVectorPrev;
                    break;
                case wptCVNext:
                    Handle = X->MouseControlVectorNext;
                    break;
                default:
                    Valid = false;
                    break;
            }
        } else {
            Valid = TWarpPicker::HandleOf(S, FEditedPointType, Handle);
        }
        if (Valid && !(QMX_EditorIsInner(S) && Editor_InTexMode)) P.Test(Handle, true, FEditedPointType);
    }
    if (!P.Result && Editor_InTexMode && FSelectedPoint && FSelectedPoint->AssignedWarpTexPoint) {
        TQMX_WarpBezierTexPoint* First = &FWarpBezierScreen->TexTopLeft;
        for (TQMX_WarpBezierTexPoint* X = First; X && !P.Result;) {
            P.C = X->AssignedWarpPoint;
            if (P.C && !P.Test(X->MouseControlVectorDest, true, wptDestPosition) && !P.Result)
                if (!P.Test(X->MouseControlVectorPrev, true, wptCVPrev) && !P.Result)
                    if (!P.Test(X->MouseControlVectorNext, true, wptCVNext) && !P.Result)
                        P.Test(P.C->DestPosition, true, wptPosition);
            X = X->NextPoint;
            if (X == First) break;
        }
    } else if (!P.Result) {
        P.HoverRing(&FWarpBezierScreen->TopLine);
    }
    if (!P.Result && !Editor_InTexMode) P.HoverInnerPoints(FWarpBezierScreen->AdditionalPoints);
}
