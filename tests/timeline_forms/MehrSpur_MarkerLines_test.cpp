// The user-marker and mouse-marker lines over the tracks.

#include "TimelineFixture.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

struct MarkerLines : ::testing::Test {
    void SetUp() override {
        T.AddTracks(2);
        T.SetView(20 * Sec, 0, 10 * Sec);
        T.Host.show();
    }
    TTimeline T{800, 300};
};

TEST_F(MarkerLines, UserMarkerStandsAtItsPositionAndHidesOutsideTheTrackArea) {
    TMouseIgnoringWindowDataset& D = T.Control->UserMarkerWindowDataset();
    D.Window_Visible = true;
    D.ShowPosition = 5 * Sec;
    T.Control->UpdateMarkerLines(QPoint(-100, -100), Qt::NoButton);
    ASSERT_NE(D.NoInputsWindow, nullptr);
    EXPECT_EQ(D.NoInputsWindow->objectName(), "ZEL_NoInputsWindow_FFFFFFFD");
    EXPECT_TRUE(D.NoInputsWindow->isVisible());
    const int Expected = T.Control->TrackAreaLeft() + T.Control->PositionToPixel(5 * Sec, true, true);
    EXPECT_EQ(D.NoInputsWindow->geometry().left(), Expected);
    EXPECT_EQ(D.NoInputsWindow->PenColor, 0xA07F7F7Fu);

    // Scrolled out of view to the left: hidden, not clamped to the edge.
    D.ShowPosition = -5 * Sec;
    T.Control->UpdateMarkerLines(QPoint(-100, -100), Qt::NoButton);
    EXPECT_FALSE(D.NoInputsWindow->isVisible());
}

TEST_F(MarkerLines, MouseMarkerFollowsTheMouseUnlessTheMiddleButtonIsHeld) {
    TMouseIgnoringWindowDataset& D = T.Control->MouseWindow();
    const QPoint Over(T.Control->TrackAreaLeft() + 100, 40);
    T.Control->UpdateMarkerLines(Over, Qt::NoButton);
    ASSERT_NE(D.NoInputsWindow, nullptr);
    EXPECT_TRUE(T.Control->MouseMarkerNoInputsWindowVisible());
    EXPECT_EQ(D.NoInputsWindow->geometry().left(), Over.x());
    EXPECT_EQ(D.ShowPosition, T.Control->PixelToPosition(100, true));

    T.Control->UpdateMarkerLines(Over, Qt::MiddleButton);
    EXPECT_FALSE(T.Control->MouseMarkerNoInputsWindowVisible());
    EXPECT_FALSE(D.NoInputsWindow->isVisible());

    // Below the track rows.
    T.Control->UpdateMarkerLines(QPoint(Over.x(), T.Control->height() + 20), Qt::NoButton);
    EXPECT_FALSE(D.NoInputsWindow->isVisible());
}

// The pass places the mouse line where the last mouse event put the
// pointer: it does not ask the window system (a round trip to the X server
// on every pass) where the pointer is.
TEST_F(MarkerLines, MouseMarkerStandsWhereTheLastMouseEventPutThePointer) {
    TMouseIgnoringWindowDataset& D = T.Control->MouseWindow();
    T.Control->setAttribute(Qt::WA_UnderMouse, true);
    T.Control->UpdateMarkerLines();
    const QPoint Over(T.Control->TrackAreaLeft() + 120, 40);
    const QPointF Global = T.Control->mapToGlobal(QPointF(Over));
    QMouseEvent Move(QEvent::MouseMove, QPointF(Over), Global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(T.Control, &Move);
    // The window system's pointer is elsewhere by now; its move has not
    // arrived as an event yet.
    QCursor::setPos(T.Control->mapToGlobal(QPoint(T.Control->TrackAreaLeft() + 300, 60)));
    T.Control->UpdateMarkerLines();
    ASSERT_NE(D.NoInputsWindow, nullptr);
    EXPECT_TRUE(T.Control->MouseMarkerNoInputsWindowVisible());
    EXPECT_EQ(D.NoInputsWindow->geometry().left(), Over.x());
    T.Control->setAttribute(Qt::WA_UnderMouse, false);
}

}  // namespace
