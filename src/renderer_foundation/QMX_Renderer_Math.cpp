/*
 * Supplies the vector, matrix, colour, jitter and text-parsing helpers of the renderer as free
 * functions that keep no state apart from one fallback view matrix. Matrices follow the row-vector
 * convention throughout: a point is multiplied from the left, translation sits in row 3, and
 * D3D_MatrixMultiply applies its second argument first. The matrix builders start from a
 * default-made or identity matrix and fill in only what differs, so they depend on a default
 * TD3DXMATRIX being all zeros. Functions that can fail return a bool, and callers have to test it
 * before using the outputs.
 */
#include "renderer_foundation/QMX_Renderer_Math.h"

#include "foundation/QMX_ValueFormatting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Fallback result of D3D_MatrixLookAtLH, returned when eye and target coincide or when the rolled
// matrix is not finite. It is a writable global, so a change to it affects later calls.
TD3DXMATRIX DefaultViewMatrix;

namespace {
constexpr double Pi = 3.14159265358979323846;
}

TD3DXVECTOR3 D3D_Vector3(float x, float y, float z) { return {x, y, z}; }
TD3DXVECTOR3 D3D_Vec3Add(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }
TD3DXVECTOR3 D3D_Vec3Subtract(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
    return {A.x - B.x, A.y - B.y, A.z - B.z};
}
TD3DXVECTOR3 D3D_Vec3Scale(const TD3DXVECTOR3& A, float s) { return {A.x * s, A.y * s, A.z * s}; }
TD3DXVECTOR3 D3D_Vec3Divide(const TD3DXVECTOR3& A, float s) { return {A.x / s, A.y / s, A.z / s}; }
float D3D_Vec3Length(const TD3DXVECTOR3& A) { return std::sqrt(A.x * A.x + A.y * A.y + A.z * A.z); }
// Needs a vector of nonzero length: nothing is tested here, and a zero vector becomes 0/0, which
// is NaN in each component. D3D_MatrixLookAtLH tests the length itself and divides directly for
// that reason.
TD3DXVECTOR3 D3D_Vec3Normalize(const TD3DXVECTOR3& A) { return D3D_Vec3Divide(A, D3D_Vec3Length(A)); }
float D3D_Vec3Dot(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }
// t is not clamped, so values outside 0 to 1 extrapolate along the line: t = 2 lands as far beyond
// B as B is from A.
TD3DXVECTOR3 D3D_Vec3Lerp(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B, float t) {
    return {A.x + t * (B.x - A.x), A.y + t * (B.y - A.y), A.z + t * (B.z - A.z)};
}
// Cubic Hermite curve from V1 (s = 0) to V2 (s = 1) with tangents T1 and T2. At s = 0.5 the
// weights are 0.5, 0.125, 0.5 and -0.125, so equal tangents cancel and the result is the midpoint.
// Mind the argument order: each point is followed by its tangent.
TD3DXVECTOR3 D3D_Vec3Hermite(const TD3DXVECTOR3& V1, const TD3DXVECTOR3& T1, const TD3DXVECTOR3& V2,
                             const TD3DXVECTOR3& T2, float s) {
    const float s2 = s * s, s3 = s2 * s;
    const float h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
    return {h1 * V1.x + h2 * T1.x + h3 * V2.x + h4 * T2.x, h1 * V1.y + h2 * T1.y + h3 * V2.y + h4 * T2.y,
            h1 * V1.z + h2 * T1.z + h3 * V2.z + h4 * T2.z};
}
TD3DXVECTOR3 D3D_Vec3Cross(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
    return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
// Treats V as a point with w = 1, so translation applies. Column 3 is ignored and there is no
// divide by w, which makes this unfit for projection matrices.
TD3DXVECTOR3 D3D_Vec3TransformAffine(const TD3DXVECTOR3& V, const TD3DXMATRIX& M) {
    TD3DXVECTOR3 r;
    r.x = V.x * M(0, 0) + V.y * M(1, 0) + V.z * M(2, 0) + M(3, 0);
    r.y = V.x * M(0, 1) + V.y * M(1, 1) + V.z * M(2, 1) + M(3, 1);
    r.z = V.x * M(0, 2) + V.y * M(1, 2) + V.z * M(2, 2) + M(3, 2);
    return r;
}

TD3DXMATRIX D3D_MatrixIdentity() {
    TD3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m(i, i) = 1;
    return m;
}

// Computes B times A in the usual row-by-column notation, so for row vectors B acts first. With A
// a translation by 3 along x and B a scaling by 2, x = 1 becomes 2 and then 5. Swapping the
// arguments would give 8.
TD3DXMATRIX D3D_MatrixMultiply(const TD3DXMATRIX& A, const TD3DXMATRIX& B) {
    TD3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r(i, j) = r(i, j) + A(k, j) * B(i, k);
    return r;
}

// Conservative visibility test: true only if all eight corners lie beyond one and the same side. A
// box whose corners are split between different sides gives false even if none of it is visible.
// The near and far planes are not tested.
bool D3D_BoxOutsideClipSides(const TD3DXMATRIX& M, const float Min[3], const float Max[3]) {
    // Per side (x/w above 1, below -1, y/w above 1, below -1, each less a
    // hundred-thousandth): every corner beyond it, in front of the eye.
    constexpr float Inside = 1.0f - 1e-5f;
    bool beyond[4] = {true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the counter choose Max or Min per axis, so 0 to 7 visits each corner
        // once; corner 5 (binary 101) is Max x, Min y, Max z.
        const float p[3] = {corner & 1 ? Max[0] : Min[0], corner & 2 ? Max[1] : Min[1], corner & 4 ? Max[2] : Min[2]};
        float c[4];
        for (int j = 0; j < 4; ++j) c[j] = p[0] * M(0, j) + p[1] * M(1, j) + p[2] * M(2, j) + M(3, j);
        // A corner at or behind the eye, or not a number: nothing is left out.
        if (!(c[3] > 0) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[3])) return false;
        // Compares against w instead of dividing by it, which is valid only because the test above
        // has ensured that w is positive. Each flag stays true only while no corner has failed its
        // side.
        beyond[0] = beyond[0] && c[0] >= Inside * c[3];
        beyond[1] = beyond[1] && c[0] <= -Inside * c[3];
        beyond[2] = beyond[2] && c[1] >= Inside * c[3];
        beyond[3] = beyond[3] && c[1] <= -Inside * c[3];
    }
    return beyond[0] || beyond[1] || beyond[2] || beyond[3];
}

TD3DXMATRIX D3D_MatrixScaling(float sx, float sy, float sz) {
    TD3DXMATRIX m = D3D_MatrixIdentity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}

TD3DXMATRIX D3D_MatrixTranslation(float tx, float ty, float tz) {
    TD3DXMATRIX m = D3D_MatrixIdentity();
    m(3, 0) = tx;
    m(3, 1) = ty;
    m(3, 2) = tz;
    return m;
}

// The sine signs set the direction of turn: with row vectors a quarter turn takes +Y to -Z. This
// is the opposite of D3DX's own rotation matrices, and MatrixToEulerAngles relies on the same
// signs.
TD3DXMATRIX D3D_MatrixRotationX(float a) {
    TD3DXMATRIX m = D3D_MatrixIdentity();
    const float c = std::cos(a), s = std::sin(a);
    m(1, 1) = c;
    m(1, 2) = -s;
    m(2, 1) = s;
    m(2, 2) = c;
    return m;
}

// A positive quarter turn takes +X to +Z, again opposite to D3DX.
TD3DXMATRIX D3D_MatrixRotationY(float a) {
    TD3DXMATRIX m = D3D_MatrixIdentity();
    const float c = std::cos(a), s = std::sin(a);
    m(0, 0) = c;
    m(0, 2) = s;
    m(2, 0) = -s;
    m(2, 2) = c;
    return m;
}

// A positive quarter turn takes +X to -Y.
TD3DXMATRIX D3D_MatrixRotationZ(float a) {
    TD3DXMATRIX m = D3D_MatrixIdentity();
    const float c = std::cos(a), s = std::sin(a);
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

// Builds an orthonormal basis with z toward the target, y as the part of Up at right angles to z,
// and x from their cross product. Up needs neither unit length nor to be perpendicular to the view
// direction.
TD3DXMATRIX D3D_MatrixLookAtLH(const TD3DXVECTOR3& Eye, const TD3DXVECTOR3& At, const TD3DXVECTOR3& Up, float Roll) {
    TD3DXVECTOR3 z = D3D_Vec3Subtract(At, Eye);
    float len = D3D_Vec3Length(z);
    if (len < 1e-6f) return DefaultViewMatrix;
    z = D3D_Vec3Divide(z, len);
    TD3DXVECTOR3 y = D3D_Vec3Subtract(Up, D3D_Vec3Scale(z, D3D_Vec3Dot(Up, z)));
    len = D3D_Vec3Length(y);
    // Up is parallel to the view direction or zero, so no up axis can be taken from it. World Y is
    // tried next and then world Z. Looking straight down with Up = (0, 1, 0), both Up and world Y
    // cancel to zero and world Z becomes the up axis.
    if (len < 1e-6f) {
        y = D3D_Vec3Subtract({0, 1, 0}, D3D_Vec3Scale(z, z.y));
        len = D3D_Vec3Length(y);
        if (len < 1e-6f) {
            y = D3D_Vec3Subtract({0, 0, 1}, D3D_Vec3Scale(z, z.z));
            len = D3D_Vec3Length(y);
            if (len < 1e-6f) return D3D_MatrixIdentity();
        }
    }
    y = D3D_Vec3Divide(y, len);
    const TD3DXVECTOR3 x = D3D_Vec3Cross(y, z);
    TD3DXMATRIX r;
    // The axes go into columns, so multiplying a row vector gives its dot product with each axis.
    // Row 3 then moves the eye to the origin.
    r(0, 0) = x.x, r(0, 1) = y.x, r(0, 2) = z.x;
    r(1, 0) = x.y, r(1, 1) = y.y, r(1, 2) = z.y;
    r(2, 0) = x.z, r(2, 1) = y.z, r(2, 2) = z.z;
    r(3, 0) = -D3D_Vec3Dot(Eye, x);
    r(3, 1) = -D3D_Vec3Dot(Eye, y);
    r(3, 2) = -D3D_Vec3Dot(Eye, z);
    r(3, 3) = 1;
    if (Roll != 0) {
        // Rotation about the view axis by -Roll in the row-vector convention.
        TD3DXMATRIX rot = D3D_MatrixIdentity();
        const float c = std::cos(Roll), s = std::sin(Roll);
        rot(0, 0) = c;
        rot(0, 1) = -s;
        rot(1, 0) = s;
        rot(1, 1) = c;
        // Passing rot first makes it act after the view transform, so the picture turns about the
        // eye's own axis, not about the world's.
        r = D3D_MatrixMultiply(rot, r);
        for (const auto& row : r.m)
            for (float v : row)
                if (!std::isfinite(v)) return DefaultViewMatrix;
    }
    return r;
}

namespace {
// Depth scale Far / (Far - Near), replaced by 1 when the planes coincide or the quotient is not
// finite. An infinite Far gives infinity over infinity, a NaN, and 1 is the correct limit for it.
float PerspectiveQ(float Near, float Far) {
    const float d = Far - Near;
    if (d == 0) return 1;
    const float q = Far / d;
    return std::isfinite(q) ? q : 1.0f;
}
}  // namespace

TD3DXMATRIX D3D_MatrixPerspectiveFovLH(float Near, float Far, float FovY, float Aspect) {
    return D3D_MatrixPerspectiveFovLH_Offset(Near, Far, FovY, Aspect, 1, 1, 0, 0);
}

// ScaleX and ScaleY multiply the zoom of each axis. The offsets sit in row 2, so they grow with z
// and become constant shifts after the divide by w: OffsetX = 0.25 moves x/w by -0.5, a quarter of
// the view's width to the left, and a positive OffsetY moves the picture up.
TD3DXMATRIX D3D_MatrixPerspectiveFovLH_Offset(float Near, float Far, float FovY, float Aspect, float ScaleX,
                                              float ScaleY, float OffsetX, float OffsetY) {
    const float h = 1.0f / std::tan(FovY / 2);
    const float q = PerspectiveQ(Near, Far);
    TD3DXMATRIX m;
    m(0, 0) = h / Aspect * ScaleX;
    m(1, 1) = h * ScaleY;
    m(2, 0) = -2 * OffsetX;
    m(2, 1) = 2 * OffsetY;
    // With row 3 this maps Near to depth 0 and Far to depth 1. For Near = 1 and Far = 101, q is
    // 1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1.
    m(2, 2) = q;
    m(2, 3) = 1;
    m(3, 2) = -q * Near;
    return m;
}

// Gauss-Jordan elimination on M with the identity appended; once the left half has become the
// identity, the right half is the inverse. M is copied first and Result is written only on
// success, so both may be the same object and a failure leaves Result untouched.
bool D3D_MatrixInverse(const TD3DXMATRIX& M, TD3DXMATRIX& Result) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? M(i, j) : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // The pivot is already the largest entry left in its column, so a value this small means
        // the matrix is singular or nearly so. The bound is absolute: a valid matrix with
        // extremely small entries is rejected as well.
        if (std::fabs(a[p][c]) < 1e-12) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) Result(i, j) = float(a[i][j + 4]);
    return true;
}

namespace {

// Moves Angle by whole turns until it lies within 2 pi of Previous.
double Unwrap(double Angle, double Previous) {
    while (Angle - Previous > 2 * Pi) Angle -= 2 * Pi;
    while (Previous - Angle > 2 * Pi) Angle += 2 * Pi;
    // Only differences above a full turn are corrected. With Previous at 380 degrees an Angle of
    // 10 becomes 370, but with Previous at 350 it stays 10.
    return Angle;
}

// The negated range test also rejects NaN. Nothing is clamped, so an element even slightly beyond
// 1 makes the caller fail, and r is then left unset.
bool SafeAsin(double v, double& r) {
    if (!(v >= -1 && v <= 1)) return false;
    r = std::asin(v);
    return true;
}

}  // namespace

// Recovers the angles of the product RotationX, RotationY, RotationZ, where a row vector is turned
// about X first. X, Y and Z are inputs too: their old values choose between equivalent whole
// turns, so they must be initialised. On false they are unchanged.
bool MatrixToEulerAngles(float& X, float& Y, float& Z, const TD3DXMATRIX& M) {
    double b1;
    if (!SafeAsin(M(0, 2), b1)) return false;
    if (std::fabs(std::cos(b1)) < 1e-5) {
        // Y at +-90 degrees: X and Z turn about the same axis; Z is kept.
        // There _12 is 0, so its arcsine's cosine (or that of pi minus it) must be _13.
        const double a12 = std::asin(std::clamp<double>(M(0, 1), -1, 1));
        if (!(std::fabs(std::cos(a12) - M(0, 2)) < 1e-5 || std::fabs(std::cos(Pi - a12) - M(0, 2)) < 1e-5))
            return false;
        const double y = b1;
        // _21 = sin(X +- Z), _22 = cos(X +- Z)
        const double sum = std::atan2(M(1, 0), M(1, 1));
        const double x = y > 0 ? sum - Z : sum + Z;
        X = float(Unwrap(x, X));
        Y = float(Unwrap(y, Y));
        return true;
    }
    struct Cand {
        double a, b, z;
    };
    Cand cands[8];
    int n = 0;
    // An arcsine has two solutions, b and pi - b. Two choices for Y times two each for X and Z
    // give the eight candidates that fill the array exactly.
    for (double b : {b1, Pi - b1}) {
        const double c = std::cos(b);
        if (c == 0) return false;
        double a1, z1;
        // In this product _23 is -sin X cos Y and _12 is -sin Z cos Y, hence the division by cos Y
        // and the sign changes below.
        if (!SafeAsin(M(1, 2) / c, a1) || !SafeAsin(M(0, 1) / c, z1)) return false;
        a1 = -a1;
        z1 = -z1;
        const double a2 = Pi - a1, z2 = Pi - z1;
        cands[n++] = {a1, b, z1};
        cands[n++] = {a1, b, z2};
        cands[n++] = {a2, b, z1};
        cands[n++] = {a2, b, z2};
    }
    int best = -1;
    // Largest total error accepted over the six elements that were not used to derive the angles.
    // A scaled matrix finds no candidate: twice the identity misses by at least 3 in sum, so the
    // function returns false.
    double bestRes = 0.1;
    for (int i = 0; i < 8; ++i) {
        const double cX = std::cos(cands[i].a), sX = std::sin(cands[i].a);
        const double cY = std::cos(cands[i].b), sY = std::sin(cands[i].b);
        const double cZ = std::cos(cands[i].z), sZ = std::sin(cands[i].z);
        const double res = std::fabs(M(0, 0) - cY * cZ) + std::fabs(M(1, 0) - (cX * sZ + sX * sY * cZ)) +
                           std::fabs(M(2, 0) - (sX * sZ - cX * sY * cZ)) +
                           std::fabs(M(1, 1) - (cX * cZ - sX * sY * sZ)) +
                           std::fabs(M(2, 1) - (sX * cZ + cX * sY * sZ)) + std::fabs(M(2, 2) - cX * cY);
        // The strict comparison keeps the earlier candidate on a tie. For the identity, (0, 0, 0)
        // and (pi, pi, pi) describe the same rotation, and the first is kept.
        if (res < bestRes) {
            bestRes = res;
            best = i;
        }
    }
    if (best < 0) return false;
    X = float(Unwrap(cands[best].a, X));
    Y = float(Unwrap(cands[best].b, Y));
    Z = float(Unwrap(cands[best].z, Z));
    return true;
}

// NaN fails both comparisons and comes back unchanged. Low is tested first, so it wins for a value
// below it even if the bounds are reversed.
float ClampSingle(float Value, float Low, float High) {
    if (Low > Value) return Low;
    if (Value > High) return High;
    return Value;
}

bool IsNearZero(float Value, float Epsilon) { return -Epsilon <= Value && Value <= Epsilon; }

// Returns the length of the full chain down to 1 texel, while Levels is corrected in place to what
// can be used. For 1920 by 1080 the result is 11: Levels = 0 becomes 11, and Levels = 4 stays 4.
// Levels never exceeds 16, though the returned count can. A size of 0 counts as one level.
int MipLevelCount(uint16_t& Levels, uint32_t Width, uint32_t Height) {
    if (Levels == 0 || Levels > 16) Levels = 16;
    int n = 1;
    uint32_t s = std::max(Width, Height);
    while (s > 1) {
        s /= 2;
        ++n;
    }
    if (Levels > n) Levels = uint16_t(n);
    return n;
}

// Halton sequence in bases 2 and 3, shifted to be centred on zero. The index runs from 1 to 128
// and then repeats; it is never 0, which would give the corner (-0.5, -0.5). Frame 0 uses index 2:
// x = 0.25 and y = 2/3, so the offset is (-0.25, 0.167).
TD3DXVECTOR2 HaltonJitterOffset(uint64_t FrameIndex) {
    const uint32_t n = uint32_t((FrameIndex + 1) & 127) + 1;
    float x = 0, f = 0.5f;
    // Mirrors the binary digits of n behind the point: the lowest digit weighs 1/2, the next 1/4
    // and so on. The loop below does the same in base 3.
    for (uint32_t i = n; i > 0; i /= 2, f *= 0.5f) x += f * float(i % 2);
    float y = 0;
    const float third = 1.0f / 3.0f;
    f = third;
    for (uint32_t i = n; i > 0; i /= 3, f *= third) y += f * float(i % 3);
    return {x - 0.5f, y - 0.5f};
}

uint32_t D3DColorValueToColor(const TD3DCOLORVALUE& C) {
    // Out-of-range components (HDR values, overshooting fades) saturate
    // instead of wrapping around in their byte.
    auto byte = [](float v) -> uint32_t {
        if (!(v > 0)) return 0;  // also NaN
        if (v >= 1) return 255;
        // Truncates instead of rounding, so 0.5 becomes 127.
        return uint32_t(v * 255.0f) & 0xFF;
    };
    // Red goes into the lowest byte: opaque red is 0xFF0000FF. ColorToD3DColorValue reads this
    // order back; D3DColorToD3DColorValue would take the same number for opaque blue.
    return byte(C.r) | byte(C.g) << 8 | byte(C.b) << 16 | byte(C.a) << 24;
}

TD3DCOLORVALUE ColorToD3DColorValue(uint32_t Color) {
    return {float(Color & 0xFF) / 255.0f, float(Color >> 8 & 0xFF) / 255.0f, float(Color >> 16 & 0xFF) / 255.0f,
            float(Color >> 24 & 0xFF) / 255.0f};
}

// Expects red in bits 16 to 23 and blue in the lowest byte, the D3DCOLOR layout. Mixing it up with
// the function above swaps red and blue without any error.
TD3DCOLORVALUE D3DColorToD3DColorValue(uint32_t C) {
    const float k = 1.0f / 255.0f;
    return {float(C >> 16 & 0xFF) * k, float(C >> 8 & 0xFF) * k, float(C & 0xFF) * k, float(C >> 24 & 0xFF) * k};
}

// Exact comparison per component: 0 equals -0, but a value holding NaN is unequal even to itself.
bool Value4IsEqual(const TQMX_Value4& A, const TQMX_Value4& B) {
    for (int i = 0; i < 4; ++i)
        if (!(A.Float[i] == B.Float[i])) return false;
    return true;
}

// OnlyNonZero drops components only in the labelled form, so (1, 0, 2, 0) as a vector shows just
// X: and Z:. A labelled value of another Kind yields no numbers at all.
QString Value4ToString(const TQMX_Value4& V, bool OnlyNonZero, bool OneDigit, bool Labelled, int Kind,
                       bool ShowCalcType, TQMX_ShaderVarCalcType CalcType) {
    auto num = [&](float v) { return FloatToStrTrim(v, true, 7, OneDigit); };
    QString r;
    if (!Labelled) {
        r = num(V.Float[0]) + QStringLiteral(", ") + num(V.Float[1]) + QStringLiteral(", ") + num(V.Float[2]) +
            QStringLiteral(", ") + num(V.Float[3]);
    } else if (Kind == svtVector || Kind == svtColor) {
        static const char* const vec[4] = {"X:", "Y:", "Z:", "W:"};
        static const char* const col[4] = {"R:", "G:", "B:", "A:"};
        const char* const* labels = Kind == svtVector ? vec : col;
        for (int i = 0; i < 4; ++i) {
            if (OnlyNonZero && V.Float[i] == 0) continue;
            if (!r.isEmpty()) r += QLatin1Char(' ');
            r += QLatin1String(labels[i]) + num(V.Float[i]);
        }
    }
    // With OnlyNonZero an all-zero value stays an empty string, so callers can test for that; the
    // operator sign must not be added then.
    if (ShowCalcType && (!OnlyNonZero || !r.isEmpty()))
        r += CalcType == svctAdd ? QStringLiteral(" (+)") : QStringLiteral(" (*)");
    return r;
}

// Edits the caller's string. Tabs, commas and semicolons become blanks before the ends are
// trimmed, so trailing separators vanish as well; runs of blanks inside the text stay.
void StringTrimForParsing(QString& Text, bool CutComment) {
    if (CutComment) {
        const int p = Text.indexOf(QStringLiteral("//"));
        if (p >= 0) Text.truncate(p);
    }
    for (QChar& c : Text)
        if (c == QLatin1Char('\t') || c == QLatin1Char(',') || c == QLatin1Char(';')) c = QLatin1Char(' ');
    int b = 0, e = Text.size();
    while (b < e && Text[b] == QLatin1Char(' ')) ++b;
    while (e > b && Text[e - 1] == QLatin1Char(' ')) --e;
    Text = Text.mid(b, e - b);
}

// Consumes the leading numeric part of Text and leaves the rest for the caller: "1, 0.5 abc" gives
// (1, 0.5, 0, 0) and leaves "abc". V is zeroed first, so missing components are 0. Letters end the
// numeric part, so "1e5" reads as 1 with "e5" left over.
bool StringToFoatTQMX_Value4(QString& Text, TQMX_Value4& V, QString& ErrorText, const QString& Context) {
    V = TQMX_Value4();
    if (Text.isEmpty()) return false;
    StringTrimForParsing(Text, false);
    if (Text.isEmpty()) return false;
    int len = 0;
    while (len < Text.size()) {
        const QChar c = Text[len];
        if (c == QLatin1Char(' ') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            ++len;
        else
            break;
    }
    // A single character is a value too ("5" alone on the line).
    if (len < 1) return false;
    QString numeric = Text.left(len);
    // The whole numeric run is removed before it is parsed, so numbers after the fourth are
    // dropped and not left in Text.
    Text = Text.mid(len);
    bool result = false;
    for (int i = 0; i < 4 && !numeric.isEmpty(); ++i) {
        QString token;
        const int blank = numeric.indexOf(QLatin1Char(' '));
        if (blank > 0) {
            token = numeric.left(blank + 1);
            numeric = numeric.mid(blank + 1);
            // Needed for runs of blanks such as the one left by a comma and a space: with a blank
            // at position 0 the test above would fail and the whole remainder would be taken as
            // one token.
            StringTrimForParsing(numeric, false);
        } else {
            token = numeric;
            numeric.clear();
        }
        StringTrimForParsing(token, false);
        if (token.isEmpty()) continue;
        double value = 0;
        if (!StoredTextToFloat(token, value, false)) {
            ErrorText += QStringLiteral("Error: Value[") + QString::number(i) + QStringLiteral("] is not a number: ") +
                         QStringLiteral(" Value[") + token + QStringLiteral("]") + Context + QStringLiteral("\r\n");
            // Components read before the bad token stay in V, so V must not be used after a false
            // result.
            return false;
        }
        V.Float[i] = float(value);
        result = true;
    }
    return result;
}

// Reads raw vertices: the position comes first and the texture coordinates are floats at bytes 24
// and 28, so each pointer needs at least 32 readable bytes. A changed vertex layout has to be
// matched here.
void TriangleTangentFrame(const void* V0, const void* V1, const void* V2, TD3DXVECTOR3& Normal, TD3DXVECTOR3& Tangent,
                          TD3DXVECTOR3& Bitangent) {
    auto pos = [](const void* v) {
        TD3DXVECTOR3 p;
        // memcpy makes the read valid for any alignment and whatever the vertex's real type is.
        std::memcpy(&p, v, sizeof p);
        return p;
    };
    auto tex = [](const void* v, int offset) {
        float f;
        std::memcpy(&f, static_cast<const char*>(v) + offset, sizeof f);
        return f;
    };
    const TD3DXVECTOR3 p0 = pos(V0), p1 = pos(V1), p2 = pos(V2);
    const TD3DXVECTOR3 e1 = D3D_Vec3Subtract(p1, p0), e2 = D3D_Vec3Subtract(p2, p0);
    // The direction follows the vertex order: edges along +X and +Y give a normal of +Z, and
    // swapping V1 and V2 flips it.
    Normal = D3D_Vec3Normalize(D3D_Vec3Cross(e1, e2));
    const float u0 = tex(V0, 24), u1 = tex(V1, 24), u2 = tex(V2, 24);
    const float v0 = tex(V0, 28), v1 = tex(V1, 28), v2 = tex(V2, 28);
    Tangent = D3D_Vec3Normalize(D3D_Vec3Subtract(D3D_Vec3Scale(e1, v2 - v0), D3D_Vec3Scale(e2, v0 - v1)));
    Bitangent = D3D_Vec3Normalize(D3D_Vec3Subtract(D3D_Vec3Scale(e1, u2 - u0), D3D_Vec3Scale(e2, u0 - u1)));
    const TD3DXVECTOR3 c = D3D_Vec3Normalize(D3D_Vec3Cross(Tangent, Bitangent));
    if (D3D_Vec3Dot(c, Normal) < 0) {
        Tangent = {};
        Bitangent = {};
    }
}
