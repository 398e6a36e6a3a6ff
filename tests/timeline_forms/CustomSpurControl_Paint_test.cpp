// What a track paints besides its commands: the grid lines and the scaler
// areas.
#include "TimelineFixture.h"

#include "project/CommandList_Manager.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Types.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// Gives the control one idle pass and drains the event queue before the grab; the fixed pixel
// format lets values from separate shots be compared directly.
QImage TrackShot(TTimeline& T) {
    T.Control->IdleAction(nullptr, 0);
    QApplication::processEvents();
    return T.Control->GetTrackCtrl(0)->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(TrackPaint, GridLinesOnlyWhenAtLeastFivePixelsApart) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(1);
    T.SetView(80 * Sec, 0, 80 * Sec);
    auto* S = dynamic_cast<TProjektSettingsClass*>(T.Control->ProjektSettings());
    ASSERT_NE(S, nullptr);
    S->ProjectSettings.Grid_Offset = 0;
    const int Y = T.Control->GetTrackCtrl(0)->height() / 2;

    // Lines four pixels apart would fall on columns 12, 16, 20 and so on, and would show up
    // against column 9, which lies between 8 and 12.
    S->ProjectSettings.Grid_Length = double(4 * PerPixel);
    T.Control->GetTrackCtrl(0)->update();
    QImage Image = TrackShot(T);
    for (int X = 10; X < 100; ++X) EXPECT_EQ(Image.pixel(X, Y), Image.pixel(9, Y)) << X;

    S->ProjectSettings.Grid_Length = double(6 * PerPixel);
    T.Control->GetTrackCtrl(0)->update();
    Image = TrackShot(T);
    ASSERT_TRUE(Image.save(zeltest::screenshotPath("track_grid_lines")));
    // With offset 0 the lines sit on multiples of 6, so X runs 12, 18 up to 96 and X + 3 is midway
    // between two lines.
    for (int X = 12; X < 100; X += 6) {
        EXPECT_NE(Image.pixel(X, Y), Image.pixel(X + 3, Y)) << X;  // a line, and background beside it
        EXPECT_EQ(Image.pixel(X, Y), Image.pixel(12, Y)) << X;
    }
}

TEST(TrackPaint, ScalerAreasShowWhileTheScalerIsActive) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(1);
    T.SetView(80 * Sec, 0, 80 * Sec);
    const int Y = T.Control->GetTrackCtrl(0)->height() / 2;
    // Baseline of the empty track, taken before the scaler starts; the later shots are judged
    // against it.
    const QRgb Plain = TrackShot(T).pixel(300, Y);

    TCommandListmanager* M = T.Projekt->CommandListManager();
    M->Scaler_Init(smScaleAll, false, false);
    // The view shows ten pixels per second, so the areas span columns 100 to 200 and 300 to 400;
    // the probes hit their middles and the gap at 250.
    M->Scaler_SetData(10 * Sec, 20 * Sec, false, 30 * Sec, 40 * Sec);
    T.Control->GetTrackCtrl(0)->update();
    QImage Image = TrackShot(T);
    ASSERT_TRUE(Image.save(zeltest::screenshotPath("track_scaler_areas")));
    EXPECT_NE(Image.pixel(150, Y), Plain);  // initial area 10..20 s
    EXPECT_NE(Image.pixel(350, Y), Plain);  // current area 30..40 s
    EXPECT_NE(Image.pixel(150, Y), Image.pixel(350, Y));
    EXPECT_EQ(Image.pixel(250, Y), Plain);  // between them

    M->Scaler_Reset();
    T.Control->GetTrackCtrl(0)->update();
    EXPECT_EQ(TrackShot(T).pixel(350, Y), Plain);
}
