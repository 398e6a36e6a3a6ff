// A 3D-model object on the Vulkan device (validation layer on, any message
// fails): the untextured skinned strip is loaded by the object-loader
// thread, posed by the frame preparation at the renderer's live-clock time,
// deformed by the skinning pass recorded with the head's draw and drawn in
// its material's orange. At 0 s it lies in its bind pose; at 1 s Bone0 has
// lifted its left end by one unit and Bone1 has turned its right end up.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QImage>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

constexpr uint32_t W = 128, H = 96;

class SceneModelObjectGpuTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        rendertest::RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        FDrawer.reset();
        GlobalRenderer.store(nullptr);
        if (Renderer && Renderer->D3D12_Device()) Renderer->D3D12_Device()->WaitIdle();
        rendertest::RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    void MakeScene() {
        MakeGpuRenderer();
        GlobalRenderer.store(Renderer.get());
        RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, -2.0f};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        // Drawn in the picture's own colours.
        FObjectStatus.S.ObjectColor = {1, 1, 1, 1};
        FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 5, &FObjectStatus, &FSceneStatus);
        // The strip (x 0..2, y 0..1) at a tenth of its size, seen head-on.
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.1f, 0.1f, 0.1f);
    }
    // Poses the object at Seconds of the live clock as a frame's
    // preparation does, draws it into a cleared target and reads it back.
    QImage DrawAt(double Seconds, int& Drawn) {
        TQMX_D3D_Renderer& R = *Renderer;
        R.SetLiveClockPositionForCurrentFrame(int64_t(Seconds * 1e7));
        RendererPeer::FAspectRatio_Screen_Corrected(R) = float(W) / float(H);
        RendererPeer::FViewPortScalingFactor(R) = 1.0f;
        FDrawer->DrawObject.store(true);
        FDrawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
        FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
        FDrawer->ScreenImage()->PrepareFrameModifiersAndLights();
        TQMX_Renderer_Texture& target = MakeTexture("Head", W, H, {}, true);
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        TQMX_ImageObjectDrawKit kit;
        Drawn = 0;
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
            const float black[4] = {0, 0, 0, 1};
            L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, black, 0, nullptr);
            const TGpuViewport viewport{0, 0, float(W), float(H), 0, 1};
            const TGpuRect scissor{0, 0, int32_t(W), int32_t(H)};
            L.CommandList->RSSetViewports(1, &viewport);
            L.CommandList->RSSetScissorRects(1, &scissor);
            TQMX_Renderer_Surface* before = R.ActualBackbuffer();
            FoundationPeer::Actual_Backbuffer(R) = &surface;
            if (kit.BeginHead(R) && FDrawer->DrawInHead(kit, 0, 1.0f)) Drawn = kit.DrawCount;
            FoundationPeer::Actual_Backbuffer(R) = before;
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        kit.Release(&R);
        const std::vector<uint8_t> pixels = ReadBack(target);
        return QImage(pixels.data(), int(W), int(H), int(W) * 4, QImage::Format_RGBA8888).copy();
    }

    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
};

struct TLit {
    int Count = 0, Orange = 0, Left = 1 << 30, Right = -1, Top = 1 << 30, Bottom = -1;
};

TLit litOf(const QImage& P) {
    TLit l;
    for (int y = 0; y < P.height(); ++y)
        for (int x = 0; x < P.width(); ++x) {
            const QColor c = P.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() == 0) continue;
            ++l.Count;
            if (c.red() == 255 && std::abs(c.green() - 128) <= 1 && c.blue() == 0) ++l.Orange;
            l.Left = std::min(l.Left, x);
            l.Right = std::max(l.Right, x);
            l.Top = std::min(l.Top, y);
            l.Bottom = std::max(l.Bottom, y);
        }
    return l;
}

TEST_F(SceneModelObjectGpuTest, TheUntexturedStripIsPosedDeformedAndDrawnInItsMaterialColour) {
    zeltest::LogCapture log;
    MakeScene();
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.LayoutType = mrvlt3DModel;
    v.ThreeDeeModelFile = zeltest::testDataDir() + QStringLiteral("/3dmodels/orange_strip.gltf");
    image->SetNext_Values(v);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && !image->NeedsToLoadObject(); }, 60000))
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_FALSE(image->FModelTextured);
    ASSERT_EQ(image->FModelMaterialCount, 1u) << log.Texts().join(u'\n').toStdString();

    int drawn = 0;
    const QImage rest = DrawAt(0.0, drawn);
    rest.save(zeltest::screenshotPath(QStringLiteral("scene_model_strip_0s")));
    EXPECT_EQ(drawn, 1);
    const TLit a = litOf(rest);
    ASSERT_GT(a.Count, 100);
    // Every lit pixel is the material's orange (no texture, no lighting).
    EXPECT_EQ(a.Orange, a.Count);
    // The bind pose: the left end on the centre column, the lower edge on
    // the centre row, twice as wide as high.
    EXPECT_NEAR(a.Left, int(W) / 2, 1);
    EXPECT_NEAR(a.Bottom + 1, int(H) / 2, 1);
    const int unit = (a.Right - a.Left + 1) / 2;
    EXPECT_NEAR(a.Bottom - a.Top + 1, unit, 2);

    // 1 s: the left end one unit higher, the right end turned 45 degrees up.
    const QImage posed = DrawAt(1.0, drawn);
    posed.save(zeltest::screenshotPath(QStringLiteral("scene_model_strip_1s")));
    const TLit b = litOf(posed);
    ASSERT_GT(b.Count, 100);
    EXPECT_EQ(b.Orange, b.Count);
    EXPECT_NEAR(b.Left, a.Left, 1);
    int lowestLeft = -1;
    for (int y = H - 1; y >= 0 && lowestLeft < 0; --y)
        if (posed.pixelColor(b.Left + 1, y).red() > 0) lowestLeft = y;
    EXPECT_NEAR(a.Bottom - lowestLeft, unit, 2) << "lifted by Bone0";
    EXPECT_LT(b.Right, a.Right - unit / 4) << "the right end turned up";
    EXPECT_LT(b.Top, a.Top - unit) << "the right end reaches above the lifted left end";

    image->Assign_Nil();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !image->FObjectLoaded.load() && Renderer->Reference_Count() == 0; }));
}

}  // namespace
