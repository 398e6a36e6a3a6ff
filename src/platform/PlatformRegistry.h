#pragma once
// The program's registry: hierarchical keys holding named string values, kept
// per user in one hive file per root key below the settings root
// ("<settings root>Registry/", mode 0700).
//
// Key paths use "\" between key names ("\Software\ZEL Team Drommel"); a
// leading "\" is optional, paths always start at the root key. Key and value
// names compare without regard to case and keep the spelling they were created
// with. The empty value name is the key's default value. Keys and values
// enumerate in the order in which they were created.
//
// Every change is written at once to a temporary file that replaces the hive
// (rename), under a lock file, so a crash never leaves a half-written hive and
// several processes may share it. A damaged hive reads as empty; the first
// change moves it aside (".damaged-<time>") and starts a new one.
//
// HKEY_LOCAL_MACHINE holds the machine-wide settings an administrator keeps
// in the system configuration file "mirevo/machine.ini" of the first folder
// of $XDG_CONFIG_DIRS that has one (default "/etc/xdg"). It is read-only
// here: "[<key path>]" lines open a key, "<name>=<text>" lines give its
// string values ("@" names the default value), ";" and "#" lines are comments.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

enum class TRegistryRootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Folder of the hive files; created on demand; ends in "/".
QString PlatformRegistryFolder();
// Hive file of a root key (for HKEY_LOCAL_MACHINE the system file).
QString PlatformRegistryHivePath(TRegistryRootKey Root);
// The system configuration folders, most important first: the absolute
// entries of $XDG_CONFIG_DIRS, or "/etc/xdg" when there are none.
QStringList PlatformSystemConfigFolders();
// The machine-wide settings file: the first existing one, else the one the
// first folder would hold.
QString PlatformMachineSettingsPath();

class TPlatformRegistry {
public:
    explicit TPlatformRegistry(TRegistryRootKey Root = TRegistryRootKey::HKEY_CURRENT_USER);
    ~TPlatformRegistry();

    TRegistryRootKey RootKey() const { return FRootKey; }
    // Changing the root closes the open key.
    void SetRootKey(TRegistryRootKey Root);

    // Opens a key, creating it (and missing parents) when CanCreate is set.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();
    bool HasCurrentKey() const { return FHasCurrentKey; }
    // The last OpenKey found the hive unreadable or damaged (so a key that
    // was not found may still exist).
    bool LastReadFailed() const { return FLastReadFailed; }
    // "\"-joined path of the open key (leading "\"), empty when none is open.
    QString CurrentPath() const;

    bool KeyExists(const QString& Key);
    // Deletes a key with its whole subtree; false when it did not exist or
    // could not be written. Closes the open key when it lay in that subtree.
    bool DeleteKey(const QString& Key);

    // Values of the open key.
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;
    bool ValueExists(const QString& Name) const;
    // False when the value is missing or does not hold a string.
    bool ReadString(const QString& Name, QString& Value) const;
    bool WriteString(const QString& Name, const QString& Value);
    bool DeleteValue(const QString& Name);

    // One key of the hive: its values (kept as stored, so values of a kind
    // this program does not write survive a rewrite) and sub keys.
    struct TKey {
        QString Name;
        QList<QJsonObject> Values;
        QList<TKey> SubKeys;
    };

private:
    TKey* FindKey(TKey& Root, const QStringList& Path, bool Create) const;
    const TKey* CurrentKey() const;
    // Reloads the hive under its lock, applies Change to it and writes it
    // back; the snapshot then shows the new state.
    template <typename TChange>
    bool Modify(TChange Change);

    TRegistryRootKey FRootKey;
    bool FReadOnly = false;
    bool FHasCurrentKey = false;
    bool FLastReadFailed = false;
    QStringList FCurrentPath;
    std::unique_ptr<TKey> FSnapshot;  // hive as read when the key was opened
};
