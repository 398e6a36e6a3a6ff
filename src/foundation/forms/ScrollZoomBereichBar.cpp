/*
 * Draws an overview row and a time line below a scroll bar's thumb and lets the mouse drag a
 * locator through them. The area and locator setters clamp to FMin..FMax, store the value, request
 * a repaint and then report the old and new value. Paint fixes the row tops first, because both
 * row painters read them. Two scales are in use: ValueToPixel for the overview and PositionToPixel
 * for the visible part. PaintOverview also records where it drew the locator, which lets
 * SetLocator repaint a few columns instead of the whole bar.
 */
#include "foundation/forms/ScrollZoomBereichBar.h"

#include "foundation/forms/Global_Styles.h"

#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr TColor clGray = TColor(0x808080);
constexpr TColor clTeal = TColor(0x808000);
constexpr TColor clBlack = TColor(0x000000);

// The value with every digit after the first replaced by 0 (2345 gives 2000).
__int128 FirstDigitOnly(__int128 Value) {
    // Zero and negative values come back unchanged; LabelStep raises such a step to at least 1
    // afterwards.
    if (Value <= 0) return Value;
    __int128 unit = 1;
    while (Value / unit >= 10) unit *= 10;
    // unit is now the largest power of ten not above Value, so the integer division drops all
    // lower digits: 789 with unit 100 gives 7 * 100 = 700.
    return Value / unit * unit;
}

// The labels' colour on the row's fill: the button text, unless the style
// gives the row a fill of much the same lightness (a dark style over light
// shade colours), then black or white, whichever stands out more.
QColor LabelColour(const QColor& Text, const QColor& Fill) {
    const int fill = qGray(Fill.rgb());
    // Lightness runs from 0 to 255. Text of 200 on a fill of 220 differs by only 20, so the label
    // turns black; text of 0 on the same fill is kept.
    if (std::abs(qGray(Text.rgb()) - fill) >= 96) return Text;
    return fill >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

// Narrows the 128-bit intermediate results. A plain cast would wrap a value beyond the 64-bit
// range, possibly to a negative step.
int64_t ClampToInt64(__int128 Value) {
    return int64_t(
        std::clamp<__int128>(Value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

}  // namespace

TScrollZoomBereichBar::TScrollZoomBereichBar(QWidget* Owner)
    : TScrollZoomBar(Owner), FColorBereich(clGray), FColorLocator(clTeal), FColorHintergrund(clBlack) {
    setFrameStyle(QFrame::NoFrame);
    resize(100, 33);
    SetHoehe_Overview(2);
    SetHoehe_ZeitLeiste(13);
    SampleRate = 44100;
    UpdateLengthText();
    // The virtual call stays at this class's level while its constructor runs, so an override in a
    // derived class is not reached from here.
    CalcBalken();
}

TScrollZoomBereichBar::~TScrollZoomBereichBar() = default;

// ---------------------------------------------------------------------------
// Area and locator
// ---------------------------------------------------------------------------

void TScrollZoomBereichBar::SetAreaStart(int64_t Value) {
    // std::clamp needs FMin <= FMax here, as in the two setters below.
    Value = std::clamp(Value, FMin, FMax);
    if (Value == FAreaStart) return;
    const int64_t old = FAreaStart;
    FAreaStart = Value;
    // Pushes the end along so that the start never passes it: with an area of 100..300, a start of
    // 500 gives 500..500, which means no area. FAreaStart is already stored, so SetAreaStop finds
    // the two equal and does not call back. The event for the end therefore fires before the one
    // for the start.
    if (FAreaStop < Value) SetAreaStop(Value);
    update();
    if (OnAreaStartChanged) OnAreaStartChanged(this, old, Value);
}

void TScrollZoomBereichBar::SetAreaStop(int64_t Value) {
    Value = std::clamp(Value, FMin, FMax);
    if (Value == FAreaStop) return;
    const int64_t old = FAreaStop;
    FAreaStop = Value;
    // Mirror of SetAreaStart: an end placed before the start pulls the start down to it, and the
    // start's event fires first.
    if (FAreaStart > Value) SetAreaStart(Value);
    update();
    if (OnAreaStopChanged) OnAreaStopChanged(this, old, Value);
}

void TScrollZoomBereichBar::SetLocator(int64_t Value) {
    Value = std::clamp(Value, FMin, FMax);
    if (Value == FLocator) return;
    const int64_t old = FLocator;
    FLocator = Value;
    const int pixel = ValueToPixel(Value);
    // On the scale of the whole range many positions share one pixel: with 1,000,000 positions on
    // 500 pixels it is about 2000. Moves within one pixel cost no repaint, yet OnLocatorChanged
    // still reports each changed value.
    if (pixel != FLocatorPixelPos) {
        FLocatorPixelPos = pixel;
        UpdateLocatorColumns(pixel);
    }
    if (OnLocatorChanged) OnLocatorChanged(this, old, Value);
}

void TScrollZoomBereichBar::UpdateLocatorColumns(int Pixel) {
    // The columns of the locator where the last paint drew it and where it
    // is now (the line and its edges, a few pixels wide): the rest of the
    // bar stands as it is.
    if (FLocatorPaintedPixel == std::numeric_limits<int>::min()) {
        update();
        return;
    }
    const QRect client = ClientRect();
    // The old column comes from the last paint and not from the last SetLocator, because several
    // moves may happen before the next paint. For x = 50 the rectangle covers columns 48 to 53,
    // enough for the widest locator, which PaintOverview draws from 49 to 52.
    for (const int x : {FLocatorPaintedPixel, Pixel})
        update(QRect(client.x() + x - 2, client.y(), 6, client.height()).intersected(client));
}

void TScrollZoomBereichBar::SetColorBereich(TColor Value) {
    FColorBereich = Value;
    update();
}

void TScrollZoomBereichBar::SetColorLocator(TColor Value) {
    FColorLocator = Value;
    update();
}

void TScrollZoomBereichBar::SetColorHintergrund(TColor Value) {
    FColorHintergrund = Value;
    update();
}

int TScrollZoomBereichBar::PositionToPixel(int64_t _Position) const {
    if (OnOwnPositionToPixelFunction) return OnOwnPositionToPixelFunction(_Position);
    // With FPosition 1000, FBereich 2000 and a width of 400, position 1500 lands on pixel 100.
    // Positions outside the visible part give negative pixels or pixels beyond the width, which
    // the clamp keeps within int.
    const long double x = (long double)(_Position - FPosition) / FBereich * ClientWidth();
    return int(std::clamp<int64_t>(NearestInt64(x), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void TScrollZoomBereichBar::CalcBalken() {
    // The base calculation has to come first, since the bottom edge is adjusted relative to what
    // it leaves.
    TScrollZoomBar::CalcBalken();
    Balken.Top = 1;
    Balken.Bottom -= 1;
}

// Turns the wanted pixel distance into positions and rounds it down to one leading digit, so
// labels fall on round values and stand at most about FZeitleisteTextDistance apart. In
// ZeitFormatHMSHS the rounding is done in milliseconds: 441000 visible samples at 44100 per second
// on 600 pixels want 110250 samples, or 2500 ms. That becomes 2000 ms, a step of 88200 samples or
// 120 pixels.
int64_t TScrollZoomBereichBar::LabelStep() const {
    const long double visible = std::min(FBereich, MaxRangeValue);
    const long double wanted = (long double)FZeitleisteTextDistance / ClientWidth() * visible;
    // 128 bits leave room for the multiplication by 1000 below, which could overflow 64 bits on a
    // very long range.
    const __int128 s = int64_t(std::clamp<long double>(wanted, 0, 9223372036854775807.0L));
    __int128 step;
    if (GlobalZeitFormat == ZeitFormatHMSHS) {
        const __int128 rate = std::max(1, SampleRate);
        const __int128 ms = FirstDigitOnly(s * 1000 / rate);
        step = std::max(ms * rate / 1000, rate / 1000);
    } else {
        step = FirstDigitOnly(s);
    }
    // A step of 0 would never leave the tick loop (sample rates below 1000).
    return std::max<int64_t>(1, ClampToInt64(step));
}

void TScrollZoomBereichBar::Paint(QPainter& Canvas, const QRect& Clip) {
    FCanvas = &Canvas;
    // Clears FCanvas on every way out, so Canvas() never hands out a painter whose paint has
    // ended.
    const auto done = qScopeGuard([this] { FCanvas = nullptr; });

    CalcBalken();
    PaintBackground(Canvas, Clip);

    const int h = ClientHeight();
    // The rows are stacked up from the bottom edge: a client height of 33 with row heights 2 and
    // 13 puts the overview at 18 and the time line at 20.
    FTop_Overview = h - FHoehe_Overview - FHoehe_ZeitLeiste;
    FTop_ZeitLeiste = h - FHoehe_ZeitLeiste;
    int a = 0, b = 0;
    if (FAreaStart != FAreaStop) {
        a = ValueToPixel(FAreaStart);
        b = ValueToPixel(FAreaStop);
        // An area too short for the overview's scale still gets one pixel of width, otherwise it
        // would vanish.
        if (b == a) ++b;
    }
    PaintOverview(Canvas, a, b);
    PaintTimeLine(Canvas, Clip);
    if (OnOwnPainting) OnOwnPainting(this);
    PaintBar(Canvas, Clip);
}

// Lists the values that decide what the time line looks like at the current position. Anything
// PaintTimeLine newly draws depending on the position has to be added here too, or a change of it
// goes unnoticed.
bool TScrollZoomBereichBar::AppendPositionPixels(std::vector<int64_t>& Pixels) const {
    TScrollZoomBar::AppendPositionPixels(Pixels);
    // The time line's ticks and labels and the brackets of the marked area.
    const int64_t step = LabelStep();
    Pixels.insert(Pixels.end(), {int64_t(GlobalZeitFormat), SampleRate, step, FPosition - FPosition % step});
    // Start, end and step match the tick loop in PaintTimeLine and have to stay the same as there.
    for (int64_t t = FPosition - FPosition % step; t < FPosition + FBereich; t += step)
        Pixels.push_back(PositionToPixel(t));
    Pixels.insert(Pixels.end(),
                  {FAreaStart, FAreaStop, FLocator, PositionToPixel(FAreaStart), PositionToPixel(FAreaStop),
                   FPosition + FBereich <= FAreaStart, FPosition >= FAreaStop});
    if (!OnOwnPainting) return true;
    // A painting callback without a matching pixel callback gives false, because its output cannot
    // be known here.
    return OnOwnPaintingPixels && OnOwnPaintingPixels(const_cast<TScrollZoomBereichBar*>(this), Pixels);
}

void TScrollZoomBereichBar::PaintOverview(QPainter& Canvas, int AreaLeft, int AreaRight) {
    const int w = ClientWidth();
    const bool hasArea = FAreaStart != FAreaStop;
    const bool showLocator = FLocator >= FMin && FLocator <= FMax;
    const int locatorX = showLocator ? ValueToPixel(FLocator) : 0;
    // Noted for UpdateLocatorColumns; the minimum of int stands for a locator that was not drawn
    // and makes the next move repaint the whole bar.
    FLocatorPaintedPixel = showLocator ? locatorX : std::numeric_limits<int>::min();
    const auto penAndBrush = [&](TColor Color) {
        Canvas.setPen(ToQColor(Color));
        Canvas.setBrush(ToQColor(Color));
    };

    if (StyleActive()) {
        penAndBrush(SysBtnFace);
        Rectangle(Canvas, 0, FTop_Overview, w, FTop_ZeitLeiste + 1);
        const int bottom = FTop_ZeitLeiste - 2;
        if (hasArea) {
            penAndBrush(FColorBereich);
            // Keeps the ticks inside a narrow area: one that is 2 pixels wide gets ticks of 2
            // instead of 3.
            const int tick = std::min(AreaRight - AreaLeft, 3);
            Canvas.drawLine(AreaLeft, 0, AreaLeft + tick, 0);
            Canvas.drawLine(AreaRight - tick, 0, AreaRight, 0);
            Canvas.drawLine(AreaLeft, 0, AreaLeft, bottom);
            Canvas.drawLine(AreaRight, 0, AreaRight, bottom);
        }
        if (showLocator) {
            Canvas.setPen(ToQColor(FColorLocator));
            Canvas.drawLine(locatorX, 0, locatorX, bottom);
        }
        return;
    }

    Canvas.setPen(Qt::white);
    Canvas.drawLine(0, FTop_Overview, w, FTop_Overview);
    const int top = FTop_Overview + 1;
    penAndBrush(FColorHintergrund);
    if (!hasArea) {
        Rectangle(Canvas, 0, top, w, FTop_ZeitLeiste);
    } else {
        Rectangle(Canvas, 0, top, AreaLeft, FTop_ZeitLeiste);
        Rectangle(Canvas, AreaRight, top, w, FTop_ZeitLeiste);
        penAndBrush(FColorBereich);
        Rectangle(Canvas, AreaLeft, top, AreaRight, FTop_ZeitLeiste);
    }
    if (showLocator) {
        // Only the pen changes; the brush is still the one of the last fill above.
        Canvas.setPen(ToQColor(FColorLocator));
        Rectangle(Canvas, locatorX - 1, top, locatorX + 2, FTop_ZeitLeiste);
        Canvas.setPen(Qt::black);
        Canvas.drawLine(locatorX + 2, top, locatorX + 2, FTop_ZeitLeiste - 1);
    }
}

void TScrollZoomBereichBar::PaintTimeLine(QPainter& Canvas, const QRect& Clip) {
    const int w = ClientWidth();
    const int h = ClientHeight();
    const int top = FTop_ZeitLeiste + 1;
    const int64_t step = LabelStep();

    QColor fill;
    if (StyleActive()) {
        DrawTrack(Canvas, QRect(0, top, w, h - top));
        fill = TrackColour();
    } else {
        Canvas.setPen(ToQColor(SysBtnFace));
        Rectangle(Canvas, 0, top, w, h);
        // The brush is the one PaintOverview left: FColorBereich with a marked area,
        // FColorHintergrund without. PaintOverview therefore has to run before this method.
        fill = Canvas.brush().color();
    }

    Canvas.setBrush(Qt::NoBrush);
    const QColor textColor = LabelColour(ToQColor(SysBtnText), fill);
    const QColor tickColor = ToQColor(clTeal);
    const QColor shadowColor = ToQColor(clBtnShadow);
    const QFontMetrics metrics = Canvas.fontMetrics();
    const int ascent = metrics.ascent();
    // No glyph's ink reaches farther than the widest glyph from its place.
    const int widest = std::max(metrics.maxWidth(), 1);
    // Starts at the multiple of step at or before a positive FPosition (250 with step 100 starts
    // at 200), so a label that begins left of the edge still shows its visible rest.
    for (int64_t t = FPosition - FPosition % step; t < FPosition + FBereich; t += step) {
        const int x = PositionToPixel(t);
        Canvas.setPen(tickColor);
        Canvas.drawLine(x, h - 3, x, h);
        Canvas.setPen(shadowColor);
        Canvas.drawLine(x + 1, h - 3, x + 1, h);
        // The pen as a drawn label leaves it: what is drawn after the ruler
        // takes it.
        Canvas.setPen(textColor);
        const int left = x + 3;
        if (left - widest > Clip.right()) continue;
        const QString label = PositionToStr(t, SampleRate, GlobalZeitFormat, false);
        // Upper bound for the label's right end, with one glyph to spare: 8 characters of at most
        // 10 pixels from 100 reach no farther than 190, so a clip starting at 200 skips them. The
        // ticks above are drawn in either case.
        if (left + int64_t(label.size() + 1) * widest < Clip.left()) continue;
        Canvas.drawText(left, top - 1 + ascent, label);
    }

    // Brackets of the marked area where it meets the visible part.
    if (FAreaStart == FAreaStop || FPosition + FBereich <= FAreaStart || FPosition >= FAreaStop) return;
    const int e = PositionToPixel(FAreaStart);
    const int g = PositionToPixel(FAreaStop);
    const int tick = std::min(g - e, 3);
    Canvas.setPen(ToQColor(FColorBereich));
    Canvas.setBrush(ToQColor(FColorBereich));
    // Each bracket is drawn only if its own edge is in view, so an area that runs past one side
    // shows a single bracket.
    if (e >= 0 && e <= w - 3) Canvas.drawPolyline(QPolygon({QPoint(e, h), QPoint(e, top), QPoint(e + tick, top)}));
    if (g >= 0 && g <= w - 3) Canvas.drawPolyline(QPolygon({QPoint(g, h), QPoint(g, top), QPoint(g - tick, top)}));
}

// ---------------------------------------------------------------------------
// Locator drag
// ---------------------------------------------------------------------------

void TScrollZoomBereichBar::MouseMoveHandler(TScrollZoomMouseMessage& Message) {
    TScrollZoomBar::MouseMoveHandler(Message);
    if (!ButtonDown || !(Message.Buttons & Qt::LeftButton) || ScrollZoomModus != TScrollZoomModus::Locator_absolut)
        return;
    const int w = ClientWidth();
    // Message.X may lie outside the bar during a drag; SetLocator clamps the result to the range.
    SetLocator(NearestInt64(FPosition + (long double)Message.X / w * FBereich));
    // The view follows a locator dragged into the outer tenths.
    const long double margin = (long double)FBereich / 10;
    const int64_t old = FPosition;
    if (FLocator < FPosition + margin) {
        // With FPosition 5000 and FBereich 1000 the margin is 100. A locator at 5050 moves the
        // view to 4950, where the locator stands exactly one tenth from the left.
        SetPosition(NearestInt64(FLocator - margin));
        // The pointer follows to the locator's new pixel; left where it was, the next move would
        // be read against the shifted view and drag the locator on. If the view did not move, the
        // pointer stays.
        if (FPosition != old) MovePointerTo(w / 10);
    } else if (FLocator > FPosition + FBereich - margin) {
        SetPosition(NearestInt64(FLocator - (FBereich - margin)));
        if (FPosition != old) MovePointerTo(w - w / 10);
    }
    // Runs for each handled move, even when the locator kept its value.
    if (OnMausChangedLocator) OnMausChangedLocator(this);
}
