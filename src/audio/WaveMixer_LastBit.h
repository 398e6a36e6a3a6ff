#pragma once
// Device data in the lowest bit of waveplayer A's samples: a framed byte
// stream (start bit, channel bit, three additional bits, eight data bits
// with even parity, stop bit: 15 frames a byte) written into the left
// sample (queue 1) and, optionally, the right sample (queue 0) of every
// frame of 16-bit stereo blocks at 48 kHz.
//
// One writer (LBE_AddData) and one reader (the encoder, on player A's
// thread or an export's) meet in each queue's ring; the ring's indexes are
// atomic and an entry is published only after it is written.

#include <array>
#include <atomic>
#include <cstdint>

class TEncodeSerialDataToLastBitStructure {
public:
    static constexpr int cEntries = 801;
    static constexpr int cEntryDataBytes = 56;
    static constexpr int cSlotsPerByte = 15;

    struct TEntry {
        uint8_t DestComNr = 0;
        uint8_t AddBits = 0;
        int64_t DestPosition = 0;
        int BitSlotsDone = 0;
        int BitSlotsTotal = 0;
        std::array<uint8_t, cEntryDataBytes> Data{};
    };
    struct TQueue {
        std::array<TEntry, cEntries> Entries{};
        std::atomic<int> WriteIndex{0};
        std::atomic<int> ReadIndex{0};
    };

    // Queues DataSize bytes for the channel DestComNr (below 2: left, else
    // right) from DestPosition on. Data longer than one entry spans as many
    // entries as it needs, sent back to back. False, and nothing queued,
    // when the queue has no room for all of it.
    bool AddData(int64_t DestPosition, int DestComNr, int AddBits, const void* Data, int DataSize);
    // Empties both queues; encoding starts at Position with the left sample
    // only.
    void Reset(int64_t Position);
    // Writes the lowest bits of Frames frames of 16-bit stereo samples
    // (left, right) at Block; each frame advances the position by one frame
    // at SampleRate.
    void EncodeBlock(int16_t* Block, int Frames, int SampleRate);

    double EncodePosition() const { return FEncodePosition; }
    int64_t PreparedToPosition() const { return FPreparedToPosition.load(); }
    bool DontUseRightChannel() const { return FDontUseRightChannel.load(); }
    // Entries queued and not yet sent completely.
    int PendingEntries(int Channel) const;

private:
    static int FreeEntries(const TQueue& Queue);
    int EncodeBit(TQueue& Queue);

    std::array<TQueue, 2> QueForChannel;
    bool tParity = false;
    int tByteNr = 0;
    int tBitNr = 0;
    double FEncodePosition = 0.0;
    std::atomic<int64_t> FPreparedToPosition{0};
    std::atomic<bool> FDontUseRightChannel{true};
};
