#pragma once
// The vertical window bar: a bar at the right edge of a viewport that scrolls
// and zooms a taller child window (the control window) inside the viewport.
// The thumb stands for the visible part of the control window: dragging its
// middle scrolls (left button: the thumb follows the pointer; right button:
// one pixel of movement scrolls one pixel), dragging its top or bottom edge
// zooms by changing the control window's height. A double-click returns to
// the 1:1 view. The bar only changes the control window's top (always 0 or
// negative) and height, or asks its owner to do so through OnChangeTop and
// OnChangeHeight.
//
// An edge zoom resizes the control window only once the pointer rests (2 s)
// or the button is released; meanwhile only the thumb edge follows.
//
// Main thread only.

#include "foundation/forms/ScrollZoomBar.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class QTimer;
class TVerticalWindowBar;

// What a drag on the bar does.
enum class TActionModus { Idle, Scrolling, ZoomTop, ZoomBottom };

using TVWBSetValueEvent = std::function<void(int Value)>;
using TWindowHeightChangedEvent = std::function<void(QObject* Sender, int NewHeight)>;
using TVWBOwnPaintingEvent = std::function<void(TVerticalWindowBar* Sender)>;
using TVWBGetHintTextEvent = std::function<void(TVerticalWindowBar* Sender, int YPos)>;

class TVerticalWindowBar : public QWidget {
public:
    explicit TVerticalWindowBar(QWidget* Owner = nullptr);
    ~TVerticalWindowBar() override;

    // The window scrolled and zoomed; empty again once it is freed.
    QWidget* ControlWindow() const { return FControlWindow; }
    void SetControlWindow(QWidget* Window);

    // A resize of the bar shows the control window at 1:1 (default true).
    bool AdjustControlWindowHeightIfResized() const { return FAdjustControlWindowHeightIfResized; }
    void SetAdjustControlWindowHeightIfResized(bool Value) { FAdjustControlWindowHeightIfResized = Value; }

    TColor ColorBalken() const { return FColorBalken; }
    void SetColorBalken(TColor Value);
    TScrollZoomBarStatus BarState() const { return FBarState; }
    void SetBarState(TScrollZoomBarStatus Value);

    // The control window's top, at most 0: through OnChangeTop when set.
    void SetControlWindowTop(int Top);
    // The control window's height, 1..32767: through OnChangeHeight when set.
    void SetControlWindowHeight(int Height);

    // Called by the owner's idle processing: refreshes BarState from the
    // enabled state, the mouse capture, the pointer and the mouse buttons.
    void IdleAction();

    TActionModus Modus() const { return FModus; }
    // The thumb as the bar paints it now, in client pixels.
    TBalkenRect Thumb() const;
    // The painter of the running paint (for OnOwnPainting); null otherwise.
    QPainter* Canvas() const { return FCanvas; }

    TVWBSetValueEvent OnChangeTop;
    TVWBSetValueEvent OnChangeHeight;
    TWindowHeightChangedEvent OnWindowHeightChanged;
    TVWBOwnPaintingEvent OnOwnPainting;
    TVWBGetHintTextEvent OnGetHintText;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    // Client height / control window height, to 4 decimals.
    double CurrentFaktor() const;
    // Takes Faktor and the thumb from the control window.
    void CalcBalken();
    void MouseHandler(const QPoint& Pos, Qt::MouseButtons Buttons, bool LeftDown, bool ButtonDown);
    void ZoomEdge(TActionModus Edge, Qt::MouseButtons Buttons, bool LeftDown);
    void Scroll(const QPoint& Pos, int PreviousY, Qt::MouseButtons Buttons, bool ButtonDown);
    // A queued move while the zoom waits for the pointer to rest.
    void FollowPointerWhileResting(const QPoint& Pos);
    void RestTimerElapsed();
    // Resizes the control window for the thumb edge at oldMausPos.
    void ApplyEdgeZoom();
    // Shows the control window at 1:1.
    void ResetZoom();
    void PaintThumb(QPainter& Canvas);

    TColor FColorBalken;
    QPointer<QWidget> FControlWindow;
    bool FAdjustControlWindowHeightIfResized = true;
    QPoint oldMausPos;  // point of the last mouse event
    TActionModus FModus = TActionModus::Idle;
    int YOffset = 0;              // pointer offset inside the thumb when a scroll began
    double Faktor = 1.0;          // client height / control window height, 4 decimals
    TBalkenRect Balken;           // the thumb
    double Merker_TopFaktor = 0;  // control window top / its height
    int64_t PeekMsgTime = 0;      // tick deadline of the mouse-rest wait
    TScrollZoomBarStatus FBarState = szbsNormal;
    QTimer* FRestTimer = nullptr;  // runs while an edge zoom waits for the pointer to rest
    TActionModus FRestingZoom = TActionModus::Idle;
    bool FButtonHeld = false;  // a press of the bar's own is in progress
    QPainter* FCanvas = nullptr;
};
