#pragma once
// A validated GPU device plus the renderer services the foundation asks for:
// a deferred releaser driven by a frame counter the test moves.

#include "platform_gpu/GpuTestDevice.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <atomic>
#include <memory>

namespace zeltest {

class RendererGpuTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        Releaser = std::make_unique<TQMX_D3D_Renderer_InterfacesToReleaseList>(
            TQMX_ReleaserRenderer{[this] { return Frame.load(); }, [] { return 2u; }});
        TRendererServices services = RendererServices();
        services.ReleaseInterface = [this](std::shared_ptr<void> Object) { Releaser->AddInterfaceToRelease(Object); };
        services.DeviceRemoved = [this] { return DeviceRemovedFlag.load(); };
        SetRendererServices(services);
    }
    void TearDown() override {
        if (Device) Device->WaitIdle();
        Releaser.reset();
        SetRendererServices({});
        GpuTest::TearDown();
    }
    // Moves the frame counter past every queued object and waits for the
    // releaser to free them.
    bool PassFrames() {
        Frame += 100;
        Releaser->ForceReleaseToCurrentFrameNr();
        return Releaser->WaitForEmpty(5000);
    }

    std::atomic<uint64_t> Frame{1};
    std::atomic<bool> DeviceRemovedFlag{false};
    std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList> Releaser;
};

}  // namespace zeltest
