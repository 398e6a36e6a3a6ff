#pragma once
// Which graphics API version this machine offers, as a packed number
// (major << 16 | minor << 8 | letter a=1..z=26) and a short text ("1.3",
// "8.1b"). The first way asks the Vulkan loader and drivers; the second infers
// a version from versioned system libraries and always answers.

#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

HRESULT DirectXVersion_Get(uint32_t& Number, QString& Text);
// The version Vulkan offers here: the lower of the loader's instance version
// and the highest API version of the adapters. E_FAIL without a driver.
HRESULT DirectXVersion_FromDxDiag(uint32_t& Major, uint32_t& Minor, QChar& Letter);
// Infers the version from the file versions of the system libraries; always S_OK.
HRESULT DirectXVersion_FromFileVersions(uint32_t& Major, uint32_t& Minor, QChar& Letter);
// The same rows over a reader of file versions by library name (testable);
// the reader answers nothing for a library it cannot read.
using TFileVersionReader = std::function<std::optional<uint64_t>(const QString& FileName)>;
void DirectXVersion_FromFileVersionReader(const TFileVersionReader& Reader, uint32_t& Major, uint32_t& Minor,
                                          QChar& Letter);
// S_OK and the version; E_INVALIDARG without a path; E_FAIL when the file has
// no readable version (always so on this platform: its libraries carry none).
HRESULT FileVersion_Read(const QString& Path, uint64_t& Version);
uint64_t FileVersion_Make(uint16_t Major, uint16_t Minor, uint16_t Build, uint16_t Revision);
// The packed number and text of a version triple (the letter lower-cased).
uint32_t DirectXVersion_Pack(uint32_t Major, uint32_t Minor, QChar Letter);
QString DirectXVersion_Text(uint32_t Major, uint32_t Minor, QChar Letter);
