// One level of a mip chain: every texel of level iMipLevel + 1 is the mean of
// its 2 x 2 block of level iMipLevel (the last row or column is repeated at an
// odd edge). Thread groups of 32 x 32 texels of the level written.
#include "Basics.hlsli"

RWTexture2D<float4> Levels[16] : register(u0);

[numthreads(32, 32, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    const uint2 size = uint2(Basics.sViewportRect.zw);
    if (id.x >= size.x || id.y >= size.y) return;
    const uint source = uint(Basics.iMipLevel);
    uint2 sourceSize;
    Levels[source].GetDimensions(sourceSize.x, sourceSize.y);
    const uint2 p = id.xy * 2;
    const uint2 q = min(p + 1, sourceSize - 1);
    const float4 sum = Levels[source][p] + Levels[source][uint2(q.x, p.y)] + Levels[source][uint2(p.x, q.y)] +
                       Levels[source][q];
    Levels[source + 1][id.xy] = sum * 0.25;
}
