// Audio/video export benchmark: 10 s of 1280 x 720 at 25 fps exported to
// WebM (VP8, Vorbis) as the export hands frames and blocks to its sink
// writer (each frame a read-back picture converted to the writer's format,
// 96 ms audio blocks), against gst-launch-1.0 encoding as many videotestsrc
// frames to WebM in the same run.
//
//   av_export_bench [seconds]      (default: 10)
//
// The last line repeats the figures for scripts:
//   "result export_fps=<fps> gst_fps=<fps> ratio=<export/gst>".

#include "BenchPrograms.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "platform/media/PlatformMedia_SinkWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace av_export_bench {
namespace {

constexpr int cWidth = 1280;
constexpr int cHeight = 720;
constexpr int cFps = 25;

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

// The export's path: the sink writer of a WebM file, frames and blocks in
// time order. Answers the wall time in seconds, or a negative value.
double RunExport(const QString& File, int Frames) {
    DShow::TSinkWriter writer;
    if (writer.Create(File, AVExportMuxerForExtension("webm", nullptr)) != DShow::S_OK) return -1;
    DShow::TSinkWriterAudioStream audio;
    audio.Encoder = QStringLiteral("vorbisenc");
    audio.Channels = 2;
    audio.SampleRate = 48000;
    audio.BitsPerSample = 16;
    DShow::TSinkWriterVideoStream video;
    video.Encoder = QStringLiteral("vp8enc");
    video.EncodedRawFormat = QStringLiteral("I420");
    video.Width = cWidth;
    video.Height = cHeight;
    video.FpsNumerator = cFps;
    video.FpsDenominator = 1;
    video.BitRate = 2000000;
    int a = -1, v = -1;
    if (writer.AddAudioStream(audio, a) != DShow::S_OK || writer.AddVideoStream(video, v) != DShow::S_OK ||
        writer.BeginWriting() != DShow::S_OK) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(writer.LastError()));
        return -1;
    }
    QImage picture(cWidth, cHeight, QImage::Format_RGBA8888);
    std::vector<uint8_t> block(size_t(48000) * 96 / 1000 * 4, 0);
    std::vector<uint8_t> bytes;
    const int64_t frameTime = 10000000 / cFps;
    const int64_t blockTime = 960000;
    int64_t audioPos = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < Frames; ++f) {
        const int64_t videoPos = int64_t(f) * frameTime;
        while (audioPos <= videoPos) {
            if (writer.WriteSample(a, block.data(), block.size(), audioPos, blockTime) != DShow::S_OK) return -1;
            audioPos += blockTime;
        }
        // A moving picture, converted as the export converts a read-back.
        picture.fill(QColor::fromHsv((f * 7) % 360, 200, 200));
        {
            QPainter p(&picture);
            p.fillRect((f * 16) % cWidth, 200, 160, 160, Qt::white);
        }
        const QImage frame = picture.convertToFormat(QImage::Format_ARGB32);
        const size_t row = size_t(cWidth) * 4;
        bytes.resize(row * cHeight);
        for (int y = 0; y < cHeight; ++y) std::memcpy(bytes.data() + row * size_t(y), frame.constScanLine(y), row);
        if (writer.WriteSample(v, bytes.data(), bytes.size(), videoPos, frameTime) != DShow::S_OK) return -1;
    }
    if (writer.Finalize(600000) != DShow::S_OK) return -1;
    return Seconds(std::chrono::steady_clock::now() - start);
}

double RunGstLaunch(const QString& File, int Frames) {
    QProcess p;
    const auto start = std::chrono::steady_clock::now();
    p.start(QStringLiteral("gst-launch-1.0"),
            {"-q", "videotestsrc", "num-buffers=" + QString::number(Frames), "pattern=smpte", "!",
             QStringLiteral("video/x-raw,width=%1,height=%2,framerate=%3/1").arg(cWidth).arg(cHeight).arg(cFps), "!",
             "videoconvert", "!", "video/x-raw,format=I420", "!", "vp8enc", "deadline=1", "target-bitrate=2000000", "!",
             "webmmux", "!", "filesink", "location=" + File});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
    return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int frames = seconds * cFps;
    QTemporaryDir dir;
    const double exportS = RunExport(dir.filePath("export.webm"), frames);
    const double gstS = RunGstLaunch(dir.filePath("gst.webm"), frames);
    if (exportS <= 0 || gstS <= 0) {
        std::fprintf(stderr, "a run failed (export %.3f s, gst-launch %.3f s)\n", exportS, gstS);
        return 1;
    }
    const double exportFps = frames / exportS;
    const double gstFps = frames / gstS;
    std::printf("%d frames of %d x %d at %d fps to WebM\n", frames, cWidth, cHeight, cFps);
    std::printf("export:      %.2f s, %.1f frames/s\n", exportS, exportFps);
    std::printf("gst-launch:  %.2f s, %.1f frames/s\n", gstS, gstFps);
    std::printf("result export_fps=%.1f gst_fps=%.1f ratio=%.3f\n", exportFps, gstFps, exportFps / gstFps);
    return 0;
}

}  // namespace av_export_bench

ZEL_BENCH_PROGRAM(av_export_bench);
