// A shader stage compiled by the renderer-tools library (bound beforehand):
// its SPIR-V words, empty on failure, and the compiler's messages in Errors.
#pragma once

#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// Compiles Source, or the file File names when Source is empty.
inline std::vector<uint32_t> CompileWithTools(const std::string& Source, const QString& File, const char* Entry,
                                              const char* Profile, std::string& Errors) {
    const QString entry = QString::fromLatin1(Entry), profile = QString::fromLatin1(Profile);
    IDxcBlob* code = nullptr;
    IDxcBlobEncoding* errors = nullptr;
    ZEL_Renderer_Tools_DXCompile(Source.data(), uint32_t(Source.size()),
                                 File.isEmpty() ? nullptr : reinterpret_cast<const char16_t*>(File.utf16()),
                                 reinterpret_cast<const char16_t*>(entry.utf16()),
                                 reinterpret_cast<const char16_t*>(profile.utf16()), 0, 0, &code, &errors);
    std::vector<uint32_t> words;
    if (code) {
        const auto* w = static_cast<const uint32_t*>(code->GetBufferPointer());
        words.assign(w, w + code->GetBufferSize() / 4);
        code->Release();
    }
    if (errors) {
        Errors.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    return words;
}

}  // namespace zeltest
