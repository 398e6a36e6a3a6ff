#pragma once
// The cache of facts about files and of data derived from media files.
//
// A TCachedFileAccessManager keeps a list of files with what the program
// knows about them: the file's information (size, creation, last-access and
// last-write time), the media file it was derived from, how often and when it
// was used, and a free description. The global instance "CachedFiles"
// remembers any file the program asks about, so changes are detected cheaply
// and a stable identification text can be built for a source file. Further
// instances (and subclasses) keep files computed from media files in a cache
// folder of their own, bounded by a size limit and a minimum of free disk
// space.
//
// The list is stored in the section/item file "<cache folder><name>.ini".
// Only files that lie directly in the cache folder and whose names begin with
// the cache's prefix belong to the cache: only those follow a moved folder,
// and only those are ever deleted (eviction, clearing, folder moves). Every
// other file in the folder is left alone.

#include "foundation/Global_Helpers.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The information the file system gives about one file.
using TByHandleFileInformation = TFileInformation;

// Set by the main window when its close handling has finished (it saved the
// caches then); a manager that goes after that does not save again.
extern std::atomic<bool> ApplicationShutdownFinished;

class TCachedFileAccessManager;

// One entry of a cache; shared between the manager and its callers.
class TCachedFileInfos {
public:
    TCachedFileInfos(const QString& aFileName, TCachedFileAccessManager* aParentManager);
    virtual ~TCachedFileInfos() = default;
    TCachedFileInfos(const TCachedFileInfos&) = delete;
    TCachedFileInfos& operator=(const TCachedFileInfos&) = delete;

    virtual void ReadEntry(TSectionItemDatei& File, const QString& Section);
    virtual void WriteEntry(TSectionItemDatei& File, const QString& Section);
    virtual void SetSourceFileName(const QString& Value);
    // One more access, now.
    virtual void RegisterFileAccess();
    // Reads the file's information; true when it changed or Refresh is set
    // (the new information is then stored), false when it cannot be read.
    virtual bool Update(bool Refresh);

    int Index() const { return FIndex; }
    void SetIndex(int Value) { FIndex = Value; }
    TCachedFileAccessManager* ParentManager() const { return FParentManager; }
    const QString& SourceFileName() const { return FSourceFileName; }
    const QString& FileName() const { return FFileName; }
    const QString& FileNameWithoutPath() const { return FFileNameWithoutPath; }
    int32_t NumAccess() const { return FNumAccess; }
    // Days since 1899-12-30, local time.
    double LastAccess() const { return FLastAccess; }
    double LastUpdate() const { return FLastUpdate; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value);
    bool SourceFileAvailable() const { return FSourceFileAvailable; }
    // The file belongs to the cache: it lies directly in the cache folder and
    // its name begins with the cache's prefix.
    bool File_IsCachedFile() const { return FIsCachedFile; }
    const TByHandleFileInformation& FileInfos() const { return FFileInfos; }

    bool File_Exists() const;
    bool SourceFile_Exists() const;
    uint64_t File_Size() const { return FFileInfos.FileSize; }
    // Read from the file system when still unknown (marks the list to be saved).
    int64_t SourceFile_Size();
    // True when the file does not exist (unless ForceCompare); otherwise
    // whether size, creation and last-write time equal the given ones.
    bool AreInfos_UpToDate(const TByHandleFileInformation& GivenFileInfos, bool ForceCompare);
    // The stored information still matches the file (times within the
    // tolerance of file-time comparison); true for a missing file.
    bool Infos_UpToDate() const;
    bool SameByHandleInfosAs(const TByHandleFileInformation& ByHandleFileInfos) const;
    QString InfoStr_File_Size_Age_LastModified() const;
    QString DriveName() const;
    static QString FileTimeToString(int64_t fTime);

protected:
    friend class TCachedFileAccessManager;
    // Name part, and for a cache file the current cache folder + name part.
    void NormaliseFileName();
    void MarkToSave();

    int FIndex = 0;
    TCachedFileAccessManager* FParentManager;
    bool FSourceFileAvailable = true;
    QString FSourceFileName;
    QString FFileName;
    QString FFileNameWithoutPath;
    int64_t FSourceFileSize = -1;
    int32_t FNumAccess = 0;
    double FLastAccess = 0;
    double FLastUpdate = 0;
    QString FDescription;
    bool FIsCachedFile = false;
    TByHandleFileInformation FFileInfos;
};

using TCachedFileInfosRef = std::shared_ptr<TCachedFileInfos>;

class TCachedFileAccessManager {
public:
    TCachedFileAccessManager(const QString& aName, const QString& aCacheFilePrefix);
    // Saves unless the main window already saved the caches.
    virtual ~TCachedFileAccessManager();
    TCachedFileAccessManager(const TCachedFileAccessManager&) = delete;
    TCachedFileAccessManager& operator=(const TCachedFileAccessManager&) = delete;

    // Deletes the list file and the cache's own files; forgets every entry.
    virtual void ClearCache();
    // [Global] "MaxMBytesToStore" and "MinMBytesToKeepFree" of the open list file.
    virtual void ReadSettings(TSectionItemDatei& File);
    virtual void WriteSettings(TSectionItemDatei& File);
    // The list format; a stored list of a lower version is discarded with
    // the cached files.
    virtual int Version() const { return 109; }
    // Refreshes every entry.
    virtual void Update(bool Refresh);
    // Whether this cache holds data for the file.
    virtual bool IsUsableFile(const QString& FileName);

    const QString& Name() const { return FName; }
    const QString& CacheFilePrefix() const { return FCacheFilePrefix; }
    // The cache folder, ending in "/" (re-created when it vanished).
    QString CacheLocation();
    // Moves the cache to another folder (empty: the default folder).
    void SetCacheLocation(const QString& Value);
    // The default folder: the data folder for caches + name + "/".
    QString DefaultCacheLocation() const;
    QString ListFileName();

    uint64_t MaxMBytesToStore() const { return FMaxMBytesToStore; }
    void SetMaxMBytesToStore(uint64_t Value);
    uint64_t MinMBytesToKeepFree() const { return FMinMBytesToKeepFree; }
    void SetMinMBytesToKeepFree(uint64_t Value);
    bool NeedsToSave() const { return FNeedsToSave; }

    // Reads the list file (only while the list is empty).
    void Load();
    // Stores the folder in the settings, keeps the size bounds and writes
    // the list file when something changed.
    void Save();
    // Deletes the least useful entries while the bounds are exceeded.
    void ManageCacheSize();

    TCachedFileInfosRef GetFileInfos(const QString& aFileName, bool ForceUseable);
    TCachedFileInfosRef GetFileInfos_ByIndex(int Index);
    int FileInfosCount();
    TCachedFileInfosRef ActualCachedFileInfos();
    void RegisterFileAccess(const QString& aCachedFileName, const QString& NewSourceFileOrDescription,
                            const QString& NewDescription);
    // Removes the entry (its file too when it belongs to the cache) and
    // clears the caller's reference.
    void DeleteFileInfos(TCachedFileInfosRef& CachedFileInfos, int aIndex);
    // True (with aFileInfos updated) when the file changed since aFileInfos
    // was taken.
    bool UpdateByHandleFileInfos(const QString& aFileName, TByHandleFileInformation& aFileInfos);
    TByHandleFileInformation GetByHandleFileInfos(const QString& aFileName);

    static bool GetFileIdentificationString(const QString& FileName, QString& FileIDName, QString& FileSizeAndAgeStr,
                                            bool FileSizeAndAgeStr_OnlyForCDROM, bool MakeUsableFileName);
    static QString GetDriveName(const QString& aDrive);
    static QString GetDriveDescription(const QString& aDrive, bool WithDriveName);
    static int GetDriveType(const QString& aDrive);
    static QString BytesToInfoStr(uint64_t n);

    uint64_t CachedBytes_Total();
    uint64_t FreeBytes_Location();
    QString FreeSpace_LocationInfo();
    QString FreeSpace_AllDrivesInfo();

    void Enter_Access_CS() { Access_CS.lock(); }
    void Leave_Access_CS() { Access_CS.unlock(); }

    QString CreateUniqueCachedFileID(const QString& aSource);

    // Whether a file name belongs to this cache (see File_IsCachedFile).
    bool IsOwnCacheFile(const QString& aFileName) const { return IsOwnFileIn(aFileName, FCacheLocation); }
    bool IsOwnFileIn(const QString& aFileName, const QString& Folder) const;

protected:
    // Creates an entry of this manager's entry class.
    virtual TCachedFileInfosRef CreateElement(const QString& aFileName);
    // An entry left the list (DeleteFileInfos, under the cache lock): a
    // subclass removes what it keeps for it.
    virtual void FileInfosRemoved(TCachedFileInfos& Entry) { (void)Entry; }
    void MarkToSave() { FNeedsToSave = true; }
    friend class TCachedFileInfos;
    // A subclass whose list carries more than the base knows saves it in its
    // own destructor and clears this, so the base destructor does not write
    // the list again with its own version.
    bool FSaveWhenDestroyed = true;

private:
    int FindIndex(const QString& aFileName, bool& Found) const;
    void InsertEntry(const TCachedFileInfosRef& Entry);
    void RenumberIndexes();
    void ApplyCacheLocation(const QString& Value);
    void DeleteOwnFilesIn(const QString& Folder);
    bool MoveCacheTo(const QString& OldFolder, const QString& NewFolder);
    int Ask(const QString& Text, const QString& Caption, int Flags);

    QString FName;
    QString FCacheFilePrefix;
    QString FCacheLocation;
    // Sorted by file name without case.
    std::vector<TCachedFileInfosRef> FCachedFileList;
    TCachedFileInfosRef FActualCachedFileInfos;
    uint64_t FMaxMBytesToStore = 2000;
    uint64_t FMinMBytesToKeepFree = 200;
    TSectionItemDatei FFileListDatei;
    bool FNeedsToSave = false;
    bool NeedsUpdateCacheFileListIndexes = false;
    // Guards the cache file list and its indexes.
    // Recursive: Load calls ClearCache and Save, and Save calls ManageCacheSize, under it.
    std::recursive_mutex Access_CS;
    bool Update_Rekursion = false;
};

// Identifier form (flag set) or file-name form of Source, at most about
// MaxLength characters, shortened with the CRC-32 of its ANSI bytes.
QString ShortenFileNameWithCRC(const QString& Source, int MaxLength, bool AsIdentifier);
// The standard CRC-32 (as zlib computes it).
uint32_t CRC32OfBytes(const QByteArray& Bytes);

// "CachedFiles" with the prefix "ZEL_CT_".
extern TCachedFileAccessManager* GlobalCachedFiles;
// Unit start and stop (first instance only): creates and loads the global
// cache unless it exists; frees it.
void CreateGlobalCachedFiles();
void FreeGlobalCachedFiles();
