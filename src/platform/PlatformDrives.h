#pragma once
// The drives of this machine: its mounted volumes, with their names, labels,
// kinds and free space, as the drive table of the path layer uses them.

#include "platform/ZELPath.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

struct TPlatformVolume {
    QString Root;  // the mount point, ending in "/"
    QString Name;  // the label, else the mount point's last folder ("/" for the root)
    QString VolumeLabel;
    QString Device;
    QString FileSystemType;
    ZELPath::TDriveType Type = ZELPath::TDriveType::dtFixed;
    int64_t BytesFree = 0;  // available to this user
    int64_t BytesTotal = 0;
};

// The kind of a volume from its file system, its device and whether the
// device is removable (or sits on a USB bus): network file systems are
// remote, CD/DVD/BD file systems and devices optical, memory file systems RAM
// disks, the rest fixed or removable.
ZELPath::TDriveType ClassifyVolume(const QByteArray& FileSystemType, const QByteArray& Device, bool RemovableDevice);

// The mounted volumes that hold files for the user: the root first, then the
// others sorted by mount point. Pseudo and system mounts (/proc, /sys, /dev,
// /run except /run/media, /boot, /snap, image and overlay layers) are left out.
QList<TPlatformVolume> PlatformMountedVolumes();

// The drive table for these volumes: "C:" for the root volume, then "D:",
// "E:", ... for the others in the order above (at most up to "Z:").
QList<ZELPath::TDrive> PlatformDriveTable();

// Bytes available to the calling user on the volume that holds Path (a file
// or a folder), from statvfs; -1 when the query fails.
int64_t PlatformFreeBytesAvailable(const QString& Path);
