// The Vulkan loader opens each driver into a scope of its own behind the
// program's global one: every symbol the driver and its libraries bind (a
// shader compiler's references to itself number in the thousands) is first
// looked for along the program's hundred-odd libraries. Opened beforehand
// with their own libraries first in line (RTLD_DEEPBIND), the drivers bind
// inside themselves, and the loader finds them loaded when it opens them by
// the same names. Their functions bind when first called (RTLD_LAZY): the
// opening, which holds the dynamic loader's lock all the while, does not
// resolve the thousands a shader compiler never calls at start-up. Over the
// first milliseconds it pauses briefly after each library, so that another
// thread's short call into the loader gets the lock in between.
//
// Only the drivers the loader would find on its own are opened, and none when
// an environment variable chooses or filters them by hand: the loader chooses
// exactly as it would without this. Drivers the start-up leaves out for want
// of a device (PlatformVulkanDriversWithoutDevice.h) are not opened either.
// A manifest that cannot be read and a library that does not open are left
// to the loader, which treats them as it always does.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A driver manifest of the loader's folders: the file, the library_path it
// names as written (empty when it cannot be read or names none) and the
// library this process would open (empty when none it can use: 32-bit and
// portability drivers are left out; a name without a slash is left for the
// library search; a relative path is taken from the manifest's folder).
struct TVulkanDriverManifest {
    QString File;
    QString LibraryPath;
    QString Library;
};

// Whether the environment chooses or filters the drivers by hand:
// VK_DRIVER_FILES, VK_ICD_FILENAMES, VK_ADD_DRIVER_FILES,
// VK_LOADER_DRIVERS_SELECT or VK_LOADER_DRIVERS_DISABLE is set. Env answers
// an environment variable (empty when unset).
bool PlatformVulkanDriversChosenByHand(const std::function<QString(const char*)>& Env);

// The manifests ("*.json", by name) in the folders the loader reads:
// XDG_CONFIG_HOME (else ~/.config), each of XDG_CONFIG_DIRS (else
// /etc/xdg), /etc, XDG_DATA_HOME (else ~/.local/share), each of
// XDG_DATA_DIRS (else /usr/local/share:/usr/share), each followed by
// "/vulkan/icd.d".
QList<TVulkanDriverManifest> PlatformVulkanDriverManifests(const std::function<QString(const char*)>& Env);

// The libraries of these manifests, each once.
QStringList PlatformVulkanDriverLibraries(const QList<TVulkanDriverManifest>& Manifests);

// The libraries of the manifests in the loader's folders; empty when the
// drivers are chosen by hand.
QStringList PlatformVulkanDriverLibraries(const std::function<QString(const char*)>& Env);

// Holds the drivers opened beforehand until it goes (none where
// PlatformDeepBindPossible says no); the loader's own
// opening (and PlatformKeepVulkanDriversLoaded) keeps those it uses.
class TPlatformVulkanDriverPreload {
public:
    // The drivers the start-up's choice kept
    // (PlatformLeaveOutVulkanDriversWithoutDevice), else those of
    // PlatformVulkanDriverLibraries for this process's environment; those
    // named without a folder only when the program names no library folders
    // of its own (which the loader's search would not take).
    TPlatformVulkanDriverPreload();
    explicit TPlatformVulkanDriverPreload(const QStringList& Libraries);
    ~TPlatformVulkanDriverPreload();
    TPlatformVulkanDriverPreload(const TPlatformVulkanDriverPreload&) = delete;
    TPlatformVulkanDriverPreload& operator=(const TPlatformVulkanDriverPreload&) = delete;

    // How many libraries were opened.
    int Opened() const { return int(FHandles.size()); }

private:
    void Open(const QStringList& Libraries);
    QList<void*> FHandles;
};
