// The default techniques of scene objects, on the objects' root signature
// (mirevo_Objects.hlsli).
#include "mirevo_Objects.hlsli"

// --- an image: its tile weighted by the object's colour and by each mask
// level's brightness times its alpha, written premultiplied (the default
// blend adds it over the target with one minus its alpha)
float4 PS_Default_Image(TObjectPixel In) : SV_Target {
    float4 c = ObjectTexture(Obj.iTexIndex_Image, In.Tex) * Obj.cObjColor;
    c.a *= ObjectMaskCoverage(1, iTexIndex_Mask1, In.MaskTex);
    c.a *= ObjectMaskCoverage(2, iTexIndex_Mask2, In.MaskTex);
    return float4(c.rgb * c.a, c.a);
}

// --- a 3D object (52-byte vertices): its first texture, lit from the viewer
struct TObjectVertexN {
    float3 Pos : POSITION;
    float3 Normal : NORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    int Material : MATERIAL_INDEX;
};
TObjectPixel VS_Object(TObjectVertexN In) {
    TObjectPixel Out;
    Out.Pos = mul(float4(In.Pos, 1.0), mWorldViewProj);
    Out.Normal = normalize(mul(In.Normal, (float3x3)mWorld));
    Out.Tex = In.Tex0;
    Out.MaskTex = In.Tex1;
    return Out;
}
float4 PS_Object(TObjectPixel In) : SV_Target {
    const float light = saturate(abs(In.Normal.z) * 0.75 + 0.25);
    float4 c = ObjectTexture(Obj.iTexIndex_Image, In.Tex) * Obj.cObjColor;
    c.rgb *= light;
    return c;
}
