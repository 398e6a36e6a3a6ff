#pragma once
// The ray-tracing part of a technique user object: its raytracing manager
// (the frame's top-level structure and the binding tables by pass and
// call) and the active table. The classes behind it live in the renderer
// core, which this library does not link: the core registers the maker of
// the part (QMX_DXR_SetUserObjectPartMaker), and until it has, a user object
// has no part and its ray-tracing calls answer E_NOINTERFACE.

#include "platform/gpu/ZelGpu.h"
#include "renderer_shaders/QMX_D3D12_Shader_FunctionData.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQMX_D3D12_Renderer_CommandManager;

class TQMX_D3D12_ShaderTechnique_UserObject_DXR {
public:
    virtual ~TQMX_D3D12_ShaderTechnique_UserObject_DXR() = default;
    // The table of (PassNr, CallNr), made when missing, becomes the active
    // one: reset (its buffer kept) and given the pass; false for a negative
    // pass or call number (no table active then).
    virtual bool SelectTable(const QString& TechniqueName, const TQMX_D3D12_Shader_Technique_Pass_Data* PassData,
                             int32_t PassNr, int32_t CallNr) = 0;
    virtual bool HasActiveTable() const = 0;
    virtual const TQMX_D3D12_Shader_Technique_Pass_Data* ActivePassData() const = 0;
    // Resets the active table (buffer kept) and builds it from the frame's
    // records with the pipeline's identifiers.
    virtual HRESULT GenerateActiveTable(const zelgpu::TGpuStateObjectProperties* StateObjectProperties,
                                        TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy) = 0;
    // The active table's dispatch description (nil without one).
    virtual const zelgpu::TGpuDispatchRaysDesc* ActiveDispatchDesc() const = 0;
    // The active table reset, its buffer kept; it stays active.
    virtual void ResetActiveTable() = 0;
    // Every table reset with its buffer released and freed, no active
    // table, the manager reset with its buffers released.
    virtual void ReleaseTables() = 0;
    // The manager reset, its buffers kept.
    virtual void ResetStatus() = 0;
    // The view of the top-level structure, else the renderer's null view
    // (nil without a renderer).
    virtual const zelgpu::TGpuCpuDescriptorHandle* TLAS_SRV_DescriptorHandle() const = 0;
    // The renderer's global ray-tracing root signature (nil without one).
    virtual zelgpu::TGpuRootSignature* GlobalRootSignature() const = 0;
};

using TQMX_DXR_UserObjectPartMaker = std::function<std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_DXR>(
    const QString& UserObjectName, int32_t AssignedAddress)>;

void QMX_DXR_SetUserObjectPartMaker(TQMX_DXR_UserObjectPartMaker Maker);
// A new part (nil while no maker is registered).
std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_DXR> QMX_DXR_MakeUserObjectPart(const QString& UserObjectName,
                                                                                      int32_t AssignedAddress);

// What a technique hands over to make the pipeline of a ray-tracing pass:
// the pass's compiled functions in order, with their entry names, and the
// pass's payload, attribute and recursion settings (0: the builder's
// default). The maker lives in the renderer core as well
// (QMX_DXR_SetStateMaker); until it is registered a pass gets E_NOINTERFACE.
struct TQMX_DXR_StateFunction {
    TQMX_D3D12_ShaderFunctionType Type = sft_NULL;
    QString EntryName;
    TQMX_D3D12_ShaderBlob Code;
};
struct TQMX_DXR_StateRequest {
    QString StateName;
    std::vector<TQMX_DXR_StateFunction> Functions;
    uint32_t MaxPayloadSize = 0;
    uint32_t MaxAttributeSize = 0;
    uint32_t MaxRecursionDepth = 0;
};
using TQMX_DXR_StateMaker =
    std::function<HRESULT(const TQMX_DXR_StateRequest& Request, zelgpu::TGpuStateObjectPtr& StateObject,
                          zelgpu::TGpuStateObjectPropertiesPtr& Properties)>;
void QMX_DXR_SetStateMaker(TQMX_DXR_StateMaker Maker);
HRESULT QMX_DXR_MakeState(const TQMX_DXR_StateRequest& Request, zelgpu::TGpuStateObjectPtr& StateObject,
                          zelgpu::TGpuStateObjectPropertiesPtr& Properties);
