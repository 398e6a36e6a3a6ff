// Capture input processing: blob batches against the current rule list on a
// clock the test drives, with a fake video engine for the loop players and
// recorded remote commands.
#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "services/InstanceLinkServices.h"
#include "services/InteractivityServices.h"
#include "services/VideoServices.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

QString Blob(int ID, float X, float Y, float nPixels = 10, int Age = 1, float SizeX = 0.1f, float SizeY = 0.1f) {
    QStringList f = {QString::number(ID),    QString::number(Age),   QString::number(nPixels), QString::number(X),
                     QString::number(Y),     QString::number(SizeX), QString::number(SizeY),   QString::number(X - 1),
                     QString::number(Y - 1), QString::number(X + 1), QString::number(Y + 1)};
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

class CaptureInputProcessingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FManager.MasterClock = [this] { return FClockMS; };
        FManager.ExecuteCommand = [this](const QString& S) {
            FCommands.push_back(S);
            return true;
        };
        TQMX_InteractivityValueClass_Impl::SetClock([this] { return FClockMS * 10000; });
        // The fake video engine: a player exists at 0..99; one started
        // here plays until the test ends it.
        TVideoServices v;
        v.TriggerStartForPlayerAtAddress = [this](int Address, int64_t, int, bool CheckOnly, bool& Exists,
                                                  bool& Triggered, int ListID, int ListIndex) {
            Exists = Address >= 0 && Address < 100;
            if (!Exists || FPlaying.count(Address)) return false;
            if (CheckOnly) return true;
            Triggered = true;
            FPlaying.insert(Address);
            FStarted.push_back(Address);
            FStartIDs.push_back({ListID, ListIndex});
            return true;
        };
        v.TriggerStopForPlayerAtAddress = [this](int Address, int64_t, int) {
            FPlaying.erase(Address);
            FStopped.push_back(Address);
        };
        SetVideoServices(v);
        TInteractivityServices ia;
        ia.DeviceValueSet = [this](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
            return Type == ivct_Object_Position && Address == 7 ? &FPosition : nullptr;
        };
        SetInteractivityServices(ia);
        FList = FManager.CommandList_Create();
        FList->SetVariablesCount(2);
    }
    void TearDown() override {
        FManager.CommandList_Delete(FList);
        TQMX_InteractivityValueClass_Impl::SetClock({});
        SetVideoServices({});
        SetInteractivityServices({});
    }
    TQMX_CaptureInputCommand& AddRule() {
        TQMX_CaptureInputCommand& r = *FList->Add();
        r.ExecuteString = QStringLiteral("GO{A}");
        r.ExecuteAtLifeEndString = QStringLiteral("END{A}");
        return r;
    }
    void Batch(const std::vector<QString>& Messages) {
        FManager.ProcessCaptureMotionData_Begin();
        for (const QString& M : Messages) FManager.ProcessCaptureMotionData(M);
        FManager.ProcessCaptureMotionData_End();
    }
    // A batch at the current time, then time passes by Step ms.
    void BatchAndWait(const std::vector<QString>& Messages, int64_t Step) {
        Batch(Messages);
        FClockMS += Step;
    }

    TQMX_CaptureInputCommandsManager FManager;
    std::unique_ptr<TQMX_CaptureInputCommandList> FList;
    int64_t FClockMS = 1000;
    std::vector<QString> FCommands;
    std::set<int> FPlaying;
    std::vector<int> FStarted, FStopped;
    std::vector<std::pair<int, int>> FStartIDs;
    TQMX_InteractivityValueClass_Impl FPosition{3, 7, ivct_Object_Position};
};

// Which blobs an idle rule takes.
TEST_F(CaptureInputProcessingTest, AcquisitionFilters) {
    struct Case {
        const char* Name;
        std::function<void(TQMX_CaptureInputCommand&)> Setup;
        QString Message;
        bool Taken;
    };
    const std::vector<Case> cases = {
        {"inside the start window", {}, Blob(1, 0, 0), true},
        {"on the start window's x border", {}, Blob(1, 0.05f, 0), false},
        {"on the start window's y border", {}, Blob(1, 0, -0.05f), false},
        {"ID 3 wanted, blob 3", [](auto& r) { r.Input_ID = 3; }, Blob(3, 0, 0), true},
        {"ID 3 wanted, blob 4", [](auto& r) { r.Input_ID = 3; }, Blob(4, 0, 0), false},
        {"pixels not above the minimum", [](auto& r) { r.Input_MinPixels = 10; }, Blob(1, 0, 0, 10), false},
        {"pixels above the maximum", [](auto& r) { r.Input_MaxPixels = 20; }, Blob(1, 0, 0, 21), false},
        {"maximum not above minimum: no upper bound",
         [](auto& r) {
             r.Input_MinPixels = 5;
             r.Input_MaxPixels = 5;
         },
         Blob(1, 0, 0, 100000), true},
        {"too small",
         [](auto& r) {
             r.Input_MinSize = {0.2f, 0};
         },
         Blob(1, 0, 0), false},
        {"too large",
         [](auto& r) {
             r.Input_MaxSize = {1, 0.1f};
         },
         Blob(1, 0, 0), false},
        {"a field that is no number", {}, QStringLiteral("1;1;x;0;0;0.1;0.1;0;0;0;0;"), false},
        {"an integer field with a fraction", {}, QStringLiteral("1.5;1;10;0;0;0.1;0.1;0;0;0;0;"), false},
        {"too few fields", {}, QStringLiteral("1;1;10;0;0;0.1;0.1;0;0;0"), false},
        {"a field that is not finite", {}, QStringLiteral("1;1;inf;0;0;0.1;0.1;0;0;0;0;"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FList->Clear();
        FCommands.clear();
        TQMX_CaptureInputCommand& r = AddRule();
        r.CommandAddress = 5;
        if (c.Setup) c.Setup(r);
        FManager.SetCurrentCommandList(FList.get());
        Batch({c.Message});
        EXPECT_EQ(r.NextTriggerTime != 0, c.Taken);
        EXPECT_EQ(FCommands, c.Taken ? std::vector<QString>{QStringLiteral("GO5")} : std::vector<QString>{});
        FManager.SetCurrentCommandList(nullptr);
    }
}

TEST_F(CaptureInputProcessingTest, NoListOrEmptyListDoesNothing) {
    Batch({Blob(1, 0, 0)});  // no current list
    FManager.SetCurrentCommandList(FList.get());
    Batch({Blob(1, 0, 0)});  // empty list
    EXPECT_TRUE(FCommands.empty());
    EXPECT_TRUE(FStarted.empty());
}

// The life ends more than 100 ms after the lifetime has passed since the
// last fitting blob; a blob on the area border still keeps it alive.
TEST_F(CaptureInputProcessingTest, LifeEndAfterLifetimeAndAreaBorder) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.CommandAddress = 7;
    r.Input_LifetimeMS = 500;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 400);
    BatchAndWait({Blob(1, 0.5f, -0.5f)}, 600);  // on the area's corner: followed, life now ends at 1900
    BatchAndWait({}, 1);                        // 2000: 100 ms past
    EXPECT_EQ(FCommands, std::vector<QString>{QStringLiteral("GO7")});
    Batch({});  // 2001
    EXPECT_EQ(FCommands, (std::vector<QString>{QStringLiteral("GO7"), QStringLiteral("END7")}));
    EXPECT_EQ(r.NextTriggerTime, 0);
}

// Outside the area the blob is no longer followed.
TEST_F(CaptureInputProcessingTest, BlobLeavingTheAreaIsNotFollowed) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.Input_LifetimeMS = 0;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 50);
    BatchAndWait({Blob(1, 0.51f, 0)}, 60);
    Batch({});
    EXPECT_EQ(FCommands.back(), QStringLiteral("END0"));
}

// A living rule whose used address is outside 0..299 is passed over (no
// extension, no motion) and ends after its lifetime.
TEST_F(CaptureInputProcessingTest, UsedAddressOutsideRangeIsPassedOver) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.CommandAddress = 300;
    r.Input_LifetimeMS = 0;
    r.MotionInputCommandType = cmictPositionXY;
    r.MotionOutputCommandType = cmoctObject_PositionX;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 60);
    BatchAndWait({Blob(1, 0, 0)}, 60);  // would extend the life if followed
    Batch({});
    EXPECT_EQ(FCommands, (std::vector<QString>{QStringLiteral("GO300"), QStringLiteral("END300")}));
}

// Stepped variables: Inc gives a, a+1, a+2, a, ...; Dec counts down from
// the variable and wraps to Max.
TEST_F(CaptureInputProcessingTest, InputVariableStepsAddresses) {
    struct Case {
        TQMX_IntVarOperationType Op;
        std::vector<int> Addresses;
    };
    for (const Case& c : {Case{ivotInc, {20, 21, 22, 20, 21}}, Case{ivotDec, {20, 22, 21, 20, 22}}}) {
        SCOPED_TRACE(IntVarOperationTypeNames(c.Op).toStdString());
        FList->Clear();
        FList->SetInputVars(0, 0);
        TQMX_CaptureInputCommand& r = AddRule();
        r.ExecuteAtLifeEndString.clear();
        r.CommandAddress = 20;
        r.CommandInputVarNr = 0;
        r.CommandInputVarMax = 2;
        r.CommandInputVarOperation = c.Op;
        r.Input_LifetimeMS = 0;
        FManager.SetCurrentCommandList(FList.get());
        FCommands.clear();
        std::vector<QString> want;
        for (int a : c.Addresses) {
            BatchAndWait({Blob(1, 0, 0)}, 200);
            BatchAndWait({}, 1);  // life end: idle again
            want.push_back(QStringLiteral("GO") + QString::number(a));
        }
        EXPECT_EQ(FCommands, want);
        FManager.SetCurrentCommandList(nullptr);
    }
}

// A trigger rule at 10 with Max 3 and Inc triggers 10, 11, 12, 13, 10; it
// stays alive while its player plays, and a stop trigger stops it at the
// life end.
TEST_F(CaptureInputProcessingTest, TriggerRuleCyclesPlayers) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.Trigger = true;
    r.TriggerCommandReTriggerDelayMS = 0;
    r.StopTrigger = true;
    r.CommandAddress = 10;
    r.CommandInputVarNr = 1;
    r.CommandInputVarMax = 3;
    r.CommandInputVarOperation = ivotInc;
    r.Input_LifetimeMS = 0;
    FManager.SetCurrentCommandList(FList.get());
    for (int i = 0; i < 5; ++i) {
        BatchAndWait({Blob(1, 0, 0)}, 200);
        BatchAndWait({}, 1);
    }
    EXPECT_EQ(FStarted, (std::vector<int>{10, 11, 12, 13, 10}));
    EXPECT_EQ(FStopped, (std::vector<int>{10, 11, 12, 13, 10}));
    EXPECT_EQ(FStartIDs.front(), std::make_pair(FList->CurrentID(), 0));
    EXPECT_EQ(FCommands.size(), 10u);
}

// Without a stop trigger a playing player keeps the rule alive; a client
// report keeps it alive too, until its end report.
TEST_F(CaptureInputProcessingTest, PlayingPlayerAndClientReportsKeepTriggerAlive) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.Trigger = true;
    r.TriggerCommandReTriggerDelayMS = 0;
    r.CommandAddress = 4;
    r.Input_LifetimeMS = 0;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 500);
    Batch({});
    EXPECT_NE(r.NextTriggerTime, 0) << "player still plays";
    EXPECT_TRUE(FManager.Process_ClientTriggered_Begin(FList->CurrentID(), 0));
    FPlaying.clear();  // the local player ends
    FClockMS += 500;
    Batch({});
    EXPECT_NE(r.NextTriggerTime, 0) << "a client still plays";
    EXPECT_TRUE(FManager.Process_ClientTriggered_End(FList->CurrentID(), 0));
    Batch({});
    EXPECT_EQ(r.NextTriggerTime, 0);
    EXPECT_EQ(FCommands, (std::vector<QString>{QStringLiteral("GO4"), QStringLiteral("END4")}));
}

// With a re-trigger delay the life-end actions run when the delay begins;
// the rule becomes idle at the first life-end pass after the delay.
TEST_F(CaptureInputProcessingTest, ReTriggerDelay) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.Trigger = true;
    r.TriggerCommandReTriggerDelayMS = 1000;
    r.CommandAddress = 4;
    r.Input_LifetimeMS = 0;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 200);
    FPlaying.clear();
    Batch({});  // 1200: delay begins, life end runs
    EXPECT_EQ(FCommands, (std::vector<QString>{QStringLiteral("GO4"), QStringLiteral("END4")}));
    EXPECT_EQ(r.NextTriggerTime, 2200);
    FClockMS = 2250;
    Batch({Blob(1, 0, 0)});  // still in the delay: no new trigger
    EXPECT_EQ(FStarted.size(), 1u);
    FClockMS = 2301;
    Batch({});
    EXPECT_EQ(r.NextTriggerTime, 0);
    EXPECT_EQ(FCommands.size(), 2u);
    Batch({Blob(1, 0, 0)});
    EXPECT_EQ(FStarted.size(), 2u);
}

TEST_F(CaptureInputProcessingTest, ClientReportsCheckListAndIndex) {
    TQMX_CaptureInputCommand& r = AddRule();
    FManager.SetCurrentCommandList(FList.get());
    const int id = FList->CurrentID();
    EXPECT_FALSE(FManager.Process_ClientTriggered_Begin(id + 1, 0));
    EXPECT_FALSE(FManager.Process_ClientTriggered_Begin(id, 1));
    EXPECT_FALSE(FManager.Process_ClientTriggered_Begin(id, -1));
    EXPECT_EQ(r.NumberOfClientReferences, 0);
    EXPECT_TRUE(FManager.Process_ClientTriggered_End(id, 0));
    EXPECT_EQ(r.NumberOfClientReferences, 0);
    EXPECT_TRUE(FManager.Process_ClientTriggered_Begin(id, 0));
    EXPECT_TRUE(FManager.Process_ClientTriggered_Begin(id, 0));
    EXPECT_EQ(r.NumberOfClientReferences, 2);
    FManager.Reset_ClientData();
    EXPECT_EQ(r.NumberOfClientReferences, 0);
}

// Motion: the pair from the blob moves the object's value set; a
// single-axis output on the second value receives x.
TEST_F(CaptureInputProcessingTest, MotionSingleAxisOutputTakesX) {
    TQMX_CaptureInputCommand& r = AddRule();
    r.CommandAddress = 7;
    r.MotionInputCommandType = cmictPositionYX;  // x from Y, y from X
    r.MotionOutputCommandType = cmoctObject_PositionY;
    r.MotionFactorX = 2;
    r.MotionFactorOffsetX = 1;
    r.MotionOffsetX = 0.5f;
    r.MotionCommandOffsetMS = 30;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 10);  // taken: no motion yet
    EXPECT_FALSE(FPosition.ValuesData()[0].FValuesInUse);
    BatchAndWait({Blob(1, 0.2f, 0.3f)}, 10);
    const auto d = FPosition.ValuesData();
    EXPECT_FALSE(d[0].FValuesInUse);
    EXPECT_TRUE(d[1].FValuesInUse);
    EXPECT_FALSE(d[2].FValuesInUse);
    EXPECT_FLOAT_EQ(d[1].FValue_Soll, 0.5f + 2 * (1 + 0.3f));
    EXPECT_EQ(d[1].FOffsetTime, 30 * 10000);
}

// A rule's motion reaches the link server's clients as the input text, and a
// client's set takes the same target from it.
TEST_F(CaptureInputProcessingTest, MotionGoesToTheLinkClientsAsTheSameInput) {
    std::vector<QString> sent;
    TInstanceLinkServices link;
    link.SendInteractivityInputToClients = [&](const QString& Message) { sent.push_back(Message); };
    SetInstanceLinkServices(link);
    const auto restore = qScopeGuard([] { SetInstanceLinkServices({}); });
    TQMX_CaptureInputCommand& r = AddRule();
    r.CommandAddress = 7;
    r.MotionInputCommandType = cmictPositionYX;
    r.MotionOutputCommandType = cmoctObject_PositionY;
    r.MotionFactorX = 2;
    r.MotionCommandOffsetMS = 30;
    FManager.SetCurrentCommandList(FList.get());
    BatchAndWait({Blob(1, 0, 0)}, 10);
    EXPECT_TRUE(sent.empty());
    BatchAndWait({Blob(1, 0.2f, 0.3f)}, 10);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("^IA_InputData=") + QString::number(int(ivct_Object_Position)) +
                                   QStringLiteral(";7;")))
        << sent[0].toStdString();
    TQMX_InteractivityValueClass_Impl client{3, 7, ivct_Object_Position};
    TInteractivityServices ia = InteractivityServices();
    ia.DeviceValueSet = [&](int Type, int Address) -> TQMX_InteractivityValueClass_Impl* {
        return Type == ivct_Object_Position && Address == 7 ? &client : nullptr;
    };
    SetInteractivityServices(ia);
    QString received = sent[0];
    ASSERT_TRUE(Eval_InteractivityInputDataString(received));
    EXPECT_TRUE(received.isEmpty());
    const auto d = client.ValuesData();
    EXPECT_TRUE(d[1].FValuesInUse);
    EXPECT_FALSE(d[0].FValuesInUse);
    EXPECT_FLOAT_EQ(d[1].FValue_Soll, FPosition.ValuesData()[1].FValue_Soll);
    EXPECT_EQ(d[1].FOffsetTime, 30 * 10000);
}

}  // namespace
