// The bridge's matrix arithmetic against hand-computed matrices: the
// conversions with the z flip, both inverses with their singular cases, the
// product's order and the negated third column.
#include "openvr_bridge/ZEL_OpenVR_Matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using zelvr::HmdMatrix34;
using zelvr::HmdMatrix44;
using TMatrixValues = std::array<float, 16>;

ZEL_OpenVR_Matrix matrixOf(const TMatrixValues& V) {
    ZEL_OpenVR_Matrix M{};
    for (int i = 0; i < 16; ++i) M.m[i] = V[i];
    return M;
}

void expectMatrix(const ZEL_OpenVR_Matrix& Actual, const TMatrixValues& Expected, const std::string& Case) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(Actual.m[i], Expected[i], 1e-6f) << Case << ", element " << i;
}

struct TMatrixCase {
    const char* Name;
    std::function<ZEL_OpenVR_Matrix()> Compute;
    TMatrixValues Expected;
};

const HmdMatrix34 cCounting34{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
const HmdMatrix44 cCounting44{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
const TMatrixValues cTranslate123{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
const TMatrixValues cScale2{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

}  // namespace

TEST(OpenVRBridgeMatrix, ConversionsInversesAndProductMatchHandComputedMatrices) {
    const TMatrixCase cases[] = {
        // m[r][c] lands at 4c + r, the z row negated, fourth column (0, 0, 0, 1).
        {"3x4 conversion",
         [] { return zelvr::MatrixFromOpenVR34(cCounting34); },
         {1, 5, -9, 0, 2, 6, -10, 0, 3, 7, -11, 0, 4, 8, -12, 1}},
        // Same for 4x4, the fourth row kept.
        {"4x4 conversion",
         [] { return zelvr::MatrixFromOpenVR44(cCounting44); },
         {1, 5, -9, 13, 2, 6, -10, 14, 3, 7, -11, 15, 4, 8, -12, 16}},
        // Scale (2, 4, 5) then move (1, 2, 3).
        {"affine inverse, scale and translation",
         [] {
             return zelvr::MatrixAffineInverse(matrixOf({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 1, 2, 3, 1}));
         },
         {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.2f, 0, -0.5f, -0.5f, -0.6f, 1}},
        // A quarter turn about z then move (3, 4, 5): block transposed,
        // translation -(3, 4, 5) x block' = (-4, 3, -5).
        {"affine inverse, rotation",
         [] {
             return zelvr::MatrixAffineInverse(matrixOf({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}));
         },
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -4, 3, -5, 1}},
        // A block of determinant 0.000008: the block becomes the identity.
        {"affine inverse, singular block",
         [] {
             return zelvr::MatrixAffineInverse(matrixOf({0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.02f, 0, 1, 2, 3, 1}));
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
        // Not affine: diag(2, 3) beside [[1, 1], [-1, 0]], whose inverse is
        // [[0, -1], [1, 1]].
        {"general inverse",
         [] {
             return zelvr::MatrixGeneralInverse(matrixOf({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0}));
         },
         {0.5f, 0, 0, 0, 0, 1.0f / 3.0f, 0, 0, 0, 0, 0, -1, 0, 0, 1, 1}},
        {"general inverse, singular",
         [] {
             return zelvr::MatrixGeneralInverse(matrixOf({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // P(A, B) = B x A: P(translate, scale) scales first, then moves.
        {"product, scale then move",
         [] { return zelvr::MatrixProduct(matrixOf(cTranslate123), matrixOf(cScale2)); },
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
        {"product, move then scale",
         [] { return zelvr::MatrixProduct(matrixOf(cScale2), matrixOf(cTranslate123)); },
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
        {"third column negated",
         [] { return zelvr::MatrixNegateThirdColumn(matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})); },
         {1, 2, -3, 4, 5, 6, -7, 8, 9, 10, -11, 12, 13, 14, -15, 16}},
    };
    for (const TMatrixCase& c : cases) expectMatrix(c.Compute(), c.Expected, c.Name);
}

TEST(OpenVRBridgeMatrix, AffineMeansExactZerosAndOne) {
    EXPECT_TRUE(zelvr::MatrixIsAffine(matrixOf(cTranslate123)));
    EXPECT_FALSE(zelvr::MatrixIsAffine(matrixOf({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
    EXPECT_FALSE(zelvr::MatrixIsAffine(matrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2})));
}
