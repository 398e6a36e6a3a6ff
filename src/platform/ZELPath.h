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

#include <optional>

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
// stands for (always ending in "/"), its volume label and its type.
struct TDrive {
    QString Letter;
    QString Root;
    QString VolumeLabel;
    TDriveType Type = TDriveType::dtFixed;
};

// The drive table. By default it holds one entry: "C:" for "/", fixed.
QList<TDrive> Drives();
// Replaces the table (letters are matched without case; roots get a final
// "/" when they lack one).
void SetDrives(const QList<TDrive>& Drives);
// Back to the default table.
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
