// The main window's "Camera at initial position" checks (the Screen menu's
// action for the active camera, the visual track header's item for the
// track's camera) follow the scene device's camera through the entries the
// program fills: off once a command moves the camera, on after the move to
// the initial position.
#include "mainwindow/MainWindowTestFixture.h"
#include "project/CommandModelFixture.h"

#include "app/App_VisualOutputControl.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <QAction>
#include <QScopeGuard>

using namespace mainwindowtest;

namespace {

class CameraInitialStatusWiring : public MainWindowFixture {};

TEST_F(CameraInitialStatusWiring, TheInitialPositionChecksFollowTheSceneDevicesCamera) {
    const bool formClosedBefore = ApplicationFormClosed.load();
    ApplicationFormClosed = false;
    const TVisualOutputServices saved = VisualOutputServices();
    cmdtest::TTestCommandListmanager commands;
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [&commands] {
        return static_cast<TCustomCommandListmanager*>(&commands);
    };
    SetTransportServices(standInTransport);
    auto manager = std::make_unique<TMirevoManager>(0);
    const auto restore = qScopeGuard([&] {
        SetVisualOutputServices(saved);
        manager.reset();
        ApplicationFormClosed = formClosedBefore;
    });
    TVisualOutputServices visual = saved;
    InstallVisualOutputControlServices(visual);
    visual.ActiveSceneDevice = [&manager] { return manager->Mirevo_ActiveSceneDevice()->Address(); };
    SetVisualOutputServices(visual);
    manager->SetMirevo_ActiveSceneDevice(manager->SceneDevice(3));

    for (int address : {3, 4}) {
        manager->ObjectDevice(address)->SetEnabled(true);
        cmdtest::MakeCommand<TMirevoObjectLoadObjectCommand>(commands, address, 0, 100 * cmdtest::Sec);
        auto* move =
            cmdtest::MakeCommand<TMirevoSceneCameraFadePositionCommand>(commands, address, 0, 10 * cmdtest::Sec);
        move->SetValue(0, 2.0f);
    }
    commands.ResolveLists();
    for (TCustomCommand* C : commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);

    TMainWindowScreen* screen = Window->Screen();
    const auto checks = [screen] {
        screen->UpdateEnabled();
        screen->PrepareHeaderPanelCameraItems(3);
        return std::pair{screen->Action_mirevo_ActualCamera_ToInitialPosition->isChecked(),
                         screen->MI_HeaderPanel_Camera_InitialPosition->isChecked()};
    };
    EXPECT_EQ(checks(), std::pair(true, true)) << "the defaults before any frame";
    manager->PrepareFrame(5 * cmdtest::Sec);
    manager->FinishFrame();
    EXPECT_EQ(checks(), std::pair(false, false)) << "moved by its command";
    manager->SceneDevice(3)->CameraToInitialPosition();
    EXPECT_EQ(checks(), std::pair(true, true));
    // Another track's camera has its own status.
    screen->PrepareHeaderPanelCameraItems(4);
    EXPECT_FALSE(screen->MI_HeaderPanel_Camera_InitialPosition->isChecked());
}

}  // namespace
