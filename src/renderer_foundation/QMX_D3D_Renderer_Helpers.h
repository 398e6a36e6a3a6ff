#pragma once
// The share of the renderer object that the foundation's helper methods
// need: the fields they read and write and the methods that create and fill
// buffers, textures and surfaces, record barriers, clears, immediate draws
// and resolves, build root signatures and render states and run the fixed
// quad, conversion and mip-map passes. The renderer core derives its
// renderer object from it and fills the fields.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_BufferRecords.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_foundation/QMX_Renderer_VertexBufferArrayArray.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr HRESULT QMX_E_BUFFER_CREATION_EXCEPTION = int32_t(0x80040401u);
constexpr HRESULT QMX_E_PASS_NOT_DONE = int32_t(0x80040402u);
constexpr HRESULT QMX_E_TECHNIQUE_NOT_READY = int32_t(0x8004022Eu);
constexpr HRESULT E_ABORT = int32_t(0x80004004u);
// A technique, function or state not compiled or built yet for the current device.
constexpr HRESULT E_PENDING = HRESULT(0x8000000Au);

// ---------------------------------------------------------------------------
// What the passes use of the shader manager

enum TQMX_D3D12_Shader_Type { st_NULL, st_Graphics, st_Compute, st_DXR };
using TQMX_D3D12_Shader_TypeSet = uint32_t;  // bit (1 << type)
constexpr TQMX_D3D12_Shader_TypeSet ShaderTypeSet(TQMX_D3D12_Shader_Type T) { return 1u << T; }

// What a pipeline is built from: the description of its kind and the
// records of the root signatures (not owned) the descriptions use.
struct TQMX_D3D12_Shader_StateDesc {
    TQMX_D3D12_Shader_TypeSet Desc_Type = 0;
    zelgpu::TGpuGraphicsPipelineStateDesc Graphics;
    zelgpu::TGpuComputePipelineStateDesc Compute;
    TQMX_Renderer_D3D12_RootSignature* Graphics_pRootSignature = nullptr;
    TQMX_Renderer_D3D12_RootSignature* Compute_pRootSignature = nullptr;
    DXGI_FORMAT MV_RTVFormat = 16;  // R32G32_FLOAT
    DXGI_FORMAT Quad2DPass_RTVFormat = 0;
    DXGI_FORMAT Quad2DPass_DSVFormat = 0;
    zelgpu::TGpuSampleDesc Quad2DPass_SampleDesc;

    // Empty type set, zero descriptions with the default depth part (test on,
    // writes on, LESS), no root-signature records, the default formats.
    void Init();
    // The bytes that identify the description (shader code and input
    // layout by content); equal bytes build the same pipeline.
    QByteArray KeyBytes(bool WithShaderCode) const;
    bool IsEqualTo(const TQMX_D3D12_Shader_StateDesc& Other) const { return KeyBytes(true) == Other.KeyBytes(true); }
};

// A render state: the pipeline state of one pass built from a description
// and a root signature (the root-signature record is not owned). Held
// through counted references (IQMX_Renderer_D3D12_RenderState); clones share
// the pipeline objects with their source.
class TQMX_Renderer_D3D12_RenderState {
public:
    TQMX_Renderer_D3D12_RenderState() = default;
    explicit TQMX_Renderer_D3D12_RenderState(const QString& DebugName) : FDebugName(DebugName) {}
    // Copies name + ".Clone", description, objects, record, result and valid flag.
    static std::shared_ptr<TQMX_Renderer_D3D12_RenderState> Create(const TQMX_Renderer_D3D12_RenderState* CloneSource);
    ~TQMX_Renderer_D3D12_RenderState();
    TQMX_Renderer_D3D12_RenderState(const TQMX_Renderer_D3D12_RenderState&) = delete;
    TQMX_Renderer_D3D12_RenderState& operator=(const TQMX_Renderer_D3D12_RenderState&) = delete;

    bool IsPending() const { return Result_CreateRenderState == E_PENDING; }
    bool IsReady() const { return Result_CreateRenderState >= 0; }
    bool IsValid() const { return FIsValid; }
    bool IsNil() const { return !PipelineState && !DXRStateObject; }
    bool IsNotNil() const { return !IsNil(); }
    // Pending again with the given valid flag; the pipeline goes to the
    // deferred release.
    void Reset(bool _IsValid);
    // Reset (not valid) and no root-signature record.
    void SetToNil();

    QString FDebugName;
    TQMX_D3D12_Shader_StateDesc StateDesc;
    zelgpu::TGpuPipelineStatePtr PipelineState;
    // A ray-tracing pass: its pipeline and the pipeline's shader identifiers.
    zelgpu::TGpuStateObjectPtr DXRStateObject;
    zelgpu::TGpuStateObjectPropertiesPtr DXRStateObjectProperties;
    TQMX_Renderer_D3D12_RootSignature* pRendererRootSignature = nullptr;
    HRESULT Result_CreateRenderState = E_PENDING;
    bool FIsValid = false;
};
using IQMX_Renderer_D3D12_RenderState = std::shared_ptr<TQMX_Renderer_D3D12_RenderState>;

// One render state per pass of a technique (an entry may be missing).
struct TQMX_Renderer_D3D12_RenderState_Array {
    QString FDebugName;
    std::vector<IQMX_Renderer_D3D12_RenderState> Items;

    // Drops every entry; Count entries afterwards (a non-empty name replaces the name).
    void Prepare(int Count, const QString& DebugName);
    void Release() { Prepare(0, QString()); }
    void SetToNil();
    bool IsNil() const;
    bool IsNotNil() const { return !IsNil(); }
    bool IsPending() const;
    void Reset();
};

// What a user object wants its render states built for.
struct TQMX_D3D12_ShaderTechnique_UserObject_BaseData {
    TQMX_D3D12_Shader_StateDesc StateDesc;
    TQMX_D3D_ShaderPasses_RTs_DB_Array Passes_RTs_DB_Array;

    TQMX_D3D12_ShaderTechnique_UserObject_BaseData() { StateDesc.Init(); }
    // Render states built for Other do not fit: another description or
    // other target formats (other target textures of the same formats fit;
    // their sample counts are checked against the states themselves).
    bool IsNotEqualTo(const TQMX_D3D12_ShaderTechnique_UserObject_BaseData& Other) const {
        return !StateDesc.IsEqualTo(Other.StateDesc) ||
               !Passes_RTs_DB_Array.SameTargetFormats(Other.Passes_RTs_DB_Array);
    }
};

// A technique in use by one of the fixed passes.
class TQMX_D3D12_ShaderTechnique_UserObject {
public:
    virtual ~TQMX_D3D12_ShaderTechnique_UserObject() = default;
    // Compute form: true (and in use) when the technique has render states
    // for the root signature.
    virtual bool BeginUsage_IfValid(TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Compute,
                                    uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates) = 0;
    // Graphics form: the render states matching the bound target.
    virtual bool BeginUsage_IfValid(TQMX_Renderer_Surface* FinalRenderTarget,
                                    TQMX_Renderer_DepthStencilSurface* FinalDepthStencilSurface,
                                    TQMX_Renderer_D3D12_RootSignature* Used_RootSignature_Graphics,
                                    uint32_t TimeToWaitFor, bool Fail_if_NO_Renderstates) = 0;
    // Sets the pass's pipeline state and root signature on the list.
    virtual bool Activate_Pass(TQMX_D3D12_Renderer_CommandManager* CommandManager, int32_t PassNr, int32_t CallNr) = 0;
    virtual void EndUsage() = 0;
};

// ---------------------------------------------------------------------------
// Root constants of the basic 2D and compute passes (14 x 32 bits).

struct TQMX_Renderer_ConstantBuffer_Basics {
    int32_t iTexIndex = 0;
    int32_t bFlipImage = 0;  // 0 false, -1 true
    int32_t iMode = 0;       // YUV layout: 0 NV12, 1 YUY2, 2 P010 and P016
    int32_t iMipLevel = 0;
    float cColor[4] = {0, 0, 0, 0};
    zelgpu::TGpuViewport sViewport;
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Basics) == 56);

enum TQMX_RenderAPI { rAPI_Direct3D9_Ex, rAPI_Direct3D9_Legacy, rAPI_Direct3D12 };

// A handle of a texture shared with another device of this process.
using TQMX_SharedHandle = uint64_t;

// ---------------------------------------------------------------------------

class TQMX_D3D_Renderer_Foundation {
public:
    TQMX_D3D_Renderer_Foundation();
    virtual ~TQMX_D3D_Renderer_Foundation();
    TQMX_D3D_Renderer_Foundation(const TQMX_D3D_Renderer_Foundation&) = delete;
    TQMX_D3D_Renderer_Foundation& operator=(const TQMX_D3D_Renderer_Foundation&) = delete;

    // --- command-manager bracket and device access
    HRESULT D3D12_CommandManager_EnterBeginRecording(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                     bool AllocatorReset);
    HRESULT D3D12_CommandManager_EndExecuteAndLeave(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                    bool WaitForExec);
    bool D3D12_DeviceIfAny(zelgpu::TGpuDevicePtr& Dev) const;
    bool D3D12_DeviceIfReady(zelgpu::TGpuDevicePtr& Dev) const;
    bool D3D12_DeviceIfReady() const;
    // The copy manager of the calling thread.
    TQMX_D3D12_Renderer_CommandManager* GetCommandManager_Copy_LoaderThread() const;

    // --- buffers
    HRESULT D3D12_CreateOrUpdate_Resource(const QString& DebugName, IQMX_Renderer_D3D12_Resource& Resource,
                                          const zelgpu::TGpuResourceDesc& ResourceDesc,
                                          const zelgpu::TGpuHeapProperties& HeapProperties, uint32_t HeapFlags,
                                          zelgpu::TGpuResourceStates FinalState,
                                          TQMX_D3D12_Renderer_CommandManager* CommandManager, bool CreateUploadHeap,
                                          const void* pData, uint32_t DataSize, bool AllowLargerBuffer,
                                          bool ExecuteAndWait);
    HRESULT D3D12_CreateOrUpdate_VertexBuffer(const QString& DebugName, TQMX_Renderer_VertexBuffer* VertexBuffer,
                                              int32_t VertexDataSize, int32_t VertexStride, const void* pVertexData,
                                              zelgpu::TGpuResourceStates FinalState,
                                              TQMX_D3D12_Renderer_CommandManager* CommandManager, bool AllowUAV,
                                              TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                              bool StructuredBuffer, bool ExecuteAndWait, int32_t MinBufferSize,
                                              bool UploadData);
    HRESULT D3D12_CreateOrUpdate_VertexBuffer_WaitFor(const QString& DebugName,
                                                      TQMX_Renderer_VertexBuffer* VertexBuffer, int32_t VertexDataSize,
                                                      int32_t VertexStride, const void* pVertexData,
                                                      zelgpu::TGpuResourceStates FinalState,
                                                      TQMX_D3D12_Renderer_CommandManager* CommandManager, bool AllowUAV,
                                                      TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                                      bool StructuredBuffer, int32_t MinBufferSize, bool UploadData) {
        return D3D12_CreateOrUpdate_VertexBuffer(DebugName, VertexBuffer, VertexDataSize, VertexStride, pVertexData,
                                                 FinalState, CommandManager, AllowUAV, UsedDescriptorHeap_SRV,
                                                 StructuredBuffer, true, MinBufferSize, UploadData);
    }
    HRESULT D3D12_Update_VertexBuffer(TQMX_Renderer_VertexBuffer* VertexBuffer, int32_t VertexDataSize,
                                      int32_t VertexStride, const void* pVertexData,
                                      zelgpu::TGpuResourceStates FinalState,
                                      TQMX_D3D12_Renderer_CommandManager* CommandManager);
    HRESULT D3D12_CreateOrUpdate_IndexBuffer(const QString& DebugName, TQMX_Renderer_IndexBuffer* IndexBuffer,
                                             int32_t IndexDataSize, const void* pIndexData,
                                             zelgpu::TGpuResourceStates FinalState,
                                             TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                             TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                             bool ExecuteAndWait);
    HRESULT D3D12_Update_IndexBuffer(TQMX_Renderer_IndexBuffer* IndexBuffer, int32_t IndexDataSize,
                                     const void* pIndexData, zelgpu::TGpuResourceStates FinalState,
                                     TQMX_D3D12_Renderer_CommandManager* CommandManager);
    HRESULT D3D12_Create_RASBuffer(const QString& DebugName, TQMX_Renderer_RASBuffer* RASBuffer, int64_t SizeInBytes,
                                   TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, bool CreateSRV,
                                   zelgpu::TGpuResourceStates State, TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                   bool ExecuteAndWait);

    // --- command-list helpers
    HRESULT D3D12_ResourceBarrier(TQMX_D3D12_Renderer_CommandList* CommandList, TQMX_Renderer_D3D12_Resource* Resource,
                                  zelgpu::TGpuResourceStates StateBefore, zelgpu::TGpuResourceStates StateAfter,
                                  bool Forced = false);
    HRESULT D3D12_ResourceBarrier(TQMX_D3D12_Renderer_CommandList* CommandList, int32_t NumResources,
                                  TQMX_Renderer_D3D12_Resource* const* Resources, size_t ArrayLength,
                                  zelgpu::TGpuResourceStates StateBefore, zelgpu::TGpuResourceStates StateAfter);
    HRESULT D3D12_UAVBarrier(TQMX_D3D12_Renderer_CommandList* CommandList,
                             TQMX_Renderer_D3D12_Resource* const* Resources, size_t ArrayLength, int32_t NumResources);
    bool D3D12_ClearRendertargetRect(TQMX_Renderer_Surface* DestRendertarget, const D3DCOLORVALUE& ColorRGBA,
                                     const zelgpu::TGpuRect* pRect,
                                     TQMX_D3D12_Renderer_CommandManager* Used_CommandManager_Graphics, bool Forced);
    HRESULT D3D12_DrawInstancedUP(TQMX_D3D12_Renderer_CommandManager* CommandManager_Graphics,
                                  TQMX_Renderer_VertexBufferArrayArray& VertexBufferArray,
                                  zelgpu::TGpuPrimitiveTopology PrimitiveTopology, uint32_t VertexCount,
                                  uint32_t VertexStride, const void* pVertexData,
                                  TQMX_D3D12_Renderer_CommandManager* CommandManager_Copy,
                                  TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                  zelgpu::TGpuResourceStates FinalState, bool AllowUAV);
    HRESULT D3D12_ResolveMSAASurface(TQMX_D3D12_Renderer_CommandList* CommandList, TQMX_Renderer_Surface* DestSurface,
                                     TQMX_Renderer_Surface* SourceMSAASurface);
    HRESULT D3D12_ResolveMSAAResource(TQMX_D3D12_Renderer_CommandList* CommandList,
                                      TQMX_Renderer_D3D12_Resource* DestResource,
                                      TQMX_Renderer_D3D12_Resource* SourceResourceMSAA);
    HRESULT D3D12_ResolveMSAADepthSurface(TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                          TQMX_Renderer_DepthStencilSurface& SourceMSAADepthSurface);
    HRESULT D3D12_CommandManagers_FlushAll(bool CloseRecordingLists, bool AllManagers);
    // The debug layer's messages reach the device's callback; there is no
    // registration of the renderer's own to undo.
    void D3D12_InfoQueue_UnregisterMessageCallback() {}

    // Binds the surface as render target 0 (no depth), marking it set in
    // this frame; skipped when bound and in its state already.
    virtual HRESULT SetRendertargetAndDepthStencilBuffer(TQMX_Renderer_Surface* DestSurface,
                                                         TQMX_Renderer_DepthStencilSurface* DepthSurface,
                                                         const QString& InfoText,
                                                         TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                         bool Forced = false);
    // Clears the surface with ColorRGBA (nil: its own clear colour).
    virtual HRESULT ClearRendertargetAndDepthStencilBuffer(TQMX_Renderer_Surface* DestSurface,
                                                           TQMX_D3D12_Renderer_CommandManager* CommandManager,
                                                           const D3DCOLORVALUE* ColorRGBA,
                                                           TQMX_Renderer_DepthStencilSurface* DepthSurface, float Depth,
                                                           const zelgpu::TGpuRect* pRect);

    // --- textures and surfaces
    HRESULT D3D12_CreateOrUpdate_Texture(const QString& DebugName, TQMX_Renderer_Texture* DestTexture,
                                         zelgpu::TGpuResourceDesc& TextureDesc,
                                         const zelgpu::TGpuShaderResourceViewDesc& SRViewDesc12,
                                         zelgpu::TGpuHeapType HeapType,
                                         TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                         TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_RTV,
                                         zelgpu::TGpuResourceStates InitialState,
                                         TQMX_D3D12_Renderer_CommandManager* CommandManager, const void* pData,
                                         uint64_t DataSize, uint64_t RowPitch, bool ExecuteAndWait);
    HRESULT D3D12_CreateOrUpdate_Texture_WaitFor(
        const QString& DebugName, TQMX_Renderer_Texture* DestTexture, zelgpu::TGpuResourceDesc& TextureDesc,
        const zelgpu::TGpuShaderResourceViewDesc& SRViewDesc12, zelgpu::TGpuHeapType HeapType,
        TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
        TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_RTV, zelgpu::TGpuResourceStates InitialState,
        TQMX_D3D12_Renderer_CommandManager* CommandManager, const void* pData, uint64_t DataSize, uint64_t RowPitch) {
        return D3D12_CreateOrUpdate_Texture(DebugName, DestTexture, TextureDesc, SRViewDesc12, HeapType,
                                            UsedDescriptorHeap_SRV, UsedDescriptorHeap_RTV, InitialState,
                                            CommandManager, pData, DataSize, RowPitch, true);
    }
    HRESULT D3D12_CreateSurface(const QString& DebugName, TQMX_Renderer_Surface& Surface,
                                const TQMX_Renderer_SurfaceDesc& SurfaceDescr);
    // Shares a texture with another device of this process: the handle is
    // valid in this process only and names no object others can open.
    HRESULT D3D12_CreateTexture_SharedHandle(const QString& DebugName, TQMX_Renderer_Texture& DestTexture12,
                                             TQMX_SharedHandle& DestTexHandle,
                                             const zelgpu::TGpuResourceDesc& SourceDesc12,
                                             const zelgpu::TGpuShaderResourceViewDesc& SourceViewDesc12,
                                             TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                             TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_RTV);
    // Render-target records of the swap chain's back buffers, their views at
    // the start of FD3D12_DescriptorHeap_CPU_RTV_Backbuffers. A buffer that
    // cannot be had is logged and left without resource; always S_OK.
    HRESULT D3D12_SwapChainRenderTargets_Create();
    // Flushes the graphics queue, then releases the back buffers at once
    // (not deferred: the swap chain is about to change); always S_OK.
    HRESULT D3D12_SwapChainRenderTargets_Release();
    HRESULT D3D12_CreateTexture2D_FromHandle(TQMX_Renderer_Texture& DestTexture12, TQMX_SharedHandle SourceTexHandle,
                                             const zelgpu::TGpuShaderResourceViewDesc& SourceViewDesc12,
                                             TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV);

    // --- root signatures and render states
    // Ranges of GPU_DESCRIPTOR_RANGE_UNBOUNDED descriptors hold at most
    // MaxUnboundedDescriptors (fewer where the device's limits leave fewer).
    HRESULT D3D12_Create_RootSignature(const QString& DebugName, TQMX_Renderer_D3D12_RootSignature& RootSignature,
                                       const std::vector<zelgpu::TGpuDescriptorRange>& DescriptorRanges,
                                       const std::vector<zelgpu::TGpuRootParameter>& RootParameters,
                                       const std::vector<zelgpu::TGpuStaticSamplerDesc>& StaticSamplers, uint32_t Flags,
                                       uint32_t MaxUnboundedDescriptors = zelgpu::GPU_MAX_UNBOUNDED_DESCRIPTORS);
    HRESULT D3D12_CreateRenderState(TQMX_Renderer_D3D12_RenderState& DestRenderState,
                                    TQMX_Renderer_D3D12_RootSignature* SourceRootSignature, const QString& _DebugName);

    // --- fixed passes
    HRESULT D3D12_DrawQuadOnSurface(TQMX_Renderer_Surface& DestSurface, float BlendFactor, bool ClearTarget,
                                    bool ActiveViewportOnly, const QString& InfoText);
    HRESULT D3D12_DrawTexturedQuadOnSurface(TQMX_Renderer_Surface& DestSurface, float BlendFactor,
                                            TQMX_Renderer_Texture& SourceTexture, bool ClearTarget,
                                            const QString& InfoText, uint32_t WaitForRenderTechniqueReadyTime,
                                            bool FlipImage, bool DestSurfaceToCOMMONstate);
    HRESULT D3D12_DrawTexturedQuadOnTexture(TQMX_Renderer_Texture& DestTexture, float BlendFactor,
                                            TQMX_Renderer_Texture& SourceTexture, bool ClearTarget,
                                            const QString& InfoText, uint32_t WaitForRenderTechniqueReadyTime,
                                            bool FlipImage, bool DestSurfaceToCOMMONstate);
    HRESULT D3D12_Mipmaps_Generate(
        TQMX_Renderer_Texture& DestTexture, TQMX_D3D12_Renderer_CommandManager* CommandManager,
        TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator,
        bool ResetDescriptorIndex, const QString& InfoText, uint32_t WaitForRenderTechniqueReadyTime);

public:
    // --- what the other layers read of the device and its frame (the renderer
    // core sets them; the tests set them through their peer)
    const zelgpu::TGpuDevicePtr& D3D12_Device() const { return FD3D12_Device; }
    TQMX_RenderAPI RenderAPI() const { return FRenderAPI; }
    bool Renderer_Initialized() const { return FRenderer_Initialized; }
    uint64_t RenderFrameNumber() const { return RenderFrameNr; }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_Graphics() const { return FD3D12_CommandManager_Graphics; }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_Copy() const { return FD3D12_CommandManager_Copy; }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_Video() const { return FD3D12_CommandManager_Video; }
    TQMX_D3D12_Renderer_CommandManager* D3D12_CommandManager_LoaderThread_Copy() const {
        return FD3D12_CommandManager_LoaderThread_Copy;
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_CPU_RTV_RTs() const {
        return FD3D12_DescriptorHeap_CPU_RTV_RTs;
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_CPU_DSV() const {
        return FD3D12_DescriptorHeap_CPU_DSV;
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_CPU_RTV_Backbuffers() const {
        return FD3D12_DescriptorHeap_CPU_RTV_Backbuffers;
    }
    const zelgpu::TGpuSwapChainPtr& DXGI_SwapChain() const { return FDXGI_SwapChain; }
    uint32_t DXGI_BackbufferCount() const { return FDXGI_BackbufferCount; }
    uint32_t DXGI_BackbufferIndex() const { return FDXGI_BackbufferIndex; }
    const zelgpu::TGpuSwapChainDesc& DXGI_SwapChainDESC1_Actual() const { return FDXGI_SwapChainDESC1_Actual; }
    const std::vector<TQMX_Renderer_Surface>& D3D12_SwapChainRenderTargets() const {
        return FD3D12_SwapChainRenderTargets;
    }
    TQMX_Renderer_Surface* ActualBackbuffer() const { return Actual_Backbuffer; }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_GPU_CBV_SRV_UAV() const {
        return FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV;
    }
    int32_t D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index() const { return FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index; }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV() const {
        return FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV;
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator() const {
        return FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator;
    }
    const zelgpu::TGpuCpuDescriptorHandle& D3D12_NULL_UAVDescriptorHandle12_Tex2D() const {
        return FD3D12_NULL_UAVDescriptorHandle12_Tex2D;
    }
    TQMX_Renderer_D3D12_RootSignature* D3D12_RootSignature_Compute_MSAADepthResolve() const {
        return FD3D12_RootSignature_Compute_MSAADepthResolve;
    }
    TQMX_Renderer_D3D12_RootSignature* D3D12_RootSignature_Compute_RGB_to_YUV() const {
        return FD3D12_RootSignature_Compute_RGB_to_YUV;
    }
    TQMX_Renderer_D3D12_RootSignature* D3D12_RootSignature_Compute_MipmapGenerator() const {
        return FD3D12_RootSignature_Compute_MipmapGenerator;
    }
    TQMX_D3D12_ShaderTechnique_UserObject* D3D12_ShaderTechnique_Quad_UnTextured() const {
        return FD3D12_ShaderTechnique_Quad_UnTextured;
    }
    TQMX_D3D12_ShaderTechnique_UserObject* D3D12_ShaderTechnique_Quad_Blur() const {
        return FD3D12_ShaderTechnique_Quad_Blur;
    }
    TQMX_D3D12_ShaderTechnique_UserObject* D3D12_ShaderTechnique_Compute_MSAAResolve() const {
        return FD3D12_ShaderTechnique_Compute_MSAAResolve;
    }
    TQMX_D3D12_ShaderTechnique_UserObject* D3D12_ShaderTechnique_Compute_RGB_to_YUV() const {
        return FD3D12_ShaderTechnique_Compute_RGB_to_YUV;
    }
    TQMX_D3D12_ShaderTechnique_UserObject* D3D12_ShaderTechnique_Compute_MipmapGenerator() const {
        return FD3D12_ShaderTechnique_Compute_MipmapGenerator;
    }
    const TQMX_Renderer_VertexBuffer& D3D12_VertexData_Quad() const { return FD3D12_VertexData_Quad; }
    const zelgpu::TGpuRect& D3D12_ScissorRect() const { return FD3D12_ScissorRect; }
    const TQMX_Renderer_ConstantBuffer_Basics& D3D12_ConstantBuffer_Basics() const {
        return FD3D12_ConstantBuffer_Basics;
    }

protected:
    // --- fields the renderer core fills
    zelgpu::TGpuDevicePtr FD3D12_Device;
    TQMX_RenderAPI FRenderAPI = rAPI_Direct3D12;
    bool FRenderer_Initialized = false;
    bool FNeedsTo_Initialize = false;
    bool FDXGI_DEVICE_REMOVED_HUNG_RESET_ERROR = false;
    uint64_t RenderFrameNr = 0;
    std::thread::id RenderThreadId;

    TQMX_D3D12_Renderer_CommandManager* FD3D12_CommandManager_Graphics = nullptr;
    TQMX_D3D12_Renderer_CommandManager* FD3D12_CommandManager_Copy = nullptr;
    TQMX_D3D12_Renderer_CommandManager* FD3D12_CommandManager_Video = nullptr;
    TQMX_D3D12_Renderer_CommandManager* FD3D12_CommandManager_LoaderThread_Copy = nullptr;

    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_RTV_RTs = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_DSV = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_CPU_RTV_Backbuffers = nullptr;

    // The swap chain and the records of its back buffers.
    zelgpu::TGpuSwapChainPtr FDXGI_SwapChain;
    uint32_t FDXGI_BackbufferCount = 0;
    uint32_t FDXGI_BackbufferIndex = 0;
    zelgpu::TGpuSwapChainDesc FDXGI_SwapChainDESC1_Actual;
    std::vector<TQMX_Renderer_Surface> FD3D12_SwapChainRenderTargets;
    // The record of the current back buffer; none when there is none.
    TQMX_Renderer_Surface* Actual_Backbuffer = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV = nullptr;
    int32_t FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index = 0;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator = nullptr;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve = nullptr;
    zelgpu::TGpuCpuDescriptorHandle FD3D12_NULL_UAVDescriptorHandle12_Tex2D;

    TQMX_Renderer_D3D12_RootSignature* FD3D12_RootSignature_Compute_MSAADepthResolve = nullptr;
    TQMX_Renderer_D3D12_RootSignature* FD3D12_RootSignature_Compute_RGB_to_YUV = nullptr;
    TQMX_Renderer_D3D12_RootSignature* FD3D12_RootSignature_Compute_MipmapGenerator = nullptr;
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_Quad_UnTextured = nullptr;
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_Quad_Blur = nullptr;
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_Compute_MSAAResolve = nullptr;
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_Compute_RGB_to_YUV = nullptr;
    TQMX_D3D12_ShaderTechnique_UserObject* FD3D12_ShaderTechnique_Compute_MipmapGenerator = nullptr;

    TQMX_Renderer_VertexBuffer FD3D12_VertexData_Quad;
    zelgpu::TGpuRect FD3D12_ScissorRect{0, 0, 16384, 16384};
    // The quads' root constants; filled and handed to a list under its lock,
    // so the render thread and the loader never mix their values.
    TQMX_Renderer_ConstantBuffer_Basics FD3D12_ConstantBuffer_Basics;
    // Guards FD3D12_ConstantBuffer_Basics.
    std::mutex FD3D12_ConstantBuffer_Basics_Lock;

private:
    friend struct TQMX_D3D_Renderer_FoundationTestPeer;
    // The built-in passes fill the quad techniques, their root signatures and
    // the quad's vertices of a device without base effect files.
    friend class TQMX_Renderer_BuiltinPasses;
    // Process-local shared handles (handle -> resource).
    std::mutex FSharedHandlesLock;
    uint64_t FNextSharedHandle = 1;
    std::vector<std::pair<TQMX_SharedHandle, std::weak_ptr<zelgpu::TGpuResource>>> FSharedHandles;
};
