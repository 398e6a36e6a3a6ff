/*
 * Manages the warps of a renderer: the names of available files, the warps loaded for editing, a
 * base warp and the choice of a temporary master warp. Plain and soft-edge warps take the same
 * paths but have separate lists. FNamesCS guards the names and the pointers kept beside them, and
 * it is released before a warp is recalculated, so that slow work does not block readers of the
 * names. UpdateWarpIfUsed looks for uses of a file in the rendered preset.
 */
#include "multihead/QMX_WarpConfiguration.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_ConfigurationBase.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {
const QString cWarpExtension = QStringLiteral(".ZEL_Warp");
// Handed to the file name check and to both scans, so plain and soft-edge warps share this default
// name.
const QString cDefaultWarpName = QStringLiteral("user warp");
}  // namespace

TQMX_WarpConfiguration_Manager::TQMX_WarpConfiguration_Manager(void* Assigned_Renderer)
    : TQMX_ConfigurationManagerBase(Assigned_Renderer) {}

// The warps were given a pointer to this manager, so they are dropped here, while its members
// still exist.
TQMX_WarpConfiguration_Manager::~TQMX_WarpConfiguration_Manager() { UnloadWarps(); }

QString TQMX_WarpConfiguration_Manager::FileNameToWarpName(const QString& FileName) {
    return QMX_ConfigurationNameOfFile(FileName);
}

bool TQMX_WarpConfiguration_Manager::CheckWarpFileName(QString& WarpName, const TFileTypeDescr& Ending) {
    return QMX_CheckConfigurationFileName(WarpName, cDefaultWarpName, Ending, Path_Presets_Warp);
}

// The folder is scanned into a local list before the lock is taken, so readers wait only for the
// assignment and see either the old list or the new one. The change tag rises on each scan, even
// if the names turn out the same.
void TQMX_WarpConfiguration_Manager::ScanWarpNames(QStringList& Names, const QString& Extension) {
    IncLastChangeTAG();
    const QStringList Found = QMX_ScanConfigurationNames(Path_Presets_Warp, Extension, cDefaultWarpName);
    std::lock_guard Lock(FNamesCS);
    Names = Found;
}

void TQMX_WarpConfiguration_Manager::UpdateAvailableWarpNames() { ScanWarpNames(FAvailableWarpNames, cWarpExtension); }

void TQMX_WarpConfiguration_Manager::UpdateAvailableSoftedgeWarpNames() {
    ScanWarpNames(FAvailableSoftedgeWarpNames, SoftedgeWarpFileType.Ending);
}

void TQMX_WarpConfiguration_Manager::AddAvailableWarpsToStrings(QStringList* Strings, bool UpdateAvailableWarps,
                                                                bool ClearStrings) {
    if (UpdateAvailableWarps) UpdateAvailableWarpNames();
    QMX_AddConfigurationNames(FNamesCS, FAvailableWarpNames, Strings, ClearStrings);
}

void TQMX_WarpConfiguration_Manager::AddAvailableSoftedgeWarpsToStrings(QStringList* Strings, bool UpdateAvailableWarps,
                                                                        bool ClearStrings) {
    if (UpdateAvailableWarps) UpdateAvailableSoftedgeWarpNames();
    QMX_AddConfigurationNames(FNamesCS, FAvailableSoftedgeWarpNames, Strings, ClearStrings);
}

int TQMX_WarpConfiguration_Manager::GetAvailableWarpCount() {
    return QMX_ConfigurationNameCount(FNamesCS, FAvailableWarpNames);
}

int TQMX_WarpConfiguration_Manager::GetAvailableSoftedgeWarpCount() {
    return QMX_ConfigurationNameCount(FNamesCS, FAvailableSoftedgeWarpNames);
}

QString TQMX_WarpConfiguration_Manager::GetAvailableWarpName(int Index) {
    return QMX_ConfigurationNameAt(FNamesCS, FAvailableWarpNames, Index);
}

QString TQMX_WarpConfiguration_Manager::GetAvailableSoftedgeWarpName(int Index) {
    return QMX_ConfigurationNameAt(FNamesCS, FAvailableSoftedgeWarpNames, Index);
}

QString TQMX_WarpConfiguration_Manager::GlobalWarpName() {
    std::lock_guard Lock(FNamesCS);
    return FGlobalWarpName;
}

// A value that SameTextNoCase takes as equal returns early: the stored spelling stays and the
// change tag does not rise.
void TQMX_WarpConfiguration_Manager::SetGlobalWarpName(const QString& Value) {
    {
        std::lock_guard Lock(FNamesCS);
        if (SameTextNoCase(FGlobalWarpName, Value)) return;
        FGlobalWarpName = Value;
    }
    IncLastChangeTAG();
}

// Created on first use, under the lock so that two callers cannot both build it. It has an empty
// name and is not loaded from a file here. The manager keeps ownership, and the pointer is valid
// until UnloadWarps.
TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetBaseWarp() {
    std::lock_guard Lock(FNamesCS);
    if (!FBaseWarp) FBaseWarp = std::make_unique<TQMX_WarpConfiguration>(this, QString(), wtWarp);
    return FBaseWarp.get();
}

TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetWarpByName(const QString&) { return nullptr; }
TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetSoftedgeWarpByName(const QString&) { return nullptr; }
TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetWarpByHead(int) { return nullptr; }
bool TQMX_WarpConfiguration_Manager::WarpEnabledForHead(int) { return false; }

TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetWarpForEditing(const QString& WarpName) {
    return WarpForEditing(WarpName, wtWarp);
}

TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetSoftedgeWarpForEditing(const QString& WarpName) {
    return WarpForEditing(WarpName, wtSoftedgeMaskWarp);
}

TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::WarpForEditing(const QString& WarpName,
                                                                       TQMX_WarpType WarpType) {
    // Read (or written first) outside the names' lock: loading takes the
    // renderer's rendering lock.
    return QMX_ConfigurationForEditing(FNamesCS, WarpType == wtSoftedgeMaskWarp ? FLoadedSoftedgeWarps : FLoadedWarps,
                                       WarpName, [this, WarpType](const QString& Name) {
                                           // The warp is constructed first because the path to
                                           // load comes from its own FileName(). The result of
                                           // Load is not examined, so the object is returned
                                           // either way.
                                           auto Warp = std::make_unique<TQMX_WarpConfiguration>(this, Name, WarpType);
                                           Warp->Load(Warp->FileName(), false);
                                           return Warp;
                                       });
}

QString TQMX_WarpConfiguration_Manager::TemporaryMasterWarpForCurrentlyEditedWarp() {
    std::lock_guard Lock(FNamesCS);
    return FTemporaryMasterWarpForCurrentlyEditedWarp;
}

void TQMX_WarpConfiguration_Manager::SetTemporaryMasterWarpForCurrentlyEditedWarp(const QString& Value) {
    std::lock_guard Lock(FNamesCS);
    FTemporaryMasterWarpForCurrentlyEditedWarp = Value;
    // The cached pointer belongs to the previous name; clearing it makes the next ForcePrepare
    // look up the new one.
    FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
}

int TQMX_WarpConfiguration_Manager::TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(
    TQMX_WarpConfiguration* SenderWarp) {
    TQMX_WarpConfiguration* Master = nullptr;
    {
        std::lock_guard Lock(FNamesCS);
        if (FTemporaryMasterWarpForCurrentlyEditedWarp.isEmpty()) {
            FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
            return 0;
        }
        // A null result is not remembered, so the lookup is repeated on the next call.
        // GetWarpByName runs with FNamesCS held, which matters if it ever takes that lock.
        if (!FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration)
            FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration =
                GetWarpByName(FTemporaryMasterWarpForCurrentlyEditedWarp);
        Master = FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration;
    }
    // Runs after the lock is released. A sender that is its own master is left out, so its call
    // does not come back to itself.
    if (Master && Master != SenderWarp) Master->ForceRecalcAll(true);
    return 0;
}

void TQMX_WarpConfiguration_Manager::ResetWarps() {
    // If rendering cannot be entered, nothing is reset. Past this point each path must reach
    // MultiheadLeaveRendering, so an early return must not be added in between.
    if (!MultiheadEnterRendering(FAssigned_Renderer)) return;
    for (auto* List : {&FLoadedWarps, &FLoadedSoftedgeWarps})
        for (auto& [Name, Warp] : *List)
            if (Warp) Warp->ResetDelete(nullptr, 0, false);
    if (FBaseWarp) FBaseWarp->ResetDelete(nullptr, 0, false);
    MultiheadLeaveRendering(FAssigned_Renderer);
}

void TQMX_WarpConfiguration_Manager::UnloadWarps() {
    FLoadedWarps.clear();
    FLoadedSoftedgeWarps.clear();
    std::lock_guard Lock(FNamesCS);
    // The cached master may be one of the warps dropped above, so the pointer goes as well. Its
    // name stays and is looked up again later, and the base warp is rebuilt by the next
    // GetBaseWarp.
    FTemporaryMasterWarpForCurrentlyEditedWarp_Configuration = nullptr;
    FBaseWarp.reset();
}

bool TQMX_WarpConfiguration_Manager::UpdateWarpIfUsed(const QString& WarpFileName) {
    if (WarpFileName.isEmpty()) return false;
    auto* Preset = MultiheadRenderedPreset();
    if (!Preset) return false;
    bool Result = false;
    bool Loaded = false;
    const int Heads = Preset->GetAdaptersCount();
    for (int h = 0; h < Heads; ++h) {
        bool MarkedBySoftedgeWarp = false;
        for (TQMX_ViewportSoftedgeArea Area : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
            // There is no break after a hit: each area of each head gets its Replace call, even
            // once the file has been handled.
            if (!Preset->ReplaceSoftedgeMaskWarpNameIfSameFile(h, Area, WarpFileName)) continue;
            if (!Loaded) {
                // Set before the lookup, so one call makes at most one attempt to load, however
                // many heads and areas match. The first match decides which lookup is used, and
                // Result turns true only if that finds a warp and its Load succeeds.
                Loaded = true;
                if (TQMX_WarpConfiguration* Warp = GetSoftedgeWarpByName(WarpFileName))
                    Result = Warp->Load(WarpFileName, false);
            }
            MarkedBySoftedgeWarp = true;
        }
        if (Preset->ReplaceWarpNameIfSameFile(h, WarpFileName)) {
            if (!Loaded) {
                Loaded = true;
                if (TQMX_WarpConfiguration* Warp = GetWarpByName(WarpFileName))
                    Result = Warp->Load(WarpFileName, false);
            }
            // A head that uses the file as its own warp needs no base warp recalculation, even if
            // one of its soft-edge areas matched before.
            MarkedBySoftedgeWarp = false;
        }
        const TQMX_SingleAdapterPresentationConfiguration* Head = Preset->GetAdapterConfig(h);
        // If the file matches only the left area of a head that uses soft-edge and has its warp
        // disabled, the base warp is recalculated. With the head's warp enabled it is not.
        if (MarkedBySoftedgeWarp && Head && Head->ActuallyUsingSoftedge() && !Head->WarpEnabled)
            GetBaseWarp()->ForceRecalcAll(true);
    }
    return Result;
}
