// The rule that leaves a slow technique out: a pass over the frame's budget
// in three frames in a row (or once holding the GPU for a second) leaves it
// out with one log line; it is tried again after a pause that doubles with
// every relapse, and a frame within the budget ends a streak or a trial.
#include "renderer_core/QMX_D3D_Renderer_PassTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TSample {
    int32_t Pass;
    uint64_t Frame;
    double MS;
};

// Feeds the samples at NowMS and answers the lines logged.
QStringList feed(TQMX_PassBudget& B, const std::vector<TSample>& Samples, int64_t NowMS = 1000) {
    QStringList lines;
    for (const TSample& s : Samples) {
        const QString line = B.Measured(s.Pass, s.Frame, s.MS, 100.0, NowMS);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

TEST(PassBudget, TheFrameBudgetIsTheOutputsFrameIntervalButNeverBelowItsFloor) {
    EXPECT_DOUBLE_EQ(QMX_PassFrameBudgetMS(1000.0 / 60.0), cPassBudgetFloorMS);
    EXPECT_DOUBLE_EQ(QMX_PassFrameBudgetMS(250.0), 250.0);
}

TEST(PassBudget, FramesOverTheBudgetLeaveTheTechniqueOutOnlyInARow) {
    const struct {
        const char* Name;
        std::vector<TSample> Samples;
        bool LeftOut;
    } cases[] = {
        {"three frames in a row", {{0, 1, 150}, {0, 2, 150}, {0, 3, 150}}, true},
        {"two frames, then one within", {{0, 1, 150}, {0, 2, 150}, {0, 3, 50}, {0, 4, 150}}, false},
        {"two passes of one frame count once", {{0, 1, 150}, {1, 1, 150}, {0, 2, 150}, {1, 2, 150}}, false},
        // The pass within the budget drawn first does not end the streak of
        // the frame's slow pass.
        {"the slow pass second in its frames",
         {{0, 1, 5}, {1, 1, 150}, {0, 2, 5}, {1, 2, 150}, {0, 3, 5}, {1, 3, 150}},
         true},
        {"heads of one frame count once", {{0, 7, 150}, {0, 7, 150}, {0, 7, 150}}, false},
        {"one frame holding the GPU", {{0, 1, 1500}}, true},
        {"at the budget", {{0, 1, 100}, {0, 2, 100}, {0, 3, 100}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_PassBudget budget(QStringLiteral("Obj[3].Draw: technique \"Slow\" of \"slow.zelfx\""));
        const QStringList lines = feed(budget, c.Samples);
        EXPECT_EQ(budget.LeftOut(), c.LeftOut);
        EXPECT_EQ(budget.Allowed(1000), !c.LeftOut);
        ASSERT_EQ(lines.size(), c.LeftOut ? 1 : 0);
        if (c.LeftOut) {
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Obj[3].Draw: technique \"Slow\" of \"slow.zelfx\": pass ")))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral("frame budget 100.0 ms"))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QStringLiteral("tried again in 15 s"))) << lines[0].toStdString();
        }
    }
}

TEST(PassBudget, ALeftOutTechniqueIsTriedAgainAfterPausesThatDoubleAndIsLoggedOnce) {
    TQMX_PassBudget budget(QStringLiteral("Obj[1]"));
    ASSERT_EQ(feed(budget, {{0, 1, 2000}}, 0).size(), 1);
    // Frames drawn before it was left out still report: ignored.
    EXPECT_TRUE(feed(budget, {{0, 2, 2000}, {0, 3, 2000}}, 10).isEmpty());
    EXPECT_EQ(budget.RetryAtMS(), cPassRetryFirstMS);
    EXPECT_FALSE(budget.Allowed(cPassRetryFirstMS - 1));
    // Tried again: one frame over the budget leaves it out again, silently,
    // for twice the pause.
    int64_t now = cPassRetryFirstMS;
    EXPECT_TRUE(budget.Allowed(now));
    EXPECT_TRUE(feed(budget, {{0, 50, 150}}, now).isEmpty());
    EXPECT_TRUE(budget.LeftOut());
    EXPECT_EQ(budget.RetryAtMS(), now + 2 * cPassRetryFirstMS);
    // The pauses grow up to the longest.
    int64_t pause = 2 * cPassRetryFirstMS;
    uint64_t frame = 100;
    for (int i = 0; i < 12; ++i) {
        now = budget.RetryAtMS();
        ASSERT_TRUE(budget.Allowed(now));
        EXPECT_TRUE(feed(budget, {{0, frame++, 150}}, now).isEmpty());
        pause = std::min(pause * 2, cPassRetryLongestMS);
        EXPECT_EQ(budget.RetryAtMS(), now + pause);
    }
    EXPECT_EQ(pause, cPassRetryLongestMS);
    // A trial whose first frame keeps the budget draws on: a later slow
    // frame alone does not leave it out.
    now = budget.RetryAtMS();
    ASSERT_TRUE(budget.Allowed(now));
    EXPECT_TRUE(feed(budget, {{0, 500, 20}, {0, 501, 20}, {0, 502, 150}}, now).isEmpty());
    EXPECT_FALSE(budget.LeftOut());
    EXPECT_TRUE(budget.Allowed(now));
}

}  // namespace
