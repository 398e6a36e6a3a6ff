// Ray tracing against rasterisation on the GPU layer's device.
//
// A scene of 10,000 small triangles scattered over the frame at depths from
// 0 to 1 (one bottom-level structure, one instance) is traced at 1920x1080,
// one ray per pixel along +z (closest hit red, miss blue), and the same
// triangles are drawn into a 1920x1080 target with depth testing in the same
// run. Each is timed over whole frames (recorded, executed, waited for on the
// fence); the acceleration-structure build is timed once on its own.
//
//   raytrace_bench [frames]      (default 1: a traced frame takes seconds on the CPU driver)
// Prints "rays/s", "raster frames/s" and the line
// "ratio trace/raster = <traced frames/s> / <raster frames/s> = <ratio>".

#include "BenchPrograms.h"

#include "platform/gpu/ZelGpu.h"

#include "bench/shaders/Raster_frag.spv.h"
#include "bench/shaders/Raster_vert.spv.h"
#include "platform_gpu/RayTracingPipeline.h"
#include "platform_gpu/shaders/RayTest_rchit.spv.h"
#include "platform_gpu/shaders/RayTest_rgen.spv.h"
#include "platform_gpu/shaders/RayTest_rmiss.spv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace zelgpu;

namespace raytrace_bench {

namespace {

// One ray per pixel makes 1920 x 1080 = 2,073,600 rays a frame. The ray-tracing output, the render
// target and the depth buffer take their size from here, so both ways fill equally many pixels.
constexpr uint32_t kWidth = 1920, kHeight = 1080, kTriangles = 10000;

// The device, its queue and the fence that Run waits on. Main fills the three handles before the
// first call of Buffer or Run, since both use them unchecked.
struct TGpu {
    TGpuDevicePtr Device;
    TGpuCommandQueuePtr Queue;
    std::shared_ptr<TGpuFence> Fence;
    // The last fence value signalled. It starts at 0 like the fence itself and only grows, so a
    // wait cannot be met by an earlier run.
    uint64_t Value = 0;

    // In this program Upload buffers are filled by the CPU through Mapped, while Default buffers
    // are written by the GPU alone. State is the state the buffer starts in, and no transition is
    // recorded later.
    TGpuResourcePtr Buffer(TGpuHeapType Heap, uint64_t Bytes, TGpuResourceStates State) {
        TGpuHeapProperties heap;
        heap.Type = Heap;
        TGpuResourcePtr r;
        Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(Bytes), State, nullptr, r);
        return r;
    }
    // Records, runs and waits; the seconds it took.
    double Run(const std::function<void(TGpuGraphicsCommandList&)>& Record) {
        // The clock starts before the allocator and list are made, so their creation, the
        // recording and the submission count towards the time, not just the GPU's work.
        const auto start = std::chrono::steady_clock::now();
        TGpuCommandAllocatorPtr allocator;
        TGpuGraphicsCommandListPtr list;
        if (GpuFailed(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator)) ||
            GpuFailed(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list)))
            return -1;
        Record(*list);
        list->Close();
        TGpuGraphicsCommandList* lists[] = {list.get()};
        Queue->ExecuteCommandLists(1, lists);
        // The signal is queued behind the list, so the fence reaches the new value only once the
        // list's work is done. The first run waits for 1, the second for 2.
        Queue->Signal(Fence.get(), ++Value);
        TGpuEvent done;
        // Waiting before the return also keeps the allocator and the list, both locals, alive
        // while the GPU executes them.
        Fence->SetEventOnCompletion(Value, &done);
        if (!done.Wait(600000)) return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// The mapping stays open after the call. Each caller copies its data in at once, before the list
// that reads the buffer is submitted.
void* Mapped(const TGpuResourcePtr& R) {
    void* p = nullptr;
    R->Map(0, nullptr, &p);
    return p;
}

}  // namespace

int Main(int argc, char** argv) {
    // Text that is no number gives 0 from atoi and is raised to 1, as are negative counts, so the
    // timed loop runs at least once and the rates have a time to divide by.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Declared before all resources, views and pipelines, so it is destroyed after them and the
    // device outlives what was made from it.
    TGpu gpu;
    if (GpuFailed(TGpuDevice::Create({}, gpu.Device))) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    if (!gpu.Device->SupportsRaytracing()) {
        std::fprintf(stderr, "the device has no ray tracing\n");
        return 1;
    }
    gpu.Device->CreateCommandQueue({}, gpu.Queue);
    gpu.Device->CreateFence(0, 0, gpu.Fence);
    std::printf("device: %s\n", gpu.Device->GetAdapterDesc().Description.c_str());

    // The scene: triangles of about 2 % of the frame's width, anywhere.
    std::mt19937 random(113);
    // Positions cover -1 to 1, a frame 2 units wide. The size is half a triangle's width: 0.01 to
    // 0.03 gives widths of 0.02 to 0.06, or 1 to 3 % of the frame. The fixed seed repeats the same
    // scene on each run.
    std::uniform_real_distribution<float> at(-1.0f, 1.0f), depth(0.0f, 1.0f), size(0.01f, 0.03f);
    std::vector<float> vertices;
    vertices.reserve(kTriangles * 9);
    for (uint32_t t = 0; t < kTriangles; ++t) {
        const float x = at(random), y = at(random), z = depth(random), s = size(random);
        // Left corner, right corner and tip share one z, so the triangle lies parallel to the
        // screen. With x = y = 0 and s = 0.02 the corners are (-0.02, -0.02), (0.02, -0.02) and
        // (0, 0.02). Near a border, part of it can fall outside the frame.
        const float tri[9] = {x - s, y - s, z, x + s, y - s, z, x, y + s, z};
        vertices.insert(vertices.end(), tri, tri + 9);
    }
    const uint64_t vertexBytes = vertices.size() * sizeof(float);
    // The acceleration-structure build and the raster draw both read this one buffer, which is
    // what makes the two scenes identical. It holds 10,000 x 9 floats, 360,000 bytes.
    TGpuResourcePtr vertexBuffer = gpu.Buffer(TGpuHeapType::Upload, vertexBytes, GPU_RESOURCE_STATE_GENERIC_READ);
    std::memcpy(Mapped(vertexBuffer), vertices.data(), vertexBytes);

    // Acceleration structures.
    TGpuRaytracingGeometryDesc geometry;
    geometry.Flags = 1;
    geometry.Triangles.VertexFormat = TGpuFormat(6);  // R32G32B32_FLOAT
    geometry.Triangles.VertexBufferStart = vertexBuffer->GetGPUVirtualAddress();
    // Three packed floats per vertex. No index buffer is given, so each run of three vertices is
    // one triangle.
    geometry.Triangles.VertexBufferStride = 12;
    geometry.Triangles.VertexCount = kTriangles * 3;
    TGpuRaytracingASInputs bottom;
    bottom.NumDescs = 1;
    bottom.pGeometryDescs = &geometry;
    TGpuRaytracingASPrebuildInfo bottomSizes, topSizes;
    // The sizes must be known before the result and scratch buffers can be made. The result size
    // is an upper bound.
    gpu.Device->GetRaytracingAccelerationStructurePrebuildInfo(bottom, bottomSizes);
    TGpuResourcePtr blas = gpu.Buffer(TGpuHeapType::Default, bottomSizes.ResultDataMaxSizeInBytes,
                                      GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    TGpuResourcePtr instance =
        gpu.Buffer(TGpuHeapType::Upload, GPU_RAYTRACING_INSTANCE_DESC_SIZE, GPU_RESOURCE_STATE_GENERIC_READ);
    {
        // The first twelve floats are a 3x4 identity matrix, so the instance keeps the coordinates
        // the raster pass draws. The last four are placeholders for the words below.
        float desc[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        // The top byte of the first word is the instance mask, here all bits set. The top byte of
        // the second holds the flags, which let rays hit triangles from either side. The last two
        // words take the 64-bit address of the bottom level.
        uint32_t words[4] = {0xFFu << 24, GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE << 24, 0, 0};
        const uint64_t address = blas->GetGPUVirtualAddress();
        std::memcpy(&words[2], &address, 8);
        // Copied as bytes, because assigning the integers to floats would convert their values and
        // destroy the bit patterns.
        std::memcpy(desc + 12, words, 16);
        std::memcpy(Mapped(instance), desc, sizeof desc);
    }
    TGpuRaytracingASInputs top;
    top.Type = TGpuRaytracingASType::TopLevel;
    top.NumDescs = 1;
    // Only the address of the bottom level is stored in the instance, so this can be set up before
    // that structure has been built.
    top.InstanceDescs = instance->GetGPUVirtualAddress();
    gpu.Device->GetRaytracingAccelerationStructurePrebuildInfo(top, topSizes);
    TGpuResourcePtr tlas = gpu.Buffer(TGpuHeapType::Default, topSizes.ResultDataMaxSizeInBytes,
                                      GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // Both builds share one scratch buffer, sized for the larger of the two. That works only
    // because the barrier between them keeps them from overlapping.
    TGpuResourcePtr scratch =
        gpu.Buffer(TGpuHeapType::Default, std::max(bottomSizes.ScratchDataSizeInBytes, topSizes.ScratchDataSizeInBytes),
                   GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    const double build = gpu.Run([&](TGpuGraphicsCommandList& L) {
        L.BuildRaytracingAccelerationStructure(bottom, blas->GetGPUVirtualAddress(), scratch->GetGPUVirtualAddress(),
                                               0);
        // The top-level build reads the finished bottom level and reuses its scratch memory.
        // Without this barrier the two builds could run at the same time. A null resource covers
        // all unordered accesses.
        L.UAVBarrier(nullptr);
        L.BuildRaytracingAccelerationStructure(top, tlas->GetGPUVirtualAddress(), scratch->GetGPUVirtualAddress(), 0);
    });
    std::printf("build of %u triangles: %.1f ms\n", kTriangles, build * 1e3);

    // The ray-tracing pipeline and its tables; the raster pipeline's root.
    const TGpuShaderBytecode stages[3] = {{ZEL_SPV_RayTest_rgen, sizeof ZEL_SPV_RayTest_rgen},
                                          {ZEL_SPV_RayTest_rmiss, sizeof ZEL_SPV_RayTest_rmiss},
                                          {ZEL_SPV_RayTest_rchit, sizeof ZEL_SPV_RayTest_rchit}};
    zeltest::TRayTestPipeline pipeline;
    std::string why;
    if (GpuFailed(zeltest::MakeRayTestPipeline(*gpu.Device, stages, kWidth, kHeight, true, pipeline, why))) {
        std::fprintf(stderr, "no ray-tracing pipeline: %s\n", why.c_str());
        return 1;
    }
    // These are references into pipeline, and the trace lambda uses them, so pipeline has to live
    // until the last traced frame.
    const TGpuRootSignaturePtr& traceRoot = pipeline.Root;
    const TGpuStateObjectPtr& state = pipeline.State;
    const TGpuDispatchRaysDesc& rays = pipeline.Rays;
    TGpuRootSignaturePtr rasterRoot;
    TGpuRootSignatureDesc rasterRootDesc;
    // The raster root has no parameters, as the draw binds nothing but vertices. The flag is what
    // permits the pipeline's input layout.
    rasterRootDesc.Flags = GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    gpu.Device->CreateRootSignature(rasterRootDesc, rasterRoot);

    const TGpuResourceDesc storageDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, 1, 1,
                                                                 GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    const TGpuResourceDesc targetDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, 1, 1,
                                                                GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    const TGpuResourceDesc depthDesc = TGpuResourceDesc::Tex2D(TGpuFormat(40), kWidth, kHeight, 1, 1,
                                                               GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);  // D32_FLOAT
    TGpuResourcePtr traced, target, depthBuffer;
    // Each texture is created in the state its pass uses and stays there, so neither trace nor
    // draw records a transition.
    gpu.Device->CreateCommittedResource({}, 0, storageDesc, GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, traced);
    gpu.Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target);
    gpu.Device->CreateCommittedResource({}, 0, depthDesc, GPU_RESOURCE_STATE_DEPTH_WRITE, nullptr, depthBuffer);
    if (!traced || !target || !depthBuffer) {
        std::fprintf(stderr, "no targets\n");
        return 1;
    }
    TGpuDescriptorHeapPtr heap, rtvHeap, dsvHeap;
    // Two slots bound as one table: the output image first, the top-level structure second. Only
    // this heap is shader visible, since the target and depth views are used through CPU handles.
    gpu.Device->CreateDescriptorHeap({TGpuDescriptorHeapType::CbvSrvUav, 2, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0},
                                     heap);
    gpu.Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, rtvHeap);
    gpu.Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Dsv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, dsvHeap);
    gpu.Device->CreateUnorderedAccessView(traced.get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());
    TGpuShaderResourceViewDesc tlasView;
    tlasView.ViewDimension = TGpuViewDimension::RaytracingAccelerationStructure;
    tlasView.Location = tlas->GetGPUVirtualAddress();
    // The resource is null because an acceleration structure is named by the address in the view.
    // The handle is the heap start plus one increment, the second slot.
    gpu.Device->CreateShaderResourceView(
        nullptr, &tlasView,
        {heap->GetCPUDescriptorHandleForHeapStart().ptr +
         size_t(gpu.Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav))});
    const TGpuCpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    const TGpuCpuDescriptorHandle dsv = dsvHeap->GetCPUDescriptorHandleForHeapStart();
    gpu.Device->CreateRenderTargetView(target.get(), nullptr, rtv);
    gpu.Device->CreateDepthStencilView(depthBuffer.get(), nullptr, dsv);

    // The raster pipeline of the same triangles.
    const TGpuInputElementDesc position{"POSITION", 0, TGpuFormat(6)};
    TGpuGraphicsPipelineStateDesc rasterDesc;
    rasterDesc.pRootSignature = rasterRoot.get();
    rasterDesc.VS = {ZEL_SPV_Raster_vert, sizeof ZEL_SPV_Raster_vert};
    rasterDesc.PS = {ZEL_SPV_Raster_frag, sizeof ZEL_SPV_Raster_frag};
    rasterDesc.InputLayout = {&position, 1};
    // Testing and writing are both needed for nearer triangles to hide farther ones in any draw
    // order, the counterpart of the closest hit in the traced frame.
    rasterDesc.DepthEnable = rasterDesc.DepthWrite = true;
    rasterDesc.NumRenderTargets = 1;
    // The colour and depth formats must agree with those of target and depthBuffer above; change
    // them together.
    rasterDesc.RTVFormats[0] = GPU_FORMAT_R8G8B8A8_UNORM;
    rasterDesc.DSVFormat = TGpuFormat(40);
    TGpuPipelineStatePtr raster;
    if (GpuFailed(gpu.Device->CreateGraphicsPipelineState(rasterDesc, raster, &why))) {
        std::fprintf(stderr, "no raster pipeline: %s\n", why.c_str());
        return 1;
    }
    const TGpuVertexBufferView vertexView{vertexBuffer->GetGPUVirtualAddress(), uint32_t(vertexBytes), 12};

    // The heap is set before the table, whose handle points into it. Ray tracing takes its
    // bindings from the compute root signature, not the graphics one.
    const auto trace = [&](TGpuGraphicsCommandList& L) {
        TGpuDescriptorHeap* heaps[] = {heap.get()};
        L.SetDescriptorHeaps(1, heaps);
        L.SetComputeRootSignature(traceRoot.get());
        L.SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
        L.SetPipelineState1(state.get());
        L.DispatchRays(rays);
    };
    // Clearing to blue gives uncovered pixels the colour of a missed ray. Depth is cleared to 1,
    // the far end of the triangles' range. Both clears are part of the timed frame.
    const auto draw = [&](TGpuGraphicsCommandList& L) {
        const float blue[4] = {0, 0, 1, 1};
        L.ClearRenderTargetView(rtv, blue, 0, nullptr);
        L.ClearDepthStencilView(dsv, 1, 1.0f, 0, 0, nullptr);
        L.SetPipelineState(raster.get());
        L.SetGraphicsRootSignature(rasterRoot.get());
        const TGpuViewport viewport{0, 0, float(kWidth), float(kHeight), 0, 1};
        L.RSSetViewports(1, &viewport);
        L.OMSetRenderTargets(1, &rtv, false, &dsv);
        L.IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
        L.IASetVertexBuffers(0, 1, &vertexView);
        L.DrawInstanced(kTriangles * 3, 1, 0, 0);
    };
    // One raster frame first (its pipeline warm; the ray-tracing pipeline is
    // compiled when made), then the timed frames.
    gpu.Run(draw);
    double traceSeconds = 0, rasterSeconds = 0;
    // Traced and drawn frames alternate, so a change in the machine's load during the run falls on
    // both sums.
    for (int f = 0; f < frames; ++f) {
        traceSeconds += gpu.Run(trace);
        rasterSeconds += gpu.Run(draw);
    }
    // For example, 2 frames traced in 4 s give 0.5 frames/s, printed as 2000 ms a frame and about
    // 1.04 Mrays/s.
    const double traceFps = frames / traceSeconds, rasterFps = frames / rasterSeconds;
    std::printf("traced %dx%d, %u triangles: %.1f ms a frame, %.2f Mrays/s (rays/s %.0f)\n", kWidth, kHeight,
                kTriangles, 1e3 / traceFps, traceFps * kWidth * kHeight / 1e6, traceFps * kWidth * kHeight);
    std::printf("raster %dx%d, %u triangles: %.1f ms a frame, %.2f Mpixels/s (raster frames/s %.2f)\n", kWidth, kHeight,
                kTriangles, 1e3 / rasterFps, rasterFps * kWidth * kHeight / 1e6, rasterFps);
    // A ratio below 1 means tracing is slower: 0.5 traced against 100 drawn frames/s gives 0.005.
    std::printf("ratio trace/raster = %.3f frames/s / %.3f frames/s = %.3f\n", traceFps, rasterFps,
                traceFps / rasterFps);
    // The device must be idle before the locals, and the GPU objects they hold, are released at
    // the return.
    gpu.Device->WaitIdle();
    return 0;
}

}  // namespace raytrace_bench

ZEL_BENCH_PROGRAM(raytrace_bench);
