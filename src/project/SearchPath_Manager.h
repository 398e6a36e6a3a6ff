#pragma once
// The one resolver of missing media files.
//
// Projects name their media with full paths. When a named file is not where
// the project says, TSearchPathManager looks for a file of the same name in
// the user's search folders and the program's data folders (with all their
// subfolders), prefers the candidate whose path resembles the requested one,
// and remembers every answer for the rest of the session. On an instance-link
// client it can fetch the file from the server. The answer is always spelled
// as the file is spelled on disk.
//
// The folder trees are walked by a thread of the manager, each walk bounded
// in folders, depth and time. A search waits for the walks it started for a
// moment only (cSearchWaitMS) and otherwise answers from the folders walked
// so far; the walks go on and later searches find what they added.
//
// The user's folders are kept in "<Configuration>/mirevo standard_SearchPathes.txt",
// one folder a line (8-bit ANSI code page unless a byte-order mark names
// another encoding).

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include "services/InstanceLinkServices.h"

class TSearchPathManager {
public:
    // The bounds of one folder tree's walk, and how long one search waits
    // for the walks it started.
    static constexpr int cWalkFolderBound = 5000;
    static constexpr int cWalkDepthBound = 16;
    static constexpr int cWalkTimeBoundMS = 5000;
    static constexpr int cSearchWaitMS = 300;

    TSearchPathManager();
    ~TSearchPathManager();
    TSearchPathManager(const TSearchPathManager&) = delete;
    TSearchPathManager& operator=(const TSearchPathManager&) = delete;

    // The list file in the Configuration folder, and its older place beside
    // the program.
    static QString ListFileName();
    static QString OldListFileName();

    // The user's folders, lines separated by CR LF. Setting saves them and
    // forgets the complete folder list and everything of the session.
    QString SearchPath();
    void SetSearchPath(const QString& Value);

    // The first search root: the folder of the project being opened (the
    // program's folder for an empty value). A change forgets the session.
    QString FirstSearchPath();
    void SetFirstSearchPath(const QString& Value);

    // Master-clock milliseconds from which the folder list may be rebuilt.
    int64_t Next_AllowedUpdateTime() const { return FNext_AllowedUpdateTime.load(); }
    void SetNext_AllowedUpdateTime(int64_t Value) { FNext_AllowedUpdateTime.store(Value); }

    // Counted: true raises, false lowers. While disabled every search
    // succeeds with the name unchanged.
    bool Disabled() const { return FDisabledCounter.load() > 0; }
    void SetDisabled(bool Value);

    // Network search is allowed while the counter is at most 0.
    bool SearchZELNETMode() const { return FSearchZELNETMode.load() <= 0; }
    void SearchZELNETMode_Disable() { ++FSearchZELNETMode; }
    void SearchZELNETMode_Enable() { --FSearchZELNETMode; }

    void ClearSearchCache(bool Complete);
    // A later request for SourceFileName gets DestFileName (when it was
    // searched in this session).
    void ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName);

    // True when found; AFileName then holds the resolved name, else the
    // requested one.
    bool SearchFile(QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch);
    QString SearchFile2(const QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch);

private:
    void LoadPathList();
    void SavePathList();
    // Has the walker thread walk Folder's tree unless it did so in this
    // session (or is at it); true when it was asked now.
    bool AddFolderTree(const QString& Folder);
    // Waits until the walks asked for since StartedWalks are done or the
    // search's deadline has passed; then takes in what has been walked.
    void WaitForWalks(int64_t DeadlineMS);
    // Takes the folders walked so far into the complete list.
    void TakeWalkedFolders();
    void RebuildCompleteSearchPathList();
    QStringList CollectCandidates(const QString& Name);
    // The end of a failure's log line: how many folders, below which roots,
    // and which walk a bound stopped.
    QString WhereItLooked();
    static QString ChooseCandidate(const QString& RequestedName, const QStringList& Candidates);
    bool EscapeKeyDown() const;

    // Guards the path list and the folder index during a search.
    // Recursive: SearchFile calls AddFolderTree and SetFirstSearchPath, which calls
    // ClearSearchCache, under it.
    std::recursive_mutex FCSSearching;
    QStringList FPathList;
    // Lower-case key -> folder (ending in "/"): sorted without case, no duplicates.
    QMap<QString, QString> CompleteSearchPathList;
    QString FFirstSearchPath;
    std::atomic<int64_t> FNext_AllowedUpdateTime{0};
    std::atomic<int32_t> FDisabledCounter{0};
    std::atomic<int32_t> FSearchZELNETMode{0};
    std::atomic<int32_t> SearchRekursion{0};
    bool SearchFile_FirstRun = false;
    // Keys are lower case.
    QSet<QString> FSessionFileList_Cache_Failed;
    QSet<QString> FSessionFileList_Cache_FoundInDifferentLocation;
    // Requested name -> resolved name (empty for a failed search).
    QHash<QString, QString> FSessionCache;
    struct TWalker;
    std::unique_ptr<TWalker> FWalker;
    // Walks asked for by the running search, and how many folders of the
    // walker's list the complete list has taken in.
    int FStartedWalks = 0;
    size_t FTakenFolders = 0;
    int FUpdatingLinesLogged = 0;
    int FUpdatingLinesSuppressed = 0;
};

extern TSearchPathManager* GlobalSearchPathManager;
// Unit start and stop (first instance only): makes sure of the program-wide
// initialisation and creates the manager unless it exists; frees it.
void CreateGlobalSearchPathManager();
void FreeGlobalSearchPathManager();
