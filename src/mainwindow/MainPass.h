#pragma once
// The main processing pass: all periodic work of the main thread.
//
// One pass drives, in a fixed order, the playback rules between transport and
// timeline, the multitrack control of the active tab, the transport, the main
// window, the tool windows, the network and remote-command managers and the
// open dialogs; every component keeps its own next-time stamps and is called
// with the pass time. The guarded body runs at most once per master-clock
// millisecond; a pass entered from inside a pass does nothing. The steps that
// only show the program's state run once a refresh of the screen
// (TMainPassGroup::EveryRefresh).
//
// Until start-up has finished the program's idle handling runs the pass;
// afterwards the transport's clock thread queues DoIdleActionSynchronized.

#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "timeline/GlobalMedia_Clock.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/GlobalMedia_Types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class QWidget;
class TQMXMultiValueInformator;
class TQMX_Bitmap;
class TSys_Infos_Thread;

// The refresh rate in Hz of the screen Widget is on (the primary screen's
// without a widget; 60 without an answer).
double ScreenRefreshRateOf(const QWidget* Widget);

// Colour of the audio-to-live-clock sync indicator for a deviation in ms
// (0x00BBGGRR); each limit is exclusive.
uint32_t SyncIndicatorColor(double DeviationMS);

class TMainProcessingPass : public QObject {
    Q_OBJECT
public:
    explicit TMainProcessingPass(QObject* Parent = nullptr);
    ~TMainProcessingPass() override;

    // One pass. Sets Done to false first; never blocks.
    void Application_UpdateMainProcessing(QObject* Sender, bool& Done);
    // The entry the clock thread queues; logs whatever escapes.
    void DoIdleActionSynchronized(bool DoCheckUpdateApplication);
    // Runs the pass unless the program shuts down; Done is always false.
    void ApplicationEventsIdle(QObject* Sender, bool& Done);

    // Transport actions of the main window.
    void Global_StartPlaying();
    void Global_PausePlaying();
    // Freezes the output for a loop or skip jump when freezing is enabled.
    void CheckForFreezeScreen();

    // With CheckOnly: true when a second instance signalled queued commands.
    // Otherwise runs the next queued command (true) or, when none is left,
    // resets the signal (false). When the queue cannot be read the signal
    // stays and the check answers false until the retry is due.
    bool CheckRegistryForApplicationCommands(bool CheckOnly);
    // Gap after the first read of a hand-over queue that could not be read;
    // it doubles while the reads keep failing, up to the second value.
    static constexpr int64_t kHandOverRetryIntervalMs = 250;
    static constexpr int64_t kHandOverRetryMaxIntervalMs = 8000;
    // With a watch on the hand-over event's file (Watched) the check reads
    // the file only after the watch reported a change (HandOverSignalled);
    // without one every check reads it. Either call makes the next check
    // read it.
    void SetHandOverWatched(bool Watched);
    void HandOverSignalled() { FHandOverSignalled = true; }
    // Reads of the hand-over event's state so far.
    int HandOverEventReads() const { return FHandOverEventReads; }

    // Queues an image for a reload on the main thread (any thread); an image
    // already queued is not added twice. The housekeeping group reloads one
    // image at a time. The queue does not keep an image alive: one freed
    // meanwhile is dropped unreloaded.
    void AddImageToUpdateInMainThread(std::weak_ptr<TQMX_Bitmap> Image);
    int ImagesToUpdateCount() const;

    // While the transport moves and no step needs the full rate, the passes
    // between the playback rules' points come about this often a second.
    static constexpr double kWaitingPassHz = 10;
    // ... and this often once nothing reached the program from outside for
    // as long as a standing show waits before it dozes.
    static constexpr double kDozingPassHz = 1;
    // Whether the last pass let the passes wait (main thread).
    bool PassesWaiting() const { return FPassesWaiting; }

    // Passes per second as text with a trailing blank (any thread).
    QString Str_IdleFrequency() const;

    // The master clock in ms (GlobalGetTickCount; tests drive their own).
    std::function<int64_t()> TickSource;
    // Told of every step as it runs, in running order (tests).
    std::function<void(TMainPassStepId Step)> StepTrace;

    // ---- State read and set by the main window and other threads ----------
    std::atomic<int64_t> MainPassTime{0};
    int64_t MainPassPreviousTime = 0;
    std::atomic<int> IdleLoopNr{0};
    // Set by the main window's IdleAction while it runs; the pass returns
    // at once then.
    bool IdleActionRunning = false;
    // Set while a project is being opened into a new tab.
    bool SheetOpening = false;
    bool StyleChangeInProgress = false;
    // Playback start as soon as no scene object is loading.
    std::atomic<bool> StartPlaying{false};
    TPlayMode Playmode = pmNormal;
    TScrollMode ScrollMode = smNone;
    std::atomic<bool> NeedsRefreshLocatorWindow{false};
    std::atomic<bool> Needs_AfterApplicationActivateProcessing{false};
    int64_t ActualPlayPosition = 0;
    int64_t oldPlayposition = 0;
    // After a jump of the transport: both positions stand at Position, so the
    // next pass does not take the jump for a run across what lies between.
    void TakeOverPlayPosition(int64_t Position) { ActualPlayPosition = oldPlayposition = Position; }
    // Repeated every 100 ms while the left mouse button is held.
    std::function<void(QObject* Sender)> Periodically_Timed_Event;
    // The gauges of the "Infos" panel (owned by the main window).
    QPointer<TQMXMultiValueInformator> GaugeFPS;
    QPointer<TQMXMultiValueInformator> GaugeUPS;
    TSys_Infos_Thread* CPU_Infos_Thread() const { return FCPU_Infos_Thread.get(); }

private:
    int64_t Tick() const;
    void Body(QObject* Sender);
    bool StepDue(TMainPassWhen When);
    void RunGroup(TMainPassGroup Group, QObject* Sender);
    void RunBuiltInStep(TMainPassStep Step, QObject* Sender);
    TMainPassNeed StepNeed(const TMainPassStepInfo& Step, const TMainPassArgs& Args) const;
    TMainPassNeed BuiltInStepNeed(TMainPassStep Step) const;
    void PassStatistics();
    void TransportRules(const TMainPassTimeline& Timeline);
    void PlanMovingPasses(const TMainPassTimeline& Timeline);
    void TimelineUpdates();
    void OpenDialogs(QObject* Sender);
    void WindowLayoutWork();
    void SystemInformation();
    void StyleChange();
    void QueuedStartCommands();
    bool AnyObjectLoadingOrBusy() const;
    void ReloadOneQueuedImage();

    bool MainPassRunning = false;
    // The refresh of the screen the last pass fell into, and whether this
    // pass is the first in its refresh.
    int64_t FLastRefresh = -1;
    bool FRefreshDue = true;
    // When the clock thread queues the next pass while the position moves
    // (set up by the playback rules, handed to the transport at the end).
    TGlobalMediaManager::TMovingPassPlan FMovingPassPlan;
    // Whether a step of the group asked for the full rate when the group
    // last ran (a group not due in a pass keeps its answer).
    std::array<bool, 5> FGroupWantsFullRate{true, true, false, true, true};
    bool FPassesWaiting = false;
    // The active tab's multitrack control during a pass (none: empty).
    bool FTimelineAsked = false;
    std::optional<TMainPassTimeline> FTimeline;
    // The hand-over queue could not be read: when to read it again.
    bool FHandOverReadFailing = false;
    int64_t FHandOverRetryTime = 0;
    int64_t FHandOverRetryInterval = 0;
    bool FHandOverWatched = false;
    bool FHandOverSignalled = true;
    int FHandOverEventReads = 0;
    int64_t NextIdleTime = 0;
    int64_t NextIdleTimeOtherForms = 0;
    int64_t NextIdleActionTime = 0;
    int64_t NextIdleTime_Update_WavePeakDisplays = 0;
    int64_t NextTimeToDisplayIdleFreq = 0;
    int64_t NextLogInfoStillAliveTime = 0;
    int64_t Next_Periodically_Timed_Event = 0;
    int IdleFreqCounter = 0;
    bool FHintTextGiven = false;
    bool FGaugeFPSSetUp = false;
    bool FGaugeUPSSetUp = false;
    // Guards FStr_IdleFrequency.
    mutable std::mutex CS_Str_IdleFrequency;
    QString FStr_IdleFrequency;
    std::unique_ptr<TSys_Infos_Thread> FCPU_Infos_Thread;
    // Keyed by the image's owner: two images never share an entry, and an
    // entry's key outlives its image.
    mutable std::mutex FImagesToUpdateCS;
    std::set<std::weak_ptr<TQMX_Bitmap>, std::owner_less<>> FImagesToUpdate;
};
