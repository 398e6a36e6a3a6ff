#pragma once
// The image object's mesh: independent triangles (three vertices each, none
// shared) covering the image, built sub-quad by sub-quad and tile by tile.
// Besides its flat position every corner carries the same image point on six
// other shapes (ball, XZ ball, half ball, pipe, cube, square pipe); the
// appearance chooses the shape that gives the vertex positions and a depth
// image lifts the corners along z. The neighbour table and the normal,
// tangent and bitangent vectors follow from the finished grid. Plain data and
// functions, so the mesh is built and checked without a device.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The coordinate sets of a triangle's three corners, member after member;
// also addressed as one flat array (`Sources`) by the modifiers and the
// appearance mapping.
union TQMX_Image_VertexTriangleData {
    struct {
        float ReferencePos[3][3];
        float Tex0Coords[3][2];
        float Tex1Coords[3][2];
        float BallCoordsXZ[3][2];
        float PipeCoordsXZ[3][2];
        float BallCoordsXYZ[3][3];
        float HalfBallCoordsXYZ[3][3];
        float QuaderCoordsXYZ[3][3];
        float QuadPipeCoordsXZ[3][2];
        float ImageCoordsXYZ[3][3];
    } M;
    float Sources[75];
};
static_assert(sizeof(TQMX_Image_VertexTriangleData) == 75 * 4);

// Normalized image positions of the corners and the centres.
union TQMX_Image_VertexTriangleReferenceData {
    struct {
        float RefCoords[3][2];
        float TriangleReferencePosCenter[2];
        float QuaderReferencePosCenter[2];
    } M;
    float Sources[10];
};

struct TQMX_Image_VertexTriangle_AdditionalInfos {
    bool IsVisible = false;
    float ZCompareValue = 0;
    int32_t TriangleIndex = 0;
    int32_t Tex1Index = 0;
    TD3DXVECTOR3 FaceNormalVector;
    TD3DXVECTOR3 FaceTangentVector;
    TD3DXVECTOR3 FaceBiTangentVector;
    int32_t NeighboringTrinagleIndexes[3][6] = {};
    TQMX_Image_VertexTriangleData Data{};
    TQMX_Image_VertexTriangleReferenceData RefData{};
};

using TQMX_Image_Triangle = std::array<TQMX_3DMesh_Vertex_NTB, 3>;

// The mesh counts of NX x NY sub-quads per tile on Tiles tiles.
struct TQMX_ImageMeshCounts {
    int32_t NumTrianglesX = 0;  // triangles in one mesh row
    int32_t NumTrianglesY = 0;  // mesh rows
    int32_t TriangleListCount = 0;
    int32_t VertexListCount = 0;
    int32_t ModelVertexListSize = 0;  // bytes of vertex data
};
TQMX_ImageMeshCounts QMX_ImageMeshCounts(int32_t NX, int32_t NY, int32_t TilesX, int32_t TilesY);

// What the sub-quad builder reads for the current tile.
struct TQMX_ImageMeshContext {
    double W = 1, H = 1;    // image size in pixels
    double X0 = 0, Y0 = 0;  // tile's top-left used pixel
    double SW = 1, SH = 1;  // sub-quad size in image pixels
    double DU = 1, DV = 1;  // sub-quad size in tile texture coordinates
    double BU = 0, BV = 0;  // first used texel
    double SX = 1, SY = 1;  // world units per image pixel
    double ZSX = 0, ZSY = 0;
    int32_t L = 0;  // tile index
    TModifierImageSource Appearance = misVertexPos;
    // The depth image's pixel (B, G, R, A little-endian) at bordered
    // coordinates; unset: no depth lift.
    std::function<uint32_t(int32_t X, int32_t Y)> DepthPixel;
};

// The triangle list, its side records and the two index lists.
struct TQMX_ImageMesh {
    std::vector<TQMX_Image_Triangle> Triangles;
    std::vector<TQMX_Image_VertexTriangle_AdditionalInfos> Infos;
    std::vector<int32_t> YXSortedIndexes;
    int32_t NumTrianglesX = 0;
    int32_t NumTrianglesY = 0;
    // The next triangle.
    int32_t T = 0;

    void Resize(int32_t TriangleCount);
    // Triangles T and T + 1 of sub-quad (Column, Row) of the current tile.
    void AddSubQuadTriangles(const TQMX_ImageMeshContext& C, int32_t Column, int32_t Row);
    // Sorts the YX list into grid order and fills every neighbour list.
    void CalcNeighboringTriangleIndexes();
    // Runs Work on the calling thread and on helpers (each thread running it
    // claims items until none is left) for a pass of Items items.
    using TRunner = std::function<void(const std::function<void()>& Work, int32_t Items)>;
    // Face and vertex vectors of the current positions: constant when
    // ZScale is 0, per face with FlatLights, else smoothed over the six
    // neighbours; a negative ZScale flips Invert. Each pass is shared out
    // through Runner (unset: the calling thread alone).
    void CalcNormalVectors(bool Invert, bool FlatLights, float ZScale, const TRunner& Runner = {});
};

// What decides an image mesh's normals besides its positions: the invert
// and flat options and whether the z scale is negative, zero or positive.
inline int32_t QMX_ImageNormalsKey(bool Invert, bool FlatLights, float ZScale) {
    return int32_t(Invert) | int32_t(FlatLights) << 1 | (ZScale < 0 ? 4 : ZScale == 0 ? 8 : 0);
}

void QMX_CalcQuaderCoords(float Quader[3], const float Ball[3]);
void QMX_CalcQuadPipeCoords(float QuadPipeXZ[2], double x, double W, double SX);
