// Ray-tracing pipeline builder.
#include "renderer_core/QMX_D3D12_DXRState.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"

#include <QSet>

#include <algorithm>

using namespace zelgpu;

namespace {

const char* dxrStateNameOrNull(const std::string& S) { return S.empty() ? nullptr : S.c_str(); }

}  // namespace

// ---------------------------------------------------------------------------
// Records

TQMX_D3D12_DXRState::TLibrary& TQMX_D3D12_DXRState::TLibrary::operator=(const TLibrary& Source) {
    if (this == &Source) return *this;
    FExportedSymbols = Source.FExportedSymbols;
    FDXILBlob = Source.FDXILBlob;
    Bind();
    return *this;
}

void TQMX_D3D12_DXRState::TLibrary::Bind() {
    FExports.assign(FExportedSymbols.size(), TGpuExportDesc{});
    for (size_t i = 0; i < FExportedSymbols.size(); ++i) FExports[i].Name = FExportedSymbols[i].c_str();
    FLibraryDesc = TGpuDxilLibraryDesc{};
    if (FDXILBlob) {
        FLibraryDesc.DXILLibrary.pShaderBytecode = FDXILBlob->GetBufferPointer();
        FLibraryDesc.DXILLibrary.BytecodeLength = FDXILBlob->GetBufferSize();
    }
    FLibraryDesc.NumExports = uint32_t(FExports.size());
    FLibraryDesc.pExports = FExports.empty() ? nullptr : FExports.data();
}

void TQMX_D3D12_DXRState::TLibrary::Init(const TQMX_D3D12_ShaderBlob& DXILBlob, const QStringList& ExportedSymbols) {
    FExportedSymbols.clear();
    FExports.clear();
    FDXILBlob.reset();
    FLibraryDesc = TGpuDxilLibraryDesc{};
    if (ExportedSymbols.isEmpty()) {
        RendererHintText(QStringLiteral("TQMX_D3D12_DXRState.TLibrary.Init() error: ExportedSymbols empty"));
        return;
    }
    for (qsizetype i = 0; i < ExportedSymbols.size(); ++i) {
        if (ExportedSymbols[i].isEmpty()) {
            RendererHintText(QStringLiteral("TQMX_D3D12_DXRState.TLibrary.Init() error: ExportedSymbols[") +
                             QString::number(i) + QStringLiteral("] empty"));
            break;
        }
        FExportedSymbols.push_back(ExportedSymbols[i].toStdString());
    }
    FDXILBlob = DXILBlob;
    Bind();
}

TQMX_D3D12_DXRState::THitGroup& TQMX_D3D12_DXRState::THitGroup::operator=(const THitGroup& Source) {
    if (this == &Source) return *this;
    Init(QString::fromStdString(Source.FHitGroupName), QString::fromStdString(Source.FClosestHitSymbol),
         QString::fromStdString(Source.FAnyHitSymbol), QString::fromStdString(Source.FIntersectionSymbol));
    return *this;
}

void TQMX_D3D12_DXRState::THitGroup::Init(const QString& HitGroupName, const QString& ClosestHitSymbol,
                                          const QString& AnyHitSymbol, const QString& IntersectionSymbol) {
    if (HitGroupName.isEmpty() || ClosestHitSymbol.isEmpty()) {
        RendererHintText(
            QStringLiteral("TQMX_D3D12_DXRState.THitGroup.Init(HitGroupName=' or ClosestHitSymbol=') error"));
        return;
    }
    FHitGroupName = HitGroupName.toStdString();
    FClosestHitSymbol = ClosestHitSymbol.toStdString();
    FAnyHitSymbol = AnyHitSymbol.toStdString();
    FIntersectionSymbol = IntersectionSymbol.toStdString();
    FHitGroupDesc.HitGroupExport = FHitGroupName.c_str();
    FHitGroupDesc.Type = TGpuHitGroupType::Triangles;
    FHitGroupDesc.AnyHitShaderImport = dxrStateNameOrNull(FAnyHitSymbol);
    FHitGroupDesc.ClosestHitShaderImport = dxrStateNameOrNull(FClosestHitSymbol);
    FHitGroupDesc.IntersectionShaderImport = dxrStateNameOrNull(FIntersectionSymbol);
}

void TQMX_D3D12_DXRState::TRootSignatureAssociation::Init(const TGpuRootSignaturePtr& RootSignature,
                                                          const QStringList& Symbols) {
    FRootSignature = RootSignature;
    FRootSignatureDesc.pRootSignature = RootSignature.get();
    FSymbols.assign(size_t(Symbols.size()), std::string());
    FSymbolPointers.assign(size_t(Symbols.size()), nullptr);
    for (qsizetype i = 0; i < Symbols.size(); ++i) {
        if (Symbols[i].isEmpty()) {
            RendererHintText(QStringLiteral("TQMX_D3D12_DXRState.TRootSignatureAssociation.Init() error: Symbols[") +
                             QString::number(i) + QStringLiteral("] empty"));
            break;
        }
        FSymbols[size_t(i)] = Symbols[i].toStdString();
    }
    // The pointers only once every string has its place.
    for (size_t i = 0; i < FSymbols.size(); ++i) FSymbolPointers[i] = FSymbols[i].c_str();
    FAssociation.NumExports = uint32_t(FSymbolPointers.size());
    FAssociation.pExports = FSymbolPointers.empty() ? nullptr : FSymbolPointers.data();
}

// ---------------------------------------------------------------------------
// The builder

TQMX_D3D12_DXRState::TQMX_D3D12_DXRState(const QString& StateName, TQMX_Renderer_D3D12_RenderState* RenderState)
    : FStateName(StateName), FAssigned_RenderState(RenderState) {}

TQMX_D3D12_DXRState::~TQMX_D3D12_DXRState() { DXRState_Reset(); }

void TQMX_D3D12_DXRState::DXRState_AddLibrary(const TQMX_D3D12_ShaderBlob& DXILBlob,
                                              const QStringList& ExportedSymbols) {
    FLib.emplace_back();
    FLib.back().Init(DXILBlob, ExportedSymbols);
}

void TQMX_D3D12_DXRState::DXRState_AddHitGroup(const QString& HitGroupName, const QString& ClosestHitSymbol,
                                               const QString& AnyHitSymbol, const QString& IntersectionSymbol) {
    if (HitGroupName.isEmpty() || ClosestHitSymbol.isEmpty()) {
        RendererHintText(QStringLiteral("TQMX_D3D12_DXRState.DXRState_AddHitGroup(") + FStateName +
                         QStringLiteral(") error: HitGroupName and ClosestHitSymbol must not be empty"));
        return;
    }
    FHitGroups.emplace_back();
    FHitGroups.back().Init(HitGroupName, ClosestHitSymbol, AnyHitSymbol, IntersectionSymbol);
}

void TQMX_D3D12_DXRState::DXRState_AddRootSignatureAssociation(const TGpuRootSignaturePtr& RootSignature,
                                                               const QStringList& Symbols) {
    FAssocioations.push_back(std::make_unique<TRootSignatureAssociation>());
    FAssocioations.back()->Init(RootSignature, Symbols);
}

bool TQMX_D3D12_DXRState::DXRState_BuildShaderExportList(QStringList& Exports) const {
    static const QString prefix = QStringLiteral("TQMX_D3D12_DXRState.DXRState_BuildShaderExportList() error: [");
    Exports.clear();
    QStringList exportList;
    QSet<QString> exported;
    for (const TLibrary& lib : FLib)
        for (const std::string& s : lib.FExportedSymbols) {
            const QString symbol = QString::fromStdString(s);
            if (exported.contains(symbol)) {
                RendererHintText(prefix + symbol +
                                 QStringLiteral("] Multiple definition of a symbol in the imported DXIL libraries"));
                return false;
            }
            exported.insert(symbol);
            exportList.append(symbol);
        }
    QSet<QString> allNames = exported;
    for (const THitGroup& hg : FHitGroups) {
        const std::pair<const std::string*, const char*> checks[] = {
            {&hg.FAnyHitSymbol, "] Any hit symbol not found in the imported DXIL libraries"},
            {&hg.FClosestHitSymbol, "] Closest hit symbol not found in the imported DXIL libraries"},
            {&hg.FIntersectionSymbol, "] Intersection symbol not found in the imported DXIL libraries"}};
        for (const auto& [symbol, message] : checks) {
            if (symbol->empty() || exported.contains(QString::fromStdString(*symbol))) continue;
            RendererHintText(prefix + QString::fromStdString(*symbol) + QString::fromLatin1(message));
            return false;
        }
        allNames.insert(QString::fromStdString(hg.FHitGroupName));
    }
    for (const auto& a : FAssocioations)
        for (const std::string& s : a->FSymbols) {
            if (s.empty() || allNames.contains(QString::fromStdString(s))) continue;
            RendererHintText(
                prefix + QString::fromStdString(s) +
                QStringLiteral(
                    "] Root association symbol not found in the imported DXIL libraries and hit group names"));
            return false;
        }
    for (const THitGroup& hg : FHitGroups) {
        for (const std::string* s : {&hg.FAnyHitSymbol, &hg.FClosestHitSymbol, &hg.FIntersectionSymbol})
            if (!s->empty()) exportList.removeAll(QString::fromStdString(*s));
        exportList.append(QString::fromStdString(hg.FHitGroupName));
    }
    Exports = exportList;
    return true;
}

HRESULT TQMX_D3D12_DXRState::DXRState_Generate() {
    const QString prefix = QStringLiteral("TQMX_D3D12_DXRState[") + FStateName + QStringLiteral("]");
    HRESULT result = E_FAIL;
    try {
        ReleaseAndNil_Interface(FDXRStateObjectProperties);
        ReleaseAndNil_Interface(FDXRStateObject);
        FSubObjects.assign(FLib.size() + FHitGroups.size() + 2 * FAssocioations.size() + 5, TGpuStateSubobject{});
        size_t n = 0;
        for (TLibrary& lib : FLib) FSubObjects[n++] = {TGpuStateSubobjectType::DxilLibrary, &lib.FLibraryDesc};
        for (THitGroup& hg : FHitGroups) FSubObjects[n++] = {TGpuStateSubobjectType::HitGroup, &hg.FHitGroupDesc};

        FDXRState_Raytracing_Shader_Config.MaxPayloadSizeInBytes = FDXRState_MaxPayLoadSizeInBytes;
        FDXRState_Raytracing_Shader_Config.MaxAttributeSizeInBytes = FDXRState_MaxAttributeSizeInBytes;
        const TGpuStateSubobject* shaderConfig = &FSubObjects[n];
        FSubObjects[n++] = {TGpuStateSubobjectType::RaytracingShaderConfig, &FDXRState_Raytracing_Shader_Config};
        QStringList exports;
        DXRState_BuildShaderExportList(exports);
        FGenExportNames.clear();
        for (const QString& e : exports) FGenExportNames.push_back(e.toStdString());
        FGenExportPointers.clear();
        for (const std::string& e : FGenExportNames) FGenExportPointers.push_back(e.c_str());
        FGenShaderConfigAssociation = {shaderConfig, uint32_t(FGenExportPointers.size()),
                                       FGenExportPointers.empty() ? nullptr : FGenExportPointers.data()};
        FSubObjects[n++] = {TGpuStateSubobjectType::SubobjectToExportsAssociation, &FGenShaderConfigAssociation};

        FGenAssociations.assign(FAssocioations.size(), TGpuSubobjectToExportsAssociation{});
        for (size_t i = 0; i < FAssocioations.size(); ++i) {
            TRootSignatureAssociation& a = *FAssocioations[i];
            const TGpuStateSubobject* local = &FSubObjects[n];
            FSubObjects[n++] = {TGpuStateSubobjectType::LocalRootSignature, &a.FRootSignatureDesc};
            a.FAssociation.pSubobjectToAssociate = local;
            FSubObjects[n++] = {TGpuStateSubobjectType::SubobjectToExportsAssociation, &a.FAssociation};
        }

        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        TGpuRootSignaturePtr global = GlobalRootSignature, dummyLocal = DummyLocalRootSignature;
        if (!global && renderer) global = renderer->FD3D12_RootSignature_Objects_DXR_Global_Base.RootSignature;
        if (!dummyLocal && renderer) dummyLocal = renderer->FD3D12_RootSignature_DXR_Dummy_Local.RootSignature;
        FGenGlobalRootSignature.pRootSignature = global.get();
        FSubObjects[n++] = {TGpuStateSubobjectType::GlobalRootSignature, &FGenGlobalRootSignature};
        FGenDummyLocalRootSignature.pRootSignature = dummyLocal.get();
        FSubObjects[n++] = {TGpuStateSubobjectType::LocalRootSignature, &FGenDummyLocalRootSignature};
        FGenPipelineConfig.MaxTraceRecursionDepth = FDXRState_MaxRecursionDepth;
        FSubObjects[n++] = {TGpuStateSubobjectType::RaytracingPipelineConfig, &FGenPipelineConfig};

        TGpuStateObjectDesc desc;
        desc.Type = TGpuStateObjectType::RaytracingPipeline;
        desc.NumSubobjects = uint32_t(FSubObjects.size());
        desc.pSubobjects = FSubObjects.data();
        if (CreateStateObject) {
            result = CreateStateObject(desc, FDXRStateObject);
        } else {
            TGpuDevicePtr device;
            result = renderer && renderer->D3D12_DeviceIfReady(device)
                         ? device->CreateStateObject(desc, FDXRStateObject)
                         : E_FAIL;
        }
        if (Failed(result) || !FDXRStateObject) {
            if (!Failed(result)) result = E_FAIL;
            FDXRStateObject.reset();
            RendererHintText(prefix +
                             QStringLiteral(".DXRState_Generate.CreateStateObject FAILED: Could not create the "
                                            "raytracing state object: ") +
                             DXResultToString(result));
            return result;
        }
        if (!FStateName.isEmpty()) FDXRStateObject->SetName(FStateName.toStdString());
        FDXRStateObjectProperties = FDXRStateObject->GetProperties();
        if (!FDXRStateObjectProperties) {
            result = E_NOINTERFACE;
            RendererHintText(prefix +
                             QStringLiteral(" error: Could not query DXRStateObjectProperties from DXRStateObject"));
            return result;
        }
        RendererHintText(prefix + QStringLiteral(": Get stacksize: ") +
                         IntToStrDotsDigits(int64_t(FDXRStateObjectProperties->GetPipelineStackSize()), 8));
        result = S_OK;
    } catch (...) {
        RendererHintText(prefix + QStringLiteral(".DXRState_Generate.CreateStateObject Exception: ") +
                         ExceptionText(std::current_exception()));
        if (!Failed(result)) result = E_UNEXPECTED;
    }
    return result;
}

void TQMX_D3D12_DXRState::DXRState_Reset() {
    ReleaseAndNil_Interface(FDXRStateObjectProperties);
    ReleaseAndNil_Interface(FDXRStateObject);
    FSubObjects.clear();
    FLib.clear();
    FHitGroups.clear();
    FAssocioations.clear();
}

// ---------------------------------------------------------------------------
// A technique's ray-tracing pass

HRESULT QMX_DXR_MakeTechniqueState(const TQMX_DXR_StateRequest& Request, TGpuStateObjectPtr& StateObject,
                                   TGpuStateObjectPropertiesPtr& Properties,
                                   const TQMX_DXR_StateObjectFactory& Factory) {
    StateObject.reset();
    Properties.reset();
    TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
    if (!renderer && !Factory) return E_NOINTERFACE;
    TQMX_D3D12_DXRState builder(Request.StateName, nullptr);
    builder.CreateStateObject = Factory;
    TGpuRootSignaturePtr full, miss;
    if (renderer) {
        full = renderer->FD3D12_RootSignature_Objects_DXR_Local_FullAccess.RootSignature;
        miss = renderer->FD3D12_RootSignature_Objects_DXR_Local_Miss.RootSignature;
    }
    // Hit functions gather into one group until a kind repeats; a group
    // is made only with a closest-hit function.
    QString closest, any, intersection;
    int groups = 0;
    auto closeGroup = [&] {
        if (!closest.isEmpty()) {
            const QString name = QStringLiteral("HitGroup") + QString::number(groups++);
            builder.DXRState_AddHitGroup(name, closest, any, intersection);
            builder.DXRState_AddRootSignatureAssociation(full, {name});
        }
        closest.clear();
        any.clear();
        intersection.clear();
    };
    for (const TQMX_DXR_StateFunction& f : Request.Functions) {
        if (!f.Code || f.EntryName.isEmpty()) continue;
        builder.DXRState_AddLibrary(f.Code, {f.EntryName});
        QString* slot = nullptr;
        switch (f.Type) {
            case sft_DXR_RayGenShader:
                builder.DXRState_AddRootSignatureAssociation(full, {f.EntryName});
                break;
            case sft_DXR_MissShader:
                builder.DXRState_AddRootSignatureAssociation(miss, {f.EntryName});
                break;
            case sft_DXR_HitClosestShader:
                slot = &closest;
                break;
            case sft_DXR_HitAnyShader:
                slot = &any;
                break;
            case sft_DXR_HitIntersectionShader:
                slot = &intersection;
                break;
            default:
                break;
        }
        if (!slot) continue;
        if (!slot->isEmpty()) closeGroup();
        *slot = f.EntryName;
    }
    closeGroup();
    if (Request.MaxPayloadSize) builder.DXRState_SetMaxPayloadSize(Request.MaxPayloadSize);
    if (Request.MaxAttributeSize) builder.DXRState_SetMaxAttributeSize(Request.MaxAttributeSize);
    if (Request.MaxRecursionDepth) builder.DXRState_SetMaxRecursionDepth(Request.MaxRecursionDepth);
    const HRESULT result = builder.DXRState_Generate();
    if (Failed(result)) return result;
    StateObject = builder.DXRStateObject();
    Properties = builder.DXRStateObjectProperties();
    return StateObject && Properties ? result : E_FAIL;
}

void QMX_DXR_RegisterStateMaker() {
    QMX_DXR_SetStateMaker([](const TQMX_DXR_StateRequest& Request, TGpuStateObjectPtr& StateObject,
                             TGpuStateObjectPropertiesPtr& Properties) {
        return QMX_DXR_MakeTechniqueState(Request, StateObject, Properties);
    });
}
