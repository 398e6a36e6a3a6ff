#pragma once
// Video thumbnails: per source file and video stream a ".vgd" cache file
// (video/QMX_VideoGraphicData_File.h), built in the background by one worker
// thread ("ZEL VideoGraphicDataManager") that decodes the stream on the CPU
// (video/QMX_VideoGraphicData_FrameSource.h), and read at paint time by the
// commands that show the video. A reader is shared by every command showing
// the same file and stream; the last user's leave frees it.

#include "project/GraphicDataStreamList.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "video/QMX_VideoGraphicData_File.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class QFile;
class TCachedFileAccessManager;
class TCustomCommand;
class TQMX_StreamingMediaDataObject;
class TQMX_VideoGraphicDataStreamReaderManager;

// The thumbnail caches' folder ("VideoGraphicDataFiles", prefix "VGD_");
// made by the first worker when none exists.
extern TCachedFileAccessManager* GlobalVideoGraphicDataCachedFiles;

// What FindGraphicDataImage searches with: the stream position asked for
// and the object's play range, stream duration and rate.
struct TVideoGraphicDataSearch {
    int64_t StreamPosition = 0;
    int64_t PlayFromPos = 0;
    int64_t PlayToPos = 0;
    int64_t Duration = 0;
    double PlaybackRate = 1.0;
};

class TQMX_VideoGraphicDataStreamReader
    : public TGraphicDataStreamReaderBase<TQMX_VideoGraphicDataStreamReaderManager, TQMX_VideoGraphicDataStreamReader> {
public:
    TQMX_VideoGraphicDataStreamReader(TQMX_VideoGraphicDataStreamReaderManager* Manager, const QString& FileName,
                                      int UsedStreamIndex);
    ~TQMX_VideoGraphicDataStreamReader();

    QSize VideoSize() const;
    int VideoFramesCount() const;
    // Builds at the next pass (also on a drive without automatic builds);
    // with ForceRefresh the existing file is replaced.
    void ForceCreateVideoGraphicData(bool ForceRefreshVideoGraphicData);

    // Readers of frames hold this lock around the two calls below; it is
    // only taken when free, so a paint never waits for a build.
    bool LockIfDataReady();
    void UnLock();
    // The frame shown at SearchPosition (a timeline position) of the
    // command's media object; VideoFrameIndex holds the last frame shown and
    // receives the found one. False while the reader is busy or has no data.
    bool FindGraphicDataImage(int& VideoFrameIndex, int64_t SearchPosition, TQMX_StreamingMediaDataObject* Media,
                              int64_t VideoOffsetTime, int64_t* SearchedStreamPosition = nullptr,
                              bool* SearchedBehindEnd = nullptr);
    bool FindGraphicDataImage(int& VideoFrameIndex, const TVideoGraphicDataSearch& Search,
                              int64_t* SearchedStreamPosition = nullptr, bool* SearchedBehindEnd = nullptr);
    // Reads and decodes the frame at the index into ActualFrame_Image. A
    // frame that cannot be read or decoded deletes the file (reason logged)
    // and asks the worker to build it again.
    bool ReadGraphicDataImage(int VideoFrameIndex);
    QImage ActualFrame_Image() const;
    TVideoGraphicDataStreamSingleFrameStreamPositionData ActualFrame_StreamPositionData() const;
    TVideoGraphicDataStreamSingleFrameStreamPositionData FindVGD_ActualFrame_StreamPositionData() const;

    // Worker side: validates the cache file (ForceRefresh deletes it first).
    void CheckGraphicDataFile(bool ForceRefresh);
    bool PrepareVideoGraphicData();

private:
    friend class TQMX_VideoGraphicDataStreamReaderManager;
    // Damaged: the file is renamed to "<name>.damaged" rather than removed.
    void DeleteGraphicDataFile(const QString& Reason, bool Damaged = false);
    void CloseFile();
    void RefreshUsingCommands();
    QString BuildCacheFileName() const;
    bool WriteNoVideoFile();
    void Log(const QString& Text) const;
    bool Stopping() const;

    // A frame read found the file damaged: the worker builds it again.
    std::atomic<bool> FRebuildRequested{false};
    int32_t FVideoType = 0;
    int32_t FVideoQuality = 0;
    QSize FVideoSize{1, 1};
    TVideoGraphicDataIndex FIndex;
    bool FIndexLoaded = false;
    std::unique_ptr<QFile> FGraphicDataStream_MasterLevel;
    QImage FReadVGD_ActualFrame_Graphic;
    TVideoGraphicDataStreamSingleFrameData FReadVGD_ActualFrame_Data;
    TVideoGraphicDataStreamSingleFrameStreamPositionData FReadVGD_ActualFrame_StreamPositionData;
    TVideoGraphicDataStreamSingleFrameStreamPositionData FFindVGD_ActualFrame_StreamPositionData;
};

// The one worker that builds thumbnail caches, and the list of their readers.
class TQMX_VideoGraphicDataStreamReaderManager
    : public TGraphicDataStreamList<TQMX_VideoGraphicDataStreamReader, TQMX_ManualResetEvent> {
public:
    TQMX_VideoGraphicDataStreamReaderManager();
    ~TQMX_VideoGraphicDataStreamReaderManager();

    // Finds or makes the reader of FileName's stream for UsingCommand and
    // queues it; Reader then holds it (a different reader it held is
    // released for this command first). False, with Reader released, for an
    // empty name, a network path or while the program shuts down.
    bool AddOrUpdateVideoGraphicDataStream(TQMX_VideoGraphicDataStreamReader*& Reader, const QString& FileName,
                                           TCustomCommand* UsingCommand, int UsedStreamIndex);
    // The same, then rebuilds the file ("Refresh video graphicdata").
    bool AddOrRefreshVideoGraphicDataStream(const QString& FileName, TCustomCommand* UsingCommand, int UsedStreamIndex);
    void ReleaseVideoGraphicDataStream(TQMX_VideoGraphicDataStreamReader*& Reader, TCustomCommand* UsingCommand) {
        ReleaseStream(Reader, UsingCommand);
    }
    void RemoveVideoGraphicDataStream(TQMX_VideoGraphicDataStreamReader* Reader) { RemoveStream(Reader); }

    // Frame settings of new files, clamped (height 32..256, quality 0..100,
    // type 0 JPEG / 1 PNG) and written to the INI.
    int NewStreamFramesType() const { return FNewStreamFramesType.load(); }
    int NewStreamFramesHeight() const { return FNewStreamFramesHeight.load(); }
    int NewStreamFramesQuality() const { return FNewStreamFramesQuality.load(); }
    void SetNewStreamFramesType(int Value);
    void SetNewStreamFramesHeight(int Value);
    void SetNewStreamFramesQuality(int Value);

    // Decoding allowed (on from the start). D3D_Reset stops it and waits, at
    // most TimeOutMS, until no build runs (a build ends at its next frame);
    // a wait that times out is logged and answers false.
    bool D3D_Init();
    bool D3D_Reset(int TimeOutMS = 10000);
    bool D3D_Enabled() const { return FD3D_Enabled.load(); }

    // Paused, or the transport plays.
    bool PausedOrWaiting() const;
    // Waits until nothing is queued, no build runs and no reader asks for a
    // rebuild (tests, shutdown).
    bool WaitIdle(int TimeOutMS);

    // Limits of one build: the open, and the wait for each frame.
    int OpenTimeOutMS = 20000;
    int FrameTimeOutMS = 30000;
    // Called on the worker with the count of frames a build stored so far
    // (checks pause a build at a frame of their choice).
    std::function<void(int Frames)> FrameStoredHook;

private:
    friend class TQMX_VideoGraphicDataStreamReader;
    void Execute();

    // Set while no build runs (D3D_Reset waits for it).
    TQMX_ManualResetEvent FEvent_ProcessingStopped{true};
    std::atomic<int> FNewStreamFramesType{0};
    std::atomic<int> FNewStreamFramesHeight{128};
    std::atomic<int> FNewStreamFramesQuality{60};
    std::atomic<bool> FD3D_Enabled{true};
};

// The program's worker (made at start-up beside the waveform worker; none
// until then).
extern std::atomic<TQMX_VideoGraphicDataStreamReaderManager*> GlobalVideoGraphicDataManager;
