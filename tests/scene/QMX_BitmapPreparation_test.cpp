// The pixel rules of a preparation: target sizes, the alpha rules with the
// black-neighbour rule, the border treatment, mip sizes and the cache key.
#include "scene/QMX_Bitmap_Preparation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TPix {
    uint8_t B, G, R, A;
};

TPix pixelOf(const QImage& I, int X, int Y) {
    TPix p;
    std::memcpy(&p, I.constScanLine(Y) + X * 4, 4);
    return p;
}
void setPixel(QImage& I, int X, int Y, TPix P) { std::memcpy(I.scanLine(Y) + X * 4, &P, 4); }

TEST(QMX_BitmapPreparation, TargetSizes) {
    struct TCase {
        uint32_t SrcW, SrcH, MaxW, MaxH;
        bool Stretch;
        int32_t W, H;
    };
    const TCase cases[] = {
        {5000, 2500, 4096, 4096, false, 4098, 2050},  // s = 4096 / 5000 in single precision
        {100, 50, 1, 1, false, 102, 52},              // no limit
        {100, 50, 256, 256, true, 258, 258},          // stretched
        {1000, 1000, 2, 2, false, 4, 4},
        {300, 200, 4096, 4096, false, 302, 202},  // never enlarged
        {300, 200, 0, 4096, false, 2, 2},         // a maximum of 0 on one axis
        // No maximum: a source beyond the device's texture limit comes down
        // to it, the aspect ratio kept.
        {20000, 10000, 1, 1, false, 16384, 8193},
        {16382, 1000, 0, 0, false, 16384, 1002},
    };
    for (const TCase& c : cases) {
        TQMX_BitmapProperties p;
        p.MaxWidth = c.MaxW;
        p.MaxHeight = c.MaxH;
        p.StretchToExtends = c.Stretch;
        const auto size = QMX_CalcTargetSize(p, c.SrcW, c.SrcH);
        EXPECT_EQ(size.first, c.W) << c.SrcW << "x" << c.SrcH;
        EXPECT_EQ(size.second, c.H) << c.SrcW << "x" << c.SrcH;
    }
}

TEST(QMX_BitmapPreparation, ResizeLeavesATransparentBorderAndShrinksTinyTargetsInTwoSteps) {
    QImage source(1000, 1000, QImage::Format_ARGB32);
    source.fill(QColor(10, 200, 30));
    const QImage small = QMX_ResizeAndBorder(source, 4, 4);
    ASSERT_EQ(small.size(), QSize(4, 4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(small.pixel(i, 0), 0u);
        EXPECT_EQ(small.pixel(0, i), 0u);
        EXPECT_EQ(small.pixel(i, 3), 0u);
        EXPECT_EQ(small.pixel(3, i), 0u);
    }
    EXPECT_EQ(small.pixel(1, 1), QColor(10, 200, 30).rgba());
    EXPECT_EQ(small.pixel(2, 2), QColor(10, 200, 30).rgba());
}

// A 6 x 5 image (inner 4 x 3) of known colours; the border is set to black
// so that it shows that black border pixels do not count for the neighbour rule.
QImage alphaFixture() {
    QImage i(6, 5, QImage::Format_ARGB32);
    i.fill(0);
    const TPix inner[3][4] = {
        {{0, 100, 200, 7}, {50, 50, 50, 9}, {255, 255, 255, 1}, {10, 20, 30, 40}},
        {{0, 0, 0, 99}, {90, 60, 30, 3}, {200, 100, 0, 5}, {1, 2, 3, 4}},
        {{30, 60, 90, 11}, {100, 100, 100, 12}, {0, 0, 255, 13}, {5, 5, 5, 14}},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) setPixel(i, x + 1, y + 1, inner[y][x]);
    return i;
}

TEST(QMX_BitmapPreparation, EachAlphaRuleGivesTheExpectedAlpha) {
    // Pixels (3, 1): B 255 G 255 R 255 A 1; (3, 2): B 200 G 100 R 0 A 5;
    // (3, 3): B 0 G 0 R 255 A 13; (1, 2): black.
    struct TCase {
        TAlphaCalcMethod Method;
        uint8_t A31, A32, A33, A12;
    };
    const TCase cases[] = {
        {TAlphaCalcMethod::acmImage, 1, 5, 13, 99},
        {TAlphaCalcMethod::acmOneIfColorNotZero, 255, 255, 255, 0},
        {TAlphaCalcMethod::acmOne, 255, 255, 255, 255},
        {TAlphaCalcMethod::acmEqualColorR, 255, 0, 255, 0},
        {TAlphaCalcMethod::acmEqualColorG, 255, 100, 0, 0},
        {TAlphaCalcMethod::acmEqualColorB, 255, 200, 0, 0},
        {TAlphaCalcMethod::acmColorRGBInterpolate, 255, 100, 85, 0},
        {TAlphaCalcMethod::acmColorRGBMin, 255, 0, 0, 0},
        {TAlphaCalcMethod::acmColorRGBMax, 255, 200, 255, 0},
        {TAlphaCalcMethod::acmSumRGB, 255, 255, 255, 0},
        {TAlphaCalcMethod::acmRGBWithoutAlpha, 1, 5, 13, 99},
    };
    for (const TCase& c : cases) {
        QImage image = alphaFixture();
        TQMX_BitmapProperties p;
        p.ImageAlphaCalcMethod = c.Method;
        QMX_ApplyPixelPasses(image, QImage(), p);
        const int m = int(c.Method);
        EXPECT_EQ(pixelOf(image, 3, 1).A, c.A31) << AlphaCalcMethodNames[m].toStdString();
        EXPECT_EQ(pixelOf(image, 3, 2).A, c.A32) << AlphaCalcMethodNames[m].toStdString();
        EXPECT_EQ(pixelOf(image, 3, 3).A, c.A33) << AlphaCalcMethodNames[m].toStdString();
        EXPECT_EQ(pixelOf(image, 1, 2).A, c.A12) << AlphaCalcMethodNames[m].toStdString();
        // Colours are never changed by the rule.
        EXPECT_EQ(pixelOf(image, 3, 2).B, 200);
    }
    EXPECT_EQ(AlphaCalcMethodNames.size(), AlphaCalcMethodCount);
    EXPECT_EQ(AlphaCalcMethodNames[9], QStringLiteral("Color-map: A = sum(RGB)"));
}

TEST(QMX_BitmapPreparation, NeighbourRuleAlphaImageAndPreModulation) {
    // Neighbour rule: the black pixel (1, 2) zeroes its 3 x 3 block within
    // the inner area, diagonals included; the black border does not count.
    QImage image = alphaFixture();
    TQMX_BitmapProperties p;
    p.ImageAlphaCalcMethod = TAlphaCalcMethod::acmOne;
    p.ImageAlphaZeroIfNeighborPixelZero = true;
    QMX_ApplyPixelPasses(image, QImage(), p);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 4; ++x) {
            const bool nearBlack = x <= 2;  // columns 1 and 2 touch column 1
            EXPECT_EQ(pixelOf(image, x, y).A, nearBlack ? 0 : 255) << x << "," << y;
        }

    // With an alpha image: acmImage takes its alpha; modulation multiplies
    // the colours by the alpha image's colours.
    QImage alpha(6, 5, QImage::Format_ARGB32);
    alpha.fill(0);
    setPixel(alpha, 3, 2, {128, 255, 0, 77});
    image = alphaFixture();
    p = TQMX_BitmapProperties{};
    p.ModulateAlphaImageWithRGB = true;
    QMX_ApplyPixelPasses(image, alpha, p);
    const TPix m = pixelOf(image, 3, 2);
    EXPECT_EQ(m.B, 200 * 128 / 255);
    EXPECT_EQ(m.G, 100);
    EXPECT_EQ(m.R, 0);
    EXPECT_EQ(m.A, 77);

    // Without an alpha image: colours pre-multiplied by the computed alpha.
    image = alphaFixture();
    p = TQMX_BitmapProperties{};
    p.ModulateAlphaImageWithRGB = true;
    p.ImageAlphaCalcMethod = TAlphaCalcMethod::acmEqualColorG;
    QMX_ApplyPixelPasses(image, QImage(), p);
    const TPix q = pixelOf(image, 3, 2);  // A = G = 100
    EXPECT_EQ(q.A, 100);
    EXPECT_EQ(q.B, 200 * 100 / 255);
    EXPECT_EQ(q.G, 100 * 100 / 255);
}

TEST(QMX_BitmapPreparation, BorderRepeatsTheOppositeInnerEdge) {
    const auto make = [](bool Rgb, bool Alpha, bool Stretch) {
        QImage image = alphaFixture();
        TQMX_BitmapProperties p;
        p.MirrorBordersRGB = Rgb;
        p.MirrorBordersAlpha = Alpha;
        p.StretchToExtends = Stretch;
        QMX_ApplyPixelPasses(image, QImage(), p);
        return image;
    };
    const QImage both = make(true, true, false);
    for (int x = 1; x <= 4; ++x) {
        EXPECT_EQ(both.pixel(x, 0), both.pixel(x, 3));  // top = last inner row
        EXPECT_EQ(both.pixel(x, 4), both.pixel(x, 1));
    }
    for (int y = 1; y <= 3; ++y) {
        EXPECT_EQ(both.pixel(0, y), both.pixel(4, y));  // left = last inner column
        EXPECT_EQ(both.pixel(5, y), both.pixel(1, y));
    }
    for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {0, 4}, {5, 4}}) EXPECT_EQ(both.pixel(x, y), 0u);

    const QImage rgb = make(true, false, false);
    const TPix top = pixelOf(rgb, 2, 0), src = pixelOf(rgb, 2, 3);
    EXPECT_EQ(top.B, src.B);
    EXPECT_EQ(top.R, src.R);
    EXPECT_EQ(top.A, 0);
    const QImage alphaOnly = make(false, true, false);
    EXPECT_EQ(pixelOf(alphaOnly, 0, 2).A, pixelOf(alphaOnly, 4, 2).A);
    EXPECT_EQ(pixelOf(alphaOnly, 0, 2).B, 0);
    const QImage stretched = make(true, true, true);
    EXPECT_EQ(stretched.pixel(2, 0), 0u);
}

TEST(QMX_BitmapPreparation, MipSizesAndCacheKey) {
    using TSizes = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(QMX_MipSizes(3, 3), (TSizes{{1, 1}}));
    EXPECT_EQ(QMX_MipSizes(3, 10), (TSizes{{1, 5}}));
    EXPECT_EQ(QMX_MipSizes(2, 2), (TSizes{{1, 1}}));
    EXPECT_EQ(QMX_MipSizes(10, 4), (TSizes{{5, 2}, {2, 1}}));
    EXPECT_EQ(QMX_MipSizes(1 << 22, 1 << 22).size(), 21u);

    TQMX_BitmapProperties p;
    p.RGBFileName = QStringLiteral("C:\\Pics\\Sun.JPG");
    EXPECT_EQ(QMX_BitmapCacheKey(p), QStringLiteral("4096x4096-00000087cpicssun.jpg.raw"));
    TQMX_BitmapProperties q = p;
    q.RGBFileName = QStringLiteral("c:\\pics\\sun.jpg");
    EXPECT_TRUE(SameBitmapProperties(p, q));
    q.ImageAlphaZeroIfNeighborPixelZero = true;
    EXPECT_FALSE(SameBitmapProperties(p, q));
}

}  // namespace
