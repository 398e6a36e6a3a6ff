// The AVI (1.0) writer of the legacy export: the stream headers and formats
// read back from the file, rows stored bottom-up, the index, and a file that
// the media library opens with the right streams, size and length and whose
// first frame decodes the right way up.
#include "export/Export_AVI1Writer.h"

#include "support/SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

uint32_t avi1U32(const QByteArray& B, qsizetype At) {
    uint32_t V = 0;
    std::memcpy(&V, B.constData() + At, 4);
    return V;
}
uint16_t avi1U16(const QByteArray& B, qsizetype At) {
    uint16_t V = 0;
    std::memcpy(&V, B.constData() + At, 2);
    return V;
}
// The position of the body of the first chunk Id at or after From.
qsizetype avi1ChunkBody(const QByteArray& B, const char* Id, qsizetype From = 0) {
    const qsizetype At = B.indexOf(QByteArray(Id, 4), From);
    return At < 0 ? -1 : At + 8;
}

QString avi1RunTool(const QString& Tool, const QStringList& Args) {
    zeltest::SpawnedProcess p;
    p.start(Tool, Args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A 33 x 20 frame (odd width: padded rows), red above blue below, as
// top-down RGB24 rows 100 bytes apart.
std::vector<uint8_t> avi1TestFrame() {
    std::vector<uint8_t> F(size_t(100) * 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33; ++x) {
            uint8_t* P = F.data() + y * 100 + x * 3;  // B G R
            if (y < 10)
                P[2] = 255;
            else
                P[0] = 255;
        }
    return F;
}

TEST(AVI1Writer, ErrorTextsCarryTheCodeInDecimalAndHex) {
    EXPECT_NO_THROW(CheckAVIError(0, QStringLiteral("AVIFileOpen failed")));
    struct TCase {
        int64_t Code;
        const char* Text;
        const char* Want;
    } const Cases[] = {
        {int64_t(0x8004406Du), "AVIFileOpen failed", "AVIFileOpen failed -2147205011 (0x8004406D)"},
        {255, "acmStreamConvert failed", "acmStreamConvert failed 255 (0xFF)"},
        {5, "", "AVI error: 5 (0x5)"},
    };
    for (const TCase& C : Cases) {
        try {
            CheckAVIError(C.Code, QString::fromLatin1(C.Text));
            ADD_FAILURE() << "no exception for " << C.Want;
        } catch (const EAVIError& E) {
            EXPECT_EQ(E.Message(), QString::fromLatin1(C.Want));
        }
    }
}

TEST(AVI1Writer, VideoAndAudioStreamsAsThePlayersReadThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.avi"));
    TAVI1PcmFormat pcm;
    pcm.Channels = 2;
    pcm.SamplesPerSec = 48000;
    pcm.BitsPerSample = 16;
    {
        TAVI1Writer w;
        w.Open(file);
        w.AddVideoStream(33, 20, 3, 10.0);
        w.AddAudioStream(pcm, 19200);
        EXPECT_EQ(w.ImageSize(), 100 * 20);
        const std::vector<uint8_t> frame = avi1TestFrame();
        // 0.5 s: five frames, five blocks of 0.1 s of a 440 Hz tone.
        std::vector<int16_t> block(4800 * 2);
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 4800; ++i)
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] =
                    int16_t(10000 * std::sin(2 * M_PI * 440 * (k * 4800 + i) / 48000.0));
            EXPECT_EQ(w.WriteAudioBlock(reinterpret_cast<const uint8_t*>(block.data()), 19200), 19200);
            EXPECT_EQ(w.WriteVideoFrame(frame.data(), 100), 2000);
        }
        // Not there under its name before the close.
        EXPECT_FALSE(QFileInfo::exists(file));
        w.Close();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(avi1U32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(b.mid(8, 4), "AVI ");
    const qsizetype avih = avi1ChunkBody(b, "avih");
    ASSERT_GT(avih, 0);
    EXPECT_EQ(avi1U32(b, avih), 100000u);  // microseconds a frame
    EXPECT_EQ(avi1U32(b, avih + 16), 5u);  // frames
    EXPECT_EQ(avi1U32(b, avih + 24), 2u);  // streams
    EXPECT_EQ(avi1U32(b, avih + 32), 33u);
    EXPECT_EQ(avi1U32(b, avih + 36), 20u);
    const qsizetype vs = avi1ChunkBody(b, "strh");
    const qsizetype as = avi1ChunkBody(b, "strh", vs);
    ASSERT_GT(vs, 0);
    ASSERT_GT(as, vs);
    // Stream headers: field offset, video value, audio value.
    const std::map<int, std::pair<uint32_t, uint32_t>> fields = {
        {4, {0, 0}},             // handler
        {20, {100, 4}},          // scale: 1/100 s; the block align
        {24, {1000, 192000}},    // rate: fps x 100; bytes a second
        {32, {5, 24000}},        // length: frames; sample frames
        {36, {2000, 19200}},     // suggested buffer
        {40, {0, 0xFFFFFFFFu}},  // quality
        {44, {0, 4}},            // sample size
    };
    EXPECT_EQ(b.mid(vs, 4), "vids");
    EXPECT_EQ(b.mid(as, 4), "auds");
    for (const auto& [at, want] : fields) {
        EXPECT_EQ(avi1U32(b, vs + at), want.first) << "video field at " << at;
        EXPECT_EQ(avi1U32(b, as + at), want.second) << "audio field at " << at;
    }
    // rcFrame spans the frame.
    EXPECT_EQ(avi1U16(b, vs + 52), 33);
    EXPECT_EQ(avi1U16(b, vs + 54), 20);
    const qsizetype bih = avi1ChunkBody(b, "strf", vs);
    EXPECT_EQ(avi1U32(b, bih), 40u);
    EXPECT_EQ(int32_t(avi1U32(b, bih + 8)), 20);  // positive: bottom-up
    EXPECT_EQ(avi1U16(b, bih + 14), 24);
    EXPECT_EQ(avi1U32(b, bih + 20), 2000u);
    const qsizetype wfx = avi1ChunkBody(b, "strf", as);
    EXPECT_EQ(avi1U16(b, wfx), 1);  // PCM
    EXPECT_EQ(avi1U16(b, wfx + 2), 2);
    EXPECT_EQ(avi1U32(b, wfx + 4), 48000u);
    EXPECT_NE(b.indexOf("Video data"), -1);
    EXPECT_NE(b.indexOf("Audio data"), -1);
    // The first stored row is the bottom one (blue), after it the padding.
    const qsizetype frame0 = avi1ChunkBody(b, "00db");
    ASSERT_GT(frame0, 0);
    EXPECT_EQ(uint8_t(b[frame0]), 255);
    EXPECT_EQ(uint8_t(b[frame0 + 2]), 0);
    EXPECT_EQ(uint8_t(b[frame0 + 99]), 0);
    EXPECT_EQ(uint8_t(b[frame0 + 19 * 100 + 2]), 255);  // the top row: red
    // The index: ten chunks, the first at 4 past "movi", audio first.
    const qsizetype idx = avi1ChunkBody(b, "idx1");
    ASSERT_GT(idx, 0);
    EXPECT_EQ(avi1U32(b, idx - 4), 10u * 16);
    EXPECT_EQ(b.mid(idx, 4), "01wb");
    EXPECT_EQ(avi1U32(b, idx + 8), 4u);
    EXPECT_EQ(b.mid(idx + 16, 4), "00db");

    // The media library reads it.
    const QString info = avi1RunTool(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), file});
    EXPECT_NE(info.indexOf(QRegularExpression(QStringLiteral("Width:\\s+33"))), -1) << info.toStdString();
    EXPECT_NE(info.indexOf(QRegularExpression(QStringLiteral("Height:\\s+20"))), -1) << info.toStdString();
    EXPECT_NE(info.indexOf(QRegularExpression(QStringLiteral("Sample rate:\\s+48000"))), -1) << info.toStdString();
    EXPECT_NE(info.indexOf(QStringLiteral("Duration: 0:00:00.5")), -1) << info.toStdString();
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    avi1RunTool(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + file,
                 QStringLiteral("!"), QStringLiteral("avidemux"), QStringLiteral("!"), QStringLiteral("videoconvert"),
                 QStringLiteral("!"), QStringLiteral("pngenc"), QStringLiteral("snapshot=true"), QStringLiteral("!"),
                 QStringLiteral("filesink"), QStringLiteral("location=") + png});
    const QImage decoded(png);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.pixelColor(16, 2), QColor(255, 0, 0));
    EXPECT_EQ(decoded.pixelColor(16, 17), QColor(0, 0, 255));
}

TEST(AVI1Writer, AudioOnlyAndAbandonedRuns) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("audio.avi"));
    {
        TAVI1Writer w;
        w.Open(file);
        TAVI1PcmFormat pcm;
        w.AddAudioStream(pcm, 4000);
        const std::vector<uint8_t> silence(4001, 0);
        // Whole sample frames only.
        EXPECT_EQ(w.WriteAudioBlock(silence.data(), 4001), 4000);
        EXPECT_THROW(w.WriteVideoFrame(silence.data(), 100), EAVIError);
        w.Close();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_EQ(b.indexOf("vids"), -1);
    EXPECT_NE(b.indexOf("00wb"), -1);
    EXPECT_EQ(avi1U32(b, avi1ChunkBody(b, "avih") + 24), 1u);

    // A run that stops leaves nothing behind, also no partial file.
    const QString stopped = dir.filePath(QStringLiteral("stopped.avi"));
    {
        TAVI1Writer w;
        w.Open(stopped);
        w.AddVideoStream(8, 8, 4, 25);
        const std::vector<uint8_t> frame(8 * 8 * 4, 7);
        w.WriteVideoFrame(frame.data(), 32);
    }
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A folder that does not exist.
    TAVI1Writer w;
    try {
        w.Open(dir.filePath(QStringLiteral("missing/x.avi")));
        ADD_FAILURE() << "opened";
    } catch (const EAVIError& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("AVIFileOpen failed "))) << E.what();
    }
}

}  // namespace
