/*
 * Collects the entries of a folder that match a mask and an attribute set, and totals their number
 * and size. Execute clears the former result, then runs SearchFolder on the start folder alone or
 * on a queue of folders that grows as sub folders are found. SearchFolder adds to the shared lists
 * and counters and reports an abort through its result, which ends the queue loop. AfterExecute is
 * called in either case.
 */
#include "foundation/FindFile.h"

#include "platform/ZELPath.h"

#include <QDir>
#include <QFileInfo>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The attribute bits of one directory entry.
TAttrOptions EntryAttributes(const QFileInfo& Entry) {
    TAttrOptions attributes = 0;
    if (Entry.isDir())
        attributes |= ffDirectory;
    else if (Entry.isFile())
        attributes |= ffArchive;
    else
        attributes |= ffSystem;
    if (Entry.fileName().startsWith(QLatin1Char('.'))) attributes |= ffHidden;
    // A dangling link does not exist for QFileInfo, so its missing permissions are not taken for
    // write protection.
    if (Entry.exists() && !(Entry.permissions() & QFileDevice::WriteOwner)) attributes |= ffReadOnly;
    return attributes;
}

QRegularExpression MaskExpression(const QString& Mask) {
    // Taken literally, "*.*" would demand a dot and miss a name such as "Makefile".
    const QString mask = Mask == QLatin1String("*.*") ? QStringLiteral("*") : Mask;
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption);
}

// The entries of a folder, "." and ".." left out, sorted by name without
// regard to case (the same order whatever the locale).
QFileInfoList FolderEntries(const QString& Folder) {
    QFileInfoList entries = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& A, const QFileInfo& B) {
        const int byName = A.fileName().compare(B.fileName(), Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their exact text, so the result does not
        // depend on the order the disk delivers.
        return byName != 0 ? byName < 0 : A.fileName() < B.fileName();
    });
    return entries;
}

QString WithSeparator(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

TFindFile::TFindFile(QObject* AOwner) : QObject(AOwner) {}

void TFindFile::Execute() {
    FFiles.clear();
    FTotalDir = 0;
    FTotalFile = 0;
    FTotalSpace = 0;
    if (BeforeExecute) BeforeExecute(this);

    if (!Directory.isEmpty()) {
        const QString start = WithSeparator(ZELPath::OnDiskSpelling(Directory));
        if (!Recurse) {
            SearchFolder(start);
        } else {
            // A folder reached twice (through a link) is searched once, so
            // link cycles end.
            QSet<QString> queued{QFileInfo(start).canonicalFilePath()};
            QQueue<QString> folders;
            folders.enqueue(start);
            bool searching = true;
            while (searching && !folders.isEmpty()) {
                const QString folder = folders.head();
                // Sub folders are queued whatever the mask and attributes say; those two decide
                // only what SearchFolder lists.
                for (const QFileInfo& entry : FolderEntries(folder)) {
                    if (!entry.isDir()) continue;
                    const QString canonical = entry.canonicalFilePath();
                    if (queued.contains(canonical)) continue;
                    queued.insert(canonical);
                    // The path as reached is queued, not the canonical one, so the results keep
                    // the spelling below the start folder.
                    folders.enqueue(folder + entry.fileName() + QLatin1Char('/'));
                }
                searching = SearchFolder(folder);
                folders.dequeue();
            }
        }
    }

    if (AfterExecute) AfterExecute(this);
}

bool TFindFile::SearchFolder(const QString& Folder) {
    const QString folder = WithSeparator(Folder);
    bool abort = false;
    if (OnNewPath) OnNewPath(this, folder, abort);
    if (abort) return false;

    const QRegularExpression mask = MaskExpression(Filter);
    // Read-only and archive never exclude an entry. With the default Attributes of 0x27 this gives
    // 0x18, so folders are left out and hidden files (0x22) pass.
    const TAttrOptions excluded = ~Attributes & (ffHidden | ffSystem | ffVolumeID | ffDirectory);
    for (const QFileInfo& entry : FolderEntries(folder)) {
        if (!mask.match(entry.fileName()).hasMatch()) continue;
        const TAttrOptions attributes = EntryAttributes(entry);
        if (attributes & excluded) continue;
        FFiles << folder + entry.fileName();
        // An exact comparison: a hidden folder has 0x12 and is counted in FTotalFile.
        if (attributes == ffDirectory)
            ++FTotalDir;
        else
            ++FTotalFile;
        if (entry.isFile()) FTotalSpace += entry.size();
    }
    return true;
}
