/*
 * Runs the curve editor in a shown window, feeds its panel hand-built mouse events and checks the
 * locator, area, mode and curve values that result. The window is sized so that a gesture at pixel
 * x addresses value x for as long as the view starts at 0. Results come back two ways: through the
 * in-memory curve, which keeps its values and the indexes written, and through a counter raised by
 * the panel's update callback. The editor mode carries over from one gesture to the next, so the
 * order of the gestures within a test matters.
 */
#include "foundation/forms/CurveEditor_Component.h"

#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr int32_t Full = 2147483647;

// A curve held in memory.
class TMemoryCurve : public TEditableCurve {
public:
    explicit TMemoryCurve(int Count) : Values(Count, 0) {}
    int NumValues() const override { return int(Values.size()); }
    int32_t GetValueAtPosition(int Index) override {
        // Returns early because the bound below is size() - 1, which would wrap to a huge number
        // for an empty curve.
        if (Values.empty()) return 0;
        // The index is raised to 0 while still an int; as a size_t a negative one would wrap and
        // read the last value instead of the first. With 400 values, -3 reads Values[0] and 500
        // reads Values[399].
        return Values[std::clamp<size_t>(std::max(Index, 0), 0, Values.size() - 1)];
    }
    double GetFaktorAtPosition(int Index) override { return GetValueAtPosition(Index) / double(Full); }
    // Unlike a read, a write outside the curve is dropped, not clamped, and leaves no trace in
    // Written.
    void SetValueAtPosititon(int Index, int32_t Value) override {
        if (Index < 0 || Index >= NumValues()) return;
        Values[Index] = Value;
        Written.insert(Index);
    }
    void Resize(int Count) {
        Values.resize(Count, 0);
        if (OnNumValuesChanged) OnNumValuesChanged(this);
    }
    std::vector<int32_t> Values;
    std::set<int> Written;
};

using TPaintRecorder = zeltest::PaintRecorder;

// An editor of 400 values whose panel is 100 pixels wide, showing values
// 0..100: one value a pixel.
struct CurveEditorTest : ::testing::Test {
    // Declared ahead of Host and Editor: members are built in this order and destroyed in reverse,
    // so the curve exists when the editor gets its address and still exists while Host is torn
    // down.
    TMemoryCurve Curve{400};
    QWidget Host;
    TCurveEditorComponent* Editor = new TCurveEditorComponent(&Host, &Curve);
    TCurveEditorPanel* Panel = Editor->CurveEditorPanel();
    int Updates = 0;

    CurveEditorTest() {
        Host.resize(100 + 2 + 26, 32 + 200);
        Host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Host));
        QApplication::processEvents();
        Panel->OnUpdateCurves = [this](QObject* Sender) {
            EXPECT_EQ(Sender, Panel);
            ++Updates;
        };
    }

    // sendEvent delivers the event before it returns, so a test can check the panel right after a
    // gesture. Button is the one that changed and Buttons are those still held, hence none on a
    // release and the left one during a drag.
    void Send(QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        QMouseEvent event(Type, QPointF(Pos), Panel->mapToGlobal(QPointF(Pos)), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Panel, &event);
    }
    void Hover(QPoint Pos) { Send(QEvent::MouseMove, Pos, Qt::NoButton, Qt::NoButton); }
    void Press(QPoint Pos) { Send(QEvent::MouseButtonPress, Pos, Qt::LeftButton, Qt::LeftButton); }
    void Drag(QPoint Pos) { Send(QEvent::MouseMove, Pos, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint Pos) { Send(QEvent::MouseButtonRelease, Pos, Qt::LeftButton, Qt::NoButton); }
    // Draws from one point to another with the left button.
    void DrawLine(QPoint From, QPoint To) {
        Hover(From);
        Press(From);
        // One move covers the whole distance, so the values between the two ends must be filled in
        // by the panel.
        Drag(To);
        Release(To);
    }
};

TEST_F(CurveEditorTest, ShowsTheCurveOverItsValues) {
    ASSERT_EQ(Panel->width(), 100) << "fixture";
    EXPECT_EQ(Editor->Curve(), &Curve);
    EXPECT_EQ(Panel->Curve(), &Curve);
    EXPECT_EQ(Editor->DataPanel(), Panel);
    EXPECT_EQ(Editor->VerticalScrollBar()->ControlWindow(), Panel);
    EXPECT_EQ(Editor->SampleRate(), 20);
    EXPECT_EQ(Panel->Max(), 400);

    // The value count changes: Max follows and the panel repaints.
    TPaintRecorder painted;
    Panel->installEventFilter(&painted);
    Curve.Resize(600);
    QApplication::processEvents();
    EXPECT_EQ(Panel->Max(), 600);
    EXPECT_FALSE(painted.Rects.empty());
}

TEST_F(CurveEditorTest, ClickAndDragMoveTheLocatorAndTheView) {
    Press({30, 50});
    EXPECT_EQ(Panel->Locator(), 30);
    // With 100 values in view the last twentieth begins at 95; 98 lies 3 past it, and the view
    // scrolls by that much.
    Drag({98, 50});
    EXPECT_EQ(Panel->Locator(), 98);
    // Within the last twentieth: the view follows.
    EXPECT_EQ(Panel->Position(), 3);
    Release({98, 50});
    EXPECT_EQ(Panel->EditorMode(), cemIdle);
    EXPECT_EQ(Updates, 0) << "only drawing reports";
}

TEST_F(CurveEditorTest, MovingTheLocatorRepaintsTwoThinStrips) {
    Panel->SetLocator(20);
    // Lets the repaint for the first locator position happen before the recorder is installed, or
    // it would be counted too.
    QApplication::processEvents();
    TPaintRecorder painted;
    Panel->installEventFilter(&painted);
    Panel->SetLocator(60);
    const int h = Panel->height();
    const QRect visible = Panel->visibleRegion().boundingRect();
    // No events are processed after SetLocator(60), so both strips must be painted within that
    // call, the old position at 20 first and then the new one at 60.
    EXPECT_EQ(painted.Rects,
              (std::vector<QRect>{QRect(17, 0, 6, h).intersected(visible), QRect(59, 0, 2, h).intersected(visible)}));
}

TEST_F(CurveEditorTest, MarkingAndMovingTheArea) {
    // A press marks an empty area at the pointer and drags its stop.
    Panel->SetEditorMode(cemMarkNewArea);
    Press({40, 50});
    EXPECT_EQ(Panel->AreaStart(), 40);
    EXPECT_EQ(Panel->AreaStop(), 40);
    EXPECT_EQ(Panel->EditorMode(), cemMoveAreaStop);
    Drag({60, 50});
    EXPECT_EQ(Panel->AreaStop(), 60);
    // Past the start the ends swap roles.
    Drag({20, 50});
    // The end that was not dragged stays at 40 and becomes the stop.
    EXPECT_EQ(Panel->AreaStart(), 20);
    EXPECT_EQ(Panel->AreaStop(), 40);
    EXPECT_EQ(Panel->EditorMode(), cemMoveAreaStart);
    Release({20, 50});

    // Hovering near an edge picks it; elsewhere the base mode returns.
    struct Case {
        int X;
        TCurveEditorMode Mode;
    };
    // The area is 20 to 40 here. 22 still picks the start and 23 no longer does, which pins the
    // reach to 2 pixels on that side.
    for (const Case& c : {Case{41, cemMoveAreaStop}, {70, cemIdle}, {22, cemMoveAreaStart}, {23, cemIdle}}) {
        Hover({c.X, 50});
        EXPECT_EQ(Panel->EditorMode(), c.Mode) << c.X;
    }

    // Dragging the start past the stop keeps dragging the new stop.
    Hover({21, 50});
    Press({21, 50});
    Drag({50, 50});
    EXPECT_EQ(Panel->AreaStart(), 40);
    EXPECT_EQ(Panel->AreaStop(), 50);
    EXPECT_EQ(Panel->EditorMode(), cemMoveAreaStop);
    Drag({55, 50});
    EXPECT_EQ(Panel->AreaStart(), 40);
    EXPECT_EQ(Panel->AreaStop(), 55);
    Release({55, 50});
}

TEST_F(CurveEditorTest, DrawingWritesStraightLines) {
    const int h = Panel->height();
    Panel->SetEditorMode(cemMausDraw);

    // Left to right: from 0 at index 10 up to full at index 20.
    DrawLine({10, h}, {20, 0});
    EXPECT_EQ(Updates, 1);
    EXPECT_EQ(Curve.Values[10], 0);
    // Half of Full is 1073741823.5, so this also checks that the value is rounded up and not cut
    // off.
    EXPECT_EQ(Curve.Values[15], 1073741824);
    EXPECT_EQ(Curve.Values[20], Full);

    // Right to left: the same ramp, mirrored.
    DrawLine({60, h}, {50, 0});
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(Curve.Values[50 + k], Curve.Values[20 - k]) << k;

    // Below the panel the value stays 0: the lower half cannot be drawn.
    DrawLine({70, h / 2}, {75, h + 100});
    EXPECT_EQ(Curve.Values[75], 0);
    EXPECT_GE(*std::min_element(Curve.Values.begin(), Curve.Values.end()), 0);

    // With an area nothing outside it is written.
    Panel->SetAreaStart(30);
    Panel->SetAreaStop(35);
    Curve.Written.clear();
    DrawLine({25, h}, {45, 0});
    EXPECT_EQ(Curve.Written, (std::set<int>{30, 31, 32, 33, 34, 35}));
    // A plain ramp from 25 to 45 would be only half way up at 35. Full here means that the line's
    // end is pulled to the area's stop and keeps the pointer's value.
    EXPECT_EQ(Curve.Values[35], Full);
}

TEST_F(CurveEditorTest, Screenshot) {
    // A sawtooth of 50 values a tooth. The product is taken in 64 bits because Full * 49 does not
    // fit in 32.
    for (int i = 0; i < 400; ++i) Curve.Values[i] = int32_t(int64_t(Full) * (i % 50) / 50);
    Panel->SetAreaStart(20);
    Panel->SetAreaStop(40);
    Panel->SetLocator(70);
    QApplication::processEvents();
    const QImage image = Host.grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath("CurveEditor")));
    const QImage panel = Panel->grab().toImage();
    // Index 10 is a fifth of Full, so the graph covers the bottom rows there. At 30 and 70 it
    // reaches 60 and 40 percent, which leaves the top rows free to show the area and the locator.
    EXPECT_EQ(panel.pixelColor(10, Panel->height() - 2), QColor(Qt::yellow)) << "the filled graph";
    EXPECT_EQ(panel.pixelColor(30, 2), QColor(Qt::magenta)) << "the area";
    EXPECT_EQ(panel.pixelColor(70, 2), QColor(Qt::green)) << "the locator";
}

}  // namespace
