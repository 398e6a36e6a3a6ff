#pragma once
// What the shader manager and the 3D models answer to the renderer's
// foundation. Filled by the shader manager; every entry names its answer
// while unset.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 8 shaders and 3D models
// Filled by: renderer
struct TShaderServices {
    // RootSignature_Remove: drops every render state built on the root
    // signature (given by its record) (unset: there is no shader manager,
    // nothing to drop).
    std::function<void(const void* RootSignatureRecord)> ShaderManagerRootSignatureRemove;
};

inline void SetShaderServices(const TShaderServices& Services) { TServiceSlot<TShaderServices>::Set(Services); }
inline const TShaderServices& ShaderServices() { return TServiceSlot<TShaderServices>::Get(); }
