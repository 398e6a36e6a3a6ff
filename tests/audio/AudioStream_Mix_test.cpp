// The mix arithmetic of a stream reader on buffers made in the test.

#include "audio/AudioStream_Mix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

FAudioWaveFormatExtensible mixTestFormat(int Channels, int Rate, int Bits, bool Float) {
    FAudioWaveFormatExtensible f{};
    f.Format.wFormatTag = Float ? 3 : 1;
    f.Format.nChannels = uint16_t(Channels);
    f.Format.nSamplesPerSec = uint32_t(Rate);
    f.Format.wBitsPerSample = uint16_t(Bits);
    f.Format.nBlockAlign = uint16_t(Channels * Bits / 8);
    return f;
}

// A job over a float buffer of Frames frames of Channels channels where
// channel c holds (c + 1) / 100, mixed 1:1 at 1000 Hz from source 0.
TAudioStreamMixJob mixTestJob(std::vector<float>& Buffer, std::vector<TSample64>& Block, int InChannels,
                              int OutChannels, int Frames) {
    Buffer.assign(size_t(Frames * InChannels), 0.0f);
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < InChannels; ++c) Buffer[size_t(f * InChannels + c)] = float(c + 1) / 100.0f;
    Block.assign(size_t(Frames), TSample64{});
    TAudioStreamMixJob j;
    j.Buffer = reinterpret_cast<const uint8_t*>(Buffer.data());
    j.Frames = Frames;
    j.InFormat = mixTestFormat(InChannels, 1000, 32, true);
    j.OutFormat = mixTestFormat(OutChannels, 1000, 32, true);
    j.Dur = 10000000;
    j.StreamDuration = 10000000;
    j.SourceEnd = int64_t(Frames) * 10000;
    j.MixingEnd = j.SourceEnd;
    j.Block = Block.data();
    j.NumSamplesRequested = Frames;
    return j;
}

// Sources and outputs of up to 21 channels: the 11 x 11 matrix is read only
// inside its bounds; channels beyond it pass one to one.
TEST(AudioStreamMix, WideSourcesStayInsideTheMatrix) {
    float matrix[121] = {};
    for (int i = 0; i < 11; ++i) matrix[i * 11 + i] = 1.0f;
    matrix[0 * 11 + 1] = 0.5f;  // input 0 also into output 1
    const struct { int In, Out; } Cases[] = {{2, 2}, {11, 11}, {12, 2}, {21, 21}, {1, 21}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.In << " -> " << C.Out);
        std::vector<float> buffer;
        std::vector<TSample64> block;
        TAudioStreamMixJob j = mixTestJob(buffer, block, C.In, C.Out, 100);
        j.Matrix = matrix;
        EXPECT_EQ(AudioStreamMix(j), 100);
        for (int o = 0; o < C.Out; ++o) {
            double want = o < C.In ? (o + 1) / 100.0 : 0.0;
            if (o == 1) want += 0.5 * 0.01;
            EXPECT_NEAR(block[50].F[o], want, 1e-6) << "output " << o;
        }
    }
    EXPECT_EQ(AudioStreamMatrixFactor(matrix, 20, 20), 1.0f);
    EXPECT_EQ(AudioStreamMatrixFactor(matrix, 20, 3), 0.0f);
    EXPECT_EQ(AudioStreamMatrixFactor(matrix, 3, 15), 0.0f);
}

TEST(AudioStreamMix, DurationLimitsAndFades) {
    std::vector<float> buffer;
    std::vector<TSample64> block;
    // A stream that gives no duration is not silenced by it; the end of its
    // decoding bounds the mix.
    TAudioStreamMixJob j = mixTestJob(buffer, block, 1, 1, 100);
    j.StreamDuration = 0;
    EXPECT_EQ(AudioStreamMix(j), 100);
    j.EndOfStreamPosition = 50 * 10000;
    block.assign(100, TSample64{});
    EXPECT_EQ(AudioStreamMix(j), 51);
    EXPECT_NE(block[49].F[0], 0.0);
    EXPECT_EQ(block[60].F[0], 0.0);
    // PlayFromPos after the block's start: the part before stays untouched.
    j = mixTestJob(buffer, block, 1, 1, 100);
    j.PlayFromPos = 40 * 10000;
    AudioStreamMix(j);
    EXPECT_EQ(block[39].F[0], 0.0);
    EXPECT_NEAR(block[40].F[0], 0.01, 1e-6);
    // A fade-in over the first 100 ms of the media.
    j = mixTestJob(buffer, block, 1, 1, 100);
    j.FadeInTime = 100 * 10000;
    AudioStreamMix(j);
    EXPECT_NEAR(block[50].F[0], 0.005, 1e-6);
}

TEST(AudioStreamMix, HermiteInterpolationAndEdgeFrames) {
    // 16-bit mono frames 0, 8192, 16384, 24576 (0, .25, .5, .75).
    const int16_t frames[] = {0, 8192, 16384, 24576};
    const auto fmt = mixTestFormat(1, 1000, 16, false);
    const auto* data = reinterpret_cast<const uint8_t*>(frames);
    float v[21];
    // A straight line stays straight between inner frames.
    AudioStreamInterpolateFrame(data, 4, fmt, 1, 0.5, v);
    EXPECT_NEAR(v[0], 0.375, 1e-6);
    // The first and the last frame are taken as they are.
    AudioStreamInterpolateFrame(data, 4, fmt, 0, 0.5, v);
    EXPECT_NEAR(v[0], 0.0, 1e-6);
    AudioStreamInterpolateFrame(data, 4, fmt, 3, 0.5, v);
    EXPECT_NEAR(v[0], 0.75, 1e-6);
    // Frame 2 has one frame after it: the end tangent is y1 - y0.
    AudioStreamInterpolateFrame(data, 4, fmt, 2, 0.5, v);
    EXPECT_NEAR(v[0], 0.625, 1e-6);
}

}  // namespace
