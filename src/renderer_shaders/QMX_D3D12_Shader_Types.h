#pragma once
// Records of the shader system shared by the effect-file reader, the
// technique and pass settings, the shader-variable readers and the shader
// manager: function and pass types with their name tables, technique and
// pass descriptions read from an effect file, the define list entries and
// the settings record of a technique.

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// E_PENDING is the renderer foundation's (QMX_D3D_Renderer_Helpers.h).

enum TQMX_D3D12_ShaderFunctionType : int32_t {
    sft_NULL,
    sft_VertexShader,
    sft_PixelShader,
    sft_DomainShader,
    sft_HullShader,
    sft_GeometryShader,
    sft_ComputeShader,
    sft_DXR_RayGenShader,
    sft_DXR_MissShader,
    sft_DXR_HitAnyShader,
    sft_DXR_HitClosestShader,
    sft_DXR_HitIntersectionShader
};
constexpr int QMX_ShaderFunctionTypeCount = 12;

enum TQMX_D3D12_ShaderPass_Type : int32_t { spt_NULL, spt_Graphics, spt_Compute, spt_DXR };
// TQMX_D3D12_Shader_Type and its set (bit 1 << type) are the renderer
// foundation's (QMX_D3D_Renderer_Helpers.h).

// Long names ("NULLShader", "VertexShader", ...), short names ("", "VS",
// ...), the statement keywords of an effect file ("", "VertexShader", ...,
// "IntersectionHitShader"), the pass type of each function type.
QString ShaderFunctionTypeName(TQMX_D3D12_ShaderFunctionType Type);
QString ShaderFunctionTypeShortName(TQMX_D3D12_ShaderFunctionType Type);
QString ShaderFunctionStatementKeyword(TQMX_D3D12_ShaderFunctionType Type);
TQMX_D3D12_ShaderPass_Type ShaderFunctionPassType(TQMX_D3D12_ShaderFunctionType Type);
// "spt_NULL" ... "spt_DXR"; "st_NULL" ... "st_DXR"; "2D" / "3D".
QString ShaderPassTypeName(TQMX_D3D12_ShaderPass_Type Type);
QString ShaderTypeName(TQMX_D3D12_Shader_Type Type);
QString ShaderPassDimensionName(bool Render3D);

struct TQMX_D3D12_Shader_TechniqueDescription {
    QString Name;
    QString Description;  // the reader leaves it empty
    int32_t LineNrTechnique_Begin = 0;
    int32_t LineNrTechnique_End = 0;
};
struct TQMX_D3D12_Shader_TechniqueDescription_Array {
    std::vector<TQMX_D3D12_Shader_TechniqueDescription> Items;
};

struct TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings {
    QString ShaderFunctionTarget;
    QString ShaderFunctionName;
    TQMX_D3D12_ShaderFunctionType ShaderFunctionType = sft_NULL;
};

struct TQMX_D3D12_Shader_Technique_Pass_Data {
    QString PassName;
    int32_t PassNr = 0;
    int32_t LineNrPass_Begin = 0;
    int32_t LineNrPass_End = 0;
    TQMX_D3D12_ShaderPass_Type ShaderPassType = spt_NULL;
    std::vector<TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings> ShaderPassFunctions;

    // Appends an entry; the pointer stays valid until the next append.
    TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings* AddShaderFunction(
        TQMX_D3D12_ShaderFunctionType ShaderFunctionType, const QString& ShaderFunctionTarget,
        const QString& ShaderFunctionName);
    // The first entry of a type; false (pSTPSFS untouched) when there is none.
    bool GetShaderFunction(TQMX_D3D12_ShaderFunctionType ShaderFunctionType,
                           TQMX_D3D12_Shader_Technique_Pass_ShaderFunctionSettings*& pSTPSFS);
};
struct TQMX_D3D12_Shader_Technique_Pass_Data_Array {
    std::vector<TQMX_D3D12_Shader_Technique_Pass_Data> Items;
};

// One #define line of an include file.
struct TShaderDefineStringListObject {
    QString DefineName;
    QString DefineContent;
    QString DefineLine;
    QString DefineFile;
    int32_t DefineLineNr = 0;
};

// The define list: sorted by name without case, duplicates accepted; a look-up
// by name finds the definition read last.
class TShaderDefineList {
public:
    void Add(const TShaderDefineStringListObject& Define);
    const TShaderDefineStringListObject* Find(const QString& Name) const;
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }
    // Every definition, sorted by name (without case), in reading order within a name.
    std::vector<const TShaderDefineStringListObject*> Items() const;

private:
    std::multimap<QString, TShaderDefineStringListObject> FItems;  // key: upper-case name
};

// ---------------------------------------------------------------------------
// Technique and pass settings

// Shader render-target slots: 0..33 technique slots, 34 and 35 the automatic
// ping-pong slots, the special slots below, -6 (or less) none.
constexpr int32_t SRT_SlotCount_User = 34;
constexpr int32_t SRT_SlotCount_All = 36;
constexpr int32_t SRT_SlotIndex_FinalRT = -1;
constexpr int32_t SRT_SlotIndex_MotionVectors = -2;
constexpr int32_t SRT_SlotIndex_ImageRT = -3;
constexpr int32_t SRT_SlotIndex_Mask1RT = -4;
constexpr int32_t SRT_SlotIndex_Mask2RT = -5;
constexpr int32_t SRT_SlotIndex_None = -6;
constexpr int32_t QMX_Shader_MaxRTs = 8;

// D3D12 cull modes.
constexpr int32_t D3D12_CULL_MODE_NONE = 1;
constexpr int32_t D3D12_CULL_MODE_FRONT = 2;
constexpr int32_t D3D12_CULL_MODE_BACK = 3;

struct TQMX_D3D12_Shader_CullMode {
    bool IsSet = false;
    int32_t Mode = 0;
};

enum TQMX_Renderer_AntialiasingMainType : int32_t { amt_None, amt_MSAA, amt_DLSS };

struct TQMX_D3D12_Shader_Technique_Pass_Settings {
    bool Render3D = false;
    bool RenderToFinalTarget = false;
    bool Is_vs_Quad_Pass = false;
    bool IsShadowMapPass = false;
    bool IsShadowMapPostprocessingPass = false;
    bool IsMotionVectorsPass = false;
    bool IsRasterizerPass = false;
    bool IsRaytracingPass = false;
    bool MultisamplingOFF = false;
    bool DepthBufferOFF = false;
    bool DepthBufferClearingOFF = false;
    bool DepthBufferClearingON = false;
    int32_t KeepRendertargetTexAtSlot = 0;
    int32_t KeepDepthBufferTexAtSlot = 0;
    uint32_t DXR_MaxPayLoadSizeInBytes = 0;
    uint32_t DXR_MaxAttributeSizeInBytes = 0;
    uint32_t DXR_MaxRecursionDepth = 0;
    TQMX_D3D12_Shader_CullMode CullMode;
    int32_t NumUAVs = 0;
    int32_t NumRTs = 0;
    int32_t NumRTsUAVs = 0;
    int32_t NumRTsUAVsToSetToSRVAfterThisPass = 0;
    int32_t RT[QMX_Shader_MaxRTs] = {};
    int32_t UAV[SRT_SlotCount_User] = {};
    int32_t RTsUAVs[SRT_SlotCount_All] = {};
    int32_t RTsUAVsToSetToSRVAfterThisPass[SRT_SlotCount_All] = {};

    // The values a pass line starts with (Render3D only for the first pass).
    void SetPassLineDefaults(bool FirstPass);
};

struct TQMX_D3D12_Shader_SRT_SlotConfig {
    bool IsSet = false;
    DXGI_FORMAT Format = 0;
    float Scale = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

struct TQMX_D3D12_Shader_Technique_Settings {
    int32_t NumPasses = 0;
    std::vector<TQMX_D3D12_Shader_Technique_Pass_Settings> ShaderPassSettings;
    int32_t NumRTsUAVs = 0;
    int32_t SRT_SlotsIndex[SRT_SlotCount_All] = {};
    int32_t SRT_SlotsUsed[SRT_SlotCount_All] = {};
    TQMX_D3D12_Shader_SRT_SlotConfig SRT_SlotsConfig[SRT_SlotCount_User];
    DXGI_FORMAT SRTs_Format = 87;  // B8G8R8A8_UNORM
    float SRTs_Scale = 0;
    int32_t SRTs_Width = 0;
    int32_t SRTs_Height = 0;
    bool ShaderHasMotionVectorPass = false;
    bool ShaderIsDXR_Exclusive = false;
    bool ShaderNeedsDepthTexture_Actual = false;
    bool ShaderNeedsDepthTexture_RT[3] = {};
    TQMX_D3D12_Shader_CullMode CullMode{false, D3D12_CULL_MODE_NONE};
    TQMX_Renderer_AntialiasingMainType AntiAliasingMode = amt_None;
    int32_t Parser_NumErrors = 0;
    QString Parser_ErrorString;

    // Field by field (the pass settings entry by entry, the texts by value).
    static bool Compare(const TQMX_D3D12_Shader_Technique_Settings& A, const TQMX_D3D12_Shader_Technique_Settings& B);
    QString GetParserErrorString() const { return Parser_ErrorString; }
};

// Copied to callers when a technique is not found: one 3D pass, both keep
// slots -1, format B8G8R8A8_UNORM. Filled by the unit's start-up
// (QMX_D3D_Renderer_ShaderManager_Initialization), emptied by its stop.
extern TQMX_D3D12_Shader_Technique_Settings DefaultShaderTechniqueSettings;
void QMX_D3D_Renderer_ShaderManager_Initialization();
void QMX_D3D_Renderer_ShaderManager_Finalization();
