// The devices' reset and refresh of an open's quiet bracket: the reset of
// all devices when the device updates are suspended, and the refresh of all
// addresses when they resume, for a project without device commands (as
// after the first open of a project whose addresses were never used). The
// caches are cleared before each walk (an open's read of its commands comes
// between the two). Prints the median and the fastest of each, in
// microseconds.
//
//   device_refresh_bench [rounds]

#include "BenchPrograms.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "visual/Mirevo_Manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace device_refresh_bench {

namespace {
class TBareProject : public TCustomMehrSpurProjekt {
public:
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return nullptr; }
    QString ProjektDateiName() const override { return QStringLiteral("bench"); }
};

// Another 16 MiB written over the caches.
void clearCaches(std::vector<char>& Scratch) {
    for (size_t i = 0; i < Scratch.size(); i += 64) Scratch[i] = char(Scratch[i] + 1);
}

double microseconds(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
}
}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    BuildFileTypeTables();
    CreateGlobalSyncThreadAccessManager();
    ApplicationFormClosed = false;
    TBareProject project;
    TCommandListmanager lists(&project);
    TTransportServices transport = TransportServices();
    transport.CurrentCommandListManager = [&lists] { return static_cast<TCustomCommandListmanager*>(&lists); };
    SetTransportServices(transport);
    auto manager = std::make_unique<TMirevoManager>(0);
    std::vector<char> scratch(size_t(16) << 20);
    std::vector<double> resets, refreshes;
    for (int n = 0; n <= rounds; ++n) {
        clearCaches(scratch);
        auto start = std::chrono::steady_clock::now();
        {
            // As the suspension of the device updates resets them.
            const TOwnedDeviceWalk owned;
            manager->Reset_Actuals(true);
        }
        const double reset = microseconds(start);
        clearCaches(scratch);
        start = std::chrono::steady_clock::now();
        RefreshMirevoDevices(*manager, 0);
        const double refresh = microseconds(start);
        if (n == 0) continue;
        resets.push_back(reset);
        refreshes.push_back(refresh);
    }
    std::sort(resets.begin(), resets.end());
    std::sort(refreshes.begin(), refreshes.end());
    std::printf("devices' reset and refresh (%d addresses, caches cleared before each), %d rounds:\n",
                MirevoDeviceAddressCount, rounds);
    std::printf("  reset   median %7.1f us, fastest %7.1f us\n", resets[resets.size() / 2], resets.front());
    std::printf("  refresh median %7.1f us, fastest %7.1f us\n", refreshes[refreshes.size() / 2], refreshes.front());
    manager.reset();
    SetTransportServices(TTransportServices{});
    return 0;
}

}  // namespace device_refresh_bench

ZEL_BENCH_PROGRAM(device_refresh_bench);
