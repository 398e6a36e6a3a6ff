// Mapping of the server's file names into the client's download folder.
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <stdexcept>

namespace {

QString WithSlash(const QString& Folder) {
    // An empty folder stays empty instead of turning into "/", the file system's root;
    // ServerFileNameOf relies on this to notice an unset folder.
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/'))) return Folder;
    return Folder + QLatin1Char('/');
}

// Server names may come with "\" or "/" separators.
QString Normalised(const QString& Name) {
    QString S = Name;
    S.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return S;
}

// A name that ends in "/" gives an empty text, which StaysInside then rejects as a missing file
// name.
QString BareName(const QString& NormalisedName) {
    const qsizetype P = NormalisedName.lastIndexOf(QLatin1Char('/'));
    return P < 0 ? NormalisedName : NormalisedName.mid(P + 1);
}

// A relative part that stays below its folder: no ".." element, no empty
// file name.
bool StaysInside(const QString& Relative) {
    // Whole elements are compared, so "a..b/c.png" passes, while "a/../b.png" is refused although
    // it would end up inside.
    const QStringList Parts = Relative.split(QLatin1Char('/'));
    for (const QString& P : Parts)
        if (P == QStringLiteral("..")) return false;
    const QString Last = Parts.isEmpty() ? QString() : Parts.last();
    return !Last.isEmpty() && Last != QStringLiteral(".");
}

// Works on the cleaned paths. The added "/" keeps "/data/show2/x" from counting as below
// "/data/show". With an unset folder the root is just "/", so a result such as "x.mp4" is refused
// as well.
bool LiesBelow(const QString& Result, const QString& Folder) {
    const QString Root = QDir::cleanPath(Folder);
    return QDir::cleanPath(Result).startsWith(Root + QLatin1Char('/'));
}

// Returns the empty result that stands for a refusal, so that callers can log and return in one
// statement.
QString Refuse(const QString& Name, const QString& Why) {
    // The name is quoted in short: it may be of any length.
    constexpr qsizetype cQuoted = 200;
    const QString Quoted =
        Name.size() > cQuoted ? Name.left(cQuoted) + QStringLiteral("... (%1 characters)").arg(Name.size()) : Name;
    LogZELNetManager(QStringLiteral("Refused file name from the server [") + Quoted + QStringLiteral("]: ") + Why);
    return {};
}

// Why Relative is too deep or too long to be made below the folder; empty
// when it is not.
QString TooDeepOrLong(const QString& Relative) {
    if (Relative.size() > cZELNetMaxNameLength)
        return QStringLiteral("it is %1 characters long (at most %2)").arg(Relative.size()).arg(cZELNetMaxNameLength);
    // Doubled slashes make no folder and are not counted. The last part is the file, hence the
    // minus one: "a/b/c.mp4" is two folders deep.
    const QStringList Parts = Relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (Parts.size() - 1 > cZELNetMaxNameFolders)
        return QStringLiteral("it is %1 folders deep (at most %2)").arg(Parts.size() - 1).arg(cZELNetMaxNameFolders);
    for (const QString& P : Parts)
        if (P.size() > cZELNetMaxNamePartLength)
            return QStringLiteral("a part of it is %1 characters long (at most %2)")
                .arg(P.size())
                .arg(cZELNetMaxNamePartLength);
    return {};
}

// Folder must end in "/", because Relative is appended directly. Name is the server's full text
// and serves only for the log line; the decision rests on Relative.
QString InFolder(const QString& Folder, const QString& Name, const QString& Relative) {
    if (!StaysInside(Relative)) return Refuse(Name, QStringLiteral("it leads outside the download folder"));
    if (const QString Why = TooDeepOrLong(Relative); !Why.isEmpty()) return Refuse(Name, Why);
    const QString Result = Folder + Relative;
    if (!LiesBelow(Result, Folder)) return Refuse(Name, QStringLiteral("it leads outside the download folder"));
    return Result;
}

// "[_" + drive without * / : < > ? \ | + "_]/"
QString DriveTag(const QString& Drive) {
    // "D:" becomes "[_D_]/", since a colon is not allowed in a Windows folder name. Without a
    // drive there is no tag.
    if (Drive.isEmpty()) return {};
    QString D = Drive;
    D.remove(QRegularExpression(QStringLiteral("[*/:<>?\\\\|]")));
    return QStringLiteral("[_") + D + QStringLiteral("_]/");
}

bool IsShareName(const QString& NormalisedName) { return NormalisedName.startsWith(QStringLiteral("//")); }

}  // namespace

// Three outcomes are possible: the name unchanged, an empty text for a refusal, or the mapped
// place. With the download folder "/data/p/", the name "D:\Show\clip.mp4" becomes
// "/data/p/[_D_]/Show/clip.mp4". The order of the tests matters, as the first rule that fits
// returns.
QString TZEL_LANConnectionManager::AdjustFileNameToZELNETPath(const QString& aFileName, bool AdjustAnyway,
                                                              bool CreateFolderIfNotExist) {
    if (aFileName.isEmpty()) return aFileName;
    // System calls end a path at a zero character, so the file opened would differ from the name
    // tested here.
    if (aFileName.contains(QChar(0))) return Refuse(aFileName, QStringLiteral("it contains a zero character"));
    const QString Name = Normalised(aFileName);
    // A live source such as "ndi://MACHINE (Source)" names no file place and
    // stays as it is; any other network path is refused.
    static const QString NdiScheme = QStringLiteral("ndi://");
    if (aFileName.startsWith(NdiScheme, Qt::CaseInsensitive) && !Name.mid(NdiScheme.size()).contains(QLatin1Char('/')))
        return aFileName;
    if (IsShareName(Name) || IsNetworkPath(aFileName) || aFileName.startsWith(NdiScheme, Qt::CaseInsensitive))
        return Refuse(aFileName, QStringLiteral("network paths are not taken from the server"));

    const QString Base = WithSlash(Path_ClientProjects);
    const QString Bare = BareName(Name);
    // These three kinds lie flat in their folder, whatever AdjustAnyway says. Their server folders
    // are dropped, so two projects of the same name from different folders map to the same place.
    if (IsProjectFile(aFileName, true)) return InFolder(Base, aFileName, Bare);
    if (IsWarpFile(aFileName)) return InFolder(WithSlash(Path_Presets_Warp), aFileName, Bare);
    if (IsSoftedgeMaskFile(aFileName)) return InFolder(WithSlash(Path_Presets_SoftedgeMask), aFileName, Bare);
    // The colon is taken as the sign of a drive name; "media/clip.mp4" comes back as it is unless
    // AdjustAnyway is set.
    if (!AdjustAnyway && !aFileName.contains(QLatin1Char(':'))) return aFileName;

    const qsizetype TagStart = Name.indexOf(QStringLiteral("[_"));
    // The name was mapped before, perhaps below another folder. What stands ahead of the tag is
    // replaced by the local folder, so "/other/[_D_]/Show/a.mp4" does not get a second tag.
    if (TagStart >= 0 && Name.contains(QStringLiteral("_]"))) return InFolder(Base, aFileName, Name.mid(TagStart));

    // Without a project or its undo manager an undo file falls through and is mapped like any
    // other file.
    if (IsUndoFile(aFileName) && GlobalMediaManager && GlobalMediaManager->MehrSpurProjekt() &&
        GlobalMediaManager->MehrSpurProjekt()->UndoManager()) {
        // The result is not built by InFolder, so its tests on the name are made here.
        if (!StaysInside(Bare)) return Refuse(aFileName, QStringLiteral("it has no file name"));
        if (const QString Why = TooDeepOrLong(Bare); !Why.isEmpty()) return Refuse(aFileName, Why);
        return TUndo_Manager::ChangeToUndoPath(Bare);
    }

    // The folder part with its closing "/", or empty for a bare name; Path + Bare is the whole
    // name again.
    QString Path = Name.left(Name.size() - Bare.size());
    static const QRegularExpression DriveRx(QStringLiteral("^[A-Za-z]:"));
    const QString Drive = DriveRx.match(Path).hasMatch() ? Path.left(2) : QString();
    const QString Tag = DriveTag(Drive);
    if (Path.size() > 1) {
        // A name that already lies in the download folder maps to itself: "/data/p/sub/a.mp4"
        // loses "/data/p/" here and gets it back below.
        if (Path.startsWith(Base, Qt::CaseInsensitive))
            Path.remove(0, Base.size());
        else if (!Drive.isEmpty())
            Path.remove(0, Drive.size() + (Path.size() > Drive.size() && Path.at(Drive.size()) == QLatin1Char('/')));
    }
    // A rooted folder of the server lies below the download folder too.
    while (Path.startsWith(QLatin1Char('/'))) Path.remove(0, 1);
    const QString Result = InFolder(Base, aFileName, Tag + Path + Bare);
    // A refused name has to leave before the next step, or its folders would be created all the
    // same.
    if (Result.isEmpty()) return Result;
    const QString Folder = Base + Tag + Path;
    // Throws when the folder cannot be made, so callers that ask for it must be ready for an
    // exception. Names settled by an earlier rule return before this point and get no folder here.
    if (CreateFolderIfNotExist && !GlobalDirectoryExists(Folder) && !GlobalForceDirectories(Folder))
        throw std::runtime_error(("Could not create directory: \r\n" + Folder).toStdString());
    return Result;
}

// Whatever precedes the tag is dropped: "/data/p/[_D_]/Show/a.mp4" gives "D:/Show/a.mp4". A name
// without a tag comes back unchanged.
QString TZEL_LANConnectionManager::AdjustFileNameFromZELNETPath(const QString& aFileName) {
    const qsizetype A = aFileName.indexOf(QStringLiteral("[_"));
    const qsizetype B = aFileName.indexOf(QStringLiteral("_]"));
    if (A < 0 || A >= B) return aFileName;
    const QString Drive = aFileName.mid(A + 2, B - A - 2) + QLatin1Char(':');
    return Drive + aFileName.mid(B + 2);
}

QString TZEL_LANConnectionManager::ServerFileNameOf(const QString& aFileName) {
    const QString Base = WithSlash(Normalised(Path_ClientProjects));
    const QString Name = Normalised(aFileName);
    // Both sides have forward slashes by now, so a name written with backslashes is recognised
    // too; letter case is ignored.
    if (Base.isEmpty() || !Name.startsWith(Base, Qt::CaseInsensitive)) return aFileName;
    const QString Rest = Name.mid(Base.size());
    // Project files lie flat in the folder: their server names are not kept.
    if (Rest.isEmpty() || !Rest.contains(QLatin1Char('/')) || IsProjectFile(Rest, true)) return aFileName;
    // Only a one-letter tag right at the start counts. The match includes the slash after it,
    // which the ":/" puts back: "[_D_]/Show/a.mp4" gives "D:/Show/a.mp4", and "Volumes/M/a.mp4"
    // without a tag becomes "/Volumes/M/a.mp4".
    static const QRegularExpression TagRx(QStringLiteral("^\\[_([A-Za-z])_\\]/"));
    if (const QRegularExpressionMatch M = TagRx.match(Rest); M.hasMatch())
        return M.captured(1) + QStringLiteral(":/") + Rest.mid(M.capturedLength());
    // A rooted folder of the server.
    return QLatin1Char('/') + Rest;
}

namespace {
// Modified and Size together identify the version of the file that was read. Names are kept as
// written in it, without a folder, so one entry serves whatever AsNamed a caller gives.
struct TSideFilesEntry {
    QDateTime Modified;
    qint64 Size = -1;
    QStringList Names;
};

// The files a shader includes ('#include "name"' outside comments), as
// they stand in it.
QStringList ShaderIncludeNamesIn(QFile& File) {
    QStringList Names;
    // Lives outside the line loop because a block comment may run over several lines.
    bool InComment = false;
    while (!File.atEnd() && Names.size() < 1000) {
        QString Line = QString::fromUtf8(File.readLine());
        // Block comments, then a line comment.
        QString Code;
        for (qsizetype i = 0; i < Line.size(); ++i) {
            if (InComment) {
                if (Line.mid(i, 2) == QStringLiteral("*/")) {
                    InComment = false;
                    ++i;
                }
            } else if (Line.mid(i, 2) == QStringLiteral("/*")) {
                InComment = true;
                ++i;
            } else if (Line.mid(i, 2) == QStringLiteral("//")) {
                break;
            } else {
                Code += Line[i];
            }
        }
        Code = Code.trimmed();
        if (!Code.startsWith(QStringLiteral("#include"))) continue;
        const qsizetype Open = Code.indexOf(QLatin1Char('"'));
        const qsizetype Close = Open < 0 ? -1 : Code.indexOf(QLatin1Char('"'), Open + 1);
        // Includes in angle brackets have no quote and empty quotes give Close = Open + 1, so
        // neither adds a name.
        if (Close > Open + 1) Names << Code.mid(Open + 1, Close - Open - 1);
    }
    return Names;
}

// The names a model, material or shader file gives, as they stand in it.
QStringList SideFileNamesIn(const QString& LocalFile, bool Model, bool Shader) {
    QStringList Names;
    QFile File(LocalFile);
    // Larger files are no model or material text a show would use.
    if (File.size() > qint64(256) * 1024 * 1024 || !File.open(QIODevice::ReadOnly | QIODevice::Text)) return Names;
    if (Shader) return ShaderIncludeNamesIn(File);
    // Entries must be in lower case, as the key is lowered before the look-up; that is how
    // "map_Kd" is found.
    static const QStringList MaterialKeys = {
        QStringLiteral("map_ka"), QStringLiteral("map_kd"),  QStringLiteral("map_ks"),   QStringLiteral("map_ke"),
        QStringLiteral("map_ns"), QStringLiteral("map_d"),   QStringLiteral("map_bump"), QStringLiteral("bump"),
        QStringLiteral("disp"),   QStringLiteral("decal"),   QStringLiteral("refl"),     QStringLiteral("norm"),
        QStringLiteral("map_pr"), QStringLiteral("map_pm"),  QStringLiteral("map_ps"),   QStringLiteral("map_rma"),
        QStringLiteral("map_ao"), QStringLiteral("map_norm")};
    while (!File.atEnd() && Names.size() < 1000) {
        const QString Line = QString::fromUtf8(File.readLine()).trimmed();
        if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype Blank = Line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        // A keyword with nothing behind it names no file.
        if (Blank < 0) continue;
        const QString Key = Line.left(Blank).toLower();
        const QString Rest = Line.mid(Blank).trimmed();
        if (Model) {
            // "mtllib a.mtl b.mtl"
            if (Key == QStringLiteral("mtllib"))
                Names += Rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        } else if (MaterialKeys.contains(Key)) {
            // Options ("-bm 1", "-s 1 1 1") come first; the file name is last.
            const QStringList Parts = Rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (!Parts.isEmpty()) Names += Parts.last();
        }
    }
    return Names;
}
}  // namespace

// Goes one level deep: for a model it gives the material libraries, and their textures take a
// further call with the library itself. Whether the named files exist is not tested.
QStringList TZEL_LANConnectionManager::SideFilesOf(const QString& LocalFile, const QString& AsNamed) {
    const QString Suffix = QFileInfo(LocalFile).suffix().toLower();
    const bool Model = Suffix == QStringLiteral("obj");
    const bool Shader = IsShaderFile(LocalFile);
    if (!Model && !Shader && Suffix != QStringLiteral("mtl")) return {};
    const QFileInfo Info(LocalFile);
    if (!Info.isFile()) return {};
    // Read once per version of the file: the server asks for every request.
    static QMutex CacheLock;
    static QHash<QString, TSideFilesEntry> Cache;
    QStringList Names;
    {
        // The lock is held while the file is read, so a second caller waits and then finds the
        // entry instead of reading the file again.
        QMutexLocker L(&CacheLock);
        auto It = Cache.find(Info.absoluteFilePath());
        if (It != Cache.end() && It->Modified == Info.lastModified() && It->Size == Info.size())
            Names = It->Names;
        else {
            Names = SideFileNamesIn(LocalFile, Model, Shader);
            // Keeps the cache from growing without end. Clearing makes the iterator It invalid, so
            // it must not be used from here on.
            if (Cache.size() > 2000) Cache.clear();
            Cache.insert(Info.absoluteFilePath(), {Info.lastModified(), Info.size(), Names});
        }
    }
    const QString Owner = Normalised(AsNamed);
    const qsizetype Slash = Owner.lastIndexOf(QLatin1Char('/'));
    // Keeps the closing "/", so names can be appended directly: "car.mtl" named by
    // "D:\Show\car.obj" becomes "D:/Show/car.mtl".
    const QString Folder = Slash < 0 ? QString() : Owner.left(Slash + 1);
    QStringList Result;
    for (QString Name : Names) {
        Name = Normalised(Name);
        // Beside the owner or below it, never elsewhere.
        if (Name.startsWith(QLatin1Char('/')) || Name.contains(QLatin1Char(':')) || !StaysInside(Name)) continue;
        const QString Side = Folder + Name;
        // Names that differ only in letter case count as one file, and the first spelling is kept.
        if (!Result.contains(Side, Qt::CaseInsensitive)) Result << Side;
    }
    return Result;
}
