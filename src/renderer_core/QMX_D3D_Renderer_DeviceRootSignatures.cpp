// The renderer's root signatures (made once per device right after the
// descriptor heaps) and the offsets of the objects' ranges. An unbounded
// range asks the GPU layer for as many descriptors as the binding tier's
// number allows and the device's limits leave.

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <limits>

using namespace zelgpu;

namespace {

// Bit masks that go unchanged into the Flags of D3D12_Create_RootSignature. 29 is 16 + 8 + 4 + 1
// and so includes the bit of cRootFlagsIA; 894 has neither that bit nor the one of
// cRootFlagsLocal.
constexpr uint32_t cRootFlagsIA = 1;
constexpr uint32_t cRootFlagsIA_NoHDG = 29;
constexpr uint32_t cRootFlagsCS = 894;
constexpr uint32_t cRootFlagsLocal = 128;

// Values counts 32-bit values, not bytes: 14 of them are 56 bytes in the root signature. Register
// space and visibility keep the defaults of TGpuRootParameter.
TGpuRootParameter rsConstants(uint32_t Values, uint32_t Register) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::Constants32Bit;
    p.Num32BitValues = Values;
    p.ShaderRegister = Register;
    return p;
}

TGpuRootParameter rsCbv(uint32_t Register) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::Cbv;
    p.ShaderRegister = Register;
    return p;
}

// The table stores only how many ranges it takes, not which ones. The tables of a signature take
// their ranges one after the other from the flat list given to create, so the counts of all tables
// must add up to the length of that list.
TGpuRootParameter rsTable(uint32_t Ranges, TGpuShaderVisibility Visibility = TGpuShaderVisibility::All) {
    TGpuRootParameter p;
    p.ParameterType = TGpuRootParameterType::DescriptorTable;
    p.NumDescriptorRanges = Ranges;
    p.ShaderVisibility = Visibility;
    return p;
}

// One address mode serves all three axes. The largest float as MaxLOD leaves the mip chain
// unclamped, and pixel visibility means that no other shader stage can use the sampler.
TGpuStaticSamplerDesc rsSampler(uint32_t Register, TGpuFilter Filter, TGpuTextureAddressMode Address,
                                uint32_t MaxAnisotropy) {
    TGpuStaticSamplerDesc s;
    s.Filter = Filter;
    s.AddressU = s.AddressV = s.AddressW = Address;
    s.MipLODBias = 0;
    s.MaxAnisotropy = MaxAnisotropy;
    s.MinLOD = 0;
    s.MaxLOD = std::numeric_limits<float>::max();
    s.ShaderRegister = Register;
    s.RegisterSpace = 0;
    s.ShaderVisibility = TGpuShaderVisibility::Pixel;
    return s;
}

}  // namespace

// D3D12_RootSignatures_Create counts by this list and D3D12_RootSignatures_Release empties by it.
// A new record must be added here too, or it is missing from the logged number and keeps its root
// signature after the release.
std::vector<TQMX_Renderer_D3D12_RootSignature*> TQMX_D3D_Renderer::D3D12_RootSignatureRecords() {
    return {&FD3D12_RootSignature_SoftedgeWarp,
            &FD3D12_RootSignature_2D,
            &FD3D12_RootSignature_Compute_MSAADepthResolve_Own,
            &FD3D12_RootSignature_Compute_RGB_to_YUV_Own,
            &FD3D12_RootSignature_Compute_MipmapGenerator_Own,
            &FD3D12_RootSignature_Quad,
            &FD3D12_RootSignature_Objects_Quad,
            &FD3D12_RootSignature_VideoSourceRenderer,
            &FD3D12_RootSignature_Objects_Graphics,
            &FD3D12_RootSignature_Objects_DXR_Local_FullAccess,
            &FD3D12_RootSignature_Objects_Compute_ModelAnimation,
            &FD3D12_RootSignature_DXR_Dummy_Global,
            &FD3D12_RootSignature_DXR_Dummy_Local,
            &FD3D12_RootSignature_Objects_DXR_Global_Base,
            &FD3D12_RootSignature_Objects_DXR_Local_Miss,
            &FD3D12_RootSignature_Objects_DXR_Local_Hit};
}

// E_FAIL stands for a missing device only. The result of a single creation goes to DXCheckResult
// where Checked is true and does not change the S_OK at the end. The volatile range flags, the
// binding tier's descriptor number and the feature data must be filled in before the call, because
// the ranges and the ray-tracing branch depend on them.
HRESULT TQMX_D3D_Renderer::D3D12_RootSignatures_Create() {
    if (!FD3D12_Device) return E_FAIL;
    const uint32_t volatileFlags = FD3D12_DescriptorRangeFlagsFullVolatile;
    // Gives each range the same volatile flags and leaves its offset in the table at the struct's
    // default; the sampler range of the objects is the one that is corrected afterwards.
    const auto range = [volatileFlags](TGpuDescriptorRangeType Type, uint32_t Count, uint32_t Register,
                                       uint32_t Space) {
        TGpuDescriptorRange r;
        r.RangeType = Type;
        r.NumDescriptors = Count;
        r.BaseShaderRegister = Register;
        r.RegisterSpace = Space;
        r.Flags = volatileFlags;
        return r;
    };
    constexpr auto Srv = TGpuDescriptorRangeType::Srv;
    constexpr auto Uav = TGpuDescriptorRangeType::Uav;
    constexpr auto CbvRange = TGpuDescriptorRangeType::Cbv;
    constexpr uint32_t unbounded = GPU_DESCRIPTOR_RANGE_UNBOUNDED;
    // The smaller of the two numbers wins, so neither the binding tier nor the GPU layer is asked
    // for more than it takes.
    const uint32_t maxUnbounded = std::min(FD3D12_UnboundDescriptorsNumber, GPU_MAX_UNBOUNDED_DESCRIPTORS);
    const auto create = [&](const char* Name, TQMX_Renderer_D3D12_RootSignature& Record,
                            const std::vector<TGpuDescriptorRange>& Ranges,
                            const std::vector<TGpuRootParameter>& Params,
                            const std::vector<TGpuStaticSamplerDesc>& Samplers, uint32_t Flags, bool Checked) {
        const HRESULT hr = D3D12_Create_RootSignature(QString::fromLatin1(Name), Record, Ranges, Params, Samplers,
                                                      Flags, maxUnbounded);
        if (Checked)
            DXCheckResult(
                hr, false, true,
                QStringLiteral("Renderer_Initialize: D3D12_Create_RootSignature(") + QString::fromLatin1(Name) + u')');
        return hr;
    };
    // anisoClamp and pointBorder both sit on sampler register 0, so a signature can hold one or
    // the other but not both. anisoBorder is on register 1 and can go with either.
    const TGpuStaticSamplerDesc anisoClamp = rsSampler(0, TGpuFilter::Anisotropic, TGpuTextureAddressMode::Clamp, 16);
    const TGpuStaticSamplerDesc anisoBorder = rsSampler(1, TGpuFilter::Anisotropic, TGpuTextureAddressMode::Border, 16);
    const TGpuStaticSamplerDesc pointBorder =
        rsSampler(0, TGpuFilter::MinMagMipPoint, TGpuTextureAddressMode::Border, 0);
    const TGpuShaderVisibility pixel = TGpuShaderVisibility::Pixel;

    // The largest block of constants here, 38 values or 152 bytes, and the only signature made
    // with the additional uniform-buffer flag.
    create("FD3D12_RootSignature_SoftedgeWarp", FD3D12_RootSignature_SoftedgeWarp, {range(Srv, unbounded, 0, 0)},
           {rsConstants(38, 0), rsTable(1)}, {anisoClamp, anisoBorder},
           cRootFlagsIA_NoHDG | GPU_ROOT_SIGNATURE_FLAG_ZEL_CONSTANTS_IN_UNIFORM_BUFFERS, true);
    // Without ranges and tables a 2D draw can read nothing but its 14 constants; it has no texture
    // to bind.
    create("FD3D12_RootSignature_2D", FD3D12_RootSignature_2D, {}, {rsConstants(14, 0)}, {}, cRootFlagsIA_NoHDG, true);
    create("FD3D12_RootSignature_Compute_MSAADepthResolve", FD3D12_RootSignature_Compute_MSAADepthResolve_Own,
           {range(Srv, 1, 0, 0), range(Uav, 1, 0, 0)}, {rsTable(2)}, {}, cRootFlagsCS, true);
    // One table covers both ranges: the source texture at t0 comes first, then three outputs at u0
    // to u2. Descriptors must be laid out in the heap in that order.
    create("FD3D12_RootSignature_Compute_RGB_to_YUV", FD3D12_RootSignature_Compute_RGB_to_YUV_Own,
           {range(Srv, 1, 0, 0), range(Uav, 3, 0, 0)}, {rsConstants(14, 0), rsTable(2)}, {}, cRootFlagsCS, true);
    create("FD3D12_RootSignature_Compute_MipmapGenerator", FD3D12_RootSignature_Compute_MipmapGenerator_Own,
           {range(Srv, 1, 0, 0), range(Uav, 1, 0, 0)}, {rsConstants(14, 0), rsTable(2)}, {}, cRootFlagsCS, true);
    // The textures start at t2 here, not at t0 as for the soft-edge warp, and the table is visible
    // to the pixel shader only.
    create("FD3D12_RootSignature_Quad", FD3D12_RootSignature_Quad, {range(Srv, unbounded, 2, 0)},
           {rsConstants(14, 0), rsTable(1, pixel)}, {pointBorder}, cRootFlagsIA_NoHDG, true);
    create("FD3D12_RootSignature_Objects_Quad", FD3D12_RootSignature_Objects_Quad, {range(Srv, unbounded, 2, 0)},
           {rsConstants(22, 0), rsTable(1, pixel)}, {pointBorder}, cRootFlagsIA_NoHDG, true);
    create("FD3D12_RootSignature_VideoSourceRenderer", FD3D12_RootSignature_VideoSourceRenderer,
           {range(Srv, unbounded, 0, 0)}, {rsConstants(16, 0), rsTable(1, pixel)}, {pointBorder}, cRootFlagsIA_NoHDG,
           true);

    // The objects' ranges, shared by the graphics and the local ray-tracing
    // root signature: the first table holds 0 to 4, the second the samplers.
    FD3D12_RootSignature_Objects_DescriptorRanges = {
        range(Srv, 3, 1, 1),         range(Srv, 1, 0, 0),
        range(Srv, 1, 1, 0),         range(Uav, FD3D12_MaxUAVs, 0, 0),
        range(Srv, unbounded, 2, 0), range(TGpuDescriptorRangeType::Sampler, 10, 0, 0)};
    // D3D12 keeps samplers in a heap of their own, so this range forms a separate table and starts
    // at offset 0 of it. The data flags the lambda sets are not allowed on sampler ranges and are
    // therefore cleared. Index 5 is the position in the list above and has to move with it.
    FD3D12_RootSignature_Objects_DescriptorRanges[5].Flags = 0;
    FD3D12_RootSignature_Objects_DescriptorRanges[5].OffsetInDescriptorsFromTableStart = 0;
    // rsTable(5) takes ranges 0 to 4 and rsTable(1) takes the samplers. In root space that is 22
    // values for the constants, 2 for each of the three root constant buffers and 1 for each
    // table: 22 + 6 + 2 = 30 of the 64 D3D12 allows.
    create("FD3D12_RootSignature_Objects_Graphics", FD3D12_RootSignature_Objects_Graphics,
           FD3D12_RootSignature_Objects_DescriptorRanges,
           {rsConstants(22, 0), rsCbv(1), rsCbv(2), rsCbv(3), rsTable(5), rsTable(1)}, {}, cRootFlagsIA, true);
    const TQMX_Renderer_D3D12_RootSignature& objects = FD3D12_RootSignature_Objects_Graphics;
    // The argument of GetOffset is the position of the range in the list, so inserting or
    // reordering ranges means changing these lines as well. The offsets are read after the
    // creation because the record is filled by it.
    FD3D12_RootSignature_Objects_Graphics_Offset_SRV_DXR_VertexIndexBuffers = objects.GetOffset(0);
    FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Materials = objects.GetOffset(1);
    FD3D12_RootSignature_Objects_Graphics_Offset_SRV_PerGeometryData = objects.GetOffset(2);
    FD3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets = objects.GetOffset(3);
    FD3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures = objects.GetOffset(4);
    FD3D12_RootSignature_Objects_Graphics_Offset_SAMPLERS = objects.GetOffset(5);
    // Uses the same range list, so the table layout matches the graphics signature. Only register
    // b0 differs: a root constant buffer takes the place of the 22 constants. It is made even
    // without ray-tracing support, and a failure is not reported.
    create("FD3D12_RootSignature_Objects_DXR_Local_FullAccess", FD3D12_RootSignature_Objects_DXR_Local_FullAccess,
           FD3D12_RootSignature_Objects_DescriptorRanges,
           {rsCbv(0), rsCbv(1), rsCbv(2), rsCbv(3), rsTable(5), rsTable(1)}, {}, cRootFlagsLocal, false);
    // The constant buffer range starts at b1 because the four root constants occupy b0.
    create("FD3D12_RootSignature_Objects_Compute_ModelAnimation", FD3D12_RootSignature_Objects_Compute_ModelAnimation,
           {range(Uav, 1, 0, 0), range(Srv, 7, 0, 0), range(CbvRange, 1, 1, 0)}, {rsConstants(4, 0), rsTable(3)}, {},
           cRootFlagsCS, true);

    // Ray tracing only; their failures leave the records empty.
    if (FD3D12_FeatureDataSet.Options5.RaytracingTier != 0) {
        create("FD3D12_RootSignature_DXR_Dummy_Global", FD3D12_RootSignature_DXR_Dummy_Global, {}, {}, {}, 0, false);
        create("FD3D12_RootSignature_DXR_Dummy_Local", FD3D12_RootSignature_DXR_Dummy_Local, {}, {}, {},
               cRootFlagsLocal, false);
        // Everything here lies in register space 1. The single texture slot is t0, which leaves t1
        // to t3 of that space to the first of the objects' ranges; global and local root
        // signatures must not overlap when they are used together.
        create("FD3D12_RootSignature_Objects_DXR_Global_Base", FD3D12_RootSignature_Objects_DXR_Global_Base,
               {range(Uav, 30, 0, 1), range(Srv, 1, 0, 1)}, {rsTable(2)}, {}, cRootFlagsIA, false);
        FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs =
            FD3D12_RootSignature_Objects_DXR_Global_Base.GetOffset(0);
        FD3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs =
            FD3D12_RootSignature_Objects_DXR_Global_Base.GetOffset(1);
        create("FD3D12_RootSignature_Objects_DXR_Local_Miss", FD3D12_RootSignature_Objects_DXR_Local_Miss, {}, {}, {},
               cRootFlagsLocal, false);
        create("FD3D12_RootSignature_Objects_DXR_Local_Hit", FD3D12_RootSignature_Objects_DXR_Local_Hit, {}, {}, {},
               cRootFlagsLocal, false);
    }
    // The foundation reaches these three through pointers, which are set only now that the records
    // have been through their creation.
    FD3D12_RootSignature_Compute_MSAADepthResolve = &FD3D12_RootSignature_Compute_MSAADepthResolve_Own;
    FD3D12_RootSignature_Compute_RGB_to_YUV = &FD3D12_RootSignature_Compute_RGB_to_YUV_Own;
    FD3D12_RootSignature_Compute_MipmapGenerator = &FD3D12_RootSignature_Compute_MipmapGenerator_Own;
    // Counts the records that hold a root signature, at most 16. Starting from empty records, a
    // device without ray tracing gets at most 11, since five are made in the branch above.
    int made = 0;
    for (const TQMX_Renderer_D3D12_RootSignature* r : D3D12_RootSignatureRecords()) made += r->IsNotNil() ? 1 : 0;
    RendererLogOrHintText(QStringLiteral("Renderer_Initialize: root signatures made: ") + QString::number(made), true,
                          false);
    return S_OK;
}

// Each pointer is cleared only while it still points at this renderer's own record; one that was
// set to another record stays as it is. The loop then empties all records, including those that
// were never filled.
void TQMX_D3D_Renderer::D3D12_RootSignatures_Release() {
    // The foundation's pointers go first: nothing reaches a released record.
    if (FD3D12_RootSignature_Compute_MSAADepthResolve == &FD3D12_RootSignature_Compute_MSAADepthResolve_Own)
        FD3D12_RootSignature_Compute_MSAADepthResolve = nullptr;
    if (FD3D12_RootSignature_Compute_RGB_to_YUV == &FD3D12_RootSignature_Compute_RGB_to_YUV_Own)
        FD3D12_RootSignature_Compute_RGB_to_YUV = nullptr;
    if (FD3D12_RootSignature_Compute_MipmapGenerator == &FD3D12_RootSignature_Compute_MipmapGenerator_Own)
        FD3D12_RootSignature_Compute_MipmapGenerator = nullptr;
    for (TQMX_Renderer_D3D12_RootSignature* r : D3D12_RootSignatureRecords()) r->SetToNil(true);
}
