#pragma once
// What the shader manager and the 3D models answer to the renderer's
// foundation, and what the shader system asks of the project layer. Filled by the shader manager; every entry names its
// answer while unset.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 8 shaders and 3D models
struct TShaderServices {
    // RootSignature_Remove: drops every render state built on the root
    // signature (given by its record) (unset: there is no shader manager,
    // nothing to drop).
    std::function<void(const void* RootSignatureRecord)> ShaderManagerRootSignatureRemove;
};

// Provider: 2 project model and storage
struct TShaderFileServices {
    // Looks a missing file up through the media search paths and on success
    // replaces FileName by the found path (unset: false, not found).
    std::function<bool(QString& FileName)> SearchFile;
};

inline void SetShaderFileServices(const TShaderFileServices& Services) {
    TServiceSlot<TShaderFileServices>::Set(Services);
}
inline const TShaderFileServices& ShaderFileServices() { return TServiceSlot<TShaderFileServices>::Get(); }

inline void SetShaderServices(const TShaderServices& Services) { TServiceSlot<TShaderServices>::Set(Services); }
inline const TShaderServices& ShaderServices() { return TServiceSlot<TShaderServices>::Get(); }
