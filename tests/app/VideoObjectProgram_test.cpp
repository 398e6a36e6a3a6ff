// A project with one load-object command showing a video (frames coded by
// their grey, 160 x 120 at 25 fps) at address 1 from 10 s, opened from the
// command line on a virtual X server with a fresh data root: after a
// second instance's ".GOTO_TIME" the output window shows the frame of that
// position, also backward. The screen is saved to screenshots/video.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class VideoObjectProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
    // The mean grey of the output window's area (top right in the standard
    // arrangement) where it shows a grey picture; -1 without one.
    static double OutputGrey(const QImage& Screen) {
        double sum = 0;
        int count = 0;
        for (int y = Screen.height() / 20; y < Screen.height() * 3 / 10; y += 4)
            for (int x = Screen.width() * 65 / 100; x < Screen.width() * 95 / 100; x += 4) {
                const QColor c = QColor::fromRgb(Screen.pixel(x, y));
                if (c.green() < 12 || std::abs(c.red() - c.green()) > 10 || std::abs(c.blue() - c.green()) > 10)
                    continue;
                sum += c.green();
                ++count;
            }
        return count > 50 ? sum / count : -1;
    }
    // Waits until the output shows frame Frame (grey 8 i * 255 / 219).
    bool WaitForFrame(int Frame, QImage& Screen, double& Grey) {
        return zeltest::WaitUntil(
            [&] {
                Screen = this->Screen();
                if (Screen.isNull()) return false;
                Grey = OutputGrey(Screen);
                return Grey >= 0 && std::abs(Grey / (8.0 * 255.0 / 219.0) - Frame) < 0.5;
            },
            20000);
    }
};

TEST_F(VideoObjectProgram, TheOutputShowsTheFrameOfThePlayPosition) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 25));
    const QString project =
        WriteProjectLines(QStringLiteral("video_object"), {QStringLiteral("[ZEL-FileSettings]"),
                                                           QStringLiteral("Is-WideStringFile=1"),
                                                           QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                           QStringLiteral("Version=6.00"),
                                                           QStringLiteral("[Global_Settings]"),
                                                           QStringLiteral("TrackCount=1"),
                                                           QStringLiteral("[TrackInfos_0]"),
                                                           QStringLiteral("Type=TControlSpurControl"),
                                                           QStringLiteral("Address=0"),
                                                           QStringLiteral("[Project_Globals]"),
                                                           QStringLiteral("CommandCount=1"),
                                                           QStringLiteral("[Command_0]"),
                                                           QStringLiteral("Type=13"),
                                                           QStringLiteral("CommandGUID=1"),
                                                           QStringLiteral("Address=1"),
                                                           QStringLiteral("StartTime=100000000"),
                                                           QStringLiteral("Duration=100000000"),
                                                           QStringLiteral("StreamVideo=1"),
                                                           QStringLiteral("VideoPlayback_0=1"),
                                                           QStringLiteral("SMOD_SourceType=0"),
                                                           QStringLiteral("SMOD_SourceFile=") + clip});

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    QImage screen;
    double grey = -1;
    // Forward, then backward.
    for (const int frame : {10, 20, 5}) {
        HandOver({QStringLiteral(".GOTO_TIME=00:00:10.%1").arg(frame * 40, 3, 10, QLatin1Char('0'))});
        EXPECT_TRUE(WaitForFrame(frame, screen, grey)) << "frame " << frame << ": grey " << grey;
        if (frame == 20) EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("video"))));
    }
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("no video player started"))) << log.right(5000).toStdString();
}

}  // namespace
