// The application events: the end of the desktop session, exceptions from
// event handlers, hints, minimising, setting and display changes.

#include "mainwindow/AppEvents.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/MainWindow_Log.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestLog.h"
#include "timeline/GlobalMedia_Engines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace {

// Swaps the service callbacks for recorders in the fixture's own members: a test reads Calls,
// CloseRequests and LayoutStates to see what TAppEvents asked for, and sets ClientEnabled or
// Output to steer the answers it gets.
class AppEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both flags are globals that outlive a fixture. The tests tell a first session notice
        // from a later one by them, so each test has to start with both false.
        WindowsSessionEnding = false;
        SystemShutdownForced = false;
        // The service structs are copied, changed and set back, which keeps the callbacks that are
        // not replaced here.
        TMainWindowServices S = MainWindowServices();
        TToolWindowsServices SToolWindows = ToolWindowsServices();
        S.GlobalSettingsChanged = [this] { Calls << "settings"; };
        S.ReapplySystemStyleColours = [this] { Calls << "colours"; };
        SToolWindows.ShowHintText = [this](const QString& T) { Calls << "hint window: " + T; };
        SetMainWindowServices(S);
        SetToolWindowsServices(SToolWindows);
        TVisualOutputServices V;
        // One flag answers all three questions, so Output = true stands for an exclusive full
        // screen output as a whole.
        V.VisualOutputEnabled = [this] { return Output; };
        V.FullScreen = [this] { return Output; };
        V.RendererExclusiveFullScreen = [this] { return Output; };
        SetVisualOutputServices(V);
        // Read again after the first SetMainWindowServices, so this copy already holds the
        // settings and colours callbacks. Starting from an empty struct would drop them.
        TMainWindowServices W = MainWindowServices();
        W.RequestClose = [this](bool) { ++CloseRequests; };
        W.SetWindowManagerState = [this](int V) { LayoutStates.push_back(V); };
        SetMainWindowServices(W);
        TInstanceLinkServices L;
        // Read at call time through this, so a test can still switch the client on after SetUp.
        L.NETClientIsEnabled = [this] { return ClientEnabled; };
        SetInstanceLinkServices(L);
        Window.resize(200, 100);
        // The session tests tell a closed window from an open one by isVisible(), so it has to be
        // visible first.
        Window.show();
    }
    void TearDown() override {
        SetMainWindowServices({});
        SetVisualOutputServices({});
        SetInstanceLinkServices({});
        WindowsSessionEnding = false;
        SystemShutdownForced = false;
    }

    zeltest::LogCapture Log;
    QWidget Window;
    // Declared after Window, whose address it takes; members are destroyed in reverse order, so
    // Events goes first.
    TAppEvents Events{&Window};
    int CloseRequests = 0;
    // A std::vector: QList's comparison hands memcmp a null pointer when an
    // emptied list meets one that never held data.
    std::vector<int> LayoutStates;
    QStringList Calls;
    bool ClientEnabled = false;
    bool Output = false;
};

TEST_F(AppEventsTest, SessionQueryAsksForOneOrderedCloseAndAlwaysLetsTheSessionEnd) {
    // The forced shutdown flag is expected only with the client enabled; the next test leaves it
    // off and expects false.
    ClientEnabled = true;
    for (int I = 0; I < 2; ++I) {
        TSessionMessage Query;
        Events.DoQueryEndSession(Query);
        EXPECT_EQ(Query.Result, 1);
    }
    EXPECT_EQ(zeltest::LogCapture::CountContaining(TAppEvents::QueryEndSessionLine), 2);
    EXPECT_TRUE(WindowsSessionEnding);
    EXPECT_TRUE(SystemShutdownForced);
    // The second query sets nothing again.
    EXPECT_EQ(CloseRequests, 1);

    // The end notice after the query leaves the close to the idle handler.
    TSessionMessage Ending;
    Events.DoEndSession(Ending);
    EXPECT_EQ(Ending.Result, 0);
    EXPECT_TRUE(zeltest::LogCapture::Contains(TAppEvents::EndSessionLine));
    EXPECT_TRUE(Window.isVisible());
}

// With no query before it, the end notice sets the ending flag itself and closes the window
// directly, so RequestClose is not called and CloseRequests stays 0.
TEST_F(AppEventsTest, SessionEndWithoutQueryClosesTheMainWindowAtOnce) {
    TSessionMessage Ending;
    Events.DoEndSession(Ending);
    EXPECT_EQ(Ending.Result, 0);
    EXPECT_TRUE(WindowsSessionEnding);
    EXPECT_FALSE(SystemShutdownForced);  // no instance-link client
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(CloseRequests, 0);
}

TEST_F(AppEventsTest, ExceptionsFromEventHandlersAreLoggedNotShown) {
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), QStringLiteral("std::runtime_error"));
    // A handler that does not throw has its own result passed on; a throw turns the result into
    // false.
    EXPECT_TRUE(TZELApplication::CatchEventHandlerExceptions([] { return true; }));
    EXPECT_FALSE(TZELApplication::CatchEventHandlerExceptions([]() -> bool { throw std::out_of_range("index 7"); }));
    // An int is not a std::exception, so there is neither a class name nor a message to log, hence
    // the empty parentheses in the expected text.
    EXPECT_FALSE(TZELApplication::CatchEventHandlerExceptions([]() -> bool { throw 42; }));
    EXPECT_EQ(zeltest::LogCapture::Texts(true),
              QStringList({"std::out_of_range exception (index 7)", "unknown exception ()"}));
    // The handler counts as a system message only while it runs.
    EXPECT_FALSE(SystemMessageProcessingCounter_IsActive());
}

TEST_F(AppEventsTest, DisplayChangeRestoresTheLayoutUnlessMinimisedOrInExclusiveFullScreen) {
    struct Case {
        const char* Name;
        bool Output, Minimised;
        std::vector<int> States;
        bool RestoreLine;
    };
    // The settings notice is expected in all three cases; only the restore of the layout depends
    // on the window and output state.
    for (const Case& C : {Case{"normal", false, false, {2}, true}, Case{"minimised", false, true, {}, false},
                          Case{"exclusive full screen", true, false, {}, false}}) {
        SCOPED_TRACE(C.Name);
        zeltest::LogCapture::Clear();
        // The records are shared by the cases: the 2 left by the normal case would otherwise fail
        // the minimised one, which expects none.
        LayoutStates.clear();
        Calls.clear();
        Output = C.Output;
        if (C.Minimised) Window.setWindowState(Qt::WindowMinimized);
        Events.DisplayChange();
        // Undoes the minimising before the next case, which would otherwise skip the restore for
        // the wrong reason.
        Window.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(LayoutStates, C.States);
        EXPECT_TRUE(zeltest::LogCapture::Contains(TAppEvents::DisplayChangeLine));
        EXPECT_EQ(zeltest::LogCapture::Contains(TAppEvents::DisplayChangeRestoreLine), C.RestoreLine);
        EXPECT_EQ(Calls, QStringList({"settings"}));
    }
    // Signals of one change queue a single display change.
    zeltest::LogCapture::Clear();
    Output = false;
    Events.QueueDisplayChange();
    Events.QueueDisplayChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(zeltest::LogCapture::CountContaining(TAppEvents::DisplayChangeLine), 1);
}

TEST_F(AppEventsTest, HintMinimiseAndSettingChange) {
    // A hint becomes the status bar's temporary hint and the hint window's
    // text; an empty one leaves the status bar alone.
    const bool WasClosed = ApplicationFormClosed.exchange(false);
    Events.ApplicationEventsHint(QStringLiteral("Play"));
    EXPECT_EQ(TempHint(), QStringLiteral("Play"));
    Events.ApplicationEventsHint(QString());
    EXPECT_EQ(TempHint(), QStringLiteral("Play"));
    // The empty hint still reaches the hint window, as the second entry shows.
    EXPECT_EQ(Calls, QStringList({"hint window: Play", "hint window: "}));
    // Once the main window has closed, hints are left alone.
    Calls.clear();
    ApplicationFormClosed.store(true);
    Events.ApplicationEventsHint(QStringLiteral("Late"));
    ApplicationFormClosed.store(WasClosed);
    EXPECT_TRUE(Calls.isEmpty());

    // Zeroed so that the check below can only pass through the value that the minimise sets.
    Events.NextAllowedRestoreOnActivateTime = 0;
    Events.ApplicationEventsMinimize();
    // The clock is read after the minimise, so the time must lie at least 90 ticks ahead even
    // then.
    EXPECT_GE(Events.NextAllowedRestoreOnActivateTime, GlobalGetTickCount() + 90);

    Calls.clear();
    // Only the "Windows" section leads to calls, settings before colours; "intl" is ignored.
    Events.ApplicationEventsSettingChange(QStringLiteral("intl"));
    EXPECT_TRUE(Calls.isEmpty());
    Events.ApplicationEventsSettingChange(QStringLiteral("Windows"));
    EXPECT_EQ(Calls, QStringList({"settings", "colours"}));
}

TEST_F(AppEventsTest, AToolTipGoesToTheHintWindowWithTheFirstHintUpThroughTheParents) {
    const bool WasClosed = ApplicationFormClosed.exchange(false);
    const auto restore = qScopeGuard([WasClosed] { ApplicationFormClosed.store(WasClosed); });
    // Only the outermost widget has a tool tip, so the search has to climb from Button through
    // Panel to Window.
    Window.setToolTip(QStringLiteral("Stops playback"));
    // Panel and Button live on the stack and are destroyed before their parent, which therefore
    // never tries to delete them.
    QWidget Panel(&Window);
    QWidget Button(&Panel);
    Button.resize(20, 20);
    // A filter on the application sees the events of every widget, so Button needs no filter of
    // its own.
    qApp->installEventFilter(&Events);
    const auto remove = qScopeGuard([this] { qApp->removeEventFilter(&Events); });
    QHelpEvent Tip(QEvent::ToolTip, QPoint(5, 5), Button.mapToGlobal(QPoint(5, 5)));
    // The hint window shows it: no tool tip opens.
    EXPECT_TRUE(QCoreApplication::sendEvent(&Button, &Tip));
    EXPECT_EQ(Calls, QStringList({"hint window: Stops playback"}));
    EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
