// The editor preview's view: the preview mesh's matrices map screen space to
// the preview's pixels and back (the picking ray meets the screen plane where
// the point was drawn), and the mouse editing keeps the grab point under the
// pointer through every combination of editor view and warp view (zoom,
// stretch, pan, keystone), on a preview that is not square.

#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TViewCase {
    const char* Name;
    bool EditorView, WarpView;
    float EditorZoom, EditorPanX, EditorPanY;
    float WarpZoom, WarpStretch, WarpPanX, WarpPanY, KeyStoneX, KeyStoneY, KeyStoneZ;
};

const TViewCase cViews[] = {
    {"default", true, true, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {"editor zoom and pan", true, true, 2, 0.1f, -0.05f, 1, 0, 0, 0, 0, 0, 0},
    {"warp zoom, stretch and pan", true, true, 1, 0, 0, 0.8f, 0.2f, 0.05f, 0.02f, 0, 0, 0},
    {"negative stretch, both pans", true, true, 1.5f, -0.1f, 0.1f, 1.1f, -0.3f, -0.05f, 0.1f, 0, 0, 0},
    {"keystone", true, true, 1, 0, 0, 1, 0, 0, 0, 10, -8, 5},
    {"warp view only", false, true, 3, 0.2f, 0.2f, 0.7f, 0, 0.1f, 0, 0, 12, 0},
    {"neither view", false, false, 3, 0.2f, 0.2f, 0.7f, 0.1f, 0.1f, 0, 20, 0, 0},
};

void applyView(TQMX_WarpConfiguration& W, const TViewCase& C) {
    W.SetPreview_EditorView(C.EditorView);
    W.SetPreview_WarpView(C.WarpView);
    W.SetEditorView_Zoom(C.EditorZoom);
    W.SetEditorView_PanX(C.EditorPanX);
    W.SetEditorView_PanY(C.EditorPanY);
    W.SetWarpView_Zoom(C.WarpZoom);
    W.SetWarpView_Stretch(C.WarpStretch);
    W.SetWarpView_PanX(C.WarpPanX);
    W.SetWarpView_PanY(C.WarpPanY);
    W.SetWarpView_KeyStoneX(C.KeyStoneX);
    W.SetWarpView_KeyStoneY(C.KeyStoneY);
    W.SetWarpView_KeyStoneZ(C.KeyStoneZ);
}

constexpr int cWidth = 640, cHeight = 400;

TQMX_EditorMouse mouseAt(uint32_t Msg, float X, float Y, bool Left) {
    TQMX_EditorMouse M;
    M.Msg = Msg;
    M.X = X;
    M.Y = Y;
    M.ClientWidth = cWidth;
    M.ClientHeight = cHeight;
    M.Left = Left;
    return M;
}

TEST(EditorViewMapping, PixelsMapBackToTheScreenPlaneAndTheGrabPointStaysUnderThePointer) {
    for (const TViewCase& C : cViews) {
        SCOPED_TRACE(C.Name);
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        applyView(W, C);
        W.CalculateWarpPoints();
        const TQMX_EditorViewMapping V = W.EditorViewMapping(cWidth, cHeight);
        for (const TD3DXVECTOR3& P :
             {TD3DXVECTOR3{-0.5f, 0.5f, 0}, TD3DXVECTOR3{0.2f, -0.1f, 0}, TD3DXVECTOR3{0.45f, 0.3f, 0}}) {
            float Px = 0, Py = 0;
            ASSERT_TRUE(V.ToPixel(P, Px, Py));
            const TD3DXVECTOR3 Back = V.ToScreen(Px, Py);
            EXPECT_NEAR(Back.x, P.x, 1e-4f);
            EXPECT_NEAR(Back.y, P.y, 1e-4f);
        }
        // Hover, grab a little off the corner's centre and drag.
        float X = 0, Y = 0;
        V.ToPixel(W.GetTopLine()->DestPosition, X, Y);
        X += 2;
        Y += 1;
        EXPECT_TRUE(W.ProccessMouseEditing(mouseAt(512, X, Y, false)));
        ASSERT_TRUE(W.GetTopLine()->MouseOver[wptPosition]) << "no hover at the drawn corner";
        EXPECT_TRUE(W.ProccessMouseEditing(mouseAt(513, X, Y, true)));
        ASSERT_EQ(W.FEditedPoint, W.GetTopLine());
        for (int Step = 1; Step <= 4; ++Step)
            EXPECT_TRUE(W.ProccessMouseEditing(mouseAt(512, X + 9 * Step, Y + 6 * Step, true)));
        EXPECT_TRUE(W.ProccessMouseEditing(mouseAt(514, X + 40, Y + 26, false)));
        // The grabbed spot of the handle is drawn under the pointer.
        const TD3DXVECTOR3 Grabbed = D3D_Vec3Add(W.GetTopLine()->DestPosition, W.FMouseOffsetVector);
        float Gx = 0, Gy = 0;
        W.EditorViewMapping(cWidth, cHeight).ToPixel(Grabbed, Gx, Gy);
        EXPECT_NEAR(Gx, X + 40, 0.05f);
        EXPECT_NEAR(Gy, Y + 26, 0.05f);
        // Away from the handle: its hover ends.
        W.ProccessMouseEditing(mouseAt(512, X + 100, Y + 66, false));
        EXPECT_FALSE(W.GetTopLine()->MouseOver[wptPosition]);
    }
}

TEST(EditorViewMapping, TheMaskPreviewStretchesTheUnitSquareToNinetyPercentOfEachSide) {
    // Its file in a folder of the test's own.
    QTemporaryDir dir;
    TQMX_SoftedgeMaskConfiguration Mask(nullptr, dir.filePath(QStringLiteral("Edge.ZEL_Softedge_mask")));
    struct TCase {
        TD3DXVECTOR3 Screen;
        float Px, Py;
    };
    for (const TCase& C : {TCase{{-0.5f, 0.5f, 0}, cWidth * 0.05f, cHeight * 0.05f},
                           TCase{{0.5f, -0.5f, 0}, cWidth * 0.95f, cHeight * 0.95f}, TCase{{0, 0, 0}, 320, 200}}) {
        float X = 0, Y = 0;
        ASSERT_TRUE(Mask.EditorViewMapping(cWidth, cHeight).ToPixel(C.Screen, X, Y));
        // The view's eye distance makes the square a hair smaller.
        EXPECT_NEAR(X, C.Px, 0.1f);
        EXPECT_NEAR(Y, C.Py, 0.1f);
    }
}

}  // namespace
