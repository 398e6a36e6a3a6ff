// What the two video shaders share: the 16 root constants, the colour
// conversion and where a destination pixel lies in the picture.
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
#ifdef VIDEO_FRAME_BUFFER
// The pixel-for-pixel shader built to read a frame's 8-bit planes from the
// buffer it was decoded into: where the luma and the two chroma samples of
// pixel (x, y) lie (byte offset, row pitch), the chroma planes sampled at
// (x >> ChromaShiftX) * ChromaStep, y >> ChromaShiftY.
struct TVideoConstants {
    float fMasterBlendFactor;
    float fBlendFactor;
    int iWidthIn;
    int iHeightIn;
    int bFlipVertical;
    uint LumaOffset;
    uint LumaPitch;
    uint UOffset;
    uint UPitch;
    uint VOffset;
    uint VPitch;
    uint ChromaShiftX;
    uint ChromaShiftY;
    uint ChromaStep;
    int iPadding0;
    int iPadding1;
};
#else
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
#endif
[[vk::push_constant]] ConstantBuffer<TVideoConstants> Video;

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

#ifndef VIDEO_FRAME_BUFFER
// The point of the picture (in its pixels) a destination's texture
// coordinate shows: flipped, and the eye's half of a stereo frame.
float2 PicturePoint(float2 Tex) {
    if (Video.bFlipVertical != 0) Tex.y = 1.0 - Tex.y;
    if (Video.Stereo3D_Method == 1) Tex.x = Tex.x * Video.Stereo3D_TexCoordFactor + Video.Stereo3D_TexCoordOffset;
    if (Video.Stereo3D_Method == 2) Tex.y = Tex.y * Video.Stereo3D_TexCoordFactor + Video.Stereo3D_TexCoordOffset;
    return Tex * float2(Video.iWidthIn, Video.iHeightIn);
}
#endif
