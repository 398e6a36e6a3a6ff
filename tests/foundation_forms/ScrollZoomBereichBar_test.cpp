#include "foundation/forms/ScrollZoomBereichBar.h"

#include "foundation/forms/Global_Styles.h"
#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t Second = 44100;

void SendMouse(QWidget& Target, QEvent::Type Type, int X, int Y, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    const QPointF local(X, Y);
    QMouseEvent event(Type, local, Target.mapToGlobal(local), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(&Target, &event);
}

// Counts the paints a widget gets.
struct TPaintCounter : QObject {
    int& Count;
    explicit TPaintCounter(int& C) : Count(C) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// A ruler of 600 x 33 pixels over 100 seconds at 44100 samples per second,
// showing the first 10 seconds.
struct ScrollZoomBereichBarTest : ::testing::Test {
    TScrollZoomBereichBar Bar;
    TZeitFormat SavedFormat = GlobalZeitFormat;

    ScrollZoomBereichBarTest() {
        Bar.resize(600, 33);
        Bar.SetMax(100 * Second);
        Bar.SetPositionBereich(0, 10 * Second);
    }
    ~ScrollZoomBereichBarTest() override { GlobalZeitFormat = SavedFormat; }

    // Shows the ruler with the counter on it, until its first paint.
    bool ShowCountingPaints(TPaintCounter& Counter) {
        Bar.installEventFilter(&Counter);
        Bar.show();
        return QTest::qWaitForWindowExposed(&Bar) &&
               QTest::qWaitFor([&] { return Counter.Count > 0; }, zeltest::SlowWorkMs(5000));
    }

    // The positions of the time-line ticks of one paint.
    std::vector<int64_t> Ticks() {
        std::vector<int64_t> ticks;
        Bar.OnOwnPositionToPixelFunction = [&](int64_t Position) {
            ticks.push_back(Position);
            return 0;
        };
        Bar.grab();
        Bar.OnOwnPositionToPixelFunction = nullptr;
        return ticks;
    }
};

TEST_F(ScrollZoomBereichBarTest, DefaultsAndRows) {
    TScrollZoomBereichBar fresh;
    EXPECT_EQ(fresh.height(), 33);
    EXPECT_EQ(fresh.width(), 100);
    EXPECT_EQ(fresh.Hoehe_ZeitLeiste(), 13);
    EXPECT_EQ(fresh.Hoehe_Overview(), 2);
    EXPECT_EQ(fresh.Locator(), -1);
    EXPECT_EQ(fresh.SampleRate, 44100);
    EXPECT_EQ(fresh.ColorBereich(), TColor(0x808080));
    EXPECT_EQ(fresh.ColorLocator(), TColor(0x808000));
    EXPECT_EQ(fresh.ColorHintergrund(), TColor(0));
    // The thumb row runs from y = 1 to 16 above the overview and time line.
    EXPECT_EQ(fresh.Thumb().Top, 1);
    EXPECT_EQ(fresh.Thumb().Bottom, 16);
    fresh.grab();
    EXPECT_EQ(fresh.Top_Overview(), 18);
    EXPECT_EQ(fresh.Top_ZeitLeiste(), 20);
    // Row heights leave at least 8 pixels.
    fresh.SetHoehe_ZeitLeiste(40);
    EXPECT_EQ(fresh.Hoehe_ZeitLeiste(), 25);
}

TEST_F(ScrollZoomBereichBarTest, AreaEndsPushEachOtherAndStayInRange) {
    std::vector<std::pair<int64_t, int64_t>> starts, stops;
    Bar.OnAreaStartChanged = [&](QObject*, int64_t From, int64_t To) { starts.push_back({From, To}); };
    Bar.OnAreaStopChanged = [&](QObject*, int64_t From, int64_t To) { stops.push_back({From, To}); };

    Bar.SetAreaStart(1000);  // above the stop: the stop moves with it
    EXPECT_EQ(Bar.AreaStop(), 1000);
    Bar.SetAreaStop(5000);
    Bar.SetAreaStart(200);
    Bar.SetAreaStop(100);  // below the start: the start moves with it
    EXPECT_EQ(Bar.AreaStart(), 100);
    EXPECT_EQ(Bar.AreaStop(), 100);
    EXPECT_EQ(starts, (std::vector<std::pair<int64_t, int64_t>>{{0, 1000}, {1000, 200}, {200, 100}}));
    EXPECT_EQ(stops, (std::vector<std::pair<int64_t, int64_t>>{{0, 1000}, {1000, 5000}, {5000, 100}}));

    Bar.SetAreaStart(-50);
    EXPECT_EQ(Bar.AreaStart(), 0);
    Bar.SetAreaStop(Bar.Max() + 99);
    EXPECT_EQ(Bar.AreaStop(), Bar.Max());
}

TEST_F(ScrollZoomBereichBarTest, LocatorStaysInRangeAndIsDrawnOnlyThere) {
    std::vector<std::pair<int64_t, int64_t>> changes;
    Bar.OnLocatorChanged = [&](QObject*, int64_t From, int64_t To) { changes.push_back({From, To}); };
    Bar.SetColorLocator(TColor(0x0000FF));  // red
    const int overviewRow = 19;             // without a style the row starts below a white line
    const auto redPixels = [&] {
        const QImage image = Bar.grab().toImage();
        int count = 0;
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, overviewRow) == QColor(Qt::red);
        return count;
    };
    EXPECT_EQ(redPixels(), 0) << "the constructor's -1 is not shown";

    Bar.SetLocator(-5);
    Bar.SetLocator(Bar.Max() + 5);
    EXPECT_EQ(Bar.Locator(), Bar.Max());
    Bar.SetLocator(50 * Second);
    EXPECT_EQ(changes,
              (std::vector<std::pair<int64_t, int64_t>>{{-1, 0}, {0, 100 * Second}, {100 * Second, 50 * Second}}));
    EXPECT_GT(redPixels(), 0);
    EXPECT_EQ(Bar.grab().toImage().pixelColor(Bar.ValueToPixel(50 * Second), overviewRow), QColor(Qt::red));
}

TEST_F(ScrollZoomBereichBarTest, TimeLabelsFallOnRoundSteps) {
    struct Case {
        const char* Name;
        TZeitFormat Format;
        int SampleRate;
        int64_t Position;
        int64_t Bereich;
        std::vector<int64_t> Ticks;
    };
    const Case cases[] = {
        // 10 s on 600 pixels: a label every 2.5 s, reduced to 2 s.
        {"time", ZeitFormatHMSHS, 44100, 0, 10 * Second, {0, 2 * Second, 4 * Second, 6 * Second, 8 * Second}},
        {"time, scrolled",
         ZeitFormatHMSHS,
         44100,
         3 * Second,
         10 * Second,
         {2 * Second, 4 * Second, 6 * Second, 8 * Second, 10 * Second, 12 * Second}},
        // 110250 samples reduced to 100000.
        {"samples", ZeitFormatSamples, 44100, 0, 10 * Second, {0, 100000, 200000, 300000, 400000}},
        {"milliseconds", ZeitFormatMS, 44100, 0, 10 * Second, {0, 100000, 200000, 300000, 400000}},
        // A low sample rate and a tiny visible part still step forward.
        {"tiny", ZeitFormatHMSHS, 500, 0, 1, {0}},
    };
    for (const Case& c : cases) {
        GlobalZeitFormat = c.Format;
        Bar.SampleRate = c.SampleRate;
        Bar.SetPositionBereich(c.Position, c.Bereich);
        EXPECT_EQ(Ticks(), c.Ticks) << c.Name;
    }
}

TEST_F(ScrollZoomBereichBarTest, EmptyAreaDrawsNothing) {
    for (const char* style : {"Windows", "Carbon"}) {
        ASSERT_TRUE(TStyleManager::TrySetStyle(QString::fromLatin1(style)));
        Bar.SetAreaStart(0);
        Bar.SetAreaStop(0);
        const QImage none = Bar.grab().toImage();
        Bar.SetAreaStop(3 * Second);
        Bar.SetAreaStart(3 * Second);
        EXPECT_EQ(Bar.grab().toImage(), none) << style;
        Bar.SetAreaStart(1 * Second);
        EXPECT_NE(Bar.grab().toImage(), none) << style;
    }
    TStyleManager::TrySetStyle(QStringLiteral("Windows"));
}

TEST_F(ScrollZoomBereichBarTest, DraggingInTheTimeLineMovesTheLocatorAndTheView) {
    int mouseMoves = 0;
    Bar.OnMausChangedLocator = [&](QObject*) { ++mouseMoves; };
    const int y = 25;

    SendMouse(Bar, QEvent::MouseMove, 300, y, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Bar.toolTip(), QStringLiteral("Move locator..."));
    EXPECT_EQ(Bar.cursor().shape(), Qt::ArrowCursor);

    SendMouse(Bar, QEvent::MouseButtonPress, 300, y, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Locator_absolut);
    EXPECT_EQ(Bar.toolTip(), QStringLiteral("Moving locator..."));
    EXPECT_EQ(Bar.Locator(), 5 * Second);
    EXPECT_EQ(mouseMoves, 1);

    struct Step {
        int X;
        int64_t Locator;
        int64_t Position;
    };
    const Step steps[] = {
        {590, 330750, 0},                // a jump cut to a quarter of the width (to 450)
        {590, 433650, 433650 - 396900},  // into the last tenth: the view follows
        {440, 36750 + 323400, 36750},
        {300, 36750 + 220500, 36750},
        {160, 36750 + 117600, 36750},
        {20, 36750 + 14700, 36750 + 14700 - 44100},  // into the first tenth
    };
    for (const Step& s : steps) {
        SendMouse(Bar, QEvent::MouseMove, s.X, y, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(Bar.Locator(), s.Locator) << s.X;
        EXPECT_EQ(Bar.Position(), s.Position) << s.X;
    }
    EXPECT_EQ(mouseMoves, 1 + int(std::size(steps)));
    SendMouse(Bar, QEvent::MouseButtonRelease, 20, y, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Bar.Modus(), TScrollZoomModus::Idle);

    // The right button does not move the locator.
    SendMouse(Bar, QEvent::MouseButtonPress, 300, y, Qt::RightButton, Qt::RightButton);
    SendMouse(Bar, QEvent::MouseMove, 310, y, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(Bar.Locator(), 36750 + 14700);
    EXPECT_EQ(mouseMoves, 1 + int(std::size(steps)));
}

TEST_F(ScrollZoomBereichBarTest, ScrollingRepaintsTheRuler) {
    int paints = 0;
    TPaintCounter counter(paints);
    ASSERT_TRUE(ShowCountingPaints(counter));
    const int before = paints;
    Bar.SetPosition(Second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > before; }, zeltest::SlowWorkMs(5000)));
    Bar.hide();
    Bar.removeEventFilter(&counter);
}

// A view that follows the play position moves it by a clock tick's samples,
// a third of a tick pixel here: the screen is repainted when what the bar
// draws changes, and always shows what a fresh paint draws.
TEST_F(ScrollZoomBereichBarTest, FollowingThePlayPositionRepaintsOnlyChangedPictures) {
    int paints = 0;
    TPaintCounter counter(paints);
    Bar.SetAreaStart(3 * Second);
    Bar.SetAreaStop(4 * Second);
    ASSERT_TRUE(ShowCountingPaints(counter));
    const int before = paints;
    constexpr int steps = 60;
    QImage shown;
    for (int i = 1; i <= steps; ++i) {
        Bar.SetPosition(i * 220);
        QApplication::processEvents();
        shown = Bar.screen()->grabWindow(Bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown, Bar.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "step " << i;
    }
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("ScrollZoomBereichBar_Following"))));
    // Each step's grab is a paint too; the ticks moved 18 pixels.
    EXPECT_LE(paints - before - steps, steps / 2);
    Bar.hide();
    Bar.removeEventFilter(&counter);
}

// A playing show moves the locator a pixel at a time: only its old and new
// columns are painted again, and the screen shows what a fresh paint draws,
// in both looks of the bar.
TEST_F(ScrollZoomBereichBarTest, AMovingLocatorRepaintsOnlyItsColumns) {
    std::vector<QRect> painted;
    struct TRects : QObject {
        std::vector<QRect>& Rects;
        explicit TRects(std::vector<QRect>& R) : Rects(R) {}
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint)
                for (const QRect& r : static_cast<QPaintEvent*>(Event)->region()) Rects.push_back(r);
            return false;
        }
    } recorder(painted);
    Bar.SetColorLocator(TColor(0x0000FF));
    Bar.SetAreaStart(30 * Second);
    Bar.SetAreaStop(60 * Second);
    Bar.SetLocator(20 * Second);
    int paints = 0;
    TPaintCounter counter(paints);
    ASSERT_TRUE(ShowCountingPaints(counter));
    Bar.installEventFilter(&recorder);
    QImage shown;
    for (int step = 1; step <= 40; ++step) {
        SCOPED_TRACE(step);
        painted.clear();
        // Into the marked area and out of the bar's right end.
        Bar.SetLocator(20 * Second + int64_t(step) * Second / 2 + step * Second * 3 / 2 * (step > 30));
        QApplication::processEvents();
        int width = 0;
        for (const QRect& r : painted) width += r.width();
        EXPECT_LE(width, 12) << "two columns";
        shown = Bar.screen()->grabWindow(Bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown, Bar.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("ScrollZoomBereichBar_MovingLocator"))));
    Bar.hide();
    Bar.removeEventFilter(&recorder);
    Bar.removeEventFilter(&counter);
}

// Requests as fast as the passes come give a paint a refresh at most, and
// the last one is painted.
TEST_F(ScrollZoomBereichBarTest, UpdatesWithinARefreshArePaintedOnce) {
    int paints = 0;
    TPaintCounter counter(paints);
    ASSERT_TRUE(ShowCountingPaints(counter));
    const int before = paints;
    QElapsedTimer spent;
    spent.start();
    int requests = 0;
    while (spent.elapsed() < 100) {
        Bar.UpdateWithinRefresh();
        ++requests;
        QApplication::processEvents();
    }
    const qint64 ms = spent.elapsed();
    EXPECT_GT(requests, 50);
    EXPECT_LE(paints - before, ms / 4 + 1);
    const int afterBurst = paints;
    Bar.UpdateWithinRefresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > afterBurst; }, zeltest::SlowWorkMs(5000)));
    Bar.hide();
    Bar.removeEventFilter(&counter);
}

TEST_F(ScrollZoomBereichBarTest, Screenshot) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(QStringLiteral("Carbon")));
    Bar.SetPositionBereich(20 * Second, 30 * Second);
    Bar.SetAreaStop(40 * Second);
    Bar.SetAreaStart(30 * Second);
    Bar.SetLocator(35 * Second);
    const QImage image = Bar.grab().toImage();
    TStyleManager::TrySetStyle(QStringLiteral("Windows"));
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("ScrollZoomBereichBar"))));
}

}  // namespace
