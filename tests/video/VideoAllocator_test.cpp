// The renderer's samples, free list and surface allocator: buffer count
// clamps, the fixed 256-byte alignment, buffer sizes, the stride
// adjustment, the free list that never holds a sample twice, the no-wait
// rule, and the faults of the published design that are mended here.

#include "platform_gpu/GpuTestDevice.h"
#include "support/TestLog.h"
#include "video/QMX_DSBaseRenderer.h"
#include "video/QMX_DSVideoRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A renderer whose player reports the source kind.
class TAllocatorTestPlayer : public IQMX_VideoRendererPlayer {
public:
    bool Capture = false;
    bool TwoSources = false;
    int StereoInUse = 0;
    bool VideoRendererStereoTwoSources() const override { return TwoSources; }
    void VideoRendererStereoInUse() override { ++StereoInUse; }
    QString VideoRendererPlayerName() const override { return QStringLiteral("Videoplayer[0, GID: 1]"); }
    bool VideoRendererSourceIsCaptureDevice() const override { return Capture; }
    void VideoRendererFrameReceived(int64_t, int64_t) override {}
    void VideoRendererWaitUntilDue(int64_t, const std::atomic<bool>&) override {}
    void Multibuffer_RendererSignalsEndPositionReached() override {}
    void AddToVideoInfoStr(const QString&) override {}
};

class VideoAllocatorTest : public zeltest::GpuTest {
protected:
    void SetUp() override {
        zeltest::GpuTest::SetUp();
        HRESULT hr = E_FAIL;
        Renderer = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_EQ(hr, S_OK);
        Renderer->SetPlayer(&Player);
        ASSERT_EQ(Renderer->SetD3DDevice(Device, true), S_OK);
        Allocator = Renderer->InputPin()->FQMXAllocator;
    }
    void TearDown() override {
        if (Allocator) Allocator->Decommit();
        Allocator.reset();
        Renderer.reset();
        zeltest::GpuTest::TearDown();
    }
    // Connects a raw-video type of the given subtype and size.
    void Connect(const TQMX_GUID& Subtype, int W, int H, uint16_t Bits) {
        const TQMX_VideoConnectionType T = MakeVideoConnectionType(Subtype, W, H, Bits);
        ASSERT_EQ(Renderer->InputPin()->SetMediaType(&T), S_OK);
    }
    TAllocatorProperties Ask(int Count, int Size, int Align = 1) {
        TAllocatorProperties Req, Act;
        Req.cBuffers = Count;
        Req.cbBuffer = Size;
        Req.cbAlign = Align;
        EXPECT_EQ(Allocator->SetProperties(Req, Act), S_OK);
        return Act;
    }
    TAllocatorTestPlayer Player;
    std::shared_ptr<TQMX_VideoRenderFilter> Renderer;
    std::shared_ptr<TQMX_SurfaceMemAllocator> Allocator;
};

TEST_F(VideoAllocatorTest, CountsAreClampedAlignmentFixedAndSizeFromTheConnection) {
    Connect(MEDIASUBTYPE_ARGB32_VR, 1920, -1080, 32);
    // A file needs two samples for the direct hand-off (the pending frame
    // and the one decoded next); a capture device or the multibuffer
    // engine (each frame leaves its sample as it arrives) one.
    const struct {
        bool Capture, Buffered;
        int Asked, Granted;
    } Counts[] = {{false, false, 0, 2}, {false, false, 500, 100}, {true, false, 1, 1}, {true, false, 0, 1},
                  {false, false, 7, 7}, {false, true, 1, 1},      {false, true, 0, 1}};
    zeltest::LogCapture Log;
    for (const auto& C : Counts) {
        Player.Capture = C.Capture;
        Renderer->SetUseMultibufferEngine(C.Buffered);
        const TAllocatorProperties A = Ask(C.Asked, 100, 1);
        EXPECT_EQ(A.cBuffers, C.Granted) << C.Asked;
        // Rows of 256 bytes whatever the request asks for.
        EXPECT_EQ(A.cbAlign, 256);
        // 1920 pixels of 32 bits: 7680-byte rows, 1080 of them.
        EXPECT_EQ(A.cbBuffer, 8294400);
    }
    EXPECT_EQ(Log.CountContaining("this may lead to Pin-Disconnection!"), 4);
    // A request for more than the connection needs is granted.
    EXPECT_EQ(Ask(2, 9000000).cbBuffer, 9000000);

    // Refusals leave the allocator as it was, its recorded size too (a frame
    // copy sets the pool up anew when the size looks too small).
    TAllocatorProperties Req, Act;
    Req.cBuffers = 2;
    Req.cbBuffer = 100;
    Req.cbPrefix = 16;
    EXPECT_EQ(Allocator->SetProperties(Req, Act), VFW_E_BADALIGN);
    EXPECT_EQ(Allocator->FActualProperties.cbBuffer, 9000000);
    Req.cbPrefix = 0;
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Allocator->SetProperties(Req, Act), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(Allocator->FActualProperties.cbBuffer, 9000000);
    EXPECT_EQ(Allocator->FActualProperties.cBuffers, 2);
}

// A sample holds one frame in rows of 256 bytes, each plane's rows rounded
// up on their own: no more (a 1080p YV12 frame is 3.16 MB, not one and a
// half times that), no less.
TEST_F(VideoAllocatorTest, SamplesHoldOneFrameInAlignedRows) {
    const struct {
        uint32_t FourCC;
        int W, H;
        uint16_t Bits;
        int Bytes;
    } Cases[] = {
        // 2048-byte luma rows and two chroma planes of 1024-byte rows.
        {MakeFourCC('Y', 'V', '1', '2'), 1920, 1080, 12, 2048 * 1080 + 2 * 1024 * 540},
        {MakeFourCC('N', 'V', '1', '2'), 1920, 1080, 12, 2048 * 1080 + 2048 * 540},
        // Narrow: the luma row alone rounds up to 512 bytes.
        {MakeFourCC('N', 'V', '1', '2'), 320, 240, 12, 512 * 360},
        {MakeFourCC('Y', 'U', 'Y', '2'), 1920, 1080, 16, 3840 * 1080},
        // 10-bit 4:2:2 packed: four bytes a pixel in 16-bit texels.
        {MakeFourCC('Y', '2', '1', '0'), 1920, 1080, 32, 7680 * 1080},
    };
    for (const auto& C : Cases) {
        Connect(FourCCGuid(C.FourCC), C.W, C.H, C.Bits);
        EXPECT_EQ(Ask(2, 1).cbBuffer, C.Bytes) << C.FourCC << " " << C.W << "x" << C.H;
    }
}

TEST_F(VideoAllocatorTest, SamplesCycleThroughTheFreeListInUploadMemory) {
    Connect(FourCCGuid(MakeFourCC('N', 'V', '1', '2')), 320, 240, 12);
    Ask(2, 1);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Allocator->Allocated(), 2);
    EXPECT_TRUE(Renderer->Allocated());
    EXPECT_TRUE(Renderer->Allow_GetBuffer_NOWAIT());

    DShow::TDSVideoSampleMemory A, B, C;
    ASSERT_EQ(Allocator->GetBuffer(false, A), S_OK);
    ASSERT_EQ(Allocator->GetBuffer(false, B), S_OK);
    ASSERT_TRUE(A.Data && B.Data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(A.Data) % 256, 0u);
    EXPECT_GE(A.Size, size_t(512 * 360));
    // The memory is the sample's mapped upload buffer: writable.
    A.Data[0] = 7;
    A.Data[A.Size - 1] = 9;

    // All in use: the no-wait request fails at once and leaves a waiter.
    EXPECT_EQ(Allocator->GetBuffer(true, C), DShow::VFW_E_TIMEOUT);
    EXPECT_EQ(Allocator->Waiting(), 1);

    // Released twice, a sample is in the free list once.
    auto* SA = static_cast<TBCMediaSample*>(A.Sample);
    EXPECT_EQ(SA->Release(), 0);
    EXPECT_TRUE(SA->InFreeList());
    EXPECT_EQ(SA->Release(), 0);
    EXPECT_EQ(SA->AddRef(), 0);
    EXPECT_EQ(Allocator->GetFreeCount(), 1);

    // Without the no-wait permission a request waits for a sample.
    ASSERT_EQ(Allocator->GetBuffer(false, C), S_OK);
    Renderer->SetAllow_GetBuffer_NOWAIT(false);
    std::atomic<bool> Got{false};
    std::thread Waiter([&] {
        DShow::TDSVideoSampleMemory D;
        if (Allocator->GetBuffer(true, D) == S_OK) {
            Got = true;
            Allocator->ReleaseBuffer(D.Sample);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(Got.load());
    Allocator->ReleaseBuffer(B.Sample);
    Waiter.join();
    EXPECT_TRUE(Got.load());
    Allocator->ReleaseBuffer(C.Sample);
    EXPECT_EQ(Allocator->GetFreeCount(), 2);
    // A decommitted allocator hands out nothing.
    ASSERT_EQ(Allocator->Decommit(), S_OK);
    TBCMediaSample* S = nullptr;
    EXPECT_EQ(Allocator->TBCBaseAllocator::GetBuffer(&S, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST_F(VideoAllocatorTest, AllocFailsWhenCreatingSamplesStopsEarly) {
    Connect(FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2')), 64, 64, 16);
    Ask(4, 1);
    Allocator->FFailSampleCreationAt = 2;
    zeltest::LogCapture Log;
    EXPECT_EQ(Allocator->Commit(), E_OUTOFMEMORY);
    EXPECT_FALSE(Allocator->Committed());
    EXPECT_EQ(Allocator->Allocated(), 0);
    EXPECT_FALSE(Renderer->Allocated());
    // Without a device nothing is allocated either.
    Allocator->FFailSampleCreationAt = -1;
    Renderer->SetD3DDevice(nullptr, true);
    EXPECT_EQ(Allocator->Commit(), E_FAIL);
}

// The player's thread changes the device while a streaming thread reads
// it: the reader sees the one device or none.
TEST_F(VideoAllocatorTest, TheDeviceIsReadWhileThePlayerChangesIt) {
    std::atomic<bool> done{false};
    std::thread player([&] {
        for (int i = 0; i < 200; ++i) Renderer->SetD3DDevice(i % 2 ? Device : nullptr, true);
        done = true;
    });
    int other = 0;
    while (!done) {
        const zelgpu::TGpuDevicePtr seen = Renderer->D3DDevice();
        if (seen && seen != Device) ++other;
    }
    player.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Renderer->D3DDevice(), Device);
}

TEST_F(VideoAllocatorTest, DeviceChangeDecommitsAndFrees) {
    Connect(FourCCGuid(MakeFourCC('N', 'V', '1', '2')), 64, 64, 12);
    Ask(2, 1);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Allocator->SetD3DDevice(Device), S_OK);
    EXPECT_TRUE(Allocator->Committed());
    EXPECT_EQ(Allocator->SetD3DDevice(nullptr), S_FALSE);
    EXPECT_FALSE(Allocator->Committed());
    EXPECT_EQ(Allocator->Allocated(), 0);
}

// A decoder keeps its reference pictures (and the renderer the frame it
// shows) through a device change: those samples leave the pool at once and
// are freed when given back, and the next commit allocates a whole pool on
// the new device instead of taking the old samples back.
TEST_F(VideoAllocatorTest, SamplesHeldAtADeviceChangeAreFreedWhenGivenBack) {
    Connect(FourCCGuid(MakeFourCC('N', 'V', '1', '2')), 64, 64, 12);
    Ask(2, 1);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    DShow::TDSVideoSampleMemory Held;
    ASSERT_EQ(Allocator->GetBuffer(false, Held), S_OK);
    auto* Sample = static_cast<TBCMediaSample*>(Held.Sample);
    Sample->AddRef();  // the renderer's pending frame besides the decoder's
    zeltest::LogCapture Log;
    EXPECT_EQ(Allocator->SetD3DDevice(nullptr), S_FALSE);
    EXPECT_FALSE(Allocator->Committed());
    EXPECT_FALSE(Allocator->DecommitInProgress());
    EXPECT_EQ(Allocator->Allocated(), 0);
    EXPECT_EQ(Allocator->SetD3DDevice(Device), S_FALSE);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Allocator->Allocated(), 2);
    EXPECT_EQ(Allocator->GetFreeCount(), 2);
    // Given back by both, the old sample is freed, not pooled.
    EXPECT_EQ(Sample->Release(), 1);
    Allocator->ReleaseBuffer(Held.Sample);
    EXPECT_EQ(Allocator->GetFreeCount(), 2);
    DShow::TDSVideoSampleMemory A, B;
    ASSERT_EQ(Allocator->GetBuffer(false, A), S_OK);
    ASSERT_EQ(Allocator->GetBuffer(false, B), S_OK);
    A.Data[A.Size - 1] = 1;
    Allocator->ReleaseBuffer(A.Sample);
    Allocator->ReleaseBuffer(B.Sample);
    EXPECT_EQ(Allocator->SetD3DDevice(nullptr), S_FALSE);
    EXPECT_EQ(Allocator->Allocated(), 0);
    EXPECT_EQ(Log.CountContaining("Assertion failed"), 0);
}

// A decoder that asks a sample for the stereo interface writes the second
// image into its own mapped upload memory (synthetic: no stereo decoder).
TEST_F(VideoAllocatorTest, StereoSamplesCarryASecondImage) {
    Connect(FourCCGuid(MakeFourCC('N', 'V', '1', '2')), 64, 64, 12);
    Ask(2, 1);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    DShow::TDSVideoSampleMemory M;
    ASSERT_EQ(Allocator->GetBuffer(false, M), S_OK);
    auto* Sample = static_cast<TQMX_VideoRendererMediaSample*>(static_cast<TBCMediaSample*>(M.Sample));
    EXPECT_EQ(Sample->Enable3D(), E_NOTIMPL);
    Player.TwoSources = true;
    EXPECT_EQ(Sample->Enable3D(), S_OK);
    void* Stereo = nullptr;
    EXPECT_EQ(Sample->QueryInterface(IID_IMediaSample3D, &Stereo), S_OK);
    EXPECT_EQ(Sample->QueryInterface(IID_IMediaSample3D, &Stereo), S_OK);
    // The stereo flags switch on once.
    EXPECT_TRUE(Renderer->FUsingIMediaSample3D.load());
    EXPECT_EQ(Player.StereoInUse, 1);
    uint8_t* Second = nullptr;
    ASSERT_EQ(Sample->GetPointer3D(&Second), S_OK);
    ASSERT_NE(Second, nullptr);
    EXPECT_NE(Second, M.Data);
    Second[0] = 1;
    Allocator->ReleaseBuffer(M.Sample);
}

TEST(VideoSample, PointerTimesAndFlags) {
    struct TTestAllocator : TBCBaseAllocator {
        using TBCBaseAllocator::TBCBaseAllocator;
        void Free() override {}
    };
    HRESULT hr = E_FAIL;
    TTestAllocator A("test", hr);
    TBCMediaSample S("sample", &A, hr);
    ASSERT_EQ(hr, S_OK);
    // No buffer: GetPointer fails and hands out nothing.
    uint8_t* P = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(S.GetPointer(&P), VFW_E_BUFFER_NOTSET);
    EXPECT_EQ(P, nullptr);
    // SetPointer checks the length.
    uint8_t Buffer[64];
    EXPECT_EQ(S.SetPointer(Buffer, -1), E_INVALIDARG);
    EXPECT_EQ(S.SetPointer(nullptr, 64), E_POINTER);
    EXPECT_EQ(S.SetPointer(Buffer, 64), S_OK);
    EXPECT_EQ(S.GetPointer(&P), S_OK);
    EXPECT_EQ(P, Buffer);
    EXPECT_EQ(S.SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
    // An end before the start clears both time flags and ends at the start.
    const int64_t Start = 100, End = 50;
    S.SetTime(&Start, &End);
    EXPECT_EQ(S.m_dwFlags & (AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID), 0u);
    EXPECT_EQ(S.m_End, 100);
    // The free list refuses a second entry of a sample.
    TBCSampleList L;
    L.Add(&S);
    L.Add(&S);
    EXPECT_EQ(L.GetCount(), 1);
    EXPECT_EQ(L.RemoveHead(), &S);
    EXPECT_EQ(L.RemoveHead(), nullptr);
}

TEST(VideoStride, AdjustmentTable) {
    const struct {
        D3DFORMAT Video, Texture;
        int Width;
        const char* Desc;
        int AdjustedWidth, TextureWidth;
        bool Proposed;
    } Cases[] = {
        // 2 bytes per pixel: 2732 bytes round to 2816, 1408 pixels.
        {D3DFMT_A1R5G5B5_VR, D3DFMT_A1R5G5B5_VR, 1366, "ARGB1555", 1408, 1408, true},
        // 3 bytes per pixel: 4352 bytes are 1450.67 pixels, not proposed.
        {D3DFMT_R8G8B8_VR, D3DFMT_L8_VR, 1366, "RGB24", 1366, 4098, false},
        {D3DFMT_A8R8G8B8_VR, D3DFMT_A8R8G8B8_VR, 1920, "aRGB32", 1920, 1920, true},
    };
    for (const auto& C : Cases) {
        zeltest::LogCapture Log;
        TQMX_VideoRendererInputPinConnectionData D;
        D.FVideoWidth = C.Width;
        D.FVideoHeight = D.FVideoHeightIn = D.FVideoTextureHeight = 100;
        D.FVideoFormat = C.Video;
        D.FVideoTextureFormat = C.Texture;
        D.FVideoTextureWidth = C.Video == D3DFMT_R8G8B8_VR ? 3 * C.Width : C.Width;
        D.FVideoSourceRect = {0, 0, C.Width, 100};
        D.FVideoSourceFormatDesc = C.Desc;
        TQMX_VideoConnectionType T = MakeVideoConnectionType(MEDIASUBTYPE_ARGB32_VR, C.Width, 100, 32);
        bool Force = false, Asked = false;
        ASSERT_EQ(AdjustSurfaceStride(
                      D, T, true, "P", [&](const TQMX_VideoConnectionType&) { return Asked = true; }, Force),
                  S_OK);
        EXPECT_EQ(Asked, C.Proposed) << C.Desc;
        EXPECT_EQ(Force, C.Proposed) << C.Desc;
        EXPECT_EQ(D.FAdjustedStride_Width, C.AdjustedWidth) << C.Desc;
        EXPECT_EQ(D.FAdjustedStride_Width_VideoTexture, C.TextureWidth) << C.Desc;
        if (!C.Proposed) EXPECT_EQ(Log.CountContaining("IMPOSSIBLE -> performance non-optimal"), 1);
    }
    // A decoder that refuses the rows keeps the first stride, logged.
    zeltest::LogCapture Log;
    TQMX_VideoRendererInputPinConnectionData D;
    D.FVideoWidth = D.FVideoTextureWidth = 1366;
    D.FVideoHeight = D.FVideoHeightIn = D.FVideoTextureHeight = 10;
    D.FVideoFormat = D.FVideoTextureFormat = D3DFMT_A1R5G5B5_VR;
    TQMX_VideoConnectionType T = MakeVideoConnectionType(MEDIASUBTYPE_ARGB1555_VR, 1366, 10, 16);
    bool Force = true;
    AdjustSurfaceStride(
        D, T, true, "P", [](const TQMX_VideoConnectionType&) { return false; }, Force);
    EXPECT_FALSE(Force);
    EXPECT_EQ(D.FAdjustedStride_Width_VideoTexture, 1366);
    EXPECT_EQ(Log.CountContaining("DENIED -> performance non-optimal"), 1);
}

}  // namespace
