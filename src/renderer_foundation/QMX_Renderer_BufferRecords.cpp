/*
 * Implements the renderer's records for constant, vertex, index and acceleration-structure buffers
 * and for root signatures, and translates the device's features into D3D12-style capability
 * structures. A constant buffer is a ring of upload-heap buffers: Init creates the buffers and
 * their views, SwitchIndexToNextBuffer picks the current one, and UpdateData or Map with Unmap
 * writes to it. Each ring entry carries its own update flag, which decides whether UpdateData
 * copies anything. Vertex and index buffers share helpers that map the upload side of their
 * resource. The records take no lock here, so a caller using one from several threads has to order
 * the calls itself.
 */
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "services/ShaderServices.h"

#include <cstring>
#include <iterator>

using namespace zelgpu;

namespace {

void BufferRecordsGlobalLine(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

}  // namespace

// ---------------------------------------------------------------------------
// Constant buffers

void TQMX_Renderer_ConstantBuffer::Prepare() {
    // A second call keeps the existing resource record and only logs, so a live buffer is not
    // replaced by accident.
    if (CBuffer) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_ConstantBuffer(") + DebugName +
                                QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    CBuffer = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    NeedsUpdate = true;
    CBVDescriptorHeapUniqueID = 0;
    // Together with the zero ID this is the state before a view has been placed. SetToNil leaves
    // both fields alone, so an entry that is released and filled again still offers its earlier
    // values to PlaceViewDescriptor.
    CBVDescriptorHeapIndex = -1;
}

void TQMX_Renderer_ConstantBuffer::SetToNil() {
    CBuffer.reset();
    CBVDescriptorHandle12.ptr = 0;
    NeedsUpdate = true;
}

// Creates or reuses NumBuffers upload buffers and their views. Returns S_OK when buffers were
// created, S_FALSE when the existing ones were kept, even if their views were rewritten, and
// E_INVALIDARG for a null device or a count below one.
HRESULT TQMX_Renderer_ConstantBuffer_GPU::Init(const QString& _DebugName, TGpuDevice* Device, int32_t NumBuffers,
                                               uint32_t BufferSizeInBytes,
                                               TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap,
                                               bool UseExistingIndex, uint32_t SingleFieldSize) {
    if (!Device || NumBuffers <= 0) return E_INVALIDARG;
    try {
        // Both sizes are rounded up to the placement alignment. If that is 256, a request of 1000
        // bytes gives buffers of 1024, and a SingleFieldSize of 100 gives views of 256 that cover
        // one field instead of the whole buffer.
        const uint32_t size = AlignToMultiple(BufferSizeInBytes, GPU_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT);
        const uint32_t viewSize =
            SingleFieldSize > 0 ? AlignToMultiple(SingleFieldSize, GPU_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT) : size;
        // IsNil(true) has to come first: it is true for an empty ring, which keeps CBuffers[0]
        // from being read when there is no entry. The first entry stands for all of them, as Init
        // gives every buffer it creates the same size.
        bool views =
            IsNil(true) || NumBuffers != int32_t(CBuffers.size()) || CBuffers[0].CBView12_Desc.SizeInBytes != viewSize;
        // Only too few or too small buffers force new ones. A ring whose entries are already large
        // enough keeps its resources and contents.
        const bool resources =
            IsNil(true) || int32_t(CBuffers.size()) < NumBuffers || CBuffers[0].CBResource_Desc.Width < size;
        HRESULT hr = S_FALSE;
        if (resources) {
            // Starts on the last entry so that the first switch lands on entry 0: with three
            // buffers, (2 + 1) % 3 is 0.
            Index = NumBuffers - 1;
            DebugName = _DebugName;
            // Entries are emptied but not removed, so those that survive the resize in Prepare
            // keep their descriptor heap index and ID.
            for (auto& cb : CBuffers) cb.SetToNil();
            Prepare(NumBuffers);
            for (int32_t i = 0; i < NumBuffers; ++i) {
                TQMX_Renderer_ConstantBuffer& cb = CBuffers[size_t(i)];
                cb.SetToNil();
                CheckCreate_IQMX_Renderer_D3D12_Resource(cb.CBuffer, DebugName);
                cb.CBuffer->DebugName_GPU =
                    DebugName + QStringLiteral(".CB_UploadHeap[") + QString::number(i) + QStringLiteral("]");
                cb.CBResource_Desc = TGpuResourceDesc::Buffer(size);
                // The buffers live in CPU-writable upload memory and are created in the
                // generic-read state, which is the state D3D12 requires for upload heaps.
                const TGpuHeapProperties heap = D3D12_HeapProperties(TGpuHeapType::Upload);
                DXCheckResult(
                    Device->CreateCommittedResource(heap, 0, cb.CBResource_Desc, GPU_RESOURCE_STATE_GENERIC_READ,
                                                    nullptr, cb.CBuffer->GPUResource),
                    false, true, cb.CBuffer->DebugName_GPU + QStringLiteral(".CreateCommittedResource"));
                cb.CBuffer->GPUResource->SetName(cb.CBuffer->DebugName_GPU.toStdString());
                cb.CBuffer->GPUResource_HeapProperties = heap;
                cb.CBuffer->GPUResource_GetDesc();
                cb.CBuffer->GPUResource_Size = size;
                // The address is taken only when a buffer is created; the view pass below changes
                // just the size.
                cb.CBView12_Desc.BufferLocation = cb.CBuffer->GPUResource->GetGPUVirtualAddress();
            }
            // New buffers have new addresses, so their views must be rewritten even if the view
            // size is the same. With a fixed field size, growing the buffer from 1024 to 2048
            // bytes would otherwise leave this false.
            views = true;
            hr = S_OK;
        }
        if (views)
            for (int32_t i = 0; i < NumBuffers; ++i) {
                TQMX_Renderer_ConstantBuffer& cb = CBuffers[size_t(i)];
                cb.CBView12_Desc.SizeInBytes = viewSize;
                // Without a descriptor heap no view is created and the handle stays zero, but
                // CBView12_Desc still holds the address and size.
                if (!D3D12_DescriptorHeap || D3D12_DescriptorHeap->IsNil()) {
                    cb.CBVDescriptorHandle12.ptr = 0;
                    continue;
                }
                if (PlaceViewDescriptor(D3D12_DescriptorHeap, UseExistingIndex, cb.CBVDescriptorHandle12,
                                        cb.CBVDescriptorHeapIndex, cb.CBVDescriptorHeapUniqueID))
                    Device->CreateConstantBufferView(&cb.CBView12_Desc, cb.CBVDescriptorHandle12);
            }
        return hr;
    } catch (...) {
        // Uses the parameter and not the member, which still has its earlier value if the failure
        // came before it was assigned. The exception goes on to the caller.
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_ConstantBuffer_GPU.Init(") + _DebugName +
                                QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        throw;
    }
}

// Resizes the ring and prepares only the entries that were added; the existing ones keep their
// state. Shrinking destroys the entries at the end, and a negative count acts as zero, leaving an
// empty ring with Index -1.
void TQMX_Renderer_ConstantBuffer_GPU::Prepare(int32_t NumBuffers) {
    if (NumBuffers < 0) NumBuffers = 0;
    Index = NumBuffers - 1;
    const size_t old = CBuffers.size();
    CBuffers.resize(size_t(NumBuffers));
    for (size_t i = old; i < CBuffers.size(); ++i) CBuffers[i].Prepare();
}

// Empties the ring itself, descriptor indices included. SetToNil below drops only the resources
// and keeps the entries and Index.
void TQMX_Renderer_ConstantBuffer_GPU::Release() {
    for (auto& cb : CBuffers) cb.SetToNil();
    Index = -1;
    CBuffers.clear();
}

void TQMX_Renderer_ConstantBuffer_GPU::SetToNil() {
    for (auto& cb : CBuffers) cb.SetToNil();
}

// With Any set, asks whether at least one entry is missing its resource; otherwise, whether all
// are. For three entries with one nil, IsNil(true) is true and IsNil(false) is false. An empty
// ring is nil in both cases.
bool TQMX_Renderer_ConstantBuffer_GPU::IsNil(bool Any) const {
    if (Any) {
        if (CBuffers.empty()) return true;
        for (const auto& cb : CBuffers)
            if (cb.IsNil()) return true;
        return false;
    }
    for (const auto& cb : CBuffers)
        if (cb.IsNotNil()) return false;
    return true;
}

// Marks every entry, since UpdateData clears the flag of the current one only. With three buffers,
// new data reaches the whole ring after three updates that each switch to the next entry.
void TQMX_Renderer_ConstantBuffer_GPU::NeedsUpdate() {
    for (auto& cb : CBuffers) cb.NeedsUpdate = true;
}

int32_t TQMX_Renderer_ConstantBuffer_GPU::SwitchIndexToNextBuffer() {
    // An empty ring keeps its index: there is nothing to switch to.
    if (CBuffers.empty()) return Index;
    Index = (Index + 1) % int32_t(CBuffers.size());
    // The remainder of a negative number is not positive in C++, so an Index below -1 could stay
    // negative. The usual empty value of -1 already becomes 0.
    if (Index < 0) Index = 0;
    return Index;
}

HRESULT TQMX_Renderer_ConstantBuffer_GPU::UpdateData(const void* DataPtr, int64_t DataSize, bool ForceUpdate,
                                                     bool SwitchToNext) {
    if (!DataPtr || DataSize <= 0) return E_INVALIDARG;
    // The switch comes first, so Index moves on even when the call then fails or skips the copy.
    if (SwitchToNext) SwitchIndexToNextBuffer();
    if (!CurrentUsable()) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_ConstantBuffer_GPU[") + DebugName +
                                QStringLiteral("].UpdateData() error: Index out of range"));
        return E_UNEXPECTED;
    }
    TQMX_Renderer_ConstantBuffer& cb = CBuffers[size_t(Index)];
    // The data must fit the entry's buffer: nothing is written past it.
    if (uint64_t(DataSize) > cb.CBResource_Desc.Width) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_ConstantBuffer_GPU[") + DebugName +
                                QStringLiteral("].UpdateData() error: ") + QString::number(DataSize) +
                                QStringLiteral(" bytes do not fit the buffer of ") +
                                QString::number(cb.CBResource_Desc.Width) + QStringLiteral(" bytes"));
        return E_INVALIDARG;
    }
    // S_FALSE means that this entry was already written since it was last marked. The data is not
    // compared, so changed contents need NeedsUpdate() or ForceUpdate to get through.
    if (!ForceUpdate && !cb.NeedsUpdate) return S_FALSE;
    cb.NeedsUpdate = false;
    void* mapped = nullptr;
    // Written every frame for each object: the failure's text is made only
    // on failure.
    const HRESULT hr = cb.CBuffer->GPUResource->Map(0, nullptr, &mapped);
    if (Failed(hr))
        DXCheckResult(hr, false, true,
                      DebugName + QStringLiteral(".ConstantBuffer_UploadHeaps[") + QString::number(Index) +
                          QStringLiteral("].CBuffer.Buffer.Map()"));
    cb.CBuffer->GPUResource_Data.pData = mapped;
    try {
        std::memcpy(mapped, DataPtr, size_t(DataSize));
    } catch (...) {
        cb.CBuffer->GPUResource->Unmap(0, nullptr);
        throw;
    }
    cb.CBuffer->GPUResource->Unmap(0, nullptr);
    return S_OK;
}

// Gives direct access to the current entry without switching the ring or touching its update flag.
// The output is nulled first, so a caller does not keep an old pointer when no entry is usable.
HRESULT TQMX_Renderer_ConstantBuffer_GPU::Map(void** MappedDataPtr) {
    if (MappedDataPtr) *MappedDataPtr = nullptr;
    if (!CurrentUsable()) return E_FAIL;
    TQMX_Renderer_ConstantBuffer& cb = CBuffers[size_t(Index)];
    void* mapped = nullptr;
    const HRESULT hr = DXCheckResult(cb.CBuffer->GPUResource->Map(0, nullptr, &mapped), false, true,
                                     DebugName + QStringLiteral(".Map.ConstantBuffer_UploadHeaps[") +
                                         QString::number(Index) + QStringLiteral("].CBuffer.Buffer.Map()"));
    cb.CBuffer->GPUResource_Data.pData = mapped;
    if (MappedDataPtr) *MappedDataPtr = mapped;
    return hr;
}

void TQMX_Renderer_ConstantBuffer_GPU::Unmap() {
    // Works on whichever entry is current now, so Index must not change between Map and Unmap, or
    // a different buffer would be unmapped.
    if (CurrentUsable()) CBuffers[size_t(Index)].CBuffer->GPUResource->Unmap(0, nullptr);
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

namespace {

// Maps the upload heap of a resource, not the GPU resource itself. Neither this function nor its
// counterpart copies the written data across; that is a separate step for the caller. A resource
// without an upload heap gives E_NOINTERFACE.
HRESULT LockUploadSide(const IQMX_Renderer_D3D12_Resource& R, void** ppbData) {
    if (ppbData) *ppbData = nullptr;
    if (!R || !R->UploadHeap) return E_NOINTERFACE;
    return R->UploadHeap->Map(0, nullptr, ppbData);
}

HRESULT UnlockUploadSide(const IQMX_Renderer_D3D12_Resource& R) {
    if (!R || !R->UploadHeap) return S_FALSE;
    R->UploadHeap->Unmap(0, nullptr);
    return S_OK;
}

}  // namespace

void TQMX_Renderer_VertexBuffer::Prepare() {
    // A repeated call returns without a log line, unlike the index buffer's.
    // TQMX_Renderer_VertexIndexRenderData::Prepare depends on this when only the vertex part
    // exists already.
    if (VertexBuffer12) return;
    VertexBuffer12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    SRVData.Reset(true);
    UAVData.Reset(true);
}

void TQMX_Renderer_VertexBuffer::SetToNil() {
    VertexBuffer12.reset();
    nElements = 0;
    VertexBufferView12 = {};
    SRVData.Reset(true);
    UAVData.Reset(true);
}

// The offset, size and flags are ignored: the pointer refers to the start of the upload heap, and
// the caller has to add its own offset.
HRESULT TQMX_Renderer_VertexBuffer::Lock(uint32_t, uint32_t, void** ppbData, uint32_t) {
    return LockUploadSide(VertexBuffer12, ppbData);
}

HRESULT TQMX_Renderer_VertexBuffer::Unlock() { return UnlockUploadSide(VertexBuffer12); }

HRESULT TQMX_Renderer_VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) const {
    // pDesc is left untouched here. S_FALSE counts as success in a plain HRESULT test, so callers
    // must compare with S_OK before reading the description.
    if (!VertexBuffer12 || !VertexBuffer12->GPUResource || !pDesc) return S_FALSE;
    const TGpuResourceDesc d = VertexBuffer12->GPUResource->GetDesc();
    pDesc->Format = DXGI_FormatToD3D9(d.Format);
    pDesc->Type = D3DRTYPE_VERTEXBUFFER;
    pDesc->Usage = D3DUSAGE_WRITEONLY;
    pDesc->Pool = 0;
    pDesc->Size = uint32_t(d.Width);
    return S_OK;
}

void TQMX_Renderer_IndexBuffer::Prepare() {
    if (IndexBuffer12) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_IndexBuffer(") + DebugName +
                                QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    // The name is cleared too, so it has to be set after Prepare and not before.
    DebugName.clear();
    IndexBufferView12 = {};
    nElements = 0;
    SRVData.Init();
    UAVData.Init();
    IndexBuffer12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
}

void TQMX_Renderer_IndexBuffer::SetToNil() {
    IndexBuffer12.reset();
    SRVData.Reset(true);
    UAVData.Reset(true);
    nElements = 0;
    IndexBufferView12 = {};
}

HRESULT TQMX_Renderer_IndexBuffer::Lock(uint32_t, uint32_t, void** ppbData, uint32_t) {
    return LockUploadSide(IndexBuffer12, ppbData);
}

HRESULT TQMX_Renderer_IndexBuffer::Unlock() { return UnlockUploadSide(IndexBuffer12); }

void TQMX_Renderer_VertexIndexRenderData::Prepare() {
    // The index buffer alone decides whether this is a duplicate.
    if (IndexBuffer.IndexBuffer12) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_VertexIndexRenderData().Prepare DUPLICATE call"));
        return;
    }
    VertexBuffer.Prepare();
    IndexBuffer.Prepare();
}

// ---------------------------------------------------------------------------
// Acceleration-structure buffers

void TQMX_Renderer_RASBuffer::Prepare() {
    // RASBuffer12 is not created here, unlike the holders of the vertex and index buffers. Until
    // it is assigned, repeated calls just initialise the view data again.
    if (RASBuffer12) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_RASBuffer(") + DebugName +
                                QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    SRVData.Init();
    UAVData.Init();
}

void TQMX_Renderer_RASBuffer::SetToNil() {
    RASBuffer12.reset();
    BufferLocationGPU = 0;
    SizeInBytes = 0;
    StrideInBytes = 0;
    SRVData.Reset(true);
    UAVData.Reset(true);
}

// ---------------------------------------------------------------------------
// Root signatures

void TQMX_Renderer_D3D12_RootSignature::Prepare() {
    // Resets the description, name and offsets but creates no root signature; once one exists, the
    // call leaves everything as it is.
    if (RootSignature) {
        BufferRecordsGlobalLine(QStringLiteral("TQMX_Renderer_D3D12_RootSignature().Prepare DUPLICATE call"));
        return;
    }
    RootSignatureDesc = {};
    DebugName.clear();
    Offsets.clear();
}

void TQMX_Renderer_D3D12_RootSignature::SetToNil(bool RemoveFromShaderManager) {
    if (!RootSignature) return;
    // The shader manager drops the render states built on it first: that
    // waits for a technique still being made with it on the manager's thread,
    // which must not find the root signature gone.
    if (RemoveFromShaderManager) CallIfSet(ShaderServices().ShaderManagerRootSignatureRemove, this);
    RootSignature.reset();
    Offsets.clear();
}

int32_t TQMX_Renderer_D3D12_RootSignature::GetOffset(int32_t Index) const {
    // An index outside the table gives 0, which looks the same as a real offset of 0. With three
    // offsets, index 3 and index -1 both return 0.
    return Index >= 0 && Index < int32_t(Offsets.size()) ? Offsets[size_t(Index)].Offset : 0;
}

// Fields without a counterpart in what the device reports answer what this
// renderer provides or needs: no pixel-shader stencil reference, rasterizer-
// ordered views, conservative rasterization, standard swizzle, cross-node or
// cross-adapter sharing, programmable sample positions, immediate buffer
// writes, barycentrics, 64 KB MSAA alignment, shared-resource tiers or render
// passes (all 0 / false); GPU addresses of 40 bits (the layer's address
// space); resource-heap tier 1 (heaps of one kind of resource); resource
// states of compute lists as on direct lists and views casting between fully
// typed formats of a size class (both what the layer does: true).
HRESULT QMX_D3D12_FeatureDataSet_Fill(const TGpuDevice* Device, TQMX_D3D12_FeatureDataSet& Set) {
    // Reset before the device is checked, so a null device leaves defaults in place of old values.
    // Fields not assigned below keep these defaults too.
    Set = TQMX_D3D12_FeatureDataSet();
    if (!Device) return E_FAIL;
    const TGpuDeviceFeatures f = Device->GetFeatures();

    // Level 11_0 on what the layer requires (Vulkan 1.3); 11_1 with logic
    // operations; 12_0 with bindless descriptor tables and typed loads.
    constexpr int32_t kLevels[] = {0xb000, 0xb100, 0xc000};
    int32_t level = kLevels[0];
    if (f.LogicOp) level = kLevels[1];
    // The levels build on each other: without logic operations the result stays 0xb000 even if the
    // other two features exist, and with logic operations alone it is 0xb100.
    if (f.LogicOp && f.DescriptorIndexing && f.StorageImageExtendedFormats) level = kLevels[2];
    Set.FeatureLevels.NumFeatureLevels = uint32_t(std::size(kLevels));
    Set.FeatureLevels.MaxSupportedFeatureLevel = level;
    // Model 6.0 needs wave operations; 6.2 adds native 16-bit values.
    Set.ShaderModel.HighestShaderModel = 0x51;
    // Each step tests for the exact model before it, so a gap stops the climb. A device with wave
    // operations and 64-bit integers but no 16-bit storage stays at 0x60, whatever else it
    // supports.
    if (f.SubgroupOperations && f.ShaderInt64) Set.ShaderModel.HighestShaderModel = 0x60;
    if (Set.ShaderModel.HighestShaderModel == 0x60 && f.ShaderFloat16 && f.ShaderInt16 && f.Storage16Bit)
        Set.ShaderModel.HighestShaderModel = 0x62;
    // 6.3 adds the ray-tracing stages.
    if (Set.ShaderModel.HighestShaderModel == 0x62 && Device->SupportsRaytracing())
        Set.ShaderModel.HighestShaderModel = 0x63;

    TQMX_D3D12_FeatureDataOptions& o = Set.Options;
    o.DoublePrecisionFloatShaderOps = f.ShaderFloat64;
    o.OutputMergerLogicOp = f.LogicOp;
    o.MinPrecisionSupport = f.ShaderFloat16 ? 2 : 0;
    o.TiledResourcesTier = f.SparseResidencyImage2D ? 1 : 0;
    o.ResourceBindingTier = f.DescriptorIndexing ? 3 : 1;
    // Needs both features: the wider set of storage formats and reads that do not declare their
    // format.
    o.TypedUAVLoadAdditionalFormats = f.StorageImageExtendedFormats && f.StorageImageReadWithoutFormat;
    // 40 address bits allow 2^40 bytes, or 1 TiB, for one resource.
    o.MaxGPUVirtualAddressBitsPerResource = 40;
    o.VPAndRTArrayIndexFromAnyShaderFeedingRasterizerSupportedWithoutGSEmulation = f.OutputViewportIndexAndLayer;
    o.ResourceHeapTier = 1;

    Set.Options1.WaveOps = f.SubgroupOperations;
    Set.Options1.WaveLaneCountMin = f.SubgroupSizeMin;
    Set.Options1.WaveLaneCountMax = f.SubgroupSizeMax;
    // Takes the device's limit on invocations in one compute workgroup as the lane total.
    Set.Options1.TotalLaneCount = f.MaxComputeWorkGroupInvocations;
    Set.Options1.ExpandedComputeResourceStates = true;
    Set.Options1.Int64ShaderOps = f.ShaderInt64;
    Set.Options2.DepthBoundsTestSupported = f.DepthBounds;
    Set.Options3.CopyQueueTimestampQueriesSupported = f.TimestampsOnAllQueues;
    Set.Options3.CastingFullyTypedFormatSupported = true;
    Set.Options3.ViewInstancingTier = f.Multiview ? 1 : 0;
    Set.Options4.Native16BitShaderOpsSupported = f.ShaderFloat16 && f.ShaderInt16;
    // The tier value 10 is D3D12's number for ray-tracing tier 1.0, and 0 means not supported.
    Set.Options5.RaytracingTier = Device->SupportsRaytracing() ? 10 : 0;
    return S_OK;
}
