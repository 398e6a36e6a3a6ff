#include "mainwindow/MainPass.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_Components.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_SeenWindows.h"
#include "platform/PlatformIpc.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/GlobalMedia_PlayArea.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

int64_t RoundHalfToEven(double Value) {
    const double lower = std::floor(Value);
    const double fraction = Value - lower;
    if (fraction > 0.5) return int64_t(lower) + 1;
    if (fraction < 0.5) return int64_t(lower);
    return std::fmod(lower, 2.0) == 0 ? int64_t(lower) : int64_t(lower) + 1;
}

bool NETClientIsIdentified() { return CallOr(InstanceLinkServices().NETClientIsIdentified, false); }

}  // namespace

double ScreenRefreshRateOf(const QWidget* Widget) {
    const QScreen* screen = Widget ? Widget->screen() : QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
}

uint32_t SyncIndicatorColor(double DeviationMS) {
    const double d = std::fabs(DeviationMS);
    if (d < 1) return 0x00FF00;
    if (d < 10) return 0x32CD32;
    if (d < 25) return 0x00A5FF;
    if (d < 50) return 0x008CFF;
    if (d < 100) return 0x0045FF;
    if (d < 250) return 0x0000FF;
    return 0xE22B8A;
}

TMainProcessingPass::TMainProcessingPass(QObject* Parent) : QObject(Parent) {}

TMainProcessingPass::~TMainProcessingPass() = default;

int64_t TMainProcessingPass::Tick() const { return TickSource ? TickSource() : GlobalGetTickCount(); }

QString TMainProcessingPass::Str_IdleFrequency() const {
    std::lock_guard<std::mutex> guard(CS_Str_IdleFrequency);
    return FStr_IdleFrequency;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

void TMainProcessingPass::DoIdleActionSynchronized(bool /*DoCheckUpdateApplication*/) {
    if (ApplicationIsShuttingDown.load()) return;
    try {
        bool done = false;
        ApplicationEventsIdle(this, done);
    } catch (...) {
        MainWindowHintText(QStringLiteral("DoIdleActionSynchronized() exception: ") +
                           ExceptionText(std::current_exception()));
    }
}

void TMainProcessingPass::ApplicationEventsIdle(QObject* Sender, bool& Done) {
    const auto done = qScopeGuard([&Done] { Done = false; });
    if (ApplicationIsShuttingDown.load() || QCoreApplication::closingDown()) return;
    Application_UpdateMainProcessing(Sender, Done);
}

void TMainProcessingPass::Application_UpdateMainProcessing(QObject* Sender, bool& Done) {
    Done = false;
    if (ApplicationIsShuttingDown.load() || IdleActionRunning) return;
    // Entered again from inside a pass (a style change processes messages).
    if (MainPassRunning) return;

    bool bodyRan = false;
    try {
        MainPassRunning = true;
        const auto running = qScopeGuard([this] { MainPassRunning = false; });

        MainPassPreviousTime = MainPassTime.load();
        MainPassTime.store(Tick());
        const int64_t now = MainPassTime.load();
        if (MainPassPreviousTime > 0 && MainPassPreviousTime < now) MainPassTimeSum += now - MainPassPreviousTime;

        if (!FHintTextGiven) {
            FHintTextGiven = CallIfSet(MainPassServices().InitialHintText, QStringLiteral("Hello ;-)"));
        }

        if (!ApplicationFormClosed.load() && !WindowsSessionEnding && (NextIdleTime == 0 || now - NextIdleTime > 0)) {
            bodyRan = true;
            const auto next = qScopeGuard([this] { NextIdleTime = Tick(); });
            const auto& services = MainPassServices();
            if (ApplicationStyleChanged) {
                StyleChange();
            } else if (!CallOr(services.ExplorerInitialized, true)) {
                CallIfSet(services.ExplorerFinishInitialization);
                CallIfSet(services.InitialHintText, QString());
            } else {
                Body(Sender);
            }
        }
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }

    if (!bodyRan) return;
    try {
        QueuedStartCommands();
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------------------
// The body
// ---------------------------------------------------------------------------

void TMainProcessingPass::Body(QObject* Sender) {
    const int64_t now = MainPassTime.load();
    FTimelineAsked = false;
    FTimeline.reset();

    // The refresh of the screen this pass falls into: while the transport
    // moves, the displays are brought up to date once in each; otherwise on
    // every pass (a standing show's passes come ten times a second, and
    // what an open or an edit changed shows with the next one).
    const double hz = CallOr(MainPassServices().RefreshRate, 0.0);
    const TMediaStatus status = GlobalMediaManager ? GlobalMediaManager->Status() : msStopped;
    const int64_t refresh = hz > 0 ? ScreenRefreshAt(now, hz) : FLastRefresh + 1;
    // While the passes wait, each is the first of its refresh to show: so
    // is the one that comes at once when a window shows again.
    FRefreshDue = refresh != FLastRefresh || (status != msPlaying && status != msRecording) || FPassesWaiting;
    FLastRefresh = refresh;
    FMovingPassPlan = {};
    // Whatever the steps do, the clock thread learns when the next pass is
    // due.
    const auto plan = qScopeGuard([this, hz] {
        if (!GlobalMediaManager) return;
        FMovingPassPlan.RefreshHz = hz;
        FMovingPassPlan.ShownRefresh = hz > 0 ? FLastRefresh : -1;
        // Nothing that runs needs the refresh rate (what shows the position
        // is not seen) and nothing is due at a set moment: a pass once in
        // several refreshes, besides those on the rules' points.
        FPassesWaiting =
            hz > kWaitingPassHz &&
            std::none_of(FGroupWantsFullRate.begin(), FGroupWantsFullRate.end(), [](bool Wants) { return Wants; }) &&
            GlobalMediaManager->MovingPassesMayWait();
        // A show that has heard nothing from outside for long waits longer,
        // as a standing one dozes.
        const double waitingHz =
            FPassesWaiting && GlobalMediaManager->MovingPassesMayDoze() ? kDozingPassHz : kWaitingPassHz;
        FMovingPassPlan.RefreshStride = FPassesWaiting ? int(std::lround(hz / waitingHz)) : 1;
        GlobalMediaManager->SetMovingPassPlan(FMovingPassPlan, ActualPlayPosition);
    });
    RunGroup(TMainPassGroup::EveryPass, Sender);
    if (now - NextIdleTimeOtherForms > 5) {
        const auto next = qScopeGuard([this] { NextIdleTimeOtherForms = Tick(); });
        RunGroup(TMainPassGroup::Every5ms, Sender);
    }
    if (now - NextIdleActionTime >= 200) {
        NextIdleActionTime = now;
        RunGroup(TMainPassGroup::Every200ms, Sender);
    }
}

bool TMainProcessingPass::StepDue(TMainPassWhen When) {
    switch (When) {
        case TMainPassWhen::Always:
            return true;
        case TMainPassWhen::WithTimeline:
            // Asked once per pass, when the first step that needs it is due.
            if (!FTimelineAsked) {
                FTimeline = CallOr(MainPassServices().ActiveTimeline, std::optional<TMainPassTimeline>());
                FTimelineAsked = true;
            }
            return FTimeline.has_value();
        case TMainPassWhen::WithTransport:
            return GlobalMediaManager != nullptr;
        case TMainPassWhen::NoEdit:
            return !ExclusiveCommandAccessCounter_IsActive() && !SheetOpening;
    }
    return false;
}

void TMainProcessingPass::RunGroup(TMainPassGroup Group, QObject* Sender) {
    const bool refreshSteps = Group == TMainPassGroup::EveryPass && FRefreshDue;
    bool fullRate = false;
    // The refresh steps' answers count only from the passes that run them.
    bool refreshFullRate = false;
    for (const TMainPassStepInfo& step : MainPassOrder()) {
        const bool inGroup = step.Group == Group || (refreshSteps && step.Group == TMainPassGroup::EveryRefresh);
        if (!inGroup || !StepDue(step.When)) continue;
        const TMainPassArgs args{Sender, MainPassTime.load(), ActualPlayPosition};
        // An empty entry has nothing to run and asks for nothing.
        const TMainPassNeed need =
            step.BuiltIn || MainPassEntryFilled(step.Id) ? StepNeed(step, args) : TMainPassNeed::MayWait;
        if (need == TMainPassNeed::Nothing) continue;
        if (need == TMainPassNeed::FullRate) (step.Group == Group ? fullRate : refreshFullRate) = true;
        if (StepTrace) StepTrace(step.Id);
        if (step.BuiltIn)
            RunBuiltInStep(TMainPassStep(step.Id), Sender);
        else
            RunMainPassEntry(step.Id, args);
    }
    // The meters run inside the timeline updates, whose answer is theirs.
    if (Group != TMainPassGroup::LevelMeters) FGroupWantsFullRate[std::size_t(Group)] = fullRate;
    if (refreshSteps) FGroupWantsFullRate[std::size_t(TMainPassGroup::EveryRefresh)] = refreshFullRate;
}

TMainPassNeed TMainProcessingPass::StepNeed(const TMainPassStepInfo& Step, const TMainPassArgs& Args) const {
    if (const std::optional<TMainPassNeed> answer = AskMainPassNeed(Step.Id, Args)) return *answer;
    // A step that does not say it may wait gets the full rate.
    return Step.BuiltIn ? BuiltInStepNeed(TMainPassStep(Step.Id)) : TMainPassNeed::FullRate;
}

TMainPassNeed TMainProcessingPass::BuiltInStepNeed(TMainPassStep Step) const {
    switch (Step) {
        case TMainPassStep::PassStatistics:
            // A held tool button repeats every 100 ms.
            return Periodically_Timed_Event ? TMainPassNeed::FullRate : TMainPassNeed::MayWait;
        case TMainPassStep::PlaybackRules:
            // Its points are in the pass plan; while it waits for something
            // or follows another clock the plan has a pass on every tick.
            return TMainPassNeed::MayWait;
        case TMainPassStep::MediaManager:
            // The transport's own work is asked when the plan is made.
            return TMainPassNeed::MayWait;
        case TMainPassStep::Dialogs:
            // A dialog someone can see and work in follows every pass.
            if (GlobalDialogList)
                for (const QPointer<QObject>& entry : *GlobalDialogList)
                    if (auto* dialog = qobject_cast<QWidget*>(entry.data()); dialog && SeenWindows().Seen(dialog))
                        return TMainPassNeed::FullRate;
            return TMainPassNeed::MayWait;
        case TMainPassStep::SystemMixerState:
        case TMainPassStep::ActivationFollowUp:
        case TMainPassStep::ImageReload:
        case TMainPassStep::WindowLayout:
        case TMainPassStep::SystemInformation:
            // At least 200 ms apart anyway.
            return TMainPassNeed::MayWait;
        default:
            // The displays of the main window (the timeline updates, the
            // status bar hint): the program says when they are not seen.
            return TMainPassNeed::FullRate;
    }
}

void TMainProcessingPass::RunBuiltInStep(TMainPassStep Step, QObject* Sender) {
    const int64_t now = MainPassTime.load();
    switch (Step) {
        case TMainPassStep::PassStatistics:
            PassStatistics();
            break;
        case TMainPassStep::PlaybackRules:
            // The active tab's multitrack control.
            if (!SheetOpening && GlobalMediaManager) {
                ActualPlayPosition = GlobalMediaManager->PlayPosition();
                if (!ExclusiveCommandAccessCounter_IsActive() &&
                    !CallOr(MainPassServices().IsActuallyTimecodeReading, false, now) && !NETClientIsIdentified())
                    TransportRules(*FTimeline);
            }
            break;
        case TMainPassStep::TimelineUpdates:
            // The position the playback rules of this pass left.
            if (!SheetOpening && GlobalMediaManager && CallOr(MainWindowServices().MainWindowVisible, false))
                TimelineUpdates();
            break;
        case TMainPassStep::MediaManager:
            GlobalMediaManager->IdleAction(Sender, now);
            break;
        case TMainPassStep::StatusBarHint:
            UpdateStatusBarHint();
            break;
        case TMainPassStep::Dialogs:
            OpenDialogs(Sender);
            break;
        case TMainPassStep::SystemMixerState:
            CallIfSet(MainWindowServices().AudioMixer_SystemControlChange);
            break;
        case TMainPassStep::ActivationFollowUp:
            if (Needs_AfterApplicationActivateProcessing.load() &&
                (CallOr(MainWindowServices().ApplicationIsActive, false) || NETClientIsIdentified())) {
                Needs_AfterApplicationActivateProcessing.store(false);
                UpdateMouseButtonsSwap();
            }
            break;
        case TMainPassStep::ImageReload:
            // At most one image reload per group.
            if (!ExclusiveCommandAccessCounter_IsActive() && !ApplicationIsShuttingDown.load() &&
                CallOr(RendererServices().DeviceReady, false))
                ReloadOneQueuedImage();
            break;
        case TMainPassStep::WindowLayout:
            WindowLayoutWork();
            break;
        case TMainPassStep::SystemInformation:
            SystemInformation();
            break;
        default:
            break;
    }
}

void TMainProcessingPass::PassStatistics() {
    const int64_t now = MainPassTime.load();

    // Pass rate.
    IdleLoopNr.fetch_add(1);
    ++IdleFreqCounter;
    if (now - NextTimeToDisplayIdleFreq >= 1000) {
        QString text;
        try {
            const double seconds = double(now - NextTimeToDisplayIdleFreq) / 1000.0;
            text = QString::number(RoundHalfToEven(double(IdleFreqCounter) / seconds)) + QLatin1Char(' ');
        } catch (const std::exception& e) {
            text = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard<std::mutex> guard(CS_Str_IdleFrequency);
            FStr_IdleFrequency = text;
        }
        IdleFreqCounter = 0;
        NextTimeToDisplayIdleFreq = now;
    }

    // Auto-repeat of a held tool button.
    if (Periodically_Timed_Event && now - Next_Periodically_Timed_Event >= 100) {
        if (GlobalGetAsyncKeyState(VKMouseLeft) < 0) {
            Periodically_Timed_Event(this);
            Next_Periodically_Timed_Event = now;
        } else {
            Periodically_Timed_Event = nullptr;
        }
    }

    if (FormatSettings.DecimalSeparator != QLatin1Char('.')) FormatSettings.DecimalSeparator = QLatin1Char('.');

    if (now - NextLogInfoStillAliveTime > 60000) {
        const QString running = GlobalMediaManager ? GlobalMediaManager->MSToTimeStr(MainPassTimeSum, false, false)
                                                   : QString::number(MainPassTimeSum);
        MainWindowHintText(QLatin1Char('[') + FormatSettings.DateToStr(QDate::currentDate()) +
                           QStringLiteral("] Software running time: ") + running);
        NextLogInfoStillAliveTime = now;
    }
}

// ---------------------------------------------------------------------------
// Playback rules
// ---------------------------------------------------------------------------

void TMainProcessingPass::TransportRules(const TMainPassTimeline& Timeline) {
    TGlobalMediaManager* const transport = GlobalMediaManager;
    const auto& services = MainPassServices();
    int64_t& old = oldPlayposition;
    int64_t& actual = ActualPlayPosition;

    // A requested start waits until no scene object loads.
    if (transport->Status() != msPlaying || transport->NextStartPlaybackTime() != 0) {
        if (StartPlaying.load()) {
            if (transport->Status() != msPaused) transport->SetStatus(msPaused);
            if (!AnyObjectLoadingOrBusy()) Global_StartPlaying();
        }
        old = actual;
        return;
    }

    bool rulesRun = old != actual;
    if (rulesRun && (transport->CheckExec_OnGotoFrom_SyncToVideoEnd(old, actual) ||
                     CallOr(services.ExecControlEventAtPos, false, old, actual)))
        rulesRun = false;

    const double rate = transport->PlaybackRate();
    if (rulesRun && rate != 0) {
        const bool forward = rate > 0;
        const int64_t areaStart = Timeline.AreaStart;
        const int64_t areaStop = Timeline.AreaStop;
        if (const auto to = PlayAreaJump(Playmode, forward, old, actual, areaStart, areaStop)) {
            if (!CallOr(ControlTrackServices().IgnoreActionNextRun, false)) {
                CheckForFreezeScreen();
                actual = *to;
                transport->SetPlayPosition(actual);
                if (Playmode == pmLoopBereich && ScrollMode != smNone) {
                    if (forward && areaStart < Timeline.Position)
                        CallIfSet(services.SetTimelinePosition, areaStart - Timeline.Bereich / 2);
                    else if (!forward && areaStop > Timeline.Position)
                        CallIfSet(services.SetTimelinePosition, areaStop - Timeline.Bereich / 2);
                }
            }
            CallIfSet(services.ClearIgnoreActionNextRun);
        }

        // End of the project.
        const int64_t end = Timeline.Max;
        if ((forward && actual >= end) || (!forward && actual <= 0 && !NETClientIsIdentified())) {
            if (Playmode == pmLoopBereich) {
                CheckForFreezeScreen();
                actual = forward ? 0 : end;
                transport->SetPlayPosition(actual);
                CallIfSet(services.SetTimelinePosition, actual);
            } else {
                Global_PausePlaying();
                const int64_t position = transport->PlayPosition();
                if (position < 0)
                    transport->SetPlayPosition(0);
                else if (position > end)
                    transport->SetPlayPosition(end);
                actual = transport->PlayPosition();
            }
        }
    }
    if (transport->Status() == msPlaying) {
        old = actual;
        PlanMovingPasses(Timeline);
    }
}

void TMainProcessingPass::PlanMovingPasses(const TMainPassTimeline& Timeline) {
    // Between the points the rules above act on, the next pass is due with
    // the next refresh of the screen only.
    const int64_t actual = ActualPlayPosition;
    TGlobalMediaManager::TMovingPassPlan& plan = FMovingPassPlan;
    plan.EveryTick = false;
    const auto ahead = [&plan, actual](int64_t P) {
        if (P > actual) plan.DueForward = std::min(plan.DueForward, P);
    };
    const auto behind = [&plan, actual](int64_t P) {
        if (P < actual) plan.DueBackward = std::max(plan.DueBackward, P);
    };
    if (const auto& around = MainPassServices().ControlCommandsAround) {
        const auto [next, previous] = around(actual);
        ahead(next);
        behind(previous);
    }
    if (const auto edge = PlayAreaEdge(Playmode, true, Timeline.AreaStart, Timeline.AreaStop)) ahead(*edge);
    if (const auto edge = PlayAreaEdge(Playmode, false, Timeline.AreaStart, Timeline.AreaStop)) behind(*edge);
    // The project's end.
    ahead(Timeline.Max);
    behind(0);
}

void TMainProcessingPass::TimelineUpdates() {
    const auto& services = MainPassServices();
    const int64_t now = MainPassTime.load();
    if (NeedsRefreshLocatorWindow.exchange(false)) CallIfSet(services.RefreshLocatorWindow);
    CallIfSet(services.SetTimelineLocator, ActualPlayPosition);

    if (now - NextIdleTime_Update_WavePeakDisplays <= 19) return;
    // The meters never wait for the audio engine: when it is busy they wait
    // for a later pass.
    IAudioEngine* audio = GlobalMediaManager ? GlobalMediaManager->AudioEngineManager() : nullptr;
    if (audio && !audio->Enter(0)) return;
    const auto leave = qScopeGuard([this, audio, now] {
        if (audio) audio->Leave();
        NextIdleTime_Update_WavePeakDisplays = now;
    });
    RunGroup(TMainPassGroup::LevelMeters, nullptr);
}

void TMainProcessingPass::Global_StartPlaying() {
    StartPlaying.store(false);
    TGlobalMediaManager* const transport = GlobalMediaManager;
    if (!transport || !transport->MehrSpurControl() || transport->Status() == msPlaying) return;
    transport->NextStartPlaybackTime_Reset();
    transport->SetStatus(msPlaying);
    if (!transport->WM_POWERBROADCAST_Suspended.load())
        transport->WM_POWERBROADCAST_Suspended_mStatus.store(transport->Status());
}

void TMainProcessingPass::Global_PausePlaying() {
    TGlobalMediaManager* const transport = GlobalMediaManager;
    if (!transport || !transport->MehrSpurControl()) return;
    transport->NextStartPlaybackTime_Reset();
    transport->SetStatus(msPaused);
    if (!transport->WM_POWERBROADCAST_Suspended.load())
        transport->WM_POWERBROADCAST_Suspended_mStatus.store(transport->Status());
}

void TMainProcessingPass::CheckForFreezeScreen() {
    if (GlobalMediaManager && GlobalMediaManager->MirevoManager())
        GlobalMediaManager->MirevoManager()->BeginGlobalFreezeScreenIfEnabled();
}

bool TMainProcessingPass::AnyObjectLoadingOrBusy() const {
    IMirevoManager* mirevo = GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr;
    IMirevoRenderer* renderer = mirevo ? mirevo->Renderer() : nullptr;
    return renderer && renderer->AnyObjectLoadingOrBusy();
}

// ---------------------------------------------------------------------------
// Groups of 5 and 200 ms
// ---------------------------------------------------------------------------

void TMainProcessingPass::OpenDialogs(QObject* Sender) {
    if (!GlobalDialogList) return;
    const int64_t now = MainPassTime.load();
    // A dialog may close itself in its pass: walk a copy, last to first.
    const TFormList dialogs = *GlobalDialogList;
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (auto* dialog = qobject_cast<TFormZELDialog*>(it->data())) dialog->IdleAction(Sender, now);
}

void TMainProcessingPass::AddImageToUpdateInMainThread(std::weak_ptr<TQMX_Bitmap> Image) {
    if (Image.expired()) return;
    std::lock_guard<std::mutex> guard(FImagesToUpdateCS);
    FImagesToUpdate.insert(std::move(Image));
}

int TMainProcessingPass::ImagesToUpdateCount() const {
    std::lock_guard<std::mutex> guard(FImagesToUpdateCS);
    return int(FImagesToUpdate.size());
}

void TMainProcessingPass::ReloadOneQueuedImage() {
    std::weak_ptr<TQMX_Bitmap> entry;
    // Held for the reload only: the owners may let the image go meanwhile.
    std::shared_ptr<TQMX_Bitmap> image;
    {
        std::lock_guard<std::mutex> guard(FImagesToUpdateCS);
        // Images freed since they were queued are dropped, not reloaded.
        while (!image && !FImagesToUpdate.empty()) {
            entry = *FImagesToUpdate.begin();
            image = entry.lock();
            if (!image) FImagesToUpdate.erase(FImagesToUpdate.begin());
        }
        if (!image) return;
    }
    // The reload may take long and may queue images itself: outside the lock.
    CallIfSet(VisualOutputServices().ReloadImage, image.get());
    std::lock_guard<std::mutex> guard(FImagesToUpdateCS);
    FImagesToUpdate.erase(entry);
}

void TMainProcessingPass::WindowLayoutWork() {
    // Pending window-layout work.
    const int state = WindowLayoutState.load();
    if (state != 0 && state != 4 && !ExclusiveCommandAccessCounter_IsActive()) {
        if (state == 1) {
            if (GlobalGetAsyncKeyState(VKMouseLeft) >= 0) {
                CallIfSet(MainWindowServices().SaveWindowLayout);
                WindowLayoutState.store(0);
                CallIfSet(VisualOutputServices().DelayRendererReinitialization, Tick() + 500);
            }
        } else if (state == 2) {
            IMirevoManager* mirevo = GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr;
            if (!mirevo || !mirevo->GetFullScreen() || CallOr(RendererServices().DeviceReady, false)) {
                CallIfSet(MainWindowServices().RestoreWindowLayout);
                WindowLayoutState.store(0);
            }
        } else if (state == 3) {
            WindowLayoutState.store(0);
        }
    }
}

void TMainProcessingPass::SystemInformation() {
    if (ShowCPUInfos && !FCPU_Infos_Thread) {
        MainWindowHintText(QStringLiteral("TSys_Infos_Thread.Create..."));
        try {
            FCPU_Infos_Thread = std::make_unique<TSys_Infos_Thread>(this);
            MainWindowHintText(QStringLiteral("TSys_Infos_Thread.Create... DONE"));
        } catch (const std::exception& e) {
            // Tried again in the next group.
            MainWindowHintText(QStringLiteral("TSys_Infos_Thread.Create... FAILED: ") +
                               QString::fromLocal8Bit(e.what()));
        }
    }
    const auto setUp = [](TQMXMultiValueInformator* Gauge, bool& Done, const QString& Suffix, const QString& Caption) {
        if (!Gauge || Done) return;
        Gauge->Lock();
        Gauge->SetNumValues(1);
        if (TQMXSingleValueInformator* value = Gauge->GetValueInformator(0)) {
            value->SetValueSuffix(Suffix);
            value->SetCaption(Caption);
        }
        Gauge->Unlock();
        Done = true;
    };
    setUp(GaugeFPS.data(), FGaugeFPSSetUp, QStringLiteral(" f/s"), QStringLiteral(" FPS"));
    setUp(GaugeUPS.data(), FGaugeUPSSetUp, QStringLiteral(" /s"), QStringLiteral(" UPS"));

    const bool windowVisible = CallOr(MainWindowServices().MainWindowVisible, false);
    // A gauge is shown when some of it can be seen: one clipped away in its
    // tool bar is neither fed by the thread nor repainted (an update of it
    // posts a repaint that paints nothing).
    const auto shown = [](const TQMXMultiValueInformator* Gauge) {
        return Gauge && Gauge->isVisible() && !Gauge->visibleRegion().isEmpty();
    };
    if (FCPU_Infos_Thread)
        FCPU_Infos_Thread->SetGaugesShown(windowVisible && (shown(GaugeFPS.data()) || shown(GaugeUPS.data())));
    if (windowVisible) {
        const auto paint = [&shown](TQMXMultiValueInformator* Gauge, const QString& Hint) {
            if (!Gauge || !Gauge->NeedsRedraw() || !shown(Gauge)) return;
            Gauge->SetNeedsRedraw(false);
            // A tool tip set again sends its change event even when it reads
            // as before, and the hint's figures move on every update: it is
            // set only while the pointer is over the gauge, where it can be
            // seen (a pass comes well before the tip shows).
            if (!Hint.isEmpty() && Gauge->underMouse() && Gauge->toolTip() != Hint) Gauge->setToolTip(Hint);
            // New figures that draw as the last paint did (a flat graph of
            // a standing show) leave the gauge as it is; both gauges paint in
            // the window's next paint, flushed once.
            if (Gauge->TakeShownChange()) Gauge->update();
        };
        paint(GaugeFPS.data(), FCPU_Infos_Thread ? FCPU_Infos_Thread->HintFPS() : QString());
        paint(GaugeUPS.data(), FCPU_Infos_Thread ? FCPU_Infos_Thread->HintUPS() : QString());
    }
}

// ---------------------------------------------------------------------------
// Style change
// ---------------------------------------------------------------------------

void TMainProcessingPass::StyleChange() {
    const auto& services = MainPassServices();
    ApplicationStyleChanged = false;
    StyleChangeInProgress = true;
    const auto clear = qScopeGuard([this] {
        ApplicationStyleChanged = false;
        StyleChangeInProgress = false;
    });
    const QString head = QStringLiteral("Setting style: [") + ApplicationStyleName;
    try {
        MainWindowHintText(head + QStringLiteral("]..."));
        CallIfSet(services.BeforeStyleChange);
        MainWindowHintText(head + QStringLiteral("]...prepared forms"));
        GlobalRedrawWindows(true);
        if (TStyleManager::TrySetStyle(ApplicationStyleName)) {
            MainWindowHintText(head + QStringLiteral("]...style set, updating forms..."));
            QCoreApplication::processEvents();
            GlobalRedrawWindows(true);
            CallIfSet(services.StyleApplied);
            QCoreApplication::processEvents();
            GlobalRedrawWindows(true);
            MainWindowHintText(head + QStringLiteral("]...OK"));
        } else {
            MainWindowHintText(head + QStringLiteral("] FAILED"));
        }
        CallIfSet(services.AfterStyleChange);
        QCoreApplication::processEvents();
        GlobalRedrawWindows(true);
        CallIfSet(RendererServices().ForceReInitialize, head + QLatin1Char(']'));
    } catch (const std::exception& e) {
        MainWindowHintText(head + QStringLiteral("]...Exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Commands queued by a second instance
// ---------------------------------------------------------------------------

void TMainProcessingPass::QueuedStartCommands() {
    const auto& services = MainPassServices();
    TGlobalMediaManager* const transport = GlobalMediaManager;
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() ||
        ExclusiveCommandAccessCounter_IsActive())
        return;
    if (!CallOr(services.ExplorerInitialized, true) || !transport || !transport->HasFinished_Initialization() ||
        !transport->ThreadRunning() || !CallOr(VisualOutputServices().VisualOutputInitialized, true) || SheetOpening)
        return;
    if (CheckRegistryForApplicationCommands(true) && !CheckRegistryForApplicationCommands(false) &&
        !FHandOverReadFailing)
        SilentStart = false;
}

void TMainProcessingPass::SetHandOverWatched(bool Watched) {
    FHandOverWatched = Watched;
    FHandOverSignalled = true;
}

bool TMainProcessingPass::CheckRegistryForApplicationCommands(bool CheckOnly) {
    const auto event = ApplicationOpenFilesEvent();
    if (!event) return false;
    if (CheckOnly) {
        if ((FHandOverWatched && !FHandOverSignalled) || Tick() < FHandOverRetryTime) return false;
        ++FHandOverEventReads;
        // Only the main thread touches the flag and the watch reports on it:
        // a signal set after this read comes as a new report.
        if (event->IsSet()) return true;
        FHandOverSignalled = false;
        return false;
    }
    CreateGlobalRegistryManager();
    QString entry;
    // The queue found empty resets the signal in the same read.
    if (GlobalRegistryManager->TakeNextCommandOrResetSignal(entry, *event)) {
        if (FHandOverReadFailing) GlobalApplicationHintText(QStringLiteral("Hand-over queue readable again"), true);
        FHandOverReadFailing = false;
        FHandOverRetryTime = 0;
        const auto& execute = MainPassServices().Execute_RemoteCommandString;
        if (execute)
            execute(entry);
        else
            GlobalApplicationHintText(QStringLiteral("Execute remote command: ") + entry, true);
        return true;
    }
    if (GlobalRegistryManager->LastQueueReadFailed()) {
        // An entry may be waiting behind the failure: the signal stays set
        // and the queue is read again shortly, so the entry runs as soon as
        // the store can be read instead of at the next hand-over.
        // A failure that lasts is read again less often, up to every
        // kHandOverRetryMaxIntervalMs.
        if (!FHandOverReadFailing) {
            GlobalApplicationHintText(QStringLiteral("Hand-over queue cannot be read; trying again"), true);
            FHandOverRetryInterval = kHandOverRetryIntervalMs;
        } else {
            FHandOverRetryInterval = std::min(FHandOverRetryInterval * 2, kHandOverRetryMaxIntervalMs);
        }
        FHandOverReadFailing = true;
        FHandOverRetryTime = Tick() + FHandOverRetryInterval;
        return false;
    }
    if (FHandOverReadFailing) GlobalApplicationHintText(QStringLiteral("Hand-over queue readable again"), true);
    FHandOverReadFailing = false;
    FHandOverRetryTime = 0;
    return false;
}

#include "moc_MainPass.cpp"
