/*
 * Maps a format number to its bits per pixel through fixed ranges that do not overlap, so the
 * order of the tests does not affect the result.
 */
#include "renderer_tools/ZEL_Renderer_Tools_Formats.h"

uint32_t ZEL_RendererTools_BitsPerPixel(uint32_t Format) {
    const auto in = [Format](uint32_t First, uint32_t Last) { return Format >= First && Format <= Last; };
    if (in(1, 4)) return 128;
    if (in(5, 8)) return 96;
    if (in(9, 22) || Format == 102 || Format == 108 || Format == 109) return 64;
    if (in(23, 47) || in(67, 69) || in(87, 93) || Format == 100 || Format == 101 || Format == 107 || Format == 116 ||
        Format == 117 || Format == 189)
        return 32;
    if (Format == 104 || Format == 105 || in(118, 120) || Format == 132) return 24;
    if (in(48, 59) || Format == 85 || Format == 86 || Format == 114 || Format == 115 || Format == 130 || Format == 131)
        return 16;
    if (Format == 103 || Format == 106 || Format == 110) return 12;
    if (in(60, 65) || in(73, 78) || in(82, 84) || in(94, 99) || in(111, 113) || Format == 190) return 8;
    if (in(70, 72) || in(79, 81)) return 4;
    // The ranges above stop at 65 and resume at 67, which lets 66 reach this test.
    if (Format == 66) return 1;
    // Zero means no size is known: format 0 and gaps such as 121 to 129 end here.
    return 0;
}
