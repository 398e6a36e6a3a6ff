// One triangle over the whole target (no vertex input): the motion-blur
// blend of a render-target level.
struct TLevelBlurOut {
    float4 Pos : SV_Position;
};

TLevelBlurOut main(uint Id : SV_VertexID) {
    const float2 t = float2((Id << 1) & 2, Id & 2);
    TLevelBlurOut Out;
    Out.Pos = float4(t * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return Out;
}
