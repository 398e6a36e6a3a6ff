#pragma once
// Names and descriptions of the result codes the renderer may meet.

#include <QString>

#include <cstdint>

// The line "NAME, \"description\"" (or the row's other form) of a result
// code, compared on all 32 bits; empty when the table has no row for it.
// Constant data, callable from any thread.
QString DXErrorText(int32_t Result);
