#pragma once
// The asynchronous source reader: one video stream of a file or network
// location, decoded on the CPU, one sample at a time. The owner asks for a
// sample with ReadSample and gets it on the reader's own thread through its
// callback (status, stream index, flags, time stamp and the decoded planes
// of up to two views); only one read is outstanding at a time. Flush
// cancels the outstanding read and drops the decoded samples still queued,
// SetCurrentPosition moves the source.
//
// The decoded format is one the own video renderer takes (a converter goes
// in front when the decoder delivers another), so the owner copies the
// planes as they are.

#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_VideoSink.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace DShow {

// Flags of an answered read.
constexpr uint32_t cReaderFlag_Error = 0x1;
constexpr uint32_t cReaderFlag_EndOfStream = 0x2;
constexpr uint32_t cReaderFlag_CurrentMediaTypeChanged = 0x20;
constexpr uint32_t cReaderFlag_StreamTick = 0x100;

// Characteristics of the opened source.
constexpr uint32_t cSourceChar_IsLive = 0x1;
constexpr uint32_t cSourceChar_CanSeek = 0x2;
constexpr uint32_t cSourceChar_CanPause = 0x4;
constexpr uint32_t cSourceChar_HasSlowSeek = 0x8;
constexpr uint32_t cSourceChar_HasMultiplePresentations = 0x10;
constexpr uint32_t cSourceChar_CanSkipForward = 0x20;
constexpr uint32_t cSourceChar_CanSkipBackward = 0x40;
constexpr uint32_t cSourceChar_DoesNotUseNetwork = 0x80;

// The stream index that means "the first video stream".
constexpr uint32_t cReaderFirstVideoStream = 0xFFFFFFFCu;
// A read is still outstanding.
constexpr HRESULT MF_E_NOTACCEPTING = static_cast<HRESULT>(0xC00D36B5u);
// No video stream of that index.
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3u);

// One view of a decoded sample in host memory (valid during the callback).
struct TDSReaderView {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    int Planes = 0;
    int Stride[4] = {0, 0, 0, 0};
    size_t Offset[4] = {0, 0, 0, 0};
    int RowBytes[4] = {0, 0, 0, 0};
    int Rows[4] = {0, 0, 0, 0};
};

struct TDSReaderSample {
    TDSVideoFormat Format;
    int Views = 0;  // 1, or 2 for a stereo sample
    TDSReaderView View[2];
    int64_t Start = -1;  // 100-ns units
    int64_t Duration = 0;
    bool Discontinuity = false;
};

class IDSSourceReaderCallback {
public:
    virtual ~IDSSourceReaderCallback() = default;
    // The answer of a read: Sample is null at the end of the stream and on
    // failures; its memory is valid only during the call.
    virtual void OnReadSample(HRESULT Status, uint32_t StreamIndex, uint32_t StreamFlags, int64_t Timestamp,
                              const TDSReaderSample* Sample) = 0;
    // A flush has finished.
    virtual void OnFlush(uint32_t StreamIndex) = 0;
    // The source failed outside a read.
    virtual void OnStreamError(uint32_t StreamIndex, HRESULT Status) {
        (void)StreamIndex;
        (void)Status;
    }
};

struct TDSSourceReaderOptions {
    // The video stream, counted among the source's video streams (0 or
    // cReaderFirstVideoStream: the first).
    uint32_t VideoStreamIndex = cReaderFirstVideoStream;
    // An open that has not delivered the first frame by then fails.
    int OpenTimeOutMS = 20000;
    // A read that got nothing for this long is answered as failed
    // (VFW_E_TIMEOUT); the reader goes on.
    int ReadTimeOutMS = 20000;
};

class TDSSourceReader {
public:
    ~TDSSourceReader();
    TDSSourceReader(const TDSSourceReader&) = delete;
    TDSSourceReader& operator=(const TDSSourceReader&) = delete;

    // Opens Location (a path or a location IsAllowedMediaLocation accepts)
    // and waits until its first frame is decoded. Error says why it failed.
    static HRESULT Create(const QString& Location, std::shared_ptr<IDSSourceReaderCallback> Callback,
                          const TDSSourceReaderOptions& Options, std::unique_ptr<TDSSourceReader>& Reader,
                          QString* Error = nullptr);

    // Asks for the next sample of the stream (StreamIndex: the reader's
    // StreamIndex() or cReaderFirstVideoStream); the callback answers.
    // MF_E_NOTACCEPTING while a read is outstanding.
    HRESULT ReadSample(uint32_t StreamIndex);
    // Cancels the outstanding read (it is not answered) and drops queued
    // samples; OnFlush follows on the reader's thread.
    HRESULT Flush(uint32_t StreamIndex);
    // Moves the source to the key frame at or before Position (100-ns
    // units): the samples that follow carry their own times, the first of
    // them at or before Position. E_FAIL when the source cannot seek.
    HRESULT SetCurrentPosition(int64_t Position);

    uint32_t Characteristics() const { return FCharacteristics; }
    // 0 when unknown (live sources).
    int64_t Duration() const { return FDuration; }
    uint32_t StreamIndex() const { return FStreamIndex; }
    TDSVideoFormat CurrentFormat() const;
    bool ReadOutstanding() const;
    // The media library's text of the last failure the reader answered.
    QString LastError() const;

private:
    TDSSourceReader() = default;
    struct TPipeline;
    void Worker();
    void Answer(HRESULT Status, uint32_t Flags, int64_t Timestamp, const TDSReaderSample* Sample);

    std::unique_ptr<TPipeline> FPipe;
    std::shared_ptr<IDSSourceReaderCallback> FCallback;
    TDSSourceReaderOptions FOptions;
    uint32_t FCharacteristics = 0;
    int64_t FDuration = 0;
    uint32_t FStreamIndex = 0;

    // With FWake: the read and flush requests of the reader thread.
    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FReadWanted = false;
    bool FFlushWanted = false;
    bool FStop = false;
    std::atomic<uint64_t> FFlushGeneration{0};
    QString FLastCaps;
    QString FLastError;
    TDSVideoFormat FFormat;
    std::thread FThread;
};

}  // namespace DShow
