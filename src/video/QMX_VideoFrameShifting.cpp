/*
 * Computes two time shifts for reading a buffered stream, one that keeps unblended reads away from
 * the frame boundaries and one that eases blended drawing. Each method keeps its own running state
 * between calls and uses none of the other's. BlendShift counts its calls, so it has to run once
 * per render frame.
 */
#include "video/QMX_VideoFrameShifting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int64_t TQMX_VideoFrameShifting::CheckFrameShiftOffset(bool NoBlendAndPlaying, int64_t Soll, int64_t FrameDuration,
                                                       const TReads& Reads) {
    const int64_t D = FrameDuration;
    if (!NoBlendAndPlaying || Soll == Reads.PrevPos || Reads.PrevPos == Reads.PrevPrevPos || D <= 0) {
        FrameShiftOffset = 0;
    } else if (Reads.PrevIndex != Reads.PrevPrevIndex &&
               std::abs((Reads.PrevPos - Reads.PrevPrevPos) - (Reads.PrevFrameTime - Reads.PrevPrevFrameTime)) <
                   D / 5) {
        // Steady play: keep the reads between a quarter and three quarters
        // of a frame behind the frames' starts.
        const int64_t Lag = Reads.PrevPos - Reads.PrevFrameTime;
        // With D = 400000, a lag of 60000 raises the offset by 40000 a call until it reaches
        // 200000, and a lag of 320000 lowers it likewise. Lags from 100000 to 300000 leave it
        // alone.
        if (Lag >= D)
            FrameShiftOffset = 0;
        else if (FrameShiftOffset < D / 2 && Lag < D / 4)
            FrameShiftOffset += D / 10;
        else if (FrameShiftOffset > -(D / 2) && Lag > D * 3 / 4)
            FrameShiftOffset -= D / 10;
    }
    return Soll + FrameShiftOffset;
}

int64_t TQMX_VideoFrameShifting::BlendShift(int64_t S, int64_t Position, int64_t Min, int64_t Max, bool NewFrame,
                                            int64_t TickMS, int64_t FrameDuration, int64_t RefreshInterval) {
    RenderFramesWithinVideoFrame = NewFrame ? 0 : RenderFramesWithinVideoFrame + 1;
    const bool Still = Position == LastPosition;
    // Up to four further render frames of a moving video frame skip this and hold the shift. After
    // that, or at a standstill, the target stays 0 and the shift runs out.
    if (NewFrame || RenderFramesWithinVideoFrame > 4 || Still) {
        int64_t Target = 0;
        if (!Still && RenderFramesWithinVideoFrame <= 4) {
            TickCountLast = TickCount;
            TickCount = TickMS;
            SpeedLast = Speed;
            // The 5 ms floor avoids dividing by zero; 400000 units in 40 ms give speed 1.0.
            const int64_t Dt = std::max<int64_t>(TickCount - TickCountLast, 5);
            Speed = double(std::abs(Position - LastPosition)) / (double(Dt) * 10000.0);
            const int64_t MaxShift = std::llround(double(FrameDuration) * Speed);
            if (LastPosition < Position) {
                Target = Position - Min;
                if (Target < 1 || Target > MaxShift) Target = MaxShift;
            } else {
                Target = Position - Max;
                if (Target > 0 || Target < -MaxShift) Target = -MaxShift;
            }
            LastPosition = Position;
        }
        if (BlendShiftingTime != Target) {
            // With a step of 166667, a target of 400000 is reached from 0 via 166667 and 333334.
            const int64_t Step = std::max<int64_t>(RefreshInterval, 1);
            if (std::abs(Target - BlendShiftingTime) <= Step)
                BlendShiftingTime = Target;
            else
                BlendShiftingTime += Target > BlendShiftingTime ? Step : -Step;
        }
    }
    return S - BlendShiftingTime;
}
