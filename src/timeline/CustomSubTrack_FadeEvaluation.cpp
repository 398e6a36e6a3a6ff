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

// Whether a class is of the value-command family. Class objects live for the
// whole run, so each thread keeps the answers for the last few classes it
// asked about instead of walking the class chain on every evaluation.
bool isFadeClass(const TCustomCommandClass& Cls) {
    struct TMemo {
        const TCustomCommandClass* Cls = nullptr;
        bool Fade = false;
    };
    thread_local std::array<TMemo, 8> Memo{};
    thread_local unsigned NextSlot = 0;
    for (const TMemo& M : Memo)
        if (M.Cls == &Cls) return M.Fade;
    const bool Fade = Cls.InheritsFrom(TCustomSubTrackFadeValuesCommand::Class());
    Memo[NextSlot++ % Memo.size()] = {&Cls, Fade};
    return Fade;
}

const TCustomSubTrackFadeValuesCommand* fadeCommandOf(const TCustomCommand* Command) {
    if (!Command || !isFadeClass(Command->ClassType())) return nullptr;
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

namespace {

// The evaluation of one command (null: the defaults) once it is known to be
// of the value-command family. The values are worked one index at a time, each
// read from its sources just before its destination is written, so a
// Destination that is also Defaults or FadeFrom gives what it did when the
// sources were copied first.
TCustomCommand* evaluateFade(TCustomCommand* Command, const TCustomSubTrackFadeValuesCommand* Cmd, int64_t Position,
                             float* Destination, const float* Defaults, int Count, int First, bool* Changed,
                             float* Targets, TQMX_InteractivityValueClass* Interactivity, const float* FadeFrom) {
    const int Last = First + Count - 1;
    if (Last >= FadeValuesCapacity) {
        logFadeLimit(QStringLiteral("(%1 MAX=%2)").arg(Last + 1).arg(FadeValuesCapacity));
        return nullptr;
    }
    if (!Destination || First < 0 || Count <= 0) return Cmd ? Command : nullptr;

    bool Moved = false;
    // Writes value I and notes a move beyond the float step when asked to.
    auto put = [&](int I, float V) {
        if (Changed && !Moved && std::fabs(V - Destination[I]) > kFadeChangeThreshold) Moved = true;
        Destination[I] = V;
    };

    if (!Cmd) {
        for (int I = First; I <= Last; ++I) {
            const float Def = Defaults ? Defaults[I] : 0.0f;
            if (Targets) Targets[I] = Def;
            put(I, Def);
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
        const float* EV = Cmd->StoredValues();
        const int EN = Cmd->ValueCount();
        if (Targets)
            for (int I = First; I <= Last; ++I) Targets[I] = I < EN ? EV[I] : 0.0f;
        if (D <= 0 || Position > Start + D) {
            // The command holds its values after its fade.
            for (int I = First; I <= Last; ++I) put(I, I < EN ? EV[I] : 0.0f);
        } else {
            float F = float(double(Position - Start) / double(D));
            F = std::clamp(F, 0.0f, 1.0f);
            if (TCurve* Curve = Cmd->Curve()) F = float(Curve->GetSplineFaktorAtFaktorPos(F));

            const TCustomSubTrackFadeValuesCommand* Prev = fadeNeighbourOf(Cmd, -1);
            const float* PV = Prev ? Prev->StoredValues() : nullptr;
            const int PN = Prev ? Prev->ValueCount() : 0;
            const int M = Cls.Mul100Modulo();
            // The value a fade of index I starts from.
            auto startValue = [&](int I) {
                float Sv = Prev ? (I < PN ? PV[I] : 0.0f) : FadeFrom ? FadeFrom[I] : Defaults ? Defaults[I] : 0.0f;
                if (M > 0) {
                    // A fade that starts at a whole number of turns starts from 0.
                    const double Scaled = std::nearbyint(double(Sv) * 100.0);
                    if (std::fabs(Scaled) < 9.0e18 && static_cast<int64_t>(Scaled) % M == 0) Sv = 0.0f;
                }
                return Sv;
            };
            const float* FromValues = Prev ? PV : FadeFrom ? FadeFrom : Defaults;
            if (Cmd->Interpolation() == fiLinear && M <= 0 && FromValues && Last < EN && (!Prev || Last < PN)) {
                // The usual case: every value is stored on both sides.
                for (int I = First; I <= Last; ++I) {
                    const float Sv = FromValues[I];
                    put(I, float(Sv + (double(EV[I]) - Sv) * F));
                }
            } else if (Cmd->Interpolation() == fiLinear) {
                for (int I = First; I <= Last; ++I) {
                    const float Sv = startValue(I);
                    const float Ev = I < EN ? EV[I] : 0.0f;
                    put(I, float(Sv + (double(Ev) - Sv) * F));
                }
            } else {
                const int64_t PrevDauer = Prev ? Prev->StretchedPossibleDauer() : 0;
                TFadeArray S;
                TFadeArray E;
                for (int I = First; I <= Last; ++I) {
                    S[size_t(I)] = startValue(I);
                    E[size_t(I)] = I < EN ? EV[I] : 0.0f;
                }
                TFadeArray Old;
                if (Changed) std::copy(Destination + First, Destination + Last + 1, Old.begin() + First);
                fadeHermite(*Cmd, Prev, PrevDauer, Start, D, F, S, E, Destination, First, Last);
                if (Changed)
                    for (int I = First; I <= Last && !Moved; ++I)
                        Moved = std::fabs(Destination[I] - Old[size_t(I)]) > kFadeChangeThreshold;
            }
        }
    }

    if (Changed && Moved) *Changed = true;
    if (Interactivity && Interactivity->Calculate(Destination, Count, nullptr, true) && Changed) *Changed = true;
    return Cmd ? Command : nullptr;
}

}  // namespace

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommand(TCustomCommand* Command, int64_t Position,
                                                               float* Destination, const float* Defaults, int Count,
                                                               int First, bool* Changed, float* Targets,
                                                               TQMX_InteractivityValueClass* Interactivity,
                                                               int /*Channel*/, const float* FadeFrom) {
    try {
        return evaluateFade(Command, fadeCommandOf(Command), Position, Destination, Defaults, Count, First, Changed,
                            Targets, Interactivity, FadeFrom);
    } catch (...) {
        return nullptr;
    }
}

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommandList(TCommandList* List, int64_t Position,
                                                                   float* Destination, const float* Defaults, int Count,
                                                                   int First, bool* Changed, float* Targets,
                                                                   TQMX_InteractivityValueClass* Interactivity,
                                                                   int Channel, const float* FadeFrom) {
    try {
        TCustomCommand* Command = nullptr;
        if (List && List->CommandCount() > 0 && isFadeClass(List->CommandClass())) {
            // Only searches: the list is never sorted or renumbered here.
            if (Channel < 0)
                Command = List->GetCommand(List->IndexOfLastCommandInPosition(Position, -1));
            else
                Command = List->GetCommandsByChannel(Channel, List->IndexOfLastCommandInPosition(Position, Channel));
        }
        // A list holds commands of its own class: the family is known.
        const TCustomSubTrackFadeValuesCommand* Cmd =
            Command && &Command->ClassType() == &List->CommandClass()
                ? static_cast<const TCustomSubTrackFadeValuesCommand*>(Command)
                : fadeCommandOf(Command);
        return evaluateFade(Command, Cmd, Position, Destination, Defaults, Count, First, Changed, Targets,
                            Interactivity, FadeFrom);
    } catch (...) {
        return nullptr;
    }
}
