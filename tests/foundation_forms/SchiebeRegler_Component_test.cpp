/*
 * Drives the sliders without showing them, through setters and synthetic mouse messages, and
 * checks value, change reports, pointer position and grabbed pixels. The fixture's handler records
 * each reported change with its by-mouse flag, so a test can tell a silent update from a reported
 * one. Dragging also moves the real cursor, which makes the coordinates of a drag depend on where
 * the previous step left the pointer.
 */
#include "foundation/forms/SchiebeRegler_Component.h"

#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Mouse messages with explicit buttons (the slider is not shown, so nothing
// else reaches it).
using TMouse = zeltest::MouseDriver;

// A slider of 100 pixels over 0..100 at 50: one value a pixel.
struct SchiebeReglerTest : ::testing::Test {
    TSchiebeRegler Slider;
    TMouse Mouse{Slider};
    std::vector<std::pair<int, bool>> Changes;  // value, by mouse

    // The handler is attached after the initial SetValue, so Changes starts empty in each test.
    SchiebeReglerTest() {
        Slider.resize(100, 20);
        Slider.SetValue(50);
        Slider.OnValueChanged = [this](QObject* Sender, bool ByMouse) {
            EXPECT_EQ(Sender, &Slider);
            Changes.push_back({Slider.Value(), ByMouse});
        };
    }
    // Reads the global cursor, since the slider itself repositions it during a press or a relative
    // step.
    QPoint Pointer() const { return Slider.mapFromGlobal(QCursor::pos()); }
};

TEST_F(SchiebeReglerTest, RangeAndValueSetters) {
    TSchiebeRegler fresh;
    EXPECT_EQ(fresh.Value(), -1);
    EXPECT_EQ(fresh.MinValue(), 0);
    EXPECT_EQ(fresh.MaxValue(), 100);

    Slider.SetValue(0);
    // The range keeps a width of at least 1: a minimum of 100 pushes the maximum to 101, and below
    // a maximum of 20 pulls the minimum to 19.
    Slider.SetMinValue(100);
    EXPECT_EQ(Slider.MaxValue(), 101);
    EXPECT_EQ(Slider.Value(), 100) << "raised into the range";
    Slider.SetMaxValue(20);
    EXPECT_EQ(Slider.MinValue(), 19);
    EXPECT_EQ(Slider.Value(), 20);

    Slider.SetValue(500);
    EXPECT_EQ(Slider.Value(), 20) << "clamped";
    Changes.clear();
    Slider.SetValue(20);
    EXPECT_TRUE(Changes.empty()) << "unchanged";
    Slider.UpdateValue(19);
    EXPECT_EQ(Slider.Value(), 19);
    EXPECT_TRUE(Changes.empty()) << "UpdateValue reports nothing";
    // The silent update must leave the handler attached, as the next SetValue has to report again.
    ASSERT_TRUE(Slider.OnValueChanged);
    Slider.SetValue(20);
    EXPECT_EQ(Changes, (std::vector<std::pair<int, bool>>{{20, false}}));
}

TEST_F(SchiebeReglerTest, AbsoluteDragFollowsThePointer) {
    // The press only puts the pointer on the value.
    Mouse.Press({10, 5});
    EXPECT_EQ(Slider.Value(), 50);
    EXPECT_EQ(Pointer(), QPoint(50, 5));
    Mouse.Drag({73, 5});
    EXPECT_EQ(Slider.Value(), 73);
    Mouse.Drag({150, 5});
    EXPECT_EQ(Slider.Value(), 100);
    Mouse.Release({150, 5});
    Mouse.Drag({20, 5}, Qt::NoButton);
    EXPECT_EQ(Slider.Value(), 100) << "the drag has ended";
    // Neither the press nor the move after the release adds an entry.
    EXPECT_EQ(Changes, (std::vector<std::pair<int, bool>>{{73, true}, {100, true}}));

    // Vertical: the value grows upwards.
    Slider.SetVertical(true);
    Slider.resize(20, 100);
    Mouse.Press({5, 50});
    // At value 100 the pointer goes to the top, y = 100 - 100; dragging to y = 25 then gives 100 -
    // 25 = 75.
    EXPECT_EQ(Pointer(), QPoint(5, 0));
    Mouse.Drag({5, 25});
    EXPECT_EQ(Slider.Value(), 75);
    Mouse.Release({5, 25});
}

TEST_F(SchiebeReglerTest, RelativeDragStepsEveryThreePixels) {
    Slider.SetAbsoluteMode(false);
    Slider.SetIncrement_L(10);
    Slider.SetIncrement_R(1);

    // Right button: one step of 1 for every 3 pixels; the pointer goes back
    // onto the value after each step.
    Mouse.Press({10, 5}, Qt::RightButton);
    EXPECT_EQ(Pointer(), QPoint(50, 5));
    Mouse.Drag({52, 5}, Qt::RightButton);
    EXPECT_EQ(Slider.Value(), 50);
    Mouse.Drag({53, 5}, Qt::RightButton);
    EXPECT_EQ(Slider.Value(), 51);
    EXPECT_EQ(Pointer(), QPoint(51, 5));
    // Measured from the pointer's new place at 51: 6 pixels make two steps, 51 to 53. Moving back
    // from 53 to 50 takes one off.
    Mouse.Drag({57, 5}, Qt::RightButton);
    EXPECT_EQ(Slider.Value(), 53);
    Mouse.Drag({50, 5}, Qt::RightButton);
    EXPECT_EQ(Slider.Value(), 52);
    Mouse.Release({50, 5}, Qt::RightButton);

    // Left button: steps of 10.
    Mouse.Press({0, 5});
    // The press put the pointer at 52, so 3 pixels add one step of 10.
    Mouse.Drag({55, 5});
    EXPECT_EQ(Slider.Value(), 62);

    // Vertical: moving up raises the value.
    Slider.SetVertical(true);
    Slider.resize(20, 100);
    Mouse.Release({55, 5});
    Mouse.Press({5, 0});
    // Value 62 lies at y = 100 - 62 = 38; 6 pixels up are two steps of 10, giving 82.
    EXPECT_EQ(Pointer(), QPoint(5, 38));
    Mouse.Drag({5, 32});
    EXPECT_EQ(Slider.Value(), 82);
}

TEST_F(SchiebeReglerTest, DoubleClickRestoresTheStandardValue) {
    Slider.SetZuzezuvoValue(30);
    Mouse.DoubleClick({80, 5});
    EXPECT_EQ(Slider.Value(), 30);
    EXPECT_EQ(Changes, (std::vector<std::pair<int, bool>>{{30, true}}));
    Slider.SetValue(40);
    // A missing report would fail here too, because the last entry would still be the double
    // click's.
    EXPECT_FALSE(Changes.back().second) << "no longer by mouse";
}

TEST(VolumeRegler, HintAndLook) {
    TVolumeRegler slider;
    slider.resize(201, 16);
    slider.SetMaxValue(200);
    slider.SetZuzezuvoValue(100);
    slider.SetValue(100);
    EXPECT_EQ(slider.toolTip(), QStringLiteral("Volume: 0.00 dB"));
    // Zero has no finite decibel value, so the hint needs its own text.
    slider.SetValue(0);
    EXPECT_EQ(slider.toolTip(), QStringLiteral("Volume: -inf. dB"));

    slider.SetValue(150);
    const QImage image = slider.grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath("VolumeRegler")));
    // Above the 100-percent mark (x 100) in red, below it in the bar colour.
    EXPECT_EQ(image.pixelColor(120, 8), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 8), QColor(Qt::yellow));
    EXPECT_NE(image.pixelColor(50, 8), QColor(Qt::red));
}

TEST_F(SchiebeReglerTest, Screenshot) {
    Slider.SetBalkenColor(TColor(0x00C000));
    const QImage image = Slider.grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath("SchiebeRegler")));
    // At value 50 the bar covers the left half: x = 25 is inside it, x = 75 beyond.
    EXPECT_EQ(image.pixelColor(25, 10), QColor(0, 0xC0, 0));
    EXPECT_NE(image.pixelColor(75, 10), QColor(0, 0xC0, 0));
}

}  // namespace
