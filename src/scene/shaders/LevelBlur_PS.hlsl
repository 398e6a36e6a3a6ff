// The motion-blur accumulation of a render-target level: the level's new
// content weighted by cColor.x, the accumulation so far (a copy of it) by
// one minus that, texel for texel (both of the target's size).
#include "ImageObject.hlsli"

Texture2D Source : register(t0);
Texture2D History : register(t1);

float4 main(float4 Pos : SV_Position) : SV_Target {
    const int3 texel = int3(int2(Pos.xy), 0);
    const float b = ImageObject.cColor.x;
    return Source.Load(texel) * b + History.Load(texel) * (1.0 - b);
}
