// The renderer-tools library's frame: the initialised flag, the
// bits-per-pixel table and the model importer.
#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"
#include "renderer_tools/ZEL_Renderer_Tools_Formats.h"

#include "renderer_tools/ZEL_Renderer_Tools_ModelImport.h"

#include <atomic>
#include <string>

namespace {

// A marker for the program: set by Init, cleared by Unload.
std::atomic<bool> g_rendererToolsInitialized{false};

// Why the calling thread's last model import failed; empty after a success.
thread_local std::string g_lastModelImportError;

}  // namespace

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_Init() { return g_rendererToolsInitialized.exchange(true) ? 1 : 0; }

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_Unload() {
    g_rendererToolsInitialized.store(false);
    return 0;
}

ZEL_RT_EXPORT uint64_t ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel(uint32_t Format) {
    return uint64_t(ZEL_RendererTools_BitsPerPixel(Format) / 8);
}

ZEL_RT_EXPORT ZEL_HRESULT ZEL_Renderer_Tools_3DModel_LoadFromFile(const char* Path, aiScene** Scene) {
    g_lastModelImportError.clear();
    if (!Scene) return ZEL_RT_E_POINTER;
    *Scene = nullptr;
    if (!Path) return ZEL_RT_E_POINTER;
    try {
        // The file is imported here only after the helper imported it
        // cleanly in a process of its own: no file can end the program.
        std::string reason;
        if (ZEL_RendererTools_PrecheckModelFile(Path, reason) && ZEL_RendererTools_CheckModelInHelper(Path, reason))
            *Scene = ZEL_RendererTools_ImportModel(Path, reason);
        if (!*Scene) g_lastModelImportError = reason.empty() ? std::string("the file cannot be imported") : reason;
        return *Scene ? ZEL_RT_S_OK : ZEL_RT_E_POINTER;
    } catch (...) {
        // No exception leaves the library.
        *Scene = nullptr;
        g_lastModelImportError = "the file cannot be imported";
        return ZEL_RT_E_POINTER;
    }
}

ZEL_RT_EXPORT const char* ZEL_Renderer_Tools_3DModel_LastError() { return g_lastModelImportError.c_str(); }

ZEL_RT_EXPORT void ZEL_Renderer_Tools_3DModel_CancelChecks(int32_t Cancel) {
    ZEL_RendererTools_CancelModelChecks(Cancel != 0);
}

ZEL_RT_EXPORT ZEL_HRESULT ZEL_Renderer_Tools_3DModel_Release(aiScene** Scene) {
    if (!Scene) return ZEL_RT_E_POINTER;
    ZEL_RendererTools_ReleaseModel(*Scene);
    *Scene = nullptr;
    return ZEL_RT_S_OK;
}
