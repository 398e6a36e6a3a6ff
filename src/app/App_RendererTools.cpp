#include "app/App_RendererTools.h"

#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/RendererServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <future>
#include <system_error>

namespace {

std::future<void>& toolsPreload() {
    static std::future<void> preload;
    return preload;
}

}  // namespace

void StartPreloadingRendererTools() {
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(ZEL_Renderer_Tools_DllFileName());
    try {
        toolsPreload() = std::async(std::launch::async, [path] {
            // With the hints of the renderer's own load, which then finds it
            // loaded; it stays mapped as that load keeps it. A failure here is
            // the renderer's load's to report.
            QLibrary library(path);
            library.setLoadHints(ZEL_Renderer_Tools_LoadHints());
            library.load();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the renderer's step loads it on its own.
    }
}

void WaitForRendererToolsPreload() {
    if (toolsPreload().valid()) toolsPreload().wait();
}

void FillRendererToolsEntries(TRendererServices& S) {
    S.RendererToolsLoad = [](QString& Text) {
        WaitForRendererToolsPreload();
        return ZEL_Renderer_Tools_Dll_Load(Text);
    };
    S.RendererToolsIsLoaded = &ZEL_Renderer_Tools_Dll_IsLoaded;
    S.RendererToolsUnload = &ZEL_Renderer_Tools_Dll_Unload;
    S.RendererToolsFileName = &ZEL_Renderer_Tools_DllFileName;
}
