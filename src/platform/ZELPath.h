#pragma once
// The one path layer of the program.
//
// The program works with native "/" paths. Paths read from project, macro,
// list and settings files may have been stored with "\" separators and a
// drive letter; ZELPath::ToNative turns them into native paths, mapping the
// drive letter through the drive table. File names are compared without
// regard to case where the program compares them so (SameName, SamePath),
// and a file is always opened with the spelling found on disk (OnDiskSpelling).

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace ZELPath {

// What kind of volume a drive is (the values a drive-type query answers).
enum class TDriveType {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDRom = 5,
    dtRamDisk = 6,
};

// One entry of the drive table: a drive letter ("C:"), the native folder it
// stands for (always ending in "/"), its volume label, its type, its display
// name and its space in bytes (free for this user, total) when it was read.
struct TDrive {
    TDrive() = default;
    TDrive(QString Letter_, QString Root_, QString VolumeLabel_, TDriveType Type_, QString Name_ = QString(),
           int64_t BytesFree_ = 0, int64_t BytesTotal_ = 0)
        : Letter(std::move(Letter_)),
          Root(std::move(Root_)),
          VolumeLabel(std::move(VolumeLabel_)),
          Type(Type_),
          Name(std::move(Name_)),
          BytesFree(BytesFree_),
          BytesTotal(BytesTotal_) {}

    QString Letter;
    QString Root;
    QString VolumeLabel;
    TDriveType Type = TDriveType::dtFixed;
    QString Name;
    int64_t BytesFree = 0;
    int64_t BytesTotal = 0;
};

// The drive table. By default it holds the mounted volumes of the machine
// (PlatformDriveTable): "C:" for "/", then one letter per other volume.
QList<TDrive> Drives();
// Replaces the table (letters are matched without case; roots get a final
// "/" when they lack one).
void SetDrives(const QList<TDrive>& Drives);
// Back to the default table, read afresh from the mounted volumes.
void ResetDrives();

// The entry for a drive letter ("C:" or "c"), if there is one.
std::optional<TDrive> FindDrive(const QString& Letter);
// The entry whose root holds the native path (the longest matching root).
std::optional<TDrive> DriveOfPath(const QString& NativePath);

// True for a name with a drive letter: a letter followed by ":" at the start.
bool HasDriveLetter(const QString& Name);
// True for a URL or stream address: a name that starts (without regard to
// case) with one of the schemes the program opens followed by "://":
// http, https, ftp, file, rtsp, rtsps, rtmp, rtmps, rtp, udp, srt, mms,
// mmsh, ndi. Any other name, even one with a ":" in it ("Act 1: Intro"), is
// a file path.
bool IsURL(const QString& Name);
// True for a network share path: "\\server\share..." or "//server/share...".
bool IsUNCPath(const QString& Name);

// A stored path as a native one: "\" become "/", a known drive letter becomes
// its root, repeated separators collapse (a leading "//" of a share stays).
// URLs are returned unchanged.
QString ToNative(const QString& Stored);

// The last element of a path with "/" or "\" separators.
QString FileNameOf(const QString& Path);

// Name comparison as the program does it for file names: without case.
int CompareNames(const QString& A, const QString& B);
bool SameName(const QString& A, const QString& B);
// Two paths (stored or native) name the same file: compared without case
// after ToNative.
bool SamePath(const QString& A, const QString& B);

// The path as it is spelled on disk. Each element that does not exist with
// the given spelling is looked up in its folder without regard to case; when
// an element is not found at all, it and the rest of the path stay as given.
// Accepts stored paths too (ToNative is applied first).
QString OnDiskSpelling(const QString& Path);

}  // namespace ZELPath
