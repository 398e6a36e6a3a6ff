// Merged position areas.

#include "project/PositionAreas.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TAreas = std::vector<std::pair<int64_t, int64_t>>;

// Copies the stored areas out as plain pairs in list order, so one comparison checks their number,
// order and bounds.
TAreas Areas(const TInt64AreasSortedList& List) {
    TAreas Result;
    for (int I = 0; I < List.AreaCount(); ++I) Result.emplace_back(List.GetArea(I).MinPos, List.GetArea(I).MaxPos);
    return Result;
}

// Added is applied from left to right to an empty list. Expected is the whole list afterwards, and
// LastIndex is what the last AddArea returned.
struct TMergeCase {
    const char* Name;
    TAreas Added;
    TAreas Expected;
    int LastIndex;
};

}  // namespace

// An area that starts inside a stored one extends it: 15..35 turns 10..20 into 10..35. It also
// ends inside 30..40, yet that area stays, so stored areas may overlap. Sharing the position 20 is
// enough to merge, while 20 and 21 stay apart.
TEST(PositionAreasTest, AddingMergesCoveredAndLeftOverlappingAreas) {
    const TMergeCase Cases[] = {
        {"right overlap stays apart", {{10, 20}, {30, 40}, {15, 35}}, {{10, 35}, {30, 40}}, 0},
        {"covering area swallows", {{10, 20}, {0, 50}}, {{0, 50}}, 0},
        {"adjacent stays apart", {{10, 20}, {21, 30}}, {{10, 20}, {21, 30}}, 1},
        {"touching merges", {{10, 20}, {20, 30}}, {{10, 30}}, 0},
        {"before all is inserted first", {{10, 20}, {0, 5}}, {{0, 5}, {10, 20}}, 0},
        {"inner areas taken in", {{0, 5}, {10, 20}, {30, 40}, {50, 60}}, {{0, 5}, {10, 20}, {30, 40}, {50, 60}}, 3},
        {"spanning several", {{0, 5}, {10, 20}, {30, 40}, {50, 60}, {12, 45}}, {{0, 5}, {10, 45}, {50, 60}}, 1},
        {"inside an area", {{10, 40}, {15, 20}}, {{10, 40}}, 0},
    };
    for (const TMergeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TInt64AreasSortedList List;
        int Index = -1;
        // Each call overwrites Index, so the last one counts. Adding 12..45 extends 10..20, takes
        // in 30..40 and answers 1, the place of the merged area.
        for (const auto& [Min, Max] : Case.Added) Index = List.AddArea(Min, Max);
        EXPECT_EQ(Areas(List), Case.Expected);
        EXPECT_EQ(Index, Case.LastIndex);
    }
}

TEST(PositionAreasTest, InvalidIndexesAreIgnored) {
    TInt64AreasSortedList List;
    List.AddArea(10, 20);
    List.AddArea(30, 40);
    const TInt64AreasSortedList_Element* Second = List.GetAreaPTR(1);
    ASSERT_NE(Second, nullptr);
    // Adding in front keeps the stored areas where they are.
    List.AddArea(0, 1);
    EXPECT_EQ(List.GetAreaPTR(2), Second);
    EXPECT_EQ(List.GetAreaPTR(3), nullptr);
    EXPECT_EQ(List.GetAreaPTR(-1), nullptr);
    EXPECT_EQ(List.GetArea(7).MaxPos, 0);
    List.Delete(-1);
    List.Delete(3);
    EXPECT_EQ(List.AreaCount(), 3);
    List.Delete(1);
    EXPECT_EQ(Areas(List), (TAreas{{0, 1}, {30, 40}}));
    List.Clear();
    EXPECT_EQ(List.AreaCount(), 0);
}
