// The media manager's main-thread work: the idle pass with its timed
// transitions, process priority and audio-engine recovery, the device
// refresh, the playback access section and the attached project tab.

#include "timeline/GlobalMedia_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Prefetch.h"
#include "project/MehrSpurProjekt.h"
#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Priority.h"

#include "platform/PlatformGraphics.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QScopeGuard>
#include <QTimer>

#include <exception>
#include <thread>

// Spreads the manager's periodic work over guarded idle passes and keeps its heavier operations
// apart through counters. Other threads ask for an audio-engine restart by raising a counter, and
// a later pass carries it out once no exclusive command access, device suspension or renderer
// start-up stands in the way. Suspending the devices raises both the device counter and the
// exclusive-access counter, so the main part of the pass rests until the last resume has refreshed
// every address. Tab switches and file notices take the playback access, while questions about the
// current project are counted so that a switch can wait for them.
std::atomic<int> PlaybackPriorityClass{HIGH_PRIORITY_CLASS};
// Limit in milliseconds handed to the playback accesses taken for a device suspension, a tab
// switch and a file notice.
std::atomic<int> TGlobalMediaManager::PlaybackSectionTimeOutMS{10000};

namespace {

// Set while a pass runs. File-wide rather than per manager, so it covers a pass entered again from
// inside a call the pass itself made.
std::atomic<bool> g_IdleActionActive{false};

// The playback section's own thread-index record.
int g_PlaybackThreadIndex = 0;

// Prefers the renderer's own text for the code. Without that service the value is shown as eight
// hex digits: 26 gives 0x0000001A and -1 gives 0xFFFFFFFF, since the cast to unsigned keeps the
// bits. Only the digits are put in upper case, the 0x prefix stays as it is.
QString ErrorText(int32_t Error) {
    if (const auto& text = RendererServices().ResultToString) return text(Error);
    return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(Error), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TGlobalMediaManager::IdleAction(QObject* Sender, int64_t IdleTime) {
    // A nested call leaves here, before the clearing object exists, so it can't reset the flag
    // that belongs to the outer pass.
    if (g_IdleActionActive.exchange(true)) return;
    struct TClear {
        // Runs on every way out, including the early return after a timed transition and an
        // exception; otherwise one such exit would block all later passes.
        ~TClear() { g_IdleActionActive.store(false); }
    } clear;
    try {
        // Stands ahead of the initialisation gate below and brings its own conditions, as does the
        // command lists' idle work after it.
        ReInitializeAudioEngineIfRequested();
        if (TCommandListmanager* commands = FCommandListManager.load()) commands->IdleAction(IdleTime);

        // The regular work needs a manager that is initialised, has finished its start-up and is
        // not held by exclusive command access. A suspension of the devices counts as such access,
        // so none of this runs between suspend and resume.
        if (FInitialized.load() && !ExclusiveCommandAccessCounter_IsActive() && GlobalFinishedInitialization.load()) {
            if (IVideoObjectsManager* videos = VideoObjectsManager()) videos->IdleAction(Sender, IdleTime);
            bool passEnded = false;
            TimedTransitions(passEnded);
            // A transition has just changed the playback state or used up its start time; the
            // remaining steps wait for the next pass and then see the new state from the
            // beginning.
            if (passEnded) return;
            TimeCodeIdleTimeOuts(IdleTime);
            CheckPlayPositionForSheduleEvents(PlayPosition());
            CheckSystemTimeForSheduleEvents();
            // The priority is looked at only when the status differs from the one last handled, or
            // on the very first pass, which also decides whether the class may be changed at all.
            if (FStatus.load() != mStatus || FirstCheckForPriorityClass) CheckProcessPriority();
            FadePlaybackRateStep(IdleTime);
            if (FGlobalWaveMixer) FGlobalWaveMixer->IdleAction(IdleTime);
            if (FAudioEngineManager) FAudioEngineManager->IdleAction(Sender, IdleTime);
            if (FMirevoManager) FMirevoManager->IdleAction(Sender, IdleTime);
            RetryPendingSettingsActivation(FClock->TickCountMS());
        } else if (!ApplicationFormClosed.load() && !GlobalFinishedInitialization.load()) {
            // Reached while the start-up is still open and the main form has not closed. The
            // finished flag is stored only after the start-up returns, so an exception in it
            // leaves the flag down and the next pass tries again; once stored, this branch is
            // never taken again unless the flag is lowered.
            Log(QStringLiteral("Starting global mediamanager..."));
            Finished_Initialization();
            GlobalFinishedInitialization.store(true);
            // The standing passes' rhythm begins now: their ticks during the
            // start-up found nothing to do, and the one due meanwhile would
            // come late, right behind what the start-up set going (a project
            // opened at start).
            if (FStandingTimer && FStandingTimer->isActive()) FStandingTimer->start();
            CallIfSet(MainWindowServices().CloseAboutDialogIfShowing);
            CallIfSet(MainWindowServices().ActivateMainWindowAfterStartup);
            CallIfSet(WindowLayerServices().AllFormsNeedShadowUpdate);
            Log(QStringLiteral("Starting global mediamanager... DONE"));
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("TGlobalMediaManager.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// Performs at most one transition per call and reports it through PassEnded. A pending continue
// comes first and leaves the timed start untouched for a later pass.
void TGlobalMediaManager::TimedTransitions(bool& PassEnded) {
    PassEnded = false;
    // An identified network client does not start by its own timer: the time is wiped before it is
    // tested below, and 0 means that no start is planned.
    if (CallOr(InstanceLinkServices().NETClientIsIdentified, false)) FNextStartPlaybackTime.store(0);

    if (FOnContinue_WaitForReady_TryStart.load()) {
        SetStatus(msPlaying);
        PassEnded = true;
        return;
    }

    const int64_t next = FNextStartPlaybackTime.load();
    // Due only once the clock has moved past the time. With 5000 planned, a tick count of 5000
    // does nothing and 5001 starts.
    if (next > 0 && FClock->TickCountMS() - next > 0) {
        FNextStartPlaybackTime.store(0);
        const TMediaStatus mode = FNextStartPlaybackTime_Mode.load();
        // Setting the status is left out if it already matches, but the time is used up and the
        // pass ends in either case.
        if (mode != FStatus.load()) SetStatus(mode);
        FNextStartPlaybackTime_Mode.store(msStopped);
        PassEnded = true;
    }
}

// Matches process class and thread priority to the playback status: the wanted playback class
// while not stopped, the idle class when stopped. The status is read once at the top and used
// throughout, so a change arriving meanwhile differs from the stored mStatus and brings the next
// pass back here.
void TGlobalMediaManager::CheckProcessPriority() {
    const TMediaStatus status = FStatus.load();
    const int current = GetProcessPriorityClass();
    if (FirstCheckForPriorityClass) {
        FirstCheckForPriorityClass = false;
        // Decided once, from the class found at the first check. A process already running at
        // realtime keeps its class from then on; only the thread priority still follows the
        // status.
        AllowChangePriorityClass = current != REALTIME_PRIORITY_CLASS;
    }
    if (AllowChangePriorityClass && status != msStopped) {
        const int wanted = PlaybackPriorityClass.load();
        if (current != wanted) {
            if (!SetProcessPriorityClass(wanted)) {
                Log(QStringLiteral("PLAYBACK: Switching process priority FAILED..."));
            } else {
                // The call can succeed and still yield a lower class than asked for, so the class
                // is read back.
                const int obtained = GetProcessPriorityClass();
                if (obtained != wanted) {
                    if (obtained == NORMAL_PRIORITY_CLASS)
                        Log(
                            QStringLiteral("PLAYBACK: Switching priority-class to [HIGH] resulted in [NORMAL] (missing "
                                           "admin-rights)..."));
                    else if (obtained == IDLE_PRIORITY_CLASS)
                        Log(
                            QStringLiteral("PLAYBACK: Switching priority-class to [HIGH] resulted in [IDLE] (missing "
                                           "admin-rights)..."));
                    // The class actually obtained becomes the wanted one. The next start then
                    // compares against something reachable and doesn't repeat the switch and its
                    // log line.
                    PlaybackPriorityClass.store(obtained);
                }
            }
        }
    }
    if (AllowChangePriorityClass && status == msStopped && current != IDLE_PRIORITY_CLASS)
        SetProcessPriorityClass(IDLE_PRIORITY_CLASS);
    // Applied even when the process class must not be changed.
    SetCurrentThreadPriority(status == msStopped ? mtpNormal : mtpAboveNormal);
    // Stored even after a failed switch, so a failure is tried again at the next status change and
    // not on every idle pass.
    mStatus = status;
}

void TGlobalMediaManager::RetryPendingSettingsActivation(int64_t Now) {
    // Waits until the retry time is reached; a Now equal to that time already counts as due.
    if (!FSettingsActivationPending || Now < FSettingsActivationRetryTime) return;
    // Lowered before the activation, so that a new request raised during it would remain standing.
    // With no control or no settings the request simply lapses.
    FSettingsActivationPending = false;
    IMehrSpurControl* control = FMehrSpurControl.load();
    TCustomProjektSettingsClass* settings = control ? control->ProjektSettings() : nullptr;
    if (settings) settings->Activate(false);
}

// ---------------------------------------------------------------------------
// Audio-engine recovery
// ---------------------------------------------------------------------------

void TGlobalMediaManager::ReInitializeAudioEngineIfRequested() {
    // Each early return up to the access check leaves the counter as it is, so the request stays
    // pending and the next idle pass asks again.
    if (FStopAndReInitializeAudioEngine_Counter.load() <= 0 || ExclusiveCommandAccessCounter_IsActive() ||
        ApplicationIsShuttingDown.load() || FUpdateDevices.load() != 0)
        return;
    if (IMirevoRenderer* renderer = Renderer(); renderer && renderer->GetRenderer_Initializing()) return;
    if (!FAudioEngineManager) return;
    // The re-initialisation below takes write access a second time while this one is held, so the
    // access has to nest within one thread.
    const TAudioEngineWriteAccess access(*FAudioEngineManager, 0);
    if (!access) return;
    try {
        // Cleared before the work and not after it: a request that arrives during the
        // re-initialisation raises the counter from 0 again and is noticed below.
        FStopAndReInitializeAudioEngine_Counter.store(0);
        // Taken and reset in one step, so this error is reported once and does not turn up in the
        // message of a later request that has no error code.
        const int32_t error = FStopAndReInitializeAudioEngine_ErrorCode.exchange(0);
        if (error != 0)
            Log(QStringLiteral("Re-Initializing Audio-engine (XAudio critical-error: ") + ErrorText(error) +
                QStringLiteral(")..."));
        else
            Log(QStringLiteral("Re-Initializing Audio-engine..."));
        // Restarts with the status saved when the request came in, not with whatever the status is
        // by now.
        const bool ok = AudioEngineGlobalReInit(WM_POWERBROADCAST_Suspended_mStatus.load());
        Log(ok ? QStringLiteral("Re-Initializing Audio-engine: OK")
               : QStringLiteral("Re-Initializing Audio-engine: Failed"));
        // A counter above 0 means a new request came in during the work. Done then stays unset and
        // the next pass repeats. Otherwise Done is set even after a failed attempt: it says that
        // the run is over, not that it succeeded.
        if (FStopAndReInitializeAudioEngine_Counter.load() > 0)
            Log(
                QStringLiteral("Re-Initializing Audio-engine: Another XAudio event/callback requested ReInitialization "
                               "-> Repeating..."));
        else
            FStopAndReInitializeAudioEngine_Done.store(true);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Re-Initializing Audio-engine exception: ") + QString::fromUtf8(e.what()));
    }
}

void TGlobalMediaManager::ForceStopAndReInitializeAudioEngine(const QString& InfoStr, int32_t Error) {
    // The request comes from the audio threads too: what the re-initialisation
    // reads is in place before the counter publishes it to the idle pass.
    if (FStopAndReInitializeAudioEngine_Counter.load() == 0) {
        // A request that finds the counter above 0 skips this block, so the error and status
        // stored for the pending one are kept and are not replaced by those of its consequences.
        FStopAndReInitializeAudioEngine_Done.store(false);
        if (Error != 0) FStopAndReInitializeAudioEngine_ErrorCode.store(Error);
        WM_POWERBROADCAST_Suspended_mStatus.store(FStatus.load());
    }
    // Only the call that lifts the counter from 0 to 1 goes on to the log, and only on the main
    // thread; requests from the audio threads end here without a message.
    if (FStopAndReInitializeAudioEngine_Counter.fetch_add(1) != 0) return;
    if (!IsMainThread()) return;
    if (Error != 0)
        Log(QStringLiteral("ForceStopAndReInitializeAudioEngine(") + InfoStr + QStringLiteral(", XAudio-Error: ") +
            ErrorText(Error) + QStringLiteral(")..."));
    else
        Log(QStringLiteral("ForceStopAndReInitializeAudioEngine(") + InfoStr + QStringLiteral(")..."));
}

// Shuts the engine down under write access. False stands for a missing manager, a refused access
// or an exception during the shutdown.
bool TGlobalMediaManager::AudioEngineGlobalDeInit() {
    if (!FAudioEngineManager) return false;
    const TAudioEngineWriteAccess access(*FAudioEngineManager);
    if (!access) return false;
    bool result = true;
    try {
        FAudioEngineManager->DeInitializeXAudio2();
    } catch (const std::exception& e) {
        Log(QStringLiteral("GlobalMediaManager.AudioEngineGlobalDeInit exception: ") + QString::fromUtf8(e.what()));
        result = false;
    }
    return result;
}

void TGlobalMediaManager::PrepareAudioEngineReInit() {
    if (FAudioEngineManager && !ApplicationIsShuttingDown.load()) FAudioEngineManager->PrepareSetUp();
}

bool TGlobalMediaManager::AudioEngineGlobalReInit(TMediaStatus NextStatus, bool RedrawIfDue) {
    Log(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit..."));
    if (!FAudioEngineManager) return false;
    const TAudioEngineWriteAccess access(*FAudioEngineManager);
    if (!access) return false;
    bool result = false;
    try {
        // The old engine goes first in every case. During shutdown nothing is built up again, so
        // the engine stays down and the result is false.
        FAudioEngineManager->DeInitializeXAudio2();
        if (!ApplicationIsShuttingDown.load()) {
            result = FGlobalWaveMixer && FGlobalWaveMixer->CheckInitialize();
            if (!result)
                Log(QStringLiteral(
                    "GlobalMediaManager.AudioEngineGlobalReInit(1 try).WaveMixer.CheckInitialize: FAILED"));
            if (result) {
                CallIfSet(AudioServices().EndLivePlayersKeepStopped);
                // The mixer gets the position before its status, so that it starts from the
                // current place. A NextStatus of msStopped leaves the mixer's status alone, and so
                // does one it already wants.
                HandPositionToWaveMixer();
                if (NextStatus != msStopped && FGlobalWaveMixer->Status_Wanted() != NextStatus)
                    FGlobalWaveMixer->SetStatus(NextStatus);
                Log(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit OK"));
            } else {
                Log(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit FAILED"));
            }
            // Happens after a failed mixer start too; only shutdown or an exception skips it.
            if (RedrawIfDue) CallIfSet(WindowLayerServices().RedrawWindowsIfDue);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit exception: ") + QString::fromUtf8(e.what()));
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Device updates
// ---------------------------------------------------------------------------

void TGlobalMediaManager::SetUpdateDevices(bool Value) {
    if (!Value) {
        // Suspensions nest. Only the one that lifts the counter from 0 does the work, the others
        // are merely counted and need their own resume.
        if (FUpdateDevices.fetch_add(1) != 0) return;
        Log(QStringLiteral("UpdateDevices(OFF)..."));
        // From here the idle pass leaves out its regular work, until the matching change at the
        // end of the last resume.
        ExclusiveCommandAccessCounter_Change(true);
        // Held from this suspension to the resume that ends it (the last
        // SetUpdateDevices(true) lets it go): the pair spans the two calls.
        FUpdateDevicesAccess = std::make_unique<TPlaybackAccess>(true, PlaybackSectionTimeOutMS.load());
        {
            // The device updates are suspended and the playback is held: a
            // frame under way ends before the reset takes the actuals' lock,
            // later ones prepare nothing. The reset owns the devices.
            const TOwnedDeviceWalk owned;
            Reset_Actuals(true);
        }
        // Raised only after the reset above. Reset_Actuals returns at once when this flag is set
        // and the counter is above 0, and the counter is already 1 here, so raising it earlier
        // would cancel the suspension's own reset.
        FDevicesAtRest.store(true);
        Log(QStringLiteral("UpdateDevices(OFF)...OK"));
        return;
    }
    // The last resume leaves the counter at 1 until the devices are
    // refreshed: the frame preparation on the render thread, which resets
    // the devices of the addresses it takes in, stays out of them until then.
    int count = FUpdateDevices.load();
    // With two suspensions the counter is 2. The first resume swaps it to 1 and leaves below,
    // because count still holds 2; the second finds 1, breaks out without lowering it and does the
    // refresh. If another thread changes the counter in between, the exchange reloads count and
    // the checks run again.
    do {
        if (count <= 0) return;  // unpaired resume
        if (count == 1) break;
    } while (!FUpdateDevices.compare_exchange_weak(count, count - 1));
    if (count != 1) return;

    struct TFinish {
        TGlobalMediaManager* Manager;
        // Ends the suspension on every way out, after an exception as well. It is declared before
        // the refresh and so runs last: the playback access is given back first, then the
        // exclusive-access counter opens the idle pass again.
        ~TFinish() {
            Manager->Log(QStringLiteral("UpdateDevices(ON)...OK"));
            Manager->FUpdateDevicesAccess.reset();
            ExclusiveCommandAccessCounter_Change(false);
        }
    } finish{this};
    Log(QStringLiteral("UpdateDevices(ON)..."));
    // Lowered before the refresh. The counter is still 1 during it, and with the flag up any
    // Reset_Actuals called meanwhile would do nothing.
    FDevicesAtRest.store(false);
    {
        // Takes the counter from 1 to 0 when this block ends, even if the refresh throws;
        // otherwise the devices would count as suspended for good.
        const auto resumed = qScopeGuard([this] { FUpdateDevices.fetch_sub(1); });
        RefreshAllDevices();
    }
    Log(QStringLiteral("UpdateDevices(ON)...streamingMEDIA..."));
    // The streaming data and the mixer's streams follow once the counter is down, but still within
    // the playback access that the suspension took.
    if (IVideoObjectsManager* videos = VideoObjectsManager()) videos->UpdatePlayersStreamingMediaData();
    Log(QStringLiteral("UpdateDevices(ON)...ForceStreamsUpdate..."));
    if (FGlobalWaveMixer) FGlobalWaveMixer->ForceStreamsUpdate(true);
}

void TGlobalMediaManager::RefreshAllDevices() {
    Log(QStringLiteral("UpdateDevices(ON)...updating devices..."));
    // The position is read once, so all addresses are evaluated for the same moment even if
    // playback moves on.
    if (IMirevoManager* mirevo = FMirevoManager.get())
        RefreshMirevoDevices(*mirevo, FPlayPosition.load(), [this](const QString& Text) { Log(Text); });
}

// Works in three passes over all addresses: first load every device, then hand on the objects,
// then the modifier images. The later passes start only when the first is through, so they find
// each address already loaded. Log may be empty.
void RefreshMirevoDevices(IMirevoManager& Mirevo, int64_t P, const std::function<void(const QString&)>& Log) {
    Mirevo.BeginDeviceRefresh();
    // Closes the bracket opened above on every exit, including an exception from a device.
    const auto finished = qScopeGuard([&Mirevo] { Mirevo.EndDeviceRefresh(); });
    // The addresses the manager refreshed at rest: their objects found
    // nothing, and their modifiers have no image to hand on.
    std::array<bool, MirevoDeviceAddressCount> atRest{};
    const auto refreshDevice = [P](IRenderDevice* Device) {
        if (!Device) return;
        // The per-frame status and the update flag are set anew before the call, so that the
        // device doesn't take itself for already handled.
        Device->Reset_StatusCalledForThisFrame();
        Device->SetNeedsUpdate_Device(true);
        Device->Update_Device(P);
    };
    // The devices are not in the cache after an open's read: those of an
    // address a few ahead are fetched while this one's are refreshed, whole
    // (the object device is some 2.2 KiB, the light's some 600 bytes, the
    // others under 400).
    constexpr int ahead = 3;
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
        // At address 0 this fetches address 3, at 1 address 4. The last three rounds have nothing
        // left ahead and skip it.
        if (const int a = i + ahead; a < MirevoDeviceAddressCount) {
            PrefetchBytes(Mirevo.GetMirevo_ObjectDevice(a), 2240);
            PrefetchBytes(Mirevo.GetMirevo_MaskCoordsDevice(a), 384);
            PrefetchBytes(Mirevo.GetMirevo_ModifierDevice(a), 384);
            PrefetchBytes(Mirevo.GetMirevo_SceneDevice(a), 384);
            PrefetchBytes(Mirevo.GetMirevo_LightDevice(a), 640);
        }
        // True means the manager has dealt with the whole address itself. The mark is kept for the
        // modifier pass, which runs after this loop.
        if (Mirevo.RefreshAddressAtRest(i, P)) {
            atRest[size_t(i)] = true;
            continue;
        }
        IRenderDevice* object = Mirevo.GetMirevo_ObjectDevice(i);
        if (object) {
            // The object device is cleared and loaded before the other devices of its address are
            // refreshed.
            Mirevo.Reset_ObjectDeviceForRefresh(i);
            object->Reset_StatusCalledForThisFrame();
            object->SetNeedsUpdate_Object(true);
            object->SetNeedsUpdate_Device(true);
            object->SetNeedsUpdate_SetParameters(true);
            object->SetNeedsUpdate_CompleteStatus(true);
            object->Update_Object(P, false);
            object->Update_Device(P);
        }
        refreshDevice(Mirevo.GetMirevo_MaskCoordsDevice(i));
        refreshDevice(Mirevo.GetMirevo_ModifierDevice(i));
        refreshDevice(Mirevo.GetMirevo_SceneDevice(i));
        refreshDevice(Mirevo.GetMirevo_LightDevice(i));
        // The object has a second turn once mask, modifier, scene and light are up to date, so its
        // basics and device state are worked out with those in place.
        if (object) {
            object->Update_DeviceBasics(P);
            object->Update_Device(P);
        }
    }
    if (Log) Log(QStringLiteral("UpdateDevices(ON)...objects..."));
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
        IRenderDevice* object = Mirevo.GetMirevo_ObjectDevice(i);
        if (!object) continue;
        object->SetNeedsUpdate_Object(true);
        object->SetNeedsUpdate_Device(true);
        object->Reset_StatusCalledForThisFrame();
        // The pass hands on what the first one loaded; where that one
        // found nothing at all (most addresses), it would find the same.
        if (!object->ObjectUpdateFoundNothingAt(P)) object->Update_Object(P, true);
        // Raised again after the update, which may have used it up, so the object leaves the
        // refresh still marked for evaluation.
        object->SetNeedsUpdate_Object(true);
    }
    if (Log) Log(QStringLiteral("UpdateDevices(ON)...modifiers..."));
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
        IRenderDevice* modifier = Mirevo.GetMirevo_ModifierDevice(i);
        if (!modifier) continue;
        modifier->SetNeedsUpdate_Object(true);
        modifier->SetNeedsUpdate_Device(true);
        modifier->Reset_StatusCalledForThisFrame();
        // Only the image step is left out for an address at rest; its flags and frame status are
        // set like those of the others.
        if (!atRest[size_t(i)]) modifier->Update_ModifierImageFile(P, true);
        modifier->SetNeedsUpdate_Object(true);
    }
}

// ---------------------------------------------------------------------------
// Playback section, attached tab, changed files
// ---------------------------------------------------------------------------

bool TGlobalMediaManager::EnterCriticalSection_Playback(bool ExclusiveAccess, int TimeOut) {
    // Without the access manager the section can't be entered and the caller gets false.
    if (!GlobalSyncThreadAccessManager) return false;
    // A negative TimeOut means waiting without limit, while 0 is passed on as 0.
    const uint32_t waiting = TimeOut < 0 ? cInfiniteWaitingTime : uint32_t(TimeOut);
    return GlobalSyncThreadAccessManager->SyncAccess(true, &g_PlaybackThreadIndex, ExclusiveAccess, nullptr, waiting);
}

void TGlobalMediaManager::LeaveCriticalSection_Playback(bool ExclusiveAccess) {
    // Uses the same index record as the entry. Nothing here remembers which kind of access was
    // entered, so the caller passes the same ExclusiveAccess again.
    if (GlobalSyncThreadAccessManager)
        GlobalSyncThreadAccessManager->SyncAccess(false, &g_PlaybackThreadIndex, ExclusiveAccess, nullptr, 0);
}

void TGlobalMediaManager::AssignMehrSpurControl(IMehrSpurControl* Wert) {
    const TPlaybackAccess access(false, PlaybackSectionTimeOutMS.load());
    IMehrSpurControl* const previous = FMehrSpurControl.load();
    // Without the access, or with the control already attached, nothing is changed.
    if (!access || Wert == previous) return;

    // The control is handed over without the rendering lock: no frame reads
    // it, and a frame holds that lock through its GPU wait and present, which
    // a tab switch or a project open would wait for.
    if (previous && Wert)
        previous->SetMerker_Actually_Selected_ObjectDevice(
            FMirevoManager ? FMirevoManager->Actually_Selected_ObjectDevice() : nullptr);
    FMehrSpurControl.store(Wert);

    // Returns only when no question still holds the old project, so after this call the old one is
    // no longer in use by them.
    SetCurrentProject(Wert ? Wert->MehrSpurProjekt() : nullptr);
    // A project here implies a control, since a null Wert sets a null project; that is why Wert is
    // used unchecked. A control without a project leaves the command list manager null, and the
    // idle pass then skips it.
    if (FMehrSpurProjekt) {
        Wert->ReapplySpurBearbeitungsModus();
        FCommandListManager = FMehrSpurProjekt->CommandListManager();
    } else {
        FCommandListManager = nullptr;
    }
}

void TGlobalMediaManager::FileWasUpdated(const QString& FileName) {
    if (FileName.isEmpty() || ApplicationIsShuttingDown.load() || !FMirevoManager) return;
    const TPlaybackAccess access(false, PlaybackSectionTimeOutMS.load());
    if (!access) return;
    // Asks the device's current command whether it uses the file, and tells only those that do.
    // Devices without a file-using command are passed over.
    const auto tell = [&FileName](IRenderDevice* Device) {
        IFileUsingCommand* command = Device ? Device->CurrentFileUsingCommand() : nullptr;
        if (command && command->IsFileUsed(FileName)) command->UsedFilesWereUpdated();
    };
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
        tell(FMirevoManager->GetMirevo_ObjectDevice(i));
        tell(FMirevoManager->GetMirevo_ModifierDevice(i));
    }
}

void TGlobalMediaManager::Reset_Actuals(bool OnlyCommandrelated) {
    // The suspension's own reset covers both kinds (the command-related one
    // resets all the other does and more); an open read its project between
    // the two, which evaluates no device.
    if (FDevicesAtRest.load() && FUpdateDevices.load() > 0) return;
    if (FMirevoManager) FMirevoManager->Reset_Actuals(OnlyCommandrelated);
}

void TGlobalMediaManager::Reset_NeedsDisplayStatusAndSettingsForAllDevices() {
    if (FMirevoManager) FMirevoManager->Reset_NeedsDisplayStates();
}

// ---------------------------------------------------------------------------
// Loading state and system facts
// ---------------------------------------------------------------------------

void TGlobalMediaManager::SetIsProjectLoading(bool Value) {
    // A counter and not a flag: nested loads each add one, and the state ends only with the last
    // matching false.
    if (Value)
        FIsProjectLoading.fetch_add(1);
    else
        FIsProjectLoading.fetch_sub(1);
}

void TGlobalMediaManager::SetIsProjectRenaming(bool Value) {
    // Counted like the loading state, so every true needs its false.
    if (Value)
        FIsProjectRenaming.fetch_add(1);
    else
        FIsProjectRenaming.fetch_sub(1);
}

bool TGlobalMediaManager::IsLoading() const {
    // The cheap counters are asked first; the project itself is questioned only if neither a
    // project nor a macro load is under way.
    if (IsProjectLoading() || IsMacroLoading.load()) return true;
    // Asked by the render thread too, while the main thread may switch or
    // close the tab: the current project is read once, and the switch waits
    // until no question holds the project it replaces.
    return askCurrentProject([](const TMehrSpurProjekt* Project) {
        // No project counts as not loading.
        return Project && (Project->IsLoadingCommands() || Project->WithinUndoRestore());
    });
}

bool TGlobalMediaManager::ProjectIsLANClient() const {
    return askCurrentProject([](const TMehrSpurProjekt* Project) { return Project && Project->ZEL_NET_Client_Mode(); });
}

void TGlobalMediaManager::SetCurrentProject(TMehrSpurProjekt* Project) {
    // The field is a plain pointer that other threads read, hence the atomic store. It has to come
    // before the wait: questions starting afterwards see the new project, so the loop only waits
    // for older ones. Called from inside such a question, the loop would never end.
    std::atomic_ref<TMehrSpurProjekt*>(FMehrSpurProjekt).store(Project);
    // A question that read the old project ends within a few instructions.
    while (FProjectQuestions.load() != 0) std::this_thread::yield();
}

// Reports 0 as long as the main window has not set this service.
int TGlobalMediaManager::CPU_Total_Current() const { return CallOr(MainWindowServices().CPU_Total_Current, 0); }

QString TGlobalMediaManager::InfoStr_CPUUsage() const {
    return CallOr(MainWindowServices().InfoStr_CPUUsage, QString());
}

QString TGlobalMediaManager::InfoStr_HDUsage() const { return CallOr(MainWindowServices().InfoStr_HDUsage, QString()); }

bool TGlobalMediaManager::CheckSystemSettings(QString* FailureText) {
    const bool graphicsOK = PlatformVulkanInstanceAvailable();
    IMirevoManager* mirevo = GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr;
    // The renderer's own check runs only when the graphics driver is there, and a manager that
    // doesn't exist yet counts as passed.
    const bool result = graphicsOK && (!mirevo || mirevo->CheckSystemSettings());
    // FailureText may be null and is left untouched on success. If the driver is present but the
    // renderer's check fails, it becomes an empty string, so callers go by the result and not by
    // the text.
    if (!result && FailureText)
        *FailureText =
            graphicsOK ? QString() : QStringLiteral("A Vulkan graphics driver must be installed to run this software!");
    return result;
}
