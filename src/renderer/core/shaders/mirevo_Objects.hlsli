// What the scene objects' effect files see of an object's draw: the 22 root
// constants (root parameter 0, pushed), the object's matrices at b1, the
// head of its enhanced constants at b2, its textures from t2 (indexed by
// the constants) and its samplers from s0.
#ifndef MIREVO_OBJECTS_HLSLI
#define MIREVO_OBJECTS_HLSLI

struct TObjectRootConstants {
    int iShaderPassNr;
    int iTexIndex_Image;
    int iTexIndex_RenderTarget_PassBefore;
    int iTexIndex_RenderTargetDepth_PassBefore;
    int4 iTexIndex_RenderTargetDepth_Slot;
    int iDXR_UAVIndex_Output;
    int iDXR_UAVIndex_Depth;
    int iDXR_UAVIndex_MV;
    uint iRenderFrameNr;
    float4 cObjColor;
    float4 sViewportRect;  // TopLeftX, TopLeftY, Width, Height
    float2 sViewportDepth;
};
[[vk::push_constant]] ConstantBuffer<TObjectRootConstants> Obj;

// Row vectors ("IT" = inverse transposed).
cbuffer TObjectMatrixes : register(b1) {
    row_major float4x4 mWorld;
    row_major float4x4 mWorldIT;
    row_major float4x4 mView;
    row_major float4x4 mViewIT;
    row_major float4x4 mProjection;
    row_major float4x4 mProjectionIT;
    row_major float4x4 mViewProj;
    row_major float4x4 mViewProjIT;
    row_major float4x4 mWorldView;
    row_major float4x4 mWorldViewIT;
    row_major float4x4 mWorldViewProj;
    row_major float4x4 mWorldViewProjIT;
    uint4 iGeometry;
};

// The enhanced constants up to the mask levels' texture indexes (-1: none).
cbuffer TObjectEnhanced : register(b2) {
    float4 Enhanced_Head[201];
    float2 Enhanced_Tex0ScalingFactor;
    int iTexIndex_Mask1;
    int iTexIndex_Mask2;
};

#define MIREVO_OBJECT_TEXTURES 64
Texture2D ObjectTextures[MIREVO_OBJECT_TEXTURES] : register(t2);
SamplerState ObjectSampler : register(s0);

// The object's vertex (76 bytes) and what its 3D passes hand on.
struct TObjectVertex {
    float3 Pos : POSITION;
    float3 Normal : NORMAL;
    float3 Tangent : TANGENT;
    float3 Binormal : BINORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    int Material : MATERIAL_INDEX;
};
struct TObjectPixel {
    float4 Pos : SV_Position;
    float3 Normal : NORMAL;
    float2 Tex : TEXCOORD0;
    float2 MaskTex : TEXCOORD1;
};

TObjectPixel VS_ObjectMesh(TObjectVertex In) {
    TObjectPixel Out;
    Out.Pos = mul(float4(In.Pos, 1.0), mWorldViewProj);
    Out.Normal = normalize(mul(In.Normal, (float3x3)mWorld));
    Out.Tex = In.Tex0;
    Out.MaskTex = In.Tex1;
    return Out;
}

float4 ObjectTexture(int Index, float2 Tex) {
    if (Index < 0 || Index >= MIREVO_OBJECT_TEXTURES) return float4(0, 0, 0, 0);
    return ObjectTextures[Index].Sample(ObjectSampler, Tex);
}

// Mask level 1 or 2's brightness times its alpha (1 without a mask). The
// levels sit at their own numbers in the texture table; the table is
// indexed by those, not by the constant buffer's entries (indexes read from
// a constant buffer picked the first view on the CPU driver).
float ObjectMaskCoverage(int Level, int Index, float2 Tex) {
    if (Index < 0) return 1.0;
    const float4 m = Level == 1 ? ObjectTextures[1].Sample(ObjectSampler, Tex) : ObjectTextures[2].Sample(ObjectSampler, Tex);
    return dot(m.rgb, float3(0.299, 0.587, 0.114)) * m.a;
}

#endif
