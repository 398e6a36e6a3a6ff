#pragma once
// The order the objects of a frame are drawn in. An object that draws into
// another object's render target comes before every object that draws to
// the screen, and before the object it draws into; then objects without an
// exclusively ray-traced technique before those with one (of these, the
// ones connected to a scene first); then the lower draw order, the nearer
// projected centre (larger z), the smaller alpha, the smaller alpha of the
// object colour, and the lower address.
//
// Values closer than the tolerance count as equal. So that the order stays
// one order (a sort needs a strict weak order), values that lie within the
// tolerance of each other in a chain form one group, and render targets
// that name each other in a ring are cut open at the object that comes
// first by the other rules.

#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"

#include <cstdint>
#include <vector>

// The single-precision value next above 2^-23.
constexpr float MirevoDrawSortTolerance = 1.1920930e-07f;

struct TMirevoDrawSortKey {
    int Address = 0;
    // The object draws into the render target of the object at
    // RenderTargetAddress.
    bool DrawsIntoTarget = false;
    int RenderTargetAddress = -1;
    // Its technique is marked as ray-traced only.
    bool RayTracedExclusive = false;
    bool ConnectedToScene = false;
    int32_t DrawOrder = 0;
    // The z of the projected centre, the status's alpha and the object
    // colour's alpha.
    float CenterZ = 0;
    float Alpha = 0;
    float ColorAlpha = 0;
};

// The indexes of Keys in draw order (each index once).
std::vector<size_t> MirevoDrawSortOrder(const std::vector<TMirevoDrawSortKey>& Keys);

// What picking reads of a drawn object: its address, the x and y of its
// projected centre (-1..1 across the output) and whether its object colour
// is (0, 0, 0, 0), which leaves it out.
struct TMirevoPickCandidate {
    int Address = 0;
    float X = 0, Y = 0;
    bool Invisible = false;
};

// The output point (MausX, MausY) of a client area Width x Height in
// output coordinates: x = (MausX - w) / w, y = -(MausY - h) / h with w and h
// the integer halves; false when the area is empty.
bool MirevoPickPoint(int MausX, int MausY, int Width, int Height, float& X, float& Y);
// The object picked at (X, Y): without a picked one before (Actual outside
// 0..299) the nearest; else the one after Actual in the order of distance,
// the nearest again after the last or when Actual is not among them. -1
// when none is left.
int MirevoPickSearch(const std::vector<TMirevoPickCandidate>& Candidates, float X, float Y, int Actual);

// The heads' anti-aliasing of a frame: native without a wanted mode
// (Wanted null) or when it is not available; otherwise by the mode's type
// when a drawn object draws to the screen (the first of the draw order, whose
// technique uses ray tracing or not): DLSS, MSAA, for the mixed type DLSS
// with ray tracing, else MSAA; none: native. When every drawn object draws
// into a render target the previous technique stays.
TQMX_RenderingBackbufferAATecToUse MirevoBackbufferAATechnique(const TQMX_Renderer_AntialiasingMode* Wanted,
                                                               bool ScreenObjectDrawn, bool ScreenObjectUsesRayTracing,
                                                               TQMX_RenderingBackbufferAATecToUse Previous);
