// A project with one load-object command (a PNG at address 1, from 10 s to
// 20 s), opened from the command line on a virtual X server with a fresh data
// root: the output window shows the image at play positions inside the
// command, and only its clear colour before the command starts and after it
// ends. The screen inside the command is saved to
// screenshots/load_object.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class LoadObjectProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
    // Pixels of the output window's area (top right in the standard
    // arrangement) that show the image's red, and those that show anything
    // else but the black clear colour.
    void CountOutput(const QImage& Screen, int& Red, int& Other) const {
        Red = Other = 0;
        for (int y = Screen.height() / 20; y < Screen.height() * 3 / 10; y += 4)
            for (int x = Screen.width() * 65 / 100; x < Screen.width() * 95 / 100; x += 4) {
                const QColor c = QColor::fromRgb(Screen.pixel(x, y));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++Red;
                else if ((Screen.pixel(x, y) & 0xFFFFFF) != 0)
                    ++Other;
            }
    }
    // Waits until the output shows the image (Shown) or only black: after a
    // jump the program reads and uploads the picture and draws the next
    // frame, which a busy machine gives the program's threads late.
    bool WaitForOutput(bool Shown, QImage& Screen, int& Red, int& Other) {
        return zeltest::WaitUntil(
            [&] {
                Screen = this->Screen();
                if (Screen.isNull()) return false;
                CountOutput(Screen, Red, Other);
                return Shown ? Red > 20 : Red == 0 && Other == 0;
            },
            zeltest::SanitizerScaledMs(30000));
    }
};

TEST_F(LoadObjectProgram, TheImageShowsInsideTheCommandOnly) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString project = WriteProjectLines(
        QStringLiteral("load_object"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TControlSpurControl"), QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
         QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"), QStringLiteral("Type=13"),
         QStringLiteral("CommandGUID=1"), QStringLiteral("Address=1"), QStringLiteral("StartTime=100000000"),
         QStringLiteral("Duration=100000000"), QStringLiteral("ImageFile=") + png});

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    QImage screen;
    int red = 0, other = 0;
    // Inside the command.
    HandOver({QStringLiteral(".GOTO_TIME=00:00:15.000")});
    EXPECT_TRUE(WaitForOutput(true, screen, red, other)) << red << " red, " << other << " other";
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("load_object"))));
    // Before the command (and before its preload) and after its end.
    HandOver({QStringLiteral(".GOTO_TIME=00:00:05.000")});
    EXPECT_TRUE(WaitForOutput(false, screen, red, other)) << red << " red, " << other << " other";
    HandOver({QStringLiteral(".GOTO_TIME=00:00:12.500")});
    EXPECT_TRUE(WaitForOutput(true, screen, red, other)) << red << " red, " << other << " other";
    HandOver({QStringLiteral(".GOTO_TIME=00:00:25.000")});
    EXPECT_TRUE(WaitForOutput(false, screen, red, other)) << red << " red, " << other << " other";
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("Scene images: "))) << log.right(5000).toStdString();
}

}  // namespace
