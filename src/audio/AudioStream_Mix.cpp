/*
 * Adds one media stream's decoded audio into an output block by resampling it frame by frame, and
 * separately computes per-channel volumes for one position without touching samples.
 * AudioStreamMix trims the requested source span to what the media can play, turns it into input
 * and output sample indexes, then walks the output. Each step interpolates an input frame, applies
 * gain and fades, routes the channels through the matrix, scales by the volume points and adds the
 * result. CalcAudioChannelVolumes follows a similar gain chain on volume values. No state is kept
 * between calls apart from the constant default volumes.
 */
#include "audio/AudioStream_Mix.h"

#include "media/QMX_StreamingMediaDataObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Side length of the matrix and also its row stride: input 2 to output 3 is entry 2 * 11 + 3 = 25.
constexpr int cMatrixChannels = 11;
constexpr double cUnitsPerSecond = 10000000.0;

// Scales integers by half their range, so full scale runs from -1.0 to just under 1.0. The memcpy
// calls allow sample data at unaligned addresses.
float sampleToFloat(const uint8_t* P, int Bits, bool IsFloat) {
    switch (Bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 128 gives 0.0.
            return (static_cast<float>(P[0]) - 128.0f) / 128.0f;
        case 16: {
            int16_t v;
            std::memcpy(&v, P, 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case 24: {
            int32_t v =
                static_cast<int32_t>(P[0]) | (static_cast<int32_t>(P[1]) << 8) | (static_cast<int32_t>(P[2]) << 16);
            // Extends the sign from bit 23 into the top byte: 0xFFFFFF becomes -1 instead of
            // 16777215.
            if (v & 0x800000) v |= ~0xFFFFFF;
            return static_cast<float>(v) / 8388608.0f;
        }
        case 32: {
            if (IsFloat) {
                float f;
                std::memcpy(&f, P, 4);
                return f;
            }
            int32_t v;
            std::memcpy(&v, P, 4);
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        default:
            return 0.0f;
    }
}

int channelsOf(const FAudioWaveFormatExtensible& F) {
    // Callers size their frame arrays by cAudioStreamMaxChannels, so this clamp keeps the channel
    // loops inside them.
    return std::clamp<int>(F.Format.nChannels, 0, cAudioStreamMaxChannels);
}

}  // namespace

const TAudioChannelValues& DefaultChannelVolumes() {
    static const TAudioChannelValues Values = [] {
        TAudioChannelValues v;
        v.fill(1.0f);
        return v;
    }();
    return Values;
}

float AudioStreamMatrixFactor(const float* Matrix11x11, int In, int Out) {
    if (In < 0 || Out < 0) return 0.0f;
    if (In >= cMatrixChannels || Out >= cMatrixChannels) return In == Out ? 1.0f : 0.0f;
    return Matrix11x11 ? Matrix11x11[In * cMatrixChannels + Out] : (In == Out ? 1.0f : 0.0f);
}

void AudioStreamReadFrame(const uint8_t* Data, int64_t Frames, const FAudioWaveFormatExtensible& Format, int64_t Index,
                          float* Out) {
    const int channels = channelsOf(Format);
    const int bytes = Format.Format.wBitsPerSample / 8;
    const bool isFloat = Format.Format.wFormatTag == 3;
    // Zeroed first, so a null buffer or an index out of range yields a silent frame rather than
    // stale values.
    for (int c = 0; c < channels; ++c) Out[c] = 0.0f;
    if (!Data || Index < 0 || Index >= Frames || bytes <= 0) return;
    // The step uses the unclamped channel count: a frame of 24 channels is stepped over whole
    // although just its first 21 are read.
    const uint8_t* frame = Data + Index * static_cast<int64_t>(Format.Format.nChannels) * bytes;
    for (int c = 0; c < channels; ++c) Out[c] = sampleToFloat(frame + c * bytes, Format.Format.wBitsPerSample, isFloat);
}

void AudioStreamInterpolateFrame(const uint8_t* Data, int64_t Frames, const FAudioWaveFormatExtensible& Format,
                                 int64_t Index, double S, float* Out) {
    const int channels = channelsOf(Format);
    AudioStreamReadFrame(Data, Frames, Format, Index, Out);
    // On a frame exactly the curve is the frame itself.
    if (S == 0.0 || Index < 1 || Index + 1 >= Frames) return;
    float prev[cAudioStreamMaxChannels], next[cAudioStreamMaxChannels], next2[cAudioStreamMaxChannels];
    AudioStreamReadFrame(Data, Frames, Format, Index - 1, prev);
    AudioStreamReadFrame(Data, Frames, Format, Index + 1, next);
    const bool hasNext2 = Index + 2 < Frames;
    if (hasNext2) AudioStreamReadFrame(Data, Frames, Format, Index + 2, next2);
    const double s2 = S * S, s3 = s2 * S;
    // Hermite weights for the two frame values and their two slopes. At S = 0.5 they are 0.5,
    // 0.125, 0.5 and -0.125.
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + S, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    for (int c = 0; c < channels; ++c) {
        const double y0 = Out[c], y1 = next[c], ym = prev[c];
        // The slope at a frame is the mean of the differences on both sides. On a ramp 0, 1, 2, 3
        // both slopes are 1, and halfway between 1 and 2 the result is 1.5.
        const double t0 = ((y0 - ym) + (y1 - y0)) / 2;
        // On the last interval there is no frame after next, so next2 is unset and the one-sided
        // difference is taken.
        const double t1 = hasNext2 ? ((y1 - y0) + (next2[c] - y1)) / 2 : y1 - y0;
        Out[c] = static_cast<float>(h00 * y0 + h10 * t0 + h01 * y1 + h11 * t1);
    }
}

int AudioStreamMix(const TAudioStreamMixJob& J) {
    // A rate of 0 counts as 1, because the rate is a divisor below.
    const double rateAbs = std::abs(J.Rate) > 0 ? std::abs(J.Rate) : 1.0;
    // Where the media ends in the source. A stream that gives no duration
    // ends where its decoding ended (or is not bounded by it yet).
    int64_t limit = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(J.Dur * J.OwnRateAbs + J.PlayFromPos)));
    if (J.StreamDuration > 0)
        limit = std::min(limit, J.StreamDuration);
    else if (J.EndOfStreamPosition > 0)
        limit = std::min(limit, J.EndOfStreamPosition);
    // An end position not beyond PlayFromPos sets no bound.
    if (J.PlayToPos > J.PlayFromPos) limit = std::min(limit, J.PlayToPos);

    int64_t srcStart = J.SourceStart, srcEnd = J.SourceEnd;
    int64_t mixStart = J.MixingStart, mixEnd = J.MixingEnd;
    if (srcStart >= limit || srcEnd <= J.PlayFromPos) return 0;
    if (srcStart < J.PlayFromPos) {
        // Source time becomes block time by dividing by the rate: cutting 4,000,000 units of
        // source at rate 2 moves the mixing start by 2,000,000.
        mixStart = static_cast<int64_t>(std::trunc(mixStart + (J.PlayFromPos - srcStart) / rateAbs));
        srcStart = J.PlayFromPos;
    }
    if (limit < srcEnd) {
        mixEnd = static_cast<int64_t>(std::trunc(mixEnd - (srcEnd - limit) / rateAbs));
        srcEnd = limit;
    }
    if (srcStart >= srcEnd) return 0;

    const int64_t outRate = J.OutFormat.Format.nSamplesPerSec;
    const int64_t inRate = J.InFormat.Format.nSamplesPerSec;
    const int outChannels = channelsOf(J.OutFormat);
    const int inChannels = channelsOf(J.InFormat);
    if (outRate <= 0 || inRate <= 0 || (!J.Block && !J.Packed.Data) || J.Frames <= 0 || inChannels <= 0) return 0;
    // A packed block holds no more channels than its stride.
    if (J.Packed.Data && outChannels > J.Packed.Stride) return 0;
    const int64_t n = J.NumSamplesRequested;
    // Time units to sample index: 5,000,000 at 48000 Hz is sample 24000. The clamp keeps the range
    // within the block, with n itself still possible.
    int64_t firstOut = std::clamp<int64_t>(mixStart * outRate / 10000000, 0, n);
    const int64_t lastOut = std::clamp<int64_t>(mixEnd * outRate / 10000000, 0, n);
    int64_t firstIn =
        static_cast<int64_t>(std::trunc((srcStart - J.BufferStart) * static_cast<double>(inRate) / cUnitsPerSecond));
    const int64_t lastIn =
        static_cast<int64_t>(std::trunc((srcEnd - J.BufferStart) * static_cast<double>(inRate) / cUnitsPerSecond));
    if (firstIn >= J.Frames) return 0;
    if (firstIn < 0) {
        // The buffer begins after the wanted source start, so output is skipped for the missing
        // frames. With firstIn -100, 24000 Hz in, 48000 Hz out and rate 1, firstOut moves on by
        // 200.
        firstOut += static_cast<int64_t>(std::trunc(-firstIn * (static_cast<double>(outRate) / inRate) / rateAbs));
        firstIn = 0;
    }
    if (firstOut > lastOut) return 0;

    // Input frames advanced per output sample: 24000 Hz into 48000 Hz at rate 2 gives 1.0.
    const double step = (static_cast<double>(inRate) / outRate) * rateAbs;
    const double gainBase = J.MasterVolume * J.VolumeFactor * J.AudioMasterVolumeFactor;
    const int volumeCount = std::min(outChannels, cAudioStreamVolumeValues);
    float in[cAudioStreamMaxChannels];
    TAudioChannelValues volumes;
    int processed = 0;
    for (int64_t k = firstOut; k <= lastOut; ++k) {
        // lastOut is inclusive and may equal n, one past the last sample of the block.
        if (k >= n) continue;
        ++processed;
        // Reverse playback walks back from lastIn. The position is computed afresh from k, so
        // rounding errors do not add up over a long block.
        const double p = J.Rate < 0 ? lastIn - (k - firstOut) * step : firstIn + (k - firstOut) * step;
        const int64_t i = static_cast<int64_t>(std::trunc(p));
        // Positions without an input frame leave the block untouched, yet they are already counted
        // in the result.
        if (i < 0 || i >= J.Frames) continue;
        const int64_t t = J.RequestedStart + k * 10000000 / outRate;
        const int64_t r = t - J.MediaStart;
        AudioStreamInterpolateFrame(J.Buffer, J.Frames, J.InFormat, i, p - std::trunc(p), in);
        double f = 1.0;
        if (r >= 0) {
            // Linear fades: with FadeInTime 10,000,000 and r 2,500,000 the factor is 0.25. Where
            // both fades overlap, their factors multiply.
            if (J.FadeInTime > 0 && r < J.FadeInTime) f = std::max(0.0, static_cast<double>(r) / J.FadeInTime);
            if (J.FadeOutTime > 0 && r > J.Dur - J.FadeOutTime)
                f *= std::clamp(static_cast<double>(J.Dur - r) / J.FadeOutTime, 0.0, 1.0);
        }
        const double gain = gainBase * f;
        for (int c = 0; c < inChannels; ++c) in[c] = static_cast<float>(in[c] * gain);
        // Reset for each sample, since the callback edits the array in place. It is asked for at
        // most 20 channels, so the 21st keeps 1.0.
        volumes = DefaultChannelVolumes();
        if (J.VolumePoints) J.VolumePoints(t, volumeCount, volumes);
        double* frame = J.Packed.Data ? J.Packed.Frame(k) : J.Block[k].F;
        for (int o = 0; o < outChannels; ++o) {
            double v = 0.0;
            for (int c = 0; c < inChannels; ++c)
                v += static_cast<double>(in[c]) * AudioStreamMatrixFactor(J.Matrix, c, o);
            v *= volumes[static_cast<size_t>(o)];
            // Adds to what the block already holds, so several streams can be mixed into it in
            // turn. The peak below takes v, this stream's share, not the sum.
            frame[o] += v;
            if (J.Peaks) {
                double& w = J.Peaks->Data()->PeakSampleWorker.F[o];
                w = std::max(w, std::abs(v));
            }
        }
        if (J.Peaks) J.Peaks->CheckProcessPeakSample(J.PeakStartFactor, J.PeakEndFactor, k, J.PeaksForward);
    }
    return processed;
}

// Source volumes are scaled by master volume and fade, routed through the matrix if wanted, then
// multiplied by the volume points. Maximum is taken from the final values.
void CalcAudioChannelVolumes(float& Maximum, TAudioChannelValues& Volumes, const TAudioChannelValues& SourceVolumes,
                             int InChannels, int OutChannels, const TAudioVolumePointsFunc& VolumePoints,
                             int64_t Position, TQMX_StreamingMediaDataObject& Media, int64_t FadeInTime,
                             int64_t FadeOutTime, int WavePlayerNr, bool UseChannelMatrix) {
    InChannels = std::clamp(InChannels, 0, cAudioStreamMaxChannels);
    OutChannels = std::clamp(OutChannels, 0, cAudioStreamMaxChannels);
    const int64_t dur = Media.DurationStartToEndPos();
    double e = 1.0;
    if (FadeInTime > 0 || FadeOutTime > 0) {
        // Position relative to the media's start on the timeline, the same origin as MediaStart in
        // a mix job.
        const int64_t r = Position - Media.StartPos() - Media.StartOffsetTime();
        if (FadeInTime > 0 && r < FadeInTime)
            e = std::max(0.0, static_cast<double>(r) / FadeInTime);
        else if (FadeOutTime > 0 && r > dur - FadeOutTime)
            e = std::max(0.0, static_cast<double>(dur - r) / FadeOutTime);
    }
    TAudioChannelValues values = DefaultChannelVolumes();
    if (VolumePoints) VolumePoints(Position, std::min(OutChannels, cAudioStreamVolumeValues), values);
    // Cleared before SourceVolumes is copied below, so the two arguments must not be the same
    // array.
    Volumes.fill(0.0f);
    const TQMX_MixerFactorMatrix matrix =
        UseChannelMatrix ? Media.AudioChannelMixer_Factors() : TQMX_MixerFactorMatrix();
    TAudioChannelValues work = SourceVolumes;
    double m = 1.0;
    // Players 0 to 3 ask the media for their volume, 4 to 7 are silent, and other numbers keep
    // 1.0.
    if (WavePlayerNr >= 0 && WavePlayerNr <= 7)
        m = WavePlayerNr < 4 ? Media.GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr) : 0.0;
    for (int c = 0; c < InChannels; ++c)
        work[static_cast<size_t>(c)] *= static_cast<float>(m * (e * Media.AudioMasterVolumeFactor()));
    for (int o = 0; o < OutChannels; ++o) {
        if (UseChannelMatrix) {
            double v = 0.0;
            for (int c = 0; c < InChannels; ++c)
                v += work[static_cast<size_t>(c)] * AudioStreamMatrixFactor(matrix.Factor, c, o);
            Volumes[static_cast<size_t>(o)] = static_cast<float>(v);
        } else {
            Volumes[static_cast<size_t>(o)] = work[static_cast<size_t>(o)];
        }
    }
    // Starting from 0 means that Maximum is never negative, and is 0 when there are no output
    // channels.
    Maximum = 0.0f;
    for (int o = 0; o < OutChannels; ++o) {
        Volumes[static_cast<size_t>(o)] *= values[static_cast<size_t>(o)];
        Maximum = std::max(Maximum, Volumes[static_cast<size_t>(o)]);
    }
}
