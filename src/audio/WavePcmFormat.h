#pragma once
// The 16-bit PCM format and block sizes of the editor's wave player and
// recorder.

#include <cstdint>

struct TWavePcmFormat {
    int Channels = 2;
    int SamplesPerSec = 44100;
    int AvgBytesPerSec = 176400;
    int BlockAlign = 4;
    int BitsPerSample = 16;

    // 16 bits of Channels channels at SampleRate.
    void Set(int AChannels, int SampleRate) {
        Channels = AChannels;
        SamplesPerSec = SampleRate;
        BlockAlign = AChannels * 2;
        AvgBytesPerSec = SampleRate * BlockAlign;
        BitsPerSample = 16;
    }
};

// A ring of Count blocks stays below 1 MiB: the block size (and its length
// in ms, where one is set) shrinks to fit.
inline void WaveLimitBlockSize(int Count, int& BlockSize, int& BlockSizeMS, const TWavePcmFormat& Format) {
    if (int64_t(Count) * BlockSize >= 1048576) {
        BlockSize = 1048575 / Count;
        if (BlockSizeMS > 0 && Format.BlockAlign > 0 && Format.SamplesPerSec > 0)
            BlockSizeMS = 1048575 / Count / Format.BlockAlign * 1000 / Format.SamplesPerSec;
    }
}

// The bytes of whole frames for a block of BlockSizeMS; Value where no length
// in ms is set.
inline int WaveBlockSizeOfMS(int Value, int BlockSizeMS, const TWavePcmFormat& Format) {
    const int align = Format.BlockAlign;
    if (BlockSizeMS > 0 && align > 0) return align * int(int64_t(BlockSizeMS) * Format.AvgBytesPerSec / 1000 / align);
    return Value;
}
