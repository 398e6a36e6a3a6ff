// The upload blocks of a prepared bitmap on the Vulkan device: an odd-sized
// image under a small side limit is covered by its blocks pixel by pixel,
// and the renderer's block-wise upload assembles the texture from them.
#include "renderer_core/RendererGpuFixture.h"

#include "foundation/Global_DataFolders.h"
#include "renderer_core/QMX_D3D_Renderer_Upload.h"
#include "scene/QMX_Bitmap_Class.h"

#include <QTemporaryDir>

#include <cstring>
#include "support/RendererTestPeer.h"

namespace {

class QMX_BitmapUploadTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
    }
    void TearDown() override {
        GlobalRenderer.store(nullptr);
        FreeGlobalTextureCache();
        RendererGpuTest::TearDown();
    }
};

TEST_F(QMX_BitmapUploadTest, BlocksOfAnOddSizedImageCoverEachPixelOnce) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    GlobalRenderer.store(&R);

    QTemporaryDir dir;
    QImage source(21, 17, QImage::Format_ARGB32);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 21; ++x) source.setPixel(x, y, qRgba(x * 6, y * 11, 77, 255));
    const QString path = dir.filePath(QStringLiteral("Odd.png"));
    ASSERT_TRUE(source.save(path, "PNG"));
    TQMX_BitmapProperties p;
    p.RGBFileName = path;
    p.Format = 87;
    TQMX_Bitmap bitmap;
    bitmap.AssignImage(p);
    ASSERT_TRUE(bitmap.Ready());
    const int32_t W = bitmap.TotalWidth(), H = bitmap.TotalHeight();  // 23 x 19

    // The memory form as the reference.
    ASSERT_TRUE(bitmap.EnterImageAccessArea(false));
    std::vector<uint32_t> expected(size_t(W * H));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) expected[size_t(y * W + x)] = bitmap.ImagePixelColorAt(x, y);
    bitmap.LeaveImageAccessArea();

    // Blocks of at most 16: 2 x 2 blocks, the last ones only partly used (a
    // destination is never wider than the limit, so its region spans at most
    // 2 x 2 blocks).
    RendererPeer::FMaxTextureSize(R) = 16;
    ASSERT_TRUE(bitmap.EnterImageAccessArea(true));
    RendererPeer::FMaxTextureSize(R) = 16384;
    std::vector<int> covered(size_t(W * H), 0);
    int wrong = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            TQMX_BitmapTransferObject* b = bitmap.GetImageTransferObject(x, y);
            ASSERT_NE(b, nullptr) << x << "," << y;
            EXPECT_EQ(b->SurfaceWidth & (b->SurfaceWidth - 1), 0);
            if (bitmap.ImagePixelColorAt(x, y) != expected[size_t(y * W + x)]) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Each pixel lies in exactly one block.
    int blocks = 0;
    for (int32_t by = 0; by < H; by += 16)
        for (int32_t bx = 0; bx < W; bx += 16) {
            TQMX_BitmapTransferObject* b = bitmap.GetImageTransferObject(bx, by);
            ASSERT_NE(b, nullptr);
            ++blocks;
            for (int32_t y = b->YPos; y < std::min(H, b->YPos + b->SurfaceHeight); ++y)
                for (int32_t x = b->XPos; x < std::min(W, b->XPos + b->SurfaceWidth); ++x) ++covered[size_t(y * W + x)];
        }
    EXPECT_EQ(blocks, 4);  // 16 + 8 wide, 16 + 4 high
    EXPECT_EQ(bitmap.GetImageTransferObject(22, 18)->SurfaceWidth, 8);
    EXPECT_EQ(bitmap.GetImageTransferObject(22, 18)->SurfaceHeight, 8);
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), W * H);

    // The renderer's upload assembles a W x H texture from the blocks.
    TQMX_Renderer_Texture& dest = MakeTexture("Dest", uint32_t(W), uint32_t(H), {}, false);
    TQMX_Renderer_Surface& surface = SurfaceOf(dest);
    TQMX_D3D12_Renderer_CommandManager* copy = R.D3D12_CommandManager_LoaderThread_Copy();
    ASSERT_EQ(R.D3D12_CommandManager_EnterBeginRecording(copy, false), S_OK);
    EXPECT_TRUE(R.TransferSurfaceRegion(&surface, bitmap.TransferSource(), 0, 0, -1, 0, 0, true));
    ASSERT_EQ(R.D3D12_CommandManager_EndExecuteAndLeave(copy, true), S_OK);
    const std::vector<uint8_t> pixels = ReadBack(dest);
    wrong = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // The copy moves the bytes as they are.
            if (PixelAt(pixels, uint32_t(W), uint32_t(x), uint32_t(y)) != expected[size_t(y * W + x)]) {
                if (wrong++ == 0)
                    ADD_FAILURE() << x << "," << y << " " << std::hex
                                  << PixelAt(pixels, uint32_t(W), uint32_t(x), uint32_t(y)) << " "
                                  << expected[size_t(y * W + x)];
            }
        }
    EXPECT_EQ(wrong, 0);
    // Level 0 (11 x 9) is tiled on its first lookup: one 16 x 16 block.
    EXPECT_EQ(bitmap.GetMipWidth(0), 11);
    EXPECT_NE(bitmap.GetMipmapTransferObject(0, 10, 8), nullptr);
    EXPECT_EQ(bitmap.GetMipmapTransferObject(0, 16, 16), nullptr);
    bitmap.LeaveImageAccessArea();
    EXPECT_EQ(bitmap.GetImageTransferObject(0, 0), nullptr);
}

}  // namespace

// Whether the picture is opaque is read from either form of the data (the
// memory image, or the upload blocks it spans), its transparent border left
// out; one translucent pixel in the last block's corner makes it translucent.
TEST_F(QMX_BitmapUploadTest, APictureIsOpaqueWhenEveryPixelInsideItsBorderIs) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    GlobalRenderer.store(&R);
    QTemporaryDir dir;
    for (const bool translucentCorner : {false, true}) {
        SCOPED_TRACE(translucentCorner ? "translucent corner" : "opaque");
        QImage source(21, 17, QImage::Format_ARGB32);
        source.fill(qRgba(40, 90, 160, 255));
        if (translucentCorner) source.setPixel(20, 16, qRgba(40, 90, 160, 254));
        const QString path = dir.filePath(translucentCorner ? QStringLiteral("T.png") : QStringLiteral("O.png"));
        ASSERT_TRUE(source.save(path, "PNG"));
        TQMX_BitmapProperties p;
        p.RGBFileName = path;
        p.Format = 87;
        TQMX_Bitmap bitmap;
        bitmap.AssignImage(p);
        ASSERT_TRUE(bitmap.Ready());
        EXPECT_FALSE(bitmap.ImagePixelsOpaque());  // outside an access area
        ASSERT_TRUE(bitmap.EnterImageAccessArea(false));
        EXPECT_EQ(bitmap.ImagePixelColorAt(0, 0) >> 24, 0u);  // the border
        EXPECT_EQ(bitmap.ImagePixelsOpaque(), !translucentCorner);
        bitmap.LeaveImageAccessArea();
        RendererPeer::FMaxTextureSize(R) = 16;
        ASSERT_TRUE(bitmap.EnterImageAccessArea(true));
        RendererPeer::FMaxTextureSize(R) = 16384;
        EXPECT_EQ(bitmap.ImagePixelsOpaque(), !translucentCorner);
        bitmap.LeaveImageAccessArea();
    }
}
