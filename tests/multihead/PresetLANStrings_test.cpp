// The text forms of presets for the instance link: a main form and head
// forms read back field for field, text before a header dropped, unreadable
// fields refused without touching the text, and the head writer's clamping,
// colours and description.

#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "services/RendererServices.h"

#include <gtest/gtest.h>

namespace {

using TFormPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;

// Collects the messages the presets send to the renderer's hint text, so a test can tell a silent
// refusal from a logged one. The lambda refers to the fixture and is removed in TearDown.
class PresetLANStrings : public ::testing::Test {
protected:
    void SetUp() override {
        TRendererServices S;
        S.RendererHintText = [this](const QString& Text) { Logged << Text; };
        SetRendererServices(S);
    }
    void TearDown() override { SetRendererServices({}); }
    QStringList Logged;
};

TEST_F(PresetLANStrings, MainAndHeadFormsReadBackWhatWasSent) {
    TFormPreset Sent(nullptr);
    Sent.FMode = pmRightToLeft;
    Sent.FDrawSoftedgeMasks = true;
    // 0.1f has no exact binary form. It is written with 15 significant digits, as
    // 0.100000001490116, which is enough to read back the identical float; the test therefore
    // compares without a tolerance.
    Sent.FAspectratio_Head = 0.1f;
    Sent.FResulting_SoftedgeOverlapping = {0.25f, -3.5f};
    Sent.FSoftedgeCorrectionOffsetCenterBrightness = -7;
    Sent.FUserWorldScaling = 1e-5f;
    Sent.FVR_Enabled = true;
    Sent.FNumHeads_Y = 2;
    // The heads must exist before their fields are filled, because a changed count sets them up
    // anew.
    Sent.SetAdaptersCount(2);
    auto* H = Sent.GetAdapterConfig(1);
    // The semicolon separates fields, so the writer drops it from the description; kept, it would
    // shift every field after it. The text arrives as "LeftFront".
    H->HeadDescription = "Left;Front";
    // This colour travels by its name, clBlue, while the one given to head 0 has no name and is
    // written as $ with eight hex digits.
    H->HeadColor = 0x00FF0000;
    H->EyeType = etStereo3DRightEye;
    H->Offset_CamPosition = {1.5f, -2, 3};
    H->ActuallyUsingSoftedgeArea[vsaRight] = true;
    H->SoftedgeCorrection[vsaTop] = 0.75f;
    H->WarpEnabled = true;
    H->WarpName = "Arch";
    H->SoftedgeMaskName[vsaRight] = "Edge";
    H->SoftedgeMaskWarpEnabled[vsaBottom] = true;
    H->SoftedgeMaskWarpName[vsaBottom] = "Floor";
    H->ColorManagement.CalculationMode = cmssLocalOnly;
    H->ColorManagement.Inversion_G = 0.5f;
    Sent.GetAdapterConfig(0)->HeadColor = 0x00123456;

    const QString Main = Sent.PresetMainConfigToString();
    // The second field is a Boolean: true is written as -1 and false as 0.
    EXPECT_TRUE(Main.startsWith("<ZEL_NET_PresetConfig_1.007>2;-1;"));
    EXPECT_TRUE(Main.contains(";0.100000001490116;")) << Main.toStdString();
    EXPECT_TRUE(Main.contains(";0.25;-3.5;"));
    const QString Head0 = Sent.AdapterConfigToString(0), Head1 = Sent.AdapterConfigToString(1);
    EXPECT_TRUE(Head0.startsWith("<ZEL_LAN_HeadConfig_6.00>0;;$00123456;"));
    EXPECT_TRUE(Head1.startsWith("<ZEL_LAN_HeadConfig_6.00>1;LeftFront;clBlue;"));
    EXPECT_EQ(Sent.AdapterConfigToString(7), Head1);  // clamped to the last head

    // Whatever stands before the main form is dropped; the head forms follow.
    QString Text = "xyz" + Main + Head0 + Head1;
    TFormPreset Got(nullptr);
    // A successful read also removes the main form from the text, so the next reader finds the
    // first head form at the start.
    ASSERT_TRUE(Got.StringToPresetMainConfig(Text));
    EXPECT_TRUE(Text.startsWith("<ZEL_LAN_HeadConfig_6.00>"));
    EXPECT_EQ(Got.FMode, pmRightToLeft);
    EXPECT_TRUE(Got.FDrawSoftedgeMasks);
    EXPECT_EQ(Got.FAspectratio_Head, 0.1f);
    EXPECT_EQ(Got.FResulting_SoftedgeOverlapping.y, -3.5f);
    EXPECT_EQ(Got.FSoftedgeCorrectionOffsetCenterBrightness, -7);
    EXPECT_EQ(Got.FUserWorldScaling, 1e-5f);
    EXPECT_TRUE(Got.FVR_Enabled);
    EXPECT_EQ(Got.FNumHeads_Y, 2);

    // Two head forms one after the other; the second keeps the sender's
    // head number.
    Got.SetAdaptersCount(2);
    // Each read takes its own form off the front, so the heads must be read in the order they were
    // sent. The head count was set beforehand because a form for a head outside the preset is
    // refused.
    ASSERT_TRUE(Got.StringToAdapterConfig(0, Text));
    ASSERT_TRUE(Got.StringToAdapterConfig(1, Text));
    const auto* R = Got.GetAdapterConfig(1);
    EXPECT_EQ(R->HeadID, 1);
    EXPECT_EQ(R->HeadDescription, "LeftFront");
    EXPECT_EQ(R->HeadColor, 0x00FF0000);
    EXPECT_EQ(R->EyeType, etStereo3DRightEye);
    EXPECT_EQ(R->Offset_CamPosition.y, -2.0f);
    EXPECT_TRUE(R->ActuallyUsingSoftedgeArea[vsaRight]);
    EXPECT_EQ(R->SoftedgeCorrection[vsaTop], 0.75f);
    EXPECT_TRUE(R->WarpEnabled);
    EXPECT_EQ(R->WarpName, "Arch");
    EXPECT_EQ(R->SoftedgeMaskName[vsaRight], "Edge");
    EXPECT_TRUE(R->SoftedgeMaskWarpEnabled[vsaBottom]);
    EXPECT_EQ(R->SoftedgeMaskWarpName[vsaBottom], "Floor");
    EXPECT_EQ(R->ColorManagement.CalculationMode, cmssLocalOnly);
    EXPECT_EQ(R->ColorManagement.Inversion_G, 0.5f);
    // Reading a form must not disturb the back reference, which still names the receiving preset.
    EXPECT_EQ(R->AssignedConfiguration, &Got);
    EXPECT_EQ(Got.GetAdapterConfig(0)->HeadColor, 0x00123456);
    EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(PresetLANStrings, UnreadableFormsChangeNeitherTextNorHead) {
    TFormPreset Sent(nullptr);
    const QString Main = Sent.PresetMainConfigToString();
    const QString Head = Sent.AdapterConfigToString(0);
    // A header of another version counts as not found and stays silent. With the right header, an
    // unreadable or missing field makes the read fail with a log entry.
    const struct {
        const char* Name;
        QString Text;
        bool Logs;
    } Mains[] = {
        {"no header", QString(Main).replace("1.007", "1.008"), false},
        {"a Boolean written as text",
         QString(Main).replace("<ZEL_NET_PresetConfig_1.007>0;0;", "<ZEL_NET_PresetConfig_1.007>0;True;"), true},
        {"truncated", Main.left(Main.size() - 3), true},
    };
    for (const auto& C : Mains) {
        SCOPED_TRACE(C.Name);
        Logged.clear();
        TFormPreset Got(nullptr);
        QString Text = C.Text;
        EXPECT_FALSE(Got.StringToPresetMainConfig(Text));
        // The text must stay whole after a refusal, so the caller still holds all that was
        // received.
        EXPECT_EQ(Text, C.Text);
        EXPECT_EQ(!Logged.isEmpty(), C.Logs);
        if (C.Logs) EXPECT_TRUE(Logged.value(0).startsWith("StringToPresetMainConfig exception: "));
    }

    TFormPreset Got(nullptr);
    // A value of its own, to reveal any part of a refused form that gets through. The description
    // stands ahead of the broken colour, so storing field by field would already have overwritten
    // it.
    Got.GetAdapterConfig(0)->HeadDescription = "Mine";
    const QString Broken = QString(Head).replace(";clNone;", ";;");  // an empty colour
    QString Text = Broken;
    Logged.clear();
    EXPECT_FALSE(Got.StringToAdapterConfig(0, Text));
    EXPECT_EQ(Text, Broken);
    EXPECT_TRUE(Logged.value(0).startsWith("StringToAdapterConfig exception: "));
    // A head outside the preset: refused without a log.
    Text = Head;
    Logged.clear();
    EXPECT_FALSE(Got.StringToAdapterConfig(3, Text));
    EXPECT_EQ(Text, Head);
    EXPECT_TRUE(Logged.isEmpty());
    EXPECT_EQ(Got.GetAdapterConfig(0)->HeadDescription, "Mine");
}

TEST_F(PresetLANStrings, ColourCalculationModesTravelAsTheirNumbers) {
    // Off 0, global only 1, local only 2, mixed 3; a new head is mixed.
    TFormPreset Sent(nullptr);
    const QString Head = Sent.AdapterConfigToString(0);
    // Each field ends with ";", so the split leaves an empty piece after the last one. The mode
    // and 23 values make 24 fields, and with that piece the mode stands 25 from the end.
    const QStringList Fields = Head.split(QLatin1Char(';'));
    // The colour record closes the form: its mode and 23 values, each ended
    // by ";".
    ASSERT_GE(Fields.size(), 25);
    const qsizetype ModeField = Fields.size() - 25;
    EXPECT_EQ(Fields[ModeField], "3");
    // Only the mode field is exchanged and the rest joined again unchanged, so a failure can be
    // traced to that number.
    for (int Mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(Mode);
        QStringList Changed = Fields;
        Changed[ModeField] = QString::number(Mode);
        QString Text = Changed.join(QLatin1Char(';'));
        TFormPreset Got(nullptr);
        ASSERT_TRUE(Got.StringToAdapterConfig(0, Text));
        EXPECT_EQ(int(Got.GetAdapterConfig(0)->ColorManagement.CalculationMode), Mode);
    }
    // A mode no peer can mean is refused and changes nothing.
    QStringList Changed = Fields;
    // The first number above the known modes, 0 to 3. Cast without a check, it would give an enum
    // value with no meaning.
    Changed[ModeField] = "4";
    const QString Broken = Changed.join(QLatin1Char(';'));
    QString Text = Broken;
    TFormPreset Got(nullptr);
    Logged.clear();
    EXPECT_FALSE(Got.StringToAdapterConfig(0, Text));
    EXPECT_EQ(Text, Broken);
    // Still the mode of a new head, so the refused number was not stored.
    EXPECT_EQ(Got.GetAdapterConfig(0)->ColorManagement.CalculationMode, cmssMixed);
    EXPECT_TRUE(Logged.value(0).startsWith("StringToAdapterConfig exception: "));
}

}  // namespace
