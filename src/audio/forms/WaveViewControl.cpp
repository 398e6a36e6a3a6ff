/*
 * Draws a wave document column by column and lets the mouse move a locator and a marked area over
 * it. The view is a left edge and a range in samples; the left edge is also kept in 1/10000
 * samples so that small scrolls add up. Setters change this state, ask for a repaint and pass it
 * to the scroll/zoom bar, and painting reads the document again only when Neu_Lesen is set or the
 * painted stretch differs. The edit control adds locator and area to the same path and turns mouse
 * events into calls of its setters through one state machine.
 */
#include "audio/forms/WaveViewControl.h"

#include "foundation/forms/ProgramCursors.h"
#include "foundation/forms/ScrollZoomBereichBar.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The smallest number of frames a view shows.
constexpr int64_t cWaveViewMinBereich = 10;
// The cursor of the program's set that marks a new area.
constexpr int cWaveViewMarkAreaCursor = 111;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t waveViewRound(double Value) { return int64_t(std::llround(Value)); }

}  // namespace

// ---------------------------------------------------------------------------
// TWaveViewControl
// ---------------------------------------------------------------------------

TWaveViewControl::TWaveViewControl(QWidget* AOwner, TDataFileList* List)
    : TWaveViewBaseControl(AOwner), FWaveDatei(std::make_unique<TWaveDatei>(List)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(false);
    // Qt does not clear the widget before a paint event now, so Paint has to fill the whole clip
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive without a button held too, or the cursor would not change over the edges
    // of the area and the locator.
    setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(128, 128, 128));
    setPalette(p);
    // The view's own reference: a user that releases the document never
    // frees it under the view.
    FWaveDatei->AddReference(this);
    SetVerticalZoomMode(TVerticalZoomMode::Fit_to_Track);
}

TWaveViewControl::~TWaveViewControl() { FWaveDatei->RemoveReference(this); }

// At least 1, because the conversions between samples and pixels divide by it or scale with it.
int TWaveViewControl::ClientWidth() const { return std::max(contentsRect().width(), 1); }
int TWaveViewControl::ClientHeight() const { return contentsRect().height(); }
int64_t TWaveViewControl::DocumentSamples() const { return FWaveDatei ? FWaveDatei->WaveDateiSamples() : 0; }

// With the left edge at sample 1000, a range of 2000 and a width of 500, sample 1500 lies a
// quarter into the view and gives column 125. Whatever lies further left than column -1 is
// returned as -1; to the right the column may pass the width, up to 32767.
int64_t TWaveViewControl::Sample_to_Pixel(int64_t Sample) const {
    if (FSampleBereich <= 0) return 0;
    double x = (double(Sample) * 10000.0 - double(FScroll_SamplePos_links)) / double(FSampleBereich) / 10000.0;
    x = std::clamp(x, -32767.0, 32767.0);
    int64_t pixel = std::min<int64_t>(waveViewRound(double(ClientWidth()) * x), 32767);
    return pixel < -1 ? -1 : pixel;
}

// The reverse of Sample_to_Pixel: with the same figures column 125 gives sample 1500. The result
// is not limited, so a pixel outside the view can give a negative sample or one past the end, and
// callers have to clamp it.
int64_t TWaveViewControl::Pixel_to_Sample(int Pixel) const {
    return waveViewRound(
        (double(FScroll_SamplePos_links) + double(FSampleBereich) * (double(Pixel) / double(ClientWidth())) * 10000.0) /
        10000.0);
}

void TWaveViewControl::SetSamplePos_links(int64_t a) {
    // The upper limit first: a file shorter than the smallest view shows
    // from its first frame.
    a = std::min(a, DocumentSamples() - FSampleBereich);
    a = std::max<int64_t>(a, 0);
    // Scrolle can leave a fraction in the fine position. Asking for sample 1000 while the fine
    // position is 10004000 is therefore still a change and sets it to 10000000.
    if (a == FSamplePos_links && FScroll_SamplePos_links == a * 10000) return;
    FSamplePos_links = a;
    FScroll_SamplePos_links = a * 10000;
    Neu_Lesen = true;
    update();
    NotifyScrollZoomBar();
    if (OnPos_linksChange) OnPos_linksChange(this);
}

void TWaveViewControl::SetSampleBereich(int64_t a) {
    const int64_t samples = DocumentSamples();
    a = std::min(a, samples);
    // The minimum comes last and wins: a file of 4 frames is shown with a range of 10.
    a = std::max(a, cWaveViewMinBereich);
    const bool changed = a != FSampleBereich;
    FSampleBereich = a;
    // Keeps the view inside the document: with 1000 frames and the left edge at 800, a range of
    // 400 moves the edge to 600. This runs before the test for a change, so an unchanged range is
    // also pulled back when the document has become shorter.
    if (FSamplePos_links + a > samples) SetSamplePos_links(samples - a);
    if (!changed) return;
    Neu_Lesen = true;
    update();
    NotifyScrollZoomBar();
    if (OnBereichChange) OnBereichChange(this);
}

void TWaveViewControl::SetDateiName(const QString& Value) {
    FWaveDatei->SetWaveDateiName(Value);
    FDateiName = FWaveDatei->WaveDateiName();
    FSamplePos_links = 0;
    FScroll_SamplePos_links = 0;
    SetSampleBereich(DocumentSamples());
    // Repeated here because SetSampleBereich returns early when the new file gives the same range
    // as the old one.
    Neu_Lesen = true;
    NotifyScrollZoomBar();
    update();
}

TWaveDarstellung TWaveViewControl::WaveDarstellung() const { return FWaveDatei->WaveDarstellung(); }

void TWaveViewControl::SetWaveDarstellung(TWaveDarstellung Value) {
    FWaveDatei->SetWaveDarstellung(Value);
    Neu_Lesen = true;
    update();
}

void TWaveViewControl::Darstellungsmethode_Umschalten() {
    SetWaveDarstellung(WaveDarstellung() == TWaveDarstellung::Balken ? TWaveDarstellung::Linie
                                                                     : TWaveDarstellung::Balken);
}

void TWaveViewControl::SetVerticalZoom(int Value) {
    // The zoom is a divisor when drawing, so it must not reach 0.
    Value = std::clamp(Value, 1, 32767);
    if (Value == FVerticalZoom) return;
    FVerticalZoom = Value;
    update();
    if (OnVerticalZoomChange) OnVerticalZoomChange(this);
}

void TWaveViewControl::SetVerticalZoomMode(TVerticalZoomMode Value) {
    FVerticalZoomMode = Value;
    if (Value == TVerticalZoomMode::Fit_to_Track) SetVerticalZoom(Calculate_MaxFitZoomFaktor());
}

// The zoom is the number of sample units per pixel at which full scale just fills a track. At a
// height of 200 a mono track has 100 pixels on each side of its centre, giving 327; a stereo track
// has 50, giving 655. The minimum height of 4 keeps h / 4 from being 0.
int TWaveViewControl::Calculate_MaxFitZoomFaktor() const {
    const int h = std::max(ClientHeight(), 4);
    return FWaveDatei->IsStereo() ? 32767 / (h / 4) : 32767 / (h / 2);
}

// Like Calculate_MaxFitZoomFaktor, but for the largest value among the columns held in GS: a peak
// of 8000 on a mono view 200 high gives 80. Without columns, or with a very small peak, the result
// is 0, which SetVerticalZoom raises to 1.
int TWaveViewControl::Calculate_DisplayFitZoomFaktor() const {
    const int h = std::max(ClientHeight(), 4);
    const bool stereo = FWaveDatei->IsStereo();
    int peak = 0;
    const int last = std::min<int>(int(GS.size()) - 1, ClientWidth());
    for (int i = 0; i <= last; ++i) {
        const TWaveGraphicSample& g = GS[size_t(i)];
        peak = std::max({peak, std::abs(int(g.lp)), std::abs(int(g.lm))});
        if (stereo) peak = std::max({peak, std::abs(int(g.rp)), std::abs(int(g.rm))});
    }
    return peak / (stereo ? h / 4 : h / 2);
}

void TWaveViewControl::SetColorSample(const QColor& Value) {
    FColorSample = Value;
    update();
}

void TWaveViewControl::SetColorMarkedSample(const QColor& Value) {
    FColorMarkedSample = Value;
    update();
}

// Repaints only the visible columns of the given stretch, with one more on its left. With the left
// edge at 1000, a range of 2000 and a width of 500, samples 1400 to 1600 repaint columns 99 to
// 150.
void TWaveViewControl::Neuzeichnen(int64_t StartSample, int64_t ZielSample) {
    const int64_t from = Sample_to_Pixel(std::max(StartSample, FSamplePos_links)) - 1;
    const int64_t to = Sample_to_Pixel(std::min(FSamplePos_links + FSampleBereich, ZielSample));
    if (to < 0 || from > ClientWidth() || to < from) return;
    // The samples may have changed while the range has not, and then nothing else would make
    // DrawGraphicSamples read them again.
    Neu_Lesen = true;
    const QRect c = contentsRect();
    update(QRect(c.left() + int(std::max<int64_t>(from, 0)), c.top(),
                 int(std::min<int64_t>(to, ClientWidth()) - std::max<int64_t>(from, 0) + 1), c.height()));
}

// Returns the pixels really moved, which are fewer at either end of the document; AutoScroll
// relies on that.
int TWaveViewControl::Scrolle(int Pixels) {
    const int w = ClientWidth();
    if (FSampleBereich <= 0 || w <= 0) return 0;
    // One pixel in 1/10000 samples: a range of 100 over 500 pixels gives 2000, a fifth of a
    // sample. In whole samples, such a one-pixel scroll would be rounded away.
    const int64_t step = std::max<int64_t>(waveViewRound(double(FSampleBereich) / double(w) * 10000.0), 1);
    const int64_t old = FScroll_SamplePos_links;
    const int64_t limit = std::max<int64_t>((DocumentSamples() - FSampleBereich) * 10000, 0);
    const int64_t moved_to = std::clamp<int64_t>(old + waveViewRound(double(Pixels) * double(step)), 0, limit);
    const int moved = int(waveViewRound(double(moved_to - old) / double(step)));
    FScroll_SamplePos_links = moved_to;
    FSamplePos_links = waveViewRound(double(moved_to) / 10000.0);
    if (FScrollZoomBar) FScrollZoomBar->update();
    NotifyScrollZoomBar();
    Neu_Lesen = true;
    update();
    return moved;
}

void TWaveViewControl::SetScrollZoomBar(TScrollZoomBar* Value) {
    if (Value == FScrollZoomBar) return;
    FScrollZoomBar = Value;
    if (!Value) return;
    UpdateScrollZoomBar();
}

void TWaveViewControl::UpdateScrollZoomBar() {
    if (!FScrollZoomBar) return;
    // Switched off while the bar takes over the view's values, so that its setters need not act
    // back on the view halfway through.
    FScrollZoomBar->SetAktualisiere_WaveView(false);
    FScrollZoomBar->SetMin(0);
    // At least 1, so an empty document still gives the bar a maximum above its minimum.
    FScrollZoomBar->SetMax(std::max<int64_t>(DocumentSamples(), 1));
    FScrollZoomBar->SetBereich(FSampleBereich);
    FScrollZoomBar->SetPosition(FSamplePos_links);
    FScrollZoomBar->SetAktualisiere_WaveView(true);
}

void TWaveViewControl::TakeScrollZoomBar() {
    if (!FScrollZoomBar) return;
    // Silences NotifyScrollZoomBar. Otherwise SetSampleBereich would write the view's old position
    // into the bar before that bar's new position is read below.
    FAktualisiere_ScrollZoom = false;
    // The range first, so a zoom out is not held back by the old range.
    SetSampleBereich(FScrollZoomBar->Bereich());
    SetSamplePos_links(FScrollZoomBar->Position());
    FAktualisiere_ScrollZoom = true;
}

int TWaveViewControl::ScrollBy(int Pixels) {
    const int moved = Scrolle(Pixels);
    // Scrolle reaches the bar only while FAktualisiere_ScrollZoom is set; here the bar is updated
    // in any case.
    UpdateScrollZoomBar();
    return moved;
}

int TWaveViewControl::ScrollBy2(int Pixels) { return ScrollBy(Pixels); }

void TWaveViewControl::NotifyScrollZoomBar() {
    if (FAktualisiere_ScrollZoom) UpdateScrollZoomBar();
}

void TWaveViewControl::resizeEvent(QResizeEvent* Event) {
    TWaveViewBaseControl::resizeEvent(Event);
    // A new width spreads the range over other columns, so the ones in GS no longer fit.
    Neu_Lesen = true;
    if (FVerticalZoomMode == TVerticalZoomMode::Fit_to_Track) SetVerticalZoom(Calculate_MaxFitZoomFaktor());
}

void TWaveViewControl::paintEvent(QPaintEvent* Event) {
    QPainter canvas(this);
    const QRect c = contentsRect();
    // Paint works in coordinates that start at 0 inside the frame, so the clip is moved by the
    // same offset as the painter.
    const QRect clip = Event->rect().intersected(c).translated(-c.topLeft());
    if (!clip.isEmpty()) {
        canvas.save();
        canvas.translate(c.topLeft());
        canvas.setClipRect(clip);
        Paint(canvas, clip);
        canvas.restore();
    }
    // The frame's own paint opens another painter on this widget, and Qt allows only one at a
    // time.
    canvas.end();
    QFrame::paintEvent(Event);
}

// The plain view has no marked area; -1 for both tells the drawing so.
void TWaveViewControl::AreaPixels(const QRect&, int& StartPixel, int& StopPixel) const {
    StartPixel = -1;
    StopPixel = -1;
}

void TWaveViewControl::Paint(QPainter& Canvas, const QRect& Clip) {
    Canvas.fillRect(Clip, Qt::black);
    int start = -1;
    int stop = -1;
    AreaPixels(Clip, start, stop);
    DrawGraphicSamples(Canvas, Clip, start, stop);
}

void TWaveViewControl::DrawGraphicSamples(QPainter& Canvas, const QRect& Clip, int AreaStartPixel, int AreaStopPixel) {
    if (!FWaveDatei->IsOpen()) return;
    const int w = ClientWidth();
    // GS is indexed by pixel column and needs one entry beyond the clip's right edge. New entries
    // are blank until they are read, hence the flag.
    if (int(GS.size()) < Clip.right() + 2) {
        GS.resize(size_t(Clip.right()) + 2);
        Neu_Lesen = true;
    }
    // The position of a column in 1/10000 samples: with a range of 2000 and a width of 500, column
    // 100 lies 4000000 units, or 400 samples, right of the left edge.
    const auto at = [&](int Column) {
        return FScroll_SamplePos_links + waveViewRound(double(FSampleBereich) * 10000.0 * Column / double(w));
    };
    const int64_t first = at(Clip.left());
    const int64_t last = at(Clip.right() + 1);
    // Only the clip's columns are read. Another clip, scroll position or range normally gives
    // other limits and so a new read, while repainting the same stretch draws from GS.
    if (Neu_Lesen || first != StartGraphicSample || last != EndGraphicSample) {
        Neu_Lesen = false;
        StartGraphicSample = first;
        EndGraphicSample = last;
        FWaveDatei->ReadGraphicSamples(GS, Clip.left(), Clip.right() + 1, first, last);
    }
    const int h = ClientHeight();
    const bool stereo = FWaveDatei->IsStereo();
    Canvas.setPen(QColor(192, 192, 192));
    if (stereo) {
        Canvas.drawLine(Clip.left(), h / 4, Clip.right(), h / 4);
        Canvas.drawLine(Clip.left(), h / 2, Clip.right(), h / 2);
        Canvas.drawLine(Clip.left(), h - h / 4, Clip.right(), h - h / 4);
    } else {
        Canvas.drawLine(Clip.left(), h / 2, Clip.right(), h / 2);
    }
    const int leftCentre = stereo ? h / 4 : h / 2;
    const int rightCentre = h - h / 4;
    const int zoom = std::max(FVerticalZoom, 1);
    for (int i = Clip.left(); i <= Clip.right() && i < int(GS.size()) - 1; ++i) {
        const bool marked = AreaStartPixel >= 0 && i >= AreaStartPixel && i <= AreaStopPixel;
        Canvas.setPen(marked ? FColorMarkedSample : FColorSample);
        const TWaveGraphicSample& g = GS[size_t(i)];
        // Pixel rows count downwards, so positive values are subtracted to go up: 3270 at zoom 327
        // ends 10 pixels above the centre. The extra pixel at the lower end keeps silence visible
        // as a thin line.
        Canvas.drawLine(i, leftCentre - g.lp / zoom, i, leftCentre - g.lm / zoom + 1);
        if (stereo) Canvas.drawLine(i, rightCentre - g.rp / zoom, i, rightCentre - g.rm / zoom + 1);
    }
}

// ---------------------------------------------------------------------------
// TWaveEditControl
// ---------------------------------------------------------------------------

TWaveEditControl::TWaveEditControl(QWidget* AOwner, TDataFileList* List) : TWaveViewControl(AOwner, List) {
    SetMarkedSampleStart(0);
    SetMarkedSampleStop(0);
}

TWaveEditControl::~TWaveEditControl() {
    // The handlers go first, so nothing later in the teardown can call into their owners.
    OnMouseMoveLocator = nullptr;
    OnMouseMoveLocatorRightClick = nullptr;
    OnMoveLocator = nullptr;
    OnMouseMoveMarkedSampleStart = nullptr;
    OnMouseMoveMarkedSampleStop = nullptr;
    OnMoveMarkedSampleStart = nullptr;
    OnMoveMarkedSampleStop = nullptr;
}

// Takes the two columns in either order and counts them from inside the frame. Columns outside the
// view are drawn in to its edges, so -1 is accepted.
void TWaveEditControl::InvalidateColumns(int64_t From, int64_t To) {
    const QRect c = contentsRect();
    const int64_t a = std::clamp<int64_t>(std::min(From, To), 0, ClientWidth());
    const int64_t b = std::clamp<int64_t>(std::max(From, To), 0, ClientWidth());
    update(QRect(c.left() + int(a), c.top(), int(b - a + 1), c.height()));
}

void TWaveEditControl::SetLocator(int64_t a) {
    a = std::clamp<int64_t>(a, 0, DocumentSamples());
    if (a == FLocator) return;
    if (!FHide_Locator) {
        const int64_t column = Sample_to_Pixel(a);
        if (column != FLocatorPixel) {
            // The line to wipe is where Paint last drew it, which FLocatorPixel remembers.
            // Computing it from FLocator would miss it if the view has moved since. A move within
            // the same column repaints nothing.
            if (FLocatorPixel >= 0) InvalidateColumns(FLocatorPixel - 1, FLocatorPixel + 2);
            InvalidateColumns(column, column + 1);
        }
    }
    FLocator = a;
    NotifyScrollZoomBar();
    if (OnMoveLocator) OnMoveLocator(this);
}

// Keeps the start from passing the stop. With an area of 100 to 200, a start of 300 first moves
// the stop to 300 and then the start. That inner call does not come back here, because the old
// start still lies below the new stop.
void TWaveEditControl::SetMarkedSampleStart(int64_t Value) {
    Value = std::clamp<int64_t>(Value, 0, DocumentSamples());
    if (Value == FMarkedSampleStart) return;
    if (Value > FMarkedSampleStop) SetMarkedSampleStop(Value);
    InvalidateColumns(Sample_to_Pixel(FMarkedSampleStart) - 1, Sample_to_Pixel(Value) + 1);
    FMarkedSampleStart = Value;
    NotifyScrollZoomBar();
    if (OnMoveMarkedSampleStart) OnMoveMarkedSampleStart(this);
}

// The mirror of SetMarkedSampleStart: a stop before the start takes the start along first.
void TWaveEditControl::SetMarkedSampleStop(int64_t Value) {
    Value = std::clamp<int64_t>(Value, 0, DocumentSamples());
    if (Value == FMarkedSampleStop) return;
    if (Value < FMarkedSampleStart) SetMarkedSampleStart(Value);
    InvalidateColumns(Sample_to_Pixel(FMarkedSampleStop) - 1, Sample_to_Pixel(Value) + 1);
    FMarkedSampleStop = Value;
    NotifyScrollZoomBar();
    if (OnMoveMarkedSampleStop) OnMoveMarkedSampleStop(this);
}

// Both ends belong to the area.
bool TWaveEditControl::IsSampleInArea(int64_t Sample) const {
    if (AreaEmpty()) return false;
    return FMarkedSampleStart <= Sample && Sample <= FMarkedSampleStop;
}

void TWaveEditControl::SetHide_Locator(bool Value) {
    if (Value == FHide_Locator) return;
    FHide_Locator = Value;
    // The same columns are repainted for hiding and for showing, so the line is either wiped or
    // drawn.
    const int64_t column = Sample_to_Pixel(FLocator);
    InvalidateColumns(column - 1, column + 2);
}

// Below one half, so the scroll zones at the left and right edge cannot overlap.
void TWaveEditControl::SetScrollFaktor(double Value) { FScrollfaktor = std::clamp(Value, 0.01, 0.49); }

// Hiding repaints the locator's column at the old scroll position and restoring the state repaints
// it at the new one. Both are needed because the column changes in between. A locator hidden
// before stays hidden.
int TWaveEditControl::Scrolle(int Pixels) {
    const bool hidden = FHide_Locator;
    SetHide_Locator(true);
    const int moved = TWaveViewControl::Scrolle(Pixels);
    SetHide_Locator(hidden);
    return moved;
}

int TWaveEditControl::ScrollSetLocator(int Pixels, int64_t NewLocator) {
    const bool hidden = FHide_Locator;
    SetHide_Locator(true);
    const int moved = TWaveViewControl::Scrolle(Pixels);
    // Set while hidden, so SetLocator repaints nothing itself; SetHide_Locator below repaints the
    // new column.
    SetLocator(NewLocator);
    SetHide_Locator(hidden);
    return moved;
}

bool TWaveEditControl::DeleteMarkedSamples() {
    if (!FWaveDatei->DeleteSamples(FMarkedSampleStart, FMarkedSampleStop)) return false;
    const int64_t start = FMarkedSampleStart;
    // The area and the locator may lie past the shorter file's end now.
    FMarkedSampleStart = std::min(FMarkedSampleStart, DocumentSamples());
    FMarkedSampleStop = std::min(FMarkedSampleStop, DocumentSamples());
    // The area collapses onto its start. With 600 to 900 marked and 700 frames left, the stop is
    // first cut to 700 and then set to 600, where the locator goes too.
    SetMarkedSampleStop(std::min(start, DocumentSamples()));
    FLocator = std::min(FLocator, DocumentSamples());
    SetLocator(std::min(start, DocumentSamples()));
    // One frame more gets past the test for an unchanged range, and the setter then trims the
    // range to the shorter document: a range of 1000 with 700 frames left becomes 700, seen from
    // the first frame.
    SetSampleBereich(FSampleBereich + 1);
    Neu_Lesen = true;
    NotifyScrollZoomBar();
    update();
    return true;
}

bool TWaveEditControl::SilentMarkedSamples() {
    const bool done = FWaveDatei->SilentSamples(FMarkedSampleStart, FMarkedSampleStop);
    // The range stays the same, so the re-read that Neuzeichnen asks for is what brings the
    // changed samples to the screen. The limits are cut to the view there.
    Neuzeichnen(0, INT32_MAX);
    update();
    return done;
}

void TWaveEditControl::NotifyScrollZoomBar() {
    TWaveViewControl::NotifyScrollZoomBar();
    // Null without a bar and also for a plain scroll/zoom bar, which has no locator or area to
    // set. The base call above has already given the bar its limits and position.
    auto* bar = dynamic_cast<TScrollZoomBereichBar*>(FScrollZoomBar.data());
    if (!FAktualisiere_ScrollZoom || !bar) return;
    bar->SetAktualisiere_WaveView(false);
    bar->SetLocator(FLocator);
    bar->SetAreaStart(FMarkedSampleStart);
    bar->SetAreaStop(FMarkedSampleStop);
    bar->SetAktualisiere_WaveView(true);
}

void TWaveEditControl::AreaPixels(const QRect& Clip, int& StartPixel, int& StopPixel) const {
    if (AreaEmpty()) {
        StartPixel = -1;
        StopPixel = -1;
        return;
    }
    StartPixel = int(std::min<int64_t>(Sample_to_Pixel(FMarkedSampleStart), Clip.right()));
    StopPixel = int(std::min<int64_t>(Sample_to_Pixel(FMarkedSampleStop), Clip.right()));
}

void TWaveEditControl::Paint(QPainter& Canvas, const QRect& Clip) {
    Canvas.fillRect(Clip, Qt::black);
    int start = -1;
    int stop = -1;
    AreaPixels(Clip, start, stop);
    // A start left of the view comes as -1 while the stop is still visible, so one visible end is
    // enough and the fill then begins at column 0. It goes under the samples, and the locator is
    // drawn over both.
    if (start >= 0 || stop >= 0) {
        const int a = std::max(start, 0);
        Canvas.fillRect(QRect(a, 0, std::max(stop - a + 1, 1), ClientHeight()), FColorBereich);
    }
    DrawGraphicSamples(Canvas, Clip, start, stop);
    if (FHide_Locator) return;
    const int64_t column = Sample_to_Pixel(FLocator);
    if (column >= 0 && column <= ClientWidth()) {
        // Remembered for SetLocator, which has to wipe the line at this column.
        FLocatorPixel = int(column);
        Canvas.setPen(FColorLocator);
        Canvas.drawLine(int(column), 0, int(column), ClientHeight() - 1);
    }
}

// Edge is set only when the result is true. With a width of 500 and a factor of 0.1 the zones are
// the columns below 50 and above 450, and each counts only while the document goes on at that
// side.
bool TWaveEditControl::CheckAutoScrollZone(int X, int& Edge) {
    const int w = ClientWidth();
    const int zone = int(waveViewRound(double(w) * FScrollfaktor));
    bool in = false;
    if (X < zone && FSamplePos_links > 0) {
        Edge = zone;
        in = true;
    } else if (X > w - zone && FSamplePos_links + FSampleBereich < DocumentSamples()) {
        Edge = w - zone;
        in = true;
    }
    // Paints at once instead of waiting for the event loop, so the change just made by the drag is
    // visible before the view scrolls.
    repaint();
    return in;
}

// Scrolls by as much as X lies inside the zone and takes the moved pixels off X, so X still names
// the same sample. With the zone starting at 450, X = 470 scrolls 20 pixels and puts the pointer
// back on 450; if only 5 pixels were left to scroll, X becomes 465.
void TWaveEditControl::AutoScroll(int& X) {
    int edge = 0;
    if (!CheckAutoScrollZone(X, edge)) return;
    X -= Scrolle(X - edge);
    const QPoint global = mapToGlobal(QPoint(contentsRect().left() + X, mapFromGlobal(QCursor::pos()).y()));
    QCursor::setPos(global);
}

const QString TWaveEditControl::WaveAreaMimeType = QStringLiteral("application/x-mirevo-zuzezuvo-wave-area");

// The caller owns the result, which is null without a file name. The marked area travels as two
// decimal numbers with a space between them, such as 1000 2500.
QMimeData* TWaveEditControl::CreateDragData() const {
    if (FDateiName.isEmpty()) return nullptr;
    auto* Data = new QMimeData;
    Data->setUrls({QUrl::fromLocalFile(FDateiName)});
    Data->setData(WaveAreaMimeType, QByteArray::number(qlonglong(FMarkedSampleStart)) + ' ' +
                                        QByteArray::number(qlonglong(FMarkedSampleStop)));
    return Data;
}

void TWaveEditControl::mousePressEvent(QMouseEvent* Event) {
    // Alt with the left button drags the file (and its marked area) away.
    if (Event->button() == Qt::LeftButton && (Event->modifiers() & Qt::AltModifier) && !FDateiName.isEmpty()) {
        FDragPressPos = Event->position().toPoint();
        return;
    }
    // A negative x means that no drag is waiting; the move and release handlers test for it.
    FDragPressPos = QPoint(-1, -1);
    // Buttons other than the right one also pass as LeftDown; MouseHandler takes what is really
    // held from the button state.
    MouseHandler(Event->button() == Qt::RightButton ? TMouseKind::RightDown : TMouseKind::LeftDown,
                 int(Event->position().x()) - contentsRect().left(), Event->buttons(), Event->modifiers(),
                 Event->globalPosition().toPoint());
}

void TWaveEditControl::mouseReleaseEvent(QMouseEvent* Event) {
    // The press was kept from MouseHandler, so its release must be too.
    if (FDragPressPos.x() >= 0) {
        FDragPressPos = QPoint(-1, -1);
        return;
    }
    MouseHandler(Event->button() == Qt::RightButton ? TMouseKind::RightUp : TMouseKind::LeftUp,
                 int(Event->position().x()) - contentsRect().left(), Event->buttons(), Event->modifiers(),
                 Event->globalPosition().toPoint());
}

void TWaveEditControl::mouseMoveEvent(QMouseEvent* Event) {
    if (FDragPressPos.x() >= 0) {
        // The button was let go without a release arriving here, so the waiting drag is dropped.
        if (!(Event->buttons() & Qt::LeftButton)) {
            FDragPressPos = QPoint(-1, -1);
        } else if ((Event->position().toPoint() - FDragPressPos).manhattanLength() >=
                   QApplication::startDragDistance()) {
            // Cleared before the drag runs, since exec returns only after the drop and the release
            // may not reach this widget.
            FDragPressPos = QPoint(-1, -1);
            if (QMimeData* Data = CreateDragData()) {
                auto* Drag = new QDrag(this);
                Drag->setMimeData(Data);
                Drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
            }
        }
        return;
    }
    MouseHandler(TMouseKind::Move, int(Event->position().x()) - contentsRect().left(), Event->buttons(),
                 Event->modifiers(), Event->globalPosition().toPoint());
}

// In Idle the pointer's position and the held buttons choose what is to be moved; the switch then
// moves it on this and later events, until neither button is held. X counts from inside the frame
// and is corrected when the pointer is shifted.
void TWaveEditControl::MouseHandler(TMouseKind Kind, int X, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers,
                                    const QPoint& GlobalPos) {
    const bool left = Buttons & Qt::LeftButton;
    const bool right = Buttons & Qt::RightButton;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    const bool shift = Modifiers & Qt::ShiftModifier;
    if (FModus == TWaveEditModus::Idle) {
        QCursor cursor(Qt::ArrowCursor);
        if (AreaEmpty() && right) {
            // Both ends are set directly to one sample, an empty area to pull open. Pulled to the
            // right, it switches to moving the stop in the branch below.
            FMarkedSampleStart = FMarkedSampleStop = std::clamp<int64_t>(Pixel_to_Sample(X), 0, DocumentSamples());
            FModus = TWaveEditModus::Move_MarkedSampleStart;
            cursor = QCursor(Qt::SizeHorCursor);
        } else if (!AreaEmpty()) {
            const int64_t startColumn = Sample_to_Pixel(FMarkedSampleStart);
            const int64_t stopColumn = Sample_to_Pixel(FMarkedSampleStop);
            // Without a button only the cursor changes. With one, X and the pointer jump onto the
            // edge, so the edge does not move by the few pixels the grip was missed by.
            const auto grip = [&](int64_t Column, TWaveEditModus Modus) {
                cursor = QCursor(Qt::SizeHorCursor);
                if (!left && !right) return;
                X = int(Column);
                QCursor::setPos(mapToGlobal(QPoint(contentsRect().left() + X, mapFromGlobal(GlobalPos).y())));
                FModus = Modus;
            };
            // The start is gripped from its left and the stop mostly from its right, so a narrow
            // area keeps both grips: with columns 100 and 102 they cover 97 to 100 and 101 to 105.
            if (X >= startColumn - 3 && X <= startColumn)
                grip(startColumn, TWaveEditModus::Move_MarkedSampleStart);
            else if (X >= stopColumn - 1 && X <= stopColumn + 3)
                grip(stopColumn, TWaveEditModus::Move_MarkedSampleStop);
        }
        // An edge of the area has precedence: the locator is tried only while the cursor is still
        // the arrow.
        if (FModus == TWaveEditModus::Idle && cursor.shape() == Qt::ArrowCursor) {
            const int64_t locatorColumn = Sample_to_Pixel(FLocator);
            if (X >= locatorColumn - 2 && X <= locatorColumn + 2) {
                cursor = QCursor(Qt::SizeHorCursor);
                if (left) FModus = TWaveEditModus::Move_Locator;
            }
        }
        // A left press away from every grip brings the locator to the pointer.
        if (FModus == TWaveEditModus::Idle && left) {
            FModus = TWaveEditModus::Move_Locator;
            cursor = QCursor(Qt::SizeHorCursor);
        }
        if (MarkNewArea && FModus == TWaveEditModus::Idle) cursor = ProgramCursor(cWaveViewMarkAreaCursor);
        setCursor(cursor);
    }
    // A plain release has no buttons left and moves nothing, so the position of the last move
    // stands.
    if (Buttons != Qt::NoButton || ctrl || shift) {
        switch (FModus) {
            case TWaveEditModus::Move_Locator:
                SetLocator(Pixel_to_Sample(X));
                AutoScroll(X);
                if ((Kind == TMouseKind::Move || Kind == TMouseKind::LeftDown) && Buttons == Qt::LeftButton &&
                    OnMouseMoveLocator)
                    OnMouseMoveLocator(this);
                // Turns the locator drag into marking a new area from here. X is converted again
                // because AutoScroll may have changed it and the view. MarkNewArea holds for one
                // area only.
                if (left && (ctrl || MarkNewArea)) {
                    MarkNewArea = false;
                    FMarkedSampleStart = std::clamp<int64_t>(Pixel_to_Sample(X), 0, DocumentSamples());
                    SetMarkedSampleStop(FMarkedSampleStart);
                    FModus = TWaveEditModus::Move_MarkedSampleStart;
                    update();
                }
                if (Kind == TMouseKind::RightDown && left && OnMouseMoveLocatorRightClick)
                    OnMouseMoveLocatorRightClick(this);
                break;
            case TWaveEditModus::Move_MarkedSampleStop: {
                const int64_t v = Pixel_to_Sample(X);
                // Dragged past the start, the stop halts there and the drag goes on with the
                // start. With 100 to 200 marked and the stop pulled to 80, the area first becomes
                // empty at 100, and the next move to 80 makes it 80 to 100.
                if (v < FMarkedSampleStart) {
                    SetMarkedSampleStop(FMarkedSampleStart);
                    FModus = TWaveEditModus::Move_MarkedSampleStart;
                } else {
                    SetMarkedSampleStop(v);
                }
                AutoScroll(X);
                if (OnMouseMoveMarkedSampleStop) OnMouseMoveMarkedSampleStop(this);
                break;
            }
            case TWaveEditModus::Move_MarkedSampleStart: {
                const int64_t v = Pixel_to_Sample(X);
                // The mirror case: the start halts at the stop and the drag goes on with the stop.
                if (v > FMarkedSampleStop) {
                    SetMarkedSampleStart(FMarkedSampleStop);
                    FModus = TWaveEditModus::Move_MarkedSampleStop;
                } else {
                    SetMarkedSampleStart(v);
                }
                AutoScroll(X);
                if (OnMouseMoveMarkedSampleStart) OnMouseMoveMarkedSampleStart(this);
                break;
            }
            case TWaveEditModus::Idle:
                break;
        }
    }
    // An empty area tells a right click from a right drag, since the press alone has already left
    // Idle. This has to come before the mode is reset below, or the menu would open after each
    // right drag as well.
    if (Kind == TMouseKind::RightUp && !left && PopupMenu && (FModus == TWaveEditModus::Idle || AreaEmpty()))
        PopupMenu->popup(GlobalPos);
    // With both buttons down, releasing one of them keeps the drag going.
    if (!left && !right && FModus != TWaveEditModus::Idle) {
        unsetCursor();
        FModus = TWaveEditModus::Idle;
    }
}
