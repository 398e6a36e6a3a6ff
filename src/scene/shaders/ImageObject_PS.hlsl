// The tile's texture weighted by the object's colour.
#include "ImageObject.hlsli"

Texture2D Source : register(t0);
SamplerState LinearClamp : register(s0);

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0) : SV_Target {
    return Source.Sample(LinearClamp, Tex) * ImageObject.cColor;
}
