/*
 * Keeps the records that tie a GPU resource to its views, along with surface descriptions,
 * viewports and the target formats of shader passes. Copying a texture or surface record shares
 * the resource and copies the view data, so no pixels move. AssignTo and GetSurfaceLevel make a
 * surface that points back at its texture without owning it. Before a view is used, a
 * CheckSetDescriptorHandle method finds or takes its place in a descriptor heap;
 * PlaceViewDescriptor does this for render-target and depth views. Descriptions and viewports hold
 * a Direct3D 9 and a Direct3D 12 form side by side.
 */
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"

#include <cmath>

using namespace zelgpu;

namespace {

void ImageRecordsGlobalLine(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

uint64_t ImageRecordsFrameNr() { return CallOr(RendererServices().RendererState, TRendererLogState{}).RenderFrameNr; }

}  // namespace

// Finds the heap slot for a view. Handle, HeapIndex and HeapUniqueID belong to the view's record
// and are updated in place, so that the next call can reuse the slot. The result is true only when
// the handle is non-zero; on false there is no place to create the view in.
bool PlaceViewDescriptor(TQMX_Renderer_D3D12_DescriptorHeapSlave* Slave, bool UseExistingIndex,
                         TGpuCpuDescriptorHandle& Handle, int32_t& HeapIndex, int32_t& HeapUniqueID) {
    if (!Slave) {
        HeapUniqueID = 0;
        HeapIndex = -1;
        Handle.ptr = 0;
        return false;
    }
    if (HeapUniqueID != Slave->GetHeapUniqueID()) {
        // An index into another heap is worthless.
        HeapUniqueID = Slave->GetHeapUniqueID();
        Handle.ptr = 0;
        UseExistingIndex = false;
    }
    // The old slot is reused only when it lies inside the heap and below the count kept for
    // DescriptorHandle_Next. With that count at 3, index 2 is reused, while index 5 falls through
    // and gets a new slot.
    if (UseExistingIndex && HeapIndex >= 0 && uint32_t(HeapIndex) < Slave->NumDescriptors() &&
        HeapIndex < Slave->NumDescriptorsInHeapBy_DescriptorHandle_Next) {
        Handle = Slave->DescriptorHandle(HeapIndex);
        return Handle.ptr != 0;
    }
    // Takes a new slot and has its number written to HeapIndex. The former slot is not given back
    // here.
    Handle = Slave->DescriptorHandle_Next(&HeapIndex);
    return Handle.ptr != 0;
}

// ---------------------------------------------------------------------------
// Texture

TQMX_Renderer_Texture& TQMX_Renderer_Texture::operator=(const TQMX_Renderer_Texture& Other) {
    if (this == &Other) return *this;
    // Drops the old resource and views first; the copy then shares Texture12 with Other, which is
    // why self-assignment has to be caught above. The name is cleared and not copied, so the copy
    // has an empty DebugName.
    SetToNil(true);
    Texture9 = Other.Texture9;
    Texture12 = Other.Texture12;
    SRVData = Other.SRVData;
    SRVData_Chrominance = Other.SRVData_Chrominance;
    UAVData = Other.UAVData;
    UAVData_Chrominance = Other.UAVData_Chrominance;
    UAVData_Mip = Other.UAVData_Mip;
    RTViewDesc12 = Other.RTViewDesc12;
    RTVDescriptorHandle12 = Other.RTVDescriptorHandle12;
    RTVDescriptorHeapIndex = Other.RTVDescriptorHeapIndex;
    RTVDescriptorHeapUniqueID = Other.RTVDescriptorHeapUniqueID;
    return *this;
}

TQMX_Renderer_Texture::~TQMX_Renderer_Texture() { SetToNil(true); }

// Gives the record an empty resource holder to be filled later, with all views unplaced. A second
// call without SetToNil in between only writes a log line and leaves the present resource and
// views as they are.
void TQMX_Renderer_Texture::Prepare() {
    if (Texture12) {
        ImageRecordsGlobalLine(QStringLiteral("TQMX_Renderer_Texture(") + DebugName +
                               QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    DebugName.clear();
    Texture9.reset();
    Texture12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    SRVData.Init();
    SRVData_Chrominance.Init();
    UAVData.Init();
    UAVData_Chrominance.Init();
    UAVData_Mip.Init();
    RTViewDesc12 = {};
    RTVDescriptorHandle12.ptr = 0;
    RTVDescriptorHeapIndex = -1;
    RTVDescriptorHeapUniqueID = 0;
}

// Gives up this record's share of the resource, which lives on while another record holds it. With
// FullReset false the name, the views and their heap positions stay, so a recreated texture can
// ask for the same descriptor slot again.
void TQMX_Renderer_Texture::SetToNil(bool FullReset) {
    // The destructor runs this too, and an exception leaving a destructor would end the program,
    // so it is logged instead.
    try {
        Texture9.reset();
        Texture12.reset();
        if (FullReset) {
            SRVData.Reset(true);
            SRVData_Chrominance.Reset(true);
            UAVData.Reset(true);
            UAVData_Chrominance.Reset(true);
            UAVData_Mip.Reset(true);
            RTVDescriptorHeapIndex = -1;
            RTVDescriptorHeapUniqueID = 0;
            RTVDescriptorHandle12.ptr = 0;
            DebugName.clear();
        }
    } catch (...) {
        ImageRecordsGlobalLine(QStringLiteral("TQMX_Renderer_Texture(") + DebugName +
                               QStringLiteral(").SetToNil() Exception: ") + ExceptionText(std::current_exception()));
    }
}

// A legacy texture alone makes the record non-nil. A Texture12 holder that exists but is itself
// nil still counts as nothing.
bool TQMX_Renderer_Texture::IsNil() const {
    if (Texture9) return false;
    return !Texture12 || Texture12->IsNil();
}

// Makes DestTexture share this texture's resources. With CopyResourceViews false the destination
// keeps the views it had before, and these are not cleared, so the caller has to renew them for
// the new resource.
HRESULT TQMX_Renderer_Texture::AssignTo(TQMX_Renderer_Texture& DestTexture, bool CopyResourceViews) {
    DestTexture.DebugName = DebugName + QStringLiteral(".AssignTo");
    DestTexture.Texture9 = Texture9;
    DestTexture.Texture12 = Texture12;
    if (CopyResourceViews) {
        DestTexture.SRVData = SRVData;
        DestTexture.SRVData_Chrominance = SRVData_Chrominance;
        DestTexture.UAVData = UAVData;
        DestTexture.UAVData_Chrominance = UAVData_Chrominance;
        DestTexture.UAVData_Mip = UAVData_Mip;
        DestTexture.RTViewDesc12 = RTViewDesc12;
        DestTexture.RTVDescriptorHandle12 = RTVDescriptorHandle12;
        DestTexture.RTVDescriptorHeapIndex = RTVDescriptorHeapIndex;
        DestTexture.RTVDescriptorHeapUniqueID = RTVDescriptorHeapUniqueID;
    }
    return S_OK;
}

namespace {

// The surface's view follows the texture's resource: a 2D view of its format.
void TakeSurfaceView(TQMX_Renderer_Texture& Texture, TQMX_Renderer_Surface& Surface) {
    if (Texture.Texture12 && Texture.Texture12->GPUResource) {
        const TGpuResourceDesc& d = Texture.Texture12->GPUResource_GetDesc();
        Surface.RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2D;
        Surface.RTViewDesc12.Format = d.Format;
    } else {
        Surface.RTViewDesc12 = Texture.RTViewDesc12;
    }
}

}  // namespace

HRESULT TQMX_Renderer_Texture::AssignTo(TQMX_Renderer_Surface& DestRTSurface) {
    DestRTSurface.DebugName = DebugName + QStringLiteral(".AssignTo");
    DestRTSurface.Surface9 = Texture9;  // the level-0 surface of a legacy texture
    DestRTSurface.Surface12 = Texture12;
    // A plain pointer that does not keep the texture alive: the surface must be cleared or
    // reassigned before this texture is destroyed.
    DestRTSurface.SourceTexturePtr = this;
    DestRTSurface.RTVDescriptorHandle12 = RTVDescriptorHandle12;
    DestRTSurface.RTVDescriptorHeapUniqueID = RTVDescriptorHeapUniqueID;
    TakeSurfaceView(*this, DestRTSurface);
    return S_OK;
}

// The level is ignored: every level yields the same resource and view.
HRESULT TQMX_Renderer_Texture::GetSurfaceLevel(uint32_t, TQMX_Renderer_Surface& DestRTSurface) {
    // Repeated calls with the same resource skip building the name again. The view fields below
    // are refreshed on each call, since the texture's descriptor may have moved.
    if (DestRTSurface.Surface12 != Texture12 || !Texture12) {
        DestRTSurface.DebugName = DebugName + QStringLiteral(".GetSurfaceLevel");
        DestRTSurface.Surface12 = Texture12;
    }
    DestRTSurface.SourceTexturePtr = this;
    DestRTSurface.RTVDescriptorHandle12 = RTVDescriptorHandle12;
    TakeSurfaceView(*this, DestRTSurface);
    return S_OK;
}

HRESULT TQMX_Renderer_Texture::FromResource(const TGpuResourcePtr& SourceResource) {
    // The record is emptied before the check, so a null source returns E_NOINTERFACE and also
    // leaves the texture nil.
    SetToNil(true);
    if (!SourceResource) return E_NOINTERFACE;
    if (!Texture12) Texture12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    Texture12->GPUResource = SourceResource;
    Texture12->GPUResource_GetDesc();
    Texture12->GPUResource_HeapProperties = SourceResource->GetHeapProperties();
    Texture12->GPUResource_HeapFlags = 0;
    return S_OK;
}

// Asks the live resource first. A record with only an upload heap answers from its stored
// description, as there is no resource to ask. A legacy texture gives E_NOTIMPL and an empty
// record E_NOINTERFACE; aDesc is untouched in both cases.
HRESULT TQMX_Renderer_Texture::GetDesc(TQMX_Renderer_SurfaceDesc& aDesc) {
    if (Texture12 && Texture12->GPUResource) {
        aDesc.Desc12 = Texture12->GPUResource->GetDesc();
        aDesc.HeapType12 = Texture12->GPUResource->GetHeapProperties().Type;
        return S_OK;
    }
    if (Texture12 && Texture12->UploadHeap) {
        aDesc.Desc12 = Texture12->GPUResource_Desc;
        aDesc.HeapType12 = Texture12->UploadHeapType;
        return S_OK;
    }
    return Texture9 ? E_NOTIMPL : E_NOINTERFACE;
}

uint64_t TQMX_Renderer_Texture::GetGPUVirtualAddress() const {
    return Texture12 && Texture12->GPUResource ? Texture12->GPUResource->GetGPUVirtualAddress() : 0;
}

// Reads the stored description, not the resource, so the answer is right only once
// GPUResource_Desc has been filled.
bool TQMX_Renderer_Texture::IsRenderTarget() const {
    return Texture12 && (Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
}

namespace {

// Compares where the view sits in its heap and, of the description, only format and dimension. A
// new field that affects the view must be added here to count in IsEqual.
bool SameSrv(const TQMX_Renderer_SRV_Data& A, const TQMX_Renderer_SRV_Data& B) {
    return A.IsSet == B.IsSet && A.SRVDescriptorHeapPtr == B.SRVDescriptorHeapPtr &&
           A.SRVDescriptorHeapUniqueID == B.SRVDescriptorHeapUniqueID &&
           A.SRVDescriptorHandle12.ptr == B.SRVDescriptorHandle12.ptr &&
           A.SRVDescriptorHeapIndex == B.SRVDescriptorHeapIndex && A.SRVTexIndexCB == B.SRVTexIndexCB &&
           A.SRVDescriptorHeapIndexGPU == B.SRVDescriptorHeapIndexGPU &&
           A.SRViewDesc12.Format == B.SRViewDesc12.Format &&
           A.SRViewDesc12.ViewDimension == B.SRViewDesc12.ViewDimension;
}

bool SameUav(const TQMX_Renderer_UAV_Data& A, const TQMX_Renderer_UAV_Data& B) {
    return A.IsSet == B.IsSet && A.UAVDescriptorHeapPtr == B.UAVDescriptorHeapPtr &&
           A.UAVDescriptorHeapUniqueID == B.UAVDescriptorHeapUniqueID &&
           A.UAVDescriptorHandle12.ptr == B.UAVDescriptorHandle12.ptr &&
           A.UAVDescriptorHeapIndex == B.UAVDescriptorHeapIndex && A.UAViewDesc12.Format == B.UAViewDesc12.Format &&
           A.UAViewDesc12.MipSlice == B.UAViewDesc12.MipSlice;
}

}  // namespace

// Tests for the same resource and the same views, not for the same picture: two textures with
// equal pixels in separate resources differ, and so do two records that differ only in DebugName.
bool TQMX_Renderer_Texture::IsEqual(const TQMX_Renderer_Texture& a) const {
    if (Texture9 != a.Texture9 || Texture12 != a.Texture12 || DebugName != a.DebugName) return false;
    if (!SameSrv(SRVData, a.SRVData) || !SameSrv(SRVData_Chrominance, a.SRVData_Chrominance)) return false;
    if (!SameUav(UAVData, a.UAVData) || !SameUav(UAVData_Chrominance, a.UAVData_Chrominance)) return false;
    if (UAVData_Mip.Count() != a.UAVData_Mip.Count()) return false;
    for (int i = 0; i < UAVData_Mip.Count(); ++i)
        if (!SameUav(UAVData_Mip.UAVs[size_t(i)], a.UAVData_Mip.UAVs[size_t(i)])) return false;
    return RTViewDesc12.Format == a.RTViewDesc12.Format && RTViewDesc12.ViewDimension == a.RTViewDesc12.ViewDimension &&
           RTViewDesc12.MipSlice == a.RTViewDesc12.MipSlice &&
           RTVDescriptorHandle12.ptr == a.RTVDescriptorHandle12.ptr &&
           RTVDescriptorHeapIndex == a.RTVDescriptorHeapIndex &&
           RTVDescriptorHeapUniqueID == a.RTVDescriptorHeapUniqueID;
}

HRESULT TQMX_Renderer_Texture::LockRect(_D3DLOCKED_RECT* pLockedRect, int32_t SubResourceIndex) {
    if (pLockedRect) *pLockedRect = {};
    if (!Texture12) return E_NOINTERFACE;
    return Texture12->LockRect(pLockedRect, SubResourceIndex);
}

HRESULT TQMX_Renderer_Texture::LockRect(_D3DLOCKED_RECT* pLockedRect, const TGpuRect* pRect, uint32_t Flags) {
    if (pLockedRect) *pLockedRect = {};
    if (!Texture12) return E_NOINTERFACE;
    return Texture12->LockRect(pLockedRect, pRect, Flags);
}

HRESULT TQMX_Renderer_Texture::UnlockRect(int32_t SubResourceIndex) {
    if (!Texture12) return E_NOINTERFACE;
    return Texture12->UnlockRect(SubResourceIndex);
}

// The slot is kept in the texture's own RTV fields. AssignTo and GetSurfaceLevel copy the handle
// from there, so place the view before making a surface that is to use it.
bool TQMX_Renderer_Texture::CheckSetDescriptorHandle_RTV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                                         bool UseExistingIndex) {
    return PlaceViewDescriptor(UsedDescriptorHeap, UseExistingIndex, RTVDescriptorHandle12, RTVDescriptorHeapIndex,
                               RTVDescriptorHeapUniqueID);
}

bool TQMX_Renderer_Texture::CheckSetDescriptorHandle_SRV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                                         bool UseExistingIndex) {
    if (!UsedDescriptorHeap) {
        SRVData.Reset(false);
        return false;
    }
    return UsedDescriptorHeap->CheckSetDescriptorHandle_SRV(SRVData, UseExistingIndex);
}

bool TQMX_Renderer_Texture::CheckSetDescriptorHandle_UAV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                                         bool UseExistingIndex) {
    if (!UsedDescriptorHeap) {
        UAVData.Reset(false);
        return false;
    }
    return UsedDescriptorHeap->CheckSetDescriptorHandle_UAV(UAVData, UseExistingIndex);
}

// The mark is stored in the shared resource, so every texture and surface record that shares it
// sees the new number.
void TQMX_Renderer_Texture::SetRenderFrameNr_SetAsRT() {
    if (Texture12) Texture12->RenderFrameNr_SetAsRT = ImageRecordsFrameNr();
}

// ---------------------------------------------------------------------------
// Surface

TQMX_Renderer_Surface& TQMX_Renderer_Surface::operator=(const TQMX_Renderer_Surface& Other) {
    if (this == &Other) return *this;
    SetToNil();
    Surface9 = Other.Surface9;
    Surface12 = Other.Surface12;
    // Each copy wraps the name once more: a copy of a surface named A is called
    // Surface.Assign.FromSrc[A], which shows its path in the log.
    DebugName = QStringLiteral("Surface.Assign.FromSrc[") + Other.DebugName + QStringLiteral("]");
    SourceTexturePtr = Other.SourceTexturePtr;
    MSAASurfacePtr = Other.MSAASurfacePtr;
    NoMSAASurfacePtr = Other.NoMSAASurfacePtr;
    RTViewDesc12 = Other.RTViewDesc12;
    RTVDescriptorHandle12 = Other.RTVDescriptorHandle12;
    RTVDescriptorHeapIndex = Other.RTVDescriptorHeapIndex;
    RTVDescriptorHeapUniqueID = Other.RTVDescriptorHeapUniqueID;
    return *this;
}

TQMX_Renderer_Surface::~TQMX_Renderer_Surface() { SetToNil(); }

void TQMX_Renderer_Surface::Prepare() {
    if (Surface12) {
        ImageRecordsGlobalLine(QStringLiteral("TQMX_Renderer_Surface(") + DebugName +
                               QStringLiteral(").Prepare DUPLICATE call"));
        return;
    }
    CheckInit();
}

void TQMX_Renderer_Surface::CheckInit() {
    if (Surface12) return;
    Surface12 = std::make_shared<TQMX_Renderer_D3D12_Resource>();
    RTVDescriptorHeapIndex = -1;
    SourceTexturePtr = nullptr;
    MSAASurfacePtr = nullptr;
    NoMSAASurfacePtr = nullptr;
}

// Clears the three borrowed pointers without deleting what they point to. DebugName stays, unlike
// in a full reset of a texture.
void TQMX_Renderer_Surface::SetToNil() {
    try {
        Surface9.reset();
        Surface12.reset();
        SourceTexturePtr = nullptr;
        MSAASurfacePtr = nullptr;
        NoMSAASurfacePtr = nullptr;
        RTVDescriptorHandle12.ptr = 0;
        RTVDescriptorHeapIndex = -1;
        RTVDescriptorHeapUniqueID = 0;
    } catch (...) {
        ImageRecordsGlobalLine(QStringLiteral("TQMX_Renderer_Surface(") + DebugName +
                               QStringLiteral(").SetToNil() Exception: ") + ExceptionText(std::current_exception()));
    }
}

// With both flags false a bare holder from Prepare is enough, even before it has a GPU resource or
// an upload heap. Each flag adds one requirement.
bool TQMX_Renderer_Surface::IsNotNil(bool Check_GPU, bool Check_Upload) const {
    if (!Surface12) return false;
    if (Check_GPU && !Surface12->GPUResource) return false;
    if (Check_Upload && !Surface12->UploadHeap) return false;
    return true;
}

HRESULT TQMX_Renderer_Surface::GetDesc(TQMX_Renderer_SurfaceDesc& aDesc) {
    if (Surface12 && Surface12->GPUResource) {
        aDesc.Desc12 = Surface12->GPUResource->GetDesc();
        return S_OK;
    }
    if (Surface12 && Surface12->UploadHeap) {
        aDesc.Desc12 = Surface12->GPUResource_Desc;
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT TQMX_Renderer_Surface::LockRect(_D3DLOCKED_RECT* pLockedRect, const TGpuRect* pRect, uint32_t Flags) {
    if (pLockedRect) {
        pLockedRect->pBits = nullptr;
        pLockedRect->Pitch = 0;
    }
    if (!Surface12) return E_NOINTERFACE;
    return Surface12->LockRect(pLockedRect, pRect, Flags);
}

HRESULT TQMX_Renderer_Surface::UnlockRect() {
    if (!Surface12) return E_NOINTERFACE;
    return Surface12->UnlockRect(0);
}

bool TQMX_Renderer_Surface::CheckSetDescriptorHandle_RTV(TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap,
                                                         bool UseExistingIndex) {
    return PlaceViewDescriptor(UsedDescriptorHeap, UseExistingIndex, RTVDescriptorHandle12, RTVDescriptorHeapIndex,
                               RTVDescriptorHeapUniqueID);
}

uint64_t TQMX_Renderer_Surface::SetRenderFrameNr_SetAsRT() {
    if (!Surface12) return 0;
    Surface12->RenderFrameNr_SetAsRT = ImageRecordsFrameNr();
    return Surface12->RenderFrameNr_SetAsRT;
}

// Returns the frame of the clear before this one, so the caller can tell whether the surface was
// already cleared in the current frame. SetRenderFrameNr_SetAsRT returns the new number instead.
// Both give 0 when there is no resource.
uint64_t TQMX_Renderer_Surface::SetRenderFrameNr_Cleared(const D3DCOLORVALUE* ColorRGBA) {
    if (!Surface12) return 0;
    const uint64_t previous = Surface12->RenderFrameNr_Cleared;
    Surface12->RenderFrameNr_Cleared = ImageRecordsFrameNr();
    Surface12->ColorValue_Cleared = ColorRGBA ? *ColorRGBA : Surface12->ColorValue_ToClearWith;
    return previous;
}

// ---------------------------------------------------------------------------
// Depth-stencil surface

TQMX_Renderer_DepthStencilSurface::~TQMX_Renderer_DepthStencilSurface() { Release(); }

// DepthTexture is owned here through a raw pointer, so it must come from new and have no other
// owner. Setting it to nullptr afterwards lets Release and the destructor run this again without a
// second delete.
void TQMX_Renderer_DepthStencilSurface::SetToNil() {
    DepthSurface.SetToNil();
    if (DepthTexture) {
        DepthTexture->Release();
        delete DepthTexture;
        DepthTexture = nullptr;
    }
    DSVDescriptorHeapIndex = -1;
    DSVDescriptorHandle12.ptr = 0;
    DSVDescriptorHeapUniqueID = 0;
    SRVData.Reset(true);
}

void TQMX_Renderer_DepthStencilSurface::Release() {
    SetToNil();
    DepthSurface.Release();
}

bool TQMX_Renderer_DepthStencilSurface::CheckSetDescriptorHandle_DSV(
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap, bool UseExistingIndex) {
    return PlaceViewDescriptor(UsedDescriptorHeap, UseExistingIndex, DSVDescriptorHandle12, DSVDescriptorHeapIndex,
                               DSVDescriptorHeapUniqueID);
}

bool TQMX_Renderer_DepthStencilSurface::CheckSetDescriptorHandle_SRV(
    TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap, bool UseExistingIndex) {
    if (!UsedDescriptorHeap) {
        SRVData.Reset(true);
        return false;
    }
    return UsedDescriptorHeap->CheckSetDescriptorHandle_SRV(SRVData, UseExistingIndex);
}

int32_t TQMX_Renderer_DepthStencilSurface::SRVTexIndexCB() const {
    return DepthTexture ? DepthTexture->SRVData.SRVTexIndexCB : SRVData.SRVTexIndexCB;
}

// ---------------------------------------------------------------------------
// Surface description

void TQMX_Renderer_SurfaceDesc::Reset() {
    Desc9 = {};
    Desc12 = {};
    Desc12.Height = 0;
    Desc12.DepthOrArraySize = 0;
    Desc12.MipLevels = 0;
    Desc12.SampleDesc.Count = 0;
    HeapType12 = TGpuHeapType(0);
}

// The Direct3D 9 format goes first and the other is converted only when it is 0. A fresh
// description filled by GetDesc, which writes no Desc9, therefore still answers here.
D3DFORMAT TQMX_Renderer_SurfaceDesc::GetFormat9() const {
    return Desc9.Format != 0 ? Desc9.Format : DXGI_FormatToD3D9(Desc12.Format);
}

DXGI_FORMAT TQMX_Renderer_SurfaceDesc::GetFormat12() const {
    return Desc12.Format != 0 ? DXGI_FORMAT(Desc12.Format) : D3D9FormatToDXGI(Desc9.Format);
}

void TQMX_Renderer_SurfaceDesc::SetFormat9(D3DFORMAT f) {
    Desc9.Format = f;
    Desc12.Format = TGpuFormat(D3D9FormatToDXGI(f));
}

void TQMX_Renderer_SurfaceDesc::SetFormat12(DXGI_FORMAT f) {
    Desc12.Format = TGpuFormat(f);
    Desc9.Format = DXGI_FormatToD3D9(f);
}

void TQMX_Renderer_SurfaceDesc::SetWidth(uint32_t w) {
    Desc9.Width = w;
    Desc12.Width = w;
}

void TQMX_Renderer_SurfaceDesc::SetHeight(uint32_t h) {
    Desc9.Height = h;
    Desc12.Height = h;
}

// 0 and 1 both mean one sample for Direct3D 12, and 2 to 16 are taken as they are. A value above
// 16 changes only Desc9, so Desc12 keeps its former count.
void TQMX_Renderer_SurfaceDesc::SetMultiSampleType(uint32_t t) {
    Desc9.MultiSampleType = t;
    if (t <= 1)
        Desc12.SampleDesc.Count = 1;
    else if (t <= 16)
        Desc12.SampleDesc.Count = t;
}

void TQMX_Renderer_SurfaceDesc::SetMultiSampleQuality(uint32_t q) {
    Desc9.MultiSampleQuality = q;
    Desc12.SampleDesc.Quality = q;
}

// Builds the Direct3D 12 flags anew, so flags set earlier, such as one for unordered access, are
// lost. Only the render-target and depth-stencil bits are carried over.
void TQMX_Renderer_SurfaceDesc::SetUsage(uint32_t u) {
    Desc9.Usage = u;
    Desc12.Flags = 0;
    if (u & D3DUSAGE_RENDERTARGET) Desc12.Flags |= GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (u & D3DUSAGE_DEPTHSTENCIL) Desc12.Flags |= GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
}

void TQMX_Renderer_SurfaceDesc::SetType(uint32_t t) {
    Desc9.Type = t;
    if (t & 3u) Desc12.Dimension = TGpuResourceDimension(int32_t(Desc12.Dimension) | 3);
}

// ---------------------------------------------------------------------------
// Viewport

void TQMX_Renderer_Viewport::Init(float _X, float _Y, float _Width, float _Height, float _MinZ, float _MaxZ) {
    SetX(_X);
    SetY(_Y);
    SetWidth(_Width);
    SetHeight(_Height);
    SetMinZ(_MinZ);
    SetMaxZ(_MaxZ);
}

// Right is stored as an absolute edge, so moving Left has to recompute it from the stored width.
// With x = 10.7 and a width of 100.5, FRect runs from 10 to 110 and Viewport9 gets 10 and 100,
// while Viewport12 keeps the fractions.
void TQMX_Renderer_Viewport::SetX(float x) {
    FRect.Left = int32_t(std::trunc(x));
    Viewport9.X = uint32_t(FRect.Left);
    Viewport12.TopLeftX = x;
    SetWidth(Viewport12.Width);
}

void TQMX_Renderer_Viewport::SetY(float y) {
    FRect.Top = int32_t(std::trunc(y));
    Viewport9.Y = uint32_t(FRect.Top);
    Viewport12.TopLeftY = y;
    SetHeight(Viewport12.Height);
}

void TQMX_Renderer_Viewport::SetWidth(float w) {
    FRect.Right = FRect.Left + int32_t(std::trunc(w));
    Viewport9.Width = uint32_t(FRect.Right - FRect.Left);
    Viewport12.Width = w;
}

void TQMX_Renderer_Viewport::SetHeight(float h) {
    FRect.Bottom = FRect.Top + int32_t(std::trunc(h));
    Viewport9.Height = uint32_t(FRect.Bottom - FRect.Top);
    Viewport12.Height = h;
}

void TQMX_Renderer_Viewport::SetMinZ(float z) {
    Viewport9.MinZ = z;
    Viewport12.MinDepth = z;
}

void TQMX_Renderer_Viewport::SetMaxZ(float z) {
    Viewport12.MaxDepth = z;
    Viewport9.MaxZ = std::trunc(z);
}

// Rounds to the nearest whole number, halves to the even one in the default rounding mode, where
// the position and size setters cut off: 10.7 becomes 11 here and 10 in Viewport9.
D3D10_VIEWPORT TQMX_Renderer_Viewport::GetViewport10() const {
    D3D10_VIEWPORT v;
    v.TopLeftX = int32_t(std::nearbyint(Viewport12.TopLeftX));
    v.TopLeftY = int32_t(std::nearbyint(Viewport12.TopLeftY));
    v.Width = uint32_t(std::nearbyint(Viewport12.Width));
    v.Height = uint32_t(std::nearbyint(Viewport12.Height));
    v.MinDepth = Viewport12.MinDepth;
    v.MaxDepth = Viewport12.MaxDepth;
    return v;
}

void TQMX_Renderer_Viewport::SetViewport12(TQMX_D3D12_Renderer_CommandList& GraphicsCommandList) const {
    GraphicsCommandList.SetViewport12(Viewport12);
}

// Takes over the command list's active viewport and rebuilds the other forms from it. Without one
// it returns E_FAIL and changes nothing.
HRESULT TQMX_Renderer_Viewport::GetViewport12(const TQMX_D3D12_Renderer_CommandList& GraphicsCommandList) {
    if (!GraphicsCommandList.ActiveViewport12) return E_FAIL;
    const TGpuViewport v = *GraphicsCommandList.ActiveViewport12;
    // Stored whole first, because SetX and SetY reuse the width and height held in Viewport12.
    Viewport12 = v;
    SetX(v.TopLeftX);
    SetY(v.TopLeftY);
    SetWidth(v.Width);
    SetHeight(v.Height);
    Viewport9.MinZ = v.MinDepth;
    Viewport9.MaxZ = v.MaxDepth;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Render targets of shader passes

void TQMX_D3D_ShaderPasses_RTs_DB_Array::Reset() {
    Passes.clear();
    NumPasses = 0;
    NumErrors = 0;
}

bool TQMX_D3D_ShaderPasses_RTs_DB_Array::operator==(const TQMX_D3D_ShaderPasses_RTs_DB_Array& Other) const {
    return NumPasses == Other.NumPasses && NumErrors == Other.NumErrors && Passes == Other.Passes;
}

// A looser test than operator==: between two passes only the target count, the error count and the
// formats have to match, and other differences are ignored.
bool TQMX_D3D_ShaderPasses_RTs_DB_Array::SameTargetFormats(const TQMX_D3D_ShaderPasses_RTs_DB_Array& Other) const {
    if (NumPasses != Other.NumPasses || NumErrors != Other.NumErrors || Passes.size() != Other.Passes.size())
        return false;
    for (size_t i = 0; i < Passes.size(); ++i) {
        const TQMX_D3D_ShaderPass_RTs_DB &a = Passes[i], &b = Other.Passes[i];
        if (a.NumRTs != b.NumRTs || a.NumErrors != b.NumErrors || !(a.Formats == b.Formats)) return false;
    }
    return true;
}
