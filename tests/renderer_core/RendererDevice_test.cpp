// The renderer's own device section on the machine's Vulkan device (the
// validation layer on, any message fails): the initialisation completes, the
// probes and the eight command managers exist, frames are cleared to the
// background colour and read back into the presented picture, a second run
// keeps the command managers, and the device-free rules (vendor by ID,
// sample-count choice, capability names) hold.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "platform_gpu/XcbTestWindow.h"
#include "renderer_core/QMX_D3D_Renderer_Device.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/WindowLayerServices.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;

class RendererDeviceTest : public RendererTest {
protected:
    void MakeDeviceRenderer() {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.5f, 1.0f, 1.0f};
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, Environment(false));
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(QSize(64, 48));
        Renderer->UseOwnDeviceBackend();
    }
    void TearDown() override {
        RendererTest::TearDown();
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }
    static bool IsClearColour(QRgb Pixel) {
        return qRed(Pixel) == 0 && std::abs(qGreen(Pixel) - 128) <= 1 && qBlue(Pixel) == 255;
    }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    TMirevo_CompleteGlobalDeviceStatus FStatus;
};

TEST_F(RendererDeviceTest, TheInitialisationMakesTheDeviceAndTheFramesShowTheClearColourOffscreen) {
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_TRUE(Renderer->RendererInitialized());
    EXPECT_TRUE(Renderer->D3D12_Device());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Initialize: Windowed... OK")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Initialize done: OK")));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Renderer_Initialize: D3D12-Device Max.UAVs:")), 1);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("D3D12-Device highest Feature Level: ")), 1);
    for (TQMX_D3D12_Renderer_CommandManager* m :
         {Renderer->D3D12_CommandManager_Graphics(), Renderer->D3D12_CommandManager_Copy(),
          Renderer->D3D12_CommandManager_Video(), Renderer->D3D12_CommandManager_LoaderThread_Copy(),
          Renderer->D3D12_CommandManager_VideoGraphicsDataEngine(),
          Renderer->D3D12_CommandManager_LoaderThread_Compute(), Renderer->D3D12_CommandManager_ShaderManager_Copy(),
          Renderer->D3D12_CommandManager_Readback()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->IsNotNil()) << m->DebugName().toStdString();
    }
    EXPECT_EQ(Renderer->D3D12_CommandManager_Graphics()->NumAllocators(), 2);
    EXPECT_EQ(Renderer->TextureFormat_ARGB_Compressed(), 77);
    EXPECT_EQ(RendererPeer::FD3D12_MSAA_SampleCount_Used(*Renderer), 1);
    // The device's sample counts of the swap chain's format, each logged.
    const std::vector<zelgpu::TGpuSampleDesc>& msaa = RendererPeer::FDXGI_SampleDescS_MSAA_Supported(*Renderer);
    ASSERT_GE(msaa.size(), 2u);
    EXPECT_EQ(msaa.front().Count, 1u);
    EXPECT_TRUE(std::any_of(msaa.begin(), msaa.end(), [](const auto& d) { return d.Count == 4 && d.Quality == 0; }));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("D3D12.Check.MSAA[")), int(msaa.size()));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("]: SampleCount 4 Quality level 1: OK")), 1);

    // The heaps, their ranges and the null views.
    for (auto* m :
         {Renderer->D3D12_DescriptorHeap_CPU_RTV_Master(), Renderer->D3D12_DescriptorHeap_CPU_DSV_Master(),
          Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master(), Renderer->D3D12_DescriptorHeap_CPU_SAMPLER_Master(),
          Renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master(),
          Renderer->D3D12_DescriptorHeap_GPU_SAMPLER_Master()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->IsNil()) << m->FDebugName.toStdString();
    }
    // Thirteen ranges of the renderer's own and the scene objects' shared
    // sampler ranges.
    EXPECT_EQ(Renderer->D3D12_DescriptorHeapRanges().size(), 15u);
    EXPECT_EQ(Renderer->D3D12_DescriptorHeap_GPU_SAMPLER_Objects()->NumDescriptors(), 16u);
    EXPECT_EQ(Renderer->D3D12_DescriptorHeap_CPU_SAMPLER_Objects()->NumDescriptors(), 16u);
    EXPECT_EQ(Renderer->D3D12_DescriptorHeap_CPU_RTV_Backbuffers()->NumDescriptors(), 2u);
    EXPECT_EQ(Renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV()->NumDescriptors(), 512u);
    EXPECT_NE(Renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV()->DescriptorHandleGPU(0).ptr, 0u);
    EXPECT_NE(Renderer->D3D12_NULL_SRVDescriptorHandle12_Tex2D().ptr, 0u);
    EXPECT_NE(Renderer->D3D12_NULL_UAVDescriptorHandle12_Tex2D().ptr, 0u);
    EXPECT_EQ(RendererPeer::FD3D12_NULL_SRVDescriptorHandle12_TLAS(*Renderer).ptr, 0u);
    const auto* nullSlot =
        reinterpret_cast<const zelgpu::TGpuDescriptorSlot*>(Renderer->D3D12_NULL_SRVDescriptorHandle12_Tex2D().ptr);
    EXPECT_EQ(nullSlot->Kind, zelgpu::TGpuDescriptorKind::Null);
    EXPECT_TRUE(Renderer->D3D12_VertexData_Quad().IsNotNil());
    EXPECT_TRUE(Renderer->D3D12_VertexData_Quad_Object().IsNotNil());
    const size_t rangeStart = Renderer->D3D12_DescriptorHeap_CPU_RTV_RTs()->DescriptorHandle(0).ptr;

    // The root signatures: all, the five of ray tracing where the device
    // has it; the objects' range offsets, the foundation's compute pointers.
    const bool raytracing = Renderer->D3D12_FeatureDataSet().Options5.RaytracingTier != 0;
    ASSERT_TRUE(Renderer->D3D12_Device());
    EXPECT_EQ(raytracing, Renderer->D3D12_Device()->SupportsRaytracing());
    const std::vector<TQMX_Renderer_D3D12_RootSignature*> roots = Renderer->D3D12_RootSignatureRecords();
    ASSERT_EQ(roots.size(), 16u);
    for (size_t i = 0; i < roots.size(); ++i)
        EXPECT_EQ(roots[i]->IsNotNil(), i < 11 || raytracing) << roots[i]->DebugName.toStdString() << " #" << i;
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Initialize: root signatures made: ") +
                                              QString::number(raytracing ? 16 : 11)));
    EXPECT_EQ(Renderer->D3D12_RootSignature_SoftedgeWarp().RootSignature->PushConstantBytes(), 0u)
        << "its 152 bytes of constants are a uniform buffer";
    EXPECT_EQ(Renderer->D3D12_RootSignature_Objects_Graphics().RootSignature->PushConstantBytes(), 88u);
    EXPECT_TRUE(Renderer->D3D12_RootSignature_Objects_Graphics().RootSignature->DeclaresBinding(
        1, zelgpu::GPU_BINDING_SHIFT_SRV + 1))
        << "t1 of space 1";
    const int32_t offsets[] = {Renderer->D3D12_RootSignature_Objects_Graphics_Offset_SRV_DXR_VertexIndexBuffers(),
                               Renderer->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Materials(),
                               Renderer->D3D12_RootSignature_Objects_Graphics_Offset_SRV_PerGeometryData(),
                               Renderer->D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets(),
                               Renderer->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures(),
                               Renderer->D3D12_RootSignature_Objects_Graphics_Offset_SAMPLERS()};
    const int32_t textures = 5 + int32_t(Renderer->D3D12_MaxUAVs());
    EXPECT_EQ(std::vector<int32_t>(std::begin(offsets), std::end(offsets)),
              (std::vector<int32_t>{0, 3, 4, 5, textures, 0}));
    EXPECT_EQ(Renderer->D3D12_RootSignature_Compute_MipmapGenerator(),
              &Renderer->D3D12_RootSignature_Compute_MipmapGenerator_Own());
    const auto objectsRoot = Renderer->D3D12_RootSignature_Objects_Graphics().RootSignature;

    // The render thread draws frames: the picture is the background colour.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->PresentedPicture().isNull(); }));
    const QImage picture = Renderer->PresentedPicture();
    EXPECT_EQ(picture.size(), QSize(64, 48));
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(31, 20)})
        EXPECT_TRUE(IsClearColour(picture.pixel(p))) << std::hex << picture.pixel(p);

    // A second run with nothing released keeps the device and its managers.
    const auto device = Renderer->D3D12_Device();
    auto* queue = Renderer->D3D12_CommandManager_Graphics()->CommandQueue();
    Renderer->ForceReInitialize(QStringLiteral("test"), false, false, false, 0);
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_EQ(Renderer->D3D12_Device(), device);
    EXPECT_EQ(Renderer->D3D12_CommandManager_Graphics()->CommandQueue(), queue);
    EXPECT_EQ(Renderer->D3D12_DescriptorHeap_CPU_RTV_RTs()->DescriptorHandle(0).ptr, rangeStart);
    EXPECT_EQ(Renderer->D3D12_RootSignature_Objects_Graphics().RootSignature, objectsRoot) << "kept";
    Renderer->PresentedPicture();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() >= 2; }));

    // A forced release makes a new device, and frames go on.
    Renderer->ForceReInitialize(QStringLiteral("test release"), true, true, false, 0);
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(Renderer->D3D12_Device());
    ASSERT_TRUE(Renderer->D3D12_RootSignature_Objects_Graphics().IsNotNil());
    EXPECT_NE(Renderer->D3D12_RootSignature_Objects_Graphics().RootSignature, objectsRoot) << "made anew";
    const uint64_t frame = Renderer->FrameNr();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 1; }));
    EXPECT_TRUE(IsClearColour(Renderer->PresentedPicture().pixel(5, 5)));
}

TEST_F(RendererDeviceTest, EscapeHeldDuringAFullscreenStartFallsBackToTheWindow) {
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    RendererPeer::FUseMultiheadMode(*Renderer).store(true);
    RendererPeer::FFullscreen(*Renderer) = true;
    bool escape = true;
    TWindowLayerServices windows = WindowLayerServices();
    windows.EscapeHeld = [&escape] { return escape; };
    SetWindowLayerServices(windows);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_FALSE(RendererPeer::FFullscreen(*Renderer));
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("Renderer_Initialize: ESC pressed -> Fallback from fullscreen to windowed mode...")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Initialize: Windowed... OK")));
    // Without the key the fullscreen multi-head start names itself.
    escape = false;
    RendererPeer::FFullscreen(*Renderer) = true;
    Renderer->ForceReInitialize(QStringLiteral("test fullscreen"), false, false, false, 0);
    Renderer->Renderer_Initialize();
    EXPECT_TRUE(RendererPeer::FFullscreen(*Renderer));
    EXPECT_GE(zeltest::LogCapture::CountContaining(QStringLiteral("Renderer_Initialize: Fullscreen-multihead... ")), 1);
    Renderer.reset();
}

TEST_F(RendererDeviceTest, ABackBufferOfItsOwnSizeGivesFramesOfThatSize) {
    // Larger than the 64 x 48 window: the frame target is made at that
    // size; smaller: only the viewports follow and the read-back takes the
    // target's top left part; switched off: the window's size again.
    MakeDeviceRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    const auto pictureOf = [&](QSize Size) {
        const uint64_t frame = Renderer->FrameNr();
        return zeltest::WaitUntil(
            [&] { return Renderer->FrameNr() > frame + 2 && Renderer->PresentedPicture().size() == Size; });
    };
    ASSERT_TRUE(pictureOf(QSize(64, 48)));
    Renderer->SetIndependantBackbufferWidth(100);
    Renderer->SetIndependantBackbufferHeight(60);
    Renderer->SetUseIndependantBackbufferSize(true);
    ASSERT_TRUE(Renderer->NeedsToInitialize());
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(pictureOf(QSize(100, 60))) << Renderer->PresentedPicture().width();
    EXPECT_TRUE(IsClearColour(Renderer->PresentedPicture().pixel(99, 59)));
    Renderer->SetIndependantBackbufferWidth(40);
    Renderer->SetIndependantBackbufferHeight(30);
    EXPECT_FALSE(Renderer->NeedsToInitialize()) << "smaller: the viewports only";
    EXPECT_TRUE(pictureOf(QSize(40, 30))) << Renderer->PresentedPicture().width();
    Renderer->SetUseIndependantBackbufferSize(false);
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_TRUE(pictureOf(QSize(64, 48))) << Renderer->PresentedPicture().width();
}

TEST_F(RendererDeviceTest, WithAnXWindowTheFramesArePresentedIntoItsSwapChain) {
    zeltest::XcbTestWindow window(64, 48);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    if (!Renderer->Renderer_Initialize() && !Renderer->D3D12_Device())
        FAIL() << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    // The window comes with the next initialisation.
    RenderWindow.SetXcb(window.Connection(), window.Window());
    Renderer->ForceReInitialize(QStringLiteral("test window"), false, false, false, 0);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(Renderer->PresentsIntoWindow());
    EXPECT_EQ(Renderer->DXGI_SwapChainDESC1_Actual().Width, 64u);
    EXPECT_EQ(Renderer->DXGI_SwapChainDESC1_Actual().Height, 48u);
    // The window's pixels on the server's frame buffer show the clear colour.
    QImage screen;
    const auto shown = [&] {
        screen = window.Screen();
        return !screen.isNull() && IsClearColour(screen.pixel(10, 10)) && IsClearColour(screen.pixel(63, 47));
    };
    EXPECT_TRUE(zeltest::WaitUntil(shown)) << std::hex << (screen.isNull() ? 0u : screen.pixel(10, 10));
    if (!screen.isNull()) {
        QDir().mkpath(QStringLiteral("screenshots"));
        screen.copy(0, 0, 64, 48).save(QStringLiteral("screenshots/renderer_swapchain_clear.png"));
    }
    // A resized window gets a swap chain of its new size with the next run.
    EXPECT_FALSE(Renderer->CheckRenderWindowSize());
    const uint32_t size[] = {40, 30};
    xcb_configure_window(window.Connection(), window.Window(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    free(xcb_get_input_focus_reply(window.Connection(), xcb_get_input_focus(window.Connection()), nullptr));
    RenderWindow.SetClientSize(QSize(40, 30));
    // A present of the render thread may have met the new size first; then
    // the initialisation is asked for already.
    EXPECT_TRUE(Renderer->CheckRenderWindowSize() || Renderer->NeedsToInitialize());
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_EQ(Renderer->DXGI_SwapChainDESC1_Actual().Width, 40u);
    EXPECT_EQ(Renderer->DXGI_SwapChainDESC1_Actual().Height, 30u);
    const uint64_t resizedFrame = Renderer->FrameNr();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > resizedFrame + 1; }));

    // Without the window the frames go offscreen again.
    RenderWindow.ClearXcb();
    Renderer->ForceReInitialize(QStringLiteral("test no window"), false, false, false, 0);
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_FALSE(Renderer->PresentsIntoWindow());
    const uint64_t frame = Renderer->FrameNr();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 1; }));
    Renderer.reset();
}

// Each swap-chain format of the renderer's list is the window's when the
// window offers it (else B8G8R8A8, said once in the log); the frames reach
// the window in the clear colour either way.
TEST_F(RendererDeviceTest, TheChosenSwapChainFormatIsTheWindowsWhenItOffersIt) {
    zeltest::XcbTestWindow window(64, 48);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    if (!Renderer->Renderer_Initialize() && !Renderer->D3D12_Device())
        FAIL() << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    RenderWindow.SetXcb(window.Connection(), window.Window());
    const TQMX_D3D_Renderer_Enumeration* e = Renderer->Enumeration();
    ASSERT_EQ(e->GetDXGI_SwapchainFormatCount(), 4);
    for (int index = 0; index < 4; ++index) {
        const DXGI_FORMAT chosen = e->GetDXGI_SwapchainFormatList(index);
        SCOPED_TRACE(chosen);
        Renderer->SetDXGI_SwapchainFormatUsed_Index(index);
        Renderer->ForceReInitialize(QStringLiteral("test format"), false, false, false, 0);
        ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        ASSERT_TRUE(Renderer->PresentsIntoWindow());
        const DXGI_FORMAT used = DXGI_FORMAT(Renderer->DXGI_SwapChainDESC1_Actual().Format);
        const QString refused =
            QStringLiteral("the render window offers no swap chain of ") + DXGI_FormatToString(chosen, true);
        if (used != chosen) {
            EXPECT_EQ(used, DXGI_FORMAT(87));
            EXPECT_EQ(zeltest::LogCapture::CountContaining(refused), 1);
        }
        QImage screen;
        EXPECT_TRUE(zeltest::WaitUntil([&] {
            screen = window.Screen();
            return !screen.isNull() && IsClearColour(screen.pixel(10, 10));
        })) << std::hex
            << (screen.isNull() ? 0u : screen.pixel(10, 10));
    }
    RenderWindow.ClearXcb();
    Renderer.reset();
}

// A window resized before the size check saw it: the present meets the
// out-of-date swap chain, which asks for a new one; that is no error of the
// caller's (no "invalid call" line) and no reason to hold the frames back.
TEST_F(RendererDeviceTest, APresentThatMeetsAResizedWindowAsksForANewSwapChainWithoutAnErrorOrAPause) {
    zeltest::XcbTestWindow window(64, 48);
    if (!window.Usable()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    if (!Renderer->Renderer_Initialize() && !Renderer->D3D12_Device())
        FAIL() << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    if (!Renderer->D3D12_Device()->SupportsPresentation())
        GTEST_SKIP() << "the Vulkan driver offers no window surfaces";
    RenderWindow.SetXcb(window.Connection(), window.Window());
    Renderer->ForceReInitialize(QStringLiteral("test window"), false, false, false, 0);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(Renderer->PresentsIntoWindow());
    const uint64_t first = Renderer->FrameNr();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > first + 1; }));
    // The window shrinks; the renderer's size check still reads the old size.
    // (The frames' own pacing sleeps go on meanwhile; only a pause of its own
    // counts.)
    FClock.LongestSleepMS.store(0);
    const uint32_t size[] = {40, 30};
    xcb_configure_window(window.Connection(), window.Window(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    free(xcb_get_input_focus_reply(window.Connection(), xcb_get_input_focus(window.Connection()), nullptr));
    const bool met = zeltest::WaitUntil([] {
        return zeltest::LogCapture::CountContaining(QStringLiteral("Internal_Present: swap chain out of date")) > 0;
    });
    if (!met) GTEST_SKIP() << "the Vulkan driver presents into a resized window without telling";
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("DXGI_ERROR_INVALID_CALL")), 0)
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Present(): FAILED")), 0);
    EXPECT_LT(FClock.LongestSleepMS.load(), 1000);
    RenderWindow.SetClientSize(QSize(40, 30));
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    EXPECT_EQ(Renderer->DXGI_SwapChainDESC1_Actual().Width, 40u);
    const uint64_t resized = Renderer->FrameNr();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > resized + 1; }));
    Renderer.reset();
}

// The formats chosen for the heads' textures and depth buffers are used
// where the device offers them (else its first, said in the log); the back
// buffer's white outline shows after the start until its 3 s are over.
TEST_F(RendererDeviceTest, TheChosenTargetFormatsAreUsedAndTheOutlineShowsForThreeSeconds) {
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    // Ten bits a channel: a format of the frame's channels in the other byte
    // order would take the frame's (SceneCompose_test).
    Renderer->SetD3D12_TextureFormat_BackbufferTexture(24);
    Renderer->SetD3D12_TextureFormat_DepthBuffer(45);
    RendererPeer::FDoDrawBackBufferRect_UntilTime(*Renderer).store(true);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    const std::vector<DXGI_FORMAT> depths = Renderer->D3D12_DXGI_Formats_Supported_DepthBuffers();
    ASSERT_FALSE(depths.empty());
    EXPECT_EQ(depths.front(), DXGI_FORMAT(40));
    const bool d24 = std::find(depths.begin(), depths.end(), DXGI_FORMAT(45)) != depths.end();
    EXPECT_EQ(RendererPeer::FD3D12_TextureFormat_DepthBuffer(*Renderer), DXGI_FORMAT(d24 ? 45 : 40));
    EXPECT_EQ(
        zeltest::LogCapture::CountContaining(QStringLiteral("DepthBuffer format ") + DXGI_FormatToString(45, true) +
                                             QStringLiteral(" not offered by the device")),
        d24 ? 0 : 1);
    EXPECT_EQ(Renderer->D3D12_TextureFormat_BackbufferTexture(), DXGI_FORMAT(24));
    const std::vector<DXGI_FORMAT> colours = Renderer->D3D12_DXGI_Formats_Supported_RenderTargets();
    EXPECT_EQ(colours.front(), DXGI_FORMAT(28));
    EXPECT_NE(std::find(colours.begin(), colours.end(), DXGI_FORMAT(87)), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), DXGI_FORMAT(24)), colours.end());

    const auto stopped = [&](const std::function<void()>& Look) {
        Renderer->SetRenderer_TimerEnabled(false);
        ASSERT_TRUE(Renderer->WaitForIdleEvent(2000, false));
        Look();
        Renderer->SetRenderer_TimerEnabled(true);
    };
    const auto isWhite = [](QRgb P) { return qRed(P) > 240 && qGreen(P) > 240 && qBlue(P) > 240; };
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > 2 && !Renderer->PresentedPicture().isNull(); }));
    stopped([&] {
        ASSERT_FALSE(Renderer->Backbuffer_RenderTargetData().empty());
        const TBackbuffer_RenderTargetData& head = *Renderer->Backbuffer_RenderTargetData()[0];
        EXPECT_EQ(head.RenderTargetTexture.Texture12->GPUResource->GetDesc().Format, zelgpu::TGpuFormat(24));
        EXPECT_EQ(head.RenderTargetDepthBuffer.DepthSurface.Surface12->GPUResource->GetDesc().Format,
                  zelgpu::TGpuFormat(d24 ? 45 : 40));
        const QImage picture = Renderer->PresentedPicture();
        picture.save(zeltest::screenshotPath(QStringLiteral("renderer_backbuffer_outline")));
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(31, 0), QPoint(0, 20)})
            EXPECT_TRUE(isWhite(picture.pixel(p))) << p.x() << "," << p.y() << " " << std::hex << picture.pixel(p);
        EXPECT_TRUE(IsClearColour(picture.pixel(31, 20))) << std::hex << picture.pixel(31, 20);
    });
    // Three seconds later the outline is gone.
    FClock.AdvanceMS(3100);
    const uint64_t frame = Renderer->FrameNr();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 2; }));
    stopped([&] {
        const QImage picture = Renderer->PresentedPicture();
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(31, 0)})
            EXPECT_TRUE(IsClearColour(picture.pixel(p)))
                << p.x() << "," << p.y() << " " << std::hex << picture.pixel(p);
    });
    Renderer.reset();
}

// A device list of two whose high-performance order is not the driver's:
// the machine's own device first (a software one), then a hardware one
// with more memory that the machine does not have. The list puts the
// missing one first; the chosen entry's own device is the one opened.
TEST_F(RendererDeviceTest, TheChosenListEntryOpensItsOwnDeviceNotTheDeviceAtItsPlace) {
    const std::vector<zelgpu::TGpuAdapterDesc> machine = zelgpu::GpuEnumerateAdapters();
    if (machine.size() != 1) GTEST_SKIP() << "the case needs a machine with exactly one Vulkan device";
    struct TCase {
        int Chosen;
        QString Line;
        bool NVidia;
    } cases[] = {
        // The machine's device is listed second: it is opened and found there.
        {1, QStringLiteral("Renderer_Initialize: opened adapter #1: "), false},
        // The missing hardware device: the layer opens the machine's, which
        // is entry 1, and the vendor follows the device really opened.
        {0, QStringLiteral("Renderer_Initialize: adapter #0 not usable, opened #1: "), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen);
        zeltest::LogCapture log;
        MakeDeviceRenderer();
        TQMX_DXGI_SystemView system;
        zelgpu::TGpuAdapterDesc own = machine.front();
        own.IsSoftware = true;
        own.DedicatedVideoMemory = 0;
        zelgpu::TGpuAdapterDesc missing;
        missing.Description = "Missing GPU";
        missing.VendorId = 0x10DE;
        missing.DedicatedVideoMemory = 1 << 30;
        system.Adapters = {own, missing};
        TQMX_D3D_Renderer_Enumeration* e = Renderer->Enumeration();
        ASSERT_NE(e, nullptr);
        e->DXGI_Enumerate(system);
        ASSERT_EQ(e->GetDXGI_AdapterCount(), 2);
        ASSERT_EQ(e->GetDXGI_AdapterInfos(0)->Description(), QStringLiteral("Missing GPU"));
        e->FDXGI_AdapterIndex_Device = c.Chosen;
        EXPECT_EQ(Renderer->D3D12_CreateDeviceAndProbe(), S_OK);
        ASSERT_TRUE(Renderer->D3D12_Device());
        EXPECT_EQ(Renderer->D3D12_Device()->GetAdapterIndex(), 0);
        EXPECT_EQ(zeltest::LogCapture::CountContaining(c.Line), 1) << log.Texts().join(u'\n').toStdString();
        EXPECT_EQ(Renderer->IsNVidia(), c.NVidia);
        Renderer.reset();
    }
}

// The end of the adapter and output lists is no failure: an enumeration of
// two adapters and two screens logs nothing as failed.
TEST_F(RendererDeviceTest, TheEndOfTheAdapterAndOutputListsIsNoFailure) {
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    TQMX_DXGI_SystemView system;
    system.Adapters.resize(2);
    system.Adapters[0].Description = "First";
    system.Adapters[1].Description = "Second";
    system.Monitors.resize(2);
    TQMX_D3D_Renderer_Enumeration* e = Renderer->Enumeration();
    ASSERT_NE(e, nullptr);
    e->DXGI_Enumerate(system);
    EXPECT_EQ(e->GetDXGI_AdapterCount(), 2);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("FAILED")), 0)
        << log.Texts().join(u'\n').toStdString();
}

TEST(RendererDeviceRules, TheVendorIsToldByItsIDNotByItsName) {
    struct TCase {
        uint32_t Id;
        bool Matrox, NVidia, ATI;
    } cases[] = {
        {0x10DE, false, true, false}, {0x1002, false, false, true},  {0x1022, false, false, true},
        {0x102B, true, false, false}, {0x8086, false, false, false}, {0x10005, false, false, false},
    };
    for (const TCase& c : cases) {
        const TQMX_AdapterVendorFlags f = QMX_AdapterVendorFlags(c.Id);
        EXPECT_EQ(f.IsMatrox, c.Matrox) << std::hex << c.Id;
        EXPECT_EQ(f.IsNVidia, c.NVidia) << std::hex << c.Id;
        EXPECT_EQ(f.IsATI, c.ATI) << std::hex << c.Id;
    }
}

TEST(RendererDeviceRules, TheSampleCountIsTheLargestSupportedNotAboveTheWantedOne) {
    const std::vector<zelgpu::TGpuSampleDesc> supported = {{1, 0}, {2, 0}, {4, 0}};
    struct TCase {
        int32_t Wanted, Used;
    } cases[] = {{8, 4}, {3, 2}, {4, 4}, {1, 1}, {0, 1}, {-2, 1}};
    for (const TCase& c : cases) {
        const TQMX_MSAASelection s = QMX_SelectMSAASampleDesc(c.Wanted, supported);
        EXPECT_EQ(s.Used, c.Used) << c.Wanted;
        EXPECT_EQ(int32_t(s.SampleDesc.Count), c.Used) << c.Wanted;
    }
    // Nothing supported at or below the wanted count: one sample.
    const TQMX_MSAASelection none = QMX_SelectMSAASampleDesc(2, {{4, 0}});
    EXPECT_EQ(none.Used, 1);
    EXPECT_EQ(none.Wanted, 1);
}

TEST(RendererDeviceRules, CapabilityNamesFollowTheLogsSpelling) {
    EXPECT_EQ(QMX_FeatureLevelName(0xb000), QStringLiteral("11_0"));
    EXPECT_EQ(QMX_FeatureLevelName(0x1000), QStringLiteral("1_0_CORE"));
    EXPECT_EQ(QMX_FeatureLevelName(0xc100), QStringLiteral("12_1"));
    EXPECT_TRUE(QMX_FeatureLevelName(0xd000).isEmpty());
    EXPECT_EQ(QMX_ShaderModelName(0x51), QStringLiteral("5_1"));
    EXPECT_EQ(QMX_ShaderModelName(0x66), QStringLiteral("6_6"));
    EXPECT_TRUE(QMX_ShaderModelName(0x67).isEmpty());
    EXPECT_EQ(QMX_RaytracingTierName(0), QStringLiteral("NOT_SUPPORTED"));
    EXPECT_EQ(QMX_RaytracingTierName(11), QStringLiteral("1_1"));
    EXPECT_TRUE(QMX_RaytracingTierName(5).isEmpty());
}

}  // namespace
