// What a technique's pass binds beside its targets: the samplers of the
// draw, one per texture stage, from the set-parameters record's filter,
// addressing, comparison and anisotropy and the stage's mask configuration
// (border colour, LOD bias and range); and the shader render targets the
// pass writes as unordered-access views.
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_D3D_Image_Passes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

using namespace zelgpu;

namespace {

constexpr float cSamplerLargestFloat = 3.402823466e38f;

float samplerFinite(float V) { return std::isfinite(V) ? V : 0.0f; }

}  // namespace

TGpuSamplerDesc QMX_ImageObjectSamplerDesc(const TQMX_SetParametersStatus& P, const TMirevo_MaskConfiguration& M,
                                           int Stage, TQMX_ImageTileFootprint Footprint) {
    // The editor's lists: the standard, minimum and maximum filters (each
    // ending with its anisotropic one), the address modes and comparisons.
    static const int32_t filters[] = {0,     1,     4,     5,     16,    17,    20,    21,    85,
                                      0x100, 0x101, 0x104, 0x105, 0x110, 0x111, 0x114, 0x115, 0x155,
                                      0x180, 0x181, 0x184, 0x185, 0x190, 0x191, 0x194, 0x195, 0x1D5};
    using C = TGpuComparisonFunc;
    static const C compare[] = {C::Never,     C::Always,       C::Less,  C::Greater,
                                C::LessEqual, C::GreaterEqual, C::Equal, C::NotEqual};
    const auto address = [](int32_t Index) {
        return Index >= 0 && Index <= 4 ? TGpuTextureAddressMode(Index + 1) : TGpuTextureAddressMode::Clamp;
    };
    TGpuSamplerDesc d;
    if (Stage < 0 || Stage >= QMX_TextureSlots) return d;
    const int32_t f = P.TexFilter[Stage];
    d.Filter = f >= 0 && size_t(f) < std::size(filters) ? TGpuFilter(filters[f]) : TGpuFilter::MinMagMipLinear;
    const int32_t c = P.TexComparisonFunc[Stage];
    d.ComparisonFunc = c >= 0 && size_t(c) < std::size(compare) ? compare[c] : C::Never;
    d.MaxAnisotropy = uint32_t(std::clamp(P.MaxAnisotropy[Stage], 0, 16));
    d.AddressU = address(P.TexAddressU[Stage]);
    d.AddressV = address(P.TexAddressV[Stage]);
    d.AddressW = TGpuTextureAddressMode::Clamp;
    for (int i = 0; i < 4; ++i) d.BorderColor[i] = std::clamp(samplerFinite(M.BorderColor[i]), 0.0f, 1.0f);
    d.MipLODBias = std::clamp(samplerFinite(M.MipLODBias), -16.0f, 15.99f);
    const float minLod = samplerFinite(M.MinLOD), maxLod = samplerFinite(M.MaxLOD);
    if (maxLod <= 0.0f && maxLod <= minLod) {
        d.MinLOD = 0.0f;
        d.MaxLOD = cSamplerLargestFloat;
    } else {
        d.MinLOD = std::clamp(minLod, 0.0f, cSamplerLargestFloat);
        d.MaxLOD = std::clamp(maxLod, d.MinLOD, cSamplerLargestFloat);
    }
    // Where each pixel's footprint is as long as it is wide, the
    // anisotropic filter takes one probe at the level of detail of its
    // size, as the trilinear one does (no pixel shrinking the tiles, that
    // is one sample of the magnified level); where every pixel centre lies
    // on a texel centre, the linear filter reads that texel alone, as the
    // point one does. Where every pixel covers two rows of texels and one
    // column, the anisotropic filter takes the mean of the two at level 0,
    // as the linear one does there between their centres (not so where it
    // covers two columns: it reaches further along rows).
    const int32_t chosen = int32_t(d.Filter);
    if (Footprint != TQMX_ImageTileFootprint::Any && (chosen & 0x180) == 0 && d.MipLODBias == 0.0f &&
        d.MinLOD == 0.0f) {
        if (Footprint == TQMX_ImageTileFootprint::TexelForPixel) {
            d.Filter = TGpuFilter::MinMagMipPoint;
        } else if (Footprint == TQMX_ImageTileFootprint::HalvedVertically) {
            if ((chosen & 0x40) && d.MaxAnisotropy >= 2) {
                d.Filter = TGpuFilter::MinMagLinearMipPoint;
                d.MaxLOD = 0.0f;
            }
        } else if (chosen & 0x40) {
            d.Filter = TGpuFilter(chosen & ~0x40);
        }
    }
    return d;
}

bool QMX_SamplerReadsTexelsOnly(const TGpuSamplerDesc& D) {
    // Filter bits 7 and 8: 1 compares, 2 and 3 take the minimum and maximum.
    if (((int32_t(D.Filter) >> 7) & 3) == 1) return false;
    const float* c = D.BorderColor;
    const bool opaqueBorder =
        c[3] == 1.0f && ((c[0] == 0 && c[1] == 0 && c[2] == 0) || (c[0] == 1 && c[1] == 1 && c[2] == 1));
    return opaqueBorder ||
           (D.AddressU != TGpuTextureAddressMode::Border && D.AddressV != TGpuTextureAddressMode::Border);
}

TQMX_ImageTileFootprint QMX_ImageTileFootprint(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, size_t PerTile,
                                               const std::vector<std::pair<uint32_t, uint32_t>>& TileSizes,
                                               const TD3DXMATRIX& WorldViewProj, const TGpuViewport& Viewport) {
    using F = TQMX_ImageTileFootprint;
    // A finer mesh than this (a modified surface, most likely bent) keeps
    // its filter rather than cost the draw a long walk.
    constexpr size_t cMostTriangles = 1u << 16;
    // Scales and offsets this close to one texel and to a texel's centre
    // count as exact.
    constexpr double cScaleSlack = 1e-3, cAlignSlack = 1e-3;
    if (!Vertices || Count == 0 || Count > cMostTriangles || PerTile == 0 || !(Viewport.Width > 0) ||
        !(Viewport.Height > 0))
        return F::Any;
    const TD3DXMATRIX& m = WorldViewProj;
    double firstW = 0;
    bool aligned = true, seen = false, shrunk = false, halved = false;
    for (size_t t = 0; t < Count; ++t) {
        const size_t tile = t / PerTile;
        if (tile >= TileSizes.size() || TileSizes[tile].first == 0 || TileSizes[tile].second == 0) return F::Any;
        const double tw = TileSizes[tile].first, th = TileSizes[tile].second;
        double px[3], py[3], tu[3], tv[3];
        for (int k = 0; k < 3; ++k) {
            const TQMX_3DMesh_Vertex_NTB& v = Vertices[3 * t + size_t(k)];
            const double w = double(v.x) * m.m[0][3] + double(v.y) * m.m[1][3] + double(v.z) * m.m[2][3] + m.m[3][3];
            if (!(w > 1e-6)) return F::Any;
            if (t == 0 && k == 0)
                firstW = w;
            else if (std::abs(w - firstW) > 1e-5 * firstW)
                return F::Any;
            const double x =
                (double(v.x) * m.m[0][0] + double(v.y) * m.m[1][0] + double(v.z) * m.m[2][0] + m.m[3][0]) / w;
            const double y =
                (double(v.x) * m.m[0][1] + double(v.y) * m.m[1][1] + double(v.z) * m.m[2][1] + m.m[3][1]) / w;
            px[k] = Viewport.TopLeftX + (x + 1.0) * 0.5 * Viewport.Width;
            py[k] = Viewport.TopLeftY + (1.0 - y) * 0.5 * Viewport.Height;
            tu[k] = double(v.tu) * tw;
            tv[k] = double(v.tv) * th;
            if (!std::isfinite(px[k]) || !std::isfinite(py[k]) || !std::isfinite(tu[k]) || !std::isfinite(tv[k]))
                return F::Any;
        }
        // Texels per pixel: the Jacobian J of the texel position by the
        // pixel position, from the triangle's two edges.
        const double ex1 = px[1] - px[0], ey1 = py[1] - py[0], ex2 = px[2] - px[0], ey2 = py[2] - py[0];
        const double det = ex1 * ey2 - ex2 * ey1;
        // A triangle seen edge-on covers no pixel.
        if (std::abs(det) < 1e-9) continue;
        const double su1 = tu[1] - tu[0], sv1 = tv[1] - tv[0], su2 = tu[2] - tu[0], sv2 = tv[2] - tv[0];
        const double dudx = (su1 * ey2 - su2 * ey1) / det, dudy = (su2 * ex1 - su1 * ex2) / det;
        const double dvdx = (sv1 * ey2 - sv2 * ey1) / det, dvdy = (sv2 * ex1 - sv1 * ex2) / det;
        // Its singular values: the footprint's longest and shortest axis.
        const double q = dudx * dudx + dudy * dudy + dvdx * dvdx + dvdy * dvdy;
        const double jdet = dudx * dvdy - dudy * dvdx;
        const double root = std::sqrt(std::max(0.0, q * q - 4.0 * jdet * jdet));
        const double longest = std::sqrt((q + root) * 0.5), shortest = std::sqrt(std::max(0.0, (q - root) * 0.5));
        // One (or two) texels a pixel along the axes (mirrored or not), the
        // texel position at a pixel centre on a texel centre (between two).
        const auto scaled = [&](double V, double By) { return std::abs(std::abs(V) - By) <= cScaleSlack * 0.1; };
        const auto unit = [&](double V) { return scaled(V, 1.0); };
        const auto whole = [&](double V) { return std::abs(V - std::round(V)) <= cAlignSlack; };
        if (longest > shortest * (1.0 + cScaleSlack)) {
            const bool straight = std::abs(dudy) <= cScaleSlack * 0.1 && std::abs(dvdx) <= cScaleSlack * 0.1;
            const bool alongV = straight && unit(dudx) && scaled(dvdy, 2.0) &&
                                whole(tu[0] - std::copysign(1.0, dudx) * px[0]) &&
                                whole(tv[0] - std::copysign(2.0, dvdy) * py[0]);
            if (!alongV) return F::Any;
            halved = true;
            continue;
        }
        seen = true;
        if (longest > 1.0 + cScaleSlack) shrunk = true;
        if (!aligned || !unit(dudx) || !unit(dvdy) || std::abs(dudy) > cScaleSlack * 0.1 ||
            std::abs(dvdx) > cScaleSlack * 0.1 || !whole(tu[0] - std::copysign(1.0, dudx) * px[0]) ||
            !whole(tv[0] - std::copysign(1.0, dvdy) * py[0]))
            aligned = false;
    }
    // One filter for the whole draw: halved triangles beside others keep it.
    if (halved) return seen ? F::Any : F::HalvedVertically;
    if (!seen) return F::Any;
    if (shrunk) return F::Isotropic;
    return aligned ? F::TexelForPixel : F::Unminified;
}

bool QMX_ImageTileCopies(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, size_t PerTile,
                         const std::vector<std::pair<uint32_t, uint32_t>>& TileSizes, const TD3DXMATRIX& WorldViewProj,
                         const TGpuViewport& Viewport, const TGpuRect& Clip, std::vector<TQMX_ImageTileCopy>& Copies) {
    Copies.clear();
    // Positions this close to a whole pixel or texel count as on it.
    constexpr double cSlack = 1e-3;
    const auto whole = [](double V, int64_t& Out) {
        if (!std::isfinite(V) || std::abs(V) > 1e7 || std::abs(V - std::round(V)) > cSlack) return false;
        Out = int64_t(std::llround(V));
        return true;
    };
    int64_t vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
    if (!Vertices || Count == 0 || PerTile == 0 || Count % PerTile != 0 || Count / PerTile > TileSizes.size() ||
        !(Viewport.Width > 0) || !(Viewport.Height > 0) || !whole(Viewport.TopLeftX, vx0) ||
        !whole(Viewport.TopLeftY, vy0) || !whole(double(Viewport.TopLeftX) + Viewport.Width, vx1) ||
        !whole(double(Viewport.TopLeftY) + Viewport.Height, vy1))
        return false;
    const int64_t cx0 = std::max<int64_t>({vx0, Clip.left, 0}), cy0 = std::max<int64_t>({vy0, Clip.top, 0});
    const int64_t cx1 = std::min<int64_t>(vx1, Clip.right), cy1 = std::min<int64_t>(vy1, Clip.bottom);
    const TD3DXMATRIX& m = WorldViewProj;
    std::vector<TQMX_ImageTileCopy> copies;
    for (size_t tile = 0; tile < Count / PerTile; ++tile) {
        const double tw = TileSizes[tile].first, th = TileSizes[tile].second;
        if (tw <= 0 || th <= 0) return false;
        // The pixel position of each corner, and its texel one less it.
        std::vector<std::pair<int64_t, int64_t>> corners(3 * PerTile);
        int64_t du = 0, dv = 0;
        for (size_t k = 0; k < 3 * PerTile; ++k) {
            const TQMX_3DMesh_Vertex_NTB& v = Vertices[3 * PerTile * tile + k];
            const double x = double(v.x), y = double(v.y), z = double(v.z);
            const double w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
            const double d = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
            if (!(w > 1e-6) || !(d >= 0.0) || !(d <= w)) return false;
            const double cx = (x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0]) / w;
            const double cy = (x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]) / w;
            int64_t px = 0, py = 0, ou = 0, ov = 0;
            if (!whole(Viewport.TopLeftX + (cx + 1.0) * 0.5 * Viewport.Width, px) ||
                !whole(Viewport.TopLeftY + (1.0 - cy) * 0.5 * Viewport.Height, py) ||
                !whole(double(v.tu) * tw - double(px), ou) || !whole(double(v.tv) * th - double(py), ov))
                return false;
            if (k == 0) {
                du = ou;
                dv = ov;
            } else if (ou != du || ov != dv) {
                return false;
            }
            corners[k] = {px, py};
        }
        int64_t x0 = corners[0].first, x1 = x0, y0 = corners[0].second, y1 = y0;
        for (const auto& [px, py] : corners) {
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
        if (x1 <= x0 || y1 <= y0) return false;
        // Corners 0..3: left or right (bit 0), top or bottom (bit 1). A
        // triangle of three of them covers the quarters of the rectangle
        // (towards each side from its centre) along the two sides that do
        // not meet the fourth; all four quarters covered is all of it.
        constexpr uint32_t sides[4] = {0x1 | 0x4, 0x1 | 0x8, 0x2 | 0x4, 0x2 | 0x8};  // top, bottom, left, right
        uint32_t covered = 0;
        for (size_t t = 0; t < PerTile; ++t) {
            uint32_t seen = 0;
            for (size_t k = 0; k < 3; ++k) {
                const auto& [px, py] = corners[3 * t + k];
                if ((px != x0 && px != x1) || (py != y0 && py != y1)) return false;
                seen |= 1u << ((px == x1 ? 1u : 0u) | (py == y1 ? 2u : 0u));
            }
            if (std::popcount(seen) != 3) continue;
            const uint32_t missing = uint32_t(std::countr_zero(~seen & 0xFu));
            covered |= 0xFu & ~sides[missing];
        }
        if (covered != 0xF) return false;
        // The texels all inside the tile.
        if (x0 + du < 0 || y0 + dv < 0 || x1 + du > int64_t(tw) || y1 + dv > int64_t(th)) return false;
        const int64_t l = std::max(x0, cx0), t = std::max(y0, cy0), r = std::min(x1, cx1), b = std::min(y1, cy1);
        if (r <= l || b <= t) continue;
        TQMX_ImageTileCopy c;
        c.Tile = tile;
        c.DestX = uint32_t(l);
        c.DestY = uint32_t(t);
        c.Source = {uint32_t(l + du), uint32_t(t + dv), 0, uint32_t(r + du), uint32_t(b + dv), 1};
        copies.push_back(c);
    }
    Copies = std::move(copies);
    return true;
}

void QMX_WriteImageObjectSamplers(TGpuDevice& Device, TQMX_Renderer_D3D12_DescriptorHeapSlave& Range,
                                  const TQMX_SetParametersStatus& P, const TMirevo_FadeParametersStatus& F,
                                  TQMX_ImageTileFootprint Stage0Footprint) {
    // The objects share the sampler range: each draw writes its own, and
    // the device keeps one sampler per distinct description, so only a
    // changed description makes a new one.
    const int32_t n = std::min<int32_t>(QMX_ImageObjectSamplers, int32_t(Range.NumDescriptors()));
    for (int32_t i = 0; i < n; ++i) {
        const TGpuSamplerDesc d =
            QMX_ImageObjectSamplerDesc(P, F.MaskConfig[i], i, i == 0 ? Stage0Footprint : TQMX_ImageTileFootprint::Any);
        Device.CreateSampler(&d, Range.DescriptorHandle(i));
    }
}

std::vector<size_t> QMX_BeginPassUAVs(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                                      const std::vector<TQMX_PassUAV>& UAVs,
                                      const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& Textures,
                                      TQMX_Renderer_D3D12_DescriptorHeapSlave& Range, int32_t Base, uint32_t MaxUAVs,
                                      std::vector<bool>& Cleared) {
    std::vector<size_t> bound;
    TGpuGraphicsCommandList* list = List ? List->CommandList.get() : nullptr;
    if (!list || !R.D3D12_Device()) return bound;
    for (const TQMX_PassUAV& u : UAVs)
        for (size_t j = 0; j < Textures.size() && j < MaxUAVs; ++j) {
            TQMX_Renderer_Texture* t = Textures[j].get();
            if (!t || u.Texture != t || !t->Texture12 || !t->Texture12->GPUResource ||
                !(t->Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) ||
                std::find(bound.begin(), bound.end(), j) != bound.end())
                continue;
            TQMX_Renderer_D3D12_Resource* res = t->Texture12.get();
            // Cleared at its first use of the draw, as render targets are
            // (through its render-target view, in that state).
            if (j < Cleared.size() && !Cleared[j] && t->RTVDescriptorHandle12.ptr) {
                if (res->GPUResource_State != GPU_RESOURCE_STATE_RENDER_TARGET)
                    R.D3D12_ResourceBarrier(List, res, res->GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
                const float transparent[4] = {0, 0, 0, 0};
                list->ClearRenderTargetView(t->RTVDescriptorHandle12, transparent, 0, nullptr);
                Cleared[j] = true;
            }
            if (res->GPUResource_State != GPU_RESOURCE_STATE_UNORDERED_ACCESS)
                R.D3D12_ResourceBarrier(List, res, res->GPUResource_State, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
            R.D3D12_Device()->CreateUnorderedAccessView(res->GPUResource.get(), nullptr,
                                                        Range.DescriptorHandle(Base + int32_t(j)));
            // Drawn into in this frame (for its mip-maps and its readers).
            t->SetRenderFrameNr_SetAsRT();
            bound.push_back(j);
        }
    return bound;
}

void QMX_EndPassUAVs(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                     const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& Textures,
                     TQMX_Renderer_D3D12_DescriptorHeapSlave& Range, int32_t Base, const std::vector<size_t>& Bound) {
    if (!R.D3D12_Device()) return;
    for (size_t j : Bound) {
        // A view of nothing again: a storage view is only valid while its
        // image is in the unordered-access state.
        R.D3D12_Device()->CreateUnorderedAccessView(nullptr, nullptr, Range.DescriptorHandle(Base + int32_t(j)));
        TQMX_Renderer_Texture* t = j < Textures.size() ? Textures[j].get() : nullptr;
        if (!t || !t->Texture12) continue;
        TQMX_Renderer_D3D12_Resource* res = t->Texture12.get();
        TQMX_Renderer_D3D12_Resource* const one[] = {res};
        R.D3D12_UAVBarrier(List, one, 1, 1);
        // Read by the passes that follow.
        if (res->GPUResource_State != GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE)
            R.D3D12_ResourceBarrier(List, res, res->GPUResource_State, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    }
}

HRESULT QMX_MakeShaderDepthTexture(TQMX_D3D_Renderer& R, const QString& Name, TQMX_Renderer_DepthStencilSurface& Depth,
                                   IQMX_Renderer_D3D12_Resource& Staging) {
    TGpuDevice* device = R.D3D12_Device().get();
    TQMX_Renderer_D3D12_Resource* d = Depth.DepthSurface.Surface12.get();
    if (!device || !d || !d->GPUResource) return E_FAIL;
    const TGpuResourceDesc& dd = d->GPUResource_Desc;
    // Other depth formats keep no copy (their passes read none).
    if (dd.Format != GPU_FORMAT_D32_FLOAT || dd.SampleDesc.Count > 1) return S_FALSE;
    // Ray-traced passes write their depth into it.
    TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R32_FLOAT, dd.Width, dd.Height, 1, 1,
                                                    GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    if (Depth.DepthTexture && Depth.DepthTexture->Texture12 && Depth.DepthTexture->Texture12->GPUResource && Staging &&
        Staging->GPUResource) {
        const TGpuResourceDesc& t = Depth.DepthTexture->Texture12->GPUResource_Desc;
        if (t.Width == desc.Width && t.Height == desc.Height) return S_OK;
    }
    QMX_ReleaseShaderDepthTexture(&R, Depth, Staging);
    auto* texture = new TQMX_Renderer_Texture();
    Depth.DepthTexture = texture;
    texture->Prepare();
    HRESULT hr =
        R.D3D12_CreateOrUpdate_Texture(Name + QStringLiteral(".Texture"), texture, desc, TGpuShaderResourceViewDesc{},
                                       TGpuHeapType::Default, R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), nullptr,
                                       GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0, false);
    uint64_t bytes = 0;
    device->GetCopyableFootprints(desc, 0, 1, 0, nullptr, nullptr, nullptr, &bytes);
    if (hr >= 0 && texture->Texture12 && texture->Texture12->GPUResource && bytes > 0) {
        Staging = std::make_shared<TQMX_Renderer_D3D12_Resource>();
        Staging->DebugName_GPU = Name + QStringLiteral(".Copy.GPU");
        Staging->GPUResource_Desc = TGpuResourceDesc::Buffer(bytes);
        Staging->GPUResource_Size = bytes;
        hr = device->CreateCommittedResource(TGpuHeapProperties{}, 0, Staging->GPUResource_Desc,
                                             GPU_RESOURCE_STATE_COPY_DEST, nullptr, Staging->GPUResource);
        Staging->GPUResource_State = GPU_RESOURCE_STATE_COPY_DEST;
        if (hr >= 0 && Staging->GPUResource) Staging->GPUResource->SetName(Staging->DebugName_GPU.toStdString());
    }
    if (hr < 0 || !Staging || !Staging->GPUResource) {
        QMX_ReleaseShaderDepthTexture(&R, Depth, Staging);
        return hr < 0 ? hr : E_OUTOFMEMORY;
    }
    return S_OK;
}

void QMX_ReleaseShaderDepthTexture(TQMX_D3D_Renderer* R, TQMX_Renderer_DepthStencilSurface& Depth,
                                   IQMX_Renderer_D3D12_Resource& Staging) {
    // The GPU may still copy into them: their resources go through the
    // renderer's release queue.
    if (Depth.DepthTexture) {
        if (R && Depth.DepthTexture->Texture12) R->ReleaseAndNil_Interface(Depth.DepthTexture->Texture12);
        delete Depth.DepthTexture;
        Depth.DepthTexture = nullptr;
    }
    if (R && Staging) R->ReleaseAndNil_Interface(Staging);
    Staging.reset();
}

void QMX_CopyShaderDepthTexture(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                                TQMX_Renderer_DepthStencilSurface& Depth, TQMX_Renderer_D3D12_Resource* Staging) {
    TGpuGraphicsCommandList* list = List ? List->CommandList.get() : nullptr;
    TQMX_Renderer_D3D12_Resource* d = Depth.DepthSurface.Surface12.get();
    TQMX_Renderer_D3D12_Resource* t = Depth.DepthTexture ? Depth.DepthTexture->Texture12.get() : nullptr;
    if (!list || !R.D3D12_Device() || !d || !d->GPUResource || !t || !t->GPUResource || !Staging ||
        !Staging->GPUResource)
        return;
    const auto to = [&](TQMX_Renderer_D3D12_Resource* Res, TGpuResourceStates State) {
        if (Res->GPUResource_State != State) R.D3D12_ResourceBarrier(List, Res, Res->GPUResource_State, State);
    };
    // Depth images copy into buffers only: the depth goes through the
    // staging buffer into the copy's float texels.
    TGpuPlacedSubresourceFootprint fp;
    R.D3D12_Device()->GetCopyableFootprints(t->GPUResource_Desc, 0, 1, 0, &fp, nullptr, nullptr, nullptr);
    to(d, GPU_RESOURCE_STATE_COPY_SOURCE);
    to(Staging, GPU_RESOURCE_STATE_COPY_DEST);
    TGpuTextureCopyLocation image, buffer;
    image.pResource = d->GPUResource.get();
    buffer.pResource = Staging->GPUResource.get();
    buffer.Type = TGpuTextureCopyType::PlacedFootprint;
    buffer.PlacedFootprint = fp;
    buffer.PlacedFootprint.Footprint.Format = GPU_FORMAT_D32_FLOAT;
    list->CopyTextureRegion(&buffer, 0, 0, 0, &image, nullptr);
    to(Staging, GPU_RESOURCE_STATE_COPY_SOURCE);
    to(t, GPU_RESOURCE_STATE_COPY_DEST);
    image.pResource = t->GPUResource.get();
    buffer.PlacedFootprint = fp;
    list->CopyTextureRegion(&image, 0, 0, 0, &buffer, nullptr);
    to(t, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}
