#pragma once
// The renderer's warp manager as far as this program uses it: the warps
// available in the warp preset folder, the global screen warp (on or off and
// its name) and the lookup of a warp by name. No warp configuration is
// loaded by name here, so the lookup finds none and the editor edits
// nothing.

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

// One warp configuration.
class TQMX_WarpConfiguration {
public:
    // Opens the warp's editor; true when the editor accepted, with Name
    // holding the name it returned. There is no warp editor in this
    // program: always false, Name unchanged.
    bool Edit(QString& Name);
};

class TQMX_WarpConfiguration_Manager {
public:
    explicit TQMX_WarpConfiguration_Manager(void* Assigned_Renderer);
    TQMX_WarpConfiguration_Manager(const TQMX_WarpConfiguration_Manager&) = delete;
    TQMX_WarpConfiguration_Manager& operator=(const TQMX_WarpConfiguration_Manager&) = delete;

    // Rescans the warp preset folder (not recursive) for warp files; an
    // empty or missing folder gives the one name "user warp". The list is
    // sorted and compared ignoring case.
    void UpdateAvailableWarpNames();
    int GetAvailableWarpCount();
    // Empty outside 0 .. count - 1.
    QString GetAvailableWarpName(int Index);
    // The file name without folder, cut before its extension.
    static QString FileNameToWarpName(const QString& FileName);

    bool GlobalWarpEnabled() const { return FGlobalWarpEnabled.load(); }
    void SetGlobalWarpEnabled(bool Value) { FGlobalWarpEnabled = Value; }
    QString GlobalWarpName();
    // Stores a name that differs ignoring case, counting a change.
    void SetGlobalWarpName(const QString& Value);

    // No configuration is loaded by name: none.
    TQMX_WarpConfiguration* GetWarpByName(const QString& WarpFileName);

    int LastChangeTAG() const { return FLastChangeTAG.load(); }
    void IncLastChangeTAG() { ++FLastChangeTAG; }
    void* Assigned_Renderer() const { return FAssigned_Renderer; }

private:
    void* FAssigned_Renderer = nullptr;
    std::mutex FNamesCS;
    QStringList FAvailableWarpNames;
    QString FGlobalWarpName = QStringLiteral("user warp");
    std::atomic<bool> FGlobalWarpEnabled{false};
    std::atomic<int> FLastChangeTAG{1};
};
