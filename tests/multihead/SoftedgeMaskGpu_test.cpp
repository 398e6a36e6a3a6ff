// Mask textures and warp / mask meshes on the machine's Vulkan device (the
// validation layer on, any message fails): a fresh mask reads back as the
// default ramp, per-channel modes fill their components, meshes hold their
// vertices and indices, keep their vertex buffer on a matrix-only change, and
// leave nothing behind once released.

#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/RendererPassesFixture.h"
#include "services/MultiheadServices.h"

#include "foundation/Global_DataFolders.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

class MultiheadGpu : public zeltest::RendererPassesTest {
protected:
    void SetUp() override {
        zeltest::RendererPassesTest::SetUp();
        FOldMaskFolder = Path_Presets_SoftedgeMask;
        Path_Presets_SoftedgeMask = FDir.path() + QLatin1Char('/');
        TMultiheadServices S;
        S.RendererMeshObjects = [this](void* Renderer, TMultiheadRendererObjects& Objects) {
            if (Renderer != &R) return;
            Objects.Foundation = &R;
            Objects.CPU_CBV_SRV_UAV_Master = &CpuHeap;
            Objects.GPU_CBV_SRV_UAV_Master = &GpuHeap;
            Objects.TextureViews = CpuRange.get();
        };
        SetMultiheadServices(S);
        Masks = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(&R);
        Warps = std::make_unique<TQMX_WarpConfiguration_Manager>(&R);
    }
    void TearDown() override {
        Masks.reset();
        Warps.reset();
        SetMultiheadServices({});
        Path_Presets_SoftedgeMask = FOldMaskFolder;
        zeltest::RendererPassesTest::TearDown();
    }

    // The GPU texture's texels, four floats each.
    std::vector<float> MaskTexels(TQMX_SoftedgeMaskConfiguration& Mask) {
        TQMX_Renderer_Texture* T = nullptr;
        Record([&](TQMX_D3D12_Renderer_CommandList&) { T = Mask.GetSoftedgeMaskTexture(&Graphics); });
        EXPECT_TRUE(T && T->IsNotNil());
        if (!T || T->IsNil()) return {};
        // Its view lies in the renderer's view range, for the output pass.
        EXPECT_TRUE(T->SRVData.IsSet);
        const std::vector<uint8_t> Bytes = ReadBack(*T);
        std::vector<float> Texels(Bytes.size() / 4);
        std::memcpy(Texels.data(), Bytes.data(), Texels.size() * 4);
        return Texels;
    }

    QTemporaryDir FDir;
    QString FOldMaskFolder;
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> Masks;
    std::unique_ptr<TQMX_WarpConfiguration_Manager> Warps;
};

float Smoothstep(float t) { return 3 * t * t - 2 * t * t * t; }

TEST_F(MultiheadGpu, AFreshMaskTextureReadsBackAsTheDefaultRampInEveryComponent) {
    TQMX_SoftedgeMaskConfiguration Mask(Masks.get(), QStringLiteral("Ramp"));
    // Without a command manager nothing is built, marked or not.
    EXPECT_TRUE(Mask.GetSoftedgeMaskTexture(nullptr)->IsNil());
    EXPECT_TRUE(Mask.NeedsRecalc_SoftedgeMaskTexture());
    const std::vector<float> Texels = MaskTexels(Mask);
    ASSERT_EQ(Texels.size(), size_t(4 * cSoftedgeMaskTextureWidth));
    EXPECT_EQ(Masks->SoftedgeMaskTextureWidth(), cSoftedgeMaskTextureWidth);
    for (uint32_t i : {0u, 1u, 1000u, 2047u, 3000u, 4094u, 4095u})
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(Texels[4 * i + c], Smoothstep(i / 4095.0f), 1e-4f) << i << "/" << c;
    EXPECT_EQ(Texels[0], 0.0f);
    EXPECT_NEAR(Texels[4 * 4095], 1.0f, 1e-6f);
    EXPECT_NEAR(Texels[4 * 2047], 0.4998f, 1e-4f);
    // Built once: the mark is gone until the next change.
    EXPECT_FALSE(Mask.NeedsRecalc_SoftedgeMaskTexture());
}

TEST_F(MultiheadGpu, PerChannelModesFillTheirComponentsAndClampAtOne) {
    TQMX_SoftedgeMaskConfiguration Mask(Masks.get(), QStringLiteral("Channels"));
    Mask.SetSoftedgeMaskEditorMode(smemR);
    // Red rises to 1.0: clamped to 1 beyond where its curve crosses 0.5.
    Mask.EndPoint()->DestPosition.y = 1.0f;
    Mask.SetSoftedgeMaskEditorMode(smemB);
    // Blue stays flat at its start height (0).
    Mask.EndPoint()->DestPosition.y = -0.5f;
    Mask.ForceRecalcAll(true);
    const std::vector<float> Texels = MaskTexels(Mask);
    ASSERT_EQ(Texels.size(), size_t(4 * cSoftedgeMaskTextureWidth));
    const uint32_t Last = cSoftedgeMaskTextureWidth - 1;
    EXPECT_EQ(Texels[4 * Last + 2], 1.0f);           // red
    EXPECT_NEAR(Texels[4 * 3500 + 2], 1.0f, 1e-6f);  // clamped
    EXPECT_NEAR(Texels[4 * 1000 + 2], std::clamp(1.5f * Smoothstep(1000 / 4095.0f), 0.0f, 1.0f), 1e-4f);
    EXPECT_NEAR(Texels[4 * 3000 + 0], 0.0f, 1e-6f);                        // blue
    EXPECT_NEAR(Texels[4 * 3000 + 1], Smoothstep(3000 / 4095.0f), 1e-4f);  // green: default
    EXPECT_NEAR(Texels[4 * 3000 + 3], Smoothstep(3000 / 4095.0f), 1e-4f);  // alpha: default
    // The editor mode is the one set before the fill.
    EXPECT_EQ(Mask.SoftedgeMaskEditorMode(), smemB);
    // An additional point does not change the values.
    Mask.ResetDelete(nullptr, 0, false);
    TQMX_SoftedgeMaskBezierPoint* Extra = new TQMX_SoftedgeMaskBezierPoint{};
    Extra->PointType = mptAdditionalPoint;
    Extra->DestPosition = {0.3f, 0.4f, 0};
    Mask.SoftedgeMaskBezierScreen()->AdditionalPoints = Extra;
    Mask.ForceRecalcAll(true);
    EXPECT_EQ(MaskTexels(Mask), Texels);
}

TEST_F(MultiheadGpu, WarpMeshesHoldTheGridAndKeepTheirVertexBufferOnAMatrixOnlyChange) {
    const int32_t Alive = QMX_Renderer_D3D12_Resource_COUNTER.load();
    {
        TQMX_WarpConfiguration Warp(Warps.get(), QStringLiteral("Grid"), wtWarp);
        Warp.SetGridResolutionX(1);
        Warp.SetGridResolutionY(1);
        TQMX_MeshDataForCommandManager* Mesh = Warp.Prepare_Rendering(&Graphics, 0, false);
        ASSERT_NE(Mesh, nullptr);
        EXPECT_EQ(Mesh->MeshFromBezierScreenNumVertexes, 4u);
        EXPECT_EQ(Mesh->MeshFromBezierScreenVertexbufferSize, 240u);
        ASSERT_EQ(Mesh->MeshFromBezierScreenNumIndexex, 6u);
        EXPECT_EQ(
            std::vector<uint32_t>(Mesh->IndexBufferFromMeshList.begin(), Mesh->IndexBufferFromMeshList.begin() + 6),
            (std::vector<uint32_t>{2, 0, 1, 2, 1, 3}));
        const TQMX_D3D_Warp_Vertex& TopLeft = Mesh->VertexBufferFromMeshTriangleList_Warp[0];
        const TQMX_D3D_Warp_Vertex& BottomRight = Mesh->VertexBufferFromMeshTriangleList_Warp[3];
        EXPECT_NEAR(TopLeft.x, -0.5f, 1e-6f);
        EXPECT_NEAR(TopLeft.y, 0.5f, 1e-6f);
        EXPECT_NEAR(BottomRight.x, 0.5f, 1e-6f);
        EXPECT_NEAR(BottomRight.y, -0.5f, 1e-6f);
        ASSERT_TRUE(Mesh->VertexBufferFromMesh.IsNotNil());
        ASSERT_TRUE(Mesh->IndexBufferFromMesh.IsNotNil());
        ASSERT_TRUE(Mesh->DescriptorHeap_GPU_SRV);
        EXPECT_EQ(Mesh->DescriptorHeap_GPU_SRV_Index, 2);

        // A view change: new matrices, the same vertex buffer.
        const auto* Buffer = Mesh->VertexBufferFromMesh.VertexBuffer12.get();
        const TD3DXMATRIX OldProj = Mesh->matProj;
        Warp.SetWarpView_Zoom(2.0f);
        EXPECT_TRUE(Mesh->NeedsUpdateState);
        EXPECT_FALSE(Mesh->NeedsPrepare);
        ASSERT_EQ(Warp.Prepare_Rendering(&Graphics, 0, false), Mesh);
        EXPECT_EQ(Mesh->VertexBufferFromMesh.VertexBuffer12.get(), Buffer);
        EXPECT_NE(Mesh->matProj.m[0][0], OldProj.m[0][0]);

        // A second command manager drawing the same head has its own mesh;
        // releasing it leaves the first.
        TQMX_MeshDataForCommandManager* Other = Warp.Prepare_Rendering(&Copy, 0, false);
        ASSERT_NE(Other, nullptr);
        EXPECT_NE(Other, Mesh);
        EXPECT_EQ(Warp.RenderMeshCount(), 2);
        Warp.ResetDelete(&Copy, 0, false);
        EXPECT_EQ(Warp.RenderMeshCount(), 1);
        EXPECT_EQ(Warp.RenderMesh(MeshContextKey(&Graphics, 0, false)), Mesh);

        // Mask meshes take one vertex per texel of the mask textures.
        TQMX_SoftedgeMaskConfiguration Mask(Masks.get(), QStringLiteral("Curve"));
        MaskTexels(Mask);
        TQMX_MeshDataForCommandManager* MaskMesh = Mask.Prepare_Rendering(&Graphics, 0, true);
        ASSERT_NE(MaskMesh, nullptr);
        EXPECT_EQ(MaskMesh->MeshFromBezierScreenNumVertexes, cSoftedgeMaskTextureWidth);
        EXPECT_EQ(MaskMesh->VertexBufferFromMeshTriangleList_SoftedgeMask.size(),
                  size_t(cSoftedgeMaskTextureWidth + 1));
        EXPECT_NEAR(MaskMesh->VertexBufferFromMeshTriangleList_SoftedgeMask[2048].y, Smoothstep(0.5f) - 0.5f, 1e-5f);
        EXPECT_TRUE(MaskMesh->VertexBufferFromMesh.IsNotNil());

        // Releasing every mesh frees all they hold.
        Warp.ResetDelete(nullptr, 0, false);
        Mask.ResetDelete(nullptr, 0, false);
        EXPECT_EQ(Warp.RenderMeshCount(), 0);
        EXPECT_EQ(Mask.RenderMeshCount(), 0);
        EXPECT_TRUE(Mask.GetSoftedgeMaskTexture(nullptr)->IsNil());
        EXPECT_TRUE(PassFrames());
        EXPECT_EQ(QMX_Renderer_D3D12_Resource_COUNTER.load(), Alive);
    }
}

}  // namespace
