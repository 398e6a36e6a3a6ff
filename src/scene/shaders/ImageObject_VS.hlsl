// An image object's mesh: object-space positions of the 76-byte vertex,
// the tile's texture coordinate.
#include "ImageObject.hlsli"

struct TImageObjectIn {
    float3 Pos : POSITION;
    float2 Tex : TEXCOORD0;
};
struct TImageObjectOut {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
};

TImageObjectOut main(TImageObjectIn In) {
    TImageObjectOut Out;
    Out.Pos = mul(float4(In.Pos, 1.0), ImageObject.mWorldViewProj);
    Out.Tex = In.Tex;
    return Out;
}
