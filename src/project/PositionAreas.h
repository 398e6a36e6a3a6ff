#pragma once
// A sorted list of closed position areas that merges an added area with the
// areas it covers. The manager keeps the areas of the selected commands and of
// the commands being edited in two of them; the multitrack control paints them.

#include <cstdint>
#include <memory>
#include <vector>

struct TInt64AreasSortedList_Element {
    int64_t MinPos = 0;
    int64_t MaxPos = 0;
};

class TInt64AreasSortedList {
public:
    // Adds [aMinPos, aMaxPos], merging it with the areas it covers or overlaps
    // at its left end; answers the index of the area that now holds it. An area
    // that only overlaps the right end stays on its own.
    int AddArea(int64_t aMinPos, int64_t aMaxPos);
    void Clear() { FList.clear(); }
    // An invalid index is ignored.
    void Delete(int Index);
    // A copy of the area (an empty area for an invalid index).
    TInt64AreasSortedList_Element GetArea(int Index) const;
    // The stored area, null for an invalid index; valid until the area is
    // removed.
    const TInt64AreasSortedList_Element* GetAreaPTR(int Index) const;
    int AreaCount() const { return static_cast<int>(FList.size()); }

private:
    bool ValidIndex(int Index) const { return Index >= 0 && Index < AreaCount(); }

    // Held through pointers so that painters may keep an area's address.
    std::vector<std::unique_ptr<TInt64AreasSortedList_Element>> FList;
};
