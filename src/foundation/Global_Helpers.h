#pragma once
// Small program-wide routines every subsystem uses: freeing with error
// logging, assertions, process privileges and memory figures, string, number
// and GUID parsing, the 8-bit text code page, file names and file facts, and
// the MD5 digest of the projector protocol.
//
// All routines run on the calling thread; the memory figures are read under
// MemoryStatusLock.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

// ---------------------------------------------------------------------------
// Objects, errors, process
// ---------------------------------------------------------------------------

// Logs "FreeAndNil() exception: " + Message with source "Global".
void LogFreeAndNilException(const QString& Message);

// Clears the variable first, then frees the object. An exception thrown while
// freeing is logged and not passed on.
template <class T>
void FreeAndNil(T*& Obj) {
    T* object = Obj;
    Obj = nullptr;
    try {
        delete object;
    } catch (const std::exception& e) {
        LogFreeAndNilException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LogFreeAndNilException(QStringLiteral("unknown exception"));
    }
}

// When Condition is false logs "Assertion failed: " + Text with source "Global".
void GlobalAssert(bool Condition, const QString& Text);

// Enabling a named privilege of the process token. This system has no
// process token privileges: the answer is always false with the text
// "Wrong system version: this system has no process privileges".
bool EnableProcessPrivilege(const QString& Name, QString& ErrorText);

// The system's memory status in bytes (MemoryLoad in percent).
struct TMemoryStatusEx {
    uint32_t MemoryLoad = 0;
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalPageFile = 0;  // physical memory plus swap
    uint64_t AvailPageFile = 0;
    uint64_t TotalVirtual = 0;  // the process's address space
    uint64_t AvailVirtual = 0;
};

// Reads the status from the text of /proc/meminfo; false when MemTotal or
// the available memory is missing or unreadable (Status is left unchanged).
bool ParseMemInfo(const QByteArray& MemInfo, TMemoryStatusEx& Status);

// The system memory status; false when it cannot be read.
bool GlobalMemoryStatusEx(TMemoryStatusEx& Status);

// The working-set size (resident memory) of the program's process, and the
// memory still available to it: the smaller of (total physical memory as
// first seen - WorkingSet) and the currently available physical memory.
// False without an application object or when the figures cannot be read.
bool GetProcessMemoryUsage(uint64_t& WorkingSet, uint64_t& Available);

// Does nothing.
void GlobalWindowsSettingsChanged();

// "mirevo standard".
QString GetApplicationTitleText();

// ---------------------------------------------------------------------------
// Strings and numbers
// ---------------------------------------------------------------------------

// S unchanged (a copy).
QString StringCopy(const QString& S);

// Comparison ignoring the case of ASCII letters; equality of it.
int CompareTextNoCase(const QString& A, const QString& B);
bool SameTextNoCase(const QString& A, const QString& B);

// S without any C.
QString RemoveChar(QChar C, const QString& S);
// Every blank of S becomes C.
QString ReplaceBlanks(const QString& S, QChar C);
// Every C of S becomes T.
QString ReplaceCharByString(const QString& S, QChar C, const QString& T);
// With BothEnds: S without its leading and trailing characters of Chars;
// without: S without every character of Chars wherever it stands.
QString TrimCharSet(const QString& Chars, const QString& S, bool BothEnds);
// Each of " * / : < > ? | becomes C, except a ":" in second position (the
// drive letter's); "\" stays.
QString ReplaceInvalidFileNameChars(const QString& S, QChar C);
// Each CR LF pair becomes two blanks.
QString LineBreaksToSpaces(const QString& S);
// Each CR LF pair becomes the characters 12, 11 (so a text fits one INI line)
// and back.
QString EncodeLineBreaks(const QString& S);
QString DecodeLineBreaks(const QString& S);

// The text before the first Separator, deleted from S together with the
// separator. Without a separator the result is all of S, and S is cleared
// only when ClearIfMissing.
QString CutStringUntil(QString& S, const QString& Separator, bool ClearIfMissing);

// Reads a list of numbers from the start of S and removes what it read:
// "[1, 2, 3]rest" gives 1, 2, 3 and leaves "rest"; without BracketOnly also
// a bare leading run of digits and commas ("4,5 x" gives 4, 5 and leaves
// " x"). Empty brackets, an empty S and any other S give the list {Default}.
QList<int> ParseNumberList(QString& S, bool BracketOnly, int Default);

// The GUID written between the first "{" and the last "}" of S; the null
// GUID when there is none or it is malformed.
QUuid ExtractGUIDFromString(const QString& S);

// The 8-bit code page of the program's byte texts (Windows-1252). Characters
// the code page lacks become "?".
QByteArray StringToAnsi(const QString& S);
QString AnsiToString(const QByteArray& Bytes);

// The MD5 digest (RFC 1321) of the bytes as 32 lower-case hex digits.
QByteArray MD5HexString(const QByteArray& S);

// ---------------------------------------------------------------------------
// File names and file information
// ---------------------------------------------------------------------------

// The file exists (links followed; a folder is no file). Stored "\" paths
// and names spelled with another case are found.
bool GlobalFileExists(const QString& Name);

// The folder exists (links followed; a file is no folder). Stored "\" paths
// and names spelled with another case are found.
bool GlobalDirectoryExists(const QString& Path);

// Creates every missing folder of Path (stored "\" paths read; existing
// elements are used in their on-disk spelling). True when the folder exists
// afterwards; false for an empty path or when an element is a file or
// cannot be created.
bool GlobalForceDirectories(const QString& Path);

// The extension of the last path element with its dot ("" when there is
// none). For URLs (a ":" after the second character) the letters and digits
// after the last "." of the address's last element, query and fragment left
// out ("" when that is not such a run).
QString GetFileExtension(const QString& Name);

// The last path element of a file name; URLs unchanged.
QString GetFileNameOnly(const QString& Name);

// A network share ("\\server\share", "//server/share"), a name on a drive of
// the remote type, or an "ndi://" source.
bool IsNetworkPath(const QString& Name);

// A network path or URL containing ".nsv" or ".m3u" after the first
// character, a ":" and a "/" or digit after the third character, accepted by
// the media layer's URL check (false while none is installed).
bool IsWindowsMediaStreamURL(const QString& Name);

// File times are 100-ns units since 1601-01-01 UTC.
int64_t DateTimeToFileTime(const QDateTime& Time);
// The UTC date and time of a file time; invalid for a negative value.
QDateTime FileTimeToDateTime(int64_t FileTime);

// 0 when both times convert and agree in year, month, day, hour and minute
// and their seconds differ by at most 2; otherwise -1, 0 or 1 as A is before,
// equal to or after B.
int CompareFileTimeTolerant(int64_t A, int64_t B);

// File attribute bits.
enum : uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faDirectory = 0x10,
    faNormal = 0x80,
};

// What the file system says about one file.
struct TFileInformation {
    uint32_t FileAttributes = 0;
    int64_t CreationTime = 0;  // file times; 0 when unknown
    int64_t LastAccessTime = 0;
    int64_t LastWriteTime = 0;
    uint64_t VolumeSerialNumber = 0;
    uint64_t FileSize = 0;
    uint64_t NumberOfLinks = 0;
    uint64_t FileIndex = 0;

    uint32_t FileSizeHigh() const { return uint32_t(FileSize >> 32); }
    uint32_t FileSizeLow() const { return uint32_t(FileSize & 0xFFFFFFFFu); }
};

// Info is zeroed, then filled for the file or folder; false when it cannot
// be examined.
bool GetFileAttributesInfo(const QString& Name, TFileInformation& Info);

// "Size: " + size + " bytes." + "   (Created: " + creation + "   Modified: "
// + last write + ")", times as local "dd.mm.yyyy hh:mm:ss", "??" for an
// unknown time.
QString FileInfoToText(const TFileInformation& Info);

// GetFileAttributesInfo and FileInfoToText together. When the file cannot
// be examined: false and "Size: ?? bytes.   (Created: ??   Modified: ??)".
bool GetFileInfoWithText(const QString& Name, TFileInformation& Info, QString& Text);
