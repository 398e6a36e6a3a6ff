#pragma once
// Matrix arithmetic of the OpenVR bridge: OpenVR's column-vector matrices
// converted into the program's row-vector form (z axis flipped), the affine
// and general inverses and the product the camera set-up combines with.

#include "openvr_bridge/ZEL_OpenVR_Manager_API.h"
#include "openvr_bridge/ZEL_OpenVR_Runtime.h"

namespace zelvr {

// Determinants at or below this magnitude count as singular.
constexpr float cSingularDeterminant = 0.00001f;

ZEL_OpenVR_Matrix MatrixIdentity();
// A 3x4 OpenVR matrix (poses, eye-to-head transforms): M[4c + r] = m[r][c]
// for rows 0 and 1, M[4c + 2] = -m[2][c], fourth column (0, 0, 0, 1).
ZEL_OpenVR_Matrix MatrixFromOpenVR34(const HmdMatrix34& Source);
// A 4x4 OpenVR matrix (projections): M[4c + r] = m[r][c] for rows 0, 1 and
// 3, M[4c + 2] = -m[2][c].
ZEL_OpenVR_Matrix MatrixFromOpenVR44(const HmdMatrix44& Source);
// Elements 3, 7 and 11 exactly 0 and element 15 exactly 1.
bool MatrixIsAffine(const ZEL_OpenVR_Matrix& M);
// Inverse of an affine matrix: the 3x3 block through its cofactors (the
// identity when it is singular), the translation row minus the old one times
// the new block.
ZEL_OpenVR_Matrix MatrixAffineInverse(const ZEL_OpenVR_Matrix& M);
// Full 4x4 inverse through cofactors; the identity when singular.
ZEL_OpenVR_Matrix MatrixGeneralInverse(const ZEL_OpenVR_Matrix& M);
// R[4j + i] = sum over k of A[4k + i] * B[4j + k]: in row-vector reading
// R = B x A.
ZEL_OpenVR_Matrix MatrixProduct(const ZEL_OpenVR_Matrix& A, const ZEL_OpenVR_Matrix& B);
// The matrix with its third column (elements 2, 6, 10, 14) negated.
ZEL_OpenVR_Matrix MatrixNegateThirdColumn(const ZEL_OpenVR_Matrix& M);

}  // namespace zelvr
