/*
 * Translates texture formats between DXGI numbers, Direct3D 9 numbers and text, works out their
 * memory sizes, and turns shader variables into text and back. The tables in the unnamed namespace
 * are searched from the front, so the first match wins. DXGI names come from one lookup,
 * StandardName, which the short names, the full names and the parser share. The two conversions
 * between the families report a format without a partner through DXCheckResult and return 0, the
 * value for unknown. The only changeable state is the set of FOURCC variables, which
 * D3DFormatToString reads at each call.
 */
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include "foundation/QMX_ValueFormatting.h"

#include <QStringList>

// Zero means not set. They are variables rather than constants, so D3DFormatToString takes
// addresses and sees values assigned later.
uint32_t FOURCC_NULL = 0, FOURCC_RESZ = 0, FOURCC_INTZ = 0, FOURCC_RAWZ = 0, FOURCC_DF16 = 0, FOURCC_DF24 = 0;

namespace {

// Standard names without prefix of 0..115.
const char* const DxgiNames0[116] = {"UNKNOWN",
                                     "R32G32B32A32_TYPELESS",
                                     "R32G32B32A32_FLOAT",
                                     "R32G32B32A32_UINT",
                                     "R32G32B32A32_SINT",
                                     "R32G32B32_TYPELESS",
                                     "R32G32B32_FLOAT",
                                     "R32G32B32_UINT",
                                     "R32G32B32_SINT",
                                     "R16G16B16A16_TYPELESS",
                                     "R16G16B16A16_FLOAT",
                                     "R16G16B16A16_UNORM",
                                     "R16G16B16A16_UINT",
                                     "R16G16B16A16_SNORM",
                                     "R16G16B16A16_SINT",
                                     "R32G32_TYPELESS",
                                     "R32G32_FLOAT",
                                     "R32G32_UINT",
                                     "R32G32_SINT",
                                     "R32G8X24_TYPELESS",
                                     "D32_FLOAT_S8X24_UINT",
                                     "R32_FLOAT_X8X24_TYPELESS",
                                     "X32_TYPELESS_G8X24_UINT",
                                     "R10G10B10A2_TYPELESS",
                                     "R10G10B10A2_UNORM",
                                     "R10G10B10A2_UINT",
                                     "R11G11B10_FLOAT",
                                     "R8G8B8A8_TYPELESS",
                                     "R8G8B8A8_UNORM",
                                     "R8G8B8A8_UNORM_SRGB",
                                     "R8G8B8A8_UINT",
                                     "R8G8B8A8_SNORM",
                                     "R8G8B8A8_SINT",
                                     "R16G16_TYPELESS",
                                     "R16G16_FLOAT",
                                     "R16G16_UNORM",
                                     "R16G16_UINT",
                                     "R16G16_SNORM",
                                     "R16G16_SINT",
                                     "R32_TYPELESS",
                                     "D32_FLOAT",
                                     "R32_FLOAT",
                                     "R32_UINT",
                                     "R32_SINT",
                                     "R24G8_TYPELESS",
                                     "D24_UNORM_S8_UINT",
                                     "R24_UNORM_X8_TYPELESS",
                                     "X24_TYPELESS_G8_UINT",
                                     "R8G8_TYPELESS",
                                     "R8G8_UNORM",
                                     "R8G8_UINT",
                                     "R8G8_SNORM",
                                     "R8G8_SINT",
                                     "R16_TYPELESS",
                                     "R16_FLOAT",
                                     "D16_UNORM",
                                     "R16_UNORM",
                                     "R16_UINT",
                                     "R16_SNORM",
                                     "R16_SINT",
                                     "R8_TYPELESS",
                                     "R8_UNORM",
                                     "R8_UINT",
                                     "R8_SNORM",
                                     "R8_SINT",
                                     "A8_UNORM",
                                     "R1_UNORM",
                                     "R9G9B9E5_SHAREDEXP",
                                     "R8G8_B8G8_UNORM",
                                     "G8R8_G8B8_UNORM",
                                     "BC1_TYPELESS",
                                     "BC1_UNORM",
                                     "BC1_UNORM_SRGB",
                                     "BC2_TYPELESS",
                                     "BC2_UNORM",
                                     "BC2_UNORM_SRGB",
                                     "BC3_TYPELESS",
                                     "BC3_UNORM",
                                     "BC3_UNORM_SRGB",
                                     "BC4_TYPELESS",
                                     "BC4_UNORM",
                                     "BC4_SNORM",
                                     "BC5_TYPELESS",
                                     "BC5_UNORM",
                                     "BC5_SNORM",
                                     "B5G6R5_UNORM",
                                     "B5G5R5A1_UNORM",
                                     "B8G8R8A8_UNORM",
                                     "B8G8R8X8_UNORM",
                                     "R10G10B10_XR_BIAS_A2_UNORM",
                                     "B8G8R8A8_TYPELESS",
                                     "B8G8R8A8_UNORM_SRGB",
                                     "B8G8R8X8_TYPELESS",
                                     "B8G8R8X8_UNORM_SRGB",
                                     "BC6H_TYPELESS",
                                     "BC6H_UF16",
                                     "BC6H_SF16",
                                     "BC7_TYPELESS",
                                     "BC7_UNORM",
                                     "BC7_UNORM_SRGB",
                                     "AYUV",
                                     "Y410",
                                     "Y416",
                                     "NV12",
                                     "P010",
                                     "P016",
                                     "420_OPAQUE",
                                     "YUY2",
                                     "Y210",
                                     "Y216",
                                     "NV11",
                                     "AI44",
                                     "IA44",
                                     "P8",
                                     "A8P8",
                                     "B4G4R4A4_UNORM"};

// Returns null for numbers without a name, such as the gap from 116 to 129, and callers use that
// as the test for a known format.
const char* StandardName(DXGI_FORMAT f) {
    // The index is the DXGI number itself, so the order of the table must not change: entry 28 has
    // to be R8G8B8A8_UNORM. Both bounds are tested before the access.
    if (f >= 0 && f <= 115) return DxgiNames0[f];
    switch (f) {
        case 130:
            return "P208";
        case 131:
            return "V208";
        case 132:
            return "V408";
        case 189:
            return "SAMPLER_FEEDBACK_MIN_MIP_OPAQUE";
        case 190:
            return "SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE";
        default:
            return nullptr;
    }
}

// Besides the colours these are X for unused bits, D for depth, S for stencil and E for a shared
// exponent. Letters of video and palette names such as Y, V or P are missing on purpose of the
// rule below: such parts stay as they are.
bool IsChannel(QChar c) { return QStringLiteral("RGBAXDSE").contains(c); }

// "R32G32B32A32" -> "RGBA32": runs of neighbouring channels with the same
// bit count share one count. Parts that are not all channel+count stay.
QString CompressChannels(const QString& Part) {
    // One channel letter with its bit count, kept as text because counts are only compared and
    // written out again.
    struct Ch {
        QChar Letter;
        QString Bits;
    };
    QList<Ch> chans;
    int i = 0;
    while (i < Part.size()) {
        // One foreign letter gives back the whole part, not just the rest: A8P8 stays A8P8
        // although A8 alone would fit.
        if (!IsChannel(Part[i])) return Part;
        Ch c{Part[i], {}};
        ++i;
        while (i < Part.size() && Part[i].isDigit()) c.Bits += Part[i++];
        // A letter without a count is no channel. This keeps BC1 whole, since B is followed by C.
        if (c.Bits.isEmpty()) return Part;
        chans.push_back(c);
    }
    if (chans.isEmpty()) return Part;
    QString out;
    // The count is written only where a run ends, at the last channel or before a different count.
    // R10G10B10A2 has the counts 10, 10, 10, 2 and becomes RGB10A2; B5G6R5 has no equal neighbours
    // and stays.
    for (int k = 0; k < chans.size(); ++k) {
        out += chans[k].Letter;
        if (k + 1 == chans.size() || chans[k + 1].Bits != chans[k].Bits) out += chans[k].Bits;
    }
    return out;
}

// Shortens each part of the standard name and joins the parts without underscores. The result is
// for display; DXGI_FormatFromString does not look up these forms.
QString ShortName(DXGI_FORMAT f) {
    // These have to be caught before the general rule, which would give other texts: 68 is
    // R8G8_B8G8_UNORM and would come out as RG8BG8UN, because each part is compressed on its own.
    switch (f) {
        case 0:
            return QStringLiteral("UKNOWN");
        case 68:
            return QStringLiteral("RGBG8UN");
        case 69:
            return QStringLiteral("GRGB8UN");
        case 89:
            return QStringLiteral("RGBXRBIASA2UN");
        case 92:
            return QStringLiteral("BGRX8UNTL");
        case 189:
            return QStringLiteral("SFMMO");
        case 190:
            return QStringLiteral("SFMRUO");
        default:
            break;
    }
    const char* name = StandardName(f);
    // A number without a name stays readable: 120 gives ui(120).
    if (!name) return QStringLiteral("ui(") + QString::number(f) + QLatin1Char(')');
    static const struct {
        const char* Long;
        const char* Short;
    } words[] = {{"TYPELESS", "TL"}, {"FLOAT", "F"},  {"UINT", "UI"},        {"SINT", "SI"},
                 {"UNORM", "UN"},    {"SNORM", "SN"}, {"SHAREDEXP", "SEXP"}, {"OPAQUE", "O"}};
    QString out;
    for (const QString& part : QString::fromLatin1(name).split(QLatin1Char('_'))) {
        QString p = part;
        bool word = false;
        // The loop may run on after a hit, because none of the short words equals a long one and
        // so p is not replaced twice.
        for (const auto& w : words)
            if (p == QLatin1String(w.Long)) {
                p = QLatin1String(w.Short);
                word = true;
            }
        // R8G8B8A8_UNORM_SRGB gives RGBA8, UN and SRGB, joined to RGBA8UNSRGB. SRGB passes through
        // CompressChannels unchanged, as its S has no count.
        out += word ? p : CompressChannels(p);
    }
    return out;
}

// Sizes by DXGI number; 0 stands for unknown and for formats without a size here, such as 189 and
// 190. For the packed formats 68, 69 and 107 to 109 the result is the size of the element that
// DXGI_GetSurfaceInfo counts for two pixels: 32 bits for 107 are its 4 bytes a pair.
int BitsPerPixel(DXGI_FORMAT f) {
    if (f >= 1 && f <= 4) return 128;
    if (f >= 5 && f <= 8) return 96;
    if ((f >= 9 && f <= 22) || f == 102 || f == 108 || f == 109) return 64;
    if ((f >= 23 && f <= 47) || (f >= 67 && f <= 69) || (f >= 87 && f <= 93) || f == 100 || f == 101 || f == 107)
        return 32;
    if (f == 104 || f == 105 || f == 132) return 24;
    if ((f >= 48 && f <= 59) || f == 85 || f == 86 || f == 114 || f == 115 || f == 130 || f == 131) return 16;
    // Planar formats with chroma at half width and half height: 8 bits of luma and on average 4
    // bits of chroma for each pixel.
    if (f == 103 || f == 106 || f == 110) return 12;
    if ((f >= 60 && f <= 65) || (f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99) ||
        (f >= 111 && f <= 113))
        return 8;
    // Averages over a block of 4 x 4 pixels: 4 bits times 16 pixels are the 8 bytes of a BC1 or
    // BC4 block. The other block formats, listed above with 8 bits, take 16 bytes.
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 4;
    if (f == 66) return 1;
    return 0;
}

// Names carry no D3DFMT_ prefix; D3DFormatFromString cuts it off before it compares.
struct TD3DName {
    D3DFORMAT Format;
    const char* Name;
};

// Serves both directions, number to name and name to number. The first part uses the numbers of
// Direct3D 9, the end four-character codes packed into an integer.
const TD3DName D3DNames[] = {
    {20, "R8G8B8"},
    {21, "A8R8G8B8"},
    {22, "X8R8G8B8"},
    {23, "R5G6B5"},
    {24, "X1R5G5B5"},
    {25, "A1R5G5B5"},
    {26, "A4R4G4B4"},
    {27, "R3G3B2"},
    {28, "A8"},
    {29, "A8R3G3B2"},
    {30, "X4R4G4B4"},
    {31, "A2B10G10R10"},
    {32, "A8B8G8R8"},
    {33, "X8B8G8R8"},
    {34, "G16R16"},
    {35, "A2R10G10B10"},
    {36, "A16B16G16R16"},
    {40, "A8P8"},
    {41, "P8"},
    {50, "L8"},
    {51, "A8L8"},
    {52, "A4L4"},
    {60, "V8U8"},
    {61, "L6V5U5"},
    {62, "X8L8V8U8"},
    {63, "Q8W8V8U8"},
    {64, "V16U16"},
    {67, "A2W10V10U10"},
    {70, "D16_LOCKABLE"},
    {71, "D32"},
    {73, "D15S1"},
    {75, "D24S8"},
    {77, "D24X8"},
    {79, "D24X4S4"},
    {80, "D16"},
    {81, "L16"},
    {82, "D32F_LOCKABLE"},
    {83, "D24FS8"},
    {100, "VERTEXDATA"},
    {101, "INDEX16"},
    {102, "INDEX32"},
    {110, "Q16W16V16U16"},
    {111, "R16F"},
    {112, "G16R16F"},
    {113, "A16B16G16R16F"},
    {114, "R32F"},
    {115, "G32R32F"},
    {116, "A32B32G32R32F"},
    {117, "CxV8U8"},
    {MakeFourCC('U', 'Y', 'V', 'Y'), "UYVY"},
    {MakeFourCC('R', 'G', 'B', 'G'), "R8G8_B8G8"},
    {MakeFourCC('Y', 'U', 'Y', '2'), "YUY2"},
    {MakeFourCC('G', 'R', 'G', 'B'), "G8R8_G8B8"},
    {MakeFourCC('D', 'X', 'T', '1'), "DXT1"},
    {MakeFourCC('D', 'X', 'T', '2'), "DXT2"},
    {MakeFourCC('D', 'X', 'T', '3'), "DXT3"},
    {MakeFourCC('D', 'X', 'T', '4'), "DXT4"},
    {MakeFourCC('D', 'X', 'T', '5'), "DXT5"},
    {MakeFourCC('M', 'E', 'T', '1'), "MULTI2_ARGB8"},
};

// Pairs of formats holding the same pixels in both families.
struct TFormatPair {
    // The sRGB and typeless variants have no entry, so they find no partner: 28 converts to 32,
    // while 29 is reported as an error.
    DXGI_FORMAT Dxgi;
    D3DFORMAT D3D9;
};
// No number occurs twice on either side, so a format found here survives the way there and back:
// 28 becomes 32 and 32 becomes 28. A second entry for a number would never be reached in that
// direction.
const TFormatPair FormatPairs[] = {
    {2, 116},
    {10, 113},
    {11, 36},
    {16, 115},
    {24, 31},
    {28, 32},
    {34, 112},
    {35, 34},
    {40, 82},
    {41, 114},
    {45, 75},
    {54, 111},
    {55, 80},
    {56, 81},
    {61, 50},
    {65, 28},
    {71, MakeFourCC('D', 'X', 'T', '1')},
    {74, MakeFourCC('D', 'X', 'T', '3')},
    {77, MakeFourCC('D', 'X', 'T', '5')},
    {85, 23},
    {86, 25},
    {87, 21},
    {88, 22},
    {100, MakeFourCC('A', 'Y', 'U', 'V')},
    {101, MakeFourCC('Y', '4', '1', '0')},
    {102, MakeFourCC('Y', '4', '1', '6')},
    {103, MakeFourCC('N', 'V', '1', '2')},
    {104, MakeFourCC('P', '0', '1', '0')},
    {105, MakeFourCC('P', '0', '1', '6')},
    {106, MakeFourCC('4', '2', '0', 'O')},
    {107, MakeFourCC('Y', 'U', 'Y', '2')},
    {108, MakeFourCC('Y', '2', '1', '0')},
    {109, MakeFourCC('Y', '2', '1', '6')},
    {110, MakeFourCC('N', 'V', '1', '1')},
    {111, MakeFourCC('A', 'I', '4', '4')},
    {112, MakeFourCC('I', 'A', '4', '4')},
    {113, 41},
    {114, 40},
    {115, 26},
};

// Older formats the pairs above do not name back.
const TFormatPair D3D9Fallback[] = {{87, 21}, {88, 22}, {24, 31}, {24, 35}, {28, 32}, {40, 71}, {40, 82},
                                    {40, 84}, {45, 75}, {45, 77}, {45, 83}, {55, 80}, {10, 113}};

}  // namespace

// True for 0 as well, since UNKNOWN is a name in the table.
bool DXGI_FormatIsNamed(DXGI_FORMAT Format) { return StandardName(Format) != nullptr; }

// An unnamed number still gives a text in both forms: 120 becomes DXGI_FORMAT_unidentified(120),
// or ui(120) when Short is set.
QString DXGI_FormatToString(DXGI_FORMAT Format, bool Short) {
    if (Short) return ShortName(Format);
    const char* name = StandardName(Format);
    return QStringLiteral("DXGI_FORMAT_") +
           (name ? QString::fromLatin1(name)
                 : QStringLiteral("unidentified(") + QString::number(Format) + QLatin1Char(')'));
}

QString DXGI_FormatName(DXGI_FORMAT Format) { return DXGI_FormatToString(Format, false); }

// Expects the standard name without the DXGI_FORMAT_ prefix, in any case: r8g8b8a8_unorm gives 28.
// The text of DXGI_FormatName has the prefix and must lose it first.
DXGI_FORMAT DXGI_FormatFromString(const QString& Name) {
    // Starts at 1 because 0 is also the answer for no match, and runs to 190, the highest named
    // number, with the gaps skipped by the null test.
    for (DXGI_FORMAT f = 1; f <= 190; ++f) {
        const char* name = StandardName(f);
        if (name && Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return f;
    }
    return 0;
}

int DXGI_FormatBitsPerPixel(DXGI_FORMAT Format) { return BitsPerPixel(Format); }

// The bits of the format table in whole bytes (what the texture loader's
// reader reports); 0 for unknown formats.
int DXGI_FormatBytesPerPixel(DXGI_FORMAT Format) { return BitsPerPixel(Format) / 8; }

// The two ranges are BC1 to BC5 and BC6H to BC7; the numbers 85 to 93 between them are ordinary
// BGR formats.
bool DXGI_FormatIsBlockCompressed(DXGI_FORMAT Format) {
    return (Format >= 70 && Format <= 84) || (Format >= 94 && Format <= 99);
}

// Bytes from one row to the next, or from one row of blocks to the next for compressed formats;
// use it together with DXGI_FormatRowCount.
uint64_t DXGI_FormatRowPitch(DXGI_FORMAT Format, uint64_t Width, uint32_t Alignment) {
    // Partly used blocks count in full. A block has 16 pixels, so its bytes are bits * 16 / 8, or
    // bits * 2. Width 10 in BC1 gives 3 blocks of 4 * 2 = 8 bytes, 24 in all. The 64-bit operands
    // keep large widths from overflowing.
    const uint64_t bytes = DXGI_FormatIsBlockCompressed(Format)
                               ? (Width + 3) / 4 * uint64_t(BitsPerPixel(Format)) * 2  // 16 pixels a block
                               : Width * uint64_t(BitsPerPixel(Format) / 8);
    // An alignment of 0 would divide by zero below, so it counts as 1, which leaves the size
    // unchanged.
    const uint64_t a = std::max<uint32_t>(1, Alignment);
    // Rounds up to the next multiple by division, so the alignment need not be a power of two: 24
    // bytes at 256 give 256, and 256 stays 256.
    return (bytes + a - 1) / a * a;
}

// Rows of blocks for compressed formats, rounded up: height 10 gives 3, and height 1 still gives
// 1.
uint32_t DXGI_FormatRowCount(DXGI_FORMAT Format, uint32_t Height) {
    return DXGI_FormatIsBlockCompressed(Format) ? (Height + 3) / 4 : Height;
}

// Handles block-compressed, packed and planar formats only. For others, such as 28, it returns
// E_FAIL before any output is written, so the caller's variables keep their old contents.
HRESULT DXGI_GetSurfaceInfo(int32_t Width, int32_t Height, DXGI_FORMAT Format, uint64_t* NumBytes, uint64_t* RowBytes,
                            uint64_t* NumRows) {
    // Widened before any arithmetic, so the products below are formed in 64 bits.
    const int64_t w = Width, h = Height;
    int64_t row = 0, rows = 0, bytes = 0;
    // Just one of the three becomes non-zero and selects the formula below: bytes of a 4 x 4
    // block, bytes of two packed neighbours, or bytes that two neighbouring pixels take in the
    // luma plane.
    int block = 0, pair = 0, planar = 0;
    const DXGI_FORMAT f = Format;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81))
        block = 8;
    else if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99))
        block = 16;
    else if (f == 68 || f == 69 || f == 107)
        pair = 4;
    else if (f == 108 || f == 109)
        pair = 8;
    else if (f == 103 || f == 106 || f == 130)
        planar = 2;
    else if (f == 104 || f == 105)
        planar = 4;
    else
        return E_FAIL;
    if (block) {
        // A size of 0 or less gives 0 blocks, any other at least 1. Format 71 at 10 x 6 has 3
        // blocks of 8 bytes across, so 24 bytes a row, 2 rows and 48 bytes.
        const int64_t across = w > 0 ? std::max<int64_t>(1, (w + 3) / 4) : 0;
        const int64_t down = h > 0 ? std::max<int64_t>(1, (h + 3) / 4) : 0;
        row = across * block;
        rows = down;
        bytes = row * down;
    } else if (pair) {
        // Two neighbours share their chroma, so an odd width is rounded up to a full pair: width 5
        // with 4 bytes a pair takes 3 pairs, or 12 bytes.
        row = ((w + 1) >> 1) * pair;
        rows = h;
        bytes = row * h;
    } else {
        // The chroma plane follows the luma plane with the same row size and half the rows. Format
        // 103 at 8 x 6 has rows of 8 bytes, 48 + 24 = 72 bytes and 6 + 3 = 9 rows.
        row = ((w + 1) >> 1) * planar;
        bytes = row * h + ((row * h + 1) >> 1);
        rows = h + ((h + 1) >> 1);
    }
    // Each output is optional; pass null for those not needed.
    if (NumBytes) *NumBytes = uint64_t(bytes);
    if (RowBytes) *RowBytes = uint64_t(row);
    if (NumRows) *NumRows = uint64_t(rows);
    return S_OK;
}

// Searches the pairs only, as the fallback list serves the other direction.
D3DFORMAT DXGI_FormatToD3D9(DXGI_FORMAT Format) {
    for (const TFormatPair& p : FormatPairs)
        if (p.Dxgi == Format) return p.D3D9;
    // 0 is a valid way to say unknown and is returned without a report; any other number that gets
    // here has no partner.
    if (Format != 0)
        DXCheckResult(
            E_UNEXPECTED, false, false,
            QStringLiteral("DXGI_FormatToD3D9(") + QString::number(Format) + QStringLiteral("): D3DFMT_UNKNOWN error"));
    return 0;
}

// Several Direct3D 9 formats may end at the same DXGI format, so the way back need not return the
// number it started from.
DXGI_FORMAT D3D9FormatToDXGI(D3DFORMAT Format) {
    if (Format == 0) return 0;
    for (const TFormatPair& p : FormatPairs)
        if (p.D3D9 == Format) return p.Dxgi;
    // Reached by formats such as 77, which becomes 45; DXGI_FormatToD3D9 turns 45 into 75, not 77.
    // Where an entry also stands in the pairs, both lists agree.
    for (const TFormatPair& p : D3D9Fallback)
        if (p.D3D9 == Format) return p.Dxgi;
    DXCheckResult(
        E_UNEXPECTED, false, false,
        QStringLiteral("D3D9FormatToDXGI(") + QString::number(Format) + QStringLiteral("): DXGI_FORMAT_UNKNOWN error"));
    return 0;
}

QString DXGI_RationalToString(const DXGI_RATIONAL& Rational) {
    // Tested first, so a mode without a rate gives a marker text instead of an infinite or
    // undefined quotient.
    if (Rational.Denominator == 0) return QStringLiteral("!0!");
    // Divides in double and narrows only the quotient, since a float cannot hold every 32-bit
    // numerator exactly. 60000 / 1001 gives about 59.94.
    return FloatToStrShort(float(double(Rational.Numerator) / double(Rational.Denominator)), 7);
}

// The number stands in the text beside the name; values outside 0 to 3 give a marker, never an
// empty string.
QString DXGI_ScanlineOrderToString(int32_t Order) {
    switch (Order) {
        case 0:
            return QStringLiteral("UNSPECIFIED(0)");
        case 1:
            return QStringLiteral("PROGRESSIVE(1)");
        case 2:
            return QStringLiteral("UPPER_FIELD_FIRST(2)");
        case 3:
            return QStringLiteral("LOWER_FIELD_FIRST(3)");
        default:
            return QStringLiteral("!UNDEFINED!");
    }
}

// As with the scanline order, a value outside the known range, here 0 to 2, gives the marker.
QString DXGI_ScalingToString(int32_t Scaling) {
    switch (Scaling) {
        case 0:
            return QStringLiteral("UNSPECIFIED(0)");
        case 1:
            return QStringLiteral("CENTERED(1)");
        case 2:
            return QStringLiteral("STRETCHED(2)");
        default:
            return QStringLiteral("!UNDEFINED!");
    }
}

// Tells 0, a format that is switched off, from a non-zero number that neither the table nor the
// FOURCC variables know.
QString D3DFormatToString(D3DFORMAT Format) {
    if (Format == 0) return QStringLiteral("unknown (off)");
    for (const TD3DName& n : D3DNames)
        if (n.Format == Format) return QString::fromLatin1(n.Name);
    // Holds addresses, so the comparison below uses the values the variables have at the time of
    // this call.
    const struct {
        uint32_t* Code;
        const char* Name;
    } specials[] = {{&FOURCC_NULL, "FOURCC_NULL"}, {&FOURCC_RESZ, "FOURCC_RESZ"}, {&FOURCC_INTZ, "FOURCC_INTZ"},
                    {&FOURCC_RAWZ, "FOURCC_RAWZ"}, {&FOURCC_DF16, "FOURCC_DF16"}, {&FOURCC_DF24, "FOURCC_DF24"}};
    // Searched after the table, so a number listed in D3DNames keeps that name.
    for (const auto& s : specials)
        if (*s.Code != 0 && *s.Code == Format) return QString::fromLatin1(s.Name);
    return QStringLiteral("unknown");
}

// Reverses D3DFormatToString for the names in the table. The FOURCC_ names and the texts for
// unknown formats are not recognised and give 0.
D3DFORMAT D3DFormatFromString(const QString& Name) {
    QString rest = Name;
    const int p = rest.indexOf(QStringLiteral("D3DFMT_"));
    // 7 is the length of D3DFMT_. Text in front of the prefix goes as well, and the prefix must be
    // in capitals, while the name after it may be in any case: D3DFMT_a8r8g8b8 gives 21.
    if (p >= 0) rest = rest.mid(p + 7);
    if (rest.isEmpty()) return 0;
    for (const TD3DName& n : D3DNames)
        if (rest.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) return n.Format;
    // The table lists these two codes as R8G8_B8G8 and G8R8_G8B8, so their plain four-letter
    // spellings need their own test.
    if (rest.compare(QStringLiteral("RGBG"), Qt::CaseInsensitive) == 0) return MakeFourCC('R', 'G', 'B', 'G');
    if (rest.compare(QStringLiteral("GRGB"), Qt::CaseInsensitive) == 0) return MakeFourCC('G', 'R', 'G', 'B');
    return 0;
}

// A float because planar video formats need a fraction of a byte; 0 means the format is not known
// here, so test before dividing by it.
float D3DFormatBytesPerPixel(D3DFORMAT f) {
    // Reads exactly four characters, so each code in the lists below must have at least that many.
    auto fc = [](const char* s) { return MakeFourCC(s[0], s[1], s[2], s[3]); };
    // Turns each code into a number and compares it with f, so codes can stand beside plain format
    // numbers in one condition.
    auto in = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (fc(c) == f) return true;
        return false;
    };
    if (f == 116) return 16;
    if (f == 36 || f == 110 || f == 113 || f == 115 || in({"Y416"})) return 8;
    if (f == 79 || in({"RGB0"})) return 6;
    if (f == 21 || f == 22 || (f >= 31 && f <= 35) || (f >= 62 && f <= 64) || f == 67 || f == 71 || f == 75 ||
        f == 77 || f == 82 || f == 83 || f == 102 || f == 112 || f == 114 ||
        in({"DXT2", "DXT3", "DXT4", "DXT5", "GRGB", "RGBG", "Y410", "AYUV", "v210", "v410"}))
        return 4;
    if (f == 20 || in({"P010", "P016", "Y210", "Y216", "P210", "P216"})) return 3;
    if ((f >= 23 && f <= 26) || f == 29 || f == 30 || f == 40 || f == 51 || f == 60 || f == 61 || f == 70 || f == 73 ||
        f == 80 || f == 81 || f == 101 || f == 111 || in({"DXT1", "YUY2", "UYVY"}))
        return 2;
    // For NV12 that is one byte of luma and half a byte of shared chroma, the same 12 bits that
    // BitsPerPixel gives for its partner 103.
    if (in({"NV12", "YV12", "YV24", "444P"})) return 1.5f;
    if (f == 27 || f == 28 || f == 41 || f == 50 || f == 52 || f == 117) return 1;
    return 0;
}

// Does not check the range; ShaderVarIndexFromName does so on the way back.
QString ShaderVarName(int Index) { return QStringLiteral("SV[") + QString::number(Index) + QLatin1Char(']'); }

// Takes the number between the brackets and ignores what stands before or after them, so SV[3],
// [3] and a plain 3 all give 3. On failure Index is overwritten too, so the caller cannot rely on
// its earlier value.
bool ShaderVarIndexFromName(const QString& Name, TQMX_ShaderVarID& Index) {
    QString rest = Name;
    const int open = rest.indexOf(QLatin1Char('['));
    if (open >= 0) rest = rest.mid(open + 1);
    // Searched after the front has been cut off, so a closing bracket before the opening one does
    // no harm.
    const int close = rest.indexOf(QLatin1Char(']'));
    if (close >= 0) rest.truncate(close);
    bool ok = false;
    int n = rest.toInt(&ok, 10);
    // toInt returns 0 when it fails, which would pass as variable 0; -1 makes the range test
    // reject it.
    if (!ok) n = -1;
    if (n >= 0 && n < QMX_ShaderVarCount) {
        Index = TQMX_ShaderVarID(n);
        return true;
    }
    Index = TQMX_ShaderVarID(-1);  // 255 as an unsigned byte
    return false;
}

// Builds one line from up to four components and takes their names from Descr.
QString ShaderVarValuesToString(const TQMX_Value4& Values, const TQMX_ShaderVarDescr& Descr, bool OnlyNonZero,
                                bool OneDigit, bool WithDescriptions, bool ShowCalcType,
                                TQMX_ShaderVarCalcType CalcType) {
    QString result;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        QString part;
        const float v = Values.Float[i];
        // NaN compares unequal to 0 and counts as a value here, while -0.0 counts as zero.
        if (!OnlyNonZero || v != 0) {
            if (WithDescriptions) {
                part = Descr.ValueBaseDescription(i, false, true);
                // A component without a description is left out together with its value, because
                // part stays empty and is skipped below.
                if (!part.isEmpty()) part += QStringLiteral(": ") + FloatToStrTrim(v, true, 7, OneDigit);
            }
        } else if (WithDescriptions) {
            part = Descr.ValueBaseDescription(i, true, true);
        }
        if (part.isEmpty()) continue;
        // Written before each part except the first, so skipped components leave no stray
        // separators, wherever they stand.
        if (any) result += QStringLiteral(",   ");
        result += part;
        any = true;
    }
    // With OnlyNonZero an empty result stays empty, so the caller can still test for nothing to
    // show; otherwise the sign is added even to an empty text. Any type other than svctAdd is
    // shown as a multiplication.
    if (ShowCalcType && (!OnlyNonZero || !result.isEmpty()))
        result += CalcType == svctAdd ? QStringLiteral(" (+)") : QStringLiteral(" (*)");
    return result;
}
