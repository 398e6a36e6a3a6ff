// The video source renderer: draws one frame, or two blended by
// fBlendFactor, into a destination, weighted by fMasterBlendFactor. The
// GPU's bilinear filter samples the frame's planes (each sample kept half a
// texel inside its plane, so that no plane bleeds into its neighbour);
// layouts it cannot filter were converted to an RGBA texture of the
// picture's size first (VideoConvert_PS) and are sampled as colour frames.
#include "VideoSource.hlsli"

// The first and the second frame (the second one only when blending).
Texture2D FirstFrame : register(t0);
Texture2D SecondFrame : register(t1);
SamplerState LinearClamp : register(s0);

// Texel coordinate P of the plane at Origin of Size, sampled.
float4 SamplePlane(Texture2D T, float2 P, float2 Origin, float2 Size) {
    const float2 Texels = float2(Video.iWidthTex, Video.iHeightTex);
    return T.SampleLevel(LinearClamp, (Origin + clamp(P, 0.5, Size - 0.5)) / Texels, 0);
}

// The colour of the frame in T at P (in pixels of the picture).
float4 SampleFrame(Texture2D T, float2 P) {
    const float2 Size = float2(Video.iWidthIn, Video.iHeightIn);
    const int M = Video.iMethod;
    if (M == 2) {
        // Luma, then V (left) and U (right) planes of half size below it.
        const float2 Half = floor((Size + 1.0) * 0.5);
        return YuvToRgba(SamplePlane(T, P, float2(0, 0), Size).r,
                         SamplePlane(T, P * 0.5, float2(Half.x, Size.y), Half).r,
                         SamplePlane(T, P * 0.5, float2(0, Size.y), Half).r, 1.0);
    }
    if (M == 9)
        return YuvToRgba(SamplePlane(T, P, float2(0, 0), Size).r, SamplePlane(T, P, float2(0, Size.y), Size).r,
                         SamplePlane(T, P, float2(0, 2.0 * Size.y), Size).r, 1.0);
    const float4 Q = SamplePlane(T, P, float2(0, 0), Size);
    if (M == 6) return YuvToRgba(Q.g, Q.r, Q.a, Q.b);
    if (M == 7) return YuvToRgba(Q.g, Q.r, Q.b, 1.0);
    // A colour frame, or one converted to colour.
    return Q;
}

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0) : SV_Target {
    const float2 P = PicturePoint(Tex);
    float4 Colour = SampleFrame(FirstFrame, P);
    if (Video.fBlendFactor < 1.0) Colour = lerp(SampleFrame(SecondFrame, P), Colour, Video.fBlendFactor);
    return Colour * Video.fMasterBlendFactor;
}
