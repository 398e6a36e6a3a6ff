#pragma once
// The waveform of an audio source inside its command on the timeline, as it
// will be heard: each column's peaks from the waveform cache, weighed with
// the fades, the volume points and the channel mixing of the source's data
// object. Shared by the wave references and the audio of media objects.

#include "audio/AudioStream_Mix.h"

#include <QColor>

#include <cstdint>
#include <functional>

class QPainter;
class TCommandList;
class TQMX_AudioGraphicDataStreamReader;
class TQMX_StreamingMediaDataObject;

struct TWaveformPaint {
    // The columns the source's audio covers, from its first to past its
    // last; only those the painter shows are drawn.
    int Left = 0;
    int Right = 0;
    // The row of the louder channel's level, drawn up from Bottom.
    int Top = 0;
    int Bottom = 0;
    // The lanes of the output channels (one each, from LanesTop down);
    // none when LanesHeight is 0.
    int LanesTop = 0;
    int LanesHeight = 0;
    std::function<int64_t(int Pixel)> PixelToPosition;
    TAudioVolumePointsFunc VolumePoints;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    QColor Wave;
    QColor Channel;
};

// Draws the columns of P the painter's clip (or its device, without a clip)
// shows; false when the cache could not be read (nothing drawn).
bool PaintWaveform(QPainter& G, TQMX_AudioGraphicDataStreamReader& Reader, TQMX_StreamingMediaDataObject& Media,
                   const TWaveformPaint& P);

// The levels of a list of volume commands at a position (1.0 where none is in
// force); none for no list.
TAudioVolumePointsFunc VolumePointsOf(TCommandList* Points);
