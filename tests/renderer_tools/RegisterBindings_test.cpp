// A table range of read-write textures reached by HLSL shaders compiled by
// the library: declared one by one at their registers (u1, u3) or as one
// array from u0, the writes land in the right textures, drawn (pushed
// descriptors) and dispatched (descriptor sets), with the validation layer
// on. Shaders reaching past the root signature are refused with the reason
// before anything is recorded.
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "support/ToolsShaderCompile.h"

#include "platform_gpu/GpuTestDevice.h"
#include "support/TestSupport.h"

#include <QScopeGuard>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles small HLSL shaders and checks how their u registers meet a root signature whose single
// table holds four read-write textures. RegisterShader wraps a test's declarations in vertex,
// pixel and compute stages, MakePipeline compiles them and creates the pipeline, and RunWrites
// executes it and reads one pixel of each texture back. The fixture supplies the shader library
// and the root signature that the pipelines share. Accepted shaders are judged by the colours they
// leave, refused ones by the result and the reason text, and the last test counts calls of the
// pipeline hook.
std::vector<uint32_t> CompileRegisterStage(const std::string& Source, const char* Entry, const char* Profile,
                                           std::string& Errors) {
    return zeltest::CompileWithTools(Source, QString(), Entry, Profile, Errors);
}

// The stages around a Write(uint2) of the declarations: a full-target
// triangle whose pixels write, and a 4x4 dispatch that does the same.
std::string RegisterShader(const std::string& Declarations) {
    // The declarations come first because HLSL needs Write declared before the entry points call
    // it. Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), one triangle that covers the
    // whole target. MakePipeline looks the stages up by the names VSMain, PSMain and CSMain.
    return Declarations + R"(
float4 VSMain(uint Id : SV_VertexID) : SV_Position {
    return float4(Id == 1 ? 3.0 : -1.0, Id == 2 ? 3.0 : -1.0, 0.5, 1.0);
}
float4 PSMain(float4 Position : SV_Position) : SV_Target { Write(uint2(Position.xy)); return float4(0, 0, 0, 1); }
[numthreads(4, 4, 1)]
void CSMain(uint3 Id : SV_DispatchThreadID) { Write(Id.xy); }
)";
}

// Also the number of textures, heap descriptors and readback slices in RunWrites. The refusal
// cases count on u4 being the first register outside, so a change here has to be carried into
// them.
constexpr uint32_t kRangeSize = 4;  // u0..u3 in the root signature's table

// Gives each test a root signature with one descriptor table as parameter 0, and the helpers that
// build and run pipelines against it.
class RegisterBindings : public zeltest::GpuTest {
protected:
    void SetUp() override {
        // The driver stays loaded for the whole test program (see
        // RootSignatureSpaces_test.cpp).
        static const auto* keepDriverLoaded = [] {
            // The static's initializer runs once per program and the pointer is not deleted, so
            // this device outlives the fixtures, which come and go with each test.
            auto* device = new zelgpu::TGpuDevicePtr;
            zelgpu::TGpuDevice::Create({}, *device);
            return device;
        }();
        (void)keepDriverLoaded;
        // Runs before the first use of Device below.
        GpuTest::SetUp();
        QString text;
        // The shader library must be loaded before a test compiles anything. A fatal failure in
        // SetUp keeps GoogleTest from running the test body.
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
        zelgpu::TGpuDescriptorRange range;
        range.RangeType = zelgpu::TGpuDescriptorRangeType::Uav;
        range.NumDescriptors = kRangeSize;
        // Param points at Range and the description points at Param, so both are kept as members
        // rather than locals; Param's pointer then stays valid as long as the fixture.
        Range = range;
        zelgpu::TGpuRootParameter param;
        param.NumDescriptorRanges = 1;
        param.pDescriptorRanges = &Range;
        Param = param;
        zelgpu::TGpuRootSignatureDesc desc;
        desc.NumParameters = 1;
        desc.pParameters = &Param;
        std::string error;
        ASSERT_EQ(Device->CreateRootSignature(desc, Root, &error), zelgpu::GPU_S_OK) << error;
    }
    void TearDown() override {
        // Released while the base fixture is still up, the reverse of the order in SetUp.
        Root.reset();
        ZEL_Renderer_Tools_Dll_Unload();
        GpuTest::TearDown();
    }

    // Makes the pipeline of the shader (graphics or compute); its result
    // and the reason of a refusal.
    zelgpu::HRESULT MakePipeline(const std::string& Source, bool Compute, zelgpu::TGpuPipelineStatePtr& Pipeline,
                                 std::string& Why) {
        using namespace zelgpu;
        std::string errors;
        if (Compute) {
            const std::vector<uint32_t> cs = CompileRegisterStage(Source, "CSMain", "cs_6_0", errors);
            // EXPECT is used because GoogleTest's fatal assertions need a function that returns
            // void. A compile error shows up here on its own, so a refusal expected by a caller is
            // not confused with a shader that did not compile.
            EXPECT_FALSE(cs.empty()) << errors;
            TGpuComputePipelineStateDesc desc;
            desc.pRootSignature = Root.get();
            // The byte code is held in 32-bit words while the size is given in bytes: 300 words
            // make 1200. The description only points at the vector, which therefore has to live
            // until the pipeline is created.
            desc.CS = {cs.data(), cs.size() * 4};
            return Device->CreateComputePipelineState(desc, Pipeline, &Why);
        }
        const std::vector<uint32_t> vs = CompileRegisterStage(Source, "VSMain", "vs_6_0", errors);
        EXPECT_FALSE(vs.empty()) << errors;
        const std::vector<uint32_t> ps = CompileRegisterStage(Source, "PSMain", "ps_6_0", errors);
        EXPECT_FALSE(ps.empty()) << errors;
        TGpuGraphicsPipelineStateDesc desc;
        desc.pRootSignature = Root.get();
        desc.VS = {vs.data(), vs.size() * 4};
        desc.PS = {ps.data(), ps.size() * 4};
        desc.NumRenderTargets = 1;
        // Must match the format of the target that RunWrites draws into.
        desc.RTVFormats[0] = GPU_FORMAT_R8G8B8A8_UNORM;
        return Device->CreateGraphicsPipelineState(desc, Pipeline, &Why);
    }

    // Runs the shader over 4x4 pixels into four textures behind the table
    // (u0..u3); Pixels gets pixel (1, 2) of each.
    void RunWrites(const std::string& Source, bool Compute, std::array<std::array<uint8_t, 4>, kRangeSize>& Pixels) {
        using namespace zelgpu;
        TGpuPipelineStatePtr pipeline;
        std::string why;
        // A failed ASSERT leaves just this function, so the caller has to check for fatal failures
        // before it reads Pixels.
        ASSERT_EQ(MakePipeline(Source, Compute, pipeline, why), GPU_S_OK) << why;

        TGpuDescriptorHeapPtr heap, rtvHeap;
        ASSERT_EQ(
            Device->CreateDescriptorHeap(
                {TGpuDescriptorHeapType::CbvSrvUav, kRangeSize, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0}, heap),
            GPU_S_OK);
        ASSERT_EQ(
            Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, rtvHeap),
            GPU_S_OK);
        const TGpuResourceDesc uavDesc =
            TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        const uint32_t inc = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
        std::vector<TGpuResourcePtr> textures(kRangeSize);
        for (uint32_t i = 0; i < kRangeSize; ++i) {
            ASSERT_EQ(Device->CreateCommittedResource({}, 0, uavDesc, GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr,
                                                      textures[i]),
                      GPU_S_OK);
            // Descriptor i sits i increments after the start of the heap and becomes register u<i>
            // of the table. With an increment of 32 bytes, u3 would be found at offset 96.
            Device->CreateUnorderedAccessView(textures[i].get(), nullptr,
                                              {heap->GetCPUDescriptorHandleForHeapStart().ptr + i * inc});
        }
        // Created in both modes but bound just for the draw, whose pixel shader returns a colour
        // besides its writes through the table.
        const TGpuResourceDesc targetDesc =
            TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        TGpuResourcePtr target;
        ASSERT_EQ(Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target),
                  GPU_S_OK);
        const TGpuCpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        Device->CreateRenderTargetView(target.get(), nullptr, rtv);
        TGpuPlacedSubresourceFootprint fp;
        uint64_t total = 0;
        // Gives the row pitch and the byte size of one texture. The four have the same
        // description, so one footprint serves them all, moved on by total bytes per texture.
        Device->GetCopyableFootprints(uavDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
        TGpuHeapProperties readbackHeap;
        readbackHeap.Type = TGpuHeapType::Readback;
        TGpuResourcePtr readback;
        ASSERT_EQ(Device->CreateCommittedResource(readbackHeap, 0, TGpuResourceDesc::Buffer(total * kRangeSize),
                                                  GPU_RESOURCE_STATE_COPY_DEST, nullptr, readback),
                  GPU_S_OK);

        // The dispatch runs on a compute queue and the draw on a direct one. Queue, allocator and
        // list must share the type.
        const TGpuCommandListType type = Compute ? TGpuCommandListType::Compute : TGpuCommandListType::Direct;
        TGpuCommandQueueDesc queueDesc;
        queueDesc.Type = type;
        TGpuCommandQueuePtr queue;
        ASSERT_EQ(Device->CreateCommandQueue(queueDesc, queue), GPU_S_OK);
        TGpuCommandAllocatorPtr allocator;
        ASSERT_EQ(Device->CreateCommandAllocator(type, allocator), GPU_S_OK);
        TGpuGraphicsCommandListPtr list;
        ASSERT_EQ(Device->CreateCommandList(0, type, allocator.get(), nullptr, list), GPU_S_OK);
        TGpuDescriptorHeap* heaps[] = {heap.get()};
        // The heap is set before the table, as the table's handle points into it.
        list->SetDescriptorHeaps(1, heaps);
        list->SetPipelineState(pipeline.get());
        if (Compute) {
            // Root signature and table are set separately for compute and graphics, so each branch
            // sets its own pair.
            list->SetComputeRootSignature(Root.get());
            list->SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
            // One group of 4x4 threads gives 16 calls of Write, one for each pixel.
            list->Dispatch(1, 1, 1);
        } else {
            list->SetGraphicsRootSignature(Root.get());
            list->SetGraphicsRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
            const TGpuViewport viewport{0, 0, 4, 4, 0, 1};
            list->RSSetViewports(1, &viewport);
            list->OMSetRenderTargets(1, &rtv, false, nullptr);
            list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
            list->DrawInstanced(3, 1, 0, 0);
        }
        for (uint32_t i = 0; i < kRangeSize; ++i) {
            // The transition makes the shader's writes finish and become visible before the copy
            // reads the texture.
            TGpuResourceTransitionBarrier b{textures[i].get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                            GPU_RESOURCE_STATE_UNORDERED_ACCESS, GPU_RESOURCE_STATE_COPY_SOURCE};
            list->ResourceBarrier(1, &b);
            TGpuPlacedSubresourceFootprint at = fp;
            // Texture i gets its own slice of the buffer: with a total of 1000 bytes, u2 would
            // start 2000 bytes after fp.Offset.
            at.Offset = fp.Offset + i * total;
            TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, at};
            TGpuTextureCopyLocation tex{textures[i].get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
            list->CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
        }
        ASSERT_EQ(list->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {list.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        std::shared_ptr<TGpuFence> fence;
        ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
        ASSERT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
        // The copy runs on the GPU's own time. Mapping before the fence reaches 1 could read old
        // bytes, and returning early would release resources still in use.
        ASSERT_TRUE(WaitFence(*fence, 1));
        void* mapped = nullptr;
        ASSERT_EQ(readback->Map(0, nullptr, &mapped), GPU_S_OK);
        // Skips to the slice of texture i, then two rows down and one 4-byte pixel to the right.
        // With a row pitch of 256 that is 516 bytes into the slice.
        for (uint32_t i = 0; i < kRangeSize; ++i)
            std::memcpy(Pixels[i].data(),
                        static_cast<const uint8_t*>(mapped) + fp.Offset + i * total + 2 * fp.Footprint.RowPitch + 4, 4);
        readback->Unmap(0, nullptr);
    }

    // Param holds a pointer to this member, so it must not be moved or replaced while Param is in
    // use.
    zelgpu::TGpuDescriptorRange Range;
    zelgpu::TGpuRootParameter Param;
    zelgpu::TGpuRootSignaturePtr Root;
};

}  // namespace

// Runs each declaration drawn and dispatched, since the two ways bind descriptors differently.
// Every case writes orange to one register and blue to u3, so a write that lands one texture off
// shows as a wrong colour.
TEST_F(RegisterBindings, ReadWriteTexturesDeclaredOneByOneOrAsAnArrayGetTheirRegistersTextures) {
    struct TCase {
        const char* Name;
        std::string Declarations;
    };
    const TCase cases[] = {
        {"one by one at u1 and u3", R"(
RWTexture2D<float4> Second : register(u1);
RWTexture2D<float4> Fourth : register(u3);
void Write(uint2 P) { Second[P] = float4(1, 0.5, 0, 1); Fourth[P] = float4(0, 0.25, 1, 1); }
)"},
        {"an array from u0", R"(
RWTexture2D<float4> Targets[4] : register(u0);
void Write(uint2 P) { Targets[1][P] = float4(1, 0.5, 0, 1); Targets[3][P] = float4(0, 0.25, 1, 1); }
)"},
        {"u0 alone beside u3", R"(
RWTexture2D<float4> First : register(u0);
RWTexture2D<float4> Fourth : register(u3);
void Write(uint2 P) { First[P] = float4(1, 0.5, 0, 1); Fourth[P] = float4(0, 0.25, 1, 1); }
)"},
    };
    for (const TCase& c : cases)
        for (const bool compute : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (compute ? ", dispatched" : ", drawn"));
            // Zeroed so that the array has defined values before RunWrites fills it.
            std::array<std::array<uint8_t, 4>, kRangeSize> pixels{};
            // Stops the test when RunWrites gave up early, before pixels that were not read back
            // are compared.
            ASSERT_NO_FATAL_FAILURE(RunWrites(RegisterShader(c.Declarations), compute, pixels));
            // The prefix of the case's name picks the register that must be orange: 0 for the case
            // starting with "u0 alone", otherwise 1. Renaming that case changes what is checked.
            const uint32_t first = std::string(c.Name).rfind("u0 alone", 0) == 0 ? 0 : 1;
            // The shader's 0.5 becomes 127.5 of 255 and its 0.25 becomes 63.75. The tolerance of 1
            // below allows for either way of rounding.
            const std::array<uint8_t, 4> orange{255, 128, 0, 255}, blue{0, 64, 255, 255};
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_NEAR(pixels[first][ch], orange[ch], 1) << "u" << first << " channel " << ch;
                EXPECT_NEAR(pixels[3][ch], blue[ch], 1) << "u3 channel " << ch;
            }
        }
}

// The shaders compile, but their declarations do not fit the table, so creating the pipeline must
// fail with GPU_E_INVALIDARG and a text that names the resource or the count.
TEST_F(RegisterBindings, ShadersReachingPastTheRootSignatureAreRefusedWithTheReason) {
    struct TCase {
        const char* Name;
        std::string Declarations;
        const char* Reason;
    };
    // The reasons name bindings, not registers: t0 appears as 32, u1 as 65 and u4 as 68, so u
    // registers count from 64. The array at u2 would need u2 to u5, two more than the table
    // reaches. The typed buffer sits at a register inside the range, and is refused for its type
    // alone.
    const TCase cases[] = {
        {"a register after the range", R"(
RWTexture2D<float4> Fifth : register(u4);
void Write(uint2 P) { Fifth[P] = float4(1, 1, 1, 1); }
)",
         "read-write texture \"Fifth\" (set 0, binding 68) is not in the root signature"},
        {"an array running past the range", R"(
RWTexture2D<float4> Targets[4] : register(u2);
void Write(uint2 P) { Targets[3][P] = float4(1, 1, 1, 1); }
)",
         "spans 4 descriptors, the root signature holds 1 there"},
        {"a texture the range does not hold", R"(
Texture2D<float4> Picture : register(t0);
RWTexture2D<float4> First : register(u0);
void Write(uint2 P) { First[P] = Picture.Load(int3(P, 0)); }
)",
         "texture \"Picture\" (set 0, binding 32) is not in the root signature"},
        {"a typed buffer at a texture's register", R"(
RWBuffer<float4> Values : register(u1);
void Write(uint2 P) { Values[P.x] = float4(1, 1, 1, 1); }
)",
         "\"Values\" (set 0, binding 65) is of another type"},
    };
    for (const TCase& c : cases)
        for (const bool compute : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (compute ? ", compute" : ", graphics"));
            zelgpu::TGpuPipelineStatePtr pipeline;
            std::string why;
            EXPECT_EQ(MakePipeline(RegisterShader(c.Declarations), compute, pipeline, why), zelgpu::GPU_E_INVALIDARG);
            // A refusal must leave the pointer empty, not just return an error.
            EXPECT_FALSE(pipeline);
            EXPECT_NE(why.find(c.Reason), std::string::npos) << why;
            // For graphics the blame falls on the pixel shader, because PSMain calls Write and
            // VSMain does not.
            EXPECT_NE(why.find(compute ? "the compute shader's" : "the pixel shader's"), std::string::npos) << why;
        }
}

namespace {
// The hook is a plain function without state of its own, so the count lives out here. Being
// atomic, it stays right whichever thread the hook is called on.
std::atomic<int> gPipelinesCompiled{0};
void CountPipelineCompiled() { gPipelinesCompiled.fetch_add(1); }
}  // namespace

// What the start-up's code-page trimmer hears: each pipeline the driver
// compiled, of either kind; none for a shader refused before the driver.
TEST_F(RegisterBindings, EachPipelineTheDriverCompiledCallsTheHook) {
    zelgpu::GpuSetPipelineCompiledHook(&CountPipelineCompiled);
    // Clears the hook even when an ASSERT leaves the test early, so pipelines of later tests are
    // not counted.
    const auto unhook = qScopeGuard([] { zelgpu::GpuSetPipelineCompiledHook(nullptr); });
    const std::string good = RegisterShader(R"(
RWTexture2D<float4> First : register(u0);
void Write(uint2 P) { First[P] = float4(1, 1, 1, 1); }
)");
    const std::string refused = RegisterShader(R"(
RWTexture2D<float4> Fifth : register(u4);
void Write(uint2 P) { Fifth[P] = float4(1, 1, 1, 1); }
)");
    // The counter is global and would keep its value if the test ran again in the same process.
    gPipelinesCompiled = 0;
    for (const bool compute : {false, true}) {
        zelgpu::TGpuPipelineStatePtr pipeline;
        std::string why;
        ASSERT_EQ(MakePipeline(good, compute, pipeline, why), zelgpu::GPU_S_OK) << why;
        // Expected to be refused before the driver sees it, so it must add nothing to the count.
        EXPECT_EQ(MakePipeline(refused, compute, pipeline, why), zelgpu::GPU_E_INVALIDARG);
    }
    // Two rounds of one accepted and one refused pipeline each: the count is 2, where counting
    // attempts would give 4.
    EXPECT_EQ(gPipelinesCompiled.load(), 2);
    // With the hook cleared, one more accepted pipeline must leave the count at 2.
    zelgpu::GpuSetPipelineCompiledHook(nullptr);
    zelgpu::TGpuPipelineStatePtr pipeline;
    std::string why;
    ASSERT_EQ(MakePipeline(good, true, pipeline, why), zelgpu::GPU_S_OK) << why;
    EXPECT_EQ(gPipelinesCompiled.load(), 2);
}
