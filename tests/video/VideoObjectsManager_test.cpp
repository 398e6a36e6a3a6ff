// The video objects manager with real players on a clip whose frames are
// coded by brightness: started for a destination texture, the player's due
// frame lands in the texture at each position (forward and backward, with
// and without the multibuffer), also when a drawing found the multibuffer
// busy; a stopped player is reused and shows no
// frame of its earlier file; one player's failure in the per-frame walk
// does not stop the others; the settings clamp; a frame the renderer could
// not take stops the stream with an error while a skipped one does not;
// the buffer length sets the running player's multibuffer frame count.

#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia_VideoSink.h"
#include "platform_gpu/GpuTestDevice.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/VideoPlayerServices.h"
#include "video/VideoTextureTestUtil.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

constexpr int64_t cVomMs = 10000;
constexpr int cCodedFrames = 25;

class VideoObjectsManagerTest : public zeltest::GpuTest {
protected:
    void SetUp() override {
        zeltest::GpuTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Clip = Dir.filePath("coded.webm");
        ASSERT_TRUE(videotest::MakeColourCodedClip(Clip, cCodedFrames));
    }
    // The players' clock and device (the test main puts the services back).
    void InstallServices() { videotest::InstallPlayerServices(Position, Device); }
    void Assign(TQMX_StreamingMediaDataObject& D, const QString& File) {
        D.SetSourceName(File);
        D.SetStreamVideo(true);
        D.MediaInformator()->CheckUpdateData();
    }
    // Draws until the player delivered the frame due at Ms, then reads the
    // destination's middle luma as a frame index.
    int FrameShownAt(TGlobal_VideoObjectsManager& M, TQMX_VideoOnTexture_Player* P, const zelgpu::TGpuResourcePtr& Dest,
                     int Ms) {
        Position = int64_t(Ms) * cVomMs;
        P->ForceResync(false);
        const int64_t Due = int64_t(std::min(Ms / 40, cCodedFrames - 1)) * 40 * cVomMs;
        auto R = P->VideoRenderer();
        const bool Shown = zeltest::WaitUntil(
            [&] {
                uint32_t Wait = 0;
                M.RenderNewVideoFrames(Wait, false);
                return R && R->LastDeliveredFrameTime() == Due;
            },
            15000);
        if (!Shown) return -1000 - int(R ? R->LastDeliveredFrameTime() / cVomMs : -1);
        P->Copier().Flush(5000);
        const QByteArray Y = videotest::ReadTexturePlane0(Device, Dest);
        if (Y.size() < 160 * 120) return -1;
        return videotest::LumaToFrame(uint8_t(Y[60 * 160 + 80]));
    }
    QTemporaryDir Dir;
    QString Clip;
    std::atomic<int64_t> Position{0};
};

// On both ways of opening a source: the graph and the source reader.
TEST_F(VideoObjectsManagerTest, TheDueFrameReachesTheDestinationForwardAndBackward) {
    for (const bool Reader : {false, true})
        for (const bool Multibuffer : {false, true}) {
            zeltest::LogCapture Log;
            // The project's default (the renderer's) decides over the
            // manager's own.
            InstallServices();
            TRendererServices renderer = RendererServices();
            renderer.VideoUseMultibufferEngineByDefault = [Multibuffer] { return Multibuffer; };
            // Information mode: the players build their render information.
            renderer.InfoMode = [] { return true; };
            SetRendererServices(renderer);
            TGlobal_VideoObjectsManager M;
            EXPECT_EQ(GlobalVideoObjectsManager, &M);
            M.SetUseMultibufferVideoEngineByDefault(!Multibuffer);
            TQMX_StreamingMediaDataObject D;
            Assign(D, Clip);
            D.FVideoUseMediaFoundationEngine = Reader;
            const auto Dest = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120);
            TQMX_VideoOnTexture_Player* P = M.StartVideoOnTexturePlayer(&D, Dest, 4, 0x1234);
            ASSERT_NE(P, nullptr);
            EXPECT_EQ(P->PlayerName(), QStringLiteral("Videoplayer[4, GID: 0]"));
            EXPECT_EQ(P->UseMultibufferEngine(), Multibuffer);
            ASSERT_TRUE(P->WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
            EXPECT_EQ(P->ReaderActive(), Reader);
            // Loaded, but no frame of the position drawn yet.
            EXPECT_FALSE(M.AreAvailableVideoFramesRendered(0));
            for (const int Ms : {0, 120, 200, 410, 600, 520, 300, 80}) {
                const int Expected = Ms / 40;
                EXPECT_EQ(FrameShownAt(M, P, Dest, Ms), Expected)
                    << "reader " << Reader << " multibuffer " << Multibuffer << " at " << Ms;
            }
            // The drawing and the in-sync test work from the stream position,
            // also without the multibuffer.
            EXPECT_EQ(P->CachedActualStreamPosition_Shifted(), 80 * cVomMs);
            // Drawn at an unchanged position, nothing is drawn again (nor
            // counted as shown: each of the positions above showed its frame).
            auto R = P->VideoRenderer();
            // The multibuffer is filled one frame past the position: that
            // frame comes on its own time, and it is the last one.
            if (Multibuffer)
                EXPECT_TRUE(zeltest::WaitUntil(
                    [&] { return R->Multibuffer() && R->Multibuffer()->MaxPosInBuffer() >= 120 * cVomMs; }, 15000));
            uint32_t Wait = 0;
            M.RenderNewVideoFrames(Wait, false);
            P->Copier().Flush(5000);
            const int64_t Delivered = R->FramesDelivered();
            const int64_t Shown = R->FramesShown();
            EXPECT_GE(Shown, 8);
            M.RenderNewVideoFrames(Wait, false);
            EXPECT_EQ(P->Copier().InFlight(), 0);
            EXPECT_EQ(R->FramesDelivered(), Delivered);
            EXPECT_EQ(R->FramesShown(), Shown);
            EXPECT_TRUE(P->IsInSync());
            EXPECT_FALSE(M.AnyVideoOutOfSync(0));
            EXPECT_TRUE(M.AreAvailableVideoFramesRendered(0));
            // A resynchronisation leaves the in-sync mark: the next drawing
            // judges it again.
            EXPECT_EQ(M.SyncVideos(false), wrSignaled);
            EXPECT_TRUE(P->IsInSync());
            // The frame shown is the one due at the position: not late.
            EXPECT_FALSE(R->FDelayed.load());
            // The operator sees the frame count and the frames a second.
            const QString Info = M.ActiveVideosInfoStr();
            EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral(R"(: (Idle )?#\d+ \(\d+\)  \[160x120, )"))))
                << Info.toStdString();
            EXPECT_TRUE(Info.contains(QStringLiteral(" FPS: "))) << Info.toStdString();
            EXPECT_FALSE(M.CurrentlySyncedPlayerDelayed());
            M.StopVideoOnTexturePlayer(P, true);
            EXPECT_EQ(P, nullptr);
            // The unload tells how the player's frames went.
            EXPECT_TRUE(Log.Texts().join('\n').contains(QRegularExpression(
                QStringLiteral(R"(\]: \d+ frames shown, \d+ delivered, \d+ dropped; Unload\(coded\.webm)"))))
                << Log.Texts().join('\n').toStdString();
            // Unloaded, nothing of the position stays.
            EXPECT_EQ(M.Player(0)->CachedActualStreamPosition_Shifted(), 0);
        }
    EXPECT_EQ(GlobalVideoObjectsManager, nullptr);
}

// A drawing that finds the multibuffer held by the reader leaves the frame of
// the new position for the next one: a paused show that jumps back (nothing
// read after the jump, the position standing) still gets its frame.
TEST_F(VideoObjectsManagerTest, ADrawingThatFoundTheBufferBusyIsDoneByTheNext) {
    zeltest::LogCapture Log;
    InstallServices();
    TRendererServices renderer = RendererServices();
    renderer.VideoUseMultibufferEngineByDefault = [] { return true; };
    SetRendererServices(renderer);
    TGlobal_VideoObjectsManager M;
    TQMX_StreamingMediaDataObject D;
    Assign(D, Clip);
    D.FVideoUseMediaFoundationEngine = true;
    const auto Dest = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120);
    TQMX_VideoOnTexture_Player* P = M.StartVideoOnTexturePlayer(&D, Dest, 0, 1);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(P->WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
    ASSERT_TRUE(P->ReaderActive());
    ASSERT_EQ(FrameShownAt(M, P, Dest, 600), 15);
    auto R = P->VideoRenderer();
    ASSERT_TRUE(R && R->Multibuffer());
    TQMX_DS_MultibufferSampleList& Buffer = *R->Multibuffer();
    // The reading stops one frame past the position; 520 ms stays buffered,
    // so the step back reads nothing.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Buffer.MaxPosInBuffer() >= 640 * cVomMs; }, 15000));
    ASSERT_LE(Buffer.MinPosInBuffer(), 520 * cVomMs);
    const int Tag = Buffer.MultibufferChangedTag();
    // Another thread holds the buffer while the frame of 520 ms is drawn.
    std::promise<void> Held, Release;
    std::thread Holder([&] {
        std::lock_guard Guard(Buffer);
        Held.set_value();
        Release.get_future().wait();
    });
    Held.get_future().wait();
    Position = 520 * cVomMs;
    uint32_t Wait = 0;
    M.RenderNewVideoFrames(Wait, false);
    EXPECT_EQ(R->LastDeliveredFrameTime(), 600 * cVomMs);
    Release.set_value();
    Holder.join();
    EXPECT_EQ(FrameShownAt(M, P, Dest, 520), 13);
    EXPECT_EQ(Buffer.MultibufferChangedTag(), Tag);
    M.StopVideoOnTexturePlayer(P, true);
}

// The buffer length of the data object (or the project's, for an object that
// follows the project settings) sets how many frames the running player's
// multibuffer keeps; a change of the command's length reaches it.
TEST_F(VideoObjectsManagerTest, TheBufferLengthSetsThePlayersFrameCount) {
    for (const bool Reader : {false, true}) {
        zeltest::LogCapture Log;
        InstallServices();
        TRendererServices renderer = RendererServices();
        renderer.VideoUseMultibufferEngineByDefault = [] { return true; };
        renderer.VideoMultibufferDefaults = [](int64_t& Length, int64_t& Offset, int&) {
            Length = 400 * cVomMs;
            Offset = 100 * cVomMs;
        };
        SetRendererServices(renderer);
        TGlobal_VideoObjectsManager M;
        TQMX_StreamingMediaDataObject D;
        Assign(D, Clip);
        D.FVideoUseMediaFoundationEngine = Reader;
        D.FVideoMultibufferEngine_UseProjectSettings = false;
        D.FVideoMultibufferEnginge_ON = true;
        D.FVideoMultibufferEnginge_BufferLengthTotal = 1000 * cVomMs;
        const auto Dest = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120);
        TQMX_VideoOnTexture_Player* P = M.StartVideoOnTexturePlayer(&D, Dest, 0, 1);
        ASSERT_NE(P, nullptr);
        ASSERT_TRUE(P->WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
        auto R = P->VideoRenderer();
        ASSERT_TRUE(R && R->Multibuffer());
        // 1 s of 40-ms frames.
        EXPECT_EQ(R->Multibuffer()->NumSamplesTotalSoll(), 25) << "reader " << Reader;
        EXPECT_EQ(FrameShownAt(M, P, Dest, 600), 15) << "reader " << Reader;
        // The command's length changes while the player runs: 2 s, then the
        // project's 400 ms.
        for (const auto& [Project, Want] : {std::pair{false, 50}, std::pair{true, 10}}) {
            const int Frames = Want;
            D.FVideoMultibufferEngine_UseProjectSettings = Project;
            D.FVideoMultibufferEnginge_BufferLengthTotal = 2000 * cVomMs;
            P->TriggerUpdateStreamingMediaDataObject();
            EXPECT_TRUE(zeltest::WaitUntil([&] { return R->Multibuffer()->NumSamplesTotalSoll() == Frames; }, 20000))
                << "reader " << Reader << " project " << Project << ": " << R->Multibuffer()->NumSamplesTotalSoll();
            ASSERT_TRUE(P->WaitReadyAndLoaded(20000));
            EXPECT_EQ(FrameShownAt(M, P, Dest, 320), 8) << "reader " << Reader << " project " << Project;
        }
        M.StopVideoOnTexturePlayer(P, true);
    }
}

TEST_F(VideoObjectsManagerTest, AReusedPlayerShowsNothingOfItsEarlierFile) {
    const QString Second = Dir.filePath("second.webm");
    ASSERT_TRUE(videotest::MakeColourCodedClip(Second, 3));
    for (const bool Reader : {false, true}) {
        SCOPED_TRACE(Reader ? "reader" : "graph");
        InstallServices();
        TGlobal_VideoObjectsManager M;
        TQMX_StreamingMediaDataObject D1, D2;
        Assign(D1, Clip);
        Assign(D2, Second);
        D1.FVideoUseMediaFoundationEngine = D2.FVideoUseMediaFoundationEngine = Reader;
        const auto Dest1 = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120);
        TQMX_VideoOnTexture_Player* P = M.StartVideoOnTexturePlayer(&D1, Dest1, 0, 1);
        ASSERT_NE(P, nullptr);
        ASSERT_TRUE(P->WaitReadyAndLoaded(20000));
        EXPECT_EQ(FrameShownAt(M, P, Dest1, 800), 20);
        P->VideoRendererStereoInUse();
        EXPECT_TRUE(P->Stereo3D_InUse());
        const int ID = P->ID();
        M.StopVideoOnTexturePlayer(P, true);
        EXPECT_EQ(M.UnusedPlayersCount(), 1);

        // The second file is three frames long: at 800 ms its last frame (2)
        // is due; the first file's frame 20 must never reach the new texture.
        const auto Dest2 = videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120);
        ASSERT_TRUE(videotest::FillTexturePlane0(Device, Dest2, 0));
        TQMX_VideoOnTexture_Player* Q = M.StartVideoOnTexturePlayer(&D2, Dest2, 1, 2);
        ASSERT_EQ(Q, M.Player(ID));
        EXPECT_EQ(M.PlayersCount(), 1);
        EXPECT_EQ(M.ActivePlayersCount(), 1);
        EXPECT_EQ(Q->PlayerName(), QStringLiteral("Videoplayer[1, GID: %1]").arg(ID));
        EXPECT_FALSE(Q->Stereo3D_InUse());
        EXPECT_EQ(Q->DestTextureCount(), 1);
        EXPECT_EQ(Q->CachedActualStreamPosition_Shifted(), 0);
        ASSERT_TRUE(Q->WaitReadyAndLoaded(20000));
        Position = 80 * cVomMs;
        for (int i = 0; i < 20; ++i) {
            uint32_t Wait = 0;
            M.RenderNewVideoFrames(Wait, false);
            Q->Copier().Flush(5000);
            const QByteArray Y = videotest::ReadTexturePlane0(Device, Dest2);
            ASSERT_EQ(Y.size(), 160 * 120);
            const int Shown = videotest::LumaToFrame(uint8_t(Y[60 * 160 + 80]));
            // Black (never drawn) or a frame of the second file.
            EXPECT_TRUE(uint8_t(Y[60 * 160 + 80]) == 0 || Shown <= 2) << Shown;
            zeltest::RunEventsFor(20);
        }
        EXPECT_EQ(FrameShownAt(M, Q, Dest2, 80), 2);
        EXPECT_EQ(Q->ReaderActive(), Reader);
        M.StopVideoOnTexturePlayer(Q, true);
    }
}

TEST_F(VideoObjectsManagerTest, OnePlayersFailureDoesNotStopTheWalk) {
    zeltest::LogCapture Log;
    InstallServices();
    TGlobal_VideoObjectsManager M;
    TQMX_StreamingMediaDataObject D1, D2, D3;
    for (auto* D : {&D1, &D2, &D3}) Assign(*D, Clip);
    std::vector<TQMX_VideoOnTexture_Player*> Players;
    int Address = 0;
    for (auto* D : {&D1, &D2, &D3}) {
        Players.push_back(M.StartVideoOnTexturePlayer(
            D, videotest::MakeDestTexture(Device, zelgpu::GPU_FORMAT_R8_UNORM, 160, 120), Address, 11 + Address));
        ++Address;
        ASSERT_NE(Players.back(), nullptr);
    }
    for (auto* P : Players) ASSERT_TRUE(P->WaitReadyAndLoaded(20000));
    M.SetCurrentlySyncedPlayerID(0);
    std::vector<int> Order;
    M.FRenderTestHook = [&](TQMX_VideoOnTexture_Player* P) {
        Order.push_back(P->ID());
        if (P->ID() == 2) throw std::runtime_error("test failure");
    };
    uint32_t Wait = 0;
    EXPECT_TRUE(M.RenderNewVideoFrames(Wait, false));
    // The synchronised player first, then the others from the top down; the
    // failing player 2 does not keep player 1 from its frame.
    EXPECT_EQ(Order, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(Log.CountContaining("Global_VideoObjectsManager.RenderNewVideoFrames() Exception: "), 1);
    M.FRenderTestHook = nullptr;
    for (auto* P : Players) M.StopVideoOnTexturePlayer(P, true);
    EXPECT_EQ(M.PlayersCount(), 3);
    EXPECT_EQ(M.UnusedPlayersCount(), 3);
    EXPECT_EQ(M.ActivePlayersCount(), 0);
}

TEST_F(VideoObjectsManagerTest, StartsRefuseWhatCannotPlayAndSettingsClamp) {
    zeltest::LogCapture Log;
    InstallServices();
    TGlobal_VideoObjectsManager M;
    TQMX_StreamingMediaDataObject NoSource;
    NoSource.SetStreamVideo(true);
    EXPECT_EQ(M.StartVideoOnTexturePlayer(&NoSource, nullptr, 0, 1), nullptr);
    EXPECT_EQ(M.StartVideoOnTexturePlayer(nullptr, nullptr, 0, 1), nullptr);
    {
        TRendererServices renderer = RendererServices();
        renderer.RendererGpuDevice = [] { return zelgpu::TGpuDevicePtr(); };
        SetRendererServices(renderer);
        TGlobal_VideoObjectsManager Without;
        TQMX_StreamingMediaDataObject D;
        Assign(D, Clip);
        EXPECT_EQ(Without.StartVideoOnTexturePlayer(&D, nullptr, 0, 1), nullptr);
        EXPECT_EQ(Without.PlayersCount(), 0);
    }
    EXPECT_EQ(M.PlayersCount(), 0);
    M.SetSleepTime_VideoLoaderSerializer(-5);
    EXPECT_EQ(M.SleepTime_VideoLoaderSerializer(), -1);
    M.SetSleepTime_forVideoThread_PerFrame_InPreloadArea(5000);
    EXPECT_EQ(M.SleepTime_forVideoThread_PerFrame_InPreloadArea(), 1000);
    EXPECT_EQ(M.Multibuffer_ClearHalfBuffer(), 0);
    EXPECT_EQ(Log.CountContaining("Releasing half of all multibuffers to save memory"), 2);
    uint32_t Wait = 5;
    EXPECT_FALSE(M.RenderNewVideoFrames(Wait, false));
}

// A plain graph ending in the renderer: a refused frame fails the stream.
TEST_F(VideoObjectsManagerTest, AFrameTheRendererCannotTakeStopsTheStreamWithAnError) {
    for (const bool Refuse : {false, true}) {
        zeltest::LogCapture Log;
        HRESULT hr = E_FAIL;
        auto R = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
        R->FIgnoreFramesMode = false;
        if (Refuse)
            R->FFailNextHandOff = E_OUTOFMEMORY;
        else
            R->DropNextVideoFrame = true;  // skipped on purpose
        DShow::TDSGraph G;
        G.SetSyncSource(true);
        DShow::TDSFilterRef Source;
        ASSERT_EQ(G.AddSourceFilter(Clip, "Source", Source), S_OK);
        ASSERT_EQ(G.AddFilter(R->Filter(), "ZEL QMX_VideoRenderer"), S_OK);
        const DShow::TDSPinRef Out = DShow::TDSGraph::FindPin(Source, DShow::TPinDirection::Output, QUuid(), true, 0);
        const DShow::TDSPinRef In =
            DShow::TDSGraph::FindPin(R->Filter(), DShow::TPinDirection::Input, QUuid(), true, 0);
        ASSERT_TRUE(Out && In);
        ASSERT_TRUE(Succeeded(G.Connect(Out, In)));
        // The first frame comes while the graph starts: a refused one may end
        // the stream before the start returns.
        const HRESULT Started = G.Run(10000);
        if (!Refuse) ASSERT_EQ(Started, S_OK) << G.LastError().toStdString();
        bool Completed = false;
        const HRESULT Done = Succeeded(Started) ? G.WaitForCompletion(20000, Completed) : Started;
        G.Stop();
        if (Refuse) {
            EXPECT_TRUE(Failed(Done) || !Completed) << "the stream went on";
            EXPECT_GE(Log.CountContaining("was not taken"), 1);
            EXPECT_LT(R->FramesReceived(), cCodedFrames);
        } else {
            EXPECT_EQ(Done, S_OK) << G.LastError().toStdString();
            EXPECT_TRUE(Completed);
            EXPECT_EQ(R->FramesReceived(), cCodedFrames);
            EXPECT_EQ(Log.CountContaining("was not taken"), 0);
        }
    }
}

}  // namespace
