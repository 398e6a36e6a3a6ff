// The full-target quad: positions in clip space, texture coordinates as given.
struct TQuadIn {
    float3 Pos : POSITION;
    float2 Tex : TEXCOORD0;
};
struct TQuadOut {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
};

TQuadOut main(TQuadIn In) {
    TQuadOut Out;
    Out.Pos = float4(In.Pos, 1.0);
    Out.Tex = In.Tex;
    return Out;
}
