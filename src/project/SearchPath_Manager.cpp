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

namespace {

const QString cSearchPathSource = QStringLiteral("ZEL Searchpath manager");
constexpr int64_t cRebuildIntervalMS = 300000;
constexpr int cNETReceiveTimeOutMS = 10000;

void logSearchPath(const QString& Text, bool ToLogFile) {
    GlobalApplicationHintText(Text, ToLogFile, cSearchPathSource);
}

QString SessionKey(const QString& Name) { return ZELPath::ToNative(Name).toLower(); }

QString WithTrailingSlash(const QString& Folder) {
    return Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// The folder part of a name, native, ending in "/".
QString FolderPart(const QString& Name) {
    const QString native = ZELPath::ToNative(Name);
    const int slash = native.lastIndexOf(u'/');
    return slash < 0 ? QString() : native.left(slash + 1);
}

// A text of the list file: a byte-order mark names the encoding, otherwise
// it is the 8-bit ANSI code page.
QString DecodeListFile(const QByteArray& Bytes) {
    if (auto encoding = QStringConverter::encodingForData(Bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(Bytes);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return AnsiToString(Bytes);
}

// The 8-bit ANSI code page when every character fits it; otherwise UTF-8
// with a byte-order mark, so that no folder name loses characters.
QByteArray EncodeListFile(const QString& Text) {
    const QByteArray ansi = StringToAnsi(Text);
    if (AnsiToString(ansi) == Text) return ansi;
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
}

bool IsUndoStepFile(const QString& Name) { return GetFileExtension(Name).toLower().startsWith(QStringLiteral(".u")); }

bool SearchPathNETClientIsEnabled() { return CallOr(InstanceLinkServices().NETClientIsEnabled, false); }

}  // namespace

TSearchPathManager* GlobalSearchPathManager = nullptr;

QString TSearchPathManager::ListFileName() {
    return Path_Configuration + GetApplicationTitleText() + QStringLiteral("_SearchPathes.txt");
}

QString TSearchPathManager::OldListFileName() {
    return ExePath + GetApplicationTitleText() + QStringLiteral("_SearchPathes.txt");
}

TSearchPathManager::TSearchPathManager() {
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

TSearchPathManager::~TSearchPathManager() = default;

void TSearchPathManager::LoadPathList() {
    QFile file(ListFileName());
    FPathList.clear();
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = DecodeListFile(file.readAll());
    for (QString line : text.split(u'\n')) {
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
    ClearSearchCache(true);
}

QString TSearchPathManager::FirstSearchPath() {
    std::lock_guard lock(FCSSearching);
    return FFirstSearchPath;
}

void TSearchPathManager::SetFirstSearchPath(const QString& Value) {
    std::lock_guard lock(FCSSearching);
    const QString folder = FolderPart(Value);
    if (ZELPath::SameName(folder, FFirstSearchPath)) return;
    FFirstSearchPath = folder.isEmpty() ? ExePath : folder;
    ClearSearchCache(true);
}

void TSearchPathManager::SetDisabled(bool Value) {
    if (Value) {
        ++FDisabledCounter;
        return;
    }
    int32_t current = FDisabledCounter.load();
    while (current > 0 && !FDisabledCounter.compare_exchange_weak(current, current - 1)) {
    }
}

void TSearchPathManager::ClearSearchCache(bool Complete) {
    std::lock_guard lock(FCSSearching);
    FSessionFileList_Cache_Failed.clear();
    FSessionFileList_Cache_FoundInDifferentLocation.clear();
    FSessionCache.clear();
    if (Complete) CompleteSearchPathList.clear();
}

void TSearchPathManager::ReplaceInSessionlist(const QString& SourceFileName, const QString& DestFileName) {
    std::lock_guard lock(FCSSearching);
    const auto it = FSessionCache.find(SessionKey(SourceFileName));
    if (it != FSessionCache.end()) it.value() = DestFileName;
}

bool TSearchPathManager::EscapeKeyDown() const { return CallOr(WindowLayerServices().EscapeKeyDown, false); }

void TSearchPathManager::AddFolderTree(const QString& Folder) {
    std::lock_guard lock(FCSSearching);
    // Canonical folders already walked: a link back up the tree ends the walk.
    QSet<QString> walked;
    std::function<void(const QString&)> add = [&](const QString& F) {
        if (EscapeKeyDown()) return;
        const QFileInfo info(F);
        if (!info.isDir() || walked.contains(info.canonicalFilePath())) return;
        walked.insert(info.canonicalFilePath());
        const QString key = F.toLower();
        if (!CompleteSearchPathList.contains(key)) {
            logSearchPath(QStringLiteral("Updating searchpath [") + F + u']', true);
            CompleteSearchPathList.insert(key, F);
        }
        const QStringList subfolders = QDir(F).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& sub : subfolders) add(F + sub + u'/');
    };
    add(WithTrailingSlash(ZELPath::OnDiskSpelling(Folder)));
}

void TSearchPathManager::RebuildCompleteSearchPathList() {
    ClearSearchCache(true);
    for (const QString& root : {FFirstSearchPath, Path_Presets_Warp, Path_Presets_SoftedgeMask, Path_Projects,
                                Path_Macros, Path_MacrosExtra, Path_Images}) {
        if (EscapeKeyDown()) return;
        if (!root.isEmpty() && QFileInfo(ZELPath::ToNative(root)).isDir())
            AddFolderTree(WithTrailingSlash(ZELPath::ToNative(root)));
    }
    for (QString& folder : FPathList) {
        if (EscapeKeyDown()) return;
        if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += folder.contains(u'\\') ? u'\\' : u'/';
        AddFolderTree(ZELPath::ToNative(folder));
    }
}

QStringList TSearchPathManager::CollectCandidates(const QString& Name) {
    QStringList candidates;
    for (const QString& folder : std::as_const(CompleteSearchPathList)) {
        if (EscapeKeyDown()) break;
        logSearchPath(QStringLiteral("Searching [") + LogName(Name) + QStringLiteral("] in [") + folder + u']', false);
        const QString spelled = ZELPath::OnDiskSpelling(folder + Name);
        const QFileInfo info(spelled);
        if (info.exists() && !info.isDir()) candidates.append(spelled);
    }
    return candidates;
}

QString TSearchPathManager::ChooseCandidate(const QString& RequestedName, const QStringList& Candidates) {
    if (Candidates.size() > 1) {
        // Drop the leading folders of the requested path one at a time; the
        // first candidate holding the remaining tail wins.
        const QString requested = QString(RequestedName).replace(u'\\', u'/').toLower();
        for (int cut = requested.indexOf(u'/'); cut >= 0; cut = requested.indexOf(u'/', cut + 1)) {
            const QString tail = requested.mid(cut);
            if (tail.lastIndexOf(u'/') == 0) break;  // only the name part is left
            for (const QString& candidate : Candidates)
                if (candidate.toLower().contains(tail)) return candidate;
        }
    }
    return Candidates.first();
}

bool TSearchPathManager::SearchFile(QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                    bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    if (Disabled()) return true;
    if (AFileName.isEmpty()) return false;

    const TInstanceLinkServices& Link = InstanceLinkServices();
    std::lock_guard lock(FCSSearching);
    const int32_t depth = ++SearchRekursion;
    const bool remoteClient = SearchPathNETClientIsEnabled() && !CallOr(Link.NETClientIsConnectedToLocalServer, false);
    const QString name = ZELPath::FileNameOf(AFileName);

    bool found;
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
        requested = AFileName;
        SearchFile_FirstRun = true;
        remember = true;
        const bool projectFile = IsProjectFile(name, false);
        const bool undoFile = IsUndoStepFile(name);
        const bool presetFile = IsWarpFile(name) || IsSoftedgeMaskFile(name);

        if (remoteClient && AllowNETSearch)
            AFileName = CallOr(InstanceLinkServices().AdjustFileNameToZELNETPath, AFileName, AFileName);

        if (!Services_GetIsProjectLoading() && SearchInCurrentProjectsFiles) {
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
            if (!download.isEmpty() && !ZELPath::SameName(download, FFirstSearchPath)) SetFirstSearchPath(download);
            searchFolders = !undoFile;
        }
        if (!found && searchFolders) {
            const auto cached = FSessionCache.constFind(SessionKey(AFileName));
            if (cached != FSessionCache.constEnd()) {
                if (cached.value().isEmpty())
                    remember = false;
                else {
                    AFileName = cached.value();
                    found = GlobalFileExists(AFileName);
                    if (found) AFileName = ZELPath::OnDiskSpelling(AFileName);
                }
            }
        }
        while (searchFolders && !found && !remoteClient) {
            const QString ownFolder = FolderPart(AFileName);
            if (!ownFolder.isEmpty() && QFileInfo(ownFolder).isDir()) AddFolderTree(ownFolder);
            const QStringList candidates = CollectCandidates(name);
            if (!candidates.isEmpty()) {
                AFileName = ChooseCandidate(AFileName, candidates);
                found = true;
                break;
            }
            if (!CompleteSearchPathList.isEmpty() &&
                !(CanRekurse && GlobalGetTickCount() >= FNext_AllowedUpdateTime.load()))
                break;
            logSearchPath(QStringLiteral("Searching [") + LogName(name) +
                              QStringLiteral("] FAILED -> Rebuild searchpath list and retry..."),
                          true);
            RebuildCompleteSearchPathList();
            FNext_AllowedUpdateTime.store(GlobalGetTickCount() + cRebuildIntervalMS);
            if (!SearchFile_FirstRun) break;
            SearchFile_FirstRun = false;
        }
    }

    if (AllowNETSearch && SearchZELNETMode() && !AFileName.isEmpty() && !IsNetworkPath(AFileName) &&
        (!SkipNETSearchIfRecursedSearchInProgress || depth == 1) &&
        !(found && CallOr(Link.IsReplayingServerSteps, false)))
        found = CallOr(Link.ReceiveFileFromServer, found, AFileName, cNETReceiveTimeOutMS, false, bool(found));

    if (!found && !requested.isEmpty()) AFileName = requested;

    if (remember) {
        FSessionCache.insert(SessionKey(requested), found ? AFileName : QString());
        if (found && AFileName != requested && Services_GetIsProjectLoading()) {
            const auto& setModified = TransportServices().SetIsModifiedWhileLoading;
            if (setModified) setModified(true);
        }
    }

    --SearchRekursion;
    if (!requested.isEmpty()) {
        if (!found && !FSessionFileList_Cache_Failed.contains(requested.toLower())) {
            FSessionFileList_Cache_Failed.insert(requested.toLower());
            logSearchPath(QStringLiteral("Searching FAILED for [") + LogName(requested) + u']', true);
        }
        const QString pair = requested + u'[' + AFileName + u']';
        if (found && AFileName != requested &&
            !FSessionFileList_Cache_FoundInDifferentLocation.contains(pair.toLower())) {
            FSessionFileList_Cache_FoundInDifferentLocation.insert(pair.toLower());
            logSearchPath(QStringLiteral("Searching OK for [") + LogName(requested) + QStringLiteral("], found in [") +
                              LogName(AFileName) + u']',
                          true);
        }
    }
    return found;
}

QString TSearchPathManager::SearchFile2(const QString& AFileName, bool CanRekurse, bool SearchInCurrentProjectsFiles,
                                        bool SkipNETSearchIfRecursedSearchInProgress, bool AllowNETSearch) {
    QString name = AFileName;
    if (!SearchFile(name, CanRekurse, SearchInCurrentProjectsFiles, SkipNETSearchIfRecursedSearchInProgress,
                    AllowNETSearch))
        return AFileName;
    return name;
}

void CreateGlobalSearchPathManager() {
    InitGlobals();
    if (!GlobalSearchPathManager) GlobalSearchPathManager = new TSearchPathManager;
}

void FreeGlobalSearchPathManager() { FreeAndNil(GlobalSearchPathManager); }
