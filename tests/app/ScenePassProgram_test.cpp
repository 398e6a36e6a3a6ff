// The program on a virtual X server with a fresh data root draws its frames
// through the scene pass and the composition: the viewports of the one head
// are adjusted, the head's texture is cleared and composed into the output
// window's swap chain through the base effect file's composition technique,
// and the window shows the head's clear colour (the background, black); the
// screen is saved to screenshots/scene_pass.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>

namespace {

class ScenePassProgram : public apptest::VirtualScreenTest {};

TEST_F(ScenePassProgram, TheOutputWindowShowsTheHeadsClearColourThroughTheComposition) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // The program's Vulkan instance runs with the validation layer.
    const QString validationLog = EnableVulkanValidation();
    ASSERT_FALSE(validationLog.isEmpty());
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: swap chain "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("RendererScene exception")));
    EXPECT_FALSE(log.contains(QStringLiteral("Init_BackbufferTexture_Data() Exception")));
    EXPECT_FALSE(log.contains(QStringLiteral("RenderScene.GetActualBackbuffer failed")));
    // Once the base effect files are compiled the composition draws with
    // their technique.
    EXPECT_TRUE(WaitForLine(
        *program, log,
        QStringLiteral("Base shader technique Basic_BackbufferTexture: drawing with the effect file's technique")))
        << log.toStdString();
    // A few composed frames later the screen shows them.
    QImage screen;
    int cleared = 0, other = 0;
    const auto composed = [&] {
        screen = Screen();
        if (screen.isNull()) return false;
        cleared = other = 0;
        // The standard arrangement puts the output window at the top right.
        for (int y = screen.height() / 20; y < screen.height() * 3 / 10; y += 4)
            for (int x = screen.width() * 65 / 100; x < screen.width() * 95 / 100; x += 4)
                ++((screen.pixel(x, y) & 0xFFFFFF) == 0 ? cleared : other);
        return cleared > 0 && other == 0;
    };
    EXPECT_TRUE(zeltest::WaitUntil(composed)) << cleared << " cleared, " << other << " other";
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_pass"))));
    Terminate(*program);
    ExpectNoValidationMessages(validationLog);
}

}  // namespace
