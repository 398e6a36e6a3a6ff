/*
 * Builds an image's triangle mesh on the CPU, bent to a shape such as a plane, ball, pipe or box,
 * with texture coordinates and lighting vectors. Resize makes room, then each AddSubQuadTriangles
 * call appends two triangles at the cursor T, computing their corners for every shape and taking
 * the position from the one the appearance selects. CalcNeighboringTriangleIndexes then sorts the
 * triangles into grid rows and lists the neighbours of each corner, which CalcNormalVectors
 * averages for smooth lighting. Triangles and Infos share one index, while YXSortedIndexes gives
 * the grid order. NumTrianglesX and NumTrianglesY must match the added triangles before the last
 * two steps.
 */
#include "scene/QMX_D3D_Image_Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double cImageMeshPi = std::numbers::pi;

// The shape a corner's reference position comes from, and the order of its
// components: (x, y, z) taken from source components (A, B, C); -1 takes the
// image plane's component of the same index.
struct TImageMeshAppearanceRow {
    // Names ending in XZ have two source components only, a point on a horizontal outline; their
    // height comes from the image plane through the -1 entry.
    enum TShape { Image, BallXZ, Ball, HalfBall, PipeXZ, Quader, QuadPipeXZ, Zero } Shape;
    int8_t From[3];
};

// For example {1, 2, 0} sets x from the source's y, y from its z and z from its x, which turns the
// shape without new trigonometry. Rows of the XZ shapes keep -1 in the middle and only swap their
// two components. Any appearance not listed is the plain image plane.
TImageMeshAppearanceRow imageMeshAppearanceRow(TModifierImageSource A) {
    using R = TImageMeshAppearanceRow;
    switch (A) {
        case misXYZImageYZ:
            return {R::Image, {1, 2, 0}};
        case misXYZImageZ:
            return {R::Image, {2, 0, 1}};
        case misXZBallXZ:
            return {R::BallXZ, {0, -1, 1}};
        case misXZBallZ:
            return {R::BallXZ, {1, -1, 0}};
        case misXYZBallXYZ:
            return {R::Ball, {0, 1, 2}};
        case misXYZBallYZ:
            return {R::Ball, {1, 2, 0}};
        case misXYZBallZ:
            return {R::Ball, {2, 0, 1}};
        case misXYZHalfBallXYZ:
            return {R::HalfBall, {0, 1, 2}};
        case misXYZHalfBallYZ:
            return {R::HalfBall, {1, 2, 0}};
        case misXYZHalfBallZ:
            return {R::HalfBall, {2, 0, 1}};
        case misXZPipeXZ:
            return {R::PipeXZ, {0, -1, 1}};
        case misXZPipeZ:
            return {R::PipeXZ, {1, -1, 0}};
        case misXYZQuaderXYZ:
            return {R::Quader, {0, 1, 2}};
        case misXYZQuaderYZ:
            return {R::Quader, {1, 2, 0}};
        case misXYZQuaderZ:
            return {R::Quader, {2, 0, 1}};
        case misXZQuadPipeXZ:
            return {R::QuadPipeXZ, {0, -1, 1}};
        case misXZQuadPipeZ:
            return {R::QuadPipeXZ, {1, -1, 0}};
        case misXYZExplodeVertexes:
        case misXYZExplodeTriangles:
        case misXYZExplodeQuaders:
            // The order is not used for this shape: imageMeshReferencePos sets the position to
            // zero and returns.
            return {R::Zero, {0, 1, 2}};
        default:
            return {R::Image, {0, 1, 2}};
    }
}

// One corner's image point.
struct TImageMeshCorner {
    // x and y are the position in the image and u and v the same as fractions of its width and
    // height. a is the angle around the upright axis, and s and t are the texture offset from the
    // tile's first corner.
    double x, y, u, v, a, s, t;
};

// Fills corner k for every shape, whichever appearance is in use, so the choice can be made
// afterwards from stored data.
void imageMeshCornerSets(const TQMX_ImageMeshContext& C, const TImageMeshCorner& P, TQMX_Image_VertexTriangleData& D,
                         int k) {
    auto& m = D.M;
    // Centres the image on the origin and turns y upwards. With W = 200 and SX = 0.01, x = 0
    // becomes -1 and x = 200 becomes 1.
    m.ImageCoordsXYZ[k][0] = float((P.x - C.W / 2) * C.SX);
    m.ImageCoordsXYZ[k][1] = float(-(P.y - C.H / 2) * C.SY);
    m.ImageCoordsXYZ[k][2] = 0;
    m.Tex0Coords[k][0] = float(C.BU + P.s);
    m.Tex0Coords[k][1] = float(C.BV + P.t);
    m.Tex1Coords[k][0] = float(P.u);
    m.Tex1Coords[k][1] = float(P.v);
    // Radius of a circle of diameter 1 at height v: 0.5 at v = 0.5, about 0.433 at v = 0.25 and 0
    // at both ends. Outside 0 to 1 q is negative, and the radius is 0 instead of a root that is
    // not a number.
    const double q = 1 - (2 * P.v - 1) * (2 * P.v - 1);
    const double rX = q >= 0 ? 0.5 * std::sqrt(q) : 0.0;
    // Height and radius on the full ball: v = 0 is the top pole (0.5, 0), v = 0.5 the equator (0,
    // 0.5) and v = 1 the bottom pole.
    const double c = std::cos(cImageMeshPi * P.v);
    const double hB = 0.5 * c, rB = 0.5 * std::sqrt(std::max(0.0, 1 - c * c));
    // The half ball covers only the quarter turn from pole to equator. Subtracting 0.5 centres it
    // vertically, so its height runs from 0.25 at v = 0 to -0.25 at v = 1, where the radius is
    // 0.5.
    const double d = std::cos(cImageMeshPi * P.v / 2);
    const double hH = 0.5 * (d - 0.5), rH = 0.5 * std::sqrt(std::max(0.0, 1 - d * d));
    // The image's middle has angle 0 and faces -z; its left and right edges, at minus and plus pi,
    // meet at the back at +z.
    const double sa = std::sin(P.a), ca = std::cos(P.a);
    m.BallCoordsXZ[k][0] = float(sa * rX);
    m.BallCoordsXZ[k][1] = float(-ca * rX);
    m.PipeCoordsXZ[k][0] = float(0.5 * sa);
    m.PipeCoordsXZ[k][1] = float(-0.5 * ca);
    m.BallCoordsXYZ[k][0] = float(sa * rB);
    m.BallCoordsXYZ[k][1] = float(hB);
    m.BallCoordsXYZ[k][2] = float(-ca * rB);
    m.HalfBallCoordsXYZ[k][0] = float(sa * rH);
    m.HalfBallCoordsXYZ[k][1] = float(hH);
    m.HalfBallCoordsXYZ[k][2] = float(-ca * rH);
    // Derived from the ball's coordinates, so it has to follow them.
    QMX_CalcQuaderCoords(m.QuaderCoordsXYZ[k], m.BallCoordsXYZ[k]);
    QMX_CalcQuadPipeCoords(m.QuadPipeCoordsXZ[k], P.x, C.W, C.SX);
}

// Picks the stored shape and reorders its components into ReferencePos. imageMeshCornerSets must
// have filled corner k first.
void imageMeshReferencePos(TModifierImageSource Appearance, TQMX_Image_VertexTriangleData& D, int k) {
    auto& m = D.M;
    const TImageMeshAppearanceRow row = imageMeshAppearanceRow(Appearance);
    const float* source = nullptr;
    float two[3] = {0, 0, 0};
    switch (row.Shape) {
        case TImageMeshAppearanceRow::Image:
            source = m.ImageCoordsXYZ[k];
            break;
        case TImageMeshAppearanceRow::Ball:
            source = m.BallCoordsXYZ[k];
            break;
        case TImageMeshAppearanceRow::HalfBall:
            source = m.HalfBallCoordsXYZ[k];
            break;
        case TImageMeshAppearanceRow::Quader:
            source = m.QuaderCoordsXYZ[k];
            break;
        case TImageMeshAppearanceRow::BallXZ:
            two[0] = m.BallCoordsXZ[k][0];
            two[1] = m.BallCoordsXZ[k][1];
            source = two;
            break;
        case TImageMeshAppearanceRow::PipeXZ:
            two[0] = m.PipeCoordsXZ[k][0];
            two[1] = m.PipeCoordsXZ[k][1];
            source = two;
            break;
        case TImageMeshAppearanceRow::QuadPipeXZ:
            two[0] = m.QuadPipeCoordsXZ[k][0];
            two[1] = m.QuadPipeCoordsXZ[k][1];
            source = two;
            break;
        case TImageMeshAppearanceRow::Zero:
            m.ReferencePos[k][0] = m.ReferencePos[k][1] = m.ReferencePos[k][2] = 0;
            return;
    }
    for (int i = 0; i < 3; ++i) m.ReferencePos[k][i] = row.From[i] < 0 ? m.ImageCoordsXYZ[k][i] : source[row.From[i]];
}

void imageMeshVertexFromData(TQMX_3DMesh_Vertex_NTB& V, const TQMX_Image_VertexTriangleData& D, int k) {
    // Clears the fields not set below. The vectors then start as those of a flat image facing -z,
    // which a vertex keeps if no lighting vectors are calculated for it. The second texture
    // coordinates serve both further sets.
    std::memset(&V, 0, sizeof V);
    V.x = D.M.ReferencePos[k][0];
    V.y = D.M.ReferencePos[k][1];
    V.z = D.M.ReferencePos[k][2];
    V.nz = -1;
    V.tx = -1;
    V.biy = -1;
    V.tu = D.M.Tex0Coords[k][0];
    V.tv = D.M.Tex0Coords[k][1];
    V.tu1 = V.tu2 = D.M.Tex1Coords[k][0];
    V.tv1 = V.tv2 = D.M.Tex1Coords[k][1];
}

TD3DXVECTOR3 imageMeshAdd(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }

TD3DXVECTOR3 imageMeshNormalize(const TD3DXVECTOR3& V) {
    const float l = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
    // A zero or non-finite length returns the vector unchanged, so face vectors that cancel out
    // give zero and not a division by zero.
    if (!(l > 0) || !std::isfinite(l)) return V;
    return {V.x / l, V.y / l, V.z / l};
}

// The face frame of a triangle from its positions and texture coordinates
// (corners 0, 1, 2, or 0, 2, 1 when inverted); false for a triangle of zero
// area or zero texture area.
bool imageMeshFaceFrame(const TQMX_Image_Triangle& Tri, bool Invert, TD3DXVECTOR3& N, TD3DXVECTOR3& T,
                        TD3DXVECTOR3& B) {
    TQMX_3DMesh_Vertex_N v[3];
    const int order[3] = {0, Invert ? 2 : 1, Invert ? 1 : 2};
    for (int i = 0; i < 3; ++i) {
        const TQMX_3DMesh_Vertex_NTB& s = Tri[size_t(order[i])];
        std::memset(&v[i], 0, sizeof v[i]);
        v[i].x = s.x;
        v[i].y = s.y;
        v[i].z = s.z;
        v[i].tu = s.tu;
        v[i].tv = s.tv;
    }
    TriangleTangentFrame(&v[0], &v[1], &v[2], N, T, B);
    // A triangle of zero area has no normal; tangent and bitangent of zero
    // texture area (or of the wrong hand) come back zero, which stays.
    const auto finite = [](const TD3DXVECTOR3& X) {
        return std::isfinite(X.x) && std::isfinite(X.y) && std::isfinite(X.z);
    };
    return finite(N) && (N.x != 0 || N.y != 0 || N.z != 0) && finite(T) && finite(B);
}

void imageMeshSetVectors(TQMX_3DMesh_Vertex_NTB& V, const TD3DXVECTOR3& N, const TD3DXVECTOR3& T,
                         const TD3DXVECTOR3& B) {
    V.nx = N.x;
    V.ny = N.y;
    V.nz = N.z;
    V.tx = T.x;
    V.ty = T.y;
    V.tz = T.z;
    V.bix = B.x;
    V.biy = B.y;
    V.biz = B.z;
}

}  // namespace

// Doubling and clamping pushes a ball point out to the surface of a cube with side 1: (0, 0.3,
// -0.4) becomes (0, 0.5, -0.5). On a ball of radius 0.5 the largest component is at least about
// 0.289, so after doubling at least one always reaches a face.
void QMX_CalcQuaderCoords(float Quader[3], const float Ball[3]) {
    for (int i = 0; i < 3; ++i) Quader[i] = std::clamp(2 * Ball[i], -0.5f, 0.5f);
}

// Wraps the image's width around a square, a quarter of W per side, and q is half a side. With W =
// 8 and SX = 0.125, x = 0, 2, 4 and 6 give the corners (-0.25, 0.25), (0.25, 0.25), (0.25, -0.25)
// and (-0.25, -0.25), and x = 8 returns to the first. Neighbouring branches agree at their common
// corner, so the outline is closed.
void QMX_CalcQuadPipeCoords(float QuadPipeXZ[2], double x, double W, double SX) {
    const double q = W / 8, k = 2 * SX;
    double px, pz;
    if (x < W / 4) {
        px = (x - q) * k;
        pz = q * k;
    } else if (x < W / 2) {
        px = q * k;
        pz = -(x - W / 4 - q) * k;
    } else if (x < 3 * W / 4) {
        px = (3 * W / 4 - x - q) * k;
        pz = -q * k;
    } else {
        px = -q * k;
        pz = -(W - x - q) * k;
    }
    QuadPipeXZ[0] = float(px);
    QuadPipeXZ[1] = float(pz);
}

// Each sub-quad has two triangles side by side, so only the X count is doubled. NX = 4, NY = 3
// with 2 by 1 tiles gives 16 triangles per row, 3 rows, 48 triangles and 144 vertices, since
// corners are not shared. Inputs below 1 count as 1.
TQMX_ImageMeshCounts QMX_ImageMeshCounts(int32_t NX, int32_t NY, int32_t TilesX, int32_t TilesY) {
    TQMX_ImageMeshCounts c;
    NX = std::max(NX, 1);
    NY = std::max(NY, 1);
    TilesX = std::max(TilesX, 1);
    TilesY = std::max(TilesY, 1);
    c.NumTrianglesX = TilesX * NX * 2;
    c.NumTrianglesY = TilesY * NY;
    c.TriangleListCount = 2 * NX * NY * TilesX * TilesY;
    c.VertexListCount = 3 * c.TriangleListCount;
    c.ModelVertexListSize = c.VertexListCount * int32_t(sizeof(TQMX_3DMesh_Vertex_NTB));
    return c;
}

// Drops the old mesh and sets the cursor back to 0. NumTrianglesX and NumTrianglesY are left
// alone, so the caller has to keep them in step.
void TQMX_ImageMesh::Resize(int32_t TriangleCount) {
    Triangles.assign(size_t(std::max(TriangleCount, 0)), TQMX_Image_Triangle{});
    Infos.assign(size_t(std::max(TriangleCount, 0)), TQMX_Image_VertexTriangle_AdditionalInfos{});
    YXSortedIndexes.clear();
    T = 0;
}

void TQMX_ImageMesh::AddSubQuadTriangles(const TQMX_ImageMeshContext& C, int32_t Column, int32_t Row) {
    // Without room for both triangles nothing is added and the cursor stays, so surplus calls have
    // no effect.
    if (T < 0 || size_t(T) + 2 > Triangles.size() || size_t(T) + 2 > Infos.size()) return;
    // Positions start at the tile's origin, whereas texture offsets start at 0 in each tile. With
    // W = 200, X0 = 100, SW = 25 and Column 1 the left edge is 125, so uL is 0.625 and aL is a
    // quarter of pi. W and H must not be 0.
    const double xL = C.X0 + Column * C.SW, xR = xL + C.SW;
    const double yT = C.Y0 + Row * C.SH, yB = yT + C.SH;
    const double sL = Column * C.DU, sR = sL + C.DU;
    const double tT = Row * C.DV, tB = tT + C.DV;
    const double uL = xL / C.W, uR = xR / C.W, vT = yT / C.H, vB = yB / C.H;
    const double aL = 2 * cImageMeshPi * (uL - 0.5), aR = 2 * cImageMeshPi * (uR - 0.5);
    const TImageMeshCorner TL{xL, yT, uL, vT, aL, sL, tT};
    const TImageMeshCorner TR{xR, yT, uR, vT, aR, sR, tT};
    const TImageMeshCorner BL{xL, yB, uL, vB, aL, sL, tB};
    const TImageMeshCorner BR{xR, yB, uR, vB, aR, sR, tB};

    TQMX_Image_VertexTriangle_AdditionalInfos& A = Infos[size_t(T)];
    TQMX_Image_VertexTriangle_AdditionalInfos& B = Infos[size_t(T + 1)];
    A = TQMX_Image_VertexTriangle_AdditionalInfos{};
    B = TQMX_Image_VertexTriangle_AdditionalInfos{};
    A.TriangleIndex = T;
    B.TriangleIndex = T + 1;
    A.Tex1Index = B.Tex1Index = C.L;
    // Both triangles have the same winding and share the diagonal from top right to bottom left:
    // A's corners 1 and 2 are B's corners 2 and 1. The neighbour lists and the smoothing rely on
    // exactly this corner order.
    const TImageMeshCorner a[3] = {TL, TR, BL};
    const TImageMeshCorner b[3] = {BR, BL, TR};
    for (int k = 0; k < 3; ++k) {
        imageMeshCornerSets(C, a[k], A.Data, k);
        imageMeshCornerSets(C, b[k], B.Data, k);
        A.RefData.M.RefCoords[k][0] = float(a[k].u);
        A.RefData.M.RefCoords[k][1] = float(a[k].v);
        B.RefData.M.RefCoords[k][0] = float(b[k].u);
        B.RefData.M.RefCoords[k][1] = float(b[k].v);
    }
    for (TQMX_Image_VertexTriangle_AdditionalInfos* I : {&A, &B}) {
        auto& r = I->RefData.M;
        // For a sub-quad from u = 0 to 0.25 the centres are about 0.083 for A and 0.167 for B,
        // which is what sorts A before B within a row.
        r.TriangleReferencePosCenter[0] = (r.RefCoords[0][0] + r.RefCoords[1][0] + r.RefCoords[2][0]) / 3;
        r.TriangleReferencePosCenter[1] = (r.RefCoords[0][1] + r.RefCoords[1][1] + r.RefCoords[2][1]) / 3;
    }
    // The sub-quad's centre, for both triangles.
    const float cu = float((uL + uR) / 2), cv = float((vT + vB) / 2);
    // Both triangles get the same float as row key. The sort compares it exactly, so sub-quads of
    // one row must be added with the same vertical values in C.
    A.RefData.M.QuaderReferencePosCenter[0] = B.RefData.M.QuaderReferencePosCenter[0] = cu;
    A.RefData.M.QuaderReferencePosCenter[1] = B.RefData.M.QuaderReferencePosCenter[1] = cv;
    for (int k = 0; k < 3; ++k) {
        imageMeshReferencePos(C.Appearance, A.Data, k);
        imageMeshReferencePos(C.Appearance, B.Data, k);
    }

    // Depth lift: top-left, top-right, bottom-left into A, bottom-right into
    // B; B's shared corners take the same values.
    if (C.DepthPixel) {
        const TImageMeshCorner* points[4] = {&TL, &TR, &BL, &BR};
        float lift[4] = {0, 0, 0, 0};
        int done = 0;
        for (; done < 4; ++done) {
            // Rounds to the nearest depth pixel and adds 1 to both coordinates. The low byte
            // becomes a lift from 0 to 1, so 128 gives about 0.502. A coordinate that is not
            // finite ends the loop, and only the points before it are lifted.
            const double px = std::nearbyint(points[done]->x * C.ZSX), py = std::nearbyint(points[done]->y * C.ZSY);
            if (!std::isfinite(px) || !std::isfinite(py)) break;
            lift[done] = float(C.DepthPixel(int32_t(px) + 1, int32_t(py) + 1) & 0xFF) / 255.0f;
        }
        if (done > 0) A.Data.M.ReferencePos[0][2] += lift[0];
        if (done > 1) A.Data.M.ReferencePos[1][2] += lift[1];
        if (done > 2) A.Data.M.ReferencePos[2][2] += lift[2];
        // B needs the fourth point, so with three points done A is lifted and B is not.
        if (done > 3) {
            B.Data.M.ReferencePos[0][2] += lift[3];
            B.Data.M.ReferencePos[1][2] += lift[2];
            B.Data.M.ReferencePos[2][2] += lift[1];
        }
    }
    // The vertices copy ReferencePos, so they are written only after the lift.
    for (int k = 0; k < 3; ++k) {
        imageMeshVertexFromData(Triangles[size_t(T)][size_t(k)], A.Data, k);
        imageMeshVertexFromData(Triangles[size_t(T + 1)][size_t(k)], B.Data, k);
    }
    YXSortedIndexes.push_back(T);
    YXSortedIndexes.push_back(T + 1);
    T += 2;
}

// Sorts by row and then from left to right, so that position r * R + c holds A triangles at even c
// and B triangles at odd c. From this it lists the six triangles meeting at each corner. If the
// mesh has fewer triangles than the grid needs, it returns after the sort and leaves the lists
// alone.
void TQMX_ImageMesh::CalcNeighboringTriangleIndexes() {
    std::stable_sort(YXSortedIndexes.begin(), YXSortedIndexes.end(), [this](int32_t L, int32_t R) {
        const auto& a = Infos[size_t(L)].RefData.M;
        const auto& b = Infos[size_t(R)].RefData.M;
        if (a.QuaderReferencePosCenter[1] != b.QuaderReferencePosCenter[1])
            return a.QuaderReferencePosCenter[1] < b.QuaderReferencePosCenter[1];
        return a.TriangleReferencePosCenter[0] < b.TriangleReferencePosCenter[0];
    });
    const int32_t R = NumTrianglesX, Rows = NumTrianglesY;
    if (R < 2 || Rows < 1 || int64_t(R) * Rows > int64_t(YXSortedIndexes.size())) return;
    const auto at = [&](int32_t r, int32_t c) {
        // Positions beyond the edge fall back to the nearest triangle inside, so lists at the
        // border repeat entries, which then weigh more in the average. At the first corner of the
        // mesh the list is A five times and B once.
        r = std::clamp(r, 0, Rows - 1);
        c = std::clamp(c, 0, R - 1);
        return Infos[size_t(YXSortedIndexes[size_t(r * R + c)])].TriangleIndex;
    };
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c + 1 < R; c += 2) {
            TQMX_Image_VertexTriangle_AdditionalInfos& A = Infos[size_t(YXSortedIndexes[size_t(r * R + c)])];
            TQMX_Image_VertexTriangle_AdditionalInfos& B = Infos[size_t(YXSortedIndexes[size_t(r * R + c + 1)])];
            const int32_t a0[6] = {at(r, c - 1),     at(r, c - 2),     at(r - 1, c),
                                   at(r - 1, c + 1), at(r - 1, c - 1), A.TriangleIndex};
            const int32_t a1[6] = {at(r, c + 1),     at(r, c + 2),     at(r - 1, c + 1),
                                   at(r - 1, c + 2), at(r - 1, c + 3), A.TriangleIndex};
            const int32_t a2[6] = {at(r, c - 1),     at(r, c + 1),     at(r + 1, c),
                                   at(r + 1, c - 1), at(r + 1, c - 2), A.TriangleIndex};
            const int32_t b0[6] = {at(r, c + 2), at(r, c + 3),     at(r + 1, c + 1),
                                   at(r + 1, c), at(r + 1, c + 2), B.TriangleIndex};
            std::copy(a0, a0 + 6, A.NeighboringTrinagleIndexes[0]);
            std::copy(a1, a1 + 6, A.NeighboringTrinagleIndexes[1]);
            std::copy(a2, a2 + 6, A.NeighboringTrinagleIndexes[2]);
            std::copy(b0, b0 + 6, B.NeighboringTrinagleIndexes[0]);
            // B's corners 1 and 2 are the same grid points as A's corners 2 and 1, so the lists
            // are reused crosswise.
            std::copy(a2, a2 + 6, B.NeighboringTrinagleIndexes[1]);
            std::copy(a1, a1 + 6, B.NeighboringTrinagleIndexes[2]);
        }
}

// Offers three ways: constant vectors for a flat mesh, one frame per triangle for flat lighting,
// or averages over the neighbours for smooth lighting. Smooth lighting needs
// CalcNeighboringTriangleIndexes to have run. A negative ZScale mirrors the surface, so it swaps
// the meaning of Invert.
void TQMX_ImageMesh::CalcNormalVectors(bool Invert, bool FlatLights, float ZScale, const TRunner& Runner) {
    if (ZScale < 0) Invert = !Invert;
    const int32_t count = int32_t(Triangles.size());
    if (count < 1 || NumTrianglesX <= 0 || NumTrianglesY <= 0) return;
    // One pass: Item of every index below Count, the items claimed one by
    // one by every thread the runner puts on it.
    const auto pass = [&Runner](int32_t Count, const std::function<void(int32_t)>& Item) {
        // The counter is a local that work uses by reference, and the next pass reads this one's
        // results, so Runner must not return before all its calls of work have ended. Extra calls
        // do no harm: they find no index left and return.
        std::atomic<int32_t> next{-1};
        const std::function<void()> work = [&] {
            for (int32_t i = next.fetch_add(1) + 1; i < Count; i = next.fetch_add(1) + 1) Item(i);
        };
        if (Runner && Count > 1)
            Runner(work, Count);
        else
            work();
    };
    const float s = Invert ? -1.0f : 1.0f;
    if (ZScale == 0) {
        const TD3DXVECTOR3 N{0, 0, s}, T{s, 0, 0}, B{0, s, 0};
        pass(count, [&](int32_t i) {
            Infos[size_t(i)].FaceNormalVector = N;
            for (auto& v : Triangles[size_t(i)]) imageMeshSetVectors(v, N, T, B);
        });
        return;
    }
    if (FlatLights) {
        pass(count, [&](int32_t i) {
            TD3DXVECTOR3 N, T, B;
            // A triangle without a usable frame keeps the vectors its vertices already have.
            if (!imageMeshFaceFrame(Triangles[size_t(i)], Invert, N, T, B)) return;
            Infos[size_t(i)].FaceNormalVector = N;
            for (auto& v : Triangles[size_t(i)]) imageMeshSetVectors(v, N, T, B);
        });
        return;
    }
    // All face vectors must be complete before the smoothing starts, since each corner reads those
    // of triangles in other rows.
    pass(count, [&](int32_t i) {
        TD3DXVECTOR3 N, T, B;
        if (!imageMeshFaceFrame(Triangles[size_t(i)], Invert, N, T, B)) return;
        Infos[size_t(i)].FaceNormalVector = N;
        Infos[size_t(i)].FaceTangentVector = T;
        Infos[size_t(i)].FaceBiTangentVector = B;
    });
    const int32_t R = NumTrianglesX, Rows = NumTrianglesY;
    if (int64_t(R) * Rows > int64_t(YXSortedIndexes.size())) return;
    const auto tri = [&](int32_t r, int32_t c) -> int32_t { return YXSortedIndexes[size_t(r * R + c)]; };
    // The smoothed vectors of one corner, written into the listed corners
    // (every grid point is written by one item only).
    const auto smooth = [&](int32_t Triangle, int Corner, std::initializer_list<std::pair<int32_t, int>> Targets) {
        // Only Infos is read and only Triangles is written here, so items running at the same time
        // do not disturb each other's input.
        const TQMX_Image_VertexTriangle_AdditionalInfos& I = Infos[size_t(Triangle)];
        TD3DXVECTOR3 N, T, B;
        for (int32_t n : I.NeighboringTrinagleIndexes[Corner]) {
            const TQMX_Image_VertexTriangle_AdditionalInfos& J = Infos[size_t(n)];
            N = imageMeshAdd(N, J.FaceNormalVector);
            T = imageMeshAdd(T, J.FaceTangentVector);
            B = imageMeshAdd(B, J.FaceBiTangentVector);
        }
        N = imageMeshNormalize(N);
        T = imageMeshNormalize(T);
        B = imageMeshNormalize(B);
        for (const auto& [t, k] : Targets) imageMeshSetVectors(Triangles[size_t(t)][size_t(k)], N, T, B);
    };
    // The interior grid points, a mesh row per item.
    pass(Rows, [&](int32_t r) {
        // A's top-left corner (c is even): the corners of the triangles
        // left of it and above it that meet there.
        for (int32_t c = 0; c + 1 < R; c += 2) {
            if (r >= 1 && c >= 2)
                smooth(tri(r, c), 0,
                       {{tri(r, c), 0},
                        {tri(r, c - 1), 2},
                        {tri(r, c - 2), 1},
                        {tri(r - 1, c - 1), 0},
                        {tri(r - 1, c), 2},
                        {tri(r - 1, c + 1), 1}});
            else if (r >= 1)
                smooth(tri(r, c), 0, {{tri(r, c), 0}, {tri(r - 1, c), 2}, {tri(r - 1, c + 1), 1}});
            else if (c >= 2)
                smooth(tri(r, c), 0, {{tri(r, c), 0}, {tri(r, c - 1), 2}, {tri(r, c - 2), 1}});
            else
                smooth(tri(r, c), 0, {{tri(r, c), 0}});
        }
    });
    const int32_t last = Rows - 1;
    // The bottom edge, a sub-quad per item.
    pass(R / 2, [&](int32_t q) {
        // The bottom-left corner of each sub-quad in the last row, shared with its own B and,
        // except at the left edge, with the B before it.
        const int32_t c = q * 2;
        if (c >= 2)
            smooth(tri(last, c), 2, {{tri(last, c), 2}, {tri(last, c - 1), 0}, {tri(last, c + 1), 1}});
        else
            smooth(tri(last, c), 2, {{tri(last, c), 2}, {tri(last, c + 1), 1}});
    });
    // The right edge, a row per item.
    pass(Rows, [&](int32_t r) {
        // The top-right corner of each row's last sub-quad, shared with its own B and, below the
        // first row, with the B above.
        if (r >= 1)
            smooth(tri(r, R - 2), 1, {{tri(r, R - 2), 1}, {tri(r, R - 1), 2}, {tri(r - 1, R - 1), 0}});
        else
            smooth(tri(r, R - 2), 1, {{tri(r, R - 2), 1}, {tri(r, R - 1), 2}});
    });
    // The bottom-right corner of the mesh belongs to the last B alone.
    smooth(tri(last, R - 1), 0, {{tri(last, R - 1), 0}});
}
