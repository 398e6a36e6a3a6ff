// A frame drawn pixel for pixel: into a destination of the picture's size
// (no stereo half; a second frame blended in by fBlendFactor), or, for a
// layout the GPU cannot filter (packed or interleaved chroma, BGR bytes),
// into the RGBA texture the video source shader samples, once per frame.
// Each pixel comes from its own texels.
#include "VideoSource.hlsli"

Texture2D FirstFrame : register(t0);
Texture2D SecondFrame : register(t1);
SamplerState PointClamp : register(s1);

// One texel in texture coordinates (both frames are of one size).
static float2 TexelSize;

// The texel at P, read by the point filter at its centre: the same value
// as a load, for less work on the CPU driver (whose loads look up each
// lane's mip level and bounds).
float4 Texel(Texture2D Frame, int2 P) { return Frame.SampleLevel(PointClamp, (float2(P) + 0.5) * TexelSize, 0); }
float4 Texel(Texture2D Frame, int X, int Y) { return Texel(Frame, int2(X, Y)); }

// Built once more for colour frames alone (VIDEO_COLOUR_FRAMES): the method
// is then known, and the branches of the other layouts are left out.
#ifdef VIDEO_COLOUR_FRAMES
#define VIDEO_METHOD 0
#else
#define VIDEO_METHOD Video.iMethod
#endif

#ifdef VIDEO_FRAME_BUFFER
// The frame's planes as decoded, read byte by byte (4-byte words).
ByteAddressBuffer FramePlanes : register(t4);

uint PlaneByte(uint Offset, uint Pitch, uint X, uint Y) {
    const uint A = Offset + Y * Pitch + X;
    return (FramePlanes.Load(A & ~3u) >> ((A & 3u) * 8u)) & 0xFFu;
}

// The frame's texture is not read (the planes come from the buffer).
float4 FetchRgba(Texture2D Frame, int2 P) {
    P = clamp(P, int2(0, 0), int2(Video.iWidthIn - 1, Video.iHeightIn - 1));
    const uint X = uint(P.x), Y = uint(P.y);
    const uint CX = (X >> Video.ChromaShiftX) * Video.ChromaStep, CY = Y >> Video.ChromaShiftY;
    const float3 Yuv = float3(PlaneByte(Video.LumaOffset, Video.LumaPitch, X, Y),
                              PlaneByte(Video.UOffset, Video.UPitch, CX, CY),
                              PlaneByte(Video.VOffset, Video.VPitch, CX, CY)) *
                       (1.0 / 255.0);
    return YuvToRgba(Yuv.x, Yuv.y, Yuv.z, 1.0);
}
#else
float4 FetchRgba(Texture2D Frame, int2 P) {
    const int W = Video.iWidthIn, H = Video.iHeightIn;
    P = clamp(P, int2(0, 0), int2(W - 1, H - 1));
    const int M = VIDEO_METHOD;
    if (M == 2) {
        const int2 Q = int2(P.x / 2, H + P.y / 2);
        return YuvToRgba(Texel(Frame, P).r, Texel(Frame, Q + int2((W + 1) / 2, 0)).r, Texel(Frame, Q).r, 1.0);
    }
    if (M == 3 && Video.iWidthTex < W) {
        const float4 Q = Texel(Frame, P.x / 2, P.y);
        return YuvToRgba((P.x & 1) != 0 ? Q.b : Q.r, Q.g, Q.a, 1.0);
    }
    if (M == -2 || M == 3) {
        const int2 Q = int2(P.x & ~1, H + P.y / 2);
        return YuvToRgba(Texel(Frame, P).r, Texel(Frame, Q).r, Texel(Frame, Q + int2(1, 0)).r, 1.0);
    }
    if (M == 1) {
        const float4 Q = Texel(Frame, P.x / 2, P.y);
        return YuvToRgba((P.x & 1) != 0 ? Q.b : Q.r, Q.g, Q.a, 1.0);
    }
    if (M == 10) {
        const float4 Q = Texel(Frame, P.x / 2, P.y);
        return YuvToRgba((P.x & 1) != 0 ? Q.a : Q.g, Q.r, Q.b, 1.0);
    }
    if (M == 9)
        return YuvToRgba(Texel(Frame, P).r, Texel(Frame, P + int2(0, H)).r, Texel(Frame, P + int2(0, 2 * H)).r, 1.0);
    if (M == 6) {
        const float4 Q = Texel(Frame, P);
        return YuvToRgba(Q.g, Q.r, Q.a, Q.b);
    }
    if (M == 7) {
        const float4 Q = Texel(Frame, P);
        return YuvToRgba(Q.g, Q.r, Q.b, 1.0);
    }
    if (M == 12) {
        const int X = 3 * P.x;
        return float4(Texel(Frame, X + 2, P.y).r, Texel(Frame, X + 1, P.y).r, Texel(Frame, X, P.y).r, 1.0);
    }
    return Texel(Frame, P);
}
#endif

#ifdef VIDEO_CONVERT_AND_BLEND
// Built once more to convert a new frame and blend it into the destination
// in one draw (VIDEO_CONVERT_AND_BLEND): the new frame's planes (t0) are
// converted into its RGBA copy (target 0) and, as that 8-bit copy holds and
// reads back the colour, blended as the later frame of a pair with the
// earlier frame's RGBA copy (t1) into the destination (target 1), unflipped:
// the same bytes as the conversion and the blend of the two copies drawn
// one after the other, for one pass fewer.
struct TConvertedAndBlended {
    float4 Copy : SV_Target0;
    float4 Blended : SV_Target1;
};

TConvertedAndBlended main(float4 Pos : SV_Position) {
    float Width, Height;
#ifndef VIDEO_FRAME_BUFFER
    FirstFrame.GetDimensions(Width, Height);
    TexelSize = 1.0 / float2(Width, Height);
#endif
    const int2 P = int2(Pos.xy);
    TConvertedAndBlended Out;
    Out.Copy = FetchRgba(FirstFrame, P);
    // The colour the copy stores (the nearest of 255 steps, ties to even)
    // read back as a texture read gives it: the step times the float
    // nearest 1/255.
    precise const float4 Later = round(saturate(Out.Copy) * 255.0) * asfloat(0x3B808081u);
    SecondFrame.GetDimensions(Width, Height);
    TexelSize = 1.0 / float2(Width, Height);
    float4 Colour = Texel(SecondFrame, clamp(P, int2(0, 0), int2(Video.iWidthIn - 1, Video.iHeightIn - 1)));
    if (Video.fBlendFactor < 1.0) Colour = lerp(Later, Colour, Video.fBlendFactor);
    Out.Blended = Colour * Video.fMasterBlendFactor;
    return Out;
}
#else
// Drawn with the picture's size as viewport: one pixel a picture pixel.
float4 main(float4 Pos : SV_Position) : SV_Target {
    int2 P = int2(Pos.xy);
    if (Video.bFlipVertical != 0) P.y = Video.iHeightIn - 1 - P.y;
#ifdef VIDEO_FRAME_BUFFER
    // One frame, read from its buffer.
    return FetchRgba(FirstFrame, P) * Video.fMasterBlendFactor;
#else
    float Width, Height;
    FirstFrame.GetDimensions(Width, Height);
    TexelSize = 1.0 / float2(Width, Height);
    float4 Colour = FetchRgba(FirstFrame, P);
    if (Video.fBlendFactor < 1.0) Colour = lerp(FetchRgba(SecondFrame, P), Colour, Video.fBlendFactor);
    return Colour * Video.fMasterBlendFactor;
#endif
}
#endif
