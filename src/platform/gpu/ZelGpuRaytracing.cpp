// Ray-tracing pipelines and dispatch. The layer's devices have no ray
// tracing (the CPU driver offers none), so every call answers
// GPU_ERROR_UNSUPPORTED and records nothing; the renderer then keeps its
// ray-traced passes off.

#include "platform/gpu/ZelGpu.h"

namespace zelgpu {

HRESULT TGpuDevice::CreateStateObject(const TGpuStateObjectDesc&, TGpuStateObjectPtr& StateObject) {
    StateObject.reset();
    return GPU_ERROR_UNSUPPORTED;
}

HRESULT TGpuGraphicsCommandList::SetPipelineState1(TGpuStateObject*) { return GPU_ERROR_UNSUPPORTED; }

HRESULT TGpuGraphicsCommandList::DispatchRays(const TGpuDispatchRaysDesc&) { return GPU_ERROR_UNSUPPORTED; }

}  // namespace zelgpu
