#pragma once
// The marked area's rule for a moving play position, which the main pass
// applies on every pass while the transport plays.

#include "timeline/GlobalMedia_Types.h"

#include <cstdint>
#include <optional>

// The edge of the marked area at which PlayAreaJump acts on a position
// moving that way: forward the loop's stop or the excluded area's start,
// backward the loop's start or the excluded area's stop. Nothing in the
// normal mode and for an empty area.
inline std::optional<int64_t> PlayAreaEdge(TPlayMode Mode, bool Forward, int64_t AreaStart, int64_t AreaStop) {
    if (AreaStop <= AreaStart) return std::nullopt;
    if (Mode == pmLoopBereich) return Forward ? AreaStop : AreaStart;
    if (Mode == pmExcludeBereich) return Forward ? AreaStart : AreaStop;
    return std::nullopt;
}

// Where the marked area [AreaStart, AreaStop] sends a play position that
// moved from Old to Actual, playing forward or backward: the loop mode jumps
// from the area's far end back to its near end (forward: from its stop to its
// start), the exclude mode over the area (forward: from its start to its
// stop). Nothing when the move did not cross that end, in the normal mode and
// for an empty area.
inline std::optional<int64_t> PlayAreaJump(TPlayMode Mode, bool Forward, int64_t Old, int64_t Actual, int64_t AreaStart,
                                           int64_t AreaStop) {
    const std::optional<int64_t> edge = PlayAreaEdge(Mode, Forward, AreaStart, AreaStop);
    const bool moved = Forward ? Old < Actual : Old > Actual;
    if (!edge || !moved) return std::nullopt;
    const bool crossed = Forward ? Old <= *edge && *edge <= Actual : Old >= *edge && *edge >= Actual;
    if (!crossed) return std::nullopt;
    // From the edge to the area's other end.
    return *edge == AreaStop ? AreaStart : AreaStop;
}
