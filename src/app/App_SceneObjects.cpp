#include "app/App_SceneObjects.h"

#include "app/App_OpenFilesPoll.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainPass.h"
#include "project/CachedFileInfos_Manager.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/SceneObjectsServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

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

    // What the prepared bitmaps ask of the program: a failed raw-data access
    // queues the bitmap for the main pass, which prepares it again.
    TQMX_BitmapServices bitmaps = QMX_BitmapServices();
    bitmaps.AddImageToUpdateInMainThread = [](TQMX_Bitmap* Image) {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) pass->AddImageToUpdateInMainThread(Image);
    };
    bitmaps.TransferDevice = [](zelgpu::TGpuDevicePtr& Device, int32_t& MaxTextureSize) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        if (!renderer || !renderer->D3D12_DeviceIfAny(Device)) return false;
        MaxTextureSize = renderer->MaxTextureSize();
        return true;
    };
    bitmaps.MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOutMS) {
        const auto& box = WindowLayerServices().MessageBox;
        return box ? box(Text, Caption, Flags, TimeOutMS) : 2;
    };
    SetQMX_BitmapServices(bitmaps);
    TVisualOutputServices visual = VisualOutputServices();
    visual.ReloadImage = [](TQMX_Bitmap* Image) {
        if (Image) Image->Reload();
    };
    SetVisualOutputServices(visual);
}
