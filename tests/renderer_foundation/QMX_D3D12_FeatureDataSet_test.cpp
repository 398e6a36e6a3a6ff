// The device feature record, filled from a real (lavapipe) device.

#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/RendererGpuTest.h"

namespace {

class FeatureDataSet : public zeltest::RendererGpuTest {};

TEST_F(FeatureDataSet, WithoutDeviceEverythingIsZero) {
    TQMX_D3D12_FeatureDataSet set;
    set.Options.ResourceBindingTier = 3;
    set.Options5.RaytracingTier = 10;
    EXPECT_EQ(QMX_D3D12_FeatureDataSet_Fill(nullptr, set), E_FAIL);
    EXPECT_EQ(set.Options.ResourceBindingTier, 0);
    EXPECT_EQ(set.Options5.RaytracingTier, 0);
    EXPECT_EQ(set.FeatureLevels.MaxSupportedFeatureLevel, 0);
}

TEST_F(FeatureDataSet, FollowsWhatTheDeviceReports) {
    const zelgpu::TGpuDeviceFeatures f = Device->GetFeatures();
    EXPECT_GE(zelgpu::GpuVersionMinor(f.ApiVersion), 3u);
    TQMX_D3D12_FeatureDataSet set;
    ASSERT_EQ(QMX_D3D12_FeatureDataSet_Fill(Device.get(), set), S_OK);

    EXPECT_GE(set.FeatureLevels.MaxSupportedFeatureLevel, 0xb000);
    EXPECT_LE(set.FeatureLevels.MaxSupportedFeatureLevel, 0xc000);
    EXPECT_GE(set.ShaderModel.HighestShaderModel, 0x51);
    EXPECT_EQ(set.Options.DoublePrecisionFloatShaderOps, f.ShaderFloat64);
    EXPECT_EQ(set.Options1.Int64ShaderOps, f.ShaderInt64);
    EXPECT_EQ(set.Options2.DepthBoundsTestSupported, f.DepthBounds);
    // Wave sizes are powers of two, the smallest first.
    EXPECT_GT(set.Options1.WaveLaneCountMin, 0u);
    EXPECT_LE(set.Options1.WaveLaneCountMin, set.Options1.WaveLaneCountMax);
    EXPECT_EQ(set.Options1.WaveLaneCountMax & (set.Options1.WaveLaneCountMax - 1), 0u);
    EXPECT_EQ(set.Options5.RaytracingTier, Device->SupportsRaytracing() ? 10 : 0);

    // Binding tier 3 and level 12_0 only with descriptor indexing (and, for
    // 12_0, logic operations and typed loads), whichever driver runs.
    EXPECT_EQ(set.Options.ResourceBindingTier, f.DescriptorIndexing ? 3 : 1);
    const bool level12 = f.LogicOp && f.DescriptorIndexing && f.StorageImageExtendedFormats;
    EXPECT_EQ(set.FeatureLevels.MaxSupportedFeatureLevel == 0xc000, level12);
    EXPECT_EQ(set.Options1.WaveOps, f.SubgroupOperations);

    if (Device->GetAdapterDesc().IsSoftware) {
        // The CPU driver: 64-bit integers and wave operations in shaders.
        EXPECT_TRUE(set.Options1.Int64ShaderOps);
        EXPECT_TRUE(set.Options1.WaveOps);
    }
}

}  // namespace
