/*
 * Takes image records from the object device, decides whether a load or unload is due, and tears
 * the loaded content down again in guarded steps. A record arrives through SetNext_Values, which
 * draws a new forced object ID when it differs from the last one taken; the loader's queries
 * compare that ID, the loaded flag and the next and assigned records. The records are shared
 * between threads under FValues_CS, the surface font's text under its own mutex, and the IDs and
 * flags are atomics. UnloadObject empties the assigned record and makes both IDs equal, so an
 * object that still has data shows up as due for loading.
 */
#include "scene/QMX_D3D_Image.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/QMX_SurfaceFont.h"
#include "scene/QMX_Text3D_Drawer.h"

#include <exception>

namespace {

// Looks at levels 0 to 2 for a source of their own: a render target, a bitmap, a direct image or
// another object's texture. Video flags and streams do not count here; SetNext_Values judges them
// separately.
bool imageAnyLevelContent(const TQMX_D3D_ImageValues& V) {
    for (int level = 0; level < 3; ++level)
        if (V.RenderTarget[level] || V.Image[level] || !V.ImageDirect[level].isEmpty() ||
            V.TextureFromAnotherObject_Address[level] != 0)
            return true;
    return false;
}

bool imageAnyVideoFlag(const TQMX_D3D_ImageValues& V) {
    return V.VideoPlayback[0] || V.VideoPlayback[1] || V.VideoPlayback[2];
}

}  // namespace

std::unique_ptr<TQMX_D3D_Image> TQMX_D3D_Image::CreateForObjectDrawer(TQMX_D3D_Renderer* AAssigned_D3D_Renderer,
                                                                      TQMX_Object_Drawer* aAssigned_ObjectDrawer) {
    return std::make_unique<TQMX_D3D_Image>(AAssigned_D3D_Renderer, aAssigned_ObjectDrawer);
}

TQMX_D3D_Image::TQMX_D3D_Image(TQMX_D3D_Renderer* AAssigned_D3D_Renderer, TQMX_Object_Drawer* aAssigned_ObjectDrawer)
    : TQMX_D3D_Object(aAssigned_ObjectDrawer, AAssigned_D3D_Renderer,
                      aAssigned_ObjectDrawer ? aAssigned_ObjectDrawer->Address() : -1),
      FAssigned_ObjectDrawer(aAssigned_ObjectDrawer),
      FNext_Values(EmptyImageValues),
      FNext_Values_Assigned(EmptyImageValues),
      FAssigned_Values(EmptyImageValues) {}

// The unload returns early for an object that is not loaded and has no pending ID, so the players
// and the per-object GPU set are released here whether or not it did anything.
TQMX_D3D_Image::~TQMX_D3D_Image() {
    // Built before the try block so that the handler can still name the object.
    const QString who =
        FAssigned_ObjectDrawer ? QString::number(FAssigned_ObjectDrawer->Address()) : QStringLiteral("NIL");
    try {
        TQMX_ObjectWriteAccess access(*this);
        UnloadObject(false);
        // A player never outlives the object whose texture it fills.
        stopVideoPlayers();
        D3D12_ReleaseObjects();
        access.Unlock();
    } catch (...) {
        RendererLogOrHintText(QStringLiteral("TQMX_D3D_Image[") + who + QStringLiteral("].Destroy exception: ") +
                                  ExceptionText(std::current_exception()),
                              true, false);
    }
}

bool TQMX_D3D_Image::Force_UpdateObject(uint64_t aLoadTimeStamp, bool BruteForceUpdate, bool ForceObjectDeviceUpdate) {
    const bool result = TQMX_D3D_Object::Force_UpdateObject(aLoadTimeStamp, BruteForceUpdate, ForceObjectDeviceUpdate);
    // The master clock as the renderer reads it.
    if (result && FAssigned_Renderer && FAssigned_Renderer->Environment().Clock.NowMS)
        LoadTickCountStamp.store(FAssigned_Renderer->Environment().Clock.NowMS());
    return result;
}

// --- values hand-over --------------------------------------------------------------------

void TQMX_D3D_Image::SetNext_Values(const TQMX_D3D_ImageValues& Value) {
    // During shutdown the record is dropped whole: neither the stored values nor the object ID
    // change.
    if (ApplicationIsShuttingDown.load()) return;
    // The record is taken under the values lock; the keeper and the renderer
    // (whose reference list is locked around calls into objects) are told
    // after it is left.
    bool assigned = false;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        FNext_Values = Value;
        const TQMX_D3D_ImageValues& V = FNext_Values;
        assigned = !ImageValues_SameDataAs(V, EmptyImageValues, false);
        // An image layout needs something to show. With no level content, no video flag and no
        // stream it counts as unassigned, although the record differs from the empty one. Other
        // layouts are not tested this way.
        if (assigned && V.LayoutType == mrvltImage && !imageAnyLevelContent(V)) {
            if (!imageAnyVideoFlag(V) && !V.StreamingMediaDataObject_PTR) assigned = false;
            // A stream without a source name also makes the record unassigned, even when a video
            // flag is set; a video flag with no stream object at all leaves it assigned.
            if (assigned && V.StreamingMediaDataObject_PTR && V.StreamingMediaDataObject_PTR->SourceName().isEmpty())
                assigned = false;
        }
        // An audio-only live stream keeps the object active so that it plays.
        if (!assigned && V.StreamingMediaDataObject_PTR) {
            TQMX_StreamingMediaDataObject* media = V.StreamingMediaDataObject_PTR;
            if (media->StreamAudio() && media->FUseLiveClock && !media->SourceName().isEmpty()) assigned = true;
        }
        // The comparison is with the record that drew the latest ID, so handing over an equal
        // record again causes no reload.
        if (!ImageValues_Equal(FNext_Values, FNext_Values_Assigned)) {
            FNext_Values_Assigned = FNext_Values;
            FForcedObjectID.store(QMX_NextObjectID());
            changed = true;
            // Clearing both values ends the pause after an undecodable picture, so the new record
            // is tried at once and a later failure starts from the first pause length again.
            FLoadRetryAtMS.store(0);
            FLoadRetryPauseMS.store(0);
        }
    }
    // Told on every call, also for an unchanged record, since a stream's name or audio state can
    // alter the answer while the record stays equal.
    SetHas_AssignedData(assigned);
    if (changed) {
        // New values ask for a load even when the request below is refused
        // (the renderer's complete lock held at a project's opening): the
        // loader takes it by the new object ID, and its time counts from here.
        LoadTickCountStamp.store(FAssigned_Renderer && FAssigned_Renderer->Environment().Clock.NowMS
                                     ? FAssigned_Renderer->Environment().Clock.NowMS()
                                     : GlobalGetTickCount());
        Force_UpdateObject(uint64_t(LoadTimeStamp.load()), false, false);
    }
    // A loop-and-playlist player's media refresh comes with the players.
}

void TQMX_D3D_Image::SetAssigned_Values(const TQMX_D3D_ImageValues& Value) {
    // Nothing is thrown to the caller: a failure while copying the record is logged and the method
    // returns normally.
    try {
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        FAssigned_Values = Value;
    } catch (...) {
        RendererLogOrHintText(
            QStringLiteral("TQMX_D3D_Image.SetAssigned_Values() Exception: ") + ExceptionText(std::current_exception()),
            true, false);
    }
}

TQMX_D3D_ImageValues TQMX_D3D_Image::Next_Values() {
    std::lock_guard<std::recursive_mutex> guard(FValues_CS);
    return FNext_Values;
}

TQMX_D3D_ImageValues TQMX_D3D_Image::Assigned_Values() {
    std::lock_guard<std::recursive_mutex> guard(FValues_CS);
    return FAssigned_Values;
}

// Goes through the normal hand-over, so a non-empty object draws a new ID and loses its assigned
// state before the base does its part.
void TQMX_D3D_Image::Assign_Nil() {
    SetNext_Values(EmptyImageValues);
    TQMX_D3D_Object::Assign_Nil();
}

bool TQMX_D3D_Image::Can_UpdateObject(bool CheckWithinLoader) {
    // CheckWithinLoader treats the object as already loaded. With data assigned and loading in
    // progress the second test is true != true, so "not loaded yet" is no reason by itself; with
    // no data it is true != false and an update is due.
    bool result = FActualObjectID.load() != FForcedObjectID.load() ||
                  (FObjectLoaded.load() || CheckWithinLoader) != FHas_AssignedData.load();
    if (!result && FHas_AssignedData.load()) {
        // Compared under the values lock (the records hold strings); the
        // answer only schedules work, the loader decides again.
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        result = !ImageValues_Equal(FNext_Values, FAssigned_Values) || Check_NeedsToReCreateRTsOfBackbufferSize();
    }
    // Equal IDs mean that no request is pending for the difference just found, so the object
    // device is marked. With differing IDs the pending ID already stands for the work.
    if (result && FActualObjectID.load() == FForcedObjectID.load())
        QMX_SetObjectDeviceNeedsUpdate(FAddress, false, false, true);
    return result;
}

bool TQMX_D3D_Image::NeedsToLoadObject() {
    // Pausing after a picture that could not be decoded.
    const int64_t retry = FLoadRetryAtMS.load();
    // The pause holds back only an object that has data and is not loaded. With a retry time of
    // 6000, a clock of 5000 answers false and 6000 goes on to the checks. An object that lost its
    // data is never held back, so its unload is not delayed.
    if (retry != 0 && loadClockMS() < retry && FHas_AssignedData.load() && !FObjectLoaded.load()) return false;
    bool needed = FHas_AssignedData.load() != FObjectLoaded.load() || Can_UpdateObject(false);
    if (!needed) needed = Check_NeedsToReCreateRTsOfBackbufferSize() || videoTextureOutgrown();
    // The loader must see a pending ID.
    if (needed && FActualObjectID.load() == FForcedObjectID.load()) FForcedObjectID.store(QMX_NextObjectID());
    return needed;
}

// The loading sequence is in QMX_D3D_Image_Load.cpp, the drawing in
// QMX_D3D_Image_Draw.cpp.

// --- unloading ---------------------------------------------------------------------------

void TQMX_D3D_Image::unloadStep(int Number, const QString& Text, const std::function<void()>& Work) {
    // Each step has its own handler, so a failing one is reported and the following steps still
    // run. The hook sits inside the try block, which makes an exception from it look like a
    // failure of the step. Text closes the bracket opened in the message, hence its leading "])".
    try {
        if (FUnloadStepHook) FUnloadStepHook(Number);
        Work();
    } catch (...) {
        RendererHintText(QStringLiteral("TQMX_D3D_Image.UnLoadObject(Address[") + FBasicObjectAddressStr + Text +
                         ExceptionText(std::current_exception()));
    }
}

void TQMX_D3D_Image::UnloadObject(bool ForcedUnload) {
    // An unforced call has work when the object is loaded or an ID is pending; the second case
    // also clears up behind a load that did not complete.
    if (!ForcedUnload && !FObjectLoaded.load() && FActualObjectID.load() == FForcedObjectID.load()) return;
    try {
        // Cleared before the access area is entered, so that readers of the flag stop seeing a
        // loaded object while this call may still be waiting. It is cleared again inside, as the
        // flag can change until the area is held.
        FObjectLoaded.store(false);
        // Without keeper there is no area to enter: the unload runs unguarded.
        TQMX_ObjectWriteAccess access(*this);
        // When a keeper exists and the area cannot be entered, nothing is released and the actual
        // ID stays as it was.
        if (!access && FAssigned_Keeper) return;
        FObjectLoaded.store(false);
        THighPerformanceTimer timer(true);
        RendererHintText(QStringLiteral("Unloading Dev[") + FBasicObjectAddressStr + QStringLiteral("]..."));
        if (FAssigned_Renderer) FAssigned_Renderer->WaitForNextFrameEvent(1000);
        try {
            // With the assigned record empty, a non-empty next record compares as different in
            // Can_UpdateObject.
            unloadStep(3, QStringLiteral("]).SetAssigned_Values(Image_Nil_Values) exception: "),
                       [this] { SetAssigned_Values(EmptyImageValues); });
            unloadStep(10, QStringLiteral("]).Reset_Vars exception: "), [this] {
                FImage_TexturesCount = 0;
                FImage_NumTexturesX = FImage_NumTexturesY = 0;
                FImage_NumTrianglesX = FImage_NumTrianglesY = 0;
                FImage_TriangleListCount = FImage_VertexListCount = FImage_ModelVertexListSize = 0;
            });
            unloadStep(16, QStringLiteral("]).Release_ShaderlightShadowmaps exception: "),
                       [this] { FObjectLights.ReleaseShadowMaps(); });
            // The text is dropped under the lock its getter and setter use, and the request flag
            // is reset so that a link client can ask the server again after the next load. The
            // letters' drawer gives back its renderer resources before it is destroyed.
            unloadStep(17, QStringLiteral("]).Release_TextData exception: "), [this] {
                std::lock_guard<std::mutex> guard(FSurfaceFont_TextData_CS);
                FSurfaceFont_TextData.clear();
                FSurfaceFont_TextData_RequestedAsNETClient = false;
                if (FText3DDrawer) FText3DDrawer->Release(FAssigned_Renderer);
                FText3DDrawer.reset();
                FQMXFont.reset();
            });
            unloadStep(18, QStringLiteral("]).Release_3DModel exception: "), [this] { Release3DModel(); });
            // The ready flag falls first, so D3D12_Ready answers false while the set is being
            // taken apart. Textures and buffers go before the descriptor ranges are emptied, and
            // the inner handler gives a failure there its own log entry.
            unloadStep(20, QString(), [this] {
                FD3D12_Ready.store(false);
                loadReleaseContent();
                FMesh.Resize(0);
                try {
                    D3D12_DeInitialize();
                } catch (...) {
                    RendererLogOrHintText(
                        QStringLiteral("TQMX_D3D_Image.UnloadObject.ReleaseStateblocks() Exception: ") +
                            ExceptionText(std::current_exception()),
                        true, false);
                }
            });
            unloadStep(21, QStringLiteral("]).UpdateStatistics exception: "), [this] {
                if (!FAssigned_Keeper) return;
                // The statistics lock is taken before the values lock, the same order as in
                // ResetStatisticPointers; reversing it in one place could deadlock the two.
                const TQMX_KeeperStatisticsLock statistics(*FAssigned_Keeper);
                std::lock_guard<std::recursive_mutex> guard(FValues_CS);
                FAssigned_Values.Statistics_Pointer = nullptr;
            });
        } catch (...) {
            // The bookkeeping below runs whatever escaped.
            RendererHintText(QStringLiteral("TQMX_D3D_Image(Address[") + FBasicObjectAddressStr +
                             QStringLiteral("]).Unload exception: ") + ExceptionText(std::current_exception()));
        }
        // Equal IDs mark the unload as done. An object that still has assigned data is found again
        // by NeedsToLoadObject, because its assigned and loaded states differ.
        FActualObjectID.store(FForcedObjectID.load());
        // Without assigned data nothing is left to load, so the keeper is asked whether its
        // reference can go.
        if (!FHas_AssignedData.load() && FAssigned_Keeper) FAssigned_Keeper->CheckRemoveReference();
        access.Unlock();
        RendererHintText(QStringLiteral("Unloading Dev[") + FBasicObjectAddressStr + QStringLiteral("] DONE in ") +
                         QString::number(double(timer.ElapsedMikroseconds()) / 1000.0, 'f', 3) + QStringLiteral("ms"));
    } catch (...) {
        RendererHintText(QStringLiteral("TQMX_D3D_Image(Address[") + FBasicObjectAddressStr +
                         QStringLiteral("]).Unload exception: ") + ExceptionText(std::current_exception()));
    }
}

// --- upkeep --------------------------------------------------------------------------------

bool TQMX_D3D_Image::AnyImageReloaded(const TQMX_D3D_ImageValues& aValues, bool ResetReloadedState) {
    // Without the reset the first reloaded bitmap ends the search. With it the loop runs on, so
    // marks on levels 0 and 2 are both cleared in one call, and the depth image is checked last.
    bool result = false;
    for (TQMX_Bitmap* bitmap : aValues.Image) {
        if (!bitmap || !bitmap->Reloaded()) continue;
        if (!ResetReloadedState) return true;
        bitmap->ResetReloaded();
        result = true;
    }
    if (aValues.ZImage && aValues.ZImage->Reloaded()) {
        if (ResetReloadedState) aValues.ZImage->ResetReloaded();
        return true;
    }
    return result;
}

// Accepts levels 0 to 2; any other, such as 3 or -1, changes nothing and answers false.
bool TQMX_D3D_Image::ForceNeedsToCalcTextureCoords(int TexLevel) {
    if (TexLevel < 0 || TexLevel > 2) return false;
    FNeedsToCalcTextureCoords[TexLevel] = true;
    return true;
}

QString TQMX_D3D_Image::GetSurfaceFont_TextData() {
    std::lock_guard<std::mutex> guard(FSurfaceFont_TextData_CS);
    return FSurfaceFont_TextData;
}

void TQMX_D3D_Image::SetSurfaceFont_TextData(const QString& Value) {
    std::lock_guard<std::mutex> guard(FSurfaceFont_TextData_CS);
    FSurfaceFont_TextData = Value;
}

void TQMX_D3D_Image::ResetStatisticPointers() {
    if (!FAssigned_Keeper) return;
    const TQMX_KeeperStatisticsLock statistics(*FAssigned_Keeper);
    std::lock_guard<std::recursive_mutex> guard(FValues_CS);
    FAssigned_Values.Statistics_Pointer = nullptr;
    FNext_Values.Statistics_Pointer = nullptr;
}
