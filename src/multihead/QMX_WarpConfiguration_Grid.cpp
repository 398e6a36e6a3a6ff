// The warp configuration: its settings, the border curves, the control-vector
// passes and the calculation of every grid vertex.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <stdexcept>

namespace {

using TWarpPoint = TQMX_WarpBezierPoint;
using TWarpTexPoint = TQMX_WarpBezierTexPoint;

// Goes through the renderer's hint text service when that is connected, otherwise to the
// application's own hint text under the name "Renderer", so a message also gets out without a
// renderer.
void LogWarpGridLine(const QString& Text) {
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

// v / |v|; a zero vector stays zero.
TD3DXVECTOR3 WarpNormalized(const TD3DXVECTOR3& V) {
    // The test is written so that a NaN length also gives the zero vector and never reaches the
    // division.
    const float L = D3D_Vec3Length(V);
    return L > 0 ? D3D_Vec3Scale(V, 1.0f / L) : TD3DXVECTOR3{};
}

// Runs one step of a pass; a failure is logged and the pass goes on.
template <class F>
void WarpGuardedStep(const QString& Where, F Step) {
    // Only exceptions derived from std::exception stop here; others leave the pass. A return
    // inside Step ends that step alone, so the guard clauses of the steps do not skip the rest of
    // a point.
    try {
        Step();
    } catch (const std::exception& E) {
        LogWarpGridLine(Where + QStringLiteral(" exception: ") + QString::fromUtf8(E.what()));
    }
}

// The digit tells in the log which step failed: 1 to 4 belong to the border points, 5 to 8 to the
// texture corners.
QString WarpStepName(int Digit) { return QStringLiteral("TQMX_WarpConfiguration.CalculateWarpPoints(%1)").arg(Digit); }

// The corner that ends the line starting at Line (the next corner clockwise).
const TWarpPoint* WarpLineEnd(const TWarpPoint* Line) {
    // Skips the in-line points. A chain that ends in nil gives Line itself, so the result is never
    // nil and callers may dereference it.
    const TWarpPoint* P = Line->NextPoint;
    while (P && P != Line && P->IsInLine()) P = P->NextPoint;
    return P ? P : Line;
}

// Folder and last extension are dropped, so "a/b.v2.ZEL_Warp" keeps "b.v2". The folder is replaced
// by the warp preset folder whatever the caller passed.
QString WarpFileNameFor(const QString& FromFileName, const QString& Extension) {
    QString Name = QFileInfo(FromFileName).fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot >= 0) Name.truncate(Dot);
    return Path_Presets_Warp + Name + Extension;
}

}  // namespace

// The order matters: the type selects the extension used for the file name, and the point set must
// exist before ClearPoints dereferences it.
TQMX_WarpConfiguration::TQMX_WarpConfiguration(TQMX_WarpConfiguration_Manager* Assigned_Manager,
                                               const QString& FromFileName, TQMX_WarpType WarpType)
    : TQMX_ConfigurationFile(Assigned_Manager), TQMX_EditorState({0.1f, 0.1f, 0.1f, 1.0f}) {
    SetWarpType(WarpType);
    FWarpBezierScreen = std::make_unique<TQMX_WarpBezierScreen>(this);
    FFileName = WarpFileNameFor(FromFileName, FEnding->Ending);
    ClearPoints();
}

// Without a command manager every mesh is released, so the head and the flag passed here have no
// influence.
TQMX_WarpConfiguration::~TQMX_WarpConfiguration() { ResetDelete(nullptr, 0, false); }

bool TQMX_WarpConfiguration::Edit(QString&) { return false; }

// Changes the type and the extension only. FFileName keeps its old extension, which is why the
// constructor calls this before it builds the name.
void TQMX_WarpConfiguration::SetWarpType(TQMX_WarpType Value) {
    FWarpType = Value;
    FEnding = Value == wtSoftedgeMaskWarp ? &SoftedgeWarpFileType : &WarpFileType;
}

// Clamping comes before the comparison, so asking for 5000 twice stores 1000 once and triggers a
// single rebuild.
void TQMX_WarpConfiguration::SetGridResolutionX(int Value) {
    const int V = std::clamp(Value, 1, cMaxWarpGridResolution);
    if (V == FGridResolutionX) return;
    FGridResolutionX = V;
    ForceRecalcAll(true);
}

void TQMX_WarpConfiguration::SetGridResolutionY(int Value) {
    const int V = std::clamp(Value, 1, cMaxWarpGridResolution);
    if (V == FGridResolutionY) return;
    FGridResolutionY = V;
    ForceRecalcAll(true);
}

// The type decides both the blend of the border curves and how in-line points shape them, so new
// matrices alone would not do.
void TQMX_WarpConfiguration::SetWarpCalcType(TQMX_MeshCalcType Value) {
    if (Value == FWarpCalcType) return;
    FWarpCalcType = Value;
    ForceRecalcAll(true);
}

void TQMX_WarpConfiguration::ForceRecalcAll(bool RecalcMesh) { FWarpRenderMeshes.Mark(RecalcMesh); }

// The editor's pointers are dropped first, so that none of them still refers to a point of the old
// set while it is reset.
void TQMX_WarpConfiguration::ClearPoints() {
    FSelectedPoint = nullptr;
    FEditedPoint = nullptr;
    FMouseOverPoint = nullptr;
    FWarpBezierScreen->ClearPoints();
    ForceRecalcAll(true);
}

// Finds the segment P to N that contains Factor and evaluates one Hermite curve on it. A next
// point with SourceFactor 0 ends the walk and counts as 1. With in-line points at 0.25 and 0.6,
// Factor 0.4 gives s = 0.15 / 0.35, about 0.43, and Factor 0.8 gives s = 0.2 / 0.4 = 0.5 on the
// last segment.
TD3DXVECTOR3 TQMX_WarpConfiguration::BezierLinePositionAt(float Factor, const TWarpPoint* BezierLine) {
    if (!BezierLine) return {};
    const TWarpPoint* P = BezierLine;
    while (P->NextPoint && P->NextPoint->SourceFactor > 0 && Factor > P->NextPoint->SourceFactor) P = P->NextPoint;
    const TWarpPoint* N = P->NextPoint ? P->NextPoint : P;
    const float Divisor =
        N->SourceFactor > P->SourceFactor ? N->SourceFactor - P->SourceFactor : 1.0f - P->SourceFactor;
    float s = (Factor - P->SourceFactor) / Divisor;
    // Float division raises no exception, so the result is tested afterwards. The fallback s = 1
    // yields the end of the segment instead of spreading NaN into the vertices.
    if (Divisor == 0 || !std::isfinite(s)) {
        LogWarpGridLine(QStringLiteral("TQMX_WarpConfiguration.BezierLinePositionAt() exception: division by zero"));
        s = 1;
    }
    TD3DXVECTOR3 V1 = P->DestPosition, V2 = N->DestPosition;
    // The constant blend averages each border curve with a straight
    // interpolation; doubling an in-line point's offset from the chord
    // makes that average pass through the point.
    if (FWarpCalcType == mctConstantWeighted) {
        // The chord runs from corner to corner, not between neighbouring points, because the
        // straight interpolation it has to cancel does so too.
        const TD3DXVECTOR3 A = BezierLine->DestPosition, B = WarpLineEnd(BezierLine)->DestPosition;
        // With the chord at y = 0.5 and the point at 0.6, the curve is led through 2 * 0.6 - 0.5 =
        // 0.7; the average of 0.7 and 0.5 is the wanted 0.6. Corners lie on the chord and need no
        // change.
        if (P->IsInLine())
            V1 = D3D_Vec3Subtract(D3D_Vec3Scale(P->DestPosition, 2), D3D_Vec3Lerp(A, B, P->SourceFactor));
        if (N->IsInLine())
            V2 = D3D_Vec3Subtract(D3D_Vec3Scale(N->DestPosition, 2), D3D_Vec3Lerp(A, B, N->SourceFactor));
    }
    // Both control vectors point in the direction of travel along the line: P leaves with its Next
    // vector and N is reached with its Prev vector.
    return D3D_Vec3Hermite(V1, P->ControlVectorNext, V2, N->ControlVectorPrev, s);
}

// Walks the ring of border points once and brings direction, length and handles of each point's
// two control vectors into line with its flags. The lengths are settled in a fixed order: linear,
// then fixed or measured, then equal on both sides. SortPoints must have run before, since the
// linear lengths depend on the neighbours.
void TQMX_WarpConfiguration::ApplyControlVectorConstraints() {
    // Only tells whether any point is selected. The couplings below then apply to each point that
    // has the flag set, not just to the selected one.
    const bool Selected = FSelectedPoint != nullptr;
    const TQMX_WarpPointSelectionType Edited = FEditedPointType;
    TWarpPoint* Start = GetTopLine();
    TWarpPoint* P = Start;
    do {
        if (Selected && P->ControlVectorsRelative) {
            // The edited side leads and the other takes its direction but keeps its own length:
            // Next = (0, 2) with a Prev length of 3 gives Prev = (0, 3). A zero leading vector has
            // no direction, so the other side stays as it is.
            if ((Edited == wptPosition || Edited == wptCVNext) && D3D_Vec3Length(P->ControlVectorNext) > 0)
                P->ControlVectorPrev = D3D_Vec3Scale(WarpNormalized(P->ControlVectorNext), P->ControlVectorPrevLength);
            else if (Edited == wptCVPrev && D3D_Vec3Length(P->ControlVectorPrev) > 0)
                P->ControlVectorNext = D3D_Vec3Scale(WarpNormalized(P->ControlVectorPrev), P->ControlVectorNextLength);
        }
        WarpGuardedStep(WarpStepName(1), [P] {
            if (!P->ControlVectorPrevLengthLinear || D3D_Vec3Length(P->ControlVectorPrev) <= 0 || !P->PrevPoint) return;
            // The length becomes the share of the line between the two points. A corner has factor
            // 0, so with the previous point at 0.75 the difference -0.75 wraps to 0.25. Between
            // two corners the difference is 0 and stands for the whole line, 1.
            float d = P->SourceFactor - P->PrevPoint->SourceFactor;
            if (d < 0) d += 1;
            if (d == 0) d = 1;
            P->ControlVectorPrev = D3D_Vec3Scale(WarpNormalized(P->ControlVectorPrev), d);
            P->ControlVectorPrevLength = D3D_Vec3Length(P->ControlVectorPrev);
        });
        WarpGuardedStep(WarpStepName(2), [P] {
            if (!P->ControlVectorNextLengthLinear || D3D_Vec3Length(P->ControlVectorNext) <= 0 || !P->NextPoint) return;
            // Same rule towards the next point: from 0.75 to the corner at 0 the difference wraps
            // to 0.25.
            float d = P->NextPoint->SourceFactor - P->SourceFactor;
            if (d < 0) d += 1;
            if (d == 0) d = 1;
            P->ControlVectorNext = D3D_Vec3Scale(WarpNormalized(P->ControlVectorNext), d);
            P->ControlVectorNextLength = D3D_Vec3Length(P->ControlVectorNext);
        });
        // A free length follows the vector, a fixed one rescales the vector. The linear step has
        // already stored its length, so a vector that is both linear and fixed keeps the linear
        // length here.
        WarpGuardedStep(WarpStepName(3), [P] {
            if (!P->ControlVectorPrevLengthFixed)
                P->ControlVectorPrevLength = D3D_Vec3Length(P->ControlVectorPrev);
            else if (D3D_Vec3Length(P->ControlVectorPrev) > 0)
                P->ControlVectorPrev = D3D_Vec3Scale(WarpNormalized(P->ControlVectorPrev), P->ControlVectorPrevLength);
        });
        WarpGuardedStep(WarpStepName(4), [P] {
            if (!P->ControlVectorNextLengthFixed)
                P->ControlVectorNextLength = D3D_Vec3Length(P->ControlVectorNext);
            else if (D3D_Vec3Length(P->ControlVectorNext) > 0)
                P->ControlVectorNext = D3D_Vec3Scale(WarpNormalized(P->ControlVectorNext), P->ControlVectorNextLength);
        });
        // Needs the lengths just updated by steps 3 and 4. The length of the edited side is copied
        // to the other, unless that one is linear and gets its length from the point distance. A
        // zero vector on the other side stays zero, as it has no direction to scale.
        if (Selected && P->ControlVectorsSameLength) {
            if (Edited == wptPosition || Edited == wptCVNext) {
                if (D3D_Vec3Length(P->ControlVectorNext) > 0 && !P->ControlVectorPrevLengthLinear) {
                    P->ControlVectorPrev =
                        D3D_Vec3Scale(WarpNormalized(P->ControlVectorPrev), P->ControlVectorNextLength);
                    P->ControlVectorPrevLength = P->ControlVectorNextLength;
                }
            } else if (Edited == wptCVPrev) {
                if (D3D_Vec3Length(P->ControlVectorPrev) > 0 && !P->ControlVectorNextLengthLinear) {
                    P->ControlVectorNext =
                        D3D_Vec3Scale(WarpNormalized(P->ControlVectorNext), P->ControlVectorPrevLength);
                    P->ControlVectorNextLength = P->ControlVectorPrevLength;
                }
            }
        }
        // Handles sit a quarter of the vector away from the point, Prev behind it and Next ahead:
        // a point at x = 0.5 with Next.x = 0.4 has its handle at 0.6. They are placed last so that
        // they show the constrained vectors.
        P->MouseControlVectorPrev = D3D_Vec3Subtract(P->DestPosition, D3D_Vec3Scale(P->ControlVectorPrev, 0.25f));
        P->MouseControlVectorNext = D3D_Vec3Add(P->DestPosition, D3D_Vec3Scale(P->ControlVectorNext, 0.25f));
        P = P->NextPoint;
    } while (P && P != Start);
}

// Does for the four texture corners what the previous pass does for border points, without the
// couplings between the two sides. It also places the handles, which are drawn around the corner's
// border point although the values live in texture space.
void TQMX_WarpConfiguration::ApplyTexControlVectorConstraints() {
    TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    struct TTexCorner {
        TWarpTexPoint* T;
        void (TQMX_WarpBezierScreen::*Reset)(bool, bool, bool, bool);
        bool NegateM1, NegateM2;
    };
    // Prev is negated at the two bottom corners and Next at the two right ones. A wrong sign would
    // only misplace a handle, while a wrong reset method would give the corner another corner's
    // direction.
    const TTexCorner Corners[] = {
        {&S.TexTopLeft, &TQMX_WarpBezierScreen::ResetTopLeftTex, false, false},
        {&S.TexTopRight, &TQMX_WarpBezierScreen::ResetTopRightTex, false, true},
        {&S.TexBottomRight, &TQMX_WarpBezierScreen::ResetBottomRightTex, true, true},
        {&S.TexBottomLeft, &TQMX_WarpBezierScreen::ResetBottomLeftTex, true, false},
    };
    for (const TTexCorner& C : Corners) {
        TWarpTexPoint* T = C.T;
        if (T->ControlVectorPrevLengthLinear) {
            // A vector this short has no usable direction to scale, so the corner's Prev vector is
            // reset first. The step below still tests for zero before it scales.
            if (D3D_Vec3Length(T->ControlVectorPrev) <= 0.000001f) (S.*C.Reset)(true, false, false, false);
            WarpGuardedStep(WarpStepName(5), [T] {
                if (D3D_Vec3Length(T->ControlVectorPrev) <= 0 || !T->PrevPoint) return;
                // The length equals the distance of the two texture corners. A vector along the
                // edge with that length makes the Hermite curve a straight line of even speed, so
                // the texture is not stretched along it.
                const float L = D3D_Vec3Length(D3D_Vec3Subtract(T->DestPosition, T->PrevPoint->DestPosition));
                T->ControlVectorPrev = D3D_Vec3Scale(WarpNormalized(T->ControlVectorPrev), L);
                T->ControlVectorPrevLength = L;
            });
        } else {
            // Without the linear flag a free length is measured from the vector and a fixed length
            // is imposed on it.
            WarpGuardedStep(WarpStepName(6), [T] {
                if (!T->ControlVectorPrevLengthFixed)
                    T->ControlVectorPrevLength = D3D_Vec3Length(T->ControlVectorPrev);
                else if (D3D_Vec3Length(T->ControlVectorPrev) > 0)
                    T->ControlVectorPrev =
                        D3D_Vec3Scale(WarpNormalized(T->ControlVectorPrev), T->ControlVectorPrevLength);
            });
        }
        if (T->ControlVectorNextLengthLinear) {
            // Mirrors the Prev side: only the second flag is set, so a reset made for Next leaves
            // Prev alone.
            if (D3D_Vec3Length(T->ControlVectorNext) <= 0.000001f) (S.*C.Reset)(false, true, false, false);
            WarpGuardedStep(WarpStepName(7), [T] {
                if (D3D_Vec3Length(T->ControlVectorNext) <= 0 || !T->NextPoint) return;
                const float L = D3D_Vec3Length(D3D_Vec3Subtract(T->NextPoint->DestPosition, T->DestPosition));
                T->ControlVectorNext = D3D_Vec3Scale(WarpNormalized(T->ControlVectorNext), L);
                T->ControlVectorNextLength = L;
            });
        } else {
            WarpGuardedStep(WarpStepName(8), [T] {
                if (!T->ControlVectorNextLengthFixed)
                    T->ControlVectorNextLength = D3D_Vec3Length(T->ControlVectorNext);
                else if (D3D_Vec3Length(T->ControlVectorNext) > 0)
                    T->ControlVectorNext =
                        D3D_Vec3Scale(WarpNormalized(T->ControlVectorNext), T->ControlVectorNextLength);
            });
        }
        // A corner with no border point assigned has its handles around the origin of screen
        // space.
        T->PaintVectorSource = T->AssignedWarpPoint ? T->AssignedWarpPoint->DestPosition : TD3DXVECTOR3{};
        TD3DXVECTOR3 d = D3D_Vec3Subtract(T->SourcePosition, T->DestPosition);
        // Texture y grows downwards and screen y upwards. With the source at (0, 0) and the
        // destination at (0.1, 0.2), the handle lands 0.1 to the right of and 0.2 below the border
        // point.
        d.y = -d.y;
        T->MouseControlVectorDest = D3D_Vec3Subtract(T->PaintVectorSource, d);
        TD3DXVECTOR3 M1 = D3D_Vec3Scale(T->ControlVectorPrev, 0.25f), M2 = D3D_Vec3Scale(T->ControlVectorNext, 0.25f);
        // The texture vectors follow growing x and y, so unchanged signs would put some handles
        // outside the picture. At the top right corner Next = (0, 1) runs down the right edge;
        // adding it in screen space would go up, the negation turns it down into the picture.
        if (C.NegateM1) M1 = {-M1.x, -M1.y, M1.z};
        if (C.NegateM2) M2 = {-M2.x, -M2.y, M2.z};
        T->MouseControlVectorPrev = D3D_Vec3Subtract(T->PaintVectorSource, M1);
        T->MouseControlVectorNext = D3D_Vec3Add(T->PaintVectorSource, M2);
    }
}

// Sorting comes first because the constraints read neighbours, and the constraints come before the
// additional points because their handles are evaluated on the finished curves. The manager is
// told last, when the points are complete.
void TQMX_WarpConfiguration::CalculateWarpPoints() {
    FWarpBezierScreen->SortPoints();
    ApplyControlVectorConstraints();
    ApplyTexControlVectorConstraints();
    for (TWarpPoint* A = FWarpBezierScreen->AdditionalPoints; A; A = A->NextPoint) {
        const auto At = [&](float FactorX, float FactorY) {
            TQMX_D3D_Warp_Vertex V;
            // The point's own push is left out, so its handles do not move away under their own
            // effect; the pushes of other points still count. Passing false includes the viewport
            // offset correction of the output.
            CalcWarpVertexFor(FactorX, FactorY, V, false, A);
            return TD3DXVECTOR3{V.x, V.y, 0};
        };
        const float Sx = A->SourcePosition.x, Sy = A->SourcePosition.y;
        A->MouseControlVectorSource = At(Sx, Sy);
        A->MouseControlVectorDest = At(A->DestPosition.x, A->DestPosition.y);
        // Each anchor handle lies on the horizontal or vertical line through the source position,
        // bent by the warp like the picture.
        A->MouseControlVectorTopAncor = At(Sx, A->TopAncor);
        A->MouseControlVectorLeftAncor = At(A->LeftAncor, Sy);
        A->MouseControlVectorBottomAncor = At(Sx, A->BottomAncor);
        A->MouseControlVectorRightAncor = At(A->RightAncor, Sy);
    }
    if (FAssigned_Manager) FAssigned_Manager->TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(this);
}

// Adds two parts: the pushes of the additional points covering this position, and a mix of two
// surfaces, one spanned between the top and bottom curves, the other between the left and right
// ones. Factors have y down, the resulting position has y up.
void TQMX_WarpConfiguration::CalcVertexFor(float FactorX, float FactorY, TD3DXVECTOR3& Position,
                                           const TWarpPoint* AddPoint_ToIgnore) {
    // The pushes of the additional points: 1 at the source, 0 at the anchors.
    TD3DXVECTOR3 D{};
    for (const TWarpPoint* A = FWarpBezierScreen->AdditionalPoints; A; A = A->NextPoint) {
        if (A == AddPoint_ToIgnore) continue;
        // The anchors themselves are outside. The weight falls to 0 there anyway, so the area ends
        // without a step.
        if (!(A->LeftAncor < FactorX && FactorX < A->RightAncor && A->TopAncor < FactorY && FactorY < A->BottomAncor))
            continue;
        const float Sx = A->SourcePosition.x, Sy = A->SourcePosition.y;
        const auto Weight = [](float F, float S, float Low, float High) {
            // Each side of the source has its own ramp. With Low 0.25, S 0.5 and High 0.75, F =
            // 0.375 gives 0.125 / 0.25 = 0.5.
            const float Divisor = F < S ? S - Low : High - S;
            if (Divisor <= 0) return 1.0f;
            return F < S ? (F - Low) / Divisor : (High - F) / Divisor;
        };
        float wx = Weight(FactorX, Sx, A->LeftAncor, A->RightAncor);
        float wy = Weight(FactorY, Sy, A->TopAncor, A->BottomAncor);
        // The cosine flattens the ramp at the source and at the anchors, which avoids creases.
        // Both values come out between -1 and 0, so their product is positive again: 0.5 on both
        // axes gives -0.5 * -0.5 = 0.25.
        if (A->CalcType == wapctSmooth) {
            wx = (std::cos(std::numbers::pi_v<float> * wx) - 1) / 2;
            wy = (std::cos(std::numbers::pi_v<float> * wy) - 1) / 2;
        }
        const float w = std::fabs(wx * wy);
        // The push is measured in factor space and its y is turned for the screen. From (0.5, 0.5)
        // to (0.6, 0.7) it is (0.1, -0.2); a weight of 0.25 adds (0.025, -0.05). Overlapping areas
        // add up.
        TD3DXVECTOR3 Push = D3D_Vec3Subtract(A->DestPosition, A->SourcePosition);
        Push.y = -Push.y;
        D = D3D_Vec3Add(D, D3D_Vec3Scale(Push, w));
    }
    const TD3DXVECTOR3 Top = BezierLinePositionAt(FactorX, GetTopLine());
    // The lines run clockwise, so the bottom one starts at the right and the left one at the
    // bottom. FactorX = 0.25 is therefore found at 0.75 on the bottom line.
    const TD3DXVECTOR3 Bottom = BezierLinePositionAt(1 - FactorX, GetBottomLine());
    const TD3DXVECTOR3 Left = BezierLinePositionAt(1 - FactorY, GetLeftLine());
    const TD3DXVECTOR3 Right = BezierLinePositionAt(FactorY, GetRightLine());
    const TD3DXVECTOR3 Vtb = D3D_Vec3Lerp(Top, Bottom, FactorY);
    const TD3DXVECTOR3 Vlr = D3D_Vec3Lerp(Left, Right, FactorX);
    float a = 0.5f;
    if (FWarpCalcType == mctProgressiveWeighted) {
        // 0 near the top and bottom edges (Vtb is exact there), 1 near the
        // left and right edges (Vlr).
        const float cx = (0.5f - std::fabs(FactorX - 0.5f)) * 2;
        const float cy = (0.5f - std::fabs(FactorY - 0.5f)) * 2;
        const float HalfPi = std::numbers::pi_v<float> / 2;
        // At FactorX 0.5 and FactorY 0.1, cx is 1 and cy is 0.2, so a = 0.5 * sin(18 degrees),
        // about 0.15, mostly Vtb. Swapping the factors gives about 0.85, mostly Vlr. On the
        // diagonals cx equals cy and a stays 0.5, which also avoids 0 / 0 at the corners.
        if (cx > cy)
            a = std::clamp(0.5f * std::sin(cy / cx * HalfPi), 0.0f, 0.5f);
        else if (cy > cx)
            a = std::clamp(1 - 0.5f * std::sin(cx / cy * HalfPi), 0.5f, 1.0f);
    }
    Position = D3D_Vec3Add(D3D_Vec3Lerp(Vtb, Vlr, a), D);
}

// The texture coordinate is built like the position, from four Hermite edges and two surfaces, but
// always mixed half and half, whatever the calculation type.
void TQMX_WarpConfiguration::CalcWarpVertexFor(float FactorX, float FactorY, TQMX_D3D_Warp_Vertex& Vertex,
                                               bool FullStateRender, const TWarpPoint* AddPoint_ToIgnore) {
    TD3DXVECTOR3 P;
    CalcVertexFor(FactorX, FactorY, P, AddPoint_ToIgnore);
    Vertex.x = P.x;
    Vertex.y = P.y;
    Vertex.z = P.z;
    const TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
    const TD3DXVECTOR3 Top = D3D_Vec3Hermite(S.TexTopLeft.DestPosition, S.TexTopLeft.ControlVectorNext,
                                             S.TexTopRight.DestPosition, S.TexTopRight.ControlVectorPrev, FactorX);
    // Unlike the border lines, all four texture edges run with growing factors. The bottom edge
    // therefore starts with the left corner's Prev and ends with the right corner's Next, and
    // FactorX is used without reversal.
    const TD3DXVECTOR3 Bottom =
        D3D_Vec3Hermite(S.TexBottomLeft.DestPosition, S.TexBottomLeft.ControlVectorPrev, S.TexBottomRight.DestPosition,
                        S.TexBottomRight.ControlVectorNext, FactorX);
    const TD3DXVECTOR3 Left = D3D_Vec3Hermite(S.TexTopLeft.DestPosition, S.TexTopLeft.ControlVectorPrev,
                                              S.TexBottomLeft.DestPosition, S.TexBottomLeft.ControlVectorNext, FactorY);
    const TD3DXVECTOR3 Right =
        D3D_Vec3Hermite(S.TexTopRight.DestPosition, S.TexTopRight.ControlVectorNext, S.TexBottomRight.DestPosition,
                        S.TexBottomRight.ControlVectorPrev, FactorY);
    const TD3DXVECTOR3 UV = D3D_Vec3Lerp(D3D_Vec3Lerp(Top, Bottom, FactorY), D3D_Vec3Lerp(Left, Right, FactorX), 0.5f);
    Vertex.tu = UV.x;
    Vertex.tv = UV.y;
    // The preview ends here, so its tu5 and tv5 keep what the caller had in them.
    if (FullStateRender) return;
    // Output meshes widen the grid by the renderer's viewport offset.
    const int Pixels = CallOr(RendererServices().ViewportOffsetPixels, 0);
    const QSize Size = CallOr(RendererServices().BackBufferViewportSize, QSize());
    // The size test also keeps the divisions below from dividing by zero.
    if (Pixels != 0 && Size.width() > 0 && Size.height() > 0) {
        const float dx = float(Pixels) / float(Size.width()), dy = float(Pixels) / float(Size.height());
        // With 8 pixels on a width of 1600, dx is 0.005: x = 0.5 becomes 0.5025 and x = -0.5
        // becomes -0.5075. The grid grows and shifts by half the offset, to the left in x and
        // upwards in y.
        Vertex.x = Vertex.x * (1 + 2 * dx) - dx / 2;
        Vertex.y = Vertex.y * (1 + 2 * dy) + dy / 2;
    }
    Vertex.tu5 = Vertex.tu;
    Vertex.tv5 = Vertex.tv;
}

void TQMX_WarpConfiguration::CalcSoftedgeCoordsFor(int HeadID, float FactorX, float FactorY,
                                                   TQMX_D3D_Warp_Vertex& Vertex) {
    auto* Preset = MultiheadRenderedPreset();
    if (!Preset) return;
    // Taken before the head is looked up and held until the return, because the settings are read
    // through the Head pointer all the way down.
    const TQMX_MultiAdapterPresentationConfiguration_Preset::TObjectLock PresetLock(*Preset);
    const TQMX_SingleAdapterPresentationConfiguration* Head = Preset->GetAdapterConfig(HeadID);
    if (!Head) return;
    const float ox = Preset->FResulting_SoftedgeOverlapping.x, oy = Preset->FResulting_SoftedgeOverlapping.y;
    const float OffsetX = Preset->FSoftedgeCorrectionOffset, OffsetY = Preset->FSoftedgeCorrectionOffsetY;
    // The area's own soft-edge warp bends its blend coordinate.
    const auto AreaWarpPoint = [&](TQMX_ViewportSoftedgeArea Area, TD3DXVECTOR3& P) {
        if (!Head->SoftedgeMaskWarpEnabled[size_t(Area)] || !FAssigned_Manager) return false;
        TQMX_WarpConfiguration* Warp = FAssigned_Manager->GetWarpByName(Head->SoftedgeMaskWarpName[size_t(Area)]);
        // A warp does not bend its own blend coordinate. On false P is not written and the callers
        // fall back to the plain factor, which is also the case when the lookup finds no warp.
        if (!Warp || Warp == this) return false;
        Warp->CalcVertexFor(FactorX, FactorY, P, nullptr);
        return true;
    };
    const auto Coord = [&](TQMX_ViewportSoftedgeArea Area, float Inside, float Overlap, float Offset) {
        // An overlap of 0 or less is no overlap: fully inside.
        if (!(Overlap > 0)) return 1.0f;
        // Runs from 0 at the outer edge to 1 where the overlap ends: Inside 0.1 of an overlap of
        // 0.2 gives 0.5, and a correction of 0.5 raises that to 0.75. The value is not clamped, so
        // further inside it exceeds 1.
        return (Inside / Overlap - Head->SoftedgeManualOffset[size_t(Area)] - Offset) *
               (Head->SoftedgeCorrection[size_t(Area)] + 1);
    };
    TD3DXVECTOR3 P;
    if (Head->ActuallyUsingSoftedgeArea[vsaLeft]) {
        // Mirrors the warp's shift around the plain factor. An unbent warp has P.x + 0.5 = FactorX
        // and changes nothing; at FactorX 0.1 with P.x = -0.37 the warped place is 0.13 and f
        // becomes 0.07.
        const float f = AreaWarpPoint(vsaLeft, P) ? 2 * FactorX - (P.x + 0.5f) : FactorX;
        Vertex.tu1 = Coord(vsaLeft, f, ox, OffsetX);
        Vertex.tv1 = 0.5f;
    }
    if (Head->ActuallyUsingSoftedgeArea[vsaRight]) {
        const float f = AreaWarpPoint(vsaRight, P) ? 2 * FactorX - (P.x + 0.5f) : FactorX;
        // The right area counts its distance from the right edge, hence 1 - f.
        Vertex.tu2 = Coord(vsaRight, 1 - f, ox, OffsetX);
        Vertex.tv2 = 0.5f;
    }
    if (Head->ActuallyUsingSoftedgeArea[vsaTop]) {
        // P.y grows upwards from the centre, so 0.5 - P.y turns it back into a factor that grows
        // downwards: P.y = 0.38 is 0.12, and FactorY 0.1 gives g = 0.08.
        const float g = AreaWarpPoint(vsaTop, P) ? 2 * FactorY - (0.5f - P.y) : FactorY;
        Vertex.tu3 = Coord(vsaTop, g, oy, OffsetY);
        Vertex.tv3 = 0.5f;
    }
    if (Head->ActuallyUsingSoftedgeArea[vsaBottom]) {
        const float g = AreaWarpPoint(vsaBottom, P) ? 2 * FactorY - (0.5f - P.y) : FactorY;
        Vertex.tu4 = Coord(vsaBottom, 1 - g, oy, OffsetY);
        Vertex.tv4 = 0.5f;
    }
}
