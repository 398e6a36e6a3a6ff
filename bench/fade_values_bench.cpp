// Value evaluation as the render, audio and main threads run it: 1,000 value
// commands of 10 values on 100 tracks, evaluated by three threads at once at
// 60 positions a second of playback (every track at every position). Prints
// the evaluations (one track at one position) per second of each thread, and
// the same for a plain loop over the same values in flat arrays (binary
// search and linear interpolation, no commands): the limit. The ratio is
// plain / evaluation (1.00 = as fast as the plain loop; goals: at most 2 for
// the evaluation, 3 for the general entry, 5 with curves). The evaluation is
// the hot callers' (an evaluator of each thread's own for each list); the
// general entry, which every other caller takes, is printed beside it.
//
// A second run gives every tenth command a curve (two reads from the curve
// file under its lock per evaluation of such a command).
//
//   fade_values_bench [seconds per run]
//   fade_values_bench count [positions]
//
// "count" runs a fixed number of positions (default 6,000) on one thread, the
// plain loop, the evaluation, the general entry and the evaluation with curves
// each in a function
// of its own, for an instruction count (callgrind) that a busy machine does
// not disturb: the inclusive cost of RunCount<...> per evaluation.

#include "BenchPrograms.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/ProjectServices.h"
#include "services/SearchPathServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include "../tests/project/MehrSpurProjektFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace fade_values_bench {
namespace {

constexpr int kTracks = 100;
constexpr int kCommands = 1000;
constexpr int kValues = 10;
constexpr int kThreads = 3;
constexpr int64_t kSec = 10000000;
constexpr int64_t kFrame = kSec / 60;

class TBenchValuesCommandClass : public TCustomSubTrackFadeValuesCommandClass {
public:
    QString ClassName() const override { return "TBenchValuesCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackFadeValuesCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int MAXAddress() const override { return 299; }
    int CommandClass_GUID() const override { return 720; }
    int Num_Values() const override { return kValues; }
    float MaxValue(int) const override { return 100.0f; }
};

class TBenchValuesCommand : public TCustomSubTrackFadeValuesCommand {
public:
    explicit TBenchValuesCommand(TCustomCommandListmanager* AOwner)
        : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TBenchValuesCommandClass Instance;
        return Instance;
    }
};

TCustomCommand* TBenchValuesCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TBenchValuesCommand(AOwner);
}
const TCustomCommandClass& TBenchValuesCommandClass::CommandClass() const { return TBenchValuesCommand::Class(); }

// The same commands as flat data for the plain loop.
struct TPlainCommand {
    int64_t Start;
    int64_t Dauer;
    std::array<float, kValues> Values;
};

using TSteady = std::chrono::steady_clock;

// Runs Body(position) on kThreads threads for Seconds, each thread with its own
// Body made by MakeBody(); answers evaluations a second per thread (the mean of
// the threads).
template <typename TMakeBody>
double RunThreads(double Seconds, int64_t Length, TMakeBody MakeBody) {
    std::atomic<bool> Stop{false};
    std::array<int64_t, kThreads> Counts{};
    std::array<double, kThreads> Sinks{};
    std::vector<std::thread> Threads;
    const auto Begin = TSteady::now();
    for (int T = 0; T < kThreads; ++T)
        Threads.emplace_back([&, T] {
            auto Body = MakeBody();
            int64_t Count = 0;
            double Sink = 0;
            int64_t Pos = int64_t(T) * kFrame * 7;
            while (!Stop.load(std::memory_order_relaxed)) {
                for (int Frame = 0; Frame < 60; ++Frame) {
                    Sink += Body(Pos);
                    Count += kTracks;
                    Pos += kFrame;
                    if (Pos > Length) Pos = 0;
                }
            }
            Counts[size_t(T)] = Count;
            Sinks[size_t(T)] = Sink;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    Stop = true;
    for (std::thread& T : Threads) T.join();
    const double Elapsed = std::chrono::duration<double>(TSteady::now() - Begin).count();
    double Sum = 0;
    for (int T = 0; T < kThreads; ++T) Sum += double(Counts[size_t(T)]);
    if (Sinks[0] == 12345.678) std::printf(" ");
    return Sum / kThreads / Elapsed;
}

// Runs Body(position) for Positions frames on the calling thread; answers the
// sum of what Body answered.
template <typename TBody>
[[gnu::noinline]] double RunCount(int Positions, int64_t Length, int Kind, TBody Body) {
    double Sink = Kind;
    int64_t Pos = 0;
    for (int Frame = 0; Frame < Positions; ++Frame) {
        Sink += Body(Pos);
        Pos += kFrame;
        if (Pos > Length) Pos = 0;
    }
    return Sink;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const bool CountMode = argc > 1 && std::string_view(argv[1]) == "count";
    const int Positions = CountMode && argc > 2 ? std::atoi(argv[2]) : 6000;
    const double Seconds = !CountMode && argc > 1 ? std::atof(argv[1]) : 3.0;
    BuildFileTypeTables();
    CreateGlobalSyncThreadAccessManager();
    TSearchPathServices P = SearchPathServices();
    P.CommandClassFromID = [](int ID, const TCustomCommandClass* Default) {
        return ID == 720 ? &TBenchValuesCommand::Class() : Default;
    };
    SetSearchPathServices(P);

    QTemporaryDir Dir;
    TGlobalCurveManager Curves;
    GlobalCurveManager = &Curves;
    TCurve* Curve = new TCurve(&Curves, Dir.filePath("bench.crv"));

    projtest::TMemoryMehrSpurControl Control;
    TMehrSpurProjekt Projekt(nullptr);
    Projekt.ConnectToMehrSpurControl(&Control);
    TCommandListmanager* Manager = Projekt.CommandListManager();
    std::vector<std::vector<TPlainCommand>> Plain(kTracks);
    std::vector<TBenchValuesCommand*> All;
    const int PerTrack = kCommands / kTracks;
    int64_t Length = 0;
    {
        TCommandAccess Access(Manager, true);
        for (int I = 0; I < kCommands; ++I) {
            const int Track = I % kTracks;
            const int Nr = I / kTracks;
            auto* C = new TBenchValuesCommand(Manager);
            C->SetAddress(Track);
            // Fades of 1.5 s every 2 s, tracks shifted against each other.
            const int64_t Start = int64_t(Nr) * 2 * kSec + int64_t(Track) * kSec / 50;
            C->SetStartZeit(Start);
            C->SetDauer(kSec * 3 / 2);
            TPlainCommand Flat{Start, kSec * 3 / 2, {}};
            for (int V = 0; V < kValues; ++V) {
                const float Value = float((I * 7 + V * 13) % 100);
                C->SetValue(V, Value);
                Flat.Values[size_t(V)] = Value;
            }
            C->GetParentCommandList();
            Plain[size_t(Track)].push_back(Flat);
            All.push_back(C);
            Length = std::max(Length, Start + kSec * 2);
        }
    }
    Manager->UpdateLists(true, true);
    std::vector<TCommandList*> Lists;
    for (int T = 0; T < kTracks; ++T) Lists.push_back(Manager->GetCommandList(TBenchValuesCommand::Class(), T, false));
    for (TCommandList* L : Lists)
        if (!L || L->CommandCount() != PerTrack || L->NeedsSorting()) {
            std::printf("setup failed\n");
            return 1;
        }

    // As the hot callers evaluate: an evaluator of their own for each list.
    auto MakeEvaluate = [&] {
        return [&, Evaluators = std::vector<TFadeListEvaluator>(Lists.size())](int64_t Pos) mutable {
            double Sink = 0;
            TFadeListEvaluator* E = Evaluators.data();
            for (TCommandList* L : Lists) {
                float Dest[kValues];
                bool Changed = false;
                TFadeValuesRequest R;
                R.Destination = Dest;
                R.Count = kValues;
                R.Changed = &Changed;
                (E++)->Evaluate(L, Pos, R);
                Sink += Dest[0];
            }
            return Sink;
        };
    };
    // The general entry (every other caller).
    auto EvaluateGeneral = [&](int64_t Pos) {
        double Sink = 0;
        for (TCommandList* L : Lists) {
            float Dest[kValues];
            bool Changed = false;
            CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, Pos, Dest, nullptr, kValues, 0, &Changed, nullptr,
                                                               nullptr, -1);
            Sink += Dest[0];
        }
        return Sink;
    };
    auto Same = [](auto Body) { return [Body] { return Body; }; };
    auto PlainLoop = [&](int64_t Pos) {
        double Sink = 0;
        for (const std::vector<TPlainCommand>& Cmds : Plain) {
            float Dest[kValues];
            const auto It = std::upper_bound(Cmds.begin(), Cmds.end(), Pos,
                                             [](int64_t P, const TPlainCommand& C) { return P < C.Start; });
            if (It == Cmds.begin()) {
                std::fill(Dest, Dest + kValues, 0.0f);
            } else {
                const TPlainCommand& C = *(It - 1);
                const TPlainCommand* Prev = It - 1 == Cmds.begin() ? nullptr : &*(It - 2);
                const float F = std::clamp(float(double(Pos - C.Start) / double(C.Dauer)), 0.0f, 1.0f);
                for (int V = 0; V < kValues; ++V) {
                    const float S = Prev ? Prev->Values[size_t(V)] : 0.0f;
                    Dest[V] = S + (C.Values[size_t(V)] - S) * F;
                }
            }
            Sink += Dest[0];
        }
        return Sink;
    };

    if (CountMode) {
        const double PlainSum = RunCount(Positions, Length, 0, PlainLoop);
        const double EvalSum = RunCount(Positions, Length, 1, MakeEvaluate());
        const double GeneralSum = RunCount(Positions, Length, 3, EvaluateGeneral);
        for (size_t I = 0; I < All.size(); I += 10) All[I]->SetCurveName(Curve->CurveName());
        const double CurveSum =
            RunCount(Positions, Length, 2, [Evaluate = MakeEvaluate()](int64_t Pos) mutable { return Evaluate(Pos); });
        for (TBenchValuesCommand* C : All) C->SetCurveName(QString());
        GlobalCurveManager = nullptr;
        std::printf(
            "%d positions x %d tracks: sums plain %.1f, evaluation %.1f, general entry %.1f, with curves %.1f\n",
            Positions, kTracks, PlainSum, EvalSum - 1, GeneralSum - 3, CurveSum - 2);
        return 0;
    }
    std::printf("%d value commands of %d values on %d tracks, %d threads, 60 positions a second\n", kCommands, kValues,
                kTracks, kThreads);
    const double PlainRate = RunThreads(Seconds, Length, Same(PlainLoop));
    const double EvalRate = RunThreads(Seconds, Length, MakeEvaluate);
    const double GeneralRate = RunThreads(Seconds, Length, Same(EvaluateGeneral));
    std::printf("plain loop:          %12.0f evaluations/s per thread\n", PlainRate);
    std::printf("value evaluation:    %12.0f evaluations/s per thread  ratio plain/evaluation %.2f (goal <= 2)\n",
                EvalRate, PlainRate / EvalRate);
    std::printf("general entry:       %12.0f evaluations/s per thread  ratio plain/evaluation %.2f (goal <= 3)\n",
                GeneralRate, PlainRate / GeneralRate);
    // Real time needs 100 tracks x 60 frames = 6,000 evaluations a second.
    std::printf("headroom over real time (6,000/s):  %.0fx\n", EvalRate / (kTracks * 60.0));

    for (size_t I = 0; I < All.size(); I += 10) All[I]->SetCurveName(Curve->CurveName());
    const double CurveRate = RunThreads(Seconds, Length, MakeEvaluate);
    std::printf("with curves on 10 %%: %12.0f evaluations/s per thread  ratio plain/evaluation %.2f (goal <= 5)\n",
                CurveRate, PlainRate / CurveRate);
    for (TBenchValuesCommand* C : All) C->SetCurveName(QString());
    GlobalCurveManager = nullptr;
    return 0;
}

}  // namespace fade_values_bench

ZEL_BENCH_PROGRAM(fade_values_bench);
