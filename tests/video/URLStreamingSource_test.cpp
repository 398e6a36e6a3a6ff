// The own network source: which locations it takes, its buffering text, a
// WebM clip from an HTTP server on 127.0.0.1 played by a video player
// through it (the source step picks it for http), and a server that never
// answers failing the load.

#include "foundation/Global_Helpers.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia.h"
#include "platform_gpu/GpuTestDevice.h"
#include "support/TestEvents.h"
#include "support/TestHttpServer.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "video/QMX_DSURLStreamingSource.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_VideoOnTexture_Player.h"

#include <QFile>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "video/VideoPlayerServices.h"
#include "video/VideoTestClips.h"

namespace {

TEST(URLStreamingSource, TakesOnlyNetworkLocationsItReads) {
    ASSERT_TRUE(URLStreamingSource::Register());
    const struct {
        const char* Location;
        bool Taken;
    } Cases[] = {
        {"http://127.0.0.1:8080/clip.webm", true},
        {"https://example.org/clip.webm", true},
        {"tcp://127.0.0.1:5000", true},
        {"tcp://127.0.0.1", false},
        {"http:///clip.webm", false},
        {"file:///tmp/clip.webm", false},
        {"/tmp/clip.webm", false},
        {"rtsp://127.0.0.1/stream", false},
        {"mms://127.0.0.1/stream", false},
        {"ndi://camera", false},
    };
    for (const auto& C : Cases) {
        QString reason;
        EXPECT_EQ(URLStreamingSource::AcceptsLocation(C.Location, &reason), C.Taken) << C.Location;
        EXPECT_EQ(reason.isEmpty(), C.Taken) << C.Location;
    }
    // A refused location never reaches a network source.
    GstElement* e = gst_element_factory_make(URLStreamingSource::cFactoryName, nullptr);
    ASSERT_TRUE(e);
    EXPECT_FALSE(gst_uri_handler_set_uri(GST_URI_HANDLER(e), "file:///etc/passwd", nullptr));
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(e));
    EXPECT_EQ(uri, nullptr);
    g_free(uri);
    gst_object_unref(gst_object_ref_sink(e));
    // The media library's own location check takes tcp now.
    EXPECT_TRUE(DShow::IsAllowedMediaLocation("tcp://127.0.0.1:5000"));
}

TEST(URLStreamingSource, BufferingTexts) {
    using URLStreamingSource::ActualInfosText;
    EXPECT_EQ(ActualInfosText(false, false, 0, 0), "ZEL URL-reader...");
    EXPECT_EQ(ActualInfosText(true, true, 40, 3500), " Buffering: 40%  (3s remainig)");
    EXPECT_EQ(ActualInfosText(true, true, 40, 0), " Buffering: 40%");
    EXPECT_EQ(ActualInfosText(true, false, 100, 2000), " Buffer: 100%");
}

class URLStreamingPlayerTest : public zeltest::GpuTest {
protected:
    void SetUp() override {
        zeltest::GpuTest::SetUp();
        ASSERT_TRUE(URLStreamingSource::Register());
        ASSERT_TRUE(Dir.isValid());
        Clip = Dir.filePath("ball.webm");
        ASSERT_TRUE(videotest::MakeVp8Clip(Clip, 25));
    }
    // The players' clock and device (the test main puts the services back);
    // answers the busy count they keep.
    std::atomic<int>* InstallServices() {
        videotest::InstallPlayerServices(Position, Device);
        return &Busy;
    }
    // Points D at Url (a video stream) and the player at D, enabled.
    static void PlayFrom(TQMX_StreamingMediaDataObject& D, TQMX_VideoOnTexture_Player& P, const QString& Url,
                         int Address) {
        D.SetSourceName(Url);
        D.SetStreamVideo(true);
        D.MediaInformator()->CheckUpdateData();
        P.SetAssignedAddress(Address);
        P.SetAssignedStreamingMediaDataObject(&D);
        P.SetEnabled(true);
    }
    QTemporaryDir Dir;
    QString Clip;
    std::atomic<int64_t> Position{0};
    std::atomic<int> Busy{0};
};

TEST_F(URLStreamingPlayerTest, PlaysAWebMClipFromAnHttpServer) {
    QFile f(Clip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    zeltest::TTestHttpServer server(f.readAll(), false);
    const QString url = QStringLiteral("http://127.0.0.1:%1/ball.webm").arg(server.Port);
    zeltest::LogCapture log;
    TQMX_StreamingMediaDataObject D;
    TQMX_VideoOnTexture_Player P(11, InstallServices(), false);
    PlayFrom(D, P, url, 0);
    ASSERT_TRUE(P.WaitReadyAndLoaded(30000)) << log.Texts().join('\n').toStdString();
    std::shared_ptr<DShow::TDSGraph> G;
    P.GetGraph(G);
    ASSERT_TRUE(G);
    bool ownSource = false;
    for (const auto& filter : G->EnumFilters())
        ownSource = ownSource || filter->FriendlyName() == QLatin1String(URLStreamingSource::cLongName);
    EXPECT_TRUE(ownSource) << "the graph reads through the own source";
    auto R = P.VideoRenderer();
    ASSERT_TRUE(R);
    for (int ms = 0; ms <= 400 && R->FramesReceived() < 5; ms += 40) {
        Position = int64_t(ms) * 10000;
        zeltest::RunEventsFor(40);
    }
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Position = Position.load() + 400000;
            return R->FramesReceived() >= 5;
        },
        20000))
        << log.Texts().join('\n').toStdString();
    EXPECT_GE(log.CountContaining(url + ": Buffer"), 1) << log.Texts().join('\n').toStdString();
    P.SetEnabled(false);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !P.PlayerLoaded(); }, 10000));
}

// A graph that fails (the server refuses the start-up seek) is reported in
// one line and loaded again after a pause, and then plays; one that fails
// at every load is given up after a few loads with one line, and the player
// goes idle and quiet instead of asking the failed graph once a second for
// ever (its quiet load half a minute later is not awaited here), until its
// source changes.
TEST_F(URLStreamingPlayerTest, AFailedGraphIsLoadedAgainOrGivenUp) {
    QFile f(Clip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray clip = f.readAll();
    for (const int refused : {1, -1}) {
        SCOPED_TRACE(refused);
        zeltest::TTestHttpServer server(clip, false);
        server.RefusedSeeks = refused;
        const QString url = QStringLiteral("http://127.0.0.1:%1/ball.webm").arg(server.Port);
        zeltest::LogCapture log;
        TQMX_StreamingMediaDataObject D;
        TQMX_VideoOnTexture_Player P(13, InstallServices(), false);
        PlayFrom(D, P, url, 2);
        const auto failures = [&] { return log.CountContaining("the graph failed"); };
        if (refused > 0) {
            auto R = P.VideoRenderer();
            ASSERT_TRUE(R);
            ASSERT_TRUE(zeltest::WaitUntil(
                [&] {
                    Position = Position.load() + 400000;
                    return R->FramesReceived() >= 5;
                },
                zeltest::SlowWorkMs(30000)))
                << log.Texts().join('\n').toStdString();
            EXPECT_EQ(failures(), 1) << log.Texts().join('\n').toStdString();
        } else {
            ASSERT_TRUE(zeltest::WaitUntil([&] { return log.CountContaining("times in a row") > 0; },
                                           zeltest::SlowWorkMs(60000)))
                << log.Texts().join('\n').toStdString();
            // Idle and quiet from then on.
            EXPECT_TRUE(zeltest::WaitUntil([&] { return !P.PlayerLoaded(); }, 10000));
            const int failed = failures();
            const int requests = server.Requests.load();
            zeltest::RunEventsFor(3000);
            EXPECT_EQ(failures(), failed);
            EXPECT_EQ(server.Requests.load(), requests);
            EXPECT_LE(failed, 4) << log.Texts().join('\n').toStdString();
            // Another source is loaded.
            server.RefusedSeeks = 0;
            D.SetSourceName(url + QStringLiteral("?again"));
            D.MediaInformator()->CheckUpdateData();
            P.TriggerUpdateStreamingMediaDataObject();
            EXPECT_TRUE(P.WaitReadyAndLoaded(zeltest::SlowWorkMs(30000))) << log.Texts().join('\n').toStdString();
        }
        EXPECT_LE(log.CountContaining("WaitForFilterState"), failures()) << log.Texts().join('\n').toStdString();
        P.SetEnabled(false);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return !P.PlayerLoaded(); }, 10000));
    }
}

TEST_F(URLStreamingPlayerTest, ASilentServerFailsTheLoad) {
    zeltest::TTestHttpServer server(QByteArray(), true);
    const QString url = QStringLiteral("http://127.0.0.1:%1/ball.webm").arg(server.Port);
    zeltest::LogCapture log;
    TQMX_StreamingMediaDataObject D;
    TQMX_VideoOnTexture_Player P(12, InstallServices(), false);
    PlayFrom(D, P, url, 1);
    // The open limit is 20 s: the load has failed well before 60 s.
    ASSERT_TRUE(P.WaitIdleAndUnloaded(60000));
    EXPECT_FALSE(P.PlayerLoaded());
    EXPECT_GE(server.Requests.load(), 1);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return log.CountContaining(".OpenSource(" + url + ") failed") > 0; }, 30000))
        << log.Texts().join('\n').toStdString();
}

}  // namespace
