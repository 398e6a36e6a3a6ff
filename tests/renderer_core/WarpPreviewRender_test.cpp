// The warp editor's preview drawn by the renderer's soft-edge/warp techniques
// into the extra windowed swap chain on a window of a virtual X server (the
// validation layer on, any message fails): the source rectangle, the grid in
// the grid colour and empty cells read back from the window; without the
// renderer's passes connected Render answers E_FAIL and draws nothing.

#include "RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "multihead/QMX_WarpConfiguration.h"
#include "platform_gpu/XcbTestWindow.h"
#include "renderer_core/QMX_ExtraWindowedSwapChain.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/MultiheadServices.h"

#include <functional>

namespace {

using rendertest::RendererGpuTest;

// Fixture for the tests below. ConnectRenderer needs a finished Renderer, so each test calls
// MakeGpuRenderer first; it then fills Warps and Warp, which the test bodies and RenderFrames use
// without a null check.
class WarpPreviewRenderTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        QString text;
        // A fatal failure here makes googletest skip the test body, so no test runs without the
        // tools library.
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        // The order matters: Warp was built on the manager in Warps, and both were built on
        // Renderer, so they go before the base class tears the renderer down. The services are
        // emptied in between because their lambdas capture this fixture. The library loaded last
        // in SetUp is unloaded at the very end.
        Warp.reset();
        Warps.reset();
        SetMultiheadServices({});
        RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    // The services src/app fills, on the test's renderer.
    void ConnectRenderer(bool Passes) {
        TMultiheadServices S;
        S.RendererMeshObjects = [this](void* R, TMultiheadRendererObjects& Objects) {
            // Only this test's renderer is answered; for a foreign pointer Objects stays as the
            // caller passed it.
            if (R != Renderer.get()) return;
            Objects.Foundation = Renderer.get();
            Objects.CPU_CBV_SRV_UAV_Master = Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master();
            Objects.GPU_CBV_SRV_UAV_Master = Renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master();
            Objects.TextureViews = Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV();
            Objects.NullSRV_Tex2D = Renderer->D3D12_NULL_SRVDescriptorHandle12_Tex2D();
        };
        // With Passes false both pass functions stay empty in the service table, which is the
        // state the last test checks.
        if (Passes) {
            S.BeginSoftedgeWarpPass = [this](void* R, TQMX_D3D12_Renderer_CommandManager* M,
                                             const TQMX_SoftedgeWarpPass& Pass) {
                return R == Renderer.get() ? Renderer->SoftedgeWarpPass_Begin(M, Pass) : int(swpNotReady);
            };
            S.EndSoftedgeWarpPass = [this](void* R, const TQMX_SoftedgeWarpPass& Pass) {
                if (R == Renderer.get()) Renderer->SoftedgeWarpPass_End(Pass);
            };
        }
        // Installed before the manager and the warp are made, so the services are already in place
        // while these are constructed.
        SetMultiheadServices(S);
        // Meant for one call per test: a second one would replace the manager while the previous
        // Warp, built on it, still exists.
        Warps = std::make_unique<TQMX_WarpConfiguration_Manager>(Renderer.get());
        Warp = std::make_unique<TQMX_WarpConfiguration>(Warps.get(), QStringLiteral("Preview"), wtWarp);
    }
    // Frames until the techniques are ready; the last frame's answer.
    HRESULT RenderFrames(TQMX_ExtraWindowedSwapChain& Chain) {
        // S_FALSE stands for "not ready yet". If no frame ever gets further before the timeout, it
        // is also what the caller receives, so a comparison with E_FAIL fails instead of passing
        // by accident.
        HRESULT hr = S_FALSE;
        zeltest::WaitUntil(
            [&] {
                // A failed Prepare skips the frame and leaves hr alone; the wait simply tries
                // again.
                if (Failed(Chain.Prepare(true))) return false;
                // The editor's opaque background.
                const float background[4] = {0, 0, 0, 1};
                Chain.CommandManager()->CommandList()->ClearRenderTargetView(
                    Chain.CurrentBackbuffer()->RTVDescriptorHandle12, background, 0, nullptr);
                // The warp records into the same command manager as the clear above, so it must
                // come after the clear and before Present. The frame is presented even when the
                // answer is S_FALSE.
                hr = Warp->Render(Chain.CommandManager(), 0, true);
                Chain.Present();
                // Any other answer ends the loop, E_FAIL included, since that is what the tests
                // expect from a drawn preview.
                return hr != S_FALSE;
            },
            20000);
        return hr;
    }

    std::unique_ptr<TQMX_WarpConfiguration_Manager> Warps;
    // Declared after Warps, so even the implicit destruction removes the warp before its manager.
    std::unique_ptr<TQMX_WarpConfiguration> Warp;
};

TEST_F(WarpPreviewRenderTest, TheGridAndTheSourceRectangleAreDrawnIntoTheEditorsSwapChain) {
    // Declared before the chain, whose callback captures it by reference, so the window outlives
    // the chain.
    zeltest::XcbTestWindow window(128, 128);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    MakeGpuRenderer();
    // A fatal assertion inside MakeGpuRenderer only leaves that function, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    ConnectRenderer(true);
    // Four cells across 90 % of 128 pixels are 28.8 pixels each, which puts the lines near 6.4,
    // 35.2, 64, 92.8 and 121.6 in both directions.
    Warp->SetGridResolutionX(4);
    Warp->SetGridResolutionY(4);
    Warp->Editor_GridMaterial = {0.2f, 1, 0.2f, 1};
    TQMX_ExtraWindowedSwapChain chain(Renderer.get(),
                                      {[&window] {
                                           return zelgpu::TGpuXcbWindow{window.Connection(), window.Window()};
                                       },
                                       [] { return QSize(128, 128); }});
    // The passes ran: the source rectangle's buffer existed before the
    // second outline, whose answer is the call's.
    EXPECT_EQ(RenderFrames(chain), E_FAIL);
    QImage screen;
    // The grid colour's 0.2 becomes about 51 of 255, below the limit of 80, and its full green
    // lies above 200.
    const auto green = [](QRgb P) { return qGreen(P) > 200 && qRed(P) < 80 && qBlue(P) < 80; };
    // The unit square fills 90 % of the preview: its grid line a quarter in
    // lies near x = 128 * (0.05 + 0.9 / 4) = 35.
    const auto gridLineAt = [&](int Y) {
        for (int x = 32; x <= 38; ++x)
            if (green(screen.pixel(x, Y))) return true;
        return false;
    };
    // Polled because a presented frame may reach the window's screen later than Present returns.
    // Rows 20 and 108 lie in the first and last row of cells, so the line has to reach through the
    // grid's height.
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = window.Screen();
        return !screen.isNull() && gridLineAt(20) && gridLineAt(108);
    })) << "no vertical grid line near x = 35";
    ASSERT_FALSE(screen.isNull());
    screen.save(zeltest::screenshotPath(QStringLiteral("WarpPreviewRender_Grid")));
    // Inside a cell, away from its diagonal: nothing drawn.
    EXPECT_EQ(screen.pixel(12, 40), qRgb(0, 0, 0));
    // Outside the unit square: nothing drawn.
    EXPECT_EQ(screen.pixel(2, 64), qRgb(0, 0, 0));
    // The left border: the source rectangle's grey under the grid's green.
    bool border = false;
    // The border lies at 128 * 0.05 = 6.4. The grid colour alone has a red of about 51, so a red
    // above 90 shows that the grey contributes to the pixel.
    for (int x = 4; x <= 9; ++x) {
        const QRgb p = screen.pixel(x, 20);
        border = border || (qRed(p) > 90 && qGreen(p) > 200);
    }
    EXPECT_TRUE(border) << "no grey-and-green left border near x = 6";

    // The top-left corner's handle: tinted green under the pointer (the
    // handle bitmaps are the program's resources).
    const auto greenOverRed = [&](const QImage& Image) {
        // Grey, black and white pixels add nothing to the sum; only a surplus of green over red
        // counts.
        long sum = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) sum += qGreen(Image.pixel(x, y)) - qRed(Image.pixel(x, y));
        return sum;
    };
    // The corner already holds green lines, so the hover is measured against this value. The
    // margin of 2000 over 14 * 14 = 196 pixels is about 10 levels per pixel.
    const long plain = greenOverRed(screen);
    Warp->GetTopLine()->MouseOver[wptPosition] = true;
    EXPECT_EQ(RenderFrames(chain), E_FAIL);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = window.Screen();
        return !screen.isNull() && greenOverRed(screen) > plain + 2000;
    })) << "the hovered corner handle is not drawn green";
    screen.save(zeltest::screenshotPath(QStringLiteral("WarpPreviewRender_HoveredCorner")));
    Warp->GetTopLine()->MouseOver[wptPosition] = false;

    // Without a grid colour only the outlines and control vectors remain.
    Warp->Editor_GridMaterial = {0, 0, 0, 1};
    EXPECT_EQ(RenderFrames(chain), E_FAIL);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = window.Screen();
        return !screen.isNull() && !gridLineAt(20);
    })) << "the grid is still drawn";
}

TEST_F(WarpPreviewRenderTest, InnerPointAreasAndAMovedTextureCornerAreDrawn) {
    zeltest::XcbTestWindow window(128, 128);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    ConnectRenderer(true);
    // Black switches the grid off, so its green lines cannot cover the grey and orange ones looked
    // for here.
    Warp->Editor_GridMaterial = {0, 0, 0, 1};
    TQMX_ExtraWindowedSwapChain chain(Renderer.get(),
                                      {[&window] {
                                           return zelgpu::TGpuXcbWindow{window.Connection(), window.Window()};
                                       },
                                       [] { return QSize(128, 128); }});
    const auto count = [](const QImage& Image, const std::function<bool(QRgb)>& Test) {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) n += Test(Image.pixel(x, y));
        return n;
    };
    const auto orange = [](QRgb P) { return qRed(P) > 200 && qGreen(P) > 100 && qGreen(P) < 160 && qBlue(P) < 60; };
    // The selected inner point's area (factor 0.25 .. 0.75 around the
    // centre) in grey: its top edge runs at y = 128 * (0.5 - 0.9 / 4).
    const auto greyTopEdge = [](const QImage& Image) {
        // The edge is expected near y = 35.2. Column 48 lies between the area's sides at about
        // 35.2 and 92.8, so it crosses the top edge away from the corners.
        for (int y = 33; y <= 37; ++y) {
            const QRgb p = Image.pixel(48, y);
            if (qRed(p) > 100 && qRed(p) < 160 && qGreen(p) == qRed(p) && qBlue(p) == qRed(p)) return true;
        }
        return false;
    };
    QImage screen;
    EXPECT_EQ(RenderFrames(chain), E_FAIL);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !(screen = window.Screen()).isNull(); }));
    // The baseline: without a selected inner point neither shape may show, so finding both later
    // is due to the changes made below.
    EXPECT_FALSE(greyTopEdge(screen));
    EXPECT_EQ(count(screen, orange), 0) << "a texture rectangle while the texture corners hold their reset";

    Warp->SetSelected_WarpPoint(Warp->AddAdditionalPoint({0, 0, 0}));
    Warp->WarpBezierScreen()->TexTopLeft.DestPosition.x += 0.1f;
    // The corner was moved by writing its field directly, so the recalculation is requested
    // explicitly before the next frame.
    Warp->ForceRecalcAll(true);
    EXPECT_EQ(RenderFrames(chain), E_FAIL);
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = window.Screen();
        return !screen.isNull() && greyTopEdge(screen) && count(screen, orange) > 20;
    })) << "no grey area edge or no orange texture rectangle";
    screen.save(zeltest::screenshotPath(QStringLiteral("WarpPreviewRender_InnerPointAndTexture")));
}

TEST_F(WarpPreviewRenderTest, TheHeadsPictureIsDrawnThroughTheWarpAtTheContentBrightnessOnceAskedFor) {
    zeltest::XcbTestWindow window(128, 128);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    ConnectRenderer(true);
    // A red head picture (the renderer's head target in the program).
    std::vector<uint8_t> red(16 * 16 * 4);
    // The vector starts as zeros, so setting bytes 0 and 3 of each pixel gives opaque red with
    // green and blue at 0.
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    TQMX_Renderer_Texture& head = MakeTexture("HeadPicture", 16, 16, red, true);
    int asked = 0;
    // A copy of the services ConnectRenderer installed, extended by one function; starting from an
    // empty table would lose the passes.
    TMultiheadServices S = MultiheadServices();
    S.EditorHeadPicture = [&](void* R, int HeadID, TQMX_Renderer_Texture*& Picture, TQMX_Renderer_Texture*& Infos) {
        ++asked;
        Picture = R == Renderer.get() && HeadID == 0 ? &head : nullptr;
        Infos = nullptr;
        return Picture != nullptr;
    };
    SetMultiheadServices(S);
    Warp->Editor_GridMaterial = {0, 0, 0, 1};
    TQMX_ExtraWindowedSwapChain chain(Renderer.get(),
                                      {[&window] {
                                           return zelgpu::TGpuXcbWindow{window.Connection(), window.Window()};
                                       },
                                       [] { return QSize(128, 128); }});
    // Inside the unit square, away from lines and handles.
    const auto redAt = [&](QImage& Screen) {
        Screen = window.Screen();
        // The -1 for a missing image lies below every MinRed, so even the cases that expect 0
        // cannot pass without a real picture.
        return Screen.isNull() ? -1 : qRed(Screen.pixel(40, 80));
    };
    struct TCase {
        bool Asked;
        float Brightness;
        int MinRed, MaxRed;
    };
    QImage screen;
    // The order helps the check: brightness 0 follows 0.5, so a leftover frame with red near 127
    // (0.5 * 255) keeps the wait going until the black one arrives.
    for (const TCase& c :
         {TCase{false, 1, 0, 0}, TCase{true, 1, 250, 255}, TCase{true, 0.5f, 110, 145}, TCase{true, 0, 0, 0}}) {
        Warp->Editor_ContentUpdateRequested = c.Asked;
        Warp->Editor_ScreenMaterial = {c.Brightness, c.Brightness, c.Brightness, 1};
        EXPECT_EQ(RenderFrames(chain), E_FAIL);
        EXPECT_TRUE(zeltest::WaitUntil([&] {
            const int r = redAt(screen);
            return r >= c.MinRed && r <= c.MaxRed;
        })) << "asked "
            << c.Asked << ", brightness " << c.Brightness << ": red " << qRed(screen.pixel(40, 80));
        EXPECT_EQ(qGreen(screen.pixel(40, 80)), 0);
        if (c.Asked && c.Brightness == 1)
            screen.save(zeltest::screenshotPath(QStringLiteral("WarpPreviewRender_HeadPicture")));
    }
    // Only use of the service is checked, not a number, because the count of frames varies with
    // how long the techniques take.
    EXPECT_GT(asked, 0);
}

TEST_F(WarpPreviewRenderTest, WithoutTheRenderersPassesNothingIsDrawn) {
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    ConnectRenderer(false);
    // No window or size callback is needed, as this chain is neither prepared nor presented; the
    // test therefore runs without an X server.
    TQMX_ExtraWindowedSwapChain chain(Renderer.get(), {});
    // Refused both with no command manager and, below, with a real one, so the second answer comes
    // from the unconnected passes and not from the null argument.
    EXPECT_EQ(Warp->Render(nullptr, 0, true), E_FAIL);
    EXPECT_EQ(Warp->Render(chain.CommandManager(), 0, true), E_FAIL);
    EXPECT_EQ(Warp->RenderMeshCount(), 0) << "no mesh is made for a preview that cannot be drawn";
}

}  // namespace
