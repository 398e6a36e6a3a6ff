#include "VisualTestSupport.h"

#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/TransportServices.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include <vector>

using namespace visualtest;

namespace {

class ObjectDeviceValuesTest : public VisualManagerTest {
protected:
    // The transport hands out this test's commands; with a Clock (ms) the
    // renderer's frames run on it.
    void UseTheseCommands(int64_t* Clock = nullptr) {
        TTransportServices standInTransport = TransportServices();
        standInTransport.CurrentCommandListManager = [this] {
            return static_cast<TCustomCommandListmanager*>(&Commands);
        };
        SetTransportServices(standInTransport);
        if (!Clock) return;
        TRendererServices standInClock = RendererServices();
        standInClock.FrameClockMS = [Clock] { return *Clock; };
        SetRendererServices(standInClock);
    }
    // The commands' lists resolved and their positions calculated, as a
    // project's open leaves them.
    void ResolveCommands() {
        Commands.ResolveLists();
        for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    }
    // A manager with a renderer of its own, this test's commands and frames on Clock.
    TQMX_D3D_Renderer* MakeManagerOnARenderer(int64_t* Clock) {
        UseTheseCommands(Clock);
        Manager = std::make_unique<TMirevoManager>(0);
        Manager->AdoptRenderer(std::make_unique<TQMX_D3D_Renderer>(&Manager->GetMirevo_GlobalDevice(0)->Status,
                                                                   TQMX_RendererEnvironment{}));
        return Manager->D3DRenderer();
    }
};

// Values on a test clock against hand-computed ones: before the first
// command (defaults), inside a linear fade, after it (held), and fading from
// the previous command's values into the next one.
TEST_F(ObjectDeviceValuesTest, ValuesBeforeInsideAndAfterFades) {
    MakeManager(3);
    Add<TMirevoObjectFadePositionCommand>(3, 10, 10, {4.0f, -2.0f, 1.0f});
    Add<TMirevoObjectFadePositionCommand>(3, 30, 10, {8.0f, 2.0f, 1.0f});
    Add<TMirevoObjectFadeScaleCommand>(3, 10, 0, {2.0f, 2.0f, 2.0f});
    Add<TMirevoObjectFadeColorRGBCommand>(3, 0, 4, {1.0f, 0.5f, 0.25f});
    ResolveCommands();

    struct Case {
        double Position;
        std::vector<float> Position3;
        float ScaleX;
        float Red;
    };
    const std::vector<Case> cases = {
        {5.0, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f},     // before: defaults (scale 1); colour held
        {12.5, {1.0f, -0.5f, 0.25f}, 2.0f, 1.0f},  // a quarter into the fade from the defaults
        {15.0, {2.0f, -1.0f, 0.5f}, 2.0f, 1.0f},   // the middle
        {25.0, {4.0f, -2.0f, 1.0f}, 2.0f, 1.0f},   // after: held
        {35.0, {6.0f, 0.0f, 1.0f}, 2.0f, 1.0f},    // the middle of the fade from A to B
        {45.0, {8.0f, 2.0f, 1.0f}, 2.0f, 1.0f},   {2.0, {0.0f, 0.0f, 0.0f}, 1.0f, 0.5f},  // colour: half-way from black
    };
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(3);
    for (const Case& c : cases) {
        Manager->PrepareFrame(int64_t(c.Position * Sec));
        const std::vector<float> pos = object->Values(TMirevoObjectFadePositionCommand::Class());
        ASSERT_EQ(pos.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pos[size_t(i)], c.Position3[size_t(i)], 1e-5) << c.Position;
        EXPECT_NEAR(object->Value(TMirevoObjectFadeScaleCommand::Class(), 0), c.ScaleX, 1e-6) << c.Position;
        EXPECT_NEAR(object->Value(TMirevoObjectFadeColorRGBCommand::Class(), 0), c.Red, 1e-6) << c.Position;
        Manager->FinishFrame();
    }
    // Another address is untouched: its defaults.
    EXPECT_EQ(Manager->ObjectDevice(4)->Values(TMirevoObjectFadeScaleCommand::Class()),
              (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

// The frame's information line is formatted only for the renderer's
// information block: without it nothing of it is built each frame.
TEST_F(ObjectDeviceValuesTest, FrameInformationLineOnlyWhileTheInformationBlockShows) {
    MakeManagerWithRenderer();
    TQMX_D3D_Renderer* renderer = Manager->D3DRenderer();
    ASSERT_NE(renderer, nullptr);
    renderer->SetInfoMode(false);
    Frame(1.0);
    EXPECT_TRUE(renderer->PrepareFrameTimeStr().isEmpty()) << renderer->PrepareFrameTimeStr().toStdString();
    renderer->SetInfoMode(true);
    Frame(2.0);
    EXPECT_TRUE(renderer->PrepareFrameTimeStr().contains(QStringLiteral("Prepared ")))
        << renderer->PrepareFrameTimeStr().toStdString();
}

// Scene, light, modifier and mask values come from their devices of the
// same address, evaluated through the object's device basics and camera.
TEST_F(ObjectDeviceValuesTest, RelatedDevicesOfTheAddressFollowTheirCommands) {
    MakeManager(2);
    // The object track of the address is switched on (its five devices share
    // the switch).
    Manager->ObjectDevice(7)->SetEnabled(true);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    Add<TMirevoSceneCameraFadePositionCommand>(7, 0, 10, {0.0f, 1.0f, -4.0f});
    Add<TMirevoLightFadeColorCommand>(7, 0, 10, {50.0f, -50.0f, 0.0f});
    Add<TMirevoModifierFadeRotationCommand>(7, 0, 10, {90.0f});
    Add<TMirevoMaskCoordsFadeScaleCommand>(7, 0, 10, {3.0f, 5.0f});
    ResolveCommands();

    // Before any frame the camera holds its defaults.
    EXPECT_NEAR(Manager->SceneDevice(7)->Value(TMirevoSceneCameraFadePositionCommand::Class(), 2), MirevoDefaultCameraZ,
                1e-6);
    Manager->PrepareFrame(5 * Sec);
    EXPECT_NEAR(Manager->SceneDevice(7)->Value(TMirevoSceneCameraFadePositionCommand::Class(), 1), 0.5f, 1e-6);
    EXPECT_NEAR(Manager->SceneDevice(7)->Value(TMirevoSceneCameraFadePositionCommand::Class(), 2),
                (MirevoDefaultCameraZ - 4.0f) / 2.0f, 1e-5);
    EXPECT_NEAR(Manager->LightDevice(7)->Value(TMirevoLightFadeColorCommand::Class(), 1), -25.0f, 1e-5);
    EXPECT_NEAR(Manager->ModifierDevice(7)->Value(TMirevoModifierFadeRotationCommand::Class(), 0), 45.0f, 1e-5);
    EXPECT_NEAR(Manager->MaskCoordsDevice(7)->Value(TMirevoMaskCoordsFadeScaleCommand::Class(), 1), 3.0f, 1e-5);
    // The load-object command in force puts the object on the draw list.
    ASSERT_EQ(Manager->DrawList().size(), 1u);
    EXPECT_EQ(Manager->DrawList()[0], Manager->ObjectDevice(7));
    EXPECT_EQ(Manager->ObjectDevice(7)->Actual_DrawingIndex(), 0);
    Manager->FinishFrame();
    // Switched off, the scene's camera is the default one.
    Manager->ObjectDevice(7)->SetEnabled(false);
    Manager->PrepareFrame(6 * Sec);
    EXPECT_FALSE(Manager->SceneDevice(7)->Enabled());
    EXPECT_NEAR(Manager->SceneDevice(7)->Value(TMirevoSceneCameraFadePositionCommand::Class(), 2), MirevoDefaultCameraZ,
                1e-6);
    Manager->FinishFrame();
    Manager->ObjectDevice(7)->SetEnabled(true);
    // After the load command nothing is drawn.
    Manager->PrepareFrame(150 * Sec);
    EXPECT_TRUE(Manager->DrawList().empty());
    EXPECT_EQ(Manager->ObjectDevice(7)->Actual_DrawingIndex(), -1);
    Manager->FinishFrame();
}

// The camera's initial status: the defaults before any command, lost when a
// command moves the camera, back after the move to the initial position,
// kept in free mode through frames and resets; synchronised again, a camera
// its commands bring back to the defaults has it, a turned one has not.
TEST_F(ObjectDeviceValuesTest, TheCameraHasItsInitialStatusAtTheDefaultsOnly) {
    MakeManager(0);
    Manager->ObjectDevice(7)->SetEnabled(true);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    Add<TMirevoSceneCameraFadePositionCommand>(7, 0, 10, {0.0f, 1.0f, -4.0f});
    Add<TMirevoSceneCameraFadePositionCommand>(7, 20, 10, {0.0f, 0.0f, MirevoDefaultCameraZ});
    Add<TMirevoSceneCameraFadeRotationCommand>(7, 40, 10, {0.0f, 30.0f, 0.0f});
    ResolveCommands();
    TMirevo_SceneDevice* scene = Manager->SceneDevice(7);

    EXPECT_TRUE(scene->CameraHasInitialStatus());
    Frame(5);
    EXPECT_FALSE(scene->CameraHasInitialStatus()) << "moved by its command";

    scene->CameraToInitialPosition();
    EXPECT_TRUE(scene->FreeCameraMode());
    EXPECT_TRUE(scene->CameraHasInitialStatus());
    EXPECT_EQ(scene->Values(TMirevoSceneCameraFadePositionCommand::Class()),
              (std::vector<float>{0.0f, 0.0f, MirevoDefaultCameraZ}));
    // The next update reports the camera changed, though a frame's end
    // came between.
    scene->Reset_Status(false);
    Manager->PrepareFrame(6 * Sec);
    EXPECT_TRUE(scene->StatusChanged());
    Manager->FinishFrame();
    // Free: its commands do not move it, a reset leaves it.
    Frame(8);
    Manager->Reset_Actuals(false);
    EXPECT_TRUE(scene->CameraHasInitialStatus());

    scene->SetFreeCameraMode(false);
    Frame(8);
    EXPECT_FALSE(scene->CameraHasInitialStatus());
    Frame(35);
    EXPECT_TRUE(scene->CameraHasInitialStatus()) << "faded back to the defaults";
    Frame(45);
    EXPECT_FALSE(scene->CameraHasInitialStatus()) << "turned by its command";
}

// A camera whose slots were reset is at its initial position without a look
// at its values; a camera moved after the reset is not, whether its command
// or the free camera moved it, and a camera reset while free keeps where it
// was steered to.
TEST_F(ObjectDeviceValuesTest, AResetCameraIsInitialUntilAnythingMovesIt) {
    int64_t clock = 0;
    TQMX_D3D_Renderer* R = MakeManagerOnARenderer(&clock);
    ASSERT_TRUE(R);
    Manager->ObjectDevice(7)->SetEnabled(true);
    Add<TMirevoObjectLoadObjectCommand>(7, 0, 100, {});
    Add<TMirevoSceneCameraFadePositionCommand>(7, 10, 0, {0.0f, 1.0f, -4.0f});
    ResolveCommands();
    TMirevo_SceneDevice* scene = Manager->SceneDevice(7);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Frame(12);
        ASSERT_FALSE(scene->CameraHasInitialStatus()) << "moved by its command";
        Manager->Reset_Actuals(false);
        EXPECT_TRUE(scene->CameraHasInitialStatus());
        // Before the command: the defaults, as after the reset.
        Frame(5);
        EXPECT_TRUE(scene->CameraHasInitialStatus());
    }

    // Steered right after a reset: moved, though no command wrote its slots.
    Manager->Reset_Actuals(false);
    Manager->SetMirevo_ActiveSceneDevice(scene);
    scene->SetFreeCameraMode(true);
    R->Init_InputController(2, 10, 100, 0, 0, 0);
    clock += 500;
    Frame(5);
    R->Init_InputController(2, 0);
    EXPECT_FALSE(scene->CameraHasInitialStatus()) << "steered";
    Manager->Reset_Actuals(false);
    EXPECT_FALSE(scene->CameraHasInitialStatus()) << "a free camera keeps its position through a reset";
    scene->SetFreeCameraMode(false);
    Manager->Reset_Actuals(false);
    EXPECT_TRUE(scene->CameraHasInitialStatus());
}

// The refresh of an address at the devices' resume leaves the object and the
// devices of its address at their defaults, reported changed, whatever the
// commands made of them before.
TEST_F(ObjectDeviceValuesTest, RefreshOfAnAddressLeavesItsDevicesAtTheirDefaultsChanged) {
    MakeManager(0);
    Manager->ObjectDevice(4)->SetEnabled(true);
    Add<TMirevoObjectLoadObjectCommand>(4, 0, 100, {});
    Add<TMirevoObjectFadePositionCommand>(4, 0, 2, {4.0f, -2.0f, 1.0f});
    Add<TMirevoSceneCameraFadePositionCommand>(4, 0, 2, {0.0f, 1.0f, -4.0f});
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(4);
    TMirevo_SceneDevice* scene = Manager->SceneDevice(4);
    Frame(5);
    ASSERT_EQ(object->Values(TMirevoObjectFadePositionCommand::Class()), (std::vector<float>{4.0f, -2.0f, 1.0f}));
    ASSERT_NE(scene->Values(TMirevoSceneCameraFadePositionCommand::Class()),
              (std::vector<float>{0.0f, 0.0f, MirevoDefaultCameraZ}));

    Manager->Reset_ObjectDeviceForRefresh(4);
    EXPECT_EQ(object->Values(TMirevoObjectFadePositionCommand::Class()), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(scene->Values(TMirevoSceneCameraFadePositionCommand::Class()),
              (std::vector<float>{0.0f, 0.0f, MirevoDefaultCameraZ}));
    EXPECT_TRUE(object->StatusChanged());
    EXPECT_TRUE(scene->StatusChanged());
    // The next frame takes the commands' values again.
    Frame(5);
    EXPECT_EQ(object->Values(TMirevoObjectFadePositionCommand::Class()), (std::vector<float>{4.0f, -2.0f, 1.0f}));
}

// A reset brings back the defaults after each change, also after one made
// since the last reset (a device its commands moved again, a free camera
// steered by hand), and a device nothing changed stays at its defaults.
TEST_F(ObjectDeviceValuesTest, EveryResetBringsBackTheDefaultsOfWhatChangedSince) {
    int64_t clock = 0;
    TQMX_D3D_Renderer* R = MakeManagerOnARenderer(&clock);
    ASSERT_TRUE(R);
    Manager->ObjectDevice(4)->SetEnabled(true);
    Add<TMirevoObjectLoadObjectCommand>(4, 0, 100, {});
    Add<TMirevoObjectFadePositionCommand>(4, 0, 2, {4.0f, -2.0f, 1.0f});
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(4);
    TMirevo_SceneDevice* scene = Manager->SceneDevice(4);
    const auto& objectPosition = TMirevoObjectFadePositionCommand::Class();
    const auto& cameraPosition = TMirevoSceneCameraFadePositionCommand::Class();
    const std::vector<float> moved{4.0f, -2.0f, 1.0f}, origin{0.0f, 0.0f, 0.0f};
    const std::vector<float> camera{0.0f, 0.0f, MirevoDefaultCameraZ};

    for (int round = 0; round < 3; ++round) {
        Frame(5);
        ASSERT_EQ(object->Values(objectPosition), moved) << round;
        Manager->Reset_Actuals(false);
        EXPECT_EQ(object->Values(objectPosition), origin) << round;
        EXPECT_EQ(object->CommandInForce(objectPosition), nullptr) << round;
        EXPECT_TRUE(object->StatusChanged()) << round;
    }
    // Reset twice with nothing between: still the defaults, still reported.
    object->Reset_Status(false);
    Manager->Reset_Actuals(false);
    EXPECT_EQ(object->Values(objectPosition), origin);
    EXPECT_TRUE(object->StatusChanged());

    // The free camera, steered after a reset, goes back at the next reset
    // once it follows its commands again.
    Manager->SetMirevo_ActiveSceneDevice(scene);
    scene->SetFreeCameraMode(true);
    R->Init_InputController(2, 10, 100, 0, 0, 0);
    clock += 500;
    Frame(5);
    R->Init_InputController(2, 0);
    ASSERT_NE(scene->Values(cameraPosition), camera);
    ASSERT_FALSE(scene->CameraHasInitialStatus());
    scene->SetFreeCameraMode(false);
    Manager->Reset_Actuals(false);
    EXPECT_EQ(scene->Values(cameraPosition), camera);
    EXPECT_TRUE(scene->CameraHasInitialStatus());
}

// With several helpers every device of 300 used addresses updates once per
// frame, although the object update, the device basics and the camera
// reach the same devices from several threads.
TEST_F(ObjectDeviceValuesTest, EachDeviceUpdatesOncePerFrameUnderSeveralHelpers) {
    MakeManager(4);
    for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
        Manager->ObjectDevice(a)->SetEnabled(true);
        Add<TMirevoObjectLoadObjectCommand>(a, 0, 100, {});
        Add<TMirevoObjectFadePositionCommand>(a, 0, 10, {float(a), 0.0f, 0.0f});
    }
    ResolveCommands();
    constexpr int frames = 3;
    for (int f = 0; f < frames; ++f) Frame(5.0 + f);
    EXPECT_EQ(Manager->GetUsed_ObjectDevices_Count(), MirevoDeviceAddressCount);
    for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(Manager->ObjectDevice(a)->ObjectUpdateCount(), frames);
        EXPECT_EQ(Manager->ObjectDevice(a)->EvaluationCount(), frames);
        EXPECT_EQ(Manager->SceneDevice(a)->EvaluationCount(), frames);
        EXPECT_EQ(Manager->LightDevice(a)->EvaluationCount(), frames);
        EXPECT_EQ(Manager->ModifierDevice(a)->EvaluationCount(), frames);
        EXPECT_EQ(Manager->MaskCoordsDevice(a)->EvaluationCount(), frames);
        EXPECT_NEAR(Manager->ObjectDevice(a)->Value(TMirevoObjectFadePositionCommand::Class(), 0), float(a) * 0.7f,
                    1e-3);
    }
    EXPECT_GT(Manager->RenderHelperThreadManager().RenderPrepareHelperThreadCount_Used(), 0);
}

// A second object update in the same frame answers the stored draw flag;
// the transport's second re-initialisation pass runs the update again.
TEST_F(ObjectDeviceValuesTest, SecondReInitPassRunsTheObjectUpdate) {
    MakeManager(0);
    // Without an object before it, the first alpha command fades in from 0.
    Add<TMirevoObjectFadeColorACommand>(2, 0, 10, {1.0f});
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(2);
    object->Update_Object(5 * Sec, false);
    object->Update_Object(6 * Sec, false);
    EXPECT_EQ(object->ObjectUpdateCount(), 1);
    EXPECT_NEAR(object->Value(TMirevoObjectFadeColorACommand::Class(), 0), 0.5f, 1e-6);
    // The pass with CheckForAlreadyLoadedObjects, as after the first pass.
    object->Update_Object(8 * Sec, true);
    EXPECT_EQ(object->ObjectUpdateCount(), 2);
    EXPECT_NEAR(object->Value(TMirevoObjectFadeColorACommand::Class(), 0), 0.8f, 1e-6);
}

// The refresh of all devices skips its second object pass where the first
// found nothing: only an address without any command in force, live input
// or loaded object may read so, and only at the position of that update.
TEST_F(ObjectDeviceValuesTest, AnObjectUpdateFindsNothingOnlyAtAnAddressWithoutCommands) {
    MakeManager(0);
    Add<TMirevoObjectLoadObjectCommand>(1, 0, 100, {});
    Add<TMirevoObjectSetParametersCommand>(2, 0, 100, {});
    Add<TMirevoObjectFadePositionCommand>(3, 0, 2, {4.0f, -2.0f, 1.0f});
    // A fade that has not begun yet still leaves the object's values to it.
    Add<TMirevoObjectFadeColorACommand>(4, 50, 2, {0.5f});
    ResolveCommands();
    const struct {
        int Address;
        bool FoundNothing;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        TMirevo_ObjectDevice* object = Manager->ObjectDevice(c.Address);
        object->Update_Object(5 * Sec, false);
        EXPECT_EQ(object->ObjectUpdateFoundNothingAt(5 * Sec), c.FoundNothing) << "address " << c.Address;
        EXPECT_FALSE(object->ObjectUpdateFoundNothingAt(6 * Sec)) << "address " << c.Address;
    }
    TMirevo_ObjectDevice* empty = Manager->ObjectDevice(0);
    Manager->Reset_ObjectDeviceForRefresh(0);
    EXPECT_FALSE(empty->ObjectUpdateFoundNothingAt(5 * Sec));
}

// An object is opaque until an alpha command is in force: the first alpha
// command begun in its middle starts from there (no drop to black where it
// begins); a later one starts from its predecessor's value, and other value
// commands from their defaults.
TEST_F(ObjectDeviceValuesTest, FirstAlphaCommandStartsFromTheOpaqueObject) {
    MakeManager(0);
    Add<TMirevoObjectLoadObjectCommand>(2, 0, 100, {});
    Add<TMirevoObjectFadeColorACommand>(2, 10, 4, {1.0f});
    Add<TMirevoObjectFadeColorACommand>(2, 20, 4, {0.0f});
    Add<TMirevoObjectFadePositionCommand>(2, 10, 4, {2.0f, 0.0f, 0.0f});
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(2);
    struct TCase {
        int64_t At;
        float Alpha;
        float X;
    } cases[] = {{10 * Sec + Sec / 100, 1.0f, 0.005f}, {12 * Sec, 1.0f, 1.0f}, {22 * Sec, 0.5f, 2.0f}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.At);
        object->Update_Object(c.At, true);
        EXPECT_NEAR(object->Value(TMirevoObjectFadeColorACommand::Class(), 0), c.Alpha, 1e-3);
        EXPECT_NEAR(object->Value(TMirevoObjectFadePositionCommand::Class(), 0), c.X, 1e-3);
    }
}

// The colour an object is drawn with: white and opaque without colour
// commands; a first colour command begun with the object fades it in from
// black, one begun in its middle fades from the picture's own colours; a
// later one from its predecessor.
TEST_F(ObjectDeviceValuesTest, DrawColourFollowsTheColourCommandsFromTheValueInForce) {
    MakeManager(0);
    // Address 2: fade-in at the object's start, then down to (1, 0.3, 0.3).
    Add<TMirevoObjectLoadObjectCommand>(2, 0, 100, {});
    Add<TMirevoObjectFadeColorRGBCommand>(2, 0, 4, {1.0f, 1.0f, 1.0f});
    Add<TMirevoObjectFadeColorRGBCommand>(2, 10, 4, {1.0f, 0.3f, 0.3f});
    // Address 3: one colour command in the object's middle.
    Add<TMirevoObjectLoadObjectCommand>(3, 0, 100, {});
    Add<TMirevoObjectFadeColorRGBCommand>(3, 10, 4, {1.0f, 1.0f, 0.0f});
    // Address 4: an object without colour commands.
    Add<TMirevoObjectLoadObjectCommand>(4, 0, 100, {});
    ResolveCommands();
    struct TCase {
        int Address;
        double At;
        TD3DCOLORVALUE Colour;
    } cases[] = {
        {2, 1.0, {0.25f, 0.25f, 0.25f, 1.0f}},  // a quarter into the fade-in from black
        {2, 5.0, {1.0f, 1.0f, 1.0f, 1.0f}},     // held
        {2, 12.0, {1.0f, 0.65f, 0.65f, 1.0f}},  // half-way from white to (1, 0.3, 0.3)
        {2, 50.0, {1.0f, 0.3f, 0.3f, 1.0f}},
        {3, 5.0, {1.0f, 1.0f, 1.0f, 1.0f}},    // before its colour command: its own colours
        {3, 11.0, {1.0f, 1.0f, 0.75f, 1.0f}},  // a quarter from white to yellow, no drop to black
        {3, 20.0, {1.0f, 1.0f, 0.0f, 1.0f}},
        {4, 20.0, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.Address << " at " << c.At);
        Manager->PrepareFrame(int64_t(c.At * Sec));
        const TD3DCOLORVALUE got = Manager->ObjectDevice(c.Address)->DrawColor();
        Manager->FinishFrame();
        EXPECT_NEAR(got.r, c.Colour.r, 1e-4);
        EXPECT_NEAR(got.g, c.Colour.g, 1e-4);
        EXPECT_NEAR(got.b, c.Colour.b, 1e-4);
        EXPECT_NEAR(got.a, c.Colour.a, 1e-4);
    }
}

// What the scene object draws with: the colour and alpha (the alpha
// command's own value as the status's alpha), the fade parameters, and the
// render-target clear colour and motion-blur factor only while a level of
// the object draws into a render target.
TEST_F(ObjectDeviceValuesTest, TheDrawValuesCarryColourFadeParametersAndRenderTargetValues) {
    MakeManager(0);
    auto* load = Add<TMirevoObjectLoadObjectCommand>(2, 0, 100, {});
    Add<TMirevoObjectFadeColorRGBCommand>(2, 0, 0, {0.5f, 0.25f, 1.0f});
    Add<TMirevoObjectFadeColorACommand>(2, 10, 4, {0.0f});
    auto* fade = Add<TMirevoObjectFadeParametersCommand>(2, 0, 0, {});
    fade->SetValue(1, 0.5f);   // diffuse green
    fade->SetValue(12, 8.0f);  // specular power
    Add<TMirevoObjectRenderTargetClearColorRGBCommand>(2, 0, 0, {0.1f, 0.2f, 0.3f});
    Add<TMirevoObjectRenderTargetClearColorACommand>(2, 0, 0, {0.4f});
    Add<TMirevoObjectRenderTargetMotionBlurFactorCommand>(2, 0, 0, {0.75f});
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(2);
    TMirevo_ObjectDeviceStatus S{};
    Manager->PrepareFrame(12 * Sec);
    object->FillDrawValues(S);
    Manager->FinishFrame();
    EXPECT_FLOAT_EQ(S.ObjectColor.r, 0.5f);
    EXPECT_FLOAT_EQ(S.ObjectColor.g, 0.25f);
    EXPECT_NEAR(S.ObjectColor.a, 0.5f, 1e-5);  // half-way down from opaque
    EXPECT_EQ(S.Alpha, 0.0);                   // where the alpha command ends
    EXPECT_FLOAT_EQ(S.FadeParametersStatus.DiffuseColor.r, 1.0f);
    EXPECT_FLOAT_EQ(S.FadeParametersStatus.DiffuseColor.g, 0.5f);
    EXPECT_FLOAT_EQ(S.FadeParametersStatus.SpecularPower, 8.0f);
    EXPECT_EQ(S.DrawRenderTarget_BlurFactor, 0.0f);  // no render-target level
    EXPECT_EQ(S.DrawRenderTarget_Color.r, 0.0f);
    load->Level(0)->RenderTarget = true;
    Manager->PrepareFrame(12 * Sec);
    object->FillDrawValues(S);
    Manager->FinishFrame();
    EXPECT_FLOAT_EQ(S.DrawRenderTarget_Color.r, 0.1f);
    EXPECT_FLOAT_EQ(S.DrawRenderTarget_Color.b, 0.3f);
    EXPECT_FLOAT_EQ(S.DrawRenderTarget_Color.a, 0.4f);
    EXPECT_FLOAT_EQ(S.DrawRenderTarget_BlurFactor, 0.75f);
}

// The draw list's order: objects drawing into another's render target
// first, then the lower draw order, then the less opaque, then the lower
// address.
TEST_F(ObjectDeviceValuesTest, TheDrawListFollowsRenderTargetsDrawOrderAlphaAndAddress) {
    MakeManager(0);
    for (int a : {2, 3, 4, 5}) Add<TMirevoObjectLoadObjectCommand>(a, 0, 100, {});
    // 2 and 3 opaque; 4 half transparent; 5 draws into 2's render target.
    Add<TMirevoObjectFadeColorACommand>(4, 0, 0, {0.5f});
    auto* late = MakeCommand<TMirevoObjectSetParametersCommand>(Commands, 2, 0, 0);
    late->SetParametersStatus.DrawOrder = 1;
    auto* target = MakeCommand<TMirevoObjectSetParametersCommand>(Commands, 5, 0, 0);
    target->SetParametersStatus.DrawOrder = 9;
    target->SetParametersStatus.Rendertarget_RelativeDevice = -3;
    ResolveCommands();
    Manager->PrepareFrame(10 * Sec);
    std::vector<int> order;
    for (TMirevo_ObjectDevice* d : Manager->DrawList()) order.push_back(d->Address());
    Manager->FinishFrame();
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2}));
}

// The 22 values of the fade-parameters command and the 120 of the
// fade-masks command land in the status record's fields in their order.
TEST(ObjectDeviceStatusValues, FadeParametersAndMaskConfigurationsTakeTheirValuesInOrder) {
    std::vector<float> v(22);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) + 0.5f;
    TMirevo_FadeParametersStatus F{};
    MirevoFadeParametersFromValues(v, F);
    EXPECT_EQ(F.DiffuseColor.r, 0.5f);
    EXPECT_EQ(F.DiffuseColor.a, 3.5f);
    EXPECT_EQ(F.EmissiveColor.r, 4.5f);
    EXPECT_EQ(F.SpecularColor.b, 10.5f);
    EXPECT_EQ(F.SpecularPower, 12.5f);
    EXPECT_EQ(F.AlphaRefValue, 13.5f);
    EXPECT_EQ(F.Centerpoint.x, 14.5f);
    EXPECT_EQ(F.Centerpoint.z, 16.5f);
    EXPECT_EQ(F.Autoscroller_Speed, 17.5f);
    EXPECT_EQ(F.Autoscroller_Limit_Hi, 21.5f);
    // Too few values leave the record alone.
    TMirevo_FadeParametersStatus G{};
    MirevoFadeParametersFromValues(std::vector<float>(21, 9.0f), G);
    EXPECT_EQ(G.SpecularPower, 0.0f);
    std::vector<float> m(120);
    for (size_t i = 0; i < m.size(); ++i) m[i] = float(i);
    MirevoMaskConfigsFromValues(m, F);
    EXPECT_EQ(F.MaskConfig[0].Position[1], 1.0f);
    EXPECT_EQ(F.MaskConfig[1].Position[1], 13.0f);  // Position.y.1
    EXPECT_EQ(F.MaskConfig[2].Scaling[0], 26.0f);   // Scaling.x.2
    EXPECT_EQ(F.MaskConfig[9].MaxLOD, 115.0f);
    EXPECT_EQ(F.MaskConfig[9].BorderColor[3], 119.0f);
}

// The stream part of the web server's media type: audio and video, a live
// stream the linked instances show also live and triggered; nothing without
// audio and video.
TEST(ObjectDeviceWebData, StreamMediaTypeNamesAudioVideoAndLiveStreams) {
    TQMX_StreamingMediaDataObject stream;
    EXPECT_EQ(MirevoStreamMediaType(false, false, &stream), QString());
    EXPECT_EQ(MirevoStreamMediaType(true, true, nullptr), QStringLiteral("[Audio][Video]"));
    EXPECT_EQ(MirevoStreamMediaType(false, true, &stream), QStringLiteral("[Video]"));
    stream.FUseLiveClock = true;
    EXPECT_EQ(MirevoStreamMediaType(false, true, &stream), QStringLiteral("[Video]"));
    stream.FLiveStreamShowInZELNET = true;
    EXPECT_EQ(MirevoStreamMediaType(true, false, &stream), QStringLiteral("[Audio][Live][Triggered]"));
}

// The shader variable descriptions the track header shows: read from the
// effect of the command in force once after it changed, by variable; an
// effect that cannot be read is tried again at the next call.
TEST_F(ObjectDeviceValuesTest, ShaderVarDescriptionsAreReadOnceForTheCommandInForce) {
    QTemporaryDir dir;
    const QString effect = dir.filePath(QStringLiteral("Tint.zelfx"));
    {
        QFile f(effect);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("technique Tint\n#define SV[3]c 1 0 0 1 Tint|R|G|B|A\npass P\n");
    }
    MakeManager(0);
    auto* load = Add<TMirevoObjectLoadObjectCommand>(2, 0, 100, {});
    load->SetShaderFile(effect);
    load->FShaderTechniqueToUse = QStringLiteral("Tint");
    ResolveCommands();
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(2);
    Frame(5);
    ASSERT_EQ(object->Actual_LoadObjectCommand(), load);
    EXPECT_TRUE(object->Info_ShaderVarDescriptions_Update());
    const TQMX_ShaderVarDescriptions& info = object->Info_ShaderVarDescriptions();
    EXPECT_EQ(info.SVDescr[3 + 1].Name, QStringLiteral("SV[3]"));
    EXPECT_EQ(info.SVDescr[3 + 1].VarDescription, QStringLiteral("Tint"));
    EXPECT_TRUE(info.SVDescr[3 + 1].BaseValueSet);
    EXPECT_TRUE(info.SVDescr[4 + 1].Name.isEmpty());
    // Nothing changed: not read again.
    Frame(6);
    EXPECT_FALSE(object->Info_ShaderVarDescriptions_Update());
    // Another command whose effect is missing: false now and at the next call.
    auto* other = Add<TMirevoObjectLoadObjectCommand>(2, 200, 100, {});
    other->SetShaderFile(dir.filePath(QStringLiteral("missing.zelfx")));
    other->FShaderTechniqueToUse = QStringLiteral("Tint");
    ResolveCommands();
    Frame(250);
    ASSERT_EQ(object->Actual_LoadObjectCommand(), other);
    EXPECT_FALSE(object->Info_ShaderVarDescriptions_Update());
    EXPECT_TRUE(object->Info_ShaderVarDescriptions().SVDescr[3 + 1].Name.isEmpty());
    EXPECT_FALSE(object->Info_ShaderVarDescriptions_Update());
}

// The manager's object devices share how their slots start: each starts as
// a device made on its own, keeps values of its own, and reads no shader
// variables before its first update.
TEST_F(ObjectDeviceValuesTest, ManagerDevicesStartAsADeviceMadeAloneAndKeepTheirOwnValues) {
    MakeManager(0);
    TDevice_CustomSettings settings;
    std::atomic<int32_t> imagePrepared{0}, devicePrepared{0};
    const TMirevo_ObjectDevice alone(nullptr, 4, &settings, &imagePrepared, &devicePrepared, {});
    const std::vector<const TCustomCommandClass*> classes = {
        &TMirevoObjectFadeColorRGBCommand::Class(),  &TMirevoObjectFadeColorACommand::Class(),
        &TMirevoObjectFadePositionCommand::Class(),  &TMirevoObjectFadeScaleCommand::Class(),
        &TMirevoShaderFadeAllValuesCommand::Class(), &TMirevoShaderFadeValueCommand::Class()};
    for (int address : {3, 4})
        for (const TCustomCommandClass* cls : classes)
            EXPECT_EQ(Manager->ObjectDevice(address)->Values(*cls), alone.Values(*cls)) << address;
    EXPECT_FALSE(alone.Values(TMirevoShaderFadeAllValuesCommand::Class()).empty());
    EXPECT_TRUE(alone.Values(TMirevoShaderFadeValueCommand::Class()).empty());

    Add<TMirevoObjectFadePositionCommand>(3, 0, 0, {4.0f, -2.0f, 1.0f});
    ResolveCommands();
    Frame(1);
    EXPECT_EQ(Manager->ObjectDevice(3)->Values(TMirevoObjectFadePositionCommand::Class()),
              (std::vector<float>{4.0f, -2.0f, 1.0f}));
    EXPECT_EQ(Manager->ObjectDevice(4)->Values(TMirevoObjectFadePositionCommand::Class()),
              alone.Values(TMirevoObjectFadePositionCommand::Class()));

    const TQMX_ShaderVarDescriptions& info = Manager->ObjectDevice(4)->Info_ShaderVarDescriptions();
    EXPECT_TRUE(info.ShaderFile.isEmpty());
    EXPECT_TRUE(info.SVDescr[3 + 1].Name.isEmpty());
}

// A value command moved up or down onto another object's load-object
// command goes only together with that command: in a mouse move when it is
// in progress and allowed to change its address, in a move of the selection
// when it is selected; onto an address without one the move is free.
TEST_F(ObjectDeviceValuesTest, AValueCommandMovesOntoAnotherObjectOnlyWithItsLoadObjectCommand) {
    MakeManager(0);
    Add<TMirevoObjectLoadObjectCommand>(2, 0, 100, {});
    auto* other = Add<TMirevoObjectLoadObjectCommand>(3, 0, 100, {});
    auto* colour = Add<TMirevoObjectFadeColorRGBCommand>(2, 10, 4, {1.0f, 0.0f, 0.0f});
    ResolveCommands();
    const auto moved = [&](int DeltaY, bool InProgress) {
        colour->CheckMoveAddressDeltaY(DeltaY, InProgress);
        return DeltaY;
    };
    EXPECT_EQ(moved(1, false), 0);  // onto address 3, whose object stays
    EXPECT_EQ(moved(1, true), 0);
    EXPECT_EQ(moved(2, false), 2);    // address 4 has no object
    EXPECT_EQ(moved(-5, false), -2);  // clamped to address 0, which has none
    other->SetSelected(true);
    EXPECT_EQ(moved(1, false), 1);
    TCommandsInProgressObject progress(other);
    other->SetCommandInProgressObject(&progress);
    EXPECT_EQ(moved(1, true), 0);  // in progress, but not moving address
    progress.MoveAddressAllowed = true;
    EXPECT_EQ(moved(1, true), 1);
    other->SetCommandInProgressObject(nullptr);
}

// Used addresses follow the commands, and the log names them.
TEST_F(ObjectDeviceValuesTest, UsedDevicesFollowTheCommandAddresses) {
    MakeManager(1);
    Add<TMirevoObjectFadeColorRGBCommand>(12, 0, 1, {1, 1, 1});
    Add<TMirevoLightFadePositionCommand>(40, 0, 1, {1, 1, 1});
    Commands.ResolveLists();
    Manager->CalculateUsedDevicesList(true);
    EXPECT_EQ(Manager->UsedAddresses(), (std::vector<int>{12, 40}));
    EXPECT_EQ(CountLog("Calculating used devices OK (2 device(s) in use)"), 1);
}

// The track headers read an object's colour on the main thread while the
// frame's thread resets the device (a race ThreadSanitizer reports).
TEST(ObjectDeviceValuesThreads, ReadWhileTheFramesThreadResetsTheDevice) {
    TDevice_CustomSettings record;
    TMirevo_ObjectDevice device(nullptr, 7, &record, nullptr, nullptr, {});
    std::atomic<bool> done{false};
    std::thread frame([&] {
        for (int i = 0; i < 2000; ++i) device.Reset_Actuals(false);
        done.store(true);
    });
    bool whole = true;
    while (!done.load()) whole = whole && device.Values(TMirevoObjectFadeColorRGBCommand::Class()).size() == 3;
    frame.join();
    EXPECT_TRUE(whole);
}

// Each object device keeps a peak set per waveplayer A to D for the level of
// its media's audio; none outside them.
TEST(ObjectDevicePeaks, OneSetPerWaveplayer) {
    TDevice_CustomSettings record;
    TMirevo_ObjectDevice device(nullptr, 7, &record, nullptr, nullptr, {});
    std::set<TWavePeakDataSet*> sets;
    for (int p = 0; p < 4; ++p) {
        ASSERT_NE(device.GetPeakDataSet(p), nullptr) << p;
        sets.insert(device.GetPeakDataSet(p));
        EXPECT_FALSE(device.PeakDataInitialized(p));
    }
    EXPECT_EQ(sets.size(), 4u);
    for (int p : {-1, 4}) {
        EXPECT_EQ(device.GetPeakDataSet(p), nullptr);
        EXPECT_FALSE(device.PeakDataInitialized(p));
    }
}

// The one-variable shader fades: each channel goes to the variable the
// load-object command in force assigns to it, after the all-values command,
// adding or multiplying in channel order; the draw reads the result.
TEST_F(ObjectDeviceValuesTest, ShaderFadeValueChannelsAddOrMultiplyTheirVariablesInChannelOrder) {
    MakeManager(2);
    auto* load = Add<TMirevoObjectLoadObjectCommand>(2, 0, 20, {});
    load->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[0] = {3, svctAdd};
    load->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[1] = {3, svctMultiplicate};
    load->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[2] = {7, svctAdd};
    auto* all = Add<TMirevoShaderFadeAllValuesCommand>(2, 0, 0, {});
    for (int c = 0; c < 4; ++c) all->SetValue(3 * 4 + c, 2.0f);
    const float channelValues[3] = {1.0f, 3.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        auto* channel = Add<TMirevoShaderFadeValueCommand>(2, 0, 0, {});
        channel->SetChannelNr(i);
        for (int c = 0; c < 4; ++c) channel->SetValue(c, channelValues[i]);
    }
    ResolveCommands();
    Manager->PrepareFrame(5 * Sec);
    TMirevo_ObjectDevice* object = Manager->ObjectDevice(2);
    const float variable7 = object->Value(TMirevoShaderFadeAllValuesCommand::Class(), 7 * 4);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(object->ShaderVariable(3, c), (2.0f + 1.0f) * 3.0f, 1e-5) << c;
    EXPECT_NEAR(object->ShaderVariable(7, 0), variable7 + 0.5f, 1e-5);
    // Variables no channel names keep the all-values command's.
    EXPECT_EQ(object->ShaderVariable(4, 0), object->Value(TMirevoShaderFadeAllValuesCommand::Class(), 4 * 4));
    Manager->FinishFrame();

    // A variable id outside the 50 or an unknown mode leaves the variables.
    float variables[QMX_ShaderVarCount][4] = {};
    variables[1][0] = 2.0f;
    const float channel[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    MirevoApplyShaderFadeChannel(variables, {TQMX_ShaderVarID(60), svctAdd}, channel);
    MirevoApplyShaderFadeChannel(variables, {TQMX_ShaderVarID(1), TQMX_ShaderVarCalcType(2)}, channel);
    EXPECT_EQ(variables[1][0], 2.0f);
    MirevoApplyShaderFadeChannel(variables, {TQMX_ShaderVarID(1), svctMultiplicate}, channel);
    EXPECT_EQ(variables[1][0], 10.0f);
}

}  // namespace

// The renderer asks the manager how the object device of an address is
// selected (for the selection highlight): the manager's selected device, a
// device whose track is selected as well, or none.
TEST_F(ObjectDeviceValuesTest, TheRendererLearnsWhichObjectDevicesAreSelected) {
    UseTheseCommands();
    const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        return std::make_unique<TQMX_D3D_Renderer>(Status, TQMX_RendererEnvironment{});
    };
    Manager = std::make_unique<TMirevoManager>(0);
    Manager->AdoptRenderer(makeStandInRenderer(&Manager->GetMirevo_GlobalDevice(0)->Status));
    TQMX_D3D_Renderer* R = Manager->D3DRenderer();
    ASSERT_TRUE(R);
    const auto answers = [&] {
        return std::vector<int32_t>{R->ObjectSelection(4), R->ObjectSelection(5), R->ObjectSelection(6),
                                    R->ObjectSelection(-1), R->ObjectSelection(300)};
    };
    EXPECT_EQ(answers(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    Manager->ObjectDevice(4)->SetSelected(true);
    EXPECT_EQ(answers(), (std::vector<int32_t>{2, 0, 0, 0, 0}));
    Manager->ObjectDevice(5)->SetSelected(true);
    EXPECT_EQ(answers(), (std::vector<int32_t>{1, 2, 0, 0, 0}));
    Manager->ObjectDevice(5)->SetSelected(false);
    EXPECT_EQ(answers(), (std::vector<int32_t>{1, 0, 0, 0, 0}));
}

namespace {

// A direction (0, 0, 1) of the camera as its objects view the scene.
TD3DXVECTOR3 cameraLooksAlong(const std::vector<float>& Rotation) {
    return D3D_Vec3TransformAffine(D3D_Vector3(0, 0, 1),
                                   MirevoCameraRotationMatrix(Rotation[0], Rotation[1], Rotation[2]));
}

}  // namespace

// Rotation values and the camera's turn convert both ways, also where the
// camera looks straight down and where it is yawed a quarter turn (where
// the X and Z turns meet; single floats lose a little near there).
TEST(SceneCameraRotation, RotationValuesRebuildTheirTurn) {
    for (const auto& r :
         {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{10, 100, -20}, std::array<float, 3>{-35, 250, 170},
          std::array<float, 3>{90, 30, 5}, std::array<float, 3>{10, 90, 5}}) {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1] << " " << r[2]);
        const TD3DXMATRIX m = MirevoCameraRotationMatrix(r[0], r[1], r[2]);
        float back[3];
        ASSERT_TRUE(MirevoCameraRotationOfMatrix(m, {r[0], r[1], r[2]}, back));
        const TD3DXMATRIX again = MirevoCameraRotationMatrix(back[0], back[1], back[2]);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(again.m[i][j], m.m[i][j], 1e-3) << i << "," << j;
    }
}

// The active scene in free mode moves and turns its camera each frame by
// the steps of the renderer's input controllers over the frame interval,
// starting from the camera its commands gave it; a scene that is not the
// active one leaves the controllers alone.
TEST_F(ObjectDeviceValuesTest, TheActiveFreeCameraFollowsTheInputControllers) {
    int64_t clock = 0;
    UseTheseCommands(&clock);
    const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        return std::make_unique<TQMX_D3D_Renderer>(Status, TQMX_RendererEnvironment{});
    };
    Manager = std::make_unique<TMirevoManager>(0);
    Manager->AdoptRenderer(makeStandInRenderer(&Manager->GetMirevo_GlobalDevice(0)->Status));
    TQMX_D3D_Renderer* R = Manager->D3DRenderer();
    ASSERT_TRUE(R);
    for (int a : {7, 8}) {
        Manager->ObjectDevice(a)->SetEnabled(true);
        Add<TMirevoObjectLoadObjectCommand>(a, 0, 100, {});
        // Looking along +x.
        Add<TMirevoSceneCameraFadeRotationCommand>(a, 0, 0, {0.0f, 90.0f, 0.0f});
    }
    ResolveCommands();
    TMirevo_SceneDevice* scene = Manager->SceneDevice(7);
    TMirevo_SceneDevice* other = Manager->SceneDevice(8);
    const auto& posClass = TMirevoSceneCameraFadePositionCommand::Class();
    const auto& rotClass = TMirevoSceneCameraFadeRotationCommand::Class();
    // The renderer's controllers: position x, y, z, then rotation x, y, z.
    constexpr int positionZ = 2, rotationX = 3, rotationY = 4;
    const auto frame = [&](int64_t StepMS) {
        clock += StepMS;
        Frame(1);
    };
    frame(0);
    Manager->SetMirevo_ActiveSceneDevice(scene);
    scene->SetFreeCameraMode(true);
    other->SetFreeCameraMode(true);

    // Forward at 10 units/s, reached at once: half a second moves 5 along +x.
    R->Init_InputController(positionZ, 10, 100, 0, 0, 0);
    frame(500);
    const std::vector<float> moved = scene->Values(posClass);
    EXPECT_NEAR(moved[0], 5.0f, 1e-4);
    EXPECT_NEAR(moved[1], 0.0f, 1e-4);
    EXPECT_NEAR(moved[2], MirevoDefaultCameraZ, 1e-4);
    EXPECT_EQ(other->Values(posClass), (std::vector<float>{0.0f, 0.0f, MirevoDefaultCameraZ}))
        << "only the active scene is steered";

    // Stopped, then a yaw of 20 degrees/s for half a second.
    R->Init_InputController(positionZ, 0);
    R->Init_InputController(rotationX, 20, 100, 0, 0, 0);
    frame(500);
    EXPECT_NEAR(scene->Values(posClass)[0], 5.0f, 1e-4);
    const std::vector<float> turned = scene->Values(rotClass);
    EXPECT_NEAR(turned[0], 0.0f, 1e-3);
    EXPECT_NEAR(turned[1], 100.0f, 1e-3);
    EXPECT_NEAR(turned[2], 0.0f, 1e-3);
    // The object's drawer takes the turned camera in the same frame, and
    // again after a frame that turned nothing.
    const auto drawnRotationIsTheScenes = [&] {
        const TQMX_Object_Drawer* drawer = Manager->ObjectDevice(7)->ObjectDrawer();
        ASSERT_NE(drawer, nullptr);
        const std::vector<float> r = scene->Values(rotClass);
        const TD3DXMATRIX expected = MirevoCameraRotationMatrix(r[0], r[1], r[2]);
        EXPECT_EQ(std::memcmp(&drawer->Used_Scene_Status->S.Camera.Camera_Matrix, &expected, sizeof expected), 0);
    };
    drawnRotationIsTheScenes();

    // A pitch of 10 degrees about the camera's own x axis, from looking along
    // +x: the rotation values point the camera 10 degrees below +x.
    R->Init_InputController(rotationX, 0);
    frame(500);
    R->Init_InputController(rotationY, 20, 100, 0, 0, 0);
    frame(500);
    R->Init_InputController(rotationY, 0);
    frame(500);
    const TD3DXVECTOR3 d = cameraLooksAlong(scene->Values(rotClass));
    const float c = std::cos(10.0f * 0.017453292f), s = std::sin(10.0f * 0.017453292f);
    const float c100 = std::cos(100.0f * 0.017453292f), s100 = std::sin(100.0f * 0.017453292f);
    // Looking along (sin 100, 0, cos 100), then 10 degrees down.
    EXPECT_NEAR(d.x, s100 * c, 1e-4);
    EXPECT_NEAR(d.y, -s, 1e-4);
    EXPECT_NEAR(d.z, c100 * c, 1e-4);
    EXPECT_FALSE(scene->CameraHasInitialStatus());
    drawnRotationIsTheScenes();
}

namespace {

// Objects of a live stream (media on the live clock, not started by a
// trigger): the first that shows it takes the live clock's position as its
// base time and keeps it while the stream plays on; one that takes a base
// time anew joins another object showing the stream that starts at the same
// position; a stream of another start keeps its own; triggered streams and
// positions outside the command keep none.
TEST_F(ObjectDeviceValuesTest, ObjectsOfOneLiveStreamShareItsBaseTime) {
    int64_t live = 7000;
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
    standInTransport.LiveClockPosition = [&live] { return live; };
    SetTransportServices(standInTransport);
    Manager = std::make_unique<TMirevoManager>(0);
    const auto liveLoad = [this](int Address, double StartSec, bool Triggered) {
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, Address, int64_t(StartSec * Sec), 10 * Sec);
        c->StreamingMediaDataObject()->FUseLiveClock = true;
        c->StreamingMediaDataObject()->FStart_TriggeredByCommand = Triggered;
        // The stream takes the command's span.
        c->RecalcCalulatedPositions(true, false);
        return c;
    };
    liveLoad(1, 2, false);
    liveLoad(2, 2, false);
    liveLoad(3, 4, false);
    liveLoad(4, 2, true);
    Commands.ResolveLists();
    const auto base = [this](int Address) { return Manager->ObjectDevice(Address)->Merker_LiveStreamBaseTime(); };
    Frame(1);
    for (int a = 1; a <= 4; ++a) EXPECT_EQ(base(a), -1) << a;

    Frame(5);
    EXPECT_EQ(base(1), 7000);
    EXPECT_EQ(base(2), 7000);
    EXPECT_EQ(base(3), 7000);
    EXPECT_EQ(base(4), -1);
    EXPECT_EQ(Manager->ObjectDevice(1)->Merker_LiveStreamStartZeit(), 2 * Sec);
    EXPECT_EQ(Manager->ObjectDevice(3)->Merker_LiveStreamStartZeit(), 4 * Sec);

    // The clock moved on: kept while playing on; taken anew, object 2 joins
    // object 1 and object 3 has none of its start to join.
    live = 9000;
    Frame(6);
    EXPECT_EQ(base(1), 7000);
    Manager->ObjectDevice(2)->SetNeedsUpdate_Object(true);
    Manager->ObjectDevice(3)->SetNeedsUpdate_Object(true);
    Frame(6.5);
    EXPECT_EQ(base(2), 7000);
    EXPECT_EQ(base(3), 9000);

    // The search itself: the start and the command's span must match.
    int64_t found = 123;
    EXPECT_TRUE(Manager->FindLiveStreamBaseTimeInUseAndSyncToIt(-1, 2 * Sec, 6 * Sec, found));
    EXPECT_EQ(found, 7000);
    found = 123;
    EXPECT_FALSE(Manager->FindLiveStreamBaseTimeInUseAndSyncToIt(-1, 3 * Sec, 6 * Sec, found));
    EXPECT_FALSE(Manager->FindLiveStreamBaseTimeInUseAndSyncToIt(-1, 2 * Sec, 13 * Sec, found));
    EXPECT_FALSE(Manager->FindLiveStreamBaseTimeInUseAndSyncToIt(3, 4 * Sec, 6 * Sec, found));
    EXPECT_EQ(found, 123);
    Manager->ObjectDevice(1)->LiveStreamBaseTime_Reset();
    EXPECT_EQ(base(1), -1);

    // Past the commands: none.
    Frame(20);
    for (int a = 1; a <= 4; ++a) EXPECT_EQ(base(a), -1) << a;
}

}  // namespace
