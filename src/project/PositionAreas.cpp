/*
 * Keeps closed areas ordered by position, so one forward search finds where a new area belongs.
 * AddArea widens a stored area in place where it can and inserts a new element otherwise, while
 * the accessors check the index first.
 */
#include "project/PositionAreas.h"

#include <algorithm>

int TInt64AreasSortedList::AddArea(int64_t aMinPos, int64_t aMaxPos) {
    // The first area that does not end before the new one. Adding [5, 45] to [0, 10], [20, 30],
    // [40, 60] finds [0, 10], erases [20, 30], widens the first to [0, 45] and answers 0.
    const auto First =
        std::find_if(FList.begin(), FList.end(), [aMinPos](const auto& Area) { return Area->MaxPos >= aMinPos; });
    const int Index = static_cast<int>(First - FList.begin());
    if (First != FList.end()) {
        // Areas lying inside the new one are taken into it.
        auto Covered = First + 1;
        auto CoveredEnd = Covered;
        while (CoveredEnd != FList.end() && (*CoveredEnd)->MaxPos <= aMaxPos) {
            aMinPos = std::min(aMinPos, (*CoveredEnd)->MinPos);
            ++CoveredEnd;
        }
        FList.erase(Covered, CoveredEnd);
        TInt64AreasSortedList_Element& Area = *FList[Index];
        if (Area.MinPos <= aMaxPos && Area.MaxPos >= aMinPos) {
            Area.MinPos = std::min(Area.MinPos, aMinPos);
            Area.MaxPos = std::max(Area.MaxPos, aMaxPos);
            return Index;
        }
    }
    // Inserting before the area found, or at the end, keeps the order.
    FList.insert(FList.begin() + Index,
                 std::make_unique<TInt64AreasSortedList_Element>(TInt64AreasSortedList_Element{aMinPos, aMaxPos}));
    return Index;
}

void TInt64AreasSortedList::Delete(int Index) {
    if (ValidIndex(Index)) FList.erase(FList.begin() + Index);
}

TInt64AreasSortedList_Element TInt64AreasSortedList::GetArea(int Index) const {
    return ValidIndex(Index) ? *FList[Index] : TInt64AreasSortedList_Element{};
}

const TInt64AreasSortedList_Element* TInt64AreasSortedList::GetAreaPTR(int Index) const {
    return ValidIndex(Index) ? FList[Index].get() : nullptr;
}
