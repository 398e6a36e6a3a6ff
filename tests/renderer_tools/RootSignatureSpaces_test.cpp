// Root signatures beyond one push-descriptor set, end to end: an HLSL
// compute shader compiled by the library reads 38 root constants (a uniform
// buffer at b0: beyond the push constants of older drivers, asked for by the
// layout's flag where they would fit), a constant buffer of
// register space 1 through a table beside an unbounded texture range, and
// writes into a root UAV; the values arrive (validation layer on).
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "support/ToolsShaderCompile.h"

#include "platform_gpu/GpuTestDevice.h"
#include "support/TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kSpacesShader = R"(
cbuffer TSoftedge : register(b0) { float4 Values[9]; float2 Last; };
cbuffer TSecond : register(b1, space1) { float4 Second; };
RWStructuredBuffer<float> Output : register(u0);
[numthreads(1, 1, 1)]
void CSMain() {
    Output[0] = Values[0].x;
    Output[1] = Last.y;
    Output[2] = Second.z;
}
)";

// The result is SPIR-V-sized in 32-bit words, so callers multiply its size by 4 for a byte count.
// Callers take an empty vector as failure and print Errors.
std::vector<uint32_t> CompileSpacesShader(std::string& Errors) {
    return zeltest::CompileWithTools(kSpacesShader, QString(), "CSMain", "cs_6_0", Errors);
}

// Both tests share this fixture, which brings up the device and the tools library around each test
// and settles whether the layout must ask for its constants in a uniform buffer.
class RootSignatureSpaces : public zeltest::GpuTest {
protected:
    void SetUp() override {
        // The Vulkan driver stays loaded for the whole test program, as in
        // the program: unloading it with each test's device leaves what its
        // compiler keeps for the process unreachable (LeakSanitizer would
        // count it as lost).
        static const auto* keepDriverLoaded = [] {
            // The static's initialiser runs once, at the first SetUp in the process. The holder is
            // on the heap and is not deleted, so its device reference outlasts the device of each
            // single test.
            auto* device = new zelgpu::TGpuDevicePtr;
            zelgpu::TGpuDevice::Create({}, *device);
            return device;
        }();
        (void)keepDriverLoaded;
        GpuTest::SetUp();
        QString text;
        // A fatal failure here makes GoogleTest skip the test body, so no shader is compiled
        // without the library; TearDown still runs.
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the library goes first, then what the base fixture made.
        ZEL_Renderer_Tools_Dll_Unload();
        GpuTest::TearDown();
    }
    // The shaders read the 38 constants as a cbuffer at b0: where they fit
    // the device's push constants, the layout asks for a uniform buffer.
    bool ConstantsBeyondPushSize() const { return 38 * 4 > Device->GetFeatures().MaxPushConstantBytes; }
    // Gives the flag only where 38 * 4 = 152 bytes fit the push constants. With a limit of 128 it
    // returns 0, as the constants go to a buffer anyway; with 256, or exactly 152, it returns the
    // flag. Both tests can thus expect ConstantsInUniformBuffers() to be true on either kind of
    // device.
    uint32_t ConstantsInBufferFlag() const {
        return ConstantsBeyondPushSize() ? 0u : zelgpu::GPU_ROOT_SIGNATURE_FLAG_ZEL_CONSTANTS_IN_UNIFORM_BUFFERS;
    }
};

}  // namespace

// Creates the root signature twice, first without flags to check the device's own choice, then
// with the flag where needed. The second one replaces the first in root and is the one the
// pipeline and the dispatch use.
TEST_F(RootSignatureSpaces, ConstantsBeyondPushSizeAndSpaceOneReachTheShader) {
    using namespace zelgpu;
    std::string errors;
    const std::vector<uint32_t> cs = CompileSpacesShader(errors);
    ASSERT_FALSE(cs.empty()) << errors;

    // The ranges and parameters are handed over by pointer, so these arrays must stay alive and
    // unchanged until CreateRootSignature has returned.
    TGpuDescriptorRange ranges[2];
    ranges[0].RangeType = TGpuDescriptorRangeType::Cbv;
    ranges[0].NumDescriptors = 1;
    ranges[0].BaseShaderRegister = 1;
    ranges[0].RegisterSpace = 1;
    ranges[1].RangeType = TGpuDescriptorRangeType::Srv;
    // The shader declares no texture; this range is there only to make the layout harder. Being
    // unbounded, it has to come last in its table, as nothing could be placed after it.
    ranges[1].NumDescriptors = GPU_DESCRIPTOR_RANGE_UNBOUNDED;
    TGpuRootParameter params[3];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = 38;
    // The parameter type is left at its default here, and the slot is bound as a descriptor table
    // below.
    params[1].NumDescriptorRanges = 2;
    params[1].pDescriptorRanges = ranges;
    // A root UAV is bound by GPU address, so the output buffer needs no descriptor in the heap.
    params[2].ParameterType = TGpuRootParameterType::Uav;
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 3;
    rootDesc.pParameters = params;
    TGpuRootSignaturePtr root;
    std::string error;
    ASSERT_EQ(Device->CreateRootSignature(rootDesc, root, &error), GPU_S_OK) << error;
    // Without the flag, the uniform buffer is chosen exactly when 152 bytes exceed the device's
    // push constant limit.
    ASSERT_EQ(root->ConstantsInUniformBuffers(), ConstantsBeyondPushSize());
    rootDesc.Flags = ConstantsInBufferFlag();
    ASSERT_EQ(Device->CreateRootSignature(rootDesc, root, &error), GPU_S_OK) << error;
    ASSERT_TRUE(root->ConstantsInUniformBuffers());
    TGpuComputePipelineStateDesc psoDesc;
    psoDesc.pRootSignature = root.get();
    psoDesc.CS = {cs.data(), cs.size() * 4};
    TGpuPipelineStatePtr pipeline;
    ASSERT_EQ(Device->CreateComputePipelineState(psoDesc, pipeline), GPU_S_OK);

    // The space-1 constant buffer, its view in a shader-visible heap.
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    TGpuResourcePtr second;
    // The shader reads only the first 16 bytes; 256 is the granularity of constant buffer views,
    // and the view below covers the whole buffer.
    ASSERT_EQ(Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_GENERIC_READ,
                                              nullptr, second),
              GPU_S_OK);
    void* mapped = nullptr;
    ASSERT_EQ(second->Map(0, nullptr, &mapped), GPU_S_OK);
    // The four components differ, so a read of the wrong one cannot pass for z, 3.5.
    const float secondValues[4] = {1, 2, 3.5f, 4};
    std::memcpy(mapped, secondValues, sizeof secondValues);
    second->Unmap(0, nullptr);
    TGpuDescriptorHeapDesc heapDesc;
    heapDesc.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heapDesc.NumDescriptors = 8;
    heapDesc.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    TGpuDescriptorHeapPtr heap;
    ASSERT_EQ(Device->CreateDescriptorHeap(heapDesc, heap), GPU_S_OK);
    TGpuConstantBufferViewDesc cbv;
    cbv.BufferLocation = second->GetGPUVirtualAddress();
    cbv.SizeInBytes = 256;
    // The view goes into slot 0 of the heap, where the table will start and where its first range,
    // b1 of space 1, looks for it.
    Device->CreateConstantBufferView(&cbv, heap->GetCPUDescriptorHandleForHeapStart());

    TGpuHeapProperties readback;
    readback.Type = TGpuHeapType::Readback;
    TGpuResourcePtr output;
    // The shader writes straight into host-readable memory, so the list needs no copy after the
    // dispatch.
    ASSERT_EQ(Device->CreateCommittedResource(readback, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_COMMON,
                                              nullptr, output),
              GPU_S_OK);

    TGpuCommandQueueDesc queueDesc;
    queueDesc.Type = TGpuCommandListType::Compute;
    TGpuCommandQueuePtr queue;
    ASSERT_EQ(Device->CreateCommandQueue(queueDesc, queue), GPU_S_OK);
    TGpuCommandAllocatorPtr allocator;
    ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Compute, allocator), GPU_S_OK);
    TGpuGraphicsCommandListPtr list;
    ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Compute, allocator.get(), nullptr, list), GPU_S_OK);
    float constants[38];
    // Every constant has its own value, so a shifted block shows by how much: element 37 holds
    // 37.25, and a read one place early would give 36.25. Quarters are exact in a float, which
    // allows the comparisons below to be exact.
    for (int i = 0; i < 38; ++i) constants[i] = float(i) + 0.25f;
    TGpuDescriptorHeap* heaps[] = {heap.get()};
    // The order matters: the heap is set before a table points into it, and the root signature
    // before its arguments. The indices 0, 1 and 2 of the calls below are those of params.
    list->SetDescriptorHeaps(1, heaps);
    list->SetPipelineState(pipeline.get());
    list->SetComputeRootSignature(root.get());
    list->SetComputeRoot32BitConstants(0, 38, constants, 0);
    list->SetComputeRootDescriptorTable(1, heap->GetGPUDescriptorHandleForHeapStart());
    list->SetComputeRootUnorderedAccessView(2, output->GetGPUVirtualAddress());
    list->Dispatch(1, 1, 1);
    ASSERT_EQ(list->Close(), GPU_S_OK);
    TGpuGraphicsCommandList* lists[] = {list.get()};
    ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    // The queue signals 1 only after the list has finished, so the wait keeps the mapping below
    // from reading too early and the objects from being released while in use.
    ASSERT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
    ASSERT_TRUE(WaitFence(*fence, 1));

    ASSERT_EQ(output->Map(0, nullptr, &mapped), GPU_S_OK);
    float got[3];
    std::memcpy(got, mapped, sizeof got);
    output->Unmap(0, nullptr);
    EXPECT_EQ(got[0], 0.25f) << "the first root constant";
    EXPECT_EQ(got[1], 37.25f) << "the 38th root constant, beyond 128 bytes";
    EXPECT_EQ(got[2], 3.5f) << "the constant buffer of register space 1";
}

namespace {

// A full-target triangle whose pixels carry two of 38 root constants (a
// uniform buffer) and a value of a space-1 constant buffer.
const char* const kSpacesDrawShader = R"(
cbuffer TSoftedge : register(b0) { float4 Values[9]; float2 Last; };
cbuffer TSecond : register(b1, space1) { float4 Second; };
float4 VSMain(uint Id : SV_VertexID) : SV_Position {
    return float4(Id == 1 ? 3.0 : -1.0, Id == 2 ? 3.0 : -1.0, 0.5, 1.0);
}
float4 PSMain() : SV_Target { return float4(Values[0].x, Last.y, Second.z, 1.0); }
)";

// Entry and profile are parameters because the one source is compiled twice, once for each stage.
std::vector<uint32_t> CompileSpacesDrawStage(const char* Entry, const char* Profile, std::string& Errors) {
    return zeltest::CompileWithTools(kSpacesDrawShader, QString(), Entry, Profile, Errors);
}

}  // namespace

// The same layout drawn: a graphics list binds sets of its own (two spaces
// cannot be pushed) and the pixels show the values.
TEST_F(RootSignatureSpaces, ADrawBindsSetsOfItsOwnBeyondOnePushSet) {
    using namespace zelgpu;
    std::string errors;
    const std::vector<uint32_t> vs = CompileSpacesDrawStage("VSMain", "vs_6_0", errors);
    ASSERT_FALSE(vs.empty()) << errors;
    const std::vector<uint32_t> ps = CompileSpacesDrawStage("PSMain", "ps_6_0", errors);
    ASSERT_FALSE(ps.empty()) << errors;

    TGpuDescriptorRange ranges[2];
    ranges[0].RangeType = TGpuDescriptorRangeType::Cbv;
    ranges[0].NumDescriptors = 1;
    ranges[0].BaseShaderRegister = 1;
    ranges[0].RegisterSpace = 1;
    ranges[1].RangeType = TGpuDescriptorRangeType::Srv;
    ranges[1].NumDescriptors = GPU_DESCRIPTOR_RANGE_UNBOUNDED;
    // There is no UAV parameter this time, as the results leave through the render target.
    TGpuRootParameter params[2];
    params[0].ParameterType = TGpuRootParameterType::Constants32Bit;
    params[0].Num32BitValues = 38;
    params[1].NumDescriptorRanges = 2;
    params[1].pDescriptorRanges = ranges;
    TGpuRootSignatureDesc rootDesc;
    rootDesc.NumParameters = 2;
    rootDesc.pParameters = params;
    rootDesc.Flags = ConstantsInBufferFlag();
    TGpuRootSignaturePtr root;
    std::string error;
    ASSERT_EQ(Device->CreateRootSignature(rootDesc, root, &error), GPU_S_OK) << error;
    EXPECT_TRUE(root->ConstantsInUniformBuffers());
    // The layout must fall back to bound descriptor sets; if it used push descriptors, the draw
    // would not test the path meant here.
    EXPECT_FALSE(root->UsesPushDescriptors());
    TGpuGraphicsPipelineStateDesc psoDesc;
    psoDesc.pRootSignature = root.get();
    psoDesc.VS = {vs.data(), vs.size() * 4};
    psoDesc.PS = {ps.data(), ps.size() * 4};
    psoDesc.NumRenderTargets = 1;
    // Must match the format of the target created below.
    psoDesc.RTVFormats[0] = GPU_FORMAT_R8G8B8A8_UNORM;
    TGpuPipelineStatePtr pipeline;
    ASSERT_EQ(Device->CreateGraphicsPipelineState(psoDesc, pipeline), GPU_S_OK);

    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    TGpuResourcePtr second;
    ASSERT_EQ(Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(256), GPU_RESOURCE_STATE_GENERIC_READ,
                                              nullptr, second),
              GPU_S_OK);
    void* mapped = nullptr;
    ASSERT_EQ(second->Map(0, nullptr, &mapped), GPU_S_OK);
    const float secondValues[4] = {0, 0, 0.5f, 0};
    std::memcpy(mapped, secondValues, sizeof secondValues);
    second->Unmap(0, nullptr);
    TGpuDescriptorHeapPtr heap, rtvHeap;
    ASSERT_EQ(Device->CreateDescriptorHeap(
                  {TGpuDescriptorHeapType::CbvSrvUav, 8, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0}, heap),
              GPU_S_OK);
    ASSERT_EQ(Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, rtvHeap),
              GPU_S_OK);
    TGpuConstantBufferViewDesc cbv;
    cbv.BufferLocation = second->GetGPUVirtualAddress();
    cbv.SizeInBytes = 256;
    Device->CreateConstantBufferView(&cbv, heap->GetCPUDescriptorHandleForHeapStart());
    const TGpuResourceDesc targetDesc =
        TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TGpuResourcePtr target;
    // The target starts in the render target state, so the clear and the draw need no barrier
    // before them.
    ASSERT_EQ(Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target),
              GPU_S_OK);
    const TGpuCpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    Device->CreateRenderTargetView(target.get(), nullptr, rtv);
    TGpuPlacedSubresourceFootprint fp;
    uint64_t total = 0;
    // The footprint gives the offset and row pitch of the copy in the buffer. A row may take more
    // than the 16 bytes of its four pixels, so the readback is sized by total and not by 4 * 4 *
    // 4.
    Device->GetCopyableFootprints(targetDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuHeapProperties readbackHeap;
    readbackHeap.Type = TGpuHeapType::Readback;
    TGpuResourcePtr readback;
    ASSERT_EQ(Device->CreateCommittedResource(readbackHeap, 0, TGpuResourceDesc::Buffer(total),
                                              GPU_RESOURCE_STATE_COPY_DEST, nullptr, readback),
              GPU_S_OK);

    TGpuCommandQueueDesc queueDesc;
    TGpuCommandQueuePtr queue;
    ASSERT_EQ(Device->CreateCommandQueue(queueDesc, queue), GPU_S_OK);
    TGpuCommandAllocatorPtr allocator;
    ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator), GPU_S_OK);
    TGpuGraphicsCommandListPtr list;
    ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), GPU_S_OK);
    // All constants between the first and the last stay 0, so a wrong offset gives a dark channel
    // instead of a plausible value.
    float constants[38] = {};
    constants[0] = 1.0f;    // red
    constants[37] = 0.25f;  // green
    const float black[4] = {0, 0, 0, 0};
    // Clears alpha to 0 too, so a pixel the triangle missed would fail on both red and alpha.
    list->ClearRenderTargetView(rtv, black, 0, nullptr);
    TGpuDescriptorHeap* heaps[] = {heap.get()};
    list->SetDescriptorHeaps(1, heaps);
    list->SetPipelineState(pipeline.get());
    list->SetGraphicsRootSignature(root.get());
    list->SetGraphicsRoot32BitConstants(0, 38, constants, 0);
    list->SetGraphicsRootDescriptorTable(1, heap->GetGPUDescriptorHandleForHeapStart());
    const TGpuViewport viewport{0, 0, 4, 4, 0, 1};
    list->RSSetViewports(1, &viewport);
    list->OMSetRenderTargets(1, &rtv, false, nullptr);
    list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    // No vertex buffer is bound: the shader makes (-1, -1), (3, -1) and (-1, 3) from the vertex
    // index, a triangle that covers the whole viewport.
    list->DrawInstanced(3, 1, 0, 0);
    TGpuResourceTransitionBarrier b{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                    GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_COPY_SOURCE};
    // The copy reads the target as a source, so the draw's writes must be finished and the state
    // changed first.
    list->ResourceBarrier(1, &b);
    TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
    TGpuTextureCopyLocation tex{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
    list->CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
    ASSERT_EQ(list->Close(), GPU_S_OK);
    TGpuGraphicsCommandList* lists[] = {list.get()};
    ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    ASSERT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
    ASSERT_TRUE(WaitFence(*fence, 1));
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), GPU_S_OK);
    // Checks two opposite corners: byte 0 is pixel (0, 0), and three rows plus 3 * 4 = 12 bytes is
    // pixel (3, 3). With a row pitch of 256, that would be byte 780.
    for (const uint32_t at : {0u, 3u * fp.Footprint.RowPitch + 12u}) {
        const uint8_t* px = static_cast<const uint8_t*>(mapped) + fp.Offset + at;
        EXPECT_EQ(px[0], 255);
        // Green is 0.25 * 255 = 63.75 and blue 0.5 * 255 = 127.5, so a tolerance of 1 leaves room
        // for rounding; red and alpha are exactly 1.0 and must give 255.
        EXPECT_NEAR(px[1], 64, 1);
        EXPECT_NEAR(px[2], 128, 1);
        EXPECT_EQ(px[3], 255);
    }
    readback->Unmap(0, nullptr);
}
