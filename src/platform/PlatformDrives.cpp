/*
 * Turns the system's mount list into a table of lettered drives. PlatformMountedVolumes filters
 * the mounts with isUserVolume, asks sysfs through removableDevice, lets ClassifyVolume pick the
 * kind, and sorts the result. PlatformDriveTable then hands out letters in that order and relies
 * on the root being first when it is present. No state is kept between calls, so each table
 * reflects the mounts at that moment.
 */
#include "platform/PlatformDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/statvfs.h>

#include <algorithm>

namespace {

// Compares whole values and minds case; ClassifyVolume lowers its value first.
bool isOneOf(const QByteArray& Value, std::initializer_list<const char*> List) {
    return std::any_of(List.begin(), List.end(), [&](const char* Item) { return Value == Item; });
}

// The block device's sysfs entry says it is removable, or lies on a USB bus
// (USB disks often do not report themselves removable). A partition answers
// for its disk.
bool removableDevice(const QByteArray& Device) {
    if (!Device.startsWith("/dev/")) return false;
    // Resolving links first turns names such as those under /dev/mapper into the kernel's own
    // device name, which is what sysfs lists.
    const QString name = QFileInfo(QFile::decodeName(Device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty()) return false;
    const QString entry = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (entry.isEmpty()) return false;
    if (entry.contains(QLatin1String("/usb"))) return true;
    // For /dev/sdb1 the entry ends in "/block/sdb/sdb1". A partition has no "removable" file of
    // its own, so the second pass reads the one in the disk's folder, "sdb". The first file that
    // opens decides.
    for (const QString& folder : {entry, QFileInfo(entry).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly)) return flag.readAll().trimmed() == "1";
    }
    return false;
}

bool isUserVolume(const QStorageInfo& Volume) {
    if (!Volume.isValid() || !Volume.isReady()) return false;
    const QString root = Volume.rootPath();
    if (!QFileInfo(root).isDir()) return false;  // a file bind-mounted somewhere
    // The root is accepted before the file system check below, so a system running from an overlay
    // still has its root volume.
    if (root == QLatin1String("/")) return true;
    // The added slash keeps the match to whole folder names: "/dev/shm" is left out, "/devel" is
    // not.
    for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/lib", "/var/snap", "/etc"})
        if (root == QLatin1String(system) || root.startsWith(QLatin1String(system) + QLatin1Char('/'))) return false;
    // "/run/user/1000" is left out, while "/run/media/ann/stick" passes.
    if (root.startsWith(QLatin1String("/run/")) && !root.startsWith(QLatin1String("/run/media/"))) return false;
    return !isOneOf(Volume.fileSystemType(), {"squashfs", "overlay", "devtmpfs", "autofs", "proc", "sysfs", "cgroup",
                                              "cgroup2", "efivarfs", "tracefs", "debugfs", "securityfs", "pstore",
                                              "fusectl", "configfs", "binfmt_misc", "mqueue", "hugetlbfs", "nsfs"});
}

// "/home" becomes "/home/", and "/" stays as it is, so a root volume can still be recognised by
// comparing with "/".
QString volumeRootWithSlash(QString Path) {
    if (!Path.endsWith(QLatin1Char('/'))) Path += QLatin1Char('/');
    return Path;
}

}  // namespace

// The order of the tests matters. The removable flag is looked at last, so a disc in a USB drive
// at /dev/sr0 stays optical instead of becoming a removable disk.
ZELPath::TDriveType ClassifyVolume(const QByteArray& FileSystemType, const QByteArray& Device, bool RemovableDevice) {
    using ZELPath::TDriveType;
    const QByteArray fs = FileSystemType.toLower();
    if (isOneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "sshfs",
                     "fuse.sshfs", "davfs", "fuse.davfs2", "fuse.rclone", "fuse.glusterfs", "lustre", "beegfs"}))
        return TDriveType::dtRemote;
    if (isOneOf(fs, {"iso9660", "udf"}) || Device.startsWith("/dev/sr") || Device.startsWith("/dev/cdrom"))
        return TDriveType::dtCDRom;
    if (isOneOf(fs, {"tmpfs", "ramfs"})) return TDriveType::dtRamDisk;
    return RemovableDevice ? TDriveType::dtRemovable : TDriveType::dtFixed;
}

QList<TPlatformVolume> PlatformMountedVolumes() {
    QList<TPlatformVolume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        if (!isUserVolume(info)) continue;
        TPlatformVolume volume;
        volume.Root = volumeRootWithSlash(info.rootPath());
        volume.VolumeLabel = info.name();
        volume.Name = !volume.VolumeLabel.isEmpty()       ? volume.VolumeLabel
                      : volume.Root == QLatin1String("/") ? QStringLiteral("/")
                                                          : QDir(info.rootPath()).dirName();
        volume.Device = QString::fromLocal8Bit(info.device());
        volume.FileSystemType = QString::fromLatin1(info.fileSystemType());
        volume.Type = ClassifyVolume(info.fileSystemType(), info.device(), removableDevice(info.device()));
        volume.BytesFree = info.bytesAvailable();
        volume.BytesTotal = info.bytesTotal();
        // A mount point can be listed more than once; the first entry is kept, so one folder does
        // not take two letters.
        if (std::none_of(volumes.begin(), volumes.end(),
                         [&](const TPlatformVolume& v) { return v.Root == volume.Root; }))
            volumes.append(volume);
    }
    std::sort(volumes.begin(), volumes.end(), [](const TPlatformVolume& A, const TPlatformVolume& B) {
        if ((A.Root == QLatin1String("/")) != (B.Root == QLatin1String("/"))) return A.Root == QLatin1String("/");
        return A.Root < B.Root;
    });
    return volumes;
}

QList<ZELPath::TDrive> PlatformDriveTable() {
    QList<ZELPath::TDrive> table;
    const QList<TPlatformVolume> volumes = PlatformMountedVolumes();
    // The root is "C:" even when it could not be examined.
    if (volumes.isEmpty() || volumes.first().Root != QLatin1String("/"))
        table.append(ZELPath::TDrive{QStringLiteral("C:"), QStringLiteral("/"), QString(), ZELPath::TDriveType::dtFixed,
                                     QStringLiteral("/"), 0, 0});
    // The table is empty here only when the root heads the list, and it then takes "C:" in the
    // loop. Otherwise "C:" is already used and the volumes start at "D:".
    char letter = table.isEmpty() ? 'C' : 'D';
    for (const TPlatformVolume& v : volumes) {
        // Letters follow the sort order and are not tied to a volume: with "/" and "/home/"
        // mounted, "/home/" is "D:", but once "/data/" is mounted too it becomes "E:".
        if (letter > 'Z') break;
        table.append(ZELPath::TDrive{QString(QLatin1Char(letter)) + QLatin1Char(':'), v.Root, v.VolumeLabel, v.Type,
                                     v.Name, v.BytesFree, v.BytesTotal});
        ++letter;
    }
    return table;
}

int64_t PlatformFreeBytesAvailable(const QString& Path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(Path).constData(), &info) != 0) return -1;
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes. Larger results are capped at INT64_MAX, since a negative
    // number would read as a failure.
    const unsigned long long bytes = (unsigned long long)info.f_bavail * (unsigned long long)info.f_frsize;
    return bytes > (unsigned long long)INT64_MAX ? INT64_MAX : int64_t(bytes);
}
