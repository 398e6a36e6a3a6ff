// The modifier and light devices keep the status records the scene objects
// read: the modifier's target, source and addressing follow its
// load-modifier-image command (the defaults without one) and its factor,
// offset, position, scale and rotation its fades; the light's colour,
// position, direction and parameters follow its fades, its type, shadows and
// connection its mode command (the connection resolved to an absolute
// address, -1 outside the devices). An object draws with its set-parameters
// record resolved (absolute light and modifier addresses, the shadow
// switches per listed light) and, on a multi-head output, the preset's user
// world scaling. Its mask slots follow the mask-coordinates devices they
// name and are marked changed for the frame in which those change.
#include "visual/VisualTestSupport.h"

#include "multihead/QMX_MultiheadPreset.h"

#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"

namespace {

using namespace visualtest;

class ModifierLightDevicesTest : public VisualManagerTest {
protected:
    void Ready() {
        Commands.ResolveLists();
        for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    }
};

TEST_F(ModifierLightDevicesTest, TheModifierStatusFollowsItsCommands) {
    MakeManager(2);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    auto* load = Add<TMirevoModifierLoadObjectCommand>(7, 0, 20, {});
    load->SetModifierTarget(mitPosY);
    load->SetModifierSource(misTriangleCenterPos);
    load->SetImageAddressing(0, iaMirror);
    load->SetImageAddressing(1, iaClamp);
    Add<TMirevoModifierFadeEffectFactorCommand>(7, 0, 0, {0.25f});
    Add<TMirevoModifierFadeEffectOffsetCommand>(7, 0, 0, {0.5f});
    Add<TMirevoModifierFadePositionCommand>(7, 0, 0, {0.1f, 0.2f});
    Add<TMirevoModifierFadeScaleCommand>(7, 0, 0, {2.0f, 3.0f});
    Add<TMirevoModifierFadeRotationCommand>(7, 0, 0, {30.0f});
    Ready();

    Frame(5);
    const TMirevo_ModifierDeviceStatus& S = Manager->ModifierDevice(7)->Status.S;
    EXPECT_EQ(S.Target, mitPosY);
    EXPECT_EQ(S.Source, misTriangleCenterPos);
    EXPECT_EQ(S.ImageAddressing[0], iaMirror);
    EXPECT_EQ(S.ImageAddressing[1], iaClamp);
    EXPECT_FLOAT_EQ(S.EffectFactor, 0.25f);
    EXPECT_FLOAT_EQ(S.EffectOffset, 0.5f);
    EXPECT_FLOAT_EQ(S.Pos.u, 0.1f);
    EXPECT_FLOAT_EQ(S.Pos.v, 0.2f);
    EXPECT_FLOAT_EQ(S.Scale.u, 2.0f);
    EXPECT_FLOAT_EQ(S.Scale.v, 3.0f);
    EXPECT_FLOAT_EQ(S.Rotation, 30.0f);
    // Without a renderer no modifier-image server is made.
    EXPECT_EQ(Manager->ModifierDevice(7)->ScreenModifierImage(), nullptr);

    // After the load-modifier-image command: the default target, source and
    // addressing; the fades keep their values.
    Frame(50);
    EXPECT_EQ(S.Target, mitPosZ);
    EXPECT_EQ(S.Source, misVertexPos);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(S.ImageAddressing[i], iaWrap) << i;
    EXPECT_FLOAT_EQ(S.EffectFactor, 0.25f);
}

TEST_F(ModifierLightDevicesTest, TheLightStatusFollowsItsCommandsAndResolvesItsConnection) {
    MakeManager(2);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    Add<TMirevoLightFadeColorCommand>(7, 0, 0, {0.5f, 0.25f, 1.0f});
    Add<TMirevoLightFadePositionCommand>(7, 0, 0, {1.0f, 2.0f, 3.0f});
    Add<TMirevoLightFadeRotationCommand>(7, 0, 0, {0.0f, 90.0f, 0.0f});
    Add<TMirevoLightFadeParametersCommand>(7, 0, 0, {50.0f, 2.0f, 0.5f, 0.25f, 0.125f, 30.0f, 60.0f});
    auto* mode = Add<TMirevoLightSetParametersCommand>(7, 0, 0, {});
    mode->LightType = ltSpot;
    mode->CastsShadows = true;
    mode->ConnectedToObject = 2;
    auto* later = Add<TMirevoLightSetParametersCommand>(7, 40, 0, {});
    later->ConnectedToObject = -8;
    Ready();

    Frame(5);
    const TMirevo_LightDeviceStatus& S = Manager->LightDevice(7)->Status.S;
    EXPECT_FLOAT_EQ(S.DiffuseColor.r, 0.5f);
    EXPECT_FLOAT_EQ(S.DiffuseColor.g, 0.25f);
    EXPECT_FLOAT_EQ(S.DiffuseColor.b, 1.0f);
    EXPECT_FLOAT_EQ(S.Position.z, 3.0f);
    EXPECT_FLOAT_EQ(S.Direction.y, 90.0f);
    const float parameters[7] = {S.Range, S.Falloff, S.Attenuation0, S.Attenuation1, S.Attenuation2, S.Theta, S.Phi};
    const float expected[7] = {50.0f, 2.0f, 0.5f, 0.25f, 0.125f, 30.0f, 60.0f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(parameters[i], expected[i]) << i;
    // The mode holds after its start until the next one.
    EXPECT_EQ(S.LightType, ltSpot);
    EXPECT_TRUE(S.CastsShadows);
    EXPECT_EQ(S.ConnectedToObject_Nr, 9);
    Frame(50);
    EXPECT_EQ(S.LightType, ltDirectional);
    EXPECT_FALSE(S.CastsShadows);
    EXPECT_EQ(S.ConnectedToObject_Nr, -1);
}

TEST_F(ModifierLightDevicesTest, TheObjectsLightListIsResolvedWithItsShadowSwitches) {
    TTestCommandListmanager list;
    auto* command = MakeCommand<TMirevoObjectSetParametersCommand>(list, 10, 0, 0);
    TQMX_LightsArray& L = command->SetParametersStatus.UsedLights;
    // Relative addresses: the own one's light, +5, beyond the bank, below it.
    const int32_t offsets[] = {0, 5, 290, -11};
    L.LightsCount = 4;
    for (int k = 0; k < 4; ++k) L.Lights[k] = offsets[k];
    // Switches left in the record stay out: the command's own ones count.
    L.ObjectCastsShadows[0] = L.ObjectReceivesShadows[1] = true;
    command->LightCastsShadows = {false, true, false, true, true, true, true, true};
    command->LightReceivesShadows = {true, true, false, false, true, true, true, true};
    command->SetParametersStatus.UsedModifiers.ModifiersCount = 1;
    command->SetParametersStatus.UsedModifiers.Modifiers[0] = {-3, -1};

    const TQMX_SetParametersStatus P = MirevoResolvedSetParametersStatus(command, 10);
    struct {
        int32_t Address;
        bool Casts, Receives;
    } const expected[QMX_MaxLights] = {{10, false, true}, {15, true, true}, {-1, false, false}, {-1, true, false}};
    ASSERT_EQ(P.UsedLights.LightsCount, 4);
    for (int k = 0; k < QMX_MaxLights; ++k) {
        // Entries past the count keep their address and cast nothing.
        if (k < 4) EXPECT_EQ(P.UsedLights.Lights[k], expected[k].Address) << k;
        EXPECT_EQ(P.UsedLights.ObjectCastsShadows[k], expected[k].Casts) << k;
        EXPECT_EQ(P.UsedLights.ObjectReceivesShadows[k], expected[k].Receives) << k;
    }
    EXPECT_EQ(P.UsedModifiers.Modifiers[0].Device, 7);
    EXPECT_EQ(P.UsedModifiers.Modifiers[0].Nr, 7);

    // Without a command: no lights and no switches.
    const TQMX_SetParametersStatus D = MirevoResolvedSetParametersStatus(nullptr, 10);
    EXPECT_EQ(D.UsedLights.LightsCount, 0);
    for (int k = 0; k < QMX_MaxLights; ++k)
        EXPECT_FALSE(D.UsedLights.ObjectCastsShadows[k] || D.UsedLights.ObjectReceivesShadows[k]) << k;
}

TEST_F(ModifierLightDevicesTest, UserWorldScalingOnlyOnAMultiheadOutputAndNotIntoRenderTargets) {
    TQMX_MultiAdapterPresentationConfiguration_Preset preset(nullptr);
    preset.FUserWorldScaling = 2.5f;
    struct Case {
        bool Multihead, PresetGiven, Enabled;
        int32_t RendertargetRelative;
        float Expected;
    } const cases[] = {
        {true, true, true, 0, 2.5f},  {false, true, true, 0, 1.0f}, {true, false, true, 0, 1.0f},
        {true, true, false, 0, 1.0f}, {true, true, true, 3, 1.0f},  {true, true, true, -1, 1.0f},
    };
    for (const Case& c : cases) {
        preset.FEnable_UserWorldScaling = c.Enabled;
        EXPECT_EQ(MirevoUserWorldScaling(c.Multihead, c.PresetGiven ? &preset : nullptr, c.RendertargetRelative),
                  c.Expected)
            << c.Multihead << c.PresetGiven << c.Enabled << c.RendertargetRelative;
    }
    // Without a renderer (no output) every object is unscaled.
    MakeManager(0);
    Add<TMirevoObjectFadePositionCommand>(4, 0, 10, {1.0f, 0.0f, 0.0f});
    Ready();
    Frame(20);
    EXPECT_EQ(Manager->ObjectDevice(4)->UserWorldScaling(), 1.0f);
    EXPECT_EQ(Manager->ObjectDevice(4)->WorldMatrix().map(QVector3D()), QVector3D(1, 0, 0));
}

TEST_F(ModifierLightDevicesTest, MaskSlotsAreMarkedChangedInTheFramesTheirCoordinatesChange) {
    MakeManager(2);
    Add<TMirevoObjectLoadObjectCommand>(10, 0, 100, {});
    // Slot 0 uses the device at 15, slot 1 the own one, slot 2 none.
    auto* bound = Add<TMirevoObjectSetParametersCommand>(10, 0, 0, {});
    bound->SetParametersStatus.UsedMaskCoords[0] = 5;
    bound->SetParametersStatus.UsedMaskCoords[1] = 0;
    bound->SetParametersStatus.UsedMaskCoords[2] = MirevoNoConnection;
    // From 50 s slot 0 is bound to no device.
    auto* unbound = Add<TMirevoObjectSetParametersCommand>(10, 50, 0, {});
    unbound->SetParametersStatus = bound->SetParametersStatus;
    unbound->SetParametersStatus.UsedMaskCoords[0] = MirevoNoConnection;
    Add<TMirevoMaskCoordsFadePositionCommand>(15, 10, 10, {0.5f, 0.25f});
    Add<TMirevoMaskCoordsFadeRotationCommand>(10, 30, 10, {45.0f});
    // Object 12 uses the device at 15 too, but its level 0 lets the GPU
    // compute the coordinates: its own masks leave slot 0 alone.
    Add<TMirevoObjectLoadObjectCommand>(12, 0, 100, {});
    auto* gpu = Add<TMirevoObjectSetParametersCommand>(12, 0, 0, {});
    gpu->SetParametersStatus.UsedMaskCoords[0] = 3;
    gpu->SetParametersStatus.TexCoordOp[0] = 1;
    Add<TMirevoMaskCoordsFadeRotationCommand>(12, 30, 10, {45.0f});
    Ready();

    const TMirevo_ObjectDevice* object = Manager->ObjectDevice(10);
    struct Step {
        double Sec;
        bool Changed[3];
    } const steps[] = {
        {5, {true, true, true}},      // the first frame copies every slot
        {6, {false, false, false}},   // nothing moves
        {15, {true, false, false}},   // the device at 15 fades
        {21, {true, false, false}},   // ... to its end value
        {22, {false, false, false}},  //
        {35, {true, true, false}},    // the own device: slots 0 and 1 compute their coordinates
        {45, {true, true, false}},    // (the rotation reaches its end)
        {46, {false, false, false}},  //
        {55, {true, false, false}},   // slot 0 rebound to the defaults, once
        {56, {false, false, false}},
    };
    for (const Step& step : steps) {
        Manager->PrepareFrame(int64_t(step.Sec * Sec));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(object->MaskCoordsSlot(i).StatusChanged_MaskCoordsDevice, step.Changed[i])
                << step.Sec << " s, slot " << i;
        if (step.Sec == 15) {
            EXPECT_FLOAT_EQ(object->MaskCoordsSlot(0).Pos.u, 0.25f);
            EXPECT_FLOAT_EQ(object->MaskCoordsSlot(0).Pos.v, 0.125f);
            EXPECT_FLOAT_EQ(object->MaskCoordsSlot(2).Scale.u, 1.0f);
        }
        if (step.Sec == 35) {
            EXPECT_FALSE(Manager->ObjectDevice(12)->MaskCoordsSlot(0).StatusChanged_MaskCoordsDevice);
            EXPECT_TRUE(Manager->ObjectDevice(12)->MaskCoordsSlot(1).StatusChanged_MaskCoordsDevice);
        }
        if (step.Sec == 46) EXPECT_FLOAT_EQ(object->MaskCoordsSlot(1).Rotation, 45.0f);
        if (step.Sec == 55) EXPECT_FLOAT_EQ(object->MaskCoordsSlot(0).Pos.u, 0.0f);
        Manager->FinishFrame();
        // The marks hold for one frame.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(object->MaskCoordsSlot(i).StatusChanged_MaskCoordsDevice);
    }
}

TEST_F(ModifierLightDevicesTest, MaskCoordinateOffsetsResolveToTheBankOrNone) {
    EXPECT_EQ(MirevoMaskCoordsAddress(MirevoNoConnection, 10), MirevoNoConnection);
    EXPECT_EQ(MirevoMaskCoordsAddress(0, 10), 10);
    EXPECT_EQ(MirevoMaskCoordsAddress(289, 10), 299);
    EXPECT_EQ(MirevoMaskCoordsAddress(290, 10), -1);
    EXPECT_EQ(MirevoMaskCoordsAddress(-11, 10), -1);
    const TQMX_SetParametersStatus P = MirevoResolvedSetParametersStatus(nullptr, 10);
    // The defaults: slot 1 uses the own address, the others none.
    for (int i = 0; i < QMX_MaskSlots; ++i) EXPECT_EQ(P.UsedMaskCoords_Nr[i], i == 1 ? 10 : MirevoNoConnection) << i;
}

}  // namespace

namespace {

// An object has a shadow-casting light when a light of its list (from the
// last entry) casts shadows and the light's address has a load-object
// command in force.
TEST_F(ModifierLightDevicesTest, AnObjectHasAShadowCastingLightOnlyThroughALoadedShadowCastingLight) {
    MakeManager(0);
    Add<TMirevoObjectLoadObjectCommand>(3, 0, 100, {});
    auto* parameters = Add<TMirevoObjectSetParametersCommand>(3, 0, 0, {});
    TQMX_LightsArray& L = parameters->SetParametersStatus.UsedLights;
    // Addresses 4 (casts, loaded), 5 (casts, nothing loaded), 6 (loaded, no shadows).
    L.LightsCount = 3;
    L.Lights[0] = 1;
    L.Lights[1] = 2;
    L.Lights[2] = 3;
    Add<TMirevoObjectLoadObjectCommand>(4, 0, 100, {});
    Add<TMirevoLightSetParametersCommand>(4, 0, 0, {})->CastsShadows = true;
    Add<TMirevoLightSetParametersCommand>(5, 0, 0, {})->CastsShadows = true;
    Add<TMirevoObjectLoadObjectCommand>(6, 0, 100, {});
    Add<TMirevoLightSetParametersCommand>(6, 0, 0, {});
    Ready();
    Frame(5);
    EXPECT_TRUE(Manager->ObjectHasShadowCastingLight(Manager->ObjectDevice(3)));
    // Without the loaded one only lights that do not count are left.
    L.Lights[0] = 2;
    Frame(6);
    EXPECT_FALSE(Manager->ObjectHasShadowCastingLight(Manager->ObjectDevice(3)));
    // An entry past the count does not count.
    L.Lights[0] = 3;
    L.Lights[2] = 1;
    L.LightsCount = 2;
    Frame(7);
    EXPECT_FALSE(Manager->ObjectHasShadowCastingLight(Manager->ObjectDevice(3)));
    // An object without a set-parameters command has no lights.
    EXPECT_FALSE(Manager->ObjectHasShadowCastingLight(Manager->ObjectDevice(4)));
}

TEST_F(ModifierLightDevicesTest, ALightWithoutFadesHoldsItsDefaultsAndTakesAFadeAddedAndRemovedLater) {
    MakeManager(0);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    Ready();
    Frame(5);
    TMirevo_LightDevice* light = Manager->LightDevice(7);
    const std::vector<float> defaults = light->Values(TMirevoLightFadeColorCommand::Class());
    ASSERT_EQ(defaults.size(), 3u);
    const TD3DCOLORVALUE shown = light->Status.S.DiffuseColor;
    EXPECT_FLOAT_EQ(shown.r, defaults[0]);
    Frame(6);
    EXPECT_FALSE(light->StatusChanged());

    auto* colour = Add<TMirevoLightFadeColorCommand>(7, 0, 0, {0.5f, 0.25f, 1.0f});
    Ready();
    Frame(7);
    EXPECT_FLOAT_EQ(light->Status.S.DiffuseColor.r, 0.5f);
    EXPECT_FLOAT_EQ(light->Status.S.DiffuseColor.b, 1.0f);
    EXPECT_EQ(light->CommandInForce(TMirevoLightFadeColorCommand::Class()), colour);

    // Its list empty again, the light is back at the defaults.
    Commands.GetCommandList(TMirevoLightFadeColorCommand::Class(), 7, false)->Remove(colour);
    Ready();
    Frame(8);
    EXPECT_EQ(light->Values(TMirevoLightFadeColorCommand::Class()), defaults);
    EXPECT_FLOAT_EQ(light->Status.S.DiffuseColor.r, shown.r);
    EXPECT_EQ(light->CommandInForce(TMirevoLightFadeColorCommand::Class()), nullptr);
}

}  // namespace
