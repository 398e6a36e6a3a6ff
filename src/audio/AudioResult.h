#pragma once
// Result codes of the audio engine calls (the engine library's 32-bit
// codes: 0 success, values with the top bit set are failures) and their text.

#include <QString>

#include <cstdint>

namespace AudioResult {
constexpr uint32_t S_OK_ = 0;
constexpr uint32_t S_FALSE_ = 1;
constexpr uint32_t E_NOINTERFACE_ = 0x80004002u;
constexpr uint32_t E_UNEXPECTED_ = 0x8000FFFFu;
constexpr uint32_t E_FAIL_ = 0x80004005u;

constexpr bool Succeeded(uint32_t Result) { return (Result & 0x80000000u) == 0; }
// The code as the log shows it ("0x88960001").
QString Text(uint32_t Result);
}  // namespace AudioResult
