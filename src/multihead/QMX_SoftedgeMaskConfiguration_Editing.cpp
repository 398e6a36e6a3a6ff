// The mask editor's point operations and mouse editing, on the outline of
// the current channel. They run on the main thread; the mouse editing holds
// the renderer's rendering lock while it changes points, and the editor
// holds it around the other operations that change points.
//
// The pointer is mapped through the preview mesh's matrices as in the warp
// editor (TQMX_EditorViewMapping): a handle is hit when the picking ray
// through the pointer passes within the handle radius of it. What the warp
// editor does alike is in QMX_EditorMouseEditing.h.

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_EditorMouseEditing.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using TMaskEditPoint = TQMX_SoftedgeMaskBezierPoint;

}  // namespace

// ---- point operations -------------------------------------------------------

TMaskEditPoint* TQMX_SoftedgeMaskConfiguration::AddAdditionalPoint(const TD3DXVECTOR3& Position) {
    TMaskEditPoint* P = nullptr;
    try {
        P = new TMaskEditPoint{};
    } catch (const std::bad_alloc& E) {
        static bool Reported = false;
        if (!Reported) {
            Reported = true;
            MultiheadRendererHint(QStringLiteral("TQMX_SoftedgeMaskConfiguration.AddAdditionalPoint exception: ") +
                                  QString::fromLatin1(E.what()));
        }
        return nullptr;
    }
    QMX_EditorAppendInnerPoint(FSoftedgeMaskBezierScreen->AdditionalPoints, P, Position);
    return P;
}

bool TQMX_SoftedgeMaskConfiguration::DeleteSelectedSoftedgeMaskPoint() {
    TMaskEditPoint* P = FSelectedPoint;
    if (!P || (P->PointType != mptPointInLine && P->PointType != mptAdditionalPoint)) {
        FSelectedPoint = nullptr;
        return true;
    }
    if (!QMX_EditorDeleteSelectedPoint(FSoftedgeMaskBezierScreen->AdditionalPoints,
                                       {FSelectedPoint, FMouseOverPoint, FEditedPoint},
                                       QStringLiteral("Really delete selected SoftedgeMask-point?")))
        return false;
    ForceRecalcAll(true);
    FIsDirty = true;
    return true;
}

TMaskEditPoint* TQMX_SoftedgeMaskConfiguration::FindNearestBorderSoftedgeMaskPoint(float& NewSourceFactor,
                                                                                   const TD3DXVECTOR3& Position,
                                                                                   float MaxDistance) {
    NewSourceFactor = 0.5f;
    float Best = 10;
    TMaskEditPoint* Start = StartPoint();
    const float Step = 1.0f / 100;
    for (float Factor = 0; Factor <= 1; Factor += Step) {
        const float D = D3D_Vec3Length(D3D_Vec3Subtract(BezierLinePositionAt(Factor, Start), Position));
        if (D < Best) {
            Best = D;
            NewSourceFactor = Factor;
        }
    }
    if (Best > MaxDistance) return nullptr;
    TMaskEditPoint* P = Start;
    while (P->NextPoint && P->NextPoint->PointType == mptPointInLine && P->NextPoint->SourceFactor < NewSourceFactor)
        P = P->NextPoint;
    return P;
}

void TQMX_SoftedgeMaskConfiguration::SetSelected_SoftedgeMaskPoint(TMaskEditPoint* Value) {
    if (Value != FSelectedPoint) FSelectedPoint = Value;
}

// ---- mouse editing ----------------------------------------------------------

float TQMX_SoftedgeMaskConfiguration::EditorZoomFactor() const {
    float Z = 1;
    if (FPreview_EditorView) Z *= FEditorView_Zoom;
    return QMX_EditorClampAwayFromZero(Z, cEditorMinZoomFactor);
}

bool TQMX_SoftedgeMaskConfiguration::ProccessMouseEditing(const TQMX_EditorMouse& Mouse) {
    return TQMX_EditorMouseSteps::Process(*this, Mouse, true, QStringLiteral("TQMX_SoftedgeMaskConfiguration"), [] {});
}

// A double click deletes the selected point when one of its handles is under
// the pointer, otherwise inserts an outline point.
bool TQMX_SoftedgeMaskConfiguration::EditPointsByDoubleClick(const TQMX_EditorMouse& /*Mouse*/, TMaskPicker& P) {
    if (TMaskEditPoint* S = FSelectedPoint)
        if (P.OnAHandleOf(S)) return DeleteSelectedSoftedgeMaskPoint();
    float NewSourceFactor = 0.5f;
    TMaskEditPoint* F = FindNearestBorderSoftedgeMaskPoint(NewSourceFactor, P.M, 100.0f);
    if (!F) F = StartPoint();
    TMaskEditPoint* N = QMX_EditorInsertLinePoint(F, NewSourceFactor, P.M);
    FSelectedPoint = FEditedPoint = N;
    FEditedPointType = mptPosition;
    ForceRecalcAll(true);
    FIsDirty = true;
    return true;
}

// The drag of the grabbed handle: it goes where the pointer minus the grab
// offset is.
bool TQMX_SoftedgeMaskConfiguration::DragEditedHandle(const TQMX_EditorMouse& Mouse, TMaskPicker& P) {
    TMaskEditPoint* E = FEditedPoint;
    if (!E->MouseOver[size_t(FEditedPointType)]) return P.Result;
    const TD3DXVECTOR3 T = D3D_Vec3Subtract(P.M, FMouseOffsetVector);
    if (QMX_EditorIsInner(E)) {
        QMX_EditorDragInnerPoint(E, FEditedPointType, T, Editor_AdditionalPoint_AdjustPositionMode || Mouse.Shift);
    } else if (FEditedPointType == mptPosition) {
        E->DestPosition = T;
        if (E->PointType == mptStart) E->DestPosition = {-0.5f, T.y, 0};
        if (E->PointType == mptEnd) E->DestPosition = {0.5f, T.y, 0};
        // Every outline point's factor follows its x.
        TMaskEditPoint* Start = StartPoint();
        TMaskEditPoint* Q = Start;
        do {
            Q->SourceFactor = std::clamp(Q->DestPosition.x + 0.5f, 0.0f, 1.0f);
            Q = Q->NextPoint;
        } while (Q && Q != Start);
    } else {
        QMX_EditorDragTangent(E, FEditedPointType, T);
    }
    ForceRecalcAll(true);
    CalculateSoftedgeMaskPoints();
    FIsDirty = true;
    return true;
}

// Hover and grab: the selected point's edited handle first, then the outline
// from the start point, then the inner points.
void TQMX_SoftedgeMaskConfiguration::HoverHandles(TMaskPicker& P) {
    if (TMaskEditPoint* S = FSelectedPoint) {
        P.C = S;
        TD3DXVECTOR3 Handle = S->DestPosition;
        if (TMaskPicker::HandleOf(S, FEditedPointType, Handle)) P.Test(Handle, true, FEditedPointType);
    }
    if (!P.Result) P.HoverRing(StartPoint());
    if (!P.Result) P.HoverInnerPoints(FSoftedgeMaskBezierScreen->AdditionalPoints);
}
