#pragma once
// The GPU objects of the frame's composition step that the freeze screen and
// the black screen draw with: the freeze texture (the captured frame), the
// quad pipelines that blend it or black over the live picture, and their
// root signature, quad and view heap. Made on the render thread for the
// frame target's device, size and format; released with the device.

#include "platform/gpu/ZelGpu.h"

struct TQMX_ComposeObjects {
    zelgpu::TGpuDevice* Device = nullptr;
    zelgpu::TGpuFormat Format = zelgpu::GPU_FORMAT_UNKNOWN;
    uint32_t Width = 0, Height = 0;
    zelgpu::TGpuRootSignaturePtr RootSignature;
    zelgpu::TGpuPipelineStatePtr Textured, UnTextured;
    zelgpu::TGpuResourcePtr Quad;
    zelgpu::TGpuVertexBufferView QuadView;
    zelgpu::TGpuDescriptorHeapPtr ViewHeap;
    // The captured frame (made at a capture and released once its freeze
    // is over: no frame's memory is held while nothing is frozen), and
    // whether it holds one.
    zelgpu::TGpuResourcePtr FreezeTexture;
    zelgpu::TGpuResourceStates FreezeTextureState = zelgpu::GPU_RESOURCE_STATE_COPY_DEST;
    bool FreezeTextureFilled = false;
};

// Moves Resource from its tracked State to After on List (nothing when it is
// there already) and tracks the new state.
void ComposeTransition(zelgpu::TGpuGraphicsCommandList* List, zelgpu::TGpuResource* Resource,
                       zelgpu::TGpuResourceStates& State, zelgpu::TGpuResourceStates After);
