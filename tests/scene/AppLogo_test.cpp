// The program's logo in the renderer: the bitmap made from the program's
// resources is uploaded into the "Logo" texture by the device
// initialisation, pixel for pixel; a logo that cannot be had is logged and
// the renderer runs on without it.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestLog.h"

#include "app/App_Logo.h"
#include "foundation/Global_DataFolders.h"
#include "scene/QMX_Bitmap_Class.h"

namespace {

class AppLogoTest : public rendertest::RendererGpuTest {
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
    // The device initialised again with the logo bitmap handed in (as the
    // program hands it in before the first initialisation).
    void InitialiseWithLogo(std::unique_ptr<TQMX_Renderer_LogoBitmap> Logo) {
        MakeGpuRenderer();
        GlobalRenderer.store(Renderer.get());
        Renderer->SetLogoBitmap(std::move(Logo));
        ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        ASSERT_TRUE(Renderer->RendererInitialized());
    }
    zeltest::LogCapture FLog;
};

TEST_F(AppLogoTest, TheLogoTextureHoldsThePreparedLogo) {
    InitialiseWithLogo(MakeLogoBitmap());
    TQMX_D3D_Renderer& R = *Renderer;
    ASSERT_TRUE(RendererPeer::Logo_Texture(R).IsNotNil()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_EQ(RendererPeer::Logo_Texture(R).Texture12->DebugName_GPU, QStringLiteral("Tex[GPU][Logo]"));
    const zelgpu::TGpuResourceDesc desc = RendererPeer::Logo_Texture(R).Texture12->GPUResource->GetDesc();
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, zelgpu::TGpuFormat(87));
    EXPECT_EQ(RendererPeer::Logo_SourceRect(R), QRect(0, 0, 254, 254));

    // The reference: the same preparation read in memory.
    TQMX_Bitmap reference;
    reference.AssignImage(LogoBitmapProperties());
    ASSERT_TRUE(reference.Ready());
    ASSERT_EQ(reference.TotalWidth(), 256);
    ASSERT_TRUE(reference.EnterImageAccessArea(false));
    const std::vector<uint8_t> pixels = ReadBack(RendererPeer::Logo_Texture(R));
    int mismatches = 0, white = 0, field = 0, clear = 0;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t got = PixelAt(pixels, 256, x, y);
            if (got != reference.ImagePixelColorAt(int32_t(x), int32_t(y))) ++mismatches;
            if (got == 0xFFFFFFFFu) ++white;
            if (got >> 24 == 0xFF && (got & 0xFF) > 0x80 && ((got >> 16) & 0xFF) < 0x40) ++field;
            if (got >> 24 == 0) ++clear;
        }
    reference.LeaveImageAccessArea();
    EXPECT_EQ(mismatches, 0);
    // White letters on an opaque blue field whose rounded corners are clear.
    EXPECT_GT(white, 1000);
    EXPECT_GT(field, 30000);
    EXPECT_GT(clear, 1000);
    EXPECT_EQ(PixelAt(pixels, 256, 2, 2) >> 24, 0u);
    EXPECT_EQ(PixelAt(pixels, 256, 128, 20), 0xFF1848A0u);

    // A re-initialisation keeps the texture's pixels (the bitmap stays prepared).
    ASSERT_TRUE(R.Renderer_Initialize());
    ASSERT_TRUE(RendererPeer::Logo_Texture(R).IsNotNil());
    EXPECT_EQ(PixelAt(ReadBack(RendererPeer::Logo_Texture(R)), 256, 128, 20), 0xFF1848A0u);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("BuildLogo() Exception")), 0);
}

TEST_F(AppLogoTest, AMissingLogoResourceIsLoggedAndTheRendererRuns) {
    InitialiseWithLogo(MakeLogoBitmap(QStringLiteral("BM_NO_SUCH_LOGO")));
    TQMX_D3D_Renderer& R = *Renderer;
    EXPECT_TRUE(RendererPeer::Logo_Texture(R).IsNil());
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("BuildLogo() Exception: ")), 1)
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_TRUE(R.RendererInitialized());
    EXPECT_FALSE(R.NeedsToInitialize());
    // Nor does the renderer need a logo at all.
    R.SetLogoBitmap(nullptr);
    ASSERT_TRUE(R.Renderer_Initialize());
    EXPECT_TRUE(R.RendererInitialized());
    EXPECT_TRUE(RendererPeer::Logo_Texture(R).IsNil());
}

}  // namespace
