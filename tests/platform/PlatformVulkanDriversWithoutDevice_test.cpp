// The Vulkan drivers left out at start-up for want of a device: which ones the
// render nodes and manifests leave out, how the render nodes are read, and,
// through this machine's own folders, that the loader still finds every
// device it found before.

#include "platform/PlatformVulkanDriversWithoutDevice.h"

#include "platform/PlatformVulkanDriverPreload.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TEnvironment = QHash<QString, QString>;

// An empty Vendor stands for a node whose maker could not be read, which is not the same as a
// maker without a known driver.
TGpuRenderNode Node(const char* Name, std::optional<uint16_t> Vendor) { return {QLatin1String(Name), Vendor}; }

// Makes a manifest in memory without touching the disk. Library simply repeats LibraryPath here,
// with no resolving against the manifest's folder.
TVulkanDriverManifest Manifest(const char* Folder, const char* Name, const char* LibraryPath) {
    TVulkanDriverManifest manifest;
    manifest.File = QLatin1String(Folder) + QLatin1Char('/') + QLatin1String(Name);
    manifest.LibraryPath = QLatin1String(LibraryPath);
    manifest.Library = manifest.LibraryPath;
    return manifest;
}

// Mesa's manifests as a distribution installs them, the CPU driver's among
// them.
QList<TVulkanDriverManifest> InstalledManifests() {
    const char* folder = "/usr/share/vulkan/icd.d";
    return {Manifest(folder, "gfxstream_vk_icd.json", "libvulkan_gfxstream.so"),
            Manifest(folder, "intel_hasvk_icd.json", "libvulkan_intel_hasvk.so"),
            Manifest(folder, "intel_icd.json", "libvulkan_intel.so"),
            Manifest(folder, "lvp_icd.json", "libvulkan_lvp.so"),
            Manifest(folder, "nouveau_icd.json", "libvulkan_nouveau.so"),
            Manifest(folder, "radeon_icd.json", "libvulkan_radeon.so"),
            Manifest(folder, "virtio_icd.json", "libvulkan_virtio.so")};
}

// Runs the decision on given nodes and manifests with a made-up environment, empty by default, so
// the process's own variables play no part.
TVulkanDriversLeftOut Decide(const TGpuRenderNodes& Nodes, const QList<TVulkanDriverManifest>& Manifests,
                             const TEnvironment& Environment = {}) {
    return PlatformVulkanDriversWithoutDevice(Nodes, Manifests,
                                              [&](const char* Name) { return Environment.value(QLatin1String(Name)); });
}

TEST(VulkanDriversWithoutDeviceTest, RenderNodesLeaveOutTheDriversOfOtherMakersOnly) {
    // Six of the seven installed manifests: lvp_icd.json is absent because the CPU driver needs no
    // render node and is not left out in any case below.
    const QString all = QStringLiteral(
        "gfxstream_vk_icd.json,intel_hasvk_icd.json,intel_icd.json,nouveau_icd.json,radeon_icd.json,virtio_icd.json");
    // LoaderFilter lists manifest file names in the order of the manifests, while Drivers has an
    // order of its own beginning with intel. The empty node value of the first case means that the
    // nodes were listed and there were none, unlike {false, {}} in the last case, which keeps
    // every driver.
    struct TCase {
        const char* What;
        TGpuRenderNodes Nodes;
        QString LoaderFilter;
        QString Drivers;
        QString Reason;
    } cases[] = {
        {"no render node", {}, all, "intel, intel_hasvk, radeon, nouveau, virtio, gfxstream", "no GPU render node"},
        {"an Intel GPU",
         {true, {Node("renderD128", 0x8086)}},
         "gfxstream_vk_icd.json,nouveau_icd.json,radeon_icd.json,virtio_icd.json",
         "radeon, nouveau, virtio, gfxstream",
         "no render node of their makers' GPUs"},
        {"an AMD GPU",
         {true, {Node("renderD128", 0x1002)}},
         "gfxstream_vk_icd.json,intel_hasvk_icd.json,intel_icd.json,nouveau_icd.json,virtio_icd.json",
         "intel, intel_hasvk, nouveau, virtio, gfxstream",
         "no render node of their makers' GPUs"},
        {"an NVIDIA GPU",
         {true, {Node("renderD128", 0x10de)}},
         "gfxstream_vk_icd.json,intel_hasvk_icd.json,intel_icd.json,radeon_icd.json,virtio_icd.json",
         "intel, intel_hasvk, radeon, virtio, gfxstream",
         "no render node of their makers' GPUs"},
        {"a virtual machine's GPU",
         {true, {Node("renderD128", 0x1af4)}},
         "intel_hasvk_icd.json,intel_icd.json,nouveau_icd.json,radeon_icd.json",
         "intel, intel_hasvk, radeon, nouveau",
         "no render node of their makers' GPUs"},
        {"an Intel and an AMD GPU",
         {true, {Node("renderD128", 0x8086), Node("renderD129", 0x1002)}},
         "gfxstream_vk_icd.json,nouveau_icd.json,virtio_icd.json",
         "nouveau, virtio, gfxstream",
         "no render node of their makers' GPUs"},
        {"a GPU of a maker without a known driver",
         {true, {Node("renderD128", 0x13b5)}},
         all,
         "intel, intel_hasvk, radeon, nouveau, virtio, gfxstream",
         "no render node of their makers' GPUs"},
        // Doubt keeps every driver.
        {"a node whose vendor cannot be read",
         {true, {Node("renderD128", 0x8086), Node("renderD129", {})}},
         "",
         "",
         ""},
        {"render nodes that cannot be listed", {false, {}}, "", "", ""},
    };
    for (const TCase& c : cases) {
        // For the Intel GPU, vendor 0x8086 keeps intel and intel_hasvk, so the other four drivers
        // go into the filter. Adding an AMD node with 0x1002 keeps radeon too and leaves three.
        const TVulkanDriversLeftOut leftOut = Decide(c.Nodes, InstalledManifests());
        EXPECT_EQ(leftOut.LoaderFilter, c.LoaderFilter) << c.What;
        // The list of manifests and the loader's filter must name the same files in the same
        // order, or what is reported would differ from what the loader skips.
        EXPECT_EQ(leftOut.Manifests.join(QLatin1Char(',')), c.LoaderFilter) << c.What;
        EXPECT_EQ(leftOut.Drivers.join(QStringLiteral(", ")), c.Drivers) << c.What;
        EXPECT_EQ(leftOut.Reason, c.Reason) << c.What;
    }
}

TEST(VulkanDriversWithoutDeviceTest, OnlyMesasDriversKnownByTheirLibrarysFileNameAreLeftOut) {
    const QList<TVulkanDriverManifest> manifests{
        // By bare name, by path and relative to the manifest: the file name counts.
        Manifest("/etc/vulkan/icd.d", "radeon_icd.json", "/usr/lib/x86_64-linux-gnu/libvulkan_radeon.so"),
        Manifest("/etc/vulkan/icd.d", "intel_icd.json", "../../lib/libvulkan_intel.so"),
        Manifest("/etc/vulkan/icd.d", "virtio_icd.json", "libvulkan_virtio.so"),
        // Everything else is loaded.
        Manifest("/etc/vulkan/icd.d", "lvp_icd.json", "libvulkan_lvp.so"),
        Manifest("/etc/vulkan/icd.d", "vendor_icd.json", "libGLX_vendor.so.0"),
        Manifest("/etc/vulkan/icd.d", "panfrost_icd.json", "libvulkan_panfrost.so"),
        Manifest("/etc/vulkan/icd.d", "versioned_icd.json", "libvulkan_intel.so.1"),
        Manifest("/etc/vulkan/icd.d", "lookalike_icd.json", "/opt/libvulkan_radeon.so/libdriver.so"),
        Manifest("/etc/vulkan/icd.d", "unreadable_icd.json", ""),
        // A name the loader's filter cannot name alone.
        Manifest("/etc/vulkan/icd.d", "nouveau,x.json", "libvulkan_nouveau.so"),
        Manifest("/etc/vulkan/icd.d", "nouveau*.json", "libvulkan_nouveau.so"),
        // The loader compares names without case: a name is left out only
        // when every manifest of that name is.
        Manifest("/usr/share/vulkan/icd.d", "Intel_Hasvk_ICD.json", "libvulkan_intel_hasvk.so"),
        Manifest("/usr/local/share/vulkan/icd.d", "intel_hasvk_icd.json", "libvulkan_intel_hasvk.so"),
        Manifest("/usr/share/vulkan/icd.d", "gfxstream_icd.json", "libvulkan_gfxstream.so"),
        Manifest("/usr/local/share/vulkan/icd.d", "GFXSTREAM_ICD.json", "libvulkan_own_build.so"),
    };
    // No render node, so every recognised driver is a candidate and only the manifests' names and
    // libraries decide.
    const TVulkanDriversLeftOut leftOut = Decide({}, manifests);
    // Intel_Hasvk_ICD.json stands once for two manifests whose names differ only in case, in the
    // spelling met first. gfxstream_icd.json stays out of the filter because GFXSTREAM_ICD.json
    // names another library, which the filter would disable as well. A comma or a star in a file
    // name would change the filter's meaning, so both nouveau manifests stay loaded.
    EXPECT_EQ(leftOut.LoaderFilter,
              QStringLiteral("radeon_icd.json,intel_icd.json,virtio_icd.json,Intel_Hasvk_ICD.json"));
    // Nouveau and gfxstream are missing because a driver is reported only if a manifest of it is
    // really left out. The order is again the drivers' own: intel comes before radeon although the
    // radeon manifest came first.
    EXPECT_EQ(leftOut.Drivers.join(QStringLiteral(", ")), QStringLiteral("intel, intel_hasvk, radeon, virtio"));
}

TEST(VulkanDriversWithoutDeviceTest, AChoiceByHandOrADeviceWithoutARenderNodeKeepsTheDrivers) {
    // With no render node and no variable, six drivers would be left out. Any one of these
    // variables must bring that down to none.
    for (const char* chooser : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES",
                                "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE"}) {
        const TVulkanDriversLeftOut leftOut =
            Decide({}, InstalledManifests(), {{QLatin1String(chooser), QStringLiteral("*lvp*")}});
        EXPECT_TRUE(leftOut.LoaderFilter.isEmpty()) << chooser;
        EXPECT_TRUE(leftOut.Drivers.isEmpty()) << chooser;
    }
    // radv's null device, venus over vtest and gfxstream over kumquat need
    // no render node.
    const std::tuple<const char*, const char*, QString> setUps[] = {
        {"RADV_FORCE_FAMILY", "navi21", "intel, intel_hasvk, nouveau, virtio, gfxstream"},
        {"VN_DEBUG", "init,vtest", "intel, intel_hasvk, radeon, nouveau, gfxstream"},
        {"VN_DEBUG", "init", "intel, intel_hasvk, radeon, nouveau, virtio, gfxstream"},
        {"VIRTGPU_KUMQUAT", "1", "intel, intel_hasvk, radeon, nouveau, virtio"},
    };
    // Each setting keeps only its own driver: RADV_FORCE_FAMILY radeon, VIRTGPU_KUMQUAT gfxstream,
    // and VN_DEBUG virtio. VN_DEBUG is read as a comma-separated list, so "init,vtest" keeps
    // virtio but "init" alone does not.
    for (const auto& [variable, value, drivers] : setUps) {
        const TVulkanDriversLeftOut leftOut =
            Decide({}, InstalledManifests(), {{QLatin1String(variable), QLatin1String(value)}});
        EXPECT_EQ(leftOut.Drivers.join(QStringLiteral(", ")), drivers) << variable << "=" << value;
    }
}

TEST(VulkanDriversWithoutDeviceTest, TheLoadersFilterTakesSixteenNames) {
    QList<TVulkanDriverManifest> manifests;
    QStringList first;
    std::vector<std::string> names;
    // Starting at 100 gives every name three digits, so intel_100.json to intel_119.json sort by
    // text in the order they are added.
    for (int i = 0; i < 20; ++i) names.push_back("intel_" + std::to_string(100 + i) + ".json");
    for (const std::string& name : names)
        manifests << Manifest("/etc/vulkan/icd.d", name.c_str(), "libvulkan_intel.so");
    for (int i = 0; i < 16; ++i) first << QString::fromStdString(names[size_t(i)]);
    // Only intel_100.json to intel_115.json are reported. The four beyond the limit are not in the
    // filter, so the loader still loads them and they must not be named as left out.
    EXPECT_EQ(Decide({}, manifests).Manifests, first);
}

// Imitates the device folder and the system's device tree with plain files below a temporary root,
// so the reading of render nodes can be tested on a machine without a GPU.
class GpuRenderNodesTest : public ::testing::Test {
protected:
    QTemporaryDir FRoot;

    void SetUp() override { ASSERT_TRUE(FRoot.isValid()); }

    QString Path(const QString& Relative) const { return FRoot.filePath(Relative); }

    // Creates the parent folders of the file first, so a test can name a deep path in one call.
    void Write(const QString& Relative, const QByteArray& Text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(Relative)).absolutePath()));
        QFile file(Path(Relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }
};

TEST_F(GpuRenderNodesTest, RenderNodesAreReadWithTheirDevicesVendors) {
    // card0 is no render node and must not be listed, even though it gets a readable vendor
    // further down. The by-path folder must not be listed either.
    for (const char* node : {"renderD128", "renderD129", "renderD130", "renderD131", "card0"})
        Write(QStringLiteral("dev/dri/") + QLatin1String(node), QByteArray());
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dev/dri/by-path"))));
    Write(QStringLiteral("sys/renderD128/device/vendor"), "0x8086\n");
    // Upper-case hexadecimal digits have to be understood as well: 0x10DE is expected as 0x10de.
    Write(QStringLiteral("sys/renderD129/device/vendor"), "0x10DE\n");
    // Text that is no number leaves the vendor empty instead of dropping the node.
    Write(QStringLiteral("sys/renderD130/device/vendor"), "intel\n");
    // renderD131: a device without a vendor (not on a PCI bus).
    Write(QStringLiteral("sys/card0/device/vendor"), "0x1002\n");
    const TGpuRenderNodes nodes = PlatformGpuRenderNodes(Path(QStringLiteral("dev/dri")), Path(QStringLiteral("sys")));
    EXPECT_TRUE(nodes.Listed);
    ASSERT_EQ(nodes.Nodes.size(), 4);
    // The last two are empty for different reasons, unreadable text for renderD130 and no vendor
    // file for renderD131. Both nodes stay in the list, because an unknown vendor is what makes
    // the decision keep every driver.
    const std::optional<uint16_t> vendors[] = {0x8086, 0x10de, std::nullopt, std::nullopt};
    for (int i = 0; i < 4; ++i) {
        // Nodes are expected in ascending order of name, renderD128 to renderD131.
        EXPECT_EQ(nodes.Nodes[i].Name, QStringLiteral("renderD%1").arg(128 + i));
        EXPECT_EQ(nodes.Nodes[i].Vendor, vendors[i]) << i;
    }
}

TEST_F(GpuRenderNodesTest, AMissingFolderHasNoNodesAndOneThatCannotBeListedLeavesThemUnknown) {
    // Nothing has been written below the root yet, so dev/dri does not exist. That is a definite
    // answer: listed, with no nodes.
    const TGpuRenderNodes missing =
        PlatformGpuRenderNodes(Path(QStringLiteral("dev/dri")), Path(QStringLiteral("sys")));
    EXPECT_TRUE(missing.Listed);
    EXPECT_TRUE(missing.Nodes.isEmpty());
    // A plain file in the folder's place exists but cannot be listed, so whether there are render
    // nodes stays unknown.
    Write(QStringLiteral("dev/dri"), "not a folder");
    const TGpuRenderNodes file = PlatformGpuRenderNodes(Path(QStringLiteral("dev/dri")), Path(QStringLiteral("sys")));
    EXPECT_FALSE(file.Listed);
    // Unknown nodes must leave no driver out; treating them like an empty folder would disable
    // drivers whose devices may be present.
    EXPECT_TRUE(Decide(file, InstalledManifests()).LoaderFilter.isEmpty());
}

// The devices of an instance in this process's environment, and the loader's
// warnings while it was made.
struct TDevices {
    // Name, vendor, device number and type of each device, copied as plain values so that they can
    // be compared after the instance is gone.
    std::vector<std::tuple<std::string, uint32_t, uint32_t, int>> Devices;
    std::vector<std::string> Warnings;
};

// User is the list of warnings set as pUserData. The text is copied because the loader's pointer
// holds only during the call, and VK_FALSE lets the Vulkan call that raised the message go on.
VKAPI_ATTR VkBool32 VKAPI_CALL CollectWarning(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* Data, void* User) {
    if (Data && Data->pMessage) static_cast<std::vector<std::string>*>(User)->push_back(Data->pMessage);
    return VK_FALSE;
}

TDevices InstanceDevices() {
    TDevices result;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
    messenger.pfnUserCallback = &CollectWarning;
    // The callback writes into the local result, which therefore has to live until the instance is
    // destroyed.
    messenger.pUserData = &result.Warnings;
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // A messenger chained here reports on the creation and destruction of the instance itself,
    // which one created afterwards would be too late to see. The loader's notes on skipped drivers
    // arrive during creation.
    info.pNext = &messenger;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    VkInstance instance = VK_NULL_HANDLE;
    // A failed creation returns no devices but keeps the warnings gathered up to then.
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return result;
    uint32_t count = 0;
    // The first call only asks for the number of devices; the second fills the list made to that
    // size.
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        result.Devices.emplace_back(properties.deviceName, properties.vendorID, properties.deviceID,
                                    int(properties.deviceType));
    }
    vkDestroyInstance(instance, nullptr);
    return result;
}

// Asks whether the library is in the process without loading it. A handle obtained this way is a
// reference, so it is closed again at once.
bool Loaded(const QString& Library) {
    void* handle = dlopen(QFile::encodeName(Library).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Through this machine's render nodes and driver folders, as the program
// starts: the loader and the preload leave the same drivers out, and the
// loader finds the devices it finds with every driver, the CPU driver's
// among them.
TEST(VulkanDriversWithoutDeviceRealFoldersTest, TheLoaderStillFindsEveryDeviceItFoundBefore) {
    const auto env = [](const char* Name) { return qEnvironmentVariable(Name); };
    if (PlatformVulkanDriversChosenByHand(env)) GTEST_SKIP() << "the drivers are chosen by hand here";
    // The manifests and the expected decision are taken before the environment is changed.
    // Afterwards VK_LOADER_DRIVERS_DISABLE could be set, and that variable counts as a choice by
    // hand and would give an empty decision.
    const QList<TVulkanDriverManifest> manifests = PlatformVulkanDriverManifests(env);
    const TVulkanDriversLeftOut expected = PlatformVulkanDriversWithoutDevice(PlatformGpuRenderNodes(), manifests, env);
    QStringList leftOutLibraries;
    // A driver's name is the middle of its library's file name: intel_hasvk gives
    // libvulkan_intel_hasvk.so.
    for (const QString& driver : expected.Drivers) leftOutLibraries << QStringLiteral("libvulkan_%1.so").arg(driver);
    // A library already in the process would make the later check on it meaningless, so the test
    // stops here in that case.
    for (const QString& library : leftOutLibraries) ASSERT_FALSE(Loaded(library)) << library.toStdString();

    PlatformLeaveOutVulkanDriversWithoutDevice();
    // With nothing to leave out the filter is empty, which also matches a variable that was not
    // set.
    EXPECT_EQ(qEnvironmentVariable("VK_LOADER_DRIVERS_DISABLE"), expected.LoaderFilter);
    EXPECT_EQ(PlatformVulkanDriversLeftOutNote().isEmpty(), expected.Drivers.isEmpty());
    QStringList chosen;
    ASSERT_TRUE(PlatformVulkanDriverLibrariesChosenAtStart(chosen));
    TDevices filtered;
    {
        // The preload has to be alive while the instance is made, as it is when the program
        // starts.
        const TPlatformVulkanDriverPreload preload;
        // Fewer may open than were chosen, because a library that does not open is not counted.
        EXPECT_LE(preload.Opened(), chosen.size());
        filtered = InstanceDevices();
        // Checked while the preload still holds its libraries; after the scope ends they could be
        // unloaded and the check would prove nothing.
        for (const QString& library : leftOutLibraries) EXPECT_FALSE(Loaded(library)) << library.toStdString();
    }
    // Each of the loader's notes on the drivers left out is told once by the
    // start-up's line instead.
    int notes = 0;
    for (const std::string& warning : filtered.Warnings)
        if (warning.find("VK_LOADER_DRIVERS_DISABLE") != std::string::npos) {
            // Every loader warning that mentions the variable must be recognised as a note on a
            // driver that the start-up left out.
            EXPECT_TRUE(PlatformVulkanLoaderNoteOnDriverLeftOut(warning)) << warning;
            ++notes;
        }
    // Notes must appear exactly when manifests were left out, which also shows that the loader
    // really applied the filter.
    EXPECT_EQ(notes > 0, !expected.Manifests.isEmpty());
    // The wording is the loader's, but the start-up did not leave the CPU driver out, so this
    // warning must not be taken for one of its own.
    EXPECT_FALSE(PlatformVulkanLoaderNoteOnDriverLeftOut(
        "Driver \"lvp_icd.json\" ignored because it was disabled by env var 'VK_LOADER_DRIVERS_DISABLE'"));

    // Without the filter the next instance is made with every driver, giving the list to compare
    // with. It also keeps the setting from reaching later tests in this process.
    unsetenv("VK_LOADER_DRIVERS_DISABLE");
    const TDevices every = InstanceDevices();
    // The comparison covers the order too, so leaving drivers out may not change which device
    // comes first.
    EXPECT_EQ(filtered.Devices, every.Devices);
    // A CPU device can be expected only where the manifest of the CPU driver is installed, so the
    // last check depends on finding it.
    const bool cpuDriver = std::any_of(manifests.cbegin(), manifests.cend(), [](const TVulkanDriverManifest& M) {
        return QFileInfo(M.LibraryPath).fileName() == QStringLiteral("libvulkan_lvp.so");
    });
    if (cpuDriver)
        EXPECT_TRUE(std::any_of(filtered.Devices.cbegin(), filtered.Devices.cend(), [](const auto& Device) {
            return std::get<3>(Device) == int(VK_PHYSICAL_DEVICE_TYPE_CPU);
        }));
}

}  // namespace
