// The zoom bar's marks of selected commands in both rows and the track
// bar's miniature of the tracks.

#include "TimelineFixture.h"

#include "foundation/forms/Global_Styles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "timeline_forms/TimelineFormsTestSupport.h"

namespace {

TEST(ZoomBarMarks, ColumnsFollowTheProjectAndStopAtTheArrayEnd) {
    auto Columns = std::make_unique<TMehrSpurControl::TZoomBarColumns>();
    Columns->fill(0);
    // Project 0..1000 on a bar 12000 pixels wide: one command over the
    // whole project marks every column below 10000, none beyond.
    EXPECT_TRUE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 0, 1000, 1000, 12000));
    EXPECT_EQ(std::count(Columns->begin(), Columns->end(), 1), TMehrSpurControl::ZoomBarColumns);

    // 100..200 of 1000 on 500 pixels: columns 50..100; before the start none.
    Columns->fill(0);
    EXPECT_TRUE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 100, 200, 1000, 500));
    EXPECT_EQ((*Columns)[49], 0);
    EXPECT_EQ((*Columns)[50], 1);
    EXPECT_EQ((*Columns)[100], 1);
    EXPECT_EQ((*Columns)[101], 0);
    EXPECT_FALSE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 0, 10, 0, 500));
}

}  // namespace

namespace {

using namespace tlforms;
using namespace tltest;

QImage BarShot(QWidget* W) { return W->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The numbers the range bar compares before it repaints for a new position:
// a mark that appears changes them, a shift of less than a mark pixel not.
TEST(ZoomBarMarks, MarkPixelsChangeWithTheMarksNotWithSubpixelShifts) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(1);
    T.AddCommands({{0, 10 * Sec, 5 * Sec}});
    T.SetView(160 * Sec, 0, 80 * Sec);
    TScrollZoomBereichBar* Zoom = T.Control->ScrollBar();
    const auto Pixels = [&] {
        std::vector<int64_t> P;
        EXPECT_TRUE(T.Control->ZoomBarMarkPixels(Zoom, P));
        return P;
    };
    const std::vector<int64_t> None = Pixels();
    T.Control->GetTrackCtrl(0)->UsedCommandList(0, 0)->GetCommand(0)->SetSelected(true);
    T.Projekt->CommandListManager()->UpdateLists(false, true);
    const std::vector<int64_t> Selected = Pixels();
    EXPECT_NE(Selected, None);
    T.Control->SetPosition(Sec / 100);
    EXPECT_EQ(Pixels(), Selected);
}

TEST(ZoomBarMarks, LowerRowAndTrackBarMiniatureShowTheSelection) {
    ThemeColor_CmdColor_Selected_Normal = TColor(0x00FF00);
    const QRgb Selected = ToQColor(ThemeColor_CmdColor_Selected_Normal).rgb();
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(3);
    // A 10..15 s on track 0 (selected), C 30..35 s on track 1; the project
    // is 160 s long and 0..80 s are shown.
    T.AddCommands({{0, 10 * Sec, 5 * Sec}, {1, 30 * Sec, 5 * Sec}});
    T.SetView(160 * Sec, 0, 80 * Sec);
    T.Control->GetTrackCtrl(0)->UsedCommandList(0, 0)->GetCommand(0)->SetSelected(true);
    T.Control->GetTrackCtrl(2)->SetTrackSelected(true);
    T.Projekt->CommandListManager()->UpdateLists(false, true);
    T.Control->ContainsSelectedCommandsNeedsUpdate();
    T.Control->IdleAction(nullptr, 0);
    QApplication::processEvents();

    TScrollZoomBereichBar* Zoom = T.Control->ScrollBar();
    const QImage ZoomImage = BarShot(Zoom);
    ASSERT_TRUE(ZoomImage.save(zeltest::screenshotPath("timeline_zoom_bar_marks")));
    const int Bottom = Zoom->height() - 1;
    // Lower row, the visible range (10 pixels a second): a tick under A.
    for (int X : {100, 125, 150}) EXPECT_EQ(QColor(ZoomImage.pixel(X, Bottom)).rgb(), Selected) << X;
    for (int X : {95, 155, 300}) EXPECT_NE(QColor(ZoomImage.pixel(X, Bottom)).rgb(), Selected) << X;
    // Upper row, the whole project (5 pixels a second).
    const int Top = Zoom->Top_Overview();
    EXPECT_EQ(QColor(ZoomImage.pixel(60, Top)).rgb(), Selected);
    EXPECT_NE(QColor(ZoomImage.pixel(125, Top)).rgb(), Selected);

    // Scrolled past A: no tick in the lower row, the upper row keeps it.
    T.Control->SetPositionBereich(40 * Sec, 80 * Sec);
    T.Control->IdleAction(nullptr, 0);
    const QImage Scrolled = BarShot(Zoom);
    for (int X = 0; X < Zoom->width(); ++X) ASSERT_NE(QColor(Scrolled.pixel(X, Bottom)).rgb(), Selected) << X;
    EXPECT_EQ(QColor(Scrolled.pixel(60, Top)).rgb(), Selected);

    // The miniature: each track as a band of the bar, its height scaled.
    // The container three times the bar's height, scrolled to its end: the
    // thumb covers the lower third and leaves the upper bands bare.
    TVerticalWindowBar* Bar = T.Control->VTrackBar();
    Bar->SetControlWindowHeight(3 * Bar->height());
    Bar->SetControlWindowTop(-2 * Bar->height());
    QApplication::processEvents();
    const QImage BarImage = BarShot(Bar);
    ASSERT_TRUE(BarImage.save(zeltest::screenshotPath("timeline_track_bar_miniature")));
    const double Scale = double(Bar->height()) / T.Control->MehrSpurPanel()->height();
    const auto Band = [&](int Track) {
        TSpurPanel* P = T.Control->GetTrackPanel(Track);
        return std::pair{int(std::lround(P->y() * Scale)), int(std::lround((P->y() + P->height()) * Scale))};
    };
    const int W = Bar->width();
    const auto [Top0, Bottom0] = Band(0);
    const auto [Top1, Bottom1] = Band(1);
    ASSERT_GT(Bottom0 - Top0, 4);
    // Track 0 holds a selected command: a line down its right edge.
    EXPECT_EQ(QColor(BarImage.pixel(W - 1, (Top0 + Bottom0) / 2)).rgb(), Selected);
    EXPECT_NE(QColor(BarImage.pixel(W - 1, (Top1 + Bottom1) / 2)).rgb(), Selected);
    // A selected track's band shows the selected-track picture.
    T.Control->GetTrackCtrl(2)->SetTrackSelected(false);
    T.Control->GetTrackCtrl(1)->SetTrackSelected(true);
    const QImage TrackSelected = BarShot(Bar);
    EXPECT_NE(TrackSelected.pixel(12, (Top1 + Bottom1) / 2), BarImage.pixel(12, (Top1 + Bottom1) / 2));
    EXPECT_EQ(TrackSelected.pixel(12, (Top0 + Bottom0) / 2), BarImage.pixel(12, (Top0 + Bottom0) / 2));

    // C in progress: an orange line over its columns of the lower row, and
    // an orange band on track 1 in the miniature.
    TCommandListmanager* M = T.Projekt->CommandListManager();
    TCustomCommand* C = T.Control->GetTrackCtrl(1)->UsedCommandList(0, 1)->GetCommand(0);
    M->ClearCommandsInProgress(C, true);
    ASSERT_TRUE(M->AddCommandInProgress(C, cipaMoveCommand, true));
    // Its area, as the view lists the areas of the commands in progress.
    M->CommandsInProgressAreasList().AddArea(C->MinPosition(), C->MaxPosition());
    T.Control->ContainsASCsNeedsUpdate();
    T.Control->SetPositionBereich(0, 80 * Sec);
    T.Control->IdleAction(nullptr, 0);
    const QImage ZoomAsc = BarShot(Zoom);
    const QImage BarAsc = BarShot(Bar);
    ASSERT_TRUE(ZoomAsc.save(zeltest::screenshotPath("timeline_zoom_bar_in_progress")));
    const auto Orange = [](QRgb P) { return qRed(P) > 200 && qBlue(P) < 80; };
    const int LowTop = Zoom->Top_ZeitLeiste();
    EXPECT_TRUE(Orange(ZoomAsc.pixel(325, LowTop))) << std::hex << ZoomAsc.pixel(325, LowTop);
    EXPECT_FALSE(Orange(ZoomAsc.pixel(250, LowTop)));
    // The thumb painted after the marks keeps its own colours.
    int OrangeInThumbRow = 0;
    for (int Y = 0; Y < Zoom->Top_Overview() - 1; ++Y)
        for (int X = 0; X < Zoom->width(); ++X) OrangeInThumbRow += Orange(ZoomAsc.pixel(X, Y));
    EXPECT_EQ(OrangeInThumbRow, 0);
    EXPECT_TRUE(Orange(BarAsc.pixel(3, Top1 + 2))) << std::hex << BarAsc.pixel(3, Top1 + 2);
    EXPECT_FALSE(Orange(BarAsc.pixel(3, Top0 + 2)));

    // The hint names the track at the pointer's height.
    T.Control->GetTrackCtrl(1)->HeaderPanel->setToolTip(QStringLiteral("second"));
    EXPECT_EQ(T.Control->TrackBarHint(Bar, (Top1 + Bottom1) / 2), QStringLiteral("second"));
    EXPECT_EQ(T.Control->TrackBarHint(Bar, 0), QStringLiteral("no track found..."));
}

}  // namespace
