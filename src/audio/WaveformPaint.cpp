/*
 * Turns cached peaks into vertical lines, one pixel column at a time. The painted range is first
 * cut to the visible columns, then its two ends are mapped through the media object to stream
 * positions for a single cache read. Each column's input peaks then pass through the volume
 * calculation, which yields the overall level and the lane levels. The volume points come in as a
 * callable, which can be built from a command list.
 */
#include "audio/WaveformPaint.h"

#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <memory>

bool PaintWaveform(QPainter& G, TQMX_AudioGraphicDataStreamReader& Reader, TQMX_StreamingMediaDataObject& Media,
                   const TWaveformPaint& P) {
    // Only the shown columns: a command far wider than the track (a zoom of
    // a few samples) reaches far beyond it on both sides, and the shared
    // peak buffers hold a limited number of columns.
    QRect Shown = G.hasClipping() ? G.clipBoundingRect().toAlignedRect() : QRect();
    if (Shown.isEmpty() && G.device()) Shown = QRect(0, 0, G.device()->width(), G.device()->height());
    int Left = P.Left, Right = P.Right;
    if (!Shown.isEmpty()) {
        Left = std::max(Left, Shown.left());
        Right = std::min(Right, Shown.right() + 1);
    }
    Right = std::min(Right, Left + cGraphicDataMaxPixels);
    // An empty range counts as success, since false is kept for a failed cache read.
    if (Right <= Left || !P.PixelToPosition) return true;
    // Both buffers outlive the call and are overwritten by the next one, so calls must not overlap
    // or run on several threads.
    static auto Mono = std::make_unique<TGraphicDataSampleArray_Mono>();
    static auto Channels = std::make_unique<TGraphicDataSampleArray_AllChannels>();
    const int64_t From = Media.ObjectPositionToStreamPosition(P.PixelToPosition(Left));
    // Right is exclusive, so this is the start of the column after the last one drawn.
    const int64_t To = Media.ObjectPositionToStreamPosition(P.PixelToPosition(Right));
    TWaveMixer* Mixer = TWaveMixer::GlobalWaveMixer.load();
    const int OutChannels = std::clamp(Mixer ? Mixer->Channels() : 2, 1, cAudioStreamVolumeValues);
    int InChannels = 0;
    if (!Reader.ReadGraphicDataSamples(Right - Left, From, To, Media.PlayFromPos(), Media.PlayToPos(), *Mono, *Channels,
                                       OutChannels, InChannels))
        return false;
    const int ChannelHeight = P.LanesHeight > 0 ? P.LanesHeight / OutChannels : 0;
    const int Height = P.Bottom - P.Top;
    const QPen WavePen(P.Wave, 1.0), ChannelPen(P.Channel, 1.0);
    G.save();
    for (int x = Left; x < Right; ++x) {
        const size_t i = size_t(x - Left);
        TAudioChannelValues Source{};
        for (int c = 0; c < std::min(InChannels, cAudioStreamMaxChannels); ++c)
            Source[size_t(c)] = (*Channels)[i][size_t(c)];
        TAudioChannelValues Levels{};
        float Maximum = 0;
        CalcAudioChannelVolumes(Maximum, Levels, Source, std::max(1, InChannels), OutChannels, P.VolumePoints,
                                P.PixelToPosition(x), Media, P.FadeIn, P.FadeOut, -1, true);
        // With Top 10, Bottom 50 and Maximum 0.5, Y is 50 - 20 = 30; silence gives Y = Bottom and
        // no line.
        const int Y = P.Bottom - int(double(Height) * std::clamp(double(Maximum), 0.0, 1.0));
        G.setPen(WavePen);
        if (Y < P.Bottom) G.drawLine(x, P.Bottom, x, Y);
        if (ChannelHeight <= 0) continue;
        G.setPen(ChannelPen);
        for (int c = 0; c < OutChannels; ++c) {
            // Multiplying before dividing spreads the rounding: 100 pixels over 3 channels give
            // lanes 33 high with bases at 33, 66 and 99 below LanesTop.
            const int Base = P.LanesTop + int(int64_t(c) * P.LanesHeight / OutChannels) + ChannelHeight;
            const int Level = int(double(ChannelHeight) * std::clamp(double(Levels[size_t(c)]), 0.0, 1.0));
            if (Level > 0) G.drawLine(x, Base - 1, x, Base - Level);
        }
    }
    G.restore();
    return true;
}

// The result keeps the bare pointer, so the list must outlive it.
TAudioVolumePointsFunc VolumePointsOf(TCommandList* Points) {
    if (!Points) return {};
    // Each copy of the function (each paint) evaluates with an evaluator of its own.
    return
        [Points, Evaluator = TFadeListEvaluator()](int64_t Position, int Count, TAudioChannelValues& Values) mutable {
            std::array<float, cAudioStreamVolumeValues> Defaults;
            Defaults.fill(1.0f);
            TFadeValuesRequest Request;
            Request.Destination = Values.data();
            Request.Defaults = Defaults.data();
            // The clamp keeps Count within the Defaults array.
            Request.Count = std::clamp(Count, 0, cAudioStreamVolumeValues);
            Evaluator.Evaluate(Points, Position, Request);
        };
}
