/*
 * Turns a show position into the stream position a video decoder should be at, and decides whether
 * it has to seek and what to load next. The target from CalcPositionSoll feeds the resync test and
 * the seek helpers, or, with a multibuffer, CalcMultibufferFillWindow. Positions are in 100-ns
 * units and names ending in MS hold milliseconds, hence the many factors of 10000. What must
 * survive between calls lives in the direction, seek-repeat and fill-window structs, so the caller
 * has to keep one of each per player.
 */
#include "video/QMX_VideoPositionFollow.h"

#include "foundation/QMX_ValueFormatting.h"

#include <algorithm>
#include <cmath>

int64_t CalcPositionSoll(const TQMX_PositionSollInput& In) {
    const int64_t d = In.CurrentShowStreamPosition - In.CurrentStartPos - In.CurrentStartOffsetTime;
    int64_t Soll = 0;
    if (!In.UseLiveClock) {
        // The rate's sign is dropped here because backward play is mirrored below. At rate -2, 30
        // s into the show, playing from 0 with PlayToPos at 100 s, this gives 60 s and the mirror
        // makes it 40 s.
        Soll = int64_t(std::trunc(double(d) * std::fabs(In.PlaybackRate) + double(In.CurrentPlayFromPos)));
        if (In.PlaybackRate < 0) {
            if (In.PlayToPos >= 1)
                Soll = In.PlayToPos - Soll;
            else if (In.VideoDuration > 0)
                Soll = In.VideoDuration - Soll;
        }
    } else {
        Soll = d + In.CurrentPlayFromPos;
    }
    // Added before the bounds are applied, so an offset cannot push the target outside them.
    if (In.HasVideoOffset) Soll += int64_t(std::trunc(In.VideoOffsetSeconds * double(cRefTimePerSecond)));
    if (Soll < In.Position_Anfang)
        Soll = In.Position_Anfang;
    else if (In.Position_Ende > 0 && Soll > In.Position_Ende)
        Soll = In.Position_Ende;
    // Comes after the bounds, so an end of stream before Position_Anfang still wins.
    if (In.EOSStartTime > 0 && In.EOSStartTime < Soll) Soll = In.EOSStartTime;
    return Soll;
}

bool TQMX_StreamingDirection::Update(int64_t StreamPosition, int64_t NowMS, bool MultibufferAfterStartUp) {
    // A standing position keeps the last direction; without this test, equality would count as
    // forward.
    if (StreamPosition != PositionMerker) {
        PlayingVorwards = PositionMerker <= StreamPosition;
        PositionMerker = StreamPosition;
    }
    if (!MultibufferAfterStartUp) {
        StreamingVorwards = true;
        return false;
    }
    if (StreamingVorwards == PlayingVorwards) {
        // Each agreeing call pushes the deadline on, so the 10 ms run from the last agreement:
        // agreed at 1000, a difference at 1010 is still ignored and one at 1011 turns the buffer.
        ChangeTimeoutMS = NowMS + 10;
        return false;
    }
    if (NowMS <= ChangeTimeoutMS) return false;
    StreamingVorwards = PlayingVorwards;
    ChangeTimeoutMS = NowMS + 10;
    return true;
}

QString VideoStartInInfoStr(int64_t RemainingMS) {
    return QStringLiteral(" (Start in ") + IntToStrGrouped(RemainingMS) + QStringLiteral("ms)");
}

QString VideoDownloadStatusInfoStr(int64_t CurrentBytes, int64_t TotalBytes) {
    return QStringLiteral("\r\n  Download status: ") + QString::number(CurrentBytes / 1024) + QStringLiteral("Kb of ") +
           QString::number(TotalBytes / 1024) + QStringLiteral("Kb total");
}

bool ResyncNeededWithoutMultibuffer(const TQMX_ResyncInput& In) {
    const int64_t SollMS = In.PositionSoll / 10000;
    const int64_t IstMS = In.PositionIst / 10000;
    // Running ahead is compared in 100-ns units, lagging in whole milliseconds: with a target of
    // 5000 ms and a delay of 2000, resync starts below 3000 ms.
    if (!In.UseLiveClock) return In.PositionSoll + In.AvgRasterTime < In.PositionIst || IstMS < SollMS - In.MaxDelayMS;
    return SollMS + 100 < IstMS || (In.DecoderBehind && IstMS < SollMS - In.MaxDelayMS);
}

int64_t CalcSeekToPositionWithoutMultibuffer(int64_t PositionSoll, int64_t AvgRasterTime) {
    return std::max<int64_t>(0, PositionSoll - AvgRasterTime / 2);
}

int64_t CalcSeekToPositionEmptyBuffer(int64_t PositionSoll, int64_t AvgRasterTime, bool CountRepeats, int64_t NowMS,
                                      TQMX_SeekRepeatState& State) {
    int64_t Soll = std::max<int64_t>(0, PositionSoll - 2 * AvgRasterTime);
    if (!CountRepeats) return Soll;
    // Merker holds the position before any extra step back, so repeats are still recognised after
    // the result has moved. Target 0 never counts as a repeat.
    if (Soll > 0 && Soll == State.Merker) {
        if (NowMS - State.LastTime < 100) ++State.Counter;
        // With 40 ms frames, the first repeat within 100 ms raises the counter to 2 and steps back
        // 1 s, the next 1.5 s. A slower repeat leaves the counter as it is but still steps back.
        const int64_t Step = std::max<int64_t>(AvgRasterTime, 500 * 10000) * State.Counter;
        Soll = std::max<int64_t>(0, Soll - Step);
    } else {
        State.Merker = Soll;
        State.Counter = 1;
    }
    State.LastTime = NowMS;
    return Soll;
}

namespace {

constexpr int64_t cFillWindowSecond = cRefTimePerSecond;

// Closes the window at the buffer's first frame when the decoder runs
// forward and the target is at or past the buffer.
bool closeFillWindowAtBufferStart(const TQMX_FillWindowInput& In, int64_t T, TQMX_MultibufferFillWindow& W) {
    if (In.Vorwards && (std::max(T, In.FF) >= In.Min || T > In.Max)) {
        W.End = In.Min;
        W.Start = W.End - 1;
        return true;
    }
    return false;
}

}  // namespace

// Handles in turn a fully buffered range, forward play, then windows before the buffer. The window
// may change even when false is returned. Info is only appended to and ClearAtNextSeek only set on
// some paths, so values from earlier calls persist.
bool CalcMultibufferFillWindow(const TQMX_FillWindowInput& In, TQMX_FillWindowState& State) {
    TQMX_MultibufferFillWindow& W = State.Window;
    const int64_t n = std::max(In.NumSamplesTotalIst, In.NumSamplesTotalSoll);
    State.Length_Ist = In.RasterMS > 0 ? int64_t(std::trunc(double(n) * In.RasterMS * 10000.0)) : n * In.FD;
    // A quarter of the buffer, at most 10 s: 100 samples of 40 ms give 4 s and an offset of 1 s.
    const int64_t O = std::min<int64_t>(State.Length_Ist / 4, 10 * cFillWindowSecond);
    State.PositionOffset_Ist = O;
    const int64_t A = In.Anfang, E = In.Ende, R = In.Raster, FF = In.FF, CF = In.CF, SP = In.SP, EP = In.EP;
    const int64_t Min = In.Min, Max = In.Max, U = Max - Min;
    int64_t T = In.Target;
    // An open end (0) fails A < E, so it never pulls the target down.
    if (A < E && E < T)
        T = E;
    else if (T < A)
        T = A;

    // The whole range is in the buffer.
    if (std::max(A, FF) >= Min - R && E <= Max + R) {
        if (W.Filling()) {
            State.Info += QStringLiteral("[completing last area...]");
            if (W.End <= CF || In.EOS) W.CloseAsFinished();
        } else {
            State.Info += QStringLiteral("[*completely buffered*]");
        }
        return false;
    }

    bool Result = false;
    // A window still being filled is finished further down, even in forward play.
    if (!((!In.Vorwards && A < T) || W.Filling() || (0 < E && E < T))) {
        // Forward play.
        bool Need = In.Used < 1 || Max + O + 2 * cFillWindowSecond < T || std::max(T, FF) < Min;
        if (W.Finished() && Max - O < T) Need = true;
        if (!Need) return false;
        if (In.Used >= 1 && std::max(A, FF) < T && T < Min - R && Min - O < T) {
            // The target lies just before the buffer.
            if (FF + 1 + R < Min) {
                W.End = Min;
                W.Start = std::max(Min - O, FF);
                Result = true;
            } else {
                // Not even a frame fits between the stream's first frame and the buffer, so there
                // is nothing to seek for.
                W.Drop();
                Result = false;
            }
        } else {
            // With the buffer ending at 10 s, SP not beyond it and an offset of 1 s, a target of
            // 14 s needs attention but no seek; beyond 16 s the decoder must jump.
            const bool Seek = (In.Used == 0 && T != SP) || std::max(SP, Max) + O + 5 * cFillWindowSecond < T;
            Result = Seek || std::max(T, FF) < Min - R;
            if (Result) State.ClearAtNextSeek = 1;
        }
        if (W.Finished()) W.Drop();
        return Result;
    }

    // Windows before the buffer (backward play, a window being filled, the
    // end of the range passed).
    const int64_t o = In.MF ? In.PositionOffset_Soll : O;
    bool Need = In.Used < 1 || (W.FreeToPlan() && !In.Vorwards && T < Min + U / 2);
    if (W.Open())
        Need =
            Need ||
            (CF >= W.End && (std::max(T, FF) < std::min(W.Start, Min) + U / 2 || std::max(W.End, Max) - U / 4 < T)) ||
            std::max(W.End, Max) < T || T < std::max(W.Start, Min);
    // The stream ended inside the window, so its end can never be reached.
    if (W.Open() && 0 < EP && EP < W.End && EP <= CF) Need = true;
    if (!Need) return false;

    const bool ReSeek = In.Used < 1 || (W.Open() && T < std::min(W.Start, Min) - o) ||
                        (W.FreeToPlan() && FF < T && T < Min + o) ||
                        (Max < T && !In.Vorwards && Max < E - R && !In.EOS) || (0 < EP && EP < W.End);
    if (ReSeek) {
        const bool Near = In.Used >= 1 && (W.FreeToPlan() || CF >= W.End) && Min - std::max(cFillWindowSecond, o) < T;
        bool Placed = false;
        if (Near && (T <= Max || E - R < Max)) {
            if (FF + 1 + R < Min) {
                // The window just before the buffer.
                W.End = Min;
                // A short buffer gets a longer window: for 10 s to 12 s and an offset of 1 s it
                // starts at 8 s, for 10 s to 14 s at 9 s.
                W.Start = std::min(Min - o, Max - std::max(cFillWindowSecond, 4 * o));
                Placed = true;
            }
        } else if (W.Open() && W.Start <= T && T <= std::max(W.End, Max)) {
            // The target is inside the window.
        } else {
            State.ClearAtNextSeek = 1;
            // Leaves room after the target and most of the window before it: target 30 s with both
            // offsets 1 s gives 27 s to 31 s.
            W.End = std::max(T, FF) + In.PositionOffset_Soll;
            if (E > 0) W.End = std::min(W.End, E);
            W.Start = W.End - std::max(cFillWindowSecond, 4 * o);
            Placed = true;
        }
        if (Placed) {
            W.End = std::max({W.End, In.CurrentPlayFromPos, FF});
            W.Start = std::max({W.Start, In.CurrentPlayFromPos, FF});
            Result = true;
            // The limits above can leave nothing to load; the window is then closed at the buffer
            // start and the clear request withdrawn, as no seek follows.
            if (W.End <= W.Start || W.End < R) {
                W.End = Min;
                W.Start = W.End - 1;
                State.ClearAtNextSeek = 0;
                Result = false;
            }
        }
        return Result;
    }

    // Go on with the next window.
    bool More = W.Filling() && In.Used >= 1 && (CF >= W.End || (In.EOS && SP == In.SeekedActualPosition));
    if (!In.Vorwards)
        More = More && std::max(T, FF) < std::max(W.Start, Min) + 2 * o &&
               (std::max(T, FF) < Max - 2 * In.PositionOffset_Soll || T <= std::max(A, FF)) &&
               In.CurrentPlayFromPos <= W.Start && FF <= W.Start;
    if (More && (E == 0 || T < E - In.PositionOffset_Soll)) {
        if (closeFillWindowAtBufferStart(In, T, W)) return false;
        // The next window directly before the buffer.
        W.End = In.Used < 1 ? W.Start : Min;
        W.Start = W.End - std::max(cFillWindowSecond, std::min(o, State.Length_Ist / 4));
        W.Start = std::max({W.Start, In.CurrentPlayFromPos, FF});
        // The buffer already starts at the lower limit, so the window is closed as finished.
        if (W.End <= W.Start) {
            W.End = Min;
            W.Start = W.End - 1;
            return false;
        }
        return true;
    }
    // Once closed, the window no longer counts as filling, so the next call can take the forward
    // path.
    closeFillWindowAtBufferStart(In, T, W);
    return false;
}

TQMX_MultibufferSizes CalcMultibufferSizes(bool UseProjectSettings, int64_t ProjectLength, int64_t OwnLength,
                                           double FrameRate, double RasterMS) {
    TQMX_MultibufferSizes Sizes;
    Sizes.Length = std::max<int64_t>(UseProjectSettings ? ProjectLength : OwnLength, 100 * 10000);
    Sizes.PositionOffset = Sizes.Length / 4;
    double t = 0.0;
    if (FrameRate > 0)
        t = 1000.0 / FrameRate;
    else if (RasterMS > 0)
        t = RasterMS;
    if (t > 0) {
        t = std::clamp(t, 5.0, 1000.0);
        // A 4 s buffer at 25 fps gives 40 ms frames and 100 samples; very short buffers still get
        // 4.
        Sizes.SampleCount = int32_t(std::trunc(std::max(4.0, double(Sizes.Length) / (t * 10000.0))));
    } else {
        // Without rate or raster, 20 ms per frame is assumed: 4 s gives 200 samples.
        Sizes.SampleCount = int32_t(Sizes.Length / 10000 / 20);
    }
    return Sizes;
}
