// The legacy export's own pipeline elements: the destination element turns
// a sox tone into a WAV file that sox and gst-discoverer-1.0 read with the
// tone's rate, channels and length (also for an odd data size and past the
// 4 GB limit, which is refused), and passes MP3 through; the streaming
// source, in lock step with a fakesink, stamps its buffers 1 ms apart,
// stores RGB frames bottom-up and ends its stream when no data comes.

#include "platform/media/PlatformMedia_DestFilter.h"
#include "platform/media/PlatformMedia_StreamingSource.h"
#include "support/TestEvents.h"

#include "support/SpawnedProgram.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace DShow;

namespace {

QString legacyRun(const QString& Program, const QStringList& Arguments) {
    zeltest::SpawnedProcess p;
    p.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
    p.start(Program, Arguments);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromLocal8Bit(p.readAll());
}

uint32_t legacyLe32(const QByteArray& B, int At) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(B[At + i]);
    return v;
}

// Runs the pipeline to its end; the bus's error text ("" when none).
QString legacyRunPipeline(GstElement* Pipeline) {
    gst_element_set_state(Pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(Pipeline);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString error;
    if (!m) {
        error = QStringLiteral("timeout");
    } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        error = QString::fromUtf8(e->message);
        g_error_free(e);
    }
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(Pipeline, GST_STATE_NULL);
    return error;
}

double legacyDiscoveredSeconds(const QString& File) {
    const QString disc = legacyRun("gst-discoverer-1.0", {"-v", File});
    const QRegularExpressionMatch d = QRegularExpression(R"(Duration: (\d+):(\d+):([0-9.]+))").match(disc);
    if (!d.hasMatch()) return -1;
    return d.captured(1).toInt() * 3600 + d.captured(2).toInt() * 60 + d.captured(3).toDouble();
}

// Source ! the destination element (Dest) ! filesink into Out; Source is
// linked by the caller when it has no always pad.
GstElement* legacyDestPipeline(GstElement* Source, const QString& Out, TQMX_DS_DestFilterMode Mode, GstElement*& Dest) {
    GstElement* p = gst_pipeline_new(nullptr);
    GstElement* dest = gst_element_factory_make(TQMX_DS_DestFilter::FactoryName, nullptr);
    Dest = dest;
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    EXPECT_TRUE(dest && sink);
    TQMX_DS_DestFilter::SetMode(dest, Mode);
    g_object_set(sink, "location", Out.toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(p), Source, dest, sink, nullptr);
    EXPECT_TRUE(gst_element_link_many(dest, sink, nullptr));
    return p;
}

}  // namespace

TEST(LegacyExportDestination, HeaderSizesAndTheFourGigabyteLimit) {
    const QByteArray wfx(18, '\1');
    struct TCase {
        uint64_t Data;
        bool Fits;
        uint32_t Riff;
    };
    const uint64_t max32 = 0xFFFFFFFFull;
    const TCase cases[] = {
        {1000, true, 1000 + 38},
        {1001, true, 1002 + 38},  // the pad byte counts in the RIFF size
        {0, true, 38},
        {max32 - 38 - 1, true, uint32_t(max32 - 1)},  // odd: padded to the last value that fits
        {max32 - 38, false, 0},
        {max32 + 1, false, 0},
        {uint64_t(5) << 30, false, 0},
    };
    for (const TCase& c : cases) {
        QByteArray h;
        EXPECT_EQ(TQMX_DS_DestFilter::BuildWaveHeader(wfx, c.Data, h), c.Fits) << c.Data;
        if (!c.Fits) continue;
        ASSERT_EQ(h.size(), 46);
        EXPECT_EQ(h.left(4), "RIFF");
        EXPECT_EQ(legacyLe32(h, 4), c.Riff);
        EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(legacyLe32(h, 16), 18u);
        EXPECT_EQ(h.mid(38, 4), "data");
        EXPECT_EQ(legacyLe32(h, 42), uint32_t(c.Data));
    }
    // Format blocks: plain below 3 channels and 16 bits, else extensible.
    EXPECT_EQ(TQMX_DS_DestFilter::FormatBlockFromCaps("audio/x-raw, format=S16LE, rate=48000, channels=2").size(), 18);
    EXPECT_EQ(TQMX_DS_DestFilter::FormatBlockFromCaps("audio/x-raw, format=S24LE, rate=48000, channels=2").size(), 40);
    EXPECT_EQ(TQMX_DS_DestFilter::FormatBlockFromCaps("audio/x-raw, format=S16LE, rate=48000, channels=6").size(), 40);
    EXPECT_TRUE(TQMX_DS_DestFilter::FormatBlockFromCaps("audio/x-raw, format=S16BE, rate=48000, channels=2").isEmpty());
}

// A sox tone through filesrc ! wavparse ! the element ! filesink: sox and
// gst-discoverer-1.0 read the file with the tone's rate, channels and length.
TEST(LegacyExportDestination, SoxToneBecomesAWaveFileThatToolsRead) {
    ASSERT_TRUE(TQMX_DS_DestFilter::Register());
    QTemporaryDir dir;
    struct TCase {
        int Rate;
        int Channels;
        int Bits;
        int Samples;
        int FormatSize;
    };
    const TCase cases[] = {
        {44100, 2, 16, 44100, 18},
        {22050, 1, 24, 11025, 40},  // odd data size: a pad byte follows
        {48000, 6, 24, 12000, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rate);
        const QString in = dir.filePath(QStringLiteral("in%1.raw").arg(c.Channels));
        const QString out = dir.filePath(QStringLiteral("out%1.wav").arg(c.Channels));
        ASSERT_EQ(zeltest::SpawnedProcess::execute(
                      "sox", {"-n", "-t", "raw", "-e", c.Bits == 8 ? "unsigned" : "signed", "-r",
                              QString::number(c.Rate), "-c", QString::number(c.Channels), "-b", QString::number(c.Bits),
                              in, "synth", QString::number(double(c.Samples) / c.Rate), "sine", "440"}),
                  0);
        QFile raw(in);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray tone = raw.readAll();
        GstElement* app = gst_element_factory_make("appsrc", nullptr);
        const char* format = c.Bits == 8 ? "U8" : c.Bits == 16 ? "S16LE" : "S24LE";
        GstCaps* caps =
            gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "layout", G_TYPE_STRING, "interleaved",
                                "rate", G_TYPE_INT, c.Rate, "channels", G_TYPE_INT, c.Channels, nullptr);
        g_object_set(app, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);
        GstElement* dest = nullptr;
        GstElement* p = legacyDestPipeline(app, out, fmWAV, dest);
        ASSERT_TRUE(gst_element_link(app, dest));
        // Blocks of whole frames, the last one shorter.
        const int frame = c.Channels * c.Bits / 8;
        for (int at = 0; at < tone.size(); at += 1000 * frame) {
            const QByteArray block = tone.mid(at, 1000 * frame);
            GstBuffer* b = gst_buffer_new_allocate(nullptr, gsize(block.size()), nullptr);
            gst_buffer_fill(b, 0, block.constData(), gsize(block.size()));
            gst_app_src_push_buffer(GST_APP_SRC(app), b);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(app));
        EXPECT_EQ(legacyRunPipeline(p), QString());
        const uint64_t data = uint64_t(c.Samples) * c.Channels * c.Bits / 8;
        EXPECT_EQ(TQMX_DS_DestFilter::DataBytes(dest), data);
        gst_object_unref(p);

        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const int header = c.FormatSize + 28;
        EXPECT_EQ(uint64_t(bytes.size()), header + data + (data & 1));
        EXPECT_EQ(legacyLe32(bytes, 4), uint32_t(bytes.size() - 8));
        EXPECT_EQ(legacyLe32(bytes, 16), uint32_t(c.FormatSize));
        EXPECT_EQ(legacyLe32(bytes, header - 4), uint32_t(data));

        const QString soxi = legacyRun("soxi", {out});
        EXPECT_TRUE(soxi.contains(QRegularExpression(QStringLiteral("Sample Rate\\s+: %1").arg(c.Rate))))
            << soxi.toStdString();
        EXPECT_TRUE(soxi.contains(QRegularExpression(QStringLiteral("Channels\\s+: %1").arg(c.Channels))));
        EXPECT_TRUE(soxi.contains(QStringLiteral("= %1 samples").arg(c.Samples))) << soxi.toStdString();
        const QString disc = legacyRun("gst-discoverer-1.0", {"-v", out});
        EXPECT_TRUE(disc.contains(QRegularExpression(QStringLiteral("Sample rate: %1").arg(c.Rate))))
            << disc.toStdString();
        EXPECT_TRUE(disc.contains(QRegularExpression(QStringLiteral("Channels: %1").arg(c.Channels))));
        // gst-discoverer-1.0 gives no duration for a frame of an odd byte
        // count, also for the WAV file sox writes itself: there the file
        // must read as sox's own does.
        const QString reference = dir.filePath(QStringLiteral("ref%1.wav").arg(c.Channels));
        ASSERT_EQ(zeltest::SpawnedProcess::execute(
                      "sox", {"-t", "raw", "-e", c.Bits == 8 ? "unsigned" : "signed", "-r", QString::number(c.Rate),
                              "-c", QString::number(c.Channels), "-b", QString::number(c.Bits), in, reference}),
                  0);
        const double want = legacyDiscoveredSeconds(reference);
        EXPECT_DOUBLE_EQ(legacyDiscoveredSeconds(out), want);
        if (frame % 2 == 0) EXPECT_NEAR(want, double(c.Samples) / c.Rate, 0.002);
    }
}

// Data past the header's 32-bit sizes is refused with an error; the file
// keeps a header for what was written before. MP3 passes through as it is.
TEST(LegacyExportDestination, RefusesDataPastFourGigabytesAndPassesMp3Through) {
    ASSERT_TRUE(TQMX_DS_DestFilter::Register());
    QTemporaryDir dir;
    {
        GstElement* app = gst_element_factory_make("appsrc", nullptr);
        GstCaps* caps = gst_caps_from_string("audio/x-raw, format=S16LE, layout=interleaved, rate=8000, channels=1");
        g_object_set(app, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);
        const QString out = dir.filePath("big.wav");
        GstElement* dest = nullptr;
        GstElement* p = legacyDestPipeline(app, out, fmWAV, dest);
        ASSERT_TRUE(gst_element_link(app, dest));
        static char small[16];
        GstBuffer* ok = gst_buffer_new_allocate(nullptr, 800, nullptr);
        gst_buffer_memset(ok, 0, 0, 800);
        gst_app_src_push_buffer(GST_APP_SRC(app), ok);
        // A buffer that claims more than 4 GB (never read).
        GstBuffer* big = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, small, (gsize(5) << 30), 0,
                                                     (gsize(5) << 30), nullptr, nullptr);
        gst_app_src_push_buffer(GST_APP_SRC(app), big);
        gst_app_src_end_of_stream(GST_APP_SRC(app));
        // The header is in the file when the error is posted: an application
        // stops the pipeline on it, and a sink still holding the header would
        // lose it.
        struct TAtError {
            QString File;
            QByteArray Head;
        } atError{out, {}};
        GstBus* bus = gst_element_get_bus(p);
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* M, gpointer Data) {
                auto* a = static_cast<TAtError*>(Data);
                if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_ERROR && a->Head.isEmpty()) {
                    QFile f(a->File);
                    if (f.open(QIODevice::ReadOnly)) a->Head = f.read(4);
                }
                return GST_BUS_PASS;
            },
            &atError, nullptr);
        gst_object_unref(bus);
        const QString error = legacyRunPipeline(p);
        EXPECT_TRUE(error.contains("4 GB")) << error.toStdString();
        EXPECT_EQ(atError.Head, QByteArray("RIFF"));
        gst_object_unref(p);
        EXPECT_EQ(QFileInfo(out).size(), 46 + 800);
        EXPECT_TRUE(legacyRun("soxi", {out}).contains("= 400 samples"));
    }
    {
        GstElement* app = gst_element_factory_make("appsrc", nullptr);
        GstCaps* caps = gst_caps_from_string("audio/mpeg, mpegversion=1, layer=3");
        g_object_set(app, "caps", caps, nullptr);
        gst_caps_unref(caps);
        const QString out = dir.filePath("pass.mp3");
        GstElement* dest = nullptr;
        GstElement* p = legacyDestPipeline(app, out, fmMP3, dest);
        ASSERT_TRUE(gst_element_link(app, dest));
        const QByteArray payload("\xFF\xFB\x90\x00 some frame bytes", 22);
        GstBuffer* b = gst_buffer_new_allocate(nullptr, gsize(payload.size()), nullptr);
        gst_buffer_fill(b, 0, payload.constData(), gsize(payload.size()));
        gst_app_src_push_buffer(GST_APP_SRC(app), b);
        gst_app_src_end_of_stream(GST_APP_SRC(app));
        EXPECT_EQ(legacyRunPipeline(p), QString());
        gst_object_unref(p);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), payload);
    }
}

namespace {

struct TLegacyTaken {
    GstClockTime Pts;
    GstClockTime Duration;
    QByteArray Bytes;
};

struct TLegacySourceRig {
    TQMX_mirevoStreamingSourceFilter Source;
    GstElement* Pipeline = nullptr;
    std::mutex Lock;
    std::vector<TLegacyTaken> Taken;

    // The pad Video (Out0) or audio (Out1) into a fakesink that records.
    explicit TLegacySourceRig(bool Video) {
        Pipeline = gst_pipeline_new(nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* B, GstPad*, gpointer Self) {
                             auto* rig = static_cast<TLegacySourceRig*>(Self);
                             GstMapInfo m;
                             gst_buffer_map(B, &m, GST_MAP_READ);
                             std::lock_guard l(rig->Lock);
                             rig->Taken.push_back({GST_BUFFER_PTS(B), GST_BUFFER_DURATION(B),
                                                   QByteArray(reinterpret_cast<const char*>(m.data), int(m.size))});
                             gst_buffer_unmap(B, &m);
                         }),
                         this);
        auto* src = static_cast<GstElement*>(Source.NativeElement());
        gst_bin_add_many(GST_BIN(Pipeline), src, sink, nullptr);
        gst_element_link_pads(src, Video ? "Out0" : "Out1", sink, "sink");
    }
    ~TLegacySourceRig() {
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        gst_object_unref(Pipeline);
    }
    void Play() { gst_element_set_state(Pipeline, GST_STATE_PLAYING); }
    size_t Count() {
        std::lock_guard l(Lock);
        return Taken.size();
    }
    // The error text of the bus within Ms ("" when none).
    QString Error(int Ms) {
        GstBus* bus = gst_element_get_bus(Pipeline);
        GstMessage* m = gst_bus_timed_pop_filtered(bus, GstClockTime(Ms) * GST_MSECOND, GST_MESSAGE_ERROR);
        QString text;
        if (m) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            text = QString::fromUtf8(e->message);
            g_error_free(e);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return text;
    }
};

TDSExportWaveFormat legacyPcm(int Rate, int Channels, int Bits) {
    TDSExportWaveFormat f;
    f.FormatTag = 0xFFFE;
    f.Channels = uint16_t(Channels);
    f.SamplesPerSec = uint32_t(Rate);
    f.BitsPerSample = uint16_t(Bits);
    f.BlockAlign = uint16_t(Channels * Bits / 8);
    f.AvgBytesPerSec = uint32_t(Rate) * f.BlockAlign;
    f.cbSize = 22;
    return f;
}

}  // namespace

// Stamps in lock step: without times 1 ms apart from 0; a start that does
// not pass the one before moves 1 ms after it; given times stay.
TEST(LegacyExportStreamingSource, StampsInLockStep) {
    TLegacySourceRig rig(false);
    ASSERT_TRUE(rig.Source.IsValid());
    rig.Source.SetAudioFormat(legacyPcm(48000, 2, 16));
    rig.Source.SetAudioBufferSizeInSeconds(0.1f);
    EXPECT_EQ(rig.Source.AudioFormat().FormatTag, 0xFFFE);  // above 44100 Hz it stays extensible
    EXPECT_EQ(rig.Source.BufferSize(false), 4800 * 4);
    rig.Play();
    struct TDeliver {
        int64_t Start, End;
        GstClockTime Pts, Duration;  // ns
    };
    const TDeliver table[] = {
        {-1, -1, 0, 1000000},
        {-1, -1, 1000000, 1000000},
        {-1, -1, 2000000, 1000000},
        {1000, -1, 3000000, 1000000},             // 0.1 ms is not after 2 ms: 1 ms later
        {5000000, 5100000, 500000000, 10000000},  // given times
        {-1, -1, 501000000, 9000000},             // the end given before still lies ahead
    };
    const char block[64] = {1, 2, 3, 4};
    for (const TDeliver& d : table)
        ASSERT_EQ(rig.Source.DeliverNewData(block, sizeof block, 0, false, d.Start, d.End), S_OK);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return rig.Count() == std::size(table); })) << rig.Count();
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(rig.Taken[i].Pts, table[i].Pts) << i;
        EXPECT_EQ(rig.Taken[i].Duration, table[i].Duration) << i;
        EXPECT_EQ(rig.Taken[i].Bytes.size(), 64) << i;
    }
    EXPECT_EQ(rig.Taken[0].Bytes.left(4), QByteArray("\1\2\3\4", 4));
}

// RGB frames arrive bottom-up, YUY2 keeps its rows; a longer stride copies
// only the row's length.
TEST(LegacyExportStreamingSource, RowOrderByFormat) {
    struct TCase {
        int Format;
        int BytesPerPixel;
        int Stride;
        bool BottomUp;
    };
    const TCase cases[] = {
        {TQMX_mirevoStreamingSourceFilter::D3DFMT_X8R8G8B8, 4, 16, true},
        {TQMX_mirevoStreamingSourceFilter::D3DFMT_A8R8G8B8, 4, 24, true},
        {TQMX_mirevoStreamingSourceFilter::D3DFMT_R8G8B8, 3, 12, true},
        {TQMX_mirevoStreamingSourceFilter::D3DFMT_YUY2, 2, 8, false},
        {TQMX_mirevoStreamingSourceFilter::D3DFMT_YUY2, 2, 20, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format);
        TLegacySourceRig rig(true);
        rig.Source.SetVideoSourceFormat(c.Format);
        rig.Source.SetVideoRect(QRect(0, 0, 4, 3));
        rig.Source.SetAvgTimePerFrame(400000);
        EXPECT_TRUE(rig.Source.VideoCaps().contains("framerate=(fraction)25/1"))
            << rig.Source.VideoCaps().toStdString();
        rig.Play();
        QByteArray frame(c.Stride * 3, '\xEE');
        for (int r = 0; r < 3; ++r)
            frame.replace(r * c.Stride, 4 * c.BytesPerPixel, QByteArray(4 * c.BytesPerPixel, char('A' + r)));
        ASSERT_EQ(rig.Source.DeliverNewData(frame.constData(), frame.size(), c.Stride, true), S_OK);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return rig.Count() == 1; }));
        const QByteArray got = rig.Taken[0].Bytes;
        const int row = 4 * c.BytesPerPixel;
        const int pitch = (row + 3) / 4 * 4;
        ASSERT_EQ(got.size(), pitch * 3);
        for (int r = 0; r < 3; ++r) {
            const char want = char('A' + (c.BottomUp ? 2 - r : r));
            EXPECT_EQ(got.mid(r * pitch, row), QByteArray(row, want)) << r;
        }
    }
}

// Neither side waits forever: a delivery with nothing on offer answers
// E_PENDING; a pad that gets no data ends its stream with an error (no
// buffer of old content goes out) and answers the stored failure after.
TEST(LegacyExportStreamingSource, TimeOuts) {
    TLegacySourceRig rig(false);
    rig.Source.SetAudioFormat(legacyPcm(44100, 2, 16));
    rig.Source.SetWaitTimeOutMS(100);
    const char block[16] = {};
    EXPECT_EQ(rig.Source.AudioFormat().FormatTag, 1);  // reduced to plain PCM
    // Not playing: nothing is offered.
    EXPECT_EQ(rig.Source.DeliverNewData(block, sizeof block, 0, false), TQMX_mirevoStreamingSourceFilter::E_PENDING);
    EXPECT_EQ(rig.Source.DeliverNewData(nullptr, 16, 0, false), E_INVALIDARG);
    EXPECT_EQ(rig.Source.DeliverNewData(block, 0, 0, false), E_INVALIDARG);
    rig.Play();
    const QString error = rig.Error(5000);
    EXPECT_TRUE(error.contains("no audio data within 100 ms")) << error.toStdString();
    EXPECT_EQ(rig.Count(), 0u);
    EXPECT_EQ(rig.Source.DeliverNewData(block, sizeof block, 0, false), VFW_E_TIMEOUT);
    EXPECT_EQ(rig.Source.ResetLastResult(), VFW_E_TIMEOUT);
    EXPECT_EQ(rig.Source.ResetLastResult(), S_OK);
}
