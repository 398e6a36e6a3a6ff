/*
 * Paints a curve with its marked area and locator, and turns mouse input into changes of all
 * three. FEditorMode decides what a press or drag does; while no button is held, HoverModeAt
 * switches it between the area's edges and the mode kept in BaseEditorMode. A left press starts an
 * action, DragTo carries it on and scrolls the view, and the release reports drawn values through
 * OnUpdateCurves. Pointer pixels become value indexes before anything is stored. The press and
 * move handlers set oldMausPos last, because DrawWithMouse joins oldMausPos to MausPos.
 */
#include "foundation/forms/CurveEditor_Component.h"

#include "foundation/forms/Global_Styles.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr TColor clFuchsia = TColor(0xFF00FF);
// The largest int32_t, stored for a factor of 1.0.
constexpr double MaxCurveValue = 2147483647.0;

// A vertical line over the full height, drawn only strictly inside the clip.
void LocatorLine(QPainter& Canvas, const QRect& Clip, int X, int Height, const QColor& Color) {
    if (X <= Clip.left() || X >= Clip.left() + Clip.width()) return;
    Canvas.setPen(Color);
    Canvas.drawLine(X, 0, X, Height);
}

}  // namespace

// ---------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------

TCurveEditorPanel::TCurveEditorPanel(QWidget* Owner, TEditableCurve* Curve)
    : TScrollZoomViewerPanel(Owner), FColorBereich(clFuchsia), FCurve(Curve) {
    // Without tracking, Qt sends moves only while a button is held, and HoverModeAt would never
    // see the pointer near an edge.
    setMouseTracking(true);
    if (FCurve) {
        // The curve outlives the panel and keeps this handler, so a later change of its count can
        // arrive when the panel is gone; the QPointer is null by then.
        const QPointer<TCurveEditorPanel> self(this);
        FCurve->OnNumValuesChanged = [self](TEditableCurve* Sender) {
            if (!self) return;
            self->SetMax(Sender->NumValues());
            self->update();
        };
        // The handler reports only later changes, so the present count is taken here.
        SetMax(FCurve->NumValues());
    }
    update();
}

TCurveEditorPanel::~TCurveEditorPanel() = default;

void TCurveEditorPanel::SetColorBereich(TColor Value) {
    FColorBereich = Value;
    update();
}

void TCurveEditorPanel::SetEditorMode(TCurveEditorMode Mode) {
    FEditorMode = Mode;
    switch (Mode) {
        case cemIdle:
            unsetCursor();
            break;
        case cemMoveAreaStart:
        case cemMoveAreaStop:
        case cemMarkNewArea:
            setCursor(Qt::SplitHCursor);
            break;
        case cemMausDraw:
            setCursor(Qt::CrossCursor);
            break;
    }
    // The edge modes and cemMarkNewArea are passing states and are not remembered, so hovering
    // away from an edge returns to idle or drawing.
    if (Mode == cemIdle || Mode == cemMausDraw) BaseEditorMode = Mode;
}

// --- painting ---------------------------------------------------------------

void TCurveEditorPanel::PaintBkGnd(QPainter& Canvas, const QRect&) {
    const int w = width(), h = height();
    if (!HasArea()) {
        Canvas.fillRect(rect(), ToQColor(Color()));
        return;
    }
    const int a = XPositionToPixel(AreaStart());
    int b = XPositionToPixel(AreaStop());
    // An area narrower than a pixel still gets one column, so it stays visible when zoomed out.
    if (b == a) ++b;
    Canvas.fillRect(QRect(0, 0, a, h), ToQColor(Color()));
    Canvas.fillRect(QRect(b, 0, w - b, h), ToQColor(Color()));
    Canvas.fillRect(QRect(a, 0, b - a, h), ToQColor(FColorBereich));
}

void TCurveEditorPanel::PaintContents(QPainter& Canvas, const QRect& Clip) {
    if (!FCurve || Clip.width() <= 0) return;
    const int h = height();
    Canvas.setPen(Qt::yellow);
    // Each pixel column shows the one value at its position; values that fall between two columns
    // are not drawn.
    for (int x = Clip.left(); x <= Clip.left() + Clip.width(); ++x)
        Canvas.drawLine(x, h, x, YFaktorToPixel(FCurve->GetFaktorAtPosition(int(XPixelToPosition(x)))));
}

void TCurveEditorPanel::PaintLocator(QPainter& Canvas, const QRect& Clip) {
    const int h = height();
    LocatorLine(Canvas, Clip, XPositionToPixel(Locator()), h, Qt::green);
    if (HasArea()) {
        LocatorLine(Canvas, Clip, XPositionToPixel(AreaStart()), h, Qt::magenta);
        LocatorLine(Canvas, Clip, XPositionToPixel(AreaStop()), h, Qt::magenta);
    }
}

// --- mouse ------------------------------------------------------------------

void TCurveEditorPanel::mousePressEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton) return;
    MausPos = Event->position().toPoint();
    // Qt keeps sending the mouse to the panel while the button is held.
    lButtonDown = true;
    switch (FEditorMode) {
        case cemIdle:
            SetLocator(XPixelToPosition(MausPos.x()));
            break;
        case cemMarkNewArea:
            SetAreaStart(XPixelToPosition(MausPos.x()));
            // The new area starts empty, and the same drag then moves its stop; dragging to the
            // left makes DragTo swap the ends.
            SetAreaStop(AreaStart());
            SetEditorMode(cemMoveAreaStop);
            break;
        case cemMausDraw:
            DrawWithMouse();
            break;
        case cemMoveAreaStart:
        case cemMoveAreaStop:
            break;
    }
    oldMausPos = MausPos;
}

void TCurveEditorPanel::mouseMoveEvent(QMouseEvent* Event) {
    Event->accept();
    MausPos = Event->position().toPoint();
    MausPos.setY(std::max(0, MausPos.y()));
    // A pending cemMarkNewArea has to survive hovering, or the first move before the press would
    // cancel it.
    if (lButtonDown)
        DragTo(XPixelToPosition(MausPos.x()));
    else if (FEditorMode != cemMarkNewArea)
        HoverModeAt(MausPos.x());
    oldMausPos = MausPos;
}

void TCurveEditorPanel::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton) return;
    if (FEditorMode == cemMausDraw && OnUpdateCurves) OnUpdateCurves(this);
    lButtonDown = false;
}

void TCurveEditorPanel::HoverModeAt(int X) {
    // An edge catches the pointer up to 2 pixels away on either side. The start is tested first,
    // so it wins where both are in reach: with edges at 100 and 103, X = 102 takes the start and X
    // = 103 the stop.
    if (!HasArea())
        SetEditorMode(BaseEditorMode);
    else if (std::abs(X - XPositionToPixel(AreaStart())) < 3)
        SetEditorMode(cemMoveAreaStart);
    else if (std::abs(X - XPositionToPixel(AreaStop())) < 3)
        SetEditorMode(cemMoveAreaStop);
    else
        SetEditorMode(BaseEditorMode);
}

void TCurveEditorPanel::DragTo(int64_t P) {
    switch (FEditorMode) {
        case cemIdle:
            SetLocator(P);
            break;
        case cemMoveAreaStart:
            if (P > AreaStop()) {
                // Dragged past the other end: the ends swap roles.
                SetAreaStart(AreaStop());
                SetAreaStop(P);
                SetEditorMode(cemMoveAreaStop);
            } else {
                SetAreaStart(P);
            }
            break;
        case cemMoveAreaStop:
            if (P < AreaStart()) {
                // The old start must be copied before it is overwritten: with an area of 100 to
                // 200 and the stop dragged to 60, the stop becomes 100 and then the start 60.
                SetAreaStop(AreaStart());
                SetAreaStart(P);
                SetEditorMode(cemMoveAreaStart);
            } else {
                SetAreaStop(P);
            }
            break;
        case cemMausDraw:
            DrawWithMouse();
            break;
        case cemMarkNewArea:
            break;
    }
    // The view follows the pointer into the outer twentieths.
    const int64_t margin = Bereich() / 20;
    // With Bereich 1000 and Position 5000 the margin is 50: P = 5030 scrolls to 4980, and P = 5970
    // scrolls to 5020. Below a Bereich of 20 the margin is 0, and only a pointer outside the view
    // scrolls.
    if (P < Position() + margin) SetPosition(P - margin);
    if (P > Position() + Bereich() - margin) SetPosition(P - Bereich() + margin);
}

void TCurveEditorPanel::DrawWithMouse() {
    const int n = FCurve ? FCurve->NumValues() : 0;
    // An empty curve has no index to write, and the clamp to n - 1 needs at least one value.
    if (n <= 0) return;
    const auto limited = [&](int X) {
        int64_t p = std::clamp<int64_t>(XPixelToPosition(X), 0, n - 1);
        // A marked area confines drawing to itself, stop included: with 100 to 200 marked, a
        // pointer at 230 writes at 200. The clamp relies on the start not exceeding the stop,
        // which the swap in DragTo maintains.
        if (HasArea()) p = std::clamp(p, AreaStart(), AreaStop());
        return int(p);
    };
    const int p0 = limited(oldMausPos.x());
    const int p1 = limited(MausPos.x());
    const int32_t old = FCurve->GetValueAtPosition(p0);
    // The lower half of the factor range cannot be drawn.
    const int32_t w =
        int32_t(std::clamp(std::nearbyint(YPixelToFaktor(MausPos.y()) * MaxCurveValue), 0.0, MaxCurveValue));
    // A straight line from the old value at p0 to the new one at p1.
    const int step = p1 > p0 ? 1 : -1;
    // From p0 = 10 with old = 1000 to p1 = 14 with w = 2000, this writes 1000, 1250, 1500 and
    // 1750. Leaving out p1 avoids a division by zero when both indexes are equal. The difference
    // is taken in double because int32_t could overflow with a negative old value.
    for (int index = p0; index != p1; index += step)
        FCurve->SetValueAtPosititon(index,
                                    int32_t(std::nearbyint(old + double(index - p0) / (p1 - p0) * (double(w) - old))));
    FCurve->SetValueAtPosititon(p1, w);
    // One value more on each side is repainted, so indexes 10 to 14 refresh from 9 to 15; repaint
    // draws at once instead of queueing as update does.
    const int left = XPositionToPixel(int64_t(std::min(p0, p1)) - 1);
    const int right = XPositionToPixel(int64_t(std::max(p0, p1)) + 1);
    repaint(QRect(left, 0, right - left, height()));
}

// ---------------------------------------------------------------------------
// The component
// ---------------------------------------------------------------------------

TCurveEditorComponent::TCurveEditorComponent(QWidget* Owner, TEditableCurve* Curve)
    : TScrollZoomViewerComponent(Owner), FCurve(Curve) {
    FCurveEditorPanel = new TCurveEditorPanel(this, Curve);
    FCurveEditorPanel->SetColor(clBtnFace);
    FCurveEditorPanel->SetColorBereich(clFuchsia);
    SetDataPanel(FCurveEditorPanel);
    // One value index is one sample at 20 per second: 50 ms a value.
    SetSampleRate(20);
}

TCurveEditorComponent::~TCurveEditorComponent() = default;
