// The renderer's reset, idle action and adapter enumeration; the display
// mode, the information line; the multi-head zoom, the world-view-projection
// matrix and the rendered monitor.

#include "RendererCoreFixture.h"

#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <atomic>
#include "support/RendererTestPeer.h"

using rendertest::RendererTest;
using rendertest::TestObject;

namespace {

// Starts with calculations that need no running renderer: a table of inputs goes into a free
// function and the results are compared. The fixture tests then drive a live renderer by calling a
// reset, an idle pass or an enumeration directly, with private state set and read through
// RendererPeer. Time comes from the fixture's clock, which the tests move by hand, so waits of 50
// or 250 ms are checked without sleeping. The path a call took is read from the captured log. The
// render window reaches the renderer only through the window services, so a test without
// ShowWindow runs with no window.
TEST(RendererViewport, ZoomOfAMultiheadPresetIntoItsHeads) {
    struct Case {
        const char* Name;
        TQMX_ViewportScalingInputs In;
        float Expected;
    };
    // The exact ratio of the two is 1/2, so a row of two 16:9 heads fills a 32:9 preset.
    const float h169 = 16.0f / 9.0f, p329 = 32.0f / 9.0f;
    // The inputs stand in the order expand, rows, H (head), P (preset), correction, W (world), S
    // (screen). With one row the expected values start from H / P, so the first case is 0.5 * 1.2
    // = 0.6. With two rows they start from 1: the last case is 1 * (P / W = 2) * 1.5 = 3.0.
    const Case cases[] = {
        // Two heads side by side: f = 0.5; P = S, H < P: the correction applies.
        {"one row expanded", {true, 1, h169, p329, 1.2f, h169, p329}, 0.6f},
        // Fitted: P > W doubles f; neither aspect case holds, no correction.
        {"one row fitted", {false, 1, h169, p329, 1.2f, h169, p329}, 1.0f},
        {"one row expanded without correction", {true, 1, h169, p329, 1.0f, h169, p329}, 0.5f},
        {"one row fitted without correction", {false, 1, h169, p329, 1.0f, h169, p329}, 1.0f},
        // P above S and H: the correction in the opposite cases.
        {"one row expanded, preset widest", {true, 1, 1.0f, 2.0f, 1.5f, 2.0f, 1.0f}, 0.5f},
        {"one row fitted, preset widest", {false, 1, 1.0f, 2.0f, 1.5f, 2.0f, 1.0f}, 0.75f},
        // W > P narrows the expanded view.
        {"one row expanded, world wider", {true, 1, 1.0f, 1.0f, 1.0f, 2.0f, 1.0f}, 0.5f},
        {"two rows expanded", {true, 2, 1.0f, 1.0f, 1.5f, 2.0f, 1.0f}, 0.75f},
        {"two rows fitted", {false, 2, 1.0f, 1.0f, 1.5f, 2.0f, 1.0f}, 1.5f},
        {"two rows fitted, preset wider", {false, 2, 1.0f, 2.0f, 1.5f, 1.0f, 1.0f}, 3.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CalcViewportScalingFactor(c.In), c.Expected) << c.Name;

    // The renderer reads the preset's fields and its own aspect ratios.
    TQMX_MultiAdapterPresentationConfiguration_Preset preset(nullptr);
    // These are the numbers of the table's first case, so the method must give the same 0.6 when
    // it collects the inputs itself.
    preset.FExpandView = true;
    preset.FNumHeads_Y = 1;
    preset.FAspectratio_Head = h169;
    preset.FAspectratio_Preset = p329;
    preset.FViewportZoomCorrectionFactor = 1.2f;
    TQMX_RendererEnvironment env;
    env.CreatePresetManagers = false;
    TQMX_D3D_Renderer renderer(nullptr, env);
    // The renderer is never initialised here, so both aspect ratios are put in by hand; they
    // supply W and S.
    RendererPeer::FAspectRatio_World(renderer).store(h169);
    RendererPeer::FAspectRatio_Screen(renderer).store(p329);
    EXPECT_FLOAT_EQ(renderer.CalcViewportScalingFactorForMultiheadPreset(&preset), 0.6f);
}

TEST(RendererViewport, WorldViewProjectionIsWorldThenViewThenProjection) {
    const TD3DXMATRIX I = D3D_MatrixIdentity();
    struct Case {
        const char* Name;
        TD3DXMATRIX World, View, Proj;
        // The matrices work on row vectors, so the fourth row holds the translation, which is
        // where the origin ends up.
        float Row4[4];
    };
    // The first two cases use the same two matrices in both orders. Translating first lets the
    // scale act on the offset, (1, 2, 3) * 2 = (2, 4, 6); scaling first leaves it at (1, 2, 3). In
    // the third, x goes 1 * 3 = 3 before the projection adds 5 to z.
    const Case cases[] = {
        {"translate, then scale", D3D_MatrixTranslation(1, 2, 3), D3D_MatrixScaling(2, 2, 2), I, {2, 4, 6, 1}},
        {"scale, then translate", D3D_MatrixScaling(2, 2, 2), D3D_MatrixTranslation(1, 2, 3), I, {1, 2, 3, 1}},
        {"projection last",
         D3D_MatrixTranslation(1, 0, 0),
         D3D_MatrixScaling(3, 1, 1),
         D3D_MatrixTranslation(0, 0, 5),
         {3, 0, 5, 1}},
    };
    for (const Case& c : cases) {
        const TD3DXMATRIX m = CalcWorldViewProj_Matrix(c.World, c.View, c.Proj);
        for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(m(3, col), c.Row4[col]) << c.Name << " column " << col;
    }
    // A full product: a scaled row times a permutation.
    TD3DXMATRIX swapXY = I;
    // Clearing the first two diagonal elements and setting their neighbours turns the identity
    // into an exchange of x and y.
    swapXY(0, 0) = swapXY(1, 1) = 0;
    swapXY(0, 1) = swapXY(1, 0) = 1;
    const TD3DXMATRIX m = CalcWorldViewProj_Matrix(D3D_MatrixScaling(2, 3, 4), swapXY, I);
    // Row 0 of the scale, (2, 0, 0, 0), times the exchange gives (0, 2, 0, 0). The opposite order
    // would put 3 there and 2 in row 1, so a swapped product is noticed.
    const float expected[4][4] = {{0, 2, 0, 0}, {3, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(m(r, col), expected[r][col]) << r << "," << col;
}

TEST(RendererDisplay, InformationLine) {
    struct Case {
        const char* Name;
        TQMX_RendererInformationParts Parts;
        QString Expected;
    };
    // The format texts come from the same converter as the line under test, so the table checks
    // the layout and not the converter.
    const QString bb = DXGI_FormatToString(87, true), bt = DXGI_FormatToString(10, true),
                  db = DXGI_FormatToString(40, true);
    const QString base =
        QStringLiteral("Test GPU BB:") + bb + QStringLiteral(" BT:") + bt + QStringLiteral(" DB:") + db;
    // An empty anti-aliasing text drops the whole " AA:" part and a false last flag adds nothing,
    // while VS is written as ON or OFF in both states.
    const Case cases[] = {
        {"plain", {QStringLiteral("Test GPU"), 87, 10, 40, {}, false, false}, base + QStringLiteral(" VS:OFF")},
        {"all parts",
         {QStringLiteral("Test GPU"), 87, 10, 40, QStringLiteral("MSAA 4x"), true, true},
         base + QStringLiteral(" AA:MSAA 4x VS:ON Curvi")},
        {"description up to its zero",
         {QStringLiteral("Test GPU") + QChar(0) + QStringLiteral("junk"), 87, 10, 40, {}, true, false},
         base + QStringLiteral(" VS:ON")},
    };
    for (const Case& c : cases) EXPECT_EQ(RendererBaseInformationsString(c.Parts), c.Expected) << c.Name;
    // One literal text pins the converter itself, which the table above cannot do because it uses
    // it on both sides.
    EXPECT_EQ(bb, QStringLiteral("BGRA8UN"));
}

// A running renderer with a shown render window.
class RendererResetTest : public RendererTest {
protected:
    // The window's handle is answered through the services, installed before
    // the renderer's threads read them.
    void SetUp() override {
        RendererTest::SetUp();
        // The current services are taken over and a single entry is replaced, so the others stay
        // as the base set them up.
        TOutputWindowServices mainWindow = OutputWindowServices();
        // FShown is read at each call and not when the services are installed, so the answer is
        // null until ShowWindow has finished and follows later changes.
        mainWindow.OutputWindowHandle = [this] { return FShown.load(); };
        SetOutputWindowServices(mainWindow);
    }
    // FShown is set last, so the renderer's threads never get the handle of a window that is still
    // being set up. The ASSERT leaves only this helper: after a timeout the test goes on with
    // FShown still null.
    void ShowWindow() {
        Window = std::make_unique<QWindow>();
        Window->resize(320, 180);
        Window->show();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Window->isExposed() || Window->isVisible(); }));
        FShown = Window.get();
    }
    // The base goes first, so a handle requested during its teardown still belongs to a living
    // window. FShown is cleared before the window is destroyed, so that it never points to a
    // deleted one.
    void TearDown() override {
        RendererTest::TearDown();
        FShown = nullptr;
        Window.reset();
    }
    std::unique_ptr<QWindow> Window;
    // Atomic because the test's thread writes it while the renderer's threads may read it through
    // the service.
    std::atomic<QWindow*> FShown{nullptr};
};

TEST_F(RendererResetTest, AResetKeepsTheDeviceAndTheAdapterListsAndHoldsOffLoadingAndTheNextInitialisation) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    ASSERT_TRUE(Renderer->Enumeration()->FDXGI_FactoryReady);
    // Taken before the reset, so the lower bound of now + 1000 below holds even if the clock moves
    // on during the call.
    const int64_t now = FClock.Clock().NowMS();
    EXPECT_EQ(Renderer->Renderer_Reset(false, false), S_OK);
    EXPECT_FALSE(Renderer->RendererInitialized());
    EXPECT_FALSE(Renderer->GetRenderer_TimerEnabled());
    EXPECT_EQ(RendererPeer::FDontLoadObjectsTime(*Renderer).load(), -1);
    EXPECT_GE(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), now + 1000);
    EXPECT_TRUE(Renderer->Enumeration()->FDXGI_FactoryReady);
    EXPECT_FALSE(Renderer->UnloadAll());
    EXPECT_FALSE(Renderer->CompleteLockHeld());
    // The brackets list what the reset found or decided. Only IsInitialized appears, and the
    // missing DoReleaseDevice line shows that the device was kept.
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Reset( [IsInitialized] )... DONE")));
    EXPECT_FALSE(zeltest::LogCapture::Contains(QStringLiteral("Renderer_Reset.DoReleaseDevice...")));

    // A reset that finds one running changes nothing.
    Renderer->SetRendererInitialized(true);
    // The global flag stands for a reset that is already running; no second thread is needed.
    RendererResetActive.store(true);
    // S_FALSE also counts as success for SUCCEEDED, so the exact value is compared to tell a
    // skipped reset from a finished one.
    EXPECT_EQ(Renderer->Renderer_Reset(true, true), S_FALSE);
    // The flag is global and would make later resets return early too, so it has to be cleared
    // before the test ends.
    RendererResetActive.store(false);
    EXPECT_TRUE(Renderer->RendererInitialized());
    EXPECT_FALSE(Renderer->CompleteLockHeld());
}

TEST_F(RendererResetTest, AfterADeviceErrorTheResetReleasesTheDeviceAndTheAdapterListsAndUnloadsEveryObject) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    // The list and its mutex are declared before the object that keeps their addresses, so they
    // are destroyed after it.
    std::vector<QString> order;
    std::mutex lock;
    TestObject object(QStringLiteral("o"), 1, 1, &order, &lock);
    Renderer->Reference_Add(&object);
    Renderer->ObjectLoaderThread()->FEnabled_Event.Set();
    // The object must really be loaded first; otherwise the check for FObjectLoaded being false
    // after the reset would pass without any unloading.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return object.FObjectLoaded.load(); }));

    // The flag alone stands for the lost device. The reset gets the same two false arguments as in
    // the test above, so the flag is what turns a light reset into a full release.
    FoundationPeer::FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(*Renderer) = true;
    EXPECT_EQ(Renderer->Renderer_Reset(false, false), S_OK);
    EXPECT_FALSE(object.FObjectLoaded.load());
    EXPECT_GE(object.Unloads.load(), 1);
    // The reset consumes the error; if it stayed set, the next reset would release everything
    // again.
    EXPECT_FALSE(Renderer->DeviceRemovedError());
    EXPECT_FALSE(Renderer->Enumeration()->FDXGI_FactoryReady);
    EXPECT_EQ(Renderer->Enumeration()->GetFullscreenModesCount(), 0);
    // Loading may go on once the next initialisation allows it.
    EXPECT_FALSE(Renderer->UnloadAll());
    EXPECT_FALSE(Renderer->Renderer_Initializing_UnloadALL());
    for (const char* line : {"Renderer_Reset( [IsInitialized]  Release3DDevice  DXGI-ReInit )... ",
                             "Renderer_Reset.DoReleaseDevice...", "Renderer_Reset: UnloadAndReleaseAllResources...OK",
                             "Renderer_Reset.DoReleaseDevice: Done", "Renderer_Reset: Releasing DXGIFactory...",
                             "Renderer_Reset( [IsInitialized]  Release3DDevice  DXGI-ReInit )... DONE"})
        EXPECT_TRUE(zeltest::LogCapture::Contains(QString::fromLatin1(line))) << line;
    // The object lives on this test's stack while the renderer lives on until TearDown, so it has
    // to be taken out of the renderer's list here.
    Renderer->Reference_Remove(&object);
}

TEST_F(RendererResetTest, TheIdlePassRunsOnSixtyFourBitTimesAndWaitsForTheWindowAndTheMouse) {
    zeltest::LogCapture log;
    MakeRenderer(true);
    ShowWindow();
    // Past 2^32 ms of the master clock.
    FClock.Micros.store(((int64_t(1) << 32) + 5000) * 1000);
    const auto now = [&] { return FClock.Clock().NowMS(); };
    // Opens the time gate, so that only the mouse button and the window can hold the
    // initialisation off.
    RendererPeer::NextTimeAllowedToInitialize(*Renderer).store(0);

    // The service captures this variable by reference, so changing it later changes the answer
    // without installing the services again.
    bool mouseDown = true;
    TWindowLayerServices windows = WindowLayerServices();
    windows.PrimaryMouseButtonDown = [&] { return mouseDown; };
    SetWindowLayerServices(windows);
    Renderer->IdleAction(cRendererIdleTime_Now);
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 0);
    // The clock stands at 4294967296 + 5000 = 4294972296 ms. A time cut to 32 bits would come out
    // as 5000 and fail here.
    EXPECT_EQ(RendererPeer::RendererTime_LastPass_IdleAction(*Renderer).load(), now());
    // The window's size is picked up even in a pass that may not initialise.
    EXPECT_EQ(Renderer->ScreenFormClientWidth(), Window->width());
    EXPECT_EQ(RendererPeer::TimeNextCheckFor_MainthreadThings(*Renderer), now() + 50);

    // Periodic checks once per 50 ms.
    Window->resize(400, 200);
    FClock.AdvanceMS(10);
    Renderer->IdleAction(now());
    EXPECT_NE(Renderer->ScreenFormClientWidth(), 400);
    // 10 + 41 = 51 ms after the first pass, just beyond its mark of 50 ms; the pass at 10 ms still
    // had to report the old width.
    FClock.AdvanceMS(41);
    Renderer->IdleAction(now());
    EXPECT_EQ(Renderer->ScreenFormClientWidth(), 400);

    // A hidden render window holds the initialisation off too.
    mouseDown = false;
    // The service still hands out the window, so this covers a window that exists but is not
    // visible, with the mouse button already up.
    Window->hide();
    Renderer->IdleAction(now());
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 0);
    Window->show();
    const int64_t pass = now();
    // This pass comes only 51 ms after the first one and still initialises, so a pass that was
    // held off does not start the 250 ms wait. The test has not moved the clock since the last
    // periodic check either, so the initialisation is not tied to the 50 ms period.
    Renderer->IdleAction(pass);
    EXPECT_EQ(Renderer->GlobalInitializationsCount(), 1);
    EXPECT_TRUE(Renderer->RendererInitialized());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("IdleAction: Renderer initialize...")));
    // The next attempt no earlier than 250 ms on.
    EXPECT_EQ(RendererPeer::NextTimeAllowedToInitialize(*Renderer).load(), pass + 250);
    EXPECT_FALSE(RendererIdleActionActive.load());
}

TEST_F(RendererResetTest, ALostExclusiveStateIsRestoredOverTwoIdlePasses) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    RendererPeer::FFullscreen(*Renderer) = true;
    // The counter is the state of the recovery: 2 asks for windowed mode, 1 for the way back to
    // fullscreen, 0 means nothing is pending. Each idle pass takes one step.
    RendererPeer::FFullscreen_FallbackToWindowedMode(*Renderer).store(2);
    Renderer->IdleAction(FClock.Clock().NowMS());
    EXPECT_FALSE(RendererPeer::FFullscreen(*Renderer));
    EXPECT_EQ(RendererPeer::FFullscreen_FallbackToWindowedMode(*Renderer).load(), 1);
    Renderer->IdleAction(FClock.Clock().NowMS());
    EXPECT_TRUE(RendererPeer::FFullscreen(*Renderer));
    EXPECT_EQ(RendererPeer::FFullscreen_FallbackToWindowedMode(*Renderer).load(), 0);
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("Exclusive fullscreen state loss [1/2]: Switching temporary to windowed mode...")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("Exclusive fullscreen state loss [2/2]: Switching back to fullscreen mode...")));
    // Put back by hand, so that the teardown deals with a windowed renderer as in the other tests.
    RendererPeer::FFullscreen(*Renderer) = false;
}

TEST_F(RendererResetTest, AdapterEnumerationLeavesAWindowedRendererWindowedAndMarkedForReInitialisation) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    // Without a render window it does nothing.
    Renderer->Renderer_EnumerateD3DAdapter(true);
    EXPECT_FALSE(zeltest::LogCapture::Contains(QStringLiteral("Enumerating D3D-device properties...")));
    ShowWindow();
    Renderer->Renderer_EnumerateD3DAdapter(true);
    // The enumeration passes through a fullscreen initialisation, as the log lines below show, so
    // the windowed state has to be restored afterwards.
    EXPECT_FALSE(RendererPeer::FFullscreen(*Renderer));
    EXPECT_FALSE(RendererPeer::EnumerationMode(*Renderer).load());
    EXPECT_TRUE(Renderer->NeedsToInitialize());
    EXPECT_GT(Renderer->Enumeration()->GetFullscreenModesCount(), 0);
    for (const char* line :
         {"Enumerating D3D-device properties...", "Renderer_Initialize: Enumeration-mode  Fullscreen... ",
          "Force Re-Init (Forced by adapter enumeration)", "Enumerating D3D-device properties OK"})
        EXPECT_TRUE(zeltest::LogCapture::Contains(QString::fromLatin1(line))) << line;
}

TEST_F(RendererResetTest, OnlyTheInitialisedFullscreenRendererRendersItsWindowsMonitor) {
    MakeRunningRenderer();
    ShowWindow();
    QScreen* screen = Window->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(Renderer->MonitorIsRendered(screen));
    RendererPeer::FFullscreen(*Renderer) = true;
    EXPECT_TRUE(Renderer->MonitorIsRendered(screen));
    EXPECT_FALSE(Renderer->MonitorIsRendered(nullptr));
    // Fullscreen stays on here, so the cleared initialised flag alone must turn the answer to
    // false.
    Renderer->SetRendererInitialized(false);
    EXPECT_FALSE(Renderer->MonitorIsRendered(screen));
    RendererPeer::FFullscreen(*Renderer) = false;

    // The display mode of the window's screen and the information line were
    // recorded by the initialisation.
    const TQMX_RendererDisplayMode mode = Renderer->CurrentDisplayMode();
    EXPECT_GT(mode.Width, 0);
    EXPECT_EQ(mode.Format, 22u);
    EXPECT_EQ(Renderer->Current_DisplayModeBPC(), 0);
    // Only the end is compared; the adapter's name and the formats in front of it are left open.
    EXPECT_TRUE(Renderer->RendererBaseInformationsString().endsWith(QStringLiteral(" VS:OFF")));
}

}  // namespace
