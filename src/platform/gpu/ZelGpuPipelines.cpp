// Root signatures and pipeline states.
#include "platform/gpu/ZelGpuInternal.h"

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zelgpu {

namespace {
// Builds the Vulkan objects that draws and dispatches work with: samplers, descriptor set and
// pipeline layouts, and graphics and compute pipelines. CreateRootSignature turns registers into
// binding numbers, shares the device's limits out and keeps the result in the signature's Impl.
// The pipeline methods need such a signature first: they test their shaders against its bindings
// and take one of its two layouts. Device handle, limits and sampler cache live in the shared
// TGpuDeviceCore, and the destructors destroy through it unless it is abandoned.
std::atomic<void (*)()> GPipelineCompiledHook{nullptr};
}  // namespace

// A null Hook switches the notification off. The pointer is atomic, so it may be changed while
// other threads are creating pipelines.
void GpuSetPipelineCompiledHook(void (*Hook)()) { GPipelineCompiledHook.store(Hook); }

// Called by both pipeline creation methods right after the Vulkan call and before its result is
// looked at, so a failed compilation is reported too. The hook runs on the creating thread and
// delays it for as long as it takes.
void NotePipelineCompiled() {
    // The pointer is loaded once into a local: testing and calling GPipelineCompiledHook
    // separately could call null if another thread cleared it in between.
    if (auto* hook = GPipelineCompiledHook.load()) hook();
}

namespace {

using TBindingKind = TGpuRootSignature::TImpl::TBindingKind;

// Gives the descriptor type a range gets in its set layout. The limit counting goes through the
// same function, so what is counted and what is declared stay in step.
VkDescriptorType DescriptorTypeOf(TBindingKind Kind) {
    switch (Kind) {
        case TBindingKind::SampledImage:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case TBindingKind::StorageImage:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case TBindingKind::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case TBindingKind::StorageBuffer:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case TBindingKind::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    return VK_DESCRIPTOR_TYPE_SAMPLER;
}

VkSamplerAddressMode AddressModeOf(TGpuTextureAddressMode M) {
    switch (M) {
        case TGpuTextureAddressMode::Wrap:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case TGpuTextureAddressMode::Mirror:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case TGpuTextureAddressMode::Border:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        // This mode depends on a device feature. Both sampler creators test MirrorClampToEdge
        // first and use mirrored repeating without it, so they come here with MirrorOnce only
        // where the device has it.
        case TGpuTextureAddressMode::MirrorOnce:
            return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

// What a range type means for the layout: the kind of descriptor, and the shift added to a
// register number to get its binding. The shifts let registers of different classes that share a
// number, such as texture 0 and sampler 0, live in one Vulkan set, where binding numbers are
// common to all types.
struct TRangeClass {
    TBindingKind Kind;
    uint32_t Shift;
};

// Table ranges never yield StorageBuffer: that type is given to root SRV and UAV parameters
// directly in CreateRootSignature. A value outside the enum is treated as an SRV range.
TRangeClass ClassOfRange(TGpuDescriptorRangeType T) {
    switch (T) {
        case TGpuDescriptorRangeType::Srv:
            return {TBindingKind::SampledImage, GPU_BINDING_SHIFT_SRV};
        case TGpuDescriptorRangeType::Uav:
            return {TBindingKind::StorageImage, GPU_BINDING_SHIFT_UAV};
        case TGpuDescriptorRangeType::Cbv:
            return {TBindingKind::UniformBuffer, GPU_BINDING_SHIFT_CBV};
        case TGpuDescriptorRangeType::Sampler:
            return {TBindingKind::Sampler, GPU_BINDING_SHIFT_SAMPLER};
    }
    return {TBindingKind::SampledImage, GPU_BINDING_SHIFT_SRV};
}

// Serves both the colour and the alpha factors. The colour factors work for alpha as well, because
// Vulkan takes the alpha component of the same source there: CONSTANT_COLOR in an alpha slot means
// the constant's alpha. A value without a case becomes ONE.
VkBlendFactor BlendOf(TGpuBlend B) {
    switch (B) {
        case TGpuBlend::Zero:
            return VK_BLEND_FACTOR_ZERO;
        case TGpuBlend::One:
            return VK_BLEND_FACTOR_ONE;
        case TGpuBlend::SrcAlpha:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case TGpuBlend::InvSrcAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case TGpuBlend::DestAlpha:
            return VK_BLEND_FACTOR_DST_ALPHA;
        case TGpuBlend::InvDestAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case TGpuBlend::SrcColor:
            return VK_BLEND_FACTOR_SRC_COLOR;
        case TGpuBlend::InvSrcColor:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case TGpuBlend::DestColor:
            return VK_BLEND_FACTOR_DST_COLOR;
        case TGpuBlend::InvDestColor:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case TGpuBlend::SrcAlphaSat:
            return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case TGpuBlend::BlendFactor:
            return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case TGpuBlend::InvBlendFactor:
            return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp BlendOpOf(TGpuBlendOp O) {
    switch (O) {
        case TGpuBlendOp::Subtract:
            return VK_BLEND_OP_SUBTRACT;
        case TGpuBlendOp::RevSubtract:
            return VK_BLEND_OP_REVERSE_SUBTRACT;
        case TGpuBlendOp::Min:
            return VK_BLEND_OP_MIN;
        case TGpuBlendOp::Max:
            return VK_BLEND_OP_MAX;
        default:
            return VK_BLEND_OP_ADD;
    }
}

// Used for depth tests and for comparison samplers. A value without a case compares as ALWAYS,
// which lets everything pass.
VkCompareOp CompareOf(TGpuComparisonFunc F) {
    switch (F) {
        case TGpuComparisonFunc::Never:
            return VK_COMPARE_OP_NEVER;
        case TGpuComparisonFunc::Less:
            return VK_COMPARE_OP_LESS;
        case TGpuComparisonFunc::Equal:
            return VK_COMPARE_OP_EQUAL;
        case TGpuComparisonFunc::LessEqual:
            return VK_COMPARE_OP_LESS_OR_EQUAL;
        case TGpuComparisonFunc::Greater:
            return VK_COMPARE_OP_GREATER;
        case TGpuComparisonFunc::NotEqual:
            return VK_COMPARE_OP_NOT_EQUAL;
        case TGpuComparisonFunc::GreaterEqual:
            return VK_COMPARE_OP_GREATER_OR_EQUAL;
        default:
            return VK_COMPARE_OP_ALWAYS;
    }
}

// Gives the pipeline's topology class only. The exact topology is dynamic state, and the list
// forms here stand for their class: a triangle pipeline can be drawn with strips as well.
VkPrimitiveTopology TopologyOfType(TGpuPrimitiveTopologyType T) {
    switch (T) {
        case TGpuPrimitiveTopologyType::Point:
            return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case TGpuPrimitiveTopologyType::Line:
            return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        default:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Format number 43 is answered here instead of by ToVkFormat and reads as one signed 32-bit
// integer. VertexFormatBytes has the same exception with 4 bytes; the two must change together, or
// the offsets of appended elements no longer match the data.
VkFormat VertexFormatOf(TGpuFormat F) {
    if (int32_t(F) == 43) return VK_FORMAT_R32_SINT;
    return ToVkFormat(F);
}

uint32_t VertexFormatBytes(TGpuFormat F) {
    if (int32_t(F) == 43) return 4;
    return GpuFormatBytesPerPixel(F);
}

// Module is null after a refused input, so callers can return at once without destroying anything.
// On success the caller owns the module and has to destroy it on every path.
HRESULT MakeShaderModule(TGpuDeviceCore& Core, const TGpuShaderBytecode& Code, VkShaderModule& Module) {
    Module = VK_NULL_HANDLE;
    // The order of the tests matters: the first word is read only once the pointer is known to be
    // set and the length to cover the five-word SPIR-V header (20 bytes). Lengths that are not
    // whole words are refused, which lets ShaderBindingsFit divide the length by 4 without a
    // remainder.
    if (!Code.pShaderBytecode || Code.BytecodeLength < 20 || Code.BytecodeLength % 4 != 0 ||
        *static_cast<const uint32_t*>(Code.pShaderBytecode) != 0x07230203u)
        return GPU_E_INVALIDARG;
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = Code.BytecodeLength;
    info.pCode = static_cast<const uint32_t*>(Code.pShaderBytecode);
    return Core.Check(vkCreateShaderModule(Core.Device, &info, nullptr, &Module));
}

}  // namespace

namespace {

// A target that holds values of 0 to 1 only (a blend's sum is clamped there,
// and nothing it holds is infinite).
bool UnitRangeFormat(TGpuFormat Format) {
    // Formats not listed count as unbounded, which is the cautious answer: a blend there is not
    // reported as a plain replacement on the strength of clamping.
    return Format == GPU_FORMAT_R8G8B8A8_UNORM || Format == GPU_FORMAT_R8G8B8A8_UNORM_SRGB ||
           Format == GPU_FORMAT_B8G8R8A8_UNORM || Format == GPU_FORMAT_B8G8R8A8_UNORM_SRGB ||
           Format == GPU_FORMAT_R10G10B10A2_UNORM || Format == GPU_FORMAT_R16G16B16A16_UNORM;
}

}  // namespace

// Tells whether blending a source of alpha 1 gives the same result as writing it without blending.
// The pipeline records the answer per target, so that blending can be switched off for such draws.
// The colour must come out as source * 1 plus or minus target * 0; alpha has a second way, through
// clamping.
bool GpuBlendReplacesWhenOpaque(const TGpuRenderTargetBlendDesc& B, TGpuFormat Format) {
    using F = TGpuBlend;
    const auto oneOrSubtract = [](TGpuBlendOp O) { return O == TGpuBlendOp::Add || O == TGpuBlendOp::Subtract; };
    // With source alpha 1, SrcAlpha weighs the same as One and InvSrcAlpha the same as Zero. So
    // the usual SrcAlpha / InvSrcAlpha blend passes: source * 1 + target * 0.
    const auto weighsOne = [](F X) { return X == F::One || X == F::SrcAlpha; };
    const auto weighsZero = [](F X) { return X == F::Zero || X == F::InvSrcAlpha; };
    if (!oneOrSubtract(B.BlendOp) || !weighsOne(B.SrcBlend) || !weighsZero(B.DestBlend)) return false;
    if (!oneOrSubtract(B.BlendOpAlpha) || !weighsOne(B.SrcBlendAlpha)) return false;
    // With the target's alpha weighted by zero, the result is the source alpha for add and
    // subtract alike, in any format.
    if (weighsZero(B.DestBlendAlpha)) return true;
    const F x = B.DestBlendAlpha;
    // Otherwise target alpha adds something that is not negative to a source alpha of 1, and the
    // clamp brings it back to 1. With One and a target alpha of 0.4 the sum is 1.4, stored as 1,
    // the same as the source. Subtracting would give 0.6, so only Add qualifies, and a float
    // target would keep 1.4.
    return UnitRangeFormat(Format) && B.BlendOpAlpha == TGpuBlendOp::Add &&
           (x == F::One || x == F::DestAlpha || x == F::InvDestAlpha || x == F::SrcAlpha);
}

// The counterpart for blends weighted by the constant blend factor: at a factor of 1, BlendFactor
// weighs one and InvBlendFactor zero, whatever the source alpha is. SrcAlpha therefore does not
// count as one here. Colour and alpha must both reduce to the source, and the target must be one
// of the unit-range formats.
bool GpuBlendReplacesAtFactorOne(const TGpuRenderTargetBlendDesc& B, TGpuFormat Format) {
    using F = TGpuBlend;
    const auto addOrSubtract = [](TGpuBlendOp O) { return O == TGpuBlendOp::Add || O == TGpuBlendOp::Subtract; };
    const auto weighsOne = [](F X) { return X == F::One || X == F::BlendFactor; };
    const auto weighsZero = [](F X) { return X == F::Zero || X == F::InvBlendFactor; };
    return UnitRangeFormat(Format) && addOrSubtract(B.BlendOp) && addOrSubtract(B.BlendOpAlpha) &&
           weighsOne(B.SrcBlend) && weighsOne(B.SrcBlendAlpha) && weighsZero(B.DestBlend) &&
           weighsZero(B.DestBlendAlpha);
}

// The exact topology, strips included, as opposed to TopologyOfType, which gives the class a
// pipeline is made with. A value without a case is drawn as a triangle list.
VkPrimitiveTopology TopologyOf(TGpuPrimitiveTopology T) {
    switch (T) {
        case TGpuPrimitiveTopology::PointList:
            return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case TGpuPrimitiveTopology::LineList:
            return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case TGpuPrimitiveTopology::LineStrip:
            return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case TGpuPrimitiveTopology::TriangleStrip:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        default:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Whether every descriptor the shader's entry point uses is a binding of
// the layout of the same type and with room for the shader's array; Why
// says which one is not. A pipeline whose shader reaches past its layout
// must never be made: drivers do not check it at draw time.
bool ShaderBindingsFit(const TGpuRootSignature::TImpl& Root, const TGpuShaderBytecode& Code, const char* Stage,
                       std::string& Why) {
    // The context owns what is made from it below: the parsed module, the compiler, the resource
    // lists and the strings. Destroying it is the whole clean-up, and nothing taken from it may be
    // used afterwards.
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        Why = std::string("the ") + Stage + " shader cannot be reflected";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_set active = nullptr;
    spvc_resources resources = nullptr;
    // The returns after this point go through done, so the context is freed once on each path. Why
    // has to be filled in first, because the error text and the resource names it copies belong to
    // the context.
    const auto done = [&](bool Fit) {
        spvc_context_destroy(context);
        return Fit;
    };
    // Parsing counts in words, not bytes. The code must have passed MakeShaderModule, which
    // refuses lengths that are not a multiple of 4. Only active variables are collected, so a
    // resource that is declared but not used by the shader does not have to be in the root
    // signature.
    if (spvc_context_parse_spirv(context, static_cast<const SpvId*>(Code.pShaderBytecode), Code.BytecodeLength / 4,
                                 &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS ||
        spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) != SPVC_SUCCESS) {
        Why =
            std::string("the ") + Stage + " shader cannot be reflected: " + spvc_context_get_last_error_string(context);
        return done(false);
    }
    // Pairs a class of reflected resources with the descriptor type the layout must have for it,
    // and with a name for the error text.
    struct TKind {
        spvc_resource_type Resource;
        VkDescriptorType Type;
        const char* Name;
    };
    // Texel buffers and combined image samplers are never in a layout.
    const TKind kinds[] = {
        {SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, "constant buffer"},
        {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, "structured buffer"},
        {SPVC_RESOURCE_TYPE_STORAGE_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, "read-write texture"},
        {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, "texture"},
        {SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, VK_DESCRIPTOR_TYPE_SAMPLER, "sampler"},
        {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, "combined image sampler"},
        {SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
         "acceleration structure"},
    };
    for (const TKind& kind : kinds) {
        const spvc_reflected_resource* list = nullptr;
        size_t listCount = 0;
        if (spvc_resources_get_resource_list_for_type(resources, kind.Resource, &list, &listCount) != SPVC_SUCCESS)
            continue;
        for (size_t i = 0; i < listCount; ++i) {
            // The set decoration is the register space and the binding already includes the class
            // shift, so both compare directly with the keys in Root.Bindings.
            const unsigned set = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            const unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            const spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
            VkDescriptorType wanted = kind.Type;
            // Reflection lists texel buffers together with textures; the image dimension is what
            // tells them apart. The type wanted becomes a texel buffer, which no layout holds, so
            // such a shader is refused by the type test below.
            if ((kind.Resource == SPVC_RESOURCE_TYPE_STORAGE_IMAGE ||
                 kind.Resource == SPVC_RESOURCE_TYPE_SEPARATE_IMAGE) &&
                spvc_type_get_image_dimension(type) == SpvDimBuffer)
                wanted = kind.Resource == SPVC_RESOURCE_TYPE_STORAGE_IMAGE ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                                                           : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
            // Descriptors the shader's declaration spans (a runtime array:
            // at least one).
            uint64_t elements = 1;
            // Dimensions multiply: a declaration of [4][3] spans 12 descriptors. A runtime array
            // reports a literal size of 0 and is raised to 1, and a dimension set by a
            // specialisation constant is left out of the product.
            for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(type); ++d)
                if (spvc_type_array_dimension_is_literal(type, d))
                    elements *= std::max<uint64_t>(1, spvc_type_get_array_dimension(type, d));
            const std::string what = std::string("the ") + Stage + " shader's " + kind.Name + " \"" + list[i].name +
                                     "\" (set " + std::to_string(set) + ", binding " + std::to_string(binding) + ")";
            const auto it = set < GPU_MAX_REGISTER_SPACES ? Root.Bindings[set].find(binding) : Root.Bindings[0].end();
            if (set >= GPU_MAX_REGISTER_SPACES || it == Root.Bindings[set].end()) {
                Why = what + " is not in the root signature";
                return done(false);
            }
            // A matching number is not enough. A structured buffer in a table's SRV range fails
            // here, since ranges are laid out as sampled images, while a root SRV parameter is
            // laid out as a storage buffer.
            if (it->second.descriptorType != wanted) {
                Why = what + " is of another type in the root signature";
                return done(false);
            }
            // A smaller array than the layout's is fine. An array of 8 starting at a range of 4 is
            // refused. A register inside a range that has a binding of its own holds one
            // descriptor there, so it can be declared singly but cannot start an array.
            if (elements > it->second.descriptorCount) {
                Why = what + " spans " + std::to_string(elements) + " descriptors, the root signature holds " +
                      std::to_string(it->second.descriptorCount) + " there";
                return done(false);
            }
        }
    }
    return done(true);
}

// ---------------------------------------------------------------------------
// Root signatures

// ---------------------------------------------------------------------------
// Samplers of sampler heaps

VkSampler TGpuDeviceCore::SamplerOf(const TGpuSamplerDesc& D) {
    // The description's bytes are its key: it has no padding.
    static_assert(sizeof(TGpuSamplerDesc) == 13 * 4);
    // Equal descriptions share one sampler for the life of the cache. The comparison is by bytes,
    // so 0.0 and -0.0 in a field make two entries although they sample alike.
    const std::string key(reinterpret_cast<const char*>(&D), sizeof(D));
    // Held until the function returns: the lookup, the room test, the custom border count and the
    // insertion must be one step, or two threads could create the same description twice or pass
    // the limits together.
    std::lock_guard<std::mutex> guard(SamplerLock);
    auto it = SamplersByDesc.find(key);
    if (it != SamplersByDesc.end()) return it->second;
    // Room for samplers: half of what the device allows (root signatures'
    // static samplers and other users keep the rest).
    const size_t room = std::min<size_t>(Properties.limits.maxSamplerAllocationCount / 2, 4000);
    // With the cache full, the first sampler with the same filter and addressing stands in,
    // whatever its LOD range, bias, comparison or border are; failing that, the oldest one. The
    // substitute is not stored under the new key, so the same description searches again next
    // time. Null comes back only if the list is empty.
    if (SamplerList.size() >= room) {
        for (const auto& s : SamplerList)
            if (s.first.Filter == D.Filter && s.first.AddressU == D.AddressU && s.first.AddressV == D.AddressV &&
                s.first.AddressW == D.AddressW)
                return s.second;
        return SamplerList.empty() ? VK_NULL_HANDLE : SamplerList.front().second;
    }
    const uint32_t f = uint32_t(D.Filter);
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // The filter is a set of bits: 0x10 for minification, 0x4 for magnification, 0x1 between mip
    // levels. 0x14 thus filters linearly within a level and picks the nearest level; 0x15 is
    // linear in all three.
    info.minFilter = (f & 0x10) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.magFilter = (f & 0x4) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = (f & 0x1) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Bit 0x40 asks for anisotropy. Where the device lacks it, or the description allows no more
    // than 1, the filters decoded above stay; otherwise all three become linear and the degree is
    // cut to the device's maximum.
    if ((f & 0x40) && SamplerAnisotropy && D.MaxAnisotropy > 1) {
        info.minFilter = info.magFilter = VK_FILTER_LINEAR;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
        info.anisotropyEnable = VK_TRUE;
        info.maxAnisotropy = std::min(float(D.MaxAnisotropy), Properties.limits.maxSamplerAnisotropy);
    }
    const auto address = [this](TGpuTextureAddressMode M) {
        return M == TGpuTextureAddressMode::MirrorOnce && !MirrorClampToEdge ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
                                                                             : AddressModeOf(M);
    };
    info.addressModeU = address(D.AddressU);
    info.addressModeV = address(D.AddressV);
    info.addressModeW = address(D.AddressW);
    // The bias is held inside the device's range in both directions, since Vulkan does not accept
    // a larger one.
    info.mipLodBias =
        std::clamp(D.MipLODBias, -Properties.limits.maxSamplerLodBias, Properties.limits.maxSamplerLodBias);
    info.minLod = std::max(D.MinLOD, 0.0f);
    // Vulkan wants maxLod not to be below minLod. MinLOD 3 with MaxLOD 1 becomes the range 3 to 3,
    // and a negative MinLOD has already been raised to 0.
    info.maxLod = std::max(D.MaxLOD, info.minLod);
    // Bits 7 and 8 choose what is done with the fetched texels: 0 averages, 1 compares, 2 takes
    // the minimum and 3 the maximum. 0x95 gives 1, a comparison sampler with linear filters.
    const uint32_t reduction = (f >> 7) & 3;
    if (reduction == 1) {
        info.compareEnable = VK_TRUE;
        info.compareOp = CompareOf(D.ComparisonFunc);
    }
    VkSamplerReductionModeCreateInfo minmax{VK_STRUCTURE_TYPE_SAMPLER_REDUCTION_MODE_CREATE_INFO};
    // Without the device feature, minimum and maximum samplers quietly become averaging ones. The
    // extension structs are declared at function level because info.pNext points at them until
    // vkCreateSampler has run.
    if (reduction >= 2 && SamplerFilterMinmax) {
        minmax.reductionMode = reduction == 2 ? VK_SAMPLER_REDUCTION_MODE_MIN : VK_SAMPLER_REDUCTION_MODE_MAX;
        minmax.pNext = info.pNext;
        info.pNext = &minmax;
    }
    // Border colours: the three fixed ones, others where the device has
    // custom ones (else the nearest fixed one).
    const float* c = D.BorderColor;
    const bool black = c[0] == 0 && c[1] == 0 && c[2] == 0;
    const bool white = c[0] == 1 && c[1] == 1 && c[2] == 1;
    VkSamplerCustomBorderColorCreateInfoEXT custom{VK_STRUCTURE_TYPE_SAMPLER_CUSTOM_BORDER_COLOR_CREATE_INFO_EXT};
    bool usesCustom = false;
    if (black && c[3] == 0) {
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    } else if (black && c[3] == 1) {
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    } else if (white && c[3] == 1) {
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    } else if (CustomBorderColors && CustomBorderSamplers < MaxCustomBorderColorSamplers) {
        info.borderColor = VK_BORDER_COLOR_FLOAT_CUSTOM_EXT;
        for (int i = 0; i < 4; ++i) custom.customBorderColor.float32[i] = c[i];
        custom.format = VK_FORMAT_UNDEFINED;
        // Linked in front of what the chain already holds, so a minimum or maximum reduction set
        // above is kept.
        custom.pNext = info.pNext;
        info.pNext = &custom;
        usesCustom = true;
    } else {
        // Alpha below 0.5 gives transparent black whatever the colour is. Otherwise the sum of the
        // channels decides: 0.2 grey sums to 0.6 and becomes black, 0.5 grey sums to 1.5 and
        // becomes white.
        info.borderColor = c[3] < 0.5f                 ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                           : c[0] + c[1] + c[2] < 1.5f ? VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK
                                                       : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    }
    VkSampler sampler = VK_NULL_HANDLE;
    // A failure is not cached, so the next request for the same description tries again. The
    // custom border count goes up only after this point, so failed attempts do not use up the
    // limit.
    if (vkCreateSampler(Device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
    if (usesCustom) ++CustomBorderSamplers;
    // Both containers get the sampler: the map finds it by exact description, the list keeps the
    // order and the readable fields for the search once the cache is full.
    SamplersByDesc.emplace(key, sampler);
    SamplerList.emplace_back(D, sampler);
    return sampler;
}

// Writes a sampler descriptor into the slot the handle points at; a null handle is ignored. The
// slot is cleared first, so nothing of an earlier descriptor survives. The slot borrows the
// sampler: the cache keeps it, and several slots may hold the same one.
void TGpuDevice::CreateSampler(const TGpuSamplerDesc* Desc, TGpuCpuDescriptorHandle Dest) {
    auto* s = reinterpret_cast<TGpuDescriptorSlot*>(Dest.ptr);
    if (!s) return;
    *s = TGpuDescriptorSlot{};
    // A null Desc stands for the default description. If no sampler can be had, the slot is marked
    // Null instead of carrying an empty handle as a sampler.
    const VkSampler sampler = FCore->SamplerOf(Desc ? *Desc : TGpuSamplerDesc{});
    s->Kind = sampler ? TGpuDescriptorKind::Sampler : TGpuDescriptorKind::Null;
    s->Sampler = uint64_t(sampler);
}

// Counts the distinct samplers of the cache, not slots written; static samplers of root signatures
// are not among them. The lock is needed because SamplerOf may be growing the list on another
// thread.
size_t TGpuDevice::SamplerCount() const {
    std::lock_guard<std::mutex> guard(FCore->SamplerLock);
    return FCore->SamplerList.size();
}

namespace {

// Whether optimal-tiling images of Format have every feature of Features.
bool gpuFormatHasFeatures(VkPhysicalDevice Physical, TGpuFormat Format, VkFormatFeatureFlags Features) {
    const VkFormat vk = ToVkFormat(Format);
    // A format without a Vulkan counterpart supports nothing, and the driver is not asked about
    // it.
    if (vk == VK_FORMAT_UNDEFINED) return false;
    VkFormatProperties p{};
    vkGetPhysicalDeviceFormatProperties(Physical, vk, &p);
    // Compared with the whole mask, not with zero: a format that can be a colour attachment but
    // cannot be sampled must fail when both are asked for.
    return (p.optimalTilingFeatures & Features) == Features;
}

}  // namespace

bool TGpuDevice::SupportsLinearFiltering(TGpuFormat Format) const {
    return gpuFormatHasFeatures(FCore->Physical, Format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
}

bool TGpuDevice::SupportsUnorderedAccess(TGpuFormat Format) const {
    return gpuFormatHasFeatures(FCore->Physical, Format, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
}

// Asks for sampling as well as rendering, so a format that can be drawn to but not read back in a
// shader is reported as unsupported.
bool TGpuDevice::SupportsRenderTarget(TGpuFormat Format) const {
    return gpuFormatHasFeatures(FCore->Physical, Format,
                                VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
}

bool TGpuDevice::SupportsDepthStencil(TGpuFormat Format) const {
    // The format's own kind is tested first, so a colour format is turned down without asking the
    // driver.
    return IsDepthFormat(Format) &&
           gpuFormatHasFeatures(FCore->Physical, Format, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// Also cleans up after a CreateRootSignature that failed half way: handles that were not made are
// still null and are skipped. Pipeline layouts go before the set layouts they were made from.
// Nothing is destroyed on an abandoned device, for the reason given at ~TGpuPipelineState.
TGpuRootSignature::~TGpuRootSignature() {
    if (!FImpl || FImpl->Core->Abandoned.load()) return;
    VkDevice dev = FImpl->Core->Device;
    if (FImpl->Layout) vkDestroyPipelineLayout(dev, FImpl->Layout, nullptr);
    if (FImpl->LayoutCompute) vkDestroyPipelineLayout(dev, FImpl->LayoutCompute, nullptr);
    for (uint32_t i = 0; i < GPU_MAX_REGISTER_SPACES; ++i) {
        if (FImpl->SetLayouts[i]) vkDestroyDescriptorSetLayout(dev, FImpl->SetLayouts[i], nullptr);
        if (FImpl->SetLayoutsCompute[i]) vkDestroyDescriptorSetLayout(dev, FImpl->SetLayoutsCompute[i], nullptr);
    }
    for (VkSampler s : FImpl->Samplers) vkDestroySampler(dev, s, nullptr);
}

void TGpuRootSignature::ApplyName() {
    FImpl->Core->Name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, uint64_t(FImpl->Layout), FName);
}

// The byte offset of a root-constants parameter within the signature's constants, whether they are
// pushed or kept in a uniform buffer. An index past the end gives 0, which cannot be told from a
// real offset of 0.
uint32_t TGpuRootSignature::ConstantOffset(uint32_t Index) const {
    return Index < FImpl->Params.size() ? FImpl->Params[Index].PushOffset : 0;
}

// The size of the layout's array at this binding, with unbounded ranges already at their final
// count. It is 0 if nothing is declared there. A register inside a range is found only if it has a
// binding of its own, and then counts as 1.
uint32_t TGpuRootSignature::BindingDescriptorCount(uint32_t Set, uint32_t Binding) const {
    if (Set >= GPU_MAX_REGISTER_SPACES) return 0;
    const auto it = FImpl->Bindings[Set].find(Binding);
    return it == FImpl->Bindings[Set].end() ? 0 : it->second.descriptorCount;
}

namespace {

// The registers of a range that may have bindings of their own: those up to
// the end of its class (a longer array is reached through its first binding).
uint32_t RegisterSpan(uint32_t Binding, uint32_t Count) {
    // The modulo gives the position inside the class. A binding that lies 3 below the next
    // multiple of the shift, with a count of 8, spans 3 registers; the other 5 descriptors have no
    // numbers here, because those belong to the next class.
    return std::min(Count, GPU_BINDING_SHIFT_SRV - Binding % GPU_BINDING_SHIFT_SRV);
}

}  // namespace

bool TGpuRootSignature::DeclaresBinding(uint32_t Set, uint32_t Binding) const {
    return BindingDescriptorCount(Set, Binding) > 0;
}

uint32_t TGpuRootSignature::PushConstantBytes() const { return FImpl->PushBytes; }
// True if graphics use pushes its descriptors. The compute layout is made without the push flag in
// either case, so this says nothing about dispatches.
bool TGpuRootSignature::UsesPushDescriptors() const { return FImpl->Pushed; }
bool TGpuRootSignature::ConstantsInUniformBuffers() const { return FImpl->ConstantsInBuffer; }

namespace {

// Descriptor classes a layout is counted in against the device's limits.
enum TLimitClass { lcSampled, lcStorageImage, lcUniform, lcStorageBuffer, lcSampler, lcCount };

TLimitClass LimitClassOf(VkDescriptorType T) {
    // Meant for the five types CreateRootSignature puts into a layout; whatever is not named falls
    // under samplers.
    switch (T) {
        case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            return lcSampled;
        case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            return lcStorageImage;
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            return lcUniform;
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            return lcStorageBuffer;
        default:
            return lcSampler;
    }
}

const char* LimitClassName(int C) {
    static const char* names[] = {"sampled images", "storage images", "uniform buffers", "storage buffers", "samplers"};
    return names[C];
}

// Every stage sees every binding (stage flags "all"), so the per-stage
// limits bound the whole layout, as do the per-layout ones.
uint32_t LimitOf(const VkPhysicalDeviceLimits& L, int C) {
    switch (C) {
        case lcSampled:
            return std::min(L.maxPerStageDescriptorSampledImages, L.maxDescriptorSetSampledImages);
        case lcStorageImage:
            return std::min(L.maxPerStageDescriptorStorageImages, L.maxDescriptorSetStorageImages);
        case lcUniform:
            return std::min(L.maxPerStageDescriptorUniformBuffers, L.maxDescriptorSetUniformBuffers);
        case lcStorageBuffer:
            return std::min(L.maxPerStageDescriptorStorageBuffers, L.maxDescriptorSetStorageBuffers);
        default:
            return std::min(L.maxPerStageDescriptorSamplers, L.maxDescriptorSetSamplers);
    }
}

}  // namespace

HRESULT TGpuDevice::CreateRootSignature(const TGpuRootSignatureDesc& Desc, TGpuRootSignaturePtr& RootSignature,
                                        std::string* ErrorText) {
    // The output is emptied first and set only at the very end, so a caller never sees a partly
    // built signature or keeps an old one after a failure.
    RootSignature.reset();
    // Refusals of the description go through here with a text. Errors of Vulkan calls are returned
    // through Core->Check and leave ErrorText as it was.
    auto fail = [&](const std::string& Why) {
        if (ErrorText) *ErrorText = Why;
        return GPU_E_INVALIDARG;
    };
    if (Desc.NumParameters && !Desc.pParameters) return fail("parameters missing");
    if (Desc.NumStaticSamplers && !Desc.pStaticSamplers) return fail("static samplers missing");
    auto rs = std::shared_ptr<TGpuRootSignature>(new TGpuRootSignature());
    rs->FImpl = std::make_unique<TGpuRootSignature::TImpl>();
    auto& im = *rs->Impl();
    // Set before the first possible failure, because the destructor reads Core when rs is dropped
    // by an early return.
    im.Core = FCore;
    const VkPhysicalDeviceLimits& limits = FCore->Properties.limits;
    const auto spaceOk = [](uint32_t Space) { return Space < GPU_MAX_REGISTER_SPACES; };
    const auto spaceText = [](uint32_t Space) {
        return "register space " + std::to_string(Space) + " (spaces 0 and 1 only)";
    };

    // First pass: the parameters, their registers and the root constants.
    // Unbounded ranges get their count once the other descriptors are known.
    struct TPending {
        size_t Param, Range;
    };
    std::vector<TPending> unbounded;
    for (uint32_t p = 0; p < Desc.NumParameters; ++p) {
        const TGpuRootParameter& in = Desc.pParameters[p];
        TGpuRootSignature::TImpl::TParam out;
        out.Type = in.ParameterType;
        switch (in.ParameterType) {
            case TGpuRootParameterType::Constants32Bit:
                if (!spaceOk(in.RegisterSpace)) return fail(spaceText(in.RegisterSpace));
                // Offsets run on over all constants parameters in order. After one of 4 values, a
                // second of 3 values gets offset 16 and size 12, and the total becomes 28 bytes.
                out.PushOffset = im.ConstantBytes;
                out.PushSize = in.Num32BitValues * 4;
                out.Set = in.RegisterSpace;
                out.Binding = GPU_BINDING_SHIFT_CBV + in.ShaderRegister;
                // The count is tested by itself first: Num32BitValues * 4 can wrap around in 32
                // bits, and a huge count could then look small enough for the sum test.
                if (in.Num32BitValues > GPU_MAX_ROOT_CONSTANT_BYTES / 4 ||
                    im.ConstantBytes + out.PushSize > GPU_MAX_ROOT_CONSTANT_BYTES)
                    return fail("more than " + std::to_string(GPU_MAX_ROOT_CONSTANT_BYTES) +
                                " bytes of root constants");
                im.ConstantBytes += out.PushSize;
                break;
            case TGpuRootParameterType::Cbv:
            case TGpuRootParameterType::Srv:
            case TGpuRootParameterType::Uav: {
                if (!spaceOk(in.RegisterSpace)) return fail(spaceText(in.RegisterSpace));
                const bool cbv = in.ParameterType == TGpuRootParameterType::Cbv;
                const uint32_t shift = cbv                                              ? GPU_BINDING_SHIFT_CBV
                                       : in.ParameterType == TGpuRootParameterType::Srv ? GPU_BINDING_SHIFT_SRV
                                                                                        : GPU_BINDING_SHIFT_UAV;
                out.Set = in.RegisterSpace;
                // Numbered like a table range of the same class, so a root SRV and a range
                // covering the same register collide in addBinding, although one is a storage
                // buffer and the other an image.
                out.Binding = shift + in.ShaderRegister;
                break;
            }
            case TGpuRootParameterType::DescriptorTable: {
                if (in.NumDescriptorRanges && !in.pDescriptorRanges) return fail("ranges missing");
                uint32_t next = 0;
                for (uint32_t r = 0; r < in.NumDescriptorRanges; ++r) {
                    const TGpuDescriptorRange& range = in.pDescriptorRanges[r];
                    if (!spaceOk(range.RegisterSpace)) return fail(spaceText(range.RegisterSpace));
                    const TRangeClass c = ClassOfRange(range.RangeType);
                    TGpuRootSignature::TImpl::TRange o;
                    o.Kind = c.Kind;
                    o.Set = range.RegisterSpace;
                    o.Binding = c.Shift + range.BaseShaderRegister;
                    o.Count = range.NumDescriptors;
                    // An appended range starts where the one before it ended, and an explicit
                    // offset moves that point. A first range of 3 ends at 3, an appended one
                    // starts there; an explicit offset of 10 with 2 descriptors makes the next
                    // appended one start at 12.
                    o.OffsetInTable = range.OffsetInDescriptorsFromTableStart == GPU_DESCRIPTOR_RANGE_OFFSET_APPEND
                                          ? next
                                          : range.OffsetInDescriptorsFromTableStart;
                    if (o.Count == GPU_DESCRIPTOR_RANGE_UNBOUNDED) {
                        // Nothing may follow an unbounded range in its table.
                        if (r + 1 < in.NumDescriptorRanges &&
                            in.pDescriptorRanges[r + 1].OffsetInDescriptorsFromTableStart ==
                                GPU_DESCRIPTOR_RANGE_OFFSET_APPEND)
                            return fail("a range is appended after an unbounded one in parameter " + std::to_string(p));
                        // Noted as indices, not pointers, because both vectors still grow. The
                        // sizes are the places this parameter and range are about to take, as each
                        // is pushed only afterwards. The count of 0 keeps the range out of the
                        // fixed counts until plan() gives it its share.
                        unbounded.push_back({im.Params.size(), out.Ranges.size()});
                        o.Count = 0;
                    }
                    next = o.OffsetInTable + o.Count;
                    out.Ranges.push_back(o);
                }
                break;
            }
        }
        im.Params.push_back(out);
    }
    // Root constants are pushed when all fit the device's push constants
    // (and the signature does not ask for uniform buffers).
    im.ConstantsInBuffer =
        im.ConstantBytes > limits.maxPushConstantsSize ||
        (im.ConstantBytes > 0 && (Desc.Flags & GPU_ROOT_SIGNATURE_FLAG_ZEL_CONSTANTS_IN_UNIFORM_BUFFERS));
    // With buffers in use this is 0, so no push constant range is declared. ConstantBytes keeps
    // the full size.
    im.PushBytes = im.ConstantsInBuffer ? 0 : im.ConstantBytes;

    // What the layout holds besides the unbounded ranges, per class.
    uint32_t fixedCounts[lcCount] = {};
    const auto count = [](uint32_t* C, VkDescriptorType T, uint32_t N) { C[LimitClassOf(T)] += N; };
    for (const auto& p : im.Params) {
        if (p.Type == TGpuRootParameterType::Constants32Bit) {
            if (im.ConstantsInBuffer) count(fixedCounts, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
        } else if (p.Type == TGpuRootParameterType::Cbv) {
            count(fixedCounts, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
        } else if (p.Type != TGpuRootParameterType::DescriptorTable) {
            count(fixedCounts, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1);
        }
        // Only tables have ranges, so for other parameters this loop does nothing. Unbounded
        // ranges add 0 here.
        for (const auto& r : p.Ranges) count(fixedCounts, DescriptorTypeOf(r.Kind), r.Count);
    }
    count(fixedCounts, VK_DESCRIPTOR_TYPE_SAMPLER, Desc.NumStaticSamplers);
    // The pixel stage's render targets count as its resources too: room is
    // kept for as many as a pipeline may have.
    const uint32_t colorTargets = std::min(limits.maxColorAttachments, 8u);
    // Samplers are left out of this sum: they have limits of their own and do not count towards
    // maxPerStageResources.
    const auto resources = [](const uint32_t* C) {
        return C[lcSampled] + C[lcStorageImage] + C[lcUniform] + C[lcStorageBuffer];
    };
    // Fills Counts with the layout's descriptors per class, the unbounded
    // ranges' share included, or says why the layout does not fit.
    uint32_t counts[lcCount] = {};
    const auto plan = [&]() -> std::string {
        // Starts from the fixed part, which leaves fixedCounts untouched and counts free for the
        // shares added below.
        for (int c = 0; c < lcCount; ++c) counts[c] = fixedCounts[c];
        // Unbounded ranges share what the limits leave: each class's room
        // among its unbounded ranges, the resources' room among all of them.
        if (!unbounded.empty()) {
            uint32_t perClass[lcCount] = {};
            uint32_t resourceRanges = 0;
            for (const TPending& u : unbounded) {
                const int c = LimitClassOf(DescriptorTypeOf(im.Params[u.Param].Ranges[u.Range].Kind));
                ++perClass[c];
                if (c != lcSampler) ++resourceRanges;
            }
            const uint32_t usedResources = resources(counts) + colorTargets;
            // Both subtractions here guard against going below zero, which in unsigned arithmetic
            // would turn a full layout into one with enormous room.
            const uint32_t resourceRoom =
                limits.maxPerStageResources > usedResources ? limits.maxPerStageResources - usedResources : 0;
            for (const TPending& u : unbounded) {
                auto& r = im.Params[u.Param].Ranges[u.Range];
                const int c = LimitClassOf(DescriptorTypeOf(r.Kind));
                const uint32_t limit = LimitOf(limits, c);
                // With a limit of 1000, 100 fixed descriptors and two unbounded ranges of the
                // class, each gets 450. Neither divisor can be zero, as the range at hand was
                // counted above. Rounding down keeps the sum of the shares within the limit.
                uint32_t room = (limit > counts[c] ? limit - counts[c] : 0) / perClass[c];
                // The stricter of two shares wins: the class's own room, and the room among
                // resources, which is divided over unbounded ranges of every class but samplers.
                if (c != lcSampler) room = std::min(room, resourceRoom / resourceRanges);
                // The caller's wish and the layer's cap can lower the share further. A result of 0
                // is an error, since a range without descriptors would get no binding and its
                // shader could not be matched.
                r.Count = std::min({room, Desc.MaxUnboundedDescriptors, GPU_MAX_UNBOUNDED_DESCRIPTORS});
                if (r.Count == 0) return std::string("no room for an unbounded range of ") + LimitClassName(c);
            }
            // The shares are added only after all have been worked out. Adding them in the loop
            // above would shrink the room for the later ranges and make the split depend on their
            // order.
            for (const TPending& u : unbounded) {
                const auto& r = im.Params[u.Param].Ranges[u.Range];
                count(counts, DescriptorTypeOf(r.Kind), r.Count);
            }
        }
        // Needed for layouts without unbounded ranges too: their fixed counts have not been
        // compared with the limits until now.
        for (int c = 0; c < lcCount; ++c)
            if (counts[c] > LimitOf(limits, c))
                return std::to_string(counts[c]) + " " + LimitClassName(c) + ", the device allows " +
                       std::to_string(LimitOf(limits, c));
        if (resources(counts) + colorTargets > limits.maxPerStageResources)
            return std::to_string(resources(counts)) + " resources, the device allows " +
                   std::to_string(limits.maxPerStageResources - std::min(limits.maxPerStageResources, colorTargets)) +
                   " per stage beside the render targets";
        return {};
    };
    {
        // Runs before the extra bindings are handed out, because those may only use what is left
        // once the unbounded ranges have their final counts.
        const std::string why = plan();
        if (!why.empty()) return fail(why);
    }
    // The registers after the first of a range of read-write textures get
    // bindings of their own (see TRange::Aliases) from the room the limits
    // leave, range by range: what the layout holds otherwise stays as it is.
    // A range without them is reached only as one array (a shader declaring
    // its registers one by one is refused when its pipeline is made).
    for (auto& p : im.Params)
        for (auto& r : p.Ranges) {
            // A range of 4 gives n = 3: its first register is the array's own binding and needs
            // nothing extra. Registers past the end of the class are not counted, since they have
            // no number of their own.
            const uint32_t n = r.Count ? RegisterSpan(r.Binding, r.Count) - 1 : 0;
            const int c = LimitClassOf(DescriptorTypeOf(r.Kind));
            // If the room is too small for all of a range's extra bindings, it gets none and stays
            // a plain array; the signature is still valid. Counts are updated as ranges succeed,
            // so earlier ranges are served first.
            if (!n || r.Kind != TBindingKind::StorageImage || counts[c] + n > LimitOf(limits, c)) continue;
            if (c != lcSampler && resources(counts) + n + colorTargets > limits.maxPerStageResources) continue;
            counts[c] += n;
            r.Aliases = n;
        }

    auto& bindings = im.Bindings;
    // Records a binding unless its registers meet those of one already in the set. The class
    // shifts keep different classes apart, so a clash means the same register was declared twice
    // in one class and space.
    auto addBinding = [&](uint32_t Set, uint32_t Binding, VkDescriptorType Type, uint32_t Count = 1) -> bool {
        // Two half-open spans overlap when each starts before the other ends. A new range of 3 at
        // register 5 covers 5 to 7; an existing binding at 7 clashes, one at 8 does not.
        for (const auto& b : bindings[Set])
            if (Binding < b.first + RegisterSpan(b.first, b.second.descriptorCount) &&
                b.first < Binding + RegisterSpan(Binding, Count))
                return false;
        VkDescriptorSetLayoutBinding b{};
        b.binding = Binding;
        b.descriptorType = Type;
        b.descriptorCount = Count;
        // Visible to all stages, so one layout serves whichever shader uses the register. This is
        // what LimitOf relies on when it applies per-stage limits to the whole layout.
        b.stageFlags = VK_SHADER_STAGE_ALL;
        bindings[Set][Binding] = b;
        return true;
    };
    for (uint32_t p = 0; p < im.Params.size(); ++p) {
        const auto& param = im.Params[p];
        const std::string twice = "register used twice by parameter " + std::to_string(p);
        switch (param.Type) {
            case TGpuRootParameterType::Constants32Bit:
                // Pushed constants take no binding, so their registers are not entered and are not
                // tested for duplicates.
                if (im.ConstantsInBuffer && !addBinding(param.Set, param.Binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER))
                    return fail(twice);
                break;
            case TGpuRootParameterType::Cbv:
                if (!addBinding(param.Set, param.Binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)) return fail(twice);
                break;
            case TGpuRootParameterType::Srv:
            case TGpuRootParameterType::Uav:
                if (!addBinding(param.Set, param.Binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)) return fail(twice);
                break;
            case TGpuRootParameterType::DescriptorTable:
                for (const auto& r : param.Ranges) {
                    if (r.Count && !addBinding(r.Set, r.Binding, DescriptorTypeOf(r.Kind), r.Count)) return fail(twice);
                    // The range's own registers: no other binding overlaps them.
                    for (uint32_t k = 1; k <= r.Aliases; ++k) {
                        // Entered without addBinding, which would refuse them: they lie inside the
                        // span of the range's own array by intention. The copy keeps type and
                        // stages, with a count of 1. For a range of 4 at binding b these are b + 1
                        // to b + 3, while b still holds the array of 4.
                        VkDescriptorSetLayoutBinding b = bindings[r.Set][r.Binding];
                        b.binding = r.Binding + k;
                        b.descriptorCount = 1;
                        bindings[r.Set][b.binding] = b;
                    }
                }
                break;
        }
    }
    const bool anisotropy = FCore->SamplerAnisotropy;
    im.Samplers.reserve(Desc.NumStaticSamplers);
    for (uint32_t i = 0; i < Desc.NumStaticSamplers; ++i) {
        const TGpuStaticSamplerDesc& sd = Desc.pStaticSamplers[i];
        if (!spaceOk(sd.RegisterSpace)) return fail(spaceText(sd.RegisterSpace));
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        // Any filter other than pure point sampling is linear within a level. Between levels only
        // the full linear and the anisotropic filter blend, so a filter that is linear with point
        // mips takes the nearest level.
        const bool linear = sd.Filter != TGpuFilter::MinMagMipPoint;
        info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        info.mipmapMode = sd.Filter == TGpuFilter::MinMagMipLinear || sd.Filter == TGpuFilter::Anisotropic
                              ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                              : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        if (sd.Filter == TGpuFilter::Anisotropic && anisotropy && sd.MaxAnisotropy > 1) {
            info.anisotropyEnable = VK_TRUE;
            info.maxAnisotropy = std::min(float(sd.MaxAnisotropy), limits.maxSamplerAnisotropy);
        }
        // Mirror-once where the device has it, else mirrored repeating.
        const auto address = [this](TGpuTextureAddressMode M) {
            return M == TGpuTextureAddressMode::MirrorOnce && !FCore->MirrorClampToEdge
                       ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
                       : AddressModeOf(M);
        };
        info.addressModeU = address(sd.AddressU);
        info.addressModeV = address(sd.AddressV);
        info.addressModeW = address(sd.AddressW);
        info.mipLodBias = sd.MipLODBias;
        info.minLod = sd.MinLOD;
        info.maxLod = sd.MaxLOD;
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        const uint32_t binding = GPU_BINDING_SHIFT_SAMPLER + sd.ShaderRegister;
        // The register is tested before the sampler is created, so a duplicate is refused without
        // a Vulkan object having been made for it.
        if (!addBinding(sd.RegisterSpace, binding, VK_DESCRIPTOR_TYPE_SAMPLER))
            return fail("sampler register used twice");
        VkSampler sampler = VK_NULL_HANDLE;
        const VkResult r = vkCreateSampler(FCore->Device, &info, nullptr, &sampler);
        if (r != VK_SUCCESS) return FCore->Check(r);
        // From here the signature owns the sampler, and later failures free it through the
        // destructor. These samplers bypass the shared cache of SamplerOf.
        im.Samplers.push_back(sampler);
        // Written with every draw like the other bindings (immutable samplers
        // of push-descriptor sets are not honoured by every driver).
        im.StaticSamplerBindings.emplace_back(sd.RegisterSpace, binding);
    }
    // The sets: as many as the highest space in use; graphics push set 0
    // when it is the only one and fits the device's push descriptors.
    uint32_t total = 0;
    for (uint32_t set = 0; set < GPU_MAX_REGISTER_SPACES; ++set) {
        im.SetHasBindings[set] = !bindings[set].empty();
        // A signature that uses space 1 alone gets SetCount 2. Set 0 is then created without
        // bindings, because Vulkan numbers the sets of a pipeline layout without gaps. It also
        // rules out pushing.
        if (im.SetHasBindings[set]) im.SetCount = set + 1;
        // Counts descriptors, not bindings, so arrays weigh in full and the extra bindings inside
        // ranges are included. The total is what the push limit is compared with below.
        for (const auto& b : bindings[set]) total += b.second.descriptorCount;
    }
    im.DescriptorCount = total;
    im.HasBindings = im.SetCount > 0;
    // Array elements that also have bindings of their own are bound as
    // ordinary sets: pushed, the driver loses the writes into the array.
    bool aliases = false;
    for (const auto& p : im.Params)
        for (const auto& r : p.Ranges) aliases = aliases || r.Aliases > 0;
    // SetCount == 1 also excludes a signature without any bindings, which has nothing to push.
    im.Pushed = im.SetCount == 1 && FCore->PushDescriptorSet && total <= FCore->MaxPushDescriptors && !aliases;
    for (uint32_t set = 0; set < im.SetCount; ++set) {
        std::vector<VkDescriptorSetLayoutBinding> list;
        for (const auto& b : bindings[set]) list.push_back(b.second);
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.flags = im.Pushed ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR : 0;
        info.bindingCount = uint32_t(list.size());
        // The list lives in the loop body and is read by both creation calls below, so it must not
        // change between them.
        info.pBindings = list.data();
        VkResult r = vkCreateDescriptorSetLayout(FCore->Device, &info, nullptr, &im.SetLayouts[set]);
        if (r != VK_SUCCESS) return FCore->Check(r);
        // The compute twin has the same bindings without the push flag, so dispatches bind
        // ordinary sets even where graphics push.
        info.flags = 0;
        r = vkCreateDescriptorSetLayout(FCore->Device, &info, nullptr, &im.SetLayoutsCompute[set]);
        if (r != VK_SUCCESS) return FCore->Check(r);
    }
    VkPushConstantRange push{VK_SHADER_STAGE_ALL, 0, im.PushBytes};
    // Two pipeline layouts are needed because the push flag belongs to the set layouts: one made
    // for pushing does not accept ordinary sets. Without push descriptors the two are alike, but
    // they remain separate objects with separate handles.
    for (bool compute : {false, true}) {
        VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        info.setLayoutCount = im.SetCount;
        info.pSetLayouts = compute ? im.SetLayoutsCompute : im.SetLayouts;
        // Vulkan does not allow a push constant range of size 0, so without pushed constants no
        // range is passed, and the pointer is not read.
        info.pushConstantRangeCount = im.PushBytes ? 1 : 0;
        info.pPushConstantRanges = &push;
        const VkResult r =
            vkCreatePipelineLayout(FCore->Device, &info, nullptr, compute ? &im.LayoutCompute : &im.Layout);
        if (r != VK_SUCCESS) return FCore->Check(r);
    }
    // Reached only with everything created. Until here rs is the sole owner, and returning early
    // destroys whatever was made.
    RootSignature = rs;
    return GPU_S_OK;
}

// ---------------------------------------------------------------------------
// Pipeline states

TGpuPipelineState::~TGpuPipelineState() {
    // What an abandoned device made stays its driver's: destroying it waits
    // for the work that never ends (so for every object of such a device).
    if (FImpl && FImpl->Pipeline && !FImpl->Core->Abandoned.load())
        vkDestroyPipeline(FImpl->Core->Device, FImpl->Pipeline, nullptr);
}

// False for a state without an Impl as well, so it does not by itself prove a graphics pipeline.
bool TGpuPipelineState::IsCompute() const { return FImpl && FImpl->Compute; }

void TGpuPipelineState::ApplyName() { FImpl->Core->Name(VK_OBJECT_TYPE_PIPELINE, uint64_t(FImpl->Pipeline), FName); }

// Checks the shader, tests its bindings against the signature and compiles it with the signature's
// compute layout. State stays empty unless the pipeline was made. ErrorText is written only when
// the bindings do not fit; other failures speak through the result code alone.
HRESULT TGpuDevice::CreateComputePipelineState(const TGpuComputePipelineStateDesc& Desc, TGpuPipelineStatePtr& State,
                                               std::string* ErrorText) {
    State.reset();
    if (!Desc.pRootSignature) return GPU_E_INVALIDARG;
    VkShaderModule module = VK_NULL_HANDLE;
    HRESULT hr = MakeShaderModule(*FCore, Desc.CS, module);
    if (GpuFailed(hr)) return hr;
    std::string why;
    // Has to come before the pipeline is created, and needs code that MakeShaderModule has
    // accepted. The module already exists here, so the refusal must destroy it.
    if (!ShaderBindingsFit(*Desc.pRootSignature->Impl(), Desc.CS, "compute", why)) {
        vkDestroyShaderModule(FCore->Device, module, nullptr);
        if (ErrorText) *ErrorText = why;
        return GPU_E_INVALIDARG;
    }
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    // The entry point must be called main in the SPIR-V; another name makes pipeline creation
    // invalid.
    info.stage.pName = "main";
    info.layout = Desc.pRootSignature->Impl()->LayoutCompute;
    auto ps = std::shared_ptr<TGpuPipelineState>(new TGpuPipelineState());
    ps->FImpl = std::make_unique<TGpuPipelineState::TImpl>();
    ps->Impl()->Core = FCore;
    ps->Impl()->Layout = info.layout;
    ps->Impl()->Compute = true;
    const VkResult r =
        vkCreateComputePipelines(FCore->Device, VK_NULL_HANDLE, 1, &info, nullptr, &ps->Impl()->Pipeline);
    NotePipelineCompiled();
    // Vulkan needs the module only during creation, so it goes whether or not that worked, and
    // before the error return, which would otherwise leak it.
    vkDestroyShaderModule(FCore->Device, module, nullptr);
    // The Impl keeps a null pipeline handle after a failure, and the destructor of ps skips it.
    if (r != VK_SUCCESS) return FCore->Check(r);
    State = ps;
    return GPU_S_OK;
}

HRESULT TGpuDevice::CreateGraphicsPipelineState(const TGpuGraphicsPipelineStateDesc& Desc, TGpuPipelineStatePtr& State,
                                                std::string* ErrorText) {
    State.reset();
    // The limit of 8 is that of the fixed arrays for blend states and formats below; a larger
    // count would write past them.
    if (!Desc.pRootSignature || Desc.NumRenderTargets > 8) return GPU_E_INVALIDARG;
    VkShaderModule vs = VK_NULL_HANDLE, fs = VK_NULL_HANDLE;
    HRESULT hr = MakeShaderModule(*FCore, Desc.VS, vs);
    if (GpuFailed(hr)) return hr;
    // The pixel shader is optional, as for depth-only passes. fs stays null without one, and the
    // steps below test it. If its module fails, the vertex module already exists and has to be
    // destroyed here.
    if (Desc.PS.pShaderBytecode) {
        hr = MakeShaderModule(*FCore, Desc.PS, fs);
        if (GpuFailed(hr)) {
            vkDestroyShaderModule(FCore->Device, vs, nullptr);
            return hr;
        }
    }
    std::string why;
    // The pixel shader is tested only if there is one and the vertex shader passed, so why names
    // the first shader that does not fit.
    if (!ShaderBindingsFit(*Desc.pRootSignature->Impl(), Desc.VS, "vertex", why) ||
        (fs && !ShaderBindingsFit(*Desc.pRootSignature->Impl(), Desc.PS, "pixel", why))) {
        vkDestroyShaderModule(FCore->Device, vs, nullptr);
        if (fs) vkDestroyShaderModule(FCore->Device, fs, nullptr);
        if (ErrorText) *ErrorText = why;
        return GPU_E_INVALIDARG;
    }
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    // The second stage is filled in even without a pixel shader; stageCount then stops Vulkan from
    // reading it.
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";

    // Vertex input: element i at location i; offsets appended per slot.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::map<uint32_t, VkVertexInputBindingDescription> slots;
    std::map<uint32_t, uint32_t> slotEnd;
    for (uint32_t i = 0; i < Desc.InputLayout.NumElements && Desc.InputLayout.pInputElementDescs; ++i) {
        const TGpuInputElementDesc& e = Desc.InputLayout.pInputElementDescs[i];
        VkVertexInputAttributeDescription a{};
        a.location = i;
        a.binding = e.InputSlot;
        a.format = VertexFormatOf(e.Format);
        // slotEnd starts at 0 for a new slot and then holds the end of the element handled last in
        // it. A 12-byte position followed by an appended 4-byte colour puts the colour at 12 and
        // the end at 16. An explicit offset restarts the count from there. No padding is inserted
        // for alignment.
        a.offset = e.AlignedByteOffset == GPU_APPEND_ALIGNED_ELEMENT ? slotEnd[e.InputSlot] : e.AlignedByteOffset;
        slotEnd[e.InputSlot] = a.offset + VertexFormatBytes(e.Format);
        attributes.push_back(a);
        // One binding per slot, however many elements use it. The input rate is written anew by
        // each element, so elements of one slot should agree on it: the last one decides.
        VkVertexInputBindingDescription& b = slots[e.InputSlot];
        b.binding = e.InputSlot;
        b.inputRate = e.InputSlotClass == TGpuInputClassification::PerInstance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                               : VK_VERTEX_INPUT_RATE_VERTEX;
    }
    std::vector<VkVertexInputBindingDescription> bindings;
    for (auto& s : slots) bindings.push_back(s.second);
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    // The counts and pointers refer to vectors that must not grow from here on, since creation
    // reads them through vertexInput.
    vertexInput.vertexBindingDescriptionCount = uint32_t(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // Only the class matters here, because the topology itself is dynamic and set by the command
    // list.
    assembly.topology = TopologyOfType(Desc.PrimitiveTopologyType);
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // One viewport and one scissor rectangle. Their values are dynamic, which is why no pointers
    // are given.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Line and point modes need a device feature. Without it such pipelines are drawn filled
    // instead of being refused.
    raster.polygonMode = !FCore->FillModeNonSolid                   ? VK_POLYGON_MODE_FILL
                         : Desc.FillMode == TGpuFillMode::Wireframe ? VK_POLYGON_MODE_LINE
                         : Desc.FillMode == TGpuFillMode::Point     ? VK_POLYGON_MODE_POINT
                                                                    : VK_POLYGON_MODE_FILL;
    raster.cullMode = Desc.CullMode == TGpuCullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                      : Desc.CullMode == TGpuCullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                            : VK_CULL_MODE_NONE;
    // Clockwise triangles face the viewer, as in the design's pipeline; the
    // flipped viewport (below) turns them counter-clockwise on the target
    // (and the counter-clockwise front of a description clockwise).
    raster.frontFace = Desc.FrontCounterClockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // A sample count of 0 is read as 1. The cast works because Vulkan's sample flags have the
    // value of the count itself: 4 samples is the bit 4. Counts that are not powers of two have no
    // such flag.
    multisample.rasterizationSamples = VkSampleCountFlagBits(std::max<uint32_t>(1, Desc.SampleDesc.Count));
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.depthTestEnable = Desc.DepthEnable;
    // Writes are tied to the test, because Vulkan does not write depth with the test disabled.
    // DepthWrite kept in the Impl below thus means writes that really happen.
    depth.depthWriteEnable = Desc.DepthEnable && Desc.DepthWrite;
    depth.depthCompareOp = CompareOf(Desc.DepthFunc);
    depth.maxDepthBounds = 1.0f;
    VkPipelineColorBlendAttachmentState blends[8] = {};
    VkFormat formats[8] = {};
    const auto namesFactor = [](TGpuBlend B) { return B == TGpuBlend::BlendFactor || B == TGpuBlend::InvBlendFactor; };
    bool usesBlendFactor = false;
    for (uint32_t i = 0; i < Desc.NumRenderTargets; ++i) {
        const TGpuRenderTargetBlendDesc& b = Desc.BlendState[i];
        // Factors of a target that does not blend are ignored, so a description that merely
        // carries them does not make the blend factor dynamic.
        usesBlendFactor =
            usesBlendFactor || (b.BlendEnable && (namesFactor(b.SrcBlend) || namesFactor(b.DestBlend) ||
                                                  namesFactor(b.SrcBlendAlpha) || namesFactor(b.DestBlendAlpha)));
        blends[i].blendEnable = b.BlendEnable;
        blends[i].srcColorBlendFactor = BlendOf(b.SrcBlend);
        blends[i].dstColorBlendFactor = BlendOf(b.DestBlend);
        blends[i].colorBlendOp = BlendOpOf(b.BlendOp);
        blends[i].srcAlphaBlendFactor = BlendOf(b.SrcBlendAlpha);
        blends[i].dstAlphaBlendFactor = BlendOf(b.DestBlendAlpha);
        blends[i].alphaBlendOp = BlendOpOf(b.BlendOpAlpha);
        // The low four bits select red, green, blue and alpha in the same order as Vulkan's flags;
        // higher bits are dropped.
        blends[i].colorWriteMask = b.RenderTargetWriteMask & 0xF;
        formats[i] = ToVkFormat(Desc.RTVFormats[i]);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = Desc.NumRenderTargets;
    blend.pAttachments = blends;
    // These values do not show in any result: a pipeline whose blending reads the constants
    // declares them dynamic below, and the others do not read them.
    for (float& c : blend.blendConstants) c = 1.0f;
    // Strides come with the vertex-buffer views, as in the design; a
    // pipeline that blends by the blend factor takes it from the list
    // (OMSetBlendFactor).
    VkDynamicState dynamics[8] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                  VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY};
    uint32_t dynamicCount = 3;
    // Without vertex input (positions made in the shader) no stride is set.
    if (!bindings.empty()) dynamics[dynamicCount++] = VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE;
    if (usesBlendFactor) dynamics[dynamicCount++] = VK_DYNAMIC_STATE_BLEND_CONSTANTS;
    // The depth test and writes, and blending, are switched per draw where
    // the list's draw hints may leave them out (one pipeline either way).
    const bool hasDepth = Desc.DSVFormat != GPU_FORMAT_UNKNOWN;
    // Without a depth target, or with the test disabled, the static values stand and the list has
    // nothing to switch. Where this is true, the list must set both states before drawing, since
    // Vulkan then ignores the values in depth.
    const bool dynamicDepth = hasDepth && depth.depthTestEnable;
    if (dynamicDepth) {
        dynamics[dynamicCount++] = VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE;
        dynamics[dynamicCount++] = VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE;
    }
    // Bit i stands for render target i. Blending on targets 0 and 2 gives blendEnables 5. The
    // other two masks are subsets of it, as targets without blending are skipped.
    uint32_t blendEnables = 0, replacesWhenOpaque = 0, replacesAtFactorOne = 0;
    for (uint32_t i = 0; i < Desc.NumRenderTargets; ++i) {
        if (!blends[i].blendEnable) continue;
        blendEnables |= 1u << i;
        if (GpuBlendReplacesWhenOpaque(Desc.BlendState[i], Desc.RTVFormats[i])) replacesWhenOpaque |= 1u << i;
        if (GpuBlendReplacesAtFactorOne(Desc.BlendState[i], Desc.RTVFormats[i])) replacesAtFactorOne |= 1u << i;
    }
    // Worth having only if some target's blend can be left out. One such target is enough to make
    // the enable dynamic, and then it has to be set for all targets of the pipeline, which is what
    // BlendEnables is kept for.
    const bool dynamicBlend = FCore->DynamicBlendEnable && (replacesWhenOpaque || replacesAtFactorOne);
    if (dynamicBlend) dynamics[dynamicCount++] = VK_DYNAMIC_STATE_COLOR_BLEND_ENABLE_EXT;
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = dynamicCount;
    dynamic.pDynamicStates = dynamics;
    // The pipeline is made for dynamic rendering: instead of a render pass it names the target
    // formats, and draws must use targets of these formats.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = Desc.NumRenderTargets;
    rendering.pColorAttachmentFormats = formats;
    rendering.depthAttachmentFormat = hasDepth ? ToVkFormat(Desc.DSVFormat) : VK_FORMAT_UNDEFINED;
    // Only the combined format has a stencil part. Vulkan then expects the same format in both
    // places; a depth format without stencil must not be named here.
    rendering.stencilAttachmentFormat =
        Desc.DSVFormat == GPU_FORMAT_D24_UNORM_S8_UINT ? rendering.depthAttachmentFormat : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = fs ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = Desc.pRootSignature->Impl()->Layout;
    // The Impl repeats what the command list has to know at draw time and can no longer ask of the
    // Vulkan pipeline: which states are dynamic, their values as described, and where blending may
    // be dropped. Each flag must agree with the dynamic state declared above.
    auto ps = std::shared_ptr<TGpuPipelineState>(new TGpuPipelineState());
    ps->FImpl = std::make_unique<TGpuPipelineState::TImpl>();
    ps->Impl()->Core = FCore;
    ps->Impl()->Layout = info.layout;
    ps->Impl()->NumRenderTargets = Desc.NumRenderTargets;
    ps->Impl()->HasDepth = hasDepth;
    ps->Impl()->UsesBlendFactor = usesBlendFactor;
    ps->Impl()->DynamicDepth = dynamicDepth;
    ps->Impl()->DepthWrite = depth.depthWriteEnable;
    // Records the comparison alone, even if the depth test is disabled, so it has to be read
    // together with DynamicDepth.
    ps->Impl()->DepthAlways = depth.depthCompareOp == VK_COMPARE_OP_ALWAYS;
    ps->Impl()->DynamicBlend = dynamicBlend;
    ps->Impl()->BlendEnables = blendEnables;
    ps->Impl()->ReplacesWhenOpaque = replacesWhenOpaque;
    ps->Impl()->ReplacesAtFactorOne = replacesAtFactorOne;
    // The structures chained into info are locals of this method and are read during this call;
    // nothing in the Impl points at them.
    const VkResult r =
        vkCreateGraphicsPipelines(FCore->Device, VK_NULL_HANDLE, 1, &info, nullptr, &ps->Impl()->Pipeline);
    NotePipelineCompiled();
    // Both modules are destroyed before the result is looked at, so the error return below leaks
    // nothing.
    vkDestroyShaderModule(FCore->Device, vs, nullptr);
    if (fs) vkDestroyShaderModule(FCore->Device, fs, nullptr);
    if (r != VK_SUCCESS) return FCore->Check(r);
    State = ps;
    return GPU_S_OK;
}

}  // namespace zelgpu
