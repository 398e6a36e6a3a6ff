// Peak data sets: ring size from the raster, keeping peaks on an unchanged
// configuration, the in-use count, zeroing ranges and slot positions.

#include "audio/WavePeakData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

FAudioWaveFormatExtensible Format(uint32_t Rate, uint16_t Channels) {
    FAudioWaveFormatExtensible f{};
    f.Format.wFormatTag = FAUDIO_FORMAT_EXTENSIBLE;
    f.Format.nSamplesPerSec = Rate;
    f.Format.nChannels = Channels;
    f.Format.wBitsPerSample = 16;
    f.Format.nBlockAlign = static_cast<uint16_t>(2 * Channels);
    f.Format.nAvgBytesPerSec = Rate * f.Format.nBlockAlign;
    return f;
}

// A set configured like a waveplayer's ring: 3 blocks of 500 ms at 44100 Hz, 40 Hz.
class PeakSet : public ::testing::Test {
protected:
    void SetUp() override { Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 2), true, 40); }

    // Stores Value into the slot the writer reaches at LocalPos (one raster step).
    int Store(double Value, float Start, float End, int64_t LocalPos, bool Forward) {
        Set.Data()->PeakSampleWorker.F[0] = Value;
        Set.Data()->PeakPosInRasterCounter = 1102;  // the next frame completes the step
        Set.CheckProcessPeakSample(Start, End, LocalPos, Forward);
        return Set.Data()->PeakPosIn;
    }
    void Fill(double Value) {
        for (int i = 0; i < 60; ++i) Store(Value, (float(i) + 0.5f) / 60.0f, 1.0f, 0, true);
    }

    TWavePeakDataSet Set;
};

}  // namespace

TEST_F(PeakSet, RingFollowsTheRaster) {
    EXPECT_FLOAT_EQ(Set.Settings()->Peak_SampleRaster, 1102.5f);
    EXPECT_EQ(Set.Data()->PEAK_BUFFERSIZE_Samples, 60);
    EXPECT_EQ(Set.Data()->PEAK_BUFFERSIZE_Bytes, 10080);
    EXPECT_TRUE(Set.IsInUse());
}

TEST_F(PeakSet, SameConfigurationKeepsThePeaksAndOnlyRenewsTheUse) {
    Store(0.5, 0.0f, 1.0f, 0, true);
    for (int i = 0; i < 4; ++i) Set.PeakDataToZero(0.9f, 1.0f);
    EXPECT_FALSE(Set.IsInUse());
    Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 2), true, 40);
    EXPECT_TRUE(Set.IsInUse());
    EXPECT_DOUBLE_EQ(Set.PeakValues(0).F[0], 0.5);

    // A different format starts a fresh ring.
    Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 1), true, 40);
    EXPECT_DOUBLE_EQ(Set.PeakValues(0).F[0], 0.0);
}

TEST_F(PeakSet, RingIsMadeByTheFirstStoredSlot) {
    // Configured, zeroed and configured again: nothing held, zeros read, the
    // use counted as for a made ring.
    EXPECT_EQ(Set.SlotsHeld(), 0);
    Set.PeakDataToZero(0.0f, 1.0f);
    Set.PeakDataToZero(0.5f, 1.0f);
    Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 1), true, 40);
    EXPECT_EQ(Set.SlotsHeld(), 0);
    EXPECT_EQ(Set.Data()->PEAK_BUFFERSIZE_Samples, 60);
    EXPECT_DOUBLE_EQ(Set.PeakValues(10).F[0], 0.0);
    EXPECT_EQ(Set.FramesToSlotEnd(5000), 1103 - Set.Data()->PeakPosInRasterCounter);

    EXPECT_EQ(Store(0.5, 0.5f, 1.0f, 0, true), 30);
    EXPECT_EQ(Set.SlotsHeld(), 60);
    for (int i = 0; i < 60; ++i) EXPECT_DOUBLE_EQ(Set.PeakValues(i).F[0], i == 30 ? 0.5 : 0.0) << i;
    // A made ring follows a new raster at once.
    Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 1), true, 20);
    EXPECT_EQ(Set.SlotsHeld(), 30);
    EXPECT_DOUBLE_EQ(Set.PeakValues(15).F[0], 0.0);
}

TEST_F(PeakSet, StaysInUseForOneZeroingMoreThanItsBlocks) {
    for (int i = 0; i < 3; ++i) {
        Set.PeakDataToZero(0.0f, 1.0f);
        EXPECT_TRUE(Set.IsInUse()) << i;
    }
    Set.PeakDataToZero(0.0f, 1.0f);
    EXPECT_FALSE(Set.IsInUse());
}

TEST_F(PeakSet, EmptyBufferLeavesTheSlotsButEndsTheUse) {
    Store(0.25, 0.0f, 1.0f, 0, true);
    Set.PeakDataUpdateConfiguration(3, 0, Format(44100, 2), true, 40);
    EXPECT_FALSE(Set.IsInUse());
    EXPECT_EQ(Set.Data()->PEAK_BUFFERSIZE_Samples, 60);
    EXPECT_DOUBLE_EQ(Set.PeakValues(0).F[0], 0.25);
}

TEST_F(PeakSet, ZeroingClearsTheRangeOfTheRing) {
    struct Case {
        float Start, End;
        int FirstCleared, LastCleared;
    };
    for (const Case& c : {Case{0.5f, 1.0f, 29, 59}, Case{0.0f, 1.0f, 0, 59}, Case{0.0f, 0.25f, 0, 14}}) {
        Fill(1.0);
        Set.PeakDataToZero(c.Start, c.End);
        for (int i = 0; i < 60; ++i) {
            const bool cleared = i >= c.FirstCleared && i <= c.LastCleared;
            EXPECT_DOUBLE_EQ(Set.PeakValues(i).F[0], cleared ? 0.0 : 1.0) << c.Start << ".." << c.End << " slot " << i;
        }
    }
}

TEST_F(PeakSet, SlotPositionFollowsTheMixingDirection) {
    EXPECT_EQ(Store(1.0, 1.0f / 3.0f, 1.0f, 2205, true), 22);
    EXPECT_EQ(Store(1.0, 0.0f, 1.0f / 3.0f, 2205, false), 18);
    // The ends of the ring are the limits in both directions.
    EXPECT_EQ(Store(1.0, 1.0f, 1.0f, 0, true), 59);
    EXPECT_EQ(Store(1.0, 0.0f, 0.0f, 2205, false), 0);
    // A factor beyond the ring never writes outside it.
    EXPECT_EQ(Store(1.0, 0.0f, 2.0f, 0, false), 59);
}

TEST_F(PeakSet, StepCompletesOnlyAfterTheRaster) {
    Set.Data()->PeakSampleWorker.F[1] = 0.75;
    for (int i = 0; i < 1102; ++i) Set.CheckProcessPeakSample(0.0f, 1.0f, i, true);
    EXPECT_DOUBLE_EQ(Set.PeakValues(0).F[1], 0.0);  // 1102 frames are not yet 1102.5
    Set.CheckProcessPeakSample(0.0f, 1.0f, 1102, true);
    EXPECT_DOUBLE_EQ(Set.PeakValues(0).F[1], 0.75);
    EXPECT_DOUBLE_EQ(Set.Data()->PeakSampleWorker.F[1], 0.0);
}

TEST_F(PeakSet, OutOfRangeReadsAreZero) {
    Fill(1.0);
    for (int index : {-1, 60, 1000}) {
        const TSample64 s = Set.PeakValues(index);
        for (double v : s.F) EXPECT_EQ(v, 0.0) << index;
    }
}

// A mixing thread stores slots under the set's lock while a track header
// reads them for its meter without it; the slots and their reconfiguration
// are safe for both (ThreadSanitizer runs see no race).
TEST_F(PeakSet, SlotsAreReadWhileAMixingThreadStoresThem) {
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        for (int pass = 0; pass < 200; ++pass) {
            Set.Lock();
            for (int i = 0; i < 60; ++i) Store(0.25 + pass % 2, (float(i) + 0.5f) / 60.0f, 1.0f, 0, true);
            if (pass % 50 == 49) Set.PeakDataUpdateConfiguration(3, 3 * 22050, Format(44100, 1 + pass % 2), true, 40);
            Set.UnLock();
        }
        done.store(true);
    });
    double seen = 0;
    while (!done.load())
        for (int i = 0; i < 60; ++i) seen = std::max(seen, Set.PeakValues(i).F[0]);
    mixer.join();
    EXPECT_LE(seen, 1.25);
}
