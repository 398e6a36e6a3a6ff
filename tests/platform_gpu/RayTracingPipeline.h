#pragma once
// The ray-tracing pipeline of the GPU tests and the ray-tracing bench: a
// root signature of one table (the target at u0, the top level at t0), a
// pipeline of a ray-generation, a miss and a closest-hit stage (exports
// "RayGen", "Miss", "ClosestHit"; hit group "HitGroup") and, when asked, its
// shader tables (ray generation at 0, miss at 64, hit group at 128) with the
// dispatch of Width x Height rays over them.

#include "platform/gpu/ZelGpu.h"

#include <cstring>
#include <string>

namespace zeltest {

struct TRayTestPipeline {
    zelgpu::TGpuRootSignaturePtr Root;
    zelgpu::TGpuStateObjectPtr State;
    zelgpu::TGpuResourcePtr Tables;
    zelgpu::TGpuDispatchRaysDesc Rays;
};

// Stages: ray generation, miss, closest hit (SPIR-V). Why holds the reason of
// a failure.
inline zelgpu::HRESULT MakeRayTestPipeline(zelgpu::TGpuDevice& Device, const zelgpu::TGpuShaderBytecode (&Stages)[3],
                                           uint32_t Width, uint32_t Height, bool WithTables, TRayTestPipeline& Out,
                                           std::string& Why) {
    using namespace zelgpu;
    TGpuDescriptorRange ranges[2];
    ranges[0].RangeType = TGpuDescriptorRangeType::Uav;
    ranges[0].NumDescriptors = 1;
    ranges[1].RangeType = TGpuDescriptorRangeType::Srv;
    ranges[1].NumDescriptors = 1;
    TGpuRootParameter table;
    table.NumDescriptorRanges = 2;
    table.pDescriptorRanges = ranges;
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 1;
    rootDesc.pParameters = &table;
    HRESULT hr = Device.CreateRootSignature(rootDesc, Out.Root, &Why);
    if (GpuFailed(hr)) return hr;
    const TGpuExportDesc exports[3] = {{"RayGen"}, {"Miss"}, {"ClosestHit"}};
    const TGpuDxilLibraryDesc libraries[3] = {
        {Stages[0], 1, &exports[0]}, {Stages[1], 1, &exports[1]}, {Stages[2], 1, &exports[2]}};
    TGpuHitGroupDesc hitGroup;
    hitGroup.HitGroupExport = "HitGroup";
    hitGroup.ClosestHitShaderImport = "ClosestHit";
    const TGpuRaytracingShaderConfig shaderConfig{16, 8};
    const TGpuRaytracingPipelineConfig pipelineConfig{1};
    const TGpuRootSignatureSubobject global{Out.Root.get()};
    const TGpuStateSubobject subobjects[] = {{TGpuStateSubobjectType::DxilLibrary, &libraries[0]},
                                             {TGpuStateSubobjectType::DxilLibrary, &libraries[1]},
                                             {TGpuStateSubobjectType::DxilLibrary, &libraries[2]},
                                             {TGpuStateSubobjectType::HitGroup, &hitGroup},
                                             {TGpuStateSubobjectType::RaytracingShaderConfig, &shaderConfig},
                                             {TGpuStateSubobjectType::RaytracingPipelineConfig, &pipelineConfig},
                                             {TGpuStateSubobjectType::GlobalRootSignature, &global}};
    TGpuStateObjectDesc stateDesc;
    stateDesc.NumSubobjects = uint32_t(std::size(subobjects));
    stateDesc.pSubobjects = subobjects;
    hr = Device.CreateStateObject(stateDesc, Out.State, &Why);
    if (GpuFailed(hr) || !WithTables) return hr;

    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    hr = Device.CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_GENERIC_READ,
                                        nullptr, Out.Tables);
    if (GpuFailed(hr)) return hr;
    void* mapped = nullptr;
    if (GpuFailed(hr = Out.Tables->Map(0, nullptr, &mapped))) return hr;
    const TGpuStateObjectPropertiesPtr props = Out.State->GetProperties();
    for (const auto& [name, at] : {std::pair<const char*, int>{"RayGen", 0}, {"Miss", 64}, {"HitGroup", 128}}) {
        const void* id = props ? props->GetShaderIdentifier(name) : nullptr;
        if (!id) {
            Why = std::string("no identifier of ") + name;
            return GPU_E_FAIL;
        }
        std::memcpy(static_cast<uint8_t*>(mapped) + at, id, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES);
    }
    const uint64_t base = Out.Tables->GetGPUVirtualAddress();
    Out.Rays = TGpuDispatchRaysDesc{};
    Out.Rays.RayGenerationShaderRecord = {base, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    Out.Rays.MissShaderTable = {base + 64, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    Out.Rays.HitGroupTable = {base + 128, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    Out.Rays.Width = Width;
    Out.Rays.Height = Height;
    Out.Rays.Depth = 1;
    return GPU_S_OK;
}

}  // namespace zeltest
