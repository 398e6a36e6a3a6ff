#pragma once
// Sliders for an integer value, horizontal or vertical. A press puts the
// pointer on the value; dragging then sets the value either absolutely (the
// value follows the pointer) or relatively (3 pixels a step, with separate
// step sizes for the left and the right button). A double-click restores the
// standard value (ZuzezuvoValue).
//
// TVolumeRegler is the volume slider built on it: a 100-percent mark, a red
// part above the mark and the value in decibels as hint.
//
// Main thread only.

#include "foundation/QMX_ValueFormatting.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

class TSchiebeRegler : public QWidget {
public:
    // The value changed; ValueChangedByMouse while the user drags or
    // double-clicks.
    using TValueChangedEvent = std::function<void(QObject* Sender, bool ValueChangedByMouse)>;

    explicit TSchiebeRegler(QWidget* Owner = nullptr);
    ~TSchiebeRegler() override;

    int Value() const { return FValue; }
    // Nothing when Value equals the current value; else clamped into
    // MinValue..MaxValue, stored, repainted, then AfterValueChanged and
    // OnValueChanged.
    virtual void SetValue(int Value);
    // SetValue without OnValueChanged.
    void UpdateValue(int Value);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    // MaxValue is pushed above a minimum at or above it; the value is clamped.
    void SetMinValue(int Value);
    // MinValue is pushed below a maximum at or below it; the value is clamped.
    void SetMaxValue(int Value);

    int ZuzezuvoValue() const { return FZuzezuvoValue; }
    void SetZuzezuvoValue(int Value) { FZuzezuvoValue = Value; }
    int Increment_L() const { return FIncrement_L; }
    void SetIncrement_L(int Value) { FIncrement_L = Value; }
    int Increment_R() const { return FIncrement_R; }
    void SetIncrement_R(int Value) { FIncrement_R = Value; }
    bool AbsoluteMode() const { return FAbsoluteMode; }
    void SetAbsoluteMode(bool Value) { FAbsoluteMode = Value; }
    TColor BalkenColor() const { return FBalkenColor; }
    void SetBalkenColor(TColor Value);
    bool Vertical() const { return FVertical; }
    void SetVertical(bool Value);
    // The part beyond the value is not painted.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    TValueChangedEvent OnValueChanged;
    // The start of the hint text.
    QString Hint_Base;

    QSize sizeHint() const override;

protected:
    // Brings Value back into MinValue..MaxValue.
    virtual void ClampValue();
    // Called after every change of the value.
    virtual void AfterValueChanged() {}
    // Paints along the value axis: x runs from MinValue to MaxValue (turned
    // for a vertical slider, so that the value grows upwards). The drawing
    // box cl, ct, cw, ch, cr, cb is set.
    virtual void PaintSlider(QPainter& Canvas);

    // (Value - MinValue) / (MaxValue - MinValue).
    double ValueFraction(int Value) const;
    // The pixel of a value along a length.
    int ValueToPixel(int Value, int Length) const;
    // The style's track and its filled part.
    void DrawTrack(QPainter& Canvas, int X1, int Y1, int X2, int Y2) const;
    void DrawFilledTrack(QPainter& Canvas, int X1, int Y1, int X2, int Y2) const;
    // The raised frame of the filled part ending at V.
    void DrawFilledFrame(QPainter& Canvas, int V) const;

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

    int FZuzezuvoValue = 0;
    int FValue = -1;
    int FMinValue = 0;
    int FMaxValue = 100;
    int FIncrement_L = 10;
    int FIncrement_R = 1;
    bool FAbsoluteMode = true;
    TColor FBalkenColor;
    bool FVertical = false;
    bool FTransparent = false;
    QPoint MausPos;  // where the pointer was put on the value
    // The drawing box along the value axis: left, top, width, height, right, bottom.
    int cl = 1, ct = 1, cw = 0, ch = 0, cr = 0, cb = 0;
    bool WndProc_Rekursion = false;
    // A value drag runs (or a double-click sets the standard value).
    bool MouseChangingValue = false;

private:
    // Moves the pointer onto the value, keeping the other coordinate.
    void PutPointerOnValue(const QPoint& MessagePos);
    void DragTo(const QPoint& Pos, Qt::MouseButtons Buttons);
};

class TVolumeRegler : public TSchiebeRegler {
public:
    explicit TVolumeRegler(QWidget* Owner = nullptr);

    // The value that stands for unity gain.
    int Value100Prozent = 100;

protected:
    // Shows the volume in decibels as hint ("Volume: 0.00 dB").
    void AfterValueChanged() override;
    void PaintSlider(QPainter& Canvas) override;
};
