// The root constants of the renderer's 2D, composition and compute passes
// (root parameter 0, 14 values), and the 2D vertex of its quads and outlines.
#ifndef MIREVO_BASICS_HLSLI
#define MIREVO_BASICS_HLSLI

struct TBasics {
    int iTexIndex;
    int bFlipImage;  // 0 false, -1 true
    int iMode;       // YUV layout: 0 NV12, 1 YUY2, 2 P010 and P016
    int iMipLevel;
    float4 cColor;
    float4 sViewportRect;  // TopLeftX, TopLeftY, Width, Height
    float2 sViewportDepth;
};
[[vk::push_constant]] ConstantBuffer<TBasics> Basics;

// The 2D vertex (52 bytes): position, colour, three texture coordinates.
struct TVertex2D {
    float3 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
};
struct TPixel2D {
    float4 Pos : SV_Position;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

TPixel2D VS_2D(TVertex2D In) {
    TPixel2D Out;
    Out.Pos = float4(In.Pos, 1.0);
    Out.Color = In.Color;
    Out.Tex = In.Tex0;
    return Out;
}

float2 FlippedTex(float2 Tex) {
    if (Basics.bFlipImage != 0) Tex.y = 1.0 - Tex.y;
    return Tex;
}

#endif
