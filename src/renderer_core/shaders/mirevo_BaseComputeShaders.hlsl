// The renderer's compute techniques: the multisampled depth resolve, RGB to
// Y'CbCr for the video layouts and the mip-map generator.
#include "mirevo_Basics.hlsli"

// --- the multisampled depth resolve
// A multisampled depth buffer into its single-sample depth texture: the
// nearest sample of each pixel. Thread groups of 32 x 32 pixels.
Texture2DMS<float> Depth : register(t0);
RWTexture2D<float> Resolved : register(u0);

[numthreads(32, 32, 1)]
void CS_MSAA_Depth_Resolve(uint3 id : SV_DispatchThreadID) {
    uint width, height, samples;
    Depth.GetDimensions(width, height, samples);
    if (id.x >= width || id.y >= height) return;
    float nearest = 1.0;
    for (uint s = 0; s < samples; ++s) nearest = min(nearest, Depth.Load(int2(id.xy), s));
    Resolved[id.xy] = nearest;
}

// --- RGB to YCbCr
// RGB to Y'CbCr (BT.709, studio range) into the video layouts:
//   NV12, P010, P016: one plane image, luma rows then interleaved Cb Cr rows
//                     (YUVTarget[0]); P010 keeps ten bits in the high bits;
//   YUY2:             Y0 Cb Y1 Cr in one RGBA texel per pixel pair (YUVTarget[2]).
// Thread groups of 32 x 32 pixels; a thread writes its pixel's luma and, at
// even coordinates, the chroma of its 2 x 2 block (2 x 1 for YUY2).

Texture2D<float4> YUVSource : register(t0);
RWTexture2D<float4> YUVTarget[3] : register(u0);

float3 ToYCbCr(float3 c) {
    const float y = dot(c, float3(0.2126, 0.7152, 0.0722));
    const float cb = (c.b - y) / 1.8556;
    const float cr = (c.r - y) / 1.5748;
    return float3(16.0 + 219.0 * y, 128.0 + 224.0 * cb, 128.0 + 224.0 * cr);
}

float3 Pixel(int2 p, int2 size) {
    p = clamp(p, int2(0, 0), size - 1);
    if (Basics.bFlipImage != 0) p.y = size.y - 1 - p.y;
    return saturate(YUVSource.Load(int3(p, 0)).rgb);
}

// 8-bit code values to the stored value of the destination.
float Store8(float v) { return round(v) / 255.0; }
float Store10(float v) { return round(v * 4.0) * 64.0 / 65535.0; }
float Store16(float v) { return round(v * 256.0) / 65535.0; }
float StoreCode(float v) {
    if (Basics.iMode == 2) return Store10(v);
    return Store8(v);
}

[numthreads(32, 32, 1)]
void CS_RGB_to_YUV(uint3 id : SV_DispatchThreadID) {
    const int2 size = int2(Basics.sViewportRect.zw);
    const int2 p = int2(id.xy);
    if (p.x >= size.x || p.y >= size.y) return;
    if (Basics.iMode == 1) {
        if ((p.x & 1) != 0) return;
        const float3 a = ToYCbCr(Pixel(p, size));
        const float3 b = ToYCbCr(Pixel(p + int2(1, 0), size));
        const float2 c = (a.yz + b.yz) * 0.5;
        YUVTarget[2][int2(p.x / 2, p.y)] = float4(Store8(a.x), Store8(c.x), Store8(b.x), Store8(c.y));
        return;
    }
    const float3 yuv = ToYCbCr(Pixel(p, size));
    YUVTarget[0][p] = StoreCode(yuv.x).xxxx;
    if ((p.x & 1) == 0 && (p.y & 1) == 0) {
        const float3 s = ToYCbCr(Pixel(p + int2(1, 0), size)) + ToYCbCr(Pixel(p + int2(0, 1), size)) +
                         ToYCbCr(Pixel(p + int2(1, 1), size)) + yuv;
        const int2 at = int2(p.x, size.y + p.y / 2);
        YUVTarget[0][at] = StoreCode(s.y * 0.25).xxxx;
        YUVTarget[0][at + int2(1, 0)] = StoreCode(s.z * 0.25).xxxx;
    }
}

// --- mip maps
// One level of a mip chain: every texel of level iMipLevel + 1 is the mean of
// its 2 x 2 block of level iMipLevel (the last row or column is repeated at an
// odd edge). The level read is a view of that one level, the level written a
// storage image. Thread groups of 32 x 32 texels of the level written.

Texture2D<float4> MipSource : register(t0);
RWTexture2D<float4> MipTarget : register(u0);

[numthreads(32, 32, 1)]
void CS_MipmapGenerator(uint3 id : SV_DispatchThreadID) {
    const uint2 size = uint2(Basics.sViewportRect.zw);
    if (id.x >= size.x || id.y >= size.y) return;
    uint2 sourceSize;
    MipSource.GetDimensions(sourceSize.x, sourceSize.y);
    const int2 p = int2(id.xy * 2);
    const int2 q = int2(min(id.xy * 2 + 1, sourceSize - 1));
    const float4 sum = MipSource.Load(int3(p, 0)) + MipSource.Load(int3(q.x, p.y, 0)) +
                       MipSource.Load(int3(p.x, q.y, 0)) + MipSource.Load(int3(q, 0));
    MipTarget[id.xy] = sum * 0.25;
}
