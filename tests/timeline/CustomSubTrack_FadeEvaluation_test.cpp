#include "timeline/Curve_Manager.h"
#include "timeline/SubTrackTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace subtracktest;

namespace {

constexpr int64_t Tick = 1;

// A list evaluated as the hot callers evaluate it: through an evaluator of
// their own that is kept from call to call.
TCustomCommand* ByEvaluator(TFadeListEvaluator& Evaluator, TCommandList* L, int64_t Pos, float* Dest,
                            const float* Defaults, int Count, int First, bool* Changed, float* Targets = nullptr,
                            TQMX_InteractivityValueClass* Input = nullptr, const float* From = nullptr) {
    TFadeValuesRequest R;
    R.Destination = Dest;
    R.Defaults = Defaults;
    R.Count = Count;
    R.First = First;
    R.Changed = Changed;
    R.Targets = Targets;
    R.Interactivity = Input;
    R.FadeFrom = From;
    return Evaluator.Evaluate(L, Pos, R);
}

// One command of a case: start and duration in seconds, value 0, mode, the
// stored tangents of value 0.
struct TCmdSpec {
    double Start;
    double Dauer;
    float Value;
    int Interpolation = fiLinear;
    float TangentPrev = 0.0f;
    float TangentNext = 0.0f;
    int64_t StartOffsetTicks = 0;
};

class FadeEvaluationTest : public CommandModelTest {
protected:
    // Before the manager: the commands drop their curves when they are freed.
    TGlobalCurveManager Curves;
    TTestCommandListmanager Manager;

    void TearDown() override {
        GlobalCurveManager = nullptr;
        CommandModelTest::TearDown();
    }

    template <typename T = TOneValue>
    T* Add(const TCmdSpec& Spec, int Address = 0) {
        auto* C = MakeCommand<T>(Manager, Address, int64_t(Spec.Start * Sec) + Spec.StartOffsetTicks,
                                 int64_t(Spec.Dauer * Sec));
        C->SetValue(0, Spec.Value);
        C->SetInterpolation(Spec.Interpolation);
        C->SetValue_Tangent_Prev(0, Spec.TangentPrev);
        C->SetValue_Tangent_Next(0, Spec.TangentNext);
        return C;
    }
    void UpdatePass() {
        Manager.ResolveLists();
        for (TCustomCommand* C : Manager.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    }
    // A command of three values 1, 2 and 4 from 10 s for 10 s, in its list.
    TThreeValues* AddThreeValues() {
        auto* C = MakeCommand<TThreeValues>(Manager, 0, 10 * Sec, 10 * Sec);
        C->SetValue(0, 1.0f);
        C->SetValue(1, 2.0f);
        C->SetValue(2, 4.0f);
        UpdatePass();
        return C;
    }
    template <typename T = TOneValue>
    TCommandList* List(int Address = 0) {
        return Manager.GetCommandList(T::Class(), Address, true);
    }
};

// Hand-computed values of value 0 for linear, Hermite and curve fades, at the
// ends and between points. Defaults: 0.5 unless the case says none.
TEST_F(FadeEvaluationTest, ValuesAtPositionsTable) {
    struct Case {
        const char* Name;
        std::vector<TCmdSpec> Commands;
        double Position;  // seconds
        int64_t PositionTicks;
        float Expected;
        bool NoDefaults = false;
    };
    const TCmdSpec A{10, 10, 1.0f};
    const std::vector<Case> Cases = {
        {"empty list, no defaults", {}, 5, 0, 0.0f, true},
        {"before the first command", {A}, 5, 0, 0.5f},
        {"at the start: the defaults (f = 0)", {A}, 10, 0, 0.5f},
        {"linear, a quarter", {A}, 12.5, 0, 0.625f},
        {"linear, the middle", {A}, 15, 0, 0.75f},
        {"linear, at the end (f = 1)", {A}, 20, 0, 1.0f},
        {"held one tick after the end", {A}, 20, Tick, 1.0f},
        {"duration 0 switches at its start", {{10, 0, 1.0f}}, 10, 0, 1.0f},
        {"fades from the previous command", {A, {30, 10, 3.0f}}, 35, 0, 2.0f},
        {"previous command held before the next start", {A, {30, 10, 3.0f}}, 29, 0, 1.0f},
        // Hermite with tangents 0 and no joint: start + delta * (3f^2 - 2f^3).
        {"Hermite manual, smooth step at a quarter", {A, {30, 10, 3.0f, fiHermiteManual}}, 32.5, 0, 1.3125f},
        {"Hermite manual, smooth step in the middle", {A, {30, 10, 3.0f, fiHermiteManual}}, 35, 0, 2.0f},
        {"Hermite manual, at the end", {A, {30, 10, 3.0f, fiHermiteManual}}, 40, 0, 3.0f},
        // T0 = TP * delta = 2: 0.5*1 + 0.125*2 + 0.5*3.
        {"Hermite manual, start tangent 1, middle", {A, {30, 10, 3.0f, fiHermiteManual, 1.0f}}, 35, 0, 2.25f},
        // T0 = 2, T1 = (E - S) * IF = 2 through the joint with the next command:
        // 0.84375*1 + 0.140625*2 + 0.15625*3 - 0.046875*2.
        {"Hermite prev, joint with the next command",
         {A, {30, 10, 3.0f, fiHermitePrev, 1.0f}, {40, 10, 5.0f}},
         32.5,
         0,
         1.5f},
        {"Hermite prev, next starts one tick after the end",
         {A, {30, 10, 3.0f, fiHermitePrev, 1.0f}, {40, 10, 5.0f, fiLinear, 0, 0, 1}},
         32.5,
         0,
         1.5f},
        {"Hermite prev, next starts two ticks after the end (no joint)",
         {A, {30, 10, 3.0f, fiHermitePrev, 1.0f}, {40, 10, 5.0f, fiLinear, 0, 0, 2}},
         32.5,
         0,
         1.59375f},
        {"Hermite prev, no next command", {A, {30, 10, 3.0f, fiHermitePrev, 1.0f}}, 32.5, 0, 1.59375f},
        // T1 = (N - S) * D / (ND + D) = (5 - 1) * 10 / 20 = 2.
        {"Hermite prev-next, joint with the next command",
         {A, {30, 10, 3.0f, fiHermitePrevNext, 1.0f}, {40, 10, 5.0f}},
         32.5,
         0,
         1.5f},
        // The previous command ends exactly at this start: no joint with it.
        {"Hermite, previous ends at this start",
         {A, {30, 10, 3.0f, fiHermitePrevNext}, {40, 10, 5.0f, fiHermitePrevNext}},
         42.5,
         0,
         3.3125f},
    };
    for (const Case& C : Cases) {
        TTestCommandListmanager Local;
        for (const TCmdSpec& Spec : C.Commands) {
            auto* Cmd = MakeCommand<TOneValue>(Local, 0, int64_t(Spec.Start * Sec) + Spec.StartOffsetTicks,
                                               int64_t(Spec.Dauer * Sec));
            Cmd->SetValue(0, Spec.Value);
            Cmd->SetInterpolation(Spec.Interpolation);
            Cmd->SetValue_Tangent_Prev(0, Spec.TangentPrev);
            Cmd->SetValue_Tangent_Next(0, Spec.TangentNext);
        }
        Local.ResolveLists();
        for (TCustomCommand* Cmd : Local.Chain()) Cmd->CheckRecalcCalulatedPositions(true, true);
        TCommandList* L = Local.GetCommandList(TOneValue::Class(), 0, true);
        float Dest[1] = {-7.0f};
        const float Defaults[1] = {0.5f};
        const int64_t Pos = int64_t(C.Position * Sec) + C.PositionTicks;
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, Pos, Dest, C.NoDefaults ? nullptr : Defaults, 1, 0,
                                                           nullptr, nullptr, nullptr, -1);
        EXPECT_NEAR(Dest[0], C.Expected, 1e-6) << C.Name;
    }
}

// A curve reshapes the fade factor: the new curve's half cosine, and a curve
// of zeros that keeps the start values through the whole fade.
TEST_F(FadeEvaluationTest, CurveReshapesTheFade) {
    QTemporaryDir Dir;
    GlobalCurveManager = &Curves;
    auto* Cosine = new TCurve(&Curves, Dir.filePath("cosine.crv"));
    Curves.InitializeNewCurves = false;
    auto* Zeros = new TCurve(&Curves, Dir.filePath("zeros.crv"));
    for (int I = 0; I < 10; ++I) Zeros->SetValueAtPosititon(I, 0);

    auto* Cmd = Add({10, 10, 1.0f});
    UpdatePass();
    const float Defaults[1] = {0.5f};
    auto At = [&](double Seconds) {
        float Dest[1] = {0.0f};
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(List(), int64_t(Seconds * Sec), Dest, Defaults, 1, 0,
                                                           nullptr, nullptr, nullptr, -1);
        return Dest[0];
    };
    Cmd->SetCurveName(Cosine->CurveName());
    ASSERT_EQ(Cmd->Curve(), Cosine);
    // 101 samples s(i) = (sin(i / 100 * pi - pi / 2) + 1) / 2: factor 0.5 lies
    // at x = 50.5, half way from s(50) = 0.5 to s(51) = 0.5157054, so
    // f = 0.5078527 and the value 0.5 + 0.5 * f.
    EXPECT_NEAR(At(15), 0.7539263f, 1e-6);
    // Factor 0.25: x = 25.25 between s(25) = 0.1464466 and s(26) = 0.1577264.
    EXPECT_NEAR(At(12.5), 0.5746333f, 1e-6);
    EXPECT_NEAR(At(20), 1.0f, 1e-6);

    Cmd->SetCurveName(Zeros->CurveName());
    EXPECT_NEAR(At(10), 0.5f, 1e-6);
    EXPECT_NEAR(At(15), 0.5f, 1e-6);
    EXPECT_NEAR(At(18.9), 0.5f, 1e-6);
    // Past the last sample the curve goes to 1: half way at 0.95.
    EXPECT_NEAR(At(19.5), 0.75f, 1e-6);
    Cmd->SetCurveName(QString());
    EXPECT_EQ(Cmd->Curve(), nullptr);
}

TEST_F(FadeEvaluationTest, RotationFadesStartFromZeroAtWholeTurns) {
    struct Case {
        float From;
        float Expected;
    };
    for (const Case& C : {Case{360.0f, 200.0f}, Case{720.0f, 200.0f}, Case{359.99f, 379.995f}}) {
        TTestCommandListmanager Local;
        auto* A = MakeCommand<TRotationValue>(Local, 0, 10 * Sec, 0);
        A->SetValue(0, C.From);
        auto* B = MakeCommand<TRotationValue>(Local, 0, 20 * Sec, 10 * Sec);
        B->SetValue(0, 400.0f);
        Local.ResolveLists();
        float Dest[1] = {0};
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(Local.GetCommandList(TRotationValue::Class(), 0, true),
                                                           25 * Sec, Dest, nullptr, 1, 0, nullptr, nullptr, nullptr,
                                                           -1);
        EXPECT_NEAR(Dest[0], C.Expected, 1e-3) << C.From;
    }
}

// A call with first > 0 writes only first..last; the targets receive the
// command's values; the changed flag is only ever set.
TEST_F(FadeEvaluationTest, PartialCallsTargetsAndChangedFlag) {
    auto* Cmd = AddThreeValues();
    TCommandList* L = List<TThreeValues>();
    std::array<float, 4> Dest{-1, -1, -1, -1};
    std::array<float, 4> Targets{-1, -1, -1, -1};
    bool Changed = false;
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Dest.data(), nullptr, 2, 1, &Changed,
                                                                 Targets.data(), nullptr, -1),
              Cmd);
    EXPECT_EQ(Dest, (std::array<float, 4>{-1, 1.0f, 2.0f, -1}));
    EXPECT_EQ(Targets, (std::array<float, 4>{-1, 2.0f, 4.0f, -1}));
    EXPECT_TRUE(Changed);

    // The same values again: the flag is not touched either way.
    Changed = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Dest.data(), nullptr, 2, 1, &Changed, nullptr,
                                                       nullptr, -1);
    EXPECT_FALSE(Changed);
    Changed = true;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Dest.data(), nullptr, 2, 1, &Changed, nullptr,
                                                       nullptr, -1);
    EXPECT_TRUE(Changed);
    // A move of 1e-7 is no change.
    Changed = false;
    Dest[1] += 1e-7f;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Dest.data(), nullptr, 2, 1, &Changed, nullptr,
                                                       nullptr, -1);
    EXPECT_FALSE(Changed);

    // Before the command: the targets receive the defaults.
    const std::array<float, 4> Defaults{9, 8, 7, 6};
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 5 * Sec, Dest.data(), Defaults.data(), 3, 0, nullptr,
                                                       Targets.data(), nullptr, -1);
    EXPECT_EQ(Targets, (std::array<float, 4>{9, 8, 7, -1}));
    EXPECT_EQ(Dest, (std::array<float, 4>{9, 8, 7, -1}));
}

// The values are worked in place: a destination that is also the values the
// first command fades from (or the defaults) gives what separate arrays give.
TEST_F(FadeEvaluationTest, DestinationThatIsAlsoTheSourceFadesAsSeparateArrays) {
    AddThreeValues();
    TCommandList* L = List<TThreeValues>();
    const std::array<float, 3> From{3.0f, 6.0f, 0.0f};
    std::array<float, 3> Apart{};
    bool ChangedApart = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Apart.data(), nullptr, 3, 0, &ChangedApart, nullptr,
                                                       nullptr, -1, From.data());
    std::array<float, 3> InPlace = From;
    bool ChangedInPlace = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, InPlace.data(), nullptr, 3, 0, &ChangedInPlace,
                                                       nullptr, nullptr, -1, InPlace.data());
    EXPECT_EQ(Apart, (std::array<float, 3>{2.0f, 4.0f, 2.0f}));
    EXPECT_EQ(InPlace, Apart);
    EXPECT_TRUE(ChangedInPlace);

    // Before the command the defaults stand: in place they are no change.
    std::array<float, 3> Defaults = From;
    bool Changed = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 5 * Sec, Defaults.data(), Defaults.data(), 3, 0, &Changed,
                                                       nullptr, nullptr, -1);
    EXPECT_EQ(Defaults, From);
    EXPECT_FALSE(Changed);
}

// The list's evaluation gives bit for bit what the command in force gives on
// its own (which finds its neighbours itself), for linear, held, Hermite and
// curved fades, before the first command, with and without defaults, fade-from
// values, targets and live input, for the whole value range and a part of it.
TEST_F(FadeEvaluationTest, ListEvaluationEqualsTheCommandInForce) {
    QTemporaryDir Dir;
    GlobalCurveManager = &Curves;
    auto* Cosine = new TCurve(&Curves, Dir.filePath("cosine.crv"));
    struct TSpec {
        double Start, Dauer;
        int Interpolation;
        bool Curved;
    };
    const TSpec Specs[] = {{10, 4, fiLinear, false},          {16, 0, fiLinear, false}, {18, 6, fiLinear, true},
                           {22, 5, fiHermitePrevNext, false}, {30, 3, fiLinear, false}, {33, 2, fiHermiteNext, false}};
    int N = 0;
    for (const TSpec& S : Specs) {
        auto* C = MakeCommand<TThreeValues>(Manager, 0, int64_t(S.Start * Sec), int64_t(S.Dauer * Sec));
        for (int V = 0; V < 3; ++V) C->SetValue(V, float((N * 37 + V * 11) % 23) - 7.5f);
        C->SetInterpolation(S.Interpolation);
        if (S.Curved) C->SetCurveName(Cosine->CurveName());
        ++N;
    }
    UpdatePass();
    TCommandList* L = List<TThreeValues>();
    const float Defaults[3] = {0.25f, -3.0f, 9.5f};
    const float From[3] = {4.0f, 1.5f, -2.0f};
    // Live input that lifts every value it is given.
    struct TLift final : TQMX_InteractivityValueClass {
        bool Calculate(float* Values, int Count, const int64_t*, bool) override {
            for (int I = 0; I < Count; ++I) Values[I] += 0.5f;
            return true;
        }
    } Lift;
    std::array<TFadeListEvaluator, 32> Evaluators;
    for (int64_t Pos = 8 * Sec; Pos <= 40 * Sec; Pos += Sec / 7) {
        for (int Kind = 0; Kind < 32; ++Kind) {
            const float* Def = Kind & 1 ? Defaults : nullptr;
            const float* Fade = Kind & 2 ? From : nullptr;
            const int First = Kind & 4 ? 1 : 0;
            const bool WithTargets = Kind & 8;
            TQMX_InteractivityValueClass* Input = Kind & 16 ? &Lift : nullptr;
            const int Count = 3 - First;
            std::array<float, 3> ByList{1.0f, 2.0f, 3.0f};
            std::array<float, 3> ByCommand = ByList;
            std::array<float, 3> TargetsList{-1.0f, -1.0f, -1.0f};
            std::array<float, 3> TargetsCommand = TargetsList;
            bool ChangedList = false;
            bool ChangedCommand = false;
            TCustomCommand* InForce = L->LastCommandInPosition(Pos);
            TCustomCommand* Answer = CalcFadeValueFor_CustomSubTrackSetValueCommandList(
                L, Pos, ByList.data(), Def, Count, First, &ChangedList, WithTargets ? TargetsList.data() : nullptr,
                Input, -1, Fade);
            CalcFadeValueFor_CustomSubTrackSetValueCommand(
                InForce, Pos, ByCommand.data(), Def, Count, First, &ChangedCommand,
                WithTargets ? TargetsCommand.data() : nullptr, Input, -1, Fade);
            std::array<float, 3> ByEval{1.0f, 2.0f, 3.0f};
            std::array<float, 3> TargetsEval{-1.0f, -1.0f, -1.0f};
            bool ChangedEval = false;
            TCustomCommand* EvalAnswer =
                ByEvaluator(Evaluators[size_t(Kind)], L, Pos, ByEval.data(), Def, Count, First, &ChangedEval,
                            WithTargets ? TargetsEval.data() : nullptr, Input, Fade);
            SCOPED_TRACE(testing::Message() << "position " << Pos << " kind " << Kind);
            EXPECT_EQ(Answer, InForce);
            EXPECT_EQ(ByList, ByCommand);
            EXPECT_EQ(TargetsList, TargetsCommand);
            EXPECT_EQ(ChangedList, ChangedCommand);
            EXPECT_EQ(EvalAnswer, InForce);
            EXPECT_EQ(ByEval, ByCommand);
            EXPECT_EQ(TargetsEval, TargetsCommand);
            EXPECT_EQ(ChangedEval, ChangedCommand);
        }
    }
}

// Each thread evaluates a list from its own copy of the list's layout. Every
// kind of edit after the copy was taken shows in the next evaluation: the
// list's evaluation still gives bit for bit what the command in force gives
// on its own, and the command it answers is the one the list's own search
// finds. Each case edits a list of its own (one address each).
TEST_F(FadeEvaluationTest, ListEvaluationFollowsEveryEditAfterItsCopyWasTaken) {
    QTemporaryDir Dir;
    GlobalCurveManager = &Curves;
    auto* Cosine = new TCurve(&Curves, Dir.filePath("cosine.crv"));
    using TCmds = std::vector<TThreeValues*>;
    struct TEdit {
        const char* Name;
        std::function<void(TCmds&, int Address)> Apply;
        // Edits of times wait for the update pass; the others show at once.
        bool Pass = true;
    };
    const std::vector<TEdit> Edits = {
        {"a value", [](TCmds& C, int) { C[1]->SetValue(0, 123.0f); }, false},
        {"a start within the order", [](TCmds& C, int) { C[1]->SetStartZeit(C[1]->StartZeit() + Sec / 2); }},
        {"a start past the next command", [](TCmds& C, int) { C[1]->SetStartZeit(C[2]->StartZeit() + Sec); }},
        {"a duration", [](TCmds& C, int) { C[0]->SetDauer(Sec / 3); }},
        {"a duration to nothing", [](TCmds& C, int) { C[2]->SetDauer(0); }},
        {"stretched to the next, which then moves",
         [](TCmds& C, int) {
             C[0]->SetStretchToNext(true);
             C[1]->SetStartZeit(C[1]->StartZeit() + 2 * Sec);
         }},
        {"a command added between two",
         [this](TCmds& C, int Address) {
             auto* N = MakeCommand<TThreeValues>(Manager, Address, C[1]->StartZeit() + Sec, 2 * Sec);
             N->SetValue(1, -40.0f);
         }},
        {"a command added before the first",
         [this](TCmds&, int Address) { MakeCommand<TThreeValues>(Manager, Address, Sec, Sec)->SetValue(2, 7.0f); }},
        {"a command freed", [](TCmds& C, int) { delete C[1]; }},
        {"a command moved to another list", [](TCmds& C, int Address) { C[2]->SetAddress(Address + 50); }},
        {"the interpolation", [](TCmds& C, int) { C[1]->SetInterpolation(fiHermitePrevNext); }, false},
        {"a curve", [&](TCmds& C, int) { C[2]->SetCurveName(Cosine->CurveName()); }, false},
        {"a curve removed",
         [&](TCmds& C, int) {
             C[2]->SetCurveName(Cosine->CurveName());
             C[2]->SetCurveName(QString());
         },
         false},
    };
    const float Defaults[3] = {0.25f, -3.0f, 9.5f};
    // Kept through every stage of a case, as a device keeps its own.
    TFadeListEvaluator Evaluator;
    // Backwards: from the last position, which the stage before ended at.
    auto Compare = [&](TCommandList* L, const char* Stage, bool Backwards = false) {
        for (int64_t Step = 0; Step <= 150; ++Step) {
            const int64_t Pos = (Backwards ? 150 - Step : Step) * Sec / 5;
            std::array<float, 3> ByList{1.0f, 2.0f, 3.0f};
            std::array<float, 3> ByCommand = ByList;
            bool ChangedList = false;
            bool ChangedCommand = false;
            TCustomCommand* InForce = L->LastCommandInPosition(Pos);
            TCustomCommand* Answer = CalcFadeValueFor_CustomSubTrackSetValueCommandList(
                L, Pos, ByList.data(), Defaults, 3, 0, &ChangedList, nullptr, nullptr, -1);
            CalcFadeValueFor_CustomSubTrackSetValueCommand(InForce, Pos, ByCommand.data(), Defaults, 3, 0,
                                                           &ChangedCommand, nullptr, nullptr, -1);
            std::array<float, 3> ByEval{1.0f, 2.0f, 3.0f};
            bool ChangedEval = false;
            TCustomCommand* EvalAnswer = ByEvaluator(Evaluator, L, Pos, ByEval.data(), Defaults, 3, 0, &ChangedEval);
            SCOPED_TRACE(testing::Message() << Stage << " position " << Pos);
            ASSERT_EQ(Answer, InForce);
            ASSERT_EQ(ByList, ByCommand);
            ASSERT_EQ(ChangedList, ChangedCommand);
            ASSERT_EQ(EvalAnswer, InForce);
            ASSERT_EQ(ByEval, ByCommand);
            ASSERT_EQ(ChangedEval, ChangedCommand);
        }
    };
    for (size_t E = 0; E < Edits.size(); ++E) {
        SCOPED_TRACE(Edits[E].Name);
        const int Address = int(E);
        TCmds Cmds;
        for (int I = 0; I < 4; ++I) {
            auto* C = MakeCommand<TThreeValues>(Manager, Address, int64_t(4 + 6 * I) * Sec, 4 * Sec);
            for (int V = 0; V < 3; ++V) C->SetValue(V, float((I * 37 + V * 11) % 23) - 7.5f);
            Cmds.push_back(C);
        }
        UpdatePass();
        TCommandList* L = List<TThreeValues>(Address);
        // The first pass takes the copy, the second runs from it.
        Compare(L, "before");
        Compare(L, "from the copy");
        Edits[E].Apply(Cmds, Address);
        if (Edits[E].Pass) UpdatePass();
        // First where the calls before the edit ended.
        Compare(L, "after, backwards", true);
        Compare(L, "after");
    }
}

// Every length of value range, up to beyond the unrolled ones (11 and 19
// values take every width of the loops: eight, four, two and one at a time);
// the list's evaluation and an evaluator still give what the command in force
// gives, also when the destination is the fade-from or default values
// themselves or overlaps them one value along, and each notes a change of
// any single value alike.
template <typename TValues, int N>
void ExpectEveryRangeEqualsTheCommandInForce(TTestCommandListmanager& Manager, const std::function<void()>& Pass) {
    for (int I = 0; I < 4; ++I) {
        auto* C = MakeCommand<TValues>(Manager, 0, int64_t(4 + 6 * I) * Sec, 4 * Sec);
        for (int V = 0; V < N; ++V) C->SetValue(V, float((I * 37 + V * 11) % 23) * 1.37f - 7.5f);
    }
    Pass();
    TCommandList* L = Manager.GetCommandList(TValues::Class(), 0, false);
    ASSERT_NE(L, nullptr);
    enum { Apart, DestIsFrom, DestIsDefaults, DestOneAlongFrom, DestOneBeforeFrom };
    enum TBy { ByList, ByCommand, ByEval };
    using TBuf = std::array<float, N + 2>;
    // One for each kind of call, kept from position to position; First takes
    // every range that ends at the last value.
    std::array<std::array<TFadeListEvaluator, N>, DestOneBeforeFrom + 1> Evaluators;
    std::array<float, N> Defaults;
    for (size_t I = 0; I < Defaults.size(); ++I) Defaults[I] = float(I) - 4.25f;
    for (int64_t Pos = 0; Pos <= 30 * Sec; Pos += Sec / 3)
        for (int Alias = Apart; Alias <= DestOneBeforeFrom; ++Alias)
            for (int First = 0; First < N; ++First) {
                const int Count = N - First;
                TFadeListEvaluator& Evaluator = Evaluators[size_t(Alias)][size_t(First)];
                // Room for one value on either side of the N.
                auto Run = [&](TBuf& Buf, TBy By, bool* Changed) {
                    float* Dest = Buf.data() + 1;
                    const float* From = nullptr;
                    const float* Def = Defaults.data();
                    switch (Alias) {
                        case DestIsFrom:
                            From = Dest;
                            break;
                        case DestIsDefaults:
                            Def = Dest;
                            break;
                        case DestOneAlongFrom:
                            From = Buf.data();
                            break;
                        case DestOneBeforeFrom:
                            From = Buf.data() + 2;
                            break;
                        default:
                            break;
                    }
                    TCustomCommand* InForce = L->LastCommandInPosition(Pos);
                    if (By == ByList)
                        return CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, Pos, Dest, Def, Count, First,
                                                                                  Changed, nullptr, nullptr, -1, From);
                    if (By == ByEval)
                        return ByEvaluator(Evaluator, L, Pos, Dest, Def, Count, First, Changed, nullptr, nullptr, From);
                    CalcFadeValueFor_CustomSubTrackSetValueCommand(InForce, Pos, Dest, Def, Count, First, Changed,
                                                                   nullptr, nullptr, -1, From);
                    return InForce;
                };
                // Moved: -1 the buffer as it starts, else the index whose
                // value is moved from what the evaluation wrote.
                for (int Moved = -1; Moved < Count; ++Moved) {
                    TBuf ListBuf;
                    for (size_t I = 0; I < ListBuf.size(); ++I) ListBuf[I] = float(I) * 0.5f - 2.0f;
                    if (Moved >= 0) {
                        bool Ignored = false;
                        Run(ListBuf, ByCommand, &Ignored);
                        ListBuf[size_t(1 + First + Moved)] += 0.25f;
                    }
                    TBuf CommandBuf = ListBuf;
                    TBuf EvalBuf = ListBuf;
                    bool ChangedList = false;
                    bool ChangedCommand = false;
                    bool ChangedEval = false;
                    TCustomCommand* Answer = Run(ListBuf, ByList, &ChangedList);
                    TCustomCommand* InForce = Run(CommandBuf, ByCommand, &ChangedCommand);
                    TCustomCommand* EvalAnswer = Run(EvalBuf, ByEval, &ChangedEval);
                    SCOPED_TRACE(testing::Message() << "position " << Pos << " alias " << Alias << " first " << First
                                                    << " moved " << Moved);
                    ASSERT_EQ(Answer, InForce);
                    ASSERT_EQ(ListBuf, CommandBuf);
                    ASSERT_EQ(ChangedList, ChangedCommand);
                    ASSERT_EQ(EvalAnswer, InForce);
                    ASSERT_EQ(EvalBuf, CommandBuf);
                    ASSERT_EQ(ChangedEval, ChangedCommand);
                    if (Alias == Apart && Moved >= 0) ASSERT_TRUE(ChangedCommand);
                }
            }
}

TEST_F(FadeEvaluationTest, ListEvaluationOfEveryRangeEqualsTheCommandInForce) {
    ExpectEveryRangeEqualsTheCommandInForce<TTestValuesCommand<5, 11, -1000, 1000>, 11>(Manager,
                                                                                        [this] { UpdatePass(); });
    ExpectEveryRangeEqualsTheCommandInForce<TTestValuesCommand<6, 19, -1000, 1000>, 19>(Manager,
                                                                                        [this] { UpdatePass(); });
}

// Broken limits are logged and nothing outside them is read or written.
TEST_F(FadeEvaluationTest, LimitsAreLoggedAndNothingIsWritten) {
    auto* Cmd = MakeCommand<TThreeValues>(Manager, 0, 10 * Sec, 10 * Sec);
    UpdatePass();
    std::array<float, 600> Dest;
    Dest.fill(-1);
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommand(Cmd, 15 * Sec, Dest.data(), nullptr, 501, 1, nullptr,
                                                             nullptr, nullptr, -1),
              nullptr);
    EXPECT_EQ(CountLog("Number of values greater than allowed (502 MAX=501)"), 1);
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommand(Cmd, 15 * Sec, Dest.data(), nullptr, 3, 1, nullptr,
                                                             nullptr, nullptr, -1),
              Cmd);
    EXPECT_EQ(CountLog("(4 MAX[TTestValuesCommand1]=3)"), 1);
    for (float V : Dest) ASSERT_EQ(V, -1.0f);
}

TEST_F(FadeEvaluationTest, SameStartTheCommandSortedLastIsInForce) {
    auto* A = Add({10, 10, 1.0f});
    auto* B = Add({10, 10, 2.0f});
    UpdatePass();
    TCommandList* L = List();
    ASSERT_EQ(L->CommandCount(), 2);
    float Dest[1] = {0};
    TCustomCommand* InForce = CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Dest, nullptr, 1, 0,
                                                                                 nullptr, nullptr, nullptr, -1);
    EXPECT_EQ(InForce, L->GetCommand(1));
    EXPECT_TRUE(InForce == A || InForce == B);
}

// The evaluation never sorts a list: a list waiting for its sorting gives the
// defaults and stays as it is until the main thread sorts it.
TEST_F(FadeEvaluationTest, EvaluationNeverSortsAList) {
    auto* A = Add({10, 10, 1.0f});
    Add({30, 10, 3.0f});
    UpdatePass();
    TCommandList* L = List();
    L->MarkNeedsSorting(true);
    float Dest[1] = {-1};
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 35 * Sec, Dest, nullptr, 1, 0, nullptr, nullptr,
                                                                 nullptr, -1),
              nullptr);
    TFadeListEvaluator Evaluator;
    EXPECT_EQ(ByEvaluator(Evaluator, L, 35 * Sec, Dest, nullptr, 1, 0, nullptr), nullptr);
    EXPECT_TRUE(L->NeedsSorting());
    // The command form reads no neighbour of an unsorted list either.
    A->CalcValuesAtPosition(15 * Sec, Dest, nullptr, 1);
    EXPECT_NEAR(Dest[0], 0.5f, 1e-6);
    EXPECT_TRUE(L->NeedsSorting());
}

// An evaluator follows the list and the value range it is given from call to
// call, and answers a second thread as the list evaluation does without
// touching what it keeps for its first.
TEST_F(FadeEvaluationTest, AnEvaluatorFollowsItsListsAndServesOneThread) {
    for (int Address = 0; Address < 2; ++Address)
        for (int I = 0; I < 6; ++I) {
            auto* C = MakeCommand<TThreeValues>(Manager, Address, int64_t(3 + 5 * I + Address) * Sec, 3 * Sec);
            for (int V = 0; V < 3; ++V) C->SetValue(V, float((I * 13 + V * 7 + Address * 5) % 17) - 4.5f);
        }
    UpdatePass();
    TCommandList* Lists[2] = {List<TThreeValues>(0), List<TThreeValues>(1)};
    const float Defaults[3] = {0.5f, 1.5f, -2.5f};
    TFadeListEvaluator Evaluator;
    // Compares the evaluator with the list evaluation at every position, the
    // two lists taking turns every Run positions, the value range changing
    // every few positions.
    auto Compare = [&](int Run) {
        int Failures = 0;
        for (int Step = 0; Step < 400; ++Step) {
            TCommandList* L = Lists[(Step / Run) % 2];
            const int64_t Pos = int64_t(Step) * Sec / 10;
            const int First = (Step / 5) % 2;
            const int Count = 3 - First - (Step / 11) % 2;
            std::array<float, 3> ByList{};
            std::array<float, 3> ByEval{};
            bool ChangedList = false;
            bool ChangedEval = false;
            TCustomCommand* Answer = CalcFadeValueFor_CustomSubTrackSetValueCommandList(
                L, Pos, ByList.data(), Defaults, Count, First, &ChangedList, nullptr, nullptr, -1);
            TCustomCommand* EvalAnswer =
                ByEvaluator(Evaluator, L, Pos, ByEval.data(), Defaults, Count, First, &ChangedEval);
            if (Answer != EvalAnswer || ByList != ByEval || ChangedList != ChangedEval) ++Failures;
        }
        return Failures;
    };
    for (int Run : {1, 7, 400}) EXPECT_EQ(Compare(Run), 0) << "lists in turns of " << Run;
    int Failures = -1;
    std::thread([&] { Failures = Compare(3); }).join();
    EXPECT_EQ(Failures, 0) << "on a second thread";
    EXPECT_EQ(Compare(5), 0) << "back on the first";
}

// One evaluator asked in turn for every kind of request (two destinations,
// with and without Changed, two value ranges, a destination that is the
// fade-from values) at the positions around each command's start, the end of
// its fade and the next command's start, tick by tick: it answers what the
// command in force gives on its own, values, Changed and command alike.
TEST_F(FadeEvaluationTest, AnEvaluatorAskedForEveryKindInTurnAnswersAsTheCommandInForce) {
    QTemporaryDir Dir;
    GlobalCurveManager = &Curves;
    auto* Ramp = new TCurve(&Curves, Dir.filePath("ramp.crv"));
    struct TSpec {
        double Start, Dauer;
        bool Curved;
    };
    // A first command (it fades from the defaults or the fade-from values), a
    // fade cut by the next start, a held command, a curved one, a last one.
    const TSpec Specs[] = {{2, 3, false}, {6, 4, false}, {8, 0, false}, {9, 2, true}, {14, 1, false}};
    std::vector<int64_t> Positions;
    std::vector<TThreeValues*> Cmds;
    int N = 0;
    for (const TSpec& S : Specs) {
        auto* C = MakeCommand<TThreeValues>(Manager, 0, int64_t(S.Start * Sec), int64_t(S.Dauer * Sec));
        for (int V = 0; V < 3; ++V) C->SetValue(V, float((N * 29 + V * 13) % 19) - 6.25f);
        if (S.Curved) C->SetCurveName(Ramp->CurveName());
        Cmds.push_back(C);
        ++N;
        for (const int64_t At : {int64_t(S.Start * Sec), int64_t((S.Start + S.Dauer) * Sec)})
            for (int64_t D = -2; D <= 2; ++D) Positions.push_back(At + D * Tick);
        Positions.push_back(int64_t((S.Start + S.Dauer / 2) * Sec));
    }
    UpdatePass();
    TCommandList* L = List<TThreeValues>();
    const float Defaults[3] = {0.5f, -1.5f, 2.5f};
    TFadeListEvaluator Evaluator;
    std::array<float, 3> A{}, B{}, Reference{};
    int Kind = 0;
    // The evaluator and the general entry (which keeps the leaf of the
    // request that fitted last), forwards, backwards and forwards again, the
    // values edited between the rounds (no layout change: the leaves read
    // them where they are stored).
    for (const bool General : {false, true})
        for (int Round = 0; Round < 3; ++Round) {
            if (Round == 1) std::reverse(Positions.begin(), Positions.end());
            if (Round == 2) std::sort(Positions.begin(), Positions.end());
            for (TThreeValues* C : Cmds) C->SetValue(1, C->GetValue(1) + 0.75f);
            for (const int64_t Pos : Positions)
                for (int Turn = 0; Turn < 5; ++Turn, ++Kind) {
                    std::array<float, 3>& Dest = Kind % 3 == 1 ? B : A;
                    const bool WithChanged = Kind % 2 == 0;
                    const int First = Kind % 5 == 3 ? 1 : 0;
                    const int Count = 3 - First;
                    // Every seventh call fades from what the destination holds.
                    const float* From = Kind % 7 == 0 ? Dest.data() : nullptr;
                    Reference = Dest;
                    bool ChangedReference = false;
                    bool ChangedEval = false;
                    TCustomCommand* InForce = L->LastCommandInPosition(Pos);
                    CalcFadeValueFor_CustomSubTrackSetValueCommand(InForce, Pos, Reference.data(), Defaults, Count,
                                                                   First, WithChanged ? &ChangedReference : nullptr,
                                                                   nullptr, nullptr, -1,
                                                                   From == Dest.data() ? Reference.data() : From);
                    bool* Changed = WithChanged ? &ChangedEval : nullptr;
                    TCustomCommand* Answer =
                        General ? CalcFadeValueFor_CustomSubTrackSetValueCommandList(
                                      L, Pos, Dest.data(), Defaults, Count, First, Changed, nullptr, nullptr, -1, From)
                                : ByEvaluator(Evaluator, L, Pos, Dest.data(), Defaults, Count, First, Changed, nullptr,
                                              nullptr, From);
                    SCOPED_TRACE(testing::Message() << (General ? "general entry" : "evaluator") << " round " << Round
                                                    << " position " << Pos << " kind " << Kind);
                    ASSERT_EQ(Answer, InForce);
                    ASSERT_EQ(Dest, Reference);
                    ASSERT_EQ(ChangedEval, ChangedReference);
                }
        }
}

// Three threads evaluate the same lists at once (the render, audio and main
// threads), by the list evaluation, by evaluators of their own and by
// evaluators they share; run under ThreadSanitizer by the tsan preset.
TEST_F(FadeEvaluationTest, ThreeThreadsEvaluateAtOnce) {
    QTemporaryDir Dir;
    auto* Curve = new TCurve(&Curves, Dir.filePath("ramp.crv"));
    GlobalCurveManager = &Curves;
    for (int Address = 0; Address < 4; ++Address)
        for (int I = 0; I < 50; ++I) {
            auto* C = Add<TThreeValues>({double(I * 2), 1.5, float(I % 7), I % 5, 0.5f, 0.25f}, Address);
            C->SetValue(2, float(I));
            if (I % 3 == 0) C->SetCurveName(Curve->CurveName());
        }
    UpdatePass();
    std::vector<TCommandList*> Lists;
    for (int Address = 0; Address < 4; ++Address) Lists.push_back(List<TThreeValues>(Address));
    std::vector<TFadeListEvaluator> Shared(Lists.size());
    // Evaluators: null for the list evaluation.
    auto Run = [&](std::vector<TFadeListEvaluator>* Evaluators) {
        double Sum = 0;
        for (int Step = 0; Step < 2000; ++Step) {
            const int64_t Pos = int64_t(Step) * Sec / 20;
            for (size_t I = 0; I < Lists.size(); ++I) {
                float Dest[3] = {0, 0, 0};
                bool Changed = false;
                if (Evaluators)
                    ByEvaluator((*Evaluators)[I], Lists[I], Pos, Dest, nullptr, 3, 0, &Changed);
                else
                    CalcFadeValueFor_CustomSubTrackSetValueCommandList(Lists[I], Pos, Dest, nullptr, 3, 0, &Changed,
                                                                       nullptr, nullptr, -1);
                Sum += double(Dest[0]) + Dest[1] + Dest[2];
            }
        }
        return Sum;
    };
    // The expected sums from one thread first.
    const double Expected = Run(nullptr);
    std::array<std::array<double, 3>, 3> Sums{};
    std::vector<std::thread> Threads;
    for (int T = 0; T < 3; ++T)
        Threads.emplace_back([&, T] {
            std::vector<TFadeListEvaluator> Own(Lists.size());
            Sums[size_t(T)] = {Run(nullptr), Run(&Own), Run(&Shared)};
        });
    for (std::thread& T : Threads) T.join();
    for (const auto& ByWay : Sums)
        for (double S : ByWay) EXPECT_EQ(S, Expected);
    for (TCommandList* L : Lists) EXPECT_FALSE(L->NeedsSorting());
}

// A list evaluated while its thread ends, after the thread's table of list
// copies is gone (by an object of the thread's own storage made before the
// table), gives the same values.
TEST_F(FadeEvaluationTest, AnEvaluationWhileItsThreadEndsGivesTheSameValues) {
    AddThreeValues();
    TCommandList* L = List<TThreeValues>();
    std::array<float, 3> Expected{};
    CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, 15 * Sec, Expected.data(), nullptr, 3, 0, nullptr, nullptr,
                                                       nullptr, -1);
    static std::array<float, 3> AtTheEnd;
    static TCommandList* Evaluated;
    AtTheEnd = {-1, -1, -1};
    Evaluated = L;
    std::thread([] {
        struct TLast {
            ~TLast() {
                CalcFadeValueFor_CustomSubTrackSetValueCommandList(Evaluated, 15 * Sec, AtTheEnd.data(), nullptr, 3, 0,
                                                                   nullptr, nullptr, nullptr, -1);
            }
        };
        thread_local TLast Last;
        (void)&Last;
        std::array<float, 3> During{};
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(Evaluated, 15 * Sec, During.data(), nullptr, 3, 0, nullptr,
                                                           nullptr, nullptr, -1);
    }).join();
    EXPECT_EQ(AtTheEnd, Expected);
}

}  // namespace

// The general entry keeps the leaf of the request that fitted last: an edit
// of the list's layout between two calls at the same position (a command
// added before the one in force, a start moved over it) gives the values of
// the list as it is now.
TEST_F(FadeEvaluationTest, GeneralEntryAtTheSamePositionFollowsAnEditOfTheLayout) {
    const float Defaults[3] = {0.25f, -3.0f, 9.5f};
    const std::vector<std::function<void(std::vector<TThreeValues*>&, int)>> Edits = {
        [this](std::vector<TThreeValues*>&, int A) {
            MakeCommand<TThreeValues>(Manager, A, 5 * Sec, Sec)->SetValue(0, 7);
        },
        [](std::vector<TThreeValues*>& C, int) { C[0]->SetStartZeit(13 * Sec); },
        [](std::vector<TThreeValues*>& C, int) { C[1]->SetDauer(20 * Sec); },
    };
    for (size_t E = 0; E < Edits.size(); ++E) {
        SCOPED_TRACE(testing::Message() << "edit " << E);
        const int Address = int(E);
        std::vector<TThreeValues*> Cmds;
        for (int I = 0; I < 2; ++I) {
            auto* C = MakeCommand<TThreeValues>(Manager, Address, int64_t(2 + 8 * I) * Sec, 2 * Sec);
            for (int V = 0; V < 3; ++V) C->SetValue(V, float(I * 10 + V + 1));
            Cmds.push_back(C);
        }
        UpdatePass();
        TCommandList* L = List<TThreeValues>(Address);
        const int64_t Pos = 12 * Sec + Sec / 3;
        // Two calls after the edit: the first takes the copy again, the second runs from it.
        for (int Call = 0; Call < 4; ++Call) {
            if (Call == 2) {
                Edits[E](Cmds, Address);
                UpdatePass();
            }
            std::array<float, 3> Dest{}, Reference{};
            bool Changed = false, ChangedReference = false;
            TCustomCommand* InForce = L->LastCommandInPosition(Pos);
            CalcFadeValueFor_CustomSubTrackSetValueCommand(InForce, Pos, Reference.data(), Defaults, 3, 0,
                                                           &ChangedReference, nullptr, nullptr, -1);
            EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommandList(L, Pos, Dest.data(), Defaults, 3, 0, &Changed,
                                                                         nullptr, nullptr, -1),
                      InForce);
            EXPECT_EQ(Dest, Reference) << "call " << Call;
        }
    }
}
