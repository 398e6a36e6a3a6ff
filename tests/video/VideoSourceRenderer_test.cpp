// The video shader: every colour method the renderer converts turns a frame
// of known colours into RGBA within rounding; two frames blend by the blend
// factor and the master factor weights the result; side-by-side stereo
// draws each half into its eye's destination. The blend factor of each
// technique against hand values, the method table and the stereo fields.
// Through the video objects manager, a player's colour destination shows
// the due frame converted, and a blending technique mixes its neighbours.

#include "media/QMX_StreamingMediaDataObject.h"
#include "platform_gpu/GpuTestDevice.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/QMX_VideoFrameShifting.h"
#include "video/QMX_VideoSourceRenderer.h"
#include "video/VideoPlayerServices.h"
#include "video/VideoTextureTestUtil.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace zelgpu;

TEST(VideoColourMethod, TableOrderDecides) {
    struct TRow {
        const char* Format;
        D3DFORMAT Frame;
        const char* Subtype;
        int Method;
    } const Rows[] = {
        {"444P", D3DFMT_L8_VR, "", 9},
        {"YV24", D3DFMT_L8_VR, "", 9},
        {"Y416", D3DFMT_A16B16G16R16_VR, "", 8},
        {"AYUV", D3DFMT_A8R8G8B8_VR, "", 6},
        {"Y410", D3DFMT_A2R10G10B10_VR, "", 7},
        // UYVY comes before the YUY2/UYVY row.
        {"UYVY", D3DFMT_L8_VR, "", 10},
        {"P216", D3DFMT_L16_VR, "", 11},
        {"RGB24", D3DFMT_L8_VR, "rgb24", 12},
        {"RGB0", D3DFMT_L16_VR, "", 13},
        {"v210", D3DFMT_L16_VR, "", 14},
        {"v410", 0, "", 15},
        {"YUY2", D3DFMT_L8_VR, "", 1},
        {"YV12", D3DFMT_L8_VR, "", 2},
        {"NV12", D3DFMT_L8_VR, "", 3},
        {"P010", D3DFMT_L16_VR, "", 3},
        {"Y210", D3DFMT_L16_VR, "", 3},
        {"", 41, "", 3},
        {"", 28, "", 4},
        {"", 51, "", 5},
        {"aRGB32", D3DFMT_A8R8G8B8_VR, "aRGB32", 0},
    };
    for (const TRow& R : Rows)
        EXPECT_EQ(VideoColourMethod(QString::fromLatin1(R.Format), R.Frame, QString::fromLatin1(R.Subtype)), R.Method)
            << R.Format << " " << R.Frame;
    EXPECT_EQ(VideoColourMethodOfGpuTexture(GPU_FORMAT_NV12), -2);
    EXPECT_EQ(VideoColourMethodOfGpuTexture(GPU_FORMAT_P010), -2);
    EXPECT_EQ(VideoColourMethodOfGpuTexture(GPU_FORMAT_B8G8R8A8_UNORM), -1);
}

TEST(VideoFrameBlend, TechniquesAgainstHandValues) {
    constexpr int64_t Ms = 10000;
    bool New = false;
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtLinearBlend, 10 * Ms, 0, 40 * Ms, New), 0.75f);
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtShiftedLinearBlend, 30 * Ms, 0, 40 * Ms, New), 0.25f);
    EXPECT_NEAR(VideoFrameBlendFactor(fbtSinusBlend, 10 * Ms, 0, 40 * Ms, New), 0.7071f, 1e-4);
    // Linear 0.25 gives a negative sine: limited to 0.
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtSinusBlend, 30 * Ms, 0, 40 * Ms, New), 0.0f);
    // Outside the pair: limited.
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtLinearBlend, 50 * Ms, 0, 40 * Ms, New), 0.0f);
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtLinearBlend, -5 * Ms, 0, 40 * Ms, New), 1.0f);
    // A new frame in the buffer shows one whole frame (exactly 0.5: the
    // first) and clears the flag; without it the factor stays linear.
    New = true;
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtFullFrameOnceLinearBlend, 20 * Ms, 0, 40 * Ms, New), 1.0f);
    EXPECT_FALSE(New);
    New = true;
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtFullFrameOnceLinearBlend, 30 * Ms, 0, 40 * Ms, New), 0.0f);
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtFullFrameOnceLinearBlend, 30 * Ms, 0, 40 * Ms, New), 0.25f);
    New = true;
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtFullFrameOnceSinusBlend, 10 * Ms, 0, 40 * Ms, New), 1.0f);
    // No blending, or one frame only.
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtNoBlend, 10 * Ms, 0, 40 * Ms, New), 1.0f);
    EXPECT_FLOAT_EQ(VideoFrameBlendFactor(fbtLinearBlend, 10 * Ms, 40 * Ms, 40 * Ms, New), 1.0f);
}

// Unblended play with a frame of 40 ms: a read steadily just behind the
// frame starts moves the offset up by 4 ms a frame to half a frame, one
// three quarters behind moves it down; a lag of a whole frame resets it,
// uneven reads or one slot leave it, and blended or stopped play has none.
TEST(VideoFrameShifting, FrameShiftOffsetFollowsTheLagOfSteadyReads) {
    constexpr int64_t Ms = 10000, D = 40 * Ms;
    TQMX_VideoFrameShifting S;
    TQMX_VideoFrameShifting::TReads Early{140 * Ms, 100 * Ms, 140 * Ms, 100 * Ms, 4, 3};
    for (const int64_t Want : {4, 8, 12, 16, 20, 20})
        EXPECT_EQ(S.CheckFrameShiftOffset(true, 180 * Ms, D, Early), (180 + Want) * Ms);
    TQMX_VideoFrameShifting::TReads Late{175 * Ms, 135 * Ms, 140 * Ms, 100 * Ms, 4, 3};
    EXPECT_EQ(S.CheckFrameShiftOffset(true, 180 * Ms, D, Late), 196 * Ms);
    for (int i = 0; i < 12; ++i) S.CheckFrameShiftOffset(true, 180 * Ms, D, Late);
    EXPECT_EQ(S.FrameShiftOffset, -20 * Ms);
    struct TCase {
        const char* What;
        bool NoBlendAndPlaying;
        int64_t Soll;
        TQMX_VideoFrameShifting::TReads Reads;
        int64_t Offset;
    } const Cases[] = {
        {"uneven reads", true, 180 * Ms, {150 * Ms, 100 * Ms, 140 * Ms, 100 * Ms, 4, 3}, -20 * Ms},
        {"one slot", true, 180 * Ms, {140 * Ms, 100 * Ms, 140 * Ms, 100 * Ms, 4, 4}, -20 * Ms},
        {"a frame behind", true, 180 * Ms, {180 * Ms, 140 * Ms, 140 * Ms, 100 * Ms, 4, 3}, 0},
    };
    for (const TCase& C : Cases) {
        S.FrameShiftOffset = -20 * Ms;
        EXPECT_EQ(S.CheckFrameShiftOffset(C.NoBlendAndPlaying, C.Soll, D, C.Reads), C.Soll + C.Offset) << C.What;
    }
    for (const bool Playing : {false, true}) {
        S.FrameShiftOffset = 12 * Ms;
        // Not playing (or blended), and a demand at the last read.
        const int64_t Soll = Playing ? 140 * Ms : 180 * Ms;
        EXPECT_EQ(S.CheckFrameShiftOffset(Playing, Soll, D, Early), Soll);
        EXPECT_EQ(S.FrameShiftOffset, 0);
    }
}

// The blend shift of the screen-synced techniques: at normal speed (20 ms
// ticks, 20 ms of stream each) 10 ms past the frame start shifts by 10 ms;
// between new frames it stays; a still position brings it back to 0 by one
// refresh interval (17 ms) a step; backward play shifts the other way.
TEST(VideoFrameShifting, BlendShiftFollowsThePositionByRefreshSteps) {
    constexpr int64_t Ms = 10000, D = 40 * Ms, Refresh = 17 * Ms;
    TQMX_VideoFrameShifting S;
    S.LastPosition = 80 * Ms;
    S.TickCount = 980;
    EXPECT_EQ(S.BlendShift(100 * Ms, 100 * Ms, 90 * Ms, 130 * Ms, true, 1000, D, Refresh), 90 * Ms);
    EXPECT_DOUBLE_EQ(S.Speed, 1.0);
    EXPECT_EQ(S.BlendShift(120 * Ms, 120 * Ms, 90 * Ms, 130 * Ms, false, 1020, D, Refresh), 110 * Ms);
    // The position stands: back towards 0 in refresh steps.
    S.BlendShiftingTime = 30 * Ms;
    S.LastPosition = 120 * Ms;
    EXPECT_EQ(S.BlendShift(120 * Ms, 120 * Ms, 90 * Ms, 130 * Ms, false, 1040, D, Refresh), 107 * Ms);
    EXPECT_EQ(S.BlendShift(120 * Ms, 120 * Ms, 90 * Ms, 130 * Ms, false, 1060, D, Refresh), 120 * Ms);
    // Backward at normal speed: the position 10 ms before the later frame.
    S = TQMX_VideoFrameShifting();
    S.LastPosition = 140 * Ms;
    S.TickCount = 980;
    EXPECT_EQ(S.BlendShift(120 * Ms, 120 * Ms, 90 * Ms, 130 * Ms, true, 1000, D, Refresh), 130 * Ms);
    // A target beyond one frame of travel is cut to it and approached by
    // refresh steps.
    S = TQMX_VideoFrameShifting();
    S.LastPosition = 80 * Ms;
    S.TickCount = 980;
    EXPECT_EQ(S.BlendShift(100 * Ms, 100 * Ms, 50 * Ms, 130 * Ms, true, 1000, D, Refresh), 83 * Ms);
}

TEST(VideoStereoFields, PerTechniqueAndEye) {
    TQMX_Renderer_ConstantBuffer_VideoRenderer C;
    VideoStereoFields(s3DSideBySide, 1, C);
    EXPECT_EQ(C.Stereo3D_Method, 1);
    EXPECT_EQ(C.Stereo3D_IsLeftEye, 0);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordFactor, 0.5f);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordOffset, 0.5f);
    VideoStereoFields(s3DTopBottom, 0, C);
    EXPECT_EQ(C.Stereo3D_Method, 2);
    EXPECT_EQ(C.Stereo3D_IsLeftEye, -1);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordOffset, 0.0f);
    VideoStereoFields(s3DMono, 1, C);
    EXPECT_EQ(C.Stereo3D_Method, 0);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordFactor, 1.0f);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordOffset, 0.0f);
}

// --- frames of known colours through the shader

constexpr int cW = 16, cH = 8;
// Studio-range BT.601 codes of pure red (left half) and pure blue (right).
struct TYuv {
    int Y, U, V;
};
constexpr TYuv cRed{81, 90, 240}, cBlue{41, 240, 110};
TYuv yuvAt(int X) { return X < cW / 2 ? cRed : cBlue; }

[[maybe_unused]] std::string rgbaText(const std::array<int, 4>& P) {
    return std::to_string(P[0]) + "," + std::to_string(P[1]) + "," + std::to_string(P[2]) + "," + std::to_string(P[3]);
}

class VideoSourceRendererTest : public zeltest::GpuTest {
protected:
    // An upload image of the planes (rows of 256 bytes) and its layout.
    TQMX_VideoUploadImage MakeUpload(const std::vector<QByteArray>& Planes, const std::vector<int>& Rows,
                                     TQMX_VideoFrameLayout& L) {
        L.Planes = int(Planes.size());
        size_t Offset = 0;
        for (size_t p = 0; p < Planes.size(); ++p) {
            L.Stride[p] = 256;
            L.Offset[p] = Offset;
            Offset += size_t(256) * size_t(Rows[p]);
        }
        TQMX_VideoUploadImage I;
        I.Size = Offset;
        TGpuHeapProperties Heap;
        Heap.Type = TGpuHeapType::Upload;
        EXPECT_EQ(Device->CreateCommittedResource(Heap, 0, TGpuResourceDesc::Buffer(I.Size),
                                                  GPU_RESOURCE_STATE_GENERIC_READ, nullptr, I.Buffer),
                  S_OK);
        void* P = nullptr;
        EXPECT_EQ(I.Buffer->Map(0, nullptr, &P), S_OK);
        I.Mapped = static_cast<uint8_t*>(P);
        std::memset(I.Mapped, 0, I.Size);
        for (size_t p = 0; p < Planes.size(); ++p) {
            const int RowBytes = int(Planes[p].size()) / Rows[p];
            for (int r = 0; r < Rows[p]; ++r)
                std::memcpy(I.Mapped + L.Offset[p] + size_t(256) * r, Planes[p].constData() + r * RowBytes,
                            size_t(RowBytes));
        }
        return I;
    }
    // N bytes of a generator of its own (Seed moves on).
    static QByteArray noise(uint32_t& Seed, int N) {
        QByteArray B;
        for (int i = 0; i < N; ++i) {
            Seed = Seed * 1664525u + 1013904223u;
            B += char(Seed >> 24);
        }
        return B;
    }
    // Plane bytes: Rows rows of Row(r) each.
    static QByteArray plane(int Rows, const std::function<QByteArray()>& Row) {
        QByteArray B;
        for (int r = 0; r < Rows; ++r) B += Row();
        return B;
    }
    static void put16(QByteArray& B, int V) {
        B += char(V & 0xFF);
        B += char(V >> 8);
    }
    // The frame of a format with the red and blue halves.
    struct TFrame {
        int Method;
        int Format;
        std::vector<QByteArray> Planes;
        std::vector<int> Rows;
    };
    // A frame to draw of F's planes; its upload image is returned.
    TQMX_VideoUploadImage MakeFrame(const TFrame& F, TQMX_VideoFrameToDraw& Frame) {
        Frame.Layout.Format = F.Format;
        Frame.Layout.Width = cW;
        Frame.Layout.Height = cH;
        Frame.Layout.ColourMethod = F.Method;
        return MakeUpload(F.Planes, F.Rows, Frame.Layout);
    }
    static TFrame frameOf(const QString& Name) {
        auto luma = [] {
            QByteArray R;
            for (int x = 0; x < cW; ++x) R += char(yuvAt(x).Y);
            return R;
        };
        auto full = [](int TYuv::*C) {
            return [C] {
                QByteArray R;
                for (int x = 0; x < cW; ++x) R += char(yuvAt(x).*C);
                return R;
            };
        };
        auto half = [](int TYuv::*C) {
            return [C] {
                QByteArray R;
                for (int x = 0; x < cW; x += 2) R += char(yuvAt(x).*C);
                return R;
            };
        };
        if (Name == "NV12")
            return {3,
                    GPU_FORMAT_NV12,
                    {plane(cH, luma), plane(cH / 2,
                                            [] {
                                                QByteArray R;
                                                for (int x = 0; x < cW; x += 2)
                                                    R += char(yuvAt(x).U), R += char(yuvAt(x).V);
                                                return R;
                                            })},
                    {cH, cH / 2}};
        if (Name == "P010")
            return {3,
                    GPU_FORMAT_P010,
                    {plane(cH,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; ++x) put16(R, yuvAt(x).Y << 8);
                               return R;
                           }),
                     plane(cH / 2,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; x += 2) put16(R, yuvAt(x).U << 8), put16(R, yuvAt(x).V << 8);
                               return R;
                           })},
                    {cH, cH / 2}};
        if (Name == "Y210")
            return {3,
                    GPU_FORMAT_R16G16B16A16_UNORM,
                    {plane(cH,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; x += 2) {
                                   const TYuv A = yuvAt(x), B = yuvAt(x + 1);
                                   put16(R, A.Y << 8), put16(R, A.U << 8), put16(R, B.Y << 8), put16(R, A.V << 8);
                               }
                               return R;
                           })},
                    {cH}};
        if (Name == "YUY2" || Name == "UYVY") {
            const bool Yuy2 = Name == "YUY2";
            return {Yuy2 ? 1 : 10,
                    GPU_FORMAT_R8G8B8A8_UNORM,
                    {plane(cH,
                           [Yuy2] {
                               QByteArray R;
                               for (int x = 0; x < cW; x += 2) {
                                   const TYuv A = yuvAt(x), B = yuvAt(x + 1);
                                   if (Yuy2)
                                       R += char(A.Y), R += char(A.U), R += char(B.Y), R += char(A.V);
                                   else
                                       R += char(A.U), R += char(A.Y), R += char(A.V), R += char(B.Y);
                               }
                               return R;
                           })},
                    {cH}};
        }
        if (Name == "YV12")
            return {2,
                    GPU_FORMAT_R8_UNORM,
                    {plane(cH, luma), plane(cH / 2, half(&TYuv::V)), plane(cH / 2, half(&TYuv::U))},
                    {cH, cH / 2, cH / 2}};
        if (Name == "Y444")
            return {9,
                    GPU_FORMAT_R8_UNORM,
                    {plane(cH, luma), plane(cH, full(&TYuv::U)), plane(cH, full(&TYuv::V))},
                    {cH, cH, cH}};
        if (Name == "AYUV")
            return {6,
                    GPU_FORMAT_B8G8R8A8_UNORM,
                    {plane(cH,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; ++x)
                                   R += char(255), R += char(yuvAt(x).Y), R += char(yuvAt(x).U), R += char(yuvAt(x).V);
                               return R;
                           })},
                    {cH}};
        if (Name == "Y410")
            return {7,
                    GPU_FORMAT_R10G10B10A2_UNORM,
                    {plane(cH,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; ++x) {
                                   const TYuv C = yuvAt(x);
                                   const uint32_t V = uint32_t(C.U * 4) | (uint32_t(C.Y * 4) << 10) |
                                                      (uint32_t(C.V * 4) << 20) | (3u << 30);
                                   R.append(reinterpret_cast<const char*>(&V), 4);
                               }
                               return R;
                           })},
                    {cH}};
        if (Name == "BGRx")
            return {0,
                    GPU_FORMAT_B8G8R8A8_UNORM,
                    {plane(cH,
                           [] {
                               QByteArray R;
                               for (int x = 0; x < cW; ++x)
                                   R += x < cW / 2 ? QByteArray("\x00\x00\xff\xff", 4)
                                                   : QByteArray("\xff\x00\x00\xff", 4);
                               return R;
                           })},
                    {cH}};
        // BGR bytes
        return {12,
                GPU_FORMAT_R8_UNORM,
                {plane(cH,
                       [] {
                           QByteArray R;
                           for (int x = 0; x < cW; ++x)
                               R += x < cW / 2 ? QByteArray("\x00\x00\xff", 3) : QByteArray("\xff\x00\x00", 3);
                           return R;
                       })},
                {cH}};
    }
    TGpuResourcePtr ColourTarget(int W = cW, int H = cH, TGpuFormat Format = GPU_FORMAT_R8G8B8A8_UNORM) {
        TGpuHeapProperties Heap;
        TGpuResourcePtr T;
        EXPECT_EQ(Device->CreateCommittedResource(Heap, 0,
                                                  TGpuResourceDesc::Tex2D(Format, uint64_t(W), uint32_t(H), 1, 1,
                                                                          GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                                                  GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, T),
                  S_OK);
        return T;
    }
    // A known YV12 frame whose luma and chroma change from texel to texel.
    void MakeVariedYv12(int Seed, TQMX_VideoFrameToDraw& D, TQMX_VideoUploadImage& U) {
        D.Layout = {int32_t(GPU_FORMAT_R8_UNORM), cW, cH};
        D.Layout.ColourMethod = 2;
        QByteArray Y, V, Cb;
        for (int y = 0; y < cH; ++y)
            for (int x = 0; x < cW; ++x) Y += char(16 + (x * 29 + y * 53 + Seed) % 220);
        for (int y = 0; y < cH / 2; ++y)
            for (int x = 0; x < cW / 2; ++x) {
                V += char(64 + (x * 37 + y * 11 + Seed) % 128);
                Cb += char(64 + (x * 13 + y * 41 + 2 * Seed) % 128);
            }
        U = MakeUpload({Y, V, Cb}, {cH, cH / 2, cH / 2}, D.Layout);
        D.Images[0] = &U;
        D.Serial = NewVideoFrameSerial();
    }
    // A copier of player Id on the device, drawing as Computes and Reads
    // ask (SetComputesFrames, SetReadsFrameBuffers: -1 as the device
    // suggests, 0 never, 1 always).
    std::unique_ptr<TQMX_VideoFrameCopier> MakeCopier(int Id, int Computes, int Reads) {
        auto C = std::make_unique<TQMX_VideoFrameCopier>(QStringLiteral("Videoplayer[%1, GID: %1]").arg(Id));
        EXPECT_EQ(C->SetDevice(Device), S_OK);
        C->SetComputesFrames(Computes);
        C->SetReadsFrameBuffers(Reads);
        return C;
    }
    // A frame of 8-bit planes (YV12: method 2, planar 4:4:4: 9, NV12: 3) of
    // W x H whose every code comes from the generator, with a new serial.
    void MakeNoisyPlanes(int Method, int W, int H, uint32_t& Seed, TQMX_VideoFrameToDraw& D, TQMX_VideoUploadImage& U) {
        const int W2 = (W + 1) / 2, H2 = (H + 1) / 2;
        const auto bytes = [&Seed](int N) { return noise(Seed, N); };
        D.Layout = {int32_t(Method == 3 ? GPU_FORMAT_NV12 : GPU_FORMAT_R8_UNORM), W, H};
        D.Layout.ColourMethod = Method;
        if (Method == 3)
            U = MakeUpload({bytes(W * H), bytes(2 * W2 * H2)}, {H, H2}, D.Layout);
        else if (Method == 9)
            U = MakeUpload({bytes(W * H), bytes(W * H), bytes(W * H)}, {H, H, H}, D.Layout);
        else
            U = MakeUpload({bytes(W * H), bytes(W2 * H2), bytes(W2 * H2)}, {H, H2, H2}, D.Layout);
        D.Images[0] = &U;
        D.Serial = NewVideoFrameSerial();
    }
    // The RGBA of pixel (X, Y) of a W-wide RGBA8 read-back.
    static std::array<int, 4> pixel(const QByteArray& Rgba, int X, int Y, int W = cW) {
        const auto* P = reinterpret_cast<const uint8_t*>(Rgba.constData()) + (size_t(Y) * W + X) * 4;
        return {P[0], P[1], P[2], P[3]};
    }
    static bool near(const std::array<int, 4>& A, const std::array<int, 4>& B, int Tol = 3) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(A[i] - B[i]) > Tol) return false;
        return true;
    }
};

TEST_F(VideoSourceRendererTest, EveryColourMethodConvertsAFrameOfKnownColours) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[0, GID: 0]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    const auto Dest = ColourTarget();
    ASSERT_TRUE(TQMX_VideoSourceRenderer::IsDrawnDestination(Dest));
    for (const char* Name : {"NV12", "P010", "Y210", "YUY2", "UYVY", "YV12", "Y444", "AYUV", "Y410", "BGRx", "BGR"}) {
        const TFrame F = frameOf(QString::fromLatin1(Name));
        TQMX_VideoFrameToDraw First;
        TQMX_VideoUploadImage Upload = MakeFrame(F, First);
        First.Images[0] = &Upload;
        const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
        // The drawing and its fence in one submission to the driver.
        const uint64_t Submissions = Device->QueueSubmissions();
        ASSERT_EQ(Copier.DrawFrame(First, nullptr, TQMX_VideoDrawParams(), Dests), S_OK) << Name;
        EXPECT_EQ(Device->QueueSubmissions() - Submissions, 1u) << Name;
        ASSERT_TRUE(Copier.Flush(10000));
        EXPECT_EQ(Copier.LastDrawConstants().iMethod, F.Method);
        // Alpha 1 by the conversion; the colour frames' and AYUV's alpha are their own.
        EXPECT_EQ(QMX_VideoDestinationOpaque(Dest.get()), F.Method != 0 && F.Method != 6) << Name;
        const QByteArray Rgba = videotest::ReadTexturePlane0(Device, Dest);
        ASSERT_EQ(Rgba.size(), cW * cH * 4) << Name;
        for (const int Y : {1, 6}) {
            EXPECT_TRUE(near(pixel(Rgba, 3, Y), {255, 0, 0, 255})) << Name << " left " << rgbaText(pixel(Rgba, 3, Y));
            EXPECT_TRUE(near(pixel(Rgba, 12, Y), {0, 0, 255, 255}))
                << Name << " right " << rgbaText(pixel(Rgba, 12, Y));
        }
        Upload.Buffer->Unmap(0, nullptr);
    }
    // A method this renderer does not convert is refused, nothing queued.
    TQMX_VideoFrameToDraw V210;
    const TFrame F = frameOf(QStringLiteral("NV12"));
    V210.Layout = {GPU_FORMAT_NV12, cW, cH};
    V210.Layout.ColourMethod = 14;
    TQMX_VideoUploadImage Upload = MakeUpload(F.Planes, F.Rows, V210.Layout);
    V210.Images[0] = &Upload;
    const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
    EXPECT_EQ(Copier.DrawFrame(V210, nullptr, TQMX_VideoDrawParams(), Dests), VFW_E_TYPE_NOT_ACCEPTED_VR);
    // A frame larger than its memory is refused.
    V210.Layout.ColourMethod = 3;
    V210.Layout.Stride[0] = 4096;
    EXPECT_EQ(Copier.DrawFrame(V210, nullptr, TQMX_VideoDrawParams(), Dests), E_INVALIDARG);
    EXPECT_EQ(Copier.InFlight(), 0);
    Upload.Buffer->Unmap(0, nullptr);
}

TEST_F(VideoSourceRendererTest, TwoFramesBlendAndTheMasterFactorWeights) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[1, GID: 1]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    // Black and white grey frames (NV12, whose layout the filter cannot
    // sample, and YV12, whose planes it can), into a destination of their
    // size (converted once, then blended texel by texel) and into one of a
    // quarter of their pixels (their planes filtered every draw).
    auto grey = [&](const char* Name, int Y, TQMX_VideoFrameToDraw& D, TQMX_VideoUploadImage& U) {
        const bool Nv12 = std::strcmp(Name, "NV12") == 0;
        D.Layout = {Nv12 ? int32_t(GPU_FORMAT_NV12) : int32_t(GPU_FORMAT_R8_UNORM), cW, cH};
        D.Layout.ColourMethod = Nv12 ? 3 : 2;
        const QByteArray Chroma(cW * cH / 4, char(128));
        U = Nv12 ? MakeUpload({QByteArray(cW * cH, char(Y)), Chroma + Chroma}, {cH, cH / 2}, D.Layout)
                 : MakeUpload({QByteArray(cW * cH, char(Y)), Chroma, Chroma}, {cH, cH / 2, cH / 2}, D.Layout);
        D.Images[0] = &U;
    };
    struct TCase {
        float Blend, Master;
        int Expected, Alpha;
    } const Cases[] = {{0.75f, 1.0f, 64, 255},
                       {0.25f, 1.0f, 191, 255},
                       {0.0f, 1.0f, 255, 255},
                       {1.0f, 0.5f, 0, 128},
                       {0.0f, 0.5f, 128, 128}};
    // Known frames are uploaded once: filtered, the render frames that
    // blend them anew copy nothing, nor does the pair in the other order;
    // converted by the compute passes (which hold a copy of the later frame
    // only), each of them converts the earlier frame again, and the pair in
    // the other order its new later one. Frames of unknown content are
    // copied every time.
    for (const char* Name : {"NV12", "YV12"}) {
        TQMX_VideoFrameToDraw Black, White;
        TQMX_VideoUploadImage UB, UW;
        grey(Name, 16, Black, UB);
        grey(Name, 235, White, UW);
        for (const int Scale : {1, 2})
            for (const bool Known : {false, true}) {
                const auto Dest = ColourTarget(cW / Scale, cH / Scale);
                const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
                Black.Serial = Known ? NewVideoFrameSerial() : 0;
                White.Serial = Known ? NewVideoFrameSerial() : 0;
                const uint64_t Before = Copier.FramesUploaded();
                for (const TCase& C : Cases) {
                    TQMX_VideoDrawParams P;
                    P.BlendFactor = C.Blend;
                    P.MasterBlendFactor = C.Master;
                    ASSERT_EQ(Copier.DrawFrame(Black, &White, P, Dests), S_OK);
                    ASSERT_TRUE(Copier.Flush(10000));
                    const auto Px = pixel(videotest::ReadTexturePlane0(Device, Dest), 2, 2, cW / Scale);
                    EXPECT_TRUE(near(Px, {C.Expected, C.Expected, C.Expected, C.Alpha}))
                        << Name << " 1/" << Scale << ": " << C.Blend << "/" << C.Master << ": " << rgbaText(Px);
                    // Known opaque only where the master factor leaves alpha 1.
                    EXPECT_EQ(QMX_VideoDestinationOpaque(Dest.get()), C.Alpha == 255) << C.Blend << "/" << C.Master;
                }
                TQMX_VideoDrawParams P;
                P.BlendFactor = 1.0f;
                ASSERT_EQ(Copier.DrawFrame(White, &Black, P, Dests), S_OK);
                ASSERT_TRUE(Copier.Flush(10000));
                EXPECT_TRUE(
                    near(pixel(videotest::ReadTexturePlane0(Device, Dest), 2, 2, cW / Scale), {255, 255, 255, 255}));
                const uint64_t KnownUploads = Scale == 1 ? std::size(Cases) + 2 : 2u;
                EXPECT_EQ(Copier.FramesUploaded() - Before, Known ? KnownUploads : 2u * (std::size(Cases) + 1));
            }
        UB.Buffer->Unmap(0, nullptr);
        UW.Buffer->Unmap(0, nullptr);
    }
}

// A frame drawn into a destination of its own size takes each pixel from
// its own texels: frames whose every texel differs from its neighbours
// (planar YV12, also of an odd size, interleaved NV12 chroma, BGR bytes),
// flipped or not, equal the conversion of each pixel's codes within
// rounding.
TEST_F(VideoSourceRendererTest, APictureOfItsOwnSizeTakesEachPixelFromItsOwnTexels) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[7, GID: 7]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    // The codes of pixel (X, Y): Y, U, V, or B, G, R for the BGR frame.
    const auto codes = [](int X, int Y, bool Rgb) -> std::array<int, 3> {
        const int Cx = Rgb ? X : X / 2, Cy = Rgb ? Y : Y / 2;
        return {16 + (X * 29 + Y * 53) % 220, 64 + (Cx * 37 + Cy * 11) % 128, 64 + (Cx * 13 + Cy * 41 + 5) % 128};
    };
    const auto reference = [](const std::array<int, 3>& C, bool Rgb) -> std::array<int, 4> {
        if (Rgb) return {C[2], C[1], C[0], 255};
        const double L = (C[0] - 16) / 219.0, Cb = (C[1] - 128) / 224.0, Cr = (C[2] - 128) / 224.0;
        const auto unorm = [](double V) { return int(std::lround(std::clamp(V, 0.0, 1.0) * 255)); };
        return {unorm(L + 1.402 * Cr), unorm(L - 0.344136 * Cb - 0.714136 * Cr), unorm(L + 1.772 * Cb), 255};
    };
    struct TCase {
        const char* Name;
        int W, H;
    } const Cases[] = {{"YV12", cW, cH}, {"YV12", cW - 1, cH - 1}, {"NV12", cW, cH}, {"BGR", cW, cH}};
    for (const TCase& K : Cases) {
        const bool Rgb = std::strcmp(K.Name, "BGR") == 0, Nv12 = std::strcmp(K.Name, "NV12") == 0;
        const int W = K.W, H = K.H, H2 = (H + 1) / 2;
        QByteArray Luma, V, U, Uv, Bgr;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto C = codes(x, y, Rgb);
                Luma += char(C[0]);
                for (const int B : C) Bgr += char(B);
                if (x % 2 == 0 && y % 2 == 0) V += char(C[2]), U += char(C[1]), Uv += char(C[1]), Uv += char(C[2]);
            }
        TQMX_VideoFrameToDraw First;
        First.Layout = {int32_t(Nv12 ? GPU_FORMAT_NV12 : GPU_FORMAT_R8_UNORM), W, H};
        First.Layout.ColourMethod = Rgb ? 12 : Nv12 ? 3 : 2;
        TQMX_VideoUploadImage Upload = Rgb    ? MakeUpload({Bgr}, {H}, First.Layout)
                                       : Nv12 ? MakeUpload({Luma, Uv}, {H, H2}, First.Layout)
                                              : MakeUpload({Luma, V, U}, {H, H2, H2}, First.Layout);
        First.Images[0] = &Upload;
        const auto Dest = ColourTarget(W, H);
        const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
        for (const bool Flip : {false, true}) {
            SCOPED_TRACE(std::string(K.Name) + " " + std::to_string(W) + "x" + std::to_string(H) +
                         (Flip ? " flipped" : ""));
            TQMX_VideoDrawParams P;
            P.FlipVertical = Flip;
            ASSERT_EQ(Copier.DrawFrame(First, nullptr, P, Dests), S_OK);
            ASSERT_TRUE(Copier.Flush(10000));
            const QByteArray Rgba = videotest::ReadTexturePlane0(Device, Dest);
            ASSERT_EQ(Rgba.size(), W * H * 4);
            int Worst = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const auto Want = reference(codes(x, Flip ? H - 1 - y : y, Rgb), Rgb), Got = pixel(Rgba, x, y, W);
                    for (size_t c = 0; c < 4; ++c) Worst = std::max(Worst, std::abs(Got[c] - Want[c]));
                }
            EXPECT_LE(Worst, 1);
        }
        Upload.Buffer->Unmap(0, nullptr);
    }
}

// A blended pair for a destination of another size (holding more than half
// the picture's pixels): each frame is converted once at the destination's
// size, its planes filtered as a frame drawn alone is, and the pair is
// blended texel by texel every render frame: the blend of the two frames
// drawn alone, within rounding, flipped or not; a frame of the pair drawn
// alone again is copied from its converted copy.
TEST_F(VideoSourceRendererTest, ABlendedPairForADestinationOfAnotherSizeBlendsTheFramesAsDrawnAlone) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[4, GID: 4]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    TQMX_VideoFrameToDraw First, Second;
    TQMX_VideoUploadImage UF, US;
    MakeVariedYv12(0, First, UF);
    MakeVariedYv12(97, Second, US);
    const int W = 12, H = 6;
    const auto Dest = ColourTarget(W, H);
    const std::vector<TGpuResourcePtr> Dests[2] = {{Dest}, {}};
    for (const bool Flip : {false, true}) {
        TQMX_VideoDrawParams P;
        P.FlipVertical = Flip;
        QByteArray Alone[2];
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(Copier.DrawFrame(f == 0 ? First : Second, nullptr, P, Dests), S_OK);
            ASSERT_TRUE(Copier.Flush(10000));
            Alone[f] = videotest::ReadTexturePlane0(Device, Dest);
        }
        for (const float Blend : {0.25f, 0.6f}) {
            SCOPED_TRACE(std::to_string(Blend) + (Flip ? " flipped" : ""));
            P.BlendFactor = Blend;
            const uint64_t Uploaded = Copier.FramesUploaded();
            ASSERT_EQ(Copier.DrawFrame(First, &Second, P, Dests), S_OK);
            ASSERT_TRUE(Copier.Flush(10000));
            // The second blend of the pair copies nothing: both are held.
            if (Blend == 0.6f) EXPECT_EQ(Copier.FramesUploaded(), Uploaded);
            const QByteArray Pair = videotest::ReadTexturePlane0(Device, Dest);
            if (Flip && Blend == 0.6f) {
                QImage Shot(reinterpret_cast<const uchar*>(Pair.constData()), W, H, W * 4, QImage::Format_RGBA8888);
                EXPECT_TRUE(Shot.scaled(W * 16, H * 16)
                                .save(zeltest::screenshotPath(QStringLiteral("video_pair_blended_sized")), "PNG"));
            }
            int Worst = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const auto A = pixel(Alone[0], x, y, W), B = pixel(Alone[1], x, y, W), C = pixel(Pair, x, y, W);
                    for (int c = 0; c < 4; ++c)
                        Worst = std::max(Worst, std::abs(C[size_t(c)] - int(std::lround(Blend * A[size_t(c)] +
                                                                                        (1 - Blend) * B[size_t(c)]))));
                }
            EXPECT_LE(Worst, 2);
        }
        // A frame of the pair drawn alone again reads its copy of the
        // destination's size: as it was drawn alone, nothing copied.
        P.BlendFactor = 1.0f;
        const uint64_t Uploaded = Copier.FramesUploaded();
        ASSERT_EQ(Copier.DrawFrame(First, nullptr, P, Dests), S_OK);
        ASSERT_TRUE(Copier.Flush(10000));
        EXPECT_EQ(Copier.FramesUploaded(), Uploaded);
        const QByteArray Again = videotest::ReadTexturePlane0(Device, Dest);
        int Worst = 0;
        for (int i = 0; i < Again.size(); ++i)
            Worst = std::max(Worst, std::abs(int(uint8_t(Again[i])) - int(uint8_t(Alone[0][i]))));
        EXPECT_LE(Worst, 1);
    }
    UF.Buffer->Unmap(0, nullptr);
    US.Buffer->Unmap(0, nullptr);
}

// A frame a blending player draws alone is converted into its copy of the
// destinations' size and format and that copy is copied into them; a frame
// of a pair drawn alone again is copied from the copy the pair converted:
// the bytes of the frame drawn through the shader, for the picture's size
// and another one, both 8-bit orders, flipped or not, and no frame is
// uploaded again.
TEST_F(VideoSourceRendererTest, AFrameDrawnAloneIsCopiedFromItsCopyOfTheDestinationsSizeAsDrawn) {
    TQMX_VideoFrameCopier Drawn(QStringLiteral("Videoplayer[5, GID: 5]")),
        Copied(QStringLiteral("Videoplayer[6, GID: 6]"));
    ASSERT_EQ(Drawn.SetDevice(Device), S_OK);
    ASSERT_EQ(Copied.SetDevice(Device), S_OK);
    TQMX_VideoFrameToDraw First, Second;
    TQMX_VideoUploadImage UF, US;
    MakeVariedYv12(11, First, UF);
    MakeVariedYv12(53, Second, US);
    struct TCase {
        int W, H;
        TGpuFormat Format;
        bool Flip;
    } const Cases[] = {{cW, cH, GPU_FORMAT_R8G8B8A8_UNORM, false},
                       {cW, cH, GPU_FORMAT_B8G8R8A8_UNORM, true},
                       {12, 6, GPU_FORMAT_B8G8R8A8_UNORM, false},
                       {12, 6, GPU_FORMAT_R8G8B8A8_UNORM, true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " format " + std::to_string(int(C.Format)) +
                     (C.Flip ? " flipped" : ""));
        const auto Through = ColourTarget(C.W, C.H, C.Format), Dest = ColourTarget(C.W, C.H, C.Format);
        const std::vector<TGpuResourcePtr> ThroughDests[2] = {{Through}, {}}, Dests[2] = {{Dest}, {}};
        // What the shader draws of each frame alone.
        TQMX_VideoDrawParams P;
        P.FlipVertical = C.Flip;
        QByteArray Alone[2];
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(Drawn.DrawFrame(f == 0 ? First : Second, nullptr, P, ThroughDests), S_OK);
            ASSERT_TRUE(Drawn.Flush(10000));
            Alone[f] = videotest::ReadTexturePlane0(Device, Through);
        }
        // A blending player: First alone, the pair, Second alone again.
        P.Technique = fbtLinearBlend;
        First.Serial = NewVideoFrameSerial();
        Second.Serial = NewVideoFrameSerial();
        ASSERT_EQ(Copied.DrawFrame(First, nullptr, P, Dests), S_OK);
        ASSERT_TRUE(Copied.Flush(10000));
        EXPECT_EQ(videotest::ReadTexturePlane0(Device, Dest), Alone[0]);
        P.BlendFactor = 0.5f;
        ASSERT_EQ(Copied.DrawFrame(First, &Second, P, Dests), S_OK);
        P.BlendFactor = 1.0f;
        ASSERT_EQ(Copied.DrawFrame(Second, nullptr, P, Dests), S_OK);
        const uint64_t Uploaded = Copied.FramesUploaded();
        ASSERT_EQ(Copied.DrawFrame(Second, nullptr, P, Dests), S_OK);
        ASSERT_TRUE(Copied.Flush(10000));
        EXPECT_EQ(Copied.FramesUploaded(), Uploaded);
        EXPECT_EQ(videotest::ReadTexturePlane0(Device, Dest), Alone[1]);
    }
    UF.Buffer->Unmap(0, nullptr);
    US.Buffer->Unmap(0, nullptr);
}

// A destination of another size than the picture is filtered from it:
// half the size keeps the red and blue halves, for planes sampled as
// uploaded (YV12) and for frames converted first (NV12, BGR).
TEST_F(VideoSourceRendererTest, ADestinationOfAnotherSizeShowsTheWholePicture) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[3, GID: 3]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    const auto Small = ColourTarget(cW / 2, cH / 2), Large = ColourTarget(cW * 2, cH * 2);
    for (const char* Name : {"YV12", "NV12", "BGR"}) {
        const TFrame F = frameOf(QString::fromLatin1(Name));
        TQMX_VideoFrameToDraw First;
        TQMX_VideoUploadImage Upload = MakeFrame(F, First);
        First.Images[0] = &Upload;
        const std::vector<TGpuResourcePtr> Dests[2] = {{Small, Large}, {}};
        ASSERT_EQ(Copier.DrawFrame(First, nullptr, TQMX_VideoDrawParams(), Dests), S_OK) << Name;
        ASSERT_TRUE(Copier.Flush(10000));
        const QByteArray S = videotest::ReadTexturePlane0(Device, Small);
        EXPECT_TRUE(near(pixel(S, 1, 2, cW / 2), {255, 0, 0, 255})) << Name << rgbaText(pixel(S, 1, 2, cW / 2));
        EXPECT_TRUE(near(pixel(S, 6, 2, cW / 2), {0, 0, 255, 255})) << Name << rgbaText(pixel(S, 6, 2, cW / 2));
        const QByteArray L = videotest::ReadTexturePlane0(Device, Large);
        EXPECT_TRUE(near(pixel(L, 4, 3, cW * 2), {255, 0, 0, 255})) << Name << rgbaText(pixel(L, 4, 3, cW * 2));
        EXPECT_TRUE(near(pixel(L, 28, 12, cW * 2), {0, 0, 255, 255})) << Name << rgbaText(pixel(L, 28, 12, cW * 2));
        Upload.Buffer->Unmap(0, nullptr);
    }
}

// A player's pair whose later frame is new is converted and blended by one
// draw into the new frame's RGBA copy and the destination: the destination
// holds the very bytes of the pair blended from both copies converted
// first, for frames of every code (out of the studio range too) of planar,
// interleaved and packed layouts and BGR bytes, both 8-bit orders and a
// half-float destination (its copies stay 8-bit), any factor and master
// factor; the later frame drawn alone next shows as after a separate
// conversion.
TEST_F(VideoSourceRendererTest, APairsNewLaterFrameIsConvertedAndBlendedByOneDrawToTheSameBytes) {
    constexpr int W = 64, H = 32;
    // A frame of Method whose every code comes from a generator.
    const auto noisy = [&](int Method, uint32_t Seed, TQMX_VideoFrameToDraw& D, TQMX_VideoUploadImage& U) {
        const auto bytes = [&Seed](int N) { return noise(Seed, N); };
        D.Layout = {int32_t(GPU_FORMAT_R8_UNORM), W, H};
        D.Layout.ColourMethod = Method;
        if (Method == 3) {
            D.Layout.Format = int32_t(GPU_FORMAT_NV12);
            U = MakeUpload({bytes(W * H), bytes(W * H / 2)}, {H, H / 2}, D.Layout);
        } else if (Method == 1) {
            D.Layout.Format = int32_t(GPU_FORMAT_R8G8B8A8_UNORM);
            U = MakeUpload({bytes(2 * W * H)}, {H}, D.Layout);
        } else if (Method == 12) {
            U = MakeUpload({bytes(3 * W * H)}, {H}, D.Layout);
        } else {
            U = MakeUpload({bytes(W * H), bytes(W * H / 4), bytes(W * H / 4)}, {H, H / 2, H / 2}, D.Layout);
        }
        D.Images[0] = &U;
    };
    struct TCase {
        float Blend, Master;
    } const Cases[] = {{0.6f, 1.0f}, {0.25f, 1.0f}, {0.999f, 1.0f}, {0.001f, 1.0f}, {0.4f, 0.5f}};
    TQMX_VideoFrameCopier Separate(QStringLiteral("Videoplayer[8, GID: 8]")),
        Fused(QStringLiteral("Videoplayer[9, GID: 9]"));
    ASSERT_EQ(Separate.SetDevice(Device), S_OK);
    ASSERT_EQ(Fused.SetDevice(Device), S_OK);
    // The draws, not the compute passes the CPU driver takes for 8-bit planes.
    Separate.SetComputesFrames(0);
    Fused.SetComputesFrames(0);
    for (const int Method : {2, 3, 1, 12})
        for (const TGpuFormat Format :
             {GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_B8G8R8A8_UNORM, GPU_FORMAT_R16G16B16A16_FLOAT}) {
            TQMX_VideoFrameToDraw First, Second;
            TQMX_VideoUploadImage UF, US;
            noisy(Method, 7u * uint32_t(Method + 3), First, UF);
            noisy(Method, 1000u + uint32_t(Method), Second, US);
            const auto SeparateDest = ColourTarget(W, H, Format), FusedDest = ColourTarget(W, H, Format);
            const std::vector<TGpuResourcePtr> SeparateDests[2] = {{SeparateDest}, {}},
                                               FusedDests[2] = {{FusedDest}, {}};
            for (const TCase& C : Cases) {
                SCOPED_TRACE("method " + std::to_string(Method) + " format " + std::to_string(int(Format)) + " blend " +
                             std::to_string(C.Blend) + " master " + std::to_string(C.Master));
                First.Serial = NewVideoFrameSerial();
                Second.Serial = NewVideoFrameSerial();
                TQMX_VideoDrawParams P;
                P.Technique = fbtShiftedLinearBlend;
                // Separately: the later frame's copy is held (the earlier one
                // is converted first), the pair blended from both copies.
                ASSERT_EQ(Separate.DrawFrame(Second, nullptr, P, SeparateDests), S_OK);
                // In one draw: the earlier frame was drawn alone, the later
                // one is new.
                ASSERT_EQ(Fused.DrawFrame(First, nullptr, P, FusedDests), S_OK);
                P.BlendFactor = C.Blend;
                P.MasterBlendFactor = C.Master;
                ASSERT_EQ(Separate.DrawFrame(First, &Second, P, SeparateDests), S_OK);
                const uint64_t Draws = Fused.DrawsRecorded();
                ASSERT_EQ(Fused.DrawFrame(First, &Second, P, FusedDests), S_OK);
                // One draw (on the CPU driver; a GPU converts and blends
                // apart), after the earlier frame's conversion where it was
                // drawn alone straight into a destination of another format.
                const bool Half = Format == GPU_FORMAT_R16G16B16A16_FLOAT;
                if (Device->GetAdapterDesc().IsSoftware) EXPECT_EQ(Fused.DrawsRecorded() - Draws, Half ? 2u : 1u);
                ASSERT_TRUE(Separate.Flush(10000));
                ASSERT_TRUE(Fused.Flush(10000));
                const QByteArray Want = videotest::ReadTexturePlane0(Device, SeparateDest);
                ASSERT_EQ(Want.size(), W * H * (Half ? 8 : 4));
                EXPECT_EQ(videotest::ReadTexturePlane0(Device, FusedDest), Want);
                // The later frame alone: copied from its copy.
                P.BlendFactor = 1.0f;
                P.MasterBlendFactor = 1.0f;
                ASSERT_EQ(Separate.DrawFrame(Second, nullptr, P, SeparateDests), S_OK);
                ASSERT_EQ(Fused.DrawFrame(Second, nullptr, P, FusedDests), S_OK);
                ASSERT_TRUE(Separate.Flush(10000));
                ASSERT_TRUE(Fused.Flush(10000));
                EXPECT_EQ(videotest::ReadTexturePlane0(Device, FusedDest),
                          videotest::ReadTexturePlane0(Device, SeparateDest));
            }
            UF.Buffer->Unmap(0, nullptr);
            US.Buffer->Unmap(0, nullptr);
        }
}

TEST_F(VideoSourceRendererTest, FramesReadFromTheirUploadBuffersGiveTheBytesOfTheirTextures) {
    // Frames of 8-bit planes (YV12 and 4:4:4 of odd sizes, NV12) drawn by
    // reading their upload buffers, and by copying them into textures
    // first: alone into a destination of their size (flipped and weighted
    // too), as a blended pair, and into a destination of another size.
    struct TCase {
        int Method, W, H;
    } const Cases[] = {{2, 61, 29}, {2, 64, 32}, {9, 37, 19}, {3, 64, 32}};
    for (const TCase& K : Cases) {
        SCOPED_TRACE("method " + std::to_string(K.Method) + " " + std::to_string(K.W) + "x" + std::to_string(K.H));
        uint32_t Seed = uint32_t(K.Method * 977 + K.W);
        TQMX_VideoFrameToDraw First, Second;
        TQMX_VideoUploadImage UF, US;
        MakeNoisyPlanes(K.Method, K.W, K.H, Seed, First, UF);
        MakeNoisyPlanes(K.Method, K.W, K.H, Seed, Second, US);
        const auto Read = MakeCopier(10, 0, 1), Copied = MakeCopier(11, 0, 0);
        const auto ReadDest = ColourTarget(K.W, K.H), CopiedDest = ColourTarget(K.W, K.H);
        const auto ReadSmall = ColourTarget(K.W / 2, K.H / 2), CopiedSmall = ColourTarget(K.W / 2, K.H / 2);
        const auto same = [&](const TQMX_VideoFrameToDraw& A, const TQMX_VideoFrameToDraw* B,
                              const TQMX_VideoDrawParams& P, bool Small, const char* What) {
            SCOPED_TRACE(What);
            const std::vector<TGpuResourcePtr> ReadDests[2] = {{Small ? ReadSmall : ReadDest}, {}},
                                               CopiedDests[2] = {{Small ? CopiedSmall : CopiedDest}, {}};
            ASSERT_EQ(Read->DrawFrame(A, B, P, ReadDests), S_OK);
            ASSERT_EQ(Copied->DrawFrame(A, B, P, CopiedDests), S_OK);
            ASSERT_TRUE(Read->Flush(10000));
            ASSERT_TRUE(Copied->Flush(10000));
            const QByteArray Want = videotest::ReadTexturePlane0(Device, Small ? CopiedSmall : CopiedDest);
            ASSERT_FALSE(Want.isEmpty());
            EXPECT_EQ(videotest::ReadTexturePlane0(Device, Small ? ReadSmall : ReadDest), Want);
        };
        TQMX_VideoDrawParams P;
        same(First, nullptr, P, false, "alone");
        P.FlipVertical = true;
        P.MasterBlendFactor = 0.5f;
        same(Second, nullptr, P, false, "alone, flipped and weighted");
        P = TQMX_VideoDrawParams();
        P.Technique = fbtShiftedLinearBlend;
        same(First, nullptr, P, false, "the earlier frame of a blending player");
        P.BlendFactor = 0.3f;
        same(First, &Second, P, false, "the pair");
        P.BlendFactor = 0.8f;
        same(First, &Second, P, false, "the pair held");
        P = TQMX_VideoDrawParams();
        same(First, nullptr, P, true, "into a destination of another size");
        same(First, nullptr, P, false, "back in its own size");
        UF.Buffer->Unmap(0, nullptr);
        US.Buffer->Unmap(0, nullptr);
    }
}

// Frames of 8-bit planes converted and blended by the compute passes into
// buffers (the CPU driver's way) against the draws from frame textures: a
// frame alone, a pair and a weighted frame show the draw's bytes within
// one step of 255 (the rounding of the passes' fixed-point conversion and
// integer blend), for YV12, 4:4:4 and NV12, widths
// that are and are not multiples of four, both 8-bit orders, flipped or
// not, BT.601 and BT.709, into two destinations; a held frame is neither converted again nor
// drawn (its copy is copied), a pair with one new frame takes one pass.
TEST_F(VideoSourceRendererTest, FramesConvertedAndBlendedByComputePassesShowTheDrawnPictures) {
    struct TCase {
        int Method, W, H;
        TGpuFormat Format;
        bool Flip;
    } const Cases[] = {{2, 64, 32, GPU_FORMAT_R8G8B8A8_UNORM, false},
                       {2, 61, 29, GPU_FORMAT_B8G8R8A8_UNORM, true},
                       {9, 37, 19, GPU_FORMAT_R8G8B8A8_UNORM, true},
                       {9, 38, 8, GPU_FORMAT_B8G8R8A8_UNORM, false},
                       {3, 64, 32, GPU_FORMAT_B8G8R8A8_UNORM, false},
                       {3, 30, 16, GPU_FORMAT_R8G8B8A8_UNORM, true},
                       // BT.709 above 576 lines.
                       {2, 10, 580, GPU_FORMAT_R8G8B8A8_UNORM, false}};
    for (const TCase& K : Cases) {
        SCOPED_TRACE("method " + std::to_string(K.Method) + " " + std::to_string(K.W) + "x" + std::to_string(K.H) +
                     " format " + std::to_string(int(K.Format)) + (K.Flip ? " flipped" : ""));
        uint32_t Seed = uint32_t(K.Method * 131 + K.W);
        TQMX_VideoFrameToDraw First, Second, Third;
        TQMX_VideoUploadImage UF, US, UT;
        MakeNoisyPlanes(K.Method, K.W, K.H, Seed, First, UF);
        MakeNoisyPlanes(K.Method, K.W, K.H, Seed, Second, US);
        MakeNoisyPlanes(K.Method, K.W, K.H, Seed, Third, UT);
        const auto Computed = MakeCopier(12, 1, -1), Drawn = MakeCopier(13, 0, 0);
        const auto A = ColourTarget(K.W, K.H, K.Format), B = ColourTarget(K.W, K.H, K.Format),
                   Want = ColourTarget(K.W, K.H, K.Format);
        const std::vector<TGpuResourcePtr> ComputedDests[2] = {{A, B}, {}}, DrawnDests[2] = {{Want}, {}};
        // Draws Pair through both and compares; Passes and Converted are
        // what the compute passes took for it.
        const auto compare = [&](const TQMX_VideoFrameToDraw& F, const TQMX_VideoFrameToDraw* S,
                                 const TQMX_VideoDrawParams& P, int Tolerance, uint64_t Passes, uint64_t Converted,
                                 const char* What) {
            SCOPED_TRACE(What);
            const uint64_t Draws = Computed->DrawsRecorded(), Uploaded = Computed->FramesUploaded();
            ASSERT_EQ(Computed->DrawFrame(F, S, P, ComputedDests), S_OK);
            ASSERT_EQ(Drawn->DrawFrame(F, S, P, DrawnDests), S_OK);
            ASSERT_TRUE(Computed->Flush(10000));
            ASSERT_TRUE(Drawn->Flush(10000));
            EXPECT_EQ(Computed->DrawsRecorded() - Draws, Passes);
            EXPECT_EQ(Computed->FramesUploaded() - Uploaded, Converted);
            const QByteArray Expected = videotest::ReadTexturePlane0(Device, Want);
            ASSERT_EQ(Expected.size(), K.W * K.H * 4);
            for (const auto& Dest : {A, B}) {
                const QByteArray Got = videotest::ReadTexturePlane0(Device, Dest);
                ASSERT_EQ(Got.size(), Expected.size());
                int Worst = 0;
                for (int i = 0; i < Got.size(); ++i)
                    Worst = std::max(Worst, std::abs(int(uint8_t(Got[i])) - int(uint8_t(Expected[i]))));
                EXPECT_LE(Worst, Tolerance);
            }
        };
        TQMX_VideoDrawParams P;
        P.FlipVertical = K.Flip;
        P.Technique = fbtShiftedLinearBlend;
        compare(First, nullptr, P, 1, 1, 1, "the earlier frame alone");
        P.BlendFactor = 0.3f;
        compare(First, &Second, P, 1, 1, 1, "the pair, its later frame new");
        P.BlendFactor = 0.85f;
        compare(First, &Second, P, 1, 1, 1, "the pair again: its later frame held, the earlier converted again");
        EXPECT_EQ(Computed->ComputeBuffersHeld(), 2) << "one frame copy and the blended picture";
        P.BlendFactor = 1.0f;
        compare(Second, nullptr, P, 1, 0, 0, "the later frame alone, held");
        P.MasterBlendFactor = 0.5f;
        compare(Second, nullptr, P, 1, 1, 0, "the later frame weighted");
        P.MasterBlendFactor = 0.75f;
        P.BlendFactor = 0.6f;
        First.Serial = NewVideoFrameSerial();
        compare(First, &Second, P, 1, 1, 1, "the pair weighted, its earlier frame new");
        First.Serial = NewVideoFrameSerial();
        Second.Serial = NewVideoFrameSerial();
        compare(First, &Second, P, 1, 2, 2, "the pair, both new");
        P.BlendFactor = 0.2f;
        Third.Serial = NewVideoFrameSerial();
        compare(Second, &Third, P, 1, 1, 1, "the next pair: the held later frame is its earlier one");
        EXPECT_EQ(Computed->ComputeBuffersHeld(), 2);
        if (K.Method == 2 && K.Flip) {
            const QByteArray Shot = videotest::ReadTexturePlane0(Device, A);
            QImage Image(reinterpret_cast<const uchar*>(Shot.constData()), K.W, K.H, K.W * 4, QImage::Format_RGBA8888);
            EXPECT_TRUE(Image.rgbSwapped()
                            .scaled(K.W * 8, K.H * 8)
                            .save(zeltest::screenshotPath(QStringLiteral("video_pair_computed")), "PNG"));
        }
        UF.Buffer->Unmap(0, nullptr);
        US.Buffer->Unmap(0, nullptr);
        UT.Buffer->Unmap(0, nullptr);
    }
}

// The frame textures a draw into a destination of another size made go
// once the compute passes have taken the frames for a while (the picture
// they show stays), and come back with such a destination.
TEST_F(VideoSourceRendererTest, FrameTexturesOfTheDrawsGoOnceTheComputePassesTakeTheFrames) {
    constexpr int W = 32, H = 16;
    uint32_t Seed = 7;
    TQMX_VideoFrameToDraw Frame;
    TQMX_VideoUploadImage Upload;
    MakeNoisyPlanes(2, W, H, Seed, Frame, Upload);
    const auto Copier = MakeCopier(14, 1, -1);
    const auto Picture = ColourTarget(W, H, GPU_FORMAT_R8G8B8A8_UNORM),
               Small = ColourTarget(W / 2, H / 2, GPU_FORMAT_R8G8B8A8_UNORM);
    const std::vector<TGpuResourcePtr> PictureDests[2] = {{Picture}, {}}, SmallDests[2] = {{Small}, {}};
    const TQMX_VideoDrawParams P;
    ASSERT_EQ(Copier->DrawFrame(Frame, nullptr, P, SmallDests), S_OK);
    ASSERT_TRUE(Copier->Flush(10000));
    EXPECT_GT(Copier->FrameTexturesHeld(), 0);
    QByteArray First;
    for (int i = 0; i < TQMX_VideoSourceRenderer::cComputedBeforeRetiring; ++i) {
        EXPECT_GT(Copier->FrameTexturesHeld(), 0) << i;
        ASSERT_EQ(Copier->DrawFrame(Frame, nullptr, P, PictureDests), S_OK);
        ASSERT_TRUE(Copier->Flush(10000));
        if (i == 0) First = videotest::ReadTexturePlane0(Device, Picture);
    }
    EXPECT_EQ(Copier->FrameTexturesHeld(), 0);
    EXPECT_EQ(videotest::ReadTexturePlane0(Device, Picture), First);
    const QByteArray SmallBefore = videotest::ReadTexturePlane0(Device, Small);
    ASSERT_EQ(Copier->DrawFrame(Frame, nullptr, P, SmallDests), S_OK);
    ASSERT_TRUE(Copier->Flush(10000));
    EXPECT_GT(Copier->FrameTexturesHeld(), 0);
    EXPECT_EQ(videotest::ReadTexturePlane0(Device, Small), SmallBefore);
    Upload.Buffer->Unmap(0, nullptr);
}

TEST_F(VideoSourceRendererTest, SideBySideStereoDrawsEachHalfIntoItsEye) {
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[2, GID: 2]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    const auto Left = ColourTarget(), Right = ColourTarget(), Right2 = ColourTarget();
    const TFrame F = frameOf(QStringLiteral("NV12"));
    TQMX_VideoFrameToDraw First;
    First.Layout = {GPU_FORMAT_NV12, cW, cH};
    First.Layout.ColourMethod = F.Method;
    TQMX_VideoUploadImage Upload = MakeUpload(F.Planes, F.Rows, First.Layout);
    First.Images[0] = &Upload;
    TQMX_VideoDrawParams P;
    P.Stereo = s3DSideBySide;
    const std::vector<TGpuResourcePtr> Dests[2] = {{Left}, {Right, Right2}};
    ASSERT_EQ(Copier.DrawFrame(First, nullptr, P, Dests), S_OK);
    ASSERT_TRUE(Copier.Flush(10000));
    const TQMX_Renderer_ConstantBuffer_VideoRenderer C = Copier.LastDrawConstants();
    EXPECT_EQ(C.Stereo3D_Method, 1);
    EXPECT_FLOAT_EQ(C.Stereo3D_TexCoordOffset, 0.5f);
    const QByteArray L = videotest::ReadTexturePlane0(Device, Left);
    for (const int X : {1, 12}) EXPECT_TRUE(near(pixel(L, X, 4), {255, 0, 0, 255})) << rgbaText(pixel(L, X, 4));
    for (const auto& T : {Right, Right2}) {
        const QByteArray R = videotest::ReadTexturePlane0(Device, T);
        for (const int X : {3, 14}) EXPECT_TRUE(near(pixel(R, X, 4), {0, 0, 255, 255})) << rgbaText(pixel(R, X, 4));
    }
    Upload.Buffer->Unmap(0, nullptr);
}

// --- through the video objects manager

constexpr int64_t cSrcMs = 10000;

class VideoSourcePlayerTest : public zeltest::GpuTest {
protected:
    void SetUp() override {
        zeltest::GpuTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Clip = Dir.filePath("coded.webm");
        ASSERT_TRUE(videotest::MakeColourCodedClip(Clip, 25));
    }
    QTemporaryDir Dir;
    QString Clip;
    std::atomic<int64_t> Position{0};
};

TEST_F(VideoSourcePlayerTest, APlayersColourDestinationShowsTheDueFrameConvertedAndBlended) {
    zeltest::LogCapture Log;
    videotest::InstallPlayerServices(Position, Device);
    TGlobal_VideoObjectsManager M;
    M.SetUseMultibufferVideoEngineByDefault(true);
    for (const bool Reader : {false, true})
        for (const TQMX_FrameBlendingTechnique Technique : {fbtNoBlend, fbtLinearBlend, fbtSinusBlend}) {
            SCOPED_TRACE(Reader ? "reader" : "graph");
            TQMX_StreamingMediaDataObject D;
            D.SetSourceName(Clip);
            D.SetStreamVideo(true);
            D.FVideoUseMediaFoundationEngine = Reader;
            D.FVideo_FrameBlendingTechnique = Technique;
            D.MediaInformator()->CheckUpdateData();
            TGpuHeapProperties Heap;
            TGpuResourcePtr Dest;
            ASSERT_EQ(Device->CreateCommittedResource(Heap, 0,
                                                      TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, 160, 120, 1, 1,
                                                                              GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                                                      GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, Dest),
                      S_OK);
            TQMX_VideoOnTexture_Player* P = M.StartVideoOnTexturePlayer(&D, Dest, 5, 0x5678);
            ASSERT_NE(P, nullptr);
            ASSERT_TRUE(P->WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
            EXPECT_EQ(P->ReaderActive(), Reader);
            // Between frames 3 (120 ms) and 4 (160 ms): the linear blend shows
            // half of each, the sinus blend (weight 0 for frame 3 from the
            // middle on) frame 4 alone; without blending frame 3.
            Position = 140 * cSrcMs;
            P->ForceResync(false);
            auto R = P->VideoRenderer();
            ASSERT_TRUE(zeltest::WaitUntil(
                [&] {
                    uint32_t Wait = 0;
                    M.RenderNewVideoFrames(Wait, false);
                    return R && R->LastDeliveredFrameTime() == 120 * cSrcMs;
                },
                15000));
            // The neighbour may come a render frame later.
            zeltest::RunEventsFor(200);
            uint32_t Wait = 0;
            M.RenderNewVideoFrames(Wait, true);
            ASSERT_TRUE(P->Copier().Flush(5000));
            const QByteArray Px = videotest::ReadTexturePlane0(Device, Dest);
            ASSERT_EQ(Px.size(), 160 * 120 * 4);
            const uint8_t* Mid = reinterpret_cast<const uint8_t*>(Px.constData()) + (60 * 160 + 80) * 4;
            // Grey of frame i: luma 16 + 8 i, so 8 i * 255 / 219 in RGB.
            const double Frame = Mid[1] / (8.0 * 255.0 / 219.0);
            EXPECT_EQ(Mid[0], Mid[2]);
            EXPECT_EQ(Mid[3], 255);
            const double Expected = Technique == fbtNoBlend ? 3.0 : Technique == fbtLinearBlend ? 3.5 : 4.0;
            EXPECT_NEAR(Frame, Expected, 0.25) << int(Mid[1]) << " technique " << int(Technique);
            M.StopVideoOnTexturePlayer(P, true);
        }
}

}  // namespace
