// The splash as the program wires it: the first start-up step shows it, every
// line logged on the main thread during the start-up and every progress
// message of the file types and the caches lands on its hint line, the key
// dispatcher sees it, the transport hides it when the start-up has finished,
// and a failing start-up hides it before its message shows.

#include "app/App_FatalFailure.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_Splash.h"
#include "app/App_StartupLog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CachedFile_Manager.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SplashWiring : public ::testing::Test {
protected:
    void SetUp() override {
        SilentStart = false;
        GlobalFinishedInitialization.store(false);
        InstallSplashServices();
        // The splash's entries of the key dispatcher and the transport, as
        // the main window's registration sets them.
        InstallKeyDispatcherServices();
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
        zeltest::ApplyFill(&FillSplashEntries, &WindowLayerServices, &SetWindowLayerServices);
        SetGlobalLogCallback(&StartupLogRoutine);
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        FreeSplash();
        SetStartupServices({});
        SetMainWindowServices({});
        SilentStart = false;
        GlobalFinishedInitialization.store(false);
    }
    static QString hintLine() {
        return GlobalAboutDialog && GlobalAboutDialog->Form() ? GlobalAboutDialog->Form()->Label_HintText->text()
                                                              : QString();
    }
};

TEST_F(SplashWiring, TheFirstStepShowsItAndEveryStartupMessageLandsOnItsHintLine) {
    ASSERT_TRUE(StartupServices().ShowStartupSplash);
    StartupServices().ShowStartupSplash();
    ASSERT_TRUE(TAboutTarvix2Dialog::Showing());
    EXPECT_TRUE(KeyDispatcherServices().SplashShowing());

    // The log routine of the start-up, before the main window exists.
    GlobalApplicationHintText(QStringLiteral("Creating forms..."), true, QStringLiteral("Global"));
    EXPECT_TRUE(hintLine().endsWith(QStringLiteral("[Global]: Creating forms...")));
    // The main window's log routine, the file types and the caches all show
    // their start-up messages through the window layer's splash hint.
    ASSERT_TRUE(WindowLayerServices().SplashHint);
    for (const char* text :
         {"Initialize_AfterStartup...", "initializing GDIPlus image decoders...", "Creating GlobalCachedFiles OK"}) {
        WindowLayerServices().SplashHint(QString::fromLatin1(text));
        EXPECT_EQ(hintLine(), QString::fromLatin1(text));
    }

    // The end of the start-up: the transport's first idle pass hides it
    // (after its fades, which run beside the program).
    GlobalFinishedInitialization.store(true);
    MainWindowServices().CloseAboutDialogIfShowing();
    ASSERT_TRUE(zeltest::WaitUntil([] { return !TAboutTarvix2Dialog::Showing(); }));
    EXPECT_FALSE(KeyDispatcherServices().SplashShowing());
    // Lines after the start-up no longer go to it.
    GlobalApplicationHintText(QStringLiteral("Idle"), true);
    EXPECT_TRUE(hintLine().isEmpty());
}

TEST_F(SplashWiring, SilentStartShowsNoSplash) {
    SilentStart = true;
    StartupServices().ShowStartupSplash();
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    GlobalApplicationHintText(QStringLiteral("Creating forms..."), true);
    EXPECT_FALSE(TAboutTarvix2Dialog::Showing());
    EXPECT_TRUE(hintLine().isEmpty());
}

TEST_F(SplashWiring, AFailingStartupHidesTheSplashBeforeItsMessageShows) {
    StartupServices().ShowStartupSplash();
    ASSERT_TRUE(TAboutTarvix2Dialog::Showing());
    bool messageShown = false;
    bool splashShowingWithMessage = true;
    // Looks while the message box is open.
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Program aborted")) {
                messageShown = true;
                splashShowingWithMessage = TAboutTarvix2Dialog::Showing();
                w->close();
            }
    });
    probe.start();
    EXPECT_EQ(ReportFatalFailure(
                  TFatalFailure(QStringLiteral("The settings file cannot be read."), QStringLiteral("Program aborted")),
                  1500),
              1);
    EXPECT_TRUE(messageShown);
    EXPECT_FALSE(splashShowingWithMessage);
}

}  // namespace
