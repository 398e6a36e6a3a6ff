#pragma once
// What every image object draws with on one device and target format: the
// root signature (the object's constants, the views of a tile and of the two
// mask levels, the linear clamp sampler) and the mesh pass's pipelines, one
// per blend state an object's set-parameters record asks for. Made on the
// render thread on first use and again for a new device or format; owned by
// whoever runs the scene pass (the visual output manager).

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TQMX_D3D_Renderer;
class TQMX_Renderer_D3D12_DescriptorHeapSlave;
struct TQMX_SetParametersStatus;
struct TMirevo_CompleteObjectDeviceStatus;
struct TMirevo_MaskConfiguration;
struct TMirevo_FadeParametersStatus;
struct TQMX_PassUAV;
struct TQMX_Renderer_Texture;
struct TQMX_D3D12_Renderer_CommandList;
struct TQMX_Renderer_DepthStencilSurface;
struct TQMX_Renderer_Surface;
class TQMX_Renderer_D3D12_Resource;
class QString;
struct TQMX_3DMesh_Vertex_NTB;

// Views of one tile's draw (root parameter 1): the tile, mask levels 1 and 2
// (a level without texture repeats the tile's view; its flag stays 0).
constexpr uint32_t QMX_ImageObjectViewsPerTile = 3;

// The root constants of an image object's draw (root parameter 0).
struct TQMX_ImageObjectConstants {
    // The row-vector world-view-projection, stored column after column.
    float mWorldViewProj[16];
    float cColor[4];
    // 1 where mask level 1 (2) has a texture: its brightness times its
    // alpha then weights the picture's coverage.
    int32_t iMaskUsed[2] = {0, 0};
    int32_t Spare[2] = {0, 0};
};
static_assert(sizeof(TQMX_ImageObjectConstants) == 96);

// The side of a square object texture asked for with Size: the largest
// power of two not above it (at least 1), capped at the device's largest
// texture side, or at 64 while that is not known (below 1).
int32_t QMX_ObjectTextureSide(int32_t Size, int32_t MaxTextureSize);

// Rebuilds Desc for a square object texture of Size (corrected in place to
// QMX_ObjectTextureSide): Format, a 2D texture on the default heap that
// passes may write as unordered-access view (and draw into when
// RenderTarget), with the not-multisampled sample description NoMSAA. True
// when anything the texture depends on changed: the side against Desc's
// height, the requested against the used mip count, the format or the
// render-target flag.
bool QMX_PrepareTextureSurfaceDesc(struct TQMX_Renderer_SurfaceDesc& Desc, int32_t& Size, int32_t RequestedMipCount,
                                   int32_t UsedMipCount, DXGI_FORMAT Format, bool RenderTarget, int32_t MaxTextureSize,
                                   const zelgpu::TGpuSampleDesc& NoMSAA);

// The colour an object is drawn with: its status's object colour (the
// colour commands' red, green and blue) with the draw's alpha, each in 0..1.
void QMX_ImageObjectDrawColor(const TMirevo_CompleteObjectDeviceStatus& Status, float Alpha, float (&Color)[4]);

// Render target 0's blend of an image object from its set-parameters record
// (the index lists of the set-parameters editor: write mask, colour and alpha
// factors, operations). An index outside its list takes the record's
// default. Logic operations and alpha-to-coverage have no counterpart in the
// heads' pass and are left out; the second-source factors (the shaders write
// one colour) stand for their first-source twins.
zelgpu::TGpuRenderTargetBlendDesc QMX_ImageObjectBlendDesc(const TQMX_SetParametersStatus& P);

// The depth test of a technique's draw from the set-parameters record:
// enabled with DepthTestEnabled, written unless the buffer is read-only, the
// comparison by the editor's list (never, always, less, greater, less or
// equal, greater or equal, equal, not equal; always for an unknown index).
void QMX_ImageObjectDepthState(const TQMX_SetParametersStatus& P, zelgpu::TGpuGraphicsPipelineStateDesc& G);

// The rasterizer of a technique's draw from the set-parameters record: the
// winding that faces the viewer and the fill (solid, wireframe, or the
// triangles' corners as points).
void QMX_ImageObjectRasterState(const TQMX_SetParametersStatus& P, zelgpu::TGpuGraphicsPipelineStateDesc& G);

// The samplers of a technique's draw (s0..s9, one per texture stage).
constexpr int32_t QMX_ImageObjectSamplers = 10;
// The sampler of texture stage Stage from the set-parameters record (the
// editor's lists of filters, address modes U and V and comparisons; W
// clamps; the anisotropy as it stands, at most 16) and the stage's mask
// configuration: the border colour clamped to 0..1, the mip LOD bias to
// -16..15.99, a maximum LOD of 0 or less not above the minimum gives the
// whole range, else the minimum is clamped to 0 and the maximum to the
// minimum and above. Indexes outside a list take linear filtering,
// clamping, or the comparison "never"; values that are no numbers count 0.
//
// Footprint (see QMX_ImageTileFootprint) lets the sampler filter more
// cheaply where that reads the same: an anisotropic filter over tiles whose
// pixels cover as many texels along one axis as along the other is the
// trilinear one (a footprint as long as it is wide takes one probe, at the
// level its size gives; where no pixel shrinks the tiles, that is one
// sample of the magnified level), and a linear or anisotropic one that
// reads every pixel at a texel's centre is the point one. Filters with a
// comparison or a minimum or maximum reduction, a LOD bias or a minimum LOD
// above 0 are kept as they are.
enum class TQMX_ImageTileFootprint {
    Any,            // stretched more along one axis than the other, seen at an angle, or not known
    Isotropic,      // every pixel's footprint as long as it is wide (shrunk or not), no perspective
    Unminified,     // as Isotropic, and no pixel covers more than one texel
    TexelForPixel,  // one texel a pixel, pixel centres on texel centres
    // Shrunk to half along the tiles' rows only, no perspective: one texel a
    // pixel along x with pixel centres on texel centres, two rows a pixel
    // with pixel centres between two rows (each pixel the mean of two texels).
    HalvedVertically,
};
zelgpu::TGpuSamplerDesc QMX_ImageObjectSamplerDesc(const TQMX_SetParametersStatus& P,
                                                   const TMirevo_MaskConfiguration& M, int Stage,
                                                   TQMX_ImageTileFootprint Footprint = TQMX_ImageTileFootprint::Any);
// Whether every sample through the sampler is made of the texture's own
// texels (so that the samples of an opaque texture are opaque): no
// comparison, and no border other than an opaque black or white one.
bool QMX_SamplerReadsTexelsOnly(const zelgpu::TGpuSamplerDesc& D);
// Writes the ten samplers of a draw into the first slots of Range (the
// objects' shader-visible sampler range); stage 0's with Stage0Footprint.
void QMX_WriteImageObjectSamplers(zelgpu::TGpuDevice& Device, TQMX_Renderer_D3D12_DescriptorHeapSlave& Range,
                                  const TQMX_SetParametersStatus& P, const TMirevo_FadeParametersStatus& F,
                                  TQMX_ImageTileFootprint Stage0Footprint = TQMX_ImageTileFootprint::Any);
// How the tiles of an image's mesh map onto the pixels of Viewport through
// the row-vector WorldViewProj: Count triangles (three vertices each, with
// the tile's texture coordinate tu, tv), tile n holding triangles
// n x PerTile .. (n + 1) x PerTile - 1 and TileSizes[n] texels (width,
// height). Any as soon as one vertex lies behind the camera or the depth
// divisor differs between vertices (a perspective view at an angle) or one
// triangle stretches its tile more along one axis than the other;
// Isotropic when one shrinks it evenly (more than one texel a pixel along
// both axes).
TQMX_ImageTileFootprint QMX_ImageTileFootprint(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, size_t PerTile,
                                               const std::vector<std::pair<uint32_t, uint32_t>>& TileSizes,
                                               const TD3DXMATRIX& WorldViewProj, const zelgpu::TGpuViewport& Viewport);

// A rectangle of tile Tile's texels (Source, level 0) that lands on the
// head's pixels from DestX, DestY on.
struct TQMX_ImageTileCopy {
    size_t Tile = 0;
    zelgpu::TGpuBox Source;
    uint32_t DestX = 0, DestY = 0;
};
// The copies that put into the head's pixels what a draw of the tiles
// (arguments as QMX_ImageTileFootprint's) writes where each pixel takes the
// texel under its centre as it is: every tile's triangles cover exactly one
// rectangle whose corners are whole pixels (each corner of a triangle a
// corner of it, and together they leave no part of it out), the tile's
// texels one a pixel, neither mirrored nor turned, all inside the tile, and
// nothing before the near or beyond the far plane. Viewport, whose corners
// must be whole pixels, and Clip (the scissor and the target's size) cut the
// rectangles; a tile that lands outside them gives no copy. False when the
// mesh does not map so (Copies then empty): the draw is needed.
bool QMX_ImageTileCopies(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, size_t PerTile,
                         const std::vector<std::pair<uint32_t, uint32_t>>& TileSizes, const TD3DXMATRIX& WorldViewProj,
                         const zelgpu::TGpuViewport& Viewport, const zelgpu::TGpuRect& Clip,
                         std::vector<TQMX_ImageTileCopy>& Copies);

// The object's shader render targets a pass writes as unordered-access
// views (the pass's UAV choice; targets made without unordered access are
// left out): cleared at their first use of the draw (Cleared, by array
// index), brought to the unordered-access state, their views placed at
// Base + their array index of Range (at most MaxUAVs). Gives the array
// indexes bound; after the pass's draw QMX_EndPassUAVs puts views of
// nothing back at their places and brings them to the shader-resource
// state for the passes that read them.
std::vector<size_t> QMX_BeginPassUAVs(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                                      const std::vector<TQMX_PassUAV>& UAVs,
                                      const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& Textures,
                                      TQMX_Renderer_D3D12_DescriptorHeapSlave& Range, int32_t Base, uint32_t MaxUAVs,
                                      std::vector<bool>& Cleared);
void QMX_EndPassUAVs(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                     const std::vector<std::unique_ptr<TQMX_Renderer_Texture>>& Textures,
                     TQMX_Renderer_D3D12_DescriptorHeapSlave& Range, int32_t Base, const std::vector<size_t>& Bound);

// What shaders read of a shader depth buffer: its DepthTexture, a float copy
// (the objects' samplers filter linearly, which depth formats need not
// allow), refreshed after each pass that drew into the buffer through
// Staging, a buffer of the copy's footprint (depth images copy only into
// buffers). Kept while the size stays; S_FALSE (no copy) for depth formats
// other than D32 and for multisampled buffers.
HRESULT QMX_MakeShaderDepthTexture(TQMX_D3D_Renderer& R, const QString& Name, TQMX_Renderer_DepthStencilSurface& Depth,
                                   std::shared_ptr<TQMX_Renderer_D3D12_Resource>& Staging);
void QMX_ReleaseShaderDepthTexture(TQMX_D3D_Renderer* R, TQMX_Renderer_DepthStencilSurface& Depth,
                                   std::shared_ptr<TQMX_Renderer_D3D12_Resource>& Staging);
// After a pass drew into Depth: the copy takes the buffer's depth and is
// left in the shader-resource state (the buffer in the copy-source state;
// its next pass brings it back to depth writing).
void QMX_CopyShaderDepthTexture(TQMX_D3D_Renderer& R, TQMX_D3D12_Renderer_CommandList* List,
                                TQMX_Renderer_DepthStencilSurface& Depth, TQMX_Renderer_D3D12_Resource* Staging);

struct TQMX_3DMesh_Vertex_NTB;

// The selection highlight's pulse at the frame's start time: the brightness
// with its second value, and the intensity of the frame drawn around the
// object. The visual output manager's selected object device pulses; any
// other highlighted object holds still (brighter while a light is shown).
struct TQMX_SelectionHighlightPulse {
    float Brightness = 0;
    float Second = 0;
    float Factor = 0;
};
TQMX_SelectionHighlightPulse QMX_SelectionHighlightPulse(bool ActuallySelected, bool LightHighlighted,
                                                         int64_t FrameBeginMS);

// The pixel rectangle (left, top, right, bottom) that Count vertices cover
// through the row-vector WorldViewProj in Viewport, clipped to it; false when
// no vertex lies in front of the camera or the rectangle is empty.
bool QMX_ProjectedPixelRect(const TQMX_3DMesh_Vertex_NTB* Vertices, size_t Count, const TD3DXMATRIX& WorldViewProj,
                            const zelgpu::TGpuViewport& Viewport, float Rect[4]);

// The root constants of a 3D-model object's draw (the model shader's 96 bytes).
struct TQMX_ModelObjectConstants {
    // The row-vector world-view-projection, row after row.
    float mWorldViewProj[16];
    float cColor[4];
    uint32_t NumVertices = 0;   // the deforming pass
    uint32_t Textured = 0;      // the draw samples t7
    uint32_t NumMaterials = 0;  // the draw's material colours at t8
    uint32_t Spare = 0;
};
static_assert(sizeof(TQMX_ModelObjectConstants) == 96);

class TQMX_ImageObjectDrawKit {
public:
    TQMX_ImageObjectDrawKit() = default;
    ~TQMX_ImageObjectDrawKit();
    TQMX_ImageObjectDrawKit(const TQMX_ImageObjectDrawKit&) = delete;
    TQMX_ImageObjectDrawKit& operator=(const TQMX_ImageObjectDrawKit&) = delete;

    // Binds the renderer's bound head target (with the head's depth buffer
    // where it has one) on its graphics list for this frame's draws; false when there is nothing to draw into (no
    // device, list or target) or the pipeline cannot be made (logged once).
    bool BeginHead(TQMX_D3D_Renderer& Renderer);
    // Binds Target (another object's render target, with Depth where it has
    // one of its size) instead, its whole size as viewport and scissor: the
    // objects that draw into it draw through slot 1 of their cameras.
    bool BeginTarget(TQMX_D3D_Renderer& Renderer, TQMX_Renderer_Surface* Target,
                     TQMX_Renderer_DepthStencilSurface* Depth);
    // The kit draws into an object's render target (BeginTarget), not a head.
    bool IntoRenderTarget() const { return FIntoRenderTarget; }
    // The surface and depth buffer the draws go into.
    TQMX_Renderer_Surface* TargetSurface() const { return FTargetSurface; }
    TQMX_Renderer_DepthStencilSurface* TargetDepthbuffer() const { return FTargetDepth; }
    // Hands the pipeline and root signature to the renderer's deferred
    // releaser (a new device, or the owner ends).
    void Release(TQMX_D3D_Renderer* Renderer);

    TQMX_D3D_Renderer* Renderer() const { return FRenderer; }
    zelgpu::TGpuGraphicsCommandList* List() const { return FList; }
    // Draws recorded since the last BeginHead.
    int DrawCount = 0;
    // Sets target and root signature once per head and the pipeline of
    // Blend when another one is bound; false when that pipeline cannot be
    // made (logged once per blend state).
    bool BindForDrawing(const zelgpu::TGpuRenderTargetBlendDesc& Blend);
    // Pipelines made so far (one per distinct blend state).
    size_t PipelineCount() const { return FPipelines.size(); }
    // Another pipeline was set on the list (a text object's letters): the
    // next image binds the mesh pass again.
    void Unbind() { FBound = false; }
    // The head's target and depth buffer as the mesh pass bound them are
    // still the list's (a frame drawn over the object kept them bound).
    bool TargetsBound() const { return FBound; }
    // Another pipeline and root signature were set while the head's target
    // stayed bound: the next image sets its own again without binding the
    // target anew (which would end the list's rendering of the head).
    void StateChanged() { FStateChanged = true; }
    // The bound head's target, its format and the scene viewport the pass
    // set before the objects draw.
    zelgpu::TGpuCpuDescriptorHandle TargetView() const { return FTarget; }
    zelgpu::TGpuFormat TargetFormat() const { return FFormat; }
    const zelgpu::TGpuViewport& Viewport() const { return FViewport; }
    // The bound head's depth buffer (its view null and its format unknown
    // without one) and the target's sample description.
    zelgpu::TGpuCpuDescriptorHandle DepthView() const { return FDepth; }
    zelgpu::TGpuFormat DepthFormat() const { return FDepthFormat; }
    const zelgpu::TGpuSampleDesc& Samples() const { return FSamples; }
    // Whether a later draw into the bound target may read its depth buffer
    // (a kit just begun assumes so); the scene pass clears it only for the
    // object after which no other can draw into the head, whose draw then
    // leaves the depth nothing reads unwritten (the frame's picture is the
    // same).
    void SetLaterDrawsReadDepth(bool Value) { FLaterDrawsReadDepth = Value; }
    bool LaterDrawsReadDepth() const { return FLaterDrawsReadDepth; }
    // 3D-model objects: binds the model pass (root constants of the model
    // shader, the texture table at t7, the material colours at t8 as a root
    // view, a linear sampler; made on first use for this device and format);
    // false when it cannot be made (logged once).
    bool BindModelPass();

private:
    bool begin(TQMX_D3D_Renderer& R, TQMX_Renderer_Surface* Target, TQMX_Renderer_DepthStencilSurface* Depth);
    TQMX_D3D_Renderer* FRenderer = nullptr;
    TQMX_Renderer_Surface* FTargetSurface = nullptr;
    TQMX_Renderer_DepthStencilSurface* FTargetDepth = nullptr;
    bool FIntoRenderTarget = false;
    zelgpu::TGpuGraphicsCommandList* FList = nullptr;
    zelgpu::TGpuDevice* FDevice = nullptr;
    zelgpu::TGpuFormat FFormat = zelgpu::GPU_FORMAT_UNKNOWN;
    zelgpu::TGpuFormat FDepthFormat = zelgpu::GPU_FORMAT_UNKNOWN;
    zelgpu::TGpuSampleDesc FSamples;
    zelgpu::TGpuCpuDescriptorHandle FDepth{};
    zelgpu::TGpuRootSignaturePtr FRootSignature;
    // By blend key (null: could not be made, logged); FBoundPipeline is the
    // one set on the list.
    std::map<uint64_t, zelgpu::TGpuPipelineStatePtr> FPipelines;
    zelgpu::TGpuPipelineState* FBoundPipeline = nullptr;
    zelgpu::TGpuRootSignaturePtr FModelRootSignature;
    zelgpu::TGpuPipelineStatePtr FModelPipeline;
    bool FModelFailureLogged = false;
    zelgpu::TGpuCpuDescriptorHandle FTarget{};
    zelgpu::TGpuViewport FViewport{};
    bool FBound = false;
    bool FStateChanged = false;
    bool FFailureLogged = false;
    bool FLaterDrawsReadDepth = true;
};
