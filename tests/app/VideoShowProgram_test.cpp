// The video show played by the program on a virtual X server, its Vulkan
// instance with the validation layer: a picture at address 1 and a video at
// address 2 (frames coded by their grey, 25 fps, the codes repeating every
// second) on object tracks. Played at normal speed, the screens taken one
// after the other show the frames moving on at the video's rate (25 a
// second) and many different frames, from the start on, no frame standing
// for half a second while the machine runs the program; the layer reports
// nothing. The screen is saved to screenshots/video_show.png, the first two
// screens taken one after the other that show consecutive frames to
// video_show_frame_1.png and video_show_frame_2.png (on a machine too busy
// for that, the last two).
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <cmath>

namespace {

using apptest::kProgramTimeoutMs;

// Frame i shows code 2 + i mod 25 (code 0 would be black).
constexpr int cCodes = 25, cFirstCode = 2;

// How long the threads of process Pid have waited for a processor so far,
// added up (ms); -1 when unknown.
qint64 ProcessRunQueueWaitMs(qint64 Pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
    qint64 waitedNs = 0;
    bool any = false;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // Time run, time waited on a run queue (ns), time slices.
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() < 2) continue;
        waitedNs += fields[1].toLongLong();
        any = true;
    }
    return any ? waitedNs / 1000000 : -1;
}

// The longest time the output showed one frame while the machine let both
// the test and the program run: the test's screens came close together, and
// the program's threads hardly waited for a processor meanwhile. A program
// that a busy machine keeps waiting shows its frame longer; that does not
// count.
class TStandWatch {
public:
    explicit TStandWatch(qint64 Pid) : FPid(Pid) {}
    void Look(int Code, qint64 At) {
        const qint64 waited = ProcessRunQueueWaitMs(FPid);
        if (Code != FCode || FSince < 0) {
            FCode = Code;
            FSince = FLastAt = At;
            FWaitedSince = waited;
            FLongestGap = 0;
            return;
        }
        FLongestGap = std::max(FLongestGap, At - FLastAt);
        FLastAt = At;
        const qint64 stood = At - FSince;
        // Less than a quarter of the time, all threads together (a system
        // that does not tell: a machine that is not busy).
        const bool waitedLittle =
            FWaitedSince >= 0 && waited >= 0 ? waited - FWaitedSince < stood / 4 : zeltest::MachineLoadFactor() <= 1.5;
        const bool ran = FLongestGap <= cMaxGapMs && waitedLittle;
        if (ran && stood > FLongest) {
            FLongest = stood;
            FLongestText = QStringLiteral(
                               "code %1 from %2 ms to %3 ms after the start (the program's threads "
                               "waited %4 ms for a processor meanwhile)")
                               .arg(Code)
                               .arg(FSince)
                               .arg(At)
                               .arg(waited - FWaitedSince)
                               .toStdString();
        }
    }
    qint64 Longest() const { return FLongest; }
    const std::string& LongestText() const { return FLongestText; }

private:
    // Screens further apart than this: the test itself did not run.
    static constexpr qint64 cMaxGapMs = 150;
    qint64 FPid;
    int FCode = -2;
    qint64 FSince = -1, FLastAt = 0, FWaitedSince = -1, FLongestGap = 0, FLongest = 0;
    std::string FLongestText;
};

class VideoShowProgram : public apptest::VirtualScreenTest {
protected:
    // The frame the output window shows (its code) (its grey, top right in the
    // standard arrangement, where the video covers the picture); -1 without
    // a grey area.
    int ShownCode(QImage& Screen) {
        Screen = this->Screen();
        const double grey = Screen.isNull() ? -1 : apptest::OutputWindowGrey(Screen);
        return grey < 0 ? -1 : int(std::lround(grey / (8.0 * 255.0 / 219.0))) - cFirstCode;
    }
    // What the program wrote while the first frame was awaited: its video
    // lines, and its last lines (a wait in vain says where the video stood).
    static std::string WaitedLog(zeltest::SpawnedProcess& Program, QString& Log) {
        Log += QString::fromUtf8(Program.readAllStandardError());
        QStringList video;
        for (const QString& line : Log.split(u'\n'))
            if (line.contains(QLatin1String("ideo")) || line.contains(QLatin1String("SourceReader"))) video << line;
        return (video.mid(std::max<qsizetype>(0, video.size() - 60)).join(u'\n') + QStringLiteral("\n...\n") +
                Log.right(3000))
            .toStdString();
    }
    // A picture at address 1 and the clip at address 2, on object tracks.
    QString WriteVideoShow(const QString& Name, const QString& Clip, const QString& Picture) {
        return WriteProjectLines(Name, {QStringLiteral("[ZEL-FileSettings]"),
                                        QStringLiteral("Is-WideStringFile=1"),
                                        QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                        QStringLiteral("Version=6.00"),
                                        QStringLiteral("[Global_Settings]"),
                                        QStringLiteral("TrackCount=2"),
                                        QStringLiteral("[TrackInfos_0]"),
                                        QStringLiteral("Type=TMirevoObjectSpurControl"),
                                        QStringLiteral("Address=1"),
                                        QStringLiteral("[TrackInfos_1]"),
                                        QStringLiteral("Type=TMirevoObjectSpurControl"),
                                        QStringLiteral("Address=2"),
                                        QStringLiteral("[Project_Globals]"),
                                        QStringLiteral("CommandCount=2"),
                                        QStringLiteral("[Command_0]"),
                                        QStringLiteral("Type=13"),
                                        QStringLiteral("CommandGUID=1"),
                                        QStringLiteral("Address=1"),
                                        QStringLiteral("StartTime=0"),
                                        QStringLiteral("Duration=300000000"),
                                        QStringLiteral("ImageFile=") + Picture,
                                        QStringLiteral("[Command_1]"),
                                        QStringLiteral("Type=13"),
                                        QStringLiteral("CommandGUID=2"),
                                        QStringLiteral("Address=2"),
                                        QStringLiteral("StartTime=0"),
                                        QStringLiteral("Duration=300000000"),
                                        QStringLiteral("StreamVideo=1"),
                                        QStringLiteral("VideoPlayback_0=1"),
                                        QStringLiteral("SMOD_SourceType=0"),
                                        QStringLiteral("SMOD_SourceFile=") + Clip});
    }
    // The picture the video covers: stripes of colour (never grey).
    QString WritePicture() {
        QImage colours(320, 240, QImage::Format_RGB32);
        for (int x = 0; x < colours.width(); ++x)
            for (int y = 0; y < colours.height(); ++y) colours.setPixel(x, y, qRgb(255 * (x / 40 % 2), 40, 200));
        const QString picture = FHome.filePath(QStringLiteral("picture.png"));
        return colours.save(picture, "PNG") ? picture : QString();
    }
};

TEST_F(VideoShowProgram, ThePresentedFramesMoveOnAtTheVideosRate) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString validationLog = EnableVulkanValidation();
    ASSERT_FALSE(validationLog.isEmpty());

    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 8 * cCodes, 160, 120, cFirstCode, cCodes));
    const QString picture = WritePicture();
    ASSERT_FALSE(picture.isEmpty());
    const QString project = WriteVideoShow(QStringLiteral("video_show"), clip, picture);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    QImage screen;
    // The first frame stands before the start (on a fresh data root after
    // the first filter scan, which a loaded machine makes long).
    const bool standing = zeltest::WaitUntil([&] { return ShownCode(screen) == 0; }, kProgramTimeoutMs);
    if (!standing) screen.save(zeltest::screenshotPath(QStringLiteral("video_show")));
    ASSERT_TRUE(standing) << "code " << ShownCode(screen) << "\n" << WaitedLog(*program, log);
    auto start = Start({QStringLiteral(".START")});
    ASSERT_TRUE(start->waitForFinished(kProgramTimeoutMs));
    // From the start on the frames move on: the first stands no longer than
    // a later one.
    QElapsedTimer clock;
    clock.start();
    TStandWatch stands(program->processId());
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            const int code = ShownCode(screen);
            stands.Look(code, clock.elapsed());
            return code > 0;
        },
        kProgramTimeoutMs));

    // Screens taken close enough together (under 0.4 s: the codes repeat
    // every second) give the frames moved on between them.
    int last = ShownCode(screen);
    qint64 lastAt = clock.elapsed();
    qint64 counted = 0;
    int moved = 0;
    QSet<int> shown{last};
    QImage lastScreen = screen, screenBefore = screen;
    bool consecutiveSaved = false;
    // At least three seconds of them and ten frames: a busy machine may show
    // the video at a few frames a second (as the rate's check allows).
    while ((counted < 3000 || shown.size() < 10) && clock.elapsed() < zeltest::SlowWorkMs(30000)) {
        zeltest::RunEventsFor(20);
        const int code = ShownCode(screen);
        const qint64 at = clock.elapsed();
        stands.Look(code, at);
        if (!consecutiveSaved && last >= 0 && code == (last + 1) % cCodes) {
            consecutiveSaved = lastScreen.save(zeltest::screenshotPath(QStringLiteral("video_show_frame_1"))) &&
                               screen.save(zeltest::screenshotPath(QStringLiteral("video_show_frame_2")));
        }
        if (code >= 0 && code < cCodes && last >= 0 && at - lastAt < 400) {
            // Two frames blended round to either code: a step back is that,
            // not most of a second forward, and it takes back the step that
            // came before it (the net progress counts, not the flicker).
            const int forward = (code - last + cCodes) % cCodes;
            const int step = forward > cCodes / 2 ? forward - cCodes : forward;
            // The blend of the last code and the first (the brightest grey and
            // the darkest) reads as any code between them: a step further
            // than the video can go since the last screen, either way, is
            // such a blend, not a position.
            const int most = int(std::ceil(double(at - lastAt) * 25.0 / 1000.0)) + 2;
            if (step > most || step < -2) continue;
            moved += step;
            counted += at - lastAt;
        }
        if (code >= 0) shown.insert(code);
        last = code;
        lastAt = at;
        screenBefore = lastScreen;
        lastScreen = screen;
    }
    ASSERT_GE(counted, 1000) << "the screens came too far apart";
    const double rate = moved * 1000.0 / double(counted);
    RecordProperty("frames_per_second", QString::number(rate, 'f', 1).toStdString());
    // A busy machine (the CPU driver shares the cores with every other job)
    // may not keep the video's pace: there the frames only have to move on,
    // and never faster than the video.
    if (zeltest::MachineLoadFactor() > 1.5) {
        EXPECT_GT(rate, 3.0) << moved << " frames in " << counted << " ms";
        EXPECT_LT(rate, 32.0) << moved << " frames in " << counted << " ms";
    } else {
        EXPECT_NEAR(rate, 25.0, 7.0) << moved << " frames in " << counted << " ms";
    }
    EXPECT_GE(shown.size(), 10) << "different frames shown: " << shown.size();
    // A frame shows for 40 ms; one that stood for half a second while the
    // machine ran the program is a picture that stands still.
    EXPECT_LE(stands.Longest(), 500) << "the picture stood still: " << stands.LongestText();
    // A machine too busy for screens one frame apart leaves the last two.
    if (!consecutiveSaved) {
        EXPECT_TRUE(screenBefore.save(zeltest::screenshotPath(QStringLiteral("video_show_frame_1"))));
        EXPECT_TRUE(lastScreen.save(zeltest::screenshotPath(QStringLiteral("video_show_frame_2"))));
    }
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("video_show"))));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    ExpectNoValidationMessages(validationLog);
}

// The same coded clip in the codecs shows are made in, each encoded here with
// the media library's encoders (a codec whose encoder, parser or muxer the
// machine lacks is skipped): once started, the show moves on through the
// clip's frames on the output.
struct TCodecClip {
    const char* Name;
    const char* File;
    videotest::TClipEncoding Encoding;
};

const TCodecClip cCodecClips[] = {
    {"VP8", "clip.webm", {}},
    {"H264", "clip.mp4", {"x264enc", {{"speed-preset", "faster"}, {"key-int-max", "25"}}, nullptr, "mp4mux"}},
    {"HEVC", "clip.mp4", {"x265enc", {{"speed-preset", "ultrafast"}, {"key-int-max", "25"}}, "h265parse", "mp4mux"}},
    {"MPEG2", "clip.mpg", {"mpeg2enc", {}, "mpegvideoparse", "mpegpsmux"}},
    {"VP9", "clip.mkv", {"vp9enc", {{"deadline", "1"}, {"keyframe-max-dist", "25"}}, nullptr, "matroskamux"}},
    {"MPEG4Part2", "clip.avi", {"avenc_mpeg4", {{"gop-size", "25"}}, nullptr, "avimux"}},
    {"MSMPEG4v3", "clip.avi", {"avenc_msmpeg4", {{"gop-size", "25"}}, nullptr, "avimux"}},
    {"WMV2", "clip.wmv", {"avenc_wmv2", {{"gop-size", "25"}}, nullptr, "asfmux"}},
    {"FLV", "clip.flv", {"avenc_flv", {{"gop-size", "25"}}, nullptr, "flvmux"}},
};

class VideoShowCodecs : public VideoShowProgram, public ::testing::WithParamInterface<TCodecClip> {};

TEST_P(VideoShowCodecs, LaterFramesReachTheOutput) {
    const TCodecClip& Codec = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    if (!videotest::HasEncoding(Codec.Encoding)) GTEST_SKIP() << "no " << Codec.Encoding.Encoder << " here";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // Four seconds, the codes repeating every second.
    const QString clip = FHome.filePath(QString::fromLatin1(Codec.File));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 4 * cCodes, 160, 120, cFirstCode, cCodes, false, Codec.Encoding));
    const QString picture = WritePicture();
    ASSERT_FALSE(picture.isEmpty());
    const QString project = WriteVideoShow(QStringLiteral("codec_show"), clip, picture);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    QImage screen;
    const bool standing = zeltest::WaitUntil([&] { return ShownCode(screen) == 0; }, kProgramTimeoutMs);
    const QString shot = QStringLiteral("video_show_") + QString::fromLatin1(Codec.Name);
    if (!standing) screen.save(zeltest::screenshotPath(shot));
    ASSERT_TRUE(standing) << "code " << ShownCode(screen) << "\n" << WaitedLog(*program, log);
    auto start = Start({QStringLiteral(".START")});
    ASSERT_TRUE(start->waitForFinished(kProgramTimeoutMs));
    // The frames the screens show over the clip's four seconds.
    QSet<int> shown;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 4000 && shown.size() < cCodes) {
        zeltest::RunEventsFor(20);
        const int code = ShownCode(screen);
        if (code > 0 && code < cCodes) shown.insert(code);
    }
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(shot)));
    log += QString::fromUtf8(program->readAllStandardError());
    // A busy machine shows fewer of them, but never only the first.
    EXPECT_GE(shown.size(), zeltest::MachineLoadFactor() > 1.5 ? 3 : 10)
        << "different later frames shown: " << shown.size() << "\n"
        << log.right(6000).toStdString();
    Terminate(*program);
    std::cerr << (log + QString::fromUtf8(program->readAllStandardError())).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoShowCodecs, ::testing::ValuesIn(cCodecClips),
                         [](const ::testing::TestParamInfo<TCodecClip>& Info) { return std::string(Info.param.Name); });

}  // namespace
