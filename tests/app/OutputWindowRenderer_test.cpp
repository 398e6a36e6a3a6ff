// The program on a virtual X server renders into the output window: the
// renderer's initialisation makes the swap chain on the window's own X
// window and presents the cleared frames there, also after a resize that
// re-initialises it; the pointer at its top right shows the caption buttons
// over the frames; the screens are saved to screenshots/output_clear.png,
// output_caption_buttons.png and output_resized.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class OutputWindowRenderer : public apptest::VirtualScreenTest {};

TEST_F(OutputWindowRenderer, TheRendererPresentsIntoTheOutputWindowsSwapChain) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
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

    // The pointer at the window's top right shows the caption buttons over
    // the frames the renderer presents: one screen holds the bar and the
    // information text drawn into the frames.
    QString ids, shell;
    ASSERT_TRUE(XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^Screen$")},
                        &ids));
    const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    ASSERT_TRUE(XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, &shell));
    const auto value = [&shell](const char* Key) {
        const auto match = QRegularExpression(QString::fromLatin1(Key) + QStringLiteral("=(\\d+)")).match(shell);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QRect window(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    ASSERT_TRUE(window.width() > 300 && window.height() > 100) << shell.toStdString();
    // Light text on the black frames: the captions of the bar's left
    // buttons, and the information text drawn into the frames at the top
    // left.
    const auto textIn = [](const QImage& Screen, const QRect& Area) {
        int lit = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (qGray(Screen.pixel(x, y)) > 150) ++lit;
        return lit > 30;
    };
    const QRect band(window.right() - 270, window.top() + 3, 210, 15);
    const QRect infoLine(window.left() + 2, window.top() + 3, 150, 15);
    const auto buttonsShown = [&](const QImage& Screen) { return textIn(Screen, band); };
    const auto infoShown = [&](const QImage& Screen) { return textIn(Screen, infoLine); };
    EXPECT_FALSE(buttonsShown(screen));
    auto infos = Start({QStringLiteral(".SCREENINFOS_ON")});
    ASSERT_TRUE(infos->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return infoShown(Screen()); }, apptest::kProgramTimeoutMs));
    // The pointer goes below the bar, inside the zone that shows it, and
    // keeps moving a little there, so the window does not hide it (and the
    // bar with it) while the test waits; over the bar the window would not
    // see it move.
    int step = 0;
    QImage buttons;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            const int dx = (step++ % 2) * 4;
            XDoTool({QStringLiteral("mousemove"), QString::number(window.right() - 100 - dx),
                     QString::number(window.top() + 60)});
            buttons = Screen();
            return buttonsShown(buttons) && infoShown(buttons);
        },
        apptest::kProgramTimeoutMs))
        << "the bar is not shown";
    // A later frame (its number in the text moved on): the bar is still
    // there. The pointer below the bar does not make Qt paint the bar again.
    const QRect firstLine(window.left() + 2, window.top() + 3, 240, 15);
    QImage moved;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            const int dx = (step++ % 2) * 4;
            XDoTool({QStringLiteral("mousemove"), QString::number(window.right() - 100 - dx),
                     QString::number(window.top() + 60)});
            moved = Screen();
            return moved.copy(firstLine) != buttons.copy(firstLine);
        },
        apptest::kProgramTimeoutMs))
        << "no frame presented meanwhile";
    EXPECT_TRUE(buttonsShown(moved)) << "the bar is drawn over by the frames";
    buttons = moved;
    buttons.save(zeltest::screenshotPath(QStringLiteral("output_caption_buttons")));
    auto noInfos = Start({QStringLiteral(".SCREENINFOS_OFF")});
    ASSERT_TRUE(noInfos->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QStringLiteral("0"), QString::number(window.bottom() + 40)}));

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
