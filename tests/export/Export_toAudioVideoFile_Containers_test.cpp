// Every container the audio/video export writes, with every audio codec
// that container takes on this machine and every encoder output type the
// dialog's configuration list offers for it (the encoder's own choice where
// the list is empty): the sink writer is built as the export builds it (the
// used wave format, the chosen output type after the encoder, the
// container's default video codec beside it) and fed half a second of a
// tone and frames; gst-discoverer-1.0 must read the file back with the
// chosen streams, channel count and rate. Also: the configuration list
// itself, and the Windows Media rows without an encoder here name why.

#include "export/Export_toAudioVideoFile_Formats.h"
#include "platform/media/PlatformMedia_SinkWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export/AVExportTestSupport.h"

namespace {

// The used format of a 16-bit stereo project at 48000 Hz.
FAudioWaveFormatExtensible avStereo16() {
    FAudioWaveFormatExtensible f{};
    f.Format.wFormatTag = 1;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 16;
    f.Format.nBlockAlign = 4;
    f.Format.nAvgBytesPerSec = 48000 * 4;
    return AVExportUsedWaveFormat(f, false);
}

// Channel counts and rates of the audio streams discoverer lists.
std::vector<std::pair<int, int>> avAudioFormats(const QString& Text) {
    std::vector<std::pair<int, int>> formats;
    auto it = QRegularExpression(R"(Channels:\s+(\d+).*?Sample rate:\s+(\d+))",
                                 QRegularExpression::DotMatchesEverythingOption)
                  .globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        formats.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return formats;
}

// The audio streams discoverer lists by their stream ids (a parser's view
// of the same stream is nested without one).
int avAudioStreamIds(const QString& Text) {
    QSet<QString> ids;
    auto it = QRegularExpression(R"(audio #\d+:.*?Stream ID: (\S+))", QRegularExpression::DotMatchesEverythingOption)
                  .globalMatch(Text);
    while (it.hasNext()) {
        const QString id = it.next().captured(1);
        if (id != QLatin1String("(null)")) ids.insert(id);
    }
    return int(ids.size());
}

struct TAVWriteResult {
    bool Written = false;
    QString Error;
};

// Half a second of a 440 Hz tone (and, with Video, 5 frames at 10 fps of
// 128 x 96) through the sink writer into File.
TAVWriteResult avWrite(const QString& File, const QString& Muxer, const TAVExportCodec* Video,
                       const TAVExportCodec& Audio, const QString& OutputCaps) {
    TAVWriteResult r;
    DShow::TSinkWriter writer;
    if (writer.Create(File, Muxer) != DShow::S_OK) return {false, writer.LastError()};
    const FAudioWaveFormatExtensible used = avStereo16();
    DShow::TSinkWriterAudioStream audio = AVExportAudioStreamOf(used, AVExportEncoderOf(Audio), 0);
    audio.OutputCaps = OutputCaps;
    int a = -1, v = -1;
    if (writer.AddAudioStream(audio, a) != DShow::S_OK) return {false, writer.LastError()};
    if (Video) {
        DShow::TSinkWriterVideoStream stream;
        stream.Encoder = AVExportEncoderOf(*Video);
        stream.Parser = Video->Parser;
        stream.EncodedRawFormat = Video->RawFormat;
        stream.Width = 128;
        stream.Height = 96;
        stream.FpsNumerator = 10;
        stream.FpsDenominator = 1;
        if (writer.AddVideoStream(stream, v) != DShow::S_OK) return {false, writer.LastError()};
    }
    if (writer.BeginWriting() != DShow::S_OK) return {false, writer.LastError()};
    // Blocks of 100 ms, frames every 100 ms, interleaved as the run does.
    std::vector<int16_t> block(4800 * 2);
    std::vector<uint8_t> frame(128 * 96 * 4, 0);
    for (int i = 0; i < 5; ++i) {
        for (int n = 0; n < 4800; ++n)
            block[size_t(2 * n)] = block[size_t(2 * n + 1)] =
                int16_t(12000 * std::sin(2 * M_PI * 440 * (i * 4800 + n) / 48000.0));
        if (writer.WriteSample(a, block.data(), block.size() * 2, i * 1000000LL, 1000000) != DShow::S_OK)
            return {false, writer.LastError()};
        if (Video) {
            std::fill(frame.begin(), frame.end(), uint8_t(40 * i));
            if (writer.WriteSample(v, frame.data(), frame.size(), i * 1000000LL, 1000000) != DShow::S_OK)
                return {false, writer.LastError()};
        }
    }
    if (writer.Finalize(30000) != DShow::S_OK) return {false, writer.LastError()};
    r.Written = true;
    return r;
}

class AVExportContainers : public ::testing::TestWithParam<const char*> {};

TEST_P(AVExportContainers, EveryAudioConfigurationPlays) {
    const QString ext = QLatin1String(GetParam());
    bool known = false;
    const QString muxer = AVExportMuxerForExtension(ext, &known);
    ASSERT_TRUE(known);
    if (!muxer.isEmpty() && !DShow::TSinkWriter::ElementAvailable(muxer)) GTEST_SKIP() << "no " << muxer.toStdString();
    QString videoName, audioName;
    AVExportDefaultCodecs(ext, videoName, audioName);
    const TAVExportCodec* video = videoName.isEmpty() ? nullptr : AVExportVideoCodec(videoName);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int files = 0;
    for (const TAVExportCodec& audio : AVExportAudioCodecs()) {
        if (!AVExportCombinationRefusal(ext, video != nullptr, videoName, true, audio.Name).isEmpty()) continue;
        std::vector<TAVExportAudioOutputType> types = AVExportAudioOutputTypes(audio);
        // A row without configurations: the encoder (or the raw stream)
        // keeps the used format.
        if (types.empty()) types.push_back({QString(), QString(), QString(), 2, 48000, 0, 0});
        for (const TAVExportAudioOutputType& type : types) {
            SCOPED_TRACE((audio.Name + QLatin1Char(' ') + type.Description).toStdString());
            const QString file = dir.filePath(QStringLiteral("out%1.").arg(files++) + ext);
            const TAVWriteResult w = avWrite(file, muxer, video, audio, type.Caps);
            ASSERT_TRUE(w.Written) << w.Error.toStdString();
            const TAVDiscovered d = avDiscover(file);
            EXPECT_EQ(avAudioStreamIds(d.Text), 1) << d.Text.toStdString();
            EXPECT_EQ(d.VideoStreams, video ? 1 : 0) << d.Text.toStdString();
            EXPECT_NEAR(d.Seconds, 0.5, 0.15) << d.Text.toStdString();
            const auto formats = avAudioFormats(d.Text);
            ASSERT_FALSE(formats.empty()) << d.Text.toStdString();
            EXPECT_EQ(formats.front().first, type.Channels) << d.Text.toStdString();
            EXPECT_EQ(formats.front().second, type.Rate) << d.Text.toStdString();
        }
    }
    EXPECT_GT(files, 0) << "no audio codec for ." << ext.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Containers, AVExportContainers,
                         ::testing::Values("webm", "mp4", "wmv", "wma", "asf", "mkv", "mov", "avi", "ogg", "wav", "mp3",
                                           "flac"),
                         [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

// The configuration list of an encoder: its formats with 2 and 1 channels
// at 48000 and 44100 Hz where it takes them, numbered from 0; raw rows and
// rows without an encoder list nothing. The Windows Media rows: WMV1, WMV2
// and WMA 8 have encoders and the .wmv/.wma/.asf containers here; WMV3, WMA
// 9 and WMA Lossless are refused with their reason.
TEST(AVExportFormats, AudioConfigurationsAndWindowsMediaRows) {
    const TAVExportCodec* wma = AVExportAudioCodec("WMAudioV8");
    ASSERT_TRUE(wma);
    bool available = false;
    EXPECT_EQ(AVExportEncoderOf(*wma, &available), "avenc_wmav2");
    ASSERT_TRUE(available);
    const std::vector<TAVExportAudioOutputType> types = AVExportAudioOutputTypes(*wma);
    // In stereo only (the encoder fails on mono blocks of some lengths).
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].Description, "0: audio/x-wma [2 c,  48000 hz,  0 b/s,  0 bit]");
    EXPECT_EQ(types[1].Name, "1: audio/x-wma [2, 44100, 0, 0]");
    EXPECT_TRUE(types[1].Caps.contains("channels=(int)2")) << types[1].Caps.toStdString();
    EXPECT_TRUE(types[1].Caps.contains("rate=(int)44100")) << types[1].Caps.toStdString();
    // AAC in mono and stereo at both rates.
    if (const TAVExportCodec* aac = AVExportAudioCodec("AAC"); aac && !AVExportEncoderOf(*aac).isEmpty()) {
        const std::vector<TAVExportAudioOutputType> a = AVExportAudioOutputTypes(*aac);
        ASSERT_EQ(a.size(), 4u);
        EXPECT_EQ(a[3].Channels, 1);
        EXPECT_EQ(a[3].Rate, 44100);
    }
    EXPECT_TRUE(AVExportAudioOutputTypes(*AVExportAudioCodec("PCM")).empty());
    EXPECT_TRUE(AVExportAudioOutputTypes(*AVExportAudioCodec("WMAudioV9")).empty());

    for (const char* ext : {"wmv", "asf"}) {
        EXPECT_EQ(AVExportCombinationRefusal(ext, true, "WMV1", true, "WMAudioV8"), "") << ext;
        EXPECT_EQ(AVExportCombinationRefusal(ext, true, "WMV2", true, "WMAudioV8"), "") << ext;
    }
    EXPECT_EQ(AVExportCombinationRefusal("wma", false, QString(), true, "WMAudioV8"), "");
    QString v, a;
    AVExportDefaultCodecs("wmv", v, a);
    EXPECT_EQ(v, "WMV2");
    EXPECT_EQ(a, "WMAudioV8");
    const QString none = ": the media library has no encoder for this format";
    EXPECT_EQ(AVExportCombinationRefusal("wmv", true, "WMV3", true, "WMAudioV8"),
              "No encoder for Windows Media Video3 video" + none);
    EXPECT_EQ(AVExportCombinationRefusal("wma", false, QString(), true, "WMAudioV9"),
              "No encoder for Windows Media Audio 9 audio" + none);
    EXPECT_EQ(AVExportCombinationRefusal("wma", false, QString(), true, "WMAudio_Lossless"),
              "No encoder for Windows Media Audio Lossless audio" + none);
    // The ASF container takes no VP8.
    EXPECT_TRUE(AVExportCombinationRefusal("wmv", true, "VP8", true, "WMAudioV8").startsWith("The .wmv container"));
}

}  // namespace
