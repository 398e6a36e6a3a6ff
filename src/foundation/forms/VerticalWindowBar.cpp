/*
 * A vertical bar whose thumb shows which part of a taller control window is visible, and which
 * scrolls and zooms that window. The window's own y position (0 or negative) and height are the
 * real state; the thumb is computed from them again for each paint and mouse step. Mouse events go
 * through MouseHandler, which either scrolls at once or starts an edge zoom. An edge zoom first
 * moves only the drawn edge, and ApplyEdgeZoom resizes the window when FRestTimer finds the
 * pointer at rest or the left button is released.
 */
#include "foundation/forms/VerticalWindowBar.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_ControlUtils.h"

#include <qdrawutil.h>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int MaxControlWindowHeight = 32767;
// Until the pointer has rested this long an edge zoom only moves the thumb edge.
constexpr int64_t RestWaitMS = 2000;
// After a zoom a quick further move is applied after this short rest.
constexpr int64_t AfterZoomWaitMS = 200;

// Nearest integer, halves to even.
int NearestOnBar(double Value) { return int(std::nearbyint(std::clamp(Value, -2147483647.0, 2147483647.0))); }

}  // namespace

// Mouse tracking delivers moves without a held button, which the edge cursor and the hint callback
// need. The timer is single-shot because RestTimerElapsed restarts it itself when more waiting is
// due.
TVerticalWindowBar::TVerticalWindowBar(QWidget* Owner) : QWidget(Owner), FColorBalken(GlobalHighlightColor) {
    setFixedWidth(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the bar paints everything itself
    setMouseTracking(true);
    FRestTimer = new QTimer(this);
    FRestTimer->setObjectName(QStringLiteral("MouseRestTimer"));
    FRestTimer->setSingleShot(true);
    connect(FRestTimer, &QTimer::timeout, this, [this] { RestTimerElapsed(); });
}

TVerticalWindowBar::~TVerticalWindowBar() = default;

QSize TVerticalWindowBar::sizeHint() const { return {26, 100}; }

void TVerticalWindowBar::SetControlWindow(QWidget* Window) {
    FControlWindow = Window;
    update();
}

void TVerticalWindowBar::SetColorBalken(TColor Value) {
    FColorBalken = Value;
    update();
}

void TVerticalWindowBar::SetBarState(TScrollZoomBarStatus Value) {
    // IdleAction may set the same state repeatedly; returning here avoids a repaint each time.
    if (Value == FBarState) return;
    FBarState = Value;
    update();
}

// ---------------------------------------------------------------------------
// The control window
// ---------------------------------------------------------------------------

void TVerticalWindowBar::SetControlWindowTop(int Top) {
    if (!FControlWindow) return;
    // The window's top edge may not drop below the top of the bar, so positive positions become 0.
    Top = std::min(Top, 0);
    if (OnChangeTop)
        OnChangeTop(Top);
    else
        FControlWindow->move(FControlWindow->x(), Top);
    // Read back from the window, since an OnChangeTop handler may have placed it elsewhere. A
    // window 800 high at -200 stores -0.25; a height of 0 would divide by zero.
    const int height = FControlWindow->height();
    Merker_TopFaktor = height < 1 ? 1.0 : double(FControlWindow->y()) / height;
    FControlWindow->repaint();
}

void TVerticalWindowBar::SetControlWindowHeight(int Height) {
    if (!FControlWindow) return;
    Height = std::clamp(Height, 1, MaxControlWindowHeight);
    // An unchanged height calls no handler. Otherwise OnWindowHeightChanged hears of the new
    // height before the window has it, and OnChangeHeight, if set, takes the place of the resize.
    if (Height == FControlWindow->height()) return;
    if (OnWindowHeightChanged) OnWindowHeightChanged(this, Height);
    if (OnChangeHeight)
        OnChangeHeight(Height);
    else
        FControlWindow->resize(FControlWindow->width(), Height);
}

void TVerticalWindowBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (!FControlWindow) return;
    const int height = FControlWindow->height();
    Merker_TopFaktor = height <= 0 ? 1.0 : double(FControlWindow->y()) / height;
    SetControlWindowTop(NearestOnBar(Merker_TopFaktor * FControlWindow->height()));
    const int clientHeight = this->height();
    // A window shorter than the bar is stretched to fill it; a taller one keeps its height unless
    // the adjust flag is set.
    if (FControlWindow->height() < clientHeight || FAdjustControlWindowHeightIfResized) {
        SetControlWindowHeight(clientHeight);
        // A scrolled window keeps filling the viewport at its new height.
        SetControlWindowTop(std::max(FControlWindow->y(), clientHeight - FControlWindow->height()));
    }
}

void TVerticalWindowBar::ResetZoom() {
    if (FControlWindow) {
        // Holds back painting so that the state between the move and the resize is not shown.
        FControlWindow->setUpdatesEnabled(false);
        SetControlWindowTop(0);
        SetControlWindowHeight(height());
        FControlWindow->setUpdatesEnabled(true);
    }
    repaint();
}

// ---------------------------------------------------------------------------
// State and painting
// ---------------------------------------------------------------------------

void TVerticalWindowBar::IdleAction() {
    try {
        if (!isEnabled()) {
            SetBarState(szbsDisabled);
            return;
        }
        // The pointer is away (Qt tracks it coming and going): nothing to
        // ask the window system for.
        if (!FButtonHeld && FBarState == szbsNormal && !underMouse()) return;
        // Asks for the pointer's current position. While a button is held the position does not
        // matter, so a drag that leaves the bar keeps its highlight.
        const bool pointerInColumn = rect().contains(mapFromGlobal(QCursor::pos()));
        if (!FButtonHeld && !pointerInColumn)
            SetBarState(szbsNormal);
        else if (ComponentGetAsyncKeyState(VKMouseLeft) < 0 || ComponentGetAsyncKeyState(VKMouseRight) < 0)
            SetBarState(szbsPressed);
        else
            SetBarState(szbsHot);
    } catch (const std::exception& E) {
        // Callers get a std::runtime_error with the original text; the original exception type is
        // lost.
        throw std::runtime_error(std::string("TVerticalWindowBar.IdleAction exception: ") + E.what());
    }
}

// Bar pixels per window pixel, rounded to four decimals: a bar of 400 and a window of 1600 give
// 0.25.
double TVerticalWindowBar::CurrentFaktor() const {
    if (!FControlWindow) return 1.0;
    const int windowHeight = std::max(1, FControlWindow->height());
    // Never 0, so that pixels can be turned back into positions.
    return std::max(0.0001, std::nearbyint(double(height()) / windowHeight * 10000.0) / 10000.0);
}

TBalkenRect TVerticalWindowBar::Thumb() const {
    const int clientHeight = height();
    TBalkenRect thumb{0, 0, width(), clientHeight};
    if (FControlWindow) {
        const int top = FControlWindow->y();
        const double faktor = CurrentFaktor();
        // With a bar of 400 and a window of 1600 at -400, the factor 0.25 puts the thumb at 100 to
        // 200. Bottom is exclusive.
        thumb.Top = std::max(0, NearestOnBar(-top * faktor));
        thumb.Bottom = std::min(clientHeight, NearestOnBar((clientHeight - top) * faktor));
    }
    // The edge being zoomed follows the pointer.
    if (FModus == TActionModus::ZoomTop) thumb.Top = oldMausPos.y();
    if (FModus == TActionModus::ZoomBottom) thumb.Bottom = oldMausPos.y();
    return thumb;
}

// Refreshes the cached Faktor and Balken that painting, hit testing and scrolling use. It has to
// run again after the window or the pointer has moved, or they work with the old thumb.
void TVerticalWindowBar::CalcBalken() {
    Faktor = CurrentFaktor();
    Balken = Thumb();
}

void TVerticalWindowBar::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    // FCanvas is valid only during painting, for OnOwnPainting handlers that draw on the bar.
    FCanvas = &canvas;
    CalcBalken();
    const int w = width();
    if (StyleActive()) {
        qDrawShadePanel(&canvas, rect(), palette(), true, 1, &palette().brush(QPalette::Mid));
        // Here the handler draws beneath the thumb; in the other branch it draws over the thumb's
        // fill but under its bevel lines.
        if (OnOwnPainting) OnOwnPainting(this);
        PaintThumb(canvas);
    } else {
        canvas.fillRect(rect(), palette().color(backgroundRole()));
        canvas.fillRect(QRect(0, Balken.Top, w, Balken.Bottom - Balken.Top), ToQColor(FColorBalken));
        if (OnOwnPainting) OnOwnPainting(this);
        const int r = w - 1, b = Balken.Bottom - 1;
        canvas.setPen(ToQColor(clBtnHighlight));
        canvas.drawPolyline(QPolygon({QPoint(8, b), QPoint(8, Balken.Top), QPoint(r, Balken.Top)}));
        canvas.setPen(ToQColor(clBtnFace));
        canvas.drawPolyline(QPolygon({QPoint(r, Balken.Top), QPoint(r, b), QPoint(0, b)}));
    }
    FCanvas = nullptr;
}

void TVerticalWindowBar::PaintThumb(QPainter& Canvas) {
    DrawBarThumb(this, Canvas, QRect(8, Balken.Top, width() - 2 - 8, Balken.Bottom - Balken.Top), FBarState);
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TVerticalWindowBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton && Event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    // Qt keeps sending the mouse to the bar while the button is held.
    FButtonHeld = true;
    MouseHandler(Event->position().toPoint(), Event->buttons(), Event->button() == Qt::LeftButton, true);
    Event->accept();
}

void TVerticalWindowBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton && Event->button() != Qt::RightButton) {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    if (Event->button() == Qt::LeftButton && FRestTimer->isActive()) {
        // Letting go ends the wait: the zoom is applied at once.
        FRestTimer->stop();
        PeekMsgTime = 0;
        // Ends the edge mode first, so that the repaint in ApplyEdgeZoom shows the thumb as the
        // window gives it, not the edge at the pointer. The edge to zoom is still known from
        // FRestingZoom.
        FModus = TActionModus::Idle;
        ApplyEdgeZoom();
    }
    FModus = TActionModus::Idle;
    FButtonHeld = false;
    update();
    Event->accept();
}

// While a zoom is waiting, moves only shift the drawn edge; they do not reach hit testing or
// scrolling.
void TVerticalWindowBar::mouseMoveEvent(QMouseEvent* Event) {
    if (FRestTimer->isActive())
        FollowPointerWhileResting(Event->position().toPoint());
    else
        MouseHandler(Event->position().toPoint(), Event->buttons(), false, false);
    Event->accept();
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it starts no
// drag.
void TVerticalWindowBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton) return;
    FModus = TActionModus::Idle;
    ResetZoom();
}

void TVerticalWindowBar::MouseHandler(const QPoint& Pos, Qt::MouseButtons Buttons, bool LeftDown, bool ButtonDown) {
    const int64_t now = GlobalGetTickCount();
    // PeekMsgTime is the moment a zoom may be applied. A press 50 ms after a zoom finds 150 ms
    // left of the short wait; a press 500 ms after it finds the time expired and gets the full
    // 2000 ms.
    if (PeekMsgTime <= now) PeekMsgTime = now + RestWaitMS;
    const int previousY = oldMausPos.y();
    oldMausPos = Pos;
    // The position is stored even when nothing else happens. Apart from a left press, only
    // vertical movement counts, which also drops the move caused by Scroll putting the pointer
    // back.
    if (!FControlWindow || !(LeftDown || Pos.y() != previousY)) return;

    CalcBalken();
    repaint();
    if (OnGetHintText) OnGetHintText(this, Pos.y());

    // The thumb as hit-tested: at least 8 pixels tall.
    int hitTop = Balken.Top, hitBottom = Balken.Bottom;
    // Grows the range by one pixel up and down in turn: 100 to 103 becomes 97 to 105. At 8 pixels
    // the two edge zones of 2 pixels each cannot overlap and leave room between them to grab the
    // thumb. Balken stays as it is.
    for (bool up = true; hitBottom - hitTop < 8; up = !up) (up ? hitTop : hitBottom) += up ? -1 : 1;

    // An edge is chosen only when no drag is running. Once a mode is set it lasts until the
    // release, however far the pointer strays.
    const bool idle = FModus == TActionModus::Idle;
    if ((idle && std::abs(Pos.y() - hitTop) <= 2) || FModus == TActionModus::ZoomTop)
        ZoomEdge(TActionModus::ZoomTop, Buttons, LeftDown);
    else if ((idle && std::abs(Pos.y() - hitBottom) <= 2) || FModus == TActionModus::ZoomBottom)
        ZoomEdge(TActionModus::ZoomBottom, Buttons, LeftDown);
    else
        Scroll(Pos, previousY, Buttons, ButtonDown);

    // With a zoom waiting, PeekMsgTime is its deadline and must not be shortened here.
    if (!FRestTimer->isActive()) PeekMsgTime = GlobalGetTickCount() + AfterZoomWaitMS;
}

void TVerticalWindowBar::ZoomEdge(TActionModus Edge, Qt::MouseButtons Buttons, bool LeftDown) {
    setCursor(Qt::SplitVCursor);
    if (LeftDown) FModus = Edge;
    // Without the left button the edge only changes the cursor.
    if (!(Buttons & Qt::LeftButton)) return;
    // The expensive resize waits until the pointer rests or the button is released.
    FRestingZoom = Edge;
    FRestTimer->start(int(std::max<int64_t>(0, PeekMsgTime - GlobalGetTickCount())));
}

void TVerticalWindowBar::FollowPointerWhileResting(const QPoint& Pos) {
    oldMausPos = Pos;
    // Moves the deadline but not the timer. If the timer was started for 2000 ms and the pointer
    // moves at 1500, RestTimerElapsed at 2000 finds 1500 ms left and starts again for those.
    PeekMsgTime = GlobalGetTickCount() + RestWaitMS;
    CalcBalken();
    repaint();
}

void TVerticalWindowBar::RestTimerElapsed() {
    const int64_t now = GlobalGetTickCount();
    if (now < PeekMsgTime) {
        FRestTimer->start(int(PeekMsgTime - now));
        return;
    }
    FRestTimer->stop();
    ApplyEdgeZoom();
}

void TVerticalWindowBar::ApplyEdgeZoom() {
    if (FControlWindow) {
        CalcBalken();
        const int clientHeight = height();
        const int y = oldMausPos.y();
        // Position and height are read before the resize, because the new top is scaled from the
        // old proportions.
        const int oldTop = FControlWindow->y();
        const int oldHeight = std::max(1, FControlWindow->height());
        const bool top = FRestingZoom == TActionModus::ZoomTop;
        // The thumb reaches from the dragged edge to the one that stays, and is kept inside the
        // bar and at least 1 pixel high, so the division below has no zero.
        const int thumbHeight = top ? std::max(1, std::min(Balken.Bottom - y, Balken.Bottom))
                                    : std::max(1, std::min(y - Balken.Top, clientHeight - Balken.Top));
        // The thumb's share of the bar is the bar's share of the window: a bar of 400 with a thumb
        // of 100 gives 400 / 100 * 400 = 1600.
        const int newHeight =
            std::clamp(NearestOnBar(double(clientHeight) / thumbHeight * clientHeight), 1, MaxControlWindowHeight);
        FControlWindow->setUpdatesEnabled(false);
        // The height goes first, so that the top is set and its ratio stored against the new
        // height. Example for the top edge: a bar of 400 and a window of 800 at -200 show the
        // thumb at 100 to 300. Dragging the top to 200 gives height 1600 and top 400 - 1600 * 600
        // / 800 = -800, so the thumb becomes 200 to 300.
        SetControlWindowHeight(newHeight);
        // The lower end of the visible part stays when the top edge moves, the
        // upper end when the bottom edge moves.
        if (top)
            SetControlWindowTop(NearestOnBar(clientHeight - newHeight * double(clientHeight - oldTop) / oldHeight));
        else
            SetControlWindowTop(NearestOnBar(newHeight * double(oldTop) / oldHeight));
        FControlWindow->setUpdatesEnabled(true);
    }
    PeekMsgTime = GlobalGetTickCount() + AfterZoomWaitMS;
    repaint();
}

void TVerticalWindowBar::Scroll(const QPoint& Pos, int PreviousY, Qt::MouseButtons Buttons, bool ButtonDown) {
    unsetCursor();
    if (ButtonDown) {
        FModus = TActionModus::Scrolling;
        const bool inThumb = Pos.y() >= Balken.Top && Pos.y() < Balken.Bottom;
        // Remembers where the thumb was gripped, so that it does not jump under the pointer. A
        // press outside takes the thumb by its middle, and the left button then centres it on the
        // pointer.
        YOffset = inThumb ? Pos.y() - Balken.Top : (Balken.Bottom - Balken.Top) / 2;
    }
    const int clientHeight = height();
    // Keeps the window's lower end from rising above the bar's: a bar of 400 and a window of 1600
    // allow -1200 to 0. For a window shorter than the bar the result is 0.
    const auto limited = [&](int Top) { return std::min(0, std::max(Top, clientHeight - FControlWindow->height())); };
    if (Buttons & Qt::LeftButton) {
        // The thumb's top follows the pointer.
        SetControlWindowTop(limited(NearestOnBar(-(Pos.y() - YOffset) / Faktor)));
    } else if (Buttons & Qt::RightButton) {
        // One pixel of mouse movement scrolls one pixel; the pointer goes
        // back to the thumb's middle and the next move counts from there.
        SetControlWindowTop(limited(FControlWindow->y() + (PreviousY - Pos.y())));
        // The window has just moved, so the thumb is computed again before its middle is taken.
        CalcBalken();
        const int middle = (Balken.Top + Balken.Bottom) / 2;
        // Stored before the pointer is moved, so that the move event this causes shows no vertical
        // change and MouseHandler ignores it. Otherwise the jump back would scroll the window
        // again.
        oldMausPos.setY(middle);
        const QPoint screen = mapToGlobal(QPoint(Pos.x(), middle));
        if (QCursor::pos() != screen) QCursor::setPos(screen);
    }
}
