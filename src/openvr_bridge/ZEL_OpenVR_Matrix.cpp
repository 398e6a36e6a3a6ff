// Matrix arithmetic of the OpenVR bridge.
#include "openvr_bridge/ZEL_OpenVR_Matrix.h"

#include <cmath>

namespace zelvr {

// Converts, inverts and multiplies 4x4 matrices for row vectors, stored with element (r, c) at 4r
// + c. The two conversions transpose OpenVR's matrices and flip z, and the inverses and the
// product then work purely in the resulting form. The functions share no state and return new
// values, so a result may be assigned over one of its own inputs. Singular input yields identity
// parts instead of infinities.
ZEL_OpenVR_Matrix MatrixIdentity() {
    ZEL_OpenVR_Matrix R{};
    R.m[0] = R.m[5] = R.m[10] = R.m[15] = 1.0f;
    return R;
}

// Source columns become rows, so the translation in column 3 lands in elements 12 to 14: (1, 2, 3)
// becomes (1, 2, -3).
ZEL_OpenVR_Matrix MatrixFromOpenVR34(const HmdMatrix34& Source) {
    ZEL_OpenVR_Matrix R{};
    for (int c = 0; c < 4; ++c) {
        R.m[4 * c + 0] = Source.m[0][c];
        R.m[4 * c + 1] = Source.m[1][c];
        // Negating the source's third row flips z on the output side only. A pure rotation
        // therefore becomes a block with determinant -1, which the inverses must accept.
        R.m[4 * c + 2] = -Source.m[2][c];
    }
    // The source has no fourth row. Writing exact constants here is what makes the exact
    // comparisons in MatrixIsAffine hold for converted poses.
    R.m[3] = R.m[7] = R.m[11] = 0.0f;
    R.m[15] = 1.0f;
    return R;
}

// Unlike the 3x4 form, the fourth row is copied, since it carries the perspective divide of a
// projection.
ZEL_OpenVR_Matrix MatrixFromOpenVR44(const HmdMatrix44& Source) {
    ZEL_OpenVR_Matrix R{};
    for (int c = 0; c < 4; ++c) {
        R.m[4 * c + 0] = Source.m[0][c];
        R.m[4 * c + 1] = Source.m[1][c];
        R.m[4 * c + 2] = -Source.m[2][c];
        R.m[4 * c + 3] = Source.m[3][c];
    }
    return R;
}

// Compares without tolerance: a matrix with slight rounding in its fourth column counts as
// general.
bool MatrixIsAffine(const ZEL_OpenVR_Matrix& M) {
    return M.m[3] == 0.0f && M.m[7] == 0.0f && M.m[11] == 0.0f && M.m[15] == 1.0f;
}

// Inverts the block in full instead of transposing it, so scaled and mirrored blocks work too. The
// fourth column of M is not read, so the caller must know that M is affine.
ZEL_OpenVR_Matrix MatrixAffineInverse(const ZEL_OpenVR_Matrix& M) {
    // The 3x3 block a[r][c] = M[4r + c].
    auto a = [&M](int r, int c) { return M.m[4 * r + c]; };
    // The first row's cofactors serve twice, for the determinant and as the first column of the
    // inverse.
    const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    float inv[3][3];
    // The magnitude is tested because mirrored blocks have a negative determinant. A uniform scale
    // of 0.02 gives 0.000008 and counts as singular; the result then merely negates the
    // translation.
    if (std::fabs(det) <= cSingularDeterminant) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) inv[r][c] = r == c ? 1.0f : 0.0f;
    } else {
        const float f = 1.0f / det;
        // The inverse is the transposed cofactor matrix over the determinant.
        inv[0][0] = c00 * f;
        inv[1][0] = c01 * f;
        inv[2][0] = c02 * f;
        inv[0][1] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * f;
        inv[1][1] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * f;
        inv[2][1] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * f;
        inv[0][2] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * f;
        inv[1][2] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * f;
        inv[2][2] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * f;
    }
    ZEL_OpenVR_Matrix R{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R.m[4 * r + c] = inv[r][c];
    // Translation row: -t times the new block.
    for (int c = 0; c < 3; ++c) R.m[12 + c] = -(M.m[12] * inv[0][c] + M.m[13] * inv[1][c] + M.m[14] * inv[2][c]);
    R.m[15] = 1.0f;
    return R;
}

// Makes no assumption about the fourth column, at the cost of sixteen cofactors of six products
// each.
ZEL_OpenVR_Matrix MatrixGeneralInverse(const ZEL_OpenVR_Matrix& M) {
    const float* m = M.m;
    float inv[16];
    // inv first collects the signed cofactors already transposed; the division by the determinant
    // follows at the end.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Row 0 of M times column 0 of the transposed cofactors gives the determinant without further
    // products of four.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (std::fabs(det) <= cSingularDeterminant) return MatrixIdentity();
    ZEL_OpenVR_Matrix R{};
    const float f = 1.0f / det;
    for (int i = 0; i < 16; ++i) R.m[i] = inv[i] * f;
    return R;
}

// B acts first on a row vector, then A. With A scaling x by 2 and B moving x by 1, element 12
// becomes 2 * 1 = 2: the move is scaled as well.
ZEL_OpenVR_Matrix MatrixProduct(const ZEL_OpenVR_Matrix& A, const ZEL_OpenVR_Matrix& B) {
    ZEL_OpenVR_Matrix R{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += A.m[4 * k + i] * B.m[4 * j + k];
            R.m[4 * j + i] = sum;
        }
    return R;
}

// Flips z of the transformed vector, and applying it twice restores the matrix.
ZEL_OpenVR_Matrix MatrixNegateThirdColumn(const ZEL_OpenVR_Matrix& M) {
    ZEL_OpenVR_Matrix R = M;
    R.m[2] = -R.m[2];
    R.m[6] = -R.m[6];
    R.m[10] = -R.m[10];
    R.m[14] = -R.m[14];
    return R;
}

}  // namespace zelvr
