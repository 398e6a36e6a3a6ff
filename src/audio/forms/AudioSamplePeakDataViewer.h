#pragma once
// Level meters. TFrame_AudioSamplePeakDataViewer is one horizontal
// multi-channel meter: per channel a bar that follows the peaks and falls
// back smoothly, a peak-hold mark that stays for a while and then sinks, and
// an all-time maximum mark; colours change with the level. A double click
// resets the maxima. TFrame_MultiAudioSamplePeakDataViewer holds four of them
// side by side for the waveplayers A to D and shows only those in use; a
// meter is made when it is first asked for (most frames, one in each track's
// header, never show all four).
//
// Levels are doubles where 1.0 is full scale. Main thread only (the main pass
// feeds them).

#include "audio/WavePeakData.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>

class TPeakDataViewerPaintBox;

class TFrame_AudioSamplePeakDataViewer : public QWidget {
public:
    static constexpr int MaxChannels = 21;

    explicit TFrame_AudioSamplePeakDataViewer(QWidget* Owner = nullptr);

    QLabel* Label_Info = nullptr;
    QWidget* Panel_DataView = nullptr;

    // New peak values for nChannels channels, heard at ActualPosition. Now:
    // the master clock in ms (the two-argument form takes the clock).
    void Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition);
    void Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition, int64_t Now);
    // The bars fall back.
    void Ausschlag_Null();
    // Time in ms in which a bar falls by the full range; kept to 50..10000.
    int Indolence() const { return FIndolence; }
    void SetIndolence(int Value);
    // Clears the maxima and the range (the double click).
    void Reset();
    // The hint of the data panel: channels, peak-hold and all-time levels.
    QString InfoText() const;

    int Channels() const { return FChannels; }
    double Bereich() const { return FBereich; }
    double PeakLevel(int Channel) const { return FPeakSample.F[Channel]; }
    double PeakHoldLevel(int Channel) const { return FPeakSampleMax.F[Channel]; }
    double AllTimeMaxLevel(int Channel) const { return FPeakSampleMaxAlltime.F[Channel]; }
    QColor ColorOfLevel(double Level) const;
    // Every bar and peak-hold mark has fallen to zero: zero readings change
    // nothing any more.
    bool AtRest() const;
    // Marks that the meter's visibility changed (used by the multi-meter).
    int Tag = 0;

    // Draws the meter onto the data panel's surface.
    void PaintDataView(QPainter& G, int Width, int Height);

private:
    int PixelOf(double Level, int Width);

    TPeakDataViewerPaintBox* FPaintBox = nullptr;
    int FIndolence = 1000;
    QColor FColorLowArea{0, 128, 128};
    QColor FColorNormalArea{0, 128, 128};
    QColor FColorHighArea{Qt::yellow};
    QColor FColorMaxArea{Qt::red};
    double FBereich = 1.0;
    int FMaxValueLebensdauer = 1000;
    double FMaxArea = 1.0;
    double FHighArea = 0.95;
    double FLowArea = 0.05;
    int FChannels = 0;
    TSample64 FPeakSample{};
    TSample64 FPeakSampleAlt{};
    TSample64 FPeakSampleMax{};
    TSample64 FPeakSampleMaxAlltime{};
    int64_t FAlteZeit = 0;
    std::array<int64_t, MaxChannels> FAlterMax{};
    std::array<int64_t, MaxChannels> FPositionMaxAlltime{};
    std::array<QColor, MaxChannels> FColorMaxAlltime{};
    std::array<QColor, MaxChannels> FColorMax{};
};

class TFrame_MultiAudioSamplePeakDataViewer : public QWidget {
public:
    static constexpr int ViewerCount = 4;

    explicit TFrame_MultiAudioSamplePeakDataViewer(QWidget* Owner = nullptr);

    // The meter of waveplayer A..D (Index 0..3), made hidden when it was not
    // yet; null for other indexes.
    TFrame_AudioSamplePeakDataViewer* GetViewer(int Index);
    // The meter when it was made; null otherwise. A meter not made shows
    // nothing and is at rest: one made later starts as a new one would have
    // stood (its readings of zero left it as it was made).
    TFrame_AudioSamplePeakDataViewer* MadeViewer(int Index) const;
    // Shows or hides one meter and marks it when that changed (a meter not
    // made is made to show, and left unmade to hide).
    void UpdateViewerVisibility(int Index, bool IsVisible);
    // The frame shows while a meter shows; the meters share its width.
    void UpdateVisibility();
    // The shown meters side by side, each an equal share of the width.
    void FrameResize();
    // Every meter is at rest.
    bool AtRest() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::array<TFrame_AudioSamplePeakDataViewer*, ViewerCount> FViewers{};
};
