// On the machine's Vulkan device (validation on, any message fails): the
// anti-aliasing modes the device offers, the frozen picture that stays while
// the scene changes and then fades to live on the test clock, the black
// screen and overlay outline in the picture, and a device loss set through
// the GPU layer's test hook, after which the renderer is rebuilt and the
// picture returns.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_D3D_Renderer_DLSS.h"
#include "renderer_core/QMX_D3D_Renderer_Freeze.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "services/InstanceLinkServices.h"
#include "services/RendererServices.h"

#include <QDir>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;

class RendererFreezeDeviceTest : public RendererTest {
protected:
    void MakeDeviceRenderer() { MakeDeviceRenderer(Environment(false)); }
    void MakeDeviceRenderer(const TQMX_RendererEnvironment& Env) {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        SetBackground(0.0f, 0.0f, 1.0f);
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, Env);
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(QSize(64, 48));
        Renderer->UseOwnDeviceBackend();
    }
    void SetUp() override {
        RendererTest::SetUp();
        FSavedModes = GlobalAntialiasingModes;
        GlobalAntialiasingModes.clear();
        AntialiasingModes_Init();
        FSavedServices = RendererServices();
    }
    void TearDown() override {
        // The renderer's threads read the services until it is gone.
        RendererTest::TearDown();
        SetRendererServices(FSavedServices);
        GlobalAntialiasingModes = FSavedModes;
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }
    // Under the rendering lock: the render thread reads the colour.
    void SetBackground(float R, float G, float B) {
        const TQMX_RenderingLock rendering(Renderer.get());
        FStatus.S.Background_Color = TD3DCOLORVALUE{R, G, B, 1.0f};
    }
    // Waits for two frames begun after now.
    bool NextFrames() {
        const uint64_t frame = Renderer->FrameNr();
        return zeltest::WaitUntil([&] { return Renderer->FrameNr() >= frame + 3; }, 20000);
    }
    QRgb Pixel(int X, int Y) { return Renderer->PresentedPicture().pixel(X, Y); }
    static bool Near(QRgb P, int R, int G, int B) {
        return std::abs(qRed(P) - R) <= 3 && std::abs(qGreen(P) - G) <= 3 && std::abs(qBlue(P) - B) <= 3;
    }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    TMirevo_CompleteGlobalDeviceStatus FStatus;
    std::vector<TQMX_Renderer_AntialiasingMode> FSavedModes;
    TRendererServices FSavedServices;
};

TEST_F(RendererFreezeDeviceTest, TheDevicesModesAreItsSampleCountsAndNoDLSS) {
    MakeDeviceRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    const auto& supported = RendererPeer::FDXGI_SampleDescS_MSAA_Supported(*Renderer);
    ASSERT_FALSE(supported.empty());
    ASSERT_EQ(Renderer->GetAntialiasingModes_Count(), int(GlobalAntialiasingModes.size()));
    bool fourSamples = false;
    for (const TQMX_Renderer_AntialiasingMode& m : Renderer->AntialiasingModes()) {
        bool listed = false;
        for (const zelgpu::TGpuSampleDesc& s : supported)
            listed = listed || (s.Count == m.MSAA_SampleDesc.Count && s.Quality == m.MSAA_SampleDesc.Quality);
        if (m._Type == ast_MSAA) {
            EXPECT_EQ(m.Available, listed) << m.Name.toStdString();
        }
        if (m._Type == ast_None) {
            EXPECT_TRUE(m.Available);
        }
        if (m.TypeIsDLSS()) {
            EXPECT_FALSE(m.Available || m.Visible) << m.Name.toStdString();
        }
        fourSamples = fourSamples || (m.Name == QStringLiteral("MSAA:4x") && m.Available);
    }
    // Every Vulkan device renders colour with four samples.
    EXPECT_TRUE(fourSamples);
    EXPECT_FALSE(Renderer->DLSS_Manager()->Nv_DLSS_Available());
}

TEST_F(RendererFreezeDeviceTest, AFrozenPictureStaysWhileTheSceneChangesThenFadesToLiveInTheFadeTime) {
    MakeDeviceRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->PresentedPicture().isNull(); }));
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 255));
    // No frame's memory is held for a freeze before the first capture.
    ASSERT_TRUE(Renderer->ComposeObjects());
    EXPECT_FALSE(Renderer->ComposeObjects()->FreezeTexture);

    Renderer->BeginFreezeScreen(0, 400, frmFreezeUntilManualOFF);
    ASSERT_TRUE(Renderer->FreezeScreenActuallyIsON());
    // The scene turns red; the output keeps the frozen blue.
    SetBackground(1.0f, 0.0f, 0.0f);
    FClock.AdvanceMS(5000);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Renderer->ComposeObjects() && Renderer->ComposeObjects()->FreezeTexture);
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 255)) << std::hex << Pixel(5, 5);
    EXPECT_TRUE(Near(Pixel(63, 47), 0, 0, 255)) << std::hex << Pixel(63, 47);

    // Ended: half the fade time gives half of each, the whole fade time
    // the live picture.
    ASSERT_TRUE(Renderer->EndFreezeScreen(400, rfmImmediate));
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 255)) << std::hex << Pixel(5, 5);
    FClock.AdvanceMS(200);
    ASSERT_TRUE(NextFrames());
    EXPECT_NEAR(Renderer->FreezeScreenFactor(), 0.5f, 0.01f);
    EXPECT_TRUE(Near(Pixel(5, 5), 128, 0, 128)) << std::hex << Pixel(5, 5);
    QDir().mkpath(QStringLiteral("screenshots"));
    Renderer->PresentedPicture().save(QStringLiteral("screenshots/renderer_freeze_fading.png"));
    FClock.AdvanceMS(200);
    ASSERT_TRUE(NextFrames());
    EXPECT_FALSE(Renderer->FreezeScreenInProgress());
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 0, 0)) << std::hex << Pixel(5, 5);
    // The freeze is over: its frame is let go, and the next freeze captures
    // into a texture of its own again.
    ASSERT_TRUE(NextFrames());
    EXPECT_FALSE(Renderer->ComposeObjects() && Renderer->ComposeObjects()->FreezeTexture);
    Renderer->BeginFreezeScreen(0, 0, frmFreezeUntilManualOFF);
    SetBackground(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 0, 0)) << std::hex << Pixel(5, 5);
    ASSERT_TRUE(Renderer->EndFreezeScreen(0, rfmImmediate));
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 255, 0)) << std::hex << Pixel(5, 5);
    SetBackground(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(NextFrames());

    // The black screen darkens the picture over its time.
    Renderer->SetBlendOutDurationDefault(1000);
    Renderer->SetBlendOutScreen(true);
    ASSERT_TRUE(NextFrames());
    FClock.AdvanceMS(750);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 64, 0, 0)) << std::hex << Pixel(5, 5);
    Renderer->SetBlendOutScreen(false);
    ASSERT_TRUE(NextFrames());
    FClock.AdvanceMS(5000);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 0, 0)) << std::hex << Pixel(5, 5);

    // Information mode draws the viewport's outline over the picture.
    Renderer->SetInfoMode(true);
    ASSERT_TRUE(NextFrames());
    for (const QPoint p : {QPoint(0, 10), QPoint(63, 10), QPoint(30, 0), QPoint(30, 47)})
        EXPECT_TRUE(Near(Pixel(p.x(), p.y()), 255, 255, 255)) << p.x() << ',' << p.y();
    EXPECT_TRUE(Near(Pixel(30, 20), 255, 0, 0));
    EXPECT_EQ(Renderer->OverlayOutline(), QRect(0, 0, 64, 48));
    EXPECT_NE(Renderer->OverlayTexts().join(u'\n').indexOf(QStringLiteral("Windowed: 64x48")), -1)
        << Renderer->OverlayTexts().join(u'\n').toStdString();
    Renderer->PresentedPicture().save(QStringLiteral("screenshots/renderer_overlay_outline.png"));
    Renderer->SetInfoMode(false);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(0, 10), 255, 0, 0));
}

TEST_F(RendererFreezeDeviceTest, AFreezeReleasesItsCallerOnceTheCaptureIsRecordedNotAtTheFramesEnd) {
    zeltest::LogCapture log;
    // The frame that captures is held at its end (after its GPU work and
    // read-back) until the test lets it go, or for longer than a caller
    // waits for its capture.
    std::atomic<bool> holdCapture{false}, release{false}, held{false};
    // The renderer itself, not the fixture's pointer to it: that is empty
    // while the renderer is being destroyed and its thread still runs.
    TQMX_D3D_Renderer* renderer = nullptr;
    // The render thread calls the hook below until the renderer is gone,
    // which must happen before these go.
    const auto stopRenderer = qScopeGuard([&] {
        release.store(true);
        Renderer.reset();
    });
    TQMX_RendererEnvironment env = Environment(false);
    env.Frame.FrameEnd = [&] {
        RendererPeer::DeviceFrameEnd(*renderer);
        if (!holdCapture.load() || !renderer->FreezeScreenInProgress() || !holdCapture.exchange(false)) return;
        held.store(true);
        for (int i = 0; i < 15000 && !release.load(); ++i) QThread::msleep(1);
    };
    MakeDeviceRenderer(env);
    renderer = Renderer.get();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->PresentedPicture().isNull(); }));
    ASSERT_TRUE(NextFrames());

    holdCapture.store(true);
    Renderer->BeginFreezeScreen(0, 0, frmFreezeUntilManualOFF);
    // The capture frame gets to its end only now, and waits there.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return held.load(); }));
    release.store(true);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("capture not confirmed")), 0);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Freeze screen ON")), 1);
    // What the capture recorded is the picture: it stays while the scene
    // changes.
    SetBackground(1.0f, 0.0f, 0.0f);
    FClock.AdvanceMS(1000);
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 255)) << std::hex << Pixel(5, 5);
    ASSERT_TRUE(Renderer->EndFreezeScreen(0, rfmImmediate));
    ASSERT_TRUE(NextFrames());
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 0, 0)) << std::hex << Pixel(5, 5);
}

TEST_F(RendererFreezeDeviceTest, ADeviceLossFromTheGpuLayerRebuildsTheRendererAndThePictureReturns) {
    zeltest::LogCapture log;
    MakeDeviceRenderer();
    // What the program fills in: the command paths report losses here.
    // The render thread calls these until the renderer is gone: they keep
    // the renderer they were made for.
    TRendererServices services = RendererServices();
    services.CheckForSetDeviceRemoved = [r = Renderer.get()](int32_t Result, const QString& Infos) {
        return r->CheckForSet_DXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(Result, Infos);
    };
    services.DeviceRemoved = [r = Renderer.get()] { return r->DeviceRemovedError(); };
    SetRendererServices(services);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->PresentedPicture().isNull(); }));
    const zelgpu::TGpuDevicePtr before = Renderer->D3D12_Device();
    const int32_t runs = Renderer->GlobalInitializationsCount();

    before->SimulateDeviceRemoved();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->NeedsToInitialize(); }, 20000))
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_TRUE(zeltest::LogCapture::CountContaining(QStringLiteral(": Error: Device removed)")) == 1)
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_TRUE(RendererPeer::FNeedsTo_ReleaseDevice(*Renderer).load());
    // A second report changes nothing.
    EXPECT_TRUE(
        Renderer->CheckForSet_DXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(DXGI_ERROR_DEVICE_HUNG, QStringLiteral("x")));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Error: Device hung")), 0);

    // The idle pass rebuilds the renderer on a new device.
    const bool rebuilt = zeltest::WaitUntil(
        [&] {
            FClock.AdvanceMS(3000);
            Renderer->IdleAction(cRendererIdleTime_Now);
            return Renderer->RendererInitialized() && Renderer->D3D12_Device() != before;
        },
        20000);
    ASSERT_TRUE(rebuilt) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_GT(Renderer->GlobalInitializationsCount(), runs);
    EXPECT_FALSE(Renderer->DeviceRemovedError());
    EXPECT_EQ(Renderer->D3D12_Device()->GetDeviceRemovedReason(), 0);
    // The picture returns and follows the scene.
    SetBackground(0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            const QImage picture = Renderer->PresentedPicture();
            return !picture.isNull() && Near(picture.pixel(5, 5), 0, 255, 0);
        },
        20000))
        << std::hex << Pixel(5, 5);
}

TEST_F(RendererFreezeDeviceTest, AHeldFreezeEndsOnlyWhenNoLinkClientIsStillLoading) {
    MakeDeviceRenderer();
    bool clientBusy = true;
    // Asked by the idle pass (main thread).
    TInstanceLinkServices link = InstanceLinkServices();
    link.AnyClientScreenBusy = [&clientBusy] { return clientBusy; };
    SetInstanceLinkServices(link);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->PresentedPicture().isNull(); }));
    ASSERT_TRUE(NextFrames());

    Renderer->BeginFreezeScreen(0, 0, rfmWaitUntilLoaded);
    ASSERT_TRUE(Renderer->FreezeScreenActuallyIsON());
    // Past its hold time the freeze waits for the end; the idle pass does
    // not end it while a client has not reported its screen ready.
    FClock.AdvanceMS(1000);
    ASSERT_TRUE(NextFrames());
    ASSERT_TRUE(Renderer->ReadyForEndFreezeScreenCommand());
    for (int i = 0; i < 3; ++i) {
        Renderer->IdleAction(cRendererIdleTime_Now);
        ASSERT_TRUE(NextFrames());
    }
    EXPECT_TRUE(Renderer->FreezeScreenInProgress());
    EXPECT_FALSE(RendererPeer::FEndedFreezeScreenByEndFreezeCommand(*Renderer).load());

    // The client is ready: the next idle pass ends the freeze.
    clientBusy = false;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Renderer->IdleAction(cRendererIdleTime_Now);
            return !Renderer->FreezeScreenInProgress();
        },
        20000));
    EXPECT_TRUE(RendererPeer::FEndedFreezeScreenByEndFreezeCommand(*Renderer).load());
}

}  // namespace
