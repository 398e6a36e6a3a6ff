// Interactivity value sets and their queues on a test-driven clock: the
// phases of one input for every calc type and interpolation against values
// worked out by hand, limits, the inputs' bookkeeping, the queues' order and
// the live corrections.
#include "control/QMX_InteractivityManagementClasses.h"
#include "services/InstanceLinkServices.h"
#include "services/InteractivityServices.h"
#include "support/TestLog.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class InteractivityValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQMX_InteractivityValueClass_Impl::SetClock([this] { return FNow.load(); });
    }
    void TearDown() override {
        TQMX_InteractivityValueClass_Impl::SetClock({});
        SetInteractivityServices({});
    }
    // One value in use, explicit times: start 1000, fade-in 100, stay 200,
    // fade-out 100 (end 1400).
    static void Input(TQMX_InteractivityValueClass_Impl& Set, float Value, TQMX_InteractivityValueCalcType Calc,
                      int64_t Start = 1000, float Multiplicator = 0, bool TakeOver = false) {
        const float values[] = {Value};
        const bool inUse[] = {true};
        Set.UpdateInput(Start, 0, values, inUse, Calc, Multiplicator, 100, 200, 100, TakeOver);
    }
    // A fresh set's limits (0, 0) are in force; these tests open them
    // (minimum above maximum) unless they test limits.
    static void NoLimits(TQMX_InteractivityValueClass_Impl& Set) {
        for (int j = 0; j < Set.Num_Limits(); ++j) {
            Set.AValue0()[4 + 2 * j] = 1;
            Set.AValue0()[5 + 2 * j] = 0;
        }
    }
    static float CalcAt(TQMX_InteractivityValueClass_Impl& Set, int64_t Now, float Command) {
        float v = Command;
        Set.Calculate(&v, 1, &Now, true);
        return v;
    }

    std::atomic<int64_t> FNow{500};
    zeltest::LogCapture FLog;
};

// Command value 2, input 10; fresh set per row, so each row is the set's
// first calculation (its begin value is the calc type's neutral value).
TEST_F(InteractivityValuesTest, PhasesOfOneInputForEveryCalcTypeAndInterpolation) {
    struct TRow {
        const char* Phase;
        int64_t Now;
        // Abs, Add, Mul with Hermite, then with Linear.
        float Hermite[3], Linear[3];
    };
    const TRow rows[] = {
        {"waiting", 900, {2, 2, 2}, {2, 2, 2}},
        // t = 0.25: Hermite weights 0.84375 / 0.15625.
        {"fade-in", 1025, {3.25f, 3.5625f, 4.8125f}, {4, 4.5f, 6.5f}},
        {"stay", 1200, {10, 12, 20}, {10, 12, 20}},
        {"fade-out", 1325, {8.75f, 10.4375f, 17.1875f}, {8, 9.5f, 15.5f}},
        {"ended", 1500, {2, 2, 2}, {2, 2, 2}},
    };
    for (const TRow& row : rows)
        for (const auto interpolation : {ivcalcType_Hermite, ivcalcType_Linear})
            for (const auto calc : {ivctAbs, ivctAdd, ivctMul}) {
                TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
                NoLimits(set);
                set.SetCalculationType(interpolation);
                Input(set, 10, calc);
                const float expected = (interpolation == ivcalcType_Hermite ? row.Hermite : row.Linear)[calc];
                EXPECT_FLOAT_EQ(CalcAt(set, row.Now, 2), expected)
                    << row.Phase << " " << InteractivityValueCalcTypeNames(calc).toStdString() << " "
                    << InteractivityValueCalculationTypeNames(interpolation).toStdString();
                // Only the ended phase ends the set.
                EXPECT_EQ(set.Active(), row.Now <= 1400) << row.Phase;
            }
}

TEST_F(InteractivityValuesTest, LimitsClampIntoTheRangeWidenedToTheCommandValue) {
    struct TRow {
        float Min, Max, Command, Expected;
    } rows[] = {
        {0, 0, 2, 2},      // a fresh set's limit: between 0 and the command value
        {0, 5, 2, 5},      // open limit
        {3, 3, 2, 3},      // min = max = c: between c and the command value
        {3, 3, 8, 8},      // the command value widens the range upwards
        {6, 5, 2, 10},     // min > max: no limit
        {12, 20, 15, 12},  // below the range: lower bound
    };
    for (const TRow& row : rows) {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        set.AValue0()[4] = row.Min;
        set.AValue0()[5] = row.Max;
        Input(set, 10, ivctAbs);
        EXPECT_FLOAT_EQ(CalcAt(set, 1200, row.Command), row.Expected) << row.Min << ".." << row.Max;
    }
    // The open state is reported once per change.
    TQMX_InteractivityValueClass_Impl set(2, 0, ivct_Mask_Position);
    EXPECT_FALSE(set.Limits_LockStateChanged(-1));
    set.AValue0()[7] = 1;  // value 1: max 1 > min 0
    EXPECT_TRUE(set.Limits_LockStateChanged(-1));
    EXPECT_FALSE(set.Limits_LockStateChanged(0));
    EXPECT_TRUE(set.Limits_LockStateChanged(1));
    EXPECT_FALSE(set.Limits_LockStateChanged(1));
    EXPECT_FALSE(set.Limits_LockStateChanged(2));
    EXPECT_FALSE(set.Limits_LockStateChanged(-1));
}

TEST_F(InteractivityValuesTest, EdgeCasesOfTheSet) {
    // Never an input: untouched, false.
    {
        TQMX_InteractivityValueClass_Impl set(3, 0, ivct_Object_Position);
        NoLimits(set);
        float v[3] = {1, 2, 3};
        const int64_t now = 1200;
        EXPECT_FALSE(set.Calculate(v, 3, &now, true));
        EXPECT_EQ(v[2], 3);
    }
    // More caller values than the set has, and fewer.
    for (const int count : {5, 2}) {
        TQMX_InteractivityValueClass_Impl set(3, 0, ivct_Object_Position);
        NoLimits(set);
        const float values[] = {10, 10, 10};
        const bool inUse[] = {true, true, true};
        set.UpdateInput(1000, 0, values, inUse, ivctAbs, 0, 100, 200, 100, false);
        float v[5] = {1, 1, 1, 1, 1};
        const int64_t now = 1200;
        EXPECT_TRUE(set.Calculate(v, count, &now, true));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], i < std::min(count, 3) ? 10 : 1) << count << " " << i;
    }
    // Start time 0 or below is ignored.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        Input(set, 10, ivctAbs, 0);
        EXPECT_FALSE(set.Active());
    }
    // Stay -1: never fades out while the queue is empty.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        const float values[] = {10};
        const bool inUse[] = {true};
        set.UpdateInput(1000, 0, values, inUse, ivctAbs, 0, 100, -1, 100, false);
        EXPECT_FLOAT_EQ(CalcAt(set, 1200, 2), 10);
        EXPECT_FLOAT_EQ(CalcAt(set, 1'000'000'000, 2), 10);
        EXPECT_TRUE(set.Active());
    }
    // Negative times take the settings' seconds.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        set.AValue0()[0] = 0.5f;
        set.AValue0()[1] = 0.25f;
        set.AValue0()[2] = 0.125f;
        const float values[] = {10};
        const bool inUse[] = {true};
        set.UpdateInput(1000, 0, values, inUse, ivctAbs, 0, -1, -2, -1, false);
        const TQMX_InteractivityValueData d = set.ValuesData()[0];
        EXPECT_EQ(d.Time_FadeIn, 5'000'000);
        EXPECT_EQ(d.Time_Exists, 2'500'000);
        EXPECT_EQ(d.Time_FadeOut, 1'250'000);
        EXPECT_EQ(d.Time_End, 1000 + 8'750'000);
    }
}

TEST_F(InteractivityValuesTest, InputsWhileRunningGoThroughTheQueueAndBlend) {
    // Two inputs 20 units apart: the second's update time is 49 after the first's.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        Input(set, 10, ivctAbs);
        Input(set, 10, ivctAbs, 1020);
        EXPECT_EQ(set.InputQeue().Count(), 1);
        CalcAt(set, 1030, 2);
        EXPECT_EQ(set.InputQeue().Count(), 0);
        EXPECT_EQ(set.ValuesData()[0].FUpdateTime, 1049);
    }
    // A second input before the first calculation after a take-over changes
    // only the times.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        set.SetCalculationType(ivcalcType_Linear);
        Input(set, 10, ivctAbs);
        Input(set, 50, ivctAbs, 1100);
        EXPECT_FLOAT_EQ(CalcAt(set, 1150, 2), 6);  // fade-in from 2 to 10, t = 0.5
        const TQMX_InteractivityValueData d = set.ValuesData()[0];
        EXPECT_FLOAT_EQ(d.FValue_Soll, 10);
        EXPECT_EQ(d.Time_End, 1500);
    }
    // Multiplicator 1: the take-over target is relative to the command value
    // and later inputs add to it.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        Input(set, 10, ivctAbs, 1000, 1);
        EXPECT_FLOAT_EQ(CalcAt(set, 1200, 2), 12);
        Input(set, 5, ivctAbs, 1210, 1);
        CalcAt(set, 1220, 2);
        EXPECT_FLOAT_EQ(set.ValuesData()[0].FValue_Soll, 17);
    }
    // Arrival order: a later-due head holds back an earlier-due input.
    {
        TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
        NoLimits(set);
        Input(set, 10, ivctAbs);
        Input(set, 20, ivctAbs, 1300);
        Input(set, 30, ivctAbs, 1150);
        CalcAt(set, 1200, 2);
        EXPECT_EQ(set.InputQeue().Count(), 2);
        CalcAt(set, 1300, 2);
        EXPECT_EQ(set.InputQeue().Count(), 0);
    }
    // No values, all times 0 on a running set: every value ends at once and
    // both queues empty.
    {
        TQMX_InteractivityValueClass_Impl set(2, 0, ivct_Mask_Position);
        NoLimits(set);
        const float values[] = {1, 2};
        const bool inUse[] = {true, true};
        set.UpdateInput(1000, 0, values, inUse, ivctAbs, 0, 100, 200, 100, false);
        set.UpdateInput(1100, 0, values, inUse, ivctAbs, 0, 100, 200, 100, false);
        set.UpdateInputLiveCorrection(1100, 0, values, values, values, values);
        set.UpdateInput(1200, 0, {}, {}, ivctAbs, 0, 0, 0, 0, false);
        EXPECT_FALSE(set.Active());
        EXPECT_EQ(set.InputQeue().Count(), 0);
        EXPECT_EQ(set.InputLiveCorrectionQeue().Count(), 0);
        for (const auto& d : set.ValuesData()) EXPECT_FALSE(d.FValuesInUse);
        float v[2] = {7, 8};
        const int64_t now = 1200;
        EXPECT_FALSE(set.Calculate(v, 2, &now, true));
    }
}

TEST_F(InteractivityValuesTest, TheUpdateLineShowsTheLastValueInUse) {
    TQMX_InteractivityValueClass_Impl set(3, 0, ivct_Object_Position);
    NoLimits(set);
    const float values[] = {1.5f, 2, 3};
    const bool inUse[] = {true, false, true};
    set.UpdateInput(1000, 7, values, inUse, ivctAbs, 0, 100, 200, 100, false);
    const auto lines = FLog.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Source, QStringLiteral("Interactivity manager"));
    EXPECT_TRUE(lines[0].AddToLog);
    // A take-over restarts the update count.
    EXPECT_EQ(lines[0].Text,
              QStringLiteral("Update input[0] LQeue: 0 @Time: 500 Start: 1000 Offset: 7 Values=[0, 2]  "
                             "1.5  3.0 ValuesBegin=  0.0  0.0 ValuesIs=  0.0  0.0 SpeedBegin=  0.0  0.0"));
    // A line for inputs of which none is in use shows the last record the
    // loop reached, never one past the records.
    FLog.Clear();
    const bool none[] = {false, false, false};
    TQMX_InteractivityValueClass_Impl other(3, 0, ivct_Object_Position);
    NoLimits(other);
    other.UpdateInput(1000, 0, values, none, ivctAbs, 0, 100, 200, 100, false);
    EXPECT_TRUE(FLog.Texts().value(0).startsWith(QStringLiteral("Update input[0] LQeue: 0")));
}

TEST_F(InteractivityValuesTest, LiveCorrections) {
    TQMX_InteractivityValueClass_Impl set(3, 0, ivct_Object_Position);
    NoLimits(set);
    auto& q = set.InputLiveCorrectionQeue();
    const std::vector<float> soll = {5, 6, 7}, zero = {0, 0, 0};
    q.AddElement(990, 0, soll, zero, zero, zero);   // older
    q.AddElement(1000, 0, soll, zero, zero, zero);  // the one
    q.AddElement(1000, 0, zero, zero, zero, zero);  // waits for the next check
    q.AddElement(2000, 0, soll, zero, zero, zero);  // not due
    FLog.Clear();
    EXPECT_TRUE(q.CheckForNewCorrection(1000));
    EXPECT_EQ(q.Count(), 2);
    const auto d = set.ValuesData();
    EXPECT_FLOAT_EQ(d[0].FValue_Soll, 5);
    EXPECT_FLOAT_EQ(d[2].FValue_Soll, 7);
    const QString text = FLog.Texts().value(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Checking for Input-Live-Correction Data @Time: 1000: ")));
    EXPECT_TRUE(text.contains(QStringLiteral(" Found !WRONG!: 990 (+Offset: 0 Qeue: 4)")));
    EXPECT_TRUE(text.contains(QStringLiteral(" Found CORRECT: 1000 (+Offset: 0 Qeue: 3) (Soll[0]=0 -> 5)")));
    // Unchanged values: still applied, no value parts.
    q.Clear();
    q.AddElement(1000, 0, soll, zero, zero, zero);
    FLog.Clear();
    EXPECT_TRUE(q.CheckForNewCorrection(1000));
    EXPECT_EQ(FLog.Texts().value(0),
              QStringLiteral("Checking for Input-Live-Correction Data @Time: 1000:  Found CORRECT: 1000 (+Offset: 0 "
                             "Qeue: 1)"));
    // A shorter correction corrects only its own values.
    const std::vector<float> one = {9};
    q.AddElement(1600, 0, one, one, one, one);
    EXPECT_TRUE(q.CheckForNewCorrection(1600));
    const auto e = set.ValuesData();
    EXPECT_FLOAT_EQ(e[0].FValue_Soll, 9);
    EXPECT_FLOAT_EQ(e[0].FValue_Begin, 9);
    EXPECT_FLOAT_EQ(e[0].FSpeed_Begin, 9);
    EXPECT_FLOAT_EQ(e[1].FValue_Soll, 6);
    EXPECT_FLOAT_EQ(e[2].FValue_Soll, 7);
    EXPECT_FALSE(q.CheckForNewCorrection(1600));
}

// A queued input applied on a link server sends its targets to the clients
// for that input's start time; a client following its server sends none.
TEST_F(InteractivityValuesTest, AnAppliedQueuedInputSendsTheServersTargetsToItsClients) {
    std::vector<QString> sent;
    TInstanceLinkServices link;
    link.SendInteractivityInputToClients = [&](const QString& Message) { sent.push_back(Message); };
    SetInstanceLinkServices(link);
    const auto restore = qScopeGuard([] { SetInstanceLinkServices({}); });
    for (const bool slave : {false, true}) {
        sent.clear();
        TInteractivityServices ia = InteractivityServices();
        ia.ClientIsConnectedAndInSlaveMode = [slave] { return slave; };
        SetInteractivityServices(ia);
        TQMX_InteractivityValueClass_Impl set(1, 4, ivct_Object_A);
        NoLimits(set);
        Input(set, 10, ivctAbs);
        Input(set, 20, ivctAbs, 1020);
        CalcAt(set, 1030, 2);
        if (slave) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Type, address, the input's start and offset, one value: its
        // target, begin speed, begin and current value as the set has them.
        ASSERT_EQ(sent.size(), 1u);
        const TQMX_InteractivityValueData d = set.ValuesData()[0];
        EXPECT_TRUE(sent[0].startsWith(QStringLiteral("^IA_InputLiveCorrectionData=") +
                                       QString::number(int(ivct_Object_A)) + QStringLiteral(";4;1020;0;1;") +
                                       QString::number(double(d.FValue_Soll)) + QStringLiteral(";")))
            << sent[0].toStdString();
    }
}

TEST_F(InteractivityValuesTest, ASlaveClientAddsItsDelayAndOptionalArraysAreCopiedAsFarAsGiven) {
    TInteractivityServices s;
    s.ClientIsConnectedAndInSlaveMode = [] { return true; };
    s.ClientDelay = [] { return int64_t{777}; };
    SetInteractivityServices(s);
    TQMX_InteractivityValueClass_Impl set(1, 0, ivct_Object_A);
    NoLimits(set);
    Input(set, 10, ivctAbs);
    EXPECT_EQ(set.ValuesData()[0].FOffsetTime, 777);
    Input(set, 20, ivctAbs, 1100);
    ASSERT_EQ(set.InputQeue().Count(), 1);
    EXPECT_EQ(set.InputQeue().Element(0)->OffsetTime, 777);
    FLog.Clear();
    const std::vector<float> one = {1};
    set.UpdateInputLiveCorrection(1100, 3, one, one, one, one);
    EXPECT_EQ(FLog.Texts().value(0),
              QStringLiteral("Added new Interactivity Live-Input-Correction @1100 (+ 780) Qeue: 1"));

    const std::vector<float> three = {1, 2, 3}, many(300, 4.0f);
    set.InputQeue().AddElement(5, 0, one, {}, ivctAbs, 0, 0, 0, 0, false, three, many, {});
    const auto e = set.InputQeue().Element(1);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->SpeedValues, three);
    EXPECT_EQ(e->BeginValues.size(), 256u);
    EXPECT_TRUE(e->IstValues.empty());
}

TEST_F(InteractivityValuesTest, DefaultSetsOnePerTypeSizedByTheTable) {
    CreateDefaultInteractivityValues();
    const int counts[] = {3, 1, 3, 3, 3, 2, 1, 2, 200};
    for (int t = 0; t < InteractivityValueClassTypeCount; ++t) {
        ASSERT_NE(DefaultInteractivityValues(t), nullptr);
        EXPECT_EQ(DefaultInteractivityValues(t)->Num_Limits(), counts[t]);
        EXPECT_EQ(DefaultInteractivityValues(t)->Num_AValues(), 2 * counts[t] + 4);
        EXPECT_EQ(DefaultInteractivityValues(t)->Address(), 0);
    }
    EXPECT_EQ(DefaultInteractivityValues(9), nullptr);
    FreeDefaultInteractivityValues();
    EXPECT_EQ(DefaultInteractivityValues(0), nullptr);
}

// Inputs, corrections and resets from other threads while the render thread
// calculates (run under ThreadSanitizer by the tsan preset).
TEST_F(InteractivityValuesTest, InputsRacingCalculate) {
    TQMX_InteractivityValueClass_Impl set(3, 0, ivct_Object_Position);
    NoLimits(set);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        float v[3] = {1, 2, 3};
        int64_t now = 1000;
        while (!stop.load()) {
            now += 10;
            FNow.store(now);
            set.Calculate(v, 3, &now, true);
            set.Calculate(v, 3, nullptr, true);
        }
    });
    std::thread inputs([&] {
        const float values[] = {10, 20, 30};
        const bool inUse[] = {true, false, true};
        for (int i = 0; i < 3000; ++i) {
            const int64_t start = FNow.load() + 5;
            set.UpdateInput(start, 0, values, inUse, TQMX_InteractivityValueCalcType(i % 3), float(i % 2), 50, 100, 50,
                            i % 7 == 0);
            set.UpdateInputLiveCorrection(start, 0, values, values, values, values);
            if (i % 100 == 99) set.ResetInput(i % 200 == 199 ? 0 : 30);
        }
    });
    std::thread readers([&] {
        for (int i = 0; i < 3000; ++i) {
            (void)set.ValuesData();
            (void)set.Limits_LockStateChanged(-1);
            (void)set.InputQeue().Count();
        }
    });
    inputs.join();
    readers.join();
    stop.store(true);
    render.join();
    SUCCEED();
}

}  // namespace
