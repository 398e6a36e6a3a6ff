/*
 * Joins a range bar, a vertical bar and a data panel into one scrolling view. The panel's setters
 * pass values on to the range bar, and the bar's change events come back to the panel, which
 * repaints fully or, for a mere change of position, scrolls its pixels. The component builds the
 * widgets and splits the panel's size between two sources: the width follows the client area, the
 * height follows the vertical bar. A panel is constructed with the component as owner, which
 * connects it to the range bar, and is then placed with SetDataPanel.
 */
#include "foundation/forms/ScrollZoomViewer_Component.h"

#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/ZELDialogMessage.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves to even.
int NearestInViewer(double Value) { return int(std::nearbyint(std::clamp(Value, -2147483647.0, 2147483647.0))); }

// The parent owns the returned widget and deletes it.
QWidget* Plain(QWidget* Parent) {
    auto* panel = new QWidget(Parent);
    panel->setContentsMargins(0, 0, 0, 0);
    return panel;
}

}  // namespace

// ---------------------------------------------------------------------------
// The data panel
// ---------------------------------------------------------------------------

TScrollZoomViewerPanel::TScrollZoomViewerPanel(QWidget* Owner) : QWidget(Owner), FColor(clBtnFace) {
    // The panel paints everything itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Kept separately from the Qt parent, because SetDataPanel later moves the panel under the
    // client area. A null owner fails the cast as well.
    FScrollZoomViewerComponent = dynamic_cast<TScrollZoomViewerComponent*>(Owner);
    if (!FScrollZoomViewerComponent) {
        TZELDialogWithTimeOut::MessageBox(
            QStringLiteral("Owner of TScrollZoomViewerPanel must be of type TScrollZoomViewerComponent"),
            QStringLiteral("ScrollZoomViewerComponent Create failed"), MB_OK, MessageBoxTimeOutMS);
        return;
    }
    TScrollZoomBereichBar* bar = RangeBar();
    // The bar outlives no panel it calls: each handler checks that the panel still exists.
    const QPointer<TScrollZoomViewerPanel> self(this);
    // A new range or zoom changes the mapping between positions and pixels, so the old picture is
    // of no use and the values passed in are ignored.
    const auto repaintPanel = [self](QObject*, int64_t, int64_t) {
        if (self) self->update();
    };
    // The assignments replace earlier handlers: if a second panel is constructed for the same
    // component, the bar reports to that one only.
    bar->OnMinChanged = repaintPanel;
    bar->OnMaxChanged = repaintPanel;
    bar->OnBereichChanged = repaintPanel;
    bar->OnPositionChanged = [self](QObject*, int64_t OldPosition, int64_t NewPosition) {
        if (self) self->PositionChanged(OldPosition, NewPosition);
    };
}

TScrollZoomViewerPanel::~TScrollZoomViewerPanel() = default;

// The QPointer turns null when the component is destroyed, so callers have to test the result each
// time instead of keeping it.
TScrollZoomBereichBar* TScrollZoomViewerPanel::RangeBar() const {
    return FScrollZoomViewerComponent ? FScrollZoomViewerComponent->HorizontalScrollBar() : nullptr;
}

void TScrollZoomViewerPanel::PositionChanged(int64_t OldPosition, int64_t NewPosition) {
    // After a clamp the bar reports -1 instead of the position it came from:
    // nothing on screen can be reused then.
    if (OldPosition == -1) {
        update();
        return;
    }
    // Moves the existing pixels, and any child widgets, and leaves only the uncovered strip to be
    // painted. With a width of 1000, Bereich 10000 and the bar already at 5100, coming from 5000
    // gives -10 - 0, a shift of 10 pixels to the left. A far jump is limited by XPositionToPixel
    // but still shifts by at least a full width, so everything is painted anew.
    scroll(XPositionToPixel(OldPosition) - XPositionToPixel(NewPosition), 0);
}

void TScrollZoomViewerPanel::SetColor(TColor Value) {
    FColor = Value;
    update();
}

// --- the range, all the range bar's --------------------------------------

void TScrollZoomViewerPanel::SetMin(int64_t Value) {
    if (auto* bar = RangeBar()) bar->SetMin(Value);
}
int64_t TScrollZoomViewerPanel::Min() const { return RangeBar() ? RangeBar()->Min() : 0; }
void TScrollZoomViewerPanel::SetMax(int64_t Value) {
    if (auto* bar = RangeBar()) bar->SetMax(Value);
}
int64_t TScrollZoomViewerPanel::Max() const { return RangeBar() ? RangeBar()->Max() : 0; }
void TScrollZoomViewerPanel::SetBereich(int64_t Value) {
    if (auto* bar = RangeBar()) bar->SetBereich(Value);
}
int64_t TScrollZoomViewerPanel::Bereich() const { return RangeBar() ? RangeBar()->Bereich() : 0; }
void TScrollZoomViewerPanel::SetPosition(int64_t Value) {
    if (auto* bar = RangeBar()) bar->SetPosition(Value);
}
int64_t TScrollZoomViewerPanel::Position() const { return RangeBar() ? RangeBar()->Position() : 0; }

void TScrollZoomViewerPanel::SetLocator(int64_t Value) {
    TScrollZoomBereichBar* bar = RangeBar();
    if (!bar || Value == bar->Locator()) return;
    // The old pixel has to be taken before the bar changes, as it cannot be found afterwards.
    const int oldPixel = XPositionToPixel(bar->Locator());
    bar->SetLocator(Value);
    // repaint paints before it returns, unlike update. The bar already holds the new locator, so
    // this strip is drawn without the old one: for pixel 50 it covers columns 47 to 52.
    repaint(QRect(oldPixel - 3, 0, 6, height()));
    // Read back from the bar, which may have clamped Value. Only this column and the one to its
    // left are repainted.
    const int newPixel = XPositionToPixel(bar->Locator());
    repaint(QRect(newPixel - 1, 0, 2, height()));
}
int64_t TScrollZoomViewerPanel::Locator() const { return RangeBar() ? RangeBar()->Locator() : 0; }

QRect TScrollZoomViewerPanel::StripBetween(int X1, int X2, int Margin) const {
    // Clamping both ends keeps the width from going negative: 798 and 100 with margin 3 in a width
    // of 800 give columns 97 to 799. Two pixels beyond the same side give an empty rectangle, and
    // update then does nothing.
    const int left = std::clamp(std::min(X1, X2) - Margin, 0, width());
    const int right = std::clamp(std::max(X1, X2) + Margin, 0, width());
    return QRect(left, 0, right - left, height());
}

void TScrollZoomViewerPanel::SetAreaStart(int64_t Value) {
    TScrollZoomBereichBar* bar = RangeBar();
    if (!bar || Value == bar->AreaStart()) return;
    const int oldPixel = XPositionToPixel(bar->AreaStart());
    bar->SetAreaStart(Value);
    // The strip also covers an end that the bar pushed along. If the start goes from pixel 100 to
    // 500 past an end at 300, the end's path from 300 to 500 lies inside it.
    update(StripBetween(oldPixel, XPositionToPixel(bar->AreaStart()), 3));
}
int64_t TScrollZoomViewerPanel::AreaStart() const { return RangeBar() ? RangeBar()->AreaStart() : 0; }

void TScrollZoomViewerPanel::SetAreaStop(int64_t Value) {
    TScrollZoomBereichBar* bar = RangeBar();
    if (!bar || Value == bar->AreaStop()) return;
    const int oldPixel = XPositionToPixel(bar->AreaStop());
    bar->SetAreaStop(Value);
    // A start pulled back by the new end is covered in the same way.
    update(StripBetween(oldPixel, XPositionToPixel(bar->AreaStop()), 3));
}
int64_t TScrollZoomViewerPanel::AreaStop() const { return RangeBar() ? RangeBar()->AreaStop() : 0; }

// --- conversions ------------------------------------------------------------

int64_t TScrollZoomViewerPanel::XPixelToPosition(int X) const {
    const int w = width();
    if (w <= 0) return 0;
    // With a width of 800, Position 1000 and Bereich 4000, X = 200 gives 2000. An X outside the
    // panel is not clamped and gives a position outside the visible part.
    return int64_t(std::nearbyint(Position() + (long double)X / w * Bereich()));
}

double TScrollZoomViewerPanel::XPixelToFaktor(int X) const {
    const int w = width();
    // Both values are divisors below, so an unsized panel or an empty range gives 0. With Min 0,
    // Max 10000, Position 2000 and Bereich 4000, the middle of the panel gives 0.4.
    if (w <= 0 || Max() == Min()) return 0;
    return double((Position() + (long double)X / w * Bereich()) / (Max() - Min()));
}

int TScrollZoomViewerPanel::XPositionToPixel(int64_t Position) const {
    const int64_t bereich = Bereich();
    if (bereich <= 0) return 0;
    // Far positions are held at one width beyond either side: in a width of 800 the result lies
    // between -800 and 1600. They stay off screen while the drawing coordinates remain small. The
    // parameter hides the method of the same name, hence this->.
    const double f = std::clamp(double((long double)(Position - this->Position()) / bereich), -1.0, 2.0);
    return NearestInViewer(f * width());
}

int TScrollZoomViewerPanel::XFaktorToPixel(double Faktor) const {
    return XPositionToPixel(int64_t(std::nearbyint(Faktor * double(Max() - Min()))));
}

int TScrollZoomViewerPanel::YFaktorToPixel(double Faktor) const {
    const int h = height();
    // Pixels count downwards and factors upwards: in a height of 200 the factor 0.25 gives 150,
    // and YPixelToFaktor turns 150 back into 0.25. The height is the panel's own, which the
    // vertical bar may make different from the client area's.
    return NearestInViewer(h - Faktor * h);
}

double TScrollZoomViewerPanel::YPixelToFaktor(int Y) const {
    const int h = height();
    if (h <= 0) return 0;
    return double(h - Y) / h;
}

// --- painting ---------------------------------------------------------------

void TScrollZoomViewerPanel::paintEvent(QPaintEvent* Event) {
    QPainter canvas(this);
    const QRect clip = Event->rect();
    PaintBkGnd(canvas, clip);
    PaintContents(canvas, clip);
    PaintLocator(canvas, clip);
}

void TScrollZoomViewerPanel::PaintBkGnd(QPainter& Canvas, const QRect& Clip) {
    // Has to cover the whole clip: with WA_OpaquePaintEvent set, Qt erases nothing beforehand, and
    // an override that leaves gaps shows stale pixels there.
    Canvas.fillRect(Clip, ToQColor(FColor));
}

// ---------------------------------------------------------------------------
// The component
// ---------------------------------------------------------------------------

TScrollZoomViewerComponent::TScrollZoomViewerComponent(QWidget* Owner) : QWidget(Owner) {
    if (Owner) {
        // Fill the owner.
        QLayout* layout = Owner->layout();
        if (!layout) {
            layout = new QVBoxLayout(Owner);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // An owner that already has a layout keeps it, and the component joins the widgets in it.
        layout->addWidget(this);
    }
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    Panel_Oben = Plain(this);
    Panel_Oben->setFixedHeight(32);
    auto* top = new QHBoxLayout(Panel_Oben);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    Panel_AbstandHalter = Plain(Panel_Oben);
    Panel_AbstandHalter->setFixedWidth(15);
    HScrollBar = new TScrollZoomBereichBar(Panel_Oben);
    HScrollBar->setFixedHeight(32);
    HScrollBar->SetColorBereich(TColor(0xFF00FF));
    // The order of adding decides the places, not the order of creation: the bar at the left, the
    // spacer at the right.
    top->addWidget(HScrollBar);
    top->addWidget(Panel_AbstandHalter);
    rows->addWidget(Panel_Oben);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    Panel_Client = new QFrame(this);
    Panel_Client->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel_Client->setLineWidth(1);
    auto* client = new QVBoxLayout(Panel_Client);
    client->setContentsMargins(0, 0, 0, 0);
    ClientArea = Plain(Panel_Client);
    client->addWidget(ClientArea);
    // ClientArea is a plain widget without a resize handler of its own, so its resizes are picked
    // up in eventFilter.
    ClientArea->installEventFilter(this);
    VScrollBar = new TVerticalWindowBar(this);
    VScrollBar->OnWindowHeightChanged = [this](QObject*, int NewHeight) {
        // Changes the height alone; the width belongs to eventFilter. FDataPanel is null before a
        // panel is set and after it is destroyed.
        if (FDataPanel) FDataPanel->resize(FDataPanel->width(), NewHeight);
    };
    body->addWidget(Panel_Client);
    body->addWidget(VScrollBar);
    rows->addLayout(body);
}

TScrollZoomViewerComponent::~TScrollZoomViewerComponent() = default;

bool TScrollZoomViewerComponent::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ClientArea && Event->type() == QEvent::Resize && FDataPanel)
        FDataPanel->resize(ClientArea->width(), FDataPanel->height());
    return QWidget::eventFilter(Watched, Event);
}

void TScrollZoomViewerComponent::SetDataPanel(TScrollZoomViewerPanel* Panel) {
    // Set before SetControlWindow, so that a height reported from then on reaches the new panel.
    FDataPanel = Panel;
    if (Panel) {
        // The client area becomes the panel's owner and deletes it with itself. Qt hides a widget
        // when its parent changes, hence the show below.
        Panel->setParent(ClientArea);
        Panel->setGeometry(0, 0, ClientArea->width(), ClientArea->height());
        Panel->show();
    }
    VScrollBar->SetControlWindow(Panel);
}

int TScrollZoomViewerComponent::SampleRate() const { return HScrollBar->SampleRate; }

void TScrollZoomViewerComponent::SetSampleRate(int Value) {
    // SampleRate is a plain field and writing it triggers nothing, so the repaint that brings the
    // new time labels is requested by hand.
    HScrollBar->SampleRate = Value;
    HScrollBar->update();
}
