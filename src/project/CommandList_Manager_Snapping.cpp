// The command-list manager's snapping of dragged positions, its lists of the
// media files the commands use (with a watch on their folders so that
// commands reload files that changed), and its periodic idle pass.

#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "platform/ZELPath.h"
#include "project/CachedFile_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "project/SearchPath_Manager.h"
#include "services/EditModeServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// The visual output manager's numbered object and modifier devices.
constexpr int cDeviceCount = 300;
// Idle passes of the folder watch and the changed-file scan are this far apart.
constexpr int64_t cFolderWatchIntervalMS = 10;
// Time budget of one scan pass while the transport stops and plays.
constexpr int64_t cScanBudgetMS = 2;
// With a budget of 0 a pass still checks one command, because the scan loop compares the elapsed
// time only after a check; it then goes on until the tick count moves.
constexpr int64_t cScanBudgetPlayingMS = 0;
// Not below any command count, so ScanForChangedFiles takes it as the start of a new round; not
// negative either, so a request already counts as a scan in progress.
constexpr int cScanRequested = 2147483647;

// The one ordering behind the sorted lists below. Sorting and searching must both use it, or the
// binary searches miss entries.
bool LessNoCase(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) < 0; }

// Inserts Value into a list sorted without case unless it is there; answers
// whether it was new.
bool AddSortedUnique(QStringList& List, const QString& Value) {
    // lower_bound yields either the equal entry or the place to insert. With {a.png, c.png},
    // "B.png" goes in at index 1, while "C.PNG" is refused and the spelling c.png stays.
    const auto It = std::lower_bound(List.begin(), List.end(), Value, LessNoCase);
    if (It != List.end() && QString::compare(*It, Value, Qt::CaseInsensitive) == 0) return false;
    List.insert(It, Value);
    return true;
}

// Answers -1 when Value is not in the list. The list must be sorted by LessNoCase.
int IndexOfNoCase(const QStringList& List, const QString& Value) {
    const auto It = std::lower_bound(List.begin(), List.end(), Value, LessNoCase);
    return It != List.end() && QString::compare(*It, Value, Qt::CaseInsensitive) == 0 ? int(It - List.begin()) : -1;
}

// Days since 1899-12-30, local time: the unit of the file cache's update times.
double SnappingNowDays() {
    // The clock is read once, so that day and time of day belong together even around midnight.
    // Noon on 1900-01-01 gives 2 + 43200000 / 86400000 = 2.5.
    const QDateTime Now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(Now.date())) + Now.time().msecsSinceStartOfDay() / 86400000.0;
}

QString FolderOf(const QString& FileName) { return QFileInfo(ZELPath::ToNative(FileName)).absolutePath(); }

QString DriveTypeName(ZELPath::TDriveType Type) {
    switch (Type) {
        case ZELPath::TDriveType::dtUnknown:
            return QStringLiteral("UNKNOWN");
        case ZELPath::TDriveType::dtNoRootDir:
            return QStringLiteral("NOT EXISTING");
        case ZELPath::TDriveType::dtRemovable:
            return QStringLiteral("REMOVABLE");
        case ZELPath::TDriveType::dtFixed:
            return QStringLiteral("FIXED");
        case ZELPath::TDriveType::dtRemote:
            return QStringLiteral("REMOTE");
        case ZELPath::TDriveType::dtCDRom:
            return QStringLiteral("CDROM");
        case ZELPath::TDriveType::dtRamDisk:
            return QStringLiteral("RAM Disk");
    }
    // Reached only by a value outside the listed ones. The switch has no default, so a compiler
    // can warn about an enumerator added later.
    return QStringLiteral("??");
}

// A folder that does not exist, a path that is a file and a path without a known drive all give
// dtNoRootDir, which WatchFolder refuses to watch.
ZELPath::TDriveType DriveTypeOf(const QString& Folder) {
    if (!QFileInfo(Folder).isDir()) return ZELPath::TDriveType::dtNoRootDir;
    const auto Drive = ZELPath::DriveOfPath(Folder);
    return Drive ? Drive->Type : ZELPath::TDriveType::dtNoRootDir;
}

}  // namespace

// ---------------------------------------------------------------------------
// State of the used-file lists
// ---------------------------------------------------------------------------

enum class TFolderWatch { fwNotWatched, fwWatched, fwRetry };

struct TUsedFolder {
    QString Folder;
    // fwRetry makes the idle pass call WatchFolder again; fwNotWatched is left alone until the
    // next rebuild of the list.
    TFolderWatch Watch = TFolderWatch::fwNotWatched;
    // The local used files in the folder (native names); watched with it so
    // that a file written in place is noticed too.
    QStringList Files;
    // A change was reported since the folder watch last looked.
    bool Signalled = false;
};

// CS guards these fields. It is recursive because methods that hold it call others that lock it
// again. Where both are needed, the command access is taken first and CS second; keep that order,
// as the reverse could deadlock.
struct TCommandListmanager::TUsedFilesState {
    std::recursive_mutex CS;
    // Every full file name used by a command: sorted without case, no repeats.
    QStringList UsedFiles;
    // Name without path of every local used file -> index in UsedFiles;
    // sorted by name without case, repeats kept.
    std::vector<std::pair<QString, int>> UsedFileNames;
    // Folders of the local used files, sorted without case.
    std::vector<TUsedFolder> UsedFolders;
    // Folders that reported a change since the last completed scan.
    QStringList ActiveFolders;
    // Created on first use by GetWatcher. It is declared after CS and UsedFolders, so it is
    // destroyed before them and its handlers cannot reach members that are already gone.
    std::unique_ptr<QFileSystemWatcher> Watcher;
    // -1 means no scan, cScanRequested a scan that has yet to start, and any other value the index
    // of the next command to check, counting down to 0.
    int ScanIndex = -1;
    // The scan does not run before IdleTime reaches this value; 0 lets it start with the next idle
    // pass.
    int64_t ScanStartTime = 0;
    int64_t FolderWatcherNextUpdateTime = 0;
    // Where the next folder pass goes on. A value outside UsedFolders restarts at 0.
    int FolderScanIndex = -1;
    // Cached files updated after this moment count as changed. It starts at the creation of the
    // state, so earlier updates are not reported.
    double ScanLastDate = SnappingNowDays();
    // Start of the running scan. It becomes ScanLastDate only when the scan ends, so a file
    // updated while the scan runs is still newer than ScanLastDate in the next one.
    double ScanNextDate = 0;
    // Keeps the rebuild from re-entering itself.
    bool Rebuilding = false;

    // The pointer refers into the vector and is void after an insert into UsedFolders or a clear
    // of it. Null means the folder is not listed.
    TUsedFolder* FindFolder(const QString& Folder) {
        for (TUsedFolder& F : UsedFolders)
            if (QString::compare(F.Folder, Folder, Qt::CaseInsensitive) == 0) return &F;
        return nullptr;
    }
    // Only leaves a mark; the work is done later by ScanForUsedFoldersChanged in the idle pass. A
    // late report for a folder that a rebuild has dropped finds no entry and is ignored.
    void Signal(const QString& Folder) {
        std::lock_guard<std::recursive_mutex> Lock(CS);
        if (TUsedFolder* F = FindFolder(Folder)) F->Signalled = true;
    }
    QFileSystemWatcher& GetWatcher() {
        if (!Watcher) {
            Watcher = std::make_unique<QFileSystemWatcher>();
            // Connected without a context object, so the handlers run directly in the thread that
            // emits the signal. They capture this, so the state must stay at its address while the
            // watcher lives.
            QObject::connect(Watcher.get(), &QFileSystemWatcher::directoryChanged,
                             [this](const QString& Path) { Signal(Path); });
            // A file change is reported as a change of its folder, since the scan selects files by
            // folder.
            QObject::connect(Watcher.get(), &QFileSystemWatcher::fileChanged,
                             [this](const QString& Path) { Signal(QFileInfo(Path).absolutePath()); });
        }
        return *Watcher;
    }
    // Watches the folder's files that are not watched (again).
    void WatchFiles(TUsedFolder& F) {
        QFileSystemWatcher& W = GetWatcher();
        // Qt stops watching a file that was removed or renamed, so comparing with the current list
        // finds those to add again. A missing file is skipped; when it appears, the folder reports
        // a change and this runs once more.
        const QStringList Watched = W.files();
        for (const QString& File : F.Files)
            if (!Watched.contains(File) && QFileInfo(File).isFile()) W.addPath(File);
    }
};

// Defined here because the struct is complete only in this place; delete needs the full type to
// run its destructor.
void TCommandListmanager::TUsedFilesStateDeleter::operator()(TUsedFilesState* State) const { delete State; }

TCommandListmanager::TUsedFilesState* TCommandListmanager::NewUsedFilesState() { return new TUsedFilesState; }

// ---------------------------------------------------------------------------
// Snapping
// ---------------------------------------------------------------------------

TMehrSpurControlSnapping* TCommandListmanager::SnappingControl() const {
    return MehrSpurControl() ? MehrSpurControl()->SnappingControl() : nullptr;
}

// The locator wins over the user marker, and either one in range ends the search at once. After
// them the scaler edges and the commands of the actual track compete by distance, and the
// neighbour tracks are asked only if nothing has moved the position. Without a hit NewPosition
// comes back unchanged.
int64_t TCommandListmanager::SnapPos(TCustomCommand* ACommand, int64_t NewPosition, int64_t /*OldPosition*/,
                                     float SamplesPerPixel, bool ExcludeSelected, bool ExcludeCommandsInProgress,
                                     int SnapRangePixels) {
    int64_t Result = NewPosition;
    TMehrSpurControlSnapping* Control = SnappingControl();
    // Written as !(x > 0) so that a NaN scale is turned away along with zero and negative ones.
    if (!CallOr(EditModeServices().SnapModeActive, false) || !(SamplesPerPixel > 0) || !Control) return Result;
    // A range below one pixel counts as one. With 100 samples per pixel and 8 pixels the range is
    // 800, so position 10000 snaps within 9200 to 10800, both ends included.
    const double RangeD = std::round(double(SamplesPerPixel) * std::max(1, SnapRangePixels));
    // Limited while still a double, because converting a value too large for int64_t is undefined.
    const int64_t Range = int64_t(std::min(RangeD, double(CommandPositionLimit)));
    const int64_t Lo = NewPosition - Range;
    const int64_t Hi = NewPosition + Range;
    int64_t BestDistance = std::numeric_limits<int64_t>::max();
    // In single mode selected commands stay snap targets, whatever the caller asked for.
    if (SingleModeActive()) ExcludeSelected = false;
    const auto InRange = [Lo, Hi](int64_t P) { return P >= Lo && P <= Hi; };

    // Without a command, locator, marker and scaler edges are not considered; only the commands on
    // the tracks are.
    if (ACommand) {
        if (InRange(Control->Locator())) return Control->Locator();
        if (InRange(Control->UserMarkerPosition())) return Control->UserMarkerPosition();
        if (Scaler_Active() && !Scaler_DontShowScaleAreas()) {
            for (const int64_t Edge : {Scaler_Data().Scaler_AreaStart_Init, Scaler_Data().Scaler_AreaEnd_Init}) {
                const int64_t Distance = std::abs(Edge - NewPosition);
                // The strict comparison lets the first edge win a tie: at position 1000 with edges
                // 990 and 1010, the start edge 990 is taken.
                if (InRange(Edge) && Distance < BestDistance) {
                    Result = Edge;
                    BestDistance = Distance;
                }
            }
        }
    }

    const int Track = Control->ActualSpurControlIndex();
    if (Track < 0) return Result;
    // Needed only from here on, where commands are read. If it is refused, a scaler edge found
    // above is still returned.
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return Result;
    SearchCommandsOfTrack(*Control, Track, ACommand, NewPosition, Lo, Hi, ExcludeSelected, ExcludeCommandsInProgress,
                          Result, BestDistance);
    // Result and BestDistance carry over from one neighbour to the other, so the upper and lower
    // track compete with each other.
    if (Result == NewPosition) {
        if (Track > 0)
            SearchCommandsOfTrack(*Control, Track - 1, ACommand, NewPosition, Lo, Hi, ExcludeSelected,
                                  ExcludeCommandsInProgress, Result, BestDistance);
        if (Track + 1 < Control->GetTrackCount())
            SearchCommandsOfTrack(*Control, Track + 1, ACommand, NewPosition, Lo, Hi, ExcludeSelected,
                                  ExcludeCommandsInProgress, Result, BestDistance);
    }
    return Result;
}

// Result and BestDistance are running values: each call goes on from the best hit so far, which
// lets one search span several lists and tracks.
void TCommandListmanager::SearchCommandsOfTrack(TMehrSpurControlSnapping& Control, int TrackIndex,
                                                TCustomCommand* ACommand, int64_t NewPosition, int64_t Lo, int64_t Hi,
                                                bool ExcludeSelected, bool ExcludeCommandsInProgress, int64_t& Result,
                                                int64_t& BestDistance) {
    const auto Offer = [&](TCustomCommand* C) {
        if (!C || C->CommandDeleted()) return;
        // The dragged command is judged by CanSnapToItself alone; the two exclusions apply only to
        // other commands. A selected ACommand can therefore still offer positions when
        // ExcludeSelected is set.
        const bool Candidate = C == ACommand ? C->ClassType().CanSnapToItself()
                                             : !(ExcludeSelected && C->Selected()) &&
                                                   !(ExcludeCommandsInProgress && C->CommandInProgressObject());
        if (Candidate) Result = C->FindSnapPosition(NewPosition, Result, Lo, Hi, BestDistance, ACommand);
    };
    try {
        for (int I = 0; I < Control.UsedCommandListCount(TrackIndex); ++I) {
            TCommandList* List = Control.UsedCommandList(TrackIndex, I);
            if (!List) continue;
            if (List->CommandsByChannelInUse()) {
                for (int J = 0; J < List->CommandsByChannelChannelCount(); ++J) {
                    // The index window is one command wider at either end than the range and is
                    // then cut to the valid indexes. With 10 commands and hits at 4 and 9, K runs
                    // from 3 to 9. An empty channel gives Last = -1 or less, so the loop does not
                    // run.
                    const int Last = std::min(List->IndexOfFirstCommandBehindPosition(Hi, 0, J) + 1,
                                              List->GetCommandsByChannelCountForChannel(J) - 1);
                    for (int K = std::max(0, List->IndexOfLastCommandInPosition(Lo, J) - 1); K <= Last; ++K)
                        Offer(List->GetCommandsByChannel(J, K));
                }
            } else {
                // The same window over the whole list; channel -1 stands in place of a channel
                // number.
                const int Last =
                    std::min(List->IndexOfFirstCommandBehindPosition(Hi, 0, -1) + 1, List->CommandCount() - 1);
                for (int K = std::max(0, List->IndexOfLastCommandInPosition(Lo, -1) - 1); K <= Last; ++K)
                    Offer(List->GetCommand(K));
            }
        }
    } catch (const std::exception& E) {
        // The search of this track ends here, but a hit already stored in Result is kept and
        // SnapPos goes on with it.
        CommandListLog(QStringLiteral("TCommandListManager.SnapPos.SearchCommandsOfTrack() exception: ") +
                           QString::fromLocal8Bit(E.what()),
                       true);
    }
}

// ---------------------------------------------------------------------------
// Used files
// ---------------------------------------------------------------------------

void TCommandListmanager::ForceRecalcCommandsWithUsedFilesList() { FNeedsRecalcCommandsWithUsedFilesList = true; }

// A stale list may still name commands that the last list rebuild freed, so
// it is rebuilt before anything reads it, whether or not the rebuild was due.
void TCommandListmanager::UpdateCommandsWithUsedFilesList() {
    // This flag is dropped even if nothing is rebuilt. The recalc flag decides, and it stays set
    // when access is refused, so a later call tries again.
    FNeedsUpdateCommandsWithUsedFilesLists = false;
    if (!FNeedsRecalcCommandsWithUsedFilesList.load() || ApplicationFormClosed.load()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    TUsedFilesState& S = *FUsedFiles;
    std::lock_guard<std::recursive_mutex> Lock(S.CS);
    // The recursive mutex lets the same thread in a second time, so this flag, not the lock, stops
    // a nested call.
    if (S.Rebuilding) return;
    S.Rebuilding = true;
    // The destructor runs on an exception too, so Rebuilding cannot stay set and block later
    // rebuilds. The recalc flag is cleared as well, so a rebuild that threw is repeated only on a
    // new request.
    struct TEnd {
        TCommandListmanager& M;
        ~TEnd() {
            M.FUsedFiles->Rebuilding = false;
            M.FNeedsRecalcCommandsWithUsedFilesList = false;
        }
    } End{*this};
    try {
        CommandListLog(QStringLiteral("Updating commands with used files list..."), true);
        FCommandsWithUsedFilesList.Clear();
        S.UsedFiles.clear();
        S.UsedFileNames.clear();
        // ActiveFolders and ScanIndex are left as they are: changes already reported survive the
        // rebuild and are still scanned, now against the new command list.
        ClearFolderWatchList();
        int Count = 0;
        for (TCustomCommand* C = BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr()) {
            if (C->CommandDeleted()) continue;
            // Counts every command that is not deleted, including those that use no files.
            ++Count;
            QStringList Files;
            if (!C->UsedFileNamesToStringList(Files)) continue;
            for (const QString& File : Files)
                if (!File.isEmpty()) AddSortedUnique(S.UsedFiles, File);
            CommandListLog(QStringLiteral("Add to used files list: ") + C->CommandDescription(false), false, true);
            FCommandsWithUsedFilesList.Add(C, false);
        }
        FCommandsCount = Count;
        FCommandsWithUsedFilesList.GetCount();  // sorts when needed

        // Runs only once UsedFiles is complete, because the index of each file is stored.
        // Inserting "a" in front of "b" would move b from 0 to 1 and make an index stored earlier
        // point to the wrong file.
        for (int I = 0; I < S.UsedFiles.size(); ++I) {
            const QString& File = S.UsedFiles[I];
            // Network files stay in UsedFiles, but get no entry for the search by bare name and no
            // folder watch.
            if (IsNetworkPath(File)) continue;
            const QString Name = GetFileNameOnly(File);
            // upper_bound places an equal name behind those already there, so repeats keep the
            // order of UsedFiles.
            const auto At = std::upper_bound(S.UsedFileNames.begin(), S.UsedFileNames.end(), Name,
                                             [](const QString& N, const auto& E) { return LessNoCase(N, E.first); });
            S.UsedFileNames.insert(At, {Name, I});
            const QString Folder = FolderOf(File);
            TUsedFolder* F = S.FindFolder(Folder);
            if (!F) {
                const auto Place =
                    std::lower_bound(S.UsedFolders.begin(), S.UsedFolders.end(), Folder,
                                     [](const TUsedFolder& E, const QString& V) { return LessNoCase(E.Folder, V); });
                TUsedFolder NewFolder;
                NewFolder.Folder = Folder;
                // The insert may move the other entries, so F is taken from its result, and no
                // folder pointer is kept from one file to the next.
                F = &*S.UsedFolders.insert(Place, NewFolder);
                // Entered before WatchFolder, which also watches the files it finds in this list.
                F->Files << ZELPath::ToNative(File);
                WatchFolder(Folder);
            } else {
                F->Files << ZELPath::ToNative(File);
                // For a folder waiting for a retry the file is only noted; WatchFolder adds it
                // once the folder itself can be watched.
                if (F->Watch == TFolderWatch::fwWatched) S.WatchFiles(*F);
            }
        }
        CommandListLog(QStringLiteral("Updating commands with used files list...OK"), true);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandListManager.UpdateCommandsWithUsedFilesList exception: "), E);
    }
}

// Starts the watch of a folder of the folder list; false when the folder is
// to be watched but the watch could not be set (tried again later).
bool TCommandListmanager::WatchFolder(const QString& Folder) {
    TUsedFilesState& S = *FUsedFiles;
    TUsedFolder* F = S.FindFolder(Folder);
    if (!F) return true;
    if (IsNetworkPath(Folder)) {
        CommandListLog(QStringLiteral("Folder-watch-list: NOT adding [Network-path]: ") + Folder, true);
        return true;
    }
    const ZELPath::TDriveType Type = DriveTypeOf(Folder);
    // Folders on other drive types, and folders that do not exist, count as settled: the answer is
    // true and no retry follows.
    if (Type != ZELPath::TDriveType::dtRemovable && Type != ZELPath::TDriveType::dtFixed) {
        CommandListLog(QStringLiteral("Folder-watch-list: NOT adding [Wrong drive-type: ") + DriveTypeName(Type) +
                           QStringLiteral("]: ") + Folder,
                       true);
        F->Watch = TFolderWatch::fwNotWatched;
        return true;
    }
    // addPath also answers false for a path that is already watched, so the list of directories
    // decides whether this is a real failure.
    if (!S.GetWatcher().addPath(Folder) && !S.GetWatcher().directories().contains(Folder)) {
        F->Watch = TFolderWatch::fwRetry;
        return false;
    }
    F->Watch = TFolderWatch::fwWatched;
    S.WatchFiles(*F);
    return true;
}

// The watcher object with its connections is kept and used again; only its paths go. Pointers into
// UsedFolders are void afterwards.
void TCommandListmanager::ClearFolderWatchList() {
    TUsedFilesState& S = *FUsedFiles;
    std::lock_guard<std::recursive_mutex> Lock(S.CS);
    CommandListLog(QStringLiteral("Clearing folder-watch-list..."), true);
    if (S.Watcher) {
        const QStringList Paths = S.Watcher->directories() + S.Watcher->files();
        // Qt prints a warning when it is given an empty list.
        if (!Paths.isEmpty()) S.Watcher->removePaths(Paths);
    }
    S.UsedFolders.clear();
    S.FolderScanIndex = -1;
    CommandListLog(QStringLiteral("Clearing folder-watch-list...OK"), true);
}

// Each call handles at least one folder and goes on until the tick count moves or the list ends.
// If the tick moves after folder 119 of 500, the next call begins at 120, so long lists are spread
// over several idle passes.
void TCommandListmanager::ScanForUsedFoldersChanged() {
    TUsedFilesState& S = *FUsedFiles;
    std::lock_guard<std::recursive_mutex> Lock(S.CS);
    if (S.UsedFolders.empty()) return;
    if (S.FolderScanIndex < 0 || S.FolderScanIndex >= int(S.UsedFolders.size())) S.FolderScanIndex = 0;
    const int64_t Tick = GlobalGetTickCount();
    bool AnyChanged = false;
    do {
        TUsedFolder& F = S.UsedFolders[size_t(S.FolderScanIndex)];
        // WatchFolder changes only this entry and not the vector, so the reference F stays valid.
        if (F.Watch == TFolderWatch::fwRetry && !WatchFolder(F.Folder)) FNeedsRecalcCommandsWithUsedFilesList = true;
        if (F.Signalled) {
            F.Signalled = false;
            CommandListLog(QStringLiteral("Directory watcher: Change notification [") + F.Folder + QStringLiteral("]"),
                           true);
            if (!S.GetWatcher().directories().contains(F.Folder)) {
                // The folder itself went away or was replaced: the watch is gone.
                CommandListLog(QStringLiteral("Directory watcher[") + F.Folder +
                                   QStringLiteral("]: FindNextChangeNotification failed  -> Forcing complete update"),
                               true);
                F.Watch = TFolderWatch::fwRetry;
                FNeedsRecalcCommandsWithUsedFilesList = true;
            } else {
                // A file replaced by renaming drops out of the watch.
                S.WatchFiles(F);
            }
            // Noted even if the watch was lost, so that the files of this folder are still checked
            // after the rebuild.
            AddSortedUnique(S.ActiveFolders, F.Folder);
            AnyChanged = true;
            if (GlobalSearchPathManager) GlobalSearchPathManager->SetNext_AllowedUpdateTime(0);
        }
        ++S.FolderScanIndex;
    } while (S.FolderScanIndex < int(S.UsedFolders.size()) && GlobalGetTickCount() == Tick);
    // One request for all folders found in this pass. It also restarts a running scan from the
    // top, since commands already checked may use files in the folders just added.
    if (AnyChanged) ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(0);
}

// Null and deleted commands are accepted and skipped, so callers can pass on a device's answer
// unchecked.
void TCommandListmanager::CheckCommandForChangedFiles(TCustomCommand* aCommand) {
    if (!aCommand || aCommand->CommandDeleted() || !GlobalCachedFiles) return;
    TUsedFilesState& S = *FUsedFiles;
    QStringList Files;
    aCommand->UsedFileNamesToStringList(Files);
    bool Changed = false;
    for (const QString& File : Files) {
        // Files in folders without a reported change are left out before the file cache is asked.
        if (IndexOfNoCase(S.ActiveFolders, FolderOf(File)) < 0) continue;
        TFileAccessCount Count;
        const TCachedFileInfosRef Infos = GlobalCachedFiles->GetFileInfos(File, true);
        // The date test covers a file whose cache entry was refreshed earlier in the same scan,
        // for instance through another command that uses it.
        if (Infos && (Infos->Update(false) || Infos->LastUpdate() > S.ScanLastDate)) {
            CommandListLog(QStringLiteral("Found changed file[") + File + QStringLiteral("] used in: ") +
                               aCommand->CommandDescription(false),
                           true);
            Changed = true;
            // Linked clients that sync media take the new file too.
            CallIfSet(InstanceLinkServices().SendChangedFileToClients, File);
        }
    }
    // Called once after the loop, however many files changed; the loop has no early exit, so each
    // changed file is also sent to the clients.
    if (Changed) aCommand->UsedFilesWereUpdated();
}

// Null stands for refused access as well as for an index out of range. Each call may rebuild the
// list, so an index from an earlier call can name another command or none.
TCustomCommand* TCommandListmanager::GetCommandsWithUsedFiles(int Index) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    std::lock_guard<std::recursive_mutex> Lock(FUsedFiles->CS);
    UpdateCommandsWithUsedFilesList();
    return Index >= 0 && Index < FCommandsWithUsedFilesList.GetCount() ? FCommandsWithUsedFilesList.GetCommand(Index)
                                                                       : nullptr;
}

// 0 can mean an empty list or refused access.
int TCommandListmanager::CommandsWithUsedFilesCount() {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return 0;
    std::lock_guard<std::recursive_mutex> Lock(FUsedFiles->CS);
    UpdateCommandsWithUsedFilesList();
    return FCommandsWithUsedFilesList.GetCount();
}

// Returns a copy made while the lock is held, so a later rebuild does not alter the caller's list.
QStringList TCommandListmanager::UsedFilesList() {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return {};
    std::lock_guard<std::recursive_mutex> Lock(FUsedFiles->CS);
    UpdateCommandsWithUsedFilesList();
    return FUsedFiles->UsedFiles;
}

// Tries the full name first, then the bare file name among the local used files. The argument is
// changed only when the answer is true.
bool TCommandListmanager::SearchFileNameInUsedFiles(QString& aCompleteFileName) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return false;
    TUsedFilesState& S = *FUsedFiles;
    std::lock_guard<std::recursive_mutex> Lock(S.CS);
    UpdateCommandsWithUsedFilesList();
    const int Index = IndexOfNoCase(S.UsedFiles, aCompleteFileName);
    // A listed file that is missing on disk does not count as found; the search by name follows.
    if (Index >= 0 && GlobalFileExists(S.UsedFiles[Index])) {
        aCompleteFileName = S.UsedFiles[Index];
        return true;
    }
    const QString Name = GetFileNameOnly(aCompleteFileName);
    const auto Range =
        std::equal_range(S.UsedFileNames.begin(), S.UsedFileNames.end(), std::pair<QString, int>{Name, 0},
                         [](const std::pair<QString, int>& A, const std::pair<QString, int>& B) {
                             return LessNoCase(A.first, B.first);
                         });
    int Best = -1;
    int BestCloseness = std::numeric_limits<int>::max();
    for (auto It = Range.first; It != Range.second && BestCloseness != 0; ++It) {
        const int Closeness = std::abs(CompareTextNoCase(S.UsedFiles[It->second], aCompleteFileName));
        // Strictly smaller, so the first of several equally close entries stays chosen. A
        // closeness of 0 ends the loop.
        if (Closeness < BestCloseness) {
            BestCloseness = Closeness;
            Best = It->second;
        }
    }
    if (Best < 0 || !GlobalFileExists(S.UsedFiles[Best])) return false;
    aCompleteFileName = S.UsedFiles[Best];
    return true;
}

void TCommandListmanager::ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(int64_t NextTimeToCheck) {
    TUsedFilesState& S = *FUsedFiles;
    std::lock_guard<std::recursive_mutex> Lock(S.CS);
    // Nothing is scanned here. ScanForChangedFiles picks the request up in an idle pass, and the
    // request stays pending while ActiveFolders is empty.
    S.ScanIndex = cScanRequested;
    S.ScanStartTime = NextTimeToCheck;
    CommandListLog(QStringLiteral("Scanning for changed files BEGIN..."), true);
}

// Also true for a request that has not started yet.
bool TCommandListmanager::ScanForChangedFilesInProgress() {
    std::lock_guard<std::recursive_mutex> Lock(FUsedFiles->CS);
    return FUsedFiles->ScanIndex >= 0;
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TCommandListmanager::ScanForChangedFiles(int64_t IdleTime) {
    // Takes no lock itself: the caller must hold the command access and CS, as IdleAction does.
    TUsedFilesState& S = *FUsedFiles;
    if (S.ScanIndex < 0 || IdleTime < S.ScanStartTime || S.ActiveFolders.isEmpty() ||
        CallOr(RendererServices().RendererWaitingForFrame, false))
        return;
    const bool Playing = CallOr(TransportServices().IsPlaying, false);
    if (Playing && CallOr(RendererServices().RendererBusy, false)) return;
    // Gives null if the service is not set or the index lies outside 0 to 299, so a command's
    // address can be passed in directly.
    const auto DeviceCommand = [](const std::function<TCustomCommand*(int)>& Get, int Index) {
        return Get && Index >= 0 && Index < cDeviceCount ? Get(Index) : nullptr;
    };
    // With no commands, ScanIndex becomes -1 below and the scan ends in the same pass, after the
    // devices were checked.
    const int Count = FCommandsWithUsedFilesList.GetCount();
    if (S.ScanIndex >= Count) {
        // The commands the devices show now go first.
        S.ScanNextDate = SnappingNowDays();
        // With 5 commands the request value turns into 4; later passes check 4, 3, 2, 1 and 0, and
        // the -1 that follows marks the end.
        S.ScanIndex = Count - 1;
        CommandListLog(QStringLiteral("Scanning for changed files in actual commands (@Locator)..."), true);
        TFileAccessCount Access;
        for (int I = 0; I < cDeviceCount; ++I) {
            CheckCommandForChangedFiles(DeviceCommand(VisualOutputServices().ActualLoadObjectCommandOfDevice, I));
            CheckCommandForChangedFiles(
                DeviceCommand(VisualOutputServices().ActualModifierLoadImageCommandOfDevice, I));
        }
    } else {
        const int64_t Start = GlobalGetTickCount();
        const int64_t Budget = Playing ? cScanBudgetPlayingMS : cScanBudgetMS;
        while (S.ScanIndex >= 0) {
            CommandListLog(QStringLiteral("Scanning for changed files (%1 commands to go)...").arg(S.ScanIndex), false);
            // The index moves on before the check, so neither a break nor an exception makes the
            // next pass repeat this command.
            TCustomCommand* C = FCommandsWithUsedFilesList.GetCommand(S.ScanIndex--);
            // Commands shown by the device of their own address had their turn in the first pass
            // and are not checked twice.
            if (C && DeviceCommand(VisualOutputServices().ActualLoadObjectCommandOfDevice, C->Address()) != C &&
                DeviceCommand(VisualOutputServices().ActualModifierLoadImageCommandOfDevice, C->Address()) != C)
                CheckCommandForChangedFiles(C);
            if (CallOr(RendererServices().RendererBusy, false) || GlobalGetTickCount() - Start > Budget) break;
        }
    }
    if (S.ScanIndex < 0) {
        // Kept until the whole scan is through, because every command checked is compared with
        // this list.
        S.ActiveFolders.clear();
        CommandListLog(QStringLiteral("Scanning for changed files FINISHED!"), true);
        S.ScanLastDate = S.ScanNextDate;
    }
}

void TCommandListmanager::IdleAction(int64_t IdleTime) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    try {
        // exchange reads and clears the flag in one step, so a request set meanwhile is not lost
        // but served in the next pass.
        if (NeedsDisplayTitel.exchange(false))
            if (auto* Projekt = dynamic_cast<TMehrSpurProjekt*>(FParentMehrSpurProjekt);
                Projekt && Projekt->OnFileDirtyChanged)
                Projekt->OnFileDirtyChanged(Projekt);
        // Stands before the time check below, so the actual command gets its idle call in every
        // pass and not only at the watch interval.
        if (TCustomCommand* Actual = ActualCommand(); Actual && !FDragDropDropping) Actual->IdleAction(IdleTime);
        TUsedFilesState& S = *FUsedFiles;
        if (IdleTime < S.FolderWatcherNextUpdateTime) return;
        if (!CallOr(TransportServices().IsSaving, false)) {
            // Held over all three steps, so no other thread can rebuild the list between the
            // folder check and the scan.
            std::lock_guard<std::recursive_mutex> Lock(S.CS);
            UpdateCommandsWithUsedFilesList();
            ScanForUsedFoldersChanged();
            // A folder watch that failed left the list stale: not read before its rebuild.
            if (!FNeedsRecalcCommandsWithUsedFilesList.load()) ScanForChangedFiles(IdleTime);
        }
        // Also moved on while saving, which puts the work off to a later pass. An exception skips
        // this line, so the next pass tries again at once.
        S.FolderWatcherNextUpdateTime = IdleTime + cFolderWatchIntervalMS;
    } catch (const std::exception& E) {
        CommandListLog(QStringLiteral("TCommandListManager.IdleAction exception: ") + QString::fromLocal8Bit(E.what()),
                       true);
    }
}
