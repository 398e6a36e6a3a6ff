#pragma once
// An audio stream reader: decodes the audio of one media source so that the
// wave mixer (or the waveform cache) can mix it. Its own thread builds the
// source's graph, which ends in the reader's own sample sink (the renderer
// filter), runs and seeks it, and copies the decoded PCM into the prepared
// buffer, a contiguous window over the source's time line.
//
// Consumers talk to a reader in two steps per block (one waveplayer 0..3):
//   1. Request_ReadSamplesAndMixIntoBuffer(player, From, To, ...) registers
//      the timeline span of the block; the reader starts decoding or seeking.
//   2. WaitFor_ReadSamplesAndMixIntoBuffer(player, block, ...) waits (up to
//      the deadline) for the data and adds them into the block.
// The wave commands' walk over the timeline (and the reader manager that
// keeps one reader per command) calls exactly these two entries; until that
// walk exists, the mixer's tests and the waveform cache call them directly.

#include "audio/AudioEvent.h"
#include "audio/AudioStream_Mix.h"
#include "audio/WaveMixer_Streams.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/media/PlatformMedia_AudioSink.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class TQMX_AudioStreamReader;
class TQMX_AudioStreamReaderManager;
class TQMX_StreamingMediaDataObject;

// The track a reader serves.
enum TQMX_AudioStreamTrackType : int { astNone = 0, astWave = 1, astObject = 2 };

// The renderer filter of a reader's graph: the sample sink, and what the
// reader does with each sample it takes from it.
class TQMX_AudioStreamReader_DSServerRendererFilter {
public:
    static const QUuid ClassID;  // {1C07EE83-A698-4957-BD51-8C999EF9EF15}
    explicit TQMX_AudioStreamReader_DSServerRendererFilter(TQMX_AudioStreamReader* Reader);
    const DShow::TDSFilterRef& Filter() const { return FFilter; }
    DShow::TDSPinRef InputPin() const;
    // Accepts interleaved integer PCM and 32-bit float of up to 21 channels;
    // the accepted format becomes the reader's input format.
    bool CheckMediaType(const DShow::TDSAudioSampleFormat& Format);
    // Copies one sample into the reader's prepared buffer.
    void DoRenderSample(const DShow::TDSAudioSample& Sample);
    void EndOfStream();
    void ResetEndOfStream();
    bool ReachedEndOfStream() const { return FEndOfStream.load(); }
    int64_t EndOfStreamPosition() const { return FEndOfStreamPosition.load(); }

    int64_t FStartTime = 0;
    int64_t FEndTime = 0;

private:
    TQMX_AudioStreamReader* FAudioReader;
    DShow::TDSFilterRef FFilter;
    std::atomic<bool> FEndOfStream{false};
    std::atomic<int64_t> FEndOfStreamPosition{0};
    QString FAcceptedCaps;
};

class TQMX_AudioStreamReader : public TQMX_streamingMEDIA_Player_BaseClass, public IWaveMixerStreamReader {
public:
    static constexpr int cPlayers = 4;

    // AudioStreamManager: the owning manager (none for the waveform cache).
    // StreamingMediaDataObject: the command's media data (none: a reader of
    // SourceName's stream SourceStreamIndex, played on waveplayer 0).
    TQMX_AudioStreamReader(TQMX_AudioStreamReaderManager* AudioStreamManager, TQMX_AudioStreamTrackType TrackType,
                           int Address, int ID, TQMX_StreamingMediaDataObject* StreamingMediaDataObject,
                           bool IsManualControlled, const QString& SourceName, int SourceStreamIndex);
    ~TQMX_AudioStreamReader() override;

    // ---- The two steps of a consumer (see the top of this file) ----------
    // Registers FromPosition..ToPosition (timeline, 100-ns units) of the
    // block of player WavePlayerNr in the mix format; true when the reader
    // has something for it.
    bool Request(int WavePlayerNr, int64_t FromPosition, int64_t ToPosition,
                 const FAudioWaveFormatExtensible& WaveDataFormat);
    using TQMX_streamingMEDIA_Player_BaseClass::WaitFor;  // the thread's end
    // Waits until the data are there (TimeOut: master clock in ms), adds them
    // times VolumeFactor into NumSamplesRequested frames of WaveData and
    // answers the number of frames processed (0: nothing mixed).
    int WaitFor(int WavePlayerNr, TSample64* WaveData, float StartFactor, float EndFactor,
                const FAudioWaveFormatExtensible& WaveDataFormat, int NumSamplesRequested, double VolumeFactor,
                int64_t TimeOut, TAudioEvent* BreakEvent, TWavePeakDataSet* PeakDataToUse);
    // True when the last WaitFor mixed nothing because the shared command
    // access was refused (the block is worth asking for again).
    bool LastWaitForRefusedAccess() const { return FLastWaitForRefusedAccess.load(); }

    // IWaveMixerStreamReader (the mixer's calls).
    TWaveMixerStreamTrack TrackType() const override;
    int Address() const override { return FAssignedAddress.load(); }
    double GetAudioMasterVolumeForWavePlayerNr(int WavePlayerNr) const override;
    void Request_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, int64_t From, int64_t To,
                                             const FAudioWaveFormatExtensible& MixFormat, int64_t DeadlineMS,
                                             TAudioEvent& Break, double StartFactor, double EndFactor) override;
    void UnRequest(int WavePlayerNr) override;
    int WaitFor_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, const TMixFrames& MixBuff, double StartFactor,
                                            double EndFactor, const FAudioWaveFormatExtensible& MixFormat,
                                            int NumSamples, double MainVolume, int64_t DeadlineMS, TAudioEvent& Break,
                                            TWavePeakDataSet* OwnPeakData, uint32_t PeakRaster_Hz) override;
    bool LastReadSamplesAndMixIntoBufferFailed(int WavePlayerNr) const override;

    // State.
    bool Loaded() const { return FLoaded.load(); }
    bool LoadingFailed() const { return FLoadingFailed.load(); }
    bool StillLoading() const override { return !FLoaded.load() && !FLoadingFailed.load() && !FFinished.load(); }
    bool IsFinished() const { return FFinished.load(); }
    // Set when the reader's graph is loaded or its load failed (any pass).
    TAudioEvent& GraphReadyEvent() { return FGraphReadyEvent; }
    FAudioWaveFormatExtensible InputSampleFormat() const;
    int64_t MediaLength() const { return FMediaLength.load(); }
    int AssignedGUID() const { return FAssignedGUID; }
    bool ReachedEndOfStream() const;
    // The source position its decoded samples reach (-1: none since its
    // last seek).
    int64_t DecodedUpTo() const;
    // The copy of the media data the reader plays.
    TQMX_StreamingMediaDataObject* OwnMediaData() const { return FOwn_StreamingMediaDataObject; }
    // The stream's duration as the media data give it (0: none given).
    int64_t StreamDuration() const;

    // Fields the manager writes between passes.
    std::atomic<bool> FToBeReleased{false};
    std::atomic<int64_t> FAssignedUpdateStreamTime{0};
    std::atomic<int> FAssignedAddress{-1};
    std::atomic<int> FAssignedTrackType{astNone};
    std::atomic<int64_t> FFadeInTime{0};
    std::atomic<int64_t> FFadeOutTime{0};
    // Volume-point values at a timeline position (unset: none); replaced by
    // the manager's passes while blocks are mixed.
    void SetVolumePoints(const TAudioVolumePointsFunc& Value);
    TAudioVolumePointsFunc VolumePoints() const;

    // The player base's operations.
    bool GetEnabled() override { return true; }
    bool GetVideoBottomUp() override { return false; }
    void GetGraph(std::shared_ptr<DShow::TDSGraph>& Graph) override { Graph = FGraph; }
    void GetVideoRenderfilter(DShow::TDSFilterRef& Filter) override { Filter = nullptr; }
    void GetVideoRenderfilterPin(DShow::TDSPinRef& Pin) override { Pin = nullptr; }
    void GetAudioRenderfilter(DShow::TDSFilterRef& Filter) override;
    void GetAudioRenderfilterPin(DShow::TDSPinRef& Pin) override;
    void SetSource(const DShow::TDSFilterRef& Source) override { FSource = Source; }
    HRESULT Check_ReferenceClock(bool RemoveClock) override;
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) override;
    void TriggerUpdateStreamingMediaDataObject() override;
    bool WaitForMediaDataUpdtodateEvent(uint32_t) override { return true; }
    void Assigned_StreamingMediaDataObject_Lock() override {}
    void Assigned_StreamingMediaDataObject_UnLock() override {}
    void ForceResync(bool) override {}

    // Empties the graph (the source was changed under the reader).
    void Unload();

protected:
    void Execute() override;

private:
    friend class TQMX_AudioStreamReader_DSServerRendererFilter;
    friend class TAudioStreamReaderTestAccess;

    // WaitFor into either block: Packed when its data are set, else WaveData.
    int waitAndMix(int WavePlayerNr, TSample64* WaveData, const TMixFrames& Packed, float StartFactor, float EndFactor,
                   const FAudioWaveFormatExtensible& WaveDataFormat, int NumSamplesRequested, double VolumeFactor,
                   int64_t TimeOut, TAudioEvent* BreakEvent, TWavePeakDataSet* PeakDataToUse);
    void LoadOrUpdate();
    // A source whose audio claims more samples a second than any real file
    // is refused (logged, loading failed): true when it was.
    bool RefuseImpossibleSampleRate(const QString& Id);
    HRESULT CreateGraphObjects();
    void ReleaseGraph();
    HRESULT SetSourcePosition(int64_t Position);
    void SetOutputSampleFormat(const FAudioWaveFormatExtensible& Value);
    int MixerSampleRate() const;
    // A reader the waveform cache made for itself (no manager, no address).
    bool ForWaveformCache() const { return !FAudioStreamManager && FAssignedAddress.load() < 0; }
    void SetLoaded(bool Value);
    void LogText(const QString& Text) const;
    // Logs, once per source, a source whose data ended at EndTime, well
    // before the length it stated.
    void CheckForShortSource(int64_t EndTime);
    void ServeSamples();
    bool ShuttingDown() const;
    void WakeThread(bool UpdateGraph, bool RequestNewData);
    void RequestStop() override;
    void LeftRunning() override;
    double MasterVolume(int WavePlayerNr) const;
    QString ShortTrackName() const;
    QString TimeText(int64_t Position) const;
    TWavePeakDataSet* PeakSetFor(int WavePlayerNr) const;
    bool PlayForwards() const;

    std::atomic<TQMX_AudioStreamReaderManager*> FAudioStreamManager;
    // Held while the manager is used (none after LeftRunning).
    mutable std::mutex FAudioStreamManagerLock;
    int FAssignedGUID;
    bool FManualControl;
    std::atomic<HRESULT> FLastResult{0};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FLastWaitForRefusedAccess{false};
    std::atomic<bool> FLoaded{false};
    std::atomic<bool> FLoadingFailed{false};
    QString FCurrentSourceName;
    QString FShortSourceLogged;  // reader thread only
    // Guards loading and unloading of the source. Recursive: LoadOrUpdate calls
    // CreateGraphObjects and Unload, CreateGraphObjects calls ReleaseGraph, under it.
    std::recursive_mutex FLoading_CS;
    // Made and dropped by the reader's thread under FPreparedSamplebuffer_CS;
    // other threads read it only under that lock.
    std::unique_ptr<TQMX_AudioStreamReader_DSServerRendererFilter> FRenderer;
    // Guards FVolumePoints.
    mutable std::mutex FVolumePointsLock;
    TAudioVolumePointsFunc FVolumePoints;
    // The volume points' values at the end of each player's last block,
    // mixed with while an editor holds the commands (waveplayer thread only).
    std::array<TAudioChannelValues, 4> FHeldVolumeValues{};
    std::array<bool, 4> FHeldVolumeValid{};
    std::shared_ptr<DShow::TDSGraph> FGraph;
    DShow::TDSFilterRef FSource;
    std::atomic<bool> FRunning{false};

    // Thread wake-up (the design's update-graph and request-new-data events).
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FUpdateGraphPending = true;
    bool FRequestNewDataPending = false;
    TAudioEvent FFinishedReadingNewDataEvent{true};
    TAudioEvent FTerminatedSignal{false};
    TAudioEvent FGraphReadyEvent{false};

    // Guarded by FPreparedSamplebuffer_CS.
    // Recursive: Request calls SetOutputSampleFormat under it.
    mutable std::recursive_mutex FPreparedSamplebuffer_CS;
    FAudioWaveFormatExtensible FInputSampleFormat{};
    FAudioWaveFormatExtensible FOutputSampleFormat{};
    std::atomic<int64_t> FMediaLength{0};
    int64_t FLastSetPosition = 0;
    // Before its media begins, the reader decodes the media's first moments
    // up to here (source position; -1: nothing to decode ahead).
    int64_t FPrefetchEndPos = -1;
    int64_t FLastAbsolutePositionRendered = -1;
    bool FNeedsSeeking = false;
    std::array<int64_t, cPlayers> FMixingBufferStartPos{}, FMixingBufferEndPos{};
    std::array<int64_t, cPlayers> FRequestedStartPos{}, FRequestedEndPos{};
    std::array<int64_t, cPlayers> FRequestedSourceStartPos{}, FRequestedSourceEndPos{};
    std::atomic<int64_t> FRequestedSourceStartPos_Total{0};
    std::atomic<int64_t> FRequestedSourceEndPos_Total{0};
    double FRequestedPlaybackRateAbs = 1.0;
    double FRequestedPlaybackRate = 1.0;
    std::array<bool, cPlayers> FUnRequested{true, true, true, true};
    // The player's block lies before the media: the request only has the
    // media's first moments decoded, and the player gets nothing for it.
    std::array<bool, cPlayers> FDecodingAheadOnly{};
    int64_t FFirstSampleStartPos = -1;
    int64_t FCurrentSamplebufferStartPos = 0, FCurrentSamplebufferEndPos = 0;
    int64_t FCurrentSeekStartTime = 0;
    std::vector<uint8_t> FPreparedSamplebuffer;
    int64_t FPreparedSamplebufferNumBytesInside = 0;
    int64_t FPreparedSamplebufferNumSamplesInside = 0;
    int64_t FPreparedSamplebufferStartPos = 0, FPreparedSamplebufferEndPos = 0;
    int64_t FNumBytesPreparedWithoutSeek = 0;
    // Where in the buffer the last sample's data ended; -1: not known.
    int64_t FLastSampleEndByte = -1;
    std::array<std::atomic<bool>, cPlayers> FPreparedSuccesfully{};
    std::array<std::atomic<bool>, cPlayers> FRequestedSuccessfully{};
};
