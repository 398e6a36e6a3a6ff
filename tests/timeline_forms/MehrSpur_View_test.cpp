// Positions and pixels, the view setters, following the locator and the
// vertical moves of the track container.
#include "TimelineFixture.h"
#include "services/MainWindowServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// A track area exactly 800 pixels wide.

TMainWindowServices ScrollModeServices(TScrollMode Mode) {
    // Only ScrollMode is set here. The lambda copies Mode, so the callback stays valid after this
    // function has returned.
    TMainWindowServices S;
    S.ScrollMode = [Mode] { return Mode; };
    return S;
}

}  // namespace

// The same formulas run from one position per pixel up to 37500 and down to a fraction of a
// position. At 37500 per pixel, pixel 37 lies 37 * 37500 = 1'387'500 behind the left edge.
TEST(TimelineView, PixelAndPositionMatchHandComputedValuesAtSeveralZoomLevels) {
    TTimeline T(HostWidth, 400);
    // The pixel numbers in the table hold for a width of 800 only, so another layout has to stop
    // the test here.
    ASSERT_EQ(T.TrackWidth(), 800);
    struct Case {
        int64_t Position, Bereich;
        int Pixel;
        int64_t PositionAtPixel;  // Position + Pixel / 800 * Bereich, rounded
        int64_t SomePosition;
        int PixelOfIt;  // Round(800 * (SomePosition - Position) / Bereich)
    };
    const Case Cases[] = {
        {0, 800, 400, 400, 123, 123},                                        // 1 position per pixel
        {1000, 8000, 100, 2000, 2000, 100},                                  // 10 per pixel
        {1'000'000'000, 30'000'000, 37, 1'001'387'500, 1'015'000'000, 400},  // 37500 per pixel
        {0, 3, 1, 0, 1, 267},                                                // zoomed in: 266.67 pixels each
        {500, 1'000'000, -80, 500 - 100'000, 500 + 2'500'000, 2000},         // left of and beyond the view
    };
    for (const Case& C : Cases) {
        // The maximum of 2'000'000'000 leaves room for each view in the table, so neither position
        // nor range is clamped. The two assertions below confirm that before anything is
        // converted.
        T.SetView(2'000'000'000, C.Position, C.Bereich);
        SCOPED_TRACE(testing::Message() << "view " << C.Position << " + " << C.Bereich);
        ASSERT_EQ(T.Control->Position(), C.Position);
        ASSERT_EQ(T.Control->Bereich(), C.Bereich);
        EXPECT_EQ(T.Control->PixelToPosition(C.Pixel, false), C.PositionAtPixel);
        EXPECT_EQ(T.Control->PixelToPosition(C.Pixel, true), C.PositionAtPixel);  // the paint took this view
        EXPECT_EQ(T.Control->PositionToPixel(C.SomePosition, false, false), C.PixelOfIt);
        // The largest pixel in the table is 2000, so the limits of +-10000 change nothing here;
        // ConversionLimits covers the cut.
        EXPECT_EQ(T.Control->PositionToPixel(C.SomePosition, true, true), std::clamp(C.PixelOfIt, -10000, 10000));
        EXPECT_FLOAT_EQ(T.Control->SamplesPerPixel(), float(double(C.Bereich) / 800));
    }
}

// Extreme inputs have to end in fixed limits, because a plain calculation would leave the pixel or
// position range.
TEST(TimelineView, ConversionLimits) {
    TTimeline T(HostWidth, 400);
    // With a range of 100, position 900'000 lies 9000 views away, or 7'200'000 pixels, far above
    // the 10000 expected below.
    T.SetView(1'000'000, 0, 100);
    // Far away: the fraction is limited, then KeepLimits cuts to +-10000.
    EXPECT_EQ(T.Control->PositionToPixel(900'000, false, true), 10000);
    EXPECT_EQ(T.Control->PositionToPixel(-900'000, false, true), -10000);
    T.SetView(10'000'000, 0, 100);
    // 5'000'000 / 100 would be 50'000 views. The fraction stops at 32767, and without KeepLimits
    // the pixel is that times the width.
    EXPECT_EQ(T.Control->PositionToPixel(5'000'000, false, false), 800 * 32767);
    // A result beyond the position limit is clamped to it.
    T.SetView(TScrollZoomBar::MaxRangeValue, 0, TScrollZoomBar::MaxRangeValue / 2);
    // Pixel 1 << 30 lies more than 1.3 million view widths to the right, and the view itself
    // already spans half the allowed range.
    EXPECT_EQ(T.Control->PixelToPosition(1 << 30, false), 9223372036854776LL);
    // No width: no position.
    T.Control->ScrollBar()->resize(0, 30);
    // The track width is the scroll bar's width, so zero would otherwise be the divisor.
    EXPECT_EQ(T.Control->PixelToPosition(100, false), 0);
}

TEST(TimelineView, NothingPaintedYetMapsEverythingToPixelZero) {
    TMehrSpurControl Control(nullptr);                       // no owner: no parent, a plain control
    EXPECT_EQ(Control.PositionToPixel(50, true, false), 0);  // no last paint: range 0
    EXPECT_EQ(Control.TrackCount(), 0);
}

TEST(TimelineView, SettersClampAndZoomKeepsMargins) {
    TTimeline T(HostWidth, 400);
    T.Control->SetScrollFaktor(0.7f);
    // The factor is held within 0 to 0.4 of the range.
    EXPECT_FLOAT_EQ(T.Control->ScrollFaktor(), 0.4f);
    T.Control->SetScrollFaktor(-1);
    EXPECT_FLOAT_EQ(T.Control->ScrollFaktor(), 0.0f);
    // The zoom below depends on this factor: a margin of 0.1 on each side leaves 0.8 of the range
    // for the requested part.
    T.Control->SetScrollFaktor(0.1f);

    T.SetView(1'000'000'000, 0, 1000);
    T.Control->ZoomToPositionBereich(5'000'000, 1'000'000);
    // 1'000'000 / 0.8 gives 1'250'000, and a tenth of that is 125'000. The view therefore starts
    // at 4'875'000, and the requested 5'000'000 to 6'000'000 has equal margins.
    const int64_t Range = std::llround(1'000'000 / 0.8);
    EXPECT_EQ(T.Control->Bereich(), Range);
    EXPECT_EQ(T.Control->Position(), 5'000'000 - std::llround(Range * 0.1));

    // The zoom bar's clamping wins.
    T.Control->SetPosition(2'000'000'000);
    // The last possible start is the maximum minus the range, here 998'750'000, so the view ends
    // exactly at the project's end.
    EXPECT_EQ(T.Control->Position(), 1'000'000'000 - Range);

    // Widths outside 180 to 400 pixels are pulled to the nearer limit.
    T.Control->SetHeaderPanelWidth(100);
    EXPECT_EQ(T.Control->HeaderPanelWidth(), 180);
    T.Control->SetHeaderPanelWidth(500);
    EXPECT_EQ(T.Control->HeaderPanelWidth(), 400);
}

TEST(TimelineView, LocatorIsNeverNegativeAndReportsInTheNextIdlePass) {
    TTimeline T(HostWidth, 400);
    T.SetView(1'000'000, 0, 10'000);
    int Reports = 0;
    T.Control->OnLocatorChanged = [&](QObject*) { ++Reports; };
    T.Control->SetLocator(500);
    T.Control->SetLocator(-10);
    // The -10 is stored as 0, while the old locator keeps the value from before that call.
    EXPECT_EQ(T.Control->Locator(), 0);
    EXPECT_EQ(T.Control->OldLocator(), 500);
    EXPECT_EQ(Reports, 0);
    // The setters only note the change. Both calls above are reported together, once, by this
    // pass.
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(Reports, 1);
}

// Soft scrolling shifts the view by the locator's own step, 14700 - 14000 = 700, and outside the
// margins puts the locator on the margin it crossed. Page scrolling turns the page: at 19500 the
// new view starts at 18500, with the locator at its left margin.
TEST(TimelineView, ViewFollowsTheLocatorInTheChosenScrollMode) {
    struct Case {
        const char* Name;
        TScrollMode Mode;
        int64_t From, To;
        int64_t PositionAfter;
    };
    // View 10000..20000, margin c = 1000.
    const Case Cases[] = {
        {"soft, inside the margins: moves with the locator", smSoft, 14000, 14700, 10700},
        {"soft, past the right margin", smSoft, 14000, 19500, 19500 + 1000 - 10000},
        {"soft, before the left margin", smSoft, 14000, 10500, 9500},
        {"pages, inside the margins: stays", smPages, 14000, 14700, 10000},
        {"pages, past the right margin", smPages, 14000, 19500, 18500},
        {"pages, before the left margin", smPages, 14000, 10500, 10500 + 1000 - 10000},
        {"none", smNone, 14000, 19900, 10000},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTimeline T(HostWidth, 400);
        // Scrolling is off while the start locator is set; otherwise that call could already move
        // the view away from 10'000.
        SetMainWindowServices(ScrollModeServices(smNone));
        T.SetView(1'000'000, 10'000, 10'000);
        T.Control->SetLocator(C.From);
        SetMainWindowServices(ScrollModeServices(C.Mode));
        T.Control->SetLocator(C.To);
        EXPECT_EQ(T.Control->Position(), C.PositionAfter);
    }
    // The services are global, so the callback is removed before other tests run.
    SetMainWindowServices({});
}

TEST(TimelineView, ContainerTopAndHeightStayInBounds) {
    TTimeline T(HostWidth, 400);
    TMehrSpurPanel* Panel = T.Control->MehrSpurPanel();
    const int Client = T.Control->height();
    // A container 300 pixels taller than the control may have its top between -300 and 0, which
    // gives the two clamped results below.
    Panel->Setze_Height(Client + 300, false, false);
    Panel->Setze_Top(50, false);
    EXPECT_EQ(Panel->y(), 0);
    Panel->Setze_Top(-10000, false);
    EXPECT_EQ(Panel->y(), -300);
    // Exactly half the client height away: left alone when only-if-not-visible.
    Panel->Setze_Top(-300 + Client / 2, true);
    EXPECT_EQ(Panel->y(), -300);
    Panel->Setze_Top(-300 + Client / 2 + 1, true);
    // One pixel more than half the client height does move it. The 300 must be at least Client / 2
    // + 1, or the clamp to 0 would change this result.
    EXPECT_EQ(Panel->y(), -300 + Client / 2 + 1);

    // The height is held within 1 to 32767.
    Panel->Setze_Height(0, false, false);
    EXPECT_EQ(Panel->height(), 1);
    Panel->Setze_Height(40000, false, false);
    EXPECT_EQ(Panel->height(), 32767);

    Panel->Setze_Height(1000, false, false);
    Panel->Setze_Top(-100, false);
    Panel->Zoom(1.0);
    EXPECT_EQ(Panel->height(), 1000);
    // Zooming scales the top together with the height, so -100 becomes -200 and the same content
    // stays at the upper edge.
    Panel->Zoom(2);
    EXPECT_EQ(Panel->height(), 2000);
    EXPECT_EQ(Panel->y(), -200);
    // A container of height 1 is left as it is; doubling would give 2.
    Panel->Setze_Height(1, false, false);
    Panel->Zoom(2);
    EXPECT_EQ(Panel->height(), 1);
}

TEST(TimelineView, TrackAtYAndKeepingTheMouseInsideVertically) {
    TTimeline T(HostWidth, 400);
    T.Host.show();
    T.AddTracks(10);  // 10 x 52 pixels
    TMehrSpurPanel* Panel = T.Control->MehrSpurPanel();
    EXPECT_EQ(T.Control->NumberOfTrackAtYPos(0), 0);
    EXPECT_EQ(T.Control->NumberOfTrackAtYPos(52), 1);
    // The tracks end at 520, so 525 hits none and gives -1.
    EXPECT_EQ(T.Control->NumberOfTrackAtYPos(10 * 52 + 5), -1);

    Panel->Setze_Top(-100, false);
    // Y counts from the control's edge, so 0 is container row 100, which lies in track 1 (52 to
    // 103).
    EXPECT_EQ(T.Control->NumberOfTrackAtYPos(0), 1);  // 100 pixels scrolled away
    QCursor::setPos(T.Control->mapToGlobal(QPoint(50, 5)));
    if (T.Control->mapFromGlobal(QCursor::pos()).y() != 5) GTEST_SKIP() << "the platform does not move the pointer";
    EXPECT_TRUE(T.Control->BehalteMausYImFenster(0, true));
    // Container and pointer both move down by 15 pixels, so the pointer stays over the same row: 5
    // + 100 = 20 + 85 = 105.
    EXPECT_EQ(Panel->y(), -85);
    EXPECT_EQ(T.Control->mapFromGlobal(QCursor::pos()).y(), 20);
}

TEST(TimelineView, ScrollingInATrackAndSpeedScrollDirections) {
    TTimeline T(HostWidth, 400);
    T.AddTracks(20);
    T.Control->ScrollInViewTrackNr(10);
    const int Client = T.Control->height();
    // The middle of track 10, at 10 * 52 + 26 = 546, lands in the middle of the control.
    EXPECT_EQ(T.Control->MehrSpurPanel()->y(), Client / 2 - 52 / 2 - 10 * 52);

    struct Case {
        QPoint Request;
        bool Horizontal, Vertical;
    };
    // A vertical request of more than 50 pixels moves at least one pixel.
    const Case Cases[] = {{{30, 5}, true, false}, {{5, 60}, false, true}, {{15, 55}, true, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Request.x() << "," << C.Request.y());
        // Each case starts again from a view with room on both sides, so the bounds cannot swallow
        // a movement.
        T.SetView(10'000'000, 1'000'000, 800'000);
        T.Control->MehrSpurPanel()->Setze_Top(-200, false);
        T.Control->FSpeedScrollPixelsInIdleAction = C.Request;
        T.Control->IdleAction(nullptr, 0);
        // Without Shift and a held button the speed scroll ends.
        EXPECT_TRUE(T.Control->FSpeedScrollPixelsInIdleAction.isNull());
        // Only whether the axis moved is checked, not how far. A request of 5 pixels counts as no
        // movement on either axis.
        EXPECT_EQ(T.Control->Position() != 1'000'000, C.Horizontal);
        EXPECT_EQ(T.Control->MehrSpurPanel()->y() != -200, C.Vertical);
    }
}

TEST(TimelineView, MainVolumeSliderSetsTheProjectsMainVolume) {
    TTimeline T(HostWidth, 400);
    ASSERT_EQ(T.Control->MainVolumeRegler()->Value(), 100);
    // The flag is cleared first, so that a dirty project at the end is the slider's doing.
    T.Projekt->SetFileDirty(false);
    T.Control->MainVolumeRegler()->SetValue(50);
    EXPECT_EQ(static_cast<TProjektSettingsClass*>(T.Control->ProjektSettings())->WaveMixerSettings.MainVolume,
              PercentToVolume(50));
    EXPECT_TRUE(T.Projekt->FileDirty());
}
