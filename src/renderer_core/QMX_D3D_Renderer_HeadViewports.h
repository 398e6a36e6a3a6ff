#pragma once
// Per-head viewports: the head grid of a multi-head preset and the used
// rectangle of a head after letterboxing and alignment. The renderer's
// AdjustGlobalViewPort (QMX_D3D_Renderer_HeadViewports.cpp) builds its
// viewport set from these.

#include <cstdint>

struct TQMX_HeadGrid {
    int32_t X = 1;
    int32_t Y = 1;
    bool operator==(const TQMX_HeadGrid&) const = default;
};

// Columns and rows for Heads heads in Rows rows: a windowed, not maximised
// output (or fewer rows than heads) keeps the rows and fills the columns; a
// fullscreen or maximised one lays the heads out along the back buffer's
// longer side; rows that stay empty are taken away.
TQMX_HeadGrid QMX_HeadGridFor(int32_t Heads, int32_t Rows, bool WindowedNotMaximized, float BackbufferAspect,
                              float HeadAspect);

struct TQMX_HeadRect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TQMX_HeadRect&) const = default;
};

// The used rectangle of a head inside its device rectangle for the aspect
// (width / height): letterboxed (centred) unless Stretch, then aligned by
// Adjustment (TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment)
// when AlignHead. Borders is set when letterboxing left borders. A
// difference of one pixel or less is not corrected.
TQMX_HeadRect QMX_LetterboxedHeadRect(const TQMX_HeadRect& Device, float Aspect, bool Stretch, bool AlignHead,
                                      int32_t Adjustment, bool& Borders);
