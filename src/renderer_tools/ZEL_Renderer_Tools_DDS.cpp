/*
 * Reads a DDS file into one block of pixel memory and a list of images that point into it. The
 * exported function calls ZEL_DDS_LoadFromFile, which calls DDSLoad; that turns the header into a
 * TZEL_DDS_TexMetadata, either from the DX10 extension or by a match in the legacy table. The
 * description is validated, laid out and compared with the file's length before
 * TZEL_DDS_Texture::Initialize takes pixel memory. Loader and texture both get image order and
 * pitches from DDSLayout, so they must keep sharing it. Legacy rows are then copied as they are,
 * fixed in place or expanded from a second buffer.
 */
#include "renderer_tools/ZEL_Renderer_Tools_DDS.h"

#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"
#include "renderer_tools/ZEL_Renderer_Tools_Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// The codes tell causes apart: kDDSEndOfFile means the file holds fewer pixel bytes than its
// header calls for, kDDSArithmeticOverflow that a pitch or the total does not fit in 64 bits.
constexpr ZEL_HRESULT kDDSInvalidData = ZEL_HResultFromWin32(13);          // 0x8007000D
constexpr ZEL_HRESULT kDDSNotSupported = ZEL_HResultFromWin32(50);         // 0x80070032
constexpr ZEL_HRESULT kDDSFileTooLarge = ZEL_HResultFromWin32(223);        // 0x800700DF
constexpr ZEL_HRESULT kDDSEndOfFile = ZEL_HResultFromWin32(38);            // 0x80070026
constexpr ZEL_HRESULT kDDSArithmeticOverflow = ZEL_HResultFromWin32(534);  // 0x80070216

// The first character lands in the lowest byte, which matches what DDSWord reads from the file on
// a little-endian machine: 'D','D','S',' ' gives 0x20534444. The casts through uint8_t keep a
// negative char from spreading its sign over the higher bytes.
constexpr uint32_t DDSFourCC(char A, char B, char C, char D) {
    return uint32_t(uint8_t(A)) | uint32_t(uint8_t(B)) << 8 | uint32_t(uint8_t(C)) << 16 | uint32_t(uint8_t(D)) << 24;
}

// Pixel-format flags of the file.
constexpr uint32_t kDDPFAlphaPixels = 0x1, kDDPFAlpha = 0x2, kDDPFFourCC = 0x4, kDDPFPal8 = 0x20, kDDPFRGB = 0x40,
                   kDDPFLuminance = 0x20000, kDDPFBumpDuDv = 0x80000;

// How a legacy format is converted: E expand, N no alpha, S swizzle, P
// premultiplied alpha.
enum : uint32_t { kConvExpand = 1, kConvNoAlpha = 2, kConvSwizzle = 4, kConvPremultiplied = 8 };
// The source of an expansion.
enum class TDDSLegacySource { None, RGB888, R3G3B2, A8R3G3B2, P8, A8P8, A4L4 };

// One row pairs what a header may say (Flags to AMask) with what the loader makes of it (Format,
// Conversion, Source). Source matters only when Conversion has kConvExpand.
struct TDDSLegacyFormat {
    uint32_t Format;
    uint32_t Conversion;
    TDDSLegacySource Source;
    uint32_t Flags;
    uint32_t FourCC;
    uint32_t BitCount;
    uint32_t RMask, GMask, BMask, AMask;
};

// Rows are tried from the top and the first match wins, so order counts when two rows could accept
// the same header. Several headers may lead to one Format: DXT2 and DXT3 both give 74 and differ
// only in kConvPremultiplied. Format 28 is reached with real alpha, without alpha, and by
// expansion from smaller pixels.
const TDDSLegacyFormat kDDSLegacyFormats[] = {
    {71, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0},
    {74, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('D', 'X', 'T', '3'), 0, 0, 0, 0, 0},
    {77, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('D', 'X', 'T', '5'), 0, 0, 0, 0, 0},
    {74, kConvPremultiplied, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('D', 'X', 'T', '2'), 0, 0, 0, 0, 0},
    {77, kConvPremultiplied, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('D', 'X', 'T', '4'), 0, 0, 0, 0, 0},
    {80, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '4', 'U'), 0, 0, 0, 0, 0},
    {81, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '4', 'S'), 0, 0, 0, 0, 0},
    {83, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '5', 'U'), 0, 0, 0, 0, 0},
    {84, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '5', 'S'), 0, 0, 0, 0, 0},
    {80, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('A', 'T', 'I', '1'), 0, 0, 0, 0, 0},
    {83, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0},
    {95, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '6', 'H'), 0, 0, 0, 0, 0},
    {98, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('B', 'C', '7', 'L'), 0, 0, 0, 0, 0},
    {68, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('R', 'G', 'B', 'G'), 0, 0, 0, 0, 0},
    {69, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('G', 'R', 'G', 'B'), 0, 0, 0, 0, 0},
    {87, 0, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {88, 0, TDDSLegacySource::None, kDDPFRGB, 0, 32, 0xff0000, 0xff00, 0xff, 0},
    {28, 0, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {28, kConvNoAlpha, TDDSLegacySource::None, kDDPFRGB, 0, 32, 0xff, 0xff00, 0xff0000, 0},
    {35, 0, TDDSLegacySource::None, kDDPFRGB, 0, 32, 0xffff, 0xffff0000, 0, 0},
    {24, kConvSwizzle, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 32, 0x3ff, 0xffc00, 0x3ff00000,
     0xc0000000},
    {24, 0, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {28, kConvExpand | kConvNoAlpha, TDDSLegacySource::RGB888, kDDPFRGB, 0, 24, 0xff0000, 0xff00, 0xff, 0},
    {85, 0, TDDSLegacySource::None, kDDPFRGB, 0, 16, 0xf800, 0x7e0, 0x1f, 0},
    {86, 0, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {86, kConvNoAlpha, TDDSLegacySource::None, kDDPFRGB, 0, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {28, kConvExpand, TDDSLegacySource::A8R3G3B2, kDDPFRGB | kDDPFAlphaPixels, 0, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {85, kConvExpand, TDDSLegacySource::R3G3B2, kDDPFRGB, 0, 8, 0xe0, 0x1c, 0x3, 0},
    {61, 0, TDDSLegacySource::None, kDDPFLuminance, 0, 8, 0xff, 0, 0, 0},
    {56, 0, TDDSLegacySource::None, kDDPFLuminance, 0, 16, 0xffff, 0, 0, 0},
    {49, 0, TDDSLegacySource::None, kDDPFLuminance | kDDPFAlphaPixels, 0, 16, 0xff, 0, 0, 0xff00},
    {49, 0, TDDSLegacySource::None, kDDPFLuminance | kDDPFAlphaPixels, 0, 8, 0xff, 0, 0, 0xff00},
    {65, 0, TDDSLegacySource::None, kDDPFAlpha, 0, 8, 0, 0, 0, 0xff},
    {11, 0, TDDSLegacySource::None, kDDPFFourCC, 36, 0, 0, 0, 0, 0},
    {13, 0, TDDSLegacySource::None, kDDPFFourCC, 110, 0, 0, 0, 0, 0},
    {54, 0, TDDSLegacySource::None, kDDPFFourCC, 111, 0, 0, 0, 0, 0},
    {34, 0, TDDSLegacySource::None, kDDPFFourCC, 112, 0, 0, 0, 0, 0},
    {10, 0, TDDSLegacySource::None, kDDPFFourCC, 113, 0, 0, 0, 0, 0},
    {41, 0, TDDSLegacySource::None, kDDPFFourCC, 114, 0, 0, 0, 0, 0},
    {16, 0, TDDSLegacySource::None, kDDPFFourCC, 115, 0, 0, 0, 0, 0},
    {2, 0, TDDSLegacySource::None, kDDPFFourCC, 116, 0, 0, 0, 0, 0},
    {41, 0, TDDSLegacySource::None, kDDPFRGB, 0, 32, 0xffffffff, 0, 0, 0},
    {28, kConvExpand, TDDSLegacySource::A8P8, kDDPFPal8 | kDDPFAlphaPixels, 0, 16, 0, 0, 0, 0},
    {28, kConvExpand, TDDSLegacySource::P8, kDDPFPal8, 0, 8, 0, 0, 0, 0},
    {115, 0, TDDSLegacySource::None, kDDPFRGB | kDDPFAlphaPixels, 0, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {115, kConvNoAlpha, TDDSLegacySource::None, kDDPFRGB, 0, 16, 0xf00, 0xf0, 0xf, 0},
    {115, kConvExpand, TDDSLegacySource::A4L4, kDDPFLuminance | kDDPFAlphaPixels, 0, 8, 0xf, 0, 0, 0xf0},
    {107, 0, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0},
    {107, kConvSwizzle, TDDSLegacySource::None, kDDPFFourCC, DDSFourCC('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0},
    {51, 0, TDDSLegacySource::None, kDDPFBumpDuDv, 0, 16, 0xff, 0xff00, 0, 0},
    {31, 0, TDDSLegacySource::None, kDDPFBumpDuDv, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {37, 0, TDDSLegacySource::None, kDDPFBumpDuDv, 0, 32, 0xffff, 0xffff0000, 0, 0},
};
// Adding or removing a row breaks the build until this count is changed with it.
static_assert(sizeof kDDSLegacyFormats / sizeof kDDSLegacyFormats[0] == 52, "the legacy table");

// The header's side of the match. DDSLoad fills it by position from seven consecutive words, so
// the order of the fields must stay that of the file.
struct TDDSPixelFormat {
    uint32_t Flags, FourCC, BitCount, RMask, GMask, BMask, AMask;
};

// Returns the first table row that fits, or null when the format is unknown. Pf is taken by value,
// so clearing bits here leaves the caller's flags intact; DDSLoad still tests 0x40000000 on its
// own copy afterwards.
const TDDSLegacyFormat* DDSFindLegacyFormat(TDDSPixelFormat Pf, bool NVTT) {
    // With the NVTT tag the two top flag bits carry extra information. They have to go before the
    // exact comparison of flags below, or no row without a four-character code would match.
    if (NVTT) Pf.Flags &= ~0xC0000000u;
    for (const TDDSLegacyFormat& row : kDDSLegacyFormats) {
        // When both sides use a four-character code, the code alone decides; bit count, masks and
        // other flags are ignored.
        if ((row.Flags & kDDPFFourCC) && (Pf.Flags & kDDPFFourCC)) {
            if (row.FourCC == Pf.FourCC) return &row;
            continue;
        }
        // Flags must be equal here, not merely overlap. This also keeps a header with a
        // four-character code away from the mask rows.
        if (row.Flags != Pf.Flags) continue;
        // The alpha mask is compared only where the row has alpha. A 32-bit RGB header without the
        // alpha flag therefore still gives format 88 when its unused alpha mask holds leftover
        // bits.
        const bool alpha = row.Flags & kDDPFAlphaPixels;
        if (row.Flags & kDDPFPal8) {
            if (row.BitCount == Pf.BitCount) return &row;
        } else if (row.Flags & kDDPFAlpha) {
            if (row.BitCount == Pf.BitCount && row.AMask == Pf.AMask) return &row;
        } else if (row.Flags & kDDPFLuminance) {
            if (row.BitCount == Pf.BitCount && row.RMask == Pf.RMask && (!alpha || row.AMask == Pf.AMask)) return &row;
        } else if (row.Flags & kDDPFBumpDuDv) {
            if (row.BitCount == Pf.BitCount && row.RMask == Pf.RMask && row.GMask == Pf.GMask &&
                row.BMask == Pf.BMask && row.AMask == Pf.AMask)
                return &row;
        } else if (row.Flags & kDDPFRGB) {
            if (row.BitCount == Pf.BitCount && row.RMask == Pf.RMask && row.GMask == Pf.GMask &&
                row.BMask == Pf.BMask && (!alpha || row.AMask == Pf.AMask))
                return &row;
        }
    }
    return nullptr;
}

// Maps a format to its sRGB counterpart. A format not listed comes back unchanged, so the caller
// need not ask first whether a counterpart exists.
uint32_t DDSSrgbTwin(uint32_t Format) {
    switch (Format) {
        case 28:
            return 29;
        case 71:
            return 72;
        case 74:
            return 75;
        case 77:
            return 78;
        case 87:
            return 91;
        case 88:
            return 93;
        case 98:
            return 99;
        default:
            return Format;
    }
}

// Both helpers return true when the result fits in 64 bits. The operands are passed by value, so
// Out may be the same variable as A, as in the running sum of DDSLayout.
bool DDSMul(uint64_t A, uint64_t B, uint64_t& Out) { return !__builtin_mul_overflow(A, B, &Out); }
bool DDSAdd(uint64_t A, uint64_t B, uint64_t& Out) { return !__builtin_add_overflow(A, B, &Out); }

// Bits per pixel as stored in the file, passed to DDSLayout as BitsOverride for expanded formats.
// Zero means no override, so the pitches then follow the format itself.
uint32_t DDSLegacySourceBits(TDDSLegacySource Source) {
    switch (Source) {
        case TDDSLegacySource::RGB888:
            return 24;
        case TDDSLegacySource::A8R3G3B2:
        case TDDSLegacySource::A8P8:
            return 16;
        case TDDSLegacySource::R3G3B2:
        case TDDSLegacySource::P8:
        case TDDSLegacySource::A4L4:
            return 8;
        default:
            return 0;
    }
}

// The images of a description in file order, with the pitches of the format
// (or of BitsOverride); false when a size overflows or the format has no rule.
bool DDSLayout(const TZEL_DDS_TexMetadata& M, uint32_t BitsOverride, std::vector<TZEL_DDS_Image>& Images,
               uint64_t& Size) {
    Images.clear();
    Size = 0;
    // Appends one image and adds its slice pitch to the total. Pixels is not set here; Initialize
    // fills it in once memory exists.
    const auto add = [&](uint64_t W, uint64_t H) {
        TZEL_DDS_Image image;
        image.Width = W;
        image.Height = H;
        image.Format = M.Format;
        if (!ZEL_DDS_ComputePitch(M.Format, W, H, BitsOverride, image.RowPitch, image.SlicePitch)) return false;
        if (!DDSAdd(Size, image.SlicePitch, Size)) return false;
        Images.push_back(image);
        return true;
    };
    // A volume is stored mip by mip, with the slices of a level together, and depth halves along
    // with width and height. A 4x4x4 volume with three mips gives 4 + 2 + 1 = 7 images.
    // TZEL_DDS_Texture::Image counts in the same order, so the two must change together.
    if (M.Dimension == 4) {
        uint64_t w = M.Width, h = M.Height, d = M.Depth;
        for (uint64_t mip = 0; mip < M.MipLevels; ++mip) {
            for (uint64_t slice = 0; slice < d; ++slice)
                if (!add(w, h)) return false;
            w = std::max<uint64_t>(1, w / 2);
            h = std::max<uint64_t>(1, h / 2);
            d = std::max<uint64_t>(1, d / 2);
        }
        return true;
    }
    // Other textures are stored item by item, each with its whole mip chain before the next item
    // starts; the faces of a cube are simply items.
    for (uint64_t item = 0; item < M.ArraySize; ++item) {
        uint64_t w = M.Width, h = M.Height;
        for (uint64_t mip = 0; mip < M.MipLevels; ++mip) {
            if (!add(w, h)) return false;
            w = std::max<uint64_t>(1, w / 2);
            h = std::max<uint64_t>(1, h / 2);
        }
    }
    return true;
}

// The mip levels of a full chain for these extents.
uint64_t DDSFullChain(uint64_t W, uint64_t H, uint64_t D) {
    // The chain ends when the largest extent reaches 1, and smaller extents stay at 1 meanwhile.
    // For 8x4x1 the levels are 8x4, 4x2, 2x1 and 1x1, so the result is 4.
    uint64_t levels = 1;
    while (W > 1 || H > 1 || D > 1) {
        W = std::max<uint64_t>(1, W / 2);
        H = std::max<uint64_t>(1, H / 2);
        D = std::max<uint64_t>(1, D / 2);
        ++levels;
    }
    return levels;
}

// Checks a description before sizes are computed from it. Both the loader and Initialize call it,
// so a texture built directly by other code meets the same rules. Dimension 2 is one row high, 3
// is flat and 4 is a volume, which cannot be an array.
ZEL_HRESULT DDSValidate(const TZEL_DDS_TexMetadata& M) {
    if (M.Format < 1 || M.Format > 190) return ZEL_RT_E_INVALIDARG;
    if (M.Format >= 111 && M.Format <= 114) return kDDSNotSupported;
    switch (M.Dimension) {
        case 2:
            if (M.Width < 1 || M.Height != 1 || M.Depth != 1 || M.ArraySize < 1) return ZEL_RT_E_INVALIDARG;
            break;
        case 3:
            if (M.Width < 1 || M.Height < 1 || M.Depth != 1 || M.ArraySize < 1) return ZEL_RT_E_INVALIDARG;
            // ArraySize counts faces, not cubes, so two cubes are 12 items and a count such as 8
            // is refused.
            if ((M.MiscFlags & ZEL_DDS_MISC_TEXTURECUBE) && M.ArraySize % 6 != 0) return ZEL_RT_E_INVALIDARG;
            break;
        case 4:
            if (M.Width < 1 || M.Height < 1 || M.Depth < 1 || M.ArraySize != 1) return ZEL_RT_E_INVALIDARG;
            break;
        default:
            return kDDSNotSupported;
    }
    // Depth lengthens the chain only for volumes. An 8x4 texture may have 1 to 4 levels; a fifth
    // would repeat the 1x1 level.
    if (M.MipLevels < 1 || M.MipLevels > DDSFullChain(M.Width, M.Height, M.Dimension == 4 ? M.Depth : 1))
        return ZEL_RT_E_INVALIDARG;
    return ZEL_RT_S_OK;
}

// Widens a small channel by repeating its bits from the top down, so that zero stays zero and the
// largest value becomes the largest value. Value 5 (101) from 3 to 8 bits is placed at shifts 5, 2
// and -1: 10100000, 10100 and 10 combine to 10110110, or 182. Value must fit in From bits.
uint8_t DDSWiden(uint32_t Value, int From, int To) {
    uint32_t out = 0;
    int filled = 0;
    while (filled < To) {
        const int shift = To - filled - From;
        out |= shift >= 0 ? Value << shift : Value >> -shift;
        filled += From;
    }
    return uint8_t(out & ((1u << To) - 1));
}

// Expands one scanline of a legacy format into the texture's format.
void DDSExpandRow(TDDSLegacySource Source, const uint8_t* In, uint64_t InPitch, uint8_t* Out, uint64_t OutPitch,
                  const uint32_t* Palette) {
    // Pixels are written and read through memcpy because a row in the source buffer may start at
    // an address not aligned for a 16-bit or 32-bit access.
    const auto put32 = [&](uint64_t X, uint32_t V) { std::memcpy(Out + X * 4, &V, 4); };
    const auto put16 = [&](uint64_t X, uint16_t V) { std::memcpy(Out + X * 2, &V, 2); };
    const auto get16 = [&](uint64_t X) {
        uint16_t v;
        std::memcpy(&v, In + X * 2, 2);
        return v;
    };
    switch (Source) {
        case TDDSLegacySource::RGB888:
            // The pixel count is the smaller of what the two pitches can hold, so neither row is
            // overrun. The file stores the channel of mask 0xff first and format 28 wants the one
            // of mask 0xff0000 first, so bytes 0 and 2 change places, and alpha is set to full.
            for (uint64_t x = 0, n = std::min(InPitch / 3, OutPitch / 4); x < n; ++x)
                put32(x,
                      uint32_t(In[x * 3 + 2]) | uint32_t(In[x * 3 + 1]) << 8 | uint32_t(In[x * 3]) << 16 | 0xFF000000u);
            break;
        case TDDSLegacySource::R3G3B2:
            for (uint64_t x = 0, n = std::min(InPitch, OutPitch / 2); x < n; ++x) {
                const uint8_t v = In[x];
                // The byte splits into 3, 3 and 2 bits, widened to the 5, 6 and 5 bits of the
                // 16-bit result. 0xFF becomes 0xFFFF.
                const uint32_t r = DDSWiden(v >> 5, 3, 5), g = DDSWiden((v >> 2) & 7, 3, 6), b = DDSWiden(v & 3, 2, 5);
                put16(x, uint16_t(r << 11 | g << 5 | b));
            }
            break;
        case TDDSLegacySource::A8R3G3B2:
            for (uint64_t x = 0, n = std::min(InPitch / 2, OutPitch / 4); x < n; ++x) {
                const uint16_t v = get16(x);
                const uint32_t r = DDSWiden((v >> 5) & 7, 3, 8), g = DDSWiden((v >> 2) & 7, 3, 8),
                               b = DDSWiden(v & 3, 2, 8);
                // The high byte of the 16-bit source is already a full 8-bit alpha and moves up
                // unchanged, while the colour bits come from the low byte.
                put32(x, r | g << 8 | b << 16 | uint32_t(v >> 8) << 24);
            }
            break;
        case TDDSLegacySource::P8:
            // An index is one byte and the palette has 256 entries, so the lookup stays in range
            // whatever the file holds.
            for (uint64_t x = 0, n = std::min(InPitch, OutPitch / 4); x < n; ++x) put32(x, Palette[In[x]]);
            break;
        case TDDSLegacySource::A8P8:
            for (uint64_t x = 0, n = std::min(InPitch / 2, OutPitch / 4); x < n; ++x) {
                const uint16_t v = get16(x);
                put32(x, Palette[v & 0xFF] | uint32_t(v >> 8) << 24);
            }
            break;
        case TDDSLegacySource::A4L4:
            for (uint64_t x = 0, n = std::min(InPitch, OutPitch / 2); x < n; ++x) {
                const uint8_t v = In[x];
                // Multiplying the low nibble by 0x111 copies it into the three colour channels,
                // and the high nibble becomes alpha. 0x93 gives 0x333 | 0x9000 = 0x9333.
                put16(x, uint16_t((v & 0xF) * 0x111 | (v >> 4) << 12));
            }
            break;
        case TDDSLegacySource::None:
            break;
    }
}

// Fixes one scanline read directly (no alpha, swizzle); Format is the
// table's, also when the texture took its sRGB twin.
void DDSFixRow(uint32_t Format, uint32_t Conversion, uint8_t* Row, uint64_t Pitch) {
    // These formats have room for alpha but the file declared none, so the unused bits are forced
    // to opaque. In 86 alpha is the top bit and in 115 the top four bits of a little-endian 16-bit
    // pixel, hence the second byte of the pair.
    if (Conversion & kConvNoAlpha) {
        if (Format == 28)
            for (uint64_t x = 0; x + 4 <= Pitch; x += 4) Row[x + 3] = 0xFF;
        else if (Format == 86)
            for (uint64_t x = 0; x + 2 <= Pitch; x += 2) Row[x + 1] |= 0x80;
        else if (Format == 115)
            for (uint64_t x = 0; x + 2 <= Pitch; x += 2) Row[x + 1] |= 0xF0;
    }
    if (Conversion & kConvSwizzle) {
        if (Format == 24) {
            for (uint64_t x = 0; x + 4 <= Pitch; x += 4) {
                uint32_t v;
                std::memcpy(&v, Row + x, 4);
                // Exchanges the 10-bit fields at bits 0 and 20 while the mask keeps the middle
                // field and the two alpha bits. 0x000003FF becomes 0x3FF00000.
                v = (v & 0xC00FFC00u) | (v & 0x3FFu) << 20 | (v >> 20 & 0x3FFu);
                std::memcpy(Row + x, &v, 4);
            }
        } else if (Format == 107) {
            // Swapping the bytes of each pair turns UYVY order into YUY2 order, which the table
            // gives the same format.
            for (uint64_t x = 0; x + 2 <= Pitch; x += 2) std::swap(Row[x], Row[x + 1]);
        }
    }
}

// Counts rows as they lie in memory, by dividing the pitches; a zero row pitch gives 0 instead of
// a division by zero.
uint64_t DDSScanlines(const TZEL_DDS_Image& Image) { return Image.RowPitch ? Image.SlicePitch / Image.RowPitch : 0; }

// Must run before another call can change errno. A value with no mapping, including 0, becomes the
// general failure.
ZEL_HRESULT DDSErrnoResult() {
    if (errno == ENOENT || errno == ENOTDIR) return ZEL_HResultFromWin32(ZEL_ERROR_FILE_NOT_FOUND);
    if (errno == EACCES) return ZEL_HResultFromWin32(5);
    return ZEL_RT_E_FAIL;
}

// Copies four bytes in the machine's own byte order, with no need for Offset to be aligned. The
// caller must make sure that Offset + 4 bytes exist.
uint32_t DDSWord(const uint8_t* Bytes, size_t Offset) {
    uint32_t v;
    std::memcpy(&v, Bytes + Offset, 4);
    return v;
}

// Does the work behind ZEL_DDS_LoadFromFile and may throw std::bad_alloc, which that function
// catches. Once Initialize has succeeded, the failure returns below release the texture first, so
// the caller does not get a half-filled one.
ZEL_HRESULT DDSLoad(const std::string& Path, TZEL_DDS_Texture& Texture) {
    // Clears an error left by earlier calls, which DDSErrnoResult would otherwise report as the
    // reason for a failed open.
    errno = 0;
    std::ifstream file(Path, std::ios::binary);
    if (!file) return DDSErrnoResult();
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(Path, error);
    if (error) return ZEL_RT_E_FAIL;
    if (fileSize >= (uint64_t(1) << 32)) return kDDSFileTooLarge;
    // 128 is the 4-byte magic plus the 124-byte header, the least a DDS file can have.
    if (fileSize < 128) return ZEL_RT_E_FAIL;

    uint8_t head[148] = {};
    // Asks for 148 bytes at once, enough for the DX10 extension as well. A file without the
    // extension may be shorter, which is why got is tested against 128 here and against 148 only
    // where the extension is used.
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const uint64_t got = uint64_t(file.gcount());
    if (got < 128) return kDDSInvalidData;
    // A short read leaves the stream in a failed state, and the later seek and reads would then do
    // nothing.
    file.clear();
    // The header follows the 4-byte magic.
    const uint8_t* h = head + 4;
    if (DDSWord(head, 0) != DDSFourCC('D', 'D', 'S', ' ') || DDSWord(h, 0) != 124 || DDSWord(h, 72) != 32)
        return ZEL_RT_E_FAIL;
    const uint32_t headerFlags = DDSWord(h, 4);
    const TDDSPixelFormat pf{DDSWord(h, 76), DDSWord(h, 80), DDSWord(h, 84), DDSWord(h, 88),
                             DDSWord(h, 92), DDSWord(h, 96), DDSWord(h, 100)};
    const uint32_t caps2 = DDSWord(h, 108);
    constexpr uint32_t kHeightFlag = 0x2, kVolumeFlag = 0x800000;

    TZEL_DDS_TexMetadata m;
    // A count of zero in the header means that no chain was stored, so the top level still counts
    // as one.
    m.MipLevels = std::max<uint32_t>(1, DDSWord(h, 24));
    uint64_t offset = 128;
    const TDDSLegacyFormat* legacy = nullptr;
    if ((pf.Flags & kDDPFFourCC) && pf.FourCC == DDSFourCC('D', 'X', '1', '0')) {
        if (got < 148) return ZEL_RT_E_FAIL;
        const uint8_t* dx10 = head + 128;
        m.ArraySize = DDSWord(dx10, 12);
        if (m.ArraySize == 0) return kDDSInvalidData;
        m.Format = DDSWord(dx10, 0);
        if (m.Format < 1 || m.Format > 190 || (m.Format >= 111 && m.Format <= 114)) return kDDSNotSupported;
        const uint32_t misc = DDSWord(dx10, 8);
        // The cube flag is taken out here and put back only for dimension 3, so it does not reach
        // the checks for other shapes.
        m.MiscFlags = misc & ~ZEL_DDS_MISC_TEXTURECUBE;
        m.MiscFlags2 = DDSWord(dx10, 16);
        switch (DDSWord(dx10, 4)) {
            case 2:
                // The height word counts only when the header flags declare it; then it has to be
                // 1 for a one-dimensional texture.
                if ((headerFlags & kHeightFlag) && DDSWord(h, 8) != 1) return kDDSInvalidData;
                m.Dimension = 2;
                m.Width = DDSWord(h, 12);
                m.Height = m.Depth = 1;
                break;
            case 3:
                m.Dimension = 3;
                m.Width = DDSWord(h, 12);
                m.Height = DDSWord(h, 8);
                m.Depth = 1;
                if (misc & ZEL_DDS_MISC_TEXTURECUBE) {
                    m.MiscFlags |= ZEL_DDS_MISC_TEXTURECUBE;
                    // The extension counts cubes while the metadata counts faces: an array size of
                    // 2 becomes 12.
                    m.ArraySize *= 6;
                }
                break;
            case 4:
                if (!(headerFlags & kVolumeFlag)) return kDDSInvalidData;
                if (m.ArraySize > 1) return kDDSNotSupported;
                m.Dimension = 4;
                m.Width = DDSWord(h, 12);
                m.Height = DDSWord(h, 8);
                m.Depth = DDSWord(h, 20);
                break;
            default:
                return kDDSInvalidData;
        }
        offset = 148;
    } else {
        m.ArraySize = 1;
        m.Width = DDSWord(h, 12);
        m.Height = DDSWord(h, 8);
        if (headerFlags & kVolumeFlag) {
            m.Dimension = 4;
            m.Depth = DDSWord(h, 20);
        } else {
            m.Dimension = 3;
            m.Depth = 1;
            if (caps2 & 0x200) {
                // Bit 0x200 marks a cube and the six bits above it name its faces. A partial cube
                // is refused because the layout expects six items.
                if ((caps2 & 0xFE00) != 0xFE00) return kDDSNotSupported;
                m.MiscFlags |= ZEL_DDS_MISC_TEXTURECUBE;
                m.ArraySize = 6;
            }
        }
        const bool nvtt = DDSWord(h, 64) == DDSFourCC('N', 'V', 'T', 'T');
        legacy = DDSFindLegacyFormat(pf, nvtt);
        if (!legacy) return kDDSNotSupported;
        // Only the texture takes the sRGB format. The table row keeps its own, which DDSFixRow
        // compares against later.
        m.Format = nvtt && (pf.Flags & 0x40000000u) ? DDSSrgbTwin(legacy->Format) : legacy->Format;
        // The low three bits of MiscFlags2 hold the alpha mode, so they are cleared before the new
        // mode is set and the other bits survive.
        if (legacy->Conversion & kConvNoAlpha) m.MiscFlags2 = (m.MiscFlags2 & ~7u) | ZEL_DDS_ALPHA_MODE_OPAQUE;
        if (legacy->Conversion & kConvPremultiplied)
            m.MiscFlags2 = (m.MiscFlags2 & ~7u) | ZEL_DDS_ALPHA_MODE_PREMULTIPLIED;
    }

    uint32_t palette[256] = {};
    const bool paletted =
        legacy && (legacy->Source == TDDSLegacySource::P8 || legacy->Source == TDDSLegacySource::A8P8);
    // The first read took 148 bytes, while legacy pixels or a palette start at 128, so the
    // position has to be set again.
    file.seekg(std::streamoff(offset));
    // The palette of 256 four-byte entries lies between the header and the pixels and moves the
    // pixel start from 128 to 1152.
    if (paletted) {
        file.read(reinterpret_cast<char*>(palette), sizeof palette);
        if (file.bad()) return DDSErrnoResult();
        if (uint64_t(file.gcount()) < sizeof palette) return ZEL_RT_E_FAIL;
        offset += sizeof palette;
    }
    // Has to come before the subtraction, which would wrap to a huge value if offset were past the
    // end.
    if (offset >= fileSize) return ZEL_RT_E_FAIL;
    const uint64_t remaining = fileSize - offset;

    const ZEL_HRESULT valid = DDSValidate(m);
    if (valid != ZEL_RT_S_OK) return valid;
    // The sizes are checked against the file before any pixel memory is
    // taken: a header cannot make the reader allocate what the file lacks.
    std::vector<TZEL_DDS_Image> layout;
    uint64_t needed = 0;
    const bool expand = legacy && (legacy->Conversion & kConvExpand);
    // For an expanded format the sizes are those of the file's pixels, not the texture's. A 24-bit
    // row of 10 pixels takes 30 bytes here but 40 in the texture.
    if (!DDSLayout(m, expand ? DDSLegacySourceBits(legacy->Source) : 0, layout, needed))
        return ZEL_RendererTools_BitsPerPixel(m.Format) ? kDDSArithmeticOverflow : ZEL_RT_E_INVALIDARG;
    // Bytes beyond the last image are accepted; only a shortage is an error.
    if (remaining < needed) return kDDSEndOfFile;

    const ZEL_HRESULT allocated = Texture.Initialize(m);
    if (allocated != ZEL_RT_S_OK) return allocated;

    if (expand) {
        std::vector<uint8_t> source;
        try {
            // Source and texture rows differ in length, so the file's pixels need a buffer of
            // their own.
            source.resize(size_t(remaining));
        } catch (const std::bad_alloc&) {
            Texture.Release();
            return ZEL_RT_E_OUTOFMEMORY;
        }
        file.read(reinterpret_cast<char*>(source.data()), std::streamsize(remaining));
        if (uint64_t(file.gcount()) < remaining) {
            Texture.Release();
            return ZEL_RT_E_FAIL;
        }
        // The loop below walks both lists with one index. They come from the same metadata and
        // should agree, and the test keeps the index in range if the two layouts ever drift apart.
        if (layout.size() != Texture.ImageCount()) {
            Texture.Release();
            return ZEL_RT_E_FAIL;
        }
        const uint8_t* in = source.data();
        for (size_t i = 0; i < layout.size(); ++i) {
            const TZEL_DDS_Image& src = layout[i];
            TZEL_DDS_Image& dst = Texture.Images()[i];
            if (src.Height != dst.Height) {
                Texture.Release();
                return ZEL_RT_E_FAIL;
            }
            for (uint64_t y = 0; y < src.Height; ++y)
                DDSExpandRow(legacy->Source, in + y * src.RowPitch, src.RowPitch, dst.Pixels + y * dst.RowPitch,
                             dst.RowPitch, palette);
            in += src.SlicePitch;
        }
        return ZEL_RT_S_OK;
    }

    // Without expansion the texture's layout is the file's layout byte for byte, so a single read
    // fills the mips, items and slices together.
    file.read(reinterpret_cast<char*>(Texture.Pixels()), std::streamsize(Texture.PixelSize()));
    if (uint64_t(file.gcount()) < Texture.PixelSize()) {
        Texture.Release();
        return kDDSEndOfFile;
    }
    if (legacy && (legacy->Conversion & (kConvNoAlpha | kConvSwizzle))) {
        for (size_t i = 0; i < Texture.ImageCount(); ++i) {
            TZEL_DDS_Image& image = Texture.Images()[i];
            for (uint64_t y = 0, n = DDSScanlines(image); y < n; ++y)
                DDSFixRow(legacy->Format, legacy->Conversion, image.Pixels + y * image.RowPitch, image.RowPitch);
        }
    }
    return ZEL_RT_S_OK;
}

}  // namespace

// Computes the bytes in a row and in a whole image. False means an overflow or a format with no
// known size, and the two outputs are then left untouched. A non-zero BitsOverride skips the
// special rules and treats the image as plain pixels of that many bits.
bool ZEL_DDS_ComputePitch(uint32_t Format, uint64_t W, uint64_t H, uint32_t BitsOverride, uint64_t& RowPitch,
                          uint64_t& SlicePitch) {
    const auto f = Format;
    const auto in = [f](uint32_t First, uint32_t Last) { return f >= First && f <= Last; };
    uint64_t row = 0, slice = 0;
    bool ok = true;
    const auto blocks = [&](uint64_t BlockBytes) {
        // Block formats cover 4x4 pixels, rounded up, with at least one block each way. A 10x6
        // image with 8-byte blocks has 3 across and 2 down: row 24, slice 48. RowPitch is thus a
        // row of blocks, not of pixels.
        const uint64_t across = std::max<uint64_t>(1, (W + 3) / 4), down = std::max<uint64_t>(1, (H + 3) / 4);
        ok = DDSMul(across, BlockBytes, row) && DDSMul(row, down, slice);
    };
    if (BitsOverride == 0 && (in(70, 72) || in(79, 81))) {
        blocks(8);
    } else if (BitsOverride == 0 && (in(73, 78) || in(82, 84) || in(94, 99))) {
        blocks(16);
    } else if (BitsOverride == 0 && (f == 68 || f == 69 || f == 107)) {
        // Two neighbouring pixels share one 4-byte group, so an odd width is rounded up: 5 pixels
        // take 3 groups, or 12 bytes.
        ok = DDSMul((W + 1) / 2, 4, row) && DDSMul(row, H, slice);
    } else if (BitsOverride == 0 && (f == 108 || f == 109)) {
        ok = DDSMul((W + 1) / 2, 8, row) && DDSMul(row, H, slice);
    } else if (BitsOverride == 0 && (f == 103 || f == 106)) {
        // A full plane is followed by rows for half the height, rounded up. At 4x4 the row is 4
        // bytes and the slice 4 * (4 + 2) = 24.
        row = W + (W & 1);
        ok = DDSMul(row, H + (H + 1) / 2, slice);
    } else if (BitsOverride == 0 && (f == 104 || f == 105 || in(118, 120))) {
        ok = DDSMul((W + 1) / 2, 4, row) && DDSMul(row, H + (H + 1) / 2, slice);
    } else if (BitsOverride == 0 && f == 110) {
        row = (W + 3) / 4 * 4;
        ok = DDSMul(row, H, slice) && DDSMul(slice, 2, slice);
    } else if (BitsOverride == 0 && f == 130) {
        row = W + (W & 1);
        // The slice is twice RowPitch times H, so the rows found by dividing the pitches number 2
        // * H.
        ok = DDSMul((W + 1) / 2, 4, slice) && DDSMul(slice, H, slice);
    } else if (BitsOverride == 0 && f == 131) {
        row = W;
        ok = DDSMul(W, H + H + (H & 1), slice);
    } else if (BitsOverride == 0 && f == 132) {
        row = W;
        ok = DDSMul(W, H + H / 2 * 4, slice);
    } else {
        const uint64_t bits = BitsOverride ? BitsOverride : ZEL_RendererTools_BitsPerPixel(f);
        if (bits == 0) return false;
        uint64_t rowBits = 0;
        // Adding 7 before the division by 8 rounds a row up to whole bytes: 3 pixels of 1 bit need
        // 1 byte.
        ok = DDSMul(W, bits, rowBits) && DDSAdd(rowBits, 7, rowBits);
        row = rowBits / 8;
        ok = ok && DDSMul(row, H, slice);
    }
    if (!ok) return false;
    RowPitch = row;
    SlicePitch = slice;
    return true;
}

// Replaces whatever the texture held with zero or more mips and items in one uninitialised
// allocation, whose contents the caller must fill. The members are set only at the end, so a
// failure leaves the texture empty.
ZEL_HRESULT TZEL_DDS_Texture::Initialize(const TZEL_DDS_TexMetadata& Metadata) {
    Release();
    const ZEL_HRESULT valid = DDSValidate(Metadata);
    if (valid != ZEL_RT_S_OK) return valid;
    std::vector<TZEL_DDS_Image> images;
    uint64_t size = 0;
    if (!DDSLayout(Metadata, 0, images, size))
        return ZEL_RendererTools_BitsPerPixel(Metadata.Format) ? kDDSArithmeticOverflow : ZEL_RT_E_INVALIDARG;
    if (size == 0 || size > SIZE_MAX) return ZEL_RT_E_OUTOFMEMORY;
    // Memory from the aligned form of new must go back through the aligned delete with the same
    // alignment, here and in Release. nothrow turns a failure into null, which becomes a result
    // code instead of an exception.
    auto* pixels = static_cast<uint8_t*>(::operator new[](size_t(size), std::align_val_t(16), std::nothrow));
    if (!pixels) return ZEL_RT_E_OUTOFMEMORY;
    uint64_t at = 0;
    for (TZEL_DDS_Image& image : images) {
        if (at + image.SlicePitch > size) {
            ::operator delete[](pixels, std::align_val_t(16));
            return ZEL_RT_E_FAIL;
        }
        // Images lie end to end with no padding, which is what lets DDSLoad read the file straight
        // into the block. Only the start of the block is sure to be 16-byte aligned.
        image.Pixels = pixels + at;
        at += image.SlicePitch;
    }
    FMetadata = Metadata;
    FImages = std::move(images);
    FPixels = pixels;
    FSize = size;
    return ZEL_RT_S_OK;
}

// Frees the pixels and returns to the empty state. It may be called repeatedly, since the pointer
// is cleared after the delete; pointers taken from Images or Image are invalid afterwards.
void TZEL_DDS_Texture::Release() {
    if (FPixels) ::operator delete[](FPixels, std::align_val_t(16));
    FPixels = nullptr;
    FImages.clear();
    FSize = 0;
    FMetadata = TZEL_DDS_TexMetadata();
}

// Finds an image by its place in the order DDSLayout made, or returns null when an index is out of
// range or the texture is empty.
const TZEL_DDS_Image* TZEL_DDS_Texture::Image(uint64_t Mip, uint64_t Item, uint64_t Slice) const {
    if (FImages.empty() || Mip >= FMetadata.MipLevels) return nullptr;
    uint64_t index = 0;
    if (FMetadata.Dimension == 4) {
        if (Item > 0) return nullptr;
        uint64_t d = FMetadata.Depth;
        // Skips the slices of the larger levels. With depth 4, mip 1 and slice 1 the index is 4 +
        // 1 = 5, and d has become 2, the limit for Slice at that level.
        for (uint64_t m = 0; m < Mip; ++m) {
            index += d;
            d = std::max<uint64_t>(1, d / 2);
        }
        if (Slice >= d) return nullptr;
        index += Slice;
    } else {
        if (Slice > 0 || Item >= FMetadata.ArraySize) return nullptr;
        // With 3 mips per item, item 2 and mip 1 give 2 * 3 + 1 = 7.
        index = Item * FMetadata.MipLevels + Mip;
    }
    return index < FImages.size() ? &FImages[index] : nullptr;
}

// Turns exceptions from the loader into result codes and releases the texture in those cases. The
// earlier contents are dropped at once, so they are lost even when the new file cannot be read.
ZEL_HRESULT ZEL_DDS_LoadFromFile(const std::string& Path, TZEL_DDS_Texture& Texture) {
    Texture.Release();
    try {
        return DDSLoad(Path, Texture);
    } catch (const std::bad_alloc&) {
        Texture.Release();
        return ZEL_RT_E_OUTOFMEMORY;
    } catch (...) {
        Texture.Release();
        return ZEL_RT_E_FAIL;
    }
}

// Loads the file into a local texture and returns only the result code; no pixels are handed to
// the caller. The first parameter is not used.
ZEL_RT_EXPORT ZEL_HRESULT ZEL_Renderer_Tools_LoadTexture_FromFile(void*, const char16_t* FileName) {
    if (!FileName) return ZEL_RT_E_INVALIDARG;
    std::u16string name(FileName);
    std::string path;
    try {
        // Converts the UTF-16 name to the narrow string that the loader takes. A name that cannot
        // be converted throws, and is reported as a bad argument.
        path = std::filesystem::path(name).string();
    } catch (...) {
        return ZEL_RT_E_INVALIDARG;
    }
    TZEL_DDS_Texture texture;
    const ZEL_HRESULT result = ZEL_DDS_LoadFromFile(path, texture);
    // Failure codes are negative as signed values, so this lets other success codes pass as well
    // as zero.
    if (result < 0) return result;
    return texture.Image(0, 0, 0) ? result : ZEL_RT_E_POINTER;
}
