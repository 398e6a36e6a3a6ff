// A multisampled depth buffer into its single-sample depth texture: the
// nearest sample of each pixel. Thread groups of 32 x 32 pixels.
Texture2DMS<float> Depth : register(t0);
RWTexture2D<float> Resolved : register(u0);

[numthreads(32, 32, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    uint width, height, samples;
    Depth.GetDimensions(width, height, samples);
    if (id.x >= width || id.y >= height) return;
    float nearest = 1.0;
    for (uint s = 0; s < samples; ++s) nearest = min(nearest, Depth.Load(int2(id.xy), s));
    Resolved[id.xy] = nearest;
}
