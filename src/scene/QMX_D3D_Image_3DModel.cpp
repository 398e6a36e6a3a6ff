// Loading a 3D model into a scene object: the model and its GPU data, its
// buffers in the object's compute range and the technique that animates it
// (skinning with bones and weights, else node meshing).
#include "scene/QMX_D3D_Image.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/shaders/Model3D_CSNode.spv.h"
#include "scene/shaders/Model3D_CSSkin.spv.h"

#include <algorithm>

namespace {

// Nine descriptors: 0 the vertex buffer's UAV, 1..7 the model's buffers, 8 null.
constexpr uint32_t cModelComputeDescriptors = 9;

// Gives the name under which the compute technique is looked up in the renderer's compute
// technique file. Bones win over nodes, and NTB picks the variant that handles tangents and
// bitangents besides normals.
QString modelComputeTechniqueName(bool BonesAndWeights, bool NTB) {
    if (BonesAndWeights)
        return NTB ? QStringLiteral("Basic_3DModel_Skinning_NTB") : QStringLiteral("Basic_3DModel_Skinning_N");
    return NTB ? QStringLiteral("Basic_3DModel_NodeMeshing_NTB") : QStringLiteral("Basic_3DModel_NodeMeshing_N");
}

}  // namespace

// Runs in a fixed order: read the file, make the GPU buffers, fill the compute range, set up the
// technique, then textures and materials. A failing Load or PrepareD3DRenderData returns its own
// code and adds a line to LoadingInfo. An exception is logged and turned into a failure code, so
// none leaves this method.
HRESULT TQMX_D3D_Image::Internal_Load3DModel(QString& LoadingInfo) {
    HRESULT result = E_FAIL;
    const QString file = FAssigned_Values.ThreeDeeModelFile;
    const QString fileOnly = GetFileNameOnly(file);
    try {
        LoadingInfo += QStringLiteral("\r\n  3D-Model [") + fileOnly + u']';
        TQMX_D3D_Renderer* R = FAssigned_Renderer;
        if (!R) throw std::runtime_error("no renderer");
        // The model object is made once and kept. Release3DModel only unloads it, so a later load
        // reuses the same object with another file.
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
        // Must come before the copies below, which write single slots of the range that Init sets
        // up.
        result = DXCheckResult(range->Init(cModelComputeDescriptors, 0, &R->D3D12_NULL_SRVDescriptorHandle12_Buffer()),
                               false, true, QStringLiteral("FD3D12Obj_DescriptorHeap_GPU_CBV_SRV_UAV_Compute.Init"));
        // A handle of 0 means the buffer has no view; its slot then stays as Init left it.
        const auto put = [range](uint32_t Index, const zelgpu::TGpuCpuDescriptorHandle& Handle) {
            if (Handle.ptr != 0) range->CopyDescriptorHandle(Index, &Handle, false);
        };
        const bool skinning = model.HasBonesAndWeights();
        const bool ntb = model.VertexFormat_NTB();
        put(0, model.VertexBuffer()->UAVData.UAVDescriptorHandle12);
        // Slots 1 and 2 carry the poses and the per-vertex indexes into them, of bones or of
        // nodes. The meaning of the slots stays the same for both kinds, only the source buffers
        // differ.
        put(1, (skinning ? model.VB_BonePosesPtr() : model.VB_NodePosesPtr())->SRVData.SRVDescriptorHandle12);
        put(2, (skinning ? model.VB_WeightsIndexesPtr() : model.VB_VertexNodePoseIndexesPtr())
                   ->SRVData.SRVDescriptorHandle12);
        // Node meshing has no weights, so slot 3 is not written for it.
        if (skinning) put(3, model.VB_WeightsPtr()->SRVData.SRVDescriptorHandle12);
        put(4, model.VB_PositionsPtr()->SRVData.SRVDescriptorHandle12);
        put(5, model.VB_NormalsPtr()->SRVData.SRVDescriptorHandle12);
        if (ntb) {
            put(6, model.VB_TangentsPtr()->SRVData.SRVDescriptorHandle12);
            put(7, model.VB_BiTangentsPtr()->SRVData.SRVDescriptorHandle12);
        }

        // Without a drawer the address is -1 and the technique is named "ST_Obj_Compute_-1"; with
        // address 12 it is "ST_Obj_Compute_12".
        const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
        if (!FD3D12Obj_ShaderTechnique_Compute)
            FD3D12Obj_ShaderTechnique_Compute = std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(
                R->ShaderManager(), QStringLiteral("ST_Obj_Compute_") + QString::number(address), -1);
        TQMX_D3D12_ShaderTechnique_UserObject_Impl& technique = *FD3D12Obj_ShaderTechnique_Compute;
        // Acquire and Release must pair up on every path. The inner catch releases before it
        // rethrows, and the outer catch then logs the error.
        technique.Acquire();
        try {
            technique.SetBaseRootSignature_Compute(&R->D3D12_RootSignature_Objects_Compute_ModelAnimation());
        } catch (...) {
            technique.Release();
            throw;
        }
        technique.Release();
        technique.Init(R->D3D12_BaseShaderTechniques_FileName_Compute(), modelComputeTechniqueName(skinning, ntb),
                       nullptr, cInfiniteWaitingTime);
        // The textures the draw samples, in a shader-visible range of the
        // object's; a model without texture draws its material colours (the
        // range then holds the null view).
        FModelTextures.clear();
        FModelTextured = false;
        // Each load gets a new range, so no descriptor of the previous model's textures can be
        // reached by the draw.
        FModelTextureRange = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
            FBasicObjectName + QStringLiteral(".ModelTextures"), R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master());
        result = DXCheckResult(FModelTextureRange->Init(16, 0), false, true, QStringLiteral("FModelTextureRange.Init"));
        uint32_t textureCount = 0;
        const bool prepared =
            model.PrepareD3DTextureArray(FModelTextures, FModelTextureRange.get(), &textureCount) >= 0;
        // The draw samples the first texture only, so that one decides whether the model counts as
        // textured. A negative result from the preparation does not fail the load.
        if (prepared && textureCount > 0 && !FModelTextures.empty() && FModelTextures[0] &&
            FModelTextures[0]->IsNotNil()) {
            FModelTextured = true;
        } else {
            // A texture that could not be loaded (missing, unreadable, too
            // large, of no known format) leaves the model in its material
            // colours rather than undrawn.
            if (textureCount > 0) {
                // A hint is given only if the model names textures; a model that has none is a
                // normal case and goes without.
                const QStringList files = model.TextureFiles();
                RendererHintText(QStringLiteral("TQMX_D3D_Image[") + FBasicObjectAddressStr +
                                 QStringLiteral("]: 3D-Model [") + fileOnly + QStringLiteral("]: texture [") +
                                 (files.isEmpty() ? QString() : files[0]) +
                                 QStringLiteral("] could not be loaded: drawn without its texture"));
            }
            // Drops whatever the preparation may have left in the list, so that FModelTextured and
            // the list agree.
            FModelTextures.clear();
            // The draw binds slot 0 when there is no texture, so that slot has to hold a valid
            // view.
            FModelTextureRange->CopyDescriptorHandle(0, &R->D3D12_NULL_SRVDescriptorHandle12_Tex2D(), false);
            LoadingInfo += QStringLiteral(" (no texture: material colours)");
        }
        // The model's material records (the shader takes the diffuse colour,
        // where a file's base colour arrives too); without materials one
        // record of white.
        TQMX_Renderer_ConstantBuffer_MaterialArray materials(1);
        materials[0].SetToDefault();
        int32_t materialCount = 0;
        // An empty array counts as a failure too. The count taken below is therefore at least 1,
        // and the buffer never has size 0.
        if (model.PrepareD3DMaterialsConstantbufferData(materialCount, materials) < 0 || materials.empty()) {
            materials.assign(1, TQMX_Renderer_ConstantBuffer_Material{});
            materials[0].SetToDefault();
            materials[0].cMaterial_Color[mdsDiffuse] = TD3DCOLORVALUE{1, 1, 1, 1};
        }
        FModelMaterialCount = uint32_t(materials.size());
        FModelMaterialColours.DebugName = FBasicObjectName + QStringLiteral(".ModelMaterials");
        result =
            DXCheckResult(R->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                              FModelMaterialColours.DebugName, &FModelMaterialColours,
                              int32_t(materials.size() * sizeof(TQMX_Renderer_ConstantBuffer_Material)),
                              int32_t(sizeof(TQMX_Renderer_ConstantBuffer_Material)), materials.data(),
                              zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, false, nullptr, true, 0, true),
                          false, true, QStringLiteral("FModelMaterials"));
        // Counts the deform passes still to run. For a model whose animation does not change, it
        // goes 2, 1, 0 over two drawn frames, and then no more poses are uploaded. Each change
        // that Animate reports sets it back to 2.
        F3DModel_Object_AnimationChanged = 2;
        FModelDeformPending = false;
        FModelFirstFrameSinceLoad = true;
    } catch (...) {
        // An exception after a successful step would otherwise leave that step's success code in
        // result, and the caller would take the load as done. A throw before the first step keeps
        // the initial E_FAIL.
        if (result >= 0) result = E_UNEXPECTED;
        RendererLogOrHintText(QStringLiteral("Internal_Load3DModel(") + fileOnly + QStringLiteral(") exception: ") +
                                  ExceptionText(std::current_exception()),
                              true, false);
    }
    return result;
}

// Can be called repeatedly and with nothing loaded. Afterwards draw3DModelInHead draws nothing, as
// the texture range and the material buffer are gone.
void TQMX_D3D_Image::Release3DModel() {
    FModelTextures.clear();
    FModelTextureRange.reset();
    FModelTextured = false;
    FModelMaterialColours.Release();
    FModelMaterialCount = 0;
    FModelDeformPending = false;
    F3DModel_Object_AnimationChanged = 0;
    // With a renderer, the pipeline and root signature are given up through it. The resets that
    // follow cover the case without one and leave both pointers null either way.
    if (TQMX_D3D_Renderer* R = FAssigned_Renderer) {
        R->ReleaseAndNil_Interface(FModelComputePipeline);
        R->ReleaseAndNil_Interface(FModelComputeRootSignature);
    }
    FModelComputePipeline.reset();
    FModelComputeRootSignature.reset();
    // Also forgets a failed attempt: record3DModelDeformPass compares this device to decide
    // whether it may try again.
    FModelComputeDevice = nullptr;
    if (F3DModel_Object) F3DModel_Object->Unload();
}

// Advances the animation to the frame's live clock and uploads the poses. The vertices themselves
// are written later, when draw3DModelInHead finds FModelDeformPending set. The result tells only
// whether Animate reported a change, so it can be false while a deform pass is still pending.
bool TQMX_D3D_Image::Prepare3DModelFrame() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_Renderer_3DModel* model = F3DModel_Object.get();
    if (!R || !model || !model->LoadedAndPrepared()) return false;
    model->PrepareForNextFrame();
    const bool changed = model->Animate(R->LiveClockPositionS_ForCurrentFrame(), 0, FModelFirstFrameSinceLoad);
    // Cleared after the call, so just one Animate call per load is told that it is the first.
    FModelFirstFrameSinceLoad = false;
    if (changed) F3DModel_Object_AnimationChanged = 2;
    if (F3DModel_Object_AnimationChanged > 0 && model->VertexDataCount() > 0) {
        // The upload goes through the copy command manager, while the pass that reads the poses is
        // recorded on the graphics side.
        const HRESULT hr = model->UpdateD3DPosesData(CommandManager_Copy());
        if (hr < 0) {
            RendererLogOrHintText(
                FBasicObjectName + QStringLiteral(" error: 3DModel poses not uploaded (") + DXResultToString(hr) + u')',
                true, false);
            // Without new poses there is nothing to deform, and the last vertices are drawn. The
            // counter is kept, so the next frame tries the upload again.
            FModelDeformPending = false;
        } else {
            FModelDeformPending = true;
        }
    }
    return changed;
}

// Records the compute pass that writes the posed vertices into the model's vertex buffer. Returns
// true only if the dispatch was recorded; the caller lowers its counter and reports new geometry
// on that basis.
bool TQMX_D3D_Image::record3DModelDeformPass(zelgpu::TGpuGraphicsCommandList& List) {
    using namespace zelgpu;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_Renderer_3DModel* model = F3DModel_Object.get();
    if (!R || !model || !R->D3D12_Device()) return false;
    const bool skinning = model->HasBonesAndWeights();
    // A pass that could not be made on this device is not tried again
    // before the next load (its failure was logged).
    if (!FModelComputePipeline && FModelComputeDevice == R->D3D12_Device().get()) return false;
    // Pipeline objects belong to the device that made them, so a changed device needs new ones,
    // just as the first use does.
    if (!FModelComputePipeline || FModelComputeDevice != R->D3D12_Device().get()) {
        R->ReleaseAndNil_Interface(FModelComputePipeline);
        R->ReleaseAndNil_Interface(FModelComputeRootSignature);
        // Root constants, t0..t6 (components, indexes, weights, poses) and
        // u0 (the vertices) as root views: the GPU layer's tables hold images.
        TGpuRootParameter params[9];
        params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
        // The size is given in 32-bit values, hence the division by 4; the same count is used when
        // the constants are set.
        params[0].Num32BitValues = sizeof(TQMX_ModelObjectConstants) / 4;
        for (uint32_t k = 1; k < 9; ++k) {
            // Parameters 1 to 7 become t0 to t6, so k = 3 is t2. Parameter 8 is the single
            // writable view, u0.
            params[k].ParameterType = k < 8 ? TGpuRootParameterType::Srv : TGpuRootParameterType::Uav;
            params[k].ShaderRegister = k < 8 ? k - 1 : 0;
        }
        TGpuRootSignatureDesc rootDesc;
        rootDesc.NumParameters = 9;
        rootDesc.pParameters = params;
        std::string errors;
        HRESULT hr = R->D3D12_Device()->CreateRootSignature(rootDesc, FModelComputeRootSignature, &errors);
        if (Succeeded(hr)) {
            TGpuComputePipelineStateDesc desc;
            desc.pRootSignature = FModelComputeRootSignature.get();
            // The shader is fixed when the pipeline is made. Release3DModel drops the pipeline, so
            // that the next model gets the shader of its own kind.
            desc.CS = skinning ? TGpuShaderBytecode{QMX_SPV_Model3D_CSSkin, sizeof(QMX_SPV_Model3D_CSSkin)}
                               : TGpuShaderBytecode{QMX_SPV_Model3D_CSNode, sizeof(QMX_SPV_Model3D_CSNode)};
            hr = R->D3D12_Device()->CreateComputePipelineState(desc, FModelComputePipeline);
        }
        if (Failed(hr)) {
            RendererLogOrHintText(FBasicObjectName + QStringLiteral(" error: 3DModel animation FAILED (") +
                                      DXResultToString(hr) + QStringLiteral(") ") + QString::fromStdString(errors),
                                  true, false);
            FModelComputePipeline.reset();
            FModelComputeRootSignature.reset();
            // The device without a pipeline is the mark of a failed attempt, which the check at
            // the top of this method recognises.
            FModelComputeDevice = R->D3D12_Device().get();
            FModelDeformPending = false;
            // Stops Prepare3DModelFrame from uploading poses that no pass would read, until
            // Animate reports the next change.
            F3DModel_Object_AnimationChanged = 0;
            return false;
        }
        FModelComputeDevice = R->D3D12_Device().get();
    }
    // The order is that of registers t0 to t6 and must match the shaders. Node meshing has no
    // weights, so its pose buffer fills t5 as well as t6 and no root view stays unset.
    TQMX_Renderer_VertexBuffer* const inputs[7] = {
        model->VB_PositionsPtr(),
        model->VB_NormalsPtr(),
        model->VB_TangentsPtr(),
        model->VB_BiTangentsPtr(),
        skinning ? model->VB_WeightsIndexesPtr() : model->VB_VertexNodePoseIndexesPtr(),
        skinning ? model->VB_WeightsPtr() : model->VB_NodePosesPtr(),
        skinning ? model->VB_BonePosesPtr() : model->VB_NodePosesPtr()};
    TQMX_Renderer_VertexBuffer* vertices = model->VertexBuffer();
    // A root view is a bare GPU address, so every buffer must exist. These checks come before the
    // first barrier, so an early return leaves the vertex buffer in its drawing state.
    if (!vertices || vertices->IsNil()) return false;
    for (TQMX_Renderer_VertexBuffer* b : inputs)
        if (!b || b->IsNil()) return false;
    TQMX_ModelObjectConstants constants;
    constants.NumVertices = model->VertexDataCount_Used();
    TQMX_D3D12_Renderer_CommandList* rendererList = R->D3D12_CommandManager_Graphics()->Renderer_CommandList();
    // The barriers go through the renderer's command list and the dispatch through List. Both have
    // to record into the same list, or the transitions would not enclose the dispatch.
    R->D3D12_ResourceBarrier(rendererList, vertices->VertexBuffer12.get(), 0, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    List.SetPipelineState(FModelComputePipeline.get());
    // Has to precede the constants and views below, since setting another root signature
    // invalidates the root arguments.
    List.SetComputeRootSignature(FModelComputeRootSignature.get());
    List.SetComputeRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    for (uint32_t k = 0; k < 7; ++k)
        List.SetComputeRootUnorderedAccessView(k + 1, inputs[k]->VertexBufferView12.BufferLocation);
    List.SetComputeRootUnorderedAccessView(8, vertices->VertexBufferView12.BufferLocation);
    // One group per 64 vertices, rounded up: 1000 vertices give 1063 / 64 = 16 groups, 64 give 1,
    // 65 give 2 and 0 give none.
    List.Dispatch((constants.NumVertices + 63) / 64, 1, 1);
    // Back to the state in which the draw reads the vertices; it also makes the draw wait for the
    // compute writes.
    R->D3D12_ResourceBarrier(rendererList, vertices->VertexBuffer12.get(), 0,
                             GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    return true;
}

// Draws the model for one head, with the deform pass ahead of it if one is pending. Returns false
// if something needed is absent, the pass cannot be bound or Render fails.
bool TQMX_D3D_Image::draw3DModelInHead(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj,
                                       const float (&Color)[4]) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    zelgpu::TGpuGraphicsCommandList* list = Kit.List();
    TQMX_Renderer_Texture* texture = FModelTextured && !FModelTextures.empty() ? FModelTextures[0] : nullptr;
    if (!R || !list || !F3DModel_Object || !FModelTextureRange || FModelMaterialColours.IsNil()) return false;
    // The posed vertices are written once per frame, before the first head
    // draws them; a pass that cannot run leaves the last vertices.
    if (FModelDeformPending) {
        // Cleared before the attempt, so a failing pass is not repeated for the next head of the
        // same frame.
        FModelDeformPending = false;
        if (record3DModelDeformPass(*list)) {
            // Ray-traced passes build the model's bottom level again.
            FDXR_MeshWrites.fetch_add(1);
            // Lowered only after a recorded pass. If buffers were not ready, the counter stays and
            // the next frame uploads and tries again.
            if (F3DModel_Object_AnimationChanged > 0) --F3DModel_Object_AnimationChanged;
        }
        // Needed after a failed pass too: the compute pass sets its own pipeline and root
        // signature on the list, so the kit must not rely on what it bound before.
        Kit.Unbind();
    }
    if (!Kit.BindModelPass()) return false;
    TQMX_ModelObjectConstants constants;
    // Flattens the matrix row by row: m[1][2] lands at index 6.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) constants.mWorldViewProj[r * 4 + c] = WorldViewProj.m[r][c];
    std::copy(std::begin(Color), std::end(Color), constants.cColor);
    constants.Textured = texture ? 1u : 0u;
    constants.NumMaterials = FModelMaterialCount;
    list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    zelgpu::TGpuDescriptorHeap* heap = FModelTextureRange->Heap().get();
    // The heap must be set before the table, because the table's handle points into the heap that
    // is bound.
    list->SetDescriptorHeaps(1, &heap);
    // The table starts at the texture's own slot in the range, or at slot 0 with the null view
    // when the model is drawn in its material colours.
    list->SetGraphicsRootDescriptorTable(
        1, FModelTextureRange->DescriptorHandleGPU(texture ? texture->SRVData.SRVDescriptorHeapIndex : 0));
    // A root view: its parameter's type (a shader resource at t8) decides the binding.
    list->SetGraphicsRootConstantBufferView(2, FModelMaterialColours.VertexBufferView12.BufferLocation);
    return F3DModel_Object->Render(R->D3D12_CommandManager_Graphics()) >= 0;
}
