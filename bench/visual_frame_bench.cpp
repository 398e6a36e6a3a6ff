// One frame of the visual output manager's preparation: 300 used object
// addresses with 20 value commands each (position, rotation, scale and
// colour fades, five of each) evaluated at advancing play positions, as the
// render thread does it: the object updates and device basics on the
// render-prepare helpers, then the end of the frame. Prints the milliseconds
// of a frame on the pool (the cores less one) and on one thread (the
// baseline, measured in the same run), and their ratio.
//
//   visual_frame_bench [frames per run]

#include "BenchPrograms.h"
#include "BenchVisualProject.h"
#include "project/CommandList.h"
#include "project/ProjectServices.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

#include "services/TransportServices.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace visual_frame_bench {
namespace {

constexpr int kCommandsPerAddress = 20;
constexpr int64_t kSec = 10000000;
constexpr int64_t kFrame = kSec / 60;

template <class T>
void addFades(TCommandListmanager* Manager, int Address, float Scale) {
    for (int n = 0; n < kCommandsPerAddress / 4; ++n) {
        auto* c = new T(Manager);
        c->SetAddress(Address);
        c->SetStartZeit(int64_t(n) * 2 * kSec + int64_t(Address) * kSec / 100);
        c->SetDauer(kSec * 3 / 2);
        for (int v = 0; v < 3; ++v) c->SetValue(v, Scale * float((Address + n + v) % 7) / 7.0f);
        c->GetParentCommandList();
    }
}

// Milliseconds per frame over Frames frames with HelperThreads helpers.
double timeFrames(TCommandListmanager* Manager, int HelperThreads, int Frames) {
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [Manager] { return static_cast<TCustomCommandListmanager*>(Manager); };
    SetTransportServices(standInTransport);
    TMirevoManager visual(HelperThreads);
    // One frame first: the used devices and their lists.
    Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime);
    visual.PrepareFrame(0);
    visual.FinishFrame();
    Manager->Leave_CS_CommandListManager(false);
    if (visual.GetUsed_ObjectDevices_Count() != MirevoDeviceAddressCount) {
        std::printf("setup failed: %d used devices\n", visual.GetUsed_ObjectDevices_Count());
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= Frames; ++f) {
        Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime);
        visual.PrepareFrame(int64_t(f) * kFrame);
        visual.FinishFrame();
        Manager->Leave_CS_CommandListManager(false);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ms / Frames;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    TBenchVisualProject project;
    TCommandListmanager* manager = project.Commands();
    {
        TCommandAccess access(manager, true);
        for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
            addFades<TMirevoObjectFadePositionCommand>(manager, a, 10.0f);
            addFades<TMirevoObjectFadeRotationCommand>(manager, a, 360.0f);
            addFades<TMirevoObjectFadeScaleCommand>(manager, a, 2.0f);
            addFades<TMirevoObjectFadeColorRGBCommand>(manager, a, 1.0f);
        }
    }
    manager->UpdateLists(true, true);

    const int helpers = TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount();
    const double single = timeFrames(manager, 0, frames);
    const double pool = timeFrames(manager, helpers, frames);
    std::printf("visual frame: %d used object devices, %d value commands each, %d frames\n", MirevoDeviceAddressCount,
                kCommandsPerAddress, frames);
    std::printf("  one thread (baseline): %8.3f ms/frame\n", single);
    std::printf("  pool (%d helpers + caller): %8.3f ms/frame\n", helpers, pool);
    std::printf("  speed-up one thread / pool: %.2f\n", pool > 0 ? single / pool : 0.0);
    return 0;
}

}  // namespace visual_frame_bench

ZEL_BENCH_PROGRAM(visual_frame_bench);
