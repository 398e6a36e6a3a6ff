// Media type and subtype names and the format-block views.
#include "renderer_foundation/QMX_Renderer_MediaTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Turns media types into text and into typed pointers to their format blocks, and checks both on
// blocks built by hand. Code packs four characters with the first in the lowest byte, so a shorter
// name needs padding, as in "smc ". FourCCGuid makes a subtype from such a code or from a small
// number. The views point into the caller's bytes, so a block has to outlive them, and its stated
// size decides which views are given.
uint32_t Code(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

TEST(MediaTypeNames, Subtypes) {
    struct Case {
        TQMX_GUID Guid;
        bool Short;
        const char* Name;
    };
    // Changing Data2 breaks the common FourCC pattern. The GUID is then printed in full, though
    // its first part still spells ABCD: 44434241.
    TQMX_GUID odd = FourCCGuid(Code("ABCD"));
    odd.Data2 = 7;
    // Known codes get a name of their own, and an unknown one such as ABCD is shown as its four
    // characters. 0x1234 has no name and does not form four characters, so its text is empty.
    const Case cases[] = {
        {FourCCGuid(Code("H264")), false, "(MF)H264"},
        {FourCCGuid(Code("ABCD")), false, "ABCD"},
        {FourCCGuid(Code("YUY2")), false, "YUY2"},
        {FourCCGuid(Code("smc ")), false, "QTSmc"},
        {FourCCGuid(0x1234), false, ""},
        {FourCCGuid(0x0014), false, "(MF)RGB24"},
        {FourCCGuid(0x0055), false, "MPEGLAYER3"},
        {FourCCGuid(0x0001), false, "PCM"},
        {FourCCGuid(Code("WMVP")), false, "Windows Media Image 9 (WMVP)"},
        {FourCCGuid(Code("WMVP")), true, "WM Image 9 (WMVP)"},
        {MEDIATYPE_Stream, false, "UnKnown {E436EB83-524F-11CE-9F53-0020AF0BA770}"},
        {odd, false, "UnKnown {44434241-0007-0010-8000-00AA00389B71}"},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaSubTypeToString(c.Guid, c.Short), c.Name);
}

TEST(MediaTypeNames, WholeTypes) {
    std::vector<uint8_t> vih(88, 0);
    TQMX_VideoInfoHeader h{};
    h.AvgTimePerFrame = 400000;  // 25 fps
    h.bmiHeader.biWidth = 1920;
    h.bmiHeader.biHeight = 1080;
    h.bmiHeader.biBitCount = 16;
    h.bmiHeader.biCompression = Code("YUY2");
    std::memcpy(vih.data(), &h, sizeof h);
    TQMX_MediaType video{MEDIATYPE_Video, FourCCGuid(Code("YUY2")), FORMAT_VideoInfo, 88, vih.data()};
    EXPECT_EQ(MediaTypeToString(video, false),
              "Major Type: Video - Sub Type: YUY2, Format: VideoInfo YUY2 1920x1080, 16 bits");
    EXPECT_EQ(MediaTypeToString(video, true), "YUY2 VI: 1920x1080, 16 bits");

    // The numbers agree with one another: 2 channels x 16 bits = 4 bytes a block, and 48000 x 4 =
    // 192000 bytes a second.
    TQMX_WaveFormatEx w{1, 2, 48000, 192000, 4, 16, 0};
    TQMX_MediaType audio{MEDIATYPE_Audio, FourCCGuid(1), FORMAT_WaveFormatEx, 18, reinterpret_cast<uint8_t*>(&w)};
    EXPECT_EQ(MediaTypeToString(audio, false),
              "Major Type: Audio - Sub Type: PCM, Format:  WaveFormatTag: PCM(48000 Hertz, 16 Bits, 2 Channels)");
    EXPECT_EQ(MediaTypeToString(audio, true), "PCM (48000Hz, 16bit, 2c)");

    // A block too small for its header: no sizes are read.
    video.cbFormat = 20;
    EXPECT_EQ(MediaTypeToString(video, true), "YUY2 VI: ");
}

TEST(MediaTypeNames, FormatBlockViews) {
    std::vector<uint8_t> block(136, 0);
    TQMX_VideoInfoHeader h{};
    h.AvgTimePerFrame = 333667;
    std::memcpy(block.data(), &h, sizeof h);
    TQMX_MediaInfoTypePointers p;
    // One byte less than the 88 needed: no view is given, not even a partial one.
    TQMX_MediaType video{MEDIATYPE_Video, FourCCGuid(Code("NV12")), FORMAT_VideoInfo, 87, block.data()};
    EXPECT_FALSE(MediaTypeToMediaInfoTypePointers(video, p));
    EXPECT_EQ(p.FVideoInfoHeader, nullptr);
    video.cbFormat = 88;
    EXPECT_TRUE(MediaTypeToMediaInfoTypePointers(video, p));
    EXPECT_EQ(static_cast<void*>(p.FVideoInfoHeader), block.data());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.FbmiHeader), block.data() + 48);
    // The frame time counts units of 100 ns, so the rate is 10000000 / 333667, about 29.97.
    EXPECT_NEAR(p.GetVideoFPS(), 29.97f, 1e-2);

    video.formattype = FORMAT_MPEG2Video;
    video.cbFormat = 136;
    EXPECT_TRUE(MediaTypeToMediaInfoTypePointers(video, p));
    EXPECT_NE(p.FMPEG2VideoInfo, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.FbmiHeader), block.data() + 72);
    // The same p is used again, so the call has to clear the view left from the previous type.
    EXPECT_EQ(p.FVideoInfoHeader, nullptr);

    TQMX_MediaType audio{MEDIATYPE_Audio, FourCCGuid(1), FORMAT_WaveFormatEx, 18, block.data()};
    EXPECT_TRUE(MediaTypeToMediaInfoTypePointers(audio, p));
    EXPECT_NE(p.FWaveFormatEx, nullptr);
    EXPECT_EQ(p.FWaveFormatExtensible, nullptr);
    // At 18 bytes the plain header fits, and the extensible one needs 40. The size alone decides,
    // as the format type stays the same.
    audio.cbFormat = 40;
    EXPECT_TRUE(MediaTypeToMediaInfoTypePointers(audio, p));
    EXPECT_NE(p.FWaveFormatExtensible, nullptr);
    audio.pbFormat = nullptr;
    EXPECT_FALSE(MediaTypeToMediaInfoTypePointers(audio, p));
    // Without a video header there is no frame time to divide by, and the rate is 0.
    EXPECT_EQ(p.GetVideoFPS(), 0.0f);
}
