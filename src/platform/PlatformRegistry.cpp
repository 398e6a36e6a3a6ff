/*
 * Stores trees of keys and string values as JSON files for two root keys and reads the third root
 * from an INI-style file into the same tree form. OpenKey loads the whole tree as a snapshot, and
 * the getters look the open path up in it without going back to disk. Changes to values and keys
 * pass through Modify, which locks the hive, reads it afresh, lets a callback edit the tree,
 * writes it back and swaps the snapshot. The open key is kept as a path, not a pointer, because
 * each swap frees the old tree. Values can be used only after a successful OpenKey; KeyExists and
 * DeleteKey work without one.
 */
#include "platform/PlatformRegistry.h"

#include "platform/DataRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace {

using TKey = TPlatformRegistry::TKey;

const QString kName = QStringLiteral("Name");
const QString kValues = QStringLiteral("Values");
const QString kKeys = QStringLiteral("Keys");
const QString kType = QStringLiteral("Type");
const QString kData = QStringLiteral("Data");
const QString kString = QStringLiteral("String");
const QString kRoot = QStringLiteral("Root");

// The single rule for matching names: key lookup, value lookup and the subtree test in DeleteKey
// use it, so they cannot disagree about what counts as the same name.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Empty parts are dropped, so "\A\\B\" and "A\B" both give A, B. An empty text or a lone "\" gives
// an empty list, which stands for the root key itself.
QStringList splitKeyPath(const QString& Key) { return Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

QString joinKeyPath(const QStringList& Path) { return QStringLiteral("\\") + Path.join(QLatin1Char('\\')); }

// The first match wins: if a hive holds two value names that differ only in case, the later one
// cannot be reached by name while the earlier one is there.
qsizetype indexOfValue(const TKey& Key, const QString& Name) {
    for (qsizetype i = 0; i < Key.Values.size(); ++i)
        if (sameName(Key.Values[i].value(kName).toString(), Name)) return i;
    return -1;
}

qsizetype indexOfSubKey(const TKey& Key, const QString& Name) {
    for (qsizetype i = 0; i < Key.SubKeys.size(); ++i)
        if (sameName(Key.SubKeys[i].Name, Name)) return i;
    return -1;
}

// ---- hive file <-> tree ----------------------------------------------------

bool keyFromJson(const QJsonObject& Json, TKey& Key) {
    const QJsonValue values = Json.value(kValues);
    const QJsonValue keys = Json.value(kKeys);
    // Missing members are accepted and read as empty, which the root relies on because it is
    // stored without a name. A member of the wrong type fails the read.
    if (!Json.value(kName).isString() && !Json.value(kName).isUndefined()) return false;
    if (!(values.isArray() || values.isUndefined()) || !(keys.isArray() || keys.isUndefined())) return false;
    Key.Name = Json.value(kName).toString();
    for (const QJsonValue& v : values.toArray()) {
        // One bad entry at any depth fails the whole tree. Key may then be half filled, so the
        // caller has to discard it, as readHive does.
        if (!v.isObject() || !v.toObject().value(kName).isString()) return false;
        Key.Values.append(v.toObject());
    }
    for (const QJsonValue& k : keys.toArray()) {
        TKey sub;
        if (!k.isObject() || !keyFromJson(k.toObject(), sub)) return false;
        Key.SubKeys.append(std::move(sub));
    }
    return true;
}

// Values and sub keys go into arrays because a QJsonObject sorts its members by name, which would
// lose the order of creation. The recursion passes false, so the name is left out at the top only.
QJsonObject keyToJson(const TKey& Key, bool IsRoot) {
    QJsonObject json;
    if (!IsRoot) json.insert(kName, Key.Name);
    QJsonArray values;
    for (const QJsonObject& v : Key.Values) values.append(v);
    QJsonArray keys;
    for (const TKey& k : Key.SubKeys) keys.append(keyToJson(k, false));
    json.insert(kValues, values);
    json.insert(kKeys, keys);
    return json;
}

// Root is never null when a read returns, so callers use it without a check. For a hive, Damaged
// tells a file that could not be read or parsed from one that does not exist; both give an empty
// tree.
struct THiveRead {
    std::unique_ptr<TKey> Root = std::make_unique<TKey>();
    bool Damaged = false;
};

// The machine-wide settings file (see the header) as a hive; a missing file
// is an empty one.
THiveRead readMachineSettings(const QString& Path) {
    THiveRead result;
    QFile file(Path);
    if (!file.exists()) return result;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "Registry: cannot read the machine-wide settings" << Path << ":" << file.errorString();
        return result;
    }
    // Stays null until the first "[...]" line, so values above it belong to no key and are
    // skipped.
    TKey* key = nullptr;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each section walks down from the root again: "[A\C]" after "[A\B]" finds the
            // existing A and adds C beside B. Starting over also drops the old pointer, which a
            // growing list may have made invalid.
            key = result.Root.get();
            for (const QString& name : splitKeyPath(line.mid(1, line.size() - 2).trimmed())) {
                qsizetype i = indexOfSubKey(*key, name);
                if (i < 0) {
                    key->SubKeys.append(TKey{name, {}, {}});
                    i = key->SubKeys.size() - 1;
                }
                key = &key->SubKeys[i];
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without "=" or starting with it are skipped, so the default value must be spelled
        // "@". Only the first "=" splits: "a=b=c" gives the value a the text "b=c".
        if (!key || equals <= 0) continue;
        QString name = line.left(equals).trimmed();
        if (name == QLatin1String("@")) name.clear();
        if (indexOfValue(*key, name) >= 0) continue;  // the first one counts
        QJsonObject value;
        value.insert(kName, name);
        value.insert(kType, kString);
        value.insert(kData, line.mid(equals + 1).trimmed());
        key->Values.append(value);
    }
    return result;
}

THiveRead readHive(const QString& Path) {
    THiveRead result;
    QFile file(Path);
    // A hive that was never written is a normal empty one and not damage, so Modify has nothing to
    // move aside.
    if (!file.exists()) return result;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Registry: cannot read" << Path << ":" << file.errorString();
        result.Damaged = true;
        return result;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(kRoot).isObject() ||
        !keyFromJson(doc.object().value(kRoot).toObject(), *result.Root)) {
        qWarning().noquote() << "Registry: hive" << Path << "is damaged and reads as empty"
                             << (error.error != QJsonParseError::NoError ? error.errorString() : QString());
        // keyFromJson may have filled part of the tree before it failed; a fresh root keeps such a
        // fragment from being shown or written back.
        result.Root = std::make_unique<TKey>();
        result.Damaged = true;
    }
    return result;
}

bool writeHive(const QString& Path, const TKey& Root) {
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Registry: cannot write" << Path << ":" << file.errorString();
        return false;
    }
    QJsonObject doc;
    doc.insert(kRoot, keyToJson(Root, true));
    file.write(QJsonDocument(doc).toJson(QJsonDocument::Indented));
    // The result of write() needs no check of its own: QSaveFile remembers a write error and
    // commit() then fails, leaving the existing hive in place.
    if (!file.commit()) {
        qWarning().noquote() << "Registry: cannot write" << Path << ":" << file.errorString();
        return false;
    }
    return true;
}

// Exclusive lock of one hive for a read-modify-write, across threads and
// processes (each lock opens its own file description).
class THiveLock {
public:
    explicit THiveLock(const QString& HivePath) {
        // The lock sits on a file beside the hive because writeHive replaces the hive by renaming.
        // A lock on the hive itself would stay with the replaced file, and the next process would
        // lock the new one at the same time. O_CLOEXEC keeps programs started meanwhile from
        // inheriting the descriptor and with it the lock.
        FFile = ::open(QFile::encodeName(HivePath + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                       0600);
        if (FFile < 0) return;
        int rc;
        // LOCK_EX waits until the other holder is done; a signal can interrupt the wait, which is
        // then simply started again.
        do {
            rc = ::flock(FFile, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        FLocked = rc == 0;
    }
    ~THiveLock() {
        // Closing the descriptor also gives up the lock. The lock file itself stays, so that all
        // users keep locking the same one.
        if (FFile >= 0) ::close(FFile);
    }
    bool Locked() const { return FLocked; }

private:
    int FFile = -1;
    bool FLocked = false;
};

// Reads without taking the lock. For a hive that is enough, since a writer swaps in a complete
// file and a reader gets either the old or the new one.
THiveRead readRoot(TRegistryRootKey Root) {
    const QString path = PlatformRegistryHivePath(Root);
    return Root == TRegistryRootKey::HKEY_LOCAL_MACHINE ? readMachineSettings(path) : readHive(path);
}

QString rootFileName(TRegistryRootKey Root) {
    switch (Root) {
        case TRegistryRootKey::HKEY_CLASSES_ROOT:
            return QStringLiteral("HKEY_CLASSES_ROOT.hive");
        case TRegistryRootKey::HKEY_LOCAL_MACHINE:
            return QStringLiteral("HKEY_LOCAL_MACHINE.hive");
        case TRegistryRootKey::HKEY_CURRENT_USER:
            break;
    }
    return QStringLiteral("HKEY_CURRENT_USER.hive");
}

}  // namespace

QString PlatformRegistryFolder() {
    const QString folder = PlatformSettingsRoot() + QStringLiteral("Registry/");
    if (!QDir(folder).exists()) QDir().mkpath(folder);
    // Applied on every call and not just after mkpath, so a folder that already existed with wider
    // access is narrowed as well.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString PlatformRegistryHivePath(TRegistryRootKey Root) {
    if (Root == TRegistryRootKey::HKEY_LOCAL_MACHINE) return PlatformMachineSettingsPath();
    return PlatformRegistryFolder() + rootFileName(Root);
}

QStringList PlatformSystemConfigFolders() {
    QStringList folders;
    // Relative entries are ignored and cleanPath removes a trailing "/": "etc:/opt/x/" gives just
    // "/opt/x". The caller can then append a name that begins with "/".
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
    if (folders.isEmpty()) folders << QStringLiteral("/etc/xdg");
    return folders;
}

QString PlatformMachineSettingsPath() {
    const QString name = QStringLiteral("/mirevo/machine.ini");
    const QStringList folders = PlatformSystemConfigFolders();
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + name)) return folder + name;
    // first() is valid here because PlatformSystemConfigFolders never returns an empty list.
    return folders.first() + name;
}

// ---------------------------------------------------------------------------
// TPlatformRegistry
// ---------------------------------------------------------------------------

TPlatformRegistry::TPlatformRegistry(TRegistryRootKey Root) : FRootKey(Root) {}

TPlatformRegistry::~TPlatformRegistry() = default;

void TPlatformRegistry::SetRootKey(TRegistryRootKey Root) {
    CloseKey();
    FRootKey = Root;
}

// Walks down one name at a time; an empty Path returns Root itself. With Create, the missing tail
// is added: for "A\B\C" with only A stored, B and C are appended. The result points into the tree,
// so it must not be kept across a change to the lists above it or a new snapshot.
TKey* TPlatformRegistry::FindKey(TKey& Root, const QStringList& Path, bool Create) const {
    TKey* key = &Root;
    for (const QString& name : Path) {
        qsizetype i = indexOfSubKey(*key, name);
        if (i < 0) {
            if (!Create) return nullptr;
            key->SubKeys.append(TKey{name, {}, {}});
            i = key->SubKeys.size() - 1;
        }
        key = &key->SubKeys[i];
    }
    return key;
}

// Searches the snapshot on each call. The result is null when no key is open, and also when a
// refreshed snapshot no longer has the path because another process deleted the key; the getters
// then report nothing.
const TKey* TPlatformRegistry::CurrentKey() const {
    if (!FHasCurrentKey || !FSnapshot) return nullptr;
    return FindKey(*FSnapshot, FCurrentPath, false);
}

template <typename TChange>
bool TPlatformRegistry::Modify(TChange Change) {
    const QString path = PlatformRegistryHivePath(FRootKey);
    if (FRootKey == TRegistryRootKey::HKEY_LOCAL_MACHINE) {
        qWarning().noquote() << "Registry: the machine-wide settings" << path
                             << "are changed by the administrator only";
        return false;
    }
    // The lock must be taken before the read and kept until the write is done. Otherwise two
    // processes could start from the same state and the later write would undo the earlier one.
    THiveLock lock(path);
    if (!lock.Locked()) {
        qWarning().noquote() << "Registry: cannot lock" << path;
        return false;
    }
    THiveRead hive = readHive(path);
    // Moving the file comes before any edit, and a failed move ends the call, so damaged data is
    // never overwritten. It happens even if Change then finds nothing to do.
    if (hive.Damaged && QFile::exists(path)) {
        const QString aside = path + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        if (!QFile::rename(path, aside)) {
            qWarning().noquote() << "Registry: damaged hive" << path << "could not be moved aside; nothing written";
            return false;
        }
        qWarning().noquote() << "Registry: damaged hive kept as" << aside;
    }
    // False from Change means there is nothing to write. The fresh tree still becomes the
    // snapshot, so the getters see what other processes have stored since.
    if (!Change(*hive.Root)) {
        FSnapshot = std::move(hive.Root);
        return false;
    }
    // A failed write keeps the old snapshot, so the getters do not show a change that never
    // reached the disk.
    if (!writeHive(path, *hive.Root)) return false;
    FSnapshot = std::move(hive.Root);
    return true;
}

bool TPlatformRegistry::OpenKey(const QString& Key, bool CanCreate) {
    // Closing first means that a failed open leaves no key open, not the previous one.
    CloseKey();
    const QStringList path = splitKeyPath(Key);
    THiveRead hive = readRoot(FRootKey);
    FLastReadFailed = hive.Damaged;
    FSnapshot = std::move(hive.Root);
    if (!FindKey(*FSnapshot, path, false)) {
        // The tree read above came without the lock and may be out of date. Modify reads again
        // under the lock, and FindKey adds only the parts still missing, so a key made by another
        // process in between is used as it is.
        if (!CanCreate || !Modify([&](TKey& root) { return FindKey(root, path, true) != nullptr; })) {
            CloseKey();
            return false;
        }
    }
    FCurrentPath = path;
    FHasCurrentKey = true;
    FReadOnly = false;
    return true;
}

bool TPlatformRegistry::OpenKeyReadOnly(const QString& Key) {
    if (!OpenKey(Key, false)) return false;
    // Has to follow OpenKey, which resets the flag.
    FReadOnly = true;
    return true;
}

void TPlatformRegistry::CloseKey() {
    FHasCurrentKey = false;
    FReadOnly = false;
    FCurrentPath.clear();
    FSnapshot.reset();
}

QString TPlatformRegistry::CurrentPath() const { return FHasCurrentKey ? joinKeyPath(FCurrentPath) : QString(); }

bool TPlatformRegistry::KeyExists(const QString& Key) {
    // Reads from disk into a local tree, so the open key and its snapshot stay as they are. The
    // path starts at the root even while a key is open.
    THiveRead hive = readRoot(FRootKey);
    return FindKey(*hive.Root, splitKeyPath(Key), false) != nullptr;
}

bool TPlatformRegistry::DeleteKey(const QString& Key) {
    const QStringList path = splitKeyPath(Key);
    // An empty path means the root key, which cannot be deleted.
    if (path.isEmpty()) return false;
    const QStringList current = FCurrentPath;
    const bool hadKey = FHasCurrentKey;
    const bool readOnly = FReadOnly;
    const bool ok = Modify([&](TKey& root) {
        // The parent is needed because removal works on its list. For a path of one name the
        // shortened path is empty and the parent is the root.
        TKey* parent = FindKey(root, path.mid(0, path.size() - 1), false);
        const qsizetype i = parent ? indexOfSubKey(*parent, path.last()) : -1;
        if (i < 0) return false;
        parent->SubKeys.removeAt(i);
        return true;
    });
    // The open key survives unless it lay inside the deleted subtree.
    bool inside = hadKey && current.size() >= path.size();
    // Compares the open path with the deleted one name by name. When "\A\B" is deleted, an open
    // "\a\b\C" counts as inside, while "\A" is shorter and "\A\D" differs, so both stay open.
    for (qsizetype i = 0; inside && i < path.size(); ++i) inside = sameName(current[i], path[i]);
    // Without an open key, CloseKey drops the snapshot that Modify has just set.
    if (!hadKey || inside) {
        CloseKey();
    } else {
        FCurrentPath = current;
        FHasCurrentKey = true;
        FReadOnly = readOnly;
    }
    return ok;
}

QStringList TPlatformRegistry::GetValueNames() const {
    QStringList names;
    if (const TKey* key = CurrentKey())
        for (const QJsonObject& v : key->Values) names.append(v.value(kName).toString());
    return names;
}

QStringList TPlatformRegistry::GetKeyNames() const {
    QStringList names;
    if (const TKey* key = CurrentKey())
        for (const TKey& k : key->SubKeys) names.append(k.Name);
    return names;
}

bool TPlatformRegistry::ValueExists(const QString& Name) const {
    const TKey* key = CurrentKey();
    return key && indexOfValue(*key, Name) >= 0;
}

bool TPlatformRegistry::ReadString(const QString& Name, QString& Value) const {
    const TKey* key = CurrentKey();
    const qsizetype i = key ? indexOfValue(*key, Name) : -1;
    if (i < 0) return false;
    const QJsonObject& v = key->Values[i];
    // A value of another kind is reported like a missing one, and the caller's Value keeps its
    // content.
    if (v.value(kType).toString() != kString || !v.value(kData).isString()) return false;
    Value = v.value(kData).toString();
    return true;
}

bool TPlatformRegistry::WriteString(const QString& Name, const QString& Value) {
    if (!FHasCurrentKey || FReadOnly) return false;
    return Modify([&](TKey& root) {
        // Looked up in the freshly read tree and without creating: if another process has deleted
        // the key since it was opened, the write fails and does not bring the key back.
        TKey* key = FindKey(root, FCurrentPath, false);
        if (!key) return false;
        QJsonObject v;
        v.insert(kName, Name);
        v.insert(kType, kString);
        v.insert(kData, Value);
        const qsizetype i = indexOfValue(*key, Name);
        if (i >= 0) {
            v.insert(kName, key->Values[i].value(kName));  // keep the stored spelling
            // Replaces the whole object at its old position, so the order of values stays the same
            // and a value of another kind becomes a string.
            key->Values[i] = v;
        } else {
            key->Values.append(v);
        }
        return true;
    });
}

bool TPlatformRegistry::DeleteValue(const QString& Name) {
    if (!FHasCurrentKey || FReadOnly) return false;
    return Modify([&](TKey& root) {
        TKey* key = FindKey(root, FCurrentPath, false);
        const qsizetype i = key ? indexOfValue(*key, Name) : -1;
        // A missing key or value ends the change here, so the hive file is not rewritten.
        if (i < 0) return false;
        key->Values.removeAt(i);
        return true;
    });
}
