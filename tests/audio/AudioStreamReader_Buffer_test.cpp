// The renderer filter's window over the source: samples are written at their
// own offsets, a sample before the window slides it back, one far before it
// restarts it, and only supported formats are taken.

#include "audio/AudioStreamReader.h"
#include "foundation/Global_StartupManager.h"

#include <gtest/gtest.h>

#include <cstring>

class TAudioStreamReaderTestAccess {
public:
    static int64_t Start(TQMX_AudioStreamReader& R) { return R.FPreparedSamplebufferStartPos; }
    static int64_t End(TQMX_AudioStreamReader& R) { return R.FPreparedSamplebufferEndPos; }
    static int64_t Frames(TQMX_AudioStreamReader& R) { return R.FPreparedSamplebufferNumSamplesInside; }
    // Frame i of the buffer (mono 16-bit).
    static int16_t Frame(TQMX_AudioStreamReader& R, int64_t I) {
        int16_t v;
        std::memcpy(&v, R.FPreparedSamplebuffer.data() + 2 * I, 2);
        return v;
    }
};

namespace {

using TBufAccess = TAudioStreamReaderTestAccess;
constexpr int64_t cBufMs = 10000;

// Mono 16-bit at 1000 Hz: one frame per millisecond, every frame = Value.
DShow::TDSAudioSample bufferSample(int64_t StartMs, int Frames, int16_t Value) {
    DShow::TDSAudioSample s;
    s.Start = StartMs * cBufMs;
    s.Format.Channels = 1;
    s.Format.SampleRate = 1000;
    s.Format.BitsPerSample = 16;
    s.Format.Supported = true;
    s.Format.Caps = "audio/x-raw, format=S16LE, channels=1, rate=1000";
    s.Data.resize(Frames * 2);
    for (int i = 0; i < Frames; ++i) std::memcpy(s.Data.data() + 2 * i, &Value, 2);
    return s;
}

TEST(AudioStreamReaderBuffer, WindowOverlapsSlidesAndRestarts) {
    ApplicationIsShuttingDown.store(false);
    // A reader without a source: its thread loads nothing.
    TQMX_AudioStreamReader r(nullptr, astNone, -1, -1, nullptr, false, QString(), 0);
    TQMX_AudioStreamReader_DSServerRendererFilter f(&r);
    auto put = [&](int64_t StartMs, int Frames, int16_t Value) {
        const auto s = bufferSample(StartMs, Frames, Value);
        ASSERT_TRUE(f.CheckMediaType(s.Format));
        f.DoRenderSample(s);
    };
    put(1100, 50, 1);  // 1100..1150 ms
    EXPECT_EQ(TBufAccess::Start(r), 1100 * cBufMs);
    EXPECT_EQ(TBufAccess::End(r), 1150 * cBufMs);
    EXPECT_EQ(TBufAccess::Frames(r), 50);
    put(1150, 50, 2);  // appended
    put(1120, 10, 3);  // over data already there, at its own offset
    EXPECT_EQ(TBufAccess::Frames(r), 100);
    EXPECT_EQ(TBufAccess::Frame(r, 19), 1);
    EXPECT_EQ(TBufAccess::Frame(r, 20), 3);
    EXPECT_EQ(TBufAccess::Frame(r, 29), 3);
    EXPECT_EQ(TBufAccess::Frame(r, 30), 1);
    EXPECT_EQ(TBufAccess::Frame(r, 50), 2);
    // A sample 20 ms before the window slides it back by 20 frames; the same
    // number of frames falls off its end.
    put(1080, 20, 4);
    EXPECT_EQ(TBufAccess::Start(r), 1080 * cBufMs);
    EXPECT_EQ(TBufAccess::End(r), 1180 * cBufMs);
    EXPECT_EQ(TBufAccess::Frame(r, 0), 4);
    EXPECT_EQ(TBufAccess::Frame(r, 19), 4);
    EXPECT_EQ(TBufAccess::Frame(r, 20), 1);
    EXPECT_EQ(TBufAccess::Frame(r, 40), 3);
    EXPECT_EQ(TBufAccess::Frame(r, 70), 2);
    // One that ends before the window start minus its length restarts it.
    put(0, 10, 5);
    EXPECT_EQ(TBufAccess::Start(r), 0);
    EXPECT_EQ(TBufAccess::End(r), 10 * cBufMs);
    EXPECT_EQ(TBufAccess::Frames(r), 10);
    EXPECT_EQ(TBufAccess::Frame(r, 9), 5);

    // Formats: interleaved integer PCM and 32-bit float of up to 21
    // channels; nothing else.
    auto fmt = bufferSample(0, 1, 0).Format;
    fmt.Channels = 21;
    EXPECT_TRUE(f.CheckMediaType(fmt));
    fmt.Channels = 22;
    EXPECT_FALSE(f.CheckMediaType(fmt));
    fmt.Channels = 2;
    fmt.Supported = false;  // planar, 64-bit float, big endian
    EXPECT_FALSE(f.CheckMediaType(fmt));
}

}  // namespace
