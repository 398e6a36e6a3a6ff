/*
 * Plays one video source on a thread of its own and keeps it near the transport's play position,
 * while the render thread draws its frames into the registered destination textures. Execute waits
 * for FResyncEvent, takes over the command's data, opens the source through a source reader or a
 * filter graph, then follows, seeks or reads until a reload, disabling or termination leads to
 * Unload. Calls from other threads change flags or events, wake that thread and, where they need
 * an answer, wait for one of its idle or ready events. FRendererLock guards the shared graph,
 * renderer and source pointers, FCalcActualPositionCS the values from which the target position is
 * computed. Positions and durations are counted in 100 ns units, so 10000 of them make one
 * millisecond.
 */
#include "video/QMX_VideoOnTexture_Player.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia_VideoSink.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/VisualTrackServices.h"
#include "video/QMX_DSURLStreamingSource.h"
#include "video/QMX_VideoEngineLog.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// BuildVideoGraph finds a left-over renderer by this name, and the places that add the renderer
// use it too, so they must all share the one constant.
const QString cOwnVideoRendererGraphName = QStringLiteral("ZEL QMX_VideoRenderer");

void videoPlayerSleepMS(int MS) { std::this_thread::sleep_for(std::chrono::milliseconds(MS)); }

QString videoResultText(HRESULT hr) { return DXResultToString(hr); }

}  // namespace

// Frame-by-frame delivery needs both events; if one of them is null the player runs in the
// ordinary, clock-following mode. The counter and the events are borrowed and are not deleted
// here. Without DoResumeExecute the thread is started by the first SetEnabled(true).
TQMX_VideoOnTexture_Player::TQMX_VideoOnTexture_Player(int ID, std::atomic<int>* NumPlayersBusy, bool DoResumeExecute,
                                                       TQMX_ManualResetEvent* SyncEvent_FrameReadyToProcess,
                                                       TQMX_ManualResetEvent* SyncEvent_FrameProcessedReadyToContinue)
    : FID(ID),
      FNumPlayersBusy(NumPlayersBusy),
      FSyncFrameDeliveryMode(SyncEvent_FrameReadyToProcess && SyncEvent_FrameProcessedReadyToContinue),
      FSyncEvent_FrameReadyToProcess(SyncEvent_FrameReadyToProcess),
      FSyncEvent_FrameProcessedReadyToContinue(SyncEvent_FrameProcessedReadyToContinue) {
    SetPlayerName(QStringLiteral("Videoplayer[-1, GID: %1]").arg(FID) +
                  (FSyncFrameDeliveryMode ? QStringLiteral("[VGD]") : QString()));
    // The player's private copy, deleted in the destructor. UpdateCurrentData fills it from the
    // assigned object, which belongs to somebody else and is merely pointed to.
    FOwn_StreamingMediaDataObject = new TQMX_StreamingMediaDataObject();
    FPlayerReadyAndLoadedEvent.Reset();
    FResyncEvent.Reset();
    // Comes last because Execute works with the data object and the events prepared above.
    if (DoResumeExecute) Start();
}

// The thread has to be gone before the data object, the renderer and the graph are taken from
// under it, so the stop request and the wait come first.
TQMX_VideoOnTexture_Player::~TQMX_VideoOnTexture_Player() {
    Terminate();
    FResyncEvent.Set();
    if (Started()) {
        // Wake the thread every second; every time-out is logged.
        int Seconds = 0;
        // Execute sets this event near its end, with a log line still to write, which is why
        // WaitFor() follows before any member is deleted. The repeated wake-up covers a pass of
        // Execute that has just reset FResyncEvent.
        while (!FPlayerExecuteFinishedEvent.WaitFor(1000)) {
            ++Seconds;
            Log(PlayerName() + QStringLiteral(".Destroy: waiting for the player thread (%1 s)").arg(Seconds));
            FResyncEvent.Set();
            if (Finished()) break;
        }
        WaitFor();
    }
    {
        std::lock_guard Guard(FAssigned_StreamingMediaDataObject_CS);
        FAssigned_StreamingMediaDataObject = nullptr;
        delete FOwn_StreamingMediaDataObject;
        FOwn_StreamingMediaDataObject = nullptr;
    }
    std::shared_ptr<TQMX_VideoRenderFilter> R;
    {
        // The pointer is moved out under the lock and used after it, so the renderer is not called
        // with FRendererLock held.
        std::lock_guard Guard(FRendererLock);
        R = std::move(FQMX_VideoRenderer);
    }
    if (R) R->SetPlayer(nullptr);
    FGraph.reset();
}

void TQMX_VideoOnTexture_Player::Log(const QString& Text) const { VideoEngineHintText(Text); }

bool TQMX_VideoOnTexture_Player::VideoInfoMode() const { return CallOr(RendererServices().InfoMode, false); }

// Starts the state text anew, while AddToVideoInfoStr appends the following steps to it. The same
// lock also covers the render text and the changes to the source's name and description.
void TQMX_VideoOnTexture_Player::SetVideoInfoStr(const QString& Text) {
    std::lock_guard Guard(FVideoInfoStr_CS);
    FVideoInfoStr = Text;
}

void TQMX_VideoOnTexture_Player::AddToVideoInfoStr(const QString& Text) {
    std::lock_guard Guard(FVideoInfoStr_CS);
    FVideoInfoStr += Text;
}

void TQMX_VideoOnTexture_Player::SetRenderInfoStr(const QString& Text) {
    std::lock_guard Guard(FVideoInfoStr_CS);
    FRenderInfoStr = Text;
}

// Joins the render text, the state text and the live figures. Each lock is held just long enough
// to copy what it guards, so no renderer or source call happens under a lock taken here.
QString TQMX_VideoOnTexture_Player::GetVideoInfoStr() {
    QString S;
    {
        std::lock_guard Guard(FVideoInfoStr_CS);
        S = FRenderInfoStr + QStringLiteral("\r\n ") + FVideoInfoStr;
    }
    const TMediaStatus St = FStatus.load();
    std::shared_ptr<TQMX_VideoRenderFilter> R;
    DShow::TDSFilterRef Source;
    {
        std::lock_guard Guard(FRendererLock);
        // Copies of the references keep both objects alive for the rest of the method, even if the
        // player thread unloads meanwhile.
        R = FQMX_VideoRenderer;
        Source = FSource;
    }
    if (St == msPlaying || St == msPaused) {
        if (FPlayerLoaded && R) S += R->NextFrameDistanceInfoStr();
        // From 100 ns units to milliseconds: a play position of 12500000 gives 1250 ms.
        const int64_t Show = CallOr(TransportServices().PlayPosition, int64_t{0}) / 10000;
        int64_t StartMS = 0;
        {
            std::lock_guard Guard(FCalcActualPositionCS);
            StartMS = FFollow.CurrentStartPos / 10000;
        }
        // The time until the start is shown without the multibuffer alone. With the show at 2000
        // ms and the start at 5000 ms, 3000 is handed to the text function.
        if (!FWantMultibufferEngine && Show < StartMS) S += VideoStartInInfoStr(StartMS - Show);
    }
    if (GetEnabled() && Source) {
        // The URL streaming source supplies a text of its own; other sources are asked for their
        // opening progress, and add nothing when they have none to report.
        if (Source->FactoryName() == QLatin1String(URLStreamingSource::cFactoryName)) {
            S += QStringLiteral("\r\n") + Source->PropertyText(QStringLiteral("actual-infos"));
        } else {
            int64_t Total = 0, Current = 0;
            if (Source->QueryOpenProgress(Total, Current)) S += VideoDownloadStatusInfoStr(Current, Total);
        }
    }
    return S;
}

// The pointer is read under the lock because LeftRunning clears it under the same lock. After that
// the counter may disappear, and calls made here change nothing.
void TQMX_VideoOnTexture_Player::BusyChange(int Delta) {
    std::lock_guard Guard(FNumPlayersBusyLock);
    if (std::atomic<int>* Busy = FNumPlayersBusy.load()) Busy->fetch_add(Delta);
}

// Returns a shared reference, so a caller can go on using the renderer after ReleaseGraph has
// dropped the player's own. It is null before the graph is built and after it is released.
std::shared_ptr<TQMX_VideoRenderFilter> TQMX_VideoOnTexture_Player::VideoRenderer() const {
    std::lock_guard Guard(FRendererLock);
    return FQMX_VideoRenderer;
}

// --- player base -------------------------------------------------------------

bool TQMX_VideoOnTexture_Player::GetEnabled() { return !Terminated() && FEnabledEvent.IsSet(); }

bool TQMX_VideoOnTexture_Player::GetVideoBottomUp() {
    auto R = VideoRenderer();
    return R && R->VideoBottomUp();
}

void TQMX_VideoOnTexture_Player::GetGraph(std::shared_ptr<DShow::TDSGraph>& Graph) {
    // Only the player thread changes the graph, under the renderer lock.
    std::lock_guard Guard(FRendererLock);
    Graph = FGraph;
}

void TQMX_VideoOnTexture_Player::GetVideoRenderfilter(DShow::TDSFilterRef& Filter) {
    auto R = VideoRenderer();
    Filter = R ? R->Filter() : nullptr;
}

// Gives the first input pin, or null when there is no renderer or it has no input pin.
void TQMX_VideoOnTexture_Player::GetVideoRenderfilterPin(DShow::TDSPinRef& Pin) {
    Pin = nullptr;
    DShow::TDSFilterRef F;
    GetVideoRenderfilter(F);
    if (F)
        for (const auto& P : F->PinsOf(DShow::TPinDirection::Input)) {
            Pin = P;
            break;
        }
}

void TQMX_VideoOnTexture_Player::SetSource(const DShow::TDSFilterRef& Source) {
    // The information text reads it on the render thread.
    std::lock_guard Guard(FRendererLock);
    FSource = Source;
}

// Removes the graph's clock or sets the default one; without a graph there is nothing to do and
// the answer is S_OK. The clock state is read back from the graph instead of being assumed. An
// exception becomes E_FAIL, so that ReleaseGraph can carry on with stopping the graph.
HRESULT TQMX_VideoOnTexture_Player::Check_ReferenceClock(bool RemoveClock) {
    if (!FGraph) return S_OK;
    try {
        const HRESULT hr = RemoveClock ? FGraph->SetSyncSource(true) : FGraph->SetDefaultSyncSource();
        FReferenceClock = FGraph->UsesReferenceClock();
        return hr;
    } catch (const std::exception& E) {
        Log(PlayerName() +
            (RemoveClock ? QStringLiteral(" SetSyncSource(nil) exception: ")
                         : QStringLiteral(" SetDefaultSyncSource() exception: ")) +
            E.what());
        return E_FAIL;
    }
}

// The pointer is kept, not owned. A different object is a new start for the failure count; the
// same object keeps the count but still asks for an update, since its content may have changed.
void TQMX_VideoOnTexture_Player::SetAssignedStreamingMediaDataObject(TQMX_StreamingMediaDataObject* Value) {
    {
        std::lock_guard Guard(FAssigned_StreamingMediaDataObject_CS);
        if (FAssigned_StreamingMediaDataObject != Value) {
            FGraphFailures = 0;
        }
        FAssigned_StreamingMediaDataObject = Value;
    }
    TriggerUpdateStreamingMediaDataObject();
}

// The flag is set before the wake-up, so that the woken thread finds the request.
// UpdateCurrentData takes it and sets FMediaDataUpdtodateEvent again when no further request came
// in between.
void TQMX_VideoOnTexture_Player::TriggerUpdateStreamingMediaDataObject() {
    {
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        FNeedsUpdateStreamingMediaDataObject = true;
    }
    FMediaDataUpdtodateEvent.Reset();
    FResyncEvent.Set();
}

// A false result says that the time ran out; the request itself stays pending and is still carried
// out by the player thread.
bool TQMX_VideoOnTexture_Player::WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) {
    if (FMediaDataUpdtodateEvent.WaitFor(TimeOut)) return true;
    Log(PlayerName() + QStringLiteral(": waiting for the media data update timed out (%1 ms)").arg(TimeOut));
    return false;
}

// With ResetMerkers the end position becomes -1, meaning no end, until UpdateCurrentData fills it
// again. Places that use it as a position raise it to at least 0.
void TQMX_VideoOnTexture_Player::ForceResync(bool ResetMerkers) {
    if (ResetMerkers) FCurrentPlayToPos = -1;
    FResyncEvent.Set();
}

// An address of 0 or more also switches on the copying from the assigned command in
// UpdateCurrentData and the track's video offset in TargetForShowPosition. A negative address
// leaves both off.
void TQMX_VideoOnTexture_Player::SetAssignedAddress(int Address) {
    FAssignedAddress = Address;
    SetPlayerName(QStringLiteral("Videoplayer[%1, GID: %2]").arg(Address).arg(FID) +
                  (FSyncFrameDeliveryMode ? QStringLiteral("[VGD]") : QString()));
}

// Switches the player and blocks until its thread has answered, the thread is given up as stuck,
// or about a minute has passed. Enabling ends with the loaded event, or with the unloaded event
// when the source could not be opened. It must not be called from the player thread, which would
// then wait for itself.
void TQMX_VideoOnTexture_Player::SetEnabled(bool Value) {
    if (Value) {
        if (!GetEnabled()) {
            // Enabling a disabled player gives a failed graph a full set of new attempts;
            // repeating the call on an enabled one does not.
            FGraphFailures = 0;
        }
        // Old answers are cleared before the new state is announced. In the other order the
        // thread's answer could be wiped out and the wait below would run to its limit.
        FPlayerReadyAndLoadedEvent.Reset();
        FPlayerIdleAndUnloadedEvent.Reset();
        FPlayerIdleAndGraphReleasedEvent.Reset();
        FEnabledEvent.Set();
        if (!Started()) Start();
        // A thread held in an earlier step does not answer this one either.
        const bool StuckBefore = ThreadStuck();
        // The wake-up is repeated every 100 ms because Execute resets FResyncEvent in its passes,
        // so a single one could be swallowed.
        for (int Waited = 0;; Waited += 100) {
            FResyncEvent.Set();
            if (TQMX_ManualResetEvent::WaitForEither(FPlayerReadyAndLoadedEvent, FPlayerIdleAndUnloadedEvent, 100) >= 0)
                return;
            // Gives up early only if the thread was already stuck on entry. A load begun by this
            // call may take longer than the step limit and is then still waited for.
            if (StuckBefore && GiveUpWaitingForThread()) return;
            if (Waited >= 60000) {
                Log(PlayerName() + QStringLiteral(".SetEnabled(True): the player did not answer within 60 s"));
                return;
            }
        }
    }
    // As above, the answer is cleared before the state changes, so an earlier unload is not taken
    // for this one.
    FPlayerIdleAndUnloadedEvent.Reset();
    FEnabledEvent.Reset();
    // A thread that was never started holds nothing that has to be unloaded.
    if (!Started()) return;
    for (int Waited = 0;; Waited += 100) {
        FResyncEvent.Set();
        // Lets go of a delivery that waits in VideoRendererFrameReceived for its frame to be
        // processed. It would otherwise look at the enabled state just once a second.
        if (FSyncEvent_FrameProcessedReadyToContinue) FSyncEvent_FrameProcessedReadyToContinue->Set();
        if (TQMX_ManualResetEvent::WaitForEither(FPlayerIdleAndUnloadedEvent, FPlayerIdleAndGraphReleasedEvent, 100) >=
            0)
            return;
        // Unlike enabling, disabling gives up as soon as the thread counts as stuck, whenever that
        // began.
        if (GiveUpWaitingForThread()) return;
        if (Waited >= 60000) {
            Log(PlayerName() + QStringLiteral(".SetEnabled(False): the player did not answer within 60 s"));
            return;
        }
    }
}

// Only allows the graph again and wakes the thread, which builds it in its next pass; the result
// does not tell whether that worked. D3D_Reset also disables the player, so it takes
// SetEnabled(true) to load a source again.
bool TQMX_VideoOnTexture_Player::D3D_Init() {
    FPLayerGraphEnabled = true;
    ForceResync(false);
    return true;
}

// Makes the thread give up its graph and the device before the device is reset. Clearing the
// enabled event ends the playing loop, and the cleared graph flag makes the next pass of Execute
// call ReleaseGraph. Returns false if the release was not seen in time.
bool TQMX_VideoOnTexture_Player::D3D_Reset() {
    // With no graph, no loaded source and no running reader there is nothing to wait for.
    if (!FGraph && !FPlayerLoaded && !FMF_UpAndRunning) return true;
    FPLayerGraphEnabled = false;
    FEnabledEvent.Reset();
    for (int TimeOuts = 0;;) {
        if (FPlayerIdleAndGraphReleasedEvent.WaitFor(100)) return true;
        FResyncEvent.Set();
        if (GiveUpWaitingForThread()) return false;
        // 51 waits of 100 ms make the 5.1 s named in the message.
        if (++TimeOuts >= 51) {
            Log(PlayerName() + QStringLiteral(".D3D_Reset: the graph was not released within 5.1 s"));
            return false;
        }
        // D3D_Init ran meanwhile and the thread may keep its graph, so waiting on would be
        // pointless; the present state is the answer.
        if (FPLayerGraphEnabled) return FPlayerIdleAndGraphReleasedEvent.IsSet();
    }
}

// FStepBegan is 0 while the thread waits between steps and otherwise holds the tick at which the
// step began. With a start at 5000 and a tick count of 25000 the step has lasted 20000 ms, which
// is compared with the limit. A finished thread is not stuck.
bool TQMX_VideoOnTexture_Player::ThreadStuck() const {
    const int64_t Began = FStepBegan.load();
    return Began != 0 && !Finished() && GlobalGetTickCount() - Began >= int64_t(PlayerStopLimitMS());
}

// Asked in the waiting loops of other threads. The exchange lets one line per stuck step into the
// log, however often and from wherever it is asked; WaitBetweenSteps arms it again.
bool TQMX_VideoOnTexture_Player::GiveUpWaitingForThread() {
    if (!ThreadStuck()) return false;
    if (!FStuckLogged.exchange(true))
        Log(PlayerName() + QStringLiteral(": the player thread did not come back from its step within %1 s (held in "
                                          "a media-library call); not waiting for it")
                               .arg(PlayerStopLimitMS() / 1000));
    return true;
}

// The one place where the thread counts as idle, so long waits should go through here or
// ThreadStuck will count them as part of a step. Returns true when woken and false on a time-out.
// It leaves FResyncEvent set, and the caller resets it.
bool TQMX_VideoOnTexture_Player::WaitBetweenSteps(uint32_t TimeOutMS) {
    FStepBegan = 0;
    FStuckLogged = false;
    const bool Woken = FResyncEvent.WaitFor(TimeOutMS);
    // At least 1, because 0 means idle and a tick count of 0 would hide a running step.
    FStepBegan = std::max<int64_t>(1, GlobalGetTickCount());
    return Woken;
}

// Only asks the thread to end and returns at once. The frame event is set too, so that a delivery
// waiting for the other side does not hold up the stop.
void TQMX_VideoOnTexture_Player::RequestStop() {
    Terminate();
    FResyncEvent.Set();
    if (FSyncEvent_FrameProcessedReadyToContinue) FSyncEvent_FrameProcessedReadyToContinue->Set();
}

void TQMX_VideoOnTexture_Player::LeftRunning() {
    // Its owner's count, the renderer's list and the command's data object
    // go before it; the thread finds none of them when it comes back.
    {
        std::lock_guard Guard(FNumPlayersBusyLock);
        FNumPlayersBusy = nullptr;
    }
    // The exchange makes sure that the player is taken out of the renderer's list once, whether
    // this or Unload comes first.
    if (FRegisteredWithRenderer.exchange(false)) CallIfSet(RendererServices().VideoPlayerRemove, this);
    FEnabledEvent.Reset();
    ForgetAssignedDataObject();
}

// Asks with a time-out of 0, so it does not wait for a state change. False also stands for no
// graph and for a failed query.
bool TQMX_VideoOnTexture_Player::GraphRunning() {
    DShow::TDSGraphState S = DShow::TDSGraphState::Stopped;
    std::shared_ptr<DShow::TDSGraph> G;
    GetGraph(G);
    return G && Succeeded(G->GetState(0, S)) && S == DShow::TDSGraphState::Running;
}

// --- device --------------------------------------------------------------------

HRESULT TQMX_VideoOnTexture_Player::CheckD3D12Device(bool AllowChange, bool ReleaseDevice) {
    // Three uses: releasing the device, checking that the renderer still has the bound one, and
    // binding the current one. The release comes before the renderer's device is looked up and so
    // works without one.
    auto R = VideoRenderer();
    if (ReleaseDevice) {
        FBoundDevice.reset();
        if (R) R->SetD3DDevice(nullptr, true);
        return S_OK;
    }
    const zelgpu::TGpuDevicePtr Device = CallOr(RendererServices().RendererGpuDevice, nullptr);
    // Pure check, nothing is changed. A missing or exchanged device fails, which Execute answers
    // by unloading the source.
    if (!AllowChange) return Device && Device == FBoundDevice ? S_OK : E_FAIL;
    if (!Device) return E_FAIL;
    FBoundDevice = Device;
    // The device is remembered even without a filter renderer, because the reader way has none and
    // the check above compares with FBoundDevice.
    return R ? R->SetD3DDevice(Device, true) : S_OK;
}

// --- the thread ------------------------------------------------------------------

void TQMX_VideoOnTexture_Player::Execute() {
    // One pass of the outer loop is one life of a source: wait, build the graph, take over data,
    // load, play in the inner loop, unload. A return inside a step's function leaves that step,
    // not the thread; the outer loop then starts its next pass.
    RegisterCurrentThreadName(PlayerName());
    FStepBegan = std::max<int64_t>(1, GlobalGetTickCount());
    FExecute_Result = 0;
    FStatus = msClosed;
    // Runs one step and logs what it throws. As the steps are nested, an exception while playing
    // costs one turn of the playing loop, and one while loading still reaches the unloading after
    // it.
    auto Guarded = [this](const QString& Where, const std::function<void()>& Step) {
        try {
            Step();
        } catch (const std::exception& E) {
            Log(PlayerName() + Where + E.what());
        } catch (...) {
            Log(PlayerName() + Where + QStringLiteral("unknown"));
        }
    };
    while (!Terminated()) {
        Guarded(QStringLiteral(" exception(outer): "), [&] {
            // An idle thread looks up every 10 s and goes back to waiting, unless it is ending or
            // a quiet reload of a given-up source has become due.
            while (!WaitBetweenSteps(10000) && !Terminated() && !GivenUpReloadDue()) {
            }
            // Reset before the state is looked at: a request made from here on sets the event
            // again and the next wait returns at once.
            FResyncEvent.Reset();
            // The graph is not allowed, after D3D_Reset, or the thread is ending. Everything is
            // released first and the events are set afterwards, since they let the waiting caller
            // go on.
            if (!FPLayerGraphEnabled || Terminated()) {
                ReleaseGraph(true, true);
                FPlayerIdleAndUnloadedEvent.Set();
                if (!FGraph) FPlayerIdleAndGraphReleasedEvent.Set();
                return;
            }
            // The graph is built even for a disabled player, so that it is ready when a source is
            // to be opened.
            if (!FGraph) BuildVideoGraph();
            if (!FGraph && !FMF_SourceReaderEx)
                FPlayerIdleAndGraphReleasedEvent.Set();
            else
                FPlayerIdleAndGraphReleasedEvent.Reset();
            bool Pending = false;
            {
                std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
                Pending = FNeedsUpdateStreamingMediaDataObject;
            }
            // Taken over for a disabled player as well, so requests do not pile up until it is
            // enabled.
            if (Pending) UpdateCurrentData();
            UnloadIfDue();
            // Answers a waiting SetEnabled(false) when there was no source to unload. The device
            // is let go before the event, so the caller does not go on while it is still bound.
            if (!FSource && (!GetEnabled() || Terminated()) && !FPlayerIdleAndUnloadedEvent.IsSet()) {
                CheckD3D12Device(true, true);
                FPlayerIdleAndUnloadedEvent.Set();
            }
            // Without a graph the graph way cannot load; the reader way needs none.
            if ((!FGraph && !FVideoUseMediaFoundationEngine) || Terminated()) return;
            Guarded(QStringLiteral(" exception(immediate): "), [&] {
                if (!GetEnabled()) return;
                if (Failed(CheckD3D12Device(true, false))) return;
                // Needed even without a request: WaitForReloadPause compares the own source name
                // with the one given up on, and a new source may skip the pause.
                UpdateCurrentData();
                if (!WaitForReloadPause()) return;
                FSeekCurrentFlag = FSeekStopFlag = false;
                FExecute_Result = OpenSource();
                if (FPlayerLoaded && Succeeded(FExecute_Result.load())) {
                    // The count at the start of this load. StartPauseOrSync takes the graph as
                    // recovered once more frames than this have arrived, so frames from before do
                    // not count.
                    if (const auto R = VideoRenderer()) FFramesAtLoad = R->FramesReceived();
                    // A second time, because the play range depends on the media's duration, which
                    // OpenSource has just found out.
                    UpdateCurrentData();
                    FNextUpdateTime = GlobalGetTickCount() + 5000;
                    FResyncEvent.Set();
                } else {
                    // The failed load has set the event through Unload. It is cleared so that the
                    // wait really slows down the next attempt, by up to a second.
                    FResyncEvent.Reset();
                    WaitBetweenSteps(1000);
                }
                // Plays until the player is disabled, a reload is asked for, the source is gone or
                // the thread ends. The conditions are tested again inside, as they may change
                // during the wait.
                while (GetEnabled() && !FNeedsVideoReLoad && FPlayerLoaded && !Terminated()) {
                    Guarded(QStringLiteral(" exception(innner.outer): "), [&] {
                        // The reading step runs every 5 ms at least.
                        WaitBetweenSteps(FMF_SourceReaderEx ? 5 : 5000);
                        FResyncEvent.Reset();
                        Guarded(QStringLiteral(" exception(inner): "), [&] {
                            if (!FPlayerLoaded || FNeedsVideoReLoad || !GetEnabled() || Terminated() ||
                                (!FGraph && !FMF_SourceReaderEx)) {
                                Unload();
                            } else if (Failed(CheckD3D12Device(false, false))) {
                                // The renderer's device is gone or another one. Unloading ends the
                                // playing loop and wakes the thread, and the next pass loads the
                                // source with the new device.
                                Unload();
                            } else {
                                bool Update = false;
                                {
                                    std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
                                    Update = FNeedsUpdateStreamingMediaDataObject;
                                }
                                // Without a request the data are still checked every 5 s, which is
                                // how a change of the source itself is noticed.
                                if (Update || GlobalGetTickCount() >= FNextUpdateTime) {
                                    UpdateCurrentData();
                                    FNextUpdateTime = GlobalGetTickCount() + 5000;
                                }
                                // A source that is about to be replaced is not synchronised any
                                // more; the event makes the following wait return at once.
                                if (FNeedsVideoReLoad) {
                                    FResyncEvent.Set();
                                } else {
                                    // Set after the device and data checks have passed, so
                                    // SetEnabled(true) returns when the source is really in its
                                    // playing loop.
                                    FPlayerReadyAndLoadedEvent.Set();
                                    if (FMF_SourceReaderEx)
                                        MF_ReadingStep();
                                    else
                                        StartPauseOrSync();
                                }
                            }
                            bool Again = false;
                            {
                                std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
                                Again = FNeedsUpdateStreamingMediaDataObject;
                            }
                            // The event was reset at the start of the step, so a request still
                            // open has to set it again or it would wait for the next time-out.
                            if (FNeedsVideoReLoad || Again) FResyncEvent.Set();
                        });
                    });
                }
            });
            // S_FALSE means that nothing had to be unloaded, and then the result of the load or
            // the last step stays.
            const HRESULT Unloaded = UnloadIfDue();
            if (Unloaded != S_FALSE) FExecute_Result = Unloaded;
            FGetState_Result = 0;
            // Set after a failed load too, which spares SetEnabled(true) its full waiting time.
            FPlayerIdleAndUnloadedEvent.Set();
        });
    }
    // The final release, for the case that the loop ended without one. All three states are then
    // announced, so that no caller keeps waiting for a thread that has ended.
    Guarded(QStringLiteral(".ReleaseGraph exception: "), [&] { ReleaseGraph(true, true); });
    FPlayerReadyAndLoadedEvent.Reset();
    FPlayerIdleAndUnloadedEvent.Set();
    FPlayerIdleAndGraphReleasedEvent.Set();
    FStepBegan = 0;
    // The destructor waits for this, so the graph and the source must have been released before
    // it.
    FPlayerExecuteFinishedEvent.Set();
    Log(PlayerName() + QStringLiteral(".Released"));
}

// --- data update -------------------------------------------------------------------

void TQMX_VideoOnTexture_Player::UpdateCurrentData() {
    // Brings the private data object in line with the source and the command, decides between a
    // reload and a mere change of values, and refreshes what the position calculation uses.
    // Without a source filter the old range is dropped first; it is computed again below unless a
    // reload is due.
    if (!FSource) {
        std::lock_guard Guard(FCalcActualPositionCS);
        FFollow.Position_Anfang = FFollow.Position_Ende = 0;
    }
    // An ending thread loads nothing more: open requests are dropped and the player counts as
    // disabled.
    if (Terminated()) {
        FEnabledEvent.Reset();
        FNeedsVideoReLoad = false;
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        FNeedsUpdateStreamingMediaDataObject = false;
        return;
    }
    // The request is taken before the command's data are read: one made
    // while this update runs is the next update's, not lost with this one.
    {
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        FNeedsUpdateStreamingMediaDataObject = false;
    }
    const QString Head = QStringLiteral("Videoplayer[%1: ").arg(FID);
    TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
    const bool Loaded = FPlayerLoaded;
    // The own data's check may read the source through the media library,
    // which can take long: it runs outside the command's lock, which the
    // owner takes to let go of the command.
    try {
        // A loaded source whose data changed must be opened again. Before the load the fresh data
        // are simply used by the coming OpenSource.
        if (Own->CheckForUpdate()) {
            if (Loaded) {
                Log(Head + FCurrentSourceNameDescr + QStringLiteral("], PLAYING, MediaData updated -> RELOADING..."));
                FNeedsVideoReLoad = true;
            } else {
                Log(Head + FCurrentSourceNameDescr + QStringLiteral("], LOADING, MediaData updated..."));
            }
        }
    } catch (const std::exception& E) {
        Log(PlayerName() + QStringLiteral(" UpdateCurrentData() exception: ") + E.what());
    }
    AssignedStreamingMediaDataObject_Lock();
    try {
        TQMX_StreamingMediaDataObject* Assigned = FAssigned_StreamingMediaDataObject;
        // Data are copied from a command other than the own object, and only while the player has
        // an address.
        if (Assigned && Assigned != Own && FAssignedAddress >= 0) {
            // The same source with known stream infos but differing data: copied and reloaded.
            // Names are compared without case, so Clip.mp4 and clip.MP4 are one source. The flags
            // given to SameDataAs here differ from those in the branch below, which handles the
            // remaining differences.
            if (Loaded && Own->VideoSourceStreamInfos() != Global_EmptyMediaStreamInfos &&
                Own->SourceType() == Assigned->SourceType() &&
                Own->SourceName().compare(Assigned->SourceName(), Qt::CaseInsensitive) == 0 &&
                !Own->SameDataAs(Assigned, true, true, false, false)) {
                Log(Head + FCurrentSourceNameDescr +
                    QStringLiteral("], MediaData differs from command -> RELOADING..."));
                if (Assigned->Force_CheckForUpdate_OwningsCommandsStreamingMediaData())
                    Log(Head + FCurrentSourceNameDescr +
                        QStringLiteral("], MediaData differs from command -> Forced check command Update..."));
                Own->CopyDataFrom(Assigned, true, true, false);
                FNeedsVideoReLoad = true;
            } else if (!Own->SameDataAs(Assigned, false, true, false, false)) {
                Log(Head + FCurrentSourceNameDescr +
                    QStringLiteral("], MediaData differs from command -> Updating from command..."));
                // Another source, or one without stream infos yet, needs a reload. Otherwise the
                // new values are copied and take effect while the video goes on playing.
                if (Own->VideoSourceStreamInfos() == Global_EmptyMediaStreamInfos ||
                    Own->SourceType() != Assigned->SourceType() ||
                    Own->SourceName().compare(Assigned->SourceName(), Qt::CaseInsensitive) != 0) {
                    FNeedsVideoReLoad = true;
                    Log(Head + FCurrentSourceNameDescr +
                        QStringLiteral("], MediaData.SOURCE settings differ from command -> RELOADING..."));
                }
                // Compared before the copy, because afterwards both objects are alike and the
                // difference could not be seen.
                const bool MultibufferDiffers = !Own->SameMultibufferDataAs(Assigned);
                Own->CopyDataFrom(Assigned, true, true, false);
                if (MultibufferDiffers) {
                    Log(Head + FCurrentSourceNameDescr +
                        QStringLiteral("], MediaData.Multibuffer settings differ from command -> Adjusting..."));
                    AdjustMultibufferSettings();
                }
            }
        } else if (!Assigned && Loaded && !FNeedsVideoReLoad) {
            // The command is gone. The own data are emptied and the reload flag ends the playing
            // loop, so the source is unloaded.
            Own->ResetData(true);
            FNeedsVideoReLoad = true;
            Log(Head + FCurrentSourceNameDescr +
                QStringLiteral("], MediaData reset from (deleted) command -> UN-/RELOADING..."));
        }
        // What the render thread draws by.
        FDrawTechnique = int(Own->FVideo_FrameBlendingTechnique);
        FDrawStereo = int(Own->FVideo_3DStereoTechnique);
        // While a reload is due, the own data already describe the next source. The values of the
        // loaded one stay until the update that follows OpenSource.
        if (!FNeedsVideoReLoad) {
            std::lock_guard Guard(FCalcActualPositionCS);
            FUseLiveClock = Own->FUseLiveClock;
            TQMX_PositionSollInput& F = FFollow;
            F.UseLiveClock = FUseLiveClock;
            // A live clock has no start within the show, so start and offset are 0.
            F.CurrentStartOffsetTime = FUseLiveClock ? 0 : Own->StartOffsetTime();
            F.CurrentStartPos = FUseLiveClock ? 0 : Own->StartPos();
            F.PlaybackRate = Own->PlaybackRate();
            F.PlayToPos = Own->PlayToPos();
            F.CurrentPlayFromPos = Own->PlayFromPos();
            FCurrentPlayToPos = Own->PlayToPos();
            TQMX_MediaStreamInfos* Video = Own->VideoSourceStreamInfos();
            F.VideoDuration = Video ? Video->FDuration : 0;
            const int64_t Duration = FMediaDuration;
            if (Own->SourceType() == smstFileNameURL) {
                // Works out the range of the media to play. Example without a live clock: 100 s
                // long, played from 10 s, no end given, 30 s in the show at rate 2. The end
                // becomes 100 s, the show uses up 60 s of media, so the end drops to 70 s and the
                // range is 10 to 70 s.
                int64_t Ende = FCurrentPlayToPos;
                if (!FUseLiveClock) {
                    // No end, or one behind the media's end, means the media's end. With an
                    // unknown duration of 0 the given value stays.
                    if (Duration > 0 && (Ende < 1 || Ende > Duration)) Ende = Duration;
                    if (F.CurrentPlayFromPos < FCurrentPlayToPos && FCurrentPlayToPos < Ende) Ende = FCurrentPlayToPos;
                    // An end at or before the start collapses to the start, which leaves a single
                    // position instead of a reversed range.
                    if (Ende > 0 && Ende <= F.CurrentPlayFromPos) Ende = F.CurrentPlayFromPos;
                    const int64_t L = int64_t(double(Own->DurationStartToEndPos()) * std::fabs(Own->PlaybackRate()));
                    // An end of 0 is still open here, as neither an end nor a duration was known;
                    // then the length in the show alone sets it.
                    if (L > 0 && (Ende == 0 || Ende > F.CurrentPlayFromPos + L)) Ende = F.CurrentPlayFromPos + L;
                } else if (Duration > 0) {
                    // A live clock plays the whole media whatever end the command names; with an
                    // unknown duration the given end stays.
                    Ende = Duration;
                }
                // Negative ends become 0, which the users of the range read as no end.
                F.Position_Ende = std::max<int64_t>(0, Ende);
                F.Position_Anfang = F.CurrentPlayFromPos;
                // Keeps start and end in order. With a live clock, a start at 8 s and a duration
                // of 5 s, both become 5 s.
                if (F.Position_Ende > 0 && F.Position_Ende < F.Position_Anfang) F.Position_Anfang = F.Position_Ende;
            } else {
                // Sources other than files and URLs have no range to seek in.
                F.Position_Anfang = F.Position_Ende = 0;
            }
        }
        // Up to date unless a request came meanwhile (its trigger reset the
        // event, and the next update answers it).
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        if (!FNeedsUpdateStreamingMediaDataObject) FMediaDataUpdtodateEvent.Set();
    } catch (const std::exception& E) {
        Log(PlayerName() + QStringLiteral(" UpdateCurrentData() exception: ") + E.what());
        // Tried again with the next step, as before the request was taken.
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        FNeedsUpdateStreamingMediaDataObject = true;
    }
    AssignedStreamingMediaDataObject_UnLock();
}

// --- graph -------------------------------------------------------------------------

HRESULT TQMX_VideoOnTexture_Player::BuildVideoGraph() {
    // The reader way uses no filter graph. One left over is released, while a reader in use is
    // spared by the second argument.
    if (FVideoUseMediaFoundationEngine) {
        if (FGraph) ReleaseGraph(true, false);
        return S_OK;
    }
    if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Building Graph]"));
    HRESULT Result = S_OK;
    try {
        if (!FGraph) {
            // Created before the lock is taken, so that the render thread is held up just for the
            // exchange of the pointer.
            auto Graph = std::make_shared<DShow::TDSGraph>();
            std::lock_guard Guard(FRendererLock);
            FGraph = std::move(Graph);
        }
        std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
        if (!R) {
            R = TQMX_VideoRenderFilter::Create(Result);
            // After a failed creation no half-made renderer is kept, and Result carries the reason
            // to the caller.
            if (Failed(Result)) R.reset();
            std::lock_guard Guard(FRendererLock);
            FQMX_VideoRenderer = R;
        }
        // A filter of the own renderer's name left in a reused graph goes.
        if (DShow::TDSFilterRef Other = FGraph->FindFilterByName(cOwnVideoRendererGraphName))
            if (!R || Other != R->Filter()) FGraph->RemoveFilter(Other);
        if (R) {
            // Tied to the player before it joins the graph, so that it knows whom to call when
            // frames arrive.
            R->SetPlayer(this);
            // The wish may have been set before there was a renderer, so each build hands it over
            // again.
            R->SetUseMultibufferEngine(FWantMultibufferEngine.load());
            // The manager is optional; without it the filter goes directly into the graph, under
            // the same name.
            Result = Global_streamingMEDIAObjectsManager ? Global_streamingMEDIAObjectsManager->CheckAddFilterToGraph(
                                                               FGraph.get(), R->Filter(), cOwnVideoRendererGraphName)
                                                         : FGraph->AddFilter(R->Filter(), cOwnVideoRendererGraphName);
        } else if (Succeeded(Result)) {
            // Creation claimed success but gave no renderer. Without one the graph is of no use,
            // so this counts as a failure.
            Result = E_FAIL;
        }
    } catch (const std::exception& E) {
        if (VideoInfoMode())
            AddToVideoInfoStr(QStringLiteral("[Buildgraph exception: ") + E.what() +
                              ",  Result: " + videoResultText(Result) + "]");
        return Result;
    }
    if (VideoInfoMode()) AddToVideoInfoStr("[Buildgraph: " + videoResultText(Result) + "]");
    return Result;
}

// Releases the reader, the graph or both, together with the device. An exception is logged and the
// pointers are dropped all the same, so true does not mean that each step worked.
bool TQMX_VideoOnTexture_Player::ReleaseGraph(bool ReleaseGraphAndBuilder, bool ReleaseReader) {
    try {
        if (ReleaseReader && FMF_SourceReaderEx) Unload();
        if (ReleaseGraphAndBuilder) {
            if (FGraph) {
                Unload();
                if (Terminated())
                    Log(QStringLiteral("Shutting down... (Releasing ZEL-realtimeRenderer: releasing "
                                       "video-engine[filtergraph.%1])...")
                            .arg(FID));
                else if (VideoInfoMode())
                    AddToVideoInfoStr(QStringLiteral("[Releasing filtergraph]"));
                FResyncEvent.Set();
                // The clock is taken away before the graph is stopped and emptied.
                Check_ReferenceClock(true);
                FGraph->Stop();
                for (const auto& F : FGraph->EnumFilters()) FGraph->RemoveFilter(F);
            }
        }
        // After the graph stopped (see Unload).
        CheckD3D12Device(true, true);
    } catch (const std::exception& E) {
        Log(QStringLiteral("TQMX_VideoOnTexture_Player.ReleaseGraph() Exception: ") + E.what());
    }
    if (ReleaseGraphAndBuilder) {
        SetSource(nullptr);
        std::shared_ptr<TQMX_VideoRenderFilter> R;
        std::shared_ptr<DShow::TDSGraph> G;
        {
            // Moved out under the lock and destroyed after it: taking a graph apart can last, and
            // the render thread wants this lock for each frame.
            std::lock_guard Guard(FRendererLock);
            R = std::move(FQMX_VideoRenderer);
            G = std::move(FGraph);
        }
        G.reset();
        // A renderer somebody still holds calls this player no more.
        if (R) R->SetPlayer(nullptr);
        R.reset();
    }
    return true;
}

// S_FALSE says there was nothing to do, which Execute tells apart from the result of a real
// Unload.
HRESULT TQMX_VideoOnTexture_Player::UnloadIfDue() {
    if ((FPlayerLoaded || FSource) && (!GetEnabled() || FNeedsVideoReLoad || Terminated())) return Unload();
    return S_FALSE;
}

// Takes the loaded source apart but keeps the graph object and the renderer for the next load.
// Each part has its own exception handling, so a failure in one does not keep the others from
// being released. E_FAIL reports a failure at the reader or the device; one at the graph is just
// logged.
HRESULT TQMX_VideoOnTexture_Player::Unload() {
    // A call made while an unload is running returns at once. The flag also makes GetReady false.
    if (FUnloading.exchange(true)) return S_OK;
    HRESULT Result = S_OK;
    FPlayerReadyAndLoadedEvent.Reset();
    if (VideoInfoMode()) SetVideoInfoStr(QStringLiteral("[Unload]"));
    if (FPlayerLoaded)
        if (const auto R = VideoRenderer())
            Log(PlayerName() +
                QStringLiteral(": %1 frames shown, %2 delivered, %3 dropped; Unload(")
                    .arg(R->FramesShown())
                    .arg(R->FramesDelivered())
                    .arg(R->FramesDropped()) +
                FCurrentSourceNameDescr + u')');
    // Cleared before anything is released: GetReady turns false and new calls of
    // RenderNewVideoFrame stop at their first test.
    FPlayerLoaded = false;
    try {
        MF_ReleaseSourceReader();
    } catch (const std::exception& E) {
        Log(PlayerName() + " Unload(" + FCurrentSourceNameDescr + ") exception: " + E.what());
        Result = E_FAIL;
    }
    if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Unload: Clearing]"));
    SetSource(nullptr);
    FCanSeek = false;
    try {
        if (FGraph) {
            FGraph->Stop();
            // The renderer is removed with the rest, which is why OpenSource adds it to the graph
            // again.
            for (const auto& F : FGraph->EnumFilters()) FGraph->RemoveFilter(F);
        }
    } catch (const std::exception& E) {
        Log(PlayerName() + " Unload(" + FCurrentSourceNameDescr + ").ReleaseGraph exception: " + E.what());
    }
    // The device goes once the reader's thread has ended and the graph
    // stands: a decoder still streaming would find its buffer pool
    // decommitted under it in the middle of a frame.
    try {
        CheckD3D12Device(true, true);
    } catch (const std::exception& E) {
        Log(PlayerName() + " Unload(" + FCurrentSourceNameDescr + ") exception: " + E.what());
        Result = E_FAIL;
    }
    FStatus = msClosed;
    {
        std::lock_guard Guard(FVideoInfoStr_CS);
        FCurrentSourceName.clear();
    }
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        // An end and a start of 0 mean no range. The play-from and play-to positions go to -1, so
        // nothing of this source reaches the next one's target before UpdateCurrentData fills
        // them.
        FFollow.Position_Anfang = FFollow.Position_Ende = 0;
        FFollow.CurrentStartOffsetTime = 0;
        FFollow.CurrentPlayFromPos = -1;
        FCurrentPlayToPos = -1;
    }
    PositionIst = 0;
    FPositionSoll = 0;
    PositionSoll_Last = 0;
    // Nothing drawn stays with the source: the position, the stereo use
    // and the copies still queued.
    FCachedActualStreamPosition_Shifted = 0;
    FStereo3D_InUse = false;
    FIsInSync = false;
    FCopier.Flush(10000);
    if (auto R = VideoRenderer()) R->ResetDelivery();
    FUnloading = false;
    // Forgets a failed state query, so that a failure after the next load is logged again.
    FGetState_Result = 0;
    if (FRegisteredWithRenderer.exchange(false)) CallIfSet(RendererServices().VideoPlayerRemove, this);
    FIsBusy = false;
    FStartUpSequenceDone = false;
    if (VideoInfoMode()) AddToVideoInfoStr("[Unload done. Result: " + videoResultText(Result) + "]");
    // Lets Execute go on at once, to load again or to answer a waiting caller, without sitting out
    // its wait.
    FResyncEvent.Set();
    return Result;
}

// Opens the own data object's source and puts the player into the stopped state; playing begins
// with StartPauseOrSync or MF_ReadingStep. A failure is cleaned up by Unload here, so the caller
// needs no clean-up, and the result is then a failure code.
HRESULT TQMX_VideoOnTexture_Player::OpenSource() {
    FIsBusy = true;
    FStatus = msClosed;
    FMediaDuration = 0;
    PositionIst = 0;
    FPositionSoll = 0;
    PositionSoll_Last = 0;
    FVideoAvgRasterTimeFromMedia = 0;
    // -1 stands for not seeked yet. Together with the next line it makes sure that the first seek
    // of this source is not skipped as a repetition.
    FSeeked_ActualPosition = -1;
    FPositionChangedAfterSeek = true;
    FUseGetPositions = true;
    HRESULT Result = E_FAIL;
    TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
    if (auto R = VideoRenderer()) R->SetUseMultibufferEngine(FWantMultibufferEngine.load());
    if (GetEnabled() && !Terminated() && Own->Lock()) {
        try {
            // Cleared before the source is opened, so that a reload asked for during the load is
            // noticed by the test at the end.
            FNeedsVideoReLoad = false;
            {
                std::lock_guard Guard(FVideoInfoStr_CS);
                FCurrentSourceName.clear();
                FCurrentSourceNameDescr.clear();
            }
            {
                std::lock_guard Guard(FCalcActualPositionCS);
                FFillWindow.Window.Drop();
            }
            Result = DShow::E_ABORT;
            // No video is wanted from this source. It counts as loaded under its name, without
            // filters, a reader or an entry in the renderer's list.
            if (!Own->StreamVideo()) {
                std::lock_guard Guard(FVideoInfoStr_CS);
                FCurrentSourceName = Own->SourceName();
                FCurrentSourceNameDescr = Own->SourceName();
                FPlayerLoaded = true;
                Result = S_OK;
            } else {
                Result = E_FAIL;
                const QString Name = Own->SourceName();
                const zelgpu::TGpuDevicePtr Device = CallOr(RendererServices().RendererGpuDevice, nullptr);
                // Opening needs a name, the renderer's device and either the reader engine or a
                // graph with a renderer; otherwise E_FAIL stays.
                if (!Name.isEmpty() && Device && (FVideoUseMediaFoundationEngine || (FGraph && VideoRenderer()))) {
                    BusyChange(+1);
                    if (VideoInfoMode()) {
                        QString Text = "[Opening: " + QFileInfo(Name).fileName();
                        if (Own->SourceIndex() >= 0)
                            Text += QStringLiteral(" (SourceIndex: %1)").arg(Own->SourceIndex());
                        SetVideoInfoStr(Text);
                    }
                    bool ReaderWay = false;
                    if (FVideoUseMediaFoundationEngine) {
                        if (!DShow::InitPlatformMedia()) {
                            // This result also keeps the graph way below from being tried, so the
                            // load ends as failed.
                            Result = cVideoMFNotAvailable;
                        } else {
                            // The reader way first; what fails there is
                            // released and the graph way takes over.
                            Result = MF_OpenSourceReader(Own, Name);
                            ReaderWay = Succeeded(Result);
                            if (!ReaderWay) {
                                Log(PlayerName() + QStringLiteral(".MF_SourceReader(") + Name + QStringLiteral("): ") +
                                    videoResultText(Result) + QStringLiteral(" -> DirectShow graph"));
                                MF_ReleaseSourceReader();
                                // From here on BuildVideoGraph and StartPauseOrSync work the graph
                                // way, which they refuse while the flag is set.
                                FVideoUseMediaFoundationEngine = false;
                            }
                        }
                    }
                    {
                        std::lock_guard Guard(FVideoInfoStr_CS);
                        FCurrentSourceName = Name;
                        FCurrentSourceNameDescr = QFileInfo(Name).fileName();
                    }
                    if (ReaderWay) {
                        // Comes after the opening, because the buffer's sizes depend on the
                        // source's frame rate.
                        AdjustMultibufferSettings();
                        FIsCaptureSource = false;
                        FMediaDataUpdtodateEvent.Set();
                        if (!FCanSeek && VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[NO Seeking support]"));
                        if (VideoInfoMode()) AddToVideoInfoStr(" Result: " + videoResultText(Result) + "]");
                        Result = S_OK;
                    } else if (Result != cVideoMFNotAvailable) {
                        // The graph way.
                        Result = S_OK;
                        // With the reader engine no graph was built earlier, so after its failure
                        // one is made now. The new renderer has no device yet and gets it here, as
                        // the binding in Execute found no renderer.
                        if (!FGraph || !VideoRenderer()) {
                            FStatus = msClosed;
                            FPLayerGraphEnabled = true;
                            Result = BuildVideoGraph();
                            if (Succeeded(Result)) Result = CheckD3D12Device(true, false);
                            FStartUpSequenceDone = false;
                        }
                        std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
                        if (Succeeded(Result) && R) {
                            Result = Global_streamingMEDIAObjectsManager
                                         ? Global_streamingMEDIAObjectsManager->CheckAddFilterToGraph(
                                               FGraph.get(), R->Filter(), cOwnVideoRendererGraphName)
                                         : FGraph->AddFilter(R->Filter(), cOwnVideoRendererGraphName);
                            // The name is taken when the renderer is still in the graph, and that
                            // is the state wanted here.
                            if (Result == DShow::VFW_E_DUPLICATE_NAME) Result = S_OK;
                        }
                        AdjustMultibufferSettings();
                        const bool Capture = Own->SourceType() == smstCaptureDevice;
                        FIsCaptureSource = Capture;
                        FUsesClock = !Capture && !Name.startsWith(QStringLiteral("ndi://"));
                        if (Succeeded(Result)) {
                            TQMX_MediaInformator* Inf = Own->MediaInformator();
                            // Without known video streams the build has to find the stream infos
                            // as well; with them it can use what is there.
                            const bool NeedInfos = !Inf || Inf->VideoStreamCount() == 0;
                            Result = Inf ? Inf->BuildRenderGraph(this, false, true, !NeedInfos, NeedInfos) : E_FAIL;
                            // A DirectSound renderer got into the graph. All filters but the own
                            // renderer are removed and the graph is built again with the arguments
                            // for known stream infos.
                            if (Result == S_OK &&
                                TQMX_MediaInformator::FindFilterInGraph(FGraph.get(), DShow::CLSID_DSoundRender)) {
                                FGraph->Stop();
                                for (const auto& F : FGraph->EnumFilters())
                                    if (!R || F != R->Filter()) FGraph->RemoveFilter(F);
                                Result = Inf->BuildRenderGraph(this, false, true, true, false);
                            }
                        }
                        if (VideoInfoMode()) AddToVideoInfoStr(" Result: " + videoResultText(Result) + "]");
                        // A partly rendered graph is accepted, for example when one stream of the
                        // file found no decoder but the video did.
                        if (Result == S_OK || Result == VFW_S_PARTIAL_RENDER_VR) {
                            FFilterState = DShow::TDSGraphState::Stopped;
                            FMediaDataUpdtodateEvent.Set();
                            TQMX_MediaStreamInfos* Video = Own->VideoSourceStreamInfos();
                            const double Fps = Video ? Video->FFrameRate : 0.0;
                            // The time of one frame: 25 frames per second give 400000 units, or 40
                            // ms. Rates of 1 and below count as unknown and give 0.
                            FVideoAvgRasterTimeFromMedia = Fps > 1.0 ? int64_t(10000000.0 / Fps) : 0;
                            if (R && Fps > 1.0) R->FFrameTimeDeltaFromPlayerMS = float(1000.0 / Fps);
                            // Files and URLs seek; capture devices run on their own.
                            FCanSeek = FUsesClock;
                            if (!FCanSeek && VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[NO Seeking support]"));
                            int64_t Duration = 0;
                            // The graph's answer comes first, then the duration from the stream
                            // infos. 0 means unknown and leaves the play range open at its end.
                            if (Failed(FGraph->GetDuration(Duration)) || Duration <= 0)
                                Duration = Video && Video->FDuration > 0 ? Video->FDuration : 0;
                            FMediaDuration = Duration;
                            // A partial rendering becomes S_OK as well, since the test for a
                            // loaded player below accepts nothing else.
                            Result = S_OK;
                        }
                    }
                    BusyChange(-1);
                }
            }
        } catch (const std::exception& E) {
            if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Exception: ") + E.what() + "]");
            Result = E_FAIL;
        }
        FResyncEvent.Set();
        // Success alone is not enough: there must be a source filter or a reader, unless no video
        // is wanted.
        FPlayerLoaded = Result == S_OK && (FSource || FMF_SourceReaderEx || !Own->StreamVideo());
        if (FPlayerLoaded) {
            std::lock_guard Guard(FVideoInfoStr_CS);
            if (FMediaDuration > 0)
                FCurrentSourceNameDescr += QStringLiteral(" (%1 ms)").arg(FMediaDuration.load() / 10000);
            if (FMF_SourceReaderEx) FCurrentSourceNameDescr += QStringLiteral("\r\n [MF_GPU_DX]");
        }
        if (VideoInfoMode()) AddToVideoInfoStr("[Opening Source Result: " + videoResultText(Result) + "]");
        if (!FPlayerLoaded) FResyncEvent.Reset();
        Own->UnLock();
    }
    // A reload asked for during the load counts as a failure too, because what was opened is
    // already out of date.
    if (!FPlayerLoaded || Failed(Result) || FNeedsVideoReLoad) {
        Log(PlayerName() + QStringLiteral(".OpenSource(") + Own->SourceName() + QStringLiteral(") failed: ") +
            videoResultText(Result));
        Unload();
        // The opening itself went well but cannot be used, so the caller must not get a success
        // code.
        if (Succeeded(Result)) Result = E_UNEXPECTED;
        return Result;
    }
    FStatus = msStopped;
    // With frame-by-frame delivery the player stays out of the renderer's list, as the owner of
    // the two events takes the frames. The exchange prevents a second entry.
    if (Own->StreamVideo() && !FSyncFrameDeliveryMode && !FRegisteredWithRenderer.exchange(true))
        CallIfSet(RendererServices().VideoPlayerAdd, this);
    FIsBusy = false;
    return Result;
}

// Result goes both ways: it brings in the outcome of the state change and leaves with the graph's
// state query. A failure brought in costs a second's pause and a wake-up, which keeps repeated
// failures from spinning. A TimeOut of 0 asks once without waiting.
HRESULT TQMX_VideoOnTexture_Player::WaitForFilterState(HRESULT& Result, uint32_t TimeOut) {
    if (Failed(Result)) {
        if (VideoInfoMode()) AddToVideoInfoStr("[" + videoResultText(Result) + "]");
        videoPlayerSleepMS(1000);
        FResyncEvent.Set();
    }
    // Returns success and leaves the caller's Result as it was, for there is no state to ask for.
    if (!FGraph) {
        FGetState_Result = 0;
        return 0;
    }
    DShow::TDSGraphState State = DShow::TDSGraphState::Stopped;
    Result = FGraph->GetState(0, State);
    FFilterState = State;
    if (Result == VFW_S_STATE_INTERMEDIATE && TimeOut != 0) {
        BusyChange(+1);
        // The waiting time is capped at 120 s, whatever the caller asks for.
        const int64_t Deadline = GlobalGetTickCount() + std::min<uint32_t>(TimeOut, 120000);
        while (Result == VFW_S_STATE_INTERMEDIATE) {
            Result = FGraph->GetState(1000, State);
            FFilterState = State;
            if (Result != VFW_S_STATE_INTERMEDIATE) break;
            if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("."));
            // Tested after each query, which itself may wait a second, so the end can come a
            // little after the deadline.
            if (GlobalGetTickCount() > Deadline) {
                Log(PlayerName() + QStringLiteral(".WaitForFilterState: the state change did not end within %1 ms")
                                       .arg(std::min<uint32_t>(TimeOut, 120000)));
                break;
            }
            // Being disabled or losing the device ends the wait early; the state is then still
            // reported as intermediate.
            if (!GetEnabled() || !FBoundDevice) break;
            videoPlayerSleepMS(100);
        }
        BusyChange(-1);
    } else if (Failed(Result) && !Failed(FGetState_Result) && !GraphGivenUp()) {
        // A failed graph answers every query alike: logged when it fails
        // (and not at the quiet loads after the player gave up).
        Log(PlayerName() + QStringLiteral(": VideoOnTexture_Player.WaitForFilterState: ") + videoResultText(Result));
    }
    // Kept for the next call: as long as this holds a failure, the same failure is not logged
    // again.
    FGetState_Result = Result;
    return Result;
}

// Counts a failure, sets the earliest time for the next attempt and asks for a reload. The pause
// itself is kept by WaitForReloadPause before the next load.
void TQMX_VideoOnTexture_Player::GraphFailed(HRESULT Result) {
    const int Failures = ++FGraphFailures;
    QString Why = videoResultText(Result);
    if (const QString Error = FGraph ? FGraph->LastError() : QString(); !Error.isEmpty())
        Why += QStringLiteral(" (") + Error + u')';
    QString Source;
    {
        std::lock_guard Guard(FVideoInfoStr_CS);
        Source = FCurrentSourceName;
    }
    if (Failures > cGraphReloadsMax) {
        // A stream that comes back later (a camera, a server restarted) is
        // found by a quiet load now and then; another source, or the player
        // enabled or assigned again, starts the count anew at once.
        if (Failures == cGraphReloadsMax + 1)
            Log(PlayerName() + QStringLiteral(": the graph failed %1 times in a row: %2; loading %3 again every %4 s "
                                              "without a line until it plays")
                                   .arg(Failures)
                                   .arg(Why, Source)
                                   .arg(cGivenUpReloadPauseMS / 1000));
        // The name is remembered so that WaitForReloadPause can recognise another source and load
        // it without the pause.
        FGivenUpSource = FOwn_StreamingMediaDataObject->SourceName();
        FReloadNotBefore = GlobalGetTickCount() + cGivenUpReloadPauseMS;
    } else {
        // The pause doubles with each failure in a row: 1000 ms after the first, 2000 after the
        // second, 4000 after the third.
        const int PauseMS = 1000 << (Failures - 1);
        Log(PlayerName() +
            QStringLiteral(": the graph failed: %1; loading %2 again in %3 ms").arg(Why, Source).arg(PauseMS));
        FReloadNotBefore = GlobalGetTickCount() + PauseMS;
    }
    FNeedsVideoReLoad = true;
    FResyncEvent.Set();
}

// False tells Execute not to load in this pass. The ordinary pause is slept through in steps of 50
// ms, so disabling the player ends it soon.
bool TQMX_VideoOnTexture_Player::WaitForReloadPause() {
    // Another source is a new start.
    if (GraphGivenUp() && FOwn_StreamingMediaDataObject->SourceName() != FGivenUpSource) {
        FGraphFailures = 0;
        FReloadNotBefore = 0;
    }
    // Given up, the thread does not sit out the long pause: it looks again
    // when it next wakes after the pause.
    if (GraphGivenUp()) return GetEnabled() && GlobalGetTickCount() >= FReloadNotBefore;
    while (GetEnabled() && GlobalGetTickCount() < FReloadNotBefore) videoPlayerSleepMS(50);
    return GetEnabled();
}

// Lets Execute leave its idle wait without a wake-up. As that wait lasts up to 10 s, a quiet
// reload can come that much later than the pause alone says.
bool TQMX_VideoOnTexture_Player::GivenUpReloadDue() {
    return GraphGivenUp() && GetEnabled() && GlobalGetTickCount() >= FReloadNotBefore;
}

// One step of the graph way: asks for the state, starts the graph on the first pass, seeks if the
// play position demands it, makes sure the graph runs, and turns failures into a reload or into
// playing without the clock. The reader way has MF_ReadingStep instead.
void TQMX_VideoOnTexture_Player::StartPauseOrSync() {
    if (!GetEnabled() || FVideoUseMediaFoundationEngine || !FGraph) return;
    std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
    HRESULT Res = 0;
    FExecute_Result = 0;
    // The last state query's result stays from the pass before: a graph
    // that failed there is not logged again by this pass's first query (the
    // failure is logged once, then handled here). A load starts it anew.
    auto StateChange = [this](bool Run) {
        // A change not finished within 2 s is no failure. It is reported as intermediate, which is
        // a success code, and WaitForFilterState goes on waiting for it.
        const HRESULT hr = Run ? FGraph->Run(2000) : FGraph->Pause(2000);
        return hr == DShow::VFW_E_TIMEOUT ? VFW_S_STATE_INTERMEDIATE : hr;
    };
    WaitForFilterState(Res, 0);
    if (Failed(Res)) {
        if (VideoInfoMode()) AddToVideoInfoStr("[StartPauseOrSync GetState failed: " + videoResultText(Res) + "]");
        FIsBusy = true;
        // A graph that cannot tell its state is not reloaded. It merely stops following the clock,
        // and the wake-up brings the next pass on at once.
        if (Res == E_NOTIMPL) {
            if (FUsesClock) FResyncEvent.Set();
            FUsesClock = false;
        } else {
            GraphFailed(Res);
        }
    } else {
        try {
            if (!FStartUpSequenceDone) {
                if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Startup"));
                // Nothing can be positioned, so the graph runs right away and the start is
                // complete. The remembered seek values are set so that no seek seems to be due.
                if (!FCanSeek) {
                    FSeeked_ActualPosition = 0;
                    FSeekCurrentFlag = false;
                    FPositionChangedAfterSeek = false;
                    FStatus = msPlaying;
                    if (R) R->FIgnoreFramesMode = false;
                    Res = StateChange(true);
                    WaitForFilterState(Res, 60000);
                    FStartUpSequenceDone = true;
                } else {
                    FSeeked_ActualPosition = -1;
                    FSeekCurrentFlag = true;
                    FPositionChangedAfterSeek = true;
                    // A seekable graph is paused first and seeked while it stands. It starts
                    // running in the pass after this one, when the start is marked as complete.
                    FStatus = msPaused;
                    Res = StateChange(false);
                    WaitForFilterState(Res, 60000);
                }
                if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral(".StartupDone]"));
            }
            // Both values are taken before FollowPlayPosition, which clears the seek flags; the
            // flag set by the start is put back after it.
            const bool StartupDone = FStartUpSequenceDone;
            const bool Flags = FSeekCurrentFlag;
            const bool r = FollowPlayPosition();
            bool Pending = false;
            {
                std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
                Pending = FNeedsUpdateStreamingMediaDataObject;
            }
            if (!StartupDone && Flags) FSeekCurrentFlag = true;
            const TMediaStatus St = FStatus;
            // Seeks when a resync is needed or the player has just started, provided that it
            // follows the clock, can seek, and no update or reload is waiting. Those would change
            // the target or replace the source.
            if ((r || !StartupDone || St == msClosed || St == msStopped) && GetEnabled() && FUsesClock && FCanSeek &&
                !FNeedsVideoReLoad && !Pending && (FSeekCurrentFlag || FSeekStopFlag)) {
                if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Syncing]"));
                BusyChange(+1);
                if (R) {
                    R->FDelayed = false;
                    R->FIgnoreFramesMode = false;
                }
                int64_t Soll = FPositionSoll;
                // The target has not moved since the last seek to this same position, so seeking
                // again would just interrupt the playing.
                bool Skip = !FPositionChangedAfterSeek && FSeeked_ActualPosition == Soll;
                if (!StartupDone) {
                    // The first seek goes to the stream's first frame, not to the play position.
                    // The pass after it compares with the play position and seeks there if needed.
                    Soll = R ? std::max<int64_t>(0, R->FFirstFramePosition.load()) : 0;
                    Skip = false;
                } else {
                    int64_t Anfang = 0, Ende = 0;
                    {
                        std::lock_guard Guard(FCalcActualPositionCS);
                        Anfang = FFollow.Position_Anfang;
                        Ende = FFollow.Position_Ende;
                    }
                    // Keeps the target within the range and before the last known end of the
                    // stream. With a range of 10 to 70 s and the stream ending at 65 s, a target
                    // of 90 s becomes 70 and then 65 s.
                    Soll = std::max(Soll, Anfang);
                    if (Ende > 0) Soll = std::min(Soll, Ende);
                    if (R && R->FEOSStartTime_Last > 0 && R->FEOSStartTime_Last < Soll) Soll = R->FEOSStartTime_Last;
                    // Stored first, because CalcSeekToPosition takes its input from FPositionSoll.
                    FPositionSoll = Soll;
                    Soll = CalcSeekToPosition();
                }
                FPositionSoll = Soll;
                FSeeked_ActualPosition = Soll;
                FSeeked_ActualEndPosition = std::max<int64_t>(0, FCurrentPlayToPos);
                QString Text = QStringLiteral("[SetPositions(");
                Text += FSeekCurrentFlag ? QString::number(Soll / 10000) + "ms" : QStringLiteral("*");
                Text += FSeekStopFlag ? ", " + QString::number(FSeeked_ActualEndPosition / 10000) + "ms"
                                      : QStringLiteral(", *");
                Text += QStringLiteral(")]");
                if (Skip) Text += QStringLiteral(" SKIPPED");
                if (VideoInfoMode()) AddToVideoInfoStr(Text);
                Log(PlayerName() + ": " + Text);
                if (!Skip) {
                    FIsBusy = true;
                    FIsCurrentlyPreparingSeeking = true;
                    FPositionChangedAfterSeek = false;
                    // CheckResyncNeeded compares the target with the last rendered position.
                    // Without this the frame from before the seek would look like a large lag and
                    // ask for the next seek.
                    if (R) R->FLastRenderedPosition = Soll;
                    Res = DShow::TDSVideoRendererSink::SetPositions(FGraph.get(), Soll,
                                                                    FSeekStopFlag ? FSeeked_ActualEndPosition : 0);
                    ++FSeekCount;
                    if (Failed(Res)) {
                        if (VideoInfoMode())
                            AddToVideoInfoStr(QStringLiteral("[SetPositions(%1, %2) FAILED]")
                                                  .arg(Soll / 10000)
                                                  .arg(FFollow.Position_Ende / 10000));
                        FIsCurrentlyPreparingSeeking = false;
                        // A graph that does not implement seeking goes on playing; this is not
                        // treated as a failure.
                        if (Res == E_NOTIMPL) Res = 0;
                    }
                } else {
                    // A success code, so a skipped seek passes the tests below like one that
                    // worked.
                    Res = S_FALSE;
                }
                BusyChange(-1);
            }
            if (GetEnabled() && !FNeedsVideoReLoad && FStartUpSequenceDone && FStatus != msClosed) {
                HRESULT StateResult = 0;
                WaitForFilterState(StateResult, 0);
                // Covers the first run after the start as well as a graph that has stopped by
                // itself.
                if (FFilterState != DShow::TDSGraphState::Running) {
                    FIsBusy = true;
                    FStatus = msPlaying;
                    if (R) R->FIgnoreFramesMode = false;
                    if (VideoInfoMode()) AddToVideoInfoStr(QStringLiteral("[Run]"));
                    Res = StateChange(true);
                }
            }
        } catch (...) {
            // Lets the graph settle before the exception goes on to Execute, which logs it and
            // continues with its next step.
            WaitForFilterState(Res, 60000);
            throw;
        }
        WaitForFilterState(Res, 60000);
        if (!FStartUpSequenceDone) {
            // Completes the start of a seekable source. The wake-up brings the next pass at once,
            // and that one runs the graph.
            FStartUpSequenceDone = true;
            FResyncEvent.Set();
        }
        if (Succeeded(Res)) FIsCurrentlyPreparingSeeking = false;
        // A graph that runs and delivers starts the count of failures anew.
        if (Succeeded(Res) && FFilterState == DShow::TDSGraphState::Running && R &&
            R->FramesReceived() > FFramesAtLoad) {
            // Received frames are the proof; a running state alone does not clear the failures.
            // The line is written only if the player had given up before, as the shorter pauses
            // were logged singly.
            if (FGraphFailures.exchange(0) > cGraphReloadsMax)
                Log(PlayerName() + QStringLiteral(": the graph plays again"));
        }
    }
    if (Succeeded(Res) || Res == VFW_S_STATE_INTERMEDIATE) {
        if (VideoInfoMode())
            AddToVideoInfoStr(Res == VFW_S_STATE_INTERMEDIATE ? QStringLiteral("[busy..]") : QStringLiteral("[ready]"));
        Res = 0;
    } else {
        if (VideoInfoMode()) AddToVideoInfoStr("[failed: " + videoResultText(Res) + "]");
        // A missing function is harmless in a source that cannot seek, while a seekable one is
        // reloaded.
        if (Res == E_NOTIMPL) {
            if (!FCanSeek)
                Res = 0;
            else
                FNeedsVideoReLoad = true;
        } else {
            // After other failures the source plays on without the clock: FollowPlayPosition then
            // asks for no more seeks. The wake-up is given once, while the clock was still in use.
            if (FUsesClock) FResyncEvent.Set();
            FUsesClock = false;
        }
    }
    FExecute_Result = Res;
    if (FStatus != msClosed) FIsBusy = false;
}

// --- following the play position ---------------------------------------------------

void TQMX_VideoOnTexture_Player::AdjustMultibufferSettings() {
    // Computes the length, offset and frame count of the multibuffer from the own settings, the
    // project's defaults and the frame rate, and hands a changed count to the renderer's buffer.
    TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
    if (!Own->Lock()) return;
    TQMX_MediaStreamInfos* Video = Own->VideoSourceStreamInfos();
    const double Fps = Video ? Video->FFrameRate : 0.0;
    // The project's length, for data objects that follow the project settings.
    int64_t ProjectLength = 0, ProjectOffset = 0;
    int ProjectBlending = 0;
    // Without this service the project's values stay 0.
    if (const auto& Defaults = RendererServices().VideoMultibufferDefaults)
        Defaults(ProjectLength, ProjectOffset, ProjectBlending);
    const TQMX_MultibufferSizes Z = CalcMultibufferSizes(Own->FVideoMultibufferEngine_UseProjectSettings, ProjectLength,
                                                         Own->FVideoMultibufferEnginge_BufferLengthTotal, Fps,
                                                         double(FVideoAvgRasterTimeFromMedia) / 10000.0);
    Own->UnLock();
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        // The window was measured with the old sizes, so it is dropped together with them under
        // one lock.
        FFillWindow.Window.Drop();
        FMultibufferSizes = Z;
        FFillWindow.Length_Ist = Z.Length;
        FFillWindow.PositionOffset_Ist = Z.PositionOffset;
    }
    // A new frame count starts the buffer anew (the decoder fills it from
    // another thread: under its lock); a change of the offset or the
    // blending alone keeps the frames held.
    if (auto R = VideoRenderer(); R && R->Multibuffer()) {
        TQMX_DS_MultibufferSampleList& B = *R->Multibuffer();
        std::lock_guard Guard(B);
        if (B.NumSamplesTotalSoll() != Z.SampleCount) {
            B.ClearMultiBuffer(true);
            B.SetNumSamplesTotalSoll(Z.SampleCount);
        }
    }
}

// Turns a position in the show into one in the media. It is called while following, for each drawn
// frame and while a delivery waits, so it works on a copy of FFollow and holds the lock just for
// the copying.
int64_t TQMX_VideoOnTexture_Player::TargetForShowPosition(int64_t ShowPosition) {
    TQMX_PositionSollInput In;
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        In = FFollow;
    }
    In.CurrentShowStreamPosition = ShowPosition;
    double Seconds = 0.0;
    const int Address = FAssignedAddress;
    // The offset counts only for a player with an address and when the service reports one for
    // this position.
    if (Address >= 0 && CallOr(VisualTrackServices().VideoOffsetAt, false, Address, ShowPosition, Seconds)) {
        In.HasVideoOffset = true;
        In.VideoOffsetSeconds = Seconds;
    }
    if (auto R = VideoRenderer()) In.EOSStartTime = R->FEOSStartTime;
    const int64_t Soll = ::CalcPositionSoll(In);
    // Successive targets tell in which direction the video moves. When the direction turns, the
    // thread is woken so that it can seek instead of waiting out its 5 s.
    if (FUsesClock) {
        bool Turned = false;
        {
            std::lock_guard Guard(FCalcActualPositionCS);
            Turned = FDirection.Update(Soll, int64_t(GlobalGetTickCount()),
                                       FWantMultibufferEngine.load() && FStartUpSequenceDone.load());
        }
        if (Turned && GetEnabled()) FResyncEvent.Set();
    }
    return Soll;
}

bool TQMX_VideoOnTexture_Player::IsPlayingVorwards() const {
    // Without the clock, or before the start is complete, there are no targets to judge by, and
    // forward is assumed.
    if (!FUsesClock || !FStartUpSequenceDone) return true;
    std::lock_guard Guard(FCalcActualPositionCS);
    // A closed player has moved nowhere yet: its rate tells.
    return FStatus.load() != msClosed ? FDirection.PlayingVorwards : FFollow.PlaybackRate >= 0.0;
}

// Asks for a resync and does not wait for it, whatever the second argument says. True means that
// the player is not ready and nothing was asked for, false that the thread was woken.
bool TQMX_VideoOnTexture_Player::SyncVideo(bool SetUnSync, bool /*WaitForNewState*/) {
    const bool Ready =
        GetEnabled() && GetReady() && FStartUpSequenceDone && !FNeedsVideoReLoad && FPlayerReadyAndLoadedEvent.IsSet();
    if (!Ready) return true;
    if (SetUnSync) FIsInSync = false;
    FResyncEvent.Set();
    return false;
}

// PositionSoll_Last keeps the target before the present one. If it was 100 and the target is now
// 140, it becomes 140 and the change is noted, so that StartPauseOrSync does not skip the next
// seek as a repetition; then the new target is computed.
void TQMX_VideoOnTexture_Player::CalcPositionSoll() {
    const int64_t Old = FPositionSoll;
    if (Old != PositionSoll_Last) {
        PositionSoll_Last = Old;
        FPositionChangedAfterSeek = true;
    }
    FPositionSoll = TargetForShowPosition(CurrentShowStreamPosition);
}

// Adjusts the stored target by the frame duration and stores the outcome, so the position
// remembered after the seek is the one really used.
int64_t TQMX_VideoOnTexture_Player::CalcSeekToPosition() {
    FPositionSoll = CalcSeekToPositionWithoutMultibuffer(FPositionSoll, FVideoAvgRasterTimeFromMedia);
    return FPositionSoll;
}

// Tells whether the video has to be moved to the play position. The seek flags are cleared first
// and CheckResyncNeeded sets them again if needed. With frame-by-frame delivery the graph runs
// free and is not followed.
bool TQMX_VideoOnTexture_Player::FollowPlayPosition() {
    if (FSyncFrameDeliveryMode) return false;
    FSeekCurrentFlag = FSeekStopFlag = false;
    if (!GetEnabled() || !FPlayerLoaded) return false;
    TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
    const int64_t Play = CallOr(TransportServices().PlayPosition, int64_t{0});
    // A load range counts when its end lies behind its start. With 10 to 50 s, a play position of
    // 5 or 60 s leaves the video where it is.
    if (Own->UnLoadPos() > Own->LoadPos() && (Play < Own->LoadPos() || Play > Own->UnLoadPos())) {
        videoPlayerSleepMS(10);
        return false;
    }
    CurrentShowStreamPosition = Play;
    return FUsesClock ? CheckResyncNeeded() : false;
}

// Compares the frame last rendered with the target and sets the seek flag when they are too far
// apart. The own data stay locked meanwhile, so each way out has to unlock them.
bool TQMX_VideoOnTexture_Player::CheckResyncNeeded() {
    bool Pending = false;
    {
        std::lock_guard Guard(FNeedsUpdateStreamingMediaDataObject_CS);
        Pending = FNeedsUpdateStreamingMediaDataObject;
    }
    if (Pending || FNeedsVideoReLoad) {
        FResyncEvent.Set();
        return false;
    }
    TQMX_StreamingMediaDataObject* Own = FOwn_StreamingMediaDataObject;
    if (!FUsesClock || !FCanSeek || !Own->Lock()) return false;
    bool Result = false;
    try {
        if (Own->SourceName().isEmpty()) {
            // Unlocked before the pause, so that others can fill in the missing source name.
            Own->UnLock();
            videoPlayerSleepMS(100);
            FResyncEvent.Set();
            return false;
        }
        std::shared_ptr<TQMX_VideoRenderFilter> R = VideoRenderer();
        const bool Delivering = R && R->Allocated();
        PositionIst = R ? R->FLastRenderedPosition.load() : 0;
        // Holds the show position within the command's time. With 10 to 40 s, a play position of
        // 45 s is treated as 40 s.
        if (!FUseLiveClock && Own->EndPos() > Own->StartPos())
            CurrentShowStreamPosition = std::clamp(CurrentShowStreamPosition, Own->StartPos(), Own->EndPos());
        const TMediaStatus St = FStatus;
        // Before the renderer has its buffers there is no rendered position to compare with, so
        // only a player that has not started yet asks for a seek.
        if (!Delivering) {
            Result = St == msClosed || St == msStopped;
        } else if (St == msClosed || St == msStopped) {
            CalcPositionSoll();
            Result = PositionSoll_Last != FPositionSoll;
        } else {
            // The stream ended earlier than its stated duration. With an end of 100 s and a last
            // frame at 98.5 s, the range is shortened to 98.5 s, and no target is set behind it.
            if (R->FIsEOS && R->FEOSStartTime > 0) {
                std::lock_guard Guard(FCalcActualPositionCS);
                const int64_t P = R->FEOSStartTime;
                if (FFollow.Position_Ende == 0 || P < FFollow.Position_Ende) FFollow.Position_Ende = P;
            }
            CalcPositionSoll();
            TQMX_ResyncInput In;
            In.PositionSoll = FPositionSoll;
            In.PositionIst = PositionIst;
            In.AvgRasterTime = FVideoAvgRasterTimeFromMedia;
            In.MaxDelayMS = cVideoDefaultMaxDelayMS;
            In.UseLiveClock = FUseLiveClock;
            // Set by RenderNewVideoFrameFinish after drawing, so the decision takes into account
            // that the decoder lags behind.
            In.DecoderBehind = R->FBehind;
            Result = ResyncNeededWithoutMultibuffer(In);
        }
        // The second calculation compares the target just found with the one before it. If it has
        // moved, FPositionChangedAfterSeek is set and the seek is carried out.
        if (Result) CalcPositionSoll();
        if (FCanSeek && (Result || FSeekCurrentFlag || FSeekStopFlag)) {
            FSeekCurrentFlag = true;
            Result = true;
        }
    } catch (...) {
        Own->UnLock();
        throw;
    }
    Own->UnLock();
    return Result;
}

// Hands one frame to the other side and holds the delivering thread until it has been processed.
// The answer event is reset before the frame is announced; the other way round, a quick answer
// would be wiped out and the wait would not end.
void TQMX_VideoOnTexture_Player::VideoRendererFrameReceived(int64_t, int64_t) {
    if (FSyncFrameDeliveryMode && FSyncEvent_FrameReadyToProcess && FSyncEvent_FrameProcessedReadyToContinue) {
        FSyncEvent_FrameProcessedReadyToContinue->Reset();
        FSyncEvent_FrameReadyToProcess->Set();
        for (int Seconds = 1; !FSyncEvent_FrameProcessedReadyToContinue->WaitFor(1000); ++Seconds) {
            // A player that ends or is disabled stops waiting even if nobody answers any more.
            if (Terminated() || !GetEnabled()) return;
            Log(PlayerName() + QStringLiteral(": waiting for the frame to be processed (%1 s)").arg(Seconds));
        }
    }
}

void TQMX_VideoOnTexture_Player::VideoRendererWaitUntilDue(int64_t Start, const std::atomic<bool>& Unlocked) {
    // The reader way hands frames on only when due.
    if (FSyncFrameDeliveryMode || !TransportServices().PlayPosition || FMF_UpAndRunning) return;
    // A frame is due once the target position reached it; the wait ends at
    // once on a flush, a stop, a reload or when the player stops following.
    while (!Unlocked && !Terminated() && GetEnabled() && FUsesClock && !FNeedsVideoReLoad) {
        // Computed anew in each turn, because the play position may jump or the rate may change
        // during the wait. A frame at 400000 waits while the target is at 390000 and goes out once
        // it reaches 400000.
        if (Start <= TargetForShowPosition(TransportServices().PlayPosition())) return;
        videoPlayerSleepMS(2);
    }
}

// --- destination textures and drawing ----------------------------------------------

void TQMX_VideoOnTexture_Player::AddDestTexture(uint64_t SceneObject, const zelgpu::TGpuResourcePtr& Left,
                                                const zelgpu::TGpuResourcePtr& Right) {
    TQMX_VideoDestinationRenderData D;
    D.SceneObject = SceneObject;
    D.Texture[0] = Left;
    D.Texture[1] = Right;
    FDestinations.Add(D);
}

// Runs on the drawing side and reads atomics alone, so it takes none of the player's locks.
void TQMX_VideoOnTexture_Player::VideoRendererDrawParams(TQMX_VideoDrawParams& Params) const {
    Params.Technique = TQMX_FrameBlendingTechnique(FDrawTechnique.load());
    Params.Stereo = TQMX_3DStereoTechnique(FDrawStereo.load());
    Params.Playing = FStatus.load() == msPlaying;
    // The display's refresh interval in whole milliseconds (60 Hz without a
    // rate).
    const int rate = CallOr(RendererServices().DisplayRefreshRate, 0);
    // Rounded to whole milliseconds before the conversion: 60 Hz gives 16.67, rounded 17 ms or
    // 170000 units; 50 Hz gives 20 ms or 200000.
    Params.RefreshInterval = int64_t(std::llround(1000.0 / double(rate > 0 ? rate : 60))) * 10000;
}

void TQMX_VideoOnTexture_Player::RemoveDestTexture(uint64_t SceneObject) { FDestinations.Remove(SceneObject); }

void TQMX_VideoOnTexture_Player::ClearDestTextures() { FDestinations.Clear(); }

// Says whether a source is loaded and not being taken apart. It does not include the enabled
// state, which callers test separately.
bool TQMX_VideoOnTexture_Player::GetReady() const {
    return FPlayerLoaded.load() && FStatus.load() != msClosed && !FUnloading.load() && !Terminated();
}

// The wish is stored besides being passed on, because a renderer may be made later;
// BuildVideoGraph and OpenSource hand it over then.
void TQMX_VideoOnTexture_Player::SetUseMultibufferEngine(bool Value) {
    FWantMultibufferEngine = Value;
    if (auto R = VideoRenderer()) R->SetUseMultibufferEngine(Value);
}

// Forgets where and how the last user had the video drawn. The source and the thread are left
// alone.
void TQMX_VideoOnTexture_Player::ResetForReuse() {
    FDestinations.Clear();
    FStereo3D_InUse = false;
    FIsInSync = false;
    FCachedActualStreamPosition_Shifted = 0;
}

// Draws the frame for the present play position into the destination textures, called by the
// render thread. S_FALSE means that this drawing was skipped, a failure that there is nothing to
// draw from. FRenderPositionSoll is left for RenderNewVideoFrameFinish, which therefore belongs
// after this call.
HRESULT TQMX_VideoOnTexture_Player::RenderNewVideoFrame(uint32_t& WaitTime, bool FullRepaint) {
    if (!GetReady() || !GetEnabled()) return HRESULT(0x80040402u);
    std::shared_ptr<TQMX_VideoRenderFilter> R;
    {
        // Only tries the lock: while the player thread changes the graph, one drawing is skipped
        // rather than the whole picture held up.
        std::unique_lock Guard(FRendererLock, std::try_to_lock);
        if (!Guard.owns_lock()) return S_FALSE;
        R = FQMX_VideoRenderer;
    }
    if (!R) return HRESULT(0x80040402u);
    if (const zelgpu::TGpuDevicePtr Device = R->D3DDevice()) {
        // The copier must work on the renderer's device, which may have changed since the last
        // frame.
        const HRESULT hr = FCopier.SetDevice(Device);
        if (Failed(hr)) return hr;
    }
    const int64_t Show = CallOr(TransportServices().PlayPosition, int64_t{0});
    // With frame-by-frame delivery the frame at hand is drawn whatever the play position is, so
    // the target is 0.
    const int64_t Soll = FSyncFrameDeliveryMode ? 0 : TargetForShowPosition(Show);
    // The position the drawing and the in-sync test work from, with and
    // without the multibuffer.
    FCachedActualStreamPosition_Shifted = Soll;
    FRenderPositionSoll = Soll;
    const HRESULT hr = R->RenderNewFrame(WaitTime, FullRepaint, Soll, FCopier, FDestinations);
    // A buffered drawing works from the demanded position with its shifts.
    if (const int64_t Shifted = R->ShiftedStreamPosition(); Shifted != INT64_MIN)
        FCachedActualStreamPosition_Shifted = Shifted;
    return hr;
}

// Judges whether the picture just drawn belongs to the demanded position. It uses the position
// stored by RenderNewVideoFrame and so has to follow it.
void TQMX_VideoOnTexture_Player::RenderToDestTexturesFinished_CalcInSync() {
    TQMX_VideoInSyncInput In;
    In.UsesClock = FUsesClock.load();
    In.ShiftedStreamPosition = FCachedActualStreamPosition_Shifted.load();
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        In.Position_Anfang = FFollow.Position_Anfang;
        In.Position_Ende = FFollow.Position_Ende;
    }
    if (auto R = VideoRenderer()) {
        const int64_t T = R->LastDeliveredFrameTime();
        // At least 1, so that the frame covers some time even without a known duration. A frame at
        // 400000 lasting 400000 spans 400000 to 800000; a negative time means no frame and gives
        // -1.
        const int64_t Delta = std::max<int64_t>(1, R->FFrameTimeDeltaSoll.load());
        In.BackbufferFrameTime_Min = T;
        In.BackbufferFrameTime_Max = T >= 0 ? T + Delta : -1;
        In.FirstFramePosition = R->FFirstFramePosition.load();
        In.EndOfStreamTime = R->FIsEOS ? R->FEOSStartTime.load() : 0;
    }
    FIsInSync = VideoPlayerInSync(In);
}

// Measures after the drawing how far the picture is from the target, stores the outcome in the
// renderer and composes the info text. FBehind is what CheckResyncNeeded later reads on the player
// thread.
void TQMX_VideoOnTexture_Player::RenderNewVideoFrameFinish() {
    auto R = VideoRenderer();
    if (!R) return;
    TQMX_FrameDelayInput In;
    // Sources without a clock and capture devices have no target they could be late for.
    In.LiveSource = !FUsesClock || FIsCaptureSource;
    In.Multibuffer = R->UseMultibufferEngine() && R->Multibuffer();
    In.RenderedNewFrame = R->FRenderedNewFrame.load();
    In.Running = FStatus.load() == msPlaying;
    In.EndOfStream = R->FIsEOS.load();
    In.WaitsForUpdates = CallOr(RendererServices().RendererWaitingForFrame, false);
    In.PositionSoll = FRenderPositionSoll.load();
    In.ActualStartTime = R->FActualStartTime.load();
    In.ActualEndTime = R->FActualEndTime.load();
    In.LastRenderedPosition = R->FLastRenderedPosition.load();
    In.FrameTimeDeltaSoll = R->FFrameTimeDeltaSoll.load();
    In.AvgRasterTimeMS = double(FVideoAvgRasterTimeFromMedia.load()) / 10000.0;
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        // The sign is dropped, so playing backwards is measured at the same speed as forwards.
        In.PlaybackRate = std::fabs(FFollow.PlaybackRate);
    }
    const TQMX_FrameDelay D = VideoFrameDelay(In);
    R->FDelayed = D.Delayed;
    R->FBehind = D.Behind;
    R->FNextFrameDistanceMS = D.NextFrameDistanceMS;
    if (In.RenderedNewFrame) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // The first frame has no predecessor and gives no distance. Frames at 1000 and 1040 ms
        // give 40 ms, shown below as 25 frames per second.
        if (FLastNewFrameMS >= 0) FNewFrameDeltaMS = double(now - FLastNewFrameMS);
        FLastNewFrameMS = now;
    }
    TQMX_VideoRendererInputPin* pin = R->InputPin();
    // Without info mode or a connected pin the old text is cleared, so that it does not stay on
    // the display.
    if (!VideoInfoMode() || !pin || !pin->IsConnected()) {
        SetRenderInfoStr(QString());
        return;
    }
    TQMX_VideoRenderInfoInput I;
    I.Idled = R->LastDrawingIdled();
    I.FrameNr = R->FramesReceived();
    I.FramesDropped = R->FramesDropped();
    const TQMX_VideoRendererInputPinConnectionData& c = pin->FData;
    I.VideoWidth = c.FVideoWidth;
    I.VideoHeight = c.FVideoHeight;
    I.VideoFormat = c.FVideoSourceFormatDesc;
    I.TextureWidth = R->VideoTextureWidth();
    I.TextureHeight = c.FVideoTextureHeight;
    // The texture's format is named only where it or the size differs from the video's, as it
    // would otherwise repeat the same facts.
    if (c.FVideoTextureFormat != c.FVideoFormat || I.TextureWidth != c.FVideoWidth || I.TextureHeight != c.FVideoHeight)
        I.TextureFormat = D3DFormatToString(c.FVideoTextureFormat);
    I.Stereo3D = R->FUsingIMediaSample3D.load();
    I.Multibuffer = In.Multibuffer;
    I.LiveSource = In.LiveSource;
    I.FrameTimeDeltaMS = FNewFrameDeltaMS;
    I.FPSIs = FNewFrameDeltaMS > 0 ? 1000.0 / FNewFrameDeltaMS : 0.0;
    // The demanded rate from the frame duration: 400000 units give 25. A duration of 0 is shown as
    // rate 0 instead of being divided by.
    I.FPSSoll = In.FrameTimeDeltaSoll > 0 ? 1.0e7 / double(In.FrameTimeDeltaSoll) : 0.0;
    I.ActualStartTimeMS = In.ActualStartTime / 10000;
    {
        std::lock_guard Guard(FCalcActualPositionCS);
        I.PlayFromMS = FFollow.CurrentPlayFromPos / 10000;
        I.PlayToMS = std::max<int64_t>(FCurrentPlayToPos, 0) / 10000;
    }
    // The buffer's figures are filled in only while the multibuffer is in use and exists.
    if (TQMX_DS_MultibufferSampleList* mb = In.Multibuffer ? R->Multibuffer() : nullptr) {
        I.ReadPosMS = mb->PrevReadPosInBuffer() / 10000;
        I.MinPosMS = mb->MinPosInBuffer() / 10000;
        I.MaxPosMS = mb->MaxPosInBuffer() / 10000;
        I.SamplesTotal = mb->NumSamplesTotal();
        I.SamplesUsed = mb->NumSamplesUsed();
        I.ReadIndex = mb->PrevReadIndexInBuffer();
        I.AddIndex = mb->LastAddIndexInBuffer();
    }
    I.Delay = D;
    SetRenderInfoStr(VideoRenderInfoStr(I));
}
