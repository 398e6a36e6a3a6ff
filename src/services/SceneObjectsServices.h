#pragma once
// What the scene objects (the image files and the texture cache behind the
// visual commands) answer to the layers that start and end the program.
// Filled by the scene objects; every entry names its answer while unset.

#include "foundation/ZEL_Services.h"

#include <functional>

class TCachedFileAccessManager;

// Provider: 9 scene objects
// Filled by: scene objects
struct TSceneObjectsServices {
    // Writes the texture cache to disk during the ordered shutdown (unset:
    // the step is logged and skipped).
    std::function<void()> SaveTextureCache;
    // The file-information cache with its thumbnails and the texture cache,
    // shown by the global settings' cache pages (unset: none, the pages stay
    // empty).
    std::function<TCachedFileAccessManager*()> FileInformationCache;
    std::function<TCachedFileAccessManager*()> TextureCache;
};
inline void SetSceneObjectsServices(const TSceneObjectsServices& Services) {
    TServiceSlot<TSceneObjectsServices>::Set(Services);
}
inline const TSceneObjectsServices& SceneObjectsServices() { return TServiceSlot<TSceneObjectsServices>::Get(); }
