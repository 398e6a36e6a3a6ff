// The video source renderer's quad: the whole viewport (the destination's
// rectangle) as a triangle strip of four vertices, made from their index.
struct TVideoQuadOut {
    float4 Pos : SV_Position;
    float2 Tex : TEXCOORD0;
};

TVideoQuadOut main(uint Id : SV_VertexID) {
    TVideoQuadOut Out;
    const float2 Tex = float2(float(Id >> 1), float(Id & 1));
    Out.Pos = float4(Tex.x * 2.0 - 1.0, 1.0 - Tex.y * 2.0, 0.0, 1.0);
    Out.Tex = Tex;
    return Out;
}
