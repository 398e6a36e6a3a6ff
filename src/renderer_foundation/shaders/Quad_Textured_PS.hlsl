// A texture copied onto the target, weighted by the blend-factor colour;
// bFlipImage turns it upside down.
#include "Basics.hlsli"

Texture2D Source : register(t0);
SamplerState LinearClamp : register(s0);

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0) : SV_Target {
    if (Basics.bFlipImage != 0) Tex.y = 1.0 - Tex.y;
    return Source.Sample(LinearClamp, Tex) * Basics.cColor;
}
