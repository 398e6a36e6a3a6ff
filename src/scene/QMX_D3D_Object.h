#pragma once
// The base of every drawable or serving object of the renderer's scene and
// its keeper, the long-lived holder that owns the object, its reader/writer
// access section and its statistics lock, and registers the object with the
// renderer's reference list while the object has data assigned.
//
// Object IDs: a load is pending while FForcedObjectID differs from
// FActualObjectID (or the loaded and the assigned state disagree). Whoever
// changes what an object should show draws a new forced ID from
// GlobalObjectIDCounter; the loader sets the actual ID to the forced one when
// it takes the values, an unload ends with the same assignment, so a change
// during a load leaves the IDs different and causes another load.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_core/QMX_D3D_Renderer_ObjectLoader.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TQMX_D3D_Renderer;
class TQMX_Object_Keeper;
class TQMXMultiReadSingleWriteAccessSection;

// The number of object device addresses.
constexpr int32_t cQMX_ObjectAddressCount = 300;

class TQMX_D3D_Object : public TQMX_D3D_BaseObject {
public:
    TQMX_D3D_Object(TQMX_Object_Keeper* AAssigned_Keeper, TQMX_D3D_Renderer* AAssigned_Renderer, int32_t Address);
    // Removes the object from the renderer's reference list.
    ~TQMX_D3D_Object() override;
    TQMX_D3D_Object(const TQMX_D3D_Object&) = delete;
    TQMX_D3D_Object& operator=(const TQMX_D3D_Object&) = delete;

    // Requests a load: false when the renderer is not ready, someone holds
    // its complete lock, or nothing is to do (without BruteForceUpdate).
    bool Force_UpdateObject(uint64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) override;
    // The keeper's reference-ID string (empty without keeper).
    QString GetReferenceIDString() const override;
    virtual void UpdateBasicObjectName();
    bool LoadObject() override { return true; }
    void UnloadObject(bool ForcedUnload) override;
    bool NeedsToLoadObject() override;
    virtual bool Can_UpdateObject(bool CheckWithinLoader);
    virtual void Assign_Nil();
    virtual bool PrepareDrawing() = 0;
    virtual void Draw() {}

    // Access areas: shared (readers) and exclusive (writers) entries through
    // the keeper; TimeOut in ms, -1 without limit, 0 one try. False: not
    // entered, the caller must not leave it.
    bool Enter_ObjectAccessArea(int32_t TimeOut);
    void Leave_ObjectAccessArea();
    bool Enter_ObjectAccessAreaExclusive(int32_t TimeOut);
    void Leave_ObjectAccessAreaExclusive();

    // Drops a pending load request (the forced ID takes the actual one).
    void ResetIDs();
    void SetHas_AssignedData(bool Value);
    bool GetRenderer_Initialized() const;

    TQMX_D3D_Renderer* Assigned_Renderer() const { return FAssigned_Renderer; }
    TQMX_Object_Keeper* Assigned_Keeper() const { return FAssigned_Keeper; }
    const QString& BasicObjectName() const { return FBasicObjectName; }

    std::atomic<int32_t> FIsFirstTimeDrawingSinceLoaded{0};
    std::atomic<bool> FIsFirstTimeDrawingInThisFrame{false};
    std::atomic<bool> FIsFirstTimeDrawingInThisFrameForEye[2]{};
    std::atomic<bool> FNeedsFullPrepare{false};
    std::atomic<bool> FObject_InUse{false};
    std::atomic<bool> FForceFullReload{false};
    std::atomic<int32_t> FForcedObjectID{0};
    // Master-clock ms when the last load was requested (image object).
    std::atomic<int64_t> LoadTickCountStamp{0};

protected:
    TQMX_D3D_Renderer* FAssigned_Renderer;
    TQMX_Object_Keeper* FAssigned_Keeper;
    // Guards the values records of a subclass; taken alone or inside an
    // access-area entry, never around one.
    // Kept recursive: subclasses take it in their own code, whose nesting is not ruled out.
    std::recursive_mutex FValues_CS;
    QString FBasicObjectAddressStr;
    QString FBasicObjectName;
};

class TQMX_Object_Keeper {
public:
    TQMX_Object_Keeper(TQMX_D3D_Renderer* aAssigned_D3D_Renderer, const QString& aIDString);
    virtual ~TQMX_Object_Keeper();
    TQMX_Object_Keeper(const TQMX_Object_Keeper&) = delete;
    TQMX_Object_Keeper& operator=(const TQMX_Object_Keeper&) = delete;

    // False without object.
    virtual bool GetObjectLoaded();
    virtual bool GetNeedsToLoadObject();
    virtual bool GetHas_AssignedData();
    virtual QString ReferenceIDString() const { return FIDString; }
    virtual bool LoadObject();
    virtual void UnloadObject();

    bool ObjectAccessArea_Enter(int32_t TimeOut);
    void ObjectAccessArea_Leave();
    bool ObjectAccessArea_EnterExclusive(int32_t TimeOut);
    void ObjectAccessArea_LeaveExclusive();
    bool Statistics_Enter();
    void Statistics_Leave();

    void SetD3DObject(TQMX_D3D_Object* Value) { FObject = Value; }
    TQMX_D3D_Object* D3DObject() const { return FObject; }
    // Registers the object with the renderer while active; a loaded object
    // stays registered until its unload ends (CheckRemoveReference).
    void SetObject_Active(bool Value);
    bool Object_Active() const { return FObject_Active.load(); }
    void SetObject_InUse(bool Value);
    bool GetObject_InUse() const;
    void CheckRemoveReference();

protected:
    TQMX_D3D_Renderer* FAssigned_Renderer;
    std::atomic<bool> FObject_Active{false};
    std::unique_ptr<TQMX_D3D_Object> FObject_Local;
    TQMX_D3D_Object* FObject = nullptr;
    QString FIDString;
    std::unique_ptr<TQMXMultiReadSingleWriteAccessSection> FMultiReadExclusiveWriteAccess;
    // Guards the object's statistics.
    std::mutex FStatistics_CS;
};

// Scope guards of an object's access area, shared and exclusive, with the
// rules of TQMXAccessGuard: made with a waiting time they wait at most that
// long (0 one try, cInfiniteWaitingTime without limit), made without one
// they wait without limit; an object without keeper is never entered.
using TQMX_ObjectReadAccess = TQMXAccessGuard<TQMX_D3D_Object, &TQMX_D3D_Object::Enter_ObjectAccessArea,
                                              &TQMX_D3D_Object::Leave_ObjectAccessArea>;
using TQMX_ObjectWriteAccess = TQMXAccessGuard<TQMX_D3D_Object, &TQMX_D3D_Object::Enter_ObjectAccessAreaExclusive,
                                               &TQMX_D3D_Object::Leave_ObjectAccessAreaExclusive>;
// A keeper's statistics lock for the guard's lifetime.
using TQMX_KeeperStatisticsLock =
    TQMXAccessGuard<TQMX_Object_Keeper, &TQMX_Object_Keeper::Statistics_Enter, &TQMX_Object_Keeper::Statistics_Leave>;

// What the scene objects ask of the object device of their address (the
// visual output manager): re-evaluate its complete status, the device and
// the object in its next update.
void QMX_SetObjectDeviceNeedsUpdate(int32_t Address, bool CompleteStatus, bool Device, bool Object);
