#include "scene/QMX_D3D_Image_DXR.h"

#include "renderer/core/QMX_D3D_Renderer.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Object.h"

int32_t QMX_DXR_ConnectedSceneAddress(const TQMX_SetParametersStatus& Status, int32_t OwnAddress) {
    const int32_t scene = Status.ConnectedToScene_Nr;
    if (Status.Rendertarget_TextureLevel != -2 || scene < 0 || scene >= cQMX_ObjectAddressCount || scene == OwnAddress)
        return -1;
    return scene;
}

TQMX_DXR_UAVIndexes QMX_DXR_NextUAVIndexes(const TQMX_DXR_UAVIndexes& Last, bool FirstDrawInFrame, bool DepthUAV,
                                           bool MotionVectorUAV, bool TechniqueHasMotionVectorPass) {
    TQMX_DXR_UAVIndexes next;
    next.Output = FirstDrawInFrame || Last.Output < 0 ? 0 : Last.Output + 3;
    next.Depth = DepthUAV && !TechniqueHasMotionVectorPass ? next.Output + 1 : -1;
    next.MV = MotionVectorUAV && !TechniqueHasMotionVectorPass ? next.Output + 2 : -1;
    return next;
}

bool QMX_DXR_PassesRun(const TQMX_D3D_Renderer* Renderer) { return Renderer && Renderer->DXR_Supported(); }

void QMX_DXR_FillSBTData(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_SBT_Data& Data) {
    Data = TQMX_D3D12_DXR_SBT_Data{};
    if (!Image.D3D12_Ready()) return;
    if (auto* heap = Image.DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV); heap && !heap->IsNil())
        Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_CBV_SRV_UAV = heap->DescriptorHandleGPU(0).ptr;
    if (auto* heap = Image.DescriptorHeap(TQMX_D3D_Image::dhsGPU_SAMPLER); heap && !heap->IsNil())
        Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_SAMPLER = heap->DescriptorHandleGPU(0).ptr;
    const auto address = [](TQMX_Renderer_ConstantBuffer_GPU& B) -> uint64_t {
        return B.IsNotNil() && B.Index >= 0 ? B.BufferLocation_GPU() : 0;
    };
    Data.DXR_GPUAddress_CB_inRootSig = address(Image.FD3D12Obj_ConstantBuffer_inRootSig_GPU);
    Data.DXR_GPUAddress_CB_Matrixes = address(Image.FD3D12Obj_Buffer_Matrixes_GPU);
    Data.DXR_GPUAddress_CB_Enhanced = address(Image.FD3D12Obj_ConstantBuffer_Enhanced_GPU);
    Data.DXR_GPUAddress_CB_Lights = address(Image.FD3D12Obj_ConstantBuffer_Lights_GPU);
}

bool QMX_DXR_JoinScene(TQMX_D3D_Image& Image, TQMX_D3D12_DXR_RASSBT& OwnRecord,
                       TQMX_D3D12_DXR_RASSBT_Manager& SceneManager, uint64_t Frame) {
    QMX_DXR_FillSBTData(Image, OwnRecord.SBT_Data);
    if (OwnRecord.RenderFrameNr_RAS == Frame) OwnRecord.RenderFrameNr_SBT = Frame;
    return SceneManager.AddressToUse_Add(Image.FAddress, Image.FActualObjectID.load());
}

TQMX_DXR_RASSBT_Lookup QMX_DXR_SceneObjectsLookup(std::function<TQMX_D3D_Image*(int32_t Address)> ObjectAt,
                                                  std::function<PQMX_D3D12_DXR_RASSBT(TQMX_D3D_Image&)> OwnRecord) {
    return [ObjectAt = std::move(ObjectAt), OwnRecord = std::move(OwnRecord)](
               int32_t Address, int32_t ActualObjectID) -> PQMX_D3D12_DXR_RASSBT {
        if (Address < 0 || Address >= cQMX_ObjectAddressCount || !ObjectAt || !OwnRecord) return nullptr;
        TQMX_D3D_Image* image = ObjectAt(Address);
        if (!image || !image->Enter_ObjectAccessArea(0)) return nullptr;
        PQMX_D3D12_DXR_RASSBT record = nullptr;
        if (image->FObjectLoaded.load() && image->FPreparedForDrawing.load() &&
            image->FActualObjectID.load() == ActualObjectID)
            record = OwnRecord(*image);
        image->Leave_ObjectAccessArea();
        return record;
    };
}
