#pragma once
// The builder of a ray-tracing pipeline (state object): libraries of
// compiled ray-tracing functions with their exported symbols, hit groups and
// local root-signature associations, the shader and pipeline configuration.
// DXRState_Generate lays the sub-objects out and makes the pipeline; the
// builder must stay alive and unchanged until it has returned, since the
// sub-objects point into its own arrays and strings. On a device without
// ray tracing the creation fails with GPU_ERROR_UNSUPPORTED (logged).

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObject_DXR.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQMX_Renderer_D3D12_RenderState;

// Makes a pipeline of the description (the renderer device's own unless
// replaced).
using TQMX_DXR_StateObjectFactory =
    std::function<HRESULT(const zelgpu::TGpuStateObjectDesc&, zelgpu::TGpuStateObjectPtr&)>;

class TQMX_D3D12_DXRState {
public:
    struct TLibrary {
        std::vector<std::string> FExportedSymbols;
        std::vector<zelgpu::TGpuExportDesc> FExports;
        TQMX_D3D12_ShaderBlob FDXILBlob;
        zelgpu::TGpuDxilLibraryDesc FLibraryDesc;
        TLibrary() = default;
        TLibrary(const TLibrary& Source) { *this = Source; }
        TLibrary& operator=(const TLibrary& Source);
        void Init(const TQMX_D3D12_ShaderBlob& DXILBlob, const QStringList& ExportedSymbols);

    private:
        void Bind();
    };
    struct THitGroup {
        std::string FHitGroupName, FClosestHitSymbol, FAnyHitSymbol, FIntersectionSymbol;
        zelgpu::TGpuHitGroupDesc FHitGroupDesc;
        THitGroup() = default;
        THitGroup(const THitGroup& Source) { *this = Source; }
        THitGroup& operator=(const THitGroup& Source);
        void Init(const QString& HitGroupName, const QString& ClosestHitSymbol, const QString& AnyHitSymbol,
                  const QString& IntersectionSymbol);
    };
    struct TRootSignatureAssociation {
        zelgpu::TGpuRootSignaturePtr FRootSignature;
        zelgpu::TGpuRootSignatureSubobject FRootSignatureDesc;
        std::vector<std::string> FSymbols;
        std::vector<const char*> FSymbolPointers;
        zelgpu::TGpuSubobjectToExportsAssociation FAssociation;
        TRootSignatureAssociation() = default;
        TRootSignatureAssociation(const TRootSignatureAssociation&) = delete;
        TRootSignatureAssociation& operator=(const TRootSignatureAssociation&) = delete;
        void Init(const zelgpu::TGpuRootSignaturePtr& RootSignature, const QStringList& Symbols);
    };

    TQMX_D3D12_DXRState(const QString& StateName, TQMX_Renderer_D3D12_RenderState* RenderState);
    ~TQMX_D3D12_DXRState();
    TQMX_D3D12_DXRState(const TQMX_D3D12_DXRState&) = delete;
    TQMX_D3D12_DXRState& operator=(const TQMX_D3D12_DXRState&) = delete;

    void DXRState_AddLibrary(const TQMX_D3D12_ShaderBlob& DXILBlob, const QStringList& ExportedSymbols);
    void DXRState_AddHitGroup(const QString& HitGroupName, const QString& ClosestHitSymbol,
                              const QString& AnyHitSymbol = QString(), const QString& IntersectionSymbol = QString());
    void DXRState_AddRootSignatureAssociation(const zelgpu::TGpuRootSignaturePtr& RootSignature,
                                              const QStringList& Symbols);
    void DXRState_SetMaxPayloadSize(uint32_t Value) { FDXRState_MaxPayLoadSizeInBytes = Value; }
    void DXRState_SetMaxAttributeSize(uint32_t Value) { FDXRState_MaxAttributeSizeInBytes = Value; }
    void DXRState_SetMaxRecursionDepth(uint32_t Value) { FDXRState_MaxRecursionDepth = Value; }
    // The names the pipeline exports: library symbols no hit group uses, in
    // library order, then the hit-group names; false (logged) for a symbol
    // exported twice or a hit-group or association symbol nobody exports.
    bool DXRState_BuildShaderExportList(QStringList& Exports) const;
    HRESULT DXRState_Generate();
    // Both objects go to the deferred release, all arrays are emptied.
    void DXRState_Reset();

    const QString& StateName() const { return FStateName; }
    uint32_t MaxPayloadSize() const { return FDXRState_MaxPayLoadSizeInBytes; }
    uint32_t MaxAttributeSize() const { return FDXRState_MaxAttributeSizeInBytes; }
    uint32_t MaxRecursionDepth() const { return FDXRState_MaxRecursionDepth; }
    const zelgpu::TGpuStateObjectPtr& DXRStateObject() const { return FDXRStateObject; }
    const zelgpu::TGpuStateObjectPropertiesPtr& DXRStateObjectProperties() const { return FDXRStateObjectProperties; }
    // The sub-objects of the last DXRState_Generate.
    const std::vector<zelgpu::TGpuStateSubobject>& SubObjects() const { return FSubObjects; }
    const std::vector<TLibrary>& Libraries() const { return FLib; }
    const std::vector<THitGroup>& HitGroups() const { return FHitGroups; }

    // What DXRState_Generate takes from the renderer: its device's pipeline
    // factory and the global and the empty local root signature (unset: the
    // renderer's, read when generating).
    TQMX_DXR_StateObjectFactory CreateStateObject;
    zelgpu::TGpuRootSignaturePtr GlobalRootSignature;
    zelgpu::TGpuRootSignaturePtr DummyLocalRootSignature;

private:
    QString FStateName;
    TQMX_Renderer_D3D12_RenderState* FAssigned_RenderState = nullptr;
    zelgpu::TGpuStateObjectPtr FDXRStateObject;
    zelgpu::TGpuStateObjectPropertiesPtr FDXRStateObjectProperties;
    std::vector<zelgpu::TGpuStateSubobject> FSubObjects;
    std::vector<TLibrary> FLib;
    std::vector<THitGroup> FHitGroups;
    std::vector<std::unique_ptr<TRootSignatureAssociation>> FAssocioations;
    zelgpu::TGpuRaytracingShaderConfig FDXRState_Raytracing_Shader_Config;
    uint32_t FDXRState_MaxPayLoadSizeInBytes = 32;
    uint32_t FDXRState_MaxAttributeSizeInBytes = 8;
    uint32_t FDXRState_MaxRecursionDepth = 10;
    // Storage the generated sub-objects point into.
    std::vector<std::string> FGenExportNames;
    std::vector<const char*> FGenExportPointers;
    zelgpu::TGpuSubobjectToExportsAssociation FGenShaderConfigAssociation;
    std::vector<zelgpu::TGpuSubobjectToExportsAssociation> FGenAssociations;
    zelgpu::TGpuRootSignatureSubobject FGenGlobalRootSignature, FGenDummyLocalRootSignature;
    zelgpu::TGpuRaytracingPipelineConfig FGenPipelineConfig;
};

// The pipeline of a technique's ray-tracing pass, made with the renderer's
// local root signatures: ray generation with full access, miss with the
// miss signature, hit functions gathered into groups "HitGroup<n>" (a
// group closes when a kind repeats and is made only with a closest hit).
// Factory: the device's pipelines unless given.
HRESULT QMX_DXR_MakeTechniqueState(const TQMX_DXR_StateRequest& Request, zelgpu::TGpuStateObjectPtr& StateObject,
                                   zelgpu::TGpuStateObjectPropertiesPtr& Properties,
                                   const TQMX_DXR_StateObjectFactory& Factory = {});
// Techniques make their ray-tracing pipelines through QMX_DXR_MakeTechniqueState.
void QMX_DXR_RegisterStateMaker();
