// The default techniques of scene objects: images on the 2D quad and 3D
// objects. Root constants at b0; the object's matrices at b1; the
// object's textures from t2 with a sampler at s0.
#include "mirevo_Basics.hlsli"

Texture2D ImageTexture : register(t2);
SamplerState ImageSampler : register(s0);

// --- an image: its texture on the quad, weighted by cColor
float4 PS_Default_Image(TPixel2D In) : SV_Target {
    return ImageTexture.Sample(ImageSampler, FlippedTex(In.Tex)) * Basics.cColor;
}

// --- a 3D object: its first texture, lit from the viewer
cbuffer TObjectMatrixes : register(b1) {
    float4x4 mWorld;
    float4x4 mView;
    float4x4 mProjection;
};
struct TObjectVertex {
    float3 Pos : POSITION;
    float3 Normal : NORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    int Material : MATERIAL_INDEX;
};
struct TObjectPixel {
    float4 Pos : SV_Position;
    float3 Normal : NORMAL;
    float2 Tex : TEXCOORD0;
};
TObjectPixel VS_Object(TObjectVertex In) {
    TObjectPixel Out;
    const float4 world = mul(float4(In.Pos, 1.0), mWorld);
    Out.Pos = mul(mul(world, mView), mProjection);
    Out.Normal = normalize(mul(In.Normal, (float3x3)mWorld));
    Out.Tex = In.Tex0;
    return Out;
}
float4 PS_Object(TObjectPixel In) : SV_Target {
    const float light = saturate(abs(In.Normal.z) * 0.75 + 0.25);
    float4 c = ImageTexture.Sample(ImageSampler, In.Tex) * Basics.cColor;
    c.rgb *= light;
    return c;
}
