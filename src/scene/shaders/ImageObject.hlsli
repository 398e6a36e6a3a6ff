// Root constants of an image object's draw (root parameter 0): the
// world-view-projection of the head, the object's colour (alpha: its
// opacity) and which mask levels have a texture.
struct TImageObjectConstants {
    float4x4 mWorldViewProj;  // column-major: the scene's row-vector matrix as written
    float4 cColor;
    int2 iMaskUsed;
    int2 Spare;
};
[[vk::push_constant]] ConstantBuffer<TImageObjectConstants> ImageObject;
