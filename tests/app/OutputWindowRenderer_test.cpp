// The program on a virtual X server renders into the output window: the
// renderer's initialisation makes the swap chain on the window's own X
// window and presents the cleared frames there, also after a resize that
// re-initialises it; the screens are saved to screenshots/output_clear.png
// and output_resized.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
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
    // The standard arrangement puts the output window at the top right; the
    // cleared frames (the background colour, black) fill it once the window
    // is shown and the first frames are presented.
    const auto cleared = [](const QImage& Screen) {
        if (Screen.isNull()) return false;
        int black = 0, other = 0;
        for (int y = Screen.height() / 20; y < Screen.height() * 3 / 10; y += 4)
            for (int x = Screen.width() * 65 / 100; x < Screen.width() * 95 / 100; x += 4)
                ++((Screen.pixel(x, y) & 0xFFFFFF) == 0 ? black : other);
        return black > 0 && other == 0;
    };
    QImage screen;
    EXPECT_TRUE(zeltest::WaitUntil([&] { return cleared(screen = Screen()); }, apptest::kProgramTimeoutMs));
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("output_clear"))));

    // A second instance names the screen's size as the fullscreen mode: the
    // renderer selects the mode of that size (windowed, nothing re-initialises)
    // and the output window goes on showing the cleared frames.
    const QString mode = QString::number(screen.width()) + u'x' + QString::number(screen.height());
    auto second = Start({QStringLiteral(".FULLSCREEN_MODE=") + mode});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log,
                            QStringLiteral("SetFullscreenModeFromDescription: '") + mode + QStringLiteral("' -> ")))
        << log.right(4000).toStdString();
    QImage after;
    EXPECT_TRUE(zeltest::WaitUntil([&] { return cleared(after = Screen()); }, apptest::kProgramTimeoutMs));

    // A resized output window forces a re-initialisation: the swap chain is
    // made anew at the window's new size and the window goes on showing the
    // cleared frames.
    QString later;
    auto resize = Start({QStringLiteral(".SCREEN_SETSIZE=480x320")});
    ASSERT_TRUE(resize->waitForFinished(apptest::kProgramTimeoutMs));
    EXPECT_TRUE(WaitForLine(*program, later, QStringLiteral("Renderer_Initialize: swap chain 480 x 320")))
        << later.right(3000).toStdString();
    EXPECT_TRUE(WaitForLine(*program, later, QStringLiteral("Renderer_Initialize done: OK")))
        << later.right(3000).toStdString();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return cleared(after = Screen()); }, apptest::kProgramTimeoutMs));
    after.save(zeltest::screenshotPath(QStringLiteral("output_resized")));
    Terminate(*program);
}

}  // namespace
