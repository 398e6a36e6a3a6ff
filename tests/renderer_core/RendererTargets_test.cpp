// Render-target binding and the block-wise region upload on the renderer's
// own device (validation layer on): a repeated binding records nothing, a
// forced one records again, a depth buffer that does not fit fails and
// leaves the list's bookkeeping as it was, so the same request fails again
// instead of being skipped as bound; the multi-target form's counts and
// mismatches; the planning of upload blocks and the pitches of
// block-compressed tiles; a region assembled from two tiles.

#include "RendererGpuFixture.h"

#include "renderer_core/QMX_D3D_Renderer_Targets.h"
#include "renderer_core/QMX_D3D_Renderer_Upload.h"
#include "services/RendererServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include "support/RendererTestPeer.h"

using namespace zelgpu;

namespace {

using rendertest::RendererGpuTest;

// The frame number the image records stamp, moved by the test.
class RendererTargetsTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        FSavedServices = RendererServices();
        TRendererServices services = FSavedServices;
        services.RendererState = [this] {
            TRendererLogState s;
            s.RenderFrameNr = FrameNr.load();
            return s;
        };
        SetRendererServices(services);
    }
    void TearDown() override {
        RendererGpuTest::TearDown();
        SetRendererServices(FSavedServices);
    }
    std::atomic<uint64_t> FrameNr{10};
    TRendererServices FSavedServices;
};

TEST_F(RendererTargetsTest, ARepeatedBindingIsSkippedAndAFailedOneIsNeverTakenAsBound) {
    zeltest::LogCapture log;
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_Renderer_Surface& target = SurfaceOf(MakeTexture("Target", 8, 8, {}, true));
    TQMX_Renderer_DepthStencilSurface& small = MakeDepth("SmallDepth", 4, 4);
    TQMX_Renderer_DepthStencilSurface& large = MakeDepth("LargeDepth", 16, 16);
    TQMX_D3D12_Renderer_CommandManager* m = R.D3D12_CommandManager_Graphics();
    const QString mismatch = QStringLiteral("SetRendertargetAndDepthStencilBuffer(") + target.DebugName +
                             QStringLiteral(") error: RT-DB SampleCount/Dimension/Size mismatch");
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        // A smaller depth buffer fails; nothing counts as bound.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &small, QString(), m), E_NOINTERFACE);
        EXPECT_EQ(L.RendertargetsBound, 0);
        EXPECT_EQ(L.ActiveRenderTargets[0], nullptr);
        EXPECT_EQ(L.ActiveDepthStencilSurface, nullptr);
        // The same request is tried again in full and fails again.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &small, QString(), m), E_NOINTERFACE);
        EXPECT_EQ(log.CountContaining(mismatch), 2);

        // A larger depth buffer binds; the same request again records nothing.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &large, QString(), m), S_OK);
        EXPECT_EQ(L.RendertargetsBound, 1);
        EXPECT_EQ(L.ActiveRenderTargets[0], &target);
        EXPECT_EQ(L.ActiveDepthStencilSurface, &large);
        EXPECT_EQ(target.Surface12->GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
        EXPECT_EQ(large.DepthSurface.Surface12->GPUResource_State, GPU_RESOURCE_STATE_DEPTH_WRITE);
        EXPECT_EQ(target.RenderFrameNr_SetAsRT(), 10u);
        FrameNr = 11;
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &large, QString(), m), S_OK);
        EXPECT_EQ(target.RenderFrameNr_SetAsRT(), 10u);
        // Forced: recorded again.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &large, QString(), m, true), S_OK);
        EXPECT_EQ(target.RenderFrameNr_SetAsRT(), 11u);

        // A failure after a binding leaves the binding the list has.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(&target, &small, QString(), m), E_NOINTERFACE);
        EXPECT_EQ(L.ActiveDepthStencilSurface, &large);
        // No target unbinds all.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(nullptr, nullptr, QString(), m), S_OK);
        EXPECT_EQ(L.RendertargetsBound, 1);
        EXPECT_EQ(L.ActiveRenderTargets[0], nullptr);
    });
    EXPECT_EQ(log.CountContaining(mismatch), 3);
}

TEST_F(RendererTargetsTest, MultipleTargetsBindByCountAndMustMatchTheFirst) {
    zeltest::LogCapture log;
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_Renderer_Surface& a = SurfaceOf(MakeTexture("A", 8, 8, {}, true));
    TQMX_Renderer_Surface& b = SurfaceOf(MakeTexture("B", 8, 8, {}, true));
    TQMX_Renderer_Surface& wide = SurfaceOf(MakeTexture("Wide", 16, 8, {}, true));
    TQMX_Renderer_DepthStencilSurface& depth = MakeDepth("Depth", 8, 8);
    TQMX_Renderer_DepthStencilSurface& small = MakeDepth("Small", 4, 8);
    TQMX_D3D12_Renderer_CommandManager* m = R.D3D12_CommandManager_Graphics();
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        TQMX_Renderer_Surface* nine[9] = {&a, &b};
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(9, nine, 9, nullptr, QString(), m), E_UNEXPECTED);

        // Three slots, the last empty: two targets are bound, cleared once.
        a.Surface12->ColorValue_ToClearWith = D3DCOLORVALUE{1, 0, 0, 1};
        TQMX_Renderer_Surface* three[3] = {&a, &b, nullptr};
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(3, three, 3, &depth, QString(), m), S_OK);
        EXPECT_EQ(L.RendertargetsBound, 3);
        EXPECT_EQ(L.ActiveRenderTargets[1], &b);
        EXPECT_EQ(L.ActiveDepthStencilSurface, &depth);
        EXPECT_EQ(a.RenderFrameNr_Cleared(), 10u);
        EXPECT_EQ(depth.DepthSurface.RenderFrameNr_Cleared(), 10u);
        EXPECT_EQ(b.Surface12->GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);

        // Mismatches fail with their message and leave the binding.
        TQMX_Renderer_Surface* mixed[2] = {&a, &wide};
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(2, mixed, 2, nullptr, QString(), m), E_INVALIDARG);
        EXPECT_EQ(log.CountContaining(QStringLiteral("SetRendertargetAndDepthStencilBuffer(RT[1]") +
                                      wide.Surface12->DebugName_GPU +
                                      QStringLiteral(") error: Multi-RT Size/Dimension/SampleCount mismatch")),
                  1);
        TQMX_Renderer_Surface* two[2] = {&a, &b};
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(2, two, 2, &small, QString(), m), E_INVALIDARG);
        EXPECT_EQ(log.CountContaining("SetRendertargetAndDepthStencilBuffer(Small) error: RT-DB "
                                      "Size/Dimension/SampleCount mismatch"),
                  1);
        EXPECT_EQ(L.RendertargetsBound, 3);
        EXPECT_EQ(L.ActiveDepthStencilSurface, &depth);
        // Tried again in full, not skipped.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(2, two, 2, &small, QString(), m), E_INVALIDARG);
        EXPECT_EQ(log.CountContaining("SetRendertargetAndDepthStencilBuffer(Small) error"), 2);

        // Zero targets unbind all.
        EXPECT_EQ(R.SetRendertargetAndDepthStencilBuffer(0, two, 0, nullptr, QString(), m), S_OK);
        EXPECT_EQ(L.RendertargetsBound, 0);
        EXPECT_EQ(L.ActiveRenderTargets[0], nullptr);
    });
}

TEST(RendererTargetRules, ADepthBufferFitsWhenAtLeastAsLargeWithTheSameSamples) {
    const TGpuResourceDesc target = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 64, 32);
    struct TCase {
        uint32_t Width, Height, Samples;
        bool Fits;
    };
    for (const TCase& c : {TCase{64, 32, 1, true}, TCase{128, 64, 1, true}, TCase{63, 32, 1, false},
                           TCase{64, 31, 1, false}, TCase{64, 32, 4, false}}) {
        TGpuResourceDesc depth = TGpuResourceDesc::Tex2D(GPU_FORMAT_D32_FLOAT, c.Width, c.Height);
        depth.SampleDesc.Count = c.Samples;
        EXPECT_EQ(QMX_DepthBufferFitsTarget(target, depth), c.Fits) << c.Width << "x" << c.Height << "/" << c.Samples;
    }
    TGpuResourceDesc other = target;
    EXPECT_TRUE(QMX_RenderTargetMatchesFirst(target, other));
    other.Format = GPU_FORMAT_R16G16B16A16_FLOAT;
    EXPECT_TRUE(QMX_RenderTargetMatchesFirst(target, other));  // formats may differ
    other.Width = 65;
    EXPECT_FALSE(QMX_RenderTargetMatchesFirst(target, other));
}

// ---------------------------------------------------------------------------
// Block-wise upload

TEST(RendererUploadRules, BlockCompressedTilesUseRowsOfFourByFourBlocks) {
    struct TCase {
        DXGI_FORMAT Format;
        uint32_t Width;
        uint32_t Pitch;
    };
    // BC1 (DXT1) 8 bytes a block, BC2 and BC3 (DXT2 to DXT5) 16; a row of
    // blocks is a quarter of the width in blocks, rounded up to 256 bytes.
    for (const TCase& c : {TCase{71, 1000, 2048}, TCase{71, 64, 256}, TCase{71, 4096, 8192}, TCase{74, 6, 256},
                           TCase{77, 1000, 4096}, TCase{77, 1024, 4096}, TCase{77, 2048, 8192}, TCase{28, 1000, 4096},
                           TCase{28, 64, 256}, TCase{10, 100, 1024}}) {
        EXPECT_EQ(QMX_TransferRowPitch(c.Format, c.Width), c.Pitch) << c.Format << " " << c.Width;
    }
    EXPECT_TRUE(QMX_IsBlockCompressedFormat(70));
    EXPECT_TRUE(QMX_IsBlockCompressedFormat(78));
    EXPECT_FALSE(QMX_IsBlockCompressedFormat(79));
    EXPECT_FALSE(QMX_IsBlockCompressedFormat(28));
    EXPECT_EQ(QMX_TransferBytes(71, 8, 8), 32u);
    EXPECT_EQ(QMX_TransferBytes(77, 8, 8), 64u);
    EXPECT_EQ(QMX_TransferBytes(28, 8, 8), 256u);
}

TEST(RendererUploadRules, ARegionIsCutIntoBlocksFromItsTile) {
    TQMX_TransferRegion r;
    r.DestWidth = r.DestHeight = 1024;
    r.LevelWidth = 1000;
    r.LevelHeight = 600;
    r.TileWidth = 1000;
    r.TileHeight = 600;
    r.BlockSize = 512;
    std::vector<TQMX_TransferBlock> blocks = QMX_TransferRegionBlocks(r);
    ASSERT_EQ(blocks.size(), 4u);
    const int sizes[4][2] = {{512, 512}, {488, 512}, {512, 88}, {488, 88}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(int(blocks[i].Source.right - blocks[i].Source.left), sizes[i][0]) << i;
        EXPECT_EQ(int(blocks[i].Source.bottom - blocks[i].Source.top), sizes[i][1]) << i;
    }
    EXPECT_EQ(blocks[3].DestX, 512);
    EXPECT_EQ(blocks[3].DestY, 512);

    // A block-compressed tile: a region starting at x 6 starts at x 4.
    TQMX_TransferRegion bc;
    bc.DestWidth = bc.DestHeight = 64;
    bc.LevelWidth = bc.LevelHeight = 64;
    bc.TileWidth = bc.TileHeight = 64;
    bc.SourceX = 6;
    bc.BlockCompressed = true;
    bc.BlockSize = 1024;
    blocks = QMX_TransferRegionBlocks(bc);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Source.left, 4u);
    EXPECT_EQ(blocks[0].Source.right % 4, 0u);

    // A tile that covers the destination's right half only: its part lands
    // at the destination position, cut at the destination's width.
    TQMX_TransferRegion half;
    half.DestWidth = half.DestHeight = 8;
    half.LevelWidth = half.LevelHeight = 8;
    half.DestX = 4;
    half.TileX = 4;
    half.TileWidth = 4;
    half.TileHeight = 8;
    half.BlockSize = 1024;
    blocks = QMX_TransferRegionBlocks(half);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Source.left, 0u);
    EXPECT_EQ(blocks[0].Source.right, 4u);
    EXPECT_EQ(blocks[0].DestX, 4);
}

// A bitmap of Width x Height pixels in tiles of TileWidth x TileHeight, each
// an upload buffer of its pixels (pixel value: x | y << 8 | 0xFF << 24).
class TestTransferBitmap : public TQMX_TransferBitmap {
public:
    TestTransferBitmap(zelgpu::TGpuDevice& Device, int32_t Width, int32_t Height, int32_t TileWidth, int32_t TileHeight)
        : FWidth(Width), FHeight(Height) {
        for (int32_t ty = 0; ty < Height; ty += TileHeight)
            for (int32_t tx = 0; tx < Width; tx += TileWidth) {
                const uint32_t w = uint32_t(std::min(TileWidth, Width - tx));
                const uint32_t h = uint32_t(std::min(TileHeight, Height - ty));
                const uint32_t pitch = QMX_TransferRowPitch(28, w);
                TGpuResourcePtr upload;
                TGpuHeapProperties heap;
                heap.Type = TGpuHeapType::Upload;
                EXPECT_EQ(Device.CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(uint64_t(pitch) * h),
                                                         GPU_RESOURCE_STATE_GENERIC_READ, nullptr, upload),
                          S_OK);
                void* data = nullptr;
                EXPECT_EQ(upload->Map(0, nullptr, &data), S_OK);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t v = (tx + x) | (ty + y) << 8 | 0xFFu << 24;
                        std::memcpy(static_cast<uint8_t*>(data) + size_t(y) * pitch + x * 4, &v, 4);
                    }
                upload->Unmap(0, nullptr);
                auto surface = std::make_unique<TQMX_Renderer_Surface>();
                CheckCreate_IQMX_Renderer_D3D12_Resource(surface->Surface12, QStringLiteral("Tile"));
                surface->Surface12->UploadHeap = upload;
                surface->Surface12->GPUResource_Desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, w, h);
                FTiles.push_back({std::move(surface), tx, ty});
            }
    }
    int32_t Width() override { return FWidth; }
    int32_t Height() override { return FHeight; }
    int32_t GetMipWidth(int32_t) override { return FWidth; }
    int32_t GetMipHeight(int32_t) override { return FHeight; }
    TQMX_TransferObject GetTransferObject(int32_t, int32_t X, int32_t Y) override {
        Requests.push_back({X, Y});
        for (TTile& t : FTiles) {
            const TGpuResourceDesc& d = t.Surface->Surface12->GPUResource_Desc;
            if (X >= t.X && Y >= t.Y && X < t.X + int32_t(d.Width) && Y < t.Y + int32_t(d.Height))
                return {t.Surface.get(), t.X, t.Y};
        }
        return {};
    }
    std::vector<std::pair<int32_t, int32_t>> Requests;

private:
    struct TTile {
        std::unique_ptr<TQMX_Renderer_Surface> Surface;
        int32_t X, Y;
    };
    int32_t FWidth, FHeight;
    std::vector<TTile> FTiles;
};

TEST_F(RendererTargetsTest, ARegionIsAssembledFromItsTileAndTheNeighbouringOnes) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_Renderer_Texture& dest = MakeTexture("Dest", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 0), false);
    TQMX_Renderer_Surface& surface = SurfaceOf(dest);
    TestTransferBitmap bitmap(*R.D3D12_Device(), 8, 8, 5, 6);
    RendererPeer::FTransferTexture_BlockSize(R) = 4;
    RendererPeer::LoadingObjects_NumTexturesUpdated(R) = 0;
    RendererPeer::LoadingObjects_BytesTransferred(R) = 0;
    TQMX_D3D12_Renderer_CommandManager* copy = R.D3D12_CommandManager_LoaderThread_Copy();
    ASSERT_EQ(R.D3D12_CommandManager_EnterBeginRecording(copy, false), S_OK);
    EXPECT_TRUE(R.TransferSurfaceRegion(&surface, &bitmap, 0, 0, -1, 0, 0, true));
    ASSERT_EQ(R.D3D12_CommandManager_EndExecuteAndLeave(copy, true), S_OK);
    // The first tile, then the ones below-right, right and below; no other.
    const std::vector<std::pair<int32_t, int32_t>> asked = {{0, 0}, {5, 6}, {5, 0}, {0, 6}};
    EXPECT_EQ(bitmap.Requests, asked);
    // Blocks of at most 4 x 4: 5 x 6 gives 4, 3 x 6 gives 2, 5 x 2 gives 2, 3 x 2 gives 1.
    EXPECT_EQ(RendererPeer::LoadingObjects_NumTexturesUpdated(R).load(), 9u);
    EXPECT_EQ(RendererPeer::LoadingObjects_BytesTransferred(R).load(), 8u * 8u * 4u);
    const std::vector<uint8_t> pixels = ReadBack(dest);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, 8, x, y), x | y << 8 | 0xFFu << 24) << x << "," << y;

    // No bitmap, or a destination wider than the largest texture: nothing.
    ASSERT_EQ(R.D3D12_CommandManager_EnterBeginRecording(copy, false), S_OK);
    EXPECT_FALSE(R.TransferSurfaceRegion(&surface, nullptr, 0, 0, -1, 0, 0, true));
    RendererPeer::FMaxTextureSize(R) = 4;
    EXPECT_FALSE(R.TransferSurfaceRegion(&surface, &bitmap, 0, 0, -1, 0, 0, true));
    RendererPeer::FMaxTextureSize(R) = 16384;
    ASSERT_EQ(R.D3D12_CommandManager_EndExecuteAndLeave(copy, true), S_OK);
    EXPECT_EQ(RendererPeer::LoadingObjects_NumTexturesUpdated(R).load(), 9u);
}

}  // namespace
