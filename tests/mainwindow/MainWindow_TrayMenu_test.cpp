// The tray icon's menu of the main window: its items, the check marks as it
// opens, showing, hiding and minimising the main window and the program, and
// bringing the program back as a click on the icon does.
#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "mainwindow/MainWindow_TrayMenu.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

using namespace mainwindowtest;

namespace {

class TrayMenu : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ApplicationFormClosed = false;
        Window->resize(800, 600);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Tray = Window->TrayMenu();
        ASSERT_NE(Tray, nullptr);
    }
    bool Minimized(const QWidget* W) const { return W->isMinimized(); }

    TMainWindowTrayMenu* Tray = nullptr;
    zeltest::LogCapture Log;
};

TEST_F(TrayMenu, HoldsItsItemsUnderTheNameTheTrayIconLooksFor) {
    auto* menu = Window->findChild<QMenu*>(QStringLiteral("PopupMenu_TaskbarIcon"));
    ASSERT_EQ(menu, Tray->PopupMenu_TaskbarIcon);
    QStringList captions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Start", "Pause", "Stop", "Screen only", "Show main window", "Hide main window",
                                     "Restore / Activate", "Minimize / Hide", "Exit", "Close this menu"}));
    EXPECT_EQ(Tray->MI_TaskbarIcon_Application_Restore->toolTip(),
              QStringLiteral("Brings application to top (same as left-click on icon)"));
    // A click on the icon brings the program back.
    ASSERT_TRUE(Window->StatusPass()->OnTrayIconClick);
}

TEST_F(TrayMenu, HideShowAndTheirCheckMarks) {
    Tray->MI_TaskbarIcon_Hidemainwindow->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Minimized(Window.get()); }));
    emit Tray->PopupMenu_TaskbarIcon->aboutToShow();
    EXPECT_TRUE(Tray->MI_TaskbarIcon_Hidemainwindow->isChecked());
    EXPECT_FALSE(Tray->MI_TaskbarIcon_Showmainwindow->isChecked());

    Tray->MI_TaskbarIcon_Showmainwindow->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Minimized(Window.get()) && Window->isVisible(); }));
    emit Tray->PopupMenu_TaskbarIcon->aboutToShow();
    EXPECT_FALSE(Tray->MI_TaskbarIcon_Hidemainwindow->isChecked());
    EXPECT_TRUE(Tray->MI_TaskbarIcon_Showmainwindow->isChecked());

    // A hidden main window counts as hidden too, and "Show" brings it.
    Window->hide();
    emit Tray->PopupMenu_TaskbarIcon->aboutToShow();
    EXPECT_TRUE(Tray->MI_TaskbarIcon_Hidemainwindow->isChecked());
    Tray->MI_TaskbarIcon_Showmainwindow->trigger();
    EXPECT_TRUE(Window->isVisible());
}

TEST_F(TrayMenu, MinimiseTheProgramThenItsMainWindowAndRestoreIt) {
    // A second window of the program.
    QWidget other;
    other.setObjectName(QStringLiteral("FormOther"));
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    GlobalFormList = std::make_unique<TFormList>();
    GlobalFormList->append(&other);
    GlobalFormList->append(Window.get());

    // Not minimised: the whole program goes.
    Tray->MI_TaskbarIcon_Application_Minimize->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Minimized(Window.get()) && Minimized(&other); }));
    EXPECT_TRUE(Tray->ApplicationMinimized());
    EXPECT_TRUE(zeltest::LogCapture::Contains(
        QStringLiteral("MI_TaskbarIcon_Application_MinimizeClick: Application.Minimize")));

    // "Restore / Activate" brings it back with the main window in front.
    Tray->MI_TaskbarIcon_Application_Restore->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Minimized(Window.get()) && !Minimized(&other); }));
    EXPECT_FALSE(Tray->ApplicationMinimized());

    // The program minimised but the main window shown: the program comes
    // back and the main window goes.
    other.showMinimized();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Minimized(&other); }));
    ASSERT_TRUE(Tray->ApplicationMinimized());
    Tray->MI_TaskbarIcon_Application_Minimize->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Minimized(Window.get()) && !Minimized(&other); }));
    EXPECT_TRUE(
        zeltest::LogCapture::Contains(QStringLiteral("MI_TaskbarIcon_Application_MinimizeClick: "
                                                     "MainForm.Minimize")));
    GlobalFormList.reset();
}

TEST_F(TrayMenu, BringingTheProgramBackWaitsUntilTheMainWindowIsInService) {
    Window->showMinimized();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Minimized(Window.get()); }));
    ApplicationFormClosed = true;
    Tray->ActivateMainFormIfAllWindowsHidden();
    EXPECT_TRUE(Minimized(Window.get()));
    ApplicationFormClosed = false;
    // The click on the icon runs the same.
    Window->StatusPass()->OnTrayIconClick();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Minimized(Window.get()); }));
}

}  // namespace
