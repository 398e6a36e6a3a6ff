// The own video renderer in real graphs: the element is registered, the
// decoder writes into the renderer's upload memory (rows aligned to 256
// bytes), and every frame received equals the frame a plain pipeline
// decodes. A video player opens its graph with the renderer, runs, seeks
// and releases it; a missing or damaged file fails the load, logged.

#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia_VideoSink.h"
#include "platform_gpu/GpuTestDevice.h"
#include "support/SanitizerBuild.h"
#include "support/StreamingThreadTrap.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_VideoOnTexture_Player.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "video/VideoTestClips.h"
#include "video/VideoTextureTestUtil.h"

using DShow::CLSID_QMX_VideoRenderer;
using DShow::InitPlatformMedia;
using DShow::TDSFilter;
using DShow::TDSFilterRef;
using DShow::TDSGraph;
using DShow::TDSPinRef;
using DShow::TDSVideoRendererSink;
using DShow::TPinDirection;

namespace {

constexpr int cClipFrames = 25;

class VideoGraphTest : public zeltest::GpuTest {
protected:
    void SetUp() override {
        zeltest::GpuTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Clip = Dir.filePath("ball.webm");
        ASSERT_TRUE(videotest::MakeVp8Clip(Clip, cClipFrames));
    }
    // Plays File through a graph without clock into R to its end; Inspect,
    // when given, runs before the graph stops.
    static void PlayIntoRenderer(const QString& File, TQMX_VideoRenderFilter& R,
                                 const std::function<void()>& Inspect = {}) {
        TDSGraph G;
        G.SetSyncSource(true);
        TDSFilterRef Source;
        ASSERT_EQ(G.AddSourceFilter(File, "Source", Source), S_OK);
        ASSERT_EQ(G.AddFilter(R.Filter(), "ZEL QMX_VideoRenderer"), S_OK);
        const TDSPinRef Out = TDSGraph::FindPin(Source, TPinDirection::Output, QUuid(), true, 0);
        const TDSPinRef In = TDSGraph::FindPin(R.Filter(), TPinDirection::Input, QUuid(), true, 0);
        ASSERT_TRUE(Out && In);
        ASSERT_TRUE(Succeeded(G.Connect(Out, In)));
        ASSERT_EQ(G.Run(10000), S_OK) << G.LastError().toStdString();
        bool Completed = false;
        ASSERT_EQ(G.WaitForCompletion(20000, Completed), S_OK) << G.LastError().toStdString();
        EXPECT_TRUE(Completed);
        if (Inspect) Inspect();
        G.Stop();
    }
    QTemporaryDir Dir;
    QString Clip;
};

TEST_F(VideoGraphTest, ElementIsRegisteredAndMadeForEveryVideoRenderer) {
    ASSERT_TRUE(InitPlatformMedia());
    EXPECT_TRUE(TDSVideoRendererSink::IsRegistered());
    const TDSFilterRef R = TDSFilter::CreateVideoRenderer();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->FactoryName(), QString(TDSVideoRendererSink::cFactoryName));
    EXPECT_EQ(R->ClassID(), CLSID_QMX_VideoRenderer);
    EXPECT_EQ(R->FriendlyName(), QStringLiteral("ZEL QMX_VideoRenderer"));
    EXPECT_TRUE(TDSVideoRendererSink::IsVideoRenderer(R));
    GstElementFactory* F = gst_element_factory_find(TDSVideoRendererSink::cFactoryName);
    ASSERT_TRUE(F);
    EXPECT_STREQ(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME), "ZEL VideoRenderer");
    gst_object_unref(F);
}

// The renderer connected behind a file source in a graph without clock.
TEST_F(VideoGraphTest, FramesLandInUploadMemoryEqualToAPlainDecode) {
    HRESULT hr = E_FAIL;
    auto R = TQMX_VideoRenderFilter::Create(hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
    R->SetKeepFrameHashes(true);
    ASSERT_NO_FATAL_FAILURE(PlayIntoRenderer(Clip, *R));
    const TQMX_VideoRendererInputPinConnectionData& D = *R->InputPinConnectionData();
    // The decoder's raw video reached the renderer (I420 as YV12).
    EXPECT_EQ(D.FVideoWidth, 160);
    EXPECT_EQ(D.FVideoHeight, 120);
    EXPECT_TRUE(D.FVideoSourceFormatDesc == "NV12" || D.FVideoSourceFormatDesc == "YV12")
        << D.FVideoSourceFormatDesc.toStdString();
    EXPECT_EQ(D.FVideoTextureHeight, 180);
    // The decoder wrote with 256-byte rows: the texture stride was adjusted.
    EXPECT_EQ(D.FAdjustedStride_Width_VideoTexture, 256);
    EXPECT_EQ(R->FramesReceived(), cClipFrames);
    EXPECT_EQ(R->FramesFromOwnAllocator(), cClipFrames);
    const QStringList Plain = videotest::PlainDecodeChecksums(Clip, R->NegotiatedFormat());
    ASSERT_EQ(Plain.size(), cClipFrames);
    EXPECT_EQ(R->ReceivedFrameHashes(), Plain);
}

// A renderer hands its frames on in upload memory and keeps no host copy of
// them unless asked: only the last frame's start.
TEST_F(VideoGraphTest, FramesAreCopiedToTheHostOnlyWhenAskedFor) {
    for (const bool Keep : {false, true}) {
        SCOPED_TRACE(Keep ? "kept" : "not kept");
        HRESULT hr = E_FAIL;
        auto R = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
        if (Keep) R->SetKeepLastFrame(true);
        ASSERT_NO_FATAL_FAILURE(PlayIntoRenderer(Clip, *R));
        EXPECT_EQ(R->FramesReceived(), cClipFrames);
        int64_t Start = -1;
        const QByteArray Bytes = R->LastFrameBytes(&Start);
        // The last of the clip's frames at 25 a second.
        EXPECT_NEAR(double(Start), (cClipFrames - 1) * 400000.0, 10000.0);
        // 160 x 120 luma and two 80 x 60 chroma planes.
        EXPECT_EQ(Bytes.size(), Keep ? 160 * 120 * 3 / 2 : 0);
    }
}

// A red clip (Y 81, U 90, V 240) decoded as I420 reaches the renderer
// without a converter, handed on as YV12: V before U.
TEST_F(VideoGraphTest, AnI420DecoderConnectsDirectlyWithItsChromaPlanesInYV12Order) {
    const QString Red = Dir.filePath("red.webm");
    ASSERT_TRUE(videotest::MakeOneColourI420Clip(Red, 81, 90, 240));
    HRESULT hr = E_FAIL;
    auto R = TQMX_VideoRenderFilter::Create(hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
    R->SetKeepLastFrame(true);
    QString Upstream;
    ASSERT_NO_FATAL_FAILURE(PlayIntoRenderer(Red, *R, [&] {
        // The element the renderer's input is linked to.
        GstPad* Pad = gst_element_get_static_pad(GST_ELEMENT(R->Filter()->NativeElement()), "sink");
        ASSERT_TRUE(Pad);
        if (GstPad* Peer = gst_pad_get_peer(Pad)) {
            if (GstElement* E = gst_pad_get_parent_element(Peer)) {
                if (GstElementFactory* F = gst_element_get_factory(E))
                    Upstream = QString::fromLatin1(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(F)));
                gst_object_unref(E);
            }
            gst_object_unref(Peer);
        }
        gst_object_unref(Pad);
    }));
    EXPECT_NE(Upstream, QStringLiteral("videoconvert"));
    EXPECT_EQ(R->InputPinConnectionData()->FVideoSourceFormatDesc, QStringLiteral("YV12"));
    // The visible rows: luma, then V, then U (32 x 24 each).
    const QByteArray Frame = R->LastFrameBytes();
    ASSERT_EQ(Frame.size(), 64 * 48 + 2 * 32 * 24);
    EXPECT_NEAR(uint8_t(Frame[64 * 48 + 32 * 10 + 10]), 240, 6);
    EXPECT_NEAR(uint8_t(Frame[64 * 48 + 32 * 24 + 32 * 10 + 10]), 90, 6);
}

// A test clock for the players.
struct TTestClock {
    std::atomic<int64_t> Position{0};
};

class VideoPlayerTest : public VideoGraphTest {
protected:
    // The players' clock, device and the renderer's list (the test main
    // puts the services back); answers the busy count they keep.
    std::atomic<int>* InstallServices() {
        TTransportServices transport = TransportServices();
        transport.PlayPosition = [this] { return Clock.Position.load(); };
        SetTransportServices(transport);
        TRendererServices renderer = RendererServices();
        renderer.RendererGpuDevice = [this] { return Device; };
        renderer.VideoPlayerAdd = [this](TQMX_VideoOnTexture_Player*) { ++Registered; };
        renderer.VideoPlayerRemove = [this](TQMX_VideoOnTexture_Player*) { --Registered; };
        SetRendererServices(renderer);
        return &Busy;
    }
    // The command's data object, probed as the program probes a command.
    void Assign(TQMX_StreamingMediaDataObject& D, const QString& File) {
        D.SetSourceName(File);
        D.SetStreamVideo(true);
        D.MediaInformator()->CheckUpdateData();
    }
    TTestClock Clock;
    std::atomic<int> Registered{0};
    std::atomic<int> Busy{0};
};

// TimeoutMS on an idle machine, longer on a busy one.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMS) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zeltest::SlowWorkMs(TimeoutMS));
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(VideoPlayerTest, OpensRunsSeeksAndReleasesItsGraph) {
    zeltest::LogCapture Log;
    TQMX_StreamingMediaDataObject D;
    Assign(D, Clip);
    {
        TQMX_VideoOnTexture_Player P(3, InstallServices(), false);
        EXPECT_EQ(P.PlayerName(), QStringLiteral("Videoplayer[-1, GID: 3]"));
        P.SetAssignedAddress(0);
        EXPECT_EQ(P.PlayerName(), QStringLiteral("Videoplayer[0, GID: 3]"));
        P.SetAssignedStreamingMediaDataObject(&D);
        P.SetEnabled(true);
        ASSERT_TRUE(P.WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
        EXPECT_TRUE(P.PlayerLoaded());
        EXPECT_TRUE(P.UsesClock());
        EXPECT_EQ(Registered.load(), 1);
        EXPECT_GT(P.MediaDuration(), 0);
        // The multibuffer is sized for the clip's 25 fps.
        EXPECT_GE(P.MultibufferSizes().SampleCount, 4);
        auto R = P.VideoRenderer();
        ASSERT_TRUE(R);
        // The graph ends in the own renderer under its graph name.
        std::shared_ptr<TDSGraph> G;
        P.GetGraph(G);
        ASSERT_TRUE(G);
        const TDSFilterRef Named = G->FindFilterByName("ZEL QMX_VideoRenderer");
        ASSERT_TRUE(Named);
        EXPECT_TRUE(TDSVideoRendererSink::IsVideoRenderer(Named));
        // It runs and follows the clock: frames come while the clock moves.
        ASSERT_TRUE(WaitFor([&] { return P.GraphRunning(); }, 10000));
        for (int ms = 0; ms <= 400; ms += 40) {
            Clock.Position = int64_t(ms) * 10000;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ASSERT_TRUE(WaitFor([&] { return R->FramesReceived() >= 5; }, 10000));
        // Frames never run ahead of the clock by more than one frame.
        int64_t Start = -1;
        R->LastFrameBytes(&Start);
        EXPECT_LE(Start, 400 * 10000 + 400000);
        EXPECT_GT(R->FramesFromOwnAllocator(), 0);

        // A jump back makes the player seek.
        const int Seeks = P.SeekCount();
        R->SetKeepFrameHashes(true);
        Clock.Position = 100 * 10000;
        P.ForceResync(false);
        ASSERT_TRUE(WaitFor([&] { return P.SeekCount() > Seeks; }, 10000)) << Log.Texts().join('\n').toStdString();
        EXPECT_GE(Log.CountContaining("Videoplayer[0, GID: 3]: [SetPositions("), 1);
        // The frames after the seek are the clip's own from there on.
        for (int ms = 100; ms <= 600; ms += 40) {
            Clock.Position = int64_t(ms) * 10000;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ASSERT_TRUE(WaitFor([&] { return R->ReceivedFrameHashes().size() >= 5; }, 10000));
        const QStringList Plain = videotest::PlainDecodeChecksums(Clip, R->NegotiatedFormat());
        ASSERT_EQ(Plain.size(), cClipFrames);
        for (const QString& H : R->ReceivedFrameHashes()) EXPECT_TRUE(Plain.contains(H));

        // Disabled, it releases its source and registration.
        P.SetEnabled(false);
        ASSERT_TRUE(WaitFor([&] { return !P.PlayerLoaded(); }, 10000));
        EXPECT_EQ(Registered.load(), 0);
        EXPECT_TRUE(P.D3D_Reset());
    }
    EXPECT_TRUE(Log.Contains("Videoplayer[0, GID: 3].Released"));
    EXPECT_EQ(Busy.load(), 0);
}

TEST_F(VideoPlayerTest, MissingOrDamagedFileFailsTheLoadLoggedWithoutHang) {
    QFile Bad(Dir.filePath("broken.webm"));
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write(QByteArray(4096, 'x'));
    Bad.close();
    for (const bool Reader : {false, true})
        for (const QString& File : {Dir.filePath("missing.webm"), Dir.filePath("broken.webm")}) {
            zeltest::LogCapture Log;
            TQMX_StreamingMediaDataObject D;
            Assign(D, File);
            TQMX_VideoOnTexture_Player P(4, InstallServices(), false);
            P.SetAssignedAddress(1);
            P.SetUseMediaFoundationEngine(Reader);
            P.SetAssignedStreamingMediaDataObject(&D);
            const auto Began = std::chrono::steady_clock::now();
            P.SetEnabled(true);
            ASSERT_TRUE(P.WaitIdleAndUnloaded(20000)) << File.toStdString();
            EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(20));
            EXPECT_FALSE(P.PlayerLoaded());
            ASSERT_TRUE(WaitFor([&] { return Log.CountContaining(".OpenSource(") > 0; }, 10000)) << File.toStdString();
            EXPECT_GE(Log.CountContaining("Videoplayer[1, GID: 4].OpenSource(" + File + ") failed"), 1)
                << Log.Texts().join('\n').toStdString();
            // The reader way fails first, says why, and the graph way is tried.
            if (Reader) {
                EXPECT_EQ(Log.CountContaining("Videoplayer[1, GID: 4].MFCreateSourceReaderFromURL(" + File + "): "), 1);
                EXPECT_EQ(Log.CountContaining(" -> DirectShow graph"), 1);
            }
            EXPECT_EQ(Registered.load(), 0);
        }
}

// The reader way: the source opens without a graph, frames follow the
// clock (never ahead of it), a jump back seeks the reader, and every frame
// is the clip's own as a plain decode gives it.
TEST_F(VideoPlayerTest, TheReaderWayOpensWithoutGraphFollowsTheClockAndSeeksBack) {
    zeltest::LogCapture Log;
    TQMX_StreamingMediaDataObject D;
    Assign(D, Clip);
    {
        TQMX_VideoOnTexture_Player P(5, InstallServices(), false);
        P.SetAssignedAddress(2);
        P.SetUseMediaFoundationEngine(true);
        P.SetAssignedStreamingMediaDataObject(&D);
        P.SetEnabled(true);
        ASSERT_TRUE(P.WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
        EXPECT_TRUE(P.ReaderActive());
        EXPECT_EQ(Registered.load(), 1);
        EXPECT_GT(P.MediaDuration(), 0);
        std::shared_ptr<TDSGraph> G;
        P.GetGraph(G);
        EXPECT_FALSE(G);
        EXPECT_EQ(Log.CountContaining("Videoplayer[2, GID: 5].MFCreateSourceReaderFromURL(" + Clip + "): OK"), 1);
        EXPECT_EQ(Log.CountContaining("-> DirectShow graph"), 0);
        auto R = P.VideoRenderer();
        ASSERT_TRUE(R);
        R->SetKeepFrameHashes(true);
        // The start of the frame handed on last.
        auto Received = [&] {
            int64_t Start = -1;
            R->LastFrameBytes(&Start);
            return Start;
        };
        for (int ms = 0; ms <= 400; ms += 40) {
            Clock.Position = int64_t(ms) * 10000;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ASSERT_TRUE(WaitFor([&] { return Received() == 400 * 10000; }, 10000)) << Received();
        EXPECT_GT(R->FramesFromOwnAllocator(), 0);

        const int Seeks = P.SeekCount();
        Clock.Position = 100 * 10000;
        P.ForceResync(false);
        ASSERT_TRUE(WaitFor([&] { return P.SeekCount() > Seeks; }, 10000)) << Log.Texts().join('\n').toStdString();
        EXPECT_GE(Log.CountContaining("Videoplayer[2, GID: 5].MF_SourceReader.SetCurrentPosition("), 1);
        ASSERT_TRUE(WaitFor([&] { return Received() == 80 * 10000; }, 10000)) << Received();
        const QStringList Plain = videotest::PlainDecodeChecksums(Clip, R->NegotiatedFormat());
        ASSERT_EQ(Plain.size(), cClipFrames);
        ASSERT_FALSE(R->ReceivedFrameHashes().isEmpty());
        for (const QString& H : R->ReceivedFrameHashes()) EXPECT_TRUE(Plain.contains(H));

        // Played to its end: the end of the stream is met and nothing more
        // is read until the position moves back.
        Clock.Position = 5 * 10000000LL;
        ASSERT_TRUE(WaitFor([&] { return P.ReaderEndOfStream(); }, 10000));
        EXPECT_EQ(Received(), int64_t(cClipFrames - 1) * 400000);
        Clock.Position = 200 * 10000;
        ASSERT_TRUE(WaitFor([&] { return Received() == 200 * 10000; }, 10000));
        EXPECT_FALSE(P.ReaderEndOfStream());
        EXPECT_EQ(P.ReaderFramesDropped(), 0);

        // A device reset waits until the reader is released; afterwards the
        // player opens it again.
        EXPECT_TRUE(P.D3D_Reset());
        EXPECT_FALSE(P.ReaderActive());
        EXPECT_FALSE(P.PlayerLoaded());
        P.D3D_Init();
        P.SetEnabled(true);
        ASSERT_TRUE(P.WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
        EXPECT_TRUE(P.ReaderActive());

        P.SetEnabled(false);
        ASSERT_TRUE(WaitFor([&] { return !P.PlayerLoaded(); }, 10000));
        EXPECT_FALSE(P.ReaderActive());
        EXPECT_EQ(Registered.load(), 0);
        EXPECT_TRUE(P.D3D_Reset());
    }
    EXPECT_EQ(Busy.load(), 0);
}

// A decoded frame that finds no free frame buffer within a second is left
// out (never copied into a buffer still in use), counted and logged; reading
// goes on once buffers come free.
TEST_F(VideoPlayerTest, TheReaderWaySkipsAFrameWithoutFreeBufferCountedAndLogged) {
    zeltest::LogCapture Log;
    TQMX_StreamingMediaDataObject D;
    Assign(D, Clip);
    TQMX_VideoOnTexture_Player P(6, InstallServices(), false);
    P.SetAssignedAddress(3);
    P.SetUseMediaFoundationEngine(true);
    P.SetAssignedStreamingMediaDataObject(&D);
    P.SetEnabled(true);
    ASSERT_TRUE(P.WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
    ASSERT_TRUE(P.ReaderActive());
    auto R = P.VideoRenderer();
    ASSERT_TRUE(R);
    R->SetKeepLastFrame(true);
    ASSERT_TRUE(WaitFor([&] { return P.ReaderCurrentFrameTime() >= 0; }, 10000));
    // Every free buffer taken by the test.
    const QByteArray Plane(160 * 120, '\x7f');
    DShow::TDSVideoFrame Source;
    Source.Data = reinterpret_cast<const uint8_t*>(Plane.constData());
    Source.Size = size_t(Plane.size());
    Source.Planes = 1;
    Source.Stride[0] = Source.RowBytes[0] = 160;
    Source.Rows[0] = 120;
    std::vector<DShow::TDSVideoFrame> Taken;
    const auto takeFree = [&] {
        for (DShow::TDSVideoFrame F; Taken.size() < 100 && R->CopyHostFrame(Source, 0, F) == S_OK;) Taken.push_back(F);
    };
    // The reader may hold every buffer for a moment (a loaded machine, a
    // sanitizer): the first is waited for, the rest are those free then.
    ASSERT_TRUE(WaitFor(
        [&] {
            takeFree();
            return !Taken.empty();
        },
        10000));
    Clock.Position = 400 * 10000;
    // A buffer the reader or the renderer still held comes free in its own
    // time (the seek flushes what was queued): it is taken as well, until
    // the reader found none.
    ASSERT_TRUE(WaitFor(
        [&] {
            takeFree();
            return P.ReaderFramesDropped() >= 1;
        },
        10000));
    EXPECT_GE(Log.CountContaining("Videoplayer[3, GID: 6].MF_SourceReader.OnReadSample(Seek:"), 1);
    EXPECT_GE(Log.CountContaining(": SKIPPED sample (no free frame buffer within 1000 ms), 1 dropped"), 1)
        << Log.Texts().join('\n').toStdString();
    for (auto& F : Taken) R->ReleaseHostFrame(F);
    int64_t Start = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            R->LastFrameBytes(&Start);
            return Start == 400 * 10000;
        },
        10000))
        << Start;
    // Nothing of the test's frames reached the renderer.
    EXPECT_NE(R->LastFrameBytes().left(16), Plane.left(16));
    P.SetEnabled(false);
}

// Decoders that hand on buffers of their own (libav's, libvpx's) instead of
// the renderer's: each frame still reaches the renderer, copied into its
// upload memory. A codec whose encoder or muxer is missing is skipped.
TEST_F(VideoGraphTest, FramesOfDecodersWithTheirOwnBuffersReachTheRenderer) {
    const struct {
        const char* Name;
        const char* File;
        videotest::TClipEncoding Encoding;
    } Codecs[] = {
        {"H.264", "clip.mp4", {"x264enc", {{"speed-preset", "faster"}}, nullptr, "mp4mux"}},
        {"VP9", "clip.mkv", {"vp9enc", {{"deadline", "1"}}, nullptr, "matroskamux"}},
        {"MPEG-4 Part 2", "clip.avi", {"avenc_mpeg4", {}, nullptr, "avimux"}},
    };
    constexpr int cFrames = 12;
    for (const auto& C : Codecs) {
        SCOPED_TRACE(C.Name);
        if (!videotest::HasEncoding(C.Encoding)) continue;
        const QString File = Dir.filePath(C.File);
        ASSERT_TRUE(videotest::MakeI420Clip(
            File, cFrames, 64, 48,
            [](int i, uint8_t* Y, uint8_t* U, uint8_t* V) {
                memset(Y, 16 + 8 * i, 64 * 48);
                memset(U, 128, 32 * 24);
                memset(V, 128, 32 * 24);
            },
            C.Encoding));
        HRESULT hr = E_FAIL;
        auto R = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_TRUE(R);
        ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
        R->FIgnoreFramesMode = false;
        PlayIntoRenderer(File, *R);
        EXPECT_EQ(R->FramesReceived(), cFrames);
        // Each handed on (nothing draws them here: each replaces the one before).
        EXPECT_EQ(R->FramesDelivered(), cFrames);
    }
}

// With the multibuffer engine each frame leaves its sample for a record of
// the buffer as it arrives: one sample of upload memory carries the frames
// of a decoder writing into the renderer's pool and of one that hands on
// buffers of its own (copied in), besides the buffer's four frames.
TEST_F(VideoGraphTest, WithTheMultibufferEngineOneSampleCarriesEveryFrame) {
    const QString Vp8 = Dir.filePath(QStringLiteral("clip.webm"));
    const videotest::TClipEncoding Vp8Encoding{"vp8enc", {{"deadline", "1"}}, nullptr, "webmmux"};
    constexpr int cVp8Frames = 12;
    const bool HaveVp8 = videotest::HasEncoding(Vp8Encoding) && videotest::MakeI420Clip(
                                                                    Vp8, cVp8Frames, 64, 48,
                                                                    [](int i, uint8_t* Y, uint8_t* U, uint8_t* V) {
                                                                        memset(Y, 16 + 8 * i, 64 * 48);
                                                                        memset(U, 128, 32 * 24);
                                                                        memset(V, 128, 32 * 24);
                                                                    },
                                                                    Vp8Encoding);
    const struct {
        const char* What;
        QString File;
        int Frames;
        bool Vp8;
    } Cases[] = {{"the renderer's pool", Clip, cClipFrames, false},
                 {"the decoder's own buffers", Vp8, cVp8Frames, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.Vp8 && !HaveVp8) continue;
        HRESULT hr = E_FAIL;
        auto R = TQMX_VideoRenderFilter::Create(hr);
        ASSERT_TRUE(R);
        ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
        R->SetUseMultibufferEngine(true);
        R->FIgnoreFramesMode = false;
        std::shared_ptr<TQMX_SurfaceMemAllocator> A;
        R->InputPin()->GetAllocator(A);
        ASSERT_TRUE(A);
        int Allocated = -1;
        ASSERT_NO_FATAL_FAILURE(PlayIntoRenderer(C.File, *R, [&] { Allocated = A->Allocated(); }));
        EXPECT_EQ(R->FramesReceived(), C.Frames);
        EXPECT_EQ(R->FramesDelivered(), C.Frames);
        EXPECT_EQ(R->FramesDropped(), 0);
        EXPECT_EQ(R->Multibuffer()->NumSamplesBuffered(), 4);
        EXPECT_EQ(Allocated, 1);
    }
}

// A decoder holding the buffers of its reference frames gets more from the
// pool instead of waiting for itself; at the limit a waiting one returns when
// the pool flushes.
TEST_F(VideoGraphTest, ThePoolGrowsForHeldBuffersAndAFlushEndsAWait) {
    HRESULT hr = E_FAIL;
    auto R = TQMX_VideoRenderFilter::Create(hr);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
    DShow::TDSVideoFormat Format;
    Format.Format = "NV12";
    Format.Width = 64;
    Format.Height = 48;
    ASSERT_EQ(R->SetFormat(Format), S_OK);
    std::shared_ptr<TQMX_SurfaceMemAllocator> A;
    R->InputPin()->GetAllocator(A);
    ASSERT_TRUE(A);
    int Count = 0;
    size_t Size = 0;
    ASSERT_EQ(A->SetProperties(2, 256 * 72, Count, Size), S_OK);
    ASSERT_EQ(A->Commit(), S_OK);
    // Taken one after the other without giving any back, on a thread of its
    // own: a pool that made the taker wait would hold it until the flush.
    std::vector<DShow::TDSVideoSampleMemory> Held(32);
    std::atomic<int> Taken{0};
    std::atomic<HRESULT> Last{S_OK};
    std::thread Taker([&] {
        for (auto& M : Held) {
            if (Failed(A->GetBuffer(false, M))) return;
            ++Taken;
        }
        DShow::TDSVideoSampleMemory Beyond;
        Last = A->GetBuffer(false, Beyond);
        if (Succeeded(Last.load())) A->ReleaseBuffer(Beyond.Sample);
    });
    EXPECT_TRUE(WaitFor([&] { return Taken.load() == int(Held.size()); }, 10000)) << Taken.load();
    A->SetFlushing(true);
    Taker.join();
    EXPECT_EQ(Taken.load(), int(Held.size()));
    EXPECT_TRUE(Failed(Last.load()));
    for (int i = 0; i < Taken.load(); ++i) A->ReleaseBuffer(Held[size_t(i)].Sample);
    A->SetFlushing(false);
    A->Decommit();
}

// A scene object's video texture (a colour render target) made after another
// of its size was freed shows nothing of that one's picture before its first
// frame: it starts cleared.
TEST_F(VideoGraphTest, ANewVideoTextureShowsNothingOfAFreedOne) {
    auto MakeTexture = [&] {
        zelgpu::TGpuHeapProperties Heap;
        zelgpu::TGpuResourcePtr T;
        Device->CreateCommittedResource(
            Heap, 0,
            zelgpu::TGpuResourceDesc::Tex2D(zelgpu::GPU_FORMAT_B8G8R8A8_UNORM, 160, 120, 1, 1,
                                            zelgpu::GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
            zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, T);
        return T;
    };
    for (int Round = 0; Round < 3; ++Round) {
        auto Earlier = MakeTexture();
        ASSERT_TRUE(Earlier);
        ASSERT_TRUE(videotest::FillTexturePlane0(Device, Earlier, 0x5a));
        ASSERT_EQ(videotest::ReadTexturePlane0(Device, Earlier).count(char(0x5a)), 160 * 120 * 4);
        Device->WaitIdle();
        Earlier.reset();
        const QByteArray Bytes = videotest::ReadTexturePlane0(Device, MakeTexture());
        ASSERT_EQ(Bytes.size(), 160 * 120 * 4);
        EXPECT_EQ(Bytes.count('\0'), Bytes.size()) << "round " << Round;
    }
}

// The source reader's copy into a frame buffer: rows aligned to 256 bytes,
// plane after plane; a frame whose planes reach past its memory is refused.
TEST_F(VideoGraphTest, HostFramesAreCopiedAlignedAndBadLayoutsRefused) {
    HRESULT hr = E_FAIL;
    auto R = TQMX_VideoRenderFilter::Create(hr);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->SetD3DDevice(Device, true), S_OK);
    DShow::TDSVideoFormat Format;
    Format.Format = "NV12";
    Format.Width = 100;
    Format.Height = 10;
    ASSERT_EQ(R->SetFormat(Format), S_OK);
    // NV12 100 x 10 with 120-byte rows in host memory.
    // Each byte tells its row and column apart.
    auto Expected = [](int Row, int Column) { return uint8_t((Row < 10 ? 16 : 128) + Row + 3 * Column); };
    QByteArray Host(120 * 15, '\0');
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 100; ++c) Host[r * 120 + c] = char(Expected(r, c));
    DShow::TDSVideoFrame Source;
    Source.Data = reinterpret_cast<const uint8_t*>(Host.constData());
    Source.Size = size_t(Host.size());
    Source.Planes = 2;
    Source.Stride[0] = Source.Stride[1] = 120;
    Source.Offset[1] = 120 * 10;
    Source.RowBytes[0] = Source.RowBytes[1] = 100;
    Source.Rows[0] = 10;
    Source.Rows[1] = 5;
    Source.Start = 0;
    DShow::TDSVideoFrame F;
    ASSERT_EQ(R->CopyHostFrame(Source, 100, F), S_OK);
    EXPECT_EQ(F.Stride[0], 256);
    EXPECT_EQ(F.Offset[1], size_t(256 * 10));
    // Every byte of every row: the streamed 64-byte blocks and the tail.
    for (int r = 0; r < 15; ++r) {
        const uint8_t* Row = F.Data + F.Offset[r < 10 ? 0 : 1] + size_t((r < 10 ? r : r - 10) * 256);
        int Wrong = 0;
        for (int c = 0; c < 100; ++c) Wrong += Row[c] != Expected(r, c);
        EXPECT_EQ(Wrong, 0) << "row " << r;
    }
    R->ReleaseHostFrame(F);
    EXPECT_EQ(F.Sample, nullptr);
    struct TRow {
        const char* What;
        int RowBytes1, Rows1;
        size_t Size;
    };
    for (const TRow& Row :
         {TRow{"row wider than its stride", 121, 5, Source.Size}, TRow{"plane past the memory", 100, 6, Source.Size},
          TRow{"memory shorter than the planes", 100, 5, Source.Offset[1] + 4 * 120 + 99},
          TRow{"no rows", 100, 0, Source.Size}}) {
        DShow::TDSVideoFrame Bad = Source;
        Bad.RowBytes[1] = Row.RowBytes1;
        Bad.Rows[1] = Row.Rows1;
        Bad.Size = Row.Size;
        EXPECT_EQ(R->CopyHostFrame(Bad, 100, F), E_INVALIDARG) << Row.What;
        EXPECT_EQ(F.Sample, nullptr);
    }
}

// A server on 127.0.0.1 that answers each connection's request with Answer
// and then keeps it open, sending nothing more (an empty Answer: it reads and
// answers nothing).
class TStallingHttpServer {
public:
    explicit TStallingHttpServer(QByteArray Answer) : FAnswer(std::move(Answer)) {
        FListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof(A);
        if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 || listen(FListen, 4) != 0 ||
            getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
            return;
        FPort = ntohs(A.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TStallingHttpServer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FListen >= 0) close(FListen);
    }
    int Port() const { return FPort; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/clip.webm").arg(FPort); }
    int Connections() const { return FConnections.load(); }

private:
    void Serve() {
        std::vector<int> Open;
        while (!FStop) {
            pollfd P{FListen, POLLIN, 0};
            if (poll(&P, 1, 50) <= 0) continue;
            const int C = accept(FListen, nullptr, nullptr);
            if (C < 0) continue;
            if (!FAnswer.isEmpty()) {
                char Request[4096];
                (void)recv(C, Request, sizeof(Request), 0);
                (void)send(C, FAnswer.constData(), size_t(FAnswer.size()), MSG_NOSIGNAL);
            }
            Open.push_back(C);
            ++FConnections;
        }
        for (const int C : Open) close(C);
    }
    const QByteArray FAnswer;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::thread FThread;
};

// A started player GID at Address given D, a command whose source is Url,
// with its first update (the command's data taken over) done; null when
// that update did not come.
std::unique_ptr<TQMX_VideoOnTexture_Player> StartedPlayerOf(TQMX_StreamingMediaDataObject& D, const QString& Url,
                                                            int GID, int Address, std::atomic<int>* Busy) {
    D.SetSourceName(Url);
    D.SetStreamVideo(true);
    auto P = std::make_unique<TQMX_VideoOnTexture_Player>(GID, Busy, false);
    P->SetAssignedAddress(Address);
    P->Start();
    P->SetAssignedStreamingMediaDataObject(&D);
    if (!P->WaitForMediaDataUpdtodateEvent(20000)) return nullptr;
    return P;
}

// A network stream that stops delivering in the middle: the player's read
// waits a second at a time and logs each wait; disabling the player ends
// the wait (logged) instead of hanging behind it.
TEST_F(VideoPlayerTest, AStalledReadIsLoggedEverySecondAndDisablingEndsIt) {
    QFile File(Clip);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Half = File.readAll().left(int(File.size() / 2));
    // A server on 127.0.0.1 that sends half of the clip and then nothing.
    const TStallingHttpServer Server("HTTP/1.0 200 OK\r\nContent-Type: video/webm\r\n\r\n" + Half);
    ASSERT_GT(Server.Port(), 0);
    {
        zeltest::LogCapture Log;
        TQMX_StreamingMediaDataObject D;
        Assign(D, Server.Url());
        TQMX_VideoOnTexture_Player P(8, InstallServices(), false);
        P.SetAssignedAddress(4);
        P.SetUseMediaFoundationEngine(true);
        P.SetAssignedStreamingMediaDataObject(&D);
        P.SetEnabled(true);
        ASSERT_TRUE(P.WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
        ASSERT_TRUE(P.ReaderActive());
        Clock.Position = 10 * 10000000LL;
        ASSERT_TRUE(WaitFor([&] { return Log.CountContaining(" TIMED OUT (") >= 2; }, 15000))
            << Log.Texts().join('\n').toStdString();
        EXPECT_GE(Log.CountContaining("Videoplayer[4, GID: 8].MF_SourceReader.ReadSample("), 2);
        EXPECT_GE(Log.CountContaining("ms) -> waiting on..."), 2);
        const auto Began = std::chrono::steady_clock::now();
        P.SetEnabled(false);
        EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(5));
        EXPECT_FALSE(P.ReaderActive());
        EXPECT_GE(Log.CountContaining("ms): no answer"), 1);
    }
}

// A player whose graph waits for a streaming thread that never comes back:
// disabling it and resetting its device give up waiting after a few seconds
// (logged once), and freeing it leaves it running with its thread instead of
// waiting; it is freed once the thread ends.
TEST_F(VideoPlayerTest, APlayerHeldInTheMediaLibraryIsLeftRunningNotWaitedFor) {
    zeltest::LogCapture Log;
    auto D = std::make_unique<TQMX_StreamingMediaDataObject>();
    Assign(*D, Clip);
    auto P = std::make_unique<TQMX_VideoOnTexture_Player>(9, InstallServices(), false);
    P->SetAssignedAddress(5);
    P->SetAssignedStreamingMediaDataObject(D.get());
    P->SetEnabled(true);
    ASSERT_TRUE(P->WaitReadyAndLoaded(20000)) << Log.Texts().join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return P->GraphRunning(); }, 10000));
    const auto R = P->VideoRenderer();
    ASSERT_TRUE(R);
    zeltest::TStreamingThreadTrap Trap(R->Filter());
    Trap.Arm();
    for (int ms = 0; !Trap.Holding() && ms <= 2000; ms += 40) {
        Clock.Position = int64_t(ms) * 10000;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(Trap.Holding());
    ASSERT_EQ(Registered.load(), 1);

    // Disabling stops the graph, which waits for the held thread.
    auto Began = std::chrono::steady_clock::now();
    P->SetEnabled(false);
    EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(zeltest::SlowWorkMs(15000) / 1000));
    EXPECT_TRUE(P->ThreadStuck());
    Began = std::chrono::steady_clock::now();
    EXPECT_FALSE(P->D3D_Reset());
    EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(1));
    EXPECT_EQ(Log.CountContaining("Videoplayer[5, GID: 9]: the player thread did not come back from its step within "
                                  "5 s (held in a media-library call); not waiting for it"),
              1)
        << Log.Texts().join('\n').toStdString();

    Began = std::chrono::steady_clock::now();
    TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayer(std::move(P), 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(3));
    EXPECT_EQ(Log.CountContaining("Videoplayer[5, GID: 9]: the player thread did not stop within 1 s (held in a "
                                  "media-library call); left running, not freed"),
              1);
    EXPECT_EQ(Log.CountContaining("failed"), 0) << Log.Texts().join('\n').toStdString();
    EXPECT_EQ(TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning(), 1);
    EXPECT_TRUE(TQMX_streamingMEDIA_Player_BaseClass::AnyPlayerLeftRunning());
    // Its registration with the renderer and its owner's count went with it.
    EXPECT_EQ(Registered.load(), 0);

    // The thread comes back after the command's data went, ends and its
    // player is freed.
    D.reset();
    Trap.Release();
    EXPECT_TRUE(WaitFor([] { return TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning() == 0; }, 20000));
    EXPECT_TRUE(Log.Contains("Videoplayer[5, GID: 9].Released"));
    // Its renderer, kept past it, calls into no player any more.
    EXPECT_EQ(R->Player(), nullptr);
    R->EndOfStream();
}

// A player whose check of its own media data reads a network source that
// does not answer (the check ends after the probe's time): its owner lets go
// of the command's data meanwhile (takes it back, or frees the player, which
// is left running) without waiting for the check, and frees them; the thread,
// back from the check, touches nothing of them.
TEST_F(VideoPlayerTest, APlayerBackFromASlowSourceCheckTouchesNoCommandDataFreedMeanwhile) {
    for (const bool LeftRunning : {false, true}) {
        SCOPED_TRACE(LeftRunning ? "the player freed" : "the command taken back");
        zeltest::LogCapture Log;
        const TStallingHttpServer Server{QByteArray()};
        ASSERT_GT(Server.Port(), 0);
        auto D = std::make_unique<TQMX_StreamingMediaDataObject>();
        // The first update takes the command's data over; the next one checks
        // them, which reads the source.
        auto P = StartedPlayerOf(*D, Server.Url(), 10, 6, InstallServices());
        ASSERT_TRUE(P);
        const int Before = Server.Connections();
        P->TriggerUpdateStreamingMediaDataObject();
        // A loaded machine takes its time for the check's connection.
        ASSERT_TRUE(WaitFor([&] { return Server.Connections() > Before; }, 20000))
            << Log.Texts().join('\n').toStdString();

        const auto Began = std::chrono::steady_clock::now();
        if (LeftRunning)
            TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayer(std::move(P), 1000);
        else
            P->SetAssignedStreamingMediaDataObject(nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(3));
        D.reset();
        if (LeftRunning) {
            EXPECT_EQ(Log.CountContaining("left running, not freed"), 1);
            EXPECT_TRUE(WaitFor([] { return TQMX_streamingMEDIA_Player_BaseClass::PlayersLeftRunning() == 0; }, 30000));
        } else {
            EXPECT_TRUE(P->WaitForMediaDataUpdtodateEvent(30000));
            P.reset();
        }
    }
}

// An update asked for while the player's update runs (held in the check of
// a source that does not answer) is made after it, not dropped with the
// request the running one answered: the source is checked a second time.
TEST_F(VideoPlayerTest, AnUpdateAskedForWhileOneRunsIsMadeAfterIt) {
    zeltest::LogCapture Log;
    const TStallingHttpServer Server{QByteArray()};
    ASSERT_GT(Server.Port(), 0);
    TQMX_StreamingMediaDataObject D;
    auto P = StartedPlayerOf(D, Server.Url(), 11, 7, InstallServices());
    ASSERT_TRUE(P);
    P->TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(WaitFor([&] { return Server.Connections() > 0; }, 20000)) << Log.Texts().join('\n').toStdString();
    P->TriggerUpdateStreamingMediaDataObject();
    EXPECT_TRUE(WaitFor([&] { return Server.Connections() > 1; }, 30000)) << Log.Texts().join('\n').toStdString();
    EXPECT_TRUE(P->WaitForMediaDataUpdtodateEvent(30000));
    P->SetAssignedStreamingMediaDataObject(nullptr);
    EXPECT_TRUE(P->WaitForMediaDataUpdtodateEvent(30000));
    P.reset();
}

// Waits of the player end after their time and say so in the log.
TEST_F(VideoPlayerTest, WaitsTimeOutLogged) {
    zeltest::LogCapture Log;
    TQMX_VideoOnTexture_Player P(7, InstallServices(), false);
    P.TriggerUpdateStreamingMediaDataObject();
    EXPECT_FALSE(P.WaitForMediaDataUpdtodateEvent(20));
    EXPECT_EQ(Log.CountContaining("Videoplayer[-1, GID: 7]: waiting for the media data update timed out (20 ms)"), 1);
}

TEST_F(VideoPlayerTest, NoRendererDeviceLoadsNothing) {
    TQMX_StreamingMediaDataObject D;
    Assign(D, Clip);
    std::atomic<int>* busy = InstallServices();
    TRendererServices renderer = RendererServices();
    renderer.RendererGpuDevice = [] { return zelgpu::TGpuDevicePtr(); };
    SetRendererServices(renderer);
    TQMX_VideoOnTexture_Player P(6, busy, false);
    P.SetAssignedAddress(3);
    P.SetAssignedStreamingMediaDataObject(&D);
    P.SetEnabled(true);
    EXPECT_TRUE(P.WaitIdleAndUnloaded(10000));
    EXPECT_FALSE(P.PlayerLoaded());
    EXPECT_TRUE(P.D3D_Reset());
}

}  // namespace
