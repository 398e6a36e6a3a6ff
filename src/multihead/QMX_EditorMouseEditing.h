#pragma once
// The mouse editing that the warp and the soft-edge mask editors share: the
// event filter, the view's step and pan, the hit tests of the handles on the
// preview, the insertion of an in-line point and the drags of the tangents
// and of the additional points. Each editor adds what only it does (the
// warp's texture corners, the mask's outline rules).

#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_RenderMeshData.h"
#include "multihead/QMX_WarpBezierPoints.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>
#include <QString>

#include <cstdint>

// A mouse event of an editor's preview: the message number (512 move, 513 /
// 514 left down / up, 515 left double click, 516 / 517 right down / up), the
// pointer in client pixels, the client size and the button and key states.
struct TQMX_EditorMouse {
    uint32_t Msg = 512;
    float X = 0, Y = 0;
    int ClientWidth = 0, ClientHeight = 0;
    bool Left = false, Right = false, Shift = false, Control = false;
};

constexpr uint32_t cEditorMsgLButtonDown = 513, cEditorMsgLButtonUp = 514, cEditorMsgLButtonDblClk = 515;

// The last mouse event an editor took, and where the pointer was before it.
struct TQMX_EditorMouseTrack {
    uint32_t Msg = 0;
    bool LButtonDown = false, RButtonDown = false;
    float PosX = 0, PosY = 0, PosOldX = 0, PosOldY = 0;

    static bool LeftOf(const TQMX_EditorMouse& Mouse) {
        return Mouse.Left || Mouse.Msg == cEditorMsgLButtonDown || Mouse.Msg == cEditorMsgLButtonUp;
    }
    static bool RightOf(const TQMX_EditorMouse& Mouse) { return Mouse.Right || Mouse.Msg == 516 || Mouse.Msg == 517; }

    // Notes the event; false for one that repeats the last while a handle is
    // grabbed (SameMode: nothing else of the editor changed either).
    bool Take(const TQMX_EditorMouse& Mouse, bool Left, bool Right, bool Grabbed, bool SameMode) {
        PosOldX = PosX;
        PosOldY = PosY;
        if (Mouse.Msg != cEditorMsgLButtonDblClk && Grabbed && Left == LButtonDown && Right == RButtonDown &&
            SameMode && Mouse.X == PosX && Mouse.Y == PosY)
            return false;
        Msg = Mouse.Msg;
        LButtonDown = Left;
        RButtonDown = Right;
        PosX = Mouse.X;
        PosY = Mouse.Y;
        return true;
    }

    // Right button: the view steps by the pointer's offset from the centre
    // when the pointer stays on a row or a column; false when it did not.
    bool StepView(const TQMX_EditorMouse& Mouse, float Zoom, bool& Preview, float& PanX, float& PanY) const {
        if (Mouse.X != PosOldX && Mouse.Y != PosOldY) return false;
        const float W = float(Mouse.ClientWidth), H = float(Mouse.ClientHeight);
        Preview = true;
        PanX += (Mouse.X - W / 2) / W / Zoom;
        PanY += (Mouse.Y - H / 2) / H / Zoom;
        return true;
    }

    // Dragging empty space pans the view with the pointer.
    void PanView(const TQMX_EditorMouse& Mouse, float Zoom, bool& Preview, float& PanX, float& PanY) const {
        const float W = float(Mouse.ClientWidth), H = float(Mouse.ClientHeight);
        Preview = true;
        PanX -= (Mouse.X - PosOldX) / W / Zoom / 0.9f;
        PanY -= (Mouse.Y - PosOldY) / H / Zoom / 0.9f;
    }
};

inline float QMX_EditorClampAwayFromZero(float V, float Min) {
    if (V > -Min && V < 0) return -Min;
    if (V >= 0 && V < Min) return Min;
    return V;
}

constexpr float cEditorMinZoomFactor = 0.001f;

// The handles of a point, the same for warp and mask points.
enum TQMX_EditorHandle : int32_t {
    ehPosition,
    ehCVPrev,
    ehCVNext,
    ehDestPosition,
    ehLeftAncor,
    ehRightAncor,
    ehTopAncor,
    ehBottomAncor
};
static_assert(int(wptBottomAncor) == ehBottomAncor && int(mptBottomAncor) == ehBottomAncor &&
              int(wptDestPosition) == ehDestPosition && int(mptDestPosition) == ehDestPosition);

// What differs between the two kinds of points.
template <class TPoint>
struct TQMX_EditorPointKinds;
template <>
struct TQMX_EditorPointKinds<TQMX_WarpBezierPoint> {
    using THandle = TQMX_WarpPointSelectionType;
    static constexpr TQMX_WarpPointType InLine = wptPointInLine, Inner = wptAdditionalPoint;
    static constexpr TQMX_WarpAdditionalPointCalcType Smooth = wapctSmooth;
};
template <>
struct TQMX_EditorPointKinds<TQMX_SoftedgeMaskBezierPoint> {
    using THandle = TQMX_SoftedgeMaskPointSelectionType;
    static constexpr TQMX_SoftedgeMaskPointType InLine = mptPointInLine, Inner = mptAdditionalPoint;
    static constexpr TQMX_SoftedgeMaskAdditionalPointCalcType Smooth = mapctSmooth;
};

// The editor's state of a configuration of TPoint points: its view (zoom,
// pan, whether the preview shows it), the selected, hovered and grabbed
// point and handle, the preview mesh, the last mouse event, the grab offset
// and the preview's materials. A view value that differs (a
// NaN always does) is stored and the configuration's meshes get new
// matrices (TConfig::ForceRecalcAll(false)).
template <class TConfig, class TPoint>
class TQMX_EditorState {
public:
    float EditorView_Zoom() const { return FEditorView_Zoom; }
    float EditorView_PanX() const { return FEditorView_PanX; }
    float EditorView_PanY() const { return FEditorView_PanY; }
    bool Preview_EditorView() const { return FPreview_EditorView; }
    void SetEditorView_Zoom(float Value) { SetViewValue(FEditorView_Zoom, Value); }
    void SetEditorView_PanX(float Value) { SetViewValue(FEditorView_PanX, Value); }
    void SetEditorView_PanY(float Value) { SetViewValue(FEditorView_PanY, Value); }
    void SetPreview_EditorView(bool Value) { SetViewFlag(FPreview_EditorView, Value); }

    using TEditorPoint = TPoint;
    using THandle = typename TQMX_EditorPointKinds<TPoint>::THandle;
    // The preview's mesh (nil until drawn).
    TQMX_MeshDataForCommandManager* FEditedMeshData = nullptr;
    TPoint* FSelectedPoint = nullptr;
    TPoint* FMouseOverPoint = nullptr;
    TPoint* FEditedPoint = nullptr;
    THandle FMouseOverPointType = THandle(ehPosition);
    THandle FEditedPointType = THandle(ehPosition);
    TQMX_EditorMouseTrack FMouseTrack;
    TD3DXVECTOR3 FMouseOffsetVector;
    // The preview's grid or line brightness, and the head picture's.
    TD3DCOLORVALUE Editor_GridMaterial;
    TD3DCOLORVALUE Editor_ScreenMaterial{0.8f, 0.8f, 0.8f, 1.0f};
    bool Editor_AdditionalPoint_AdjustPositionMode = false;
    bool Editor_ContentUpdateRequested = false;

protected:
    explicit TQMX_EditorState(const TD3DCOLORVALUE& GridMaterial) : Editor_GridMaterial(GridMaterial) {}
    ~TQMX_EditorState() = default;

    // Releases the mesh of a drawing context of Meshes, or every mesh without
    // a command manager. The preview's mesh takes the grabbed and the
    // selected point with it.
    void ReleaseMeshes(TQMX_ContextMeshes& Meshes, TQMX_D3D12_Renderer_CommandManager* CmdManager, int HeadID,
                       bool FullStateRender) {
        if (Meshes.Release(CmdManager, HeadID, FullStateRender, [this](TQMX_MeshDataForCommandManager* Mesh) {
                if (!Mesh) return;
                if (Mesh == FEditedMeshData) ForgetPreviewMesh();
                Mesh->ReleaseGpuObjects();
            }))
            ForgetPreviewMesh();
    }
    void ForgetPreviewMesh() {
        FEditedMeshData = nullptr;
        FEditedPoint = nullptr;
        FSelectedPoint = nullptr;
    }

    void SetViewValue(float& Field, float Value) {
        if (Field == Value) return;  // a NaN never equals
        Field = Value;
        static_cast<TConfig*>(this)->ForceRecalcAll(false);
    }
    void SetViewFlag(bool& Field, bool Value) {
        if (Field == Value) return;
        Field = Value;
        static_cast<TConfig*>(this)->ForceRecalcAll(false);
    }

    float FEditorView_Zoom = 1.0f, FEditorView_PanX = 0, FEditorView_PanY = 0;
    bool FPreview_EditorView = true;
};

template <class TPoint>
bool QMX_EditorIsInner(const TPoint* P) {
    return P->PointType == TQMX_EditorPointKinds<TPoint>::Inner;
}

// The hit tests of one mouse event: the picking ray through the pointer, the
// point under test (C) and whether anything changed (Result). A test that
// updates marks the handle under the pointer as hovered, and grabs it with
// the left button.
template <class TPoint>
class TQMX_EditorHandlePicker {
public:
    using THandle = typename TQMX_EditorPointKinds<TPoint>::THandle;
    // The editor's selection the tests change.
    struct TSelection {
        TPoint*& MouseOver;
        THandle& MouseOverType;
        TPoint*& Selected;
        TPoint*& Edited;
        THandle& EditedType;
        TD3DXVECTOR3& MouseOffset;
    };

    // Owner names the editor in the hint for a view that cannot be inverted.
    TQMX_EditorHandlePicker(TSelection Selection, const TQMX_EditorViewMapping& View, const TQMX_EditorMouse& Mouse,
                            bool Left, float Zoom, const QString& Owner)
        : S(Selection), FLeft(Left), FMsg(Mouse.Msg), FZoom(Zoom) {
        FRay = View.PickingRay(Mouse.X, Mouse.Y, FRayOrigin, FRayDirection);
        if (!FRay)
            MultiheadRendererHint(Owner +
                                  QStringLiteral(".ProccessMouseEditing() exception: the view cannot be inverted"));
        M = View.ToScreen(Mouse.X, Mouse.Y);
    }

    TPoint* Edited() const { return S.Edited; }

    TPoint* C = nullptr;  // the current point of the hit tests
    bool Result = false;
    TD3DXVECTOR3 M;  // the pointer on the screen plane

    bool Hit(const TD3DXVECTOR3& Handle) const {
        const float Radius = QMX_EditorClampAwayFromZero(0.01f / FZoom, 0.0005f);
        return FRay && TQMX_EditorViewMapping::SphereProbe(Handle, Radius, FRayOrigin, FRayDirection);
    }

    // Whether Handle of C is under the pointer; with Update, the hover and
    // the grab follow.
    bool Test(const TD3DXVECTOR3& Handle, bool Update, THandle Type) {
        const bool IsHit = Hit(Handle);
        if (!Update) return IsHit;
        if (IsHit) {
            if (!C->MouseOver[size_t(Type)]) {
                C->MouseOver[size_t(Type)] = true;
                Result = true;
            }
            S.MouseOver = C;
            S.MouseOverType = Type;
            if (FLeft) {
                S.Selected = C;
                S.Edited = C;
                S.EditedType = Type;
                Result = true;
            }
            S.MouseOffset = D3D_Vec3Subtract(M, TD3DXVECTOR3{Handle.x, Handle.y, 0});
            return true;
        }
        if (C->MouseOver[size_t(Type)]) {
            C->MouseOver[size_t(Type)] = false;
            Result = true;
        }
        if (C == S.MouseOver && Type == S.MouseOverType) S.MouseOver = nullptr;
        if (!FLeft && C == S.Edited && FMsg == cEditorMsgLButtonDblClk) {
            S.Edited = nullptr;
            Result = true;
        }
        return false;
    }

    // The grabbed point let go once the pointer left its position.
    void ReleaseEdited() {
        if (!S.Edited || FLeft || FMsg == cEditorMsgLButtonDblClk) return;
        C = S.Edited;
        const TD3DXVECTOR3 Pos = QMX_EditorIsInner(C) ? C->MouseControlVectorSource : C->DestPosition;
        if (!Test(Pos, false, THandle(ehPosition))) {
            C->MouseOver[ehPosition] = C->MouseOver[ehCVPrev] = C->MouseOver[ehCVNext] = false;
            S.Edited = nullptr;
            Result = true;
        }
    }

    // Whether one of the handles of P is under the pointer.
    bool OnAHandleOf(TPoint* P) {
        C = P;
        const THandle T = THandle(ehPosition);
        if (QMX_EditorIsInner(P))
            return Test(P->MouseControlVectorSource, false, T) || Test(P->MouseControlVectorDest, false, T) ||
                   Test(P->MouseControlVectorTopAncor, false, T) || Test(P->MouseControlVectorBottomAncor, false, T) ||
                   Test(P->MouseControlVectorLeftAncor, false, T) || Test(P->MouseControlVectorRightAncor, false, T);
        return Test(P->DestPosition, false, T) || Test(P->MouseControlVectorPrev, false, T) ||
               Test(P->MouseControlVectorNext, false, T);
    }

    // The handle of P that Type names; false for a type P has not.
    static bool HandleOf(const TPoint* P, THandle Type, TD3DXVECTOR3& Handle) {
        if (QMX_EditorIsInner(P)) {
            switch (int(Type)) {
                case ehPosition:
                    Handle = P->MouseControlVectorSource;
                    return true;
                case ehDestPosition:
                    Handle = P->MouseControlVectorDest;
                    return true;
                case ehTopAncor:
                    Handle = P->MouseControlVectorTopAncor;
                    return true;
                case ehBottomAncor:
                    Handle = P->MouseControlVectorBottomAncor;
                    return true;
                case ehLeftAncor:
                    Handle = P->MouseControlVectorLeftAncor;
                    return true;
                case ehRightAncor:
                    Handle = P->MouseControlVectorRightAncor;
                    return true;
                default:
                    return false;
            }
        }
        switch (int(Type)) {
            case ehPosition:
                Handle = P->DestPosition;
                return true;
            case ehCVPrev:
                Handle = P->MouseControlVectorPrev;
                return true;
            case ehCVNext:
                Handle = P->MouseControlVectorNext;
                return true;
            default:
                return false;
        }
    }

    // The ring of line points from First: each point's position, then its
    // tangents, up to the first change.
    void HoverRing(TPoint* First) {
        for (TPoint* B = First; B && !Result;) {
            C = B;
            if (!Test(B->DestPosition, true, THandle(ehPosition)) && !Result)
                if (!Test(B->MouseControlVectorPrev, true, THandle(ehCVPrev)) && !Result)
                    Test(B->MouseControlVectorNext, true, THandle(ehCVNext));
            B = B->NextPoint;
            if (B == First) break;
        }
    }

    // The additional points from First: source and destination, and the
    // anchors of the selected one.
    void HoverInnerPoints(TPoint* First) {
        for (TPoint* A = First; A && !Result; A = A->NextPoint) {
            C = A;
            // Up to the first hit of this point; a hover that changed ends the search.
            if (Test(A->MouseControlVectorSource, true, THandle(ehPosition)) || Result) continue;
            if (Test(A->MouseControlVectorDest, true, THandle(ehDestPosition)) || Result) continue;
            if (A != S.Selected) continue;
            if (Test(A->MouseControlVectorTopAncor, true, THandle(ehTopAncor)) || Result) continue;
            if (Test(A->MouseControlVectorBottomAncor, true, THandle(ehBottomAncor)) || Result) continue;
            if (Test(A->MouseControlVectorLeftAncor, true, THandle(ehLeftAncor)) || Result) continue;
            Test(A->MouseControlVectorRightAncor, true, THandle(ehRightAncor));
        }
    }

private:
    TSelection S;
    bool FLeft;
    uint32_t FMsg;
    float FZoom;
    bool FRay = false;
    TD3DXVECTOR3 FRayOrigin, FRayDirection;
};

// P becomes the last additional point of the list from First: a smooth one
// at Position (screen space) in factor space, with anchors 0.25 around it.
template <class TPoint>
void QMX_EditorAppendInnerPoint(TPoint*& First, TPoint* P, const TD3DXVECTOR3& Position) {
    if (!First) {
        First = P;
    } else {
        TPoint* Last = First;
        while (Last->NextPoint) Last = Last->NextPoint;
        Last->NextPoint = P;
        P->PrevPoint = Last;
    }
    P->PointType = TQMX_EditorPointKinds<TPoint>::Inner;
    P->CalcType = TQMX_EditorPointKinds<TPoint>::Smooth;
    P->SourcePosition = {Position.x + 0.5f, 0.5f - Position.y, 0};
    P->DestPosition = P->SourcePosition;
    P->TopAncor = P->SourcePosition.y - 0.25f;
    P->BottomAncor = P->SourcePosition.y + 0.25f;
    P->LeftAncor = P->SourcePosition.x - 0.25f;
    P->RightAncor = P->SourcePosition.x + 0.25f;
}

// The editor's pointers to points that a deletion must clear.
template <class TPoint>
struct TQMX_EditorPointRefs {
    TPoint*& Selected;
    TPoint*& MouseOver;
    TPoint*& Edited;
};

// Deletes the selected point (an in-line or additional point; First heads
// the additional points) after asking Question: No is the default, so a
// question nobody answers wipes nothing. False when the answer was No.
template <class TPoint>
bool QMX_EditorDeleteSelectedPoint(TPoint*& First, TQMX_EditorPointRefs<TPoint> Refs, const QString& Question) {
    TPoint* P = Refs.Selected;
    const int Answer = CallOr(WindowLayerServices().MessageBox, int(mrNo), Question, QStringLiteral("Confirm delete"),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MessageBoxTimeOutMS);
    if (Answer != mrYes) return false;
    if (P == First) First = P->NextPoint;
    if (P->PrevPoint) P->PrevPoint->NextPoint = P->NextPoint;
    if (P->NextPoint) P->NextPoint->PrevPoint = P->PrevPoint;
    if (Refs.MouseOver == P) Refs.MouseOver = nullptr;
    Refs.Selected = nullptr;
    Refs.Edited = nullptr;
    delete P;
    return true;
}

// A new in-line point at M after F, with F's next tangent and a factor.
template <class TPoint>
TPoint* QMX_EditorInsertLinePoint(TPoint* F, float SourceFactor, const TD3DXVECTOR3& M) {
    auto* N = new TPoint{};
    N->PointType = TQMX_EditorPointKinds<TPoint>::InLine;
    N->SourceFactor = SourceFactor;
    N->ControlVectorPrev = N->ControlVectorNext = F->ControlVectorNext;
    N->ControlVectorsRelative = true;
    N->DestPosition = M;
    N->ControlVectorPrevLengthLinear = N->ControlVectorNextLengthLinear = true;
    N->ControlVectorPrevLength = N->ControlVectorNextLength = 1.0f;
    N->PrevPoint = F;
    N->NextPoint = F->NextPoint;
    if (F->NextPoint) F->NextPoint->PrevPoint = N;
    F->NextPoint = N;
    return N;
}

// The pointer's offset from a handle, mirrored in x (factor space).
inline TD3DXVECTOR3 QMX_EditorFlippedDelta(const TD3DXVECTOR3& Handle, const TD3DXVECTOR3& T) {
    const TD3DXVECTOR3 D = D3D_Vec3Subtract(Handle, T);
    return TD3DXVECTOR3{-D.x, D.y, 0};
}

// The drag of an additional point's handle to T: source or destination (with
// Adjust, the other and the anchors along) or one anchor.
template <class TPoint>
void QMX_EditorDragInnerPoint(TPoint* E, int Type, const TD3DXVECTOR3& T, bool Adjust) {
    const auto MoveAll = [E](const TD3DXVECTOR3& d) {
        E->LeftAncor += d.x;
        E->RightAncor += d.x;
        E->TopAncor += d.y;
        E->BottomAncor += d.y;
    };
    switch (Type) {
        case ehPosition: {
            const TD3DXVECTOR3 d = QMX_EditorFlippedDelta(E->MouseControlVectorSource, T);
            E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
            E->SourcePosition.z = 0;
            if (Adjust) {
                E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
                MoveAll(d);
            }
            break;
        }
        case ehDestPosition: {
            const TD3DXVECTOR3 d = QMX_EditorFlippedDelta(E->MouseControlVectorDest, T);
            E->DestPosition = D3D_Vec3Add(E->DestPosition, d);
            if (Adjust) {
                E->SourcePosition = D3D_Vec3Add(E->SourcePosition, d);
                MoveAll(d);
            }
            break;
        }
        case ehLeftAncor:
            E->LeftAncor += QMX_EditorFlippedDelta(E->MouseControlVectorLeftAncor, T).x;
            break;
        case ehRightAncor:
            E->RightAncor += QMX_EditorFlippedDelta(E->MouseControlVectorRightAncor, T).x;
            break;
        case ehTopAncor:
            E->TopAncor += QMX_EditorFlippedDelta(E->MouseControlVectorTopAncor, T).y;
            break;
        case ehBottomAncor:
            E->BottomAncor += QMX_EditorFlippedDelta(E->MouseControlVectorBottomAncor, T).y;
            break;
        default:
            break;
    }
}

// The drag of a line point's tangent handle to T; other handles stay.
template <class TPoint>
void QMX_EditorDragTangent(TPoint* E, int Type, const TD3DXVECTOR3& T) {
    if (Type == ehCVPrev)
        E->ControlVectorPrev =
            D3D_Vec3Add(E->ControlVectorPrev, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorPrev, T), 1 / 0.25f));
    else if (Type == ehCVNext)
        E->ControlVectorNext = D3D_Vec3Subtract(
            E->ControlVectorNext, D3D_Vec3Scale(D3D_Vec3Subtract(E->MouseControlVectorNext, T), 1 / 0.25f));
}

// The order of one mouse event's steps after the editor took the event and
// the rendering lock, the same in both editors; the editor's own steps are
// its EditPointsByDoubleClick, DragEditedHandle and HoverHandles.
struct TQMX_EditorMouseSteps {
    // One mouse event of the editor's preview: taken (a repeat while a
    // handle is grabbed and SameMode holds answers false; Taken runs once it
    // was taken), then, on a client area and under the renderer's rendering
    // lock (the render thread must never see half-changed points), the
    // steps of Run. Owner names the editor in hints.
    template <class TEditor, class FTaken>
    static bool Process(TEditor& E, const TQMX_EditorMouse& Mouse, bool SameMode, const QString& Owner, FTaken Taken) {
        const bool Left = TQMX_EditorMouseTrack::LeftOf(Mouse);
        const bool Right = TQMX_EditorMouseTrack::RightOf(Mouse);
        if (!E.FMouseTrack.Take(Mouse, Left, Right, E.FEditedPoint != nullptr, SameMode)) return false;
        Taken();
        if (Mouse.ClientWidth <= 0 || Mouse.ClientHeight <= 0) return false;
        void* R = E.Renderer();
        if (!MultiheadEnterRendering(R)) return false;
        const auto Unlock = qScopeGuard([R] { MultiheadLeaveRendering(R); });
        TQMX_EditorHandlePicker<typename TEditor::TEditorPoint> P(
            {E.FMouseOverPoint, E.FMouseOverPointType, E.FSelectedPoint, E.FEditedPoint, E.FEditedPointType,
             E.FMouseOffsetVector},
            E.EditorViewMapping(Mouse.ClientWidth, Mouse.ClientHeight), Mouse, Left, E.EditorZoomFactor(), Owner);
        return Run(E, P, Mouse, Left, Right);
    }

    template <class TEditor, class TPicker>
    static bool Run(TEditor& E, TPicker& P, const TQMX_EditorMouse& Mouse, bool Left, bool Right) {
        const uint32_t Msg = Mouse.Msg;
        // 1. Release of the grabbed handle once the pointer left it.
        P.ReleaseEdited();

        // 2. Right button: steps the view by the pointer's offset from the centre.
        if (Right && !Left) {
            if (E.FMouseTrack.StepView(Mouse, E.FEditorView_Zoom, E.FPreview_EditorView, E.FEditorView_PanX,
                                       E.FEditorView_PanY)) {
                E.ForceRecalcAll(false);
                P.Result = true;
            }
            return P.Result;
        }

        // 3. Double click: deletes or inserts a point.
        if (Msg == cEditorMsgLButtonDblClk) return E.EditPointsByDoubleClick(Mouse, P);

        // 4. Drag of the grabbed handle.
        if (Left && P.Edited()) return E.DragEditedHandle(Mouse, P);

        // 5. Hover and grab.
        if (!Left || Msg == cEditorMsgLButtonDown || Msg == cEditorMsgLButtonUp) E.HoverHandles(P);

        // 6. Dragging empty space pans the editor view.
        if (!P.Result && Left && Msg != cEditorMsgLButtonDown && Msg != cEditorMsgLButtonUp) {
            E.FMouseTrack.PanView(Mouse, E.FEditorView_Zoom, E.FPreview_EditorView, E.FEditorView_PanX,
                                  E.FEditorView_PanY);
            E.ForceRecalcAll(false);
            P.Result = true;
        }
        return P.Result;
    }
};
