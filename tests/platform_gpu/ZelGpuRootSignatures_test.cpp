// Root signatures beyond what one push-descriptor set holds: register space
// 1, unbounded ranges and more root constants than the device pushes, in the
// shapes the renderer makes at device creation (validation layer on).
#include "platform_gpu/GpuTestDevice.h"

#include <string>
#include <vector>

using namespace zelgpu;
using zeltest::GpuTest;

namespace {

TGpuDescriptorRange Range(TGpuDescriptorRangeType Type, uint32_t Count, uint32_t Register, uint32_t Space = 0) {
    TGpuDescriptorRange r;
    r.RangeType = Type;
    r.NumDescriptors = Count;
    r.BaseShaderRegister = Register;
    r.RegisterSpace = Space;
    return r;
}

TGpuRootParameter Constants(uint32_t Values) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::Constants32Bit;
    p.Num32BitValues = Values;
    return p;
}

TGpuRootParameter Cbv(uint32_t Register) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::Cbv;
    p.ShaderRegister = Register;
    return p;
}

TGpuRootParameter Table(const std::vector<TGpuDescriptorRange>& Ranges) {
    TGpuRootParameter p;
    p.NumDescriptorRanges = uint32_t(Ranges.size());
    p.pDescriptorRanges = Ranges.data();
    return p;
}

TGpuStaticSamplerDesc Sampler(uint32_t Register, TGpuFilter Filter, TGpuTextureAddressMode Address) {
    TGpuStaticSamplerDesc s;
    s.ShaderRegister = Register;
    s.Filter = Filter;
    s.AddressU = s.AddressV = s.AddressW = Address;
    return s;
}

struct TLayoutCase {
    const char* Name;
    std::vector<TGpuRootParameter> Params;
    std::vector<TGpuStaticSamplerDesc> Samplers;
    bool Pushed;
    bool ConstantsInBuffer;
};

}  // namespace

// The renderer's layouts with the descriptor limits of both binding tiers
// (unbounded ranges of at most 100 descriptors on tier 1):
// each is made; those beyond one push set, or with a range of several
// read-write textures (each of its registers has a binding of its own as
// well), bind sets of their own, the 152 bytes of the soft-edge constants go to a uniform
// buffer where they exceed the device's push constants, and an unbounded range holds what the device's per-stage limits
// leave.
TEST_F(GpuTest, TheRenderersRootSignaturesAreMade) {
    constexpr auto Srv = TGpuDescriptorRangeType::Srv;
    constexpr auto Uav = TGpuDescriptorRangeType::Uav;
    constexpr auto CbvRange = TGpuDescriptorRangeType::Cbv;
    const auto aniso = [](uint32_t R, TGpuTextureAddressMode A) { return Sampler(R, TGpuFilter::Anisotropic, A); };
    const TGpuStaticSamplerDesc pointBorder = Sampler(0, TGpuFilter::MinMagMipPoint, TGpuTextureAddressMode::Border);
    constexpr uint32_t unbounded = GPU_DESCRIPTOR_RANGE_UNBOUNDED;
    // The soft-edge constants (152 bytes) are pushed where they fit the
    // device's push constants (128 bytes on older drivers, 256 on newer).
    const bool softedgeInBuffer = 38 * 4 > Device->GetFeatures().MaxPushConstantBytes;
    for (const uint32_t maxUnbounded : {GPU_MAX_UNBOUNDED_DESCRIPTORS, 100u}) {
        const uint32_t maxUavs = maxUnbounded == 100 ? 8 : 36;
        SCOPED_TRACE("unbounded at most " + std::to_string(maxUnbounded));
        const std::vector<TGpuDescriptorRange> softedge = {Range(Srv, unbounded, 0)};
        const std::vector<TGpuDescriptorRange> msaa = {Range(Srv, 1, 0), Range(Uav, 1, 0)};
        const std::vector<TGpuDescriptorRange> yuv = {Range(Srv, 1, 0), Range(Uav, 3, 0)};
        const std::vector<TGpuDescriptorRange> mips = {Range(Srv, 1, 0), Range(Uav, 1, 0)};
        const std::vector<TGpuDescriptorRange> quad = {Range(Srv, unbounded, 2)};
        const std::vector<TGpuDescriptorRange> video = {Range(Srv, unbounded, 0)};
        const std::vector<TGpuDescriptorRange> objects = {Range(Srv, 3, 1, 1), Range(Srv, 1, 0), Range(Srv, 1, 1),
                                                          Range(Uav, maxUavs, 0), Range(Srv, unbounded, 2)};
        std::vector<TGpuDescriptorRange> samplers = {Range(TGpuDescriptorRangeType::Sampler, 10, 0)};
        samplers[0].OffsetInDescriptorsFromTableStart = 0;
        const std::vector<TGpuDescriptorRange> animation = {Range(Uav, 1, 0), Range(Srv, 7, 0), Range(CbvRange, 1, 1)};
        const std::vector<TGpuDescriptorRange> dxrGlobal = {Range(Uav, 30, 0, 1), Range(Srv, 1, 0, 1)};
        const std::vector<TLayoutCase> cases = {
            {"SoftedgeWarp",
             {Constants(38), Table(softedge)},
             {aniso(0, TGpuTextureAddressMode::Clamp), aniso(1, TGpuTextureAddressMode::Border)},
             false,
             softedgeInBuffer},
            {"2D", {Constants(14)}, {}, false, false},
            {"Compute_MSAADepthResolve", {Table(msaa)}, {}, true, false},
            {"Compute_RGB_to_YUV", {Constants(14), Table(yuv)}, {}, false, false},
            {"Compute_MipmapGenerator", {Constants(14), Table(mips)}, {}, true, false},
            {"Quad", {Constants(14), Table(quad)}, {pointBorder}, false, false},
            {"Objects_Quad", {Constants(22), Table(quad)}, {pointBorder}, false, false},
            {"VideoSourceRenderer", {Constants(16), Table(video)}, {pointBorder}, false, false},
            {"Objects_Graphics",
             {Constants(22), Cbv(1), Cbv(2), Cbv(3), Table(objects), Table(samplers)},
             {},
             false,
             false},
            {"Objects_DXR_Local_FullAccess",
             {Cbv(0), Cbv(1), Cbv(2), Cbv(3), Table(objects), Table(samplers)},
             {},
             false,
             false},
            {"Objects_Compute_ModelAnimation", {Constants(4), Table(animation)}, {}, true, false},
            {"DXR_Dummy_Global", {}, {}, false, false},
            {"Objects_DXR_Global_Base", {Table(dxrGlobal)}, {}, false, false},
        };
        for (const TLayoutCase& c : cases) {
            SCOPED_TRACE(c.Name);
            TGpuRootSignatureDesc desc;
            desc.NumParameters = uint32_t(c.Params.size());
            desc.pParameters = c.Params.data();
            desc.NumStaticSamplers = uint32_t(c.Samplers.size());
            desc.pStaticSamplers = c.Samplers.data();
            desc.MaxUnboundedDescriptors = maxUnbounded;
            TGpuRootSignaturePtr root;
            std::string error;
            ASSERT_EQ(Device->CreateRootSignature(desc, root, &error), GPU_S_OK) << error;
            EXPECT_EQ(root->UsesPushDescriptors(), c.Pushed);
            EXPECT_EQ(root->ConstantsInUniformBuffers(), c.ConstantsInBuffer);
        }
    }
    // Soft edge, made as the renderer makes it (constants in uniform
    // buffers): its constants are a uniform buffer at b0 (binding 0), no
    // push constants, on every device; its unbounded textures hold many, and
    // so do the objects' beside their other descriptors.
    const std::vector<TGpuDescriptorRange> softedge = {Range(Srv, GPU_DESCRIPTOR_RANGE_UNBOUNDED, 0)};
    const std::vector<TGpuRootParameter> params = {Constants(38), Table(softedge)};
    TGpuRootSignatureDesc desc;
    desc.NumParameters = 2;
    desc.pParameters = params.data();
    TGpuRootSignaturePtr root;
    ASSERT_EQ(Device->CreateRootSignature(desc, root), GPU_S_OK);
    EXPECT_EQ(root->PushConstantBytes(), softedgeInBuffer ? 0u : 152u);
    desc.Flags = GPU_ROOT_SIGNATURE_FLAG_ZEL_CONSTANTS_IN_UNIFORM_BUFFERS;
    ASSERT_EQ(Device->CreateRootSignature(desc, root), GPU_S_OK);
    desc.Flags = 0;
    EXPECT_TRUE(root->ConstantsInUniformBuffers());
    EXPECT_EQ(root->PushConstantBytes(), 0u);
    EXPECT_EQ(root->BindingDescriptorCount(0, GPU_BINDING_SHIFT_CBV), 1u);
    const uint32_t textures = root->BindingDescriptorCount(0, GPU_BINDING_SHIFT_SRV);
    EXPECT_GE(textures, 64u);
    EXPECT_LE(textures, GPU_MAX_UNBOUNDED_DESCRIPTORS);
    EXPECT_TRUE(root->DeclaresBinding(0, GPU_BINDING_SHIFT_SRV));
    EXPECT_FALSE(root->DeclaresBinding(0, GPU_BINDING_SHIFT_SRV + 31)) << "t31 is reached only through the array";
    EXPECT_FALSE(root->DeclaresBinding(0, GPU_BINDING_SHIFT_UAV)) << "the array never reaches the next class";
    EXPECT_FALSE(root->DeclaresBinding(1, GPU_BINDING_SHIFT_SRV));

    const std::vector<TGpuDescriptorRange> objects = {Range(Srv, 3, 1, 1), Range(Srv, 1, 0), Range(Srv, 1, 1),
                                                      Range(Uav, 36, 0), Range(Srv, GPU_DESCRIPTOR_RANGE_UNBOUNDED, 2)};
    const std::vector<TGpuRootParameter> objectParams = {Constants(22), Cbv(1), Cbv(2), Cbv(3), Table(objects)};
    desc.NumParameters = uint32_t(objectParams.size());
    desc.pParameters = objectParams.data();
    ASSERT_EQ(Device->CreateRootSignature(desc, root), GPU_S_OK);
    EXPECT_EQ(root->PushConstantBytes(), 88u) << "22 values fit the push constants";
    EXPECT_TRUE(root->DeclaresBinding(1, GPU_BINDING_SHIFT_SRV + 1)) << "t1 of space 1";
    EXPECT_EQ(root->BindingDescriptorCount(1, GPU_BINDING_SHIFT_SRV + 1), 3u);
    EXPECT_FALSE(root->DeclaresBinding(1, GPU_BINDING_SHIFT_SRV + 3)) << "t3 only through the array from t1";
    EXPECT_FALSE(root->DeclaresBinding(1, GPU_BINDING_SHIFT_SRV + 4));
    EXPECT_GT(root->BindingDescriptorCount(0, GPU_BINDING_SHIFT_SRV + 2), 0u);
}

// What the layer still cannot express is refused with its reason, and
// nothing is made.
TEST_F(GpuTest, RootSignaturesBeyondTheLimitsAreRefused) {
    const std::vector<TGpuDescriptorRange> space2 = {Range(TGpuDescriptorRangeType::Srv, 1, 0, 2)};
    const std::vector<TGpuDescriptorRange> afterUnbounded = {
        Range(TGpuDescriptorRangeType::Srv, GPU_DESCRIPTOR_RANGE_UNBOUNDED, 0),
        Range(TGpuDescriptorRangeType::Srv, 1, 8)};
    // One sampled image more than a stage of the device reaches.
    const uint32_t sampledLimit = Device->GetFeatures().MaxSampledImagesPerStage;
    ASSERT_LT(sampledLimit, GPU_DESCRIPTOR_RANGE_UNBOUNDED - 1);
    const std::vector<TGpuDescriptorRange> tooMany = {Range(TGpuDescriptorRangeType::Srv, sampledLimit + 1, 0)};
    const std::vector<TGpuDescriptorRange> overlap = {Range(TGpuDescriptorRangeType::Srv, 4, 0),
                                                      Range(TGpuDescriptorRangeType::Srv, 1, 2)};
    const struct {
        std::vector<TGpuRootParameter> Params;
        const char* Reason;
    } cases[] = {
        {{Table(space2)}, "register space 2"},
        {{Constants(40), Constants(30)}, "more than 256 bytes of root constants"},
        {{Constants(65)}, "more than 256 bytes of root constants"},
        {{Table(afterUnbounded)}, "after an unbounded one"},
        {{Table(tooMany)}, "sampled images, the device allows"},
        {{Table(overlap)}, "register used twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        TGpuRootSignatureDesc desc;
        desc.NumParameters = uint32_t(c.Params.size());
        desc.pParameters = c.Params.data();
        TGpuRootSignaturePtr root;
        std::string error;
        EXPECT_EQ(Device->CreateRootSignature(desc, root, &error), GPU_E_INVALIDARG);
        EXPECT_FALSE(root);
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

// Samplers of sampler heaps: one Vulkan sampler per distinct description
// (filters, addressing, border colours and LOD ranges of every kind the
// objects' samplers take), the slot holding it copied between heaps like
// other descriptors, and a layout with a table of ten samplers.
TEST_F(GpuTest, SamplersFromDescriptionsAreSharedByEqualDescriptions) {
    TGpuDescriptorHeapDesc hd;
    hd.Type = TGpuDescriptorHeapType::Sampler;
    hd.NumDescriptors = 16;
    TGpuDescriptorHeapPtr cpu, gpu;
    ASSERT_EQ(Device->CreateDescriptorHeap(hd, cpu), GPU_S_OK);
    hd.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    ASSERT_EQ(Device->CreateDescriptorHeap(hd, gpu), GPU_S_OK);
    const uint32_t step = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Sampler);
    const auto at = [&](const TGpuDescriptorHeapPtr& H, uint32_t I) {
        return TGpuCpuDescriptorHandle{H->GetCPUDescriptorHandleForHeapStart().ptr + size_t(I) * step};
    };
    std::vector<TGpuSamplerDesc> descs(8);
    descs[1].Filter = TGpuFilter::MinMagMipPoint;
    descs[2].AddressU = TGpuTextureAddressMode::Wrap;
    descs[3].AddressV = TGpuTextureAddressMode::MirrorOnce;
    descs[4].AddressU = descs[4].AddressV = TGpuTextureAddressMode::Border;
    descs[4].BorderColor[0] = 0.25f;  // not one of the fixed colours
    descs[4].BorderColor[3] = 1.0f;
    descs[5].Filter = TGpuFilter(0x155);  // minimum reduction, anisotropic
    descs[5].MaxAnisotropy = 8;
    descs[6].Filter = TGpuFilter(0x180);  // maximum reduction, point
    descs[7].MinLOD = descs[7].MaxLOD = 5.0f;
    descs[7].MipLODBias = -16.0f;
    for (uint32_t i = 0; i < descs.size(); ++i) Device->CreateSampler(&descs[i], at(cpu, i));
    EXPECT_EQ(Device->SamplerCount(), descs.size());
    // The same descriptions again make no new sampler.
    for (uint32_t i = 0; i < descs.size(); ++i) Device->CreateSampler(&descs[i], at(cpu, 8 + i));
    EXPECT_EQ(Device->SamplerCount(), descs.size());
    Device->CopyDescriptorsSimple(uint32_t(descs.size()), at(gpu, 0), at(cpu, 0), TGpuDescriptorHeapType::Sampler);
    for (uint32_t i = 0; i < descs.size(); ++i) {
        const auto* a = reinterpret_cast<const TGpuDescriptorSlot*>(at(gpu, i).ptr);
        const auto* b = reinterpret_cast<const TGpuDescriptorSlot*>(at(cpu, 8 + i).ptr);
        EXPECT_EQ(a->Kind, TGpuDescriptorKind::Sampler) << i;
        EXPECT_NE(a->Sampler, 0u) << i;
        EXPECT_EQ(a->Sampler, b->Sampler) << i;
        if (i > 0) EXPECT_NE(a->Sampler, reinterpret_cast<const TGpuDescriptorSlot*>(at(gpu, 0).ptr)->Sampler) << i;
    }
    // A layout whose samplers are a table.
    std::vector<TGpuDescriptorRange> textures = {Range(TGpuDescriptorRangeType::Srv, 4, 0),
                                                 Range(TGpuDescriptorRangeType::Uav, 36, 0)};
    std::vector<TGpuDescriptorRange> samplers = {Range(TGpuDescriptorRangeType::Sampler, 10, 0)};
    std::vector<TGpuRootParameter> params = {Constants(22), Table(textures), Table(samplers)};
    TGpuRootSignatureDesc rd;
    rd.NumParameters = uint32_t(params.size());
    rd.pParameters = params.data();
    TGpuRootSignaturePtr rs;
    std::string why;
    ASSERT_EQ(Device->CreateRootSignature(rd, rs, &why), GPU_S_OK) << why;
    EXPECT_EQ(rs->BindingDescriptorCount(0, GPU_BINDING_SHIFT_SAMPLER), 10u);
    EXPECT_EQ(rs->BindingDescriptorCount(0, GPU_BINDING_SHIFT_UAV), 36u);
}

// Descriptions that keep changing (a fading LOD bias) stop making samplers
// once the layer's room for them is used up: later ones take a made sampler
// of the same filter and addressing.
TEST_F(GpuTest, SamplersBeyondTheRoomTakeAMadeOneOfTheSameFilterAndAddressing) {
    TGpuDescriptorHeapDesc hd;
    hd.Type = TGpuDescriptorHeapType::Sampler;
    hd.NumDescriptors = 1;
    TGpuDescriptorHeapPtr heap;
    ASSERT_EQ(Device->CreateDescriptorHeap(hd, heap), GPU_S_OK);
    const TGpuCpuDescriptorHandle slot = heap->GetCPUDescriptorHandleForHeapStart();
    TGpuSamplerDesc d;
    d.Filter = TGpuFilter::MinMagMipPoint;
    for (int i = 0; i < 4100; ++i) {
        d.MipLODBias = float(i) / 1024.0f;
        Device->CreateSampler(&d, slot);
        ASSERT_EQ(reinterpret_cast<const TGpuDescriptorSlot*>(slot.ptr)->Kind, TGpuDescriptorKind::Sampler) << i;
    }
    const size_t made = Device->SamplerCount();
    EXPECT_LE(made, 4000u);
    EXPECT_GT(made, 100u);
    // A new description of another filter still finds a sampler.
    d.Filter = TGpuFilter::MinMagMipLinear;
    Device->CreateSampler(&d, slot);
    EXPECT_NE(reinterpret_cast<const TGpuDescriptorSlot*>(slot.ptr)->Sampler, 0u);
    EXPECT_LE(Device->SamplerCount(), made);
}
