// The count of where a playing voice ran dry, from its played samples after
// each output pass (441 samples a whole pass at rate 1 here).

#include "audio/VoiceDryCount.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TPass {
    int64_t Played;
    double Rate = 1.0;
};

// The spells the passes ended, in order.
std::vector<TVoiceDryCount::TSpell> Spells(const std::vector<TPass>& Passes) {
    TVoiceDryCount count;
    std::vector<TVoiceDryCount::TSpell> spells;
    for (const TPass& p : Passes)
        if (const auto s = count.Pass(p.Played, p.Rate); s.Samples > 0) spells.push_back(s);
    return spells;
}

TEST(VoiceDryCount, RunsOfShortPassesAreSpellsOfTheSamplesTheyMissed) {
    const struct {
        const char* Name;
        std::vector<TPass> Passes;
        std::vector<TVoiceDryCount::TSpell> Expected;
    } Cases[] = {
        {"whole passes, a sample more or less", {{0}, {441}, {881}, {1323}, {1764}, {2204}}, {}},
        // The last block ends 118 samples into a pass; two passes play
        // nothing; the next block plays whole passes again.
        {"ran dry", {{0}, {441}, {882}, {1000}, {1000}, {1000}, {1441}}, {{1000, 323 + 441 + 441}}},
        {"twice", {{0}, {441}, {441}, {882}, {1323}, {1323}, {1323}, {1764}}, {{441, 441}, {1323, 882}}},
        // At twice the rate a whole pass plays 882 samples: half of it is
        // missing, not a pass too many.
        {"at another rate", {{0}, {441}, {882, 2}, {1764, 2}, {2205, 2}, {3087, 2}}, {{2205, 441}}},
        // A spell still open at the end is not ended by the count.
        {"still dry", {{0}, {441}, {500}, {500}}, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto spells = Spells(C.Passes);
        ASSERT_EQ(spells.size(), C.Expected.size());
        for (size_t i = 0; i < spells.size(); ++i) {
            EXPECT_EQ(spells[i].AtSample, C.Expected[i].AtSample);
            EXPECT_EQ(spells[i].Samples, C.Expected[i].Samples);
        }
    }
}

// A voice that paused or was flushed starts anew: the passes before its
// stop and a spell open then are not counted after it.
TEST(VoiceDryCount, AResetStartsAnew) {
    TVoiceDryCount count;
    for (int64_t played : {0, 441, 500, 500}) EXPECT_EQ(count.Pass(played, 1).Samples, 0);
    count.Reset();
    for (int64_t played : {0, 441, 882}) EXPECT_EQ(count.Pass(played, 1).Samples, 0);
}

}  // namespace
