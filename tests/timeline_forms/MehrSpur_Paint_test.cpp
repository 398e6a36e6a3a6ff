// Painting of the timeline: a screenshot of a small project, painting only
// what is visible, the smooth horizontal scroll and deferred repaints.
#include "TimelineFixture.h"

#include "foundation/forms/Global_Styles.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <thread>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// Where the tracks' time axis and the first track start in the host.
constexpr int AxisLeft = 153;
constexpr int TracksTop = 34;

QImage Shot(TTimeline& T) {
    T.Control->IdleAction(nullptr, 0);
    QApplication::processEvents();
    return T.Host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(TimelinePaint, SmallProjectScreenshotShowsLocatorAndCommandBodies) {
    ThemeColor_clLocator = TColor(0x0000FF);
    const QRgb Locator = ToQColor(ThemeColor_clLocator).rgb();
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(3);
    // 10 s visible on 800 pixels: 80 pixels a second.
    T.AddCommands({{0, 1 * Sec, 2 * Sec}, {1, 4 * Sec, 1 * Sec}, {2, 8 * Sec, 3 * Sec}});
    T.SetView(60 * Sec, 0, 10 * Sec);
    T.Control->SetLocator(5 * Sec);
    QImage Image = Shot(T);
    ASSERT_TRUE(Image.save(zeltest::screenshotPath("timeline_small_project")));

    // The locator line at pixel 400 of the axis, dashed 4 on, 2 off from the top.
    const int LocatorX = AxisLeft + 400;
    for (int Y : {0, 1, 2, 3, 6, 7}) EXPECT_EQ(QColor(Image.pixel(LocatorX, TracksTop + Y)).rgb(), Locator) << Y;
    EXPECT_NE(QColor(Image.pixel(LocatorX, TracksTop + 4)).rgb(), Locator);
    EXPECT_NE(QColor(Image.pixel(LocatorX + 3, TracksTop + 20)).rgb(), Locator);
    // Command bodies: track 0 from 1 s to 3 s, track 1 from 4 s to 5 s.
    const QRgb Body = QColor::fromRgba(CommandBodyColor).rgb();
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 150, TracksTop + 20)).rgb(), Body);
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 81, TracksTop + 20)).rgb(), Body);
    EXPECT_NE(QColor(Image.pixel(AxisLeft + 300, TracksTop + 20)).rgb(), Body);  // 3.75 s: none
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 360, TracksTop + 52 + 20)).rgb(), Body);
    EXPECT_NE(QColor(Image.pixel(AxisLeft + 150, TracksTop + 52 + 20)).rgb(), Body);

    // Scrolled by 2 s (160 pixels): the scrolled picture and the newly
    // painted strip both show the commands where they now are.
    T.Control->SetPosition(2 * Sec);
    Image = Shot(T);
    ASSERT_TRUE(Image.save(zeltest::screenshotPath("timeline_small_project_scrolled")));
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 20, TracksTop + 20)).rgb(), Body);         // 2.25 s
    EXPECT_NE(QColor(Image.pixel(AxisLeft + 150, TracksTop + 20)).rgb(), Body);        // 3.9 s
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 680, TracksTop + 104 + 20)).rgb(), Body);  // 10.5 s, new strip
    EXPECT_EQ(QColor(Image.pixel(AxisLeft + 240, TracksTop)).rgb(), Locator);          // 5 s
}

TEST(TimelinePaint, OnlyVisibleTracksArePainted) {
    TTimeline T(HostWidth, 300);  // room for about five tracks
    T.Host.show();
    T.AddTracks(60);
    std::vector<std::tuple<int, int64_t, int64_t>> Commands;
    for (int a = 0; a < 60; ++a)
        for (int i = 0; i < 50; ++i) Commands.emplace_back(a, i * Sec, Sec / 2);
    T.AddCommands(Commands);
    T.SetView(100 * Sec, 0, 10 * Sec);
    Shot(T);
    auto Painted = [&] {
        std::vector<int> R;
        for (int i = 0; i < T.Control->TrackCount(); ++i)
            if (T.Control->GetTrackCtrl(i)->PaintCount() > 0) R.push_back(i);
        return R;
    };
    const std::vector<int> First = Painted();
    ASSERT_FALSE(First.empty());
    EXPECT_EQ(First.front(), 0);
    EXPECT_LE(First.back(), 5);

    T.Control->ScrollInViewTrackNr(59);
    Shot(T);
    const std::vector<int> Later = Painted();
    EXPECT_EQ(Later.back(), 59);
    EXPECT_LE(Later.size(), First.size() * 2 + 1);
}

TEST(TimelinePaint, SmoothScrollCarriesTheSubPixelRemainder) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(2);
    T.SetView(1'000'000, 0, 1600);  // two positions a pixel
    ASSERT_EQ(T.Control->LastScroll_Position, 0);
    T.Control->SetPosition(1);  // half a pixel: nothing moves yet
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(T.Control->LastScroll_Position, 0);
    EXPECT_EQ(T.Control->Scroll_LastCall_Position, 0);
    T.Control->SetPosition(2);  // one pixel in all
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(T.Control->LastScroll_Position, 2);
    EXPECT_DOUBLE_EQ(T.Control->ScrollPixelsExactError, 0.0);
    T.Control->SetPosition(5);  // 1.5 pixels: one moves, half a pixel stays
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(T.Control->LastScroll_Position, 5);
    EXPECT_DOUBLE_EQ(T.Control->ScrollPixelsExactError, 0.5);
    // A jump of a whole width or a new range repaints everything afresh.
    T.Control->SetPosition(5000);
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(T.Control->LastScroll_Position, 5000);
    EXPECT_DOUBLE_EQ(T.Control->ScrollPixelsExactError, 0.0);
    T.Control->SetBereich(3200);
    T.Control->IdleAction(nullptr, 0);
    EXPECT_EQ(T.Control->Scroll_LastCall_Bereich, 3200);
}

TEST(TimelinePaint, RepaintWhileCommandsAreLockedWaitsForTheIdlePass) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(1);
    Shot(T);
    TCustomSpurControl* Track = T.Control->GetTrackCtrl(0);
    TCommandListmanager* M = T.Projekt->CommandListManager();
    M->SetUpdateCommands_Mode(false);  // an edit suspends the command lists
    Track->Invalidate();
    EXPECT_TRUE(Track->NeedsInvalidateTrack());
    const int Before = Track->PaintCount();
    T.Control->IdleAction(nullptr, 0);  // still locked: nothing yet
    EXPECT_EQ(Track->PaintCount(), Before);
    M->SetUpdateCommands_Mode(true);
    T.Control->IdleAction(nullptr, 0);
    EXPECT_GT(Track->PaintCount(), Before);
    EXPECT_FALSE(Track->NeedsInvalidateTrack());
}

// A repaint asked while the command lists were locked (an open) and then
// done by a full paint of the track once they are free is not done again by
// the idle pass; a paint of a part only leaves the rest waiting.
TEST(TimelinePaint, AWaitingRepaintThatAFullPaintCoveredIsNotRepeated) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(1);
    Shot(T);
    TCustomSpurControl* Track = T.Control->GetTrackCtrl(0);
    TCommandListmanager* M = T.Projekt->CommandListManager();
    struct TCase {
        const char* What;
        QRect Painted;  // empty: the whole track
        bool StillWaiting;
    };
    const TCase Cases[] = {{"a full paint", QRect(), false}, {"a paint of a part", QRect(0, 0, 20, 10), true}};
    for (const TCase& C : Cases) {
        M->SetUpdateCommands_Mode(false);
        Track->Invalidate();
        M->SetUpdateCommands_Mode(true);
        ASSERT_TRUE(Track->NeedsInvalidateTrack()) << C.What;
        Track->repaint(C.Painted.isEmpty() ? Track->rect() : C.Painted);
        EXPECT_EQ(Track->NeedsInvalidateTrack(), C.StillWaiting) << C.What;
        const int Before = Track->PaintCount();
        T.Control->IdleAction(nullptr, 0);
        EXPECT_EQ(Track->PaintCount() - Before, C.StillWaiting ? 1 : 0) << C.What;
        EXPECT_FALSE(Track->NeedsInvalidateTrack()) << C.What;
    }
}

// A worker thread (a finished waveform build) asks for a repaint: it touches
// no track itself; the request reaches the tracks on the main thread, whose
// idle pass repaints them.
TEST(TimelinePaint, RepaintAskedFromAnotherThreadIsQueuedForTheMainThread) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(2);
    Shot(T);
    TCustomSpurControl* Track = T.Control->GetTrackCtrl(0);
    TCustomSpurControl* Other = T.Control->GetTrackCtrl(1);
    const int Before = Track->PaintCount();
    std::thread Worker(
        [&] { T.Control->ForceInvalidateInIdleAction_TracksOfClassAndAddress(TestSpurControl_ClassRef, 0); });
    Worker.join();
    EXPECT_FALSE(Track->NeedsInvalidateTrack());
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Track->NeedsInvalidateTrack(); }));
    EXPECT_FALSE(Other->NeedsInvalidateTrack());
    T.Control->IdleAction(nullptr, 0);
    EXPECT_GT(Track->PaintCount(), Before);
    EXPECT_FALSE(Track->NeedsInvalidateTrack());
}

// The marks of selected commands and commands in progress asked for while
// the control drew nothing (hidden, or its updates held while a project is
// read) leave the tracks to the whole paint that follows; asked while it
// draws, they draw the tracks again.
TEST(TimelinePaint, MarksAskedWhileNotDrawnDoNotDrawTheTracksAgain) {
    TTimeline T(HostWidth, 300);
    T.Host.show();
    T.AddTracks(2);
    T.AddCommands({{0, 1 * Sec, 2 * Sec}});
    Shot(T);
    TCustomSpurControl* Track = T.Control->GetTrackCtrl(0);
    // The paints of a pause in the drawing, without and with the requests.
    const auto PaintsOfPause = [&](bool Hidden, bool Asked) {
        const int Before = Track->PaintCount();
        if (Hidden)
            T.Control->hide();
        else
            T.Control->setUpdatesEnabled(false);
        if (Asked) {
            T.Control->ContainsASCsNeedsUpdate();
            T.Control->ContainsSelectedCommandsNeedsUpdate();
        }
        if (Hidden)
            T.Control->show();
        else
            T.Control->setUpdatesEnabled(true);
        for (int i = 0; i < 3; ++i) Shot(T);
        return Track->PaintCount() - Before;
    };
    for (const bool Hidden : {true, false}) {
        const int Plain = PaintsOfPause(Hidden, false);
        EXPECT_GT(Plain, 0) << Hidden;
        EXPECT_EQ(PaintsOfPause(Hidden, true), Plain) << Hidden;
    }

    for (const bool Selection : {false, true}) {
        const int Before = Track->PaintCount();
        if (Selection)
            T.Control->ContainsSelectedCommandsNeedsUpdate();
        else
            T.Control->ContainsASCsNeedsUpdate();
        Shot(T);
        Shot(T);
        EXPECT_GT(Track->PaintCount(), Before) << Selection;
    }
}
