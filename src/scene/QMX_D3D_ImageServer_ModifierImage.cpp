/*
 * Moves a modifier device's bitmap through two slots, the one asked for next and the one being
 * served. Assigning fills the next slot and draws a fresh forced object ID. Can_UpdateObject then
 * reports the mismatch, and LoadObject unloads the old bitmap, takes over the next one and enters
 * its image access area. A mutex guards the two pointers, while the IDs and the loaded flag are
 * read without it. A successful enter has to be paired with one leave, and FObjectLoaded remembers
 * that this leave is still owed.
 */
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_Bitmap_Class.h"

#include <QTime>

#include <utility>

namespace {
QString modifierServerTimeOfDay() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }
// Gives bare digits, to which the callers append the unit: a start at 1000 read at 1250 yields
// "250".
QString modifierServerElapsed(int64_t StartMS) { return QString::number(GlobalGetTickCount() - StartMS); }
}  // namespace

TQMX_D3D_ImageServer_ModifierImage::TQMX_D3D_ImageServer_ModifierImage(TQMX_Object_Keeper* AAssigned_Keeper,
                                                                       TQMX_D3D_Renderer* AAssigned_D3D_Renderer,
                                                                       TMirevo_CompleteModifierDeviceStatus* aStatus,
                                                                       int32_t Address)
    : TQMX_D3D_Object(AAssigned_Keeper, AAssigned_D3D_Renderer, Address), Status(aStatus) {}

// The unload has to run here, while the bitmap slots and their mutex still exist and the call
// still reaches this class's override. An exception leaving a destructor would end the program, so
// whatever the unload throws stops here.
TQMX_D3D_ImageServer_ModifierImage::~TQMX_D3D_ImageServer_ModifierImage() {
    try {
        UnloadObject(true);
    } catch (...) {
    }
}

std::shared_ptr<TQMX_Bitmap> TQMX_D3D_ImageServer_ModifierImage::Assigned_ModifierImage() const {
    std::lock_guard lock(FBitmaps_CS);
    return FAssigned_ModifierImage;
}

std::shared_ptr<TQMX_Bitmap> TQMX_D3D_ImageServer_ModifierImage::Next_ModifierImage() const {
    std::lock_guard lock(FBitmaps_CS);
    return FNext_ModifierImage;
}

std::shared_ptr<TQMX_Bitmap> TQMX_D3D_ImageServer_ModifierImage::ExchangeAssigned(std::shared_ptr<TQMX_Bitmap> Value) {
    std::lock_guard lock(FBitmaps_CS);
    return std::exchange(FAssigned_ModifierImage, std::move(Value));
}

bool TQMX_D3D_ImageServer_ModifierImage::Assign_ModifierImage(uint64_t aLoadTimeStamp,
                                                              std::shared_ptr<TQMX_Bitmap> aImage,
                                                              bool Mode_CheckForAlreadyLoadedObjects) {
    const TQMX_ObjectReadAccess access(*this, 0);
    if (!access) return false;
    // Noted before the swap below, after which aImage holds the previous bitmap instead.
    const bool assigned = aImage != nullptr;
    {
        std::lock_guard lock(FBitmaps_CS);
        // Repeating the current request leaves the stamps and the ID alone, so it causes no
        // reload. After a failed load the IDs differ, and the same bitmap then goes through as a
        // new request.
        if (aImage == FNext_ModifierImage && FForcedObjectID.load() == FActualObjectID.load()) return true;
        // The bitmap asked for before is let go outside the lock.
        std::swap(FNext_ModifierImage, aImage);
    }
    LoadTimeStamp.store(int64_t(aLoadTimeStamp));
    LoadTickCountStamp.store(GlobalGetTickCount());
    // The new ID follows the bitmap and the stamps, so a loader that notices the ID mismatch
    // already finds them in place.
    FForcedObjectID.store(QMX_NextObjectID());
    SetHas_AssignedData(assigned);
    if (!Mode_CheckForAlreadyLoadedObjects) Force_UpdateObject(aLoadTimeStamp, false, false);
    return true;
}

bool TQMX_D3D_ImageServer_ModifierImage::LoadObject() {
    const TQMX_ObjectReadAccess access(*this);
    if (!access) return false;
    bool result = false;
    // Equal pointers and IDs are not enough: a load attempted before the renderer was initialized
    // leaves both equal with nothing entered, and only the loaded flag tells that state apart.
    if (Next_ModifierImage() == Assigned_ModifierImage() && FForcedObjectID.load() == FActualObjectID.load() &&
        FObjectLoaded.load()) {
        result = true;
    } else {
        const int64_t start = GlobalGetTickCount();
        // Must come before the served slot is refilled, because the unload leaves the access area
        // of whatever bitmap it finds in that slot.
        UnloadObject(true);
        const std::shared_ptr<TQMX_Bitmap> bitmap = Next_ModifierImage();
        ExchangeAssigned(bitmap);
        // If another bitmap is assigned between reading the next slot and this line, the IDs can
        // end up equal although the older bitmap was taken. The pointers then differ, so
        // Can_UpdateObject still asks for another load.
        FActualObjectID.store(FForcedObjectID.load());
        // With no bitmap the result is false, yet the state is settled and no further load is
        // asked for. With a bitmap but no initialized renderer, data is assigned and not loaded,
        // so the object stays due for loading.
        if (bitmap && GetRenderer_Initialized()) {
            QString text = modifierServerTimeOfDay() + QStringLiteral(" Loading Modifier-Image[") +
                           FBasicObjectAddressStr + QStringLiteral("]@") +
                           MSToTimeStr(FAssigned_Renderer->ActualPlayPosition()) + QStringLiteral(": ");
            FAssigned_Renderer->SetLoadingTextureInfoStr(text);
            RendererLogOrHintText(text, true, false);
            // Held while the server is loaded: its unload leaves it.
            if (bitmap->EnterImageAccessArea(false)) {
                FObjectLoaded.store(true);
                result = true;
                text = FAssigned_Renderer->GetLoadingTextureInfoStr() + QStringLiteral(" OK (") +
                       modifierServerElapsed(start) + QStringLiteral("ms)");
            } else {
                text = FAssigned_Renderer->GetLoadingTextureInfoStr() + QStringLiteral(" FAILED (") +
                       modifierServerElapsed(start) + QStringLiteral("ms)");
                // Not served: the loader tries again.
                ExchangeAssigned(nullptr);
                // The fresh ID keeps the object due: if both IDs were 7, the forced one moves on
                // while the actual one stays 7.
                FForcedObjectID.store(QMX_NextObjectID());
            }
            FAssigned_Renderer->SetLoadingTextureInfoStr(text);
            RendererHintText(text);
        }
    }
    return result;
}

// Without ForcedUnload, an object that is neither loaded nor holding a served bitmap skips the
// release and only has its flags and ID brought into line.
void TQMX_D3D_ImageServer_ModifierImage::UnloadObject(bool ForcedUnload) {
    const TQMX_ObjectReadAccess access(*this);
    if (!access) return;
    if (ForcedUnload || FObjectLoaded.load() || Assigned_ModifierImage()) {
        const int64_t start = GlobalGetTickCount();
        // Let go once its access area is left (here, not under a lock).
        if (const std::shared_ptr<TQMX_Bitmap> bitmap = ExchangeAssigned(nullptr)) {
            // Only a loaded server holds the bitmap's access area (entered
            // by its load).
            if (FObjectLoaded.load()) {
                QString text =
                    QStringLiteral("Unloading Modifier-Image Dev[") + FBasicObjectAddressStr +
                    QStringLiteral("] at Position: ") +
                    (FAssigned_Renderer ? MSToTimeStr(FAssigned_Renderer->ActualPlayPosition()) : QString()) +
                    QStringLiteral(":  Time: ") + modifierServerTimeOfDay();
                if (FAssigned_Renderer) FAssigned_Renderer->SetLoadingTextureInfoStr(text);
                RendererHintText(text);
                // The local share keeps the bitmap alive through this call, although the slot is
                // already empty. A failure is logged and goes no further, so the loaded flag below
                // is still cleared and the leave is not attempted twice.
                try {
                    bitmap->LeaveImageAccessArea();
                } catch (...) {
                    RendererLogOrHintText(QStringLiteral("TQMX_D3D_ImageServer_ModifierImage[") +
                                              FBasicObjectAddressStr +
                                              QStringLiteral("].UnloadObject().Assigned_ModifierImage."
                                                             "LeaveImageAccessArea exception: ") +
                                              ExceptionText(std::current_exception()),
                                          true, false);
                }
                text += QStringLiteral(" OK (") + modifierServerElapsed(start) + QStringLiteral("ms)");
                if (FAssigned_Renderer) FAssigned_Renderer->SetLoadingTextureInfoStr(text);
                RendererHintText(text);
            }
        }
        FObjectLoaded.store(false);
    }
    // Follows the next slot, not the emptied one: if a bitmap is still wanted, assigned data
    // without a loaded object makes Can_UpdateObject true, and it can be loaded again.
    SetHas_AssignedData(Next_ModifierImage() != nullptr);
    FActualObjectID.store(FForcedObjectID.load());
}

bool TQMX_D3D_ImageServer_ModifierImage::Can_UpdateObject(bool /*CheckWithinLoader*/) {
    bool same = false;
    {
        // One lock covers both reads, so the comparison never mixes pointers from before and after
        // an assignment.
        std::lock_guard lock(FBitmaps_CS);
        same = FNext_ModifierImage == FAssigned_ModifierImage;
    }
    // A served bitmap with IDs 5 and 5, data assigned and loaded, needs no update; nor does an
    // empty server with both flags false. One deviation, such as IDs 6 and 5, is enough to need
    // one.
    return !(FForcedObjectID.load() == FActualObjectID.load() && FHas_AssignedData.load() == FObjectLoaded.load() &&
             same);
}

void TQMX_D3D_ImageServer_ModifierImage::Assign_Nil() {
    TQMX_D3D_Object::Assign_Nil();
    Assign_ModifierImage(0, nullptr, false);
    // Wakes the loader even when the assignment above returned early, because the object was busy
    // or already had no bitmap.
    Force_UpdateObject(0, false, false);
}

TQMX_ModifierImage_Keeper::TQMX_ModifierImage_Keeper(TQMX_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                                                     TMirevo_CompleteModifierDeviceStatus* aStatus)
    : TQMX_Object_Keeper(AAssigned_Renderer, QString::number(AAddress) + QStringLiteral("m")) {
    // The raw pointers are taken before ownership moves into FObject_Local. FModifierImage and
    // FObject are two views of that one server, valid only as long as FObject_Local holds it.
    auto server = std::make_unique<TQMX_D3D_ImageServer_ModifierImage>(this, AAssigned_Renderer, aStatus, AAddress);
    FModifierImage = server.get();
    FObject = FModifierImage;
    FObject_Local = std::move(server);
}

TQMX_ModifierImage_Keeper::~TQMX_ModifierImage_Keeper() {
    // The server unloads (leaving its bitmap) before the keeper's access
    // section goes.
    if (FObject_Local) FObject_Local.reset();
    FObject = nullptr;
}
