// One level of a mip chain: every texel of level iMipLevel + 1 is the mean of
// its 2 x 2 block of level iMipLevel (the last row or column is repeated at an
// odd edge). The level read is a view of that one level, the level written a
// storage image. Thread groups of 32 x 32 texels of the level written.
#include "Basics.hlsli"

Texture2D<float4> Source : register(t0);
RWTexture2D<float4> Target : register(u0);

[numthreads(32, 32, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    const uint2 size = uint2(Basics.sViewportRect.zw);
    if (id.x >= size.x || id.y >= size.y) return;
    uint2 sourceSize;
    Source.GetDimensions(sourceSize.x, sourceSize.y);
    const int2 p = int2(id.xy * 2);
    const int2 q = int2(min(id.xy * 2 + 1, sourceSize - 1));
    const float4 sum = Source.Load(int3(p, 0)) + Source.Load(int3(q.x, p.y, 0)) + Source.Load(int3(p.x, q.y, 0)) +
                       Source.Load(int3(q, 0));
    Target[id.xy] = sum * 0.25;
}
