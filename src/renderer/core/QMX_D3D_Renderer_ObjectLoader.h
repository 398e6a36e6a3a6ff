#pragma once
// The object-loader thread: loads the renderer's referenced scene objects
// one per pass, ordered by their load time stamp, and carries out unload
// requests; it parks while the main thread holds the complete lock.

#include "renderer/foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "renderer/foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class TQMX_D3D_Renderer;

// Thread priorities as the renderer names them.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// What the renderer and its loader know of a scene object. The scene
// objects derive from it; each does its own locking in the three operations.
class TQMX_D3D_Object : public TQMX_D3D_BaseObject {
public:
    // The key of the renderer's reference list.
    virtual QString ReferenceID() const = 0;
    // Loads now; true when loaded and the pass may end.
    virtual bool LoadObject() = 0;
    virtual void UnloadObject(bool ForcedUnload) = 0;
    // The object's load state must change.
    virtual bool NeedsToLoadObject() = 0;
    // An image object: reloaded when the renderer reloads its objects.
    virtual bool IsImage() const { return false; }

    std::atomic<bool> FObjectLoaded{false};
    std::atomic<bool> FHas_AssignedData{false};
    std::atomic<int32_t> FActualObjectID{0};
    int32_t FAddress = 0;
    // Master-clock ms of the latest update request, at full 64-bit width.
    std::atomic<int64_t> LoadTimeStamp{0};
};

// The counter that hands out new object identities.
int32_t QMX_NextObjectID();

// Load order: ascending LoadTimeStamp (64-bit), equal stamps by ascending
// address; true when A loads before B.
bool QMX_ObjectLoadsBefore(const TQMX_D3D_Object* A, const TQMX_D3D_Object* B);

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
    void Pass(std::vector<TQMX_D3D_Object*>& List);
    void ParkStep();
    void CheckPriority();
    bool Load(TQMX_D3D_Object* Obj);
    bool LoadingHeldOff() const;

    TQMX_D3D_Renderer* FAssigned_Renderer;
    std::atomic<std::thread::id> FThreadID{};
    std::thread FThread;
};
