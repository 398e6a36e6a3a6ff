// The global device: the background colour and blur factor follow their
// commands, and the capture-input manager's current list is the one of the
// capture-input command in force, none before the first. A project's
// settings hand its view and video values to the renderer.
#include "visual/VisualTestSupport.h"

#include "control/QMX_CaptureInputCommands.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_CaptureCommands.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <atomic>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

using namespace visualtest;

class GlobalDeviceTest : public VisualManagerTest {
protected:
    TGlobalMediaEngineServices SavedEngines;
    TGlobalMediaManager* SavedMedia = nullptr;
    std::unique_ptr<TGlobalMediaManager> Media;
    TQMX_CaptureInputCommandsManager* Capture = nullptr;

    void SetUp() override {
        VisualManagerTest::SetUp();
        SavedEngines = GlobalMediaEngineServices();
        TGlobalMediaEngineServices engines = SavedEngines;
        engines.CaptureInputCommandsManager = []() -> std::unique_ptr<ICaptureInputCommandsManager> {
            return std::make_unique<TQMX_CaptureInputCommandsManager>();
        };
        SetGlobalMediaEngineServices(engines);
        SavedMedia = GlobalMediaManager;
        Media = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Media.get();
        Capture = dynamic_cast<TQMX_CaptureInputCommandsManager*>(Media->CaptureInputCommandsManager());
    }
    void TearDown() override {
        Manager.reset();
        // Capture-input commands give their lists back while the capture
        // manager exists.
        for (TCustomCommand* C : Commands.Chain())
            if (dynamic_cast<TMirevoGlobalSetCaptureCommandsCommand*>(C)) delete C;
        GlobalMediaManager = SavedMedia;
        Media.reset();
        SetGlobalMediaEngineServices(SavedEngines);
        VisualManagerTest::TearDown();
    }
    TMirevo_GlobalDevice& Global() { return *Manager->GetMirevo_GlobalDevice(0); }
    void Start() {
        Commands.ResolveLists();
        for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
        MakeManager(0);
        Manager->Finished_Initialization();
        Manager->SetEnabled(true);
        // The global track switches its device on.
        Global().SetEnabled(true);
    }
};

TEST_F(GlobalDeviceTest, TheCaptureListFollowsTheCommandInForceOrNone) {
    ASSERT_NE(Capture, nullptr);
    auto* first = MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 2 * Sec, 0);
    auto* second = MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 10 * Sec, 0);
    Add<TMirevoGlobalFadeBackgroundColorCommand>(0, 0, 0, {0.25f, 0.5f, 0.75f});
    Add<TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>(0, 0, 0, {0.4f});
    Start();
    Frame(1.0);
    // Before the first capture-input command no list is current.
    EXPECT_EQ(Capture->CurrentCommandList(), nullptr);
    EXPECT_FLOAT_EQ(Global().Status.S.Background_Color.g, 0.5f);
    EXPECT_FLOAT_EQ(Global().Status.S.DrawBackBufferTextureToBackBuffer_BlurFactor, 0.4f);
    Frame(5.0);
    EXPECT_EQ(Capture->CurrentCommandList(), first->CaptureInputCommandList());

    Frame(12.0);
    EXPECT_FLOAT_EQ(Global().Status.S.Background_Color.b, 0.75f);
    EXPECT_EQ(Capture->CurrentCommandList(), second->CaptureInputCommandList());
    // Back before the first command: no list is current any more.
    Frame(1.0);
    EXPECT_EQ(Capture->CurrentCommandList(), nullptr);
}

// A disabled global device shows the default background and blur factor and
// leaves the capture-input manager's current list as it was; switched on
// again it follows its commands.
TEST_F(GlobalDeviceTest, ADisabledDeviceShowsDefaultsAndKeepsTheCaptureList) {
    ASSERT_NE(Capture, nullptr);
    auto* first = MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 2 * Sec, 0);
    MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 10 * Sec, 0);
    Add<TMirevoGlobalFadeBackgroundColorCommand>(0, 0, 0, {0.25f, 0.5f, 0.75f});
    Add<TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>(0, 0, 0, {0.4f});
    Start();
    Frame(5.0);
    ASSERT_EQ(Capture->CurrentCommandList(), first->CaptureInputCommandList());
    Global().SetEnabled(false);
    Frame(12.0);
    EXPECT_FLOAT_EQ(Global().Status.S.Background_Color.g, 0.0f);
    EXPECT_FLOAT_EQ(Global().Status.S.DrawBackBufferTextureToBackBuffer_BlurFactor, 0.0f);
    EXPECT_EQ(Capture->CurrentCommandList(), first->CaptureInputCommandList());

    Global().SetEnabled(true);
    Frame(12.0);
    EXPECT_FLOAT_EQ(Global().Status.S.Background_Color.g, 0.5f);
    EXPECT_FLOAT_EQ(Global().Status.S.DrawBackBufferTextureToBackBuffer_BlurFactor, 0.4f);
    EXPECT_NE(Capture->CurrentCommandList(), first->CaptureInputCommandList());
}

// The devices' reset on the main thread while the render thread begins its
// frames: every read gives the values of one write, the command's or the
// defaults, never a mix.
TEST_F(GlobalDeviceTest, TheFrameReadsWholeValuesWhileTheDevicesAreReset) {
    Add<TMirevoGlobalFadeBackgroundColorCommand>(0, 0, 0, {0.25f, 0.5f, 0.75f});
    Add<TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>(0, 0, 0, {0.4f});
    Start();
    Frame(5.0);
    const TMirevo_CompleteGlobalDeviceStatus& status = Global().Status;
    const TQMX_GlobalDeviceValues set = QMX_GlobalDeviceValues(status);
    ASSERT_FLOAT_EQ(set.Background_Color.g, 0.5f);
    ASSERT_FLOAT_EQ(set.DrawBackBufferTextureToBackBuffer_BlurFactor, 0.4f);

    const auto same = [](const TQMX_GlobalDeviceValues& A, const TQMX_GlobalDeviceValues& B) {
        return A.Background_Color.r == B.Background_Color.r && A.Background_Color.g == B.Background_Color.g &&
               A.Background_Color.b == B.Background_Color.b && A.Background_Color.a == B.Background_Color.a &&
               A.DrawBackBufferTextureToBackBuffer_BlurFactor == B.DrawBackBufferTextureToBackBuffer_BlurFactor;
    };
    Manager->Reset_Actuals(true);
    const TQMX_GlobalDeviceValues defaults = QMX_GlobalDeviceValues(status);
    ASSERT_FLOAT_EQ(defaults.Background_Color.g, 0.0f);
    ASSERT_FLOAT_EQ(defaults.DrawBackBufferTextureToBackBuffer_BlurFactor, 0.0f);

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread frames([&] {
        while (!done.load()) {
            const TQMX_GlobalDeviceValues v = QMX_GlobalDeviceValues(status);
            if (!same(v, set) && !same(v, defaults)) mixed.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        Frame(5.0);
        Manager->Reset_Actuals(true);
    }
    done.store(true);
    frames.join();
    EXPECT_EQ(mixed.load(), 0);
}

// The settings of a project reach the renderer: its aspect ratios (the
// project's is the world's), the expanded view and the video values.
TEST_F(GlobalDeviceTest, AProjectsSettingsReachTheRenderer) {
    MakeManagerWithRenderer();
    TQMX_D3D_Renderer* renderer = Manager->D3DRenderer();
    ASSERT_NE(renderer, nullptr);
    TMirevo_GlobalDeviceSettings project;
    project.FAspectRatio_Project = 4.0f / 3.0f;
    project.FAspectRatio_Screen = 1.25f;
    project.FExpandView = true;
    project.FAutoCalcAspectRatio = true;
    project.FVideo_FPSLimiter_Enabled = true;
    project.FVideo_FPSLimiter_FPS = 24;
    project.FVideo_Multibuffer_TotalLength = 2000000;
    TMirevoManagerSettings record = Manager->GetSettings();
    record.GlobalDeviceSettings = &project;
    Manager->SetSettings(record);
    EXPECT_EQ(RendererPeer::FAspectRatio_World(*renderer).load(), 4.0f / 3.0f);
    EXPECT_EQ(RendererPeer::FAspectRatio_Screen(*renderer).load(), 1.25f);
    EXPECT_TRUE(RendererPeer::FExpandView(*renderer).load());
    EXPECT_TRUE(RendererPeer::FAutoCalcAspectRatio(*renderer).load());
    EXPECT_TRUE(RendererPeer::FVideo_FPSLimiter_Enabled(*renderer).load());
    EXPECT_EQ(RendererPeer::FVideo_FPSLimiter_FPS(*renderer).load(), 24);
    EXPECT_EQ(renderer->VideoSettings().Multibuffer_TotalLength, 2000000);
}

}  // namespace
