// Vector, matrix and colour math against hand-computed values.
#include "renderer_foundation/QMX_Renderer_Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// Compares matrix, vector, colour and text functions with results worked out by hand, mostly from
// tables whose text names the failing case. Matrices are indexed by row and column, act on row
// vectors and carry their translation in the fourth row. Multiply(A, B) yields B x A, and the
// expected values depend on that order throughout. The tests share no state except the global
// DefaultViewMatrix, which one of them replaces for a moment.
constexpr float HalfPi = 1.57079632679f;

// Takes the values in reading order, so a table entry looks like the matrix it stands for. Pass at
// most four rows of four, since nothing here limits i and j.
TD3DXMATRIX Rows(std::initializer_list<std::initializer_list<float>> rows) {
    TD3DXMATRIX m;
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (float v : row) m(i, j++) = v;
        ++i;
    }
    return m;
}

// Failures are reported with indices counted from 1: i = 3, j = 0 prints _41, the x translation.
// EXPECT lets the loop go on, so one run shows every wrong element.
void ExpectMatrix(const TD3DXMATRIX& Actual, const TD3DXMATRIX& Expected, const char* What) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(Actual(i, j), Expected(i, j), 1e-5) << What << " at _" << i + 1 << j + 1;
}

void ExpectVector(const TD3DXVECTOR3& A, float x, float y, float z, const char* What) {
    EXPECT_NEAR(A.x, x, 1e-5) << What;
    EXPECT_NEAR(A.y, y, 1e-5) << What;
    EXPECT_NEAR(A.z, z, 1e-5) << What;
}

}  // namespace

TEST(RendererMath, MatrixTable) {
    const TD3DXMATRIX shear = Rows({{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    // For near 1, far 101, a 90 degree angle and aspect 2: y scale 1 / tan(45) = 1, x scale 1 / 2
    // = 0.5, depth scale 101 / (101 - 1) = 1.01 and depth offset -1 x 1.01.
    const TD3DXMATRIX persp = Rows({{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -1.01f, 0}});
    struct Case {
        const char* What;
        TD3DXMATRIX Actual;
        TD3DXMATRIX Expected;
    };
    // The first case tells the two orders apart: scaling x translation keeps 1 in the last row,
    // while translation x scaling would give 2. With near = far the depth scale is 1, as far /
    // (far - near) would divide by zero. In the offset case 2 and 3 multiply the scales (0.5 x 2 =
    // 1, 1 x 3 = 3), and the shifts enter the third row as -2 x 0.25 = -0.5 and 2 x 0.5 = 1.
    const Case cases[] = {
        // The product is the second argument times the first.
        {"translate then scale", D3D_MatrixMultiply(D3D_MatrixTranslation(1, 0, 0), D3D_MatrixScaling(2, 2, 2)),
         Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 0, 0, 1}})},
        {"scaling x shear", D3D_MatrixMultiply(shear, D3D_MatrixScaling(2, 3, 4)),
         Rows({{2, 4, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}})},
        {"look-at from -z", D3D_MatrixLookAtLH({0, 0, -2}, {0, 0, 0}, {0, 1, 0}, 0),
         Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}})},
        {"look-at from +x", D3D_MatrixLookAtLH({2, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0),
         Rows({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 1}})},
        // Up along the view axis: (0, 1, 0) stands in.
        {"look-at, up parallel", D3D_MatrixLookAtLH({0, 0, -2}, {0, 0, 0}, {0, 0, 1}, 0),
         Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}})},
        {"look-at, roll 90", D3D_MatrixLookAtLH({0, 0, -2}, {0, 0, 0}, {0, 1, 0}, HalfPi),
         Rows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}})},
        {"perspective", D3D_MatrixPerspectiveFovLH(1, 101, HalfPi, 2), persp},
        {"perspective near = far", D3D_MatrixPerspectiveFovLH(5, 5, HalfPi, 1),
         Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -5, 0}})},
        {"perspective with offset", D3D_MatrixPerspectiveFovLH_Offset(1, 101, HalfPi, 2, 2, 3, 0.25f, 0.5f),
         Rows({{1, 0, 0, 0}, {0, 3, 0, 0}, {-0.5f, 1, 1.01f, 1}, {0, 0, -1.01f, 0}})},
    };
    for (const Case& c : cases) ExpectMatrix(c.Actual, c.Expected, c.What);
}

TEST(RendererMath, LookAtWithoutDirectionGivesTheDefaultView) {
    // A translation by 7 serves as a marker, since neither an identity nor a computed view for
    // these arguments would look like it.
    DefaultViewMatrix = D3D_MatrixTranslation(0, 0, 7);
    ExpectMatrix(D3D_MatrixLookAtLH({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 0), DefaultViewMatrix, "eye = at");
    // The global outlives this test, so the marker must not stay in it.
    DefaultViewMatrix = TD3DXMATRIX();
}

TEST(RendererMath, Inverse) {
    // The perspective matrix matters here: its last column is not 0, 0, 0, 1, so a shortcut for
    // affine matrices would fail on it.
    const TD3DXMATRIX cases[] = {
        D3D_MatrixTranslation(1, 2, 3),
        D3D_MatrixScaling(2, 4, 0.5f),
        D3D_MatrixMultiply(D3D_MatrixRotationY(0.7f), D3D_MatrixTranslation(-3, 1, 5)),
        D3D_MatrixPerspectiveFovLH(0.1f, 100, 0.8f, 1.5f),
    };
    // The lambda is called on the spot, so the returned flag is checked while the matrix goes on
    // as an argument.
    ExpectMatrix(
        [] {
            TD3DXMATRIX inv;
            EXPECT_TRUE(D3D_MatrixInverse(D3D_MatrixTranslation(1, 2, 3), inv));
            return inv;
        }(),
        D3D_MatrixTranslation(-1, -2, -3), "translation");
    for (const TD3DXMATRIX& m : cases) {
        TD3DXMATRIX inv;
        ASSERT_TRUE(D3D_MatrixInverse(m, inv));
        ExpectMatrix(D3D_MatrixMultiply(m, inv), D3D_MatrixIdentity(), "M x inverse");
    }
    // Scaling y by 0 makes the determinant 0. The caller's matrix must then keep what it held.
    TD3DXMATRIX untouched = D3D_MatrixIdentity();
    EXPECT_FALSE(D3D_MatrixInverse(D3D_MatrixScaling(1, 0, 1), untouched));
    ExpectMatrix(untouched, D3D_MatrixIdentity(), "singular leaves the result");
}

TEST(RendererMath, RotationsTurnRowVectorsAndComposeInOrder) {
    struct Case {
        const char* What;
        TD3DXMATRIX M;
        TD3DXVECTOR3 In;
        TD3DXVECTOR3 Out;
    };
    // The two combined cases differ only in order. Turning about X leaves (1, 0, 0) alone and Z
    // then gives (0, -1, 0). With Z first the vector is already (0, -1, 0), and X carries it on to
    // (0, 0, 1).
    const Case cases[] = {
        {"Z 90", D3D_MatrixRotationZ(HalfPi), {1, 0, 0}, {0, -1, 0}},
        {"X 90", D3D_MatrixRotationX(HalfPi), {0, 1, 0}, {0, 0, -1}},
        {"Y 90", D3D_MatrixRotationY(HalfPi), {1, 0, 0}, {0, 0, 1}},
        // Multiply(A, B) is B x A: a row vector meets B first.
        {"X then Z",
         D3D_MatrixMultiply(D3D_MatrixRotationZ(HalfPi), D3D_MatrixRotationX(HalfPi)),
         {1, 0, 0},
         {0, -1, 0}},
        {"Z then X",
         D3D_MatrixMultiply(D3D_MatrixRotationX(HalfPi), D3D_MatrixRotationZ(HalfPi)),
         {1, 0, 0},
         {0, 0, 1}},
        {"affine keeps translation", D3D_MatrixTranslation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
    };
    for (const Case& c : cases) ExpectVector(D3D_Vec3TransformAffine(c.In, c.M), c.Out.x, c.Out.y, c.Out.z, c.What);
}

TEST(RendererMath, EulerAngles) {
    float x = 0, y = 0, z = 0;
    EXPECT_TRUE(MatrixToEulerAngles(x, y, z, D3D_MatrixIdentity()));
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    EXPECT_NEAR(z, 0, 1e-6);
    // The angles passed in steer the choice among equal answers. For the identity, 0 and 2 pi are
    // both right, and 2 pi (about 6.28) lies nearer to 7.
    x = 7;
    EXPECT_TRUE(MatrixToEulerAngles(x, y, z, D3D_MatrixIdentity()));
    EXPECT_NEAR(x, 2 * 3.14159265f, 1e-5);

    // M = Rx x Ry x Rz in ordinary terms is Multiply(Rz, Multiply(Ry, Rx)).
    auto compose = [](float X, float Y, float Z) {
        return D3D_MatrixMultiply(D3D_MatrixRotationZ(Z),
                                  D3D_MatrixMultiply(D3D_MatrixRotationY(Y), D3D_MatrixRotationX(X)));
    };
    for (const auto& a : {TD3DXVECTOR3{0.3f, 0.4f, 0.5f}, TD3DXVECTOR3{-1.2f, 0.9f, 2.5f}}) {
        x = a.x, y = a.y, z = a.z;  // previous angles near the answer
        ASSERT_TRUE(MatrixToEulerAngles(x, y, z, compose(a.x, a.y, a.z)));
        // Matrices are compared instead of angles because different angle triples can describe the
        // same rotation.
        ExpectMatrix(compose(x, y, z), compose(a.x, a.y, a.z), "angles rebuild the matrix");
    }
    // Y at 90 degrees: Z is kept, X is found.
    x = 0, y = 0, z = 0.2f;
    // With Y at 90 degrees, X and Z turn about the same axis and the matrix fixes only their
    // combination. The z of 0.2 passed in therefore decides which x comes out.
    ASSERT_TRUE(MatrixToEulerAngles(x, y, z, compose(0.3f, HalfPi, 0.2f)));
    EXPECT_NEAR(y, HalfPi, 1e-3);
    ExpectMatrix(compose(x, y, z), compose(0.3f, HalfPi, 0.2f), "gimbal case rebuilds the matrix");
    // No rotation: nothing changes.
    x = 1, y = 2, z = 3;
    EXPECT_FALSE(MatrixToEulerAngles(x, y, z, D3D_MatrixScaling(3, 3, 3)));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(z, 3);
}

TEST(RendererMath, VectorsMipLevelsAndJitter) {
    ExpectVector(D3D_Vec3Cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1, "x cross y");
    EXPECT_FLOAT_EQ(D3D_Vec3Dot({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_FLOAT_EQ(D3D_Vec3Length({3, 4, 12}), 13);
    ExpectVector(D3D_Vec3Normalize({0, 3, 4}), 0, 0.6f, 0.8f, "normalise");

    struct Mip {
        uint16_t Levels;
        uint32_t W, H;
        int Result;
        uint16_t LevelsAfter;
    };
    // The result is the length of the full chain: 1920 halves ten times to reach 1, which makes 11
    // levels. The first argument is also written: 0 asks for the full chain, 4 stays, and 20 is
    // cut to the single level that a 1x1 image has.
    for (const Mip& c : {Mip{0, 1920, 1080, 11, 11}, Mip{4, 1920, 1080, 11, 4}, Mip{20, 1, 1, 1, 1}}) {
        uint16_t levels = c.Levels;
        EXPECT_EQ(MipLevelCount(levels, c.W, c.H), c.Result);
        EXPECT_EQ(levels, c.LevelsAfter);
    }

    const TD3DXVECTOR2 j0 = HaltonJitterOffset(0), j127 = HaltonJitterOffset(127), j128 = HaltonJitterOffset(128);
    EXPECT_NEAR(j0.x, -0.25f, 1e-6);
    EXPECT_NEAR(j0.y, 0.1666667f, 1e-6);
    EXPECT_NEAR(j127.x, 0, 1e-6);
    EXPECT_NEAR(j127.y, -0.1666667f, 1e-6);
    EXPECT_NEAR(j128.x, j0.x, 1e-7);  // repeats every 128 frames
}

TEST(RendererMath, Colours) {
    // Out-of-range components saturate (a wrap-around would give 126 for 1.5).
    EXPECT_EQ(D3DColorValueToColor({1.5f, 0, 0, 0}), 0xFFu);
    // Red sits in the lowest byte and alpha in the highest: -0.5 saturates to 00, 1 gives FF, and
    // 0.5 x 255 = 127.5 is cut to 7F.
    EXPECT_EQ(D3DColorValueToColor({-0.5f, 1, 0.5f, 1}), 0xFF7FFF00u);
    // NaN must end up as 0 explicitly, because converting it to an integer is undefined in C++.
    EXPECT_EQ(D3DColorValueToColor({std::nanf(""), 0, 0, 2}), 0xFF000000u);
    // This function reads red from bits 16 to 23, unlike the packing above, so the two are not
    // inverses. ColorToD3DColorValue below takes red from the lowest byte again.
    const TD3DCOLORVALUE c = D3DColorToD3DColorValue(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_NEAR(c.g, 64 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(c.b, 0);
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6);
    const TD3DCOLORVALUE v = ColorToD3DColorValue(0x0000FF80u);
    EXPECT_NEAR(v.r, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(v.g, 1);
}

TEST(RendererMath, Value4Text) {
    const TQMX_Value4 v(1, 0.5f, 0, 1);
    EXPECT_EQ(Value4ToString(v, false, true, false, svtVector, false, svctAdd), "1.0, 0.5, 0.0, 1.0");
    EXPECT_EQ(Value4ToString(v, false, true, true, svtColor, false, svctAdd), "R:1.0 G:0.5 B:0.0 A:1.0");
    // The first flag leaves out zero components, here B. The last one appends the operation.
    EXPECT_EQ(Value4ToString(v, true, true, true, svtColor, true, svctAdd), "R:1.0 G:0.5 A:1.0 (+)");
    EXPECT_EQ(Value4ToString(v, false, false, true, svtVector, true, svctMultiplicate),
              "X:1.0000000 Y:0.5000000 Z:0.0000000 W:1.0000000 (*)");
    // With zeros left out nothing remains, and the operation sign is dropped along with them.
    EXPECT_EQ(Value4ToString(TQMX_Value4(), true, true, true, svtVector, true, svctAdd), "");
    EXPECT_TRUE(Value4IsEqual(v, TQMX_Value4(1, 0.5f, 0, 1)));
    // Components are compared as floats, so a NaN makes a value unequal even to its own twin.
    EXPECT_FALSE(Value4IsEqual(TQMX_Value4(std::nanf(""), 0, 0, 0), TQMX_Value4(std::nanf(""), 0, 0, 0)));
}

TEST(RendererMath, ShaderVariableLineValues) {
    struct Case {
        const char* Line;
        bool Result;
        TQMX_Value4 V;
        const char* Rest;
        bool ErrorLine;
    };
    // Up to four numbers are taken from the front, parted by spaces, commas or semicolons, and the
    // text after them stays in the string. A fifth number is swallowed. Finding no number is a
    // plain false, whereas a malformed token also writes an error line.
    const Case cases[] = {
        {"1.5, -2; 3 Strength", true, {1.5f, -2, 3, 0}, "Strength", false},
        {"0.5 x%", true, {0.5f, 0, 0, 0}, "x%", false},
        {"1 2 3 4 5", true, {1, 2, 3, 4}, "", false},
        // One character is a whole value.
        {"5", true, {5, 0, 0, 0}, "", false},
        {"7 Gain", true, {7, 0, 0, 0}, "Gain", false},
        {"\tx", false, {}, "x", false},
        {"", false, {}, "", false},
        {"1 -- 3", false, {1, 0, 0, 0}, "", true},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.Line), errors;
        // Starting from nines shows that components without a number are set to 0, on failure too.
        TQMX_Value4 v(9, 9, 9, 9);
        EXPECT_EQ(StringToFoatTQMX_Value4(text, v, errors, QStringLiteral(" Line[3]")), c.Result) << c.Line;
        EXPECT_TRUE(Value4IsEqual(v, c.V)) << c.Line;
        // Trimmed before comparing, so blanks left around the rest do not count.
        EXPECT_EQ(text.trimmed(), QString::fromUtf8(c.Rest)) << c.Line;
        EXPECT_EQ(!errors.isEmpty(), c.ErrorLine) << c.Line;
    }
    QString text = QStringLiteral("1 -- 3"), errors;
    TQMX_Value4 v;
    StringToFoatTQMX_Value4(text, v, errors, QStringLiteral(" Line[3]"));
    // The index counts from 0, so Value[1] is the second token. The caller's text is attached as
    // it stands, and the line ends with CR LF.
    EXPECT_EQ(errors, "Error: Value[1] is not a number:  Value[--] Line[3]\r\n");

    QString trimmed = QStringLiteral("\t1,2;3 // note");
    StringTrimForParsing(trimmed, true);
    EXPECT_EQ(trimmed, "1 2 3");
}

TEST(RendererMath, TangentFrameOfAMirroredTriangle) {
    struct Vertex {
        float Pos[3];
        float Normal[3];
        float U, V;
    };
    // Position and normal take 3 + 3 floats, so u must start at byte 24.
    static_assert(offsetof(Vertex, U) == 24);
    // The vertex normals are zero, so the expected normal has to come from the positions: (1, 0,
    // 0) x (0, 1, 0) = (0, 0, 1).
    const Vertex a{{0, 0, 0}, {}, 0, 0}, b{{1, 0, 0}, {}, 1, 0}, c{{0, 1, 0}, {}, 0, 1};
    TD3DXVECTOR3 n, t, bt;
    TriangleTangentFrame(&a, &b, &c, n, t, bt);
    ExpectVector(n, 0, 0, 1, "normal");
    EXPECT_NEAR(D3D_Vec3Length(t), 1, 1e-5);

    // Turning u round changes the sign of the texture area du1 x dv2 - du2 x dv1 from 1 to -1.
    // Tangent and bitangent are then zeroed, while the normal, which does not depend on u, keeps
    // its length.
    const Vertex mb{{1, 0, 0}, {}, -1, 0};  // texture mirrored in u
    TriangleTangentFrame(&a, &mb, &c, n, t, bt);
    EXPECT_NEAR(D3D_Vec3Length(n), 1, 1e-5);
    ExpectVector(t, 0, 0, 0, "tangent zeroed");
    ExpectVector(bt, 0, 0, 0, "bitangent zeroed");
}

TEST(RendererMath, ABoxBesideTheClipVolumesSidesIsKnownToDrawNothing) {
    // A unit box moved about in a head 2 wide and high (w = 1), and once
    // through a perspective (w = z).
    TD3DXMATRIX perspective = D3D_MatrixIdentity();
    // These two elements make w equal to z for a row vector.
    perspective(2, 3) = 1;
    perspective(3, 3) = 0;
    // The box spans -0.5 to 0.5 across, so a shift of 1.5 puts its left edge at 1, exactly on the
    // side, which counts as outside. At 1.499 the edge is at 0.999 and part of the box may show.
    const float min[3] = {-0.5f, -0.5f, 1}, max[3] = {0.5f, 0.5f, 2};
    const struct {
        const char* Name;
        float X, Y, Z;
        bool Perspective, Outside;
    } cases[] = {
        {"in the middle", 0, 0, 0, false, false},
        {"beyond the right side", 2, 0, 0, false, true},
        {"beyond the left side", -2, 0, 0, false, true},
        {"beyond the top", 0, 2, 0, false, true},
        {"beyond the bottom", 0, -2, 0, false, true},
        {"across the right side", 1.2f, 0, 0, false, false},
        {"its edge on the right side", 1.5f, 0, 0, false, true},
        {"a thousandth inside the right side", 1.499f, 0, 0, false, false},
        {"beside two sides, neither wholly", 1.2f, 1.2f, 0, false, false},
        {"beyond the right side in perspective", 5, 0, 0, true, true},
        {"beyond it in perspective, partly behind the eye", 5, 0, -1.5f, true, false},
    };
    for (const auto& c : cases) {
        const TD3DXMATRIX move = D3D_MatrixTranslation(c.X, c.Y, c.Z);
        // The move is the second argument, so it is applied before the perspective. A shift of 5
        // gives x from 4.5 to 5.5 against w from 1 to 2. Moving z by -1.5 makes w run from -0.5 to
        // 0.5, and the answer must then be false.
        const TD3DXMATRIX m = c.Perspective ? D3D_MatrixMultiply(perspective, move) : move;
        EXPECT_EQ(D3D_BoxOutsideClipSides(m, min, max), c.Outside) << c.Name;
    }
    // False means that the box may be visible. A NaN corner proves nothing, so the box must not be
    // dropped, even though the shift by 5 would put a valid one outside.
    const float nan[3] = {std::nanf(""), 0, 1};
    EXPECT_FALSE(D3D_BoxOutsideClipSides(D3D_MatrixTranslation(5, 0, 0), nan, max));
}
