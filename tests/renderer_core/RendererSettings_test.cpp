// The renderer's settings (range, normalisation and what a change costs),
// the anti-aliasing mode table as a device offers it, the blocking of
// rendering, and the freeze and black screens on the test clock with a
// stand-in frame backend.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_core/QMX_D3D_Renderer_Settings.h"

#include "foundation/Global_DataFolders.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;

// One setter with a value given and the value read back.
struct SettingRow {
    const char* Name;
    std::function<void(TQMX_D3D_Renderer&, int)> Set;
    std::function<int(TQMX_D3D_Renderer&)> Get;
    int Given;
    int Expected;
};

TEST_F(RendererTest, SettingsKeepTheirRangesAsTheTableSays) {
    MakeRenderer(false);
    TQMX_D3D_Renderer& r = *Renderer;
    const SettingRow rows[] = {
        {"RenderFPS_Limit low", [](auto& R, int V) { R.SetRenderFPS_Limit(V); },
         [](auto& R) { return R.RenderFPS_Limit() * 1000 + R.RenderFPS_LimitIntervall(); }, 5, 10 * 1000 + 100},
        {"RenderFPS_Limit high", [](auto& R, int V) { R.SetRenderFPS_Limit(V); },
         [](auto& R) { return R.RenderFPS_Limit() * 1000 + R.RenderFPS_LimitIntervall(); }, 250, 200 * 1000 + 5},
        {"RenderFPS_Limit 30", [](auto& R, int V) { R.SetRenderFPS_Limit(V); },
         [](auto& R) { return R.RenderFPS_LimitIntervall(); }, 30, 33},
        {"StoppedModeFPS", [](auto& R, int V) { R.SetStoppedModeFPS(V); }, [](auto& R) { return R.StoppedModeFPS(); },
         0, 1},
        {"Video_FPSLimiter_FPS", [](auto& R, int V) { R.SetVideo_FPSLimiter_FPS(V); },
         [](auto& R) { return R.Video_FPSLimiter_FPS() * 10000 + R.Video_FPSLimiter_RenderIntervallMS(); }, 0,
         1 * 10000 + 1000},
        {"AutoSync render time", [](auto& R, int V) { R.SetVideo_AutoSyncToVideo_RenderTime(V); },
         [](auto& R) { return RendererPeer::FVideo_AutoSyncToVideo_RenderTime(R).load(); }, 150, 100},
        {"AutoSync CPU", [](auto& R, int V) { R.SetVideo_AutoSyncToVideo_CPUUsagePercent(V); },
         [](auto& R) { return RendererPeer::FVideo_AutoSyncToVideo_CPUUsagePercent(R).load(); }, -5, 0},
        {"AutoSync videos", [](auto& R, int V) { R.SetVideo_AutoSyncToVideo_NumVideos(V); },
         [](auto& R) { return RendererPeer::FVideo_AutoSyncToVideo_NumVideos(R).load(); }, 11, 10},
        {"Brightness", [](auto& R, int V) { R.SetBrightness_FullScreen(V); },
         [](auto& R) { return R.Brightness_FullScreen(); }, 600, 512},
        {"BlendOutDurationDefault", [](auto& R, int V) { R.SetBlendOutDurationDefault(V); },
         [](auto& R) { return R.BlendOutDurationDefault() * 100000 + R.BlendOutDurationActual(); }, 0, 1 * 100000 + 0},
        {"BlendOutDurationActual", [](auto& R, int V) { R.SetBlendOutDurationActual(V); },
         [](auto& R) { return R.BlendOutDurationActual(); }, 70000, 60000},
        {"IndependantBackbufferWidth low", [](auto& R, int V) { R.SetIndependantBackbufferWidth(V); },
         [](auto& R) { return R.IndependantBackbufferWidth(); }, 5, 10},
        {"IndependantBackbufferHeight high", [](auto& R, int V) { R.SetIndependantBackbufferHeight(V); },
         [](auto& R) { return R.IndependantBackbufferHeight(); }, 20000, 16384},
        {"TransferTexture_BlockSize", [](auto& R, int V) { R.SetTransferTexture_BlockSize(V); },
         [](auto& R) { return RendererPeer::FTransferTexture_BlockSize(R).load(); }, 4, 16},
        {"AspectRatio_Screen", [](auto& R, int V) { R.SetAspectRatio_Screen(float(V)); },
         [](auto& R) { return int(RendererPeer::FAspectRatio_Screen(R).load()); }, 500, 100},
    };
    for (const SettingRow& row : rows) {
        row.Set(r, row.Given);
        EXPECT_EQ(row.Get(r), row.Expected) << row.Name;
    }
    // Setting the same brightness while its update is pending keeps it
    // pending; only the scene pass lowers the flag.
    r.Brightness_FullScreen_Updated();
    r.SetBrightness_FullScreen(512);
    EXPECT_FALSE(r.NeedsUpdate_Brightness_FullScreen());
    r.SetBrightness_FullScreen(300);
    r.SetBrightness_FullScreen(300);
    r.SetNeedsUpdate_Brightness_FullScreen(false);
    EXPECT_TRUE(r.NeedsUpdate_Brightness_FullScreen());
    // The viewport flag rises whatever the value given.
    r.SetNeedsAdjustGlobalViewPort(false);
    EXPECT_TRUE(r.NeedsAdjustGlobalViewPort());
}

TEST_F(RendererTest, TheSettingsRecordHoldsWhatTheSettersLeft) {
    MakeRenderer(false);
    TQMX_D3D_Renderer& r = *Renderer;
    // Distinct values, so that two fields swapped in the record show.
    r.SetSyncToRasterStatusOffset(7);
    r.AdjustSyncToRasterStatusOffset(-2);
    r.SetTransferTexture_EnterCriticalSection_Rendering(false);
    r.SetTransferTexture_WaitForIdleTime(11);
    r.SetTransferTexture_SleepAfterTransferTime(13);
    r.SetRenderSleepTime_Always_ON(false);
    r.SetRenderSleepTime_Always(17);
    r.SetDoDrawBackBufferRect_UntilTime(true);
    r.SetRenderFPS_LimitEnabled(true);
    r.SetVSync(true);
    r.SetTriplebuffering(true);
    const TQMX_RendererSettings s = r.Settings();
    EXPECT_EQ(s.SyncToRasterStatusOffset, 5);
    EXPECT_FALSE(s.TransferTexture_EnterCriticalSection_Rendering);
    EXPECT_EQ(s.TransferTexture_WaitForIdleTime, 11);
    EXPECT_EQ(s.TransferTexture_SleepAfterTransferTime, 13);
    EXPECT_FALSE(s.RenderSleepTime_Always_ON);
    EXPECT_EQ(s.RenderSleepTime_Always, 17);
    EXPECT_TRUE(s.DoDrawBackBufferRect_UntilTime);
    EXPECT_TRUE(s.RenderFPS_LimitEnabled);
    EXPECT_TRUE(s.VSync);
    EXPECT_TRUE(s.TripleBuffering);
    EXPECT_FALSE(s.UseMultihead);
    EXPECT_FALSE(s.WindowedMultihead);
}

TEST_F(RendererTest, SettingsAskForTheReInitialisationTheirChangeCosts) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    ASSERT_FALSE(r.NeedsToInitialize());
    // Cheap changes: the viewports only.
    RendererPeer::FNeedsAdjustGlobalViewPort(r).store(false);
    r.SetStretchOutput(true);
    EXPECT_TRUE(r.NeedsAdjustGlobalViewPort());
    EXPECT_FALSE(r.NeedsToInitialize());
    r.SetUseMultiheadMode(true);
    EXPECT_TRUE(r.NeedsMultihead_ForceCheckForRenderSettingsAdjustments());
    EXPECT_FALSE(r.NeedsToInitialize());
    // Costly ones, each with its reason and what it releases.
    struct Costly {
        std::function<void()> Change;
        const char* Reason;
        bool ReleasesDevice;
    };
    const Costly rows[] = {
        {[&] { r.SetTriplebuffering(!r.Triplebuffering()); }, "Changed triple buffering mode", true},
        {[&] { r.SetD3D12_MSAA_SampleCount_Wanted(4); }, "Changed MSAA setting (4)", false},
        {[&] { r.SetTransferTexture_BlockSize(2048); }, "Changed main texture transfer size", false},
        {[&] { r.SetD3D12_EnableDebugLayer(!RendererPeer::FD3D12_EnableValidation(r)); },
         "Changed D3D12-Debug-layer mode (True)", true},
        {[&] { r.SetUseIndependantBackbufferSize(true); }, "Changed Independant backbuffer size mode: ON", false},
        {[&] { r.SetDXGI_AdapterIndex_Device(1); }, "Changed DXGI Adapter: 1", true},
        {[&] { r.SetZBufferFormat_Wanted(40); }, "Changed ZBuffer format", false},
        {[&] { r.SetTextureFormat_Wanted_RGB(88); }, "Changed main RGB-texture format", false},
    };
    for (const Costly& row : rows) {
        r.SetNeedsToInitialize(false);
        RendererPeer::FNeedsTo_ReleaseDevice(r).store(false);
        row.Change();
        EXPECT_TRUE(r.NeedsToInitialize()) << row.Reason;
        EXPECT_EQ(RendererPeer::FNeedsTo_ReleaseDevice(r).load(), row.ReleasesDevice) << row.Reason;
        EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Force Re-Init (") + QLatin1String(row.Reason) + u')'))
            << row.Reason;
    }
    // The independent back buffer: smaller in a window adjusts the
    // viewports only; larger re-initialises.
    RendererPeer::FRenderWindowClientWidth(r) = 640;
    RendererPeer::FRenderWindowClientHeight(r) = 360;
    r.SetNeedsToInitialize(false);
    RendererPeer::FNeedsAdjustGlobalViewPort(r).store(false);
    r.SetIndependantBackbufferWidth(320);
    r.SetIndependantBackbufferHeight(200);
    EXPECT_TRUE(r.NeedsAdjustGlobalViewPort());
    EXPECT_FALSE(r.NeedsToInitialize());
    r.SetIndependantBackbufferWidth(1280);
    EXPECT_TRUE(r.NeedsToInitialize());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral(
        "Force Re-Init (CheckForReInitOrAdjust: Backbuffersize changed (independant backbuffer mode))")));
    // Unchanged values cost nothing.
    r.SetNeedsToInitialize(false);
    r.SetTransferTexture_BlockSize(2048);
    EXPECT_FALSE(r.NeedsToInitialize());
    r.SetVSync(true);
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Changed vsync mode (-1)")));
    r.SetNeedsToInitialize(false);
}

// Windowed multi-head: a change is a change of the head configuration (the
// link's clients are sent it anew); the same value again is none, but the
// viewports are laid out again each time.
TEST_F(RendererTest, WindowedMultiheadRaisesThePresetChangeTagOnlyWhenItChanges) {
    // The changed current preset is saved when the renderer goes.
    QTemporaryDir presets;
    ASSERT_TRUE(presets.isValid());
    Path_Presets_Multihead = presets.path() + u'/';
    TQMX_RendererEnvironment env = Environment(false);
    env.CreatePresetManagers = true;
    Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
    TQMX_D3D_Renderer& r = *Renderer;
    ASSERT_NE(r.AdapterConfigurator(), nullptr);
    const auto tag = [&r] { return r.AdapterConfigurator()->LastChangeTAG(); };
    const bool windowed = RendererPeer::FWindowedMultihead(r).load();
    const auto before = tag();
    r.SetWindowedMultihead(!windowed);
    EXPECT_EQ(tag(), before + 1);
    for (int again = 0; again < 3; ++again) {
        RendererPeer::FNeedsAdjustGlobalViewPort(r).store(false);
        r.SetWindowedMultihead(!windowed);
        EXPECT_TRUE(r.NeedsAdjustGlobalViewPort());
    }
    EXPECT_EQ(tag(), before + 1);
    r.SetWindowedMultihead(windowed);
    EXPECT_EQ(tag(), before + 2);
    Renderer.reset();
}

TEST_F(RendererTest, TextsGoLineUnderLineAndTheCoordinateCrossSpansItsAxes) {
    MakeRenderer(false);
    TQMX_D3D_Renderer& r = *Renderer;
    r.ASCII_TextOut(QStringLiteral("one"), false, 2, 10, 0xFFFFFFFFu, 0);
    const int first = RendererPeer::InfoStr_TextOutPos(r).y();
    r.ASCII_TextOut(QStringLiteral("two"), false, -1, -1, 0xFFFFFFFFu, 0);
    r.ASCII_TextOut(QStringLiteral("three"), false, -1, -1, 0xFFFFFFFFu, 0);
    EXPECT_GT(first, 10);
    EXPECT_EQ(RendererPeer::InfoStr_TextOutPos(r).y() - first, 2 * (first - 10));
    EXPECT_EQ(RendererPeer::InfoStr_TextOutPos(r).x(), 2);

    r.SetTransferTexture_BlockSize(4096);
    r.Check_and_Initialize_Helper_Surfaces();
    EXPECT_EQ(RendererPeer::ClearSurfaceTransferQuaderSize(r), 1024u);
    const auto coordinate = [&](int Axis, int Vertex) {
        return RendererPeer::CoordCrossVertexes(r)[size_t((Axis * 501 + Vertex) * 13 + Axis)];
    };
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(coordinate(axis, 250), 0.0f, 1e-4f);
        EXPECT_EQ(coordinate(axis, 0), -100.0f);
        EXPECT_EQ(coordinate(axis, 1), -50.0f);
        EXPECT_EQ(coordinate(axis, 500), 100.0f);
    }
}

TEST(RendererMultibuffer, PresetsGiveTheirLengthsAndKeepValuesForUnknownIndexes) {
    QStringList list{QStringLiteral("old")};
    Multibuffer_PresetListToStrings(list);
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.first(), QStringLiteral("100ms (Vorwards only)"));
    EXPECT_EQ(list.last(), QStringLiteral("60s (full+ backwards)"));
    int64_t total = -1, offset = -2;
    EXPECT_TRUE(Multibuffer_PresetIndexToValues(3, total, offset));
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(offset, 333);
    for (int index : {9, -1}) {
        total = -1;
        offset = -2;
        EXPECT_FALSE(Multibuffer_PresetIndexToValues(index, total, offset));
        EXPECT_EQ(total, -1);
        EXPECT_EQ(offset, -2);
    }
}

class RendererAntialiasingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        FSaved = GlobalAntialiasingModes;
        GlobalAntialiasingModes.clear();
        AntialiasingModes_Init();
    }
    void TearDown() override {
        RendererTest::TearDown();
        GlobalAntialiasingModes = FSaved;
    }
    int IndexOf(const QString& Name) const {
        for (size_t i = 0; i < Renderer->AntialiasingModes().size(); ++i)
            if (Renderer->AntialiasingModes()[i].Name == Name) return int(i);
        return -1;
    }
    std::vector<TQMX_Renderer_AntialiasingMode> FSaved;
};

TEST_F(RendererAntialiasingTest, ModesFollowTheDeviceSampleCountsAndUnavailableModesAreRefused) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    // 8 samples only at quality 1: the 8x mode (quality 0) is not offered.
    RendererPeer::FDXGI_SampleDescS_MSAA_Supported(r) = {{1, 0}, {4, 0}, {8, 1}};
    r.CheckAvailableAntialiasingModes();
    ASSERT_EQ(r.GetAntialiasingModes_Count(), int(GlobalAntialiasingModes.size()));
    for (const TQMX_Renderer_AntialiasingMode& m : r.AntialiasingModes()) {
        const bool expected = m.Name == QStringLiteral("AA:OFF") || m.Name == QStringLiteral("MSAA:4x");
        EXPECT_EQ(m.Available, expected) << m.Name.toStdString();
        EXPECT_EQ(m.Visible, expected) << m.Name.toStdString();
    }
    // Without NGX no DLSS mode is offered.
    EXPECT_FALSE(r.DLSS_Manager()->Nv_DLSS_Available());
    // A mode beyond the table selects entry 0; an unavailable one is refused.
    r.SetAntialiasingMode_Wanted(IndexOf(QStringLiteral("MSAA:4x")));
    EXPECT_EQ(r.AntialiasingMode_Wanted(), IndexOf(QStringLiteral("MSAA:4x")));
    r.SetAntialiasingMode_Wanted(1000);
    EXPECT_EQ(r.AntialiasingMode_Wanted(), 0);
    r.SetAntialiasingMode_Wanted(IndexOf(QStringLiteral("MSAA:2x")));
    EXPECT_EQ(r.AntialiasingMode_Wanted(), 0);
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("Changing antialiasing mode failed: Mode[MSAA:2x] is not available")));
    // The pointer of an index out of range is the program's first mode.
    EXPECT_EQ(r.GetAntialiasingModePtr(-1), &GlobalAntialiasingModes.front());
    // Activating a new multisample count asks for a re-initialisation once.
    RendererPeer::FAntialiasingMode_Wanted(r) = IndexOf(QStringLiteral("MSAA:4x"));
    EXPECT_TRUE(r.AntialiasingModeSettings_Wanted_Activate());
    EXPECT_FALSE(r.AntialiasingModeSettings_Wanted_Activate());
    EXPECT_EQ(r.AntialiasingModeSettings_Used().MSAA_SampleDesc.Count, 4u);
    r.SetNeedsToInitialize(false);
}

// A frame held inside the scene pass: blocking rendering reports success
// only once that frame has ended.
TEST_F(RendererTest, BlockingRenderingReportsSuccessOnlyOnceTheFrameInFlightEnded) {
    // The flags outlive the test's body: the renderer still draws frames
    // until the fixture tears it down.
    auto flags = std::make_shared<std::pair<std::atomic<bool>, std::atomic<bool>>>(false, true);
    std::atomic<bool>& inFrame = flags->first;
    std::atomic<bool>& holdFrame = flags->second;
    SceneHook = [flags] {
        flags->first.store(true);
        while (flags->second.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flags->first.store(false);
    };
    MakeRunningRenderer();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return inFrame.load(); }));
    // A short wait gives up while the frame runs.
    EXPECT_FALSE(Renderer->WaitForBlockedEvent(50, false));
    std::atomic<int> result{-1};
    std::thread blocker([&] { result.store(Renderer->SetRenderingBlocked(true) ? 1 : 0); });
    zeltest::RunEventsFor(50);
    EXPECT_EQ(result.load(), -1);
    holdFrame.store(false);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return result.load() != -1; }));
    blocker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(inFrame.load());
    Renderer->SetRenderingBlocked(false);
}

// ---------------------------------------------------------------------------
// Freeze screen and black screen (stand-in frames: the protocol and timing)

class RendererFreezeTest : public RendererTest {
protected:
    void MakeFreezeRenderer() {
        // Frames follow each other about every millisecond.
        SceneHook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        // The master clock stands just before 2^32 ms: the freezes run
        // across what a 32-bit millisecond time could hold.
        FClock.Micros.store(((int64_t(1) << 32) - 50) * 1000);
        MakeRunningRenderer();
        // The frames stop moving the clock: the test moves it.
        Renderer->SetRenderFPS_LimitEnabled(false);
    }
    // Moves the clock and waits for two frames that saw it.
    void Advance(int64_t MS) {
        FClock.AdvanceMS(MS);
        const uint64_t frame = Renderer->FrameNr();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() >= frame + 2; }));
    }
    void Idle() { Renderer->IdleAction(cRendererIdleTime_Now); }
};

TEST_F(RendererFreezeTest, ManualFreezeHoldsUntilEndedThenFadesOverTheEndsFadeTime) {
    MakeFreezeRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    r.BeginFreezeScreen(5000, 1000, frmFreezeUntilManualOFF);
    EXPECT_TRUE(r.FreezeScreenActuallyIsON());
    EXPECT_FALSE(r.FreezeScreenRequested());
    EXPECT_EQ(r.FreezeScreenFactor(), 1.0f);
    // A second begin changes nothing.
    r.BeginFreezeScreen(100, 100, rfmImmediate);
    EXPECT_EQ(RendererPeer::FFreezeScreenMode(r).load(), frmFreezeUntilManualOFF);
    EXPECT_EQ(RendererPeer::FFreezeScreenFadeDurationMS(r).load(), 1000);
    r.SetBlendOutScreen(true);
    EXPECT_EQ(r.BlackFreezeScreenToStr(), QStringLiteral(" BS FS"));
    // A local screen in preview mode shows neither, and its status says so.
    RendererPeer::FLocalScreen_PreviewMode(r).store(true);
    EXPECT_EQ(r.BlackFreezeScreenToStr(), QString());
    RendererPeer::FLocalScreen_PreviewMode(r).store(false);
    // Held well past its time-out.
    Advance(20000);
    Idle();
    EXPECT_EQ(r.FreezeScreenFactor(), 1.0f);
    // An end in the manual mode again leaves it holding; another mode fades
    // over the fade time the end gave.
    EXPECT_TRUE(r.EndFreezeScreen(400, frmFreezeUntilManualOFF));
    Advance(1000);
    EXPECT_EQ(r.FreezeScreenFactor(), 1.0f);
    RendererPeer::FEndedFreezeScreenByEndFreezeCommand(r).store(false);
    EXPECT_TRUE(r.EndFreezeScreen(400, rfmImmediate));
    EXPECT_FALSE(r.FreezeScreenActuallyIsON());
    Advance(100);
    EXPECT_NEAR(r.FreezeScreenFactor(), 0.75f, 0.01f);
    EXPECT_NE(Overlay_FreezeText(r).indexOf(QStringLiteral("FREEZE SCREEN @Fade mode (400ms fade time)")), -1);
    Advance(200);
    EXPECT_NEAR(r.FreezeScreenFactor(), 0.25f, 0.01f);
    EXPECT_TRUE(r.FreezeScreenInProgress());
    Advance(100);
    EXPECT_FALSE(r.FreezeScreenInProgress());
    EXPECT_EQ(r.FreezeScreenFactor(), 0.0f);
    EXPECT_FALSE(r.EndFreezeScreen(400, rfmImmediate));
}

TEST_F(RendererFreezeTest, ImmediateFreezeHoldsItsShortTimeThenTheIdleActionFadesIt) {
    MakeFreezeRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    r.BeginFreezeScreen(5000, 1000, rfmImmediate);
    ASSERT_TRUE(r.FreezeScreenInProgress());
    Advance(50);
    Idle();
    EXPECT_FALSE(r.ReadyForEndFreezeScreenCommand());
    EXPECT_TRUE(r.FreezeScreenActuallyIsON());
    // 100 ms, not 5000: ready for the end, which the idle action gives.
    Advance(100);
    EXPECT_TRUE(r.ReadyForEndFreezeScreenCommand());
    Idle();
    EXPECT_FALSE(r.FreezeScreenActuallyIsON());
    Advance(500);
    EXPECT_NEAR(r.FreezeScreenFactor(), 0.5f, 0.01f);
    Advance(600);
    EXPECT_FALSE(r.FreezeScreenInProgress());
}

TEST_F(RendererFreezeTest, AnEndWhileAProjectLoadsIsRefusedAndTheFreezeKeepsHolding) {
    MakeFreezeRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    FTransport.Loading.store(true);
    r.BeginFreezeScreen(0, 0, rfmImmediate);
    Advance(1000);
    EXPECT_FALSE(r.EndFreezeScreen(0, rfmImmediate));
    EXPECT_EQ(r.FreezeScreenFactor(), 1.0f);
    FTransport.Loading.store(false);
    // Fade time 0: the freeze ends in the next frame.
    EXPECT_TRUE(r.EndFreezeScreen(0, rfmImmediate));
    Advance(1);
    EXPECT_FALSE(r.FreezeScreenInProgress());
}

// An end that comes while the render thread holds its frame (a slow frame on
// a busy machine) is given by the idle action once the frame lets go.
TEST_F(RendererFreezeTest, AnEndThatMeetsALongFrameIsGivenByTheNextIdleAction) {
    zeltest::LogCapture log;
    MakeFreezeRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    // Held until ended, with no time of its own.
    r.BeginFreezeScreen(0, 0, frmFreezeUntilManualOFF);
    ASSERT_TRUE(r.FreezeScreenActuallyIsON());
    std::atomic<bool> held{false}, release{false};
    std::thread frame([&] {
        r.EnterCriticalSection_Rendering(0xFFFFFFFFu);
        held.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r.LeaveCriticalSection_Rendering();
    });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(r.EndFreezeScreen(0, rfmImmediate));
    EXPECT_TRUE(r.FreezeScreenActuallyIsON());
    release.store(true);
    frame.join();
    Idle();
    EXPECT_FALSE(r.FreezeScreenActuallyIsON());
    Advance(1);
    EXPECT_FALSE(r.FreezeScreenInProgress());
    EXPECT_EQ(log.CountContaining("Freeze screen OFF waits for the frame being drawn"), 1);
    EXPECT_EQ(log.CountContaining("Freeze screen OFF (mode"), 1);
}

TEST_F(RendererFreezeTest, TheBlackScreenFadesAndTurnsBackFromWhereItWas) {
    MakeFreezeRenderer();
    TQMX_D3D_Renderer& r = *Renderer;
    r.SetBlendOutDurationDefault(1000);
    r.SetBlendOutScreen(true);
    Advance(1);
    Advance(250);
    EXPECT_NEAR(r.BlendOutAlpha(), 0.25f, 0.01f);
    // Back towards the picture from a quarter black: 250 ms to go.
    r.SetBlendOutScreen(false);
    Advance(1);
    Advance(125);
    EXPECT_NEAR(r.BlendOutAlpha(), 0.125f, 0.01f);
    Advance(200);
    EXPECT_EQ(r.BlendOutAlpha(), 0.0f);
    EXPECT_EQ(r.BlendStartTime(), 0);
}

}  // namespace
