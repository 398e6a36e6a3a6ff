// Frame delivery on the render thread: the in-sync test of the frame drawn
// (an open end is open), the redraw decision (a drawn frame is not drawn
// again, a failed one is), the copy of a frame from upload memory into the
// destination textures, and a copy flush that never ends giving up, logged.

#include "foundation/QMX_ValueFormatting.h"
#include "platform_gpu/GpuTestDevice.h"
#include "support/TestLog.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/VideoTextureTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int64_t cDeliveryMs = 10000;

TEST(VideoInSync, OpenEndIsOpenAndTheFrameSpanDecides) {
    struct TCase {
        const char* Name;
        int64_t S, Anfang, Ende, Min, Max;
        bool InSync;
    };
    const TCase Cases[] = {
        // An open end (0): a frame far from the position is out of sync.
        {"open end, frame elsewhere", 500 * cDeliveryMs, 0, 0, 100 * cDeliveryMs, 140 * cDeliveryMs, false},
        {"open end, frame here", 500 * cDeliveryMs, 0, 0, 480 * cDeliveryMs, 520 * cDeliveryMs, true},
        {"at or before the start", 0, 0, 0, 100 * cDeliveryMs, 140 * cDeliveryMs, true},
        {"at the end", 900 * cDeliveryMs, 0, 900 * cDeliveryMs, 100 * cDeliveryMs, 140 * cDeliveryMs, true},
        {"inside a closed range, frame elsewhere", 500 * cDeliveryMs, 0, 900 * cDeliveryMs, 100 * cDeliveryMs,
         140 * cDeliveryMs, false},
        {"nothing drawn yet", 500 * cDeliveryMs, 0, 0, -1, -1, false},
    };
    for (const TCase& C : Cases) {
        TQMX_VideoInSyncInput In;
        In.ShiftedStreamPosition = C.S;
        In.Position_Anfang = C.Anfang;
        In.Position_Ende = C.Ende;
        In.BackbufferFrameTime_Min = C.Min;
        In.BackbufferFrameTime_Max = C.Max;
        EXPECT_EQ(VideoPlayerInSync(In), C.InSync) << C.Name;
    }
    TQMX_VideoInSyncInput NoClock;
    NoClock.UsesClock = false;
    NoClock.ShiftedStreamPosition = 500 * cDeliveryMs;
    EXPECT_TRUE(VideoPlayerInSync(NoClock));
}

// How late a frame of a 25 fps file (a frame every 40 ms) is: more than
// 95 % of a frame (38 ms) behind the wanted position is late, more than
// 2 s is behind; at the end of the stream, standing, with the multibuffer
// or from a live source nothing is late.
// The render information text: frame number and dropped frames first, the
// sizes, the frames a second, then the stream position with the delay (only
// while no next frame is awaited) and the late marks (not with the
// multibuffer); a live source says so.
TEST(VideoRenderInfo, TellsFramesRatesAndHowLateTheVideoIs) {
    const auto base = [] {
        TQMX_VideoRenderInfoInput I;
        I.FrameNr = 12;
        I.FramesDropped = 3;
        I.VideoWidth = 320;
        I.VideoHeight = 240;
        I.VideoFormat = QStringLiteral("NV12");
        I.FrameTimeDeltaMS = 40;
        I.FPSIs = 25;
        I.FPSSoll = 25;
        I.ActualStartTimeMS = 1500;
        I.Delay.DelayMS = 39;
        return I;
    };
    const QString head = QStringLiteral("#12 (3)  [320x240, NV12] 40.0ms FPS: 25.0 (25.0)\r\n ") + MSToTimeStr(1500);
    struct TCase {
        const char* What;
        std::function<void(TQMX_VideoRenderInfoInput&)> Change;
        QString Text;
    };
    const TCase cases[] = {
        {"on time", [](TQMX_VideoRenderInfoInput&) {}, head + QStringLiteral(" Delay: 39ms")},
        {"delayed", [](TQMX_VideoRenderInfoInput& I) { I.Delay.Delayed = true; },
         head + QStringLiteral(" Delay: 39ms Delayed!")},
        {"behind",
         [](TQMX_VideoRenderInfoInput& I) {
             I.Delay.DelayMS = 2500;
             I.Delay.Delayed = I.Delay.Behind = true;
         },
         head + QStringLiteral(" Delay: 2500ms Behind! Delayed!")},
        {"next frame awaited", [](TQMX_VideoRenderInfoInput& I) { I.Delay.NextFrameDistanceMS = 12; }, head},
        {"idle with a play range",
         [](TQMX_VideoRenderInfoInput& I) {
             I.Idled = true;
             I.PlayFromMS = 1000;
         },
         QStringLiteral("Idle ") + head + QStringLiteral(" [from: ") + MSToTimeStr(1000) +
             QStringLiteral("] Delay: 39ms")},
        {"texture of another size",
         [](TQMX_VideoRenderInfoInput& I) {
             I.TextureWidth = 160;
             I.TextureHeight = 240;
             I.TextureFormat = QStringLiteral("A8R8G8B8");
         },
         QStringLiteral("#12 (3)  [320x240, NV12 tex[160x240, A8R8G8B8]] 40.0ms FPS: 25.0 (25.0)\r\n ") +
             MSToTimeStr(1500) + QStringLiteral(" Delay: 39ms")},
        {"multibuffer: no late marks",
         [](TQMX_VideoRenderInfoInput& I) {
             I.Multibuffer = true;
             I.Delay.Delayed = true;
             I.ReadPosMS = 1500;
             I.MaxPosMS = 2000;
             I.SamplesTotal = 8;
             I.SamplesUsed = 5;
             I.ReadIndex = 2;
             I.AddIndex = 4;
         },
         QStringLiteral("#12 (3)  [320x240, NV12] FPS: 25.0 (25.0)\r\n ") + MSToTimeStr(1500) +
             QStringLiteral(" [MB: ") + MSToTimeStr(0) + QStringLiteral("..") + MSToTimeStr(2000) +
             QStringLiteral(" T8 U5 R2 W4] Delay: 39ms")},
        {"live", [](TQMX_VideoRenderInfoInput& I) { I.LiveSource = true; },
         QStringLiteral("#12 (3)  [320x240, NV12] 40.0ms FPS: 25.0 (25.0) Live")},
    };
    for (const TCase& c : cases) {
        TQMX_VideoRenderInfoInput I = base();
        c.Change(I);
        EXPECT_EQ(VideoRenderInfoStr(I), c.Text) << c.What;
    }
}

TEST(VideoFrameDelay, LateBeyond95PercentOfAFrameBehindBeyondTwoSeconds) {
    constexpr int64_t Ms = 10000;
    struct Case {
        const char* What;
        int64_t LateMs;
        double Rate;
        bool Running, EndOfStream, Multibuffer, Live, WaitsForUpdates;
        int64_t DelayMS;
        bool Delayed, Behind;
    };
    const Case cases[] = {
        {"39 ms late", 39, 1.0, true, false, false, false, false, 39, true, false},
        {"38 ms late", 38, 1.0, true, false, false, false, false, 38, false, false},
        {"78 ms of stream at rate 2", 78, 2.0, true, false, false, false, false, 39, true, false},
        {"2001 ms late", 2001, 1.0, true, false, false, false, false, 2001, true, true},
        {"standing", 500, 1.0, false, false, false, false, false, 500, false, false},
        {"at the end", 500, 1.0, true, true, false, false, false, 0, false, false},
        {"multibuffer", 500, 1.0, true, false, true, false, false, 0, false, false},
        {"live", 500, 1.0, true, false, false, true, false, 0, false, false},
        // Frames in lock step: late beyond the media's raster (20 ms here).
        {"lock step 21 ms", 21, 1.0, true, false, false, false, true, 21, true, false},
        {"lock step 20 ms", 20, 1.0, true, false, false, false, true, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TQMX_FrameDelayInput In;
        In.RenderedNewFrame = true;
        In.Running = c.Running;
        In.EndOfStream = c.EndOfStream;
        In.Multibuffer = c.Multibuffer;
        In.LiveSource = c.Live;
        In.WaitsForUpdates = c.WaitsForUpdates;
        In.FrameTimeDeltaSoll = 40 * Ms;
        In.AvgRasterTimeMS = 20.0;
        In.PlaybackRate = c.Rate;
        In.ActualStartTime = 1000 * Ms;
        In.PositionSoll = In.ActualStartTime + c.LateMs * Ms;
        const TQMX_FrameDelay D = VideoFrameDelay(In);
        EXPECT_EQ(D.DelayMS, c.DelayMS);
        EXPECT_EQ(D.Delayed, c.Delayed);
        EXPECT_EQ(D.CanWaitForNextFrame, !c.Delayed);
        EXPECT_EQ(D.Behind, c.Behind);
    }
    // No new frame: the delay counts from the frame drawn last, and the
    // next frame's distance from the newest frame (running: its start;
    // standing: its end, plus one).
    TQMX_FrameDelayInput In;
    In.FrameTimeDeltaSoll = 40 * Ms;
    In.PositionSoll = 1000 * Ms;
    In.LastRenderedPosition = 990 * Ms;
    In.ActualStartTime = 1025 * Ms;
    In.ActualEndTime = 1065 * Ms;
    In.Running = true;
    TQMX_FrameDelay D = VideoFrameDelay(In);
    EXPECT_EQ(D.DelayMS, 10);
    EXPECT_EQ(D.NextFrameDistanceMS, 25);
    In.Running = false;
    D = VideoFrameDelay(In);
    EXPECT_EQ(D.NextFrameDistanceMS, 66);
}

TEST(VideoDelivery, ADrawnFrameIsNotDrawnAgainAFailedOneIs) {
    TQMX_VideoDeliveryState S;
    // Nothing drawn yet: draw.
    EXPECT_FALSE(VideoDeliveryIsIdle(S, false, false, 0, 0));
    VideoDeliveryFinish(S, S_OK, 40 * cDeliveryMs, 3);
    // Drawn: the same position and buffer need nothing.
    EXPECT_TRUE(VideoDeliveryIsIdle(S, false, false, 40 * cDeliveryMs, 3));
    // A new frame, a full repaint, a new position or a changed buffer draw.
    EXPECT_FALSE(VideoDeliveryIsIdle(S, true, false, 40 * cDeliveryMs, 3));
    EXPECT_FALSE(VideoDeliveryIsIdle(S, false, true, 40 * cDeliveryMs, 3));
    EXPECT_FALSE(VideoDeliveryIsIdle(S, false, false, 80 * cDeliveryMs, 3));
    EXPECT_FALSE(VideoDeliveryIsIdle(S, false, false, 40 * cDeliveryMs, 4));
    // A failed drawing is tried again at the same position.
    VideoDeliveryFinish(S, E_FAIL, 40 * cDeliveryMs, 3);
    EXPECT_FALSE(VideoDeliveryIsIdle(S, false, false, 40 * cDeliveryMs, 3));
    // Nothing to draw (S_FALSE) counts as done.
    VideoDeliveryFinish(S, S_FALSE, 40 * cDeliveryMs, 3);
    EXPECT_TRUE(VideoDeliveryIsIdle(S, false, false, 40 * cDeliveryMs, 3));
}

class VideoCopierTest : public zeltest::GpuTest {
protected:
    // An NV12 frame of 64 x 32 in upload memory, rows of 256 bytes, luma
    // rising by row, chroma constant.
    TQMX_VideoUploadImage MakeUpload(TQMX_VideoFrameLayout& L) {
        L.Format = zelgpu::GPU_FORMAT_NV12;
        L.Width = 64;
        L.Height = 32;
        L.Planes = 2;
        L.Stride[0] = L.Stride[1] = 256;
        L.Offset[0] = 0;
        L.Offset[1] = 256 * 32;
        TQMX_VideoUploadImage I;
        I.Size = 256 * 48;
        zelgpu::TGpuHeapProperties Heap;
        Heap.Type = zelgpu::TGpuHeapType::Upload;
        EXPECT_EQ(Device->CreateCommittedResource(Heap, 0, zelgpu::TGpuResourceDesc::Buffer(I.Size),
                                                  zelgpu::GPU_RESOURCE_STATE_GENERIC_READ, nullptr, I.Buffer),
                  S_OK);
        void* P = nullptr;
        EXPECT_EQ(I.Buffer->Map(0, nullptr, &P), S_OK);
        I.Mapped = static_cast<uint8_t*>(P);
        for (int r = 0; r < 48; ++r) memset(I.Mapped + 256 * r, r < 32 ? 10 + r : 128, 256);
        return I;
    }
};

TEST_F(VideoCopierTest, AFrameLandsInEveryDestinationAndItsMemoryIsHeldUntilCopied) {
    TQMX_VideoFrameLayout L;
    TQMX_VideoUploadImage Upload = MakeUpload(L);
    TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[0, GID: 0]"));
    ASSERT_EQ(Copier.SetDevice(Device), S_OK);
    const auto Luma = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 64, 32);
    const auto Planar = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_NV12, 64, 32);
    ASSERT_TRUE(Luma && Planar);
    std::atomic<int> Released{0};
    std::function<void()> Keep = [&] { ++Released; };
    // The copies and their fence go to the driver in one submission.
    const uint64_t Submissions = Device->QueueSubmissions();
    ASSERT_EQ(Copier.CopyFrame(Upload, L, {Luma, Planar}, Keep), S_OK);
    EXPECT_EQ(Device->QueueSubmissions() - Submissions, 1u);
    EXPECT_FALSE(Keep);
    ASSERT_TRUE(Copier.Flush(10000));
    EXPECT_EQ(Released.load(), 1);
    EXPECT_EQ(Copier.InFlight(), 0);
    for (const auto& T : {Luma, Planar}) {
        const QByteArray Y = videotest::ReadTexturePlane0(Device, T);
        ASSERT_EQ(Y.size(), 64 * 32);
        for (int r = 0; r < 32; ++r) EXPECT_EQ(uint8_t(Y[r * 64 + 5]), 10 + r) << r;
    }
    // Nothing to copy into: S_FALSE and the memory goes back at once (a
    // held sample would starve the decoder's pool).
    Keep = [&] { ++Released; };
    EXPECT_EQ(Copier.CopyFrame(Upload, L, {}, Keep), S_FALSE);
    EXPECT_EQ(Released.load(), 2);
    // A frame larger than its memory: refused, the caller keeps it.
    TQMX_VideoFrameLayout Big = L;
    Big.Stride[0] = 4096;
    Keep = [&] { ++Released; };
    EXPECT_EQ(Copier.CopyFrame(Upload, Big, {Luma}, Keep), E_INVALIDARG);
    EXPECT_TRUE(Keep);
    EXPECT_EQ(Released.load(), 2);
    Upload.Buffer->Unmap(0, nullptr);
}

TEST_F(VideoCopierTest, AFlushThatNeverEndsGivesUpLogged) {
    zeltest::LogCapture Log;
    TQMX_VideoFrameLayout L;
    TQMX_VideoUploadImage Upload = MakeUpload(L);
    const auto Luma = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 64, 32);
    std::shared_ptr<zelgpu::TGpuFence> Gate;
    ASSERT_EQ(Device->CreateFence(0, 0, Gate), S_OK);
    std::atomic<int> Released{0};
    {
        TQMX_VideoFrameCopier Copier(QStringLiteral("Videoplayer[1, GID: 1]"));
        ASSERT_EQ(Copier.SetDevice(Device), S_OK);
        // The copy queue waits for a fence nobody signals yet.
        ASSERT_EQ(Copier.WaitOnGpu(Gate.get(), 1), S_OK);
        std::function<void()> Keep = [&] { ++Released; };
        ASSERT_EQ(Copier.CopyFrame(Upload, L, {Luma}, Keep), S_OK);
        EXPECT_FALSE(Copier.Flush(1500));
        EXPECT_GE(Log.CountContaining("Videoplayer[1, GID: 1].Flush(waiting...)"), 1);
        EXPECT_EQ(Log.CountContaining("Videoplayer[1, GID: 1].Flush() ERROR"), 1);
        // The memory stays held while the copy may still run.
        EXPECT_EQ(Released.load(), 0);
        ASSERT_EQ(Gate->Signal(1), S_OK);
        EXPECT_TRUE(Copier.Flush(10000));
        EXPECT_EQ(Released.load(), 1);
    }
    Upload.Buffer->Unmap(0, nullptr);
}

}  // namespace
