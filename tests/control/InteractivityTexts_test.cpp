// The interactivity texts between linked instances, the limits datasets and
// the capture-input rule lists with their stored forms, tokens and manager.
#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/InteractivityServices.h"
#include "support/TestLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// End tag closing each message built here; the expected texts append it after the last field's
// semicolon.
const QString E = cZELNetEndTag;

// Fixture for the tests below: it owns two value sets at address 5 and registers a lookup by type
// and address. The evaluators get nothing but text, so this lookup is how a parsed message reaches
// FPosition or FMaskScaling, where the tests read the result.
class InteractivityTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock stands still at 100, so the start times used below, such as 900, lie ahead of
        // it and results don't depend on how long a test runs.
        TQMX_InteractivityValueClass_Impl::SetClock([] { return int64_t{100}; });
        TInteractivityServices s;
        // The lambda holds this, so TearDown has to replace the services before the fixture and
        // its sets are destroyed.
        s.DeviceValueSet = [this](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
            // A null result makes the evaluator report that there is no device, which the address
            // 6 row of the malformed messages relies on.
            if (Address != 5) return nullptr;
            return Type == ivct_Object_Position ? &FPosition : Type == ivct_Mask_Scaling ? &FMaskScaling : nullptr;
        };
        SetInteractivityServices(s);
    }
    void TearDown() override {
        TQMX_InteractivityValueClass_Impl::SetClock({});
        SetInteractivityServices({});
    }
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    // The arguments are the number of values, the address and the type. The counts 3 and 2 are the
    // bounds that the N field of a message is checked against.
    TQMX_InteractivityValueClass_Impl FPosition{3, 5, ivct_Object_Position};
    TQMX_InteractivityValueClass_Impl FMaskScaling{2, 5, ivct_Mask_Scaling};
    zeltest::LogCapture FLog;
    QTemporaryDir FDir;
};

TEST_F(InteractivityTextsTest, BuildersWriteTheFieldsInOrder) {
    const float values[] = {0.5f, 0.25f, 1};
    const bool inUse[] = {true, true, false};
    // Field by field: type 2, address 5, start 900, offset 0, N = 3, three values, three in-use
    // flags, calc type 0, multiplicator 0, the times -1, -2 and -1, and the take-over flag. A true
    // flag is written as -1 and a false one as 0. The three empty arrays add no fields.
    EXPECT_EQ(
        Build_InteractivityInputDataString(2, 5, 900, 0, values, inUse, {}, {}, {}, ivctAbs, 0, -1, -2, -1, false),
        QStringLiteral("^IA_InputData=2;5;900;0;3;0.5;0.25;1;-1;-1;0;0;0;-1;-2;-1;0;") + E);
    TQMX_InteractivityValueData d[2];
    d[0].FValue_Soll = 0.5f;
    d[0].FValue_Ist = 0.25f;
    d[1].FValue_Soll = 1;
    d[1].FValue_Begin = 0.5f;
    d[1].FValue_Ist = 0.75f;
    // After N = 2 come four fields per value: target, begin speed, begin value and current value.
    // The second value thus gives 1;0;0.5;0.75, with its unset speed as 0.
    EXPECT_EQ(Build_InteractivityInputLiveCorrectionDataString(7, 5, 900, 10, d),
              QStringLiteral("^IA_InputLiveCorrectionData=7;5;900;10;2;0.5;0;0;0.25;1;0;0.5;0.75;") + E);
}

TEST_F(InteractivityTextsTest, BothTextsRoundTripIntoTheAddressedSet) {
    // The tiny 1e-6 belongs to the value that is not in use, but its field still has to be read
    // for the later fields to stay in step.
    const float values[] = {0.5f, 1e-6f, -3};
    const bool inUse[] = {true, false, true};
    // A second message follows in the same buffer, to show where the evaluator stops cutting.
    QString buffer = Build_InteractivityInputDataString(ivct_Object_Position, 5, 900, 20, values, inUse, {}, {}, {},
                                                        ivctMul, 0.5f, 100, -1, 300, true) +
                     QStringLiteral("^Next=1") + E;
    ASSERT_TRUE(Eval_InteractivityInputDataString(buffer));
    // The evaluator removes its own message including the end tag and leaves the following one for
    // the next handler.
    EXPECT_EQ(buffer, QStringLiteral("^Next=1") + E);
    auto d = FPosition.ValuesData();
    EXPECT_TRUE(d[0].FValuesInUse);
    EXPECT_FALSE(d[1].FValuesInUse);
    EXPECT_FLOAT_EQ(d[2].FValue_Soll, -3);
    EXPECT_EQ(d[0].FValueCalcType, ivctMul);
    // The offset arrives unchanged because the fixture's services set no client delay; a client in
    // slave mode would add its delay here.
    EXPECT_EQ(d[0].FOffsetTime, 20);
    EXPECT_EQ(d[0].Time_FadeIn, 100);
    // A stay time of -1 is kept as it is and means no fade-out while the queue is empty. The -2 in
    // the builder test instead asks for the seconds from the settings.
    EXPECT_EQ(d[0].Time_Exists, -1);
    EXPECT_EQ(d[0].Time_FadeOut, 300);
    EXPECT_TRUE(d[0].FInitValue_Soll);

    TQMX_InteractivityValueData sent[2];
    sent[0].FValue_Soll = 1.25f;
    sent[0].FSpeed_Begin = 2;
    sent[1].FValue_Begin = 0.125f;
    buffer = Build_InteractivityInputLiveCorrectionDataString(ivct_Mask_Scaling, 5, 900, 0, sent);
    ASSERT_TRUE(Eval_InteractivityInputLiveCorrectionDataString(buffer));
    EXPECT_TRUE(buffer.isEmpty());
    // Evaluating a correction just queues it; the set's values change in the check for its start
    // time.
    ASSERT_EQ(FMaskScaling.InputLiveCorrectionQeue().Count(), 1);
    EXPECT_TRUE(FMaskScaling.InputLiveCorrectionQeue().CheckForNewCorrection(900));
    // The check at 900 finds the entry with that start time and copies its values into the set,
    // which the next lines read back.
    d = FMaskScaling.ValuesData();
    EXPECT_FLOAT_EQ(d[0].FValue_Soll, 1.25f);
    EXPECT_FLOAT_EQ(d[0].FSpeed_Begin, 2);
    EXPECT_FLOAT_EQ(d[1].FValue_Begin, 0.125f);

    // Words for Booleans; N = 0 with all times 0 on a running set resets it.
    buffer = QStringLiteral("^IA_InputData=2;5;950;0;0;0;0;0;0;0;true;") + E;
    ASSERT_TRUE(Eval_InteractivityInputDataString(buffer));
    EXPECT_FALSE(FPosition.Active());
}

TEST_F(InteractivityTextsTest, MalformedMessagesTouchNoSetAndLogTheException) {
    // A message of another kind is not an error: both evaluators return false, leave the buffer
    // alone and log nothing, so another handler can still take it.
    const QString other = QStringLiteral("^SendStatus=3;0") + E;
    QString buffer = other;
    EXPECT_FALSE(Eval_InteractivityInputDataString(buffer));
    EXPECT_FALSE(Eval_InteractivityInputLiveCorrectionDataString(buffer));
    EXPECT_EQ(buffer, other);
    EXPECT_TRUE(FLog.Texts().isEmpty());

    // Each row is the message body and the reason expected in the log. The row with N = 2 breaks
    // off after the fade-in time, so the next field, ExistsTime, is read as an empty text. The row
    // with N = -1 is refused for its count, although the fields after it are missing as well.
    struct TRow {
        QString Message, Reason;
    } rows[] = {
        {QStringLiteral("2;5;9x0;0;1;1;-1;0;0;-1;-2;-1;0;"), QStringLiteral("StartPos: '9x0' is not a valid number")},
        {QStringLiteral("2;300;900;0;1;1;-1;0;0;-1;-2;-1;0;"), QStringLiteral("DestAddress 300 is outside 0..299")},
        {QStringLiteral("2;-1;900;0;1;1;-1;0;0;-1;-2;-1;0;"), QStringLiteral("DestAddress -1 is outside 0..299")},
        {QStringLiteral("9;5;900;0;1;1;-1;0;0;-1;-2;-1;0;"), QStringLiteral("ProcessingDestination 9 is outside 0..8")},
        {QStringLiteral("2;5;900;0;-1;"), QStringLiteral("N -1 is negative")},
        {QStringLiteral("2;5;900;0;4;1;1;1;1;-1;-1;-1;-1;0;0;-1;-2;-1;0;"),
         QStringLiteral("N 4 is larger than the set's 3 values")},
        {QStringLiteral("2;6;900;0;1;1;-1;0;0;-1;-2;-1;0;"),
         QStringLiteral("no object device at address 6 (Object_Position)")},
        {QStringLiteral("2;5;900;0;2;1;2;-1;-1;0;0;-1;"), QStringLiteral("ExistsTime: '' is not a valid number")},
        {QStringLiteral("2;5;900;0;1;1;maybe;0;0;-1;-2;-1;0;"),
         QStringLiteral("ValuesInUse: 'maybe' is not a valid number")},
    };
    for (const TRow& row : rows) {
        // Cleared for each row, so that the first text below belongs to this row's message.
        FLog.Clear();
        buffer = QStringLiteral("^IA_InputData=") + row.Message + E;
        EXPECT_FALSE(Eval_InteractivityInputDataString(buffer)) << row.Message.toStdString();
        // A malformed message is still removed from the buffer; if it stayed, it would be met
        // again on each pass and hold up what follows.
        EXPECT_TRUE(buffer.isEmpty());
        EXPECT_EQ(FLog.Texts().value(0),
                  QStringLiteral("Exception in Eval_InteractivityInputDataString: ") + row.Reason);
        // A refused message must have no partial effect: the set is neither started nor given a
        // queued input.
        EXPECT_FALSE(FPosition.Active());
        EXPECT_EQ(FPosition.InputQeue().Count(), 0);
    }
    FLog.Clear();
    // Three values with four fields each, sent to the mask scaling set, which has two.
    buffer = QStringLiteral("^IA_InputLiveCorrectionData=7;5;900;0;3;1;1;1;1;1;1;1;1;1;1;1;1;") + E;
    EXPECT_FALSE(Eval_InteractivityInputLiveCorrectionDataString(buffer));
    EXPECT_EQ(FLog.Texts().value(0), QStringLiteral("Exception in Eval_InteractivityInputLiveCorrectionDataString: N 3 "
                                                    "is larger than the set's 2 values"));
    // A shorter correction is taken; it corrects only its own values.
    buffer = QStringLiteral("^IA_InputLiveCorrectionData=7;5;900;0;1;4;0;0;0;") + E;
    EXPECT_TRUE(Eval_InteractivityInputLiveCorrectionDataString(buffer));
    // One entry: the accepted correction. The refused one before it left nothing in the queue.
    EXPECT_EQ(FMaskScaling.InputLiveCorrectionQeue().Count(), 1);
}

// ---------------------------------------------------------------------------
// Limits dataset
// ---------------------------------------------------------------------------

TEST_F(InteractivityTextsTest, DatasetDefaultsSlotsAndStoredForms) {
    // A set with address 0 serves as the source of default values that the dataset is compared
    // with.
    TQMX_InteractivityValueClass_Impl defaults(3, 0, ivct_Object_Rotation);
    TQMX_InteractivityCommandSettingsDataset a(ivct_Object_Rotation, &defaults);
    EXPECT_EQ(a.ID(), QStringLiteral("InteractivityDataset[Object_Rotation]"));
    EXPECT_EQ(a.CommandDesc(), QStringLiteral("IA_Object_Rotation"));
    // Four general values, a minimum and maximum for each of three limits, and one further value:
    // 4 + 2 * 3 + 1 = 11.
    EXPECT_EQ(a.ValuesCount(), 11);
    EXPECT_EQ(a.LimitsCount(), 3);
    EXPECT_TRUE(a.AllValuesAreDefault());
    // Index -1 asks whether any limit is unlocked.
    EXPECT_FALSE(a.Limits_Unlocked(-1));
    // Limit_Min[N] reaches the further value; Limit_Max[N] lies outside.
    a.SetLimit_Min(3, 4);
    EXPECT_FLOAT_EQ(a.Value(10), 4);
    // The maximum would be at index 11, past the end, so the write is dropped and reading gives 0.
    a.SetLimit_Max(3, 5);
    EXPECT_FLOAT_EQ(a.Limit_Max(3), 0);
    EXPECT_FALSE(a.AllValuesAreDefault());
    // By the same formula -1 would give index 2, one of the general values, so a negative index
    // has to be refused before it is used.
    a.SetLimit_Min(-1, 9);
    EXPECT_FLOAT_EQ(a.Limit_Min(-1), 0);
    a.SetTime_FadeIn(0.5f);
    a.SetTime_StayOn(2);
    a.SetTime_FadeOut(1.5f);
    a.SetSpeed(3);
    a.SetLimit_Min(1, -10);
    a.SetLimit_Max(1, 10);
    // Line breaks inside a description must survive the line-based text form. This one uses a
    // carriage return with line feed and the dataset description a bare line feed, and both have
    // to come back exactly.
    a.SetLimit_Description(1, QStringLiteral("tilt\r\nsecond line"));
    a.SetLimit_Description(3, QStringLiteral("ignored"));
    a.SetDatasetDescription(QStringLiteral("head\nturn"));
    a.SetCalculationType(ivcalcType_Linear);
    // The maximum 10 is above the minimum -10, which unlocks limit 1 and with it the query for any
    // limit.
    EXPECT_TRUE(a.Limits_Unlocked(1));
    EXPECT_TRUE(a.Limits_Unlocked(-1));
    // The further value 4 does not count as an unlocked limit.
    EXPECT_FALSE(a.Limits_Unlocked(3));

    // Compares a loaded dataset with the original. The text form carries the ten regular values
    // but not the further one, which then reads 0; the binary form carries all eleven.
    const auto same = [&](const TQMX_InteractivityCommandSettingsDataset& b, bool WithFurther) {
        for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(b.Value(i), a.Value(i)) << i;
        EXPECT_FLOAT_EQ(b.Value(10), WithFurther ? 4 : 0);
        EXPECT_EQ(b.Limit_Description(1), QStringLiteral("tilt\r\nsecond line"));
        EXPECT_EQ(b.DatasetDescription(), QStringLiteral("head\nturn"));
        EXPECT_EQ(b.CalculationType(), ivcalcType_Linear);
    };
    {
        TSectionItemDatei f;
        f.SetDateiName(Path(QStringLiteral("ds.txt")));
        ASSERT_TRUE(f.SetMode(pdmWriting));
        a.WriteData(f, QStringLiteral("Cmd"));
        ASSERT_TRUE(f.ResetMode());
    }
    {
        TQMX_InteractivityCommandSettingsDataset b(ivct_Object_Rotation, &defaults);
        TSectionItemDatei f;
        f.SetDateiName(Path(QStringLiteral("ds.txt")));
        ASSERT_TRUE(f.SetMode(pdmReading));
        b.LoadData(f, QStringLiteral("Cmd"));
        same(b, false);
        // Another section leaves every value as it was.
        b.LoadData(f, QStringLiteral("Other"));
        same(b, false);
    }
    {
        // The block ends the life of the writing stream before the same file is opened for
        // reading.
        TQMXFileStream out(Path(QStringLiteral("ds.bin")), fmCreate);
        a.BinaryWriteData(out);
    }
    TQMX_InteractivityCommandSettingsDataset c(ivct_Object_Rotation, &defaults);
    TQMXFileStream in(Path(QStringLiteral("ds.bin")), fmOpenRead);
    c.BinaryReadData(in);
    // The reader must take exactly the bytes written, or whatever is stored behind the dataset
    // would be read from the wrong place.
    EXPECT_EQ(in.Position(), in.Size());
    same(c, true);
}

// ---------------------------------------------------------------------------
// Capture-input rules
// ---------------------------------------------------------------------------

void FillRule(TQMX_CaptureInputCommand& c, int k) {
    // The ID depends on k, so the rules at positions 0 and 2 get the IDs 3 and 5, and swapped or
    // repeated records show up in the comparison.
    c.Input_ID = 3 + k;
    c.Input_MinPixels = 10.5f;
    c.Input_MaxPixels = 99;
    c.Input_StartPosition_Min = {-0.25f, -0.125f};
    c.Input_StartPosition_Max = {0.25f, 0.375f};
    // Neither 0.01 nor 0.02 has an exact binary form, and the comparison is for exact equality, so
    // the text form has to keep enough digits to give back the same float.
    c.Input_MinSize = {0.01f, 0.02f};
    c.Input_MaxSize = {0.5f, 0.75f};
    c.Input_LifetimeMS = 2500;
    c.Input_AreaMin = {-1, -2};
    c.Input_AreaMax = {1, 2};
    c.Input_ReAssignableBeforeDeath = false;
    // The command text holds a line break and token braces, both of which must be stored
    // literally.
    c.ExecuteString = QStringLiteral(".PLAY {A1}\r\n.NEXT");
    c.ExecuteAtLifeEndString = QStringLiteral(".STOP {R}");
    c.CommandAddress = 10;
    c.CommandInputVarNr = 1;
    c.CommandInputVarOperation = ivotShuffle;
    c.CommandInputVarMax = 3;
    c.CommandResultVarNr = 0;
    c.CommandResultVarNrToAdd = -1;
    c.Trigger = true;
    c.TriggerCommandReTriggerDelayMS = 700;
    c.TriggerCommandOffsetMS = 150;
    c.StopTrigger = true;
    c.StopTriggerDelayMS = 20;
    c.StopTriggerFadeOutMS = 300;
    c.MotionInputCommandType = cmictPositionMaxY;
    c.MotionOutputCommandType = cmoctObject_A;
    c.MotionCommandInteractivityCalcType = ivctMul;
    c.MotionCommandOffsetMS = 40;
    c.MotionCommandIgnore_InputLifetime = false;
    // Six different numbers, so that two exchanged keys or a wrong order in the binary form cannot
    // go unnoticed.
    c.MotionOffsetX = 1;
    c.MotionOffsetY = 2;
    c.MotionFactorOffsetX = 3;
    c.MotionFactorOffsetY = 4;
    c.MotionFactorX = 5;
    c.MotionFactorY = 6;
}

// Compares the stored fields; runtime state such as NextTriggerTime is left out. A newly stored
// field has to be added both to FillRule and here, or its loss in a file would pass unseen.
void ExpectSameRule(const TQMX_CaptureInputCommand& a, const TQMX_CaptureInputCommand& b) {
    EXPECT_EQ(a.Input_ID, b.Input_ID);
    EXPECT_EQ(a.Input_MinPixels, b.Input_MinPixels);
    EXPECT_EQ(a.Input_MaxPixels, b.Input_MaxPixels);
    EXPECT_EQ(a.Input_StartPosition_Min, b.Input_StartPosition_Min);
    EXPECT_EQ(a.Input_StartPosition_Max, b.Input_StartPosition_Max);
    EXPECT_EQ(a.Input_MinSize, b.Input_MinSize);
    EXPECT_EQ(a.Input_MaxSize, b.Input_MaxSize);
    EXPECT_EQ(a.Input_LifetimeMS, b.Input_LifetimeMS);
    EXPECT_EQ(a.Input_AreaMin, b.Input_AreaMin);
    EXPECT_EQ(a.Input_AreaMax, b.Input_AreaMax);
    EXPECT_EQ(a.Input_ReAssignableBeforeDeath, b.Input_ReAssignableBeforeDeath);
    EXPECT_EQ(a.ExecuteString, b.ExecuteString);
    EXPECT_EQ(a.ExecuteAtLifeEndString, b.ExecuteAtLifeEndString);
    EXPECT_EQ(a.CommandAddress, b.CommandAddress);
    EXPECT_EQ(a.CommandInputVarNr, b.CommandInputVarNr);
    EXPECT_EQ(a.CommandInputVarOperation, b.CommandInputVarOperation);
    EXPECT_EQ(a.CommandInputVarMax, b.CommandInputVarMax);
    EXPECT_EQ(a.CommandResultVarNr, b.CommandResultVarNr);
    EXPECT_EQ(a.CommandResultVarNrToAdd, b.CommandResultVarNrToAdd);
    EXPECT_EQ(a.Trigger, b.Trigger);
    EXPECT_EQ(a.TriggerCommandReTriggerDelayMS, b.TriggerCommandReTriggerDelayMS);
    EXPECT_EQ(a.TriggerCommandOffsetMS, b.TriggerCommandOffsetMS);
    EXPECT_EQ(a.StopTrigger, b.StopTrigger);
    EXPECT_EQ(a.StopTriggerDelayMS, b.StopTriggerDelayMS);
    EXPECT_EQ(a.StopTriggerFadeOutMS, b.StopTriggerFadeOutMS);
    EXPECT_EQ(a.MotionInputCommandType, b.MotionInputCommandType);
    EXPECT_EQ(a.MotionOutputCommandType, b.MotionOutputCommandType);
    EXPECT_EQ(a.MotionCommandInteractivityCalcType, b.MotionCommandInteractivityCalcType);
    EXPECT_EQ(a.MotionCommandOffsetMS, b.MotionCommandOffsetMS);
    EXPECT_EQ(a.MotionCommandIgnore_InputLifetime, b.MotionCommandIgnore_InputLifetime);
    EXPECT_EQ(a.MotionOffsetX, b.MotionOffsetX);
    EXPECT_EQ(a.MotionOffsetY, b.MotionOffsetY);
    EXPECT_EQ(a.MotionFactorOffsetX, b.MotionFactorOffsetX);
    EXPECT_EQ(a.MotionFactorOffsetY, b.MotionFactorOffsetY);
    EXPECT_EQ(a.MotionFactorX, b.MotionFactorX);
    EXPECT_EQ(a.MotionFactorY, b.MotionFactorY);
}

TEST_F(InteractivityTextsTest, RuleListsRoundTripThroughKeysAndBinaryForm) {
    TQMX_CaptureInputCommandsManager manager;
    auto a = manager.CommandList_Create();
    // The filled rules surround one with defaults, which shows that no rule takes over values from
    // its neighbour when loading.
    FillRule(*a->Add(), 0);
    a->Add();  // defaults
    FillRule(*a->Add(), 2);
    a->SetZERO_VarsOnActivate(true);
    a->SetVariablesCount(4);
    a->Commands(0)->NextTriggerTime = 77;  // runtime: not stored

    const auto same = [&](TQMX_CaptureInputCommandList& b) {
        // ASSERT_EQ leaves the lambda on a wrong count, before the loop could index rules that
        // don't exist.
        ASSERT_EQ(b.Count(), 3);
        for (int i = 0; i < 3; ++i) ExpectSameRule(*a->Commands(i), *b.Commands(i));
        EXPECT_EQ(b.Commands(0)->NextTriggerTime, 0);
        EXPECT_TRUE(b.ZERO_VarsOnActivate());
        EXPECT_EQ(b.VariablesCount(), 4);
    };
    {
        TSectionItemDatei f;
        f.SetDateiName(Path(QStringLiteral("rules.txt")));
        ASSERT_TRUE(f.SetMode(pdmWriting));
        a->WriteData(f, QStringLiteral("Capture"));
        ASSERT_TRUE(f.ResetMode());
    }
    {
        auto b = manager.CommandList_Create();
        // This rule is there before loading and must be replaced: with appending, the count would
        // be 4 instead of 3.
        b->Add();
        TSectionItemDatei f;
        f.SetDateiName(Path(QStringLiteral("rules.txt")));
        ASSERT_TRUE(f.SetMode(pdmReading));
        b->LoadData(f, QStringLiteral("Capture"));
        same(*b);
    }
    {
        TQMXFileStream out(Path(QStringLiteral("rules.bin")), fmCreate);
        a->BinaryWriteData(out);
    }
    auto c = manager.CommandList_Create();
    TQMXFileStream in(Path(QStringLiteral("rules.bin")), fmOpenRead);
    c->BinaryReadData(in);
    EXPECT_EQ(in.Position(), in.Size());
    same(*c);
}

TEST_F(InteractivityTextsTest, OlderPositionKeysGiveTheWindowCentrePlusMinusTheRadius) {
    {
        TSectionItemDatei f;
        f.SetDateiName(Path(QStringLiteral("old.txt")));
        ASSERT_TRUE(f.SetMode(pdmWriting));
        // Two rules are announced, but position keys are written for the first one alone; the
        // second covers the case without any.
        f.WriteInteger(QStringLiteral("C"), QStringLiteral("nElements"), 2);
        f.WriteFloat(QStringLiteral("C"), QStringLiteral("Input_Position_x[0]"), 0.5);
        f.WriteFloat(QStringLiteral("C"), QStringLiteral("Input_Position_y[0]"), -0.25);
        f.WriteFloat(QStringLiteral("C"), QStringLiteral("Input_PositionRadius_x[0]"), 0.125);
        f.WriteFloat(QStringLiteral("C"), QStringLiteral("Input_PositionRadius_y[0]"), 0.25);
        f.WriteInteger(QStringLiteral("C"), QStringLiteral("VariablesCount"), 2);
        ASSERT_TRUE(f.ResetMode());
    }
    TQMX_CaptureInputCommandList list(nullptr);
    TSectionItemDatei f;
    f.SetDateiName(Path(QStringLiteral("old.txt")));
    ASSERT_TRUE(f.SetMode(pdmReading));
    list.LoadData(f, QStringLiteral("C"));
    ASSERT_EQ(list.Count(), 2);
    // Centre minus radius gives 0.5 - 0.125 = 0.375 and -0.25 - 0.25 = -0.5; the maximum is centre
    // plus radius, 0.625 and 0. These fractions are exact in binary, so plain equality works.
    EXPECT_EQ(list.Commands(0)->Input_StartPosition_Min, (TCaptureInputCoord2D{0.375f, -0.5f}));
    EXPECT_EQ(list.Commands(0)->Input_StartPosition_Max, (TCaptureInputCoord2D{0.625f, 0.0f}));
    // Neither form: the rule keeps its window.
    EXPECT_EQ(list.Commands(1)->Input_StartPosition_Min, (TCaptureInputCoord2D{-0.05f, -0.05f}));
    EXPECT_EQ(list.Commands(1)->Input_StartPosition_Max, (TCaptureInputCoord2D{0.05f, 0.05f}));
    EXPECT_EQ(list.VariablesCount(), 2);
}

TEST_F(InteractivityTextsTest, VariablesAndTokens) {
    TQMX_CaptureInputCommandList list(nullptr);
    list.SetVariablesCount(2);
    list.SetInputVars(0, 5);
    list.SetInputVars(1, 6);
    list.SetResultVars(1, 40);
    list.SetInputVars(2, 99);  // outside: ignored
    EXPECT_EQ(list.InputVars(2), 0);
    // Growing keeps the existing variables and starts the new ones at 0.
    list.SetVariablesCount(4);
    EXPECT_EQ(list.InputVars(1), 6);
    EXPECT_EQ(list.InputVars(3), 0);
    EXPECT_EQ(list.ResultVars(1), 40);
    list.SetVariablesCount(1);
    EXPECT_EQ(list.VariablesCount(), 1);
    // After shrinking to one variable, index 1 is outside and reads 0, although it held 6 before.
    EXPECT_EQ(list.InputVars(1), 0);
    list.SetVariablesCount(2);
    list.SetInputVars(1, 6);
    list.SetResultVars(1, 40);

    TQMX_CaptureInputCommand& rule = *list.Add();
    // The base for the address tokens below: {A} gives 12 and {A2} gives 12 + 2 = 14.
    rule.SetUsedCommandAddress(12);
    rule.CommandInputVarNr = 1;
    rule.CommandResultVarNr = 1;
    EXPECT_EQ(list.ResultVars(1), 40);  // set before the index was valid
    // Token letters work in lower case too, and an offset that is no number counts as 0, so {Ax}
    // gives 12. {I} gives input variable 1, and {R-1} gives result variable 1 less one, 40 - 1 =
    // 39. An unknown letter or empty braces vanish. One call replaces the first token alone, and a
    // text with a missing closing brace, or with one ahead of the opening brace, comes back
    // unchanged.
    const struct {
        const char* In;
        const char* Out;
    } rows[] = {
        {".PLAY {A2}", ".PLAY 14"}, {".PLAY {a}", ".PLAY 12"}, {".PLAY {Ax}", ".PLAY 12"}, {".V {I}", ".V 6"},
        {".V {R-1}", ".V 39"},      {".V {X5}", ".V "},        {".V {}", ".V "},           {"} {A}", "} {A}"},
        {"no token", "no token"},   {"{A}{A1}", "12{A1}"},     {".V {A", ".V {A"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rule.ConvertAddressVarTokenString(QLatin1String(row.In)), QLatin1String(row.Out)) << row.In;
    rule.CommandInputVarNr = 5;  // not a variable: the token goes, nothing comes
    EXPECT_EQ(rule.ConvertAddressVarTokenString(QStringLiteral("[{I}]")), QStringLiteral("[]"));
    // A result variable added to the base address.
    rule.CommandResultVarNrToAdd = 1;
    rule.CommandAddress = 100;
    // The result is CommandAddress plus result variable 1, 100 + 40 = 140, and not the 12 set
    // before.
    EXPECT_EQ(rule.GetUsedCommandAddress(), 140);
}

TEST_F(InteractivityTextsTest, ManagerListsAndClientReports) {
    TQMX_CaptureInputCommandsManager manager;
    auto a = manager.CommandList_Create();
    auto b = manager.CommandList_Create();
    a->Add();
    a->SetVariablesCount(1);
    a->SetInputVars(0, 3);
    a->SetZERO_VarsOnActivate(true);
    // Making a list current gives it the next ID, and because its zeroing flag is set, the input
    // variable that was 3 is cleared.
    manager.SetCurrentCommandList(a.get());
    EXPECT_EQ(a->CurrentID(), 1);
    EXPECT_EQ(a->InputVars(0), 0);  // zeroed on activation
    // The arguments are the ID of the current list and the index of a rule in it. Two begins count
    // as two references to the same rule.
    EXPECT_TRUE(manager.Process_ClientTriggered_Begin(1, 0));
    EXPECT_TRUE(manager.Process_ClientTriggered_Begin(1, 0));
    // ID 2 has not been given out yet, and in the next call the list has no rule 1; both are
    // refused without counting.
    EXPECT_FALSE(manager.Process_ClientTriggered_Begin(2, 0));
    EXPECT_FALSE(manager.Process_ClientTriggered_Begin(1, 1));
    EXPECT_EQ(a->Commands(0)->NumberOfClientReferences, 2);
    EXPECT_TRUE(manager.Process_ClientTriggered_End(1, 0));
    EXPECT_TRUE(manager.Process_ClientTriggered_End(1, 0));
    // One end more than there were begins: it still reports success, but the count stops at 0 and
    // does not go negative.
    EXPECT_TRUE(manager.Process_ClientTriggered_End(1, 0));
    EXPECT_EQ(a->Commands(0)->NumberOfClientReferences, 0);
    // Leaves one reference open, so the change of list below has something to drop.
    EXPECT_TRUE(manager.Process_ClientTriggered_Begin(1, 0));
    // Another list: the old one drops its client references, the new one
    // gets the next ID.
    manager.SetCurrentCommandList(b.get());
    EXPECT_EQ(a->Commands(0)->NumberOfClientReferences, 0);
    EXPECT_EQ(b->CurrentID(), 2);
    // Deleting also nulls the caller's pointer, and as this list was the current one, the manager
    // is left without a current list.
    manager.CommandList_Delete(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(manager.CurrentCommandList(), nullptr);
    manager.SetCurrentCommandList(a.get());
    // Reactivating the first list gives it ID 3 and not its old 1, so late client reports carrying
    // an earlier ID no longer match.
    EXPECT_EQ(a->CurrentID(), 3);
}

}  // namespace
