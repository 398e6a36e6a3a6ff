/*
 * Shows a window of FBereich values from FPosition on, inside FMin..FMax, as a thumb that the
 * mouse scrolls or stretches. Mouse events pass through DispatchMouse to MouseMoveHandler; on a
 * press ClassifyPointer chooses ScrollZoomModus, and Drag applies that mode to later events while
 * a button is held. Changes end in SetPosition and SetBereich, which keep the window inside the
 * range, recompute the thumb with CalcBalken and call the change handlers. Painting, hit testing
 * and dragging share Balken. Position changes that leave the painted pixels as they are cause no
 * repaint.
 */
#include "foundation/forms/ScrollZoomBar.h"

#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_ControlUtils.h"

#include <qdrawutil.h>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to the even neighbour, clamped to the 64-bit range.
int64_t RoundHalfEven(long double Value) {
    // NaN and values beyond the range are dealt with first, because converting them to int64_t is
    // undefined.
    if (std::isnan(Value)) return 0;
    constexpr long double Top = 9223372036854775807.0L;
    if (Value >= Top) return std::numeric_limits<int64_t>::max();
    if (Value <= -Top) return std::numeric_limits<int64_t>::min();
    long double whole = std::floor(Value);
    const long double rest = Value - whole;
    // Rounds up above one half, and at exactly one half only from an odd floor: 2.5 gives 2, 3.5
    // gives 4 and -2.5 (floor -3) gives -2.
    if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
    return int64_t(whole);
}

int64_t SaturatedAdd(int64_t A, int64_t B) {
    int64_t sum;
    // A sum overflows only when both numbers have the same sign, so the sign of B tells which end
    // was passed.
    if (__builtin_add_overflow(A, B, &sum))
        return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int RoundToInt(long double Value) {
    return int(
        std::clamp<int64_t>(RoundHalfEven(Value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A pixel of a fraction of the width: clamped to +-2147483647 before
// rounding and to -w..2w after.
int FractionToPixel(long double Pixel, int Width) {
    // Lets a pixel lie outside the bar, but at most one width to either side: with a width of 200
    // the result stays in -200..400.
    Pixel = std::clamp<long double>(Pixel, -2147483647.0L, 2147483647.0L);
    return std::clamp(RoundToInt(Pixel), -Width, 2 * Width);
}

}  // namespace

int64_t TScrollZoomBar::NearestInt64(long double Value) { return RoundHalfEven(Value); }

// X2 and Y2 are exclusive: columns 10 to 20 put the outline on 10 and 19 and the brush on 11 to
// 18. An empty box draws nothing.
void TScrollZoomBar::Rectangle(QPainter& Canvas, int X1, int Y1, int X2, int Y2) {
    if (X2 <= X1 || Y2 <= Y1) return;
    // The outline takes the box's border pixels, the brush what lies inside.
    if (Canvas.pen().style() != Qt::NoPen) Canvas.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), Canvas.pen().color());
    if (X2 - X1 > 2 && Y2 - Y1 > 2 && Canvas.brush().style() != Qt::NoBrush)
        Canvas.fillRect(QRect(X1 + 1, Y1 + 1, X2 - X1 - 2, Y2 - Y1 - 2), Canvas.brush());
}

void TScrollZoomBar::DrawTrack(QPainter& Canvas, const QRect& Rect) const {
    const QBrush fill(TrackColour());
    qDrawShadePanel(&Canvas, Rect, palette(), true, 1, &fill);
}

QColor TScrollZoomBar::TrackColour() const { return palette().color(QPalette::Mid); }

TScrollZoomBar::TScrollZoomBar(QWidget* Owner) : QFrame(Owner) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);  // the panel colour under the bar
    // Without tracking, Qt sends moves only while a button is held, and the cursor and tooltip
    // would not follow a hovering pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FColorBalken = GlobalHighlightColor;
    resize(Owner ? Owner->width() : 100, 20);
    // SetBereich never stores less than 1, so starting from 0 makes the next call pass its
    // no-change test.
    FBereich = 0;
    SetBereich(100);  // builds the length text
    FRefreshTimer.setSingleShot(true);
    connect(&FRefreshTimer, &QTimer::timeout, this, [this] { update(); });
}

TScrollZoomBar::~TScrollZoomBar() = default;

QSize TScrollZoomBar::sizeHint() const { return {100, height()}; }

QRect TScrollZoomBar::ClientRect() const { return contentsRect(); }

// At least 1, because the pixel conversions divide by it.
int TScrollZoomBar::ClientWidth() const { return std::max(1, contentsRect().width()); }

int TScrollZoomBar::ClientHeight() const { return std::max(1, contentsRect().height()); }

// ---------------------------------------------------------------------------
// The range
// ---------------------------------------------------------------------------

void TScrollZoomBar::SetMin(int64_t Value) {
    Value = std::clamp(Value, -MaxRangeValue, MaxRangeValue);
    // Keeps the range at least 1 wide, as it is a divisor in the conversions: with Max 100, a Min
    // of 150 becomes 99.
    Value = std::min(Value, FMax - 1);
    if (Value == FMin) return;
    const bool within = FWithin_SetMinOrSetMax;
    // While this is set, SetPosition and SetBereich do not ask the limit handlers, so moving one
    // limit cannot trigger a request to move another. The former value is put back at the end
    // because these calls can nest.
    FWithin_SetMinOrSetMax = true;
    const int64_t old = FMin;
    FMin = Value;
    // Pulls the window into the new range: first its start, then its length if the range has
    // become shorter than the window.
    SetPosition(FPosition);
    SetBereich(FBereich);
    update();
    if (OnMinChanged) OnMinChanged(this, old, Value);
    FWithin_SetMinOrSetMax = within;
}

void TScrollZoomBar::SetMax(int64_t Value) {
    Value = std::clamp(Value, -MaxRangeValue, MaxRangeValue);
    Value = std::max(Value, FMin + 1);
    if (Value == FMax) return;
    const bool within = FWithin_SetMinOrSetMax;
    FWithin_SetMinOrSetMax = true;
    const int64_t old = FMax;
    FMax = Value;
    // With 0..100, position 60 and length 40, a new Max of 50 moves the window to 10..50; the
    // length is cut only when it exceeds the whole range.
    SetPosition(FPosition);
    SetBereich(FBereich);
    update();
    if (OnMaxChanged) OnMaxChanged(this, old, Value);
    FWithin_SetMinOrSetMax = within;
}

void TScrollZoomBar::SetPosition(int64_t Value) {
    // The last full paint is recorded only now, while Balken still holds what that paint drew;
    // CalcBalken below would overwrite it. An emptied list makes the next position change repaint.
    if (FPositionPixelsToTake) {
        FPositionPixelsToTake = false;
        if (!AppendPositionPixels(FPaintedPositionPixels)) FPaintedPositionPixels.clear();
    }
    // The window would end past Max, so the handler may extend the range. With Max 100 and length
    // 40, position 80 requests an end of 120: if granted, the position stays 80, otherwise it
    // becomes 60.
    if (Value > FMax - FBereich) {
        int64_t requested = SaturatedAdd(Value, FBereich);
        if (!FWithin_SetMinOrSetMax && OnPositionReachesMAX && OnPositionReachesMAX(this, FMax, requested)) {
            SetMax(requested);
            // SetMax may have limited the request, so the position is checked against the Max
            // actually reached.
            Value = std::min(Value, FMax - FBereich);
        } else {
            Value = FMax - FBereich;
        }
        // Makes the comparison below see a change, so a limited move is still reported even when
        // it ends where it began. OldPosition is then -1.
        FPosition = -1;
    }
    // Comes after the Max check, because a window longer than the range is pushed below Min by it.
    if (Value < FMin) {
        if (!FWithin_SetMinOrSetMax && OnPositionReachesMIN && OnPositionReachesMIN(this, FMin, Value)) SetMin(Value);
        // The new Min may have been limited: never start before it.
        Value = std::max(Value, FMin);
        FPosition = -1;
    }
    if (Value == FPosition) return;
    OldPosition = FPosition;
    FPosition = Value;
    // Done before the handler is called, so the handler finds the thumb at the new position.
    CalcBalken();
    if (OnPositionChanged) OnPositionChanged(this, OldPosition, Value);
    UpdateForPosition();
}

void TScrollZoomBar::UpdateForPosition() {
    // A view that follows the play position moves it a little at every
    // clock tick, mostly by less than a pixel of the thumb and the ticks.
    std::vector<int64_t> pixels;
    // An empty list means that the last paint covered only part of the bar or has not been
    // recorded, so it repaints.
    if (!FPaintedPositionPixels.empty() && AppendPositionPixels(pixels) && pixels == FPaintedPositionPixels) return;
    update();
}

// Limits repaints to about one per screen refresh. A request that comes too early starts a timer
// for the rest of the interval, and further requests join that timer.
void TScrollZoomBar::UpdateWithinRefresh() {
    const QScreen* on = screen();
    const qreal hz = on && on->refreshRate() > 1 ? on->refreshRate() : 60.0;
    // At 60 Hz the interval is 17 ms, so a request 5 ms after a paint waits 12 ms. The clamp holds
    // it to 4..50 ms whatever rate the screen reports.
    const qint64 refreshMS = std::clamp<qint64>(qRound64(1000.0 / hz), 4, 50);
    const qint64 since = FLastPaint.isValid() ? FLastPaint.elapsed() : refreshMS;
    if (since >= refreshMS) {
        FRefreshTimer.stop();
        update();
    } else if (!FRefreshTimer.isActive()) {
        FRefreshTimer.start(int(refreshMS - since));
    }
}

bool TScrollZoomBar::AppendPositionPixels(std::vector<int64_t>& Pixels) const {
    // The client size belongs to the list, so a resized bar is never taken for an unchanged one.
    Pixels.insert(Pixels.end(), {Balken.Left, Balken.Right, Balken.Top, Balken.Bottom, ClientWidth(), ClientHeight()});
    return true;
}

void TScrollZoomBar::SetBereich(int64_t Value) {
    // A length of zero would break the conversions that divide by FBereich.
    if (Value <= 0) Value = 1;
    if (Value > FMax - FPosition && !FWithin_SetMinOrSetMax && OnPositionReachesMAX) {
        int64_t requested = SaturatedAdd(FPosition, Value);
        if (OnPositionReachesMAX(this, FMax, requested)) {
            SetMax(requested);
            // Forces the no-change test below to fail, so the new length is stored and reported
            // after the range has grown.
            FBereich = -1;
        }
    }
    // The limit is the whole range, not the part after FPosition; the SetPosition at the end moves
    // the start back instead. In 0..100 at position 60, a length of 70 gives 30..100 if the
    // handlers do not extend the range.
    Value = std::min(Value, FMax - FMin);
    // A new time format gets through with an unchanged length, because the length text must be
    // rebuilt. PaintBackground relies on this.
    if (Value == FBereich && GlobalZeitFormat == mGlobalZeitFormat) return;
    mGlobalZeitFormat = GlobalZeitFormat;
    OldBereich = FBereich;
    FBereich = Value;
    UpdateLengthText();
    CalcBalken();
    if (OnBereichChanged) OnBereichChanged(this, OldBereich, Value);
    update();
    SetPosition(FPosition);
}

void TScrollZoomBar::UpdateLengthText() {
    // Without a sample rate the length is shown as a share of the range: 25 of 0..200 reads
    // "12.5%".
    if (SampleRate != 0)
        StrBereich = PositionToStr(FBereich, SampleRate, GlobalZeitFormat, false);
    else
        StrBereich = QString::asprintf("%3.1f%%", double(FBereich) * 100.0 / double(FMax - FMin));
    // The extra 10 pixels are the margin that PaintBar splits into 5 on each side when the text
    // fits inside the thumb.
    XLengthStrBereich = fontMetrics().horizontalAdvance(StrBereich) + 10;
}

void TScrollZoomBar::SetPositionBereich(int64_t NewPosition, int64_t NewBereich) {
    // The length goes first because SetPosition limits the start by it. With all of 0..100 shown,
    // going to position 50 with length 20 in the other order would first pull the position back to
    // 0.
    SetBereich(NewBereich);
    SetPosition(NewPosition);
}

// ---------------------------------------------------------------------------
// Look and state
// ---------------------------------------------------------------------------

void TScrollZoomBar::SetBarState(TScrollZoomBarStatus Value) {
    if (Value == FBarState) return;
    FBarState = Value;
    update();
}

void TScrollZoomBar::SetColorBalken(TColor Value) {
    FColorBalken = Value;
    update();
}

void TScrollZoomBar::SetHoehe_Overview(int Value) {
    // Leaves at least 8 pixels beside this strip. The limit uses the height at the time of the
    // call, so the height must be set beforehand.
    FHoehe_Overview = std::clamp(Value, 0, std::max(0, height() - 8));
    update();
}

void TScrollZoomBar::SetHoehe_ZeitLeiste(int Value) {
    FHoehe_ZeitLeiste = std::clamp(Value, 0, std::max(0, height() - 8));
    update();
}

// Polls the pointer and the buttons and turns them into the bar's state. Exceptions end here and
// leave the state as it was.
void TScrollZoomBar::IdleAction() {
    try {
        if (!isEnabled()) {
            SetBarState(szbsDisabled);
            return;
        }
        // The pointer is away (Qt tracks it coming and going): nothing to
        // ask the window system for.
        if (!ButtonDown && FBarState == szbsNormal && !underMouse()) return;
        const QPoint p = mapFromGlobal(QCursor::pos()) - ClientRect().topLeft();
        // Tests the whole row, not just the thumb, so the track beside the thumb also counts as
        // hovered.
        const bool inThumbRow = p.x() >= 0 && p.x() <= ClientWidth() && p.y() >= Balken.Top && p.y() <= Balken.Bottom;
        // During a drag the bar does not fall back to normal when the pointer leaves the row.
        if (!ButtonDown && !inThumbRow)
            SetBarState(szbsNormal);
        else if (ComponentGetAsyncKeyState(VKMouseLeft) < 0 || ComponentGetAsyncKeyState(VKMouseRight) < 0)
            SetBarState(szbsPressed);
        else
            SetBarState(szbsHot);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Value and pixel conversions
// ---------------------------------------------------------------------------

int TScrollZoomBar::ValueToPixel(int64_t Value) const {
    // Maps a value of the whole range to the bar: with 0..1000 on 200 pixels, 250 gives 50.
    if (FBereich <= 0) return 0;
    const int w = ClientWidth();
    return FractionToPixel((long double)w * (Value - FMin) / (FMax - FMin), w);
}

int TScrollZoomBar::ValueToBereichsPixel(int64_t Value) const {
    // Maps a value inside the visible window, so earlier values give 0 and later ones the full
    // width. With position 400, length 200 and 100 pixels, 450 gives 25.
    if (FBereich <= 0 || Value < FPosition) return 0;
    const int w = ClientWidth();
    if (Value > FPosition + FBereich) return w;
    return FractionToPixel((long double)w * (Value - FPosition) / FBereich, w);
}

int64_t TScrollZoomBar::PixelToValue(int Pixel) const {
    // Not limited to the range: pixels outside the bar give values outside Min..Max, which
    // SetPosition then limits.
    return NearestInt64(FMin + (long double)(FMax - FMin) * Pixel / ClientWidth());
}

double TScrollZoomBar::PixelToValue_Bereich(int Pixel) const {
    // Converts a distance within the visible window; FPosition is not added.
    return double((long double)FBereich * Pixel / ClientWidth());
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void TScrollZoomBar::CalcBalken() {
    const int w = ClientWidth();
    const long double range = std::max<long double>(1, (long double)FMax - FMin);
    Balken.Top = 0;
    // The thumb row is what the two lower strips leave free.
    Balken.Bottom = ClientHeight() - FHoehe_Overview - FHoehe_ZeitLeiste - 1;
    PositionPixelFaktor = (FPosition - FMin) / range;
    Balken.Left = RoundToInt(w * PositionPixelFaktor);
    // Rounded from the end value rather than from Left plus a rounded width, so each edge is exact
    // to the nearest pixel.
    Balken.Right = RoundToInt(((long double)FPosition + FBereich - FMin) / range * w);
    // Keeps the thumb visible and grabbable at 4 pixels. With 0..1000 on 200 pixels, position 990
    // and length 10 give 198..200; widening to 202 would leave the bar, so it becomes 196..200.
    // Left then no longer matches FPosition exactly.
    if (Balken.Width() <= 3) {
        Balken.Right = Balken.Left + 4;
        if (Balken.Right > w) {
            Balken.Right = w;
            Balken.Left = w - 4;
        }
    }
}

void TScrollZoomBar::paintEvent(QPaintEvent* Event) {
    QPainter canvas(this);
    drawFrame(&canvas);
    const QRect client = ClientRect();
    // Set before the origin moves, since the rectangle is in widget coordinates. From here on, 0,0
    // is the corner inside the frame.
    canvas.setClipRect(client);
    canvas.translate(client.topLeft());
    // A fresh canvas: black pen, white brush.
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::white);
    canvas.setFont(font());
    Paint(canvas, Event->rect().translated(-client.topLeft()));
    // UpdateWithinRefresh measures its interval from here.
    FLastPaint.start();
    // What this paint drew is taken at the next position change, before it.
    FPaintedPositionPixels.clear();
    // Only a paint that covered the whole client area may be recorded; after a partial one, older
    // pixels can remain elsewhere.
    FPositionPixelsToTake = QRegion(client).subtracted(Event->region()).isEmpty();
}

void TScrollZoomBar::Paint(QPainter& Canvas, const QRect& Clip) {
    // Nothing to do when the area to repaint starts below the thumb row.
    if (Clip.top() >= ClientHeight() - FHoehe_Overview - FHoehe_ZeitLeiste) return;
    // Must come before PaintBar, which reads the thumb and the length text refreshed here.
    PaintBackground(Canvas, Clip);
    PaintBar(Canvas, Clip);
}

void TScrollZoomBar::PaintBackground(QPainter& Canvas, const QRect& Clip) {
    if (Clip.top() > Balken.Bottom) return;
    // When the time format has changed, SetBereich with the same length rebuilds the text and the
    // thumb. It also calls OnBereichChanged, so that handler can run during a paint.
    if (GlobalZeitFormat != mGlobalZeitFormat)
        SetBereich(FBereich);
    else
        CalcBalken();
    if (StyleActive()) {
        // The lower track, laid over the parent's client area and cut to ours.
        const QWidget* parent = parentWidget();
        const QRect track = parent ? QRect(QPoint(0, 0), parent->size()) : QRect(0, 0, ClientWidth(), ClientHeight());
        DrawTrack(Canvas, track);
    } else {
        Rectangle(Canvas, Balken.Left, Balken.Top, Balken.Right, Balken.Bottom - 1);
    }
}

void TScrollZoomBar::PaintBar(QPainter& Canvas, const QRect& Clip) {
    if (Clip.top() > Balken.Bottom) return;
    const int w = ClientWidth();
    int textX;
    // Places the text inside the thumb if it fits, otherwise to the right, otherwise to the left.
    // With 300 pixels and a text width of 50, a thumb at 100..120 puts it at 130 and one at
    // 260..280 at 210.
    if (Balken.Width() > XLengthStrBereich)
        textX = Balken.Left + (Balken.Width() - XLengthStrBereich) / 2 + 5;
    else if (Balken.Right < w - XLengthStrBereich)
        textX = Balken.Right + 10;
    else
        textX = Balken.Left - XLengthStrBereich;
    const QPoint textAt(textX, 3 + Canvas.fontMetrics().ascent());

    if (StyleActive()) {
        // Works on a copy, so the adjustments for drawing do not reach hit testing.
        TBalkenRect thumb = Balken;
        thumb.Top += 1;
        for (bool leftSide = true; thumb.Width() < 4 && w > 4; leftSide = !leftSide)
            (leftSide ? thumb.Left : thumb.Right) += leftSide ? -1 : 1;
        DrawBarThumb(this, Canvas, QRect(thumb.Left, thumb.Top, thumb.Width(), thumb.Bottom - thumb.Top), FBarState,
                     QStyle::State_Horizontal);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(ToQColor(SysBtnText));
        Canvas.drawText(textAt, StrBereich);
    } else {
        Canvas.drawText(textAt, StrBereich);
        PaintClassicFrame(Canvas);
    }
}

void TScrollZoomBar::PaintClassicFrame(QPainter& Canvas) const {
    // Right and Bottom are exclusive, so the last pixels lie one before them. White on top and
    // left with gray and black on the other sides makes the thumb look raised.
    const int l = Balken.Left, t = Balken.Top, r = Balken.Right - 1, b = Balken.Bottom - 1;
    Canvas.setPen(Qt::white);
    Canvas.drawPolyline(QPolygon({QPoint(l, b), QPoint(l, t), QPoint(r, t)}));
    Canvas.setPen(Qt::gray);
    Canvas.drawPolyline(QPolygon({QPoint(r - 1, t + 1), QPoint(r - 1, b - 1), QPoint(l + 1, b - 1)}));
    Canvas.setPen(Qt::black);
    Canvas.drawPolyline(QPolygon({QPoint(l, b), QPoint(r, b), QPoint(r, t)}));
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TScrollZoomBar::DispatchMouse(QMouseEvent* Event, TScrollZoomMouseMessage::TKind Kind) {
    TScrollZoomMouseMessage message;
    message.Kind = Kind;
    const QPoint p = Event->position().toPoint() - ClientRect().topLeft();
    message.X = p.x();
    message.Y = p.y();
    // On a release Qt no longer lists the released button here, which is how MouseMoveHandler sees
    // that a drag has ended.
    message.Buttons = Event->buttons();
    message.Modifiers = Event->modifiers();
    MouseMoveHandler(message);
    Event->accept();
}

void TScrollZoomBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        DispatchMouse(Event, TScrollZoomMouseMessage::LeftDown);
    else if (Event->button() == Qt::RightButton)
        DispatchMouse(Event, TScrollZoomMouseMessage::RightDown);
    else
        QFrame::mousePressEvent(Event);
}

void TScrollZoomBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        DispatchMouse(Event, TScrollZoomMouseMessage::LeftUp);
    else if (Event->button() == Qt::RightButton)
        DispatchMouse(Event, TScrollZoomMouseMessage::RightUp);
    else
        QFrame::mouseReleaseEvent(Event);
}

void TScrollZoomBar::mouseMoveEvent(QMouseEvent* Event) { DispatchMouse(Event, TScrollZoomMouseMessage::Move); }

void TScrollZoomBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        // Qt sends a double-click in place of the second press, so for other buttons it has to
        // count as a press.
        mousePressEvent(Event);
        return;
    }
    if (!FActive) return;
    // Show everything.
    SetPosition(FMin);
    SetBereich(FMax);
    Event->accept();
}

void TScrollZoomBar::MovePointerTo(int ClientX) {
    // The drag origin moves along with the pointer, so the jump is not taken for travel by the
    // user. The vertical position is kept.
    BasisXPos = ClientX;
    const QPoint screen = mapToGlobal(ClientRect().topLeft() + QPoint(ClientX, 0));
    QCursor::setPos(screen.x(), QCursor::pos().y());
}

void TScrollZoomBar::MouseMoveHandler(TScrollZoomMouseMessage& Message) {
    // Moving the pointer or repainting can bring in another mouse event before this one is done;
    // it is dropped.
    if (!FActive || MouseMoveRekursion) return;
    MouseMoveRekursion = true;
    const auto reentry = qScopeGuard([this] { MouseMoveRekursion = false; });

    // Ends a drag on the first event without a held button, so a missed release cannot leave the
    // bar dragging.
    if (!(Message.Buttons & (Qt::LeftButton | Qt::RightButton))) {
        ButtonDown = false;
        ScrollZoomModus = TScrollZoomModus::Idle;
    }
    // The mode chosen at the press stays in charge: a second button pressed during a drag is
    // handled as a move.
    if (ButtonDown) {
        Drag(Message);
        return;
    }
    const bool press =
        Message.Kind == TScrollZoomMouseMessage::LeftDown || Message.Kind == TScrollZoomMouseMessage::RightDown;
    if (press) {
        ButtonDown = true;
        BasisXPos = Message.X;
    }
    // Runs for hovering too, when it sets only the cursor and the tooltip.
    ClassifyPointer(Message);
    // A jump of the pointer to the thumb's middle has moved BasisXPos.
    if (press) XPixelPosOld = BasisXPos;
}

void TScrollZoomBar::ClassifyPointer(const TScrollZoomMouseMessage& Message) {
    const int w = ClientWidth();
    const int x = Message.X;
    const bool left = Message.Buttons & Qt::LeftButton;
    // With both buttons down the left one decides.
    const bool right = !left && (Message.Buttons & Qt::RightButton);
    static const QString absRel = QStringLiteral("\r\n  (Left: absolut mode)\r\n  (Right: relative mode)");

    // The thumb as hit-tested: at least 10 pixels wide, 2 pixels off the sides.
    int hitLeft = Balken.Left, hitRight = Balken.Right;
    if (Balken.Width() < 10) {
        // A thumb 4 pixels wide grows by 3 on each side, to 10.
        const int grow = std::max(1, (10 - Balken.Width()) / 2);
        hitLeft -= grow;
        hitRight += grow;
    }
    // Keeps both edge zones within reach when the thumb touches an end of the bar.
    hitLeft = std::max(hitLeft, 2);
    hitRight = std::min(hitRight, w - 2);

    // The tests run from the strip at the bottom over the track and the two edges to the middle,
    // and the first match wins. For a thumb at 100..200 the left edge covers 95..102, the middle
    // 103..197 and the right edge 198..205.
    if (Message.Y > ClientHeight() - FHoehe_ZeitLeiste) {
        if (left) {
            setCursor(Qt::SizeHorCursor);
            ScrollZoomModus = TScrollZoomModus::Locator_absolut;
            setToolTip(QStringLiteral("Moving locator..."));
        } else {
            setCursor(Qt::ArrowCursor);
            setToolTip(QStringLiteral("Move locator..."));
        }
    } else if (x < hitLeft - 5 || x > hitRight + 5) {
        setCursor(Qt::SizeHorCursor);
        if (left) {
            ScrollZoomModus = TScrollZoomModus::Scrollen_absolut;
            setToolTip(QStringLiteral("Scrolling absolute..."));
            // Centres the window on the clicked value.
            SetPosition(PixelToValue(x) - FBereich / 2);
        } else if (right) {
            ScrollZoomModus = TScrollZoomModus::Scrollen_relativ;
            setToolTip(QStringLiteral("Scrolling relative..."));
            // A relative scroll cannot start beside the thumb, so the pointer is taken to the
            // thumb's middle.
            MausPosInScrollBar = Balken.Width() / 2;
            MovePointerTo(Balken.Left + MausPosInScrollBar);
        } else {
            setToolTip(QStringLiteral("Scroll...") + absRel);
        }
    } else if (x < hitLeft + 3) {
        setCursor(Qt::SplitHCursor);
        if (left) {
            ScrollZoomModus = TScrollZoomModus::Position_absolut;
            setToolTip(QStringLiteral("Zooming position absolute..."));
        } else if (right) {
            ScrollZoomModus = TScrollZoomModus::Position_relativ;
            setToolTip(QStringLiteral("Zooming position relative..."));
        } else {
            setToolTip(QStringLiteral("Zoom position...") + absRel);
        }
    } else if (x > hitRight - 3) {
        setCursor(Qt::SplitHCursor);
        if (left) {
            ScrollZoomModus = TScrollZoomModus::Bereich_absolut;
            setToolTip(QStringLiteral("Zooming area absolute..."));
        } else if (right) {
            ScrollZoomModus = TScrollZoomModus::Bereich_relativ;
            setToolTip(QStringLiteral("Zooming area relative..."));
        } else {
            setToolTip(QStringLiteral("Zoom area...") + absRel);
        }
    } else {
        setCursor(Qt::SizeHorCursor);
        if (left) {
            ScrollZoomModus = TScrollZoomModus::Scrollen_absolut;
            setToolTip(QStringLiteral("Scrolling position relative..."));
            MausPosInScrollBar = x - Balken.Left;
        } else if (right) {
            ScrollZoomModus = TScrollZoomModus::Scrollen_relativ;
            setToolTip(QStringLiteral("Scrolling relative..."));
            // Remembers where the thumb was gripped; Drag puts the pointer back there after each
            // scroll.
            MausPosInScrollBar = x - Balken.Left;
        } else {
            setToolTip(QStringLiteral("Scroll...") + absRel);
        }
    }
}

// Moves the start and keeps the end, or with Symmetric moves the end by the same distance the
// other way. From 100..200, a start of 120 gives 120..200, or 120..180 when symmetric. Returns
// true when the window changed, which callers use to decide whether to move the pointer.
bool TScrollZoomBar::MoveLeftEdge(int64_t NewPosition, bool Symmetric) {
    const int64_t oldPosition = FPosition, oldEnd = FPosition + FBereich, oldBereich = FBereich;
    // Leaves a length of at least 1.
    NewPosition = std::min(NewPosition, oldEnd - 1);
    if (NewPosition == oldPosition) return false;
    if (NewPosition < oldPosition) {
        // Growing: move the start first so the longer part never passes Max.
        SetPosition(NewPosition);
        // Measured from the position actually reached, since SetPosition may have stopped at Min.
        const int64_t moved = oldPosition - FPosition;
        SetBereich(oldEnd - FPosition + (Symmetric ? moved : 0));
    } else {
        const int64_t moved = NewPosition - oldPosition;
        // Shrinks first: with the old length, moving the start right could run into Max and be
        // limited.
        SetBereich(oldEnd - NewPosition - (Symmetric ? moved : 0));
        SetPosition(NewPosition);
    }
    return FPosition != oldPosition || FBereich != oldBereich;
}

// The counterpart for the end: from 100..200, an end of 220 gives 100..220, or 80..220 when
// symmetric.
bool TScrollZoomBar::MoveRightEdge(int64_t NewEnd, bool Symmetric) {
    const int64_t oldPosition = FPosition, oldEnd = FPosition + FBereich, oldBereich = FBereich;
    NewEnd = std::max(NewEnd, oldPosition + 1);
    const int64_t moved = NewEnd - oldEnd;
    if (moved == 0) return false;
    if (moved > 0) {
        // The start moves first and the length is then taken from where it landed, so the end is
        // still aimed at NewEnd if Min stopped the start.
        if (Symmetric) SetPosition(oldPosition - moved);
        SetBereich(NewEnd - FPosition);
    } else {
        const int64_t newPosition = Symmetric ? oldPosition - moved : oldPosition;
        SetBereich(NewEnd - newPosition);
        SetPosition(newPosition);
    }
    return FPosition != oldPosition || FBereich != oldBereich;
}

void TScrollZoomBar::Drag(TScrollZoomMouseMessage& Message) {
    const int w = ClientWidth();
    const bool absoluteZoom =
        ScrollZoomModus == TScrollZoomModus::Position_absolut || ScrollZoomModus == TScrollZoomModus::Bereich_absolut;
    // Limits the travel of one event: on 400 pixels to 20 for an absolute zoom and to 100
    // otherwise. A faster pointer is set back to that limit.
    const int limit = std::max(1, absoluteZoom ? w / 20 : w / 4);
    if (std::abs(Message.X - XPixelPosOld) > limit) {
        Message.X = XPixelPosOld + (Message.X > XPixelPosOld ? limit : -limit);
        // MovePointerTo would make the limited point the new origin and so cancel the travel; the
        // old origin is restored.
        const int basis = BasisXPos;
        MovePointerTo(Message.X);
        BasisXPos = basis;
    }
    const int x = Message.X;
    const int d = x - BasisXPos;
    const bool symmetric = Message.Modifiers & Qt::ControlModifier;
    const bool left = Message.Buttons & Qt::LeftButton;
    const auto valueAtPixel = [&](int Pixel) { return NearestInt64(FMin + (long double)(FMax - FMin) * Pixel / w); };
    // At least 1, so that a strongly zoomed window still moves: length 50 on 400 pixels would
    // round to 0.
    const auto stepPerPixel = [&] { return std::max<int64_t>(1, NearestInt64((long double)FBereich / w)); };

    switch (ScrollZoomModus) {
        case TScrollZoomModus::Position_absolut:
            // Once the thumb would be narrower than a fifth of the bar, one pixel of the whole
            // range is a coarse step, so the drag goes on in relative mode, where a pixel is worth
            // a pixel of the visible window.
            if ((Balken.Width() - d) * 5 < w) {
                ScrollZoomModus = TScrollZoomModus::Position_relativ;
                BasisXPos = x;
            } else {
                MoveLeftEdge(valueAtPixel(std::clamp(BasisXPos + d, 0, Balken.Right)), symmetric);
                // Paints at once instead of waiting for the event loop, so the thumb keeps up with
                // the pointer.
                repaint();
            }
            break;
        case TScrollZoomModus::Position_relativ:
            if (d != 0) {
                BasisXPos = x;
                // After a change the pointer returns to just outside the moved edge, so the drag
                // never runs out of bar.
                if (MoveLeftEdge(NearestInt64(FPosition + (long double)d * stepPerPixel()), symmetric))
                    MovePointerTo(Balken.Left - 2);
            }
            // Only the left button goes back to absolute mode, when the thumb is wider than a
            // fifth again; the right button stays relative.
            if (left && Balken.Width() * 5 > w) ScrollZoomModus = TScrollZoomModus::Position_absolut;
            break;
        case TScrollZoomModus::Bereich_absolut:
            if ((d + Balken.Width()) * 5 < w) {
                ScrollZoomModus = TScrollZoomModus::Bereich_relativ;
                BasisXPos = x;
            } else {
                MoveRightEdge(valueAtPixel(std::clamp(BasisXPos + d, Balken.Left, w)), symmetric);
                repaint();
            }
            break;
        case TScrollZoomModus::Bereich_relativ:
            if (d != 0) {
                BasisXPos = x;
                if (MoveRightEdge(NearestInt64(FPosition + FBereich + (long double)d * stepPerPixel()), symmetric))
                    MovePointerTo(Balken.Right + 2);
            }
            if (left && Balken.Width() * 5 > w) ScrollZoomModus = TScrollZoomModus::Bereich_absolut;
            break;
        case TScrollZoomModus::Scrollen_relativ:
            if (d != 0) {
                const int64_t old = FPosition;
                // Dragging across the full bar scrolls by one window length: with length 200 on
                // 400 pixels, 10 pixels move it by 5. If the result rounds to no change, the
                // origin stays and the travel adds up.
                SetPosition(NearestInt64(FPosition + (long double)d * FBereich / w));
                if (FPosition != old) MovePointerTo(Balken.Left + MausPosInScrollBar);
            }
            break;
        case TScrollZoomModus::Scrollen_absolut:
            if (d != 0) {
                const int64_t old = FPosition;
                // Moves the thumb by the pointer's travel in pixels of the whole range. At a limit
                // the origin stays, so the thumb follows again only after the pointer has come
                // back past it.
                SetPosition(valueAtPixel(Balken.Left + d));
                if (FPosition != old) BasisXPos = x;
            }
            break;
        case TScrollZoomModus::Idle:
        case TScrollZoomModus::Locator_absolut:
            break;
    }
    // The travel limit for the next event counts from this point.
    XPixelPosOld = x;
}
