// Waveform caches built from real files: build, reuse, rebuild after the
// source changed, validation of broken files and the peak read.

#include "audio/WaveformCache.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFile_Manager.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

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

    // The source's duration as a wave reference knows it.
    int64_t SourceDuration() {
        TQMX_StreamingMediaDataObject media;
        media.SetStreamAudio(true);
        media.SetSourceType(smstFileNameURL);
        media.SetSourceName(Source);
        media.CheckForUpdate();
        const TQMX_MediaStreamInfos* info = media.AudioSourceStreamInfos();
        return info ? info->FDuration : -1;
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

// A build that meets the commands held by an edit or an open waits for them
// instead of storing the held span as silence.
TEST_F(WaveformCacheTest, BuildWaitsWhileTheCommandsAreHeld) {
    zeltest::LogCapture log;
    // Loud from the start, so the first piece refused is not silent anyway.
    ASSERT_TRUE(readertest::WriteStepWav(Source, 48000, 4.0, 0.0, {0.5, 0.5}));
    readertest::THeldCommands editor;
    ASSERT_TRUE(editor.Hold());
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    auto m = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
    ASSERT_TRUE(m->AddOrUpdateAudioGraphicDataStream(r, Source, nullptr, 0));
    r->ForceCreateAudioGraphicData(false);
    const bool refused =
        zeltest::WaitUntil([&] { return log.CountContaining("Command access refused, nothing mixed") > 0; }, 30000);
    editor.Release();
    ASSERT_TRUE(refused);
    ASSERT_TRUE(m->WaitIdle(60000));
    ASSERT_TRUE(r->DataAvailable());
    TGraphicDataSampleArray_Mono mono{};
    TGraphicDataSampleArray_AllChannels channels{};
    int n = 0;
    ASSERT_TRUE(r->ReadGraphicDataSamples(400, 0, 40000000, 0, 0, mono, channels, 2, n));
    for (int i : {0, 5, 50, 200, 399}) EXPECT_NEAR(mono[i], 0.5f, 0.01f) << "column " << i;
}

// The last user leaving while the worker builds the reader's file stops the
// build; the reader is freed once the build has let go of it, not under it.
TEST_F(WaveformCacheTest, ALastUserLeavingDuringTheBuildStopsItAndTheReaderIsFreedAfterIt) {
    zeltest::LogCapture log;
    readertest::THeldCommands editor;
    ASSERT_TRUE(editor.Hold());
    auto m = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    ASSERT_TRUE(m->AddOrUpdateAudioGraphicDataStream(r, Source, nullptr, 0));
    r->ForceCreateAudioGraphicData(false);
    // The build now waits for the held commands, retrying.
    const bool waiting =
        zeltest::WaitUntil([&] { return log.CountContaining("Command access refused, nothing mixed") > 0; }, 30000);
    m->ReleaseAudioGraphicDataStream(r, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(m->StreamCount(), 0);
    const bool idle = m->WaitIdle(60000);
    editor.Release();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(idle);
    EXPECT_EQ(log.CountContaining("FINISHED(True)"), 0);
    EXPECT_EQ(log.CountContaining("NOT FINISHED(False)"), 1);
}

// Broken, cut or foreign files are deleted with their reason and not used. A
// file's data must be as long as its source (4 s: 4000 rows of 2 bytes) as a
// command knows it; without the duration, a header without data or a part of
// a row still gives the file away.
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
    ASSERT_EQ(good.size(), 112 + 8000);
    const int64_t duration = SourceDuration();
    ASSERT_EQ(duration, 40000000);
    auto lower = good;
    for (int i = 0; i < 52; i += 2) lower[i] = char(QChar(lower[i]).toLower().unicode());
    auto raster500 = good;
    const int32_t v500 = 500;
    std::memcpy(raster500.data() + 108, &v500, 4);
    const struct {
        const char* Name;
        QByteArray Bytes;
        int64_t Duration;    // as the command knows it; 0: unknown
        const char* Reason;  // nullptr: accepted
    } Cases[] = {
        {"too small", good.left(50), duration, "Broken chache file (too small)"},
        {"header only", good.left(112), duration, "Wrong data length[0 of 8000 bytes]"},
        {"header only, duration unknown", good.left(112), 0, "Wrong data length[0 bytes]"},
        {"half a row", good.left(113), 0, "Wrong data length[1 bytes]"},
        {"cut half way", good.left(112 + 4000), duration, "Wrong data length[4000 of 8000 bytes]"},
        {"one row short", good.left(112 + 7998), duration, nullptr},
        {"one row too many", good + QByteArray(2, 0), duration, nullptr},
        {"two rows too many", good + QByteArray(4, 0), duration, "Wrong data length[8004 of 8000 bytes]"},
        {"whole", good, duration, nullptr},
        {"whole, duration unknown", good, 0, nullptr},
        {"lower-case identification", lower, duration, nullptr},
        {"foreign raster", raster500, duration, "Wrong graphic resolution[500Hz]"},
        {"foreign identification", QByteArray(52, 'x') + good.mid(52), duration, "Wrong identification"},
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
        ASSERT_TRUE(m.AddOrUpdateAudioGraphicDataStream(reader, Source, nullptr, 0, C.Duration));
        EXPECT_EQ(reader->DataAvailable(), C.Reason == nullptr);
        if (C.Reason) {
            EXPECT_EQ(log.CountContaining(QString(": ") + C.Reason), 1) << log.Texts().join('\n').toStdString();
            EXPECT_FALSE(QFile::exists(agd));
        } else {
            EXPECT_TRUE(QFile::exists(agd));
        }
        m.ReleaseAudioGraphicDataStream(reader, nullptr);
        EXPECT_EQ(m.StreamCount(), 0);
    }
}

// A file cut half way that was taken while the duration was unknown goes as
// soon as a command names the duration: the reader builds it again whole.
TEST_F(WaveformCacheTest, CutFileIsBuiltAgainOnceTheDurationIsKnown) {
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    QString agd;
    {
        auto m = Open(r, true);
        agd = r->GraphicDataFileName();
    }
    ASSERT_TRUE(QFile::resize(agd, 112 + 4000));
    zeltest::LogCapture log;
    auto m = Open(r, false);
    ASSERT_TRUE(r->DataAvailable());
    TQMX_AudioGraphicDataStreamReader* again = nullptr;
    ASSERT_TRUE(m->AddOrUpdateAudioGraphicDataStream(again, Source, nullptr, 0, SourceDuration()));
    EXPECT_EQ(again, r);
    ASSERT_TRUE(m->WaitIdle(60000));
    EXPECT_EQ(log.CountContaining(": Wrong data length[4000 of 8000 bytes]"), 1);
    EXPECT_EQ(log.CountContaining("] FINISHED(True)"), 1);
    EXPECT_EQ(QFileInfo(agd).size(), 112 + 8000);
    TGraphicDataSampleArray_Mono mono{};
    TGraphicDataSampleArray_AllChannels channels{};
    int n = 0;
    ASSERT_TRUE(r->ReadGraphicDataSamples(400, 0, 40000000, 0, 0, mono, channels, 2, n));
    EXPECT_NEAR(mono[350], 0.5f, 0.01f);  // 3.5 s: in the half that was cut off
}

// The length a compressed source's build writes is the one its command
// knows: the file is kept on the next run, not built again each time.
TEST_F(WaveformCacheTest, CompressedSourceKeepsItsFile) {
    Source = Dir.filePath("tone.ogg");
    ASSERT_TRUE(readertest::WriteToneOgg(Source, Dir.filePath("tone.wav"), 44100, 2.5, 0.0, 440.0, 0.5));
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    {
        auto m = Open(r, true);
        ASSERT_TRUE(r->DataAvailable());
    }
    zeltest::LogCapture log;
    TQMX_AudioGraphicDataStreamReaderManager m;
    TQMX_AudioGraphicDataStreamReader* reader = nullptr;
    ASSERT_TRUE(m.AddOrUpdateAudioGraphicDataStream(reader, Source, nullptr, 0, SourceDuration()));
    ASSERT_TRUE(m.WaitIdle(60000));
    EXPECT_TRUE(reader->DataAvailable());
    EXPECT_EQ(log.CountContaining("Delete AudioGraphicData["), 0) << log.Texts().join('\n').toStdString();
    m.ReleaseAudioGraphicDataStream(reader, nullptr);
}

// Every cache file built or found is listed in the waveform cache with its
// source and size, so the cache's size limit applies to it.
TEST_F(WaveformCacheTest, CacheFilesAreListedAndTrimmedToTheLimit) {
    const auto entryOf = [](const QString& File) -> TCachedFileInfosRef {
        for (int i = 0; AudioGraphicDataCache && i < AudioGraphicDataCache->FileInfosCount(); ++i)
            if (TCachedFileInfosRef e = AudioGraphicDataCache->GetFileInfos_ByIndex(i); e->FileName() == File) return e;
        return nullptr;
    };
    TQMX_AudioGraphicDataStreamReader* r = nullptr;
    QString agd;
    {
        auto m = Open(r, true);
        agd = r->GraphicDataFileName();
        const TCachedFileInfosRef entry = entryOf(agd);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->SourceFileName(), Source);
        EXPECT_EQ(entry->Description(), "GraphicData");
        EXPECT_EQ(entry->File_Size(), uint64_t(112 + 8000));
    }
    {
        // Found again by the next run: listed from the saved list, counted.
        auto m = Open(r, false);
        ASSERT_TRUE(r->DataAvailable());
        const TCachedFileInfosRef entry = entryOf(agd);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->NumAccess(), 2);
        // No room at all: the list's save at the end trims the file away.
        AudioGraphicDataCache->SetMaxMBytesToStore(0);
    }
    EXPECT_FALSE(QFile::exists(agd));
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
