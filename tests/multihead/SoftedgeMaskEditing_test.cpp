// The mask editor's point operations and mouse editing on the preview view:
// adding an inner point, deleting (asked, No at time-out; start and end only
// lose the selection), hover, grab and drag with the end-point rule (start
// at x -0.5, end at 0.5, factors follow x), double-click insertion of an
// outline point, and the rendering lock around the mouse editing.

#include "foundation/Global_DataFolders.h"
#include "foundation/ZEL_MessageBox.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr float kMaskEditEps = 1e-5f;

class SoftedgeMaskEditing : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        Path_Presets_SoftedgeMask = Dir.filePath(QStringLiteral("SoftedgeMask")) + QLatin1Char('/');
        QDir().mkpath(Path_Presets_SoftedgeMask);
        TWindowLayerServices W;
        W.MessageBox = [this](const QString& Text, const QString& Caption, int Flags, int) {
            Asked.push_back(Caption + QLatin1Char('|') + Text);
            LastFlags = Flags;
            return Answer;
        };
        SetWindowLayerServices(W);
        Masks = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(nullptr);
        Mask = std::make_unique<TQMX_SoftedgeMaskConfiguration>(Masks.get(), QStringLiteral("Edge"));
        Mask->CalculateSoftedgeMaskPoints();
    }
    void TearDown() override {
        Mask.reset();
        Masks.reset();
        SetWindowLayerServices({});
        SetRendererServices({});
    }
    // A mouse event on a 500 x 500 preview at screen position S.
    TQMX_EditorMouse maskMouseAt(uint32_t Msg, const TD3DXVECTOR3& S, bool Left) {
        TQMX_EditorMouse M;
        M.Msg = Msg;
        M.ClientWidth = M.ClientHeight = 500;
        Mask->EditorViewMapping(500, 500).ToPixel(S, M.X, M.Y);
        M.Left = Left;
        return M;
    }
    int countInLine() {
        int N = 0;
        for (auto* P = Mask->StartPoint()->NextPoint; P && P != Mask->StartPoint(); P = P->NextPoint)
            N += P->PointType == mptPointInLine;
        return N;
    }
    // Grabs the handle at From (a pixel off its centre) and drags it by
    // Delta (screen space) in three moves.
    void dragHandle(const TD3DXVECTOR3& From, const TD3DXVECTOR3& Delta) {
        const TD3DXVECTOR3 Grab{From.x + 0.004f, From.y - 0.003f, 0};
        Mask->ProccessMouseEditing(maskMouseAt(512, Grab, false));
        Mask->ProccessMouseEditing(maskMouseAt(513, Grab, true));
        for (int Step = 1; Step <= 3; ++Step)
            Mask->ProccessMouseEditing(
                maskMouseAt(512, {Grab.x + Delta.x * float(Step) / 3, Grab.y + Delta.y * float(Step) / 3, 0}, true));
        Mask->ProccessMouseEditing(maskMouseAt(514, {Grab.x + Delta.x, Grab.y + Delta.y, 0}, false));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> Masks;
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration> Mask;
    std::vector<QString> Asked;
    int Answer = mrYes;
    int LastFlags = 0;
};

TEST_F(SoftedgeMaskEditing, AddAdditionalPointSitsInFactorSpaceAtTheEndOfTheList) {
    TQMX_SoftedgeMaskBezierPoint* A = Mask->AddAdditionalPoint({0, 0, 0});
    TQMX_SoftedgeMaskBezierPoint* B = Mask->AddAdditionalPoint({0.25f, -0.25f, 0});
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(Mask->FirstAdditionalPoint(), A);
    EXPECT_EQ(A->NextPoint, B);
    EXPECT_EQ(B->PrevPoint, A);
    EXPECT_EQ(A->PointType, mptAdditionalPoint);
    EXPECT_EQ(A->CalcType, mapctSmooth);
    EXPECT_NEAR(A->SourcePosition.x, 0.5f, kMaskEditEps);
    EXPECT_NEAR(A->SourcePosition.y, 0.5f, kMaskEditEps);
    EXPECT_NEAR(A->LeftAncor, 0.25f, kMaskEditEps);
    EXPECT_NEAR(A->RightAncor, 0.75f, kMaskEditEps);
    EXPECT_NEAR(A->TopAncor, 0.25f, kMaskEditEps);
    EXPECT_NEAR(A->BottomAncor, 0.75f, kMaskEditEps);
    EXPECT_NEAR(B->SourcePosition.x, 0.75f, kMaskEditEps);
    EXPECT_NEAR(B->SourcePosition.y, 0.75f, kMaskEditEps);
}

TEST_F(SoftedgeMaskEditing, DeleteAsksWithNoAsDefaultAndSparesStartAndEnd) {
    // Start and end: the selection goes, nothing is asked.
    for (TQMX_SoftedgeMaskBezierPoint* P : {Mask->StartPoint(), Mask->EndPoint()}) {
        Mask->SetSelected_SoftedgeMaskPoint(P);
        EXPECT_TRUE(Mask->DeleteSelectedSoftedgeMaskPoint());
        EXPECT_EQ(Mask->Selected_SoftedgeMaskPoint(), nullptr);
    }
    EXPECT_TRUE(Asked.empty());
    // An in-line point (inserted by a double click near the curve).
    ASSERT_TRUE(Mask->ProccessMouseEditing(maskMouseAt(515, {0, 0, 0}, false)));
    ASSERT_EQ(countInLine(), 1);
    TQMX_SoftedgeMaskBezierPoint* In = Mask->Selected_SoftedgeMaskPoint();
    ASSERT_NE(In, nullptr);
    Mask->SetIsDirty(false);
    Answer = mrNo;
    EXPECT_FALSE(Mask->DeleteSelectedSoftedgeMaskPoint());
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], QStringLiteral("Confirm delete|Really delete selected SoftedgeMask-point?"));
    EXPECT_TRUE(LastFlags & MB_DEFBUTTON2);
    EXPECT_EQ(countInLine(), 1);
    EXPECT_FALSE(Mask->IsDirty());
    // Without a message box (a time-out answers the default): No as well.
    SetWindowLayerServices({});
    EXPECT_FALSE(Mask->DeleteSelectedSoftedgeMaskPoint());
    EXPECT_EQ(countInLine(), 1);
    TWindowLayerServices W;
    W.MessageBox = [](const QString&, const QString&, int, int) { return int(mrYes); };
    SetWindowLayerServices(W);
    EXPECT_TRUE(Mask->DeleteSelectedSoftedgeMaskPoint());
    EXPECT_EQ(countInLine(), 0);
    EXPECT_EQ(Mask->StartPoint()->NextPoint, Mask->EndPoint());
    EXPECT_EQ(Mask->EndPoint()->PrevPoint, Mask->StartPoint());
    EXPECT_TRUE(Mask->IsDirty());
}

TEST_F(SoftedgeMaskEditing, HoverGrabAndDragKeepTheEndPointRule) {
    // Hover: a move onto the start point's handle sets its flag once.
    const TD3DXVECTOR3 Start = Mask->StartPoint()->DestPosition;
    EXPECT_TRUE(Mask->ProccessMouseEditing(maskMouseAt(512, Start, false)));
    EXPECT_TRUE(Mask->StartPoint()->MouseOver[mptPosition]);
    EXPECT_FALSE(Mask->ProccessMouseEditing(maskMouseAt(512, {Start.x + 0.001f, Start.y, 0}, false)));
    EXPECT_TRUE(Mask->ProccessMouseEditing(maskMouseAt(512, {0.2f, -0.3f, 0}, false)));
    EXPECT_FALSE(Mask->StartPoint()->MouseOver[mptPosition]);

    struct {
        TQMX_SoftedgeMaskBezierPoint* Point;
        TD3DXVECTOR3 Delta;
        float X, Factor;
    } const Cases[] = {
        {Mask->StartPoint(), {0.2f, 0.1f, 0}, -0.5f, 0},  // start: only y follows
        {Mask->EndPoint(), {-0.3f, -0.2f, 0}, 0.5f, 1},   // end: likewise
    };
    for (const auto& C : Cases) {
        const TD3DXVECTOR3 Before = C.Point->DestPosition;
        dragHandle(Before, C.Delta);
        EXPECT_EQ(Mask->Selected_SoftedgeMaskPoint(), C.Point);
        EXPECT_NEAR(C.Point->DestPosition.x, C.X, kMaskEditEps);
        EXPECT_NEAR(C.Point->DestPosition.y, Before.y + C.Delta.y, 1e-4f);
        EXPECT_EQ(C.Point->DestPosition.z, 0);
        EXPECT_NEAR(C.Point->SourceFactor, C.Factor, kMaskEditEps);
        EXPECT_TRUE(Mask->IsDirty());
        Mask->ProccessMouseEditing(maskMouseAt(512, {0.3f, -0.4f, 0}, false));  // leave the handle
    }
    // An in-line point's factor follows its x, within 0..1.
    Mask->UnselectAll();
    ASSERT_TRUE(Mask->ProccessMouseEditing(maskMouseAt(515, {0, 0.05f, 0}, false)));
    TQMX_SoftedgeMaskBezierPoint* In = Mask->Selected_SoftedgeMaskPoint();
    ASSERT_NE(In, nullptr);
    ASSERT_EQ(In->PointType, mptPointInLine);
    Mask->CalculateSoftedgeMaskPoints();
    Mask->ProccessMouseEditing(maskMouseAt(512, {0.3f, -0.4f, 0}, false));
    dragHandle(In->DestPosition, {0.25f - In->DestPosition.x, 0, 0});
    EXPECT_NEAR(In->DestPosition.x, 0.25f, 1e-4f);
    EXPECT_NEAR(In->SourceFactor, 0.75f, 1e-4f);
}

TEST_F(SoftedgeMaskEditing, DoubleClickAlwaysInsertsAnOutlinePointInFactorOrder) {
    // Far from the curve and with Ctrl: still an outline point, never an inner one.
    TQMX_EditorMouse Far = maskMouseAt(515, {0.4f, -0.45f, 0}, false);
    Far.Control = true;
    EXPECT_TRUE(Mask->ProccessMouseEditing(Far));
    EXPECT_EQ(Mask->FirstAdditionalPoint(), nullptr);
    ASSERT_EQ(countInLine(), 1);
    Mask->UnselectAll();
    EXPECT_TRUE(Mask->ProccessMouseEditing(maskMouseAt(515, {-0.3f, -0.4f, 0}, false)));
    ASSERT_EQ(countInLine(), 2);
    // The ring runs in ascending factor from the start point to the end point.
    float Last = -1;
    TQMX_SoftedgeMaskBezierPoint* P = Mask->StartPoint();
    for (; P != Mask->EndPoint(); P = P->NextPoint) {
        ASSERT_NE(P, nullptr);
        EXPECT_GE(P->SourceFactor, Last);
        Last = P->SourceFactor;
    }
    EXPECT_EQ(Mask->EndPoint()->NextPoint, Mask->StartPoint());
}

TEST_F(SoftedgeMaskEditing, MouseEditingHoldsTheRenderingLock) {
    int Renderer = 0;
    auto M = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(&Renderer);
    TQMX_SoftedgeMaskConfiguration Locked(M.get(), QStringLiteral("Locked"));
    Locked.CalculateSoftedgeMaskPoints();
    int Depth = 0, MaxDepth = 0;
    bool Grant = false;
    TRendererServices R;
    R.EnterRenderingLock = [&](void*, uint32_t) {
        if (Grant) MaxDepth = std::max(MaxDepth, ++Depth);
        return Grant;
    };
    R.LeaveRenderingLock = [&](void*) { --Depth; };
    SetRendererServices(R);
    TQMX_EditorMouse Hover;
    Hover.Msg = 512;
    Hover.ClientWidth = Hover.ClientHeight = 500;
    Locked.EditorViewMapping(500, 500).ToPixel(Locked.StartPoint()->DestPosition, Hover.X, Hover.Y);
    // Refused: nothing changes.
    EXPECT_FALSE(Locked.ProccessMouseEditing(Hover));
    EXPECT_FALSE(Locked.StartPoint()->MouseOver[mptPosition]);
    Grant = true;
    Hover.X += 1;
    EXPECT_TRUE(Locked.ProccessMouseEditing(Hover));
    EXPECT_EQ(MaxDepth, 1);
    EXPECT_EQ(Depth, 0);
}

}  // namespace
