// The blend-factor colour over the whole target.
#include "Basics.hlsli"

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0) : SV_Target { return Basics.cColor; }
