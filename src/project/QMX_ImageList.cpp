/*
 * Keeps square pictures with their 1-bit masks in a vector and paints them through QPainter, with
 * an optional tint and overlay. Incoming images pass the size test in Takes and are converted by
 * MakeListImage before FLock is taken; drawing goes the other way, through ComposedLocked, which
 * joins picture and mask into one ARGB image. FLock is not recursive, so a method holding it must
 * not call another one that locks. FOverlay1 is an index into the same vector and has to follow
 * removals.
 */
#include "project/QMX_ImageList.h"

#include <QPainter>

namespace {

constexpr int kImageListGrowth = 32;

// A mask as the list keeps it: one bit per pixel, white = transparent.
QImage imageListMask(const QImage& Mask) {
    QImage mono = Mask.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // Index 0/1 may come in either order; make 1 mean white.
    if (mono.colorCount() == 2 && qGray(mono.color(1)) < qGray(mono.color(0))) {
        // Inverting the bits and swapping the two colours together leaves the visible mask
        // unchanged. ComposedLocked relies on this order, as it tests for index 1 and not for a
        // colour.
        mono.invertPixels();
        QList<QRgb> table = mono.colorTable();
        std::swap(table[0], table[1]);
        mono.setColorTable(table);
    }
    return mono;
}

}  // namespace

const QImage& LinkOverlayBitmap() {
    // The initialiser of a local static runs once, even when several threads create their first
    // list together; later calls share the image.
    static const QImage bitmap = [] {
        static const char* const rows[11] = {"GGGGGGGGGGK", "GWWWWWWWWWK", "GWWWKKKKWWK", "GWWWWKKKWWK",
                                             "GWWWKKKKWWK", "GWWKKKWKWWK", "GWWKKWWWWWK", "GWWKWWWWWWK",
                                             "GWWWKWWWWWK", "GWWWWWWWWWK", "KKKKKKKKKKK"};
        QImage image(11, 11, QImage::Format_RGB888);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                const char c = rows[y][x];
                image.setPixel(x, y, c == 'G' ? qRgb(128, 128, 128) : c == 'K' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        return image;
    }();
    return bitmap;
}

TQMXImageListRGB8::TQMXImageListRGB8(int ImageSizePixels, int NumInitialElements, bool Masked)
    : FMasked(Masked),
      FImageSize(ImageSizePixels),
      FInitialSize(NumInitialElements),
      FImageFormat(ILC_COLOR24 | (Masked ? ILC_MASK : 0)) {
    // The link mark takes one of the reserved places: with 4 reserved, three more images fit
    // before the list has to grow.
    FImages.reserve(size_t(std::max(NumInitialElements, 1)));
    AddLinkOverlay();
}

void TQMXImageListRGB8::AddLinkOverlay() {
    const QImage& link = LinkOverlayBitmap();
    QImage image(FImageSize, FImageSize, QImage::Format_RGB888);
    image.fill(Qt::white);
    QImage mask(FImageSize, FImageSize, QImage::Format_RGB888);
    mask.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, link);
        QPainter maskPainter(&mask);
        // Black opens just the rectangle of the mark; the rest of the mask stays white, so in a
        // masked list the picture beneath shows through there.
        maskPainter.fillRect(0, 0, link.width(), link.height(), Qt::black);
    }
    // FLock must be free here, since AddBitmap_pf24 takes it itself.
    const int index = AddBitmap_pf24(&image, &mask);
    if (index >= 0) {
        std::lock_guard lock(FLock);
        FOverlay1 = index;
    }
}

bool TQMXImageListRGB8::Takes(const QImage* Image) const {
    return Image && !Image->isNull() && Image->width() == FImageSize && Image->height() == FImageSize;
}

TQMXImageListRGB8::TListImage TQMXImageListRGB8::MakeListImage(const QImage& Image, const QImage* Mask) const {
    TListImage entry;
    entry.Picture = Image.convertToFormat(QImage::Format_RGB888);
    // A mask that is null, of another size or given to an unmasked list is dropped without an
    // error.
    if (FMasked && Mask && !Mask->isNull() && Mask->size() == Image.size()) entry.Mask = imageListMask(*Mask);
    return entry;
}

int TQMXImageListRGB8::AddBitmap_pf24(const QImage* Image, const QImage* Mask) {
    if (!Takes(Image)) return -1;
    TListImage entry = MakeListImage(*Image, Mask);
    std::lock_guard lock(FLock);
    // With 4 images in a capacity of 4, this asks for 36 places before the fifth is added.
    if (FImages.size() == FImages.capacity()) FImages.reserve(FImages.capacity() + kImageListGrowth);
    FImages.push_back(std::move(entry));
    return int(FImages.size()) - 1;
}

bool TQMXImageListRGB8::ReplaceBitmap_pf24(int Index, const QImage* Image, const QImage* Mask) {
    if (!Takes(Image)) return false;
    TListImage entry = MakeListImage(*Image, Mask);
    std::lock_guard lock(FLock);
    if (Index < 0 || size_t(Index) >= FImages.size()) return false;
    // FOverlay1 is left alone, so replacing the image at that index changes the overlay too.
    FImages[size_t(Index)] = std::move(entry);
    return true;
}

bool TQMXImageListRGB8::Delete(int Index) {
    std::lock_guard lock(FLock);
    if (Index < -1 || (Index >= 0 && size_t(Index) >= FImages.size())) return false;
    if (Index == -1) {
        FImages.clear();
        FOverlay1 = -1;
        return true;
    }
    FImages.erase(FImages.begin() + Index);
    // Images behind Index have moved down by one: with the overlay at 5, removing 2 makes it 4,
    // removing 5 leaves none and removing 7 changes nothing.
    if (FOverlay1 == Index)
        FOverlay1 = -1;
    else if (FOverlay1 > Index)
        --FOverlay1;
    return true;
}

bool TQMXImageListRGB8::Clear() { return Delete(-1); }

int TQMXImageListRGB8::Count() const {
    std::lock_guard lock(FLock);
    return int(FImages.size());
}

int TQMXImageListRGB8::Capacity() const {
    std::lock_guard lock(FLock);
    return int(FImages.capacity());
}

int TQMXImageListRGB8::OverlayIndex(int Overlay) const {
    std::lock_guard lock(FLock);
    return Overlay == 1 ? FOverlay1 : -1;
}

// The caller must hold FLock, because the entry is read by reference.
QImage TQMXImageListRGB8::ComposedLocked(int Index) const {
    if (Index < 0 || size_t(Index) >= FImages.size()) return {};
    const TListImage& entry = FImages[size_t(Index)];
    QImage image = entry.Picture.convertToFormat(QImage::Format_ARGB32);
    if (!entry.Mask.isNull())
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (entry.Mask.pixelIndex(x, y) == 1) line[x] = 0;
        }
    return image;
}

QImage TQMXImageListRGB8::Image(int Index) const {
    std::lock_guard lock(FLock);
    return ComposedLocked(Index);
}

bool TQMXImageListRGB8::Draw(QPainter& Painter, int Index, QPoint Pos, const QColor& BlendColor, int DrawStyle) const {
    QImage image;
    QImage overlay;
    {
        // Picture and overlay are fetched under one lock, so both come from the same state of the
        // list; painting then works on the copies without holding it.
        std::lock_guard lock(FLock);
        image = ComposedLocked(Index);
        // The overlay number sits in bits 8 to 11: 0x0100 gives 1.
        const int overlayNumber = (DrawStyle & ILD_OVERLAYMASK) >> 8;
        if (overlayNumber == 1 && FOverlay1 >= 0) overlay = ComposedLocked(FOverlay1);
    }
    if (image.isNull()) return false;
    if ((DrawStyle & (ILD_BLEND25 | ILD_BLEND50)) && BlendColor.isValid()) {
        QPainter tint(&image);
        // SourceAtop keeps the alpha of the picture, so masked-out pixels take no tint. The
        // overlay is drawn later and stays untinted.
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.setOpacity(DrawStyle & ILD_BLEND50 ? 0.5 : 0.25);
        tint.fillRect(image.rect(), BlendColor);
    }
    Painter.drawImage(Pos, image);
    if (!overlay.isNull()) Painter.drawImage(Pos, overlay);
    return true;
}
