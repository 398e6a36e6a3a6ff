// Swap chains on a window of a virtual X server: clear the back buffer,
// present, and read the window back from the server's frame buffer.

#include "GpuTestDevice.h"
#include "XcbTestWindow.h"
#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>

using namespace zelgpu;

namespace {

// Clears and presents frames on a small X window, then compares the screen image with the expected
// colour, because a present only counts once its pixels are visible. ClearAndPresent is the shared
// frame step: it takes the buffer the chain names as current, clears it, presents it and blocks on
// a fence, so frames never overlap. The tests own the queue, chain, descriptor heap and fence, and
// pass one rising fence value through successive frames. The last test covers creation calls that
// must be refused. Where the driver has no surfaces or no X server starts, the parts that need a
// window are skipped.
class GpuSwapChain : public zeltest::GpuTest {};

// Clears the current back buffer to Colour and presents it.
void ClearAndPresent(TGpuDevice& Device, TGpuCommandQueue& Queue, TGpuSwapChain& Chain, TGpuDescriptorHeap& Rtvs,
                     const float Colour[4], TGpuFence& Fence, uint64_t& FenceValue) {
    // The index is asked for again on each call, since a present moves the chain on to a buffer
    // that need not be the next in number.
    const uint32_t index = Chain.GetCurrentBackBufferIndex();
    TGpuResourcePtr buffer;
    ASSERT_EQ(Chain.GetBuffer(index, buffer), GPU_S_OK);
    TGpuCpuDescriptorHandle rtv = Rtvs.GetCPUDescriptorHandleForHeapStart();
    // Each back buffer has its own descriptor slot: index 2 lands two increments past the heap
    // start. The heap therefore needs at least as many slots as the chain has buffers.
    rtv.ptr += size_t(index) * Device.GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    Device.CreateRenderTargetView(buffer.get(), nullptr, rtv);

    TGpuCommandAllocatorPtr allocator;
    ASSERT_EQ(Device.CreateCommandAllocator(TGpuCommandListType::Direct, allocator), GPU_S_OK);
    TGpuGraphicsCommandListPtr list;
    ASSERT_EQ(Device.CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), GPU_S_OK);
    // The clear needs the render-target state, so the buffer leaves the present state here and
    // must be back in it before Present.
    TGpuResourceTransitionBarrier toTarget{buffer.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                           GPU_RESOURCE_STATE_PRESENT, GPU_RESOURCE_STATE_RENDER_TARGET};
    list->ResourceBarrier(1, &toTarget);
    list->ClearRenderTargetView(rtv, Colour, 0, nullptr);
    TGpuResourceTransitionBarrier toPresent{buffer.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                            GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_PRESENT};
    list->ResourceBarrier(1, &toPresent);
    ASSERT_EQ(list->Close(), GPU_S_OK);
    TGpuGraphicsCommandList* lists[] = {list.get()};
    ASSERT_EQ(Queue.ExecuteCommandLists(1, lists), GPU_S_OK);
    ASSERT_EQ(Chain.Present(1, 0), GPU_S_OK);
    // The signal is queued behind the clear, so reaching the value means the list has run. The
    // counter is the caller's and must keep rising; a repeated value would already be reached and
    // the wait would end at once.
    ASSERT_EQ(Queue.Signal(&Fence, ++FenceValue), GPU_S_OK);
    zelgpu::TGpuEvent done;
    ASSERT_EQ(Fence.SetEventOnCompletion(FenceValue, &done), GPU_S_OK);
    // The allocator, list and buffer reference are locals, so the GPU has to be finished with them
    // before this function returns.
    ASSERT_TRUE(done.Wait(10000));
}

TEST_F(GpuSwapChain, ClearedBackBuffersReachTheWindow) {
    if (!Device->SupportsPresentation()) GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    zeltest::XcbTestWindow window(64, 48);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";

    auto queue = Queue(TGpuCommandListType::Direct);
    TGpuSwapChainDesc desc;
    // Three is a request. Everything below is sized from the description the chain reports, which
    // may hold another count.
    desc.BufferCount = 3;
    TGpuSwapChainPtr chain;
    ASSERT_EQ(Device->CreateSwapChainForXcbWindow(queue.get(), {window.Connection(), window.Window()}, desc, chain),
              GPU_S_OK);
    const TGpuSwapChainDesc actual = chain->GetDesc();
    // The description passed in set no size, so 64 by 48 has to come from the window.
    EXPECT_EQ(actual.Width, 64u);
    EXPECT_EQ(actual.Height, 48u);
    // Two is also the least the end of the test can work with, as it fetches buffer 1.
    ASSERT_GE(actual.BufferCount, 2u);
    // The same resource each time, a render target of the window's size.
    TGpuResourcePtr first, again;
    ASSERT_EQ(chain->GetBuffer(0, first), GPU_S_OK);
    ASSERT_EQ(chain->GetBuffer(0, again), GPU_S_OK);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->GetDesc().Format, GPU_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(first->GetDesc().Width, 64u);
    EXPECT_TRUE(first->GetDesc().Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TGpuResourcePtr none;
    // Valid indices end at BufferCount - 1, so this is the first one out of range. The output
    // pointer must stay null.
    EXPECT_EQ(chain->GetBuffer(actual.BufferCount, none), GPU_E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    first.reset();
    again.reset();

    TGpuDescriptorHeapPtr rtvs;
    ASSERT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, actual.BufferCount, 0, 0}, rtvs), GPU_S_OK);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    uint64_t fenceValue = 0;

    // A few frames (the driver decides which buffer comes next), then the
    // colour the window must show.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float colour[4] = {1.0f, 0.4f, 0.0f, 1.0f};
    // One grey frame per buffer, then the coloured one: with three buffers the fence takes the
    // values 1 to 3 here and 4 for the last frame.
    for (uint32_t i = 0; i < actual.BufferCount; ++i) {
        ASSERT_LT(chain->GetCurrentBackBufferIndex(), actual.BufferCount);
        ClearAndPresent(*Device, *queue, *chain, *rtvs, grey, *fence, fenceValue);
        // A failed ASSERT inside the helper only leaves the helper, so the test has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
    ClearAndPresent(*Device, *queue, *chain, *rtvs, colour, *fence, fenceValue);
    if (HasFatalFailure()) return;

    // The server shows the frame a moment after the present.
    QImage screen;
    // The channels convert exactly: 1.0 gives 255, 0.4 * 255 gives 102 and 0.0 gives 0, so the
    // comparison needs no tolerance.
    const QRgb wanted = qRgb(255, 102, 0);
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    // A null image is tested before its pixel is read. When the deadline passes the loop simply
    // ends, and the checks below report what was or wasn't there.
    do {
        QThread::msleep(50);
        screen = window.Screen();
    } while ((screen.isNull() || screen.pixel(32, 24) != wanted) && !deadline.hasExpired());
    ASSERT_FALSE(screen.isNull()) << "the frame buffer file could not be read";
    // Saved before the pixel checks, so a failing run leaves a picture too. 80 by 60 takes in a
    // margin of 16 columns and 12 rows outside the window.
    screen.copy(0, 0, 80, 60).save(zeltest::screenshotPath(QStringLiteral("GpuSwapChain_Cleared")));
    // The four corners and the centre: 63 and 47 are the last column and row, so a frame that is
    // too small or shifted shows up.
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 0), QPoint(32, 24), QPoint(0, 47), QPoint(63, 47)})
        EXPECT_EQ(screen.pixel(p), wanted) << p.x() << "," << p.y();
    // Outside the window the screen stays black.
    EXPECT_EQ(screen.pixel(64, 24) & 0xFFFFFF, 0u);
    EXPECT_EQ(screen.pixel(32, 48) & 0xFFFFFF, 0u);

    // The buffers may outlive the swap chain object.
    TGpuResourcePtr kept;
    ASSERT_EQ(chain->GetBuffer(1, kept), GPU_S_OK);
    chain.reset();
    EXPECT_EQ(kept->GetDesc().Height, 48u);
    kept.reset();
}

TEST_F(GpuSwapChain, WithoutVerticalSyncItPresentsWithoutWaitingAndStillShowsTheFrame) {
    if (!Device->SupportsPresentation()) GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    zeltest::XcbTestWindow window(32, 32);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    auto queue = Queue(TGpuCommandListType::Direct);
    TGpuSwapChainPtr chain;
    TGpuSwapChainDesc desc;
    ASSERT_EQ(Device->CreateSwapChainForXcbWindow(queue.get(), {window.Connection(), window.Window()}, desc, chain),
              GPU_S_OK);
    EXPECT_TRUE(chain->WaitsForVerticalBlank());
    // FIFO is the one present mode every Vulkan surface must support, so the default can be
    // checked by name.
    EXPECT_STREQ(chain->PresentModeName(), "FIFO");
    // The first chain goes before the second is made, because a window can serve only one live
    // swap chain at a time.
    chain.reset();
    desc.VerticalSync = false;
    ASSERT_EQ(Device->CreateSwapChainForXcbWindow(queue.get(), {window.Connection(), window.Window()}, desc, chain),
              GPU_S_OK);
    // The software driver on the virtual server offers both.
    EXPECT_FALSE(chain->WaitsForVerticalBlank()) << chain->PresentModeName();
    const std::string mode = chain->PresentModeName();
    EXPECT_TRUE(mode == "MAILBOX" || mode == "IMMEDIATE") << mode;

    TGpuDescriptorHeapPtr rtvs;
    ASSERT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, chain->GetDesc().BufferCount, 0, 0}, rtvs),
              GPU_S_OK);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    uint64_t fenceValue = 0;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        ClearAndPresent(*Device, *queue, *chain, *rtvs, green, *fence, fenceValue);
        if (HasFatalFailure()) return;
    }
    QImage screen;
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    do {
        QThread::msleep(50);
        screen = window.Screen();
    } while ((screen.isNull() || screen.pixel(16, 16) != qRgb(0, 255, 0)) && !deadline.hasExpired());
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.pixel(16, 16), qRgb(0, 255, 0));
}

TEST_F(GpuSwapChain, RefusesWhatCannotPresent) {
    auto direct = Queue(TGpuCommandListType::Direct);
    auto copy = Queue(TGpuCommandListType::Copy);
    TGpuSwapChainPtr chain;
    // These three refusals come before the skips, so they are checked without a window as well: no
    // window, no queue, and a queue of the copy type.
    EXPECT_EQ(Device->CreateSwapChainForXcbWindow(direct.get(), {}, {}, chain), GPU_E_INVALIDARG);
    // The connection pointer is a dummy that must never be followed, so the queue has to be
    // rejected before the connection is used.
    EXPECT_EQ(Device->CreateSwapChainForXcbWindow(nullptr, {reinterpret_cast<void*>(1), 1}, {}, chain),
              GPU_E_INVALIDARG);
    EXPECT_EQ(Device->CreateSwapChainForXcbWindow(copy.get(), {reinterpret_cast<void*>(1), 1}, {}, chain),
              GPU_E_INVALIDARG);
    EXPECT_EQ(chain, nullptr);

    if (!Device->SupportsPresentation()) GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    zeltest::XcbTestWindow window(32, 32);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    TGpuSwapChainDesc video;
    // The window and queue are valid here, so only the format is left to refuse, and it has a
    // result code of its own.
    video.Format = GPU_FORMAT_NV12;
    EXPECT_EQ(Device->CreateSwapChainForXcbWindow(direct.get(), {window.Connection(), window.Window()}, video, chain),
              GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(chain, nullptr);
}

}  // namespace
