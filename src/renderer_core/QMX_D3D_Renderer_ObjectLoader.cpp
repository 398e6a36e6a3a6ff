/*
 * Runs the thread that loads and unloads the renderer's scene objects, away from the render
 * thread. Execute repeats Pass, which waits for an event, obeys the reasons to hold off, and
 * otherwise gathers the objects that need loading, sorts them and hands them to Load until one
 * succeeds. The events are manual-reset and serve both as wake-up calls and as state for other
 * threads: busy or idle, nothing to load, parked for the complete lock. FEnabled_Event stays set
 * while work remains, so the next pass starts without waiting. A priority keeper adapts the
 * thread's nice value to the transport's state and logs each kind of refusal once.
 */
#include "renderer_core/QMX_D3D_Renderer_ObjectLoader.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformThreads.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

std::atomic<int32_t> GlobalObjectIDCounter{0};

namespace {

void loaderLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// The heap keeps what a burst of loads freed (the arenas of the loader's,
// the decoders' and the driver's threads): give it back once the loads are
// done, on this thread, never on the render thread.
void releaseFreedHeap() {
#if defined(__GLIBC__)
    // Hands free heap pages back to the system; other C libraries have no such call, hence the
    // guard.
    malloc_trim(0);
#endif
}

}  // namespace

// fetch_add returns the old value, so the first number is 1 and two threads never draw the same
// one.
int32_t QMX_NextObjectID() { return GlobalObjectIDCounter.fetch_add(1) + 1; }

// Orders by time stamp, then by address, with null entries last. Two nulls compare as equal, which
// a sort needs: the test must not be true in both directions.
bool QMX_ObjectLoadsBefore(const TQMX_D3D_BaseObject* A, const TQMX_D3D_BaseObject* B) {
    if (!A || !B) return A && !B;
    const int64_t a = A->LoadTimeStamp.load(), b = B->LoadTimeStamp.load();
    if (a != b) return a < b;
    return A->FAddress < B->FAddress;
}

TQMX_D3D_ObjectLoaderThread::TQMX_D3D_ObjectLoaderThread(TQMX_D3D_Renderer* AAssigned_Renderer)
    : FAssigned_Renderer(AAssigned_Renderer) {
    FActualPriority.store(FAssigned_Renderer->FObjectLoaderPriority.load());
    // Started last, because Execute uses the members at once. The thread holds this, so the object
    // must stay where it is until the join.
    FThread = std::thread([this] { Execute(); });
}

// The signal is set before the events, so the woken thread finds it and leaves. Without the events
// it could sit in Pass until its wait times out. The join lets a load in progress finish first.
TQMX_D3D_ObjectLoaderThread::~TQMX_D3D_ObjectLoaderThread() {
    Terminate_Signal.store(true);
    FEnabled_Event.Set();
    FObjectLoaderForceARun_Event.Set();
    if (FThread.joinable()) FThread.join();
}

void TQMX_D3D_ObjectLoaderThread::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL Renderer: Object-loader"));
    FThreadID.store(std::this_thread::get_id());
    Execute_Finished.store(false);
    MaskFPUExceptions();
    std::vector<TQMX_D3D_BaseObject*> list;
    // An exception ends one pass, not the thread. The pause after it keeps a lasting fault from
    // filling the log at full speed.
    while (!Terminate_Signal.load() && FAssigned_Renderer) {
        try {
            Pass(list);
        } catch (...) {
            loaderLog(QStringLiteral("TQMX_D3D_ObjectLoaderThread.Execute exception: ") +
                      ExceptionText(std::current_exception()));
            if (!Terminate_Signal.load()) FAssigned_Renderer->FEnvironment.Clock.SleepMS(100);
        }
    }
    // A finished thread counts as parked, so nobody waits for an answer from it.
    InActive_Because_CriticalSection_Complete_Event.Set();
    Execute_Finished.store(true);
}

// An unload request counts as a reason too; Pass sorts that case out first. A hold-off time blocks
// as long as it is not zero, even when it has passed, until Pass clears it.
bool TQMX_D3D_ObjectLoaderThread::LoadingHeldOff() const {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    return Terminate_Signal.load() || !R || R->CompleteLockHeld() || R->FObjectLoaderUnloadObjects.load() != 0 ||
           R->FDontLoadObjectsTime.load() != 0 || R->FRenderingBlocked.load() || !R->DeviceReadyForFrames();
}

void TQMX_D3D_ObjectLoaderThread::ParkStep() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (R->CompleteLockHeld()) {
        // Tells the holder of the complete lock that this thread touches no objects now. The
        // loading branch takes it back before it works again.
        InActive_Because_CriticalSection_Complete_Event.Set();
        R->FCriticalSectionCompleteAvailable_Event.WaitFor(100);
    }
    if (!Terminate_Signal.load()) R->FEnvironment.Clock.SleepMS(100);
}

// One round of the thread, which ends after at most one successful load. The state is thus looked
// at afresh between two objects, and a lock, an unload request or a newly urgent object is noticed
// soon.
void TQMX_D3D_ObjectLoaderThread::Pass(std::vector<TQMX_D3D_BaseObject*>& List) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    CheckPriority();
    // The wait has a time limit, so the thread looks around now and then even if nobody wakes it.
    TQMX_ManualResetEvent::WaitForEither(FEnabled_Event, FObjectLoaderForceARun_Event, 10000);
    if (Terminate_Signal.load()) return;

    if (LoadingHeldOff()) {
        if (R->FObjectLoaderUnloadObjects.load() != 0) {
            // The unload pass: also while the complete lock is held.
            const auto finish = [R] {
                int32_t single = 1;
                // Clears the request only if it is exactly 1; another value stays and leads to a
                // further unload pass. A running hold-off is renewed to one second from now, and
                // the exchange leaves it alone if another thread has stored a new one meanwhile.
                if (R->FObjectLoaderUnloadObjects.compare_exchange_strong(single, 0)) {
                    int64_t held = R->FDontLoadObjectsTime.load();
                    if (held > 0)
                        R->FDontLoadObjectsTime.compare_exchange_strong(held, R->FEnvironment.Clock.NowMS() + 1000);
                }
            };
            try {
                NoObjectToLoad_Event.Reset();
                FEnabled_Event.Reset();
                for (int i = R->Reference_Count() - 1; i >= 0; --i) {
                    TQMX_D3D_BaseObject* obj = R->Reference_Get(i);
                    if (!obj || !obj->FObjectLoaded.load()) continue;
                    obj->UnloadObject(false);
                    // A reload never passes for the object that was unloaded.
                    if (!ApplicationFormClosed.load()) obj->FActualObjectID.store(QMX_NextObjectID());
                }
                R->LoadingObjects_NumTexturesUpdated.store(0);
                ObjectLoaderIsBusy_Event.Reset();
                ObjectLoaderIsIdle_Event.Set();
                NoObjectsLoaded_Event.Set();
                ParkStep();
            } catch (...) {
                // The request is cleared on this way out too; otherwise an unload that throws
                // would be repeated in each pass.
                finish();
                throw;
            }
            finish();
            return;
        }
        int64_t held = R->FDontLoadObjectsTime.load();
        // Only a positive time runs out here; a negative one holds until somebody else changes it.
        // The exchange keeps a new hold-off that was set after the read.
        if (held > 0 && R->FEnvironment.Clock.NowMS() >= held) R->FDontLoadObjectsTime.compare_exchange_strong(held, 0);
        ParkStep();
        return;
    }

    // The loading branch.
    CheckPriority();
    ObjectLoaderIsBusy_Event.Set();
    ObjectLoaderIsIdle_Event.Reset();
    // From here on the thread works with objects, so it no longer counts as parked.
    InActive_Because_CriticalSection_Complete_Event.Reset();
    List.clear();
    bool anyNeeds = false;
    bool scanStopped = false;
    for (int i = 0;; ++i) {
        // The conditions of LoadingHeldOff, tested again before each object, because they can
        // change during a long scan. The count is read anew each time for the same reason.
        if (R->CompleteLockHeld() || Terminate_Signal.load() || R->FObjectLoaderUnloadObjects.load() != 0 ||
            R->FDontLoadObjectsTime.load() != 0 || R->FRenderingBlocked.load() || !R->DeviceReadyForFrames()) {
            scanStopped = true;
            break;
        }
        if (i >= R->Reference_Count()) break;
        TQMX_D3D_BaseObject* obj = R->Reference_Get(i);
        if (!obj || !obj->NeedsToLoadObject()) continue;
        anyNeeds = true;
        NoObjectToLoad_Event.Reset();
        // These are unloaded instead of loaded. One that is still loaded but wants loading again
        // is emptied here, and a later pass finds it unloaded and queues it.
        if (ApplicationIsShuttingDown.load() || obj->FObjectLoaded.load() || !obj->FHas_AssignedData.load()) {
            int32_t none = 0;
            // Raises the count from 0 to 1, so it does not read as nothing to do while an object
            // is being unloaded.
            FNumObjectsToLoad.compare_exchange_strong(none, 1);
            obj->UnloadObject(false);
        } else {
            List.push_back(obj);
        }
    }
    if (anyNeeds) NoObjectsLoaded_Event.Reset();
    FNumObjectsToLoad.store(int32_t(List.size()));
    if (!List.empty()) {
        std::stable_sort(List.begin(), List.end(), QMX_ObjectLoadsBefore);
        bool loaded = false;
        for (TQMX_D3D_BaseObject* obj : List) {
            if (ApplicationIsShuttingDown.load() || Terminate_Signal.load()) break;
            // A failed load passes the turn to the next object, a successful one ends the round.
            // With A, B and C in the list, if A fails and B loads, the next pass scans again and
            // finds A and C.
            if ((loaded = Load(obj))) break;
        }
        // Objects whose loads all failed are tried again, but not at once:
        // a load that cannot succeed yet (no room in a heap, a file being
        // written) would otherwise keep this thread busy for good.
        if (!loaded && !Terminate_Signal.load()) R->FEnvironment.Clock.SleepMS(100);
    } else if (anyNeeds || scanStopped) {
        // There is more to do than the list shows: objects were just unloaded, or the scan was cut
        // short. The count stays above zero and the event makes the next pass start at once.
        FNumObjectsToLoad.store(1);
        FEnabled_Event.Set();
    } else {
        // An unload request that came in during the scan keeps the event set, or its wake-up would
        // be lost.
        if (R->FObjectLoaderUnloadObjects.load() == 0) {
            FEnabled_Event.Reset();
            ObjectLoaderIsIdle_Event.Set();
            ObjectLoaderIsBusy_Event.Reset();
        }
        NoObjectToLoad_Event.Set();
        // Done once after a burst of loads, not in each idle pass.
        if (FLoadedSinceIdle) {
            FLoadedSinceIdle = false;
            releaseFreedHeap();
        }
    }
    List.clear();
}

// Returns true when the object is dealt with, which includes unloading one that has no data or
// meets the complete lock. An exception is logged and counts as a failed load, so Pass goes on
// with the next object.
bool TQMX_D3D_ObjectLoaderThread::Load(TQMX_D3D_BaseObject* Obj) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!Obj || !R->RendererInitialized()) return false;
    bool result = false;
    try {
        CheckPriority();
        R->TransferedBytes.store(0);
        if (!Obj->FHas_AssignedData.load() || R->CompleteLockHeld()) {
            Obj->UnloadObject(false);
            result = true;
        } else {
            result = Obj->LoadObject();
        }
    } catch (...) {
        loaderLog(QStringLiteral("TQMX_D3D_ObjectLoaderThread.Execute.Load exception: ") +
                  ExceptionText(std::current_exception()));
        result = false;
    }
    if (result) {
        // Only a success lowers the count; failed objects remain counted as waiting.
        FNumObjectsToLoad.fetch_sub(1);
        FLoadedSinceIdle = true;
    }
    return result;
}

// Highest when the renderer reports a waiting update, the configured priority while the show plays
// or is paused, normal otherwise. It works on the calling thread, so it belongs on the loader
// thread.
void TQMX_D3D_ObjectLoaderThread::CheckPriority() {
    if (ApplicationFormClosed.load()) return;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TThreadPriority wanted = tpNormal;
    if (R->WaitFor_UpdatedAndWaiting_Event()) {
        wanted = tpHighest;
    } else {
        const TMediaStatus status = CallOr(TransportServices().TransportStatus, msStopped);
        if (status == msPaused || status == msPlaying) wanted = R->FObjectLoaderPriority.load();
    }
    if (FPriority.Applied() != wanted || FActualPriority.load() != wanted) {
        FPriority.Apply(wanted);
        FActualPriority.store(wanted);
    }
}

// A lower nice value means more processor time. The raised priorities are fixed values, while the
// others keep the thread's start value: with a start of 0, tpNormal gives 0 and tpHigher -5.
int QMX_ThreadPriorityNice(TThreadPriority Priority, int StartNice) {
    switch (Priority) {
        // The picture must not wait for the machine's other programs: a
        // thread is never given less than its start (a stopped show still
        // shows its standing picture).
        case tpIdle:
        case tpLowest:
        case tpLower:
        case tpNormal:
            return StartNice;
        case tpHigher:
            return -5;
        case tpHighest:
            return -10;
        case tpTimeCritical:
            return -15;
    }
    return StartNice;
}

QString QMX_ThreadPriorityName(TThreadPriority Priority) {
    static const char* const names[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "TimeCritical"};
    // The range test comes before the index is used. The names must stand in the order of the
    // enumeration; a value outside it is shown as a number.
    return Priority >= tpIdle && Priority <= tpTimeCritical ? QString::fromLatin1(names[Priority])
                                                            : QString::number(int(Priority));
}

TQMX_ThreadPriorityKeeper::TQMX_ThreadPriorityKeeper(QString ThreadName) : FThreadName(std::move(ThreadName)) {}

// Must be called on the thread it is meant for, since the first call takes that thread's nice
// value as the start. True means that the wanted priority changed, not that the system granted it.
bool TQMX_ThreadPriorityKeeper::Apply(TThreadPriority Wanted) {
    if (!FStarted) {
        FStarted = true;
        FStartNice = PlatformCurrentThreadNice();
        FNice = FStartNice;
    }
    if (Wanted == FApplied) return false;
    int nice = QMX_ThreadPriorityNice(Wanted, FStartNice);
    // A value more favourable than the start needs the right to it.
    const bool allowed = PlatformCurrentThreadMayTakeNice(std::min(nice, FStartNice));
    // One bit per priority, so a refusal is logged once for each of them. The clamp keeps the
    // shift within 32 bits.
    const uint32_t bit = 1u << uint32_t(std::clamp(int(Wanted), 0, 31));
    if (!allowed) {
        if (!(FRefusedLogged & bit))
            loaderLog(FThreadName + QStringLiteral(".CheckPriority: priority ") + QMX_ThreadPriorityName(Wanted) +
                      QStringLiteral(" not allowed by the system (nice limit); the thread keeps its start priority"));
        FRefusedLogged |= bit;
        nice = FStartNice;
    }
    if (nice != FNice) {
        if (PlatformSetCurrentThreadNice(nice)) {
            FNice = nice;
        } else if (!(FRefusedLogged & bit)) {
            FRefusedLogged |= bit;
            loaderLog(FThreadName + QStringLiteral(".CheckPriority: priority ") + QMX_ThreadPriorityName(Wanted) +
                      QStringLiteral(" refused by the system"));
        }
    }
    // Remembered even after a refusal, so the same request is not put to the system again in each
    // pass.
    FApplied = Wanted;
    return true;
}

// Unloads on the calling thread, whether or not an object is marked as loaded. Unlike the unload
// pass, it gives out no new object numbers and leaves the events as they are.
void TQMX_D3D_ObjectLoaderThread::UnloadAllObjects() {
    if (Terminate_Signal.load()) return;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    for (int i = R->Reference_Count() - 1; i >= 0; --i)
        if (TQMX_D3D_BaseObject* obj = R->Reference_Get(i)) obj->UnloadObject(false);
}
