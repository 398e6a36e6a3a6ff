/*
 * Keeps a sorted list of file entries with their size, times, use count and source, stores it in a
 * list file and bounds the disk space of the cache. GetFileInfos finds an entry by its lower-case
 * native name or creates and inserts one. Load and Save hand each entry its own section to read or
 * write. Access_CS guards the list, its indexes and the last used entry; nested calls take it
 * again on the same thread, so it has to be recursive. Load runs after construction, and a change
 * of the cache folder moves the files or adopts the list found there.
 */
#include "project/CachedFile_Manager.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "platform/ZELPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <tuple>

// Once this is set, the manager's destructor no longer writes the list file.
std::atomic<bool> ApplicationShutdownFinished{false};
// Can be null; GetFileIdentificationString then reads the file facts directly from the file
// system.
TCachedFileAccessManager* GlobalCachedFiles = nullptr;

namespace {

const QString cCacheSource = QStringLiteral("ZEL Cache-file-manager");
const QString cGlobal = QStringLiteral("Global");
const QString cCacheLocationKey = QStringLiteral("Cache_Location");
constexpr int cMessageTimeOutMS = 20000;
// Flags and answers of the time-out message box.
constexpr int cCacheMB_OK = 0x0;
constexpr int cCacheMB_YESNO = 0x4;
constexpr int cCacheMB_DEFBUTTON2 = 0x100;
constexpr int cIDYES = 6;
constexpr uint64_t cMiB = uint64_t(1) << 20;
// Entries' sections are searched within this many lines of the list file.
constexpr uint32_t cSectionSearchLines = 100;

void logCache(const QString& Text) { GlobalApplicationHintText(Text, true, cCacheSource); }

// Now as days since 1899-12-30, local time.
double CacheNowDays() {
    // Whole days plus the clock time as a fraction: 1900-01-01 at 12:00 gives 2 + 43200000 /
    // 86400000 = 2.5.
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

QString CacheWithTrailingSlash(const QString& Folder) {
    // Folders need the slash because file names are appended to them directly. An empty folder
    // stays empty, since a slash would turn it into the root folder.
    return Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

QString CacheFolderPart(const QString& Name) {
    // The result keeps its slash, "/a/b.jpg" giving "/a/", and is empty for a bare name.
    const QString native = ZELPath::ToNative(Name);
    const int slash = native.lastIndexOf(u'/');
    return slash < 0 ? QString() : native.left(slash + 1);
}

// The order of the list and the binary search in FindIndex both rest on this key, so each sort or
// comparison of entries has to use it. Names that differ only in case share one entry.
QString EntryKey(const QString& FileName) { return ZELPath::ToNative(FileName).toLower(); }

bool MoveFile(const QString& Source, const QString& Target) {
    // Neither rename nor copy overwrites an existing Target, so the move fails when there is one.
    // When the copy succeeds but Source cannot be removed, the answer is false and both files
    // remain.
    return QFile::rename(Source, Target) || (QFile::copy(Source, Target) && QFile::remove(Source));
}

void RemoveFolderWhenEmpty(const QString& Folder) {
    QDir dir(Folder);
    // Hidden and system entries count too, so a folder that merely looks empty is kept.
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        dir.rmdir(dir.absolutePath());
}

const std::array<uint32_t, 256>& CRCTable() {
    // Built on first use; the language initialises a local static once even when several threads
    // arrive together.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Each of the eight steps shifts out one bit and applies the reflected CRC-32
            // polynomial when that bit was 1. Entry 0 stays 0 and entry 1 becomes 0x77073096.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// There are no leading zeros, so the text has one to eight digits and callers have to measure it.
QString CRCText(const QString& Text) { return QString::number(CRC32OfBytes(StringToAnsi(Text)), 16).toUpper(); }

bool SameInfos(const TByHandleFileInformation& A, const TByHandleFileInformation& B) {
    // The access time is left out on purpose of the comparison: merely reading a file may move it,
    // and the entry would then count as changed.
    return A.FileSize == B.FileSize && A.CreationTime == B.CreationTime && A.LastWriteTime == B.LastWriteTime;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

uint32_t CRC32OfBytes(const QByteArray& Bytes) {
    // Start value and final inversion are those of the standard CRC-32: the bytes "123456789" give
    // CBF43926, no bytes give 0. Shortened names contain this value, so another algorithm would no
    // longer reproduce the names made before.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char b : Bytes) crc = CRCTable()[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QString ShortenFileNameWithCRC(const QString& Source, int MaxLength, bool AsIdentifier) {
    if (AsIdentifier) {
        // The identifier form is lower case and drops control characters and those Windows forbids
        // in file names: "C:\Pics\A.jpg" becomes "cpicsa.jpg". The length is tested after this, so
        // dropped characters do not count.
        static const QString removed = QStringLiteral("\"*/:<>?\\|");
        QString text;
        for (const QChar c : Source.toLower())
            if (c.unicode() > 31 && !removed.contains(c)) text += c;
        if (text.size() <= MaxLength) return text;
        // The checksum covers the whole cleaned text, so long names that share their first five
        // characters and their end still get different identifiers, apart from checksum
        // collisions.
        const QString crc = u'[' + CRCText(text) + u']';
        // The bracketed checksum is taken off the tail: with MaxLength 50 and eight digits, 50 -
        // 10 = 40 characters of the end remain. A small MaxLength still leaves 10.
        const int tail = std::max<int>(MaxLength - crc.size(), 10);
        return text.left(5) + crc + text.right(tail);
    }
    // A source that fits comes back untouched, its case included; only a shortened one turns to
    // lower case.
    if (Source.size() <= MaxLength) return Source;
    const QString lower = Source.toLower();
    const int slash = std::max(lower.lastIndexOf(u'/'), lower.lastIndexOf(u'\\'));
    const QString folder = lower.left(slash + 1);
    const QString name = lower.mid(slash + 1);
    const int dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // Only the name is replaced, so "/Pics/Long Name.JPG" becomes "/pics/[checksum].jpg". The
    // folder keeps its full length, and the result can therefore still exceed MaxLength. The
    // checksum leaves the folder out, so one name shortens alike in every folder.
    return folder + u'[' + CRCText(name) + u']' + extension;
}

// ---------------------------------------------------------------------------
// TCachedFileInfos
// ---------------------------------------------------------------------------

TCachedFileInfos::TCachedFileInfos(const QString& aFileName, TCachedFileAccessManager* aParentManager)
    : FParentManager(aParentManager), FFileName(ZELPath::ToNative(aFileName)) {
    // Starting values for a new entry; ReadEntry replaces them for an entry that comes from the
    // list file.
    FLastAccess = FLastUpdate = CacheNowDays();
    NormaliseFileName();
    MarkToSave();
}

void TCachedFileInfos::MarkToSave() {
    if (FParentManager) FParentManager->MarkToSave();
}

void TCachedFileInfos::NormaliseFileName() {
    // The bare name and FIsCachedFile are derived from FFileName, so this has to run after each
    // change of it, as in ReadEntry and MoveCacheTo. Without a manager only the bare name is set.
    FFileNameWithoutPath = ZELPath::FileNameOf(FFileName);
    if (!FParentManager) return;
    // A cache file named in an earlier folder of the cache follows the folder
    // when it is no longer where the list says.
    const QString inCache = FParentManager->FCacheLocation + FFileNameWithoutPath;
    // With the cache now in "/new/", a missing "/old/x.jpg" becomes "/new/x.jpg" if that file
    // exists and counts as the cache's own. A file that still exists at its listed place is left
    // there.
    if (!QFileInfo::exists(FFileName) && FParentManager->IsOwnCacheFile(inCache) && QFileInfo::exists(inCache))
        FFileName = inCache;
    FIsCachedFile = FParentManager->IsOwnCacheFile(FFileName);
    // The same folder may have been spelled differently; afterwards the name begins with
    // FCacheLocation exactly as the manager holds it.
    if (FIsCachedFile) FFileName = inCache;
}

void TCachedFileInfos::SetDescription(const QString& Value) {
    FDescription = Value;
    MarkToSave();
}

void TCachedFileInfos::SetSourceFileName(const QString& Value) {
    FSourceFileName = Value;
    MarkToSave();
}

void TCachedFileInfos::RegisterFileAccess() {
    ++FNumAccess;
    FLastAccess = CacheNowDays();
    MarkToSave();
}

bool TCachedFileInfos::Update(bool Refresh) {
    const TFileAccessCount counting;
    TByHandleFileInformation info;
    bool result = false;
    // The result tells whether file facts were taken over. A folder of that name is treated like a
    // missing file.
    if (GetFileAttributesInfo(FFileName, info) && !(info.FileAttributes & faDirectory)) {
        const bool differs = !SameInfos(info, FFileInfos);
        // Only a real difference moves FLastUpdate. A forced Refresh stores the facts and returns
        // true but leaves this time alone.
        if (differs) FLastUpdate = CacheNowDays();
        if (differs || Refresh) {
            FFileInfos = info;
            FSourceFileAvailable = true;
            // -1 means not measured yet, so SourceFile_Size looks at the source file again when
            // next asked.
            FSourceFileSize = -1;
            MarkToSave();
            result = true;
        }
    } else {
        // FFileInfos keeps the last known facts, so later comparisons still have something to run
        // against.
        FSourceFileAvailable = false;
        FSourceFileSize = 0;
    }
    return result;
}

bool TCachedFileInfos::File_Exists() const { return QFileInfo(FFileName).isFile(); }

bool TCachedFileInfos::SourceFile_Exists() const { return GlobalFileExists(FSourceFileName); }

int64_t TCachedFileInfos::SourceFile_Size() {
    // Measured once and then kept, also as 0 for a missing source file, until Update puts -1 back.
    // The measured size belongs in the list file, hence the mark to save.
    if (FSourceFileSize == -1) {
        const QFileInfo info(ZELPath::OnDiskSpelling(FSourceFileName));
        FSourceFileSize = info.isFile() ? info.size() : 0;
        MarkToSave();
    }
    return FSourceFileSize;
}

bool TCachedFileInfos::AreInfos_UpToDate(const TByHandleFileInformation& GivenFileInfos, bool ForceCompare) {
    FSourceFileAvailable = File_Exists();
    // A missing file counts as up to date, since nothing newer can be read from it; ForceCompare
    // compares the given facts with the stored ones even so.
    if (!FSourceFileAvailable && !ForceCompare) return true;
    return SameInfos(FFileInfos, GivenFileInfos);
}

bool TCachedFileInfos::Infos_UpToDate() const {
    TByHandleFileInformation now;
    // A file that is missing or unreadable counts as up to date here as well. Unlike SameInfos,
    // which wants equal times, the comparison below tolerates small differences in both times.
    if (!File_Exists() || !GetFileAttributesInfo(FFileName, now)) return true;
    return now.FileSize == FFileInfos.FileSize &&
           CompareFileTimeTolerant(now.CreationTime, FFileInfos.CreationTime) == 0 &&
           CompareFileTimeTolerant(now.LastWriteTime, FFileInfos.LastWriteTime) == 0;
}

bool TCachedFileInfos::SameByHandleInfosAs(const TByHandleFileInformation& ByHandleFileInfos) const {
    return SameInfos(FFileInfos, ByHandleFileInfos);
}

QString TCachedFileInfos::InfoStr_File_Size_Age_LastModified() const {
    return QString::number(File_Size()) + u' ' + FileTimeToString(FFileInfos.CreationTime) + u' ' +
           FileTimeToString(FFileInfos.LastWriteTime);
}

QString TCachedFileInfos::DriveName() const { return TCachedFileAccessManager::GetDriveName(FFileName); }

QString TCachedFileInfos::FileTimeToString(int64_t fTime) {
    const QDateTime time = FileTimeToDateTime(fTime);
    // Date and clock time are put into a new QDateTime so that the displayed values carry over
    // without a time zone conversion. An invalid time gives an empty text.
    return time.isValid() ? FormatSettings.DateTimeToStr(QDateTime(time.date(), time.time())) : QString();
}

void TCachedFileInfos::ReadEntry(TSectionItemDatei& File, const QString& Section) {
    // The item names run crosswise to the fields: "CachedFilename" holds the source file, while
    // "File" holds the entry's own file. Current values serve as defaults, so most missing items
    // leave their field unchanged.
    SetSourceFileName(File.ReadString(Section, QStringLiteral("CachedFilename"), FSourceFileName));
    FFileName = ZELPath::ToNative(File.ReadString(Section, QStringLiteral("File"), FFileName));
    // Has to follow the new FFileName, as it may redirect it to the present cache folder.
    NormaliseFileName();
    FNumAccess = int32_t(File.ReadInteger(Section, QStringLiteral("NumAccess"), FNumAccess));
    FLastAccess = File.ReadFloat(Section, QStringLiteral("LastAccess"), FLastAccess);
    FLastUpdate = File.ReadFloat(Section, QStringLiteral("LastUpdate"), FLastUpdate);
    FDescription = File.ReadString(Section, QStringLiteral("Descr"), FDescription);
    FSourceFileSize = File.ReadInteger(Section, QStringLiteral("SizeCachedFile"), -1);
    // In data from these earlier software versions a size of 0 is not relied on; it is measured
    // again on demand.
    if (FSourceFileSize <= 0 && IniSoftwareVersion < 490) FSourceFileSize = -1;
    FFileInfos.CreationTime = File.ReadTFileTime(Section, QStringLiteral("File_Create"), FFileInfos.CreationTime);
    FFileInfos.LastAccessTime = File.ReadTFileTime(Section, QStringLiteral("File_Access"), FFileInfos.LastAccessTime);
    FFileInfos.LastWriteTime = File.ReadTFileTime(Section, QStringLiteral("File_Write"), FFileInfos.LastWriteTime);
    // The casts to 32 bits come before the widening, as a half stored as a negative number would
    // otherwise spread its sign into the other half. For 5 GiB, high 1 and low 1073741824 give
    // 4294967296 + 1073741824 = 5368709120.
    const uint64_t high = uint32_t(File.ReadInteger(Section, QStringLiteral("File_SizeH"), FFileInfos.FileSizeHigh()));
    const uint64_t low = uint32_t(File.ReadInteger(Section, QStringLiteral("File_SizeL"), FFileInfos.FileSizeLow()));
    FFileInfos.FileSize = (high << 32) | low;
}

void TCachedFileInfos::WriteEntry(TSectionItemDatei& File, const QString& Section) {
    File.WriteString(Section, QStringLiteral("File"), FFileName);
    File.WriteInteger(Section, QStringLiteral("NumAccess"), FNumAccess);
    File.WriteFloat(Section, QStringLiteral("LastAccess"), FLastAccess);
    File.WriteFloat(Section, QStringLiteral("LastUpdate"), FLastUpdate);
    File.WriteString(Section, QStringLiteral("Descr"), FDescription);
    File.WriteString(Section, QStringLiteral("CachedFilename"), FSourceFileName);
    // May measure the source file at this point if its size is still unknown, so saving can touch
    // the source's drive.
    File.WriteInteger(Section, QStringLiteral("SizeCachedFile"), SourceFile_Size());
    File.WriteTFileTime(Section, QStringLiteral("File_Create"), FFileInfos.CreationTime);
    File.WriteTFileTime(Section, QStringLiteral("File_Access"), FFileInfos.LastAccessTime);
    File.WriteTFileTime(Section, QStringLiteral("File_Write"), FFileInfos.LastWriteTime);
    File.WriteInteger(Section, QStringLiteral("File_SizeH"), FFileInfos.FileSizeHigh());
    File.WriteInteger(Section, QStringLiteral("File_SizeL"), FFileInfos.FileSizeLow());
}

// ---------------------------------------------------------------------------
// TCachedFileAccessManager
// ---------------------------------------------------------------------------

TCachedFileAccessManager::TCachedFileAccessManager(const QString& aName, const QString& aCacheFilePrefix)
    : FName(aName), FCacheFilePrefix(aCacheFilePrefix) {
    CallIfSet(WindowLayerServices().SplashHint, QStringLiteral("Creating ") + FName + QStringLiteral("..."));
    FFileListDatei.SetBuffered(true);
    InitGlobals();
    QString location;
    // The registry value takes precedence over the ini file; Save writes both. If neither has one,
    // the empty text selects the default folder.
    if (!GlobalRegistryManager || !GlobalRegistryManager->ReadValueFromTarvix2Key(FName, cCacheLocationKey, location) ||
        location.isEmpty())
        location = GlobalIni_ReadString(FName, cCacheLocationKey, QString());
    // The list is still empty at this point, so no entries' files are moved.
    SetCacheLocation(location);
    FFileListDatei.SetDateiName(ListFileName());
    // Setting up the folder is no change to the list. Loading is left to the owner of the finished
    // object, because Version() and CreateElement() are virtual and would still be this class's
    // own while a derived manager is being constructed.
    FNeedsToSave = false;
    CallIfSet(WindowLayerServices().SplashHint, QStringLiteral("Creating ") + FName + QStringLiteral(" OK"));
}

TCachedFileAccessManager::~TCachedFileAccessManager() {
    // Virtual calls made from here reach this class's Version(), no longer a derived one. A
    // derived manager with its own version therefore has to save in its own destructor.
    if (FSaveWhenDestroyed && !ApplicationShutdownFinished.load()) Save();
}

TCachedFileInfosRef TCachedFileAccessManager::CreateElement(const QString& aFileName) {
    // The entry gets a bare pointer to the manager, which does not keep the manager alive. A
    // caller that still holds an entry must not use it after the manager is gone.
    return std::make_shared<TCachedFileInfos>(aFileName, this);
}

// Accepts any file; a derived manager narrows this, and GetFileInfos then refuses other files
// unless ForceUseable is set.
bool TCachedFileAccessManager::IsUsableFile(const QString&) { return true; }

bool TCachedFileAccessManager::IsOwnFileIn(const QString& aFileName, const QString& Folder) const {
    // Deleting and moving files depend on this test. The check for an empty prefix matters because
    // each name starts with an empty text, and foreign files in the folder would then count as the
    // cache's own.
    return !FCacheFilePrefix.isEmpty() && !Folder.isEmpty() && ZELPath::SamePath(CacheFolderPart(aFileName), Folder) &&
           ZELPath::FileNameOf(aFileName).startsWith(FCacheFilePrefix, Qt::CaseInsensitive);
}

QString TCachedFileAccessManager::DefaultCacheLocation() const {
    return CacheWithTrailingSlash(Path_Cache) + FName + u'/';
}

QString TCachedFileAccessManager::ListFileName() {
    std::lock_guard lock(Access_CS);
    // Built anew from FCacheLocation at each call, so FFileListDatei needs the name again after
    // the folder has changed.
    return FCacheLocation + FName + QStringLiteral(".ini");
}

int TCachedFileAccessManager::Ask(const QString& Text, const QString& Caption, int Flags) {
    const auto& box = WindowLayerServices().MessageBox;
    // Without a message box the answer is 0, which callers treat as anything but yes. For the size
    // question in ManageCacheSize this means that entries are deleted.
    return box ? box(Text, Caption, Flags, cMessageTimeOutMS) : 0;
}

void TCachedFileAccessManager::SetMaxMBytesToStore(uint64_t Value) {
    std::lock_guard lock(Access_CS);
    // Only a different value marks the list for saving.
    if (Value != FMaxMBytesToStore) {
        FMaxMBytesToStore = Value;
        MarkToSave();
    }
}

void TCachedFileAccessManager::SetMinMBytesToKeepFree(uint64_t Value) {
    std::lock_guard lock(Access_CS);
    if (Value != FMinMBytesToKeepFree) {
        FMinMBytesToKeepFree = Value;
        MarkToSave();
    }
}

// --- the list ----------------------------------------------------------------

int TCachedFileAccessManager::FindIndex(const QString& aFileName, bool& Found) const {
    // Needs the list sorted by EntryKey. When the name is not found, the result is the place where
    // it has to be inserted, which may be one past the last entry.
    const QString key = EntryKey(aFileName);
    const auto it =
        std::lower_bound(FCachedFileList.begin(), FCachedFileList.end(), key,
                         [](const TCachedFileInfosRef& E, const QString& K) { return EntryKey(E->FileName()) < K; });
    Found = it != FCachedFileList.end() && EntryKey((*it)->FileName()) == key;
    return int(it - FCachedFileList.begin());
}

void TCachedFileAccessManager::InsertEntry(const TCachedFileInfosRef& Entry) {
    bool found = false;
    const int index = FindIndex(Entry->FileName(), found);
    // An entry whose name is already in the list is not inserted a second time.
    if (found) return;
    FCachedFileList.insert(FCachedFileList.begin() + index, Entry);
    // The entries behind this one have moved up by one and keep stale indexes until
    // RenumberIndexes runs.
    Entry->SetIndex(index);
    NeedsUpdateCacheFileListIndexes = true;
}

void TCachedFileAccessManager::RenumberIndexes() {
    if (!NeedsUpdateCacheFileListIndexes) return;
    for (size_t i = 0; i < FCachedFileList.size(); ++i) FCachedFileList[i]->SetIndex(int(i));
    NeedsUpdateCacheFileListIndexes = false;
}

TCachedFileInfosRef TCachedFileAccessManager::GetFileInfos(const QString& aFileName, bool ForceUseable) {
    std::lock_guard lock(Access_CS);
    if (aFileName.isEmpty()) return nullptr;
    // Repeated requests for the same file are answered from the last used entry without a search.
    // DeleteFileInfos and ClearCache have to drop it, or a deleted entry would still be found
    // here.
    if (FActualCachedFileInfos && EntryKey(FActualCachedFileInfos->FileName()) == EntryKey(aFileName))
        return FActualCachedFileInfos;
    bool found = false;
    const int index = FindIndex(aFileName, found);
    if (found) {
        FActualCachedFileInfos = FCachedFileList[size_t(index)];
        return FActualCachedFileInfos;
    }
    // Null is the answer for an unusable file; a file already in the list is returned without this
    // test.
    if (!ForceUseable && !IsUsableFile(aFileName)) return nullptr;
    TCachedFileInfosRef entry = CreateElement(aFileName);
    InsertEntry(entry);
    RenumberIndexes();
    // Fills in size and times at once, so that a new entry does not leave here without the facts
    // of an existing file.
    entry->Update(false);
    FActualCachedFileInfos = entry;
    return entry;
}

TCachedFileInfosRef TCachedFileAccessManager::GetFileInfos_ByIndex(int Index) {
    std::lock_guard lock(Access_CS);
    if (Index < 0 || size_t(Index) >= FCachedFileList.size()) return nullptr;
    return FCachedFileList[size_t(Index)];
}

int TCachedFileAccessManager::FileInfosCount() {
    std::lock_guard lock(Access_CS);
    return int(FCachedFileList.size());
}

TCachedFileInfosRef TCachedFileAccessManager::ActualCachedFileInfos() {
    std::lock_guard lock(Access_CS);
    return FActualCachedFileInfos;
}

void TCachedFileAccessManager::RegisterFileAccess(const QString& aCachedFileName,
                                                  const QString& NewSourceFileOrDescription,
                                                  const QString& NewDescription) {
    std::lock_guard lock(Access_CS);
    bool found = false;
    const int index = FindIndex(aCachedFileName, found);
    // An unknown file is ignored; counting an access does not create an entry.
    if (!found) return;
    const TCachedFileInfosRef& entry = FCachedFileList[size_t(index)];
    entry->RegisterFileAccess();
    // Empty texts mean no change, so a stored description or source cannot be cleared this way.
    if (!NewDescription.isEmpty()) entry->SetDescription(NewDescription);
    if (!NewSourceFileOrDescription.isEmpty()) entry->SetSourceFileName(NewSourceFileOrDescription);
}

void TCachedFileAccessManager::DeleteFileInfos(TCachedFileInfosRef& CachedFileInfos, int aIndex) {
    std::lock_guard lock(Access_CS);
    // The caller passes its own reference, which is null afterwards. It must not be the list's
    // element itself, since erasing that would pull it away before FileInfosRemoved uses it.
    if (!CachedFileInfos) return;
    const QString fileName = CachedFileInfos->FileName();
    int index = aIndex;
    // aIndex is only a hint, with -1 for unknown. Indexes go stale after an insertion or deletion,
    // so the place counts only if it holds this very entry; otherwise the name is searched.
    if (index < 0 || size_t(index) >= FCachedFileList.size() || FCachedFileList[size_t(index)] != CachedFileInfos) {
        bool found = false;
        index = FindIndex(fileName, found);
        if (!found || FCachedFileList[size_t(index)] != CachedFileInfos) index = -1;
    }
    // Only a file inside the cache folder that carries the prefix is removed from disk; an entry
    // for any other file just leaves the list. A failed removal is logged and the entry goes
    // nevertheless.
    if (CachedFileInfos->File_IsCachedFile() && IsOwnCacheFile(fileName) && QFileInfo::exists(fileName) &&
        !QFile::remove(fileName))
        logCache(QStringLiteral("TCachedFileAccessManager.DeleteFileInfos(") + fileName +
                 QStringLiteral(") exception: could not delete the file"));
    FActualCachedFileInfos.reset();
    if (index >= 0) {
        FCachedFileList.erase(FCachedFileList.begin() + index);
        NeedsUpdateCacheFileListIndexes = true;
        MarkToSave();
        // Called after the erase, so an override sees the list without this entry, and only when
        // the entry was in the list.
        FileInfosRemoved(*CachedFileInfos);
    }
    CachedFileInfos.reset();
}

void TCachedFileAccessManager::DeleteOwnFilesIn(const QString& Folder) {
    // With an empty prefix the pattern would be "*" and match all files in the folder.
    if (FCacheFilePrefix.isEmpty()) return;
    // Works from the folder's contents and not from the list, so files without an entry go too.
    // The pattern ignores case, like IsOwnFileIn.
    const QStringList files =
        QDir(Folder).entryList({FCacheFilePrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
        if (!QFile::remove(Folder + file))
            logCache(QStringLiteral("TCachedFileAccessManager.ClearCache(") + Folder + file +
                     QStringLiteral(") exception: could not delete the file"));
}

void TCachedFileAccessManager::ClearCache() {
    std::lock_guard lock(Access_CS);
    // The list file is removed by name because it need not begin with the prefix. FileInfosRemoved
    // is not called for the entries, so a derived manager has to clear its own data about them in
    // an override.
    QFile::remove(ListFileName());
    DeleteOwnFilesIn(FCacheLocation);
    FCachedFileList.clear();
    NeedsUpdateCacheFileListIndexes = true;
    FActualCachedFileInfos.reset();
}

void TCachedFileAccessManager::ReadSettings(TSectionItemDatei& File) {
    // The setters may mark the list for saving; Load takes that back afterwards.
    SetMaxMBytesToStore(
        uint64_t(File.ReadInteger(cGlobal, QStringLiteral("MaxMBytesToStore"), int64_t(FMaxMBytesToStore))));
    SetMinMBytesToKeepFree(
        uint64_t(File.ReadInteger(cGlobal, QStringLiteral("MinMBytesToKeepFree"), int64_t(FMinMBytesToKeepFree))));
}

void TCachedFileAccessManager::WriteSettings(TSectionItemDatei& File) {
    File.WriteInteger(cGlobal, QStringLiteral("MaxMBytesToStore"), int64_t(FMaxMBytesToStore));
    File.WriteInteger(cGlobal, QStringLiteral("MinMBytesToKeepFree"), int64_t(FMinMBytesToKeepFree));
}

void TCachedFileAccessManager::Update(bool Refresh) {
    std::lock_guard lock(Access_CS);
    // The lock lets its own thread in again, so this flag is what stops an Update started from
    // within an entry's Update.
    if (Update_Rekursion) return;
    Update_Rekursion = true;
    ExclusiveCommandAccessCounter_Change(true);
    const size_t count = FCachedFileList.size();
    // The number is fixed at the start for the progress text, while the second test covers a list
    // that gets shorter during the run.
    for (size_t i = 0; i < count && i < FCachedFileList.size(); ++i) {
        logCache(QStringLiteral("Updating cache (") + QString::number(i + 1) + QStringLiteral(" of ") +
                 QString::number(count) + u')');
        FCachedFileList[i]->Update(Refresh);
    }
    ExclusiveCommandAccessCounter_Change(false);
    Update_Rekursion = false;
}

// --- list file -------------------------------------------------------------------

void TCachedFileAccessManager::Load() {
    std::lock_guard lock(Access_CS);
    // Does nothing while entries are held, so a reload needs an emptied list first, as in
    // ApplyCacheLocation.
    if (!FCachedFileList.empty()) return;
    logCache(FName + QStringLiteral(" loading cache..."));
    FFileListDatei.SetDateiName(ListFileName());
    FFileListDatei.SetMode(pdmReading);
    // A missing list file reads as version 0 and takes this path too. Entries of an older version
    // are not converted: the cache is emptied, an empty list is written and reading goes on with
    // that one.
    if (FFileListDatei.ReadInteger(cGlobal, QStringLiteral("Version"), 0) < Version()) {
        FFileListDatei.ResetMode();
        ClearCache();
        MarkToSave();
        Save();
        FFileListDatei.SetMode(pdmReading);
    } else {
        ReadSettings(FFileListDatei);
        FNeedsToSave = false;
    }
    const int64_t announced = FFileListDatei.ReadInteger(cGlobal, QStringLiteral("NumberOfEntrys"), 0);
    // The announced number only reserves memory and is limited to 0 to 1000000, so a damaged value
    // cannot demand a huge block. The sections found decide how many entries are loaded.
    FCachedFileList.reserve(size_t(std::clamp<int64_t>(announced, 0, 1000000)));
    std::vector<TCachedFileInfosRef> loaded;
    for (int n = 0;; ++n) {
        if (n % 100 == 0)
            logCache(QStringLiteral("ZEL ") + FName + QStringLiteral(": loading cache-list [") + QString::number(n) +
                     u']');
        const QString section = QStringLiteral("F") + QString::number(n);
        // Sections are numbered from F0 without gaps, and the first one missing ends the list.
        if (!FFileListDatei.FindSection(section, cSectionSearchLines)) break;
        QString file = ZELPath::ToNative(FFileListDatei.ReadString(section, QStringLiteral("File"), QString()));
        const QString inCache = FCacheLocation + ZELPath::FileNameOf(file);
        // The cache folder may have moved since the list was written; a missing file is then
        // looked for under the same name in the present folder.
        if (!file.isEmpty() && !QFileInfo::exists(file) && IsOwnCacheFile(inCache)) file = inCache;
        // Entries whose file no longer exists are dropped without ending the loop.
        if (file.isEmpty() || !QFileInfo(file).isFile()) continue;
        TCachedFileInfosRef entry = CreateElement(file);
        entry->ReadEntry(FFileListDatei, section);
        loaded.push_back(entry);
    }
    // Sorted only now because ReadEntry may change the file name, and FindIndex needs the order of
    // the final names.
    std::sort(loaded.begin(), loaded.end(), [](const TCachedFileInfosRef& A, const TCachedFileInfosRef& B) {
        return EntryKey(A->FileName()) < EntryKey(B->FileName());
    });
    // After sorting, entries with equal keys are neighbours, so comparing with the last one taken
    // keeps one entry per file.
    for (const TCachedFileInfosRef& entry : loaded)
        if (FCachedFileList.empty() || EntryKey(FCachedFileList.back()->FileName()) != EntryKey(entry->FileName()))
            FCachedFileList.push_back(entry);
    NeedsUpdateCacheFileListIndexes = true;
    RenumberIndexes();
    FFileListDatei.ResetMode();
    // Reading the entries used setters that mark the list for saving, although nothing differs
    // from the file yet.
    FNeedsToSave = false;
    logCache(QStringLiteral("ZEL ") + FName + QStringLiteral(": loading cache-list complete (") +
             QString::number(FCachedFileList.size()) + QStringLiteral(" items)"));
}

void TCachedFileAccessManager::Save() {
    std::lock_guard lock(Access_CS);
    // The location is stored even when the list itself needs no writing, so that the next start
    // finds the folder.
    GlobalIni_WriteString(FName, cCacheLocationKey, FCacheLocation);
    if (GlobalRegistryManager) GlobalRegistryManager->WriteValueToTarvix2Key(FName, cCacheLocationKey, FCacheLocation);
    FFileListDatei.SetDateiName(ListFileName());
    // Comes before the test of FNeedsToSave, as deleted entries or a raised limit change what has
    // to be written.
    ManageCacheSize();
    if (!FNeedsToSave) {
        FFileListDatei.SetMode(pdmReading);
        // An unchanged list is still written when its file is missing or of an older version.
        if (FFileListDatei.ReadInteger(cGlobal, QStringLiteral("Version"), 0) < Version()) FNeedsToSave = true;
        FFileListDatei.ResetMode();
    }
    if (!FNeedsToSave) return;
    FNeedsToSave = false;
    // The section names come from the indexes, and Load stops at the first gap, so the indexes
    // have to run from 0 without holes.
    RenumberIndexes();
    if (!FFileListDatei.SetMode(pdmWriting)) {
        logCache(QStringLiteral("ZEL ") + FName + QStringLiteral(" exception: cannot write ") + ListFileName());
        FNeedsToSave = true;
        return;
    }
    FFileListDatei.WriteInteger(cGlobal, QStringLiteral("Version"), Version());
    WriteSettings(FFileListDatei);
    FFileListDatei.WriteInteger(cGlobal, QStringLiteral("NumberOfEntrys"), int64_t(FCachedFileList.size()));
    for (const TCachedFileInfosRef& entry : FCachedFileList)
        entry->WriteEntry(FFileListDatei, QStringLiteral("F") + QString::number(entry->Index()));
    // Ending the write can fail as well; the mark is then set again so that the next Save tries
    // once more.
    if (!FFileListDatei.ResetMode()) {
        logCache(QStringLiteral("ZEL ") + FName + QStringLiteral(" exception: cannot write ") + ListFileName());
        FNeedsToSave = true;
    }
}

// --- size bounds --------------------------------------------------------------

uint64_t TCachedFileAccessManager::CachedBytes_Total() {
    std::lock_guard lock(Access_CS);
    uint64_t total = 0;
    // Entries without a source file are not counted towards the limit.
    for (const TCachedFileInfosRef& entry : FCachedFileList)
        if (!entry->SourceFileName().isEmpty()) total += entry->File_Size();
    return total;
}

uint64_t TCachedFileAccessManager::FreeBytes_Location() {
    const QStorageInfo storage(FCacheLocation);
    // An invalid storage or a negative answer gives 0, since a negative number would turn into a
    // huge unsigned one.
    return storage.isValid() ? uint64_t(std::max<qint64>(storage.bytesAvailable(), 0)) : 0;
}

QString TCachedFileAccessManager::FreeSpace_LocationInfo() { return BytesToInfoStr(FreeBytes_Location()); }

void TCachedFileAccessManager::ManageCacheSize() {
    std::lock_guard lock(Access_CS);
    const uint64_t limit = FMaxMBytesToStore * cMiB;
    const uint64_t reserve = FMinMBytesToKeepFree * cMiB;
    uint64_t used = CachedBytes_Total();
    uint64_t free = FreeBytes_Location();
    if (used <= limit && free >= reserve) return;
    if (used > limit) {
        // Whole units, rounded down: 500000 bytes show as 488 KB.
        const QString usedText = used / cMiB > 0   ? QString::number(used / cMiB) + QStringLiteral(" MB")
                                 : used / 1024 > 0 ? QString::number(used / 1024) + QStringLiteral(" KB")
                                                   : QString::number(used) + QStringLiteral(" Bytes");
        const QString text = QStringLiteral("Cache size limit reached!\r\nMaximum set: ") +
                             QString::number(FMaxMBytesToStore) + QStringLiteral(" MB\r\nCurrently used: ") + usedText +
                             QStringLiteral(
                                 "\r\n\r\nYes = Increase/fit cache-size\r\nNo  = Delete cache-files until "
                                 "limit is reached");
        if (Ask(text, QStringLiteral("ZEL ") + FName + QStringLiteral(" Manager message"),
                cCacheMB_YESNO | cCacheMB_DEFBUTTON2) == cIDYES) {
            // Raises the limit to the next full hundred above the used amount: 250 MB gives 2 *
            // 100 + 100 = 300, and exactly 300 MB gives 400.
            SetMaxMBytesToStore((used / (100 * cMiB)) * 100 + 100);
            return;
        }
    }
    RenumberIndexes();
    // A copy with its own references, because DeleteFileInfos erases from the list and clears the
    // reference it is given.
    std::vector<TCachedFileInfosRef> order = FCachedFileList;
    std::sort(order.begin(), order.end(), [](const TCachedFileInfosRef& A, const TCachedFileInfosRef& B) {
        // Deleted first are the files with the oldest access time on disk, then those with the
        // fewest accesses, then the smallest. The name settles ties, so the order is the same each
        // time.
        const auto keyA = std::make_tuple(A->FileInfos().LastAccessTime, A->NumAccess(), A->File_Size());
        const auto keyB = std::make_tuple(B->FileInfos().LastAccessTime, B->NumAccess(), B->File_Size());
        if (keyA != keyB) return keyA < keyB;
        return A->FileName() < B->FileName();
    });
    for (TCachedFileInfosRef& entry : order) {
        if (used <= limit && free >= reserve) break;
        // Both sums have to be adjusted before the deletion, which leaves entry null. The minimum
        // keeps the unsigned amount from wrapping below 0.
        used -= std::min(used, entry->File_Size());
        free += entry->File_Size();
        // The index is right for the first deletion at most and may be stale later;
        // DeleteFileInfos checks it and searches by name if needed.
        DeleteFileInfos(entry, entry->Index());
    }
}

// --- cache folder ---------------------------------------------------------------

QString TCachedFileAccessManager::CacheLocation() {
    std::lock_guard lock(Access_CS);
    // Setting the same location again recreates a folder that has disappeared meanwhile.
    if (!QFileInfo(FCacheLocation).isDir()) SetCacheLocation(FCacheLocation);
    return FCacheLocation;
}

void TCachedFileAccessManager::SetCacheLocation(const QString& Value) {
    ExclusiveCommandAccessCounter_Change(true);
    {
        const TFileAccessCount counting;
        std::lock_guard lock(Access_CS);
        InitGlobals();
        ApplyCacheLocation(Value);
    }
    ExclusiveCommandAccessCounter_Change(false);
}

void TCachedFileAccessManager::ApplyCacheLocation(const QString& Value) {
    QString value = Value;
    // Takes off the Windows prefix for long paths, four characters, before the path is converted.
    if (value.startsWith(QStringLiteral("\\\\?\\"))) value.remove(0, 4);
    const QString newFolder =
        value.isEmpty() ? DefaultCacheLocation() : CacheWithTrailingSlash(ZELPath::ToNative(value));
    const QString oldFolder = FCacheLocation;
    const bool oldExists = !oldFolder.isEmpty() && QFileInfo(oldFolder).isDir();
    // The same folder is skipped only while it exists; otherwise the steps below create it again.
    if (oldExists && QDir::cleanPath(oldFolder) == QDir::cleanPath(newFolder)) return;

    FCacheLocation = newFolder;
    // A drive letter left after ToNative names a drive this system does not have.
    const bool driveExists = QDir::isAbsolutePath(newFolder) && !ZELPath::HasDriveLetter(newFolder);
    if (!driveExists || !(QFileInfo(newFolder).isDir() || QDir().mkpath(newFolder))) {
        Ask(QStringLiteral("Error creating directory [") + newFolder + QStringLiteral("]! Please check cache-settings"),
            QStringLiteral("Cache-manager[") + FName + QStringLiteral("] error!"), cCacheMB_OK);
        // Falls back to the default folder. That call passes an empty value, so it cannot fall
        // back again and the recursion ends after one step.
        if (!value.isEmpty()) ApplyCacheLocation(QString());
        return;
    }
    FFileListDatei.SetDateiName(ListFileName());
    // Whether a file is the cache's own depends on FCacheLocation, so the flags are worked out
    // again for the new folder.
    for (const TCachedFileInfosRef& entry : FCachedFileList) entry->FIsCachedFile = IsOwnCacheFile(entry->FileName());
    if (!oldExists) return;

    const QString oldList = oldFolder + FName + QStringLiteral(".ini");
    // A list already in the new folder wins over the one in memory, which is given up; the old
    // files are deleted only after a yes.
    if (QFileInfo::exists(ListFileName())) {
        if ((!FCachedFileList.empty() || QFileInfo::exists(oldList)) &&
            Ask(QStringLiteral("Delete old cache-data in ") + oldFolder + QStringLiteral(" ?"),
                QStringLiteral("Confirm deletion"), cCacheMB_YESNO) == cIDYES) {
            for (const TCachedFileInfosRef& entry : FCachedFileList) {
                // Tested against the old folder explicitly, since FCacheLocation already names the
                // new one.
                if (!IsOwnFileIn(entry->FileName(), oldFolder)) continue;
                logCache(QStringLiteral("Deleting: ") + entry->FileName());
                QFile::remove(entry->FileName());
            }
            QFile::remove(oldList);
            QFile::remove(oldList + QStringLiteral("_Backup_Actual"));
            RemoveFolderWhenEmpty(oldFolder);
        }
        // Load does nothing unless the list is empty.
        FCachedFileList.clear();
        FActualCachedFileInfos.reset();
        NeedsUpdateCacheFileListIndexes = true;
        Load();
    } else if (!FCachedFileList.empty()) {
        MoveCacheTo(oldFolder, newFolder);
    }
}

bool TCachedFileAccessManager::MoveCacheTo(const QString& OldFolder, const QString& NewFolder) {
    const QString oldList = OldFolder + FName + QStringLiteral(".ini");
    // The list file goes first: if it cannot be moved, no cached file has been touched yet.
    // ListFileName() already points into the new folder.
    if (QFileInfo::exists(oldList) && !MoveFile(oldList, ListFileName())) {
        logCache(QStringLiteral("Moving: ") + oldList + QStringLiteral(" to ") + NewFolder + QStringLiteral(" failed"));
        return false;
    }
    TSectionItemProgressWindow* progress = WindowLayerServices().ProgressWindow;
    const int count = int(FCachedFileList.size());
    if (progress) {
        progress->SetTitel(QStringLiteral("Moving cached fils..."));
        progress->SetText2(QStringLiteral("Press ESC to stop"));
        progress->SetMaxProgress(count);
        progress->Show();
    }
    QFile::remove(oldList + QStringLiteral("_Backup_Actual"));

    bool aborted = false;
    // The loop runs over a copy because DeleteFileInfos can remove entries from the list
    // meanwhile.
    const std::vector<TCachedFileInfosRef> entries = FCachedFileList;
    for (int i = 0; i < count && !aborted; ++i) {
        TCachedFileInfosRef entry = entries[size_t(i)];
        if (!IsOwnFileIn(entry->FileName(), OldFolder)) continue;
        const QString source = entry->FileName();
        const QString target = NewFolder + entry->FileNameWithoutPath();
        if (progress) {
            progress->SetText1(QString::number(i + 1) + QStringLiteral(" of ") + QString::number(count) +
                               QStringLiteral(") Moving: ") + entry->FileNameWithoutPath());
            progress->SetProgress(i + 1);
        }
        if (!QFileInfo::exists(source)) {
            DeleteFileInfos(entry, -1);
            continue;
        }
        logCache(QStringLiteral("Moving: ") + source + QStringLiteral(" to ") + NewFolder);
        if (MoveFile(source, target)) {
            entry->FFileName = target;
            // Renews the bare name and the cached flag for the new path.
            entry->NormaliseFileName();
        } else {
            aborted = Ask(QStringLiteral("Error moving: ") + source + QStringLiteral("\r\n to: ") + target +
                              QStringLiteral("\r\nAbort moving?"),
                          QStringLiteral("File moving error!"), cCacheMB_YESNO) == cIDYES;
        }
    }
    // After an abort the files not yet moved still lie in the old folder and their entries name
    // them, so nothing there may be deleted.
    if (!aborted) {
        if (progress) progress->SetTitel(QStringLiteral("Deleting unused cached fils..."));
        DeleteOwnFilesIn(OldFolder);
        RemoveFolderWhenEmpty(OldFolder);
    }
    // The list is sorted by file name, and the new names share one folder.
    std::sort(FCachedFileList.begin(), FCachedFileList.end(),
              [](const TCachedFileInfosRef& A, const TCachedFileInfosRef& B) {
                  return EntryKey(A->FileName()) < EntryKey(B->FileName());
              });
    NeedsUpdateCacheFileListIndexes = true;
    RenumberIndexes();
    FNeedsToSave = false;
    if (progress) progress->Hide(false);
    return !aborted;
}

// --- file facts ---------------------------------------------------------------

bool TCachedFileAccessManager::UpdateByHandleFileInfos(const QString& aFileName, TByHandleFileInformation& aFileInfos) {
    std::lock_guard lock(Access_CS);
    const TCachedFileInfosRef entry = GetFileInfos(aFileName, true);
    if (!entry) return false;
    entry->Update(false);
    // True means that the caller's facts were out of date and have been replaced; equal facts are
    // left as they are.
    if (entry->SameByHandleInfosAs(aFileInfos)) return false;
    aFileInfos = entry->FileInfos();
    return true;
}

TByHandleFileInformation TCachedFileAccessManager::GetByHandleFileInfos(const QString& aFileName) {
    std::lock_guard lock(Access_CS);
    const TCachedFileInfosRef entry = GetFileInfos(aFileName, true);
    // An existing entry answers with its stored facts without looking at the file again; only a
    // new one is read on creation. UpdateByHandleFileInfos is the way to refreshed facts.
    return entry ? entry->FileInfos() : TByHandleFileInformation{};
}

QString TCachedFileAccessManager::CreateUniqueCachedFileID(const QString& aSource) {
    std::lock_guard lock(Access_CS);
    // Cleaned names of up to 50 characters are used whole; longer ones get the checksum form.
    return ShortenFileNameWithCRC(aSource, 50, true);
}

bool TCachedFileAccessManager::GetFileIdentificationString(const QString& FileName, QString& FileIDName,
                                                           QString& FileSizeAndAgeStr,
                                                           bool FileSizeAndAgeStr_OnlyForCDROM,
                                                           bool MakeUsableFileName) {
    FileIDName = FileName;
    FileSizeAndAgeStr.clear();
    if (FileName.isEmpty() || IsNetworkPath(FileName)) return false;
    if (!GlobalFileExists(FileName)) {
        FileIDName += QStringLiteral("[NOT EXISTS]");
        return false;
    }
    const bool onCDROM = GetDriveType(FileName) == int(ZELPath::TDriveType::dtCDRom);
    // Still a success: the name alone identifies the file, and the size text stays empty.
    if (FileSizeAndAgeStr_OnlyForCDROM && !onCDROM) return true;
    const QString spelled = ZELPath::OnDiskSpelling(FileName);
    TByHandleFileInformation info;
    if (GlobalCachedFiles)
        info = GlobalCachedFiles->GetByHandleFileInfos(spelled);
    else
        GetFileAttributesInfo(spelled, info);
    FileSizeAndAgeStr = u'[' + QString::number(info.FileSize) + u' ' +
                        TCachedFileInfos::FileTimeToString(info.CreationTime) + u' ' +
                        TCachedFileInfos::FileTimeToString(info.LastWriteTime) + u']';
    // Formatted dates can contain characters such as ":" or "/", which a file name cannot hold.
    if (MakeUsableFileName) FileSizeAndAgeStr = ReplaceInvalidFileNameChars(FileSizeAndAgeStr, u' ');
    if (onCDROM) {
        const auto drive =
            ZELPath::HasDriveLetter(FileName) ? ZELPath::FindDrive(FileName.left(2)) : ZELPath::DriveOfPath(spelled);
        if (drive) {
            const QString native = ZELPath::ToNative(FileName);
            // On a disc the volume label replaces the drive root, so the name stays the same in
            // whichever drive the disc lies. With label "DISC1" and root "/media/cd/",
            // "/media/cd/a/b.jpg" becomes "DISC1/a/b.jpg".
            FileIDName = drive->VolumeLabel + u'/' + native.mid(drive->Root.size());
        }
    }
    return true;
}

QString TCachedFileAccessManager::GetDriveName(const QString& aDrive) {
    if (aDrive.isEmpty() || IsNetworkPath(aDrive)) return QString();
    // A name with a drive letter is looked up by its first two characters, any other by the drive
    // its path lies on. No drive found gives an empty name.
    const auto drive = ZELPath::HasDriveLetter(aDrive) ? ZELPath::FindDrive(aDrive.left(2))
                                                       : ZELPath::DriveOfPath(ZELPath::ToNative(aDrive));
    return drive ? drive->VolumeLabel : QString();
}

int TCachedFileAccessManager::GetDriveType(const QString& aDrive) {
    // Network paths give 0, which GetDriveDescription shows as unknown; a drive that is not found
    // gives dtNoRootDir.
    if (IsNetworkPath(aDrive)) return 0;
    const auto drive = ZELPath::HasDriveLetter(aDrive) ? ZELPath::FindDrive(aDrive.left(2))
                                                       : ZELPath::DriveOfPath(ZELPath::ToNative(aDrive));
    return int(drive ? drive->Type : ZELPath::TDriveType::dtNoRootDir);
}

QString TCachedFileAccessManager::GetDriveDescription(const QString& aDrive, bool WithDriveName) {
    // Indexed by the drive type number, so the order has to follow TDriveType.
    static const char* const types[] = {" [unknown]", " [not existing]", " [REMOVABLE]", " [FIXED (HD)]",
                                        " [REMOTE]",  " [CD-ROM]",       " [RAMDISK]"};
    const QString letter = aDrive.left(1).toUpper();
    const int type = GetDriveType(letter + QStringLiteral(":\\"));
    QString text = letter + QStringLiteral(":\\") + QString::fromLatin1(types[std::clamp(type, 0, 6)]);
    if (WithDriveName && type != int(ZELPath::TDriveType::dtNoRootDir))
        text += QStringLiteral("  ") + GetDriveName(letter + QStringLiteral(":\\"));
    return text;
}

QString TCachedFileAccessManager::BytesToInfoStr(uint64_t n) {
    static const char* const units[] = {" bytes", " KB", " MB", " GB", " TB"};
    int divisions = 0;
    // Divides only from 100000 on, keeping up to five digits: 99999 stays in bytes, while 100000
    // becomes 97 KB, rounded down. TB is the last unit however large the number.
    while (n > 99999 && divisions < 4) {
        n /= 1024;
        ++divisions;
    }
    return QString::number(n) + QString::fromLatin1(units[divisions]);
}

QString TCachedFileAccessManager::FreeSpace_AllDrivesInfo() {
    const auto cacheDrive = ZELPath::DriveOfPath(FCacheLocation);
    QString text;
    for (char letter = 'C'; letter <= 'X'; ++letter) {
        const auto drive = ZELPath::FindDrive(QString(QChar(letter)) + u':');
        if (!drive) continue;
        const QStorageInfo storage(drive->Root);
        const uint64_t free = uint64_t(std::max<qint64>(storage.bytesAvailable(), 0));
        const uint64_t total = uint64_t(std::max<qint64>(storage.bytesTotal(), 0));
        // Drives without a medium, and also completely full ones, are left out; the test for a
        // total of 0 protects the division below as well.
        if (!storage.isValid() || free == 0 || total == 0) continue;
        const bool isCacheDrive = cacheDrive && ZELPath::SameName(cacheDrive->Letter, drive->Letter);
        // The star marks the drive that holds the cache. The free share is rounded down, so the
        // used share is rounded up: 1 of 3 free gives 100 - 33 = 67%.
        text += (isCacheDrive ? QStringLiteral("*") : QStringLiteral(" ")) + QChar(letter) + QStringLiteral(": ") +
                BytesToInfoStr(free) + QStringLiteral(" free") + QStringLiteral("  Size: ") + BytesToInfoStr(total) +
                QStringLiteral("  (") + QString::number(100 - int(free * 100 / total)) + QStringLiteral("% used)\r\n");
    }
    return text;
}

// ---------------------------------------------------------------------------
// Global instance
// ---------------------------------------------------------------------------

void CreateGlobalCachedFiles() {
    InitGlobals();
    // A second call keeps the existing manager and its entries.
    if (GlobalCachedFiles) return;
    GlobalCachedFiles = new TCachedFileAccessManager(QStringLiteral("CachedFiles"), QStringLiteral("ZEL_CT_"));
    // Called on the finished object, since the constructor leaves the list empty.
    GlobalCachedFiles->Load();
}

void FreeGlobalCachedFiles() { FreeAndNil(GlobalCachedFiles); }
