/*
 * Applies outside inputs to groups of float values by blending them over the command values a
 * caller passes in for each frame. UpdateInput writes an input into the per-value records while
 * the set is idle and puts it in the input queue while the set runs; Calculate then takes due
 * corrections and inputs from the two queues, works out where each value stands in its fade, and
 * writes the result over the command value. The records are shared by both paths under one
 * recursive lock, and an atomic active flag lets idle sets return early. Time comes from one
 * replaceable clock shared by all sets. The end of the code keeps one default set per value type,
 * which has to be created before it can be looked up.
 */
#include "control/QMX_InteractivityManagementClasses.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/ProjectServices.h"
#include "services/InteractivityServices.h"
#include "timeline/LiveClock_Streams.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

const QString kInteractivityLogSource = QStringLiteral("Interactivity manager");

// The function-local static is built on first use, so callers do not depend on initialisation
// order between translation units. An empty function means that no replacement clock is set.
std::function<int64_t()>& interactivityClock() {
    static std::function<int64_t()> clock;
    return clock;
}

std::array<std::unique_ptr<TQMX_InteractivityValueClass_Impl>, InteractivityValueClassTypeCount>&
defaultInteractivitySets() {
    static std::array<std::unique_ptr<TQMX_InteractivityValueClass_Impl>, InteractivityValueClassTypeCount> sets;
    return sets;
}

QString interactivityTimeText(int64_t Position) { return Services_PositionToTimeStr(Position, false); }

// The value that leaves the command value as it is.
double neutralInteractivityValue(TQMX_InteractivityValueCalcType CalcType, double D) {
    // Fades start from and return to this value, so a set takes over and lets go without a jump:
    // adding 0 or multiplying by 1 changes nothing, and an absolute input has to equal the command
    // value D itself.
    switch (CalcType) {
        case ivctAdd:
            return 0.0;
        case ivctMul:
            return 1.0;
        default:
            return D;
    }
}

double interactivityInterpolate(TQMX_InteractivityValueCalculationType Type, double P0, double T0, double P1, double T1,
                                double t) {
    if (Type == ivcalcType_Linear) return P0 + t * (P1 - P0);
    // Cubic Hermite over t in 0..1, with T0 and T1 as slopes per whole fade rather than per time
    // unit. At t = 0.5 the weights are 0.5 for P0, 0.125 for T0, 0.5 for P1 and -0.125 for T1. The
    // linear form above ignores both slopes.
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * P0 + (t3 - 2 * t2 + t) * T0 + (-2 * t3 + 3 * t2) * P1 + (t3 - t2) * T1;
}

}  // namespace

QString InteractivityValueClassTypeNames(int Type) {
    // Indexed by the enum value, so the order has to follow TQMX_InteractivityValueClassType; the
    // counts table below depends on the same order.
    static const char* const names[] = {"Object_RGB",      "Object_A",       "Object_Position",
                                        "Object_Rotation", "Object_Scaling", "Mask_Position",
                                        "Mask_Rotation",   "Mask_Scaling",   "Shader"};
    return Type >= 0 && Type < InteractivityValueClassTypeCount ? QString::fromLatin1(names[Type]) : QString();
}

int InteractivityValueClassTypeValueCount(int Type) {
    static const int counts[] = {3, 1, 3, 3, 3, 2, 1, 2, 200};
    return Type >= 0 && Type < InteractivityValueClassTypeCount ? counts[Type] : 0;
}

QString InteractivityValueCalcTypeNames(int CalcType) {
    static const char* const names[] = {"Abs", "Add", "Mul"};
    return CalcType >= 0 && CalcType < 3 ? QString::fromLatin1(names[CalcType]) : QString();
}

QString InteractivityValueCalculationTypeNames(int CalculationType) {
    static const char* const names[] = {"Hermite", "Linear"};
    return CalculationType >= 0 && CalculationType < 2 ? QString::fromLatin1(names[CalculationType]) : QString();
}

// ---------------------------------------------------------------------------
// The set
// ---------------------------------------------------------------------------

TQMX_InteractivityValueClass_Impl::TQMX_InteractivityValueClass_Impl(
    int NumValues, int Address, TQMX_InteractivityValueClassType ProcessingDestination)
    : FAddress(Address),
      FProcessingDestination(ProcessingDestination),
      FMerker_LimitsOpen(size_t(std::max(0, NumValues)), false),
      FNumAValues(2 * std::max(0, NumValues) + 4),
      FAValues(size_t(FNumAValues), 0.0f),
      FNumValues(std::max(0, NumValues)),
      FValuesData(size_t(FNumValues)),
      FInputQeue(std::make_unique<TQMX_InteractivityValueClass_InputQue>(this)),
      FInputLiveCorrectionQeue(std::make_unique<TQMX_InteractivityValueClass_InputLiveCorrectionQue>(this)) {}

// Both queues hold a pointer back to this set, so they are released while the lock and the records
// are still alive.
TQMX_InteractivityValueClass_Impl::~TQMX_InteractivityValueClass_Impl() {
    FInputQeue.reset();
    FInputLiveCorrectionQeue.reset();
}

void TQMX_InteractivityValueClass_Impl::SetClock(std::function<int64_t()> Clock) {
    interactivityClock() = std::move(Clock);
}

// Without a replacement clock and without stream 0 the answer is 0, and UpdateInput ignores a
// start time of 0 unless the call is a full reset.
int64_t TQMX_InteractivityValueClass_Impl::Now() {
    if (const auto& clock = interactivityClock()) return clock();
    TLiveClockStreamManager* streams = GlobalLiveClockStreamManager;
    TLiveClockStream* stream0 = streams ? streams->LiveClockStream(0) : nullptr;
    return stream0 ? stream0->Position() : 0;
}

float TQMX_InteractivityValueClass_Impl::AValue(int Index) const {
    return Index >= 0 && Index < FNumAValues ? FAValues[size_t(Index)] : 0.0f;
}

// Equal bounds still count as a limit; only a maximum below the minimum switches it off. Index is
// not checked here, so callers have to keep it within 0..FNumValues - 1.
bool TQMX_InteractivityValueClass_Impl::LimitInForce(int Index, float& Min, float& Max) const {
    Min = FAValues[size_t(4 + 2 * Index)];
    Max = FAValues[size_t(5 + 2 * Index)];
    return Max >= Min;
}

bool TQMX_InteractivityValueClass_Impl::Limits_LockStateChanged(int Index) {
    std::lock_guard lock(FAccess_CS);
    if (Index >= 0) {
        if (Index >= int(FMerker_LimitsOpen.size())) return false;
        // Open needs a maximum strictly above the minimum, unlike LimitInForce, which accepts
        // equal bounds. A new set has 0 and 0, which is closed and matches its marker; after the
        // maximum is raised to 5, the first call for this index answers true and the next one
        // false.
        const bool open = FAValues[size_t(5 + 2 * Index)] > FAValues[size_t(4 + 2 * Index)];
        if (open == FMerker_LimitsOpen[size_t(Index)]) return false;
        FMerker_LimitsOpen[size_t(Index)] = open;
        return true;
    }
    for (int j = 0; j < int(FMerker_LimitsOpen.size()); ++j)
        if ((FAValues[size_t(5 + 2 * j)] > FAValues[size_t(4 + 2 * j)]) != FMerker_LimitsOpen[size_t(j)]) return true;
    return false;
}

std::vector<TQMX_InteractivityValueData> TQMX_InteractivityValueClass_Impl::ValuesData() const {
    std::lock_guard lock(FAccess_CS);
    return FValuesData;
}

void TQMX_InteractivityValueClass_Impl::TimeUpdate(TQMX_InteractivityValueData& V, int64_t StartTime, int64_t FI,
                                                   int64_t EX, int64_t FO) {
    V.Time_FadeIn = FI;
    V.Time_Exists = EX;
    V.Time_FadeOut = FO;
    V.FUpdateTime_Last = V.FUpdateTime;
    V.FUpdateTime = StartTime + V.FOffsetTime;
    // Successive update times of a value stay at least 49 units apart, even when an input repeats
    // or precedes the last start: after 1000, a start of 1020 becomes 1049.
    if (V.FUpdateTime - V.FUpdateTime_Last < 49) V.FUpdateTime = V.FUpdateTime_Last + 49;
    // An endless stay (-1) counts as 0 here; Calculate keeps moving the end forward instead. With
    // offset 0, start 1000, fade-in 100, stay 300 and fade-out 200, the end is 1600 and the
    // fade-out begins after 1400.
    const int64_t stay = std::max<int64_t>(0, EX);
    V.Time_End = V.FUpdateTime + V.FOffsetTime + FI + stay + FO;
    V.Time_TotalDuration = FI + stay + FO;
    V.FNumCalculationsSinceLastUpdate = 0;
    V.FNumUpdates += 1;
}

void TQMX_InteractivityValueClass_Impl::UpdateInput(
    int64_t StartTime, int64_t OffsetTime, std::span<const float> Values, std::span<const bool> ValuesInUse,
    TQMX_InteractivityValueCalcType ValueCalcType, float AddToValuesMultiplicator, int64_t FadeInTime,
    int64_t ExistsTime, int64_t FadeOutTime, bool CompleteOverride, std::span<const float> SpeedValues,
    std::span<const float> BeginValues, std::span<const float> IstValues) {
    std::lock_guard lock(FAccess_CS);
    // Effective times: negative ones come from the settings (seconds).
    const auto ms = [](float Seconds) {
        // Seconds become whole milliseconds, so 0.5 gives 500, which the factor 10000 below turns
        // into 5,000,000 units. The clamp keeps that product within 64 bits, and a NaN or infinite
        // setting counts as 0.
        const double v = std::trunc(double(Seconds) * 1000.0);
        return std::isfinite(v) ? int64_t(std::clamp(v, -1.0e12, 1.0e12)) : int64_t{0};
    };
    const int64_t FI = FadeInTime >= 0 ? FadeInTime : std::max<int64_t>(0, ms(FAValues[0])) * 10000;
    const int64_t EX = ExistsTime >= -1 ? ExistsTime : std::max<int64_t>(1, ms(FAValues[1])) * 10000;
    const int64_t FO = FadeOutTime >= 0 ? FadeOutTime : std::max<int64_t>(1, ms(FAValues[2])) * 10000;
    // Only a running set can be reset this way, and only with no values and all three times at 0.
    // Such a call also passes the start time check below, so it works while the clock reads 0.
    const bool resetAll = FActive.load() && FI == 0 && EX == 0 && FO == 0 && Values.empty();
    if (!resetAll && StartTime <= 0) return;

    int64_t clientDelay = 0;
    // Calls made during a calculation or a queue check go straight to the records; otherwise a due
    // input would be queued again. Their client delay stays 0 because the queued offset already
    // contains it.
    if (!FWithinCalculate && !FInputQeue->WithinCheckForNewInput()) {
        const auto& link = InteractivityServices();
        if (CallOr(link.ClientIsConnectedAndInSlaveMode, false)) clientDelay = CallOr(link.ClientDelay, int64_t{0});
        if (FActive.load() && !resetAll) {
            // A running set takes outside inputs through its queue.
            FInputQeue->AddElement(StartTime, OffsetTime + clientDelay, Values, ValuesInUse, ValueCalcType,
                                   AddToValuesMultiplicator, FI, EX, FO, CompleteOverride);
            return;
        }
    }

    const int64_t now = Now();
    QString inUse, soll, begin, ist, speed;
    const auto addValue = [](QString& Text, float Value) { Text += QStringLiteral("  ") + FloatToStrShort(Value, 7); };
    // The record whose count and offset the log line shows: the last one in
    // use, else the last one the loop reached (never past the records).
    int logIndex = -1;
    if (resetAll) {
        for (int i = 0; i < FNumValues; ++i) {
            TQMX_InteractivityValueData& V = FValuesData[size_t(i)];
            if (!V.FValuesInUse) continue;
            TimeUpdate(V, StartTime, FI, EX, FO);
            V.FValuesInUse = false;
            V.FValue_Soll = V.FValue_Ist = V.FSpeed_Begin = V.FValue_Begin = 0;
        }
        // Calculate does not look at the queues of an idle set, so leftovers would otherwise wait
        // and be applied in the next run.
        FInputQeue->Clear();
        FInputLiveCorrectionQeue->Clear();
        FActive.store(false);
        FInUseEnd = 0;
        logIndex = FNumValues - 1;
    } else {
        // Values beyond the set's size are ignored, and an empty input gives -1, so the loop does
        // not run.
        const int last = std::min<int>(int(Values.size()), FNumValues) - 1;
        for (int i = 0; i <= last; ++i) {
            if (size_t(i) >= ValuesInUse.size() || !ValuesInUse[size_t(i)]) continue;
            const float V = Values[size_t(i)];
            TQMX_InteractivityValueData& D = FValuesData[size_t(i)];
            TimeUpdate(D, StartTime, FI, EX, FO);
            D.FWasUpdated = true;
            // A value starts afresh when the set was idle, when the caller asks for it, or when
            // this value was not in use. Otherwise it keeps its calculation type and current
            // movement, and only its target and times change.
            if (!FActive.load() || CompleteOverride || !D.FValuesInUse) {
                D.FValueCalcType = ValueCalcType;
                D.FStartTime = StartTime;
                D.FOffsetTime = OffsetTime + clientDelay;
                D.FFadeFactor = D.FFadeFactorLast = 0;
                D.FNumUpdates = D.FNumCalculations = 0;
                D.FValue_Soll = V;
                D.FValue_Last = D.FValue_Ist;
                D.FValue_Ist = D.FSpeed_Ist = D.FSpeed_Last = 0;
                D.FWasCompletelyOverriden = true;
                // For absolute inputs this makes the first Calculate add the command value to the
                // target: a command of 10 and an input of 5 give 15. It has to wait until then
                // because the command value is not known here.
                D.FInitValue_Soll = AddToValuesMultiplicator != 0;
            }
            D.FValuesInUse = true;
            // Grows with the highest index used and returns to 0 only on a full reset, so
            // Calculate can stop there without missing a value in use.
            FInUseEnd = std::max(FInUseEnd, i + 1);
            // The next fade starts from the present value and speed, so an input arriving in
            // mid-movement continues it smoothly. After a fresh start both are 0 until Calculate
            // puts in the neutral value.
            D.FSpeed_Begin = D.FSpeed_Ist;
            D.FValue_Begin = D.FValue_Ist;
            if (!D.FWasCompletelyOverriden) {
                if (StartTime > D.Time_End - D.Time_FadeOut && D.FValueCalcType == ivctAbs) {
                    D.FValue_Soll = D.FValue_Ist - V;
                    D.FSpeed_Ist = D.FSpeed_Begin = 0;
                }
                const double m = std::fabs(double(AddToValuesMultiplicator));
                // The multiplicator mixes replacing with accumulating. With an old target of 10
                // and an input of 4, 0 gives 4, 1 gives 14, -1 gives 6 and 0.5 gives 2 + 0.5 * (10
                // + 2) = 8.
                D.FValue_Soll =
                    float((1.0 - m) * V + m * (double(D.FValue_Soll) + double(AddToValuesMultiplicator) * V));
            }
            logIndex = i;
            if (!inUse.isEmpty()) inUse += QStringLiteral(", ");
            inUse += QString::number(i);
            addValue(soll, D.FValue_Soll);
            addValue(begin, D.FValue_Begin);
            addValue(ist, D.FValue_Ist);
            addValue(speed, D.FSpeed_Begin);
        }
        if (logIndex < 0) logIndex = last;
        FActive.store(true);
    }
    (void)SpeedValues;
    (void)BeginValues;
    (void)IstValues;

    // Null when the set has no values or the input was empty; the log line then shows 0 for the
    // count and the offset.
    const TQMX_InteractivityValueData* shown =
        logIndex >= 0 && logIndex < FNumValues ? &FValuesData[size_t(logIndex)] : nullptr;
    GlobalApplicationHintText(
        QStringLiteral("Update input[") + QString::number(shown ? shown->FNumUpdates : 0) + QStringLiteral("]") +
            QStringLiteral(" LQeue: ") + QString::number(FInputQeue->Count()) + QStringLiteral(" @Time: ") +
            interactivityTimeText(now) + QStringLiteral(" Start: ") + interactivityTimeText(StartTime) +
            QStringLiteral(" Offset: ") + interactivityTimeText(shown ? shown->FOffsetTime : 0) +
            QStringLiteral(" Values=[") + inUse + QStringLiteral("]") + soll + QStringLiteral(" ValuesBegin=") + begin +
            QStringLiteral(" ValuesIs=") + ist + QStringLiteral(" SpeedBegin=") + speed,
        true, kInteractivityLogSource);
}

void TQMX_InteractivityValueClass_Impl::UpdateInputLiveCorrection(int64_t StartTime, int64_t OffsetTime,
                                                                  std::span<const float> SollValues,
                                                                  std::span<const float> IstValues,
                                                                  std::span<const float> SpeedValues,
                                                                  std::span<const float> BeginValues) {
    // Only queues the correction, without taking the set's lock; Calculate applies it later on its
    // own thread.
    FInputLiveCorrectionQeue->AddElement(StartTime, OffsetTime, SollValues, IstValues, SpeedValues, BeginValues);
}

void TQMX_InteractivityValueClass_Impl::ResetInput(int64_t FadeOutTime) {
    // The lock is held across the update and both clears, so no calculation can run between them.
    // UpdateInput takes it again, which needs a recursive mutex.
    std::lock_guard lock(FAccess_CS);
    if (!FActive.load()) return;
    UpdateInput(Now(), 0, {}, {}, ivctAbs, 0, 0, 0, FadeOutTime, false);
    FInputQeue->Clear();
    FInputLiveCorrectionQeue->Clear();
}

bool TQMX_InteractivityValueClass_Impl::Calculate(float* ADestValue0, int Num_Values, const int64_t* pCurrentTime,
                                                  bool Allow_Value_Helpers_Changes) {
    // Checked without the lock so that idle sets cost little each frame, then again under it,
    // because a reset may have finished while this thread waited.
    if (!FActive.load()) return false;
    std::lock_guard lock(FAccess_CS);
    if (!FActive.load()) return false;
    bool result = false;
    FWithinCalculate = true;
    try {
        const int64_t now = pCurrentTime ? *pCurrentTime : Now();
        DestValue = ADestValue0;
        int64_t correctionCheckTime = 0;
        // A null destination or a count of 0 or less leaves nothing to calculate. Results are
        // written in place, so the caller has to supply fresh command values for each frame;
        // otherwise an added input would pile up.
        const int n = ADestValue0 ? std::min(FNumValues, Num_Values) : 0;
        const TQMX_InteractivityValueCalculationType calcType = FCalculationType.load();
        // FInUseEnd may grow while due inputs are applied below.
        for (int i = 0; i < std::min(n, FInUseEnd); ++i) {
            TQMX_InteractivityValueData& V = FValuesData[size_t(i)];
            if (!V.FValuesInUse) continue;
            const float D = ADestValue0[i];
            // The check discards corrections older than the time it is given, so it is asked only
            // with times that do not go backwards within one frame.
            if (!FInputQeue->WithinCheckForNewInput() && V.FUpdateTime >= correctionCheckTime) {
                FInputLiveCorrectionQeue->CheckForNewCorrection(V.FUpdateTime);
                correctionCheckTime = V.FUpdateTime;
            }
            // This may rewrite the records, including V. The reference stays valid because
            // FValuesData keeps the size set in the constructor.
            FInputQeue->CheckForNewInput(now);
            // For an endless stay the end moves along with the clock: with fade-in 100 and
            // fade-out 200 it is always now + 300, so the fade-out, due after now + 100, never
            // begins.
            if (V.Time_Exists < 0) V.Time_End = now + V.Time_TotalDuration;
            // A clock that jumps back gives 0 rather than a negative step.
            const int64_t dt = std::max<int64_t>(0, now - V.FLastCalcTime);

            if (Allow_Value_Helpers_Changes) {
                // Both flags are consumed once, on the first calculation that may change helper
                // values; a call without that permission leaves them for a later one. Repeating
                // the second step would add the command value to the target on every frame.
                if (V.FWasCompletelyOverriden) {
                    V.FWasCompletelyOverriden = false;
                    V.FValue_Begin = float(neutralInteractivityValue(V.FValueCalcType, D));
                }
                if (V.FInitValue_Soll) {
                    V.FInitValue_Soll = false;
                    if (V.FValueCalcType == ivctAbs) V.FValue_Soll = float(double(D) + V.FValue_Soll);
                }
                for (int j = 0; j < std::min(n, FInUseEnd); ++j) {
                    TQMX_InteractivityValueData& W = FValuesData[size_t(j)];
                    float lo, hi;
                    if (!W.FValuesInUse || !LimitInForce(j, lo, hi)) continue;
                    const float Dj = ADestValue0[j];
                    // The range is widened to include the command value, so a limit does not pull
                    // back what the timeline itself sets: with limits 0..10 and a command of 12, a
                    // target of 15 becomes 12.
                    lo = std::min(lo, Dj);
                    hi = std::max(hi, Dj);
                    if (W.FValue_Soll > hi)
                        W.FValue_Soll = hi;
                    else if (W.FValue_Soll < lo)
                        W.FValue_Soll = lo;
                }
            }

            const int64_t start = V.FUpdateTime + V.FOffsetTime;
            double sf = 0;
            if (now > V.Time_End) {
                // With factor 0 each blend below gives back the plain command value.
                V.FFadeFactor = 0;
            } else {
                const double neutral = neutralInteractivityValue(V.FValueCalcType, D);
                if (now > V.Time_End - V.Time_FadeOut) {
                    // sf is the part of the fade covered since the last calculation, which makes
                    // the speed a change per whole fade, the unit the Hermite slope needs. With a
                    // step of a tenth of the fade and a change of 0.5, the speed is 5.
                    sf = double(dt) / double(std::max<int64_t>(1, V.Time_FadeOut));
                    if (V.Time_FadeOut <= 0) {
                        V.FValue_Ist = V.FValue_Soll;
                    } else {
                        const double t =
                            std::clamp(double(now - (V.Time_End - V.Time_FadeOut)) / double(V.Time_FadeOut), 0.0, 1.0);
                        V.FValue_Ist = float(interactivityInterpolate(calcType, V.FValue_Soll, 0.0, neutral, 0.0, t));
                    }
                } else if (now < start) {
                    // A huge divisor brings the speed to practically 0 while the value is held,
                    // both here and during the stay.
                    sf = double(FLT_MAX);
                    V.FValue_Ist = V.FValue_Begin;
                } else if (now < start + V.Time_FadeIn) {
                    sf = double(dt) / double(std::max<int64_t>(1, V.Time_FadeIn));
                    const double t = std::clamp(double(now - start) / double(V.Time_FadeIn), 0.0, 1.0);
                    // The fade-in takes the speed of the previous movement as its starting slope
                    // and arrives at the target with slope 0.
                    V.FValue_Ist = float(
                        interactivityInterpolate(calcType, V.FValue_Begin, V.FSpeed_Begin, V.FValue_Soll, 0.0, t));
                } else {
                    sf = double(FLT_MAX);
                    V.FValue_Ist = V.FValue_Soll;
                }
                V.FFadeFactorLast = V.FFadeFactor;
                V.FFadeFactor = 1;
            }

            const double f = std::clamp(double(V.FFadeFactor), 0.0, 1.0);
            const double I = V.FValue_Ist;
            double out = D;
            bool known = true;
            switch (V.FValueCalcType) {
                case ivctAbs:
                    out = D * (1 - f) + I * f;
                    break;
                case ivctAdd:
                    out = D + I * f;
                    break;
                case ivctMul:
                    out = D * (1 - f) + D * I * f;
                    break;
                default:
                    known = false;
                    break;
            }
            if (known) {
                float lo, hi;
                // Clamping the target is not enough: for added and multiplied inputs it is only an
                // offset or a factor, and a Hermite curve can overshoot. With limits 0..10, a
                // command of 8 plus 5 gives 13, which is cut to 10.
                if (LimitInForce(i, lo, hi)) out = std::clamp(out, double(std::min(lo, D)), double(std::max(hi, D)));
                const float outF = float(out);
                // A second calculation at the same time within a fade has sf 0; skipping it avoids
                // a division by zero and keeps the last speed.
                if (sf > 0 && Allow_Value_Helpers_Changes) {
                    V.FSpeed_Last = V.FSpeed_Ist;
                    V.FSpeed_Ist = float((double(outF) - V.FValue_Last) / sf);
                }
                V.FValue_Last = outF;
                if (outF != D || std::isnan(outF) || std::isnan(D)) ADestValue0[i] = outF;
            }

            V.FWasUpdated = false;
            V.FLastCalcTime = now;
            V.FNumCalculations += 1;
            V.FNumCalculationsSinceLastUpdate += 1;
            if (FActive.load() && now > V.Time_End) {
                FActive.store(false);
                FInputQeue->Clear();
                FInputLiveCorrectionQeue->Clear();
                V.FValuesInUse = false;
            }
            result = true;
        }
    } catch (...) {
        // An exception ends the frame with false instead of reaching the caller; values already
        // written stay in the buffer.
        result = false;
    }
    // Has to run on the failure path too; if the flag stayed set, later outside inputs would
    // bypass the queue of a running set.
    FWithinCalculate = false;
    return result;
}

// ---------------------------------------------------------------------------
// Default sets
// ---------------------------------------------------------------------------

void CreateDefaultInteractivityValues() {
    auto& sets = defaultInteractivitySets();
    // Existing sets are kept, so a repeated call creates only what is absent and pointers already
    // handed out stay valid.
    for (int t = 0; t < InteractivityValueClassTypeCount; ++t)
        if (!sets[size_t(t)])
            sets[size_t(t)] = std::make_unique<TQMX_InteractivityValueClass_Impl>(
                InteractivityValueClassTypeValueCount(t), 0, TQMX_InteractivityValueClassType(t));
}

// Pointers obtained from DefaultInteractivityValues dangle after this; later lookups answer null
// until the sets are created again.
void FreeDefaultInteractivityValues() {
    for (auto& set : defaultInteractivitySets()) set.reset();
}

TQMX_InteractivityValueClass_Impl* DefaultInteractivityValues(int Type) {
    if (Type < 0 || Type >= InteractivityValueClassTypeCount) return nullptr;
    // The array keeps ownership, so callers must not delete the returned set.
    return defaultInteractivitySets()[size_t(Type)].get();
}
