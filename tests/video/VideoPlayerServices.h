#pragma once
// The services a video player reads: the transport's play position and the
// renderer's GPU device.

#include "platform/gpu/ZelGpu.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"

#include <atomic>
#include <cstdint>

namespace videotest {

// The players' clock reads Position and their device is Device, both read
// at each call (the test main puts the services back after the test).
inline void InstallPlayerServices(const std::atomic<int64_t>& Position, const zelgpu::TGpuDevicePtr& Device) {
    TTransportServices transport = TransportServices();
    transport.PlayPosition = [&Position] { return Position.load(); };
    SetTransportServices(transport);
    TRendererServices renderer = RendererServices();
    renderer.RendererGpuDevice = [&Device] { return Device; };
    SetRendererServices(renderer);
}

}  // namespace videotest
