#include "multihead/QMX_WarpConfiguration.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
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
const QString cDefaultWarpName = QStringLiteral("user warp");
}  // namespace

TQMX_WarpConfiguration_Manager::TQMX_WarpConfiguration_Manager(void* Assigned_Renderer)
    : FAssigned_Renderer(Assigned_Renderer) {}

QString TQMX_WarpConfiguration_Manager::FileNameToWarpName(const QString& FileName) {
    if (FileName.isEmpty()) return QString();
    const QFileInfo Info(FileName);
    const QString Name = Info.fileName();
    if (Info.suffix().isEmpty()) return Name;
    return Name.left(Name.indexOf(QLatin1Char('.') + Info.suffix()));
}

void TQMX_WarpConfiguration_Manager::UpdateAvailableWarpNames() {
    IncLastChangeTAG();
    QStringList Names;
    const QFileInfoList Files =
        QDir(Path_Presets_Warp).entryInfoList({QLatin1Char('*') + cWarpExtension}, QDir::Files | QDir::Readable);
    for (const QFileInfo& File : Files) {
        const QString Name = FileNameToWarpName(File.fileName());
        if (Name.isEmpty()) continue;
        const bool Known =
            std::any_of(Names.cbegin(), Names.cend(), [&Name](const QString& N) { return SameTextNoCase(N, Name); });
        if (!Known) Names.append(Name);
    }
    if (Names.isEmpty()) Names.append(cDefaultWarpName);
    std::sort(Names.begin(), Names.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    std::lock_guard Lock(FNamesCS);
    FAvailableWarpNames = Names;
}

int TQMX_WarpConfiguration_Manager::GetAvailableWarpCount() {
    std::lock_guard Lock(FNamesCS);
    return int(FAvailableWarpNames.size());
}

QString TQMX_WarpConfiguration_Manager::GetAvailableWarpName(int Index) {
    std::lock_guard Lock(FNamesCS);
    return Index >= 0 && Index < FAvailableWarpNames.size() ? FAvailableWarpNames.at(Index) : QString();
}

QString TQMX_WarpConfiguration_Manager::GlobalWarpName() {
    std::lock_guard Lock(FNamesCS);
    return FGlobalWarpName;
}

void TQMX_WarpConfiguration_Manager::SetGlobalWarpName(const QString& Value) {
    {
        std::lock_guard Lock(FNamesCS);
        if (SameTextNoCase(FGlobalWarpName, Value)) return;
        FGlobalWarpName = Value;
    }
    IncLastChangeTAG();
}

TQMX_WarpConfiguration* TQMX_WarpConfiguration_Manager::GetWarpByName(const QString&) { return nullptr; }
