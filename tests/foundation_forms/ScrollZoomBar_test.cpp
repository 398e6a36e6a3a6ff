#include "foundation/forms/ScrollZoomBar.h"

#include "foundation/forms/Global_Styles.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Mouse messages in client pixels, with explicit buttons and modifiers.
struct TBarMouse {
    QWidget& Target;
    QPoint Client(int X, int Y) const { return Target.contentsRect().topLeft() + QPoint(X, Y); }
    void Send(QEvent::Type Type, int X, int Y, Qt::MouseButton Button, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        zeltest::MouseDriver{Target}.Send(Type, Client(X, Y), Button, Buttons, Modifiers);
    }
    void Press(int X, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers = Qt::NoModifier, int Y = 5) {
        Send(QEvent::MouseButtonPress, X, Y, Button, Button, Modifiers);
    }
    void Drag(int X, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers = Qt::NoModifier, int Y = 5) {
        Send(QEvent::MouseMove, X, Y, Qt::NoButton, Button, Modifiers);
    }
    void Hover(int X, int Y = 5) { Send(QEvent::MouseMove, X, Y, Qt::NoButton, Qt::NoButton); }
    void Release(int X, Qt::MouseButton Button, int Y = 5) {
        Send(QEvent::MouseButtonRelease, X, Y, Button, Qt::NoButton);
    }
};

// A bar of 200 x 18 client pixels over 0..1000 showing 200..600: the thumb
// covers pixels 40..120.
struct ScrollZoomBarTest : ::testing::Test {
    TScrollZoomBar Bar;
    TBarMouse Mouse{Bar};
    std::vector<std::pair<int64_t, int64_t>> PositionChanges;

    ScrollZoomBarTest() {
        Bar.resize(202, 20);
        Bar.SetMax(1000);
        Bar.SetBereich(400);
        Bar.SetPosition(200);
        Bar.OnPositionChanged = [this](QObject*, int64_t From, int64_t To) { PositionChanges.push_back({From, To}); };
    }
};

const QString AbsRel = QStringLiteral("\r\n  (Left: absolut mode)\r\n  (Right: relative mode)");

TEST_F(ScrollZoomBarTest, RangeSettersKeepTheRangeConsistent) {
    ASSERT_EQ(Bar.contentsRect().width(), 200) << "fixture";
    EXPECT_EQ(Bar.Thumb().Left, 40);
    EXPECT_EQ(Bar.Thumb().Right, 120);

    Bar.SetMin(5000);
    EXPECT_EQ(Bar.Min(), 999);
    Bar.SetMin(0);
    Bar.SetMax(-20);
    EXPECT_EQ(Bar.Max(), 1);
    Bar.SetMax(TScrollZoomBar::MaxRangeValue * 4);
    EXPECT_EQ(Bar.Max(), TScrollZoomBar::MaxRangeValue);
    Bar.SetMin(-TScrollZoomBar::MaxRangeValue * 4);
    EXPECT_EQ(Bar.Min(), -TScrollZoomBar::MaxRangeValue);

    Bar.SetMin(0);
    Bar.SetMax(1000);
    Bar.SetBereich(0);
    EXPECT_EQ(Bar.Bereich(), 1);

    // Longer than the range: cut to it, and the position moves back so the
    // thumb fits; the clamp reports -1 as the old position.
    Bar.SetPosition(500);
    PositionChanges.clear();
    Bar.SetBereich(5000);
    EXPECT_EQ(Bar.Bereich(), 1000);
    EXPECT_EQ(Bar.Position(), 0);
    ASSERT_FALSE(PositionChanges.empty());
    EXPECT_EQ(PositionChanges.back(), std::make_pair(int64_t(-1), int64_t(0)));
}

TEST_F(ScrollZoomBarTest, PositionBeyondAnEndAsksToExtendTheRange) {
    std::vector<int64_t> asked;
    Bar.OnPositionReachesMAX = [&](QObject*, int64_t From, int64_t& To) {
        asked.push_back(From);
        asked.push_back(To);
        return true;
    };
    Bar.SetPosition(900);
    EXPECT_EQ(asked, (std::vector<int64_t>{1000, 1300}));
    EXPECT_EQ(Bar.Max(), 1300);
    EXPECT_EQ(Bar.Position(), 900);
    EXPECT_EQ(PositionChanges.back(), std::make_pair(int64_t(-1), int64_t(900)));

    // Refused: the position stops at the end.
    Bar.OnPositionReachesMAX = [](QObject*, int64_t, int64_t&) { return false; };
    Bar.SetPosition(2000);
    EXPECT_EQ(Bar.Max(), 1300);
    EXPECT_EQ(Bar.Position(), 900);

    // Before Min: the handler's value becomes the new Min.
    Bar.OnPositionReachesMIN = [](QObject*, int64_t, int64_t& To) {
        To -= 10;
        return true;
    };
    Bar.SetPosition(-50);
    EXPECT_EQ(Bar.Min(), -60);
    EXPECT_EQ(Bar.Position(), -60);

    // A handler's value beyond the limit: Min stops at the limit and so does
    // the position.
    Bar.OnPositionReachesMIN = [](QObject*, int64_t, int64_t& To) {
        To = std::numeric_limits<int64_t>::min();
        return true;
    };
    Bar.SetPosition(-100);
    EXPECT_EQ(Bar.Min(), -TScrollZoomBar::MaxRangeValue);
    EXPECT_EQ(Bar.Position(), -TScrollZoomBar::MaxRangeValue);

    // The largest position asks for the largest end instead of overflowing.
    std::vector<int64_t> requested;
    Bar.OnPositionReachesMAX = [&](QObject*, int64_t, int64_t& To) {
        requested.push_back(To);
        return false;
    };
    Bar.SetPosition(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(requested, std::vector<int64_t>{std::numeric_limits<int64_t>::max()});
    EXPECT_EQ(Bar.Position(), Bar.Max() - Bar.Bereich());

    // Min and Max changes never ask.
    asked.clear();
    Bar.OnPositionReachesMAX = [&](QObject*, int64_t From, int64_t&) {
        asked.push_back(From);
        return true;
    };
    Bar.SetMax(200);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Bar.Position() + Bar.Bereich(), 200);
}

TEST_F(ScrollZoomBarTest, LengthTextIsAPercentageOrATime) {
    Bar.SetPositionBereich(0, 250);
    EXPECT_EQ(Bar.LengthText(), QStringLiteral("25.0%"));

    Bar.SampleRate = 44100;
    Bar.SetMax(441000);
    Bar.SetBereich(66150);
    EXPECT_EQ(Bar.LengthText(), QStringLiteral("0:00:01.500"));
}

TEST_F(ScrollZoomBarTest, ValueAndPixelConversions) {
    struct Case {
        int64_t Value;
        int Pixel;
    };
    for (const Case& c : {Case{0, 0}, Case{500, 100}, Case{1000, 200}, Case{-9000, -200}, Case{9000, 400}})
        EXPECT_EQ(Bar.ValueToPixel(c.Value), c.Pixel) << c.Value;
    // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2.
    Bar.SetMax(400);
    EXPECT_EQ(Bar.ValueToPixel(1), 0);
    EXPECT_EQ(Bar.ValueToPixel(3), 2);
    Bar.SetMax(1000);
    Bar.SetPositionBereich(200, 400);
    EXPECT_EQ(Bar.PixelToValue(50), 250);
    EXPECT_EQ(Bar.ValueToBereichsPixel(100), 0);
    EXPECT_EQ(Bar.ValueToBereichsPixel(400), 100);
    EXPECT_EQ(Bar.ValueToBereichsPixel(900), 200);
    EXPECT_DOUBLE_EQ(Bar.PixelToValue_Bereich(50), 100.0);
}

TEST_F(ScrollZoomBarTest, HoverShowsWhatAPressWouldDo) {
    struct Case {
        int X;
        QString Hint;
        Qt::CursorShape Cursor;
    };
    const Case cases[] = {
        {10, QStringLiteral("Scroll...") + AbsRel, Qt::SizeHorCursor},
        {38, QStringLiteral("Zoom position...") + AbsRel, Qt::SplitHCursor},
        {80, QStringLiteral("Scroll...") + AbsRel, Qt::SizeHorCursor},
        {121, QStringLiteral("Zoom area...") + AbsRel, Qt::SplitHCursor},
    };
    for (const Case& c : cases) {
        Mouse.Hover(c.X);
        EXPECT_EQ(Bar.toolTip(), c.Hint) << c.X;
        EXPECT_EQ(Bar.cursor().shape(), c.Cursor) << c.X;
        EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Idle);
    }
}

TEST_F(ScrollZoomBarTest, PressChoosesTheDragMode) {
    struct Case {
        int X;
        Qt::MouseButton Button;
        TScrollZoomModus Modus;
        const char* Hint;
    };
    const Case cases[] = {
        {150, Qt::LeftButton, TScrollZoomModus::Scrollen_absolut, "Scrolling absolute..."},
        {150, Qt::RightButton, TScrollZoomModus::Scrollen_relativ, "Scrolling relative..."},
        {38, Qt::LeftButton, TScrollZoomModus::Position_absolut, "Zooming position absolute..."},
        {38, Qt::RightButton, TScrollZoomModus::Position_relativ, "Zooming position relative..."},
        {121, Qt::LeftButton, TScrollZoomModus::Bereich_absolut, "Zooming area absolute..."},
        {121, Qt::RightButton, TScrollZoomModus::Bereich_relativ, "Zooming area relative..."},
        {80, Qt::LeftButton, TScrollZoomModus::Scrollen_absolut, "Scrolling position relative..."},
        {80, Qt::RightButton, TScrollZoomModus::Scrollen_relativ, "Scrolling relative..."},
    };
    for (const Case& c : cases) {
        Bar.SetPosition(200);
        Mouse.Press(c.X, c.Button);
        EXPECT_EQ(Bar.Modus(), c.Modus) << c.X << " " << c.Button;
        EXPECT_EQ(Bar.toolTip(), QString::fromLatin1(c.Hint));
        Mouse.Release(c.X, c.Button);
        EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Idle);
    }
    // A left press beside the thumb centres the thumb on it at once.
    Mouse.Press(150, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 750 - 200);
    Mouse.Release(150, Qt::LeftButton);
}

TEST_F(ScrollZoomBarTest, DraggingTheMiddleScrolls) {
    // Left: the thumb follows the pointer.
    Mouse.Press(60, Qt::LeftButton);
    Mouse.Drag(70, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 250);
    Mouse.Drag(80, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 300);
    // A jump larger than a quarter of the width is cut to it.
    Mouse.Drag(180, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 550);
    Mouse.Release(180, Qt::LeftButton);
    EXPECT_EQ(Bar.Bereich(), 400);

    // Right: d pixels move by d * Bereich / width; the reference follows the
    // thumb (pointer put at thumb left + offset of the press).
    Bar.SetPosition(200);
    Mouse.Press(60, Qt::RightButton);
    Mouse.Drag(65, Qt::RightButton);
    EXPECT_EQ(Bar.Position(), 210);
    Mouse.Drag(67, Qt::RightButton);  // reference is now 62
    EXPECT_EQ(Bar.Position(), 220);
    Mouse.Release(67, Qt::RightButton);
}

TEST_F(ScrollZoomBarTest, DraggingAnEdgeZooms) {
    struct Case {
        const char* Name;
        int PressX;
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Modifiers;
        int DragX;
        int64_t Position;
        int64_t Bereich;
    };
    const Case cases[] = {
        // Left edge, absolute: the right end (600) stays; Ctrl moves it the other way.
        {"left edge in", 40, Qt::LeftButton, Qt::NoModifier, 50, 250, 350},
        {"left edge in, Ctrl", 40, Qt::LeftButton, Qt::ControlModifier, 50, 250, 300},
        {"left edge out, Ctrl", 40, Qt::LeftButton, Qt::ControlModifier, 30, 150, 500},
        // Right edge, absolute: the left end stays; Ctrl moves it the other way.
        {"right edge out", 120, Qt::LeftButton, Qt::NoModifier, 130, 200, 450},
        {"right edge out, Ctrl", 120, Qt::LeftButton, Qt::ControlModifier, 130, 150, 500},
        // Relative: each pixel is nearest(Bereich / width) = 2 values.
        {"left edge relative", 40, Qt::RightButton, Qt::NoModifier, 35, 190, 410},
        {"right edge relative", 120, Qt::RightButton, Qt::NoModifier, 125, 200, 410},
        {"right edge relative, Ctrl", 120, Qt::RightButton, Qt::ControlModifier, 125, 190, 420},
    };
    for (const Case& c : cases) {
        Bar.SetPositionBereich(200, 400);
        Mouse.Press(c.PressX, c.Button, c.Modifiers);
        Mouse.Drag(c.DragX, c.Button, c.Modifiers);
        EXPECT_EQ(Bar.Position(), c.Position) << c.Name;
        EXPECT_EQ(Bar.Bereich(), c.Bereich) << c.Name;
        Mouse.Release(c.DragX, c.Button);
    }
}

TEST_F(ScrollZoomBarTest, NarrowThumbSwitchesBetweenAbsoluteAndRelativeZoom) {
    // 40 pixels is a fifth of the width: 5 more pixels in make it too narrow
    // for absolute zooming.
    Bar.SetPositionBereich(200, 200);
    Mouse.Press(40, Qt::LeftButton);
    Mouse.Drag(45, Qt::LeftButton);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Position_relativ);
    EXPECT_EQ(Bar.Position(), 200);
    // Relative now (1 value a pixel): 10 pixels out make the thumb wider
    // than a fifth, and the left button brings back the absolute mode.
    Mouse.Drag(35, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 190);
    EXPECT_EQ(Bar.Bereich(), 210);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Position_absolut);
    Mouse.Release(35, Qt::LeftButton);
}

TEST_F(ScrollZoomBarTest, TinyThumbIsDrawnAndHitAsWider) {
    Bar.SetMax(100000);
    Bar.SetPositionBereich(50000, 1000);  // 2 pixels at the scale
    EXPECT_EQ(Bar.Thumb().Left, 100);
    EXPECT_EQ(Bar.Thumb().Right, 104);
    // Hit-tested as 97..107: 93 is still the left edge, 91 beside the thumb.
    Mouse.Press(93, Qt::LeftButton);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Position_absolut);
    Mouse.Release(93, Qt::LeftButton);
    Mouse.Press(91, Qt::LeftButton);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Scrollen_absolut);
    Mouse.Release(91, Qt::LeftButton);

    Bar.SetPosition(99000);
    EXPECT_EQ(Bar.Thumb().Left, 196);
    EXPECT_EQ(Bar.Thumb().Right, 200);
}

TEST_F(ScrollZoomBarTest, DoubleClickShowsEverythingAndInactiveBarIgnoresTheMouse) {
    Mouse.Send(QEvent::MouseButtonDblClick, 80, 5, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 0);
    EXPECT_EQ(Bar.Bereich(), 1000);

    Bar.SetPositionBereich(200, 400);
    Bar.SetActive(false);
    Mouse.Press(150, Qt::LeftButton);
    Mouse.Drag(170, Qt::LeftButton);
    Mouse.Send(QEvent::MouseButtonDblClick, 80, 5, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Bar.Position(), 200);
    EXPECT_EQ(Bar.Bereich(), 400);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Idle);
}

TEST_F(ScrollZoomBarTest, IdleActionFollowsEnabledStateAndPointer) {
    // Over the thumb row, but Qt has not seen the pointer come in: the bar
    // does not ask where it is.
    QCursor::setPos(Bar.mapToGlobal(Mouse.Client(80, 5)));
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsNormal);
    Bar.setAttribute(Qt::WA_UnderMouse, true);  // the pointer came in
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsHot);
    QCursor::setPos(Bar.mapToGlobal(Mouse.Client(80, 300)));
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsNormal);
    Bar.setEnabled(false);
    Bar.IdleAction();
    EXPECT_EQ(Bar.BarState(), szbsDisabled);
}

TEST_F(ScrollZoomBarTest, Screenshot) {
    for (const char* style : {"Windows", "Carbon"}) {
        ASSERT_TRUE(TStyleManager::TrySetStyle(QString::fromLatin1(style)));
        const QImage image = Bar.grab().toImage();
        // The thumb stands out from the bar beside it.
        EXPECT_NE(image.pixel(Mouse.Client(100, 12)), image.pixel(Mouse.Client(10, 12))) << style;
        if (QString::fromLatin1(style) == QStringLiteral("Carbon"))
            EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("ScrollZoomBar"))));
    }
    TStyleManager::TrySetStyle(QStringLiteral("Windows"));
}

}  // namespace
