#pragma once
// Bits per pixel of each DXGI format number, as the library's exports and its
// texture reader use them.

#include <cstdint>

// 0 for numbers the table does not know.
uint32_t ZEL_RendererTools_BitsPerPixel(uint32_t Format);
