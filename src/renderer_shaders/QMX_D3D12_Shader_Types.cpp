/*
 * Backs the shared shader records with their behaviour: names and pass types for function types,
 * the function list of a pass, the define list, and the defaults and comparison of settings. Every
 * function-type query goes through one table indexed by the enum value, so the answers for a type
 * come from the same row. Pass functions and defines both accept duplicates, but a look-up takes
 * the first pass function and the last define. The global default settings hold no pass until the
 * initialization function has run, and again none after finalization.
 */
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// One row of the table: the long name, the short name, the effect-file keyword and the kind of
// pass the function belongs to.
struct TShaderFunctionTypeNames {
    const char* Name;
    const char* ShortName;
    const char* Keyword;
    TQMX_D3D12_ShaderPass_Type PassType;
};

// Rows must stay in enum order, because the enum value is the index: sft_DXR_HitAnyShader is 9 and
// so reads the AnyHitShader row. The fixed array size makes a surplus row a compile error, but a
// forgotten one would only leave a zeroed last row with null names.
const TShaderFunctionTypeNames cShaderFunctionTypeNames[QMX_ShaderFunctionTypeCount] = {
    {"NULLShader", "", "", spt_NULL},
    {"VertexShader", "VS", "VertexShader", spt_Graphics},
    {"PixelShader", "PS", "PixelShader", spt_Graphics},
    {"DomainShader", "DS", "DomainShader", spt_Graphics},
    {"HullShader", "HS", "HullShader", spt_Graphics},
    {"GeometryShader", "GS", "GeometryShader", spt_Graphics},
    {"ComputeShader", "CS", "ComputeShader", spt_Compute},
    {"RayGenShader", "RG", "RayGenShader", spt_DXR},
    {"MissShader", "MS", "MissShader", spt_DXR},
    {"AnyHitShader", "AH", "AnyHitShader", spt_DXR},
    {"ClosestHitShader", "CH", "ClosestHitShader", spt_DXR},
    {"IntersectionHitShader", "IH", "IntersectionHitShader", spt_DXR},
};

// Values outside 0 to 11 fall back to row 0, so 12 or -1 answers like sft_NULL instead of reading
// past the table.
const TShaderFunctionTypeNames& shaderFunctionNames(TQMX_D3D12_ShaderFunctionType Type) {
    const int i = (Type >= 0 && Type < QMX_ShaderFunctionTypeCount) ? int(Type) : 0;
    return cShaderFunctionTypeNames[i];
}

}  // namespace

QString ShaderFunctionTypeName(TQMX_D3D12_ShaderFunctionType Type) {
    return QString::fromLatin1(shaderFunctionNames(Type).Name);
}
QString ShaderFunctionTypeShortName(TQMX_D3D12_ShaderFunctionType Type) {
    return QString::fromLatin1(shaderFunctionNames(Type).ShortName);
}
// Empty for sft_NULL and for out-of-range values, although the long name of that row is not.
QString ShaderFunctionStatementKeyword(TQMX_D3D12_ShaderFunctionType Type) {
    return QString::fromLatin1(shaderFunctionNames(Type).Keyword);
}
TQMX_D3D12_ShaderPass_Type ShaderFunctionPassType(TQMX_D3D12_ShaderFunctionType Type) {
    return shaderFunctionNames(Type).PassType;
}

// The default branch answers for spt_NULL and for any value outside the enum.
QString ShaderPassTypeName(TQMX_D3D12_ShaderPass_Type Type) {
    switch (Type) {
        case spt_Graphics:
            return QStringLiteral("spt_Graphics");
        case spt_Compute:
            return QStringLiteral("spt_Compute");
        case spt_DXR:
            return QStringLiteral("spt_DXR");
        default:
            return QStringLiteral("spt_NULL");
    }
}

QString ShaderTypeName(TQMX_D3D12_Shader_Type Type) {
    switch (Type) {
        case st_Graphics:
            return QStringLiteral("st_Graphics");
        case st_Compute:
            return QStringLiteral("st_Compute");
        case st_DXR:
            return QStringLiteral("st_DXR");
        default:
            return QStringLiteral("st_NULL");
    }
}

QString ShaderPassDimensionName(bool Render3D) { return Render3D ? QStringLiteral("3D") : QStringLiteral("2D"); }

TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* TQMX_D3D12_Shader_Technique_Pass_Data::AddShaderFunction(
    TQMX_D3D12_ShaderFunctionType ShaderFunctionType, const QString& ShaderFunctionTarget,
    const QString& ShaderFunctionName) {
    // The braces follow the record's member order (target, name, type), not the parameter order;
    // target and name are both strings, so swapping them would still compile. Growing the vector
    // may move its entries, which ends the life of pointers handed out earlier.
    ShaderPassFunctions.push_back({ShaderFunctionTarget, ShaderFunctionName, ShaderFunctionType});
    return &ShaderPassFunctions.back();
}

bool TQMX_D3D12_Shader_Technique_Pass_Data::GetShaderFunction(
    TQMX_D3D12_ShaderFunctionType ShaderFunctionType,
    TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings*& pSTPSFS) {
    // Iterates by reference so that the caller gets the stored entry and can change it; a copy
    // would leave a dangling pointer.
    for (auto& f : ShaderPassFunctions)
        if (f.ShaderFunctionType == ShaderFunctionType) {
            pSTPSFS = &f;
            return true;
        }
    return false;
}

// Only the key is upper-cased; the record keeps the spelling it was read with. A multimap inserts
// an equal key behind the existing ones, which keeps reading order within a name.
void TShaderDefineList::Add(const TShaderDefineStringListObject& Define) {
    FItems.emplace(Define.DefineName.toUpper(), Define);
}

// After adding Foo and then FOO, both sit under the key FOO, and looking up foo returns the
// second. The pointer refers into the list and holds until the list is cleared or destroyed; later
// additions don't move map nodes.
const TShaderDefineStringListObject* TShaderDefineList::Find(const QString& Name) const {
    auto range = FItems.equal_range(Name.toUpper());
    // Without this test, stepping back from an empty range would land on another name's entry or
    // before the beginning.
    if (range.first == range.second) return nullptr;
    return &std::prev(range.second)->second;
}

// The pointers refer to the list's own records, so they must not be used after Clear.
std::vector<const TShaderDefineStringListObject*> TShaderDefineList::Items() const {
    std::vector<const TShaderDefineStringListObject*> items;
    for (const auto& [key, value] : FItems) items.push_back(&value);
    return items;
}

// The whole record is reset first, so nothing survives from an earlier pass line and the counts
// start at 0; the assignments after it must therefore stay behind the reset.
void TQMX_D3D12_Shader_Technique_Pass_Settings::SetPassLineDefaults(bool FirstPass) {
    *this = TQMX_D3D12_Shader_Technique_Pass_Settings();
    Render3D = FirstPass;
    Is_vs_Quad_Pass = true;
    KeepRendertargetTexAtSlot = -1;
    KeepDepthBufferTexAtSlot = -1;
    DXR_MaxPayLoadSizeInBytes = 32;
    DXR_MaxAttributeSizeInBytes = 8;
    DXR_MaxRecursionDepth = 10;
    // Zero is a real technique slot, so the zeroed arrays have to be overwritten with the none
    // index (-6) to mark their entries as unused.
    std::fill(std::begin(RT), std::end(RT), SRT_SlotIndex_None);
    std::fill(std::begin(UAV), std::end(UAV), SRT_SlotIndex_None);
    std::fill(std::begin(RTsUAVs), std::end(RTsUAVs), SRT_SlotIndex_None);
    std::fill(std::begin(RTsUAVsToSetToSRVAfterThisPass), std::end(RTsUAVsToSetToSRVAfterThisPass), SRT_SlotIndex_None);
}

namespace {

// The slot arrays are compared over their full length, not just up to their counts, so a
// difference in an unused entry also makes two passes unequal. A new member of the pass settings
// has to be added here, or changes to it go unnoticed.
bool passSettingsEqual(const TQMX_D3D12_Shader_Technique_Pass_Settings& A,
                       const TQMX_D3D12_Shader_Technique_Pass_Settings& B) {
    // A plain record without padding-dependent members but bools: compare
    // member by member through a tuple of the scalar fields and the arrays.
    auto scalars = [](const TQMX_D3D12_Shader_Technique_Pass_Settings& S) {
        return std::make_tuple(
            S.Render3D, S.RenderToFinalTarget, S.Is_vs_Quad_Pass, S.IsShadowMapPass, S.IsShadowMapPostprocessingPass,
            S.IsMotionVectorsPass, S.IsRasterizerPass, S.IsRaytracingPass, S.MultisamplingOFF, S.DepthBufferOFF,
            S.DepthBufferClearingOFF, S.DepthBufferClearingON, S.KeepRendertargetTexAtSlot, S.KeepDepthBufferTexAtSlot,
            S.DXR_MaxPayLoadSizeInBytes, S.DXR_MaxAttributeSizeInBytes, S.DXR_MaxRecursionDepth, S.CullMode.IsSet,
            S.CullMode.Mode, S.NumUAVs, S.NumRTs, S.NumRTsUAVs, S.NumRTsUAVsToSetToSRVAfterThisPass);
    };
    return scalars(A) == scalars(B) && std::equal(std::begin(A.RT), std::end(A.RT), std::begin(B.RT)) &&
           std::equal(std::begin(A.UAV), std::end(A.UAV), std::begin(B.UAV)) &&
           std::equal(std::begin(A.RTsUAVs), std::end(A.RTsUAVs), std::begin(B.RTsUAVs)) &&
           std::equal(std::begin(A.RTsUAVsToSetToSRVAfterThisPass), std::end(A.RTsUAVsToSetToSRVAfterThisPass),
                      std::begin(B.RTsUAVsToSetToSRVAfterThisPass));
}

}  // namespace

bool TQMX_D3D12_Shader_Technique_Settings::Compare(const TQMX_D3D12_Shader_Technique_Settings& A,
                                                   const TQMX_D3D12_Shader_Technique_Settings& B) {
    // Equal list sizes are a precondition of the loop below, which indexes both lists with the
    // same i.
    if (A.NumPasses != B.NumPasses || A.ShaderPassSettings.size() != B.ShaderPassSettings.size()) return false;
    for (size_t i = 0; i < A.ShaderPassSettings.size(); ++i)
        if (!passSettingsEqual(A.ShaderPassSettings[i], B.ShaderPassSettings[i])) return false;
    // The slot configurations cover just the 34 technique slots, while the index and used arrays
    // below have 36 entries with the two ping-pong slots. Scales are compared exactly, without a
    // tolerance.
    for (int i = 0; i < SRT_SlotCount_User; ++i) {
        const auto &a = A.SRT_SlotsConfig[i], &b = B.SRT_SlotsConfig[i];
        if (a.IsSet != b.IsSet || a.Format != b.Format || a.Scale != b.Scale || a.Width != b.Width ||
            a.Height != b.Height)
            return false;
    }
    // Parser error count and text take part too, so settings that agree in every render option
    // still differ when their parsing reported different errors.
    return A.NumRTsUAVs == B.NumRTsUAVs &&
           std::equal(std::begin(A.SRT_SlotsIndex), std::end(A.SRT_SlotsIndex), std::begin(B.SRT_SlotsIndex)) &&
           std::equal(std::begin(A.SRT_SlotsUsed), std::end(A.SRT_SlotsUsed), std::begin(B.SRT_SlotsUsed)) &&
           A.SRTs_Format == B.SRTs_Format && A.SRTs_Scale == B.SRTs_Scale && A.SRTs_Width == B.SRTs_Width &&
           A.SRTs_Height == B.SRTs_Height && A.ShaderHasMotionVectorPass == B.ShaderHasMotionVectorPass &&
           A.ShaderIsDXR_Exclusive == B.ShaderIsDXR_Exclusive &&
           A.ShaderNeedsDepthTexture_Actual == B.ShaderNeedsDepthTexture_Actual &&
           std::equal(std::begin(A.ShaderNeedsDepthTexture_RT), std::end(A.ShaderNeedsDepthTexture_RT),
                      std::begin(B.ShaderNeedsDepthTexture_RT)) &&
           A.CullMode.IsSet == B.CullMode.IsSet && A.CullMode.Mode == B.CullMode.Mode &&
           A.AntiAliasingMode == B.AntiAliasingMode && A.Parser_NumErrors == B.Parser_NumErrors &&
           A.Parser_ErrorString == B.Parser_ErrorString;
}

TQMX_D3D12_Shader_Technique_Settings DefaultShaderTechniqueSettings;

// Starts from a fresh record, so calling it again gives the same defaults whatever was changed in
// between.
void QMX_D3D_Renderer_ShaderManager_Initialization() {
    DefaultShaderTechniqueSettings = TQMX_D3D12_Shader_Technique_Settings();
    DefaultShaderTechniqueSettings.NumPasses = 1;
    TQMX_D3D12_Shader_Technique_Pass_Settings pass;
    pass.Render3D = true;
    pass.KeepRendertargetTexAtSlot = -1;
    pass.KeepDepthBufferTexAtSlot = -1;
    // One entry, matching the NumPasses of 1 set above.
    DefaultShaderTechniqueSettings.ShaderPassSettings = {pass};
    DefaultShaderTechniqueSettings.SRTs_Format = 87;
}

// Releases just the pass list; the other fields keep their values until the next initialization
// replaces the record.
void QMX_D3D_Renderer_ShaderManager_Finalization() { DefaultShaderTechniqueSettings.ShaderPassSettings.clear(); }
