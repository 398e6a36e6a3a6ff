// The output window: what it shows through its services (pixels and a
// screenshot), its states, full screen on a chosen screen and back, the
// client size, and the double click that asks for a layout save.

#include "mainwindow/Form_MirevoOutput.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "services/MainWindowServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "support/SpawnedProgram.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class OutputWindow : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);
        WindowLayoutState.store(0);
        TRendererServices renderer;
        renderer.DeviceReady = [this] { return Ready; };
        renderer.PresentedPicture = [this] { return Picture; };
        renderer.FullscreenModeDescription = [] { return QStringLiteral("[1] borderless"); };
        renderer.ForceReInitialize = [this](const QString& Reason) { ReInits << Reason; };
        SetRendererServices(renderer);
        TVisualOutputServices visual;
        visual.VisualOutputEnabled = [this] { return Enabled; };
        visual.FullScreen = [this] { return FullScreen; };
        SetVisualOutputServices(visual);
        Window = std::make_unique<TFormMirevoOutput>();
    }
    void TearDown() override {
        Window.reset();
        SetMainWindowServices({});
        SetRendererServices({});
        SetVisualOutputServices({});
        SetGlobalLogCallback(nullptr);
    }

    // A picture of four coloured quarters.
    static QImage Quarters() {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y,
                               (y < 18 ? (x < 32 ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                                       : (x < 32 ? qRgb(30, 60, 230) : qRgb(240, 240, 240))));
        return image;
    }

    std::unique_ptr<TFormMirevoOutput> Window;
    bool Ready = false;
    bool Enabled = true;
    bool FullScreen = false;
    QImage Picture;
    QStringList ReInits;
};

TEST_F(OutputWindow, ShowsThePresentedPictureOnlyWhileTheDeviceIsReady) {
    Window->resize(320, 180);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Screen"));
    EXPECT_EQ(Window->minimumSize(), QSize(100, 100));

    Picture = Quarters();
    // Device not ready: black, the picture is not drawn.
    QImage shot = Window->grab().toImage();
    EXPECT_EQ(shot.pixel(80, 45), qRgb(0, 0, 0));

    Ready = true;
    shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("output_window_picture"))));
    EXPECT_EQ(shot.pixel(80, 45), qRgb(220, 30, 30));
    EXPECT_EQ(shot.pixel(240, 45), qRgb(30, 200, 40));
    EXPECT_EQ(shot.pixel(80, 135), qRgb(30, 60, 230));
    EXPECT_EQ(shot.pixel(240, 135), qRgb(240, 240, 240));

    // The output switched off: the panel says so.
    Enabled = false;
    Window->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_TRUE(Window->Panel_EnableScreen->isVisible());
    EXPECT_EQ(Window->Panel_EnableScreen->text(), QStringLiteral("Screen disabled"));
    shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("output_window_disabled"))));
    EXPECT_NE(shot.pixel(80, 45), qRgb(220, 30, 30));

    // A double click on the panel switches the output on.
    QList<bool> switched;
    TVisualOutputServices visual = VisualOutputServices();
    visual.SetVisualOutputEnabled = [&switched](bool Value) { switched << Value; };
    SetVisualOutputServices(visual);
    QTest::mouseDClick(Window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(switched, QList<bool>{true});
    EXPECT_FALSE(Window->isMaximized());
}

// While the renderer presents into the window and nothing of Qt's is over it,
// the window holds no window-sized backing store; the caption bar, the
// disabled panel and the renderer's end bring the painted window back.
TEST_F(OutputWindow, HoldsNoBackingStoreWhileOnlyTheRendererPresents) {
    bool presents = true;
    TRendererServices renderer = RendererServices();
    renderer.PresentsIntoOutputWindow = [&presents] { return presents; };
    SetRendererServices(renderer);
    Ready = true;
    Picture = Quarters();
    Window->setGeometry(100, 100, 320, 180);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QCursor::setPos(Window->mapToGlobal(QPoint(10, 170)));
    int64_t now = 1000;
    const auto idle = [&] {
        Window->IdleAction(nullptr, now += 300);
        QCoreApplication::processEvents();
    };
    const auto storeSize = [this] { return Window->backingStore()->size(); };
    idle();
    EXPECT_EQ(storeSize(), QSize(1, 1));
    // Resizing and exposing paint nothing through the store.
    Window->resize(400, 225);
    Window->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(storeSize(), QSize(1, 1));

    // The caption bar is painted through the store; hidden again, the store
    // goes.
    QCursor::setPos(Window->mapToGlobal(QPoint(390, 10)));
    idle();
    ASSERT_TRUE(Window->Panel_ScreenButtons->isVisible());
    EXPECT_EQ(storeSize(), QSize(400, 225));
    QCursor::setPos(Window->mapToGlobal(QPoint(10, 200)));
    now += 2000;
    idle();
    ASSERT_FALSE(Window->Panel_ScreenButtons->isVisible());
    EXPECT_EQ(storeSize(), QSize(1, 1));

    // The disabled panel shows through the store.
    Enabled = false;
    idle();
    EXPECT_TRUE(Window->Panel_EnableScreen->isVisible());
    EXPECT_EQ(storeSize(), QSize(400, 225));
    Enabled = true;
    idle();
    EXPECT_EQ(storeSize(), QSize(1, 1));

    // The renderer no longer presents: an exposed window paints its own
    // picture again, before the next idle pass.
    presents = false;
    Window->update();
    for (int i = 0; i < 50 && storeSize() != QSize(400, 225); ++i) QTest::qWait(10);
    EXPECT_EQ(storeSize(), QSize(400, 225));
    const QImage shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("output_window_after_presenting"))));
    EXPECT_EQ(shot.pixel(100, 50), qRgb(220, 30, 30));
    EXPECT_EQ(shot.pixel(300, 170), qRgb(240, 240, 240));
}

// The pointer hides over a ready output after the hiding delay; a message box
// shows it at once and the delay starts again.
TEST_F(OutputWindow, DefaultCursorShowsThePointerUntilTheDelayHasPassedAgain) {
    Ready = true;
    Window->resize(320, 180);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QCursor::setPos(Window->mapToGlobal(QPoint(160, 90)));
    tlforms::PassProgramTime(1);  // the move itself shows the pointer
    tlforms::PassProgramTime(3001);
    Window->CheckCursorVisibility(false);
    ASSERT_TRUE(Window->CursorHidden());
    ASSERT_EQ(Window->cursor().shape(), Qt::BlankCursor);

    Window->ShowDefaultCursor();
    EXPECT_FALSE(Window->CursorHidden());
    EXPECT_EQ(Window->cursor().shape(), Qt::ArrowCursor);
    Window->CheckCursorVisibility(false);
    EXPECT_FALSE(Window->CursorHidden());
    tlforms::PassProgramTime(3001);
    Window->CheckCursorVisibility(false);
    EXPECT_TRUE(Window->CursorHidden());
}

// The buttons show while the pointer is over the window's upper right part
// or the caption above it, and hide two seconds after it left.
TEST_F(OutputWindow, CaptionButtonsFollowThePointerOverTheWindow) {
    Window->setGeometry(100, 100, 320, 180);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QCursor::setPos(Window->mapToGlobal(QPoint(310, 10)));
    QCoreApplication::processEvents();
    int64_t now = 1000;
    Window->IdleAction(nullptr, now += 300);
    ASSERT_TRUE(Window->underMouse());
    EXPECT_TRUE(Window->Panel_ScreenButtons->isVisible());

    QCursor::setPos(Window->mapToGlobal(QPoint(400, 300)));
    QCoreApplication::processEvents();
    ASSERT_FALSE(Window->underMouse());
    Window->IdleAction(nullptr, now += 300);
    EXPECT_TRUE(Window->Panel_ScreenButtons->isVisible()) << "kept for two seconds";
    Window->IdleAction(nullptr, now += 2000);
    EXPECT_FALSE(Window->Panel_ScreenButtons->isVisible());

    // Over the lower left part the buttons stay hidden.
    QCursor::setPos(Window->mapToGlobal(QPoint(10, 170)));
    QCoreApplication::processEvents();
    Window->IdleAction(nullptr, now += 300);
    EXPECT_FALSE(Window->Panel_ScreenButtons->isVisible());

    // Over the caption above the upper right part they show again.
    QCursor::setPos(Window->mapToGlobal(QPoint(310, -20)));
    QCoreApplication::processEvents();
    ASSERT_FALSE(Window->underMouse());
    Window->IdleAction(nullptr, now += 300);
    EXPECT_TRUE(Window->Panel_ScreenButtons->isVisible());
}

TEST_F(OutputWindow, StatesFullScreenAndBackKeepTheWindowedBounds) {
    Window->setGeometry(40, 50, 300, 200);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const QRect windowed = Window->geometry();

    Window->MI_MaximizedClick();
    EXPECT_TRUE(Window->isMaximized());
    Window->MI_MaximizedClick();
    EXPECT_FALSE(Window->isMaximized());
    Window->showMinimized();
    EXPECT_TRUE(Window->isMinimized());
    Window->showNormal();

    // A screen that does not exist means the first one.
    Window->EnterFullscreen(7);
    const QScreen* screen = QGuiApplication::screens().first();
    EXPECT_TRUE(Window->IsFullscreen());
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Window->geometry(), screen->geometry());
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("mirevo fullscreen [1] borderless"));
    // Maximising does nothing in full screen.
    Window->MI_MaximizedClick();
    EXPECT_EQ(Window->geometry(), screen->geometry());

    Window->LeaveFullscreen();
    EXPECT_FALSE(Window->IsFullscreen());
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Window->geometry(), windowed);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Screen"));

    // Borderless over bounds of their own (a work area): frameless at those
    // bounds, not in the window system's full-screen state; back as before.
    const QRect area = screen->geometry().adjusted(0, 40, 0, 0);
    Window->EnterFullscreenRect(area, 0);
    EXPECT_TRUE(Window->IsFullscreen());
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(Window->isFullScreen());
    EXPECT_EQ(Window->geometry(), area);
    Window->LeaveFullscreen();
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Window->geometry(), windowed);
    // Bounds that are exactly a screen's take the full-screen state.
    Window->EnterFullscreenRect(screen->geometry(), 0);
    EXPECT_EQ(Window->geometry(), screen->geometry());
    Window->LeaveFullscreen();
    EXPECT_EQ(Window->geometry(), windowed);
}

TEST_F(OutputWindow, ClientSizeKeepsTheRightEdgeAndReinitialisesOnlyOnAChange) {
    Window->setGeometry(100, 80, 320, 180);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const int right = Window->frameGeometry().right();
    Window->SetClientWindowSize(320, 180);
    EXPECT_TRUE(ReInits.isEmpty());
    Window->SetClientWindowSize(400, 225);
    EXPECT_EQ(Window->size(), QSize(400, 225));
    EXPECT_EQ(Window->frameGeometry().right(), right);
    EXPECT_EQ(ReInits, QStringList{QStringLiteral("Screen clientsize changed")});
}

TEST_F(OutputWindow, DoubleClickMaximisesAndAsksForALayoutSaveAlsoInFullScreen) {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Ready = true;
    QTest::mouseDClick(Window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(Window->isMaximized());
    EXPECT_EQ(WindowLayoutState.load(), 1);

    Window->showNormal();
    const QRect bounds = Window->geometry();
    FullScreen = true;
    WindowLayoutState.store(0);
    Window->MaximizeByDoubleClick();
    EXPECT_EQ(Window->geometry(), bounds);
    EXPECT_EQ(WindowLayoutState.load(), 1);

    // Without a ready device nothing happens.
    Ready = false;
    WindowLayoutState.store(0);
    Window->MaximizeByDoubleClick();
    EXPECT_EQ(WindowLayoutState.load(), 0);
}

TEST_F(OutputWindow, FullScreenButtonNamesAValidModeOnly) {
    int index = 7;
    TRendererServices renderer = RendererServices();
    renderer.FullscreenModeIndex = [&index] { return index; };
    renderer.FullscreenModesCount = [] { return 2; };
    SetRendererServices(renderer);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    int64_t now = 1000;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(Window->QMXSpeedButton_Fullscreen->text(), QStringLiteral("select mode"));
    index = 1;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(Window->QMXSpeedButton_Fullscreen->text(), QStringLiteral(" [1] borderless "));
    index = -1;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(Window->QMXSpeedButton_Fullscreen->text(), QStringLiteral(" [1] borderless "));
}

// The anti-aliasing and screen-settings buttons are off while nothing
// answers them, and call what answers them; the anti-aliasing button names
// the wanted mode; the hidden refresh-rate button keeps the rate.
TEST_F(OutputWindow, CaptionButtonsFollowTheirServices) {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    int64_t now = 1000;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_FALSE(Window->QMXSpeedButton_AntiAliasing_Enabled->isEnabled());
    EXPECT_FALSE(Window->QMXSpeedButton_ScreenSettingsDialog->isEnabled());
    EXPECT_EQ(Window->QMXSpeedButton_AntiAliasing_Enabled->text(), QStringLiteral("AA"));
    EXPECT_FALSE(Window->QMXSpeedButton_RefreshRate->isVisible());
    EXPECT_EQ(Window->QMXSpeedButton_RefreshRate->text(), QStringLiteral("000.000"));

    int settingsOpened = 0, menusBuilt = 0, mode = 0;
    float rate = 60000.0f / 1001.0f;
    QAction modeItem(QStringLiteral("4x MSAA"));
    TMainWindowServices S = MainWindowServices();
    S.OpenScreenSettingsDialog = [&settingsOpened] { ++settingsOpened; };
    SetMainWindowServices(S);
    TVisualOutputServices visual = VisualOutputServices();
    visual.Build_AntiAliasingModesSubMenu = [&menusBuilt, &modeItem](QMenu* Menu) {
        ++menusBuilt;
        Menu->addAction(&modeItem);
    };
    SetVisualOutputServices(visual);
    TRendererServices renderer = RendererServices();
    renderer.AntialiasingModeWanted = [&mode] { return mode; };
    renderer.RendererInitialized = [] { return true; };
    renderer.AntialiasingModeName = [](int Mode) {
        return Mode ? QStringLiteral("MSAA %1x").arg(Mode) : QStringLiteral("off");
    };
    renderer.AntialiasingModeDescription = [](int Mode) { return QStringLiteral("%1 samples").arg(Mode); };
    renderer.FullscreenRefreshRateHz = [&rate] { return rate; };
    SetRendererServices(renderer);
    Window->IdleAction(nullptr, now += 300);
    EXPECT_TRUE(Window->QMXSpeedButton_AntiAliasing_Enabled->isEnabled());
    EXPECT_TRUE(Window->QMXSpeedButton_ScreenSettingsDialog->isEnabled());
    EXPECT_EQ(Window->QMXSpeedButton_RefreshRate->text(), QStringLiteral("059.940"));
    EXPECT_FALSE(Window->QMXSpeedButton_RefreshRate->isVisible());

    struct Case {
        int Mode;
        bool Pressed;
        QString Caption;
        QString Hint;
    };
    for (const Case& c : {Case{0, false, " off ", "Antialiasing mode:\r\n0 samples"},
                          Case{4, true, " MSAA 4x ", "Antialiasing mode:\r\n4 samples"}}) {
        mode = c.Mode;
        Window->IdleAction(nullptr, now += 300);
        EXPECT_EQ(Window->QMXSpeedButton_AntiAliasing_Enabled->isChecked(), c.Pressed) << c.Mode;
        EXPECT_EQ(Window->QMXSpeedButton_AntiAliasing_Enabled->text(), c.Caption);
        EXPECT_EQ(Window->QMXSpeedButton_AntiAliasing_Enabled->toolTip(), c.Hint);
    }

    Window->QMXSpeedButton_ScreenSettingsDialog->click();
    EXPECT_EQ(settingsOpened, 1);
    // The click opens the modes menu, filled by the manager; the pressed
    // state stays with the wanted mode.
    Window->QMXSpeedButton_AntiAliasing_Enabled->click();
    EXPECT_TRUE(Window->QMXSpeedButton_AntiAliasing_Enabled->isChecked());
    QMenu* modes = Window->PopupMenu_mirevo_AntiAliasingModes;
    EXPECT_TRUE(modes->isVisible());
    EXPECT_EQ(menusBuilt, 1);
    EXPECT_EQ(modes->actions(), QList<QAction*>{&modeItem});
    modes->hide();
    // The refresh-rate menu opens empty.
    Window->PopupMenu_FullscreenRefreshrates->addAction(QStringLiteral("stale"));
    emit Window->PopupMenu_FullscreenRefreshrates->aboutToShow();
    EXPECT_TRUE(Window->PopupMenu_FullscreenRefreshrates->actions().isEmpty());
}

// The Screen-only button takes the main window's action's hint once and
// shows its checked state; a click runs the action.
TEST_F(OutputWindow, ScreenOnlyButtonMirrorsTheMainWindowsAction) {
    QAction action(QStringLiteral("Screen only"));
    action.setCheckable(true);
    action.setToolTip(QStringLiteral("Hide all windows but the screen"));
    TMainWindowServices W = MainWindowServices();
    W.ToggleScreenOnly = [&action] { action.toggle(); };
    W.ScreenOnlyActive = [&action] { return action.isChecked(); };
    SetMainWindowServices(W);
    const auto resetWindow = qScopeGuard([] { SetMainWindowServices({}); });
    TMainWindowServices S = MainWindowServices();
    S.ScreenOnlyHint = [&action] { return action.toolTip(); };
    SetMainWindowServices(S);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QToolButton* button = Window->QMXSpeedButton_ScreenOnly;
    int64_t now = 1000;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(button->toolTip(), action.toolTip());
    EXPECT_FALSE(button->isChecked());
    action.setChecked(true);
    action.setToolTip(QStringLiteral("changed later"));
    Window->IdleAction(nullptr, now += 300);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hide all windows but the screen"));
    button->click();
    EXPECT_FALSE(action.isChecked());
    EXPECT_FALSE(button->isChecked());
    button->click();
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(button->isChecked());
}

// The idle pass records the normal window's bounds in the global device's
// settings; maximised, or without the settings, nothing is recorded.
TEST_F(OutputWindow, IdlePassRecordsTheBoundsInTheGlobalDeviceSettings) {
    TMirevo_GlobalDeviceSettings device;
    TMirevo_GlobalDeviceSettings* answer = nullptr;
    TVisualOutputServices visual = VisualOutputServices();
    visual.GlobalDeviceSettings = [&answer] { return answer; };
    SetVisualOutputServices(visual);
    Window->setGeometry(120, 90, 400, 240);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    int64_t now = 1000;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_TRUE(device.FScreenRect.isNull());

    answer = &device;
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(device.FScreenRect, Window->frameGeometry());
    EXPECT_EQ(device.FScreenRect.size(), Window->frameGeometry().size());
    Window->move(Window->pos() + QPoint(15, 10));
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(device.FScreenRect, Window->frameGeometry());

    const QRect recorded = device.FScreenRect;
    Window->showMaximized();
    QTest::qWait(50);
    Window->IdleAction(nullptr, now += 300);
    EXPECT_EQ(device.FScreenRect, recorded);
}

TEST_F(OutputWindow, StayOnTopGivesWayWhileAMenuOrDialogIsOpen) {
    bool stayOnTop = true;
    TVisualOutputServices visual = VisualOutputServices();
    visual.StayOnTop = [&stayOnTop] { return stayOnTop; };
    SetVisualOutputServices(visual);
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    int64_t now = 1000;
    const auto pass = [this, &now] {
        now += 300;
        Window->IdleAction(nullptr, now);
    };
    const QString enabled = QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Enabled");
    const QString paused = QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Temporary Disabled");

    pass();
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(zeltest::LogCapture::Contains(enabled));

    // A program menu is open: the window gives way, and comes back after.
    zeltest::LogCapture::Clear();
    PopupMenuLoopActive.store(true);
    pass();
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(zeltest::LogCapture::Contains(paused));
    PopupMenuLoopActive.store(false);
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    pass();
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(zeltest::LogCapture::Contains(enabled));

    // The setting off: plainly disabled.
    zeltest::LogCapture::Clear();
    stayOnTop = false;
    pass();
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Disabled")));
}

TEST_F(OutputWindow, RightClickMenuCopiesTheScreenMenuExceptInFullScreen) {
    QAction screenAction(QStringLiteral("Informations"));
    TMainWindowServices S = MainWindowServices();
    S.FillScreenMenu = [&screenAction](QMenu* Menu) { Menu->addAction(&screenAction); };
    SetMainWindowServices(S);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QMenu* menu = Window->VTHeaderPopupMenu_Screen_FromMainForm;
    // Plain events: the button state QTest keeps from another test's double
    // click must not make this a right click with the left button held.
    const auto rightClick = [this] {
        const QPointF at(30, 30);
        QMouseEvent press(QEvent::MouseButtonPress, at, Window->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Window->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &release);
    };

    FullScreen = true;
    rightClick();
    EXPECT_FALSE(menu->isVisible());

    FullScreen = false;
    rightClick();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions(), QList<QAction*>{&screenAction});
    menu->hide();
}

// Clicks are timed by when they were made, not by when they are handled:
// whether the activating press comes before the activation (a busy main
// thread handles both together) or right after it (the window manager hands
// the press on once it has activated the window), it and one made 150 ms
// after it pick nothing, one made 300 ms after it picks. A first press
// handled later than 200 ms after an activation by the program picks.
TEST_F(OutputWindow, TheClickThatActivatedTheWindowIsTimedByWhenItWasMade) {
    int picks = 0;
    TVisualOutputServices visual = VisualOutputServices();
    visual.PickObjectAt = [&picks](QPoint) {
        ++picks;
        return -1;
    };
    SetVisualOutputServices(visual);
    QWidget other;
    other.show();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const auto activate = [](QWidget* W) {
        W->activateWindow();
        return QTest::qWaitForWindowActive(W);
    };
    const auto click = [this](quint64 Time) {
        const QPointF at(40, 40);
        QMouseEvent press(QEvent::MouseButtonPress, at, Window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        press.setTimestamp(Time);
        QApplication::sendEvent(Window.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        release.setTimestamp(Time + 40);
        QApplication::sendEvent(Window.get(), &release);
    };
    quint64 t = 500000;
    for (const bool pressFirst : {true, false}) {
        picks = 0;
        ASSERT_TRUE(activate(&other));
        if (pressFirst) click(t);
        ASSERT_TRUE(activate(Window.get()));
        if (!pressFirst) click(t);
        EXPECT_EQ(picks, 0) << pressFirst;
        click(t + 150);
        EXPECT_EQ(picks, 0) << pressFirst;
        click(t + 300);
        EXPECT_EQ(picks, 1) << pressFirst;
        t += 10000;
    }

    ASSERT_TRUE(activate(&other));
    ASSERT_TRUE(activate(Window.get()));
    tlforms::PassProgramTime(250);
    click(t);
    EXPECT_EQ(picks, 2);
}

// Runs in a process of its own with two offscreen screens (see the test
// below); skipped elsewhere.
TEST_F(OutputWindow, TwoScreensFullScreenAndPlacementOnTheChosenScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "needs two screens";
    Window->setGeometry(40, 50, 300, 200);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    EXPECT_EQ(Window->ScreenIndex(), 0);

    Window->PlaceOnScreen(1);
    EXPECT_EQ(Window->ScreenIndex(), 1);
    EXPECT_TRUE(screens.at(1)->availableGeometry().contains(Window->frameGeometry()));
    EXPECT_EQ(Window->size(), QSize(300, 200));

    Window->EnterFullscreen(0);
    EXPECT_EQ(Window->geometry(), screens.at(0)->geometry());
    Window->EnterFullscreen(1);
    EXPECT_EQ(Window->geometry(), screens.at(1)->geometry());
    Window->LeaveFullscreen();
    EXPECT_EQ(Window->ScreenIndex(), 1);
    EXPECT_EQ(Window->size(), QSize(300, 200));
}

TEST(OutputWindowScreens, TwoScreenCaseRunsWithTwoOffscreenScreens) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    config.close();
    zeltest::SpawnedProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OutputWindow.TwoScreensFullScreenAndPlacementOnTheChosenScreen")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace

#include "foundation/DataFile.h"
#include "project/OpenProjects.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Sizing the window by an edge keeps the client area at the ratio: the
// height follows a side, the width follows the top or bottom; when the area
// is too small the edge on the cursor's side gives way and the rectangle is
// pulled back into the area.
TEST(OutputWindowSizing, AspectSizingKeepsTheClientRatio) {
    const double r169 = 16.0 / 9.0;
    const QSize frame(10, 30);
    const QRect wide(0, 0, 1920, 1080);
    struct Case {
        const char* Name;
        QRect Proposed;
        int Edges;
        QPoint Cursor;
        double R;
        QSize Border;
        QRect Area;
        QRect Expected;
    };
    const Case cases[] = {
        {"right edge: height follows downwards",
         {100, 100, 810, 400},
         oseRight,
         {900, 450},
         r169,
         frame,
         wide,
         {100, 100, 810, 480}},
        {"left edge, cursor high: the top moves",
         {100, 100, 810, 400},
         oseLeft,
         {100, 120},
         r169,
         frame,
         wide,
         {100, 20, 810, 480}},
        {"too tall: area height, right edge gives way, pulled up",
         {100, 100, 1610, 400},
         oseRight | oseBottom,
         {1700, 480},
         r169,
         frame,
         QRect(0, 0, 1920, 600),
         {100, 0, 1023, 600}},
        {"bottom edge, cursor left: the left edge moves, pulled right",
         {100, 100, 500, 480},
         oseBottom,
         {120, 560},
         r169,
         frame,
         wide,
         {0, 100, 810, 480}},
        {"top edge too wide: area width, top gives way, pulled left",
         {100, 100, 500, 930},
         oseTop,
         {550, 90},
         r169,
         frame,
         QRect(0, 0, 1000, 1080),
         {0, 443, 1000, 587}},
        {"cut to the area first; 67.5 rounds to even",
         {1800, 100, 400, 300},
         oseRight,
         {1900, 380},
         2.0,
         QSize(0, 0),
         QRect(0, 0, 1935, 1080),
         {1800, 100, 135, 68}},
        {"no ratio: unchanged", {100, 100, 333, 222}, oseRight, {400, 300}, 0.0, frame, wide, {100, 100, 333, 222}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OutputAspectSizingRect(c.Proposed, c.Edges, c.Cursor, c.R, c.Border, c.Area), c.Expected);
    }
}

TEST(OutputWindowSizing, EdgeZonesAndEdgeSizingByMouse) {
    const QRect b(100, 100, 400, 300);
    EXPECT_EQ(OutputSizingEdgesAt(b, {100, 100}), oseLeft | oseTop);
    EXPECT_EQ(OutputSizingEdgesAt(b, {109, 399}), oseLeft | oseBottom);
    EXPECT_EQ(OutputSizingEdgesAt(b, {499, 250}), oseRight);
    EXPECT_EQ(OutputSizingEdgesAt(b, {300, 395}), oseBottom);
    EXPECT_EQ(OutputSizingEdgesAt(b, {110, 250}), oseNone);
    EXPECT_EQ(OutputSizingEdgesAt(b, {490, 250}), oseNone);

    const QRect area(0, 0, 1920, 1080);
    struct Case {
        const char* Name;
        int Edges;
        QPoint Delta, Cursor;
        double R;
        QRect Expected;
    };
    const Case cases[] = {
        {"right edge", oseRight, {50, 0}, {550, 250}, 0, {100, 100, 450, 300}},
        {"top-left corner", oseLeft | oseTop, {-20, -10}, {80, 90}, 0, {80, 90, 420, 310}},
        {"right edge, ratio 2, cursor low: the bottom follows",
         oseRight,
         {80, 0},
         {580, 300},
         2.0,
         {100, 100, 480, 240}},
        {"bottom edge, ratio 2, cursor left: the left edge follows, cut",
         oseBottom,
         {0, 100},
         {150, 500},
         2.0,
         {0, 100, 500, 400}},
        {"cut to the monitor", oseRight, {2000, 0}, {2500, 250}, 0, {100, 100, 1820, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OutputEdgeSizingRect(b, c.Edges, c.Delta, c.Cursor, c.R, area), c.Expected);
    }
    // Shifted in, left before right and top before bottom.
    EXPECT_EQ(OutputShiftInside({-50, 1000, 400, 300}, area), QRect(0, 780, 400, 300));
    EXPECT_EQ(OutputShiftInside({0, 0, 2000, 300}, area), QRect(-80, 0, 2000, 300));
}

// The window system answers the sizes the program gave the window late, in
// their order, also after the program gave the next one: an answer is no
// sizing by the user (the start-up's arrangement answered after the
// project's ratio was taken made the window narrower), any other size is.
TEST(OutputWindowSizing, LateAnswersToTheProgramsSizesAreNoSizingByTheUser) {
    TOutputAskedSizes asked;
    const QSize arranged(510, 335), ratio(510, 382), user(600, 300);
    EXPECT_FALSE(asked.Answers(arranged));
    asked.Asked(arranged);
    asked.Asked(ratio);
    EXPECT_FALSE(asked.Answers(user));
    EXPECT_TRUE(asked.Answers(arranged));
    EXPECT_TRUE(asked.Answers(ratio));
    // Each answer counts once.
    EXPECT_FALSE(asked.Answers(ratio));
    // An answer to a later size answers the earlier ones too.
    asked.Asked(arranged);
    asked.Asked(ratio);
    EXPECT_TRUE(asked.Answers(ratio));
    EXPECT_FALSE(asked.Answers(arranged));
    // Only the last few are waited for.
    for (int w = 100; w < 120; ++w) asked.Asked(QSize(w, 100));
    EXPECT_FALSE(asked.Answers(QSize(100, 100)));
    EXPECT_TRUE(asked.Answers(QSize(119, 100)));
}

// The window on a project: aspect keeping in the idle pass, and edge sizing
// with the mouse.
class OutputWindowOnProject : public OutputWindow {
protected:
    void SetUp() override {
        OutputWindow::SetUp();
        CreateGlobalMehrspurProjektDateiManager();
        Project = std::make_unique<TDataFile>(GlobalMehrspurProjektDateiManager);
        TVisualOutputServices visual = VisualOutputServices();
        visual.AspectRatio = [this] { return Ratio; };
        visual.KeepAspectRatio = [this] { return Keep; };
        SetVisualOutputServices(visual);
    }
    void TearDown() override {
        Project.reset();
        FreeGlobalMehrspurProjektDateiManager();
        OutputWindow::TearDown();
    }
    void Move(const QPoint& Global, Qt::MouseButtons Buttons) {
        const QPoint local = Window->mapFromGlobal(Global);
        QMouseEvent e(QEvent::MouseMove, local, Global, Qt::NoButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &e);
    }

    std::unique_ptr<TDataFile> Project;
    double Ratio = 2.0;
    bool Keep = true;
};

TEST_F(OutputWindowOnProject, IdlePassKeepsTheClientAreaAtTheRatio) {
    Window->setGeometry(100, 100, 400, 300);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const QPoint topLeft = Window->frameGeometry().topLeft();
    Window->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_EQ(Window->size(), QSize(400, 200));
    EXPECT_EQ(Window->frameGeometry().topLeft(), topLeft);

    // Within one pixel it is left alone; without the setting or without a
    // project nothing changes.
    Window->resize(400, 201);
    Window->IdleAction(nullptr, GlobalGetTickCount() + 1000);
    EXPECT_EQ(Window->size(), QSize(400, 201));
    Keep = false;
    Window->resize(400, 300);
    Window->IdleAction(nullptr, GlobalGetTickCount() + 2000);
    EXPECT_EQ(Window->size(), QSize(400, 300));
    Keep = true;
    Project.reset();
    Window->IdleAction(nullptr, GlobalGetTickCount() + 3000);
    EXPECT_EQ(Window->size(), QSize(400, 300));
}

TEST_F(OutputWindowOnProject, BorderlessWindowIsSizedByItsEdges) {
    Keep = false;
    Window->setWindowFlag(Qt::FramelessWindowHint, true);
    Window->setGeometry(100, 100, 400, 300);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const QRect start = Window->frameGeometry();
    const QPoint edge(start.left() + start.width() - 3, start.center().y());

    Move(edge, Qt::NoButton);
    EXPECT_TRUE(Window->SizingWindow());
    EXPECT_EQ(Window->cursor().shape(), Qt::SizeHorCursor);
    Move(edge + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(Window->frameGeometry(), QRect(start.left(), start.top(), start.width() + 40, start.height()));

    // With the ratio kept the height follows (cursor above the centre: the
    // top edge moves).
    Keep = true;
    const QRect before = Window->frameGeometry();
    Move(edge + QPoint(80, -100), Qt::LeftButton);
    const QRect after = Window->frameGeometry();
    EXPECT_EQ(after.width(), before.width() + 40);
    EXPECT_EQ(after.height(), after.width() / 2);
    EXPECT_EQ(after.bottom(), before.bottom());

    // Away from the edges: no sizing, the default cursor.
    Move(Window->frameGeometry().center(), Qt::NoButton);
    EXPECT_FALSE(Window->SizingWindow());
    EXPECT_EQ(Window->cursor().shape(), Qt::ArrowCursor);
}

// The free camera: its keys while user camera control is on, and the
// left-button drag that turns it.
class OutputWindowCamera : public OutputWindow {
protected:
    void SetUp() override {
        OutputWindow::SetUp();
        TVisualOutputServices visual = VisualOutputServices();
        visual.UserCameraControlActive = [this] { return CameraControl; };
        visual.ActiveCameraToFreeCameraMode = [this] { FreeCamera = true; };
        visual.FreeCameraMode = [this] { return FreeCamera; };
        SetVisualOutputServices(visual);
        TRendererServices renderer = RendererServices();
        renderer.InitInputController = [this](int C, double T, double M, int A, int D, int X) {
            Calls << QStringLiteral("%1:%2/%3/%4/%5/%6").arg(C).arg(T).arg(M).arg(A).arg(D).arg(X);
        };
        renderer.SetInputControllerTarget = [this](int C, double T) { Calls << QStringLiteral("%1:%2").arg(C).arg(T); };
        renderer.ResetAllInputControllers = [this] { Calls << QStringLiteral("reset"); };
        SetRendererServices(renderer);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void Key(QEvent::Type Type, int K) {
        QKeyEvent e(Type, K, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &e);
    }
    bool CameraControl = true;
    bool FreeCamera = false;
    QStringList Calls;
};

TEST_F(OutputWindowCamera, KeysSteerTheFreeCameraOnlyWhileCameraControlIsOn) {
    const std::pair<int, QString> keys[] = {
        {Qt::Key_Shift, "1:10/100/50000/100/0"},   {Qt::Key_Control, "1:-10/100/50000/100/0"},
        {Qt::Key_Left, "0:-10/100/50000/100/0"},   {Qt::Key_Right, "0:10/100/50000/100/0"},
        {Qt::Key_Up, "2:10/100/50000/100/0"},      {Qt::Key_Down, "2:-10/100/50000/100/0"},
        {Qt::Key_PageDown, "5:-50/50/5000/100/0"}, {Qt::Key_Delete, "5:50/50/5000/100/0"},
    };
    for (const auto& [key, expected] : keys) {
        Calls.clear();
        Key(QEvent::KeyPress, key);
        Key(QEvent::KeyRelease, key);
        const QString controller = expected.section(QLatin1Char(':'), 0, 0);
        EXPECT_EQ(Calls, (QStringList{expected, controller + QStringLiteral(":0")})) << key;
    }
    EXPECT_TRUE(FreeCamera);
    // Off: pressing steers nothing, releasing still stops.
    CameraControl = false;
    Calls.clear();
    Key(QEvent::KeyPress, Qt::Key_PageDown);
    Key(QEvent::KeyRelease, Qt::Key_PageDown);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("5:0")});
}

TEST_F(OutputWindowCamera, LeftDragTurnsTheCameraAndReleaseResetsIt) {
    tlforms::PassProgramTime(250);  // past the activation guard
    const QPoint start = Window->mapToGlobal(QPoint(150, 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 100), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &press);
    const auto move = [this](const QPoint& Global) {
        QMouseEvent e(QEvent::MouseMove, Window->mapFromGlobal(Global), Global, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &e);
    };
    move(start + QPoint(4, 0));  // first step: grabs at this point
    EXPECT_EQ(Window->cursor().shape(), Qt::BlankCursor);
    Calls.clear();
    move(start + QPoint(10, -3));
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("3:30/100/500/500/100"), QStringLiteral("4:15/100/500/500/100")}));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 100), start, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &release);
    EXPECT_TRUE(Calls.contains(QStringLiteral("reset")));
    EXPECT_NE(Window->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

}  // namespace

#include "mainwindow/MainWindowTestFixture.h"

namespace {

// Releasing the right button while the left is held toggles between playing
// and paused, whatever the status was; the menu does not open then.
class OutputWindowTransport : public mainwindowtest::MainWindowFixture {};

TEST_F(OutputWindowTransport, RightReleaseWithLeftHeldTogglesPlayAndPause) {
    const QString fileName =
        mainwindowtest::WriteTestProject(DataRoot.filePath(QStringLiteral("output.ZEL_Project_mirevo_zuzezuvo")));
    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    TFormMirevoOutput output;
    output.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&output));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The left press that activates the window.
    const quint64 t = 800000;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), output.mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(t);
    QApplication::sendEvent(&output, &press);
    output.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&output));
    const auto rightUpWithLeftHeld = [&output](quint64 Time) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), output.mapToGlobal(QPointF(20, 20)),
                            Qt::RightButton, Qt::LeftButton, Qt::NoModifier);
        release.setTimestamp(Time);
        QApplication::sendEvent(&output, &release);
    };
    // Not within the click that activated the window.
    Manager->SetStatus(msStopped);
    rightUpWithLeftHeld(t + 100);
    EXPECT_EQ(Manager->Status(), msStopped);
    quint64 at = t + 300;
    for (const auto& [before, after] :
         {std::pair{msStopped, msPlaying}, std::pair{msPlaying, msPaused}, std::pair{msPaused, msPlaying}}) {
        Manager->SetStatus(before);
        ASSERT_EQ(Manager->Status(), before);
        rightUpWithLeftHeld(at++);
        EXPECT_EQ(Manager->Status(), after) << int(before);
    }
    EXPECT_FALSE(output.VTHeaderPopupMenu_Screen_FromMainForm->isVisible());
    Manager->SetStatus(msStopped);
}

}  // namespace
