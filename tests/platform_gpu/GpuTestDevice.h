#pragma once
// A GPU device with the Vulkan validation layer on, for tests. Every message
// the layer reports (warning or error) fails the test that caused it; the
// check runs after the test's objects and the device are gone, so messages
// about destruction count too.

#include "platform/gpu/ZelGpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeltest {

struct GpuMessages {
    std::mutex Lock;
    std::vector<std::string> Texts;
};

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override { OpenDevice(DeviceRaytracing); }
    // Closes the device and opens it again as one without ray tracing (the
    // path of devices that have none).
    void ReopenWithoutRaytracing() {
        if (Device) Device->WaitIdle();
        Device.reset();
        OpenDevice(false);
    }
    void OpenDevice(bool Raytracing) {
        zelgpu::TGpuDeviceOptions options;
        options.EnableValidation = true;
        options.Raytracing = Raytracing;
        auto messages = Messages;
        options.DebugMessage = [messages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        const zelgpu::HRESULT hr = zelgpu::TGpuDevice::Create(options, Device);
        ASSERT_EQ(hr, zelgpu::GPU_S_OK) << "no Vulkan 1.3 device with the validation layer";
    }
    void TearDown() override {
        if (Device) Device->WaitIdle();
        Device.reset();
        std::lock_guard<std::mutex> guard(Messages->Lock);
        for (const std::string& m : Messages->Texts) ADD_FAILURE() << "validation: " << m;
    }

    zelgpu::TGpuCommandQueuePtr Queue(zelgpu::TGpuCommandListType Type) {
        zelgpu::TGpuCommandQueueDesc desc;
        desc.Type = Type;
        zelgpu::TGpuCommandQueuePtr q;
        EXPECT_EQ(Device->CreateCommandQueue(desc, q), zelgpu::GPU_S_OK);
        return q;
    }
    zelgpu::TGpuResourcePtr Buffer(zelgpu::TGpuHeapType Heap, uint64_t Bytes,
                                   zelgpu::TGpuResourceStates State = zelgpu::GPU_RESOURCE_STATE_COMMON) {
        zelgpu::TGpuResourcePtr r;
        zelgpu::TGpuHeapProperties heap;
        heap.Type = Heap;
        EXPECT_EQ(Device->CreateCommittedResource(heap, 0, zelgpu::TGpuResourceDesc::Buffer(Bytes), State, nullptr, r),
                  zelgpu::GPU_S_OK);
        return r;
    }
    // Blocks until the fence reached Value (at most 10 s).
    bool WaitFence(zelgpu::TGpuFence& Fence, uint64_t Value, uint32_t TimeoutMS = 10000) {
        zelgpu::TGpuEvent event;
        if (zelgpu::GpuFailed(Fence.SetEventOnCompletion(Value, &event))) return false;
        return event.Wait(TimeoutMS);
    }

    // False (set before SetUp, in a fixture's constructor): the device opens
    // without ray tracing.
    bool DeviceRaytracing = true;
    std::shared_ptr<GpuMessages> Messages = std::make_shared<GpuMessages>();
    zelgpu::TGpuDevicePtr Device;
};

}  // namespace zeltest
