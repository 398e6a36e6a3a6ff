#pragma once
// Shader-variable descriptions of an effect technique and small renderer
// records: wanted/used format pair, the material constant-buffer default and
// the render-target texture size description.

#include "renderer_foundation/QMX_Renderer_Math.h"

#include <QString>

#include <cstddef>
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

// The 552-byte material constant record as the shaders read it (one record
// per material of a 3D model). Its seventeen data sets, in this order:
// Ambient, Diffuse, Specular, Emissive, Shininess, Opacity, Displacement,
// Lightmap, Reflection, Height, Normals, then the PBR ones BaseColor,
// NormalCamera, EmissionColor, Metalness, DiffuseRoughness, AmbientOcclusion.
constexpr int QMX_MaterialDataSetCount = 17;
struct TQMX_Renderer_ConstantBuffer_Material {
    TD3DCOLORVALUE cMaterial_Color[11];     // Ambient ... Normals
    TD3DCOLORVALUE cMaterial_PBR_Color[6];  // BaseColor ... AmbientOcclusion
    TD3DCOLORVALUE cMaterial_GLTF_PBRSPECULARGLOSSINESS;
    TD3DCOLORVALUE cMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_FACTOR;
    int32_t iMaterial_TexIndex[QMX_MaterialDataSetCount];  // data-set order
    float fMaterial_Offset[QMX_MaterialDataSetCount];      // data-set order
    float fMaterial_PBR_METALLICROUGHNESS_METALLIC_FACTOR;
    float fMaterial_PBR_METALLICROUGHNESS_ROUGHNESS_FACTOR;
    int32_t iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE;
    int32_t iMaterial_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE;
    float fMaterial_GLTF_PBRSPECULARGLOSSINESS_GLOSSINESS_FACTOR;
    int32_t iMaterial_GLTF_ALPHAMODE;
    float fMaterial_GLTF_ALPHACUTOFF;
    int32_t iMaterial_GLTF_TEXTURE_TEXCOORD_BASE;
    int32_t iMaterial_GLTF_MAPPINGNAME_BASE;
    int32_t iMaterial_GLTF_MAPPINGID_BASE;
    int32_t iMaterial_GLTF_MAPPINGFILTER_MAG_BASE;
    int32_t iMaterial_GLTF_MAPPINGFILTER_MIN_BASE;
    float fMaterial_GLTF_SCALE_BASE;
    float fMaterial_GLTF_STRENGTH_BASE;
    int32_t bMaterial_GLTF_UNLIT;
    int32_t bMaterial_TWOSIDED;
    int32_t bMaterial_ENABLE_WIREFRAME;
    int32_t iMaterial_SHADING_MODEL;
    int32_t iMaterial_BLEND_FUNC;
    float fMaterial_OPACITY;
    float fMaterial_BUMPSCALING;
    float fMaterial_SHININESS;
    float fMaterial_REFLECTIVITY;
    float fMaterial_SHININESS_STRENGTH;
    float fMaterial_REFRACTI;
    int32_t Dummy1, Dummy2, Dummy3;

    // Everything 0, every texture index (the data sets' and the two glTF
    // ones) -1.
    void SetToDefault();
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Material) == 552);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, cMaterial_PBR_Color) == 176);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, cMaterial_GLTF_PBRSPECULARGLOSSINESS) == 272);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, iMaterial_TexIndex) == 304);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, fMaterial_Offset) == 372);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, fMaterial_PBR_METALLICROUGHNESS_METALLIC_FACTOR) == 440);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, iMaterial_GLTF_TEXTURE_TEXCOORD_BASE) == 468);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, bMaterial_GLTF_UNLIT) == 496);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, iMaterial_SHADING_MODEL) == 508);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Material, Dummy1) == 540);
using TQMX_Renderer_ConstantBuffer_MaterialArray = std::vector<TQMX_Renderer_ConstantBuffer_Material>;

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
