#pragma once
// The wave view: a black panel that shows its own wave document as a
// waveform over a zoomable, scrollable window onto the file, caches the peaks
// of each visible pixel column and keeps an optional scroll/zoom bar in step.
//
// The wave edit control adds the locator, the marked area, mouse editing of
// both with auto-scrolling at the edges, a popup menu and the edit commands.
//
// Sample positions are frame indexes of the document. The view keeps its
// scroll position also as a fixed-point value (position x 10,000).
//
// Main thread only.

#include "audio/WaveDatei_Manager.h"
#include "foundation/forms/ScrollZoomBar.h"

#include <QColor>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QMimeData;

enum class TVerticalZoomMode { None, Fit_to_Track };
enum class TWaveEditModus { Idle, Move_Locator, Move_MarkedSampleStart, Move_MarkedSampleStop };

class TWaveViewControl : public TWaveViewBaseControl {
public:
    // The document joins List (null: no list).
    explicit TWaveViewControl(QWidget* AOwner = nullptr, TDataFileList* List = nullptr);
    ~TWaveViewControl() override;

    // The view's document; the view holds a reference to it as long as it
    // lives and frees it at its end.
    TWaveDatei* WaveDatei() const { return FWaveDatei.get(); }

    int64_t Sample_to_Pixel(int64_t Sample) const;
    int64_t Pixel_to_Sample(int Pixel) const;

    int64_t SamplePos_links() const { return FSamplePos_links; }
    void SetSamplePos_links(int64_t a);
    int64_t SampleBereich() const { return FSampleBereich; }
    void SetSampleBereich(int64_t a);
    int64_t Scroll_SamplePos_links() const { return FScroll_SamplePos_links; }

    QString DateiName() const { return FDateiName; }
    void SetDateiName(const QString& Value);

    TWaveDarstellung WaveDarstellung() const;
    void SetWaveDarstellung(TWaveDarstellung Value);
    void Darstellungsmethode_Umschalten();

    int VerticalZoom() const { return FVerticalZoom; }
    void SetVerticalZoom(int Value);
    TVerticalZoomMode VerticalZoomMode() const { return FVerticalZoomMode; }
    void SetVerticalZoomMode(TVerticalZoomMode Value);
    int Calculate_MaxFitZoomFaktor() const;
    int Calculate_DisplayFitZoomFaktor() const;

    QColor ColorSample() const { return FColorSample; }
    void SetColorSample(const QColor& Value);
    QColor ColorMarkedSample() const { return FColorMarkedSample; }
    void SetColorMarkedSample(const QColor& Value);

    // Re-reads and repaints the columns of that sample range.
    void Neuzeichnen(int64_t StartSample, int64_t ZielSample);
    // Scrolls by a number of pixels; answers the pixels actually moved.
    virtual int Scrolle(int Pixels);

    TScrollZoomBar* ScrollZoomBar() const { return FScrollZoomBar; }
    void SetScrollZoomBar(TScrollZoomBar* Value);

    void UpdateScrollZoomBar() override;
    void TakeScrollZoomBar() override;
    int ScrollBy(int Pixels) override;
    int ScrollBy2(int Pixels) override;
    virtual void NotifyScrollZoomBar();

    // The peaks of the columns last read.
    const TWaveGraphicSampleArray& GraphicSamples() const { return GS; }

    TNotifyEvent OnVerticalZoomChange;
    TNotifyEvent OnPos_linksChange;
    TNotifyEvent OnBereichChange;

protected:
    int ClientWidth() const;
    int ClientHeight() const;
    int64_t DocumentSamples() const;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // Paints the client area; Clip in client coordinates.
    virtual void Paint(QPainter& Canvas, const QRect& Clip);
    void DrawGraphicSamples(QPainter& Canvas, const QRect& Clip, int AreaStartPixel, int AreaStopPixel);
    // The area columns DrawGraphicSamples colours (-1 for none).
    virtual void AreaPixels(const QRect& Clip, int& StartPixel, int& StopPixel) const;

    std::unique_ptr<TWaveDatei> FWaveDatei;
    int64_t FSamplePos_links = 0;
    int64_t FSampleBereich = 1;
    int64_t FScroll_SamplePos_links = 0;
    QString FDateiName;
    QColor FColorSample = Qt::yellow;
    QColor FColorMarkedSample = Qt::cyan;
    int FVerticalZoom = 1;
    TVerticalZoomMode FVerticalZoomMode = TVerticalZoomMode::Fit_to_Track;
    QPointer<TScrollZoomBar> FScrollZoomBar;
    bool FAktualisiere_ScrollZoom = true;
    bool Neu_Lesen = true;
    TWaveGraphicSampleArray GS;
    int64_t StartGraphicSample = -1;
    int64_t EndGraphicSample = -1;
};

class TWaveEditControl : public TWaveViewControl {
public:
    explicit TWaveEditControl(QWidget* AOwner = nullptr, TDataFileList* List = nullptr);
    ~TWaveEditControl() override;

    int64_t Locator() const { return FLocator; }
    void SetLocator(int64_t a);
    int64_t MarkedSampleStart() const { return FMarkedSampleStart; }
    void SetMarkedSampleStart(int64_t Value);
    int64_t MarkedSampleStop() const { return FMarkedSampleStop; }
    void SetMarkedSampleStop(int64_t Value);
    bool IsSampleInArea(int64_t Sample) const;
    bool AreaEmpty() const { return FMarkedSampleStart == FMarkedSampleStop; }

    bool Hide_Locator() const { return FHide_Locator; }
    void SetHide_Locator(bool Value);
    double ScrollFaktor() const { return FScrollfaktor; }
    void SetScrollFaktor(double Value);
    bool MarkNewArea = false;
    TWaveEditModus Modus() const { return FModus; }
    int LocatorPixel() const { return FLocatorPixel; }

    QColor ColorBereich() const { return FColorBereich; }
    QColor ColorLocator() const { return FColorLocator; }

    int Scrolle(int Pixels) override;
    int ScrollSetLocator(int Pixels, int64_t NewLocator);
    // The edit commands on the marked area; false when the document refused.
    bool DeleteMarkedSamples();
    bool SilentMarkedSamples();
    void NotifyScrollZoomBar() override;

    // What a drag out of the control carries: the document's file as a link
    // and the marked area (start and stop sample) under WaveAreaMimeType.
    // Null without a file. A left drag with Alt held starts it.
    static const QString WaveAreaMimeType;
    QMimeData* CreateDragData() const;

    QMenu* PopupMenu = nullptr;

    TNotifyEvent OnMouseMoveLocator;
    TNotifyEvent OnMouseMoveLocatorRightClick;
    TNotifyEvent OnMoveLocator;
    TNotifyEvent OnMouseMoveMarkedSampleStart;
    TNotifyEvent OnMouseMoveMarkedSampleStop;
    TNotifyEvent OnMoveMarkedSampleStart;
    TNotifyEvent OnMoveMarkedSampleStop;

protected:
    void Paint(QPainter& Canvas, const QRect& Clip) override;
    void AreaPixels(const QRect& Clip, int& StartPixel, int& StopPixel) const override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    enum class TMouseKind { Move, LeftDown, LeftUp, RightDown, RightUp };
    void MouseHandler(TMouseKind Kind, int X, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers,
                      const QPoint& GlobalPos);
    // Answers whether x lies in an auto-scroll zone and that zone's edge.
    bool CheckAutoScrollZone(int X, int& Edge);
    void AutoScroll(int& X);
    void InvalidateColumns(int64_t From, int64_t To);

    int64_t FLocator = 0;
    int64_t FMarkedSampleStart = 0;
    int64_t FMarkedSampleStop = 0;
    bool FHide_Locator = false;
    double FScrollfaktor = 0.15;
    TWaveEditModus FModus = TWaveEditModus::Idle;
    int FLocatorPixel = -1;
    QColor FColorBereich = QColor(128, 128, 128);
    QColor FColorLocator = QColor(0, 255, 0);
    // Where an Alt drag was pressed; (-1, -1) when none is pending.
    QPoint FDragPressPos{-1, -1};
};
