#pragma once
// The drawing resources every track and every command paints with: small
// images that are stretched into rectangles (backgrounds, edge strips,
// shades, area fills), pens, brushes, fonts and colour values derived from
// the button colours of the palette and from the theme colours, plus the
// grab-handle, button and track-kind pictures. The unit also offers the small
// drawing routines that use them: grab handles, an image into a rectangle.
//
// Built on the main thread and only read while painting. Building is lazy
// (the first track that paints builds the set) and repeated when the colours
// change.

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

class QPainter;

// How a track's background is drawn.
enum TBackgroundType { bktNormal, bktArea, bktSelected, bktActualTrack };
constexpr int BackgroundTypeCount = 4;

// --- the built set -----------------------------------------------------------

// One background image per TBackgroundType.
extern std::array<std::unique_ptr<QImage>, BackgroundTypeCount> TrackBackgroundImages;
extern std::unique_ptr<QImage> TrackTopStripImage;
extern std::unique_ptr<QImage> TrackTopStripSelectedImage;
extern std::unique_ptr<QImage> TrackBottomStripImage;
extern std::unique_ptr<QImage> TrackShadeDownImage;
extern std::unique_ptr<QImage> TrackShadeUpImage;
extern std::unique_ptr<QPen> TrackGridPen;
extern std::unique_ptr<QPen> SubtrackLinePen;
extern std::unique_ptr<QImage> ScalerInitialAreaImage;
extern std::unique_ptr<QImage> ScalerAreaImage;

// Colour values kept with the set (ARGB).
constexpr QRgb InProgressColor_Strong = 0x40FF8000u;
constexpr QRgb InProgressColor_Weak = 0x08FF8000u;
constexpr QRgb InProgressColor_RGB = 0xFFFF8000u;
constexpr QRgb ScalerBlueColor = 0xF00000FFu;
constexpr QRgb ScalerTealColor = 0xF0008080u;
// The button colours the set was built from (opaque).
extern QColor TrackColor_Highlight;
extern QColor TrackColor_Shadow;
extern QColor TrackColor_Face;

// Header brushes and fonts (UpdateDGIPFonts).
extern std::unique_ptr<QBrush> HeaderSubtrackBrush;
extern std::unique_ptr<QBrush> HeaderSubtrackHighlightBrush;
extern std::unique_ptr<QFont> HeaderFontSmall;
extern std::unique_ptr<QFont> HeaderFontLarge;

// Pictures made at unit start.
extern std::unique_ptr<QIcon> IconTrackCustom;
extern std::unique_ptr<QIcon> IconTrackWave;
extern std::unique_ptr<QImage> BitmapAnfasserNormal;
extern std::unique_ptr<QImage> BitmapAnfasserDropTarget;
extern std::unique_ptr<QImage> BitmapButtonMute;
extern std::unique_ptr<QImage> BitmapButtonPlaying;
extern std::unique_ptr<QImage> BitmapAnfasserVolumePoint;
extern std::unique_ptr<QImage> BitmapAnfasserVolumePointSelected;

// (Re)builds the image, pen, brush and colour set, then the header brushes
// and fonts. A failure is logged and leaves the rest of the set unbuilt.
void Caclulate_TrackImages();
// (Re)builds the header brushes and fonts.
void UpdateDGIPFonts();
// Builds the shared image set (when missing), makes the header fonts (when
// missing), loads their font engines and draws the printable ASCII
// characters in them off screen, prepared as the headers prepare their
// captions, so that the glyphs are in the engines' caches: a program waiting
// at start-up does it before its first project, whose tracks and headers
// would otherwise pay for it in their first paint. The characters are also
// kept and drawn, clipped, in the tracks' font the way the tracks draw their
// commands' texts. Each is drawn at the four quarter-pixel positions a
// glyph's picture is kept for. What the headers and tracks show stays the
// same.
void PrepareHeaderFonts();
// The set exists (TrackGridPen is built last but one).
bool TrackImagesBuilt();
// Builds the set when it does not exist yet.
void EnsureTrackImages();

// Unit start (reference counted): makes the pictures and clears the built
// set and the overlay datasets. Unit stop: the last stop frees everything.
void MehrSpur_Component_Start();
void MehrSpur_Component_Stop();

// --- drawing routines --------------------------------------------------------

// Where the given point lies on a grab handle.
enum TAnfasserAlignMethod {
    aaCenter,
    aaCenterTop,
    aaCenterBottom,
    aaLeftCenter,
    aaRightCenter,
    aaLeftTop,
    aaRightTop,
    aaLeftBottom,
    aaRightBottom
};

// A grab handle at a point; Bitmap null: the default handle. The handle's
// rectangle goes into Rect when given. An unknown alignment draws nothing.
void DrawAnfasser(QPainter& Canvas, int X, int Y, int AlignMethod, const QImage* Bitmap, QRect* Rect);
// A grab handle stretched into a rectangle.
void DrawAnfasser(QPainter& Canvas, const QRect& R, const QImage* Bitmap, QRect* Rect);
// An image stretched into (Left, Top)..(Right, Bottom).
void DrawGPImageIntoRect(QPainter& Graphics, const QImage* Image, int Left, int Top, int Right, int Bottom);
// A line one pixel wide along a row (X1..X2 at Y) or a column (X at Y1..Y2),
// both ends included, with the pixels QPainter::drawLine sets for a solid pen
// of width 1 without antialiasing. A translucent line is blended one pixel at
// a time by drawLine, and the raster engine spreads each blend of about a
// hundred spans over its thread pool and waits for it: a round trip per line
// that costs far more than its pixels. A filled row is one span; a column is
// filled in pieces short enough to be blended on the painting thread. A
// painter that scales or antialiases draws the line with its pen.
void DrawRowLine(QPainter& Graphics, int X1, int X2, int Y);
void DrawColumnLine(QPainter& Graphics, int X, int Y1, int Y2);

// The handle rectangles a command remembers while painting, for hit tests.
struct TAnfasser {
    QRect R;
};

struct TAnfasserArray {
    std::vector<TAnfasser> Items;

    // Null for a negative index; grows the array up to Index first.
    QRect* Anfasser_PRect(int Index);
    // An empty rectangle for a negative index; grows the array up to Index.
    QRect Anfasser_Get(int Index);
    // Ignores a negative index; grows as needed.
    void Anfasser_Set(int Index, const QRect& R);
    // False for an index outside the array; left/top inclusive, right/bottom
    // exclusive.
    bool IsPixelInside(int Index, const QPoint& P) const;
};
