/*
 * Checks how a mounted volume is sorted into a drive type, then compares the machine's real
 * volumes with the drive table built from them. The second test relies on the order of both lists,
 * with the root first in each.
 */
#include "platform/PlatformDrives.h"

#include <gtest/gtest.h>

using ZELPath::TDriveType;

TEST(PlatformDrives, VolumeKinds) {
    // The less obvious rows: ext4 on /dev/sr0 is a CD-ROM, so there the device outweighs the file
    // system; "NFS" gives the same type as a lower-case name, so case does not count.
    const struct {
        const char* fs;
        const char* device;
        bool removable;
        TDriveType type;
    } cases[] = {
        {"ext4", "/dev/nvme0n1p2", false, TDriveType::dtFixed},
        {"vfat", "/dev/sdb1", true, TDriveType::dtRemovable},
        {"exfat", "/dev/sdc1", true, TDriveType::dtRemovable},
        {"nfs4", "server:/export", false, TDriveType::dtRemote},
        {"cifs", "//server/share", false, TDriveType::dtRemote},
        {"fuse.sshfs", "user@host:", false, TDriveType::dtRemote},
        {"iso9660", "/dev/sr0", true, TDriveType::dtCDRom},
        {"udf", "/dev/sr1", true, TDriveType::dtCDRom},
        {"ext4", "/dev/sr0", false, TDriveType::dtCDRom},
        {"tmpfs", "tmpfs", false, TDriveType::dtRamDisk},
        {"NFS", "server:/x", false, TDriveType::dtRemote},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyVolume(c.fs, c.device, c.removable), c.type) << c.fs << " " << c.device;
}

TEST(PlatformDrives, TheRootIsDriveCWithItsSpace) {
    const QList<TPlatformVolume> volumes = PlatformMountedVolumes();
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_EQ(volumes.first().Root, "/");
    EXPECT_GT(volumes.first().BytesTotal, 0);
    EXPECT_GE(volumes.first().BytesTotal, volumes.first().BytesFree);
    for (const TPlatformVolume& v : volumes) {
        EXPECT_TRUE(v.Root.endsWith('/')) << v.Root.toStdString();
        EXPECT_FALSE(v.Root.startsWith("/proc") || v.Root.startsWith("/sys")) << v.Root.toStdString();
        EXPECT_FALSE(v.Name.isEmpty()) << v.Root.toStdString();
    }
    const QList<ZELPath::TDrive> table = PlatformDriveTable();
    // The letters C to Z allow 24 drives: 3 volumes give 3 entries, 30 volumes give 24.
    ASSERT_EQ(table.size(), std::min<qsizetype>(volumes.size(), 24));
    EXPECT_EQ(table.first().Letter, "C:");
    EXPECT_EQ(table.first().BytesTotal, volumes.first().BytesTotal);
}
