// Root constants of an image object's draw (root parameter 0): the
// world-view-projection of the head and the object's colour (alpha: its
// opacity).
struct TImageObjectConstants {
    float4x4 mWorldViewProj;  // column-major: the scene's row-vector matrix as written
    float4 cColor;
};
[[vk::push_constant]] ConstantBuffer<TImageObjectConstants> ImageObject;
