#include "video/QMX_VideoPositionFollow.h"

#include <algorithm>
#include <cmath>

int64_t CalcPositionSoll(const TQMX_PositionSollInput& In) {
    const int64_t d = In.CurrentShowStreamPosition - In.CurrentStartPos - In.CurrentStartOffsetTime;
    int64_t Soll = 0;
    if (!In.UseLiveClock) {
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
    if (In.HasVideoOffset) Soll += int64_t(std::trunc(In.VideoOffsetSeconds * double(cRefTimePerSecond)));
    if (Soll < In.Position_Anfang)
        Soll = In.Position_Anfang;
    else if (In.Position_Ende > 0 && Soll > In.Position_Ende)
        Soll = In.Position_Ende;
    if (In.EOSStartTime > 0 && In.EOSStartTime < Soll) Soll = In.EOSStartTime;
    return Soll;
}

bool ResyncNeededWithoutMultibuffer(const TQMX_ResyncInput& In) {
    const int64_t SollMS = In.PositionSoll / 10000;
    const int64_t IstMS = In.PositionIst / 10000;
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
    if (Soll > 0 && Soll == State.Merker) {
        if (NowMS - State.LastTime < 100) ++State.Counter;
        const int64_t Step = std::max<int64_t>(AvgRasterTime, 500 * 10000) * State.Counter;
        Soll = std::max<int64_t>(0, Soll - Step);
    } else {
        State.Merker = Soll;
        State.Counter = 1;
    }
    State.LastTime = NowMS;
    return Soll;
}
