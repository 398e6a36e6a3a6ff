#pragma once
// The scroll/zoom bar: a horizontal bar that shows and changes which part of
// a long 64-bit range is visible. The whole range is Min..Max, the visible
// part starts at Position and is Bereich long. The thumb (the "Balken")
// stands for the visible part: dragging its middle scrolls, dragging its
// edges zooms, in an absolute mode (left button) or a relative mode (right
// button); Ctrl makes a zoom symmetric. A double-click shows the whole range.
//
// The unit also declares TWaveViewBaseControl, the base of the wave views
// that keep a scroll/zoom bar in step with their sample range.
//
// Main thread only.

#include "foundation/QMX_ValueFormatting.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

// What a drag does.
enum class TScrollZoomModus {
    Idle,
    Position_absolut,
    Position_relativ,
    Bereich_absolut,
    Bereich_relativ,
    Scrollen_relativ,
    Scrollen_absolut,
    Locator_absolut,
};

// A value went from FromValue to ToValue.
using TValueChangedEvent = std::function<void(QObject* Sender, int64_t FromValue, int64_t ToValue)>;
// A request to extend the range: FromValue is the current end, ToValue the
// wanted one (the handler may change it); true accepts ToValue as new end.
using TValueChangeRequestEvent = std::function<bool(QObject* Sender, int64_t FromValue, int64_t& ToValue)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// A rectangle in client pixels with exclusive right and bottom edges.
struct TBalkenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
};

// One mouse message as the bar's mouse handler sees it, in client pixels.
struct TScrollZoomMouseMessage {
    enum TKind { Move, LeftDown, LeftUp, RightDown, RightUp };
    TKind Kind = Move;
    int X = 0;
    int Y = 0;
    Qt::MouseButtons Buttons;  // the buttons held after the message
    Qt::KeyboardModifiers Modifiers;
};

class TScrollZoomBar : public QFrame {
public:
    // No position or length goes beyond this (the largest 64-bit value
    // divided by 1000).
    static constexpr int64_t MaxRangeValue = 9223372036854775LL;

    explicit TScrollZoomBar(QWidget* Owner = nullptr);
    ~TScrollZoomBar() override;

    // --- the range -------------------------------------------------------
    int64_t Min() const { return FMin; }
    int64_t Max() const { return FMax; }
    int64_t Position() const { return FPosition; }
    int64_t Bereich() const { return FBereich; }
    // Limited to +-MaxRangeValue and below Max.
    void SetMin(int64_t Value);
    // Limited to +-MaxRangeValue and above Min.
    void SetMax(int64_t Value);
    // Kept inside Min..Max - Bereich; beyond an end OnPositionReachesMIN or
    // OnPositionReachesMAX may extend the range first.
    void SetPosition(int64_t Value);
    // At least 1 and at most Max - Min; beyond Max OnPositionReachesMAX may
    // extend the range; the position is then pulled back into range.
    void SetBereich(int64_t Value);
    // SetBereich, then SetPosition.
    void SetPositionBereich(int64_t NewPosition, int64_t NewBereich);

    // --- look and state --------------------------------------------------
    TScrollZoomBarStatus BarState() const { return FBarState; }
    void SetBarState(TScrollZoomBarStatus Value);
    TColor ColorBalken() const { return FColorBalken; }
    void SetColorBalken(TColor Value);
    // Mouse handling on.
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    // A flag for the bar's users (a wave view clears it while it pushes its
    // own values into the bar); the bar does not read it.
    bool Aktualisiere_WaveView() const { return FAktualisiere_WaveView; }
    void SetAktualisiere_WaveView(bool Value) { FAktualisiere_WaveView = Value; }
    // The length text on the thumb ("25.0%", or a time when SampleRate is set).
    QString LengthText() const { return StrBereich; }
    // The thumb in client pixels.
    TBalkenRect Thumb() const { return Balken; }
    TScrollZoomModus Modus() const { return ScrollZoomModus; }

    // Samples per second of the range, 0 for a plain range.
    int SampleRate = 0;

    // --- value and pixel conversions (client pixels) ---------------------
    int ValueToPixel(int64_t Value) const;
    int ValueToBereichsPixel(int64_t Value) const;
    int64_t PixelToValue(int Pixel) const;
    // A pixel distance as a length of the visible part.
    double PixelToValue_Bereich(int Pixel) const;

    // update(), at most once a refresh of the bar's screen: a request within
    // a refresh of the last paint is taken by a timer at the refresh's end
    // (a view that scrolls by a pixel at every clock tick asks 200 times a
    // second).
    void UpdateWithinRefresh();

    // Called by the owner's idle processing: refreshes BarState from the
    // enabled state, the mouse capture, the pointer and the mouse buttons.
    void IdleAction();

    // --- events -----------------------------------------------------------
    TValueChangedEvent OnMinChanged;
    TValueChangedEvent OnMaxChanged;
    TValueChangedEvent OnPositionChanged;
    TValueChangedEvent OnBereichChanged;
    TValueChangeRequestEvent OnPositionReachesMIN;
    TValueChangeRequestEvent OnPositionReachesMAX;
    // Kept for the owner; the bar does not call it.
    TNotifyEvent OnUpdateEvent;

    QSize sizeHint() const override;

protected:
    // Client area (inside the frame) in widget pixels, and its size.
    QRect ClientRect() const;
    int ClientWidth() const;
    int ClientHeight() const;

    // Rows below the thumb row; 0 in the plain bar.
    int Hoehe_Overview() const { return FHoehe_Overview; }
    int Hoehe_ZeitLeiste() const { return FHoehe_ZeitLeiste; }
    // Limited to 0..Height - 8.
    void SetHoehe_Overview(int Value);
    void SetHoehe_ZeitLeiste(int Value);

    // Computes the thumb.
    virtual void CalcBalken();
    // Paints the client area (Clip in client coordinates).
    virtual void Paint(QPainter& Canvas, const QRect& Clip);
    // Paint steps in client coordinates; Clip is the area to repaint.
    virtual void PaintBackground(QPainter& Canvas, const QRect& Clip);
    virtual void PaintBar(QPainter& Canvas, const QRect& Clip);
    // Appends what the bar would draw at the current position as numbers
    // (pixels, values shown): equal lists are equal pictures. False when
    // that cannot be told; the bar then repaints at every position change.
    virtual bool AppendPositionPixels(std::vector<int64_t>& Pixels) const;
    // The handler of every mouse move and button message while Active. A
    // descendant runs the inherited handler first; the message's X may have
    // been cut to the step limit of a drag.
    virtual void MouseMoveHandler(TScrollZoomMouseMessage& Message);

    // System colours the bars paint with: button face and button text.
    static constexpr TColor SysBtnFace = TColor(0xFF00000Fu);
    static constexpr TColor SysBtnText = TColor(0xFF000012u);
    // Nearest integer, halves to the even neighbour, clamped to 64 bits.
    static int64_t NearestInt64(long double Value);
    // Outline in the pen and inside in the brush of the box X1..X2 - 1,
    // Y1..Y2 - 1.
    static void Rectangle(QPainter& Canvas, int X1, int Y1, int X2, int Y2);
    // The style's lower track over a rectangle, and the colour inside it.
    void DrawTrack(QPainter& Canvas, const QRect& Rect) const;
    QColor TrackColour() const;
    // Rebuilds the length text on the thumb from Bereich, SampleRate and the
    // time format.
    void UpdateLengthText();
    // Puts the mouse pointer at client x, keeping its y; BasisXPos follows.
    void MovePointerTo(int ClientX);

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

    TScrollZoomBarStatus FBarState = szbsNormal;
    int64_t FMin = 0;
    int64_t FMax = 100;
    int64_t FPosition = 0;
    int64_t FBereich = 100;
    // (Position - Min) / (Max - Min) of the last thumb calculation.
    long double PositionPixelFaktor = 0;
    TColor FColorBalken = 0;
    bool FActive = true;
    // Widget pixels are device-independent (Qt applies the screen's scale),
    // so the row heights are used as set.
    int FHoehe_ZeitLeiste = 0;
    int FHoehe_Overview = 0;
    bool FWithin_SetMinOrSetMax = false;
    bool FAktualisiere_WaveView = true;
    int64_t OldBereich = 0;
    int64_t OldPosition = 0;
    int BasisXPos = 0;           // reference x of the current drag
    int MausPosInScrollBar = 0;  // pointer offset inside the thumb at a scroll's start
    bool ButtonDown = false;     // a drag is in progress
    int XPixelPosOld = 0;        // x of the previous event of the drag
    TZeitFormat mGlobalZeitFormat = ZeitFormatHMSHS;
    QString StrBereich;
    int XLengthStrBereich = 0;
    TBalkenRect Balken;
    bool MouseMoveRekursion = false;
    TScrollZoomModus ScrollZoomModus = TScrollZoomModus::Idle;

private:
    void DispatchMouse(QMouseEvent* Event, TScrollZoomMouseMessage::TKind Kind);
    void ClassifyPointer(const TScrollZoomMouseMessage& Message);
    void Drag(TScrollZoomMouseMessage& Message);
    // Move one edge of the visible part to a value; with Symmetric the other
    // edge moves the same amount the other way. Answer whether it moved.
    bool MoveLeftEdge(int64_t NewPosition, bool Symmetric);
    bool MoveRightEdge(int64_t NewEnd, bool Symmetric);
    void PaintClassicFrame(QPainter& Canvas) const;
    // Repaints after a position change unless the picture stays the same.
    void UpdateForPosition();

    // AppendPositionPixels of the last paint of the whole client area;
    // empty when unknown (a partial paint, none yet). Taken from the state
    // at the first position change after the paint (FPositionPixelsToTake).
    std::vector<int64_t> FPaintedPositionPixels;
    bool FPositionPixelsToTake = false;
    QElapsedTimer FLastPaint;
    QTimer FRefreshTimer;
};

// The base of the wave views: each keeps the scroll/zoom bar it is connected
// to in step with its sample range.
class TWaveViewBaseControl : public QFrame {
public:
    using QFrame::QFrame;
    // Shows the view's state on the bar: Min 0, Max the number of samples
    // (at least 1), Position the first visible sample, Bereich the number of
    // visible samples.
    virtual void UpdateScrollZoomBar() = 0;
    // The reverse: takes the bar's Position and Bereich as the visible part.
    virtual void TakeScrollZoomBar() = 0;
    // Scrolls the view by a number of pixels and shows the result on the
    // bar; answers the pixels actually scrolled.
    virtual int ScrollBy(int Pixels) = 0;
    virtual int ScrollBy2(int Pixels) = 0;
};
