// Modifiers of an image mesh: sampling with its addressing modes and
// bilinear weights, the pass's rules on a 4 x 4 grid of sub-quads against
// hand-computed positions, the slots' set-up and the restoring of
// components no modifier writes any longer; new mask coordinates recompute
// the texture-coordinate targets of their level.
#include "scene/QMX_D3D_Image_Modifiers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

namespace S = QMXMeshSources;

// The side record of the test mesh: the 75 coordinate values and the five
// reference pairs of a triangle.
struct TestSideRecord {
    float Sources[S::Count];
    float Ref[2 * S::RefPairs];
};

// Grey columns 0.2, 0.4, 0.6, 0.8 (brightness / 765), the same in every row,
// inside a one-pixel border; 8 x 8 in all, so 4 x 4 are used.
uint32_t columnPixel(int32_t X, int32_t /*Y*/) {
    const int column = std::clamp(X - 1, 0, 3);
    const uint32_t g = uint32_t(51 * (column + 1));
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}
float columnValue(int Column) { return 0.2f * float(Column + 1); }

// Stands in for the object device that owns the image: its modifier
// devices, frame count and helpers.
struct TestModifierDevices : IQMX_ModifierDevices {
    std::function<const TMirevo_CompleteModifierDeviceStatus*(int Address)> Device;
    std::atomic<int32_t>* Modifications = nullptr;
    std::function<void(const std::function<void()>& Work)> Run;
    const TMirevo_CompleteModifierDeviceStatus* ModifierDeviceAt(int Address) override {
        return Device ? Device(Address) : nullptr;
    }
    TQMX_D3D_ImageServer_ModifierImage* ModifierImageServerAt(int) override { return nullptr; }
    std::atomic<int32_t>* FrameModificationsCount() override { return Modifications; }
    void RunModifierPass(const std::function<void()>& Work, int32_t) override { Run ? Run(Work) : Work(); }
};

class ImageModifiersTest : public ::testing::Test {
protected:
    // 4 x 4 sub-quads; corner (c, r) has the reference position (c, -r, 0),
    // texture-0 coordinates (c / 4, r / 4), the ball shape (10 + c, 20 + r,
    // 30) and the reference pair (c / 4, r / 4). The first triangle of a
    // sub-quad is (TL, TR, BL), the second (BR, BL, TR).
    void SetUp() override {
        FSides.resize(32);
        FVertices.resize(96);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const int q = r * 4 + c;
                const int corners[2][3][2] = {{{c, r}, {c + 1, r}, {c, r + 1}},
                                              {{c + 1, r + 1}, {c, r + 1}, {c + 1, r}}};
                for (int t = 0; t < 2; ++t) {
                    TestSideRecord& side = FSides[size_t(2 * q + t)];
                    std::memset(&side, 0, sizeof side);
                    float cu = 0, cv = 0;
                    for (int k = 0; k < 3; ++k) {
                        const float x = float(corners[t][k][0]), y = float(corners[t][k][1]);
                        side.Sources[S::ReferencePos + 3 * k + 0] = x;
                        side.Sources[S::ReferencePos + 3 * k + 1] = -y;
                        side.Sources[S::Tex0Coords + 2 * k + 0] = x / 4;
                        side.Sources[S::Tex0Coords + 2 * k + 1] = y / 4;
                        side.Sources[S::BallCoordsXYZ + 3 * k + 0] = 10 + x;
                        side.Sources[S::BallCoordsXYZ + 3 * k + 1] = 20 + y;
                        side.Sources[S::BallCoordsXYZ + 3 * k + 2] = 30;
                        side.Ref[2 * k] = x / 4;
                        side.Ref[2 * k + 1] = y / 4;
                        cu += x / 12;
                        cv += y / 12;
                        TQMX_3DMesh_Vertex_NTB& v = FVertices[size_t(3 * (2 * q + t) + k)];
                        std::memset(&v, 0, sizeof v);
                        v.x = x;
                        v.y = -y;
                        v.tu = x / 4;
                        v.tv = y / 4;
                    }
                    side.Ref[2 * S::TriangleReferencePosCenter] = cu;
                    side.Ref[2 * S::TriangleReferencePosCenter + 1] = cv;
                    side.Ref[2 * S::QuaderReferencePosCenter] = (float(c) + 0.5f) / 4;
                    side.Ref[2 * S::QuaderReferencePosCenter + 1] = (float(r) + 0.5f) / 4;
                }
            }
        FMesh.Vertices = FVertices.data();
        FMesh.TriangleCount = 32;
        FMesh.SideRecords = reinterpret_cast<const uint8_t*>(FSides.data());
        FMesh.SideRecordStride = sizeof(TestSideRecord);
        FMesh.SourcesOffset = offsetof(TestSideRecord, Sources);
        FMesh.RefDataOffset = offsetof(TestSideRecord, Ref);
    }
    TQMX_ModifierImageSource ColumnImage(uint32_t (*Pixel)(int32_t, int32_t) = columnPixel) {
        TQMX_ModifierImageSource source;
        source.Identity = this;
        source.TotalWidth = source.TotalHeight = 8;
        source.PixelAt = Pixel;
        return source;
    }
    // A slot whose corner reference positions (c / 4, r / 4) land on the
    // centres of pixels 2c and 2r (scale 0.5, offset -0.1875): corner
    // column c samples pixel column 2c as the addressing maps it.
    void Slot(TQMX_ImageModifiers& M, int Index, TModifierImageTarget Target, TModifierImageSource Source,
              TQMX_ImageAddressing Addressing = iaClamp, const TQMX_ModifierImageSource* Image = nullptr,
              float Factor = 1) {
        const TQMX_ImageAddressing addressing[3] = {Addressing, Addressing, iaClamp};
        M.CalcXYZPositions(Index, Target, Source, addressing, 2, Image ? *Image : ColumnImage(), true, Factor, 0,
                           -0.1875f, -0.1875f, 0.5f, 0.5f, 0, 96, nullptr);
    }
    void Run(TQMX_ImageModifiers& M, int Index) {
        std::atomic<int32_t> counter{-1};
        M.DoCalcModifier(Index, FMesh, counter);
    }
    const TQMX_3DMesh_Vertex_NTB& V(int Triangle, int Corner) const { return FVertices[size_t(3 * Triangle + Corner)]; }
    // Grid column of a triangle's corner.
    int Column(int Triangle, int Corner) const { return int(FSides[size_t(Triangle)].Sources[3 * Corner]); }
    int Row(int Triangle, int Corner) const { return -int(FSides[size_t(Triangle)].Sources[3 * Corner + 1]); }

    std::vector<TestSideRecord> FSides;
    std::vector<TQMX_3DMesh_Vertex_NTB> FVertices;
    TQMX_ModifierMesh FMesh;
};

TEST_F(ImageModifiersTest, SamplingWeighsTheNearestPixelCentresAndAddressesPerAxis) {
    TQMX_ImageModifiers m;
    // Centres of pixels 2c of grid columns c = 0..4 under each addressing.
    struct Case {
        TQMX_ImageAddressing Mode;
        int Pixels[5];
    } cases[] = {
        {iaClamp, {0, 2, 3, 3, 3}},
        {iaWrap, {0, 2, 0, 2, 0}},
        {iaMirror, {0, 2, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        Slot(m, 0, mitPosZ, misVertexPos, c.Mode);
        for (int col = 0; col < 5; ++col)
            EXPECT_FLOAT_EQ(m.SampleModifierImage(0, float(col) / 4, 0), columnValue(c.Pixels[col]))
                << c.Mode << " " << col;
    }
    // Between centres: pixel position 4u - 1.5 + 2 with scale 1.
    const TQMX_ImageAddressing clamp[3] = {iaClamp, iaClamp, iaClamp};
    const TQMX_ModifierImageSource image = ColumnImage();
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, image, true, 1, 0, 0, 0, 1, 1, 0, 0, nullptr);
    const auto at = [&](float px) { return m.SampleModifierImage(0, (px - 2) / 4, 0); };
    EXPECT_FLOAT_EQ(at(1.25f), 0.75f * 0.4f + 0.25f * 0.2f);
    EXPECT_FLOAT_EQ(at(1.75f), 0.75f * 0.4f + 0.25f * 0.6f);
    // Exactly on a centre: the right neighbour with weight 0.
    EXPECT_FLOAT_EQ(at(2.5f), 0.6f);
    // Effect factor and offset: (value - offset) * factor.
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, image, true, 2, 0.1f, 0, 0, 1, 1, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(m.SampleModifierImage(0, 0.5f / 4, 0), (0.6f - 0.1f) * 2);
    // A quarter turn maps (u, v) to (-v, u): the column now follows v.
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, image, true, 1, 0, 0, 0, 1, 1, 90, 0, nullptr);
    EXPECT_NEAR(m.SampleModifierImage(0, 0, -0.5f / 4), 0.6f, 1e-5);
    // No image, not loaded or factor 0: nothing.
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, TQMX_ModifierImageSource{}, true, 1, 0, 0, 0, 1, 1, 0, 0,
                       nullptr);
    EXPECT_EQ(m.SampleModifierImage(0, 0.1f, 0.1f), 0);
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, image, false, 1, 0, 0, 0, 1, 1, 0, 0, nullptr);
    EXPECT_EQ(m.SampleModifierImage(0, 0.1f, 0.1f), 0);
    m.CalcXYZPositions(0, mitPosZ, misVertexPos, clamp, 2, image, true, 0, 0, 0, 0, 1, 1, 0, 0, nullptr);
    EXPECT_EQ(m.SampleModifierImage(0, 0.1f, 0.1f), 0);
}

TEST_F(ImageModifiersTest, CornerRulesMoveEveryVertexToItsHandComputedPosition) {
    struct Case {
        const char* Name;
        TModifierImageTarget Target;
        TModifierImageSource Source;
        TQMX_ImageAddressing Mode;
        // Expected x, y, z, tu of a corner at grid (c, r) whose sample is s.
        TD3DXVECTOR4 (*Expected)(int c, int r, float s);
    } cases[] = {
        {"add z", mitPosZ, misVertexPos, iaClamp,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{float(c), -float(r), s, c / 4.0f};
         }},
        {"add xy, wrapped", mitPosXY, misVertexPos, iaWrap,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{c + s, -r + s, 0, c / 4.0f};
         }},
        {"add u of level 0, mirrored", mitTex0U, misVertexPos, iaMirror,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{float(c), -float(r), 0, c / 4.0f + s};
         }},
        {"onto the ball", mitPosXYZ, misXYZBallXYZ, iaClamp,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{c * (1 - s) + (10 + c) * s, -r * (1 - s) + (20 + r) * s, 30 * s, c / 4.0f};
         }},
        // A single-component target takes the row's own shape component: z of the ball for "Z".
        {"onto the ball's z", mitPosY, misXYZBallZ, iaClamp,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{float(c), -r * (1 - s) + 30 * s, 0, c / 4.0f};
         }},
        {"explode vertexes", mitPosXYZ, misXYZExplodeVertexes, iaClamp,
         [](int c, int r, float s) {
             return TD3DXVECTOR4{c * (1 + s), -r * (1 + s), 0, c / 4.0f};
         }},
    };
    const int clampPixels[5] = {0, 2, 3, 3, 3}, wrapPixels[5] = {0, 2, 0, 2, 0}, mirrorPixels[5] = {0, 2, 3, 1, 0};
    for (const Case& c : cases) {
        SetUp();
        TQMX_ImageModifiers m;
        Slot(m, 0, c.Target, c.Source, c.Mode);
        Run(m, 0);
        const int* pixels = c.Mode == iaWrap ? wrapPixels : c.Mode == iaMirror ? mirrorPixels : clampPixels;
        for (int t = 0; t < 32; ++t)
            for (int k = 0; k < 3; ++k) {
                const int col = Column(t, k), row = Row(t, k);
                const TD3DXVECTOR4 e = c.Expected(col, row, columnValue(pixels[col]));
                const TQMX_3DMesh_Vertex_NTB& v = V(t, k);
                ASSERT_FLOAT_EQ(v.x, e.x) << c.Name << " triangle " << t << " corner " << k;
                ASSERT_FLOAT_EQ(v.y, e.y) << c.Name << " triangle " << t << " corner " << k;
                ASSERT_FLOAT_EQ(v.z, e.z) << c.Name << " triangle " << t << " corner " << k;
                ASSERT_FLOAT_EQ(v.tu, e.w) << c.Name << " triangle " << t << " corner " << k;
            }
    }
}

TEST_F(ImageModifiersTest, CentreRulesUseOneSamplePerTriangleOrSubQuad) {
    // A uniform image: every sample is 0.6.
    const TQMX_ModifierImageSource grey = ColumnImage([](int32_t, int32_t) { return 0xFF999999u; });
    const float s = 0.6f;
    struct Case {
        TModifierImageSource Source;
        float (*Expected)(const float Sx[3], const float Other2, int k, float s);
    } cases[] = {
        {misTriangleCenterPos, [](const float Sx[3], float, int k, float s) { return Sx[k] + s; }},
        {misQuaderCenterPos, [](const float Sx[3], float, int k, float s) { return Sx[k] + s; }},
        {misXYZExplodeTriangles,
         [](const float Sx[3], float, int k, float s) { return Sx[k] + s * (Sx[0] + Sx[1] + Sx[2]) / 3; }},
    };
    for (const auto& c : cases) {
        SetUp();
        TQMX_ImageModifiers m;
        Slot(m, 0, mitPosX, c.Source, iaClamp, &grey);
        Run(m, 0);
        for (int t = 0; t < 32; ++t) {
            const float Sx[3] = {float(Column(t, 0)), float(Column(t, 1)), float(Column(t, 2))};
            for (int k = 0; k < 3; ++k) ASSERT_FLOAT_EQ(V(t, k).x, c.Expected(Sx, 0, k, s)) << c.Source << " " << t;
        }
    }
    // Quader explosion: the first triangle's corners and the second's corner 2, over 3, for all six corners.
    SetUp();
    TQMX_ImageModifiers m;
    Slot(m, 0, mitPosX, misXYZExplodeQuaders, iaClamp, &grey);
    Run(m, 0);
    for (int q = 0; q < 16; ++q) {
        const float push = s * float(Column(2 * q, 0) + Column(2 * q, 1) + Column(2 * q, 2) + Column(2 * q + 1, 2)) / 3;
        for (int t = 2 * q; t <= 2 * q + 1; ++t)
            for (int k = 0; k < 3; ++k) ASSERT_FLOAT_EQ(V(t, k).x, float(Column(t, k)) + push) << q;
    }
}

TEST_F(ImageModifiersTest, LaterSlotsBuildOnEarlierOnesAndLevelTwoIsLeftAlone) {
    TQMX_ImageModifiers m;
    Slot(m, 0, mitPosZ, misVertexPos);
    Slot(m, 1, mitPosZ, misVertexPos);
    EXPECT_FALSE(m.FDoCalcModifiers_DataSet[0].ManipulatedCoord[0]);
    EXPECT_TRUE(m.FDoCalcModifiers_DataSet[1].ManipulatedCoord[0]);
    Run(m, 0);
    Run(m, 1);
    const int clampPixels[5] = {0, 2, 3, 3, 3};
    for (int t = 0; t < 32; ++t)
        for (int k = 0; k < 3; ++k) ASSERT_FLOAT_EQ(V(t, k).z, 2 * columnValue(clampPixels[Column(t, k)]));

    const std::vector<TQMX_3DMesh_Vertex_NTB> before = FVertices;
    for (TModifierImageTarget target : {mitTex2U, mitTex2V, mitTex2UV}) {
        TQMX_ImageModifiers level2;
        Slot(level2, 0, target, misVertexPos);
        Run(level2, 0);
    }
    EXPECT_EQ(std::memcmp(before.data(), FVertices.data(), before.size() * sizeof before[0]), 0);
    // A slot beyond the data sets returns at once.
    std::atomic<int32_t> counter{-1};
    m.DoCalcModifier(5, FMesh, counter);
    EXPECT_EQ(counter.load(), -1);
}

TEST_F(ImageModifiersTest, SeveralThreadsShareOneSlotsWork) {
    TQMX_ImageModifiers m;
    Slot(m, 0, mitPosXYZ, misXYZBallXYZ);
    std::atomic<int32_t> counter{-1};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([&] { m.DoCalcModifier(0, FMesh, counter); });
    for (std::thread& w : workers) w.join();
    const std::vector<TQMX_3DMesh_Vertex_NTB> parallel = FVertices;
    SetUp();
    Run(m, 0);
    EXPECT_EQ(std::memcmp(parallel.data(), FVertices.data(), parallel.size() * sizeof parallel[0]), 0);
}

TEST_F(ImageModifiersTest, SetUpSizesScalesAndTargets) {
    TQMX_ImageModifiers m;
    const TQMX_ImageAddressing clamp[3] = {iaClamp, iaClamp, iaClamp};
    TQMX_ModifierImageSource narrow = ColumnImage();
    narrow.TotalWidth = 5;
    narrow.TotalHeight = 100;
    std::atomic<int32_t> modifications{0};
    m.CalcXYZPositions(0, mitTex1UV, misVertexPos, clamp, 2, narrow, true, 1, 0, 0, 0, 0, 4, 30, 96, &modifications);
    const TQMX_DoCalcModifiers_DataSet& d = m.FDoCalcModifiers_DataSet[0];
    EXPECT_EQ(d.UsedWidth, 2);
    EXPECT_EQ(d.UsedHeight, 96);
    EXPECT_EQ(d.UsedWidthHeightFactor, 2);
    EXPECT_EQ(d.ImageXScale, 1000000.0f);
    EXPECT_EQ(d.ImageYScale, 0.25f);
    EXPECT_TRUE(d.bImageRotation);
    EXPECT_FLOAT_EQ(d.ImageRot_Sin, 0.5f);
    EXPECT_EQ(d.Q_Offset, 2);
    EXPECT_EQ(d.CoordCount, 1);
    EXPECT_EQ(d.DataIndexes[0], 15);
    EXPECT_EQ(d.DataIndexes[1], 16);
    EXPECT_EQ(d.TriangleListIndexes[0], 14);
    EXPECT_EQ(d.TriangleListIndexes[1], 15);
    EXPECT_TRUE(m.FUpdated_Target[5] && m.FUpdated_Target[6]);
    EXPECT_EQ(modifications.load(), 96);
    // Without an image: 2 x 2, no effect.
    m.CalcXYZPositions(1, mitPosX, misVertexPos, clamp, 2, TQMX_ModifierImageSource{}, false, 1, 0.5f, 0, 0, 1, 1, 0, 0,
                       nullptr);
    EXPECT_EQ(m.FDoCalcModifiers_DataSet[1].UsedWidth, 2);
    EXPECT_EQ(m.FDoCalcModifiers_DataSet[1].ImageEffectFactor, 0);

    // Flag entries of a target; an unknown target touches nothing.
    TObjectTargetBoolArray flags = {};
    EXPECT_FALSE(TQMX_ImageModifiers::MarkTargetFlags(mitPosXZ, flags, false));
    EXPECT_TRUE(TQMX_ImageModifiers::MarkTargetFlags(mitPosXZ, flags, true));
    EXPECT_TRUE(flags[0] && flags[2] && !flags[1]);
    EXPECT_TRUE(TQMX_ImageModifiers::MarkTargetFlags(mitPosZ, flags, false));
    EXPECT_TRUE(TQMX_ImageModifiers::MarkTargetFlags(99, flags, false));
}

TEST_F(ImageModifiersTest, AFrameComputesListedModifiersAndRestoresWhatNoneWritesAnyLonger) {
    TMirevo_CompleteModifierDeviceStatus device;
    std::memset(static_cast<void*>(&device), 0, sizeof device);
    device.S.EffectFactor = 1;
    device.S.Scale = {1, 1};
    device.S.Target = mitPosZ;
    device.S.Source = misVertexPos;
    TestModifierDevices devices;
    devices.Device = [&](int Address) { return Address == 12 ? &device : nullptr; };
    std::atomic<int32_t> modifications{0};
    devices.Modifications = &modifications;
    int runs = 0;
    devices.Run = [&](const std::function<void()>& Work) {
        ++runs;
        Work();
    };
    TQMX_ModifiersArray used{};
    used.ModifiersCount = 2;
    used.Modifiers[0].Device = 300;  // skipped
    used.Modifiers[1].Device = 12;
    TMirevo_CompleteObjectDeviceStatus status;
    std::memset(static_cast<void*>(&status), 0, sizeof status);

    // Frame 1: the modifier writes z (no image is served: every sample 0,
    // so z = reference z + 0); the component counts as manipulated.
    for (TQMX_3DMesh_Vertex_NTB& v : FVertices) v.z = 5;
    TQMX_ImageModifiers m;
    m.BeginFrame(used, true, &devices, &status);
    m.PrepareModifierData(used, 3, true, FMesh, &devices, &status);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(V(7, 1).z, 0);
    EXPECT_TRUE(m.FIsActuallyManipulatedTarget[2]);
    EXPECT_FALSE(m.FDoCalcModifiers_DataSet[0].NeedsToCalculateThisTime);
    EXPECT_EQ(modifications.load(), 96);

    // Frame 2: nothing changed, nothing computed; z stays manipulated.
    for (TQMX_3DMesh_Vertex_NTB& v : FVertices) v.z = 5;
    m.BeginFrame(used, false, &devices, &status);
    m.PrepareModifierData(used, 3, true, FMesh, &devices, &status);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(V(7, 1).z, 5);
    EXPECT_TRUE(m.FIsActuallyManipulatedTarget[2]);

    // Frame 3: the modifier is gone; z returns to the reference positions.
    used.ModifiersCount = 0;
    m.BeginFrame(used, false, &devices, &status);
    m.PrepareModifierData(used, 3, true, FMesh, &devices, &status);
    EXPECT_EQ(V(7, 1).z, 0);
    EXPECT_FALSE(m.FIsActuallyManipulatedTarget[2]);

    // A text or model object computes nothing.
    used.ModifiersCount = 2;
    for (TQMX_3DMesh_Vertex_NTB& v : FVertices) v.z = 5;
    m.BeginFrame(used, true, &devices, &status);
    m.PrepareModifierData(used, 3, false, FMesh, &devices, &status);
    EXPECT_EQ(V(7, 1).z, 5);
}

TEST_F(ImageModifiersTest, NewMaskCoordinatesRecomputeTheTargetsOfTheirLevelWhenItHasATexture) {
    TMirevo_CompleteModifierDeviceStatus device;
    std::memset(static_cast<void*>(&device), 0, sizeof device);
    TestModifierDevices devices;
    devices.Device = [&](int Address) { return Address == 4 ? &device : nullptr; };
    TQMX_ModifiersArray used{};
    used.ModifiersCount = 1;
    used.Modifiers[0].Device = 4;
    struct Case {
        TModifierImageTarget Target;
        std::array<bool, 3> Textures;
        int ChangedSlot;  // mask slot marked changed (-1: none)
        bool Recomputed;
    } const cases[] = {
        {mitTex0U, {true, false, false}, 0, true}, {mitTex0UV, {false, true, true}, 0, false},
        {mitTex1UV, {true, true, false}, 1, true}, {mitTex1V, {true, true, true}, 0, false},
        {mitTex2V, {true, false, true}, 2, true},  {mitTex2U, {true, true, false}, 2, false},
        {mitPosXYZ, {true, true, true}, 0, false}, {mitTex0V, {true, true, true}, -1, false},
        {mitTex1U, {true, true, true}, 3, false},
    };
    for (const Case& c : cases) {
        device.S.Target = c.Target;
        TMirevo_CompleteObjectDeviceStatus status;
        std::memset(static_cast<void*>(&status), 0, sizeof status);
        TQMX_ImageModifiers m;
        m.BeginFrame(used, true, &devices, &status, c.Textures);
        if (c.ChangedSlot >= 0)
            status.Actual_MaskCoordsDeviceStatus[c.ChangedSlot].StatusChanged_MaskCoordsDevice = true;
        m.BeginFrame(used, false, &devices, &status, c.Textures);
        bool any = false;
        for (bool flag : m.FNeedsToUpdateTarget) any = any || flag;
        EXPECT_EQ(any, c.Recomputed) << int(c.Target) << " slot " << c.ChangedSlot;
        // The target is still one the modifier writes.
        bool marked = false;
        for (bool flag : m.FIsModificatedTarget) marked = marked || flag;
        EXPECT_TRUE(marked) << int(c.Target);
    }
}

}  // namespace
