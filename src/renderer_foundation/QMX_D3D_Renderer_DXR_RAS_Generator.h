#pragma once
// Ray-tracing acceleration structures: a bottom-level generator over the
// triangles of meshes and a top-level generator over instances of them,
// with their buffer sizes, buffers and instance descriptors. On a device
// without ray tracing the sizes stay 0 and nothing is built (logged).

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TQMX_D3D_Renderer_Foundation;

// Asks the sizes of a build (the device's answer unless replaced).
using TQMX_DXR_PrebuildInfoQuery =
    std::function<HRESULT(const zelgpu::TGpuRaytracingASInputs&, zelgpu::TGpuRaytracingASPrebuildInfo&)>;

// A size rounded up to the acceleration-structure alignment (256 bytes).
uint64_t DXR_AlignASSize(uint64_t Size);

struct TQMX_Renderer_DXR_BLAS_Generator {
    std::vector<zelgpu::TGpuRaytracingGeometryDesc> m_vertexBuffers;
    int32_t m_vertexBuffers_Index = -1;
    uint64_t m_scratchSizeInBytes = 0;
    uint64_t m_resultSizeInBytes = 0;
    uint32_t m_flags = 0;
    TQMX_Renderer_RASBuffer FRAYTRACING_BLAS_Scratch;
    TQMX_Renderer_RASBuffer FRAYTRACING_BLAS_Result;
    uint64_t FRAYTRACING_BLAS_Scratch_DataSizeInBytes = 0;
    uint64_t FRAYTRACING_BLAS_Result_DataMaxSizeInBytes = 0;
    QString DebugName;
    TQMX_DXR_PrebuildInfoQuery PrebuildInfo;

    TQMX_Renderer_DXR_BLAS_Generator();
    ~TQMX_Renderer_DXR_BLAS_Generator();

    void Init(const QString& aDebugName);
    void Reset(bool ReleaseResources);
    void SetToNil_RAS_BLAS_Resources();
    bool IsNil() const { return FRAYTRACING_BLAS_Result.IsNil(); }
    bool IsEmpty() const { return m_vertexBuffers_Index < 0; }
    void AddVertexBuffer(zelgpu::TGpuResource* vertexBuffer, uint64_t vertexOffsetInBytes, uint32_t vertexCount,
                         uint32_t vertexSizeInBytes, zelgpu::TGpuResource* indexBuffer, uint64_t indexOffsetInBytes,
                         uint32_t indexCount, zelgpu::TGpuResource* transformBuffer, uint64_t transformOffsetInBytes,
                         bool isOpaque);
    void ComputeASBufferSizes(zelgpu::TGpuDevice* device, bool allowUpdate, uint64_t& scratchSizeInBytes,
                              uint64_t& resultSizeInBytes);
    bool Generate(zelgpu::TGpuGraphicsCommandList* commandList, zelgpu::TGpuResource* scratchBuffer,
                  zelgpu::TGpuResource* resultBuffer, bool updateOnly, zelgpu::TGpuResource* previousResult);
    bool ComputeAndGenerate(TQMX_D3D_Renderer_Foundation& Renderer, const QString& BaseDebugName,
                            zelgpu::TGpuDevice* device, TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap_CPU,
                            bool allowUpdate, TQMX_D3D12_Renderer_CommandManager* CommandManager_Compute,
                            bool WaitForCommandManagerExecute, bool updateOnly, zelgpu::TGpuResource* previousResult);
};

struct TQMX_Renderer_DXR_TLAS_Generator;

struct TQMX_DXR_TLAS_Instance {
    TQMX_Renderer_DXR_TLAS_Generator* FOwner_TLAS_Generator_Ptr = nullptr;
    zelgpu::TGpuResourcePtr bottomLevelAS;
    TD3DXMATRIX transform;
    uint32_t instanceID = 0;
    uint32_t hitGroupIndex = 0;
    uint64_t perInstance_DXR_GPUAddress_CB_Matrixes = 0;

    void Instance(const zelgpu::TGpuResourcePtr& blAS, const TD3DXMATRIX* tr, uint32_t iID, uint32_t hgId,
                  uint64_t DXR_GPUAddress_CB_Matrixes);
};

// One 64-byte instance descriptor as the GPU reads it.
struct TQMX_DXR_InstanceDesc {
    float Transform[3][4];
    uint32_t InstanceID_Mask;      // ID in the low 24 bits, mask in the high 8
    uint32_t HitGroupIndex_Flags;  // contribution in the low 24 bits, flags in the high 8
    uint64_t AccelerationStructure;
};
static_assert(sizeof(TQMX_DXR_InstanceDesc) == zelgpu::GPU_RAYTRACING_INSTANCE_DESC_SIZE);

struct TQMX_Renderer_DXR_TLAS_Generator {
    uint32_t m_flags = 0;
    std::vector<TQMX_DXR_TLAS_Instance*> m_instances;
    int32_t m_instances_Index = -1;
    uint64_t m_scratchSizeInBytes = 0;
    uint64_t m_instanceDescsSizeInBytes = 0;
    uint64_t m_resultSizeInBytes = 0;
    std::vector<std::unique_ptr<TQMX_Renderer_DXR_BLAS_Generator>> FBLAS_Generators;
    int32_t FBLAS_Index = -1;
    TQMX_Renderer_DXR_BLAS_Generator* FBLAS_Generator_Actual = nullptr;
    QString DebugName;
    TQMX_DXR_PrebuildInfoQuery PrebuildInfo;

    TQMX_Renderer_DXR_TLAS_Generator();
    ~TQMX_Renderer_DXR_TLAS_Generator();
    TQMX_Renderer_DXR_TLAS_Generator(const TQMX_Renderer_DXR_TLAS_Generator&) = delete;
    TQMX_Renderer_DXR_TLAS_Generator& operator=(const TQMX_Renderer_DXR_TLAS_Generator&) = delete;

    void Init(const QString& aDebugName);
    void Reset(bool Reset_BLASes, bool ReleaseResources);
    bool IsEmpty() const { return m_instances_Index < 0; }
    int32_t InstancesCount() const { return m_instances_Index + 1; }
    uint32_t BuildFlags() const { return m_flags; }
    void AddInstance(const zelgpu::TGpuResourcePtr& bottomLevelAS, const TD3DXMATRIX* transform, uint32_t instanceID,
                     uint32_t hitGroupIndex, uint64_t DXR_GPUAddress_CB_Matrixes,
                     TQMX_DXR_TLAS_Instance* Instance_Ptr = nullptr);
    bool AddInstanceFrom(TQMX_Renderer_DXR_BLAS_Generator* bottomLevelGenerator, const TD3DXMATRIX* transform,
                         uint32_t instanceID, uint32_t hitGroupIndex, uint64_t DXR_GPUAddress_CB_Matrixes);
    void AddInstancesFrom(const TQMX_Renderer_DXR_TLAS_Generator& SourceGenerator);
    TQMX_DXR_TLAS_Instance* GetInstance(int32_t Index) const;
    bool GetDXR_GPUAddress_CB_MatrixesIfSet(int32_t Index, uint64_t& Address) const;
    void ComputeASBufferSizes(zelgpu::TGpuDevice* device, bool allowUpdate, uint64_t& scratchSizeInBytes,
                              uint64_t& resultSizeInBytes, uint64_t& descriptorsSizeInBytes, int32_t NumElements = -1);
    bool Generate(zelgpu::TGpuGraphicsCommandList* commandList, zelgpu::TGpuResource* scratchBuffer,
                  zelgpu::TGpuResource* resultBuffer, zelgpu::TGpuResource* descriptorsBuffer, bool updateOnly,
                  zelgpu::TGpuResource* previousResult);
    void BLAS_Generators_Increment();
    void BLAS_Generators_Reset(bool FullRelease);
    TQMX_Renderer_DXR_BLAS_Generator* GetBLAS_Generator_Actual();
};
