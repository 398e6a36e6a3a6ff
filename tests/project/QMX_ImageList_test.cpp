// The RGB image list: the link mark as first image and overlay 1, index
// checks, masks, and drawing with the overlay.

#include "project/QMX_ImageList.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The format has no alpha channel, so transparency found later in a list can't come from the
// image.
QImage solidImage(int Size, QColor Color) {
    QImage image(Size, Size, QImage::Format_RGB888);
    image.fill(Color);
    return image;
}

// White (transparent) except a black square of Side pixels at the top left.
QImage cornerMask(int Size, int Side) {
    QImage mask(Size, Size, QImage::Format_RGB888);
    mask.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the mask is returned.
    QPainter(&mask).fillRect(0, 0, Side, Side, Qt::black);
    return mask;
}

TEST(QMXImageList, NewListHoldsTheLinkMarkAsOverlayOne) {
    TQMXImageListRGB8 list(32, 32, true);
    // The two formats differ in the lowest bit, which is set for a list created with masks.
    EXPECT_EQ(list.ImageFormat(), 0x19);
    EXPECT_EQ(TQMXImageListRGB8(16, 4, false).ImageFormat(), 0x18);
    ASSERT_EQ(list.Count(), 1);
    // The mark takes index 0, so the first image added to a new list gets index 1.
    EXPECT_EQ(list.OverlayIndex(1), 0);
    const QImage mark = list.Image(0);
    ASSERT_EQ(mark.size(), QSize(32, 32));
    // The mark is 11 pixels wide and high and sits at the top left of the 32 pixel image. Pixel 11
    // is the first one beside it and has to be transparent.
    const QImage& link = LinkOverlayBitmap();
    ASSERT_EQ(link.size(), QSize(11, 11));
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(mark.pixel(x, y), link.pixel(x, y) | 0xFF000000u) << x << "," << y;
    EXPECT_EQ(qAlpha(mark.pixel(11, 0)), 0);
    EXPECT_EQ(qAlpha(mark.pixel(31, 31)), 0);
    // Spot checks of the mark itself: grey frame, black edge, arrow.
    EXPECT_EQ(link.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(link.pixel(10, 0), qRgb(0, 0, 0));
    EXPECT_EQ(link.pixel(4, 2), qRgb(0, 0, 0));
    EXPECT_EQ(link.pixel(3, 2), qRgb(255, 255, 255));
}

TEST(QMXImageList, IndexesImagesAndMasksAreChecked) {
    TQMXImageListRGB8 list(16, 2, true);
    const QImage red = solidImage(16, Qt::red);
    const QImage blue = solidImage(16, Qt::blue);
    const QImage mask = cornerMask(16, 8);
    // A refused image uses up no index: after both failures the next one added still gets 1.
    EXPECT_EQ(list.AddBitmap_pf24(nullptr, &mask), -1);
    const QImage wrongSize = solidImage(17, Qt::red);
    EXPECT_EQ(list.AddBitmap_pf24(&wrongSize, nullptr), -1);
    EXPECT_EQ(list.AddBitmap_pf24(&red, &mask), 1);
    EXPECT_EQ(list.AddBitmap_pf24(&blue, nullptr), 2);
    // The black square covers 0..7, so pixel 2 is inside it and opaque, while 12 is outside.
    EXPECT_EQ(qAlpha(list.Image(1).pixel(2, 2)), 255);
    EXPECT_EQ(qAlpha(list.Image(1).pixel(12, 12)), 0) << "white mask pixels are transparent";
    EXPECT_EQ(list.Image(2).pixel(12, 12), qRgb(0, 0, 255)) << "no mask: opaque";

    // Count() is the first index past the end and is refused like a negative one.
    EXPECT_FALSE(list.ReplaceBitmap_pf24(list.Count(), &blue, nullptr));
    EXPECT_FALSE(list.ReplaceBitmap_pf24(-1, &blue, nullptr));
    EXPECT_FALSE(list.ReplaceBitmap_pf24(1, nullptr, nullptr));
    EXPECT_TRUE(list.ReplaceBitmap_pf24(1, &blue, &mask));
    EXPECT_EQ(list.Image(1).pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_TRUE(list.Image(3).isNull());

    // Many images: the list grows by itself.
    for (int i = 0; i < 40; ++i) EXPECT_GE(list.AddBitmap_pf24(&red, &mask), 0);
    // The mark, red and blue make 3, and the 40 added images bring it to 43.
    EXPECT_EQ(list.Count(), 43);

    EXPECT_FALSE(list.Delete(-2));
    EXPECT_FALSE(list.Delete(list.Count()));
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(list.OverlayIndex(1), -1) << "the link mark was deleted";
    EXPECT_TRUE(list.Clear());
    // Clear doesn't put the mark back, so the list is really empty.
    EXPECT_EQ(list.Count(), 0);

    // An unmasked list ignores a mask.
    TQMXImageListRGB8 plain(16, 2, false);
    const int index = plain.AddBitmap_pf24(&red, &mask);
    EXPECT_EQ(qAlpha(plain.Image(index).pixel(12, 12)), 255);
}

TEST(QMXImageList, DrawsThroughTheMaskWithTheLinkOverlay) {
    TQMXImageListRGB8 list(32, 4, true);
    const QImage green = solidImage(32, Qt::green);
    // Drawn at 4, the opaque 20 pixels cover 4..23 of the canvas. The image reaches to 35, so 30
    // lies in its masked part.
    const QImage mask = cornerMask(32, 20);
    const int index = list.AddBitmap_pf24(&green, &mask);
    QImage canvas(40, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::yellow);
    {
        // The block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        EXPECT_TRUE(list.Draw(painter, index, QPoint(4, 4), QColor(), ILD_NORMAL));
        EXPECT_FALSE(list.Draw(painter, 9, QPoint(4, 4), QColor(), ILD_NORMAL));
    }
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(30, 30), qRgb(255, 255, 0)) << "masked part shows what was there";
    {
        QPainter painter(&canvas);
        // The overlay mask selects the link mark, which is drawn on top of the image. It covers
        // 4..14, so 14 is its last pixel and 16 shows the image again.
        EXPECT_TRUE(list.Draw(painter, index, QPoint(4, 4), QColor(), IndexToOverlayMask(1)));
    }
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(128, 128, 128)) << "the mark's grey corner";
    EXPECT_EQ(canvas.pixel(14, 14), qRgb(0, 0, 0)) << "the mark's black corner";
    EXPECT_EQ(canvas.pixel(16, 16), qRgb(0, 255, 0));
}

}  // namespace
