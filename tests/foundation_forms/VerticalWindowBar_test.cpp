#include "foundation/forms/VerticalWindowBar.h"

#include "foundation/Global_Log.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Mouse messages with explicit buttons (the bar is not shown, so nothing else
// reaches it).
struct TWindowBarMouse {
    QWidget& Target;
    void Send(QEvent::Type Type, int Y, Qt::MouseButton Button, Qt::MouseButtons Buttons, int X = 15) {
        zeltest::MouseDriver{Target}.Send(Type, QPoint(X, Y), Button, Buttons);
    }
    void Press(int Y, Qt::MouseButton Button = Qt::LeftButton) { Send(QEvent::MouseButtonPress, Y, Button, Button); }
    void Drag(int Y, Qt::MouseButton Button = Qt::LeftButton) { Send(QEvent::MouseMove, Y, Qt::NoButton, Button); }
    void Release(int Y, Qt::MouseButton Button = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, Y, Button, Qt::NoButton);
    }
    void DoubleClick(int Y) { Send(QEvent::MouseButtonDblClick, Y, Qt::LeftButton, Qt::LeftButton); }
};

// A bar of 200 pixels beside a viewport of the same height holding a control
// window of 100 x 200 at the top.
struct VerticalWindowBarTest : ::testing::Test {
    QWidget Viewport;
    QWidget* Window = new QWidget(&Viewport);
    TVerticalWindowBar Bar;
    TWindowBarMouse Mouse{Bar};

    VerticalWindowBarTest() {
        Viewport.resize(100, 200);
        Window->setGeometry(0, 0, 100, 200);
        ResizeBar(200);
        Bar.SetControlWindow(Window);
    }
    void Show(int Top, int Height) { Window->setGeometry(0, Top, 100, Height); }
    // A hidden widget gets its resize event when it is next painted.
    void ResizeBar(int Height) {
        Bar.resize(26, Height);
        Bar.grab();
    }
    std::pair<int, int> Thumb() const { return {Bar.Thumb().Top, Bar.Thumb().Bottom}; }
};

TEST_F(VerticalWindowBarTest, ThumbShowsTheVisiblePart) {
    struct Case {
        int Top, Height, ThumbTop, ThumbBottom;
    };
    const Case cases[] = {
        {0, 200, 0, 200},                         // as tall as the viewport: the thumb fills the bar
        {0, 400, 0, 100},                         // twice as tall, at the top
        {-200, 400, 100, 200},                    // twice as tall, at the bottom
        {-100, 800, 25, 75},   {0, 100, 0, 200},  // shorter than the viewport
    };
    for (const Case& c : cases) {
        Show(c.Top, c.Height);
        EXPECT_EQ(Thumb(), std::make_pair(c.ThumbTop, c.ThumbBottom)) << c.Top << " " << c.Height;
    }
    Bar.SetControlWindow(nullptr);
    EXPECT_EQ(Thumb(), std::make_pair(0, 200));
}

TEST_F(VerticalWindowBarTest, SettersLimitAndRouteThroughTheOwner) {
    std::vector<int> heightEvents;
    Bar.OnWindowHeightChanged = [&](QObject* Sender, int NewHeight) {
        EXPECT_EQ(Sender, &Bar);
        heightEvents.push_back(NewHeight);
    };
    Bar.SetControlWindowTop(50);
    EXPECT_EQ(Window->y(), 0);
    Bar.SetControlWindowHeight(0);
    EXPECT_EQ(Window->height(), 1);
    Bar.SetControlWindowHeight(100000);
    EXPECT_EQ(Window->height(), 32767);
    Bar.SetControlWindowHeight(32767);  // unchanged: no event
    EXPECT_EQ(heightEvents, (std::vector<int>{1, 32767}));

    // With the owner's events the bar leaves the window alone.
    int askedTop = 1, askedHeight = 0;
    Bar.OnChangeTop = [&](int Value) { askedTop = Value; };
    Bar.OnChangeHeight = [&](int Value) { askedHeight = Value; };
    Bar.SetControlWindowTop(-30);
    Bar.SetControlWindowHeight(500);
    EXPECT_EQ(askedTop, -30);
    EXPECT_EQ(askedHeight, 500);
    EXPECT_EQ(Window->y(), 0);
    EXPECT_EQ(Window->height(), 32767);

    // Freed control window: the bar forgets it.
    delete Window;
    EXPECT_EQ(Bar.ControlWindow(), nullptr);
    Bar.SetControlWindowTop(-10);
    Bar.SetControlWindowHeight(10);
}

TEST_F(VerticalWindowBarTest, DraggingTheBottomEdgeZoomsWhenReleased) {
    // Up to half the bar: twice the height, the top stays.
    Mouse.Drag(199, Qt::NoButton);
    Mouse.Press(199);
    EXPECT_EQ(Bar.Modus(), TActionModus::ZoomBottom);
    Mouse.Drag(150);
    Mouse.Drag(100);
    // Until the pointer rests only the thumb edge follows.
    EXPECT_EQ(Window->height(), 200);
    EXPECT_EQ(Thumb(), std::make_pair(0, 100));
    Mouse.Release(100);
    EXPECT_EQ(Bar.Modus(), TActionModus::Idle);
    EXPECT_EQ(Window->height(), 400);
    EXPECT_EQ(Window->y(), 0);
    EXPECT_EQ(Thumb(), std::make_pair(0, 100));
}

TEST_F(VerticalWindowBarTest, DraggingTheTopEdgeKeepsTheLowerEnd) {
    Show(-200, 400);  // thumb 100..200
    Mouse.Drag(101, Qt::NoButton);
    Mouse.Press(101);
    EXPECT_EQ(Bar.Modus(), TActionModus::ZoomTop);
    Mouse.Drag(150);
    Mouse.Release(150);
    // A thumb of 50 pixels: four times the viewport; the bottom stays in view.
    EXPECT_EQ(Window->height(), 800);
    EXPECT_EQ(Window->y(), -600);
    EXPECT_EQ(Thumb(), std::make_pair(150, 200));
}

TEST_F(VerticalWindowBarTest, EdgeZoomAppliesOnceThePointerRests) {
    // A master clock under the test's control.
    static std::atomic<int64_t> now{100000};
    SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
        true, [] { return now.load(); }, 1000));
    auto* restTimer = Bar.findChild<QTimer*>(QStringLiteral("MouseRestTimer"));
    ASSERT_NE(restTimer, nullptr);

    Mouse.Drag(199, Qt::NoButton);
    now += 5000;
    Mouse.Press(199);
    Mouse.Drag(100);
    EXPECT_TRUE(restTimer->isActive());
    now += 1500;
    Mouse.Drag(50);  // a move pushes the rest on
    now += 1500;
    QMetaObject::invokeMethod(restTimer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(Window->height(), 200) << "moved 1.5 s ago";
    EXPECT_TRUE(restTimer->isActive());
    now += 600;
    QMetaObject::invokeMethod(restTimer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(Window->height(), 800);
    EXPECT_FALSE(restTimer->isActive());
    Mouse.Release(50);
    EXPECT_EQ(Window->height(), 800) << "nothing left to apply";
    SetGlobalHighPerformanceTimer(nullptr);
}

TEST_F(VerticalWindowBarTest, DraggingTheMiddleScrolls) {
    Show(0, 400);  // thumb 0..100, Faktor 0.5
    // Left button: the thumb's top follows the pointer.
    Mouse.Drag(40, Qt::NoButton);
    Mouse.Press(40);
    EXPECT_EQ(Bar.Modus(), TActionModus::Scrolling);
    Mouse.Drag(70);
    EXPECT_EQ(Window->y(), -60);
    Mouse.Drag(190);
    EXPECT_EQ(Window->y(), -200) << "limited to the end";
    Mouse.Release(190);

    // A press outside the thumb centres it on the pointer.
    Show(0, 400);
    Mouse.Press(150);
    EXPECT_EQ(Window->y(), -200);
    Mouse.Release(150);

    // Right button: one pixel of movement scrolls one pixel, and the pointer
    // goes back to the thumb's middle after each step.
    Show(0, 400);
    Mouse.Press(50, Qt::RightButton);
    Mouse.Drag(60, Qt::RightButton);
    EXPECT_EQ(Window->y(), -10);
    EXPECT_EQ(QCursor::pos().y(), Bar.mapToGlobal(QPoint(0, 55)).y());
    Mouse.Drag(65, Qt::RightButton);
    EXPECT_EQ(Window->y(), -20);
    Mouse.Release(65, Qt::RightButton);
    EXPECT_EQ(Bar.Modus(), TActionModus::Idle);
}

TEST_F(VerticalWindowBarTest, DoubleClickReturnsToOneToOne) {
    Show(-300, 800);
    Mouse.DoubleClick(100);
    EXPECT_EQ(Window->y(), 0);
    EXPECT_EQ(Window->height(), 200);
}

TEST_F(VerticalWindowBarTest, ResizeShowsTheWholeWindow) {
    Show(-600, 800);
    ResizeBar(300);
    // 1:1 at the new height, and no gap under a window that was scrolled down.
    EXPECT_EQ(Window->height(), 300);
    EXPECT_EQ(Window->y(), 0);

    // Without the adjustment a taller window keeps its zoom and place.
    Bar.SetAdjustControlWindowHeightIfResized(false);
    Show(-100, 800);
    ResizeBar(250);
    EXPECT_EQ(Window->height(), 800);
    EXPECT_EQ(Window->y(), -100);
}

TEST_F(VerticalWindowBarTest, IdleActionShowsTheBarState) {
    Bar.setEnabled(false);
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsDisabled);
    Bar.setEnabled(true);
    QCursor::setPos(Bar.mapToGlobal(QPoint(500, 500)));
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsNormal);
    QCursor::setPos(Bar.mapToGlobal(QPoint(10, 10)));
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsNormal);  // Qt has not seen the pointer come in
    Bar.setAttribute(Qt::WA_UnderMouse, true);
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsHot);
}

TEST_F(VerticalWindowBarTest, Screenshot) {
    // Painting a hidden widget resizes it first: keep the zoom.
    Bar.SetAdjustControlWindowHeightIfResized(false);
    Show(-100, 400);
    const QImage image = Bar.grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath("VerticalWindowBar")));
    // The thumb (50..150) in the bar colour, the rest in the panel colour.
    EXPECT_NE(image.pixelColor(15, 100), image.pixelColor(15, 20));
}

}  // namespace
