#pragma once
// The program's own push source "ZEL mirevoStreamingSource" (factory
// `zelmirevostreamingsource`): it feeds the rendered frames and mixed audio
// blocks of an offline export into an export pipeline (encoders, muxer,
// file sink). Its pads are "Out0" (video) and "Out1" (audio); each linked
// pad has a thread of its own that offers one empty buffer at a time and
// waits for the export loop to fill it through DeliverNewData, which in
// turn waits for the offer. The export loop and the pipeline thus advance
// in lock step, one buffer at a time, however slowly frames are produced.
//
// Buffers get time stamps in 100-ns units (the export's position units),
// each start at least 1 ms after the one before. RGB frames are stored
// bottom-up (the first row handed in becomes the last row), YUY2 frames keep
// their row order. Both sides give up after the wait time-out (60 s): the
// export loop with E_PENDING, the pad's thread by ending its stream with an
// error on the bus (it never sends a buffer that was not filled).

#include "platform/media/PlatformMedia.h"

#include <QRect>
#include <QString>

#include <cstdint>

namespace DShow {

// The audio format handed in: a WAVEFORMATEXTENSIBLE's fields (FormatTag 1
// PCM, 3 IEEE float, 0xFFFE extensible with the float or PCM subformat).
struct TDSExportWaveFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t cbSize = 0;
    uint16_t ValidBitsPerSample = 0;
    uint32_t ChannelMask = 0;
    bool SubFormatFloat = false;
};

class TQMX_mirevoStreamingSourceFilter {
public:
    static constexpr const char* FactoryName = "zelmirevostreamingsource";
    static constexpr const char* FilterName = "ZEL mirevoStreamingSource";
    // Direct3D 9 frame layouts the video pad takes.
    static constexpr int D3DFMT_R8G8B8 = 20;
    static constexpr int D3DFMT_A8R8G8B8 = 21;
    static constexpr int D3DFMT_X8R8G8B8 = 22;
    static constexpr int D3DFMT_A2R10G10B10 = 35;
    static constexpr int D3DFMT_YUY2 = 0x32595559;  // "YUY2"
    static constexpr int cDefaultWaitMS = 60000;
    // Nothing was offered in time / no buffer memory.
    static constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
    static constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

    // Registers the element with the media library (once).
    static bool Register();
    // The raw-video format name of a Direct3D 9 layout ("" for none taken).
    static QString VideoFormatName(int D3D9Format);

    // Makes a new element (IsValid false when the media library or the
    // element is missing).
    TQMX_mirevoStreamingSourceFilter();
    ~TQMX_mirevoStreamingSourceFilter();
    TQMX_mirevoStreamingSourceFilter(const TQMX_mirevoStreamingSourceFilter&) = delete;
    TQMX_mirevoStreamingSourceFilter& operator=(const TQMX_mirevoStreamingSourceFilter&) = delete;

    bool IsValid() const { return FElement != nullptr; }
    // The GstElement (owned by this object; a pipeline it is added to holds
    // its own reference).
    void* NativeElement() const { return FElement; }

    // Configuration before the pipeline runs.
    void SetVideoSourceFormat(int D3D9Format);
    int VideoSourceFormat() const;
    void SetVideoRect(const QRect& Rect);
    QRect VideoRect() const;
    // Average time per frame in 100-ns units (the video caps' frame rate).
    void SetAvgTimePerFrame(int64_t Value);
    int64_t AvgTimePerFrame() const;
    // The audio format; one of at most 2 channels, 16 bits and 44100 Hz
    // that is no float format is reduced to plain PCM.
    void SetAudioFormat(const TDSExportWaveFormat& Format);
    TDSExportWaveFormat AudioFormat() const;
    void SetAudioBufferSizeInSeconds(float Seconds);
    // The longest wait of either side (60 s unless set).
    void SetWaitTimeOutMS(int MS);
    // The caps of each pad as they stand.
    QString VideoCaps() const;
    QString AudioCaps() const;
    // Bytes of one buffer of a pad: the frame (rows at the library's stride)
    // or the audio buffer length in whole frames.
    int64_t BufferSize(bool Video) const;
    // The last failure of either pad (the audio pad's first), cleared.
    HRESULT ResetLastResult();
    QString ActualInfos() const { return QStringLiteral("ZEL mirevo sourcefilter..."); }

    // The export loop: waits until the pad offers a buffer, copies the data
    // into it and lets the pad's thread stamp and send it. Times in 100-ns
    // units (negative: the pad's own stamps). E_INVALIDARG for no data, a
    // stopped source or data that does not fit; E_PENDING when nothing was
    // offered in time; the pad's stored failure after a downstream failure.
    HRESULT DeliverNewData(const void* Data, int64_t DataSize, int DataStride, bool IsVideoData,
                           int64_t aTimeStart = -1, int64_t aTimeEnd = -1);
    // Ends a pad's stream (the files are finished once both ended).
    HRESULT DeliverEndOfStream(bool IsVideoData);

private:
    void* FElement = nullptr;
};

}  // namespace DShow
