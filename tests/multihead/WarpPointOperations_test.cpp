// The warp editor's point operations and its mouse editing on the preview
// view: adding, deleting (asked, No at time-out), finding where an in-line
// point goes, selection and texture mode, corner resets; hover, grab, drag,
// double-click insertion by modifier, panning and the rendering lock.

#include "foundation/ZEL_MessageBox.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Slack for values that are only computed. Checks on positions that went through whole pixels use
// a wider one of their own.
constexpr float kOpsEps = 1e-5f;

// Each test gets a fresh warp without a manager, and a message box that shows nothing: it notes
// what it was asked and returns Answer at once.
class WarpPointOperations : public ::testing::Test {
protected:
    void SetUp() override {
        TWindowLayerServices W;
        // The function captures the fixture, and the service table is global, so TearDown has to
        // empty the table before the fixture goes.
        W.MessageBox = [this](const QString& Text, const QString& Caption, int Flags, int TimeOut) {
            Asked.push_back(Caption + QLatin1Char('|') + Text);
            LastFlags = Flags;
            LastTimeOut = TimeOut;
            return Answer;
        };
        SetWindowLayerServices(W);
        // Works out the points before a test reads or grabs them. Tests that add a point and then
        // aim the mouse at it call this again.
        Warp.CalculateWarpPoints();
    }
    void TearDown() override {
        // Empties both tables, also the renderer's, because the lock test fills that one with
        // functions that refer to its own locals.
        SetWindowLayerServices({});
        SetRendererServices({});
    }
    // A mouse event on a 500 x 500 preview at screen position S.
    TQMX_EditorMouse opsMouseAt(uint32_t Msg, const TD3DXVECTOR3& S, bool Left) {
        TQMX_EditorMouse M;
        M.Msg = Msg;
        M.ClientWidth = M.ClientHeight = 500;
        // The mapping is asked for on each call, so a changed pan or zoom is followed. Its size
        // must equal ClientWidth and ClientHeight, or the pixel would belong to another view.
        const TQMX_EditorViewMapping V = Warp.EditorViewMapping(500, 500);
        V.ToPixel(S, M.X, M.Y);
        M.Left = Left;
        return M;
    }
    int countAdditional() {
        int N = 0;
        // Inner points form an open list that ends at null, unlike the ring of border points
        // counted below.
        for (auto* A = Warp.FirstAdditionalPoint(); A; A = A->NextPoint) ++N;
        return N;
    }
    int countInLine() {
        int N = 0;
        // The walk starts behind the top-left corner and stops when it is back there. Corners are
        // on the ring too but add 0, since their type is not wptPointInLine.
        for (auto* P = Warp.GetTopLine()->NextPoint; P && P != Warp.GetTopLine(); P = P->NextPoint)
            N += P->PointType == wptPointInLine;
        return N;
    }

    TQMX_WarpConfiguration Warp{nullptr, QString(), wtWarp};
    // One entry for each question, as "Caption|Text".
    std::vector<QString> Asked;
    int Answer = mrYes;
    int LastFlags = 0, LastTimeOut = 0;
};

// Screen space has its origin in the middle with y upwards, factor space starts at the top left
// with y downwards: x + 0.5 and 0.5 - y. So (0.4, -0.3) becomes (0.9, 0.8).
TEST_F(WarpPointOperations, AddAdditionalPointSitsInFactorSpaceWithAnchorsAround) {
    struct {
        TD3DXVECTOR3 Screen;
        float Sx, Sy;
    } const Cases[] = {{{0, 0, 0}, 0.5f, 0.5f}, {{-0.25f, 0.25f, 0}, 0.25f, 0.25f}, {{0.4f, -0.3f, 0.7f}, 0.9f, 0.8f}};
    // The point added before. It is null for the first case, which shows that new points go to the
    // end of the list.
    TQMX_WarpBezierPoint* Prev = nullptr;
    for (const auto& C : Cases) {
        TQMX_WarpBezierPoint* A = Warp.AddAdditionalPoint(C.Screen);
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->PointType, wptAdditionalPoint);
        EXPECT_EQ(A->CalcType, wapctSmooth);
        EXPECT_NEAR(A->SourcePosition.x, C.Sx, kOpsEps);
        EXPECT_NEAR(A->SourcePosition.y, C.Sy, kOpsEps);
        // The third case comes in with z = 0.7, which must be dropped.
        EXPECT_EQ(A->SourcePosition.z, 0);
        EXPECT_NEAR(A->DestPosition.x, C.Sx, kOpsEps);
        EXPECT_NEAR(A->LeftAncor, C.Sx - 0.25f, kOpsEps);
        // The anchors are not clamped to 0..1: for the third case the right one lies at 0.9 + 0.25
        // = 1.15.
        EXPECT_NEAR(A->RightAncor, C.Sx + 0.25f, kOpsEps);
        EXPECT_NEAR(A->TopAncor, C.Sy - 0.25f, kOpsEps);
        EXPECT_NEAR(A->BottomAncor, C.Sy + 0.25f, kOpsEps);
        EXPECT_EQ(A->PrevPoint, Prev);
        Prev = A;
    }
    EXPECT_EQ(countAdditional(), 3);
    EXPECT_FALSE(Warp.IsDirty());  // the caller marks
}

TEST_F(WarpPointOperations, DeleteAsksForInnerAndLinePointsAndOnlyClearsCorners) {
    TQMX_WarpBezierPoint* A1 = Warp.AddAdditionalPoint({0, 0, 0});
    TQMX_WarpBezierPoint* A2 = Warp.AddAdditionalPoint({0.1f, 0, 0});
    // A corner: nothing asked, selection cleared, true.
    Warp.SetSelected_WarpPoint(Warp.GetRightLine());
    // True means that the deletion was not refused, not that a point is gone: a corner and an
    // empty selection give true as well.
    EXPECT_TRUE(Warp.DeleteSelectedWarpPoint());
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Warp.Selected_WarpPoint(), nullptr);
    EXPECT_TRUE(Warp.DeleteSelectedWarpPoint());  // no selection
    // No (and the time-out's answer, No being the default) keeps the point.
    Answer = mrNo;
    Warp.SetSelected_WarpPoint(A1);
    EXPECT_FALSE(Warp.DeleteSelectedWarpPoint());
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], QStringLiteral("Confirm delete|Really delete selected warp-point?"));
    // The mask cuts out the low bits with the kind of buttons, as the flag for the default button
    // is held in higher bits.
    EXPECT_EQ(LastFlags & 0x7, MB_YESNO);
    EXPECT_TRUE(LastFlags & MB_DEFBUTTON2);
    EXPECT_EQ(LastTimeOut, MessageBoxTimeOutMS);
    // A refused deletion leaves both the list and the dirty flag alone.
    EXPECT_EQ(Warp.FirstAdditionalPoint(), A1);
    EXPECT_FALSE(Warp.IsDirty());
    // Yes on the head of the list: the second becomes the head.
    Answer = mrYes;
    EXPECT_TRUE(Warp.DeleteSelectedWarpPoint());
    EXPECT_EQ(Warp.FirstAdditionalPoint(), A2);
    // The new head must not point back to the deleted point.
    EXPECT_EQ(A2->PrevPoint, nullptr);
    EXPECT_TRUE(Warp.IsDirty());
    EXPECT_EQ(Warp.Selected_WarpPoint(), nullptr);
    Warp.SetSelected_WarpPoint(A2);
    EXPECT_TRUE(Warp.DeleteSelectedWarpPoint());
    EXPECT_EQ(Warp.FirstAdditionalPoint(), nullptr);
    // An in-line point: the ring closes again.
    float F = 0;
    // F receives the factor of the place found, here the middle of the top line. The returned
    // point is the one a new point has to follow.
    TQMX_WarpBezierPoint* After = Warp.FindNearestBorderWarpPoint(F, {0, 0.5f, 0}, 1);
    ASSERT_EQ(After, Warp.GetTopLine());
    auto* N = new TQMX_WarpBezierPoint{};
    N->PointType = wptPointInLine;
    N->SourceFactor = F;
    N->PrevPoint = After;
    N->NextPoint = After->NextPoint;
    // This must come before After->NextPoint is overwritten. In the other order the old neighbour
    // would be lost and N would be linked to itself.
    After->NextPoint->PrevPoint = N;
    After->NextPoint = N;
    Warp.SetSelected_WarpPoint(N);
    EXPECT_TRUE(Warp.DeleteSelectedWarpPoint());
    // Both directions are checked, as the ring is linked forwards and backwards.
    EXPECT_EQ(Warp.GetTopLine()->NextPoint, Warp.GetRightLine());
    EXPECT_EQ(Warp.GetRightLine()->PrevPoint, Warp.GetTopLine());
}

TEST_F(WarpPointOperations, DeleteWithoutAMessageBoxKeepsThePoint) {
    // Takes away the message box SetUp installed. With nobody to ask, the deletion counts as
    // refused.
    SetWindowLayerServices({});
    Warp.SetSelected_WarpPoint(Warp.AddAdditionalPoint({0, 0, 0}));
    EXPECT_FALSE(Warp.DeleteSelectedWarpPoint());
    EXPECT_NE(Warp.FirstAdditionalPoint(), nullptr);
}

TEST_F(WarpPointOperations, FindNearestBorderPointTable) {
    struct {
        TD3DXVECTOR3 Position;
        float MaxDistance;
        int Corner;  // -1 none, 0 TL, 1 TR, 2 BR, 3 BL
        float Factor;
    } const Cases[] = {
        {{0, 0.5f, 0}, 0.1f, 0, 0.5f},       // the top line's midpoint: the 25th step
        {{0, 0.2f, 0}, 0.2f, -1, 0.5f},      // 0.3 from every line
        {{0.5f, 0.2f, 0}, 0.1f, 1, 0.3f},    // right line runs top to bottom
        {{0.2f, -0.5f, 0}, 0.1f, 2, 0.3f},   // bottom line right to left
        {{-0.5f, -0.2f, 0}, 0.1f, 3, 0.3f},  // left line bottom to top
    };
    // In the order of the Corner numbers in the table. Each border line is known by the corner it
    // starts from, so a hit on the right line returns the top-right corner.
    TQMX_WarpBezierPoint* Corners[] = {Warp.GetTopLine(), Warp.GetRightLine(), Warp.GetBottomLine(),
                                       Warp.GetLeftLine()};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Position.x * 100 + C.Position.y);
        // A value no search gives, so the check below proves that F is written even when nothing
        // is found; it is then 0.5.
        float F = -1;
        TQMX_WarpBezierPoint* P = Warp.FindNearestBorderWarpPoint(F, C.Position, C.MaxDistance);
        EXPECT_EQ(P, C.Corner < 0 ? nullptr : Corners[C.Corner]);
        // The factor runs along the direction of its line: y = 0.2 on the right line is 0.5 - 0.2
        // = 0.3 from the top, y = -0.2 on the left line is 0.3 from the bottom.
        EXPECT_NEAR(F, C.Factor, 1e-4f);
    }
    // With MaxDistance 1 the far point finds a sampled step k/50.
    float F = -1;
    EXPECT_NE(Warp.FindNearestBorderWarpPoint(F, {0, 0.2f, 0}, 1), nullptr);
    // F times 50 has to be a whole number, because only the sampled steps can be returned.
    EXPECT_NEAR(F * 50, std::round(F * 50), 1e-3f);
    // An in-line point at 0.3 on the top line: a new point at 0.5 goes after it,
    // one at 0.2 after the corner.
    auto* N = new TQMX_WarpBezierPoint{};
    N->PointType = wptPointInLine;
    N->SourceFactor = 0.3f;
    // Fits the factor: the line starts at x = -0.5, and 0.3 further on is -0.2. Both control
    // vectors point along the line, so it stays straight.
    N->DestPosition = {-0.2f, 0.5f, 0};
    N->ControlVectorPrev = N->ControlVectorNext = {1, 0, 0};
    N->PrevPoint = Warp.GetTopLine();
    N->NextPoint = Warp.GetRightLine();
    Warp.GetRightLine()->PrevPoint = N;
    Warp.GetTopLine()->NextPoint = N;
    EXPECT_EQ(Warp.FindNearestBorderWarpPoint(F, {0.0f, 0.5f, 0}, 0.1f), N);
    EXPECT_EQ(Warp.FindNearestBorderWarpPoint(F, {-0.3f, 0.5f, 0}, 0.1f), Warp.GetTopLine());
    // From an in-line point the search goes on to the next corner, while a corner is its own
    // answer.
    EXPECT_EQ(Warp.FindNextBorderline(N), Warp.GetRightLine());
    EXPECT_EQ(Warp.FindNextBorderline(Warp.GetTopLine()), Warp.GetTopLine());
}

TEST_F(WarpPointOperations, SelectionTextureModeAndCornerResets) {
    Warp.Editor_InTexMode = true;
    Warp.EditedOld_Editor_InTexMode = true;
    Warp.SetSelected_WarpPoint(Warp.GetBottomLine());
    EXPECT_TRUE(Warp.Editor_InTexMode);
    // In texture mode a selected corner stands for the texture point of the same corner.
    EXPECT_EQ(Warp.GetSelected_WarpTexPoint(), &Warp.WarpBezierScreen()->TexBottomRight);
    Warp.SetSelected_WarpPoint(Warp.AddAdditionalPoint({0, 0, 0}));
    // An inner point has no texture point, so selecting one has to leave texture mode.
    EXPECT_FALSE(Warp.Editor_InTexMode);
    EXPECT_EQ(Warp.GetSelected_WarpTexPoint(), nullptr);

    const TD3DXVECTOR3 Before = Warp.GetRightLine()->DestPosition;
    Warp.GetRightLine()->DestPosition = {0.7f, 0.7f, 0};
    Warp.WarpBezierScreen()->TexTopRight.DestPosition = {0.5f, 0.5f, 0};
    // Position and texture point of a corner are reset separately, and neither reset marks the
    // warp as dirty.
    Warp.ResetTopRightPoint();
    Warp.ResetTopRightTex();
    EXPECT_NEAR(Warp.GetRightLine()->DestPosition.x, Before.x, kOpsEps);
    EXPECT_NEAR(Warp.GetRightLine()->DestPosition.y, Before.y, kOpsEps);
    EXPECT_NEAR(Warp.WarpBezierScreen()->TexTopRight.DestPosition.x, 1, kOpsEps);
    EXPECT_FALSE(Warp.IsDirty());
}

TEST_F(WarpPointOperations, HoverGrabAndDragKeepTheGrabPointUnderThePointer) {
    const TD3DXVECTOR3 Corner = Warp.GetTopLine()->DestPosition;  // (-0.5, 0.5)
    // A little beside the handle, so that a drag which snapped the point to the pointer would
    // show.
    const TD3DXVECTOR3 Near{Corner.x + 0.003f, Corner.y - 0.002f, 0};
    // Hover: the first move sets the flag, a second on the handle changes nothing.
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(512, Near, false)));
    EXPECT_TRUE(Warp.GetTopLine()->MouseOver[wptPosition]);
    EXPECT_FALSE(Warp.ProccessMouseEditing(opsMouseAt(512, {Near.x + 0.001f, Near.y, 0}, false)));
    // Leaving clears it.
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(512, {0, 0, 0}, false)));
    EXPECT_FALSE(Warp.GetTopLine()->MouseOver[wptPosition]);
    // Grab and drag: the offset stays.
    Warp.ProccessMouseEditing(opsMouseAt(512, Near, false));
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(513, Near, true)));
    EXPECT_EQ(Warp.Selected_WarpPoint(), Warp.GetTopLine());
    EXPECT_EQ(Warp.FEditedPoint, Warp.GetTopLine());
    const TD3DXVECTOR3 To{-0.3f, 0.6f, 0};
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(512, To, true)));
    // The release still moves the point. The pointer ends at (-0.29, 0.6) and was grabbed (0.003,
    // -0.002) off the handle, so the corner must end at (-0.293, 0.602).
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(514, {To.x + 0.01f, To.y, 0}, false)));
    // Pixel rounding of the view: within a pixel (1/400 screen units).
    EXPECT_NEAR(Warp.GetTopLine()->DestPosition.x, To.x + 0.01f - 0.003f, 0.003f);
    EXPECT_NEAR(Warp.GetTopLine()->DestPosition.y, To.y + 0.002f, 0.003f);
    EXPECT_TRUE(Warp.IsDirty());
}

TEST_F(WarpPointOperations, DoubleClickInsertsByModifierOrAsksToDelete) {
    struct {
        TD3DXVECTOR3 At;
        bool Shift, Control;
        bool InLine;
    } const Cases[] = {
        {{0, 0.45f, 0}, false, false, true},  // within 0.1 of the top line
        {{0, 0.1f, 0}, false, false, false},  // farther: inner point
        {{0, 0.45f, 0}, false, true, false},  // Ctrl: always inner
        {{0, 0.1f, 0}, true, false, true},    // Shift: always on the border
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.At.y * 100 + C.Shift * 10 + C.Control);
        // A new warp for each case, so that a point inserted by one case cannot be the neighbour
        // found by the next.
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        W.CalculateWarpPoints();
        TQMX_EditorMouse M;
        M.Msg = 515;
        M.ClientWidth = M.ClientHeight = 500;
        // Uses the view of W, which is why opsMouseAt, tied to the fixture's warp, is not called
        // here.
        W.EditorViewMapping(500, 500).ToPixel(C.At, M.X, M.Y);
        M.Shift = C.Shift;
        M.Control = C.Control;
        EXPECT_TRUE(W.ProccessMouseEditing(M));
        ASSERT_NE(W.Selected_WarpPoint(), nullptr);
        EXPECT_EQ(W.Selected_WarpPoint()->PointType, C.InLine ? wptPointInLine : wptAdditionalPoint);
        if (C.InLine) {
            // Holds for the Shift case too: (0, 0.1) is 0.4 from the top line, 0.5 from the sides
            // and 0.6 from the bottom.
            EXPECT_EQ(W.Selected_WarpPoint()->PrevPoint, W.GetTopLine());
            EXPECT_TRUE(W.Selected_WarpPoint()->ControlVectorsRelative);
            EXPECT_EQ(W.Selected_WarpPoint()->ControlVectorNextLength, 1.0f);
        }
        // Unlike AddAdditionalPoint alone, the mouse editing marks the warp itself.
        EXPECT_TRUE(W.IsDirty());
    }
    // On a handle of the selected point: asks to delete; No keeps it.
    Warp.SetSelected_WarpPoint(Warp.AddAdditionalPoint({0, 0, 0}));
    // Brings the new point up to date before the double-click has to hit its handle.
    Warp.CalculateWarpPoints();
    Answer = mrNo;
    Warp.ProccessMouseEditing(opsMouseAt(515, {0, 0, 0}, false));
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(countAdditional(), 1);
    Answer = mrYes;
    EXPECT_TRUE(Warp.ProccessMouseEditing(opsMouseAt(515, {0, 0, 0}, false)));
    EXPECT_EQ(countAdditional(), 0);
    // Texture mode: nothing.
    Warp.Editor_InTexMode = true;
    // Outside texture mode this same click, without a modifier, would add an inner point.
    Warp.ProccessMouseEditing(opsMouseAt(515, {0, 0.1f, 0}, false));
    EXPECT_EQ(countAdditional(), 0);
    EXPECT_EQ(countInLine(), 0);
}

TEST_F(WarpPointOperations, PanningByRightClickAndByDraggingEmptySpace) {
    // Right click at the centre: no move; at the right edge: +0.5 / zoom per call.
    Warp.SetEditorView_Zoom(2);
    TQMX_EditorMouse M;
    M.ClientWidth = M.ClientHeight = 500;
    M.X = 250;
    M.Y = 250;
    for (uint32_t Msg : {516u, 517u}) {
        M.Msg = Msg;
        Warp.ProccessMouseEditing(M);
    }
    EXPECT_EQ(Warp.EditorView_PanX(), 0);
    EXPECT_EQ(Warp.EditorView_PanY(), 0);
    M.X = 500;
    M.Msg = 516;
    Warp.ProccessMouseEditing(M);
    M.Msg = 517;
    EXPECT_TRUE(Warp.ProccessMouseEditing(M));
    // The press and the release each pan by half the width divided by the zoom: 0.5 / 2 = 0.25,
    // together 0.5.
    EXPECT_NEAR(Warp.EditorView_PanX(), 2 * 0.5f / 2, kOpsEps);
    // Dragging empty space pans against the pointer and switches the view on.
    TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
    W.CalculateWarpPoints();
    // Switched off first, so that the check after the drag shows the drag turned it on.
    W.SetPreview_EditorView(false);
    TQMX_EditorMouse D;
    D.ClientWidth = D.ClientHeight = 500;
    D.X = D.Y = 250;
    D.Msg = 513;
    EXPECT_FALSE(W.ProccessMouseEditing(D));
    D.Msg = 512;
    D.Left = true;
    D.X = 295;
    EXPECT_TRUE(W.ProccessMouseEditing(D));
    EXPECT_TRUE(W.Preview_EditorView());
    // The pointer went 45 pixels to the right. At 500 pixels and the view's scale of 0.9 that is a
    // pan of -0.1.
    EXPECT_NEAR(W.EditorView_PanX(), -45.0f / 500 / 0.9f, kOpsEps);
    EXPECT_EQ(W.Selected_WarpPoint(), nullptr);
}

TEST_F(WarpPointOperations, HiddenInnerHandlesCannotBeGrabbedInTextureMode) {
    TQMX_WarpBezierPoint* A = Warp.AddAdditionalPoint({0.1f, 0.1f, 0});
    Warp.CalculateWarpPoints();
    // A corner is selected before texture mode is set, because selecting the inner point would
    // switch that mode off again.
    Warp.SetSelected_WarpPoint(Warp.GetTopLine());
    Warp.Editor_InTexMode = true;
    Warp.ProccessMouseEditing(opsMouseAt(513, {0.1f, 0.1f, 0}, true));
    EXPECT_NE(Warp.FEditedPoint, A);
    EXPECT_FALSE(A->MouseOver[wptPosition]);
    Warp.Editor_InTexMode = false;
    // Ends whatever the first press began, so that the second press starts anew, now with the
    // inner handles shown.
    Warp.ProccessMouseEditing(opsMouseAt(514, {0.3f, 0.3f, 0}, false));
    Warp.ProccessMouseEditing(opsMouseAt(513, {0.1f, 0.1f, 0}, true));
    EXPECT_EQ(Warp.FEditedPoint, A);
}

TEST_F(WarpPointOperations, MouseEditingHoldsTheRenderingLockAndStopsWithoutIt) {
    // Only its address matters: the lock must be asked for with the pointer the manager was given.
    int Renderer = 0;
    TQMX_WarpConfiguration_Manager Manager(&Renderer);
    // The lock is reached through the manager. It is declared before W and so outlives it.
    TQMX_WarpConfiguration W(&Manager, QString(), wtWarp);
    W.CalculateWarpPoints();
    int Entered = 0, Left = 0;
    bool Grant = false;
    TRendererServices R;
    R.EnterRenderingLock = [&](void* Which, uint32_t) {
        EXPECT_EQ(Which, &Renderer);
        ++Entered;
        return Grant;
    };
    R.LeaveRenderingLock = [&](void*) { ++Left; };
    SetRendererServices(R);
    TQMX_EditorMouse M;
    M.Msg = 515;
    M.ClientWidth = M.ClientHeight = 500;
    M.X = M.Y = 250;
    EXPECT_FALSE(W.ProccessMouseEditing(M));
    EXPECT_EQ(W.FirstAdditionalPoint(), nullptr);
    Grant = true;
    EXPECT_TRUE(W.ProccessMouseEditing(M));
    EXPECT_NE(W.FirstAdditionalPoint(), nullptr);
    EXPECT_EQ(Entered, 2);
    // Two attempts but one leave: a lock that was refused must not be released.
    EXPECT_EQ(Left, 1);
}

}  // namespace
