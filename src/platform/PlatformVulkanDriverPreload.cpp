#include "platform/PlatformVulkanDriverPreload.h"

#include "platform/PlatformDeepBind.h"
#include "platform/PlatformVulkanDriversWithoutDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <thread>

namespace {

// A manifest is a few hundred bytes; anything far larger is not one.
constexpr qint64 cManifestSizeLimit = 1 << 20;

// The pauses between the drivers' libraries, and how long from the start of
// the opening they are made (see Open).
constexpr auto cPreloadTurn = std::chrono::microseconds(100);
constexpr auto cPreloadTurnsWindow = std::chrono::milliseconds(3);
// The pause before the first library (see Open).
constexpr auto cPreloadFirstTurn = std::chrono::milliseconds(1);

QStringList searchFolders(const std::function<QString(const char*)>& Env) {
    const QString home = Env("HOME");
    auto one = [&](const char* Variable, const QString& BelowHome) {
        const QString value = Env(Variable);
        if (!value.isEmpty()) return QStringList{value};
        if (home.isEmpty()) return QStringList();
        return QStringList{home + BelowHome};
    };
    auto many = [&](const char* Variable, const QString& Default) {
        QString value = Env(Variable);
        if (value.isEmpty()) value = Default;
        return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    };
    QStringList folders;
    folders << one("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    folders << many("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders << QStringLiteral("/etc");
    folders << one("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    folders << many("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString& folder : folders) folder += QStringLiteral("/vulkan/icd.d");
    return folders;
}

// What a manifest names: the library as written, and the one this process
// would open (empty when it names none this process can use).
void readManifest(TVulkanDriverManifest& Manifest) {
    QFile file(Manifest.File);
    if (!file.open(QIODevice::ReadOnly) || file.size() > cManifestSizeLimit) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject icd = document.object().value(QStringLiteral("ICD")).toObject();
    const QString path = icd.value(QStringLiteral("library_path")).toString();
    Manifest.LibraryPath = path;
    if (path.isEmpty()) return;
    const QJsonValue arch = icd.value(QStringLiteral("library_arch"));
    if (!arch.isUndefined() && arch.toString() != QStringLiteral("64")) return;
    if (icd.value(QStringLiteral("is_portability_driver")).toBool()) return;
    if (!path.contains(QLatin1Char('/')) || QDir::isAbsolutePath(path))
        Manifest.Library = path;
    else
        Manifest.Library = QFileInfo(Manifest.File).absolutePath() + QLatin1Char('/') + path;
}

// Whether the program names library folders of its own (DT_RPATH,
// DT_RUNPATH): a bare library name could then be found elsewhere from here
// than from the loader, which looks along its own.
bool programHasLibraryFolders() {
    for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_RPATH || entry->d_tag == DT_RUNPATH) return true;
    return false;
}

}  // namespace

bool PlatformVulkanDriversChosenByHand(const std::function<QString(const char*)>& Env) {
    for (const char* chooser : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES",
                                "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE"})
        if (!Env(chooser).isEmpty()) return true;
    return false;
}

QList<TVulkanDriverManifest> PlatformVulkanDriverManifests(const std::function<QString(const char*)>& Env) {
    QList<TVulkanDriverManifest> manifests;
    for (const QString& folder : searchFolders(Env)) {
        const QDir dir(folder);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name)) {
            TVulkanDriverManifest manifest;
            manifest.File = dir.filePath(name);
            readManifest(manifest);
            manifests << manifest;
        }
    }
    return manifests;
}

QStringList PlatformVulkanDriverLibraries(const QList<TVulkanDriverManifest>& Manifests) {
    QStringList libraries;
    for (const TVulkanDriverManifest& manifest : Manifests)
        if (!manifest.Library.isEmpty() && !libraries.contains(manifest.Library)) libraries << manifest.Library;
    return libraries;
}

QStringList PlatformVulkanDriverLibraries(const std::function<QString(const char*)>& Env) {
    if (PlatformVulkanDriversChosenByHand(Env)) return QStringList();
    return PlatformVulkanDriverLibraries(PlatformVulkanDriverManifests(Env));
}

TPlatformVulkanDriverPreload::TPlatformVulkanDriverPreload() {
    if (!PlatformDeepBindPossible()) return;
    // The start-up's choice of drivers read the manifests already
    // (PlatformLeaveOutVulkanDriversWithoutDevice): its libraries are those
    // the loader will load.
    QStringList libraries;
    if (!PlatformVulkanDriverLibrariesChosenAtStart(libraries))
        libraries = PlatformVulkanDriverLibraries([](const char* Name) { return qEnvironmentVariable(Name); });
    if (programHasLibraryFolders())
        libraries.removeIf([](const QString& Library) { return !Library.contains(QLatin1Char('/')); });
    Open(libraries);
}

TPlatformVulkanDriverPreload::TPlatformVulkanDriverPreload(const QStringList& Libraries) {
    if (PlatformDeepBindPossible()) Open(Libraries);
}

TPlatformVulkanDriverPreload::~TPlatformVulkanDriverPreload() {
    for (void* handle : FHandles) dlclose(handle);
}

void TPlatformVulkanDriverPreload::Open(const QStringList& Libraries) {
    // A thread started beside this loading (the media library's) asks for the
    // dynamic loader's lock for a few short calls within its first
    // milliseconds. Opening one library after the other, this thread takes
    // the lock again before a waiter wakes, and the waiter would wait behind
    // the largest driver (tens of milliseconds): over those first
    // milliseconds a short pause after each library lets it in. Its very
    // first calls come within about a millisecond of its start, and where
    // only one driver is left to open (the others have no device here) no
    // pause would come before that driver and its compiler libraries: the
    // thread waits a millisecond first, so those calls get through before
    // it and the media library's set-up runs beside the driver's loading
    // instead of after it.
    if (!Libraries.isEmpty()) std::this_thread::sleep_for(cPreloadFirstTurn);
    const auto turnsUntil = std::chrono::steady_clock::now() + cPreloadTurnsWindow;
    for (const QString& library : Libraries) {
        if (void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND))
            FHandles << handle;
        else
            dlerror();  // the loader meets the same failure when it opens the library itself
        if (std::chrono::steady_clock::now() < turnsUntil) std::this_thread::sleep_for(cPreloadTurn);
    }
}
