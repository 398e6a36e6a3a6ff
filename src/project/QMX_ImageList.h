#pragma once
// An image list of square 24-bit images of one size, optionally each with a
// 1-bit mask (white = transparent, black = picture), into which images are
// added and replaced by index. Every new list holds the link mark as its
// first image and as overlay image 1: an image drawn with overlay 1 shows the
// mark over its top-left corner.
//
// The images are kept as QImage, so a list may be filled on any thread; its
// own lock guards every operation.

#include <QColor>
#include <QImage>
#include <QPoint>

#include <mutex>
#include <vector>

class QPainter;

// Creation flags of a list (ImageFormat).
constexpr int ILC_MASK = 0x0001;
constexpr int ILC_COLOR24 = 0x0018;
// Draw styles: the mask is used, the picture is tinted with the blend colour
// by a quarter or a half, and an overlay image is drawn over it.
constexpr int ILD_NORMAL = 0x0000;
constexpr int ILD_TRANSPARENT = 0x0001;
constexpr int ILD_BLEND25 = 0x0002;
constexpr int ILD_BLEND50 = 0x0004;
constexpr int ILD_OVERLAYMASK = 0x0F00;
constexpr int IndexToOverlayMask(int Overlay) { return Overlay << 8; }

// The 11 x 11 link mark (24 bits per pixel): a grey and black frame around
// a white field with a black arrow pointing up and right.
const QImage& LinkOverlayBitmap();

class TQMXImageListRGB8 {
public:
    // A list of ImageSizePixels square images with room for
    // NumInitialElements, growing by 32; it starts with the link mark.
    TQMXImageListRGB8(int ImageSizePixels, int NumInitialElements, bool Masked);
    TQMXImageListRGB8(const TQMXImageListRGB8&) = delete;
    TQMXImageListRGB8& operator=(const TQMXImageListRGB8&) = delete;

    // Adds Image (with Mask for a masked list); the new index, -1 for a
    // null image or one of another size.
    int AddBitmap_pf24(const QImage* Image, const QImage* Mask);
    // Replaces the image at Index; false for a bad index or image.
    bool ReplaceBitmap_pf24(int Index, const QImage* Image, const QImage* Mask);
    // Removes the image at Index (-1: every image); false when Index < -1
    // or not below the count.
    bool Delete(int Index);
    // Delete(-1): the link mark goes too.
    bool Clear();

    int Count() const;
    int ImageSize() const { return FImageSize; }
    int InitialSize() const { return FInitialSize; }
    bool Masked() const { return FMasked; }
    int ImageFormat() const { return FImageFormat; }
    // The index of overlay image Overlay (only 1 is set); -1 when none.
    int OverlayIndex(int Overlay) const;
    // Room for images before the list grows again.
    int Capacity() const;

    // The image at Index, transparent where its mask is white; null for a
    // bad index.
    QImage Image(int Index) const;
    // Draws the image at Index at Pos in its own size with the draw style
    // (a masked list always draws through the mask); false for a bad index.
    bool Draw(QPainter& Painter, int Index, QPoint Pos, const QColor& BlendColor, int DrawStyle) const;

private:
    struct TListImage {
        QImage Picture;  // RGB888
        QImage Mask;     // Mono, white = transparent; null: opaque
    };
    bool Takes(const QImage* Image) const;
    TListImage MakeListImage(const QImage& Image, const QImage* Mask) const;
    QImage ComposedLocked(int Index) const;
    void AddLinkOverlay();

    // Guards the images.
    mutable std::mutex FLock;
    std::vector<TListImage> FImages;
    bool FMasked;
    int FImageSize;
    int FInitialSize;
    int FImageFormat;
    int FOverlay1 = -1;
};
