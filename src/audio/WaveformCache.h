#pragma once
// Waveform caches: per source file and audio stream an ".agd" file of one
// peak byte per channel per millisecond (byte 200 = full scale), built in the
// background by decoding the source through an audio stream reader, and read
// at paint time through a pyramid of tenfold reduced levels in memory.
//
// File layout (little endian): 26 UTF-16 characters "ZEL_AudioGraphicData[1.00]",
// the source's 52-byte file information when the build finished, the
// channel count C and the raster R (Hz, always 1000) as signed 32-bit
// values, then one row of C bytes per 1/R s of the source (its duration in
// whole milliseconds at R = 1000).

#include "audio/AudioEvent.h"
#include "project/GraphicDataStreamList.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class TCachedFileAccessManager;
class TCustomCommand;
class TQMX_AudioGraphicDataStreamReaderManager;

constexpr int cAudioGraphicDataHeaderSize = 112;
constexpr int cGraphicDataMaxPixels = 4097;
constexpr int cGraphicDataChannelSlots = 21;

using TGraphicDataSampleArray_Mono = std::array<float, cGraphicDataMaxPixels>;
using TGraphicDataSampleArray_AllChannels =
    std::array<std::array<float, cGraphicDataChannelSlots>, cGraphicDataMaxPixels>;

// The waveform caches' folder ("AudioGraphicDataFiles", prefix "AGD_");
// made by the first manager when none exists.
extern TCachedFileAccessManager* AudioGraphicDataCache;

// One source file and stream: validates, builds and reads its .agd file.
class TQMX_AudioGraphicDataStreamReader
    : public TGraphicDataStreamReaderBase<TQMX_AudioGraphicDataStreamReaderManager, TQMX_AudioGraphicDataStreamReader> {
public:
    // SourceDuration: the stream's duration as the caller knows it (100-ns
    // units, 0: unknown), against which a cache file's length is checked.
    TQMX_AudioGraphicDataStreamReader(TQMX_AudioGraphicDataStreamReaderManager* Manager, const QString& FileName,
                                      int UsedStreamIndex, int64_t SourceDuration = 0);
    ~TQMX_AudioGraphicDataStreamReader();

    // Levels in memory (for tests and the info text).
    int SubLevelCount() const;
    int64_t MasterLevelSize() const;

    // Builds at the next pass even where builds are not automatic; with
    // ForceRefresh the existing file is deleted first.
    void ForceCreateAudioGraphicData(bool ForceRefreshAudioGraphicData);

    // The peaks of Start..End (source positions, 100-ns units) on
    // ToNumberOfPixels pixels (at most cGraphicDataMaxPixels): per pixel the
    // largest peak of all channels and of each channel (0..1). False while
    // the data are not there or the reader is busy building.
    bool ReadGraphicDataSamples(int ToNumberOfPixels, int64_t StartPosition, int64_t EndPosition,
                                int64_t PlayFromPosition, int64_t PlayToPosition,
                                TGraphicDataSampleArray_Mono& SamplesPointer_AllMixedToMono,
                                TGraphicDataSampleArray_AllChannels& SamplesPointer_Channel, int NumberOfChannelsInUse,
                                int& NumberOfChannels);

    // Worker side.
    void CheckAudioGraphicDataFile(bool ForceRefresh, bool NoEmptyStream);
    bool PrepareAudioGraphicData();

private:
    friend class TQMX_AudioGraphicDataStreamReaderManager;
    void DeleteAudioGraphicDataFile(const QString& Reason);
    void BuildSubLevels();
    void FreeSubLevels();
    void RefreshUsingCommands();
    bool SourceMatchesHeader() const;
    // Whether the loaded file holds as many rows as its source has raster
    // intervals (one row either way; with the duration unknown, at least one
    // row); Reason says what differs.
    bool DataLengthMatchesSource(QString* Reason = nullptr) const;
    QString BuildCacheFileName() const;
    void Log(const QString& Text) const;

    int32_t FNumAudioChannels = 0;
    int FSampleRate = 0;
    int64_t FWaveDataLength = 0;
    std::atomic<int64_t> FSourceDuration{0};
    int32_t FGraphicDataPeakRaster_Hz = 1000;
    QByteArray FGraphicDataStream_MasterLevel;  // empty: none loaded
    bool FMasterLoaded = false;
    std::vector<QByteArray> FGraphicDataStream_SubLevel;
};

// The one worker that builds waveform caches, and the list of their readers.
class TQMX_AudioGraphicDataStreamReaderManager
    : public TGraphicDataStreamList<TQMX_AudioGraphicDataStreamReader, TAudioEvent> {
public:
    TQMX_AudioGraphicDataStreamReaderManager();
    ~TQMX_AudioGraphicDataStreamReaderManager();

    // Finds or makes the reader of FileName's stream for UsingCommand and
    // queues it; Reader then holds it (a different reader it held is
    // released for this command first). False for an empty name or while
    // the program shuts down (Reader is released then). SourceDuration: the
    // stream's duration as the command knows it (0: unknown); a cache file
    // of another length is deleted and built again.
    bool AddOrUpdateAudioGraphicDataStream(TQMX_AudioGraphicDataStreamReader*& Reader, const QString& FileName,
                                           TCustomCommand* UsingCommand, int UsedStreamIndex,
                                           int64_t SourceDuration = 0);
    // The same, then rebuilds the file ("Refresh audio graphicdata").
    bool AddOrRefreshAudioGraphicDataStream(const QString& FileName, TCustomCommand* UsingCommand, int UsedStreamIndex,
                                            int64_t SourceDuration = 0);
    void ReleaseAudioGraphicDataStream(TQMX_AudioGraphicDataStreamReader*& Reader, TCustomCommand* UsingCommand) {
        ReleaseStream(Reader, UsingCommand);
    }
    void RemoveAudioGraphicDataStream(TQMX_AudioGraphicDataStreamReader* Reader) { RemoveStream(Reader); }

    // Paused, or the transport plays.
    bool PausedOrWaiting() const;
    // Waits until nothing is queued and no build runs (tests, shutdown).
    bool WaitIdle(int TimeOutMS);

private:
    friend class TQMX_AudioGraphicDataStreamReader;
    void Execute();
};

// The program's worker (made by the main wave mixer's owner; none until then).
extern std::atomic<TQMX_AudioGraphicDataStreamReaderManager*> GlobalAudioGraphicDataStreamReaderManager;
