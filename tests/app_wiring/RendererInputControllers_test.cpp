// The free camera's keys in the output window reach the renderer's input
// controllers through the entries the program fills, and through them the
// active scene's camera.
#include "app/App_RendererInputControllers.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "project/CommandModelFixture.h"
#include "renderer_core/RendererCoreFixture.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <QScopeGuard>
#include <QTest>

namespace {

class OutputWindowCameraKeys : public rendertest::RendererTest {};

TEST_F(OutputWindowCameraKeys, KeysSetAndClearTheTargetSpeedsOfTheRenderersControllers) {
    MakeRenderer(false);
    const TRendererServices savedRenderer = RendererServices();
    const TVisualOutputServices savedVisual = VisualOutputServices();
    const auto restore = qScopeGuard([&] {
        SetRendererServices(savedRenderer);
        SetVisualOutputServices(savedVisual);
    });
    TRendererServices renderer = savedRenderer;
    FillRendererInputControllerEntries(renderer);
    SetRendererServices(renderer);
    TVisualOutputServices visual = savedVisual;
    visual.UserCameraControlActive = [] { return true; };
    SetVisualOutputServices(visual);

    TFormMirevoOutput window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Up moves forward (z), Delete turns about z; the acceleration comes with the key.
    QTest::keyPress(&window, Qt::Key_Up);
    QTest::keyPress(&window, Qt::Key_Delete);
    const TQMXInputController z = Renderer->InputController(2);
    EXPECT_EQ(z.VDestination, 10.0f);
    EXPECT_EQ(z.VMax, 100.0f);
    EXPECT_EQ(z.AnpassungsDauerBeschleunigung, 50000);
    EXPECT_EQ(z.AnpassungsDauerVerzoegerung, 100);
    EXPECT_EQ(Renderer->InputController(5).VDestination, 50.0f);
    EXPECT_GT(Renderer->Update_InputController(2, 1000), 0.0f) << "the scene device's step moves the camera";
    // Releasing a key stops its movement only.
    QTest::keyRelease(&window, Qt::Key_Up);
    EXPECT_EQ(Renderer->InputController(2).VDestination, 0.0f);
    EXPECT_EQ(Renderer->InputController(5).VDestination, 50.0f);
    // The left button's release brings every controller to rest.
    CallIfSet(RendererServices().ResetAllInputControllers);
    EXPECT_EQ(Renderer->InputController(5).VDestination, 0.0f);
}

}  // namespace

namespace {

// From the key to the camera: the output window's Up key sets the forward
// controller of the visual output's renderer, and each frame the active
// scene in free-camera mode moves its camera by the controller's step over
// the frame interval (Up: 10 units/s, reached over 50 s).
TEST(FreeCameraKeys, TheUpKeyMovesTheActiveFreeCameraForward) {
    const bool formClosedBefore = ApplicationFormClosed.load();
    ApplicationFormClosed = false;
    const TRendererServices savedRenderer = RendererServices();
    const TVisualOutputServices savedVisual = VisualOutputServices();
    cmdtest::TTestCommandListmanager commands;
    int64_t clock = 0;
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [&commands] {
        return static_cast<TCustomCommandListmanager*>(&commands);
    };
    SetTransportServices(standInTransport);
    const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        return std::make_unique<TQMX_D3D_Renderer>(Status, TQMX_RendererEnvironment{});
    };
    auto manager = std::make_unique<TMirevoManager>(0);
    manager->AdoptRenderer(makeStandInRenderer(&manager->GetMirevo_GlobalDevice(0)->Status));
    const auto restore = qScopeGuard([&] {
        SetRendererServices(savedRenderer);
        SetVisualOutputServices(savedVisual);
        manager.reset();
        ApplicationFormClosed = formClosedBefore;
    });
    TRendererServices renderer = savedRenderer;
    FillRendererInputControllerEntries(renderer);
    renderer.FrameClockMS = [&clock] { return clock; };
    SetRendererServices(renderer);
    TVisualOutputServices visual = savedVisual;
    visual.UserCameraControlActive = [] { return true; };
    SetVisualOutputServices(visual);

    manager->ObjectDevice(3)->SetEnabled(true);
    cmdtest::MakeCommand<TMirevoObjectLoadObjectCommand>(commands, 3, 0, 100 * cmdtest::Sec);
    commands.ResolveLists();
    for (TCustomCommand* C : commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    TMirevo_SceneDevice* scene = manager->SceneDevice(3);
    manager->SetMirevo_ActiveSceneDevice(scene);
    scene->SetFreeCameraMode(true);
    const auto frame = [&](int64_t StepMS) {
        clock += StepMS;
        manager->PrepareFrame(5 * cmdtest::Sec);
        manager->FinishFrame();
    };
    frame(0);
    const auto& position = TMirevoSceneCameraFadePositionCommand::Class();

    TFormMirevoOutput window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyPress(&window, Qt::Key_Up);
    frame(1000);
    // 1 s of 50: the speed is 10 / 50 units/s, and the camera looks along +z.
    EXPECT_NEAR(scene->Value(position, 2), MirevoDefaultCameraZ + 0.2f, 1e-5);
    EXPECT_EQ(scene->Value(position, 0), 0.0f);
    QTest::keyRelease(&window, Qt::Key_Up);
    frame(1000);
    EXPECT_NEAR(scene->Value(position, 2), MirevoDefaultCameraZ + 0.2f, 1e-5) << "stopped within 100 ms";
}

}  // namespace
