#pragma once
// Sizes the timeline window tests share.

#include "project/CustomCommand.h"

#include <cstdint>

namespace tlforms {
// Track bar, header and 800 pixels of time axis.
inline constexpr int HostWidth = 16 + 153 + 800;
inline constexpr int64_t Sec = CommandPositionsPerSecond;
// 80 s on the 800 pixels of the time axis.
inline constexpr int64_t PerPixel = Sec / 10;
}  // namespace tlforms
