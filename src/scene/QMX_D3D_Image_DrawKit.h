#pragma once
// What every image object draws with on one device and target format: the
// root signature (the object's constants, one tile view, the linear clamp
// sampler) and the alpha-blended pipeline of the mesh pass. Made on the
// render thread on first use and again for a new device or format; owned by
// whoever runs the scene pass (the visual output manager).

#include "platform/gpu/ZelGpu.h"
#include "renderer/foundation/QMX_Renderer_Math.h"

#include <cstdint>

class TQMX_D3D_Renderer;

// The root constants of an image object's draw (root parameter 0).
struct TQMX_ImageObjectConstants {
    // The row-vector world-view-projection, stored column after column.
    float mWorldViewProj[16];
    float cColor[4];
};
static_assert(sizeof(TQMX_ImageObjectConstants) == 80);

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
    // Hands the pipeline and root signature to the renderer's deferred
    // releaser (a new device, or the owner ends).
    void Release(TQMX_D3D_Renderer* Renderer);

    TQMX_D3D_Renderer* Renderer() const { return FRenderer; }
    zelgpu::TGpuGraphicsCommandList* List() const { return FList; }
    // Draws recorded since the last BeginHead.
    int DrawCount = 0;
    // Sets pipeline, root signature and target once per head.
    void BindForDrawing();
    // Another pipeline was set on the list (a text object's letters): the
    // next image binds the mesh pass again.
    void Unbind() { FBound = false; }
    // The bound head's target, its format and the scene viewport the pass
    // set before the objects draw.
    zelgpu::TGpuCpuDescriptorHandle TargetView() const { return FTarget; }
    zelgpu::TGpuFormat TargetFormat() const { return FFormat; }
    const zelgpu::TGpuViewport& Viewport() const { return FViewport; }
    // 3D-model objects: binds the model pass (root constants of the model
    // shader, the texture table at t7, the material colours at t8 as a root
    // view, a linear sampler; made on first use for this device and format);
    // false when it cannot be made (logged once).
    bool BindModelPass();

private:
    TQMX_D3D_Renderer* FRenderer = nullptr;
    zelgpu::TGpuGraphicsCommandList* FList = nullptr;
    zelgpu::TGpuDevice* FDevice = nullptr;
    zelgpu::TGpuFormat FFormat = zelgpu::GPU_FORMAT_UNKNOWN;
    zelgpu::TGpuFormat FDepthFormat = zelgpu::GPU_FORMAT_UNKNOWN;
    zelgpu::TGpuSampleDesc FSamples;
    zelgpu::TGpuCpuDescriptorHandle FDepth{};
    zelgpu::TGpuRootSignaturePtr FRootSignature;
    zelgpu::TGpuPipelineStatePtr FPipeline;
    zelgpu::TGpuRootSignaturePtr FModelRootSignature;
    zelgpu::TGpuPipelineStatePtr FModelPipeline;
    bool FModelFailureLogged = false;
    zelgpu::TGpuCpuDescriptorHandle FTarget{};
    zelgpu::TGpuViewport FViewport{};
    bool FBound = false;
    bool FFailureLogged = false;
};
