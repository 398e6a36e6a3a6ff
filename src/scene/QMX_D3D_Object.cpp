/*
 * Keeps the load state of a scene object and its place in the renderer's reference list; what is
 * loaded and drawn is left to subclasses. A real change of the assigned-data flag passes through
 * the keeper to the renderer, which gets the object added at once but removed only if it is not
 * loaded. Force_UpdateObject marks a load as pending with a new forced ID and wakes the loader
 * thread, and NeedsToLoadObject is the matching test. The object reaches its access section only
 * through the keeper, so it must not be used once the keeper is gone.
 */
#include "scene/QMX_D3D_Object.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/VisualOutputServices.h"

void QMX_SetObjectDeviceNeedsUpdate(int32_t Address, bool CompleteStatus, bool Device, bool Object) {
    if (Address < 0 || Address >= cQMX_ObjectAddressCount) return;
    CallIfSet(VisualOutputServices().SetObjectDeviceNeedsUpdate, int(Address), CompleteStatus, Device, Object);
}

// ---------------------------------------------------------------------------
// TQMX_D3D_Object

TQMX_D3D_Object::TQMX_D3D_Object(TQMX_Object_Keeper* AAssigned_Keeper, TQMX_D3D_Renderer* AAssigned_Renderer,
                                 int32_t Address)
    : FAssigned_Renderer(AAssigned_Renderer), FAssigned_Keeper(AAssigned_Keeper) {
    FAddress = Address;
    // Virtual dispatch does not reach a subclass during base construction, so an override has to
    // be called by the subclass itself. The name is built from FAddress, which must be set before.
    TQMX_D3D_Object::UpdateBasicObjectName();
}

TQMX_D3D_Object::~TQMX_D3D_Object() {
    if (FAssigned_Renderer && FAssigned_Keeper) FAssigned_Renderer->Reference_Remove(this);
    FAssigned_Renderer = nullptr;
}

QString TQMX_D3D_Object::GetReferenceIDString() const {
    return FAssigned_Keeper ? FAssigned_Keeper->ReferenceIDString() : QString();
}

void TQMX_D3D_Object::UpdateBasicObjectName() {
    FBasicObjectAddressStr = QString::number(FAddress);
    FBasicObjectName = QStringLiteral("Obj[") + FBasicObjectAddressStr + QStringLiteral("]");
}

bool TQMX_D3D_Object::GetRenderer_Initialized() const {
    return FAssigned_Renderer && FAssigned_Renderer->RendererInitialized() && !FAssigned_Renderer->NeedsToInitialize();
}

bool TQMX_D3D_Object::Force_UpdateObject(uint64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) {
    // Not while someone holds the renderer's complete lock (tested without
    // waiting).
    if (!GetRenderer_Initialized() || FAssigned_Renderer->CompleteLockHeld()) return false;
    // Sent ahead of the test below, so the device is asked to update even when the object itself
    // has nothing to load.
    if (ForceObjectDeviceUpdate) QMX_SetObjectDeviceNeedsUpdate(FAddress, true, true, true);
    if (!BruteForceUpdate && FObjectLoaded.load() == FHas_AssignedData.load() &&
        FForcedObjectID.load() == FActualObjectID.load() && !Can_UpdateObject(false))
        return false;
    // Set before the new ID, so that a loader that sees the ID also finds the full-reload flag.
    if (BruteForceUpdate) FForceFullReload.store(true);
    FForcedObjectID.store(QMX_NextObjectID());
    if (aLoadTimeStamp != 0) LoadTimeStamp.store(int64_t(aLoadTimeStamp));
    if (TQMX_D3D_ObjectLoaderThread* loader = FAssigned_Renderer->ObjectLoaderThread()) {
        // Reset before the loader is woken: in the other order a loader that finishes at once
        // could signal the event and have that signal wiped.
        loader->NoObjectToLoad_Event.Reset();
        loader->FEnabled_Event.Set();
    }
    return true;
}

void TQMX_D3D_Object::UnloadObject(bool /*ForcedUnload*/) { FObjectLoaded.store(false); }

// Also true when data was withdrawn but the object is still loaded (assigned false, loaded true),
// so the answer covers a due unload as well as a load.
bool TQMX_D3D_Object::NeedsToLoadObject() {
    return FHas_AssignedData.load() != FObjectLoaded.load() || FActualObjectID.load() != FForcedObjectID.load() ||
           Can_UpdateObject(false);
}

bool TQMX_D3D_Object::Can_UpdateObject(bool /*CheckWithinLoader*/) { return false; }

void TQMX_D3D_Object::Assign_Nil() { SetHas_AssignedData(false); }

bool TQMX_D3D_Object::Enter_ObjectAccessArea(int32_t TimeOut) {
    return FAssigned_Keeper && FAssigned_Keeper->ObjectAccessArea_Enter(TimeOut);
}
void TQMX_D3D_Object::Leave_ObjectAccessArea() {
    if (FAssigned_Keeper) FAssigned_Keeper->ObjectAccessArea_Leave();
}
bool TQMX_D3D_Object::Enter_ObjectAccessAreaExclusive(int32_t TimeOut) {
    return FAssigned_Keeper && FAssigned_Keeper->ObjectAccessArea_EnterExclusive(TimeOut);
}
void TQMX_D3D_Object::Leave_ObjectAccessAreaExclusive() {
    if (FAssigned_Keeper) FAssigned_Keeper->ObjectAccessArea_LeaveExclusive();
}

// Settles only the IDs: with forced 8 and actual 7 both become 7, but NeedsToLoadObject stays true
// while the loaded and assigned flags differ.
void TQMX_D3D_Object::ResetIDs() { FForcedObjectID.exchange(FActualObjectID.load()); }

void TQMX_D3D_Object::SetHas_AssignedData(bool Value) {
    if (FHas_AssignedData.exchange(Value) == Value) return;
    if (FAssigned_Keeper) FAssigned_Keeper->SetObject_Active(Value);
}

// ---------------------------------------------------------------------------
// TQMX_Object_Keeper

TQMX_Object_Keeper::TQMX_Object_Keeper(TQMX_D3D_Renderer* aAssigned_D3D_Renderer, const QString& aIDString)
    : FAssigned_Renderer(aAssigned_D3D_Renderer),
      FIDString(aIDString),
      FMultiReadExclusiveWriteAccess(std::make_unique<TQMXMultiReadSingleWriteAccessSection>()) {}

TQMX_Object_Keeper::~TQMX_Object_Keeper() {
    FObject = nullptr;
    // Destroyed while the access section still exists, since a subclass destructor may enter it
    // through the keeper.
    FObject_Local.reset();
    FMultiReadExclusiveWriteAccess.reset();
}

bool TQMX_Object_Keeper::GetObjectLoaded() { return FObject && FObject->FObjectLoaded.load(); }
bool TQMX_Object_Keeper::GetNeedsToLoadObject() { return FObject && FObject->NeedsToLoadObject(); }
bool TQMX_Object_Keeper::GetHas_AssignedData() { return FObject && FObject->FHas_AssignedData.load(); }
bool TQMX_Object_Keeper::LoadObject() { return FObject && FObject->LoadObject(); }
void TQMX_Object_Keeper::UnloadObject() {
    if (FObject) FObject->UnloadObject(false);
}

namespace {
// Each negative time means no limit; a plain cast would turn -5 into a wait of 4294967291 ms.
uint32_t keeperWaitingTime(int32_t TimeOut) { return TimeOut < 0 ? cInfiniteWaitingTime : uint32_t(TimeOut); }
}  // namespace

bool TQMX_Object_Keeper::ObjectAccessArea_Enter(int32_t TimeOut) {
    return FMultiReadExclusiveWriteAccess->Enter(keeperWaitingTime(TimeOut));
}
void TQMX_Object_Keeper::ObjectAccessArea_Leave() { FMultiReadExclusiveWriteAccess->Leave(); }
bool TQMX_Object_Keeper::ObjectAccessArea_EnterExclusive(int32_t TimeOut) {
    return FMultiReadExclusiveWriteAccess->EnterForWriting(keeperWaitingTime(TimeOut));
}
void TQMX_Object_Keeper::ObjectAccessArea_LeaveExclusive() { FMultiReadExclusiveWriteAccess->LeaveFromWriting(); }

// The entries of TQMX_KeeperStatisticsLock.
bool TQMX_Object_Keeper::Statistics_Enter() {
    // Waits without limit, so the result is always true. The mutex is not recursive: a thread must
    // not enter twice.
    FStatistics_CS.lock();
    return true;
}
void TQMX_Object_Keeper::Statistics_Leave() { FStatistics_CS.unlock(); }

void TQMX_Object_Keeper::SetObject_Active(bool Value) {
    if (FObject_Active.exchange(Value) == Value) return;
    if (!FAssigned_Renderer || !FObject) return;
    if (Value)
        FAssigned_Renderer->Reference_Add(FObject);
    else if (!FObject->FObjectLoaded.load())
        FAssigned_Renderer->Reference_Remove(FObject);
}

// Taking an object into use registers it even without assigned data; ending the use removes
// nothing.
void TQMX_Object_Keeper::SetObject_InUse(bool Value) {
    if (!FObject || FObject->FObject_InUse.load() == Value) return;
    FObject->FObject_InUse.store(Value);
    if (Value && FAssigned_Renderer) FAssigned_Renderer->Reference_Add(FObject);
}

bool TQMX_Object_Keeper::GetObject_InUse() const { return FObject && FObject->FObject_InUse.load(); }

void TQMX_Object_Keeper::CheckRemoveReference() {
    // Data assigned again during an unload has set the flag back to true, and the object then
    // stays registered.
    if (!FObject_Active.load() && FObject && FAssigned_Renderer) FAssigned_Renderer->Reference_Remove(FObject);
}
