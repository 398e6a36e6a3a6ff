// Acceleration-structure generators: sizes, instance descriptors and the
// refusal on a device without ray tracing.
#include "renderer_foundation/QMX_D3D_Renderer_DXR_RAS_Generator.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

#include <cstring>

using namespace zelgpu;
using zeltest::RendererGpuTest;

namespace {

// A driver that answers fixed prebuild sizes.
TQMX_DXR_PrebuildInfoQuery DXRFixedSizes(uint64_t Scratch, uint64_t Result) {
    // The sizes are captured by value because the returned function outlives this call. It ignores
    // its inputs, so tests can use it without a device or real geometry.
    return [=](const TGpuRaytracingASInputs&, TGpuRaytracingASPrebuildInfo& Info) {
        Info.ScratchDataSizeInBytes = Scratch;
        Info.ResultDataMaxSizeInBytes = Result;
        return S_OK;
    };
}

}  // namespace

TEST(DXRGenerators, SizesAreAlignedAndStay64Bit) {
    TQMX_Renderer_DXR_BLAS_Generator blas;
    blas.Init(QStringLiteral("Mesh"));
    // The suffix becomes part of the name that the generator puts into its log messages.
    EXPECT_EQ(blas.DebugName, QStringLiteral("Mesh.BLAS_Generator"));
    blas.PrebuildInfo = DXRFixedSizes(1000, 4000);
    uint64_t scratch = 0, result = 0;
    blas.ComputeASBufferSizes(nullptr, false, scratch, result);
    // Sizes are rounded up to a multiple of 256: 1000 becomes 1024 and 4000 becomes 4096.
    EXPECT_EQ(scratch, 1024u);
    EXPECT_EQ(result, 4096u);
    // Beyond 4 GiB nothing is cut to 32 bits.
    blas.PrebuildInfo = DXRFixedSizes(0x100000010ull, 0x200000001ull);
    blas.ComputeASBufferSizes(nullptr, true, scratch, result);
    // Rounding 0x100000010 up to 256 bytes gives 0x100000100. A 32-bit step on the way would leave
    // only 0x100.
    EXPECT_EQ(scratch, 0x100000100ull);
    EXPECT_EQ(result, 0x200000100ull);
    // The second argument, true this time, asks for a structure that can be updated later, and the
    // generator remembers that in its flags.
    EXPECT_EQ(blas.m_flags, GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE);

    // A soft reset reuses the geometry entries.
    for (int i = 0; i < 3; ++i) blas.AddVertexBuffer(nullptr, 0, 3, 12, nullptr, 0, 0, nullptr, 0, true);
    // The address of the first entry tells whether the array was kept, since a newly allocated one
    // would normally lie elsewhere.
    const auto* first = blas.m_vertexBuffers.data();
    blas.Reset(false);
    for (int i = 0; i < 3; ++i) blas.AddVertexBuffer(nullptr, 16, 3, 12, nullptr, 0, 0, nullptr, 0, false);
    EXPECT_EQ(blas.m_vertexBuffers.data(), first);
    // This is the position of the last entry in use, not a count: after three calls it is 2.
    EXPECT_EQ(blas.m_vertexBuffers_Index, 2);
    // No index buffer was given, so the triangles must be marked as having no index format.
    EXPECT_EQ(blas.m_vertexBuffers[2].Triangles.IndexFormat, GPU_FORMAT_UNKNOWN);

    TQMX_Renderer_DXR_TLAS_Generator tlas;
    tlas.Init(QStringLiteral("Scene"));
    EXPECT_NE(tlas.GetBLAS_Generator_Actual(), nullptr);
    EXPECT_EQ(tlas.FBLAS_Index, 0);
    zeltest::LogCapture log;
    // Starts at 1 so that the 0 for an empty scene is seen to be written.
    uint64_t descs = 1;
    tlas.ComputeASBufferSizes(nullptr, false, scratch, result, descs);
    EXPECT_EQ(descs, 0u);
    EXPECT_EQ(log.CountContaining(
                  QStringLiteral("Scene.TLAS_Generator.ComputeASBufferSizes() error: Length(m_instances) = 0")),
              1);
    tlas.PrebuildInfo = DXRFixedSizes(100, 200);
    // Only the number of instances matters for the sizes, so null structures and matrices will do
    // here.
    for (uint32_t i = 0; i < 3; ++i) tlas.AddInstance(nullptr, nullptr, i, 0, 0);
    tlas.ComputeASBufferSizes(nullptr, false, scratch, result, descs);
    // 3 * 64 is 192, rounded up to 256.
    EXPECT_EQ(descs, 256u) << "three descriptors of 64 bytes";
}

TEST_F(RendererGpuTest, InstanceDescriptorsCarryTheStoredIDs) {
    // The device is reopened without ray tracing so that Generate has to refuse the build while
    // its descriptor writing can still be checked.
    ReopenWithoutRaytracing();
    zeltest::LogCapture log;
    TGpuResourcePtr blasResult, upload;
    // Never built into a structure: the buffer only supplies a real GPU address for the
    // descriptors.
    ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Default}, 0, TGpuResourceDesc::Buffer(4096),
                                              GPU_RESOURCE_STATE_COMMON, nullptr, blasResult),
              S_OK);
    // Two descriptors of 64 bytes take 128, and 256 is that size after rounding up.
    ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(256),
                                              GPU_RESOURCE_STATE_GENERIC_READ, nullptr, upload),
              S_OK);
    TQMX_Renderer_DXR_TLAS_Generator tlas;
    tlas.Init(QStringLiteral("Scene"));
    TD3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    m.m[3][0] = 5;  // translation x in the row-major CPU matrix
    tlas.AddInstance(blasResult, &m, 42, 3, 0);
    // This ID needs 25 bits, one more than its field holds, so the top bit must not spill into the
    // mask above it.
    tlas.AddInstance(blasResult, &m, 0x1234567, 0, 0);
    uint64_t scratch = 0, result = 0, descs = 0;
    // The fixed answers replace the driver, which could not give sizes on this device, so that
    // Generate gets as far as the descriptors.
    tlas.PrebuildInfo = DXRFixedSizes(100, 200);
    tlas.ComputeASBufferSizes(Device.get(), false, scratch, result, descs);

    // Without ray tracing the build is refused, the descriptors are written.
    EXPECT_FALSE(tlas.Generate(nullptr, nullptr, nullptr, upload.get(), false, nullptr));
    void* p = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &p), S_OK);
    TQMX_DXR_InstanceDesc d[2];
    std::memcpy(d, p, sizeof(d));
    upload->Unmap(0, nullptr);
    EXPECT_EQ(d[0].InstanceID_Mask & 0xFFFFFFu, 42u);
    // The ID and the visibility mask share one word, with the mask in the top 8 bits. 0xFF keeps
    // the instance visible to rays of every non-zero mask.
    EXPECT_EQ(d[0].InstanceID_Mask >> 24, 0xFFu);
    // Packed the same way: the hit group index 3 in the low 24 bits and the flags, here 1, above
    // them.
    EXPECT_EQ(d[0].HitGroupIndex_Flags, 3u | (1u << 24));
    EXPECT_EQ(d[0].Transform[0][3], 5.0f) << "the transpose's first row ends in the translation";
    EXPECT_EQ(d[0].AccelerationStructure, blasResult->GetGPUVirtualAddress());
    EXPECT_EQ(d[1].InstanceID_Mask & 0xFFFFFFu, 0x234567u) << "24 bits of the ID";

    // On this device the sizes cannot be asked: 0, logged, nothing built.
    TQMX_Renderer_DXR_BLAS_Generator blas;
    blas.Init(QStringLiteral("Mesh"));
    // No PrebuildInfo is set here, so the question goes to the device itself.
    blas.ComputeASBufferSizes(Device.get(), false, scratch, result);
    EXPECT_EQ(scratch, 0u);
    EXPECT_EQ(log.CountContaining(QStringLiteral("ray tracing is not supported by this device")), 1);
    EXPECT_FALSE(Device->SupportsRaytracing());
    // The failed query left no usable sizes, so Generate behaves as if they had never been
    // computed.
    EXPECT_FALSE(blas.Generate(nullptr, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(log.CountContaining(QStringLiteral("ComputeASBufferSizes needs to be called before Build")), 1);
    ReleaseAndNil_Interface(blasResult);
    ReleaseAndNil_Interface(upload);
    tlas.Reset(true, true);
    EXPECT_TRUE(PassFrames());
}

// On a device with ray tracing the generators size their structures by the
// driver and record builds and updates that run (validation layer on).
TEST_F(RendererGpuTest, TheGeneratorsBuildAndUpdateOnADeviceWithRayTracing) {
    ASSERT_TRUE(Device->SupportsRaytracing());
    const auto buffer = [&](TGpuHeapType Heap, uint64_t Bytes, TGpuResourceStates State) {
        TGpuResourcePtr r;
        // EXPECT and not ASSERT, because a googletest ASSERT returns void and cannot stand in a
        // lambda that returns a value.
        EXPECT_EQ(Device->CreateCommittedResource({Heap}, 0, TGpuResourceDesc::Buffer(Bytes), State, nullptr, r), S_OK);
        return r;
    };
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    TGpuResourcePtr vertices = buffer(TGpuHeapType::Upload, sizeof triangle, GPU_RESOURCE_STATE_GENERIC_READ);
    void* p = nullptr;
    ASSERT_EQ(vertices->Map(0, nullptr, &p), S_OK);
    std::memcpy(p, triangle, sizeof triangle);
    vertices->Unmap(0, nullptr);

    TQMX_Renderer_DXR_BLAS_Generator blas;
    blas.Init(QStringLiteral("Mesh"));
    // Three vertices at a stride of 12 bytes, three floats each, which is all of the 36-byte
    // buffer.
    blas.AddVertexBuffer(vertices.get(), 0, 3, 12, nullptr, 0, 0, nullptr, 0, true);
    uint64_t blasScratch = 0, blasResult = 0;
    blas.ComputeASBufferSizes(Device.get(), false, blasScratch, blasResult);
    EXPECT_GT(blasResult, 0u);
    EXPECT_EQ(blasResult % GPU_RAYTRACING_AS_BYTE_ALIGNMENT, 0u);
    TGpuResourcePtr blasBuffer =
        buffer(TGpuHeapType::Default, blasResult, GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // One scratch buffer serves both generators. It has at least 64 KiB, and the assertion on
    // tlasScratch below makes sure that this is enough for the top level too.
    TGpuResourcePtr scratch =
        buffer(TGpuHeapType::Default, std::max<uint64_t>(blasScratch, 1 << 16), GPU_RESOURCE_STATE_UNORDERED_ACCESS);

    TQMX_Renderer_DXR_TLAS_Generator tlas;
    tlas.Init(QStringLiteral("Scene"));
    TD3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    tlas.AddInstance(blasBuffer, &m, 7, 0, 0);
    uint64_t tlasScratch = 0, tlasResult = 0, descs = 0;
    // Updates must be allowed from the first build on: ray tracing refuses to update a structure
    // that was built without that flag.
    tlas.ComputeASBufferSizes(Device.get(), true, tlasScratch, tlasResult, descs);
    EXPECT_GT(tlasResult, 0u);
    ASSERT_LE(tlasScratch, uint64_t(1) << 16);
    TGpuResourcePtr tlasBuffer =
        buffer(TGpuHeapType::Default, tlasResult, GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    TGpuResourcePtr instances = buffer(TGpuHeapType::Upload, descs, GPU_RESOURCE_STATE_GENERIC_READ);

    auto queue = Queue(TGpuCommandListType::Direct);
    // The order matters, because the second pass updates the structure that the first one built.
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "build");
        TGpuCommandAllocatorPtr allocator;
        ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator), S_OK);
        TGpuGraphicsCommandListPtr list;
        ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), S_OK);
        // Recorded ahead of the top level, which refers to this structure by its address. It does
        // not change afterwards, so the update pass leaves it out.
        if (!update) EXPECT_TRUE(blas.Generate(list.get(), scratch.get(), blasBuffer.get(), false, nullptr));
        // An update may move an instance but not change their number, so only the translation
        // differs, by 2 along x.
        m.m[3][0] = update ? 2.0f : 0.0f;
        // Without the reset AddInstance would add a second instance to the one already there.
        tlas.Reset(false, false);
        tlas.AddInstance(blasBuffer, &m, 7, 0, 0);
        tlas.ComputeASBufferSizes(Device.get(), true, tlasScratch, tlasResult, descs);
        // The update names the same buffer as source and destination, which means in place. A
        // first build has no source and passes null.
        EXPECT_TRUE(tlas.Generate(list.get(), scratch.get(), tlasBuffer.get(), instances.get(), update,
                                  update ? tlasBuffer.get() : nullptr));
        ASSERT_EQ(list->Close(), S_OK);
        TGpuGraphicsCommandList* lists[] = {list.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), S_OK);
        // The next pass rewrites the instance buffer from the CPU, and this pass's allocator and
        // list are destroyed here, so the GPU must be done with all of them.
        ASSERT_EQ(Device->WaitIdle(), S_OK);
    }
    ReleaseAndNil_Interface(blasBuffer);
    ReleaseAndNil_Interface(tlasBuffer);
    ReleaseAndNil_Interface(instances);
    tlas.Reset(true, true);
    EXPECT_TRUE(PassFrames());
}
