/*
 * Finds the real place of a file whose stored name may no longer fit, asking the open project, a
 * session cache, the search folders and, where enabled, a server. SearchFile drives this. Folder
 * trees are walked on the TWalker thread, which appends to its own list under its own Lock;
 * TakeWalkedFolders carries new entries into CompleteSearchPathList, where CollectCandidates looks
 * for the name. FCSSearching guards the path list and caches; it is entered again by nested calls,
 * so it has to be recursive, and it is taken before the walker's Lock.
 */
#include "project/SearchPath_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "platform/ZELPath.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

const QString cSearchPathSource = QStringLiteral("ZEL Searchpath manager");
// Five minutes have to pass between rebuilds while the folder list has entries; an empty list is
// rebuilt regardless.
constexpr int64_t cRebuildIntervalMS = 300000;
constexpr int cNETReceiveTimeOutMS = 10000;

void logSearchPath(const QString& Text, bool ToLogFile) {
    GlobalApplicationHintText(Text, ToLogFile, cSearchPathSource);
}

// Names that differ just in case or in the kind of separator share one cache entry.
QString SessionKey(const QString& Name) { return ZELPath::ToNative(Name).toLower(); }

QString WithTrailingSlash(const QString& Folder) {
    // An empty folder stays empty; adding the slash would turn it into the root of the file
    // system.
    return Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// The folder part of a name, native, ending in "/".
QString FolderPart(const QString& Name) {
    const QString native = ZELPath::ToNative(Name);
    const int slash = native.lastIndexOf(u'/');
    // Whatever follows the last slash is cut off, so a folder passed without its closing slash
    // loses its last part: "/a/b" gives "/a/".
    return slash < 0 ? QString() : native.left(slash + 1);
}

// A text of the list file: a byte-order mark names the encoding, otherwise
// it is the 8-bit ANSI code page.
QString DecodeListFile(const QByteArray& Bytes) {
    if (auto encoding = QStringConverter::encodingForData(Bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(Bytes);
        // A mark that the decoder left in the text would otherwise become part of the first folder
        // name.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return AnsiToString(Bytes);
}

// The 8-bit ANSI code page when every character fits it; otherwise UTF-8
// with a byte-order mark, so that no folder name loses characters.
QByteArray EncodeListFile(const QString& Text) {
    const QByteArray ansi = StringToAnsi(Text);
    // Converting back and comparing shows whether the code page lost a character; a plain
    // conversion would not report it.
    if (AnsiToString(ansi) == Text) return ansi;
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
}

// Tests the start of the extension, so numbered forms such as ".u1" and ".u25" match alike.
bool IsUndoStepFile(const QString& Name) { return GetFileExtension(Name).toLower().startsWith(QStringLiteral(".u")); }

bool SearchPathNETClientIsEnabled() { return CallOr(InstanceLinkServices().NETClientIsEnabled, false); }

// No file of the system can have a name part above 255 bytes or a path above
// 4095 bytes: such a name is not searched for.
bool NameTooLongForAFile(const QString& FileName, const QString& NamePart) {
    // A UTF-16 unit takes at most three bytes in UTF-8, so 85 units cannot exceed 255 bytes, nor
    // 1365 units 4095. The costlier encoding is done just for names above those lengths.
    return (NamePart.size() > 85 && QFile::encodeName(NamePart).size() > 255) ||
           (FileName.size() > 1365 && QFile::encodeName(FileName).size() > 4095);
}

// The folders of a walk and of a search that are logged one by one; the rest
// are counted in one line.
constexpr int cListedFolders = 64;

}  // namespace

// The walker thread: walks the folder trees asked for, one after the other,
// breadth first, each within the walk bounds, and appends each folder found
// (ending in "/") to Folders.
struct TSearchPathManager::TWalker {
    // State of one requested root. Entries keep their position in Walks until Reset, because Queue
    // and ByRoot refer to them by index.
    struct TWalk {
        QString Root;
        bool Done = false;
        int Folders = 0;
        QString Bound;  // the bound that ended the walk, empty when it was complete
    };

    // Guards Busy, Queue, Walks, ByRoot and Folders. Stop and Generation are atomic because a
    // running walk reads them without it.
    std::mutex Lock;
    // Signalled both when work arrives and when a walk ends, so the walker thread and a waiting
    // search share it.
    std::condition_variable Changed;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    // Raised by Reset. A walk remembers the value it started with, and a difference tells it that
    // its results are no longer wanted.
    std::atomic<uint64_t> Generation{0};
    // Covers the time in which an entry has left Queue but its walk has not ended; without it Idle
    // would report too early.
    bool Busy = false;
    std::deque<size_t> Queue;
    std::vector<TWalk> Walks;
    // Lower-case root -> its walk, while it is queued, running or done.
    QHash<QString, size_t> ByRoot;
    // Grows until Reset and is not sorted or thinned out, since TakeWalkedFolders remembers how
    // far it has read.
    std::vector<QString> Folders;

    ~TWalker() {
        {
            std::lock_guard lock(Lock);
            // Set under Lock so that the thread cannot miss the signal between testing its wait
            // condition and going to sleep. The lock is released before the join, because Run
            // needs it to return.
            Stop = true;
        }
        Changed.notify_all();
        if (Thread.joinable()) Thread.join();
    }

    // True means that a new walk was queued; false that this root, compared without case, is
    // already queued, running or done.
    bool Request(const QString& Root) {
        std::lock_guard lock(Lock);
        const QString key = Root.toLower();
        if (ByRoot.contains(key)) return false;
        // A root walked again (a rebuild) keeps its place.
        size_t index = 0;
        while (index < Walks.size() && Walks[index].Root.toLower() != key) ++index;
        if (index == Walks.size()) Walks.emplace_back();
        Walks[index] = TWalk{Root, false, 0, QString()};
        ByRoot.insert(key, index);
        Queue.push_back(index);
        // The thread starts with the first request, so a manager that never needs a walk has none.
        if (!Thread.joinable()) Thread = std::thread([this] { Run(); });
        Changed.notify_all();
        return true;
    }

    // Everything walked is forgotten; a running walk ends.
    void Reset() {
        std::lock_guard lock(Lock);
        // Makes a running walk stop at its next test and drop its unsent folders. Clearing the
        // lists alone would let it add old folders to the new state.
        ++Generation;
        Queue.clear();
        Walks.clear();
        ByRoot.clear();
        Folders.clear();
    }

    // The finished walks may be asked for again (a rebuild); running and
    // queued ones go on.
    void Renew() {
        std::lock_guard lock(Lock);
        // The entries in Walks stay, and Request finds them by their root and reuses them, so
        // repeated rebuilds do not lengthen the list.
        for (auto it = ByRoot.begin(); it != ByRoot.end();)
            it = Walks[it.value()].Done ? ByRoot.erase(it) : std::next(it);
    }

    // The caller must hold Lock.
    bool Idle() const { return Queue.empty() && !Busy; }

    void Run() {
        std::unique_lock lock(Lock);
        for (;;) {
            Changed.wait(lock, [this] { return Stop || !Queue.empty(); });
            if (Stop) return;
            const size_t index = Queue.front();
            Queue.pop_front();
            // Read under the same lock as the index, so both belong to the same state of Walks.
            const uint64_t generation = Generation;
            const QString root = Walks[index].Root;
            Busy = true;
            // Walking can take long; without the lock, searches can meanwhile queue roots and read
            // the folders found so far.
            lock.unlock();
            int count = 0;
            const QString bound = Walk(root, generation, count);
            lock.lock();
            Busy = false;
            // A Reset during the walk may have emptied Walks or given this index to another root,
            // which must not be marked as done.
            if (generation == Generation && index < Walks.size()) {
                Walks[index].Done = true;
                Walks[index].Folders = count;
                Walks[index].Bound = bound;
            }
            Changed.notify_all();
        }
    }

    bool Cancelled(uint64_t generation) const { return Stop || generation != Generation; }

    // Count and the returned bound are handed back and not stored here, so that Run can write them
    // under Lock. An empty result means that no bound was met, which is also the case after a
    // cancel.
    QString Walk(const QString& Root, uint64_t generation, int& Count) {
        namespace fs = std::filesystem;
        const auto started = std::chrono::steady_clock::now();
        std::deque<std::pair<fs::path, int>> pending;
        std::unordered_set<std::string> walked;  // canonical: a link back up the tree ends there
        std::vector<QString> batch;
        // Hands over folders in batches, so Lock is taken about once for 64 of them. The
        // generation is compared under Lock, which keeps a Reset from slipping in between the test
        // and the append.
        const auto flush = [&] {
            std::lock_guard lock(Lock);
            if (generation == Generation)
                for (QString& folder : batch) Folders.push_back(std::move(folder));
            batch.clear();
        };
        QString bound;
        bool depthReached = false;
        pending.emplace_back(fs::path(QFile::encodeName(Root).toStdString()), 0);
        while (!pending.empty() && !Cancelled(generation)) {
            // Tested before the next folder is taken, so Count cannot go above the bound.
            if (Count >= cWalkFolderBound) {
                bound = QStringLiteral("%1 folders").arg(cWalkFolderBound);
                break;
            }
            if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(cWalkTimeBoundMS)) {
                bound = QStringLiteral("%1 ms").arg(cWalkTimeBoundMS);
                break;
            }
            // Moved out first, because pop_front destroys the element.
            const auto [folder, depth] = std::move(pending.front());
            pending.pop_front();
            std::error_code error;
            const fs::path canonical = fs::canonical(folder, error);
            // A folder that vanished, is no folder or was reached before by another way is skipped
            // and not counted.
            if (error || !fs::is_directory(canonical, error) || !walked.insert(canonical.native()).second) continue;
            ++Count;
            // The name as reached is kept, not the canonical one, so a folder behind a link
            // appears under the path of the link.
            QString name = QFile::decodeName(QByteArray::fromStdString(folder.native()));
            if (!name.endsWith(u'/')) name += u'/';
            batch.push_back(std::move(name));
            if (batch.size() >= 64) flush();
            // A folder at the depth bound is still listed, but not opened. The root has depth 0,
            // so with a bound of 2 the tree would yield the root and two levels below it.
            if (depth >= cWalkDepthBound) {
                depthReached = true;
                continue;
            }
            std::vector<fs::path> subfolders;
            for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
                 !error && it != end && !Cancelled(generation); it.increment(error)) {
                // An entry that cannot be examined gets its own error code; using the outer one
                // would end the loop and lose the remaining entries.
                std::error_code entryError;
                if (it->is_directory(entryError)) subfolders.push_back(it->path());
            }
            // The order of a directory iterator is unspecified; sorting makes repeated walks visit
            // subfolders in the same order.
            std::sort(subfolders.begin(), subfolders.end());
            for (fs::path& sub : subfolders) pending.emplace_back(std::move(sub), depth + 1);
        }
        // Sends the last batch of fewer than 64 folders; after a Reset it is dropped.
        flush();
        // A folder or time bound that ended the walk takes precedence over the depth note.
        if (bound.isEmpty() && depthReached) bound = QStringLiteral("a depth of %1 folders").arg(cWalkDepthBound);
        return bound;
    }
};

TSearchPathManager* GlobalSearchPathManager = nullptr;

QString TSearchPathManager::ListFileName() {
    return Path_Configuration + GetApplicationTitleText() + QStringLiteral("_SearchPathes.txt");
}

QString TSearchPathManager::OldListFileName() {
    return ExePath + GetApplicationTitleText() + QStringLiteral("_SearchPathes.txt");
}

// Moves a list file from the program folder to the configuration folder when none exists there
// yet, and creates an empty one if there is still none. An existing file in the configuration
// folder is left as it is. Failures are logged and do not stop the construction.
TSearchPathManager::TSearchPathManager() : FWalker(std::make_unique<TWalker>()) {
    const QString listFile = ListFileName();
    const QString oldFile = OldListFileName();
    if (QFileInfo::exists(oldFile) && !QFileInfo::exists(listFile)) {
        QDir().mkpath(QFileInfo(listFile).path());
        if (!QFile::rename(oldFile, listFile) && !(QFile::copy(oldFile, listFile) && QFile::remove(oldFile)))
            GlobalApplicationHintText(
                QStringLiteral("Moving old searchpath file to new config folder exception: ") + oldFile, true,
                QStringLiteral("Global"));
    }
    if (!QFileInfo::exists(listFile)) {
        QDir().mkpath(QFileInfo(listFile).path());
        QFile file(listFile);
        if (!file.open(QIODevice::WriteOnly))
            GlobalApplicationHintText(
                QStringLiteral("Creating searchpath file in config folder exception: ") + file.errorString(), true,
                QStringLiteral("Global"));
    }
    LoadPathList();
}

// Defaulted here because unique_ptr needs the complete TWalker to delete it. Destroying the walker
// stops its thread and waits for it.
TSearchPathManager::~TSearchPathManager() = default;

void TSearchPathManager::LoadPathList() {
    QFile file(ListFileName());
    FPathList.clear();
    // A file that cannot be opened leaves an empty path list.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = DecodeListFile(file.readAll());
    for (QString line : text.split(u'\n')) {
        // Accepts lines ending in CR LF as well as in LF alone. Blank lines are dropped, while
        // spaces within and around a folder name are kept.
        if (line.endsWith(u'\r')) line.chop(1);
        if (!line.trimmed().isEmpty()) FPathList.append(line);
    }
}

void TSearchPathManager::SavePathList() {
    QString text;
    for (const QString& folder : FPathList) text += folder + QStringLiteral("\r\n");
    QFile file(ListFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(EncodeListFile(text)) < 0)
        logSearchPath(QStringLiteral("Saving searchpath file exception: ") + file.errorString(), true);
}

QString TSearchPathManager::SearchPath() {
    std::lock_guard lock(FCSSearching);
    return FPathList.join(QStringLiteral("\r\n"));
}

void TSearchPathManager::SetSearchPath(const QString& Value) {
    std::lock_guard lock(FCSSearching);
    FPathList.clear();
    QString text = Value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty()) FPathList.append(line);
    SavePathList();
    // Folders walked for the old list may no longer belong to the search, so they are forgotten
    // along with the cached results.
    ClearSearchCache(true);
}

QString TSearchPathManager::FirstSearchPath() {
    std::lock_guard lock(FCSSearching);
    return FFirstSearchPath;
}

void TSearchPathManager::SetFirstSearchPath(const QString& Value) {
    std::lock_guard lock(FCSSearching);
    const QString folder = FolderPart(Value);
    // An unchanged folder returns early and so keeps the walked folders, which would be costly to
    // collect again.
    if (ZELPath::SameName(folder, FFirstSearchPath)) return;
    FFirstSearchPath = folder.isEmpty() ? ExePath : folder;
    ClearSearchCache(true);
}

void TSearchPathManager::SetDisabled(bool Value) {
    if (Value) {
        // Counts instead of switching, so callers can nest: after two calls with true, one with
        // false leaves the counter at 1.
        ++FDisabledCounter;
        return;
    }
    int32_t current = FDisabledCounter.load();
    // The exchange loop lowers the counter just while it is above zero, even with several threads
    // at work, so a surplus call with false has no effect. A failed exchange reloads current.
    while (current > 0 && !FDisabledCounter.compare_exchange_weak(current, current - 1)) {
    }
}

void TSearchPathManager::ClearSearchCache(bool Complete) {
    std::lock_guard lock(FCSSearching);
    FSessionFileList_Cache_Failed.clear();
    FSessionFileList_Cache_FoundInDifferentLocation.clear();
    FSessionCache.clear();
    if (Complete) {
        CompleteSearchPathList.clear();
        FWalker->Reset();
        // This is a position in the walker's Folders and must return to zero together with Reset;
        // otherwise the first folders of the next walks would be skipped.
        FTakenFolders = 0;
        FUpdatingLinesLogged = 0;
    }
}

void TSearchPathManager::ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName) {
    std::lock_guard lock(FCSSearching);
    const auto it = FSessionCache.find(SessionKey(SourceFileName));
    // An entry is changed when it exists but not created, so a name that was not searched before
    // stays unknown.
    if (it != FSessionCache.end()) it.value() = DestFileName;
}

bool TSearchPathManager::EscapeKeyDown() const { return CallOr(WindowLayerServices().EscapeKeyDown, false); }

// Queues the walk and returns without waiting. False covers both a missing folder and a root that
// is already known; FStartedWalks rises for new walks alone, and WaitForWalks depends on that.
bool TSearchPathManager::AddFolderTree(const QString& Folder) {
    const QString root = WithTrailingSlash(ZELPath::OnDiskSpelling(Folder));
    if (!QFileInfo(root).isDir() || !FWalker->Request(root)) return false;
    ++FStartedWalks;
    return true;
}

void TSearchPathManager::TakeWalkedFolders() {
    std::vector<QString> fresh;
    {
        // Copies the new part under the lock and processes it afterwards, so logging does not hold
        // up the walker. With 64 taken and 150 walked, entries 64 to 149 are fetched.
        std::lock_guard lock(FWalker->Lock);
        if (FTakenFolders < FWalker->Folders.size())
            fresh.assign(FWalker->Folders.begin() + qsizetype(FTakenFolders), FWalker->Folders.end());
        FTakenFolders = FWalker->Folders.size();
    }
    for (const QString& folder : fresh) {
        const QString key = folder.toLower();
        // Overlapping roots and repeated walks deliver the same folder again; the first entry
        // stays and nothing is logged twice.
        if (CompleteSearchPathList.contains(key)) continue;
        CompleteSearchPathList.insert(key, folder);
        if (FUpdatingLinesLogged < cListedFolders) {
            ++FUpdatingLinesLogged;
            logSearchPath(QStringLiteral("Updating searchpath [") + LogName(folder) + u']', true);
        } else {
            ++FUpdatingLinesSuppressed;
        }
    }
}

// DeadlineMS is a point on the steady clock, in milliseconds since its epoch, not a duration.
void TSearchPathManager::WaitForWalks(int64_t DeadlineMS) {
    // Without a walk started by the current search there is no wait, so one long walk does not
    // delay every later search. Folders found so far are still taken.
    if (FStartedWalks > 0) {
        const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(DeadlineMS));
        std::unique_lock lock(FWalker->Lock);
        // Waits until the whole queue is done, including walks queued earlier. Running into the
        // deadline is no error: the search goes on with a partial list.
        FWalker->Changed.wait_until(lock, deadline, [this] { return FWalker->Idle(); });
    }
    TakeWalkedFolders();
}

void TSearchPathManager::RebuildCompleteSearchPathList() {
    // The folder list itself stays, so searches can use it while the trees are walked again; new
    // folders are added to it.
    ClearSearchCache(false);
    // Has to come before the requests below, which would otherwise be refused for roots already
    // walked.
    FWalker->Renew();
    for (const QString& root : {FFirstSearchPath, Path_Presets_Warp, Path_Presets_SoftedgeMask, Path_Projects,
                                Path_Macros, Path_MacrosExtra, Path_Images}) {
        if (EscapeKeyDown()) return;
        if (!root.isEmpty() && QFileInfo(ZELPath::ToNative(root)).isDir())
            AddFolderTree(WithTrailingSlash(ZELPath::ToNative(root)));
    }
    for (QString& folder : FPathList) {
        if (EscapeKeyDown()) return;
        // Changes the entry in FPathList itself, using the separator it already contains:
        // "D:\Media" gets a backslash, "/srv/media" a slash.
        if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += folder.contains(u'\\') ? u'\\' : u'/';
        AddFolderTree(ZELPath::ToNative(folder));
    }
}

// Returns every match and leaves the choice to ChooseCandidate. The escape key ends the loop with
// the matches found so far.
QStringList TSearchPathManager::CollectCandidates(const QString& Name) {
    QStringList candidates;
    int listed = 0;
    for (const QString& folder : std::as_const(CompleteSearchPathList)) {
        if (EscapeKeyDown()) break;
        if (listed++ < cListedFolders)
            logSearchPath(
                QStringLiteral("Searching [") + LogName(Name) + QStringLiteral("] in [") + LogName(folder) + u']',
                false);
        // Folders in the list end in "/", so the bare file name can be appended directly.
        const QString spelled = ZELPath::OnDiskSpelling(folder + Name);
        const QFileInfo info(spelled);
        if (info.exists() && !info.isDir()) candidates.append(spelled);
    }
    // With 100 folders searched, 64 lines are written one by one and this one reports the other
    // 36.
    if (listed > cListedFolders)
        logSearchPath(QStringLiteral("Searching [") + LogName(Name) +
                          QStringLiteral("] in %1 more folders").arg(listed - cListedFolders),
                      false);
    return candidates;
}

QString TSearchPathManager::WhereItLooked() {
    QString text = QStringLiteral(" (looked in %1 folders").arg(CompleteSearchPathList.size());
    // Walks and Idle need the walker's Lock, so the caller must not hold it. At most four roots
    // and two bounds are named to keep the line short.
    std::lock_guard lock(FWalker->Lock);
    QStringList roots, bounded;
    for (const TWalker::TWalk& walk : FWalker->Walks) {
        if (roots.size() < 4) roots.append(LogName(walk.Root));
        if (!walk.Bound.isEmpty() && bounded.size() < 2)
            bounded.append(QStringLiteral("below [") + LogName(walk.Root) + QStringLiteral("] stopped at ") +
                           walk.Bound);
    }
    if (!roots.isEmpty())
        text += QStringLiteral(" below [") + roots.join(QStringLiteral("], [")) +
                (FWalker->Walks.size() > size_t(roots.size()) ? QStringLiteral("] and more") : QStringLiteral("]"));
    if (!bounded.isEmpty()) text += QStringLiteral("; the walk ") + bounded.join(QStringLiteral(", the walk "));
    if (!FWalker->Idle()) text += QStringLiteral("; the folder list is still being built");
    return text + u')';
}

// Candidates must not be empty, as the first one is the fallback.
QString TSearchPathManager::ChooseCandidate(const QString& RequestedName, const QStringList& Candidates) {
    if (Candidates.size() > 1) {
        // Drop the leading folders of the requested path one at a time; the
        // first candidate holding the remaining tail wins.
        const QString requested = QString(RequestedName).replace(u'\\', u'/').toLower();
        // For "d:/show/media/a.png" the tails are "/show/media/a.png" and "/media/a.png"; with
        // "/x/a.png" and "/y/media/a.png" to choose from, the second wins. The longest tail is
        // tried first, so the candidate sharing most of the path is preferred.
        for (int cut = requested.indexOf(u'/'); cut >= 0; cut = requested.indexOf(u'/', cut + 1)) {
            const QString tail = requested.mid(cut);
            if (tail.lastIndexOf(u'/') == 0) break;  // only the name part is left
            for (const QString& candidate : Candidates)
                if (candidate.toLower().contains(tail)) return candidate;
        }
    }
    return Candidates.first();
}

// AFileName is both input and result: it receives the place found and gets its original text back
// on failure. While searching is disabled, the name is returned untouched with true.
bool TSearchPathManager::SearchFile(QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    if (Disabled()) return true;
    if (AFileName.isEmpty()) return false;

    const TInstanceLinkServices& Link = InstanceLinkServices();
    std::lock_guard lock(FCSSearching);
    // The services called below may search again on the same thread; a depth of 1 marks the
    // outermost call. Each return after this line has to lower the counter again.
    const int32_t depth = ++SearchRekursion;
    const bool remoteClient = SearchPathNETClientIsEnabled() && !CallOr(Link.NETClientIsConnectedToLocalServer, false);
    const QString name = ZELPath::FileNameOf(AFileName);
    const auto searchStarted = std::chrono::steady_clock::now();
    // Fixed once for the whole call, so the first pass and the retry after a rebuild share one
    // waiting time.
    const int64_t waitDeadlineMS = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       (searchStarted + std::chrono::milliseconds(cSearchWaitMS)).time_since_epoch())
                                       .count();
    FStartedWalks = 0;

    // Disabled is asked again because it may have changed while this thread waited for the lock.
    if (!Disabled() && NameTooLongForAFile(AFileName, name)) {
        --SearchRekursion;
        if (!FSessionFileList_Cache_Failed.contains(AFileName.toLower())) {
            FSessionFileList_Cache_Failed.insert(AFileName.toLower());
            logSearchPath(QStringLiteral("Searching FAILED for [") + LogName(AFileName) +
                              QStringLiteral("] (the name is too long for a file; not searched)"),
                          true);
        }
        return false;
    }

    bool found;
    // A name without a file part and a network path are accepted as they are, without looking at
    // the disk.
    if (Disabled() || name.isEmpty() || IsNetworkPath(AFileName))
        found = true;
    else if (AllowNETSearch || remoteClient)
        found = false;
    else {
        found = GlobalFileExists(AFileName);
        if (found) AFileName = ZELPath::OnDiskSpelling(AFileName);
    }

    QString requested;
    bool remember = false;
    if (!found) {
        // AFileName is rewritten several times below; this copy serves as cache key, for the log
        // and to restore the name.
        requested = AFileName;
        SearchFile_FirstRun = true;
        remember = true;
        const bool projectFile = IsProjectFile(name, false);
        const bool undoFile = IsUndoStepFile(name);
        const bool presetFile = IsWarpFile(name) || IsSoftedgeMaskFile(name);

        if (remoteClient && AllowNETSearch)
            AFileName = CallOr(InstanceLinkServices().AdjustFileNameToZELNETPath, AFileName, AFileName);

        if (!Services_GetIsProjectLoading() && SearchInCurrentProjectsFiles) {
            // Project files are looked up among the opened projects, other files among those used
            // in the current one. Undo steps and warp or soft-edge presets are left out of both
            // lookups.
            if (projectFile)
                found = !remoteClient && CallOr(MainWindowServices().GetFullProjectFileNameIfOpened, false, AFileName);
            else if (!undoFile && !presetFile)
                found = CallOr(TransportServices().FindUsedFileInCurrentProject, false, AFileName);
        }

        bool searchFolders = true;
        if (!found && GlobalFileExists(AFileName)) {
            found = true;
            AFileName = ZELPath::OnDiskSpelling(AFileName);
            searchFolders = false;
        }
        if (!found && remoteClient) {
            const QString download =
                WithTrailingSlash(ZELPath::ToNative(CallOr(Link.NETClientDownloadFolder, QString())));
            // This empties the folder list and the caches, so it is done just when the download
            // folder differs from the current first folder.
            if (!download.isEmpty() && !ZELPath::SameName(download, FFirstSearchPath)) SetFirstSearchPath(download);
            searchFolders = !undoFile;
        }
        if (!found && searchFolders) {
            const auto cached = FSessionCache.constFind(SessionKey(AFileName));
            if (cached != FSessionCache.constEnd()) {
                // An empty value records an earlier failed search; a stored name is checked on
                // disk again, since the file may have gone in the meantime.
                if (cached.value().isEmpty())
                    remember = false;
                else {
                    AFileName = cached.value();
                    found = GlobalFileExists(AFileName);
                    if (found) AFileName = ZELPath::OnDiskSpelling(AFileName);
                }
            }
        }
        // Normally runs at most twice: once with the folders known so far and once after a
        // rebuild. SearchFile_FirstRun ends it, even if the list is still empty.
        while (searchFolders && !found && !remoteClient) {
            const QString ownFolder = FolderPart(AFileName);
            // The folder named in the request is walked too, as the file may have moved into a
            // subfolder of it.
            if (!ownFolder.isEmpty()) AddFolderTree(ownFolder);
            WaitForWalks(waitDeadlineMS);
            const QStringList candidates = CollectCandidates(name);
            if (!candidates.isEmpty()) {
                AFileName = ChooseCandidate(AFileName, candidates);
                found = true;
                break;
            }
            // A filled list is rebuilt just when the caller allows it and the interval has passed;
            // otherwise each missing file would start all walks anew.
            if (!CompleteSearchPathList.isEmpty() &&
                !(CanRekurse && GlobalGetTickCount() >= FNext_AllowedUpdateTime.load()))
                break;
            logSearchPath(QStringLiteral("Searching [") + LogName(name) +
                              QStringLiteral("] FAILED -> Rebuild searchpath list and retry..."),
                          true);
            RebuildCompleteSearchPathList();
            // Set after the rebuild, so the second pass finds the interval still running and stops
            // when the list has entries.
            FNext_AllowedUpdateTime.store(GlobalGetTickCount() + cRebuildIntervalMS);
            if (!SearchFile_FirstRun) break;
            SearchFile_FirstRun = false;
        }
    }

    // A nested search can be kept off the network by its caller, and a file already found is not
    // fetched again while server steps are replayed.
    if (AllowNETSearch && SearchZELNETMode() && !AFileName.isEmpty() && !IsNetworkPath(AFileName) &&
        (!SkipNETSearchIfRecursedSearchInProgress || depth == 1) &&
        !(found && CallOr(Link.IsReplayingServerSteps, false)))
        found = CallOr(Link.ReceiveFileFromServer, found, AFileName, cNETReceiveTimeOutMS, false, bool(found));

    if (!found && !requested.isEmpty()) AFileName = requested;

    if (remember) {
        // Stored under the requested name, not the found one, because the next caller will ask
        // with the old name again.
        FSessionCache.insert(SessionKey(requested), found ? AFileName : QString());
        // The project being loaded contained another name than the one now returned, so it is
        // marked as modified.
        if (found && AFileName != requested && Services_GetIsProjectLoading()) {
            const auto& setModified = TransportServices().SetIsModifiedWhileLoading;
            if (setModified) setModified(true);
        }
    }

    --SearchRekursion;
    if (!requested.isEmpty()) {
        // A failure is logged once for a name until the caches are cleared; repeated requests
        // would otherwise flood the log.
        if (!found && !FSessionFileList_Cache_Failed.contains(requested.toLower())) {
            FSessionFileList_Cache_Failed.insert(requested.toLower());
            logSearchPath(QStringLiteral("Searching FAILED for [") + LogName(requested) + u']' + WhereItLooked(), true);
        }
        // The key joins both names, so the same request found in another place later is logged
        // again.
        const QString pair = requested + u'[' + AFileName + u']';
        if (found && AFileName != requested &&
            !FSessionFileList_Cache_FoundInDifferentLocation.contains(pair.toLower())) {
            FSessionFileList_Cache_FoundInDifferentLocation.insert(pair.toLower());
            logSearchPath(QStringLiteral("Searching OK for [") + LogName(requested) + QStringLiteral("], found in [") +
                              LogName(AFileName) + u']',
                          true);
        }
    }
    // Folders that TakeWalkedFolders left out of the log are reported in one line, and the count
    // starts again for the next search.
    if (FUpdatingLinesSuppressed > 0) {
        logSearchPath(QStringLiteral("Updating searchpath: %1 more folders").arg(FUpdatingLinesSuppressed), true);
        FUpdatingLinesSuppressed = 0;
    }
    return found;
}

// Works on a copy and returns the given name on failure, so the caller cannot tell a failed search
// from a file that was in its place.
QString TSearchPathManager::SearchFile2(const QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    QString name = AFileName;
    if (!SearchFile(name, CanRekurse, SearchInCurrentProjectsFiles, SkipNETSearchIfRecursedSearchInProgress,
                    AllowNETSearch))
        return AFileName;
    return name;
}

void CreateGlobalSearchPathManager() {
    // Comes first because the constructor builds its file names from global paths. A second call
    // keeps the existing manager.
    InitGlobals();
    if (!GlobalSearchPathManager) GlobalSearchPathManager = new TSearchPathManager;
}

// Deleting the manager waits for the walker thread to end, and the pointer is cleared so that a
// later create makes a new one.
void FreeGlobalSearchPathManager() { FreeAndNil(GlobalSearchPathManager); }
