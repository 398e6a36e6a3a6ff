// Root constants of the basic 2D and compute passes (root parameter 0).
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
