#pragma once
// The object-loader thread: loads the renderer's referenced scene objects
// one per pass, ordered by their load time stamp, and carries out unload
// requests; it parks while the main thread holds the complete lock.

#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class TQMX_D3D_Renderer;

// Thread priorities as the renderer names them.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The nice value a priority stands for: the value the thread started with
// for "Normal" and below (the picture never waits for other programs),
// -5 higher, -10 highest, -15 time-critical.
int QMX_ThreadPriorityNice(TThreadPriority Priority, int StartNice);
QString QMX_ThreadPriorityName(TThreadPriority Priority);

// Gives the thread that calls it the wanted priority where the system
// allows it: a more favourable one than the thread's start needs the nice
// limit or the right to raise priorities. A priority the system does not
// allow leaves the thread at its start value and is logged once.
class TQMX_ThreadPriorityKeeper {
public:
    explicit TQMX_ThreadPriorityKeeper(QString ThreadName);
    // Called on the thread itself; true when the priority changed.
    bool Apply(TThreadPriority Wanted);
    TThreadPriority Applied() const { return FApplied; }
    // The nice value in force.
    int Nice() const { return FNice; }

private:
    QString FThreadName;
    bool FStarted = false;
    int FStartNice = 0;
    int FNice = 0;
    TThreadPriority FApplied = tpNormal;
    uint32_t FRefusedLogged = 0;
};

// The one process-wide counter that hands out object identities; a new
// identity is the value after an atomic increment, so identities are unique
// across all scene objects and only compared for equality.
extern std::atomic<int32_t> GlobalObjectIDCounter;
int32_t QMX_NextObjectID();

// Load order: ascending LoadTimeStamp (64-bit), equal stamps by ascending
// address; true when A loads before B.
bool QMX_ObjectLoadsBefore(const TQMX_D3D_BaseObject* A, const TQMX_D3D_BaseObject* B);

class TQMX_D3D_ObjectLoaderThread {
public:
    // The thread starts at once.
    explicit TQMX_D3D_ObjectLoaderThread(TQMX_D3D_Renderer* AAssigned_Renderer);
    // Stops the thread and waits for it, also for an object's load under way.
    ~TQMX_D3D_ObjectLoaderThread();
    TQMX_D3D_ObjectLoaderThread(const TQMX_D3D_ObjectLoaderThread&) = delete;
    TQMX_D3D_ObjectLoaderThread& operator=(const TQMX_D3D_ObjectLoaderThread&) = delete;

    // Unloads every referenced object on the calling thread (the thread is
    // ending or has ended).
    void UnloadAllObjects();
    std::thread::id ThreadID() const { return FThreadID.load(); }

    TQMX_ManualResetEvent FEnabled_Event{false};
    TQMX_ManualResetEvent FObjectLoaderForceARun_Event{false, true};
    TQMX_ManualResetEvent ObjectLoaderIsIdle_Event{true};
    TQMX_ManualResetEvent ObjectLoaderIsBusy_Event{false};
    TQMX_ManualResetEvent NoObjectToLoad_Event{true};
    TQMX_ManualResetEvent NoObjectsLoaded_Event{true};
    TQMX_ManualResetEvent InActive_Because_CriticalSection_Complete_Event{true};
    std::atomic<int32_t> FNumObjectsToLoad{0};
    std::atomic<bool> Terminate_Signal{false};
    std::atomic<bool> Execute_Finished{true};
    std::atomic<TThreadPriority> FActualPriority{tpNormal};

private:
    void Execute();
    void Pass(std::vector<TQMX_D3D_BaseObject*>& List);
    void ParkStep();
    void CheckPriority();
    bool Load(TQMX_D3D_BaseObject* Obj);
    bool LoadingHeldOff() const;

    TQMX_D3D_Renderer* FAssigned_Renderer;
    // Set by a load that went through; the thread's next idle pass hands the
    // memory the loads freed (decoded files, staging copies, compiled
    // shaders' work space) back to the system and clears it.
    bool FLoadedSinceIdle = false;
    TQMX_ThreadPriorityKeeper FPriority{QStringLiteral("TQMX_D3D_ObjectLoaderThread")};
    std::atomic<std::thread::id> FThreadID{};
    std::thread FThread;
};
