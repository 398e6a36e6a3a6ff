#pragma once
// Where a video player's decoder should be: the target stream position for
// a show position (rate, backward play, offsets, video-offset commands,
// bounds), the resync decision without a multibuffer, and the seek target.
// Pure functions of their inputs, so the player's rules can be checked in
// tables.

#include <QString>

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

// The direction the stream position moves in, and the direction the
// multibuffer is filled in: the latter follows the former only once the two
// have differed for more than 10 ms of master-clock time, so a jitter of the
// position does not turn the buffer round.
struct TQMX_StreamingDirection {
    int64_t PositionMerker = 0;
    bool PlayingVorwards = true;
    bool StreamingVorwards = true;
    int64_t ChangeTimeoutMS = 0;
    // Takes the stream position computed at NowMS (master clock); true when
    // the streaming direction turned (the player thread is to be woken).
    // Without the multibuffer engine after start-up the buffer always fills
    // forward.
    bool Update(int64_t StreamPosition, int64_t NowMS, bool MultibufferAfterStartUp);
};

// The player's information texts: " (Start in N ms)" before its command
// starts, and "  Download status: C Kb of T Kb total" (on a line of its own)
// while a network source loads.
QString VideoStartInInfoStr(int64_t RemainingMS);
QString VideoDownloadStatusInfoStr(int64_t CurrentBytes, int64_t TotalBytes);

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

// The multibuffer's fill window: the stretch [Start, End) the decoder is to
// deliver into the RAM buffer next. End = Start + 1 is a window closed as
// finished; Start >= End is none.
struct TQMX_MultibufferFillWindow {
    int64_t Start = 0;
    int64_t End = 0;
    bool Open() const { return Start < End; }
    bool Finished() const { return End == Start + 1; }
    bool Filling() const { return Start + 1 < End; }
    bool FreeToPlan() const { return !Open() || Finished(); }
    void CloseAsFinished() { Start = End - 1; }
    void Drop() { Start = End; }
};

struct TQMX_FillWindowInput {
    // The buffer: first and last frame, frames held, sample counts.
    int64_t Min = 0, Max = 0;
    int32_t Used = 0;
    int32_t NumSamplesTotalIst = 0, NumSamplesTotalSoll = 0;
    // The decoder: frame duration, first frame, current frame, seek and
    // end-of-stream positions, end reached, Media Foundation way.
    int64_t FD = 0, FF = 0, CF = 0, SP = 0, EP = 0;
    bool EOS = false, MF = false;
    int64_t Raster = 0;     // R
    double RasterMS = 0.0;  // R in ms (0 when unknown)
    int64_t Target = 0;     // T, PositionSoll
    int64_t Anfang = 0;     // A
    int64_t Ende = 0;       // E, 0 = open end
    bool Vorwards = true;   // the decoder delivers forward
    int64_t PositionOffset_Soll = 0;
    int64_t SeekedActualPosition = 0;
    int64_t CurrentPlayFromPos = 0;
};

struct TQMX_FillWindowState {
    TQMX_MultibufferFillWindow Window;
    int64_t Length_Ist = 0;
    int64_t PositionOffset_Ist = 0;
    // 1: ask the buffer to clear at the next seek, 0: withdraw that, -1: leave it.
    int ClearAtNextSeek = -1;
    QString Info;
};

// Plans the next fill window; true when the decoder must seek.
bool CalcMultibufferFillWindow(const TQMX_FillWindowInput& In, TQMX_FillWindowState& State);

struct TQMX_MultibufferSizes {
    int64_t Length = 0;          // 100-ns units, at least 100 ms
    int64_t PositionOffset = 0;  // a quarter of the length
    int32_t SampleCount = 0;
};
// The buffer's length from the project default or the data object, and the
// wanted number of frames for the stream's frame rate (or raster).
TQMX_MultibufferSizes CalcMultibufferSizes(bool UseProjectSettings, int64_t ProjectLength, int64_t OwnLength,
                                           double FrameRate, double RasterMS);
