// The transport following MIDI timecode and free timecode: start, jump and
// speed correction per event, and the idle pass's time-outs.

#include "timeline/GlobalMedia_Manager.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/MehrSpurProjekt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Makes the transport follow an external timecode. An event enters through ProcessTimeCode or
// ProcessFreeTimeCode, which ask TimeCodeEventRefused, record clock time and position in the
// shared FTimeCode, and then jump, start playback or adjust its rate. The MIDI chase corrects
// around a fixed rate of 1.0, the free chase around the rate measured between two events.
// TimeCodeIdleTimeOuts has to be called regularly with the master-clock time: it pauses playback
// when events stay away and ends a MIDI speed correction that no further event renews.
constexpr int64_t cTimeCodePositionsPerMS = 10000;

// Saturates instead of wrapping: a gap of 3,000,000,000 ms becomes 2,147,483,647, not a negative
// interval.
int ClampToIntTimeCode(int64_t Value) {
    return int(std::clamp<int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// One row of the MIDI-timecode correction: the difference beyond which it
// applies, the speed factor and the percentage named in the texts.
struct TTimeCodeCorrectionRow {
    int DiffMS;
    // Multiplies the rate when playback lags and divides it when playback leads: 1.2 gives 1.2 or
    // about 0.833.
    double Factor;
    const char* Percent;
};

// Must stay sorted from the largest difference down, because the search takes the first row that
// matches.
constexpr TTimeCodeCorrectionRow cTimeCodeCorrection[] = {
    {1000, 2.0, "100%"}, {500, 1.5, "50%"}, {100, 1.2, "20%"}, {50, 1.1, "10%"}, {10, 1.01, "1%"}, {5, 1.0025, "0.25%"},
};

// The limits are exclusive: 120 ms picks the 100 row with factor 1.2, while exactly 100 ms picks
// the 50 row. The final return serves differences of 5 ms or less, which ProcessTimeCode does not
// pass.
const TTimeCodeCorrectionRow& TimeCodeCorrectionFor(int64_t AbsDiffMS) {
    for (const TTimeCodeCorrectionRow& row : cTimeCodeCorrection)
        if (AbsDiffMS > row.DiffMS) return row;
    return cTimeCodeCorrection[std::size(cTimeCodeCorrection) - 1];
}

// One row of the free-timecode correction: the distance beyond the
// tolerance (positions), the rate offset and the percentage in the text.
struct TFreeTimeCodeCorrectionRow {
    int64_t Beyond;
    // Added to or subtracted from the measured rate, unlike the factor of the MIDI table.
    double Offset;
    const char* Percent;
};

// Sorted from the largest distance down for the same first-match search. At 10000 positions per
// ms, the first row starts 100 ms beyond the tolerance and the last one 0.003 ms beyond it.
constexpr TFreeTimeCodeCorrectionRow cFreeTimeCodeCorrection[] = {
    {1000000, 2.0, "200%"}, {500000, 1.0, "100%"},  {50000, 0.1, "10%"},     {5000, 0.01, "1%"},
    {1500, 0.001, "0.1%"},  {400, 0.0001, "0.01%"}, {30, 0.00001, "0.001%"},
};

// Counts one timecode event and marks reading active; the recursion flag
// is held until the scope ends.
class TTimeCodeEventScope {
public:
    // Create this only after TimeCodeEventRefused has let the event through. A refused nested
    // event that built a scope would clear the flag of the outer event when it ended.
    explicit TTimeCodeEventScope(TTimeCodeChase& Chase) : FFlag(Chase.FTimeCodeProcessTimeCodeRekursion) {
        FFlag = true;
        ++Chase.FTimeCodeEventNr;
        Chase.FTimeCodeReadingActive = true;
    }
    ~TTimeCodeEventScope() { FFlag = false; }
    // Not copyable, since the end of a copy would clear the flag while the event is still being
    // processed.
    TTimeCodeEventScope(const TTimeCodeEventScope&) = delete;
    TTimeCodeEventScope& operator=(const TTimeCodeEventScope&) = delete;

private:
    bool& FFlag;
};

}  // namespace

QString TGlobalMediaManager::TimeCodeEventAccuracyInfoStr() const { return FTimeCode.FTimeCodeEventAccuracyString; }

QString TGlobalMediaManager::TimeCodeEventAccuracyValueStr() const {
    return FTimeCode.FTimeCodeEventAccuracyValueString;
}

// The flag is read once, so the test and the text agree. When both causes apply, the text names
// the recursion.
bool TGlobalMediaManager::TimeCodeEventRefused(TTimeCodeDevice* Device, bool WriteReason) {
    const bool recursion = FTimeCode.FTimeCodeProcessTimeCodeRekursion;
    if (!ApplicationFormClosed.load() && !IsProjectLoading() && !ExclusiveCommandAccessCounter_IsActive() && !recursion)
        return false;
    if (WriteReason && Device)
        Device->FTimeCodeInfoStr =
            recursion ? QStringLiteral("ignored > recursion...") : QStringLiteral("ignored > system busy...");
    return true;
}

// The preroll puts playback ahead of the timecode: 200 ms adds 2,000,000 positions to the target.
void TGlobalMediaManager::TimeCodeJumpWithPreroll(int64_t Position, const TTimeCodeDevice& Device) {
    SetPlayPosition(Position + int64_t(Device.FTimeCodePrerollTime) * cTimeCodePositionsPerMS);
}

// False means a null device or a refused event. Events that are ignored later still return true
// and have already updated the chase state.
bool TGlobalMediaManager::ProcessTimeCode(int64_t TimeCodeTime, TTimeCodeDevice* Device, bool SetPositionOnly) {
    if (!Device || TimeCodeEventRefused(Device, true)) return false;
    TTimeCodeChase& tc = FTimeCode;
    const TTimeCodeEventScope eventScope(tc);

    // The old time has to be saved before it is overwritten, or the interval would be zero; the
    // same holds for the position below.
    tc.FTimeCodeLastEventTime = tc.FTimeCodeThisEventTime;
    tc.FTimeCodeThisEventTime = FClock->TickCountMS();
    tc.FTimeCodeEventInterval = ClampToIntTimeCode(tc.FTimeCodeThisEventTime - tc.FTimeCodeLastEventTime);

    tc.FTimeCodePlaypositionOld = tc.FTimeCodePlayposition;
    tc.FTimeCodePlayposition = TimeCodeTime + int64_t(Device->FTimeCodeOffsetTime) * cTimeCodePositionsPerMS;
    // Each event that gets here moves the pause deadline, even one ignored further down.
    tc.FTimeCodeTolerancyTime = tc.FTimeCodeThisEventTime + Device->FTimeCodeTolerancyTime;

    // Accuracy is elapsed clock time minus timecode progress. With 55 ms between events and an
    // advance of 400,000 positions (40 ms) it is 15 ms, which is shown as LOW.
    const int64_t advanceMS = (tc.FTimeCodePlayposition - tc.FTimeCodePlaypositionOld) / cTimeCodePositionsPerMS;
    tc.FTimeCodeEventAccuracy = ClampToIntTimeCode(int64_t(tc.FTimeCodeEventInterval) - advanceMS);
    tc.FTimeCodeEventAccuracyValueString = QString::number(tc.FTimeCodeEventAccuracy) + QStringLiteral("ms");
    tc.FTimeCodeEventAccuracyString =
        std::abs(tc.FTimeCodeEventAccuracy) > 10 ? QStringLiteral("Accuracy (LOW):") : QStringLiteral("Accuracy (OK):");

    if (!FMehrSpurProjekt) {
        Device->FTimeCodeInfoStr = QStringLiteral("ignored > no project to sync to...");
        return true;
    }
    if (tc.FTimeCodePlayposition >= FMehrSpurProjekt->ProjektLength()) {
        Device->FTimeCodeInfoStr = QStringLiteral("ignored > timecode behind project...");
        return true;
    }

    if (SetPositionOnly) {
        Device->FTimeCodeInfoStr = QStringLiteral("Adjusting position...");
        TimeCodeJumpWithPreroll(tc.FTimeCodePlayposition, *Device);
        SetPlaybackRate(1.0);
        SetStatus(msPaused);
        tc.FTimeCodePlaybackRate = 1.0;
        tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 50;
        return true;
    }
    // Starting also holds off the resync jump for 10 seconds, so that a large difference is first
    // worked off by speed.
    if (FStatus.load() != msPlaying) {
        Device->FTimeCodeInfoStr = QStringLiteral("Starting...");
        TimeCodeJumpWithPreroll(tc.FTimeCodePlayposition, *Device);
        SetPlaybackRate(1.0);
        SetStatus(msPlaying);
        tc.FTimeCodePlaybackRate = 1.0;
        tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 10000;
        return true;
    }
    // Clock and timecode disagree by 100 ms or more, so this event corrects nothing and the rate
    // stays. A leap in the timecode ends here too; the next event is then measured from the new
    // position.
    if (std::abs(tc.FTimeCodeEventAccuracy) >= 100) {
        Device->FTimeCodeInfoStr = QStringLiteral("ignored > timecode frequency out of range (") +
                                   QString::number(tc.FTimeCodeEventInterval) + QStringLiteral("ms)...");
        tc.FTimeCodeEventAccuracyString = QStringLiteral("Accuracy (TOO LOW):");
        return true;
    }

    tc.FTimeCodePlaybackRate = 1.0;
    const double divisor = tc.FTimeCodePlaybackRate < 0.001 ? 0.001 : tc.FTimeCodePlaybackRate;
    // Play position minus timecode in ms, so a negative value means playback lags: play at 10.00 s
    // against timecode at 10.12 s gives -120.
    const int64_t e =
        int64_t(std::llround(double(PlayPosition() - tc.FTimeCodePlayposition) / cTimeCodePositionsPerMS / divisor));
    tc.FTimeCodePlaypositionDiffMS = ClampToIntTimeCode(e);
    // Keeps its sign. With an accuracy of -20 the limit is -40: a lag of 30 ms counts as in sync,
    // one of 50 ms is corrected.
    const int64_t twiceAccuracy = 2 * int64_t(tc.FTimeCodeEventAccuracy);

    // The deadline keeps hard jumps at least 5 seconds apart. Until it has passed, the same
    // difference goes on to the speed branches.
    if (std::llabs(e) > 5000 && tc.FTimeCodeThisEventTime > tc.FTimeCodeNextChangeStatusTime) {
        Device->FTimeCodeInfoStr = QStringLiteral("Resyncing...");
        TimeCodeJumpWithPreroll(tc.FTimeCodePlayposition, *Device);
        tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 5000;
    } else if (e < twiceAccuracy && e < -5) {
        const TTimeCodeCorrectionRow& row = TimeCodeCorrectionFor(-e);
        SetPlaybackRate(tc.FTimeCodePlaybackRate * row.Factor);
        // The correction runs for at most about a second without a new event; TimeCodeIdleTimeOuts
        // then returns the rate to 1.0.
        tc.FTimeCodeResynctoNormalSpeedTimeOut = FClock->TickCountMS() + 1000;
        Device->FTimeCodeInfoStr = QStringLiteral("Catching up with ") + QLatin1String(row.Percent);
    } else if (e > twiceAccuracy && e > 5) {
        const TTimeCodeCorrectionRow& row = TimeCodeCorrectionFor(e);
        SetPlaybackRate(tc.FTimeCodePlaybackRate / row.Factor);
        tc.FTimeCodeResynctoNormalSpeedTimeOut = FClock->TickCountMS() + 1000;
        Device->FTimeCodeInfoStr = QStringLiteral("Slowing down with ") + QLatin1String(row.Percent);
    } else {
        SetPlaybackRate(1.0);
        tc.FTimeCodeResynctoNormalSpeedTimeOut = 0;
        Device->FTimeCodeInfoStr = QStringLiteral("In sync.");
    }
    return true;
}

bool TGlobalMediaManager::ProcessFreeTimeCode(int64_t TimeCodeTime, TTimeCodeDevice* Device, bool SetPositionOnly) {
    if (!Device || TimeCodeEventRefused(Device, false)) return false;
    TTimeCodeChase& tc = FTimeCode;
    const TTimeCodeEventScope eventScope(tc);

    const int64_t now = FClock->TickCountMS();
    // An event within 20 ms of the last accepted one is dropped before the times change, so the
    // next interval still starts at the accepted one. This also keeps the interval above zero for
    // the rate division below. A multiplicator near zero switches the chase off.
    if (now - tc.FTimeCodeThisEventTime <= 20 || std::fabs(Device->FFreeTimeCodeMultiplicator) <= 1e-6) return true;

    tc.FTimeCodeLastEventTime = tc.FTimeCodeThisEventTime;
    tc.FTimeCodeThisEventTime = now;
    tc.FTimeCodeEventInterval = ClampToIntTimeCode(tc.FTimeCodeThisEventTime - tc.FTimeCodeLastEventTime);
    tc.FTimeCodePlaypositionOld = tc.FTimeCodePlayposition;

    // The pre-offset is taken off in timecode units before scaling; the other offset is added
    // afterwards in positions.
    const double raw = double(TimeCodeTime - Device->FFreeTimeCodePreOffset) * Device->FFreeTimeCodeMultiplicator +
                       double(Device->FFreeTimeCodeOffset);
    const int n = Device->FFreeTimeCodeAbsorbabilityValue;
    // A running average that gives the new value a weight of 1/n: with n = 4, an old position of
    // 1,000,000 and a raw one of 1,400,000, the result is 1,100,000. Values of n below 2 turn
    // smoothing off.
    const double smoothed = n >= 2 ? (raw + double(n - 1) * double(tc.FTimeCodePlaypositionOld)) / n : raw;
    tc.FTimeCodePlayposition = int64_t(std::llround(smoothed));
    tc.FTimeCodeTolerancyTime = tc.FTimeCodeThisEventTime + Device->FTimeCodeTolerancyTime;

    const int64_t play = PlayPosition();
    const int64_t advance = tc.FTimeCodePlayposition - tc.FTimeCodePlaypositionOld;
    tc.FTimeCodeEventAccuracy = ClampToIntTimeCode(
        int64_t(tc.FTimeCodeEventInterval) *
        ((tc.FTimeCodePlayposition - play) / cTimeCodePositionsPerMS - advance / cTimeCodePositionsPerMS));
    tc.FTimeCodeEventAccuracyValueString = QString::number(tc.FTimeCodeEventAccuracy) + QStringLiteral("ms");
    tc.FTimeCodeEventAccuracyString = std::abs(tc.FTimeCodeEventAccuracy) > 100 ? QStringLiteral("Accuracy (LOW):")
                                                                                : QStringLiteral("Accuracy (OK):");

    if (!FMehrSpurProjekt) {
        Device->FFreeTimeCodeInfoStr = QStringLiteral("ignored > no project to sync to...");
        return true;
    }
    // Here a position exactly at the project's end is still followed, whereas ProcessTimeCode
    // ignores it.
    if (tc.FTimeCodePlayposition < 0 || tc.FTimeCodePlayposition > FMehrSpurProjekt->ProjektLength()) {
        Device->FFreeTimeCodeInfoStr = QStringLiteral("ignored > timecode outside project...");
        return true;
    }

    // Timecode minus play position, the opposite sign to the difference in ProcessTimeCode.
    const int64_t d = tc.FTimeCodePlayposition - play;
    // The speed of the timecode itself; it never runs the show backwards.
    tc.FTimeCodePlaybackRate =
        std::max(0.0, double(advance) / (double(tc.FTimeCodeEventInterval) * cTimeCodePositionsPerMS));
    tc.FTimeCodePlaypositionDiffMS = ClampToIntTimeCode(d / cTimeCodePositionsPerMS);
    // The tolerance is twice the last advance: events 400,000 positions (40 ms) apart allow 80 ms
    // either way.
    const int64_t t = 2 * std::llabs(advance);

    // A difference above 100,000,000 positions, or 10 seconds, is not worked off by speed.
    // Playback is paused and moved, and a later event that finds it not playing starts it again.
    if (SetPositionOnly || std::llabs(d) > 100000000) {
        Device->FFreeTimeCodeInfoStr = QStringLiteral("Adjusting position...");
        SetStatus(msPaused);
        TimeCodeJumpWithPreroll(tc.FTimeCodePlayposition, *Device);
        // Uses the measured speed: 800,000 positions in 40 ms give a rate of 2.0.
        SetPlaybackRate(tc.FTimeCodePlaybackRate);
        tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 50;
        return true;
    }
    if (FStatus.load() != msPlaying) {
        Device->FFreeTimeCodeInfoStr = QStringLiteral("Starting...");
        // Starts at the timecode position itself, without the preroll that the adjusting jump
        // adds.
        SetPlayPosition(tc.FTimeCodePlayposition);
        SetPlaybackRate(tc.FTimeCodePlaybackRate);
        SetStatus(msPlaying);
        tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 10000;
        return true;
    }

    // d > 0: the play position is behind the timecode and catches up; d < 0:
    // it is ahead and slows down.
    double offset = 0.0;
    QString text = QStringLiteral("ms - In sync...");
    // The first matching row wins. With t = 800,000 and d = 1,350,000 the first row needs more
    // than 1,800,000 and fails; the second needs more than 1,300,000 and adds 1.0 to the rate.
    // Within t + 30 no row matches and the offset stays 0.
    for (const TFreeTimeCodeCorrectionRow& row : cFreeTimeCodeCorrection) {
        if (d < -(t + row.Beyond)) {
            offset = -row.Offset;
            text = QStringLiteral("ms - Slowing down (") + QLatin1String(row.Percent) + QStringLiteral(")...");
            break;
        }
        if (d > t + row.Beyond) {
            offset = row.Offset;
            text = QStringLiteral("ms - Catching up (") + QLatin1String(row.Percent) + QStringLiteral(")...");
            break;
        }
    }
    // A slowdown larger than the measured rate stops at 0: 0.5 with an offset of -1.0 gives 0, not
    // reverse play.
    SetPlaybackRate(std::max(0.0, tc.FTimeCodePlaybackRate + offset));
    Device->FFreeTimeCodeInfoStr = QStringLiteral("Tolerancy: ") +
                                   FloatToStrTrim(float(double(t) / cTimeCodePositionsPerMS), true, 4, true) + text;
    tc.FTimeCodeNextChangeStatusTime = tc.FTimeCodeThisEventTime + 10000;
    return true;
}

void TGlobalMediaManager::TimeCodeIdleTimeOuts(int64_t T) {
    TTimeCodeChase& tc = FTimeCode;
    // Clearing the reading flag makes this pause happen once per loss of timecode. Playback
    // started by hand afterwards runs on until a new event sets the flag again.
    if (tc.FTimeCodeReadingActive && FStatus.load() == msPlaying && T >= tc.FTimeCodeTolerancyTime) {
        tc.FTimeCodeReadingActive = false;
        SetStatus(msPaused);
    }
    // Zero means that no correction is pending. Only ProcessTimeCode sets this deadline; the free
    // chase sets its rate anew with each event it follows.
    if (tc.FTimeCodeResynctoNormalSpeedTimeOut > 0 && T >= tc.FTimeCodeResynctoNormalSpeedTimeOut) {
        tc.FTimeCodeResynctoNormalSpeedTimeOut = 0;
        SetPlaybackRate(1.0);
    }
}
