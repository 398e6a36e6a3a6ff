/*
 * Paints the marker lines and the selection band into small child windows. A marker window takes
 * its rectangle and ID from its dataset in UpdateWindowImage, draws them once into a kept image,
 * and paintEvent only copies that image. Dataset and window point at each other, and whichever
 * goes first clears the link. The selection band keeps no image and is drawn anew at each paint.
 */
#include "timeline/forms/MehrSpur_Overlays.h"

#include "foundation/forms/Global_Styles.h"

#include <QPainter>
#include <QPen>

void TMouseIgnoringWindowDataset::Init() {
    NoInputsWindow = nullptr;
    Window_Visible = false;
    Window_Visible_Actual = false;
    Window_BoundsRect = QRect();
    ID = 0;
    ShowPosition = 0;
}

// The field is cleared before the delete, so the window's destructor finds no link to itself left
// to undo.
void TMouseIgnoringWindowDataset::Release() {
    TMouseIgnoringWindow* Window = NoInputsWindow;
    NoInputsWindow = nullptr;
    delete Window;
}

// --- marker window ---------------------------------------------------------------------

TMouseIgnoringWindow::TMouseIgnoringWindow(QWidget* Owner) : QWidget(Owner) { Setup(); }

TMouseIgnoringWindow::TMouseIgnoringWindow(QWidget* Owner, int /*Dummy*/) : QWidget(Owner) { Setup(); }

// The owner widget may delete this child before the dataset is released. Clearing the dataset's
// pointer here keeps Release from deleting the window a second time.
TMouseIgnoringWindow::~TMouseIgnoringWindow() {
    if (FAssignedDataset && FAssignedDataset->NoInputsWindow == this) FAssignedDataset->NoInputsWindow = nullptr;
}

void TMouseIgnoringWindow::Setup() {
    // Never activated, never takes the mouse: clicks reach the track below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setCursor(Qt::SizeHorCursor);
    resize(1, 1);
}

void TMouseIgnoringWindow::UpdateWindowImage() {
    const QRect Bounds = FAssignedDataset ? FAssignedDataset->Window_BoundsRect : geometry();
    if (FAssignedDataset) ID = FAssignedDataset->ID;
    // The window is resized before the image is checked, because the image is built at the
    // window's size. Empty bounds leave the window where it is.
    if (geometry() != Bounds && !Bounds.isEmpty()) setGeometry(Bounds);
    // A new colour (a theme was loaded) draws the picture again.
    const bool Rebuild = !FDrawImage || FDrawImage->size() != size() || FDrawnPenColor != PenColor;
    if (Rebuild) {
        FDrawImage = std::make_unique<QImage>(size(), QImage::Format_ARGB32_Premultiplied);
        FDrawnPenColor = PenColor;
        ++FImageBuilds;
        if (ID == -1) {
            FDrawImage->fill(Qt::transparent);
            QPainter P(FDrawImage.get());
            P.setCompositionMode(QPainter::CompositionMode_Source);
            QPen Pen(QColor::fromRgba(PenColor), 1);
            Pen.setDashPattern({4, 2, 2, 2});
            P.setPen(Pen);
            // The line is drawn at x = 1, so the window must be at least two pixels wide to show
            // it.
            P.drawLine(1, 0, 1, height() - 1);
        } else {
            FDrawImage->fill(QColor::fromRgba(PenColor));
        }
    } else if (Bounds.size() == FLastUpdate_BoundsRect.size()) {
        // A move keeps the content.
        return;
    }
    FLastUpdate_BoundsRect = Bounds;
    update();
}

void TMouseIgnoringWindow::paintEvent(QPaintEvent*) {
    if (!FDrawImage) return;
    QPainter P(this);
    P.drawImage(0, 0, *FDrawImage);
}

// --- select-rectangle window ----------------------------------------------------------------

TSelectedRectWindow::TSelectedRectWindow(QWidget* Owner) : QWidget(Owner) { Setup(); }

TSelectedRectWindow::TSelectedRectWindow(QWidget* Owner, int /*Dummy*/) : QWidget(Owner) { Setup(); }

void TSelectedRectWindow::Setup() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(1, 1);
}

void TSelectedRectWindow::PaintTo(QPainter& Canvas) {
    const QColor Opaque = ToQColor(ThemeColor_CmdColor_Selected_Normal);
    Canvas.setCompositionMode(QPainter::CompositionMode_Source);
    if (width() < 2 || height() < 2) {
        Canvas.fillRect(rect(), Opaque);
        return;
    }
    QColor Half = Opaque;
    Half.setAlpha(0x80);
    Canvas.fillRect(rect(), Half);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(Opaque, 1));
    Canvas.setBrush(Qt::NoBrush);
    // Starting at -1 puts the left edge outside the window while the right edge stays put: at
    // width 10 the right edge falls on 0 + 9 or on -1 + 10, both 9.
    const int Left = HideLeftEdge ? -1 : 0;
    Canvas.drawRect(QRect(Left, 0, width() - 1 - Left, height() - 1));
}

void TSelectedRectWindow::paintEvent(QPaintEvent*) {
    QPainter P(this);
    PaintTo(P);
}
