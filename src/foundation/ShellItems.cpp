/*
 * Describes files, folders and links as items with sizes, times and link targets, places symbolic
 * links in folders, and gathers the names of computers on the network. Both item creators hand a
 * path to Examine, which reads the file system once and passes links on to ReadLink; an item is a
 * snapshot and isn't refreshed afterwards. The computer list comes from an exchangeable browser
 * function that Refresh calls and AddName sorts. TLanComputerBrowser offers such names from the
 * host database and a service search on its own thread, sharing the results under FLock.
 */
#include "foundation/ShellItems.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "platform/PlatformDnsSd.h"
#include "platform/ZELPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <netdb.h>

#include <algorithm>
#include <exception>
#include <optional>

// Recursive, so a browser function called by Refresh may itself create items or list computers on
// the same thread. Other threads wait for it until the whole refresh is over.
std::recursive_mutex ShellAccessLock;

namespace {

const QString GlobalSource = QStringLiteral("Global");

void LogGlobal(const QString& Text) { GlobalApplicationHintText(Text, true, GlobalSource); }

// A folder path without its final "/" (the root stays "/").
QString WithoutTrailingSeparator(QString Path) {
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
    return Path;
}

}  // namespace

// ---------------------------------------------------------------------------
// TNamespace
// ---------------------------------------------------------------------------

std::unique_ptr<TNamespace> TNamespace::CreateFromFileName(const QString& FileName) {
    // The result is never null: a path that can't be examined gives an item with FOffline set.
    std::lock_guard lock(ShellAccessLock);
    std::unique_ptr<TNamespace> item(new TNamespace);
    QString name = ZELPath::OnDiskSpelling(FileName);
    // An existing relative path is made absolute, so a later change of the current directory can't
    // turn the item to another file. A name that doesn't exist stays as given.
    if (!name.isEmpty() && QDir::isRelativePath(name) && QFileInfo::exists(name))
        name = QDir::current().absoluteFilePath(name);
    item->FOriginalFileName = name;
    item->FFileType = GetFileExtension(name).toLower();
    item->FFilesystem = GlobalFileExists(name);
    item->FOffline = !item->Examine(name);
    if (item->FOffline) item->FFilesystem = false;
    return item;
}

std::unique_ptr<TNamespace> TNamespace::CreateFromSpecialNameSpace(int Namespace_CSIDL) {
    std::lock_guard lock(ShellAccessLock);
    std::unique_ptr<TNamespace> item(new TNamespace);
    std::optional<QStandardPaths::StandardLocation> location;
    switch (Namespace_CSIDL) {
        case CSIDL_DESKTOP:
            location = QStandardPaths::DesktopLocation;
            break;
        case CSIDL_PERSONAL:
            location = QStandardPaths::DocumentsLocation;
            break;
        case CSIDL_MYMUSIC:
            location = QStandardPaths::MusicLocation;
            break;
        case CSIDL_MYVIDEO:
            location = QStandardPaths::MoviesLocation;
            break;
        case CSIDL_MYPICTURES:
            location = QStandardPaths::PicturesLocation;
            break;
        case CSIDL_PROFILE:
            location = QStandardPaths::HomeLocation;
            break;
        default:
            break;  // the network and others have no folder here
    }
    // A folder number without a location here skips the examination, and FOffline keeps its
    // initial value.
    if (location) {
        item->FOriginalFileName = QStandardPaths::writableLocation(*location);
        item->FFileType = GetFileExtension(item->FOriginalFileName).toLower();
        item->FFilesystem = GlobalFileExists(item->FOriginalFileName);
        item->FOffline = item->FOriginalFileName.isEmpty() || !item->Examine(item->FOriginalFileName);
    }
    if (item->FOffline) item->FFilesystem = false;
    return item;
}

bool TNamespace::Examine(const QString& Path) {
    const QFileInfo info(Path);
    // A link whose target is gone doesn't exist for QFileInfo, so isSymLink keeps it as an item.
    // On false no field has been touched.
    if (Path.isEmpty() || (!info.exists() && !info.isSymLink())) return false;
    FFolder = info.isDir();
    // Folders and dangling links count as 0 bytes.
    FFileSize = info.isFile() ? info.size() : 0;
    FLastWriteTime = info.lastModified();
    FCreationTime = info.birthTime();
    FLastAccessTime = info.lastRead();
    FLastWriteTimeRaw = ConvertDateTimeToFileTime(FLastWriteTime, true);
    FCreationTimeRaw = ConvertDateTimeToFileTime(FCreationTime, true);
    FLastAccessTimeRaw = ConvertDateTimeToFileTime(FLastAccessTime, true);
    FLink = info.isSymLink();
    if (FLink) ReadLink(Path);
    return true;
}

void TNamespace::ReadLink(const QString& Path) {
    const QFileInfo info(Path);
    FShellLinkInfoStruct = TShellLinkInfoStruct();
    FShellLinkInfoStruct.FullPathAndNameOfLinkFile = Path;
    // The final target of a chain of links; a dangling link names what it
    // points to.
    const QString canonical = info.canonicalFilePath();
    FShellLinkInfoStruct.FullPathAndNameOfFileToExecute = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    // The attributes asked for are those of the target, not of the link.
    GetFileAttributesInfo(FShellLinkInfoStruct.FullPathAndNameOfFileToExecute, FShellLinkInfoStruct.FindData);
}

// Keeps the date and clock reading and only relabels the zone, without converting: 14:00 in any
// zone becomes 14:00 local time, or 14:00 UTC without UseLocalTimeZone. Invalid times and results
// below zero give 0, so 0 means no time.
int64_t TNamespace::ConvertDateTimeToFileTime(const QDateTime& DateTime, bool UseLocalTimeZone) {
    if (!DateTime.isValid()) return 0;
    const QDateTime wallClock(DateTime.date(), DateTime.time(), UseLocalTimeZone ? Qt::LocalTime : Qt::UTC);
    if (!wallClock.isValid()) return 0;
    const int64_t fileTime = DateTimeToFileTime(wallClock);
    return fileTime > 0 ? fileTime : 0;
}

// Whole kilobytes, rounded down: 2047 bytes show as 1 KB, 1023 as 0 KB.
QString TNamespace::SizeOfFileKB_Str() const { return IntToStrDots(FFileSize / 1024) + QStringLiteral(" KB"); }

bool TNamespace::AddLinkTo(const QString& pDestinationFolder) {
    const auto fail = [](const QString& Message) {
        LogGlobal(QStringLiteral("TNamespace.AddLinkTo exception") + Message);
        return false;
    };
    try {
        if (FOffline) return fail(QStringLiteral("Item not available: ") + FOriginalFileName);
        const QString folder = ZELPath::OnDiskSpelling(pDestinationFolder);
        if (!QFileInfo(folder).isDir()) return fail(QStringLiteral("Folder not found: ") + pDestinationFolder);
        // The link stores this text, and a relative target would be resolved from the link's own
        // folder, hence the absolute path. With a final "/" fileName would be empty; "/music/set/"
        // gives a link named "set".
        const QString target = QFileInfo(WithoutTrailingSeparator(FOriginalFileName)).absoluteFilePath();
        const QString linkName = QDir(folder).filePath(QFileInfo(target).fileName());
        const QFileInfo existing(linkName);
        // Asking again for a link that is already there succeeds without making a second one.
        if (existing.isSymLink() && existing.canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return true;
        // The isSymLink test catches a dangling link, which holds the name although exists denies
        // it.
        if (existing.exists() || existing.isSymLink()) return fail(QStringLiteral("Name already in use: ") + linkName);
        if (!QFile::link(target, linkName)) return fail(QStringLiteral("Cannot create link: ") + linkName);
        return true;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------------------
// TNetworkNeighborhood
// ---------------------------------------------------------------------------

QStringList BrowseHostDatabase() {
    QStringList names;
    sethostent(1);
    // The entry lies in storage the next call overwrites, so each name is copied at once.
    while (const hostent* entry = gethostent())
        if (entry->h_name) names << QString::fromLocal8Bit(entry->h_name);
    endhostent();
    return names;
}

// An empty Browser falls back to the host database. The list is filled before the constructor
// returns, so creating the object takes as long as one browse.
TNetworkNeighborhood::TNetworkNeighborhood(TBrowser Browser)
    : FBrowser(Browser ? std::move(Browser) : TBrowser(BrowseHostDatabase)) {
    Refresh();
}

// Needs FItems sorted without regard to case and keeps it so. Of names differing only in case the
// first one stays: "nas" after "NAS" is dropped.
void TNetworkNeighborhood::AddName(const QString& Name) {
    const auto pos = std::lower_bound(FItems.begin(), FItems.end(), Name, [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    if (pos != FItems.end() && pos->compare(Name, Qt::CaseInsensitive) == 0) return;
    FItems.insert(pos, Name);
    LogGlobal(QStringLiteral("TNetworkNeighborhood.Refresh.Add: ") + Name);
}

void TNetworkNeighborhood::Refresh() {
    std::lock_guard lock(ShellAccessLock);
    LogGlobal(QStringLiteral("NetworkNeighborhood.Refresh..."));
    FItems.clear();
    try {
        // The browser returns its full list before the first name is added; if it throws, the list
        // stays empty.
        for (const QString& name : FBrowser()) {
            LogGlobal(QStringLiteral("NetworkNeighborhood.Refresh.Examine: ") + name);
            if (!name.isEmpty()) AddName(name);
        }
        FNeighborhoodAvailable = true;
    } catch (const std::exception& e) {
        FNeighborhoodAvailable = false;
        LogGlobal(QStringLiteral("NetworkNeighborhood.Refresh exception: ") + QString::fromLocal8Bit(e.what()));
    }
    LogGlobal(QStringLiteral("NetworkNeighborhood.Refresh...OK"));
}

void TNetworkNeighborhood::ListComputers(QStringList& Items) const {
    std::lock_guard lock(ShellAccessLock);
    // Appends to what the caller's list already holds.
    Items += FItems;
}

// ---------------------------------------------------------------------------
// TLanComputerBrowser
// ---------------------------------------------------------------------------

const QStringList& TLanComputerBrowser::ComputerServiceTypes() {
    static const QStringList types{QStringLiteral("_workstation._tcp"), QStringLiteral("_smb._tcp"),
                                   QStringLiteral("_afpovertcp._tcp"), QStringLiteral("_nfs._tcp")};
    return types;
}

TLanComputerBrowser::TLanComputerBrowser(std::unique_ptr<TPlatformDnsSd> DnsSd, int TimeoutMs)
    : FDnsSd(std::move(DnsSd)), FTimeoutMs(TimeoutMs) {}

TLanComputerBrowser::~TLanComputerBrowser() {
    // The thread works on this object's members, so a running browse is waited for.
    if (FThread.joinable()) FThread.join();
}

// Joining under FLock can't deadlock: the old thread cleared FRunning while holding FLock, and
// needs it no more once the caller has it.
void TLanComputerBrowser::StartBrowse() {
    // Under FLock; the last browse's thread has ended (FRunning is clear).
    if (FThread.joinable()) FThread.join();
    FRunning = true;
    FThread = std::thread([this] {
        QStringList hosts;
        QString error;
        // Runs without FLock, so Browse can hand out the previous hosts meanwhile.
        const bool browsed = FDnsSd->BrowseHosts(ComputerServiceTypes(), FTimeoutMs, hosts, error);
        std::lock_guard lock(FLock);
        if (browsed) {
            FHosts = hosts;
        } else {
            FHosts.clear();
            if (!FUnavailableLogged) {
                FUnavailableLogged = true;
                LogGlobal(QStringLiteral("NetworkNeighborhood: no DNS-SD service on this machine (") + error +
                          QStringLiteral("), only the host database is listed"));
            }
        }
        // Set after a failure too, so later calls don't wait for hosts again.
        FHaveHosts = true;
        FRunning = false;
        FBrowsed.notify_all();
    });
}

// The first call waits for the search, at most FTimeoutMs plus 500 ms (2000 gives 2500). Later
// calls return the last finished result at once and start a new search for the calls after them.
// Names found both ways appear twice; AddName drops the repeats.
QStringList TLanComputerBrowser::Browse() {
    QStringList names = BrowseHostDatabase();
    if (!FDnsSd) return names;
    std::unique_lock lock(FLock);
    if (!FRunning) StartBrowse();
    if (!FHaveHosts)
        FBrowsed.wait_for(lock, std::chrono::milliseconds(FTimeoutMs + 500), [this] { return FHaveHosts; });
    names += FHosts;
    return names;
}
