// The value frame on its own, over three wave volume commands: every
// column it draws is the subtrack evaluation at the column's time (the
// command's start and end values on the two columns where the command's
// range begins and ends), in teal outside and red inside the command, and
// the drawing shows exactly that.

#include "timeline_forms/TimelineFixture.h"

#include "audio/Wave_Commands.h"
#include "editors/Frame_CustomSubtrackValue_Edit.h"
#include "foundation/forms/ScrollZoomBar.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int64_t FrSec = 10000000;

class ValueFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        T.AddTracks(1);
        M = T.Projekt->CommandListManager();
        TCommandAccess access(M, true);
        Before = Volume(1 * FrSec, 20.0f);
        Edited = Volume(3 * FrSec, 90.0f);
        After = Volume(5 * FrSec, 40.0f);
        Bar.SetMin(0);
        Bar.SetMax(20 * FrSec);
        Bar.SetPositionBereich(0, 8 * FrSec);
        Frame.SetTimeBar(&Bar);
        Frame.SetAssigned_Command(Edited);
        Frame.SetAssigned_ValueIndex(0);
    }

    TWaveVolumeCommand* Volume(int64_t Start, float Value) {
        auto* command = new TWaveVolumeCommand(M);
        command->SetAddress(0);
        command->SetStartZeit(Start);
        command->SetDauer(FrSec);
        command->GetParentCommandList();
        for (int i = 0; i < command->ValuesClass().Num_Values(); ++i) command->SetValue(i, Value);
        return command;
    }
    float Evaluate(int64_t Time) {
        std::vector<float> values(size_t(Edited->ValuesClass().Num_Values()));
        std::vector<float> defaults(values.size(), Edited->ValuesClass().DefaultValue(0));
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(Edited->ParentCommandList(), Time, values.data(),
                                                           defaults.data(), int(values.size()), 0, nullptr, nullptr,
                                                           nullptr, Edited->ChannelNr());
        return values[0];
    }

    tltest::TTimeline T{800, 300};
    TCommandListmanager* M = nullptr;
    TWaveVolumeCommand* Before = nullptr;
    TWaveVolumeCommand* Edited = nullptr;
    TWaveVolumeCommand* After = nullptr;
    TScrollZoomBar Bar;
    TFrame_CustomSubtrackValueEdit Frame;
};

TEST_F(ValueFrameTest, EveryColumnIsTheSubtrackEvaluationAndTheDrawingShowsIt) {
    constexpr int W = 400;
    constexpr int H = 120;
    const TFrame_CustomSubtrackValueEdit::TSimulation sim = Frame.Simulate(W, H);
    ASSERT_EQ(int(sim.Columns.size()), W + 1);
    const int64_t start = Edited->PossibleStartZeit() - 1;
    const int64_t end = std::max(start, Edited->GetMaxPosition());
    const int64_t step = Bar.Bereich() / W;
    bool entered = false;
    bool passed = false;
    int red = 0;
    for (const auto& column : sim.Columns) {
        ASSERT_EQ(column.Time, Bar.Position() + column.X * step);
        const bool inside = column.Time >= start && column.Time < end;
        float expected = Evaluate(column.Time);
        if (inside && !entered) expected = Evaluate(start);
        if (column.Time >= end && !passed) expected = Evaluate(end);
        entered = entered || inside;
        if (column.Time >= end) passed = true;
        EXPECT_FLOAT_EQ(column.Value, expected) << "column " << column.X;
        EXPECT_EQ(column.Color == QColor(0xFF, 0, 0), inside || (column.Time >= end && column.Time < end + step))
            << "column " << column.X;
        red += column.Color == QColor(0xFF, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(red, 10);
    // The vertical lines at the command's start and end; 80 % of the height
    // for the change from start to end.
    ASSERT_EQ(sim.MarkerX.size(), 2u);
    EXPECT_EQ(sim.MarkerX[0], int((start - Bar.Position() + step - 1) / step));
    EXPECT_NEAR(std::abs(sim.EndValueY - sim.StartValueY), H * 0.8, 0.01);

    // The drawing: the line passes the teal and red points.
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Frame.PaintSimulation(painter, W, H);
    }
    const auto near = [&](const QPointF& Point, const QColor& Color) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p = Point.toPoint() + QPoint(dx, dy);
                if (!image.rect().contains(p)) continue;
                const QColor c = image.pixelColor(p);
                if (std::abs(c.red() - Color.red()) < 90 && std::abs(c.green() - Color.green()) < 90 &&
                    std::abs(c.blue() - Color.blue()) < 90 && c != Qt::white)
                    return true;
            }
        return false;
    };
    for (int x : {130, 170, 300}) {
        const auto& column = sim.Columns[size_t(x + 1)];
        EXPECT_TRUE(near(column.Point, column.Color)) << "column " << x;
    }

    // The frame on screen, for a look.
    Frame.resize(600, 150);
    Frame.show();
    zeltest::RunEventsFor(50);
    const QImage shot = Frame.grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("CommandEditor_ValueFrame"))));
    const QPoint origin = Frame.PaintBox_Simulation->mapTo(&Frame, QPoint());
    int coloured = 0;
    for (int y = 0; y < Frame.PaintBox_Simulation->height(); ++y)
        for (int x = 0; x < Frame.PaintBox_Simulation->width(); ++x) {
            const QColor c = shot.pixelColor(origin + QPoint(x, y));
            coloured += (c.red() > 180 && c.green() < 80 && c.blue() < 80) ? 1 : 0;
        }
    EXPECT_GT(coloured, 5) << "the command's part is drawn in red";
}

TEST_F(ValueFrameTest, FlatValuesLongStepsWheelAndDoubleClick) {
    // A value that does not change: a flat line at the centre.
    Before->SetValue(0, 90.0f);
    After->SetValue(0, 90.0f);
    TFrame_CustomSubtrackValueEdit::TSimulation sim = Frame.Simulate(200, 100);
    ASSERT_FALSE(sim.Columns.empty());
    int inside = 0;
    for (const auto& column : sim.Columns)
        if (column.Color == QColor(0xFF, 0, 0)) {
            ++inside;
            EXPECT_NEAR(column.Point.y(), 50.0, 0.001) << column.X;
        }
    EXPECT_GT(inside, 5);
    EXPECT_DOUBLE_EQ(Frame.Value_Delta, 1.0);

    // A window step longer than the whole command still marks it once.
    Bar.SetMax(2000 * FrSec);
    Bar.SetPositionBereich(0, 1000 * FrSec);
    sim = Frame.Simulate(200, 100);
    EXPECT_EQ(sim.MarkerX.size(), 1u);

    // The wheel never takes the vertical zoom to 0.
    EXPECT_FALSE(Frame.FrameMouseWheel(120, false, false));
    EXPECT_TRUE(Frame.FrameMouseWheel(-1000, false, true));
    EXPECT_DOUBLE_EQ(Frame.Y_UserScale, 0.00001);
    EXPECT_TRUE(Frame.FrameMouseWheel(-2000, false, true));
    EXPECT_DOUBLE_EQ(Frame.Y_UserScale, -0.00001);
    // With Ctrl the time bar zooms instead.
    const int64_t range = Bar.Bereich();
    EXPECT_TRUE(Frame.FrameMouseWheel(500, true, true));
    EXPECT_EQ(Bar.Bereich(), std::llround(double(range) * 1.5));

    // Double-clicking the drawing resets both vertical settings and asks
    // the form to toggle the time axis.
    Frame.Y_User_Pos = 5;
    QObject* toggled = nullptr;
    Frame.OnTimeBarDblClick = [&](QObject* Sender) { toggled = Sender; };
    Frame.PaintBox_SimulationDblClick();
    EXPECT_EQ(Frame.Y_User_Pos, 0.0);
    EXPECT_EQ(Frame.Y_UserScale, 1.0);
    EXPECT_EQ(Frame.Y_PixelScale, TFrame_CustomSubtrackValueEdit::cPixelScaleNotSet);
    EXPECT_EQ(toggled, &Frame);

    // Without a command or with an index beyond the class's values nothing
    // is drawn.
    Frame.SetAssigned_ValueIndex(Edited->ValuesClass().Num_Values());
    EXPECT_TRUE(Frame.Simulate(200, 100).Columns.empty());
    Frame.SetAssigned_Command(nullptr);
    Frame.SetAssigned_ValueIndex(0);
    EXPECT_TRUE(Frame.Simulate(200, 100).Columns.empty());
}

}  // namespace
