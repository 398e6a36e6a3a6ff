// The visual output manager's creation as the program's start-up makes it:
// the global device and the five devices of each of the 300 addresses, each
// with the value slots of its classes. No render-prepare helpers (their
// threads are the pool's, measured by visual_frame_bench). Prints the first
// creation (on memory the process has not used yet, as at start-up), then
// the median and the fastest of the others, in milliseconds.
//
//   visual_manager_bench [creations]

#include "BenchPrograms.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "visual/Mirevo_Manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace visual_manager_bench {

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int creations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    BuildFileTypeTables();
    CreateGlobalSyncThreadAccessManager();
    ApplicationFormClosed = false;
    std::vector<double> ms;
    double first = 0;
    for (int n = 0; n <= creations; ++n) {
        const auto start = std::chrono::steady_clock::now();
        auto manager = std::make_unique<TMirevoManager>(0);
        const double taken =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        manager.reset();
        if (n == 0)
            first = taken;
        else
            ms.push_back(taken);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("visual output manager creation (%d addresses, 5 devices each), %d creations:\n",
                MirevoDeviceAddressCount, creations);
    std::printf("  first %7.3f ms; then median %7.3f ms, fastest %7.3f ms\n", first, ms[ms.size() / 2], ms.front());
    return 0;
}

}  // namespace visual_manager_bench

ZEL_BENCH_PROGRAM(visual_manager_bench);
