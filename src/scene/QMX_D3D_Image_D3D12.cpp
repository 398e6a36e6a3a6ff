// The image object's per-object GPU set: two command managers, ten
// descriptor ranges of the renderer's heaps and the constant buffers, sized
// for the assigned values at each load and emptied by each unload.
#include "scene/QMX_D3D_Image.h"

#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <algorithm>

using namespace zelgpu;

namespace {

// Buffer element sizes of the object's shader interface.
constexpr uint32_t cImageCB_RootSigSize = 88;
// 784 / 256 is a little over 3, so four blocks of 256 are taken: 4 * 256 = 1024.
constexpr uint32_t cImageCB_MatrixesSize = 1024;  // 784 aligned up to 256
// The same 4912 bytes that the constants header asserts for
// TQMX_Renderer_ConstantBuffer_Object_Enhanced. The number is repeated here by hand, so a change
// of that struct's size has to be carried over to this line.
constexpr uint32_t cImageCB_EnhancedSize = 4912;
constexpr uint32_t cImageCB_LightsSize = 11904;

// Names a range for its debug name. The order has to follow TDescriptorHeapSlave, as does the
// masters table in D3D12_Initialize, because both are indexed by the same value. Which must lie in
// 0..dhsCount - 1.
const char* imageSlaveKind(int Which) {
    static const char* const kinds[] = {"CPU_RTV_RTs",
                                        "CPU_DSV",
                                        "CPU_CBV_SRV_UAV",
                                        "CPU_SRV_UAV_VertexIndex",
                                        "CPU_SAMPLER",
                                        "GPU_CBV_SRV_UAV",
                                        "GPU_CBV_SRV_UAV_DXR_Global",
                                        "GPU_CBV_SRV_UAV_Compute",
                                        "GPU_CBV_SRV_UAV_MipmapGenerator",
                                        "GPU_SAMPLER"};
    return kinds[Which];
}

// The root signature of the technique's passes: the object's 22 root
// constants (b0), its matrices, enhanced and lights buffers (b1..b3), its
// table of the shader render targets' unordered-access views (u0..) and
// textures (t2..) at the renderer's offsets of the objects' range, and the
// table of its ten samplers (s0..s9) in the objects' sampler range.
HRESULT createTechniqueRootSignature(TQMX_D3D_Renderer& R, const QString& Name,
                                     TQMX_Renderer_D3D12_RootSignature& Record) {
    // The ranges stand in one flat list and the two table parameters below carry only counts, 2
    // and then 1, so the order here decides which table a range belongs to. The samplers come last
    // in a table of their own because D3D12 doesn't allow them in one table with views.
    std::vector<TGpuDescriptorRange> ranges(3);
    ranges[0].RangeType = TGpuDescriptorRangeType::Uav;
    ranges[0].NumDescriptors = R.D3D12_MaxUAVs();
    ranges[0].BaseShaderRegister = 0;
    ranges[0].OffsetInDescriptorsFromTableStart =
        uint32_t(R.D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets());
    ranges[1].RangeType = TGpuDescriptorRangeType::Srv;
    ranges[1].NumDescriptors = QMX_ImageObjectTechniqueTextures;
    ranges[1].BaseShaderRegister = 2;
    ranges[1].OffsetInDescriptorsFromTableStart =
        uint32_t(R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures());
    ranges[2].RangeType = TGpuDescriptorRangeType::Sampler;
    ranges[2].NumDescriptors = QMX_ImageObjectSamplers;
    ranges[2].OffsetInDescriptorsFromTableStart = 0;
    // The position in this list is the root parameter index that draw code binds by: 0 the
    // constants, 1 to 3 the buffers, 4 the views, 5 the samplers. The cost is 22 + 3 * 2 + 2 * 1 =
    // 30 of the 64 values D3D12 allows.
    std::vector<TGpuRootParameter> params(6);
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = sizeof(TQMX_Renderer_ConstantBuffer_Object_RootSig) / 4;
    // Parameter index and shader register are the same number here: parameter 2 is b2. Register b0
    // belongs to the root constants.
    for (uint32_t b = 1; b <= 3; ++b) {
        params[b].ParameterType = TGpuRootParameterType::Cbv;
        params[b].ShaderRegister = b;
    }
    params[4].ParameterType = TGpuRootParameterType::DescriptorTable;
    params[4].NumDescriptorRanges = 2;
    params[5].ParameterType = TGpuRootParameterType::DescriptorTable;
    params[5].NumDescriptorRanges = 1;
    return R.D3D12_Create_RootSignature(Name + QStringLiteral(".RootSignature_Technique"), Record, ranges, params, {},
                                        GPU_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
}

}  // namespace

// Builds the set in the order its parts need each other: command managers, descriptor ranges, then
// the constant buffers whose views go into the CPU range. Parts kept from an earlier load are
// reused when they still fit the device. No exception leaves the method: a failure is logged and
// returned as a failed HRESULT, and what was made up to then stays for D3D12_DeInitialize to
// empty.
HRESULT TQMX_D3D_Image::D3D12_Initialize() {
    HRESULT result = E_FAIL;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const QString prefix = QStringLiteral("Obj[") + FBasicObjectAddressStr + QStringLiteral("].");
    // Records the outcome before it is tested, so the catch block below still knows the failing
    // code. The lines after a check rely on control not coming back for a failed Hr; the device
    // pointer, for one, is used right after its test.
    const auto check = [&](HRESULT Hr, const char* Text) {
        result = Hr;
        DXCheckResult(Hr, false, true, prefix + QString::fromLatin1(Text));
    };
    try {
        if (!R || !R->D3D12_Device()) check(E_UNEXPECTED, "D3D12_Initialize(no device)");
        TGpuDevice* device = R->D3D12_Device().get();
        const int32_t backBuffers = std::max<int32_t>(int32_t(R->DXGI_BackbufferCount()), 1);
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            R->AdapterConfigurator() ? R->AdapterConfigurator()->CurrentPreset() : nullptr;
        const int32_t heads = std::max(preset ? preset->GetAdaptersCount() : 0, 1);
        // One buffer element for each back buffer of each head: 3 back buffers on 2 heads give N =
        // 6. Both factors are at least 1, so the sizes below can't become 0.
        const int32_t N = backBuffers * heads;

        // Command managers.
        if (!FD3D12Obj_CommandManager_Graphics)
            FD3D12Obj_CommandManager_Graphics = std::make_unique<TQMX_D3D12_Renderer_CommandManager>();
        // D3D12_DeInitialize leaves the manager in place, so a reload gets here with a live one
        // and initializes it again only when NeedsInit asks for it, with the back buffer count as
        // its measure.
        if (FD3D12Obj_CommandManager_Graphics->NeedsInit(backBuffers))
            check(FD3D12Obj_CommandManager_Graphics->Init(FBasicObjectName + QStringLiteral(".CommandManager_Graphics"),
                                                          device, backBuffers, TGpuCommandListType::Direct, nullptr,
                                                          GPU_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME),
                  "FD3D12Obj_CommandManager_Graphics.Init(Direct, Realtime/High)");
        if (!FD3D12Obj_CommandManager_Copy)
            FD3D12Obj_CommandManager_Copy = std::make_unique<TQMX_D3D12_Renderer_CommandManager>();
        if (FD3D12Obj_CommandManager_Copy->NeedsInit(1))
            check(FD3D12Obj_CommandManager_Copy->Init(FBasicObjectName + QStringLiteral(".CommandManager_Copy"), device,
                                                      1, TGpuCommandListType::Copy, nullptr,
                                                      GPU_COMMAND_QUEUE_PRIORITY_HIGH),
                  "FD3D12Obj_CommandManager_Copy.Init(Copy, Normal)");

        // Descriptor counts.
        int32_t shaderMasks = 0;
        {
            // Held just for reading the size, as the assigned values are shared under this lock.
            std::lock_guard<std::recursive_mutex> guard(FValues_CS);
            shaderMasks = int32_t(FAssigned_Values.ShaderMasks.size());
        }
        // The next two terms are 0 and add nothing to the count below; they keep its formula
        // complete.
        const int32_t shaderPassRendertargets = 0;  // no technique settings yet
        const int32_t modelTextures = 0;
        // The views in front of the texture offset plus 16 sets of texture places. With 1 image
        // texture and 2 shader masks that is 16 * (2 + 14 + 2 + 4) = 352 places behind the offset,
        // and the sum is then brought to a multiple of 64.
        FObjectDescriptorCount_CBV_SRV_UAV_Base = AlignToMultiple(
            R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures() +
                16 * (2 * FImage_TexturesCount + 14 + shaderMasks + 4 + 2 * shaderPassRendertargets + modelTextures),
            64u);
        // A copy of the base range for each of the N elements, with N + 6 further places in each
        // copy. A base of 384 and N = 3 give (384 + 3 + 6) * 3 = 1179, brought up to 1216. The
        // constant buffers below place their views in this range too.
        FObjectDescriptorCount_CPU_CBV_SRV_UAV =
            AlignToMultiple((FObjectDescriptorCount_CBV_SRV_UAV_Base + N + 6) * N, 64u);

        // The ranges, made against the device's heaps (new ones come with a
        // new device).
        TQMX_Renderer_D3D12_DescriptorHeapMaster* masters[dhsCount] = {
            R->D3D12_DescriptorHeap_CPU_RTV_Master(),         R->D3D12_DescriptorHeap_CPU_DSV_Master(),
            R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master(), R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master(),
            R->D3D12_DescriptorHeap_CPU_SAMPLER_Master(),     R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master(),
            R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master(), R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master(),
            R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master(), R->D3D12_DescriptorHeap_GPU_SAMPLER_Master()};
        for (int i = 0; i < dhsCount; ++i) {
            // These two entries stay null in the object's array; DescriptorHeap answers for them
            // with the renderer's shared ranges.
            if (i == dhsCPU_SAMPLER || i == dhsGPU_SAMPLER) continue;
            if (!masters[i]) check(E_UNEXPECTED, "DescriptorHeapMaster(none)");
            // A range is bound to its master for life. After a device change the master pointer
            // differs, and a range kept from before would still hand out places in the old
            // device's heap.
            if (!FD3D12Obj_DescriptorHeaps[i] || FD3D12Obj_DescriptorHeaps[i]->FAssignedMaster != masters[i])
                FD3D12Obj_DescriptorHeaps[i] = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
                    QStringLiteral("FD3D12Obj_DescriptorHeap_") + QString::fromLatin1(imageSlaveKind(i)) + u'.' +
                        FBasicObjectName,
                    masters[i]);
        }
        // One row for each range that is allotted at load. Fill, when set, is the descriptor
        // written to the places of the range, so a place no one has filled yet reads as a null
        // view.
        struct TSlaveInit {
            TDescriptorHeapSlave Which;
            uint32_t Count;
            int32_t Reserved;
            const TGpuCpuDescriptorHandle* Fill;
            const char* Text;
        };
        const TSlaveInit slaves[] = {
            {dhsCPU_CBV_SRV_UAV, uint32_t(FObjectDescriptorCount_CPU_CBV_SRV_UAV), 0, nullptr,
             "FD3D12Obj_DescriptorHeap_CPU_CBV_SRV_UAV.Init()"},
            {dhsGPU_CBV_SRV_UAV, uint32_t(FObjectDescriptorCount_CBV_SRV_UAV_Base),
             R->D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures(),
             &R->D3D12_NULL_SRVDescriptorHandle12_Buffer(), "FD3D12Obj_DescriptorHeap_GPU_CBV_SRV_UAV.Init()"},
            {dhsGPU_CBV_SRV_UAV_DXR_Global, 32, 0, &R->D3D12_NULL_SRVDescriptorHandle12_Buffer(),
             "FD3D12Obj_DescriptorHeap_GPU_CBV_SRV_UAV_DXR_Global.Init()"},
        };
        // The sampler ranges are the renderer's, shared by all objects; the
        // render-target, depth and mip-map generator ranges are taken at
        // their first use (D3D12_RangeAtFirstUse): with their own samplers
        // and those ranges from the start the renderer's heaps would hold
        // only 128 objects (2,048 samplers) or some hundred (8,192 render
        // target views, 524,288 views).
        for (const TSlaveInit& s : slaves)
            check(FD3D12Obj_DescriptorHeaps[s.Which]->Init(s.Count, s.Reserved, s.Fill), s.Text);
        // Without the shared samplers the object can't draw, so the load fails here and not at the
        // first draw.
        if (!R->D3D12_DescriptorHeap_GPU_SAMPLER_Objects() || !R->D3D12_DescriptorHeap_CPU_SAMPLER_Objects())
            check(E_UNEXPECTED, "FD3D12_DescriptorHeap_SAMPLER_Objects(none)");
        // The pair a draw sets on its command list. Both entries also tell that the set exists:
        // D3D12_RangeAtFirstUse tests the first and DescriptorHeap the second, so they are filled
        // only after the ranges have been initialized.
        FD3D12Obj_DescriptorHeaps_GPU[0] = FD3D12Obj_DescriptorHeaps[dhsGPU_CBV_SRV_UAV]->Heap();
        FD3D12Obj_DescriptorHeaps_GPU[1] = R->D3D12_DescriptorHeap_GPU_SAMPLER_Objects()->Heap();

        // Constant buffers; their views go into the CPU range.
        TQMX_Renderer_D3D12_DescriptorHeapSlave* views = FD3D12Obj_DescriptorHeaps[dhsCPU_CBV_SRV_UAV].get();
        // This buffer and the next two have N elements, so heads that draw the same frame don't
        // overwrite each other's values.
        check(FD3D12Obj_ConstantBuffer_inRootSig_GPU.Init(FBasicObjectName + QStringLiteral(".CB_RootSig"), device, N,
                                                          cImageCB_RootSigSize, views, false),
              "FD3D12Obj_ConstantBuffer_inRootSig_GPU.Init()");
        check(FD3D12Obj_Buffer_Matrixes_GPU.Init(FBasicObjectName + QStringLiteral(".CB_Matrixes"), device, N,
                                                 cImageCB_MatrixesSize, views, false),
              "FD3D12Obj_Buffer_Matrixes_GPU.Init()");
        check(FD3D12Obj_ConstantBuffer_Enhanced_GPU.Init(FBasicObjectName + QStringLiteral(".CB_Enhanced"), device, N,
                                                         cImageCB_EnhancedSize, views, false),
              "FD3D12Obj_ConstantBuffer_Enhanced_GPU.Init()");
        // The record of what was written belongs to the old buffer. Kept, it could make a draw
        // skip writing the lights into the new one.
        FLightsBufferWritten.reset();
        // One element for each back buffer, not for each head: 3 back buffers on 2 heads give 3
        // elements here against 6 above.
        check(FD3D12Obj_ConstantBuffer_Lights_GPU.Init(FBasicObjectName + QStringLiteral(".CB_Lights"), device,
                                                       backBuffers, cImageCB_LightsSize, views, false),
              "FD3D12Obj_ConstantBuffer_Lights_GPU.Init()");

        // The technique's root signature, once per device (without it the
        // built-in mesh pass draws; the renderer logs why).
        if (FD3D12Obj_RootSignature_Technique.IsNil() || FD3D12Obj_RootSignature_TechniqueDevice != device) {
            // The device pointer is stored for comparison only. A failed creation stores null,
            // which matches no device, so the next load tries again. The result isn't passed to
            // check because the object can still draw without this signature.
            FD3D12Obj_RootSignature_Technique.SetToNil(true);
            FD3D12Obj_RootSignature_TechniqueDevice =
                createTechniqueRootSignature(*R, FBasicObjectName, FD3D12Obj_RootSignature_Technique) >= 0 ? device
                                                                                                           : nullptr;
        }

        // D3D12 applies a scissor rectangle to each draw. One as large as the largest texture
        // leaves the viewport as the limit for whatever target is bound.
        FD3D12Obj_ScissorRect = TGpuRect{0, 0, R->MaxTextureSize(), R->MaxTextureSize()};
        check(FD3D12Obj_CommandManager_Graphics->CommandList_BeginRecording(),
              "FD3D12Obj_CommandManager_Graphics.CommandList_BeginRecording()");
        // Nothing is recorded before the first draw.
        FD3D12Obj_CommandManager_Graphics->CommandList_Close();
    } catch (...) {
        // An exception can also come from a step that sets no result, such as an allocation after
        // a check that succeeded; the caller must not take that for success.
        if (result >= 0) result = E_UNEXPECTED;
        const QString who = FAssigned_ObjectDrawer ? QString::number(FAssigned_ObjectDrawer->Address())
                                                   : QStringLiteral("no Objectdrawer");
        RendererLogOrHintText(QStringLiteral("TQMX_D3D_Image[") + who +
                                  QStringLiteral("].D3D12_Initialize exception: ") +
                                  ExceptionText(std::current_exception()),
                              true, false);
    }
    return result;
}

// The sampler kinds come from the renderer, and only while the object's set exists. The other
// kinds are returned even when they are still empty, so a caller has to test for null and for
// IsNil before it uses a handle.
TQMX_Renderer_D3D12_DescriptorHeapSlave* TQMX_D3D_Image::DescriptorHeap(TDescriptorHeapSlave Which) const {
    if (Which == dhsCPU_SAMPLER || Which == dhsGPU_SAMPLER) {
        const TQMX_D3D_Renderer* R = FAssigned_Renderer;
        if (!R || !FD3D12Obj_DescriptorHeaps_GPU[1]) return nullptr;
        return Which == dhsCPU_SAMPLER ? R->D3D12_DescriptorHeap_CPU_SAMPLER_Objects()
                                       : R->D3D12_DescriptorHeap_GPU_SAMPLER_Objects();
    }
    return FD3D12Obj_DescriptorHeaps[Which].get();
}

// Allots the range on the first call and returns the same one until D3D12_DeInitialize empties it.
// The result is null for kinds allotted elsewhere, without a GPU set, and when the heap has no
// room; the last case is logged and tried again by the next call.
TQMX_Renderer_D3D12_DescriptorHeapSlave* TQMX_D3D_Image::D3D12_RangeAtFirstUse(TDescriptorHeapSlave Which) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    uint32_t count = 16;
    const TGpuCpuDescriptorHandle* fill = nullptr;
    const char* text = nullptr;
    switch (Which) {
        case dhsCPU_RTV_RTs:
            text = "FD3D12Obj_DescriptorHeap_CPU_RTV_RTs.Init()";
            break;
        case dhsCPU_DSV:
            text = "FD3D12Obj_DescriptorHeap_CPU_DSV.Init()";
            break;
        case dhsGPU_CBV_SRV_UAV_MipmapGenerator:
            // The generator's places start as null unordered-access views; the two CPU kinds above
            // keep the default of 16 places without a fill.
            count = 512;
            fill = R ? &R->D3D12_NULL_UAVDescriptorHandle12_Tex2D() : nullptr;
            text = "FD3D12Obj_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator.Init()";
            break;
        default:
            return nullptr;
    }
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = FD3D12Obj_DescriptorHeaps[Which].get();
    // Only while the object's GPU set exists.
    if (!range || !R || !FD3D12Obj_DescriptorHeaps_GPU[0]) return nullptr;
    if (range->IsNil()) {
        const HRESULT hr = range->Init(count, 0, fill);
        if (Failed(hr)) {
            DXCheckResult(
                hr, false, false,
                QStringLiteral("Obj[") + FBasicObjectAddressStr + QStringLiteral("].") + QString::fromLatin1(text));
            return nullptr;
        }
    }
    return range;
}

// Empties the set but keeps the range objects, the command managers and the technique's root
// signature for the next D3D12_Initialize. The render targets and the ray-tracing geometry go
// first, while the descriptor ranges are still allotted.
void TQMX_D3D_Image::D3D12_DeInitialize() {
    releaseShaderRendertargets();
    dxrReleaseGeometry();
    for (auto& slave : FD3D12Obj_DescriptorHeaps)
        if (slave) slave->SetToNil();
    // From here on DescriptorHeap gives no samplers and D3D12_RangeAtFirstUse allots nothing until
    // the set is built again.
    FD3D12Obj_DescriptorHeaps_GPU[0].reset();
    FD3D12Obj_DescriptorHeaps_GPU[1].reset();
    FD3D12Obj_ConstantBuffer_inRootSig_GPU.Release();
    FD3D12Obj_Buffer_Matrixes_GPU.Release();
    FD3D12Obj_ConstantBuffer_Enhanced_GPU.Release();
    FD3D12Obj_ConstantBuffer_Lights_GPU.Release();
    FLightsBufferWritten.reset();
}

// Gives up what an unload keeps as well. D3D12_DeInitialize has to run first because it works
// through the range objects deleted at the end. The stored technique device may stay, since a nil
// signature alone makes the next load create a new one.
void TQMX_D3D_Image::D3D12_ReleaseObjects() {
    D3D12_DeInitialize();
    FD3D12Obj_ShaderTechnique_Graphics.reset();
    FD3D12Obj_RootSignature_Technique.SetToNil(true);
    FD3D12Obj_CommandManager_Graphics.reset();
    FD3D12Obj_CommandManager_Copy.reset();
    for (auto& slave : FD3D12Obj_DescriptorHeaps) slave.reset();
}
