// The interactivity settings command: its nine datasets come back through the
// keyed and the binary form, each kind's evaluation reads its own dataset,
// and the web text names the open limits with the user's texts escaped. The
// object devices' interactivity value sets are made on the first input and
// laid over the evaluated values.

#include "VisualTestSupport.h"

#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/HTTPServerServices.h"
#include "services/InteractivityServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace visualtest;

class InteractivityCommandTest : public VisualManagerTest {
protected:
    QTemporaryDir Root;

    QByteArray BinaryOf(TMirevoInteractivitySettingsCommand& C) {
        const QString path = Root.filePath(QStringLiteral("record.bin"));
        {
            TQMXFileStream s(path, fmCreate);
            C.BinaryWriteData(s);
        }
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Every dataset away from its defaults, each differently.
    static void Fill(TMirevoInteractivitySettingsCommand& C) {
        for (int i = 0; i < C.GetDataSetCount(); ++i) {
            TQMX_InteractivityCommandSettingsDataset* d = C.GetDataSet(i);
            d->SetTime_FadeIn(100.0f + float(i));
            d->SetTime_StayOn(200.0f + float(i));
            d->SetTime_FadeOut(300.0f + float(i));
            d->SetSpeed(0.5f + float(i));
            d->SetLimit_Min(0, -1.0f - float(i));
            d->SetLimit_Max(0, 2.0f + float(i));
            d->SetLimit_Description(0, QStringLiteral("limit %1").arg(i));
            d->SetDatasetDescription(QStringLiteral("set %1").arg(i));
            d->SetCalculationType(i % 2 ? ivcalcType_Linear : ivcalcType_Hermite);
        }
    }
};

TEST_F(InteractivityCommandTest, TheDatasetsComeBackThroughTheKeyedAndTheBinaryForm) {
    auto& original = *MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 3, 0, Sec);
    EXPECT_TRUE(original.AllValuesAreDefault());
    Fill(original);
    EXPECT_FALSE(original.AllValuesAreDefault());
    const QByteArray expected = BinaryOf(original);

    auto& fromBinary = *MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 4, 0, Sec);
    {
        TQMXFileStream s(Root.filePath(QStringLiteral("record.bin")), fmOpenRead);
        fromBinary.BinaryReadData(s);
        EXPECT_FALSE(s.ReadError());
        EXPECT_EQ(s.Position(), s.Size());
    }
    EXPECT_EQ(BinaryOf(fromBinary), expected);

    const QString keys = Root.filePath(QStringLiteral("keys.ini"));
    {
        TSectionItemDatei w;
        w.SetDateiName(keys);
        ASSERT_TRUE(w.PrepareWriting());
        original.WriteData(w, QStringLiteral("Command_0"));
        ASSERT_TRUE(w.ResetMode());
    }
    auto& fromKeys = *MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 5, 0, Sec);
    {
        TSectionItemDatei r;
        r.SetDateiName(keys);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = 6.0;
        fromKeys.LoadData(r, QStringLiteral("Command_0"));
    }
    EXPECT_EQ(BinaryOf(fromKeys), expected);
    // The datasets' sections follow the command's.
    QFile file(keys);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Command_0InteractivityDataset[Object_Scaling]")))
        << text.left(600).toStdString();
}

TEST_F(InteractivityCommandTest, EachKindReadsItsOwnDataset) {
    auto& c = *MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 3, 0, Sec);
    c.DataSetOfType(1)->SetTime_FadeIn(7.0f);  // alpha
    c.DataSetOfType(4)->SetTime_FadeIn(9.0f);  // scaling, stored before rotation
    c.SetValue(0, 55.0f);                      // the values are the datasets'
    TMirevoInteractivitySettingsCommand::SetCurrentDataSetType(1);
    EXPECT_EQ(c.GetValue(0), 7.0f);
    TMirevoInteractivitySettingsCommand::SetCurrentDataSetType(4);
    EXPECT_EQ(c.GetValue(0), 9.0f);
    EXPECT_EQ(c.GetDataSet(3), c.DataSetOfType(4));
    TMirevoInteractivitySettingsCommand::SetCurrentDataSetType(9);
    EXPECT_EQ(c.GetValue(0), 0.0f);
    EXPECT_EQ(c.GetDataSet(9), nullptr);
}

TEST_F(InteractivityCommandTest, TheWebTextNamesOpenLimitsAndEscapesTheUsersTexts) {
    auto& c = *MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 3, 0, Sec);
    EXPECT_EQ(c.WebDescription(), QString());
    TQMX_InteractivityCommandSettingsDataset* rgb = c.DataSetOfType(0);
    rgb->SetLimit_Max(0, 1.0f);
    rgb->SetLimit_Min(2, 0.25f);
    rgb->SetLimit_Max(2, 0.75f);
    rgb->SetLimit_Description(2, QStringLiteral("Blue"));
    // A dataset whose limits are all closed says nothing.
    c.DataSetOfType(2)->SetLimit_Min(1, 0.5f);
    c.DataSetOfType(2)->SetLimit_Max(1, 0.5f);
    EXPECT_EQ(c.WebDescription(), QStringLiteral("<Command Type='IA_Object_RGB'><Channel='0' Limit_Min='0' "
                                                 "Limit_Max='1'><Channel='2' Description='Blue' Limit_Min='0.25' "
                                                 "Limit_Max='0.75'></Command>"));
    // Quotes and brackets the user typed cannot end the attribute or open a tag.
    rgb->SetLimit_Description(2, QStringLiteral("it's \"<b>\" & more"));
    rgb->SetDatasetDescription(QStringLiteral("a<b"));
    const QString text = TMirevoInteractivitySettingsCommand::DataSetWebDescription(*rgb);
    EXPECT_TRUE(text.contains(QStringLiteral("<Description='a&lt;b'>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Description='it&apos;s &quot;&lt;b&gt;&quot; &amp; more'")))
        << text.toStdString();
    EXPECT_EQ(text.count(u'<'), text.count(u'>'));
}

// Input for a device's interactivity value set reaches the values the device
// evaluates: the set is made on the first ask and then laid over them.
TEST_F(InteractivityCommandTest, ADevicesValueSetIsMadeOnTheFirstAskAndLaidOverItsValues) {
    Add<TMirevoObjectFadePositionCommand>(7, 0.0, 1.0, {1.0f, 2.0f, 3.0f});
    MakeManager(0);
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    EXPECT_EQ(Manager->InteractivityValueSet(2, 7), nullptr);  // no factory yet
    struct TOffsetSet final : TQMX_InteractivityValueClass {
        bool Calculate(float* Values, int Count, const int64_t*, bool) override {
            for (int i = 0; i < Count; ++i) Values[i] += 10.0f;
            return true;
        }
    };
    const TInteractivityServices saved = InteractivityServices();
    TInteractivityServices s = saved;
    s.CreateDeviceValueSet = [](int, int) -> std::unique_ptr<TQMX_InteractivityValueClass> {
        return std::make_unique<TOffsetSet>();
    };
    SetInteractivityServices(s);
    Frame(2.0);
    EXPECT_EQ(Manager->ObjectDevice(7)->Value(TMirevoObjectFadePositionCommand::Class(), 0), 1.0f);
    TQMX_InteractivityValueClass* set = Manager->InteractivityValueSet(2, 7);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Manager->InteractivityValueSet(2, 7), set);  // made once
    EXPECT_EQ(Manager->InteractivityValueSet(9, 7), nullptr);
    EXPECT_EQ(Manager->InteractivityValueSet(2, 300), nullptr);
    Frame(3.0);
    EXPECT_EQ(Manager->ObjectDevice(7)->Value(TMirevoObjectFadePositionCommand::Class(), 0), 11.0f);
    EXPECT_EQ(Manager->ObjectDevice(7)->Value(TMirevoObjectFadePositionCommand::Class(), 2), 13.0f);
    SetInteractivityServices(saved);
}

// Each frame the interactivity command in force gives the object's value
// sets their limits, times and calculation type, each kind from its own
// dataset; the mask kinds keep their calculation type. Without the limits a
// set clamps every input to the evaluated value.
TEST_F(InteractivityCommandTest, TheCommandInForceGivesEachValueSetItsOwnDataset) {
    CreateDefaultInteractivityValues();
    // Without a duration a command takes its values at once; with one they
    // fade from the previous command's.
    auto* first = MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 4, 0, 0);
    TQMX_InteractivityCommandSettingsDataset* alpha = first->DataSetOfType(1);
    alpha->SetTime_FadeIn(250.0f);
    alpha->SetLimit_Max(0, 1.0f);
    alpha->SetCalculationType(ivcalcType_Linear);
    first->DataSetOfType(2)->SetLimit_Min(1, -2.0f);  // position Y
    first->DataSetOfType(2)->SetLimit_Max(1, 3.0f);
    first->DataSetOfType(5)->SetLimit_Max(0, 4.0f);  // mask position X
    first->DataSetOfType(5)->SetCalculationType(ivcalcType_Linear);
    auto* second = MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 4, 20 * Sec, 10 * Sec);
    second->DataSetOfType(1)->SetLimit_Min(0, 0.5f);
    second->DataSetOfType(1)->SetLimit_Max(0, 0.75f);
    Add<TMirevoObjectFadeColorACommand>(4, 0.0, 30.0, {0.5f});
    const TInteractivityServices saved = InteractivityServices();
    TInteractivityServices s = saved;
    s.CreateDeviceValueSet = [](int Type, int Address) -> std::unique_ptr<TQMX_InteractivityValueClass> {
        return std::make_unique<TQMX_InteractivityValueClass_Impl>(InteractivityValueClassTypeValueCount(Type), Address,
                                                                   TQMX_InteractivityValueClassType(Type));
    };
    SetInteractivityServices(s);
    MakeManager(0);
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    const auto set = [&](int Type) {
        return dynamic_cast<TQMX_InteractivityValueClass_Impl*>(Manager->InteractivityValueSet(Type, 4));
    };
    ASSERT_NE(set(1), nullptr);
    ASSERT_NE(set(2), nullptr);
    ASSERT_NE(set(5), nullptr);
    Frame(5.0);
    struct TCase {
        int Type, AValue;
        float Expected;
    };
    for (const TCase& c : std::initializer_list<TCase>{{1, 0, 250.0f},
                                                       {1, 4, 0.0f},
                                                       {1, 5, 1.0f},
                                                       {2, 0, 0.0f},
                                                       {2, 6, -2.0f},
                                                       {2, 7, 3.0f},
                                                       {2, 5, 0.0f},
                                                       {5, 5, 4.0f}})
        EXPECT_EQ(set(c.Type)->AValue(c.AValue), c.Expected) << "kind " << c.Type << " a-value " << c.AValue;
    EXPECT_EQ(set(1)->CalculationType(), ivcalcType_Linear);
    EXPECT_EQ(set(5)->CalculationType(), ivcalcType_Hermite);  // mask kinds keep theirs
    EXPECT_TRUE(set(1)->Limits_LockStateChanged(-1));          // the alpha limit is open now
    Frame(25.0);                                               // half way into the second command
    EXPECT_FLOAT_EQ(set(1)->AValue(4), 0.25f);
    EXPECT_FLOAT_EQ(set(1)->AValue(5), 0.875f);
    EXPECT_FLOAT_EQ(set(1)->AValue(0), 125.0f);
    Frame(35.0);
    EXPECT_EQ(set(1)->AValue(4), 0.5f);
    EXPECT_EQ(set(1)->AValue(5), 0.75f);
    EXPECT_EQ(set(1)->AValue(0), 0.0f);
    EXPECT_EQ(set(2)->AValue(7), 0.0f);
    SetInteractivityServices(saved);
}

}  // namespace

namespace {

using namespace visualtest;

class CaptureCommandTest : public VisualManagerTest {
protected:
    QTemporaryDir Root;
};

// The capture-input command's rules come back through both forms; its class
// offers no value range.
TEST_F(CaptureCommandTest, TheRulesComeBackThroughTheKeyedAndTheBinaryForm) {
    EXPECT_EQ(
        dynamic_cast<const TCustomSubTrackFadeValuesCommandClass&>(TMirevoGlobalSetCaptureCommandsCommand::Class())
            .MaxValue(0),
        0.0f);
    auto& original = *MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 0, Sec);
    TQMX_CaptureInputCommandList* rules = original.CaptureInputCommandList();
    ASSERT_NE(rules, nullptr);
    TQMX_CaptureInputCommand* rule = rules->Add();
    rule->Input_ID = 7;
    rule->ExecuteString = QStringLiteral(".GOTO_TIME=00:00:05.000");
    rules->SetVariablesCount(3);

    const QString keys = Root.filePath(QStringLiteral("keys.ini"));
    {
        TSectionItemDatei w;
        w.SetDateiName(keys);
        ASSERT_TRUE(w.PrepareWriting());
        original.WriteData(w, QStringLiteral("Command_0"));
        ASSERT_TRUE(w.ResetMode());
    }
    auto& fromKeys = *MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 2 * Sec, Sec);
    {
        TSectionItemDatei r;
        r.SetDateiName(keys);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = 6.0;
        fromKeys.LoadData(r, QStringLiteral("Command_0"));
    }
    const QString bin = Root.filePath(QStringLiteral("record.bin"));
    {
        TQMXFileStream s(bin, fmCreate);
        original.BinaryWriteData(s);
    }
    auto& fromBinary = *MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 4 * Sec, Sec);
    {
        TQMXFileStream s(bin, fmOpenRead);
        fromBinary.BinaryReadData(s);
        EXPECT_FALSE(s.ReadError());
        EXPECT_EQ(s.Position(), s.Size());
    }
    for (auto* copy : {&fromKeys, &fromBinary}) {
        TQMX_CaptureInputCommandList* l = copy->CaptureInputCommandList();
        ASSERT_EQ(l->Count(), 1);
        EXPECT_EQ(l->Commands(0)->Input_ID, 7);
        EXPECT_EQ(l->Commands(0)->ExecuteString, QStringLiteral(".GOTO_TIME=00:00:05.000"));
        EXPECT_EQ(l->VariablesCount(), 3);
    }
}

// The frames make the rules of the command in force the capture-input
// manager's current list.
TEST_F(CaptureCommandTest, TheCommandInForceGivesTheCurrentRules) {
    const TGlobalMediaEngineServices savedEngines = GlobalMediaEngineServices();
    TGlobalMediaEngineServices engines = savedEngines;
    engines.CaptureInputCommandsManager = []() -> std::unique_ptr<ICaptureInputCommandsManager> {
        return std::make_unique<TQMX_CaptureInputCommandsManager>();
    };
    SetGlobalMediaEngineServices(engines);
    TGlobalMediaManager* savedMedia = GlobalMediaManager;
    auto media = std::make_unique<TGlobalMediaManager>(false);
    GlobalMediaManager = media.get();
    auto* capture = dynamic_cast<TQMX_CaptureInputCommandsManager*>(media->CaptureInputCommandsManager());
    ASSERT_NE(capture, nullptr);
    auto* first = MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 0, 0);
    auto* second = MakeCommand<TMirevoGlobalSetCaptureCommandsCommand>(Commands, 0, 10 * Sec, 0);
    MakeManager(0);
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    // The global track's device is on.
    Manager->GetMirevo_GlobalDevice(0)->SetEnabled(true);
    Frame(5.0);
    EXPECT_EQ(capture->CurrentCommandList(), first->CaptureInputCommandList());
    Frame(12.0);
    EXPECT_EQ(capture->CurrentCommandList(), second->CaptureInputCommandList());
    // Deleted while the manager exists: the list leaves it.
    delete second;
    EXPECT_EQ(capture->CurrentCommandList(), nullptr);
    delete first;
    Manager.reset();
    GlobalMediaManager = savedMedia;
    media.reset();
    SetGlobalMediaEngineServices(savedEngines);
}

// Web clients are offered an object's open limits once per change of its
// interactivity command in force, with the comment escaped; the object's
// web data holds them.
TEST_F(CaptureCommandTest, TheOpenLimitsArePublishedOncePerChange) {
    auto* first = MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 4, 0, 10 * Sec);
    first->DataSetOfType(1)->SetLimit_Max(0, 1.0f);
    first->SetComment(QStringLiteral("Fade <in> & out"));
    auto* second = MakeCommand<TMirevoInteractivitySettingsCommand>(Commands, 4, 20 * Sec, 10 * Sec);
    Add<TMirevoObjectFadePositionCommand>(4, 0.0, 30.0, {0.0f, 0.0f, 0.0f});
    std::vector<QStringList> published;
    const THTTPServerServices saved = HTTPServerServices();
    THTTPServerServices s = saved;
    s.AddOrUpdateWebCommandsForObject = [&](const QString& ID, const QString& Commands, const QString& Comment) {
        published.push_back({ID, Commands, Comment});
    };
    SetHTTPServerServices(s);
    MakeManager(0);
    Manager->Finished_Initialization();
    Manager->SetEnabled(true);
    const auto at = [&](double Seconds) {
        Manager->SetPlayPosition(int64_t(Seconds * double(Sec)));
        Frame(Seconds);
        Manager->PublishInteractivityLimits();
    };
    at(5.0);
    at(6.0);  // the same command: nothing again
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0][0], QStringLiteral("D[4]"));
    EXPECT_EQ(published[0][1], QStringLiteral("<Command Type='IA_Object_A'><Channel='0' Limit_Min='0' "
                                              "Limit_Max='1'></Command>"));
    EXPECT_EQ(published[0][2], QStringLiteral("Fade &lt;in&gt; &amp; out"));
    // The object's web data carries the same text through later frames, so
    // the web server's poll of the objects keeps it.
    Frame(7.0);
    const TMirevo_ObjectDevice::TWebData web = Manager->ObjectDevice(4)->ZEL_WEB_Server_GetData();
    EXPECT_EQ(web.Command_ID, QStringLiteral("D[4]"));
    EXPECT_EQ(web.Command_Commands, published[0][1]);
    at(25.0);  // the next command, no open limits
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1][1], QString());
    EXPECT_EQ(Manager->ObjectDevice(4)->ZEL_WEB_Server_GetData().Command_Commands, QString());
    SetHTTPServerServices(saved);
    (void)second;
}

}  // namespace

namespace {

// A scene object's load (or another load-object command in force) ends the
// input of the object's six value sets; the mask kinds keep theirs.
TEST_F(InteractivityCommandTest, TheObjectsInteractivityResetEndsTheInputOfItsSixObjectKinds) {
    const TInteractivityServices saved = InteractivityServices();
    TInteractivityServices s = saved;
    s.CreateDeviceValueSet = [](int Type, int Address) -> std::unique_ptr<TQMX_InteractivityValueClass> {
        return std::make_unique<TQMX_InteractivityValueClass_Impl>(InteractivityValueClassTypeValueCount(Type), Address,
                                                                   TQMX_InteractivityValueClassType(Type));
    };
    SetInteractivityServices(s);
    MakeManager(0);
    const auto set = [&](int Type, int Address) {
        return dynamic_cast<TQMX_InteractivityValueClass_Impl*>(Manager->InteractivityValueSet(Type, Address));
    };
    // An input far ahead waits in each queue.
    const float values[1] = {1.0f};
    const bool inUse[1] = {true};
    const int64_t later = TQMX_InteractivityValueClass_Impl::Now() + 1000000000;
    for (int type : {0, 1, 2, 3, 4, 5, 8})
        for (int address : {4, 5}) {
            ASSERT_NE(set(type, address), nullptr);
            set(type, address)->UpdateInput(later, 0, values, inUse, ivctAbs, 1, 0, -1, 0, false);
            set(type, address)->InputQeue().AddElement(later, 0, values, inUse, ivctAbs, 1, 0, -1, 0, false);
        }
    Manager->ContextInteractivityValue_Reset(4);
    for (int type : {0, 1, 2, 3, 4, 8}) {
        EXPECT_EQ(set(type, 4)->InputQeue().Count(), 0) << "kind " << type;
        EXPECT_EQ(set(type, 5)->InputQeue().Count(), 1) << "kind " << type << " of another address";
    }
    EXPECT_EQ(set(5, 4)->InputQeue().Count(), 1);
    Manager->ContextInteractivityValue_Reset(300);  // outside the bank: nothing
    SetInteractivityServices(saved);
}

}  // namespace
