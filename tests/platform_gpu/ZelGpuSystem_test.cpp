// Adapter list and version query of the GPU layer.
#include "platform/gpu/ZelGpu.h"

#include <gtest/gtest.h>

using namespace zelgpu;

TEST(GpuSystem, AdaptersAndVersionsAgreeWithTheDevice) {
    TGpuVersionInfo info;
    ASSERT_EQ(GpuQueryVersionInfo(info), GPU_S_OK);
    EXPECT_GE(GpuVersionMajor(info.InstanceVersion), 1u);
    const std::vector<TGpuAdapterDesc> adapters = GpuEnumerateAdapters();
    if (adapters.empty()) GTEST_SKIP() << "no Vulkan adapter on this machine";
    EXPECT_NE(info.HighestDeviceVersion, 0u);

    std::shared_ptr<TGpuDevice> device;
    ASSERT_EQ(TGpuDevice::Create({}, device), GPU_S_OK);
    const TGpuAdapterDesc used = device->GetAdapterDesc();
    bool listed = false;
    for (const TGpuAdapterDesc& a : adapters) {
        EXPECT_FALSE(a.Description.empty());
        listed = listed || (a.DeviceId == used.DeviceId && a.VendorId == used.VendorId);
    }
    EXPECT_TRUE(listed);  // the device's adapter is one of the list
}
