#pragma once
// The marked area's rule for a moving play position, which the main pass
// applies on every pass while the transport plays.

#include "timeline/GlobalMedia_Types.h"

#include <cstdint>
#include <optional>

// Where the marked area [AreaStart, AreaStop] sends a play position that
// moved from Old to Actual, playing forward or backward: the loop mode jumps
// from the area's far end back to its near end (forward: from its stop to its
// start), the exclude mode over the area (forward: from its start to its
// stop). Nothing when the move did not cross that end, in the normal mode and
// for an empty area.
inline std::optional<int64_t> PlayAreaJump(TPlayMode Mode, bool Forward, int64_t Old, int64_t Actual, int64_t AreaStart,
                                           int64_t AreaStop) {
    if (AreaStop <= AreaStart) return std::nullopt;
    const bool moved = Forward ? Old < Actual : Old > Actual;
    if (!moved) return std::nullopt;
    const auto crosses = [&](int64_t Edge) {
        return Forward ? Old <= Edge && Edge <= Actual : Old >= Edge && Edge >= Actual;
    };
    if (Mode == pmLoopBereich) {
        if (Forward ? crosses(AreaStop) : crosses(AreaStart)) return Forward ? AreaStart : AreaStop;
    } else if (Mode == pmExcludeBereich) {
        if (Forward ? crosses(AreaStart) : crosses(AreaStop)) return Forward ? AreaStop : AreaStart;
    }
    return std::nullopt;
}
