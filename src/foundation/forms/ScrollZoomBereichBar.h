#pragma once
// The range bar: the scroll/zoom bar grown into the time ruler of a
// timeline. Under the thumb row an overview row shows the marked area and
// the locator (the edit position) at the scale of the whole range; a
// time-line row shows tick marks and time labels for the visible part and
// brackets for the marked area. Dragging in the time-line row moves the
// locator and scrolls the view when the locator comes near an edge.
// Positions are samples at SampleRate per second, shown in GlobalZeitFormat.
//
// Main thread only.

#include "foundation/forms/ScrollZoomBar.h"

#include <limits>

class TScrollZoomBereichBar;

using TSZBBOwnPaintingEvent = std::function<void(TScrollZoomBereichBar* Sender)>;
using TSZBBOwnPositionToPixelFunction = std::function<int(int64_t _Position)>;

class TScrollZoomBereichBar : public TScrollZoomBar {
public:
    explicit TScrollZoomBereichBar(QWidget* Owner = nullptr);
    ~TScrollZoomBereichBar() override;

    // The marked area; AreaStart <= AreaStop, equal means no area. Both are
    // kept inside Min..Max.
    int64_t AreaStart() const { return FAreaStart; }
    int64_t AreaStop() const { return FAreaStop; }
    void SetAreaStart(int64_t Value);
    void SetAreaStop(int64_t Value);
    // The locator, kept inside Min..Max; -1 after construction (not shown).
    int64_t Locator() const { return FLocator; }
    void SetLocator(int64_t Value);

    using TScrollZoomBar::Hoehe_Overview;
    using TScrollZoomBar::Hoehe_ZeitLeiste;
    using TScrollZoomBar::SetHoehe_Overview;
    using TScrollZoomBar::SetHoehe_ZeitLeiste;
    // Tops of the overview and time-line rows of the last paint.
    int Top_Overview() const { return FTop_Overview; }
    int Top_ZeitLeiste() const { return FTop_ZeitLeiste; }

    TColor ColorBereich() const { return FColorBereich; }
    TColor ColorLocator() const { return FColorLocator; }
    TColor ColorHintergrund() const { return FColorHintergrund; }
    void SetColorBereich(TColor Value);
    void SetColorLocator(TColor Value);
    void SetColorHintergrund(TColor Value);

    // X of a position in the time-line row: OnOwnPositionToPixelFunction
    // when set, else the linear mapping of the visible part.
    int PositionToPixel(int64_t _Position) const;

    // The painter of the running paint (for OnOwnPainting); null otherwise.
    QPainter* Canvas() const { return FCanvas; }

    TValueChangedEvent OnAreaStartChanged;
    TValueChangedEvent OnAreaStopChanged;
    TValueChangedEvent OnLocatorChanged;
    // After every locator move by the mouse.
    TNotifyEvent OnMausChangedLocator;
    // At the end of the paint, before the thumb is drawn.
    TSZBBOwnPaintingEvent OnOwnPainting;
    // With OnOwnPainting: appends what that paints at the current position
    // (as AppendPositionPixels); false when it cannot be told. Without it
    // the bar repaints at every position change while OnOwnPainting is set.
    std::function<bool(TScrollZoomBereichBar* Sender, std::vector<int64_t>& Pixels)> OnOwnPaintingPixels;
    TSZBBOwnPositionToPixelFunction OnOwnPositionToPixelFunction;

protected:
    void CalcBalken() override;
    void Paint(QPainter& Canvas, const QRect& Clip) override;
    void MouseMoveHandler(TScrollZoomMouseMessage& Message) override;
    bool AppendPositionPixels(std::vector<int64_t>& Pixels) const override;

private:
    void PaintOverview(QPainter& Canvas, int AreaLeft, int AreaRight);
    // The ticks and labels; a label whose text cannot reach Clip is not
    // drawn (a moving locator repaints a few columns a refresh).
    void PaintTimeLine(QPainter& Canvas, const QRect& Clip);
    // Positions between two time labels.
    int64_t LabelStep() const;

    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    int64_t FLocator = -1;
    TColor FColorBereich;
    TColor FColorLocator;
    TColor FColorHintergrund;
    int FTop_Overview = 0;
    int FTop_ZeitLeiste = 0;
    // x of the locator at its last change; none before the first.
    int FLocatorPixelPos = std::numeric_limits<int>::min();
    // x at which the last paint drew the locator (none: not drawn).
    int FLocatorPaintedPixel = std::numeric_limits<int>::min();
    void UpdateLocatorColumns(int Pixel);
    // Wanted distance of two time labels in (device-independent) pixels.
    int FZeitleisteTextDistance = 150;
    QPainter* FCanvas = nullptr;
};
