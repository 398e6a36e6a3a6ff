// The program on a virtual X server with a fresh data root: a second
// instance hands over ".SCREENINFOS_ON", and the output window's pixels show
// the viewport's outline; ".SCREENINFOS_OFF" takes it away again.
// ".FREEZESCREEN_ON" and "_OFF" switch the freeze screen on and off. The
// screen with the outline is saved to screenshots/output_screeninfos.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QThread>

namespace {

using apptest::kProgramTimeoutMs;

class RendererOverlayProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
    // White pixels in the upper right quarter, where the standard
    // arrangement puts the output window.
    int WhiteInOutputArea() const {
        const QImage screen = Screen();
        int white = 0;
        for (int y = 0; y < screen.height() / 2; ++y)
            for (int x = screen.width() / 2; x < screen.width(); ++x)
                if ((screen.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
        return white;
    }
    // Waits (polling the frame buffer) until Condition holds.
    static bool WaitFor(const std::function<bool()>& Condition) {
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (!deadline.hasExpired()) {
            if (Condition()) return true;
            QThread::msleep(100);
        }
        return Condition();
    }
};

TEST_F(RendererOverlayProgram, ScreenInfosDrawTheViewportOutlineAndFreezeCommandsSwitchTheFreeze) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // The picture before the outline is taken at once: without the outline of
    // the renderer's first seconds.
    ASSERT_TRUE(WriteOutputSettings({}, true));
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    // The splash fades beside the start-up: the picture before is taken once
    // the start-up's end has closed it.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    const int before = WhiteInOutputArea();

    HandOver({QStringLiteral(".SCREENINFOS_ON")});
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute remote command: .SCREENINFOS_ON")))
        << log.toStdString();
    // The outline: at least the four sides of a window of some size.
    EXPECT_TRUE(WaitFor([&] { return WhiteInOutputArea() > before + 400; })) << before << " -> " << WhiteInOutputArea();
    const int shown = WhiteInOutputArea();
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("output_screeninfos"))));

    HandOver({QStringLiteral(".SCREENINFOS_OFF")});
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute remote command: .SCREENINFOS_OFF")))
        << log.toStdString();
    // The outline goes. On a busy machine other white may have come meanwhile
    // (the back-buffer outline of a renderer that started again, for one):
    // the infos' outline, measured while it showed, is what must go.
    EXPECT_TRUE(WaitFor([&] { return WhiteInOutputArea() <= std::max(before, shown - 400); }))
        << before << " -> " << shown << " -> " << WhiteInOutputArea();

    HandOver({QStringLiteral(".FREEZESCREEN_ON")});
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("Freeze screen ON (mode 2"))) << log.toStdString();
    HandOver({QStringLiteral(".FREEZESCREEN_OFF")});
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("Freeze screen OFF (mode 1"))) << log.toStdString();
    Terminate(*program);
}

}  // namespace
