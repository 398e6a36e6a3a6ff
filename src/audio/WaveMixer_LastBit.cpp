// Device data in the lowest bit of waveplayer A's samples.

#include "audio/WaveMixer_LastBit.h"

#include <algorithm>
#include <cstring>

// Carries queued device bytes into the lowest bits of 16-bit samples through two single-writer,
// single-reader rings. AddData cuts the data into entries and advances the write index;
// EncodeBlock walks the frames and has EncodeBit take one bit per channel from the entry at the
// read index, which moves on once that entry is used up. The encode position, in 100-ns units,
// decides when an entry is due, so Reset has to set it before blocks are encoded from a new place.
int TEncodeSerialDataToLastBitStructure::FreeEntries(const TQueue& Queue) {
    const int w = Queue.WriteIndex.load(std::memory_order_relaxed);
    const int r = Queue.ReadIndex.load(std::memory_order_acquire);
    // Adding cEntries keeps the difference positive after a wrap: w = 2, r = 800 gives 3 used, 797
    // free.
    const int used = (w - r + cEntries) % cEntries;
    // One entry stays empty, so a full ring is told from an empty one.
    return cEntries - 1 - used;
}

int TEncodeSerialDataToLastBitStructure::PendingEntries(int Channel) const {
    const TQueue& q = QueForChannel[static_cast<size_t>(Channel & 1)];
    return cEntries - 1 - FreeEntries(q);
}

bool TEncodeSerialDataToLastBitStructure::AddData(int64_t DestPosition, int DestComNr, int AddBits, const void* Data,
                                                  int DataSize) {
    if (DataSize <= 0 || !Data) return false;
    TQueue& q = QueForChannel[DestComNr < 2 ? 1 : 0];
    // Rounds up, so 100 bytes need 2 entries. Checking the room before the first write keeps a
    // refused call from leaving part of its data queued.
    const int needed = (DataSize + cEntryDataBytes - 1) / cEntryDataBytes;
    if (needed > FreeEntries(q)) return false;
    const auto* bytes = static_cast<const uint8_t*>(Data);
    int w = q.WriteIndex.load(std::memory_order_relaxed);
    for (int offset = 0; offset < DataSize; offset += cEntryDataBytes) {
        const int n = std::min(cEntryDataBytes, DataSize - offset);
        TEntry& e = q.Entries[static_cast<size_t>(w)];
        e.DestPosition = DestPosition;
        e.DestComNr = static_cast<uint8_t>(DestComNr & 0xFF);
        e.AddBits = static_cast<uint8_t>(AddBits & 0xFF);
        e.BitSlotsTotal = n * cSlotsPerByte;
        e.BitSlotsDone = 0;
        std::memcpy(e.Data.data(), bytes + offset, static_cast<size_t>(n));
        w = (w + 1) % cEntries;
        // Published entry by entry: the encoder may start on the first.
        q.WriteIndex.store(w, std::memory_order_release);
    }
    FPreparedToPosition.store(DestPosition);
    return true;
}

// Writes the indexes of both sides, so neither AddData nor EncodeBlock may run meanwhile.
void TEncodeSerialDataToLastBitStructure::Reset(int64_t Position) {
    for (TQueue& q : QueForChannel) {
        q.WriteIndex.store(0);
        q.ReadIndex.store(0);
    }
    FEncodePosition = static_cast<double>(Position);
    FPreparedToPosition.store(Position);
    FDontUseRightChannel.store(true);
}

// The lowest bit of the next frame of Queue: 0 while the queue is empty or
// its next entry is not due yet.
int TEncodeSerialDataToLastBitStructure::EncodeBit(TQueue& Queue) {
    const int r = Queue.ReadIndex.load(std::memory_order_relaxed);
    if (r == Queue.WriteIndex.load(std::memory_order_acquire)) return 0;
    TEntry& e = Queue.Entries[static_cast<size_t>(r)];
    // Entries of one AddData call share their DestPosition, so the later ones are already due when
    // the first ends and follow without a gap.
    if (FEncodePosition < static_cast<double>(e.DestPosition) || e.BitSlotsDone >= e.BitSlotsTotal) return 0;
    tByteNr = e.BitSlotsDone / cSlotsPerByte;
    const int s = e.BitSlotsDone % cSlotsPerByte;
    tBitNr = s - 5;
    int bit = 0;
    if (s == 0) {
        bit = 1;  // start bit
        tParity = false;
    } else if (s == 1) {
        bit = e.DestComNr & 1;
    } else if (s <= 4) {
        bit = (e.AddBits >> (4 - s)) & 1;  // bits 2, 1, 0
    } else if (s <= 12) {
        bit = (e.Data[static_cast<size_t>(tByteNr)] >> (12 - s)) & 1;  // bit 7 first
        if (bit) tParity = !tParity;
    } else if (s == 13) {
        // Set after an odd number of ones: 0x07 has three, so a 1 is sent and the total is even.
        bit = tParity ? 1 : 0;
    } else {
        bit = 1;  // stop bit
    }
    // Only the last bit releases the entry; until then the writer can't reuse its slot.
    if (++e.BitSlotsDone >= e.BitSlotsTotal) Queue.ReadIndex.store((r + 1) % cEntries, std::memory_order_release);
    return bit;
}

void TEncodeSerialDataToLastBitStructure::EncodeBlock(int16_t* Block, int Frames, int SampleRate) {
    if (!Block || Frames <= 0 || SampleRate <= 0) return;
    // Kept as a double because 48000 Hz gives 208.33 units per frame, and a truncated step would
    // drift.
    const double frame = 10000000.0 / SampleRate;
    const bool leftOnly = FDontUseRightChannel.load();
    for (int f = 0; f < Frames; ++f) {
        for (int c = 1; c >= (leftOnly ? 1 : 0); --c) {
            // Channel 1 is the left sample, channel 0 the right one.
            int16_t& sample = Block[static_cast<size_t>(f) * 2 + (c == 1 ? 0 : 1)];
            const int bit = EncodeBit(QueForChannel[static_cast<size_t>(c)]);
            // The old lowest bit is cleared even when nothing is due, so an idle channel reads as
            // zeros and a start bit stands out.
            sample = static_cast<int16_t>((sample & ~1) | bit);
        }
        FEncodePosition += frame;
    }
}
