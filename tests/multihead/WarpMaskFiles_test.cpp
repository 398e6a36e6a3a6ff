// Warp and mask files in a table of cases (round trips, versions, missing
// corners or ends, zero resolution, missing files, refused and failed
// overwrites), and the warp and mask managers: name lists, base warp, resets
// and a received mask file.

#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Saves warp and softedge mask configurations to a temporary folder, alters the files as ini
// entries or raw bytes, and checks what a second object loads from them. SetUp points three global
// preset paths at that folder; TearDown restores them and clears the service tables, so no path or
// callback reaches the next test. In the two table tests a case starts from a newly saved file,
// Edit changes entries in it, and Check inspects the reading object even after a refused load.
// Writer and reader are separate objects, so a value kept only in memory does not pass. The last
// tests drive the managers: name lists, the base warp, file name completion and a received mask.
class WarpMaskFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FOld[0] = Path_Presets_Warp;
        FOld[1] = Path_Presets_SoftedgeMask;
        FOld[2] = Path_Presets_Multihead;
        Path_Presets_Warp = FDir.filePath(QStringLiteral("Warp")) + QLatin1Char('/');
        Path_Presets_SoftedgeMask = FDir.filePath(QStringLiteral("SoftedgeMask")) + QLatin1Char('/');
        Path_Presets_Multihead = FDir.filePath(QStringLiteral("Multihead")) + QLatin1Char('/');
        // Only the warp and multihead folders are made here. The mask folder stays absent because
        // AMaskNamedOnlyDefaultIsMadeInTheMaskFolder asserts that it does not exist before the
        // mask code runs.
        QDir().mkpath(Path_Presets_Warp);
        QDir().mkpath(Path_Presets_Multihead);
    }
    void TearDown() override {
        // Empty tables replace whatever a test installed. The callbacks set in these tests capture
        // locals of the test body by reference, and those locals are gone by the time TearDown
        // runs.
        SetWindowLayerServices({});
        SetMultiheadServices({});
        Path_Presets_Warp = FOld[0];
        Path_Presets_SoftedgeMask = FOld[1];
        Path_Presets_Multihead = FOld[2];
    }
    static void WriteIni(const QString& File, const std::function<void(TQMXIniFile&)>& Fill) {
        TQMXIniFile Ini(File);
        Fill(Ini);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so callers that
    // need the difference check QFile::exists first.
    static QByteArray Bytes(const QString& File) {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    // Removed together with the fixture object, which is after TearDown has pointed the globals
    // back to their old folders.
    QTemporaryDir FDir;
    QString FOld[3];
};

TEST_F(WarpMaskFiles, WarpFilesInATable) {
    struct TCase {
        const char* Name;
        std::function<void(TQMXIniFile&)> Edit;  // applied to a saved file
        bool Loads;
        // Runs for refused files too, where it shows that the object still holds its defaults and
        // took nothing over from the file.
        std::function<void(TQMX_WarpConfiguration&)> Check;
    };
    const TCase Cases[] = {
        {"round trip", nullptr, true,
         [](TQMX_WarpConfiguration& W) {
             EXPECT_EQ(W.GridResolutionX(), 7);
             EXPECT_EQ(W.GridResolutionY(), 3);
             EXPECT_EQ(W.WarpCalcType(), mctProgressiveWeighted);
             EXPECT_FLOAT_EQ(W.WarpView_KeyStoneY(), -4.5f);
             EXPECT_FLOAT_EQ(W.GetRightLine()->DestPosition.x, 0.75f);
             // The in-line point must still sit between the two corners. If it were lost,
             // NextPoint would be the right line's own point and the SourceFactor check below
             // would read the wrong one.
             ASSERT_NE(W.GetTopLine()->NextPoint, W.GetRightLine());
             EXPECT_FLOAT_EQ(W.GetTopLine()->NextPoint->SourceFactor, 0.25f);
             EXPECT_FLOAT_EQ(W.WarpBezierScreen()->TexBottomLeft.DestPosition.y, 0.9f);
             // Fatal on purpose: the next two lines dereference the pointer.
             ASSERT_NE(W.FirstAdditionalPoint(), nullptr);
             EXPECT_FLOAT_EQ(W.FirstAdditionalPoint()->RightAncor, 0.8f);
             EXPECT_EQ(W.FirstAdditionalPoint()->CalcType, wapctSmooth);
             // Loading sets many values, yet the object must not count as changed by the user
             // afterwards.
             EXPECT_FALSE(W.IsDirty());
         }},
        {"other version", [](TQMXIniFile& I) { I.WriteFloat("ZEL_WARP_Global", "Version", 1.01); }, false,
         [](TQMX_WarpConfiguration& W) { EXPECT_EQ(W.GridResolutionX(), 50); }},
        {"bottom-left corner missing",
         [](TQMXIniFile& I) {
             // Point_4 is the bottom-left corner (one in-line point before).
             I.WriteInteger("Point_4", "Type", -1);
         },
         true,
         [](TQMX_WarpConfiguration& W) {
             // The saved value was 0.75. One missing corner drops the border as a whole, even the
             // corners that are present, while the texture corner and the additional points are
             // still read from the file.
             EXPECT_FLOAT_EQ(W.GetRightLine()->DestPosition.x, 0.5f);  // default border
             EXPECT_FLOAT_EQ(W.WarpBezierScreen()->TexBottomLeft.DestPosition.y, 0.9f);
             EXPECT_NE(W.FirstAdditionalPoint(), nullptr);
         }},
        {"zero resolution", [](TQMXIniFile& I) { I.WriteInteger("ZEL_WARP_Global", "GridResolutionX", 0); }, true,
         [](TQMX_WarpConfiguration& W) { EXPECT_EQ(W.GridResolutionX(), 1); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Path_Presets_Warp + QStringLiteral("Case.ZEL_Warp");
        // Without this, the file edited by the previous case would still be there when the writing
        // object is constructed.
        QFile::remove(File);
        {
            TQMX_WarpConfiguration W(nullptr, QStringLiteral("Case"), wtWarp);
            W.SetGridResolutionX(7);
            W.SetGridResolutionY(3);
            W.SetWarpCalcType(mctProgressiveWeighted);
            W.SetWarpView_KeyStoneY(-4.5f);
            W.GetRightLine()->DestPosition.x = 0.75f;
            // Spliced in between the top line's point and the right line's, with both neighbours
            // relinked so that the chain reads the same forwards and backwards. With the in-line
            // point the border has five points, 0 to 4, which is why the bottom-left corner is
            // Point_4 in the case above.
            auto* InLine = new TQMX_WarpBezierPoint{};
            InLine->PointType = wptPointInLine;
            InLine->SourceFactor = 0.25f;
            InLine->PrevPoint = W.GetTopLine();
            InLine->NextPoint = W.GetRightLine();
            W.GetTopLine()->NextPoint = InLine;
            W.GetRightLine()->PrevPoint = InLine;
            W.WarpBezierScreen()->TexBottomLeft.DestPosition.y = 0.9f;
            auto* Extra = new TQMX_WarpBezierPoint{};
            Extra->PointType = wptAdditionalPoint;
            Extra->RightAncor = 0.8f;
            Extra->CalcType = wapctSmooth;
            W.WarpBezierScreen()->AdditionalPoints = Extra;
            ASSERT_TRUE(W.Save(W.FileName(), true));
        }
        // The ini object lives only in this block, so it is destroyed before the file is read
        // back.
        if (C.Edit) {
            TQMXIniFile Ini(File);
            C.Edit(Ini);
        }
        // Given another name than the file, so that the FileName comparison below proves that Load
        // took over the path.
        TQMX_WarpConfiguration Read(nullptr, QStringLiteral("Other"), wtWarp);
        // Has to exist before Load, since the refusal message is written during that call.
        zeltest::LogCapture Log;
        EXPECT_EQ(Read.Load(File, false), C.Loads);
        if (!C.Loads)
            EXPECT_TRUE(Log.Contains("TQMX_WarpConfiguration.Load error: File version mismatch: " + File));
        else
            EXPECT_EQ(Read.FileName(), File);
        C.Check(Read);
    }
}

TEST_F(WarpMaskFiles, AMissingWarpFileIsWrittenAndAnOverwriteIsAskedFirst) {
    const QString File = Path_Presets_Warp + QStringLiteral("New.ZEL_Warp");
    TQMX_WarpConfiguration W(nullptr, QStringLiteral("New"), wtWarp);
    zeltest::LogCapture Log;
    // The return value tells that nothing was loaded, although the call did create the file with
    // the object's current values.
    EXPECT_FALSE(W.Load(File, false));
    EXPECT_TRUE(Log.Contains("TQMX_WarpConfiguration.Load error: File does not exist -> Saving initial file: " + File));
    ASSERT_TRUE(QFile::exists(File));
    const QByteArray Before = Bytes(File);

    // No answer (no window layer) is No; the answer No writes nothing.
    W.SetGridResolutionX(9);
    EXPECT_FALSE(W.Save(File, false));
    TWindowLayerServices Windows;
    int Asked = 0;
    Windows.MessageBox = [&Asked](const QString& Text, const QString& Caption, int Flags, int) {
        ++Asked;
        EXPECT_TRUE(Text.startsWith("Overwrite "));
        EXPECT_EQ(Caption, "File already exists");
        // The second button, No, is the default, so confirming the box without reading it keeps
        // the file.
        EXPECT_EQ(Flags, MB_YESNO | MB_DEFBUTTON2);
        return int(mrNo);
    };
    SetWindowLayerServices(Windows);
    EXPECT_FALSE(W.Save(File, false));
    // One question for the one unforced Save made since the message box was installed; the forced
    // saves below come after this count.
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Bytes(File), Before);

    // A new file that cannot be written leaves the old one as it was.
    ASSERT_TRUE(QDir().mkpath(File + QStringLiteral(".new")));
    EXPECT_FALSE(W.Save(File, true));
    EXPECT_EQ(Bytes(File), Before);
    ASSERT_TRUE(QDir(File + QStringLiteral(".new")).removeRecursively());
    EXPECT_TRUE(W.Save(File, true));
    // With the obstacle gone the same call goes through, and the grid of 9 finally reaches the
    // file.
    EXPECT_NE(Bytes(File), Before);
}

TEST_F(WarpMaskFiles, MaskFilesInATable) {
    TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
    struct TCase {
        const char* Name;
        std::function<void(TQMXIniFile&)> Edit;
        bool Loads;
        std::function<void(TQMX_SoftedgeMaskConfiguration&)> Check;
    };
    const TCase Cases[] = {
        {"round trip, per-channel additional points", nullptr, true,
         [](TQMX_SoftedgeMaskConfiguration& M) {
             EXPECT_EQ(M.SoftedgeMaskEditorMode(), smemR);
             EXPECT_EQ(M.SoftedgeMaskType(), mctProgressiveWeighted);
             // Only R was edited. G keeping 0.5 shows that the outlines are stored separately for
             // the channels.
             EXPECT_FLOAT_EQ(M.ChannelScreen(smemR)->EndPoint.DestPosition.y, 0.25f);
             EXPECT_FLOAT_EQ(M.ChannelScreen(smemG)->EndPoint.DestPosition.y, 0.5f);
             // Each channel keeps its own additional points: A two, B one.
             int A = 0, B = 0, R = 0;
             for (auto* P = M.ChannelScreen(smemA)->AdditionalPoints; P; P = P->NextPoint) ++A;
             for (auto* P = M.ChannelScreen(smemB)->AdditionalPoints; P; P = P->NextPoint) ++B;
             for (auto* P = M.ChannelScreen(smemR)->AdditionalPoints; P; P = P->NextPoint) ++R;
             EXPECT_EQ(A, 2);
             EXPECT_EQ(B, 1);
             EXPECT_EQ(R, 0);
             ASSERT_NE(M.ChannelScreen(smemB)->AdditionalPoints, nullptr);
             EXPECT_FLOAT_EQ(M.ChannelScreen(smemB)->AdditionalPoints->TopAncor, 0.3f);
         }},
        {"version 1.0 reads one outline",
         [](TQMXIniFile& I) { I.WriteFloat("ZEL_MaskDescription_Global", "Version", 1.0); }, true,
         [](TQMX_SoftedgeMaskConfiguration& M) {
             // The file says smemR and holds 0.25 for R, but with version 1.0 neither is used: the
             // mode stays at smemRGBA and R gets the common outline with 0.5.
             EXPECT_EQ(M.SoftedgeMaskEditorMode(), smemRGBA);
             EXPECT_FLOAT_EQ(M.ChannelScreen(smemR)->EndPoint.DestPosition.y, 0.5f);
         }},
        {"an older file: one set of additional points for every channel",
         [](TQMXIniFile& I) {
             // With the flag off, the points are read as one set and copied to the four channels.
             // A's list is 0.2, 0.1 because Add puts new points in front; section 0 is then
             // changed to 0.3, so each channel must show two points with 0.3 first. Read per
             // channel, R and G would have none.
             I.WriteBool("ZEL_MaskDescription_Global", "InnerPointsPerChannel", false);
             // What such a file holds: B's point in section 0 over A's first.
             I.WriteFloat("InnerPoint_0", "TopAncor", 0.3);
         },
         true,
         [](TQMX_SoftedgeMaskConfiguration& M) {
             for (auto Channel : {smemA, smemR, smemG, smemB}) {
                 int n = 0;
                 for (auto* P = M.ChannelScreen(Channel)->AdditionalPoints; P; P = P->NextPoint) ++n;
                 EXPECT_EQ(n, 2) << Channel;
                 EXPECT_FLOAT_EQ(M.ChannelScreen(Channel)->AdditionalPoints->TopAncor, 0.3f);
             }
         }},
        {"end point of G missing", [](TQMXIniFile& I) { I.WriteInteger("Point_G1", "Type", -1); }, true,
         [](TQMX_SoftedgeMaskConfiguration& M) {
             // R was saved with 0.25, so its 0.5 here shows that one missing outline point in G
             // sends the outlines of all four channels back to the default.
             for (auto Channel : {smemA, smemR, smemG, smemB})
                 EXPECT_FLOAT_EQ(M.ChannelScreen(Channel)->EndPoint.DestPosition.y, 0.5f) << Channel;
         }},
        {"newer version", [](TQMXIniFile& I) { I.WriteFloat("ZEL_MaskDescription_Global", "Version", 1.5); }, false,
         [](TQMX_SoftedgeMaskConfiguration& M) { EXPECT_EQ(M.SoftedgeMaskEditorMode(), smemRGBA); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Path_Presets_SoftedgeMask + QStringLiteral("Blend.ZEL_Softedge_mask");
        QFile::remove(File);
        {
            TQMX_SoftedgeMaskConfiguration M(&Masks, QStringLiteral("Blend"));
            M.SetSoftedgeMaskType(mctProgressiveWeighted);
            // Must come before the EndPoint call: EndPoint works on the channel chosen by the
            // editor mode, so the 0.25 goes to R alone.
            M.SetSoftedgeMaskEditorMode(smemR);
            M.EndPoint()->DestPosition.y = 0.25f;
            const auto Add = [](TQMX_SoftedgeMaskBezierScreen* S, float Top) {
                auto* P = new TQMX_SoftedgeMaskBezierPoint{};
                P->PointType = mptAdditionalPoint;
                P->TopAncor = Top;
                // New points go to the front, so the list holds them in reverse order of the Add
                // calls.
                P->NextPoint = S->AdditionalPoints;
                S->AdditionalPoints = P;
            };
            Add(M.ChannelScreen(smemA), 0.1f);
            Add(M.ChannelScreen(smemA), 0.2f);
            Add(M.ChannelScreen(smemB), 0.3f);
            // Masks are saved and loaded by bare name here, and the configuration adds folder and
            // extension itself; the check after this block confirms the resulting path.
            ASSERT_TRUE(M.Save(QStringLiteral("Blend"), true));
        }
        ASSERT_TRUE(QFile::exists(File));
        if (C.Edit) {
            TQMXIniFile Ini(File);
            C.Edit(Ini);
        }
        TQMX_SoftedgeMaskConfiguration Read(&Masks, QStringLiteral("Other"));
        EXPECT_EQ(Read.Load(QStringLiteral("Blend"), false), C.Loads);
        if (C.Loads) EXPECT_EQ(Read.FileName(), File);
        C.Check(Read);
    }
}

// Garbage or empty warp and mask files are not loaded and the log names
// them; one cut in two loads what it holds (defaults for what is missing).
TEST_F(WarpMaskFiles, DamagedWarpAndMaskFilesAreRefusedWithTheirName) {
    TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
    const QString WarpFile = Path_Presets_Warp + QStringLiteral("Bad.ZEL_Warp");
    const QString MaskFile = Path_Presets_SoftedgeMask + QStringLiteral("Bad.ZEL_Softedge_mask");
    // Temporaries write one valid file of each kind. Their bytes are kept in memory because the
    // files are overwritten for each case and the last case needs the first half of the good
    // content.
    ASSERT_TRUE(TQMX_WarpConfiguration(nullptr, QStringLiteral("Bad"), wtWarp).Save(WarpFile, true));
    ASSERT_TRUE(TQMX_SoftedgeMaskConfiguration(&Masks, QStringLiteral("Bad")).Save(QStringLiteral("Bad"), true));
    const QByteArray Warp = Bytes(WarpFile), Mask = Bytes(MaskFile);
    QByteArray Garbage(3000, '\0');
    // Fixed pattern, the same on every run: 11, 48, 85 and so on. Since 37 is odd, the values go
    // through all 256 bytes before repeating, so zeros and line ends occur as well.
    for (int i = 0; i < Garbage.size(); ++i) Garbage[i] = char((i * 37 + 11) % 256);
    struct TCase {
        const char* Name;
        QByteArray WarpBytes, MaskBytes;
        bool Loads;
    } Cases[] = {
        {"garbage", Garbage, Garbage, false},
        {"empty", QByteArray(), QByteArray(), false},
        {"cut in two", Warp.left(Warp.size() / 2), Mask.left(Mask.size() / 2), true},
    };
    const auto Store = [](const QString& File, const QByteArray& Content) {
        QFile F(File);
        // In a lambda this assertion leaves only the lambda, not the test. Truncate matters for
        // the shorter contents, which would otherwise keep the tail of the previous case.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Content);
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Store(WarpFile, C.WarpBytes);
        Store(MaskFile, C.MaskBytes);
        zeltest::LogCapture Log;
        TQMX_WarpConfiguration W(nullptr, QStringLiteral("Other"), wtWarp);
        EXPECT_EQ(W.Load(WarpFile, false), C.Loads);
        TQMX_SoftedgeMaskConfiguration M(&Masks, QStringLiteral("Other"));
        EXPECT_EQ(M.Load(QStringLiteral("Bad"), false), C.Loads);
        if (!C.Loads) {
            EXPECT_TRUE(Log.Contains("TQMX_WarpConfiguration.Load error: not a warp file (damaged?): " + WarpFile));
            EXPECT_TRUE(
                Log.Contains("TQMX_SoftedgeMaskConfiguration.Load error: not a mask file (damaged?): " + MaskFile));
        }
        // Checked for refused files as well: whatever the load did, the grid must stay usable for
        // building a mesh.
        EXPECT_GE(W.GridResolutionX(), 1);
    }
}

TEST_F(WarpMaskFiles, AMaskNamedOnlyDefaultIsMadeInTheMaskFolder) {
    ASSERT_FALSE(QDir(Path_Presets_SoftedgeMask).exists());
    TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
    zeltest::LogCapture Log;
    // The constructor alone creates both folder and file for this name, so the log capture has to
    // be set up before it.
    TQMX_SoftedgeMaskConfiguration M(&Masks, QStringLiteral("Default"));
    const QString File = Path_Presets_SoftedgeMask + QStringLiteral("Default.ZEL_Softedge_mask");
    EXPECT_TRUE(QFile::exists(File));
    EXPECT_TRUE(
        Log.Contains("TQMX_SoftedgeMaskConfiguration.Load: File does not exist -> Saving initial file: " + File));
    EXPECT_TRUE(M.Load(QStringLiteral("Default"), true));
    // The second argument of Load was true, so the values are read but the name is kept. With
    // false, as in the table test, FileName becomes the full path.
    EXPECT_EQ(M.FileName(), "Default");  // content only
}

TEST_F(WarpMaskFiles, ManagersListTheirFoldersAndKeepOneBaseWarp) {
    TQMX_WarpConfiguration_Manager Warps(nullptr);
    TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
    Warps.UpdateAvailableWarpNames();
    Warps.UpdateAvailableSoftedgeWarpNames();
    Masks.UpdateAvailableSoftedgeMaskNames();
    // The folders are still empty, so these are built-in entries that exist without a file. An
    // index past the end gives an empty string.
    EXPECT_EQ(Warps.GetAvailableWarpName(0), "user warp");
    EXPECT_EQ(Warps.GetAvailableSoftedgeWarpCount(), 1);
    EXPECT_EQ(Masks.GetAvailableSoftedgeMaskName(0), "Default");
    EXPECT_EQ(Masks.GetAvailableSoftedgeMaskName(1), "");

    // Opening for writing is enough to create the files; they stay empty, since listing goes by
    // name and extension. Two of them differ only in case and must give one entry, whichever
    // spelling is kept, hence the toLower below.
    for (const char* Name : {"beta.ZEL_Warp", "Alpha.ZEL_Warp", "ALPHA.ZEL_Warp", "Blend.ZEL_Softedge_warp"})
        QFile(Path_Presets_Warp + Name).open(QIODevice::WriteOnly);
    QStringList Names{"stale"};
    // The last argument clears the target list: "stale" disappears here, while the softedge call
    // below passes false and appends to the two names. The built-in entries are left out of both
    // results.
    Warps.AddAvailableWarpsToStrings(&Names, true, true);
    ASSERT_EQ(Names.size(), 2);
    EXPECT_EQ(Names[0].toLower(), "alpha");
    EXPECT_EQ(Names[1], "beta");
    Warps.AddAvailableSoftedgeWarpsToStrings(&Names, true, false);
    ASSERT_EQ(Names.size(), 3);
    EXPECT_EQ(Names[2], "Blend");

    const int Tag = Warps.LastChangeTAG();
    // Equal to the current "user warp" apart from case, so it is no change and the tag stays.
    // "Hall" is one and raises it by exactly 1.
    Warps.SetGlobalWarpName("USER WARP");
    EXPECT_EQ(Warps.LastChangeTAG(), Tag);
    Warps.SetGlobalWarpName("Hall");
    EXPECT_EQ(Warps.LastChangeTAG(), Tag + 1);

    TQMX_WarpConfiguration* Base = Warps.GetBaseWarp();
    ASSERT_NE(Base, nullptr);
    EXPECT_EQ(Warps.GetBaseWarp(), Base);
    EXPECT_EQ(Base->GetName(), ".ZEL_Warp");
    TQMX_D3D12_Renderer_CommandManager Cmd;
    // Gives the base warp a mesh, so that the count of 0 after ResetWarps means something.
    // ResetWarps drops the meshes but keeps the object, which is why Base can still be used.
    ASSERT_NE(Base->Prepare_Rendering(&Cmd, 0, false), nullptr);
    Warps.ResetWarps();
    EXPECT_EQ(Base->RenderMeshCount(), 0);
    Warps.UnloadWarps();
    // After UnloadWarps the old Base pointer is no longer used; asking again must supply a base
    // warp.
    EXPECT_NE(Warps.GetBaseWarp(), nullptr);
    // Alpha was only listed from the folder, and listing a name does not load a configuration.
    EXPECT_EQ(Warps.GetWarpByName("Alpha"), nullptr);
    EXPECT_FALSE(Warps.WarpEnabledForHead(0));

    QString Mask;
    // The argument is changed in place: an empty name becomes the full path of the default mask.
    EXPECT_TRUE(TQMX_SoftedgeMaskConfiguration_Manager::CheckSoftedgeMaskFileName(Mask));
    EXPECT_EQ(Mask, Path_Presets_SoftedgeMask + "Default.ZEL_Softedge_mask");
    QString Warp = "/no/such/folder/Side";
    EXPECT_TRUE(TQMX_WarpConfiguration_Manager::CheckWarpFileName(Warp, SoftedgeWarpFileType));
    // The unknown folder is dropped, the file name kept, and the preset folder and the extension
    // for the requested type are put around it.
    EXPECT_EQ(Warp, Path_Presets_Warp + "Side.ZEL_Softedge_warp");
}

TEST_F(WarpMaskFiles, AReceivedMaskFileGoesToEveryHeadUsingIt) {
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager Presets(nullptr, true, QString());
    TQMX_SoftedgeMaskConfiguration_Manager Masks(nullptr);
    TMultiheadServices S;
    // Masks is constructed with a null argument and finds the presets through this service, so it
    // must be installed before the update calls.
    S.RendererPresetManager = [&Presets] { return &Presets; };
    SetMultiheadServices(S);
    auto* Rendered = Presets.CurrentPreset_Rendered();
    Rendered->SetAdaptersCount(3);
    Rendered->GetAdapterConfig(0)->SoftedgeMaskName[vsaRight] = "Edge";
    // Must match "Edge" although folder, case and extension differ, so names are compared by base
    // name. "Edges" must not match, which rules out a comparison by prefix.
    Rendered->GetAdapterConfig(2)->SoftedgeMaskName[vsaLeft] = "C:\\Masks\\EDGE.ZEL_Softedge_mask";
    Rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaRight] = "Edges";
    // Any non-null pointer will do, because the update only has to clear it; otherwise the head
    // would go on using the configuration assigned before.
    Rendered->GetAdapterConfig(0)->SoftedgeMaskActuallyAssignedConfiguration[vsaRight] = &Masks;  // stands for one

    const QString Received = "/downloads/Masks/Edge.ZEL_Softedge_mask";
    EXPECT_FALSE(Masks.UpdateSoftedgeMaskIfUsed(QString()));
    EXPECT_TRUE(Masks.UpdateSoftedgeMaskIfUsed(Received));
    EXPECT_EQ(Rendered->GetAdapterConfig(0)->SoftedgeMaskName[vsaRight], Received);
    EXPECT_EQ(Rendered->GetAdapterConfig(0)->SoftedgeMaskActuallyAssignedConfiguration[vsaRight], nullptr);
    EXPECT_EQ(Rendered->GetAdapterConfig(2)->SoftedgeMaskName[vsaLeft], Received);
    EXPECT_EQ(Rendered->GetAdapterConfig(1)->SoftedgeMaskName[vsaRight], "Edges");
    // No head uses this mask, so false is returned, as for the empty name above.
    EXPECT_FALSE(Masks.UpdateSoftedgeMaskIfUsed("/downloads/Other.ZEL_Softedge_mask"));
    // No configuration is loaded by name: the lookups stay empty.
    EXPECT_EQ(Rendered->GetSoftedgeMaskConfiguration(0, vsaRight), nullptr);
    EXPECT_EQ(Masks.GetSoftedgeMaskByHead(0, vsaRight), nullptr);
}

}  // namespace
