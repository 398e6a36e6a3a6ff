// The "Mirevo_Manager" section of the global settings file: every key round
// trips, missing keys take their defaults, the clamps hold, the version gates
// decide what is read, and the manager writes all 87 keys in their order.
#include "VisualTestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_ManagerIniSettings.h"

#include <gtest/gtest.h>

#include <set>
#include "support/RendererTestPeer.h"

using namespace visualtest;

namespace {

// Follows the manager's settings from the ini file into a values record, on to the devices and the
// renderer, and back into the file at shutdown. Some checks use the record alone, through Read;
// the others make a manager, call Finished_Initialization, change values by key with
// SetScreenSetting and call Before_ShutDown to have them written. The ini file and
// IniSoftwareVersion are shared by the whole program, so tests erase the section where leftovers
// would count, and put the version back once the manager is made.
const QString cSection = QStringLiteral("Mirevo_Manager");

// Gives each test a data root and an initialised global settings file, with helpers that store raw
// text and read it back as a values record.
class ManagerIniSettingsTest : public VisualManagerTest {
protected:
    zeltest::ScopedDataRoot Root;
    void SetUp() override {
        VisualManagerTest::SetUp();
        // The flag is program-wide and outlives a single test, so it gets a known value before the
        // globals are initialised.
        ApplicationIsShuttingDown = false;
        InitGlobals();
        GlobalIni_Init(true);
    }
    void TearDown() override {
        VisualManagerTest::TearDown();
        // Root is destroyed only after TearDown has returned, so the data root is still there when
        // the settings are saved.
        SaveGlobalSettings(false);
    }
    // Storing text lets a test put in what a typed writer would not, such as "0,25" or a number
    // outside its range.
    static void Write(const QString& Key, const QString& Value) { GlobalIni_WriteString(cSection, Key, Value); }
    // SetZuzezuvoSettings runs before the two reads so that the file's values can replace what it
    // puts in the record; run last, it could overwrite them. Only the first read takes the
    // version, so the gates act there. The default of 8 cores is also the upper limit that the
    // core-count rows run into.
    static TMirevoManagerIniValues Read(int Version, int Cores = 8) {
        TMirevoManagerIniValues v;
        SetZuzezuvoSettings(v, Cores);
        ReadMirevoManagerCreateGroups(v, Version, Cores);
        ReadMirevoManagerFinishedGroup(v);
        return v;
    }
};

TEST_F(ManagerIniSettingsTest, TheKeysAreTheSectionsEightySeven) {
    const auto& keys = MirevoManagerIniKeys();
    const auto& order = MirevoManagerIniWriteOrder();
    EXPECT_EQ(keys.size(), 87u);
    EXPECT_EQ(order.size(), 87u);
    // A set drops duplicates, so its size is 87 only if no key appears twice.
    std::set<QString> names;
    for (const auto& k : keys) names.insert(k.Key);
    EXPECT_EQ(names.size(), 87u);
    for (const QString& k : order) EXPECT_TRUE(names.count(k)) << k.toStdString();
    // Groups count from 1, and slot 0 only keeps the index direct. The three numbers below add up
    // to 87 (61 + 21 + 5), so no key can sit in group 0.
    int perGroup[4] = {};
    for (const auto& k : keys) ++perGroup[k.Group];
    EXPECT_EQ(perGroup[1], 61);
    EXPECT_EQ(perGroup[2], 21);
    EXPECT_EQ(perGroup[3], 5);
}

// Defaults of a missing section, and what a current file reads, with clamps.
TEST_F(ManagerIniSettingsTest, ValuesDefaultsAndClampsInATable) {
    // Value turns the field under test into text, which lets one table hold whole numbers,
    // switches, reals and names.
    struct Row {
        const char* Key;
        const char* Stored;  // null: missing
        std::function<QString(const TMirevoManagerIniValues&)> Value;
        QString Expected;
    };
    // Switches come out as "1" or "0". Reals are scaled and rounded by the row before they get
    // here, so 0.25 times 100 is compared as "25".
    const auto num = [](int64_t V) { return QString::number(V); };
    // Out-of-range values are not all treated alike. A freeze mode of 3 or -1 falls back to 0,
    // whereas the core count goes to the nearest limit (64 to 8, -2 to 0) and image sizes stop at
    // 1 (0 and -5 both give 1). Reals are read with a decimal comma as well as a point.
    const std::vector<Row> rows = {
        {"GlobalFreezeScreenMode", nullptr, [&](auto& v) { return num(v.GlobalFreezeScreenMode); }, "0"},
        {"GlobalFreezeScreenMode", "2", [&](auto& v) { return num(v.GlobalFreezeScreenMode); }, "2"},
        {"GlobalFreezeScreenMode", "3", [&](auto& v) { return num(v.GlobalFreezeScreenMode); }, "0"},
        {"GlobalFreezeScreenMode", "-1", [&](auto& v) { return num(v.GlobalFreezeScreenMode); }, "0"},
        {"UseMultithreading_nCoresNOTtoUse", nullptr, [&](auto& v) { return num(v.UseMultithreading_nCoresNOTtoUse); },
         "1"},
        {"UseMultithreading_nCoresNOTtoUse", "64", [&](auto& v) { return num(v.UseMultithreading_nCoresNOTtoUse); },
         "8"},
        {"UseMultithreading_nCoresNOTtoUse", "-2", [&](auto& v) { return num(v.UseMultithreading_nCoresNOTtoUse); },
         "0"},
        {"MaxImageWidth", nullptr, [&](auto& v) { return num(v.MaxImageWidth); }, "8160"},
        {"MaxImageWidth", "0", [&](auto& v) { return num(v.MaxImageWidth); }, "1"},
        {"MaxImageHeight", "-5", [&](auto& v) { return num(v.MaxImageHeight); }, "1"},
        {"RenderPriority", nullptr, [&](auto& v) { return num(v.RenderPriority); }, "5"},
        {"RenderPriority", "261", [&](auto& v) { return num(v.RenderPriority); }, "5"},
        {"ObjectLoaderPriority", "3", [&](auto& v) { return num(v.ObjectLoaderPriority); }, "3"},
        {"FullscreenBrightness", nullptr, [&](auto& v) { return num(v.FullscreenBrightness); }, "255"},
        {"SoftedgeCorrectionOffsetEdges", "0,25",
         [&](auto& v) { return num(qRound(v.SoftedgeCorrectionOffsetEdges * 100)); }, "25"},
        {"ColormanagementShaderStatus_ContrastKnee_Master", nullptr,
         [&](auto& v) { return num(qRound(v.Colormanagement[8] * 10)); }, "5"},
        {"ColormanagementShaderStatus_SoftedgeColorCorrection_RB_EffectFactor", "0.75",
         [&](auto& v) { return num(qRound(v.Colormanagement[22] * 100)); }, "75"},
        {"GlobalWarp_Name", "Dome", [&](auto& v) { return v.GlobalWarp_Name; }, "Dome"},
        {"TEXFMT_RenderTargets", "10", [&](auto& v) { return num(v.TEXFMT_RenderTargets); }, "10"},
        {"Enabled", nullptr, [&](auto& v) { return num(v.Enabled); }, "1"},
        {"Enabled", "0", [&](auto& v) { return num(v.Enabled); }, "0"},
        {"Fullscreen", nullptr, [&](auto& v) { return num(v.Fullscreen); }, "0"},
        {"NoBordersIfMaximized", nullptr, [&](auto& v) { return num(v.NoBordersIfMaximized); }, "1"},
    };
    for (const Row& r : rows) {
        // Each row starts from an empty section, so a null Stored really is a missing key and no
        // earlier row's value is read.
        GlobalIniFile->EraseSection(cSection);
        if (r.Stored) Write(QLatin1String(r.Key), QLatin1String(r.Stored));
        // 600 lies beyond the gates at 440 and 513, so no value is held back because of the file's
        // age.
        EXPECT_EQ(r.Value(Read(600)), r.Expected) << r.Key << "=" << (r.Stored ? r.Stored : "(missing)");
    }
}

// Files before 440 have no second group read; files before 513 get the
// standard values again for what those cover; later files keep everything.
TEST_F(ManagerIniSettingsTest, VersionGates) {
    // VSync, the FPS limit and the block size are stored with values other than those expected at
    // version 0, so each row shows whether the file's value came through. The freeze switch is
    // stored off and stays off in each row.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, const char*>>{{"VSync", "0"},
                                                          {"RenderFPS_LimitEnabled", "1"},
                                                          {"GlobalFreezeScreenEnabled", "0"},
                                                          {"TransferTexture_BlockSize", "512"}})
        Write(QLatin1String(key), QLatin1String(value));
    struct Case {
        int Version;
        bool VSync, FpsLimit, Freeze;
        int BlockSize;
    };
    // 439 is the last version before the first gate and 513 the first one past the second. At 500
    // the stored FPS limit is already taken, but VSync and the block size go back to true and
    // 1024; at 513 the stored false and 512 hold.
    for (const Case& c : {Case{0, true, false, false, 1024}, Case{439, true, false, false, 1024},
                          Case{500, true, true, false, 1024}, Case{513, false, true, false, 512}}) {
        const TMirevoManagerIniValues v = Read(c.Version);
        EXPECT_EQ(v.VSync, c.VSync) << c.Version;
        EXPECT_EQ(v.RenderFPS_LimitEnabled, c.FpsLimit) << c.Version;
        EXPECT_EQ(v.GlobalFreezeScreenEnabled, c.Freeze) << c.Version;
        EXPECT_EQ(v.TransferTexture_BlockSize, c.BlockSize) << c.Version;
    }
}

// A changed value of every type round-trips; the manager writes all 87
// keys in their order before its shutdown, also those no gate let it read.
TEST_F(ManagerIniSettingsTest, TheManagerWritesEveryKeyInOrder) {
    GlobalIniFile->EraseSection(cSection);
    TMirevoManagerIniValues v;
    v.StayOnTop = true;
    v.MouseHidingDelay = 1234;
    v.SoftedgeCorrectionOffsetEdges = 0.5;
    v.Colormanagement[3] = 0.25;
    v.GlobalWarp_Name = QStringLiteral("Cylinder");
    v.AntialiasingMode_Wanted = 2;
    WriteMirevoManagerIniSettings(v);
    // Only six values were set above, yet the writer puts out the whole section, unchanged fields
    // included.
    EXPECT_EQ(GlobalIniFile->ReadSection(cSection).size(), 87);
    const TMirevoManagerIniValues back = Read(600);
    EXPECT_TRUE(back.StayOnTop);
    EXPECT_EQ(back.MouseHidingDelay, 1234);
    // 0.5 and 0.25 are exact in binary, so the way through text cannot cost a digit and the
    // comparison may be strict.
    EXPECT_DOUBLE_EQ(back.SoftedgeCorrectionOffsetEdges, 0.5);
    EXPECT_DOUBLE_EQ(back.Colormanagement[3], 0.25);
    EXPECT_EQ(back.GlobalWarp_Name, QStringLiteral("Cylinder"));
    EXPECT_EQ(back.AntialiasingMode_Wanted, 2);

    // A file of this version: what it holds reaches the global device.
    GlobalIniFile->EraseSection(cSection);
    Write(QStringLiteral("DEF_ImageTextureSize"), QStringLiteral("9"));
    const int32_t versionBefore = IniSoftwareVersion;
    // Creating the manager reads the file under this version, so it has to be the current one for
    // the gates to let the key through. It is put back at once because other tests share it.
    IniSoftwareVersion = SoftwareVersion;
    MakeManager(0);
    IniSoftwareVersion = versionBefore;
    // The value is there before Finished_Initialization, so this key is read while the manager is
    // being created.
    EXPECT_EQ(Manager->GlobalDeviceSettings()->FDEF_ImageTextureSize_Index, 9);
    Manager->Finished_Initialization();
    // The section holds no "Enabled" key, so this is the default of 1 taking effect.
    EXPECT_TRUE(Manager->Enabled());
    // With the section emptied first, whatever is found afterwards was written by Before_ShutDown
    // from the manager's own values, and no older key can keep its former place in the order.
    GlobalIniFile->EraseSection(cSection);
    Manager->Before_ShutDown();
    const QStringList written = GlobalIniFile->ReadSection(cSection);
    // The loop indexes the list up to 86, so a shorter one has to end the test here.
    ASSERT_EQ(written.size(), 87);
    for (int i = 0; i < 87; ++i) EXPECT_EQ(written[i], MirevoManagerIniWriteOrder()[size_t(i)]) << i;
    // The fallbacks, -1 here and false below, differ from the expected values, so a key that was
    // not written fails the check.
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("DEF_ImageTextureSize"), -1), 9);
    EXPECT_TRUE(GlobalIni_ReadBool(cSection, QStringLiteral("Enabled"), false));
}

// The "Screen" page of the global settings reads and sets the keys the
// program takes while it runs: the value goes into the record that is
// written at the end and reaches its owner at once; a key that waits for the
// renderer's next start, an unknown key or a value of the wrong kind is
// refused and leaves the record as it was.
TEST_F(ManagerIniSettingsTest, TheScreenPageSetsTheKeysThatTakeEffect) {
    MakeManager(0);
    Manager->Finished_Initialization();
    // The switch has to be on at this point, or setting it to false below would prove nothing.
    ASSERT_TRUE(Manager->Enabled());
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("Enabled"), false));
    EXPECT_FALSE(Manager->Enabled());
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("Enabled")), QVariant(false));
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("StoppedModeFPS"), 4));
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("StoppedModeFPS")).toInt(), 4);
    // The same number is checked by key and in the record itself, since the record is what gets
    // written.
    EXPECT_EQ(Manager->IniSettings().StoppedModeFPS, 4);

    struct Refused {
        const char* Key;
        QVariant Value;
    };
    // The rows are, in turn, a field of the record that cannot be changed while the program runs,
    // an unknown name, text that is no number, and an empty QVariant.
    for (const Refused& r :
         {Refused{"NewImageCOMPRESSED", true}, Refused{"NoSuchKey", 1},
          Refused{"StoppedModeFPS", QStringLiteral("fast")}, Refused{"StoppedModeFPS", QVariant()}}) {
        EXPECT_FALSE(Manager->SetScreenSetting(QString::fromLatin1(r.Key), r.Value)) << r.Key;
        EXPECT_FALSE(Manager->ScreenSetting(QStringLiteral("NoSuchKey")).isValid());
    }
    // Still the 4 set above, so neither of the two refused values for this key replaced it, not
    // even with a default.
    EXPECT_EQ(Manager->IniSettings().StoppedModeFPS, 4);
    EXPECT_FALSE(Manager->IniSettings().NewImageCOMPRESSED);

    // Every key's value by name, each kind.
    TMirevoManagerIniValues v;
    // These functions work on a plain record without a manager, and they also take keys that
    // SetScreenSetting may refuse.
    EXPECT_TRUE(SetMirevoManagerIniValue(v, QStringLiteral("GlobalWarp_Name"), QStringLiteral("Dome")));
    EXPECT_TRUE(SetMirevoManagerIniValue(v, QStringLiteral("SoftedgeCorrectionOffsetEdges"), 0.25));
    EXPECT_EQ(MirevoManagerIniValue(v, QStringLiteral("GlobalWarp_Name")).toString(), QStringLiteral("Dome"));
    EXPECT_DOUBLE_EQ(MirevoManagerIniValue(v, QStringLiteral("SoftedgeCorrectionOffsetEdges")).toDouble(), 0.25);
    // Going through the write order makes sure that each key that is written can also be looked up
    // by name.
    for (const QString& key : MirevoManagerIniWriteOrder())
        EXPECT_TRUE(MirevoManagerIniValue(v, key).isValid()) << key.toStdString();
}

// The device, formats and presentation the settings file holds reach the
// renderer before it starts; keys the file lacks leave the renderer's own
// values, which are then written back.
TEST_F(ManagerIniSettingsTest, TheRendererTakesItsKeysFromTheFileAtItsStart) {
    // Makes a manager and gives it a renderer while the file counts as current. The version is put
    // back only after AdoptRenderer, so both steps run under it. The manager comes first because
    // the renderer is built on the status of its global device.
    const auto makeWithRenderer = [this] {
        TTransportServices transport = TransportServices();
        transport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
        SetTransportServices(transport);
        const int32_t versionBefore = IniSoftwareVersion;
        IniSoftwareVersion = SoftwareVersion;
        Manager = std::make_unique<TMirevoManager>(0);
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = false;
        Manager->AdoptRenderer(std::make_unique<TQMX_D3D_Renderer>(&Manager->GetMirevo_GlobalDevice(0)->Status, env));
        IniSoftwareVersion = versionBefore;
    };
    // Without the keys: the renderer's own values, written back as such.
    GlobalIniFile->EraseSection(cSection);
    makeWithRenderer();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    ASSERT_NE(r, nullptr);
    // Taken after the renderer is adopted but before Finished_Initialization, so these are the
    // values it has before the checks below look for a change.
    const DXGI_FORMAT rgbBefore = r->TextureFormat_Wanted_RGB();
    const DXGI_FORMAT depthBefore = r->D3D12_TextureFormat_DepthBuffer_Wanted();
    const DXGI_FORMAT zBefore = r->ZBufferFormat_Wanted();
    const int32_t modeBefore = r->Enumeration()->FFullscreenMode_Index;
    Manager->Finished_Initialization();
    EXPECT_EQ(r->TextureFormat_Wanted_RGB(), rgbBefore);
    EXPECT_EQ(r->D3D12_TextureFormat_DepthBuffer_Wanted(), depthBefore);
    EXPECT_EQ(r->ZBufferFormat_Wanted(), zBefore);
    EXPECT_EQ(r->Enumeration()->FFullscreenMode_Index, modeBefore);
    EXPECT_TRUE(r->Triplebuffering());
    Manager->Before_ShutDown();
    // The section was erased before the manager was made, so these numbers can only have come from
    // the renderer by way of the manager's record.
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("TEXFMT_RGB"), -1), int(rgbBefore));
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("ZBuffer_Format"), -1), int(zBefore));
    // The manager took the renderer over as a unique_ptr, so r must not be used from here until it
    // is fetched from the next manager.
    Manager.reset();

    // With them: each reaches the renderer.
    GlobalIniFile->EraseSection(cSection);
    struct Key {
        const char* Name;
        int Value;
    };
    // Kept as a table because the same names and numbers are compared again after shutdown, when
    // they have to come back unchanged.
    const Key keys[] = {{"TEXFMT_RGB", 87},
                        {"TEXFMT_ARGB", 24},
                        {"D3D12_TextureFormat_DepthBuffer", 40},
                        {"D3D12_TextureFormat_BackbufferTexture", 24},
                        {"ZBuffer_Format", 55},
                        {"FullscreenMode_Index", 3},
                        {"DXGI_AdapterIndex_Device", 1}};
    for (const Key& k : keys) Write(QString::fromLatin1(k.Name), QString::number(k.Value));
    Write(QStringLiteral("TripleBuffering"), QStringLiteral("0"));
    Write(QStringLiteral("VSync"), QStringLiteral("0"));
    Write(QStringLiteral("UseMultihead"), QStringLiteral("1"));
    Write(QStringLiteral("WindowedMultihead"), QStringLiteral("0"));
    Write(QStringLiteral("StretchOutputToScreen"), QStringLiteral("1"));
    makeWithRenderer();
    r = Manager->D3DRenderer();
    ASSERT_NE(r, nullptr);
    Manager->Finished_Initialization();
    // RendererPeer gives the test direct access to the renderer's own fields, so these checks do
    // not depend on what the manager reports.
    EXPECT_TRUE(RendererPeer::FUseMultiheadMode(*r).load());
    EXPECT_FALSE(RendererPeer::FWindowedMultihead(*r).load());
    EXPECT_TRUE(r->StretchOutput());
    // The Screen menu's switches and the Screen page reach the renderer and
    // the settings written back.
    Manager->Toggle_WindowedMultihead();
    EXPECT_TRUE(RendererPeer::FWindowedMultihead(*r).load());
    Manager->Toggle_UseMultihead();
    EXPECT_FALSE(RendererPeer::FUseMultiheadMode(*r).load());
    // The file holds "0" for this key, so the value is switched on and off again to see both
    // directions arrive; the second step also restores what is checked further down.
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("VSync"), true));
    EXPECT_TRUE(r->VSync());
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("VSync"), false));
    EXPECT_FALSE(r->VSync());
    // Checked after the toggles and page edits, so it also shows that those left the formats and
    // indexes from the file alone.
    EXPECT_EQ(int(r->TextureFormat_Wanted_RGB()), 87);
    EXPECT_EQ(int(r->TextureFormat_Wanted_ARGB()), 24);
    EXPECT_EQ(int(r->D3D12_TextureFormat_DepthBuffer_Wanted()), 40);
    EXPECT_EQ(int(r->D3D12_TextureFormat_BackbufferTexture_Wanted()), 24);
    EXPECT_EQ(int(r->ZBufferFormat_Wanted()), 55);
    EXPECT_EQ(r->Enumeration()->FFullscreenMode_Index, 3);
    EXPECT_EQ(r->Enumeration()->FDXGI_AdapterIndex_Device, 1);
    EXPECT_FALSE(r->Triplebuffering());
    EXPECT_FALSE(r->VSync());
    Manager->Before_ShutDown();
    for (const Key& k : keys)
        EXPECT_EQ(GlobalIni_ReadInteger(cSection, QString::fromLatin1(k.Name), -1), k.Value) << k.Name;
    // The toggles reversed what the file gave: UseMultihead went from 1 to 0 and WindowedMultihead
    // from 0 to 1. The file keeps the switched state, not the one it was read with.
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("UseMultihead"), -1), 0);
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("WindowedMultihead"), -1), 1);
}

}  // namespace

namespace {

// The raster wait's line offset, the texture loader's pauses and its wait
// for a gap between frames, and the driver's validation reach the renderer
// from the Screen page while the program runs; the validation is not a key
// of the file.
TEST_F(ManagerIniSettingsTest, TheRasterOffsetTextureLoaderPausesAndValidationReachTheRenderer) {
    MakeManagerWithRenderer();
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    ASSERT_NE(r, nullptr);
    Manager->Finished_Initialization();
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("SyncToRasterStatusOffset"), 120));
    EXPECT_EQ(r->SyncToRasterStatusOffset(), 120);
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("TransferTexture_WaitForIdleTime"), 7));
    EXPECT_EQ(r->TransferTexture_WaitForIdleTime(), 7);
    // A negative number is accepted and arrives as it is, not raised to 0.
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("TransferTexture_SleepAfterTransferTime"), -1));
    EXPECT_EQ(r->TransferTexture_SleepAfterTransferTime(), -1);
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("TransferTexture_EnterCriticalSection_Rendering"), false));
    EXPECT_FALSE(r->TransferTexture_EnterCriticalSection_Rendering());
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("TransferTexture_WaitForIdleTime")).toInt(), 7);

    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("DebugMode")), QVariant(false));
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("DebugMode"), true));
    EXPECT_TRUE(RendererPeer::FD3D12_EnableValidation(*r));
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("DebugMode")), QVariant(true));
    // Text is the wrong kind for a switch, so the call is refused and the validation turned on
    // above stays on.
    EXPECT_FALSE(Manager->SetScreenSetting(QStringLiteral("DebugMode"), QStringLiteral("yes")));
    EXPECT_TRUE(RendererPeer::FD3D12_EnableValidation(*r));
    Manager->Before_ShutDown();
    // The fallback is 0 in both reads because -1 is itself an expected value here; a missing key
    // would otherwise pass unnoticed.
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("SyncToRasterStatusOffset"), 0), 120);
    EXPECT_EQ(GlobalIni_ReadInteger(cSection, QStringLiteral("TransferTexture_SleepAfterTransferTime"), 0), -1);
    // Asks for the key itself, since reading it with a fallback could not tell a missing key from
    // a stored default.
    EXPECT_FALSE(GlobalIniFile->ValueExists(cSection, QStringLiteral("DebugMode")));
}

}  // namespace

namespace {

// The colour management the Screen page edits is the output's: the file's
// record reaches the renderer at its start, a page edit at once, a record a
// link server sent the renderer is what the page then reads and what the
// file keeps; only the record's own keys are taken.
TEST_F(ManagerIniSettingsTest, TheColourManagementOfThePageIsTheRenderersRecord) {
    // Both keys are stored before the manager exists, and the version is raised around its
    // creation so that they count as coming from a current file.
    Write(QStringLiteral("ColormanagementShaderStatus_CalculationMode"), QStringLiteral("1"));
    Write(QStringLiteral("ColormanagementShaderStatus_GammaCorrectionFactor_R"), QStringLiteral("1.5"));
    const int32_t versionBefore = IniSoftwareVersion;
    IniSoftwareVersion = SoftwareVersion;
    MakeManagerWithRenderer();
    IniSoftwareVersion = versionBefore;
    TQMX_D3D_Renderer* r = Manager->D3DRenderer();
    ASSERT_NE(r, nullptr);
    Manager->Finished_Initialization();
    // The mode is kept in the file as a number: 1 is cmssGlobalOnly here, and further down 0 is
    // cmssOFF and 3 is cmssMixed.
    EXPECT_EQ(r->ColormanagementShaderStatus().CalculationMode, cmssGlobalOnly);
    EXPECT_FLOAT_EQ(r->ColormanagementShaderStatus().GammaCorrectionFactor_R, 1.5f);

    const QString brightness = QStringLiteral("ColormanagementShaderStatus_Brightness_G");
    EXPECT_TRUE(TMirevoManager::ScreenSettingTakesEffect(brightness));
    EXPECT_TRUE(
        TMirevoManager::ScreenSettingTakesEffect(QStringLiteral("ColormanagementShaderStatus_CalculationMode")));
    // Sharing the prefix is not enough; the rest of the name has to belong to the record too.
    EXPECT_FALSE(TMirevoManager::ScreenSettingTakesEffect(QStringLiteral("ColormanagementShaderStatus_Nothing")));
    EXPECT_TRUE(Manager->SetScreenSetting(brightness, 0.75));
    EXPECT_FLOAT_EQ(r->ColormanagementShaderStatus().Brightness_G, 0.75f);
    EXPECT_TRUE(Manager->SetScreenSetting(
        QStringLiteral("ColormanagementShaderStatus_SoftedgeColorCorrection_RB_EffectFactor"), 0.25));
    // The RB factor is the third element, index 2, of the renderer's array, although its key reads
    // like a field of its own.
    EXPECT_FLOAT_EQ(r->ColormanagementShaderStatus().SoftEdgeColorCorrection_EffectFactor[2], 0.25f);
    EXPECT_TRUE(Manager->SetScreenSetting(QStringLiteral("ColormanagementShaderStatus_CalculationMode"), 0));
    EXPECT_EQ(r->ColormanagementShaderStatus().CalculationMode, cmssOFF);
    EXPECT_FALSE(Manager->SetScreenSetting(brightness, QStringLiteral("bright")));
    EXPECT_FLOAT_EQ(r->ColormanagementShaderStatus().Brightness_G, 0.75f);

    // A peer's record: the page reads it, the file keeps it.
    TQMX_ColormanagementShaderStatus sent = r->ColormanagementShaderStatus();
    sent.CalculationMode = cmssMixed;
    sent.Contrast_B = 2.0f;
    ASSERT_TRUE(r->SetColormanagementStatusString(ColormanagementShaderStatusToString(sent)));
    // No page edit ever set this 2.0, so the page has to take its value from the renderer and not
    // from what was last entered.
    EXPECT_DOUBLE_EQ(Manager->ScreenSetting(QStringLiteral("ColormanagementShaderStatus_Contrast_B")).toDouble(), 2.0);
    EXPECT_EQ(Manager->ScreenSetting(QStringLiteral("ColormanagementShaderStatus_CalculationMode")).toInt(), 3);
    Manager->Before_ShutDown();
    EXPECT_DOUBLE_EQ(GlobalIni_ReadFloat(cSection, QStringLiteral("ColormanagementShaderStatus_Contrast_B"), 0), 2.0);
    // The 1.5 from the start of the test has gone from the file to the renderer, through the
    // record's text form and back to the file.
    EXPECT_DOUBLE_EQ(
        GlobalIni_ReadFloat(cSection, QStringLiteral("ColormanagementShaderStatus_GammaCorrectionFactor_R"), 0), 1.5);
}

}  // namespace
