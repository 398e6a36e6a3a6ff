// The started program registers its own video renderer at start-up and
// probes a project's video command through the graph building, which ends
// in that renderer.
#include "app/ProgramProcessFixture.h"

#include "video/VideoTestClips.h"

namespace {

class VideoRendererProgram : public apptest::ProgramProcessTest {};

TEST_F(VideoRendererProgram, RegistersTheRendererAndProbesAVideoCommand) {
    const QString clip = FHome.filePath(QStringLiteral("ball.webm"));
    ASSERT_TRUE(videotest::MakeVp8Clip(clip, 25));
    // A wave reference (class 2) of the video file at 1 s.
    const QString project = WriteProjectLines(
        QStringLiteral("video"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TWaveSpurControl"), QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
         QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"), QStringLiteral("Type=2"),
         QStringLiteral("CommandGUID=1"), QStringLiteral("Address=0"), QStringLiteral("StartTime=10000000"),
         QStringLiteral("Duration=10000000"), QStringLiteral("WaveFile=") + clip});
    FEnvironment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Video-engine]: Video renderer \"ZEL VideoRenderer\" registered")))
        << log.toStdString();
    // The command's source is probed: its video path ends in the renderer.
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("V2. OK (0)"))) << log.toStdString();
    Terminate(*program);
}

}  // namespace
