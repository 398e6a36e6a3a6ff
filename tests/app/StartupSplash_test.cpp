// The running program shows its splash in the middle of the screen during
// the start-up, with the start-up messages on its hint line, and hides it
// when the start-up has finished; with ".SILENT_START" it never shows. The
// program runs on a virtual X server whose frame buffer the test reads; the
// picture goes to screenshots/startup_splash_screen.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

namespace {

using apptest::kProgramTimeoutMs;

// The splash is 480 x 300 pixels in the middle of the screen.
QRect splashArea(const QImage& Screen) { return QRect(Screen.width() / 2 - 240, Screen.height() / 2 - 150, 480, 300); }

// The blue band behind the program's name fills the picture's top (seen
// from about two thirds of the fade-in on: the start-up may end before the
// fade-in, which then goes on into the fade-out).
bool splashBandShown(const QImage& Screen) {
    const QRect area = splashArea(Screen);
    int blue = 0;
    for (int x = area.left() + 20; x < area.right() - 20; x += 10) {
        const QRgb c = Screen.pixel(x, area.top() + 100);
        if (qBlue(c) > qRed(c) + 40 && qBlue(c) > 70) ++blue;
    }
    return blue > 30;
}

// Dark text pixels on the hint line (the bottom of the picture).
int splashHintPixels(const QImage& Screen) {
    const QRect area = splashArea(Screen);
    int pixels = 0;
    for (int y = area.top() + 246; y < area.top() + 278; ++y)
        for (int x = area.left() + 28; x < area.right() - 28; ++x)
            if (qGray(Screen.pixel(x, y)) < 120) ++pixels;
    return pixels;
}

class StartupSplash : public apptest::VirtualScreenTest {
protected:
    // Watches the screen until the start-up has finished and the splash's
    // fade-in, which runs beside it, has had its time; answers whether the
    // splash was seen with text on its hint line (the first such screen in
    // Seen).
    bool WatchStartup(zeltest::SpawnedProcess& Program, QImage& Seen) {
        QString log;
        bool shown = false;
        QDeadlineTimer deadline(kProgramTimeoutMs);
        QDeadlineTimer afterStartup;
        const auto startupDone = [&] { return log.contains(QStringLiteral("Starting global mediamanager... DONE")); };
        while (!(startupDone() && (shown || afterStartup.hasExpired())) && !deadline.hasExpired() &&
               Program.state() == zeltest::SpawnedProcess::Running) {
            if (!startupDone()) afterStartup.setRemainingTime(zeltest::SlowWorkMs(1500));
            // Often: the fade-in runs beside the start-up, and the picture is
            // whole only for a moment on a quick machine.
            Program.waitForReadyRead(5);
            log += QString::fromUtf8(Program.readAllStandardError());
            // One read of the frame buffer: the fades change it every 10 ms,
            // so waiting for a steady picture would miss the whole one.
            const QImage screen = apptest::ReadFrameBuffer(FFrameBuffers + QStringLiteral("/Xvfb_screen0"));
            // Dark text on the light card; a card still dark from the fade
            // has no text to tell.
            const int hint = screen.isNull() ? 0 : splashHintPixels(screen);
            if (!shown && splashBandShown(screen) && hint > 40 && hint < 4000) {
                shown = true;
                Seen = screen;
            }
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Starting global mediamanager... DONE")));
        return shown;
    }
};

TEST_F(StartupSplash, ShowsDuringTheStartupWithItsMessagesAndGoesAtItsEnd) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QImage seen;
    ASSERT_TRUE(WatchStartup(*program, seen));
    EXPECT_TRUE(seen.save(zeltest::screenshotPath(QStringLiteral("startup_splash_screen"))));
    // Clear in its rounded corners (without a compositor the X server shows
    // a clear pixel as black); around it the start-up may show the main
    // window meanwhile.
    const QRect area = splashArea(seen);
    for (const QPoint p : {area.topLeft() + QPoint(1, 1), area.bottomRight() - QPoint(1, 1)})
        EXPECT_EQ(seen.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();

    // Hidden at the end of the start-up.
    QImage after;
    QDeadlineTimer deadline(zeltest::SlowWorkMs(5000));
    do {
        // The program's log is read on, so that it never blocks on a full pipe.
        program->waitForReadyRead(200);
        program->readAllStandardError();
        after = Screen();
    } while (splashBandShown(after) && !deadline.hasExpired());
    EXPECT_FALSE(splashBandShown(after));
    Terminate(*program);
}

TEST_F(StartupSplash, SilentStartShowsNone) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({QStringLiteral(".SILENT_START")});
    QImage seen;
    EXPECT_FALSE(WatchStartup(*program, seen));
    Terminate(*program);
}

}  // namespace
