/*
 * Owns the file-information cache through a file-local unique_ptr and publishes it as a plain
 * pointer in GlobalCachedFilesWithThumbs. The start-up struct receives the steps that make and
 * free both caches, while the scene-objects struct receives lookups that read the globals on each
 * call. The lookups therefore follow a cache being made or freed without being installed again.
 */
#include "app/App_SceneObjects.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "project/CachedFileInfos_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/SceneObjectsServices.h"
#include "services/VisualOutputServices.h"

#include <memory>

namespace {

std::unique_ptr<TCachedFileInfosWithThumbsManager> g_cachedFilesWithThumbs;

void CreateCachedFilesWithThumbs() {
    InitGlobals();
    // A repeated call keeps the existing manager and does not load its list again.
    if (g_cachedFilesWithThumbs) return;
    g_cachedFilesWithThumbs = std::make_unique<TCachedFileInfosWithThumbsManager>(
        QStringLiteral("CachedFilesWithThumbs"), QStringLiteral("ZEL_CT_"));
    // Published before Load, so code that loading reaches already finds the manager through the
    // global.
    GlobalCachedFilesWithThumbs = g_cachedFilesWithThumbs.get();
    g_cachedFilesWithThumbs->Load();
}

// The manager saves its list as it goes.
void FreeCachedFilesWithThumbs() {
    // Cleared before the manager is destroyed, so a later lookup gets null, not a dangling
    // pointer.
    GlobalCachedFilesWithThumbs = nullptr;
    g_cachedFilesWithThumbs.reset();
}

}  // namespace

void InstallFileInformationCache(TStartupServices& Steps) {
    Steps.CreateGlobalCachedFilesWithThumbs = &CreateCachedFilesWithThumbs;
    Steps.FreeGlobalCachedFilesWithThumbs = &FreeCachedFilesWithThumbs;
    // The texture cache of the prepared bitmaps.
    Steps.CreateGlobalTextureCache = [] {
        InitGlobals();
        CreateGlobalTextureCache();
    };
    Steps.FreeGlobalTextureCache = &FreeGlobalTextureCache;
}

void InstallSceneObjectsServices() {
    TSceneObjectsServices services = SceneObjectsServices();
    services.FileInformationCache = []() -> TCachedFileAccessManager* { return GlobalCachedFilesWithThumbs; };
    services.TextureCache = []() -> TCachedFileAccessManager* { return GlobalTextureCache.load(); };
    services.SaveTextureCache = &SaveGlobalTextureCache;
    SetSceneObjectsServices(services);
}

void FillSceneObjectsEntries(TVisualOutputServices& S) {
    S.ReloadImage = [](TQMX_Bitmap* Image) {
        if (Image) Image->Reload();
    };
}

void RegisterSceneObjects() { InstallSceneObjectsServices(); }
