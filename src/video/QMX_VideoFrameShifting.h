#pragma once

#include <cstdint>

// The position shifts that let the drawing of a buffered stream follow the
// screen's refresh: the frame shift offset of unblended play and the
// blend shift of the "synced to screen" techniques. One per player, used by
// its drawing only. Positions and durations in 100-ns units.
struct TQMX_VideoFrameShifting {
    // The multibuffer's last two reads.
    struct TReads {
        int64_t PrevPos = -1, PrevPrevPos = -1;
        int64_t PrevFrameTime = -1, PrevPrevFrameTime = -1;
        int PrevIndex = -1, PrevPrevIndex = -1;
    };
    // The position the drawing works from: Soll plus the frame shift
    // offset, which moves by a tenth of a frame (FrameDuration) at a time
    // while unblended play lags steadily; 0 in every other case.
    int64_t CheckFrameShiftOffset(bool NoBlendAndPlaying, int64_t Soll, int64_t FrameDuration, const TReads& Reads);
    // The blend-shift step: S lowered by the blend-shift time, which follows
    // the distance of the stream position from the frame pair (Min, Max) by
    // one display refresh interval a step. TickMS is the master clock.
    int64_t BlendShift(int64_t S, int64_t Position, int64_t Min, int64_t Max, bool NewFrame, int64_t TickMS,
                       int64_t FrameDuration, int64_t RefreshInterval);
    void Reset() { *this = TQMX_VideoFrameShifting(); }

    int64_t FrameShiftOffset = 0;
    int64_t BlendShiftingTime = 0;
    int RenderFramesWithinVideoFrame = 0;
    int64_t LastPosition = 0;
    int64_t TickCount = 0, TickCountLast = 0;
    double Speed = 0, SpeedLast = 0;
};
