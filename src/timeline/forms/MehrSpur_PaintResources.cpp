/*
 * Holds the images, pens, brushes, fonts and icons shared by the track painters, along with the
 * routines that draw handles and thin lines. The icons and handle pictures live from the first
 * MehrSpur_Component_Start to the matching last MehrSpur_Component_Stop. The palette-dependent set
 * is built on demand through EnsureTrackImages, and each successful build also renews the header
 * brushes and fonts. All of it is plain global state without locks, and it needs a running
 * QApplication for the palette and the icon pixmaps.
 */
#include "timeline/forms/MehrSpur_PaintResources.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/Global_Styles.h"
#include "timeline/forms/KeptTextLayouts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStaticText>

#include <algorithm>
#include <exception>
#include <utility>

// From here to ScalerAreaImage the objects are null until the set is built, and a rebuild replaces
// them. Fetch them again for each paint instead of keeping the raw pointers.
std::array<std::unique_ptr<QImage>, BackgroundTypeCount> TrackBackgroundImages;
std::unique_ptr<QImage> TrackTopStripImage;
std::unique_ptr<QImage> TrackTopStripSelectedImage;
std::unique_ptr<QImage> TrackBottomStripImage;
std::unique_ptr<QImage> TrackShadeDownImage;
std::unique_ptr<QImage> TrackShadeUpImage;
std::unique_ptr<QPen> TrackGridPen;
std::unique_ptr<QPen> SubtrackLinePen;
std::unique_ptr<QImage> ScalerInitialAreaImage;
std::unique_ptr<QImage> ScalerAreaImage;
QColor TrackColor_Highlight;
QColor TrackColor_Shadow;
QColor TrackColor_Face;

// These four are made by UpdateDGIPFonts and outlive FreeBuiltSet, so they stay usable while the
// images are being rebuilt.
std::unique_ptr<QBrush> HeaderSubtrackBrush;
std::unique_ptr<QBrush> HeaderSubtrackHighlightBrush;
std::unique_ptr<QFont> HeaderFontSmall;
std::unique_ptr<QFont> HeaderFontLarge;

std::unique_ptr<QIcon> IconTrackCustom;
std::unique_ptr<QIcon> IconTrackWave;
std::unique_ptr<QImage> BitmapAnfasserNormal;
std::unique_ptr<QImage> BitmapAnfasserDropTarget;
std::unique_ptr<QImage> BitmapButtonMute;
std::unique_ptr<QImage> BitmapButtonPlaying;
std::unique_ptr<QImage> BitmapAnfasserVolumePoint;
std::unique_ptr<QImage> BitmapAnfasserVolumePointSelected;

namespace {

const QString LogSource = QStringLiteral("ZEL Multitrack manager");
// Counts nested starts, so the shared pictures go only with the last user.
int StartCount = 0;

QColor WithAlpha(QColor C, int Alpha) {
    C.setAlpha(Alpha);
    return C;
}

// QImage allocates its pixels uninitialised, so the image is cleared before anything is drawn on
// part of it.
std::unique_ptr<QImage> NewImage(int W, int H) {
    auto Image = std::make_unique<QImage>(W, H, QImage::Format_ARGB32_Premultiplied);
    Image->fill(Qt::transparent);
    return Image;
}

// Filled with one colour (alpha stored unchanged).
std::unique_ptr<QImage> Filled(int W, int H, const QColor& C) {
    auto Image = NewImage(W, H);
    Image->fill(C);
    return Image;
}

// A gradient from First to Second, top to bottom or left to right.
std::unique_ptr<QImage> Gradient(int W, int H, const QColor& First, const QColor& Second, bool Vertical) {
    auto Image = NewImage(W, H);
    QPainter P(Image.get());
    P.setCompositionMode(QPainter::CompositionMode_Source);
    QLinearGradient G(0, 0, Vertical ? 0 : W, Vertical ? H : 0);
    G.setColorAt(0, First);
    G.setColorAt(1, Second);
    P.fillRect(QRect(0, 0, W, H), G);
    return Image;
}

// Resetting TrackGridPen also makes TrackImagesBuilt answer false, so the next EnsureTrackImages
// builds the set again. Colours, header fonts and icons are left alone.
void FreeBuiltSet() {
    for (auto& I : TrackBackgroundImages) I.reset();
    TrackTopStripImage.reset();
    TrackTopStripSelectedImage.reset();
    TrackBottomStripImage.reset();
    TrackShadeDownImage.reset();
    TrackShadeUpImage.reset();
    TrackGridPen.reset();
    SubtrackLinePen.reset();
    ScalerInitialAreaImage.reset();
    ScalerAreaImage.reset();
}

// A small picture of its own for each resource the program draws with.
std::unique_ptr<QImage> HandlePicture(const QColor& Fill, int Size) {
    auto Image = NewImage(Size, Size);
    QPainter P(Image.get());
    P.fillRect(0, 0, Size, Size, Qt::black);
    // The black square drawn first stays visible as a one-pixel frame: at size 7 the fill covers
    // pixels 1 to 5.
    P.fillRect(1, 1, Size - 2, Size - 2, Fill);
    return Image;
}

QIcon TrackIcon(const QColor& C) {
    QPixmap Pixmap(16, 16);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setPen(Qt::black);
    P.setBrush(C);
    P.drawRect(1, 3, 13, 9);
    return QIcon(Pixmap);
}

}  // namespace

bool TrackImagesBuilt() { return TrackGridPen != nullptr; }

// Cheap enough to call before painting, since a built set costs one pointer test. After a failed
// build the pen is still null, so the next call tries again.
void EnsureTrackImages() {
    if (!TrackImagesBuilt()) Caclulate_TrackImages();
}

// The old set is freed first, so a palette change is taken up by calling this directly, whereas
// EnsureTrackImages would keep the existing set. If an exception stops the build, the images made
// so far remain, the others stay null, and the header fonts are not touched.
void Caclulate_TrackImages() {
    FreeBuiltSet();
    try {
        const QPalette Pal = QApplication::palette();
        TrackColor_Face = Pal.color(QPalette::Button);
        TrackColor_Highlight = Pal.color(QPalette::Light);
        TrackColor_Shadow = Pal.color(QPalette::Dark);
        const QColor Face = TrackColor_Face;
        const QColor Highlight = TrackColor_Highlight;
        const QColor Shadow = TrackColor_Shadow;
        const QColor Teal(0, 128, 128);

        TrackBackgroundImages[bktNormal] = Filled(6, 6, Face);
        TrackBackgroundImages[bktArea] = Filled(6, 6, Face);
        TrackBackgroundImages[bktActualTrack] = Filled(6, 6, Face);
        TrackBackgroundImages[bktSelected] = Gradient(16, 16, Teal, Face, false);
        TrackTopStripImage = Gradient(6, 6, Highlight, WithAlpha(Highlight, 0x20), true);
        TrackTopStripSelectedImage = Gradient(6, 6, QColor(0, 255, 255, 0xA0), QColor(0, 255, 255, 0), true);
        TrackBottomStripImage = Gradient(6, 6, WithAlpha(Shadow, 0x40), Shadow, true);
        TrackShadeDownImage = Gradient(6, 6, Shadow, WithAlpha(Face, 0x10), true);
        TrackShadeUpImage = Gradient(6, 6, WithAlpha(Face, 0x10), Highlight, true);
        SubtrackLinePen = std::make_unique<QPen>(WithAlpha(Highlight, 0x30), 1);
        ScalerInitialAreaImage = Filled(6, 6, QColor(0, 0, 255, 0x20));
        ScalerAreaImage = Filled(6, 6, QColor(0, 128, 128, 0x20));
        // Last: its existence tells that the set is built.
        TrackGridPen = std::make_unique<QPen>(WithAlpha(Highlight, 0x20), 1);
    } catch (const std::exception& E) {
        GlobalApplicationHintText("Caclulate_TrackImages() exception: " + QString::fromUtf8(E.what()), true, LogSource);
        return;
    }
    UpdateDGIPFonts();
}

// Replaces the brush and font objects, so pointers to the earlier ones end here. The sizes are in
// pixels, which keeps the header text the same height at any screen resolution.
void UpdateDGIPFonts() {
    try {
        HeaderSubtrackBrush = std::make_unique<QBrush>(ToQColor(ThemeColor_clFont_InHeaderPanelSubtrack));
        HeaderSubtrackHighlightBrush =
            std::make_unique<QBrush>(ToQColor(ThemeColor_clFont_InHeaderPanelSubtrackHighlighted));
        HeaderFontSmall = std::make_unique<QFont>(QStringLiteral("Sans Serif"));
        HeaderFontSmall->setStyleHint(QFont::SansSerif);
        HeaderFontSmall->setPixelSize(9);
        HeaderFontLarge = std::make_unique<QFont>(*HeaderFontSmall);
        HeaderFontLarge->setPixelSize(11);
    } catch (const std::exception& E) {
        GlobalApplicationHintText("UpdateDGIPFonts() exception: " + QString::fromUtf8(E.what()), true, LogSource);
    }
}

// Draws the printable ASCII characters once into a throwaway picture, so that the glyphs are
// already rendered when the tracks and headers first paint. The result lies in the font caches;
// the picture itself is dropped.
void PrepareHeaderFonts() {
    // The shared image set comes first: built later (in the first paint of
    // a track) it would make the fonts anew, and the glyphs drawn below
    // would be in the old ones. The palette it takes changes only with a
    // style or colour change, which builds the set again.
    EnsureTrackImages();
    if (!HeaderFontSmall || !HeaderFontLarge) UpdateDGIPFonts();
    // UpdateDGIPFonts catches its own exceptions, so a failure shows only as a font that is still
    // null.
    if (!HeaderFontSmall || !HeaderFontLarge) return;
    QString Text;
    for (char16_t C = 0x20; C < 0x7f; ++C) Text += QChar(C);
    // The widgets' painters take their fonts at the screen's resolution; so
    // does this picture's, or the fonts would be other engines.
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const qreal Dpi = Screen ? Screen->logicalDotsPerInchY() : 96.0;
    QImage Picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    // QImage takes its resolution in dots per metre, and an inch is 0.0254 m: 96 dpi gives 3780.
    Picture.setDotsPerMeterX(qRound(Dpi / 0.0254));
    Picture.setDotsPerMeterY(qRound(Dpi / 0.0254));
    Picture.fill(Qt::transparent);
    QPainter P(&Picture);
    // A glyph's picture is kept for the quarter of a pixel it starts at:
    // the characters are drawn at each of the four, as a text may put any
    // of them anywhere.
    constexpr qreal cPhases[] = {0.0, 0.25, 0.5, 0.75};
    // The headers' captions: prepared and drawn as the headers prepare and
    // draw theirs, over a sub-track line drawn as theirs are.
    P.setPen(QPen(QColor(0, 0, 0, 0x30), 1));
    DrawRowLine(P, 0, 15, 15);
    for (const QFont* Font : {HeaderFontSmall.get(), HeaderFontLarge.get()}) {
        (void)QFontMetrics(*Font).ascent();
        (void)QFontMetricsF(*Font).ascent();
        QStaticText Laid(Text);
        Laid.setTextFormat(Qt::PlainText);
        Laid.prepare(QTransform(), *Font);
        P.setFont(*Font);
        for (const qreal Phase : cPhases) P.drawStaticText(QPointF(Phase, 0), Laid);
    }
    // The tracks' item texts: kept and drawn the way the tracks keep and
    // draw them (a layout of their own, clipped to the item).
    P.setFont(QApplication::font());
    TKeptTextLayouts Kept;
    for (const qreal Phase : cPhases) {
        P.save();
        P.translate(Phase, 0);
        Kept.Draw(P, &Kept, QRect(0, 0, 8, 8), Text);
        P.restore();
    }
}

// Calls nest: only the first one builds the pictures, and each needs its own
// MehrSpur_Component_Stop.
void MehrSpur_Component_Start() {
    if (StartCount++ > 0) return;
    IconTrackCustom = std::make_unique<QIcon>(TrackIcon(QColor(0xC0, 0xC0, 0xC0)));
    IconTrackWave = std::make_unique<QIcon>(TrackIcon(QColor(0x40, 0xA0, 0x40)));
    BitmapAnfasserNormal = HandlePicture(QColor(0xFF, 0xFF, 0xFF), 7);
    BitmapAnfasserDropTarget = HandlePicture(QColor(0xFF, 0x80, 0x00), 7);
    BitmapButtonMute = HandlePicture(QColor(0xFF, 0x00, 0x00), 12);
    BitmapButtonPlaying = HandlePicture(QColor(0x00, 0xC0, 0x00), 12);
    BitmapAnfasserVolumePoint = HandlePicture(QColor(0xFF, 0xFF, 0x00), 7);
    BitmapAnfasserVolumePointSelected = HandlePicture(QColor(0x00, 0xFF, 0xFF), 7);
    // Whatever was built before the start is dropped, so the first EnsureTrackImages afterwards
    // reads the palette then in force.
    FreeBuiltSet();
}

// After two starts the first stop only lowers the count and the second frees everything. A stop
// without a start returns early and never takes the count below zero. The icons hold pixmaps, so
// the last stop belongs before the end of the application object.
void MehrSpur_Component_Stop() {
    if (StartCount <= 0 || --StartCount > 0) return;
    IconTrackCustom.reset();
    IconTrackWave.reset();
    BitmapAnfasserNormal.reset();
    BitmapAnfasserDropTarget.reset();
    BitmapButtonMute.reset();
    BitmapButtonPlaying.reset();
    BitmapAnfasserVolumePoint.reset();
    BitmapAnfasserVolumePointSelected.reset();
    FreeBuiltSet();
    HeaderSubtrackBrush.reset();
    HeaderSubtrackHighlightBrush.reset();
    HeaderFontSmall.reset();
    HeaderFontLarge.reset();
}

// --- drawing routines ------------------------------------------------------------

void DrawAnfasser(QPainter& Canvas, int X, int Y, int AlignMethod, const QImage* Bitmap, QRect* Rect) {
    // A null Bitmap means the normal handle, which exists only after MehrSpur_Component_Start.
    // Without it nothing is drawn and Rect keeps its old value.
    if (!Bitmap) Bitmap = BitmapAnfasserNormal.get();
    if (!Bitmap) return;
    const int W = Bitmap->width();
    const int H = Bitmap->height();
    QPoint Corner(X, Y);
    switch (AlignMethod) {
        case aaCenter:
            // Integer division centres an odd size exactly: a 7-pixel handle at X = 10 starts at 7
            // and covers 7 to 13. An even size leans left and up: 12 pixels cover 4 to 15.
            Corner += QPoint(-W / 2, -H / 2);
            break;
        case aaCenterTop:
            Corner += QPoint(-W / 2, 0);
            break;
        case aaCenterBottom:
            Corner += QPoint(-W / 2, -H);
            break;
        case aaLeftCenter:
            Corner += QPoint(0, -H / 2);
            break;
        case aaRightCenter:
            // Right and bottom alignment end just before the given point: with X = 10 and width 7
            // the handle covers 3 to 9.
            Corner += QPoint(-W, -H / 2);
            break;
        case aaLeftTop:
            break;
        case aaRightTop:
            Corner += QPoint(-W, 0);
            break;
        case aaLeftBottom:
            Corner += QPoint(0, -H);
            break;
        case aaRightBottom:
            Corner += QPoint(-W, -H);
            break;
        default:
            // An unknown method draws nothing and leaves Rect unwritten, so a caller should
            // initialise it.
            return;
    }
    Canvas.drawImage(Corner, *Bitmap);
    if (Rect) *Rect = QRect(Corner, QSize(W, H));
}

void DrawAnfasser(QPainter& Canvas, const QRect& R, const QImage* Bitmap, QRect* Rect) {
    if (!Bitmap) Bitmap = BitmapAnfasserNormal.get();
    if (Bitmap) Canvas.drawImage(R, *Bitmap);
    // Unlike the overload above, this one stretches the picture to R and reports R even when there
    // was no picture to draw.
    if (Rect) *Rect = R;
}

// Right and Bottom are exclusive, so Left 10 and Right 20 fill ten pixels. The source area stops
// one pixel short of the image's width and height: a 6 x 6 image is stretched from its first 5 x 5
// pixels.
void DrawGPImageIntoRect(QPainter& Graphics, const QImage* Image, int Left, int Top, int Right, int Bottom) {
    if (!Image || Image->isNull()) return;
    Graphics.drawImage(QRectF(Left, Top, Right - Left, Bottom - Top), *Image,
                       QRectF(0, 0, Image->width() - 1, Image->height() - 1));
}

// --- handle rectangles ---------------------------------------------------------------

QRect* TAnfasserArray::Anfasser_PRect(int Index) {
    // Asking for an index past the end grows the list, so index 4 on an empty list leaves five
    // entries. Growth can move the entries, so use the returned pointer before asking for a higher
    // index. A negative index gives null.
    if (Index < 0) return nullptr;
    if (size_t(Index) >= Items.size()) Items.resize(size_t(Index) + 1);
    return &Items[size_t(Index)].R;
}

// Reading goes through Anfasser_PRect as well, so it too grows the list; IsPixelInside is the
// query that does not.
QRect TAnfasserArray::Anfasser_Get(int Index) {
    QRect* R = Anfasser_PRect(Index);
    return R ? *R : QRect();
}

namespace {

// Fewer rows than the raster engine hands to its thread pool in one blend.
constexpr int cColumnPieceRows = 64;

// The pen's colour when the line may be filled instead of stroked.
bool FillableLine(const QPainter& Graphics, QColor& Color) {
    // A plain fill matches the stroke only for a solid pen at most one pixel wide, without
    // antialiasing and with no transform beyond a shift; under scaling the filled strip would grow
    // thicker. Color is written only when the answer is true.
    const QPen& Pen = Graphics.pen();
    if (Pen.style() != Qt::SolidLine || Pen.brush().style() != Qt::SolidPattern || Pen.widthF() > 1.0) return false;
    if (Graphics.testRenderHint(QPainter::Antialiasing) || Graphics.transform().type() > QTransform::TxTranslate)
        return false;
    Color = Pen.color();
    return true;
}

}  // namespace

void DrawRowLine(QPainter& Graphics, int X1, int X2, int Y) {
    QColor Color;
    if (!FillableLine(Graphics, Color)) {
        Graphics.drawLine(X1, Y, X2, Y);
        return;
    }
    // Both ends belong to the line, so 3 to 7 fills five pixels. The ends are put in order first,
    // because a QRect of negative width would fill nothing.
    if (X2 < X1) std::swap(X1, X2);
    Graphics.fillRect(QRect(X1, Y, X2 - X1 + 1, 1), Color);
}

void DrawColumnLine(QPainter& Graphics, int X, int Y1, int Y2) {
    QColor Color;
    if (!FillableLine(Graphics, Color)) {
        Graphics.drawLine(X, Y1, X, Y2);
        return;
    }
    if (Y2 < Y1) std::swap(Y1, Y2);
    // Rows 0 to 149 are filled as pieces of 64, 64 and 22. The pieces must not overlap, or a
    // translucent pen would blend twice on the shared rows.
    for (int Y = Y1; Y <= Y2; Y += cColumnPieceRows)
        Graphics.fillRect(QRect(X, Y, 1, std::min(cColumnPieceRows, Y2 - Y + 1)), Color);
}

// Grows the list as needed; a negative index is ignored.
void TAnfasserArray::Anfasser_Set(int Index, const QRect& R) {
    if (QRect* P = Anfasser_PRect(Index)) *P = R;
}

// Being const, this never adds entries: an index that was never set simply counts as not hit.
// QRect::contains includes the edge pixels, so the handle's frame can be hit too.
bool TAnfasserArray::IsPixelInside(int Index, const QPoint& P) const {
    if (Index < 0 || size_t(Index) >= Items.size()) return false;
    return Items[size_t(Index)].R.contains(P);
}
