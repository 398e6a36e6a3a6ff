#pragma once
// What the warp and the soft-edge mask configurations and their managers
// share: a configuration's file and manager, the manager's renderer, lock
// and change count, the name of a configuration file, the check of a
// configuration file name, the scan of a preset folder for names, the name
// lists read under the manager's lock and the editing lookup of loaded
// configurations.

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

struct TFileTypeDescr;

// The file name without folder, cut before its last "." unless that is its
// first character.
QString QMX_ConfigurationDisplayName(const QString& FileName);

// A configuration's file and the manager it belongs to.
template <class TManager>
class TQMX_ConfigurationFile {
public:
    TManager* Assigned_Manager() const { return FAssigned_Manager; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool Value) { FIsDirty = Value; }
    const QString& FileName() const { return FFileName; }
    // The file name without folder, cut before its last "." unless that is
    // its first character.
    QString GetName() const { return QMX_ConfigurationDisplayName(FFileName); }

protected:
    explicit TQMX_ConfigurationFile(TManager* Assigned_Manager) : FAssigned_Manager(Assigned_Manager) {}
    ~TQMX_ConfigurationFile() = default;

    TManager* FAssigned_Manager = nullptr;
    QString FFileName;
    bool FIsDirty = false;
};

// A manager's renderer, the lock of its names and loaded configurations, and
// the count of its changes.
class TQMX_ConfigurationManagerBase {
public:
    TQMX_ConfigurationManagerBase(const TQMX_ConfigurationManagerBase&) = delete;
    TQMX_ConfigurationManagerBase& operator=(const TQMX_ConfigurationManagerBase&) = delete;

    void* Assigned_Renderer() const { return FAssigned_Renderer; }
    int LastChangeTAG() const { return FLastChangeTAG.load(); }
    void IncLastChangeTAG() { ++FLastChangeTAG; }

protected:
    explicit TQMX_ConfigurationManagerBase(void* Assigned_Renderer) : FAssigned_Renderer(Assigned_Renderer) {}
    ~TQMX_ConfigurationManagerBase() = default;

    void* FAssigned_Renderer = nullptr;
    // Guards the available names, the loaded configurations and what the
    // manager keeps beside them (the warp manager's global and master warps).
    std::mutex FNamesCS;
    std::atomic<int> FLastChangeTAG{1};
};

// The file name without folder, cut before its extension.
QString QMX_ConfigurationNameOfFile(const QString& FileName);
// Empty: Default; adds the extension of Ending; a name without an existing
// folder goes into Folder. Whether the name has the type of Ending.
bool QMX_CheckConfigurationFileName(QString& Name, const QString& Default, const TFileTypeDescr& Ending,
                                    const QString& Folder);
// The names of the files ending in Extension in Folder (not recursive),
// each once, sorted, both ignoring case; Default alone when there are none.
QStringList QMX_ScanConfigurationNames(const QString& Folder, const QString& Extension, const QString& Default);

// The name lists, read under the manager's lock Lock.
// Appends Names to Strings (cleared first with Clear); nothing without Strings.
void QMX_AddConfigurationNames(std::mutex& Lock, const QStringList& Names, QStringList* Strings, bool Clear);
int QMX_ConfigurationNameCount(std::mutex& Lock, const QStringList& Names);
// Empty outside 0 .. count - 1.
QString QMX_ConfigurationNameAt(std::mutex& Lock, const QStringList& Names, int Index);

// The editors' lookup: the configuration of Name (only its last part
// counts, case-insensitive) in Loaded, else Make(Name)'s, kept there; made
// outside Lock (loading takes the renderer's rendering lock), and one that
// another caller kept meanwhile wins. Nil for an empty name.
template <class TConfig, class FMake>
TConfig* QMX_ConfigurationForEditing(std::mutex& Lock, std::map<QString, std::unique_ptr<TConfig>>& Loaded,
                                     const QString& Name, FMake Make) {
    const QString Bare = QMX_ConfigurationNameOfFile(Name.trimmed());
    if (Bare.isEmpty()) return nullptr;
    const QString Key = Bare.toLower();
    {
        std::lock_guard Guard(Lock);
        if (auto It = Loaded.find(Key); It != Loaded.end() && It->second) return It->second.get();
    }
    std::unique_ptr<TConfig> Made = Make(Bare);
    std::lock_guard Guard(Lock);
    auto& Slot = Loaded[Key];
    if (!Slot) Slot = std::move(Made);
    return Slot.get();
}
