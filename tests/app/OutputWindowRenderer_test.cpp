// The program on a virtual X server renders into the output window: the
// renderer's initialisation makes the swap chain on the window's own X
// window and presents the cleared frames there; the screen is saved to
// screenshots/output_clear.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QStandardPaths>

namespace {

class OutputWindowRenderer : public apptest::VirtualScreenTest {};

TEST_F(OutputWindowRenderer, TheRendererPresentsIntoTheOutputWindowsSwapChain) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: swap chain "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("CreateSwapChainForHwnd() failed")));
    const QImage screen = Screen();
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("output_clear"))));
    // The standard arrangement puts the output window at the top right; the
    // cleared frames (the background colour, black) fill it.
    const auto expectCleared = [](const QImage& Screen) {
        int cleared = 0, other = 0;
        for (int y = Screen.height() / 20; y < Screen.height() * 3 / 10; y += 4)
            for (int x = Screen.width() * 65 / 100; x < Screen.width() * 95 / 100; x += 4)
                ++((Screen.pixel(x, y) & 0xFFFFFF) == 0 ? cleared : other);
        EXPECT_GT(cleared, 0);
        EXPECT_EQ(other, 0);
    };
    expectCleared(screen);

    // A second instance names the screen's size as the fullscreen mode: the
    // renderer selects the mode of that size (windowed, nothing re-initialises)
    // and the output window goes on showing the cleared frames.
    const QString mode = QString::number(screen.width()) + u'x' + QString::number(screen.height());
    auto second = Start({QStringLiteral(".FULLSCREEN_MODE=") + mode});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log,
                            QStringLiteral("SetFullscreenModeFromDescription: '") + mode + QStringLiteral("' -> ")))
        << log.right(4000).toStdString();
    const QImage after = Screen();
    ASSERT_FALSE(after.isNull());
    expectCleared(after);
    Terminate(*program);
}

}  // namespace
