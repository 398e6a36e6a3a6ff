// Descriptor heaps and null descriptors (step 22 of the initialisation): the
// four CPU masters with their ranges, the null views for empty slots, and
// the two shader-visible masters with their ranges of 512.

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

using namespace zelgpu;

namespace {

// The shader-visible view master further down has the same capacity but as its own literal, so a
// change here does not reach it.
constexpr uint32_t cCpuViewDescriptors = 524288;

// The check text for a master that brings none of its own. The name comes from the master's
// FDebugName, so the text names the object that exists rather than the argument of the current
// call.
QString heapInitText(const QString& Name) {
    return QStringLiteral("Renderer_Initialize: D3D12.DescriptorHeap_Master.Init(") + Name + u')';
}

}  // namespace

// Builds the heaps from the top down: masters, then the ranges cut from them, then the null views
// written into those ranges. It may run again on the same renderer, since existing masters and
// ranges are taken up again and just their Init is repeated. Without a device it returns E_FAIL
// before anything is made; the results of the Init calls go to DXCheckResult instead of into the
// return value.
HRESULT TQMX_D3D_Renderer::D3D12_DescriptorHeaps_Create() {
    TGpuDevice* device = FD3D12_Device.get();
    if (!device) return E_FAIL;
    // M is a reference to the owning member, so the object is made in the first run and kept in
    // later ones, while Init is called in both cases. A null CheckText means the text is built
    // from the debug name.
    const auto master = [&](std::unique_ptr<TQMX_Renderer_D3D12_DescriptorHeapMaster>& M, const char* Name,
                            TGpuDescriptorHeapType Type, uint32_t Count, TGpuDescriptorHeapFlags Flags,
                            const QString* CheckText = nullptr) {
        if (!M) M = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapMaster>(QString::fromLatin1(Name));
        DXCheckResult(M->Init(device, Type, Count, Flags, 0, nullptr), false, true,
                      CheckText ? *CheckText : heapInitText(M->FDebugName));
    };
    // The ranges are made once per renderer and keep their slots while the
    // master and device stay (their Init answers S_FALSE then).
    size_t rangeIndex = 0;
    // A range is found by the order of the calls alone: the n-th call in a run gets entry n of the
    // vector. Name and M count only when the entry is made, so each run must make the same calls
    // in the same order. A call that is skipped under some condition would hand all later members
    // the range of their neighbour.
    const auto range = [&](TQMX_Renderer_D3D12_DescriptorHeapMaster* M, const char* Name, uint32_t Count,
                           const QString& CheckText) {
        // In the first run the index equals the size at each call and an entry is added. In a
        // second run the vector already holds 15 entries, so index 0 finds the first range again
        // and nothing is added.
        if (rangeIndex == FD3D12_DescriptorHeapRanges.size())
            FD3D12_DescriptorHeapRanges.push_back(
                std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(QString::fromLatin1(Name), M));
        // The raw pointer stays valid when the vector grows, because growing moves the owning
        // pointers and not the ranges themselves.
        TQMX_Renderer_D3D12_DescriptorHeapSlave* s = FD3D12_DescriptorHeapRanges[rangeIndex++].get();
        DXCheckResult(s->Init(Count, 0, nullptr), false, true, CheckText);
        return s;
    };
    // The range's name also goes into its check text, so a failed Init tells which range it was.
    const auto cpuRange = [&](TQMX_Renderer_D3D12_DescriptorHeapMaster* M, const char* Name, uint32_t Count) {
        return range(
            M, Name, Count,
            QStringLiteral("Renderer_Initialize: D3D12.CreateDescriptorHeap(") + QString::fromLatin1(Name) + u')');
    };
    // The master is read when this is called, not when the lambda is made. The calls therefore
    // have to come after step 4 has made the shader-visible view master.
    const auto gpuRange = [&](const char* Name) {
        return range(FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master.get(), Name, 512,
                     QStringLiteral("Renderer_Initialize: D3D12.DescriptorHeap.Init(GPU[") + QString::fromLatin1(Name) +
                         QStringLiteral("] CBV_SRV_UAV)"));
    };

    // Step 1: the CPU masters.
    master(FD3D12_DescriptorHeap_CPU_RTV_Master, "FD3D12_DescriptorHeap_CPU_RTV_Master", TGpuDescriptorHeapType::Rtv,
           8192, GPU_DESCRIPTOR_HEAP_FLAG_NONE);
    // Depth views need a heap type of their own, so they cannot share the render target master
    // above.
    master(FD3D12_DescriptorHeap_CPU_DSV_Master, "FD3D12_DescriptorHeap_CPU_DSV_Master", TGpuDescriptorHeapType::Dsv,
           8192, GPU_DESCRIPTOR_HEAP_FLAG_NONE);
    // The CPU views hold each scene object's range of (base + N + 6) x N
    // (N frame slots; some 830 with two back buffers): room for about 630
    // objects, twice the 300 object addresses a project has.
    master(FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master, "FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master",
           TGpuDescriptorHeapType::CbvSrvUav, cCpuViewDescriptors, GPU_DESCRIPTOR_HEAP_FLAG_NONE);
    master(FD3D12_DescriptorHeap_CPU_SAMPLER_Master, "FD3D12_DescriptorHeap_CPU_SAMPLER_Master",
           TGpuDescriptorHeapType::Sampler, 2048, GPU_DESCRIPTOR_HEAP_FLAG_NONE);

    // Step 2: the CPU ranges.
    TQMX_Renderer_D3D12_DescriptorHeapMaster* rtv = FD3D12_DescriptorHeap_CPU_RTV_Master.get();
    // Several ranges below are cut from these two masters. With two back buffers the render target
    // ranges take 2 + 8 + 1024 + 4 = 1038 of the 8192 descriptors.
    TQMX_Renderer_D3D12_DescriptorHeapMaster* cbv = FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master.get();
    // At least one descriptor is asked for: a back buffer count of 0 gives a range of 1, a count
    // of 3 gives 3.
    FD3D12_DescriptorHeap_CPU_RTV_Backbuffers =
        cpuRange(rtv, "FD3D12_DescriptorHeap_CPU_RTV_Backbuffers", std::max<uint32_t>(1, FDXGI_BackbufferCount));
    FD3D12_DescriptorHeap_CPU_RTV_VideoGraphicsDataEngine =
        cpuRange(rtv, "FD3D12_DescriptorHeap_CPU_RTV_VideoGraphicsDataEngine", 8);
    FD3D12_DescriptorHeap_CPU_RTV_RTs = cpuRange(rtv, "FD3D12_DescriptorHeap_CPU_RTV_RTs", 1024);
    FD3D12_DescriptorHeap_CPU_DSV =
        cpuRange(FD3D12_DescriptorHeap_CPU_DSV_Master.get(), "FD3D12_DescriptorHeap_CPU_DSV", 64);
    // The clear value is emptied first and then filled, so a later run keeps nothing of the former
    // one. The depth format is asked for anew each time and follows a changed depth buffer format.
    FD3D12_DescriptorHeap_CPU_DSV->OptimizedClearValue = TGpuClearValue{};
    FD3D12_DescriptorHeap_CPU_DSV->OptimizedClearValue.Format = TGpuFormat(DepthBufferFormatInUse());
    FD3D12_DescriptorHeap_CPU_DSV->OptimizedClearValue.Depth = 1.0f;
    FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV = cpuRange(cbv, "FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV", 1024);
    // The null views have ranges of their own, so the slot numbers used in step 3 are fixed and do
    // not depend on what else takes descriptors from the masters.
    FD3D12_DescriptorHeap_CPU_RTV_NullDescriptors = cpuRange(rtv, "FD3D12_DescriptorHeap_CPU_RTV_NullDescriptors", 4);
    FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_NullDescriptors =
        cpuRange(cbv, "FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_NullDescriptors", 4);
    FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_VideoGraphicsDataEngine =
        cpuRange(cbv, "FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_VideoGraphicsDataEngine", 1024);

    // Step 3: the null descriptors, rewritten in every run.
    FD3D12_NULL_RTVDescriptorHandle12_Tex2D = FD3D12_DescriptorHeap_CPU_RTV_NullDescriptors->DescriptorHandle(0);
    TGpuRenderTargetViewDesc rtvDesc;
    rtvDesc.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    rtvDesc.ViewDimension = TGpuViewDimension::Texture2D;
    // There is no resource to take a format or dimension from, so the description has to give
    // both. The same holds for the null views below.
    device->CreateRenderTargetView(nullptr, &rtvDesc, FD3D12_NULL_RTVDescriptorHandle12_Tex2D);
    // The slots of this range are dealt out by hand: 0 is the texture view, 1 the unordered access
    // view and 3 the buffer view. A further null view must not take one of these, and the range
    // ends at slot 3.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* nulls = FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_NullDescriptors;
    FD3D12_NULL_SRVDescriptorHandle12_Tex2D = nulls->DescriptorHandle(0);
    TGpuShaderResourceViewDesc srvDesc;
    srvDesc.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    srvDesc.ViewDimension = TGpuViewDimension::Texture2D;
    srvDesc.MipLevels = 0;
    device->CreateShaderResourceView(nullptr, &srvDesc, FD3D12_NULL_SRVDescriptorHandle12_Tex2D);
    // This is slot 1 because shader resource and unordered access views share one heap type and
    // thus one range here.
    FD3D12_NULL_UAVDescriptorHandle12_Tex2D = nulls->DescriptorHandle(1);
    TGpuUnorderedAccessViewDesc uavDesc;
    uavDesc.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    uavDesc.ViewDimension = TGpuViewDimension::Texture2D;
    device->CreateUnorderedAccessView(nullptr, &uavDesc, FD3D12_NULL_UAVDescriptorHandle12_Tex2D);
    // Acceleration structures only on ray-tracing tier 1.1 and above.
    FD3D12_NULL_SRVDescriptorHandle12_TLAS = TGpuCpuDescriptorHandle{};
    // Slot 2 is not written by this function, and the acceleration structure's handle above stays
    // empty.
    FD3D12_NULL_SRVDescriptorHandle12_Buffer = nulls->DescriptorHandle(3);
    TGpuShaderResourceViewDesc bufferDesc;
    bufferDesc.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    // The dimension must differ from the texture view's: a shader that declares a buffer needs a
    // buffer view in its slot, even a null one.
    bufferDesc.ViewDimension = TGpuViewDimension::Buffer;
    device->CreateShaderResourceView(nullptr, &bufferDesc, FD3D12_NULL_SRVDescriptorHandle12_Buffer);

    // Step 4: the shader-visible masters and their ranges.
    master(FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master, "FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master",
           TGpuDescriptorHeapType::CbvSrvUav, 524288, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    // A named local, because master receives its address and reads it during the call.
    const QString samplerText = QStringLiteral(
        "Renderer_Initialize: D3D12.DescriptorHeap.Init(GPU[FD3D12_DescriptorHeap_GPU_SAMPLER_Master] SAMLER)");
    master(FD3D12_DescriptorHeap_GPU_SAMPLER_Master, "FD3D12_DescriptorHeap_GPU_SAMPLER_Master",
           TGpuDescriptorHeapType::Sampler, 2048, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, &samplerText);
    // Five ranges of 512 follow, 2560 of the master's 524288 descriptors. Their order is part of
    // the index scheme of the range lambda.
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV = gpuRange("FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV");
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve =
        gpuRange("FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve");
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV = gpuRange("FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV");
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator =
        gpuRange("FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator");
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_VideoGraphicsDataEngine =
        gpuRange("FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_VideoGraphicsDataEngine");

    // The scene objects' shared sampler ranges.
    FD3D12_DescriptorHeap_CPU_SAMPLER_Objects =
        cpuRange(FD3D12_DescriptorHeap_CPU_SAMPLER_Master.get(), "FD3D12_DescriptorHeap_CPU_SAMPLER_Objects", 16);
    // Calls range directly, since gpuRange is tied to the view master and to 512 descriptors,
    // while samplers live in a heap of their own type.
    FD3D12_DescriptorHeap_GPU_SAMPLER_Objects = range(
        FD3D12_DescriptorHeap_GPU_SAMPLER_Master.get(), "FD3D12_DescriptorHeap_GPU_SAMPLER_Objects", 16,
        QStringLiteral("Renderer_Initialize: D3D12.DescriptorHeap.Init(GPU[FD3D12_DescriptorHeap_GPU_SAMPLER_Objects] "
                       "SAMPLER)"));
    return S_OK;
}

// Fills two vertex arrays on the stack with the same full-screen quad in two layouts, then hands
// both to the vertex buffer routine together with the copy command manager. The layouts differ in
// where the texture coordinates stand and how often they occur.
HRESULT TQMX_D3D_Renderer::D3D12_BaseQuads_Create() {
    // The corners zigzag from bottom left over top left and bottom right to top right, the order
    // of a triangle strip: vertices 0, 1, 2 and 1, 2, 3 cover the square from -1 to 1. Depth is
    // 0.5 throughout.
    constexpr float positions[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
    // V runs against Y: the vertices at Y = -1 have V = 1 and those at Y = 1 have V = 0, so the
    // picture's top row lands at the top. The rows must keep the order of the positions.
    constexpr float texCoords[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    // Both arrays start as zeros, and the loop fills just part of them. In this one, floats 0 to 2
    // are the position and 7 to 8 the texture coordinates; 3 to 6 and 9 to 12 stay zero.
    float quad[4][13] = {};
    float quadObject[4][19] = {};
    for (int v = 0; v < 4; ++v) {
        for (int i = 0; i < 3; ++i) quad[v][i] = quadObject[v][i] = positions[v][i];
        for (int i = 0; i < 2; ++i) {
            quad[v][7 + i] = texCoords[v][i];
            // The same coordinates go in three times: pair 0 at floats 12 and 13, pair 1 at 14 and
            // 15, pair 2 at 16 and 17. Floats 3 to 11 and 18 stay zero.
            for (int pair = 0; pair < 3; ++pair) quadObject[v][12 + 2 * pair + i] = texCoords[v][i];
        }
    }
    // The stride of 52 is 13 floats of 4 bytes, and four vertices make 208 bytes. The stride is a
    // literal, so it has to be changed together with the array's width.
    DXCheckResult(
        D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
            QStringLiteral("FD3D12_VertexData_Quad"), &FD3D12_VertexData_Quad, int32_t(sizeof quad), 52, quad,
            GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, FD3D12_CommandManager_Copy, false, nullptr, false, 0, true),
        false, true,
        QStringLiteral("Renderer_Initialize: D3D12_CreateOrUpdate_VertexBuffer_WaitFor(FD3D12_VertexData_Quad)"));
    // Here the stride is 19 x 4 = 76 bytes and the whole buffer 304 bytes.
    DXCheckResult(D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
                      QStringLiteral("FD3D12_VertexData_Quad_Object"), &FD3D12_VertexData_Quad_Object,
                      int32_t(sizeof quadObject), 76, quadObject, GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                      FD3D12_CommandManager_Copy, false, nullptr, false, 0, true),
                  false, true,
                  QStringLiteral(
                      "Renderer_Initialize: D3D12_CreateOrUpdate_VertexBuffer_WaitFor(FD3D12_VertexData_Quad_Object)"));
    return S_OK;
}

// Undoes D3D12_DescriptorHeaps_Create and leaves the members as they were before the first run, so
// a later call makes masters and ranges anew. A range added there needs its pointer in the list
// below, or that pointer outlives its range.
void TQMX_D3D_Renderer::D3D12_DescriptorHeaps_Release() {
    // The ranges go before their masters; the foundation's pointers with them.
    for (auto* p :
         {&FD3D12_DescriptorHeap_CPU_RTV_Backbuffers, &FD3D12_DescriptorHeap_CPU_RTV_RTs,
          &FD3D12_DescriptorHeap_CPU_DSV, &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV,
          &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MSAADepthResolve, &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_RGB_to_YUV,
          &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator,
          &FD3D12_DescriptorHeap_CPU_RTV_VideoGraphicsDataEngine, &FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV,
          &FD3D12_DescriptorHeap_CPU_RTV_NullDescriptors, &FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_NullDescriptors,
          &FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_VideoGraphicsDataEngine,
          &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_VideoGraphicsDataEngine, &FD3D12_DescriptorHeap_CPU_SAMPLER_Objects,
          &FD3D12_DescriptorHeap_GPU_SAMPLER_Objects})
        *p = nullptr;
    // Destroys the ranges, and the empty vector makes the next creation run add entries from index
    // 0 again.
    FD3D12_DescriptorHeapRanges.clear();
    for (auto* m : {&FD3D12_DescriptorHeap_CPU_RTV_Master, &FD3D12_DescriptorHeap_CPU_DSV_Master,
                    &FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master, &FD3D12_DescriptorHeap_CPU_SAMPLER_Master,
                    &FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master, &FD3D12_DescriptorHeap_GPU_SAMPLER_Master})
        m->reset();
    // The null handles point at slots of ranges that are gone now, so they are emptied as well.
    FD3D12_NULL_RTVDescriptorHandle12_Tex2D = {};
    FD3D12_NULL_SRVDescriptorHandle12_Tex2D = {};
    FD3D12_NULL_UAVDescriptorHandle12_Tex2D = {};
    FD3D12_NULL_SRVDescriptorHandle12_TLAS = {};
    FD3D12_NULL_SRVDescriptorHandle12_Buffer = {};
}
