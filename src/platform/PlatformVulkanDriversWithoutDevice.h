// Mesa's drivers for GPUs find their devices through the DRM render nodes
// (/dev/dri/renderD*) of their makers' GPUs, and the Vulkan loader opens
// every installed driver for each instance all the same: on a machine without
// such a node (a virtual machine, a container, a computer whose only device is
// the CPU driver) opening them is time lost at every start. Before any thread
// and any Vulkan call the program works out which installed drivers cannot
// have a device here and leaves them out, from its own preload and from the
// loader (VK_LOADER_DRIVERS_DISABLE, a list of manifest names).
//
// Only drivers known by their library's file name are left out, and only when
// it is certain: when there is no render node at all, or when the vendor of
// every node was read and none is the driver's. Any doubt (a node whose vendor
// cannot be read, a folder that cannot be listed) keeps every driver, and so
// does a choice of drivers made by hand in the environment.
#pragma once

#include "platform/PlatformVulkanDriverPreload.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// A render node ("renderD128") and its PCI vendor, when it could be read.
struct TGpuRenderNode {
    QString Name;
    std::optional<uint16_t> Vendor;
};

// The machine's render nodes; Listed is false when their folder exists but
// could not be read.
struct TGpuRenderNodes {
    bool Listed = true;
    QList<TGpuRenderNode> Nodes;
};

// The render nodes in Devices (/dev/dri), each with the vendor its device
// names in Classes (/sys/class/drm/<node>/device/vendor). A missing Devices
// folder has none.
TGpuRenderNodes PlatformGpuRenderNodes(const QString& Devices = QStringLiteral("/dev/dri"),
                                       const QString& Classes = QStringLiteral("/sys/class/drm"));

// The drivers left out, and why.
struct TVulkanDriversLeftOut {
    // The drivers' short names ("intel", "radeon"), in a fixed order.
    QStringList Drivers;
    // The manifests' file names, each once ("intel_icd.json").
    QStringList Manifests;
    // Why: no render node at all, or none of their makers.
    QString Reason;
    // VK_LOADER_DRIVERS_DISABLE's value; empty when nothing is left out.
    QString LoaderFilter;
};

// Which of the Manifests cannot have a device among these render nodes.
// Nothing is left out when Env (an environment variable, empty when unset)
// chooses the drivers by hand. A manifest's name is left out only when every
// manifest of that name (the loader compares them without case) names a
// driver without a device.
TVulkanDriversLeftOut PlatformVulkanDriversWithoutDevice(const TGpuRenderNodes& Nodes,
                                                         const QList<TVulkanDriverManifest>& Manifests,
                                                         const std::function<QString(const char*)>& Env);

// At the start of main, before any other thread exists: reads this machine's
// render nodes and manifests and sets VK_LOADER_DRIVERS_DISABLE to the drivers
// without a device. Nothing in a secure-execution process (whose loader does
// not read the environment).
void PlatformLeaveOutVulkanDriversWithoutDevice();

// The start-up's log line about the drivers left out; empty when none was.
QString PlatformVulkanDriversLeftOutNote();

// Whether Message is the loader's note that it ignored a driver the start-up
// left out (it tells each instance's messenger so): the start-up's line says
// it once.
bool PlatformVulkanLoaderNoteOnDriverLeftOut(std::string_view Message);

// The libraries of the manifests the start-up read, without those it left
// out; false when it read none (the drivers chosen by hand, or no start-up
// choice in this process).
bool PlatformVulkanDriverLibrariesChosenAtStart(QStringList& Libraries);
