/*
 * Links file types to the program through freedesktop files in the user's folders, and keeps a
 * registry queue of commands to open. Linking writes a MIME package, then a desktop entry with its
 * icon, and then makes that entry the default application; unlinking first checks that the package
 * names our ProgID. Each queue or value operation and each public link operation runs inside a
 * TSyncScope, which holds the manager's mutex and sets the root key of the one shared registry
 * object. Scopes nest, so a method may call another one while it holds the mutex.
 */
#include "foundation/GlobalRegistry_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <mutex>

// First part of each ProgID. Packages written under another prefix no longer compare equal, so
// they count as not linked and are not removed.
QString ProgIDPrefix;
TGlobalRegistryManager* GlobalRegistryManager = nullptr;

namespace {

const QString kTarvix2Key = QStringLiteral("\\Software\\ZEL Team Drommel\\");
const QString kQueueKey = kTarvix2Key + QStringLiteral("Tarvix2_FilesToOpen");
const QString kGlobal = QStringLiteral("Global");
const QString kMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kProgIDNamespace = QStringLiteral("urn:x-zel-team-drommel:file-association");
// What a failed association lacks here: writing into the user's data folder.
const QString kAdminHint = QStringLiteral(" --> Needs write access to the user's data folder???...");

void logRegistryGlobal(const QString& Text) { GlobalApplicationHintText(Text, true, kGlobal); }

QString userDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

// Characters a file name of the association may hold; others become "_".
QString safeFileName(const QString& Name) {
    QString safe;
    for (const QChar c : Name) {
        // Plain ASCII ranges, so accented letters are replaced too. Separators become "_" and
        // cannot add a folder level: "A\B c" gives "A_B_c".
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                        c == u'_' || c == u'-';
        safe += ok ? c : QLatin1Char('_');
    }
    return safe;
}

// Text of a desktop-entry string value (backslash escapes of the format).
QString desktopEscape(const QString& Text) {
    QString out;
    for (const QChar c : Text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString desktopUnescape(const QString& Text) {
    QString out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (Text[i] != u'\\' || i + 1 == Text.size()) {
            out += Text[i];
            continue;
        }
        const QChar n = Text[++i];
        // Reverses desktopEscape and also reads "\s" as a blank. For other characters just the
        // backslash is dropped, which turns a double backslash into one.
        out += n == u's'   ? QChar(u' ')
               : n == u'n' ? QChar(u'\n')
               : n == u't' ? QChar(u'\t')
               : n == u'r' ? QChar(u'\r')
                           : n;
    }
    return out;
}

// The program path as one argument of a desktop entry's Exec key: quoted
// when it holds a reserved character, so that blanks or shell characters in
// it never split or change the command; a plain path stays bare, as tools
// that look the program up (xdg-mime) read the first word as it stands.
QString quotedExecProgram(const QString& Path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`%=");
    // An empty path is not plain: it becomes a pair of quotes, so the file argument cannot slip
    // into the place of the program.
    bool plain = !Path.isEmpty();
    for (const QChar c : Path) plain = plain && !reserved.contains(c) && c.isPrint();
    if (plain) return Path;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : Path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QLatin1Char('\\');
        // A percent sign starts a field code in Exec and is doubled to stand for itself: /opt/a
        // b/100% becomes "/opt/a b/100%%", quotes included.
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    return quoted + QLatin1Char('"');
}

QString programFilePath() { return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString(); }

// Unchanged and Written are both successes; they are kept apart so that the desktop's caches are
// rebuilt only after a real change.
enum class TWriteResult { Unchanged, Written, Failed };

// Writes the file through a temporary file unless it already holds Data.
TWriteResult writeFileIfChanged(const QString& Path, const QByteArray& Data) {
    QFile current(Path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == Data) return TWriteResult::Unchanged;
    if (!QDir().mkpath(QFileInfo(Path).absolutePath())) return TWriteResult::Failed;
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) return TWriteResult::Failed;
    // The result needs no check here: QSaveFile remembers a failed write, commit then answers
    // false and the old file stays in place.
    file.write(Data);
    return file.commit() ? TWriteResult::Written : TWriteResult::Failed;
}

// The ProgID named in a type's MIME package (empty when there is none).
QString readPackageProgID(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QXmlStreamReader xml(&file);
    // A parse error also ends the loop, so a damaged package reads as one without a ProgID and is
    // treated as not ours.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == kProgIDNamespace && xml.name() == QLatin1String("progid"))
            return xml.readElementText();
    }
    return QString();
}

// Builds the MIME package of one type. Besides the type and its name pattern it carries the ProgID
// in a namespace of its own; readPackageProgID finds it there, and that is how a later run knows
// whose package it is.
QByteArray packageXml(const QString& ProgID, const TFileTypeDescr& Type) {
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Both namespaces are declared ahead of the first element so that they are written on the root
    // element.
    xml.writeDefaultNamespace(kMimeNamespace);
    xml.writeNamespace(kProgIDNamespace, QStringLiteral("zel"));
    xml.writeStartElement(kMimeNamespace, QStringLiteral("mime-info"));
    xml.writeStartElement(kMimeNamespace, QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), AssociationMimeType(ProgID));
    xml.writeTextElement(kMimeNamespace, QStringLiteral("comment"), Type.Descr);
    xml.writeEmptyElement(kMimeNamespace, QStringLiteral("glob"));
    // The star is put straight before the ending, so ".abc" gives the pattern "*.abc"; the ending
    // has to bring its own dot.
    xml.writeAttribute(QStringLiteral("pattern"), QLatin1Char('*') + Type.Ending);
    xml.writeTextElement(kProgIDNamespace, QStringLiteral("progid"), ProgID);
    // Also closes the two elements still open, mime-type and mime-info.
    xml.writeEndDocument();
    return data;
}

// The theme name of a type's installed icon.
QString themeIconName(const TFileTypeDescr& Type) {
    // The prefix keeps the icon from replacing one of the theme's own: "Wave One" becomes
    // "zel-wave_one".
    return QStringLiteral("zel-") + safeFileName(Type.Icon_Name.toLower());
}

// Installs the type's icon from the program's resources; its theme name, or
// the icon's own name when the program has no such resource.
QString installTypeIcon(const TFileTypeDescr& Type) {
    if (Type.Icon_Name.isEmpty()) return QString();
    // PNG is tried first. If it is missing or InstallAssociationIcon turns it down, for instance
    // because it is not square, the SVG gets its chance.
    for (const char* suffix : {".png", ".svg"}) {
        const QString source = QStringLiteral(":/icons/") + Type.Icon_Name + QLatin1String(suffix);
        if (QFile::exists(source) && !InstallAssociationIcon(source, themeIconName(Type)).isEmpty())
            return themeIconName(Type);
    }
    return Type.Icon_Name;
}

// Builds the text of the desktop entry. It also has a side effect: the type's icon is installed on
// the way, even if the caller then finds the entry unchanged.
QByteArray desktopEntry(const QString& ProgID, const TFileTypeDescr& Type) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + desktopEscape(Type.Descr) + QLatin1Char('\n');
    if (const QString icon = installTypeIcon(Type); !icon.isEmpty())
        text += QStringLiteral("Icon=") + desktopEscape(icon) + QLatin1Char('\n');
    // Two layers of escaping meet here. AssociationOpenCommand quotes the path as an argument,
    // then desktopEscape doubles the backslashes of that quoting because Exec is itself a string
    // value: a "$" in the path is stored with two backslashes before it.
    text += QStringLiteral("Exec=") + desktopEscape(AssociationOpenCommand(programFilePath())) + QLatin1Char('\n');
    text += QStringLiteral("MimeType=") + AssociationMimeType(ProgID) + QStringLiteral(";\nNoDisplay=true\n");
    return text.toUtf8();
}

// The open command of a desktop entry (its Exec value), empty when none.
QString readDesktopExec(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Takes the first Exec line without looking at groups, which suits the entries written by
        // desktopEntry as they have just one group.
        if (line.startsWith(QLatin1String("Exec="))) return desktopUnescape(line.mid(5));
    }
    return QString();
}

// The desktop reads associations from caches built from the files of a
// folder ("update-mime-database" for "mime", "update-desktop-database" for
// "applications"); a tool that is not installed is skipped.
void updateAssociationCache(const QString& Tool, const QString& Folder) {
    const QString program = QStandardPaths::findExecutable(Tool);
    if (program.isEmpty()) return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {userDataFolder() + QLatin1Char('/') + Folder});
    // Five seconds at most. This is also false when the tool could not be started; kill then does
    // nothing. After a time-out the second wait lets the killed process end before QProcess is
    // destroyed.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// The user's default application for the type's MIME type: through
// xdg-mime (an argument list, never a shell), else written directly.
void makeDefaultApplication(const QString& ProgID) {
    const QString mime = AssociationMimeType(ProgID);
    const QString id = AssociationDesktopFileID(ProgID);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!tool.isEmpty()) {
        QProcess process;
        // The tool writes the user's lists only: the data and configuration
        // folders are handed over as this program sees them, and without a
        // KDE session marker it writes no KDE-specific file elsewhere.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), userDataFolder());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        environment.remove(QStringLiteral("KDE_SESSION_VERSION"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(tool, {QStringLiteral("default"), id, mime});
        // Only a normal end with exit code 0 counts as done. Everything else, a time-out or a
        // failed start included, goes on to the direct write below.
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return;
        // Still running means the wait timed out. The tool is ended first so that it does not
        // write the same list while this program does.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        logRegistryGlobal(QStringLiteral("xdg-mime default ") + id + QLatin1Char(' ') + mime +
                          QStringLiteral(" failed; writing the default application directly"));
    }
    if (!SetMimeAppsDefault(UserMimeAppsListPath(), mime, id))
        logRegistryGlobal(QStringLiteral("Could not make ") + id + QStringLiteral(" the default application of ") +
                          mime + QStringLiteral(" [") + UserMimeAppsListPath() + QLatin1Char(']') + kAdminHint);
}

void mimeFilesChanged() { updateAssociationCache(QStringLiteral("update-mime-database"), QStringLiteral("mime")); }

void desktopFilesChanged() {
    updateAssociationCache(QStringLiteral("update-desktop-database"), QStringLiteral("applications"));
}

}  // namespace

// The name depends on the ending alone, so two ProgIDs for one ending share a file; the ProgID
// inside tells which of them owns it. ".abc" gives mime/packages/zel-filetype.abc.xml.
QString AssociationExtensionFile(const QString& Ending) {
    return userDataFolder() + QStringLiteral("/mime/packages/zel-filetype") + safeFileName(Ending) +
           QStringLiteral(".xml");
}

// Splits the ProgID at its last backslash into folder and file: "P\.abc" gives
// applications/P/abc.desktop. The leading dot is removed because the file would otherwise be
// hidden.
QString AssociationProgIDFile(const QString& ProgID) {
    const qsizetype slash = ProgID.lastIndexOf(QLatin1Char('\\'));
    QString name = ProgID.mid(slash + 1);
    if (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    // Without a backslash slash is -1, and left(-1) would return the whole text; the limit of 0
    // gives an empty folder instead, and cleanPath removes the double separator that results.
    return QDir::cleanPath(userDataFolder() + QStringLiteral("/applications/") +
                           safeFileName(ProgID.left(std::max<qsizetype>(slash, 0))) + QLatin1Char('/') +
                           safeFileName(name) + QStringLiteral(".desktop"));
}

QString AssociationOpenCommand(const QString& ProgramPath) {
    // The field code stands outside the quotes because it is not to be used within a quoted
    // argument; it is replaced by a single file name.
    return quotedExecProgram(ProgramPath) + QStringLiteral(" %f");
}

// The ID is the path below the applications folder with "-" for each separator, as the desktop
// entry standard defines it: P/abc.desktop becomes "P-abc.desktop". It has to follow
// AssociationProgIDFile, or the default would point to no entry.
QString AssociationDesktopFileID(const QString& ProgID) {
    const QString applications = QDir::cleanPath(userDataFolder() + QStringLiteral("/applications"));
    return QDir(applications)
        .relativeFilePath(AssociationProgIDFile(ProgID))
        .replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString UserMimeAppsListPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

// Edits the user's list line by line so that foreign groups, comments and entries survive. A
// DesktopFileID sets the default for MimeType; an empty one removes it, provided that Only is its
// sole value. True also means that nothing had to change.
bool SetMimeAppsDefault(const QString& ListPath, const QString& MimeType, const QString& DesktopFileID,
                        const QString& Only) {
    QStringList lines;
    QFile current(ListPath);
    if (current.exists()) {
        // A list that exists but cannot be read must not be taken for an empty one, since saving
        // would then wipe the user's entries.
        if (!current.open(QIODevice::ReadOnly)) return false;
        lines = QString::fromUtf8(current.readAll()).split(QLatin1Char('\n'));
        current.close();
        // The final line end leaves an empty last element. It is dropped because saving adds a
        // line end again; otherwise each save would add a blank line.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    }
    const QString group = QStringLiteral("[Default Applications]");
    const QString key = MimeType + QLatin1Char('=');
    qsizetype start = -1;
    qsizetype end = lines.size();
    // Finds the first group of that name; its entries lie between start and end, where end is the
    // next group header or the end of the list.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (start < 0 && line == group) {
            start = i;
        } else if (start >= 0 && line.startsWith(QLatin1Char('['))) {
            end = i;
            break;
        }
    }
    const QString entry = key + DesktopFileID + QLatin1Char(';');
    bool changed = false;
    if (start >= 0) {
        qsizetype found = -1;
        // The key includes the "=", so "application/x-p" does not match the line of
        // "application/x-pq".
        for (qsizetype i = start + 1; i < end && found < 0; ++i)
            if (lines[i].trimmed().startsWith(key)) found = i;
        if (DesktopFileID.isEmpty()) {
            // Removes only the default this program set.
            if (found >= 0 && lines[found].trimmed().mid(key.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts) ==
                                  QStringList{Only}) {
                lines.removeAt(found);
                changed = true;
            }
        } else if (found >= 0) {
            // The whole line is replaced, including further applications it listed. An identical
            // line leaves changed false and the file untouched.
            changed = lines[found] != entry;
            lines[found] = entry;
        } else {
            // After the group's last entry, before any blank lines that close it.
            qsizetype at = end;
            while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
            // With the header at 0, one entry at 1, a blank line at 2 and the next group at 3, the
            // new entry goes to index 2 and the blank line still separates the groups.
            lines.insert(at, entry);
            changed = true;
        }
    } else if (!DesktopFileID.isEmpty()) {
        // Puts a blank line before the new group, unless the list is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << group << entry;
        changed = true;
    }
    if (!changed) return true;
    if (!QDir().mkpath(QFileInfo(ListPath).absolutePath())) return false;
    QSaveFile file(ListPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file.commit();
}

// Copies an icon into the user's hicolor theme and answers the path written, or an empty string
// when the source is unreadable or not of a supported form. PNG is recognised by its content, SVG
// by its file name.
QString InstallAssociationIcon(const QString& SourceFile, const QString& IconName) {
    QFile source(SourceFile);
    if (IconName.isEmpty() || !source.open(QIODevice::ReadOnly)) return QString();
    const QByteArray data = source.readAll();
    QString size;
    QString suffix;
    // A PNG starts with an 8-byte signature, a 4-byte chunk length and "IHDR", followed by width
    // at 16 and height at 20. Hence at least 24 bytes are needed before be32 may read them.
    if (data.startsWith("\x89PNG\r\n\x1a\n") && data.size() >= 24 && data.mid(12, 4) == "IHDR") {
        const auto be32 = [&](int At) {
            // Each byte goes through uint8_t first, because a signed char of 0x80 or more would
            // fill the upper bits. The bytes 0, 0, 1, 0 give 256.
            return (uint32_t(uint8_t(data[At])) << 24) | (uint32_t(uint8_t(data[At + 1])) << 16) |
                   (uint32_t(uint8_t(data[At + 2])) << 8) | uint32_t(uint8_t(data[At + 3]));
        };
        const uint32_t width = be32(16);
        // The theme folder is named after one edge length, so only square icons of 1 to 1024
        // pixels fit.
        if (width != be32(20) || width == 0 || width > 1024) return QString();
        // One arg call fills both places: 48 gives "48x48".
        size = QStringLiteral("%1x%1").arg(width);
        suffix = QStringLiteral(".png");
    } else if (SourceFile.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        size = QStringLiteral("scalable");
        suffix = QStringLiteral(".svg");
    } else {
        return QString();
    }
    const QString target = userDataFolder() + QStringLiteral("/icons/hicolor/") + size + QStringLiteral("/apps/") +
                           safeFileName(IconName) + suffix;
    return writeFileIfChanged(target, data) == TWriteResult::Failed ? QString() : target;
}

QString AssociationMimeType(const QString& ProgID) {
    QString name;
    for (const QChar c : ProgID.toLower()) {
        // Characters outside this set become "-", so "P\.abc" gives "application/x-p-.abc".
        // ProgIDs that differ only in case share one MIME type, in line with the comparisons
        // below, which ignore case.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || QStringLiteral("!#$&^_.+-").contains(c);
        name += ok ? c : QLatin1Char('-');
    }
    return QStringLiteral("application/x-") + name;
}

// ---------------------------------------------------------------------------
// TGlobalRegistryManager
// ---------------------------------------------------------------------------

// Holds the manager's mutex for one operation and gives it a closed registry
// on the wanted root key.
class TGlobalRegistryManager::TSyncScope {
public:
    // The mutex comes first because FRegistry is shared by all operations. Without it the registry
    // is left alone and the scope tests as false, which each caller has to check before it goes
    // on.
    TSyncScope(TGlobalRegistryManager& Owner, TRegistryRootKey Root) : FOwner(Owner) {
        FLocked = FOwner.TheSyncMutex.Wait(FOwner.FMutexTimeoutMs);
        if (FLocked) FOwner.FRegistry.SetRootKey(Root);
    }
    ~TSyncScope() {
        // A scope that never got the mutex must neither close the key the holder is using nor
        // release the mutex. An inner scope also closes the key when it ends, so an outer one
        // cannot count on a key staying open across such a call.
        if (!FLocked) return;
        FOwner.FRegistry.CloseKey();
        FOwner.TheSyncMutex.Release();
    }
    explicit operator bool() const { return FLocked; }

private:
    TGlobalRegistryManager& FOwner;
    bool FLocked = false;
};

TGlobalRegistryManager::TGlobalRegistryManager(int MutexTimeoutMs)
    : TheSyncMutex(QStringLiteral("ZEL_GlobalRegistryManager_Mutex")), FMutexTimeoutMs(MutexTimeoutMs) {}

TGlobalRegistryManager::~TGlobalRegistryManager() = default;

// A type can be linked when it has an ending, carries the linkable attribute and is not a
// container.
bool TGlobalRegistryManager::IsLinkableFileType(const TFileTypeDescr& AFileTypeDescr) {
    return !AFileTypeDescr.Ending.isEmpty() && AFileTypeDescr.Attributes.Contains(ftaIsLinkable) &&
           !AFileTypeDescr.Attributes.Contains(ftaIsContainer);
}

bool TGlobalRegistryManager::AddCommandToExecute(const QString& ACommandString) {
    if (ACommandString.isEmpty()) return false;
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    if (!sync || !FRegistry.OpenKey(kQueueKey, true)) return false;
    // The process number in the name keeps programs that queue at the same time from overwriting
    // each other's entries.
    const QString prefix = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_');
    // Searches for the lowest free number: with 4711_0 and 4711_1 waiting, process 4711 writes
    // 4711_2. A number freed by a reader is used again.
    int n = 0;
    while (FRegistry.ValueExists(prefix + QString::number(n))) ++n;
    if (!FRegistry.WriteString(prefix + QString::number(n), ACommandString)) return false;
    // Signalled only after the entry is written and while the mutex is held, so a woken reader
    // finds it. Without an event the command is queued all the same and the answer stays true.
    if (const auto event = ApplicationOpenFilesEvent()) event->SetEvent();
    return true;
}

bool TGlobalRegistryManager::GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete) {
    // Tells the two meanings of a false result apart: an empty queue leaves this false, a queue
    // that could not be read or changed sets it.
    FLastQueueReadFailed = false;
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    if (!sync) {
        FLastQueueReadFailed = true;
        return false;
    }
    // The key is not created for reading. Its absence just means that nothing was queued yet,
    // unless the registry reports a failed read.
    if (!FRegistry.OpenKey(kQueueKey, false)) {
        FLastQueueReadFailed = FRegistry.LastReadFailed();
        return false;
    }
    for (const QString& name : FRegistry.GetValueNames()) {
        QString value;
        if (!FRegistry.ReadString(name, value)) {
            logRegistryGlobal(QStringLiteral("GetNextCommandToExecute(): entry '") + name +
                              QStringLiteral("' is no text and stays queued"));
            continue;
        }
        // Deleted before it is handed out: if that fails the command is withheld, as it would
        // otherwise be carried out again at the next call. With OnlyCheckDontDelete the entry
        // stays and the next call finds it again.
        if (!OnlyCheckDontDelete && !FRegistry.DeleteValue(name)) {
            FLastQueueReadFailed = true;
            return false;
        }
        ACommandString = value;
        return true;
    }
    return false;
}

bool TGlobalRegistryManager::TakeNextCommandOrResetSignal(QString& ACommandString, TNamedEvent& Signal) {
    // Held across both the read and the reset. AddCommandToExecute writes and signals under the
    // same mutex, so no command can arrive between finding the queue empty and resetting the
    // event, which would lose its signal.
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    if (!sync) {
        FLastQueueReadFailed = true;
        return false;
    }
    if (GetNextCommandToExecute(ACommandString)) return true;
    // After a failed read commands may still be waiting, so the signal stays set and the reader
    // comes back.
    if (!FLastQueueReadFailed) Signal.ResetEvent();
    return false;
}

bool TGlobalRegistryManager::GetAllCommandsToExecute(QStringList& ACommandStringList) {
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    if (!sync) return false;
    bool taken = false;
    QString command;
    // Ends on an empty queue and on a failure alike. What was taken before that is kept, and the
    // answer is true as soon as there was one; the caller's list is added to, not cleared.
    while (GetNextCommandToExecute(command)) {
        ACommandStringList.append(command);
        taken = true;
    }
    return taken;
}

bool TGlobalRegistryManager::ReadKey(const QString& aKey, const QString& aValueName, QString& ValueContent,
                                     TRegistryRootKey aRootKey) {
    TSyncScope sync(*this, aRootKey);
    return sync && FRegistry.OpenKeyReadOnly(aKey) && FRegistry.ReadString(aValueName, ValueContent);
}

bool TGlobalRegistryManager::ReadValueFromTarvix2Key(const QString& SubKey, const QString& Entry, QString& Value) {
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    if (!sync || !FRegistry.OpenKeyReadOnly(kTarvix2Key + SubKey)) return false;
    // A missing entry is no failure: the answer stays true with an empty Value. False means that
    // the mutex or the key was not to be had.
    if (!FRegistry.ReadString(Entry, Value)) Value.clear();
    return true;
}

bool TGlobalRegistryManager::WriteValueToTarvix2Key(const QString& SubKey, const QString& Entry, const QString& Value) {
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CURRENT_USER);
    return sync && FRegistry.OpenKey(kTarvix2Key + SubKey, true) && FRegistry.WriteString(Entry, Value);
}

// ---- file associations -----------------------------------------------------

QString TGlobalRegistryManager::GetProgID(const TFileTypeDescr& AFileTypeDescr) const {
    // With the prefix "P" and the ending ".abc" this is "P\.abc"; the file names, the MIME type
    // and the desktop ID are all derived from it.
    return ProgIDPrefix + QLatin1Char('\\') + AFileTypeDescr.Ending;
}

bool TGlobalRegistryManager::IsLinkedToApplication(const TFileTypeDescr& AFileTypeDescr) {
    // Cleared before the first return, so both fields describe this call and never an earlier
    // type.
    IsLinkedToApplication_ReadStringValue.clear();
    IsLinkedToApplication_ReadStringValue_OutReaded.clear();
    if (!IsLinkableFileType(AFileTypeDescr)) return false;
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CLASSES_ROOT);
    if (!sync) return false;
    const QString progID = GetProgID(AFileTypeDescr);
    IsLinkedToApplication_ReadStringValue = readPackageProgID(AssociationExtensionFile(AFileTypeDescr.Ending));
    const bool linked = !IsLinkedToApplication_ReadStringValue.isEmpty() &&
                        IsLinkedToApplication_ReadStringValue.compare(progID, Qt::CaseInsensitive) == 0;
    // The stored open command is read only for a type linked to us. It is for the caller's
    // information and does not affect the answer; it is empty when the desktop entry is missing.
    if (linked) IsLinkedToApplication_ReadStringValue_OutReaded = readDesktopExec(AssociationProgIDFile(progID));
    return linked;
}

// Links or unlinks one type, as its LinkedToApplication flag says. True comes only from the
// linking branch once the package is in place; unlinking answers false even when it succeeds.
bool TGlobalRegistryManager::LinkToApplication(const TFileTypeDescr& AFileTypeDescr) {
    if (!IsLinkableFileType(AFileTypeDescr)) return false;
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CLASSES_ROOT);
    if (!sync) return false;
    const QString progID = GetProgID(AFileTypeDescr);
    const QString extensionFile = AssociationExtensionFile(AFileTypeDescr.Ending);
    const QString descr = QStringLiteral("LinkToApplication('") + AFileTypeDescr.Descr + QStringLiteral("')");

    if (AFileTypeDescr.LinkedToApplication) {
        const TWriteResult written = writeFileIfChanged(extensionFile, packageXml(progID, AFileTypeDescr));
        if (written == TWriteResult::Failed) {
            logRegistryGlobal(descr + QStringLiteral(" FAILED: Could not open/create association file['") +
                              extensionFile + QStringLiteral("']") + kAdminHint);
            return false;
        }
        if (written == TWriteResult::Written) mimeFilesChanged();
        // The default application refers to the desktop entry by its ID, so it is set only when
        // that file is in place. It is set again even if no file changed, which brings back a
        // default that was altered meanwhile.
        if (UpdateLinkToApplicationKey(progID, AFileTypeDescr)) makeDefaultApplication(progID);
        return true;
    }

    // Another ProgID may own the package of this ending, and a missing package reads as empty; in
    // both cases nothing is touched.
    if (readPackageProgID(extensionFile).compare(progID, Qt::CaseInsensitive) != 0) return false;  // not ours
    QFile extension(extensionFile);
    // The package goes first because it is the mark of ownership. If it cannot be deleted, the
    // default and the desktop entry stay as they are and the call can be repeated.
    if (!extension.remove()) {
        logRegistryGlobal(descr + QStringLiteral(" EXCEPTION (") + extension.errorString() +
                          QStringLiteral("): Could not delete association file[") + extensionFile + QLatin1Char(']') +
                          kAdminHint);
        return false;
    }
    mimeFilesChanged();
    // Our own ID is passed as the only value that may be removed, so another application the user
    // has chosen stays the default.
    SetMimeAppsDefault(UserMimeAppsListPath(), AssociationMimeType(progID), QString(),
                       AssociationDesktopFileID(progID));
    // False when there was no such file, in which case the cache needs no update.
    if (DeleteProgIDKeys(progID)) desktopFilesChanged();
    return false;
}

bool TGlobalRegistryManager::UpdateLinkToApplicationKey(const QString& ProgID, const TFileTypeDescr& AFileTypeDescr) {
    const TWriteResult written =
        writeFileIfChanged(AssociationProgIDFile(ProgID), desktopEntry(ProgID, AFileTypeDescr));
    if (written == TWriteResult::Failed) {
        logRegistryGlobal(QStringLiteral("UpdateLinkToApplicationKey.OpenRegKey('") + AFileTypeDescr.Descr +
                          QStringLiteral("') FAILED: Could not open/create association file['") +
                          AssociationProgIDFile(ProgID) + QStringLiteral("']") + kAdminHint);
        return false;
    }
    if (written == TWriteResult::Written) desktopFilesChanged();
    return true;
}

bool TGlobalRegistryManager::DeleteProgIDKeys(const QString& ProgID) {
    return QFile::remove(AssociationProgIDFile(ProgID));
}

bool TGlobalRegistryManager::LinkToApplication_Tarvix2_CompatibleFileTypes(bool OnlyUnlinkOthers) {
    // Keeps the mutex for the whole table, so no other holder gets in between two types;
    // LinkToApplication takes it again inside.
    TSyncScope sync(*this, TRegistryRootKey::HKEY_CLASSES_ROOT);
    if (!sync) return false;
    for (const TFileTypeDescr& type : FileTypeTable)
        if (IsLinkableFileType(type) && type.LinkedToApplication != OnlyUnlinkOthers) LinkToApplication(type);
    return true;
}

// ---------------------------------------------------------------------------
// Program-wide instance
// ---------------------------------------------------------------------------

namespace {
// Covers creating and freeing only; users of the pointer have to keep their calls between the two.
std::mutex g_instanceLock;
}

void CreateGlobalRegistryManager() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // A second call keeps the existing manager.
    if (!GlobalRegistryManager) GlobalRegistryManager = new TGlobalRegistryManager();
}

void FreeGlobalRegistryManager() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete GlobalRegistryManager;
    // Reset so that a repeated free does nothing and a later create makes a new manager.
    GlobalRegistryManager = nullptr;
}

void GlobalRegistry_Manager_UnitInitialization() {
    // The manager exists only if the startup manager agrees, so GlobalRegistryManager can stay
    // null.
    if (StartupManager_Startup(QStringLiteral("GlobalRegistry_Manager"))) CreateGlobalRegistryManager();
}

void GlobalRegistry_Manager_UnitFinalization() {
    // The manager is freed before its unit is reported as shut down, the reverse of the order at
    // startup.
    if (StartupManager_IsFirstInstance()) FreeGlobalRegistryManager();
    StartupManager_Shutdown(QStringLiteral("GlobalRegistry_Manager"));
    ProgIDPrefix.clear();
}
