// What the scene objects' effect files see of an object's draw: the 22 root
// constants (root parameter 0, pushed), the object's matrices at b1, the
// head of its enhanced constants at b2, its textures from t2 (indexed by
// the constants), its samplers from s0 (one per texture stage, as the
// set-parameters record describes them) and the unordered-access views of
// its shader render targets from u0 (by render target; only those a pass
// names in its UAV list hold a view while it draws).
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

// A view of the texture table (transparent black outside it). Each place
// is sampled with its own literal index: a descriptor index computed at run
// time sampled at wrong coordinates on the CPU driver.
float4 ObjectTexture(int Index, float2 Tex) {
    switch (Index) {
        case 0: return ObjectTextures[0].Sample(ObjectSampler, Tex);
        case 1: return ObjectTextures[1].Sample(ObjectSampler, Tex);
        case 2: return ObjectTextures[2].Sample(ObjectSampler, Tex);
        case 3: return ObjectTextures[3].Sample(ObjectSampler, Tex);
        case 4: return ObjectTextures[4].Sample(ObjectSampler, Tex);
        case 5: return ObjectTextures[5].Sample(ObjectSampler, Tex);
        case 6: return ObjectTextures[6].Sample(ObjectSampler, Tex);
        case 7: return ObjectTextures[7].Sample(ObjectSampler, Tex);
        case 8: return ObjectTextures[8].Sample(ObjectSampler, Tex);
        case 9: return ObjectTextures[9].Sample(ObjectSampler, Tex);
        case 10: return ObjectTextures[10].Sample(ObjectSampler, Tex);
        case 11: return ObjectTextures[11].Sample(ObjectSampler, Tex);
        case 12: return ObjectTextures[12].Sample(ObjectSampler, Tex);
        case 13: return ObjectTextures[13].Sample(ObjectSampler, Tex);
        case 14: return ObjectTextures[14].Sample(ObjectSampler, Tex);
        case 15: return ObjectTextures[15].Sample(ObjectSampler, Tex);
        case 16: return ObjectTextures[16].Sample(ObjectSampler, Tex);
        case 17: return ObjectTextures[17].Sample(ObjectSampler, Tex);
        case 18: return ObjectTextures[18].Sample(ObjectSampler, Tex);
        case 19: return ObjectTextures[19].Sample(ObjectSampler, Tex);
        case 20: return ObjectTextures[20].Sample(ObjectSampler, Tex);
        case 21: return ObjectTextures[21].Sample(ObjectSampler, Tex);
        case 22: return ObjectTextures[22].Sample(ObjectSampler, Tex);
        case 23: return ObjectTextures[23].Sample(ObjectSampler, Tex);
        case 24: return ObjectTextures[24].Sample(ObjectSampler, Tex);
        case 25: return ObjectTextures[25].Sample(ObjectSampler, Tex);
        case 26: return ObjectTextures[26].Sample(ObjectSampler, Tex);
        case 27: return ObjectTextures[27].Sample(ObjectSampler, Tex);
        case 28: return ObjectTextures[28].Sample(ObjectSampler, Tex);
        case 29: return ObjectTextures[29].Sample(ObjectSampler, Tex);
        case 30: return ObjectTextures[30].Sample(ObjectSampler, Tex);
        case 31: return ObjectTextures[31].Sample(ObjectSampler, Tex);
        case 32: return ObjectTextures[32].Sample(ObjectSampler, Tex);
        case 33: return ObjectTextures[33].Sample(ObjectSampler, Tex);
        case 34: return ObjectTextures[34].Sample(ObjectSampler, Tex);
        case 35: return ObjectTextures[35].Sample(ObjectSampler, Tex);
        case 36: return ObjectTextures[36].Sample(ObjectSampler, Tex);
        case 37: return ObjectTextures[37].Sample(ObjectSampler, Tex);
        case 38: return ObjectTextures[38].Sample(ObjectSampler, Tex);
        case 39: return ObjectTextures[39].Sample(ObjectSampler, Tex);
        case 40: return ObjectTextures[40].Sample(ObjectSampler, Tex);
        case 41: return ObjectTextures[41].Sample(ObjectSampler, Tex);
        case 42: return ObjectTextures[42].Sample(ObjectSampler, Tex);
        case 43: return ObjectTextures[43].Sample(ObjectSampler, Tex);
        case 44: return ObjectTextures[44].Sample(ObjectSampler, Tex);
        case 45: return ObjectTextures[45].Sample(ObjectSampler, Tex);
        case 46: return ObjectTextures[46].Sample(ObjectSampler, Tex);
        case 47: return ObjectTextures[47].Sample(ObjectSampler, Tex);
        case 48: return ObjectTextures[48].Sample(ObjectSampler, Tex);
        case 49: return ObjectTextures[49].Sample(ObjectSampler, Tex);
        case 50: return ObjectTextures[50].Sample(ObjectSampler, Tex);
        case 51: return ObjectTextures[51].Sample(ObjectSampler, Tex);
        case 52: return ObjectTextures[52].Sample(ObjectSampler, Tex);
        case 53: return ObjectTextures[53].Sample(ObjectSampler, Tex);
        case 54: return ObjectTextures[54].Sample(ObjectSampler, Tex);
        case 55: return ObjectTextures[55].Sample(ObjectSampler, Tex);
        case 56: return ObjectTextures[56].Sample(ObjectSampler, Tex);
        case 57: return ObjectTextures[57].Sample(ObjectSampler, Tex);
        case 58: return ObjectTextures[58].Sample(ObjectSampler, Tex);
        case 59: return ObjectTextures[59].Sample(ObjectSampler, Tex);
        case 60: return ObjectTextures[60].Sample(ObjectSampler, Tex);
        case 61: return ObjectTextures[61].Sample(ObjectSampler, Tex);
        case 62: return ObjectTextures[62].Sample(ObjectSampler, Tex);
        case 63: return ObjectTextures[63].Sample(ObjectSampler, Tex);
        default: return float4(0, 0, 0, 0);
    }
}

// Mask level 1 or 2's brightness times its alpha (1 without a mask; the
// levels sit at their own numbers in the texture table).
float ObjectMaskCoverage(int Level, int Index, float2 Tex) {
    if (Index < 0) return 1.0;
    const float4 m = ObjectTexture(Level, Tex);
    return dot(m.rgb, float3(0.299, 0.587, 0.114)) * m.a;
}

#endif
