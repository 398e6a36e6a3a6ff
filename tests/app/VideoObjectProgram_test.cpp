// A project with one load-object command showing a video (frames coded by
// their grey, 160 x 120 at 25 fps) at address 1 from 10 s, opened from the
// command line on a virtual X server with a fresh data root: after a
// second instance's ".GOTO_TIME" the output window shows the frame of that
// position, also backward; ".SPEED_SET" and ".START" play it at that rate and
// ".PAUSE" holds the picture. The screen is saved to screenshots/video.png.
// Both run with the command's video engine set to the graph and to the
// source reader.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardPaths>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using apptest::kProgramTimeoutMs;

class VideoObjectProgram : public apptest::VirtualScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    // The source reader way (else the graph way).
    bool Reader() const { return GetParam(); }
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
    // The program opening Project, once its output window shows the heads
    // (null when it did not get there; Log holds what it wrote).
    std::unique_ptr<zeltest::SpawnedProcess> StartShowing(const QString& Project, QString& Log) {
        auto program = Start({Project});
        if (!WaitForLine(*program, Log, QStringLiteral("Opening project OK [") + Project) ||
            !WaitForLine(*program, Log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
            return nullptr;
        return program;
    }
    // What the program logged so far, its last lines (for a failure).
    static std::string ProgramLogTail(zeltest::SpawnedProcess& Program, QString& Log) {
        Log += QString::fromUtf8(Program.readAllStandardError());
        QStringList lines = Log.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& Line) { return Line.contains(QStringLiteral("filters [")); });
        return "\n--- program log (end, without the filter scan) ---\n" +
               lines.join(QLatin1Char('\n')).right(8000).toStdString();
    }
    // A project of load-object commands at address 1, each playing its clip
    // for one second from its start (100 ns units).
    // With OffsetSeconds, a video-offset command at address 1 holds that
    // value from the project's start.
    QString WriteVideoProject(const QString& Name, const std::vector<std::pair<QString, int64_t>>& Clips,
                              std::optional<double> OffsetSeconds = std::nullopt) {
        QStringList lines{QStringLiteral("[ZEL-FileSettings]"),
                          QStringLiteral("Is-WideStringFile=1"),
                          QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                          QStringLiteral("Version=6.00"),
                          QStringLiteral("[Global_Settings]"),
                          QStringLiteral("TrackCount=1"),
                          QStringLiteral("[TrackInfos_0]"),
                          QStringLiteral("Type=TControlSpurControl"),
                          QStringLiteral("Address=0"),
                          QStringLiteral("[Project_Globals]"),
                          QStringLiteral("CommandCount=%1").arg(Clips.size() + (OffsetSeconds ? 1 : 0))};
        for (size_t k = 0; k < Clips.size(); ++k)
            lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=13")
                  << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=1")
                  << QStringLiteral("StartTime=%1").arg(Clips[k].second)
                  << QStringLiteral("Duration=%1").arg(k + 1 < Clips.size() ? 10000000 : 100000000)
                  << QStringLiteral("StreamVideo=1") << QStringLiteral("VideoPlayback_0=1")
                  << QStringLiteral("SMOD_SourceType=0") << QStringLiteral("SMOD_SourceFile=") + Clips[k].first
                  << QStringLiteral("SMOD_VideoUseMediaFoundationEngine=%1").arg(Reader() ? 1 : 0);
        if (OffsetSeconds)
            lines << QStringLiteral("[Command_%1]").arg(Clips.size()) << QStringLiteral("Type=100")
                  << QStringLiteral("CommandGUID=%1").arg(Clips.size() + 1) << QStringLiteral("Address=1")
                  << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
                  << QStringLiteral("Video-offset time=%1").arg(*OffsetSeconds);
        return WriteProjectLines(Name, lines);
    }
    // The frame the output shows (grey 8 i * 255 / 219); -1 without one.
    int ShownFrame(QImage& Screen, double& Grey) {
        Screen = this->Screen();
        if (Screen.isNull()) return -1;
        Grey = apptest::OutputWindowGrey(Screen);
        return Grey < 0 ? -1 : int(std::lround(Grey / (8.0 * 255.0 / 219.0)));
    }
    // Waits until the output shows frame Frame. On a fresh data root the
    // graph way waits for the first start's filter scan, which a loaded
    // machine makes long: the wait allows for it.
    bool WaitForFrame(int Frame, QImage& Screen, double& Grey) { return WaitForFrames(Frame, Frame, Screen, Grey); }
    bool WaitForFrames(int From, int To, QImage& Screen, double& Grey) {
        return zeltest::WaitUntil(
            [&] {
                const int shown = ShownFrame(Screen, Grey);
                return shown >= From && shown <= To;
            },
            kProgramTimeoutMs);
    }
};

TEST_P(VideoObjectProgram, TheOutputShowsTheFrameOfThePlayPosition) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 25));
    const QString project = WriteVideoProject(QStringLiteral("video_object"), {{clip, 100000000}});

    QString log;
    auto program = StartShowing(project, log);
    ASSERT_TRUE(program) << log.toStdString();
    QImage screen;
    double grey = -1;
    const auto tail = [&] { return ProgramLogTail(*program, log); };
    // Forward, then backward.
    for (const int frame : {10, 20, 5}) {
        HandOver({QStringLiteral(".GOTO_TIME=00:00:10.%1").arg(frame * 40, 3, 10, QLatin1Char('0'))});
        EXPECT_TRUE(WaitForFrame(frame, screen, grey)) << "frame " << frame << ": grey " << grey << tail();
        if (frame == 20)
            EXPECT_TRUE(screen.save(
                zeltest::screenshotPath(Reader() ? QStringLiteral("video_reader") : QStringLiteral("video"))));
    }

    // Played at a tenth of the speed from frame 5: two screens at least
    // 1.5 s apart show the frames moving by 2.5 a second, not 25 (the rate
    // counted over at least the wait; a loaded machine only lowers it).
    HandOver({QStringLiteral(".SPEED_SET=0.1")});
    HandOver({QStringLiteral(".START")});
    ASSERT_TRUE(WaitForFrames(6, 24, screen, grey)) << "grey " << grey << tail();
    const int first = ShownFrame(screen, grey);
    QElapsedTimer apart;
    apart.start();
    zeltest::RunEventsFor(1500);
    const qint64 waited = apart.elapsed();
    const int second = ShownFrame(screen, grey);
    EXPECT_GT(second, first);
    EXPECT_LT((second - first + 1) * 1000.0 / double(waited), 8.0) << first << " -> " << second;

    // Paused, the picture holds its frame.
    HandOver({QStringLiteral(".PAUSE")});
    int paused = -1;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            const int before = ShownFrame(screen, grey);
            zeltest::RunEventsFor(500);
            paused = ShownFrame(screen, grey);
            return paused >= 0 && paused == before;
        },
        20000));
    zeltest::RunEventsFor(1000);
    EXPECT_EQ(ShownFrame(screen, grey), paused);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("no video player started"))) << log.right(5000).toStdString();
    // The way the command asked for was taken.
    EXPECT_EQ(log.contains(QStringLiteral(".MFCreateSourceReaderFromURL(") + clip + QStringLiteral("): OK")), Reader())
        << log.right(5000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("-> DirectShow graph")));
}

// Two commands one after the other at one address (the second's preload
// begins where the first ends): the second plays its own
// clip (coded 14 and up) and, once its first frame is up, no frame of the
// first clip (coded 0 to 12) shows again.
TEST_P(VideoObjectProgram, ThePlayerOfTheNextCommandShowsNoFrameOfTheEarlierClip) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString first = FHome.filePath(QStringLiteral("first.webm"));
    const QString second = FHome.filePath(QStringLiteral("second.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(first, 13));
    ASSERT_TRUE(videotest::MakeColourCodedClip(second, 13, 160, 120, 14));
    const QString project = WriteVideoProject(QStringLiteral("video_two"), {{first, 100000000}, {second, 120000000}});
    QString log;
    auto program = StartShowing(project, log);
    ASSERT_TRUE(program) << log.toStdString();
    QImage screen;
    double grey = -1;
    const auto tail = [&] { return ProgramLogTail(*program, log); };
    HandOver({QStringLiteral(".GOTO_TIME=00:00:10.200")});
    ASSERT_TRUE(WaitForFrame(5, screen, grey)) << "grey " << grey << tail();
    HandOver({QStringLiteral(".GOTO_TIME=00:00:12.080")});
    ASSERT_TRUE(WaitForFrames(14, 26, screen, grey)) << "grey " << grey << tail();
    EXPECT_TRUE(WaitForFrame(16, screen, grey)) << "grey " << grey << tail();
    QList<int> after;
    for (int i = 0; i < 10; ++i) {
        zeltest::RunEventsFor(100);
        after << ShownFrame(screen, grey);
    }
    for (const int shown : after) EXPECT_TRUE(shown < 0 || shown >= 14) << shown;
    Terminate(*program);
}

// A video-offset command of 0.2 s at the object's address: the output shows
// the frame five frames after the play position's, both ways.
TEST_P(VideoObjectProgram, AVideoOffsetCommandMovesThePictureByItsValue) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 25));
    const QString project = WriteVideoProject(QStringLiteral("video_offset"), {{clip, 100000000}}, 0.2);
    QString log;
    auto program = StartShowing(project, log);
    ASSERT_TRUE(program) << log.toStdString();
    QImage screen;
    double grey = -1;
    const auto tail = [&] { return ProgramLogTail(*program, log); };
    for (const int frame : {5, 12}) {
        HandOver({QStringLiteral(".GOTO_TIME=00:00:10.%1").arg(frame * 40, 3, 10, QLatin1Char('0'))});
        EXPECT_TRUE(WaitForFrame(frame + 5, screen, grey)) << "frame " << frame << ": grey " << grey << tail();
    }
    EXPECT_TRUE(screen.save(
        zeltest::screenshotPath(Reader() ? QStringLiteral("video_offset_reader") : QStringLiteral("video_offset"))));
    Terminate(*program);
}

INSTANTIATE_TEST_SUITE_P(Ways, VideoObjectProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Reader" : "Graph"; });

}  // namespace
