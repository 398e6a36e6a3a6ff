#pragma once
// What the multi-head projection (the renderer's preset manager) answers to
// the layers below it.

#include <functional>

#include "foundation/ZEL_Services.h"

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

// Provider: 12 multi-head projection
struct TMultiheadServices {
    // The renderer's preset manager, which a preset saved by another
    // manager (an editor's) brings up to date (unset: none, so no other
    // manager is updated).
    std::function<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*()> RendererPresetManager;
};

inline void SetMultiheadServices(const TMultiheadServices& Services) {
    TServiceSlot<TMultiheadServices>::Set(Services);
}
inline const TMultiheadServices& MultiheadServices() { return TServiceSlot<TMultiheadServices>::Get(); }
