// What a preset derives from its heads: recalculation in the link and
// no-update modes, the lazy mask and mask-warp lookups, copying and comparing
// heads, mask texture binding, the re-initialisation check and the preset's
// file staying inside the presets folder.

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using TDerivedPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;

// Points the three global preset folders into a temporary one and serves its own managers through
// the multihead services. The paths outlive a test, so the old values are kept and put back. The
// warp and mask managers are members and are built before SetUp changes the folders; the preset
// manager is built after it.
class PresetDerived : public ::testing::Test {
protected:
    void SetUp() override {
        FOld[0] = Path_Presets_Multihead;
        FOld[1] = Path_Presets_Warp;
        FOld[2] = Path_Presets_SoftedgeMask;
        Path_Presets_Multihead = FDir.filePath("Multihead") + QLatin1Char('/');
        Path_Presets_Warp = FDir.filePath("Warp") + QLatin1Char('/');
        Path_Presets_SoftedgeMask = FDir.filePath("Mask") + QLatin1Char('/');
        // Created only now so that it starts with the redirected folder.
        Presets = std::make_unique<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager>(nullptr, true, QString());
        TMultiheadServices S;
        S.RendererPresetManager = [this] { return Presets.get(); };
        S.RendererWarpManager = [this] { return &Warps; };
        S.RendererSoftedgeMaskManager = [this] { return &Masks; };
        SetMultiheadServices(S);
    }
    void TearDown() override {
        // The services go first: their lambdas hand out pointers to the managers, and nothing may
        // fetch the preset manager once it has been reset.
        SetMultiheadServices({});
        SetRendererServices({});
        Presets.reset();
        Path_Presets_Multihead = FOld[0];
        Path_Presets_Warp = FOld[1];
        Path_Presets_SoftedgeMask = FOld[2];
    }

    QTemporaryDir FDir;
    QString FOld[3];
    TQMX_WarpConfiguration_Manager Warps{nullptr};
    TQMX_SoftedgeMaskConfiguration_Manager Masks{nullptr};
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager> Presets;
};

TEST_F(PresetDerived, LinkAndNoUpdateModesDeriveTheRatioAndMarkWarpsAndMasks) {
    TDerivedPreset P(Presets.get());
    P.SetAdaptersCount(3);
    P.SetAspectratio_Head(1.3333334f);
    // Head 1 uses a soft edge but has no warp of its own, which ties it to the base warp watched
    // below.
    P.GetAdapterConfig(1)->ActuallyUsingSoftedgeArea[vsaLeft] = true;
    TQMX_D3D12_Renderer_CommandManager Cmd;
    TQMX_WarpConfiguration* Base = Warps.GetBaseWarp();
    // Preparing the mesh once clears its mark, so a mark seen later must come from Update_Preset.
    TQMX_MeshDataForCommandManager* Mesh = Base->Prepare_Rendering(&Cmd, 0, false);
    ASSERT_NE(Mesh, nullptr);
    ASSERT_FALSE(Mesh->NeedsPrepare);

    P.FZELLANClientMode = true;
    P.Update_Preset();
    // Three heads side by side at 1.3333334 each: 3 * 1.3333334 = 4.
    EXPECT_FLOAT_EQ(P.FAspectratio_Resulting, 4.0f);
    // A head with soft-edge areas and no warp of its own recalculates the base warp.
    EXPECT_TRUE(Mesh->NeedsPrepare);
    P.SetAspectratio_Head(0);
    P.Update_Preset();
    // Without a usable head ratio, the result falls back to the preset's own ratio.
    EXPECT_FLOAT_EQ(P.FAspectratio_Resulting, P.FAspectratio_Preset);

    // Server mode alone: the ratio stays, the warps are marked.
    P.FZELLANClientMode = false;
    P.FZELLANServerMode = true;
    // A value that no calculation here produces, so it survives only if the ratio is left alone.
    P.FAspectratio_Resulting = 2.5f;
    // The earlier update left the mesh marked; preparing it again makes the next mark meaningful.
    Base->Prepare_Rendering(&Cmd, 0, false);
    ASSERT_FALSE(Mesh->NeedsPrepare);
    P.Update_Preset();
    EXPECT_FLOAT_EQ(P.FAspectratio_Resulting, 2.5f);
    EXPECT_TRUE(Mesh->NeedsPrepare);
}

TEST_F(PresetDerived, LazyLookupsStoreDefaultNamesOnce) {
    TDerivedPreset P(Presets.get());
    P.SetAdaptersCount(3);
    // The empty name is what triggers the lazy default. Index 5 is then clamped to head 2, so the
    // name must appear there.
    P.GetAdapterConfig(2)->SoftedgeMaskName[vsaTop].clear();
    // Beyond the last head: the last head.
    EXPECT_EQ(P.GetSoftedgeMaskConfiguration(5, vsaTop), nullptr);
    // The lookup finds no mask and returns null, but it has stored the default name all the same.
    EXPECT_EQ(P.GetAdapterConfig(2)->SoftedgeMaskName[vsaTop], "Default");
    EXPECT_EQ(P.GetSoftedgeMaskConfiguration(-1, vsaTop), nullptr);

    P.GetAdapterConfig(1)->SoftedgeMaskWarpEnabled[vsaRight] = true;
    P.GetAdapterConfig(1)->SoftedgeMaskWarpName[vsaRight].clear();
    EXPECT_EQ(P.GetSoftedgeMaskWarpConfiguration(1, vsaRight), nullptr);
    // The default warp name is built from the head's index and the area, here 1 and Right.
    EXPECT_EQ(P.GetAdapterConfig(1)->SoftedgeMaskWarpName[vsaRight], "Mask H1_Right");
    EXPECT_EQ(P.GetSoftedgeMaskWarpConfiguration(3, vsaRight), nullptr);

    // Readers of several threads fill the same head at once.
    P.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft].clear();
    std::vector<std::thread> Readers;
    for (int t = 0; t < 4; ++t)
        Readers.emplace_back([&P] {
            // The results are not used. What counts is that the first calls of the four threads
            // meet on the empty name and each may try to fill it.
            for (int i = 0; i < 200; ++i) P.GetSoftedgeMaskConfiguration(0, vsaLeft);
        });
    // The threads refer to the local preset, and the name is read without protection afterwards,
    // so all must have ended by then.
    for (std::thread& T : Readers) T.join();
    EXPECT_EQ(P.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft], "Default");
}

TEST_F(PresetDerived, HeadsAreCopiedAndComparedFieldByField) {
    TDerivedPreset A(Presets.get()), B(Presets.get());
    A.SetAdaptersCount(2);
    B.SetAdaptersCount(2);
    A.SetName("Stage");
    // Differs from the other name in letter case only, which the comparison ignores.
    B.SetName("STAGE");
    EXPECT_TRUE(A.SameDataAs(&B));
    EXPECT_FALSE(A.SameDataAs(nullptr));

    A.GetAdapterConfig(1)->SoftedgeMaskName[vsaBottom] = "Edge";
    EXPECT_FALSE(A.SameDataAs(&B));
    // The source head comes first, then the destination head, as the later copy from head 1 to
    // head 0 shows.
    EXPECT_TRUE(B.CopyHeadFrom(&A, 1, 1));
    EXPECT_TRUE(A.SameDataAs(&B));
    A.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = "Other";
    EXPECT_FALSE(A.SameDataAs(&B));
    // Restores equality, so that the next check depends only on the fields changed after it.
    A.GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = "Default";
    // Not compared: the modes and what is derived.
    A.FZELLANClientMode = true;
    A.GetAdapterConfig(0)->ActuallyUsingSoftedgeArea[vsaLeft] = true;
    EXPECT_TRUE(A.SameDataAs(&B));
    // A NaN never equals.
    A.FUserWorldScaling = std::nanf("");
    EXPECT_FALSE(A.SameDataAs(&B));

    // The copy keeps the destination's back reference and forgets its caches.
    int Marker = 0;
    // Any non-null address serves as a cached mask, as it is only compared and never followed.
    B.GetAdapterConfig(0)->SoftedgeMaskActuallyAssignedConfiguration[vsaLeft] = &Marker;
    A.GetAdapterConfig(1)->HeadDescription = "Right wall";
    EXPECT_TRUE(B.CopyHeadFrom(&A, 1, 0));
    EXPECT_EQ(B.GetAdapterConfig(0)->HeadDescription, "Right wall");
    EXPECT_EQ(B.GetAdapterConfig(0)->AssignedConfiguration, &B);
    EXPECT_EQ(B.GetAdapterConfig(0)->SoftedgeMaskActuallyAssignedConfiguration[vsaLeft], nullptr);
    // With two heads each, index 2 is one too far. Source, destination and a null preset are
    // refused separately, and false is the only sign of it.
    EXPECT_FALSE(B.CopyHeadFrom(&A, 2, 0));
    EXPECT_FALSE(B.CopyHeadFrom(&A, 0, 2));
    EXPECT_FALSE(B.CopyHeadFrom(nullptr, 0, 0));
}

TEST_F(PresetDerived, MaskTexturesBindOnlyWhenDrawnAndTheReInitCheckOnlyForTheRenderedPreset) {
    TDerivedPreset P(Presets.get());
    P.SetAdaptersCount(2);
    P.GetAdapterConfig(0)->ActuallyUsingSoftedgeArea[vsaLeft] = true;
    TQMX_D3D12_Renderer_CommandManager Cmd;
    // Filled with a value the call does not write here, so untouched entries can be told from
    // those set to -1.
    int32_t Levels[4] = {7, 7, 7, 7};
    // The 5 passed in comes back unchanged as long as no texture is bound.
    EXPECT_EQ(P.SetSoftedgeTextures(&Cmd, nullptr, Levels, 5, 0), 5);
    EXPECT_EQ(Levels[0], 7);  // untouched while masks are not drawn
    P.SetDrawSoftedgeMasks(true);
    // No mask is looked up by name here: every area reports none.
    EXPECT_EQ(P.SetSoftedgeTextures(&Cmd, nullptr, Levels, 5, 0), 5);
    EXPECT_EQ(std::vector<int32_t>(Levels, Levels + 4), (std::vector<int32_t>{-1, -1, -1, -1}));
    // Head 2 does not exist in a preset with two heads; the call still returns the number it was
    // given.
    EXPECT_EQ(P.SetSoftedgeTextures(&Cmd, nullptr, Levels, 5, 2), 5);

    int Asked = 0;
    TRendererServices R;
    R.RendererInitialized = [] { return true; };
    R.ActuallyUsingMultiheadMode = [](void*) { return true; };
    R.ForceReInitialize = [&Asked](const QString&) { ++Asked; };
    SetRendererServices(R);
    // Settings that differ from a new preset's, made on one that is not the rendered one. The
    // check must therefore answer false, although the renderer reports itself initialised and in
    // multihead mode.
    P.FVR_Enabled = true;
    P.FStereo3D_Enable = P.FStereo3D_Mode_NVidia3DVisionDirectMode = true;
    EXPECT_FALSE(P.CheckFor_RendererReInit_BecauseMultiheadSettingsChanged());
    // The rendered preset is checked too, but its settings were left as created, so there is
    // nothing to restart for.
    EXPECT_FALSE(Presets->CurrentPreset_Rendered()->CheckFor_RendererReInit_BecauseMultiheadSettingsChanged());
    EXPECT_EQ(Asked, 0);
}

TEST_F(PresetDerived, ThePresetFileStaysInsideThePresetsFolder) {
    TDerivedPreset P(Presets.get());
    // The added "x" acts as a file name, so absolutePath yields the presets folder itself in the
    // form Qt gives for the files below.
    const QString Folder = QFileInfo(Path_Presets_Multihead + "x").absolutePath();
    struct TCase {
        const char* Name;
        const char* File;
    };
    // Names lose the leading "ZEL ", and "/" and ":" become "_", so "../../etc/passwd" turns into
    // one file name. For ".." the two dots are followed by the dot of the extension, which makes
    // three. An empty name leaves the bare extension.
    const TCase Cases[] = {
        {"ZEL Stage: left", "Stage_ left.ZEL_MultiHeadPreset"},
        {"../../etc/passwd", ".._.._etc_passwd.ZEL_MultiHeadPreset"},
        {"..", "...ZEL_MultiHeadPreset"},
        {"/abs/path", "_abs_path.ZEL_MultiHeadPreset"},
        {"a\\..\\..\\b", "a\\..\\..\\b.ZEL_MultiHeadPreset"},
        {"", ".ZEL_MultiHeadPreset"},
    };
    for (const TCase& C : Cases) {
        P.SetName(C.Name);
        const QString File = P.GetFilename();
        EXPECT_EQ(File, Path_Presets_Multihead + C.File) << C.Name;
        // Checked apart from the text, because here Qt decides which folder the path belongs to.
        EXPECT_EQ(QFileInfo(File).absolutePath(), Folder) << C.Name;
    }
}

}  // namespace
