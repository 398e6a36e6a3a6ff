#pragma once
// The pixel rules of a prepared bitmap: a source decoded to 32-bit pixels in
// the byte order B, G, R, A (QImage::Format_ARGB32 on a little-endian
// machine), brought to its target size inside a 1-pixel border, the colour
// modulation, the eleven alpha rules with the black-neighbour rule, the
// border treatment and the sizes of the mip levels. Plain functions on
// QImage, so that they can be used and tested on any thread.

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

enum class TAlphaCalcMethod : uint8_t {
    acmImage,
    acmOneIfColorNotZero,
    acmOne,
    acmEqualColorR,
    acmEqualColorG,
    acmEqualColorB,
    acmColorRGBInterpolate,
    acmColorRGBMin,
    acmColorRGBMax,
    acmSumRGB,
    acmRGBWithoutAlpha,
};
constexpr int AlphaCalcMethodCount = 11;
// Display texts of the alpha rules, in the order of TAlphaCalcMethod.
extern const QStringList AlphaCalcMethodNames;

// What is prepared and how.
struct TQMX_BitmapProperties {
    QString RGBFileName;
    QString AlphaFileName;
    uint32_t MaxWidth = 4096;
    uint32_t MaxHeight = 4096;
    bool StretchToExtends = false;
    bool MirrorBordersRGB = false;
    bool MirrorBordersAlpha = false;
    bool ModulateAlphaImageWithRGB = false;
    bool ImageAlphaZeroIfNeighborPixelZero = false;
    TAlphaCalcMethod ImageAlphaCalcMethod = TAlphaCalcMethod::acmImage;
    uint32_t Format = 87;  // B8G8R8A8_UNORM
};
using PQMX_BitmapProperties = TQMX_BitmapProperties*;

// Source names equal ignoring case, every other field equal.
bool SameBitmapProperties(const TQMX_BitmapProperties& A, const TQMX_BitmapProperties& B);

// The largest side of a 2D texture the render devices take (the total size,
// border included, of a prepared image).
constexpr int32_t QMX_MaxTextureSide = 16384;
// The most a source may need decoded (32-bit pixels); a larger one is refused.
constexpr int64_t QMX_MaxDecodeBytes = int64_t(1) << 30;

// The total size (border included) of a decoded RGB source of SrcW x SrcH.
// Without a maximum a source larger than the device's texture limit is
// prepared down to it (the aspect ratio kept).
std::pair<int32_t, int32_t> QMX_CalcTargetSize(const TQMX_BitmapProperties& Props, uint32_t SrcW, uint32_t SrcH);

// Source scaled into the inner area of a TotalW x TotalH image whose border
// is transparent black; tiny targets of large sources go through an
// intermediate of twice the size.
QImage QMX_ResizeAndBorder(const QImage& Source, int32_t TotalW, int32_t TotalH);

// The pixel passes of a preparation on Image (Format_ARGB32, border
// included), in their order: modulation with the alpha image, the alpha
// rule, pre-modulation with the computed alpha and the border treatment.
// Alpha is the alpha image of the same size, or null for none.
void QMX_ApplyPixelPasses(QImage& Image, const QImage& Alpha, const TQMX_BitmapProperties& Props);

// The sizes of the mip levels of a TotalW x TotalH image: half sizes while
// both halves are at least 1, at most 21 levels; the full image is not one.
std::vector<std::pair<int32_t, int32_t>> QMX_MipSizes(int32_t TotalW, int32_t TotalH);

// The file name's cache key: the settings and both source names.
QString QMX_BitmapCacheKey(const TQMX_BitmapProperties& Props);
