#pragma once
// Shader-variable descriptions of an effect technique and small renderer
// records: wanted/used format pair, the material constant-buffer default and
// the render-target texture size description.

#include "renderer/foundation/QMX_Renderer_Math.h"

#include <QString>

#include <cstdint>
#include <vector>

// Number of a shader variable, 0..49; -1 (stored as 255) is no variable.
using TQMX_ShaderVarID = int8_t;
constexpr int QMX_ShaderVarCount = 50;

struct TQMX_ShaderVarDescr {
    QString NameWithDefine;
    QString Name;
    QString VarDescription;
    QString ValueDescription[4];
    TQMX_ShaderVarType VarType = svtVector;
    TQMX_ShaderVarID VarID = 0;
    TQMX_Value4 BaseValue;
    bool BaseValueSet = false;

    // Clears everything but NameWithDefine.
    void Reset();
    // The user's description of component Index (0..3), else (unless
    // UserSetValueDescriptionONLY) its base name X/Y/Z/W or R/G/B/A; ": " is
    // appended to a non-empty text unless BaseDescriptionONLY.
    QString ValueBaseDescription(int Index, bool UserSetValueDescriptionONLY, bool BaseDescriptionONLY) const;
    QString Description(bool IncludeVarDescription, bool IncludeValueDescriptions,
                        bool AddValueBaseNameIfNoValueDescription, bool OnlyAddStrIfNotEmpty, const QString& Str_Before,
                        const QString& Str_Between, const QString& Str_Behind) const;
};

// The descriptions of one effect; SVDescr[0] is variable -1, SVDescr[i + 1] variable i.
struct TQMX_ShaderVarDescriptions {
    QString ShaderFile;
    QString ShaderFileName;
    QString ShaderTechnique;
    TQMX_ShaderVarDescr SVDescr[QMX_ShaderVarCount + 1];

    TQMX_ShaderVarDescr& Var(TQMX_ShaderVarID ID) { return SVDescr[ID + 1]; }
    // The three texts empty and Reset on variables 0..49 (the entry of -1 stays).
    void Reset();
};

struct TQMX_ShaderVarDescriptionsOfTechnique {
    QString ShaderFile;
    QString ShaderFileName;
    QString ShaderTechnique;
    QString ItemsErrors;
    std::vector<TQMX_ShaderVarDescr> Items;

    void Reset();
    QString GetItemsErrors() const;
};

struct TQMX_Renderer_DXGI_Format_Config {
    int32_t Wanted = 0;
    int32_t Used = 0;
    void Init(int32_t Format) { Wanted = Used = Format; }
    int32_t WantedToUsed() { return Used = Wanted; }
};

// The material constant buffer as the shaders read it (552 bytes).
struct TQMX_Renderer_ConstantBuffer_Material {
    // Texture indexes, -1 = no texture.
    enum TTexIndex {
        iMaterial_TexIndex_Ambient,
        iMaterial_TexIndex_Diffuse,
        iMaterial_TexIndex_Specular,
        iMaterial_TexIndex_SpecularPower,
        iMaterial_TexIndex_Emissive,
        iMaterial_TexIndex_Normal,
        iMaterial_TexIndex_Height,
        iMaterial_TexIndex_Opacity,
        iMaterial_TexIndex_Displacement,
        iMaterial_TexIndex_Lightmap,
        iMaterial_TexIndex_Reflection,
        iMaterial_PBR_TexIndex_BaseColor,
        iMaterial_PBR_TexIndex_NormalCamera,
        iMaterial_PBR_TexIndex_EmissionColor,
        iMaterial_PBR_TexIndex_Metalness,
        iMaterial_PBR_TexIndex_DiffuseRoughness,
        iMaterial_PBR_TexIndex_AmbientOcclusion,
        iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE,
        iMaterial_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE,
        TexIndexCount
    };
    TD3DCOLORVALUE Colors[8];         // ambient, diffuse, specular, emissive, ... (128 bytes)
    int32_t TexIndex[TexIndexCount];  // 76 bytes
    float OffsetsAndFactors[87];      // 348 bytes

    // Everything 0, every texture index -1.
    void SetToDefault();
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Material) == 552);

enum TQMX_RendertargettextureSizeType : int32_t {
    rttstManual,
    rttstOfBackBuffer,
    rttstOfImage,
    rttstOfMask0,
    rttstOfMask1
};

struct TQMX_RendertargettextureData {
    TQMX_RendertargettextureSizeType SizeType = rttstOfBackBuffer;
    int32_t SizeX = 0;
    int32_t SizeY = 0;
    float Scale = 1.0f;
    int32_t Format = 0;
    // Byte-for-byte equality.
    static bool Compare(const TQMX_RendertargettextureData& D1, const TQMX_RendertargettextureData& D2);
};
