/*
 * Turns raw text, paths, times and kernel figures into the plain values the rest of the program
 * works with. The memory figures start as the text of two /proc files: ParseMemInfo computes the
 * system status, memoryStatusLocked adds the process's own address-space use, and both public
 * queries call it while holding MemoryStatusLock. That lock guards the one mutable variable shared
 * between calls; the text routines work on their arguments alone. File names from callers go
 * through ZELPath::OnDiskSpelling before the disk is touched. File facts travel as a
 * TFileInformation with integer file times, which become readable dates only when the text is
 * built.
 */
#include "foundation/Global_Helpers.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "platform/ZELPath.h"
#include "services/MediaSourcesServices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

const QString kGlobalSource = QStringLiteral("Global");

// ---------------------------------------------------------------------------
// Windows-1252: the bytes 0x80-0x9F carry typographic characters; the five
// bytes the code page leaves open map to the control characters of the same
// number, as the system's own conversion does. All other bytes are Latin-1.
// ---------------------------------------------------------------------------
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Works on one UTF-16 unit. U+20AC is entry 0 of the table and gives byte 0x80, while U+0080
// itself is not in the table and gives "?".
char unicodeToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return char(0x80 + i);
    return '?';
}

// ---------------------------------------------------------------------------
// Memory figures
// ---------------------------------------------------------------------------
std::mutex MemoryStatusLock;
// Zero means no successful reading yet. The first good reading sets it and later ones leave it
// alone, so GetProcessMemoryUsage keeps measuring against the same total even if the system's
// figure changes.
uint64_t FirstTotalPhysicalMemory = 0;  // guarded by MemoryStatusLock

// The user address space of an x86-64 process (47 bits).
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

// An empty file counts as a failure, so callers that get true have at least one byte to parse.
bool readFile(const char* path, QByteArray& out) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.readAll();
    return !out.isEmpty();
}

// Resident and virtual size of this process in bytes, from /proc/self/statm.
bool processSizes(uint64_t& Resident, uint64_t& Virtual) {
    QByteArray statm;
    if (!readFile("/proc/self/statm", statm)) return false;
    // The first field is the total program size and the second the resident part, both counted in
    // pages. With 4096-byte pages, "25600 1200" gives 104857600 bytes virtual and 4915200 bytes
    // resident.
    const QList<QByteArray> fields = statm.simplified().split(' ');
    if (fields.size() < 2) return false;
    bool okSize = false, okResident = false;
    const uint64_t pages = fields.at(0).toULongLong(&okSize);
    const uint64_t resident = fields.at(1).toULongLong(&okResident);
    if (!okSize || !okResident) return false;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    Virtual = pages * page;
    Resident = resident * page;
    return true;
}

// The caller must already hold MemoryStatusLock, because this reads and may set
// FirstTotalPhysicalMemory.
bool memoryStatusLocked(TMemoryStatusEx& Status) {
    QByteArray meminfo;
    if (!readFile("/proc/meminfo", meminfo) || !ParseMemInfo(meminfo, Status)) return false;
    // Failing to read the process sizes is not an error here: AvailVirtual then keeps the full
    // address space that ParseMemInfo put in. The subtraction is guarded because the values are
    // unsigned and would wrap around.
    uint64_t resident = 0, virtualSize = 0;
    if (processSizes(resident, virtualSize))
        Status.AvailVirtual = Status.TotalVirtual > virtualSize ? Status.TotalVirtual - virtualSize : 0;
    if (FirstTotalPhysicalMemory == 0) FirstTotalPhysicalMemory = Status.TotalPhys;
    return true;
}

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }

const QString kDateTimePattern = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QString fileTimeText(int64_t FileTime) {
    const QDateTime t = FileTimeToDateTime(FileTime);
    if (FileTime == 0 || !t.isValid()) return QStringLiteral("??");
    return t.toLocalTime().toString(kDateTimePattern);
}

// The counterpart of fileTimeText: an invalid date becomes the 0 that is later shown as unknown.
int64_t fileTimeOf(const QDateTime& Time) { return Time.isValid() ? DateTimeToFileTime(Time) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Objects, errors, process
// ---------------------------------------------------------------------------

void LogFreeAndNilException(const QString& Message) {
    GlobalApplicationHintText(QStringLiteral("FreeAndNil() exception: ") + Message, true, kGlobalSource);
}

void GlobalAssert(bool Condition, const QString& Text) {
    if (!Condition) GlobalApplicationHintText(QStringLiteral("Assertion failed: ") + Text, true, kGlobalSource);
}

bool EnableProcessPrivilege(const QString& Name, QString& ErrorText) {
    Q_UNUSED(Name);
    ErrorText = QStringLiteral("Wrong system version: this system has no process privileges");
    return false;
}

bool ParseMemInfo(const QByteArray& MemInfo, TMemoryStatusEx& Status) {
    // Lines of "Name:   value kB".
    auto value = [&MemInfo](const char* name, uint64_t& out) {
        // The colon belongs to the key, so a name matches only as a whole and not as the start of
        // a longer one.
        const QByteArray key = QByteArray(name) + ':';
        for (const QByteArray& line : MemInfo.split('\n')) {
            if (!line.startsWith(key)) continue;
            const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
            bool ok = false;
            const uint64_t n = parts.value(0).toULongLong(&ok);
            if (!ok) return false;
            // "MemTotal: 8000 kB" gives 8000 * 1024 = 8192000; a number without the unit is taken
            // as bytes.
            const bool kilo = parts.size() > 1 && parts.at(1).toLower() == "kb";
            out = kilo ? n * 1024 : n;
            return true;
        }
        return false;
    };

    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    // A total of zero is refused as well, since it is the divisor of MemoryLoad below. It also
    // means FirstTotalPhysicalMemory can use 0 as its "not set" mark.
    if (!value("MemTotal", total) || total == 0) return false;
    if (!value("MemAvailable", available)) {
        // Older kernels: free memory plus what the caches give back.
        uint64_t memFree = 0, buffers = 0, cached = 0;
        if (!value("MemFree", memFree)) return false;
        // The results are ignored on purpose of the sum: a missing line leaves its variable at 0
        // and simply adds nothing. The swap values below are read the same way, so a system
        // without swap lines still succeeds.
        value("Buffers", buffers);
        value("Cached", cached);
        available = memFree + buffers + cached;
    }
    // Keeps total - available from wrapping around, so MemoryLoad stays within 0 to 100. With a
    // total of 1000 and 250 available the load is 750 * 100 / 1000 = 75.
    available = std::min(available, total);
    value("SwapTotal", swapTotal);
    value("SwapFree", swapFree);

    // Status is first touched here, after the last possible failure.
    Status = TMemoryStatusEx{};
    Status.TotalPhys = total;
    Status.AvailPhys = available;
    Status.MemoryLoad = uint32_t((total - available) * 100 / total);
    Status.TotalPageFile = total + swapTotal;
    Status.AvailPageFile = available + std::min(swapFree, swapTotal);
    Status.TotalVirtual = kUserAddressSpace;
    Status.AvailVirtual = kUserAddressSpace;
    return true;
}

bool GlobalMemoryStatusEx(TMemoryStatusEx& Status) {
    std::lock_guard lock(MemoryStatusLock);
    return memoryStatusLocked(Status);
}

bool GetProcessMemoryUsage(uint64_t& WorkingSet, uint64_t& Available) {
    // The mutex is not recursive, so the code below must call memoryStatusLocked and not
    // GlobalMemoryStatusEx, which would lock it a second time.
    std::lock_guard lock(MemoryStatusLock);
    if (!QCoreApplication::instance()) return false;
    TMemoryStatusEx status;
    uint64_t resident = 0, virtualSize = 0;
    if (!memoryStatusLocked(status) || !processSizes(resident, virtualSize)) return false;
    WorkingSet = resident;
    // memoryStatusLocked has succeeded by now, so the first total is set. With a first total of 8
    // GB, 1 GB resident and 5 GB available, the result is the smaller of 7 and 5, that is 5 GB.
    const uint64_t leftOfFirstTotal = FirstTotalPhysicalMemory > resident ? FirstTotalPhysicalMemory - resident : 0;
    Available = std::min(leftOfFirstTotal, status.AvailPhys);
    return true;
}

void GlobalWindowsSettingsChanged() {}

QString GetApplicationTitleText() { return QStringLiteral("mirevo standard"); }

// ---------------------------------------------------------------------------
// Strings and numbers
// ---------------------------------------------------------------------------

QString StringCopy(const QString& S) { return S; }

// Compares UTF-16 units by value, without locale rules: "ä" and "Ä" differ. When one text is the
// beginning of the other, the shorter one comes first.
int CompareTextNoCase(const QString& A, const QString& B) {
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = A.at(i).unicode(), b = B.at(i).unicode();
        // Folding goes to upper case, which decides where the characters between "Z" and "a" sort:
        // "_" comes after every ASCII letter.
        if (a >= u'a' && a <= u'z') a -= 32;
        if (b >= u'a' && b <= u'z') b -= 32;
        if (a != b) return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Folding never changes the length, so texts of different size cannot be equal and the character
// loop is skipped.
bool SameTextNoCase(const QString& A, const QString& B) { return A.size() == B.size() && CompareTextNoCase(A, B) == 0; }

QString RemoveChar(QChar C, const QString& S) {
    QString out = S;
    out.remove(C);
    return out;
}

QString ReplaceBlanks(const QString& S, QChar C) {
    QString out = S;
    out.replace(u' ', C);
    return out;
}

QString ReplaceCharByString(const QString& S, QChar C, const QString& T) {
    QString out = S;
    out.replace(C, T);
    return out;
}

// With Chars " -", the text "- a-b -" gives "a-b" when BothEnds is set and "ab" otherwise.
QString TrimCharSet(const QString& Chars, const QString& S, bool BothEnds) {
    if (!BothEnds) {
        QString out;
        for (QChar c : S)
            if (!Chars.contains(c)) out += c;
        return out;
    }
    // The range [first, last) shrinks from both sides and the loops stop when it is empty, so a
    // text made only of Chars gives an empty string.
    qsizetype first = 0, last = S.size();
    while (first < last && Chars.contains(S.at(first))) ++first;
    while (last > first && Chars.contains(S.at(last - 1))) --last;
    return S.mid(first, last - first);
}

QString ReplaceInvalidFileNameChars(const QString& S, QChar C) {
    static const QString invalid = QStringLiteral("\"*/:<>?|");
    QString out = S;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Only the position is checked, not whether a letter stands before the colon. With "_" as
        // C, "C:a:b" becomes "C:a_b".
        if (i == 1 && out.at(i) == u':') continue;
        if (invalid.contains(out.at(i))) out[i] = C;
    }
    return out;
}

QString LineBreaksToSpaces(const QString& S) {
    QString out = S;
    // Two blanks for two characters keep the length and all later positions unchanged. A lone CR
    // or LF stays as it is.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    return out;
}

QString EncodeLineBreaks(const QString& S) {
    QString out = S;
    // DecodeLineBreaks restores the original exactly as long as the text did not already contain
    // the pair 12, 11, which would come back as CR LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\x0C\x0B"));
    return out;
}

QString DecodeLineBreaks(const QString& S) {
    QString out = S;
    out.replace(QStringLiteral("\x0C\x0B"), QStringLiteral("\r\n"));
    return out;
}

// Made for taking a list apart piece by piece: "a;b;c" with ";" returns "a" and leaves "b;c". For
// the last piece ClearIfMissing decides whether S becomes empty, which a loop running until S is
// empty depends on.
QString CutStringUntil(QString& S, const QString& Separator, bool ClearIfMissing) {
    // An empty separator would be found at position 0 and remove nothing, so it is treated as
    // missing.
    const qsizetype p = Separator.isEmpty() ? -1 : S.indexOf(Separator);
    if (p < 0) {
        const QString all = S;
        if (ClearIfMissing) S.clear();
        return all;
    }
    const QString head = S.left(p);
    S.remove(0, p + Separator.size());
    return head;
}

QList<int> ParseNumberList(QString& S, bool BracketOnly, int Default) {
    // Every run of digits that converts becomes one number; signs are not
    // recognised, other characters only separate.
    auto parse = [](const QString& text) {
        QList<int> numbers;
        qsizetype i = 0;
        while (i < text.size()) {
            while (i < text.size() && !isAsciiDigit(text.at(i))) ++i;
            const qsizetype start = i;
            while (i < text.size() && isAsciiDigit(text.at(i))) ++i;
            bool ok = false;
            // Conversion fails for the empty run left after trailing separators and for a number
            // too large for int; both are left out without a trace.
            const int n = text.mid(start, i - start).toInt(&ok);
            if (ok) numbers.append(n);
        }
        return numbers;
    };

    if (S.isEmpty()) return {Default};
    if (S.startsWith(u'[')) {
        const qsizetype close = S.indexOf(u']');
        // With no closing bracket, or with "[]", only the "[" is removed; whatever follows it
        // stays in S.
        if (close < 0 || close == 1) {
            S.remove(0, 1);
            return {Default};
        }
        // For "[10, 20]ab" close is 7, the text parsed is "10, 20", and removing 8 characters
        // leaves "ab". Brackets without any digits, such as "[x]", give an empty list and not
        // {Default}.
        const QList<int> numbers = parse(S.mid(1, close - 1));
        S.remove(0, close + 1);
        return numbers;
    }
    if (!BracketOnly && isAsciiDigit(S.at(0))) {
        // The first character is known to be a digit, so end is at least 1 and S gets shorter on
        // this path.
        qsizetype end = 0;
        while (end < S.size() && (isAsciiDigit(S.at(end)) || S.at(end) == u',')) ++end;
        const QList<int> numbers = parse(S.left(end));
        S.remove(0, end);
        return numbers;
    }
    return {Default};
}

QUuid ExtractGUIDFromString(const QString& S) {
    const qsizetype open = S.indexOf(u'{');
    const qsizetype close = S.lastIndexOf(u'}');
    // Also covers a missing "}", where close is -1. Because the last "}" is used, two GUIDs in one
    // text span both and fail the length check below, which wants 32 hex digits, 4 hyphens and 2
    // braces.
    if (open < 0 || close < open) return QUuid();
    const QString text = S.mid(open, close - open + 1);
    // Only the full form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38) return QUuid();
    return QUuid::fromString(text);
}

QByteArray StringToAnsi(const QString& S) {
    QByteArray out;
    out.reserve(S.size());
    for (QChar c : S) out += unicodeToCp1252(c.unicode());
    return out;
}

QString AnsiToString(const QByteArray& Bytes) {
    QString out;
    out.reserve(Bytes.size());
    for (char b : Bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // miss the table range. Each of the 256 byte values survives the way through AnsiToString
        // and back through StringToAnsi.
        const unsigned char u = static_cast<unsigned char>(b);
        out += (u >= 0x80 && u < 0xA0) ? QChar(kCp1252High[u - 0x80]) : QChar(u);
    }
    return out;
}

QByteArray MD5HexString(const QByteArray& S) { return QCryptographicHash::hash(S, QCryptographicHash::Md5).toHex(); }

// ---------------------------------------------------------------------------
// File names and file information
// ---------------------------------------------------------------------------

bool GlobalFileExists(const QString& Name) {
    if (Name.isEmpty()) return false;
    const QFileInfo info(ZELPath::OnDiskSpelling(Name));
    // Anything that exists and is not a folder counts, including devices and pipes.
    return info.exists() && !info.isDir();
}

bool GlobalDirectoryExists(const QString& Path) {
    if (Path.isEmpty() || ZELPath::IsURL(Path)) return false;
    return QFileInfo(ZELPath::OnDiskSpelling(Path)).isDir();
}

bool GlobalForceDirectories(const QString& Path) {
    if (Path.isEmpty() || ZELPath::IsURL(Path)) return false;
    const QString folder = ZELPath::OnDiskSpelling(Path);
    // mkpath also succeeds when the folder is already there, so repeated calls are fine.
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

QString GetFileExtension(const QString& Name) {
    if (!ZELPath::IsURL(Name)) {
        // From the last "." of the last path element (a drive colon also
        // ends the folder part).
        for (qsizetype i = Name.size() - 1; i >= 0; --i) {
            const QChar c = Name.at(i);
            // The dot is tested before the separators, and the walk ends at the folder part:
            // "a.b/c" has no extension, "x.tar.gz" gives ".gz", "name." gives "." and ".profile"
            // is returned whole.
            if (c == u'.') return Name.mid(i);
            if (isSeparator(c) || (i == 1 && ZELPath::HasDriveLetter(Name))) break;
        }
        return QString();
    }
    // A URL: the address's last element without query and fragment.
    QString address = Name;
    // The query must go before the last element is looked for, since it may itself contain "/" or
    // "." characters.
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (address.at(i) == u'?' || address.at(i) == u'#') {
            address.truncate(i);
            break;
        }
    }
    const QString last = ZELPath::FileNameOf(address);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Unlike a file name, a URL ending in a dot gives an empty result.
    if (dot < 0 || dot == last.size() - 1) return QString();
    const QString ext = last.mid(dot + 1);
    for (QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return QString();
    return u'.' + ext;
}

// A name ending in a separator gives an empty string. The drive colon also ends the folder part,
// so "C:song.mp3" gives "song.mp3".
QString GetFileNameOnly(const QString& Name) {
    if (ZELPath::IsURL(Name)) return Name;
    for (qsizetype i = Name.size() - 1; i >= 0; --i)
        if (isSeparator(Name.at(i)) || (i == 1 && ZELPath::HasDriveLetter(Name))) return Name.mid(i + 1);
    return Name;
}

bool IsNetworkPath(const QString& Name) {
    if (Name.size() <= 1) return false;
    // Has to come before the URL test, which answers false for other addresses.
    if (Name.startsWith(QStringLiteral("ndi://"))) return true;
    if (ZELPath::IsURL(Name)) return false;
    if (ZELPath::IsUNCPath(Name)) return true;
    const QString native = ZELPath::ToNative(Name);
    std::optional<ZELPath::TDrive> drive;
    if (ZELPath::HasDriveLetter(Name))
        drive = ZELPath::FindDrive(Name.left(2));
    else if (native.startsWith(u'/'))
        drive = ZELPath::DriveOfPath(native);
    // A path that belongs to no known drive leaves drive empty and counts as local.
    return drive && drive->Type == ZELPath::TDriveType::dtRemote;
}

bool IsWindowsMediaStreamURL(const QString& Name) {
    if (!IsNetworkPath(Name) && !ZELPath::IsURL(Name)) return false;
    const QString afterFirst = Name.mid(1);
    if (!afterFirst.contains(QStringLiteral(".nsv")) && !afterFirst.contains(QStringLiteral(".m3u"))) return false;
    const QString afterThird = Name.mid(3);
    bool slashOrDigit = false;
    for (QChar c : afterThird) slashOrDigit = slashOrDigit || c == u'/' || isAsciiDigit(c);
    if (!afterThird.contains(u':') || !slashOrDigit) return false;
    // The installed check is asked last, only for names that pass all the text tests.
    return CallOr(MediaSourcesServices().MediaStreamURLCheck, false, Name);
}

namespace {
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in file time
}

// One millisecond is 10000 units of 100 ns. An invalid Time has to be caught by the caller, as
// fileTimeOf does.
int64_t DateTimeToFileTime(const QDateTime& Time) { return Time.toMSecsSinceEpoch() * 10000 + kFileTimeUnixEpoch; }

QDateTime FileTimeToDateTime(int64_t FileTime) {
    if (FileTime < 0) return QDateTime();
    // Anything finer than a millisecond is dropped. A value 10000000 units above the epoch
    // constant gives 1000 ms, one second into 1970.
    const int64_t ms = (FileTime - kFileTimeUnixEpoch) / 10000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

int CompareFileTimeTolerant(int64_t A, int64_t B) {
    const QDateTime a = FileTimeToDateTime(A);
    const QDateTime b = FileTimeToDateTime(B);
    // The tolerance does not reach across a minute: 10:00:01 and 10:00:03 are equal, but 10:00:59
    // and 10:01:00 are not. Since near values can be equal in a chain while its ends differ, the
    // result is unsuited as a sort order.
    if (a.isValid() && b.isValid() && a.date() == b.date() && a.time().hour() == b.time().hour() &&
        a.time().minute() == b.time().minute() && std::abs(a.time().second() - b.time().second()) <= 2)
        return 0;
    return A < B ? -1 : (A > B ? 1 : 0);
}

bool GetFileAttributesInfo(const QString& Name, TFileInformation& Info) {
    Info = TFileInformation{};
    if (Name.isEmpty()) return false;
    const QString path = ZELPath::OnDiskSpelling(Name);
    // stat supplies the device, link count and inode number that QFileInfo does not offer; it
    // follows links, so the facts are those of the target.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    const QFileInfo info(path);

    uint32_t attributes = 0;
    if (info.isDir()) attributes |= faDirectory;
    // Read-only means that this process may not write the file, so the bit can differ between
    // users.
    if (!info.isWritable()) attributes |= faReadOnly;
    if (info.fileName().startsWith(u'.')) attributes |= faHidden;
    // faNormal is set only when no other bit applies; it never appears combined with them.
    Info.FileAttributes = attributes ? attributes : faNormal;

    // Not every file system records a creation time; the last modification then stands in for it.
    const QDateTime born = info.birthTime();
    Info.CreationTime = fileTimeOf(born.isValid() ? born : info.lastModified());
    Info.LastAccessTime = fileTimeOf(info.lastRead());
    Info.LastWriteTime = fileTimeOf(info.lastModified());
    // Together with FileIndex this identifies a file: two names that agree in both refer to the
    // same one.
    Info.VolumeSerialNumber = uint64_t(st.st_dev);
    // For a folder st_size describes the directory entry itself and not its contents, so 0 is
    // reported.
    Info.FileSize = info.isDir() ? 0 : uint64_t(st.st_size);
    Info.NumberOfLinks = uint64_t(st.st_nlink);
    Info.FileIndex = uint64_t(st.st_ino);
    return true;
}

QString FileInfoToText(const TFileInformation& Info) {
    return QStringLiteral("Size: ") + QString::number(Info.FileSize) + QStringLiteral(" bytes.") +
           QStringLiteral("   (Created: ") + fileTimeText(Info.CreationTime) + QStringLiteral("   Modified: ") +
           fileTimeText(Info.LastWriteTime) + u')';
}

bool GetFileInfoWithText(const QString& Name, TFileInformation& Info, QString& Text) {
    if (!GetFileAttributesInfo(Name, Info)) {
        Text = QStringLiteral("Size: ?\? bytes.   (Created: ?\?   Modified: ?\?)");
        return false;
    }
    Text = FileInfoToText(Info);
    return true;
}
