// The renderer's viewport entries and the visual output manager's renderer
// entries as the program fills them, on a real renderer (no device): the
// viewport sizes come from its last viewport adjustment, the frame-rate
// gauge's figures only while the output is on and the device ready, the typed
// ID string, a postponed re-initialisation that never comes earlier, the kept
// aspect ratio, the output window's borders option and the window rectangles
// moved through the renderer's entry.
#include "app/App_Renderer.h"
#include "app/App_VisualOutputControl.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainPass_Services.h"
#include "project/CommandModelFixture.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "visual/Mirevo_Manager.h"

#include <QScopeGuard>

#include <atomic>

#include <gtest/gtest.h>
#include "support/RendererTestPeer.h"

namespace {

TQMX_RendererEnvironment standInRendererEnvironment() {
    TQMX_RendererEnvironment env;
    env.CreatePresetManagers = false;
    // A stand-in frame backend: the device is made at once.
    env.Frame.DeviceReady = [] { return true; };
    env.Frame.FrameBegin = [] { return HRESULT(0); };
    env.Frame.FrameEnd = [] {};
    env.Frame.RenderScene = [] { return true; };
    env.Frame.Present = [] { return HRESULT(0); };
    env.Frame.CreateDevice = [] { return HRESULT(0); };
    return env;
}

// The transport the renderer's threads read (the test main puts it back): a
// stopped one, with no project until a test opens one.
std::atomic<bool> gProjectOpen{false};
void installStandInTransport() {
    gProjectOpen.store(false);
    TTransportServices transport = TransportServices();
    transport.TransportExists = [] { return true; };
    transport.TransportStatus = [] { return msStopped; };
    transport.ProjectIsLoading = [] { return false; };
    transport.HasCurrentProject = [] { return gProjectOpen.load(); };
    transport.UpdatePlayPosition = [] { return int64_t{0}; };
    SetTransportServices(transport);
}

TEST(RendererOutputEntries, ViewportEntriesAnswerTheLastAdjustment) {
    const TRendererServices savedRenderer = RendererServices();
    const TVisualOutputServices savedVisual = VisualOutputServices();
    const TMainPassServices savedPass = MainPassServices();
    const auto restore = qScopeGuard([&] {
        SetRendererServices(savedRenderer);
        SetVisualOutputServices(savedVisual);
        SetMainPassServices(savedPass);
    });
    InstallRendererServices();
    const TRendererServices& S = RendererServices();
    ASSERT_TRUE(S.GetCurrent_ViewportSize && S.BackBufferViewportSize && S.ViewportOffsetPixels);
    EXPECT_EQ(S.GetCurrent_ViewportSize(), QSize()) << "no renderer";

    installStandInTransport();
    TQMX_D3D_Renderer renderer(&DefaultGlobalDeviceStatus, standInRendererEnvironment());
    EXPECT_EQ(S.GetCurrent_ViewportSize(), QSize(0, 0)) << "before the first adjustment";
    RendererPeer::FRenderWindowClientWidth(renderer) = 800;
    RendererPeer::FRenderWindowClientHeight(renderer) = 450;
    // Without a device the heads' textures are not made; the viewports are.
    renderer.AdjustGlobalViewPort();
    EXPECT_EQ(S.GetCurrent_ViewportSize(), QSize(800, 450));
    EXPECT_EQ(S.BackBufferViewportSize(), QSize(800, 450));
    EXPECT_EQ(S.ViewportOffsetPixels(), 0);
    // A 4:3 picture in the 16:9 back buffer is letterboxed: both sizes
    // follow the used part.
    gProjectOpen.store(true);
    renderer.SetAspectRatio_Screen(4.0f / 3.0f);
    renderer.SetAspectRatio_World(4.0f / 3.0f);
    renderer.AdjustGlobalViewPort();
    EXPECT_EQ(S.GetCurrent_ViewportSize(), QSize(600, 450));
    EXPECT_EQ(S.BackBufferViewportSize(), S.GetCurrent_ViewportSize());
}

class OutputRendererEntries : public ::testing::Test {
protected:
    void SetUp() override {
        installStandInTransport();
        TTransportServices standInTransport = TransportServices();
        standInTransport.CurrentCommandListManager = [this] {
            return static_cast<TCustomCommandListmanager*>(&Commands);
        };
        SetTransportServices(standInTransport);
        const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
            return std::make_unique<TQMX_D3D_Renderer>(Status, standInRendererEnvironment());
        };
        Manager = std::make_unique<TMirevoManager>(0);
        Manager->AdoptRenderer(makeStandInRenderer(&Manager->GetMirevo_GlobalDevice(0)->Status));
        Manager->SetOutputForm(&OutputForm);
        ApplicationFormClosed = false;
        ApplicationIsShuttingDown = false;
        GlobalFinishedInitialization = false;
        TVisualOutputServices visual = Saved;
        InstallVisualOutputControlServices(visual);
        SetVisualOutputServices(visual);
    }
    void TearDown() override {
        // The renderer's threads log through the services: they end first.
        Manager.reset();
        SetVisualOutputServices(Saved);
        SetRendererServices(SavedRenderer);
        ApplicationFormClosed = FormClosedBefore;
        ApplicationIsShuttingDown = ShuttingDownBefore;
        GlobalFinishedInitialization = FinishedBefore;
    }

    const TVisualOutputServices Saved = VisualOutputServices();
    const TRendererServices SavedRenderer = RendererServices();
    const bool FormClosedBefore = ApplicationFormClosed.load();
    const bool ShuttingDownBefore = ApplicationIsShuttingDown.load();
    const bool FinishedBefore = GlobalFinishedInitialization.load();
    cmdtest::TTestCommandListmanager Commands;
    QObject OutputForm;
    std::unique_ptr<TMirevoManager> Manager;
};

TEST_F(OutputRendererEntries, TheManagersEntriesReachItsRenderer) {
    const TVisualOutputServices& S = VisualOutputServices();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    ASSERT_TRUE(r);

    S.SetCommandParameterString(QStringLiteral("ID 42"));
    EXPECT_EQ(r->GetCommandParameterString(), QStringLiteral("ID 42"));
    S.SetCommandParameterString(QString());
    EXPECT_TRUE(r->GetCommandParameterString().isEmpty());

    // Postponing only ever moves the earliest re-initialisation later.
    RendererPeer::NextTimeAllowedToInitialize(*r).store(1000);
    S.DelayRendererReinitialization(5000);
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*r).load(), 5000);
    S.DelayRendererReinitialization(2000);
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*r).load(), 5000);

    // Without multi-head presets the kept ratio is the screen's; a ratio
    // taken from the window is not kept.
    r->SetAspectRatio_Screen(1.25f);
    EXPECT_DOUBLE_EQ(S.AspectRatio(), 1.25);
    EXPECT_TRUE(S.KeepAspectRatio());
    r->SetAutoCalcAspectRatio(true);
    EXPECT_FALSE(S.KeepAspectRatio());
    r->SetAutoCalcAspectRatio(false);

    // The gauge rests while the output is off; the counts are reset.
    RendererPeer::FCollectorMaxNumObjectsBusy(*r).store(3);
    RendererPeer::FCollectorMaxNumObjectsOutOfSync(*r).store(2);
    EXPECT_FALSE(S.RendererFrameStats().has_value());
    S.ResetRendererCollectorCounts();
    EXPECT_EQ(RendererPeer::FCollectorMaxNumObjectsBusy(*r).load(), 0);
    EXPECT_EQ(RendererPeer::FCollectorMaxNumObjectsOutOfSync(*r).load(), 0);

    // Switched on, the gauge reads the renderer's counts.
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    ASSERT_TRUE(Manager->Enabled());
    RendererPeer::FCollectorMaxNumObjectsBusy(*r).store(4);
    const std::optional<TRendererFrameStats> stats = S.RendererFrameStats();
    ASSERT_TRUE(stats.has_value());
    EXPECT_GE(stats->MaxNumObjectsBusy, 4);
    EXPECT_GE(stats->MaxFPS, stats->MinFPS);
    Manager->SetEnabled(false);
}

TEST_F(OutputRendererEntries, TheWindowEntriesReachTheOutputWindowAndTheRenderersMonitorCheck) {
    // The renderer's entries change below: no renderer thread reads them.
    Manager.reset();
    TFormMirevoOutput output;
    ASSERT_EQ(TFormMirevoOutput::Instance(), &output);
    for (const bool value : {true, false}) {
        VisualOutputServices().SetOutputNoBordersIfMaximized(value);
        EXPECT_EQ(output.NoBordersIfMaximized(), value);
    }

    EXPECT_EQ(ApplyWindowRectHook(QRect(10, 10, 300, 200)), QRect(10, 10, 300, 200)) << "renderer entry unset";
    TRendererServices renderer = SavedRenderer;
    renderer.MoveRectOffRenderedMonitor = [](QRect& Rect) { Rect.translate(1920, 0); };
    SetRendererServices(renderer);
    EXPECT_EQ(ApplyWindowRectHook(QRect(10, 10, 300, 200)), QRect(1930, 10, 300, 200));
}

}  // namespace
