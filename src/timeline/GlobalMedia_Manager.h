#pragma once
// The transport: the program's one clock and playback status.
//
// TGlobalMediaManager keeps the playback status, the play position (100-ns
// units), the playback rate and the sync mode; its clock thread moves the
// position while the show runs and queues the main processing pass into the
// main thread. It owns the media engines and is attached to the multitrack
// control of the active project tab.

#include "foundation/Global_StartupManager.h"
#include "timeline/GlobalMedia_Clock.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Schedule.h"
#include "timeline/GlobalMedia_Settings.h"
#include "timeline/GlobalMedia_TimeCode.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/ProjektSettings.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class TPlaybackAccess;

// The clock thread's latest master-clock reading (also read by the audio
// players), the last millisecond it acted on, and whether it runs.
extern std::atomic<int64_t> MediaClockTimeMS;
extern std::atomic<int64_t> MediaClockLastTickMS;
extern std::atomic<bool> MediaClockThreadRunning;

// The process priority class wanted while playing.
extern std::atomic<int> PlaybackPriorityClass;

class TGlobalMediaManager {
public:
    // Clock: the time source; the master clock when none is given.
    explicit TGlobalMediaManager(bool Call_Finished_Initialization, std::shared_ptr<TMediaClock> Clock = nullptr);
    ~TGlobalMediaManager();
    TGlobalMediaManager(const TGlobalMediaManager&) = delete;
    TGlobalMediaManager& operator=(const TGlobalMediaManager&) = delete;

    void Finished_Initialization();
    void Before_ShutDown();

    // ---- Status and position ------------------------------------------------
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    int64_t PlayPosition() const { return FPlayPosition.load(); }
    // The position a reader on another thread sees now: while the clock
    // thread rests between the moments it has work (the moving position's
    // refreshes and due points), the position it stored last, moved on by
    // the PC clock since (the calculation the render thread's reads fall
    // back on); otherwise PlayPosition. Never locks.
    int64_t PlayPositionNow() const;
    // Whether the clock thread rests between its moving ticks.
    bool ClockResting() const { return FClockResting.load(); }
    void SetPlayPosition(int64_t Value);
    int64_t PlayPositionMS() const;
    // Recomputes the position: the clock thread forced, the render thread not
    // (it never waits for the lock).
    int64_t UpdatePlayPosition(bool ForcedUpdate);

    // ---- Rate ---------------------------------------------------------------
    double PlaybackRate() const;
    void SetPlaybackRate(double Value);
    double Playbackrate_Min() const;
    void SetPlaybackrate_Min(double Value);
    double Playbackrate_Max() const;
    void SetPlaybackrate_Max(double Value);
    double Playbackrate_Backwards_Default() const;
    void SetPlaybackrate_Backwards_Default(double Value);
    double Playbackrate_Vorwards_Slowmotion_Default() const;
    void SetPlaybackrate_Vorwards_Slowmotion_Default(double Value);

    bool PlaybackRate_FadeStart(double PlaybackRate_FadeDest, int PlaybackRate_FadeDurationMS, int OffsetMS);
    bool PlaybackRate_FadeRESET();
    double PlaybackRate_FadeDest() const { return FPlaybackRate_FadeDest; }
    double PlaybackRate_FadeBegin() const { return FPlaybackRate_FadeBegin; }
    int PlaybackRate_FadeDurationMS() const { return FPlaybackRate_FadeDurationMS; }

    // ---- Sync ---------------------------------------------------------------
    TSyncMode SyncMode() const;
    void SetSyncMode(TSyncMode Value);
    bool SyncToPCClockNoAudio_SELF() const { return FSyncToPCClockNoAudio_SELF; }
    void SetSyncToPCClockNoAudio_SELF(bool Value);
    bool SyncToPCClockNoAudio_NETClient() const;
    void SetSyncToPCClockNoAudio_NETClient(bool Value);
    bool SyncToPCClockNoAudio() const { return SyncToPCClockNoAudio_NETClient() || SyncToPCClockNoAudio_SELF(); }
    std::atomic<int> SyncMode_NETClient{0};

    int Volume() const;
    void SetVolume(int Value);

    int UpdatePlayback_FreqeqncyMS() const { return FUpdatePlayback_FreqeqncyMS; }
    void SetUpdatePlayback_FreqeqncyMS(int Value);
    int QueueIdleAction_FreqeqncyMS() const { return FQueueIdleAction_FreqeqncyMS; }
    void SetQueueIdleAction_FreqeqncyMS(int Value);

    bool IsOnline_SoundSystem() const { return FIsOnline_SoundSystem; }
    void SetIsOnline_SoundSystem(bool Value);
    std::atomic<bool> IsOnline_MirevoManager{true};

    // ---- Start and jump conditions set by control and remote commands ------
    std::atomic<bool> OnContinue_WaitForReady{false};
    std::atomic<bool> OnContinue_SyncToVideoEnd{false};
    std::atomic<bool> OnGotoFrom_SyncToVideoEnd{false};
    std::atomic<int> OnContinue_SyncToVideoEnd_OfPlayerAtAddress{-1};
    std::atomic<int> OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress{-1};
    bool CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(int64_t Dest_PlaybackPosition);
    bool CheckExec_OnGotoFrom_SyncToVideoEnd(int64_t OldLocator, int64_t NewLocator);

    int64_t NextStartPlaybackTime() const { return FNextStartPlaybackTime; }
    TMediaStatus NextStartPlaybackTime_Mode() const { return FNextStartPlaybackTime_Mode; }
    int64_t LastStatusChangedTime() const { return FLastStatusChangedTime; }
    void NextStartPlaybackTime_Reset();
    int64_t NextStartPlaybackTime_TimeUntil();
    QString NextStartPlaybackTime_TimeUntilInfoStr();

    // Called after every status request that reached the engines.
    std::function<void(TGlobalMediaManager* Sender)> OnStatusChanged;
    bool HasFinished_Initialization() const { return FInitialized; }
    bool ThreadRunning() const { return FThreadRunning; }
    bool PresentationMode() const { return FPresentationMode; }
    void SetPresentationMode(bool Value) { FPresentationMode = Value; }

    // Queues the main pass into the main thread (at most one pending); true
    // when it queued one.
    bool QueueIdleAction(bool Forced);
    // What the main pass needs of the clock thread while the position moves:
    // a pass in each refresh of the screen (RefreshHz, the refresh the last
    // pass fell into) and one on the tick the position reaches a point a
    // playback rule acts on, the nearest ahead of the position the pass left
    // (DueForward: the rule acts once the position is there or beyond) or
    // behind it (DueBackward). EveryTick: a pass on every tick, as while the
    // rules wait for something or follow another clock. The armed jump at a
    // video loop end and a rate fade are the transport's own.
    // RefreshStride: the refreshes come that many apart (what the passes
    // show is not seen, and nothing needs them sooner).
    struct TMovingPassPlan {
        bool EveryTick = true;
        double RefreshHz = 0;
        int RefreshStride = 1;
        int64_t ShownRefresh = -1;
        int64_t DueForward = std::numeric_limits<int64_t>::max();
        int64_t DueBackward = std::numeric_limits<int64_t>::min();
    };
    // Main thread, at the end of each pass; Position is the one it left.
    void SetMovingPassPlan(TMovingPassPlan Plan, int64_t Position);
    TMovingPassPlan MovingPassPlan() const;
    void IdleActionDone();
    // Whether the transport's own work in the main pass is served by passes
    // a standing transport's period apart while the position moves: no start
    // or status change waits for its moment, no schedule event and no rate
    // fade is under way, the engines have nothing pending, and nothing
    // reached the program from outside within the last second. Main thread.
    bool MovingPassesMayWait() const;
    // Whether they may wait as long as a dozing standing transport's (once
    // a second): as MovingPassesMayWait, and nothing reached the program from
    // outside for as long as a standing transport waits before it dozes.
    bool MovingPassesMayDoze() const;
    // Something from outside reached the program (input, the network, a
    // queued remote command): a standing transport that dozed runs its
    // passes at the full rate again, the next one at once. Any thread.
    void StandingActivity();
    // A transport standing for a while with nothing from outside runs its
    // passes at the dozing rate (one a second instead of ten).
    bool StandingDozes() const { return FStandingDozes.load(); }
    // The standing passes' period now (0 while a wake-up's pass is due at
    // once, and while none are timed here, as while the position moves and
    // the clock thread queues the passes); how long a standing transport
    // waits for something from outside before it dozes (tests shorten it).
    // Main thread.
    int StandingPeriodMS() const;
    void SetStandingDozeAfterMS(int64_t MS) { FStandingDozeAfterMS.store(MS); }

    // ---- Transport settings in force ----------------------------------------
    // The object in force; points at a tab's object while that one loads.
    TProjektSettingsClass* ProjectSettings = nullptr;
    TCustomProjektSettingsClass* ProjectSettingsOfActiveProject();
    double Grid_Length() const;
    void SetGrid_Length(double Value);
    int Grid_Offset() const;
    void SetGrid_Offset(int Value);
    double XFine_Length() const;
    void SetXFine_Length(double Value);
    double YFine_Multiplikator() const;
    void SetYFine_Multiplikator(double Value);
    TEditParametersMode EditParametersMode() const;
    void SetEditParametersMode(TEditParametersMode Value);
    void SwitchToNext_EditParametersMode(int NumParameters);

    // ---- Time and position conversions -------------------------------------
    static int64_t SToPosition(int64_t Seconds);
    static int64_t PositionToS(int64_t Pos);
    static int64_t SToPositionFloat(double Seconds);
    static double PositionToSFloat(int64_t Pos);
    static int64_t MSToPosition(int64_t MS);
    static double MSToPosition(double MS);
    static int64_t PositionToMS(int64_t Pos);
    // Currency: fixed point with four decimals, held as value × 10,000.
    static int64_t PositionToMSCurrency(int64_t PosCurrency);
    static int64_t PositionToSample(int64_t Pos, int Samplerate);
    static int64_t SampleToPosition(int64_t Sample, int Samplerate);
    int64_t PositionToWaveMixerSample(int64_t Pos) const;
    double WaveMixerSampleToPosition(int64_t Sample) const;

    QString PositionToTimeStr(int64_t Pos, bool Shorten) const;
    QString PositionToTimeStr(double Pos) const;
    QString PositionToTimeStrInFormat(int64_t Pos, int ZeitFormat) const;
    QString MSToTimeStr(int64_t Pos, bool Shorten, bool ShowPlus) const;
    QString WaveMixerSampleToTimeStr(int64_t Sample) const;
    int64_t TimeStrToMS(const QString& TimeStr) const;
    int64_t TimeStrToPosition(const QString& TimeStr, bool AllowDoublepointForThousands = false,
                              bool IsReferenceTimeStr = false) const;
    double TimeStrToPositionD(const QString& TimeStr) const;

    int64_t GridPosition(int64_t APos) const;

    // ---- Idle pass, devices, audio recovery --------------------------------
    void IdleAction(QObject* Sender, int64_t IdleTime);

    // Any thread, in particular the audio engine's callbacks.
    void ForceStopAndReInitializeAudioEngine(const QString& InfoStr, int32_t Error);
    bool StopAndReInitializeAudioEngine_Activated() const { return FStopAndReInitializeAudioEngine_Counter.load() > 0; }
    int StopAndReInitializeAudioEngine_Counter() const { return FStopAndReInitializeAudioEngine_Counter.load(); }
    int32_t StopAndReInitializeAudioEngine_ErrorCode() const {
        return FStopAndReInitializeAudioEngine_ErrorCode.load();
    }
    // False while a re-initialisation is pending.
    bool StopAndReInitializeAudioEngine_Done() const { return FStopAndReInitializeAudioEngine_Done.load(); }
    bool AudioEngineGlobalDeInit();
    // RedrawIfDue: the windows are repainted at the end when their periodic
    // repaint is due (a caller about to return to the event loop, which
    // repaints them anyway, leaves that out).
    bool AudioEngineGlobalReInit(TMediaStatus NextStatus, bool RedrawIfDue = true);
    // A re-initialisation follows other work: the engine asks the system
    // beforehand, beside that work, what its set-up needs (the endpoints).
    void PrepareAudioEngineReInit();

    // Counted: every false needs its true. The devices read as suspended
    // until the last true has refreshed them (main thread).
    bool UpdateDevices() const { return FUpdateDevices.load() == 0; }
    void SetUpdateDevices(bool Value);

    static bool EnterCriticalSection_Playback(bool ExclusiveAccess, int TimeOut);
    // How long settings activation and device suspension wait for the
    // playback section exclusively (ms).
    static std::atomic<int> PlaybackSectionTimeOutMS;
    static void LeaveCriticalSection_Playback(bool ExclusiveAccess);

    void AssignMehrSpurControl(IMehrSpurControl* Wert);
    IMehrSpurControl* MehrSpurControl() const { return FMehrSpurControl.load(); }
    TMehrSpurProjekt* MehrSpurProjekt() const { return FMehrSpurProjekt; }
    // Read by the wave mixer's thread while the main thread changes it.
    TCommandListmanager* CommandListManager() const { return FCommandListManager.load(); }
    void NilCommandListManager() { FCommandListManager.store(nullptr); }

    void FileWasUpdated(const QString& FileName);
    void Reset_Actuals(bool OnlyCommandrelated);
    void Reset_NeedsDisplayStatusAndSettingsForAllDevices();

    bool IsProjectLoading() const { return FIsProjectLoading.load() > 0; }
    void SetIsProjectLoading(bool Value);
    bool IsProjectRenaming() const { return FIsProjectRenaming.load() > 0; }
    void SetIsProjectRenaming(bool Value);
    std::atomic<bool> IsMacroLoading{false};
    std::atomic<bool> IsProjectSaving{false};
    std::atomic<bool> IsModifiedWhileLoading{false};
    bool IsSaving() const { return IsProjectSaving; }
    bool IsLoading() const;
    bool IsBusyLoadingOrSaving() const { return IsLoading() || IsSaving(); }
    // Whether the current project is a LAN client's copy of its server's;
    // asked by the wave mixer's thread too, as IsLoading.
    bool ProjectIsLANClient() const;

    int CPU_Total_Current() const;
    QString InfoStr_CPUUsage() const;
    QString InfoStr_HDUsage() const;
    bool OutputDevicesEnabled() const { return false; }
    void SetOutputDevicesEnabled(bool) {}

    // The start-up check of the graphics system. When it fails, FailureText
    // (if given) receives the message the program ends with (empty when the
    // visual output's own check failed; it reported its reason itself).
    static bool CheckSystemSettings(QString* FailureText = nullptr);

    bool NoErrorMessageBoxes = false;
    std::atomic<int> IgnoreAspectRatioNextIdleAction{0};
    std::atomic<TMediaStatus> WM_POWERBROADCAST_Suspended_mStatus{msStopped};
    std::atomic<bool> WM_POWERBROADCAST_Suspended{false};

    // ---- Global media settings and drives ----------------------------------
    TGlobalMediaManagerSettings GlobalSettings;
    void LoadSettings();
    void SaveSettings();
    void DrivesList_Update();
    void AudioGraphicData_AllowedDrive_SetToDefault();
    bool AudioGraphicData_AllowedDrive(const QString& DriveStr) const;
    bool AudioGraphicData_AllowedDriveSet(const QString& DriveStr, bool Allowed);
    bool AudioGraphicData_AllowedDriveSet(int DriveIndex, bool Allowed);
    bool DriveType_Not_CD(const QString& DriveStr) const;
    void AudioGraphicData_DrivesListToCheckListBox(TDriveCheckList* DestList) const;
    void AudioGraphicData_CheckListBoxToDrivesList(const TDriveCheckList* SourceList);
    const std::vector<TDriveListEntry>& DrivesList() const { return FDrivesList; }
    const std::vector<TDriveListEntry>& DrivesListWithInfos() const { return FDrivesListWithInfos; }

    // ---- Owned engines (none when not registered) --------------------------
    IAudioEngine* AudioEngineManager() const { return FAudioEngineManager.get(); }
    IWaveMixer* GlobalWaveMixer() const { return FGlobalWaveMixer.get(); }
    IControlManager* ControlManager() const { return FControlManager.get(); }
    IMirevoManager* MirevoManager() const { return FMirevoManager.get(); }
    ILiveClockStreamManager* LiveClockStreamManager() const { return FLiveClockStreamManager.get(); }
    ICaptureInputCommandsManager* CaptureInputCommandsManager() const { return FCaptureInputCommandsManager.get(); }

    TMediaClock& Clock() const { return *FClock; }

    // ---- Timecode chase (GlobalMedia_TimeCode.cpp) --------------------------
    // One event of MIDI timecode (a position) or free timecode (a raw number
    // scaled by the device's values); true when the event was taken.
    bool ProcessTimeCode(int64_t TimeCodeTime, TTimeCodeDevice* Device, bool SetPositionOnly);
    bool ProcessFreeTimeCode(int64_t TimeCodeTime, TTimeCodeDevice* Device, bool SetPositionOnly);
    const TTimeCodeChase& TimeCode() const { return FTimeCode; }
    QString TimeCodeEventAccuracyInfoStr() const;
    QString TimeCodeEventAccuracyValueStr() const;

    // ---- Schedule events (GlobalMedia_Schedule.cpp) ------------------------
    bool WaitFor_PlayPositionForSheduleEvent(int64_t WakeUpTime, int WaitingTime, int MinSleepTime,
                                             const TSheduleEventHandle& aEventHandle,
                                             const std::function<void()>& aEventProc, TTimeSheduleEvent*& GivenEvent,
                                             bool ClearEventIfWaitedSuccessfully);
    void CheckPlayPositionForSheduleEvents(int64_t aPlayPosition);
    void StartDynamicOffsetForActualPlayPositionSheduleEvent(int OffsetTime);
    void RemoveAndFreePlayPositionSheduleEvent(TTimeSheduleEvent*& GivenEvent);
    bool WaitFor_SystemTimeForSheduleEvent(int64_t WakeUpTime, int WaitingTime,
                                           const TSheduleEventHandle& aEventHandle);
    void CheckSystemTimeForSheduleEvents();
    int PlaypositionSheduleEventCount() const;
    // Whether a thread waits for the system time CheckSystemTimeForSheduleEvents
    // looks for.
    bool SystemTimeSheduleEventWaiting() const;

private:
    bool TimeCodeEventRefused(TTimeCodeDevice* Device, bool WriteReason);
    void TimeCodeJumpWithPreroll(int64_t Position, const TTimeCodeDevice& Device);
    void TimeCodeIdleTimeOuts(int64_t T);
    TTimeCodeChase FTimeCode;
    TSheduleEventState FShedule;

    friend class TProjektSettingsClass;

    void Log(const QString& Text) const;
    void Execute();
    // One pass of the clock loop; the milliseconds to sleep afterwards.
    int ClockThreadPass();
    // 1 ms while something is due at a set moment (a timed resume, a thread
    // waiting for a play position or a system time), the position update
    // period while the position moves otherwise, else cStandingPeriodMS.
    int ClockThreadPeriodMS() const;
    // Whether the clock thread's tick at NowMS queues a main pass; Refresh
    // gets the refresh it would show (-1: none counted).
    bool MovingPassDue(int64_t NowMS, int PeriodMS, int64_t& Refresh);
    // While the position moves on the pass plan's refreshes and due points
    // alone, the milliseconds from NowMS the clock thread may rest until the
    // next of them (0: it ticks with its period).
    int64_t MovingRestMS(int64_t NowMS, int PeriodMS);
    // The clock thread's rest after its last pass (ms, 0: none) and the
    // reference time that pass began at (clock thread only).
    int64_t FRestMS = 0;
    int64_t FRestFromRef = 0;
    // The position at the clock thread's last moving tick: it rests only
    // while the position moves (a sound card that is still starting holds
    // it).
    int64_t FRestLastPosition = std::numeric_limits<int64_t>::min();
    std::atomic<bool> FClockResting{false};
    // Ends the clock thread's rest: what it rests on changed.
    void NudgeRestingClock();
    // Guards FMovingPassPlan: the main pass writes it, the clock thread reads
    // it on every tick.
    mutable std::mutex FMovingPassPlanLock;
    TMovingPassPlan FMovingPassPlan;
    // The refresh of the last pass the clock thread queued for one.
    std::atomic<int64_t> FMovingPassRefresh{-1};
    // The standing transport's pass, timed by the main thread; the main
    // pass it makes due runs at once (FStandingPassDue, main thread only).
    void StandingTick();
    bool FStandingPassDue = false;
    // Whether nothing asks for the full standing rate (main thread).
    bool StandingMayDoze() const;
    // No start, status change or schedule event waits for its moment.
    bool NothingTimedInPasses() const;
    // Something from outside asked a moving transport that rests for its
    // next pass at once.
    std::atomic<bool> FMovingPassWanted{false};
    void SetStandingDozes(bool Dozes);
    // The standing timer rests while the transport moves (the clock thread
    // queues the passes then); the clock thread has it started again once
    // the transport stands (RestartStandingTimer, main thread).
    void RestartStandingTimer();
    std::atomic<bool> FStandingTimerResting{false};
    QTimer* FStandingTimer = nullptr;
    std::atomic<int64_t> FLastStandingActivityMS{0};
    std::atomic<bool> FStandingDozes{false};
    std::atomic<int64_t> FStandingDozeAfterMS{10000};
    void DoQueuedIdleAction();
    bool ApplyStatus(TMediaStatus V);
    void UpdatePlayPositionFromPCClock();
    // After the clock ran without sound, a stopped wave mixer takes up the
    // transport's position, so it starts from there and not from where it
    // gave up.
    void HandPositionToWaveMixer();
    // Re-bases the PC-clock calculation at the current PC-clock position;
    // the caller holds FPCClockLock.
    void RebaseAtCurrentPositionLocked();
    void PassPlayPositionToScreen();
    void FadePlaybackRateStep(int64_t T);
    void TimedTransitions(bool& PassEnded);
    void CheckProcessPriority();
    void ReInitializeAudioEngineIfRequested();
    // Every device evaluated anew at the play position (the last resume,
    // while the devices still read as suspended).
    void RefreshAllDevices();
    void RetryPendingSettingsActivation(int64_t Now);
    void MarkProjectDirty();
    IMirevoRenderer* Renderer() const;
    IVideoObjectsManager* VideoObjectsManager() const;
    int DriveIndexOf(const QString& DriveStr) const;

    std::shared_ptr<TMediaClock> FClock;
    unsigned GlobalTimerRes = 0;
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<int64_t> FLastTime_UpdatePlayPosition{0};
    std::atomic<int64_t> FLastTime_QueueIdleAction{0};
    std::atomic<int> FQueueIdleAction_FreqeqncyMS{1};
    std::atomic<int> FUpdatePlayback_FreqeqncyMS{5};
    std::atomic<int64_t> FPlayPosition{0};
    // The PC-clock calculation: position = (RefTime - Offset) x Rate +
    // BasePosition. The three change together under FPCClockLock and are
    // read as one snapshot, so no reader sees a new offset with an old base.
    struct TPCClockBase {
        int64_t BasePosition = 0;
        int64_t Offset = 0;
        double Rate = 1.0;
    };
    TPCClockBase PCClockBase() const;
    void SetPCClockBase(int64_t BasePosition, int64_t Offset);
    // Guards FPCClock.
    mutable std::mutex FPCClockLock;
    TPCClockBase FPCClock;
    std::atomic<double> FPlaybackRate{1.0};
    std::atomic<bool> FUpdatePlayPosition_DISABLED{false};
    // Set while the transport plays in sound-card sync on the PC clock
    // because the wave mixer could not start its players.
    std::atomic<bool> FClockRunsWithoutSound{false};
    // Serialises play-position updates. Kept recursive: its holders call the devices and
    // services, and a position set from there is not ruled out.
    std::recursive_mutex CS_UpdatePlayPosition;
    bool FPresentationMode = true;
    std::atomic<bool> FShutDown_Started{false};
    std::atomic<bool> FThreadRunning{false};
    std::atomic<bool> FInitialized{false};
    std::atomic<bool> FTerminated{false};

    // The attached tab's control: set on the main thread, readable anywhere.
    std::atomic<IMehrSpurControl*> FMehrSpurControl{nullptr};
    // The current tab's project: written on the main thread
    // (SetCurrentProject), read by other threads once per question
    // (askCurrentProject, counted in FProjectQuestions while it holds the
    // project).
    TMehrSpurProjekt* FMehrSpurProjekt = nullptr;
    mutable std::atomic<int> FProjectQuestions{0};
    void SetCurrentProject(TMehrSpurProjekt* Project);
    // Question's answer about the current project (null when there is none),
    // on any thread: the project stays while Question runs.
    template <class F>
    auto askCurrentProject(F Question) const {
        FProjectQuestions.fetch_add(1);
        const auto answer = Question(std::atomic_ref<TMehrSpurProjekt* const>(FMehrSpurProjekt).load());
        FProjectQuestions.fetch_sub(1);
        return answer;
    }
    std::atomic<TCommandListmanager*> FCommandListManager{nullptr};

    std::unique_ptr<TProjektSettingsClass> FOwnProjectSettings;
    std::unique_ptr<IAudioEngine> FAudioEngineManager;
    std::unique_ptr<IWaveMixer> FGlobalWaveMixer;
    std::unique_ptr<IControlManager> FControlManager;
    std::unique_ptr<IMirevoManager> FMirevoManager;
    std::unique_ptr<ILiveClockStreamManager> FLiveClockStreamManager;
    std::unique_ptr<ICaptureInputCommandsManager> FCaptureInputCommandsManager;

    std::atomic<bool> FIsOnline_SoundSystem{true};
    std::atomic<bool> FSyncToPCClockNoAudio_NET{false};
    std::atomic<bool> FSyncToPCClockNoAudio_SELF{false};
    std::atomic<int64_t> FLastStatusChangedTime{0};
    std::atomic<int64_t> FNextStartPlaybackTime{0};
    std::atomic<TMediaStatus> FNextStartPlaybackTime_Mode{msStopped};
    std::atomic<int64_t> FNextGotoPosition_PlaybackPosition_From{-1};
    std::atomic<int64_t> FNextGotoPosition_PlaybackPosition_To{-1};
    std::atomic<bool> FOnContinue_WaitForReady_TryStart{false};
    std::atomic<bool> FNeedsQueueIdleAction{false};

    bool FPlaybackRate_FadeInProgress = false;
    int64_t FPlaybackRate_FadeStartTimeMS = 0;
    int64_t FPlaybackRate_FadeEndTimeMS = 0;
    int FPlaybackRate_FadeDurationMS = 0;
    double FPlaybackRate_FadeBegin = 0.0;
    double FPlaybackRate_FadeDest = 0.0;

    // Idle pass and housekeeping.
    TMediaStatus mStatus = msStopped;
    bool FirstCheckForPriorityClass = true;
    bool AllowChangePriorityClass = false;
    std::atomic<int> FUpdateDevices{0};
    // The devices were reset as their updates were suspended and nothing has
    // evaluated them since (their evaluation waits for the resume): a reset
    // asked meanwhile finds them as it would leave them.
    std::atomic<bool> FDevicesAtRest{false};
    // The exclusive playback section held from the suspension of the device
    // updates to the resume that ends it (null while they run, or when the
    // entry was refused).
    std::unique_ptr<TPlaybackAccess> FUpdateDevicesAccess;
    std::atomic<int> FIsProjectRenaming{0};
    std::atomic<int> FIsProjectLoading{0};
    std::atomic<int> FStopAndReInitializeAudioEngine_Counter{0};
    std::atomic<int32_t> FStopAndReInitializeAudioEngine_ErrorCode{0};
    std::atomic<bool> FStopAndReInitializeAudioEngine_Done{true};
    // Settings that could not reach the engines; retried by the idle pass.
    bool FSettingsActivationPending = false;
    int64_t FSettingsActivationRetryTime = 0;

    // Drives.
    std::vector<TDriveListEntry> FDrivesList;
    std::vector<TDriveListEntry> FDrivesListWithInfos;
    std::array<bool, AudioGraphicDataDriveCount> FAudioGraphicData_AutoCreate_DrivesBoolArray{};

    // Receives the queued main passes; lives in the main thread.
    std::unique_ptr<QObject> FMainThreadContext;
    // Set when the main thread times the passes of a standing transport (the
    // program's own clock, made on the main thread): the clock thread then
    // sleeps until the status changes instead of waking ten times a second.
    bool FStandingPassesOnMainThread = false;
    std::thread FThread;
};

// The playback section for a scope, shared or exclusive, waiting at most
// TimeOutMS (-1 without limit). It leaves when it goes out of scope, on
// every way out, or earlier with Unlock; a refused entry owns nothing and
// leaves nothing (test it).
class TPlaybackAccess {
public:
    TPlaybackAccess(bool Exclusive, int TimeOutMS)
        : FExclusive(Exclusive), FGranted(TGlobalMediaManager::EnterCriticalSection_Playback(Exclusive, TimeOutMS)) {}
    ~TPlaybackAccess() { Unlock(); }
    TPlaybackAccess(const TPlaybackAccess&) = delete;
    TPlaybackAccess& operator=(const TPlaybackAccess&) = delete;
    void Unlock() {
        if (std::exchange(FGranted, false)) TGlobalMediaManager::LeaveCriticalSection_Playback(FExclusive);
    }
    bool OwnsLock() const { return FGranted; }
    explicit operator bool() const { return FGranted; }

private:
    bool FExclusive;
    bool FGranted;
};

// The one transport of the program: an observer of the object src/app owns
// (set after creating it, cleared when the object is destroyed).
extern TGlobalMediaManager* GlobalMediaManager;
