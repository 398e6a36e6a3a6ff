// Video frames of 8-bit planes converted and blended by compute passes into
// buffers of RGBA8 pixels (rows of Width pixels, 4 bytes each, in the byte
// order of the destinations), four pixels of a row a thread, for the CPU
// driver: plain memory reads and writes of whole words instead of a texture
// read a pixel. Built three times:
//   VIDEO_CS_CONVERT        the frame's planes (t0) into its copy (u0);
//   VIDEO_CS_CONVERT_BLEND  the same, and the copy blended with another
//                           frame's copy (t1) into the picture (u1);
//   (neither)               two copies (t0, t1) blended into the picture (u1).
// The conversion is the video shaders' (YuvToRgba, rounded to the nearest of
// 255 steps as a render target stores it); the blend weighs the two copies'
// bytes by WeightA and WeightB (256 in all: the master factor times the
// frames' weights) and rounds to the nearest step.
#define VIDEO_COMPUTE 1
#include "VideoSource.hlsli"

struct TVideoComputeConstants {
    uint Width;
    uint Height;
    // Bit 0: the copies hold B G R A bytes (else R G B A); bit 1: the
    // conversion turns the picture upside down.
    uint Flags;
    uint WeightA;
    uint WeightB;
    uint LumaOffset;
    uint LumaPitch;
    uint UOffset;
    uint UPitch;
    uint VOffset;
    uint VPitch;
    uint ChromaShiftX;
    uint ChromaShiftY;
    uint ChromaStep;
    uint Padding0;
    uint Padding1;
};
[[vk::push_constant]] ConstantBuffer<TVideoComputeConstants> Frame;

ByteAddressBuffer SourceA : register(t0);
ByteAddressBuffer SourceB : register(t1);
RWByteAddressBuffer CopyA : register(u0);
RWByteAddressBuffer Picture : register(u1);

#if defined(VIDEO_CS_CONVERT) || defined(VIDEO_CS_CONVERT_BLEND)
// The N bytes (1 to 4) of the planes from byte A on, the first one lowest:
// only the words that hold them are read.
uint PlaneBytes(uint A, uint N) {
    const uint Shift = (A & 3u) * 8u;
    const uint Low = SourceA.Load(A & ~3u) >> Shift;
    if ((A & 3u) + N <= 4u) return Low;
    return Low | (SourceA.Load((A & ~3u) + 4u) << (32u - Shift));
}

uint ByteOf(uint Word, uint I) { return (Word >> (I * 8u)) & 0xFFu; }

// The pixel's colour as a render target of 8 bits a channel stores it.
uint StoredPixel(uint Y, uint U, uint V) {
    const float4 C = YuvToRgbaOfHeight(float(Y) * (1.0 / 255.0), float(U) * (1.0 / 255.0), float(V) * (1.0 / 255.0),
                                      1.0, int(Frame.Height));
    // C lies in 0..1 already; signed conversions cost the CPU driver less.
    const int3 B = int3(round(C.rgb * 255.0));
    if ((Frame.Flags & 1u) != 0) return uint(B.b | (B.g << 8) | (B.r << 16)) | 0xFF000000u;
    return uint(B.r | (B.g << 8) | (B.b << 16)) | 0xFF000000u;
}

// The N pixels (1 to 4) of row Y from column X on (a multiple of 4).
uint4 ConvertedPixels(uint X, uint Y, uint N) {
    const uint Row = (Frame.Flags & 2u) != 0 ? Frame.Height - 1u - Y : Y;
    const uint Luma = PlaneBytes(Frame.LumaOffset + Row * Frame.LumaPitch + X, N);
    const uint CX = (X >> Frame.ChromaShiftX) * Frame.ChromaStep, CY = Row >> Frame.ChromaShiftY;
    const uint CN = (((X + N - 1u) >> Frame.ChromaShiftX) - (X >> Frame.ChromaShiftX)) * Frame.ChromaStep + 1u;
    const uint U = PlaneBytes(Frame.UOffset + CY * Frame.UPitch + CX, CN);
    const uint V = PlaneBytes(Frame.VOffset + CY * Frame.VPitch + CX, CN);
    uint4 P;
    [unroll] for (uint i = 0; i < 4u; ++i) {
        const uint C = (i >> Frame.ChromaShiftX) * Frame.ChromaStep;
        P[i] = StoredPixel(ByteOf(Luma, i), ByteOf(U, C), ByteOf(V, C));
    }
    return P;
}
#endif

// The bytes of A and B weighed (both weights 0 to 256, 256 at most together),
// two channels a multiplication.
uint4 Blended(uint4 A, uint4 B) {
    const uint WA = Frame.WeightA, WB = Frame.WeightB;
    const uint4 Even = ((A & 0x00FF00FFu) * WA + (B & 0x00FF00FFu) * WB + 0x00800080u) >> 8;
    const uint4 Odd = (((A >> 8) & 0x00FF00FFu) * WA + ((B >> 8) & 0x00FF00FFu) * WB + 0x00800080u) >> 8;
    return (Even & 0x00FF00FFu) | ((Odd & 0x00FF00FFu) << 8);
}

void StorePixels(RWByteAddressBuffer Target, uint At, uint4 P, uint N) {
    if (N == 4u) {
        Target.Store4(At, P);
        return;
    }
    [unroll] for (uint i = 0; i < 3u; ++i)
        if (i < N) Target.Store(At + 4u * i, P[i]);
}

[numthreads(64, 1, 1)]
void main(uint3 Id : SV_DispatchThreadID) {
    const uint X = Id.x * 4u, Y = Id.y;
    if (X >= Frame.Width || Y >= Frame.Height) return;
    const uint N = min(4u, Frame.Width - X);
    const uint At = (Y * Frame.Width + X) * 4u;
#if defined(VIDEO_CS_CONVERT) || defined(VIDEO_CS_CONVERT_BLEND)
    const uint4 A = ConvertedPixels(X, Y, N);
    StorePixels(CopyA, At, A, N);
#else
    const uint4 A = N == 4u ? SourceA.Load4(At) : uint4(SourceA.Load(At), SourceA.Load(At + 4u * min(1u, N - 1u)),
                                                         SourceA.Load(At + 4u * min(2u, N - 1u)), 0u);
#endif
#ifndef VIDEO_CS_CONVERT
    const uint4 B = N == 4u ? SourceB.Load4(At) : uint4(SourceB.Load(At), SourceB.Load(At + 4u * min(1u, N - 1u)),
                                                         SourceB.Load(At + 4u * min(2u, N - 1u)), 0u);
    StorePixels(Picture, At, Blended(A, B), N);
#endif
}
