// Video thumbnail caches built from real clips: build, reuse, the frame
// search, the checks that put a damaged file aside (and the rebuild that
// follows), sources without video or that cannot be opened, and the frame
// settings.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "project/CachedFile_Manager.h"
#include "support/StreamingThreadTrap.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "video/QMX_VideoGraphicData_FrameSource.h"
#include "video/QMX_VideoGraphicData_Manager.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "video/VideoTestClips.h"

namespace {

// Encodes a short clip into a temporary directory, has a manager's worker build the thumbnail file
// for it, and compares what the reader returns with what lies on disk and in the log. A test hands
// the manager a source, gets a reader back, waits for the worker to fall idle and gives the reader
// back before the manager ends. The fixture sets process-wide paths and flags, so its tests cannot
// run side by side in one process. The tests at the end do without the fixture: they cover the
// settings, the size calculation and the file check on bytes in memory.
class VideoGraphicDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildFileTypeTables();
        ApplicationIsShuttingDown.store(false);
        GlobalFinishedInitialization.store(true);
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // under a directory that was not created.
        ASSERT_TRUE(Dir.isValid());
        Path_Configuration = Dir.path() + "/";
        Path_Cache = Dir.path() + "/Cache";
        QDir().mkpath(Path_Cache);
        Source = Dir.filePath("clip.webm");
        ASSERT_TRUE(videotest::MakeVp8Clip(Source, 25));
    }
    void TearDown() override { GlobalFinishedInitialization.store(false); }

    // A manager with the source added, idle again (built when it had to).
    std::unique_ptr<TQMX_VideoGraphicDataStreamReaderManager> Open(TQMX_VideoGraphicDataStreamReader*& Reader,
                                                                   const QString& File) {
        auto m = std::make_unique<TQMX_VideoGraphicDataStreamReaderManager>();
        // Callers pass the same variable again for a second manager. Clearing it keeps a reader of
        // a manager already destroyed from going back in as if it were current.
        Reader = nullptr;
        EXPECT_TRUE(m->AddOrUpdateVideoGraphicDataStream(Reader, File, nullptr, 0));
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns the manager.
        EXPECT_TRUE(m->WaitIdle(60000));
        return m;
    }
    // A manager that pauses its build of Source once it stored ten frames,
    // and the source added to it.
    std::unique_ptr<TQMX_VideoGraphicDataStreamReaderManager> OpenPausingAtFrame10(
        TQMX_VideoGraphicDataStreamReader*& Reader) {
        auto m = std::make_unique<TQMX_VideoGraphicDataStreamReaderManager>();
        // The hook captures the plain pointer because the unique_ptr moves out to the caller. The
        // manager itself stays at its address, and the hook is stored inside it.
        TQMX_VideoGraphicDataStreamReaderManager* Manager = m.get();
        // Set before the source is added, since the worker may start at once and pass the tenth
        // frame before a later hook is in place. The test for exactly 10 pauses once: after the
        // resume the count goes on at 11, while "10 or more" would pause again at the next frame.
        m->FrameStoredHook = [Manager](int Frames) {
            if (Frames == 10) Manager->SetPause(true);
        };
        Reader = nullptr;
        EXPECT_TRUE(m->AddOrUpdateVideoGraphicDataStream(Reader, Source, nullptr, 0));
        // Returned without waiting for idle: the build is still under way here, and callers use
        // WaitForPause to learn that it stands.
        return m;
    }
    // Whether the build says it is paused (and Also holds) within 20 s.
    static bool WaitForPause(
        TQMX_VideoGraphicDataStreamReaderManager& Manager, const std::function<bool()>& Also = [] { return true; }) {
        // 400 rounds of 50 ms make the 20 s. Also is asked only when the text already says paused,
        // and both must hold in the same round; if Also is not true yet, the next round asks
        // again.
        for (int i = 0; i < 400; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (Manager.Info_ActualInfoStr().startsWith("Paused by user") && Also()) return true;
        }
        return false;
    }
    QStringList CacheFiles() const {
        // Uses the cache's own location once that object exists, else the path from SetUp. The
        // pattern has no ending, so files put aside as ".damaged" count too, not just finished
        // ones.
        return QDir(GlobalVideoGraphicDataCachedFiles ? GlobalVideoGraphicDataCachedFiles->CacheLocation() : Path_Cache)
            .entryList({"VGD_*"}, QDir::Files);
    }

    zeltest::ScopedDataRoot DataRoot;
    QTemporaryDir Dir;
    QString Source;
};

// The first manager lives in its own block and is gone before the second is made, so the second
// has to work from the file on disk and not from a reader still in memory.
TEST_F(VideoGraphicDataTest, BuildsEveryFrameAndReusesTheFile) {
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    QString vgd;
    {
        zeltest::LogCapture log;
        auto m = Open(r, Source);
        ASSERT_TRUE(r->DataReady());
        ASSERT_TRUE(r->DataAvailable()) << log.Texts().join('\n').toStdString();
        EXPECT_EQ(log.CountContaining("FINISHED(True)"), 1);
        // Copied out because the file is looked for after the reader has been given back.
        vgd = r->GraphicDataFileName();
        EXPECT_TRUE(QFileInfo(vgd).fileName().startsWith("VGD_"));
        EXPECT_TRUE(vgd.endsWith("[0].vgd"));
        EXPECT_EQ(r->VideoFramesCount(), 25);
        // 160 x 120 stays below the default height of 128.
        EXPECT_EQ(r->VideoSize(), QSize(160, 120));
        // Starts below zero so that the first frame, which may sit exactly at position 0, passes
        // the strictly rising check.
        int64_t previous = -1;
        for (int i : {0, 12, 24}) {
            ASSERT_TRUE(r->ReadGraphicDataImage(i));
            EXPECT_EQ(r->ActualFrame_Image().size(), QSize(160, 120));
            const auto entry = r->ActualFrame_StreamPositionData();
            // Positions count in units of 100 ns, so 40 ms are 400000 and frame 12 is expected at
            // 4800000. The tolerance of 10000 is 1 ms, which leaves room for timestamps rounded to
            // whole milliseconds.
            EXPECT_EQ(entry.VideoFrameNr(), i);
            // 25 fps: frame i starts at i * 40 ms.
            EXPECT_NEAR(double(entry.VideoFramePosition()), i * 400000.0, 10000.0);
            EXPECT_GT(entry.VideoFramePosition(), previous);
            previous = entry.VideoFramePosition();
        }
        // The 25 frames have the indices 0 to 24. An index past the end is refused but is not
        // damage: the file must still be there after the release, unlike with a frame that does
        // not decode.
        EXPECT_FALSE(r->ReadGraphicDataImage(25));
        m->ReleaseVideoGraphicDataStream(r, nullptr);
    }
    EXPECT_TRUE(QFile::exists(vgd));
    // A second manager takes the file as it is.
    zeltest::LogCapture log;
    auto m = Open(r, Source);
    EXPECT_TRUE(r->DataAvailable());
    // No BEGIN in the log means that no build was started; the frame count alone would be the same
    // after a needless rebuild.
    EXPECT_EQ(log.CountContaining("BEGIN"), 0) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(r->VideoFramesCount(), 25);
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

TEST_F(VideoGraphicDataTest, SmallerHeightAndPngFrames) {
    // Made by hand and not through Open, because height and type have to be set before the source
    // is added and its build can start.
    auto m = std::make_unique<TQMX_VideoGraphicDataStreamReaderManager>();
    m->SetNewStreamFramesHeight(60);
    m->SetNewStreamFramesType(1);
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    ASSERT_TRUE(m->AddOrUpdateVideoGraphicDataStream(r, Source, nullptr, 0));
    ASSERT_TRUE(m->WaitIdle(60000));
    ASSERT_TRUE(r->DataAvailable());
    // 160 x 120 brought down to a height of 60 gives a width of 60 * 160 / 120 = 80.
    EXPECT_EQ(r->VideoSize(), QSize(80, 60));
    ASSERT_TRUE(r->ReadGraphicDataImage(3));
    EXPECT_EQ(r->ActualFrame_Image().size(), QSize(80, 60));
    QFile f(r->GraphicDataFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The type is read from the header on disk, the first 152 bytes, so the test sees what was
    // stored and not just what the manager was told.
    EXPECT_EQ(TVideoGraphicDataStreamHeaderInfos::FromBytes(f.read(152)).VideoType, 1);
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

TEST_F(VideoGraphicDataTest, FindsTheFrameOfAPosition) {
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = Open(r, Source);
    ASSERT_TRUE(r->DataAvailable());
    // The lock spans the searches and the reading of the entry each one found, and is given up
    // before the reader goes back to the manager.
    ASSERT_TRUE(r->LockIfDataReady());
    // Frames lie 400000 apart, so 600000 is halfway between frame 1 (400000) and frame 2 (800000):
    // forward play takes the later one, backward play the earlier one. With a play end of 4000000,
    // position 9000000 is held to that end, which is frame 10, and reported as behind it.
    const struct {
        const char* Name;
        int64_t Position;
        double Rate;
        int64_t PlayTo;
        int Expected;
        bool BehindEnd;
    } Cases[] = {
        {"on a frame", 400000, 1.0, 0, 1, false},
        {"between, forward", 600000, 1.0, 0, 2, false},
        {"between, backward", 600000, -1.0, 0, 1, false},
        {"before the first", -5, 1.0, 0, 0, false},
        {"past the play end", 9000000, 1.0, 4000000, 10, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TVideoGraphicDataSearch s;
        s.StreamPosition = C.Position;
        s.PlayToPos = C.PlayTo;
        s.Duration = 10000000;
        s.PlaybackRate = C.Rate;
        // Both results start afresh for each case, so a value left by the case before cannot make
        // this one pass.
        int index = -1;
        bool behind = false;
        ASSERT_TRUE(r->FindGraphicDataImage(index, s, nullptr, &behind));
        EXPECT_EQ(index, C.Expected);
        EXPECT_EQ(behind, C.BehindEnd);
        EXPECT_EQ(r->FindVGD_ActualFrame_StreamPositionData().VideoFrameNr(), C.Expected);
    }
    r->UnLock();
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

// A build paused midway (as while a show plays) holds no decoder; resumed,
// it stores every frame after the last one it had, once and in order.
TEST_F(VideoGraphicDataTest, APauseGivesTheDecoderBackAndTheBuildGoesOnAfterItsLastFrame) {
    zeltest::LogCapture log;
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = OpenPausingAtFrame10(r);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(WaitForPause(*m, [] { return TVideoGraphicDataFrameSource::OpenCount() == 0; }))
        << m->Info_ActualInfoStr().toStdString() << ", open sources " << TVideoGraphicDataFrameSource::OpenCount();
    m->SetPause(false);
    ASSERT_TRUE(m->WaitIdle(60000));
    ASSERT_TRUE(r->DataAvailable()) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(log.CountContaining("FINISHED(True)"), 1);
    ASSERT_EQ(r->VideoFramesCount(), 25);
    // The pause came after the frames 0 to 9. Had the resumed build stored frame 9 a second time,
    // index 10 would show about 3600000 instead of 4000000, far outside the tolerance; a skipped
    // frame would shift the rest the other way.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(r->ReadGraphicDataImage(i));
        EXPECT_EQ(r->ActualFrame_StreamPositionData().VideoFrameNr(), i);
        EXPECT_NEAR(double(r->ActualFrame_StreamPositionData().VideoFramePosition()), i * 400000.0, 10000.0) << i;
    }
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

// A build broken off by its manager's end (as when the program stops while
// a show plays) is not logged as failed, and leaves no file.
TEST_F(VideoGraphicDataTest, ABuildStoppedByItsManagersEndIsNotLoggedAsFailed) {
    zeltest::LogCapture log;
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = OpenPausingAtFrame10(r);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(WaitForPause(*m));
    // The reader goes back first, while its manager still exists; after the reset there is nothing
    // left to give it back to.
    m->ReleaseVideoGraphicDataStream(r, nullptr);
    // Log and cache directory are checked straight after this, so the manager's destructor must
    // have ended the paused build and removed its partial file by the time it returns.
    m.reset();
    EXPECT_EQ(log.CountContaining("NOT FINISHED (ERROR / ABORTED)"), 1) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(log.CountContaining("] stopped"), 1);
    EXPECT_EQ(log.CountContaining("FAILED"), 0);
    EXPECT_TRUE(CacheFiles().isEmpty()) << CacheFiles().join(' ').toStdString();
}

// A source replaced by another clip while its build was paused: the build
// does not go on with the other clip's frames, and no file is kept.
TEST_F(VideoGraphicDataTest, ASourceReplacedDuringAPauseEndsTheBuild) {
    zeltest::LogCapture log;
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = OpenPausingAtFrame10(r);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(WaitForPause(*m));
    ASSERT_TRUE(QFile::remove(Source));
    // The new clip has the same name and 50 frames, so it also has frames after the tenth. A build
    // that did not compare the source on resuming could go on without an error and mix two clips
    // in one file.
    ASSERT_TRUE(videotest::MakeVp8Clip(Source, 50));
    m->SetPause(false);
    ASSERT_TRUE(m->WaitIdle(60000));
    EXPECT_EQ(log.CountContaining("the source changed"), 1) << log.Texts().join('\n').toStdString();
    EXPECT_EQ(log.CountContaining("FINISHED(True)"), 0);
    EXPECT_FALSE(r->DataAvailable());
    EXPECT_TRUE(CacheFiles().isEmpty()) << CacheFiles().join(' ').toStdString();
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

// Every check deletes the file with its reason; the worker then builds it
// again.
TEST_F(VideoGraphicDataTest, DamagedFilesAreDeletedWithTheirReasonAndRebuilt) {
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    QString vgd;
    QByteArray good;
    {
        auto m = Open(r, Source);
        ASSERT_TRUE(r->DataAvailable());
        vgd = r->GraphicDataFileName();
        m->ReleaseVideoGraphicDataStream(r, nullptr);
        QFile f(vgd);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    // The file is a header of 152 bytes, then the frames, each with an 8-byte length in front,
    // then a table of 20 bytes per frame. For 25 frames, header and table alone take 652 bytes, so
    // a good file must be larger.
    ASSERT_GT(good.size(), 152 + 25 * 20);
    const auto header = TVideoGraphicDataStreamHeaderInfos::FromBytes(good);
    const int64_t table = header.StreamPosition_FramePositionsDataStart;
    // Returns a changed copy and leaves the good bytes alone. The type of Value decides how many
    // bytes are overwritten, which is why callers cast: the type at 128 is 4 bytes wide, and an
    // 8-byte value there would also overwrite the quality at 132.
    auto patched = [&](int Offset, const auto Value) {
        QByteArray b = good;
        std::memcpy(b.data() + Offset, &Value, sizeof(Value));
        return b;
    };
    // A count the file has no room for.
    QByteArray hugeCount = patched(144, int32_t(0x7FFFFFF0));
    // A frame that claims more bytes than lie before the table.
    QByteArray longFrame = patched(152, int64_t(1) << 40);
    QByteArray zeroHeader = good;
    std::memset(zeroHeader.data(), 0, 152);
    QByteArray swapped = good;  // two index entries swapped
    // Both copies read from the good bytes. Reading from the array being changed would put the
    // same entry in both places, as the first copy has already overwritten one of them.
    std::memcpy(swapped.data() + table, good.constData() + table + 20, 20);
    std::memcpy(swapped.data() + table + 20, good.constData() + table, 20);
    // The patched header fields are the type at 128, the quality at 132, the table start at 136
    // and the frame count at 144. The huge count also probes the arithmetic: 0x7FFFFFF0 entries of
    // 20 bytes are 42949672640 bytes, which in 32 bits wraps to -320 and would seem to fit into
    // the file.
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
    } Cases[] = {
        {"151 bytes", good.left(151), "Broken chache file (too small)"},
        {"zero header", zeroHeader, "Wrong header size"},
        {"cut", good.left(good.size() - 7), "Wrong file size"},
        {"extended", good + QByteArray(3, 0), "Wrong file size"},
        {"type 2", patched(128, int32_t(2)), "Wrong type[2]"},
        {"quality 101", patched(132, int32_t(101)), "Wrong graphic resolution["},
        {"no position", patched(136, int64_t(0)), "Data in wrong state (0 elements / 0 position)"},
        {"huge count", hugeCount, "Wrong frame index["},
        {"table inside the frames", patched(136, int64_t(table - 20)), "Wrong frame index["},
        {"long frame", longFrame, "Wrong frame length[entry 0]"},
        {"entries out of order", swapped, "Wrong frame index[entry 0]"},
    };
    // The source stays untouched during the loop, so the bytes of the first build still belong to
    // it, and the reason logged comes from the damage of the case and not from a changed source.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            // The inner block closes the file, so the damaged bytes are written out before the
            // manager opens it.
            QFile f(vgd);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(C.Bytes);
        }
        // Each case starts without the file put aside by the case before. On the first round there
        // is none, and the failed removal does not matter.
        QFile::remove(vgd + ".damaged");
        zeltest::LogCapture log;
        auto m = Open(r, Source);
        // The reason must directly follow the "]: " of the log line and appear once. Reasons that
        // end in an opening bracket leave the value behind it open.
        EXPECT_EQ(log.CountContaining(QString("]: ") + C.Reason), 1) << log.Texts().join('\n').toStdString();
        EXPECT_EQ(log.CountContaining("FINISHED(True)"), 1);
        // The damaged file is kept aside, as it was.
        EXPECT_EQ(log.CountContaining("damaged file kept as " + vgd + ".damaged"), 1);
        {
            QFile aside(vgd + ".damaged");
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), C.Bytes);
        }
        EXPECT_TRUE(r->DataAvailable());
        EXPECT_EQ(r->VideoFramesCount(), 25);
        m->ReleaseVideoGraphicDataStream(r, nullptr);
    }
    // A source touched after the build.
    {
        // Opened for reading and writing, which keeps the content: just the modification time
        // moves. A full minute ahead differs from the recorded time even where a file system
        // stores times coarsely.
        QFile f(Source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    zeltest::LogCapture log;
    auto m = Open(r, Source);
    EXPECT_EQ(log.CountContaining("]: Source file changed"), 1);
    EXPECT_TRUE(r->DataAvailable());
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

// A frame whose bytes do not decode is found at paint time: the file goes
// and the worker builds it again.
TEST_F(VideoGraphicDataTest, UndecodableFrameDeletesAndRebuildsTheFile) {
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = Open(r, Source);
    ASSERT_TRUE(r->DataAvailable());
    const QString vgd = r->GraphicDataFileName();
    QFile f(vgd);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Skips the header and the 8-byte length of the first frame. Lengths, table and file size stay
    // right, so the damage shows only when the image is decoded.
    f.seek(152 + 8);
    f.write(QByteArray(16, 'x'));  // the first frame's JPEG marker is gone
    // Closing writes the buffered bytes out; the read below would otherwise still find the good
    // frame.
    f.close();
    zeltest::LogCapture log;
    EXPECT_FALSE(r->ReadGraphicDataImage(0));
    EXPECT_EQ(log.CountContaining("]: Broken frame[0]"), 1);
    EXPECT_TRUE(QFileInfo::exists(vgd + ".damaged"));
    EXPECT_FALSE(r->DataAvailable());
    // The rebuild follows from the failed read, so the test waits for its result first and for the
    // idle worker after that.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return r->DataAvailable(); }, 60000));
    EXPECT_TRUE(m->WaitIdle(60000));
    EXPECT_TRUE(r->ReadGraphicDataImage(0));
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

TEST_F(VideoGraphicDataTest, SourcesItCannotOpenLeaveTheCacheAlone) {
    const QString garbage = Dir.filePath("garbage.webm");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    }
    for (const QString& name : {garbage, Dir.filePath("missing.webm")}) {
        SCOPED_TRACE(name.toStdString());
        TQMX_VideoGraphicDataStreamReader* r = nullptr;
        auto m = std::make_unique<TQMX_VideoGraphicDataStreamReaderManager>();
        const QStringList before = CacheFiles();
        ASSERT_TRUE(m->AddOrUpdateVideoGraphicDataStream(r, name, nullptr, 0));
        EXPECT_TRUE(m->WaitIdle(60000));
        // Asks for a build outright after the first attempt has failed, so that a forced build is
        // also shown to leave nothing behind.
        r->ForceCreateVideoGraphicData(true);
        EXPECT_TRUE(m->WaitIdle(60000));
        EXPECT_FALSE(r->DataAvailable());
        EXPECT_EQ(CacheFiles(), before) << "no cache file, not even a temporary one";
        m->ReleaseVideoGraphicDataStream(r, nullptr);
    }
}

TEST_F(VideoGraphicDataTest, SourceWithoutVideoGetsTheHeaderAlone) {
    const QString wav = Dir.filePath("tone.wav");
    GstElement* pipe = gst_parse_launch(
        ("audiotestsrc num-buffers=10 ! wavenc ! filesink location=" + wav).toUtf8().constData(), nullptr);
    // The && keeps a pipeline that could not be created from being run.
    ASSERT_TRUE(pipe && mediatest::RunPipelineToEnd(pipe, 30));
    TQMX_VideoGraphicDataStreamReader* r = nullptr;
    auto m = Open(r, wav);
    // Ready without available: the source has been examined and there are no frames to show. A
    // source that cannot be opened leaves no file, whereas this one gets a bare header, which
    // spares the next manager another build.
    EXPECT_TRUE(r->DataReady());
    EXPECT_FALSE(r->DataAvailable());
    EXPECT_EQ(QFileInfo(r->GraphicDataFileName()).size(), 152);
    m->ReleaseVideoGraphicDataStream(r, nullptr);
    // Accepted as it is the next time: nothing is built.
    zeltest::LogCapture log;
    // The right side runs first, so the second manager is made and has finished its work before
    // the assignment destroys the first one.
    m = Open(r, wav);
    EXPECT_TRUE(r->DataReady());
    EXPECT_EQ(log.CountContaining("Delete VideoGraphicData"), 0);
    EXPECT_EQ(log.CountContaining("BEGIN"), 0);
    m->ReleaseVideoGraphicDataStream(r, nullptr);
}

TEST_F(VideoGraphicDataTest, ReadersAreSharedAndFreedWithTheirLastUser) {
    // A source without frames: nothing is built, no user is repainted.
    const QString missing = Dir.filePath("missing.webm");
    TQMX_VideoGraphicDataStreamReaderManager m;
    // Two different addresses with no object behind them, enough to tell two users apart. Code
    // that followed one of them would crash.
    auto* a = reinterpret_cast<TCustomCommand*>(0x1000);
    auto* b = reinterpret_cast<TCustomCommand*>(0x2000);
    TQMX_VideoGraphicDataStreamReader* ra = nullptr;
    TQMX_VideoGraphicDataStreamReader* rb = nullptr;
    ASSERT_TRUE(m.AddOrUpdateVideoGraphicDataStream(ra, missing, a, 0));
    ASSERT_TRUE(m.AddOrUpdateVideoGraphicDataStream(rb, missing, b, 0));
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(ra->UsingCommandsCount(), 2);
    TQMX_VideoGraphicDataStreamReader* other = nullptr;
    ASSERT_TRUE(m.AddOrUpdateVideoGraphicDataStream(other, missing, a, 1));
    EXPECT_NE(other, ra);
    EXPECT_TRUE(other->Identificator().endsWith("[1]"));
    // Two readers exist here. Releasing the one for index 1 leaves the shared one; it survives the
    // release by a because b still uses it, so the count is 1, and it goes with b's release.
    m.ReleaseVideoGraphicDataStream(other, a);
    m.ReleaseVideoGraphicDataStream(ra, a);
    EXPECT_EQ(m.StreamCount(), 1);
    m.ReleaseVideoGraphicDataStream(rb, b);
    EXPECT_TRUE(m.WaitIdle(10000));
    EXPECT_EQ(m.StreamCount(), 0);
    // Sources the worker never reads.
    TQMX_VideoGraphicDataStreamReader* none = nullptr;
    EXPECT_FALSE(m.AddOrUpdateVideoGraphicDataStream(none, "ndi://camera", a, 0));
    EXPECT_FALSE(m.AddOrUpdateVideoGraphicDataStream(none, QString(), a, 0));
    EXPECT_EQ(none, nullptr);
}

// A frame source whose streaming thread is held in the media library: its
// seek gives up waiting (logged), its close does not wait again, and the
// pipeline is freed once the thread comes back, while the source has opened
// another one.
TEST_F(VideoGraphicDataTest, AFrameSourceHeldInTheMediaLibrarySeeksAndClosesWithoutHanging) {
    zeltest::LogCapture Log;
    TVideoGraphicDataFrameSource S;
    QString Error;
    ASSERT_EQ(S.Open(Source, 0, 64, 20000, &Error), TVideoGraphicDataOpenResult::Opened) << Error.toStdString();
    GstElement* Sink = nullptr;
    GstIterator* It = gst_bin_iterate_sinks(GST_BIN(S.NativePipeline()));
    GValue Item = G_VALUE_INIT;
    // Ends at the first app sink or when the iterator has no more to give. Resetting the value
    // drops the reference the iterator handed out, so Sink is a borrowed pointer that is good only
    // while the pipeline lives.
    while (!Sink && gst_iterator_next(It, &Item) == GST_ITERATOR_OK) {
        auto* E = GST_ELEMENT(g_value_get_object(&Item));
        if (GST_IS_APP_SINK(E)) Sink = E;
        g_value_reset(&Item);
    }
    g_value_unset(&Item);
    gst_iterator_free(It);
    ASSERT_TRUE(Sink);
    zeltest::TStreamingThreadTrap Trap(Sink);
    Trap.Arm();
    // A frame taken makes room in the sink: the next one decoded is held.
    QImage Frame;
    int64_t Position = 0;
    // What counts is that the thread gets caught, not the frames, so the results are ignored. Five
    // tries of at most a second each bound the wait.
    for (int i = 0; i < 5 && !Trap.Holding(); ++i) S.NextFrame(Frame, Position, 1000, 50, {}, nullptr);
    ASSERT_TRUE(Trap.Holding());

    // Each call runs beside the test: one that does not come back in time
    // fails the test, and the thread is let go so that it can end.
    const auto withinMs = [&Trap](const std::function<void()>& Call, int LimitMs) {
        std::atomic<bool> Done{false};
        std::thread T([&] {
            Call();
            Done = true;
        });
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
        while (!Done && std::chrono::steady_clock::now() < Until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Taken before the trap is opened: a call that returns only because of the release still
        // counts as late. The join must follow in either case, since destroying a running
        // std::thread ends the program and the call uses variables of this scope.
        const bool InTime = Done.load();
        if (!InTime) Trap.Release();
        T.join();
        return InTime;
    };
    // Starts as true, so the check below passes only if SeekTo really came back with false.
    bool Seeked = true;
    EXPECT_TRUE(withinMs([&] { Seeked = S.SeekTo(0); }, zeltest::SlowWorkMs(8000)));
    EXPECT_FALSE(Seeked);
    // One second is well below the 5 s the seek waits before giving up, so a close that waited the
    // same way again would be noticed.
    EXPECT_TRUE(withinMs([&] { S.Close(); }, 1000));
    EXPECT_FALSE(S.IsOpen());
    EXPECT_EQ(Log.CountContaining("]: the seek did not come back within 5 s (held in a media-library call); left "
                                  "running"),
              1)
        << Log.Texts().join('\n').toStdString();
    EXPECT_TRUE(DShow::AnyMediaCallLeftRunning());

    // The source opens another pipeline meanwhile; the calls left running
    // come back, free the first one and leave the second alone.
    ASSERT_EQ(S.Open(Source, 0, 64, 20000, &Error), TVideoGraphicDataOpenResult::Opened) << Error.toStdString();
    Trap.Release();
    // The count has to come down to the second pipeline alone. The frame taken next then shows
    // that freeing the first one did not disturb it.
    EXPECT_TRUE(zeltest::WaitUntil([] { return TVideoGraphicDataFrameSource::OpenCount() == 1; }, 10000));
    EXPECT_EQ(S.NextFrame(Frame, Position, 5000, 50, {}, &Error), TVideoGraphicDataFrameSource::TFrameResult::Frame)
        << Error.toStdString();
    S.Close();
    EXPECT_EQ(TVideoGraphicDataFrameSource::OpenCount(), 0);
}

TEST(VideoGraphicDataSettings, ClampedAndWrittenBack) {
    zeltest::ScopedDataRoot root;
    // Out of range in the INI: clamped when read and written back.
    GlobalIni_WriteInteger("VideoGraphicData_Manager", "NewFrames_Height", 300);
    GlobalIni_WriteInteger("VideoGraphicData_Manager", "NewFrames_Type", -3);
    GlobalIni_WriteInteger("VideoGraphicData_Manager", "NewFrames_Quality", 150);
    // Made after the INI values are written, because the manager reads them when it is
    // constructed.
    TQMX_VideoGraphicDataStreamReaderManager m;
    EXPECT_EQ(m.NewStreamFramesHeight(), 256);
    EXPECT_EQ(m.NewStreamFramesType(), 0);
    EXPECT_EQ(m.NewStreamFramesQuality(), 100);
    EXPECT_EQ(GlobalIni_ReadInteger("VideoGraphicData_Manager", "NewFrames_Height", 0), 256);
    // Height is held to 32 to 256, type to 0 or 1, quality to 0 to 100; the last row lies inside
    // all three ranges and must pass unchanged.
    const struct {
        int Height, Type, Quality;
        int WantHeight, WantType, WantQuality;
    } Cases[] = {{300, 5, 150, 256, 1, 100}, {10, -3, -1, 32, 0, 0}, {96, 1, 75, 96, 1, 75}};
    for (const auto& C : Cases) {
        m.SetNewStreamFramesHeight(C.Height);
        m.SetNewStreamFramesType(C.Type);
        m.SetNewStreamFramesQuality(C.Quality);
        EXPECT_EQ(m.NewStreamFramesHeight(), C.WantHeight);
        EXPECT_EQ(m.NewStreamFramesType(), C.WantType);
        EXPECT_EQ(m.NewStreamFramesQuality(), C.WantQuality);
        EXPECT_EQ(GlobalIni_ReadInteger("VideoGraphicData_Manager", "NewFrames_Height", 0), C.WantHeight);
        // The default of 9 is not a wanted value in any row, so a key that was never written fails
        // the check instead of passing by chance.
        EXPECT_EQ(GlobalIni_ReadInteger("VideoGraphicData_Manager", "NewFrames_Type", 9), C.WantType);
        EXPECT_EQ(GlobalIni_ReadInteger("VideoGraphicData_Manager", "NewFrames_Quality", 9), C.WantQuality);
    }
}

TEST(VideoGraphicDataFrameSize, FollowsTheStreamsAspectRatio) {
    // 128 * 16 / 9 is 227.6 and is cut to 227. With a ratio of 0 the pixel size decides: 128 x 96
    // is not enlarged to the full height, but 40 x 20 is raised to the smallest height of 32 and
    // so becomes 64 wide.
    EXPECT_EQ(VideoGraphicDataFrameSize({1920, 1080}, 16.0 / 9.0, 128), QSize(227, 128));
    EXPECT_EQ(VideoGraphicDataFrameSize({128, 96}, 0.0, 128), QSize(128, 96));
    EXPECT_EQ(VideoGraphicDataFrameSize({40, 20}, 0.0, 128), QSize(64, 32));
    EXPECT_EQ(VideoGraphicDataFrameSize({0, 20}, 0.0, 128), QSize());
    // At a height of 128 the width would be 0.128 and thus no whole pixel, so the result is the
    // invalid size, as for a width of zero.
    EXPECT_EQ(VideoGraphicDataFrameSize({1, 1000}, 0.0, 128), QSize());
}

TEST(VideoGraphicDataFile, NoVideoFileAndTableBounds) {
    TVideoGraphicDataStreamHeaderInfos h;
    h.HeaderSize = 152;
    h.FileSize = 152;
    h.VGDStreamKennung = VideoGraphicDataKennung();
    h.VideoSize = QSize(1, 1);
    h.VideoType = -1;
    // Without frames the table would start right behind the header, so table start and file size
    // are both 152.
    h.StreamPosition_FramePositionsDataStart = 152;
    QByteArray bytes = h.ToBytes();
    ASSERT_EQ(bytes.size(), 152);
    // QBuffer works on the array it is pointed to and takes no copy, so the array must outlive it;
    // the second case therefore gets its own array and buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TVideoGraphicDataIndex index;
    // The check returns its reason as text, and a file in order gives an empty one.
    EXPECT_EQ(CheckVideoGraphicDataFile(buffer, index), QString());
    EXPECT_TRUE(index.Entries.empty());
    // A no-video file that claims a frame.
    h.FramePositionsDataCount = 1;
    // 152 plus one entry of 20 bytes. Size and count agree with each other, so the contradiction
    // left is an entry in a file marked as having no video.
    h.FileSize = 172;
    QByteArray claiming = h.ToBytes() + QByteArray(20, 0);
    QBuffer b2(&claiming);
    b2.open(QIODevice::ReadOnly);
    EXPECT_TRUE(CheckVideoGraphicDataFile(b2, index).startsWith("Wrong frame index"));
}

}  // namespace
