#pragma once
// The audio sample sink: a renderer filter that holds decoded PCM until its
// owner pulls it. Upstream decoding waits while the sink holds a few
// samples, so a graph without a clock decodes only as fast as the owner
// takes the data. Also the flushing seek of a graph, which the sink's owner
// uses to move the source.

#include "platform/media/PlatformMedia.h"

#include <QByteArray>

#include <cstdint>

namespace DShow {

// The format of a pulled sample as its caps describe it.
struct TDSAudioSampleFormat {
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    bool IsFloat = false;
    // Interleaved integer PCM of 8 (unsigned), 16, 24 or 32 bits, or 32-bit
    // float; anything else (planar, 64-bit float, big endian) is not.
    bool Supported = false;
    QString Caps;  // the caps text, for logs
};

struct TDSAudioSample {
    QByteArray Data;
    // Source position of the first frame and the sample's length (100-ns
    // units); Start is -1 when the sample carries no time stamp.
    int64_t Start = -1;
    int64_t Duration = 0;
    bool Discontinuity = false;
    TDSAudioSampleFormat Format;
};

enum class TDSPullResult { Sample, TimedOut, EndOfStream, NotRunning };

class TDSAudioSampleSink {
public:
    // A new sink filter with class ClassID and friendly name Name. It takes
    // any raw audio and hands it on as interleaved 32-bit float frames of the
    // source's channels, resampled to TargetRate when that is above 0 (else
    // at the source's rate).
    static TDSFilterRef Create(const QUuid& ClassID, const QString& Name, int TargetRate = 0);
    // Changes the rate the sink resamples to (0: the source's own); samples
    // of the new rate follow once the stream has renegotiated.
    static void SetTargetRate(const TDSFilterRef& Sink, int TargetRate);
    // The resampler's quality (GStreamer's audioresample, 0..10).
    static constexpr int cResampleQuality = 10;
    // Takes the next held sample, waiting at most TimeOutMS for one.
    static TDSPullResult Pull(const TDSFilterRef& Sink, uint32_t TimeOutMS, TDSAudioSample& Sample);
    // The sink has received the end of the stream since the last seek.
    static bool IsEndOfStream(const TDSFilterRef& Sink);
    // Moves every source of a paused or running graph to Position (100-ns
    // units), dropping what the filters hold; E_FAIL when the graph refuses.
    static HRESULT SetPositions(TDSGraph* Graph, int64_t Position);

private:
    static void* AppSinkOf(const TDSFilterRef& Sink);
};

}  // namespace DShow
