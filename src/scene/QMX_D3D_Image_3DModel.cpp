// Loading a 3D model into a scene object: the model and its GPU data, its
// buffers in the object's compute range and the technique that animates it
// (skinning with bones and weights, else node meshing).
#include "scene/QMX_D3D_Image.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <algorithm>

namespace {

// Nine descriptors: 0 the vertex buffer's UAV, 1..7 the model's buffers, 8 null.
constexpr uint32_t cModelComputeDescriptors = 9;

QString modelComputeTechniqueName(bool BonesAndWeights, bool NTB) {
    if (BonesAndWeights)
        return NTB ? QStringLiteral("Basic_3DModel_Skinning_NTB") : QStringLiteral("Basic_3DModel_Skinning_N");
    return NTB ? QStringLiteral("Basic_3DModel_NodeMeshing_NTB") : QStringLiteral("Basic_3DModel_NodeMeshing_N");
}

}  // namespace

HRESULT TQMX_D3D_Image::Internal_Load3DModel(QString& LoadingInfo) {
    HRESULT result = E_FAIL;
    const QString file = FAssigned_Values.ThreeDeeModelFile;
    const QString fileOnly = GetFileNameOnly(file);
    try {
        LoadingInfo += QStringLiteral("\r\n  3D-Model [") + fileOnly + u']';
        TQMX_D3D_Renderer* R = FAssigned_Renderer;
        if (!R) throw std::runtime_error("no renderer");
        if (!F3DModel_Object)
            F3DModel_Object = R->Create3DModel(FBasicObjectName + QStringLiteral(".3DModel"), QString(), 0);
        TQMX_Renderer_3DModel& model = *F3DModel_Object;
        result = model.Load(file);
        if (result < 0) {
            LoadingInfo += QStringLiteral(" 3DModel_Object.Load error: FAILED");
            return result;
        }
        result = model.PrepareD3DRenderData();
        if (result < 0) {
            LoadingInfo += QStringLiteral(" 3DModel_Object.PrepareD3DRenderData error: FAILED");
            return result;
        }
        TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV_Compute);
        if (!range) throw std::runtime_error("the object has no compute range");
        result = DXCheckResult(range->Init(cModelComputeDescriptors, 0, &R->FD3D12_NULL_SRVDescriptorHandle12_Buffer),
                               false, true, QStringLiteral("FD3D12Obj_DescriptorHeap_GPU_CBV_SRV_UAV_Compute.Init"));
        const auto put = [range](uint32_t Index, const zelgpu::TGpuCpuDescriptorHandle& Handle) {
            if (Handle.ptr != 0) range->CopyDescriptorHandle(Index, &Handle, false);
        };
        const bool skinning = model.HasBonesAndWeights();
        const bool ntb = model.VertexFormat_NTB();
        put(0, model.VertexBuffer()->UAVData.UAVDescriptorHandle12);
        put(1, (skinning ? model.VB_BonePosesPtr() : model.VB_NodePosesPtr())->SRVData.SRVDescriptorHandle12);
        put(2, (skinning ? model.VB_WeightsIndexesPtr() : model.VB_VertexNodePoseIndexesPtr())
                   ->SRVData.SRVDescriptorHandle12);
        if (skinning) put(3, model.VB_WeightsPtr()->SRVData.SRVDescriptorHandle12);
        put(4, model.VB_PositionsPtr()->SRVData.SRVDescriptorHandle12);
        put(5, model.VB_NormalsPtr()->SRVData.SRVDescriptorHandle12);
        if (ntb) {
            put(6, model.VB_TangentsPtr()->SRVData.SRVDescriptorHandle12);
            put(7, model.VB_BiTangentsPtr()->SRVData.SRVDescriptorHandle12);
        }

        const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
        if (!FD3D12Obj_ShaderTechnique_Compute)
            FD3D12Obj_ShaderTechnique_Compute = std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(
                R->ShaderManager(), QStringLiteral("ST_Obj_Compute_") + QString::number(address), -1);
        TQMX_D3D12_ShaderTechnique_UserObject_Impl& technique = *FD3D12Obj_ShaderTechnique_Compute;
        technique.Acquire();
        try {
            technique.SetBaseRootSignature_Compute(&R->FD3D12_RootSignature_Objects_Compute_ModelAnimation);
        } catch (...) {
            technique.Release();
            throw;
        }
        technique.Release();
        technique.Init(R->FD3D12_BaseShaderTechniques_FileName_Compute, modelComputeTechniqueName(skinning, ntb),
                       nullptr, cInfiniteWaitingTime);
        // The textures the draw samples, in a shader-visible range of the object's.
        FModelTextures.clear();
        FModelTextureRange = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
            FBasicObjectName + QStringLiteral(".ModelTextures"), R->FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master.get());
        uint32_t textureCount = 0;
        if (FModelTextureRange->Init(16, 0) < 0 ||
            model.PrepareD3DTextureArray(FModelTextures, FModelTextureRange.get(), &textureCount) < 0 ||
            textureCount == 0) {
            // Drawn only with a texture (the model pass samples one).
            LoadingInfo += QStringLiteral(" (no texture: not drawn)");
            FModelTextures.clear();
            FModelTextureRange.reset();
        }
    } catch (...) {
        if (result >= 0) result = E_UNEXPECTED;
        RendererLogOrHintText(QStringLiteral("Internal_Load3DModel(") + fileOnly + QStringLiteral(") exception: ") +
                                  ExceptionText(std::current_exception()),
                              true, false);
    }
    return result;
}

void TQMX_D3D_Image::Release3DModel() {
    FModelTextures.clear();
    FModelTextureRange.reset();
    if (F3DModel_Object) F3DModel_Object->Unload();
}

bool TQMX_D3D_Image::draw3DModelInHead(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj, float Alpha) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    zelgpu::TGpuGraphicsCommandList* list = Kit.List();
    TQMX_Renderer_Texture* texture = FModelTextures.empty() ? nullptr : FModelTextures[0];
    if (!R || !list || !F3DModel_Object || !FModelTextureRange || !texture || !Kit.BindModelPass()) return false;
    TQMX_ModelObjectConstants constants;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) constants.mWorldViewProj[r * 4 + c] = WorldViewProj.m[r][c];
    constants.cColor[0] = constants.cColor[1] = constants.cColor[2] = 1.0f;
    constants.cColor[3] = std::clamp(Alpha, 0.0f, 1.0f);
    list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    zelgpu::TGpuDescriptorHeap* heap = FModelTextureRange->Heap().get();
    list->SetDescriptorHeaps(1, &heap);
    list->SetGraphicsRootDescriptorTable(
        1, FModelTextureRange->DescriptorHandleGPU(texture->SRVData.SRVDescriptorHeapIndex));
    return F3DModel_Object->Render(R->FD3D12_CommandManager_Graphics) >= 0;
}
