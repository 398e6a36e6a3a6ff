#pragma once
// The audio/video export's sink writer: one pipeline that takes raw video
// frames and raw audio blocks from the program and writes them encoded into
// one file. Each stream is an application source with the caps of what the
// program hands in, a converter, the stream's encoder (none for raw
// streams) and a queue into the container's multiplexer (none for a file
// that is the bare stream, e.g. WAV or MP3), then the file sink. Elements are
// made by factory name only. Finalize ends both streams and waits for the
// end of the stream to reach the file.
//
// One thread at a time (the export runs on the main thread).

#include "platform/media/PlatformMedia.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace DShow {

// The raw video the program hands in.
struct TSinkWriterVideoStream {
    // Encoder element factory; empty for raw video (the container takes the
    // converted frames as they are).
    QString Encoder;
    // Parser after the encoder (e.g. "h264parse"), so that every container
    // takes the stream; empty: none.
    QString Parser;
    // Raw format into the encoder or container, e.g. "I420", "NV12", "YUY2";
    // empty: whatever the next element accepts.
    QString EncodedRawFormat;
    // The frames' own raw format name: "BGRA", "BGRx", "RGBA", "RGB10A2_LE",
    // "NV12", "YUY2", "P016_LE".
    QString InputFormat = QStringLiteral("BGRA");
    int Width = 0;
    int Height = 0;
    int FpsNumerator = 25;
    int FpsDenominator = 1;
    // Bit/s; 0 keeps the encoder's own setting.
    int64_t BitRate = 0;
};

// The raw audio the program hands in (interleaved).
struct TSinkWriterAudioStream {
    QString Encoder;  // empty: raw PCM into the container
    int Channels = 2;
    int SampleRate = 48000;
    int BitsPerSample = 16;
    // 32-bit float samples (else signed integers, little-endian).
    bool Float = false;
    int64_t BitRate = 0;
    // The encoder's output type chosen among its configurations (a caps
    // text, e.g. channels and rate fixed); empty: the encoder decides.
    QString OutputCaps;
};

class TSinkWriter {
public:
    TSinkWriter();
    ~TSinkWriter();
    TSinkWriter(const TSinkWriter&) = delete;
    TSinkWriter& operator=(const TSinkWriter&) = delete;

    // The file and its container element (empty: the last stream element
    // writes straight into the file). Streams are added after, audio first.
    HRESULT Create(const QString& FileName, const QString& Muxer);
    // Each answers the stream's index (0, 1) in Index.
    HRESULT AddVideoStream(const TSinkWriterVideoStream& Stream, int& Index);
    HRESULT AddAudioStream(const TSinkWriterAudioStream& Stream, int& Index);
    // Links the pipeline and starts it.
    HRESULT BeginWriting();
    // One frame or block; times in 100-ns units from the file's start. The
    // bytes are copied; frame rows are packed.
    HRESULT WriteSample(int Index, const void* Data, size_t Size, int64_t Time, int64_t Duration);
    // Ends the streams and waits up to TimeOutMS for the file to be
    // complete.
    HRESULT Finalize(int TimeOutMS = 60000);

    // The caps an input stream declares (tests, the log).
    QString InputCaps(int Index) const;
    // The text of the last failure (the pipeline's error message).
    QString LastError() const;
    // An element of that factory can be made here.
    static bool ElementAvailable(const QString& Factory);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The caps text of a raw audio stream as the sink writer declares it.
QString SinkWriterAudioCaps(const TSinkWriterAudioStream& Stream);

}  // namespace DShow
