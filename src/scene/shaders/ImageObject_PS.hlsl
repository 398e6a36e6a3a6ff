// The tile's texture weighted by the object's colour and by each mask
// level's brightness times its alpha (black or transparent mask pixels cut
// the picture), written premultiplied: the set-parameters record's default
// blend adds it over what the head holds with one minus its alpha.
#include "ImageObject.hlsli"

// The tile and mask levels 1 and 2: one table of three ranges.
Texture2D Source : register(t0);
Texture2D Mask1 : register(t1);
Texture2D Mask2 : register(t2);
SamplerState LinearClamp : register(s0);

float MaskCoverage(Texture2D Mask, float2 Tex) {
    const float4 m = Mask.Sample(LinearClamp, Tex);
    return dot(m.rgb, float3(0.299, 0.587, 0.114)) * m.a;
}

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0, float2 MaskTex : TEXCOORD1) : SV_Target {
    float4 c = Source.Sample(LinearClamp, Tex) * ImageObject.cColor;
    if (ImageObject.iMaskUsed.x != 0) c.a *= MaskCoverage(Mask1, MaskTex);
    if (ImageObject.iMaskUsed.y != 0) c.a *= MaskCoverage(Mask2, MaskTex);
    return float4(c.rgb * c.a, c.a);
}
