// The preset file: what Save writes reads back field for field (floats
// bit-identical), the file's key quirks and defaults, clamped counts and
// ordinals, heads beyond the count kept in the file, read-only presets, the
// overwrite question, a folder that cannot be written, and a damaged file
// (kept aside, logged, rebuilt).

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <unistd.h>

namespace {

using TFilePreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TFileManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

bool SameBits(float A, float B) { return std::memcmp(&A, &B, sizeof A) == 0; }

class PresetFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Path_Presets_Multihead = Dir.path() + "/";
        TWindowLayerServices W;
        W.MessageBox = [this](const QString& Text, const QString& Caption, int Flags, int TimeOut) {
            Questions << Caption + "|" + Text;
            LastFlags = Flags;
            LastTimeOut = TimeOut;
            return Answer;
        };
        SetWindowLayerServices(W);
    }
    void TearDown() override { SetWindowLayerServices({}); }

    QString FilePath(const QString& Name) const { return Dir.path() + "/" + Name; }
    void WriteFile(const QString& Name, const QByteArray& Text) const {
        QFile F(FilePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text);
    }
    QByteArray ReadFile(const QString& Name) const {
        QFile F(FilePath(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    QStringList Questions;
    int LastFlags = 0;
    int LastTimeOut = 0;
    int Answer = mrYes;
};

// Fills every stored field with a value that differs from its default and
// is no short decimal.
void FillPreset(TFilePreset& P) {
    P.SetName("Dome");
    P.Description() = QStringList{"first line", "second = line"};
    P.SetAdaptersCount(3);
    P.FNumHeads_Y = 1;
    P.FMode = pmRightToLeft;
    P.FAspectratio_Preset_From_Project = true;
    P.FAutomatic_SoftedgeMaskCalculation = false;
    P.FDrawSoftedgeMasks = true;
    P.FAutomatic_Zoom = true;
    P.FAspectratio_CorrectionFactor = 0.1f;
    P.FAspectratio_Preset = 16.0f / 9.0f;
    P.FAspectratio_Head = 1.0f / 3.0f;
    P.FAutoOffset_ViewPlanePosition = {0.7f, -1e-7f};
    P.FAutoOffset_CamDirection = {28.123456f, 3.4e10f, -0.333333343f};
    P.FResulting_SoftedgeOverlapping = {0.15f, 0.2f};
    P.FSoftedgeCorrectionOffsetCenterBrightness = -42;
    P.FUserWorldScaling = 1.1f;
    P.FStereo3D_EyeSeparation_NvAPI = 0.0123f;
    P.FStereo3D_EyeSeparation = 0.071f;
    P.FVR_UseEyeProjectionFromHMD = false;
    P.FZELLANClientMode = true;
    for (int n = 0; n < 3; ++n) {
        auto* H = P.GetAdapterConfig(n);
        H->HeadDescription = QString("Head %1").arg(n);
        H->HeadColor = -16777216 + n;
        H->ViewportAdjustment = vaRightBottom;
        H->EyeType = etStereo3DRightEye;
        H->BlackHead = n == 1;
        H->Offset_ViewZoom = {1.0f / 7.0f, 2.5f};
        H->Offset_CamPosition = {0.1f * float(n), -0.2f, 0.3f};
        H->Offset_CamViewingAngle = 3.14159274f;
        H->Resulting_SoftedgeArea[vsaCenter] = true;
        H->SoftedgeCorrection[vsaTop] = 0.9f;
        H->SoftedgeManualOffset[vsaBottom] = -0.05f;
        H->WarpEnabled = true;
        H->WarpName = "Warp H" + QString::number(n);
        H->SoftedgeMaskName[vsaRight] = "Right blend";
        H->SoftedgeMaskWarpEnabled[vsaLeft] = true;
        H->SoftedgeMaskWarpName[vsaLeft] = "Left warp";
        H->ColorManagement.Brightness_G = 0.3f;
        H->ColorManagement.SoftEdgeColorCorrection_EffectFactor[2] = 0.6f;
    }
}

TEST_F(PresetFile, WhatSaveWritesReadsBackFieldForField) {
    TFilePreset Saved(nullptr);
    FillPreset(Saved);
    const QString File = FilePath("Dome.ZEL_MultiHeadPreset");
    ASSERT_TRUE(Saved.Save(File, true, false));

    // The layout: global section first with name, description and count,
    // its other keys together, then the heads; floats as 15 digits.
    const QString Text = QString::fromUtf8(ReadFile("Dome.ZEL_MultiHeadPreset"));
    const qsizetype Global = Text.indexOf("[MAPCP_GlobalSettings]");
    EXPECT_EQ(Global, 0) << Text.toStdString();
    EXPECT_LT(Text.indexOf("ZELLANClientMode=1"), Text.indexOf("[AdapterSettings0]"));
    EXPECT_LT(Text.indexOf("[AdapterSettings0]"), Text.indexOf("[AdapterSettings2]"));
    EXPECT_TRUE(Text.contains("Aspectratio_CorrectionFactor=0.100000001490116")) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QString("Description=first line\x0C\x0Bsecond = line\x0C\x0B")));
    EXPECT_TRUE(Text.contains("Stereo3D_EyeSeparation_NvAP="));
    EXPECT_FALSE(Text.contains("Stereo3D_EyeSeparation_NvAPI"));

    TFilePreset Read(nullptr);
    ASSERT_TRUE(Read.Load(File, false));
    EXPECT_EQ(Read.GetName(), "Dome");
    EXPECT_EQ(Read.Description(), (QStringList{"first line", "second = line"}));
    ASSERT_EQ(Read.GetAdaptersCount(), 3);
    EXPECT_EQ(Read.FMode, pmRightToLeft);
    EXPECT_TRUE(Read.FAspectratio_Preset_From_Project);
    EXPECT_FALSE(Read.FAutomatic_SoftedgeMaskCalculation);
    EXPECT_TRUE(Read.FDrawSoftedgeMasks && Read.FAutomatic_Zoom && Read.FZELLANClientMode);
    EXPECT_FALSE(Read.FVR_UseEyeProjectionFromHMD);
    EXPECT_EQ(Read.FSoftedgeCorrectionOffsetCenterBrightness, -42);
    const std::pair<float, float> Floats[] = {
        {Read.FAspectratio_CorrectionFactor, Saved.FAspectratio_CorrectionFactor},
        {Read.FAspectratio_Preset, Saved.FAspectratio_Preset},
        {Read.FAspectratio_Head, Saved.FAspectratio_Head},
        {Read.FAutoOffset_ViewPlanePosition.x, Saved.FAutoOffset_ViewPlanePosition.x},
        {Read.FAutoOffset_ViewPlanePosition.y, Saved.FAutoOffset_ViewPlanePosition.y},
        {Read.FAutoOffset_CamDirection.x, Saved.FAutoOffset_CamDirection.x},
        {Read.FAutoOffset_CamDirection.y, Saved.FAutoOffset_CamDirection.y},
        {Read.FAutoOffset_CamDirection.z, Saved.FAutoOffset_CamDirection.z},
        {Read.FResulting_SoftedgeOverlapping.x, Saved.FResulting_SoftedgeOverlapping.x},
        {Read.FUserWorldScaling, Saved.FUserWorldScaling},
        {Read.FStereo3D_EyeSeparation_NvAPI, Saved.FStereo3D_EyeSeparation_NvAPI},
        {Read.FStereo3D_EyeSeparation, Saved.FStereo3D_EyeSeparation},
    };
    for (const auto& [Got, Want] : Floats) EXPECT_TRUE(SameBits(Got, Want)) << Got << " != " << Want;
    for (int n = 0; n < 3; ++n) {
        const auto* A = Read.GetAdapterConfig(n);
        const auto* B = Saved.GetAdapterConfig(n);
        EXPECT_EQ(A->HeadID, n);
        EXPECT_EQ(A->HeadDescription, B->HeadDescription);
        EXPECT_EQ(A->HeadColor, B->HeadColor);
        EXPECT_EQ(A->ViewportAdjustment, vaRightBottom);
        EXPECT_EQ(A->EyeType, etStereo3DRightEye);
        EXPECT_EQ(A->BlackHead, n == 1);
        EXPECT_TRUE(SameBits(A->Offset_ViewZoom.x, B->Offset_ViewZoom.x));
        EXPECT_TRUE(SameBits(A->Offset_CamPosition.x, B->Offset_CamPosition.x));
        EXPECT_TRUE(SameBits(A->Offset_CamViewingAngle, B->Offset_CamViewingAngle));
        EXPECT_EQ(A->Resulting_SoftedgeArea, B->Resulting_SoftedgeArea);
        EXPECT_EQ(0, std::memcmp(A->SoftedgeCorrection.data(), B->SoftedgeCorrection.data(), 5 * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(A->SoftedgeManualOffset.data(), B->SoftedgeManualOffset.data(), 5 * sizeof(float)));
        EXPECT_TRUE(A->WarpEnabled);
        EXPECT_EQ(A->WarpName, B->WarpName);
        EXPECT_EQ(A->SoftedgeMaskName, B->SoftedgeMaskName);
        EXPECT_EQ(A->SoftedgeMaskWarpEnabled, B->SoftedgeMaskWarpEnabled);
        EXPECT_EQ(A->SoftedgeMaskWarpName[vsaLeft], "Left warp");
        EXPECT_EQ(A->SoftedgeMaskWarpName[vsaTop], QString("Mask H%1_Top").arg(n));
        EXPECT_EQ(0, std::memcmp(&A->ColorManagement, &B->ColorManagement, sizeof A->ColorManagement));
    }
}

// Files another tool wrote: each case writes one file and checks what a
// preset holds after reading it.
struct TQuirkCase {
    const char* What;
    const char* File;
    std::function<void(TFilePreset&)> Check;
};

TEST_F(PresetFile, KeyQuirksDefaultsAndClampedValues) {
    const TQuirkCase Cases[] = {
        {"the NvAPI eye separation key lacks its final I",
         "[MAPCP_GlobalSettings]\nAdaptersCount=1\nStereo3D_EyeSeparation_NvAPI=5\n",
         [](TFilePreset& P) { EXPECT_EQ(P.FStereo3D_EyeSeparation_NvAPI, 0.035f); }},
        {"... and is read under that name",
         "[MAPCP_GlobalSettings]\nAdaptersCount=1\nStereo3D_EyeSeparation_NvAP=0.5\n",
         [](TFilePreset& P) { EXPECT_EQ(P.FStereo3D_EyeSeparation_NvAPI, 0.5f); }},
        {"a Boolean written True keeps the default",
         "[MAPCP_GlobalSettings]\nAdaptersCount=1\nDrawSoftedgeMasks=True\nExpandView=True\nVR_Enabled=-1\n",
         [](TFilePreset& P) {
             EXPECT_FALSE(P.FDrawSoftedgeMasks);
             EXPECT_FALSE(P.FExpandView);
             EXPECT_TRUE(P.FVR_Enabled);  // any other integer than 0 is true
         }},
        {"empty mask names read as their defaults",
         "[MAPCP_GlobalSettings]\nAdaptersCount=3\n[AdapterSettings0]\nSoftedgeMask_Name_Left=\n"
         "[AdapterSettings2]\nSoftedgeMaskWarp_Name_Top=\nSoftedgeMaskWarp_Enabled_Top=x\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft], "Default");
             EXPECT_EQ(P.GetAdapterConfig(2)->SoftedgeMaskWarpName[vsaTop], "Mask H2_Top");
             EXPECT_FALSE(P.GetAdapterConfig(2)->SoftedgeMaskWarpEnabled[vsaTop]);
         }},
        {"unreadable numbers keep the field",
         "[MAPCP_GlobalSettings]\nAdaptersCount=1\nUserWorldScaling=1,5\nMode=two\n[AdapterSettings0]\nHeadColor=red\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.FUserWorldScaling, 1.0f);
             EXPECT_EQ(P.FMode, pmDirect);
             EXPECT_EQ(P.GetAdapterConfig(0)->HeadColor, cNoHeadColor);
         }},
        {"a file without the preset's keys is damaged: the standard values stay", "[Other]\nName=x\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.GetAdaptersCount(), TFilePreset(nullptr).GetAdaptersCount());
             EXPECT_TRUE(P.GetName().isEmpty());
         }},
        {"counts above their range are clamped", "[MAPCP_GlobalSettings]\nAdaptersCount=2000000000\nNumHeads_Y=99999\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.GetAdaptersCount(), cMaxPresetHeads);
             EXPECT_EQ(P.NumHeads_Y(), cMaxPresetHeads);
         }},
        {"counts below their range are clamped", "[MAPCP_GlobalSettings]\nAdaptersCount=-4\nNumHeads_Y=-2\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.GetAdaptersCount(), 0);
             EXPECT_EQ(P.NumHeads_Y(), 0);
         }},
        {"ordinals outside their range are clamped",
         "[MAPCP_GlobalSettings]\nAdaptersCount=2\nMode=7\nVR_Type=3\n[AdapterSettings0]\nViewportAdjustment=99\n"
         "EyeType=-1\nColormanagementShaderStatus_CalculationMode=99\n[AdapterSettings1]\nEyeType=5\n"
         "ColormanagementShaderStatus_CalculationMode=-3\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.FMode, pmRightToLeft);
             EXPECT_EQ(P.FVR_Type, vrtOpenVR);
             EXPECT_EQ(P.GetAdapterConfig(0)->ViewportAdjustment, vaRightBottom);
             EXPECT_EQ(P.GetAdapterConfig(0)->EyeType, etMonoEye);
             EXPECT_EQ(P.GetAdapterConfig(0)->ColorManagement.CalculationMode, cmssMixed);
             EXPECT_EQ(P.GetAdapterConfig(1)->EyeType, etStereo3DRightEye);
             EXPECT_EQ(int(P.GetAdapterConfig(1)->ColorManagement.CalculationMode), 0);
         }},
        {"encoded line breaks and one without a final break",
         "[MAPCP_GlobalSettings]\nAdaptersCount=1\nDescription=a\x0C\x0B\x0C\x0B"
         "b\n",
         [](TFilePreset& P) {
             EXPECT_EQ(P.Description(), (QStringList{"a", "", "b"}));
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteFile("Quirk.ZEL_MultiHeadPreset", C.File);
        TFilePreset P(nullptr);
        ASSERT_TRUE(P.Load(FilePath("Quirk.ZEL_MultiHeadPreset"), false));
        C.Check(P);
    }
}

TEST_F(PresetFile, FewerHeadsLeaveTheirSectionsAndLoadReadsOnlyTheCount) {
    TFilePreset P(nullptr);
    P.SetName("Wall");
    P.SetAdaptersCount(3);
    const QString File = FilePath("Wall.ZEL_MultiHeadPreset");
    ASSERT_TRUE(P.Save(File, true, false));
    P.SetAdaptersCount(1);
    P.GetAdapterConfig(0)->HeadDescription = "only";
    ASSERT_TRUE(P.Save(File, true, false));
    TQMXIniFile Ini(File);
    EXPECT_TRUE(Ini.SectionExists("AdapterSettings2"));
    EXPECT_EQ(Ini.ReadInteger("MAPCP_GlobalSettings", "AdaptersCount", -1), 1);

    TFilePreset Read(nullptr);
    Read.SetAdaptersCount(4);
    ASSERT_TRUE(Read.Load(File, false));
    EXPECT_EQ(Read.GetAdaptersCount(), 1);
    EXPECT_EQ(Read.GetHeadDescription(0), "only");
}

TEST_F(PresetFile, ADamagedFileIsKeptAsideLoggedAndRebuilt) {
    TFilePreset Saved(nullptr);
    Saved.SetName("Wall");
    Saved.SetAdaptersCount(3);
    const QString File = FilePath("Wall.ZEL_MultiHeadPreset");
    ASSERT_TRUE(Saved.Save(File, true, false));
    const QByteArray good = ReadFile("Wall.ZEL_MultiHeadPreset");
    const std::pair<const char*, QByteArray> cases[] = {
        {"cut short", good.left(12)},
        {"text of something else", "this is no preset\nat all\n"},
        {"binary", QByteArray(64, '\x02')},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        for (const QString& old : QDir(Dir.path()).entryList({"Wall.ZEL_MultiHeadPreset.damaged*"}))
            QFile::remove(FilePath(old));
        WriteFile("Wall.ZEL_MultiHeadPreset", bytes);
        zeltest::LogCapture log;
        TFilePreset P(nullptr);
        ASSERT_TRUE(P.Load(File, false));
        EXPECT_EQ(log.CountContaining("Wall.ZEL_MultiHeadPreset is damaged"), 1)
            << log.Texts().join('\n').toStdString();
        const QStringList aside = QDir(Dir.path()).entryList({"Wall.ZEL_MultiHeadPreset.damaged*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ReadFile(aside.first()), bytes);
        // The preset holds its standard values, and its next save (at the
        // latest at exit) writes the file anew.
        EXPECT_EQ(P.GetAdaptersCount(), TFilePreset(nullptr).GetAdaptersCount());
        ASSERT_TRUE(P.Save(File, true, false));
        TQMXIniFile Ini(File);
        EXPECT_TRUE(Ini.ValueExists("MAPCP_GlobalSettings", "AdaptersCount"));
    }
    // An intact file is read as it is, and nothing is put aside.
    for (const QString& old : QDir(Dir.path()).entryList({"Wall.ZEL_MultiHeadPreset.damaged*"}))
        QFile::remove(FilePath(old));
    WriteFile("Wall.ZEL_MultiHeadPreset", good);
    TFilePreset P(nullptr);
    ASSERT_TRUE(P.Load(File, false));
    EXPECT_EQ(P.GetAdaptersCount(), 3);
    EXPECT_TRUE(QDir(Dir.path()).entryList({"Wall.ZEL_MultiHeadPreset.damaged*"}).isEmpty());
}

TEST_F(PresetFile, ReadOnlyPresetsNeitherLoadNorSave) {
    WriteFile("Other.ZEL_MultiHeadPreset", "[MAPCP_GlobalSettings]\nName=Other\nAdaptersCount=4\n");
    TFilePreset P(nullptr);
    P.FReadOnly = true;
    P.SetName("ZEL Fixed");
    EXPECT_FALSE(P.Load(FilePath("Other.ZEL_MultiHeadPreset"), false));
    EXPECT_EQ(P.GetName(), "ZEL Fixed");
    EXPECT_EQ(P.GetAdaptersCount(), 1);
    EXPECT_FALSE(P.Load(QString(), false));  // its own file is not even created
    EXPECT_FALSE(QFile::exists(P.GetFilename()));
    EXPECT_FALSE(P.Save(FilePath("Fixed.ZEL_MultiHeadPreset"), true, false));
    EXPECT_FALSE(QFile::exists(FilePath("Fixed.ZEL_MultiHeadPreset")));
    P.FReadOnly = false;
    P.FNoUpdateMode = true;
    EXPECT_FALSE(P.Save(FilePath("Fixed.ZEL_MultiHeadPreset"), true, false));
    EXPECT_TRUE(P.Load(FilePath("Other.ZEL_MultiHeadPreset"), false));  // loading still works
    EXPECT_EQ(P.GetAdaptersCount(), 4);
}

TEST_F(PresetFile, OverwriteQuestionAndPrefixRemoval) {
    TFileManager M(nullptr, false, QString());
    TFilePreset P(&M);
    P.SetName("Hall");
    const QString Own = FilePath("Hall.ZEL_MultiHeadPreset");
    const QByteArray Before = "[MAPCP_GlobalSettings]\nName=Hall\n";
    WriteFile("Hall.ZEL_MultiHeadPreset", Before);
    P.SetName("Hall B");  // a name change over an existing file
    ASSERT_TRUE(P.FNameChangedSinceLastSaving);

    // No keeps the file; the box counts down with No as its default, so
    // no answer keeps it too.
    Answer = mrNo;
    EXPECT_FALSE(P.Save(Own, false, false));
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], "File already exists|Overwrite\r\n" + Own + "\r\n?");
    EXPECT_EQ(LastFlags & 0x7, MB_YESNO);
    EXPECT_TRUE(LastFlags & MB_DEFBUTTON2);
    EXPECT_EQ(LastTimeOut, 20000);
    EXPECT_EQ(ReadFile("Hall.ZEL_MultiHeadPreset"), Before);
    // Without a box there is no answer either.
    SetWindowLayerServices({});
    EXPECT_FALSE(P.Save(Own, false, false));
    EXPECT_EQ(ReadFile("Hall.ZEL_MultiHeadPreset"), Before);
    SetUp();
    Questions.clear();
    // Yes writes.
    Answer = mrYes;
    EXPECT_TRUE(P.Save(Own, false, false));
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(TQMXIniFile(Own).ReadString("MAPCP_GlobalSettings", "Name", ""), "Hall B");

    // A name read from a file keeps "ZEL " in the manager's current file
    // (asked nothing), and loses it when saved to its own file.
    WriteFile("Src.ZEL_MultiHeadPreset", "[MAPCP_GlobalSettings]\nName=ZEL Stage\nAdaptersCount=1\n");
    ASSERT_TRUE(P.Load(FilePath("Src.ZEL_MultiHeadPreset"), false));
    ASSERT_EQ(P.GetName(), "ZEL Stage");
    P.FNameChangedSinceLastSaving = true;
    WriteFile("Current.ZEL_MultiHeadPreset", "[MAPCP_GlobalSettings]\n");
    Questions.clear();
    EXPECT_TRUE(P.Save(M.CurrentFileName(), false, false));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(P.GetName(), "ZEL Stage");
    EXPECT_FALSE(P.FNameChangedSinceLastSaving);
    EXPECT_EQ(TQMXIniFile(M.CurrentFileName()).ReadString("MAPCP_GlobalSettings", "Name", ""), "ZEL Stage");
    // Forced to its own file: no question, the prefix goes first.
    P.FNameChangedSinceLastSaving = true;
    EXPECT_TRUE(P.Save(FilePath("Stage.ZEL_MultiHeadPreset"), true, false));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(P.GetName(), "Stage");
    EXPECT_EQ(TQMXIniFile(FilePath("Stage.ZEL_MultiHeadPreset")).ReadString("MAPCP_GlobalSettings", "Name", ""),
              "Stage");
}

TEST_F(PresetFile, AFolderThatCannotBeWrittenFailsTheSaveAndKeepsTheFile) {
    zeltest::LogCapture Log;
    // As root permissions do not stop a write; a "folder" that is a file does.
    const QString Folder = FilePath("locked");
    if (geteuid() == 0) {
        WriteFile("locked", "no folder");
    } else {
        ASSERT_TRUE(QDir(Dir.path()).mkdir("locked"));
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    TFilePreset P(nullptr);
    P.SetName("Locked");
    const QString File = Folder + "/Locked.ZEL_MultiHeadPreset";
    EXPECT_FALSE(P.Save(File, true, false));
    EXPECT_EQ(Log.CountContaining("Saving multihead preset: " + File + " FAILED"), 1)
        << Log.Texts().join("\n").toStdString();
    EXPECT_EQ(Log.CountContaining(" OK"), 0);
    EXPECT_FALSE(QFile::exists(File));
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
