#pragma once
// One video player: a thread per video or capture source that a scene
// object shows. It keeps a private copy of the command's data object, opens
// the source as a graph ending in the own video renderer, keeps the decoder
// at the position the play position demands, and closes the source again
// when it is disabled or must reload. Requests reach the thread only through
// its resync event and the pending-update flag; it answers through events.
//
// What it needs of the clocks and the renderer comes through its
// environment, so tests run it on a test clock with a device of their own.

#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/gpu/ZelGpu.h"
#include "platform/media/PlatformMedia_SourceReader.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "timeline/GlobalMedia_Types.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/QMX_VideoPositionFollow.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TQMX_VideoOnTexture_Player;

// A player's wait for a late frame before it resyncs, by default (ms).
constexpr int64_t cVideoDefaultMaxDelayMS = 2000;

// The reader way is wanted but the media library did not start.
constexpr HRESULT cVideoMFNotAvailable = HRESULT(0x80040401u);

class TSourceReaderCallback;

class TQMX_VideoOnTexture_Player : public TQMX_streamingMEDIA_Player_BaseClass, public IQMX_VideoRendererPlayer {
public:
    // The thread starts at the first SetEnabled(true), or now with
    // DoResumeExecute. With both events the player hands every frame to
    // their owner (sync frame delivery mode).
    // NumPlayersBusy: its owner's count of busy players (null: not counted).
    // What it asks of the transport, the renderer and the visual track goes
    // through their services.
    TQMX_VideoOnTexture_Player(int ID, std::atomic<int>* NumPlayersBusy, bool DoResumeExecute,
                               TQMX_ManualResetEvent* SyncEvent_FrameReadyToProcess = nullptr,
                               TQMX_ManualResetEvent* SyncEvent_FrameProcessedReadyToContinue = nullptr);
    ~TQMX_VideoOnTexture_Player() override;

    // Player base.
    bool GetEnabled() override;
    bool GetVideoBottomUp() override;
    void GetGraph(std::shared_ptr<DShow::TDSGraph>& Graph) override;
    void GetVideoRenderfilter(DShow::TDSFilterRef& Filter) override;
    void GetVideoRenderfilterPin(DShow::TDSPinRef& Pin) override;
    void GetAudioRenderfilter(DShow::TDSFilterRef& Filter) override { Filter = nullptr; }
    void GetAudioRenderfilterPin(DShow::TDSPinRef& Pin) override { Pin = nullptr; }
    void SetSource(const DShow::TDSFilterRef& Source) override;
    HRESULT Check_ReferenceClock(bool RemoveClock) override;
    bool IsVideoPlayer() const override { return true; }
    void SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) override;
    void TriggerUpdateStreamingMediaDataObject() override;
    bool WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) override;
    void Assigned_StreamingMediaDataObject_Lock() override { AssignedStreamingMediaDataObject_Lock(); }
    void Assigned_StreamingMediaDataObject_UnLock() override { AssignedStreamingMediaDataObject_UnLock(); }
    void ForceResync(bool ResetMerkers) override;

    // Enabling starts the thread, waits (at most 60 s, logged) until the
    // player is loaded or idle; disabling waits until it is idle.
    void SetEnabled(bool Value);
    bool D3D_Init();
    // Asks the thread to give up its graph: true when it did (51 waits of
    // 100 ms at most).
    bool D3D_Reset();
    // The thread has been in one step for PlayerStopLimitMS() or longer (a
    // media-library call that does not come back): SetEnabled and D3D_Reset
    // wait no more for it (logged once), the video objects manager starts
    // no source on it and frees it through ReleasePlayers. Owners free
    // players that way; the destructor waits for the thread without a limit.
    bool ThreadStuck() const override;
    void SetAssignedAddress(int Address);
    void SetUseMediaFoundationEngine(bool Value) { FVideoUseMediaFoundationEngine = Value; }
    bool UseMediaFoundationEngine() const { return FVideoUseMediaFoundationEngine.load(); }
    // The source is open through the source reader (not a graph).
    bool ReaderActive() const { return FMF_UpAndRunning.load(); }
    // Reader frames not taken because no frame buffer came free in time.
    int64_t ReaderFramesDropped() const { return FMF_FramesDropped.load(); }
    // Stream time of the last frame the reader delivered (-1: none).
    int64_t ReaderCurrentFrameTime() const { return FMF_SampleTime_CurrentFrame.load(); }
    bool ReaderEndOfStream() const { return FMF_EndOfStream.load(); }

    int ID() const { return FID; }
    bool PlayerLoaded() const { return FPlayerLoaded.load(); }
    bool IsBusy() const { return FIsBusy.load(); }
    bool UsesClock() const { return FUsesClock.load(); }
    TMediaStatus Status() const { return FStatus.load(); }
    HRESULT ExecuteResult() const { return FExecute_Result.load(); }
    int64_t MediaDuration() const { return FMediaDuration.load(); }
    TQMX_MultibufferSizes MultibufferSizes() const {
        std::lock_guard Guard(FCalcActualPositionCS);
        return FMultibufferSizes;
    }
    int64_t PositionSoll() const { return FPositionSoll.load(); }
    int64_t SeekedPosition() const { return FSeeked_ActualPosition.load(); }
    int SeekCount() const { return FSeekCount.load(); }
    bool StartUpSequenceDone() const { return FStartUpSequenceDone.load(); }
    std::shared_ptr<TQMX_VideoRenderFilter> VideoRenderer() const;
    bool WaitReadyAndLoaded(uint32_t TimeOutMS) { return FPlayerReadyAndLoadedEvent.WaitFor(TimeOutMS); }
    bool WaitIdleAndUnloaded(uint32_t TimeOutMS) { return FPlayerIdleAndUnloadedEvent.WaitFor(TimeOutMS); }
    bool GraphRunning();
    QString GetVideoInfoStr();
    // The render information text of information mode (frame number,
    // dropped frames, frames a second, the delay); empty without it.
    void SetRenderInfoStr(const QString& Text);

    // IQMX_VideoRendererPlayer
    QString VideoRendererPlayerName() const override { return PlayerName(); }
    bool VideoRendererSourceIsCaptureDevice() const override { return FIsCaptureSource.load(); }
    void VideoRendererFrameReceived(int64_t Start, int64_t End) override;
    void VideoRendererWaitUntilDue(int64_t Start, const std::atomic<bool>& Unlocked) override;
    void Multibuffer_RendererSignalsEndPositionReached() override { FResyncEvent.Set(); }
    void AddToVideoInfoStr(const QString& Text) override;
    bool VideoInfoMode() const override;
    void VideoRendererDrawParams(TQMX_VideoDrawParams& Params) const override;

    // --- destination textures and drawing (render thread)
    // Scene objects hand their textures (one per eye) and take them back.
    void AddDestTexture(uint64_t SceneObject, const zelgpu::TGpuResourcePtr& Left,
                        const zelgpu::TGpuResourcePtr& Right = nullptr);
    void RemoveDestTexture(uint64_t SceneObject);
    void ClearDestTextures();
    int DestTextureCount() const { return FDestinations.Count(); }
    // Loaded, enabled and with an open source.
    bool GetReady() const;
    // Draws the due frame into the destination textures (never waits).
    HRESULT RenderNewVideoFrame(uint32_t& WaitTime, bool FullRepaint);
    // Whether the frame drawn last belongs to the position.
    void RenderToDestTexturesFinished_CalcInSync();
    // After the drawing: how late the frame is (the renderer's delayed and
    // behind flags, the next frame's distance).
    void RenderNewVideoFrameFinish();
    // Wakes the thread to follow the position again: true (nothing done)
    // when the player is not ready; SetUnSync also takes its in-sync mark.
    bool SyncVideo(bool SetUnSync, bool WaitForNewState);
    // The direction the stream position last moved in, and the direction
    // the buffer is filled in.
    bool IsPlayingVorwards() const;
    bool IsStreamingVorwards() const {
        std::lock_guard Guard(FCalcActualPositionCS);
        return FDirection.StreamingVorwards;
    }
    bool IsInSync() const { return FIsInSync.load(); }
    void SetInSync(bool Value) { FIsInSync = Value; }
    int64_t CachedActualStreamPosition_Shifted() const { return FCachedActualStreamPosition_Shifted.load(); }
    bool Stereo3D_InUse() const { return FStereo3D_InUse.load(); }
    void VideoRendererStereoInUse() override { FStereo3D_InUse = true; }
    void SetUseMultibufferEngine(bool Value);
    bool UseMultibufferEngine() const { return FWantMultibufferEngine.load(); }
    // A stopped player taken for another scene object: nothing of its
    // earlier file stays (destinations, stereo flag, drawn frame).
    void ResetForReuse();
    TQMX_VideoFrameCopier& Copier() { return FCopier; }
    // The player opens its source anew.
    void ForceReloadSource() {
        FNeedsVideoReLoad = true;
        FResyncEvent.Set();
    }

protected:
    void Execute() override;

private:
    friend class TSourceReaderCallback;
    // --- the reader way (QMX_VideoOnTexture_Player_Reader.cpp)
    HRESULT MF_OpenSourceReader(TQMX_StreamingMediaDataObject* Own, const QString& Name);
    void MF_ReleaseSourceReader();
    void MF_SourceReaderFlush();
    void MF_ReadingStep();
    void MF_OnReadSample(HRESULT Status, uint32_t StreamIndex, uint32_t StreamFlags, int64_t Timestamp,
                         const DShow::TDSReaderSample* Sample);
    void MF_OnFlush();
    void MF_OnStreamError(HRESULT Status);
    // Hands the frame held back until due to the renderer when it is.
    void MF_HandOnHeldFrame(int64_t Target, bool Force);
    void MF_DropHeldFrame();
    void MF_ResetSampleTimes();
    QString MF_TimeText(int64_t Position) const;
    void Log(const QString& Text) const;
    void SetVideoInfoStr(const QString& Text);
    HRESULT CheckD3D12Device(bool AllowChange, bool ReleaseDevice);
    HRESULT BuildVideoGraph();
    HRESULT OpenSource();
    void StartPauseOrSync();
    HRESULT WaitForFilterState(HRESULT& Result, uint32_t TimeOut);
    // A graph whose state query fails stays failed: logged once, the source
    // is loaded again after a pause that doubles with each failure in a
    // row; after cGraphReloadsMax loads it says so in one line and loads
    // again every cGivenUpReloadPauseMS without a line until the graph
    // plays, it is enabled or assigned again or its source changes.
    void GraphFailed(HRESULT Result);
    // Waits out the pause before loading again; false when the player was
    // disabled or ended, or gave up and the next quiet load is not due.
    bool WaitForReloadPause();
    // The player gave up and its next quiet load is due.
    bool GivenUpReloadDue();
    // The graph failed more than cGraphReloadsMax times in a row: the
    // player loads it again now and then without a line.
    bool GraphGivenUp() const { return FGraphFailures.load() > cGraphReloadsMax; }
    bool ReleaseGraph(bool ReleaseGraphAndBuilder, bool ReleaseReader);
    void UpdateCurrentData();
    HRESULT UnloadIfDue();
    HRESULT Unload();
    bool FollowPlayPosition();
    bool CheckResyncNeeded();
    void CalcPositionSoll();
    int64_t CalcSeekToPosition();
    int64_t TargetForShowPosition(int64_t ShowPosition);
    void BusyChange(int Delta);
    void AdjustMultibufferSettings();

    void RequestStop() override;
    void LeftRunning() override;
    // The thread's own waits between its steps: the time a step began is
    // kept while it runs (ThreadStuck).
    bool WaitBetweenSteps(uint32_t TimeOutMS);
    // Whether a caller stops waiting for the thread, logged once a step.
    bool GiveUpWaitingForThread();

    const int FID;
    std::atomic<std::atomic<int>*> FNumPlayersBusy;
    // Held while the owner's count is changed (none after LeftRunning).
    std::mutex FNumPlayersBusyLock;
    // Tick count at which the thread's current step began; 0 while it waits.
    std::atomic<int64_t> FStepBegan{0};
    std::atomic<bool> FStuckLogged{false};
    std::atomic<int> FAssignedAddress{-1};
    const bool FSyncFrameDeliveryMode;
    TQMX_ManualResetEvent* FSyncEvent_FrameReadyToProcess = nullptr;
    TQMX_ManualResetEvent* FSyncEvent_FrameProcessedReadyToContinue = nullptr;
    std::atomic<bool> FVideoUseMediaFoundationEngine{false};

    std::atomic<bool> FPLayerGraphEnabled{true};
    std::atomic<bool> FPlayerLoaded{false};
    std::atomic<bool> FNeedsVideoReLoad{false};
    static constexpr int cGraphReloadsMax = 3;
    static constexpr int cGivenUpReloadPauseMS = 30000;
    std::atomic<int> FGraphFailures{0};
    std::atomic<int64_t> FReloadNotBefore{0};
    int64_t FFramesAtLoad = 0;
    QString FGivenUpSource;
    std::atomic<bool> FUsesClock{false};
    std::atomic<bool> FUnloading{false};
    std::atomic<bool> FStartUpSequenceDone{false};
    std::atomic<bool> FIsBusy{false};
    std::atomic<bool> FIsCaptureSource{false};
    std::atomic<bool> FRegisteredWithRenderer{false};
    std::atomic<TMediaStatus> FStatus{msClosed};
    std::atomic<HRESULT> FExecute_Result{0};
    HRESULT FGetState_Result = 0;
    DShow::TDSGraphState FFilterState = DShow::TDSGraphState::Stopped;
    bool FNeedsUpdateStreamingMediaDataObject = false;
    // Guards the update mark above.
    std::mutex FNeedsUpdateStreamingMediaDataObject_CS;

    TQMX_ManualResetEvent FResyncEvent{false};
    TQMX_ManualResetEvent FEnabledEvent{false};
    TQMX_ManualResetEvent FPlayerIdleAndUnloadedEvent{true};
    TQMX_ManualResetEvent FPlayerIdleAndGraphReleasedEvent{true};
    TQMX_ManualResetEvent FPlayerReadyAndLoadedEvent{false};
    TQMX_ManualResetEvent FPlayerExecuteFinishedEvent{false};
    TQMX_ManualResetEvent FMediaDataUpdtodateEvent{false};

    // Guards the video info text and the source names.
    mutable std::mutex FVideoInfoStr_CS;
    QString FVideoInfoStr;
    QString FRenderInfoStr;
    QString FCurrentSourceName, FCurrentSourceNameDescr;

    // Derived positions (UpdateCurrentData), guarded by FCalcActualPositionCS
    // for the streaming side.
    mutable std::mutex FCalcActualPositionCS;
    TQMX_PositionSollInput FFollow;
    TQMX_StreamingDirection FDirection;
    int64_t FCurrentPlayToPos = -1;
    bool FUseLiveClock = false;
    std::atomic<int64_t> FMediaDuration{0};
    std::atomic<int64_t> FPositionSoll{0};
    int64_t PositionSoll_Last = 0;
    int64_t PositionIst = 0;
    int64_t CurrentShowStreamPosition = 0;
    std::atomic<int64_t> FVideoAvgRasterTimeFromMedia{0};
    std::atomic<int64_t> FSeeked_ActualPosition{-1};
    int64_t FSeeked_ActualEndPosition = 0;
    bool FPositionChangedAfterSeek = true;
    bool FIsCurrentlyPreparingSeeking = false;
    bool FSeekCurrentFlag = false, FSeekStopFlag = false;
    bool FUseGetPositions = true;
    TQMX_SeekRepeatState FSeekRepeat;
    std::atomic<int> FSeekCount{0};
    int64_t FNextUpdateTime = 0;
    // The multibuffer's sizes and fill window (the buffer itself comes with
    // the frame multibuffer).
    TQMX_MultibufferSizes FMultibufferSizes;
    TQMX_FillWindowState FFillWindow;

    std::shared_ptr<DShow::TDSGraph> FGraph;
    DShow::TDSFilterRef FSource;
    bool FCanSeek = false;
    // Guards the render filter and the bound device.
    mutable std::mutex FRendererLock;
    std::shared_ptr<TQMX_VideoRenderFilter> FQMX_VideoRenderer;
    zelgpu::TGpuDevicePtr FBoundDevice;

    // Destination textures and drawing.
    TQMX_VideoDestinations FDestinations;
    TQMX_VideoFrameCopier FCopier{QStringLiteral("Videoplayer")};
    std::atomic<int64_t> FCachedActualStreamPosition_Shifted{0};
    // The stream position the last drawing was asked for.
    std::atomic<int64_t> FRenderPositionSoll{0};
    // When the render thread last drew a new frame (ms of a steady clock,
    // -1: never) and the time between the last two.
    int64_t FLastNewFrameMS = -1;
    double FNewFrameDeltaMS = 0.0;
    std::atomic<bool> FStereo3D_InUse{false};
    // The own data object's blend and stereo techniques, for the render thread.
    std::atomic<int> FDrawTechnique{int(fbtLinearBlend)}, FDrawStereo{int(s3DMono)};
    std::atomic<bool> FIsInSync{false};
    std::atomic<bool> FWantMultibufferEngine{false};

    // --- the reader way
    std::unique_ptr<DShow::TDSSourceReader> FMF_SourceReaderEx;
    std::shared_ptr<TSourceReaderCallback> FMF_SourceReaderCallback;
    // One reading step or flush at a time.
    // Recursive: MF_ReadingStep and MF_ReleaseSourceReader call MF_SourceReaderFlush under it.
    std::recursive_mutex FMF_Executing_CS;
    uint32_t FMF_SourceStreamIndex = DShow::cReaderFirstVideoStream;
    uint32_t FMF_SourceFlags = 0;
    bool FMF_Source_IS_LIVE = false, FMF_Source_CAN_SEEK = false;
    DShow::TDSVideoFormat FMF_Format;
    std::atomic<bool> FMF_UpAndRunning{false}, FMF_FirstFrameDone{false}, FMF_EndOfStream{false}, FMF_Error{false},
        FMF_STREAMTICK{false}, FMF_IsSeeking{false}, FMF_IsReadingBeforeSeekPosition{false}, FMF_IsFlushing{false};
    std::atomic<int64_t> FMF_SampleTime_EndOfStream{0}, FMF_SollSeekOffset{0}, FMF_SeekPosition{-1},
        FMF_SollSeekPosition_Checker{-1}, FMF_SampleTime_FirstFramePosition{0}, FMF_SampleTime_LastFrameAfterSeek{-1},
        FMF_SampleTime_FirstFrameAfterSeek{-1}, FMF_SampleTime_LastFrame{0}, FMF_SampleTime_CurrentFrame{-1},
        FMF_SampleTime_CurrentFrame_IncludingSKIPPED{-1}, FMF_SampleDuration_CurrentFrame{0}, FMF_ActualFrameNr{0},
        FMF_SampleTime_Min{-1}, FMF_SampleTime_Max{-1}, FMF_FramesDropped{0};
    std::atomic<HRESULT> FMF_OnReadSampleResult{0}, FMF_SourceReaderEx_FuncCall_Result{0};
    TQMX_ManualResetEvent FMF_SourceReader_Ev_ReadSample_Finished{true};
    TQMX_ManualResetEvent FMF_SourceReader_Ev_IsNOTFlushing{true};
    // The frame read ahead of the position, in a frame buffer, until due.
    std::mutex FMF_HeldLock;
    DShow::TDSVideoFrame FMF_HeldFrame;
};
