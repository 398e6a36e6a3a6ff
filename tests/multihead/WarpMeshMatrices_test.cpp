// The matrices of warp and mask meshes against hand-computed values:
// keystone pivots, stretch and zoom, the preview's zoom floor.

#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"

#include "foundation/Global_DataFolders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Builds meshes with Prepare_Rendering and compares their matrices, colours and sizes with values
// worked out by hand. Vectors are rows multiplied from the left, so row 3 holds the translation
// and m[2][3] copies the view depth into w. The tests go from the world matrix (keystone) through
// the projection (stretch, zoom, pan) to the preview and mask meshes, where a small zoom is raised
// and written back to the configuration.
constexpr float kMatEps = 1e-5f;
// The projection's scale for a half angle of 14 degrees, about 4.011. Seen from a distance of
// 2.00568, the corner at 0.5 lands at 0.5 * 4.011 / 2.00568, nearly 1, so an unscaled unit square
// just fills the output.
const float kCot14 = 1.0f / std::tan(14.0f * std::numbers::pi_v<float> / 180.0f);

// Applies the world matrix only, so a keystone rotation can be checked without view and projection
// mixed in.
TD3DXVECTOR3 Moved(const TQMX_MeshDataForCommandManager& Mesh, TD3DXVECTOR3 V) {
    return D3D_Vec3TransformAffine(V, Mesh.matWorld);
}

void ExpectVec(const TD3DXVECTOR3& V, float x, float y, float z) {
    EXPECT_NEAR(V.x, x, kMatEps);
    EXPECT_NEAR(V.y, y, kMatEps);
    EXPECT_NEAR(V.z, z, kMatEps);
}

TEST(WarpMeshMatrices, KeystoneTurnsAboutTheBottomOrTopEdge) {
    TQMX_D3D12_Renderer_CommandManager Cmd;
    // About 0.9848 and 0.1736. In the first case the point lies 1 above the pivot at -0.5, so it
    // ends at y = -0.5 + 0.9848 = 0.4848 and 0.1736 away in depth.
    const float c = std::cos(10.0f * std::numbers::pi_v<float> / 180.0f);
    const float s = std::sin(10.0f * std::numbers::pi_v<float> / 180.0f);
    struct TCase {
        float KeyStoneX;
        TD3DXVECTOR3 Fixed, Point, Expected;
    };
    // +10: the bottom edge stays, the top edge turns about it (pivot y -0.5);
    // -10: the top edge stays.
    const TCase Cases[] = {
        {10, {0.3f, -0.5f, 0}, {0, 0.5f, 0}, {0, c - 0.5f, s}},
        {-10, {0.3f, 0.5f, 0}, {0, -0.5f, 0}, {0, 0.5f - c, s}},
    };
    for (const TCase& C : Cases) {
        TQMX_WarpConfiguration Warp(nullptr, QString(), wtWarp);
        Warp.SetGridResolutionX(1);
        Warp.SetGridResolutionY(1);
        Warp.SetWarpView_KeyStoneX(C.KeyStoneX);
        TQMX_MeshDataForCommandManager* Mesh = Warp.Prepare_Rendering(&Cmd, 0, false);
        ASSERT_NE(Mesh, nullptr);
        SCOPED_TRACE(C.KeyStoneX);
        // The fixed point has x = 0.3 rather than 0, so a turn about a wrong axis would move it
        // and be noticed.
        ExpectVec(Moved(*Mesh, C.Fixed), C.Fixed.x, C.Fixed.y, C.Fixed.z);
        // A rotation of -10 about X turns +y to (0, cos, -sin): the point
        // below the pivot goes the same way round as the one above it.
        const TD3DXVECTOR3 M = Moved(*Mesh, C.Point);
        EXPECT_NEAR(M.y, C.Expected.y, kMatEps);
        EXPECT_NEAR(std::fabs(M.z), s, kMatEps);
    }
}

TEST(WarpMeshMatrices, StretchAndZoomScaleTheOutputProjection) {
    TQMX_D3D12_Renderer_CommandManager Cmd;
    struct TCase {
        float Stretch, Zoom, PanX, ScaleX, ScaleY;
    };
    // The sign of the stretch picks the axis: -0.2 enlarges y by 1.2, +0.2 enlarges x, and neither
    // shrinks the other one. Zoom multiplies both.
    const TCase Cases[] = {
        {-0.2f, 1, 0, 1.0f, 1.2f},
        {0.2f, 1, 0, 1.2f, 1.0f},
        {0, 2, 0.25f, 2.0f, 2.0f},
    };
    for (const TCase& C : Cases) {
        TQMX_WarpConfiguration Warp(nullptr, QString(), wtWarp);
        Warp.SetGridResolutionX(1);
        Warp.SetGridResolutionY(1);
        Warp.SetWarpView_Stretch(C.Stretch);
        Warp.SetWarpView_Zoom(C.Zoom);
        Warp.SetWarpView_PanX(C.PanX);
        TQMX_MeshDataForCommandManager* Mesh = Warp.Prepare_Rendering(&Cmd, 0, false);
        ASSERT_NE(Mesh, nullptr);
        SCOPED_TRACE(C.Stretch);
        EXPECT_NEAR(Mesh->matProj.m[0][0], kCot14 * C.ScaleX, 1e-4f);
        EXPECT_NEAR(Mesh->matProj.m[1][1], kCot14 * C.ScaleY, 1e-4f);
        // The pan sits in the depth row, so the division by w turns it into a constant shift. In
        // the last case that is -2 * 0.25 * 2 = -1, half the output width.
        EXPECT_NEAR(Mesh->matProj.m[2][0], -2 * C.PanX * C.ScaleX, 1e-5f);
        EXPECT_NEAR(Mesh->matProj.m[2][3], 1.0f, 1e-6f);
        // Has the form far / (far - near), as for a far plane of 100 and a near plane of 0.1.
        EXPECT_NEAR(Mesh->matProj.m[2][2], 100.0f / 99.9f, 1e-5f);
        // World, view and projection together: the corner (0.5, 0.5) seen
        // from 2.00568 in front lands at 0.5 cot(14) sx / 2.00568, moved by
        // the lens offset.
        const TD3DXMATRIX& WVP = Mesh->ConstantbufferRootSig.mWorldViewProj;
        // The row vector (0.5, 0.5, 0, 1) times the matrix, written out; row 2 is missing because
        // z is 0. For zoom 2 and pan 0.25, x / w is about 2 - 1 = 1.
        const float w = 0.5f * WVP.m[0][3] + 0.5f * WVP.m[1][3] + WVP.m[3][3];
        const float x = 0.5f * WVP.m[0][0] + 0.5f * WVP.m[1][0] + WVP.m[3][0];
        EXPECT_NEAR(x / w, 0.5f * kCot14 * C.ScaleX / 2.00568f - 2 * C.PanX * C.ScaleX, 1e-4f);
        EXPECT_EQ(Mesh->ConstantbufferRootSig.cColor[0], 1.0f);
        // Output meshes never change the zoom.
        EXPECT_EQ(Warp.WarpView_Zoom(), C.Zoom);
    }
}

TEST(WarpMeshMatrices, ThePreviewRaisesASmallZoomAndDrawsGrey) {
    TQMX_D3D12_Renderer_CommandManager Cmd;
    TQMX_WarpConfiguration Warp(nullptr, QString(), wtWarp);
    Warp.SetGridResolutionX(2);
    Warp.SetGridResolutionY(2);
    Warp.SetWarpView_Zoom(0.05f);
    TQMX_MeshDataForCommandManager* Output = Warp.Prepare_Rendering(&Cmd, 0, false);
    ASSERT_NE(Output, nullptr);
    EXPECT_EQ(Warp.WarpView_Zoom(), 0.05f);
    TQMX_MeshDataForCommandManager* Preview = Warp.Prepare_Rendering(&Cmd, 0, true);
    ASSERT_NE(Preview, nullptr);
    // Output and preview of the same head are separate meshes and exist side by side.
    EXPECT_NE(Preview, Output);
    // The floor is written back to the configuration, unlike for the output mesh above, which left
    // 0.05 alone.
    EXPECT_EQ(Warp.WarpView_Zoom(), 0.1f);
    EXPECT_EQ(Warp.FEditedMeshData, Preview);
    // Warp and editor previews on, zoom 0.1, editor zoom 1: 0.9 * 0.1.
    EXPECT_NEAR(Preview->matProj.m[0][0], kCot14 * 0.09f, 1e-5f);
    EXPECT_EQ(Preview->ConstantbufferRootSig.cColor[3], 0.5f);
    // A grid of 2 by 2 cells has 3 * 3 = 9 vertices, and 4 cells of two triangles need 4 * 6 = 24
    // indices.
    EXPECT_EQ(Preview->MeshFromBezierScreenNumVertexes, 9u);
    EXPECT_EQ(Preview->MeshFromBezierScreenNumIndexex, 24u);
    // Removes the preview mesh only. The edited mesh pointer has to be cleared with it, or it
    // would point to a deleted mesh; the one mesh left is the output.
    Warp.ResetDelete(&Cmd, 0, true);
    EXPECT_EQ(Warp.FEditedMeshData, nullptr);
    EXPECT_EQ(Warp.RenderMeshCount(), 1);
}

TEST(WarpMeshMatrices, MaskMeshesFollowTheEditorViewOnly) {
    QTemporaryDir Dir;
    const QString Old = Path_Presets_SoftedgeMask;
    Path_Presets_SoftedgeMask = Dir.path() + QLatin1Char('/');
    {
        TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
        TQMX_SoftedgeMaskConfiguration Mask(&Masks, QStringLiteral("View"));
        TQMX_D3D12_Renderer_CommandManager Cmd;
        Mask.SetEditorView_Zoom(0.05f);
        Mask.SetEditorView_PanX(0.5f);
        TQMX_MeshDataForCommandManager* Mesh = Mask.Prepare_Rendering(&Cmd, 0, true);
        ASSERT_NE(Mesh, nullptr);
        // No texture built yet: no curve vertices.
        EXPECT_EQ(Mesh->MeshFromBezierScreenNumVertexes, 0u);
        EXPECT_EQ(Mask.EditorView_Zoom(), 0.1f);
        // The raised zoom counts here, not the 0.05 that was set: 0.9 * 0.1 = 0.09, so the pan
        // becomes 0.045 and the matrix entry below twice that, negated.
        EXPECT_NEAR(Mesh->PanX_zoomed, 0.5f * 0.09f, 1e-6f);
        EXPECT_NEAR(Mesh->matProj.m[0][0], kCot14 * 0.09f, 1e-5f);
        EXPECT_NEAR(Mesh->matProj.m[2][0], -2 * 0.5f * 0.09f, 1e-6f);
    }
    Path_Presets_SoftedgeMask = Old;
}

}  // namespace
