// The renderer's own techniques: quads, viewport outlines, warp and
// soft-edge meshes, colour management, video sources, motion vectors and the
// composition of the back buffer. Registers follow the renderer's root
// signatures: root constants at b0, the quads' textures from t2 with a
// point sampler at s0, the warp's and video's textures from t0.
#include "mirevo_Basics.hlsli"

// --- quads (the first texture of the quad's table, weighted by cColor)
Texture2D QuadTexture : register(t2);
SamplerState PointBorder : register(s0);

float4 PS_Quad_UnTextured(TPixel2D In) : SV_Target { return Basics.cColor; }

float4 PS_Quad_Blur(TPixel2D In) : SV_Target {
    return QuadTexture.Sample(PointBorder, FlippedTex(In.Tex)) * Basics.cColor;
}

// --- 2D vertices in pixels of the viewport sViewportRect, from its top
// left corner (the composition's quad, the viewport outlines)
TPixel2D VS_2D_Pixels(TVertex2D In) {
    TPixel2D Out;
    const float2 size = max(Basics.sViewportRect.zw, float2(1.0, 1.0));
    Out.Pos = float4(In.Pos.x / size.x * 2.0 - 1.0, 1.0 - In.Pos.y / size.y * 2.0, In.Pos.z, 1.0);
    Out.Color = In.Color;
    Out.Tex = In.Tex0;
    return Out;
}

// --- viewport outlines: the vertex colour scaled by cColor
float4 PS_2D_ViewportRect(TPixel2D In) : SV_Target { return In.Color * Basics.cColor; }

// --- warp and soft-edge meshes and the editors' previews. Their root
// signature holds its 38 constants in a uniform buffer at b0 on every
// device, and its table's textures from t0 (the mesh's 32 slots).
struct TSoftedgeWarp {
    int iTexLevel_BaseTexture;  // slot of the table, -1 none
    int iTexLevel_Infos;
    int iTexLevel_FreezeScreen;
    int bMode2D;  // 0 false, -1 true: positions in pixels of sViewport
    float fFreezeScreenFactor;
    float fBlackScreenFactor;
    float fDummy3;
    float fDummy4;
    int4 iTexLevels_SE;  // left, right, top, bottom
    row_major float4x4 mWorldViewProj;
    float4 cColor;
    float4 sViewportRect;  // TopLeftX, TopLeftY, Width, Height
    float2 sViewportDepth;
};
cbuffer SoftedgeWarpConstants : register(b0) { TSoftedgeWarp SoftedgeWarp; }
Texture2D SoftedgeWarpTextures[32] : register(t0);
SamplerState AnisoClamp : register(s0);

struct TWarpVertex {
    float3 Pos : POSITION;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    float2 Tex3 : TEXCOORD3;
    float2 Tex4 : TEXCOORD4;
    float2 Tex5 : TEXCOORD5;
};
TPixel2D VS_WarpVertex(TWarpVertex In) {
    TPixel2D Out;
    Out.Pos = mul(float4(In.Pos, 1.0), SoftedgeWarp.mWorldViewProj);
    Out.Color = float4(1, 1, 1, 1);
    Out.Tex = In.Tex0;
    return Out;
}
TPixel2D VS_SimpleVertex(TVertex2D In) {
    TPixel2D Out;
    if (SoftedgeWarp.bMode2D != 0) {
        const float4 v = SoftedgeWarp.sViewportRect;
        Out.Pos = float4((In.Pos.x - v.x) / v.z * 2.0 - 1.0, 1.0 - (In.Pos.y - v.y) / v.w * 2.0, In.Pos.z, 1.0);
    } else {
        Out.Pos = mul(float4(In.Pos, 1.0), SoftedgeWarp.mWorldViewProj);
    }
    Out.Color = In.Color;
    Out.Tex = In.Tex0;
    return Out;
}
float4 SoftedgeWarpBaseTexture(float2 Tex) {
    const int slot = SoftedgeWarp.iTexLevel_BaseTexture;
    if (slot < 0 || slot >= 32) return float4(1, 1, 1, 1);
    return SoftedgeWarpTextures[slot].Sample(AnisoClamp, Tex);
}
float4 PS_WarpVertex(TPixel2D In) : SV_Target { return SoftedgeWarpBaseTexture(In.Tex) * SoftedgeWarp.cColor; }
float4 PS_SimpleVertex(TPixel2D In) : SV_Target {
    return In.Color * SoftedgeWarpBaseTexture(In.Tex) * SoftedgeWarp.cColor;
}

// --- colour management: the pixel's colour times cColor, clamped
float4 PS_Colormanagement(TPixel2D In) : SV_Target { return saturate(In.Color * Basics.cColor); }

// --- video sources: the full-screen triangle pair of the video layout
struct TVideoVertex {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
};
struct TVideoPixel {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
};
TVideoPixel VS_VideoSource(TVideoVertex In) {
    TVideoPixel Out;
    Out.Pos = In.Pos;
    Out.Tex = In.Tex;
    return Out;
}
Texture2D VideoSource : register(t0);
SamplerState VideoPoint : register(s0);
float4 PS_VideoSource(TVideoPixel In) : SV_Target {
    return VideoSource.Sample(VideoPoint, FlippedTex(In.Tex)) * Basics.cColor;
}

// --- motion vectors of objects: the screen motion of each vertex
struct TObjectVertexMV {
    float3 Pos : POSITION;
    float3 Normal : NORMAL;
    float3 Tangent : TANGENT;
    float3 Binormal : BINORMAL;
    float2 Tex0 : TEXCOORD0;
    float2 Tex1 : TEXCOORD1;
    float2 Tex2 : TEXCOORD2;
    int Material : MATERIAL_INDEX;
    float3 PrevPos : PREV_POSITION;
};
struct TMotionPixel {
    float4 Pos : SV_Position;
    float2 Motion : TEXCOORD0;
};
TMotionPixel VS_MotionVectors(TObjectVertexMV In) {
    TMotionPixel Out;
    Out.Pos = float4(In.Pos, 1.0);
    Out.Motion = In.Pos.xy - In.PrevPos.xy;
    return Out;
}
float2 PS_MotionVectors(TMotionPixel In) : SV_Target { return In.Motion * 0.5; }

// --- the composition into the back buffer: the head's texture crossed
// with the freeze picture by cColor.r, the text layer over it by its alpha
// when iMode is not 0 (its slot repeats the picture otherwise), faded out
// by cColor.a. The three are one range of the root signature (t0: picture,
// t1: text layer, t2: freeze picture), so one array here. The picture is
// as large as the head's rectangle sViewportRect: its texel under the
// pixel is read directly (what point sampling at its centre gives, at a
// fraction of the cost on a software rasteriser); the others only when
// they show.
Texture2D BackbufferTextures[3] : register(t0);
float4 PS_BackbufferTexture(TPixel2D In) : SV_Target {
    const int2 texel = int2(In.Pos.xy - Basics.sViewportRect.xy);
    float4 c = BackbufferTextures[0].Load(int3(texel, 0));
    if (Basics.cColor.r > 0.0) c = lerp(c, BackbufferTextures[2].Sample(PointBorder, In.Tex), Basics.cColor.r);
    if (Basics.iMode != 0) {
        const float4 layer2 = BackbufferTextures[1].Sample(PointBorder, In.Tex);
        c.rgb = lerp(c.rgb, layer2.rgb, layer2.a);
    }
    c.rgb *= Basics.cColor.a;
    c.a = 1.0;
    return c;
}
