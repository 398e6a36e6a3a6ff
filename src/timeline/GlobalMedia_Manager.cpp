#include "timeline/GlobalMedia_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/MehrSpurProjekt.h"
#include "services/AudioServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Priority.h"
#include "timeline/LiveClock_Streams.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

std::atomic<int64_t> MediaClockTimeMS{0};
std::atomic<int64_t> MediaClockLastTickMS{0};
std::atomic<bool> MediaClockThreadRunning{false};

TGlobalMediaManager* GlobalMediaManager = nullptr;

namespace {

const QString cLogSource = QStringLiteral("ZEL Global Media manager");

// The pass period of a transport that stands still, and how long the clock
// thread sleeps at most while the main thread times those passes.
constexpr int cStandingPeriodMS = 100;
constexpr int cParkedPeriodMS = 1000;
// The tick of a moving transport whose position the clock thread does not
// update (the render thread reads it on its own).
constexpr int cMovingPeriodMS = 5;
// The longest rest of a clock thread whose moving position has nothing due
// before (the screen's refresh bounds it first).
constexpr int64_t cMaxRestMS = 50;
// A standing transport that heard nothing from outside (no input, nothing
// from the network, no queued remote command) for a while (ten seconds
// unless a test sets it) dozes: its passes come every cDozingPeriodMS until
// something reaches the program (whose next pass then comes at once). What
// such a pass still finds to do is the program's own slow work (gauges,
// folder watches, background workers), which one pass a second serves:
// each pass of a waiting show costs the main thread more than everything
// else the idle program does in that second.
constexpr int cDozingPeriodMS = 1000;
// A moving transport's passes wait (TMovingPassPlan::RefreshStride) only
// after this long with nothing from outside.
constexpr int64_t cMovingQuietMS = 1000;
// Set on the main thread while its standing tick runs the clock pass.
thread_local bool standingTickOnThisThread = false;

// Re-entry flags of the status and position setters: a request made from
// inside a transition is dropped.
std::atomic<bool> g_StatusSetterActive{false};
std::atomic<bool> g_PlayPositionSetterActive{false};

// Clears a flag when the scope ends.
class TFlagGuard {
public:
    explicit TFlagGuard(std::atomic<bool>& Flag) : FFlag(Flag) {}
    ~TFlagGuard() { FFlag.store(false); }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    std::atomic<bool>& FFlag;
};

// Read access to the audio engine's section for the duration of a transport
// change. Without an audio engine there is no re-initialisation to keep out.
class TAudioEngineReadAccess {
public:
    explicit TAudioEngineReadAccess(IAudioEngine* Engine) : FEngine(Engine), FGranted(!Engine || Engine->Enter(-1)) {}
    ~TAudioEngineReadAccess() {
        if (FEngine && FGranted) FEngine->Leave();
    }
    TAudioEngineReadAccess(const TAudioEngineReadAccess&) = delete;
    TAudioEngineReadAccess& operator=(const TAudioEngineReadAccess&) = delete;
    explicit operator bool() const { return FGranted; }

private:
    IAudioEngine* FEngine;
    bool FGranted;
};

bool NETClientIsEnabled() { return CallOr(InstanceLinkServices().NETClientIsEnabled, false); }

bool NETClientIsIdentified() { return CallOr(InstanceLinkServices().NETClientIsIdentified, false); }

// Rounds half-way cases to the even neighbour.
int64_t RoundToInt64(double Value) { return static_cast<int64_t>(std::nearbyint(Value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and teardown
// ---------------------------------------------------------------------------

TGlobalMediaManager::TGlobalMediaManager(bool Call_Finished_Initialization, std::shared_ptr<TMediaClock> Clock)
    : FClock(Clock ? std::move(Clock) : std::make_shared<TMasterMediaClock>()),
      FMainThreadContext(std::make_unique<QObject>()) {
    Log(QStringLiteral("Initializing GlobalMediaManager..."));

    unsigned resolution = 1;
    bool granted = MediaTimer_BeginPeriod(resolution);
    while (!granted && resolution <= 9) granted = MediaTimer_BeginPeriod(++resolution);
    GlobalTimerRes = resolution;
    Log(QStringLiteral("Initializing GlobalMediaManager... (Globale timer resolution: %1ms)").arg(GlobalTimerRes));

    FOwnProjectSettings = std::make_unique<TProjektSettingsClass>();
    ProjectSettings = FOwnProjectSettings.get();
    ProjectSettings->ProjectSettings = DefaultProjectSettings(0.0, 0.0);
    ProjectSettings->ProjectSettings.SyncMode = SyncTo_SoundCard;

    GlobalSettings.AFD_Volume = DBToVolume(-12.0);

    const TGlobalMediaEngineServices& factories = GlobalMediaEngineServices();
    Log(QStringLiteral("Initializing GlobalMediaManager [DirectSound manager]..."));
    if (factories.AudioEngine) FAudioEngineManager = factories.AudioEngine();
    Log(QStringLiteral("Initializing GlobalMediaManager [WaveMixer]..."));
    if (factories.WaveMixer) FGlobalWaveMixer = factories.WaveMixer(FAudioEngineManager.get());
    if (FGlobalWaveMixer) FGlobalWaveMixer->AttachTransport(this);
    Log(QStringLiteral("Initializing GlobalMediaManager [Control manager]..."));
    if (factories.ControlManager) FControlManager = factories.ControlManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [Mirevo manager]..."));
    if (factories.MirevoManager) FMirevoManager = factories.MirevoManager();
    Log(QStringLiteral("Initializing GlobalMediaManager [LiveClockStream manager]..."));
    FLiveClockStreamManager = factories.LiveClockStreamManager ? factories.LiveClockStreamManager(*this)
                                                               : std::make_unique<TLiveClockStreamManager>(this);
    Log(QStringLiteral("Initializing GlobalMediaManager [CaptureInput commands  manager]..."));
    if (factories.CaptureInputCommandsManager) FCaptureInputCommandsManager = factories.CaptureInputCommandsManager();

    AudioGraphicData_AllowedDrive_SetToDefault();

    Log(QStringLiteral("Initializing GlobalMediaManager [Loading settings]..."));
    LoadSettings();

    if (Call_Finished_Initialization) Finished_Initialization();

    // A standing transport needs its pass only ten times a second: the main
    // thread times it itself, so the clock thread does not wake for it and
    // post each pass over.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread() &&
        dynamic_cast<TMasterMediaClock*>(FClock.get())) {
        FStandingTimer = new QTimer(FMainThreadContext.get());
        FStandingTimer->setTimerType(Qt::CoarseTimer);
        QObject::connect(FStandingTimer, &QTimer::timeout, FMainThreadContext.get(), [this] { StandingTick(); });
        FLastStandingActivityMS.store(FClock->TickCountMS());
        FStandingTimer->start(cStandingPeriodMS);
        FStandingPassesOnMainThread = true;
    }

    FThread = std::thread([this] { Execute(); });
    Log(QStringLiteral("Initializing GlobalMediaManager OK"));
}

TGlobalMediaManager::~TGlobalMediaManager() {
    // The clock thread reads the engines: it ends before they are freed.
    FTerminated.store(true);
    FClock->WakeUp();
    if (FThread.joinable()) FThread.join();

    Log(QStringLiteral("Shutting down... (Closing global media manager)..."));
    const auto closing = [this](const QString& Name) {
        Log(QStringLiteral("Shutting down... (Closing global media manager - ") + Name + QStringLiteral(")..."));
    };
    // The wave mixer's thread reads the project, its command lists and the
    // other managers through this one: it ends before any of them is let go.
    closing(QStringLiteral("Global WaveMixer"));
    FGlobalWaveMixer.reset();

    FMehrSpurControl = nullptr;
    SetCurrentProject(nullptr);
    FCommandListManager = nullptr;
    CallIfSet(TransportServices().ResetCollectedAddressInfosOfAllTrackClasses);

    closing(QStringLiteral("CaptureInput commands manager"));
    FCaptureInputCommandsManager.reset();
    closing(QStringLiteral("mirevo manager"));
    FMirevoManager.reset();
    closing(QStringLiteral("Control manager"));
    FControlManager.reset();
    closing(QStringLiteral("Global_AudioLivePlayerWaveMixer_Manager"));
    CallIfSet(AudioServices().FreeAudioLivePlayerWaveMixerManager);
    closing(QStringLiteral("Sound manager"));
    FAudioEngineManager.reset();
    closing(QStringLiteral("releasing streamingMEDIA objects"));
    CallIfSet(MediaSourcesServices().FreeReleasedStreamingMediaObjects, true);
    closing(QStringLiteral("LiveClockStream manager"));
    FLiveClockStreamManager.reset();
    closing(QStringLiteral("cleaning up"));
    TGlobalMediaManager* self = this;
    std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).compare_exchange_strong(self, nullptr);
    ProjectSettings = nullptr;
    FOwnProjectSettings.reset();
    closing(QStringLiteral("inherited"));
    FMainThreadContext.reset();
    Log(QStringLiteral("Shutting down... (Closing global media manager)... DONE"));
}

void TGlobalMediaManager::Finished_Initialization() {
    if (FInitialized.load()) return;
    struct TDone {
        TGlobalMediaManager* Manager;
        ~TDone() {
            Manager->FInitialized.store(true);
            Manager->IdleActionDone();
        }
    } done{this};
    Log(QStringLiteral("Finish initializing GlobalMediaManager..."));
    Log(QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to AudioEngineManager]..."));
    if (FAudioEngineManager) FAudioEngineManager->Finished_Initialization();
    Log(QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to AudioEngineManager]... DONE"));
    Log(QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to mirevoManager]..."));
    if (FMirevoManager) FMirevoManager->Finished_Initialization();
    Log(QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to mirevoManager]... DONE"));
    Log(QStringLiteral("Finish initializing GlobalMediaManager... DONE"));
}

void TGlobalMediaManager::Before_ShutDown() {
    if (FShutDown_Started.exchange(true)) return;
    FClock->WakeUp();
    SetStatus(msStopped);
    Log(QStringLiteral("Shutting down... (Prepare mirevo manager)..."));
    if (FMirevoManager) FMirevoManager->Before_ShutDown();
    Log(QStringLiteral("Shutting down... (Prepare mirevo manager DONE)..."));
    SaveSettings();
    FDrivesList.clear();
    FDrivesListWithInfos.clear();
}

void TGlobalMediaManager::Log(const QString& Text) const {
    GlobalApplicationHintText(Text, true, cLogSource, ApplicationIsShuttingDown.load());
}

// ---------------------------------------------------------------------------
// Clock thread and queued main pass
// ---------------------------------------------------------------------------

void TGlobalMediaManager::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL GlobalMediaManager.Execute()"));
    SetCurrentThreadPriority(mtpAboveNormal);
    MediaClockTimeMS.store(FClock->TickCountMS());
    FLastTime_UpdatePlayPosition.store(0);
    FLastTime_QueueIdleAction.store(0);
    // No pass is queued before the first one is allowed; whoever sees the
    // thread running sees that reset done.
    FNeedsQueueIdleAction.store(false);
    MediaClockThreadRunning.store(true);

    // Each pass sleeps to a deadline one period after the previous one, so
    // the ticks keep their period however long a pass takes. A loop that
    // fell behind by more than a period starts afresh from now; one woken
    // early for a shorter period (playback starts) does not wait out the
    // longer one.
    int64_t deadline = FClock->RefTime();
    while (!FTerminated.load() && !FShutDown_Started.load()) {
        int periodMS;
        try {
            periodMS = ClockThreadPass();
        } catch (const std::exception& e) {
            Log(QStringLiteral("TGlobalMediaManager.Execute() exception: ") + QString::fromUtf8(e.what()));
            periodMS = 1000;
            FRestMS = 0;
        }
        // Readers on other threads move the stored position on by the PC
        // clock while the thread rests (also during the pass that ends a
        // rest, until it stored the new one).
        FClockResting.store(FRestMS > 0);
        if (FRestMS > 0) {
            // Until the next refresh or due point, or a nudge: what the
            // rest was planned on changed. The regular ticks count on from
            // the wake.
            FClock->SleepUntil(FRestFromRef + FRestMS * 10000);
            deadline = FClock->RefTime();
            continue;
        }
        if (periodMS == cStandingPeriodMS && FStandingPassesOnMainThread) {
            // The main thread runs the standing passes; a status change
            // nudges this thread, the long sleep only bounds a missed one.
            // Its timer rested while the transport moved: it starts again.
            if (FStandingTimerResting.load())
                QMetaObject::invokeMethod(
                    FMainThreadContext.get(), [this] { RestartStandingTimer(); }, Qt::QueuedConnection);
            FClock->SleepUntil(FClock->RefTime() + int64_t(cParkedPeriodMS) * 10000);
            deadline = FClock->RefTime();
            continue;
        }
        const int64_t period = int64_t(periodMS) * 10000;
        deadline += period;
        const int64_t now = FClock->RefTime();
        if (deadline + period < now || deadline > now + period) deadline = now + period;
        FClock->SleepUntil(deadline);
    }

    FClockResting.store(false);
    Log(QStringLiteral("Timer-thread nearly FINISHED..."));
    QCoreApplication::removePostedEvents(FMainThreadContext.get());
    MediaClockThreadRunning.store(false);
    Log(QStringLiteral("Timer-thread FINISHED..."));
}

int TGlobalMediaManager::ClockThreadPass() {
    const bool clockThread = !standingTickOnThisThread;
    if (clockThread) FRestMS = 0;
    if (!GlobalFinishedInitialization.load() || ApplicationIsShuttingDown.load()) return 100;
    const int64_t now = FClock->TickCountMS();
    const int64_t nowRef = FClock->RefTime();
    MediaClockTimeMS.store(now);
    if (now == MediaClockLastTickMS.load()) return 1;
    MediaClockLastTickMS.store(now);
    const int frequency = FUpdatePlayback_FreqeqncyMS.load();
    // A rest ends at the moment a due point is reached: its pass looks at
    // the position then, however recent the last update.
    if (frequency > 0 &&
        (now - FLastTime_UpdatePlayPosition.load() >= frequency || (clockThread && FClockResting.load()))) {
        FLastTime_UpdatePlayPosition.store(now);
        UpdatePlayPosition(true);
    }
    // While the main thread times the standing passes, the clock thread's
    // own parked turns queue none of their own.
    const int periodMS = ClockThreadPeriodMS();
    // A pass that is due but could not be queued (the last one still runs)
    // is tried again on the next regular tick.
    bool passPending = false;
    if (standingTickOnThisThread || !FStandingPassesOnMainThread || periodMS != cStandingPeriodMS) {
        int64_t refresh = -1;
        if (MovingPassDue(now, periodMS, refresh)) {
            if (QueueIdleAction(false)) {
                if (refresh >= 0) FMovingPassRefresh.store(refresh);
            } else {
                passPending = true;
            }
        }
    }
    if (clockThread) {
        FRestFromRef = nowRef;
        if (!passPending)
            FRestMS = MovingRestMS(now, periodMS);
        else if (FNeedsQueueIdleAction.load() && FStatus.load() == msPlaying)
            // Held off only by the passes' minimum gap: queued once it is over.
            FRestMS = std::clamp<int64_t>(
                FLastTime_QueueIdleAction.load() + FQueueIdleAction_FreqeqncyMS.load() + 1 - now, 1, periodMS);
    }
    return periodMS;
}

int64_t TGlobalMediaManager::MovingRestMS(int64_t NowMS, int PeriodMS) {
    // Only the plain moving ticks rest: not those of a moment due (1 ms),
    // nor those of a standing transport.
    if (FStatus.load() != msPlaying || PeriodMS <= 1) {
        FRestLastPosition = std::numeric_limits<int64_t>::min();
        return 0;
    }
    const int64_t position = FPlayPosition.load();
    if (std::exchange(FRestLastPosition, position) == position) return 0;
    const TMovingPassPlan plan = MovingPassPlan();
    if (plan.EveryTick || plan.RefreshHz <= 0) return 0;
    // The next refresh a pass is due in: the stride's after the last one
    // shown, and none before the next.
    const int64_t stride = std::max(plan.RefreshStride, 1);
    const int64_t next = std::max(std::max(FMovingPassRefresh.load(), plan.ShownRefresh) + stride,
                                  ScreenRefreshAt(NowMS, plan.RefreshHz) + 1);
    int64_t until = int64_t(std::ceil(double(next) * 1000.0 / plan.RefreshHz));
    while (ScreenRefreshAt(until, plan.RefreshHz) < next) ++until;
    until = std::min(until, NowMS + std::max(cMaxRestMS, int64_t(std::ceil(double(stride) * 1000.0 / plan.RefreshHz))));
    // The moment the position reaches the nearest due point at the rate it
    // moves (woken again before it, should the position lag the PC clock).
    const double unitsPerMS = PlaybackRate() * double(PositionUnitsPerMS);
    const auto reachedIn = [&](double Distance) {
        until = std::min(until, NowMS + int64_t(std::ceil(std::max(0.0, Distance) / std::fabs(unitsPerMS))));
    };
    if (unitsPerMS > 0 && plan.DueForward != std::numeric_limits<int64_t>::max())
        reachedIn(double(plan.DueForward) - double(position));
    if (unitsPerMS < 0 && plan.DueBackward != std::numeric_limits<int64_t>::min())
        reachedIn(double(position) - double(plan.DueBackward));
    return until > NowMS ? until - NowMS : 0;
}

bool TGlobalMediaManager::MovingPassDue(int64_t NowMS, int PeriodMS, int64_t& Refresh) {
    Refresh = -1;
    // Standing, or something due at a set moment: every tick.
    if (FStatus.load() != msPlaying || PeriodMS == 1) return true;
    const TMovingPassPlan plan = MovingPassPlan();
    if (plan.EveryTick || plan.RefreshHz <= 0) return true;
    // The displays follow the screen: the first tick in each refresh that no
    // pass has shown yet (each stride's while nothing shown is seen).
    Refresh = ScreenRefreshAt(NowMS, plan.RefreshHz);
    if (FMovingPassWanted.exchange(false)) return true;
    if (Refresh >= std::max(FMovingPassRefresh.load(), plan.ShownRefresh) + std::max(plan.RefreshStride, 1))
        return true;
    const int64_t position = FPlayPosition.load();
    return position >= plan.DueForward || position <= plan.DueBackward;
}

TGlobalMediaManager::TMovingPassPlan TGlobalMediaManager::MovingPassPlan() const {
    std::lock_guard<std::mutex> guard(FMovingPassPlanLock);
    return FMovingPassPlan;
}

void TGlobalMediaManager::SetMovingPassPlan(TMovingPassPlan Plan, int64_t Position) {
    // A rate fade steps in every pass.
    if (FPlaybackRate_FadeInProgress) Plan.EveryTick = true;
    const int64_t from = FNextGotoPosition_PlaybackPosition_From.load();
    if (from > Position && FNextGotoPosition_PlaybackPosition_To.load() >= 0)
        Plan.DueForward = std::min(Plan.DueForward, from);
    bool changed;
    {
        std::lock_guard<std::mutex> guard(FMovingPassPlanLock);
        const TMovingPassPlan& old = FMovingPassPlan;
        changed = old.EveryTick != Plan.EveryTick || old.RefreshHz != Plan.RefreshHz ||
                  old.RefreshStride != Plan.RefreshStride || old.DueForward != Plan.DueForward ||
                  old.DueBackward != Plan.DueBackward;
        FMovingPassPlan = Plan;
    }
    // A resting clock thread rests on the old plan's points: it plans anew.
    // A plan that only moved its shown refresh on (every pass) leaves it.
    if (changed) NudgeRestingClock();
}

void TGlobalMediaManager::NudgeRestingClock() {
    if (FClockResting.load()) FClock->Nudge();
}

int64_t TGlobalMediaManager::PlayPositionNow() const {
    if (!FClockResting.load() || FStatus.load() != msPlaying) return FPlayPosition.load();
    const TPCClockBase base = PCClockBase();
    return RoundToInt64(double(FClock->RefTime() - base.Offset) * base.Rate) + base.BasePosition;
}

void TGlobalMediaManager::StandingTick() {
    if (!MediaClockThreadRunning.load()) return;
    if (ClockThreadPeriodMS() != cStandingPeriodMS) {
        // A moving transport counts as activity: once it stands again the
        // passes keep their full rate before they may doze.
        FLastStandingActivityMS.store(FClock->TickCountMS());
        SetStandingDozes(false);
        // The clock thread queues the passes now: the timer rests until the
        // clock thread sees the transport stand. Stood already (another
        // thread changed the status since the test above): it goes on.
        FStandingTimerResting.store(true);
        if (FStandingTimer) FStandingTimer->stop();
        if (ClockThreadPeriodMS() == cStandingPeriodMS) RestartStandingTimer();
        return;
    }
    SetStandingDozes(StandingMayDoze());
    // Already on the main thread: the pass the tick is due runs right here
    // instead of being posted to the next turn of the event loop, which
    // would wake the loop a second time for each pass.
    standingTickOnThisThread = true;
    ClockThreadPass();
    standingTickOnThisThread = false;
    if (!FStandingPassDue) return;
    FStandingPassDue = false;
    // Last: the pass may end the program and free this manager.
    DoQueuedIdleAction();
}

bool TGlobalMediaManager::StandingMayDoze() const {
    if (FClock->TickCountMS() - FLastStandingActivityMS.load() < FStandingDozeAfterMS.load()) return false;
    return NothingTimedInPasses();
}

bool TGlobalMediaManager::NothingTimedInPasses() const {
    // A start that waits for the media to be ready is tried in every pass,
    // a status change set for a later time is checked in every pass.
    if (FOnContinue_WaitForReady_TryStart.load() || FNextStartPlaybackTime.load() != 0) return false;
    // A thread waits on a system time or a play position the pass checks.
    return PlaypositionSheduleEventCount() == 0 && !SystemTimeSheduleEventWaiting();
}

bool TGlobalMediaManager::MovingPassesMayWait() const {
    if (FClock->TickCountMS() - FLastStandingActivityMS.load() < cMovingQuietMS) return false;
    if (!NothingTimedInPasses() || FPlaybackRate_FadeInProgress) return false;
    // An audio engine to start again, project settings to take up again.
    if (FStopAndReInitializeAudioEngine_Counter.load() > 0 || FSettingsActivationPending) return false;
    // The visual output's own work (a held freeze) says so as a step of the
    // pass (the renderer's need).
    return !FGlobalWaveMixer || FGlobalWaveMixer->IdlePassesMayWait();
}

bool TGlobalMediaManager::MovingPassesMayDoze() const {
    return FClock->TickCountMS() - FLastStandingActivityMS.load() >= FStandingDozeAfterMS.load() &&
           MovingPassesMayWait();
}

void TGlobalMediaManager::SetStandingDozes(bool Dozes) {
    if (!FStandingTimer) return;
    const int period = Dozes ? cDozingPeriodMS : cStandingPeriodMS;
    FStandingDozes.store(Dozes);
    // Also after a wake-up restarted the timer for a pass at once.
    if (FStandingTimer->interval() != period) FStandingTimer->setInterval(period);
}

int TGlobalMediaManager::StandingPeriodMS() const {
    return FStandingTimer && FStandingTimer->isActive() ? FStandingTimer->interval() : 0;
}

void TGlobalMediaManager::RestartStandingTimer() {
    if (!FStandingTimer || !FStandingTimerResting.exchange(false)) return;
    // As after the last moving tick: the full rate for the quiet time first.
    FLastStandingActivityMS.store(FClock->TickCountMS());
    SetStandingDozes(false);
    FStandingTimer->start(cStandingPeriodMS);
}

void TGlobalMediaManager::StandingActivity() {
    FLastStandingActivityMS.store(FClock->TickCountMS());
    // A moving transport whose passes wait has its next one at once (it
    // plans the full rate for the quiet time).
    if (FStatus.load() == msPlaying && MovingPassPlan().RefreshStride > 1) {
        FMovingPassWanted.store(true);
        NudgeRestingClock();
    }
    if (!FStandingDozes.exchange(false)) return;
    // The next pass comes at once; it sets the full rate again.
    const auto wake = [this] {
        if (FStandingTimer) FStandingTimer->start(0);
    };
    if (IsMainThread())
        wake();
    else
        QMetaObject::invokeMethod(FMainThreadContext.get(), wake, Qt::QueuedConnection);
}

int TGlobalMediaManager::ClockThreadPeriodMS() const {
    // The millisecond ticks serve what is due at a set moment: a pause or a
    // jump's resume that ends at a set time, a thread that waits for a play
    // position or a system time. A moving play position otherwise ticks with
    // its updates, and the main pass follows each of them. A transport that
    // stands still ticks ten times a second, so the main pass still runs at
    // that rate.
    const bool timed = FNextStartPlaybackTime.load() != 0;
    switch (FStatus.load()) {
        case msPlaying:
        case msRecording: {
            if (timed || PlaypositionSheduleEventCount() > 0 || SystemTimeSheduleEventWaiting()) return 1;
            const int update = FUpdatePlayback_FreqeqncyMS.load();
            return update > 0 ? update : cMovingPeriodMS;
        }
        case msPaused:
            return timed ? 1 : cStandingPeriodMS;
        default:
            return cStandingPeriodMS;
    }
}

bool TGlobalMediaManager::QueueIdleAction(bool Forced) {
    if (!FNeedsQueueIdleAction.load()) return false;
    if (!Forced && FQueueIdleAction_FreqeqncyMS.load() >= MediaClockTimeMS.load() - FLastTime_QueueIdleAction.load())
        return false;
    bool expected = true;
    if (!FNeedsQueueIdleAction.compare_exchange_strong(expected, false)) return false;
    if (standingTickOnThisThread) {
        FStandingPassDue = true;
        return true;
    }
    QMetaObject::invokeMethod(
        FMainThreadContext.get(), [this] { DoQueuedIdleAction(); }, Qt::QueuedConnection);
    return true;
}

void TGlobalMediaManager::DoQueuedIdleAction() {
    // The pass may end the program and free this manager (its context goes
    // with it): then there is nothing left to mark done.
    struct TDone {
        TGlobalMediaManager* Manager;
        QPointer<QObject> Context;
        ~TDone() {
            if (Context) Manager->IdleActionDone();
        }
    } done{this, FMainThreadContext.get()};
    CallIfSet(MainWindowServices().DoIdleActionSynchronized, true);
}

void TGlobalMediaManager::IdleActionDone() {
    FLastTime_QueueIdleAction.store(FClock->TickCountMS());
    FThreadRunning.store(true);
    FNeedsQueueIdleAction.store(true);
}

// ---------------------------------------------------------------------------
// Play position
// ---------------------------------------------------------------------------

int64_t TGlobalMediaManager::PlayPositionMS() const {
    return RoundToInt64(double(FPlayPosition.load()) / (double(PositionUnitsPerSecond) / 1000.0));
}

int64_t TGlobalMediaManager::UpdatePlayPosition(bool ForcedUpdate) {
    if (ApplicationFormClosed.load() || FUpdatePlayPosition_DISABLED.load()) return FPlayPosition.load();

    std::unique_lock<std::recursive_mutex> lock(CS_UpdatePlayPosition, std::defer_lock);
    if (ForcedUpdate) {
        lock.lock();
    } else if (!lock.try_lock()) {
        UpdatePlayPositionFromPCClock();
        return FPlayPosition.load();
    }

    const bool soundCardSync = SyncMode() == SyncTo_SoundCard && !SyncToPCClockNoAudio() &&
                               FIsOnline_SoundSystem.load() && FStatus.load() == msPlaying && FGlobalWaveMixer;
    // A wave mixer that gave up starting its players (no sound device) has a
    // position that stands still: the show then runs on the PC clock from
    // where it stood. While a start is still on its way the mixer is not
    // stopped, and the clock waits for it.
    const bool withoutSound = soundCardSync && FGlobalWaveMixer->Status_Wanted() == msStopped;
    if (soundCardSync && !withoutSound) {
        if (FClockRunsWithoutSound.load()) FClockRunsWithoutSound.store(false);
        IMirevoRenderer* renderer = Renderer();
        const bool rendererWaiting = renderer && renderer->WaitFor_UpdatedAndWaiting_Event();
        FPlayPosition.store(rendererWaiting ? FGlobalWaveMixer->GetPlayPosition()
                                            : FGlobalWaveMixer->UpdatePlayposition(true));
        FLastTime_UpdatePlayPosition.store(FClock->TickCountMS());
        SetPCClockBase(FPlayPosition.load(), FClock->RefTime());
    } else {
        if (withoutSound && !FClockRunsWithoutSound.exchange(true))
            Log(QStringLiteral("Sound could not be started: the play position runs on the PC clock, without sound"));
        UpdatePlayPositionFromPCClock();
        // The sound card's clock is not the transport's: what is heard is
        // held to the transport.
        if (FStatus.load() == msPlaying && FGlobalWaveMixer && FIsOnline_SoundSystem.load() && !SyncToPCClockNoAudio())
            FGlobalWaveMixer->HoldToTransport(FPlayPosition.load());
    }
    lock.unlock();
    PassPlayPositionToScreen();
    return FPlayPosition.load();
}

void TGlobalMediaManager::UpdatePlayPositionFromPCClock() {
    if (FStatus.load() == msPlaying) {
        const TPCClockBase base = PCClockBase();
        const double elapsed = double(FClock->RefTime() - base.Offset);
        FPlayPosition.store(RoundToInt64(elapsed * base.Rate) + base.BasePosition);
    } else {
        SetPCClockBase(FPlayPosition.load(), FClock->RefTime());
    }
}

void TGlobalMediaManager::HandPositionToWaveMixer() {
    if (!FClockRunsWithoutSound.exchange(false) || !FGlobalWaveMixer) return;
    if (FGlobalWaveMixer->Status_Wanted() == msStopped) FGlobalWaveMixer->SetPlayPosition(FPlayPosition.load());
}

TGlobalMediaManager::TPCClockBase TGlobalMediaManager::PCClockBase() const {
    std::lock_guard<std::mutex> lock(FPCClockLock);
    return FPCClock;
}

void TGlobalMediaManager::SetPCClockBase(int64_t BasePosition, int64_t Offset) {
    std::lock_guard<std::mutex> lock(FPCClockLock);
    FPCClock.BasePosition = BasePosition;
    FPCClock.Offset = Offset;
}

void TGlobalMediaManager::RebaseAtCurrentPositionLocked() {
    const int64_t now = FClock->RefTime();
    const double elapsed = double(now - FPCClock.Offset);
    FPCClock.BasePosition += RoundToInt64(elapsed * FPCClock.Rate);
    FPCClock.Offset = now;
}

void TGlobalMediaManager::PassPlayPositionToScreen() {
    if (!FMirevoManager) return;
    IMirevoRenderer* renderer = Renderer();
    if (renderer && renderer->WaitFor_UpdatedAndWaiting_Event()) return;
    FMirevoManager->SetPlayPosition(FPlayPosition.load());
}

void TGlobalMediaManager::SetPlayPosition(int64_t Value) {
    TAudioEngineReadAccess access(FAudioEngineManager.get());
    if (!access) return;
    if (g_PlayPositionSetterActive.exchange(true)) return;
    TFlagGuard reentry(g_PlayPositionSetterActive);

    const int64_t V = Value < 0 ? 0 : Value;
    const bool changed = V != FPlayPosition.load();
    if (!changed && FStatus.load() != msStopped) return;

    const TMediaStatus old = FStatus.load();
    {
        std::lock_guard<std::recursive_mutex> lock(CS_UpdatePlayPosition);
        FUpdatePlayPosition_DISABLED.store(true);
        FPlayPosition.store(V);
        SetPCClockBase(V, FClock->RefTime());
    }
    TFlagGuard enableUpdates(FUpdatePlayPosition_DISABLED);

    PassPlayPositionToScreen();
    CallIfSet(MainWindowServices().UpdateInternalPlaybackPositionsFromGlobalMediaManager);

    if (NETClientIsIdentified()) {
        FNextStartPlaybackTime.store(0);
    } else if (!(old == msStopped && FNextStartPlaybackTime.load() == 0)) {
        if (old != msStopped) FNextStartPlaybackTime_Mode.store(old);
        if (FStatus.load() != msStopped) SetStatus(msStopped);
        FNextStartPlaybackTime.store(FClock->TickCountMS() + 10000);
    }

    if (FGlobalWaveMixer) FGlobalWaveMixer->SetPlayPosition(V);
    if (IMirevoRenderer* renderer = Renderer()) renderer->SlowSpeedRendering_Break();
    if (IsOnline_MirevoManager.load() && FMirevoManager) FMirevoManager->SetPlayPosition(V);

    if (FNextStartPlaybackTime.load() > 0) FNextStartPlaybackTime.store(FClock->TickCountMS() + 500);
    NudgeRestingClock();

    const bool mainWindow = CallOr(MainWindowServices().MainWindowExists, false);
    if (changed && IsMainThread() && mainWindow && FCommandListManager.load() && FMehrSpurControl.load())
        QueueIdleAction(true);
    // A jump reaches the instance link's clients.
    if (changed) CallIfSet(InstanceLinkServices().NETServerSend_PlayPosition, V);
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TGlobalMediaManager::SetStatus(TMediaStatus Value) {
    TAudioEngineReadAccess access(FAudioEngineManager.get());
    if (!access) return;
    const TMediaStatus V = ApplicationIsShuttingDown.load() ? msStopped : Value;
    if (g_StatusSetterActive.exchange(true)) return;
    TFlagGuard reentry(g_StatusSetterActive);

    if (!FMehrSpurProjekt || V == FStatus.load()) return;
    FLastStatusChangedTime.store(FClock->TickCountMS());
    // A status request counts as activity, also one that ends standing
    // still (the standing passes keep their full rate for a while after).
    StandingActivity();

    if (OnContinue_WaitForReady.load() && V == msPlaying && FStatus.load() != msPlaying) {
        IMirevoRenderer* renderer = Renderer();
        if (renderer && renderer->AnyObjectLoadingOrBusy()) {
            FOnContinue_WaitForReady_TryStart.store(true);
            return;
        }
        OnContinue_WaitForReady.store(false);
        FOnContinue_WaitForReady_TryStart.store(false);
    }

    if (OnContinue_SyncToVideoEnd.load() && V == msPlaying && FStatus.load() != msPlaying &&
        FNextStartPlaybackTime.load() == 0) {
        IVideoObjectsManager* videos = VideoObjectsManager();
        const int64_t loopEnd = videos ? videos->CalcTimeUntilNextLoopVideoEndsMS(
                                             OnContinue_SyncToVideoEnd_OfPlayerAtAddress.load(), true, nullptr)
                                       : 0;
        OnContinue_SyncToVideoEnd_OfPlayerAtAddress.store(-1);
        OnContinue_SyncToVideoEnd.store(false);
        if (loopEnd > 0) {
            // Paused until the loop end; the idle pass then starts playing.
            FNextStartPlaybackTime.store(loopEnd);
            FNextStartPlaybackTime_Mode.store(msPlaying);
            ApplyStatus(msPaused);
            return;
        }
    }

    if (!NETClientIsEnabled()) SetSyncToPCClockNoAudio_NETClient(false);
    if (NETClientIsIdentified() || V == msPlaying) FNextStartPlaybackTime.store(0);

    Log(QStringLiteral("Set playback status[") + MediaStatusName(V) + QStringLiteral("]..."));
    if (!FGlobalWaveMixer) {
        FStatus.store(msClosed);
    } else {
        switch (FStatus.load()) {
            case msStopped:
                if (V == msPaused) {
                    if (!ApplyStatus(msPaused)) ApplyStatus(msStopped);
                } else if (V == msPlaying) {
                    if (!(ApplyStatus(msPaused) && ApplyStatus(msPlaying))) ApplyStatus(msStopped);
                }
                break;
            case msPaused:
                if (!ApplyStatus(V)) ApplyStatus(msStopped);
                break;
            case msPlaying:
                ApplyStatus(V);
                break;
            case msClosed:
            case msRecording:
                break;
        }
    }
    if (OnStatusChanged) OnStatusChanged(this);
    // A clock thread sleeping out the long period of a standing transport
    // starts its millisecond ticks now.
    FClock->Nudge();
    CallIfSet(InstanceLinkServices().NETServerSend_NewPlaybackStatus, FStatus.load());
    Log(QStringLiteral("Set playback status[") + MediaStatusName(V) + QStringLiteral("]...done"));
}

bool TGlobalMediaManager::ApplyStatus(TMediaStatus V) {
    if (V == FStatus.load()) return true;
    // A clock thread resting between refreshes stored the position up to a
    // refresh ago: the transport stands where it is now.
    if (FStatus.load() == msPlaying && FClockResting.load()) UpdatePlayPosition(true);
    const bool starting = FStatus.load() != msPlaying && V == msPlaying;
    const int64_t startPosition = FPlayPosition.load();
    if (FStatus.load() != msPlaying) {
        // The PC clock counts from here, not from the last update made while
        // the show stood still.
        std::lock_guard<std::recursive_mutex> lock(CS_UpdatePlayPosition);
        SetPCClockBase(startPosition, FClock->RefTime());
    }
    FStatus.store(V);
    // A clock thread sleeping out a standing transport looks at the new
    // status at once.
    FClock->Nudge();
    HandPositionToWaveMixer();
    const bool noAudio = SyncToPCClockNoAudio();
    if (FGlobalWaveMixer) {
        if (noAudio)
            FGlobalWaveMixer->SetStatus(msStopped);
        else if (V != msPlaying)
            FGlobalWaveMixer->SetStatus(V);
    }
    if (FMirevoManager) FMirevoManager->SetStatus(V);
    if (FGlobalWaveMixer && V == msPlaying && !noAudio) {
        FGlobalWaveMixer->SetStatus(msPlaying);
        // The mixer's start prepares its first blocks (and waits for readers
        // still opening their media): the PC clock counts from when the
        // sound starts, or what is heard first would be skipped to catch up.
        if (starting && SyncMode() == SyncTo_PCClock) {
            std::lock_guard<std::recursive_mutex> lock(CS_UpdatePlayPosition);
            FPlayPosition.store(startPosition);
            SetPCClockBase(startPosition, FClock->RefTime());
        }
    }

    const bool followsRequest =
        SyncMode() == SyncTo_PCClock || noAudio || !FGlobalWaveMixer || !FGlobalWaveMixer->IsPlaybackRate_OK();
    FStatus.store(followsRequest ? V : FGlobalWaveMixer->Status_Set());

    if (FGlobalWaveMixer && FGlobalWaveMixer->Status_Wanted() == msStopped && noAudio) FGlobalWaveMixer->DeInitialize();
    return FStatus.load() == V;
}

// ---------------------------------------------------------------------------
// Playback rate
// ---------------------------------------------------------------------------

double TGlobalMediaManager::PlaybackRate() const {
    if (SyncMode() == SyncTo_PCClock || SyncToPCClockNoAudio() || !FGlobalWaveMixer) return FPlaybackRate.load();
    return FGlobalWaveMixer->PlaybackRate_Wanted();
}

void TGlobalMediaManager::SetPlaybackRate(double Value) {
    double R = Value;
    if (R > Playbackrate_Max())
        R = Playbackrate_Max();
    else if (R < Playbackrate_Min())
        R = Playbackrate_Min();

    std::lock_guard<std::recursive_mutex> lock(CS_UpdatePlayPosition);
    if (std::fabs(FPlaybackRate.load() - R) <= 1.1920929e-7) return;
    // Re-based at the position reached now, so no elapsed time is lost.
    {
        std::lock_guard<std::mutex> pcClock(FPCClockLock);
        if (FStatus.load() == msPlaying) RebaseAtCurrentPositionLocked();
        FPCClock.Rate = R;
        FPlaybackRate.store(R);
    }
    if (FGlobalWaveMixer) FGlobalWaveMixer->SetPlaybackRate(R);
    // The due points come at other moments now.
    NudgeRestingClock();
    CallIfSet(InstanceLinkServices().NETServerSend_PlaybackRate, R);
}

double TGlobalMediaManager::Playbackrate_Min() const { return ProjectSettings->ProjectSettings.Playbackrate_Min; }

void TGlobalMediaManager::SetPlaybackrate_Min(double Value) {
    ProjectSettings->ProjectSettings.Playbackrate_Min = Value > 0.0 ? 0.0 : Value;
}

double TGlobalMediaManager::Playbackrate_Max() const { return ProjectSettings->ProjectSettings.Playbackrate_Max; }

void TGlobalMediaManager::SetPlaybackrate_Max(double Value) {
    ProjectSettings->ProjectSettings.Playbackrate_Max = Value < 1.0 ? 1.0 : Value;
}

double TGlobalMediaManager::Playbackrate_Backwards_Default() const {
    return ProjectSettings->ProjectSettings.Playbackrate_Backwards_Default;
}

void TGlobalMediaManager::SetPlaybackrate_Backwards_Default(double Value) {
    ProjectSettings->ProjectSettings.Playbackrate_Backwards_Default = Value;
}

double TGlobalMediaManager::Playbackrate_Vorwards_Slowmotion_Default() const {
    return ProjectSettings->ProjectSettings.Playbackrate_Vorwards_Slowmotion_Default;
}

void TGlobalMediaManager::SetPlaybackrate_Vorwards_Slowmotion_Default(double Value) {
    ProjectSettings->ProjectSettings.Playbackrate_Vorwards_Slowmotion_Default = Value;
}

bool TGlobalMediaManager::PlaybackRate_FadeStart(double PlaybackRate_FadeDest, int PlaybackRate_FadeDurationMS,
                                                 int OffsetMS) {
    if (FPlaybackRate_FadeInProgress && FPlaybackRate.load() == FPlaybackRate_FadeDest) {
        PlaybackRate_FadeRESET();
        return false;
    }
    FPlaybackRate_FadeInProgress = true;
    FPlaybackRate_FadeBegin = PlaybackRate();
    FPlaybackRate_FadeDest = PlaybackRate_FadeDest;
    FPlaybackRate_FadeDurationMS = PlaybackRate_FadeDurationMS < 1 ? 1 : PlaybackRate_FadeDurationMS;
    FPlaybackRate_FadeStartTimeMS = FClock->TickCountMS() + OffsetMS;
    FPlaybackRate_FadeEndTimeMS = FPlaybackRate_FadeStartTimeMS + FPlaybackRate_FadeDurationMS;
    return true;
}

bool TGlobalMediaManager::PlaybackRate_FadeRESET() {
    if (!FPlaybackRate_FadeInProgress) return false;
    FPlaybackRate_FadeInProgress = false;
    FPlaybackRate_FadeBegin = 0.0;
    FPlaybackRate_FadeDest = 0.0;
    FPlaybackRate_FadeDurationMS = 0;
    FPlaybackRate_FadeStartTimeMS = 0;
    FPlaybackRate_FadeEndTimeMS = 0;
    return true;
}

void TGlobalMediaManager::FadePlaybackRateStep(int64_t T) {
    if (!FPlaybackRate_FadeInProgress || T <= FPlaybackRate_FadeStartTimeMS) return;
    try {
        double f = double(T - FPlaybackRate_FadeStartTimeMS) / double(FPlaybackRate_FadeDurationMS);
        f = std::clamp(f, 0.0, 1.0);
        const double dest = FPlaybackRate_FadeDest;
        SetPlaybackRate(f >= 1.0 ? dest : FPlaybackRate_FadeBegin + (dest - FPlaybackRate_FadeBegin) * f);
        if (PlaybackRate() == dest || T > FPlaybackRate_FadeEndTimeMS) PlaybackRate_FadeRESET();
    } catch (const std::exception& e) {
        Log(QStringLiteral("TGlobalMediaManager.IdleAction().Fade Playbackrate exception: ") +
            QString::fromUtf8(e.what()));
        PlaybackRate_FadeRESET();
    }
}

// ---------------------------------------------------------------------------
// Sync modes, volume, frequencies
// ---------------------------------------------------------------------------

// The clock thread reads the sync mode while the main thread sets it, or
// points ProjectSettings at a project's settings while it loads them.
TSyncMode TGlobalMediaManager::SyncMode() const {
    TProjektSettingsClass* settings =
        std::atomic_ref<TProjektSettingsClass*>(const_cast<TProjektSettingsClass*&>(ProjectSettings)).load();
    return settings->ProjectSettings.SyncMode.load();
}

void TGlobalMediaManager::SetSyncMode(TSyncMode Value) { ProjectSettings->ProjectSettings.SyncMode = Value; }

void TGlobalMediaManager::SetSyncToPCClockNoAudio_SELF(bool Value) {
    if (Value == FSyncToPCClockNoAudio_SELF.load()) return;
    if (FStatus.load() == msStopped || SyncToPCClockNoAudio_NETClient()) {
        FSyncToPCClockNoAudio_SELF.store(Value);
        return;
    }
    const int64_t position = PlayPositionNow();
    const TMediaStatus status = FStatus.load();
    SetStatus(msStopped);
    FSyncToPCClockNoAudio_SELF.store(Value);
    SetPlayPosition(position);
    SetStatus(status);
}

bool TGlobalMediaManager::SyncToPCClockNoAudio_NETClient() const {
    return FSyncToPCClockNoAudio_NET.load() && NETClientIsEnabled();
}

void TGlobalMediaManager::SetSyncToPCClockNoAudio_NETClient(bool Value) {
    if (Value == SyncToPCClockNoAudio_NETClient()) return;
    if (FStatus.load() == msStopped) {
        FSyncToPCClockNoAudio_NET.store(Value);
        return;
    }
    const TMediaStatus status = FStatus.load();
    SetStatus(msStopped);
    FSyncToPCClockNoAudio_NET.store(Value);
    if (!NETClientIsIdentified()) SetStatus(status);
}

int TGlobalMediaManager::Volume() const { return FGlobalWaveMixer ? FGlobalWaveMixer->GetVolume() : 0; }

void TGlobalMediaManager::SetVolume(int Value) {
    if (FGlobalWaveMixer) FGlobalWaveMixer->SetVolume(Value);
}

void TGlobalMediaManager::SetUpdatePlayback_FreqeqncyMS(int Value) {
    FUpdatePlayback_FreqeqncyMS.store(std::clamp(Value, 0, 500));
    if (FGlobalWaveMixer) FGlobalWaveMixer->CalcGetPlayPositionFrequency();
}

void TGlobalMediaManager::SetQueueIdleAction_FreqeqncyMS(int Value) {
    FQueueIdleAction_FreqeqncyMS.store(std::clamp(Value, 0, 1000));
}

void TGlobalMediaManager::SetIsOnline_SoundSystem(bool Value) {
    const bool wasOnline = FIsOnline_SoundSystem.exchange(Value);
    if (Value && !wasOnline && FPlayPosition.load() > 0) {
        const int64_t position = FPlayPosition.load();
        SetPlayPosition(0);
        SetPlayPosition(position);
    }
}

// ---------------------------------------------------------------------------
// Delayed start and jumps at video loop ends
// ---------------------------------------------------------------------------

bool TGlobalMediaManager::CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(int64_t Dest_PlaybackPosition) {
    bool result = false;
    if (OnGotoFrom_SyncToVideoEnd.load() && FStatus.load() != msStopped && FNextStartPlaybackTime.load() == 0) {
        IVideoObjectsManager* videos = VideoObjectsManager();
        int64_t loopEndPosition = -1;
        const int64_t loopEnd = videos ? videos->CalcTimeUntilNextLoopVideoEndsMS(
                                             OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.load(), true, &loopEndPosition)
                                       : 0;
        if (loopEnd >= 1) {
            // The show plays on until the locator passes the loop end; the
            // main pass then jumps (CheckExec_OnGotoFrom_SyncToVideoEnd).
            FNextStartPlaybackTime.store(loopEnd);
            FNextStartPlaybackTime_Mode.store(FStatus.load());
            FNextGotoPosition_PlaybackPosition_From.store(loopEndPosition);
            FNextGotoPosition_PlaybackPosition_To.store(Dest_PlaybackPosition);
            // Timed now: the millisecond ticks begin.
            NudgeRestingClock();
            result = true;
        }
    }
    OnGotoFrom_SyncToVideoEnd.store(false);
    return result;
}

bool TGlobalMediaManager::CheckExec_OnGotoFrom_SyncToVideoEnd(int64_t OldLocator, int64_t NewLocator) {
    const int64_t from = FNextGotoPosition_PlaybackPosition_From.load();
    const int64_t to = FNextGotoPosition_PlaybackPosition_To.load();
    if (from < 0 || to < 0 || FStatus.load() != msPlaying) return false;
    if (!(OldLocator < from && from <= NewLocator)) return false;
    if (FMirevoManager) FMirevoManager->BeginGlobalFreezeScreenIfEnabled();
    // Cleared before the jump, so the jump's own delayed resume restarts playback.
    NextStartPlaybackTime_Reset();
    SetPlayPosition(to);
    if (FControlManager) FControlManager->LastCommandFound_Execute_OnJumpHereExecuteCommand();
    return true;
}

void TGlobalMediaManager::NextStartPlaybackTime_Reset() {
    FNextStartPlaybackTime.store(0);
    FNextGotoPosition_PlaybackPosition_From.store(-1);
    FNextGotoPosition_PlaybackPosition_To.store(-1);
}

int64_t TGlobalMediaManager::NextStartPlaybackTime_TimeUntil() {
    const int64_t until = FNextStartPlaybackTime.load() - FClock->TickCountMS();
    return until < 0 ? 0 : until;
}

QString TGlobalMediaManager::NextStartPlaybackTime_TimeUntilInfoStr() {
    return MSToTimeStr(NextStartPlaybackTime_TimeUntil(), true, false);
}

// ---------------------------------------------------------------------------
// Transport settings in force
// ---------------------------------------------------------------------------

TCustomProjektSettingsClass* TGlobalMediaManager::ProjectSettingsOfActiveProject() {
    if (IMehrSpurControl* control = FMehrSpurControl.load())
        if (auto* settings = dynamic_cast<TProjektSettingsClass*>(control->ProjektSettings())) return settings;
    return ProjectSettings;
}

void TGlobalMediaManager::MarkProjectDirty() {
    if (FMehrSpurProjekt) FMehrSpurProjekt->SetFileDirty(true);
}

double TGlobalMediaManager::Grid_Length() const { return ProjectSettings->ProjectSettings.Grid_Length; }

void TGlobalMediaManager::SetGrid_Length(double Value) {
    const double length = Value < 1.0 ? 1.0 : Value;
    if (length == ProjectSettings->ProjectSettings.Grid_Length) return;
    ProjectSettings->ProjectSettings.Grid_Length = length;
    MarkProjectDirty();
}

int TGlobalMediaManager::Grid_Offset() const { return ProjectSettings->ProjectSettings.Grid_Offset; }

void TGlobalMediaManager::SetGrid_Offset(int Value) {
    const int offset = Value < 0 ? 0 : Value;
    if (offset == ProjectSettings->ProjectSettings.Grid_Offset) return;
    ProjectSettings->ProjectSettings.Grid_Offset = offset;
    MarkProjectDirty();
}

double TGlobalMediaManager::XFine_Length() const { return ProjectSettings->ProjectSettings.XFine_Length; }

void TGlobalMediaManager::SetXFine_Length(double Value) {
    const double oneMS = double(PositionUnitsPerMS);
    const double length = Value < oneMS ? oneMS : Value;
    if (length == ProjectSettings->ProjectSettings.XFine_Length) return;
    ProjectSettings->ProjectSettings.XFine_Length = length;
    MarkProjectDirty();
}

double TGlobalMediaManager::YFine_Multiplikator() const { return ProjectSettings->ProjectSettings.YFine_Multiplikator; }

void TGlobalMediaManager::SetYFine_Multiplikator(double Value) {
    if (Value == ProjectSettings->ProjectSettings.YFine_Multiplikator) return;
    ProjectSettings->ProjectSettings.YFine_Multiplikator = Value;
    MarkProjectDirty();
}

TEditParametersMode TGlobalMediaManager::EditParametersMode() const {
    return ProjectSettings->ProjectSettings.EditParametersMode;
}

void TGlobalMediaManager::SetEditParametersMode(TEditParametersMode Value) {
    if (Value == ProjectSettings->ProjectSettings.EditParametersMode) return;
    ProjectSettings->ProjectSettings.EditParametersMode = Value;
    static constexpr int cValueCursors[4] = {162, 161, 163, 170};
    const int cursor = Value == epmValues_ALL ? 160 : cValueCursors[(int(Value) - int(epmValue_0)) % 4];
    CallIfSet(MainWindowServices().SetCursorOfTrackUnderMouse, cursor);
}

void TGlobalMediaManager::SwitchToNext_EditParametersMode(int NumParameters) {
    const int count = std::clamp(NumParameters, 0, EditParametersModeCount - 1) + 1;
    SetEditParametersMode(static_cast<TEditParametersMode>((int(EditParametersMode()) + 1) % count));
}

// ---------------------------------------------------------------------------
// Engines reached through the visual output
// ---------------------------------------------------------------------------

IMirevoRenderer* TGlobalMediaManager::Renderer() const { return FMirevoManager ? FMirevoManager->Renderer() : nullptr; }

IVideoObjectsManager* TGlobalMediaManager::VideoObjectsManager() const {
    IMirevoRenderer* renderer = Renderer();
    return renderer ? renderer->VideoObjectsManager() : nullptr;
}
