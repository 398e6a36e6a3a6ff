// The older wave units on SDL2: the player's and the recorder's settings and
// limits, the player's blocks played sample-exact into SDL's disk output, its
// stop when the fill runs dry, the recorder's buffers from SDL's disk input
// and its stop when the handler takes no more, and a start whose buffers
// cannot be allocated.

#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Frames of a 16-bit stereo ramp: left k, right -k (no frame is silent).
std::vector<int16_t> RampFrames(int Frames) {
    std::vector<int16_t> s;
    for (int f = 0; f < Frames; ++f) {
        s.push_back(int16_t(f % 30000 + 1));
        s.push_back(int16_t(-(f % 30000) - 1));
    }
    return s;
}

class WaveUnitsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Dir.filePath("out.raw").toLocal8Bit().constData(), 1);
        setenv("SDL_DISKAUDIOFILEIN", Dir.filePath("in.raw").toLocal8Bit().constData(), 1);
        WavePlayer_UnitInitialization();
        WaveRecorder_UnitInitialization();
    }
    void TearDown() override {
        WaveRecorder_UnitFinalization();
        WavePlayer_UnitFinalization();
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIOFILEIN");
    }
    QTemporaryDir Dir;
};

}  // namespace

TEST(WavePlayerSettings, BlockSizesCountsRatesAndDevices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TWaveplayer p;
    EXPECT_EQ(p.BlockAnzahl(), 3);
    EXPECT_EQ(p.BlockSizeMS(), 500);
    EXPECT_EQ(p.BlockSize(), 88200);  // 500 ms of 44.1 kHz stereo
    p.SetBlockSizeMS(20);
    EXPECT_EQ(p.BlockSizeMS(), 50);
    // 9000 ms is taken as 5000, which three blocks of 44.1 kHz stereo keep
    // below 1 MiB.
    p.SetBlockSizeMS(9000);
    EXPECT_EQ(p.BlockSizeMS(), 1048575 / 3 / 4 * 1000 / 44100);
    p.SetBlockSizeMS(0);  // the player's shortest length, not none
    EXPECT_EQ(p.BlockSizeMS(), 50);
    p.SetBlockSizeMS(-1);
    EXPECT_EQ(p.BlockSizeMS(), 0);
    EXPECT_EQ(p.BlockSize(), 4800);
    p.SetBlockSize(400000);
    EXPECT_EQ(p.BlockSize(), 349525);  // three blocks stay below 1 MiB
    p.SetBlockAnzahl(25);
    EXPECT_EQ(p.BlockAnzahl(), 20);
    p.SetBlockAnzahl(1);
    EXPECT_EQ(p.BlockAnzahl(), 3);

    ASSERT_TRUE(p.Initialize(TWaveplayer::cWaveMapper, 1, 22050));
    p.SetBlockSizeMS(500);
    EXPECT_EQ(p.BlockSize(), 22050);
    p.SetSampleRate(8000);
    EXPECT_EQ(p.SampleRate(), 11025);
    p.SetSampleRate(96000);
    EXPECT_EQ(p.SampleRate(), 48000);
    EXPECT_FALSE(p.Initialize(TWaveplayer::cWaveMapper, 3, 44100));
    EXPECT_FALSE(p.Initialize(TWaveplayer::cWaveMapper, 2, 0));
    EXPECT_FALSE(p.Initialize(TWaveplayer::cWaveMapper, 2, 100001));

    p.SetDevID(TWaveplayer::cUnused);
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("no device assigned."));
    p.SetStatus(msPlaying);  // an unused player only keeps the status
    EXPECT_EQ(p.Status(), msPlaying);
    EXPECT_EQ(p.PlayPosition(), 0);
    p.SetStatus(msClosed);
    p.SetDevID(uint32_t(WavePlayer_DeviceCount() + 5));
    EXPECT_EQ(p.Actual_DevDescr(), QStringLiteral("no device %1: illegal ID").arg(WavePlayer_DeviceCount() + 5));
    EXPECT_FALSE(p.Actual_ID_OK());
    p.SetDevID(TWaveplayer::cWaveMapper);
    EXPECT_TRUE(p.Actual_DevDescr().startsWith(QStringLiteral("device -1: ")));
}

TEST(WaveRecorderSettings, BuffersLimitsAndDevices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TWaveRecorder r;
    r.SetBlockAnzahl(40);
    EXPECT_EQ(r.BlockAnzahl(), 30);
    r.SetBlockSizeMS(0);
    r.SetBlockSize(44100);
    EXPECT_EQ(r.BlockSize(), 34952);  // 30 buffers stay below 1 MiB
    EXPECT_EQ(r.BlockSizeMS(), 0);    // the recorder's 0 sets no length
    r.SetBlockAnzahl(2);
    EXPECT_EQ(r.BlockAnzahl(), 3);
    r.SetBlockSize(300000);
    EXPECT_EQ(r.BlockSize(), 192000);
    r.SetBlockSizeMS(900);
    EXPECT_EQ(r.BlockSizeMS(), 500);
    r.SetBlockSizeMS(20);
    EXPECT_EQ(r.BlockSizeMS(), 50);
    EXPECT_EQ(r.BlockSize(), 8820);
    EXPECT_FALSE(r.Initialize(-1, 3, 44100));
    EXPECT_FALSE(r.Initialize(-1, 2, 100001));
    EXPECT_EQ(r.Channels(), 2);  // refused: nothing changed
    r.SetDevID(WaveInDeviceCount() + 1);
    EXPECT_EQ(r.Actual_DevDescr(), QStringLiteral("no device %1: illegal ID").arg(WaveInDeviceCount() + 1));
    r.SetDevID(-1);
    EXPECT_TRUE(r.Actual_DevDescr().startsWith(QStringLiteral("device -1: ")));
}

TEST_F(WaveUnitsOnDisk, PlayerPlaysItsBlocksSampleExactAndStopsWhenTheFillRunsDry) {
    const std::vector<int16_t> frames = RampFrames(44100 + 123);
    TWaveplayer p;
    // Filled on the player's data thread once the device runs.
    std::atomic<size_t> given{0};
    std::atomic<int> fills{0};
    p.FillWaveDataBlockProc = [&](TWaveplayer*, void* Data, int Size, int& Samples, int& Bytes, bool&) {
        ++fills;
        const size_t at = given.load();
        const size_t n = std::min<size_t>(size_t(Size) / 4, frames.size() / 2 - at);
        std::memcpy(Data, frames.data() + at * 2, n * 4);
        given.store(at + n);
        Samples = int(n);
        Bytes = int(n * 4);
    };
    std::atomic<int> stops{0};
    p.OnStopPlaying = [&](TWaveplayer* Sender) {
        ++stops;
        Sender->SetStatus(msStopped);
    };
    p.SetBlockSizeMS(100);
    // The disk device plays in real time: a sanitizer's fill thread on a
    // loaded machine fell behind it (silence in the middle of the blocks).
    // There it waits 40 ms per device buffer, slower than real time; what it
    // plays is still compared sample by sample.
    if (zeltest::kSanitizerBuild) setenv("SDL_DISKAUDIODELAY", "40", 1);
    const auto realTime = qScopeGuard([] { unsetenv("SDL_DISKAUDIODELAY"); });
    ASSERT_TRUE(p.Initialize(TWaveplayer::cWaveMapper, 2, 44100));
    p.SetStatus(msPlaying);
    ASSERT_EQ(p.Status(), msPlaying);
    // Primed: one fill per block before the device runs (which may have
    // handed a block back for the next fill already).
    EXPECT_GE(fills.load(), 3);
    EXPECT_EQ(p.MinBlocksInQueue(), 3);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return stops > 0; }, zeltest::SanitizerScaledMs(10000)));
    EXPECT_EQ(given.load(), frames.size() / 2);
    p.SetStatus(msClosed);  // closing the device finishes the file

    QFile out(Dir.filePath("out.raw"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // The device played silence until it was started and after the end.
    qsizetype first = 0;
    while (first < bytes.size() && bytes[first] == 0) ++first;
    first -= first % 4;
    const QByteArray expected(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size() * 2));
    ASSERT_GE(bytes.size(), first + expected.size());
    EXPECT_TRUE(bytes.mid(first, expected.size()) == expected);
    EXPECT_EQ(bytes.mid(first + expected.size()).count('\0'), bytes.size() - first - expected.size());
}

TEST_F(WaveUnitsOnDisk, RecorderHandsOnTheInputAndStopsWhenTheHandlerTakesNoMore) {
    const std::vector<int16_t> frames = RampFrames(22050);
    {
        QFile in(Dir.filePath("in.raw"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size() * 2));
    }
    TWaveRecorder r;
    QByteArray got;
    std::mutex gotLock;
    r.FlushWaveDataBlockProc = [&](TWaveRecorder*, void* Data, int32_t& Size) {
        std::lock_guard lock(gotLock);
        if (got.size() >= qsizetype(frames.size() * 2)) {
            Size = 0;  // enough: this buffer is not queued again
            return;
        }
        got.append(static_cast<const char*>(Data), Size);
    };
    int stops = 0;
    r.OnStopRecording = [&](TWaveRecorder*) { ++stops; };
    r.SetBlockAnzahl(4);
    r.SetBlockSizeMS(50);
    ASSERT_TRUE(r.Initialize(-1, 2, 44100));
    r.SetStatus(msRecording);
    ASSERT_EQ(r.Status(), msRecording);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return stops > 0; }, 10000));
    EXPECT_EQ(stops, 1);
    r.SetStatus(msClosed);
    std::lock_guard lock(gotLock);
    const QByteArray expected(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size() * 2));
    ASSERT_GE(got.size(), expected.size());
    EXPECT_TRUE(got.left(expected.size()) == expected);
}

TEST_F(WaveUnitsOnDisk, ABufferThatCannotBeAllocatedStopsTheStart) {
    zeltest::LogCapture log;
    {
        QFile in(Dir.filePath("in.raw"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(QByteArray(44100 * 4, '\1'));
    }
    TWaveRecorder r;
    int asked = 0;
    r.AllocateBuffer = [&](std::vector<uint8_t>& Buffer, size_t Size) {
        if (++asked == 3) return false;
        Buffer.assign(Size, 0);
        return true;
    };
    int handed = 0;
    r.FlushWaveDataBlockProc = [&](TWaveRecorder*, void*, int32_t&) { ++handed; };
    ASSERT_TRUE(r.Initialize(-1, 2, 44100));
    r.SetStatus(msRecording);
    EXPECT_EQ(r.Status(), msClosed);
    EXPECT_EQ(r.BlocksNotAllocated(), 1);
    EXPECT_EQ(log.CountContaining(QStringLiteral("WaveRecorder error: Error at allocating memory for recording")), 1);
    zeltest::RunEventsFor(100);
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(r.RecordPosition(), 0);
    // With memory the next start records.
    r.AllocateBuffer = nullptr;
    r.SetStatus(msRecording);
    EXPECT_EQ(r.Status(), msRecording);
    r.SetStatus(msClosed);
}
