/*
 * Keeps GPU image state as small value records: a resource wrapper together with the descriptor
 * handle, heap index and heap ID that say where each view sits. A texture can hand itself to a
 * surface through AssignTo or GetSurfaceLevel, and a depth-stencil record wraps a surface and adds
 * its own depth view and shader view. GetDesc fills a description that carries a Direct3D 9 and a
 * Direct3D 12 form side by side. The shader-pass tables refer to these records by raw pointer, so
 * a record has to outlive, and stay at the same address as, any table entry that names it.
 */
#pragma once
// Image value records of the renderer: textures, render-target surfaces made
// from them, depth-stencil surfaces, surface descriptions, viewports and the
// render-target tables of shader passes. Each record holds its GPU data
// through a shared resource wrapper plus the placement of its views.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The older Direct3D 9 interfaces of the font path have no counterpart on
// this platform; the fields exist so the records keep their shape and stay
// empty.
using IDirect3DTexture9 = std::shared_ptr<void>;
using IDirect3DSurface9 = std::shared_ptr<void>;

// Plain integers that all start at zero, so a default object describes no surface. It forms the
// Desc9 half of TQMX_Renderer_SurfaceDesc.
struct D3DSURFACE_DESC {
    D3DFORMAT Format = 0;
    uint32_t Type = 0;
    uint32_t Usage = 0;
    uint32_t Pool = 0;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// X and Y are unsigned here, unlike in D3D10_VIEWPORT and TQMX_ViewportRect, so a negative origin
// can't be held in this form.
struct D3DVIEWPORT9 {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 0;
};

struct D3D10_VIEWPORT {
    int32_t TopLeftX = 0, TopLeftY = 0;
    uint32_t Width = 0, Height = 0;
    float MinDepth = 0, MaxDepth = 0;
};

// Holds edges, not a size: Right and Bottom lie one past the last pixel.
// TQMX_Renderer_SurfaceDesc::GetRect gives {0, 0, 1920, 1080} for a 1920 by 1080 surface, so the
// width is Right - Left.
struct TQMX_ViewportRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TQMX_ViewportRect&) const = default;
};

// The two usage values are separate bits, so one Usage field can carry either or both and has to
// be tested with a mask.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 2;

// ---------------------------------------------------------------------------
// Texture

struct TQMX_Renderer_Surface;

struct TQMX_Renderer_Texture {
    IDirect3DTexture9 Texture9;
    IQMX_Renderer_D3D12_Resource Texture12;
    QString DebugName;
    TQMX_Renderer_SRV_Data SRVData;
    TQMX_Renderer_SRV_Data SRVData_Chrominance;
    TQMX_Renderer_UAV_Data UAVData;
    TQMX_Renderer_UAV_Data UAVData_Chrominance;
    TQMX_Renderer_UAV_Data_Array UAVData_Mip;
    zelgpu::TGpuRenderTargetViewDesc RTViewDesc12;
    zelgpu::TGpuCpuDescriptorHandle RTVDescriptorHandle12;
    // -1 means that no heap slot has been taken yet. An index has meaning only within one heap, so
    // the unique ID below must travel with it; slot 5 of one heap is not slot 5 of another.
    int32_t RTVDescriptorHeapIndex = -1;
    int32_t RTVDescriptorHeapUniqueID = 0;

    TQMX_Renderer_Texture() = default;
    // The default member initialisers run before this body, so operator= always starts from an
    // empty but valid record here. A new field needs an initialiser above and its own handling in
    // operator=, which is written by hand.
    TQMX_Renderer_Texture(const TQMX_Renderer_Texture& Other) { *this = Other; }
    TQMX_Renderer_Texture& operator=(const TQMX_Renderer_Texture& Other);
    ~TQMX_Renderer_Texture();

    void Prepare();
    void SetToNil(bool FullReset);
    // Release is the full form of SetToNil; call SetToNil(false) directly when the partial reset
    // is wanted.
    void Release() { SetToNil(true); }
    bool IsNil() const;
    bool IsNotNil() const { return !IsNil(); }

    HRESULT AssignTo(TQMX_Renderer_Texture& DestTexture, bool CopyResourceViews);
    HRESULT AssignTo(TQMX_Renderer_Surface& DestRTSurface);
    HRESULT GetSurfaceLevel(uint32_t LevelIndex, TQMX_Renderer_Surface& DestRTSurface);
    // A constant, not read from the resource: a loop bounded by it visits level 0 only, whatever
    // the description of Texture12 says.
    uint32_t GetLevelCount() const { return 1; }
    HRESULT FromResource(const zelgpu::TGpuResourcePtr& SourceResource);
    // The word struct in the parameter also declares the type, which is defined further down;
    // without it this line would not compile.
    HRESULT GetDesc(struct TQMX_Renderer_SurfaceDesc& aDesc);
    uint64_t GetGPUVirtualAddress() const;
    bool IsRenderTarget() const;
    bool IsEqual(const TQMX_Renderer_Texture& aTexture) const;
    bool IsNotEqual(const TQMX_Renderer_Texture& aTexture) const { return !IsEqual(aTexture); }
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, int32_t SubResourceIndex);
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, const zelgpu::TGpuRect* pRect, uint32_t Flags);
    HRESULT UnlockRect(int32_t SubResourceIndex);
    bool CheckSetDescriptorHandle_RTV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    bool CheckSetDescriptorHandle_SRV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    bool CheckSetDescriptorHandle_UAV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    // The frame numbers live in the wrapper, not in this record, so all records holding the same
    // wrapper see the same value. 0 is also the answer when there is no wrapper.
    uint64_t RenderFrameNr_SetAsRT() const { return Texture12 ? Texture12->RenderFrameNr_SetAsRT : 0; }
    uint64_t RenderFrameNr_Cleared() const { return Texture12 ? Texture12->RenderFrameNr_Cleared : 0; }
    void SetRenderFrameNr_SetAsRT();
};

// ---------------------------------------------------------------------------
// Surface

struct TQMX_Renderer_Surface {
    IDirect3DSurface9 Surface9;
    IQMX_Renderer_D3D12_Resource Surface12;
    QString DebugName;
    // A raw pointer that does not keep its texture alive or follow it. If the texture sits in a
    // TQMX_D3D_TextureArray, growing that vector moves its elements and leaves this pointer
    // dangling.
    TQMX_Renderer_Texture* SourceTexturePtr = nullptr;
    TQMX_Renderer_Surface* MSAASurfacePtr = nullptr;
    TQMX_Renderer_Surface* NoMSAASurfacePtr = nullptr;
    zelgpu::TGpuRenderTargetViewDesc RTViewDesc12;
    zelgpu::TGpuCpuDescriptorHandle RTVDescriptorHandle12;
    int32_t RTVDescriptorHeapIndex = -1;
    int32_t RTVDescriptorHeapUniqueID = 0;

    TQMX_Renderer_Surface() = default;
    TQMX_Renderer_Surface(const TQMX_Renderer_Surface& Other) { *this = Other; }
    TQMX_Renderer_Surface& operator=(const TQMX_Renderer_Surface& Other);
    ~TQMX_Renderer_Surface();

    void Prepare();
    void CheckInit();
    void SetToNil();
    void Release() { SetToNil(); }
    // Nil covers two cases, no wrapper at all and a wrapper that is itself nil. The null test must
    // stay first because it guards the call behind it.
    bool IsNil() const { return !Surface12 || Surface12->IsNil(); }
    bool IsNotNil() const { return !IsNil(); }
    bool IsNotNil(bool Check_GPU, bool Check_Upload) const;
    HRESULT GetDesc(struct TQMX_Renderer_SurfaceDesc& aDesc);
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, const zelgpu::TGpuRect* pRect, uint32_t Flags);
    HRESULT UnlockRect();
    bool CheckSetDescriptorHandle_RTV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    uint64_t RenderFrameNr_SetAsRT() const { return Surface12 ? Surface12->RenderFrameNr_SetAsRT : 0; }
    uint64_t RenderFrameNr_Cleared() const { return Surface12 ? Surface12->RenderFrameNr_Cleared : 0; }
    uint64_t SetRenderFrameNr_SetAsRT();
    // Gives the previous frame number of the last clear.
    uint64_t SetRenderFrameNr_Cleared(const D3DCOLORVALUE* ColorRGBA);
};

// ---------------------------------------------------------------------------
// Depth-stencil surface

struct TQMX_Renderer_DepthStencilSurface {
    TQMX_Renderer_Surface DepthSurface;
    // The raw pointer is the reason copying is deleted below: two copies would each hold the same
    // owned texture.
    TQMX_Renderer_Texture* DepthTexture = nullptr;  // owned
    zelgpu::TGpuDepthStencilViewDesc DSViewDesc12;
    zelgpu::TGpuCpuDescriptorHandle DSVDescriptorHandle12;
    // Place of the depth view only. The shader view of the same depth data is tracked apart in
    // SRVData, so the two are checked by separate calls and one can be placed without the other.
    int32_t DSVDescriptorHeapIndex = -1;
    int32_t DSVDescriptorHeapUniqueID = 0;
    TQMX_Renderer_SRV_Data SRVData;
    bool IsFirstMSAAResolve = false;
    bool NeedsMSAAResolve = false;

    TQMX_Renderer_DepthStencilSurface() = default;
    // Declaring the copy operations, even as deleted, also suppresses the implicit move. The
    // record therefore can't be returned from a named local or stored by value in a growing
    // vector; pass tables hold a pointer to it.
    TQMX_Renderer_DepthStencilSurface(const TQMX_Renderer_DepthStencilSurface&) = delete;
    TQMX_Renderer_DepthStencilSurface& operator=(const TQMX_Renderer_DepthStencilSurface&) = delete;
    ~TQMX_Renderer_DepthStencilSurface();

    // Does nothing, so calling it neither creates nor changes any state.
    void Prepare() {}
    void SetToNil();
    void Release();
    bool IsNil() const { return DepthSurface.IsNil(); }
    // Not written as the negation of IsNil: it asks the surface with Check_GPU true and
    // Check_Upload false, while IsNil looks at the wrapper as a whole. Don't replace one with the
    // negated other.
    bool IsNotNil() const { return DepthSurface.IsNotNil(true, false); }
    HRESULT GetDesc(struct TQMX_Renderer_SurfaceDesc& aDesc) { return DepthSurface.GetDesc(aDesc); }
    HRESULT LockRect(_D3DLOCKED_RECT* pLockedRect, const zelgpu::TGpuRect* pRect, uint32_t Flags) {
        return DepthSurface.LockRect(pLockedRect, pRect, Flags);
    }
    HRESULT UnlockRect() { return DepthSurface.UnlockRect(); }
    bool CheckSetDescriptorHandle_DSV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    bool CheckSetDescriptorHandle_SRV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                      bool UseExistingIndex);
    int32_t SRVTexIndexCB() const;
};

// ---------------------------------------------------------------------------
// Surface description

struct TQMX_Renderer_SurfaceDesc {
    // The size getters below read Desc12, so a width or height written straight into Desc9 is not
    // seen by them. Go through the setters instead of the fields.
    D3DSURFACE_DESC Desc9;
    zelgpu::TGpuResourceDesc Desc12;
    zelgpu::TGpuHeapType HeapType12 = zelgpu::TGpuHeapType(0);

    void Reset();
    D3DFORMAT GetFormat9() const;
    DXGI_FORMAT GetFormat12() const;
    void SetFormat9(D3DFORMAT f);
    void SetFormat12(DXGI_FORMAT f);
    uint32_t GetWidth() const { return uint32_t(Desc12.Width); }
    uint32_t GetHeight() const { return Desc12.Height; }
    TQMX_ViewportRect GetRect() const { return {0, 0, int32_t(GetWidth()), int32_t(GetHeight())}; }
    void SetWidth(uint32_t w);
    void SetHeight(uint32_t h);
    void SetMultiSampleType(uint32_t t);
    void SetMultiSampleQuality(uint32_t q);
    // Pool is stored in the Direct3D 9 half alone; nothing in Desc12 or HeapType12 changes with
    // it.
    void SetPool(uint32_t p) { Desc9.Pool = p; }
    void SetUsage(uint32_t u);
    void SetType(uint32_t t);
};

// ---------------------------------------------------------------------------
// Viewport

struct TQMX_Renderer_Viewport {
    // The same area is kept in three forms. GetX to GetHeight read Viewport12, so code that
    // changes one form directly leaves the others behind.
    TQMX_ViewportRect FRect;
    D3DVIEWPORT9 Viewport9;
    zelgpu::TGpuViewport Viewport12;

    void Init(float _X, float _Y, float _Width, float _Height, float _MinZ, float _MaxZ);
    void SetX(float x);
    void SetY(float y);
    void SetWidth(float w);
    void SetHeight(float h);
    void SetMinZ(float z);
    void SetMaxZ(float z);
    // The cast drops the fraction toward zero: 10.7 gives 10 and -0.5 gives 0. Sub-pixel origins
    // have to be read from Viewport12 itself.
    int32_t GetX() const { return int32_t(Viewport12.TopLeftX); }
    int32_t GetY() const { return int32_t(Viewport12.TopLeftY); }
    int32_t GetWidth() const { return int32_t(Viewport12.Width); }
    int32_t GetHeight() const { return int32_t(Viewport12.Height); }
    // Hands out the address of FRect, so a write through it changes neither Viewport9 nor
    // Viewport12, and the pointer is valid only as long as this object.
    TQMX_ViewportRect* GetRect() { return &FRect; }
    D3D10_VIEWPORT GetViewport10() const;
    void SetViewport12(TQMX_D3D12_Renderer_CommandList& GraphicsCommandList) const;
    HRESULT GetViewport12(const TQMX_D3D12_Renderer_CommandList& GraphicsCommandList);
};

// ---------------------------------------------------------------------------
// Render targets of shader passes

struct TQMX_D3D_ShaderPass_RTs_DB_Formats {
    // All eight slots start at 0, DXGI's unknown format. Since equality compares every slot,
    // unused ones must stay 0 or two passes with the same real targets will differ.
    std::array<DXGI_FORMAT, 8> RendertargetFormat{};
    DXGI_FORMAT DepthbufferFormat = 0;
    bool operator==(const TQMX_D3D_ShaderPass_RTs_DB_Formats&) const = default;
};

// Refers to the targets without owning them: the implicit destructor frees nothing, and copying a
// pass copies only addresses.
struct TQMX_D3D_ShaderPass_RTs_DB {
    std::array<TQMX_Renderer_Texture*, 8> RendertargetTexture{};
    std::array<TQMX_Renderer_Surface*, 8> RendertargetSurface{};
    TQMX_Renderer_DepthStencilSurface* Depthbuffer = nullptr;
    int32_t NumRTs = 0;
    int32_t NumErrors = 0;
    TQMX_D3D_ShaderPass_RTs_DB_Formats Formats;

    // Assigning a fresh object resets every field through its initialiser, so a field added later
    // is cleared too, provided it has one.
    void Clear() { *this = TQMX_D3D_ShaderPass_RTs_DB{}; }
    // Pointers are compared by address, and NumErrors counts as well. Two passes whose targets are
    // different textures of the same format are thus unequal here; SameTargetFormats on the array
    // is the looser test.
    bool operator==(const TQMX_D3D_ShaderPass_RTs_DB&) const = default;
};

struct TQMX_D3D_ShaderPasses_RTs_DB_Array {
    std::vector<TQMX_D3D_ShaderPass_RTs_DB> Passes;
    // A counter held apart from Passes.size(); code that adds or removes passes has to keep the
    // two in step.
    int32_t NumPasses = 0;
    int32_t NumErrors = 0;

    void Init() { Reset(); }
    void Reset();
    // Bytes the table occupies.
    uint64_t GetActualSize() const { return Passes.size() * sizeof(TQMX_D3D_ShaderPass_RTs_DB) + 8; }
    bool operator==(const TQMX_D3D_ShaderPasses_RTs_DB_Array& Other) const;
    bool operator!=(const TQMX_D3D_ShaderPasses_RTs_DB_Array& Other) const { return !(*this == Other); }
    // The same passes with the same target and depth formats: render states
    // built for one table fit the other (their targets may be other
    // textures, as each head's are).
    bool SameTargetFormats(const TQMX_D3D_ShaderPasses_RTs_DB_Array& Other) const;
};

using TQMX_D3D_TextureArray = std::vector<TQMX_Renderer_Texture>;
using TPQMX_D3D_TextureArray = std::vector<TQMX_Renderer_Texture*>;
using TQMX_Renderer_D3D12_ResourcesArray = std::vector<IQMX_Renderer_D3D12_Resource>;

// Places a render-target or depth-stencil view in a heap slave: keeps a valid
// index of the same heap when asked, else takes the slave's next free one.
bool PlaceViewDescriptor(TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave, bool UseExistingIndex,
                         zelgpu::TGpuCpuDescriptorHandle& Handle, int32_t& HeapIndex, int32_t& HeapUniqueID);
