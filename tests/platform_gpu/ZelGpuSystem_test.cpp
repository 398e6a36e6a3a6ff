// Adapter list and version query of the GPU layer.
#include "platform/gpu/ZelGpu.h"

#include <gtest/gtest.h>

using namespace zelgpu;

// Checks that the version query, the adapter list and an opened device tell the same story. The
// tests take the adapter list as reference, open devices by default or by index, and compare the
// adapter description each device reports with the list. Tests that need a device are skipped when
// the list is empty.
TEST(GpuSystem, AdaptersAndVersionsAgreeWithTheDevice) {
    TGpuVersionInfo info;
    ASSERT_EQ(GpuQueryVersionInfo(info), GPU_S_OK);
    EXPECT_GE(GpuVersionMajor(info.InstanceVersion), 1u);
    const std::vector<TGpuAdapterDesc> adapters = GpuEnumerateAdapters();
    if (adapters.empty()) GTEST_SKIP() << "no Vulkan adapter on this machine";
    // Checked only after the skip, since a machine without adapters has no device version to
    // report.
    EXPECT_NE(info.HighestDeviceVersion, 0u);

    std::shared_ptr<TGpuDevice> device;
    ASSERT_EQ(TGpuDevice::Create({}, device), GPU_S_OK);
    const TGpuAdapterDesc used = device->GetAdapterDesc();
    bool listed = false;
    for (const TGpuAdapterDesc& a : adapters) {
        EXPECT_FALSE(a.Description.empty());
        // Vendor and device must match in the same entry; two equal cards would both match, which
        // is fine here.
        listed = listed || (a.DeviceId == used.DeviceId && a.VendorId == used.VendorId);
    }
    EXPECT_TRUE(listed);  // the device's adapter is one of the list
}

TEST(GpuSystem, TheChosenAdapterIsTheOneOpenedAndOneThatIsNotThereFallsBack) {
    const std::vector<TGpuAdapterDesc> adapters = GpuEnumerateAdapters();
    if (adapters.empty()) GTEST_SKIP() << "no Vulkan adapter on this machine";
    int opened = 0;
    for (int i = 0; i < int(adapters.size()); ++i) {
        TGpuDeviceOptions options;
        options.AdapterIndex = i;
        std::shared_ptr<TGpuDevice> device;
        // An adapter below the layer's Vulkan version is passed over.
        if (TGpuDevice::Create(options, device) != GPU_S_OK) continue;
        // Create may succeed by falling back to another adapter, so only a device that reports the
        // requested index is compared with that entry.
        if (device->GetAdapterIndex() != i) continue;
        ++opened;
        EXPECT_EQ(device->GetAdapterDesc().Description, adapters[size_t(i)].Description) << i;
        EXPECT_EQ(device->GetAdapterDesc().DeviceId, adapters[size_t(i)].DeviceId) << i;
    }
    // Without this the test would pass even if the loop had skipped every adapter.
    EXPECT_GE(opened, 1);
    // One past the end and a negative index: with two adapters that is 2 and -1, and both must
    // still open adapter 0 or 1.
    for (const int missing : {int(adapters.size()), -1}) {
        TGpuDeviceOptions options;
        options.AdapterIndex = missing;
        std::shared_ptr<TGpuDevice> device;
        ASSERT_EQ(TGpuDevice::Create(options, device), GPU_S_OK) << missing;
        EXPECT_GE(device->GetAdapterIndex(), 0);
        EXPECT_LT(device->GetAdapterIndex(), int(adapters.size()));
    }
}

// The list the version query read (handed to the enumeration right after it)
// is the one a new enumeration reads, in the same order.
TEST(GpuSystem, TheQueriedAdapterListIsTheEnumeratedOne) {
    TGpuVersionInfo info;
    // This has to run before the first enumeration, which is the call that can receive the list
    // read here.
    ASSERT_EQ(GpuQueryVersionInfo(info), GPU_S_OK);
    const std::vector<TGpuAdapterDesc> queried = GpuEnumerateAdapters();
    const std::vector<TGpuAdapterDesc> enumerated = GpuEnumerateAdapters();
    // A fatal check, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(queried.size(), enumerated.size());
    for (size_t i = 0; i < queried.size(); ++i) {
        EXPECT_EQ(queried[i].Description, enumerated[i].Description) << i;
        EXPECT_EQ(queried[i].VendorId, enumerated[i].VendorId) << i;
        EXPECT_EQ(queried[i].DeviceId, enumerated[i].DeviceId) << i;
        EXPECT_EQ(queried[i].IsSoftware, enumerated[i].IsSoftware) << i;
        EXPECT_EQ(queried[i].DedicatedVideoMemory, enumerated[i].DedicatedVideoMemory) << i;
    }
}
