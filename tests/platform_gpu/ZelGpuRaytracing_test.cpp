// Ray tracing (validation layer on): acceleration structures over known
// triangles, a ray-tracing pipeline of three stages, shader tables of its
// identifiers and a dispatch whose picture is read back pixel by pixel:
// red where rays meet the first instance, green the second, blue where they
// miss; an update of the top level moves the instances; geometries of one
// bottom level move through their own transforms. A device without
// ray tracing refuses all of it with GPU_ERROR_UNSUPPORTED.
#include "platform_gpu/GpuTestDevice.h"
#include "platform_gpu/RayTracingPipeline.h"

#include "platform_gpu/shaders/RayTest_rchit.spv.h"
#include "platform_gpu/shaders/RayTest_rgen.spv.h"
#include "platform_gpu/shaders/RayTest_rmiss.spv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace zelgpu;

namespace {

// Adds mapping and one-shot submission to the device fixture. Since Run returns after the GPU has
// finished, a test can rewrite an upload buffer or read a result between two runs without further
// synchronisation.
class GpuRaytracingTest : public zeltest::GpuTest {
protected:
    // Leaves the resource mapped. The tests use it to fill upload buffers, and place() below calls
    // it again for a buffer that was mapped before.
    void* Mapped(const TGpuResourcePtr& R) {
        void* p = nullptr;
        EXPECT_EQ(R->Map(0, nullptr, &p), GPU_S_OK);
        return p;
    }
    // Runs what Record records on a direct queue and waits for it.
    void Run(const std::function<void(TGpuGraphicsCommandList&)>& Record) {
        // Queue, allocator, list and fence are new for each run, so the fence can start at 0 and
        // be signalled with 1 every time.
        auto queue = Queue(TGpuCommandListType::Direct);
        TGpuCommandAllocatorPtr allocator;
        ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator), GPU_S_OK);
        TGpuGraphicsCommandListPtr list;
        ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), GPU_S_OK);
        // A failed ASSERT inside the callback leaves just the callback: the list is still closed
        // and submitted, and the test goes on with a failure recorded. The same holds for a failed
        // ASSERT in Run itself, which returns to the test body.
        Record(*list);
        ASSERT_EQ(list->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {list.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        std::shared_ptr<TGpuFence> fence;
        ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
        ASSERT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
        // The locals above are released on return, so the wait has to come first. The limit is 60
        // s instead of the fixture's default of 10 s.
        ASSERT_TRUE(WaitFence(*fence, 1, 60000));
    }
};

// Side of the square picture in pixels. The target, the dispatch and Covers all use it, so the
// expected picture follows when it changes.
constexpr uint32_t kSize = 16;

// The triangle of the bottom level, and where an instance moved by X along
// x covers a pixel's centre (clearly inside, clearly outside or too near an
// edge to tell).
const float kTriangle[3][3] = {{-0.4f, -0.4f, 0.0f}, {0.4f, -0.4f, 0.0f}, {0.0f, 0.4f, 0.0f}};
// Edge means that no colour can be demanded, because rasterising rays and this float arithmetic
// may disagree that close to a border.
enum class TCover { Inside, Outside, Edge };
TCover Covers(float X, uint32_t Px, uint32_t Py) {
    // Maps the pixel centre to -1..1 and shifts it by -X into the triangle's own space. For X =
    // -0.5, pixel 3, 7 gives x = 3.5 / 16 * 2 - 1 + 0.5 = -0.0625 and y = -0.0625. Its distances
    // to the three edges are about 0.34, 0.26 and 0.15, so it is inside.
    const float x = (Px + 0.5f) / kSize * 2 - 1 - X, y = (Py + 0.5f) / kSize * 2 - 1;
    float least = 1e9f;
    bool inside = true;
    for (int e = 0; e < 3; ++e) {
        const float* a = kTriangle[e];
        const float* b = kTriangle[(e + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        // Signed distance to the edge's line, positive on the left of a to b. The corners run
        // counter-clockwise in x, y, so a point inside has three positive distances; a reversed
        // corner order would turn every answer round.
        const float d = (ex * (y - a[1]) - ey * (x - a[0])) / std::sqrt(ex * ex + ey * ey);
        inside = inside && d >= 0;
        least = std::min(least, std::fabs(d));
    }
    // Tested before inside, so that close points are left out on both sides of an edge. The
    // distance is to the endless line, so some points well off the triangle count as Edge too,
    // which costs a few judged pixels and no correctness. Pixels are 0.125 apart, so 0.02 is about
    // a sixth of a pixel.
    if (least < 0.02f) return TCover::Edge;
    return inside ? TCover::Inside : TCover::Outside;
}

// An instance of the design's 64-byte layout: a 3x4 row-major transform,
// ID and mask, hit-group contribution and flags, the bottom level's address.
struct TInstance {
    float Transform[3][4];
    uint32_t IdAndMask;
    uint32_t ContributionAndFlags;
    uint64_t AccelerationStructure;
};
// The structs are copied into GPU memory byte for byte, so the size must match exactly: 48 + 4 + 4
// + 8 = 64.
static_assert(sizeof(TInstance) == GPU_RAYTRACING_INSTANCE_DESC_SIZE);

// Builds an unrotated, unscaled instance moved by X and Z. The fourth column of the row-major
// transform holds the translation.
TInstance Instance(uint32_t Id, float X, float Z, uint64_t Blas) {
    TInstance i{};
    i.Transform[0][0] = i.Transform[1][1] = i.Transform[2][2] = 1;
    i.Transform[0][3] = X;
    i.Transform[2][3] = Z;
    // The ID takes the low 24 bits and the visibility mask the top 8, so ID 1 becomes 0xFF000001.
    // An ID of 2^24 or more would run into the mask.
    i.IdAndMask = Id | (0xFFu << 24);
    // The flags sit in the top 8 bits. The low 24 bits, the hit-group contribution, stay 0, so the
    // instances share the first hit record, the only one in the tables. With culling off the
    // triangle is hit from either side.
    i.ContributionAndFlags = GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE << 24;
    i.AccelerationStructure = Blas;
    return i;
}

// Runs two rounds over the same objects: build both levels, trace and check, then move the
// instances, update the top level, trace and check again. The second round passes only if the
// update really reached the structure the rays use.
TEST_F(GpuRaytracingTest, TracesKnownTrianglesAndTheirUpdate) {
    ASSERT_TRUE(Device->SupportsRaytracing()) << "the driver offers no ray tracing";
    const TGpuDeviceFeatures features = Device->GetFeatures();
    EXPECT_GT(features.ShaderGroupHandleSize, 0u);
    EXPECT_LE(features.ShaderGroupHandleSize, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES);
    // The shader tables are laid out with the layer's fixed alignments, so the device's own
    // alignments must divide them. If they did not, the records at 64 and 128 could start at
    // addresses the device rejects.
    EXPECT_EQ(GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT % features.ShaderGroupBaseAlignment, 0u);
    EXPECT_EQ(GPU_RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT % features.ShaderGroupHandleAlignment, 0u);

    // Geometry: three vertices, 16-bit indices.
    TGpuResourcePtr vertices = Buffer(TGpuHeapType::Upload, sizeof kTriangle, GPU_RESOURCE_STATE_GENERIC_READ);
    TGpuResourcePtr indices = Buffer(TGpuHeapType::Upload, 8, GPU_RESOURCE_STATE_GENERIC_READ);
    std::memcpy(Mapped(vertices), kTriangle, sizeof kTriangle);
    // The fourth index just fills the buffer to 8 bytes; IndexCount is 3, so it is not used.
    const uint16_t idx[4] = {0, 1, 2, 0};
    std::memcpy(Mapped(indices), idx, sizeof idx);
    TGpuRaytracingGeometryDesc geometry;
    geometry.Flags = 1;
    geometry.Triangles.VertexFormat = TGpuFormat(6);  // R32G32B32_FLOAT
    geometry.Triangles.VertexBufferStart = vertices->GetGPUVirtualAddress();
    geometry.Triangles.VertexBufferStride = 12;
    geometry.Triangles.VertexCount = 3;
    geometry.Triangles.IndexFormat = GPU_FORMAT_R16_UINT;
    geometry.Triangles.IndexBuffer = indices->GetGPUVirtualAddress();
    geometry.Triangles.IndexCount = 3;
    TGpuRaytracingASInputs bottom;
    bottom.NumDescs = 1;
    // Held by pointer: geometry has to stay alive and unchanged until the build is recorded, as
    // the sizes queried here hold for these inputs.
    bottom.pGeometryDescs = &geometry;
    TGpuRaytracingASPrebuildInfo bottomSizes;
    ASSERT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(bottom, bottomSizes), GPU_S_OK);
    EXPECT_GT(bottomSizes.ResultDataMaxSizeInBytes, 0u);
    EXPECT_EQ(bottomSizes.ResultDataMaxSizeInBytes % GPU_RAYTRACING_AS_BYTE_ALIGNMENT, 0u);
    TGpuResourcePtr blas = Buffer(TGpuHeapType::Default, bottomSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);

    // Two instances: ID 0 left and near, ID 1 right and farther.
    TGpuResourcePtr instances = Buffer(TGpuHeapType::Upload, 2 * sizeof(TInstance), GPU_RESOURCE_STATE_GENERIC_READ);
    // Rewrites both instances in the buffer the top level is built from. Call it only while no
    // submitted work reads that buffer; here Run has returned before the second call. The bottom
    // level's address is fixed when its buffer is created, so instances may name it before it is
    // built.
    const auto place = [&](float Left, float Right) {
        const TInstance two[2] = {Instance(0, Left, 0.0f, blas->GetGPUVirtualAddress()),
                                  Instance(1, Right, 1.0f, blas->GetGPUVirtualAddress())};
        std::memcpy(Mapped(instances), two, sizeof two);
    };
    place(-0.5f, 0.5f);
    TGpuRaytracingASInputs top;
    top.Type = TGpuRaytracingASType::TopLevel;
    // An update is allowed only on a structure that was built with this flag, and the flag belongs
    // in the size query too, so that the sizes fit both the build and the later update.
    top.Flags = GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE;
    top.NumDescs = 2;
    top.InstanceDescs = instances->GetGPUVirtualAddress();
    TGpuRaytracingASPrebuildInfo topSizes;
    ASSERT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(top, topSizes), GPU_S_OK);
    TGpuResourcePtr tlas = Buffer(TGpuHeapType::Default, topSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // One size that fits each use: scratch serves the bottom build and later the top level's
    // update, scratch2 the first top build.
    const uint64_t scratchBytes = std::max(
        {bottomSizes.ScratchDataSizeInBytes, topSizes.ScratchDataSizeInBytes, topSizes.UpdateScratchDataSizeInBytes});
    TGpuResourcePtr scratch = Buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    // Separate scratch memory keeps the two builds of the first command list from sharing a work
    // area.
    TGpuResourcePtr scratch2 = Buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);

    // The pipeline and its tables.
    const TGpuShaderBytecode stages[3] = {{ZEL_SPV_RayTest_rgen, sizeof ZEL_SPV_RayTest_rgen},
                                          {ZEL_SPV_RayTest_rmiss, sizeof ZEL_SPV_RayTest_rmiss},
                                          {ZEL_SPV_RayTest_rchit, sizeof ZEL_SPV_RayTest_rchit}};
    zeltest::TRayTestPipeline pipeline;
    std::string why;
    ASSERT_EQ(zeltest::MakeRayTestPipeline(*Device, stages, kSize, kSize, true, pipeline, why), GPU_S_OK) << why;
    const TGpuStateObjectPropertiesPtr props = pipeline.State->GetProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->GetShaderIdentifier("ClosestHit"), nullptr) << "a hit group's shader has no record of its own";
    // An unknown name gives null instead of an error; the helper relies on that to report a
    // missing identifier before it copies from it.
    EXPECT_EQ(props->GetShaderIdentifier("Unknown"), nullptr);
    EXPECT_EQ(pipeline.Tables->GetGPUVirtualAddress() % GPU_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT, 0u);
    const TGpuRootSignaturePtr& root = pipeline.Root;
    const TGpuStateObjectPtr& state = pipeline.State;
    const TGpuDispatchRaysDesc& rays = pipeline.Rays;

    // The picture and its views: the target at u0, the top level at t0.
    const TGpuResourceDesc targetDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, 1,
                                                                GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    TGpuResourcePtr target;
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, target),
              GPU_S_OK);
    TGpuDescriptorHeapPtr heap;
    // Two slots in the order of the root signature's ranges: the unordered-access view first, the
    // shader-resource view right after it. Swapping them would bind each view to the wrong kind of
    // register.
    ASSERT_EQ(Device->CreateDescriptorHeap(
                  {TGpuDescriptorHeapType::CbvSrvUav, 2, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0}, heap),
              GPU_S_OK);
    const uint32_t step = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    Device->CreateUnorderedAccessView(target.get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());
    TGpuShaderResourceViewDesc tlasView;
    tlasView.ViewDimension = TGpuViewDimension::RaytracingAccelerationStructure;
    // An acceleration structure is viewed through its address, so the resource argument below is
    // null. The view can be made before the build, because the address does not change.
    tlasView.Location = tlas->GetGPUVirtualAddress();
    Device->CreateShaderResourceView(nullptr, &tlasView,
                                     {heap->GetCPUDescriptorHandleForHeapStart().ptr + size_t(step)});
    TGpuPlacedSubresourceFootprint fp;
    uint64_t total = 0;
    Device->GetCopyableFootprints(targetDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuResourcePtr readback = Buffer(TGpuHeapType::Readback, total, GPU_RESOURCE_STATE_COPY_DEST);

    // Expects the target in the unordered-access state and leaves it there, so it can be recorded
    // once per round. It also leaves the picture in the readback buffer, which check reads after
    // Run.
    const auto trace = [&](TGpuGraphicsCommandList& List) {
        TGpuDescriptorHeap* heaps[] = {heap.get()};
        List.SetDescriptorHeaps(1, heaps);
        List.SetComputeRootSignature(root.get());
        // The table refers to the heap set above, so the heap has to be set first.
        List.SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
        ASSERT_EQ(List.SetPipelineState1(state.get()), GPU_S_OK);
        ASSERT_EQ(List.DispatchRays(rays), GPU_S_OK);
        // Makes the rays' writes finish and become visible before the copy reads the target.
        TGpuResourceTransitionBarrier toCopy{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                             GPU_RESOURCE_STATE_UNORDERED_ACCESS, GPU_RESOURCE_STATE_COPY_SOURCE};
        List.ResourceBarrier(1, &toCopy);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        List.CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
        // Back to the state the next trace, and the view in the heap, expect.
        TGpuResourceTransitionBarrier toWrite{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                              GPU_RESOURCE_STATE_COPY_SOURCE, GPU_RESOURCE_STATE_UNORDERED_ACCESS};
        List.ResourceBarrier(1, &toWrite);
    };
    // Every pixel: red over the near instance, green over the far one only,
    // blue elsewhere (pixels at an edge are not judged).
    const auto check = [&](float Left, float Right) {
        void* p = nullptr;
        ASSERT_EQ(readback->Map(0, nullptr, &p), GPU_S_OK);
        // Counts the compared pixels, so that a change which sends nearly everything to Edge
        // cannot pass unnoticed: more than 128 of the 256 must be judged.
        int judged = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const TCover near = Covers(Left, x, y), far = Covers(Right, x, y);
                // A pixel inside the near triangle is red whatever the far one does, so the far
                // edge matters only where the near triangle is missed.
                if (near == TCover::Edge || (near == TCover::Outside && far == TCover::Edge)) continue;
                const std::array<uint8_t, 4> want = near == TCover::Inside  ? std::array<uint8_t, 4>{255, 0, 0, 255}
                                                    : far == TCover::Inside ? std::array<uint8_t, 4>{0, 255, 0, 255}
                                                                            : std::array<uint8_t, 4>{0, 0, 255, 255};
                // Rows are RowPitch bytes apart, which may be more than the 64 bytes of 16 pixels.
                // Pixel 3, 2 starts at Offset + 2 * RowPitch + 12.
                const uint8_t* px = static_cast<const uint8_t*>(p) + fp.Offset + y * fp.Footprint.RowPitch + x * 4;
                EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), want) << "pixel " << x << ", " << y;
                ++judged;
            }
        readback->Unmap(0, nullptr);
        EXPECT_GT(judged, int(kSize * kSize / 2));
    };

    Run([&](TGpuGraphicsCommandList& List) {
        ASSERT_EQ(List.BuildRaytracingAccelerationStructure(bottom, blas->GetGPUVirtualAddress(),
                                                            scratch->GetGPUVirtualAddress(), 0),
                  GPU_S_OK);
        // The top build reads the bottom level, so the bottom build's writes must be complete
        // first. Null names no single resource.
        List.UAVBarrier(nullptr);
        ASSERT_EQ(List.BuildRaytracingAccelerationStructure(top, tlas->GetGPUVirtualAddress(),
                                                            scratch2->GetGPUVirtualAddress(), 0),
                  GPU_S_OK);
        trace(List);
    });
    check(-0.5f, 0.5f);

    // The instances swap sides; the top level is updated in place.
    place(0.5f, -0.5f);
    // A copy of the first inputs with one flag added: an update needs the same instance count and
    // the same other flags as the build it starts from.
    TGpuRaytracingASInputs update = top;
    update.Flags |= GPU_RAYTRACING_AS_BUILD_FLAG_PERFORM_UPDATE;
    // Source and destination are the same address, so the structure is changed in place and the
    // view in the heap stays valid. The bottom level is not rebuilt, since only the instances'
    // transforms changed.
    Run([&](TGpuGraphicsCommandList& List) {
        ASSERT_EQ(
            List.BuildRaytracingAccelerationStructure(update, tlas->GetGPUVirtualAddress(),
                                                      scratch->GetGPUVirtualAddress(), tlas->GetGPUVirtualAddress()),
            GPU_S_OK);
        trace(List);
    });
    // ID 0 is now on the right, so red and green must have changed sides.
    check(0.5f, -0.5f);
}

// One bottom level of two geometries over the same triangle (32-bit
// indexes into a longer vertex buffer, as a font's merged letters are),
// each through its own 3x4 transform from a transform buffer: the rays
// meet the triangle at both places and miss elsewhere.
TEST_F(GpuRaytracingTest, GeometriesMoveThroughTheirTransforms) {
    ASSERT_TRUE(Device->SupportsRaytracing()) << "the driver offers no ray tracing";
    // The triangle behind three unused vertices; indexes 3..5 after one unused.
    float mesh[6][3] = {};
    // Unused vertices and the unused first index make offsets count. If the offset of the index
    // buffer were ignored, the indexes 0, 3, 4 would give a triangle from the origin to the two
    // lower corners, and pixels in the upper half would come out blue.
    std::memcpy(mesh[3], kTriangle, sizeof kTriangle);
    TGpuResourcePtr vertices = Buffer(TGpuHeapType::Upload, sizeof mesh, GPU_RESOURCE_STATE_GENERIC_READ);
    std::memcpy(Mapped(vertices), mesh, sizeof mesh);
    const uint32_t idx[4] = {0, 3, 4, 5};
    TGpuResourcePtr indices = Buffer(TGpuHeapType::Upload, sizeof idx, GPU_RESOURCE_STATE_GENERIC_READ);
    std::memcpy(Mapped(indices), idx, sizeof idx);
    // Row-major 3x4 matrices: elements 3, 7 and 11 are the translation, here (-0.5, 0, 0) and
    // (0.5, 0, 1).
    const float transforms[2][12] = {{1, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 1}};
    TGpuResourcePtr transformBuffer = Buffer(TGpuHeapType::Upload, sizeof transforms, GPU_RESOURCE_STATE_GENERIC_READ);
    std::memcpy(Mapped(transformBuffer), transforms, sizeof transforms);
    TGpuRaytracingGeometryDesc geometries[2];
    for (int g = 0; g < 2; ++g) {
        TGpuRaytracingGeometryDesc& d = geometries[g];
        d.Flags = 1;
        d.Triangles.VertexFormat = TGpuFormat(6);  // R32G32B32_FLOAT
        d.Triangles.VertexBufferStart = vertices->GetGPUVirtualAddress();
        d.Triangles.VertexBufferStride = 12;
        // Counts the vertices the indexes may reach, not the ones used: the highest index is 5, so
        // 6 are needed although three are drawn.
        d.Triangles.VertexCount = 6;
        d.Triangles.IndexFormat = GPU_FORMAT_R32_UINT;
        // Skips one 32-bit index, so the build reads 3, 4, 5.
        d.Triangles.IndexBuffer = indices->GetGPUVirtualAddress() + 4;
        d.Triangles.IndexCount = 3;
        // A transform is 12 floats or 48 bytes, so the second geometry reads from byte 48.
        d.Triangles.Transform3x4 = transformBuffer->GetGPUVirtualAddress() + uint64_t(g) * 48;
    }
    TGpuRaytracingASInputs bottom;
    bottom.NumDescs = 2;
    bottom.pGeometryDescs = geometries;
    TGpuRaytracingASPrebuildInfo bottomSizes;
    ASSERT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(bottom, bottomSizes), GPU_S_OK);
    TGpuResourcePtr blas = Buffer(TGpuHeapType::Default, bottomSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    TGpuResourcePtr instances = Buffer(TGpuHeapType::Upload, sizeof(TInstance), GPU_RESOURCE_STATE_GENERIC_READ);
    // The one instance does not move anything, so the two places in the picture can come only from
    // the geometries' transforms.
    const TInstance one = Instance(0, 0.0f, 0.0f, blas->GetGPUVirtualAddress());
    std::memcpy(Mapped(instances), &one, sizeof one);
    TGpuRaytracingASInputs top;
    top.Type = TGpuRaytracingASType::TopLevel;
    top.NumDescs = 1;
    top.InstanceDescs = instances->GetGPUVirtualAddress();
    TGpuRaytracingASPrebuildInfo topSizes;
    ASSERT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(top, topSizes), GPU_S_OK);
    TGpuResourcePtr tlas = Buffer(TGpuHeapType::Default, topSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // No update follows here, so the update scratch size does not count.
    const uint64_t scratchBytes = std::max(bottomSizes.ScratchDataSizeInBytes, topSizes.ScratchDataSizeInBytes);
    TGpuResourcePtr scratch = Buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    TGpuResourcePtr scratch2 = Buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);

    const TGpuShaderBytecode stages[3] = {{ZEL_SPV_RayTest_rgen, sizeof ZEL_SPV_RayTest_rgen},
                                          {ZEL_SPV_RayTest_rmiss, sizeof ZEL_SPV_RayTest_rmiss},
                                          {ZEL_SPV_RayTest_rchit, sizeof ZEL_SPV_RayTest_rchit}};
    zeltest::TRayTestPipeline pipeline;
    std::string why;
    // The shaders are those of the first test: the colour tells instances apart, not geometries,
    // and both triangles therefore come out red.
    ASSERT_EQ(zeltest::MakeRayTestPipeline(*Device, stages, kSize, kSize, true, pipeline, why), GPU_S_OK) << why;
    const TGpuResourceDesc targetDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, 1,
                                                                GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    TGpuResourcePtr target;
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, target),
              GPU_S_OK);
    TGpuDescriptorHeapPtr heap;
    ASSERT_EQ(Device->CreateDescriptorHeap(
                  {TGpuDescriptorHeapType::CbvSrvUav, 2, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0}, heap),
              GPU_S_OK);
    const uint32_t step = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    Device->CreateUnorderedAccessView(target.get(), nullptr, heap->GetCPUDescriptorHandleForHeapStart());
    TGpuShaderResourceViewDesc tlasView;
    tlasView.ViewDimension = TGpuViewDimension::RaytracingAccelerationStructure;
    tlasView.Location = tlas->GetGPUVirtualAddress();
    Device->CreateShaderResourceView(nullptr, &tlasView,
                                     {heap->GetCPUDescriptorHandleForHeapStart().ptr + size_t(step)});
    TGpuPlacedSubresourceFootprint fp;
    uint64_t total = 0;
    Device->GetCopyableFootprints(targetDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuResourcePtr readback = Buffer(TGpuHeapType::Readback, total, GPU_RESOURCE_STATE_COPY_DEST);
    Run([&](TGpuGraphicsCommandList& List) {
        ASSERT_EQ(List.BuildRaytracingAccelerationStructure(bottom, blas->GetGPUVirtualAddress(),
                                                            scratch->GetGPUVirtualAddress(), 0),
                  GPU_S_OK);
        List.UAVBarrier(nullptr);
        ASSERT_EQ(List.BuildRaytracingAccelerationStructure(top, tlas->GetGPUVirtualAddress(),
                                                            scratch2->GetGPUVirtualAddress(), 0),
                  GPU_S_OK);
        // The rays read the top level built just above, so its writes must be complete before the
        // dispatch.
        List.UAVBarrier(nullptr);
        TGpuDescriptorHeap* heaps[] = {heap.get()};
        List.SetDescriptorHeaps(1, heaps);
        List.SetComputeRootSignature(pipeline.Root.get());
        List.SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
        ASSERT_EQ(List.SetPipelineState1(pipeline.State.get()), GPU_S_OK);
        ASSERT_EQ(List.DispatchRays(pipeline.Rays), GPU_S_OK);
        // The target is not turned back afterwards, because this test traces once.
        TGpuResourceTransitionBarrier toCopy{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                             GPU_RESOURCE_STATE_UNORDERED_ACCESS, GPU_RESOURCE_STATE_COPY_SOURCE};
        List.ResourceBarrier(1, &toCopy);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        List.CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
    });
    void* p = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &p), GPU_S_OK);
    // Hits and misses are counted apart, so a picture judged in one colour only cannot pass.
    int hits = 0, misses = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const TCover left = Covers(-0.5f, x, y), right = Covers(0.5f, x, y);
            // The triangles span about -0.9 to -0.1 and 0.1 to 0.9 in x, so they do not overlap
            // and a pixel lies in at most one of them. Pixels near either outline are left out.
            if (left == TCover::Edge || right == TCover::Edge) continue;
            const bool hit = left == TCover::Inside || right == TCover::Inside;
            const uint8_t* px = static_cast<const uint8_t*>(p) + fp.Offset + y * fp.Footprint.RowPitch + x * 4;
            // Instance 0: red where a ray meets either geometry.
            const std::array<uint8_t, 4> want =
                hit ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), want) << "pixel " << x << ", " << y;
            (hit ? hits : misses)++;
        }
    readback->Unmap(0, nullptr);
    EXPECT_GT(hits, 8);
    EXPECT_GT(misses, 8);
}

// Builds that cannot be made are refused and record nothing.
TEST_F(GpuRaytracingTest, BadBuildsAndPipelinesAreRefused) {
    ASSERT_TRUE(Device->SupportsRaytracing());
    TGpuRaytracingASInputs inputs;
    inputs.NumDescs = 1;  // geometries missing
    TGpuRaytracingASPrebuildInfo info;
    // The size query already refuses a count without descriptions, before any memory would be
    // reserved for the build.
    EXPECT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(inputs, info), GPU_E_INVALIDARG);
    TGpuStateObjectDesc empty;
    TGpuStateObjectPtr state;
    std::string why;
    EXPECT_EQ(Device->CreateStateObject(empty, state, &why), GPU_E_INVALIDARG);
    // The text is compared exactly, so rewording the message in the layer means changing it here
    // too.
    EXPECT_EQ(why, "no global root signature");
    EXPECT_EQ(state, nullptr);
    // Run closes and submits the list after the refused calls. Had one of them recorded something
    // broken, Close, the submission or a validation message at teardown would fail the test.
    Run([&](TGpuGraphicsCommandList& List) {
        EXPECT_EQ(List.BuildRaytracingAccelerationStructure(inputs, 0, 0, 0), GPU_E_INVALIDARG);
        EXPECT_EQ(List.SetPipelineState1(nullptr), GPU_E_INVALIDARG);
        TGpuDispatchRaysDesc rays;
        // A size of one ray rules out an empty dispatch as the reason for the refusal.
        rays.Width = rays.Height = rays.Depth = 1;
        EXPECT_EQ(List.DispatchRays(rays), GPU_E_INVALIDARG) << "no pipeline set";
    });
    // Copy lists build nothing.
    TGpuResourcePtr buffer = Buffer(TGpuHeapType::Default, 1 << 16, GPU_RESOURCE_STATE_COMMON);
    TGpuCommandAllocatorPtr allocator;
    ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Copy, allocator), GPU_S_OK);
    TGpuGraphicsCommandListPtr copy;
    ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Copy, allocator.get(), nullptr, copy), GPU_S_OK);
    TGpuRaytracingASInputs top;
    top.Type = TGpuRaytracingASType::TopLevel;
    EXPECT_EQ(copy->BuildRaytracingAccelerationStructure(top, buffer->GetGPUVirtualAddress(),
                                                         buffer->GetGPUVirtualAddress() + 0x8000, 0),
              GPU_E_INVALIDARG);
    // The list is closed but not submitted; closing shows that the refusal left it intact.
    EXPECT_EQ(copy->Close(), GPU_S_OK);
}

// SetUp has already opened a device with ray tracing, which is replaced here. Messages from both
// devices go into the same log and count against this test.
TEST_F(GpuRaytracingTest, ADeviceWithoutRayTracingRefusesPipelinesAndDispatch) {
    ReopenWithoutRaytracing();
    ASSERT_FALSE(Device->SupportsRaytracing());
    EXPECT_EQ(Device->GetFeatures().ShaderGroupHandleSize, 0u);
    // The description holds a single subobject and no root signature. On a device with ray tracing
    // a missing root signature gives GPU_E_INVALIDARG, so the code expected here shows that
    // support is checked first.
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
    // A marker value: the query must set it to 0 even though it fails, so a caller that ignores
    // the result does not allocate from a stale size.
    info.ScratchDataSizeInBytes = 7;
    EXPECT_EQ(Device->GetRaytracingAccelerationStructurePrebuildInfo(inputs, info), GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(info.ScratchDataSizeInBytes, 0u);

    // The list stays usable: it closes and runs after the refused calls.
    Run([&](TGpuGraphicsCommandList& List) {
        // The same null pipeline gives GPU_E_INVALIDARG where ray tracing exists; here the missing
        // support takes precedence over the bad argument.
        EXPECT_EQ(List.SetPipelineState1(nullptr), GPU_ERROR_UNSUPPORTED);
        TGpuDispatchRaysDesc rays;
        rays.Width = rays.Height = rays.Depth = 1;
        EXPECT_EQ(List.DispatchRays(rays), GPU_ERROR_UNSUPPORTED);
        // The inputs name three instances but no address for them, and both target addresses are
        // 0; the answer is still the missing support.
        EXPECT_EQ(List.BuildRaytracingAccelerationStructure(inputs, 0, 0, 0), GPU_ERROR_UNSUPPORTED);
    });
}

}  // namespace
