// Mouse editing of a warp on its editor preview. The pointer is mapped
// through the preview mesh's matrices (TQMX_EditorViewMapping), the ones the
// renderer draws the preview with: a handle is hit when the picking ray
// through the pointer passes within the handle radius of it, and the pointer's
// screen position is where that ray meets the screen plane.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/RendererServices.h"

#include <QScopeGuard>

#include <cmath>

namespace {

constexpr uint32_t cWarpMsgLButtonDown = 513, cWarpMsgLButtonUp = 514, cWarpMsgLButtonDblClk = 515;
constexpr float cWarpHandleHitSize = 0.01f, cWarpMinHitRadius = 0.0005f, cWarpMinZoomFactor = 0.001f;

float warpMouseClampAwayFromZero(float V, float Min) {
    if (V > -Min && V < 0) return -Min;
    if (V >= 0 && V < Min) return Min;
    return V;
}

}  // namespace

float TQMX_WarpConfiguration::EditorZoomFactor() const {
    float Z = 1;
    if (FPreview_WarpView) Z *= FWarpView_Zoom;
    if (FPreview_EditorView) Z *= FEditorView_Zoom;
    return warpMouseClampAwayFromZero(Z, cWarpMinZoomFactor);
}

bool TQMX_WarpConfiguration::ProccessMouseEditing(const TQMX_EditorMouse& Mouse) {
    FEdited_MousePosOldX = FEdited_MousePosX;
    FEdited_MousePosOldY = FEdited_MousePosY;
    const uint32_t Msg = Mouse.Msg;
    const bool Left = Mouse.Left || Msg == cWarpMsgLButtonDown || Msg == cWarpMsgLButtonUp;
    const bool Right = Mouse.Right || Msg == 516 || Msg == 517;
    if (Msg != cWarpMsgLButtonDblClk && FEdited_WarpPoint && Left == EditedOld_LButtonDown &&
        Right == EditedOld_RButtonDown && Editor_InTexMode == EditedOld_Editor_InTexMode &&
        Mouse.X == FEdited_MousePosX && Mouse.Y == FEdited_MousePosY)
        return false;
    EditedOld_Msg = Msg;
    EditedOld_LButtonDown = Left;
    EditedOld_RButtonDown = Right;
    EditedOld_Editor_InTexMode = Editor_InTexMode;
    FEdited_MousePosX = Mouse.X;
    FEdited_MousePosY = Mouse.Y;
    if (Mouse.ClientWidth <= 0 || Mouse.ClientHeight <= 0) return false;

    // The render thread must never see half-changed points.
    void* R = Renderer();
    if (R && RendererServices().EnterRenderingLock && !RendererServices().EnterRenderingLock(R, 0xFFFFFFFFu))
        return false;
    const auto Unlock = qScopeGuard([R] {
        if (R) CallIfSet(RendererServices().LeaveRenderingLock, R);
    });

    bool Result = false;
    const float W = float(Mouse.ClientWidth), H = float(Mouse.ClientHeight);
    const float Z = EditorZoomFactor();
    const TQMX_EditorViewMapping View = EditorViewMapping(Mouse.ClientWidth, Mouse.ClientHeight);
    TD3DXVECTOR3 RayOrigin, RayDirection;
    const bool Ray = View.PickingRay(Mouse.X, Mouse.Y, RayOrigin, RayDirection);
    if (!Ray)
        MultiheadRendererHint(
            QStringLiteral("TQMX_WarpConfiguration.ProccessMouseEditing() exception: the view cannot be inverted"));
    const TD3DXVECTOR3 M = View.ToScreen(Mouse.X, Mouse.Y);
    TQMX_WarpBezierPoint* C = nullptr;  // the current point of the hit tests

    const auto Hit = [&](const TD3DXVECTOR3& Handle) {
        const float Radius = warpMouseClampAwayFromZero(cWarpHandleHitSize / Z, cWarpMinHitRadius);
        return Ray && TQMX_EditorViewMapping::SphereProbe(Handle, Radius, RayOrigin, RayDirection);
    };
    const auto HitTestHandle = [&](const TD3DXVECTOR3& Handle, bool Update, TQMX_WarpPointSelectionType Type) {
        const bool IsHit = Hit(Handle);
        if (!Update) return IsHit;
        if (IsHit) {
            if (!C->MouseOver[size_t(Type)]) {
                C->MouseOver[size_t(Type)] = true;
                Result = true;
            }
            FMouseOver_WarpPoint = C;
            FMouseOver_WarpPointType = Type;
            if (Left) {
                FSelected_WarpPoint = C;
                FEdited_WarpPoint = C;
                FEdited_WarpPointType = Type;
                Result = true;
            }
            FMouseOffsetVector = D3D_Vec3Subtract(M, TD3DXVECTOR3{Handle.x, Handle.y, 0});
            return true;
        }
        if (C->MouseOver[size_t(Type)]) {
            C->MouseOver[size_t(Type)] = false;
            Result = true;
        }
        if (C == FMouseOver_WarpPoint && Type == FMouseOver_WarpPointType) FMouseOver_WarpPoint = nullptr;
        if (!Left && C == FEdited_WarpPoint && Msg == cWarpMsgLButtonDblClk) {
            FEdited_WarpPoint = nullptr;
            Result = true;
        }
        return false;
    };
    const auto IsInner = [](const TQMX_WarpBezierPoint* P) { return P->PointType == wptAdditionalPoint; };

    // 1. Release of the grabbed handle once the pointer left it.
    if (FEdited_WarpPoint && !Left && Msg != cWarpMsgLButtonDblClk) {
        C = FEdited_WarpPoint;
        const TD3DXVECTOR3 Pos = IsInner(C) ? C->MouseControlVectorSource : C->DestPosition;
        if (!HitTestHandle(Pos, false, wptPosition)) {
            C->MouseOver[wptPosition] = C->MouseOver[wptCVPrev] = C->MouseOver[wptCVNext] = false;
            FEdited_WarpPoint = nullptr;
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
    // under the pointer, otherwise inserts.
    if (Msg == cWarpMsgLButtonDblClk) {
        if (Editor_InTexMode) return Result;
        if (TQMX_WarpBezierPoint* S = FSelected_WarpPoint) {
            C = S;
            const bool OnHandle = IsInner(S) ? (HitTestHandle(S->MouseControlVectorSource, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorDest, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorTopAncor, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorBottomAncor, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorLeftAncor, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorRightAncor, false, wptPosition))
                                             : (HitTestHandle(S->DestPosition, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorPrev, false, wptPosition) ||
                                                HitTestHandle(S->MouseControlVectorNext, false, wptPosition));
            if (OnHandle) return DeleteSelectedWarpPoint();
        }
        float NewSourceFactor = 0.5f;
        if (Mouse.Control)
            FSelected_WarpPoint = nullptr;
        else
            FSelected_WarpPoint = FindNearestBorderWarpPoint(NewSourceFactor, M, Mouse.Shift ? 100.0f : 0.1f);
        if (!FSelected_WarpPoint) {
            FSelected_WarpPoint = AddAdditionalPoint(M);
            FEdited_WarpPoint = FSelected_WarpPoint;
            FEdited_WarpPointType = wptPosition;
        } else {
            TQMX_WarpBezierPoint* F = FSelected_WarpPoint;
            auto* N = new TQMX_WarpBezierPoint{};
            N->PointType = wptPointInLine;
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
            FSelected_WarpPoint = FEdited_WarpPoint = N;
            FEdited_WarpPointType = wptPosition;
        }
        ForceRecalcAll(true);
        FIsDirty = true;
        return true;
    }

    // 4. Drag of the grabbed handle: it goes where the pointer minus the
    // grab offset is.
    if (Left && FEdited_WarpPoint) {
        TQMX_WarpBezierPoint* E = FEdited_WarpPoint;
        if (!E->MouseOver[size_t(FEdited_WarpPointType)]) return Result;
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
            switch (FEdited_WarpPointType) {
                case wptPosition: {
                    const TD3DXVECTOR3 d = FlippedDelta(E->MouseControlVectorSource);
                    E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
                    E->SourcePosition.z = 0;
                    if (Adjust) {
                        E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
                        MoveAll(d);
                    }
                    break;
                }
                case wptDestPosition: {
                    const TD3DXVECTOR3 d = FlippedDelta(E->MouseControlVectorDest);
                    E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
                    if (Adjust) {
                        E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
                        MoveAll(d);
                    }
                    break;
                }
                case wptLeftAncor:
                    E->LeftAncor += FlippedDelta(E->MouseControlVectorLeftAncor).x;
                    break;
                case wptRightAncor:
                    E->RightAncor += FlippedDelta(E->MouseControlVectorRightAncor).x;
                    break;
                case wptTopAncor:
                    E->TopAncor += FlippedDelta(E->MouseControlVectorTopAncor).y;
                    break;
                case wptBottomAncor:
                    E->BottomAncor += FlippedDelta(E->MouseControlVectorBottomAncor).y;
                    break;
                default:
                    break;
            }
        } else if (TQMX_WarpBezierTexPoint* X = E->AssignedWarpTexPoint; X && Editor_InTexMode && FWarpType == wtWarp) {
            // A texture corner: its handles move the texture coordinate and
            // its tangents (in factor space, y downward); the corner's own
            // position stays.
            const TQMX_WarpBezierScreen& S = *FWarpBezierScreen;
            TD3DXVECTOR3 d{};
            switch (FEdited_WarpPointType) {
                case wptCVPrev:
                    d = D3D_Vec3Scale(D3D_Vec3Subtract(X->MouseControlVectorPrev, T), 1 / 0.25f);
                    break;
                case wptCVNext:
                    d = D3D_Vec3Scale(D3D_Vec3Subtract(X->MouseControlVectorNext, T), 1 / 0.25f);
                    break;
                case wptDestPosition:
                    d = FlippedDelta(X->MouseControlVectorDest);
                    break;
                default:
                    break;
            }
            // The corners whose handles are drawn mirrored.
            const bool Mirrored = (FEdited_WarpPointType == wptCVNext && X == &S.TexTopRight) ||
                                  ((FEdited_WarpPointType == wptCVPrev || FEdited_WarpPointType == wptCVNext) &&
                                   X == &S.TexBottomRight) ||
                                  (FEdited_WarpPointType == wptCVPrev && X == &S.TexBottomLeft);
            if (Mirrored) {
                d.x = -d.x;
                d.y = -d.y;
            }
            switch (FEdited_WarpPointType) {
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
        } else {
            switch (FEdited_WarpPointType) {
                case wptPosition:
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
                    break;
                case wptCVPrev:
                    E->ControlVectorPrev = D3D_Vec3Add(
                        E->ControlVectorPrev, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorPrev, T), 1 / 0.25f));
                    break;
                case wptCVNext:
                    E->ControlVectorNext = D3D_Vec3Subtract(
                        E->ControlVectorNext, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorNext, T), 1 / 0.25f));
                    break;
                default:
                    break;
            }
        }
        ForceRecalcAll(true);
        CalculateWarpPoints();
        FIsDirty = true;
        return true;
    }

    // 5. Hover and grab: the selected point's edited handle first, then the
    // border ring, then the inner points (not in texture mode, where the
    // preview does not draw them).
    if (!Left || Msg == cWarpMsgLButtonDown || Msg == cWarpMsgLButtonUp) {
        if (TQMX_WarpBezierPoint* S = FSelected_WarpPoint) {
            C = S;
            TD3DXVECTOR3 Handle = S->DestPosition;
            bool Valid = true;
            if (TQMX_WarpBezierTexPoint* X = S->AssignedWarpTexPoint; X && Editor_InTexMode) {
                switch (FEdited_WarpPointType) {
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
            } else if (IsInner(S)) {
                switch (FEdited_WarpPointType) {
                    case wptPosition:
                        Handle = S->MouseControlVectorSource;
                        break;
                    case wptDestPosition:
                        Handle = S->MouseControlVectorDest;
                        break;
                    case wptTopAncor:
                        Handle = S->MouseControlVectorTopAncor;
                        break;
                    case wptBottomAncor:
                        Handle = S->MouseControlVectorBottomAncor;
                        break;
                    case wptLeftAncor:
                        Handle = S->MouseControlVectorLeftAncor;
                        break;
                    case wptRightAncor:
                        Handle = S->MouseControlVectorRightAncor;
                        break;
                    default:
                        Valid = false;
                        break;
                }
            } else {
                switch (FEdited_WarpPointType) {
                    case wptPosition:
                        Handle = S->DestPosition;
                        break;
                    case wptCVPrev:
                        Handle = S->MouseControlVectorPrev;
                        break;
                    case wptCVNext:
                        Handle = S->MouseControlVectorNext;
                        break;
                    default:
                        Valid = false;
                        break;
                }
            }
            if (Valid && !(IsInner(S) && Editor_InTexMode)) HitTestHandle(Handle, true, FEdited_WarpPointType);
        }
        if (!Result && Editor_InTexMode && FSelected_WarpPoint && FSelected_WarpPoint->AssignedWarpTexPoint) {
            // Texture mode: the texture corners' handles, then each corner's
            // own position.
            TQMX_WarpBezierTexPoint* First = &FWarpBezierScreen->TexTopLeft;
            for (TQMX_WarpBezierTexPoint* X = First; X && !Result;) {
                C = X->AssignedWarpPoint;
                if (C && !HitTestHandle(X->MouseControlVectorDest, true, wptDestPosition) && !Result)
                    if (!HitTestHandle(X->MouseControlVectorPrev, true, wptCVPrev) && !Result)
                        if (!HitTestHandle(X->MouseControlVectorNext, true, wptCVNext) && !Result)
                            HitTestHandle(C->DestPosition, true, wptPosition);
                X = X->NextPoint;
                if (X == First) break;
            }
        } else if (!Result) {
            TQMX_WarpBezierPoint* First = &FWarpBezierScreen->TopLine;
            for (TQMX_WarpBezierPoint* B = First; B && !Result;) {
                C = B;
                if (!HitTestHandle(B->DestPosition, true, wptPosition) && !Result)
                    if (!HitTestHandle(B->MouseControlVectorPrev, true, wptCVPrev) && !Result)
                        HitTestHandle(B->MouseControlVectorNext, true, wptCVNext);
                B = B->NextPoint;
                if (B == First) break;
            }
        }
        if (!Result && !Editor_InTexMode) {
            for (TQMX_WarpBezierPoint* A = FWarpBezierScreen->AdditionalPoints; A && !Result; A = A->NextPoint) {
                C = A;
                // Up to the first hit of this point; a hover that changed ends the search.
                if (HitTestHandle(A->MouseControlVectorSource, true, wptPosition) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorDest, true, wptDestPosition) || Result) continue;
                if (A != FSelected_WarpPoint) continue;
                if (HitTestHandle(A->MouseControlVectorTopAncor, true, wptTopAncor) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorBottomAncor, true, wptBottomAncor) || Result) continue;
                if (HitTestHandle(A->MouseControlVectorLeftAncor, true, wptLeftAncor) || Result) continue;
                HitTestHandle(A->MouseControlVectorRightAncor, true, wptRightAncor);
            }
        }
    }

    // 6. Dragging empty space pans the editor view.
    if (!Result && Left && Msg != cWarpMsgLButtonDown && Msg != cWarpMsgLButtonUp) {
        FPreview_EditorView = true;
        FEditorView_PanX -= (Mouse.X - FEdited_MousePosOldX) / W / FEditorView_Zoom / 0.9f;
        FEditorView_PanY -= (Mouse.Y - FEdited_MousePosOldY) / H / FEditorView_Zoom / 0.9f;
        ForceRecalcAll(false);
        Result = true;
    }
    return Result;
}
