// Ray tracing on a device without it: pipelines, pipeline binding, dispatch
// and acceleration-structure sizes and builds are refused with
// GPU_ERROR_UNSUPPORTED and nothing is recorded.
#include "platform_gpu/GpuTestDevice.h"

using namespace zelgpu;

namespace {

class GpuRaytracingTest : public zeltest::GpuTest {};

TEST_F(GpuRaytracingTest, ADeviceWithoutRayTracingRefusesPipelinesAndDispatch) {
    ASSERT_FALSE(Device->SupportsRaytracing());
    TGpuRaytracingShaderConfig config{32, 8};
    TGpuStateSubobject sub{TGpuStateSubobjectType::RaytracingShaderConfig, &config};
    TGpuStateObjectDesc desc;
    desc.NumSubobjects = 1;
    desc.pSubobjects = &sub;
    TGpuStateObjectPtr state;
    EXPECT_EQ(Device->CreateStateObject(desc, state), GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(state, nullptr);

    TGpuRaytracingASInputs inputs;
    inputs.Type = TGpuRaytracingASType::TopLevel;
    inputs.NumDescs = 3;
    TGpuRaytracingASPrebuildInfo info;
    info.ScratchDataSizeInBytes = 7;
    EXPECT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(inputs, info), GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(info.ScratchDataSizeInBytes, 0u);

    // The list stays usable: it closes and runs after the refused calls.
    TGpuCommandAllocatorPtr allocator;
    ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator), GPU_S_OK);
    TGpuGraphicsCommandListPtr list;
    ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), GPU_S_OK);
    EXPECT_EQ(list->SetPipelineState1(nullptr), GPU_ERROR_UNSUPPORTED);
    TGpuDispatchRaysDesc rays;
    rays.Width = rays.Height = rays.Depth = 1;
    EXPECT_EQ(list->DispatchRays(rays), GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(list->BuildRaytracingAccelerationStructure(inputs, 0, 0, 0), GPU_ERROR_UNSUPPORTED);
    ASSERT_EQ(list->Close(), GPU_S_OK);
    auto queue = Queue(TGpuCommandListType::Direct);
    TGpuGraphicsCommandList* lists[] = {list.get()};
    EXPECT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
    EXPECT_EQ(Device->WaitIdle(), GPU_S_OK);
}

}  // namespace
