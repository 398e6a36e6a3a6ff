#pragma once
// The arithmetic of mixing one stream reader's decoded audio into a mix
// block: sample conversion, cubic Hermite interpolation between frames,
// fades, the media's volumes and channel matrix, volume-point values and the
// peaks. The audio stream reader calls it with its prepared buffer; the
// timeline drawing uses the channel-volume part alone.

#include "audio/WavePeakData.h"

#include <FAudio.h>

#include <array>
#include <cstdint>
#include <functional>

class TQMX_StreamingMediaDataObject;

// Channels a frame carries; a source with more is refused.
constexpr int cAudioStreamMaxChannels = 21;
// Channels the volume-point commands carry.
constexpr int cAudioStreamVolumeValues = 20;

using TAudioChannelValues = std::array<float, cAudioStreamMaxChannels>;

// 21 values of 1.0: the channel volumes without volume points.
const TAudioChannelValues& DefaultChannelVolumes();

// Volume-point values in force at a timeline position, for Count (at most
// 20) channels, starting from the defaults. Unset: the defaults stay.
using TAudioVolumePointsFunc = std::function<void(int64_t Position, int Count, TAudioChannelValues& Values)>;

// A channel-matrix factor of an 11 x 11 matrix (input-major). Channels beyond
// the matrix pass one to one: input c to output c.
float AudioStreamMatrixFactor(const float* Matrix11x11, int In, int Out);

// Reads frame Index of Frames interleaved frames in Format as floats, one per
// channel (8, 16, 24, 32-bit integer, 32-bit float with tag 3); other widths
// give 0.
void AudioStreamReadFrame(const uint8_t* Data, int64_t Frames, const FAudioWaveFormatExtensible& Format, int64_t Index,
                          float* Out);

// Frame Index of the buffer at fraction S (0..1) towards the next frame,
// interpolated with the cubic Hermite curve when both neighbours exist.
void AudioStreamInterpolateFrame(const uint8_t* Data, int64_t Frames, const FAudioWaveFormatExtensible& Format,
                                 int64_t Index, double S, float* Out);

// What one mix of a reader needs to know.
struct TAudioStreamMixJob {
    // The prepared buffer: Frames frames of InFormat, covering the source from
    // BufferStart.
    const uint8_t* Buffer = nullptr;
    int64_t Frames = 0;
    int64_t BufferStart = 0;
    FAudioWaveFormatExtensible InFormat{};
    // The media: timeline start (StartPos + StartOffsetTime), duration
    // EndPos - StartPos, played source span and the stream's duration (0 when
    // the stream gives none).
    int64_t MediaStart = 0;
    int64_t Dur = 0;
    int64_t PlayFromPos = 0;
    int64_t PlayToPos = 0;
    int64_t StreamDuration = 0;
    // Where the decoded stream ended (0: not reached); with a stream
    // duration of 0 this bounds the mix.
    int64_t EndOfStreamPosition = 0;
    double Rate = 1.0;          // the clamped playback rate of the request
    double OwnRateAbs = 1.0;    // |playback rate| of the media data
    double MasterVolume = 1.0;  // the player's master volume of the media
    double AudioMasterVolumeFactor = 1.0;
    const float* Matrix = nullptr;  // 11 x 11, input-major
    int64_t FadeInTime = 0;
    int64_t FadeOutTime = 0;
    TAudioVolumePointsFunc VolumePoints;
    // The request: timeline start of the block, source span, mixing span in
    // the block (timeline units relative to the block start).
    int64_t RequestedStart = 0;
    int64_t SourceStart = 0;
    int64_t SourceEnd = 0;
    int64_t MixingStart = 0;
    int64_t MixingEnd = 0;
    // The block.
    FAudioWaveFormatExtensible OutFormat{};
    TSample64* Block = nullptr;
    // The wave mixer's packed block; when its data are set it is mixed into
    // instead of Block.
    TMixFrames Packed;
    int NumSamplesRequested = 0;
    double VolumeFactor = 1.0;
    // Peaks: the set to feed (locked by the caller), its offset factors and
    // direction; none = no peaks.
    TWavePeakDataSet* Peaks = nullptr;
    float PeakStartFactor = 0.0f;
    float PeakEndFactor = 1.0f;
    bool PeaksForward = true;
};

// Mixes the job into its block; the number of output positions processed
// (0 when nothing was in reach).
int AudioStreamMix(const TAudioStreamMixJob& Job);

// Per-channel volumes of one media source at a timeline position (drawing).
// WavePlayerNr -1: master volume 1.0.
void CalcAudioChannelVolumes(float& Maximum, TAudioChannelValues& Volumes, const TAudioChannelValues& SourceVolumes,
                             int InChannels, int OutChannels, const TAudioVolumePointsFunc& VolumePoints,
                             int64_t Position, TQMX_StreamingMediaDataObject& Media, int64_t FadeInTime,
                             int64_t FadeOutTime, int WavePlayerNr, bool UseChannelMatrix);
