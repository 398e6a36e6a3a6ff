// The refresh of all devices takes the addresses without lists of their
// devices' classes in one step: what the devices hold after it is what the
// full pass leaves, also where an earlier project left its commands' values.
#include "VisualTestSupport.h"

#include "project/CommandList_Manager.h"
#include "timeline/GlobalMedia_Engines.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

using namespace visualtest;

namespace {

class TBareProject : public TCustomMehrSpurProjekt {
public:
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return nullptr; }
    QString ProjektDateiName() const override { return "bare"; }
};

// The refresh's view of a manager: counts the addresses it refreshed at
// rest; FullPass refuses them all.
class TRefreshManager : public IMirevoManager {
public:
    explicit TRefreshManager(bool FullPass) : FFullPass(FullPass) {}
    TMirevoManager M{0};
    std::set<int> AtRest;

    bool RefreshAddressAtRest(int Address, int64_t Position) override {
        if (FFullPass || !M.RefreshAddressAtRest(Address, Position)) return false;
        AtRest.insert(Address);
        return true;
    }
    void BeginDeviceRefresh() override { M.BeginDeviceRefresh(); }
    void EndDeviceRefresh() override { M.EndDeviceRefresh(); }
    void Reset_ObjectDeviceForRefresh(int Address) override { M.Reset_ObjectDeviceForRefresh(Address); }
    IRenderDevice* GetMirevo_ObjectDevice(int Address) override { return M.GetMirevo_ObjectDevice(Address); }
    IRenderDevice* GetMirevo_MaskCoordsDevice(int Address) override { return M.GetMirevo_MaskCoordsDevice(Address); }
    IRenderDevice* GetMirevo_ModifierDevice(int Address) override { return M.GetMirevo_ModifierDevice(Address); }
    IRenderDevice* GetMirevo_SceneDevice(int Address) override { return M.GetMirevo_SceneDevice(Address); }
    IRenderDevice* GetMirevo_LightDevice(int Address) override { return M.GetMirevo_LightDevice(Address); }
    void Reset_Actuals(bool OnlyCommandrelated) override { M.Reset_Actuals(OnlyCommandrelated); }
    // Nothing else is asked by the refresh.
    void Finished_Initialization() override {}
    void Before_ShutDown() override {}
    void SetStatus(TMediaStatus) override {}
    void SetPlayPosition(int64_t) override {}
    void IdleAction(QObject*, int64_t) override {}
    TMirevoManagerSettings GetSettings() override { return {}; }
    void SetSettings(const TMirevoManagerSettings&) override {}
    void LoadValues(TSectionItemDatei&) override {}
    void SaveValues(TSectionItemDatei&) override {}
    bool CheckSystemSettings() override { return true; }
    void BeginGlobalFreezeScreenIfEnabled() override {}
    bool GetFullScreen() const override { return false; }
    IMirevoRenderer* Renderer() override { return nullptr; }
    IRenderDevice* Actually_Selected_ObjectDevice() override { return nullptr; }
    void SetSelectedObjectDevice(IRenderDevice*) override {}
    void Reset_NeedsDisplayStates() override {}

private:
    bool FFullPass;
};

class RefreshAtRestTest : public VisualManagerTest {
protected:
    TBareProject Project;
    TCommandListmanager First{&Project};
    TCommandListmanager Second{&Project};
    std::unique_ptr<TRefreshManager> RestOwned, FullOwned;
    TRefreshManager& Rest() { return *RestOwned; }

    void SetUp() override {
        VisualManagerTest::SetUp();
        RestOwned = std::make_unique<TRefreshManager>(false);
        FullOwned = std::make_unique<TRefreshManager>(true);
    }
    void TearDown() override {
        RestOwned.reset();
        FullOwned.reset();
        VisualManagerTest::TearDown();
    }

    template <class T>
    T* Put(TCommandListmanager& Lists, int Address, std::initializer_list<float> Values) {
        T* command = MakeFiledCommand<T>(&Lists, Address, 0, Sec);
        int i = 0;
        for (float v : Values) command->SetValue(i++, v);
        command->CheckRecalcCalulatedPositions(true, true);
        return command;
    }
    void RefreshBoth(TCommandListmanager& Lists, int64_t Position) {
        UseLists([&Lists] { return static_cast<TCustomCommandListmanager*>(&Lists); });
        // Sorted, as the open leaves them.
        Lists.UpdateLists(true, true);
        // As the devices' suspension before a refresh resets them (the reset
        // takes the devices of both managers).
        RestOwned->Reset_Actuals(true);
        for (TRefreshManager* m : {RestOwned.get(), FullOwned.get()}) {
            m->AtRest.clear();
            // The refresh's update requests count once, at its end (a frame
            // after it takes no evaluation of before it again).
            const uint64_t before = MirevoDeviceUpdateRequests();
            RefreshMirevoDevices(*m, Position);
            EXPECT_EQ(MirevoDeviceUpdateRequests(), before + 1);
        }
    }
    static void ExpectSameValueDevice(TMirevo_ValueDevice& A, TMirevo_ValueDevice& B,
                                      const std::vector<const TCustomCommandClass*>& Classes, const char* Kind) {
        for (const TCustomCommandClass* cls : Classes) {
            EXPECT_EQ(A.Values(*cls), B.Values(*cls)) << Kind << " " << cls->ClassName().toStdString();
            EXPECT_EQ(A.CommandInForce(*cls), B.CommandInForce(*cls)) << Kind;
        }
        EXPECT_EQ(A.StatusChanged(), B.StatusChanged()) << Kind;
        EXPECT_EQ(A.NeedsUpdate_Device.load(), B.NeedsUpdate_Device.load()) << Kind;
        EXPECT_EQ(A.NeedsUpdate_Object.load(), B.NeedsUpdate_Object.load()) << Kind;
        EXPECT_EQ(A.Update_Device_Prepared()->load(), B.Update_Device_Prepared()->load()) << Kind;
        uint64_t keyA = 0, keyB = 0;
        A.MixHeldInputs(keyA);
        B.MixHeldInputs(keyB);
        EXPECT_EQ(keyA, keyB) << Kind;
    }
    template <class T>
    static bool SameBytes(const T& A, const T& B) {
        return std::memcmp(&A, &B, sizeof(T)) == 0;
    }
    // Field by field where the records have gaps.
    static bool SameMask(const TMirevo_MaskCoordsDeviceStatus& A, const TMirevo_MaskCoordsDeviceStatus& B) {
        return A.StatusChanged_MaskCoordsDevice == B.StatusChanged_MaskCoordsDevice && SameBytes(A.Pos, B.Pos) &&
               SameBytes(A.Scale, B.Scale) && SameBytes(A.Rotation, B.Rotation);
    }
    static bool SameLight(const TMirevo_LightDeviceStatus& A, const TMirevo_LightDeviceStatus& B) {
        using S = TMirevo_LightDeviceStatus;
        // The colours to the shader variables: floats without gaps.
        constexpr size_t first = offsetof(S, DiffuseColor), end = offsetof(S, ConnectedToObject_Nr);
        return A.StatusChanged_LightDevice == B.StatusChanged_LightDevice &&
               A.ConnectedToObject == B.ConnectedToObject && A.LightType == B.LightType &&
               A.CastsShadows == B.CastsShadows && A.ConnectedToObject_Nr == B.ConnectedToObject_Nr &&
               std::memcmp(reinterpret_cast<const char*>(&A) + first, reinterpret_cast<const char*>(&B) + first,
                           end - first) == 0;
    }
    void ExpectSameDevices(int64_t Position) {
        std::vector<const TCustomCommandClass*> classes;
        TMirevoManager& Rest = RestOwned->M;
        TMirevoManager& Full = FullOwned->M;
        Rest.ObjectDevice(0)->AddressSlotClasses(classes);
        for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
            SCOPED_TRACE(a);
            TMirevo_ObjectDevice& A = *Rest.ObjectDevice(a);
            TMirevo_ObjectDevice& B = *Full.ObjectDevice(a);
            // Before the lookups of OutputHoldsUntil: the lists as the refresh left them.
            ExpectSameValueDevice(A, B, classes, "object");
            ExpectSameValueDevice(*Rest.SceneDevice(a), *Full.SceneDevice(a), classes, "scene");
            ExpectSameValueDevice(*Rest.MaskCoordsDevice(a), *Full.MaskCoordsDevice(a), classes, "mask");
            ExpectSameValueDevice(*Rest.ModifierDevice(a), *Full.ModifierDevice(a), classes, "modifier");
            ExpectSameValueDevice(*Rest.LightDevice(a), *Full.LightDevice(a), classes, "light");
            EXPECT_EQ(A.Actual_LoadObjectCommand(), B.Actual_LoadObjectCommand());
            EXPECT_EQ(A.Actual_SetParametersCommand(), B.Actual_SetParametersCommand());
            EXPECT_EQ(A.DrawFlag(), B.DrawFlag());
            EXPECT_EQ(A.Actual_DrawingIndex(), B.Actual_DrawingIndex());
            EXPECT_EQ(A.ObjectUpdateFoundNothingAt(Position), B.ObjectUpdateFoundNothingAt(Position));
            EXPECT_EQ(A.Merker_LiveStreamBaseTime(), B.Merker_LiveStreamBaseTime());
            EXPECT_EQ(A.NeedsUpdate_SetParameters.load(), B.NeedsUpdate_SetParameters.load());
            EXPECT_EQ(A.NeedsUpdate_CompleteStatus.load(), B.NeedsUpdate_CompleteStatus.load());
            for (int v = 0; v < QMX_ShaderVarCount; ++v)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(A.ShaderVariable(v, c), B.ShaderVariable(v, c));
            for (int i = 0; i < QMX_MaskSlots; ++i)
                EXPECT_TRUE(SameMask(A.MaskCoordsSlot(i), B.MaskCoordsSlot(i))) << i;
            const TMirevo_ObjectDevice::TWebData webA = A.ZEL_WEB_Server_GetData(), webB = B.ZEL_WEB_Server_GetData();
            EXPECT_EQ(webA.CommandInList, webB.CommandInList);
            EXPECT_EQ(webA.Command_ID, webB.Command_ID);
            EXPECT_EQ(webA.Command_MediaType.isNull(), webB.Command_MediaType.isNull());
            EXPECT_EQ(webA.Command_Comment, webB.Command_Comment);
            EXPECT_EQ(Rest.SceneDevice(a)->CameraHasInitialStatus(), Full.SceneDevice(a)->CameraHasInitialStatus());
            EXPECT_TRUE(SameLight(Rest.LightDevice(a)->Status.S, Full.LightDevice(a)->Status.S));
            EXPECT_TRUE(SameMask(Rest.MaskCoordsDevice(a)->Status, Full.MaskCoordsDevice(a)->Status));
            EXPECT_TRUE(SameBytes(Rest.ModifierDevice(a)->Status.S, Full.ModifierDevice(a)->Status.S));
            EXPECT_EQ(Rest.ModifierDevice(a)->Status.CanResetStatus, Full.ModifierDevice(a)->Status.CanResetStatus);
            EXPECT_EQ(Rest.ModifierDevice(a)->ActualLoadCommand(), Full.ModifierDevice(a)->ActualLoadCommand());
            // The connections and the lists the devices look up again.
            EXPECT_EQ(A.OutputHoldsUntil(Position), B.OutputHoldsUntil(Position));
        }
    }
};

// A first project with commands from position 0 at several addresses (an
// object's values, another's set-parameters record connecting it to a scene
// and a mask elsewhere, a light, a mask, a modifier, an enabled scene's
// camera, another's shader variables), then a second with commands at one of
// them only:
// after each refresh, at the commands' start and where they hold, the
// devices of both managers are the same, and only the addresses without
// lists were taken at rest.
TEST_F(RefreshAtRestTest, DevicesHoldWhatTheFullPassLeaves) {
    for (TRefreshManager* m : {RestOwned.get(), FullOwned.get()}) {
        m->M.ObjectDevice(8)->SetEnabled(true);
        m->M.ObjectDevice(12)->SetEnabled(true);
    }
    Put<TMirevoObjectFadePositionCommand>(First, 3, {4.0f, -2.0f, 1.0f});
    Put<TMirevoObjectFadeColorRGBCommand>(First, 3, {0.5f, 0.25f, 1.0f});
    Put<TMirevoShaderFadeAllValuesCommand>(First, 3, {0.75f, 2.0f});
    auto* parameters = MakeFiledCommand<TMirevoObjectSetParametersCommand>(&First, 4, 0, Sec);
    parameters->SetParametersStatus.ConnectedToScene = 4;
    parameters->SetParametersStatus.UsedMaskCoords[0] = 2;
    parameters->CheckRecalcCalulatedPositions(true, true);
    Put<TMirevoLightFadeColorCommand>(First, 5, {0.1f, 0.2f, 0.3f});
    Put<TMirevoMaskCoordsFadePositionCommand>(First, 6, {0.5f, -0.5f});
    Put<TMirevoModifierFadePositionCommand>(First, 7, {0.25f, 0.75f});
    Put<TMirevoSceneCameraFadePositionCommand>(First, 8, {0.0f, 1.0f, -4.0f});
    // Shader variables of the first project only: at rest in the second.
    Put<TMirevoShaderFadeAllValuesCommand>(First, 9, {0.5f, 1.5f});
    Put<TMirevoObjectFadePositionCommand>(Second, 3, {1.0f, 1.0f, 1.0f});
    Put<TMirevoSceneCameraFadePositionCommand>(Second, 12, {1.0f, 0.0f, -3.0f});

    for (const int64_t position : {int64_t(0), 2 * Sec}) {
        SCOPED_TRACE(position);
        RefreshBoth(First, position);
        ExpectSameDevices(position);
        EXPECT_EQ(Rest().AtRest.size(), size_t(MirevoDeviceAddressCount - 7));
        for (const int a : {3, 4, 5, 6, 7, 8, 9}) EXPECT_FALSE(Rest().AtRest.count(a)) << a;
        EXPECT_TRUE(Rest().AtRest.count(12));

        RefreshBoth(Second, position);
        ExpectSameDevices(position);
        EXPECT_EQ(Rest().AtRest.size(), size_t(MirevoDeviceAddressCount - 2));
        for (const int a : {4, 5, 6, 7, 8, 9}) EXPECT_TRUE(Rest().AtRest.count(a)) << a;
    }
    // The held values of the first project are those of its commands.
    RefreshBoth(First, 2 * Sec);
    EXPECT_EQ(Rest().M.ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()),
              (std::vector<float>{4.0f, -2.0f, 1.0f}));
}

// The devices' resets inside a walk that owns them (the suspension's, the
// refresh's) leave what the same resets leave elsewhere: after a refresh
// that evaluated commands at several addresses, the resets of each address
// (its status, then its actuals and those of its address's devices) made
// in one manager inside a walk and in the other outside one give the same
// devices. The walk ends on its outermost end only.
TEST_F(RefreshAtRestTest, ResetsInAnOwnedWalkLeaveWhatPlainResetsLeave) {
    for (TRefreshManager* m : {RestOwned.get(), FullOwned.get()}) m->M.ObjectDevice(8)->SetEnabled(true);
    Put<TMirevoObjectFadePositionCommand>(First, 3, {4.0f, -2.0f, 1.0f});
    Put<TMirevoShaderFadeAllValuesCommand>(First, 3, {0.75f, 2.0f});
    auto* parameters = MakeFiledCommand<TMirevoObjectSetParametersCommand>(&First, 4, 0, Sec);
    parameters->SetParametersStatus.ConnectedToScene = 4;
    parameters->CheckRecalcCalulatedPositions(true, true);
    Put<TMirevoLightFadeColorCommand>(First, 5, {0.1f, 0.2f, 0.3f});
    Put<TMirevoMaskCoordsFadePositionCommand>(First, 6, {0.5f, -0.5f});
    Put<TMirevoModifierFadePositionCommand>(First, 7, {0.25f, 0.75f});
    Put<TMirevoSceneCameraFadePositionCommand>(First, 8, {0.0f, 1.0f, -4.0f});
    for (const bool onlyCommandrelated : {true, false}) {
        SCOPED_TRACE(onlyCommandrelated);
        RefreshBoth(First, 2 * Sec);
        ASSERT_EQ(Rest().M.ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()),
                  (std::vector<float>{4.0f, -2.0f, 1.0f}));
        const auto resetAll = [onlyCommandrelated](TMirevoManager& M) {
            for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
                M.ObjectDevice(a)->Reset_Status(false);
                M.ObjectDevice(a)->Reset_Actuals(onlyCommandrelated);
            }
        };
        {
            const TOwnedDeviceWalk owned;
            { const TOwnedDeviceWalk nested; }
            EXPECT_EQ(TOwnedDeviceWalk::ResetStoreOrder(), std::memory_order_release);
            resetAll(Rest().M);
        }
        EXPECT_EQ(TOwnedDeviceWalk::ResetStoreOrder(), std::memory_order_seq_cst);
        resetAll(FullOwned->M);
        EXPECT_EQ(Rest().M.ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()),
                  FullOwned->M.ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()));
        EXPECT_NE(Rest().M.ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()),
                  (std::vector<float>{4.0f, -2.0f, 1.0f}));
        ExpectSameDevices(2 * Sec);
    }
}

// Without the project's table of lists (a manager of another kind) every
// address takes the full pass.
TEST_F(RefreshAtRestTest, WithoutTheTableOfListsEveryAddressTakesTheFullPass) {
    UseLists({});
    Rest().Reset_Actuals(true);
    RefreshMirevoDevices(Rest(), 0);
    EXPECT_TRUE(Rest().AtRest.empty());
}

}  // namespace
