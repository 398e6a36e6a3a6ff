/*
 * Moves vertex positions and texture coordinates of a mesh by the brightness of modifier images.
 * BeginFrame must run first: it clears the frame's flags and marks the targets whose modifiers
 * changed. PrepareModifierData then fills a data set per slot through CalcXYZPositions and runs
 * DoCalcModifier on those slots in list order, so a later slot builds on the vertices an earlier
 * one wrote. The image is read through SampleModifierImage, and a shared counter lets threads
 * split a pass. FIsActuallyManipulatedTarget outlives the frame, so targets that lost their
 * modifiers can be restored or flagged for recalculation.
 */
#include "scene/QMX_D3D_Image_Modifiers.h"

#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_D3D_Object.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

// clang-format off
const TModifierImageSourceRow TModifierImageSourceData[ModifierImageSourceCount] = {
    {0, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}},         // misVertexPos
    {3, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}},         // misTriangleCenterPos
    {4, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}},         // misQuaderCenterPos
    {0, {0, 1, 2}, {0, 3, 6}, 66, {66, 67, 68, 0}},     // misXYZImageXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 67, {67, 68, 66, 0}},     // misXYZImageYZ
    {0, {0, 1, 2}, {0, 3, 6}, 68, {68, 66, 67, 0}},     // misXYZImageZ
    {0, {0, 2, -1}, {0, 2, 4}, 21, {21, 22, 21, 0}},    // misXZBallXZ
    {0, {0, 2, -1}, {0, 2, 4}, 22, {22, 21, 22, 0}},    // misXZBallZ
    {0, {0, 1, 2}, {0, 3, 6}, 33, {33, 34, 35, 0}},     // misXYZBallXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 34, {34, 35, 33, 0}},     // misXYZBallYZ
    {0, {0, 1, 2}, {0, 3, 6}, 35, {35, 33, 34, 0}},     // misXYZBallZ
    {0, {0, 1, 2}, {0, 3, 6}, 42, {42, 43, 44, 0}},     // misXYZHalfBallXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 43, {43, 44, 42, 0}},     // misXYZHalfBallYZ
    {0, {0, 1, 2}, {0, 3, 6}, 44, {44, 42, 43, 0}},     // misXYZHalfBallZ
    {0, {0, 2, -1}, {0, 2, 4}, 27, {27, 28, 27, 0}},    // misXZPipeXZ
    {0, {0, 2, -1}, {0, 2, 4}, 28, {28, 27, 28, 0}},    // misXZPipeZ
    {0, {0, 1, 2}, {0, 3, 6}, 51, {51, 52, 53, 0}},     // misXYZQuaderXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 52, {52, 53, 51, 0}},     // misXYZQuaderYZ
    {0, {0, 1, 2}, {0, 3, 6}, 53, {53, 51, 52, 0}},     // misXYZQuaderZ
    {0, {0, 2, -1}, {0, 2, 4}, 60, {60, 61, 60, 0}},    // misXZQuadPipeXZ
    {0, {0, 2, -1}, {0, 2, 4}, 61, {61, 60, 61, 0}},    // misXZQuadPipeZ
    {0, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}},         // misXYZExplodeVertexes
    {3, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}},         // misXYZExplodeTriangles
    {4, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}},         // misXYZExplodeQuaders
};
// clang-format on

namespace {

// Flag entries of each target.
struct TModifierTargetEntries {
    // The flag entries are x, y, z (0 to 2) and the u, v pairs of three texture levels (3 to 8).
    // Combined targets share entries with the single ones, which is how a target on x and y is
    // seen to overlap one on x alone.
    int Count;
    int Entries[3];
};
// Target indexes this table directly, so the row order must follow the target values. Row 9, for
// example, holds entries 3 and 4, the u and v of texture level 0.
const TModifierTargetEntries cModifierTargetEntries[ModifierImageTargetCount] = {
    {1, {0}}, {1, {1}},    {1, {2}}, {2, {0, 1}}, {2, {0, 2}}, {2, {1, 2}}, {3, {0, 1, 2}}, {1, {3}},
    {1, {4}}, {2, {3, 4}}, {1, {5}}, {1, {6}},    {2, {5, 6}}, {1, {7}},    {1, {8}},       {2, {7, 8}},
};

// Set-up per target: Q_Offset, CoordCount, data indexes, vertex float indexes.
struct TModifierTargetSetup {
    // Q_Offset is the stride from one corner to the next in the source floats, 3 for positions and
    // 2 for texture pairs. CoordCount is the last component index, not a count: 0 means one
    // component, 2 means three.
    int32_t Q_Offset, CoordCount;
    // Where corner 0's component lies in the flat `Sources` array. The v of texture level 0 at
    // corner 2 is read from 2 * 2 + 10 = 14, the last float of Tex0Coords.
    int32_t DataIndexes[3];
    // Where the same component lies among the floats of a vertex: 0 to 2 for the position, 12 and
    // 13 for the first texture pair, 14 and 15 for the second.
    int32_t TriangleListIndexes[3];
    bool FlagEntries;
};
const TModifierTargetSetup cModifierTargetSetup[ModifierImageTargetCount] = {
    {3, 0, {0}, {0}, true},
    {3, 0, {1}, {1}, true},
    {3, 0, {2}, {2}, true},
    {3, 1, {0, 1}, {0, 1}, true},
    {3, 1, {0, 2}, {0, 2}, true},
    {3, 1, {1, 2}, {1, 2}, true},
    {3, 2, {0, 1, 2}, {0, 1, 2}, true},
    {2, 0, {9}, {12}, true},
    {2, 0, {10}, {13}, true},
    {2, 1, {9, 10}, {12, 13}, true},
    {2, 0, {15}, {14}, true},
    {2, 0, {16}, {15}, true},
    {2, 1, {15, 16}, {14, 15}, true},
    {2, 0, {15}, {16}, true},
    {2, 0, {16}, {17}, true},
    {0, 0, {0}, {0}, false},
};

enum TModifierRule { mrAdd, mrTransform, mrExplodeVertexes, mrExplodeTriangles, mrExplodeQuaders };
// Sources not listed here fall to mrTransform, which reads Q_Offset2, DataIndex2 and DataIndexes2
// of the source's table row. A new source therefore needs either a case here or valid indexes
// there.
TModifierRule modifierRuleOf(TModifierImageSource Source) {
    switch (Source) {
        case misVertexPos:
        case misTriangleCenterPos:
        case misQuaderCenterPos:
            return mrAdd;
        case misXYZExplodeVertexes:
            return mrExplodeVertexes;
        case misXYZExplodeTriangles:
            return mrExplodeTriangles;
        case misXYZExplodeQuaders:
            return mrExplodeQuaders;
        default:
            return mrTransform;
    }
}

// Brings any pixel index into 0 to N - 1; N must be positive.
int32_t modifierAddress(int32_t Index, int32_t N, TQMX_ImageAddressing Mode) {
    switch (Mode) {
        case iaWrap: {
            // The remainder keeps the sign of the index: with N = 5, index -1 gives -1 and is
            // lifted to 4.
            const int32_t r = Index % N;
            return r < 0 ? r + N : r;
        }
        case iaMirror: {
            // The pattern repeats after 2 * N pixels, the second half running backwards with the
            // edge pixel doubled. With N = 4, index 4 gives 3, index 5 gives 2, and index -1
            // becomes 7 and then 0.
            int32_t r = Index % (2 * N);
            if (r < 0) r += 2 * N;
            return r > N - 1 ? 2 * N - 1 - r : r;
        }
        default:
            return std::clamp(Index, 0, N - 1);
    }
}

// Sums the three low bytes and ignores the top one, so the result runs from 0 to 765; the sampler
// divides by 765 to get 0 to 1.
float modifierBrightness(uint32_t Pixel) {
    return float((Pixel & 0xFF) + ((Pixel >> 8) & 0xFF) + ((Pixel >> 16) & 0xFF));
}

}  // namespace

TQMX_ModifierImageSource TQMX_ModifierImageSource::FromBitmap(std::shared_ptr<TQMX_Bitmap> Bitmap) {
    TQMX_ModifierImageSource source;
    if (!Bitmap) return source;
    // Identity and the sizes are read before the pointer is moved into PixelAt below; afterwards
    // Bitmap is empty. Identity serves to tell bitmaps apart, while the shared pointer captured in
    // PixelAt keeps the bitmap alive.
    source.Identity = Bitmap.get();
    source.TotalWidth = Bitmap->TotalWidth();
    source.TotalHeight = Bitmap->TotalHeight();
    source.PixelAt = [Bitmap = std::move(Bitmap)](int32_t X, int32_t Y) { return Bitmap->ImagePixelColorAt(X, Y); };
    return source;
}

// Flags all entries of the target if Flag is set or one of them already is, and returns whether
// they are flagged. With x flagged, a target on x and y passed with Flag false returns true and
// flags y too, because both components are computed together. A target out of range returns true
// and changes nothing.
bool TQMX_ImageModifiers::MarkTargetFlags(int32_t Target, TObjectTargetBoolArray& Flags, bool Flag) {
    if (Target < 0 || Target >= ModifierImageTargetCount) return true;
    const TModifierTargetEntries& e = cModifierTargetEntries[Target];
    bool result = Flag;
    for (int i = 0; i < e.Count; ++i) result = result || Flags[e.Entries[i]];
    if (result)
        for (int i = 0; i < e.Count; ++i) Flags[e.Entries[i]] = true;
    return result;
}

// Fills the slot's data set and leaves the vertices alone. Calls must come in the order in which
// the slots will run, since FUpdated_Target records which components earlier slots will have
// written.
void TQMX_ImageModifiers::CalcXYZPositions(int Slot, TModifierImageTarget Target, TModifierImageSource Source,
                                           const TQMX_ImageAddressing Addressing[3], int32_t ColorIndex,
                                           const TQMX_ModifierImageSource& SourceBitmap, bool SourceLoaded,
                                           float EffectFactor, float EffectOffset, float ImageXPos, float ImageYPos,
                                           float ImageXScale, float ImageYScale, float ImageRotation,
                                           int32_t VertexCount, std::atomic<int32_t>* TotalModificationsCount) {
    if (Slot < 0) return;
    if (size_t(Slot) >= FDoCalcModifiers_DataSet.size()) FDoCalcModifiers_DataSet.resize(size_t(Slot) + 1);
    TQMX_DoCalcModifiers_DataSet& d = FDoCalcModifiers_DataSet[size_t(Slot)];
    if (TotalModificationsCount) TotalModificationsCount->fetch_add(VertexCount);
    d.ModifierTarget = Target;
    d.ModifierSourcePos = Source;
    for (int i = 0; i < 3; ++i) d.ModifierImageAddressing[i] = Addressing[i];
    d.ColorIndex = ColorIndex;
    d.SourceBitmap = SourceBitmap;
    // Loaded without a bitmap counts as not loaded, which makes the sampler return 0.
    d.ModifierObjectLoaded = SourceLoaded && SourceBitmap.Identity;
    d.ImageXPos = ImageXPos;
    d.ImageYPos = ImageYPos;
    d.ImageRotation = ImageRotation;
    if (SourceBitmap.Identity) {
        d.UsedWidth = std::max(2, SourceBitmap.TotalWidth - 4);
        d.UsedHeight = std::max(2, SourceBitmap.TotalHeight - 4);
        d.ImageEffectFactor = EffectFactor;
        d.ImageEffectOffset = EffectOffset;
    } else {
        // With a factor of 0 the samples are 0, so the pass writes its start values back. That
        // clears the displacement left by a bitmap that is no longer served.
        d.UsedWidth = d.UsedHeight = 2;
        d.ImageEffectFactor = d.ImageEffectOffset = 0;
    }
    d.UsedWidthM1 = d.UsedWidth - 1;
    d.UsedHeightM1 = d.UsedHeight - 1;
    d.UsedWidthP1 = d.UsedWidth + 1;
    d.UsedHeightP1 = d.UsedHeight + 1;
    d.UsedWidthCenter = float(d.UsedWidth) / 2.0f;
    d.UsedHeightCenter = float(d.UsedHeight) / 2.0f;
    // Offsets are measured in lengths of the image's shorter side, so the image keeps its
    // proportions on both axes.
    d.UsedWidthHeightFactor = float(std::min(d.UsedWidth, d.UsedHeight));
    // A scale of 0 would divide by zero: a tiny image instead.
    d.ImageXScale = ImageXScale != 0 ? 1.0f / ImageXScale : 1000000.0f;
    d.ImageYScale = ImageYScale != 0 ? 1.0f / ImageYScale : 1000000.0f;
    // The reciprocal of a very small scale can overflow: 1e-39 would give infinity.
    if (!std::isfinite(d.ImageXScale)) d.ImageXScale = 1000000.0f;
    if (!std::isfinite(d.ImageYScale)) d.ImageYScale = 1000000.0f;
    d.bImageRotation = ImageRotation != 0;
    if (d.bImageRotation) {
        const double a = double(ImageRotation) * std::numbers::pi / 180.0;
        d.ImageRot_Cos = float(std::cos(a));
        d.ImageRot_Sin = float(std::sin(a));
    } else {
        d.ImageRot_Cos = 1;
        d.ImageRot_Sin = 0;
    }
    d.TriangleListIndex = d.CoordCount = d.DataIndex = 0;
    for (int i = 0; i < 3; ++i) d.TriangleListIndexes[i] = d.DataIndexes[i] = 0;
    const TModifierTargetSetup& s = cModifierTargetSetup[std::clamp<int>(Target, 0, ModifierImageTargetCount - 1)];
    d.Q_Offset = s.Q_Offset;
    d.CoordCount = s.CoordCount;
    d.DataIndex = s.DataIndexes[0];
    d.TriangleListIndex = s.TriangleListIndexes[0];
    // The bound is inclusive because CoordCount is the last component index.
    for (int i = 0; i <= s.CoordCount; ++i) {
        d.DataIndexes[i] = s.DataIndexes[i];
        d.TriangleListIndexes[i] = s.TriangleListIndexes[i];
    }
    if (s.FlagEntries) {
        const TModifierTargetEntries& e = cModifierTargetEntries[Target];
        for (int k = 0; k < e.Count; ++k) {
            // The old flag is saved before it is set. The first slot to write a component this
            // frame thus starts from the reference value, and later slots start from the vertex.
            d.ManipulatedCoord[k] = FUpdated_Target[e.Entries[k]];
            FUpdated_Target[e.Entries[k]] = true;
        }
    }
}

// Returns the image's effect at (u, v), with the image centre at (0, 0) before the offset. The
// point is shifted, rotated about the centre, scaled to pixels and blended from four pixels. A
// slot without a usable image gives 0, which leaves the start values as they are under each rule.
float TQMX_ImageModifiers::SampleModifierImage(int Slot, float u, float v) const {
    const TQMX_DoCalcModifiers_DataSet& d = FDoCalcModifiers_DataSet[size_t(Slot)];
    if (!d.SourceBitmap.Identity || !d.SourceBitmap.PixelAt || !d.ModifierObjectLoaded || d.ImageEffectFactor == 0)
        return 0;
    float x = u + d.ImageXPos, y = v + d.ImageYPos;
    if (d.bImageRotation) {
        const float rx = x * d.ImageRot_Cos - y * d.ImageRot_Sin;
        y = x * d.ImageRot_Sin + y * d.ImageRot_Cos;
        x = rx;
    }
    // ImageXScale holds the reciprocal of the scale. For a used size of 100 x 50 and scale 1, x =
    // 0.5 gives 0.5 * 50 + 50 = 75; with scale 2 it gives 62.5, so the image appears twice as
    // wide.
    const float px = x * d.UsedWidthHeightFactor * d.ImageXScale + d.UsedWidthCenter;
    const float py = y * d.UsedWidthHeightFactor * d.ImageYScale + d.UsedHeightCenter;
    // Beyond this range the conversion to int32_t and the neighbour step could overflow, which is
    // undefined behaviour.
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1e9f || std::fabs(py) > 1e9f) return 0;
    // Picks the pixel that holds p and the neighbour on the nearer side, with pixel centres at .5.
    // For p = 3.7 that is pixel 3 with weight 0.8 and pixel 4 with 0.2; for p = 3.2 it is pixel 3
    // with 0.7 and pixel 2 with 0.3.
    const auto axis = [](float p, int32_t& i, int32_t& i2, float& w) {
        const float fi = std::floor(p);
        i = int32_t(fi);
        const float f = p - fi;
        if (f >= 0.5f) {
            i2 = i + 1;
            w = f - 0.5f;
        } else {
            i2 = i - 1;
            w = 0.5f - f;
        }
    };
    int32_t i, i2, j, j2;
    float wx, wy;
    axis(px, i, i2, wx);
    axis(py, j, j2, wy);
    // The neighbours are addressed separately, after the step, so that blending across an edge
    // follows the mode: wrapping blends the last column with the first.
    i = modifierAddress(i, d.UsedWidth, d.ModifierImageAddressing[0]);
    i2 = modifierAddress(i2, d.UsedWidth, d.ModifierImageAddressing[0]);
    j = modifierAddress(j, d.UsedHeight, d.ModifierImageAddressing[1]);
    j2 = modifierAddress(j2, d.UsedHeight, d.ModifierImageAddressing[1]);
    // Past the one-pixel border.
    const auto& at = d.SourceBitmap.PixelAt;
    const float b11 = modifierBrightness(at(i + 1, j + 1)), b21 = modifierBrightness(at(i2 + 1, j + 1));
    const float b12 = modifierBrightness(at(i + 1, j2 + 1)), b22 = modifierBrightness(at(i2 + 1, j2 + 1));
    const float top = b11 * (1 - wx) + b21 * wx, bottom = b12 * (1 - wx) + b22 * wx;
    const float blend = (top * (1 - wy) + bottom * wy) / 765.0f;
    // The offset is the brightness that has no effect. With offset 0.5 and factor 2, white gives 1
    // and black gives -1.
    const float result = (blend - d.ImageEffectOffset) * d.ImageEffectFactor;
    return std::isfinite(result) ? result : 0;
}

// Runs one slot's pass and may be entered by several threads at once with the same Counter. A
// claimed item belongs to one thread, which writes just that item's vertices; the data set is only
// read. Texture level 2 targets are turned away here.
void TQMX_ImageModifiers::DoCalcModifier(int Slot, TQMX_ModifierMesh& Mesh, std::atomic<int32_t>& Counter) const {
    if (Slot < 0 || size_t(Slot) >= FDoCalcModifiers_DataSet.size()) return;
    const TQMX_DoCalcModifiers_DataSet& d = FDoCalcModifiers_DataSet[size_t(Slot)];
    if (d.ModifierTarget >= mitTex2U || d.ModifierTarget < 0) return;
    if (d.ModifierSourcePos < 0 || d.ModifierSourcePos >= ModifierImageSourceCount) return;
    const TModifierImageSourceRow& row = TModifierImageSourceData[d.ModifierSourcePos];
    const TModifierRule rule = modifierRuleOf(d.ModifierSourcePos);
    const bool single = d.CoordCount == 0 &&
                        (d.ModifierTarget <= mitPosZ || d.ModifierTarget == mitTex0U || d.ModifierTarget == mitTex0V ||
                         d.ModifierTarget == mitTex1U || d.ModifierTarget == mitTex1V);
    const int components = single ? 1 : d.CoordCount + 1;
    // RefDataIndex counts coordinate pairs in RefData: 0 to 2 are the corners, 3 the triangle's
    // centre, 4 the sub-quad's centre. Row value 0 therefore means one sample per corner.
    const bool cornerSamples = row.RefDataIndex == 0;
    const bool perTriangle = rule == mrExplodeVertexes || rule == mrExplodeTriangles ||
                             (d.ModifierSourcePos == misTriangleCenterPos && !single);
    // Otherwise an item is a sub-quad, triangles 2 * n and 2 * n + 1.
    const int32_t items = perTriangle ? Mesh.TriangleCount : Mesh.TriangleCount / 2;

    // Start values of one triangle: the vertex's current value where an
    // earlier slot already wrote the component, else the reference value.
    const auto startValues = [&](int t, float S[3][3]) {
        const float* sources = Mesh.Sources(t);
        for (int k = 0; k < 3; ++k) {
            const float* vertex = Mesh.Vertex(t, k);
            for (int c = 0; c < components; ++c) {
                const int32_t vi = single ? d.TriangleListIndex : d.TriangleListIndexes[c];
                const int32_t di = single ? d.DataIndex : d.DataIndexes[c];
                S[k][c] = d.ManipulatedCoord[c] ? vertex[vi] : sources[k * d.Q_Offset + di];
            }
        }
    };
    const auto write = [&](int t, int k, int c, float Value) {
        Mesh.Vertex(t, k)[single ? d.TriangleListIndex : d.TriangleListIndexes[c]] = Value;
    };
    const auto sampleAt = [&](int t, int Pair) {
        const float* ref = Mesh.RefData(t);
        return SampleModifierImage(Slot, ref[2 * Pair], ref[2 * Pair + 1]);
    };
    // One triangle under the corner-wise rules (add, transform, explode vertexes, explode triangles).
    const auto triangle = [&](int t) {
        float S[3][3];
        startValues(t, S);
        const float* sources = Mesh.Sources(t);
        const float centre = cornerSamples ? 0 : sampleAt(t, row.RefDataIndex);
        for (int k = 0; k < 3; ++k) {
            const float s = cornerSamples ? sampleAt(t, row.RefDataIndex + k) : centre;
            for (int c = 0; c < components; ++c) {
                float value = S[k][c];
                switch (rule) {
                    case mrAdd:
                        value = S[k][c] + s;
                        break;
                    case mrTransform: {
                        // The same point on the other shape. For the ball's third component at
                        // corner 1 the index is 3 + 35 = 38, which is BallCoordsXYZ[1][2].
                        const float Q = sources[row.Q_Offset2[k] + (single ? row.DataIndex2 : row.DataIndexes2[c])];
                        // A sample of 0 keeps the start value and 1 lands on the shape. Samples
                        // are not clamped, so values outside that range go past either end.
                        value = S[k][c] * (1 - s) + Q * s;
                        break;
                    }
                    case mrExplodeVertexes:
                        // Scales the corner's distance from the origin by its own sample, so
                        // neighbouring corners can move by different amounts.
                        value = S[k][c] * (1 + s);
                        break;
                    case mrExplodeTriangles:
                        // Shifts all three corners equally along the triangle's centroid, so the
                        // triangle keeps its form. With corners at x = 3, 6 and 9 and s = 0.5,
                        // each moves by 0.5 * 18 / 3 = 3.
                        value = S[k][c] + s * (S[0][c] + S[1][c] + S[2][c]) / 3;
                        break;
                    case mrExplodeQuaders:
                        break;
                }
                write(t, k, c, value);
            }
        }
    };
    for (;;) {
        // The counter starts at -1, so the first claim yields item 0.
        const int32_t n = Counter.fetch_add(1) + 1;
        if (n >= items) return;
        if (perTriangle) {
            triangle(n);
            continue;
        }
        const int t0 = 2 * n, t1 = 2 * n + 1;
        if (rule != mrExplodeQuaders) {
            triangle(t0);
            triangle(t1);
            continue;
        }
        float S0[3][3], S1[3][3];
        startValues(t0, S0);
        startValues(t1, S1);
        // One sample and one push serve both triangles, so the sub-quad moves as one piece and
        // does not split along its diagonal.
        const float s = sampleAt(t0, row.RefDataIndex);
        for (int c = 0; c < components; ++c) {
            const float push = s * (S0[0][c] + S0[1][c] + S0[2][c] + S1[2][c]) / 3;
            for (int k = 0; k < 3; ++k) {
                write(t0, k, c, S0[k][c] + push);
                write(t1, k, c, S1[k][c] + push);
            }
        }
    }
}

// Undoes the modifiers on one flag entry. Positions and texture level 0 are copied back from the
// mesh's source data; levels 1 and 2 are only flagged for recalculation.
void TQMX_ImageModifiers::RestoreTargetCoords(int TargetIndex, TQMX_ModifierMesh& Mesh,
                                              std::atomic<int32_t>* TotalModificationsCount) {
    if (TargetIndex <= 4) {
        const int source = TargetIndex <= 2 ? QMXMeshSources::ReferencePos : QMXMeshSources::Tex0Coords;
        const int stride = TargetIndex <= 2 ? 3 : 2;
        const int component = TargetIndex <= 2 ? TargetIndex : TargetIndex - 3;
        // Entry 3 maps to vertex float 12 and entry 4 to 13, matching the target set-up table.
        const int vertexIndex = TargetIndex <= 2 ? TargetIndex : 12 + component;
        for (int t = 0; t < Mesh.TriangleCount; ++t)
            for (int k = 0; k < 3; ++k)
                Mesh.Vertex(t, k)[vertexIndex] = Mesh.Sources(t)[source + k * stride + component];
        if (TotalModificationsCount) TotalModificationsCount->fetch_add(Mesh.TriangleCount * 3);
        if (TargetIndex >= 3) FNeedsToCalcTextureCoords[0] = true;
    } else {
        FNeedsToCalcTextureCoords[TargetIndex <= 6 ? 1 : 2] = true;
    }
}

// Decides which targets need computing this frame, without touching the mesh. The result is true
// if a position target is flagged whose source is not one of the two plain centre sources; those
// add one amount to all corners of a triangle and so leave its edges unchanged.
bool TQMX_ImageModifiers::BeginFrame(const TQMX_ModifiersArray& UsedModifiers, bool ForceAll,
                                     IQMX_ModifierDevices* Devices,
                                     const TMirevo_CompleteObjectDeviceStatus* ObjectStatus,
                                     const std::array<bool, 3>& LevelTextures) {
    for (int t = 0; t < cQMX_ModifierTargetIndexes; ++t)
        FUpdated_Target[t] = FNeedsToUpdateTarget[t] = FIsModificatedTarget[t] = false;
    FVertexData_Modified = false;
    const int count = std::clamp<int>(UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers);
    if (FDoCalcModifiers_DataSet.size() < size_t(count)) FDoCalcModifiers_DataSet.resize(size_t(count));
    bool positions = false;
    for (int i = 0; i < count; ++i) {
        const int32_t address = UsedModifiers.Modifiers[i].Device;
        if (address < 0 || address >= cQMX_ObjectAddressCount) continue;
        const TMirevo_CompleteModifierDeviceStatus* device = Devices ? Devices->ModifierDeviceAt(address) : nullptr;
        if (!device) continue;
        TQMX_DoCalcModifiers_DataSet& d = FDoCalcModifiers_DataSet[size_t(i)];
        // Marked whether or not anything changed: a target that still has a modifier must not be
        // restored by PrepareModifierData.
        MarkTargetFlags(device->S.Target, FIsModificatedTarget, true);
        TQMX_D3D_ImageServer_ModifierImage* server = Devices ? Devices->ModifierImageServerAt(address) : nullptr;
        const bool loaded = server && server->FObjectLoaded.load();
        // Another device in the slot, or another bitmap served than the one
        // the slot was computed with, counts as a change too: the object's
        // list or the device's image changed without a status change.
        const void* served = loaded ? server->Assigned_ModifierImage().get() : nullptr;
        // A texture-coordinate target of level L (three targets per level
        // after the seven position targets) follows that level's mask
        // coordinates.
        const int32_t target = device->S.Target;
        // The division picks the level: mitTex1V lies 4 after mitTex0U, and 4 / 3 = 1. Position
        // targets give -1.
        const int level = target >= mitTex0U && target <= mitTex2UV ? (target - mitTex0U) / 3 : -1;
        const bool newMaskCoords = level >= 0 && LevelTextures[size_t(level)] && ObjectStatus &&
                                   ObjectStatus->Actual_MaskCoordsDeviceStatus[level].StatusChanged_MaskCoordsDevice;
        const bool recompute = ForceAll || (ObjectStatus && ObjectStatus->Actual_ModifiersStatusChanged[i]) ||
                               loaded != d.ModifierObjectLoaded_Last ||
                               d.SourceBitmap_Last != d.SourceBitmap.Identity || served != d.SourceBitmap.Identity ||
                               address != d.ModifierAddress_Last || newMaskCoords;
        // The flags also carry a change on to later slots with a shared component. Earlier slots
        // are caught by the second call in PrepareModifierData.
        if (MarkTargetFlags(device->S.Target, FNeedsToUpdateTarget, recompute)) {
            d.ModifierAddress_Last = address;
            d.ModifierObjectLoaded_Last = loaded;
            // Records the bitmap of the previous computation, not the one served now. After a swap
            // the two differ for one more frame, so the slot is computed again before it settles.
            d.SourceBitmap_Last = d.SourceBitmap.Identity;
            if (device->S.Target <= mitPosXYZ && device->S.Source != misTriangleCenterPos &&
                device->S.Source != misQuaderCenterPos)
                positions = true;
        }
    }
    return positions;
}

void TQMX_ImageModifiers::PrepareModifierData(const TQMX_ModifiersArray& UsedModifiers, int32_t OwnAddress,
                                              bool IsImageLayout, TQMX_ModifierMesh& Mesh,
                                              IQMX_ModifierDevices* Devices,
                                              TMirevo_CompleteObjectDeviceStatus* ObjectStatus) {
    if (OwnAddress < 0) return;
    std::atomic<int32_t>* modifications = Devices ? Devices->FrameModificationsCount() : nullptr;
    const int count = std::clamp<int>(UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers);
    // Sizing the list up front keeps the reference d below valid, since a resize inside
    // CalcXYZPositions could move the elements.
    if (FDoCalcModifiers_DataSet.size() < size_t(count)) FDoCalcModifiers_DataSet.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TQMX_DoCalcModifiers_DataSet& d = FDoCalcModifiers_DataSet[size_t(i)];
        d.NeedsToCalculateThisTime = false;
        const int32_t address = UsedModifiers.Modifiers[i].Device;
        if (address < 0 || address >= cQMX_ObjectAddressCount) continue;
        const TMirevo_CompleteModifierDeviceStatus* device = Devices ? Devices->ModifierDeviceAt(address) : nullptr;
        if (!device) continue;
        const TMirevo_ModifierDeviceStatus& m = device->S;
        if (IsImageLayout) {
            // Flag false adds no change of its own but picks up one from another slot. If slot 0
            // writes x and only slot 1, on x and y, has changed, slot 0 must run again too,
            // because slot 1 builds on its x.
            if (!MarkTargetFlags(m.Target, FNeedsToUpdateTarget, false)) continue;
            TQMX_D3D_ImageServer_ModifierImage* server = Devices ? Devices->ModifierImageServerAt(address) : nullptr;
            std::shared_ptr<TQMX_Bitmap> bitmap =
                server && server->FObjectLoaded.load() ? server->Assigned_ModifierImage() : nullptr;
            // Taken before the call below moves the bitmap away; the order in which arguments are
            // evaluated is not fixed.
            const bool served = bitmap != nullptr;
            d.NeedsToCalculateThisTime = true;
            FVertexData_Modified = true;
            // The sampler adds the offset to the point, so the negated u makes a position of 0.25
            // put the image centre at u = 0.25.
            CalcXYZPositions(i, m.Target, m.Source, m.ImageAddressing, 2,
                             TQMX_ModifierImageSource::FromBitmap(std::move(bitmap)), served, m.EffectFactor,
                             m.EffectOffset, -m.Pos.u, m.Pos.v, m.Scale.u, m.Scale.v, -m.Rotation,
                             Mesh.TriangleCount * 3, modifications);
            // The change is acknowledged only once bitmap and loaded state match the previous
            // computation; until then the flag stays set and the slot is computed again next
            // frame.
            if (d.SourceBitmap.Identity == d.SourceBitmap_Last &&
                d.ModifierObjectLoaded == d.ModifierObjectLoaded_Last && ObjectStatus)
                ObjectStatus->Actual_ModifiersStatusChanged[i] = false;
        } else if (!d.SourceBitmap.Identity && d.SourceBitmap_Last == nullptr &&
                   d.ModifierObjectLoaded == d.ModifierObjectLoaded_Last && ObjectStatus) {
            ObjectStatus->Actual_ModifiersStatusChanged[i] = false;
        }
    }
    // The passes run one after another, as a slot may read vertices written by the slot before it.
    for (int i = 0; i < count; ++i) {
        if (!FDoCalcModifiers_DataSet[size_t(i)].NeedsToCalculateThisTime) continue;
        // The counter is local to this round and captured by reference, so the pass must have
        // ended on all threads before RunModifierPass returns.
        std::atomic<int32_t> counter{-1};
        const auto work = [this, i, &Mesh, &counter] { DoCalcModifier(i, Mesh, counter); };
        if (Devices)
            Devices->RunModifierPass(work, Mesh.TriangleCount);
        else
            work();
    }
    for (int t = 0; t < cQMX_ModifierTargetIndexes; ++t) {
        // The entry was displaced in an earlier frame and no modifier claims it now, so the
        // vertices still hold old displacements that no pass will overwrite.
        if (FIsActuallyManipulatedTarget[t] && !FUpdated_Target[t] && !FIsModificatedTarget[t] &&
            !FNeedsToUpdateTarget[t]) {
            RestoreTargetCoords(t, Mesh, modifications);
            FIsActuallyManipulatedTarget[t] = FUpdated_Target[t] = FIsModificatedTarget[t] = FNeedsToUpdateTarget[t] =
                false;
        } else if (FUpdated_Target[t] && FIsModificatedTarget[t]) {
            // Remembered across frames, so the branch above can restore the entry once its last
            // modifier is gone.
            FIsActuallyManipulatedTarget[t] = true;
        }
    }
}
