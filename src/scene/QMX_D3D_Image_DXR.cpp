#include "scene/QMX_D3D_Image_DXR.h"

#include "renderer/core/QMX_D3D_Renderer.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Object.h"
#include "scene/QMX_Object_Drawer.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

using namespace zelgpu;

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

namespace {

// The global ray-tracing table holds 30 unordered-access views: ten draws
// of three views each in one frame.
constexpr int32_t cDXR_UAVsInTable = 30;

// Whether the draw is the last head of the frame (the frame's structure
// closes after it).
bool dxrLastHead(TQMX_D3D_Renderer& R) {
    if (!R.ActuallyUsingMultiheadMode()) return true;
    return R.FCurrentHead_Index + 1 >= std::max(1, R.FUsed_Viewports);
}

}  // namespace

HRESULT TQMX_D3D_Image::drawRaytracedPass(TQMX_D3D_Renderer& R, TGpuGraphicsCommandList& List, int32_t Pass,
                                          TQMX_Renderer_Texture* Output, const TD3DXMATRIX& World,
                                          TQMX_Renderer_ConstantBuffer_Object_RootSig& RootConstants, QString& Why) {
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get();
    auto* part = user ? dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(user->GetDXR_RASSBT_Manager()) : nullptr;
    TQMX_D3D12_Renderer_CommandManager* graphics = R.FD3D12_CommandManager_Graphics;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* table = DescriptorHeap(dhsGPU_CBV_SRV_UAV_DXR_Global);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* cpu = DescriptorHeap(dhsCPU_CBV_SRV_UAV);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* samplers = DescriptorHeap(dhsGPU_SAMPLER);
    if (!part || !graphics || !R.FD3D12_Device) {
        Why = QStringLiteral("has no ray-tracing manager");
        return E_NOINTERFACE;
    }
    if (!table || table->IsNil() || !cpu || cpu->IsNil()) {
        Why = QStringLiteral("has no ray-tracing descriptor table");
        return E_FAIL;
    }
    TQMX_Renderer_D3D12_Resource* out = Output ? Output->Texture12.get() : nullptr;
    if (!out || !out->GPUResource || !(out->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)) {
        Why = QStringLiteral("has no output with an unordered-access view");
        return E_FAIL;
    }
    TQMX_D3D12_DXR_RASSBT_Manager& m = part->Manager();
    part->SetRenderer(&R);
    TQMX_D3D_Renderer* renderer = &R;
    if (!m.CurrentFrameNr) m.CurrentFrameNr = [renderer] { return renderer->FrameNr(); };
    const uint64_t frame = R.FrameNr();

    m.Enter();
    const auto leave = qScopeGuard([&] { m.Leave(); });
    // The object's own geometry, and that of the objects connected to its
    // scene (entered without waiting, kept entered until the rays are
    // traced; a busy one is left out of this draw).
    TQMX_D3D12_DXR_RASSBT& own = *m.OwnRASSBTptr();
    if (!dxrUpdateGeometry(R, own, World, frame, Why)) return E_FAIL;
    std::vector<TQMX_D3D_Image*> entered;
    std::vector<TQMX_D3D12_DXR_RASSBT_Manager*> managers;
    const auto leaveOthers = qScopeGuard([&] {
        for (TQMX_D3D12_DXR_RASSBT_Manager* other : managers) other->Leave();
        for (TQMX_D3D_Image* other : entered) other->Leave_ObjectAccessArea();
    });
    std::map<int32_t, PQMX_D3D12_DXR_RASSBT> others;
    for (int32_t a = 0; a < cQMX_ObjectAddressCount && QMX_DXR_HasDrawerLookup(); ++a) {
        TQMX_Object_Drawer* drawer = a == FAddress ? nullptr : QMX_DXR_DrawerAt(a);
        TQMX_D3D_Image* other = drawer ? drawer->ScreenImage() : nullptr;
        const TMirevo_CompleteObjectDeviceStatus* status = drawer ? drawer->Used_Object_Status : nullptr;
        if (!other || other == this || !status) continue;
        const TQMX_SetParametersStatus& sp = status->S.SetParametersStatus;
        if (sp.ConnectedToScene == 0 || int64_t(a) + sp.ConnectedToScene != FAddress) continue;
        if (!other->Enter_ObjectAccessArea(0)) continue;
        entered.push_back(other);
        TQMX_D3D12_ShaderTechnique_UserObject_Impl* otherUser = other->FD3D12Obj_ShaderTechnique_Graphics.get();
        // Its technique's user and manager are only tried: a busy one is
        // left out of this draw.
        auto* otherPart =
            otherUser ? dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(otherUser->TryGetDXR_RASSBT_Manager()) : nullptr;
        if (!other->FObjectLoaded.load() || !other->FPreparedForDrawing.load() || !otherPart ||
            !otherPart->Manager().TryEnter())
            continue;
        managers.push_back(&otherPart->Manager());
        TQMX_D3D12_DXR_RASSBT& record = *otherPart->Manager().OwnRASSBTptr();
        QString ignored;
        if (!other->dxrUpdateGeometry(R, record, status->Actual_WorldMatrix, frame, ignored)) continue;
        m.AddressToUse_Add(a, other->FActualObjectID.load());
        others[a] = &record;
    }
    m.FindObjectRASSBT = [&others](int32_t Address, int32_t) -> PQMX_D3D12_DXR_RASSBT {
        const auto it = others.find(Address);
        return it == others.end() ? nullptr : it->second;
    };
    const bool built = m.Generate_RAS(graphics, cpu);
    m.FindObjectRASSBT = nullptr;
    if (!built) {
        m.Generate_Done();
        Why = QStringLiteral("could not build the frame's top-level structure");
        return E_FAIL;
    }
    // The draw's three views: output, depth and motion vectors (neither
    // of the last two is given to rays here: null views, index -1).
    const bool firstInFrame = FDXR_UAVFrame != frame;
    TQMX_DXR_UAVIndexes last;
    last.Output = FDXR_UAVOutput;
    const TQMX_DXR_UAVIndexes views = QMX_DXR_NextUAVIndexes(last, firstInFrame, false, false, false);
    HRESULT result = S_OK;
    if (views.Output + 3 > cDXR_UAVsInTable) {
        Why = QStringLiteral("has more ray-traced draws in one frame than its table holds");
        result = E_FAIL;
    }
    const int32_t uavBase = int32_t(R.FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs);
    const int32_t srvBase = int32_t(R.FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs);
    TQMX_D3D12_Renderer_CommandList* rendererList = graphics->Renderer_CommandList();
    if (Succeeded(result)) {
        FDXR_UAVFrame = frame;
        FDXR_UAVOutput = views.Output;
        RootConstants.iDXR_UAVIndex_Output = views.Output;
        RootConstants.iDXR_UAVIndex_Depth = views.Depth;
        RootConstants.iDXR_UAVIndex_MV = views.MV;
        const TGpuResourceDesc& d = out->GPUResource_Desc;
        RootConstants.sViewport[0] = RootConstants.sViewport[1] = 0;
        RootConstants.sViewport[2] = float(d.Width);
        RootConstants.sViewport[3] = float(d.Height);
        RootConstants.sViewport[4] = 0;
        RootConstants.sViewport[5] = 1;
        if (out->GPUResource_State != GPU_RESOURCE_STATE_UNORDERED_ACCESS)
            R.D3D12_ResourceBarrier(rendererList, out, out->GPUResource_State, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
        R.FD3D12_Device->CreateUnorderedAccessView(out->GPUResource.get(), nullptr,
                                                   table->DescriptorHandle(uavBase + views.Output));
        for (int32_t k = 1; k < 3; ++k)
            R.FD3D12_Device->CreateUnorderedAccessView(nullptr, nullptr,
                                                       table->DescriptorHandle(uavBase + views.Output + k));
        if (const TGpuCpuDescriptorHandle* tlas = user->GetDXR_TLAS_SRV_DescriptorHandle())
            table->CopyDescriptorHandle(uint32_t(srvBase), tlas, true);
        Output->SetRenderFrameNr_SetAsRT();
        // The root constants as the rays read them (through the records).
        FD3D12Obj_ConstantBuffer_inRootSig_GPU.UpdateData(&RootConstants, sizeof(RootConstants), true, true);
        QMX_DXR_FillSBTData(*this, own.SBT_Data);
        const int32_t head = std::max(0, R.FCurrentHead_Index);
        if (!user->Activate_Pass(graphics, Pass, head)) {
            Why = QStringLiteral("could not activate its pipeline");
            result = E_FAIL;
        } else if (const HRESULT sbt = user->SBT_CheckUpdate(Pass, head, graphics); Failed(sbt)) {
            Why = QStringLiteral("has no shader binding table (") + DXResultToString(sbt) + u')';
            result = sbt;
        } else if (const TGpuDispatchRaysDesc* desc = user->DXR_Active_DispatchDesc(); !desc) {
            Why = QStringLiteral("has no dispatch description");
            result = E_FAIL;
        } else {
            TGpuDescriptorHeap* heaps[2] = {table->Heap().get(),
                                            samplers && !samplers->IsNil() ? samplers->Heap().get() : nullptr};
            List.SetDescriptorHeaps(heaps[1] ? 2 : 1, heaps);
            List.SetComputeRootDescriptorTable(0, table->DescriptorHandleGPU(0));
            TGpuDispatchRaysDesc rays = *desc;
            rays.Width = uint32_t(d.Width);
            rays.Height = d.Height;
            rays.Depth = 1;
            result = List.DispatchRays(rays);
            if (Failed(result)) Why = QStringLiteral("could not trace (") + DXResultToString(result) + u')';
        }
        // The output is read by the passes that follow; its storage view
        // is valid only while it is in the unordered-access state.
        TQMX_Renderer_D3D12_Resource* const one[] = {out};
        R.D3D12_UAVBarrier(rendererList, one, 1, 1);
        R.FD3D12_Device->CreateUnorderedAccessView(nullptr, nullptr, table->DescriptorHandle(uavBase + views.Output));
        R.D3D12_ResourceBarrier(rendererList, out, out->GPUResource_State, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    }
    // Other objects' records are read only while they are entered: the
    // frame's structure is built again by the next draw.
    if (dxrLastHead(R) || !others.empty()) m.Generate_Done();
    return result;
}

bool TQMX_D3D_Image::dxrUpdateGeometry(TQMX_D3D_Renderer& R, TQMX_D3D12_DXR_RASSBT& Record, const TD3DXMATRIX& World,
                                       uint64_t Frame, QString& Why) {
    TQMX_Renderer_VertexBuffer& vb = FObjectTriangleListVertexBuffer.VertexBuffer;
    TGpuResource* vertices = vb.VertexBuffer12 ? vb.VertexBuffer12->GPUResource.get() : nullptr;
    const uint32_t stride = vb.VertexBufferView12.StrideInBytes;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* cpu = DescriptorHeap(dhsCPU_CBV_SRV_UAV);
    if (!vertices || FImage_VertexListCount < 3 || stride < 12 || !cpu || cpu->IsNil()) {
        Why = QStringLiteral("has no geometry to trace");
        return false;
    }
    // The mesh in one bottom-level structure (built again when the mesh's
    // buffer, size or vertices changed), one instance of it at the object's
    // place.
    TQMX_Renderer_DXR_TLAS_Generator& instances = Record.RAS_Generator_TLAS;
    const uint32_t writes = FDXR_MeshWrites.load();
    if (instances.IsEmpty() || FDXR_GeometryBuffer != vertices || FDXR_GeometryVertices != FImage_VertexListCount ||
        FDXR_GeometryMeshWrites != writes) {
        instances.Reset(true, false);
        FDXR_GeometryBuffer = nullptr;
        TQMX_Renderer_DXR_BLAS_Generator* bottom = instances.GetBLAS_Generator_Actual();
        if (!bottom) {
            Why = QStringLiteral("has no bottom-level generator");
            return false;
        }
        bottom->AddVertexBuffer(vertices, 0, uint32_t(FImage_VertexListCount), stride, nullptr, 0, 0, nullptr, 0,
                                false);
        if (!bottom->ComputeAndGenerate(R, FBasicObjectName, R.FD3D12_Device.get(), cpu, false,
                                        R.FD3D12_CommandManager_Graphics, false, false, nullptr) ||
            !instances.AddInstanceFrom(bottom, &World, 0, 0, 0)) {
            instances.Reset(true, false);
            Why = QStringLiteral("could not build the bottom-level structure of its mesh");
            return false;
        }
        FDXR_GeometryBuffer = vertices;
        FDXR_GeometryVertices = FImage_VertexListCount;
        FDXR_GeometryMeshWrites = writes;
    } else {
        for (int32_t i = 0; i < instances.InstancesCount(); ++i)
            if (TQMX_DXR_TLAS_Instance* inst = instances.GetInstance(i)) inst->transform = World;
    }
    Record.RenderFrameNr_RAS = Record.RenderFrameNr_SBT = Frame;
    QMX_DXR_FillSBTData(*this, Record.SBT_Data);
    return true;
}

namespace {

std::mutex& drawerLookupLock() {
    static std::mutex lock;
    return lock;
}
TQMX_DXR_DrawerAt& drawerLookup() {
    static TQMX_DXR_DrawerAt lookup;
    return lookup;
}
std::atomic<bool> drawerLookupSet{false};
const void* drawerLookupOwner = nullptr;

}  // namespace

void QMX_DXR_SetDrawerAt(TQMX_DXR_DrawerAt DrawerAt, const void* Owner) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    drawerLookupSet.store(bool(DrawerAt));
    drawerLookup() = std::move(DrawerAt);
    drawerLookupOwner = Owner;
}

void QMX_DXR_ClearDrawerAt(const void* Owner) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    if (drawerLookupOwner != Owner) return;
    drawerLookupSet.store(false);
    drawerLookup() = nullptr;
    drawerLookupOwner = nullptr;
}

bool QMX_DXR_HasDrawerLookup() { return drawerLookupSet.load(); }

TQMX_Object_Drawer* QMX_DXR_DrawerAt(int32_t Address) {
    std::lock_guard<std::mutex> guard(drawerLookupLock());
    return drawerLookup() ? drawerLookup()(Address) : nullptr;
}
