/*
 * Exercises the locked-file class and the replace function on real files in a temporary folder,
 * with QFile as a second view of what is on disk. The locking test keeps one TLockedFile open
 * while others try the same path, so it depends on the order of opening and closing. The replace
 * tests write a temporary file beside the target, then pass its path and its still open handle to
 * ReplaceFileWith.
 */
#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

namespace {

QByteArray Contents(const QString& File) {
    QFile f(File);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void Store(const QString& File, const QByteArray& Bytes) {
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

}  // namespace

// Each access mode opens what it should, and a held file is refused to every
// other holder without being emptied.
TEST(FileAccessTest, OpensByModeAndHoldsTheFileExclusively) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.bin"));
    TLockedFile missing;
    EXPECT_FALSE(missing.Open(file, TFileAccess::Read));
    EXPECT_EQ(missing.Error(), ENOENT);

    TLockedFile created;
    ASSERT_TRUE(created.Open(file, TFileAccess::Create));
    EXPECT_EQ(created.WriteAt("abcdef", 6, 0), 6);
    EXPECT_EQ(created.Size(), 6);

    // Create matters most in this list: it empties a file that is free, as the recreated handle
    // shows below. The contents check after the loop fails if the file is cut before the open is
    // refused.
    for (TFileAccess access : {TFileAccess::Read, TFileAccess::Write, TFileAccess::ReadWrite, TFileAccess::Create}) {
        TLockedFile other;
        EXPECT_FALSE(other.Open(file, access));
        EXPECT_EQ(other.ErrorText(), QStringLiteral("The file is in use by another stream"));
    }
    EXPECT_EQ(Contents(file), QByteArray("abcdef"));
    created.Close();

    TLockedFile recreated;
    ASSERT_TRUE(recreated.Open(file, TFileAccess::Create));
    EXPECT_EQ(recreated.Size(), 0);

    TLockedFile folder;
    // Linux lets a folder be opened for reading, so a bare open() would succeed here; EISDIR takes
    // a check of its own.
    EXPECT_FALSE(folder.Open(dir.path(), TFileAccess::Read));
    EXPECT_EQ(folder.Error(), EISDIR);
}

TEST(FileAccessTest, FullDiskIsNamedAsSuch) {
    EXPECT_EQ(FileErrorText(ENOSPC), QStringLiteral("disk full"));
    EXPECT_EQ(FileErrorText(0), QString());
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    TLockedFile full;
    // Opening this device works, but writes to it fail with ENOSPC; WriteAt then reports 0 bytes,
    // not -1.
    ASSERT_TRUE(full.Open(QStringLiteral("/dev/full"), TFileAccess::Write));
    EXPECT_EQ(full.WriteAt("x", 1, 0), 0);
    EXPECT_EQ(full.ErrorText(), QStringLiteral("disk full"));
}

// The new file takes the old one's place and permissions in one step; a
// target behind a link is left for the caller to copy through.
TEST(FileAccessTest, ReplaceKeepsPermissionsAndRefusesLinks) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("show.prj"));
    const QString temp = target + QStringLiteral("_new");
    Store(target, "old");
    // Mode 0640. A file created with 0666 under the common umask 022 gets 0644, so the check below
    // can tell kept permissions from default ones.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    {
        TLockedFile f;
        ASSERT_TRUE(f.Open(temp, TFileAccess::Create));
        f.WriteAt("new", 3, 0);
        ASSERT_TRUE(f.Sync());
        const TReplaceResult r = ReplaceFileWith(temp, f.Handle(), target);
        EXPECT_TRUE(r.OK) << r.ErrorText.toStdString();
        // The handle was opened under the temporary name; that the target now names the same file
        // shows a rename, not a copy.
        EXPECT_TRUE(FileStillNamed(f.Handle(), target));
    }
    EXPECT_EQ(Contents(target), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(QFileInfo(target).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                   QFileDevice::ReadGroup);

    const QString link = dir.filePath(QStringLiteral("link.prj"));
    ASSERT_TRUE(QFile::link(target, link));
    {
        TLockedFile f;
        ASSERT_TRUE(f.Open(temp, TFileAccess::Create));
        // Renaming onto a link would put a plain file in the link's place, so the link must still
        // be one afterwards.
        const TReplaceResult r = ReplaceFileWith(temp, f.Handle(), link);
        EXPECT_FALSE(r.OK);
        EXPECT_TRUE(r.NeedsCopy);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(FileAccessTest, ReplaceRefusesATargetThatMayNotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("show.prj"));
    const QString temp = target + QStringLiteral("_new");
    Store(target, "new");
    QFile::setPermissions(target, QFileDevice::ReadOwner);
    TLockedFile f;
    ASSERT_TRUE(f.Open(temp, TFileAccess::Create));
    // rename() needs write permission on the folder, not on the target, so a read-only file would
    // be replaced unless its own mode is checked first.
    const TReplaceResult r = ReplaceFileWith(temp, f.Handle(), target);
    EXPECT_FALSE(r.OK);
    EXPECT_FALSE(r.NeedsCopy);
    EXPECT_EQ(Contents(target), QByteArray("new"));
}
