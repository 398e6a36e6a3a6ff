#include "app/App_SceneObjects.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "project/CachedFileInfos_Manager.h"
#include "services/SceneObjectsServices.h"

#include <memory>

namespace {

std::unique_ptr<TCachedFileInfosWithThumbsManager> g_cachedFilesWithThumbs;

void CreateCachedFilesWithThumbs() {
    InitGlobals();
    if (g_cachedFilesWithThumbs) return;
    g_cachedFilesWithThumbs = std::make_unique<TCachedFileInfosWithThumbsManager>(
        QStringLiteral("CachedFilesWithThumbs"), QStringLiteral("ZEL_CT_"));
    GlobalCachedFilesWithThumbs = g_cachedFilesWithThumbs.get();
    g_cachedFilesWithThumbs->Load();
}

// The manager saves its list as it goes.
void FreeCachedFilesWithThumbs() {
    GlobalCachedFilesWithThumbs = nullptr;
    g_cachedFilesWithThumbs.reset();
}

}  // namespace

void InstallFileInformationCache(TStartupServices& Steps) {
    Steps.CreateGlobalCachedFilesWithThumbs = &CreateCachedFilesWithThumbs;
    Steps.FreeGlobalCachedFilesWithThumbs = &FreeCachedFilesWithThumbs;
}

void InstallSceneObjectsServices() {
    TSceneObjectsServices services = SceneObjectsServices();
    services.FileInformationCache = []() -> TCachedFileAccessManager* { return GlobalCachedFilesWithThumbs; };
    SetSceneObjectsServices(services);
}
