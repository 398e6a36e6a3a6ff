#pragma once
// The image object's enhanced constant buffer: what an effect file's shaders
// read beside the root constants (16-byte rows as a constant buffer packs
// them; 4912 bytes, the size of the object's buffer ring).

#include <cstddef>
#include <cstdint>

struct TMirevo_CompleteObjectDeviceStatus;

// The root constants of a draw through the technique's passes (root
// parameter 0, 22 values, pushed).
struct TQMX_Renderer_ConstantBuffer_Object_RootSig {
    int32_t iShaderPassNr = 0;
    int32_t iTexIndex_Image = -1;
    int32_t iTexIndex_RenderTarget_PassBefore = -1;
    int32_t iTexIndex_RenderTargetDepth_PassBefore = -1;
    int32_t iTexIndex_RenderTargetDepth_Slot[4] = {-1, -1, -1, -1};
    int32_t iDXR_UAVIndex_Output = -1;
    int32_t iDXR_UAVIndex_Depth = -1;
    int32_t iDXR_UAVIndex_MV = -1;
    uint32_t iRenderFrameNr = 0;
    float cObjColor[4] = {1, 1, 1, 1};
    // A viewport: top-left x, y, width, height, min and max depth.
    float sViewport[6] = {0, 0, 0, 0, 0, 1};
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Object_RootSig) == 88);

// Views of the object's texture table the technique's shaders see (t2..).
constexpr uint32_t QMX_ImageObjectTechniqueTextures = 64;

struct TQMX_Renderer_ConstantBuffer_Object_CameraData {
    float vWorldCameraPosition[4];
    float vWorldCameraViewDirection[4];
    float f2WorldCameraPlanes[2];
    float Spare[2];
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Object_CameraData) == 48);

// One texture stage: 0..2 the image and the mask levels, 3..9 shader masks.
struct TQMX_Renderer_ConstantBuffer_Object_TexCfg {
    float mTexCoords[16];     // fitted to the object's mask 1:1 factors
    float mTexCoordsSRT[16];  // fitted to the shader render target's aspect
    float Position[2];
    float Scale[2];
    float Rotation;  // degrees
    float AspectRatio;
    int32_t SRVIndex;     // -1: none
    int32_t TexCoordGen;  // 1 camera-space normal, 2 position, 3 reflection vector, else 0
    int32_t ColorOp;
    int32_t AddressU;
    int32_t AddressV;
    int32_t OneChannel;    // the texture has one 8-bit channel
    uint8_t Reserved[32];  // the shaders' own
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Object_TexCfg) == 208);

struct TQMX_Renderer_ConstantBuffer_Object_Enhanced {
    float mDXRViewIT[16];
    float mDXRProjectionIT[16];
    uint8_t sMatrixes_Additional[784];  // the matrices buffer of the connected scene's object
    TQMX_Renderer_ConstantBuffer_Object_CameraData sCameraData;
    TQMX_Renderer_ConstantBuffer_Object_CameraData sCameraData_Additional;
    TQMX_Renderer_ConstantBuffer_Object_TexCfg sTexCfg[10];
    int32_t bCurvilinearProjection;
    int32_t bSpecular;
    float v2Tex0UsagePixels[2];
    float v2Tex0UsageFactor[2];
    float v2Tex0UsagePerPixelFactor[2];
    float v2Tex0ScalingFactor[2];
    float fSpecularPower;
    float fShaderRendertarget_AspectRatio;
    float cAmbientColor[4];
    float cDiffuseColor[4];
    float cSpecularColor[4];
    float fShaderRendertarget_Height;
    float fShaderRendertarget_Width;
    float fLiveClockPositionS_Cos;
    float fLiveClockPositionS_Sin;
    float fLiveClockPositionS_ZeroToOne;
    float fLiveClockPositionS;
    float fInCommandPositionS_StartPos;
    float fInCommandPositionS_EndPos;
    float fInCommandPositionS;
    float fProjectLength;
    int32_t iTexIndex_Mask1;
    int32_t iTexIndex_Mask2;
    int32_t iTexIndex_Depth_Image;
    int32_t iTexIndex_Depth_Mask1;
    int32_t iTexIndex_Depth_Mask2;
    int32_t iNumTextures;
    float SV[50][4];  // the shader variables
    float mVREyeToHead[16];
    float mVREyeToHeadI[16];
    float mMotionVectorWorldViewProjPrev[16];
    float mMotionVectorWorldViewProj[16];
    float fMotionVectorData[4];
    int32_t iObjectAddress;
    int32_t iObjectState;
    int32_t iNumLights;  // the lit entries of the lights buffer
    int32_t Spare;
    int32_t iTexIndex_SRT[36];
    int32_t iUAVIndex_SRT[36];
    uint8_t Reserved[288];
};
static_assert(sizeof(TQMX_Renderer_ConstantBuffer_Object_Enhanced) == 4912);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Object_Enhanced, SV) % 16 == 0);
static_assert(offsetof(TQMX_Renderer_ConstantBuffer_Object_Enhanced, sTexCfg) % 16 == 0);

// The factors that fit a texture of AspectRatio into the limits (LimitX,
// LimitY): (ratio, 1) for a wide texture, else (1, 1 / ratio), lowered
// proportionally where they exceed a limit. A ratio of 0 or less counts as 1.
void QMX_FitAspectFactors(float& X, float& Y, float LimitX, float LimitY, float AspectRatio);

// A texture stage's texture-coordinate matrix (row by row, row vectors):
// about the texture's centre, scaled by (ScaleX, ScaleY), moved by
// (-OffsetX, OffsetY), turned by Rotation (radians) and scaled by
// (1 / InvScaleX, 1 / InvScaleY). False, with the identity, when an inverse
// scale is 0.
bool QMX_TextureTransformMatrix(float (&M)[16], float Rotation, float OffsetX, float OffsetY, float InvScaleX,
                                float InvScaleY, float ScaleX, float ScaleY);
