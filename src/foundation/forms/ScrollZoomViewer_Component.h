#pragma once
// A ready-made viewport: a range bar on top, a vertical window bar at the
// right and a client area in which a data panel draws whatever lies in the
// range bar's visible part. The panel keeps no range of its own: its Min,
// Max, Bereich, Position, Locator, AreaStart and AreaStop are the range
// bar's. The vertical bar scrolls and zooms the data panel inside the client
// area.
//
// Main thread only.

#include "foundation/forms/ScrollZoomBereichBar.h"
#include "foundation/forms/VerticalWindowBar.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QFrame;
class QPainter;
class TScrollZoomViewerComponent;

class TScrollZoomViewerPanel : public QWidget {
public:
    // Connects to the range bar of the owner, which must be a viewer
    // component; with any other owner the program's message box says so and
    // the panel stays unconnected (its range reads 0 and its setters do
    // nothing).
    explicit TScrollZoomViewerPanel(QWidget* Owner);
    ~TScrollZoomViewerPanel() override;

    // The owning component; null when unconnected.
    TScrollZoomViewerComponent* ScrollZoomViewerComponent() const { return FScrollZoomViewerComponent; }

    virtual void SetMin(int64_t Value);
    virtual int64_t Min() const;
    virtual void SetMax(int64_t Value);
    virtual int64_t Max() const;
    virtual void SetBereich(int64_t Value);
    virtual int64_t Bereich() const;
    virtual void SetPosition(int64_t Value);
    virtual int64_t Position() const;
    // Repaints the thin strips around the old and the new locator at once.
    virtual void SetLocator(int64_t Value);
    virtual int64_t Locator() const;
    // Invalidate the strip between the old and the new pixel.
    virtual void SetAreaStart(int64_t Value);
    virtual int64_t AreaStart() const;
    virtual void SetAreaStop(int64_t Value);
    virtual int64_t AreaStop() const;

    // The panel's background colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    // Conversions between client pixels and positions of the visible part.
    int64_t XPixelToPosition(int X) const;
    double XPixelToFaktor(int X) const;
    int XPositionToPixel(int64_t Position) const;
    int XFaktorToPixel(double Faktor) const;
    // Factor 0 at the bottom, 1 at the top.
    int YFaktorToPixel(double Faktor) const;
    double YPixelToFaktor(int Y) const;

protected:
    // Paint = PaintBkGnd, PaintContents, PaintLocator; Clip is the area to
    // repaint.
    virtual void PaintBkGnd(QPainter& Canvas, const QRect& Clip);
    virtual void PaintContents(QPainter&, const QRect&) {}
    virtual void PaintLocator(QPainter&, const QRect&) {}

    void paintEvent(QPaintEvent* Event) override;

    // The range bar; null when unconnected.
    TScrollZoomBereichBar* RangeBar() const;
    // The area between two pixels (either order), widened by Margin pixels on
    // each side and kept inside the client width, over the full height.
    QRect StripBetween(int X1, int X2, int Margin) const;

private:
    // The range bar moved the visible part.
    void PositionChanged(int64_t OldPosition, int64_t NewPosition);

    QPointer<TScrollZoomViewerComponent> FScrollZoomViewerComponent;
    TColor FColor;
};

class TScrollZoomViewerComponent : public QWidget {
public:
    // Fills its owner (which becomes its parent).
    explicit TScrollZoomViewerComponent(QWidget* Owner = nullptr);
    ~TScrollZoomViewerComponent() override;

    TScrollZoomViewerPanel* DataPanel() const { return FDataPanel; }
    // Puts the panel into the client area at its size and lets the vertical
    // bar scroll and zoom it; null removes the panel from the bars.
    void SetDataPanel(TScrollZoomViewerPanel* Panel);

    // Samples per second of the range (the range bar's).
    int SampleRate() const;
    void SetSampleRate(int Value);

    TScrollZoomBereichBar* HorizontalScrollBar() const { return HScrollBar; }
    TVerticalWindowBar* VerticalScrollBar() const { return VScrollBar; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    QPointer<TScrollZoomViewerPanel> FDataPanel;
    QWidget* Panel_Oben = nullptr;
    QWidget* Panel_AbstandHalter = nullptr;  // keeps the range bar clear of the vertical bar's column
    QFrame* Panel_Client = nullptr;
    QWidget* ClientArea = nullptr;  // Panel_Client inside its border
    TScrollZoomBereichBar* HScrollBar = nullptr;
    TVerticalWindowBar* VScrollBar = nullptr;
};
