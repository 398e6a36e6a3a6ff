/*
 * Tests the status texts that TZEL_LANConnectionManager builds for sending and evaluates on
 * arrival: complete status, full-screen modes, multi-head configuration and device switches. The
 * fixture installs service tables whose lambdas read and write its own members, so a test sets
 * those members, calls the manager and reads back what changed. Presets come from a factory that
 * makes FakePreset objects, and the one last applied is copied into Applied for inspection. The
 * tables must be in place before a test body runs, and they are emptied afterwards because the
 * lambdas point into the fixture.
 */
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/AudioServices.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

const QString EndTag = cZELNetEndTag;

// A preset whose texts are "M<name>|" (main settings) and "H<n>|" per head.
class FakePreset : public IMultiheadPreset {
public:
    QString FName, FDescription;
    bool Client = false, Server = false;
    int Count = 0;
    TMultiheadHeadFiles ReadFiles;  // what reading a head gives
    TMultiheadHeadFiles Files;
    QString Name() const override { return FName; }
    void SetName(const QString& N) override { FName = N; }
    void AddDescription(const QString& L) override { FDescription += L; }
    void SetClientSideMark(bool V) override { Client = V; }
    void SetServerSideMark(bool V) override { Server = V; }
    int AdaptersCount() const override { return Count; }
    void SetAdaptersCount(int C) override { Count = C; }
    // Consumes one tagged section from the front of Text, so successive calls walk through a
    // message: "MWall|H0|" becomes "H0|" once the M section is taken. With a wrong tag or no
    // closing bar it returns false and leaves Text untouched.
    static bool Take(QString& Text, QChar Tag) {
        if (!Text.startsWith(Tag) || !Text.contains('|')) return false;
        Text.remove(0, Text.indexOf('|') + 1);
        return true;
    }
    bool StringToPresetMainConfig(QString& Text) override { return Take(Text, 'M'); }
    bool StringToAdapterConfig(int, QString& Text) override {
        // Replaced before the text is checked and whatever the index, so the single Files record
        // describes the head read last, even if Take then fails.
        Files = ReadFiles;
        return Take(Text, 'H');
    }
    QString PresetMainConfigToString() const override { return "M" + FName + "|"; }
    QString AdapterConfigToString(int Index) const override { return "H" + QString::number(Index) + "|"; }
    bool GetHeadFiles(int Index, TMultiheadHeadFiles& F) const override {
        F = Files;
        // F is filled for any index, but the result is true for head 0 alone.
        return Index == 0;
    }
    void SetHeadFiles(int, const TMultiheadHeadFiles& F) override { Files = F; }
};

struct FakeClientEntry : TZELLANServerCustomClientsListItem {
    int GetHeadsCount() override { return 2; }
    QString GetHeadsModeDescr(bool) override { return "2 heads"; }
    // Head numbers differ from loop indexes (0 gives 3, 1 gives 4), so the expected "H3|H4|"
    // proves that the number, not the index, selects the section.
    int GetHeadsNr(int Index) override { return Index + 3; }
};

class StatusStrings : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        SavedWarp = Path_Presets_Warp;
        SavedMask = Path_Presets_SoftedgeMask;
        // The trailing slash is needed: expected paths are formed by appending the file name
        // directly, as in Path_Presets_Warp + "wall.ZEL_Warp".
        Path_Presets_Warp = Tmp.path() + "/Warp/";
        Path_Presets_SoftedgeMask = Tmp.path() + "/Mask/";
        TRendererServices R;
        R.RendererExists = [] { return true; };
        R.FullscreenModeIndex = [] { return 1; };
        // Mode index 1 selects "1920x1080". The third entry contains the field separator, which
        // would split it into two fields on the receiving side.
        R.FullscreenModeDescriptions = [] { return QStringList{"1280x720", "1920x1080", "bad;mode"}; };
        R.DisplayRefreshRate = [] { return 60; };
        R.SetMultiheadMode = [this](bool On) { MultiheadModes.push_back(On); };
        SetRendererServices(R);
        TVisualOutputServices O;
        O.GlobalDeviceEnabled = [this] { return Global; };
        O.SetGlobalDeviceEnabled = [this](bool V) { Global = V; };
        O.ObjectDeviceEnabled = [this](int A) { return Objects[A]; };
        O.SetObjectDeviceEnabled = [this](int A, bool V) { Objects[A] = V; };
        SetVisualOutputServices(O);
        // Starts from the current table, so entries not replaced below keep their values.
        TMultiheadServices S = MultiheadServices();
        S.CreateMultiheadPreset = [this]() -> std::unique_ptr<IMultiheadPreset> {
            auto P = std::make_unique<FakePreset>();
            // Copied when the preset is created, so a test must fill HeadFiles before it evaluates
            // a text.
            P->ReadFiles = HeadFiles;
            return P;
        };
        S.ApplyClientMultiheadPreset = [this](IMultiheadPreset& P, bool) {
            // The cast holds because the factory above makes nothing but FakePreset. Copying the
            // object lets a test read it whatever becomes of the manager's own preset.
            Applied = static_cast<FakePreset&>(P);
            ++AppliedCount;
        };
        SetMultiheadServices(S);
        TControlTrackServices C = ControlTrackServices();
        C.ControlManagerEnabled = [this] { return Control; };
        C.SetControlManagerEnabled = [this](bool V) { Control = V; };
        SetControlTrackServices(C);
        TAudioServices Audio = AudioServices();
        Audio.WaveAddressMuted = [this](int A) { return Muted[A]; };
        Audio.SetWaveAddressMuted = [this](int A, bool V) { Muted[A] = V; };
        SetAudioServices(Audio);
        TSearchPathServices Search;
        Search.SearchFile = [this](QString& F) {
            // Records the path asked for and reports "not found", leaving F unchanged, so the
            // names a test sees are those the manager formed itself.
            Searched << F;
            return false;
        };
        SetSearchPathServices(Search);
    }
    void TearDown() override {
        // The installed lambdas capture this fixture, so the tables are emptied before it is
        // destroyed; a later call would otherwise use a dangling pointer.
        SetMultiheadServices({});
        SetControlTrackServices({});
        SetAudioServices({});
        SetSearchPathServices({});
        SetRendererServices({});
        SetVisualOutputServices({});
        Path_Presets_Warp = SavedWarp;
        Path_Presets_SoftedgeMask = SavedMask;
    }

    QTemporaryDir Tmp;
    QString SavedWarp, SavedMask;
    // Constructed with the fixture, hence before SetUp installs the services.
    TZEL_LANConnectionManager Manager;
    std::vector<bool> MultiheadModes;
    TMultiheadHeadFiles HeadFiles;
    FakePreset Applied;
    int AppliedCount = 0;
    QStringList Searched;
    bool Global = false, Control = true;
    bool Objects[300] = {};
    bool Muted[8] = {};
};

TEST_F(StatusStrings, CompleteStatusText) {
    const QStringList F = Manager.CompleteStatusString(5, true, false, 2).split(';');
    ASSERT_EQ(F.size(), 9);  // eight fields, each followed by ";"
    EXPECT_EQ(F[0], "CS0");  // no media manager: closed at 0
    EXPECT_EQ(F[2], "50000");
    EXPECT_EQ(F[3], "1.0000000");
    // The last arguments true, false and 2 appear as -1, 0 and 2; the empty piece follows the
    // final separator.
    EXPECT_EQ(F.mid(5), QStringList({"-1", "0", "2", ""}));
}

TEST_F(StatusStrings, FullscreenModes) {
    zeltest::LogCapture Log;
    EXPECT_EQ(Manager.BuildFullscreenResolutionString(), "^DeliverFullscreenResolutions=1;1280x720;1920x1080;" +
                                                             EndTag + "^DeliverFullscreenRefreshrate=60" + EndTag);
    EXPECT_EQ(Log.CountContaining("Not sent: full-screen mode [bad;mode]"), 1);
    QStringList Items;
    int Index = -1;
    // The text arrives without its command prefix and end tag. The call returns false here
    // although list and index are both filled.
    EXPECT_FALSE(Manager.EvaluateFullscreenResolutionString("1;1280x720;1920x1080;", Items, Index));
    EXPECT_EQ(Items, QStringList({"1280x720", "1920x1080"}));
    EXPECT_EQ(Index, 1);
    // An index that is not a number also clears the entries left in Items by the previous call.
    Manager.EvaluateFullscreenResolutionString("x;1280x720;", Items, Index);
    EXPECT_TRUE(Items.isEmpty());
}

TEST_F(StatusStrings, HeadConfiguration) {
    FakePreset Preset;
    Preset.FName = "Wall";
    FakeClientEntry Entry;
    const QString Text = Manager.BuildMultiheadConfigurationString(Preset, Entry);
    EXPECT_EQ(Text, "^SendHeadConfig=[#Name:(2 heads) of Wall#NumHeads:2#MWall|H3|H4|]" + EndTag);

    {  // a name with a separator would break the message: not sent
        zeltest::LogCapture Log;
        Preset.FName = "Wall;2";
        EXPECT_TRUE(Manager.BuildMultiheadConfigurationString(Preset, Entry).isEmpty());
        EXPECT_EQ(Log.CountContaining("Not sent: multi-head preset name [Wall;2]"), 1);
    }

    // Three heads are applied as one; the head's files point to this
    // computer's preset folders and each is searched once.
    HeadFiles.WARP_Enabled = true;
    // The sender's folder is dropped and only the base name survives: this becomes "wall.ZEL_Warp"
    // in the local warp folder. An existing extension is replaced, so "left.png" below becomes
    // "left.ZEL_Softedge_mask".
    HeadFiles.WARP_Name = "C:\\Server\\Presets\\wall";
    HeadFiles.SoftedgeMask_Used[0] = HeadFiles.SoftedgeMask_Used[1] = true;
    HeadFiles.SoftedgeMaskWarp_Enabled[0] = HeadFiles.SoftedgeMaskWarp_Enabled[1] = true;
    // Both slots name the same file, yet the search list further down holds it once.
    HeadFiles.SoftedgeMaskWarp_Name[0] = HeadFiles.SoftedgeMaskWarp_Name[1] = "C:\\S\\edge";
    HeadFiles.SoftedgeMask_Name[1] = "C:\\S\\left.png";
    EXPECT_TRUE(
        Manager.EvaluateMultiheadConfigurationString("#Name:(1 head) of Wall#NumHeads:3#MWall|H0|H1|]", true, true));
    ASSERT_EQ(AppliedCount, 1);
    EXPECT_EQ(Applied.Count, 1);
    // The applied preset gets a fixed name; the name that was sent ends up in the description.
    EXPECT_EQ(Applied.FName, "ZEL-NET client head");
    EXPECT_EQ(Applied.FDescription, "(1 head) of Wall");
    EXPECT_TRUE(Applied.Client);
    EXPECT_EQ(Applied.Files.WARP_Name, Path_Presets_Warp + "wall.ZEL_Warp");
    EXPECT_EQ(Applied.Files.SoftedgeMaskWarp_Name[1], Path_Presets_Warp + "edge.ZEL_Softedge_warp");
    EXPECT_EQ(Applied.Files.SoftedgeMask_Name[1], Path_Presets_SoftedgeMask + "left.ZEL_Softedge_mask");
    EXPECT_EQ(Searched, QStringList({Path_Presets_Warp + "wall.ZEL_Warp", Path_Presets_Warp + "edge.ZEL_Softedge_warp",
                                     Path_Presets_SoftedgeMask + "left.ZEL_Softedge_mask"}));

    // No heads: multi-head mode off, nothing applied.
    EXPECT_TRUE(Manager.EvaluateMultiheadConfigurationString("#Name:x#NumHeads:0#MWall|]", true, true));
    // A single entry means that the three-head text before did not go through SetMultiheadMode;
    // the zero-head text alone did.
    EXPECT_EQ(MultiheadModes, std::vector<bool>{false});
    EXPECT_EQ(AppliedCount, 1);

    // Broken texts change nothing.
    for (const QString& Bad : {QStringLiteral("#Name:x#NumHeads:1#MWall|]"),  // head missing
                               QStringLiteral("#Name:x#NumHeads:y#MWall|H0|]"), QStringLiteral("#NumHeads:1#"),
                               QStringLiteral("no bracket")})
        EXPECT_FALSE(Manager.EvaluateMultiheadConfigurationString(Bad, true, true)) << Bad.toStdString();
    EXPECT_EQ(AppliedCount, 1);
    // The in-progress mark must be down again after failed evaluations as well.
    EXPECT_FALSE(Manager.EvaluateMultiheadConfigurationStringInProgress());
}

TEST_F(StatusStrings, DeviceSwitches) {
    Global = true;
    // First and last object address, so an off-by-one at either end of the range shows.
    Objects[0] = Objects[299] = true;
    Muted[7] = true;
    QString Text = Manager.BuildSendDevicesONOFFStatusString();
    ASSERT_TRUE(Text.startsWith("^DeliverDeviceEnabledStatus=-1;-1;-1;0;"));
    ASSERT_TRUE(Text.endsWith(";-1;" + EndTag));
    QString Fields = Text.mid(QStringLiteral("^DeliverDeviceEnabledStatus=").size());
    Fields.chop(EndTag.size());
    // 310 fields are 2 global switches (devices, control manager), 300 objects and 8 wave
    // addresses.
    EXPECT_EQ(Fields.count(';'), 310);

    // Applied to a client in another state: every element follows.
    Global = false;
    Control = false;
    std::fill(std::begin(Objects), std::end(Objects), false);
    std::fill(std::begin(Muted), std::end(Muted), false);
    Manager.EvaluateSendDevicesONOFFStatusString(Fields);
    EXPECT_TRUE(Global && Control && Objects[0] && Objects[299] && Muted[7]);
    EXPECT_FALSE(Objects[1] || Muted[0]);

    // A shorter text leaves the elements after its last field alone.
    Manager.EvaluateSendDevicesONOFFStatusString("0;0;0;");
    // The three fields cover the two global switches and object 0; object 299 and address 7 keep
    // the values from the previous text.
    EXPECT_FALSE(Global || Control || Objects[0]);
    EXPECT_TRUE(Objects[299] && Muted[7]);
}

}  // namespace
