// Interactivity value sets as the render thread calculates them: 300 object
// devices with six sets each (3 values of every set driven by an endless
// input), every set calculated once per frame on a test-driven clock at 60
// frames a second of play. The baseline, measured in the same run, is a
// plain loop that writes the same values into the same frame arrays. Prints
// both frame rates and the ratio set / plain (time per frame).
//
//   interactivity_bench [seconds per run]

#include "BenchPrograms.h"
#include "control/QMX_InteractivityManagementClasses.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace interactivity_bench {
namespace {

constexpr int kDevices = 300;
constexpr int kSetsPerDevice = 6;
constexpr int kUsed = 3;
constexpr int64_t kFrame = 10000000 / 60;
const int kTypes[kSetsPerDevice] = {ivct_Object_RGB,      ivct_Object_A,       ivct_Object_Position,
                                    ivct_Object_Rotation, ivct_Object_Scaling, ivct_Shader};

using TSteady = std::chrono::steady_clock;

struct TDeviceFrame {
    std::vector<float> Values[kSetsPerDevice];
};

}  // namespace

int Main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::vector<std::unique_ptr<TQMX_InteractivityValueClass_Impl>> sets;
    std::vector<TDeviceFrame> frames(kDevices);
    for (int d = 0; d < kDevices; ++d)
        for (int s = 0; s < kSetsPerDevice; ++s) {
            // The A set has one value; the others drive their first three.
            const int n = std::max(InteractivityValueClassTypeValueCount(kTypes[s]), kUsed);
            auto set =
                std::make_unique<TQMX_InteractivityValueClass_Impl>(n, d, TQMX_InteractivityValueClassType(kTypes[s]));
            for (int j = 0; j < n; ++j) {
                set->AValue0()[4 + 2 * j] = -1000;
                set->AValue0()[5 + 2 * j] = 1000;
            }
            std::vector<float> values(size_t(kUsed), 0.5f + float(d % 7));
            const bool inUse[kUsed] = {true, true, true};
            set->UpdateInput(1, 0, values, inUse, ivctAbs, 0, 10000000, -1, 10000000, false);
            frames[size_t(d)].Values[s].assign(size_t(n), 1.0f);
            sets.push_back(std::move(set));
        }

    int64_t now = 1;
    long setFrames = 0;
    auto start = TSteady::now();
    const auto budget = std::chrono::duration<double>(seconds);
    while (TSteady::now() - start < budget) {
        for (int k = 0; k < 10; ++k, ++setFrames) {
            now += kFrame;
            for (int d = 0; d < kDevices; ++d)
                for (int s = 0; s < kSetsPerDevice; ++s) {
                    std::vector<float>& v = frames[size_t(d)].Values[s];
                    sets[size_t(d * kSetsPerDevice + s)]->Calculate(v.data(), int(v.size()), &now, true);
                }
        }
    }
    const double setSeconds = std::chrono::duration<double>(TSteady::now() - start).count();

    // Baseline: the same values written by a plain loop.
    long plainFrames = 0;
    volatile float sink = 0;
    start = TSteady::now();
    while (TSteady::now() - start < budget) {
        for (int k = 0; k < 10; ++k, ++plainFrames) {
            const float f = float(plainFrames % 60) / 60.0f;
            for (int d = 0; d < kDevices; ++d)
                for (int s = 0; s < kSetsPerDevice; ++s) {
                    std::vector<float>& v = frames[size_t(d)].Values[s];
                    const int used = std::min<int>(kUsed, int(v.size()));
                    for (int i = 0; i < used; ++i) v[size_t(i)] = v[size_t(i)] * (1 - f) + (0.5f + float(d % 7)) * f;
                }
            sink = sink + frames[0].Values[0][0];
        }
    }
    const double plainSeconds = std::chrono::duration<double>(TSteady::now() - start).count();

    const double setPerFrame = setSeconds / double(setFrames);
    const double plainPerFrame = plainSeconds / double(plainFrames);
    std::printf("interactivity Calculate, %d devices x %d sets (%d values used): %.1f frames/s (%.1f us/frame)\n",
                kDevices, kSetsPerDevice, kUsed, 1.0 / setPerFrame, setPerFrame * 1e6);
    std::printf("baseline plain loop writing the same values:            %.1f frames/s (%.2f us/frame)\n",
                1.0 / plainPerFrame, plainPerFrame * 1e6);
    std::printf("ratio set / plain (time per frame): %.1f\n", setPerFrame / plainPerFrame);
    return 0;
}

}  // namespace interactivity_bench

ZEL_BENCH_PROGRAM(interactivity_bench);
