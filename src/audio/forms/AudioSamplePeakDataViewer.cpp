/*
 * Draws audio level meters with one bar per channel, and holds up to four such meters side by side
 * in a frame. Ausschlag takes in peak samples, lets the levels fall with time and asks for a
 * repaint; the paint box then calls back into PaintDataView, which turns the stored levels into
 * pixels. Both steps share the range FBereich, which grows with the levels and returns to 1.0 on
 * Reset. The frame makes meters on demand; UpdateViewerVisibility marks changes, and
 * UpdateVisibility must follow to lay them out.
 */
#include "audio/forms/AudioSamplePeakDataViewer.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/ProjectServices.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// The drawing surface of one meter; a double click resets the meter.
class TPeakDataViewerPaintBox : public QWidget {
public:
    TPeakDataViewerPaintBox(TFrame_AudioSamplePeakDataViewer* Meter, QWidget* Parent) : QWidget(Parent), FMeter(Meter) {
        // Qt no longer erases the background with this attribute, so paintEvent has to fill the
        // whole rectangle itself; without that fill, old bars would stay on screen.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter G(this);
        G.fillRect(rect(), palette().window());
        FMeter->PaintDataView(G, width(), height());
    }
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        FMeter->Reset();
        Event->accept();
    }

private:
    TFrame_AudioSamplePeakDataViewer* FMeter;
};

// --- one meter -----------------------------------------------------------------------------

TFrame_AudioSamplePeakDataViewer::TFrame_AudioSamplePeakDataViewer(QWidget* Owner) : QWidget(Owner) {
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(1);
    Label_Info = new QLabel(QStringLiteral("A"), this);
    Label_Info->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The small sans-serif font of the tracks' header captions: one font, so
    // the first meter to show finds its engine loaded with the program.
    QFont Small = Label_Info->font();
    Small.setStyleHint(QFont::SansSerif);
    Small.setPixelSize(9);
    Label_Info->setFont(Small);
    Layout->addWidget(Label_Info);
    // The meter is passed twice: once as the target of the callbacks, once as the Qt parent that
    // deletes the box.
    FPaintBox = new TPeakDataViewerPaintBox(this, this);
    Panel_DataView = FPaintBox;
    Layout->addWidget(FPaintBox, 1);
}

// The lower bound also keeps the divisor in Ausschlag away from zero.
void TFrame_AudioSamplePeakDataViewer::SetIndolence(int Value) { FIndolence = std::clamp(Value, 50, 10000); }

// Thresholds are tested from the highest down and strictly, so a level equal to FMaxArea still
// gets the high colour. The order relies on FMaxArea >= FHighArea >= FLowArea.
QColor TFrame_AudioSamplePeakDataViewer::ColorOfLevel(double Level) const {
    if (Level > FMaxArea) return FColorMaxArea;
    if (Level > FHighArea) return FColorHighArea;
    if (Level > FLowArea) return FColorNormalArea;
    return FColorLowArea;
}

void TFrame_AudioSamplePeakDataViewer::Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition) {
    Ausschlag(PeakSample, nChannels, ActualPosition, GlobalGetTickCount());
}

// Now must come from the same clock on every call, because it is compared with the times stored in
// FAlteZeit and FAlterMax.
void TFrame_AudioSamplePeakDataViewer::Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition,
                                                 int64_t Now) {
    nChannels = std::clamp(nChannels, 0, MaxChannels);
    // A level needs FIndolence ticks to fall through the whole range: with a range of 1.0 and an
    // FIndolence of 1000, 50 ticks take off 0.05. The lower limit of zero stops a clock that steps
    // back from raising the levels.
    const double Fall = std::max(0.0, double(Now - FAlteZeit) * FBereich / double(FIndolence));
    FAlteZeit = Now;
    FChannels = nChannels;
    bool Changed = false;
    for (int i = 0; i < nChannels; ++i) {
        double Level = FPeakSample.F[i] - Fall;
        // A level that is not a number never reaches the bars.
        if (std::isfinite(PeakSample.F[i]) && PeakSample.F[i] > Level) Level = PeakSample.F[i];
        FPeakSample.F[i] = std::max(0.0, Level);
        // Once its hold time is over, the held peak sinks by a fixed 0.005 per call, not per tick,
        // so its speed depends on how often this method is called.
        if (Now > FAlterMax[size_t(i)] && FPeakSampleMax.F[i] > 0) {
            FPeakSampleMax.F[i] = std::max(0.0, FPeakSampleMax.F[i] - 0.005);
            Changed = true;
        }
        if (FPeakSample.F[i] > FPeakSampleMax.F[i]) {
            FPeakSampleMax.F[i] = FPeakSample.F[i];
            FColorMax[size_t(i)] = ColorOfLevel(FPeakSample.F[i]);
            FAlterMax[size_t(i)] = Now + FMaxValueLebensdauer;
            // The all-time peak is tested only here because it is never below the held peak:
            // whatever exceeds it has exceeded the held one too.
            if (FPeakSample.F[i] > FPeakSampleMaxAlltime.F[i]) {
                FPeakSampleMaxAlltime.F[i] = FPeakSample.F[i];
                FColorMaxAlltime[size_t(i)] = FColorMax[size_t(i)];
                FPositionMaxAlltime[size_t(i)] = ActualPosition;
            }
            Changed = true;
        }
    }
    // The bars may have moved without any peak changing, so the levels are also compared with
    // those of the previous call. The tooltip shows only peaks and is rebuilt less often.
    if (Changed || std::memcmp(&FPeakSample, &FPeakSampleAlt, sizeof(TSample64)) != 0) FPaintBox->update();
    if (Changed) FPaintBox->setToolTip(InfoText());
    FPeakSampleAlt = FPeakSample;
}

// The all-time peaks are left out, since they stay until Reset and would keep the meter from ever
// coming to rest.
bool TFrame_AudioSamplePeakDataViewer::AtRest() const {
    for (int i = 0; i < FChannels; ++i)
        if (FPeakSample.F[i] != 0 || FPeakSampleMax.F[i] != 0) return false;
    return true;
}

// Drops the bars at once, while the held peaks go on ageing through the normal path. The position
// 0 is never stored, because a zero level cannot exceed a peak.
void TFrame_AudioSamplePeakDataViewer::Ausschlag_Null() {
    FPeakSample = TSample64{};
    const TSample64 Zero{};
    Ausschlag(Zero, FChannels, 0);
}

// FAlterMax may keep its old times: a peak of zero does not sink, and the next new peak sets its
// own time.
void TFrame_AudioSamplePeakDataViewer::Reset() {
    FPeakSampleMaxAlltime = TSample64{};
    FPeakSampleMax = TSample64{};
    FPeakSample = TSample64{};
    FPositionMaxAlltime.fill(0);
    FBereich = 1.0;
    FPaintBox->setToolTip(InfoText());
    FPaintBox->update();
}

QString TFrame_AudioSamplePeakDataViewer::InfoText() const {
    QString Text = QString::number(FChannels) + QStringLiteral(" channels (Doubleclick: Reset)");
    for (int i = 0; i < FChannels; ++i)
        Text += QStringLiteral("\r\n") + QString::number(i + 1) + QStringLiteral(": ") +
                FloatToStrTrim(float(FPeakSampleMax.F[i]), true, 3, false) + QStringLiteral("  Max: ") +
                FloatToStrTrim(float(FPeakSampleMaxAlltime.F[i]), true, 7, false) + QStringLiteral(" @") +
                Services_PositionToTimeStr(FPositionMaxAlltime[size_t(i)], true);
    return Text;
}

int TFrame_AudioSamplePeakDataViewer::PixelOf(double Level, int Width) {
    if (Level > FBereich) FBereich = Level;
    const double P = std::trunc(Level / FBereich * Width);
    return int(std::clamp(P, 0.0, double(Width)));
}

void TFrame_AudioSamplePeakDataViewer::PaintDataView(QPainter& G, int Width, int Height) {
    // Also protects the division by FChannels below.
    if (FChannels < 1 || Width <= 0 || Height <= 0) return;
    // The range takes the largest level first, so every channel of this
    // drawing uses the same scale.
    for (int i = 0; i < FChannels; ++i)
        FBereich = std::max({FBereich, FPeakSample.F[i], FPeakSampleMax.F[i], FPeakSampleMaxAlltime.F[i]});
    std::array<int, MaxChannels> Pixel{}, PixelMax{}, PixelMaxAlltime{};
    for (int i = 0; i < FChannels; ++i) {
        Pixel[size_t(i)] = PixelOf(FPeakSample.F[i], Width);
        PixelMax[size_t(i)] = PixelOf(FPeakSampleMax.F[i], Width);
        PixelMaxAlltime[size_t(i)] = PixelOf(FPeakSampleMaxAlltime.F[i], Width);
    }
    // Both corners are inclusive, so X1 = 10 and X2 = 11 fill two columns.
    auto Box = [&G](int X1, int Y1, int X2, int Y2, const QColor& C) {
        G.fillRect(QRect(QPoint(X1, Y1), QPoint(X2, Y2)), C);
    };
    const int MaxTick = PixelOf(FMaxArea, Width);
    const int HighTick = PixelOf(FHighArea, Width);
    Box(MaxTick, 0, MaxTick + 1, 2, FColorMaxArea);
    Box(HighTick, 0, HighTick + 1, 2, FColorHighArea);
    // Integer division: a height of 11 with two channels gives rows 0-4 and 5-9, and the last row
    // keeps the background.
    const int H = Height / FChannels;
    for (int i = 0; i < FChannels; ++i) {
        const int Y0 = H * i;
        const int Y1 = H * (i + 1) - 1;
        // The test for zero matters because an inclusive box from 0 to 0 would still paint one
        // column. The markers follow the bar, so they stay visible on top of it.
        if (Pixel[size_t(i)] > 0) Box(0, Y0, Pixel[size_t(i)], Y1, ColorOfLevel(FPeakSample.F[i]));
        if (PixelMax[size_t(i)] > 1) Box(PixelMax[size_t(i)] - 1, Y0, PixelMax[size_t(i)], Y1, FColorMax[size_t(i)]);
        if (PixelMaxAlltime[size_t(i)] > 2)
            Box(PixelMaxAlltime[size_t(i)] - 2, Y0, PixelMaxAlltime[size_t(i)], Y1, FColorMaxAlltime[size_t(i)]);
    }
    // The lower ticks are drawn after the bars and stay visible, while the upper ones can be
    // covered by them.
    const int Y = Height - 1;
    Box(MaxTick, Y - 1, MaxTick + 1, Y + 1, FColorMaxArea);
    Box(HighTick, Y - 1, HighTick + 1, Y + 1, FColorHighArea);
}

// --- four meters ------------------------------------------------------------------------------

// The meters are made as they are asked for: each is a few widgets with a
// layout and a font of its own, and a frame is made with every control and
// every track's header while an open reads the project.
TFrame_MultiAudioSamplePeakDataViewer::TFrame_MultiAudioSamplePeakDataViewer(QWidget* Owner) : QWidget(Owner) {}

// A meter that was never made counts as resting.
bool TFrame_MultiAudioSamplePeakDataViewer::AtRest() const {
    return std::all_of(FViewers.begin(), FViewers.end(), [](const auto* V) { return !V || V->AtRest(); });
}

TFrame_AudioSamplePeakDataViewer* TFrame_MultiAudioSamplePeakDataViewer::GetViewer(int Index) {
    if (Index < 0 || Index >= ViewerCount) return nullptr;
    // A reference to the slot, so the new meter is stored in FViewers by the assignment below.
    TFrame_AudioSamplePeakDataViewer*& V = FViewers[size_t(Index)];
    if (!V) {
        static const char* const Names[ViewerCount] = {"A", "B", "C", "D"};
        V = new TFrame_AudioSamplePeakDataViewer(this);
        V->Label_Info->setText(QString::fromLatin1(Names[Index]));
        // An explicit hide keeps Qt from showing the new child together with the frame.
        V->hide();
    }
    return V;
}

TFrame_AudioSamplePeakDataViewer* TFrame_MultiAudioSamplePeakDataViewer::MadeViewer(int Index) const {
    return Index >= 0 && Index < ViewerCount ? FViewers[size_t(Index)] : nullptr;
}

// Only a request to show makes a meter; hiding one that was never made does nothing. A meter
// already in the wanted state is not marked, so it causes no new layout.
void TFrame_MultiAudioSamplePeakDataViewer::UpdateViewerVisibility(int Index, bool IsVisible) {
    TFrame_AudioSamplePeakDataViewer* V = IsVisible ? GetViewer(Index) : MadeViewer(Index);
    if (!V || V->isHidden() != IsVisible) return;
    V->setHidden(!IsVisible);
    V->Tag = 1;
}

void TFrame_MultiAudioSamplePeakDataViewer::UpdateVisibility() {
    bool Any = false;
    bool Marked = false;
    for (TFrame_AudioSamplePeakDataViewer* V : FViewers) {
        if (!V) continue;
        // isHidden tells the meter's own state, whereas isVisible would also be false whenever a
        // parent is hidden.
        Any = Any || !V->isHidden();
        Marked = Marked || V->Tag != 0;
    }
    const bool WasVisible = !isHidden();
    // Shown, the frame is painted over its parent's background; hidden, the
    // parent paints the area it leaves: the parent's other children are not
    // painted again.
    if (WasVisible != Any) setHidden(!Any);
    // Several marked meters lead to a single layout pass.
    if (Marked) {
        for (TFrame_AudioSamplePeakDataViewer* V : FViewers)
            if (V) V->Tag = 0;
        FrameResize();
    }
}

void TFrame_MultiAudioSamplePeakDataViewer::FrameResize() {
    int Shown = 0;
    for (TFrame_AudioSamplePeakDataViewer* V : FViewers)
        if (V && !V->isHidden()) ++Shown;
    if (Shown == 0) return;
    // All shown meters get the same width; of 401 pixels, four meters take 100 each and one pixel
    // stays free at the right.
    const int W = width() / Shown;
    int X = 0;
    for (TFrame_AudioSamplePeakDataViewer* V : FViewers) {
        if (!V || V->isHidden()) continue;
        V->setGeometry(X, 0, W, height());
        X += W;
    }
}

void TFrame_MultiAudioSamplePeakDataViewer::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FrameResize();
}
