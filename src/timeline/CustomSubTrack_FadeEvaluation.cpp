// The value evaluation of value commands. It runs on the render, audio and
// main threads at the same time: it only reads the list and the commands
// (never sorts or renumbers a list, never writes a command), takes no lock of
// its own and keeps its work in fixed arrays on the stack, apart from each
// thread's own copy of the layout of the lists it evaluates.

#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "timeline/Curve_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

using TFadeArray = std::array<float, FadeValuesCapacity>;

// The float step above single-precision epsilon: smaller moves are no change.
constexpr float kFadeChangeThreshold = 1.1920930e-7f;

// What the evaluation asks of a command class: whether it is of the
// value-command family, and its turn modulo (Mul100Modulo) when it is. Class
// objects live for the whole run and answer both the same way throughout, so
// each thread keeps the answers for the last few classes it asked about
// instead of walking the class chain on every evaluation.
struct TFadeClassInfo {
    const TCustomCommandClass* Cls = nullptr;
    bool Fade = false;
    int Modulo = 0;
};

const TFadeClassInfo& fadeClassInfo(const TCustomCommandClass& Cls) {
    thread_local std::array<TFadeClassInfo, 8> Memo{};
    thread_local unsigned NextSlot = 0;
    for (const TFadeClassInfo& M : Memo)
        if (M.Cls == &Cls) return M;
    TFadeClassInfo& Slot = Memo[NextSlot++ % Memo.size()];
    Slot.Cls = &Cls;
    Slot.Fade = Cls.InheritsFrom(TCustomSubTrackFadeValuesCommand::Class());
    Slot.Modulo = Slot.Fade ? static_cast<const TCustomSubTrackFadeValuesCommandClass&>(Cls).Mul100Modulo() : 0;
    return Slot;
}

bool isFadeClass(const TCustomCommandClass& Cls) { return fadeClassInfo(Cls).Fade; }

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

// Hermite fade of First..Last into Dest, the start values from StartValue(I);
// answers whether a value moved beyond the float step (only when Detect). Kept
// apart so that its arrays do not weigh on the linear path.
template <typename TStart>
[[gnu::noinline]] bool fadeHermiteInto(const TCustomSubTrackFadeValuesCommand& Cmd,
                                       const TCustomSubTrackFadeValuesCommand* Prev, int64_t Start, int64_t D, float F,
                                       float* Dest, int First, int Last, bool Detect, TStart StartValue) {
    const int64_t PrevDauer = Prev ? Prev->StretchedPossibleDauer() : 0;
    const float* EV = Cmd.StoredValues();
    const int EN = Cmd.ValueCount();
    TFadeArray S;
    TFadeArray E;
    for (int I = First; I <= Last; ++I) {
        S[size_t(I)] = StartValue(I);
        E[size_t(I)] = I < EN ? EV[I] : 0.0f;
    }
    TFadeArray Old;
    if (Detect) std::copy(Dest + First, Dest + Last + 1, Old.begin() + First);
    fadeHermite(Cmd, Prev, PrevDauer, Start, D, F, S, E, Dest, First, Last);
    bool Moved = false;
    if (Detect)
        for (int I = First; I <= Last && !Moved; ++I)
            Moved = std::fabs(Dest[I] - Old[size_t(I)]) > kFadeChangeThreshold;
    return Moved;
}

// Writes Value(I) for First..Last in one loop without a branch per value (the
// compiler vectorises it); Value(I) reads only index I of its sources, so a
// Dest that is also a source still gives what a copy first would have. Answers
// whether a value moved beyond the float step (only when Detect).
template <typename TValue>
[[gnu::always_inline]] inline bool writeAll(float* Dest, int First, int Last, bool Detect, TValue Value) {
    if (!Detect) {
        for (int I = First; I <= Last; ++I) Dest[I] = Value(I);
        return false;
    }
    bool Any = false;
    for (int I = First; I <= Last; ++I) {
        const float V = Value(I);
        Any |= std::fabs(V - Dest[I]) > kFadeChangeThreshold;
        Dest[I] = V;
    }
    return Any;
}

// A source that overlaps Dest without being Dest itself: the one-value loop
// decides then what such a call gives.
inline bool overlapsInPart(const float* Dest, const float* Source, int First, int Last) {
    if (!Source || Source == Dest) return false;
    // Source + First <= Dest + Last and Dest + First <= Source + Last: the
    // distance of the two arrays, in bytes, is within the span from the
    // first value to the last either way.
    const uintptr_t Span = uintptr_t(Last - First) * sizeof(float);
    const uintptr_t Distance = reinterpret_cast<uintptr_t>(Source) - reinterpret_cast<uintptr_t>(Dest);
    return Distance + Span <= 2 * Span;
}

#if defined(__SSE2__)
inline __m128 load2(const float* P) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P))); }
inline void store2(float* P, __m128 V) { _mm_storel_epi64(reinterpret_cast<__m128i*>(P), _mm_castps_si128(V)); }
#endif

// The two loops of the usual evaluation, four and then two values at a time:
// each lane takes the steps of the one-value form (the same conversions,
// operations and order), so the bits are the same. Both answer whether a
// value moved beyond the float step (only when Detect).
#if defined(__SSE2__)
template <bool Detect>
inline void noteMoves(__m128& Any, __m128 V, __m128 Old) {
    if constexpr (Detect) {
        const __m128 Abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        Any = _mm_or_ps(Any, _mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(V, Old), Abs), _mm_set1_ps(kFadeChangeThreshold)));
    }
}

// Dest[I] = Values[I] for the pairs from First on; answers the index behind them.
template <bool Detect>
inline int holdPairs(float* Dest, const float* Values, int First, int Last, bool& Moved) {
    __m128 Any = _mm_setzero_ps();
    int I = First;
    for (; I + 3 <= Last; I += 4) {
        const __m128 V = _mm_loadu_ps(Values + I);
        noteMoves<Detect>(Any, V, _mm_loadu_ps(Dest + I));
        _mm_storeu_ps(Dest + I, V);
    }
    if (I < Last) {
        const __m128 V = load2(Values + I);
        noteMoves<Detect>(Any, V, load2(Dest + I));
        store2(Dest + I, V);
        I += 2;
    }
    Moved = Detect && _mm_movemask_ps(Any) != 0;
    return I;
}

inline __m128 fadePair(__m128 From2, __m128 Values2, __m128d F2) {
    const __m128d S = _mm_cvtps_pd(From2);
    const __m128d E = _mm_cvtps_pd(Values2);
    return _mm_cvtpd_ps(_mm_add_pd(S, _mm_mul_pd(_mm_sub_pd(E, S), F2)));
}

// Whether the processor and the system run AVX: the linear fade then takes
// four values a step in double precision (the same operations in the same
// order, so the same bits).
const bool kFadeAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

template <bool Detect>
inline int fadePairs(float* Dest, const float* From, const float* Values, double Fd, int First, int Last, bool& Moved) {
    const __m128d F2 = _mm_set1_pd(Fd);
    __m128 Any = _mm_setzero_ps();
    int I = First;
    for (; I + 3 <= Last; I += 4) {
        const __m128 S4 = _mm_loadu_ps(From + I);
        const __m128 E4 = _mm_loadu_ps(Values + I);
        const __m128 Lo = fadePair(S4, E4, F2);
        const __m128 Hi = fadePair(_mm_movehl_ps(S4, S4), _mm_movehl_ps(E4, E4), F2);
        const __m128 V = _mm_movelh_ps(Lo, Hi);
        noteMoves<Detect>(Any, V, _mm_loadu_ps(Dest + I));
        _mm_storeu_ps(Dest + I, V);
    }
    if (I < Last) {
        const __m128 V = fadePair(load2(From + I), load2(Values + I), F2);
        noteMoves<Detect>(Any, V, load2(Dest + I));
        store2(Dest + I, V);
        I += 2;
    }
    Moved = Detect && _mm_movemask_ps(Any) != 0;
    return I;
}
#endif

// The values held one at a time from I on: what a destination that overlaps
// them gives.
[[gnu::noinline]] bool holdOneByOne(float* Dest, const float* Values, int I, int Last, bool Detect) {
    bool Moved = false;
    for (; I <= Last; ++I) {
        const float V = Values[I];
        if (Detect) Moved |= std::fabs(V - Dest[I]) > kFadeChangeThreshold;
        Dest[I] = V;
    }
    return Moved;
}

#if defined(__SSE2__)
// noteMoves for eight values at once: marks in Any8 the lanes where V moved
// from what Dest holds by more than the change threshold.
template <bool Detect>
[[gnu::target("avx"), gnu::always_inline]] inline void noteMoves8(__m256& Any8, __m256 V, const float* Dest) {
    if constexpr (Detect) {
        const __m256 Abs = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 Step = _mm256_sub_ps(V, _mm256_loadu_ps(Dest));
        Any8 = _mm256_or_ps(Any8,
                            _mm256_cmp_ps(_mm256_and_ps(Step, Abs), _mm256_set1_ps(kFadeChangeThreshold), _CMP_GT_OQ));
    }
}

// holdInto with AVX, eight values a step (a copy and the same comparison).
// Apart: the caller has found that Dest overlaps no source.
template <bool Detect, bool Apart = false>
[[gnu::target("avx"), gnu::always_inline]] inline bool holdAvxBody(float* Dest, const float* Values, int First,
                                                                   int Last) {
    if (!Apart && overlapsInPart(Dest, Values, First, Last)) return holdOneByOne(Dest, Values, First, Last, Detect);
    int I = First;
    __m256 Any8 = _mm256_setzero_ps();
    for (; I + 7 <= Last; I += 8) {
        const __m256 V = _mm256_loadu_ps(Values + I);
        noteMoves8<Detect>(Any8, V, Dest + I);
        _mm256_storeu_ps(Dest + I, V);
    }
    __m128 Any = _mm_or_ps(_mm256_castps256_ps128(Any8), _mm256_extractf128_ps(Any8, 1));
    if (I + 3 <= Last) {
        const __m128 V = _mm_loadu_ps(Values + I);
        noteMoves<Detect>(Any, V, _mm_loadu_ps(Dest + I));
        _mm_storeu_ps(Dest + I, V);
        I += 4;
    }
    if (I < Last) {
        const __m128 V = load2(Values + I);
        noteMoves<Detect>(Any, V, load2(Dest + I));
        store2(Dest + I, V);
        I += 2;
    }
    bool Moved = Detect && _mm_movemask_ps(Any) != 0;
    if (I == Last) {
        const float V = Values[I];
        if (Detect) Moved |= std::fabs(V - Dest[I]) > kFadeChangeThreshold;
        Dest[I] = V;
    }
    return Moved;
}

template <bool Detect>
[[gnu::target("avx"), gnu::noinline]] bool holdAvx(float* Dest, const float* Values, int First, int Last) {
    return holdAvxBody<Detect>(Dest, Values, First, Last);
}
#endif

[[gnu::always_inline]] inline bool holdInto(float* Dest, const float* Values, int First, int Last, bool Detect) {
    int I = First;
    bool Moved = false;
#if defined(__SSE2__)
    if (kFadeAvx) return Detect ? holdAvx<true>(Dest, Values, First, Last) : holdAvx<false>(Dest, Values, First, Last);
    if (!overlapsInPart(Dest, Values, First, Last))
        I = Detect ? holdPairs<true>(Dest, Values, First, Last, Moved)
                   : holdPairs<false>(Dest, Values, First, Last, Moved);
#endif
    for (; I <= Last; ++I) {
        const float V = Values[I];
        if (Detect) Moved |= std::fabs(V - Dest[I]) > kFadeChangeThreshold;
        Dest[I] = V;
    }
    return Moved;
}

// Zeros to fade from for the first command without values before it.
constexpr std::array<float, FadeValuesCapacity> kNoValues{};

// One value of the linear fade: Dest[I] = From[I] + (Values[I] - From[I]) * Fd
// in double precision; answers whether it moved beyond the float step (only
// when Detect).
[[gnu::always_inline]] inline bool fadeOne(float* Dest, const float* From, const float* Values, double Fd, int I,
                                           bool Detect) {
    const double Sv = From[I];
    const float V = float(Sv + (double(Values[I]) - Sv) * Fd);
    const bool Moved = Detect && std::fabs(V - Dest[I]) > kFadeChangeThreshold;
    Dest[I] = V;
    return Moved;
}

// The linear fade one value at a time from I on, each value read just before
// it is written: what a destination that overlaps a source gives.
[[gnu::noinline]] bool fadeLinearOneByOne(float* Dest, const float* From, const float* Values, double Fd, int I,
                                          int Last, bool Detect) {
    bool Moved = false;
    for (; I <= Last; ++I) Moved |= fadeOne(Dest, From, Values, Fd, I, Detect);
    return Moved;
}

#if defined(__SSE2__)
// Four values of the linear fade in double precision, back in single.
[[gnu::target("avx"), gnu::always_inline]] inline __m128 fadeQuadAvx(const float* From, const float* Values,
                                                                     __m256d F4) {
    const __m256d S = _mm256_cvtps_pd(_mm_loadu_ps(From));
    const __m256d E = _mm256_cvtps_pd(_mm_loadu_ps(Values));
    return _mm256_cvtpd_ps(_mm256_add_pd(S, _mm256_mul_pd(_mm256_sub_pd(E, S), F4)));
}

// overlapsInPart for both sources of a fade (neither is null here).
inline bool fadeSourcesOverlap(const float* Dest, const float* From, const float* Values, int First, int Last) {
    const uintptr_t Span = uintptr_t(Last - First) * sizeof(float);
    const uintptr_t ToFrom = reinterpret_cast<uintptr_t>(From) - reinterpret_cast<uintptr_t>(Dest);
    const uintptr_t ToValues = reinterpret_cast<uintptr_t>(Values) - reinterpret_cast<uintptr_t>(Dest);
    return (ToFrom != 0 && ToFrom + Span <= 2 * Span) || (ToValues != 0 && ToValues + Span <= 2 * Span);
}

// The linear fade with AVX, four values a step (the same operations in the
// same order as the pairs and the one-value loop, so the same bits). Apart:
// the caller has found that Dest overlaps no source.
template <bool Detect, bool Apart = false>
[[gnu::target("avx"), gnu::always_inline]] inline bool fadeLinearAvxBody(float* Dest, const float* From,
                                                                         const float* Values, double Fd, int First,
                                                                         int Last) {
    if (!Apart && fadeSourcesOverlap(Dest, From, Values, First, Last))
        return fadeLinearOneByOne(Dest, From, Values, Fd, First, Last, Detect);
    const __m256d F4 = _mm256_set1_pd(Fd);
    int I = First;
    __m256 Any8 = _mm256_setzero_ps();
    for (; I + 7 <= Last; I += 8) {
        const __m256 V = _mm256_insertf128_ps(_mm256_castps128_ps256(fadeQuadAvx(From + I, Values + I, F4)),
                                              fadeQuadAvx(From + I + 4, Values + I + 4, F4), 1);
        noteMoves8<Detect>(Any8, V, Dest + I);
        _mm256_storeu_ps(Dest + I, V);
    }
    __m128 Any = _mm_or_ps(_mm256_castps256_ps128(Any8), _mm256_extractf128_ps(Any8, 1));
    if (I + 3 <= Last) {
        const __m128 V = fadeQuadAvx(From + I, Values + I, F4);
        noteMoves<Detect>(Any, V, _mm_loadu_ps(Dest + I));
        _mm_storeu_ps(Dest + I, V);
        I += 4;
    }
    if (I < Last) {
        const __m128d S = _mm_cvtps_pd(load2(From + I));
        const __m128d E = _mm_cvtps_pd(load2(Values + I));
        const __m128 V = _mm_cvtpd_ps(_mm_add_pd(S, _mm_mul_pd(_mm_sub_pd(E, S), _mm256_castpd256_pd128(F4))));
        noteMoves<Detect>(Any, V, load2(Dest + I));
        store2(Dest + I, V);
        I += 2;
    }
    bool Moved = Detect && _mm_movemask_ps(Any) != 0;
    if (I == Last) Moved |= fadeOne(Dest, From, Values, Fd, I, Detect);
    return Moved;
}

template <bool Detect>
[[gnu::target("avx"), gnu::noinline]] bool fadeLinearAvx(float* Dest, const float* From, const float* Values, double Fd,
                                                         int First, int Last) {
    return fadeLinearAvxBody<Detect>(Dest, From, Values, Fd, First, Last);
}
#endif

// Dest[I] = From[I] + (Values[I] - From[I]) * Fd in double precision; From
// null fades from 0.
[[gnu::always_inline]] inline bool fadeLinearInto(float* Dest, const float* From, const float* Values, double Fd,
                                                  int First, int Last, bool Detect) {
    if (!From) From = kNoValues.data();
    int I = First;
    bool Moved = false;
#if defined(__SSE2__)
    if (kFadeAvx)
        return Detect ? fadeLinearAvx<true>(Dest, From, Values, Fd, First, Last)
                      : fadeLinearAvx<false>(Dest, From, Values, Fd, First, Last);
    if (!overlapsInPart(Dest, From, First, Last) && !overlapsInPart(Dest, Values, First, Last))
        I = Detect ? fadePairs<true>(Dest, From, Values, Fd, First, Last, Moved)
                   : fadePairs<false>(Dest, From, Values, Fd, First, Last, Moved);
#endif
    for (; I <= Last; ++I) {
        const double Sv = From[I];
        const float V = float(Sv + (double(Values[I]) - Sv) * Fd);
        if (Detect) Moved |= std::fabs(V - Dest[I]) > kFadeChangeThreshold;
        Dest[I] = V;
    }
    return Moved;
}

// The leaves that end the usual evaluation of a list copy (evaluateNarrow)
// once its checks are made: each writes the values, sets *Changed (when
// given) on a move and answers the command in force, so that the caller hands
// over to it and keeps nothing of its own across the call.

// The fade factor of a command at Position within its fade (Curved: the
// command may have a curve). Between its start and the end of its fade
// (Within) the quotient lies in 0..1 as it is, in every bit: the one taken
// out of 0..D by D > 0 is rounded into 0..1.
template <bool Curved = true, bool Within = false>
[[gnu::always_inline]] inline double fadeFactor(const TFadeCommandLayout& E, int64_t Position) {
    float F = float(double(Position - E.Start) / E.DividedBy);
    if (!Within) F = std::clamp(F, 0.0f, 1.0f);
    if (Curved && E.Curve) F = float(E.Curve->GetSplineFaktorAtFaktorPos(F));
    return F;
}

// The values a fade starts from: the command before it, else the fade-from
// values, the defaults or (null) 0.
inline const float* fadeStart(const TFadeCommandLayout& E, const TFadeValuesRequest& R) {
    return E.PrevValues ? E.PrevValues : R.FadeFrom ? R.FadeFrom : R.Defaults;
}

#if defined(__SSE2__)
// A run of exactly Count values from Dest on (Count a constant): eight, four,
// two and one at a time as the loops of holdAvxBody and fadeLinearAvxBody
// take them, unrolled, so it makes neither a loop nor a branch on the length.
// Src gives the values at offset I from the run's first (Eight, Four, Two,
// One), each from the sources at its own offsets alone, as those loops do.
template <int Count, bool Detect, typename TSrc>
[[gnu::target("avx"), gnu::always_inline]] inline bool fixedRun(float* Dest, const TSrc& Src) {
    constexpr int Eights = Count / 8;
    constexpr int At4 = Eights * 8;
    constexpr bool Has4 = Count - At4 >= 4;
    constexpr int At2 = At4 + (Has4 ? 4 : 0);
    constexpr bool Has2 = Count - At2 >= 2;
    constexpr int At1 = At2 + (Has2 ? 2 : 0);
    __m128 Any = _mm_setzero_ps();
    if constexpr (Eights > 0) {
        __m256 Any8 = _mm256_setzero_ps();
        for (int K = 0; K < Eights; ++K) {
            const __m256 V = Src.Eight(8 * K);
            noteMoves8<Detect>(Any8, V, Dest + 8 * K);
            _mm256_storeu_ps(Dest + 8 * K, V);
        }
        Any = _mm_or_ps(_mm256_castps256_ps128(Any8), _mm256_extractf128_ps(Any8, 1));
    }
    if constexpr (Has4) {
        const __m128 V = Src.Four(At4);
        noteMoves<Detect>(Any, V, _mm_loadu_ps(Dest + At4));
        _mm_storeu_ps(Dest + At4, V);
    }
    if constexpr (Has2) {
        const __m128 V = Src.Two(At2);
        noteMoves<Detect>(Any, V, load2(Dest + At2));
        store2(Dest + At2, V);
    }
    bool Moved = Detect && _mm_movemask_ps(Any) != 0;
    if constexpr (At1 < Count) {
        const float V = Src.One(At1);
        if (Detect) Moved |= std::fabs(V - Dest[At1]) > kFadeChangeThreshold;
        Dest[At1] = V;
    }
    return Moved;
}

// The values of a hold for fixedRun: the command's own.
struct THoldRun {
    const float* Values;
    [[gnu::target("avx"), gnu::always_inline]] __m256 Eight(int I) const { return _mm256_loadu_ps(Values + I); }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Four(int I) const { return _mm_loadu_ps(Values + I); }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Two(int I) const { return load2(Values + I); }
    [[gnu::target("avx"), gnu::always_inline]] float One(int I) const { return Values[I]; }
};

// The values of no command for fixedRun: 0.
struct TZeroRun {
    [[gnu::target("avx"), gnu::always_inline]] __m256 Eight(int) const { return _mm256_setzero_ps(); }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Four(int) const { return _mm_setzero_ps(); }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Two(int) const { return _mm_setzero_ps(); }
    [[gnu::target("avx"), gnu::always_inline]] float One(int) const { return 0.0f; }
};

// The values of a linear fade for fixedRun, in the operations of fadeQuadAvx
// and fadeOne.
struct TFadeRun {
    const float* From;
    const float* Values;
    __m256d F4;
    double Fd;
    [[gnu::target("avx"), gnu::always_inline]] __m256 Eight(int I) const {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(fadeQuadAvx(From + I, Values + I, F4)),
                                    fadeQuadAvx(From + I + 4, Values + I + 4, F4), 1);
    }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Four(int I) const {
        return fadeQuadAvx(From + I, Values + I, F4);
    }
    [[gnu::target("avx"), gnu::always_inline]] __m128 Two(int I) const {
        const __m128d S = _mm_cvtps_pd(load2(From + I));
        const __m128d E = _mm_cvtps_pd(load2(Values + I));
        return _mm_cvtpd_ps(_mm_add_pd(S, _mm_mul_pd(_mm_sub_pd(E, S), _mm256_castpd256_pd128(F4))));
    }
    [[gnu::target("avx"), gnu::always_inline]] float One(int I) const {
        const double Sv = From[I];
        return float(Sv + (double(Values[I]) - Sv) * Fd);
    }
};
#endif

// Also the AVX leaves' way for what needs a call (a curve, a destination that
// overlaps a source), so that those leaves call nothing.
[[gnu::noinline]] TCustomCommand* holdLeafPlain(const TFadeCommandLayout& E, const TFadeValuesRequest& R) {
    if (holdInto(R.Destination, E.Values, R.First, R.First + R.Count - 1, R.Changed != nullptr)) *R.Changed = true;
    return E.Command;
}

[[gnu::noinline]] TCustomCommand* fadeLeafPlain(const TFadeCommandLayout& E, int64_t Position,
                                                const TFadeValuesRequest& R) {
    if (fadeLinearInto(R.Destination, fadeStart(E, R), E.Values, fadeFactor(E, Position), R.First,
                       R.First + R.Count - 1, R.Changed != nullptr))
        *R.Changed = true;
    return E.Command;
}

// No command in force: the defaults (null: 0).
[[gnu::noinline]] TCustomCommand* defaultsLeaf(const TFadeValuesRequest& R) {
    const float* Defaults = R.Defaults;
    const int Last = R.First + R.Count - 1;
    const bool Moved =
        Defaults ? writeAll(R.Destination, R.First, Last, R.Changed, [Defaults](int I) { return Defaults[I]; })
                 : writeAll(R.Destination, R.First, Last, R.Changed, [](int) { return 0.0f; });
    if (R.Changed && Moved) *R.Changed = true;
    return nullptr;
}

#if defined(__SSE2__)
// The defaults as a hold of them with AVX (the same copy and comparison as
// the loop above, so the same bits); defaults that overlap the destination
// in part take the loop. Count as for the other AVX leaves.
template <bool Detect, int Count = 0>
[[gnu::target("avx"), gnu::noinline]] TCustomCommand* defaultsLeafAvx(const TFadeCommandLayout& /*E*/,
                                                                      int64_t /*Position*/,
                                                                      const TFadeValuesRequest& R) {
    const float* Defaults = R.Defaults;
    const int Last = R.First + (Count > 0 ? Count : R.Count) - 1;
    if (Defaults && overlapsInPart(R.Destination, Defaults, R.First, Last)) return defaultsLeaf(R);
    bool Moved;
    if constexpr (Count > 0) {
        Moved = Defaults ? fixedRun<Count, Detect>(R.Destination + R.First, THoldRun{Defaults + R.First})
                         : fixedRun<Count, Detect>(R.Destination + R.First, TZeroRun{});
    } else {
        if (!Defaults) return defaultsLeaf(R);
        Moved = holdAvxBody<Detect, true>(R.Destination, Defaults, R.First, Last);
    }
    if (Moved) *R.Changed = true;
    return nullptr;
}
#endif

#if defined(__SSE2__)
// Apart: the destination is known to overlap no source (the leaf an
// evaluator chose for its destination); a fade then starts from the command
// before it (PrevValues) and has no curve. Count (0: any): the leaf serves
// requests of this many values only, so that its loops unroll into a fixed
// run of eight, four, two and one at a time with neither a loop nor a branch
// on the length. Within (a fade taken apart): the leaf serves positions from
// the command's start to the end of its fade only.
template <bool Detect, bool Apart = false, int Count = 0>
[[gnu::target("avx"), gnu::noinline]] TCustomCommand* holdLeafAvx(const TFadeCommandLayout& E, int64_t /*Position*/,
                                                                  const TFadeValuesRequest& R) {
    const int Last = R.First + (Count > 0 ? Count : R.Count) - 1;
    if (!Apart && overlapsInPart(R.Destination, E.Values, R.First, Last)) return holdLeafPlain(E, R);
    bool Moved;
    if constexpr (Count > 0)
        Moved = fixedRun<Count, Detect>(R.Destination + R.First, THoldRun{E.Values + R.First});
    else
        Moved = holdAvxBody<Detect, true>(R.Destination, E.Values, R.First, Last);
    if (Moved) *R.Changed = true;
    return E.Command;
}

template <bool Detect, bool Apart = false, int Count = 0, bool Within = false>
[[gnu::target("avx"), gnu::noinline]] TCustomCommand* fadeLeafAvx(const TFadeCommandLayout& E, int64_t Position,
                                                                  const TFadeValuesRequest& R) {
    const int Last = R.First + (Count > 0 ? Count : R.Count) - 1;
    const float* From = E.PrevValues;
    if constexpr (!Apart) {
        const float* Start = fadeStart(E, R);
        From = Start ? Start : kNoValues.data();
        if (E.Curve || fadeSourcesOverlap(R.Destination, From, E.Values, R.First, Last))
            return fadeLeafPlain(E, Position, R);
    }
    // A fade with a curve went the plain way.
    const double Fd = fadeFactor<false, Within>(E, Position);
    bool Moved;
    if constexpr (Count > 0)
        Moved = fixedRun<Count, Detect>(R.Destination + R.First,
                                        TFadeRun{From + R.First, E.Values + R.First, _mm256_set1_pd(Fd), Fd});
    else
        Moved = fadeLinearAvxBody<Detect, true>(R.Destination, From, E.Values, Fd, R.First, Last);
    if (Moved) *R.Changed = true;
    return E.Command;
}
#endif

// The leaves as an evaluator keeps one: all of one form.
using TFadeLeaf = TCustomCommand* (*)(const TFadeCommandLayout&, int64_t, const TFadeValuesRequest&);

#if defined(__SSE2__)
// The AVX leaves by the number of values of the request: entry 0 for any
// number, entry N (1..kUnrolledCounts) for N values.
constexpr int kUnrolledCounts = 16;
using TFadeLeafTable = std::array<TFadeLeaf, kUnrolledCounts + 1>;

template <bool Detect, bool Apart, size_t... N>
constexpr TFadeLeafTable holdLeavesAvx(std::index_sequence<N...>) {
    return {&holdLeafAvx<Detect, Apart, int(N)>...};
}
template <bool Detect, bool Apart, bool Within, size_t... N>
constexpr TFadeLeafTable fadeLeavesAvx(std::index_sequence<N...>) {
    return {&fadeLeafAvx<Detect, Apart, int(N), Within>...};
}
template <bool Detect, size_t... N>
constexpr TFadeLeafTable defaultsLeavesAvx(std::index_sequence<N...>) {
    return {&defaultsLeafAvx<Detect, int(N)>...};
}
// [Detect][Apart]
using TFadeLeafTables = std::array<std::array<TFadeLeafTable, 2>, 2>;
constexpr std::make_index_sequence<kUnrolledCounts + 1> kLeafCounts{};
constexpr TFadeLeafTables kHoldLeavesAvx{
    {{holdLeavesAvx<false, false>(kLeafCounts), holdLeavesAvx<false, true>(kLeafCounts)},
     {holdLeavesAvx<true, false>(kLeafCounts), holdLeavesAvx<true, true>(kLeafCounts)}}};
constexpr TFadeLeafTables kFadeLeavesAvx{
    {{fadeLeavesAvx<false, false, false>(kLeafCounts), fadeLeavesAvx<false, true, false>(kLeafCounts)},
     {fadeLeavesAvx<true, false, false>(kLeafCounts), fadeLeavesAvx<true, true, false>(kLeafCounts)}}};
// The fades for positions within the fade.
constexpr TFadeLeafTables kFadeLeavesWithinAvx{
    {{fadeLeavesAvx<false, false, true>(kLeafCounts), fadeLeavesAvx<false, true, true>(kLeafCounts)},
     {fadeLeavesAvx<true, false, true>(kLeafCounts), fadeLeavesAvx<true, true, true>(kLeafCounts)}}};
// The defaults ([Detect]; the destination is checked against them).
constexpr std::array<TFadeLeafTable, 2> kDefaultsLeavesAvx{defaultsLeavesAvx<false>(kLeafCounts),
                                                           defaultsLeavesAvx<true>(kLeafCounts)};

// The leaf of Tables for R (Apart: its destination overlaps no source).
inline TFadeLeaf avxLeafFor(const TFadeLeafTables& Tables, const TFadeValuesRequest& R, bool Apart) {
    const unsigned N = unsigned(R.Count) <= unsigned(kUnrolledCounts) ? unsigned(R.Count) : 0u;
    return Tables[R.Changed != nullptr][Apart][N];
}
#endif

// The command holds its values after its fade.
inline TCustomCommand* holdLeaf(const TFadeCommandLayout& E, const TFadeValuesRequest& R) {
#if defined(__SSE2__)
    if (kFadeAvx) return avxLeafFor(kHoldLeavesAvx, R, false)(E, 0, R);
#endif
    return holdLeafPlain(E, R);
}

inline TCustomCommand* fadeLeaf(const TFadeCommandLayout& E, int64_t Position, const TFadeValuesRequest& R) {
#if defined(__SSE2__)
    if (kFadeAvx) return avxLeafFor(kFadeLeavesAvx, R, false)(E, Position, R);
#endif
    return fadeLeafPlain(E, Position, R);
}

TCustomCommand* defaultsLeafOf(const TFadeCommandLayout&, int64_t, const TFadeValuesRequest& R) {
    return defaultsLeaf(R);
}
TCustomCommand* fadeLeafPlainOf(const TFadeCommandLayout& E, int64_t Position, const TFadeValuesRequest& R) {
    return fadeLeafPlain(E, Position, R);
}

// The leaf for no command in force.
inline TFadeLeaf defaultsLeafFor(const TFadeValuesRequest& R) {
#if defined(__SSE2__)
    if (kFadeAvx) {
        const unsigned N = unsigned(R.Count) <= unsigned(kUnrolledCounts) ? unsigned(R.Count) : 0u;
        return kDefaultsLeavesAvx[R.Changed != nullptr][N];
    }
#endif
    return defaultsLeafOf;
}
TCustomCommand* holdLeafOf(const TFadeCommandLayout& E, int64_t, const TFadeValuesRequest& R) { return holdLeaf(E, R); }
TCustomCommand* fadeLeafOf(const TFadeCommandLayout& E, int64_t Position, const TFadeValuesRequest& R) {
    return fadeLeaf(E, Position, R);
}

// The leaf that ends evaluateNarrow for R at Position with E in force (null:
// none in force), and the positions From..To-1 (narrowed from the entry's)
// where it ends it alike; null where evaluateNarrow declines. The leaf is
// one for R's destination: one taken apart from the sources is chosen only
// when the destination overlaps none of them.
TFadeLeaf narrowLeafFor(const TFadeCommandLayout* E, int64_t Position, const TFadeValuesRequest& R, int64_t& From,
                        int64_t& To) {
    if (!E) return defaultsLeafFor(R);
    const int Last = R.First + R.Count - 1;
    if (E->D > 0) {
        const int64_t FadeEnd = E->Start + E->D;
        if (Position <= FadeEnd) {
            // In the fade (as evaluateNarrow asks: not after its end).
            if (FadeEnd < To) To = FadeEnd + 1;
            if (Last >= E->FadeLimit) return nullptr;
            // A curve takes the plain way.
            if (E->Curve) return fadeLeafPlainOf;
#if defined(__SSE2__)
            if (kFadeAvx) {
                // Taken apart only from the command before: a fade from the
                // request's values checks them against the destination.
                const bool Apart =
                    E->PrevValues && !fadeSourcesOverlap(R.Destination, E->PrevValues, E->Values, R.First, Last);
                return avxLeafFor(From >= E->Start ? kFadeLeavesWithinAvx : kFadeLeavesAvx, R, Apart);
            }
#endif
            return fadeLeafOf;
        }
        if (FadeEnd >= From) From = FadeEnd + 1;
    }
    if (Last >= E->HoldLimit) return nullptr;
#if defined(__SSE2__)
    if (kFadeAvx && !overlapsInPart(R.Destination, E->Values, R.First, Last))
        return avxLeafFor(kHoldLeavesAvx, R, true);
#endif
    return holdLeafOf;
}

}  // namespace

namespace {

// The evaluation of one command (null: the defaults) once it is known to be
// of the value-command family. The values are worked one index at a time, each
// read from its sources just before its destination is written, so a
// Destination that is also Defaults or FadeFrom gives what it did when the
// sources were copied first.
// KnownPrev: the list search already found the command before Cmd (PrevKnown;
// null: none), else it is looked up from Cmd.
TCustomCommand* evaluateFade(TCustomCommand* Command, const TCustomSubTrackFadeValuesCommand* Cmd, int64_t Position,
                             float* Destination, const float* Defaults, int Count, int First, bool* Changed,
                             float* Targets, TQMX_InteractivityValueClass* Interactivity, const float* FadeFrom,
                             bool PrevKnown = false, const TCustomSubTrackFadeValuesCommand* KnownPrev = nullptr) {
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
        const float* EV = Cmd->StoredValues();
        const int EN = Cmd->ValueCount();
        // The command's values were made for its class's count: indexes it
        // stores are within that count.
        if (Last >= EN) {
            const int N = Cls.Num_Values();
            if (N > 0 && First + Count > N) {
                logFadeLimit(QStringLiteral("(%1 MAX[%2]=%3)").arg(First + Count).arg(Cls.ClassName()).arg(N));
                return Command;
            }
        }
        const int64_t D = Cmd->StretchedPossibleDauer();
        const int64_t Start = Cmd->PossibleStartZeit();
        if (Targets)
            for (int I = First; I <= Last; ++I) Targets[I] = I < EN ? EV[I] : 0.0f;
        if (D <= 0 || Position > Start + D) {
            // The command holds its values after its fade.
            if (Last < EN)
                Moved = writeAll(Destination, First, Last, Changed, [EV](int I) { return EV[I]; });
            else
                for (int I = First; I <= Last; ++I) put(I, I < EN ? EV[I] : 0.0f);
        } else {
            float F = float(double(Position - Start) / double(D));
            F = std::clamp(F, 0.0f, 1.0f);
            if (TCurve* Curve = Cmd->Curve()) F = float(Curve->GetSplineFaktorAtFaktorPos(F));

            const TCustomSubTrackFadeValuesCommand* Prev = PrevKnown ? KnownPrev : fadeNeighbourOf(Cmd, -1);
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
                const double Fd = F;
                Moved = writeAll(Destination, First, Last, Changed, [FromValues, EV, Fd](int I) {
                    const double Sv = FromValues[I];
                    return float(Sv + (double(EV[I]) - Sv) * Fd);
                });
            } else if (Cmd->Interpolation() == fiLinear) {
                for (int I = First; I <= Last; ++I) {
                    const float Sv = startValue(I);
                    const float Ev = I < EN ? EV[I] : 0.0f;
                    put(I, float(Sv + (double(Ev) - Sv) * F));
                }
            } else {
                Moved =
                    fadeHermiteInto(*Cmd, Prev, Start, D, F, Destination, First, Last, Changed != nullptr, startValue);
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

namespace {

// The usual evaluations of a whole list, worked straight from the list in one
// function: no command in force (the defaults), or the command found at Index
// is of the list's own class, knows its place there and stores the values
// asked for, and holds its values or fades linearly (in a class without
// turns) from the command before it (of the list's class and storing them
// too) or from FadeFrom, the defaults or 0. The caller asks for neither
// targets nor interactivity. Answers false, having written nothing, for
// anything else: the general evaluation takes it. Each value is worked as the
// general evaluation works it, so both give the same bits.
[[gnu::always_inline]] inline bool evaluateUsual(TCommandList* List, TCustomCommand* Command, int Index,
                                                 int64_t Position, float* Destination, const float* Defaults, int First,
                                                 int Last, bool* Changed, const float* FadeFrom, int Modulo) {
    if (!Command) {
        // No command in force: the defaults.
        const bool Moved = Defaults
                               ? writeAll(Destination, First, Last, Changed, [Defaults](int I) { return Defaults[I]; })
                               : writeAll(Destination, First, Last, Changed, [](int) { return 0.0f; });
        if (Changed && Moved) *Changed = true;
        return true;
    }
    if (&Command->ClassType() != &List->CommandClass() || Command->ParentCommandList() != List ||
        Command->CommandList_Index() != Index)
        return false;
    const auto* Cmd = static_cast<const TCustomSubTrackFadeValuesCommand*>(Command);
    const float* EV = Cmd->StoredValues();
    if (Last >= Cmd->ValueCount()) return false;
    const int64_t D = Cmd->StretchedPossibleDauer();
    const int64_t Start = Cmd->PossibleStartZeit();
    bool Moved;
    if (D <= 0 || Position > Start + D) {
        // The command holds its values after its fade.
        Moved = writeAll(Destination, First, Last, Changed, [EV](int I) { return EV[I]; });
    } else {
        if (Cmd->Interpolation() != fiLinear || Modulo > 0) return false;
        const TCustomCommand* Prev = List->GetCommand(Index - 1);
        if (Prev && &Prev->ClassType() != &List->CommandClass()) return false;
        const auto* PrevCmd = static_cast<const TCustomSubTrackFadeValuesCommand*>(Prev);
        if (PrevCmd && Last >= PrevCmd->ValueCount()) return false;
        const float* FromValues = PrevCmd ? PrevCmd->StoredValues() : FadeFrom ? FadeFrom : Defaults;
        float F = float(double(Position - Start) / double(D));
        F = std::clamp(F, 0.0f, 1.0f);
        if (TCurve* Curve = Cmd->Curve()) F = float(Curve->GetSplineFaktorAtFaktorPos(F));
        const double Fd = F;
        if (FromValues)
            Moved = writeAll(Destination, First, Last, Changed, [FromValues, EV, Fd](int I) {
                const double Sv = FromValues[I];
                return float(Sv + (double(EV[I]) - Sv) * Fd);
            });
        else
            // The first command without values before it fades from 0.
            Moved = writeAll(Destination, First, Last, Changed, [EV, Fd](int I) {
                const double Sv = 0.0;
                return float(Sv + (double(EV[I]) - Sv) * Fd);
            });
    }
    if (Changed && Moved) *Changed = true;
    return true;
}

}  // namespace

// A thread's own copy of what the usual evaluation reads of a list's layout:
// the search keys (each command's MinPosition) in one flat array, and per
// command its start, fade duration, curve, where its values are stored and
// whether the usual evaluation may take it (which also depends on its
// interpolation). The values themselves are always read from the command. A
// copy is checked against the list's serial and layout tag (which a value
// command also raises when its interpolation or curve changes) on every use
// and rebuilt when either moved;
// it belongs to one thread (in its table, or in an evaluator that serves it),
// so neither the copy nor the search hint in it is shared or locked.
struct TFadeListCopyEntry : TFadeCommandLayout {
    int ValueCount = 0;
    // Of the list's class (the command before another may be taken then).
    bool OwnClass = false;
    // Of the list's class, in this list and numbered at its place in it.
    bool Own = false;
    // The layout's limits are what an evaluator decides from the layout
    // alone: the values a call may hold are 0 when the command is not Own,
    // those it may fade linearly 0 when the command does not fade linearly,
    // the class turns or the command before is of another class, else what
    // both store.
};

struct TFadeListCopy {
    const TCommandList* List = nullptr;
    uint64_t Serial = 0;
    uint32_t Tag = 0;
    // Off for lists the copy does not serve (channels, a class outside the
    // family, keys out of order, a list waiting for its sorting, too long).
    bool Usable = false;
    int Modulo = 0;
    // This thread's last answer of the search, and the positions that give
    // the same answer: HintFrom <= position < HintTo (empty: none yet).
    int Hint = -1;
    int64_t HintFrom = 1;
    int64_t HintTo = 0;
    // The entry of Hint (null: none).
    const TFadeListCopyEntry* HintEntry = nullptr;
    // What the general entry's usual call reads, as an evaluator keeps it:
    // the leaf that ends it for the request that fitted last (its
    // destination, value range and whether it asked for Changed) with the
    // positions where it ends it alike (FitFrom <= position < FitFrom +
    // FitWidth, within the hint's; empty: none), and the layout it is handed
    // (the hint's entry, or an empty one), held here so that the call reads
    // it without a further pointer. Emptied with the hint.
    int64_t FitFrom = 0;
    uint64_t FitWidth = 0;
    const float* FitDest = nullptr;
    int FitFirst = 0;
    int FitCount = 0;
    bool FitChanged = false;
    TCustomCommand* (*FitLeaf)(const TFadeCommandLayout&, int64_t, const TFadeValuesRequest&) = nullptr;
    TFadeCommandLayout FitLayout;
    uint64_t LastUse = 0;
    std::vector<int64_t> Keys;
    std::vector<TFadeListCopyEntry> Entries;
};

namespace {

// Longer lists are evaluated from the list itself: a copy is taken again by
// each evaluating thread after every edit of its list (the audio thread among
// them); a copy of this size takes well under a millisecond.
constexpr int kListCopyMaxCommands = 4096;

void rebuildListCopy(TFadeListCopy& Copy, TCommandList* List, uint32_t Tag) {
    Copy.List = List;
    Copy.Serial = List->Serial();
    Copy.Tag = Tag;
    Copy.Usable = false;
    Copy.Hint = -1;
    Copy.HintFrom = 1;
    Copy.HintTo = 0;
    Copy.HintEntry = nullptr;
    Copy.FitWidth = 0;
    Copy.Keys.clear();
    Copy.Entries.clear();
    const TFadeClassInfo& Info = fadeClassInfo(List->CommandClass());
    const int Count = List->CommandCount();
    // An empty list is not served either: an evaluator then needs no count
    // check of its own (a command added raises the tag).
    if (!Info.Fade || List->CommandsByChannelInUse() || List->NeedsSorting() || Count <= 0 ||
        Count > kListCopyMaxCommands)
        return;
    Copy.Modulo = Info.Modulo;
    try {
        Copy.Keys.reserve(size_t(Count));
        Copy.Entries.reserve(size_t(Count));
        for (int I = 0; I < Count; ++I) {
            TCustomCommand* Command = List->GetCommand(I);
            if (!Command) return;
            const int64_t Key = Command->GetMinPosition();
            // Out of order keys: the list's own search decides.
            if (I > 0 && Key < Copy.Keys.back()) return;
            TFadeListCopyEntry E;
            E.Command = Command;
            E.OwnClass = &Command->ClassType() == &List->CommandClass();
            if (E.OwnClass) {
                const auto* Cmd = static_cast<const TCustomSubTrackFadeValuesCommand*>(Command);
                E.Own = Command->ParentCommandList() == List && Command->CommandList_Index() == I;
                E.Start = Cmd->PossibleStartZeit();
                E.D = Cmd->StretchedPossibleDauer();
                E.DividedBy = double(E.D);
                E.Values = Cmd->StoredValues();
                E.ValueCount = Cmd->ValueCount();
            }
            if (E.Own) {
                const auto* Cmd = static_cast<const TCustomSubTrackFadeValuesCommand*>(Command);
                E.Curve = Cmd->Curve();
                E.HoldLimit = E.ValueCount;
                E.FadeLimit = Copy.Modulo > 0 || Cmd->Interpolation() != fiLinear ? 0 : E.ValueCount;
                if (I > 0) {
                    const TFadeListCopyEntry& Prev = Copy.Entries.back();
                    E.PrevValues = Prev.OwnClass ? Prev.Values : nullptr;
                    E.FadeLimit = Prev.OwnClass ? std::min(E.FadeLimit, Prev.ValueCount) : 0;
                }
            }
            Copy.Keys.push_back(Key);
            Copy.Entries.push_back(E);
        }
    } catch (const std::exception&) {
        Copy.Keys.clear();
        Copy.Entries.clear();
        return;
    }
    Copy.Usable = true;
}

// A thread's table of list copies, by the list's address.
struct TListCopyTable {
    static constexpr size_t kSlots = 512;
    static constexpr size_t kProbes = 8;
    std::array<TFadeListCopy, kSlots> Slots;
    uint64_t Clock = 0;

    // The top bits of the address times the golden ratio: one multiplication.
    static size_t HomeOf(const TCommandList* List) {
        static_assert(kSlots == 512);
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(List)) * 0x9E3779B97F4A7C15ull) >> 55);
    }
};

// On the heap, made by a thread's first evaluation: held in the thread's own
// storage its 57 KB would be copied into every thread the program makes, most
// of which never evaluate a list. The owner frees it when the thread ends;
// the usual evaluation reads the plain pointer beside it, which needs no
// check whether the owner was set up in this thread. An evaluation while the
// thread ends, after the owner went, takes no table (the plain pointer is
// null then and the thread marked as ending). This code is linked into the
// programs themselves (no library loaded later), so these are read from the
// thread pointer without a call.
[[gnu::tls_model("initial-exec")]] thread_local TListCopyTable* tListCopyTable = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool tListCopyTableGone = false;
struct TListCopyTableOwner {
    std::unique_ptr<TListCopyTable> Table;
    ~TListCopyTableOwner() {
        tListCopyTable = nullptr;
        tListCopyTableGone = true;
    }
};
[[gnu::tls_model("initial-exec")]] thread_local TListCopyTableOwner tListCopyTableOwner;

// The calling thread's copy of List, current with the list's layout, or null
// when the copy does not serve it.
TFadeListCopy* currentListCopy(TCommandList* List) {
    if (!tListCopyTable) {
        if (tListCopyTableGone) return nullptr;
        tListCopyTableOwner.Table = std::make_unique<TListCopyTable>();
        tListCopyTable = tListCopyTableOwner.Table.get();
    }
    TListCopyTable& Cache = *tListCopyTable;
    constexpr size_t kSlots = TListCopyTable::kSlots;
    // Read before the list: a change under way while the copy is taken raises
    // the tag after it, and the next use takes the copy again.
    const uint32_t Tag = List->LayoutTag();
    const uint64_t Serial = List->Serial();
    const size_t Home = TListCopyTable::HomeOf(List);
    TFadeListCopy* Victim = nullptr;
    ++Cache.Clock;
    for (size_t P = 0; P < TListCopyTable::kProbes; ++P) {
        TFadeListCopy& Copy = Cache.Slots[(Home + P) % kSlots];
        if (Copy.List == List && Copy.Serial == Serial) {
            if (Copy.Tag != Tag) rebuildListCopy(Copy, List, Tag);
            Copy.LastUse = Cache.Clock;
            return Copy.Usable ? &Copy : nullptr;
        }
        if (!Victim || Copy.LastUse < Victim->LastUse) Victim = &Copy;
    }
    rebuildListCopy(*Victim, List, Tag);
    Victim->LastUse = Cache.Clock;
    return Victim->Usable ? Victim : nullptr;
}

// The usual call's lookup: the calling thread's copy of List in its home
// slot, current with the list's layout, when the last answer of its search
// holds for Position (null: anything else, for currentListCopy and the
// search). The list checks of the general way are answered by the tag: a
// copy is usable only of a list with commands and in order, and a list that
// changes either raises its tag; the hint of a copy that is not usable is
// empty. It leaves the copy's last use as it was: a copy counts as used when
// its search moves on (each command it passes), which is what the choice of
// a copy to take again needs, and the usual call stores nothing.
[[gnu::always_inline]] inline TFadeListCopy* hotListCopy(const TCommandList* List) {
    TListCopyTable* Table = tListCopyTable;
    if (!Table) return nullptr;
    TFadeListCopy& Copy = Table->Slots[TListCopyTable::HomeOf(List)];
    if (Copy.List != List || Copy.Serial != List->Serial() || Copy.Tag != List->LayoutTag()) return nullptr;
    return &Copy;
}

// The last command whose key is not after Position, or -1 (as the list's own
// search answers for keys in order). Playback moves forward in small steps:
// the previous answer is usually right, else one of the two after it.
inline int searchListCopy(TFadeListCopy& Copy, int64_t Position) {
    if (Position >= Copy.HintFrom && Position < Copy.HintTo) return Copy.Hint;
    const int64_t* Keys = Copy.Keys.data();
    const int Count = int(Copy.Keys.size());
    int Found = -1;
    const int H = Copy.Hint;
    if (Count > 0 && Keys[0] <= Position) {
        if (H >= 0 && H + 2 < Count && Keys[H] <= Position && Keys[H + 2] > Position)
            Found = Keys[H + 1] > Position ? H : H + 1;
        else
            Found = int(std::upper_bound(Keys, Keys + Count, Position) - Keys) - 1;
    }
    // Keys[Found] <= Position < Keys[Found + 1]: every position in between
    // finds the same command.
    Copy.Hint = Found;
    Copy.HintEntry = Found >= 0 ? &Copy.Entries[size_t(Found)] : nullptr;
    Copy.HintFrom = Found >= 0 ? Keys[Found] : INT64_MIN;
    Copy.HintTo = Found + 1 < Count ? Keys[Found + 1] : INT64_MAX;
    Copy.FitWidth = 0;
    return Found;
}

// evaluateUsual from a list copy: the same cases, the same arithmetic, the
// same bits, and also with targets (apart from every other array) and
// interactivity, taken as the general evaluation takes them. Answers false,
// having written nothing, for anything else.
// Extras: targets or live input were asked for (apart, the common case costs
// nothing for them).
template <bool Extras>
[[gnu::always_inline]] inline bool evaluateUsualFromCopy(const TFadeListCopy& Copy, int Index, int64_t Position,
                                                         float* Destination, const float* Defaults, int First,
                                                         int Count, bool* Changed, float* Targets,
                                                         TQMX_InteractivityValueClass* Interactivity,
                                                         const float* FadeFrom) {
    const int Last = First + Count - 1;
    const TFadeListCopyEntry* E = Index >= 0 ? &Copy.Entries[size_t(Index)] : nullptr;
    const TFadeListCopyEntry* Prev = Index > 0 ? &Copy.Entries[size_t(Index - 1)] : nullptr;
    const TCustomSubTrackFadeValuesCommand* Cmd = nullptr;
    bool Holds = true;
    if (E) {
        if (!E->Own || Last >= E->ValueCount) return false;
        Cmd = static_cast<const TCustomSubTrackFadeValuesCommand*>(E->Command);
        Holds = E->D <= 0 || Position > E->Start + E->D;
        if (!Holds) {
            if (Cmd->Interpolation() != fiLinear || Copy.Modulo > 0) return false;
            if (Prev && (!Prev->OwnClass || Last >= Prev->ValueCount)) return false;
        }
    }
    if (Extras && Targets) {
        // The general evaluation writes the targets before it reads the
        // sources: only targets apart from all of them are taken here.
        const float* Sources[] = {Destination, Defaults, FadeFrom, E ? E->Values : nullptr,
                                  Prev && Prev->OwnClass ? Prev->Values : nullptr};
        for (const float* Other : Sources)
            if (Other && (Other == Targets || overlapsInPart(Targets, Other, First, Last))) return false;
    }
    bool Moved;
    if (!E) {
        // No command in force: the defaults.
        if (Extras && Targets)
            for (int I = First; I <= Last; ++I) Targets[I] = Defaults ? Defaults[I] : 0.0f;
        Moved = Defaults ? writeAll(Destination, First, Last, Changed, [Defaults](int I) { return Defaults[I]; })
                         : writeAll(Destination, First, Last, Changed, [](int) { return 0.0f; });
    } else {
        const float* EV = E->Values;
        if (Extras && Targets)
            for (int I = First; I <= Last; ++I) Targets[I] = EV[I];
        if (Holds) {
            // The command holds its values after its fade.
            Moved = holdInto(Destination, EV, First, Last, Changed != nullptr);
        } else {
            const float* FromValues = Prev ? Prev->Values : FadeFrom ? FadeFrom : Defaults;
            float F = float(double(Position - E->Start) / double(E->D));
            F = std::clamp(F, 0.0f, 1.0f);
            if (TCurve* Curve = Cmd->Curve()) F = float(Curve->GetSplineFaktorAtFaktorPos(F));
            // The first command without values before it fades from 0.
            Moved = fadeLinearInto(Destination, FromValues, EV, double(F), First, Last, Changed != nullptr);
        }
    }
    if (Changed && Moved) *Changed = true;
    if (Extras && Interactivity && Interactivity->Calculate(Destination, Count, nullptr, true) && Changed)
        *Changed = true;
    return true;
}

// evaluateUsualFromCopy<true> at the copy's hint for an evaluator's request
// (kept apart: the usual call carries none of its weight).
[[gnu::noinline]] bool evaluateExtrasFromCopy(const TFadeListCopy& Copy, int64_t Position,
                                              const TFadeValuesRequest& R) {
    return evaluateUsualFromCopy<true>(Copy, Copy.Hint, Position, R.Destination, R.Defaults, R.First, R.Count,
                                       R.Changed, R.Targets, R.Interactivity, R.FadeFrom);
}

// The layout the leaves are handed when no command is in force.
constexpr TFadeCommandLayout kNoLayout{};

// evaluateUsualFromCopy without targets or live input, at Entry (the copy's
// hint or an evaluator's own of it; null: no command in force), with the
// checks that depend on the layout alone made when the copy was taken: the
// same cases, the same arithmetic, the same bits. Answers the command in
// force (null: none) having written the values; for anything else sets
// Declined and answers null, having written nothing.
[[gnu::always_inline]] inline TCustomCommand* evaluateNarrow(const TFadeCommandLayout* Entry, int64_t Position,
                                                             const TFadeValuesRequest& R, int Last, bool& Declined) {
    if (!Entry) return defaultsLeafFor(R)(kNoLayout, Position, R);
    const TFadeCommandLayout& E = *Entry;
    if (E.D <= 0 || Position > E.Start + E.D) {
        if (Last < E.HoldLimit) return holdLeaf(E, R);
    } else if (Last < E.FadeLimit) {
        // The first command without values before it fades from 0.
        return fadeLeaf(E, Position, R);
    }
    Declined = true;
    return nullptr;
}

// The request of a call without targets or live input.
[[gnu::always_inline]] inline TFadeValuesRequest narrowRequest(float* Destination, const float* Defaults, int Count,
                                                               int First, bool* Changed, const float* FadeFrom) {
    TFadeValuesRequest Request;
    Request.Destination = Destination;
    Request.Defaults = Defaults;
    Request.Count = Count;
    Request.First = First;
    Request.Changed = Changed;
    Request.FadeFrom = FadeFrom;
    return Request;
}

// The usual call of the general entry at the copy's hint (Position within
// it) for a request other than the one that fitted last: takes the leaf for
// Request, as an evaluator does, and ends the call with it. False, having
// written nothing, where the leaves decline.
[[gnu::noinline]] bool takeGeneralFit(TFadeListCopy& Copy, int64_t Position, const TFadeValuesRequest& Request,
                                      TCustomCommand*& Answer) {
    int64_t From = Copy.HintFrom;
    int64_t To = Copy.HintTo;
    const TFadeLeaf Leaf = narrowLeafFor(Copy.HintEntry, Position, Request, From, To);
    if (!Leaf) return false;
    Copy.FitFrom = From;
    Copy.FitWidth = From < To ? uint64_t(To) - uint64_t(From) : 0;
    Copy.FitDest = Request.Destination;
    Copy.FitFirst = Request.First;
    Copy.FitCount = Request.Count;
    Copy.FitChanged = Request.Changed != nullptr;
    Copy.FitLeaf = Leaf;
    Copy.FitLayout = Copy.HintEntry ? static_cast<const TFadeCommandLayout&>(*Copy.HintEntry) : kNoLayout;
    Answer = Leaf(Copy.FitLayout, Position, Request);
    return true;
}

// The list evaluation but for the usual call.
[[gnu::noinline]] TCustomCommand* evaluateListInGeneral(TCommandList* List, int64_t Position, float* Destination,
                                                        const float* Defaults, int Count, int First, bool* Changed,
                                                        float* Targets, TQMX_InteractivityValueClass* Interactivity,
                                                        int Channel, const float* FadeFrom) {
    try {
        // The usual case first, from this thread's copy of the list's layout.
        if (List && Channel < 0 && Destination && First >= 0 && Count > 0 && First + Count <= FadeValuesCapacity &&
            List->CommandCount() > 0 && !List->NeedsSorting())
            if (TFadeListCopy* Copy = currentListCopy(List)) {
                const int Found = searchListCopy(*Copy, Position);
                const TFadeValuesRequest Request =
                    narrowRequest(Destination, Defaults, Count, First, Changed, FadeFrom);
                if (Targets || Interactivity) {
                    if (evaluateUsualFromCopy<true>(*Copy, Found, Position, Destination, Defaults, First, Count,
                                                    Changed, Targets, Interactivity, FadeFrom))
                        return Found >= 0 ? Copy->Entries[size_t(Found)].Command : nullptr;
                } else {
                    bool Declined = false;
                    TCustomCommand* Answer =
                        evaluateNarrow(Copy->HintEntry, Position, Request, First + Count - 1, Declined);
                    if (!Declined) return Answer;
                }
            }
        TCustomCommand* Command = nullptr;
        int Index = -1;
        if (List && List->CommandCount() > 0) {
            const TFadeClassInfo& Info = fadeClassInfo(List->CommandClass());
            if (Info.Fade) {
                // Only searches: the list is never sorted or renumbered here.
                Index = List->IndexOfLastCommandInPosition(Position, Channel);
                if (Channel < 0) {
                    Command = List->GetCommand(Index);
                    if (!Targets && !Interactivity && Destination && First >= 0 && Count > 0 &&
                        First + Count <= FadeValuesCapacity && !List->CommandsByChannelInUse() &&
                        evaluateUsual(List, Command, Index, Position, Destination, Defaults, First, First + Count - 1,
                                      Changed, FadeFrom, Info.Modulo))
                        return Command;
                } else {
                    Command = List->GetCommandsByChannel(Channel, Index);
                }
            }
        }
        // A list holds commands of its own class: the family is known.
        const bool OwnClass = Command && &Command->ClassType() == &List->CommandClass();
        const TCustomSubTrackFadeValuesCommand* Cmd =
            OwnClass ? static_cast<const TCustomSubTrackFadeValuesCommand*>(Command) : fadeCommandOf(Command);
        // The command before it is the one before it in the list searched, when
        // the command's own numbering says so (as the neighbour lookup checks).
        bool PrevKnown = false;
        const TCustomCommand* Prev = nullptr;
        if (OwnClass && Command->ParentCommandList() == List) {
            if (Channel < 0) {
                if ((!List->CommandsByChannelInUse() || Command->ChannelNr() < 0) &&
                    Command->CommandList_Index() == Index) {
                    PrevKnown = true;
                    Prev = List->GetCommand(Index - 1);
                }
            } else if (List->CommandsByChannelInUse() && Command->ChannelNr() == Channel &&
                       Command->ChannelbasedCommandList_Index() == Index && Command->CommandList_Index() >= 0 &&
                       List->GetCommand(Command->CommandList_Index()) == Command) {
                PrevKnown = true;
                Prev = List->GetCommandsByChannel(Channel, Index - 1);
            }
        }
        const TCustomSubTrackFadeValuesCommand* PrevCmd =
            Prev && &Prev->ClassType() == &List->CommandClass()
                ? static_cast<const TCustomSubTrackFadeValuesCommand*>(Prev)
                : fadeCommandOf(Prev);
        return evaluateFade(Command, Cmd, Position, Destination, Defaults, Count, First, Changed, Targets,
                            Interactivity, FadeFrom, PrevKnown, PrevCmd);
    } catch (...) {
        return nullptr;
    }
}

// The general entry but for a call that fits the copy's last request: the
// usual call at the copy's hint takes the leaf for its request, anything
// else the list evaluation. Of the same form as the entry, so that the entry
// hands over to it without a frame of its own.
[[gnu::noinline]] TCustomCommand* evaluateListMissed(TCommandList* List, int64_t Position, float* Destination,
                                                     const float* Defaults, int Count, int First, bool* Changed,
                                                     float* Targets, TQMX_InteractivityValueClass* Interactivity,
                                                     int Channel, const float* FadeFrom) {
    if (!Targets && !Interactivity && Channel < 0 && List && Destination &&
        unsigned(First) < unsigned(FadeValuesCapacity) && unsigned(Count) - 1u < unsigned(FadeValuesCapacity - First))
        if (TFadeListCopy* Copy = hotListCopy(List))
            if (Position >= Copy->HintFrom && Position < Copy->HintTo) {
                const TFadeValuesRequest Request =
                    narrowRequest(Destination, Defaults, Count, First, Changed, FadeFrom);
                TCustomCommand* Answer = nullptr;
                if (takeGeneralFit(*Copy, Position, Request, Answer)) return Answer;
            }
    return evaluateListInGeneral(List, Position, Destination, Defaults, Count, First, Changed, Targets, Interactivity,
                                 Channel, FadeFrom);
}

}  // namespace

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommandList(TCommandList* List, int64_t Position,
                                                                   float* Destination, const float* Defaults, int Count,
                                                                   int First, bool* Changed, float* Targets,
                                                                   TQMX_InteractivityValueClass* Interactivity,
                                                                   int Channel, const float* FadeFrom) {
    // The usual call first: the whole list, no targets or live input, the
    // request that fitted last on this thread's copy of the list (a fit is
    // only taken for a destination and a value range within the capacity),
    // at a position where its leaf ends the call alike. Nothing here throws.
    if (!Targets && !Interactivity && Channel < 0 && List)
        if (const TFadeListCopy* Copy = hotListCopy(List))
            // The fit lies within the hint's positions.
            if (uint64_t(Position) - uint64_t(Copy->FitFrom) < Copy->FitWidth && Copy->FitDest == Destination &&
                Copy->FitFirst == First && Copy->FitCount == Count && Copy->FitChanged == (Changed != nullptr)) {
                const TFadeValuesRequest Request =
                    narrowRequest(Destination, Defaults, Count, First, Changed, FadeFrom);
                return Copy->FitLeaf(Copy->FitLayout, Position, Request);
            }
    return evaluateListMissed(List, Position, Destination, Defaults, Count, First, Changed, Targets, Interactivity,
                              Channel, FadeFrom);
}

namespace {

// The request an evaluator takes from its copy: a destination, a value range
// within the capacity.
inline bool requestFitsCopy(const TFadeValuesRequest& R) {
    // First in 0..capacity-1, Count in 1..capacity-First.
    return R.Destination && unsigned(R.First) < unsigned(FadeValuesCapacity) &&
           unsigned(R.Count) - 1u < unsigned(FadeValuesCapacity - R.First);
}

}  // namespace

TFadeListEvaluator::TFadeListEvaluator() = default;
TFadeListEvaluator::~TFadeListEvaluator() = default;
TFadeListEvaluator::TFadeListEvaluator(const TFadeListEvaluator&) {}
TFadeListEvaluator& TFadeListEvaluator::operator=(const TFadeListEvaluator&) { return *this; }

TCustomCommand* TFadeListEvaluator::EvaluateExtras(TCommandList* List, int64_t Position,
                                                   const TFadeValuesRequest& Request) {
    try {
        if (evaluateExtrasFromCopy(*FCopy, Position, Request)) return FHint.Command;
    } catch (...) {
        return nullptr;
    }
    return EvaluateOther(List, Position, Request);
}

void TFadeListEvaluator::TakeHint(const TFadeListCopy& Copy, int64_t Position, const TFadeValuesRequest& Request) {
    FList = Copy.List;
    FSerial = Copy.Serial;
    FTag = Copy.Tag;
    FFitFirst = Request.First;
    FFitCount = Request.Count;
    FFitChanged = Request.Changed != nullptr;
    FDest = Request.Destination;
    FHint = Copy.HintEntry ? static_cast<const TFadeCommandLayout&>(*Copy.HintEntry) : TFadeCommandLayout();
    int64_t From = Copy.HintFrom;
    int64_t To = Copy.HintTo;
    FLeaf = narrowLeafFor(Copy.HintEntry, Position, Request, From, To);
    FHintFrom = From;
    // Declined (or no position): every call goes the other way.
    FHintWidth = FLeaf && From < To ? uint64_t(To) - uint64_t(From) : 0;
}

TCustomCommand* TFadeListEvaluator::EvaluateOther(TCommandList* List, int64_t Position,
                                                  const TFadeValuesRequest& Request) {
    // The first thread to call it owns the copy; the others never touch it.
    const void* Mark = ThreadMark();
    const void* Owner = FOwner.load(std::memory_order_relaxed);
    const bool Mine =
        Owner == Mark || (!Owner && FOwner.compare_exchange_strong(Owner, Mark, std::memory_order_relaxed));
    try {
        if (Mine && List && requestFitsCopy(Request) && List->CommandCount() > 0) {
            // Read before the list, as the thread's table reads it.
            const uint32_t Tag = List->LayoutTag();
            TFadeListCopy* Copy = FCopy.get();
            const bool Sorted = !List->NeedsSorting();
            if (Sorted) {
                if (!Copy) FCopy.reset(Copy = new (std::nothrow) TFadeListCopy);
                if (Copy && (Copy->List != List || Copy->Serial != List->Serial() || Copy->Tag != Tag))
                    rebuildListCopy(*Copy, List, Tag);
            }
            if (Sorted && Copy && Copy->Usable) {
                const int Found = searchListCopy(*Copy, Position);
                TakeHint(*Copy, Position, Request);
                if (Request.Targets || Request.Interactivity) {
                    if (evaluateUsualFromCopy<true>(*Copy, Found, Position, Request.Destination, Request.Defaults,
                                                    Request.First, Request.Count, Request.Changed, Request.Targets,
                                                    Request.Interactivity, Request.FadeFrom))
                        return FHint.Command;
                } else {
                    bool Declined = false;
                    TCustomCommand* Answer =
                        evaluateNarrow(Copy->HintEntry, Position, Request, Request.First + Request.Count - 1, Declined);
                    if (!Declined) return Answer;
                }
            } else {
                // The usual call waits for a copy that serves this list.
                FList = nullptr;
            }
        }
    } catch (...) {
        return nullptr;
    }
    return CalcFadeValueFor_CustomSubTrackSetValueCommandList(
        List, Position, Request.Destination, Request.Defaults, Request.Count, Request.First, Request.Changed,
        Request.Targets, Request.Interactivity, -1, Request.FadeFrom);
}
