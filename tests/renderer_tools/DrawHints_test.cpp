// Draw hints leave out work without changing a pixel: an opaque source over
// a blend that then gives the source itself is written unblended (the same
// bytes as the blend, and as a pipeline without blending); a blend that an
// opaque source does not reduce to the source keeps blending; a blend by the
// blend factor is a replacement at factor one, and blends at any other. A
// depth that nothing reads is not written, and a test that cannot reject is
// left out, while a test that can still rejects. Shaders compiled by the
// library, validation layer on.
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "support/ToolsShaderCompile.h"

#include "platform_gpu/GpuTestDevice.h"
#include "support/TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zelgpu;

std::vector<uint32_t> CompileHintStage(const char* Entry, const char* Profile, std::string& Errors) {
    // A full-target triangle at depth Z; every pixel another colour,
    // premultiplied by Alpha.
    static const std::string source = R"(
struct TDraw { float Z; float Alpha; float2 Spare; float4 Tint; };
[[vk::push_constant]] ConstantBuffer<TDraw> Draw;
float4 VSMain(uint Id : SV_VertexID) : SV_Position {
    return float4(Id == 1 ? 3.0 : -1.0, Id == 2 ? 3.0 : -1.0, Draw.Z, 1.0);
}
float4 PSMain(float4 P : SV_Position) : SV_Target {
    const float3 c = frac(float3(P.x * 0.137, P.y * 0.291, (P.x + P.y) * 0.071) + Draw.Tint.rgb);
    return float4(c * Draw.Alpha, Draw.Alpha);
}
)";
    return zeltest::CompileWithTools(source, QString(), Entry, Profile, Errors);
}

struct TDrawConstants {
    float Z = 0.5f, Alpha = 1.0f, Spare[2] = {};
    float Tint[4] = {};
};

// One draw of a sequence: its pipeline, constants, hints and the blend
// factor (all four channels).
struct TStep {
    TGpuPipelineState* Pipeline;
    TDrawConstants Constants;
    TGpuDrawHints Hints;
    float BlendFactor = 1.0f;
};

constexpr uint32_t kSide = 16;

class DrawHints : public zeltest::GpuTest {
protected:
    void SetUp() override {
        // The driver stays loaded for the whole test program (see
        // RootSignatureSpaces_test.cpp).
        static const auto* keepDriverLoaded = [] {
            auto* device = new TGpuDevicePtr;
            TGpuDevice::Create({}, *device);
            return device;
        }();
        (void)keepDriverLoaded;
        GpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
        TGpuRootParameter param;
        param.ParameterType = TGpuRootParameterType::Constants32Bit;
        param.Num32BitValues = sizeof(TDrawConstants) / 4;
        TGpuRootSignatureDesc desc;
        desc.NumParameters = 1;
        desc.pParameters = &param;
        std::string error;
        ASSERT_EQ(Device->CreateRootSignature(desc, Root, &error), GPU_S_OK) << error;
        std::string errors;
        VS = CompileHintStage("VSMain", "vs_6_0", errors);
        ASSERT_FALSE(VS.empty()) << errors;
        PS = CompileHintStage("PSMain", "ps_6_0", errors);
        ASSERT_FALSE(PS.empty()) << errors;
    }
    void TearDown() override {
        Pipelines.clear();
        Root.reset();
        ZEL_Renderer_Tools_Dll_Unload();
        GpuTest::TearDown();
    }

    TGpuPipelineState* MakePipeline(const TGpuRenderTargetBlendDesc& Blend, bool Depth,
                                    TGpuComparisonFunc Func = TGpuComparisonFunc::Always) {
        TGpuGraphicsPipelineStateDesc desc;
        desc.pRootSignature = Root.get();
        desc.VS = {VS.data(), VS.size() * 4};
        desc.PS = {PS.data(), PS.size() * 4};
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = GPU_FORMAT_B8G8R8A8_UNORM;
        desc.BlendState[0] = Blend;
        desc.DSVFormat = GPU_FORMAT_D32_FLOAT;
        desc.DepthEnable = Depth;
        desc.DepthWrite = Depth;
        desc.DepthFunc = Func;
        TGpuPipelineStatePtr pipeline;
        std::string why;
        EXPECT_EQ(Device->CreateGraphicsPipelineState(desc, pipeline, &why), GPU_S_OK) << why;
        Pipelines.push_back(pipeline);
        return pipeline.get();
    }

    // The target cleared to a translucent colour and the depth buffer to
    // ClearDepth, the steps drawn in order on one list; the target's pixels.
    std::vector<uint32_t> Draw(const std::vector<TStep>& Steps, float ClearDepth = 1.0f) {
        std::vector<uint32_t> pixels;
        TGpuDescriptorHeapPtr rtvHeap, dsvHeap;
        EXPECT_EQ(
            Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Rtv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, rtvHeap),
            GPU_S_OK);
        EXPECT_EQ(
            Device->CreateDescriptorHeap({TGpuDescriptorHeapType::Dsv, 1, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0}, dsvHeap),
            GPU_S_OK);
        const TGpuResourceDesc targetDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, kSide, kSide, 1, 1,
                                                                    GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        const TGpuResourceDesc depthDesc =
            TGpuResourceDesc::Tex2D(GPU_FORMAT_D32_FLOAT, kSide, kSide, 1, 1, GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        TGpuResourcePtr target, depth;
        EXPECT_EQ(Device->CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_RENDER_TARGET, nullptr, target),
                  GPU_S_OK);
        EXPECT_EQ(Device->CreateCommittedResource({}, 0, depthDesc, GPU_RESOURCE_STATE_DEPTH_WRITE, nullptr, depth),
                  GPU_S_OK);
        if (!target || !depth) return pixels;
        const TGpuCpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        const TGpuCpuDescriptorHandle dsv = dsvHeap->GetCPUDescriptorHandleForHeapStart();
        Device->CreateRenderTargetView(target.get(), nullptr, rtv);
        Device->CreateDepthStencilView(depth.get(), nullptr, dsv);
        TGpuPlacedSubresourceFootprint fp;
        uint64_t total = 0;
        Device->GetCopyableFootprints(targetDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
        auto readback = Buffer(TGpuHeapType::Readback, total, GPU_RESOURCE_STATE_COPY_DEST);
        auto queue = Queue(TGpuCommandListType::Direct);
        TGpuCommandAllocatorPtr allocator;
        EXPECT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Direct, allocator), GPU_S_OK);
        TGpuGraphicsCommandListPtr list;
        EXPECT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Direct, allocator.get(), nullptr, list), GPU_S_OK);
        if (!list || !readback || !queue) return pixels;
        const float background[4] = {0.8f, 0.3f, 0.55f, 0.4f};
        list->ClearRenderTargetView(rtv, background, 0, nullptr);
        list->ClearDepthStencilView(dsv, GPU_CLEAR_FLAG_DEPTH, ClearDepth, 0, 0, nullptr);
        list->SetGraphicsRootSignature(Root.get());
        const TGpuViewport viewport{0, 0, float(kSide), float(kSide), 0, 1};
        list->RSSetViewports(1, &viewport);
        list->OMSetRenderTargets(1, &rtv, false, &dsv);
        list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
        for (const TStep& s : Steps) {
            list->SetPipelineState(s.Pipeline);
            list->OMSetDrawHints(s.Hints);
            const float factor[4] = {s.BlendFactor, s.BlendFactor, s.BlendFactor, s.BlendFactor};
            list->OMSetBlendFactor(factor);
            list->SetGraphicsRoot32BitConstants(0, sizeof(TDrawConstants) / 4, &s.Constants, 0);
            list->DrawInstanced(3, 1, 0, 0);
        }
        TGpuResourceTransitionBarrier b{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        GPU_RESOURCE_STATE_RENDER_TARGET, GPU_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &b);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        list->CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
        EXPECT_EQ(list->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {list.get()};
        EXPECT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        std::shared_ptr<TGpuFence> fence;
        EXPECT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
        EXPECT_EQ(queue->Signal(fence.get(), 1), GPU_S_OK);
        if (!WaitFence(*fence, 1)) return pixels;
        void* p = nullptr;
        if (readback->Map(0, nullptr, &p) != GPU_S_OK) return pixels;
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<const uint8_t*>(p) + fp.Offset + y * fp.Footprint.RowPitch + x * 4, 4);
                pixels.push_back(v);
            }
        readback->Unmap(0, nullptr);
        return pixels;
    }

    TGpuRootSignaturePtr Root;
    std::vector<uint32_t> VS, PS;
    std::vector<TGpuPipelineStatePtr> Pipelines;
};

TGpuRenderTargetBlendDesc BlendOf(TGpuBlend Src, TGpuBlend Dest, TGpuBlend SrcAlpha, TGpuBlend DestAlpha) {
    TGpuRenderTargetBlendDesc b;
    b.BlendEnable = true;
    b.SrcBlend = Src;
    b.DestBlend = Dest;
    b.SrcBlendAlpha = SrcAlpha;
    b.DestBlendAlpha = DestAlpha;
    return b;
}

}  // namespace

TEST_F(DrawHints, AnOpaqueSourceIsWrittenAsTheBlendWouldWriteIt) {
    using B = TGpuBlend;
    TGpuPipelineState* replacing = MakePipeline(TGpuRenderTargetBlendDesc{}, false);
    TDrawConstants opaque;
    opaque.Tint[0] = 0.3f;
    const std::vector<uint32_t> replaced = Draw({{replacing, opaque, {}}});
    ASSERT_EQ(replaced.size(), size_t(kSide * kSide));
    struct TCase {
        const char* Name;
        TGpuRenderTargetBlendDesc Blend;
    };
    const TCase cases[] = {
        // The image objects' default: premultiplied colour, the alpha over
        // the target's (above 1 before the target's clamp).
        {"premultiplied", BlendOf(B::One, B::InvSrcAlpha, B::One, B::InvDestAlpha)},
        {"straight alpha", BlendOf(B::SrcAlpha, B::InvSrcAlpha, B::SrcAlpha, B::InvSrcAlpha)},
        {"alpha kept", BlendOf(B::SrcAlpha, B::InvSrcAlpha, B::One, B::One)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGpuPipelineState* blending = MakePipeline(c.Blend, false);
        TGpuDrawHints hinted;
        hinted.OpaqueSource = true;
        EXPECT_EQ(Draw({{blending, opaque, {}}}), replaced);
        EXPECT_EQ(Draw({{blending, opaque, hinted}}), replaced);
        // The hinted draw did leave blending out: a translucent source (a
        // caller's mistake) replaces too.
        TDrawConstants translucent = opaque;
        translucent.Alpha = 0.5f;
        EXPECT_EQ(Draw({{blending, translucent, hinted}}), Draw({{replacing, translucent, {}}}));
    }
}

TEST_F(DrawHints, BlendsThatAnOpaqueSourceDoesNotReduceKeepBlending) {
    using B = TGpuBlend;
    TGpuDrawHints hinted;
    hinted.OpaqueSource = true;
    TDrawConstants opaque;
    const std::vector<uint32_t> replaced = Draw({{MakePipeline(TGpuRenderTargetBlendDesc{}, false), opaque, {}}});
    const TGpuRenderTargetBlendDesc blends[] = {
        BlendOf(B::One, B::One, B::One, B::Zero),          // additive
        BlendOf(B::DestColor, B::Zero, B::One, B::Zero),   // multiplying
        BlendOf(B::One, B::InvSrcAlpha, B::Zero, B::One),  // keeps the target's alpha
    };
    for (const TGpuRenderTargetBlendDesc& blend : blends) {
        TGpuPipelineState* p = MakePipeline(blend, false);
        const std::vector<uint32_t> blended = Draw({{p, opaque, {}}});
        EXPECT_NE(blended, replaced);
        EXPECT_EQ(Draw({{p, opaque, hinted}}), blended);
    }
}

TEST_F(DrawHints, ABlendByTheFactorReplacesAtFactorOneAndBlendsAtAnyOther) {
    using B = TGpuBlend;
    TGpuPipelineState* replacing = MakePipeline(TGpuRenderTargetBlendDesc{}, false);
    TGpuPipelineState* byFactor =
        MakePipeline(BlendOf(B::BlendFactor, B::InvBlendFactor, B::BlendFactor, B::InvBlendFactor), false);
    // Translucent sources: at factor one the alpha does not matter.
    TDrawConstants first, second;
    first.Alpha = 0.5f;
    first.Tint[0] = 0.3f;
    second.Alpha = 0.75f;
    second.Tint[1] = 0.6f;
    const std::vector<uint32_t> firstAlone = Draw({{replacing, first, {}}});
    const std::vector<uint32_t> secondAlone = Draw({{replacing, second, {}}});
    ASSERT_EQ(firstAlone.size(), size_t(kSide * kSide));
    EXPECT_EQ(Draw({{byFactor, first, {}}}), firstAlone);
    // At a factor of one half the second blends over the first.
    const std::vector<uint32_t> halfOver = Draw({{replacing, first, {}}, {byFactor, second, {}, 0.5f}});
    EXPECT_NE(halfOver, secondAlone);
    // The blending follows the factor from draw to draw of one list.
    EXPECT_EQ(Draw({{byFactor, first, {}}, {byFactor, second, {}, 0.5f}}), halfOver);
    EXPECT_EQ(Draw({{byFactor, first, {}, 0.5f}, {byFactor, second, {}}}), secondAlone);
}

TEST_F(DrawHints, AnUnreadDepthIsNotWrittenAndATestThatCanRejectStillRejects) {
    TGpuPipelineState* always = MakePipeline(TGpuRenderTargetBlendDesc{}, true, TGpuComparisonFunc::Always);
    TGpuPipelineState* lessEqual = MakePipeline(TGpuRenderTargetBlendDesc{}, true, TGpuComparisonFunc::LessEqual);
    TGpuDrawHints unread;
    unread.DepthUnread = true;
    TDrawConstants nearer, farther;
    nearer.Z = 0.25f;
    farther.Z = 0.75f;
    farther.Tint[1] = 0.5f;
    const std::vector<uint32_t> nearerAlone = Draw({{always, nearer, {}}});
    const std::vector<uint32_t> fartherAlone = Draw({{always, farther, {}}});
    ASSERT_NE(nearerAlone, fartherAlone);
    // The hinted draw shows as it does unhinted.
    EXPECT_EQ(Draw({{always, nearer, unread}}), nearerAlone);
    // Unhinted, its depth hides a farther draw; hinted, it left the cleared
    // depth, which the farther draw passes.
    EXPECT_EQ(Draw({{always, nearer, {}}, {lessEqual, farther, {}}}), nearerAlone);
    EXPECT_EQ(Draw({{always, nearer, unread}, {lessEqual, farther, {}}}), fartherAlone);
    // A test that can reject keeps testing: behind the cleared depth of 0.5
    // the farther draw is rejected, the nearer one drawn.
    const std::vector<uint32_t> cleared = Draw({}, 0.5f);
    EXPECT_EQ(Draw({{lessEqual, farther, unread}}, 0.5f), cleared);
    EXPECT_EQ(Draw({{lessEqual, nearer, unread}}, 0.5f), nearerAlone);
}
