// The mask editor's point operations and mouse editing, on the outline of
// the current channel. They run on the main thread; the mouse editing holds
// the renderer's rendering lock while it changes points, and the editor
// holds it around the other operations that change points.
//
// The pointer is mapped through the preview mesh's matrices as in the warp
// editor (TQMX_EditorViewMapping): a handle is hit when the picking ray
// through the pointer passes within the handle radius of it.

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using TMaskEditPoint = TQMX_SoftedgeMaskBezierPoint;

constexpr uint32_t cMaskMsgLButtonDown = 513, cMaskMsgLButtonUp = 514, cMaskMsgLButtonDblClk = 515;
constexpr float cMaskHandleHitSize = 0.01f, cMaskMinHitRadius = 0.0005f, cMaskMinZoomFactor = 0.001f;

float maskMouseClampAwayFromZero(float V, float Min) {
    if (V > -Min && V < 0) return -Min;
    if (V >= 0 && V < Min) return Min;
    return V;
}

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
    TMaskEditPoint*& First = FSoftedgeMaskBezierScreen->AdditionalPoints;
    if (!First) {
        First = P;
    } else {
        TMaskEditPoint* Last = First;
        while (Last->NextPoint) Last = Last->NextPoint;
        Last->NextPoint = P;
        P->PrevPoint = Last;
    }
    P->PointType = mptAdditionalPoint;
    P->CalcType = mapctSmooth;
    P->SourcePosition = {Position.x + 0.5f, 0.5f - Position.y, 0};
    P->DestPosition = P->SourcePosition;
    P->TopAncor = P->SourcePosition.y - 0.25f;
    P->BottomAncor = P->SourcePosition.y + 0.25f;
    P->LeftAncor = P->SourcePosition.x - 0.25f;
    P->RightAncor = P->SourcePosition.x + 0.25f;
    return P;
}

bool TQMX_SoftedgeMaskConfiguration::DeleteSelectedSoftedgeMaskPoint() {
    TMaskEditPoint* P = FSelected_SoftedgeMaskPoint;
    if (!P || (P->PointType != mptPointInLine && P->PointType != mptAdditionalPoint)) {
        FSelected_SoftedgeMaskPoint = nullptr;
        return true;
    }
    // No is the default: a question nobody answers wipes nothing.
    const int Answer = CallOr(
        WindowLayerServices().MessageBox, int(mrNo), QStringLiteral("Really delete selected SoftedgeMask-point?"),
        QStringLiteral("Confirm delete"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MessageBoxTimeOutMS);
    if (Answer != mrYes) return false;
    if (P == FSoftedgeMaskBezierScreen->AdditionalPoints) FSoftedgeMaskBezierScreen->AdditionalPoints = P->NextPoint;
    if (P->PrevPoint) P->PrevPoint->NextPoint = P->NextPoint;
    if (P->NextPoint) P->NextPoint->PrevPoint = P->PrevPoint;
    if (FMouseOver_SoftedgeMaskPoint == P) FMouseOver_SoftedgeMaskPoint = nullptr;
    FSelected_SoftedgeMaskPoint = nullptr;
    FEdited_SoftedgeMaskPoint = nullptr;
    delete P;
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
    if (Value != FSelected_SoftedgeMaskPoint) FSelected_SoftedgeMaskPoint = Value;
}

// ---- mouse editing ----------------------------------------------------------

float TQMX_SoftedgeMaskConfiguration::EditorZoomFactor() const {
    float Z = 1;
    if (FPreview_EditorView) Z *= FEditorView_Zoom;
    return maskMouseClampAwayFromZero(Z, cMaskMinZoomFactor);
}

bool TQMX_SoftedgeMaskConfiguration::ProccessMouseEditing(const TQMX_EditorMouse& Mouse) {
    FEdited_MousePosOldX = FEdited_MousePosX;
    FEdited_MousePosOldY = FEdited_MousePosY;
    const uint32_t Msg = Mouse.Msg;
    const bool Left = Mouse.Left || Msg == cMaskMsgLButtonDown || Msg == cMaskMsgLButtonUp;
    const bool Right = Mouse.Right || Msg == 516 || Msg == 517;
    if (Msg != cMaskMsgLButtonDblClk && FEdited_SoftedgeMaskPoint && Left == EditedOld_LButtonDown &&
        Right == EditedOld_RButtonDown && Mouse.X == FEdited_MousePosX && Mouse.Y == FEdited_MousePosY)
        return false;
    EditedOld_Msg = Msg;
    EditedOld_LButtonDown = Left;
    EditedOld_RButtonDown = Right;
    FEdited_MousePosX = Mouse.X;
    FEdited_MousePosY = Mouse.Y;
    if (Mouse.ClientWidth <= 0 || Mouse.ClientHeight <= 0) return false;

    // The render thread must never see half-changed points.
    void* R = Renderer();
    if (!MultiheadEnterRendering(R)) return false;
    const auto Unlock = qScopeGuard([R] { MultiheadLeaveRendering(R); });

    bool Result = false;
    const float W = float(Mouse.ClientWidth), H = float(Mouse.ClientHeight);
    const float Z = EditorZoomFactor();
    const TQMX_EditorViewMapping View = EditorViewMapping(Mouse.ClientWidth, Mouse.ClientHeight);
    TD3DXVECTOR3 RayOrigin, RayDirection;
    const bool Ray = View.PickingRay(Mouse.X, Mouse.Y, RayOrigin, RayDirection);
    if (!Ray)
        MultiheadRendererHint(QStringLiteral(
            "TQMX_SoftedgeMaskConfiguration.ProccessMouseEditing() exception: the view cannot be inverted"));
    const TD3DXVECTOR3 M = View.ToScreen(Mouse.X, Mouse.Y);
    TMaskEditPoint* C = nullptr;  // the current point of the hit tests

    const auto Hit = [&](const TD3DXVECTOR3& Handle) {
        const float Radius = maskMouseClampAwayFromZero(cMaskHandleHitSize / Z, cMaskMinHitRadius);
        return Ray && TQMX_EditorViewMapping::SphereProbe(Handle, Radius, RayOrigin, RayDirection);
    };
    const auto HitTestHandle = [&](const TD3DXVECTOR3& Handle, bool Update, TQMX_SoftedgeMaskPointSelectionType Type) {
        const bool IsHit = Hit(Handle);
        if (!Update) return IsHit;
        if (IsHit) {
            if (!C->MouseOver[size_t(Type)]) {
                C->MouseOver[size_t(Type)] = true;
                Result = true;
            }
            FMouseOver_SoftedgeMaskPoint = C;
            FMouseOver_SoftedgeMaskPointType = Type;
            if (Left) {
                FSelected_SoftedgeMaskPoint = C;
                FEdited_SoftedgeMaskPoint = C;
                FEdited_SoftedgeMaskPointType = Type;
                Result = true;
            }
            FMouseOffsetVector = D3D_Vec3Subtract(M, TD3DXVECTOR3{Handle.x, Handle.y, 0});
            return true;
        }
        if (C->MouseOver[size_t(Type)]) {
            C->MouseOver[size_t(Type)] = false;
            Result = true;
        }
        if (C == FMouseOver_SoftedgeMaskPoint && Type == FMouseOver_SoftedgeMaskPointType)
            FMouseOver_SoftedgeMaskPoint = nullptr;
        if (!Left && C == FEdited_SoftedgeMaskPoint && Msg == cMaskMsgLButtonDblClk) {
            FEdited_SoftedgeMaskPoint = nullptr;
            Result = true;
        }
        return false;
    };
    const auto IsInner = [](const TMaskEditPoint* P) { return P->PointType == mptAdditionalPoint; };

    // 1. Release of the grabbed handle once the pointer left it.
    if (FEdited_SoftedgeMaskPoint && !Left && Msg != cMaskMsgLButtonDblClk) {
        C = FEdited_SoftedgeMaskPoint;
        const TD3DXVECTOR3 Pos = IsInner(C) ? C->MouseControlVectorSource : C->DestPosition;
        if (!HitTestHandle(Pos, false, mptPosition)) {
            C->MouseOver[mptPosition] = C->MouseOver[mptCVPrev] = C->MouseOver[mptCVNext] = false;
            FEdited_SoftedgeMaskPoint = nullptr;
            Result = true;
        }
    }

    // 2. Right button: steps the view by the pointer's offset from the centre.
    if (Right && !Left) {
        if (Mouse.X == FEdited_MousePosOldX || Mouse.Y == FEdited_MousePosOldY) {
            FPreview_EditorView = true;
            FEditorView_PanX += (Mouse.X - W / 2) / W / FEditorView_Zoom;
            FEditorView_PanY += (Mouse.Y - H / 2) / H / FEditorView_Zoom;
            ForceRecalcAll(false);
            Result = true;
        }
        return Result;
    }

    // 3. Double click: deletes the selected point when one of its handles is
    // under the pointer, otherwise inserts an outline point.
    if (Msg == cMaskMsgLButtonDblClk) {
        if (TMaskEditPoint* S = FSelected_SoftedgeMaskPoint) {
            C = S;
            const bool OnHandle = IsInner(S) ? (HitTestHandle(S->MouseControlVectorSource, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorDest, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorTopAncor, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorBottomAncor, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorLeftAncor, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorRightAncor, false, mptPosition))
                                             : (HitTestHandle(S->DestPosition, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorPrev, false, mptPosition) ||
                                                HitTestHandle(S->MouseControlVectorNext, false, mptPosition));
            if (OnHandle) return DeleteSelectedSoftedgeMaskPoint();
        }
        float NewSourceFactor = 0.5f;
        TMaskEditPoint* F = FindNearestBorderSoftedgeMaskPoint(NewSourceFactor, M, 100.0f);
        if (!F) F = StartPoint();
        auto* N = new TMaskEditPoint{};
        N->PointType = mptPointInLine;
        N->SourceFactor = NewSourceFactor;
        N->ControlVectorPrev = N->ControlVectorNext = F->ControlVectorNext;
        N->ControlVectorsRelative = true;
        N->DestPosition = M;
        N->ControlVectorPrevLengthLinear = N->ControlVectorNextLengthLinear = true;
        N->ControlVectorPrevLength = N->ControlVectorNextLength = 1.0f;
        N->PrevPoint = F;
        N->NextPoint = F->NextPoint;
        if (F->NextPoint) F->NextPoint->PrevPoint = N;
        F->NextPoint = N;
        FSelected_SoftedgeMaskPoint = FEdited_SoftedgeMaskPoint = N;
        FEdited_SoftedgeMaskPointType = mptPosition;
        ForceRecalcAll(true);
        FIsDirty = true;
        return true;
    }

    // 4. Drag of the grabbed handle: it goes where the pointer minus the
    // grab offset is.
    if (Left && FEdited_SoftedgeMaskPoint) {
        TMaskEditPoint* E = FEdited_SoftedgeMaskPoint;
        if (!E->MouseOver[size_t(FEdited_SoftedgeMaskPointType)]) return Result;
        const TD3DXVECTOR3 T = D3D_Vec3Subtract(M, FMouseOffsetVector);
        const auto FlippedDelta = [&T](const TD3DXVECTOR3& Handle) {
            const TD3DXVECTOR3 D = D3D_Vec3Subtract(Handle, T);
            return TD3DXVECTOR3{-D.x, D.y, 0};
        };
        if (IsInner(E)) {
            const bool Adjust = Editor_AdditionalPoint_AdjustPositionMode || Mouse.Shift;
            const auto MoveAll = [E](const TD3DXVECTOR3& d) {
                E->LeftAncor += d.x;
                E->RightAncor += d.x;
                E->TopAncor += d.y;
                E->BottomAncor += d.y;
            };
            switch (FEdited_SoftedgeMaskPointType) {
                case mptPosition: {
                    const TD3DXVECTOR3 d = FlippedDelta(E->MouseControlVectorSource);
                    E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
                    E->SourcePosition.z = 0;
                    if (Adjust) {
                        E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
                        MoveAll(d);
                    }
                    break;
                }
                case mptDestPosition: {
                    const TD3DXVECTOR3 d = FlippedDelta(E->MouseControlVectorDest);
                    E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
                    if (Adjust) {
                        E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
                        MoveAll(d);
                    }
                    break;
                }
                case mptLeftAncor:
                    E->LeftAncor += FlippedDelta(E->MouseControlVectorLeftAncor).x;
                    break;
                case mptRightAncor:
                    E->RightAncor += FlippedDelta(E->MouseControlVectorRightAncor).x;
                    break;
                case mptTopAncor:
                    E->TopAncor += FlippedDelta(E->MouseControlVectorTopAncor).y;
                    break;
                case mptBottomAncor:
                    E->BottomAncor += FlippedDelta(E->MouseControlVectorBottomAncor).y;
                    break;
                default:
                    break;
            }
        } else {
            switch (FEdited_SoftedgeMaskPointType) {
                case mptPosition: {
                    E->DestPosition = T;
                    if (E->PointType == mptStart) E->DestPosition = {-0.5f, T.y, 0};
                    if (E->PointType == mptEnd) E->DestPosition = {0.5f, T.y, 0};
                    // Every outline point's factor follows its x.
                    TMaskEditPoint* Start = StartPoint();
                    TMaskEditPoint* P = Start;
                    do {
                        P->SourceFactor = std::clamp(P->DestPosition.x + 0.5f, 0.0f, 1.0f);
                        P = P->NextPoint;
                    } while (P && P != Start);
                    break;
                }
                case mptCVPrev:
                    E->ControlVectorPrev = D3D_Vec3Add(
                        E->ControlVectorPrev, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorPrev, T), 1 / 0.25f));
                    break;
                case mptCVNext:
                    E->ControlVectorNext = D3D_Vec3Subtract(
                        E->ControlVectorNext, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorNext, T), 1 / 0.25f));
                    break;
                default:
                    break;
            }
        }
        ForceRecalcAll(true);
        CalculateSoftedgeMaskPoints();
        FIsDirty = true;
        return true;
    }

    // 5. Hover and grab: the selected point's edited handle first, then the
    // outline from the start point, then the inner points.
    if (!Left || Msg == cMaskMsgLButtonDown || Msg == cMaskMsgLButtonUp) {
        if (TMaskEditPoint* S = FSelected_SoftedgeMaskPoint) {
            C = S;
            TD3DXVECTOR3 Handle = S->DestPosition;
            bool Valid = true;
            if (IsInner(S)) {
                switch (FEdited_SoftedgeMaskPointType) {
                    case mptPosition:
                        Handle = S->MouseControlVectorSource;
                        break;
                    case mptDestPosition:
                        Handle = S->MouseControlVectorDest;
                        break;
                    case mptTopAncor:
                        Handle = S->MouseControlVectorTopAncor;
                        break;
                    case mptBottomAncor:
                        Handle = S->MouseControlVectorBottomAncor;
                        break;
                    case mptLeftAncor:
                        Handle = S->MouseControlVectorLeftAncor;
                        break;
                    case mptRightAncor:
                        Handle = S->MouseControlVectorRightAncor;
                        break;
                    default:
                        Valid = false;
                        break;
                }
            } else {
                switch (FEdited_SoftedgeMaskPointType) {
                    case mptPosition:
                        Handle = S->DestPosition;
                        break;
                    case mptCVPrev:
                        Handle = S->MouseControlVectorPrev;
                        break;
                    case mptCVNext:
                        Handle = S->MouseControlVectorNext;
                        break;
                    default:
                        Valid = false;
                        break;
                }
            }
            if (Valid) HitTestHandle(Handle, true, FEdited_SoftedgeMaskPointType);
        }
        if (!Result) {
            TMaskEditPoint* First = StartPoint();
            for (TMaskEditPoint* B = First; B && !Result;) {
                C = B;
                if (!HitTestHandle(B->DestPosition, true, mptPosition) && !Result)
                    if (!HitTestHandle(B->MouseControlVectorPrev, true, mptCVPrev) && !Result)
                        HitTestHandle(B->MouseControlVectorNext, true, mptCVNext);
                B = B->NextPoint;
                if (B == First) break;
            }
        }
        if (!Result) {
            for (TMaskEditPoint* A = FSoftedgeMaskBezierScreen->AdditionalPoints; A && !Result; A = A->NextPoint) {
                C = A;
                // Up to the first hit of this point; a hover that changed ends the search.
                if (HitTestHandle(A->MouseControlVectorSource, true, mptPosition) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorDest, true, mptDestPosition) || Result) continue;
                if (A != FSelected_SoftedgeMaskPoint) continue;
                if (HitTestHandle(A->MouseControlVectorTopAncor, true, mptTopAncor) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorBottomAncor, true, mptBottomAncor) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorLeftAncor, true, mptLeftAncor) || Result) continue;
                HitTestHandle(A->MouseControlVectorRightAncor, true, mptRightAncor);
            }
        }
    }

    // 6. Dragging empty space pans the editor view.
    if (!Result && Left && Msg != cMaskMsgLButtonDown && Msg != cMaskMsgLButtonUp) {
        FPreview_EditorView = true;
        FEditorView_PanX -= (Mouse.X - FEdited_MousePosOldX) / W / FEditorView_Zoom / 0.9f;
        FEditorView_PanY -= (Mouse.Y - FEdited_MousePosOldY) / H / FEditorView_Zoom / 0.9f;
        ForceRecalcAll(false);
        Result = true;
    }
    return Result;
}
