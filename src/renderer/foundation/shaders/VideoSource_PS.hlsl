// The video source renderer: converts one or two decoded frames to RGBA,
// blends them by fBlendFactor and weights the result by fMasterBlendFactor.
//
// Frame layouts by iMethod (W x H the picture, iWidthIn x iHeightIn):
//   0   colour texture (RGBA / BGRA)
//   -2, 3  luma rows, then interleaved U V rows of half height (NV12, P010,
//       P016: one image of the plane format); 3 in a texture of half the
//       width: 16-bit 4:2:2 (Y210, Y216) in an RGBA16 image (Y0 U Y1 V)
//   1   YUY2 in an RGBA8 image of half width (Y0 U Y1 V)
//   10  UYVY in an RGBA8 image of half width (U Y0 V Y1)
//   2   YV12 in one R8 image: luma rows, then the V plane (left half) and
//       the U plane (right half) side by side, half height
//   9   planar 4:4:4 in one R8 image: Y, U, V planes one below the other
//   6   AYUV bytes A Y U V in a BGRA8 image
//   7   Y410 in an R10G10B10A2 image (U Y V A)
//   12  BGR bytes in an R8 image of three times the width
// YUV is studio range, BT.709 above 576 lines, else BT.601.
struct TVideoConstants {
    float fMasterBlendFactor;
    float fBlendFactor;
    float fOnePixelXFactor;
    float fOnePixelYFactor;
    float fUsedSizeXFactor;
    float fUsedSizeYFactor;
    int iWidthTex;
    int iHeightTex;
    int iWidthIn;
    int iHeightIn;
    int iMethod;
    int bFlipVertical;
    int Stereo3D_Method;  // 0 mono, 1 side by side, 2 top and bottom
    int Stereo3D_IsLeftEye;
    float Stereo3D_TexCoordFactor;
    float Stereo3D_TexCoordOffset;
};
[[vk::push_constant]] ConstantBuffer<TVideoConstants> Video;

// The first and the second frame, and their chroma views (views of the
// same images: every layout here keeps its chroma in the frame's image).
Texture2D FirstFrame : register(t0);
Texture2D SecondFrame : register(t1);
Texture2D FirstChroma : register(t2);
Texture2D SecondChroma : register(t3);

float4 YuvToRgba(float Y, float U, float V, float A) {
    const float L = (Y - 16.0 / 255.0) * (255.0 / 219.0);
    const float Cb = (U - 128.0 / 255.0) * (255.0 / 224.0);
    const float Cr = (V - 128.0 / 255.0) * (255.0 / 224.0);
    float3 Rgb;
    if (Video.iHeightIn > 576)
        Rgb = float3(L + 1.5748 * Cr, L - 0.1873 * Cb - 0.4681 * Cr, L + 1.8556 * Cb);
    else
        Rgb = float3(L + 1.402 * Cr, L - 0.344136 * Cb - 0.714136 * Cr, L + 1.772 * Cb);
    return float4(saturate(Rgb), A);
}

// One texel of frame 0 or 1.
float4 Texel(int Frame, int2 P) {
    return Frame == 0 ? FirstFrame.Load(int3(P, 0)) : SecondFrame.Load(int3(P, 0));
}
float4 Texel(int Frame, int X, int Y) { return Texel(Frame, int2(X, Y)); }

float4 FetchRgba(int Frame, int2 P) {
    const int W = Video.iWidthIn, H = Video.iHeightIn;
    P = clamp(P, int2(0, 0), int2(W - 1, H - 1));
    const int M = Video.iMethod;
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
    if (M == 2) {
        const int2 Q = int2(P.x / 2, H + P.y / 2);
        return YuvToRgba(Texel(Frame, P).r, Texel(Frame, Q + int2((W + 1) / 2, 0)).r, Texel(Frame, Q).r,
                         1.0);
    }
    if (M == 9)
        return YuvToRgba(Texel(Frame, P).r, Texel(Frame, P + int2(0, H)).r, Texel(Frame, P + int2(0, 2 * H)).r,
                         1.0);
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

// Bilinear between the four pixels around Pos (in pixels of the picture).
float4 SampleFrame(int Frame, float2 Pos) {
    const float2 F = Pos - 0.5;
    const int2 P = int2(floor(F));
    const float2 W = F - floor(F);
    const float4 A = lerp(FetchRgba(Frame, P), FetchRgba(Frame, P + int2(1, 0)), W.x);
    const float4 B = lerp(FetchRgba(Frame, P + int2(0, 1)), FetchRgba(Frame, P + int2(1, 1)), W.x);
    return lerp(A, B, W.y);
}

float4 main(float4 Pos : SV_Position, float2 Tex : TEXCOORD0) : SV_Target {
    if (Video.bFlipVertical != 0) Tex.y = 1.0 - Tex.y;
    if (Video.Stereo3D_Method == 1) Tex.x = Tex.x * Video.Stereo3D_TexCoordFactor + Video.Stereo3D_TexCoordOffset;
    if (Video.Stereo3D_Method == 2) Tex.y = Tex.y * Video.Stereo3D_TexCoordFactor + Video.Stereo3D_TexCoordOffset;
    const float2 Pixel = Tex * float2(Video.iWidthIn, Video.iHeightIn);
    float4 Colour = SampleFrame(0, Pixel);
    if (Video.fBlendFactor < 1.0) Colour = lerp(SampleFrame(1, Pixel), Colour, Video.fBlendFactor);
    return Colour * Video.fMasterBlendFactor;
}
