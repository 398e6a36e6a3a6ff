// The free camera's keys in the output window reach the renderer's input
// controllers through the entries the program fills.
#include "app/App_RendererInputControllers.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "renderer_core/RendererCoreFixture.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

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
