// The warp editor's point operations: adding an inner point, deleting the
// selected point, finding where a new in-line point goes, the selection and
// the corner resets. They run on the main thread; the editor holds the
// rendering lock around the ones that change points.

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <new>

namespace {

// Works on all three axes, so a difference in z counts towards the distance as well.
float warpOpsDistance(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) { return D3D_Vec3Length(D3D_Vec3Subtract(A, B)); }

}  // namespace

// Creates the point here and leaves linking it into the screen's AdditionalPoints list to
// QMX_EditorAppendInnerPoint. When memory runs out, the failure is reported through the hint text
// and nullptr comes back with the list untouched, so callers must test the result.
TQMX_WarpBezierPoint* TQMX_WarpConfiguration::AddAdditionalPoint(const TD3DXVECTOR3& Position) {
    TQMX_WarpBezierPoint* P = nullptr;
    try {
        P = new TQMX_WarpBezierPoint{};
    } catch (const std::bad_alloc& E) {
        const QString Message = QString::fromLatin1(E.what());
        CallIfSet(RendererServices().RendererHintText,
                  QStringLiteral("TQMX_WarpConfiguration.AddAdditionalPoint() exception: ") + Message);
        CallIfSet(RendererServices().RendererHintText, Message);
        return nullptr;
    }
    QMX_EditorAppendInnerPoint(FWarpBezierScreen->AdditionalPoints, P, Position);
    return P;
}

// Compares addresses, not PointType: the four corners are members of the screen object itself. A
// null pointer is therefore simply not a corner.
bool TQMX_WarpConfiguration::IsCorner(const TQMX_WarpBezierPoint* Point) const {
    const TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    return Point == &S.TopLine || Point == &S.RightLine || Point == &S.BottomLine || Point == &S.LeftLine;
}

// True does not mean that a point was deleted. It also comes back when nothing deletable was
// selected, in which case the selection is just cleared. False means that
// QMX_EditorDeleteSelectedPoint did not carry the deletion out, and then neither the recalculation
// nor the dirty flag is touched.
bool TQMX_WarpConfiguration::DeleteSelectedWarpPoint() {
    TQMX_WarpBezierPoint* P = FSelectedPoint;
    // Corners are part of the screen object and not separate allocations, so they must not reach
    // the delete helper.
    if (!P || IsCorner(P) || (P->PointType != wptPointInLine && P->PointType != wptAdditionalPoint)) {
        FSelectedPoint = nullptr;
        return true;
    }
    // Selection, hover and edit pointer go along together, because each of them may refer to the
    // point being removed.
    if (!QMX_EditorDeleteSelectedPoint(FWarpBezierScreen->AdditionalPoints,
                                       {FSelectedPoint, FMouseOverPoint, FEditedPoint},
                                       QStringLiteral("Really delete selected warp-point?")))
        return false;
    ForceRecalcAll(true);
    FIsDirty = true;
    return true;
}

// Samples the four border lines and returns the point after which a new in-line point has to be
// linked, which need not be the nearest point. NewSourceFactor is the position along that line; it
// has no use when the result is nullptr.
TQMX_WarpBezierPoint* TQMX_WarpConfiguration::FindNearestBorderWarpPoint(float& NewSourceFactor,
                                                                         const TD3DXVECTOR3& Position,
                                                                         float MaxDistance) {
    NewSourceFactor = 0.5f;
    // Also an upper bound: a sample 10 or more away never wins, however large MaxDistance is.
    float Best = 10;
    TQMX_WarpBezierPoint* BestLine = nullptr;
    TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    struct TLine {
        TQMX_WarpBezierPoint* Corner;
        int Steps;
    };
    const TLine Lines[] = {{&S.TopLine, FGridResolutionX},
                           {&S.BottomLine, FGridResolutionX},
                           {&S.LeftLine, FGridResolutionY},
                           {&S.RightLine, FGridResolutionY}};
    for (const TLine& L : Lines) {
        // A resolution of 4 samples the factors 0, 0.25, 0.5, 0.75 and 1. A resolution of zero or
        // less counts as 1, which avoids a division by zero and a loop that never advances.
        const float Step = 1.0f / float(L.Steps > 0 ? L.Steps : 1);
        for (float Factor = 0; Factor <= 1; Factor += Step) {
            const float D = warpOpsDistance(BezierLinePositionAt(Factor, L.Corner), Position);
            if (D < Best) {
                Best = D;
                NewSourceFactor = Factor;
                BestLine = L.Corner;
            }
        }
    }
    if (!BestLine || Best > MaxDistance) return nullptr;
    TQMX_WarpBezierPoint* P = BestLine;
    // Relies on in-line points being linked in rising SourceFactor. With points at 0.2 and 0.6 and
    // a new factor of 0.5, the walk stops at the 0.2 point, so the new one lands between them. The
    // next corner is not an in-line point and ends the walk.
    while (P->NextPoint && P->NextPoint->PointType == wptPointInLine && P->NextPoint->SourceFactor < NewSourceFactor)
        P = P->NextPoint;
    return P;
}

// The search includes StartPoint, so a corner passed in is returned at once. To get the corner
// after it, start from its NextPoint.
TQMX_WarpBezierPoint* TQMX_WarpConfiguration::FindNextBorderline(TQMX_WarpBezierPoint* StartPoint) const {
    // The ring has at most as many points as the file allows; a broken ring
    // (no corner) ends at nil or where it began.
    for (TQMX_WarpBezierPoint* P = StartPoint; P; P = P->NextPoint) {
        if (IsCorner(P)) return P;
        if (P->NextPoint == StartPoint) break;
    }
    return nullptr;
}

void TQMX_WarpConfiguration::SetSelected_WarpPoint(TQMX_WarpBezierPoint* Value) {
    if (Value != FSelectedPoint) FSelectedPoint = Value;
    // Null is not a corner either, so clearing the selection leaves texture mode as well.
    if (EditedOld_Editor_InTexMode && !IsCorner(Value)) Editor_InTexMode = false;
}

// Each corner point stands at the start of the line it is named after, going clockwise: TopLine
// pairs with the top left texture corner, RightLine with the top right one. In-line points, inner
// points and an empty selection give nullptr.
TQMX_WarpBezierTexPoint* TQMX_WarpConfiguration::GetSelected_WarpTexPoint() const {
    TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    if (FSelectedPoint == &S.TopLine) return &S.TexTopLeft;
    if (FSelectedPoint == &S.RightLine) return &S.TexTopRight;
    if (FSelectedPoint == &S.BottomLine) return &S.TexBottomRight;
    if (FSelectedPoint == &S.LeftLine) return &S.TexBottomLeft;
    return nullptr;
}

// Here and in the resets below, the screen changes first and ForceRecalcAll follows, so that the
// recalculation works from the reset values.
void TQMX_WarpConfiguration::ResetTopLeftPoint() {
    FWarpBezierScreen->ResetTopLeftPoint();
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetTopRightPoint() {
    FWarpBezierScreen->ResetTopRightPoint();
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetBottomRightPoint() {
    FWarpBezierScreen->ResetBottomRightPoint();
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetBottomLeftPoint() {
    FWarpBezierScreen->ResetBottomLeftPoint();
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetTopLeftTex() {
    FWarpBezierScreen->ResetTopLeftTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetTopRightTex() {
    FWarpBezierScreen->ResetTopRightTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetBottomRightTex() {
    FWarpBezierScreen->ResetBottomRightTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TQMX_WarpConfiguration::ResetBottomLeftTex() {
    FWarpBezierScreen->ResetBottomLeftTex(true, true, true, true);
    ForceRecalcAll(true);
}
