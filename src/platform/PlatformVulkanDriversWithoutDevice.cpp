#include "platform/PlatformVulkanDriversWithoutDevice.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Mesa's drivers that find their devices only through a render node of their
// makers' GPUs, by their libraries' file names. A few set-ups give them a
// device without one: radv's null device for compiler work
// (RADV_FORCE_FAMILY), venus over virglrenderer's vtest socket
// (VN_DEBUG=vtest), gfxstream over the kumquat socket (VIRTGPU_KUMQUAT).
struct TKnownDriver {
    const char* Library;
    const char* Name;
    uint16_t Vendor;
    const char* DeviceWithoutNodeVariable;  // nullptr: none
    const char* DeviceWithoutNodeValue;     // nullptr: any value
};

constexpr TKnownDriver cKnownDrivers[] = {
    {"libvulkan_intel.so", "intel", 0x8086, nullptr, nullptr},
    {"libvulkan_intel_hasvk.so", "intel_hasvk", 0x8086, nullptr, nullptr},
    {"libvulkan_radeon.so", "radeon", 0x1002, "RADV_FORCE_FAMILY", nullptr},
    {"libvulkan_nouveau.so", "nouveau", 0x10de, nullptr, nullptr},
    {"libvulkan_virtio.so", "virtio", 0x1af4, "VN_DEBUG", "vtest"},
    {"libvulkan_gfxstream.so", "gfxstream", 0x1af4, "VIRTGPU_KUMQUAT", nullptr},
};

// The loader reads at most 16 names of its filter, each of up to 255
// characters.
constexpr int cLoaderFilterNames = 16;
constexpr int cLoaderFilterNameLength = 255;

// A sysfs attribute is a line; anything longer is not a vendor number.
constexpr qint64 cVendorFileLimit = 64;

const TKnownDriver* knownDriver(const QString& LibraryPath) {
    if (LibraryPath.isEmpty()) return nullptr;
    const QString file = QFileInfo(LibraryPath).fileName();
    for (const TKnownDriver& driver : cKnownDrivers)
        if (file == QLatin1String(driver.Library)) return &driver;
    return nullptr;
}

bool deviceWithoutRenderNode(const TKnownDriver& Driver, const std::function<QString(const char*)>& Env) {
    if (!Driver.DeviceWithoutNodeVariable) return false;
    const QString value = Env(Driver.DeviceWithoutNodeVariable);
    if (value.isEmpty()) return false;
    return !Driver.DeviceWithoutNodeValue ||
           value.contains(QLatin1String(Driver.DeviceWithoutNodeValue), Qt::CaseInsensitive);
}

// Whether the loader's filter can name this manifest alone: its items are
// separated by commas, a star makes one a pattern, and the loader folds only
// ASCII letters when it compares.
bool nameableInLoaderFilter(const QString& Name) {
    if (Name.isEmpty() || Name.size() > cLoaderFilterNameLength) return false;
    return std::all_of(Name.cbegin(), Name.cend(), [](QChar C) {
        return C.unicode() > 0x20 && C.unicode() < 0x7f && C != QLatin1Char(',') && C != QLatin1Char('*');
    });
}

QString asciiLower(const QString& Text) {
    QString lower = Text;
    for (QChar& c : lower)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
    return lower;
}

// Whether Name is one of Names as the loader compares them.
bool sameManifestName(const QStringList& Names, const QString& Name) {
    const QString key = asciiLower(Name);
    return std::any_of(Names.cbegin(), Names.cend(), [&](const QString& N) { return asciiLower(N) == key; });
}

std::optional<uint16_t> readVendor(const QString& File) {
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(cVendorFileLimit).trimmed();
    if (!text.startsWith("0x") || text.size() < 3 || text.size() > 6) return std::nullopt;
    bool ok = false;
    const uint vendor = text.mid(2).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return uint16_t(vendor);
}

// What the start-up chose; written once in main before any other thread.
struct TStartupChoice {
    bool ManifestsRead = false;
    QStringList Libraries;
    TVulkanDriversLeftOut LeftOut;
};

TStartupChoice& startupChoice() {
    static TStartupChoice choice;
    return choice;
}

}  // namespace

TGpuRenderNodes PlatformGpuRenderNodes(const QString& Devices, const QString& Classes) {
    TGpuRenderNodes result;
    DIR* dir = opendir(QFile::encodeName(Devices).constData());
    if (!dir) {
        // No folder, no node; any other error leaves the machine unknown.
        result.Listed = errno == ENOENT;
        return result;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) result.Listed = false;
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1String("renderD"))) continue;
        result.Nodes.append({name, readVendor(Classes + QLatin1Char('/') + name + QStringLiteral("/device/vendor"))});
    }
    closedir(dir);
    std::sort(result.Nodes.begin(), result.Nodes.end(),
              [](const TGpuRenderNode& A, const TGpuRenderNode& B) { return A.Name < B.Name; });
    return result;
}

TVulkanDriversLeftOut PlatformVulkanDriversWithoutDevice(const TGpuRenderNodes& Nodes,
                                                         const QList<TVulkanDriverManifest>& Manifests,
                                                         const std::function<QString(const char*)>& Env) {
    TVulkanDriversLeftOut leftOut;
    if (PlatformVulkanDriversChosenByHand(Env) || !Nodes.Listed) return leftOut;
    QList<uint16_t> vendors;
    for (const TGpuRenderNode& node : Nodes.Nodes) {
        if (!node.Vendor) return leftOut;
        vendors << *node.Vendor;
    }
    // Per manifest name as the loader compares them: its first spelling, and
    // whether every manifest of that name names a driver without a device.
    struct TName {
        QString Key;
        QString Spelling;
        bool LeaveOut = true;
        QList<const TKnownDriver*> Drivers;
    };
    QList<TName> names;
    for (const TVulkanDriverManifest& manifest : Manifests) {
        const QString name = QFileInfo(manifest.File).fileName();
        const QString key = asciiLower(name);
        auto found = std::find_if(names.begin(), names.end(), [&](const TName& N) { return N.Key == key; });
        if (found == names.end()) {
            names.append({key, name, nameableInLoaderFilter(name), {}});
            found = names.end() - 1;
        }
        const TKnownDriver* driver = knownDriver(manifest.LibraryPath);
        if (!driver || vendors.contains(driver->Vendor) || deviceWithoutRenderNode(*driver, Env))
            found->LeaveOut = false;
        else
            found->Drivers << driver;
    }
    QList<const TKnownDriver*> drivers;
    for (const TName& name : names) {
        if (!name.LeaveOut || leftOut.Manifests.size() == cLoaderFilterNames) continue;
        leftOut.Manifests << name.Spelling;
        drivers << name.Drivers;
    }
    if (leftOut.Manifests.isEmpty()) return leftOut;
    for (const TKnownDriver& driver : cKnownDrivers)
        if (drivers.contains(&driver)) leftOut.Drivers << QLatin1String(driver.Name);
    leftOut.Reason = Nodes.Nodes.isEmpty() ? QStringLiteral("no GPU render node")
                                           : QStringLiteral("no render node of their makers' GPUs");
    leftOut.LoaderFilter = leftOut.Manifests.join(QLatin1Char(','));
    return leftOut;
}

void PlatformLeaveOutVulkanDriversWithoutDevice() {
    if (getauxval(AT_SECURE) != 0) return;
    const auto env = [](const char* Name) { return qEnvironmentVariable(Name); };
    if (PlatformVulkanDriversChosenByHand(env)) return;
    TStartupChoice& choice = startupChoice();
    const QList<TVulkanDriverManifest> manifests = PlatformVulkanDriverManifests(env);
    TVulkanDriversLeftOut leftOut = PlatformVulkanDriversWithoutDevice(PlatformGpuRenderNodes(), manifests, env);
    if (!leftOut.LoaderFilter.isEmpty() &&
        setenv("VK_LOADER_DRIVERS_DISABLE", leftOut.LoaderFilter.toLatin1().constData(), 1) != 0)
        leftOut = TVulkanDriversLeftOut();
    QList<TVulkanDriverManifest> kept;
    for (const TVulkanDriverManifest& manifest : manifests)
        if (!sameManifestName(leftOut.Manifests, QFileInfo(manifest.File).fileName())) kept << manifest;
    choice.Libraries = PlatformVulkanDriverLibraries(kept);
    choice.ManifestsRead = true;
    choice.LeftOut = leftOut;
}

QString PlatformVulkanDriversLeftOutNote() {
    const TVulkanDriversLeftOut& leftOut = startupChoice().LeftOut;
    if (leftOut.Drivers.isEmpty()) return QString();
    return QStringLiteral("Vulkan drivers without a device on this machine are not loaded: ") +
           leftOut.Drivers.join(QStringLiteral(", ")) + QStringLiteral(" (") + leftOut.Reason + QLatin1Char(')');
}

bool PlatformVulkanLoaderNoteOnDriverLeftOut(std::string_view Message) {
    const QStringList& manifests = startupChoice().LeftOut.Manifests;
    if (manifests.isEmpty()) return false;
    constexpr std::string_view head = "Driver \"";
    constexpr std::string_view tail = "\" ignored because it was disabled by env var 'VK_LOADER_DRIVERS_DISABLE'";
    if (Message.size() <= head.size() + tail.size() || !Message.starts_with(head) || !Message.ends_with(tail))
        return false;
    const std::string_view name = Message.substr(head.size(), Message.size() - head.size() - tail.size());
    return sameManifestName(manifests, QString::fromUtf8(name.data(), qsizetype(name.size())));
}

bool PlatformVulkanDriverLibrariesChosenAtStart(QStringList& Libraries) {
    const TStartupChoice& choice = startupChoice();
    if (!choice.ManifestsRead) return false;
    Libraries = choice.Libraries;
    return true;
}
