// The value evaluation of value commands. It runs on the render, audio and
// main threads at the same time: it only reads the list and the commands
// (never sorts or renumbers a list, never writes a command), takes no lock of
// its own and keeps its work in fixed arrays on the stack.

#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "timeline/Curve_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using TFadeArray = std::array<float, FadeValuesCapacity>;

// The float step above single-precision epsilon: smaller moves are no change.
constexpr float kFadeChangeThreshold = 1.1920930e-7f;

const TCustomSubTrackFadeValuesCommand* fadeCommandOf(const TCustomCommand* Command) {
    if (!Command || !Command->ClassType().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) return nullptr;
    return static_cast<const TCustomSubTrackFadeValuesCommand*>(Command);
}

const TCustomSubTrackFadeValuesCommand* fadeNeighbourOf(const TCustomSubTrackFadeValuesCommand* Command, int Pos) {
    return fadeCommandOf(SubTrackNeighbourForReading(Command, Pos));
}

// Value I of a command, 0.0 beyond its array (as GetValue answers).
inline float storedValue(const TCustomSubTrackFadeValuesCommand* Command, int I) {
    return I < Command->ValueCount() ? Command->StoredValues()[I] : 0.0f;
}
inline float storedTangent(const float* Tangents, const TCustomSubTrackFadeValuesCommand* Command, int I) {
    return I < Command->ValueCount() ? Tangents[I] : 0.0f;
}

void logFadeLimit(const QString& Detail) {
    GlobalApplicationHintText(
        QStringLiteral("FATAL STOP error in CalcFadeValueFor_CustomSubTrackSetValueCommand(): Number of values greater "
                       "than allowed ") +
            Detail,
        true, SubTrackLogSource);
}

// The Hermite segment of one command for the values First..Last.
void fadeHermite(const TCustomSubTrackFadeValuesCommand& Cmd, const TCustomSubTrackFadeValuesCommand* Prev,
                 int64_t PrevDauer, int64_t Start, int64_t D, float F, const TFadeArray& S, const TFadeArray& E,
                 float* Dest, int First, int Last) {
    const double IF = Cmd.Interpolationfactor();
    const int Own = Cmd.Interpolation();
    // Joint with the previous command: only when its fade overlaps this start.
    const bool PrevJoint = Prev && PrevDauer > 0 && Prev->PossibleStartZeit() + PrevDauer > Start;
    const TCustomSubTrackFadeValuesCommand* PrevPrev = PrevJoint ? fadeNeighbourOf(Prev, -1) : nullptr;
    // Joint with the next command: when this fade reaches its start (one tick
    // of tolerance).
    const TCustomSubTrackFadeValuesCommand* Next = fadeNeighbourOf(&Cmd, 1);
    const int64_t NextDauer = Next ? Next->StretchedPossibleDauer() : 0;
    const bool NextJoint = Next && NextDauer > 0 && Start + D + 1 >= Next->PossibleStartZeit();

    const double Dd = double(D);
    const double PD = double(PrevDauer);
    const double ND = double(NextDauer);
    const double f = F;
    const double f2 = f * f;
    const double f3 = f2 * f;
    const float H00 = float(2.0 * f3 - 3.0 * f2 + 1.0);
    const float H10 = float(f3 - 2.0 * f2 + f);
    const float H01 = float(-2.0 * f3 + 3.0 * f2);
    const float H11 = float(f3 - f2);

    for (int I = First; I <= Last; ++I) {
        const double Sv = S[size_t(I)];
        const double Ev = E[size_t(I)];
        const float Delta = float(Ev - Sv);
        float T0 = float(double(storedTangent(Cmd.StoredTangentsPrev(), &Cmd, I)) * Delta * IF);
        float T1 = float(double(storedTangent(Cmd.StoredTangentsNext(), &Cmd, I)) * Delta * IF);
        if (PrevJoint) {
            const double PP = PrevPrev ? storedValue(PrevPrev, I) : Ev;
            const double PIF = Prev->Interpolationfactor();
            switch (Prev->Interpolation()) {
                case fiHermitePrevNext:
                    T0 = float(T0 + (Ev - PP) * PIF * Dd / (PD + Dd));
                    break;
                case fiHermitePrev:
                    T0 = float(T0 + (Sv - PP) * PIF * Dd / PD);
                    break;
                case fiHermiteNext:
                    T0 = float(T0 + (Ev - Sv) * PIF);
                    break;
                case fiHermiteManual:
                    if (Own != fiHermiteManual)
                        T0 = float(T0 + (Sv - PP) * double(storedTangent(Prev->StoredTangentsNext(), Prev, I)) * PIF *
                                            Dd / PD);
                    break;
                default:
                    T0 = float((T0 + Sv - PP) * PIF * Dd / PD);
                    break;
            }
        }
        if (NextJoint) {
            const double NV = storedValue(Next, I);
            switch (Own) {
                case fiHermitePrevNext:
                    T1 = float(T1 + (NV - Sv) * IF * Dd / (ND + Dd));
                    break;
                case fiHermitePrev:
                    T1 = float(T1 + (Ev - Sv) * IF);
                    break;
                case fiHermiteNext:
                    T1 = float(T1 + (NV - Ev) * IF * Dd / ND);
                    break;
                case fiHermiteManual:
                    break;
                default:
                    T1 = float((T1 + Ev - Sv) * IF);
                    break;
            }
        }
        Dest[I] = float(double(H00) * Sv + double(H10) * T0 + double(H01) * Ev + double(H11) * T1);
    }
}

}  // namespace

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommand(TCustomCommand* Command, int64_t Position,
                                                               float* Destination, const float* Defaults, int Count,
                                                               int First, bool* Changed, float* Targets,
                                                               TQMX_InteractivityValueClass* Interactivity,
                                                               int /*Channel*/, const float* FadeFrom) {
    try {
        const int Last = First + Count - 1;
        if (Last >= FadeValuesCapacity) {
            logFadeLimit(QStringLiteral("(%1 MAX=%2)").arg(Last + 1).arg(FadeValuesCapacity));
            return nullptr;
        }
        if (!Destination || First < 0 || Count <= 0) return fadeCommandOf(Command) ? Command : nullptr;
        const TCustomSubTrackFadeValuesCommand* Cmd = fadeCommandOf(Command);

        TFadeArray Old;
        if (Changed) std::copy(Destination + First, Destination + Last + 1, Old.begin() + First);

        if (!Cmd) {
            for (int I = First; I <= Last; ++I) {
                const float Def = Defaults ? Defaults[I] : 0.0f;
                Destination[I] = Def;
                if (Targets) Targets[I] = Def;
            }
        } else {
            const TCustomSubTrackFadeValuesCommandClass& Cls = Cmd->ValuesClass();
            const int N = Cls.Num_Values();
            if (N > 0 && First + Count > N) {
                logFadeLimit(QStringLiteral("(%1 MAX[%2]=%3)").arg(First + Count).arg(Cls.ClassName()).arg(N));
                return Command;
            }
            const int64_t D = Cmd->StretchedPossibleDauer();
            const int64_t Start = Cmd->PossibleStartZeit();
            TFadeArray E;
            for (int I = First; I <= Last; ++I) {
                E[size_t(I)] = storedValue(Cmd, I);
                if (Targets) Targets[I] = E[size_t(I)];
            }
            if (D <= 0 || Position > Start + D) {
                // The command holds its values after its fade.
                for (int I = First; I <= Last; ++I) Destination[I] = E[size_t(I)];
            } else {
                float F = float(double(Position - Start) / double(D));
                F = std::clamp(F, 0.0f, 1.0f);
                if (TCurve* Curve = Cmd->Curve()) F = float(Curve->GetSplineFaktorAtFaktorPos(F));

                const TCustomSubTrackFadeValuesCommand* Prev = fadeNeighbourOf(Cmd, -1);
                const int64_t PrevDauer = Prev ? Prev->StretchedPossibleDauer() : 0;
                TFadeArray S;
                for (int I = First; I <= Last; ++I)
                    S[size_t(I)] = Prev ? storedValue(Prev, I) : FadeFrom ? FadeFrom[I] : Defaults ? Defaults[I] : 0.0f;
                if (const int M = Cls.Mul100Modulo(); M > 0) {
                    // A fade that starts at a whole number of turns starts from 0.
                    for (int I = First; I <= Last; ++I) {
                        const double Scaled = std::nearbyint(double(S[size_t(I)]) * 100.0);
                        if (std::fabs(Scaled) < 9.0e18 && static_cast<int64_t>(Scaled) % M == 0) S[size_t(I)] = 0.0f;
                    }
                }
                if (Cmd->Interpolation() == fiLinear) {
                    for (int I = First; I <= Last; ++I) {
                        const float Sv = S[size_t(I)];
                        Destination[I] = float(Sv + (double(E[size_t(I)]) - Sv) * F);
                    }
                } else {
                    fadeHermite(*Cmd, Prev, PrevDauer, Start, D, F, S, E, Destination, First, Last);
                }
            }
        }

        if (Changed)
            for (int I = First; I <= Last; ++I)
                if (std::fabs(Destination[I] - Old[size_t(I)]) > kFadeChangeThreshold) {
                    *Changed = true;
                    break;
                }
        if (Interactivity && Interactivity->Calculate(Destination, Count, nullptr, true) && Changed) *Changed = true;
        return Cmd ? Command : nullptr;
    } catch (...) {
        return nullptr;
    }
}

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommandList(TCommandList* List, int64_t Position,
                                                                   float* Destination, const float* Defaults, int Count,
                                                                   int First, bool* Changed, float* Targets,
                                                                   TQMX_InteractivityValueClass* Interactivity,
                                                                   int Channel, const float* FadeFrom) {
    TCustomCommand* Command = nullptr;
    try {
        if (List && List->CommandCount() > 0 &&
            List->CommandClass().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) {
            // Only searches: the list is never sorted or renumbered here.
            if (Channel < 0)
                Command = List->GetCommand(List->IndexOfLastCommandInPosition(Position, -1));
            else
                Command = List->GetCommandsByChannel(Channel, List->IndexOfLastCommandInPosition(Position, Channel));
        }
    } catch (...) {
        return nullptr;
    }
    return CalcFadeValueFor_CustomSubTrackSetValueCommand(Command, Position, Destination, Defaults, Count, First,
                                                          Changed, Targets, Interactivity, Channel, FadeFrom);
}
