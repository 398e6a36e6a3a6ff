/*
 * Builds, resets, sorts and frees the linked rings of curve points behind warps and soft-edge
 * masks. Corners and end points are members of the screen objects, in-line and additional points
 * are heap records, so a ring member's PointType decides whether it is deleted. Both screens share
 * the templates below. ClearPoints frees the heap records, overwrites the members and then links
 * the ring anew; the corner links may dangle in between, so that order must stay.
 */
#include "multihead/QMX_WarpBezierPoints.h"

#include <algorithm>

namespace {

// One pass over the line that starts at Line: every visited factor is
// clamped into [0, 1]; an in-line point with smaller factors behind it is
// moved directly before the first point (or corner) that is not smaller.
// A point dragged forward is in place after one pass, one dragged backward
// after the following passes (every recalculation sorts first).
template <class TPoint>
void SortBezierLine(TPoint* Line) {
    if (!Line) return;
    Line->SourceFactor = std::clamp(Line->SourceFactor, 0.0f, 1.0f);
    TPoint* P = Line->NextPoint;
    while (P && P != Line) {
        P->SourceFactor = std::clamp(P->SourceFactor, 0.0f, 1.0f);
        if (!P->IsInLine()) break;
        TPoint* W = P->NextPoint;
        bool Moved = false;
        // The comparison is strict, so points with equal factors keep their order, and a corner
        // ends the search whatever its own factor is. With 0.8, 0.3, 0.5, corner, W passes 0.3 and
        // 0.5 and stops at the corner, which gives 0.3, 0.5, 0.8.
        while (W && W != P && W->IsInLine() && W->SourceFactor < P->SourceFactor) {
            W = W->NextPoint;
            Moved = true;
        }
        if (!Moved || !W || !P->PrevPoint || !P->NextPoint) {
            P = P->NextPoint;
            continue;
        }
        // P is taken out first and then put in before W. W->PrevPoint is read twice before it is
        // overwritten, so that assignment comes last; Moved guarantees a point in between, so
        // W->PrevPoint is not P itself.
        P->PrevPoint->NextPoint = P->NextPoint;
        P->NextPoint->PrevPoint = P->PrevPoint;
        P->PrevPoint = W->PrevPoint;
        P->NextPoint = W;
        W->PrevPoint->NextPoint = P;
        W->PrevPoint = P;
        // Going on from W leaves the points just jumped over unvisited and unclamped in this pass.
        // With 0.5, 0.8, 0.3 the first pass gives 0.5, 0.3, 0.8 and the second 0.3, 0.5, 0.8.
        P = W;
    }
}

// Frees the in-line points of the ring through First and the list of
// additional points.
template <class TPoint>
void FreeBezierPoints(TPoint* First, TPoint*& AdditionalPoints) {
    // Next is read before the delete because the record itself holds the link. Members of the
    // screen are stepped over and keep links to freed records, so the caller must relink the ring
    // or be in destruction.
    for (TPoint* P = First->NextPoint; P && P != First;) {
        TPoint* Next = P->NextPoint;
        if (P->IsInLine()) delete P;
        P = Next;
    }
    for (TPoint* A = AdditionalPoints; A;) {
        TPoint* Next = A->NextPoint;
        delete A;
        A = Next;
    }
    AdditionalPoints = nullptr;
}

// Leaves SourceFactor, the ring links and the texture corner alone, so a corner can be reset while
// in-line points hang on its line.
void SetDefaultCorner(TQMX_WarpBezierPoint& P, TQMX_WarpPointType Type, TD3DXVECTOR3 Dest, TD3DXVECTOR3 Prev,
                      TD3DXVECTOR3 Next) {
    P.PointType = Type;
    P.DestPosition = Dest;
    P.ControlVectorPrev = Prev;
    P.ControlVectorNext = Next;
    P.ControlVectorsRelative = false;
    P.ControlVectorsSameLength = false;
    P.ControlVectorPrevLengthFixed = false;
    P.ControlVectorNextLengthFixed = false;
    P.ControlVectorPrevLengthLinear = true;
    P.ControlVectorNextLengthLinear = true;
    P.ControlVectorPrevLength = 1.0f;
    P.ControlVectorNextLength = 1.0f;
}

void SetDefaultTexCorner(TQMX_WarpBezierTexPoint& T, bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings,
                         TD3DXVECTOR3 Dest, TD3DXVECTOR3 Prev, TD3DXVECTOR3 Next) {
    if (ResetDest) T.SourcePosition = T.DestPosition = Dest;
    if (ResetPrev) T.ControlVectorPrev = Prev;
    if (ResetNext) T.ControlVectorNext = Next;
    if (ResetSettings) {
        T.ControlVectorPrevLengthFixed = T.ControlVectorNextLengthFixed = false;
        T.ControlVectorPrevLengthLinear = T.ControlVectorNextLengthLinear = true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Warp screen
// ---------------------------------------------------------------------------

TQMX_WarpBezierScreen::TQMX_WarpBezierScreen(TQMX_WarpConfiguration* AssignedWarpConfiguration)
    : FAssignedWarpConfiguration(AssignedWarpConfiguration) {
    ClearPoints();
}

TQMX_WarpBezierScreen::~TQMX_WarpBezierScreen() { FreeOwnedPoints(); }

void TQMX_WarpBezierScreen::FreeOwnedPoints() {
    // A null NextPoint means the ring was never linked, as in the constructor's ClearPoints;
    // nothing is owned yet at that time.
    if (TopLine.NextPoint) FreeBezierPoints(&TopLine, AdditionalPoints);
}

void TQMX_WarpBezierScreen::ClearPoints() {
    FreeOwnedPoints();
    // Fresh records wipe the links too, so this has to follow the freeing, which walks them, and
    // precede the loop that sets them.
    TopLine = RightLine = BottomLine = LeftLine = TQMX_WarpBezierPoint{};
    TexTopLeft = TexTopRight = TexBottomRight = TexBottomLeft = TQMX_WarpBezierTexPoint{};
    // Array order is ring order, unlike the declaration order in the class. (i + 3) % 4 is the
    // predecessor without a negative index: 3, LeftLine, for i = 0.
    TQMX_WarpBezierPoint* Ring[] = {&TopLine, &RightLine, &BottomLine, &LeftLine};
    TQMX_WarpBezierTexPoint* TexRing[] = {&TexTopLeft, &TexTopRight, &TexBottomRight, &TexBottomLeft};
    for (int i = 0; i < 4; ++i) {
        Ring[i]->NextPoint = Ring[(i + 1) % 4];
        Ring[i]->PrevPoint = Ring[(i + 3) % 4];
        TexRing[i]->NextPoint = TexRing[(i + 1) % 4];
        TexRing[i]->PrevPoint = TexRing[(i + 3) % 4];
        Ring[i]->AssignedWarpTexPoint = TexRing[i];
        TexRing[i]->AssignedWarpPoint = Ring[i];
    }
    ResetTopLeftPoint();
    ResetTopRightPoint();
    ResetBottomRightPoint();
    ResetBottomLeftPoint();
    ResetTopLeftTex(true, true, true, true);
    ResetTopRightTex(true, true, true, true);
    ResetBottomRightTex(true, true, true, true);
    ResetBottomLeftTex(true, true, true, true);
}

// Corner tangents follow the clockwise walk: Prev is the direction in which the preceding line
// arrives, Next the one in which the corner's own line leaves. Here the left edge arrives going up
// and the top edge leaves to the right.
void TQMX_WarpBezierScreen::ResetTopLeftPoint() {
    SetDefaultCorner(TopLine, wptTopLeft, {-0.5f, 0.5f, 0}, {0, 1, 0}, {1, 0, 0});
}
void TQMX_WarpBezierScreen::ResetTopRightPoint() {
    SetDefaultCorner(RightLine, wptTopRight, {0.5f, 0.5f, 0}, {1, 0, 0}, {0, -1, 0});
}
void TQMX_WarpBezierScreen::ResetBottomRightPoint() {
    SetDefaultCorner(BottomLine, wptBottomRight, {0.5f, -0.5f, 0}, {0, -1, 0}, {-1, 0, 0});
}
void TQMX_WarpBezierScreen::ResetBottomLeftPoint() {
    SetDefaultCorner(LeftLine, wptBottomLeft, {-0.5f, -0.5f, 0}, {-1, 0, 0}, {0, 1, 0});
}

// Texture tangents point along +u on the top and bottom edges and along +v
// on the left and right edges: texture edges run left to right and top to
// bottom.
void TQMX_WarpBezierScreen::ResetTopLeftTex(bool P, bool N, bool D, bool S) {
    SetDefaultTexCorner(TexTopLeft, P, N, D, S, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
}
void TQMX_WarpBezierScreen::ResetTopRightTex(bool P, bool N, bool D, bool S) {
    SetDefaultTexCorner(TexTopRight, P, N, D, S, {1, 0, 0}, {1, 0, 0}, {0, 1, 0});
}
// Next belongs to the bottom edge and points along +u, although the ring walks that edge from
// right to left.
void TQMX_WarpBezierScreen::ResetBottomRightTex(bool P, bool N, bool D, bool S) {
    SetDefaultTexCorner(TexBottomRight, P, N, D, S, {1, 1, 0}, {0, 1, 0}, {1, 0, 0});
}
void TQMX_WarpBezierScreen::ResetBottomLeftTex(bool P, bool N, bool D, bool S) {
    SetDefaultTexCorner(TexBottomLeft, P, N, D, S, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
}

bool TQMX_WarpBezierScreen::TexCornersAtReset() const {
    struct TReset {
        const TQMX_WarpBezierTexPoint* Corner;
        TD3DXVECTOR3 Dest, Prev, Next;
    };
    // These values repeat the arguments of the four texture reset methods, so both places must
    // change together. SourcePosition, flags and lengths are not compared.
    const TReset Resets[4] = {{&TexTopLeft, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                              {&TexTopRight, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                              {&TexBottomRight, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}},
                              {&TexBottomLeft, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}}};
    const auto Near = [](const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
        return D3D_Vec3Length(D3D_Vec3Subtract(A, B)) < 0.000001f;
    };
    for (const TReset& R : Resets) {
        const TQMX_WarpBezierTexPoint& T = *R.Corner;
        if (T.DestPosition.x != R.Dest.x || T.DestPosition.y != R.Dest.y || T.DestPosition.z != R.Dest.z ||
            !Near(T.ControlVectorPrev, R.Prev) || !Near(T.ControlVectorNext, R.Next))
            return false;
    }
    return true;
}

void TQMX_WarpBezierScreen::SortLine(TQMX_WarpBezierPoint* Line) { SortBezierLine(Line); }

// The four calls do not depend on their order, since a pass moves points only between its own
// corner and the next.
void TQMX_WarpBezierScreen::SortPoints() {
    SortLine(&TopLine);
    SortLine(&BottomLine);
    SortLine(&RightLine);
    SortLine(&LeftLine);
}

// ---------------------------------------------------------------------------
// Soft-edge mask screen
// ---------------------------------------------------------------------------

TQMX_SoftedgeMaskBezierScreen::TQMX_SoftedgeMaskBezierScreen(TQMX_SoftedgeMaskConfiguration* Assigned)
    : FAssignedSoftedgeMaskConfiguration(Assigned) {
    StartPoint.NextPoint = StartPoint.PrevPoint = &EndPoint;
    EndPoint.NextPoint = EndPoint.PrevPoint = &StartPoint;
    StartPoint.PointType = mptStart;
    EndPoint.PointType = mptEnd;
}

TQMX_SoftedgeMaskBezierScreen::~TQMX_SoftedgeMaskBezierScreen() { FreeOwnedPoints(); }

void TQMX_SoftedgeMaskBezierScreen::FreeOwnedPoints() {
    if (StartPoint.NextPoint) FreeBezierPoints(&StartPoint, AdditionalPoints);
}

void TQMX_SoftedgeMaskBezierScreen::ClearPoints() {
    FreeOwnedPoints();
    StartPoint = EndPoint = TQMX_SoftedgeMaskBezierPoint{};
    StartPoint.NextPoint = StartPoint.PrevPoint = &EndPoint;
    EndPoint.NextPoint = EndPoint.PrevPoint = &StartPoint;
    for (auto* P : {&StartPoint, &EndPoint}) {
        // Both ends start level along +x, and unlike the warp corners their control vectors are
        // relative.
        P->ControlVectorPrev = P->ControlVectorNext = {1, 0, 0};
        P->ControlVectorPrevLength = P->ControlVectorNextLength = 1.0f;
        P->ControlVectorPrevLengthFixed = P->ControlVectorNextLengthFixed = false;
        P->ControlVectorPrevLengthLinear = P->ControlVectorNextLengthLinear = true;
        P->ControlVectorsRelative = true;
        P->ControlVectorsSameLength = false;
        P->CalcType = mapctSmooth;
        P->SourceFactor = 0;
    }
    StartPoint.PointType = mptStart;
    StartPoint.DestPosition = {-0.5f, -0.5f, 0};
    EndPoint.PointType = mptEnd;
    EndPoint.DestPosition = {0.5f, 0.5f, 0};
}

void TQMX_SoftedgeMaskBezierScreen::SortLine(TQMX_SoftedgeMaskBezierPoint* Line) { SortBezierLine(Line); }

// One line is enough, because in-line points lie between StartPoint and EndPoint and the way back
// holds none.
void TQMX_SoftedgeMaskBezierScreen::SortPoints() { SortLine(&StartPoint); }
