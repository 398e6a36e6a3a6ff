// What the own renderer takes and how each connection maps to a texture,
// the frame record's handle ownership, and the position-follow rules.

#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_VideoFrameData.h"
#include "video/QMX_VideoPositionFollow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a descriptor refers to, -1 when it is closed.
int64_t frameHandleInode(int Fd) {
    struct stat St;
    return ::fstat(Fd, &St) == 0 ? int64_t(St.st_ino) : -1;
}

TQMX_GUID FourCC(const char* C) { return FourCCGuid(MakeFourCC(C[0], C[1], C[2], C[3])); }

class VideoRendererFormats : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = E_FAIL;
        R = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_EQ(hr, S_OK);
    }
    std::shared_ptr<TQMX_VideoRenderFilter> R;
};

TEST_F(VideoRendererFormats, SubtypesMapToTextures) {
    const struct {
        TQMX_GUID Subtype;
        int W, H;
        uint16_t Bits;
        HRESULT Result;
        const char* Desc;
        D3DFORMAT TextureFormat;
        int TexW, TexH;
        bool BottomUp, Alpha;
    } Cases[] = {
        {FourCC("NV12"), 1920, 1080, 12, S_OK, "NV12", D3DFMT_L8_VR, 1920, 1620, false, false},
        {FourCC("YUY2"), 720, 576, 16, S_OK, "YUY2", D3DFMT_L8_VR, 1440, 576, false, false},
        {FourCC("P010"), 3840, 2160, 24, S_OK, "P010", D3DFMT_L16_VR, 3840, 3240, false, false},
        {FourCC("P210"), 1920, 1080, 24, S_OK, "P210", D3DFMT_L16_VR, 1920, 2160, false, false},
        {FourCC("YV24"), 1280, 720, 24, S_OK, "YV24", D3DFMT_L8_VR, 1280, 2160, false, false},
        {FourCC("RGB0"), 1920, 1080, 48, S_OK, "RGB0", D3DFMT_L16_VR, 5760, 1080, false, false},
        // A YUV frame with a negative height is still top-down.
        {FourCC("NV12"), 640, -480, 12, S_OK, "NV12", D3DFMT_L8_VR, 640, 720, false, false},
        // RGB rows flip only when the bitmap is bottom-up (positive height).
        {MEDIASUBTYPE_RGB24_VR, 640, 480, 24, S_OK, "RGB24", D3DFMT_L8_VR, 1920, 480, true, false},
        {MEDIASUBTYPE_RGB24_VR, 640, -480, 24, S_OK, "RGB24", D3DFMT_L8_VR, 1920, 480, false, false},
        {MEDIASUBTYPE_ARGB32_VR, 1280, -720, 32, S_OK, "ARGB32", D3DFMT_A8R8G8B8_VR, 1280, 720, false, true},
        {MEDIASUBTYPE_RGB32_VR, 64, 64, 32, S_OK, "aRGB32", D3DFMT_A8R8G8B8_VR, 64, 64, true, true},
        // Refused: one byte per pixel with a palette (a converter goes in
        // front), the packed 10-bit types, render-target FOURCCs, unknown.
        {MEDIASUBTYPE_RGB8_VR, 64, 64, 8, VFW_E_TYPE_NOT_ACCEPTED_VR, "", 0, 0, 0, false, false},
        {FourCC("v210"), 64, 64, 20, VFW_E_TYPE_NOT_ACCEPTED_VR, "", 0, 0, 0, false, false},
        {FourCC("v410"), 64, 64, 32, VFW_E_TYPE_NOT_ACCEPTED_VR, "", 0, 0, 0, false, false},
        {FourCC("9R32"), 64, 64, 32, VFW_E_TYPE_NOT_ACCEPTED_VR, "", 0, 0, 0, false, false},
        {FourCC("I420"), 64, 64, 12, VFW_E_TYPE_NOT_ACCEPTED_VR, "", 0, 0, 0, false, false},
    };
    for (const auto& C : Cases) {
        const TQMX_VideoConnectionType T = MakeVideoConnectionType(C.Subtype, C.W, C.H, C.Bits);
        // A check alone stores nothing.
        EXPECT_EQ(R->CheckMediaType(&T.MediaType), C.Result) << C.Desc;
        EXPECT_EQ(R->InputPinConnectionData()->FVideoWidth, 0);
        const HRESULT Set = R->InputPin()->SetMediaType(&T);
        EXPECT_EQ(Set, C.Result) << C.Desc;
        if (Failed(Set)) continue;
        const auto& D = *R->InputPinConnectionData();
        EXPECT_EQ(D.FVideoSourceFormatDesc, QString(C.Desc));
        EXPECT_EQ(D.FVideoWidth, C.W);
        EXPECT_EQ(D.FVideoHeight, std::abs(C.H));
        EXPECT_EQ(D.FVideoTextureFormat, C.TextureFormat) << C.Desc;
        EXPECT_EQ(D.FVideoTextureWidth, C.TexW) << C.Desc;
        EXPECT_EQ(D.FVideoTextureHeight, C.TexH) << C.Desc;
        EXPECT_EQ(D.FVideoBottomUp, C.BottomUp) << C.Desc << " " << C.H;
        EXPECT_EQ(D.FVideoHasAlphaChannel, C.Alpha) << C.Desc;
        R->InputPin()->Disconnect();
        EXPECT_EQ(R->InputPinConnectionData()->FVideoWidth, 0);
    }
    EXPECT_EQ(R->CheckMediaType(nullptr), VFW_E_INVALIDMEDIATYPE);
}

TEST_F(VideoRendererFormats, SourceRectanglesAndGpuLayouts) {
    // rcSource of the second header decides the width.
    TQMX_VideoConnectionType T =
        MakeVideoConnectionType(FourCC("NV12"), 1920, 1080, 12, {0, 0, 1440, 1080}, {0, 0, 1920, 1080});
    ASSERT_EQ(R->InputPin()->SetMediaType(&T), S_OK);
    EXPECT_EQ(R->InputPinConnectionData()->FVideoWidth, 1440);
    // The GPU layer's layouts: NV12 one image, YUY2 half-width RGBA8.
    TQMX_VideoGpuLayout L = VideoGpuLayout(*R->InputPinConnectionData());
    EXPECT_EQ(L.Format, 103);
    EXPECT_EQ(L.Width, 1440);
    T = MakeVideoConnectionType(FourCC("YUY2"), 720, 576, 16);
    ASSERT_EQ(R->InputPin()->SetMediaType(&T), S_OK);
    L = VideoGpuLayout(*R->InputPinConnectionData());
    EXPECT_EQ(L.Format, 28);
    EXPECT_EQ(L.Width, 360);
    EXPECT_EQ(L.Height, 576);
    // The pin proposes no type; only its own allocator is taken.
    TQMX_VideoConnectionType Proposed;
    EXPECT_EQ(R->InputPin()->GetMediaType(0, &Proposed), VFW_S_NO_MORE_ITEMS);
    std::shared_ptr<TQMX_SurfaceMemAllocator> Own;
    R->InputPin()->GetAllocator(Own);
    EXPECT_EQ(R->InputPin()->NotifyAllocator(Own, true), S_OK);
    EXPECT_TRUE(R->InputPin()->ReadOnly());
    HRESULT hr = S_OK;
    auto Foreign = std::make_shared<TQMX_SurfaceMemAllocator>("other", R->InputPin(), hr);
    EXPECT_EQ(R->InputPin()->NotifyAllocator(Foreign, false), E_FAIL);
    Foreign->DetachPin();
    // Transfer textures: no device yet, then no connection.
    EXPECT_EQ(R->AllocateTransferTextures(false), HRESULT(0x80040402u));
}

// A player that holds the streaming side inside a frame until released.
class THoldingPlayer : public IQMX_VideoRendererPlayer {
public:
    std::atomic<bool> Inside{false}, Release{false};
    QString VideoRendererPlayerName() const override { return QStringLiteral("Videoplayer[0, GID: 9]"); }
    bool VideoRendererSourceIsCaptureDevice() const override { return false; }
    void VideoRendererFrameReceived(int64_t, int64_t) override {
        Inside = true;
        while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void VideoRendererWaitUntilDue(int64_t, const std::atomic<bool>&) override {}
    void Multibuffer_RendererSignalsEndPositionReached() override {}
    void AddToVideoInfoStr(const QString&) override {}
};

TEST_F(VideoRendererFormats, ReadyForCommandsReportsTheWait) {
    // Idle: ready at once.
    EXPECT_TRUE(R->IsReadyForCommands());
    // A frame in the works: the wait runs out and says so.
    THoldingPlayer Player;
    R->SetPlayer(&Player);
    uint8_t Pixels[16] = {};
    DShow::TDSVideoFrame Frame;
    Frame.Data = Pixels;
    Frame.Size = sizeof(Pixels);
    Frame.Planes = 1;
    Frame.Stride[0] = Frame.RowBytes[0] = 4;
    Frame.Rows[0] = 4;
    Frame.Start = 0;
    std::thread Streaming([&] { R->Receive(Frame); });
    while (!Player.Inside) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(R->IsReadyForCommands());
    Player.Release = true;
    Streaming.join();
    EXPECT_TRUE(R->IsReadyForCommands());
    EXPECT_EQ(R->FramesReceived(), 1);
}

TEST(VideoFrameData, EveryRecordClosesOnlyItsOwnHandles) {
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    ::close(Pipe[1]);
    {
        TQMX_VideoFrameData A;
        EXPECT_FALSE(A.HasData);
        EXPECT_EQ(A.FrameTime, -1);
        EXPECT_EQ(A.SharedHandle_Texture[0], -1);
        A.SetToNil();  // closes nothing
        A.AdoptSharedHandle(0, Pipe[0]);
        A.HasData = true;
        A.FrameTime = 400000;
        A.Texture_HEAP_FLAGS = 5;
        TQMX_VideoFrameData B;
        int Old[2];
        ASSERT_EQ(::pipe(Old), 0);
        ::close(Old[1]);
        const int64_t OldInode = frameHandleInode(Old[0]);
        B.AdoptSharedHandle(0, Old[0]);
        B = A;
        // The destination's former handle is closed (its number may be
        // reused by the copy), the copy has its own.
        EXPECT_NE(frameHandleInode(Old[0]), OldInode);
        EXPECT_EQ(frameHandleInode(B.SharedHandle_Texture[0]), frameHandleInode(Pipe[0]));
        EXPECT_NE(B.SharedHandle_Texture[0], -1);
        EXPECT_NE(B.SharedHandle_Texture[0], A.SharedHandle_Texture[0]);
        EXPECT_TRUE(B.HasData);
        EXPECT_EQ(B.FrameTime, 400000);
        EXPECT_EQ(B.Texture_HEAP_FLAGS, 0u);
        const int Copy = B.SharedHandle_Texture[0];
        B.SetToNil();
        B.SetToNil();
        EXPECT_EQ(::fcntl(Copy, F_GETFD), -1);
        // The source's handle is still open.
        EXPECT_NE(::fcntl(Pipe[0], F_GETFD), -1);
        TQMX_VideoFrameData C(A);
        EXPECT_NE(C.SharedHandle_Texture[0], Pipe[0]);
    }
    EXPECT_EQ(::fcntl(Pipe[0], F_GETFD), -1);
}

TEST(VideoPositionFollow, TargetPositionTable) {
    constexpr int64_t S = cRefTimePerSecond;
    TQMX_PositionSollInput Base;
    Base.Position_Ende = 100 * S;
    const struct {
        const char* Name;
        int64_t Show, StartPos, Offset, From;
        double Rate;
        int64_t PlayTo, Duration;
        bool HasOffset;
        double OffsetSeconds;
        int64_t Anfang, Ende, EOS, Expected;
    } Cases[] = {
        {"plain", 10 * S, 0, 0, 0, 1.0, 0, 0, false, 0, 0, 100 * S, 0, 10 * S},
        {"start, offset, from, rate", 10 * S, 2 * S, S, 3 * S, 2.0, 0, 0, false, 0, 0, 100 * S, 0, 17 * S},
        {"backward to duration", 10 * S, 0, 0, 0, -1.0, 0, 60 * S, false, 0, 0, 100 * S, 0, 50 * S},
        {"backward to play-to", 10 * S, 0, 0, 0, -1.0, 40 * S, 60 * S, false, 0, 0, 100 * S, 0, 30 * S},
        {"video offset 1.5 s", 10 * S, 0, 0, 0, 1.0, 0, 0, true, 1.5, 0, 100 * S, 0, 10 * S + 15000000},
        {"below the first position", S, 0, 0, 0, 1.0, 0, 0, false, 0, 5 * S, 100 * S, 0, 5 * S},
        {"beyond the last position", 200 * S, 0, 0, 0, 1.0, 0, 0, false, 0, 0, 100 * S, 0, 100 * S},
        {"end of stream met", 50 * S, 0, 0, 0, 1.0, 0, 0, false, 0, 0, 100 * S, 40 * S, 40 * S},
    };
    for (const auto& C : Cases) {
        TQMX_PositionSollInput In = Base;
        In.CurrentShowStreamPosition = C.Show;
        In.CurrentStartPos = C.StartPos;
        In.CurrentStartOffsetTime = C.Offset;
        In.CurrentPlayFromPos = C.From;
        In.PlaybackRate = C.Rate;
        In.PlayToPos = C.PlayTo;
        In.VideoDuration = C.Duration;
        In.HasVideoOffset = C.HasOffset;
        In.VideoOffsetSeconds = C.OffsetSeconds;
        In.Position_Anfang = C.Anfang;
        In.Position_Ende = C.Ende;
        In.EOSStartTime = C.EOS;
        EXPECT_EQ(CalcPositionSoll(In), C.Expected) << C.Name;
    }
}

TEST(VideoPositionFollow, ResyncAndSeekTargets) {
    constexpr int64_t Ms = 10000;
    const struct {
        const char* Name;
        int64_t Soll, Ist, Raster;
        bool Live, Behind, Expected;
    } Cases[] = {
        {"in step", 1000 * Ms, 1000 * Ms, 40 * Ms, false, false, false},
        {"ahead within a frame", 1000 * Ms, 1040 * Ms, 40 * Ms, false, false, false},
        {"ahead by more than a frame", 1000 * Ms, 1041 * Ms, 40 * Ms, false, false, true},
        {"behind by exactly the maximum delay", 3000 * Ms, 1000 * Ms, 40 * Ms, false, false, false},
        {"behind by one more millisecond", 3001 * Ms, 1000 * Ms, 40 * Ms, false, false, true},
        {"live: ahead by 100 ms", 1000 * Ms, 1100 * Ms, 40 * Ms, true, false, false},
        {"live: ahead by 101 ms", 1000 * Ms, 1101 * Ms, 40 * Ms, true, false, true},
        {"live: behind, not reported", 4000 * Ms, 1000 * Ms, 40 * Ms, true, false, false},
        {"live: behind, reported", 4000 * Ms, 1000 * Ms, 40 * Ms, true, true, true},
    };
    for (const auto& C : Cases) {
        TQMX_ResyncInput In;
        In.PositionSoll = C.Soll;
        In.PositionIst = C.Ist;
        In.AvgRasterTime = C.Raster;
        In.UseLiveClock = C.Live;
        In.DecoderBehind = C.Behind;
        EXPECT_EQ(ResyncNeededWithoutMultibuffer(In), C.Expected) << C.Name;
    }
    EXPECT_EQ(CalcSeekToPositionWithoutMultibuffer(1000 * Ms, 40 * Ms), 980 * Ms);
    EXPECT_EQ(CalcSeekToPositionWithoutMultibuffer(10 * Ms, 40 * Ms), 0);
    // Repeating a step-back seek to one position within 100 ms steps back
    // by 500 ms (or a frame when longer) times the growing counter.
    TQMX_SeekRepeatState State;
    EXPECT_EQ(CalcSeekToPositionEmptyBuffer(5000 * Ms, 40 * Ms, true, 0, State), 4920 * Ms);
    EXPECT_EQ(CalcSeekToPositionEmptyBuffer(5000 * Ms, 40 * Ms, true, 50, State), 4920 * Ms - 2 * 500 * Ms);
    EXPECT_EQ(CalcSeekToPositionEmptyBuffer(5000 * Ms, 40 * Ms, true, 100, State), 4920 * Ms - 3 * 500 * Ms);
    EXPECT_EQ(CalcSeekToPositionEmptyBuffer(5000 * Ms, 40 * Ms, true, 500, State), 4920 * Ms - 3 * 500 * Ms);
}

}  // namespace

namespace {

TQMX_FillWindowInput backwardFillInput() {
    constexpr int64_t S = cRefTimePerSecond;
    TQMX_FillWindowInput In;
    In.Min = 25 * S;
    In.Max = 40 * S;
    In.Used = 100;
    In.NumSamplesTotalSoll = 250;
    In.RasterMS = 40.0;
    In.Raster = 400000;
    In.FD = 400000;
    In.CF = 30 * S;
    In.Target = 26 * S;
    In.Anfang = 0;
    In.Ende = 60 * S;
    In.Vorwards = false;
    In.PositionOffset_Soll = S;
    return In;
}

TEST(VideoMultibufferWindow, WholeRangeBufferedNeedsNoSeek) {
    constexpr int64_t S = cRefTimePerSecond;
    TQMX_FillWindowInput In;
    In.Min = 0;
    In.Max = 10 * S;
    In.Used = 250;
    In.Raster = 400000;
    In.Target = 5 * S;
    In.Ende = 10 * S + 400000;  // within one frame raster
    TQMX_FillWindowState State;
    EXPECT_FALSE(CalcMultibufferFillWindow(In, State));
    EXPECT_EQ(State.Info, QStringLiteral("[*completely buffered*]"));
}

TEST(VideoMultibufferWindow, BackwardPlayFillsWindowsDirectlyBeforeTheBuffer) {
    constexpr int64_t S = cRefTimePerSecond;
    const struct {
        int64_t PlayFrom, FirstFrame;
        bool Seek;
        int64_t Start, End;
    } Cases[] = {
        // A window of at least 1 s right before the first buffered frame.
        {0, 0, true, 225000000, 25 * S},
        // Never before the play-from position or the first frame.
        {24 * S, 0, true, 24 * S, 25 * S},
        {0, 245000000, true, 245000000, 25 * S},
        // No room left: the window closes as finished at the buffer start.
        {25 * S, 0, false, 25 * S - 1, 25 * S},
    };
    for (const auto& C : Cases) {
        TQMX_FillWindowInput In = backwardFillInput();
        In.CurrentPlayFromPos = C.PlayFrom;
        In.FF = C.FirstFrame;
        TQMX_FillWindowState State;
        // The window before, being filled up to the buffer's first frame.
        State.Window.Start = 25 * S;
        State.Window.End = 30 * S;
        EXPECT_EQ(CalcMultibufferFillWindow(In, State), C.Seek) << C.PlayFrom << " " << C.FirstFrame;
        EXPECT_EQ(State.Window.Start, C.Start) << C.PlayFrom << " " << C.FirstFrame;
        EXPECT_EQ(State.Window.End, C.End) << C.PlayFrom << " " << C.FirstFrame;
        if (C.Seek)
            EXPECT_GE(State.Window.End - State.Window.Start,
                      std::min<int64_t>(S, 25 * S - std::max(C.PlayFrom, C.FirstFrame)));
    }
    // A jump far before the buffer plans a new window at the target and asks
    // the buffer to be cleared at the seek.
    TQMX_FillWindowInput In = backwardFillInput();
    In.Target = 5 * S;
    TQMX_FillWindowState State;
    EXPECT_TRUE(CalcMultibufferFillWindow(In, State));
    EXPECT_EQ(State.ClearAtNextSeek, 1);
    EXPECT_EQ(State.Window.End, 6 * S);
    EXPECT_EQ(State.Window.Start, 0);
}

TEST(VideoMultibufferWindow, BufferSizes) {
    const struct {
        bool Project;
        int64_t ProjectLength, OwnLength;
        double Fps, RasterMS;
        int64_t Length;
        int32_t Count;
    } Cases[] = {
        {false, 0, 500000, 25.0, 0, 1000000, 4},         // raised to 100 ms, at least 4 frames
        {true, 20000000, 0, 25.0, 0, 20000000, 50},      // 2 s of 40-ms frames
        {false, 0, 20000000, 0.0, 20.0, 20000000, 100},  // from the raster
        {false, 0, 0, 0.0, 0.0, 1000000, 5},             // no frame time: length in ms / 20
    };
    for (const auto& C : Cases) {
        const TQMX_MultibufferSizes Z =
            CalcMultibufferSizes(C.Project, C.ProjectLength, C.OwnLength, C.Fps, C.RasterMS);
        EXPECT_EQ(Z.Length, C.Length);
        EXPECT_EQ(Z.PositionOffset, C.Length / 4);
        EXPECT_EQ(Z.SampleCount, C.Count);
    }
}

}  // namespace

namespace {

// The buffer's fill direction turns only after the position has moved the
// other way for more than 10 ms of master-clock time, and only with the
// multibuffer engine after start-up.
TEST(VideoPositionFollow, TheStreamingDirectionTurnsAfter10msOfReversal) {
    TQMX_StreamingDirection D;
    EXPECT_FALSE(D.Update(100, 0, true));
    EXPECT_TRUE(D.PlayingVorwards);
    EXPECT_FALSE(D.Update(50, 5, true));
    EXPECT_FALSE(D.PlayingVorwards);
    EXPECT_TRUE(D.StreamingVorwards);
    EXPECT_FALSE(D.Update(40, 10, true));
    EXPECT_TRUE(D.StreamingVorwards);
    EXPECT_TRUE(D.Update(30, 11, true));
    EXPECT_FALSE(D.StreamingVorwards);
    // An unchanged position keeps the direction it had.
    EXPECT_FALSE(D.Update(30, 30, true));
    EXPECT_FALSE(D.PlayingVorwards);
    // Without the multibuffer (or before start-up) it fills forward.
    EXPECT_FALSE(D.Update(20, 100, false));
    EXPECT_TRUE(D.StreamingVorwards);
    EXPECT_FALSE(D.PlayingVorwards);
}

TEST(VideoPositionFollow, StartAndDownloadTexts) {
    EXPECT_EQ(VideoStartInInfoStr(1234567), QStringLiteral(" (Start in 1.234.567ms)"));
    EXPECT_EQ(VideoDownloadStatusInfoStr(2048 * 1024 + 5, 10 * 1024 * 1024),
              QStringLiteral("\r\n  Download status: 2048Kb of 10240Kb total"));
}

}  // namespace
