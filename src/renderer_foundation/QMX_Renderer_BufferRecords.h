#pragma once
// Buffer value records of the renderer: constant buffers in per-frame rings,
// vertex and index buffers, acceleration-structure buffers and root
// signatures with the descriptor offsets of their ranges.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// Constant buffers

struct TQMX_Renderer_ConstantBuffer {
    IQMX_Renderer_D3D12_Resource CBuffer;
    zelgpu::TGpuResourceDesc CBResource_Desc;
    zelgpu::TGpuConstantBufferViewDesc CBView12_Desc;
    zelgpu::TGpuCpuDescriptorHandle CBVDescriptorHandle12;
    int32_t CBVDescriptorHeapUniqueID = 0;
    int32_t CBVDescriptorHeapIndex = -1;
    QString DebugName;
    bool NeedsUpdate = true;

    void Prepare();
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !CBuffer || CBuffer->IsNil(); }
    bool IsNotNil() const { return !IsNil(); }
};

// A ring of constant buffers, one per frame in flight.
struct TQMX_Renderer_ConstantBuffer_GPU {
    std::vector<TQMX_Renderer_ConstantBuffer> CBuffers;
    int32_t Index = -1;
    QString DebugName;

    HRESULT Init(const QString& _DebugName, zelgpu::TGpuDevice* Device, int32_t NumBuffers, uint32_t BufferSizeInBytes,
                 TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap, bool UseExistingIndex,
                 uint32_t SingleFieldSize = 0);
    void Prepare(int32_t NumBuffers);
    void Release();
    void SetToNil();
    bool IsNil(bool Any) const;
    bool IsNotNil() const { return !IsNil(false); }
    int32_t NumBuffers() const { return int32_t(CBuffers.size()); }
    void NeedsUpdate();
    int32_t SwitchIndexToNextBuffer();
    // Writes DataSize bytes into the current entry (after moving on with
    // SwitchToNext). More bytes than the entry holds are refused.
    HRESULT UpdateData(const void* DataPtr, int64_t DataSize, bool ForceUpdate, bool SwitchToNext);
    HRESULT Map(void** MappedDataPtr);
    void Unmap();
    uint64_t BufferLocation_GPU() const { return CBuffers[size_t(Index)].CBView12_Desc.BufferLocation; }
    zelgpu::TGpuResource* BufferGPUResource() const { return CBuffers[size_t(Index)].CBuffer->GPUResource.get(); }
    uint32_t BufferSize() const { return uint32_t(CBuffers[size_t(Index)].CBResource_Desc.Width); }
    uint32_t BufferStride() const { return CBuffers[size_t(Index)].CBView12_Desc.SizeInBytes; }
    zelgpu::TGpuCpuDescriptorHandle* CBVDescriptorHandlePtr() { return &CBuffers[size_t(Index)].CBVDescriptorHandle12; }

private:
    bool CurrentUsable() const {
        return Index >= 0 && Index < int32_t(CBuffers.size()) && CBuffers[size_t(Index)].IsNotNil();
    }
};
using PQMX_Renderer_ConstantBuffer_GPU = TQMX_Renderer_ConstantBuffer_GPU*;

// ---------------------------------------------------------------------------
// Vertex and index buffers

constexpr uint32_t D3DRTYPE_VERTEXBUFFER = 6;
constexpr uint32_t D3DUSAGE_WRITEONLY = 8;

struct D3DVERTEXBUFFER_DESC {
    uint32_t Format = 0;
    uint32_t Type = 0;
    uint32_t Usage = 0;
    uint32_t Pool = 0;
    uint32_t Size = 0;
    uint32_t FVF = 0;
};

struct TQMX_Renderer_VertexBuffer {
    IQMX_Renderer_D3D12_Resource VertexBuffer12;
    QString DebugName;
    zelgpu::TGpuVertexBufferView VertexBufferView12;
    TQMX_Renderer_SRV_Data SRVData;
    TQMX_Renderer_UAV_Data UAVData;
    int32_t nElements = 0;

    ~TQMX_Renderer_VertexBuffer() { SetToNil(); }
    void Prepare();
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !VertexBuffer12 || VertexBuffer12->IsNil(); }
    bool IsNotNil() const { return !IsNil(); }
    // The whole upload side is mapped; offset, size and flags are not used.
    HRESULT Lock(uint32_t OffsetToLock, uint32_t SizeToLock, void** ppbData, uint32_t Flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) const;
};

struct TQMX_Renderer_IndexBuffer {
    IQMX_Renderer_D3D12_Resource IndexBuffer12;
    QString DebugName;
    zelgpu::TGpuIndexBufferView IndexBufferView12;
    TQMX_Renderer_SRV_Data SRVData;
    TQMX_Renderer_UAV_Data UAVData;
    int32_t nElements = 0;

    ~TQMX_Renderer_IndexBuffer() { SetToNil(); }
    void Prepare();
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !IndexBuffer12 || IndexBuffer12->IsNil(); }
    bool IsNotNil() const { return !IsNil(); }
    HRESULT Lock(uint32_t OffsetToLock, uint32_t SizeToLock, void** ppbData, uint32_t Flags);
    HRESULT Unlock();
};

struct TQMX_Renderer_VertexIndexRenderData {
    TQMX_Renderer_VertexBuffer VertexBuffer;
    TQMX_Renderer_IndexBuffer IndexBuffer;

    void Prepare();
    void SetToNil() {
        VertexBuffer.SetToNil();
        IndexBuffer.SetToNil();
    }
    void Release() {
        VertexBuffer.Release();
        IndexBuffer.Release();
    }
};

// ---------------------------------------------------------------------------
// Acceleration-structure buffers

struct TQMX_Renderer_RASBuffer {
    IQMX_Renderer_D3D12_Resource RASBuffer12;
    QString DebugName;
    uint64_t BufferLocationGPU = 0;
    uint64_t SizeInBytes = 0;
    uint32_t StrideInBytes = 0;
    TQMX_Renderer_SRV_Data SRVData;
    TQMX_Renderer_UAV_Data UAVData;

    void Prepare();
    void SetToNil();
    void Release() { SetToNil(); }
    bool IsNil() const { return !RASBuffer12 || !RASBuffer12->GPUResource; }
    bool IsNotNil() const { return !IsNil(); }
};

// ---------------------------------------------------------------------------
// Root signatures

struct TQMX_Renderer_DescriptorTypeOffset {
    zelgpu::TGpuDescriptorRangeType RangeType = zelgpu::TGpuDescriptorRangeType::Srv;
    uint32_t NumDescriptors = 0;
    uint32_t BaseShaderRegister = 0;
    uint32_t RegisterSpace = 0;
    int32_t Offset = 0;
};
using TQMX_Renderer_DescriptorTypeOffsetArray = std::vector<TQMX_Renderer_DescriptorTypeOffset>;

// What a built root signature keeps of its description: the counts and
// flags (the arrays it pointed to existed only while it was built).
struct TQMX_Renderer_VersionedRootSignatureDesc {
    uint32_t Version = 0;
    uint32_t NumParameters = 0;
    uint32_t NumStaticSamplers = 0;
    uint32_t Flags = 0;
};
constexpr uint32_t D3D_ROOT_SIGNATURE_VERSION_1_1 = 2;

struct TQMX_Renderer_D3D12_RootSignature {
    TQMX_Renderer_VersionedRootSignatureDesc RootSignatureDesc;
    zelgpu::TGpuRootSignaturePtr RootSignature;
    QString DebugName;
    TQMX_Renderer_DescriptorTypeOffsetArray Offsets;

    ~TQMX_Renderer_D3D12_RootSignature() { SetToNil(true); }
    void Prepare();
    // Drops the root signature at once; with RemoveFromShaderManager the
    // shader manager drops the render states built on it.
    void SetToNil(bool RemoveFromShaderManager);
    void Release() { SetToNil(true); }
    bool IsNil() const { return !RootSignature; }
    bool IsNotNil() const { return !IsNil(); }
    int32_t GetOffset(int32_t Index) const;
};

// What the device can do, in the terms of the design's graphics interface
// (feature levels as 0xMm00, shader models as 0xMm, tiers as numbers, 0 the
// lowest). Filled once when the device is made.
struct TQMX_D3D12_FeatureDataFeatureLevels {
    uint32_t NumFeatureLevels = 0;
    int32_t MaxSupportedFeatureLevel = 0;
};
struct TQMX_D3D12_FeatureDataShaderModel {
    int32_t HighestShaderModel = 0;
};
struct TQMX_D3D12_FeatureDataOptions {
    bool DoublePrecisionFloatShaderOps = false;
    bool OutputMergerLogicOp = false;
    int32_t MinPrecisionSupport = 0;  // bit 1: 10 bits, bit 2: 16 bits
    int32_t TiledResourcesTier = 0;
    int32_t ResourceBindingTier = 0;
    bool PSSpecifiedStencilRefSupported = false;
    bool TypedUAVLoadAdditionalFormats = false;
    bool ROVsSupported = false;
    int32_t ConservativeRasterizationTier = 0;
    uint32_t MaxGPUVirtualAddressBitsPerResource = 0;
    bool StandardSwizzle64KBSupported = false;
    int32_t CrossNodeSharingTier = 0;
    bool CrossAdapterRowMajorTextureSupported = false;
    bool VPAndRTArrayIndexFromAnyShaderFeedingRasterizerSupportedWithoutGSEmulation = false;
    int32_t ResourceHeapTier = 0;
};
struct TQMX_D3D12_FeatureDataOptions1 {
    bool WaveOps = false;
    uint32_t WaveLaneCountMin = 0;
    uint32_t WaveLaneCountMax = 0;
    uint32_t TotalLaneCount = 0;
    bool ExpandedComputeResourceStates = false;
    bool Int64ShaderOps = false;
};
struct TQMX_D3D12_FeatureDataOptions2 {
    bool DepthBoundsTestSupported = false;
    int32_t ProgrammableSamplePositionsTier = 0;
};
struct TQMX_D3D12_FeatureDataOptions3 {
    bool CopyQueueTimestampQueriesSupported = false;
    bool CastingFullyTypedFormatSupported = false;
    uint32_t WriteBufferImmediateSupportFlags = 0;
    int32_t ViewInstancingTier = 0;
    bool BarycentricsSupported = false;
};
struct TQMX_D3D12_FeatureDataOptions4 {
    bool MSAA64KBAlignedTextureSupported = false;
    int32_t SharedResourceCompatibilityTier = 0;
    bool Native16BitShaderOpsSupported = false;
};
struct TQMX_D3D12_FeatureDataOptions5 {
    bool SRVOnlyTiledResourceTier3 = false;
    int32_t RenderPassesTier = 0;
    int32_t RaytracingTier = 0;  // 0: none, 10: tier 1.0
};

struct TQMX_D3D12_FeatureDataSet {
    TQMX_D3D12_FeatureDataFeatureLevels FeatureLevels;
    TQMX_D3D12_FeatureDataShaderModel ShaderModel;
    TQMX_D3D12_FeatureDataOptions Options;
    TQMX_D3D12_FeatureDataOptions1 Options1;
    TQMX_D3D12_FeatureDataOptions2 Options2;
    TQMX_D3D12_FeatureDataOptions3 Options3;
    TQMX_D3D12_FeatureDataOptions4 Options4;
    TQMX_D3D12_FeatureDataOptions5 Options5;
};

// Fills Set from what the device reports; E_FAIL (Set all zero) without device.
HRESULT QMX_D3D12_FeatureDataSet_Fill(const zelgpu::TGpuDevice* Device, TQMX_D3D12_FeatureDataSet& Set);
