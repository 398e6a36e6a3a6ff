#pragma once
// Where a video player's decoder should be: the target stream position for
// a show position (rate, backward play, offsets, video-offset commands,
// bounds), the resync decision without a multibuffer, and the seek target.
// Pure functions of their inputs, so the player's rules can be checked in
// tables.

#include <cstdint>

constexpr int64_t cRefTimePerSecond = 10000000;

struct TQMX_PositionSollInput {
    int64_t CurrentShowStreamPosition = 0;
    int64_t CurrentStartPos = 0;
    int64_t CurrentStartOffsetTime = 0;
    int64_t CurrentPlayFromPos = 0;
    double PlaybackRate = 1.0;  // negative: backward play
    int64_t PlayToPos = 0;      // of the data object
    int64_t VideoDuration = 0;  // of the video stream
    bool UseLiveClock = false;
    bool HasVideoOffset = false;
    double VideoOffsetSeconds = 0.0;
    int64_t Position_Anfang = 0;
    int64_t Position_Ende = 0;  // 0: open end
    int64_t EOSStartTime = 0;   // of the own renderer; 0 when none
};

// The frame that should be shown now.
int64_t CalcPositionSoll(const TQMX_PositionSollInput& In);

struct TQMX_ResyncInput {
    int64_t PositionSoll = 0;
    int64_t PositionIst = 0;
    int64_t AvgRasterTime = 0;  // one frame, 100-ns units
    int64_t MaxDelayMS = 2000;  // the manager's DefaultMaxDelayMS
    bool UseLiveClock = false;
    bool DecoderBehind = false;
};

// Without a multibuffer: the decoder is ahead by more than a frame, or
// behind by more than the maximum delay (live clock: ahead by 100 ms, or
// reporting itself behind by more than the maximum delay).
bool ResyncNeededWithoutMultibuffer(const TQMX_ResyncInput& In);

// The seek target without a multibuffer: half a frame before the target.
int64_t CalcSeekToPositionWithoutMultibuffer(int64_t PositionSoll, int64_t AvgRasterTime);

// A step-back seek repeated to the same position within 100 ms steps back
// further each time.
struct TQMX_SeekRepeatState {
    int64_t Merker = 0;
    int64_t LastTime = 0;  // ms on the master clock
    int32_t Counter = 1;
};
int64_t CalcSeekToPositionEmptyBuffer(int64_t PositionSoll, int64_t AvgRasterTime, bool CountRepeats, int64_t NowMS,
                                      TQMX_SeekRepeatState& State);
