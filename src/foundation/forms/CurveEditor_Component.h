#pragma once
// The editor of a fade curve: the curve is drawn as a filled yellow graph
// over its value indexes; the user moves the locator, marks and moves an
// area, and draws new values with the mouse (a straight line from the value
// under the previous pointer position to the new one). Each value index
// counts as one sample at 20 per second, so the time line shows 50 ms per
// value.
//
// Main thread only.

#include "foundation/forms/ScrollZoomViewer_Component.h"

#include <QPoint>

#include <cstdint>
#include <functional>

// What the editor needs of a fade curve. The curve's file (with its stream
// lock, read-only state and value counting) implements it.
class TEditableCurve {
public:
    virtual ~TEditableCurve() = default;
    // Number of stored values.
    virtual int NumValues() const = 0;
    // The stored value at the index; the curve limits the index to its data
    // and answers 0 when it has no values.
    virtual int32_t GetValueAtPosition(int Index) = 0;
    // GetValueAtPosition(Index) / 2147483647 (-1..1).
    virtual double GetFaktorAtPosition(int Index) = 0;
    // Stores the value; the curve ignores indexes outside its data and does
    // nothing while read only.
    virtual void SetValueAtPosititon(int Index, int32_t Value) = 0;

    // Called when the number of values changes; the editor binds it to
    // itself, replacing any earlier handler.
    std::function<void(TEditableCurve* Sender)> OnNumValuesChanged;
};

enum TCurveEditorMode { cemIdle, cemMoveAreaStart, cemMoveAreaStop, cemMarkNewArea, cemMausDraw };

class TCurveEditorPanel : public TScrollZoomViewerPanel {
public:
    // The curve is not owned and must outlive the panel.
    TCurveEditorPanel(QWidget* Owner, TEditableCurve* Curve);
    ~TCurveEditorPanel() override;

    TEditableCurve* Curve() const { return FCurve; }
    // Colour of the marked area.
    TColor ColorBereich() const { return FColorBereich; }
    void SetColorBereich(TColor Value);

    TCurveEditorMode EditorMode() const { return FEditorMode; }
    // Stores the mode and shows its cursor; cemIdle and cemMausDraw are also
    // the mode the panel returns to when the pointer is away from the area's
    // edges. cemMarkNewArea lets the next press mark a new area.
    void SetEditorMode(TCurveEditorMode Mode);

    // After the mouse drew new values (at the button's release).
    TNotifyEvent OnUpdateCurves;

protected:
    void PaintBkGnd(QPainter& Canvas, const QRect& Clip) override;
    void PaintContents(QPainter& Canvas, const QRect& Clip) override;
    void PaintLocator(QPainter& Canvas, const QRect& Clip) override;

    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool HasArea() const { return AreaStart() != AreaStop(); }
    // Hovering: the mode follows the pointer near the area's edges.
    void HoverModeAt(int X);
    // Dragging with the left button to position P.
    void DragTo(int64_t P);
    // Writes a straight line of values from the previous to the current
    // pointer position.
    void DrawWithMouse();

    TColor FColorBereich;
    TEditableCurve* FCurve = nullptr;
    TCurveEditorMode FEditorMode = cemIdle;
    TCurveEditorMode BaseEditorMode = cemIdle;
    QPoint MausPos;
    QPoint oldMausPos;
    bool lButtonDown = false;
};

class TCurveEditorComponent : public TScrollZoomViewerComponent {
public:
    // The curve is not owned and must outlive the component.
    TCurveEditorComponent(QWidget* Owner, TEditableCurve* Curve);
    ~TCurveEditorComponent() override;

    TCurveEditorPanel* CurveEditorPanel() const { return FCurveEditorPanel; }
    TEditableCurve* Curve() const { return FCurve; }

private:
    TCurveEditorPanel* FCurveEditorPanel = nullptr;
    TEditableCurve* FCurve = nullptr;
};
