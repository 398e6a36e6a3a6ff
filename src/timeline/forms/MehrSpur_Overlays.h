#pragma once
// The marks drawn over all tracks of a multitrack control: three vertical
// marker lines (the locator, the mouse position and the user marker) and
// the rubber band of a rectangle selection. Each mark is a small window of
// its own that the mouse passes through, so a mark moves without
// repainting the tracks beneath it and clicks reach the track below.
//
// The windows are child widgets of the multitrack control drawn above the
// track area (an X11 session without a compositor has no click-through
// translucent top-level windows); rectangles are in the control's client
// coordinates.
//
// Main thread only.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>

class TMouseIgnoringWindow;

// One marker window and what it is to show.
struct TMouseIgnoringWindowDataset {
    TMouseIgnoringWindow* NoInputsWindow = nullptr;
    bool Window_Visible = false;
    bool Window_Visible_Actual = false;
    QRect Window_BoundsRect;
    // -1 locator line, -2 mouse line, -3 user marker.
    int32_t ID = 0;
    int64_t ShowPosition = 0;

    TMouseIgnoringWindowDataset() = default;
    ~TMouseIgnoringWindowDataset() { Release(); }
    TMouseIgnoringWindowDataset(const TMouseIgnoringWindowDataset&) = delete;
    TMouseIgnoringWindowDataset& operator=(const TMouseIgnoringWindowDataset&) = delete;

    // Clears every field (the window is not freed).
    void Init();
    // Frees the window when one is assigned; the field is null afterwards.
    void Release();
};
using PMouseIgnoringWindowDataset = TMouseIgnoringWindowDataset*;

// A marker window: a dashed line one pixel from its left edge on a
// transparent ground (ID -1), or a filled rectangle (other IDs).
class TMouseIgnoringWindow : public QWidget {
public:
    // Create: no image yet.
    explicit TMouseIgnoringWindow(QWidget* Owner);
    // CreateNew: the window's own settings (1 x 1, never activated, no input).
    TMouseIgnoringWindow(QWidget* Owner, int Dummy);
    ~TMouseIgnoringWindow() override;

    // Brings the image and the window's place up to date from the dataset.
    // The image is rebuilt only when missing or of another size; a move that
    // keeps the size keeps the image.
    void UpdateWindowImage();

    TMouseIgnoringWindowDataset* FAssignedDataset = nullptr;
    int32_t ID = 0;
    // ARGB colour of the line or fill.
    QRgb PenColor = 0xFF000000u;
    const QImage* DrawImage() const { return FDrawImage.get(); }
    // How often the image was rebuilt (for the look of a move).
    int ImageBuilds() const { return FImageBuilds; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Setup();
    std::unique_ptr<QImage> FDrawImage;
    QRect FLastUpdate_BoundsRect;
    int FImageBuilds = 0;
    QRgb FDrawnPenColor = 0;
};

// The rubber band of a rectangle selection.
class TSelectedRectWindow : public QWidget {
public:
    explicit TSelectedRectWindow(QWidget* Owner);
    TSelectedRectWindow(QWidget* Owner, int Dummy);

    QRect DrawRect;
    // The selection started below a track header: the left edge is hidden.
    bool HideLeftEdge = false;

    // Paints the window into Canvas (its own size).
    void PaintTo(QPainter& Canvas);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Setup();
};
