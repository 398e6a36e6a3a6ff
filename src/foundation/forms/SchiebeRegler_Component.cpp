/*
 * Holds an integer within a range, draws it as a filled bar and lets the mouse change it. A press
 * puts the pointer on the value and starts a drag, moves go to DragTo, and these paths and the
 * limit setters end in SetValue, which clamps, repaints and notifies. MouseChangingValue marks
 * changes made by the mouse, and WndProc_Rekursion drops moves that arrive while an earlier mouse
 * event is still being handled. paintEvent sets the drawing box before calling the virtual
 * PaintSlider, which the volume slider replaces.
 */
#include "foundation/forms/SchiebeRegler_Component.h"

#include "foundation/forms/Global_Styles.h"

#include <qdrawutil.h>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves to even.
int Nearest(double Value) { return int(std::nearbyint(std::clamp(Value, -2147483647.0, 2147483647.0))); }

// Pen and brush in one colour over X1..X2 - 1, Y1..Y2 - 1.
void FillBox(QPainter& Canvas, const QColor& Color, int X1, int Y1, int X2, int Y2) {
    if (X2 > X1 && Y2 > Y1) Canvas.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), Color);
}

}  // namespace

TSchiebeRegler::TSchiebeRegler(QWidget* Owner) : QWidget(Owner), FBalkenColor(GlobalHighlightColor) {
    setCursor(Qt::SizeHorCursor);
    setContextMenuPolicy(Qt::NoContextMenu);
}

TSchiebeRegler::~TSchiebeRegler() = default;

QSize TSchiebeRegler::sizeHint() const { return FVertical ? QSize(16, 100) : QSize(100, 16); }

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

void TSchiebeRegler::SetMinValue(int Value) {
    if (Value == FMinValue) return;
    // Keeps the range at least 1 wide, because ValueFraction divides by it: with 0..100, a new
    // minimum of 100 gives 100..101.
    if (Value >= FMaxValue) FMaxValue = Value + 1;
    FMinValue = Value;
    update();
    ClampValue();
}

void TSchiebeRegler::SetMaxValue(int Value) {
    if (Value == FMaxValue) return;
    if (FMinValue >= Value) FMinValue = Value - 1;
    FMaxValue = Value;
    update();
    ClampValue();
}

// Goes through SetValue, so a changed limit that moves the value also fires OnValueChanged. Both
// limits must be stored before the call.
void TSchiebeRegler::ClampValue() {
    if (FValue < FMinValue)
        SetValue(FMinValue);
    else if (FValue > FMaxValue)
        SetValue(FMaxValue);
}

void TSchiebeRegler::SetValue(int Value) {
    // Compares the argument before clamping: at value 100 with maximum 100, SetValue(120) stores
    // 100 again and still notifies.
    if (Value == FValue) return;
    FValue = std::clamp(Value, FMinValue, FMaxValue);
    update();
    AfterValueChanged();
    if (OnValueChanged) OnValueChanged(this, MouseChangingValue);
}

void TSchiebeRegler::UpdateValue(int Value) {
    // Takes the handler out for the duration of SetValue. AfterValueChanged still runs, so derived
    // displays such as the volume hint stay current. A handler assigned during the call is
    // overwritten by the old one at the end.
    TValueChangedEvent detached = std::move(OnValueChanged);
    OnValueChanged = nullptr;
    SetValue(Value);
    OnValueChanged = std::move(detached);
}

void TSchiebeRegler::SetBalkenColor(TColor Value) {
    if (Value == FBalkenColor) return;
    FBalkenColor = Value;
    update();
}

void TSchiebeRegler::SetVertical(bool Value) {
    FVertical = Value;
    setCursor(Value ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    update();
}

void TSchiebeRegler::SetTransparent(bool Value) {
    FTransparent = Value;
    update();
}

double TSchiebeRegler::ValueFraction(int Value) const {
    return double(Value - FMinValue) / (double(FMaxValue) - FMinValue);
}

// With 0..100 and a length of 200, value 25 lands on pixel 50. The maximum gives the length
// itself, one past the last pixel.
int TSchiebeRegler::ValueToPixel(int Value, int Length) const { return Nearest(ValueFraction(Value) * Length); }

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TSchiebeRegler::PutPointerOnValue(const QPoint& MessagePos) {
    QPoint p = MessagePos;
    if (FVertical)
        p.setY(Nearest((1.0 - ValueFraction(FValue)) * height()));
    else
        p.setX(ValueToPixel(FValue, width()));
    // Keeps the pointer inside the widget, since the maximum value would put it one pixel past the
    // edge. The clamped point becomes the origin for relative steps.
    p.setX(std::clamp(p.x(), 0, std::max(0, width() - 1)));
    p.setY(std::clamp(p.y(), 0, std::max(0, height() - 1)));
    MausPos = p;
    const QPoint screen = mapToGlobal(p);
    if (QCursor::pos() != screen) QCursor::setPos(screen);
}

void TSchiebeRegler::mousePressEvent(QMouseEvent* Event) {
    // The slider takes every press, so none reaches the windows below it.
    Event->accept();
    const bool button = Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton;
    // A second button during a drag, or a press while another widget grabs the mouse, starts
    // nothing.
    if (button && !WndProc_Rekursion && !MouseChangingValue && !QWidget::mouseGrabber()) {
        WndProc_Rekursion = true;
        const auto reentry = qScopeGuard([this] { WndProc_Rekursion = false; });
        // Qt keeps sending the mouse to the slider while a button is held.
        MouseChangingValue = true;
        PutPointerOnValue(Event->position().toPoint());
    }
}

void TSchiebeRegler::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    // The drag lasts until both buttons are up, so releasing one of two held buttons continues it.
    if (MouseChangingValue && !(Event->buttons() & (Qt::LeftButton | Qt::RightButton))) MouseChangingValue = false;
}

void TSchiebeRegler::mouseMoveEvent(QMouseEvent* Event) {
    Event->accept();
    if (!MouseChangingValue || WndProc_Rekursion) return;
    WndProc_Rekursion = true;
    const auto reentry = qScopeGuard([this] { WndProc_Rekursion = false; });
    if (Event->buttons() & (Qt::LeftButton | Qt::RightButton))
        DragTo(Event->position().toPoint(), Event->buttons());
    else
        MouseChangingValue = false;
}

void TSchiebeRegler::DragTo(const QPoint& Pos, Qt::MouseButtons Buttons) {
    const double range = double(FMaxValue) - FMinValue;
    if (FAbsoluteMode) {
        // The fraction may leave 0..1 when the pointer is outside; SetValue clamps the result. A
        // width of 200 and x = 50 on 0..100 gives 25.
        const double f =
            FVertical ? 1.0 - double(Pos.y()) / std::max(1, height()) : double(Pos.x()) / std::max(1, width());
        SetValue(FMinValue + Nearest(f * range));
    } else {
        // Whole steps only: 7 pixels to the right make 2 steps, or +20 with a left increment of
        // 10. Under 3 pixels MausPos stays, so slow travel adds up over several events.
        const int steps = FVertical ? (MausPos.y() - Pos.y()) / 3 : (Pos.x() - MausPos.x()) / 3;
        if (steps != 0) {
            SetValue(FValue + steps * ((Buttons & Qt::LeftButton) ? FIncrement_L : FIncrement_R));
            PutPointerOnValue(Pos);
        }
    }
    update();
}

// Marks the change as made by the mouse while SetValue runs, then puts the former drag state back,
// even if a handler throws.
void TSchiebeRegler::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && !WndProc_Rekursion) {
        const bool wasChanging = MouseChangingValue;
        WndProc_Rekursion = true;
        MouseChangingValue = true;
        const auto restore = qScopeGuard([this, wasChanging] {
            MouseChangingValue = wasChanging;
            WndProc_Rekursion = false;
        });
        SetValue(FZuzezuvoValue);
    }
    Event->accept();
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void TSchiebeRegler::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    // A vertical slider is painted as a horizontal one turned so that the
    // value grows upwards.
    const int length = FVertical ? height() : width();
    const int across = FVertical ? width() : height();
    if (FVertical) {
        // Turns the axes so that x = 0 is the bottom edge and x grows upwards, while y runs from
        // left to right.
        canvas.translate(0, height());
        canvas.rotate(-90);
    }
    // For a 100 by 16 slider with cl and ct at 1 this gives cr 99, cb 15, cw 98 and ch 14.
    // PaintSlider relies on these members, so they are set first.
    cr = length - 1;
    cb = across - 1;
    cw = cr - cl;
    ch = across - ct - 1;
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(Qt::NoBrush);
    PaintSlider(canvas);
}

void TSchiebeRegler::DrawTrack(QPainter& Canvas, int X1, int Y1, int X2, int Y2) const {
    if (X2 > X1 && Y2 > Y1)
        qDrawShadePanel(&Canvas, QRect(X1, Y1, X2 - X1, Y2 - Y1), palette(), true, 1, &palette().brush(QPalette::Mid));
}

void TSchiebeRegler::DrawFilledTrack(QPainter& Canvas, int X1, int Y1, int X2, int Y2) const {
    if (X2 > X1 && Y2 > Y1)
        qDrawShadePanel(&Canvas, QRect(X1, Y1, X2 - X1, Y2 - Y1), palette(), false, 1,
                        &palette().brush(QPalette::Highlight));
}

void TSchiebeRegler::DrawFilledFrame(QPainter& Canvas, int V) const {
    Canvas.setPen(ToQColor(clBtnHighlight));
    Canvas.drawPolyline(QPolygon({QPoint(V, ct), QPoint(cl, ct), QPoint(cl, cb - 1)}));
    Canvas.setPen(ToQColor(clBtnShadow));
    Canvas.drawPolyline(QPolygon({QPoint(cl, cb - 1), QPoint(V, cb - 1), QPoint(V, ct)}));
}

// The value is scaled to cw, not to the widget width: 50 of 0..100 on a cw of 98 ends at pixel 49.
void TSchiebeRegler::PaintSlider(QPainter& Canvas) {
    const int v = ValueToPixel(FValue, cw);
    const int across = cb + 1;
    if (StyleActive()) {
        DrawTrack(Canvas, 0, 0, cr + 1, across + 1);
        DrawFilledTrack(Canvas, cl, ct - 1, v + 1, cb + 1);
        if (!FTransparent) DrawTrack(Canvas, v, ct - 1, cr, across);
        return;
    }
    FillBox(Canvas, ToQColor(FBalkenColor), cl, ct, v, cb);
    DrawFilledFrame(Canvas, v);
    if (!FTransparent) FillBox(Canvas, palette().color(QPalette::Button), v, ct, cr, ch);
}

// ---------------------------------------------------------------------------
// Volume slider
// ---------------------------------------------------------------------------

TVolumeRegler::TVolumeRegler(QWidget* Owner) : TSchiebeRegler(Owner) { Hint_Base = QStringLiteral("Volume"); }

// Runs for UpdateValue too, so the hint follows silent changes. The lower bound of 1 prevents a
// division by zero.
void TVolumeRegler::AfterValueChanged() {
    const int percent = Nearest(double(FValue) / std::max(1, Value100Prozent) * 100.0);
    setToolTip(Hint_Base + QStringLiteral(": %1").arg(VolumeToDBStr(PercentToVolume(percent))));
}

void TVolumeRegler::PaintSlider(QPainter& Canvas) {
    // The mark and the start of the red part come from FZuzezuvoValue, while the hint's percentage
    // uses Value100Prozent; the two are set independently.
    const int s = ValueToPixel(FZuzezuvoValue, cw);
    const int v = ValueToPixel(FValue, cw);
    if (StyleActive()) {
        DrawTrack(Canvas, 0, 0, cr + 1, cb + 2);
        DrawFilledTrack(Canvas, cl, ct - 1, v + 1, cb + 1);
    } else {
        // The empty part is painted first, so the filled part and its frame lie over its left
        // edge.
        if (!FTransparent) FillBox(Canvas, palette().color(QPalette::Button), v - 1, ct, cr, cb);
        if (FZuzezuvoValue < FValue) {
            // Above unity gain in red.
            FillBox(Canvas, ToQColor(FBalkenColor), cl, ct, s - 1, cb);
            FillBox(Canvas, Qt::red, s, ct, v, cb);
        } else {
            FillBox(Canvas, ToQColor(FBalkenColor), cl, ct, v, cb);
        }
        DrawFilledFrame(Canvas, v);
    }
    // The 100-percent mark.
    Canvas.setPen(Qt::yellow);
    Canvas.drawLine(s, ct + 2, s, cb - 2);
}
