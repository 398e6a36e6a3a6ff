// The visual output manager's frame preparation of a playing still picture
// show: one load-object command at address 1 between the fades of its
// alpha command, at advancing play positions (60 frames a second), as the
// render thread runs it with a renderer (no device). Prints the
// microseconds of a frame that takes the devices' last evaluation and of
// one that evaluates them (the baseline, every frame told to evaluate
// again, measured in the same run), and their ratio.
//
//   still_frame_bench [frames per run]

#include "BenchPrograms.h"
#include "BenchVisualProject.h"
#include "project/CommandList.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/TransportServices.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace still_frame_bench {
namespace {

constexpr int64_t kSec = 10000000;
constexpr int64_t kFrame = kSec / 60;

template <class T>
T* add(TCommandListmanager* Manager, int64_t Start, int64_t Duration) {
    auto* c = new T(Manager);
    c->SetAddress(1);
    c->SetStartZeit(Start);
    c->SetDauer(Duration);
    c->GetParentCommandList();
    return c;
}

// Microseconds per frame over Frames frames from 1 s on; Evaluate: every
// frame evaluates the devices.
// Held: how many of them took the last evaluation.
double timeFrames(TMirevoManager& Visual, TCommandListmanager* Manager, int Frames, bool Evaluate, uint64_t& Held) {
    const auto frame = [&](int F) {
        Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime);
        if (Evaluate) Visual.InvalidateEvaluationHold();
        Visual.PrepareFrame(kSec + int64_t(F) * kFrame);
        Visual.FinishFrame();
        Manager->Leave_CS_CommandListManager(false);
    };
    frame(0);
    frame(1);
    Held = Visual.EvaluationsHeld();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 2; f < Frames + 2; ++f) frame(f);
    Held = Visual.EvaluationsHeld() - Held;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / Frames;
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Within the picture's hold: its fade ends at 1 s, the next begins at
    // 1 s + this many frames + 10.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    TBenchVisualProject project;
    TCommandListmanager* manager = project.Commands();
    const int64_t length = 2 * (frames + 20) * kFrame + 2 * kSec;
    {
        TCommandAccess access(manager, true);
        add<TMirevoObjectLoadObjectCommand>(manager, 0, length);
        add<TMirevoObjectFadeColorACommand>(manager, 0, kSec / 2)->SetValue(0, 1.0f);
        add<TMirevoObjectFadeColorACommand>(manager, kSec + (frames + 10) * kFrame, kSec)->SetValue(0, 0.5f);
    }
    manager->UpdateLists(true, true);
    TTransportServices transport = TransportServices();
    transport.CurrentCommandListManager = [manager] { return static_cast<TCustomCommandListmanager*>(manager); };
    SetTransportServices(transport);

    TMirevoManager visual(0);
    TQMX_RendererEnvironment environment;
    environment.CreatePresetManagers = false;
    visual.AdoptRenderer(std::make_unique<TQMX_D3D_Renderer>(&visual.GetMirevo_GlobalDevice(0)->Status, environment));
    visual.ObjectDevice(1)->SetEnabled(true);
    visual.SetStatus(msPlaying);
    uint64_t heldFrames = 0;
    const double evaluated = timeFrames(visual, manager, frames, true, heldFrames);
    const double held = timeFrames(visual, manager, frames, false, heldFrames);
    std::printf("still picture frame: 1 used object device, %d frames (%llu took the last evaluation)\n", frames,
                static_cast<unsigned long long>(heldFrames));
    std::printf("  evaluated every frame (baseline): %8.2f us/frame\n", evaluated);
    std::printf("  the last evaluation taken again:  %8.2f us/frame\n", held);
    std::printf("  ratio taken again / evaluated: %.2f\n", evaluated > 0 ? held / evaluated : 0.0);
    return 0;
}

}  // namespace still_frame_bench

ZEL_BENCH_PROGRAM(still_frame_bench);
