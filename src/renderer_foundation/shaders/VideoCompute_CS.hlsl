// Video frames of 8-bit planes converted and blended by compute passes into
// buffers of RGBA8 pixels (rows of Width pixels, 4 bytes each, in the byte
// order of the destinations), four pixels of a row a thread, for the CPU
// driver: plain memory reads and writes of whole words instead of a texture
// read a pixel. Built three times:
//   VIDEO_CS_CONVERT        the frame's planes (t0) into its copy (u0);
//   VIDEO_CS_CONVERT_BLEND  the same, and the copy blended with another
//                           frame's copy (t1, or the copy u0 itself as it
//                           was: it is read before it is replaced) into
//                           the picture (u1); the copy may be left as it
//                           is (only the picture written);
//   (neither)               two copies (t0, t1) blended into the picture (u1).
// The conversion is the video shaders' (YuvToRgba of VideoSource.hlsli:
// studio range, BT.709 above 576 lines, else BT.601) in fixed point; the
// blend weighs the two copies' bytes by WeightA and WeightB (16 fraction
// bits, together the master factor) and rounds to the nearest step.

struct TVideoComputeConstants {
    uint Width;
    uint Height;
    // Bit 0: the copies hold B G R A bytes (else R G B A); bit 1: the
    // conversion turns the picture upside down; bit 2 (converting and
    // blending): the copy u0 is not written; bit 3 (converting and
    // blending): the other frame's copy is u0 as it was, replaced by the
    // converted frame.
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

// The pixel's colour in 8 bits a channel: YuvToRgba in fixed point (16
// fraction bits), rounded to the nearest step; at most one step from the
// float conversion (which costs the CPU driver twice as much).
uint StoredPixel(uint Y, uint U, uint V) {
    const bool Hd = Frame.Height > 576u;
    // 255 / 219 and each coefficient times 255 / 224.
    const int L = (int(Y) - 16) * 76309 + 32768, Cb = int(U) - 128, Cr = int(V) - 128;
    const int3 B = clamp(int3(L + (Hd ? 117489 : 104597) * Cr, L - (Hd ? 13974 : 25675) * Cb - (Hd ? 34923 : 53279) * Cr,
                              L + (Hd ? 138438 : 132201) * Cb) >> 16,
                         0, 255);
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

// The bytes of A and B weighed (both weights of 16 fraction bits, 1 at most
// together), rounded to the nearest step.
uint4 Blended(uint4 A, uint4 B) {
    uint4 R = uint4(0, 0, 0, 0);
    [unroll] for (uint Shift = 0; Shift < 32u; Shift += 8u)
        R |= ((((A >> Shift) & 0xFFu) * Frame.WeightA + ((B >> Shift) & 0xFFu) * Frame.WeightB + 32768u) >> 16)
             << Shift;
    return R;
}

// The N pixels (1 to 4) of a copy from byte At on (the missing ones repeat
// the last).
uint4 CopyPixels(ByteAddressBuffer Copy, uint At, uint N) {
    return N == 4u ? Copy.Load4(At)
                   : uint4(Copy.Load(At), Copy.Load(At + 4u * min(1u, N - 1u)), Copy.Load(At + 4u * min(2u, N - 1u)), 0u);
}
uint4 WrittenCopyPixels(RWByteAddressBuffer Copy, uint At, uint N) {
    return N == 4u ? Copy.Load4(At)
                   : uint4(Copy.Load(At), Copy.Load(At + 4u * min(1u, N - 1u)), Copy.Load(At + 4u * min(2u, N - 1u)), 0u);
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
#if defined(VIDEO_CS_CONVERT)
    StorePixels(CopyA, At, ConvertedPixels(X, Y, N), N);
#elif defined(VIDEO_CS_CONVERT_BLEND)
    const uint4 A = ConvertedPixels(X, Y, N);
    uint4 B;
    if ((Frame.Flags & 8u) != 0)
        B = WrittenCopyPixels(CopyA, At, N);
    else
        B = CopyPixels(SourceB, At, N);
    if ((Frame.Flags & 4u) == 0) StorePixels(CopyA, At, A, N);
    StorePixels(Picture, At, Blended(A, B), N);
#else
    StorePixels(Picture, At, Blended(CopyPixels(SourceA, At, N), CopyPixels(SourceB, At, N)), N);
#endif
}
