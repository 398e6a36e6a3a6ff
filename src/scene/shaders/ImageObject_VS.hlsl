// An image object's mesh: object-space positions of the 76-byte vertex,
// the tile's texture coordinate and the image-wide one of the mask levels.
#include "ImageObject.hlsli"

struct TImageObjectIn {
    float3 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float2 MaskTex : TEXCOORD1;
};
struct TImageObjectOut {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
    float2 MaskTex : TEXCOORD1;
};

TImageObjectOut main(TImageObjectIn In) {
    TImageObjectOut Out;
    Out.Pos = mul(float4(In.Pos, 1.0), ImageObject.mWorldViewProj);
    Out.Tex = In.Tex;
    Out.MaskTex = In.MaskTex;
    return Out;
}
