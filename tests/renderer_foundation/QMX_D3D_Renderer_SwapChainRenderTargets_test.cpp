// Render-target records of the swap chain's back buffers: made on a window of
// a virtual X server, cleared through the renderer's command manager,
// presented and read back from the server's frame buffer.

#include "platform_gpu/XcbTestWindow.h"
#include "renderer_foundation/RendererPassesFixture.h"
#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>

using namespace zelgpu;

namespace {

// Adds a heap of eight render-target views and a range over all of it to the base fixture, and
// hands that range to the renderer. The swap chain is not made here: one test builds its own on a
// window, the other runs without any.
class SwapChainRenderTargets : public zeltest::RendererPassesTest {
protected:
    void SetUp() override {
        RendererPassesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the heap would be initialised although the device may not exist.
        if (HasFatalFailure()) return;
        ASSERT_EQ(BackbufferHeap.Init(Device.get(), TGpuDescriptorHeapType::Rtv, 8, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0),
                  S_OK);
        BackbufferRange = std::make_unique<Slave>(QStringLiteral("Backbuffers"), &BackbufferHeap);
        ASSERT_EQ(BackbufferRange->Init(8, 0), S_OK);
        // The renderer gets the bare pointer while the fixture keeps ownership; the range is a
        // member, so it lives until after TearDown.
        FoundationPeer::FD3D12_DescriptorHeap_CPU_RTV_Backbuffers(R) = BackbufferRange.get();
    }
    void TearDown() override {
        // Teardown goes from user to used: the records drop their buffers, then the swap chain
        // goes, then the range, its heap and last the base fixture. It also runs after a failed
        // SetUp, hence the null check on the range.
        R.D3D12_SwapChainRenderTargets_Release();
        FoundationPeer::FDXGI_SwapChain(R).reset();
        if (BackbufferRange) BackbufferRange->SetToNil();
        BackbufferHeap.Reset();
        RendererPassesTest::TearDown();
    }

    // Declared before the range that points to it, so it is destroyed after the range.
    TQMX_Renderer_D3D12_DescriptorHeapMaster BackbufferHeap{QStringLiteral("BackbufferHeap")};
    std::unique_ptr<Slave> BackbufferRange;
};

TEST_F(SwapChainRenderTargets, BackBuffersAreNamedViewedClearedAndReleased) {
    if (!Device->SupportsPresentation()) GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    zeltest::XcbTestWindow window(40, 30);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    TGpuSwapChainDesc desc;
    desc.BufferCount = 3;
    ASSERT_EQ(Device->CreateSwapChainForXcbWindow(Graphics.CommandQueue(), {window.Connection(), window.Window()}, desc,
                                                  FoundationPeer::FDXGI_SwapChain(R)),
              S_OK);
    FoundationPeer::FDXGI_SwapChainDESC1_Actual(R) = FoundationPeer::FDXGI_SwapChain(R)->GetDesc();
    // Wiped so that the later check for B8G8R8A8_UNORM can only pass if
    // D3D12_SwapChainRenderTargets_Create fills the format in again.
    FoundationPeer::FDXGI_SwapChainDESC1_Actual(R).Format = GPU_FORMAT_UNKNOWN;
    FoundationPeer::FDXGI_BackbufferCount(R) = FoundationPeer::FDXGI_SwapChain(R)->GetDesc().BufferCount;
    ASSERT_EQ(R.DXGI_BackbufferCount(), 3u);

    EXPECT_EQ(R.D3D12_SwapChainRenderTargets_Create(), S_OK);
    ASSERT_EQ(R.D3D12_SwapChainRenderTargets().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const TQMX_Renderer_Surface& s = R.D3D12_SwapChainRenderTargets()[i];
        const QString name = QStringLiteral("SwapChainSurface[%1]").arg(i);
        EXPECT_EQ(s.DebugName, name);
        ASSERT_TRUE(s.Surface12 && s.Surface12->GPUResource);
        EXPECT_EQ(s.Surface12->DebugName_GPU, name);
        EXPECT_EQ(s.Surface12->GPUResource->GetName(), name.toStdString());
        // Record, buffer and descriptor share one index: record 2 is named SwapChainSurface[2] and
        // its view sits in slot 2 of the range.
        EXPECT_EQ(s.RTVDescriptorHandle12.ptr, BackbufferRange->DescriptorHandle(int32_t(i)).ptr);
        EXPECT_EQ(s.RTViewDesc12.ViewDimension, TGpuViewDimension::Texture2D);
        EXPECT_EQ(s.RTViewDesc12.Format, GPU_FORMAT_B8G8R8A8_UNORM);
    }
    EXPECT_EQ(R.DXGI_SwapChainDESC1_Actual().Format, GPU_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(R.DXGI_BackbufferIndex(), R.DXGI_SwapChain()->GetCurrentBackBufferIndex());

    // Clear the current back buffer through its record and show it.
    TQMX_Renderer_Surface& current =
        FoundationPeer::FD3D12_SwapChainRenderTargets(R)[FoundationPeer::FDXGI_BackbufferIndex(R)];
    FoundationPeer::Actual_Backbuffer(R) = &current;
    const float colour[4] = {0.0f, 0.2f, 1.0f, 1.0f};
    Record([&](TQMX_D3D12_Renderer_CommandList& L) {
        // The clear needs the buffer in the render-target state and Present needs it back in the
        // present state, so the two barriers enclose the clear.
        R.D3D12_ResourceBarrier(&L, current.Surface12.get(), GPU_RESOURCE_STATE_PRESENT,
                                GPU_RESOURCE_STATE_RENDER_TARGET);
        L.CommandList->ClearRenderTargetView(current.RTVDescriptorHandle12, colour, 0, nullptr);
        R.D3D12_ResourceBarrier(&L, current.Surface12.get(), GPU_RESOURCE_STATE_RENDER_TARGET,
                                GPU_RESOURCE_STATE_PRESENT);
    });
    ASSERT_EQ(R.DXGI_SwapChain()->Present(1, 0), S_OK);
    // The clear colour as bytes: 0.2 * 255 = 51 and 1.0 * 255 = 255.
    const QRgb wanted = qRgb(0, 51, 255);
    QImage screen;
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    // A presented picture reaches the server some time after Present returns, so the screen is
    // polled every 50 ms until a pixel inside the window has the colour or the deadline passes.
    do {
        QThread::msleep(50);
        screen = window.Screen();
    } while ((screen.isNull() || screen.pixel(20, 15) != wanted) && !deadline.hasExpired());
    ASSERT_FALSE(screen.isNull());
    screen.copy(0, 0, 60, 45).save(zeltest::screenshotPath(QStringLiteral("SwapChainRenderTargets_Cleared")));
    // The 40 x 30 window covers columns 0 to 39 and rows 0 to 29, so both corners are blue and
    // column 40 is the first one outside. The mask drops the alpha byte there.
    EXPECT_EQ(screen.pixel(0, 0), wanted);
    EXPECT_EQ(screen.pixel(39, 29), wanted);
    EXPECT_EQ(screen.pixel(40, 29) & 0xFFFFFF, 0u);

    // Release drops the records' references at once: the swap chain holds
    // the only ones left.
    EXPECT_EQ(R.D3D12_SwapChainRenderTargets_Release(), S_OK);
    EXPECT_TRUE(R.D3D12_SwapChainRenderTargets().empty());
    EXPECT_EQ(R.ActualBackbuffer(), nullptr);
    TGpuResourcePtr buffer;
    ASSERT_EQ(R.DXGI_SwapChain()->GetBuffer(0, buffer), S_OK);
    // One reference is the swap chain's and one is the local variable's; a record still holding
    // the buffer would make it 3.
    EXPECT_EQ(buffer.use_count(), 2);
    // The swap chain goes before its window and the window's X connection.
    buffer.reset();
    // The window is a local that dies at the end of this body, before TearDown runs, so leaving
    // the reset to TearDown would be too late.
    FoundationPeer::FDXGI_SwapChain(R).reset();
}

TEST_F(SwapChainRenderTargets, MissingBuffersAreLoggedAndLeftWithoutResource) {
    // No swap chain: every GetBuffer fails; the records exist, hold nothing,
    // and the call still succeeds. A second call with fewer buffers resizes.
    FoundationPeer::FDXGI_BackbufferCount(R) = 2;
    EXPECT_EQ(R.D3D12_SwapChainRenderTargets_Create(), S_OK);
    ASSERT_EQ(R.D3D12_SwapChainRenderTargets().size(), 2u);
    for (const TQMX_Renderer_Surface& s : R.D3D12_SwapChainRenderTargets()) {
        ASSERT_TRUE(s.Surface12);
        EXPECT_FALSE(s.Surface12->GPUResource);
        // Without a buffer no view is made, and the handle stays zero.
        EXPECT_EQ(s.RTVDescriptorHandle12.ptr, 0u);
    }
    FoundationPeer::FDXGI_BackbufferCount(R) = 1;
    // Points at the second record, which the shrink to one record removes. Create has to clear the
    // pointer, or ActualBackbuffer would return a dangling address.
    FoundationPeer::Actual_Backbuffer(R) = &FoundationPeer::FD3D12_SwapChainRenderTargets(R)[1];
    EXPECT_EQ(R.D3D12_SwapChainRenderTargets_Create(), S_OK);
    EXPECT_EQ(R.D3D12_SwapChainRenderTargets().size(), 1u);
    EXPECT_EQ(R.ActualBackbuffer(), nullptr);
}

}  // namespace
