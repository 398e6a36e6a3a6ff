// Acceleration-structure generators: sizes, instance descriptors and the
// refusal on a device without ray tracing.
#include "renderer/foundation/QMX_D3D_Renderer_DXR_RAS_Generator.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/TestLog.h"

#include <cstring>

using namespace zelgpu;
using zeltest::RendererGpuTest;

namespace {

// A driver that answers fixed prebuild sizes.
TQMX_DXR_PrebuildInfoQuery DXRFixedSizes(uint64_t Scratch, uint64_t Result) {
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
    EXPECT_EQ(blas.DebugName, QStringLiteral("Mesh.BLAS_Generator"));
    blas.PrebuildInfo = DXRFixedSizes(1000, 4000);
    uint64_t scratch = 0, result = 0;
    blas.ComputeASBufferSizes(nullptr, false, scratch, result);
    EXPECT_EQ(scratch, 1024u);
    EXPECT_EQ(result, 4096u);
    // Beyond 4 GiB nothing is cut to 32 bits.
    blas.PrebuildInfo = DXRFixedSizes(0x100000010ull, 0x200000001ull);
    blas.ComputeASBufferSizes(nullptr, true, scratch, result);
    EXPECT_EQ(scratch, 0x100000100ull);
    EXPECT_EQ(result, 0x200000100ull);
    EXPECT_EQ(blas.m_flags, GPU_RAYTRACING_AS_BUILD_FLAG_ALLOW_UPDATE);

    // A soft reset reuses the geometry entries.
    for (int i = 0; i < 3; ++i) blas.AddVertexBuffer(nullptr, 0, 3, 12, nullptr, 0, 0, nullptr, 0, true);
    const auto* first = blas.m_vertexBuffers.data();
    blas.Reset(false);
    for (int i = 0; i < 3; ++i) blas.AddVertexBuffer(nullptr, 16, 3, 12, nullptr, 0, 0, nullptr, 0, false);
    EXPECT_EQ(blas.m_vertexBuffers.data(), first);
    EXPECT_EQ(blas.m_vertexBuffers_Index, 2);
    EXPECT_EQ(blas.m_vertexBuffers[2].Triangles.IndexFormat, GPU_FORMAT_UNKNOWN);

    TQMX_Renderer_DXR_TLAS_Generator tlas;
    tlas.Init(QStringLiteral("Scene"));
    EXPECT_NE(tlas.GetBLAS_Generator_Actual(), nullptr);
    EXPECT_EQ(tlas.FBLAS_Index, 0);
    zeltest::LogCapture log;
    uint64_t descs = 1;
    tlas.ComputeASBufferSizes(nullptr, false, scratch, result, descs);
    EXPECT_EQ(descs, 0u);
    EXPECT_EQ(log.CountContaining(
                  QStringLiteral("Scene.TLAS_Generator.ComputeASBufferSizes() error: Length(m_instances) = 0")),
              1);
    tlas.PrebuildInfo = DXRFixedSizes(100, 200);
    for (uint32_t i = 0; i < 3; ++i) tlas.AddInstance(nullptr, nullptr, i, 0, 0);
    tlas.ComputeASBufferSizes(nullptr, false, scratch, result, descs);
    EXPECT_EQ(descs, 256u) << "three descriptors of 64 bytes";
}

TEST_F(RendererGpuTest, InstanceDescriptorsCarryTheStoredIDs) {
    ReopenWithoutRaytracing();
    zeltest::LogCapture log;
    TGpuResourcePtr blasResult, upload;
    ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Default}, 0, TGpuResourceDesc::Buffer(4096),
                                              GPU_RESOURCE_STATE_COMMON, nullptr, blasResult),
              S_OK);
    ASSERT_EQ(Device->CreateCommittedResource({TGpuHeapType::Upload}, 0, TGpuResourceDesc::Buffer(256),
                                              GPU_RESOURCE_STATE_GENERIC_READ, nullptr, upload),
              S_OK);
    TQMX_Renderer_DXR_TLAS_Generator tlas;
    tlas.Init(QStringLiteral("Scene"));
    TD3DXMATRIX m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    m.m[3][0] = 5;  // translation x in the row-major CPU matrix
    tlas.AddInstance(blasResult, &m, 42, 3, 0);
    tlas.AddInstance(blasResult, &m, 0x1234567, 0, 0);
    uint64_t scratch = 0, result = 0, descs = 0;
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
    EXPECT_EQ(d[0].InstanceID_Mask >> 24, 0xFFu);
    EXPECT_EQ(d[0].HitGroupIndex_Flags, 3u | (1u << 24));
    EXPECT_EQ(d[0].Transform[0][3], 5.0f) << "the transpose's first row ends in the translation";
    EXPECT_EQ(d[0].AccelerationStructure, blasResult->GetGPUVirtualAddress());
    EXPECT_EQ(d[1].InstanceID_Mask & 0xFFFFFFu, 0x234567u) << "24 bits of the ID";

    // On this device the sizes cannot be asked: 0, logged, nothing built.
    TQMX_Renderer_DXR_BLAS_Generator blas;
    blas.Init(QStringLiteral("Mesh"));
    blas.ComputeASBufferSizes(Device.get(), false, scratch, result);
    EXPECT_EQ(scratch, 0u);
    EXPECT_EQ(log.CountContaining(QStringLiteral("ray tracing is not supported by this device")), 1);
    EXPECT_FALSE(Device->SupportsRaytracing());
    EXPECT_FALSE(blas.Generate(nullptr, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(log.CountContaining(QStringLiteral("ComputeASBufferSizes needs to be called before Build")), 1);
    ReleaseAndNil_Interface(blasResult);
    ReleaseAndNil_Interface(upload);
    tlas.Reset(true, true);
    EXPECT_TRUE(PassFrames());
}
