/*
 * Translates stored paths into native ones and compares them, using a process-wide drive table.
 * The table is filled from the mounted volumes on first use and is touched only under driveMutex.
 * Its letters are looked up in the form normalisedLetter gives, and ToNative joins a root and the
 * rest of a path without adding a separator, so roots must end in "/". SamePath and OnDiskSpelling
 * both start from ToNative; only the latter looks at the disk.
 */
#include "platform/ZELPath.h"

#include "platform/PlatformDrives.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace ZELPath {

namespace {

QList<TDrive> defaultDrives() { return PlatformDriveTable(); }

// Not recursive: code running under this lock, the default table's reading included, must not call
// Drives, FindDrive or another function that takes it.
std::mutex& driveMutex() {
    static std::mutex m;
    return m;
}

QList<TDrive>& driveTable() {
    static QList<TDrive> table = defaultDrives();
    return table;
}

// Only the first character counts: "c", "C:" and "c:/x" all give "C:". Empty text or a leading
// non-letter gives an empty string, which SetDrives uses to drop the entry.
QString normalisedLetter(const QString& Letter) {
    if (Letter.isEmpty() || !Letter.at(0).isLetter()) return QString();
    return Letter.at(0).toUpper() + QStringLiteral(":");
}

QString withTrailingSlash(QString Root) {
    if (!Root.endsWith(u'/')) Root += u'/';
    return Root;
}

bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }

}  // namespace

QList<TDrive> Drives() {
    std::lock_guard lock(driveMutex());
    return driveTable();
}

void SetDrives(const QList<TDrive>& Drives) {
    QList<TDrive> table;
    for (TDrive d : Drives) {
        d.Letter = normalisedLetter(d.Letter);
        if (d.Letter.isEmpty()) continue;
        d.Root = withTrailingSlash(d.Root);
        table.append(d);
    }
    std::lock_guard lock(driveMutex());
    driveTable() = table;
}

void ResetDrives() {
    std::lock_guard lock(driveMutex());
    driveTable() = defaultDrives();
}

std::optional<TDrive> FindDrive(const QString& Letter) {
    const QString key = normalisedLetter(Letter);
    std::lock_guard lock(driveMutex());
    for (const TDrive& d : driveTable())
        if (d.Letter == key) return d;
    return std::nullopt;
}

std::optional<TDrive> DriveOfPath(const QString& NativePath) {
    std::lock_guard lock(driveMutex());
    std::optional<TDrive> best;
    for (const TDrive& d : driveTable()) {
        // The second test lets a folder named without its final "/" match: "/mnt/data" belongs to
        // the root "/mnt/data/". That slash also keeps "/mnt/database" out.
        const bool inside = NativePath.startsWith(d.Root) || NativePath + u'/' == d.Root;
        // "/" holds every absolute path, so the longest root must win; among equal lengths the
        // first entry stays.
        if (inside && (!best || d.Root.size() > best->Root.size())) best = d;
    }
    return best;
}

bool HasDriveLetter(const QString& Name) { return Name.size() >= 2 && Name.at(1) == u':' && Name.at(0).isLetter(); }

bool IsURL(const QString& Name) {
    static const char* const schemes[] = {"http",  "https", "ftp", "file", "rtsp", "rtsps", "rtmp",
                                          "rtmps", "rtp",   "udp", "srt",  "mms",  "mmsh",  "ndi"};
    const qsizetype colon = Name.indexOf(QLatin1String("://"));
    // Rejects both a missing "://" (-1) and an empty scheme (0).
    if (colon <= 0) return false;
    const QStringView scheme = QStringView(Name).left(colon);
    for (const char* known : schemes)
        if (scheme.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsUNCPath(const QString& Name) {
    return Name.size() > 2 && isSeparator(Name.at(0)) && isSeparator(Name.at(1)) && !isSeparator(Name.at(2));
}

QString ToNative(const QString& Stored) {
    if (Stored.isEmpty() || IsURL(Stored)) return Stored;

    QString path = Stored;
    path.replace(u'\\', u'/');

    if (HasDriveLetter(path)) {
        if (const auto drive = FindDrive(path.left(2))) {
            // Leading slashes go because the root brings its own: with "D:" at "/mnt/data/",
            // "D:\a\b" becomes "/mnt/data/a/b". A letter not in the table leaves the path as
            // "D:/a/b".
            QString rest = path.mid(2);
            while (rest.startsWith(u'/')) rest.remove(0, 1);
            path = drive->Root + rest;
        }
    }

    // Collapse repeated separators, keeping the "//" that opens a share path.
    const bool share = IsUNCPath(path);
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == u'/' && out.endsWith(u'/')) continue;
        out += c;
    }
    // The loop reduced "//srv/a//b" to "/srv/a/b"; this puts back the one slash that marks a
    // share.
    if (share) out.prepend(u'/');
    return out;
}

// A path ending in a separator gives an empty name.
QString FileNameOf(const QString& Path) {
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (isSeparator(Path.at(i))) return Path.mid(i + 1);
    return Path;
}

int CompareNames(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive); }

bool SameName(const QString& A, const QString& B) { return CompareNames(A, B) == 0; }

bool SamePath(const QString& A, const QString& B) { return SameName(ToNative(A), ToNative(B)); }

QString OnDiskSpelling(const QString& Path) {
    const QString native = ToNative(Path);
    if (native.isEmpty() || IsURL(native) || IsUNCPath(native) || QFileInfo::exists(native)) return native;

    // Walk the elements; empty ones (the root, a final "/"), "." and ".." are
    // taken as they are. Once an element is not found, the rest stays as given.
    const QStringList parts = native.split(u'/');
    QStringList done;
    bool matching = true;
    for (const QString& part : parts) {
        QString spelled = part;
        if (matching && !part.isEmpty() && part != u"." && part != u"..") {
            QString folder = done.join(u'/');
            // An empty join has two meanings: nothing done yet (a relative path, searched from
            // ".") or only the empty first element of an absolute path (searched from "/"). The
            // "." serves the lookup alone and never enters the result.
            if (folder.isEmpty()) folder = done.isEmpty() ? QStringLiteral(".") : QStringLiteral("/");
            const QString candidate = folder.endsWith(u'/') ? folder + part : folder + u'/' + part;
            if (!QFileInfo::exists(candidate)) {
                // Stays false unless the search below finds an entry, which stops disk lookups for
                // the remaining elements.
                matching = false;
                // Sorted by name, so when several entries differ only in case the choice does not
                // depend on the order the file system lists them.
                const QStringList entries = QDir(folder).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                for (const QString& entry : entries) {
                    if (SameName(entry, part)) {
                        spelled = entry;
                        matching = true;
                        break;
                    }
                }
            }
        }
        done.append(spelled);
    }
    return done.join(u'/');
}

}  // namespace ZELPath
