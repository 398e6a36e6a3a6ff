// The image mesh against hand-computed tables: sub-quad counts, corner
// coordinates on the image plane and the other shapes, the depth lift, the
// grid order with its neighbour lists, and the normals of a flat and a
// lifted grid.
#include "scene/QMX_D3D_Image_Mesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A W x H image on one tile of its own size, NX x NY sub-quads, one world
// unit per pixel.
TQMX_ImageMesh meshOf(int W, int H, int NX, int NY, TModifierImageSource Appearance = misVertexPos,
                      std::function<uint32_t(int32_t, int32_t)> Depth = {}) {
    TQMX_ImageMesh mesh;
    const TQMX_ImageMeshCounts c = QMX_ImageMeshCounts(NX, NY, 1, 1);
    mesh.Resize(c.TriangleListCount);
    mesh.NumTrianglesX = c.NumTrianglesX;
    mesh.NumTrianglesY = c.NumTrianglesY;
    TQMX_ImageMeshContext C;
    C.W = W;
    C.H = H;
    C.SW = double(W) / NX;
    C.SH = double(H) / NY;
    C.DU = 1.0 / NX;
    C.DV = 1.0 / NY;
    C.SX = C.SY = 1;
    C.Appearance = Appearance;
    if (Depth) {
        C.ZSX = C.ZSY = 1;
        C.DepthPixel = std::move(Depth);
    }
    for (int r = 0; r < NY; ++r)
        for (int col = 0; col < NX; ++col) mesh.AddSubQuadTriangles(C, col, r);
    return mesh;
}

TEST(ImageMesh, CountsFollowTheSubQuadsAndTiles) {
    const TQMX_ImageMeshCounts c = QMX_ImageMeshCounts(3, 2, 4, 5);
    EXPECT_EQ(c.NumTrianglesX, 4 * 3 * 2);
    EXPECT_EQ(c.NumTrianglesY, 5 * 2);
    EXPECT_EQ(c.TriangleListCount, 2 * 3 * 2 * 20);
    EXPECT_EQ(c.VertexListCount, 3 * 240);
    EXPECT_EQ(c.ModelVertexListSize, 720 * 76);
    // Fewer than one sub-quad or tile counts as one.
    EXPECT_EQ(QMX_ImageMeshCounts(0, 0, 0, 0).TriangleListCount, 2);
}

TEST(ImageMesh, AFlatTwoByTwoGridHasItsHandComputedCornersAndNormals) {
    // 4 x 2 pixels, 2 x 2 sub-quads: each 2 x 1 pixels; the plane runs from
    // x -2..2 and y 1..-1.
    TQMX_ImageMesh mesh = meshOf(4, 2, 2, 2);
    ASSERT_EQ(mesh.T, 8);
    struct Corner {
        float x, y, tu, tv;
    };
    // Triangle, corner: TL, TR, BL for A; BR, BL, TR for B.
    const Corner expected[8][3] = {{{-2, 1, 0, 0}, {0, 1, 0.5f, 0}, {-2, 0, 0, 0.5f}},
                                   {{0, 0, 0.5f, 0.5f}, {-2, 0, 0, 0.5f}, {0, 1, 0.5f, 0}},
                                   {{0, 1, 0.5f, 0}, {2, 1, 1, 0}, {0, 0, 0.5f, 0.5f}},
                                   {{2, 0, 1, 0.5f}, {0, 0, 0.5f, 0.5f}, {2, 1, 1, 0}},
                                   {{-2, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {-2, -1, 0, 1}},
                                   {{0, -1, 0.5f, 1}, {-2, -1, 0, 1}, {0, 0, 0.5f, 0.5f}},
                                   {{0, 0, 0.5f, 0.5f}, {2, 0, 1, 0.5f}, {0, -1, 0.5f, 1}},
                                   {{2, -1, 1, 1}, {0, -1, 0.5f, 1}, {2, 0, 1, 0.5f}}};
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 3; ++k) {
            const TQMX_3DMesh_Vertex_NTB& v = mesh.Triangles[size_t(t)][size_t(k)];
            EXPECT_FLOAT_EQ(v.x, expected[t][k].x) << t << "," << k;
            EXPECT_FLOAT_EQ(v.y, expected[t][k].y) << t << "," << k;
            EXPECT_FLOAT_EQ(v.z, 0) << t << "," << k;
            EXPECT_FLOAT_EQ(v.tu, expected[t][k].tu) << t << "," << k;
            EXPECT_FLOAT_EQ(v.tv, expected[t][k].tv) << t << "," << k;
            EXPECT_FLOAT_EQ(v.tu1, v.tu) << t << "," << k;
        }
    // Both triangles of a sub-quad share its centre.
    EXPECT_FLOAT_EQ(mesh.Infos[6].RefData.M.QuaderReferencePosCenter[0], 0.75f);
    EXPECT_FLOAT_EQ(mesh.Infos[7].RefData.M.QuaderReferencePosCenter[1], 0.75f);

    // Grid order: row 0 holds A0 B0 A1 B1, row 1 the rest.
    mesh.CalcNeighboringTriangleIndexes();
    EXPECT_EQ(mesh.YXSortedIndexes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A of the bottom-left sub-quad (row 1, column 0): corner 0 (its top-left).
    const int32_t topLeft[6] = {4, 4, 0, 1, 0, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.Infos[4].NeighboringTrinagleIndexes[0][i], topLeft[i]) << i;
    // B's bottom-left corner repeats A's.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mesh.Infos[5].NeighboringTrinagleIndexes[1][i], mesh.Infos[4].NeighboringTrinagleIndexes[2][i]);

    // Smoothed normals of a flat plane are the face normal everywhere
    // (edges and corners too); a z scale of 0 gives the constant one.
    mesh.CalcNormalVectors(false, false, 1);
    for (const auto& tri : mesh.Triangles)
        for (const auto& v : tri) {
            EXPECT_NEAR(v.nx, 0, 1e-6);
            EXPECT_NEAR(v.ny, 0, 1e-6);
            EXPECT_NEAR(std::fabs(v.nz), 1, 1e-6);
        }
    const float flat = mesh.Triangles[0][0].nz;
    mesh.CalcNormalVectors(true, false, 1);
    EXPECT_FLOAT_EQ(mesh.Triangles[3][1].nz, -flat);
    mesh.CalcNormalVectors(false, false, 0);
    EXPECT_FLOAT_EQ(mesh.Triangles[5][2].nz, 1);
    // A mirrored object (negative z scale) flips the invert setting.
    mesh.CalcNormalVectors(false, false, -1);
    EXPECT_FLOAT_EQ(mesh.Triangles[0][0].nz, -flat);
}

TEST(ImageMesh, ADepthImageLiftsEachCornerByItsPixel) {
    // 2 x 1 pixels in one sub-quad; the depth image's pixel at bordered
    // (x + 1, y + 1) gives the lift: 255 at x 0, 51 at x 2 (one fifth).
    TQMX_ImageMesh mesh = meshOf(2, 1, 1, 1, misVertexPos, [](int32_t X, int32_t Y) -> uint32_t {
        EXPECT_GE(Y, 1);
        return X == 1 ? 0xFF0000FFu : 0xFF000033u;
    });
    const float lifted[2][3] = {{1, 0.2f, 1}, {0.2f, 1, 0.2f}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh.Triangles[size_t(t)][size_t(k)].z, lifted[t][k], 1e-6) << t << "," << k;
    // The lifted plane leans: its smoothed normals are no longer along z.
    mesh.CalcNeighboringTriangleIndexes();
    mesh.CalcNormalVectors(false, false, 1);
    EXPECT_GT(std::fabs(mesh.Triangles[0][0].nx), 0.1f);
    const auto& v = mesh.Triangles[1][0];
    EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1, 1e-5);
}

// Shared out over helper threads the normals are those of one thread; the
// flat option gives every corner its face's normal.
TEST(ImageMesh, NormalsOnHelperThreadsEqualThoseOfOneThreadAndFlatLightsUseTheFace) {
    const auto lifted = [](int32_t X, int32_t Y) -> uint32_t {
        return 0xFF000000u | uint32_t((X * 37 + Y * 91) % 256);
    };
    TQMX_ImageMesh one = meshOf(12, 10, 6, 5, misVertexPos, lifted);
    TQMX_ImageMesh shared = one;
    one.CalcNeighboringTriangleIndexes();
    shared.CalcNeighboringTriangleIndexes();
    one.CalcNormalVectors(false, false, 1);
    // Three threads take the items of every pass.
    std::atomic<int> runs{0};
    const TQMX_ImageMesh::TRunner runner = [&runs](const std::function<void()>& Work, int32_t) {
        ++runs;
        std::thread a(Work), b(Work);
        Work();
        a.join();
        b.join();
    };
    shared.CalcNormalVectors(false, false, 1, runner);
    EXPECT_GE(runs.load(), 4);  // faces, rows, bottom edge, right edge
    for (size_t t = 0; t < one.Triangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            const auto& a = one.Triangles[t][k];
            const auto& b = shared.Triangles[t][k];
            EXPECT_EQ(a.nx, b.nx) << t << "," << k;
            EXPECT_EQ(a.ny, b.ny) << t << "," << k;
            EXPECT_EQ(a.nz, b.nz) << t << "," << k;
            EXPECT_EQ(a.tx, b.tx) << t << "," << k;
        }
    shared.CalcNormalVectors(false, true, 1, runner);
    for (size_t t = 0; t < shared.Triangles.size(); ++t) {
        const TD3DXVECTOR3& face = shared.Infos[t].FaceNormalVector;
        for (const auto& v : shared.Triangles[t]) {
            EXPECT_FLOAT_EQ(v.nx, face.x) << t;
            EXPECT_FLOAT_EQ(v.nz, face.z) << t;
        }
    }
    EXPECT_NE(QMX_ImageNormalsKey(true, false, 1), QMX_ImageNormalsKey(false, false, 1));
    EXPECT_NE(QMX_ImageNormalsKey(false, true, 1), QMX_ImageNormalsKey(false, false, 1));
    EXPECT_NE(QMX_ImageNormalsKey(false, false, -2), QMX_ImageNormalsKey(false, false, 3));
    EXPECT_EQ(QMX_ImageNormalsKey(false, false, 0.5f), QMX_ImageNormalsKey(false, false, 3));
}

TEST(ImageMesh, ShapesCloseAtTheImageEdgesAndStayInTheirBounds) {
    // One row of four sub-quads round the pipe and the ball.
    TQMX_ImageMesh pipe = meshOf(8, 4, 4, 1, misXZPipeXZ);
    // The left edge (u 0) sits behind the centre at x 0, z +0.5, and the
    // right edge meets it; y stays the image plane's.
    const auto& left = pipe.Triangles[0][0];
    EXPECT_NEAR(left.x, 0, 1e-6);
    EXPECT_NEAR(left.z, 0.5f, 1e-6);
    const auto& right = pipe.Triangles[7][0];  // the last sub-quad's bottom-right
    EXPECT_NEAR(right.x, 0, 1e-6);
    EXPECT_NEAR(right.z, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(left.y, 2);
    // The ball's top row collapses to the pole.
    TQMX_ImageMesh ball = meshOf(8, 4, 4, 2, misXYZBallXYZ);
    for (int t = 0; t < 8; t += 2) {
        EXPECT_NEAR(ball.Triangles[size_t(t)][0].x, 0, 1e-6);
        EXPECT_NEAR(ball.Triangles[size_t(t)][0].y, 0.5f, 1e-6);
    }
    // Cube coordinates never leave -0.5..0.5.
    for (const auto& info : meshOf(8, 4, 4, 4, misXYZQuaderXYZ).Infos)
        for (const auto& c : info.Data.M.QuaderCoordsXYZ)
            for (float q : c) EXPECT_LE(std::fabs(q), 0.5f);
    // The square pipe takes the later branch at W / 4.
    float qp[2];
    QMX_CalcQuadPipeCoords(qp, 2, 8, 1);
    EXPECT_FLOAT_EQ(qp[0], 2);
    EXPECT_FLOAT_EQ(qp[1], 2);
}

}  // namespace
