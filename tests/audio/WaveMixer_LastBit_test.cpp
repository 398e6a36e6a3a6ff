// Device data in the lowest bit of waveplayer A: the framing of the queued
// bytes, the resting line, the formats that carry it, the queue's bounds, and
// the bytes read back from what SDL's disk driver played.

#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"

using namespace wavemixertest;

namespace {

// A 16-bit value whose lowest bit is set.
constexpr double cOddLevel = 0.25 + 1.0 / 32768.0;  // 8193

// Reads the framed bytes out of a run of lowest bits: a start bit, channel
// bit, three additional bits, eight data bits (most significant first), even
// parity and a stop bit; a frame whose parity or stop bit is wrong ends the
// reading.
struct TDecodedByte {
    int ComNr = 0;
    int AddBits = 0;
    uint8_t Value = 0;
};
std::vector<TDecodedByte> DecodeLastBits(const std::vector<int>& Bits) {
    std::vector<TDecodedByte> out;
    size_t i = 0;
    while (i + 15 <= Bits.size()) {
        if (Bits[i] != 1) {
            ++i;
            continue;
        }
        TDecodedByte b;
        b.ComNr = Bits[i + 1];
        b.AddBits = Bits[i + 2] << 2 | Bits[i + 3] << 1 | Bits[i + 4];
        int ones = 0;
        for (int k = 0; k < 8; ++k) {
            b.Value = static_cast<uint8_t>(b.Value << 1 | Bits[i + 5 + size_t(k)]);
            ones += Bits[i + 5 + size_t(k)];
        }
        if ((ones + Bits[i + 13]) % 2 != 0 || Bits[i + 14] != 1) break;
        out.push_back(b);
        i += 15;
    }
    return out;
}

class WaveMixerLastBit : public WaveMixerFixture {
protected:
    void SetUp() override {
        WaveMixerFixture::SetUp();
        Mixer->SetSampleRate(48000);
        Mixer->SetChannels(2);
        Mixer->SetEncodeToLastBitEnabled(true);
        Reader.Value = {cOddLevel, cOddLevel};
        Streams->Readers.push_back(&Reader);
        Mixer->InitializeToolsStructures(-1);
    }
    void TearDown() override {
        Streams->Readers.clear();
        WaveMixerFixture::TearDown();
    }
    // The lowest bits of the left (Channel 0) or right samples of a block of
    // Frames frames of player A.
    std::vector<int> LowestBits(int Frames, int Channel = 0) {
        const auto block = Fill(Frames * 4);
        std::vector<int> bits;
        for (int f = 0; f < Frames; ++f) bits.push_back(Sample16(block, size_t(f) * 2 + size_t(Channel)) & 1);
        return bits;
    }
    TStandInReader Reader;
};

}  // namespace

TEST_F(WaveMixerLastBit, IdleLineIsZeroOnTheLeftAndTheRightSampleIsUntouched) {
    EXPECT_EQ(LowestBits(480), std::vector<int>(480, 0));
    EXPECT_EQ(LowestBits(480, 1), std::vector<int>(480, 1));
    // Off: the mixed value stays.
    Mixer->SetEncodeToLastBitEnabled(false);
    EXPECT_EQ(LowestBits(48), std::vector<int>(48, 1));
}

TEST_F(WaveMixerLastBit, OneByteIsFramedInFifteenFrames) {
    const uint8_t byte = 0xA5;
    ASSERT_TRUE(Mixer->LBE_AddData(0, 1, 5, &byte, 1));
    const std::vector<int> bits = LowestBits(30);
    const std::vector<int> frame = {1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 15), frame);
    EXPECT_EQ(std::vector<int>(bits.begin() + 15, bits.end()), std::vector<int>(15, 0));
}

TEST_F(WaveMixerLastBit, EntriesWaitForTheirPositionAndLongDataSpansEntries) {
    // 100 frames at 48 kHz are 20833 units: an entry due at 1 ms waits for
    // the 49th frame, and the entry queued behind it waits with it.
    std::vector<uint8_t> data(130);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(Mixer->LBE_AddData(10000, 0, 2, data.data(), int(data.size())));
    const uint8_t tail = 0x3C;
    ASSERT_TRUE(Mixer->LBE_AddData(0, 0, 0, &tail, 1));
    EXPECT_EQ(Mixer->EncodeSerialDataToLastBitStructure().PendingEntries(1), 4);  // 56 + 56 + 18, then 1

    std::vector<int> bits = LowestBits(48 + 131 * 15 + 30);
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 48), std::vector<int>(48, 0));
    bits.erase(bits.begin(), bits.begin() + 48);
    const std::vector<TDecodedByte> decoded = DecodeLastBits(bits);
    ASSERT_EQ(decoded.size(), 131u);  // back to back over the entries' borders
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(decoded[i].Value, data[i]) << i;
        EXPECT_EQ(decoded[i].AddBits, 2);
        EXPECT_EQ(decoded[i].ComNr, 0);
    }
    EXPECT_EQ(decoded.back().Value, tail);
    EXPECT_EQ(Mixer->EncodeSerialDataToLastBitStructure().PendingEntries(1), 0);
}

TEST_F(WaveMixerLastBit, AFullQueueRefusesDataAndKeepsWhatItHolds) {
    zeltest::LogCapture log;
    const uint8_t byte = 0x11;
    // 800 entries fit in a ring of 801.
    for (int i = 0; i < 800; ++i) ASSERT_TRUE(Mixer->LBE_AddData(0, 1, 0, &byte, 1)) << i;
    const uint8_t refused = 0xEE;
    EXPECT_FALSE(Mixer->LBE_AddData(0, 1, 0, &refused, 1));
    EXPECT_EQ(log.CountContaining(QStringLiteral("queue full")), 1);
    // The right channel's queue is another ring; data longer than the free
    // entries is refused whole.
    std::vector<uint8_t> big(56 * 801, 0x22);
    EXPECT_FALSE(Mixer->LBE_AddData(0, 2, 0, big.data(), int(big.size())));
    EXPECT_EQ(Mixer->EncodeSerialDataToLastBitStructure().PendingEntries(0), 0);

    const std::vector<TDecodedByte> decoded = DecodeLastBits(LowestBits(800 * 15));
    ASSERT_EQ(decoded.size(), 800u);
    for (const TDecodedByte& b : decoded) ASSERT_EQ(b.Value, 0x11);
    // Nothing is queued while the encoding is off.
    Mixer->SetEncodeToLastBitEnabled(false);
    EXPECT_FALSE(Mixer->LBE_AddData(0, 1, 0, &byte, 1));
}

TEST_F(WaveMixerLastBit, OnlySixteenBitStereoAt48kHzIsEncoded) {
    zeltest::LogCapture log;
    const uint8_t byte = 0xFF;
    ASSERT_TRUE(Mixer->LBE_AddData(0, 1, 0, &byte, 1));
    Mixer->SetSampleRate(44100);
    EXPECT_EQ(LowestBits(30), std::vector<int>(30, 1));

    Mixer->SetSampleRate(48000);
    Mixer->SetBitsPerSampleFormat(abps32bitFloat);
    const auto block = Fill(8 * 48);
    float f = 0;
    std::memcpy(&f, block.data(), sizeof f);
    EXPECT_FLOAT_EQ(f, float(cOddLevel));  // the float sample is left as mixed
    Fill(8 * 48);
    EXPECT_EQ(log.CountContaining(QStringLiteral("not 16-bit integer")), 1);

    // Back at 16 bits the queued byte is still there.
    Mixer->SetBitsPerSampleFormat(abps16bitInt);
    const std::vector<TDecodedByte> decoded = DecodeLastBits(LowestBits(30));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].Value, 0xFF);
}

// The real output path: the bytes come back out of SDL's disk file.
TEST(WaveMixerLastBitDisk, QueuedBytesAreReadBackFromTheDiskOutput) {
    zeltest::ScopedDataRoot dataRoot;
    transporttest::TTestControl tab;
    TDiskPlaybackRig rig;
    ASSERT_TRUE(rig.Start([](TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t) {}));
    rig.AttachTab(tab, 48000);
    rig.Mixer->SetChannels(2);
    rig.Mixer->SetBitsPerSampleFormat(abps16bitInt);
    rig.Mixer->SetEncodeToLastBitEnabled(true);

    const QByteArray message("device data in the lowest bit");
    rig.Transport->SetStatus(msPaused);
    ASSERT_TRUE(rig.Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    rig.Transport->SetStatus(msPlaying);
    // Queued once playing, after the start has prepared (and reset) the
    // encoder: the bytes go out with the next block filled.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return rig.Mixer->GetPlayPosition() > 2000000; }, 15000));
    ASSERT_TRUE(rig.Mixer->LBE_AddData(0, 1, 3, message.constData(), int(message.size())));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return rig.Mixer->GetPlayPosition() > 30000000; }, 15000));
    rig.Transport->SetStatus(msStopped);
    rig.Transport.reset();  // closing the device finishes the file

    const std::vector<float> left = DiskOutputLeft(rig.Output);
    ASSERT_GT(left.size(), 48000u);
    std::vector<int> bits;
    for (float v : left) bits.push_back(int(std::lround(double(v) * 32768.0)) & 1);
    const std::vector<TDecodedByte> decoded = DecodeLastBits(bits);
    QByteArray read;
    for (const TDecodedByte& b : decoded) {
        read.append(char(b.Value));
        EXPECT_EQ(b.ComNr, 1);
        EXPECT_EQ(b.AddBits, 3);
    }
    EXPECT_EQ(read, message);
    rig.Stop([&] { tab.Project.reset(); });
}
