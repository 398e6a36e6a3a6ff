// The renderer-tools library's frame: the initialised flag, the
// bits-per-pixel table and the model importer.
#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"
#include "renderer_tools/ZEL_Renderer_Tools_Formats.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <atomic>

namespace {

// A marker for the program: set by Init, cleared by Unload.
std::atomic<bool> g_rendererToolsInitialized{false};

// The fixed post-processing of every import (0x8EEBE4B).
constexpr unsigned kModelImportFlags =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
    aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality |
    aiProcess_RemoveRedundantMaterials | aiProcess_FixInfacingNormals | aiProcess_SortByPType |
    aiProcess_FindInvalidData | aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_OptimizeMeshes |
    aiProcess_OptimizeGraph | aiProcess_FlipUVs | aiProcess_GlobalScale;
static_assert(kModelImportFlags == 0x8EEBE4B, "the import's post-processing set");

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
    if (!Scene) return ZEL_RT_E_POINTER;
    *Scene = nullptr;
    if (!Path) return ZEL_RT_E_POINTER;
    try {
        Assimp::Importer importer;
        if (!importer.ReadFile(Path, kModelImportFlags)) return ZEL_RT_E_POINTER;
        *Scene = importer.GetOrphanedScene();
        return *Scene ? ZEL_RT_S_OK : ZEL_RT_E_POINTER;
    } catch (...) {
        // No exception leaves the library.
        *Scene = nullptr;
        return ZEL_RT_E_POINTER;
    }
}

ZEL_RT_EXPORT ZEL_HRESULT ZEL_Renderer_Tools_3DModel_Release(aiScene** Scene) {
    if (!Scene) return ZEL_RT_E_POINTER;
    aiReleaseImport(*Scene);
    *Scene = nullptr;
    return ZEL_RT_S_OK;
}
