// Warp point sets and the grid: border curves, in-line points per
// calculation type, pushes of additional points, sorting, the control-vector
// passes, resolution bounds and the soft-edge coordinates of a head, each
// against values worked out by hand.

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "services/MultiheadServices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kWarpEps = 1e-5f;

void ExpectNear3(const TD3DXVECTOR3& V, float x, float y, float z = 0) {
    EXPECT_NEAR(V.x, x, kWarpEps);
    EXPECT_NEAR(V.y, y, kWarpEps);
    EXPECT_NEAR(V.z, z, kWarpEps);
}

// Links a new in-line point (owned by the screen from then on) behind After.
TQMX_WarpBezierPoint* InsertInLine(TQMX_WarpBezierPoint* After, float Factor, TD3DXVECTOR3 Dest) {
    auto* P = new TQMX_WarpBezierPoint;
    P->PointType = wptPointInLine;
    P->SourceFactor = Factor;
    P->DestPosition = Dest;
    P->ControlVectorPrev = P->ControlVectorNext = {1, 0, 0};
    P->PrevPoint = After;
    P->NextPoint = After->NextPoint;
    After->NextPoint->PrevPoint = P;
    After->NextPoint = P;
    return P;
}

// Appends a new additional point (owned by the screen) to the list.
TQMX_WarpBezierPoint* AddAdditional(TQMX_WarpBezierScreen& S, TD3DXVECTOR3 Source, TD3DXVECTOR3 Dest, float Left,
                                    float Top, float Right, float Bottom, TQMX_WarpAdditionalPointCalcType Type) {
    auto* A = new TQMX_WarpBezierPoint;
    A->PointType = wptAdditionalPoint;
    A->SourcePosition = Source;
    A->DestPosition = Dest;
    A->LeftAncor = Left;
    A->TopAncor = Top;
    A->RightAncor = Right;
    A->BottomAncor = Bottom;
    A->CalcType = Type;
    TQMX_WarpBezierPoint** Link = &S.AdditionalPoints;
    TQMX_WarpBezierPoint* Prev = nullptr;
    while (*Link) {
        Prev = *Link;
        Link = &(*Link)->NextPoint;
    }
    A->PrevPoint = Prev;
    *Link = A;
    return A;
}

std::vector<float> LineFactors(TQMX_WarpBezierPoint* Line) {
    std::vector<float> F;
    for (auto* P = Line->NextPoint; P && P->IsInLine(); P = P->NextPoint) F.push_back(P->SourceFactor);
    return F;
}

TEST(WarpGrid, FreshWarpIsTheUnitSquareWithItsTextureInEveryCalculationType) {
    for (auto Type : {mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted}) {
        SCOPED_TRACE(int(Type));
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        W.SetWarpCalcType(Type);
        W.CalculateWarpPoints();
        for (int i = 0; i <= 50; i += 5)
            for (int j = 0; j <= 50; j += 5) {
                TQMX_D3D_Warp_Vertex V;
                W.CalcWarpVertexFor(j / 50.0f, i / 50.0f, V, true, nullptr);
                EXPECT_NEAR(V.x, -0.5f + j / 50.0f, kWarpEps) << i << "," << j;
                EXPECT_NEAR(V.y, 0.5f - i / 50.0f, kWarpEps) << i << "," << j;
                EXPECT_NEAR(V.tu, j / 50.0f, kWarpEps);
                EXPECT_NEAR(V.tv, i / 50.0f, kWarpEps);
            }
    }
    TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
    for (float f : {0.0f, 0.25f, 0.6f, 1.0f}) ExpectNear3(W.BezierLinePositionAt(f, W.GetTopLine()), -0.5f + f, 0.5f);
    // Right line runs top to bottom, bottom line right to left.
    ExpectNear3(W.BezierLinePositionAt(0.25f, W.GetRightLine()), 0.5f, 0.25f);
    ExpectNear3(W.BezierLinePositionAt(0.25f, W.GetBottomLine()), 0.25f, -0.5f);
    EXPECT_EQ(W.GetName(), ".ZEL_Warp");
}

TEST(WarpGrid, InLinePointReachesTheGridAsItsCalculationTypeSays) {
    // A point in the middle of the top line lifted from y 0.5 to 0.6.
    struct {
        TQMX_MeshCalcType Type;
        float LineY;  // the top line's curve at the point
        float GridY;  // the grid vertex at factor (0.5, 0)
    } const Cases[] = {
        {mctConstantWeighted, 0.7f, 0.6f},  // offset doubled, the blend halves it
        {mctHalfConstantWeighted, 0.6f, 0.55f},
        {mctProgressiveWeighted, 0.6f, 0.6f},  // at the top edge the top curve counts alone
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Type));
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        W.SetWarpCalcType(C.Type);
        InsertInLine(W.GetTopLine(), 0.5f, {0, 0.6f, 0});
        // The factor of the point ends the segment before it (s = 1).
        ExpectNear3(W.BezierLinePositionAt(0.5f, W.GetTopLine()), 0, C.LineY);
        TD3DXVECTOR3 P;
        W.CalcVertexFor(0.5f, 0, P, nullptr);
        ExpectNear3(P, 0, C.GridY);
        // Corners never move.
        ExpectNear3(W.BezierLinePositionAt(0, W.GetTopLine()), -0.5f, 0.5f);
        ExpectNear3(W.BezierLinePositionAt(1, W.GetTopLine()), 0.5f, 0.5f);
    }
}

TEST(WarpGrid, AdditionalPointsPushWithinTheirAnchors) {
    // Source (0.5, 0.5) pushed to (0.6, 0.5), anchors 0.25 / 0.75: the push
    // is 0.1 in x times the weight at the factor.
    struct {
        TQMX_WarpAdditionalPointCalcType Type;
        float FactorX, FactorY, Dx;
    } const Cases[] = {
        {wapctLinear, 0.5f, 0.5f, 0.1f},      {wapctSmooth, 0.5f, 0.5f, 0.1f},
        {wapctLinear, 0.375f, 0.5f, 0.05f},   {wapctSmooth, 0.375f, 0.5f, 0.05f},
        {wapctLinear, 0.3125f, 0.5f, 0.025f}, {wapctSmooth, 0.3125f, 0.5f, 0.0146446609f},
        {wapctLinear, 0.5f, 0.625f, 0.05f},   {wapctLinear, 0.375f, 0.375f, 0.025f},
        {wapctLinear, 0.25f, 0.5f, 0},        {wapctLinear, 0.75f, 0.5f, 0},
        {wapctLinear, 0.1f, 0.5f, 0},         {wapctSmooth, 0.8f, 0.5f, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Type << " " << C.FactorX << "," << C.FactorY);
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        AddAdditional(*W.WarpBezierScreen(), {0.5f, 0.5f, 0}, {0.6f, 0.5f, 0}, 0.25f, 0.25f, 0.75f, 0.75f, C.Type);
        // A second point whose source is its destination changes nothing.
        AddAdditional(*W.WarpBezierScreen(), {0.4f, 0.4f, 0}, {0.4f, 0.4f, 0}, 0, 0, 1, 1, wapctLinear);
        TD3DXVECTOR3 P;
        W.CalcVertexFor(C.FactorX, C.FactorY, P, nullptr);
        ExpectNear3(P, -0.5f + C.FactorX + C.Dx, 0.5f - C.FactorY);
    }
    // A vertical push turns round: factor y grows downward, screen y upward.
    TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
    auto* A =
        AddAdditional(*W.WarpBezierScreen(), {0.5f, 0.5f, 0}, {0.5f, 0.6f, 0}, 0.25f, 0.25f, 0.75f, 0.75f, wapctLinear);
    TD3DXVECTOR3 P;
    W.CalcVertexFor(0.5f, 0.5f, P, nullptr);
    ExpectNear3(P, 0, -0.1f);
    W.CalcVertexFor(0.5f, 0.5f, P, A);  // its own push left out
    ExpectNear3(P, 0, 0);
    // Handles are the grid without the point's own push.
    W.CalculateWarpPoints();
    ExpectNear3(A->MouseControlVectorSource, 0, 0);
    ExpectNear3(A->MouseControlVectorDest, 0, -0.1f);
    ExpectNear3(A->MouseControlVectorLeftAncor, -0.25f, 0);
    ExpectNear3(A->MouseControlVectorBottomAncor, 0, -0.25f);
}

TEST(WarpGrid, SortingPutsInLinePointsInOrderAndClampsTheirFactors) {
    TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
    auto& S = *W.WarpBezierScreen();
    auto* P1 = InsertInLine(&S.TopLine, 0.5f, {});
    auto* P2 = InsertInLine(P1, 0.3f, {});
    InsertInLine(P2, 0.2f, {});
    S.SortLine(&S.TopLine);
    EXPECT_EQ(LineFactors(&S.TopLine), (std::vector<float>{0.3f, 0.2f, 0.5f}));
    S.SortLine(&S.TopLine);
    EXPECT_EQ(LineFactors(&S.TopLine), (std::vector<float>{0.2f, 0.3f, 0.5f}));
    // The ring stays closed both ways.
    int Count = 0;
    for (auto* P = S.TopLine.NextPoint; P != &S.TopLine; P = P->NextPoint, ++Count)
        EXPECT_EQ(P->PrevPoint->NextPoint, P);
    EXPECT_EQ(Count, 6);

    auto* Out = InsertInLine(&S.LeftLine, 1.5f, {});
    auto* Below = InsertInLine(&S.RightLine, -0.2f, {});
    S.SortPoints();
    EXPECT_EQ(Out->SourceFactor, 1.0f);
    EXPECT_EQ(Below->SourceFactor, 0.0f);
    W.ClearPoints();  // frees them all
    EXPECT_EQ(S.TopLine.NextPoint, &S.RightLine);
    EXPECT_EQ(S.LeftLine.NextPoint, &S.TopLine);
}

TEST(WarpGrid, ControlVectorPassesFollowLengthsFlagsAndSelection) {
    TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
    auto& S = *W.WarpBezierScreen();
    W.CalculateWarpPoints();
    // Linear lengths: the incoming left line has no in-line points.
    EXPECT_NEAR(D3D_Vec3Length(S.TopLine.ControlVectorPrev), 1, kWarpEps);
    InsertInLine(&S.LeftLine, 0.75f, {-0.5f, 0.25f, 0});
    W.CalculateWarpPoints();
    ExpectNear3(S.TopLine.ControlVectorPrev, 0, 0.25f);
    EXPECT_NEAR(S.TopLine.ControlVectorPrevLength, 0.25f, kWarpEps);
    ExpectNear3(S.TopLine.MouseControlVectorPrev, -0.5f, 0.4375f);
    ExpectNear3(S.TopLine.MouseControlVectorNext, -0.25f, 0.5f);

    // A fixed length rescales; relative vectors follow the edited one while
    // a point is selected.
    S.RightLine.ControlVectorPrevLengthLinear = false;
    S.RightLine.ControlVectorPrevLengthFixed = true;
    S.RightLine.ControlVectorPrevLength = 2;
    S.RightLine.ControlVectorNextLengthLinear = false;
    S.RightLine.ControlVectorNext = {0, -3, 0};
    W.CalculateWarpPoints();
    ExpectNear3(S.RightLine.ControlVectorPrev, 2, 0);
    EXPECT_NEAR(S.RightLine.ControlVectorNextLength, 3, kWarpEps);
    S.RightLine.ControlVectorsRelative = true;
    S.RightLine.ControlVectorNext = {0.6f, -0.8f, 0};
    W.CalculateWarpPoints();  // nothing selected: no change
    ExpectNear3(S.RightLine.ControlVectorPrev, 2, 0);
    W.FSelectedPoint = &S.RightLine;
    W.FEditedPointType = wptCVNext;
    W.CalculateWarpPoints();
    ExpectNear3(S.RightLine.ControlVectorPrev, 1.2f, -1.6f);

    // Texture corners: linear lengths are the edge lengths; a vanished
    // tangent comes back as its default.
    S.TexTopRight.ControlVectorPrev = {};
    S.TexBottomRight.DestPosition = {1, 2, 0};
    W.CalculateWarpPoints();
    ExpectNear3(S.TexTopRight.ControlVectorPrev, 1, 0);
    ExpectNear3(S.TexTopRight.ControlVectorNext, 0, 2);
    EXPECT_NEAR(S.TexTopRight.ControlVectorNextLength, 2, kWarpEps);
    ExpectNear3(S.TexTopRight.PaintVectorSource, 0.5f, 0.5f);
    ExpectNear3(S.TexTopRight.MouseControlVectorPrev, 0.25f, 0.5f);
    ExpectNear3(S.TexTopRight.MouseControlVectorNext, 0.5f, 0);  // m2 turned round
    // Its incoming edge from (1, 2) to (0, 1) is sqrt(2) long.
    ExpectNear3(S.TexBottomLeft.MouseControlVectorPrev, -0.5f + 0.25f * std::sqrt(2.0f), -0.5f);
}

TEST(WarpGrid, ResolutionStaysBoundedAndChangesMarkTheMeshes) {
    TQMX_WarpConfiguration W(nullptr, "/elsewhere/Hall.Main.ZEL_Warp", wtWarp);
    EXPECT_EQ(W.GetName(), "Hall.Main");
    EXPECT_EQ(W.GridResolutionX(), 50);
    TQMX_D3D12_Renderer_CommandManager Cmd;
    TQMX_MeshDataForCommandManager* Mesh = W.Prepare_Rendering(&Cmd, 0, false);
    ASSERT_NE(Mesh, nullptr);
    EXPECT_EQ(W.RenderMesh(MeshContextKey(&Cmd, 0, false).toUpper()), Mesh);
    EXPECT_FALSE(Mesh->NeedsPrepare);
    W.ForceRecalcAll(false);
    W.SetGridResolutionX(0);
    EXPECT_EQ(W.GridResolutionX(), 1);
    W.SetGridResolutionY(-5);
    EXPECT_EQ(W.GridResolutionY(), 1);
    W.SetGridResolutionX(2000000000);
    EXPECT_EQ(W.GridResolutionX(), cMaxWarpGridResolution);
    EXPECT_TRUE(Mesh->NeedsPrepare);
    EXPECT_TRUE(Mesh->NeedsUpdateState);
    TQMX_WarpConfiguration Soft(nullptr, "Blend.ZEL_Warp", wtSoftedgeMaskWarp);
    EXPECT_TRUE(Soft.FileName().endsWith("Blend.ZEL_Softedge_warp"));
}

class WarpSoftedge : public ::testing::Test {
protected:
    void SetUp() override {
        Path_Presets_Multihead = Dir.path() + "/";
        Manager = std::make_unique<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager>(nullptr, true, QString());
        TMultiheadServices S;
        S.RendererPresetManager = [this] { return Manager.get(); };
        SetMultiheadServices(S);
        Rendered = Manager->CurrentPreset_Rendered();
        Rendered->SetAdaptersCount(2);
        Rendered->FSoftedgeCorrectionOffset = 0.02f;
        Rendered->FSoftedgeCorrectionOffsetY = 0.1f;
        auto* H = Rendered->GetAdapterConfig(1);
        H->ActuallyUsingSoftedgeArea[vsaLeft] = H->ActuallyUsingSoftedgeArea[vsaRight] = true;
        H->ActuallyUsingSoftedgeArea[vsaTop] = true;
        H->SoftedgeManualOffset[vsaLeft] = 0.01f;
        H->SoftedgeCorrection[vsaLeft] = 0.5f;
    }
    void TearDown() override {
        SetMultiheadServices({});
        Manager.reset();
    }
    TQMX_D3D_Warp_Vertex Coords(float Ox, float Oy, int Head, float Fx, float Fy) {
        Rendered->FResulting_SoftedgeOverlapping = {Ox, Oy};
        TQMX_D3D_Warp_Vertex V;
        V.tu1 = V.tv1 = V.tu2 = V.tv2 = V.tu3 = V.tv3 = V.tu4 = V.tv4 = 7;  // untouched marks
        TQMX_WarpConfiguration W(nullptr, QString(), wtWarp);
        W.CalcSoftedgeCoordsFor(Head, Fx, Fy, V);
        return V;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager> Manager;
    TQMX_MultiAdapterPresentationConfiguration_Preset* Rendered = nullptr;
};

TEST_F(WarpSoftedge, UsedAreasGetTheirCoordinatesAndNoOverlapMeansInside) {
    struct {
        float Ox, Oy, Fx, Fy;
        float Tu1, Tu2, Tu3;
    } const Cases[] = {
        // left: (0.05 / 0.2 - 0.01 - 0.02) * 1.5; right: (0.95 / 0.2 - 0.02);
        // top: (0.05 / 0.1 - 0.1)
        {0.2f, 0.1f, 0.05f, 0.05f, 0.33f, 4.73f, 0.4f},
        {0.2f, 0.1f, 0.9f, 0.02f, 6.705f, 0.48f, 0.1f},
        {0, 0, 0.05f, 0.05f, 1, 1, 1},          // no overlap: fully inside
        {-0.1f, -0.2f, 0.05f, 0.05f, 1, 1, 1},  // a negative one is none either
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Ox << " " << C.Fx);
        const auto V = Coords(C.Ox, C.Oy, 1, C.Fx, C.Fy);
        EXPECT_NEAR(V.tu1, C.Tu1, kWarpEps);
        EXPECT_NEAR(V.tu2, C.Tu2, kWarpEps);
        EXPECT_NEAR(V.tu3, C.Tu3, kWarpEps);
        EXPECT_EQ(V.tv1, 0.5f);
        EXPECT_EQ(V.tv3, 0.5f);
        EXPECT_EQ(V.tu4, 7);  // the bottom area is not used
    }
    // A head without soft-edge areas, and one that does not exist.
    for (int Head : {0, 5}) {
        const auto V = Coords(0.2f, 0.1f, Head, 0.05f, 0.05f);
        EXPECT_EQ(V.tu1, 7);
        EXPECT_EQ(V.tu3, 7);
    }
}

}  // namespace
