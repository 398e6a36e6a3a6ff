// Peak side files of wave documents: their size and records on disk, when
// they are rebuilt, the levels, and waveform reads at several zooms.

#include "audio/WaveDateiTestSupport.h"

#include <QDateTime>

namespace {

using namespace wavetest;

class WaveGraphicTest : public WaveDateiFixture {
protected:
    static std::vector<TWaveGraphicSample> Records(const QString& Side) {
        QFile f(Side);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray b = f.readAll();
        std::vector<TWaveGraphicSample> r(size_t(b.size() / 8));
        std::memcpy(r.data(), b.constData(), r.size() * 8);
        return r;
    }
};

TEST_F(WaveGraphicTest, SideFileSizesAndRecordsOnDisk) {
    struct Case {
        int64_t Frames;
        int Channels;
        int64_t Bytes;
    };
    for (const Case c : {Case{1000, 2, 48}, Case{1050, 2, 48}, Case{1050, 1, 48}, Case{199, 2, 8}, Case{200, 1, 16}}) {
        SCOPED_TRACE(c.Frames * 10 + c.Channels);
        const QString name = P(QStringLiteral("s%1_%2.wav").arg(c.Frames).arg(c.Channels));
        // Frame i holds i in the left channel and -i in the right.
        std::vector<int16_t> s(size_t(c.Frames * c.Channels));
        for (int64_t i = 0; i < c.Frames; ++i) {
            s[size_t(i * c.Channels)] = int16_t(i);
            if (c.Channels == 2) s[size_t(i * 2 + 1)] = int16_t(-i);
        }
        TWaveDatei* doc = NewFile(name, c.Channels, s);
        // The side file lies in the cache, nothing beside the WAV.
        EXPECT_EQ(doc->GrafikDateiName(), WaveSideFileName(name));
        EXPECT_TRUE(doc->GrafikDateiName().startsWith(Path_Cache + "/WaveGraphicData/"));
        EXPECT_EQ(QDir(Dir.path()).entryList({"*.WI*"}, QDir::Files), QStringList{});
        const std::vector<TWaveGraphicSample> r = Records(doc->GrafikDateiName());
        ASSERT_EQ(int64_t(r.size()) * 8, c.Bytes);
        for (size_t k = 0; k < r.size(); ++k) {
            const int64_t first = int64_t(k) * 200;
            if (first >= c.Frames) {
                EXPECT_EQ(r[k], TWaveGraphicSample{});
                continue;
            }
            const int16_t last = int16_t(std::min(first + 199, c.Frames - 1));
            const TWaveGraphicSample want =
                c.Channels == 2 ? TWaveGraphicSample{last, 0, 0, int16_t(-last)} : TWaveGraphicSample{last, 0, last, 0};
            EXPECT_EQ(r[k], want) << k;
        }
        for (int n = 1; n <= 3; ++n) EXPECT_TRUE(doc->TempGrafikDateiOpen(n));
        const QString level1 = doc->TempGrafikDateiName(1);
        EXPECT_TRUE(QFileInfo::exists(level1));
        doc->CloseFiles();
        EXPECT_FALSE(QFileInfo::exists(level1));  // levels are temporary
    }
}

TEST_F(WaveGraphicTest, ComputingOverAnOverlongSideFileCutsIt) {
    TWaveDatei* doc = NewFile(P("cut.wav"), 2, Frames(1000, 2, 10, -10));
    {
        QFile side(doc->GrafikDateiName());
        ASSERT_TRUE(side.open(QIODevice::ReadWrite));
        ASSERT_TRUE(side.resize(50 * 8));
    }
    doc->Berechne_Grafikdaten(0, doc->WaveDateiSamples(), false);
    EXPECT_EQ(SizeOf(doc->GrafikDateiName()), 40);
    // With a last record that holds frames, the cut keeps it.
    TWaveDatei* odd = NewFile(P("cut2.wav"), 2, Frames(1050, 2, 10, -10));
    {
        QFile side(odd->GrafikDateiName());
        ASSERT_TRUE(side.open(QIODevice::ReadWrite));
        ASSERT_TRUE(side.resize(50 * 8));
    }
    odd->Berechne_Grafikdaten(0, odd->WaveDateiSamples(), false);
    ASSERT_EQ(SizeOf(odd->GrafikDateiName()), 48);
    EXPECT_EQ(Records(odd->GrafikDateiName())[5], (TWaveGraphicSample{10, 0, 0, -10}));
}

TEST_F(WaveGraphicTest, ASideFileNotMatchingItsWaveIsRebuilt) {
    const QString name = P("match.wav");
    const QString side = WaveSideFileName(name);
    TWaveDatei* doc = NewFile(name, 2, Frames(1000, 2, 100, -100));
    doc->CloseFiles();
    const TWaveGraphicSample good{100, 0, 0, -100};
    const TWaveGraphicSample marked{1, 2, 3, 4};
    auto mark = [&](int64_t Size) {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(Size));
        ASSERT_TRUE(f.write(reinterpret_cast<const char*>(&marked), 8) == 8);
    };
    // A fitting, newer side file is used as it is.
    mark(48);
    doc->OpenFiles(name);
    EXPECT_EQ(Records(side)[0], marked);
    doc->CloseFiles();
    // Other size: rebuilt (and the records past the end cut).
    mark(64);
    doc->OpenFiles(name);
    ASSERT_EQ(SizeOf(side), 40);
    EXPECT_EQ(Records(side)[0], good);
    doc->CloseFiles();
    // Older than the WAV: rebuilt.
    mark(48);
    {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QFileInfo(name).lastModified().addSecs(-60), QFileDevice::FileModificationTime);
    }
    doc->OpenFiles(name);
    EXPECT_EQ(Records(side)[0], good);
    // After writes and a close the side file still counts as fitting.
    const std::vector<int16_t> loud = Frames(10, 2, 2000, -2000);
    ASSERT_EQ(doc->WriteSamples(995, 10, loud.data(), 40), 10);
    doc->CloseFiles();
    mark(48);  // same size as after the write (1005 frames)
    {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QFileInfo(name).lastModified().addMSecs(1), QFileDevice::FileModificationTime);
    }
    doc->OpenFiles(name);
    EXPECT_EQ(Records(side)[0], marked);
}

TEST_F(WaveGraphicTest, WritesRecomputeEveryRecordTheyTouch) {
    struct Case {
        const char* What;
        int64_t Start;
        int64_t Count;
    };
    for (const Case c : {Case{"aligned, part of a record", 0, 10}, Case{"unaligned, across records", 150, 100},
                         Case{"unaligned, inside one record", 410, 20}, Case{"appending", 990, 30}}) {
        SCOPED_TRACE(c.What);
        const QString name = P("touch.wav");
        QFile::remove(WaveSideFileName(name));
        // Quiet frames written into a loud file: a record the write covers
        // only in part keeps the loud frames it still holds.
        auto* doc = NewFile(name, 2, Frames(1000, 2, 5000, -6000));
        const std::vector<int16_t> quiet = Frames(c.Count, 2, 100, -100);
        ASSERT_EQ(doc->WriteSamples(c.Start, c.Count, quiet.data(), c.Count * 4), c.Count);
        const std::vector<TWaveGraphicSample> r = Records(doc->GrafikDateiName());
        const int64_t total = doc->WaveDateiSamples();
        ASSERT_GE(int64_t(r.size()), (total + 199) / 200);
        for (int64_t k = 0; k * 200 < total; ++k) {
            const int64_t a = k * 200, b = std::min(a + 200, total);
            const bool covered = a >= c.Start && b <= c.Start + c.Count;
            const TWaveGraphicSample want{int16_t(covered ? 100 : 5000), 0, 0, int16_t(covered ? -100 : -6000)};
            EXPECT_EQ(r[size_t(k)], want) << k;
        }
        delete doc;
    }
}

TEST_F(WaveGraphicTest, DisplayModeAndChannelsShapeTheRecords) {
    TWaveDatei* doc = NewFile(P("neg.wav"), 2, Frames(400, 2, -300, -50));
    TWaveGraphicSampleArray gs(1);
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 0, 0, 100 * 10000));
    EXPECT_EQ(gs[0], (TWaveGraphicSample{0, -300, 0, -50}));
    doc->SetWaveDarstellung(TWaveDarstellung::Linie);
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 0, 0, 100 * 10000));
    EXPECT_EQ(gs[0], (TWaveGraphicSample{-300, -300, -50, -50}));
    TWaveDatei* mono = NewFile(P("mono.wav"), 1, Frames(400, 1, 700));
    ASSERT_TRUE(mono->ReadGraphicSamples(gs, 0, 0, 0, 400 * 10000));
    EXPECT_EQ(gs[0], (TWaveGraphicSample{700, 0, 700, 0}));
    int l = 0, r = 0;
    doc->SetWaveDarstellung(TWaveDarstellung::Balken);
    doc->GetPlayedSamplesMaxValues(l, r, 10, 20);
    EXPECT_EQ(l, 300);
    EXPECT_EQ(r, 50);
}

TEST_F(WaveGraphicTest, ColumnsReadTheLevelThatFitsTheirWidth) {
    // Silence with one spike at frame 4500: a level-1 record (frames 0 to
    // 3999) misses it, 25 side-file records (frames 0 to 4999) see it.
    std::vector<int16_t> s = Frames(20000, 2, 0);
    s[4500 * 2] = 9000;
    TWaveDatei* doc = NewFile(P("zoom.wav"), 2, s);
    ASSERT_TRUE(doc->TempGrafikDateiOpen(1));
    TWaveGraphicSampleArray gs(2);
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 1, 0, 5000 * 10000));
    EXPECT_EQ(gs[0].lp, 0);
    doc->CloseTempGrafikFiles();
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 1, 0, 5000 * 10000));
    EXPECT_EQ(gs[0].lp, 9000);
    // A column 250 frames wide reads one side-file record: frames 4400 to 4599.
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 1, 4400 * 10000, 4650 * 10000));
    EXPECT_EQ(gs[0].lp, 9000);
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 1, 4600 * 10000, 4850 * 10000));
    EXPECT_EQ(gs[0].lp, 0);
    // A start at or past the last frame gives nothing.
    gs.assign(3, TWaveGraphicSample{1, 1, 1, 1});
    EXPECT_FALSE(doc->ReadGraphicSamples(gs, 0, 2, 20000 * 10000, 30000 * 10000));
    EXPECT_EQ(gs[0], TWaveGraphicSample{});
    EXPECT_EQ(gs[2], TWaveGraphicSample{});
}

}  // namespace
