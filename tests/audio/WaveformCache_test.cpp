// Waveform caches built from real files: build, reuse, rebuild after the
// source changed, validation of broken files and the peak read.

#include "audio/WaveformCache.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "audio/AudioStreamReaderTestSupport.h"

namespace {

class WaveformCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        ApplicationIsShuttingDown.store(false);
        GlobalFinishedInitialization.store(true);
        Path_Configuration = Dir.path() + "/";
        Path_Cache = Dir.path() + "/Cache";
        QDir().mkpath(Path_Cache);
        Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Media.get();
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        Source = Dir.filePath("source.wav");
        // 1 s silent, then 0.25 left and 0.5 right, 4 s in all.
        ASSERT_TRUE(readertest::WriteStepWav(Source, 48000, 4.0, 1.0, {0.25, 0.5}));
    }
    void TearDown() override {
        Global_streamingMEDIAObjectsManager = nullptr;
        Media.reset();
        GlobalFinishedInitialization.store(false);
    }
    // A manager with the source added; built (forced) when Build is set.
    std::unique_ptr<TQMX_AudioGraphicDataStreamReaderManager> Open(TQMX_AudioGraphicDataStreamReader*& Reader,
                                                                   bool Build) {
        auto m = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
        Reader = nullptr;
        EXPECT_TRUE(m->AddOrUpdateAudioGraphicDataStream(Reader, Source, nullptr, 0));
        if (Build) Reader->ForceCreateAudioGraphicData(false);
        EXPECT_TRUE(m->WaitIdle(60000));
        return m;
    }

    // The cache folder lies below the data root: without a root of its own
    // a test would share it with every other test process, and a cache that
    // starts without a list clears the folder of its files.
    zeltest::ScopedDataRoot DataRoot;
    QTemporaryDir Dir;
    QString Source;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Media;
};

TEST_F(WaveformCacheTest, BuildReuseAndRebuildWhenTheSourceChanged) {
    zeltest::LogCapture log;
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    QString agd;
    {
        // Builds are not automatic here (no drive allowed): nothing is built
        // until it is asked for.
        auto m = Open(r, false);
        EXPECT_FALSE(r->DataAvailable());
        r->ForceCreateAudioGraphicData(false);
        ASSERT_TRUE(m->WaitIdle(60000));
        ASSERT_TRUE(r->DataAvailable());
        agd = r->GraphicDataFileName();
        EXPECT_TRUE(QFileInfo(agd).fileName().startsWith("AGD_"));
        EXPECT_TRUE(agd.endsWith("[0].agd"));
        EXPECT_EQ(QFileInfo(agd).size(), 112 + 4000 * 2);
        EXPECT_EQ(r->SubLevelCount(), 4);  // 400, 40, 4, 1 rows
        TGraphicDataSampleArray_Mono mono{};
        TGraphicDataSampleArray_AllChannels channels{};
        int n = 0;
        ASSERT_TRUE(r->ReadGraphicDataSamples(400, 0, 40000000, 0, 0, mono, channels, 3, n));
        EXPECT_EQ(n, 2);
        EXPECT_EQ(mono[50], 0.0f);                    // 0.5 s: silent
        EXPECT_NEAR(mono[300], 0.5f, 0.01f);          // 3 s
        EXPECT_NEAR(channels[300][0], 0.25f, 0.01f);  // left
        EXPECT_NEAR(channels[300][1], 0.5f, 0.01f);
        EXPECT_EQ(channels[300][2], 0.0f);  // a slot beyond the channels
        // Reversed positions read the same.
        TGraphicDataSampleArray_Mono reversed{};
        ASSERT_TRUE(r->ReadGraphicDataSamples(400, 40000000, 0, 0, 0, reversed, channels, 2, n));
        EXPECT_EQ(reversed, mono);
        // No pixels: false, but the channel count is reported.
        n = 0;
        EXPECT_FALSE(r->ReadGraphicDataSamples(0, 0, 40000000, 0, 0, mono, channels, 2, n));
        EXPECT_EQ(n, 2);
    }
    EXPECT_EQ(log.CountContaining("] BEGIN ["), 1);
    {
        // A second program run reuses the file as it is.
        auto m = Open(r, false);
        EXPECT_TRUE(r->DataAvailable());
        EXPECT_EQ(r->SubLevelCount(), 4);
    }
    EXPECT_EQ(log.CountContaining("] BEGIN ["), 1);
    {
        auto m = Open(r, false);
        ASSERT_TRUE(r->DataAvailable());
        // The source is replaced by a shorter, louder one while the reader
        // holds the old peaks: the next pass rebuilds.
        ASSERT_TRUE(readertest::WriteStepWav(Source, 48000, 3.0, 0.0, {0.75, 0.75}));
        TQMX_AudioGraphicDataStreamReader* again = nullptr;
        ASSERT_TRUE(m->AddOrUpdateAudioGraphicDataStream(again, Source, nullptr, 0));
        EXPECT_EQ(again, r);
        ASSERT_TRUE(m->WaitIdle(60000));
        EXPECT_EQ(log.CountContaining("Source file changed"), 1);
        EXPECT_EQ(QFileInfo(agd).size(), 112 + 3000 * 2);
        TGraphicDataSampleArray_Mono mono{};
        TGraphicDataSampleArray_AllChannels channels{};
        int n = 0;
        ASSERT_TRUE(r->ReadGraphicDataSamples(300, 0, 30000000, 0, 0, mono, channels, 2, n));
        EXPECT_NEAR(mono[10], 0.75f, 0.01f);
    }
}

// Broken or foreign files are deleted with their reason and not used.
TEST_F(WaveformCacheTest, InvalidFilesAreDeletedWithTheirReason) {
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    QString agd;
    QByteArray good;
    {
        auto m = Open(r, true);
        ASSERT_TRUE(r->DataAvailable());
        agd = r->GraphicDataFileName();
        QFile f(agd);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    auto lower = good;
    for (int i = 0; i < 52; i += 2) lower[i] = char(QChar(lower[i]).toLower().unicode());
    auto raster500 = good;
    const int32_t v500 = 500;
    std::memcpy(raster500.data() + 108, &v500, 4);
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;  // nullptr: accepted
        bool Available;
    } Cases[] = {
        {"too small", good.left(50), "Broken chache file (too small)", false},
        {"header only", good.left(112), nullptr, false},
        {"one row byte", good.left(113), nullptr, true},
        {"lower-case identification", lower, nullptr, true},
        {"foreign raster", raster500, "Wrong graphic resolution[500Hz]", false},
        {"foreign identification", QByteArray(52, 'x') + good.mid(52), "Wrong identification", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        zeltest::LogCapture log;
        QFile f(agd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(C.Bytes);
        f.close();
        TQMX_AudioGraphicDataStreamReaderManager m;
        TQMX_AudioGraphicDataStreamReader* reader = nullptr;
        ASSERT_TRUE(m.AddOrUpdateAudioGraphicDataStream(reader, Source, nullptr, 0));
        EXPECT_EQ(reader->DataAvailable(), C.Available);
        if (C.Reason) {
            EXPECT_EQ(log.CountContaining(QString(": ") + C.Reason), 1);
            EXPECT_FALSE(QFile::exists(agd));
        } else {
            EXPECT_TRUE(QFile::exists(agd));
        }
        m.ReleaseAudioGraphicDataStream(reader, nullptr);
        EXPECT_EQ(m.StreamCount(), 0);
    }
}

// However many pixels a view asks for, the arrays are written only within
// their size.
TEST_F(WaveformCacheTest, WideViewsStayInsideThePixelArrays) {
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    auto m = Open(r, true);
    ASSERT_TRUE(r->DataAvailable());
    struct {
        TGraphicDataSampleArray_Mono Mono;
        uint32_t GuardMono;
        TGraphicDataSampleArray_AllChannels Channels;
        uint32_t GuardChannels;
    } out{};
    out.GuardMono = out.GuardChannels = 0xA5A5A5A5u;
    int n = 0;
    for (int pixels : {4097, 4098, 20000}) {
        ASSERT_TRUE(r->ReadGraphicDataSamples(pixels, 0, 40000000, 0, 0, out.Mono, out.Channels, 21, n));
        EXPECT_EQ(out.GuardMono, 0xA5A5A5A5u);
        EXPECT_EQ(out.GuardChannels, 0xA5A5A5A5u);
        EXPECT_NEAR(out.Mono[4000], 0.5f, 0.01f);
    }
}

}  // namespace
