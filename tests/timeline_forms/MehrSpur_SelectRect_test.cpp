// The rubber band of a rectangle selection and the commands it selects.

#include "TimelineFixture.h"

#include "project/CommandList_Manager.h"

#include <gtest/gtest.h>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

struct SelectRectTimeline : ::testing::Test {
    void SetUp() override {
        T.AddTracks(3);
        for (int I = 0; I < 3; ++I) T.Control->GetTrackCtrl(I)->SetAddress(I);
        // Per address: one command at 1 s and one at 6 s, each 1 s long.
        T.AddCommands({{0, 1 * Sec, Sec}, {0, 6 * Sec, Sec}, {1, 1 * Sec, Sec}, {1, 6 * Sec, Sec}});
        T.SetView(20 * Sec, 0, 10 * Sec);
        T.Host.show();
    }
    TCustomCommand* Command(int Address, int Index) {
        TCommandListmanager* M = T.Projekt->CommandListManager();
        TCommandAccess Access(M, false);
        return M->GetCommandList(TBarCommand::Class(), Address, false)->GetCommand(Index);
    }
    // A rectangle over the rows of tracks From..To and the span Left..Right.
    void Band(int From, int To, int64_t Left, int64_t Right) {
        const QRect A = T.Control->GetTrackPanel(From)->geometry();
        const QRect B = T.Control->GetTrackPanel(To)->geometry();
        // Drawn upwards: the bottom edge is the anchor.
        T.Control->SelectRect = QRect(QPoint(10, B.bottom() - 2), QPoint(0, A.top() + 2));
        T.Control->SelectPositionLeft = Left;
        T.Control->SelectPositionRight = Right;
        T.Control->PaintSelectRect(1);
    }

    TTimeline T{800, 400};
};

TEST_F(SelectRectTimeline, BandSelectsCommandsItTouchesAndGoesAway) {
    // Both rows, only the first command of each (the band, drawn from right
    // to left, ends before 6 s).
    Band(0, 1, 5 * Sec, Sec / 2);
    ASSERT_NE(T.Control->SelectRectWindow(), nullptr);
    EXPECT_FALSE(T.Control->SelectPositionLeft_BelowHeaderPanel);
    T.Control->SelectCommandsInSelectRect(false);
    EXPECT_EQ(T.Control->SelectRectWindow(), nullptr);
    EXPECT_TRUE(Command(0, 0)->Selected());
    EXPECT_TRUE(Command(1, 0)->Selected());
    EXPECT_FALSE(Command(0, 1)->Selected());
    EXPECT_FALSE(Command(1, 1)->Selected());

    // With Ctrl the earlier selection stays; without, it is replaced.
    Band(0, 0, 5 * Sec, 8 * Sec);
    T.Control->SelectCommandsInSelectRect(true);
    EXPECT_TRUE(Command(1, 0)->Selected());
    EXPECT_TRUE(Command(0, 1)->Selected());
    Band(1, 1, 5 * Sec, 8 * Sec);
    T.Control->SelectCommandsInSelectRect(false);
    EXPECT_FALSE(Command(1, 0)->Selected());
    EXPECT_FALSE(Command(0, 1)->Selected());
    EXPECT_TRUE(Command(1, 1)->Selected());
}

TEST_F(SelectRectTimeline, BandIntoHeaderStartsAtTrackEdge) {
    // Action 2 does nothing while there is no band.
    T.Control->PaintSelectRect(2);
    EXPECT_EQ(T.Control->SelectRectWindow(), nullptr);

    Band(0, 1, 2 * Sec, -3 * Sec);
    ASSERT_NE(T.Control->SelectRectWindow(), nullptr);
    EXPECT_TRUE(T.Control->SelectPositionLeft_BelowHeaderPanel);
    const QRect R = T.Control->SelectRectWindow()->geometry();
    const int Edge = T.Control->MehrSpurPanel()->mapTo(T.Control, QPoint(T.Control->HeaderPanelWidth() + 2, 0)).x();
    EXPECT_EQ(R.left(), Edge);
    EXPECT_TRUE(T.Control->SelectRectWindow()->HideLeftEdge);
    T.Control->PaintSelectRect(0);
    EXPECT_EQ(T.Control->SelectRectWindow(), nullptr);
}

}  // namespace
