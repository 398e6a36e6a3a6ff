// The instance link's use of the preset manager (a received preset installed
// as the marked current preset, and given back from the current file when
// the client is switched off) and the warp manager's names and global warp.

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/RendererServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TLANPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TLANManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

// A preset file holds only the preset's name; loads are recorded.
class LANClientPreset : public ::testing::Test {
protected:
    void SetUp() override {
        Path_Presets_Multihead = Dir.path() + "/";
        TLANPreset::LoadHook = [this](TLANPreset* P, const QString& File, bool) {
            Loads << File;
            QFile F(File);
            if (!F.open(QIODevice::ReadOnly)) return false;
            P->SetName(QString::fromUtf8(F.readAll()));
            P->SetAdaptersCount(1);
            return true;
        };
        TRendererServices S = RendererServices();
        S.EnterRenderingLock = [this](void*, uint32_t) { return RenderingLockFree; };
        SetRendererServices(S);
    }
    void TearDown() override {
        TLANPreset::LoadHook = nullptr;
        SetRendererServices({});
    }
    void WriteCurrentFile(const QByteArray& Name) {
        QFile F(Dir.path() + "/Current.ZEL_MultiHeadPreset");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Name);
    }

    QTemporaryDir Dir;
    QStringList Loads;
    bool RenderingLockFree = true;
    int Renderer = 0;
};

TEST_F(LANClientPreset, ReceivedPresetIsMarkedAndTheCurrentFileComesBackOnLeaving) {
    WriteCurrentFile("Stage");
    TLANManager M(&Renderer, true, QString());
    ASSERT_EQ(M.CurrentPreset()->GetName(), "Stage");
    EXPECT_FALSE(M.LeaveLANClientMode());  // not a client preset: nothing read
    Loads.clear();

    TLANPreset Received(nullptr);
    Received.SetName("ZEL-NET client head");
    Received.SetAdaptersCount(1);
    Received.SetZELLANClientMode(true);
    const int Tag = M.LastChangeTAG();
    M.InstallLANClientPreset(&Received);
    TLANPreset* Current = M.CurrentPreset();
    EXPECT_EQ(Current->GetName(), "ZEL-NET client head");
    EXPECT_TRUE(Current->GetZELLANClientMode());
    // The link's own install is no local change it would answer to.
    EXPECT_EQ(M.LastChangeTAG(), Tag);

    // The renderer busy: nothing changes, the next pass tries again.
    RenderingLockFree = false;
    EXPECT_FALSE(M.LeaveLANClientMode());
    EXPECT_TRUE(Current->GetZELLANClientMode());
    RenderingLockFree = true;
    EXPECT_TRUE(M.LeaveLANClientMode());
    EXPECT_EQ(Loads, QStringList{M.CurrentFileName()});
    EXPECT_EQ(Current->GetName(), "Stage");
    EXPECT_FALSE(Current->GetZELLANClientMode());
    EXPECT_GT(M.LastChangeTAG(), Tag);
    EXPECT_FALSE(M.LeaveLANClientMode());  // once only
    EXPECT_EQ(Loads.size(), 1);
}

TEST_F(LANClientPreset, WithoutACurrentFileTheMarkIsStillCleared) {
    TLANManager M(&Renderer, true, QString());
    TLANPreset Received(nullptr);
    Received.SetName("ZEL-NET client head");
    M.InstallLANClientPreset(&Received);
    ASSERT_TRUE(M.CurrentPreset()->GetZELLANClientMode());
    EXPECT_TRUE(M.LeaveLANClientMode());
    EXPECT_FALSE(M.CurrentPreset()->GetZELLANClientMode());
}

class WarpManager : public ::testing::Test {
protected:
    void SetUp() override { Path_Presets_Warp = Dir.path() + "/"; }
    void Touch(const QString& Name) {
        QFile F(Dir.path() + "/" + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    QTemporaryDir Dir;
};

TEST_F(WarpManager, AvailableNamesFromTheFolder) {
    TQMX_WarpConfiguration_Manager M(nullptr);
    M.UpdateAvailableWarpNames();
    ASSERT_EQ(M.GetAvailableWarpCount(), 1);
    EXPECT_EQ(M.GetAvailableWarpName(0), "user warp");

    Touch("wall.ZEL_Warp");
    Touch("Wall.ZEL_Warp");  // the same name in other letter case
    Touch("Arch.ZEL_Warp");
    Touch("dome.ZEL_Softedge_warp");  // not a screen warp
    const int Tag = M.LastChangeTAG();
    M.UpdateAvailableWarpNames();
    EXPECT_GT(M.LastChangeTAG(), Tag);
    ASSERT_EQ(M.GetAvailableWarpCount(), 2);
    EXPECT_EQ(M.GetAvailableWarpName(0), "Arch");
    EXPECT_EQ(M.GetAvailableWarpName(1).toLower(), "wall");
    EXPECT_TRUE(M.GetAvailableWarpName(2).isEmpty());
    EXPECT_TRUE(M.GetAvailableWarpName(-1).isEmpty());

    const struct {
        const char* File;
        const char* Name;
    } Names[] = {{"", ""}, {"/a/b/Left.ZEL_Warp", "Left"}, {"NoExtension", "NoExtension"}, {"x.y.ZEL_Warp", "x.y"}};
    for (const auto& N : Names) EXPECT_EQ(TQMX_WarpConfiguration_Manager::FileNameToWarpName(N.File), N.Name) << N.File;
}

TEST_F(WarpManager, GlobalWarpNameAndLookup) {
    TQMX_WarpConfiguration_Manager M(nullptr);
    EXPECT_EQ(M.GlobalWarpName(), "user warp");
    EXPECT_FALSE(M.GlobalWarpEnabled());
    M.SetGlobalWarpEnabled(true);
    EXPECT_TRUE(M.GlobalWarpEnabled());
    const int Tag = M.LastChangeTAG();
    M.SetGlobalWarpName("USER WARP");  // same name ignoring case: no change
    EXPECT_EQ(M.LastChangeTAG(), Tag);
    EXPECT_EQ(M.GlobalWarpName(), "user warp");
    M.SetGlobalWarpName("Arch");
    EXPECT_EQ(M.LastChangeTAG(), Tag + 1);
    EXPECT_EQ(M.GlobalWarpName(), "Arch");
    EXPECT_EQ(M.GetWarpByName("Arch"), nullptr);
    TQMX_WarpConfiguration Warp(&M, QString(), wtWarp);
    QString Name = "Arch";
    EXPECT_FALSE(Warp.Edit(Name));
    EXPECT_EQ(Name, "Arch");
}

}  // namespace
