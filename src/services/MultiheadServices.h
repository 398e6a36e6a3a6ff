#pragma once
// What the multi-head projection (the renderer's preset manager) answers to
// the layers below it.

#include <functional>

#include "foundation/ZEL_Services.h"

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMX_WarpConfiguration_Manager;
class TQMX_SoftedgeMaskConfiguration_Manager;
struct TMultiheadRendererObjects;

// Provider: 12 multi-head projection
struct TMultiheadServices {
    // The renderer's preset manager, which a preset saved by another
    // manager (an editor's) brings up to date (unset: none, so no other
    // manager is updated).
    std::function<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*()> RendererPresetManager;
    // The renderer's warp and soft-edge mask managers (unset: none, so no
    // warp or mask is recalculated or reloaded).
    std::function<TQMX_WarpConfiguration_Manager*()> RendererWarpManager;
    std::function<TQMX_SoftedgeMaskConfiguration_Manager*()> RendererSoftedgeMaskManager;
    // What warp meshes and mask textures are built with: the renderer (a
    // manager's assigned renderer) as its foundation, its two view heaps and
    // the null view (unset: none, so no mesh buffer and no mask texture is
    // made; the CPU side of a mesh still is).
    std::function<void(void* Renderer, TMultiheadRendererObjects& Objects)> RendererMeshObjects;
};

inline void SetMultiheadServices(const TMultiheadServices& Services) {
    TServiceSlot<TMultiheadServices>::Set(Services);
}
inline const TMultiheadServices& MultiheadServices() { return TServiceSlot<TMultiheadServices>::Get(); }
