// A video whose decoder keeps its streaming thread for good after two frames
// (a media-library plug-in of the tests, ranked above the others): the
// player's seek and its graph's stop then never come back. SIGTERM still
// ends the program within seconds; the player is logged as left running.
#include "app/VirtualScreenFixture.h"

#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <csignal>

namespace {

using apptest::kProgramTimeoutMs;

class StalledVideoProgram : public apptest::VirtualScreenTest {};

TEST_F(StalledVideoProgram, SigtermEndsTheProgramWhileItsVideoGraphNeverStops) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 25));
    QStringList lines = ObjectTrackProjectHead(1);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=100000000")
          << QStringLiteral("Duration=100000000") << QStringLiteral("StreamVideo=1")
          << QStringLiteral("VideoPlayback_0=1") << QStringLiteral("SMOD_SourceType=0")
          << QStringLiteral("SMOD_SourceFile=") + clip << QStringLiteral("SMOD_VideoUseMediaFoundationEngine=0");
    const QString project = WriteProjectLines(QStringLiteral("stalled_video"), lines);
    // The plug-in, in a registry of this test's own.
    FEnvironment.insert(QStringLiteral("GST_PLUGIN_PATH"), QStringLiteral(ZELTEST_STALLING_DECODER_DIR));
    FEnvironment.insert(QStringLiteral("GST_REGISTRY"), FHome.filePath(QStringLiteral("gst-registry.bin")));

    QString log;
    auto program = Start({project});
    const auto tail = [&] { return log.right(8000).toStdString(); };
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << tail();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:"))) << tail();
    // Into the video, then a jump inside it: the player seeks while the
    // decoder holds its streaming thread.
    const auto handOver = [&](const char* Time) {
        auto second = Start({QString::fromLatin1(Time)});
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    };
    handOver(".GOTO_TIME=00:00:10.400");
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("[SetPositions("))) << tail();
    Pause(*program, 1000);
    handOver(".GOTO_TIME=00:00:12.000");
    // Long enough for the player's step to count as held.
    Pause(*program, 7000);

    // Within 3 s on an idle machine, longer on a busy one.
    const int limit = zeltest::SlowWorkMs(3000);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program->processId()), SIGTERM);
    const bool ended = program->waitForFinished(std::max(20000, 2 * limit));
    const qint64 took = clock.elapsed();
    if (!ended) {
        program->kill();
        program->waitForFinished(kProgramTimeoutMs);
    }
    log += QString::fromUtf8(program->readAllStandardError());
    ASSERT_TRUE(ended) << tail();
    EXPECT_LT(took, limit) << tail();
    EXPECT_EQ(program->exitStatus(), zeltest::SpawnedProcess::NormalExit) << tail();
    EXPECT_EQ(program->exitCode(), 0) << tail();
    EXPECT_TRUE(log.contains(QStringLiteral("left running, not freed"))) << tail();
}

}  // namespace
