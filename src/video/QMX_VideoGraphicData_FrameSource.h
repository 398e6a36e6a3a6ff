#pragma once
// The thumbnail worker's frame source: one video stream of a local file,
// decoded on the CPU (a file source, the media library's automatic decoder,
// colour conversion and scaling into an app sink) frame by frame in stream
// order, each frame as a 32-bit RGB image of the thumbnail size.

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// What opening a source found.
enum class TVideoGraphicDataOpenResult {
    Opened,      // a video stream of that index; frames follow
    NoVideo,     // the source opened but has no such video stream
    CannotOpen,  // missing, unreadable or undecodable; nothing is known
};

// The thumbnail size of a stream of SourceSize at DisplayAspectRatio
// (width over height; 0: the pixel size's): height
// max(32, min(source height, MaxHeight)), width the height times the ratio,
// truncated. Empty when the width comes out below 1.
QSize VideoGraphicDataFrameSize(QSize SourceSize, double DisplayAspectRatio, int MaxHeight);

class TVideoGraphicDataFrameSource {
public:
    TVideoGraphicDataFrameSource();
    ~TVideoGraphicDataFrameSource();
    TVideoGraphicDataFrameSource(const TVideoGraphicDataFrameSource&) = delete;
    TVideoGraphicDataFrameSource& operator=(const TVideoGraphicDataFrameSource&) = delete;

    // Opens the StreamIndex-th video stream (counted from 0) of the local
    // file FileName and prepares thumbnails of at most MaxHeight lines
    // (see VideoGraphicDataFrameSize). An open that does not complete within
    // TimeOutMS fails as CannotOpen; Error says why.
    TVideoGraphicDataOpenResult Open(const QString& FileName, int StreamIndex, int MaxHeight, int TimeOutMS,
                                     QString* Error);
    QSize SourceSize() const { return FSourceSize; }
    QSize FrameSize() const { return FFrameSize; }
    double AspectRatio() const { return FAspectRatio; }
    // The stream's duration, 100-ns units (0: unknown).
    int64_t Duration() const { return FDuration; }

    enum class TFrameResult { Frame, EndOfStream, TimedOut, Failed };
    // The next frame and its start in the stream (100-ns units). Waits in
    // slices of SliceMS for at most TimeOutMS; Stop is asked after every
    // empty slice and ends the wait as TimedOut when it answers true.
    TFrameResult NextFrame(QImage& Frame, int64_t& Position, int TimeOutMS, int SliceMS,
                           const std::function<bool()>& Stop, QString* Error);
    // Starts the frames again at the key frame before Position (100-ns
    // units); the frames before Position follow too.
    // A seek or a stop that does not come back within
    // TQMX_streamingMEDIA_Player_BaseClass::PlayerStopLimitMS() (a streaming
    // thread held in the media library) is logged and left running with the
    // pipeline, which its thread frees when it comes back: the seek fails,
    // the source is closed all the same.
    bool SeekTo(int64_t Position);
    bool IsOpen() const { return FPipe != nullptr; }
    void Close();
    // The decoding pipeline (a GstElement*), for checks; null when closed.
    void* NativePipeline() const;
    // The sources of the process whose decoding pipeline exists.
    static int OpenCount();

private:
    struct TPipeline;
    // Shared with a seek or stop left running.
    std::shared_ptr<TPipeline> FPipe;
    QSize FSourceSize;
    QSize FFrameSize;
    double FAspectRatio = 0.0;
    int64_t FDuration = 0;
};
