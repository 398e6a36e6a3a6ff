/*
 * Computes the total size for a source, scales the source into a frame of that size and then
 * derives colours, alpha and border in place. Sizes include one border pixel on each side, so the
 * inner picture spans 1 to W - 2 and 1 to H - 2 wherever pixels are touched. The functions share
 * no state; the caller carries the image and its settings from the size calculation through the
 * resize to the pixel passes. An alpha image takes part only if it was brought to the same total
 * size first. The order of the passes matters, since later ones read bytes that earlier ones
 * wrote.
 */
#include "scene/QMX_Bitmap_Preparation.h"

#include "project/CachedFile_Manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// An entry inserted in the middle has to go into the enum at the same place, and this changes the
// rule numbers written into the cache keys.
const QStringList AlphaCalcMethodNames = {
    QStringLiteral("Color-map: Image-Alpha"),
    QStringLiteral("Color-map: A = 1, if (color <> 0)"),
    QStringLiteral("Color-map: A = 1"),
    QStringLiteral("Color-map: A = R"),
    QStringLiteral("Color-map: A = G"),
    QStringLiteral("Color-map: A = B"),
    QStringLiteral("Color-map: A = mean average(RGB)"),
    QStringLiteral("Color-map: A = min(RGB)"),
    QStringLiteral("Color-map: A = max(RGB)"),
    QStringLiteral("Color-map: A = sum(RGB)"),
    QStringLiteral("Color-map: RGB without Alpha"),
};

// Compares settings, not file contents: a source changed on disk under the same name still
// compares equal. A new field needs a term here and one in QMX_BitmapCacheKey, or two different
// preparations pass for one.
bool SameBitmapProperties(const TQMX_BitmapProperties& A, const TQMX_BitmapProperties& B) {
    return A.RGBFileName.compare(B.RGBFileName, Qt::CaseInsensitive) == 0 &&
           A.AlphaFileName.compare(B.AlphaFileName, Qt::CaseInsensitive) == 0 && A.MaxWidth == B.MaxWidth &&
           A.MaxHeight == B.MaxHeight && A.StretchToExtends == B.StretchToExtends &&
           A.MirrorBordersRGB == B.MirrorBordersRGB && A.MirrorBordersAlpha == B.MirrorBordersAlpha &&
           A.ModulateAlphaImageWithRGB == B.ModulateAlphaImageWithRGB &&
           A.ImageAlphaZeroIfNeighborPixelZero == B.ImageAlphaZeroIfNeighborPixelZero &&
           A.ImageAlphaCalcMethod == B.ImageAlphaCalcMethod && A.Format == B.Format;
}

std::pair<int32_t, int32_t> QMX_CalcTargetSize(const TQMX_BitmapProperties& Props, uint32_t SrcW, uint32_t SrcH) {
    constexpr uint32_t inner = uint32_t(QMX_MaxTextureSide - 2);
    // Only two maxima of 0 or 1 together mean "no limit"; StretchToExtends has no effect in that
    // case.
    if (Props.MaxWidth <= 1 && Props.MaxHeight <= 1) {
        if (SrcW <= inner && SrcH <= inner) return {int32_t(SrcW) + 2, int32_t(SrcH) + 2};
        TQMX_BitmapProperties limited = Props;
        limited.MaxWidth = limited.MaxHeight = inner;
        // Clearing the stretch flag sends the inner call to the proportional branch. A source of
        // 32764 x 1000 gets the scale 0.5, so 16382 x 500 inside and 16384 x 502 in total. The new
        // maxima are above 1, so the recursion ends after one step.
        limited.StretchToExtends = false;
        return QMX_CalcTargetSize(limited, SrcW, SrcH);
    }
    if (Props.StretchToExtends) return {int32_t(Props.MaxWidth) + 2, int32_t(Props.MaxHeight) + 2};
    // Single precision on purpose: the sizes of earlier cache files follow it.
    const float sx = Props.MaxWidth < SrcW ? float(Props.MaxWidth) / float(SrcW) : 1.0f;
    const float sy = Props.MaxHeight < SrcH ? float(Props.MaxHeight) / float(SrcH) : 1.0f;
    // The tighter side decides and nothing is enlarged: 1000 x 500 with maxima of 256 x 256 gives
    // the ratios 0.256 and 0.512, hence 256 x 128 inside and 258 x 130 in total.
    const float s = std::min(1.0f, std::min(sx, sy));
    // Halves to even.
    const auto roundEven = [](double v) { return int32_t(std::nearbyint(v)); };
    // Only the ratio carries single-precision rounding, the product is double. At a scale of 0.5 a
    // side of 5 becomes 2 and a side of 7 becomes 4.
    return {roundEven(double(SrcW) * double(s)) + 2, roundEven(double(SrcH) * double(s)) + 2};
}

namespace {

QImage scaledIntoBorder(const QImage& Source, int32_t TotalW, int32_t TotalH) {
    QImage target(TotalW, TotalH, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the border is not written again here, so the fill
    // is what makes it transparent black.
    target.fill(0);
    const int32_t w = TotalW - 2, h = TotalH - 2;
    if (w < 1 || h < 1 || Source.isNull()) return target;
    QImage inner = Source.convertToFormat(QImage::Format_ARGB32);
    // A source that already fits is copied without resampling. Smooth scaling may return another
    // pixel format, and the row copy below relies on 4 bytes per pixel in ARGB32 order, hence the
    // second conversion.
    if (inner.width() != w || inner.height() != h)
        inner =
            inner.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    // Row y goes to row y + 1, starting 4 bytes (one pixel) in. With a total of 10 x 6 this fills
    // columns 1 to 8 and rows 1 to 4.
    for (int32_t y = 0; y < h; ++y) std::memcpy(target.scanLine(y + 1) + 4, inner.constScanLine(y), size_t(w) * 4);
    return target;
}

inline uint8_t* pixelAt(QImage& I, int32_t X, int32_t Y) { return I.scanLine(Y) + size_t(X) * 4; }
inline bool isBlackPixel(const uint8_t* P) { return P[0] == 0 && P[1] == 0 && P[2] == 0; }

}  // namespace

QImage QMX_ResizeAndBorder(const QImage& Source, int32_t TotalW, int32_t TotalH) {
    // A total of 2 is a border with no inner area; scaledIntoBorder then returns the cleared
    // image.
    TotalW = std::max(TotalW, 2);
    TotalH = std::max(TotalH, 2);
    // A total of 4 or less leaves at most 2 inner pixels on that axis. A 256 x 256 source for a 4
    // x 4 total is first reduced to 8 x 8 and then to the 2 x 2 inner area.
    if ((TotalW <= 4 || TotalH <= 4) && (Source.width() > 64 || Source.height() > 64)) {
        const QImage twice = Source.convertToFormat(QImage::Format_ARGB32)
                                 .scaled(2 * TotalW, 2 * TotalH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaledIntoBorder(twice, TotalW, TotalH);
    }
    return scaledIntoBorder(Source, TotalW, TotalH);
}

void QMX_ApplyPixelPasses(QImage& Image, const QImage& AlphaImage, const TQMX_BitmapProperties& Props) {
    if (Image.format() != QImage::Format_ARGB32) Image = Image.convertToFormat(QImage::Format_ARGB32);
    const int32_t W = Image.width(), H = Image.height();
    // An alpha image of another size counts as none. This also switches the modulation from pass 1
    // to pass 4.
    const bool hasAlpha = !AlphaImage.isNull() && AlphaImage.width() == W && AlphaImage.height() == H;
    QImage alpha = hasAlpha ? AlphaImage.convertToFormat(QImage::Format_ARGB32) : QImage();
    const auto alphaView = [&](int32_t X, int32_t Y) -> const uint8_t* {
        return hasAlpha ? alpha.constScanLine(Y) + size_t(X) * 4 : Image.constScanLine(Y) + size_t(X) * 4;
    };
    const bool hasInner = W > 2 && H > 2;
    // 1. Modulation with the alpha image's colours.
    if (hasInner && Props.ModulateAlphaImageWithRGB && hasAlpha)
        for (int32_t y = 1; y < H - 1; ++y)
            for (int32_t x = 1; x < W - 1; ++x) {
                uint8_t* p = pixelAt(Image, x, y);
                const uint8_t* s = alphaView(x, y);
                // Uses the colours of the alpha image, not its alpha byte. The division truncates:
                // 200 with 128 gives 25600 / 255 = 100, while 255 leaves a value unchanged.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(unsigned(p[c]) * s[c] / 255u);
            }
    // 2. and 3. The alpha rule with the black-neighbour test (colour bytes
    // only, so the alpha written here does not change later results).
    const TAlphaCalcMethod m = Props.ImageAlphaCalcMethod;
    if (hasInner && m != TAlphaCalcMethod::acmRGBWithoutAlpha) {
        // Takes row first, then column, the reverse of pixelAt. The pixel itself is part of the 3
        // x 3 block, so a black pixel also clears its own alpha.
        const auto neighbourBlack = [&](int32_t I, int32_t J) {
            if (!Props.ImageAlphaZeroIfNeighborPixelZero) return false;
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t j = J + dx;
                // Border pixels are left out: they are still black from the resize and would clear
                // the alpha of the whole outermost inner ring.
                if (j < 1 || j > W - 2) continue;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    const int32_t i = I + dy;
                    if (i < 1 || i > H - 2) continue;
                    if (isBlackPixel(Image.constScanLine(i) + size_t(j) * 4)) return true;
                }
            }
            return false;
        };
        for (int32_t y = 1; y < H - 1; ++y) {
            uint8_t* row = Image.scanLine(y);
            // The channel rules read the alpha image if there is one, otherwise the image's own
            // colours as they stand after pass 1.
            const uint8_t* alphaRow = hasAlpha ? alpha.constScanLine(y) : row;
            for (int32_t x = 1; x < W - 1; ++x) {
                uint8_t* p = row + size_t(x) * 4;
                const uint8_t* s = alphaRow + size_t(x) * 4;
                const unsigned B = s[0], G = s[1], R = s[2];
                // Handled ahead of the neighbour test, so a taken-over alpha is not cleared by
                // black neighbours. Without an alpha image the existing alpha stays.
                if (m == TAlphaCalcMethod::acmImage) {
                    if (hasAlpha) p[3] = s[3];
                    continue;
                }
                if (neighbourBlack(y, x)) {
                    p[3] = 0;
                    continue;
                }
                switch (m) {
                    case TAlphaCalcMethod::acmOneIfColorNotZero:
                        // Looks at the image's own colour even when an alpha image supplies R, G
                        // and B for the other rules.
                        p[3] = isBlackPixel(p) ? 0 : 255;
                        break;
                    case TAlphaCalcMethod::acmOne:
                        p[3] = 255;
                        break;
                    case TAlphaCalcMethod::acmEqualColorR:
                        p[3] = uint8_t(R);
                        break;
                    case TAlphaCalcMethod::acmEqualColorG:
                        p[3] = uint8_t(G);
                        break;
                    case TAlphaCalcMethod::acmEqualColorB:
                        p[3] = uint8_t(B);
                        break;
                    case TAlphaCalcMethod::acmColorRGBInterpolate:
                        p[3] = uint8_t((R + G + B) / 3);
                        break;
                    case TAlphaCalcMethod::acmColorRGBMin:
                        p[3] = uint8_t(std::min({R, G, B}));
                        break;
                    case TAlphaCalcMethod::acmColorRGBMax:
                        p[3] = uint8_t(std::max({R, G, B}));
                        break;
                    case TAlphaCalcMethod::acmSumRGB:
                        // Capped before the narrowing to a byte: 100 + 100 + 100 gives 255, where
                        // a plain cast would wrap to 44.
                        p[3] = uint8_t(std::min(255u, R + G + B));
                        break;
                    default:
                        break;
                }
            }
        }
    }
    // 4. Pre-modulation with the computed alpha (premultiplied colours).
    if (hasInner && Props.ModulateAlphaImageWithRGB && !hasAlpha)
        for (int32_t y = 1; y < H - 1; ++y)
            for (int32_t x = 1; x < W - 1; ++x) {
                uint8_t* p = pixelAt(Image, x, y);
                // Has to follow the alpha rule, because p[3] is its result. Only one of the two
                // modulations runs in a call, depending on hasAlpha.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(unsigned(p[c]) * p[3] / 255u);
            }
    // 5. The border repeats the opposite inner edge, so the image tiles.
    if (Props.StretchToExtends || W < 3 || H < 3) return;
    const bool rgb = Props.MirrorBordersRGB, a = Props.MirrorBordersAlpha;
    if (rgb && a) {
        // Whole rows are copied before the side columns are filled, so the corners take the still
        // unfilled ends of the inner rows. Filling the columns first would change the corners.
        std::memcpy(Image.scanLine(H - 1), Image.constScanLine(1), size_t(W) * 4);
        std::memcpy(Image.scanLine(0), Image.constScanLine(H - 2), size_t(W) * 4);
        for (int32_t y = 1; y < H - 1; ++y) {
            // At a width of 10, column 0 repeats column 8 and column 9 repeats column 1.
            std::memcpy(pixelAt(Image, 0, y), pixelAt(Image, W - 2, y), 4);
            std::memcpy(pixelAt(Image, W - 1, y), pixelAt(Image, 1, y), 4);
        }
        return;
    }
    if (!rgb && !a) {
        for (int32_t x = 0; x < W; ++x) {
            std::memset(pixelAt(Image, x, 0), 0, 4);
            std::memset(pixelAt(Image, x, H - 1), 0, 4);
        }
        for (int32_t y = 1; y < H - 1; ++y) {
            std::memset(pixelAt(Image, 0, y), 0, 4);
            std::memset(pixelAt(Image, W - 1, y), 0, 4);
        }
        return;
    }
    // One of the two: colours with alpha 0, or the alpha alone.
    const auto copyPart = [&](uint8_t* Dst, const uint8_t* Src) {
        if (rgb) {
            Dst[0] = Src[0];
            Dst[1] = Src[1];
            Dst[2] = Src[2];
            Dst[3] = 0;
        } else {
            // The colour bytes of the border stay as they were.
            Dst[3] = Src[3];
        }
    };
    for (int32_t x = 0; x < W; ++x) {
        copyPart(pixelAt(Image, x, 0), pixelAt(Image, x, H - 2));
        copyPart(pixelAt(Image, x, H - 1), pixelAt(Image, x, 1));
    }
    for (int32_t y = 1; y < H - 1; ++y) {
        copyPart(pixelAt(Image, 0, y), pixelAt(Image, W - 2, y));
        copyPart(pixelAt(Image, W - 1, y), pixelAt(Image, 1, y));
    }
}

std::vector<std::pair<int32_t, int32_t>> QMX_MipSizes(int32_t TotalW, int32_t TotalH) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t w = TotalW, h = TotalH;
    // Ends as soon as one side would reach 0, so a chain need not end at 1 x 1: a total of 10 x 6
    // gives 5 x 3 and 2 x 1.
    while (sizes.size() < 21 && w / 2 >= 1 && h / 2 >= 1) {
        w /= 2;
        h /= 2;
        sizes.emplace_back(w, h);
    }
    return sizes;
}

QString QMX_BitmapCacheKey(const TQMX_BitmapProperties& P) {
    const auto bit = [](bool B) { return B ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString alphaPart = P.AlphaFileName.isEmpty() ? QString() : ShortenFileNameWithCRC(P.AlphaFileName, 50, true);
    // The default settings start the key with 4096x4096-00000087: five flags, rule 0 and format
    // 87. Changing the order or the rule numbers gives existing settings another key, so files
    // cached under the old one are no longer matched.
    return QString::number(P.MaxWidth) + u'x' + QString::number(P.MaxHeight) + u'-' + bit(P.StretchToExtends) +
           bit(P.MirrorBordersRGB) + bit(P.MirrorBordersAlpha) + bit(P.ModulateAlphaImageWithRGB) +
           bit(P.ImageAlphaZeroIfNeighborPixelZero) + QString::number(int(P.ImageAlphaCalcMethod)) +
           QString::number(P.Format) + alphaPart + ShortenFileNameWithCRC(P.RGBFileName, 50, true) +
           QStringLiteral(".raw");
}
