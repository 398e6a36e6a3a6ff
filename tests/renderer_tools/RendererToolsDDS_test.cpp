// The library's DDS texture reader on small files written by the test: the
// header cases that fail and why, the legacy formats it converts or fixes,
// the image order, and the library's export on a good and a bad file.
#include "renderer_tools/ZEL_Renderer_Tools_DDS.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace {

// Bits of the DDS pixel format's flags field. They tell a reader which of the four-character code,
// bit count, masks or palette describes the pixels.
constexpr uint32_t kFourCC = 0x4, kRGB = 0x40, kAlphaPixels = 0x1, kPal8 = 0x20;
constexpr uint32_t kHeaderFlags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format

// Reads exactly four characters, so Text must hold at least that many. The copy keeps host byte
// order and DDSBytes stores the result little-endian, so on a little-endian machine the characters
// land in the file in reading order.
uint32_t Code(const char* Text) {
    uint32_t v;
    std::memcpy(&v, Text, 4);
    return v;
}

// The defaults describe a valid uncompressed 4 x 4 image with one level, red in the lowest byte.
// Each test changes just the fields its case is about, so a changed default reaches every test
// that builds on it.
struct TDDSHeader {
    uint32_t Flags = kHeaderFlags;
    uint32_t Width = 4, Height = 4, Depth = 0, Mips = 1;
    uint32_t PfFlags = kRGB | kAlphaPixels, FourCC = 0, Bits = 32;
    uint32_t Masks[4] = {0xff, 0xff00, 0xff0000, 0xff000000};
    uint32_t Caps2 = 0;
    // Goes to file offset 68, the tenth of the header's reserved words, which begin at offset 32.
    uint32_t Reserved9 = 0;
    bool DX10 = false;
    uint32_t DX10Format = 28, DX10Dimension = 3, DX10Misc = 0, DX10ArraySize = 1, DX10Misc2 = 0;
};

// Lays out 4 bytes of magic and a 124-byte header, then 20 more bytes when DX10 is set. Offsets
// written as 4 + n are offset n within the header. Fields not put here, such as the pitch, stay
// zero. Data is appended without comparing its length to the header, which lets a test build a
// file that is too short.
QByteArray DDSBytes(const TDDSHeader& H, const QByteArray& Data) {
    QByteArray out(128 + (H.DX10 ? 20 : 0), '\0');
    const auto put = [&out](int Offset, uint32_t V) { qToLittleEndian(V, out.data() + Offset); };
    put(0, Code("DDS "));
    put(4, 124);
    put(8, H.Flags);
    put(12, H.Height);
    put(16, H.Width);
    put(24, H.Depth);
    put(28, H.Mips);
    put(4 + 64, H.Reserved9);
    put(4 + 72, 32);
    // The code "DX10" announces the extra 20 bytes, so it replaces the caller's PfFlags and
    // FourCC.
    put(4 + 76, H.DX10 ? kFourCC : H.PfFlags);
    put(4 + 80, H.DX10 ? Code("DX10") : H.FourCC);
    put(4 + 84, H.Bits);
    for (int i = 0; i < 4; ++i) put(4 + 88 + 4 * i, H.Masks[i]);
    put(4 + 108, H.Caps2);
    if (H.DX10) {
        put(128, H.DX10Format);
        put(132, H.DX10Dimension);
        put(136, H.DX10Misc);
        put(140, H.DX10ArraySize);
        put(144, H.DX10Misc2);
    }
    return out + Data;
}

class RendererToolsDDS : public ::testing::Test {
protected:
    // Each call takes a new name, so files of one test never overwrite each other. The QFile
    // closes, and so flushes, on return, before the caller hands the path to the reader. EXPECT is
    // used because gtest's ASSERT macros cannot stand in a function that returns a value.
    std::string Write(const QByteArray& Bytes) {
        const QString name = FDir.filePath(QStringLiteral("t%1.dds").arg(++FCount));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return QFile::encodeName(name).toStdString();
    }
    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(RendererToolsDDS, BadHeadersFailWithTheirReason) {
    TDDSHeader rgba;  // 4 x 4 R8G8B8A8: 64 bytes of pixels
    TDDSHeader manyMips = rgba;
    // A 64 x 64 image has at most 7 levels (64, 32, 16, 8, 4, 2, 1), so 20 cannot be right.
    manyMips.Width = manyMips.Height = 64;
    manyMips.Mips = 20;
    TDDSHeader fiveFaces = rgba;
    // The cube bit 0x200 with five of the six face bits; 0x8000 is left out. The case still
    // supplies data for six faces, so the refusal cannot come from a lack of bytes.
    fiveFaces.Caps2 = 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;
    TDDSHeader noItems = rgba;
    noItems.DX10 = true;
    noItems.DX10ArraySize = 0;
    TDDSHeader palette = rgba;
    palette.DX10 = true;
    palette.DX10Format = 113;
    TDDSHeader unknownFormat = rgba;
    unknownFormat.PfFlags = kRGB;
    unknownFormat.Bits = 32;
    unknownFormat.Masks[0] = 0x1234;
    TDDSHeader badMagic = rgba;
    QByteArray wrongMagic = DDSBytes(badMagic, QByteArray(64, 'x'));
    // The magic is no field of TDDSHeader, so the finished bytes are changed instead.
    wrongMagic[0] = 'X';
    TDDSHeader formatWithoutSize = rgba;
    formatWithoutSize.DX10 = true;
    formatWithoutSize.DX10Format = 150;

    // Results starting 0x8007 wrap a Win32 error in their low 16 bits: 0x32 is not supported, 0x0D
    // invalid data, 0x26 end of file. A header with no pixels at all fails differently from one
    // whose pixels end early, here 63 of 4 * 4 * 4 = 64 bytes.
    const struct {
        const char* Name;
        QByteArray Bytes;
        ZEL_HRESULT Result;
    } cases[] = {
        {"127 bytes", QByteArray(127, 'D'), ZEL_RT_E_FAIL},
        {"header without data", DDSBytes(rgba, {}), ZEL_RT_E_FAIL},
        {"wrong magic", wrongMagic, ZEL_RT_E_FAIL},
        {"20 mips of 64 x 64", DDSBytes(manyMips, QByteArray(64, 'x')), ZEL_RT_E_INVALIDARG},
        {"five cube faces", DDSBytes(fiveFaces, QByteArray(64 * 6, 'x')), ZEL_HRESULT(0x80070032u)},
        {"DX10 array size 0", DDSBytes(noItems, QByteArray(64, 'x')), ZEL_HRESULT(0x8007000Du)},
        {"DX10 palette format", DDSBytes(palette, QByteArray(64, 'x')), ZEL_HRESULT(0x80070032u)},
        {"DX10 format without a size", DDSBytes(formatWithoutSize, QByteArray(64, 'x')), ZEL_RT_E_INVALIDARG},
        {"unknown legacy masks", DDSBytes(unknownFormat, QByteArray(64, 'x')), ZEL_HRESULT(0x80070032u)},
        {"one byte short", DDSBytes(rgba, QByteArray(63, 'x')), ZEL_HRESULT(0x80070026u)},
    };
    for (const auto& c : cases) {
        // A new object per case, so the emptiness checked below is that of this failed load.
        TZEL_DDS_Texture texture;
        EXPECT_EQ(ZEL_DDS_LoadFromFile(Write(c.Bytes), texture), c.Result) << c.Name;
        EXPECT_EQ(texture.ImageCount(), 0u) << c.Name;
        EXPECT_EQ(texture.Pixels(), nullptr) << c.Name;
    }
    TZEL_DDS_Texture texture;
    EXPECT_EQ(ZEL_DDS_LoadFromFile(FDir.filePath(QStringLiteral("missing.dds")).toStdString(), texture),
              ZEL_HResultFromWin32(ZEL_ERROR_FILE_NOT_FOUND));
}

TEST_F(RendererToolsDDS, LegacyFormatsAreConvertedAndMarked) {
    // One object takes all the loads below, so each must replace what the previous one left.
    TZEL_DDS_Texture texture;

    // 24-bit RGB (file order blue, green, red) becomes R8G8B8A8, opaque.
    TDDSHeader rgb;
    rgb.Width = 2;
    rgb.Height = 1;
    rgb.PfFlags = kRGB;
    rgb.Bits = 24;
    // The masks apply to the little-endian pixel value: bytes 01 02 03 read as 0x030201, so red is
    // 03 and the output is 03 02 01 ff.
    rgb.Masks[0] = 0xff0000;
    rgb.Masks[1] = 0xff00;
    rgb.Masks[2] = 0xff;
    rgb.Masks[3] = 0;
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(rgb, QByteArray("\x01\x02\x03\x04\x05\x06", 6))), texture),
              ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().Format, 28u);
    // The low three bits of MiscFlags2 hold the alpha mode.
    EXPECT_EQ(texture.Metadata().MiscFlags2 & 7, ZEL_DDS_ALPHA_MODE_OPAQUE);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(texture.Pixels()), 8),
              QByteArray("\x03\x02\x01\xff\x06\x05\x04\xff", 8));

    // "DXT2" is BC2 with premultiplied alpha.
    TDDSHeader dxt2;
    dxt2.PfFlags = kFourCC;
    dxt2.FourCC = Code("DXT2");
    // One 4 x 4 BC2 block takes 16 bytes.
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(dxt2, QByteArray(16, 'x'))), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().Format, 74u);
    EXPECT_EQ(texture.Metadata().MiscFlags2 & 7, ZEL_DDS_ALPHA_MODE_PREMULTIPLIED);

    // An 8-bit palette: every index becomes its palette entry.
    TDDSHeader p8;
    p8.Width = 2;
    p8.Height = 1;
    p8.PfFlags = kPal8;
    p8.Bits = 8;
    // 256 entries of 4 bytes stand between the header and the indices. Entry 7 is stored as 11 22
    // 33 44; index 0 gives four zero bytes, alpha included, since the palette's own alpha is kept.
    QByteArray palette(1024, '\0');
    qToLittleEndian<uint32_t>(0x44332211u, palette.data() + 4 * 7);
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(p8, palette + QByteArray("\x07\x00", 2))), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().Format, 28u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(texture.Pixels()), 8),
              QByteArray("\x11\x22\x33\x44\0\0\0\0", 8));

    // "UYVY" is YUY2 with the bytes of every pair swapped.
    TDDSHeader uyvy;
    uyvy.Width = 2;
    uyvy.Height = 1;
    uyvy.PfFlags = kFourCC;
    uyvy.FourCC = Code("UYVY");
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(uyvy, QByteArray("\x01\x02\x03\x04", 4))), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().Format, 107u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(texture.Pixels()), 4), QByteArray("\x02\x01\x04\x03", 4));

    // 32-bit RGB without alpha: alpha set; the sRGB flag of a tool's file
    // makes it the sRGB twin.
    TDDSHeader rgbx;
    rgbx.Width = 1;
    rgbx.Height = 1;
    rgbx.PfFlags = kRGB | 0x40000000u;
    rgbx.Masks[3] = 0;
    // The reader is expected to answer with format 29 instead of 28 for this mark together with
    // the 0x40000000 flag. The color bytes stay as they are; only the fourth, 04, becomes ff.
    rgbx.Reserved9 = Code("NVTT");
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(rgbx, QByteArray("\x01\x02\x03\x04", 4))), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().Format, 29u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(texture.Pixels()), 4), QByteArray("\x01\x02\x03\xff", 4));
}

TEST_F(RendererToolsDDS, ImagesFollowTheFileOrder) {
    TZEL_DDS_Texture texture;
    // A cube of 2 x 2 R8G8B8A8 faces with two mip levels: six items of two
    // images each.
    TDDSHeader cube;
    cube.Width = cube.Height = 2;
    cube.Mips = 2;
    // The cube bit 0x200 plus all six face bits, 0x400 to 0x8000.
    cube.Caps2 = 0xFE00;
    QByteArray data;
    // Each face's levels lie together, 16 bytes then 4, and the letter's case tells the level:
    // face 4 is 'e' at level 0 and 'E' at level 1.
    for (int face = 0; face < 6; ++face) data += QByteArray(16, char('a' + face)) + QByteArray(4, char('A' + face));
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(cube, data)), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.Metadata().ArraySize, 6u);
    EXPECT_TRUE(texture.Metadata().MiscFlags & ZEL_DDS_MISC_TEXTURECUBE);
    ASSERT_EQ(texture.ImageCount(), 12u);
    EXPECT_EQ(texture.PixelSize(), uint64_t(data.size()));
    // The arguments are level, item and slice. Item 6 is one past the last face and must give null
    // rather than a neighbor's image.
    ASSERT_TRUE(texture.Image(1, 4, 0));
    EXPECT_EQ(texture.Image(1, 4, 0)->Width, 1u);
    EXPECT_EQ(texture.Image(1, 4, 0)->Pixels[0], 'E');
    EXPECT_EQ(texture.Image(0, 5, 0)->Pixels[0], 'f');
    EXPECT_EQ(texture.Image(0, 6, 0), nullptr);

    // A 4 x 4 x 4 volume of one byte per pixel (DX10, R8_UNORM) with three
    // levels: 4 + 2 + 1 slices.
    TDDSHeader volume;
    // The header flag that marks the depth field as valid.
    volume.Flags |= 0x800000;
    volume.Depth = 4;
    volume.Mips = 3;
    volume.DX10 = true;
    volume.DX10Format = 61;
    volume.DX10Dimension = 4;
    ASSERT_EQ(ZEL_DDS_LoadFromFile(Write(DDSBytes(volume, QByteArray(64 + 8 + 1, 'v'))), texture), ZEL_RT_S_OK);
    EXPECT_EQ(texture.ImageCount(), 7u);
    ASSERT_TRUE(texture.Image(1, 0, 1));
    // Level 1 is 2 x 2 x 2 at one byte per pixel, so a slice has 4 bytes. Level 2 has a single
    // slice, which makes slice 1 null.
    EXPECT_EQ(texture.Image(1, 0, 1)->SlicePitch, 4u);
    EXPECT_EQ(texture.Image(2, 0, 1), nullptr);
}

TEST_F(RendererToolsDDS, TheLibraryExportReadsAFileAndDiscardsIt) {
    QLibrary library(zeltest::buildDir() + QStringLiteral("/src/libZEL_Renderer_Tools.so"));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    const auto load = reinterpret_cast<TZEL_Renderer_Tools_LoadTexture_FromFile>(
        library.resolve("ZEL_Renderer_Tools_LoadTexture_FromFile"));
    ASSERT_NE(load, nullptr);
    // Kept in named strings because utf16() points into the string's own buffer, which must
    // outlive the call.
    const QString good = QString::fromStdString(Write(DDSBytes(TDDSHeader(), QByteArray(64, 'x'))));
    const QString bad = QString::fromStdString(Write(QByteArray(127, 'x')));
    EXPECT_EQ(load(nullptr, reinterpret_cast<const char16_t*>(good.utf16())), ZEL_RT_S_OK);
    EXPECT_EQ(load(nullptr, reinterpret_cast<const char16_t*>(bad.utf16())), ZEL_RT_E_FAIL);
    EXPECT_EQ(load(nullptr, nullptr), ZEL_RT_E_INVALIDARG);
}

}  // namespace
