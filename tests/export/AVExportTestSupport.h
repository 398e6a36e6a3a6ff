#pragma once
// What the audio/video export tests share: sox tones, gst-discoverer-1.0's
// reading of a file, decoding a file's frames and audio, sox's level, and a
// stand-in of the renderer that draws a red PNG over black during the
// image's time.

#include "export/Export_toAudioVideoFile_Source.h"

#include "support/SpawnedProgram.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace {

constexpr int cAVRate = 48000;
constexpr int64_t cAVSec = 10000000;
constexpr double cAVToneLevel = 0.5;

QString avRunTool(const QString& Program, const QStringList& Arguments) {
    zeltest::SpawnedProcess p;
    p.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    p.start(Program, Arguments);
    if (!p.waitForFinished(120000)) return QString();
    return QString::fromLocal8Bit(p.readAll());
}

bool avSoxTone(const QString& File, double Seconds) {
    zeltest::SpawnedProcess p;
    p.start("sox", {"-n", "-r", QString::number(cAVRate), "-c", "2", "-b", "16", File, "synth",
                    QString::number(Seconds), "sine", "440", "vol", QString::number(cAVToneLevel)});
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFileInfo::exists(File);
}

// What gst-discoverer-1.0 reads of a file.
struct TAVDiscovered {
    int VideoStreams = 0;
    int AudioStreams = 0;
    int Width = 0;
    int Height = 0;
    double Seconds = 0;
    QString Text;
};

TAVDiscovered avDiscover(const QString& File) {
    TAVDiscovered d;
    d.Text = avRunTool("gst-discoverer-1.0", {"-v", File});
    // On a busy machine the discoverer may answer before its parser has
    // estimated the length of a stream without a length header: asked once
    // more, it tells.
    if (d.Text.contains(QLatin1String("Duration: 0:00:00.000000000")))
        d.Text = avRunTool("gst-discoverer-1.0", {"-v", File});
    // Each stream is listed under its number (again in the topology).
    const auto streams = [&](const char* Kind) {
        QSet<QString> numbers;
        auto it = QRegularExpression(QLatin1String(Kind) + R"( #(\d+):)").globalMatch(d.Text);
        while (it.hasNext()) numbers.insert(it.next().captured(1));
        return int(numbers.size());
    };
    d.VideoStreams = streams("video");
    d.AudioStreams = streams("audio");
    const QRegularExpressionMatch w = QRegularExpression(R"(Width:\s+(\d+))").match(d.Text);
    const QRegularExpressionMatch h = QRegularExpression(R"(Height:\s+(\d+))").match(d.Text);
    d.Width = w.hasMatch() ? w.captured(1).toInt() : 0;
    d.Height = h.hasMatch() ? h.captured(1).toInt() : 0;
    const QRegularExpressionMatch dur = QRegularExpression(R"(Duration:\s+(\d+):(\d+):([0-9.]+))").match(d.Text);
    if (dur.hasMatch())
        d.Seconds = dur.captured(1).toInt() * 3600 + dur.captured(2).toInt() * 60 + dur.captured(3).toDouble();
    return d;
}

// Decodes File with a GStreamer pipeline: every video frame as a PNG into
// Dir (f000.png, ...) and the audio as 16-bit WAV (a.wav).
bool avDecode(const QString& File, const QString& Demuxer, const QString& Dir) {
    const QString out = avRunTool("gst-launch-1.0", {"-q",
                                                     "filesrc",
                                                     "location=" + File,
                                                     "!",
                                                     Demuxer,
                                                     "name=d",
                                                     "d.video_0",
                                                     "!",
                                                     "queue",
                                                     "!",
                                                     "decodebin",
                                                     "!",
                                                     "videoconvert",
                                                     "!",
                                                     "video/x-raw,format=RGB",
                                                     "!",
                                                     "pngenc",
                                                     "!",
                                                     "multifilesink",
                                                     "location=" + Dir + "/f%03d.png",
                                                     "d.audio_0",
                                                     "!",
                                                     "queue",
                                                     "!",
                                                     "decodebin",
                                                     "!",
                                                     "audioconvert",
                                                     "!",
                                                     "audio/x-raw,format=S16LE",
                                                     "!",
                                                     "wavenc",
                                                     "!",
                                                     "filesink",
                                                     "location=" + Dir + "/a.wav"});
    return QFileInfo::exists(Dir + "/f000.png") && QFileInfo::exists(Dir + "/a.wav");
}

// The RMS level sox finds in Seconds from From.
double avSoxRms(const QString& File, double From, double Seconds) {
    const QString out =
        avRunTool("sox", {File, "-n", "trim", QString::number(From, 'f', 3), QString::number(Seconds, 'f', 3), "stat"});
    const QRegularExpressionMatch m = QRegularExpression(R"(RMS\s+amplitude:\s+([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

// The renderer as the export sees it: a frame at every position it is
// asked for, the image over black while the position lies in [0, ImageEnd).
class TAVStandInRenderer : public IAVExportFrameSource {
public:
    TAVStandInRenderer(QImage Image, int64_t ImageEnd) : FImage(std::move(Image)), FImageEnd(ImageEnd) {}
    bool Available() override { return true; }
    void TakeOver() override {}
    void GiveBack() override {}
    bool ScreenReady() override { return true; }
    void BeginRun(bool) override { ++Runs; }
    void EndRun() override { LockStep = false; }
    void SetPresentRenderedFrames(bool) override {}
    void SetPlayPosition(int64_t Position) override {
        FPosition = Position;
        LockStep = true;
    }
    TWait WaitForFrame(int64_t Position, int, QImage& Frame, int64_t& Actual) override {
        if (Position != FPosition) return TWait::NotReady;
        if (NoPicture) return TWait::NoPicture;
        QImage picture(320, 180, QImage::Format_RGBA8888);
        picture.fill(Qt::black);
        if (Position < FImageEnd) {
            QPainter p(&picture);
            p.drawImage(picture.rect(), FImage);
        }
        Frame = picture;
        Actual = Position;
        return TWait::Ready;
    }
    void ReleaseFrame() override {}
    bool StretchOutput() override { return Stretch; }
    void SetStretchOutput(bool Value) override { Stretch = Value; }
    QSize OutputSize() override { return Output; }
    static inline bool Stretch = false;
    // The output window's client size.
    static inline QSize Output{640, 360};
    static inline int Runs = 0;
    static inline bool LockStep = false;
    // The renderer renders but nothing can be read back.
    static inline bool NoPicture = false;

private:
    QImage FImage;
    int64_t FImageEnd;
    int64_t FPosition = -1;
};

}  // namespace
