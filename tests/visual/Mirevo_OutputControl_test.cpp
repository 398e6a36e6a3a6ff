// The visual output manager's switches of the output: on and off through the
// renderer (a stand-in frame backend whose device creation a test makes
// fail), full screen through the output window's entries of the main
// window's services, the global freeze with the stored settings, screenshots
// as PNG and JPEG, the full-screen resolution submenu's groups and columns,
// and the cameras' free mode.

#include "VisualTestSupport.h"
#include "export/InhibitStandIns.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "foundation/Global_StartupManager.h"
#include "project/Datei_SectionItem.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/InteractivityServices.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using namespace visualtest;

class OutputControlTest : public VisualManagerTest {
protected:
    // Writes a project file of what Write puts in and has the manager load
    // its values from it, as an open of a version 6 project does.
    void LoadWrittenValues(const QString& File, const std::function<void(TSectionItemDatei&)>& Write) {
        {
            TSectionItemDatei w;
            w.SetDateiName(File);
            ASSERT_TRUE(w.PrepareWriting());
            Write(w);
            ASSERT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(File);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = 6.0;
        Manager->LoadValues(r);
    }
    std::atomic<HRESULT> CreateDeviceResult{0};
    QObject OutputForm;
    std::vector<QString> WindowCalls;
    QImage WindowImage;

    void SetUp() override {
        VisualManagerTest::SetUp();
        FShuttingDownBefore = ApplicationIsShuttingDown.load();
        ApplicationIsShuttingDown = false;
        FFinishedBefore = GlobalFinishedInitialization.load();
        GlobalFinishedInitialization = false;
    }
    void TearDown() override {
        VisualManagerTest::TearDown();
        ApplicationIsShuttingDown = FShuttingDownBefore;
        GlobalFinishedInitialization = FFinishedBefore;
    }
    // A manager whose renderer draws through a stand-in frame backend.
    void MakeManagerWithRenderer() {
        UseLists({});
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = false;
        env.Frame.DeviceReady = [] { return true; };
        env.Frame.FrameBegin = [] { return HRESULT(0); };
        env.Frame.FrameEnd = [] {};
        env.Frame.RenderScene = [] { return true; };
        env.Frame.Present = [] { return HRESULT(0); };
        env.Frame.CreateDevice = [this] { return CreateDeviceResult.load(); };
        // A playing transport with a project, as the render thread reads it.
        TTransportServices transport = TransportServices();
        transport.TransportExists = [] { return true; };
        transport.TransportStatus = [] { return msPlaying; };
        transport.ProjectIsLoading = [] { return false; };
        transport.HasCurrentProject = [] { return true; };
        transport.UpdatePlayPosition = [] { return int64_t{0}; };
        SetTransportServices(transport);
        // The output window's part of the switches, set before the renderer's
        // threads read the services.
        TOutputWindowServices window = OutputWindowServices();
        window.OutputWindowEnterFullscreen = [this](int Screen) {
            WindowCalls.push_back(QStringLiteral("enter ") + QString::number(Screen));
        };
        window.OutputWindowLeaveFullscreen = [this] { WindowCalls.push_back(QStringLiteral("leave")); };
        window.OutputWindowShowCursor = [this] { WindowCalls.push_back(QStringLiteral("cursor")); };
        window.OutputWindowPicture = [this] { return WindowImage; };
        SetOutputWindowServices(window);
        Manager = std::make_unique<TMirevoManager>(0);
        Manager->AdoptRenderer(std::make_unique<TQMX_D3D_Renderer>(&Manager->GetMirevo_GlobalDevice(0)->Status, env));
        Manager->SetOutputForm(&OutputForm);
    }

private:
    bool FShuttingDownBefore = false;
    bool FFinishedBefore = false;
};

TEST_F(OutputControlTest, SwitchingOnStartsTheRendererAndAFailedStartIsLoggedAsFailed) {
    zeltest::LogCapture log;
    MakeManagerWithRenderer();
    CreateDeviceResult = HRESULT(0x80004005);
    Manager->Finished_Initialization();
    // The device could not be made: the output stays off and says so.
    EXPECT_FALSE(Manager->Enabled());
    EXPECT_TRUE(log.Contains(QStringLiteral("Initializing Screen FAILED")));
    EXPECT_FALSE(log.Contains(QStringLiteral("Initializing Screen OK")));

    CreateDeviceResult = HRESULT(0);
    Manager->SetEnabled(true);
    EXPECT_TRUE(Manager->Enabled());
    EXPECT_TRUE(Manager->D3DRenderer()->RendererInitialized());
    EXPECT_TRUE(log.Contains(QStringLiteral("Initializing Screen OK")));

    Manager->SetEnabled(false);
    EXPECT_FALSE(Manager->Enabled());
    EXPECT_FALSE(Manager->D3DRenderer()->RendererInitialized());
    EXPECT_TRUE(log.Contains(QStringLiteral("Disabling Screen OK")));
}

TEST_F(OutputControlTest, FullScreenGoesThroughTheWindowAndBackAndKeepsTheOutputOn) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    ASSERT_TRUE(Manager->Enabled());
    Manager->SetFullScreen(true);
    EXPECT_TRUE(Manager->FullScreen());
    EXPECT_TRUE(Manager->D3DRenderer()->Fullscreen());
    EXPECT_TRUE(Manager->Enabled());
    Manager->SetFullScreen(true);  // unchanged: nothing again
    Manager->SetFullScreen(false);
    EXPECT_FALSE(Manager->FullScreen());
    EXPECT_FALSE(Manager->D3DRenderer()->Fullscreen());
    EXPECT_EQ(WindowCalls,
              (std::vector<QString>{QStringLiteral("enter 0"), QStringLiteral("cursor"), QStringLiteral("leave")}));
    // Without an output window nothing is switched.
    Manager->SetOutputForm(nullptr);
    Manager->SetFullScreen(true);
    EXPECT_FALSE(Manager->FullScreen());
}

TEST_F(OutputControlTest, TheGlobalFreezeTakesTheStoredValuesAndKeepsTheUsersMode) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    // -1 takes the stored time-out and fade (1000 each by default).
    EXPECT_TRUE(Manager->BeginGlobalFreezeScreen(rfmWaitUntilLoaded, -1, -1, 2));
    EXPECT_EQ(RendererPeer::FFreezeScreenMode(*r).load(), rfmWaitUntilLoaded);
    EXPECT_EQ(RendererPeer::FFreezeScreenTimeOutMS(*r).load(), 1000);
    EXPECT_EQ(RendererPeer::FFreezeScreenFadeDurationMS(*r).load(), 1000);
    // Ended without a fade.
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenFadeDurationMS"), 0));
    Manager->EndGlobalFreezeScreen();
    ASSERT_TRUE(zeltest::WaitUntil([r] { return !r->FreezeScreenInProgress(); }, 10000));
    EXPECT_FALSE(Manager->BeginGlobalFreezeScreen(rfmImmediate, -1, -1, 3));
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenEnabled"), false));
    EXPECT_FALSE(Manager->BeginGlobalFreezeScreen(rfmImmediate, -1, -1, 0));
    EXPECT_FALSE(Manager->TryBeginGlobalFreezeScreenIfEnabled());
    // A client following its server freezes with the global switch off.
    const TInteractivityServices saved = InteractivityServices();
    TInteractivityServices slave = saved;
    slave.ClientIsConnectedAndInSlaveMode = [] { return true; };
    SetInteractivityServices(slave);
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenMode"), int(frmFreezeUntilManualOFF)));
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(Manager->TryBeginGlobalFreezeScreenIfEnabled());
    SetInteractivityServices(saved);
    // Played immediately; the user's setting stays "until switched off".
    EXPECT_EQ(RendererPeer::FFreezeScreenMode(*r).load(), rfmImmediate);
    EXPECT_EQ(Manager->IniSettings().GlobalFreezeScreenMode, int(frmFreezeUntilManualOFF));

    // A locator moved by the mouse freezes only when that is switched on
    // (off by default), whatever the global switch says.
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenFadeDurationMS"), 0));
    Manager->EndGlobalFreezeScreen();
    ASSERT_TRUE(zeltest::WaitUntil([r] { return !r->FreezeScreenInProgress(); }, 10000));
    EXPECT_FALSE(Manager->TryBeginGlobalFreezeScreenForMouseMove());
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("GlobalFreezeScreenEnabledForMouseMove"), true));
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("GlobalFreezeScreenEnabledForMouseMove")), QVariant(true));
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenTimeOutMS"), 2500));
    EXPECT_TRUE(Manager->TryBeginGlobalFreezeScreenForMouseMove());
    EXPECT_EQ(RendererPeer::FFreezeScreenTimeOutMS(*r).load(), 2500);
    EXPECT_EQ(RendererPeer::FFreezeScreenMode(*r).load(), rfmImmediate);
}

// The global freeze asked for in two steps: the request returns before the
// capture, the wait for it is made once, by the asking thread only, and logs
// the freeze as the one-step begin does; unloading the scene's objects waits
// for it first. Switched off, nothing is asked for and nothing waited.
TEST_F(OutputControlTest, TheGlobalFreezeAskedForIsWaitedForOnceByItsThreadOrByTheUnload) {
    zeltest::LogCapture log;
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenFadeDurationMS"), 0));
    // The freeze's line ends with its stand and the fade set above.
    const QString on = QStringLiteral(", stand 100 ms, fade 0 ms)");
    const auto endFreeze = [&] {
        Manager->EndGlobalFreezeScreen();
        return zeltest::WaitUntil([r] { return !r->FreezeScreenInProgress(); }, 10000);
    };
    struct Case {
        const char* Name;
        std::function<void()> Wait;
    };
    const Case cases[] = {
        {"the wait", [&] { Manager->WaitForGlobalFreezeScreen(); }},
        {"the unload",
         [&] {
             r->SetUnloadAll(true);
             r->SetUnloadAll(false);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        log.Clear();
        ASSERT_TRUE(Manager->TryRequestGlobalFreezeScreenIfEnabled());
        EXPECT_TRUE(r->FreezeScreenInProgress());
        // Another thread's wait returns at once and logs nothing.
        std::thread([&] { Manager->WaitForGlobalFreezeScreen(); }).join();
        EXPECT_EQ(log.CountContaining(QStringLiteral("Freeze screen ON")), 0);
        k.Wait();
        EXPECT_EQ(log.CountContaining(QStringLiteral("Freeze screen ON")), 1);
        EXPECT_EQ(log.CountContaining(on), 1);
        Manager->WaitForGlobalFreezeScreen();
        EXPECT_EQ(log.CountContaining(QStringLiteral("Freeze screen ON")), 1);
        ASSERT_TRUE(endFreeze());
    }

    // The one-step begin leaves nothing to wait for.
    log.Clear();
    ASSERT_TRUE(Manager->TryBeginGlobalFreezeScreenIfEnabled());
    EXPECT_EQ(log.CountContaining(on), 1);
    Manager->WaitForGlobalFreezeScreen();
    EXPECT_EQ(log.CountContaining(QStringLiteral("Freeze screen ON")), 1);
    ASSERT_TRUE(endFreeze());

    log.Clear();
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("GlobalFreezeScreenEnabled"), false));
    EXPECT_FALSE(Manager->TryRequestGlobalFreezeScreenIfEnabled());
    EXPECT_FALSE(r->FreezeScreenInProgress());
    Manager->WaitForGlobalFreezeScreen();
    EXPECT_EQ(log.CountContaining(QStringLiteral("Freeze screen")), 0);
}

// The page's back-buffer outline switch and the renderer's formats reach the
// renderer: the outline's switch at once, the formats as the wanted ones of
// its next start; the swap-chain format by its index in the renderer's list.
TEST_F(OutputControlTest, TheOutlineSwitchAndTheFormatsGoToTheRenderer) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    EXPECT_TRUE(RendererPeer::FDoDrawBackBufferRect_UntilTime(*r).load());
    for (const char* key : {"DoDrawBackBufferRect_UntilTime", "D3D12_TextureFormat_DepthBuffer",
                            "D3D12_TextureFormat_BackbufferTexture", "SwapChainFormat_Index"})
        EXPECT_TRUE(TMirevoManager::ScreenSettingTakesEffect(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("DoDrawBackBufferRect_UntilTime"), false));
    EXPECT_FALSE(RendererPeer::FDoDrawBackBufferRect_UntilTime(*r).load());
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("D3D12_TextureFormat_DepthBuffer"), 45));
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("D3D12_TextureFormat_BackbufferTexture"), 87));
    EXPECT_EQ(r->D3D12_TextureFormat_DepthBuffer_Wanted(), DXGI_FORMAT(45));
    EXPECT_EQ(r->D3D12_TextureFormat_BackbufferTexture_Wanted(), DXGI_FORMAT(87));
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("D3D12_TextureFormat_BackbufferTexture")).toInt(), 87);
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("SwapChainFormat_Index"), 1));
    EXPECT_EQ(r->Enumeration()->GetDXGI_SwapchainFormatUsed(), DXGI_FORMAT(87));
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("SwapChainFormat_Index")).toInt(), 1);
    EXPECT_FALSE(Manager->SetScreenSetting(QStringLiteral("SwapChainFormat_Index"), 99));
    EXPECT_EQ(r->Enumeration()->GetDXGI_SwapchainFormatUsed(), DXGI_FORMAT(87));
}

// Starting to play ends a freeze that waits for the objects to load, at
// once; a freeze of another mode stays.
TEST_F(OutputControlTest, PlayingEndsAFreezeThatWaitsForLoading) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    struct Case {
        TQMX_RendererFreezeScreenMode Mode;
        bool Ended;
    };
    for (const Case& k : {Case{rfmWaitUntilLoaded, true}, Case{rfmImmediate, false}}) {
        SCOPED_TRACE(int(k.Mode));
        Manager->SetStatus(msStopped);
        EXPECT_TRUE(Manager->BeginGlobalFreezeScreen(k.Mode, 60000, 500, 2));
        ASSERT_TRUE(zeltest::WaitUntil([r] { return r->FreezeScreenActuallyIsON(); }, 10000));
        Manager->SetStatus(msPlaying);
        EXPECT_EQ(Manager->Status(), msPlaying);
        EXPECT_EQ(!r->FreezeScreenActuallyIsON(), k.Ended);
        if (k.Ended) EXPECT_EQ(RendererPeer::FFreezeScreenMode(*r).load(), rfmImmediate);
        r->EndFreezeScreen(0, rfmImmediate);
        ASSERT_TRUE(zeltest::WaitUntil([r] { return !r->FreezeScreenInProgress(); }, 10000));
    }
}

TEST_F(OutputControlTest, AScreenshotIsWrittenAsPngOrJpegAndAFailureIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeManagerWithRenderer();
    // Off: nothing is written, the reason is given.
    TMirevoScreenShotResult off = Manager->MakeAScreenShot(dir.filePath(QStringLiteral("off.png")), 0, false);
    EXPECT_FALSE(off.Written);
    EXPECT_FALSE(off.Error.isEmpty());
    Manager->Finished_Initialization();
    ASSERT_TRUE(Manager->Enabled());
    // No picture to read: reported, no file.
    TMirevoScreenShotResult none = Manager->MakeAScreenShot(dir.filePath(QStringLiteral("none.png")), 0, false);
    EXPECT_FALSE(none.Written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.png"))));

    WindowImage = QImage(40, 30, QImage::Format_RGBA8888);
    WindowImage.fill(QColor(200, 40, 10));
    struct Case {
        const char* Name;
        const char* Written;
        const char* Format;
    };
    for (const Case& c : {Case{"shot.png", "shot.png", "png"}, Case{"shot.bmp", "shot.png", "png"},
                          Case{"thumb.jpg", "thumb.jpg", "jpeg"}, Case{"THUMB.JPG", "THUMB.JPG", "jpeg"}}) {
        const TMirevoScreenShotResult result =
            Manager->MakeAScreenShot(dir.filePath(QString::fromLatin1(c.Name)), 0, false);
        ASSERT_TRUE(result.Written) << c.Name << " " << result.Error.toStdString();
        EXPECT_EQ(result.FileName, dir.filePath(QString::fromLatin1(c.Written))) << c.Name;
        QImageReader reader(result.FileName);
        EXPECT_EQ(reader.format(), QByteArray(c.Format)) << c.Name;
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), WindowImage.size()) << c.Name;
        const QColor pixel = back.pixelColor(20, 15);
        EXPECT_NEAR(pixel.red(), 200, 4) << c.Name;
        EXPECT_NEAR(pixel.green(), 40, 4) << c.Name;
        EXPECT_NEAR(pixel.blue(), 10, 4) << c.Name;
    }
}

TEST(OutputControlNames, ScreenshotNamesInTheFolderCarryTheProjectAndNoDotsOrColons) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString name = ScreenShotFileName(QString(), QStringLiteral("/shots"), QStringLiteral("/p/My Show.zel"), at);
    EXPECT_TRUE(name.startsWith(QStringLiteral("/shots/Screenshot My Show "))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
    const QString stamp = name.mid(QStringLiteral("/shots/").size()).chopped(4);
    EXPECT_FALSE(stamp.contains(u':') || stamp.contains(u'.')) << stamp.toStdString();
    EXPECT_EQ(ScreenShotFileName(QStringLiteral("/a/b.jpeg"), QString(), QString(), at), QStringLiteral("/a/b.jpeg"));
    EXPECT_EQ(ScreenShotFileName(QStringLiteral("/a/b"), QString(), QString(), at), QStringLiteral("/a/b.png"));
}

// Modes as the renderer lists them: borderless ones, then exclusive modes of
// an output in groups of one size.
std::vector<TMirevoFullscreenModeItem> borderlessModes(int Count) {
    std::vector<TMirevoFullscreenModeItem> modes;
    for (int i = 0; i < Count; ++i)
        modes.push_back({QStringLiteral("Borderless %1").arg(i), QString(), QRect(0, 0, 1920, 1080)});
    return modes;
}

void addExclusive(std::vector<TMirevoFullscreenModeItem>& Modes, int Count, const QRect& Rect, int Output) {
    for (int i = 0; i < Count; ++i) {
        TMirevoFullscreenModeItem m{QStringLiteral("Exclusive %1").arg(i),  QString(), Rect, true, true, Output,
                                    QStringLiteral("Output %1").arg(Output)};
        Modes.push_back(m);
    }
}

int columnBreaks(const std::vector<TMirevoMenuEntry>& Entries) {
    int n = 0;
    for (const TMirevoMenuEntry& e : Entries) n += (e.ColumnBreak ? 1 : 0) + columnBreaks(e.Children);
    return n;
}

TEST(OutputControlMenus, ColumnsBreakOnlyAtGroupChangesAndExclusiveModesGoBelowTheirOutput) {
    // 80 modes of one group: one column, no separators.
    TMirevoMenuModel one = BuildFullscreenResolutionMenuModel(borderlessModes(80), 3);
    EXPECT_EQ(one.Entries.size(), 80u);
    EXPECT_EQ(columnBreaks(one.Entries), 0);
    EXPECT_TRUE(one.Entries[3].Checked);
    EXPECT_EQ(one.InfoCaption, QStringLiteral("Fullscreen resolution: Borderless 3 ..."));

    // Two borderless modes, then exclusive modes of output 1 in two sizes:
    // a group change after a full column starts a new column instead of a
    // separator.
    std::vector<TMirevoFullscreenModeItem> modes = borderlessModes(2);
    addExclusive(modes, 40, QRect(0, 0, 1280, 720), 1);
    addExclusive(modes, 2, QRect(0, 0, 1920, 1080), 1);
    const TMirevoMenuModel model = BuildFullscreenResolutionMenuModel(modes, 43);
    ASSERT_EQ(model.Entries.size(), 4u);  // two modes, a line, the output's submenu
    EXPECT_TRUE(model.Entries[2].Separator);
    EXPECT_EQ(model.Entries[2].Name, QStringLiteral("MI_FSM_Line3"));
    const TMirevoMenuEntry& output = model.Entries.back();
    EXPECT_EQ(output.Name, QStringLiteral("MI_FSM_Exclusive_ForOutput1"));
    EXPECT_EQ(output.Caption, QStringLiteral("Output 1"));
    EXPECT_TRUE(output.Checked);
    ASSERT_EQ(output.Children.size(), 42u);
    EXPECT_TRUE(output.Children[40].ColumnBreak);
    EXPECT_EQ(output.Children[40].Name, QStringLiteral("MI_FSM42"));
    EXPECT_EQ(output.Children[41].Tag, 43);
    EXPECT_TRUE(output.Children[41].Checked);
    EXPECT_EQ(columnBreaks(model.Entries), 1);
}

TEST_F(OutputControlTest, CamerasCountTheirFreeModeAndComeBackUnderCommandControl) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    ASSERT_TRUE(Manager->Enabled());
    const int tag = Manager->CameraModeChangedTag();
    Manager->SetUserCameraControlActive(true);
    EXPECT_TRUE(Manager->Mirevo_ActiveSceneDevice()->FreeCameraMode());
    EXPECT_EQ(Manager->CamerasInFreeMode(), 1);
    EXPECT_GT(Manager->CameraModeChangedTag(), tag);
    Manager->SetMirevo_ActiveSceneDevice(Manager->SceneDevice(5));
    Manager->ActiveCameraToFreeCameraMode();
    EXPECT_EQ(Manager->CamerasInFreeMode(), 2);
    Manager->ActiveCameraToShowPosition();
    EXPECT_FALSE(Manager->SceneDevice(5)->FreeCameraMode());
    EXPECT_FALSE(Manager->UserCameraControlActive());
    EXPECT_EQ(Manager->CamerasInFreeMode(), 1);
    Manager->Cameras_EnableAll();
    EXPECT_EQ(Manager->CamerasInFreeMode(), 0);
    EXPECT_EQ(Manager->Mirevo_ActiveSceneDevice(), Manager->SceneDevice(5));

    // To the initial position: free, counted once, the controllers at rest.
    TMirevo_SceneDevice* scene = Manager->SceneDevice(5);
    Manager->D3DRenderer()->Init_InputController(2, 10.0f, 100.0f, 50000, 100, 0);
    ASSERT_EQ(Manager->D3DRenderer()->InputController(2).VDestination, 10.0f);
    Manager->ActiveCameraToInitialPosition();
    EXPECT_TRUE(scene->FreeCameraMode());
    EXPECT_TRUE(scene->CameraHasInitialStatus());
    EXPECT_EQ(Manager->CamerasInFreeMode(), 1);
    EXPECT_EQ(Manager->D3DRenderer()->InputController(2).VDestination, 0.0f);
    Manager->ActiveCameraToInitialPosition();
    EXPECT_EQ(Manager->CamerasInFreeMode(), 1);
    Manager->ActiveCameraToShowPosition();
    EXPECT_EQ(Manager->CamerasInFreeMode(), 0);
}

// A project's screen rectangle is read back as it was; an empty or inverted
// one becomes the output window's bounds.
TEST_F(OutputControlTest, AnInvalidScreenRectangleBecomesTheOutputWindowsBounds) {
    MakeManagerWithRenderer();
    const QRect window(40, 30, 640, 360);
    OutputForm.setProperty("frameGeometry", window);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("screen.ini"));
    struct Case {
        const char* Rect;
        QRect Expected;
    };
    for (const Case& k :
         {Case{"10;20;110;70", QRect(10, 20, 100, 50)}, Case{"0;0;0;0", window}, Case{"200;50;100;90", window}}) {
        SCOPED_TRACE(k.Rect);
        ASSERT_NO_FATAL_FAILURE(LoadWrittenValues(file, [&](TSectionItemDatei& w) {
            w.WriteItemLine(QStringLiteral("Mirevo_GlobalDevice_0"), QStringLiteral("ScreenRect"),
                            QString::fromLatin1(k.Rect));
        }));
        EXPECT_EQ(Manager->GlobalDeviceSettings()->FScreenRect, k.Expected);
    }
}

// A project names and switches the devices it has a section for (an item it
// lacks keeps the device's value); the devices without one keep theirs.
TEST_F(OutputControlTest, DevicesTakeTheirSectionOfTheProjectAndTheOthersKeepTheirValues) {
    MakeManagerWithRenderer();
    TMirevo_ObjectDevice* named = Manager->ObjectDevice(3);
    TMirevo_ObjectDevice* nameOnly = Manager->ObjectDevice(4);
    TMirevo_ObjectDevice* absent = Manager->ObjectDevice(7);
    TMirevo_SceneDevice* scene = Manager->SceneDevice(5);
    nameOnly->SetEnabled(true);
    absent->SetDevName(QStringLiteral("Kept"));
    absent->SetEnabled(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("devices.ini"));
    ASSERT_NO_FATAL_FAILURE(LoadWrittenValues(file, [&](TSectionItemDatei& w) {
        w.WriteString(named->DefaultDevName(), QStringLiteral("Name"), QStringLiteral("Stage left"));
        w.WriteBoolean(named->DefaultDevName(), QStringLiteral("Enabled"), true);
        w.WriteString(nameOnly->DefaultDevName(), QStringLiteral("Name"), QStringLiteral("Screen"));
        w.WriteString(scene->DefaultDevName(), QStringLiteral("Name"), QStringLiteral("Camera"));
    }));
    EXPECT_EQ(named->DevName(), QStringLiteral("Stage left"));
    EXPECT_TRUE(named->Enabled());
    EXPECT_EQ(nameOnly->DevName(), QStringLiteral("Screen"));
    EXPECT_TRUE(nameOnly->Enabled());
    EXPECT_EQ(scene->DevName(), QStringLiteral("Camera"));
    EXPECT_EQ(absent->DevName(), QStringLiteral("Kept"));
    EXPECT_TRUE(absent->Enabled());
    EXPECT_FALSE(Manager->ObjectDevice(8)->Enabled());
}

}  // namespace

namespace {

// A video objects manager that counts the resynchronisations asked of it.
class TCountingVideos : public IVideoObjectsManager {
public:
    int Syncs = 0;
    void IdleAction(QObject*, int64_t) override {}
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int, bool, int64_t*) override { return 0; }
    void UpdatePlayersStreamingMediaData() override {}
    TVideoWaitResult SyncVideos(bool) override {
        ++Syncs;
        return wrSignaled;
    }
};

// The output's status text follows each status change ("Stopped", "Paused",
// none while playing, none at all with the play status display off), and
// the video players follow the clock again when the show stops or leaves
// the stop, not between pause and play.
TEST_F(OutputControlTest, AStatusChangeSetsTheStatusTextAndResynchronisesTheVideos) {
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    TCountingVideos videos;
    r->SetVideoObjectsManager(&videos);
    Manager->SetEnabled(true);
    struct Step {
        TMediaStatus To;
        const char* Text;
        int Syncs;
    };
    const Step steps[] = {{msPaused, "Paused", 1},   {msPlaying, "", 1}, {msPaused, "Paused", 1},
                          {msStopped, "Stopped", 2}, {msPlaying, "", 3}, {msStopped, "Stopped", 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.To));
        Manager->SetStatus(s.To);
        EXPECT_EQ(Manager->Status(), s.To);
        EXPECT_EQ(r->GetStatusStr(), QString::fromLatin1(s.Text));
        EXPECT_EQ(videos.Syncs, s.Syncs);
    }
    // The same status again changes nothing.
    Manager->SetStatus(msStopped);
    EXPECT_EQ(videos.Syncs, 4);
    ASSERT_TRUE(Manager->SetIniValue(QStringLiteral("Display_PlayStatus"), false));
    Manager->SetStatus(msPaused);
    EXPECT_EQ(r->GetStatusStr(), QString());
    // As the program lets go of its players: the frame in flight may still
    // be calling them.
    r->SetVideoObjectsManager(nullptr);
    EXPECT_TRUE(r->WaitForBlockedEvent(5000, false));
}

// In a window the screensaver is held off from pause or play until the stop
// (a pause while playing changes nothing); in full screen the stop keeps it
// off. A change from the transport's thread reaches the bus on the main
// thread.
TEST_F(OutputControlTest, InAWindowTheScreenSaverIsHeldOffWhileTheShowPausesOrPlays) {
    exporttest::TInhibitBus bus;
    if (!bus.Ready()) GTEST_SKIP() << "no dbus-daemon for the stand-in services";
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    ASSERT_FALSE(Manager->FullScreen());
    struct Step {
        TMediaStatus To;
        bool Held;
        int Inhibits;
    };
    const Step steps[] = {{msPaused, true, 1},   {msPlaying, true, 1}, {msPaused, true, 1},
                          {msStopped, false, 1}, {msPlaying, true, 2}, {msStopped, false, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.To));
        Manager->SetStatus(s.To);
        EXPECT_TRUE(zeltest::WaitUntil([&] {
            return Manager->ScreenSaverInhibited() == s.Held && bus.Services->ScreenSaverHeld.load() == s.Held &&
                   bus.Services->ScreenSaverInhibits.load() == s.Inhibits;
        }));
    }
    std::thread transport([&] { Manager->SetStatus(msPlaying); });
    transport.join();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->ScreenSaverInhibited(); }));

    // Full screen holds it off; the stop there keeps it off, the way back
    // into the window gives it back.
    Manager->SetFullScreen(true);
    ASSERT_TRUE(Manager->FullScreen());
    Manager->SetStatus(msStopped);
    EXPECT_TRUE(Manager->ScreenSaverInhibited());
    Manager->SetFullScreen(false);
    EXPECT_TRUE(
        zeltest::WaitUntil([&] { return !Manager->ScreenSaverInhibited() && !bus.Services->ScreenSaverHeld.load(); }));
    Manager->SetEnabled(false);
}

// The bus calls are not the show's main thread's: a service that answers
// only after the pause has gone through still gets its hold, and the stop
// gives it back.
TEST_F(OutputControlTest, AScreenSaverServiceThatAnswersLateStillGetsItsHoldGivenBack) {
    exporttest::TInhibitBus bus;
    if (!bus.Ready()) GTEST_SKIP() << "no dbus-daemon for the stand-in services";
    MakeManagerWithRenderer();
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    bus.Services->AnswerLater = true;
    Manager->SetStatus(msPaused);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return bus.Services->Unanswered() == 1; }));
    zeltest::CallOnThreadOf(bus.Services, [&] { bus.Services->AnswerNow(); });
    Manager->SetStatus(msStopped);
    EXPECT_TRUE(
        zeltest::WaitUntil([&] { return !Manager->ScreenSaverInhibited() && !bus.Services->ScreenSaverHeld.load(); }));
    EXPECT_EQ(bus.Services->ScreenSaverInhibits.load(), 1);
    Manager->SetEnabled(false);
}

TEST(MirevoBusyLoadingText, GrowsByADotAndShowsTheLoadingProgress) {
    EXPECT_EQ(MirevoBusyLoadingText(QString(), -1), QStringLiteral("busy"));
    EXPECT_EQ(MirevoBusyLoadingText(QStringLiteral("busy"), -1), QStringLiteral("busy."));
    EXPECT_EQ(MirevoBusyLoadingText(QStringLiteral("busy......"), -1), QStringLiteral("busy......."));
    EXPECT_EQ(MirevoBusyLoadingText(QStringLiteral("busy......."), -1), QStringLiteral("busy"));
    EXPECT_EQ(MirevoBusyLoadingText(QStringLiteral("busy."), 42.5), QStringLiteral("loading (42.5%)..."));
}

}  // namespace
