/*
 * Drives real tool windows through their idle handling, key handling and dock-drag limit, and
 * checks where they end up. The fixture reports a renderer as ready and the application as open,
 * and one test takes the renderer away again to show that the bounds check then leaves the window
 * alone. Time is passed in as plain millisecond values or read from a settable clock, so no test
 * waits for an interval to pass.
 */
#include "foundation/forms/Form_ZEL.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "services/RendererServices.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

bool rendererReady() { return true; }

// Places the window's outer bounds (frame included) on Bounds.
void placeFrame(QWidget& Form, const QRect& Bounds) {
    // setGeometry takes the area inside the frame, so each edge of Bounds is moved in by the
    // frame's thickness there. With a 30 pixel title bar, g.top() - f.top() is 30 and the inner
    // top lands 30 below Bounds.
    const QRect f = Form.frameGeometry(), g = Form.geometry();
    Form.setGeometry(
        Bounds.adjusted(g.left() - f.left(), g.top() - f.top(), g.right() - f.right(), g.bottom() - f.bottom()));
}

struct FormZELTest : ::testing::Test {
    void SetUp() override {
        ApplicationFormClosed.store(false);
        TRendererServices renderer = RendererServices();
        renderer.RendererReady = &rendererReady;
        SetRendererServices(renderer);
    }
    void TearDown() override {
        // The services are global, so they are emptied here to keep rendererReady from reaching
        // later tests.
        SetRendererServices({});
        ApplicationFormClosed.store(true);
    }
    zeltest::ScopedDataRoot Root;
};

TEST_F(FormZELTest, AMovedToolWindowIsPutBackOntoTheWorkArea) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        QRect Bounds;
        QRect Expected;
    };
    // QRect::right() is left + width - 1, so a 300 wide window flush with the right edge starts at
    // work.right() - 299; likewise bottom() - 149 for a height of 150. The third window is wider
    // than the work area and is also cut to its width.
    const TCase cases[] = {
        {QRect(work.right() - 100, work.top() + 50, 300, 200), QRect(work.right() - 299, work.top() + 50, 300, 200)},
        {QRect(work.left() - 40, work.bottom() - 50, 200, 150), QRect(work.left(), work.bottom() - 149, 200, 150)},
        {QRect(work.left() + 10, work.top() + 10, work.width() + 100, 100),
         QRect(work.left(), work.top() + 10, work.width(), 100)},
    };
    for (const TCase& c : cases) {
        TFormZELToolsWindow tool;
        tool.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
        placeFrame(tool, c.Bounds);
        // The skip leaves the whole test, not just this case.
        if (tool.frameGeometry() != c.Bounds) GTEST_SKIP() << "the platform keeps windows on screen by itself";

        tool.NeedsCheckBoundsRect = true;
        tool.IdleAction(nullptr, 1000);
        EXPECT_EQ(tool.frameGeometry(), c.Expected);
        EXPECT_EQ(tool.OldBoundsRect, c.Expected);

        // No check before 500 ms have passed since the last one.
        placeFrame(tool, c.Bounds);
        tool.NeedsCheckBoundsRect = true;
        // 1499 is 499 ms after the check at 1000, 1500 exactly 500. The flag is not set again in
        // between, so the refused call must leave it set.
        tool.IdleAction(nullptr, 1499);
        EXPECT_EQ(tool.frameGeometry(), c.Bounds);
        tool.IdleAction(nullptr, 1500);
        EXPECT_EQ(tool.frameGeometry(), c.Expected);
    }
}

TEST_F(FormZELTest, WithoutARendererTheWindowStaysWhereItIs) {
    SetRendererServices({});
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outside(work.right() - 50, work.top() + 20, 200, 100);
    TFormZELToolsWindow tool;
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    placeFrame(tool, outside);
    tool.NeedsCheckBoundsRect = true;
    tool.IdleAction(nullptr, 1000);
    EXPECT_EQ(tool.frameGeometry(), outside);
    // The request stays pending while there is no renderer.
    EXPECT_TRUE(tool.NeedsCheckBoundsRect);

    QRect area(10, 10, 20, 20);
    tool.GetMonitorRect(area, true, false);
    EXPECT_EQ(area, QGuiApplication::primaryScreen()->virtualGeometry());
}

TEST_F(FormZELTest, ShutdownHookRunsOnceAndToolWindowsBelongToTheLayout) {
    TFormZELToolsWindow tool;
    EXPECT_TRUE(tool.UsesWindowManager());
    EXPECT_FALSE(tool.FormWillBeClosedCalled());
    tool.FormWillBeClosed();
    EXPECT_TRUE(tool.FormWillBeClosedCalled());
}

TEST_F(FormZELTest, SystemKeysTheWindowDoesNotUseReachTheMainWindow) {
    TFormZEL main;
    auto* action = new QAction(&main);
    action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    GlobalMainEditorForm = &main;

    TFormZELToolsWindow tool;
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    QTest::keyClick(&tool, Qt::Key_P, Qt::AltModifier);
    // P without Alt does not match the shortcut, so the count stays at 1.
    QTest::keyClick(&tool, Qt::Key_P);
    EXPECT_EQ(triggered, 1);
    GlobalMainEditorForm = nullptr;
}

TEST(FormZELToolsWindow, DockDragsStartAtMostOncePerSecond) {
    // One master clock for the whole run, as in the program: the time of
    // the last dock drag is program-wide.
    static std::atomic<int64_t> nowMS{100000};
    // The lambda can read nowMS without a capture because it is static, which also keeps it alive
    // for the timer after this test.
    static const bool installed = [] {
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [] { return nowMS.load(); }, 1000));
        return true;
    }();
    ASSERT_TRUE(installed);
    // Allowed drags fall at 102000, 103000 and 104100. The refusal at 102999 does not restart the
    // wait, or 103000 would be refused too.
    const struct {
        int64_t AdvanceMS;
        bool Allowed;
    } steps[] = {{2000, true}, {999, false}, {1, true}, {500, false}, {600, true}};
    for (const auto& step : steps) {
        nowMS += step.AdvanceMS;
        EXPECT_EQ(TFormZELToolsWindow::FormStartDock(), step.Allowed) << "after " << step.AdvanceMS << " ms";
    }
}

}  // namespace
