#pragma once
// The modifier-image server: the scene object of a modifier device that keeps
// its modifier image's pixels resident. The device names the next prepared
// bitmap; the object loader loads it by entering the bitmap's image access
// area and unloads it by leaving that area, so objects applying the modifier
// read the pixels on any thread while it is loaded.

#include "scene/QMX_D3D_Object.h"

#include <memory>
#include <mutex>

class TQMX_Bitmap;
struct TMirevo_CompleteModifierDeviceStatus;

class TQMX_D3D_ImageServer_ModifierImage : public TQMX_D3D_Object {
public:
    TQMX_D3D_ImageServer_ModifierImage(TQMX_Object_Keeper* AAssigned_Keeper, TQMX_D3D_Renderer* AAssigned_D3D_Renderer,
                                       TMirevo_CompleteModifierDeviceStatus* aStatus, int32_t Address);
    ~TQMX_D3D_ImageServer_ModifierImage() override;

    // Modifier device update: the bitmap to serve (null: none). False when
    // the object is busy (tried again at the next update); without
    // Mode_CheckForAlreadyLoadedObjects the loader is woken. The server
    // shares the bitmap from here on: whoever handed it over may let it go.
    bool Assign_ModifierImage(uint64_t aLoadTimeStamp, std::shared_ptr<TQMX_Bitmap> aImage,
                              bool Mode_CheckForAlreadyLoadedObjects);
    // Object-loader thread.
    bool LoadObject() override;
    void UnloadObject(bool ForcedUnload) override;
    bool Can_UpdateObject(bool CheckWithinLoader) override;
    void Assign_Nil() override;
    bool PrepareDrawing() override { return false; }

    // The bitmap served while loaded (its image access area entered), and
    // the one asked for. A reader keeps its share while it uses the bitmap,
    // as the loader may unload meanwhile.
    std::shared_ptr<TQMX_Bitmap> Assigned_ModifierImage() const;
    std::shared_ptr<TQMX_Bitmap> Next_ModifierImage() const;
    TMirevo_CompleteModifierDeviceStatus* Status;

private:
    // Replaces the served bitmap; answers the one before (let go by the
    // caller, outside the lock).
    std::shared_ptr<TQMX_Bitmap> ExchangeAssigned(std::shared_ptr<TQMX_Bitmap> Value);

    // Guards the two bitmaps; a leaf lock.
    mutable std::mutex FBitmaps_CS;
    std::shared_ptr<TQMX_Bitmap> FNext_ModifierImage;
    std::shared_ptr<TQMX_Bitmap> FAssigned_ModifierImage;
};

// The keeper of a modifier device's server ("<address>m").
class TQMX_ModifierImage_Keeper : public TQMX_Object_Keeper {
public:
    TQMX_ModifierImage_Keeper(TQMX_D3D_Renderer* AAssigned_Renderer, int32_t AAddress,
                              TMirevo_CompleteModifierDeviceStatus* aStatus);
    ~TQMX_ModifierImage_Keeper() override;
    TQMX_D3D_ImageServer_ModifierImage* ModifierImage() const { return FModifierImage; }

private:
    TQMX_D3D_ImageServer_ModifierImage* FModifierImage = nullptr;
};
