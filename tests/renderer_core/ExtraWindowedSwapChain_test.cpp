// The extra windowed swap chain on a window of a virtual X server, with the
// renderer's device and the validation layer on (any message fails): a new
// swap chain clears the window even unasked, drawing between Prepare and
// Present shows in the window, a resized window gets buffers of its size,
// and the rendering lock is held exactly while a frame is open.

#include "RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "platform_gpu/XcbTestWindow.h"
#include "renderer_core/QMX_ExtraWindowedSwapChain.h"

#include <future>

namespace {

using rendertest::RendererGpuTest;

class ExtraWindowedSwapChainTest : public RendererGpuTest {
protected:
    // Whether another thread could take the rendering lock now.
    bool LockFreeForOthers() {
        return std::async(std::launch::async,
                          [this] {
                              if (!Renderer->EnterCriticalSection_Rendering(0)) return false;
                              Renderer->LeaveCriticalSection_Rendering();
                              return true;
                          })
            .get();
    }
    static void SetBackground(zeltest::XcbTestWindow& Window, uint32_t Pixel) {
        xcb_change_window_attributes(Window.Connection(), Window.Window(), XCB_CW_BACK_PIXEL, &Pixel);
        xcb_clear_area(Window.Connection(), 0, Window.Window(), 0, 0, 0, 0);
        free(xcb_get_input_focus_reply(Window.Connection(), xcb_get_input_focus(Window.Connection()), nullptr));
    }
    static void Resize(zeltest::XcbTestWindow& Window, uint32_t Width, uint32_t Height) {
        const uint32_t size[] = {Width, Height};
        xcb_configure_window(Window.Connection(), Window.Window(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        free(xcb_get_input_focus_reply(Window.Connection(), xcb_get_input_focus(Window.Connection()), nullptr));
    }
    // Waits until the window's pixel at X, Y shows Wanted.
    static bool Shows(zeltest::XcbTestWindow& Window, int X, int Y, QRgb Wanted, QImage* Screen = nullptr) {
        QImage screen;
        const bool shown = zeltest::WaitUntil([&] {
            screen = Window.Screen();
            return !screen.isNull() && screen.pixel(X, Y) == Wanted;
        });
        if (Screen) *Screen = screen;
        return shown;
    }
    static void Fill(TQMX_ExtraWindowedSwapChain& Chain, float R, float G, float B) {
        const float colour[4] = {R, G, B, 1.0f};
        Chain.CommandManager()->CommandList()->ClearRenderTargetView(Chain.CurrentBackbuffer()->RTVDescriptorHandle12,
                                                                     colour, 0, nullptr);
    }
};

TEST_F(ExtraWindowedSwapChainTest, ThePreviewIsClearedDrawnAndFollowsTheWindowSize) {
    zeltest::XcbTestWindow window(64, 48);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    SetBackground(window, 0xFF0000);
    ASSERT_TRUE(Shows(window, 10, 10, qRgb(255, 0, 0)));
    QSize client(64, 48);
    TQMX_ExtraWindowedSwapChain chain(Renderer.get(),
                                      {[&window] {
                                           return zelgpu::TGpuXcbWindow{window.Connection(), window.Window()};
                                       },
                                       [&client] { return client; }});

    // The first frame clears the new buffers although Clear is not asked.
    ASSERT_EQ(chain.Prepare(false), S_OK);
    EXPECT_TRUE(chain.Prepared());
    EXPECT_FALSE(LockFreeForOthers()) << "the open frame holds the rendering lock";
    EXPECT_EQ(chain.SwapChainDesc().Width, 64u);
    EXPECT_EQ(chain.SwapChainDesc().Height, 48u);
    EXPECT_GE(chain.SwapChainDesc().BufferCount, 2u) << "two asked for, the driver's least granted";
    EXPECT_TRUE(chain.CurrentBackbuffer()->DebugName.startsWith(
        QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare.SwapChainSurface[")));
    EXPECT_EQ(chain.Prepare(false), E_FAIL) << "a second Prepare before Present";
    EXPECT_EQ(chain.Present(), S_OK);
    EXPECT_FALSE(chain.Prepared());
    EXPECT_EQ(chain.CurrentBackbuffer(), nullptr);
    EXPECT_TRUE(LockFreeForOthers());
    EXPECT_TRUE(Shows(window, 10, 10, qRgb(0, 0, 0)));
    EXPECT_TRUE(Shows(window, 63, 47, qRgb(0, 0, 0)));

    // What is drawn between Prepare and Present shows.
    ASSERT_EQ(chain.Prepare(true), S_OK);
    Fill(chain, 0.0f, 0.2f, 1.0f);
    EXPECT_EQ(chain.Present(), S_OK);
    QImage screen;
    EXPECT_TRUE(Shows(window, 32, 24, qRgb(0, 51, 255), &screen));
    if (!screen.isNull())
        screen.copy(0, 0, 64, 48).save(zeltest::screenshotPath(QStringLiteral("ExtraWindowedSwapChain_Drawn")));

    // A resized window gets buffers and a viewport of its new size.
    Resize(window, 40, 30);
    client = QSize(40, 30);
    ASSERT_EQ(chain.Prepare(false), S_OK);
    EXPECT_EQ(chain.SwapChainDesc().Width, 40u);
    EXPECT_EQ(chain.SwapChainDesc().Height, 30u);
    EXPECT_EQ(chain.ViewPort().Width, 40.0f);
    EXPECT_EQ(chain.ViewPort().Height, 30.0f);
    Fill(chain, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(chain.Present(), S_OK);
    EXPECT_TRUE(Shows(window, 39, 29, qRgb(0, 255, 0)));
    EXPECT_TRUE(Shows(window, 10, 10, qRgb(0, 255, 0)));
}

TEST_F(ExtraWindowedSwapChainTest, TheRenderingLockIsLeftOnEveryPath) {
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    zeltest::LogCapture log;
    // Present without an open frame gives nothing back it does not hold.
    {
        TQMX_ExtraWindowedSwapChain chain(Renderer.get(), {});
        EXPECT_EQ(chain.Present(), E_FAIL);
        EXPECT_TRUE(LockFreeForOthers());
        // No window: no swap chain, no frame, no lock.
        EXPECT_TRUE(Failed(chain.Prepare(true)));
        EXPECT_FALSE(chain.HasSwapChain());
        EXPECT_FALSE(chain.Prepared());
        EXPECT_TRUE(LockFreeForOthers());
        EXPECT_EQ(chain.Present(), E_FAIL);
    }
    // No renderer, or one that is not ready: "not ready", nothing locked.
    {
        TQMX_ExtraWindowedSwapChain none(nullptr, {});
        EXPECT_EQ(none.Prepare(true), cQMX_ExtraSwapChain_NotReady);
        TQMX_ExtraWindowedSwapChain chain(Renderer.get(), {});
        Renderer->SetNeedsToInitialize(true);
        EXPECT_EQ(chain.Prepare(true), cQMX_ExtraSwapChain_NotReady);
        Renderer->SetNeedsToInitialize(false);
        EXPECT_TRUE(LockFreeForOthers());
    }
    // A frame of the renderer that keeps the lock: Prepare gives up after
    // its time-out instead of hanging the window's thread.
    {
        TQMX_ExtraWindowedSwapChain chain(Renderer.get(), {});
        chain.RenderingLockTimeOutMS = 30;
        std::promise<void> taken, release;
        auto holder = std::async(std::launch::async, [&] {
            Renderer->EnterCriticalSection_Rendering(0xFFFFFFFFu);
            taken.set_value();
            release.get_future().wait();
            Renderer->LeaveCriticalSection_Rendering();
        });
        taken.get_future().wait();
        EXPECT_EQ(chain.Prepare(true), cQMX_ExtraSwapChain_NotReady);
        EXPECT_TRUE(
            zeltest::LogCapture::Texts().filter(QStringLiteral("rendering lock not free within 30 ms")).size() == 1);
        release.set_value();
        holder.get();
        EXPECT_TRUE(LockFreeForOthers());
    }
}

TEST_F(ExtraWindowedSwapChainTest, AnObjectFreedWithItsFrameOpenGivesTheLockBack) {
    zeltest::XcbTestWindow window(32, 32);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    MakeGpuRenderer();
    if (HasFatalFailure()) return;
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    {
        TQMX_ExtraWindowedSwapChain chain(Renderer.get(),
                                          {[&window] {
                                               return zelgpu::TGpuXcbWindow{window.Connection(), window.Window()};
                                           },
                                           [] { return QSize(32, 32); }});
        ASSERT_EQ(chain.Prepare(true), S_OK);
        EXPECT_FALSE(LockFreeForOthers());
    }
    EXPECT_TRUE(LockFreeForOthers());
}

}  // namespace
